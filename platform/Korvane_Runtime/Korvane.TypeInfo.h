// Member information: the counted interfaces through which the design
// framework (object inspector, property editors, component editors, toolbox)
// reads types, members and attributes. They sit over the published-member
// registry (System.Published.h) and keep no list of their own: every answer
// is read from the registry when asked, and a new information object is
// made on every query (callers own what they get).
//
// Types
// - ITypeInfo: handle (the TTypeInfo), kind code (TTypeKind, 0..21), name,
//   module. Handles are compared with IsSame (SameTypeHandle): an alias type
//   (TColor, TDateTime, TComponentName...) is a type of its own, with the
//   kind and values of the type it names. InheritsFrom(other, AOrSame) is the
//   derivation test: true when both are class types and this class derives
//   from the other's, or, with AOrSame, when both are one type.
// - IClassTypeInfo: the class; inheritance distance to an ancestor (0 itself,
//   one per step, -1 unrelated); class attributes (own, or with the
//   ancestors'); the published members in declaration order (ancestors' first,
//   see System.Published.h); the GUIDs of the interfaces the class answers.
// - IOrdinalTypeInfo (declared range), IEnumerationTypeInfo (member names in
//   ordinal order, name <-> value), ISetTypeInfo (element type),
//   IInterfaceTypeInfo (GUID), IFloatTypeInfo (float type): each answered by
//   the type information of the kinds it describes (an enumeration also answers
//   the ordinal interface).
// - IDynamicTypeInfo: an object that answers it supplies its own class type
//   information; TRttiObjectHelper::TypeInfo asks it first. A class type
//   information that answers it is told of each new instance made of it
//   (Populate), so that the instance takes the type's definition.
// - The module of a class is where its class information lives; of any other
//   type, the module of its alias or, for a type without one, the module
//   holding its type information.
//
// Members (IMemberInfo and kin)
// - Attributes: GetCustomAttributes and GetCustomAttribute/HasCustomAttribute
//   read the member's own attributes; with AInherit true they also read the
//   attributes of the member's type (for a class type, the class's and its
//   ancestors'), member first. GetAccessAttributes answers the member's own,
//   GetMemberAccessAttributes the member's, then its type's.
// - GetDisplayName: the member's NameAttribute, else its name. GetSaveName:
//   the name it is stored under (its name).
// - GetVisibility: mvPrivate 0, mvProtected 1, mvPublic 2, mvPublished 3.
// - GetPackage: the module of the class whose registration declared the
//   member; a virtual member answers the module of its type.
// - Value members (properties, fields): GetValue/SetValue/SetFromString read
//   and write an instance through the registry (EPropertyError when not
//   readable or writable). GetHasDefault: a declared default, else a
//   DefaultAttribute on the member or its type (the readable default);
//   GetDefault answers it (empty without). GetIsDefault(instance, AByStored):
//   with AByStored and a stored rule, true when the rule would not store the
//   value; otherwise true when the value equals the default (false without one).
// - Properties answer IPropertyInfo, IValueMemberInfo, ISinglePropertyInfo and
//   IValueLimitsInfo (the limits of MinValue/MaxValue/ValueRange attributes;
//   known when either bound is given). Fields answer IFieldInfo and
//   IValueMemberInfo; methods IMethodInfo.
// - IMethodInfo: kind (mkProcedure 0, mkFunction 1), parameter names and
//   types, whether every parameter is named (full parameter information),
//   result type (nil for a procedure) and whether it is an interface, and
//   invocation with TValue arguments.
// - TVirtualMemberInfo<T>: a member without registry entry: published, type
//   T's information, no attributes, no value of its own.
//
// GetSuggestedBound gives the editing range of a member: the first of
// DesignMinAttribute (DesignMaxAttribute), DesignRangeAttribute,
// MinValueAttribute (MaxValueAttribute), ValueRangeAttribute, each looked for
// on the member first, then on its type.
//
// GetTrimmedFloatString writes a float with the fewest digits that read back
// to the same value at its precision (Single: 9 significant digits at most,
// Double: 17), without trailing zeros, with the settings' decimal separator:
// 0.1f gives "0.1", not "0.100000001490116". Values from 0.00001 to below
// 1E15 are written in fixed form (50 as "50", 5000000 as "5000000"), others
// with an exponent ("1E20", "1.5E-7").
//
// The shared context: the type handles made for classes live to the end of
// the process, or, with GReleaseContxtOnShutdown set (the IDE sets it), are
// freed as the program ends, after the static objects of the libraries that
// use this one.
//
// Threads: information objects are made and used on the main thread; the
// registry they read is guarded by its own lock.
#pragma once

