// Registration of classes and components: the class registry's runtime face
// (TClassManagement, class groups), the toolbox's component and category
// registry, the two process-wide registration hooks a package may replace,
// the registration procedures and notifications, and the reports about nested
// components.
//
// Rules kept here:
// - RegisterComponents, for each class: registers it by name; unless it is a
//   CodeComponent, enters it in the category registry under the first
//   category of its CategoryAttribute (own or inherited; TUnknownToolbarCategory
//   when none); calls the registration procedures, then the registered
//   notifications; then hands the class to the installed hook (the toolbox
//   hook with its category's page name, or the no-icon hook for code
//   components).
// - Hooks are installed on a stack: InstallComponentRegistrationHooks answers
//   a token, RestoreComponentRegistrationHooks(token) takes that installation
//   off wherever it lies, so nested installers restore in any order.
// - Whatever a module registered (classes, categories, procedures, hooks) is
//   withdrawn when that module is unloaded, before it is unmapped.
// - Persistent-collection categories are read from the registered collection
//   item classes: a class whose PersistentCollectionAttribute (own or
//   inherited) names the collection class or one of its ancestors is an item
//   type of it, filed under the first category of its CategoryAttribute (own
//   or inherited), or under TUncategorizedClassCategory, whose caption is empty.
//   Categories come in the order their first item class was registered,
//   classes in registration order; an unloaded package's item classes go with
//   the package.
#pragma once

#include <span>
#include <vector>

#include "Korvane.Attributes.h"
#include "Korvane.ClassManagement.h"
#include "Korvane.Types.h"

namespace Korvane {

class TCXImage;

// ---------------------------------------------------------------------------
// Component registration hooks

using TRegisterComponentsHook = TProc<const String&, const std::vector<TClass>&>; // page, classes
using TRegisterNoIconHook = TProc<const std::vector<TClass>&>;

struct TComponentRegistrationHooks {
  TRegisterComponentsHook RegisterComponents;
  TRegisterNoIconHook RegisterNoIcon;
};

// The hooks in force (the latest installation still present; empty ones by default).
TComponentRegistrationHooks GetComponentRegistrationHooks();
// Installs AHooks over the ones in force; the token restores.
uint64_t InstallComponentRegistrationHooks(const TComponentRegistrationHooks& AHooks);
void RestoreComponentRegistrationHooks(uint64_t AToken);

// Installs hooks for its own lifetime.
class TComponentRegistrationHooksScope {
public:
  explicit TComponentRegistrationHooksScope(const TComponentRegistrationHooks& AHooks)
      : FToken(InstallComponentRegistrationHooks(AHooks)) {}
  ~TComponentRegistrationHooksScope() { RestoreComponentRegistrationHooks(FToken); }
  TComponentRegistrationHooksScope(const TComponentRegistrationHooksScope&) = delete;
  TComponentRegistrationHooksScope& operator=(const TComponentRegistrationHooksScope&) = delete;

private:
  uint64_t FToken;
};

// ---------------------------------------------------------------------------
// Component registry

using TComponentRegistrationProc = TProc<TClass>;

void RegisterComponents(std::initializer_list<TClass> AClasses);
void RegisterComponents(std::span<const TClass> AClasses);
// Registers the classes by name and hands them to the no-icon hook; not in the toolbox.
void RegisterNoIcon(std::initializer_list<TClass> AClasses);
// Called for every component class registered from now on, in the order added.
void AddComponentRegistrationProcedure(const TComponentRegistrationProc& AProc);
void RemoveComponentRegistrationProcedure(const TComponentRegistrationProc& AProc);
// Called for every component class registered from now on, after the registration procedures.
void RegisterComponentRegisteredNotify(const TComponentRegistrationProc& AProc);
void UnregisterComponentRegisteredNotify(const TComponentRegistrationProc& AProc);

// Collection item classes a stream may name, in registration order.
void RegisterCollectionItemClasses(std::initializer_list<TClass> AClasses);
std::vector<TClass> GetRegisteredCollectionItemClasses();

// Reports to every IPersistentCollectionNotifier.
void RegisterNestedComponent(TComponent* AComponent);
void ComponentOwnerChanged(TComponent* AComponent);
void ComponentIndexChanged(TComponent* AComponent);

// ---------------------------------------------------------------------------
// Categories

struct IClassCategory : IInterface {
  KV_GUID(IClassCategory, "{5B0C3E71-2A44-4F6D-9E1B-7C2D8A3F4B10}")
  // The caption: the category class's own NameAttribute, else the class name
  // without its leading "T" and trailing "ToolbarCategory" (or "Category").
  virtual String GetName() = 0;
  virtual TClassCategoryClass GetCategoryClass() = 0;
  // The category's icon (GetClassCategoryImage); none while no image is registered for it.
  virtual Ref<TCXImage> GetImage() = 0;
};

// The category of a component class (the first of its CategoryAttribute).
TClassCategoryClass GetComponentCategory(TClass AClass);
// Top-level categories that hold registered components (directly or in a
// sub-category), in the order they first appeared.
std::vector<Ref<IClassCategory>> GetRegisteredComponentCategories();
// Registered categories whose parent class is ACategory.
std::vector<Ref<IClassCategory>> GetSubCategories(TClassCategoryClass ACategory);
// The toolbox classes registered under ACategory, in registration order.
std::vector<TClass> GetComponents(TClassCategoryClass ACategory);
// Every toolbox class registered, in registration order.
std::vector<TClass> GetRegisteredComponents();

// ---------------------------------------------------------------------------
// Persistent-collection categories

// The category of item classes that name none; its caption is empty, so a
// palette shows its classes at the top level.
class TUncategorizedClassCategory : public TClassCategory {
  KV_CLASS(TUncategorizedClassCategory, TClassCategory)
};

// A category as offered for one collection class (every category object
// answers it; toolbox categories with no collection class).
struct IPersistentCollectionCategory : IClassCategory {
  KV_GUID(IPersistentCollectionCategory, "{7B1EF82C-6A97-4E59-975D-24A995460C5B}")
  virtual TClass GetCollectionClass() = 0;
};

// One item class offered for a collection: caption (the class's NameAttribute,
// else its class name), icon (none while no image is registered) and class.
struct IPersistentCollectionClassEntry : IInterface {
  KV_GUID(IPersistentCollectionClassEntry, "{4BD6A098-16BE-46CC-9C8C-D26D76D7D01A}")
  virtual String GetCaption() = 0;
  virtual Ref<TCXImage> GetImage() = 0;
  virtual TClass GetClass() = 0;
};

// Whether AItemClass is an item type of ACollectionClass.
bool IsPersistentCollectionItemType(TClass AItemClass, TClass ACollectionClass);
// The top-level categories holding item types of ACollectionClass (directly or
// in a sub-category), in the order their first item class was registered.
std::vector<Ref<IClassCategory>> GetRegisteredPersistentCollectionTypes(TClass ACollectionClass);
// The item classes filed directly under ACategory, in registration order; none
// for a category that was not given by the look-ups above.
std::vector<Ref<IPersistentCollectionClassEntry>> GetPersistentCollectionCategoriesClasses(
    const Ref<IClassCategory>& ACategory);
// The sub-categories of ACategory holding item types of its collection class.
std::vector<Ref<IClassCategory>> GetPersistentCollectionSubCategories(const Ref<IClassCategory>& ACategory);

} // namespace Korvane

// The design-time interfaces of the unit (designer, categories, editors, items).
#include "Korvane.Design.Interfaces.h"
