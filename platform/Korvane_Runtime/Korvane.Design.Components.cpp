/*
 * Keeps the process-wide registry of component classes, collection item classes, registration
 * callbacks and hooks, and answers category queries over it. RegisterComponents files a batch
 * first and then calls procedures, notifies and hooks with the lock released; queries copy the
 * entries under the lock and walk the copy. Entries remember where their code lay, so they can be
 * withdrawn when a module unloads, and stale classes are also dropped at look-up. The mutex in
 * RegistrationState() is not recursive, so code holding it must not call a function here that
 * locks it.
 */
#include "Korvane.Design.Components.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "Canvexa.h"
#include "System.Modules.h"
#include "System.StrUtils.h"

namespace Korvane {

namespace {

// Pairs a callback with its owning module, so that WithdrawModuleRegistrations can remove it
// before that code is unmapped.
template <class P> struct TModuleProc {
  P Proc;
  HMODULE Module; // the module whose code registered it
};

// A registered class with where its class and category lay when it was
// registered: a library unmapped without its unload procedure running can
// leave its address range to another library loaded since, so an address
// still mapped is not enough to tell that the class is still there.
struct TComponentEntry {
  TClass Class;
  TClassCategoryClass Category;
  // Taken at registration and compared again by Gone. PersistentCollectionEntries leaves both
  // empty, because its entries serve a single query and do not enter the registry.
  TAddressHome ClassHome, CategoryHome;
};

// Stores no category, unlike TComponentEntry: PersistentCollectionEntries reads it from the
// class's attribute at each query.
struct TItemClassEntry {
  TClass Class;
  TAddressHome Home;
};

// Compares where the address lies now with where it lay at registration. The object itself is not
// dereferenced, so this can be asked about a class whose memory is gone.
bool Gone(const void* AAddress, const TAddressHome& AHome) { return AddressHome(AAddress) != AHome; }

// One installed set of hooks. The token lets an installer withdraw its own set even when others
// were installed after it.
struct THookEntry {
  uint64_t Token;
  TComponentRegistrationHooks Hooks;
  HMODULE Module;
};

// Mutex guards the other members. The order of the vectors matters: registration order decides the
// order of categories and classes, and the last entry of Hooks is the one in force.
struct TRegistrationState {
  std::mutex Mutex;
  std::vector<TComponentEntry> Components;
  std::vector<TItemClassEntry> CollectionItemClasses;
  std::vector<TModuleProc<TComponentRegistrationProc>> RegistrationProcs;
  std::vector<TModuleProc<TComponentRegistrationProc>> RegisteredNotifies;
  std::vector<THookEntry> Hooks;
  // Tokens count up from 1, so a token left at 0 by a caller matches no entry.
  uint64_t NextToken = 1;
};

// Declared ahead because RegistrationState registers it and its body uses RegistrationState in
// turn.
void WithdrawModuleRegistrations(HMODULE AModule);

// The initialiser of the static runs once even when several threads make the first call together,
// so the unload procedure is added once. This function does not lock; callers take the mutex
// themselves.
TRegistrationState& RegistrationState() {
  static TRegistrationState* state = [] {
    AddModuleUnloadProc(&WithdrawModuleRegistrations);
    return new TRegistrationState; // kept to the end: unload procedures may run at exit
  }();
  return *state;
}

// Whether AClass lives in AModule or in no mapped object any more. A library
// can be unmapped with a package without being named to the unload procedures
// (the dynamic loader also counts references made by symbol binding), so a
// class is asked for its module only by address, never read.
bool FromModule(TClass AClass, HMODULE AModule) {
  if (!AClass) return false;
  const HMODULE home = FindHInstance(AClass);
  // Home 0 counts as a match for whichever module is unloading, so an unload also sweeps out
  // classes whose own library went unnoticed earlier.
  return home == 0 || home == AModule;
}

void WithdrawModuleRegistrations(HMODULE AModule) {
  TRegistrationState& s = RegistrationState();
  // Closures made by the module are destroyed outside the lock, while it is still mapped.
  std::vector<TModuleProc<TComponentRegistrationProc>> dropped;
  // Destroying a closure can run code of the module, and that code might come back to this
  // registry and need the lock. Both vectors are therefore declared outside the guarded block and
  // outlive it.
  std::vector<THookEntry> droppedHooks;
  {
    std::lock_guard guard(s.Mutex);
    // An entry goes even when only its category belongs to the module, since the category walks
    // read that class and its parents.
    std::erase_if(s.Components, [&](const TComponentEntry& e) {
      return FromModule(e.Class, AModule) || FromModule(e.Category, AModule);
    });
    std::erase_if(s.CollectionItemClasses, [&](const TItemClassEntry& e) { return FromModule(e.Class, AModule); });
    auto moveOut = [&](auto& AList, auto& ADropped) {
      // Keeps the remaining entries in their order, which for Hooks decides which set is in force.
      // With entries of modules A, B, A and A unloading, B stays and both A entries move to
      // ADropped.
      auto it = std::stable_partition(AList.begin(), AList.end(), [&](const auto& e) { return e.Module != AModule; });
      std::move(it, AList.end(), std::back_inserter(ADropped));
      AList.erase(it, AList.end());
    };
    moveOut(s.RegistrationProcs, dropped);
    moveOut(s.RegisteredNotifies, dropped);
    moveOut(s.Hooks, droppedHooks);
  }
}

HMODULE CallerModule(const void* AReturnAddress) { return FindHInstance(AReturnAddress); }

// Copies the bare callbacks so they can be called after the lock is released. The caller must hold
// the lock during the copy.
std::vector<TComponentRegistrationProc> Procs(const std::vector<TModuleProc<TComponentRegistrationProc>>& AList) {
  std::vector<TComponentRegistrationProc> res;
  for (const auto& e : AList) res.push_back(e.Proc);
  return res;
}

// Removes the first match only, so a procedure added twice has to be removed twice; one that is
// not found is ignored.
void RemoveProc(std::vector<TModuleProc<TComponentRegistrationProc>>& AList, const TComponentRegistrationProc& AProc) {
  // Declared before the guard and so destroyed after it: this copy keeps the closure alive through
  // the erase and lets go of it once the mutex is free.
  TModuleProc<TComponentRegistrationProc> dropped{};
  std::lock_guard guard(RegistrationState().Mutex);
  auto it = std::find_if(AList.begin(), AList.end(), [&](const auto& e) { return e.Proc == AProc; });
  if (it == AList.end()) return;
  dropped = *it;
  AList.erase(it);
}

// The caption of a category: its own NameAttribute, else the class name
// without "T" and "ToolbarCategory" (or "Category"); empty for the category
// of uncategorised items.
String CategoryCaption(TClassCategoryClass ACategory) {
  if (ACategory == TUncategorizedClassCategory::ClassInfo()) return String();
  // The false limits the look-up to the class itself; with an inherited name, an unnamed
  // subcategory would show its parent's caption.
  if (const auto* own = GetClassAttribute<NameAttribute>(ACategory, false)) return own->Name();
  String name = ACategory->ClassName();
  if (StartsStr("T", name)) name.erase(0, 1);
  // The longer suffix has to come first because it ends in the shorter one:
  // "TShapesToolbarCategory" gives "Shapes", not "ShapesToolbar". The size test keeps a name from
  // becoming empty, so "TCategory" gives "Category".
  for (std::string_view suffix : {std::string_view("ToolbarCategory"), std::string_view("Category")})
    if (name.size() > suffix.size() && std::string_view(name).ends_with(suffix))
      return name.substr(0, name.size() - suffix.size());
  return name;
}

// A category object; one given by the persistent-collection look-ups keeps
// its collection class, so the walks below it stay within that class's item
// types (toolbox categories keep none).
class TClassCategoryInfo : public TInterfacedObject, public IPersistentCollectionCategory {
  KV_CLASS_INLINE(TClassCategoryInfo, TInterfacedObject, TVia<IClassCategory, IPersistentCollectionCategory>,
                  IPersistentCollectionCategory)
public:
  explicit TClassCategoryInfo(TClassCategoryClass ACategory, TClass ACollectionClass = nullptr)
      : FCategory(ACategory), FCollectionClass(ACollectionClass) {}
  String GetName() override { return CategoryCaption(FCategory); }
  TClassCategoryClass GetCategoryClass() override { return FCategory; }
  Ref<TCXImage> GetImage() override { return GetClassCategoryImage(FCategory); }
  TClass GetCollectionClass() override { return FCollectionClass; }

private:
  TClassCategoryClass FCategory;
  TClass FCollectionClass;
};

// One item type as handed out by GetPersistentCollectionCategoriesClasses. It keeps the bare class
// pointer without its home, so it can be used only while the library of that class stays loaded.
class TPersistentCollectionClassEntry : public TInterfacedObject, public IPersistentCollectionClassEntry {
  KV_CLASS_INLINE(TPersistentCollectionClassEntry, TInterfacedObject, IPersistentCollectionClassEntry)
public:
  explicit TPersistentCollectionClassEntry(TClass AClass) : FClass(AClass) {}
  String GetCaption() override {
    // Here an inherited name counts too, and without one the class name is shown whole, unlike in
    // CategoryCaption.
    const auto* name = GetClassAttribute<NameAttribute>(FClass, true);
    return name ? name->Name() : FClass->ClassName();
  }
  Ref<TCXImage> GetImage() override { return nullptr; }
  TClass GetClass() override { return FClass; }

private:
  TClass FClass;
};

// Category objects for AClasses; with a collection class, ones that keep it.
std::vector<Ref<IClassCategory>> CategoryInfos(const std::vector<TClassCategoryClass>& AClasses,
                                               TClass ACollectionClass = nullptr) {
  std::vector<Ref<IClassCategory>> res;
  for (TClassCategoryClass c : AClasses) res.push_back(TClassCategoryInfo::Create(c, ACollectionClass));
  return res;
}

// Entries whose classes went with a library unmapped after the last unload
// procedure ran (a package's implicit dependency), also when another library
// took its addresses since, are dropped, never read.
std::vector<TComponentEntry> ComponentsSnapshot() {
  std::lock_guard guard(RegistrationState().Mutex);
  // The purge must come before the copy, because callers go on to read the categories and their
  // parents. The copy is made while the guard still holds, so the walks themselves need no lock.
  std::erase_if(RegistrationState().Components, [](const TComponentEntry& e) {
    return Gone(e.Class, e.ClassHome) || Gone(e.Category, e.CategoryHome);
  });
  return RegistrationState().Components;
}

// Keeps the position of the first appearance, which the callers rely on for their order.
void AddUnique(std::vector<TClass>& AList, TClass AClass) {
  if (std::find(AList.begin(), AList.end(), AClass) == AList.end()) AList.push_back(AClass);
}

// The category walks, shared by the toolbox and the persistent collections:
// each reads a list of (class, category) entries in registration order.

// Top-level categories holding the entries, in first-appearance order.
std::vector<TClass> TopCategories(const std::vector<TComponentEntry>& AEntries) {
  std::vector<TClass> res;
  for (const TComponentEntry& e : AEntries) {
    // Climbs until the parent is TClassCategory. With A directly below it, B under A and C under
    // B, an entry filed in C gives A. The category must not be null, which is why a missing one is
    // replaced by a default class before an entry is made.
    TClass top = e.Category;
    while (top->ClassParent() && top->ClassParent() != TClassCategory::ClassInfo() &&
           top->ClassParent()->InheritsFrom(TClassCategory::ClassInfo()))
      top = top->ClassParent();
    AddUnique(res, top);
  }
  return res;
}

// Categories whose parent is ACategory holding entries (directly or below).
std::vector<TClass> SubCategories(const std::vector<TComponentEntry>& AEntries, TClassCategoryClass ACategory) {
  // Climbs from each entry's category to the class directly under ACategory. With B under A and C
  // under B, asking for A with an entry in C gives B. An entry filed in A itself adds nothing, and
  // one outside A climbs to the root without a match.
  std::vector<TClass> res;
  for (const TComponentEntry& e : AEntries)
    for (TClass c = e.Category; c && c != ACategory; c = c->ClassParent())
      if (c->ClassParent() == ACategory) {
        AddUnique(res, c);
        break;
      }
  return res;
}

// The classes of the entries filed directly under ACategory.
std::vector<TClass> ClassesIn(const std::vector<TComponentEntry>& AEntries, TClassCategoryClass ACategory) {
  // Compares for equality, so classes in subcategories are left out. No duplicate check is needed,
  // as both registries hold a class once.
  std::vector<TClass> res;
  for (const TComponentEntry& e : AEntries)
    if (e.Category == ACategory) res.push_back(e.Class);
  return res;
}

// The registered item types of ACollectionClass with their categories.
std::vector<TComponentEntry> PersistentCollectionEntries(TClass ACollectionClass) {
  std::vector<TComponentEntry> res;
  if (!ACollectionClass) return res;
  for (TClass c : GetRegisteredCollectionItemClasses()) {
    if (!IsPersistentCollectionItemType(c, ACollectionClass)) continue;
    const auto* attr = GetClassAttribute<CategoryAttribute>(c, true);
    // A missing attribute, an empty list and a null first category all lead to
    // TUncategorizedClassCategory; toolbox classes fall back to TUnknownToolbarCategory instead.
    const bool has = attr && !attr->Categories().empty() && attr->Categories().front();
    res.push_back({c, has ? attr->Categories().front() : TUncategorizedClassCategory::ClassInfo(), {}, {}});
  }
  return res;
}

// The collection class a category object was offered for; nullptr for others.
TClass CollectionClassOf(const Ref<IClassCategory>& ACategory) {
  // Toolbox categories have this interface as well, but were created without a collection class,
  // so they also give nullptr.
  Ref<IPersistentCollectionCategory> category;
  return ACategory && Supports(ACategory, category) ? category->GetCollectionClass() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

TComponentRegistrationHooks GetComponentRegistrationHooks() {
  std::lock_guard guard(RegistrationState().Mutex);
  // The set installed last is used alone: a hook it leaves empty is not looked up in earlier sets.
  // With none installed the result is an empty set, so callers test each hook before calling it.
  return RegistrationState().Hooks.empty() ? TComponentRegistrationHooks{} : RegistrationState().Hooks.back().Hooks;
}

// Must not be inlined: __builtin_return_address(0) has to point into the code that called this
// function, as that module becomes the owner of the entry. Inlined, it would point into the
// caller's caller.
[[gnu::noinline]] uint64_t InstallComponentRegistrationHooks(const TComponentRegistrationHooks& AHooks) {
  const HMODULE module = CallerModule(__builtin_return_address(0));
  std::lock_guard guard(RegistrationState().Mutex);
  const uint64_t token = RegistrationState().NextToken++;
  RegistrationState().Hooks.push_back({token, AHooks, module});
  return token;
}

// Erases by token, so sets can be withdrawn in any order. With 1 and 2 installed, withdrawing 1
// leaves 2 in force, and withdrawing 2 brings 1 back. An unknown token, such as one whose set
// already went with its module, is ignored.
void RestoreComponentRegistrationHooks(uint64_t AToken) {
  // Outlives the guard, as in RemoveProc, so the hooks are released with the mutex free.
  THookEntry dropped{};
  std::lock_guard guard(RegistrationState().Mutex);
  auto& hooks = RegistrationState().Hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(), [&](const THookEntry& e) { return e.Token == AToken; });
  if (it == hooks.end()) return;
  dropped = *it;
  hooks.erase(it);
}

// ---------------------------------------------------------------------------

TClassCategoryClass GetComponentCategory(TClass AClass) {
  // Inherited attributes count here, and only the first category listed decides.
  auto* attr = GetClassAttribute<CategoryAttribute>(AClass, true);
  if (!attr || attr->Categories().empty() || !attr->Categories().front()) return TUnknownToolbarCategory::ClassInfo();
  return attr->Categories().front();
}

void RegisterComponents(std::initializer_list<TClass> AClasses) {
  RegisterComponents(std::span<const TClass>(AClasses.begin(), AClasses.size()));
}

// Runs in two passes, filing the whole batch before announcing any of it, so a callback that
// queries the registry finds the other classes of the batch too. Null classes are skipped.
void RegisterComponents(std::span<const TClass> AClasses) {
  std::vector<TClass> noIcon;
  std::vector<std::pair<String, std::vector<TClass>>> pages;
  std::vector<TClass> registered;
  for (TClass c : AClasses) {
    if (!c) continue;
    RegisterClass(c);
    registered.push_back(c);
    // These classes are announced to the callbacks below but not filed in Components, so the
    // category queries do not return them.
    if (HasClassAttribute<CodeComponent>(c, true)) {
      noIcon.push_back(c);
      continue;
    }
    const TClassCategoryClass category = GetComponentCategory(c);
    {
      std::lock_guard guard(RegistrationState().Mutex);
      auto& list = RegistrationState().Components;
      // Registering a class again moves it to the end with a fresh category and fresh homes
      // instead of leaving two entries.
      std::erase_if(list, [c](const TComponentEntry& e) { return e.Class == c; });
      list.push_back({c, category, AddressHome(c), AddressHome(category)});
    }
    const String page = CategoryCaption(category);
    // Pages are matched by caption, not by category class, so two categories with the same caption
    // share a page. The vector keeps pages in order of first appearance.
    auto it = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.first == page; });
    if (it == pages.end()) pages.push_back({page, {c}});
    else it->second.push_back(c);
  }
  // Copied so that the callbacks run unlocked and may add or remove procedures themselves; such a
  // change takes effect with the next batch.
  std::vector<TComponentRegistrationProc> procs, notifies;
  {
    std::lock_guard guard(RegistrationState().Mutex);
    procs = Procs(RegistrationState().RegistrationProcs);
    notifies = Procs(RegistrationState().RegisteredNotifies);
  }
  for (TClass c : registered) {
    for (const auto& p : procs) p(c);
    for (const auto& p : notifies) p(c);
  }
  // Fetched after the callbacks, so hooks installed by one of them already receive this batch.
  const TComponentRegistrationHooks hooks = GetComponentRegistrationHooks();
  if (hooks.RegisterComponents)
    for (const auto& [page, classes] : pages) hooks.RegisterComponents(page, classes);
  if (hooks.RegisterNoIcon && !noIcon.empty()) hooks.RegisterNoIcon(noIcon);
}

