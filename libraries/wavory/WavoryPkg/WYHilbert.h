// TWYHilbert: the analytic signal of a real stream over back-to-back blocks
// of BufferSize samples (1 .. MaxBufferSize, 10,000; beyond, clamped, typed
// or stored; used from the next start): each full
// block gives a complex block on OutputPin (real part the block, imaginary
// part its Hilbert transform) and, when ShiftedOutputPin is connected, the
// imaginary parts on it first. Computed in single precision. Each start
// prepares afresh (dropping samples left from an earlier stream); each stop
// releases the state and the work memory; blocks that arrive while no start
// has prepared it are ignored.
#pragma once

#include "Korvane.Types.h"
#include "WYDataPins.h"
#include "WYSimpleDataBuffer.h"
#include "WYHilbertDispatcher.h"

namespace Korvane {

class TWYHilbert : public TLockComponent {
  KV_CLASS(TWYHilbert, TLockComponent)
public:
  explicit TWYHilbert(TComponent* AOwner = nullptr);
  ~TWYHilbert() override;
  void BeforeDestruction() override;
  TWYRZRealSinkPin* InputPin() const { return FInputPin.Get(); }
  TWYRZComplexSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TWYRZRealSourcePin* ShiftedOutputPin() const { return FShiftedOutputPin.Get(); }
  int32_t BufferSize() const { return FLock->GetAccess()->Getter(FBufferSize); }
  // The largest BufferSize (the published limit): the block, the transform
  // and its work memory take BufferSize points, so a stored 2147483647 asked
  // for gigabytes at the start.
  static constexpr int32_t MaxBufferSize = 10000;
  void SetBufferSize(int32_t AValue) { FLock->GetAccess()->SetterMinMax(FBufferSize, AValue, 1, MaxBufferSize); }
  // Samples waiting in the block being filled.
  uint32_t Pending() const { return FLock->GetAccess()->Getter(FBufferLastEndPos); }

protected:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS);
  TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS);
  void Reset();
  void Stop();
  void TakeIn(const double* AData, uint32_t M);
  void ProcessHilbert();

  Ref<TWYRZRealSinkPin> FInputPin;
  Ref<TWYRZComplexSourcePin> FOutputPin;
  Ref<TWYRZRealSourcePin> FShiftedOutputPin;
  int32_t FBufferSize = 1024;
  IppsHilbertSpec_32f32fc* FIntState = nullptr;
  std::vector<double> FConvertionBuffer;
  Ipp32f* FF32Buffer = nullptr;
  Ipp32fc* FFC32Buffer = nullptr;
  uint32_t FBufferLastEndPos = 0;
};

namespace WYHilbert {
void RegisterPkg();
}

} // namespace Korvane
