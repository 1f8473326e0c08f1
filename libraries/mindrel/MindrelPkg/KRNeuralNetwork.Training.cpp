// The neural network's trainers (KRNeuralNetwork.h): the weight settings, the
// trainer base with its epochs and stopping rules, backpropagation and RProp. The
// network and its layers are in KRNeuralNetwork.cpp.
#include "KRNeuralNetwork.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Korvane.Categories.Mindrel.h"
#include "System.KeepAlive.h"
#include "System.Random.h"
#include "System.SysUtils.h"

namespace Korvane {

namespace {
// Variances, response spreads and weight sums below about this size are handled as zero, since the
// reciprocal of a smaller, subnormal number can overflow to infinity.
constexpr double MinNormal = std::numeric_limits<double>::min();
// It has two uses: the start value of a search for a minimum, and the "previous error" before the
// first epoch, which makes the first change too large to pass for convergence.
constexpr double MaxDouble = std::numeric_limits<double>::max();
// This is the most negative double, the start of a search for a maximum. numeric_limits min()
// would not do, as it is a tiny positive number that negative responses never exceed.
constexpr double LowestDouble = std::numeric_limits<double>::lowest();
} // namespace

// ---------------------------------------------------------------------------
// Trainer settings

KV_CLASS_IMPL(TKRNeuralNetworkTrainingBasicWeights)
KV_CLASS_IMPL(TKRNeuralNetworkTrainingWeights)
KV_CLASS_IMPL(TKRNeuralNetworkTrainingDeltaWeights)

KV_PUBLISHED(TKRNeuralNetworkTrainingBasicWeights) {
  Published.Property("Init", &TKRNeuralNetworkTrainingBasicWeights::Init, &TKRNeuralNetworkTrainingBasicWeights::SetInit)
      .Default(true);
}
KV_PUBLISHED(TKRNeuralNetworkTrainingWeights) {
  using W = TKRNeuralNetworkTrainingWeights;
  Published.Property("Scale", &W::Scale, &W::SetScale).Default(0.1).Property("Moment", &W::Moment, &W::SetMoment).Default(0.1);
}
KV_PUBLISHED(TKRNeuralNetworkTrainingDeltaWeights) {
  using W = TKRNeuralNetworkTrainingDeltaWeights;
  // KRRPropStep uses these: Plus and Minus multiply a step, Max caps a growing one and Min holds
  // up a shrinking one. With the defaults, a step of 0.1 grows to 0.12 or shrinks to 0.05.
  Published.Property("Initial", &W::Initial, &W::SetInitial)
      .Default(0.1)
      .Property("Plus", &W::Plus, &W::SetPlus)
      .Default(1.2)
      .Property("Minus", &W::Minus, &W::SetMinus)
      .Default(0.5)
      .Property("Min", &W::Min, &W::SetMin)
      .Default(2.2250738585072014e-308)
      .Property("Max", &W::Max, &W::SetMax)
      .Default(50.0);
}

// A zero is replaced by 1e-7 before the range 0 to 1 is applied, so asking for 0 still leaves a
// tiny learning rate.
void TKRNeuralNetworkTrainingWeights::SetScale(double AValue) {
  FLock->GetAccess()->SetterMinMax(FScale, AValue == 0 ? 1e-7 : AValue, 0.0, 1.0);
}
// It treats zero as SetScale does: 0 becomes 1e-7, so the share of the previous change carried
// into the next one is then negligible but not exactly zero.
void TKRNeuralNetworkTrainingWeights::SetMoment(double AValue) {
  FLock->GetAccess()->SetterMinMax(FMoment, AValue == 0 ? 1e-7 : AValue, 0.0, 1.0);
}

// ---------------------------------------------------------------------------
// The trainer base

KV_CLASS_IMPL(TKRNeuralNetworkTrain)
KV_CLASS_IMPL(TKRNeuralNetworkBackpropTrain)
KV_CLASS_IMPL(TKRNeuralNetworkRPropTrain)

KV_PUBLISHED(TKRNeuralNetworkTrain) {
  using T = TKRNeuralNetworkTrain;
  Published.Unit("KRNeuralNetwork").Attr<CategoryAttribute>(TMindrelTrainingToolbarCategory::ClassInfo());
  Published.Property("InputPin", &T::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ProgressPin", &T::ProgressPin)
      .Property("NeuralNetwork", &T::NeuralNetwork, &T::SetNeuralNetwork)
      .Property("TerminationCriteria", &T::TerminationCriteria, &T::SetTerminationCriteria)
      .Property("NormalizeTrainingWeights", &T::NormalizeTrainingWeights, &T::SetNormalizeTrainingWeights)
      .Default(false)
      .Property("ScaleInputs", &T::ScaleInputs, &T::SetScaleInputs)
      .Default(true)
      .Property("ScaleOutputs", &T::ScaleOutputs, &T::SetScaleOutputs)
      .Default(true)
      .Property("OnProgress", &T::OnProgress, &T::SetOnProgress)
      .Property("OnError", &T::OnError, &T::SetOnError);
}
KV_PUBLISHED(TKRNeuralNetworkBackpropTrain) {
  Published.Property("Weights", &TKRNeuralNetworkBackpropTrain::Weights, &TKRNeuralNetworkBackpropTrain::SetWeights);
}
KV_PUBLISHED(TKRNeuralNetworkRPropTrain) {
  Published.Property("Weights", &TKRNeuralNetworkRPropTrain::Weights, &TKRNeuralNetworkRPropTrain::SetWeights);
}

TKRNeuralNetworkTrain::TKRNeuralNetworkTrain(TComponent* AOwner) : TLockComponent(AOwner) {
  // Training streams are taken and left alone: a run is started through Train.
  FInputPin = TRZKRRealTrainingSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), [](WY_RZ_HANDLER_ARGS) {
    (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AOperation, (void)AState;
    return TRZNotifyResult(false);
  });
  FInputPin->SetName("InputPin");
  FProgressPin = TRZIntRangedSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FProgressPin->SetName("ProgressPin");
}

TKRNeuralNetworkTrain::~TKRNeuralNetworkTrain() = default;

// Setting FStopRuns before taking FRunsMutex leaves no gap: a run that registered earlier is in
// FRunThreads and is waited for, while one that gets the mutex later sees the flag and leaves at
// once.
void TKRNeuralNetworkTrain::BeginDestruction() {
  // A run holds the network, not this trainer's lock: the stop section would
  // not wait for it, and it reads the settings and pins freed below.
  // A run on this very thread (a handler of its own freeing the trainer)
  // cannot be waited for.
  FStopRuns = true;
  {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock guard(FRunsMutex);
    FRunsEnded.wait(guard, [&] {
      // The same thread may be listed more than once when a handler starts a run inside a run.
      // Entries of this thread do not block the wait, because it would then wait for itself for
      // good.
      return std::all_of(FRunThreads.begin(), FRunThreads.end(), [&](std::thread::id AId) { return AId == self; });
    });
  }
  inherited::BeginDestruction();
}

// The Train overloads with buffers, arrays or vectors end here. It registers the thread, keeps
// trainer and network in memory, and hands over to the IntTrain of the concrete trainer. The
// result is the number of epochs done, 0 when the trainer is already stopping.
int32_t TKRNeuralNetworkTrain::Run(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBufferArray>& AResponses,
                                   const Ref<IWYRealBuffer>& ASampleWeights) {
  {
    std::lock_guard guard(FRunsMutex);
    // The flag is tested under the mutex, together with the registration. Tested outside, a run
    // could slip in after BeginDestruction had found the list empty.
    if (FStopRuns) return 0;
    FRunThreads.push_back(std::this_thread::get_id());
  }
  // A handler of the run (OnProgress, OnError) may free the trainer or its
  // network on this thread: their memory stays until the run has left, and
  // the run ends as a free from another thread ends it.
  const TKeepAlive trainer(this);
  const TKeepAlive network(NeuralNetwork());
  // The destructor takes the thread off the list on each way out, also when IntTrain throws, for
  // instance from Error. Without that, BeginDestruction on another thread would wait forever. It
  // is declared after the two keep-alives and so is destroyed before them, while Train's memory is
  // still held.
  struct TLeave {
    TKRNeuralNetworkTrain* Train;
    ~TLeave() {
      std::lock_guard guard(Train->FRunsMutex);
      std::vector<std::thread::id>& runs = Train->FRunThreads;
      // Only one entry is erased, so an outer run on the same thread stays registered when a
      // nested one ends.
      runs.erase(std::find(runs.begin(), runs.end(), std::this_thread::get_id()));
      Train->FRunsEnded.notify_all();
    }
  } leave{this};
  return IntTrain(AFeatures, AResponses, ASampleWeights);
}

// The trainer takes itself off the network's list while the stop section is held, so the network
// is not left with a pointer to a destroyed trainer.
void TKRNeuralNetworkTrain::BeforeDestruction() {
  {
    Ref<ILockSection> stop = FLock->StopLock();
    SetNeuralNetwork(nullptr);
  }
  inherited::BeforeDestruction();
}

// Trainer and network point at each other, and this setter keeps both sides in step: it leaves the
// old network's list before the pointer changes and joins the new one's after. Setting the same
// network again returns early and does not touch the lists.
void TKRNeuralNetworkTrain::SetNeuralNetwork(TKRNeuralNetwork* AValue) {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (FNeuralNetwork == AValue) return;
  if (FNeuralNetwork) FNeuralNetwork->RemoveTrain(this);
  FNeuralNetwork = AValue;
  if (FNeuralNetwork) FNeuralNetwork->AddTrain(this);
}

// The training data holds one response per sample in a single buffer, while a run wants one vector
// per sample. Responses 5, 7 and 9 therefore become three vectors of length 1, and the sample
// weights are the ones of the next overload.
int32_t TKRNeuralNetworkTrain::Train(const Ref<IKRTrainingDataArray>& AData) {
  Ref<IWYRealBuffer> responses = AData->GetResposes();
  std::vector<Ref<IWYRealBuffer>> rows;
  for (uint32_t i = 0; i < responses->GetSize(); ++i)
    rows.push_back(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(responses->Read() + i, 1)));
  return Train(AData->GetFeatures(),
               Ref<IWYRealBufferArray>(static_cast<IWYRealBufferArray*>(TWYRealBufferList::CreateData(rows))));
}

