/*
 * Implements the non-template half of run-time type information: the registry of enumeration names
 * and the members of TTypeInfo that interpret raw memory. Each TTypeInfo holds a fixed TInit
 * record, and its methods choose how to read, write or print the bytes at a given address from the
 * recorded kind, size and signedness. Enumeration names live apart from it in one mutex-guarded
 * map, so ranges and text for an enumeration depend on what has been registered by the time of the
 * call.
 */
#include "System.TypInfo.h"

#include <map>
#include <mutex>

#include "System.SysUtils.h"

namespace Korvane {

// Supplies the instantiation that the header's extern template suppresses elsewhere; without it,
// code that uses TypeInfo<TNotifyEvent> would not link.
template const TTypeInfo* TypeInfo<TNotifyEvent>();

// ---------------------------------------------------------------------------
// Enumeration names. Keyed by the mangled type name, not by type_info, so an
// entry stays safe to look up after the library that registered it is unloaded.

namespace {

// Lock guards Names. The transparent std::less<> lets a string_view key be looked up without
// building a String.
struct TEnumRegistry {
  std::mutex Lock;
  std::map<String, std::vector<String>, std::less<>> Names;
};

// Built on first use, so static initialisers in other units can register names whatever the
// initialisation order.
TEnumRegistry& EnumRegistry() {
  static TEnumRegistry registry;
  return registry;
}

using detail::TypeKey;

bool IsBool(const TTypeInfo* AType) { return AType->StdType() == typeid(bool); }

// Calls AFunc with the member names of an enumeration (empty when none are
// known), under the registry's lock.
template <class F> auto WithNames(const TTypeInfo* AType, F AFunc) {
  // AFunc must not call back into the registry, because the mutex is not recursive, and must
  // return a copy, because the list may be replaced once the lock is released.
  static const std::vector<String> none;
  static const std::vector<String> boolNames{"False", "True"};
  if (!AType || AType->Kind() != tkEnumeration) return AFunc(none);
  if (IsBool(AType)) return AFunc(boolNames);
  TEnumRegistry& r = EnumRegistry();
  std::lock_guard guard(r.Lock);
  auto it = r.Names.find(TypeKey(AType->StdType()));
  return AFunc(it == r.Names.end() ? none : it->second);
}

} // namespace

std::string_view detail::TypeKey(const std::type_info& AType) {
  const char* name = AType.name();
  return name[0] == '*' ? name + 1 : name; // '*' marks a type local to one library
}

void detail::RegisterEnumNames(const std::type_info& AType, std::vector<String> ANames) {
  TEnumRegistry& r = EnumRegistry();
  std::lock_guard guard(r.Lock);
  // The key is copied into a String because TypeKey only returns a view into the type's own name.
  r.Names.insert_or_assign(String(TypeKey(AType)), std::move(ANames));
}

std::vector<String> GetEnumNames(const TTypeInfo* AType) {
  return WithNames(AType, [](const std::vector<String>& ANames) { return ANames; });
}

String GetEnumName(const TTypeInfo* AType, int64_t AValue) {
  return WithNames(AType, [AValue](const std::vector<String>& ANames) {
    // The index is the ordinal itself: with "False" and "True", 1 gives "True", while 2 and -1
    // give an empty string. The sign is tested before the unsigned comparison.
    return AValue < 0 || static_cast<uint64_t>(AValue) >= ANames.size() ? String() : ANames[static_cast<size_t>(AValue)];
  });
}

int64_t GetEnumValue(const TTypeInfo* AType, const String& AName) {
  return WithNames(AType, [&AName](const std::vector<String>& ANames) -> int64_t {
    for (size_t i = 0; i < ANames.size(); ++i)
      if (SameText(ANames[i], AName)) return static_cast<int64_t>(i);
    return -1;
  });
}

namespace {
size_t NameCount(const TTypeInfo* AType) {
  return WithNames(AType, [](const std::vector<String>& ANames) { return ANames.size(); });
}
} // namespace

// Two nulls are the same type, a null and a non-null are not. An alias matches its type because
// both carry the same StdType.
bool SameType(const TTypeInfo* A, const TTypeInfo* B) noexcept {
  return A == B || (A && B && A->StdType() == B->StdType());
}

bool SameTypeHandle(const TTypeInfo* A, const TTypeInfo* B) noexcept {
  if (A == B) return true;
  // Past the pointer test an alias can match nothing, so only plain types fall through to the
  // comparison that works across libraries.
  if (!A || !B || A->AliasOf() || B->AliasOf()) return false;
  return SameType(A, B);
}

// ---------------------------------------------------------------------------
// TTypeInfo

namespace detail {
TTypeInfo::TInit ObjectPointerTypeInit(const std::type_info& AType, TClass AClass,
                                       TObject* (*AGetObject)(const void*), void (*ASetObject)(void*, TObject*)) {
  // A plain pointer's copy, compare, hash and nil test read the same bits.
  TTypeInfo::TInit i = MakeValueTypeInit<void*>();
  // The void* record would otherwise make every object pointer compare as the same type in
  // SameType, so the identity is replaced along with the kind.
  i.StdType = &AType;
  i.ClassType = AClass;
  i.Name = AClass->ClassName();
  i.Kind = tkClass;
  i.Ops.GetObject = AGetObject;
  i.Ops.SetObject = ASetObject;
  return i;
}
} // namespace detail

TTypeInfo::TTypeInfo(TInit AInit) : FInit(std::move(AInit)) {}
TTypeInfo::~TTypeInfo() = default;

bool TTypeInfo::IsOrdinal() const noexcept {
  switch (FInit.Kind) {
  case tkInteger:
  case tkChar:
  case tkWChar:
  case tkEnumeration:
  case tkInt64:
    return true;
  default:
    return false;
  }
}

int64_t TTypeInfo::MinValue() const {
  // Asked afresh on each call, since names may be registered after this object is made. An
  // unsigned 8-bit enumeration spans 0 to 255 until three names are registered, then 0 to 2.
  if (FInit.Kind == tkEnumeration && !IsBool(this) && NameCount(this) > 0) return 0;
  return FInit.MinValue;
}

int64_t TTypeInfo::MaxValue() const {
  if (FInit.Kind == tkEnumeration && !IsBool(this))
    if (const size_t count = NameCount(this)) return static_cast<int64_t>(count) - 1;
  return FInit.MaxValue;
}

namespace {
// Copies the bytes instead of dereferencing, so AData needs no alignment and may hold an
// enumeration. The byte FF reads as 255 when unsigned and as -1 when signed.
template <class S, class U> int64_t ReadAs(const void* AData, bool AUnsigned) {
  if (AUnsigned) {
    U v;
    std::memcpy(&v, AData, sizeof v);
    return static_cast<int64_t>(v);
  }
  S v;
  std::memcpy(&v, AData, sizeof v);
  return v;
}
template <class U> void WriteAs(void* ADest, int64_t AValue) {
  const U v = static_cast<U>(AValue); // keeps the low bits
  std::memcpy(ADest, &v, sizeof v);
}
} // namespace

int64_t TTypeInfo::ReadOrdinal(const void* AData) const {
  if (!IsOrdinal()) throw EInvalidCast();
  switch (FInit.Size) {
  case 1:
    return ReadAs<int8_t, uint8_t>(AData, FInit.Unsigned);
  case 2:
    return ReadAs<int16_t, uint16_t>(AData, FInit.Unsigned);
  case 4:
    return ReadAs<int32_t, uint32_t>(AData, FInit.Unsigned);
  case 8:
    return ReadAs<int64_t, uint64_t>(AData, FInit.Unsigned);
  default:
    throw EInvalidCast();
  }
}

void TTypeInfo::WriteOrdinal(void* ADest, int64_t AValue) const {
  if (!IsOrdinal()) throw EInvalidCast();
  // Unsigned types serve signed ordinals too, since the low bits are the same: -1 stored in one
  // byte is FF, which ReadOrdinal returns as -1 for a signed type.
  switch (FInit.Size) {
  case 1:
    return WriteAs<uint8_t>(ADest, AValue);
  case 2:
    return WriteAs<uint16_t>(ADest, AValue);
  case 4:
    return WriteAs<uint32_t>(ADest, AValue);
  case 8:
    return WriteAs<uint64_t>(ADest, AValue);
  default:
    throw EInvalidCast();
  }
}

double TTypeInfo::ReadFloat(const void* AData) const {
  if (FInit.Kind != tkFloat) throw EInvalidCast();
  // Unlike the ordinals, floats are accessed in place, so the address must hold a live, aligned
  // value of exactly this type.
  switch (FInit.FloatType) {
  case ftSingle:
    return *static_cast<const float*>(AData);
  case ftDouble:
    return *static_cast<const double*>(AData);
  case ftExtended:
    return static_cast<double>(*static_cast<const long double*>(AData));
  default:
    throw EInvalidCast();
  }
}

void TTypeInfo::WriteFloat(void* ADest, double AValue) const {
  if (FInit.Kind != tkFloat) throw EInvalidCast();
  switch (FInit.FloatType) {
  case ftSingle:
    *static_cast<float*>(ADest) = static_cast<float>(AValue);
    return;
  case ftDouble:
    *static_cast<double*>(ADest) = AValue;
    return;
  case ftExtended:
    *static_cast<long double*>(ADest) = AValue;
    return;
  default:
    throw EInvalidCast();
  }
}

namespace {

String OrdinalText(const TTypeInfo* AType, int64_t AValue) {
  // The cast restores UInt64 values that ReadOrdinal returned as negative: -1 prints as
  // 18446744073709551615.
  return AType->IsUnsigned() ? UIntToStr(static_cast<uint64_t>(AValue)) : IntToStr(AValue);
}

} // namespace

String TTypeInfo::ValueToString(const void* AData) const {
  // Must come first: the class and class reference cases below dereference the pointer they read.
  if (FInit.Ops.IsNil && FInit.Ops.IsNil(AData)) return "(nil)";
  switch (FInit.Kind) {
  case tkInteger:
  case tkInt64:
    return OrdinalText(this, ReadOrdinal(AData));
  case tkChar:
    return String(1, *static_cast<const char*>(AData));
  case tkWChar: {
    const char16_t c = *static_cast<const char16_t*>(AData);
    String s;
    AppendUTF8(s, c); // a lone surrogate has no text of its own: U+FFFD
    return s;
  }
  case tkEnumeration: {
    const int64_t v = ReadOrdinal(AData);
    String name = GetEnumName(this, v);
    // GetEnumName has released the registry lock by now. An ordinal without a name is shown as its
    // number.
    return name.empty() ? OrdinalText(this, v) : name;
  }
  case tkFloat:
    return FloatToStr(ReadFloat(AData));
  case tkUString:
    return *static_cast<const String*>(AData);
  case tkClass: {
    TObject* obj = FInit.Ops.GetObject(AData);
    // The class name comes from the object itself, not from the declared type's name.
    return "(" + obj->ClassName() + " @ " + detail::AddressText(obj) + ")";
  }
  case tkInterface:
    return "(" + FInit.Name + " @ " + detail::AddressText(FInit.Ops.GetInterface(AData)) + ")";
  case tkClassRef: {
    TClass cls = *static_cast<const TClass*>(AData);
    return "(class '" + cls->ClassName() + "' @ " + detail::AddressText(cls) + ")";
  }
  case tkPointer: {
    const void* p = nullptr;
    // If the stored size is not a pointer's, p stays null and prints as sixteen zeros.
    if (FInit.Size == sizeof p) std::memcpy(&p, AData, sizeof p);
    return "(" + FInit.Name + " @ " + detail::AddressText(p) + ")";
  }
  case tkSet: {
    const uint64_t bits = FInit.Ops.GetSetBits(AData);
    String s = "[";
    for (int64_t i = 0; i < 64; ++i) {
      if (!((bits >> i) & 1u)) continue;
      // The opening bracket counts as one character, so a comma is added only after a first
      // member. Bits 0 and 2 give "[0,2]" when the members have no names, and no bits give "[]".
      if (s.size() > 1) s += ',';
      String name = FInit.ElementType ? GetEnumName(FInit.ElementType, i) : String();
      s += name.empty() ? IntToStr(i) : name;
    }
    return s + "]";
  }
  default:
    return FInit.Ops.ToString ? FInit.Ops.ToString(AData) : "(" + FInit.Name + ")";
  }
}

// ---------------------------------------------------------------------------
// Text helpers

String detail::AddressText(const void* AAddress) { return IntToHex(reinterpret_cast<uintptr_t>(AAddress), 16); }

} // namespace Korvane
