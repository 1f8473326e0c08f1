#include "System.Win.ComObj.h"

#include <vector>

#include "System.DateUtils.h"

namespace Korvane {

void OleCheck(HRESULT AResult) {
  if (Failed(AResult)) throw EOleSysError(SysErrorMessageOf(AResult), AResult);
}

CLSID ProgIDToClassID(const String& AProgID) {
  CLSID id;
  OleCheck(ComClassRegistry().CLSIDFromProgID(AProgID, &id));
  return id;
}

String ClassIDToProgID(const CLSID& AClass) {
  String name;
  OleCheck(ComClassRegistry().ProgIDFromCLSID(AClass, &name));
  return name;
}

Ref<IUnknown> CreateComObject(const CLSID& AClass) {
  void* p = nullptr;
  OleCheck(CoCreateInstance(AClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IUnknown::IID, &p));
  return Ref<IUnknown>::Attach(static_cast<IUnknown*>(p));
}

Ref<IUnknown> CreateRemoteComObject(const String& AComputer, const CLSID& AClass) {
  const std::u16string name = ToUTF16(AComputer);
  COSERVERINFO info;
  info.pwszName = name.c_str();
  MULTI_QI qi;
  qi.pIID = &IUnknown::IID;
  const HRESULT hr = CoCreateInstanceEx(AClass, nullptr, CLSCTX_REMOTE_SERVER, &info, 1, &qi);
  if (hr == RPC_S_SERVER_UNAVAILABLE)
    throw EOleSysError(Format("The RPC server is unavailable on computer \"%s\"", {AComputer}), hr);
  OleCheck(hr);
  OleCheck(qi.hr);
  return Ref<IUnknown>::Attach(qi.pItf);
}

// ---------------------------------------------------------------------------
// FILETIME

namespace {
constexpr int64_t KTicksPerMSec = 10000;
// Day number (TTimeStamp) of 1601-01-01.
constexpr int64_t KFileTimeEpochDay = 584389;
constexpr int64_t KMSecsPerDay = 86400000;
} // namespace

TDateTime FileTimeToDateTime(const FILETIME& AValue) {
  return FileTimeToDateTime((uint64_t(AValue.dwHighDateTime) << 32) | AValue.dwLowDateTime);
}

FILETIME DateTimeToFileTime(TDateTime AValue) {
  const TTimeStamp ts = DateTimeToTimeStamp(LocalToUTC(AValue));
  const int64_t ms = (int64_t(ts.Date) - KFileTimeEpochDay) * KMSecsPerDay + ts.Time;
  if (ms < 0) throw EConvertError("Date before 1601-01-01 has no file time");
  const uint64_t ticks = uint64_t(ms) * KTicksPerMSec;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// ---------------------------------------------------------------------------
// OleVariant

OleVariant::OleVariant(const OleVariant& AOther) : OleVariant() { OleCheck(VariantCopy(&FValue, &AOther.FValue)); }

OleVariant::OleVariant(const VARIANT& AValue) : OleVariant() { OleCheck(VariantCopy(&FValue, &AValue)); }

OleVariant& OleVariant::operator=(const OleVariant& AOther) {
  if (this != &AOther) OleCheck(VariantCopy(&FValue, &AOther.FValue));
  return *this;
}

OleVariant& OleVariant::operator=(OleVariant&& AOther) noexcept {
  if (this != &AOther) {
    VariantClear(&FValue);
    FValue = AOther.FValue;
    VariantInit(&AOther.FValue);
  }
  return *this;
}

OleVariant::OleVariant(const Variant& AValue) : OleVariant() {
  switch (AValue.VarType()) {
    case varEmpty: break;
    case varNull: Set(VT_NULL); break;
    case varSmallint: Set(VT_I2).iVal = static_cast<int16_t>(AValue.AsInt64()); break;
    case varInteger: Set(VT_I4).lVal = static_cast<int32_t>(AValue.AsInt64()); break;
    case varSingle: Set(VT_R4).fltVal = static_cast<float>(AValue.AsDouble()); break;
    case varDouble: Set(VT_R8).dblVal = AValue.AsDouble(); break;
    case varCurrency: Set(VT_CY).cyVal = AValue.CurrencyUnits(); break;
    case varDate: Set(VT_DATE).date = AValue.AsDouble(); break;
    case varBoolean: Set(VT_BOOL).boolVal = AValue.AsBoolean() ? VARIANT_TRUE : VARIANT_FALSE; break;
    case varShortInt: Set(VT_I1).cVal = static_cast<int8_t>(AValue.AsInt64()); break;
    case varByte: Set(VT_UI1).bVal = static_cast<uint8_t>(AValue.AsInt64()); break;
    case varWord: Set(VT_UI2).uiVal = static_cast<uint16_t>(AValue.AsInt64()); break;
    case varLongWord: Set(VT_UI4).ulVal = static_cast<uint32_t>(AValue.AsInt64()); break;
    case varInt64: Set(VT_I8).llVal = AValue.AsInt64(); break;
    case varUInt64: Set(VT_UI8).ullVal = AValue.AsUInt64(); break;
    default: Set(VT_BSTR).bstrVal = StringToBSTR(AValue.ToString()); break;
  }
}

OleVariant OleVariant::Null() {
  OleVariant v;
  v.Set(VT_NULL);
  return v;
}

OleVariant OleVariant::Error(SCODE ACode) {
  OleVariant v;
  v.Set(VT_ERROR).scode = ACode;
  return v;
}

OleVariant OleVariant::FromDate(TDateTime AValue) {
  OleVariant v;
  v.Set(VT_DATE).date = AValue;
  return v;
}

OleVariant OleVariant::Take(VARIANT& AValue) noexcept {
  OleVariant v;
  v.FValue = AValue;
  VariantInit(&AValue);
  return v;
}

VARIANT OleVariant::Detach() noexcept {
  VARIANT v = FValue;
  VariantInit(&FValue);
  return v;
}

namespace {
[[noreturn]] void RaiseCast(VARTYPE AFrom) {
  throw EVariantTypeCastError(
      Format("Could not convert variant of type (%s) into type (Double)",
             {(AFrom & VT_ARRAY) ? String("Array") : VarTypeAsText(AFrom & VT_TYPEMASK)}));
}

Variant ScalarOf(VARTYPE AType, const void* AData) {
  switch (AType) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::Null();
    case VT_I2: return Variant(*static_cast<const int16_t*>(AData));
    case VT_I4: case VT_INT: return Variant(*static_cast<const int32_t*>(AData));
    case VT_R4: return Variant(*static_cast<const float*>(AData));
    case VT_R8: return Variant(*static_cast<const double*>(AData));
    case VT_CY: return Variant::FromCurrencyUnits(*static_cast<const int64_t*>(AData));
    case VT_DATE: return Variant::FromDate(*static_cast<const double*>(AData));
    case VT_BSTR: return Variant(BSTRToString(*static_cast<const BSTR*>(AData)));
    case VT_BOOL: return Variant(*static_cast<const VARIANT_BOOL*>(AData) != 0);
    case VT_I1: return Variant(*static_cast<const int8_t*>(AData));
    case VT_UI1: return Variant(*static_cast<const uint8_t*>(AData));
    case VT_UI2: return Variant(*static_cast<const uint16_t*>(AData));
    case VT_UI4: case VT_UINT: return Variant(*static_cast<const uint32_t*>(AData));
    case VT_I8: return Variant(*static_cast<const int64_t*>(AData));
    case VT_UI8: return Variant(*static_cast<const uint64_t*>(AData));
  }
  RaiseCast(AType);
}
} // namespace

Variant OleVariant::ToVariant() const {
  const VARTYPE vt = FValue.vt;
  if (vt & VT_ARRAY) RaiseCast(vt);
  if (vt & VT_BYREF) {
    const VARTYPE base = vt & VT_TYPEMASK;
    if (!FValue.byref) RaiseCast(vt);
    if (base == VT_VARIANT) return OleVariant(*static_cast<const VARIANT*>(FValue.byref)).ToVariant();
    return ScalarOf(base, FValue.byref);
  }
  return ScalarOf(vt, &FValue.llVal);
}

int32_t OleVariant::AsInteger() const { return static_cast<int32_t>(ToVariant().AsType(varInteger).AsInt64()); }

TDateTime OleVariant::AsDateTime() const {
  if (FValue.vt == VT_DATE) return FValue.date;
  return ToVariant().AsType(varDate).AsDouble();
}

OleVariant OleVariant::AsType(VARTYPE AType) const {
  if (AType == VT_BSTR) return OleVariant(ToString());
  if (AType == VT_DATE) return FromDate(AsDateTime());
  static constexpr std::pair<VARTYPE, TVarType> KMap[] = {
      {VT_EMPTY, varEmpty}, {VT_NULL, varNull},   {VT_I2, varSmallint}, {VT_I4, varInteger}, {VT_R4, varSingle},
      {VT_R8, varDouble},   {VT_CY, varCurrency}, {VT_BOOL, varBoolean}, {VT_I1, varShortInt}, {VT_UI1, varByte},
      {VT_UI2, varWord},    {VT_UI4, varLongWord}, {VT_I8, varInt64},  {VT_UI8, varUInt64}};
  for (const auto& [vt, var] : KMap)
    if (vt == AType) return OleVariant(ToVariant().AsType(var));
  RaiseCast(FValue.vt);
}

SAFEARRAY* OleVariant::Array() const {
  if (!(FValue.vt & VT_ARRAY)) throw EVariantError("Variant is not an array");
  SAFEARRAY* a = (FValue.vt & VT_BYREF) ? (FValue.byref ? *static_cast<SAFEARRAY**>(FValue.byref) : nullptr)
                                        : FValue.parray;
  if (!a) throw EVariantError("Variant is not an array");
  return a;
}

int32_t OleVariant::DimCount() const { return static_cast<int32_t>(SafeArrayGetDim(Array())); }

LONG OleVariant::LowBound(int32_t ADim) const {
  LONG b = 0;
  if (Failed(SafeArrayGetLBound(Array(), static_cast<uint32_t>(ADim), &b)))
    throw EVariantError("Variant or safe array index out of bounds");
  return b;
}

LONG OleVariant::HighBound(int32_t ADim) const {
  LONG b = 0;
  if (Failed(SafeArrayGetUBound(Array(), static_cast<uint32_t>(ADim), &b)))
    throw EVariantError("Variant or safe array index out of bounds");
  return b;
}

namespace {
void CheckIndexCount(SAFEARRAY* AArray, size_t ACount) {
  if (ACount != AArray->cDims) throw EVariantError("Variant or safe array index out of bounds");
}
} // namespace

OleVariant OleVariant::GetElement(std::initializer_list<LONG> AIndices) const {
  SAFEARRAY* a = Array();
  CheckIndexCount(a, AIndices.size());
  void* slot = nullptr;
  if (Failed(SafeArrayPtrOfIndex(a, AIndices.begin(), &slot)))
    throw EVariantError("Variant or safe array index out of bounds");
  VARTYPE vt = 0;
  SafeArrayGetVartype(a, &vt);
  if (vt == VT_VARIANT) return OleVariant(*static_cast<const VARIANT*>(slot));
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  if (vt == VT_BSTR) {
    BSTR s = *static_cast<BSTR*>(slot);
    v.bstrVal = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
  } else if (vt == VT_UNKNOWN) {
    v.punkVal = *static_cast<IUnknown**>(slot);
    if (v.punkVal) v.punkVal->_AddRef();
  } else {
    std::memcpy(&v.llVal, slot, a->cbElements);
  }
  return Take(v);
}

void OleVariant::PutElement(std::initializer_list<LONG> AIndices, const OleVariant& AValue) {
  SAFEARRAY* a = Array();
  CheckIndexCount(a, AIndices.size());
  VARTYPE vt = 0;
  SafeArrayGetVartype(a, &vt);
  HRESULT hr;
  if (vt == VT_VARIANT) {
    hr = SafeArrayPutElement(a, AIndices.begin(), &AValue.FValue);
  } else {
    const OleVariant typed = AValue.FValue.vt == vt ? AValue : AValue.AsType(vt);
    hr = SafeArrayPutElement(a, AIndices.begin(), vt == VT_BSTR || vt == VT_UNKNOWN
                                                      ? static_cast<const void*>(&typed.FValue.bstrVal)
                                                      : static_cast<const void*>(&typed.FValue.llVal));
  }
  if (Failed(hr)) throw EVariantError("Variant or safe array index out of bounds");
}

OleVariant VarArrayCreate(std::initializer_list<LONG> AFlatBounds, VARTYPE AElementType) {
  const size_t n = AFlatBounds.size();
  if (n == 0 || n % 2 || n > 6) throw EVariantError("Invalid variant array bounds");
  std::vector<SAFEARRAYBOUND> bounds;
  for (size_t i = 0; i < n; i += 2) {
    const int64_t lo = AFlatBounds.begin()[i], hi = AFlatBounds.begin()[i + 1];
    if (hi < lo - 1) throw EVariantError("Invalid variant array bounds");
    bounds.push_back(SAFEARRAYBOUND{static_cast<ULONG>(hi - lo + 1), static_cast<LONG>(lo)});
  }
  SAFEARRAY* a = SafeArrayCreate(AElementType, static_cast<uint32_t>(bounds.size()), bounds.data());
  if (!a) throw EVariantError("Could not create variant array");
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | AElementType;
  v.parray = a;
  return OleVariant::Take(v);
}

} // namespace Korvane
