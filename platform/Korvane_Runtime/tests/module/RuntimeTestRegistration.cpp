// A package for the registration tests: its Register procedure registers a
// component under its own category, a collection item class (an item type of
// the runtime's persistent collections, in that category), a registration
// procedure, and installs its own registration hooks, as the headless loader does.
#include "Korvane.Design.Components.h"

using namespace Korvane;

namespace {

class TModuleToolbarCategory : public TClassCategory {
  KV_CLASS(TModuleToolbarCategory, TClassCategory)
};
KV_CLASS_IMPL(TModuleToolbarCategory)

class TModuleRegComp : public TLockComponent {
  KV_CLASS(TModuleRegComp, TLockComponent)
public:
  using TLockComponent::TLockComponent;
};
KV_CLASS_IMPL(TModuleRegComp)
KV_PUBLISHED(TModuleRegComp) { Published.Attr<CategoryAttribute>(TModuleToolbarCategory::ClassInfo()); }

class TModuleRegItem : public TLockCollectionItem {
  KV_CLASS(TModuleRegItem, TLockCollectionItem)
public:
  using TLockCollectionItem::TLockCollectionItem;
};
KV_CLASS_IMPL(TModuleRegItem)
KV_PUBLISHED(TModuleRegItem) {
  Published.Attr<PersistentCollectionAttribute>(TPersistentCollection::ClassInfo())
      .Attr<CategoryAttribute>(TModuleToolbarCategory::ClassInfo());
}

int gRegistered = 0;

} // namespace

extern "C" void RuntimeTestRegistration_Register() {
  AddComponentRegistrationProcedure([](TClass) { ++gRegistered; });
  InstallComponentRegistrationHooks({[](const String&, const std::vector<TClass>&) { ++gRegistered; }, nullptr});
  RegisterComponents({TModuleRegComp::ClassInfo()});
  RegisterCollectionItemClasses({TModuleRegItem::ClassInfo()});
}

extern "C" int RuntimeTestRegistration_Count() { return gRegistered; }
