#include "System.Rtti.h"

#include <charconv>

#include "System.SysUtils.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Storage

namespace {

void* Allocate(const TTypeInfo* AType) { return ::operator new(AType->Size(), std::align_val_t{AType->Alignment()}); }
void Deallocate(void* AData, const TTypeInfo* AType) noexcept {
  ::operator delete(AData, std::align_val_t{AType->Alignment()});
}

} // namespace

void TValue::Init(const void* ASource, const TTypeInfo* AType) {
  const TTypeOps& ops = AType->Ops();
  auto build = [&](void* ADest) {
    if (!ASource) {
      if (!ops.Construct) throw EInvalidOperation("Type " + AType->Name() + " has no default value");
      ops.Construct(ADest);
    } else if (AType->IsTrivial()) {
      std::memcpy(ADest, ASource, AType->Size());
    } else {
      if (!ops.Copy) throw EInvalidOperation("Values of type " + AType->Name() + " cannot be copied");
      ops.Copy(ADest, ASource);
    }
  };
  if (AType->IsInline()) {
    build(FBuffer);
  } else {
    void* p = Allocate(AType);
    try {
      build(p);
    } catch (...) {
      Deallocate(p, AType);
      throw;
    }
    FHeap = p;
  }
  FType = AType;
}

void TValue::Clear() noexcept {
  if (!FType) return;
  void* p = Data();
  if (!FType->IsTrivial()) FType->Ops().Destroy(p);
  if (!FType->IsInline()) Deallocate(p, FType);
  FType = nullptr;
}

void TValue::MoveFrom(TValue& AOther) noexcept {
  FType = AOther.FType;
  if (!FType) return;
  if (!FType->IsInline()) {
    FHeap = AOther.FHeap;
  } else if (FType->IsTrivial()) {
    std::memcpy(FBuffer, AOther.FBuffer, FType->Size());
  } else {
    FType->Ops().Move(FBuffer, AOther.FBuffer); // inline types move without throwing
    FType->Ops().Destroy(AOther.FBuffer);
  }
  AOther.FType = nullptr;
}

TValue::TValue(const TValue& AOther) {
  if (AOther.FType) Init(AOther.Data(), AOther.FType);
}

TValue::TValue(TValue&& AOther) noexcept { MoveFrom(AOther); }

TValue& TValue::operator=(const TValue& AOther) {
  if (this != &AOther) {
    TValue copy(AOther);
    Clear();
    MoveFrom(copy);
  }
  return *this;
}

TValue& TValue::operator=(TValue&& AOther) noexcept {
  if (this != &AOther) {
    Clear();
    MoveFrom(AOther);
  }
  return *this;
}

TValue TValue::Make(const void* AData, const TTypeInfo* AType) {
  if (!AType) return TValue();
  if (SameType(AType, ::Korvane::TypeInfo<TValue>())) return AData ? *static_cast<const TValue*>(AData) : TValue();
  TValue v;
  v.Init(AData, AType);
  return v;
}

bool TValue::IsEmpty() const noexcept {
  if (!FType) return true;
  const TTypeOps& ops = FType->Ops();
  return ops.IsNil && ops.IsNil(Data());
}

void TValue::ExtractRawData(void* ADest) const {
  if (!FType) return;
  if (FType->IsTrivial()) {
    std::memcpy(ADest, Data(), FType->Size());
  } else {
    if (!FType->Ops().Assign) throw EInvalidOperation("Values of type " + FType->Name() + " cannot be assigned");
    FType->Ops().Assign(ADest, Data());
  }
}

String TValue::ToString() const { return IsEmpty() ? String("(empty)") : FType->ValueToString(Data()); }

String detail::ValueToText(const TValue& AValue) { return AValue.ToString(); }

// ---------------------------------------------------------------------------
// Conversions

void TValue::RaiseInvalidCast() { throw EInvalidCast(); }

