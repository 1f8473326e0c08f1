// TValue: a small tagged value that carries the type information of what it
// holds, through which code that does not know a type reads, converts and
// fills values (containers' untyped access, property editors, the registry of
// published properties).
//
// A TValue holds a copy of a value of any copyable type together with its
// TTypeInfo: ordinals (integers, enumerations, Booleans, characters), 64-bit
// integers, floats, strings, objects (a pointer; the TValue does not own the
// object), interfaces (a counted Ref<I>), class references, sets, and records
// (any other type, copied through its type's operations; values up to 32
// bytes are kept inline, larger ones on the heap). A TValue never holds a
// TValue: From<TValue>(v) is v itself and AsType<TValue>() is the value itself.
//
// IsEmpty() is true for a TValue without a value and, as on the platform, for
// one holding a nil reference (object, interface, class reference, pointer,
// method or closure); Kind() and TypeInfo() still report the nil's type.
//
// Conversions of AsType<T>, TryAsType<T> and IsType<T> (true when AsType<T>
// would succeed):
//   held value                 T                              result
//   empty (IsEmpty)            any default-constructible T    T{}: 0, "", nullptr, default record
//   any                        the held type itself           the value
//   integer (tkInteger/Int64)  integer type whose range holds the held type's range   the value
//   integer                    float type                     the value
//   float                      float type at least as wide    the value
//   AnsiChar                   Char (char16_t)                the character code
//   object                     pointer to a class the object inherits from   the object
//   object or interface        Ref<I> or I* of an interface I with a GUID that the object answers   a query
//   interface                  Ref<IInterface>                the same interface pointer
//   object                     Ref<IInterface>                the IInterface the object answers
//   anything else                                             EInvalidCast "Invalid class typecast"
// An enumeration (Boolean included) converts to its ordinal and back only
// through AsOrdinal and TValueHelper::FromString; AsInteger of an enumeration fails.
#pragma once

#include "System.TypInfo.h"

namespace Korvane {

class TValue {
public:
  TValue() noexcept {}
  TValue(const TValue& AOther);
  TValue(TValue&& AOther) noexcept;
  TValue& operator=(const TValue& AOther);
  TValue& operator=(TValue&& AOther) noexcept;
  ~TValue() { Clear(); }

  static TValue Empty() noexcept { return TValue(); }

  // A copy of AValue with T's type information (see TypeInfo<T> for the kind).
  template <class T> static TValue From(const T& AValue);
  // A String value.
  static TValue From(const char* AText) { return From(String(AText ? AText : "")); }
  // A copy of the value of type AType at AData (a value of the type AType
  // describes: Ref<I> for an interface I); a null AData gives AType's default
  // value, a null AType the empty value.
  static TValue Make(const void* AData, const TTypeInfo* AType);

  TTypeKind Kind() const noexcept { return FType ? FType->Kind() : tkUnknown; }
  const TTypeInfo* TypeInfo() const noexcept { return FType; }
  bool IsEmpty() const noexcept;

  template <class T> bool IsType() const;
  template <class T> T AsType() const;
  template <class T> bool TryAsType(T& AResult) const;

  int32_t AsInteger() const { return AsType<int32_t>(); }
  int64_t AsInt64() const { return AsType<int64_t>(); }
  // Any float (an Extended narrowed to double) or integer value; 0 when empty.
  double AsExtended() const;
  bool AsBoolean() const { return AsType<bool>(); }
  String AsString() const { return AsType<String>(); }
  // The object of an object value (nil when empty); EInvalidCast for other kinds.
  TObject* AsObject() const;
  // The interface of an interface value, or the IInterface an object answers
  // (nil when empty); EInvalidCast otherwise.
  Ref<IInterface> AsInterface() const;
  // The class of a class-reference value (nil when empty); EInvalidCast otherwise.
  TClass AsClass() const;
  // The ordinal of any ordinal value (enumerations and Booleans included; UInt64
  // values above Int64's range as their bits), 0 when empty; EInvalidCast otherwise.
  int64_t AsOrdinal() const;

  // "(empty)" when empty; otherwise TTypeInfo::ValueToString of the value.
  String ToString() const;

