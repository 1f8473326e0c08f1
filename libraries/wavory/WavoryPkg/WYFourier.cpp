/*
 * Implements the transforms as stream filters: notifications enter through SinkDispatch or
 * SourceDispatch, a start builds an IPP state, and buffers reach IntSingleBufferOperation. On the
 * forward side Frame collects raw samples in FBlock and calls ProcessFFT for each complete block,
 * which windows, transforms, sends and finally adopts a changed Order. The inverse side has no
 * framing: one incoming block gives at most one outgoing block. Sending can run user code that
 * stops, resizes or frees the component, so after each ProcessFFT the framing code checks that the
 * object and its state still exist and reads the block length again.
 */
#include "WYFourier.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "System.KeepAlive.h"
#include "WYBasicDispatcher.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYFourierComponent)
KV_CLASS_IMPL(TWYFourierBaseComponent)
KV_CLASS_IMPL(TWYFourierBase)
KV_CLASS_IMPL(TWYFourier)
KV_CLASS_IMPL(TWYBasicInverseFourierComponent)
KV_CLASS_IMPL(TWYBasicInverseFourier)
KV_CLASS_IMPL(TWYInverseFourier)
KV_CLASS_IMPL(TWYInverseComplexFourier)

KV_PUBLISHED(TWYFourierBaseComponent) {
  // The defaults repeat the initial values of the fields in the class (FAlpha = 1,
  // FSamplingWindowStep = 0, FSynchronize = true), so a change of one belongs with a change of the
  // other.
  Published.Unit("WYFourier")
      .Property("OutputPin", &TWYFourierBaseComponent::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("SpectrumOutputPin", &TWYFourierBaseComponent::SpectrumOutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("InputPin", &TWYFourierBaseComponent::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("FrequencyOutputPin", &TWYFourierBaseComponent::FrequencyOutputPin)
      .Property("Alpha", &TWYFourierBaseComponent::Alpha, &TWYFourierBaseComponent::SetAlpha)
      .Default(1.0)
      .Limits(0.0, 1.0)
      .Property("IgnoreDC", &TWYFourierBaseComponent::IgnoreDC, &TWYFourierBaseComponent::SetIgnoreDC)
      .Default(false)
      .Property("SamplingWindowStep", &TWYFourierBaseComponent::SamplingWindowStep,
                &TWYFourierBaseComponent::SetSamplingWindowStep)
      .Default(0u)
      .Limits(0u, 10000u)
      .Property("Synchronize", &TWYFourierBaseComponent::Synchronize, &TWYFourierBaseComponent::SetSynchronize)
      .Default(true)
      .Property("OnFrequencyResult", &TWYFourierBaseComponent::OnFrequencyResult,
                &TWYFourierBaseComponent::SetOnFrequencyResult)
      .Default(nullptr);
}

KV_PUBLISHED(TWYFourierBase) {
  Published.Unit("WYFourier")
      .Property("WindowType", &TWYFourierBase::WindowType, &TWYFourierBase::SetWindowType)
      .Default(xwtRect)
      .Property("NumberTerms", &TWYFourierBase::NumberTerms, &TWYFourierBase::SetNumberTerms)
      .Default(4u)
      .Property("Order", &TWYFourierBase::Order, &TWYFourierBase::SetOrder)
      .Default(10)
      .Limits(2, MaxOrder);
}

KV_PUBLISHED(TWYFourier) {
  // Normalization is inherited from TWYFourierComponent but published only here and in
  // TWYInverseFourier, the classes whose scaling depends on it.
  Published.Unit("WYFourier")
      .Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo())
      .Property("Normalization", &TWYFourier::Normalization, &TWYFourier::SetNormalization)
      .Default(fnNone);
}

KV_PUBLISHED(TWYBasicInverseFourierComponent) {
  Published.Unit("WYFourier").Property("InputPin", &TWYBasicInverseFourierComponent::InputPin).Attr<RZPrimaryPinAttribute>();
}

KV_PUBLISHED(TWYBasicInverseFourier) {
  Published.Unit("WYFourier")
      .Property("Order", &TWYBasicInverseFourier::Order, &TWYBasicInverseFourier::SetOrder)
      .Default(10)
      .Limits(8, MaxOrder);
}

KV_PUBLISHED(TWYInverseFourier) {
  Published.Unit("WYFourier")
      .Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo())
      .Property("OutputPin", &TWYInverseFourier::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Normalization", &TWYInverseFourier::Normalization, &TWYInverseFourier::SetNormalization)
      .Default(fnNone);
}

KV_PUBLISHED(TWYInverseComplexFourier) {
  // Normalization is not published here: MakeState and IntSingleBufferOperation pass fnNone for a
  // complex output, so this class scales by 1/M whatever FNormalize holds.
  Published.Unit("WYFourier")
      .Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo())
      .Property("OutputPin", &TWYInverseComplexFourier::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

int32_t WYForwardScaleFlag(TWYFourierNormalization AValue) {
  switch (AValue) {
  case fnNormalize:
    return IPP_FFT_DIV_FWD_BY_N;
  case fnNormalizeSqrt:
    return IPP_FFT_DIV_BY_SQRTN;
  default:
    return IPP_FFT_NODIV_BY_ANY;
  }
}

// Flag and factor are two halves of one scaling. MakeState builds the flag into the state, while
// IntSingleBufferOperation works the factor out again for each block, so both must come from the
// same mode and a change of mode needs a new state.
void WYInverseScale(TWYFourierNormalization AValue, uint32_t M, int32_t& AFlag, double& AFactor) {
  switch (AValue) {
  case fnNormalize:
    AFlag = IPP_FFT_DIV_INV_BY_N;
    AFactor = 1;
    break;
  case fnNormalizeSqrt:
    AFlag = IPP_FFT_DIV_BY_SQRTN;
    AFactor = 1;
    break;
  default:
    AFlag = IPP_FFT_NODIV_BY_ANY;
    // The state leaves the result unscaled and the factor does the division: M = 1024 gives 1/1024
    // = 0.0009765625. The test of M only keeps zero from being a divisor.
    AFactor = M ? 1.0 / M : 1.0;
  }
}

// The scaling flag is fixed when IPP creates a state, so a running transform needs a new one.
// Without a state nothing is built here; the next start reads FNormalize. On the forward side
// IntInit uses FCurrentOrder, so the half-filled block and its positions stay valid.
void TWYFourierComponent::SetNormalization(TWYFourierNormalization AValue) {
  FLock->GetAccess()->Setter(FNormalize, AValue, [this] {
    if (HasState()) {
      IntUnInit();
      IntInit();
    }
  });
}

// ---------------------------------------------------------------------------
// Forward base: pins, framing and outputs

TWYFourierBaseComponent::TWYFourierBaseComponent(TComponent* AOwner) : TWYFourierComponent(AOwner) {
  // Both stream outputs share this handler, so a request from either takes the same way upstream.
  // The frequency pin is created without one.
  const TRZNotifyEvent source([this](WY_RZ_HANDLER_ARGS) {
    return SourceDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
  });
  FOutputPin = TWYRZComplexSourcePin::Create(this, Ref<IBasicLock>(FOutputLock.Get()),
                                             Ref<IBasicLock>(FInputLock.Get()), source);
  FOutputPin->SetName("OutputPin");
  FSpectrumOutputPin = TWYRZRealSourcePin::Create(this, Ref<IBasicLock>(FOutputLock.Get()),
                                                  Ref<IBasicLock>(FInputLock.Get()), source);
  FSpectrumOutputPin->SetName("SpectrumOutputPin");
  FInputPin = TWYRZRealComplexSinkPin::Create(this, Ref<IBasicLock>(FInputLock.Get()), SinkHandler());
  FInputPin->SetName("InputPin");
  FFrequencyOutputPin = TRZRealRangedSourcePin::Create(this, Ref<IBasicLock>(FOutputLock.Get()));
  FFrequencyOutputPin->SetName("FrequencyOutputPin");
  // The outputs are tied to the input last, because FInputPin must exist before it can be named as
  // their source.
  FOutputPin->AddFunctionSource(FInputPin.Get());
  FSpectrumOutputPin->AddFunctionSource(FInputPin.Get());
  FFrequencyOutputPin->AddFunctionSource(FInputPin.Get());
}

TRZNotifyResult TWYFourierBaseComponent::SinkDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*,
                                                      const TGUID& ADataType,
                                                      const Ref<IRZNotifyOperation>& AOperation,
                                                      TRZNotifyState AState) {
  // A component being destroyed takes no more notifications, so neither the transform nor the pins
  // are touched from here on.
  if (ComponentState().Contains(csDestroying)) return false;
  // Both outputs get a start or stop even when the transform's own step or
  // the spectrum's receivers raised; the first failure then reaches the sender.
  TWYStepFailures steps;
  TRZNotifyResult result = false;
  if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
    const double rate = start->SampleRate;
    steps.Run([&] {
      FLock->ExecuteWrite([&] { FSampleRate = rate; });
      if (ADataType == IRZWYRealStream::IID) StartKind(false);
      else if (ADataType == IRZWYComplexStream::IID) StartKind(true);
    });
    steps.Send([&] { return FSpectrumOutputPin->Notify(TRZStartSpectrumOperation::Create(rate)); });
    result = steps.Send([&] { return FOutputPin->Notify(TRZStartSampleRateOperation::Create(rate)); });
  } else if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation)) {
    // Buffers are not forwarded as they came: what leaves the pins is sent by SendOutputs. This
    // path returns at once, so the step collection covers starts, stops and the other operations
    // but not buffers.
    return BufferOperation(AOperation, AState);
  } else {
    // A stop ends the transform before the receivers hear of it. Other operations go to both
    // outputs unchanged, and the sender gets OutputPin's answer, not the spectrum pin's.
    if (RZIsOperation<TRZStopOperation>(AOperation)) steps.Run([this] { StreamStop(); });
    steps.Send([&] { return FSpectrumOutputPin->Notify(AOperation); });
    result = steps.Send([&] { return FOutputPin->Notify(AOperation); });
  }
  steps.Raise();
  return result;
}

