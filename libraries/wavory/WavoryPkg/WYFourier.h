// The fast Fourier transforms: TWYFourier turns a real or complex stream into
// complex spectra of 2^Order points (with the magnitudes of the first half
// and the dominant frequency as extra outputs); TWYInverseFourier and
// TWYInverseComplexFourier turn complex spectra back into real or complex
// blocks. The forward classes also carry the framing, window and output
// machinery that the DFT and the noise statistics reuse.
//
// Forward side (TWYFourierBaseComponent and below):
// - A start-sample-rate on the real stream starts a real transform, on the
//   complex stream a complex one; any other stream starts nothing and its
//   buffers are ignored. The start goes on as a start-spectrum on
//   SpectrumOutputPin and a start-sample-rate on OutputPin; both outputs get
//   a start and a stop even when the transform's own step or a receiver of
//   the other raised (the first failure then reaches the sender).
// - Framing cuts the incoming blocks into transform blocks of N samples. The
//   first incoming block of a stream is always cut back to back. Afterwards
//   SamplingWindowStep S, read at the start of every incoming block, says:
//   S = 0 back to back; 0 < S < N one transform every S input samples over
//   the latest N samples (a hop still missing samples is completed by the
//   next incoming blocks, however short); S >= N one block of N consecutive
//   samples every S samples, the S - N between skipped, across incoming
//   blocks too (counted from the end of the last block, so a step changed
//   meanwhile applies at once).
// - Each transform windows a working copy (the block keeps the raw samples
//   for sliding), transforms (a real block gives the full conjugate-symmetric
//   spectrum of N bins), then: the magnitudes of bins 0 .. N/2 - 1 (bin 0
//   zeroed with IgnoreDC) and the dominant frequency k·rate/N (first
//   largest magnitude) are computed only when SpectrumOutputPin or
//   FrequencyOutputPin is connected or OnFrequencyResult is assigned; the
//   event runs on the main thread when Synchronize, else on the processing
//   thread (under the component's lock, taken as a setter takes it: the
//   worker gives up the output side it holds first; the lock is re-entrant:
//   the handler may set properties of this component, also while a setter
//   runs on another thread, or free it: nothing more of the block is sent or
//   transformed then); the magnitudes go out, then the spectrum.
// - Order (2 .. MaxOrder, 24: 16,777,216 points, a complex block of 256 MiB;
//   beyond, clamped, typed or stored) changes take effect at a block
//   boundary, and the block of the new length fills back to back before it
//   slides (as the DFT's BufferSize); window settings at the
//   next transform; Normalization re-creates the transform state at once.
//   Normalization: fnNone unscaled, fnNormalize forward divided by N,
//   fnNormalizeSqrt by √N.
//
// Inverse side: a block of M complex values (a full spectrum; the real
// inverse reads its first M/2 + 1 bins) gives M samples. The state is made at
// the start for 2^Order points (Order 2 .. MaxOrder as the forward side's); a block of another length is transformed at
// M points when M is a power of two from 4 to 2^30 (the state is re-made for
// it), otherwise dropped. The inverse scales exactly once: by 1/M for fnNone
// and fnNormalize, by 1/√M for fnNormalizeSqrt, so a forward and an inverse
// with fnNone (or both fnNormalizeSqrt) give back the block they started from.
#pragma once

#include "WYThreadedFilter.h"
#include "WYBasicDispatcher.h"
#include "WYFilterTypes.h"
#include "WYTypes.h"

#include <vector>

namespace Korvane {

using TWYFrequencyEvent = TMethodPointer<void(TObject* Sender, double Frequency, double MaxFrequency)>;

// The transform state's scaling flag of a forward transform.
int32_t WYForwardScaleFlag(TWYFourierNormalization AValue);

class TWYFourierComponent : public TWYBasicThreadedFilter {
  KV_CLASS(TWYFourierComponent, TWYBasicThreadedFilter)
public:
  using TWYBasicThreadedFilter::TWYBasicThreadedFilter;
  // The largest Order of the forward and inverse transforms: the block, the
  // window and the transform state all take 2^Order points, so Order 30
  // asked for gigabytes at the start.
  static constexpr int32_t MaxOrder = 24;
  TWYFourierNormalization Normalization() const { return FLock->GetAccess()->Getter(FNormalize); }
  void SetNormalization(TWYFourierNormalization AValue);

protected:
  virtual void IntInit() {}
  virtual void IntUnInit() {}
  virtual bool HasState() const { return false; }

