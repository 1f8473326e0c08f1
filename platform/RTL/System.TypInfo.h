// Run-time type information: one TTypeInfo per C++ type, giving the platform's
// kind code, name, ordinal range, float type, class, GUID, set element type,
// and type-erased operations to copy, destroy, compare, hash and show a value
// of the type. TValue, the containers' untyped access and the published-
// property registry read types through it.
//
// How C++ types map to kinds:
//   int8..int32, uint8..uint32        tkInteger ("ShortInt", "Byte", "SmallInt", "Word", "Integer", "Cardinal")
//   int64, uint64                     tkInt64 ("Int64", "UInt64")
//   char                              tkChar ("AnsiChar"), char16_t tkWChar ("Char")
//   bool                              tkEnumeration ("Boolean", members "False", "True")
//   C++ enums                         tkEnumeration; member names through RegisterEnumNames
//   float, double, long double        tkFloat ("Single", "Double", "Extended")
//   String                            tkUString ("string")
//   T* for a TObject descendant T     tkClass (name and TClassInfo of T)
//   Ref<I> and I* for an interface I  tkInterface (I* shares Ref<I>'s type information)
//   TClass                            tkClassRef
//   TSet<E, N>                        tkSet (element type E)
//   TMethodPointer<...>               tkMethod
//   TClosure<...> and function pointers  tkProcedure: a closure is a counted
//                                     callable but not an IInterface here, so it
//                                     is not reported as tkInterface
//   other pointers                    tkPointer
//   everything else                   tkRecord (name as the compiler spells it)
//
// TypeInfo<T>() may be instantiated in several shared libraries, giving
// several objects for one type: compare type information with SameType.
//
// Alias types: a name the platform gives an existing type (TColor for
// Integer, TDateTime for Double) has type information of its own, declared
// with KV_TYPE_ALIAS(TColor) beside the alias and defined once with
// KV_TYPE_ALIAS_IMPL(TColor) in a source file of the library that owns it,
// so it is one object per process. It carries the alias's name; kind, range,
// operations and stored form are those of the aliased type, and AliasOf()
// names that type. Values are unchanged: SameType(alias, aliased type) holds,
// and a TValue of the alias is a value of the aliased type. Registries that
// tell types apart by their handle (the design framework's editors) compare
// with SameTypeHandle, for which an alias is a type of its own. Published
// properties take an alias with .Alias<TColorAlias>() (System.Published.h).
#pragma once

#include <initializer_list>
#include <new>
#include <typeinfo>

#include "System.Generics.Defaults.h"

namespace Korvane {

enum TTypeKind : uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString,
  tkClassRef,
  tkPointer,
  tkProcedure
};

enum TFloatType : uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// How a value of one type is made, copied, compared and shown without knowing
// the type. An operation the type does not support is null.
struct TTypeOps {
  void (*Construct)(void* ADest) = nullptr;                 // default value into raw storage
  void (*Copy)(void* ADest, const void* ASource) = nullptr; // copy into raw storage
  void (*Move)(void* ADest, void* ASource) noexcept = nullptr; // move into raw storage (set when it cannot throw)
  void (*Assign)(void* ADest, const void* ASource) = nullptr;  // copy over a live value
  void (*Destroy)(void* AData) noexcept = nullptr;
  int32_t (*Compare)(const void* ALeft, const void* ARight) = nullptr;
  bool (*Equals)(const void* ALeft, const void* ARight) = nullptr;
  size_t (*Hash)(const void* AData) = nullptr;
  String (*ToString)(const void* AData) = nullptr; // records, methods, procedures
  bool (*IsNil)(const void* AData) = nullptr;      // references: class, interface, class ref, pointer, method, procedure
  TObject* (*GetObject)(const void* AData) = nullptr;           // tkClass
  void (*SetObject)(void* ADest, TObject* AObject) = nullptr;   // tkClass, AObject known to be of the class
  IInterface* (*GetInterface)(const void* AData) = nullptr;     // tkInterface
  void (*SetInterface)(void* ADest, void* AIntf) = nullptr;     // tkInterface: takes over one counted reference
  const void* (*GetMethodTarget)(const void* AData) = nullptr; // tkMethod: the target object (TMethodPointer::Data)
  const unsigned char* (*GetMethodCode)(const void* AData) = nullptr; // tkMethod: the member's bytes (MethodCodeSize)
  uint64_t (*GetSetBits)(const void* AData) = nullptr;          // tkSet: members 0..63
  void (*SetSetBits)(void* ADest, uint64_t ABits) = nullptr;    // tkSet
};