namespace {

bool IsIntegerKind(TTypeKind AKind) { return AKind == tkInteger || AKind == tkInt64; }

// Whether every value of ASource's range lies in ATarget's.
bool RangeWithin(const TTypeInfo* ASource, const TTypeInfo* ATarget) {
  if (ASource->MinValue() < ATarget->MinValue()) return false; // minimums are never above Int64's range
  const int64_t smax = ASource->MaxValue(), tmax = ATarget->MaxValue();
  const bool su = ASource->IsUnsigned(), tu = ATarget->IsUnsigned();
  if (su && !tu && tmax < 0) return false;
  if (!su && smax < 0) return true;
  if (su || tu) return static_cast<uint64_t>(smax) <= static_cast<uint64_t>(tmax);
  return smax <= tmax;
}

int FloatRank(TFloatType AType) { return AType == ftSingle ? 0 : AType == ftDouble ? 1 : 2; }

} // namespace

bool TValue::TryCast(const TTypeInfo* ATarget, void* ADest) const {
  const TTypeInfo* source = FType;
  const void* data = Data();
  const TTypeKind sk = source->Kind(), tk = ATarget->Kind();

  if (SameType(source, ATarget)) {
    if (source->IsTrivial()) std::memcpy(ADest, data, source->Size());
    else if (source->Ops().Assign) source->Ops().Assign(ADest, data);
    else return false;
    return true;
  }
  if (IsIntegerKind(sk)) {
    const int64_t v = source->ReadOrdinal(data);
    if (IsIntegerKind(tk) && RangeWithin(source, ATarget)) {
      ATarget->WriteOrdinal(ADest, v);
      return true;
    }
    if (tk == tkFloat) {
      ATarget->WriteFloat(ADest, source->IsUnsigned() ? static_cast<double>(static_cast<uint64_t>(v))
                                                      : static_cast<double>(v));
      return true;
    }
    return false;
  }
  if (sk == tkFloat && tk == tkFloat) {
    if (FloatRank(source->FloatType()) > FloatRank(ATarget->FloatType())) return false;
    ATarget->WriteFloat(ADest, source->ReadFloat(data));
    return true;
  }
  if (sk == tkChar && tk == tkWChar) {
    ATarget->WriteOrdinal(ADest, source->ReadOrdinal(data));
    return true;
  }
  if (sk == tkClass && tk == tkClass) {
    TObject* obj = source->Ops().GetObject(data);
    if (obj && !obj->InheritsFrom(ATarget->ClassType())) return false;
    ATarget->Ops().SetObject(ADest, obj);
    return true;
  }
  if (tk == tkInterface && (sk == tkInterface || sk == tkClass)) {
    void* intf = nullptr;
    if (sk == tkInterface) {
      IInterface* held = source->Ops().GetInterface(data);
      if (ATarget->HasGuid() && ATarget->Guid() == IInterface::IID) {
        held->_AddRef(); // every interface is an IInterface: no query needed
        intf = held;
      } else if (!ATarget->HasGuid() || held->QueryInterface(ATarget->Guid(), &intf) != S_OK) {
        return false;
      }
    } else {
      TObject* obj = source->Ops().GetObject(data);
      if (!ATarget->HasGuid() || obj->QueryInterface(ATarget->Guid(), &intf) != S_OK) return false;
    }
    ATarget->Ops().SetInterface(ADest, intf);
    return true;
  }
  return false;
}

double TValue::AsExtended() const {
  // An Extended is wider than the double it is read as: read through its type.
  if (!IsEmpty() && FType->Kind() == tkFloat) return FType->ReadFloat(Data());
  return AsType<double>();
}

TObject* TValue::AsObject() const {
  if (IsEmpty()) return nullptr;
  if (FType->Kind() != tkClass) RaiseInvalidCast();
  return FType->Ops().GetObject(Data());
}

Ref<IInterface> TValue::AsInterface() const { return AsType<Ref<IInterface>>(); }

TClass TValue::AsClass() const { return AsType<TClass>(); }

int64_t TValue::AsOrdinal() const {
  if (IsEmpty()) return 0;
  if (!FType->IsOrdinal()) RaiseInvalidCast();
  return FType->ReadOrdinal(Data());
}

// ---------------------------------------------------------------------------
// Comparison by kind, then value (the default comparers' rule for TValue)