  TWYFourierNormalization FNormalize = fnNone;
};

class TWYFourierBaseComponent : public TWYFourierComponent {
  KV_CLASS(TWYFourierBaseComponent, TWYFourierComponent)
public:
  explicit TWYFourierBaseComponent(TComponent* AOwner = nullptr);

  TWYRZComplexSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TWYRZRealSourcePin* SpectrumOutputPin() const { return FSpectrumOutputPin.Get(); }
  TWYRZRealComplexSinkPin* InputPin() const { return FInputPin.Get(); }
  TRZRealRangedSourcePin* FrequencyOutputPin() const { return FFrequencyOutputPin.Get(); }
  double Alpha() const { return FLock->GetAccess()->Getter(FAlpha); }
  void SetAlpha(double AValue) { FLock->GetAccess()->Setter(FAlpha, AValue, [this] { FWindowCalculated = false; }); }
  bool IgnoreDC() const { return FLock->GetAccess()->Getter(FIgnoreDC); }
  void SetIgnoreDC(bool AValue) { FLock->GetAccess()->Setter(FIgnoreDC, AValue); }
  uint32_t SamplingWindowStep() const { return FLock->GetAccess()->Getter(FSamplingWindowStep); }
  void SetSamplingWindowStep(uint32_t AValue) { FLock->GetAccess()->Setter(FSamplingWindowStep, AValue); }
  bool Synchronize() const { return FLock->GetAccess()->Getter(FSynchronize); }
  void SetSynchronize(bool AValue) { FLock->GetAccess()->Setter(FSynchronize, AValue); }
  TWYFrequencyEvent OnFrequencyResult() const { return FLock->GetAccess()->Getter(FOnFrequencyResult); }
  void SetOnFrequencyResult(const TWYFrequencyEvent& AValue) { FLock->GetAccess()->Setter(FOnFrequencyResult, AValue); }

  // Framing state, read under the lock (tests and inspection).
  uint32_t NeededSamples() const { return FLock->GetAccess()->Getter(FNeededSamples); }
  uint32_t BufferLastEndPos() const { return FLock->GetAccess()->Getter(FBufferLastEndPos); }
  uint32_t BlockLength() const { return FLock->GetAccess()->Getter(FBlockLen); }
  bool IsComplex() const { return FLock->GetAccess()->Getter(FIsComplex); }

  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) override;
  void StreamStop() override;

protected:
  // From downstream: upstream while the input is connected, else as if it had come in.
  virtual TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS);
  // A stream of the kind starts (the rate is stored first).
  virtual void StartKind(bool AIsComplex) = 0;
  // Before a block is framed (the DFT follows the block length).
  virtual void BeforeFrame(uint32_t) {}
  // A pending change of the transform length (at a block boundary).
  virtual void ResizeOrder() {}
  // One transform of the full block buffer.
  virtual void ProcessFFT() = 0;
  // Frees the state and resets the framing.
  virtual void StopFFT();

  // Sizes the block buffer to ALength samples of the running kind (zeroed).
  void NewBlock(uint32_t ALength);
  // Cuts AData (M samples of the running kind) into transform blocks.
  void Frame(const double* AData, uint32_t M);
  // Magnitudes, frequency and event when consumed, then the spectrum (N bins).
  // False when the event freed the component: nothing more was sent.
  bool SendOutputs(const Ref<IWYComplexBuffer>& ASpectrum, uint32_t N);
  size_t DoublesPerSample() const { return FIsComplex ? 2 : 1; }

  Ref<TWYRZComplexSourcePin> FOutputPin;
  Ref<TWYRZRealSourcePin> FSpectrumOutputPin;
  Ref<TWYRZRealComplexSinkPin> FInputPin;
  Ref<TRZRealRangedSourcePin> FFrequencyOutputPin;
  double FAlpha = 1;
  bool FIgnoreDC = false;
  uint32_t FSamplingWindowStep = 0;
  bool FSynchronize = true;
  bool FBufferFilled = false;
  std::vector<double> FBlock; // the block being filled: N samples, 1 or 2 doubles each
  uint32_t FBlockLen = 0;
  bool FConvertionBufferFilled = false;
  uint32_t FNeededSamples = 0;
  bool FSkipping = false; // between blocks that are S >= N samples apart
  uint32_t FSkipped = 0;   // samples skipped since the last block's end
  double FSampleRate = 0;
  uint32_t FBufferLastEndPos = 0;
  bool FWindowCalculated = false;
  bool FIsComplex = false;
  std::vector<Ipp64fc> FFreqDomainWindow;
  std::vector<Ipp64fc> FComplexWindow;
  std::vector<double> FWork; // the windowed working copy
  TWYFrequencyEvent FOnFrequencyResult;
};