#include <vector>

#include "Korvane.Attributes.h"
#include "System.Published.h"

namespace Korvane {

struct IClassTypeInfo;
struct IMemberInfo;
struct IPropertyInfo;
struct IMethodInfo;
struct IFieldInfo;

// ---------------------------------------------------------------------------
// Types

struct ITypeInfo : IInterface {
  KV_GUID(ITypeInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A01}")
  virtual const TTypeInfo* GetHandle() = 0;
  virtual TTypeKind GetKind() = 0;
  virtual String GetName() = 0;
  // See the header comment.
  virtual bool InheritsFrom(const Ref<ITypeInfo>& AType, bool AOrSame) = 0;
  virtual bool IsSame(const Ref<ITypeInfo>& AType) = 0;
  virtual HMODULE GetModule() = 0;
  // The type's attributes of class AAttribute or derived (for a class, with its ancestors').
  virtual std::vector<TCustomAttribute*> GetCustomAttributes(TClass AAttribute) = 0;
  virtual TCustomAttribute* GetCustomAttribute(TClass AAttribute) = 0;
};

struct IOrdinalTypeInfo : ITypeInfo {
  KV_GUID(IOrdinalTypeInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A02}")
  virtual int64_t GetMinValue() = 0;
  virtual int64_t GetMaxValue() = 0;
  virtual bool GetIsUnsigned() = 0;
};

struct IEnumerationTypeInfo : IOrdinalTypeInfo {
  KV_GUID(IEnumerationTypeInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A03}")
  virtual std::vector<String> GetNames() = 0;
  // "" for an ordinal without a name.
  virtual String GetNameOf(int64_t AValue) = 0;
  // -1 for an unknown name (any case).
  virtual int64_t GetValueOf(const String& AName) = 0;
};

struct ISetTypeInfo : ITypeInfo {
  KV_GUID(ISetTypeInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A04}")
  virtual Ref<ITypeInfo> GetElementType() = 0;
};

struct IInterfaceTypeInfo : ITypeInfo {
  KV_GUID(IInterfaceTypeInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A05}")
  virtual bool GetHasGUID() = 0;
  virtual TGUID GetGUID() = 0;
};

struct IFloatTypeInfo : ITypeInfo {
  KV_GUID(IFloatTypeInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A06}")
  virtual TFloatType GetFloatType() = 0;
};

struct IClassTypeInfo : ITypeInfo {
  KV_GUID(IClassTypeInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A07}")
  virtual TClass GetClass() = 0;
  // Steps from this class up to AAncestor: 0 for itself, -1 when unrelated.
  virtual int32_t GetInheritanceDistance(TClass AAncestor) = 0;
  virtual std::vector<TCustomAttribute*> GetClassAttributes(TClass AAttribute, bool AInherited) = 0;
  virtual TCustomAttribute* GetClassAttribute(TClass AAttribute, bool AInherited) = 0;
  virtual bool HasClassAttribute(TClass AAttribute, bool AInherited) = 0;
  // Properties, then methods, then fields, each in declaration order.
  virtual std::vector<Ref<IMemberInfo>> GetMembers() = 0;
  virtual std::vector<Ref<IPropertyInfo>> GetProperties() = 0;
  virtual std::vector<Ref<IMethodInfo>> GetMethods() = 0;
  virtual std::vector<Ref<IFieldInfo>> GetFields() = 0;
  // By name, any case; nil when the class has none.
  virtual Ref<IPropertyInfo> GetProperty(const String& AName) = 0;
  virtual Ref<IMethodInfo> GetMethod(const String& AName) = 0;
  // The published properties whose type is a class deriving from AClass.
  virtual std::vector<Ref<IPropertyInfo>> GetClassProperties(TClass AClass) = 0;
  // The GUIDs of the interfaces the class and its ancestors answer, own first.
  virtual std::vector<TGUID> GetInterfaces() = 0;
};

// An object that describes itself.
struct IDynamicTypeInfo : IInterface {
  KV_GUID(IDynamicTypeInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A08}")
  virtual Ref<IClassTypeInfo> GetTypeInfo() = 0;
  // A new instance of this type: makes it take the type's definition.
  virtual void Populate(TObject* AInstance) = 0;
};

// See the header comment (false by default).
extern bool GReleaseContxtOnShutdown;

// The type information of AType (an interface of its kind: ordinal,
// enumeration, set, interface, float or class); nil for nil.
Ref<ITypeInfo> GetTypeInfo(const TTypeInfo* AType);
template <class T> Ref<ITypeInfo> GetTypeInfo() { return GetTypeInfo(TypeInfo<T>()); }
Ref<IClassTypeInfo> GetClassTypeInfo(TClass AClass);
// The module of a type (see the header comment).
HMODULE GetTypeModule(const TTypeInfo* AType);

struct TRttiObjectHelper {
  // The object's own type information when it answers IDynamicTypeInfo, else
  // that of its class; nil for nil.
  static Ref<IClassTypeInfo> TypeInfo(TObject* AObject);
  static Ref<IClassTypeInfo> ClassTypeInfo(TClass AClass) { return GetClassTypeInfo(AClass); }
};

// ---------------------------------------------------------------------------
// Members

struct IMemberInfo : IInterface {
  KV_GUID(IMemberInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A10}")
  // The registry entry; nil for a virtual member.
  virtual const TPublishedMember* GetRTTIHandle() = 0;
  virtual HMODULE GetPackage() = 0;
  virtual std::vector<TCustomAttribute*> GetCustomAttributes() = 0;
  virtual std::vector<TCustomAttribute*> GetCustomAttributes(TClass AAttribute) = 0;
  virtual bool GetCustomAttribute(TClass AAttribute, TCustomAttribute*& AResult) = 0;
  virtual bool HasCustomAttribute(TClass AAttribute) = 0;
  virtual std::vector<TCustomAttribute*> GetAccessAttributes() = 0;
  virtual String GetName() = 0;
  virtual String GetDisplayName() = 0;
  virtual String GetSaveName() = 0;
  virtual Ref<ITypeInfo> GetTypeInfo() = 0;
  virtual bool GetCustomAttribute(TClass AAttribute, TCustomAttribute*& AResult, bool AInherit) = 0;
  virtual bool HasCustomAttribute(TClass AAttribute, bool AInherit) = 0;
  virtual std::vector<TCustomAttribute*> GetMemberAccessAttributes() = 0;
  virtual TMemberVisibility GetVisibility() = 0;

