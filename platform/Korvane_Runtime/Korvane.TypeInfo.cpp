/*
 * Wraps the runtime's type handles and the registry's published members in reference-counted
 * information objects. GetTypeInfo picks a wrapper by type kind, while GetClassTypeInfo starts
 * from a class reference and takes its handle from a lazily made, locked table shared by the
 * process. A class wrapper lists its members by passing registry entries to the GetMemberInfo
 * family, and the wrappers made there forward to the entry they hold. TMemberInfo and
 * TValueMemberInfo add the attribute search, the defaults and the "is it still the default" test
 * on top of those wrappers. GetSuggestedBound and the trimmed float text at the end stand apart
 * from this.
 */
#include "Korvane.TypeInfo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TMemberInfo)
KV_CLASS_IMPL(TValueMemberInfo)

namespace {

void AppendUnique(std::vector<TCustomAttribute*>& AList, std::vector<TCustomAttribute*> AMore) {
  AList.insert(AList.end(), AMore.begin(), AMore.end());
}

// ---------------------------------------------------------------------------
// Type information objects

template <class I> class TTypeInfoImpl : public TInterfacedObject, public I {
public:
  // The handle is held as a plain pointer and not owned, so it must outlive this object.
  explicit TTypeInfoImpl(const TTypeInfo* AType) : FType(AType) {}

  const TTypeInfo* GetHandle() override { return FType; }
  TTypeKind GetKind() override { return FType->Kind(); }
  String GetName() override { return FType->Name(); }
  // AOrSame decides only the case of equal types: with false the test is for a true descendant.
  // Beyond equality only class types can inherit, so two different ordinal or interface types
  // always answer false here.
  bool InheritsFrom(const Ref<ITypeInfo>& AType, bool AOrSame) override {
    if (!AType) return false;
    const TTypeInfo* other = AType->GetHandle();
    if (SameTypeHandle(FType, other)) return AOrSame;
    return FType->Kind() == tkClass && other && other->Kind() == tkClass && FType->ClassType()->InheritsFrom(other->ClassType());
  }
  bool IsSame(const Ref<ITypeInfo>& AType) override { return AType && SameTypeHandle(FType, AType->GetHandle()); }
  HMODULE GetModule() override { return GetTypeModule(FType); }
  std::vector<TCustomAttribute*> GetCustomAttributes(TClass AAttribute) override {
    return GetTypeAttributes(FType, AAttribute);
  }
  TCustomAttribute* GetCustomAttribute(TClass AAttribute) override { return GetTypeAttribute(FType, AAttribute); }

protected:
  const TTypeInfo* FType;
};

class TPlainTypeInfo final : public TTypeInfoImpl<ITypeInfo> {
  KV_CLASS_INLINE(TPlainTypeInfo, TInterfacedObject, ITypeInfo)
public:
  using TTypeInfoImpl::TTypeInfoImpl;
};

template <class I> class TOrdinalTypeInfoImpl : public TTypeInfoImpl<I> {
public:
  using TTypeInfoImpl<I>::TTypeInfoImpl;
  int64_t GetMinValue() override { return this->FType->MinValue(); }
  int64_t GetMaxValue() override { return this->FType->MaxValue(); }
  bool GetIsUnsigned() override { return this->FType->IsUnsigned(); }
};

class TOrdinalTypeInfo final : public TOrdinalTypeInfoImpl<IOrdinalTypeInfo> {
  KV_CLASS_INLINE(TOrdinalTypeInfo, TInterfacedObject, IOrdinalTypeInfo, ITypeInfo)
public:
  using TOrdinalTypeInfoImpl::TOrdinalTypeInfoImpl;
};

class TEnumerationTypeInfo final : public TOrdinalTypeInfoImpl<IEnumerationTypeInfo> {
  KV_CLASS_INLINE(TEnumerationTypeInfo, TInterfacedObject, IEnumerationTypeInfo, IOrdinalTypeInfo, ITypeInfo)
public:
  using TOrdinalTypeInfoImpl::TOrdinalTypeInfoImpl;
  std::vector<String> GetNames() override { return GetEnumNames(FType); }
  String GetNameOf(int64_t AValue) override { return GetEnumName(FType, AValue); }
  int64_t GetValueOf(const String& AName) override { return GetEnumValue(FType, AName); }
};

class TSetTypeInfo final : public TTypeInfoImpl<ISetTypeInfo> {
  KV_CLASS_INLINE(TSetTypeInfo, TInterfacedObject, ISetTypeInfo, ITypeInfo)
public:
  using TTypeInfoImpl::TTypeInfoImpl;
  // Nil when the set's handle carries no element type, since GetTypeInfo answers nil for a nil
  // handle.
  Ref<ITypeInfo> GetElementType() override { return GetTypeInfo(FType->ElementType()); }
};

class TInterfaceTypeInfo final : public TTypeInfoImpl<IInterfaceTypeInfo> {
  KV_CLASS_INLINE(TInterfaceTypeInfo, TInterfacedObject, IInterfaceTypeInfo, ITypeInfo)
public:
  using TTypeInfoImpl::TTypeInfoImpl;
  bool GetHasGUID() override { return FType->HasGuid(); }
  // A default TGUID stands for "none", so ask GetHasGUID before relying on the value.
  TGUID GetGUID() override { return FType->HasGuid() ? FType->Guid() : TGUID(); }
};

class TFloatTypeInfo final : public TTypeInfoImpl<IFloatTypeInfo> {
  KV_CLASS_INLINE(TFloatTypeInfo, TInterfacedObject, IFloatTypeInfo, ITypeInfo)
public:
  using TTypeInfoImpl::TTypeInfoImpl;
  TFloatType GetFloatType() override { return FType->FloatType(); }
};

// A class's type information: a class reference with no TTypeInfo of its
// own is described through a TTypeInfo made for it and kept per class.
const TTypeInfo* ClassTypeHandle(TClass AClass);

// Keeps the class reference beside the handle because one class can be described by two handles:
// the one GetTypeInfo was given and the one ClassTypeHandle made. Name, module, ancestry and
// attributes are therefore taken from FClass, and GetHandle is no key for comparing classes.
class TClassTypeInfo final : public TTypeInfoImpl<IClassTypeInfo> {
  KV_CLASS_INLINE(TClassTypeInfo, TInterfacedObject, IClassTypeInfo, ITypeInfo)
public:
  TClassTypeInfo(const TTypeInfo* AType, TClass AClass) : TTypeInfoImpl(AType), FClass(AClass) {}

