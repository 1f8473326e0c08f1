/*
 * Converts blocks of doubles to blocks of 32-bit integers of the same length. The input base
 * delivers each block to IntSingleBufferOperation, which converts it with the rounding chosen by
 * FRound and submits the result to the output pin made in the constructor.
 */
#include "WYRealToInt.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYRealToInt)
KV_PUBLISHED(TWYRealToInt) {
  Published.Unit("WYRealToInt")
      .Attr<CategoryAttribute>(TWavoryConvertersToolbarCategory::ClassInfo())
      .Property("InputPin", &TWYRealToInt::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TWYRealToInt::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Round", &TWYRealToInt::Round, &TWYRealToInt::SetRound)
      .Default(false);
}

TWYRealToInt::TWYRealToInt(TComponent* AOwner) : TWYBasicInputFilter<TWYRZRealSinkPin>(AOwner) {
  FOutputPin = MakeOutput<TWYRZIntegerSourcePin>("OutputPin");
}

TRZNotifyResult TWYRealToInt::IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer) return false;
  Ref<IWYRealBuffer> in(TWYRealBuffer::CreateUniversal(Ref<IWYData>(ABuffer)));
  const uint32_t n = in->GetSize();
  // A new block is needed because the integer samples are half as wide as the doubles they come
  // from.
  Ref<IWYIntegerBuffer> out(TWYIntegerBuffer::CreateSize(n));
  if (n > 0 && FOutputPin->IsConnected())
    ippsConvert_64f32s_Sfs(in->Read(), out->Write(), static_cast<int>(n), FRound ? ippRndNear : ippRndZero, 0);
  return FOutputPin->SubmitBuffer(Ref<IWYData>(out));
}

KV_REGISTER_PKG(WYRealToInt::RegisterPkg)
void WYRealToInt::RegisterPkg() { RegisterComponents({TWYRealToInt::ClassInfo()}); }

} // namespace Korvane