TRZNotifyResult TWYFourierBaseComponent::SourceDispatch(WY_RZ_HANDLER_ARGS) {
  if (FInputPin->IsConnected()) return FInputPin->Notify(AOperation);
  // With no input connected there is nobody upstream to ask for a stream, so the query is answered
  // by sending an ignore operation out of OutputPin.
  if (RZIsOperation<TRZQueryStreamOperation>(AOperation)) return FOutputPin->Notify(TRZIgnoreStreamOperation::Create());
  return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

void TWYFourierBaseComponent::StreamStop() {
  inherited::StreamStop();
  FLock->ExecuteWrite([this] { StopFFT(); });
}

// Clearing FConvertionBufferFilled makes Frame and IntSingleBufferOperation ignore buffers until
// the next StartKind. FBlock keeps its memory and old samples; NewBlock replaces them at the
// start. Callers hold the main lock.
void TWYFourierBaseComponent::StopFFT() {
  IntUnInit();
  FBufferLastEndPos = 0;
  FNeededSamples = 0;
  FSkipping = false;
  FSkipped = 0;
  FBufferFilled = false;
  FConvertionBufferFilled = false;
}

// FIsComplex must already be set, since it decides the size: 1024 samples take 1024 doubles when
// real and 2048 when complex. The fill position is not reset here; StartKind and ResizeOrder do
// that themselves.
void TWYFourierBaseComponent::NewBlock(uint32_t ALength) {
  FBlockLen = ALength;
  FBlock.assign(size_t(ALength) * DoublesPerSample(), 0.0);
  // A new block holds no samples yet: it fills back to back before it slides.
  FBufferFilled = false;
}

// The byte count is read in the running kind: 1600 bytes are 200 real samples or 100 complex ones,
// and a trailing part of a sample is ignored. The result is false in every case, as spectra leave
// through the pins.
TRZNotifyResult TWYFourierBaseComponent::IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer || !FConvertionBufferFilled) return false;
  const uint32_t bytes = ABuffer->GetByteSize();
  const uint32_t M = static_cast<uint32_t>(bytes / (sizeof(double) * DoublesPerSample()));
  BeforeFrame(M);
  Frame(reinterpret_cast<const double*>(ABuffer->ByteRead()), M);
  return false;
}

