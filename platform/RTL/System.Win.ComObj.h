// COM helpers of the platform over Winapi.ActiveX: OLE variants, raising
// wrappers of the creation calls, and FILETIME.
//
// OleVariant owns one VARIANT (cleared when it goes). Scalars convert as
// Variant (System.Variants.h) converts them: ToVariant maps VT_BSTR to a
// string, VT_DATE to a date, VT_CY to Currency, VT_BOOL to a Boolean, the
// integer and float types to theirs, and a by-reference scalar to the value it
// points at; an array, VT_ERROR, VT_UNKNOWN and VT_DISPATCH raise
// EVariantTypeCastError there. Arrays: VarArrayCreate takes low and high
// bounds per dimension (high = low - 1 makes an empty dimension); elements are
// read and written as OleVariants through indices, first dimension first.
//
// FILETIME: UTC 100-ns ticks since 1601-01-01; the TDateTime side is local
// time (the process's time zone), as the platform converts for display.
#pragma once

#include <initializer_list>

#include "System.SysUtils.h"
#include "System.Variants.h"
#include "Winapi.ActiveX.h"

namespace Korvane {

// A failed COM call: the result code and a text.
class EOleSysError : public Exception {
public:
  EOleSysError(String AMessage, HRESULT AErrorCode) : Exception(std::move(AMessage)), FErrorCode(AErrorCode) {}
  HRESULT ErrorCode() const { return FErrorCode; }

private:
  HRESULT FErrorCode;
};

// Raises EOleSysError for a failure code.
void OleCheck(HRESULT AResult);
// Raises EOleSysError "Invalid class string" for an unknown ProgID.
CLSID ProgIDToClassID(const String& AProgID);
String ClassIDToProgID(const CLSID& AClass);
// Local creation (in-process and local server), asking for IUnknown.
Ref<IUnknown> CreateComObject(const CLSID& AClass);
// Creation on AComputer; RPC_S_SERVER_UNAVAILABLE raises a text naming it.
Ref<IUnknown> CreateRemoteComObject(const String& AComputer, const CLSID& AClass);

struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};
static_assert(sizeof(FILETIME) == 8);
TDateTime FileTimeToDateTime(const FILETIME& AValue);
FILETIME DateTimeToFileTime(TDateTime AValue);

class OleVariant {
public:
  OleVariant() noexcept { VariantInit(&FValue); }
  OleVariant(const OleVariant& AOther);
  OleVariant(OleVariant&& AOther) noexcept : FValue(AOther.FValue) { VariantInit(&AOther.FValue); }
  explicit OleVariant(const VARIANT& AValue); // a deep copy
  OleVariant(const Variant& AValue);
  OleVariant(int32_t AValue) noexcept : OleVariant() { Set(VT_I4).lVal = AValue; }
  OleVariant(double AValue) noexcept : OleVariant() { Set(VT_R8).dblVal = AValue; }
  OleVariant(bool AValue) noexcept : OleVariant() { Set(VT_BOOL).boolVal = AValue ? VARIANT_TRUE : VARIANT_FALSE; }
  OleVariant(const String& AValue) : OleVariant() { Set(VT_BSTR).bstrVal = StringToBSTR(AValue); }
  OleVariant(const char* AValue) : OleVariant(String(AValue)) {}
  ~OleVariant() { VariantClear(&FValue); }
  OleVariant& operator=(const OleVariant& AOther);
  OleVariant& operator=(OleVariant&& AOther) noexcept;

  static OleVariant Null();
  static OleVariant Error(SCODE ACode);
  static OleVariant FromDate(TDateTime AValue);
  // Takes over AValue's contents (AValue is left empty).
  static OleVariant Take(VARIANT& AValue) noexcept;

  const VARIANT& Raw() const noexcept { return FValue; }
  VARIANT* Ptr() noexcept { return &FValue; } // for out-parameters: clear first with Clear()
  // Gives the VARIANT away (the caller clears it); this one is left empty.
  VARIANT Detach() noexcept;
  void Clear() noexcept { VariantClear(&FValue); }

  VARTYPE VarType() const noexcept { return FValue.vt; }
  bool IsArray() const noexcept { return (FValue.vt & VT_ARRAY) != 0; }
  bool IsEmpty() const noexcept { return FValue.vt == VT_EMPTY; }

  Variant ToVariant() const;
  String ToString() const { return ToVariant().ToString(); }
  double AsDouble() const { return ToVariant().AsDouble(); }
  int32_t AsInteger() const;
  int64_t AsInt64() const { return ToVariant().AsInt64(); }
  bool AsBoolean() const { return ToVariant().AsBoolean(); }
  TDateTime AsDateTime() const;
  // The value converted to type code AType (VT_ERROR and arrays raise).
  OleVariant AsType(VARTYPE AType) const;

  // Arrays (EVariantError "Variant is not an array" otherwise; a bad index
  // raises EVariantError "Variant or safe array index out of bounds").
  int32_t DimCount() const;
  LONG LowBound(int32_t ADim) const;  // ADim from 1
  LONG HighBound(int32_t ADim) const;
  OleVariant GetElement(std::initializer_list<LONG> AIndices) const;
  void PutElement(std::initializer_list<LONG> AIndices, const OleVariant& AValue);

private:
  VARIANT& Set(VARTYPE AType) noexcept {
    FValue.vt = AType;
    return FValue;
  }
  SAFEARRAY* Array() const;
  VARIANT FValue;
};

// AFlatBounds: low, high for each dimension (one to three).
OleVariant VarArrayCreate(std::initializer_list<LONG> AFlatBounds, VARTYPE AElementType);
inline bool VarIsArray(const OleVariant& AValue) { return AValue.IsArray(); }
inline int32_t VarArrayDimCount(const OleVariant& AValue) { return AValue.IsArray() ? AValue.DimCount() : 0; }
inline LONG VarArrayLowBound(const OleVariant& AValue, int32_t ADim) { return AValue.LowBound(ADim); }
inline LONG VarArrayHighBound(const OleVariant& AValue, int32_t ADim) { return AValue.HighBound(ADim); }

} // namespace Korvane