class TWYFourierBase : public TWYFourierBaseComponent {
  KV_CLASS(TWYFourierBase, TWYFourierBaseComponent)
public:
  using TWYFourierBaseComponent::TWYFourierBaseComponent;
  ~TWYFourierBase() override;
  TWYExtendedWindowType WindowType() const { return FLock->GetAccess()->Getter(FWindowType); }
  void SetWindowType(TWYExtendedWindowType AValue) {
    FLock->GetAccess()->Setter(FWindowType, AValue, [this] { WindowTypeChanged(); });
  }
  // Kept in 4 .. 11; read when the window is next calculated.
  uint32_t NumberTerms() const { return FLock->GetAccess()->Getter(FNumberTerms); }
  void SetNumberTerms(uint32_t AValue) { FLock->GetAccess()->SetterMinMax(FNumberTerms, AValue, 4u, 11u); }
  // Kept in 2 .. MaxOrder.
  int32_t Order() const { return FLock->GetAccess()->Getter(FOrder); }
  void SetOrder(int32_t AValue) {
    FLock->GetAccess()->SetterMinMax(FOrder, AValue, 2, MaxOrder, [this] { FWindowCalculated = false; });
  }
  double WindowGain() const { return FLock->GetAccess()->Getter(FWindowGain); }

protected:
  void StartKind(bool AIsComplex) override;
  void ResizeOrder() override;
  void ProcessFFT() override;
  void IntInit() override;
  void IntUnInit() override;
  bool HasState() const override { return FStateR || FStateC; }
  // The window follow-up (the noise statistics adds its thresholds).
  virtual void WindowTypeChanged() { FWindowCalculated = false; }
  // One transform: ABlock (N samples of the running kind) into AOut (N bins).
  virtual void SingleFFT(const double* ABlock, Ipp64fc* AOut, uint32_t N);
  // Each spectrum before it is sent (nothing here).
  virtual void ProcessSpectrum(const Ref<IWYComplexBuffer>&, uint32_t) {}
  // The block windowed into FWork (or the block itself for no window or the
  // rectangular one); calculates the window first when needed.
  const double* ApplyWindow(const double* ABlock, uint32_t N);

  TWYExtendedWindowType FWindowType = xwtRect;
  uint32_t FNumberTerms = 4;
  int32_t FOrder = 10;
  int32_t FCurrentOrder = 0;
  std::vector<double> FRealWindow;
  double FWindowGain = 1;
  IppsFFTSpec_R_64f* FStateR = nullptr;
  IppsFFTSpec_C_64fc* FStateC = nullptr;
};

class TWYFourier : public TWYFourierBase {
  KV_CLASS(TWYFourier, TWYFourierBase)
public:
  using TWYFourierBase::TWYFourierBase;
};

// ---------------------------------------------------------------------------
// Inverse transforms

