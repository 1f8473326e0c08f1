// The radial basis function network (KRRadialBasisFunctionNetwork.h): the component,
// its training and its classification. The neurons and their registration are in
// KRRadialBasisFunctionNetwork.Neurons.cpp, the OpenCL path in KRRadialBasisFunctionNetwork.OpenCL.cpp.
#include "KRRadialBasisFunctionNetwork.h"

#include <algorithm>
#include <limits>

#include "Korvane.Categories.Mindrel.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"

namespace Korvane {

// Trains and runs a classifier whose knowledge is a list of neurons, each a stored sample with a
// category and a radius of influence. The single-sample Train forms lead to TrainSample and the
// IntProcess forms to Classify. Both rest on Pass, which fills one slot per neuron with a distance
// or a no-hit mark, on the OpenCL device when it can and otherwise in groups on an executor.
// Training turns the slots into at most one new neuron per sample, classification into a result
// event and a value on the output pin. The output lock guards the neurons, the engine mutex the
// executor, context and device.
KV_CLASS_IMPL(TKRRadialBasisFunctionNeuronResult)
KV_CLASS_IMPL(TKRRadialBasisFunctionResult)
KV_CLASS_IMPL(TKRRadialBasisFunctionBackground)
KV_CLASS_IMPL(TKRRadialBasisFunctionNetwork)

KV_PUBLISHED(TKRRadialBasisFunctionBackground) {
  Published.Property("Category", &TKRRadialBasisFunctionBackground::Category,
                     &TKRRadialBasisFunctionBackground::SetCategory)
      .Default(0.0);
}

KV_PUBLISHED(TKRRadialBasisFunctionNetwork) {
  using N = TKRRadialBasisFunctionNetwork;
  Published.Unit("KRRadialBasisFunctionNetwork").Attr<CategoryAttribute>(TMindrelClassifiersToolbarCategory::ClassInfo());
  KRPublishTrainableClassifier(Published);
  // The defaults declared here repeat the field initialisers in the class (2, 4000, ntL1Norm).
  // Change both together, or a fresh component would differ from its own declared defaults.
  Published.Property("MinInfluenceField", &N::MinInfluenceField, &N::SetMinInfluenceField)
      .Default(2.0)
      .Property("MaxInfluenceField", &N::MaxInfluenceField, &N::SetMaxInfluenceField)
      .Default(4000.0)
      .Property("DistanceFunction", &N::DistanceFunction, &N::SetDistanceFunction)
      .Default(ntL1Norm)
      .Property("Background", &N::Background, &N::SetBackground)
      .Property("Processing", &N::Processing, &N::SetProcessing)
      .Property("OnResult", &N::OnResult, &N::SetOnResult)
      .Property("OnCustomDistance", &N::OnCustomDistance, &N::SetOnCustomDistance);
}

namespace {
// The slot of a neuron whose field does not contain the sample.
constexpr double NoHit = std::numeric_limits<double>::max();
} // namespace

// ---------------------------------------------------------------------------
// The component

TKRRadialBasisFunctionNetwork::TKRRadialBasisFunctionNetwork(TComponent* AOwner) : TBase(AOwner) {
  FProcessing->ProcessingPin()->SetName("Processing.ProcessingPin");
}

// Forgets the engines so that the next PopupateExecutors asks for them again, and clears the
// failure mark so that the device may be tried again. A pass already running is not cut off: it
// holds its own references to the executor and the device.
void TKRRadialBasisFunctionNetwork::ProcessingChanged() {
  std::lock_guard guard(FEngineMutex);
  ++FEngineChanges;
  FExecutor = nullptr;
  FContext = nullptr;
  FPlatform = nullptr;
  FDevice = nullptr;
  FDeviceFailed = false;
}

// Asks Processing for engines if none are kept. The request runs between two short guarded
// sections, because ProcessingChanged takes the same non-recursive mutex and could not run during
// the request if it were held throughout.
void TKRRadialBasisFunctionNetwork::PopupateExecutors() {
  uint64_t changes = 0;
  {
    std::lock_guard guard(FEngineMutex);
    if (FExecutor || FContext) return;
    changes = FEngineChanges;
  }
  Ref<IExecutor> executor;
  Ref<IOCLContext> context;
  Ref<IOCLPlatform> platform;
  int32_t stride = 0;
  if (!FProcessing->GetEngines(this, executor, stride, context, platform))
    executor = Ref<IExecutor>(TDirectExecutor::Create());
  // Mixed norms cannot run on the device.
  if (context && FNeurons.GetHasMixedDistance()) {
    // The platform goes with the context, or it would still be stored below. The engines may have
    // offered a context without an executor, so a direct one fills the gap.
    context = nullptr;
    platform = nullptr;
    if (!executor) executor = Ref<IExecutor>(TDirectExecutor::Create());
  }
  {
    std::lock_guard guard(FEngineMutex);
    // Another thread may have stored its engines during the request. The first answer stays and
    // this one is dropped.
    if (FExecutor || FContext) return;
    // The settings changed while the engines answered: the answer is of
    // settings that are gone, and the next request asks again.
    if (FEngineChanges != changes) return;
    FExecutor = executor;
    FContext = context;
    // An answer that gives a context but no platform takes the platform from the context.
    FPlatform = platform ? platform : context ? context->GetPlatform() : nullptr;
  }
  Device();
}

// Returns a counted reference taken under the mutex, so the caller's executor stays alive even if
// ProcessingChanged clears the member a moment later.
Ref<IExecutor> TKRRadialBasisFunctionNetwork::CurrentExecutor() {
  std::lock_guard guard(FEngineMutex);
  return FExecutor;
}

void TKRRadialBasisFunctionNetwork::StreamStart() {
  TBase::StreamStart();
  PopupateExecutors();
}

void TKRRadialBasisFunctionNetwork::Clear() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FNeurons.Clear();
  FlushCache();
}