void TWYFourierBaseComponent::Frame(const double* AData, uint32_t M) {
  if (!HasState() || !FConvertionBufferFilled || M == 0) return;
  // A frequency handler may free the transform: its memory stays until this
  // returns, and the rest of the block is not transformed.
  const TKeepAlive alive(this);
  // Position 0 means no back-to-back block is partly filled, so a pending Order can be adopted
  // without cutting one in two. This has to come before FBlockLen is read into N.
  if (FBufferLastEndPos == 0) ResizeOrder();
  const size_t k = DoublesPerSample();
  uint32_t N = FBlockLen;
  // Until a first block has been completed there are no older samples to overlap with, so the step
  // counts as 0. S is read once and holds for this whole call, even if a handler changes the
  // property.
  const uint32_t S = FBufferFilled ? FSamplingWindowStep : 0;
  if (S > 0 && S < N) {
    // Sliding: every S input samples one transform over the latest N. A
    // block partly refilled since the last transform is put back in time
    // order first: the tail of the transformed block, then the new samples.
    FSkipping = false;
    if (FBufferLastEndPos > 0) {
      // With N = 8 and 3 new samples, places 0 to 2 are new and 3 to 7 hold the older tail.
      // Rotating left by 3 puts the tail at 0 to 4 and the new samples at 5 to 7, the time order
      // that the shifts below rely on.
      std::rotate(FBlock.begin(), FBlock.begin() + long(FBufferLastEndPos * k), FBlock.end());
      FBufferLastEndPos = 0;
    }
    uint32_t pos = 0;
    if (FNeededSamples > 0) {
      // The pending hop: what this block has of it, the rest carried over.
      const uint32_t take = std::min(FNeededSamples, M);
      // The open places are the last FNeededSamples of the block, so the write position follows
      // from that count alone. With N = 8 and 2 missing, one sample goes to place 6 and the next
      // one to place 7. No transform may run before the count is 0, as the open places still hold
      // old samples.
      std::memcpy(&FBlock[(N - FNeededSamples) * k], AData, take * k * sizeof(double));
      FNeededSamples -= take;
      pos = take;
      if (FNeededSamples > 0) return;
      ProcessFFT();
      if (alive.Freed() || !HasState()) return;
      // A new length after the transform: the rest fills the new block.
      if (!FBufferFilled) return Frame(AData + pos * k, M - pos);
    }
    // Each pass drops the oldest S samples and appends S new ones. With N = 8, S = 3 and M = 10,
    // three transforms run and pos ends at 9. The regions overlap, hence memmove for the shift.
    while (M - pos >= S) {
      std::memmove(FBlock.data(), &FBlock[S * k], (N - S) * k * sizeof(double));
      std::memcpy(&FBlock[(N - S) * k], AData + pos * k, S * k * sizeof(double));
      pos += S;
      ProcessFFT();
      if (alive.Freed() || !HasState()) return;
      // A cleared FBufferFilled shows that NewBlock has run inside ProcessFFT, so N and the
      // sliding layout no longer hold. The nested call starts afresh with the remaining samples
      // and returns at once when there are none.
      if (!FBufferFilled) return Frame(AData + pos * k, M - pos);
    }
    const uint32_t R = M - pos;
    if (R > 0) {
      // The shift is made for the full hop although only R samples are here. In the example R = 1:
      // it lands at place 5, places 6 and 7 stay open, and FNeededSamples becomes 2 for the next
      // call.
      std::memmove(FBlock.data(), &FBlock[S * k], (N - S) * k * sizeof(double));
      std::memcpy(&FBlock[(N - S) * k], AData + pos * k, R * k * sizeof(double));
      FNeededSamples = S - R;
    } else
      FNeededSamples = 0;
    return;
  }
  // Back to back (S = 0), or one block of N every S samples (S >= N). The
  // S - N samples skipped after such a block are counted from its end, so a
  // step changed meanwhile takes effect with this incoming block.
  FNeededSamples = 0;
  uint32_t pos = 0;
  while (pos < M) {
    if (FBufferLastEndPos == 0 && FSkipping) {
      // With N = 8 and S = 20 the gap is 12 samples, which may be spread over several calls
      // because FSkipped persists. If S has since dropped to N or less the gap is 0 and filling
      // starts at once.
      const uint32_t gap = S > N ? S - N : 0;
      if (FSkipped < gap) {
        const uint32_t skip = std::min(gap - FSkipped, M - pos);
        FSkipped += skip;
        pos += skip;
        continue;
      }
      FSkipping = false;
    }
    // Takes what the block still lacks or what the input still has, whichever is less. A block
    // left short keeps its position in FBufferLastEndPos and is continued by the next call.
    const uint32_t take = std::min(N - FBufferLastEndPos, M - pos);
    std::memcpy(&FBlock[FBufferLastEndPos * k], AData + pos * k, take * k * sizeof(double));
    FBufferLastEndPos += take;
    pos += take;
    if (FBufferLastEndPos < N) break;
    FBufferFilled = true;
    ProcessFFT();
    if (alive.Freed()) return;
    // The position is reset only after the check for a freed object, since it is a member, and
    // before the check for a state, so that a transform stopped by a handler does not keep a full
    // position.
    FBufferLastEndPos = 0;
    if (!HasState()) return;
    // ProcessFFT may have adopted another Order, so the length is read again before it decides on
    // skipping and on the size of the next copy.
    N = FBlockLen;
    FSkipping = S > N;
    FSkipped = 0;
  }
}

