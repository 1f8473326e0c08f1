/*
 * Converts each incoming integer block to a real block of the same length and submits it on the
 * output pin. The base class owns the input side and calls IntSingleBufferOperation for a block;
 * the constructor adds only the output.
 */
#include "WYIntToReal.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYIntToReal)
KV_PUBLISHED(TWYIntToReal) {
  Published.Unit("WYIntToReal")
      .Attr<CategoryAttribute>(TWavoryConvertersToolbarCategory::ClassInfo())
      .Property("InputPin", &TWYIntToReal::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TWYIntToReal::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

TWYIntToReal::TWYIntToReal(TComponent* AOwner) : TWYBasicInputFilter<TWYRZIntegerSinkPin>(AOwner) {
  FOutputPin = MakeOutput<TWYRZRealSourcePin>("OutputPin");
}

TRZNotifyResult TWYIntToReal::IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer) return false;
  Ref<IWYIntegerBuffer> in(TWYIntegerBuffer::CreateUniversal(Ref<IWYData>(ABuffer)));
  const uint32_t n = in->GetSize();
  Ref<IWYRealBuffer> out(TWYRealBuffer::CreateSize(n));
  // An empty block, or one with no pin to receive it, costs no conversion. The submit below runs
  // either way, and its result becomes the caller's.
  if (n > 0 && FOutputPin->IsConnected()) ippsConvert_32s64f(in->Read(), out->Write(), static_cast<int>(n));
  return FOutputPin->SubmitBuffer(Ref<IWYData>(out));
}

KV_REGISTER_PKG(WYIntToReal::RegisterPkg)
void WYIntToReal::RegisterPkg() { RegisterComponents({TWYIntToReal::ClassInfo()}); }

} // namespace Korvane