  String GetName() override { return FClass->ClassName(); }
  HMODULE GetModule() override { return FClass->Module(); }
  // Compares class references instead of handles, so an object from GetTypeInfo and one from
  // GetClassTypeInfo for the same class count as the same type. Anything that does not offer
  // IClassTypeInfo, nil included, answers false.
  bool InheritsFrom(const Ref<ITypeInfo>& AType, bool AOrSame) override {
    Ref<IClassTypeInfo> other = AType.Query<IClassTypeInfo>();
    if (!other) return false;
    if (other->GetClass() == FClass) return AOrSame;
    return FClass->InheritsFrom(other->GetClass());
  }
  bool IsSame(const Ref<ITypeInfo>& AType) override {
    Ref<IClassTypeInfo> other = AType.Query<IClassTypeInfo>();
    return other && other->GetClass() == FClass;
  }
  // The generic attribute queries include inherited attributes; GetClassAttributes and
  // GetClassAttribute leave that choice to the caller.
  std::vector<TCustomAttribute*> GetCustomAttributes(TClass AAttribute) override {
    return ::Korvane::GetClassAttributes(FClass, AAttribute, true);
  }
  TCustomAttribute* GetCustomAttribute(TClass AAttribute) override {
    return ::Korvane::GetClassAttribute(FClass, AAttribute, true);
  }

