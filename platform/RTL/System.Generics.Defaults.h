// Default ordering, equality and hashing of item types, and the comparer
// interfaces built on them. The containers call the inline DefaultCompare,
// DefaultEquals and DefaultHash in their loops; IComparer<T> and
// IEqualityComparer<T> are the counted forms a caller hands in.
//
// The rules, per kind of item type:
//   integers, characters, Booleans, enumerations  by value (char as unsigned)
//   floating point   by value; -0 equals 0; NaN equals NaN and sorts after +INF
//   String           ordinal: byte-wise, bytes unsigned
//   pointers (objects, raw interfaces, char pointers, anything else), Ref<T>, TClass   by address
//   TClosure         by identity; TMethodPointer by (target object, member)
//   TGUID            byte-wise; TSet by its bits; TValue by kind, then value
//   C arrays, std::vector   element by element, then by length
//   records          operator<=> and operator== when the record declares them
//                    (defaulted or written); otherwise an aggregate of up to 16
//                    fields is walked field by field in declaration order, so
//                    padding bytes never decide. A record with float fields and
//                    operator== also counts as equal when its fields are equal by
//                    the rules above (NaN fields). Hashing a record uses
//                    std::hash<T> when specialised, else its fields: a record whose
//                    operator== is not member-wise must specialise std::hash.
// An aggregate with a C-array field (of more than one element) or a base class
// is not walked: give it operator== and operator<=> (they may be defaulted)
// and, to hash it, std::hash. So must a record that holds itself (through a
// std::vector): its walk would never end. Asking DefaultCompare & co. of a type that has
// no rule fails to compile with a message naming what is missing; its type
// information then has no such operation (TValue raises ENotSupportedException).
#pragma once

#include <algorithm>
#include <compare>
#include <string_view>
#include <utility>

#include "System.h"

namespace Korvane {

class TValue;

namespace detail {

// TValue's rules live with TValue (System.Rtti.cpp).
int32_t CompareValues(const TValue& A, const TValue& B);
bool EqualValues(const TValue& A, const TValue& B);
size_t HashValue(const TValue& A);

// Spreads the bits of a 64-bit key (the finaliser of MurmurHash3), so hash
// tables with power-of-two sizes see every bit.
constexpr size_t MixHash(uint64_t x) noexcept {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return static_cast<size_t>(x);
}
constexpr size_t CombineHash(size_t ASeed, size_t AHash) noexcept {
  return ASeed ^ (AHash + 0x9E3779B97F4A7C15ull + (ASeed << 6) + (ASeed >> 2));
}
constexpr int32_t FoldHash(size_t AHash) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(AHash ^ (AHash >> 32)));
}

template <class T> struct TIsRef : std::false_type {};
template <class T> struct TIsRef<Ref<T>> : std::true_type {};
template <class T> struct TIsClosure : std::false_type {};
template <class S> struct TIsClosure<TClosure<S>> : std::true_type {};
template <class T> struct TIsMethodPointer : std::false_type {};
template <class S> struct TIsMethodPointer<TMethodPointer<S>> : std::true_type {};
template <class T> struct TIsSet : std::false_type {};
template <class E, size_t N> struct TIsSet<TSet<E, N>> : std::true_type {};
template <class T> struct TIsVector : std::false_type {};
template <class E, class A> struct TIsVector<std::vector<E, A>> : std::true_type {};

// ---------------------------------------------------------------------------
// Aggregate field walk. The number of fields is the largest N for which
// T{x1, ..., xN} compiles with x convertible to anything; the fields are then
// reached through a structured binding of that many names. That count is
// wrong for a C-array field (braces are elided into the array) and for a
// base class, where a structured binding would not compile; such aggregates
// are recognised and not walked: T(x1, ..., xN) elides no braces (where the
// compiler has no aggregate initialisation from parentheses, clang before 16,
// T{{x1}, ..., {xN}}, a brace for each field, stands for it: a field of class
// type that {x} initialises ambiguously then keeps T from being walked), and
// a base is the first element when T has one.

inline constexpr size_t MaxWalkedFields = 16;