class TWYBasicInverseFourierComponent : public TWYFourierComponent {
  KV_CLASS(TWYBasicInverseFourierComponent, TWYFourierComponent)
public:
  explicit TWYBasicInverseFourierComponent(TComponent* AOwner = nullptr);
  TWYRZComplexSinkPin* InputPin() const { return FInputPin.Get(); }

protected:
  virtual TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS);
  TRZNotifyEvent SourceHandler();
  // The output pin "OutputPin" of class P, fed from the input.
  template <class P> Ref<P> MakeOutputPin() {
    Ref<P> pin(P::Create(this, Ref<IBasicLock>(FOutputLock.Get()), Ref<IBasicLock>(FInputLock.Get()), SourceHandler()));
    pin->SetName("OutputPin");
    pin->AddFunctionSource(FInputPin.Get());
    return pin;
  }
  // A new block of M real or complex samples filled by ATransform (given its
  // samples as doubles), multiplied by AFactor, sent on the output.
  template <class F> TRZNotifyResult SendInverse(bool AReal, uint32_t M, double AFactor, F ATransform) {
    Ref<IWYData> out;
    double* data;
    if (AReal) {
      Ref<IWYRealBuffer> real(TWYRealBuffer::CreateUninitialised(M));
      data = real->Write();
      out = Ref<IWYData>(real);
    } else {
      Ref<IWYComplexBuffer> complex(TWYComplexBuffer::CreateUninitialised(M));
      data = reinterpret_cast<double*>(complex->Write());
      out = Ref<IWYData>(complex);
    }
    ATransform(data);
    if (AFactor != 1) ippsMulC_64f_I(AFactor, data, static_cast<int>(AReal ? M : 2 * M));
    return OutputPinsNotify(TRZSuppliedBufferOperation::Create(out));
  }

  Ref<TWYRZComplexSinkPin> FInputPin;
};

class TWYBasicInverseFourier : public TWYBasicInverseFourierComponent {
  KV_CLASS(TWYBasicInverseFourier, TWYBasicInverseFourierComponent)
public:
  using TWYBasicInverseFourierComponent::TWYBasicInverseFourierComponent;
  ~TWYBasicInverseFourier() override;
  void BeforeDestruction() override;
  // Kept in 2 .. MaxOrder; used from the next start.
  int32_t Order() const { return FLock->GetAccess()->Getter(FOrder); }
  void SetOrder(int32_t AValue) { FLock->GetAccess()->SetterMinMax(FOrder, AValue, 2, MaxOrder); }

  void StreamStart() override;
  void StreamStop() override;
  TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) override;

protected:
  void IntInit() override;
  void IntUnInit() override;
  bool HasState() const override { return FStateR || FStateC; }
  virtual bool RealOutput() const = 0;
  void MakeState(int32_t AOrder);

  int32_t FOrder = 10;
  int32_t FStateOrder = 0;
  IppsFFTSpec_R_64f* FStateR = nullptr;
  IppsFFTSpec_C_64fc* FStateC = nullptr;
};

class TWYInverseFourier : public TWYBasicInverseFourier {
  KV_CLASS(TWYInverseFourier, TWYBasicInverseFourier)
public:
  explicit TWYInverseFourier(TComponent* AOwner = nullptr);
  TWYRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }

protected:
  bool RealOutput() const override { return true; }
  Ref<TWYRZRealSourcePin> FOutputPin;
};

class TWYInverseComplexFourier : public TWYBasicInverseFourier {
  KV_CLASS(TWYInverseComplexFourier, TWYBasicInverseFourier)
public:
  explicit TWYInverseComplexFourier(TComponent* AOwner = nullptr);
  TWYRZComplexSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }

protected:
  bool RealOutput() const override { return false; }
  Ref<TWYRZComplexSourcePin> FOutputPin;
};

// The inverse's scaling flag and the factor applied after it (scaled once).
void WYInverseScale(TWYFourierNormalization AValue, uint32_t M, int32_t& AFlag, double& AFactor);

namespace WYFourier {
void RegisterPkg();
}

} // namespace Korvane