bool TWYFourierBaseComponent::SendOutputs(const Ref<IWYComplexBuffer>& ASpectrum, uint32_t N) {
  // An unsynchronised handler that frees the transform ends the sends.
  const TKeepAlive alive(this);
  // The handler is copied before anything is sent, so the decision to compute the frequency and
  // the call itself use the same one even if the property changes meanwhile.
  const TWYFrequencyEvent event = FOnFrequencyResult;
  const bool wantFrequency = bool(event) || FFrequencyOutputPin->IsConnected();
  const bool wantSpectrum = FSpectrumOutputPin->IsConnected();
  if (wantSpectrum || wantFrequency) {
    const uint32_t H = N / 2;
    Ref<IWYRealBuffer> magnitudes(TWYRealBuffer::CreateUninitialised(H));
    double* m = magnitudes->Write();
    if (H > 0) ippsMagnitude_64fc(ASpectrum->Read(), m, static_cast<int>(H));
    // Bin 0 is cleared before the search for the largest magnitude, so a constant offset affects
    // neither the magnitudes sent nor the frequency. Index 0 can then be found only when no other
    // bin is above zero.
    if (FIgnoreDC && H > 0) m[0] = 0;
    if (wantFrequency) {
      int index = 0;
      double largest = 0;
      if (H > 0) ippsMaxIndx_64f(m, static_cast<int>(H), &largest, &index);
      // The range ends at half the sample rate. At 48000 samples per second with N = 1024, index
      // 10 gives 10 * 48000 / 1024 = 468.75, and the range ends at 24000.
      const double maxFrequency = FSampleRate / 2;
      // Bin k's frequency, k·rate/N (for an odd N, (rate/2)/(N div 2) is not the bin spacing).
      const double frequency = H > 0 ? index * FSampleRate / N : 0.0;
      if (event) {
        // The lambda captures the handler and both figures by value, so the call does not depend
        // on the local variables of this method.
        if (FSynchronize) MainThreadExecute(this, true, [this, event, frequency, maxFrequency] {
            event(this, frequency, maxFrequency);
          });
        else {
          // The handler may set properties: it runs under the main lock,
          // taken as a setter takes it (input side, then output side), the
          // output side this thread holds (the worker's) given up first and
          // taken back after. Its setter asked for the input side with the
          // output side held, and waited for ever for a setter on another
          // thread that held the input side and waited for the output side.
          const Ref<ILockSection> outputSide = FOutputLock->UnlockAll();
          FLock->ExecuteWrite([&] { event(this, frequency, maxFrequency); });
          if (alive.Freed()) return false;
        }
      }
      FFrequencyOutputPin->SubmitValueRange(frequency, 0, maxFrequency);
    }
    if (wantSpectrum) FSpectrumOutputPin->SubmitBuffer(Ref<IWYData>(magnitudes));
  }
  FOutputPin->SubmitBuffer(Ref<IWYData>(ASpectrum));
  return true;
}

