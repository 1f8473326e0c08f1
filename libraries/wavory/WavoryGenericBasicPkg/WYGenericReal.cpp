#include "WYGenericReal.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

namespace Korvane {

KV_CLASS_IMPL(TWYGenericReal)

KV_PUBLISHED(TWYGenericReal) {
  Published.Unit("WYGenericReal")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Attr<CodeComponent>()
      .Property("OnProcessData", &TWYGenericReal::OnProcessData, &TWYGenericReal::SetOnProcessData)
      .Default(nullptr);
}

void WYGenericReal::Register() { RegisterComponents({TWYGenericReal::ClassInfo()}); }

} // namespace Korvane
