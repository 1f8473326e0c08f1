/*
 * Keeps the process-wide design-time registries (dynamic elements, nested component classes, the
 * class image provider) in one mutex-guarded state, and implements the small objects built around
 * them. Registration calls fill that state, queries read it under the same lock, and an unload
 * procedure hooked up on first use strips out whatever a departing module left there. Image
 * look-ups copy the provider out first and then walk from class to class without the lock. Member
 * categories take their pictures from that look-up, while menu items, value lists and name-change
 * subscriptions are plain per-object vectors with no locking of their own.
 */
#include "Korvane.Design.Interfaces.h"
#include "Korvane.Resources.h"

#include <algorithm>
#include <mutex>

#include "Canvexa.h"
#include "Korvane.Design.Components.h"
#include "System.Modules.h"
#include "System.StrUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TMemberCategory)
KV_CLASS_IMPL(TMiscellaneousMemberCategory)
KV_CLASS_IMPL(TVisualMemberCategory)
KV_CLASS_IMPL(TLayoutMemberCategory)
KV_CLASS_IMPL(TBehaviorMemberCategory)
KV_CLASS_IMPL(TComponentEditorMenuItems)
KV_CLASS_IMPL(TCategorizedValueList)

namespace {

// Mutex guards the other fields and is not recursive, so no code holding it may call a function
// here that locks again. ImageProviderModule is 0 whenever no provider is installed.
struct TDesignState {
  std::mutex Mutex;
  std::vector<TClass> DynamicElements;
  std::vector<TClass> NestedComponents;
  TClassImageProvider ImageProvider;
  HMODULE ImageProviderModule = 0;
};

void WithdrawModuleDesign(HMODULE AModule);

// The static initialiser runs once, so the unload procedure is added a single time, on first use.
// The function itself takes no lock, which lets callers use it again while they hold the mutex.
TDesignState& DesignState() {
  static TDesignState* state = [] {
    AddModuleUnloadProc(&WithdrawModuleDesign);
    return new TDesignState; // kept to the end: unload procedures may run at exit
  }();
  return *state;
}

void WithdrawModuleDesign(HMODULE AModule) {
  TDesignState& s = DesignState();
  TClassImageProvider dropped; // destroyed outside the lock, while the module is mapped
  // Locals are destroyed in reverse order, so the guard, declared after dropped, releases the
  // mutex before the provider's destructor runs. Swapping the two would run package code under the
  // lock.
  std::lock_guard guard(s.Mutex);
  auto fromModule = [AModule](TClass c) { return c->Module() == AModule; };
  std::erase_if(s.DynamicElements, fromModule);
  std::erase_if(s.NestedComponents, fromModule);
  if (s.ImageProvider && s.ImageProviderModule == AModule) {
    dropped = std::move(s.ImageProvider);
    s.ImageProvider = nullptr;
    s.ImageProviderModule = 0;
  }
}

class TRegisteredComponent final : public TInterfacedObject, public IRegisteredComponent {
  KV_CLASS_INLINE(TRegisteredComponent, TInterfacedObject, IRegisteredComponent)
public:
  explicit TRegisteredComponent(TClass AClass) : FClass(AClass) {}
  String GetComponentName() override { return FClass->ClassName(); }
  Ref<IClassTypeInfo> GetComponentTypeInfo() override { return GetClassTypeInfo(FClass); }

private:
  TClass FClass;
};

} // namespace

// ---------------------------------------------------------------------------
// Member categories

String TMemberCategory::GetName() {
  String name = ClassName();
  if (StartsStr("T", name)) name.erase(0, 1);
  constexpr std::string_view suffix = "MemberCategory";
  // TVisualMemberCategory loses its T, leaving 20 characters, then the 14 of the suffix, giving
  // "Visual". The strict size test keeps TMemberCategory itself from ending up empty: it answers
  // "MemberCategory".
  if (name.size() > suffix.size() && std::string_view(name).ends_with(suffix)) name.resize(name.size() - suffix.size());
  return name;
}

bool TMemberCategory::GetImage(Ref<TCXBitmap>& AImage) {
  AImage = GetClassImage(ClassType());
  return static_cast<bool>(AImage);
}

Ref<IMemberCategory> CreateMemberCategory(TMemberCategoryClass AClass) {
  // The ancestry test is what makes the static_cast below valid; null or an unrelated class gives
  // an empty reference.
  if (!AClass || !AClass->InheritsFrom(TMemberCategory::ClassInfo())) return {};
  return Ref<IMemberCategory>(static_cast<TMemberCategory*>(AClass->CreateInstance<>()));
}

// ---------------------------------------------------------------------------
// Menu items and values