struct TAnyField {
  template <class U> operator U() const noexcept; // only named in unevaluated checks
};
template <class T> struct TBaseOf {
  template <class U>
    requires(std::is_base_of_v<U, T> && !std::is_same_v<U, T>)
  operator U() const noexcept;
};

template <class T, class Seq> struct TBraceInitializable : std::false_type {};
template <class T, size_t... I>
  requires requires { T{(static_cast<void>(I), TAnyField{})...}; }
struct TBraceInitializable<T, std::index_sequence<I...>> : std::true_type {};

template <class T, class Seq> struct TParenInitializable : std::false_type {};
#if defined(__cpp_aggregate_paren_init)
template <class T, size_t... I>
  requires requires { T((static_cast<void>(I), TAnyField{})...); }
struct TParenInitializable<T, std::index_sequence<I...>> : std::true_type {};
#else
template <class T, size_t... I>
  requires requires { T{{(static_cast<void>(I), TAnyField{})}...}; }
struct TParenInitializable<T, std::index_sequence<I...>> : std::true_type {};
#endif

template <class T, size_t N = 0> consteval size_t FieldCount() {
  if constexpr (N > MaxWalkedFields) return N;
  else if constexpr (TBraceInitializable<T, std::make_index_sequence<N + 1>>::value) return FieldCount<T, N + 1>();
  else return N;
}

template <class T> consteval bool FieldsAreWalkable() {
  constexpr size_t n = FieldCount<T>();
  if constexpr (n > MaxWalkedFields || requires { T{TBaseOf<T>{}}; }) return false;
  else if constexpr (n >= 2) return TParenInitializable<T, std::make_index_sequence<n>>::value; // (one argument would copy)
  else return true;
}

template <class T>
concept Walkable = std::is_class_v<T> && std::is_aggregate_v<T> && !std::is_union_v<T> && FieldsAreWalkable<T>();

// Calls AFunc with the fields of AValue, in declaration order.
template <class T, class F> constexpr decltype(auto) ApplyFields(const T& AValue, F&& AFunc) {
  constexpr size_t N = FieldCount<T>();
  static_cast<void>(AValue);
#define KV_APPLY_FIELDS_(n, ...)                                               \
  else if constexpr (N == n) {                                                 \
    const auto& [__VA_ARGS__] = AValue;                                        \
    return AFunc(__VA_ARGS__);                                                 \
  }
  if constexpr (N == 0) return AFunc();
  KV_APPLY_FIELDS_(1, a1)
  KV_APPLY_FIELDS_(2, a1, a2)
  KV_APPLY_FIELDS_(3, a1, a2, a3)
  KV_APPLY_FIELDS_(4, a1, a2, a3, a4)
  KV_APPLY_FIELDS_(5, a1, a2, a3, a4, a5)
  KV_APPLY_FIELDS_(6, a1, a2, a3, a4, a5, a6)
  KV_APPLY_FIELDS_(7, a1, a2, a3, a4, a5, a6, a7)
  KV_APPLY_FIELDS_(8, a1, a2, a3, a4, a5, a6, a7, a8)
  KV_APPLY_FIELDS_(9, a1, a2, a3, a4, a5, a6, a7, a8, a9)
  KV_APPLY_FIELDS_(10, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10)
  KV_APPLY_FIELDS_(11, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11)
  KV_APPLY_FIELDS_(12, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12)
  KV_APPLY_FIELDS_(13, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13)
  KV_APPLY_FIELDS_(14, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14)
  KV_APPLY_FIELDS_(15, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15)
  KV_APPLY_FIELDS_(16, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16)
#undef KV_APPLY_FIELDS_
}

template <class... F> struct TTypeList {};
struct TFieldTypes {
  template <class... F> constexpr TTypeList<F...> operator()(const F&...) const { return {}; }
};
// TTypeList<field types...> of a walkable aggregate.
template <class T> using FieldTypesOf = decltype(ApplyFields(std::declval<const T&>(), TFieldTypes{}));

// ---------------------------------------------------------------------------
// Which rule applies to an item type

enum class TItemKind { Value, Guid, String, Ordinal, Float, Pointer, Ref, Closure, Method, Set, Array, Vector, Record, None };