int32_t TKRNeuralNetworkTrain::Train(const Ref<IWYRealBufferArray>& AFeatures,
                                     const Ref<IWYRealBufferArray>& AResponses) {
  // Each response gets weight 1, so samples count equally. Null responses give an empty weight
  // buffer here, and the run itself deals with the missing data.
  const std::vector<double> ones(size_t(AResponses ? AResponses->GetCount() : 0), 1.0);
  return Run(AFeatures, AResponses, Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(ones.data(), uint32_t(ones.size()))));
}

int32_t TKRNeuralNetworkTrain::Train(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBufferArray>& AResponses,
                                     const Ref<IWYRealBuffer>& ASampleWeights) {
  return Run(AFeatures, AResponses, ASampleWeights);
}

int32_t TKRNeuralNetworkTrain::Train(const std::vector<Ref<IWYRealBuffer>>& AFeatures,
                                     const std::vector<Ref<IWYRealBuffer>>& AResponses) {
  return Train(AFeatures, AResponses, std::vector<double>(AFeatures.size(), 1.0));
}

int32_t TKRNeuralNetworkTrain::Train(const std::vector<Ref<IWYRealBuffer>>& AFeatures,
                                     const std::vector<Ref<IWYRealBuffer>>& AResponses,
                                     const std::vector<double>& AWeights) {
  // The number of weights is not compared with the number of samples here. Backpropagation gives a
  // sample beyond the end of the weights the weight 1.
  return Run(Ref<IWYRealBufferArray>(static_cast<IWYRealBufferArray*>(TWYRealBufferList::CreateData(AFeatures))),
             Ref<IWYRealBufferArray>(static_cast<IWYRealBufferArray*>(TWYRealBufferList::CreateData(AResponses))),
             Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(AWeights.data(), uint32_t(AWeights.size()))));
}

