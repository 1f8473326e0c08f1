/*
 * Splits a complex block into two new real blocks, filled by one call and sent one after the
 * other. The constructor makes both output pins; IntSingleBufferOperation does the work for a
 * delivered block and keeps nothing for the next.
 */
#include "WYComplexToReal.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYComplexToReal)
KV_PUBLISHED(TWYComplexToReal) {
  Published.Unit("WYComplexToReal")
      .Attr<CategoryAttribute>(TWavoryConvertersToolbarCategory::ClassInfo())
      .Property("RealOutputPin", &TWYComplexToReal::RealOutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ImagOutputPin", &TWYComplexToReal::ImagOutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

TWYComplexToReal::TWYComplexToReal(TComponent* AOwner) : TWYBasicComplexInputFilter(AOwner) {
  FRealOutputPin = MakeOutput<TWYRZRealSourcePin>("RealOutputPin");
  FImagOutputPin = MakeOutput<TWYRZRealSourcePin>("ImagOutputPin");
}

TRZNotifyResult TWYComplexToReal::IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer) return false;
  Ref<IWYComplexBuffer> in(TWYComplexBuffer::CreateUniversal(Ref<IWYData>(ABuffer)));
  const uint32_t n = in->GetSize();
  Ref<IWYRealBuffer> re(TWYRealBuffer::CreateUninitialised(n)), im(TWYRealBuffer::CreateUninitialised(n));
  // A length of 0 is skipped because the primitive answers it with a size error; both pins still
  // get their empty block.
  if (n > 0) ippsCplxToReal_64fc(in->Read(), re->Write(), im->Write(), static_cast<int>(n));
  // Both parts are complete before the first is sent.
  FRealOutputPin->SubmitBuffer(Ref<IWYData>(re));
  return FImagOutputPin->SubmitBuffer(Ref<IWYData>(im));
}

KV_REGISTER_PKG(WYComplexToReal::RegisterPkg)
void WYComplexToReal::RegisterPkg() { RegisterComponents({TWYComplexToReal::ClassInfo()}); }

} // namespace Korvane