void TComponentEditorMenuItems::Insert(int32_t AIndex, const Ref<IComponentEditorMenuItem>& AItem) {
  // An index equal to the count is allowed here and appends: with three items, Insert takes 0 to 3
  // but GetItem only 0 to 2.
  if (AIndex < 0 || AIndex > GetCount()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  FItems.insert(FItems.begin() + AIndex, AItem);
}

Ref<IComponentEditorMenuItem> TComponentEditorMenuItems::GetItem(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return FItems[static_cast<size_t>(AIndex)];
}

TCategorizedValue<String> TCategorizedValueList::GetItem(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return FItems[static_cast<size_t>(AIndex)];
}

// ---------------------------------------------------------------------------
// Class images

void SetClassImageProvider(const TClassImageProvider& AProvider) {
  TDesignState& s = DesignState();
  TClassImageProvider old;
  std::lock_guard guard(s.Mutex);
  old = std::move(s.ImageProvider);
  s.ImageProvider = AProvider;
  // The provider is tied to the module containing the calling code, found from the return address.
  // A package must therefore call this directly; through a helper in another module, the provider
  // would be withdrawn with the helper's module instead.
  s.ImageProviderModule = AProvider ? FindHInstance(__builtin_return_address(0)) : 0;
}

Ref<TCXBitmap> GetClassImage(TClass AClass) {
  if (!AClass) return {};
  // The provider is called on a copy with the mutex free, because it may itself call functions
  // here that lock.
  TClassImageProvider provider;
  {
    std::lock_guard guard(DesignState().Mutex);
    provider = DesignState().ImageProvider;
  }
  // The class's own image, else that of the class its parent-image attribute
  // names, and so on for a few steps (a chain that loops ends empty).
  for (int step = 0; AClass && step < 8; ++step) {
    if (provider)
      if (Ref<TCXBitmap> image = provider(AClass)) return image;
    // The class's own bitmap among its module's resources, named as the
    // class in upper case (a package's resources/TWYLOWPASS.bmp).
    CXBitmap image;
    if (GetBMPResImageByName(AClass->Module(), UpperCase(AClass->ClassName()), image)) return image;
    auto* parent = GetClassAttribute<ParentImageAttribute>(AClass, true);
    // A class named by its own attribute ends the walk. If base B names B, a descendant D
    // inheriting the attribute tries D, then B, then stops.
    AClass = parent && parent->Category() != AClass ? parent->Category() : nullptr;
  }
  return {};
}

Ref<TCXBitmap> GetClassCategoryImage(TClass ACategory) {
  if (!ACategory) return {};
  // The order is the reverse of GetClassImage: the named class is asked first, and the category's
  // own image serves only when that yields nothing.
  if (auto* parent = GetClassAttribute<ParentImageAttribute>(ACategory, true))
    if (parent->Category())
      if (Ref<TCXBitmap> image = GetClassImage(parent->Category())) return image;
  return GetClassImage(ACategory);
}

// ---------------------------------------------------------------------------
// Dynamic elements and nested components

void RegisterDynamicElements(std::initializer_list<TClass> AClasses) {
  std::lock_guard guard(DesignState().Mutex);
  // Null and already registered classes are skipped, so a repeated class keeps its first position.
  for (TClass c : AClasses)
    if (c && std::find(DesignState().DynamicElements.begin(), DesignState().DynamicElements.end(), c) == DesignState().DynamicElements.end())
      DesignState().DynamicElements.push_back(c);
}

std::vector<TClass> GetDynamicElementsFor(TClass AClass) {
  std::vector<TClass> result;
  if (!AClass) return result;
  std::lock_guard guard(DesignState().Mutex);
  for (TClass c : DesignState().DynamicElements)
    if (c->InheritsFrom(AClass)) result.push_back(c);
  return result;
}

void RegisterNestedComponent(TClass AClass) {
  if (!AClass) return;
  std::lock_guard guard(DesignState().Mutex);
  auto& list = DesignState().NestedComponents;
  if (std::find(list.begin(), list.end(), AClass) == list.end()) list.push_back(AClass);
}

bool GetIsNestedComponent(TClass AClass) {
  if (!AClass) return false;
  std::lock_guard guard(DesignState().Mutex);
  // The test runs opposite to GetDynamicElementsFor: here the queried class must descend from the
  // entry, there the entry from the queried class.
  for (TClass c : DesignState().NestedComponents)
    if (AClass->InheritsFrom(c)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Name changes

TNameChangeToken TNameChangeNotifiers::Subscribe(const TProc<>& AProc) {
  if (!AProc) return nullptr;
  FProcs.push_back(AProc);
  return AProc;
}

void TNameChangeNotifiers::Unsubscribe(const TNameChangeToken& AToken) {
  auto it = std::find(FProcs.begin(), FProcs.end(), AToken);
  if (it != FProcs.end()) FProcs.erase(it);
}

void TNameChangeNotifiers::Notify() const {
  // Callbacks may subscribe or unsubscribe, which would invalidate iterators into FProcs. One
  // added during the walk is first called by the next Notify.
  const std::vector<TProc<>> snapshot = FProcs;
  for (const TProc<>& p : snapshot) p();
}

// ---------------------------------------------------------------------------
// Registered components

Ref<IRegisteredComponent> MakeRegisteredComponent(TClass AClass) {
  if (!AClass) return {};
  return Ref<IRegisteredComponent>(TRegisteredComponent::Create(AClass));
}

std::vector<Ref<IRegisteredComponent>> GetComponents(const Ref<IClassCategory>& ACategory) {
  std::vector<Ref<IRegisteredComponent>> result;
  if (!ACategory) return result;
  // The argument's type selects the overload taking a category class, not this one. Each call
  // wraps the classes in new objects.
  for (TClass c : GetComponents(ACategory->GetCategoryClass())) result.push_back(MakeRegisteredComponent(c));
  return result;
}

} // namespace Korvane