// A null array counts as empty. Surplus responses are ignored, but too few are an error: 5 feature
// vectors with 3 responses raise, while 3 with 5 give 3 samples.
int32_t TKRNeuralNetworkTrain::CheckedSampleCount(const Ref<IWYRealBufferArray>& AFeatures,
                                                  const Ref<IWYRealBufferArray>& AResponses) {
  const int32_t n = AFeatures ? AFeatures->GetCount() : 0;
  const int32_t r = AResponses ? AResponses->GetCount() : 0;
  if (r < n) KRRaiseWrongFeatures(r, n);
  return n;
}

// This returns normally when the OnError handler sets handled, or at design time, and throws
// otherwise. Callers must therefore leave by themselves right after it, as the ones here do by
// returning false.
void TKRNeuralNetworkTrain::Error(const String& AText) {
  bool handled = false;
  if (TWYErrorEvent handler = OnError()) handler(this, AText, 0, handled);
  if (!handled && !ComponentState().Contains(csDesigning)) throw EWYException(AText);
}

// Scales the weights to a sum of 1: weights 1 and 3 become 0.25 and 0.75. Null weights stay null
// and count as success. A negative weight reports an error and leaves ANormalized null.
bool TKRNeuralNetworkTrain::NormalizeSampleWeights(const Ref<IWYRealBuffer>& ASampleWeights,
                                                   Ref<IWYRealBuffer>& ANormalized) {
  ANormalized = nullptr;
  if (!ASampleWeights) return true;
  // The caller's buffer (maybe shared along wires) is only read: the run
  // gets a buffer of its own.
  const double* w = ASampleWeights->Read();
  const uint32_t n = ASampleWeights->GetSize();
  double sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (w[i] < 0) {
      Error("Negative Sample Weight");
      return false;
    }
    sum += w[i];
  }
  // A sum of zero has no usable reciprocal, so the factor is 0 and the normalized weights are zero
  // as well.
  const double factor = sum <= MinNormal ? 0 : 1 / sum;
  Ref<IWYRealBuffer> normalized(TWYRealBuffer::Create(n));
  if (n > 0) {
    double* out = normalized->Write();
    for (uint32_t i = 0; i < n; ++i) out[i] = w[i] * factor;
  }
  ANormalized = normalized;
  return true;
}

namespace {
// The longest vector of AVectors, or the fixed Size; each vector must have
// that length (else "Wrong number of features").
int32_t CheckedWidth(TKRBasicClassifierTerminalLayer* ASide, const Ref<IWYRealBufferArray>& AVectors, int32_t ACount) {
  // With AutoSize the longest vector sets the width and the second loop then refuses shorter ones:
  // lengths 3, 3 and 2 give width 3, and the third vector raises. With a fixed size, a longer
  // vector is refused too.
  int32_t width = ASide->AutoSize() ? 0 : ASide->Size();
  if (ASide->AutoSize())
    for (int32_t i = 0; i < ACount; ++i) width = std::max(width, int32_t(AVectors->GetItem(i)->GetSize()));
  for (int32_t i = 0; i < ACount; ++i)
    if (const int32_t size = int32_t(AVectors->GetItem(i)->GetSize()); size != width) KRRaiseWrongFeatures(size, width);
  return width;
}
} // namespace

// Both trainers call this once, with the network's output lock held, before they size their own
// buffers. True means that sizes, scales and weights are ready and ARunWeights holds the weights
// to use, possibly null. False means that the run was refused through Error, and the trainer
// returns 0 epochs.
bool TKRNeuralNetworkTrain::PrepareTrain(const Ref<IWYRealBufferArray>& AFeatures,
                                         const Ref<IWYRealBufferArray>& AResponses,
                                         const Ref<IWYRealBuffer>& ASampleWeights, Ref<IWYRealBuffer>& ARunWeights) {
  TKRNeuralNetwork* network = FNeuralNetwork;
  // A run that only the epsilon ends needs an Epsilon above 0: the change
  // between two epochs never falls below 0, so the run would never end.
  if (const TKRTerminationTypes types = FTerminationCriteria->TerminationTypes();
      types.Contains(ttEpsilon) && !types.Contains(ttIteration) && !(FTerminationCriteria->Epsilon() > 0)) {
    Error("Epsilon must be above 0 when it alone ends the run");
    return false;
  }
  const int32_t n = CheckedSampleCount(AFeatures, AResponses);
  // Refused before anything changes. A set without samples has nothing to
  // size, scale or fit the network to.
  if (n == 0) {
    Error("No training samples");
    return false;
  }
  const int32_t inputs = CheckedWidth(network->Inputs(), AFeatures, n);
  const int32_t outputs = CheckedWidth(network->Outputs(), AResponses, n);
  // A value or a target that is not a finite number has no error to fit to:
  // the run filled every weight (or an input's scale) with not-a-numbers, and
  // the network never classified again.
  auto finite = [&](const Ref<IWYRealBufferArray>& AVectors, const char* AText) {
    for (int32_t i = 0; i < n; ++i) {
      Ref<IWYRealBuffer> row = AVectors->GetItem(i);
      const double* v = row->Read();
      for (uint32_t j = 0; j < row->GetSize(); ++j)
        if (!std::isfinite(v[j])) {
          // The sample number in the message counts from 0.
          Error(Format(AText, {i}));
          return false;
        }
    }
    return true;
  };
  if (!finite(AFeatures, "Value of sample %d is not a finite number") ||
      !finite(AResponses, "Response of sample %d is not a finite number"))
    return false;
  // AutoSize takes the longest vector: a section holds no more than MaxSize
  // of either, so a network of more could not be read back.
  if (const int32_t widest = std::max(inputs, outputs); widest > TKRBasicClassifierTerminalLayer::MaxSize) {
    Error(Format("Too many features: %d, at most %d", {widest, TKRBasicClassifierTerminalLayer::MaxSize}));
    return false;
  }
  if (inputs == 0 && NeedsInputs()) {
    Error("No inputs");
    return false;
  }
  // The count is worked out for the sizes this run would set, before any layer is resized, so an
  // oversized network is refused without allocating its weights.
  if (const int64_t weights = network->WeightCount(inputs, outputs); weights > KRMaxWeights) {
    Error(KRTooManyWeightsText(weights));
    return false;
  }
  // Without normalization the run reads the caller's own buffer, and only ever reads it.
  ARunWeights = ASampleWeights;
  if (NormalizeTrainingWeights() && !NormalizeSampleWeights(ASampleWeights, ARunWeights)) return false;
  // The output checks also come before the network changes: a refused run
  // leaves a trained network's sizes, scales and weights as they were.
  TKRNeuralNetworkOutputLayer* out = network->Outputs();
  if (ScaleOutputs() && !(out->GetMaxValue() - out->GetMinValue() > 0)) {
    Error("Zero output range");
    return false;
  }
  // With output scaling off, the run keeps the maps of earlier training, so new responses must fit
  // into the range those maps were made for.
  if (!ScaleOutputs() && !CheckOutputs(AResponses)) return false;
  // The order matters from here on. Scaling works inside the slope and offset vectors and covers
  // no more entries than they hold, so the sizes come first. IntInitWeights fills the weight
  // vectors at the length it finds, so the layers are arranged before it.
  network->Inputs()->SetCurrentSize(inputs);
  out->SetCurrentSize(outputs);
  if (ScaleInputs()) DoScaleInputs(AFeatures);
  if (ScaleOutputs() && !DoScaleOutputs(AResponses)) return false;
  network->ArrangeLayers();
  // When this is off, training goes on from the weights the layers hold after ArrangeLayers.
  if (GetInitWeights()) IntInitWeights();
  return true;
}