// ---------------------------------------------------------------------------
// FFT

TWYFourierBase::~TWYFourierBase() { IntUnInit(); }

// A start without a stop before it first tears down the running transform. The kind must be set
// before NewBlock and IntInit, which choose the sample size and the state type by it, and
// FCurrentOrder before IntInit, which takes its length from it. StreamStart is called after this
// method's write lock is given up.
void TWYFourierBase::StartKind(bool AIsComplex) {
  FLock->ExecuteWrite([&] {
    if (FConvertionBufferFilled) StopFFT();
    FIsComplex = AIsComplex;
    FBufferLastEndPos = 0;
    FNeededSamples = 0;
    FSkipping = false;
    FSkipped = 0;
    FBufferFilled = false;
    FCurrentOrder = FOrder;
    NewBlock(1u << FOrder);
    FConvertionBufferFilled = true;
    FWindowCalculated = false;
    IntInit();
  });
  StreamStart();
}

// At most one of the two states exists, matching FIsComplex. When IPP refuses to create it the
// pointer is null, HasState is false, and Frame drops incoming samples.
void TWYFourierBase::IntInit() {
  IntUnInit();
  const int32_t flag = WYForwardScaleFlag(FNormalize);
  if (FIsComplex) {
    if (ippsFFTInitAlloc_C_64fc(&FStateC, FCurrentOrder, flag, ippAlgHintAccurate) != ippStsNoErr) FStateC = nullptr;
  } else if (ippsFFTInitAlloc_R_64f(&FStateR, FCurrentOrder, flag, ippAlgHintAccurate) != ippStsNoErr)
    FStateR = nullptr;
}