// Stores nothing in this registry and calls no registration procedure; apart from RegisterClass,
// only the hook hears of these classes.
void RegisterNoIcon(std::initializer_list<TClass> AClasses) {
  std::vector<TClass> classes;
  for (TClass c : AClasses)
    if (c) {
      RegisterClass(c);
      classes.push_back(c);
    }
  const TComponentRegistrationHooks hooks = GetComponentRegistrationHooks();
  if (hooks.RegisterNoIcon && !classes.empty()) hooks.RegisterNoIcon(classes);
}

// Not inlined for the same reason as InstallComponentRegistrationHooks. An empty procedure is
// ignored, and one added twice is called twice for each class.
[[gnu::noinline]] void AddComponentRegistrationProcedure(const TComponentRegistrationProc& AProc) {
  const HMODULE module = CallerModule(__builtin_return_address(0));
  if (!AProc) return;
  std::lock_guard guard(RegistrationState().Mutex);
  RegistrationState().RegistrationProcs.push_back({AProc, module});
}

void RemoveComponentRegistrationProcedure(const TComponentRegistrationProc& AProc) {
  RemoveProc(RegistrationState().RegistrationProcs, AProc);
}

// Works like AddComponentRegistrationProcedure, but on the list that RegisterComponents calls
// second for each class.
[[gnu::noinline]] void RegisterComponentRegisteredNotify(const TComponentRegistrationProc& AProc) {
  const HMODULE module = CallerModule(__builtin_return_address(0));
  if (!AProc) return;
  std::lock_guard guard(RegistrationState().Mutex);
  RegistrationState().RegisteredNotifies.push_back({AProc, module});
}