// A network that has seen nothing but samples of the enabled background category still answers
// false, since those commit no neuron.
bool TKRRadialBasisFunctionNetwork::HasTraining() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  return FNeurons.Count() > 0;
}

bool TKRRadialBasisFunctionNetwork::HoldsByteSamples() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  return FNeurons.GetNeuronsType() == ntByte;
}

// Measures the sample against each neuron and returns the distances in neuron order. Call it with
// the output lock held: the count is read once, and the neurons' fields are read and, in training,
// written without any other lock. ACategory matters in training alone.
template <class TV>
std::vector<double> TKRRadialBasisFunctionNetwork::Pass(const TV* AFeatures, int32_t ASize, const TV* AWeights,
                                                        int32_t AWeightsSize, bool ATraining, double ACategory,
                                                        double& ANoHit) {
  const int32_t count = FNeurons.Count();
  ANoHit = NoHit;
  std::vector<double> slots(size_t(count), NoHit);
  PopupateExecutors();
  // The device measures the neurons' norms: a custom distance and mixed norms pass on the processor.
  const TKRCustomDistanceEvent custom = OnCustomDistance();
  std::shared_ptr<TDevice> device = custom || FNeurons.GetHasMixedDistance() ? nullptr : Device();
  // When ComputeOpenCL answers false, the same pass goes on below on the processor.
  if (device &&
      ComputeOpenCL<TV>(*device, AFeatures, ASize, AWeights, AWeightsSize, ATraining, ACategory, slots, ANoHit))
    return slots;
  // The fields this pass shrinks are not those of a copy on the device.
  if (ATraining) DropDeviceCopy();
  Ref<IExecutor> executor = CurrentExecutor();
  // No executor is stored when the engines gave a context alone, or when Processing changed during
  // the request. This pass then makes a direct one for itself and does not store it.
  if (!executor) executor = Ref<IExecutor>(TDirectExecutor::Create());
  const double maxField = MaxInfluenceField();
  // The lambda captures the slots and the sample by reference, so all groups must have finished
  // before Pass returns. Groups need no lock among themselves, as each index touches its own slot
  // and its own neuron.
  KRExecuteChunks(executor, count, 1001, TProc<int32_t, int32_t>([&](int32_t AStart, int32_t AEnd) {
                    for (int32_t i = AStart; i < AEnd; ++i) {
                      TKRRadialBasisFunctionNeuron* n = FNeurons.Item(i)->GetInstance();
                      // A non-null AWeights pointer, not the length, selects the weighted
                      // distance.
                      const double d = AWeights ? n->CalculateDistance(AFeatures, ASize, AWeights, AWeightsSize, custom)
                                                : n->CalculateDistance(AFeatures, ASize, custom);
                      // This is a reference into the neuron, so the assignment to it further down
                      // shrinks the stored field itself.
                      double& field = n->Field();
                      // Inside means below the field: a distance that is not a number is in none.
                      if (!(d < field)) continue;
                      // In training a neuron of the sample's own category is marked as hit with
                      // maxField instead of its distance, so that it does not pull down the
                      // minimum that sizes a new neuron. With an own neuron at 3 and a foreign one
                      // at 10, the slots are 4000 and 10, and the new field becomes 10, not 3.
                      if (!ATraining) slots[size_t(i)] = d;
                      else if (n->StoredCategory() == ACategory) slots[size_t(i)] = maxField;
                      else slots[size_t(i)] = field = d;
                    }
                  }));
  return slots;
}

