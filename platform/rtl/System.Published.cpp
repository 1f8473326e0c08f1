/*
 * Keeps the run-time record of what classes publish and answers lookups over it. A registration
 * object fills a TPublishedClass through a callback, hangs it on the class information and lists
 * the class; its destructor undoes both. Lookups climb from a class to its ancestors along those
 * pointers without the registry's lock, which guards the class list and the type attributes.
 * Members check access before they go through their accessor objects. Callers get plain pointers
 * they do not own, valid only while the registration behind them lives.
 */
#include "System.Published.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TCustomAttribute)
KV_CLASS_IMPL(MinValueAttribute)
KV_CLASS_IMPL(MaxValueAttribute)
KV_CLASS_IMPL(ValueRangeAttribute)

namespace {

// The process's registry: the classes with a registration block (their
// members hang on their class information) and the attributes of types.
struct TRegistry {
  std::mutex Lock;
  std::vector<TClass> Classes;
  std::map<String, std::unique_ptr<TAttributeList>, std::less<>> Types;
};

TRegistry& Registry() {
  // Built on first use, so a registration that runs during static initialisation finds it ready.
  // As that first call ends before the calling registration is fully constructed, static
  // registrations are also destroyed before the registry.
  static TRegistry registry;
  return registry;
}

template <class M> const M* FindOwnMember(std::span<const M* const> AMembers, const String& AName) {
  for (const M* m : AMembers)
    if (SameText(m->Name(), AName)) return m;
  return nullptr;
}

// The class and its ancestors, the root first.
std::vector<const TPublishedClass*> PublishedChain(TClass AClass) {
  std::vector<const TPublishedClass*> chain;
  for (TClass c = AClass; c; c = c->ClassParent())
    if (const TPublishedClass* p = c->OwnPublished()) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Members of the chain, inherited first; a redeclared name keeps its place.
template <class M, class F> std::vector<const M*> CollectMembers(TClass AClass, F AOwn) {
  // With a base that publishes Left and Top and a descendant that redeclares Top and adds Width,
  // the result is Left, the descendant's Top, Width.
  std::vector<const M*> result;
  for (const TPublishedClass* p : PublishedChain(AClass))
    for (const M* m : AOwn(p)) {
      auto same = std::find_if(result.begin(), result.end(), [m](const M* r) { return SameText(r->Name(), m->Name()); });
      if (same != result.end()) *same = m;
      else result.push_back(m);
    }
  return result;
}

// Searches from the class upwards and stops at the first match, so a redeclared member hides the
// inherited one, in agreement with CollectMembers.
template <class M, class F> const M* FindMember(TClass AClass, const String& AName, F AOwn) {
  for (TClass c = AClass; c; c = c->ClassParent())
    if (const TPublishedClass* p = c->OwnPublished())
      if (const M* m = FindOwnMember<M>(AOwn(p), AName)) return m;
  return nullptr;
}

auto OwnProperties = [](const TPublishedClass* p) { return p->Properties(); };
auto OwnMethods = [](const TPublishedClass* p) { return p->Methods(); };
auto OwnFields = [](const TPublishedClass* p) { return p->Fields(); };

} // namespace

// ---------------------------------------------------------------------------
// TAttributeList

TAttributeList::~TAttributeList() {
  // The list owns its attributes and frees them newest first.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) (*it)->Free();
}

void TAttributeList::Add(TCustomAttribute* AAttribute) {
  if (AAttribute) FItems.push_back(AAttribute);
}

TCustomAttribute* TAttributeList::Find(TClass AClass) const noexcept {
  // A descendant of the requested attribute class matches too; among several matches the one added
  // first wins.
  for (TCustomAttribute* a : FItems)
    if (a->InheritsFrom(AClass)) return a;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Members

void TPublishedValueMember::CheckReadable() const {
  if (!FAccess->CanRead()) throw EPropertyError("Property " + Name() + " is write-only");
}

void TPublishedValueMember::CheckWritable() const {
  if (!FAccess->CanWrite()) throw EPropertyError("Property " + Name() + " is read-only");
}

TValue TPublishedValueMember::GetValue(TObject* AInstance) const {
  CheckReadable();
  return FAccess->GetValue(AInstance, FIndex);
}

void TPublishedValueMember::SetValue(TObject* AInstance, const TValue& AValue) const {
  CheckWritable();
  FAccess->SetValue(AInstance, FIndex, AValue);
}

void TPublishedValueMember::SetFromString(TObject* AInstance, const String& AText) const {
  // Checked before the text is converted, so a read-only property reports that rather than a
  // conversion error.
  CheckWritable();
  FAccess->SetValue(AInstance, FIndex, TValueHelper::FromString(AText, FType));
}

TCustomAttribute* TPublishedValueMember::GetAttribute(TClass AAttribute, bool AOrType) const noexcept {
  // An attribute on the member itself takes precedence over one on its type.
  if (TCustomAttribute* own = Attributes().Find(AAttribute)) return own;
  return AOrType ? GetTypeAttribute(FType, AAttribute) : nullptr;
}

TValueLimits TPublishedValueMember::Limits() const {
  TValueLimits limits;
  // A range settles both bounds, so separate minimum and maximum attributes are not consulted.
  // Without one, each bound stands alone: a lone minimum of 5 leaves the upper side unlimited.
  if (auto* range = GetAttribute<ValueRangeAttribute>()) {
    limits.HasMin = limits.HasMax = true;
    limits.MinValue = range->MinValue();
    limits.MaxValue = range->MaxValue();
    return limits;
  }
  if (auto* low = GetAttribute<MinValueAttribute>()) {
    limits.HasMin = true;
    limits.MinValue = low->Value();
  }
  if (auto* high = GetAttribute<MaxValueAttribute>()) {
    limits.HasMax = true;
    limits.MaxValue = high->Value();
  }
  return limits;
}

bool TPublishedProperty::IsDefault(TObject* AInstance) const {
  // The order matters: the accessor is asked to compare only when a default exists and the
  // property can be read. Otherwise the answer is false.
  return FHasDefault && FAccess->CanRead() && FAccess->Holds(AInstance, FIndex, FDefault);
}

bool TPublishedMethod::HasParameterNames() const noexcept {
  return std::all_of(FParameters.begin(), FParameters.end(), [](const TPublishedParameter& p) { return !p.Name.empty(); });
}

TValue TPublishedMethod::Invoke(TObject* AInstance, std::span<const TValue> AArgs) const {
  // The count must match exactly; no argument is filled in. A null instance is accepted for class
  // methods only.
  if (AArgs.size() != FParameters.size()) throw EInvocationError("Parameter count mismatch");
  if (!AInstance && !FIsClassMethod) throw EArgumentNilException("Method " + Name() + " needs an instance");
  return FInvoker->Invoke(AInstance, AArgs);
}

TPublishedClass::~TPublishedClass() {
  for (auto* m : FFields) delete m;
  for (auto* m : FMethods) delete m;
  for (auto* m : FProperties) delete m;
}

// ---------------------------------------------------------------------------
// Lookups

std::vector<const TPublishedProperty*> GetPublishedProperties(TClass AClass) {
  return CollectMembers<TPublishedProperty>(AClass, OwnProperties);
}
const TPublishedProperty* FindPublishedProperty(TClass AClass, const String& AName) {
  return FindMember<TPublishedProperty>(AClass, AName, OwnProperties);
}
std::vector<const TPublishedMethod*> GetPublishedMethods(TClass AClass) {
  return CollectMembers<TPublishedMethod>(AClass, OwnMethods);
}
const TPublishedMethod* FindPublishedMethod(TClass AClass, const String& AName) {
  return FindMember<TPublishedMethod>(AClass, AName, OwnMethods);
}
std::vector<const TPublishedField*> GetPublishedFields(TClass AClass) {
  return CollectMembers<TPublishedField>(AClass, OwnFields);
}
const TPublishedField* FindPublishedField(TClass AClass, const String& AName) {
  return FindMember<TPublishedField>(AClass, AName, OwnFields);
}

String GetClassUnitName(TClass AClass) {
  // A class without a registration block, or with an empty unit name, takes the name of its
  // nearest ancestor that has one.
  for (TClass c = AClass; c; c = c->ClassParent())
    if (const TPublishedClass* p = c->OwnPublished(); p && !p->UnitName().empty()) return p->UnitName();
  return String();
}

TCustomAttribute* GetClassAttribute(TClass AClass, TClass AAttribute, bool AInherited) {
  for (TClass c = AClass; c; c = c->ClassParent()) {
    if (const TPublishedClass* p = c->OwnPublished())
      if (TCustomAttribute* a = p->Attributes().Find(AAttribute)) return a;
    if (!AInherited) break;
  }
  return nullptr;
}

std::vector<TCustomAttribute*> GetClassAttributes(TClass AClass, TClass AAttribute, bool AInherited) {
  // Results run from the class up to its root, the reverse of the member lists; without AInherited
  // the walk ends after AClass itself.
  std::vector<TCustomAttribute*> result;
  for (TClass c = AClass; c; c = c->ClassParent()) {
    if (const TPublishedClass* p = c->OwnPublished())
      for (TCustomAttribute* a : p->Attributes().Items())
        if (a->InheritsFrom(AAttribute)) result.push_back(a);
    if (!AInherited) break;
  }
  return result;
}

TCustomAttribute* GetTypeAttribute(const TTypeInfo* AType, TClass AAttribute) {
  if (!AType) return nullptr;
  // Class types keep their attributes in their registration blocks, so they are answered before
  // the lock is taken.
  if (AType->Kind() == tkClass) return GetClassAttribute(AType->ClassType(), AAttribute, true);
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  auto it = r.Types.find(detail::TypeKey(AType->StdType()));
  return it == r.Types.end() ? nullptr : it->second->Find(AAttribute);
}

std::vector<TClass> GetPublishedClasses() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  // Returns a copy made under the lock, so the caller can iterate while classes come and go.
  return r.Classes;
}

// ---------------------------------------------------------------------------
// Registration

int64_t detail::CheckedOrdinal(const TValue& AValue, const TTypeInfo* ATarget) {
  const int64_t v = AValue.AsOrdinal();
  const bool negative = v < 0 && !AValue.TypeInfo()->IsUnsigned(); // else v < 0 is a UInt64 above Int64's range
  const bool huge = v < 0 && AValue.TypeInfo()->IsUnsigned();
  if (ATarget->Size() == 8) {
    // Eight-byte targets are judged by sign alone. A UInt64 of 2^64 - 1 arrives here as -1: it
    // passes unchanged to an unsigned target and is refused by a signed one, while a true -1 does
    // the opposite.
    if (ATarget->IsUnsigned() ? negative : huge) throw ERangeError();
    return v;
  }
  // The huge test is needed beside the bounds: a UInt64 of 2^64 - 5 reads as -5 and would
  // otherwise fit a signed 32-bit target.
  if (huge || v < ATarget->MinValue() || v > ATarget->MaxValue()) throw ERangeError();
  return v;
}

std::vector<TPublishedParameter> detail::MakeParameters(std::vector<const TTypeInfo*> ATypes,
                                                        std::initializer_list<const char*> ANames) {
  Assert(ANames.size() <= ATypes.size(), "More parameter names than parameters", __FILE__, __LINE__);
  std::vector<TPublishedParameter> result(ATypes.size());
  auto name = ANames.begin();
  for (size_t i = 0; i < ATypes.size(); ++i) {
    result[i].ParamType = ATypes[i];
    // Names are dealt out from the left. With two types and one name the second stays empty, and
    // HasParameterNames then answers false.
    if (name != ANames.end()) result[i].Name = *name++;
  }
  return result;
}

detail::TPublishedRegistration::TPublishedRegistration(TClass AClass, void (*APublish)(TPublishedClass&))
    : FClass(AClass) {
  Assert(AClass->OwnPublished() == nullptr, "Class " + AClass->ClassName() + " published twice", __FILE__, __LINE__);
  // The callback runs before the lock is taken, since it may look up type attributes and the mutex
  // is not recursive. Until release, the unique_ptr frees the block if the callback throws.
  auto info = std::make_unique<TPublishedClass>(AClass);
  APublish(*info);
  FInfo = info.release();
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  r.Classes.push_back(AClass);
  // Stored last and with release order, so a thread that loads the pointer with acquire order sees
  // a completely filled block.
  AClass->FPublished.store(FInfo, std::memory_order_release);
}

detail::TPublishedRegistration::~TPublishedRegistration() {
  {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    std::erase(r.Classes, FClass);
    // Cleared before the block is deleted, so a lookup that starts later no longer reaches it.
    FClass->FPublished.store(nullptr, std::memory_order_release);
  }
  delete FInfo;
}

detail::TTypeRegistration::TTypeRegistration(const std::type_info& AType, void (*APublish)(TAttributeList&))
    : FType(AType) {
  auto list = std::make_unique<TAttributeList>();
  APublish(*list);
  FAttributes = list.get();
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  // A later registration for the same type replaces the earlier list and frees it.
  r.Types.insert_or_assign(String(TypeKey(AType)), std::move(list));
}

detail::TTypeRegistration::~TTypeRegistration() {
  // Declared outside the locked scope so that the attributes are freed after the lock is released.
  std::unique_ptr<TAttributeList> list;
  {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    auto it = r.Types.find(TypeKey(FType));
    // FAttributes serves only as an identity here and is not dereferenced, because a replaced list
    // is already gone.
    if (it == r.Types.end() || it->second.get() != FAttributes) return; // replaced by a later block
    list = std::move(it->second);
    r.Types.erase(it);
  }
}

} // namespace Korvane