class TTypeInfo {
public:
  // Everything TypeInfo<T>() knows about T.
  struct TInit {
    String Name;
    TTypeKind Kind = tkUnknown;
    const std::type_info* StdType = nullptr;
    size_t Size = 0;
    size_t Alignment = 1;
    bool Trivial = false;  // copied and destroyed as plain bytes
    bool Inline = false;   // fits TValue's own storage
    bool Unsigned = false; // ordinals
    int64_t MinValue = 0;
    int64_t MaxValue = 0;
    TFloatType FloatType = ftDouble;
    TClass ClassType = nullptr;
    TGUID Guid;
    bool HasGuid = false;
    const TTypeInfo* ElementType = nullptr;
    const TTypeInfo* AliasOf = nullptr; // alias types: the aliased type
    TTypeOps Ops;
  };

  explicit TTypeInfo(TInit AInit);
  ~TTypeInfo(); // in System.TypInfo.cpp: every type's information is a static of its unit
  TTypeInfo(const TTypeInfo&) = delete;
  TTypeInfo& operator=(const TTypeInfo&) = delete;

  const String& Name() const noexcept { return FInit.Name; }
  TTypeKind Kind() const noexcept { return FInit.Kind; }
  const std::type_info& StdType() const noexcept { return *FInit.StdType; }
  size_t Size() const noexcept { return FInit.Size; }
  size_t Alignment() const noexcept { return FInit.Alignment; }
  bool IsTrivial() const noexcept { return FInit.Trivial; }
  bool IsInline() const noexcept { return FInit.Inline; }
  const TTypeOps& Ops() const noexcept { return FInit.Ops; }

  // Ordinal types (tkInteger, tkChar, tkWChar, tkEnumeration, tkInt64).
  bool IsOrdinal() const noexcept;
  bool IsUnsigned() const noexcept { return FInit.Unsigned; }
  // The declared range. An enumeration with registered names spans 0 to
  // count - 1, one without spans its underlying type. For UInt64 MaxValue is
  // -1 (all bits set), as the platform stores it.
  int64_t MinValue() const;
  int64_t MaxValue() const;
  // The value of an ordinal at AData (UInt64 values above Int64's range come
  // back as their bits), and the reverse.
  int64_t ReadOrdinal(const void* AData) const;
  void WriteOrdinal(void* ADest, int64_t AValue) const;

  // tkFloat
  TFloatType FloatType() const noexcept { return FInit.FloatType; }
  double ReadFloat(const void* AData) const;
  void WriteFloat(void* ADest, double AValue) const;

  // tkClass: the class; tkInterface: the interface's GUID when it has one;
  // tkSet: the type of its members.
  TClass ClassType() const noexcept { return FInit.ClassType; }
  bool HasGuid() const noexcept { return FInit.HasGuid; }
  const TGUID& Guid() const noexcept { return FInit.Guid; }
  const TTypeInfo* ElementType() const noexcept { return FInit.ElementType; }
  // For an alias type the type it names, else nullptr.
  const TTypeInfo* AliasOf() const noexcept { return FInit.AliasOf; }

  // The value at AData as text: numbers as IntToStr/FloatToStr give them,
  // Booleans and named enumeration members by name, strings as they are,
  // sets as "[a,b]", objects as "(TClassName @ 00007F...)", nil references as "(nil)".
  String ValueToString(const void* AData) const;

private:
  TInit FInit;
};