// Clearing the pointers makes a repeated call harmless; StopFFT, IntInit and the destructor all
// come through here.
void TWYFourierBase::IntUnInit() {
  if (FStateR) ippsFFTFree_R_64f(FStateR);
  if (FStateC) ippsFFTFree_C_64fc(FStateC);
  FStateR = nullptr;
  FStateC = nullptr;
}

// FOrder is what the user asked for, FCurrentOrder what the block, window and state are built for.
// They may differ between a SetOrder and the next block boundary, so code working on the current
// block must use FCurrentOrder or FBlockLen.
void TWYFourierBase::ResizeOrder() {
  if (FOrder != FCurrentOrder) {
    FCurrentOrder = FOrder;
    NewBlock(1u << FOrder);
    FBufferLastEndPos = 0;
    FNeededSamples = 0;
    IntInit();
    FWindowCalculated = false;
  }
  FCurrentOrder = FOrder;
}

const double* TWYFourierBase::ApplyWindow(const double* ABlock, uint32_t N) {
  if (FWindowType == xwtNone) {
    FWindowGain = 1;
    return ABlock;
  }
  // Building the window is costly, so it is kept until a setting or the length changes.
  // FFreqDomainWindow serves as the record of the length the window was built for. StartKind
  // clears the flag too, because real and complex streams use different factor arrays.
  if (!FWindowCalculated || FFreqDomainWindow.size() != N) {
    FFreqDomainWindow.assign(N, Ipp64fc{0, 0});
    void* factors;
    if (FIsComplex) {
      FComplexWindow.assign(N, Ipp64fc{0, 0});
      factors = FComplexWindow.data();
    } else {
      FRealWindow.assign(N, 0.0);
      factors = FRealWindow.data();
    }
    WYWindowCalculator::CalculateWindowForMult(FIsComplex, FWindowType, static_cast<int32_t>(FNumberTerms), FAlpha,
                                               factors, FCurrentOrder, FWindowGain, FFreqDomainWindow.data());
    FWindowCalculated = true;
  }
  // This return comes after the calculation on purpose of order: FWindowGain and FFreqDomainWindow
  // are filled for the rectangular window as well, and only the multiplication is left out.
  if (FWindowType == xwtRect) return ABlock; // every factor is 1
  const size_t k = DoublesPerSample();
  FWork.assign(ABlock, ABlock + N * k);
  if (FIsComplex) // both parts of each complex factor carry the window: each part is windowed
    ippsMul_64f_I(reinterpret_cast<const double*>(FComplexWindow.data()), FWork.data(), static_cast<int>(2 * N));
  else
    ippsMul_64f_I(FRealWindow.data(), FWork.data(), static_cast<int>(N));
  return FWork.data();
}

