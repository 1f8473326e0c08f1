// The discrete Fourier transforms of any length: TWYDft frames a real or
// complex stream as the FFT does (the same pins, SamplingWindowStep, spectrum,
// magnitudes, frequency and event; no spectrum hook) with the block length
// BufferSize (0 .. MaxBufferSize, 10,000; beyond, clamped, typed or stored)
// in place of 2^Order; BufferSize 0 makes the length follow the
// input (a block of another length restarts the transform at that length,
// so equal blocks give one transform each). A change of a non-zero
// BufferSize takes effect after the next transform (the new block fills back
// to back before it slides). WindowType (not wtRect)
// windows a working copy with the library's window of the block's length
// (Blackman with -Alpha, Kaiser with Alpha).
//
// TWYInverseDft and TWYInverseComplexDft turn each block of M complex values
// (a full spectrum; the real inverse reads its first M/2 + 1 bins) into M
// samples, on the thread that delivers the block (no worker is ever made);
// the state follows the block length. Scaling as the inverse FFT's: exactly
// once, 1/M for fnNone and fnNormalize, 1/√M for fnNormalizeSqrt.
#pragma once

#include "WYFourier.h"

namespace Korvane {

class TWYDft : public TWYFourierBaseComponent {
  KV_CLASS(TWYDft, TWYFourierBaseComponent)
public:
  using TWYFourierBaseComponent::TWYFourierBaseComponent;
  ~TWYDft() override;
  TWYWindowType WindowType() const { return FLock->GetAccess()->Getter(FWindowType); }
  void SetWindowType(TWYWindowType AValue) { FLock->GetAccess()->Setter(FWindowType, AValue); }
  // 0: the length of each incoming block.
  int32_t BufferSize() const { return FLock->GetAccess()->Getter(FBufferSize); }
  // The largest BufferSize (the published limit): the block, the window and
  // the transform state take BufferSize points, so a stored 2147483647 asked
  // for gigabytes at the start.
  static constexpr int32_t MaxBufferSize = 10000;
  // Kept within 0 .. MaxBufferSize.
  void SetBufferSize(int32_t AValue) { FLock->GetAccess()->SetterMinMax(FBufferSize, AValue, 0, MaxBufferSize); }
  uint32_t CurrentBufferSize() const { return FLock->GetAccess()->Getter(FCurrentBufferSize); }

protected:
  void StartKind(bool AIsComplex) override;
  void BeforeFrame(uint32_t M) override;
  void ProcessFFT() override;
  void IntInit() override;
  void IntUnInit() override;
  bool HasState() const override { return FStateR || FStateC; }
  // Stops a running transform and starts one of length AL (none for 0).
  void Restart(uint32_t AL, bool AIsComplex);

  TWYWindowType FWindowType = wtRect;
  int32_t FBufferSize = 0;
  uint32_t FCurrentBufferSize = 0;
  IppsDFTSpec_R_64f* FStateR = nullptr;
  IppsDFTSpec_C_64fc* FStateC = nullptr;
};

class TWYBasicInverseDFTComponent : public TWYBasicInverseFourierComponent {
  KV_CLASS(TWYBasicInverseDFTComponent, TWYBasicInverseFourierComponent)
public:
  using TWYBasicInverseFourierComponent::TWYBasicInverseFourierComponent;
  ~TWYBasicInverseDFTComponent() override;
  void BeforeDestruction() override;
  uint32_t CurrentBufferSize() const { return FLock->GetAccess()->Getter(FCurrentBufferSize); }
  // Start: a state-less start; stop: the base's stop, then the state freed;
  // buffers processed here; everything but buffers passed on.
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) override;
  // Frees any state and makes one for AL points (none for 0).
  virtual void Start(uint32_t AL);

protected:
  void IntInit() override;
  void IntUnInit() override;
  bool HasState() const override { return FStateR || FStateC; }
  virtual bool RealOutput() const = 0;

  uint32_t FCurrentBufferSize = 0;
  IppsDFTSpec_R_64f* FStateR = nullptr;
  IppsDFTSpec_C_64fc* FStateC = nullptr;
};

class TWYInverseDft : public TWYBasicInverseDFTComponent {
  KV_CLASS(TWYInverseDft, TWYBasicInverseDFTComponent)
public:
  explicit TWYInverseDft(TComponent* AOwner = nullptr);
  TWYRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }

protected:
  bool RealOutput() const override { return true; }
  Ref<TWYRZRealSourcePin> FOutputPin;
};

class TWYInverseComplexDft : public TWYBasicInverseDFTComponent {
  KV_CLASS(TWYInverseComplexDft, TWYBasicInverseDFTComponent)
public:
  explicit TWYInverseComplexDft(TComponent* AOwner = nullptr);
  TWYRZComplexSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }

protected:
  bool RealOutput() const override { return false; }
  Ref<TWYRZComplexSourcePin> FOutputPin;
};

namespace WYDft {
void RegisterPkg();
}

} // namespace Korvane