namespace {

enum class TValueGroup { Empty, Ordinal, Float, String, Address, Typed };

TValueGroup GroupOf(TTypeKind AKind) {
  switch (AKind) {
  case tkUnknown:
    return TValueGroup::Empty;
  case tkInteger:
  case tkInt64:
  case tkChar:
  case tkWChar:
    return TValueGroup::Ordinal;
  case tkFloat:
    return TValueGroup::Float;
  case tkUString:
    return TValueGroup::String;
  case tkClass:
  case tkInterface:
  case tkClassRef:
  case tkPointer:
    return TValueGroup::Address;
  default: // enumerations, sets, records, methods, procedures: only values of one type compare by value
    return TValueGroup::Typed;
  }
}

int32_t Sign(int c) { return (c > 0) - (c < 0); }

int32_t CompareOrdinals(int64_t a, bool au, int64_t b, bool bu) {
  if (!au && a < 0 && (bu || b >= 0)) return -1;
  if (!bu && b < 0 && (au || a >= 0)) return 1;
  if (!au && !bu) return detail::CompareScalars(a, b);
  return detail::CompareScalars(static_cast<uint64_t>(a), static_cast<uint64_t>(b));
}

uintptr_t AddressOfValue(const TTypeInfo* AType, const void* AData) {
  switch (AType->Kind()) {
  case tkClass:
    return reinterpret_cast<uintptr_t>(AType->Ops().GetObject(AData));
  case tkInterface:
    return reinterpret_cast<uintptr_t>(AType->Ops().GetInterface(AData));
  default: { // class references and pointers: the pointer itself
    uintptr_t p = 0;
    if (AType->Size() == sizeof p) std::memcpy(&p, AData, sizeof p);
    return p;
  }
  }
}

[[noreturn]] void RaiseNotComparable(const TTypeInfo* AType) {
  throw ENotSupportedException("Values of type " + AType->Name() + " cannot be compared");
}

} // namespace

int32_t detail::CompareValues(const TValue& A, const TValue& B) {
  const TTypeKind ka = A.Kind(), kb = B.Kind();
  if (ka != kb) return ka < kb ? -1 : 1;
  const TTypeInfo *ta = A.TypeInfo(), *tb = B.TypeInfo();
  const void *da = A.GetReferenceToRawData(), *db = B.GetReferenceToRawData();
  switch (GroupOf(ka)) {
  case TValueGroup::Empty:
    return 0;
  case TValueGroup::Ordinal:
    return CompareOrdinals(ta->ReadOrdinal(da), ta->IsUnsigned(), tb->ReadOrdinal(db), tb->IsUnsigned());
  case TValueGroup::Float:
    return CompareFloats(ta->ReadFloat(da), tb->ReadFloat(db));
  case TValueGroup::String:
    return Sign(static_cast<const String*>(da)->compare(*static_cast<const String*>(db)));
  case TValueGroup::Address:
    return CompareScalars(AddressOfValue(ta, da), AddressOfValue(tb, db));
  case TValueGroup::Typed:
    break;
  }
  if (!SameType(ta, tb)) { // a fixed order between types: by name, then by the compiler's name
    if (const int c = ta->Name().compare(tb->Name())) return Sign(c);
    return Sign(std::strcmp(ta->StdType().name(), tb->StdType().name()));
  }
  if (!ta->Ops().Compare) RaiseNotComparable(ta);
  return ta->Ops().Compare(da, db);
}

bool detail::EqualValues(const TValue& A, const TValue& B) {
  const TTypeKind ka = A.Kind();
  if (ka != B.Kind()) return false;
  const TTypeInfo *ta = A.TypeInfo(), *tb = B.TypeInfo();
  const void *da = A.GetReferenceToRawData(), *db = B.GetReferenceToRawData();
  switch (GroupOf(ka)) {
  case TValueGroup::Empty:
    return true;
  case TValueGroup::Ordinal:
    return CompareOrdinals(ta->ReadOrdinal(da), ta->IsUnsigned(), tb->ReadOrdinal(db), tb->IsUnsigned()) == 0;
  case TValueGroup::Float:
    return EqualFloats(ta->ReadFloat(da), tb->ReadFloat(db));
  case TValueGroup::String:
    return *static_cast<const String*>(da) == *static_cast<const String*>(db);
  case TValueGroup::Address:
    return AddressOfValue(ta, da) == AddressOfValue(tb, db);
  case TValueGroup::Typed:
    break;
  }
  if (!SameType(ta, tb)) return false;
  if (ta->Ops().Equals) return ta->Ops().Equals(da, db);
  if (!ta->Ops().Compare) RaiseNotComparable(ta);
  return ta->Ops().Compare(da, db) == 0;
}