// Whether two type informations describe one type (also across libraries):
// the values of one are values of the other. An alias and its type are one.
bool SameType(const TTypeInfo* A, const TTypeInfo* B) noexcept;
// Whether two type informations have one handle: as SameType, except that an
// alias type is only itself (TColor is neither Integer nor TAlphaColor).
bool SameTypeHandle(const TTypeInfo* A, const TTypeInfo* B) noexcept;

// Enumeration members by name. Names are registered once per enumeration type,
// in ordinal order; bool's are built in. GetEnumName gives "" for an ordinal
// without a name; GetEnumValue compares case-insensitively and gives -1 for an
// unknown name.
String GetEnumName(const TTypeInfo* AType, int64_t AValue);
int64_t GetEnumValue(const TTypeInfo* AType, const String& AName);
std::vector<String> GetEnumNames(const TTypeInfo* AType);

namespace detail {
void RegisterEnumNames(const std::type_info& AType, std::vector<String> ANames);
// The key under which per-type registries keep a type: stable across shared
// libraries and safe to keep after the library that made it is unloaded.
std::string_view TypeKey(const std::type_info& AType);
} // namespace detail

// Registers the member names of E in ordinal order (replaces earlier ones).
template <class E>
  requires std::is_enum_v<E>
void RegisterEnumNames(std::initializer_list<String> ANames) {
  detail::RegisterEnumNames(typeid(E), std::vector<String>(ANames));
}

template <class T> const TTypeInfo* TypeInfo();

namespace detail {

// TValue keeps values up to this size in itself; larger ones on the heap.
inline constexpr size_t ValueInlineSize = 32;
inline constexpr size_t ValueInlineAlign = 8;

String ValueToText(const TValue& AValue);
// "00007F12345678A0": an address as the platform prints pointers.
String AddressText(const void* AAddress);

template <class T>
concept InterfaceType = std::is_class_v<T> && std::is_base_of_v<IInterface, T> && !std::is_base_of_v<TObject, T>;
template <class T>
concept ObjectType = std::is_class_v<T> && std::is_base_of_v<TObject, T>;

// The type under which a value is kept: raw interface pointers as Ref<I>,
// pointers to const objects as plain object pointers.
template <class T> struct TCanonical {
  using Type = T;
};
template <class T>
  requires InterfaceType<std::remove_cv_t<T>>
struct TCanonical<T*> {
  using Type = Ref<std::remove_cv_t<T>>;
};
template <class T>
  requires ObjectType<T>
struct TCanonical<const T*> {
  using Type = T*;
};
template <class T> using CanonicalType = typename TCanonical<std::remove_cv_t<T>>::Type;

template <class T> void OpConstruct(void* d) { ::new (d) T(); }
template <class T> void OpCopy(void* d, const void* s) { ::new (d) T(*static_cast<const T*>(s)); }
template <class T> void OpMove(void* d, void* s) noexcept { ::new (d) T(std::move(*static_cast<T*>(s))); }
template <class T> void OpAssign(void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); }
template <class T> void OpDestroy(void* p) noexcept { static_cast<T*>(p)->~T(); }
template <class T> int32_t OpCompare(const void* a, const void* b) {
  return CompareItems(*static_cast<const T*>(a), *static_cast<const T*>(b));
}
template <class T> bool OpEquals(const void* a, const void* b) {
  return EqualItems(*static_cast<const T*>(a), *static_cast<const T*>(b));
}
template <class T> size_t OpHash(const void* a) { return HashItem(*static_cast<const T*>(a)); }

// The text of one field of a record.
template <class F> String FieldText(const F& AField) {
  using C = CanonicalType<F>;
  if constexpr (std::is_array_v<F>) {
    String s = "[";
    for (const auto& e : AField) s += (s.size() > 1 ? ", " : "") + FieldText(e);
    return s + "]";
  } else if constexpr (std::is_same_v<C, F>) return TypeInfo<F>()->ValueToString(&AField);
  else {
    const C canonical(AField);
    return TypeInfo<C>()->ValueToString(&canonical);
  }
}