// Gives each input a slope and offset so that x * slope + offset has mean 0 and variance 1 over
// the samples. Values 2 and 6 have mean 4 and variance 4, hence slope 0.5 and offset -2, and map
// to -1 and 1.
void TKRNeuralNetworkTrain::DoScaleInputs(const Ref<IWYRealBufferArray>& AFeatures) {
  TKRNeuralNetworkInputLayer* in = FNeuralNetwork->Inputs();
  // The layer's own vectors serve as working space: Slopes holds the sums, then the means, and at
  // last the slopes, while Offsets holds the squared deviations and then the offsets. Nobody may
  // read them until the last loop is through.
  std::vector<double>& sum = in->Slopes;
  std::vector<double>& squares = in->Offsets;
  std::fill(sum.begin(), sum.end(), 0.0);
  std::fill(squares.begin(), squares.end(), 0.0);
  const int32_t n = AFeatures->GetCount();
  for (int32_t s = 0; s < n; ++s) {
    Ref<IWYRealBuffer> row = AFeatures->GetItem(s);
    const double* x = row->Read();
    for (uint32_t j = 0; j < std::min<size_t>(row->GetSize(), sum.size()); ++j) sum[j] += x[j];
  }
  if (n == 0) return;
  // The variance from the deviations of a second pass: the mean square less
  // the squared mean cancels away every digit of a feature far from 0 (times
  // of day in seconds since 1970 got a third of their spread, or none).
  for (double& s : sum) s /= n;
  for (int32_t s = 0; s < n; ++s) {
    Ref<IWYRealBuffer> row = AFeatures->GetItem(s);
    const double* x = row->Read();
    for (uint32_t j = 0; j < std::min<size_t>(row->GetSize(), sum.size()); ++j)
      squares[j] += (x[j] - sum[j]) * (x[j] - sum[j]);
  }
  const size_t width = std::min<size_t>(AFeatures->GetItem(0)->GetSize(), sum.size());
  for (size_t j = 0; j < width; ++j) {
    // Both values are copied out first, because the next two lines overwrite the places they come
    // from.
    const double mean = sum[j], variance = squares[j] / n;
    // A feature that never changes gets slope 1 instead of a division by zero. Its offset is then
    // minus the mean, so it enters the network as 0.
    sum[j] = variance >= MinNormal ? 1 / std::sqrt(variance) : 1;
    squares[j] = -mean * sum[j];
  }
}

// Fits a linear map per output from the responses' own range to the range of the output layer,
// together with its inverse. For a range of -1 to 1 and responses from 10 to 20, a is 0.2 and b is
// -3, so 10 maps to -1 and 20 to 1.
bool TKRNeuralNetworkTrain::DoScaleOutputs(const Ref<IWYRealBufferArray>& AResponses) {
  TKRNeuralNetworkOutputLayer* out = FNeuralNetwork->Outputs();
  const double lo = out->GetMinValue(), hi = out->GetMaxValue();
  if (!(hi - lo > 0)) {
    Error("Zero output range");
    return false;
  }
  const size_t m = out->Slopes.size();
  std::vector<double> mins(m, MaxDouble), maxs(m, LowestDouble);
  const int32_t n = AResponses->GetCount();
  for (int32_t s = 0; s < n; ++s) {
    Ref<IWYRealBuffer> row = AResponses->GetItem(s);
    const double* t = row->Read();
    for (size_t j = 0; j < std::min<size_t>(row->GetSize(), m); ++j) {
      mins[j] = std::min(mins[j], t[j]);
      maxs[j] = std::max(maxs[j], t[j]);
    }
  }
  if (n == 0) return true;
  const size_t width = std::min<size_t>(AResponses->GetItem(0)->GetSize(), m);
  for (size_t j = 0; j < width; ++j) {
    const double d = maxs[j] - mins[j];
    double a, b;
    if (d < MinNormal) {
      // A constant response has no spread to stretch, so it is only shifted to the middle of the
      // range: with -1 to 1 and a response of 7, b is -7 and the target is 0.
      a = 1;
      b = (hi + lo - maxs[j] - mins[j]) * 0.5;
    } else {
      a = (hi - lo) / d;
      b = lo - mins[j] * a;
    }
    // The Inv pair takes a response into the network's range, and the trainers apply it to their
    // targets. The plain pair undoes it: with a 0.2 and b -3 it is 5 and 15, and -1 * 5 + 15 gives
    // 10 again.
    out->InvSlopes[j] = a;
    out->InvOffsets[j] = b;
    out->Slopes[j] = 1 / a;
    out->Offsets[j] = -b / a;
  }
  return true;
}