size_t detail::HashValue(const TValue& A) {
  const TTypeKind k = A.Kind();
  const TTypeInfo* t = A.TypeInfo();
  const void* d = A.GetReferenceToRawData();
  size_t h = MixHash(k);
  switch (GroupOf(k)) {
  case TValueGroup::Empty:
    return h;
  case TValueGroup::Ordinal:
    return CombineHash(h, MixHash(static_cast<uint64_t>(t->ReadOrdinal(d))));
  case TValueGroup::Float:
    return CombineHash(h, HashFloat(t->ReadFloat(d)));
  case TValueGroup::String:
    return CombineHash(h, std::hash<std::string_view>{}(*static_cast<const String*>(d)));
  case TValueGroup::Address:
    return CombineHash(h, MixHash(AddressOfValue(t, d)));
  case TValueGroup::Typed:
    break;
  }
  if (!t->Ops().Hash) throw ENotSupportedException("Values of type " + t->Name() + " cannot be hashed");
  return CombineHash(h, t->Ops().Hash(d));
}

// ---------------------------------------------------------------------------
// TValueHelper

namespace {

// Decimal, "$hex" or "0xhex" with an optional sign, within AType's range.
bool ParseInteger(const String& AText, const TTypeInfo* AType, int64_t& AValue) {
  const char* p = AText.data();
  const char* end = p + AText.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int base = 10;
  if (p != end && *p == '$') {
    base = 16;
    ++p;
  } else if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (p == end || *p == '+' || *p == '-') return false;
  uint64_t magnitude = 0;
  const auto res = std::from_chars(p, end, magnitude, base);
  if (res.ec != std::errc() || res.ptr != end) return false;

  if (negative) {
    if (magnitude > uint64_t{1} << 63) return false;
    const int64_t v = magnitude == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min()
                                                      : -static_cast<int64_t>(magnitude);
    if (v < AType->MinValue()) return false;
    AValue = v;
    return true;
  }
  // Maximums are never negative; UInt64's (all bits) reads right as unsigned.
  if (magnitude > static_cast<uint64_t>(AType->MaxValue())) return false;
  AValue = static_cast<int64_t>(magnitude);
  return true;
}

// As StrToFloat reads it; a single as the single form reads it (rounded to
// the nearest single, out of range only where that is infinity).
bool ParseFloat(const String& AText, const TTypeInfo* AType, double& AValue) {
  if (AType->FloatType() == ftSingle) {
    float f = 0;
    if (!TryStrToFloat(AText, f)) return false;
    AValue = f;
    return true;
  }
  double v = 0;
  if (!TryStrToFloat(AText, v)) return false;
  AValue = v;
  return true;
}

// Exactly one UTF-8 encoded character of the basic plane.
bool ParseWideChar(const String& AText, int64_t& AValue) {
  const auto* s = reinterpret_cast<const unsigned char*>(AText.data());
  const size_t n = AText.size();
  char32_t c;
  if (n == 1 && s[0] < 0x80) c = s[0];
  else if (n == 2 && (s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) c = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
  else if (n == 3 && (s[0] & 0xF0) == 0xE0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80)
    c = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
  else return false;
  if ((n == 2 && c < 0x80) || (n == 3 && c < 0x800) || (c >= 0xD800 && c <= 0xDFFF)) return false; // overlong, surrogate
  AValue = c;
  return true;
}

// An enumeration member by name or ordinal.
bool ParseEnum(const String& AText, const TTypeInfo* AType, int64_t& AValue) {
  const int64_t v = GetEnumValue(AType, AText);
  if (v >= 0) {
    AValue = v;
    return true;
  }
  return ParseInteger(AText, AType, AValue);
}

// "[a,b]" or "a,b": members by name or ordinal.
bool ParseSet(const String& AText, const TTypeInfo* AType, uint64_t& ABits) {
  String s = AText;
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = Trim(s.substr(1, s.size() - 2));
  ABits = 0;
  if (s.empty()) return true;
  const TTypeInfo* element = AType->ElementType();
  if (!element) return false;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == String::npos) comma = s.size();
    int64_t member = 0;
    if (!ParseEnum(Trim(s.substr(start, comma - start)), element, member) || member < 0 || member > 63) return false;
    ABits |= uint64_t{1} << member;
    start = comma + 1;
  }
  return true;
}