template <class T> String OpToString(const void* p) {
  const T& v = *static_cast<const T*>(p);
  if constexpr (std::is_same_v<T, TValue>) return ValueToText(v);
  else if constexpr (std::is_same_v<T, TGUID>) return GUIDToString(v);
  else if constexpr (TIsClosure<T>::value) return v ? "(procedure @ " + AddressText(v.Identity()) + ")" : "(nil)";
  else if constexpr (TIsMethodPointer<T>::value) return v ? "(method @ " + AddressText(v.Data()) + ")" : "(nil)";
  else if constexpr (std::is_pointer_v<T>) // function pointers
    return v ? "(" + TypeInfo<T>()->Name() + " @ " + AddressText(reinterpret_cast<const void*>(v)) + ")" : "(nil)";
  else if constexpr (Walkable<T>) {
    // "(field1, field2, ...)"
    return ApplyFields(v, [](const auto&... f) {
      String s = "(";
      bool first = true;
      static_cast<void>(((s += (first ? "" : ", ") + FieldText(f), first = false), ...));
      return s + ")";
    });
  } else return "(" + TypeInfo<T>()->Name() + ")";
}

template <class T> bool OpIsNil(const void* p) {
  const T& v = *static_cast<const T*>(p);
  if constexpr (std::is_null_pointer_v<T>) return true;
  else if constexpr (std::is_pointer_v<T>) return v == nullptr;
  else return !v; // Ref, TClosure, TMethodPointer
}

template <class T> struct TIntegerName {
  static String Get() { return DemangledName(typeid(T)); }
};
template <> struct TIntegerName<int8_t> { static String Get() { return "ShortInt"; } };
template <> struct TIntegerName<uint8_t> { static String Get() { return "Byte"; } };
template <> struct TIntegerName<int16_t> { static String Get() { return "SmallInt"; } };
template <> struct TIntegerName<uint16_t> { static String Get() { return "Word"; } };
template <> struct TIntegerName<int32_t> { static String Get() { return "Integer"; } };
template <> struct TIntegerName<uint32_t> { static String Get() { return "Cardinal"; } };
template <> struct TIntegerName<int64_t> { static String Get() { return "Int64"; } };
template <> struct TIntegerName<uint64_t> { static String Get() { return "UInt64"; } };

template <class T> struct TRefTarget {};
template <class X> struct TRefTarget<Ref<X>> {
  using Type = X;
};
template <class T> consteval bool IsInterfaceRef() {
  if constexpr (TIsRef<T>::value) return InterfaceType<typename TRefTarget<T>::Type>;
  else return false;
}
template <class I> void SetInterfaceOf(void* d, void* AIntf) {
  *static_cast<Ref<I>*>(d) = Ref<I>::Attach(static_cast<I*>(AIntf));
}

// An object pointer type's information: all but its name, class and the two
// conversions is the plain pointer's, made once (System.TypInfo.cpp) rather
// than for every class a unit publishes a reference to.
TTypeInfo::TInit ObjectPointerTypeInit(const std::type_info& AType, TClass AClass,
                                       TObject* (*AGetObject)(const void*), void (*ASetObject)(void*, TObject*));

template <class T> TTypeInfo::TInit MakeValueTypeInit();

template <class T> TTypeInfo::TInit MakeTypeInit() {
  static_assert(std::is_object_v<T> && !std::is_array_v<T> && !std::is_const_v<T> && !std::is_volatile_v<T>,
                "type information describes complete, unqualified, non-array object types");
  if constexpr (std::is_pointer_v<T> && ObjectType<std::remove_pointer_t<T>>) {
    using C = std::remove_pointer_t<T>;
    return ObjectPointerTypeInit(
        typeid(T), C::ClassInfo(), [](const void* p) -> TObject* { return *static_cast<C* const*>(p); },
        [](void* d, TObject* AObject) { *static_cast<C**>(d) = static_cast<C*>(AObject); });
  } else return MakeValueTypeInit<T>();
}