// Used when the existing output maps are kept. Each response goes through its map and must land in
// the output range: with slope 0.2 and offset -3 for a range of -1 to 1, 20 gives 1 and passes,
// while 21 gives 1.2 and is refused.
bool TKRNeuralNetworkTrain::CheckOutputs(const Ref<IWYRealBufferArray>& AResponses) {
  TKRNeuralNetworkOutputLayer* out = FNeuralNetwork->Outputs();
  // The ends of the range themselves come back from the maps with rounding:
  // what is off by rounding is in range.
  const double slack = 1e-9 * std::max(1.0, out->GetMaxValue() - out->GetMinValue());
  const double lo = out->GetMinValue() - slack, hi = out->GetMaxValue() + slack;
  // An output beyond the kept maps (the output count grows) starts with a zero map.
  const size_t kept = out->InvSlopes.size();
  for (int32_t s = 0; s < AResponses->GetCount(); ++s) {
    Ref<IWYRealBuffer> row = AResponses->GetItem(s);
    const double* t = row->Read();
    for (size_t j = 0; j < row->GetSize(); ++j) {
      const double v = j < kept ? t[j] * out->InvSlopes[j] + out->InvOffsets[j] : 0.0;
      // The negated form also refuses a mapped value that is not a number.
      if (!(v >= lo && v <= hi)) {
        Error("Some of new output training vector components run exceed the original range too much.");
        return false;
      }
    }
  }
  return true;
}

// Draws fresh random weights and biases between -1 and 1, layer by layer. In the layers before the
// last, each neuron's weights are then divided by the sum of their magnitudes, which makes that
// sum 1.
void TKRNeuralNetworkTrain::IntInitWeights() {
  const TKRNeuronLayers& layers = FNeuralNetwork->Layers();
  int32_t inputs = FNeuralNetwork->Inputs()->GetCount();
  for (size_t i = 0; i < layers.size(); ++i) {
    TKRNeuralNetworkLayer* layer = layers[i];
    const int32_t c = layer->Count();
    // The factor depends on the number of inputs to the layer and on its neurons: 8 inputs and 4
    // neurons give 0.7 * 8^(1/3) = 1.4. Below 3 neurons it is 1, which also keeps the exponent's
    // divisor c - 1 away from 0.
    const double beta = c >= 3 ? 0.7 * std::pow(double(inputs), 1.0 / (c - 1)) : 1.0;
    for (int32_t j = 0; j < c; ++j) {
      std::vector<double>& w = layer->SynapseWArray[size_t(j)];
      double s = 0;
      for (double& v : w) {
        v = GKRRealRng(-1, 1);
        s += std::fabs(v);
      }
      layer->Bias[size_t(j)] = GKRRealRng(-1, 1);
      // The output layer keeps the plain draws; the others are spread out
      // by the sum of their weights' magnitudes.
      if (i + 1 < layers.size() && s > 0) {
        for (double& v : w) v *= 1 / s;
        // The last factor places the neurons side by side: for 4 neurons it is -1, -0.5, 0 and
        // 0.5, so their biases differ in size and sign, and the one at 0 gets no bias.
        layer->Bias[size_t(j)] *= (1 / s) * beta * (2.0 * j / c - 1);
      }
    }
    // This layer's neurons are the inputs of the next one.
    inputs = c;
  }
}

// AError is the change of the error between two epochs. With the epsilon criterion, progress runs
// from 0 to 1000 by how far that change has fallen from its first value towards Epsilon; otherwise
// it simply counts epochs up to MaxIteration.
void TKRNeuralNetworkTrain::ReportProgress(int32_t AEpochs, double AError) {
  TKRTerminationCriteria* criteria = FTerminationCriteria;
  const TKRTerminationTypes types = criteria->TerminationTypes();
  int64_t progress, maximum;
  if (types.Contains(ttEpsilon)) {
    maximum = 1000;
    // The first epoch's change is from no error at all: the measure starts
    // with the first real change.
    if (FFirstError < 0 && AError < MaxDouble / 2) FFirstError = AError;
    double p = 0;
    if (FFirstError >= 0) {
      const double span = FFirstError - criteria->Epsilon();
      // With a first change of 0.51, Epsilon 0.01 and a present change of 0.26, this is 1000 *
      // 0.25 / 0.5 = 500. If the first change was already at or below Epsilon, there is nothing
      // left to cover and progress is full.
      p = span > 0 ? std::nearbyint(1000 * (FFirstError - AError) / span) : 1000;
    }
    // A change larger than the first gives a negative value, which is clamped to 0. Not-a-number
    // is replaced first, because clamp would let it through and its conversion to an integer is
    // undefined.
    progress = int64_t(std::clamp(std::isnan(p) ? 0.0 : p, 0.0, 1000.0));
    // When either criterion can end the run, the one further along counts: 60 of 100 epochs give
    // 600, which beats an epsilon progress of 500. The 64-bit product keeps 1000 * AEpochs from
    // overflowing.
    if (types.Contains(ttIteration) && criteria->MaxIteration() > 0)
      progress = std::max(progress, int64_t(1000) * AEpochs / criteria->MaxIteration());
    progress = std::min<int64_t>(progress, 1000);
  } else {
    progress = AEpochs;
    maximum = criteria->MaxIteration();
  }
  if (TKVProgressEvent handler = OnProgress()) handler(this, 0, maximum, progress);
  if (FStopRuns.load()) return; // freed by the handler
  FProgressPin->SubmitValueRange(int32_t(progress), 0, int32_t(maximum));
}