String InvalidText(const String& AText, const TTypeInfo* AType) {
  switch (AType->Kind()) {
  case tkInteger:
  case tkInt64:
    return "'" + AText + "' is not a valid integer value";
  case tkFloat:
    return "'" + AText + "' is not a valid floating point value";
  default:
    if (AType->StdType() == typeid(bool)) return "'" + AText + "' is not a valid boolean value";
    return "'" + AText + "' is not a valid " + AType->Name() + " value";
  }
}

} // namespace

bool TValueHelper::FromString(const String& AText, const TTypeInfo* AType, TValue& AValue) {
  if (!AType) return false;
  const TTypeKind kind = AType->Kind();
  if (kind == tkUString) {
    AValue = TValue::Make(&AText, AType);
    return true;
  }
  const String text = Trim(AText);
  int64_t ordinal = 0;
  double real = 0;
  uint64_t bits = 0;
  switch (kind) {
  case tkInteger:
  case tkInt64:
    if (!ParseInteger(text, AType, ordinal)) return false;
    break;
  case tkEnumeration:
    if (!ParseEnum(text, AType, ordinal)) return false;
    break;
  case tkChar:
    if (text.size() != 1) return false;
    ordinal = static_cast<unsigned char>(text[0]);
    break;
  case tkWChar:
    if (!ParseWideChar(text, ordinal)) return false;
    break;
  case tkFloat:
    if (!ParseFloat(text, AType, real)) return false;
    break;
  case tkSet:
    if (!ParseSet(text, AType, bits)) return false;
    break;
  case tkRecord:
    if (SameType(AType, ::Korvane::TypeInfo<TGUID>())) {
      try {
        const TGUID guid = StringToGUID(text);
        AValue = TValue::Make(&guid, AType);
        return true;
      } catch (const EConvertError&) {
        return false;
      }
    }
    return false;
  default:
    return false;
  }
  TValue v = TValue::Make(nullptr, AType);
  void* data = v.GetReferenceToRawData();
  if (kind == tkFloat) AType->WriteFloat(data, real);
  else if (kind == tkSet) AType->Ops().SetSetBits(data, bits);
  else AType->WriteOrdinal(data, ordinal);
  AValue = std::move(v);
  return true;
}

TValue TValueHelper::FromString(const String& AText, const TTypeInfo* AType) {
  if (!AType) throw EConvertError("No type to convert '" + AText + "' to");
  TValue v;
  if (!FromString(AText, AType, v)) throw EConvertError(InvalidText(AText, AType));
  return v;
}

int64_t TValueHelper::AnyToInt64(const TValue& AValue) {
  if (AValue.IsEmpty()) return 0;
  const TTypeInfo* type = AValue.TypeInfo();
  const void* data = AValue.GetReferenceToRawData();
  if (type->IsOrdinal()) return type->ReadOrdinal(data);
  if (type->Kind() == tkFloat) return Round(type->ReadFloat(data));
  throw EInvalidCast();
}

#define KV_VALUE_INSTANTIATE_(T)                                                                                  \
  template T TValue::AsType<T>() const;                                                                           \
  template bool TValue::TryAsType<T>(T&) const;
KV_VALUE_ACCESSOR_TYPES_(KV_VALUE_INSTANTIATE_)
#undef KV_VALUE_INSTANTIATE_
template TValue TValue::From<String>(const String&);

} // namespace Korvane