template <class T> consteval TItemKind ItemKindOf() {
  if constexpr (std::is_same_v<T, TValue>) return TItemKind::Value;
  else if constexpr (std::is_same_v<T, TGUID>) return TItemKind::Guid;
  else if constexpr (std::is_same_v<T, String>) return TItemKind::String;
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) return TItemKind::Ordinal;
  else if constexpr (std::is_floating_point_v<T>) return TItemKind::Float;
  else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) return TItemKind::Pointer;
  else if constexpr (TIsRef<T>::value) return TItemKind::Ref;
  else if constexpr (TIsClosure<T>::value) return TItemKind::Closure;
  else if constexpr (TIsMethodPointer<T>::value) return TItemKind::Method;
  else if constexpr (TIsSet<T>::value) return TItemKind::Set;
  else if constexpr (std::is_bounded_array_v<T>) return TItemKind::Array;
  else if constexpr (TIsVector<T>::value) return TItemKind::Vector;
  else if constexpr (std::is_class_v<T>) return TItemKind::Record;
  else return TItemKind::None;
}

template <class T>
concept HasThreeWay = requires(const T& a, const T& b) {
  a <=> b;
  (a <=> b) < 0;
  (a <=> b) == 0;
};
template <class T>
concept HasEqualityOperator = requires(const T& a, const T& b) {
  { a == b } -> std::convertible_to<bool>;
};
template <class T>
concept HasLessOperator = requires(const T& a, const T& b) {
  { a < b } -> std::convertible_to<bool>;
};
template <class T>
concept HasStdHash = requires(const T& a) {
  { std::hash<T>{}(a) } -> std::convertible_to<size_t>;
};

template <class T> consteval bool CanCompare();
template <class T> consteval bool CanEquate();
template <class T> consteval bool CanHash();
template <class T> consteval bool HoldsFloat();

template <class... F> consteval bool AllCanCompare(TTypeList<F...>*) { return (CanCompare<F>() && ...); }
template <class... F> consteval bool AllCanEquate(TTypeList<F...>*) { return (CanEquate<F>() && ...); }
template <class... F> consteval bool AllCanHash(TTypeList<F...>*) { return (CanHash<F>() && ...); }
template <class... F> consteval bool AnyHoldsFloat(TTypeList<F...>*) { return (HoldsFloat<F>() || ...); }

template <class T> consteval bool WalkCompares() {
  if constexpr (Walkable<T>) return AllCanCompare(static_cast<FieldTypesOf<T>*>(nullptr));
  else return false;
}
template <class T> consteval bool WalkEquates() {
  if constexpr (Walkable<T>) return AllCanEquate(static_cast<FieldTypesOf<T>*>(nullptr));
  else return false;
}
template <class T> consteval bool WalkHashes() {
  if constexpr (Walkable<T>) return AllCanHash(static_cast<FieldTypesOf<T>*>(nullptr));
  else return false;
}

template <class T> consteval bool CanCompare() {
  constexpr TItemKind k = ItemKindOf<T>();
  if constexpr (k == TItemKind::Array) return CanCompare<std::remove_extent_t<T>>();
  else if constexpr (k == TItemKind::Vector) return CanCompare<typename T::value_type>();
  else if constexpr (k == TItemKind::Record) {
    if constexpr (HasThreeWay<T>) return true;
    else return WalkCompares<T>() || HasLessOperator<T>;
  } else return k != TItemKind::None;
}
template <class T> consteval bool CanEquate() {
  constexpr TItemKind k = ItemKindOf<T>();
  if constexpr (k == TItemKind::Array) return CanEquate<std::remove_extent_t<T>>();
  else if constexpr (k == TItemKind::Vector) return CanEquate<typename T::value_type>();
  else if constexpr (k == TItemKind::Record) {
    if constexpr (HasEqualityOperator<T>) return true;
    else return WalkEquates<T>() || CanCompare<T>();
  } else return k != TItemKind::None;
}
template <class T> consteval bool CanHash() {
  constexpr TItemKind k = ItemKindOf<T>();
  if constexpr (k == TItemKind::Array) return CanHash<std::remove_extent_t<T>>();
  else if constexpr (k == TItemKind::Vector) return CanHash<typename T::value_type>();
  else if constexpr (k == TItemKind::Record) {
    if constexpr (HasStdHash<T>) return true;
    else return WalkHashes<T>();
  } else return k != TItemKind::None;
}
template <class T> consteval bool HoldsFloat() {
  constexpr TItemKind k = ItemKindOf<T>();
  if constexpr (k == TItemKind::Float) return true;
  else if constexpr (k == TItemKind::Array) return HoldsFloat<std::remove_extent_t<T>>();
  else if constexpr (k == TItemKind::Vector) return HoldsFloat<typename T::value_type>();
  else if constexpr (k == TItemKind::Record && Walkable<T>) return AnyHoldsFloat(static_cast<FieldTypesOf<T>*>(nullptr));
  else return false;
}