  template <class A> A* GetAttribute(bool AInherit = false) {
    TCustomAttribute* a = nullptr;
    return GetCustomAttribute(ClassOf<A>(), a, AInherit) ? static_cast<A*>(a) : nullptr;
  }
  template <class A> bool HasAttribute(bool AInherit = false) { return HasCustomAttribute(ClassOf<A>(), AInherit); }
};

struct IPropertyInfo : IMemberInfo {
  KV_GUID(IPropertyInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A11}")
  virtual bool GetIsReadable() = 0;
  virtual bool GetIsWritable() = 0;
};

struct IValueMemberInfo : IMemberInfo {
  KV_GUID(IValueMemberInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A12}")
  virtual TValue GetDefault(TObject* AInstance) = 0;
  virtual bool GetHasDefault() = 0;
  virtual bool GetIsDefault(TObject* AInstance, bool AByStored) = 0;
  virtual TValue GetValue(TObject* AInstance) = 0;
  virtual void SetValue(TObject* AInstance, const TValue& AValue) = 0;
  virtual void SetFromString(TObject* AInstance, const String& AText) = 0;
};

struct ISinglePropertyInfo : IPropertyInfo {
  KV_GUID(ISinglePropertyInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A13}")
  virtual bool IsReadable() = 0;
  virtual bool IsWritable() = 0;
  virtual bool HasRead() = 0;
  virtual bool HasWrite() = 0;
  virtual bool HasStored() = 0;
  virtual bool IsStored(TObject* AInstance) = 0;
};

// An array property (indexed by arguments); the registry publishes none.
struct IIndexedPropertyInfo : IPropertyInfo {
  KV_GUID(IIndexedPropertyInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A14}")
};

struct IFieldInfo : IMemberInfo {
  KV_GUID(IFieldInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A15}")
};

struct TMethodParameterInfo {
  String Name;
  Ref<ITypeInfo> ParamType;
};

struct IMethodInfo : IMemberInfo {
  KV_GUID(IMethodInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A16}")
  virtual TMethodKind GetMethodKind() = 0;
  virtual std::vector<TMethodParameterInfo> GetParameters() = 0;
  // Every parameter is named: the parameters can be listed.
  virtual bool GetHasExtendedInfo() = 0;
  virtual Ref<ITypeInfo> GetReturnType() = 0;
  virtual bool GetReturnsInterface() = 0;
  virtual TValue Invoke(TObject* AInstance, std::span<const TValue> AArgs) = 0;
};

struct IValueLimitsInfo : IInterface {
  KV_GUID(IValueLimitsInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A17}")
  virtual bool GetLimitsKnown() = 0;
  // Empty when the bound is not given.
  virtual TValue GetMinValue() = 0;
  virtual TValue GetMaxValue() = 0;
};

// The base of member information: answers from the registry entry it is
// made with, or, for a member without one (a virtual member, AMember nil),
// from the virtuals below.
class TMemberInfo : public TInterfacedObject, public IMemberInfo {
  KV_CLASS(TMemberInfo, TInterfacedObject, IMemberInfo)
public:
  explicit TMemberInfo(const TPublishedMember* AMember = nullptr) : FMember(AMember) {}
  const TPublishedMember* GetRTTIHandle() override { return FMember; }
  HMODULE GetPackage() override;
  std::vector<TCustomAttribute*> GetCustomAttributes() override;
  std::vector<TCustomAttribute*> GetCustomAttributes(TClass AAttribute) override;
  bool GetCustomAttribute(TClass AAttribute, TCustomAttribute*& AResult) override;
  bool HasCustomAttribute(TClass AAttribute) override;
  std::vector<TCustomAttribute*> GetAccessAttributes() override { return GetCustomAttributes(); }
  String GetName() override { return GetMemberName(); }
  String GetDisplayName() override;
  String GetSaveName() override { return GetName(); }
  Ref<ITypeInfo> GetTypeInfo() override { return ::Korvane::GetTypeInfo(GetMemberType()); }
  bool GetCustomAttribute(TClass AAttribute, TCustomAttribute*& AResult, bool AInherit) override;
  bool HasCustomAttribute(TClass AAttribute, bool AInherit) override;
  std::vector<TCustomAttribute*> GetMemberAccessAttributes() override;
  TMemberVisibility GetVisibility() override { return FMember ? FMember->Visibility() : mvPublished; }

protected:
  // The member's own attributes, its type (nil when it has none) and name.
  virtual std::span<TCustomAttribute* const> OwnAttributes() {
    return FMember ? FMember->Attributes().Items() : std::span<TCustomAttribute* const>();
  }
  virtual const TTypeInfo* GetMemberType() = 0;
  virtual String GetMemberName() { return FMember ? FMember->Name() : String(); }

