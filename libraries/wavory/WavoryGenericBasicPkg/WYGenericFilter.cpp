/*
 * Publishes the byte filter's event and registers the class under the filters category; the
 * processing itself comes from the base templates.
 */
#include "WYGenericFilter.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYGenericFilter)

TWYGenericFilter::TWYGenericFilter(TComponent* AOwner) : TKVParent(AOwner) {}

// Null is the declared default of the event, so a filter without a handler is in its default
// state.
KV_PUBLISHED(TWYGenericFilter) {
  Published.Unit("WYGenericFilter")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Attr<CodeComponent>()
      .Property("OnProcessData", &TWYGenericFilter::OnProcessData, &TWYGenericFilter::SetOnProcessData)
      .Default(nullptr);
}

KV_REGISTER(WYGenericFilter::Register)
void WYGenericFilter::Register() { RegisterComponents({TWYGenericFilter::ClassInfo()}); }

} // namespace Korvane