template <class T> TTypeInfo::TInit MakeValueTypeInit() {
  TTypeInfo::TInit i;
  i.StdType = &typeid(T);
  i.Size = sizeof(T);
  i.Alignment = alignof(T);
  i.Trivial = std::is_trivially_copyable_v<T>;
  i.Inline = sizeof(T) <= ValueInlineSize && alignof(T) <= ValueInlineAlign && std::is_nothrow_move_constructible_v<T>;

  TTypeOps& o = i.Ops;
  if constexpr (std::is_default_constructible_v<T>) o.Construct = &OpConstruct<T>;
  if constexpr (std::is_copy_constructible_v<T>) o.Copy = &OpCopy<T>;
  if constexpr (std::is_nothrow_move_constructible_v<T>) o.Move = &OpMove<T>;
  if constexpr (std::is_copy_assignable_v<T>) o.Assign = &OpAssign<T>;
  o.Destroy = &OpDestroy<T>;
  if constexpr (CanCompare<T>()) o.Compare = &OpCompare<T>;
  if constexpr (CanEquate<T>()) o.Equals = &OpEquals<T>;
  if constexpr (CanHash<T>()) o.Hash = &OpHash<T>;

  if constexpr (std::is_same_v<T, bool>) {
    i.Name = "Boolean";
    i.Kind = tkEnumeration;
    i.Unsigned = true;
    i.MaxValue = 1;
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char8_t>) {
    i.Name = std::is_same_v<T, char> ? "AnsiChar" : "char8_t";
    i.Kind = tkChar;
    i.Unsigned = true;
    i.MaxValue = 255;
  } else if constexpr (std::is_same_v<T, char16_t>) {
    i.Name = "Char";
    i.Kind = tkWChar;
    i.Unsigned = true;
    i.MaxValue = 65535;
  } else if constexpr (std::is_integral_v<T>) {
    i.Name = TIntegerName<T>::Get();
    i.Kind = sizeof(T) == 8 ? tkInt64 : tkInteger;
    i.Unsigned = std::is_unsigned_v<T>;
    i.MinValue = static_cast<int64_t>(std::numeric_limits<T>::min());
    i.MaxValue = static_cast<int64_t>(std::numeric_limits<T>::max()); // UInt64: all bits
  } else if constexpr (std::is_enum_v<T>) {
    using U = std::underlying_type_t<T>;
    i.Name = DemangledName(typeid(T));
    i.Kind = tkEnumeration;
    i.Unsigned = std::is_unsigned_v<U>;
    i.MinValue = static_cast<int64_t>(std::numeric_limits<U>::min());
    i.MaxValue = static_cast<int64_t>(std::numeric_limits<U>::max());
  } else if constexpr (std::is_floating_point_v<T>) {
    i.Kind = tkFloat;
    i.FloatType = std::is_same_v<T, float> ? ftSingle : std::is_same_v<T, double> ? ftDouble : ftExtended;
    i.Name = std::is_same_v<T, float> ? "Single" : std::is_same_v<T, double> ? "Double" : "Extended";
  } else if constexpr (std::is_same_v<T, String>) {
    i.Name = "string";
    i.Kind = tkUString;
  } else if constexpr (std::is_same_v<T, TClass>) {
    i.Name = "TClass";
    i.Kind = tkClassRef;
    o.IsNil = &OpIsNil<T>;
  } else if constexpr (IsInterfaceRef<T>()) {
    using I = typename TRefTarget<T>::Type;
    i.Name = DemangledName(typeid(I));
    i.Kind = tkInterface;
    i.HasGuid = HasGUID<I>;
    i.Guid = GUIDOf<I>();
    o.IsNil = &OpIsNil<T>;
    o.GetInterface = [](const void* p) -> IInterface* { return static_cast<const T*>(p)->Get(); };
    o.SetInterface = &SetInterfaceOf<I>;
  } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    i.Name = DemangledName(typeid(T));
    i.Kind = tkProcedure;
    o.IsNil = &OpIsNil<T>;
    o.ToString = &OpToString<T>;
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    i.Name = std::is_same_v<T, void*> ? String("Pointer") : DemangledName(typeid(T));
    i.Kind = tkPointer;
    o.IsNil = &OpIsNil<T>;
  } else if constexpr (TIsClosure<T>::value) {
    i.Name = DemangledName(typeid(T));
    i.Kind = tkProcedure;
    o.IsNil = &OpIsNil<T>;
    o.ToString = &OpToString<T>;
  } else if constexpr (TIsMethodPointer<T>::value) {
    i.Name = DemangledName(typeid(T));
    i.Kind = tkMethod;
    o.IsNil = &OpIsNil<T>;
    o.ToString = &OpToString<T>;
    o.GetMethodTarget = [](const void* p) -> const void* { return static_cast<const T*>(p)->Data(); };
    o.GetMethodCode = [](const void* p) { return static_cast<const T*>(p)->Code().data(); };
  } else if constexpr (TIsSet<T>::value) {
    i.Name = DemangledName(typeid(T));
    i.Kind = tkSet;
    i.ElementType = TypeInfo<typename T::Element>();
    o.GetSetBits = [](const void* p) { return static_cast<const T*>(p)->ToInt(); };
    o.SetSetBits = [](void* d, uint64_t ABits) { *static_cast<T*>(d) = T::FromInt(ABits); };
  } else if constexpr (requires {
                         { T::KV_TypeKind } -> std::convertible_to<TTypeKind>;
                         { T::KV_TypeName } -> std::convertible_to<const char*>;
                       }) {
    // A type that names its own kind and name (Variant), shown by its ToString.
    i.Name = T::KV_TypeName;
    i.Kind = T::KV_TypeKind;
    o.ToString = [](const void* p) -> String { return static_cast<const T*>(p)->ToString(); };
  } else {
    i.Name = DemangledName(typeid(T));
    i.Kind = tkRecord;
    o.ToString = &OpToString<T>;
  }
  return i;
}