  TClass GetClass() override { return FClass; }
  // Without an ancestor the answer is -1, as 0 would read as a real distance.
  int32_t GetInheritanceDistance(TClass AAncestor) override {
    return AAncestor ? FClass->InheritanceDistance(AAncestor) : -1;
  }
  std::vector<TCustomAttribute*> GetClassAttributes(TClass AAttribute, bool AInherited) override {
    return ::Korvane::GetClassAttributes(FClass, AAttribute, AInherited);
  }
  TCustomAttribute* GetClassAttribute(TClass AAttribute, bool AInherited) override {
    return ::Korvane::GetClassAttribute(FClass, AAttribute, AInherited);
  }
  bool HasClassAttribute(TClass AAttribute, bool AInherited) override {
    return ::Korvane::HasClassAttribute(FClass, AAttribute, AInherited);
  }
  // Grouped by kind: properties first, then methods, then fields, each group in the order the
  // registry gives.
  std::vector<Ref<IMemberInfo>> GetMembers() override {
    std::vector<Ref<IMemberInfo>> result;
    for (const TPublishedProperty* p : GetPublishedProperties(FClass)) result.push_back(GetMemberInfo(p));
    for (const TPublishedMethod* m : GetPublishedMethods(FClass)) result.push_back(GetMemberInfo(m));
    for (const TPublishedField* f : GetPublishedFields(FClass)) result.push_back(GetMemberInfo(f));
    return result;
  }
  std::vector<Ref<IPropertyInfo>> GetProperties() override {
    std::vector<Ref<IPropertyInfo>> result;
    for (const TPublishedProperty* p : GetPublishedProperties(FClass)) result.push_back(GetPropertyInfo(p));
    return result;
  }
  std::vector<Ref<IMethodInfo>> GetMethods() override {
    std::vector<Ref<IMethodInfo>> result;
    for (const TPublishedMethod* m : GetPublishedMethods(FClass)) result.push_back(GetMethodInfo(m));
    return result;
  }
  std::vector<Ref<IFieldInfo>> GetFields() override {
    std::vector<Ref<IFieldInfo>> result;
    for (const TPublishedField* f : GetPublishedFields(FClass)) result.push_back(GetFieldInfo(f));
    return result;
  }
  Ref<IPropertyInfo> GetProperty(const String& AName) override {
    const TPublishedProperty* p = FindPublishedProperty(FClass, AName);
    return p ? GetPropertyInfo(p) : Ref<IPropertyInfo>();
  }
  Ref<IMethodInfo> GetMethod(const String& AName) override {
    const TPublishedMethod* m = FindPublishedMethod(FClass, AName);
    return m ? GetMethodInfo(m) : Ref<IMethodInfo>();
  }
  // Only properties whose own type is a class are looked at; a nil AClass accepts all of those,
  // otherwise the property's class must be AClass or descend from it.
  std::vector<Ref<IPropertyInfo>> GetClassProperties(TClass AClass) override {
    std::vector<Ref<IPropertyInfo>> result;
    for (const TPublishedProperty* p : GetPublishedProperties(FClass)) {
      const TTypeInfo* t = p->PropType();
      if (t->Kind() == tkClass && (!AClass || t->ClassType()->InheritsFrom(AClass))) result.push_back(GetPropertyInfo(p));
    }
    return result;
  }
  // Walks from the class up to its root and keeps the first sight of each identifier. An interface
  // named by both a class and its ancestor is listed once, at the descendant's place.
  std::vector<TGUID> GetInterfaces() override {
    std::vector<TGUID> result;
    for (TClass c = FClass; c; c = c->ClassParent())
      for (const TInterfaceEntry& e : c->Interfaces())
        if (std::find(result.begin(), result.end(), e.IID) == result.end()) result.push_back(e.IID);
    return result;
  }

private:
  TClass FClass;
};

// ---------------------------------------------------------------------------
// Member information objects over the registry

class TPropertyInfo final : public TValueMemberInfo, public ISinglePropertyInfo, public IValueLimitsInfo {
  KV_CLASS_INLINE(TPropertyInfo, TValueMemberInfo, ISinglePropertyInfo, TVia<IPropertyInfo, ISinglePropertyInfo>,
                  IValueLimitsInfo)
public:
  explicit TPropertyInfo(const TPublishedProperty* AProperty) : TValueMemberInfo(AProperty), FProperty(AProperty) {}
  KV_MEMBER_INFO_FORWARD(TValueMemberInfo)

  TValue GetValue(TObject* AInstance) override { return FProperty->GetValue(AInstance); }
  void SetValue(TObject* AInstance, const TValue& AValue) override { FProperty->SetValue(AInstance, AValue); }
  void SetFromString(TObject* AInstance, const String& AText) override { FProperty->SetFromString(AInstance, AText); }