  const TPublishedMember* FMember;
};

// In a class that adds a second path to IMemberInfo (another interface
// deriving from it): every IMemberInfo operation answers as Base's.
#define KV_MEMBER_INFO_FORWARD(Base)                                                                               \
  const ::Korvane::TPublishedMember* GetRTTIHandle() override { return Base::GetRTTIHandle(); }                   \
  ::Korvane::HMODULE GetPackage() override { return Base::GetPackage(); }                                          \
  std::vector<::Korvane::TCustomAttribute*> GetCustomAttributes() override { return Base::GetCustomAttributes(); } \
  std::vector<::Korvane::TCustomAttribute*> GetCustomAttributes(::Korvane::TClass AAttribute) override {           \
    return Base::GetCustomAttributes(AAttribute);                                                                  \
  }                                                                                                                \
  bool GetCustomAttribute(::Korvane::TClass AAttribute, ::Korvane::TCustomAttribute*& AResult) override {          \
    return Base::GetCustomAttribute(AAttribute, AResult);                                                          \
  }                                                                                                                \
  bool HasCustomAttribute(::Korvane::TClass AAttribute) override { return Base::HasCustomAttribute(AAttribute); }  \
  std::vector<::Korvane::TCustomAttribute*> GetAccessAttributes() override { return Base::GetAccessAttributes(); } \
  ::Korvane::String GetName() override { return Base::GetName(); }                                                 \
  ::Korvane::String GetDisplayName() override { return Base::GetDisplayName(); }                                   \
  ::Korvane::String GetSaveName() override { return Base::GetSaveName(); }                                         \
  ::Korvane::Ref<::Korvane::ITypeInfo> GetTypeInfo() override { return Base::GetTypeInfo(); }                      \
  bool GetCustomAttribute(::Korvane::TClass AAttribute, ::Korvane::TCustomAttribute*& AResult, bool AInherit)      \
      override {                                                                                                   \
    return Base::GetCustomAttribute(AAttribute, AResult, AInherit);                                                \
  }                                                                                                                \
  bool HasCustomAttribute(::Korvane::TClass AAttribute, bool AInherit) override {                                  \
    return Base::HasCustomAttribute(AAttribute, AInherit);                                                         \
  }                                                                                                                \
  std::vector<::Korvane::TCustomAttribute*> GetMemberAccessAttributes() override {                                 \
    return Base::GetMemberAccessAttributes();                                                                      \
  }                                                                                                                \
  ::Korvane::TMemberVisibility GetVisibility() override { return Base::GetVisibility(); }

// The base of members with a value on an instance. A virtual member has no
// value: GetValue answers empty, SetValue raises EPropertyError.
class TValueMemberInfo : public TMemberInfo, public IValueMemberInfo {
  KV_CLASS(TValueMemberInfo, TMemberInfo, TVia<IMemberInfo, TMemberInfo>, IValueMemberInfo)
public:
  using TMemberInfo::TMemberInfo;
  KV_MEMBER_INFO_FORWARD(TMemberInfo)

