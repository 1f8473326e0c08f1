/*
 * Publishes the real filter's event and registers the class under the filters category; the
 * processing itself comes from the base templates.
 */
#include "WYGenericReal.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYGenericReal)

TWYGenericReal::TWYGenericReal(TComponent* AOwner) : TKVParent(AOwner) {}

// The default is null, so a filter with no handler assigned counts as unchanged.
KV_PUBLISHED(TWYGenericReal) {
  Published.Unit("WYGenericReal")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Attr<CodeComponent>()
      .Property("OnProcessData", &TWYGenericReal::OnProcessData, &TWYGenericReal::SetOnProcessData)
      .Default(nullptr);
}

KV_REGISTER(WYGenericReal::Register)
void WYGenericReal::Register() { RegisterComponents({TWYGenericReal::ClassInfo()}); }

} // namespace Korvane