void TWYFourierBase::SingleFFT(const double* ABlock, Ipp64fc* AOut, uint32_t N) {
  const double* block = ApplyWindow(ABlock, N);
  if (FIsComplex) {
    ippsFFTFwd_CToC_64fc(reinterpret_cast<const Ipp64fc*>(block), AOut, FStateC, nullptr);
  } else {
    // IPP writes just N/2 + 1 bins for real input, 513 for N = 1024, into the room for N bins. The
    // next call fills the upper half in place with the conjugates, so real and complex streams
    // both give N bins.
    ippsFFTFwd_RToCCS_64f(block, reinterpret_cast<double*>(AOut), FStateR, nullptr);
    ippsConjCcs_64fc_I(AOut, static_cast<int>(N));
  }
}

// Order matters here: the spectrum is finished by ProcessSpectrum before it is sent, and
// ResizeOrder comes last because it replaces FBlock and the state. Callers must expect FBlockLen,
// FBufferFilled and the state to have changed on return.
void TWYFourierBase::ProcessFFT() {
  const uint32_t N = FBlockLen;
  if (!HasState() || N == 0) return;
  Ref<IWYComplexBuffer> out(TWYComplexBuffer::CreateUninitialised(N));
  SingleFFT(FBlock.data(), out->Write(), N);
  {
    // A handler of the spectrum's figures may free the component.
    const TKeepAlive alive(this);
    ProcessSpectrum(out, N);
    if (alive.Freed()) return;
  }
  if (!SendOutputs(out, N)) return;
  ResizeOrder();
}

// ---------------------------------------------------------------------------
// Inverse FFT

TWYBasicInverseFourierComponent::TWYBasicInverseFourierComponent(TComponent* AOwner) : TWYFourierComponent(AOwner) {
  FInputPin = TWYRZComplexSinkPin::Create(this, Ref<IBasicLock>(FInputLock.Get()), SinkHandler());
  FInputPin->SetName("InputPin");
}

TRZNotifyEvent TWYBasicInverseFourierComponent::SourceHandler() {
  return [this](WY_RZ_HANDLER_ARGS) { return SourceDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState); };
}