  // Copies the value over the live value of the held type at ADest (Ref<I>
  // for an interface); nothing when the TValue has no type.
  void ExtractRawData(void* ADest) const;
  // The held value itself (nullptr when there is none).
  const void* GetReferenceToRawData() const noexcept { return FType ? Data() : nullptr; }
  void* GetReferenceToRawData() noexcept { return FType ? Data() : nullptr; }

private:
  void* Data() noexcept { return FType->IsInline() ? static_cast<void*>(FBuffer) : FHeap; }
  const void* Data() const noexcept { return FType->IsInline() ? static_cast<const void*>(FBuffer) : FHeap; }
  // Makes this (empty) value a copy of ASource, or AType's default when ASource is null.
  void Init(const void* ASource, const TTypeInfo* AType);
  void Clear() noexcept;
  void MoveFrom(TValue& AOther) noexcept;
  // Converts a non-empty value to ATarget by the table above and copies the
  // result over the live value at ADest; false when there is no conversion.
  bool TryCast(const TTypeInfo* ATarget, void* ADest) const;
  [[noreturn]] static void RaiseInvalidCast();

  const TTypeInfo* FType = nullptr;
  union {
    alignas(detail::ValueInlineAlign) unsigned char FBuffer[detail::ValueInlineSize];
    void* FHeap;
  };
};

// Text and number helpers over TValue.
struct TValueHelper {
  // Parses AText as a value of AType: integers (decimal, "$" or "0x" hex) within
  // the type's range; floats with the settings' decimal separator; Booleans and
  // enumerations by member name (any case) or ordinal; characters as one
  // character; strings as they are; sets as "[a,b]" (brackets optional); TGUID in
  // registry form. Surrounding blanks are ignored except for strings. False (and
  // AValue left alone) when the text does not parse or the type has no text form.
  static bool FromString(const String& AText, const TTypeInfo* AType, TValue& AValue);
  // Same, raising EConvertError ("'x' is not a valid integer value" and the like).
  static TValue FromString(const String& AText, const TTypeInfo* AType);
  // Any ordinal as Int64, any float rounded to the nearest (halves to even; a
  // non-finite or out-of-range float raises EInvalidOp), 0 when empty;
  // EInvalidCast for other kinds.
  static int64_t AnyToInt64(const TValue& AValue);
};

// ---------------------------------------------------------------------------

template <class T> TValue TValue::From(const T& AValue) {
  using C = detail::CanonicalType<T>;
  static_assert(!std::is_array_v<T>, "TValue holds no C arrays");
  if constexpr (std::is_same_v<C, TValue>) {
    return AValue;
  } else if constexpr (std::is_same_v<C, T>) {
    static_assert(std::is_copy_constructible_v<T>, "TValue holds copyable values only");
    TValue v;
    const TTypeInfo* type = ::Korvane::TypeInfo<T>();
    if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= detail::ValueInlineSize &&
                  alignof(T) <= detail::ValueInlineAlign) {
      std::memcpy(v.FBuffer, &AValue, sizeof(T));
      v.FType = type;
    } else {
      v.Init(&AValue, type);
    }
    return v;
  } else {
    const C canonical(AValue);
    return From<C>(canonical);
  }
}

template <class T> bool TValue::TryAsType(T& AResult) const {
  using C = detail::CanonicalType<T>;
  if constexpr (std::is_same_v<C, TValue>) {
    AResult = *this;
    return true;
  } else {
    if (IsEmpty()) {
      AResult = T{};
      return true;
    }
    if constexpr (std::is_same_v<C, T>) {
      return TryCast(::Korvane::TypeInfo<T>(), &AResult);
    } else {
      C canonical{};
      if (!TryCast(::Korvane::TypeInfo<C>(), &canonical)) return false;
      if constexpr (detail::TIsRef<C>::value) AResult = canonical.Get(); // borrowed: the object's holders keep it alive
      else AResult = canonical;
      return true;
    }
  }
}

template <class T> T TValue::AsType() const {
  static_assert(std::is_default_constructible_v<T>, "AsType needs a default-constructible type");
  T result{};
  if (!TryAsType(result)) RaiseInvalidCast();
  return result;
}

template <class T> bool TValue::IsType() const {
  T probe{};
  return TryAsType(probe);
}

// The conversions TValue's own accessors (AsInteger ... AsString, From of a C
// string) use, compiled once in System.Rtti.cpp rather than in every unit.
#define KV_VALUE_ACCESSOR_TYPES_(X) X(int32_t) X(int64_t) X(double) X(bool) X(String)
#define KV_VALUE_EXTERN_(T)                                                                                       \
  extern template T TValue::AsType<T>() const;                                                                    \
  extern template bool TValue::TryAsType<T>(T&) const;
KV_VALUE_ACCESSOR_TYPES_(KV_VALUE_EXTERN_)
#undef KV_VALUE_EXTERN_
extern template TValue TValue::From<String>(const String&);

} // namespace Korvane