// ---------------------------------------------------------------------------
// The rules themselves (unchecked: callers test CanCompare & co. first)

template <class T> int32_t CompareItems(const T& a, const T& b);
template <class T> bool EqualItems(const T& a, const T& b);
template <class T> size_t HashItem(const T& a);

template <class T> constexpr int32_t CompareScalars(const T& a, const T& b) noexcept {
  return static_cast<int32_t>(b < a) - static_cast<int32_t>(a < b);
}
template <class T> constexpr auto OrdinalOf(T a) noexcept {
  if constexpr (std::is_enum_v<T>) return static_cast<std::underlying_type_t<T>>(a);
  else if constexpr (std::is_same_v<T, char>) return static_cast<unsigned char>(a); // AnsiChar is 0..255
  else return a;
}
template <class T> uintptr_t AddressOf(T p) noexcept {
  if constexpr (std::is_null_pointer_v<T>) return 0;
  else return reinterpret_cast<uintptr_t>(p);
}

template <class F> int32_t CompareFloats(F a, F b) noexcept {
  if (a < b) return -1;
  if (b < a) return 1;
  if (a == b) return 0;
  const bool na = a != a, nb = b != b; // NaN sorts after everything, NaNs are equal
  return na == nb ? 0 : (na ? 1 : -1);
}
template <class F> bool EqualFloats(F a, F b) noexcept { return a == b || (a != a && b != b); }
template <class F> size_t HashFloat(F a) noexcept {
  double d = static_cast<double>(a);
  if (d != d) return MixHash(0x7FF8000000000000ull); // every NaN alike
  if (d == 0) d = 0.0;                                 // -0 as 0
  return MixHash(std::bit_cast<uint64_t>(d));
}

struct TMethodKey {
  uintptr_t Data;
  std::array<unsigned char, 2 * sizeof(void*)> Code;
};
template <class M> TMethodKey MethodKeyOf(const M& AMethod) noexcept {
  return {reinterpret_cast<uintptr_t>(AMethod.Data()), AMethod.Code()};
}

template <class S> const auto& SetWordsOf(const S& ASet) noexcept { return ASet.Bits(); }

template <class T> int32_t WalkCompare(const T& a, const T& b) {
  return ApplyFields(a, [&](const auto&... x) {
    return ApplyFields(b, [&](const auto&... y) {
      int32_t r = 0;
      static_cast<void>((((r = CompareItems(x, y)) == 0) && ...));
      return r;
    });
  });
}
template <class T> bool WalkEquals(const T& a, const T& b) {
  return ApplyFields(a, [&](const auto&... x) { return ApplyFields(b, [&](const auto&... y) { return (EqualItems(x, y) && ...); }); });
}
template <class T> size_t WalkHash(const T& a) {
  return ApplyFields(a, [](const auto&... x) {
    size_t h = MixHash(sizeof...(x));
    static_cast<void>(((h = CombineHash(h, HashItem(x))), ...));
    return h;
  });
}