void UnregisterComponentRegisteredNotify(const TComponentRegistrationProc& AProc) {
  RemoveProc(RegistrationState().RegisteredNotifies, AProc);
}

void RegisterCollectionItemClasses(std::initializer_list<TClass> AClasses) {
  for (TClass c : AClasses) {
    if (!c) continue;
    RegisterClass(c);
    // Locked for each class separately and after RegisterClass, so that call does not run under
    // the mutex.
    std::lock_guard guard(RegistrationState().Mutex);
    auto& list = RegistrationState().CollectionItemClasses;
    // A class registered again keeps its first place, whereas RegisterComponents moves it to the
    // end.
    if (std::none_of(list.begin(), list.end(), [c](const TItemClassEntry& e) { return e.Class == c; }))
      list.push_back({c, AddressHome(c)});
  }
}

std::vector<TClass> GetRegisteredCollectionItemClasses() {
  std::lock_guard guard(RegistrationState().Mutex);
  // Stale entries go before the copy is made, because callers read attributes from the classes
  // returned.
  std::erase_if(RegistrationState().CollectionItemClasses, [](const TItemClassEntry& e) { return Gone(e.Class, e.Home); });
  std::vector<TClass> res;
  for (const TItemClassEntry& e : RegistrationState().CollectionItemClasses) res.push_back(e.Class);
  return res;
}