// Decides whether a sample becomes a neuron and with what field. ACommit builds the neuron of the
// right kind, which keeps this logic the same for real, byte and weighted samples. The foreign
// fields have already shrunk inside Pass when the decision is made, so a background sample leaves
// its mark although it adds nothing.
template <class TV>
void TKRRadialBasisFunctionNetwork::TrainSample(const TV* AFeatures, int32_t ASize, double ACategory,
                                                const TProc<double>& ACommit) {
  KRCheckLabel(ACategory);
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  const bool background = FBackground->Enabled() && FBackground->Category() == ACategory;
  const double maxField = MaxInfluenceField();
  // Every new neuron changes the neurons: the device copy goes.
  auto commit = [&](double AField) {
    ACommit(AField);
    FlushCache();
  };
  // An empty network has to be handled before the pass: the minimum taken below would be read from
  // an empty vector.
  if (FNeurons.Count() == 0) {
    if (!background) commit(maxField);
    return;
  }
  double noHit = NoHit;
  const std::vector<double> slots = Pass<TV>(AFeatures, ASize, nullptr, 0, true, ACategory, noHit);
  if (background) return;
  const double m = *std::min_element(slots.begin(), slots.end());
  // Compares with the mark the pass reported, not with the NoHit constant. A single-precision
  // device marks misses with the largest float, which would look like a hit next to the largest
  // double.
  if (m == noHit) {
    commit(maxField);
    return;
  }
  // The minimum alone does not tell who fired, since own-category hits also lie below the mark, so
  // the loop looks for a foreign one. If it finds none, the sample is already covered and nothing
  // is added.
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] < noHit && FNeurons.Item(int32_t(i))->GetInstance()->StoredCategory() != ACategory) {
      // With limits 2 and 4000, a foreign neuron at distance 10 gives the new one a field of 10,
      // and one at 0.5 gives 2. The upper cap matters after MaxInfluenceField was lowered: an
      // older field of 4000 can be hit at 500 while the maximum is now 100, and the new field is
      // then 100. The minimum is applied last, so it wins if it exceeds the maximum.
      commit(std::max(MinInfluenceField(), std::min(maxField, m)));
      return;
    }
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYRealBuffer>& AFeatures, double ACategory) {
  TrainSample<double>(AFeatures->Read(), int32_t(AFeatures->GetSize()), ACategory,
                      TProc<double>([&](double AField) {
                        // The norm is read when the neuron is created. Changing DistanceFunction
                        // between samples therefore yields a network with mixed norms, which
                        // passes on the processor.
                        FNeurons.Add(Ref<IKRRadialBasisFunctionNeuron>(TKRRadialBasisFunctionRealNeuron::Create(
                            FLock, AFeatures, ACategory, AField, DistanceFunction())));
                      }));
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AFeatureWeights,
                                          double ACategory) {
  // The weights take no part in the training pass, which measures the plain sample against the
  // stored neurons. They are stored with the new neuron, if one is committed.
  TrainSample<double>(AFeatures->Read(), int32_t(AFeatures->GetSize()), ACategory,
                      TProc<double>([&](double AField) {
                        FNeurons.Add(Ref<IKRRadialBasisFunctionNeuron>(TKRRadialBasisFunctionWeightedRealNeuron::Create(
                            FLock, AFeatures, AFeatureWeights, ACategory, AField, DistanceFunction())));
                      }));
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYBlockBuffer>& AFeatures, double ACategory) {
  if (!HoldsByteSamples()) {
    Train(KRBytesAsReals(AFeatures, 1.0), ACategory);
    return;
  }
  TrainSample<uint8_t>(AFeatures->Read(), int32_t(AFeatures->GetSize()), ACategory,
                       TProc<double>([&](double AField) {
                         FNeurons.Add(Ref<IKRRadialBasisFunctionNeuron>(TKRRadialBasisFunctionByteNeuron::Create(
                             FLock, AFeatures, ACategory, AField, DistanceFunction())));
                       }));
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYBlockBuffer>& AFeatures,
                                          const Ref<IWYBlockBuffer>& AFeatureWeights, double ACategory) {
  if (!HoldsByteSamples()) {
    // Values keep their byte scale while weights are divided by 255, so a weight of 51 becomes
    // 0.2.
    Train(KRBytesAsReals(AFeatures, 1.0), KRBytesAsReals(AFeatureWeights, 255.0), ACategory);
    return;
  }
  TrainSample<uint8_t>(AFeatures->Read(), int32_t(AFeatures->GetSize()), ACategory,
                       TProc<double>([&](double AField) {
                         FNeurons.Add(Ref<IKRRadialBasisFunctionNeuron>(TKRRadialBasisFunctionWeightedByteNeuron::Create(
                             FLock, AFeatures, AFeatureWeights, ACategory, AField, DistanceFunction())));
                       }));
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYRealBufferArray>& ATraingFeatures,
                                          const Ref<IWYRealBuffer>& AResposes, bool AUpdate) {
  Train(ATraingFeatures, nullptr, AResposes, AUpdate);
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYRealBufferArray>& ATraingFeatures,
                                          const Ref<IWYRealBufferArray>& AFeatureWeights,
                                          const Ref<IWYRealBuffer>& AResposes, bool AUpdate) {
  // The shorter of the two inputs sets the count: five samples with three responses train three. A
  // null input gives 0, yet without AUpdate the network is still cleared.
  const int32_t n = std::min(ATraingFeatures ? ATraingFeatures->GetCount() : 0,
                             AResposes ? int32_t(AResposes->GetSize()) : 0);
  // Checked before Clear, so a refused label leaves the earlier training in place.
  KRCheckLabels(AResposes, n);
  // Held over the whole set, so no classification sees a half-trained network. Clear and
  // TrainSample take the same lock again on this thread, so it must allow re-entry.
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  if (!AUpdate) Clear();
  const int32_t w = AFeatureWeights ? AFeatureWeights->GetCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    // Samples beyond the end of the weights array train unweighted: with three samples and two
    // sets of weights, the third has none.
    if (i < w) Train(ATraingFeatures->GetItem(i), AFeatureWeights->GetItem(i), AResposes->GetItem(i));
    else Train(ATraingFeatures->GetItem(i), AResposes->GetItem(i));
  }
}