// Asked before each epoch with the number already done: a MaxIteration of 10 lets 0 to 9 pass,
// which makes ten epochs. With ttEpsilon alone it is always true, and Converged has to end the
// run.
bool TKRNeuralNetworkTrain::Continues(int32_t AEpochs) {
  const TKRTerminationTypes types = FTerminationCriteria->TerminationTypes();
  // Neither type selected counts the iterations.
  const bool counted = types.Contains(ttIteration) || !types.Contains(ttEpsilon);
  return !counted || AEpochs < FTerminationCriteria->MaxIteration();
}

// The negated comparison also ends the run when the change is not a number, as after weights have
// diverged. Such a run could otherwise go on without end.
bool TKRNeuralNetworkTrain::Converged(double AChange) {
  return FTerminationCriteria->TerminationTypes().Contains(ttEpsilon) &&
         !(AChange >= FTerminationCriteria->Epsilon());
}

// ---------------------------------------------------------------------------
// Backpropagation

int32_t TKRNeuralNetworkBackpropTrain::IntTrain(const Ref<IWYRealBufferArray>& AFeatures,
                                                const Ref<IWYRealBufferArray>& AResponses,
                                                const Ref<IWYRealBuffer>& ASampleWeights) {
  TKRNeuralNetwork* network = NeuralNetwork();
  if (!network) return 0;
  // The network's output lock is held for writing during the whole run. Waiting for it can take a
  // while, so Stopped is asked again once it is held.
  Ref<ILockSection> hold = network->OutputLock()->WriteLock();
  if (!hold || Stopped(network)) return 0;
  // The smaller count only sizes the order here. PrepareTrain raises when responses are missing,
  // so past it n is the number of feature vectors and at least 1.
  const int32_t n = std::min(AFeatures ? AFeatures->GetCount() : 0, AResponses ? AResponses->GetCount() : 0);
  double previous = MaxDouble;
  std::vector<int32_t> order(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) order[size_t(i)] = i;
  Ref<IWYRealBuffer> sampleWeights;
  if (!PrepareTrain(AFeatures, AResponses, ASampleWeights, sampleWeights)) return 0;
  FFirstError = -1;
  const TKRNeuronLayers& layers = network->Layers();
  TKRNeuralNetworkOutputLayer* out = network->Outputs();
  // DeltaWeights and DeltaBias remember the last change for the momentum term, and so live on
  // across samples and epochs. Error belongs to one sample and is cleared before each.
  struct TNeuronData {
    std::vector<double> DeltaWeights;
    double DeltaBias = 0, Error = 0;
  };
  std::vector<std::vector<TNeuronData>> data(layers.size());
  for (size_t l = 0; l < layers.size(); ++l) {
    data[l].resize(size_t(layers[l]->Count()));
    for (size_t c = 0; c < data[l].size(); ++c) data[l][c].DeltaWeights.assign(layers[l]->SynapseWArray[c].size(), 0.0);
  }
  const double scale = Weights()->Scale(), moment = Weights()->Moment();
  const double* weights = sampleWeights ? sampleWeights->Read() : nullptr;
  const uint32_t weightCount = sampleWeights ? sampleWeights->GetSize() : 0;
  int32_t epochs = 0;
  while (Continues(epochs) && !Stopped(network)) {
    double e2 = 0;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t m = n > 1 ? Random(n - 1) : 0;
      if (m != i) std::swap(order[size_t(m)], order[size_t(i)]);
    }
    if (OnEpochOrder) OnEpochOrder(epochs, order);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t s = order[size_t(i)];
      // Without weights, or past their end, a sample counts with weight 1.
      const double w = uint32_t(s) < weightCount ? weights[s] : 1.0;
      Ref<IWYRealBuffer> result;
      int32_t cls;
      // Only the side effects are wanted: the pass leaves each layer's outputs and derivatives in
      // AxonArray and DerivativeArray, which the steps below read. The result and class are not
      // used.
      network->IntPredict(AFeatures->GetItem(s), true, result, cls);
      for (auto& layer : data)
        for (TNeuronData& d : layer) d.Error = 0;
      Ref<IWYRealBuffer> response = AResponses->GetItem(s);
      const double* t = response->Read();
      const std::vector<double>& y = layers.back()->AxonArray;
      double sum = 0;
      for (size_t j = 0; j < response->GetSize(); ++j) {
        // The response is mapped into the network's range first, so the error is measured there.
        // It is target minus output, which is why the changes below are added to the weights and
        // not subtracted.
        const double e = t[j] * out->InvSlopes[j] + out->InvOffsets[j] - y[j];
        data.back()[j].Error = w * e;
        sum += e * e;
      }
      e2 += w * sum;
      // Layers go from last to first, since a layer's errors are complete only once the layer
      // after it has added its share. The post-decrement lets the unsigned index stop after 0:
      // three layers give 2, 1, 0.
      for (size_t l = layers.size(); l-- > 0;) {
        TKRNeuralNetworkLayer* layer = layers[l];
        const std::vector<double>& x = l == 0 ? network->Inputs()->AxonArray : layers[l - 1]->AxonArray;
        for (size_t c = 0; c < data[l].size(); ++c) {
          TNeuronData& d = data[l][c];
          const double g = layer->DerivativeArray[c] * d.Error;
          // The new change is the gradient step plus a share of the last one: with scale 0.1,
          // moment 0.1, g 0.5 and a last change of 0.02 it is 0.05 + 0.002 = 0.052. The weights
          // follow the same rule, with the gradient multiplied by their input.
          const double db = scale * g + moment * d.DeltaBias;
          d.DeltaBias = db;
          layer->Bias[c] += db;
          std::vector<double>& wc = layer->SynapseWArray[c];
          for (size_t k = 0; k < wc.size(); ++k) {
            const double dw = scale * x[k] * g + moment * d.DeltaWeights[k];
            d.DeltaWeights[k] = dw;
            wc[k] += dw;
            if (l > 0) data[l - 1][k].Error += wc[k] * g;
          }
        }
      }
    }
    const double e = std::sqrt(e2);
    ++epochs;
    // Convergence is judged by how much the error moved, not by its size. In the first epoch
    // previous is still MaxDouble, so the change is huge and ReportProgress does not take it as
    // its starting point.
    const double change = std::fabs(previous - e);
    ReportProgress(epochs, change);
    if (Converged(change)) break;
    previous = e;
  }
  network->SetTrained(true);
  return epochs;
}