template <class T> int32_t CompareItems(const T& a, const T& b) {
  constexpr TItemKind k = ItemKindOf<T>();
  if constexpr (k == TItemKind::Value) return CompareValues(a, b);
  else if constexpr (k == TItemKind::Guid) {
    const int c = a.Compare(b);
    return (c > 0) - (c < 0);
  } else if constexpr (k == TItemKind::String) {
    const int c = a.compare(b);
    return (c > 0) - (c < 0);
  } else if constexpr (k == TItemKind::Ordinal) return CompareScalars(OrdinalOf(a), OrdinalOf(b));
  else if constexpr (k == TItemKind::Float) return CompareFloats(a, b);
  else if constexpr (k == TItemKind::Pointer) return CompareScalars(AddressOf(a), AddressOf(b));
  else if constexpr (k == TItemKind::Ref) return CompareScalars(AddressOf(a.Get()), AddressOf(b.Get()));
  else if constexpr (k == TItemKind::Closure) return CompareScalars(AddressOf(a.Identity()), AddressOf(b.Identity()));
  else if constexpr (k == TItemKind::Method) {
    const TMethodKey ka = MethodKeyOf(a), kb = MethodKeyOf(b);
    if (ka.Data != kb.Data) return ka.Data < kb.Data ? -1 : 1;
    const int c = std::memcmp(ka.Code.data(), kb.Code.data(), ka.Code.size());
    return (c > 0) - (c < 0);
  } else if constexpr (k == TItemKind::Set) {
    const auto wa = SetWordsOf(a), wb = SetWordsOf(b);
    for (size_t i = wa.size(); i-- > 0;)
      if (wa[i] != wb[i]) return wa[i] < wb[i] ? -1 : 1;
    return 0;
  } else if constexpr (k == TItemKind::Array) {
    for (size_t i = 0; i < std::extent_v<T>; ++i)
      if (const int32_t c = CompareItems(a[i], b[i])) return c;
    return 0;
  } else if constexpr (k == TItemKind::Vector) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
      if (const int32_t c = CompareItems<typename T::value_type>(a[i], b[i])) return c;
    return CompareScalars(a.size(), b.size());
  } else if constexpr (HasThreeWay<T>) {
    const auto r = a <=> b;
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (r > 0) return 1;
    if constexpr (WalkCompares<T>()) return WalkCompare(a, b); // unordered: a NaN field
    else return 0;
  } else if constexpr (WalkCompares<T>()) return WalkCompare(a, b);
  else return static_cast<int32_t>(static_cast<bool>(b < a)) - static_cast<int32_t>(static_cast<bool>(a < b));
}

template <class T> bool EqualItems(const T& a, const T& b) {
  constexpr TItemKind k = ItemKindOf<T>();
  if constexpr (k == TItemKind::Value) return EqualValues(a, b);
  else if constexpr (k == TItemKind::Guid || k == TItemKind::String || k == TItemKind::Pointer || k == TItemKind::Ref ||
                     k == TItemKind::Closure || k == TItemKind::Method || k == TItemKind::Set)
    return a == b;
  else if constexpr (k == TItemKind::Ordinal) return OrdinalOf(a) == OrdinalOf(b);
  else if constexpr (k == TItemKind::Float) return EqualFloats(a, b);
  else if constexpr (k == TItemKind::Array) {
    for (size_t i = 0; i < std::extent_v<T>; ++i)
      if (!EqualItems(a[i], b[i])) return false;
    return true;
  } else if constexpr (k == TItemKind::Vector) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!EqualItems<typename T::value_type>(a[i], b[i])) return false;
    return true;
  } else if constexpr (HasEqualityOperator<T>) {
    if (static_cast<bool>(a == b)) return true;
    if constexpr (HoldsFloat<T>() && WalkEquates<T>()) return WalkEquals(a, b); // NaN fields
    else return false;
  } else if constexpr (WalkEquates<T>()) return WalkEquals(a, b);
  else return CompareItems(a, b) == 0;
}