// This and the next two functions only pass the event on to the persistent-collection notifiers;
// they neither change this registry nor take its lock.
void RegisterNestedComponent(TComponent* AComponent) {
  ForEachPersistentCollectionNotifier(
      [&](const Ref<IPersistentCollectionNotifier>& ANotifier) { ANotifier->NestedComponentRegistered(AComponent); });
}

void ComponentOwnerChanged(TComponent* AComponent) {
  ForEachPersistentCollectionNotifier(
      [&](const Ref<IPersistentCollectionNotifier>& ANotifier) { ANotifier->ComponentOwnerChanged(AComponent); });
}

void ComponentIndexChanged(TComponent* AComponent) {
  ForEachPersistentCollectionNotifier(
      [&](const Ref<IPersistentCollectionNotifier>& ANotifier) { ANotifier->ComponentIndexChanged(AComponent); });
}

// ---------------------------------------------------------------------------

std::vector<Ref<IClassCategory>> GetRegisteredComponentCategories() {
  return CategoryInfos(TopCategories(ComponentsSnapshot()));
}

// Gives one level only; a caller goes deeper by asking again with a category it got back.
std::vector<Ref<IClassCategory>> GetSubCategories(TClassCategoryClass ACategory) {
  return CategoryInfos(SubCategories(ComponentsSnapshot(), ACategory));
}