TRZNotifyResult TWYBasicInverseFourierComponent::SourceDispatch(WY_RZ_HANDLER_ARGS) {
  if (FInputPin->IsConnected()) return FInputPin->Notify(AOperation);
  if (RZIsOperation<TRZQueryStreamOperation>(AOperation)) return OutputPinsNotify(TRZIgnoreStreamOperation::Create());
  return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

// Calling IntUnInit again after BeforeDestruction does nothing, since the pointers are null by
// then.
TWYBasicInverseFourier::~TWYBasicInverseFourier() { IntUnInit(); }

void TWYBasicInverseFourier::BeforeDestruction() {
  inherited::BeforeDestruction();
  FLock->ExecuteWrite([this] { IntUnInit(); });
}

// The state is made before the inherited start runs, and StreamStop goes the other way round: the
// inherited stop first, then the state is freed.
void TWYBasicInverseFourier::StreamStart() {
  FLock->ExecuteWrite([this] {
    IntUnInit();
    IntInit();
  });
  inherited::StreamStart();
}

void TWYBasicInverseFourier::StreamStop() {
  inherited::StreamStop();
  FLock->ExecuteWrite([this] { IntUnInit(); });
}

void TWYBasicInverseFourier::IntInit() { MakeState(FOrder); }

// FStateOrder records the length the state was really built for, which can differ from FOrder
// after a block of another length. It is 0 when creation failed, so callers test HasState before
// using it.
void TWYBasicInverseFourier::MakeState(int32_t AOrder) {
  IntUnInit();
  int32_t flag = IPP_FFT_NODIV_BY_ANY;
  double factor = 1;
  WYInverseScale(RealOutput() ? FNormalize : fnNone, 1u << AOrder, flag, factor);
  if (RealOutput()) {
    if (ippsFFTInitAlloc_R_64f(&FStateR, AOrder, flag, ippAlgHintAccurate) != ippStsNoErr) FStateR = nullptr;
  } else if (ippsFFTInitAlloc_C_64fc(&FStateC, AOrder, flag, ippAlgHintAccurate) != ippStsNoErr)
    FStateC = nullptr;
  FStateOrder = HasState() ? AOrder : 0;
}

void TWYBasicInverseFourier::IntUnInit() {
  if (FStateR) ippsFFTFree_R_64f(FStateR);
  if (FStateC) ippsFFTFree_C_64fc(FStateC);
  FStateR = nullptr;
  FStateC = nullptr;
  FStateOrder = 0;
}

TRZNotifyResult TWYBasicInverseFourier::IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer || !HasState()) return false;
  const uint32_t M = ABuffer->GetByteSize() / sizeof(Ipp64fc);
  if (M != (1u << FStateOrder)) {
    // Another length: transformed at its own length when that is a power of
    // two the transform supports, else dropped.
    if (M < 4 || (M & (M - 1)) != 0 || M > (1u << 30)) return false;
    MakeState(WYGetOrderFromSize(static_cast<int32_t>(M)));
    if (!HasState()) return false;
  }
  const auto* in = reinterpret_cast<const Ipp64fc*>(ABuffer->ByteRead());
  int32_t flag = 0;
  double factor = 1;
  WYInverseScale(RealOutput() ? FNormalize : fnNone, M, flag, factor);
  // SendInverse runs the lambda before it returns, so capturing the local input pointer by
  // reference is sound. The state present matches RealOutput, because MakeState chose its type by
  // the same call.
  return SendInverse(RealOutput(), M, factor, [&](double* AOut) {
    if (FStateR) ippsFFTInv_CCSToR_64f(reinterpret_cast<const double*>(in), AOut, FStateR, nullptr);
    else ippsFFTInv_CToC_64fc(in, reinterpret_cast<Ipp64fc*>(AOut), FStateC, nullptr);
  });
}

// The base constructor has already created FInputPin when this initialiser runs; MakeOutputPin
// needs it as the source of the new pin.
TWYInverseFourier::TWYInverseFourier(TComponent* AOwner)
    : TWYBasicInverseFourier(AOwner), FOutputPin(MakeOutputPin<TWYRZRealSourcePin>()) {}

TWYInverseComplexFourier::TWYInverseComplexFourier(TComponent* AOwner)
    : TWYBasicInverseFourier(AOwner), FOutputPin(MakeOutputPin<TWYRZComplexSourcePin>()) {}

KV_REGISTER_PKG(WYFourier::RegisterPkg)
void WYFourier::RegisterPkg() {
  // Only the three classes meant for direct use are registered; their shared bases are left out.
  RegisterComponents({TWYFourier::ClassInfo(), TWYInverseFourier::ClassInfo(), TWYInverseComplexFourier::ClassInfo()});
}

} // namespace Korvane
