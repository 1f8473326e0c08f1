// A package for the collection-registry tests: it registers a sub-component
// class of its own for the plain list class and for a list class of its own.
#include "WYComponentCollection.h"

using namespace Korvane;

namespace {

class TModuleListItem : public TWYComponentItem {
  KV_CLASS(TModuleListItem, TWYComponentItem)
public:
  using TWYComponentItem::TWYComponentItem;
};
KV_CLASS_IMPL(TModuleListItem)

class TModuleItems : public TWYComponentItems {
  KV_CLASS(TModuleItems, TWYComponentItems)
public:
  using TWYComponentItems::TWYComponentItems;
};
KV_CLASS_IMPL(TModuleItems)

} // namespace

extern "C" void ComponentCollectionTestModule_Register() {
  WYRegisterCollectionComponent({TWYComponentItems::ClassInfo(), TModuleItems::ClassInfo()},
                                TModuleListItem::ClassInfo(), "Module");
}