// ---------------------------------------------------------------------------
// RProp

int32_t TKRNeuralNetworkRPropTrain::ChunkSize(int32_t AInputs, int32_t ASamples) {
  const int32_t b = AInputs > 0 ? int32_t(65536 / (2 * int64_t(AInputs))) : 1;
  return std::max(1, std::min(b, std::max(ASamples, 1)));
}

// Moves one value by its own step, using only the gradient's sign; AGradient points towards less
// error, so the step is added. From step 0.1 and previous sign 1, with factors 1.2 and 0.5, a
// positive gradient makes the step 0.12 and adds it. A negative one next halves it to 0.06 and
// subtracts that.
void KRRPropStep(double AGradient, int8_t& APrevSign, double& AStep, double& AValue, double APlus, double AMinus,
                 double AMin, double AMax) {
  const int8_t s = WYSign(AGradient);
  const int t = APrevSign * s;
  if (t > 0) AStep = std::min(AStep * APlus, AMax);
  else if (t < 0) {
    AStep = std::max(AStep * AMinus, AMin);
    // Forgetting the sign after a turn makes the next product 0, so the step then stays as it is
    // for one call before it can grow or shrink again.
    APrevSign = 0;
  } else APrevSign = s;
  AValue += s * AStep;
}

int32_t TKRNeuralNetworkRPropTrain::IntTrain(const Ref<IWYRealBufferArray>& AFeatures,
                                             const Ref<IWYRealBufferArray>& AResponses,
                                             const Ref<IWYRealBuffer>& ASampleWeights) {
  TKRNeuralNetwork* network = NeuralNetwork();
  if (!network) return 0;
  Ref<ILockSection> hold = network->OutputLock()->WriteLock();
  if (!hold || Stopped(network)) return 0;
  const int32_t n = CheckedSampleCount(AFeatures, AResponses);
  double previous = MaxDouble;
  Ref<IWYRealBuffer> sampleWeights;
  if (!PrepareTrain(AFeatures, AResponses, ASampleWeights, sampleWeights)) return 0;
  const int32_t inputs = network->Inputs()->GetCount();
  const int32_t chunk = ChunkSize(inputs, n);
  // Errors are divided by the sample count, so e2 becomes the mean squared error of an epoch and
  // its size does not depend on how many samples there are.
  const double f = n > 0 ? 1.0 / n : 0;
  FFirstError = -1;
  const TKRNeuronLayers& layers = network->Layers();
  TKRNeuralNetworkInputLayer* in = network->Inputs();
  TKRNeuralNetworkOutputLayer* out = network->Outputs();
  TKRNeuralNetworkTrainingDeltaWeights* settings = Weights();
  const double initial = settings->Initial(), plus = settings->Plus(), minus = settings->Minus(),
               low = settings->Min(), high = settings->Max();
  // DeltaWeights and DeltaBias collect the gradient over a chunk. DVal and DBiasVal are the step
  // sizes and, with the previous signs, last through the run. ScaledDeriv and Errors have one
  // entry per sample of the whole set, not per chunk.
  struct TNeuronData {
    std::vector<double> DeltaWeights, DVal, ScaledDeriv, Errors;
    std::vector<int8_t> PrevSign;
    double DeltaBias = 0, DBiasVal = 0;
    int8_t PrevBiasSign = 0;
  };
  std::vector<std::vector<TNeuronData>> data(layers.size());
  // Value store 0: the scaled inputs; l + 1: the outputs of layer l (value m of sample i at m * chunk + i).
  std::vector<std::vector<double>> store(layers.size() + 1);
  store[0].resize(size_t(inputs) * size_t(chunk));
  for (size_t l = 0; l < layers.size(); ++l) {
    data[l].resize(size_t(layers[l]->Count()));
    for (size_t k = 0; k < data[l].size(); ++k) {
      TNeuronData& d = data[l][k];
      const size_t w = layers[l]->SynapseWArray[k].size();
      d.DeltaWeights.assign(w, 0.0);
      d.DVal.assign(w, initial);
      // Sign 0 means no earlier gradient, so the first step is taken at its initial size.
      d.PrevSign.assign(w, 0);
      d.DBiasVal = initial;
      d.ScaledDeriv.assign(size_t(n), 0.0);
      d.Errors.assign(size_t(n), 0.0);
    }
    store[l + 1].resize(size_t(layers[l]->Count()) * size_t(chunk));
  }
  int32_t epochs = 0;
  while (Continues(epochs) && !Stopped(network)) {
    double e2 = 0;
    // Errors of the earlier layers are built up by adding, so they must start at 0. Once per epoch
    // is enough, because each sample belongs to exactly one chunk.
    for (auto& layer : data)
      for (TNeuronData& d : layer) std::fill(d.Errors.begin(), d.Errors.end(), 0.0);
    for (int32_t first = 0; first < n; first += chunk) {
      // The last chunk may be shorter: 250 samples in chunks of 100 give 100, 100 and 50. The
      // stores keep the stride of a full chunk, and only the first count entries of a row are then
      // valid.
      const int32_t count = std::min(chunk, n - first);
      for (int32_t i = 0; i < count; ++i) {
        const double* x = AFeatures->GetItem(first + i)->Read();
        for (int32_t j = 0; j < inputs; ++j)
          store[0][size_t(j) * chunk + i] = x[j] * in->Slopes[size_t(j)] + in->Offsets[size_t(j)];
      }
      // Rows of the stores run over the chunk's samples: every loop below
      // walks them contiguously (the sums keep their order: bias first, then
      // the inputs in index order).
      for (size_t l = 0; l < layers.size(); ++l) {
        TKRNeuralNetworkLayer* layer = layers[l];
        const double* before = store[l].data();
        // The rows in the store are the values fed into this layer: the inputs for layer 0,
        // otherwise the neurons of the layer before.
        const size_t width = store[l].size() / size_t(chunk);
        for (size_t k = 0; k < data[l].size(); ++k) {
          double* row = &store[l + 1][k * size_t(chunk)];
          const double* w = layer->SynapseWArray[k].data();
          std::fill(row, row + count, layer->Bias[k]);
          for (size_t m = 0; m < width; ++m) {
            const double wm = w[m];
            // Inside this loop the name in hides the input layer and means one row of the store.
            const double* in = before + m * size_t(chunk);
            for (int32_t i = 0; i < count; ++i) row[i] += wm * in[i];
          }
          double* deriv = &data[l][k].ScaledDeriv[size_t(first)];
          if (layer->NeuronType == ntSigmoid)
            // Both from one exponential (the same values as the two functions give).
            for (int32_t i = 0; i < count; ++i) {
              // Far below zero, exp(-x) would overflow to infinity and both results would become
              // not-a-number. At -300 the output is already -1 to within rounding.
              const double x = row[i] < -300 ? -300 : row[i];
              const double e = std::exp(-x), a = 1 / (1 + e);
              // This is the derivative of (1 - e) / (1 + e). At x = 0, e is 1 and a is 0.5, which
              // gives a derivative of 0.5 and an output of 0.
              deriv[i] = 2 * e * a * a;
              row[i] = (1 - e) / (1 + e);
            }
          else
            for (int32_t i = 0; i < count; ++i) {
              // The derivative is taken first, because the next line overwrites the sum it needs.
              deriv[i] = layer->AxonDerivative(row[i]);
              row[i] = layer->AxonFunction(row[i]);
            }
        }
      }
      const size_t outputs = data.back().size();
      for (int32_t i = 0; i < count; ++i) {
        const double* t = AResponses->GetItem(first + i)->Read();
        double sum = 0;
        for (size_t j = 0; j < outputs; ++j) {
          const double e = t[j] * out->InvSlopes[j] + out->InvOffsets[j] - store.back()[j * chunk + size_t(i)];
          data.back()[j].Errors[size_t(first + i)] = e * f;
          sum += e * e;
        }
        e2 += f * sum;
      }
      std::vector<double> g(static_cast<size_t>(chunk));
      // The backward pass only collects gradients and passes errors on. No weight changes until it
      // is through, so the errors sent back belong to the weights that produced the outputs.
      for (size_t l = layers.size(); l-- > 0;) {
        TKRNeuralNetworkLayer* layer = layers[l];
        const double* before = store[l].data();
        for (size_t j = 0; j < data[l].size(); ++j) {
          TNeuronData& d = data[l][j];
          const std::vector<double>& w = layer->SynapseWArray[j];
          const double* errors = &d.Errors[size_t(first)];
          const double* deriv = &d.ScaledDeriv[size_t(first)];
          for (int32_t i = 0; i < count; ++i) {
            // One gradient factor per sample of the chunk, shared by the bias, the weights and the
            // errors handed back.
            g[size_t(i)] = errors[i] * deriv[i];
            d.DeltaBias += g[size_t(i)];
          }
          for (size_t m = 0; m < w.size(); ++m) {
            const double* in = before + m * size_t(chunk);
            double sum = d.DeltaWeights[m];
            for (int32_t i = 0; i < count; ++i) sum += g[size_t(i)] * in[i];
            d.DeltaWeights[m] = sum;
            if (l > 0) {
              double* back = &data[l - 1][m].Errors[size_t(first)];
              const double wm = w[m];
              for (int32_t i = 0; i < count; ++i) back[i] += wm * g[size_t(i)];
            }
          }
        }
      }
      // Weights are stepped after each chunk, not after each epoch: a set split into three chunks
      // moves them three times per epoch. The collected gradients are zeroed with each step so
      // that the next chunk starts afresh.
      for (size_t l = 0; l < layers.size(); ++l) {
        TKRNeuralNetworkLayer* layer = layers[l];
        for (size_t k = 0; k < data[l].size(); ++k) {
          TNeuronData& d = data[l][k];
          std::vector<double>& w = layer->SynapseWArray[k];
          for (size_t m = 0; m < w.size(); ++m) {
            KRRPropStep(d.DeltaWeights[m], d.PrevSign[m], d.DVal[m], w[m], plus, minus, low, high);
            d.DeltaWeights[m] = 0;
          }
        }
        for (size_t k = 0; k < data[l].size(); ++k) {
          TNeuronData& d = data[l][k];
          KRRPropStep(d.DeltaBias, d.PrevBiasSign, d.DBiasVal, layer->Bias[k], plus, minus, low, high);
          d.DeltaBias = 0;
        }
      }
    }
    ++epochs;
    ReportProgress(epochs, std::fabs(previous - e2));
    const double e = std::sqrt(e2);
    const double change = std::fabs(previous - e);
    if (Converged(change)) break;
    previous = e;
  }
  network->SetTrained(true);
  return epochs;
}

} // namespace Korvane