  bool GetIsReadable() override { return FProperty->IsReadable(); }
  bool GetIsWritable() override { return FProperty->IsWritable(); }
  bool IsReadable() override { return FProperty->IsReadable(); }
  bool IsWritable() override { return FProperty->IsWritable(); }
  bool HasRead() override { return FProperty->IsReadable(); }
  bool HasWrite() override { return FProperty->IsWritable(); }
  bool HasStored() override { return FProperty->HasStored(); }
  bool IsStored(TObject* AInstance) override { return FProperty->IsStored(AInstance); }

  // True when at least one bound is set, so a caller must not take it to mean that both
  // GetMinValue and GetMaxValue hold a real limit.
  bool GetLimitsKnown() override {
    const TValueLimits l = FProperty->Limits();
    return l.HasMin || l.HasMax;
  }
  TValue GetMinValue() override { return FProperty->Limits().MinValue; }
  TValue GetMaxValue() override { return FProperty->Limits().MaxValue; }

protected:
  const TTypeInfo* GetMemberType() override { return FProperty->PropType(); }
  // AValue is written only on success. GetDefault and GetHasDefault call this before they look at
  // attributes, so a default declared with the property wins over a DefaultAttribute.
  bool GetDeclaredDefault(TValue& AValue) override {
    if (!FProperty->HasDefault()) return false;
    AValue = FProperty->Default();
    return true;
  }
  bool HasStoredRule() override { return FProperty->HasStored(); }
  bool StoredBy(TObject* AInstance) override { return FProperty->IsStored(AInstance); }
private:
  const TPublishedProperty* FProperty;
};

// Supplies only access and type. It does not override the hooks for a declared default or a stored
// rule, so a field keeps what TValueMemberInfo does for these.
class TFieldInfo final : public TValueMemberInfo, public IFieldInfo {
  KV_CLASS_INLINE(TFieldInfo, TValueMemberInfo, IFieldInfo)
public:
  explicit TFieldInfo(const TPublishedField* AField) : TValueMemberInfo(AField), FField(AField) {}
  KV_MEMBER_INFO_FORWARD(TValueMemberInfo)

  TValue GetValue(TObject* AInstance) override { return FField->GetValue(AInstance); }
  void SetValue(TObject* AInstance, const TValue& AValue) override { FField->SetValue(AInstance, AValue); }
  void SetFromString(TObject* AInstance, const String& AText) override { FField->SetFromString(AInstance, AText); }

protected:
  const TTypeInfo* GetMemberType() override { return FField->FieldType(); }

private:
  const TPublishedField* FField;
};

class TMethodInfo final : public TMemberInfo, public IMethodInfo {
  KV_CLASS_INLINE(TMethodInfo, TMemberInfo, IMethodInfo)
public:
  explicit TMethodInfo(const TPublishedMethod* AMethod) : TMemberInfo(AMethod), FMethod(AMethod) {}
  KV_MEMBER_INFO_FORWARD(TMemberInfo)