// ---------------------------------------------------------------------------
// Classification

void TKRRadialBasisFunctionNetwork::Predict(const Ref<IWYRealBuffer>& AFeatures,
                                            const Ref<IWYRealBuffer>& AFeatureWeights) {
  PredictSampleForm(AFeatures, AFeatureWeights);
}

void TKRRadialBasisFunctionNetwork::Predict(const Ref<IWYBlockBuffer>& AFeatures) { PredictSampleForm(AFeatures); }

void TKRRadialBasisFunctionNetwork::Predict(const Ref<IWYBlockBuffer>& AFeatures,
                                            const Ref<IWYBlockBuffer>& AFeatureWeights) {
  PredictSampleForm(AFeatures, AFeatureWeights);
}

void TKRRadialBasisFunctionNetwork::FilterPump(const Ref<IRZNotifyOperation>& AOperation) {
  PumpSampleForms(AOperation);
}

void TKRRadialBasisFunctionNetwork::IntProcess(const Ref<IWYRealBuffer>& AFeatures) {
  Classify<double>(AFeatures->Read(), int32_t(AFeatures->GetSize()), nullptr, 0, AFeatures);
}

void TKRRadialBasisFunctionNetwork::IntProcessByte(const Ref<IWYBlockBuffer>& AFeatures) {
  // The distances run on the bytes, while the result event receives the sample converted to reals.
  Classify<uint8_t>(AFeatures->Read(), int32_t(AFeatures->GetSize()), nullptr, 0, KRBytesAsReals(AFeatures, 1.0));
}