template <class T> size_t HashItem(const T& a) {
  constexpr TItemKind k = ItemKindOf<T>();
  if constexpr (k == TItemKind::Value) return HashValue(a);
  else if constexpr (k == TItemKind::Guid) return HashGUID(a);
  else if constexpr (k == TItemKind::String) return std::hash<std::string_view>{}(a);
  else if constexpr (k == TItemKind::Ordinal) {
    const auto v = OrdinalOf(a);
    if constexpr (std::is_signed_v<decltype(v)>) return MixHash(static_cast<uint64_t>(static_cast<int64_t>(v)));
    else return MixHash(static_cast<uint64_t>(v));
  } else if constexpr (k == TItemKind::Float) return HashFloat(a);
  else if constexpr (k == TItemKind::Pointer) return MixHash(AddressOf(a));
  else if constexpr (k == TItemKind::Ref) return MixHash(AddressOf(a.Get()));
  else if constexpr (k == TItemKind::Closure) return MixHash(AddressOf(a.Identity()));
  else if constexpr (k == TItemKind::Method) {
    const TMethodKey key = MethodKeyOf(a);
    size_t h = MixHash(key.Data);
    for (size_t i = 0; i < key.Code.size(); i += sizeof(uint64_t)) {
      uint64_t w;
      std::memcpy(&w, key.Code.data() + i, sizeof w);
      h = CombineHash(h, MixHash(w));
    }
    return h;
  } else if constexpr (k == TItemKind::Set) {
    size_t h = 0;
    for (uint64_t w : SetWordsOf(a)) h = CombineHash(h, MixHash(w));
    return h;
  } else if constexpr (k == TItemKind::Array) {
    size_t h = MixHash(std::extent_v<T>);
    for (size_t i = 0; i < std::extent_v<T>; ++i) h = CombineHash(h, HashItem(a[i]));
    return h;
  } else if constexpr (k == TItemKind::Vector) {
    size_t h = MixHash(a.size());
    for (const auto& e : a) h = CombineHash(h, HashItem<typename T::value_type>(e));
    return h;
  } else if constexpr (HasStdHash<T>) return MixHash(std::hash<T>{}(a));
  else return WalkHash(a);
}

template <class> inline constexpr bool DependentFalse = false;

} // namespace detail

// ---------------------------------------------------------------------------
// Inline defaults for the containers' loops

// Negative, zero or positive (-1, 0, 1) as ALeft sorts before, with or after ARight.
template <class T> inline int32_t DefaultCompare(const T& ALeft, const T& ARight) {
  if constexpr (detail::CanCompare<T>()) return detail::CompareItems(ALeft, ARight);
  else static_assert(detail::DependentFalse<T>, "no default ordering for this type: declare operator<=> (it may be "
                                                 "defaulted) or make it an aggregate whose fields have one");
}

template <class T> inline bool DefaultEquals(const T& ALeft, const T& ARight) {
  if constexpr (detail::CanEquate<T>()) return detail::EqualItems(ALeft, ARight);
  else static_assert(detail::DependentFalse<T>, "no default equality for this type: declare operator== (it may be "
                                                 "defaulted) or make it an aggregate whose fields have one");
}

// Equal values (by DefaultEquals) hash alike.
template <class T> inline size_t DefaultHash(const T& AValue) {
  if constexpr (detail::CanHash<T>()) return detail::HashItem(AValue);
  else static_assert(detail::DependentFalse<T>, "no default hash for this type: specialise std::hash or make it an "
                                                 "aggregate whose fields have one");
}

// ---------------------------------------------------------------------------
// Comparer interfaces (one GUID for every item type)

template <class T> struct IComparer : IInterface {
  KV_GUID(IComparer, "{FF33FE29-4236-46EC-86D0-9128C4E50E53}")
  virtual int32_t Compare(const T& ALeft, const T& ARight) = 0;
};

template <class T> struct IEqualityComparer : IInterface {
  KV_GUID(IEqualityComparer, "{606C6F73-03B4-4D31-9E41-B78C7485336B}")
  virtual bool Equals(const T& ALeft, const T& ARight) = 0;
  virtual int32_t GetHashCode(const T& AValue) = 0;
};

template <class T> using TComparison = TClosure<int32_t(const T&, const T&)>;
template <class T> using TEqualityComparison = TClosure<bool(const T&, const T&)>;
template <class T> using THasher = TClosure<int32_t(const T&)>;

// Base of comparers; Default() is the rule above, Construct wraps a closure.
template <class T> class TComparer : public TInterfacedObject, public IComparer<T> {
  KV_CLASS_INLINE(TComparer, TInterfacedObject, IComparer<T>)
public:
  static Ref<IComparer<T>> Default();
  // Raises EArgumentNilException when AComparison is not assigned.
  static Ref<IComparer<T>> Construct(const TComparison<T>& AComparison);
};