  TMethodKind GetMethodKind() override { return FMethod->MethodKind(); }
  std::vector<TMethodParameterInfo> GetParameters() override {
    std::vector<TMethodParameterInfo> result;
    // A parameter registered without a type still gets its entry, with a nil type, so positions
    // match the method's parameter list.
    for (const TPublishedParameter& p : FMethod->Parameters()) result.push_back({p.Name, ::Korvane::GetTypeInfo(p.ParamType)});
    return result;
  }
  bool GetHasExtendedInfo() override { return FMethod->HasParameterNames(); }
  Ref<ITypeInfo> GetReturnType() override { return ::Korvane::GetTypeInfo(FMethod->ReturnType()); }
  // A procedure has no return type, so the pointer is tested before its kind is read.
  bool GetReturnsInterface() override { return FMethod->ReturnType() && FMethod->ReturnType()->Kind() == tkInterface; }
  TValue Invoke(TObject* AInstance, std::span<const TValue> AArgs) override { return FMethod->Invoke(AInstance, AArgs); }

protected:
  // A method's type is its result type (nil for a procedure).
  const TTypeInfo* GetMemberType() override { return FMethod->ReturnType(); }

private:
  const TPublishedMethod* FMethod;
};

// Class type handles: one TTypeInfo per class, made on first use (a class's
// TTypeInfo from TypeInfo<C*>() may live in any library; this one lives
// here). The shared context is kept to the end of the process unless
// GReleaseContxtOnShutdown asks for its release as the program ends.
struct TClassHandles {
  std::mutex Lock;
  std::vector<std::pair<TClass, std::unique_ptr<TTypeInfo>>> Items;
};
std::atomic<TClassHandles*> gClassHandles{nullptr};
// Made on first use without a lock. If two threads arrive together, both allocate, one exchange
// succeeds, and the failed exchange loads the winner's pointer into h; the loser then deletes its
// own table, so both threads return the same one.
TClassHandles& ClassHandles() {
  TClassHandles* h = gClassHandles.load();
  if (!h) {
    auto* made = new TClassHandles;
    if (gClassHandles.compare_exchange_strong(h, made)) h = made;
    else delete made;
  }
  return *h;
}
// Its destructor runs with the static objects as the program ends and reads the flag only then.
// Deleting the table frees the handles ClassTypeHandle gave out, so no information object may use
// one after that. The pointer is swapped for nil first, so the freed table can no longer be
// reached through it.
struct TClassHandlesRelease {
  ~TClassHandlesRelease() {
    if (GReleaseContxtOnShutdown) delete gClassHandles.exchange(nullptr);
  }
} gClassHandlesRelease;

// AClass must not be nil; GetClassTypeInfo checks that. Search and insertion happen under one
// lock, so two threads asking for the same new class get the same handle. The search is linear
// over the classes asked for so far.
const TTypeInfo* ClassTypeHandle(TClass AClass) {
  TClassHandles& h = ClassHandles();
  std::lock_guard guard(h.Lock);
  for (auto& [cls, info] : h.Items)
    if (cls == AClass) return info.get();
  // Starts from the description of a TObject reference, which makes the kind and the value
  // operations those of a class type, then puts this class's name and reference in place.
  TTypeInfo::TInit init = detail::MakeTypeInit<TObject*>();
  init.Name = AClass->ClassName();
  init.ClassType = AClass;
  h.Items.emplace_back(AClass, std::make_unique<TTypeInfo>(std::move(init)));
  return h.Items.back().second.get();
}

// A nil AAttribute takes everything. Otherwise descendants of the asked class match too, and the
// order of AList is kept.
std::vector<TCustomAttribute*> OfClass(std::span<TCustomAttribute* const> AList, TClass AAttribute) {
  std::vector<TCustomAttribute*> result;
  for (TCustomAttribute* a : AList)
    if (!AAttribute || a->InheritsFrom(AAttribute)) result.push_back(a);
  return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Types

Ref<ITypeInfo> GetTypeInfo(const TTypeInfo* AType) {
  if (!AType) return {};
  // The kind decides which interface beyond ITypeInfo the result can be queried for; kinds not
  // named here get the plain one. Nothing is cached, so compare two results with IsSame and not by
  // reference.
  switch (AType->Kind()) {
  case tkClass:
    return Ref<ITypeInfo>(TClassTypeInfo::Create(AType, AType->ClassType()));
  case tkEnumeration:
    return Ref<ITypeInfo>(TEnumerationTypeInfo::Create(AType));
  case tkInteger:
  case tkChar:
  case tkWChar:
  case tkInt64:
    return Ref<ITypeInfo>(TOrdinalTypeInfo::Create(AType));
  case tkSet:
    return Ref<ITypeInfo>(TSetTypeInfo::Create(AType));
  case tkInterface:
    return Ref<ITypeInfo>(TInterfaceTypeInfo::Create(AType));
  case tkFloat:
    return Ref<ITypeInfo>(TFloatTypeInfo::Create(AType));
  default:
    return Ref<ITypeInfo>(TPlainTypeInfo::Create(AType));
  }
}

// Serves callers that have only a class reference: the handle comes from ClassTypeHandle, so it
// may differ from the handle of an object GetTypeInfo made for the same class.
Ref<IClassTypeInfo> GetClassTypeInfo(TClass AClass) {
  if (!AClass) return {};
  return Ref<IClassTypeInfo>(TClassTypeInfo::Create(ClassTypeHandle(AClass), AClass));
}

HMODULE GetTypeModule(const TTypeInfo* AType) {
  if (!AType) return 0;
  // For a class the module is the one that holds the class itself, wherever the handle lives. A
  // class handle without a class reference falls through to the lookup by address.
  if (AType->Kind() == tkClass && AType->ClassType()) return AType->ClassType()->Module();
  return FindHInstance(AType);
}

// An object that describes itself through IDynamicTypeInfo comes first; if it answers nil, the
// description of its actual class is used. A nil object gives nil.
Ref<IClassTypeInfo> TRttiObjectHelper::TypeInfo(TObject* AObject) {
  if (!AObject) return {};
  Ref<IDynamicTypeInfo> dynamic;
  if (Supports(AObject, dynamic))
    if (Ref<IClassTypeInfo> own = dynamic->GetTypeInfo()) return own;
  return GetClassTypeInfo(AObject->ClassType());
}

// ---------------------------------------------------------------------------
// TMemberInfo

HMODULE TMemberInfo::GetPackage() {
  // A member with no registry entry behind it has no declaring class, so the module of its type
  // stands in.
  return FMember ? FMember->DeclaringClass()->Module() : GetTypeModule(GetMemberType());
}

std::vector<TCustomAttribute*> TMemberInfo::GetCustomAttributes() { return OfClass(OwnAttributes(), nullptr); }

std::vector<TCustomAttribute*> TMemberInfo::GetCustomAttributes(TClass AAttribute) {
  return OfClass(OwnAttributes(), AAttribute);
}

bool TMemberInfo::GetCustomAttribute(TClass AAttribute, TCustomAttribute*& AResult) {
  return GetCustomAttribute(AAttribute, AResult, false);
}

bool TMemberInfo::HasCustomAttribute(TClass AAttribute) { return HasCustomAttribute(AAttribute, false); }

String TMemberInfo::GetDisplayName() {
  TCustomAttribute* a = nullptr;
  // Looks at the member alone (AInherit false): a name attribute on the member's type would
  // otherwise become the label of every member of that type.
  if (GetCustomAttribute(NameAttribute::ClassInfo(), a, false)) return static_cast<NameAttribute*>(a)->Name();
  return GetName();
}

// The member's own attributes win, the first match in their order. AInherit here means going on to
// the attributes of the member's type, not to an ancestor's member. AResult is nil whenever the
// answer is false.
bool TMemberInfo::GetCustomAttribute(TClass AAttribute, TCustomAttribute*& AResult, bool AInherit) {
  AResult = nullptr;
  for (TCustomAttribute* a : OwnAttributes())
    if (a->InheritsFrom(AAttribute)) {
      AResult = a;
      return true;
    }
  if (AInherit) AResult = GetTypeAttribute(GetMemberType(), AAttribute);
  return AResult != nullptr;
}

bool TMemberInfo::HasCustomAttribute(TClass AAttribute, bool AInherit) {
  TCustomAttribute* a = nullptr;
  return GetCustomAttribute(AAttribute, a, AInherit);
}

// The member's own attributes come before those of its type, so a caller that takes the first
// match gets the more specific one.
std::vector<TCustomAttribute*> TMemberInfo::GetMemberAccessAttributes() {
  std::vector<TCustomAttribute*> result = GetCustomAttributes();
  AppendUnique(result, GetTypeAttributes(GetMemberType(), TCustomAttribute::ClassInfo()));
  return result;
}

// ---------------------------------------------------------------------------
// TValueMemberInfo

TValue TValueMemberInfo::GetDefault(TObject*) {
  TValue v;
  if (GetDeclaredDefault(v)) return v;
  TCustomAttribute* a = nullptr;
  if (GetCustomAttribute(DefaultAttribute::ClassInfo(), a, true)) return static_cast<DefaultAttribute*>(a)->Value();
  return TValue();
}

// Must ask the same sources as GetDefault, since GetIsDefault relies on this answer before it
// fetches the default.
bool TValueMemberInfo::GetHasDefault() {
  TValue v;
  return GetDeclaredDefault(v) || HasCustomAttribute(DefaultAttribute::ClassInfo(), true);
}

// With AByStored a stored rule decides alone: a value that would not be stored counts as default,
// whatever it is. Otherwise a member without a default is never at its default, and only then is
// the value read from the instance.
bool TValueMemberInfo::GetIsDefault(TObject* AInstance, bool AByStored) {
  if (AByStored && HasStoredRule()) return !StoredBy(AInstance);
  if (!GetHasDefault()) return false;
  const TValue value = GetValue(AInstance);
  const TValue def = GetDefault(AInstance);
  // An empty value has no type to read below, so this case ends here: two empties are equal, one
  // empty and one filled are not.
  if (value.IsEmpty() || def.IsEmpty()) return value.IsEmpty() && def.IsEmpty();
  const TTypeInfo* vt = value.TypeInfo();
  const TTypeInfo* dt = def.TypeInfo();
  // Compares by number across ordinal types, so an enumeration property with ordinal 2 equals a
  // default given as the integer 2.
  if (vt->IsOrdinal() && dt->IsOrdinal()) return value.AsOrdinal() == def.AsOrdinal();
  // One float side is enough, so a floating-point property can have its default written as an
  // integer. A side that cannot be read as a double makes them unequal.
  if (vt->Kind() == tkFloat || dt->Kind() == tkFloat) {
    double a = 0, b = 0;
    if (!value.TryAsType(a) || !def.TryAsType(b)) return false;
    // A Single holding 0.1 widens to about 0.100000001, which differs from the double 0.1 of a
    // default. Narrowing both sides to float first makes them equal.
    if (vt->Kind() == tkFloat && vt->FloatType() == ftSingle) return static_cast<float>(a) == static_cast<float>(b);
    return a == b;
  }
  // The type's own comparison works on raw data, so it is used only when both sides have the same
  // type. The last resort compares their text.
  if (SameType(vt, dt) && vt->Ops().Equals)
    return vt->Ops().Equals(value.GetReferenceToRawData(), def.GetReferenceToRawData());
  return value.ToString() == def.ToString();
}

// The answer for value members that do not override it: writing raises instead of being ignored.
void TValueMemberInfo::SetValue(TObject*, const TValue&) { throw EPropertyError("Property is read-only"); }

// The text is converted to the member's type first and then goes through the virtual SetValue, so
// an override's rules, or the read-only error, apply to text as well.
void TValueMemberInfo::SetFromString(TObject* AInstance, const String& AText) {
  SetValue(AInstance, TValueHelper::FromString(AText, GetMemberType()));
}

// ---------------------------------------------------------------------------
// Members over the registry

Ref<IMemberInfo> GetMemberInfo(const TPublishedMember* AMember) {
  if (auto* p = dynamic_cast<const TPublishedProperty*>(AMember)) return GetPropertyInfo(p).As<IMemberInfo>();
  if (auto* m = dynamic_cast<const TPublishedMethod*>(AMember)) return GetMethodInfo(m).As<IMemberInfo>();
  if (auto* f = dynamic_cast<const TPublishedField*>(AMember)) return GetFieldInfo(f).As<IMemberInfo>();
  return {};
}

Ref<IPropertyInfo> GetPropertyInfo(const TPublishedProperty* AProperty) {
  if (!AProperty) return {};
  return Ref<IPropertyInfo>(TPropertyInfo::Create(AProperty));
}

Ref<IMethodInfo> GetMethodInfo(const TPublishedMethod* AMethod) {
  if (!AMethod) return {};
  return Ref<IMethodInfo>(TMethodInfo::Create(AMethod));
}

Ref<IFieldInfo> GetFieldInfo(const TPublishedField* AField) {
  if (!AField) return {};
  return Ref<IFieldInfo>(TFieldInfo::Create(AField));
}

// Read when gClassHandlesRelease is destroyed, so setting it at any time before then takes effect.
bool GReleaseContxtOnShutdown = false;

// The kind of source outranks its place: a DesignMaxAttribute on the type wins over a
// MaxValueAttribute on the member, because each attribute is looked for on both before the next is
// tried. The order is the single design bound, the design range, the single value bound, then the
// value range. AValue stays untouched when the answer is false.
bool GetSuggestedBound(const Ref<IMemberInfo>& AMember, bool AMax, TValue& AValue) {
  if (!AMember) return false;
  // A member may have no type, as a method without a result does; type is then nil and the
  // member's own attributes are still searched.
  const TTypeInfo* type = AMember->GetTypeInfo() ? AMember->GetTypeInfo()->GetHandle() : nullptr;
  // Each source on the member first, then on its type.
  auto find = [&](TClass AAttribute) -> TCustomAttribute* {
    TCustomAttribute* a = nullptr;
    if (AMember->GetCustomAttribute(AAttribute, a, false)) return a;
    return GetTypeAttribute(type, AAttribute);
  };
  if (auto* a = find(AMax ? DesignMaxAttribute::ClassInfo() : DesignMinAttribute::ClassInfo())) {
    AValue = static_cast<TValueAttribute*>(a)->Value();
    return true;
  }
  if (auto* a = static_cast<DesignRangeAttribute*>(find(DesignRangeAttribute::ClassInfo()))) {
    AValue = AMax ? a->MaxValue() : a->MinValue();
    return true;
  }
  if (auto* a = find(AMax ? MaxValueAttribute::ClassInfo() : MinValueAttribute::ClassInfo())) {
    AValue = static_cast<TValueAttribute*>(a)->Value();
    return true;
  }
  if (auto* a = static_cast<ValueRangeAttribute*>(find(ValueRangeAttribute::ClassInfo()))) {
    AValue = AMax ? a->MaxValue() : a->MinValue();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Trimmed float text

namespace {
// Finds the fewest significant digits that read back as exactly the same F, then lays them out in
// fixed or exponent form. For 1234.5 five digits suffice ("1.2345E+03"), the exponent is 3, and 5
// - 1 - 3 = 1 decimal gives "1234.5".
template <class F> String TrimmedFloat(F AValue, int AMaxDigits) {
  // Handled before the search: NaN never equals itself, so no digit count would match, and neither
  // text has the exponent part that is parsed later.
  if (std::isnan(AValue)) return "NAN";
  if (std::isinf(AValue)) return AValue < 0 ? "-INF" : "INF";
  char buf[64];
  int digits = 1;
  for (; digits <= AMaxDigits; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*E", digits - 1, static_cast<double>(AValue));
    // The comparison is made in F, not in double: the float 0.1 is matched by one digit, while its
    // widened double would need many more.
    if (static_cast<F>(std::strtod(buf, nullptr)) == AValue) break;
  }
  // A loop that ends without a match leaves digits one too high, while buf holds the text of the
  // last try; this brings the two together again.
  if (digits > AMaxDigits) digits = AMaxDigits;
  // The decimal exponent of the rounded digits ("1.5E+20" -> 20).
  String text = buf;
  const size_t e = text.find('E');
  // Taken from the rounded text, not computed by logarithm, so it belongs to the digits just
  // found. The conversion accepts the sign and leading zero: "+03" gives 3, "-07" gives -7.
  const int exponent = std::atoi(text.c_str() + e + 1);
  // Both ends of the range matter: 1E14 is written out as "100000000000000" and 1E15 becomes
  // "1E15"; 0.00001 has exponent -5 and stays fixed, anything smaller takes the exponent form.
  if (AValue == 0 || (exponent >= -5 && exponent < 15)) {
    // Fixed form, as the platform's general format writes values of up to 15
    // integer digits and from 0.00001 on: 50 as "50", not "5E1".
    std::snprintf(buf, sizeof buf, "%.*f", std::max(0, digits - 1 - exponent), static_cast<double>(AValue));
    text = buf;
    // Zeros are cut only behind a decimal point; without this test "50" would shrink to "5".
    if (text.find('.') != String::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
  } else {
    // Exponent form "1.5E+20" -> "1.5E20", "1.0E-7" -> "1E-7".
    String mantissa = text.substr(0, e);
    if (mantissa.find('.') != String::npos) {
      while (mantissa.back() == '0') mantissa.pop_back();
      if (mantissa.back() == '.') mantissa.pop_back();
    }
    // Writing the exponent as a number drops the plus sign and the leading zeros of the printed
    // form.
    text = mantissa + "E" + std::to_string(exponent);
  }
  // Replaced last because the trimming above looks for '.'. The result follows the user's format
  // settings, so its decimal separator may be a comma.
  const char separator = FormatSettings().DecimalSeparator;
  if (separator != '.')
    for (char& c : text)
      if (c == '.') c = separator;
  return text;
}
} // namespace

// 17 significant digits are enough to bring back any double and 9 any float, so the search finds a
// match within these limits.
String GetTrimmedFloatString(double AValue) { return TrimmedFloat(AValue, 17); }
String GetTrimmedFloatString(float AValue) { return TrimmedFloat(AValue, 9); }

} // namespace Korvane