// The type information of alias AName of T (KV_TYPE_ALIAS_IMPL).
template <class T> TTypeInfo::TInit MakeAliasTypeInit(String AName, const TTypeInfo* AAliasOf) {
  TTypeInfo::TInit i = MakeTypeInit<T>();
  i.Name = std::move(AName);
  i.AliasOf = AAliasOf;
  return i;
}

} // namespace detail

// Defines it, in one source file of the library that declares the alias.
#define KV_TYPE_ALIAS_IMPL(AliasName)                                                                                \
  const ::Korvane::TTypeInfo* AliasName##Alias::Info() {                                                             \
    static const ::Korvane::TTypeInfo info(                                                                          \
        ::Korvane::detail::MakeAliasTypeInit<AliasName>(#AliasName, ::Korvane::TypeInfo<AliasName>()));              \
    return &info;                                                                                                    \
  }

// The type information of T (cv-qualifiers dropped; I* for an interface I is
// described as Ref<I>, const C* for a class C as C*).
template <class T> const TTypeInfo* TypeInfo() {
  using C = detail::CanonicalType<T>;
  if constexpr (!std::is_same_v<C, T>) return TypeInfo<C>();
  else {
    static const TTypeInfo Info(detail::MakeTypeInit<T>());
    return &Info;
  }
}

// The plain event's, which most components publish: made once, in System.TypInfo.cpp.
// The plain types' (and their published-member access) stay inline: a typed
// property read asks for its type's information each time, and made in the
// library they cost it a call and the inlined read of the member.
extern template const TTypeInfo* TypeInfo<TNotifyEvent>();

} // namespace Korvane