template <class T> class TEqualityComparer : public TInterfacedObject, public IEqualityComparer<T> {
  KV_CLASS_INLINE(TEqualityComparer, TInterfacedObject, IEqualityComparer<T>)
public:
  static Ref<IEqualityComparer<T>> Default();
  // Raises EArgumentNilException when either closure is not assigned.
  static Ref<IEqualityComparer<T>> Construct(const TEqualityComparison<T>& AEquality, const THasher<T>& AHasher);
};

namespace detail {

template <class T> class TDefaultComparer final : public TComparer<T> {
  KV_CLASS_INLINE(TDefaultComparer, TComparer<T>)
public:
  int32_t Compare(const T& ALeft, const T& ARight) override { return DefaultCompare<T>(ALeft, ARight); }
};

template <class T> class TDelegatedComparer final : public TComparer<T> {
  KV_CLASS_INLINE(TDelegatedComparer, TComparer<T>)
public:
  explicit TDelegatedComparer(const TComparison<T>& AComparison) : FComparison(AComparison) {}
  int32_t Compare(const T& ALeft, const T& ARight) override { return FComparison(ALeft, ARight); }

private:
  TComparison<T> FComparison;
};

template <class T> class TDefaultEqualityComparer final : public TEqualityComparer<T> {
  KV_CLASS_INLINE(TDefaultEqualityComparer, TEqualityComparer<T>)
public:
  bool Equals(const T& ALeft, const T& ARight) override { return DefaultEquals<T>(ALeft, ARight); }
  int32_t GetHashCode(const T& AValue) override { return FoldHash(DefaultHash<T>(AValue)); }
};

template <class T> class TDelegatedEqualityComparer final : public TEqualityComparer<T> {
  KV_CLASS_INLINE(TDelegatedEqualityComparer, TEqualityComparer<T>)
public:
  TDelegatedEqualityComparer(const TEqualityComparison<T>& AEquality, const THasher<T>& AHasher)
      : FEquality(AEquality), FHasher(AHasher) {}
  bool Equals(const T& ALeft, const T& ARight) override { return FEquality(ALeft, ARight); }
  int32_t GetHashCode(const T& AValue) override { return FHasher(AValue); }

private:
  TEqualityComparison<T> FEquality;
  THasher<T> FHasher;
};

// Files an immortal object with the runtime, which stays loaded: one made by
// a package's code is still held once the package, and its static pointer to
// it, are unloaded (a leak checker reported it as lost).
void KeepImmortal(const void* AObject);

// A counted object made once and held for the life of the process: it is never
// freed, so it outlives every static that still refers to it at exit.
template <class Cls, class I> I* MakeImmortal() {
  Cls* obj = ::Korvane::Construct<Cls>();
  obj->_AddRef();
  KeepImmortal(obj);
  return static_cast<I*>(obj);
}

} // namespace detail

template <class T> Ref<IComparer<T>> TComparer<T>::Default() {
  static IComparer<T>* const Instance = detail::MakeImmortal<detail::TDefaultComparer<T>, IComparer<T>>();
  return Ref<IComparer<T>>(Instance);
}

template <class T> Ref<IComparer<T>> TComparer<T>::Construct(const TComparison<T>& AComparison) {
  if (!AComparison) throw EArgumentNilException("Comparison must not be nil");
  return Ref<IComparer<T>>(::Korvane::Construct<detail::TDelegatedComparer<T>>(AComparison));
}

template <class T> Ref<IEqualityComparer<T>> TEqualityComparer<T>::Default() {
  static IEqualityComparer<T>* const Instance =
      detail::MakeImmortal<detail::TDefaultEqualityComparer<T>, IEqualityComparer<T>>();
  return Ref<IEqualityComparer<T>>(Instance);
}

template <class T>
Ref<IEqualityComparer<T>> TEqualityComparer<T>::Construct(const TEqualityComparison<T>& AEquality,
                                                           const THasher<T>& AHasher) {
  if (!AEquality || !AHasher) throw EArgumentNilException("Equality and hasher must not be nil");
  return Ref<IEqualityComparer<T>>(::Korvane::Construct<detail::TDelegatedEqualityComparer<T>>(AEquality, AHasher));
}

} // namespace Korvane