  TValue GetDefault(TObject* AInstance) override;
  bool GetHasDefault() override;
  bool GetIsDefault(TObject* AInstance, bool AByStored) override;
  TValue GetValue(TObject*) override { return TValue(); }
  void SetValue(TObject*, const TValue&) override;
  void SetFromString(TObject* AInstance, const String& AText) override;

protected:
  // The declared default, when there is one.
  virtual bool GetDeclaredDefault(TValue&) { return false; }
  // The stored rule, when the member has one.
  virtual bool HasStoredRule() { return false; }
  virtual bool StoredBy(TObject*) { return true; }
};

// A member without registry entry: published, of type T, without attributes.
template <class T> class TVirtualMemberInfo : public TValueMemberInfo {
  KV_CLASS_INLINE(TVirtualMemberInfo, TValueMemberInfo)
public:
  explicit TVirtualMemberInfo(String AName = String()) : TValueMemberInfo(nullptr), FName(std::move(AName)) {}

protected:
  const TTypeInfo* GetMemberType() override { return ::Korvane::TypeInfo<T>(); }
  String GetMemberName() override { return FName; }

private:
  String FName;
};

// Member information over the registry's entries.
Ref<IMemberInfo> GetMemberInfo(const TPublishedMember* AMember);
Ref<IPropertyInfo> GetPropertyInfo(const TPublishedProperty* AProperty);
Ref<IMethodInfo> GetMethodInfo(const TPublishedMethod* AMethod);
Ref<IFieldInfo> GetFieldInfo(const TPublishedField* AField);

// The suggested editing bound of a member (see the header comment): true and
// the value when an attribute gives one.
bool GetSuggestedBound(const Ref<IMemberInfo>& AMember, bool AMax, TValue& AValue);

// Floats as text with the fewest digits that keep the value.
String GetTrimmedFloatString(double AValue);
String GetTrimmedFloatString(float AValue);

} // namespace Korvane
