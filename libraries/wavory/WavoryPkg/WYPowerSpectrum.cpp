/*
 * Turns complex blocks into real ones of squared or plain magnitudes. SinkDispatch takes what
 * arrives at the input: supplied buffers go to BufferOperation, and other operations go on to the
 * output pin. A start also copies FProcessHalf into FRunningProcessHalf, the value
 * IntSingleBufferOperation uses to size its output.
 */
#include "WYPowerSpectrum.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYPowerSpectrum)

KV_PUBLISHED(TWYPowerSpectrum) {
  Published.Unit("WYPowerSpectrum")
      .Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo())
      .Property("OutputPin", &TWYPowerSpectrum::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("InputPin", &TWYPowerSpectrum::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ProcessHalf", &TWYPowerSpectrum::ProcessHalf, &TWYPowerSpectrum::SetProcessHalf)
      .Default(false)
      .Property("Magnitude", &TWYPowerSpectrum::Magnitude, &TWYPowerSpectrum::SetMagnitude)
      .Default(false);
}

TWYPowerSpectrum::TWYPowerSpectrum(TComponent* AOwner) : TWYBasicThreadedFilter(AOwner) {
  FInputPin = TWYRZComplexSinkPin::Create(this, Ref<IBasicLock>(FInputLock.Get()), SinkHandler());
  FInputPin->SetName("InputPin");
  FOutputPin = TWYRZRealSourcePin::Create(this, Ref<IBasicLock>(FOutputLock.Get()), Ref<IBasicLock>(FInputLock.Get()),
                                          GRZPassTroughDispatch(FInputPin.Get(), SinkHandler()));
  FOutputPin->SetName("OutputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
}

TRZNotifyResult TWYPowerSpectrum::SinkDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                               const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  if (ComponentState().Contains(csDestroying)) return false;
  if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
    bool half = false;
    // The setting is latched here, so the block length stays the same for a whole run even if
    // ProcessHalf is set meanwhile.
    FLock->ExecuteWrite([&] { half = FRunningProcessHalf = FProcessHalf; });
    if (half) return FOutputPin->Notify(TRZStartSampleRateOperation::Create(start->SampleRate));
    return FOutputPin->Notify(AOperation);
  }
  if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation)) return BufferOperation(AOperation, AState);
  return FOutputPin->Notify(AOperation);
}

// A null block is refused, while an empty one still sends an empty result. FMagnitude is read for
// each block, so unlike ProcessHalf it takes effect without a new start. The value 3 + 4j gives 25
// as power and 5 as magnitude.
TRZNotifyResult TWYPowerSpectrum::IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer) return false;
  const uint32_t M = ABuffer->GetByteSize() / sizeof(Ipp64fc);
  // 16384 bytes are 1024 complex values of 16 bytes, so n is 512 with half processing; an odd M of
  // 5 gives 2.
  const uint32_t n = FRunningProcessHalf ? M / 2 : M;
  Ref<IWYRealBuffer> out(TWYRealBuffer::CreateUninitialised(n));
  const auto* in = reinterpret_cast<const Ipp64fc*>(ABuffer->ByteRead());
  if (n > 0) {
    if (FMagnitude) ippsMagnitude_64fc(in, out->Write(), static_cast<int>(n));
    else ippsPowerSpectr_64fc(in, out->Write(), static_cast<int>(n));
  }
  return FOutputPin->SubmitBuffer(Ref<IWYData>(out));
}

KV_REGISTER_PKG(WYPowerSpectrum::RegisterPkg)
void WYPowerSpectrum::RegisterPkg() { RegisterComponents({TWYPowerSpectrum::ClassInfo()}); }

} // namespace Korvane
