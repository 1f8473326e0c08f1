/*
 * Publishes the matrix filter's event and registers the class under the filters category;
 * processing comes from the base templates, and the header adds direct sending.
 */
#include "WYGenericRealMatrix.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYGenericRealMatrix)

TWYGenericRealMatrix::TWYGenericRealMatrix(TComponent* AOwner) : TKVParent(AOwner) {}

// With null as the default, an event left unassigned is no departure from the defaults.
KV_PUBLISHED(TWYGenericRealMatrix) {
  Published.Unit("WYGenericRealMatrix")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Attr<CodeComponent>()
      .Property("OnProcessData", &TWYGenericRealMatrix::OnProcessData, &TWYGenericRealMatrix::SetOnProcessData)
      .Default(nullptr);
}

KV_REGISTER(WYGenericRealMatrix::Register)
void WYGenericRealMatrix::Register() { RegisterComponents({TWYGenericRealMatrix::ClassInfo()}); }

} // namespace Korvane
