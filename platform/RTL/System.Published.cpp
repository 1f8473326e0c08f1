/*
 * Attaches published properties, methods, fields and attributes to classes and types at run time
 * and answers look-ups on them. A registration block's constructor lets a callback fill a
 * TPublishedClass or attribute list, then enters it in one registry guarded by a mutex; for a
 * class it also hangs the result on the class information. Class look-ups walk from a class
 * through its ancestors by that link, while attributes of other types come from the registry's
 * map. Withdrawal undoes both, by module or by block. Pointers the look-ups return belong to the
 * registry's entries and die with them, so none may be kept past the unloading of the package that
 * published them.
 */
#include "System.Published.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include "System.Modules.h"
#include "System.SysUtils.h"

namespace Korvane {

// The exceptions of System.Published.h.
KV_EXCEPTION_IMPL(EPropertyError)
KV_EXCEPTION_IMPL(EInvocationError)

KV_CLASS_IMPL(TCustomAttribute)
KV_CLASS_IMPL(TValueAttribute)
KV_CLASS_IMPL(MinValueAttribute)
KV_CLASS_IMPL(MaxValueAttribute)
KV_CLASS_IMPL(ValueRangeAttribute)

namespace {

// The process's registry: the classes with a registration block (their
// members hang on their class information) and the attributes of types. Each
// entry remembers the module of its block: the block is withdrawn when that
// package is unloaded, or when the module's static objects go, whichever
// comes first (a library may stay mapped after its last unload).
struct TPublishedEntry {
  TClass Class;
  HMODULE Module;
  // Address of the registration block, used only as an identity to compare; it is not dereferenced
  // through this field.
  const void* Registration;
  // Owns what the class information points to, so the class must be detached before this is freed.
  std::unique_ptr<TPublishedClass> Info;
};

struct TTypeEntry {
  HMODULE Module;
  const void* Registration;
  std::unique_ptr<TAttributeList> Attributes;
};

struct TRegistry {
  std::mutex Lock;
  std::vector<TPublishedEntry> Classes;
  std::map<String, TTypeEntry, std::less<>> Types;
  // GetPublishedProperties of each class asked for, until a class's block is
  // attached or withdrawn (Generation counts those).
  std::unordered_map<TClass, std::vector<const TPublishedProperty*>> CollectedProperties;
  // Lets a reader that collected without the lock see that the classes changed meanwhile. It only
  // grows; clearing the cache alone would not reveal that.
  uint64_t Generation = 0;
  // Call with Lock held. The whole cache goes, not one class's entry, because a class's list also
  // contains members of its ancestors.
  void ClassesChanged() {
    CollectedProperties.clear();
    ++Generation;
  }
};

void WithdrawModulePublished(HMODULE AModule);

TRegistry& Registry() {
  // The static's initialiser runs once, even with several threads arriving together, so the unload
  // procedure is in place before the first entry can exist.
  static TRegistry* registry = [] {
    AddModuleUnloadProc(&WithdrawModulePublished);
    return new TRegistry; // kept to the end: packages may withdraw at exit
  }();
  return *registry;
}

// Takes the entries matching APred out of the registry (under its lock) and
// frees them outside it.
template <class P> void Withdraw(P APred) {
  // Declared outside the locked block so that they are destroyed after the guard. Freeing an entry
  // frees its attributes, and a destructor that came back to the registry would deadlock on the
  // non-recursive mutex.
  std::vector<TPublishedEntry> classes;
  std::vector<TTypeEntry> types;
  {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    r.ClassesChanged(); // also for classes without a block of their own going with a module
    for (auto it = r.Classes.begin(); it != r.Classes.end();) {
      if (!APred(it->Module, it->Registration)) {
        ++it;
        continue;
      }
      // Clears the class's pointer while the information is still alive; it is freed only when the
      // local vector goes.
      detail::TPublishedRegistration::Detach(it->Class);
      classes.push_back(std::move(*it));
      it = r.Classes.erase(it);
    }
    for (auto it = r.Types.begin(); it != r.Types.end();) {
      if (!APred(it->second.Module, it->second.Registration)) {
        ++it;
        continue;
      }
      types.push_back(std::move(it->second));
      it = r.Types.erase(it);
    }
  }
}

void WithdrawModulePublished(HMODULE AModule) {
  Withdraw([AModule](HMODULE AEntryModule, const void*) { return AEntryModule == AModule; });
}

// Finds nothing when the unload procedure has already taken the block's entry, so the two ways of
// withdrawing may both run, in either order.
void WithdrawRegistration(const void* ARegistration) {
  Withdraw([ARegistration](HMODULE, const void* AEntry) { return AEntry == ARegistration; });
}

template <class M> const M* FindOwnMember(std::span<const M* const> AMembers, const String& AName) {
  for (const M* m : AMembers)
    if (SameText(m->Name(), AName)) return m;
  return nullptr;
}

// The class and its ancestors, the root first.
std::vector<const TPublishedClass*> PublishedChain(TClass AClass) {
  std::vector<const TPublishedClass*> chain;
  // Classes without a block are skipped, so the chain may be shorter than the ancestry, or empty.
  for (TClass c = AClass; c; c = c->ClassParent())
    if (const TPublishedClass* p = c->OwnPublished()) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Members of the chain, inherited first; a redeclared name keeps its place.
template <class M, class F> std::vector<const M*> CollectMembers(TClass AClass, F AOwn) {
  std::vector<const M*> result;
  for (const TPublishedClass* p : PublishedChain(AClass))
    for (const M* m : AOwn(p)) {
      // With a root publishing A, B and a descendant publishing B, C, the result is A, the
      // descendant's B, C.
      auto same = std::find_if(result.begin(), result.end(), [m](const M* r) { return SameText(r->Name(), m->Name()); });
      if (same != result.end()) *same = m;
      else result.push_back(m);
    }
  return result;
}

// Starts at the class itself, so a redeclared member hides the inherited one. Answers nullptr when
// no class of the chain has the name.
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
  // The list owns its attributes and frees them in reverse order of adding.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) (*it)->Free();
}

void TAttributeList::Add(TCustomAttribute* AAttribute) {
  // Null is dropped here, which lets the searches call InheritsFrom on each item unchecked.
  if (AAttribute) FItems.push_back(AAttribute);
}

// An attribute of a descendant class matches too; among several matches the one added first wins.
TCustomAttribute* TAttributeList::Find(TClass AClass) const noexcept {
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
  // Checked before the text is converted, so a read-only member is reported as such even when the
  // text is no valid value.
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
  // A range settles both ends and ends the search: a range of 1 to 10 beside a minimum of 5 gives
  // 1 to 10. Without it the two ends are looked up independently, and one may stay unset.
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
  // The order matters: the accessor is asked to compare only when there is a default and the value
  // can be read. A write-only property is therefore never at its default.
  return FHasDefault && FAccess->CanRead() && FAccess->Holds(AInstance, FIndex, FDefault);
}

bool TPublishedMethod::HasParameterNames() const noexcept {
  // Also true for a method without parameters, as all_of is for an empty range.
  return std::all_of(FParameters.begin(), FParameters.end(), [](const TPublishedParameter& p) { return !p.Name.empty(); });
}

TValue TPublishedMethod::Invoke(TObject* AInstance, std::span<const TValue> AArgs) const {
  // Checked before the invoker sees the arguments; the count must match exactly, as no defaults
  // are filled in.
  if (AArgs.size() != FParameters.size()) throw EInvocationError("Parameter count mismatch");
  // Only a class method may be invoked with a null instance.
  if (!AInstance && !FIsClassMethod) throw EArgumentNilException("Method " + Name() + " needs an instance");
  return FInvoker->Invoke(AInstance, AArgs);
}

TPublishedClass::~TPublishedClass() {
  for (auto* m : FFields) delete m;
  for (auto* m : FMethods) delete m;
  for (auto* m : FProperties) delete m;
}

TPublishedProperty& TPublishedClass::AddProperty(String AName, const TTypeInfo* AType,
                                                 std::unique_ptr<detail::TValueAccessor> AAccess) {
  // Compares with this class's own properties only; publishing an inherited name again is how a
  // descendant overrides it. This must come before AName is moved from below.
  for (const TPublishedProperty* p : FProperties)
    Assert(p->Name() != AName, "Property " + AName + " published twice", __FILE__, __LINE__);
  auto* prop = new TPublishedProperty(std::move(AName), FClass, AType, std::move(AAccess));
  FProperties.push_back(prop);
  // The reference stays good while more properties are added, since the vector holds pointers and
  // growing it does not move the objects.
  return *prop;
}

TPublishedField& TPublishedClass::AddField(String AName, const TTypeInfo* AType,
                                           std::unique_ptr<detail::TValueAccessor> AAccess) {
  auto* field = new TPublishedField(std::move(AName), FClass, AType, std::move(AAccess));
  FFields.push_back(field);
  return *field;
}

// ---------------------------------------------------------------------------
// Lookups

std::vector<const TPublishedProperty*> GetPublishedProperties(TClass AClass) {
  // Collected once per class while no registration comes or goes: writing and
  // reading documents asks for every object.
  TRegistry& r = Registry();
  uint64_t generation = 0;
  {
    std::lock_guard guard(r.Lock);
    if (auto it = r.CollectedProperties.find(AClass); it != r.CollectedProperties.end()) return it->second;
    // Taken under the same lock as the failed look-up, so a later change to the classes is certain
    // to show as a different number.
    generation = r.Generation;
  }
  // Runs without the lock, so other threads are not held up by the walk.
  std::vector<const TPublishedProperty*> collected = CollectMembers<TPublishedProperty>(AClass, OwnProperties);
  std::lock_guard guard(r.Lock);
  // If the number was 7 and a block came or went meanwhile, it is now 8 and the list is returned
  // but not cached, since it may be out of date. When another thread stored the class first,
  // emplace keeps that entry.
  if (r.Generation == generation) r.CollectedProperties.emplace(AClass, collected);
  return collected;
}
const TPublishedProperty* FindPublishedProperty(TClass AClass, const String& AName) {
  return FindMember<TPublishedProperty>(AClass, AName, OwnProperties);
}
// Methods overload: the methods of one name a class declares are all kept,
// in their order; a descendant that declares the name replaces the inherited
// ones (at the place of the first).
std::vector<const TPublishedMethod*> GetPublishedMethods(TClass AClass) {
  std::vector<const TPublishedMethod*> result;
  for (const TPublishedClass* p : PublishedChain(AClass)) {
    const std::span<const TPublishedMethod* const> own = p->Methods();
    for (size_t i = 0; i < own.size(); ++i) {
      const TPublishedMethod* m = own[i];
      // True when this same class already declared the name earlier, in which case the method
      // joins that one instead of replacing it.
      const bool overload = std::any_of(own.begin(), own.begin() + i, [m](const TPublishedMethod* o) {
        return SameText(o->Name(), m->Name());
      });
      if (overload) {
        auto last = std::find_if(result.rbegin(), result.rend(), [m](const TPublishedMethod* r) {
          return SameText(r->Name(), m->Name());
        });
        // The base of a reverse iterator is the position after the element it names, so the method
        // lands right behind the last of its name. There is one, because the earlier overload was
        // placed in a previous round.
        result.insert(last.base(), m);
        continue;
      }
      auto same = std::find_if(result.begin(), result.end(), [m](const TPublishedMethod* r) { return SameText(r->Name(), m->Name()); });
      if (same == result.end()) {
        result.push_back(m);
        continue;
      }
      *same = m;
      // Drops the remaining inherited overloads. With Open1, Open2, Close inherited and Open3,
      // Open4 declared, Open3 takes the place of Open1 and Open2 is erased here; Open4 is then
      // inserted behind it, giving Open3, Open4, Close.
      std::erase_if(result, [&](const TPublishedMethod* r) { return r != m && SameText(r->Name(), m->Name()); });
    }
  }
  return result;
}
// For an overloaded name, answers the first one declared by the nearest class that has it.
const TPublishedMethod* FindPublishedMethod(TClass AClass, const String& AName) {
  return FindMember<TPublishedMethod>(AClass, AName, OwnMethods);
}
std::vector<const TPublishedField*> GetPublishedFields(TClass AClass) {
  return CollectMembers<TPublishedField>(AClass, OwnFields);
}
const TPublishedField* FindPublishedField(TClass AClass, const String& AName) {
  return FindMember<TPublishedField>(AClass, AName, OwnFields);
}

// A class without a unit name of its own answers its nearest ancestor's; empty when none has one.
String GetClassUnitName(TClass AClass) {
  for (TClass c = AClass; c; c = c->ClassParent())
    if (const TPublishedClass* p = c->OwnPublished(); p && !p->UnitName().empty()) return p->UnitName();
  return String();
}

TCustomAttribute* GetClassAttribute(TClass AClass, TClass AAttribute, bool AInherited) {
  for (TClass c = AClass; c; c = c->ClassParent()) {
    if (const TPublishedClass* p = c->OwnPublished())
      if (TCustomAttribute* a = p->Attributes().Find(AAttribute)) return a;
    // Tested after the class itself was searched, so without AInherited exactly one class is
    // looked at.
    if (!AInherited) break;
  }
  return nullptr;
}

// Attributes of the class come first, then those of each ancestor upwards. Nothing is merged: an
// ancestor's attribute stays in the list beside one of the same class nearer by.
std::vector<TCustomAttribute*> GetClassAttributes(TClass AClass, TClass AAttribute, bool AInherited) {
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
  // Class types keep their attributes in their class block, not in the map, and inherited ones
  // count. This path returns before the registry lock is taken.
  if (AType->Kind() == tkClass) return GetClassAttribute(AType->ClassType(), AAttribute, true);
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  // Keyed through the standard type information, not the TTypeInfo address, which can differ
  // between libraries for one type.
  auto it = r.Types.find(detail::TypeKey(AType->StdType()));
  return it == r.Types.end() ? nullptr : it->second.Attributes->Find(AAttribute);
}

std::vector<TCustomAttribute*> GetTypeAttributes(const TTypeInfo* AType, TClass AAttribute) {
  if (!AType) return {};
  if (AType->Kind() == tkClass) return GetClassAttributes(AType->ClassType(), AAttribute, true);
  std::vector<TCustomAttribute*> result;
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  auto it = r.Types.find(detail::TypeKey(AType->StdType()));
  if (it != r.Types.end())
    for (TCustomAttribute* a : it->second.Attributes->Items())
      if (a->InheritsFrom(AAttribute)) result.push_back(a);
  return result;
}

// Returns a copy in order of registration, so the caller can walk it without the lock.
std::vector<TClass> GetPublishedClasses() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  std::vector<TClass> classes;
  for (const TPublishedEntry& e : r.Classes) classes.push_back(e.Class);
  return classes;
}

// ---------------------------------------------------------------------------
// Registration

int64_t detail::CheckedOrdinal(const TValue& AValue, const TTypeInfo* ATarget) {
  const int64_t v = AValue.AsOrdinal();
  const bool negative = v < 0 && !AValue.TypeInfo()->IsUnsigned(); // else v < 0 is a UInt64 above Int64's range
  const bool huge = v < 0 && AValue.TypeInfo()->IsUnsigned();
  // An 8-byte target needs only the sign test: an Int64 of -1 is refused for UInt64, and a UInt64
  // of 2^63 for Int64.
  if (ATarget->Size() == 8) {
    if (ATarget->IsUnsigned() ? negative : huge) throw ERangeError();
    return v;
  }
  // The huge test cannot be left to the bounds: the largest UInt64 reads as -1 here, which would
  // pass for a signed byte's -128 to 127.
  if (huge || v < ATarget->MinValue() || v > ATarget->MaxValue()) throw ERangeError();
  return v;
}

std::vector<TPublishedParameter> detail::MakeParameters(std::vector<const TTypeInfo*> ATypes,
                                                        std::initializer_list<const char*> ANames) {
  // Fewer names than types is allowed. With three types and two names the third name stays empty,
  // and HasParameterNames then answers false.
  Assert(ANames.size() <= ATypes.size(), "More parameter names than parameters", __FILE__, __LINE__);
  std::vector<TPublishedParameter> result(ATypes.size());
  auto name = ANames.begin();
  for (size_t i = 0; i < ATypes.size(); ++i) {
    result[i].ParamType = ATypes[i];
    if (name != ANames.end()) result[i].Name = *name++;
  }
  return result;
}

detail::TPublishedRegistration::TPublishedRegistration(TClass AClass, void (*APublish)(TPublishedClass&)) {
  Assert(AClass->OwnPublished() == nullptr, "Class " + AClass->ClassName() + " published twice", __FILE__, __LINE__);
  auto info = std::make_unique<TPublishedClass>(AClass);
  // Runs before the lock is taken, so the callback may itself use the registry. If it throws, the
  // information is freed and the class is left untouched.
  APublish(*info);
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  // Release order makes the filled-in members visible to a thread that loads the pointer with
  // acquire. The pointer has to be read here, before the move below empties info.
  AClass->FPublished.store(info.get(), std::memory_order_release);
  r.ClassesChanged();
  // The module is found from the block's own address, so the block must be a static object of the
  // library that publishes the class; otherwise unloading would not match the entry.
  r.Classes.push_back({AClass, FindHInstance(this), this, std::move(info)});
}

detail::TPublishedRegistration::~TPublishedRegistration() { WithdrawRegistration(this); }

// Withdraw calls this with the registry lock held, before the information is freed.
void detail::TPublishedRegistration::Detach(TClass AClass) { AClass->FPublished.store(nullptr, std::memory_order_release); }

detail::TTypeRegistration::TTypeRegistration(const std::type_info& AType, void (*APublish)(TAttributeList&)) {
  auto list = std::make_unique<TAttributeList>();
  APublish(*list);
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  // A later block for the same type replaces the earlier attributes. The earlier block's
  // destructor then finds no entry with its address and leaves the new one alone. No cache is
  // cleared, as type attributes are looked up afresh each time.
  r.Types.insert_or_assign(String(TypeKey(AType)), TTypeEntry{FindHInstance(this), this, std::move(list)});
}

detail::TTypeRegistration::~TTypeRegistration() { WithdrawRegistration(this); }

} // namespace Korvane