std::vector<TClass> GetComponents(TClassCategoryClass ACategory) { return ClassesIn(ComponentsSnapshot(), ACategory); }

std::vector<TClass> GetRegisteredComponents() {
  std::vector<TClass> res;
  // The snapshot is a temporary that the range-for keeps alive until the loop ends.
  for (const TComponentEntry& e : ComponentsSnapshot()) res.push_back(e.Class);
  return res;
}

// ---------------------------------------------------------------------------

KV_CLASS_IMPL(TUncategorizedClassCategory)

bool IsPersistentCollectionItemType(TClass AItemClass, TClass ACollectionClass) {
  if (!AItemClass || !ACollectionClass) return false;
  bool found = false;
  // A class may carry several of these attributes, and returning false ends the enumeration at the
  // first match. The test goes upward from the collection: an item type declared for a base
  // collection is accepted by its descendants, but not the other way round.
  ForEachClassAttribute<PersistentCollectionAttribute>(AItemClass, [&](PersistentCollectionAttribute* AAttr) {
    found = AAttr->CollectionClass() && ACollectionClass->InheritsFrom(AAttr->CollectionClass());
    return !found;
  });
  return found;
}

std::vector<Ref<IClassCategory>> GetRegisteredPersistentCollectionTypes(TClass ACollectionClass) {
  // The collection class is stored in each category object, since the follow-up queries receive
  // only that object and filter by it.
  return CategoryInfos(TopCategories(PersistentCollectionEntries(ACollectionClass)), ACollectionClass);
}

std::vector<Ref<IPersistentCollectionClassEntry>> GetPersistentCollectionCategoriesClasses(
    const Ref<IClassCategory>& ACategory) {
  std::vector<Ref<IPersistentCollectionClassEntry>> res;
  const TClass collection = CollectionClassOf(ACategory);
  // A null category and one from the toolbox both end here with an empty list.
  if (!collection) return res;
  for (TClass c : ClassesIn(PersistentCollectionEntries(collection), ACategory->GetCategoryClass()))
    res.push_back(TPersistentCollectionClassEntry::Create(c));
  return res;
}

std::vector<Ref<IClassCategory>> GetPersistentCollectionSubCategories(const Ref<IClassCategory>& ACategory) {
  const TClass collection = CollectionClassOf(ACategory);
  if (!collection) return {};
  // Passing the collection on lets the returned subcategories be queried in the same way, to any
  // depth.
  return CategoryInfos(SubCategories(PersistentCollectionEntries(collection), ACategory->GetCategoryClass()),
                       collection);
}

} // namespace Korvane