void TKRRadialBasisFunctionNetwork::IntProcessRealWeights(const Ref<IWYRealBuffer>& AFeatures,
                                                          const Ref<IWYRealBuffer>& AFeatureWeights) {
  // Missing weights become a pointer to this placeholder with length 0. A null pointer would make
  // Pass choose the unweighted distance instead of the weighted one.
  static const double none = 0;
  Classify<double>(AFeatures->Read(), int32_t(AFeatures->GetSize()), AFeatureWeights ? AFeatureWeights->Read() : &none,
                   AFeatureWeights ? int32_t(AFeatureWeights->GetSize()) : 0, AFeatures);
}

void TKRRadialBasisFunctionNetwork::IntProcessByteWeights(const Ref<IWYBlockBuffer>& AFeatures,
                                                          const Ref<IWYBlockBuffer>& AFeatureWeights) {
  static const uint8_t none = 0;
  Classify<uint8_t>(AFeatures->Read(), int32_t(AFeatures->GetSize()),
                    AFeatureWeights ? AFeatureWeights->Read() : &none,
                    AFeatureWeights ? int32_t(AFeatureWeights->GetSize()) : 0, KRBytesAsReals(AFeatures, 1.0));
}

template <class TV>
void TKRRadialBasisFunctionNetwork::Classify(const TV* AFeatures, int32_t ASize, const TV* AWeights,
                                             int32_t AWeightsSize, const Ref<IWYRealBuffer>& AReported) {
  // Held until the return, through the queueing and the send, so the neurons named in the result
  // stay in the list meanwhile.
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  if (!hold) return;
  Ref<TKRRadialBasisFunctionResult> result(TKRRadialBasisFunctionResult::Create());
  if (FNeurons.Count() > 0) {
    double noHit = NoHit;
    const std::vector<double> slots = Pass<TV>(AFeatures, ASize, AWeights, AWeightsSize, false, 0, noHit);
    const double m = *std::min_element(slots.begin(), slots.end());
    // Exact comparison is sound here because m is a copy of one of the slots. For slots of no hit,
    // 7 and 7, the second and third neurons enter the result and the second one's category is
    // sent.
    if (m < noHit)
      for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == m)
          result->Add(Ref<IKRRadialBasisFunctionNeuronResult>(
              TKRRadialBasisFunctionNeuronResult::Create(FNeurons.Item(int32_t(i)), m)));
  }
  // A false answer from QueueResult ends the step before anything goes to the pin. The handler is
  // read again at delivery, as it may have been unassigned since the result was queued.
  if (OnResult() && !QueueResult(Ref<IKRClassifierResult<TKRRadialBasisFunctionResult>>(result.Get()), AReported,
                                 TProc<TResultPair>([this](TResultPair APair) {
                                   if (TKRRadialBasisFunctionResultEvent event = OnResult())
                                     event(this, APair->GetFeatures(), APair->GetResult()->GetInstance());
                                 })))
    return;
  if (result->GetCount() > 0) FClassOutputPin->Send(result->GetItem(0)->Neuron()->Category());
}

// ---------------------------------------------------------------------------
// The section

void TKRRadialBasisFunctionNetwork::WriteTrainedData(TWriter* AWriter) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  AWriter->WriteListBegin();
  for (int32_t i = 0; i < FNeurons.Count(); ++i) FNeurons.Items(i)->WriteTrainedData(AWriter);
  AWriter->WriteListEnd();
}

void TKRRadialBasisFunctionNetwork::ReadTrainedData(TReader* AReader) {
  // Records collect in a local list, so an error while reading leaves the current neurons as they
  // were.
  TKRRadialBasisFunctionNeurons read;
  AReader->ReadListBegin();
  while (!AReader->EndOfList()) read.Add(TKRRadialBasisFunctionNeuron::CreateFromReader(FLock, AReader));
  AReader->ReadListEnd();
  // The lock is taken after the reading, so classification can go on with the old neurons until
  // the swap. The flush belongs under the same lock, since a device copy of the old neurons no
  // longer matches the list.
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FNeurons = std::move(read);
  FlushCache();
}

// ---------------------------------------------------------------------------
// Registration (the neuron forms register in KRRadialBasisFunctionNetwork.Neurons.cpp)

KV_REGISTER_PKG(KRRadialBasisFunctionNetwork::RegisterPkg)
void KRRadialBasisFunctionNetwork::RegisterPkg() {
  RegisterComponents({TKRRadialBasisFunctionNetwork::ClassInfo()});
}

} // namespace Korvane
