/*
 * Joins two real blocks sample by sample into one complex block; the base class drives the pairing
 * and calls Combine with both inputs.
 */
#include "WYRealToComplex.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYRealToComplex)
KV_PUBLISHED(TWYRealToComplex) {
  Published.Unit("WYRealToComplex")
      .Attr<CategoryAttribute>(TWavoryConvertersToolbarCategory::ClassInfo())
      .Property("RealInputPin", &TWYRealToComplex::RealInputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ImagInputPin", &TWYRealToComplex::ImagInputPin)
      .Attr<RZPrimaryPinAttribute>();
}

// The order of the arguments decides the parts: samples 3 and 4 become 3 + 4j, and swapping them
// would give 4 + 3j.
void TWYRealToComplex::Combine(const double* AFirst, const double* ASecond, Ipp64fc* AOut, int N) { ippsRealToCplx_64f(AFirst, ASecond, AOut, N); }

KV_REGISTER_PKG(WYRealToComplex::RegisterPkg)
void WYRealToComplex::RegisterPkg() { RegisterComponents({TWYRealToComplex::ClassInfo()}); }

} // namespace Korvane
