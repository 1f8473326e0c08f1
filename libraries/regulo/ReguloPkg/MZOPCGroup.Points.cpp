// The typed OPC points (MZOPCGroup.h): the value conversions between the
// points' pin values and OLE variants, and the write, read and read/write
// point of each scalar kind (KV_OPC_SCALAR_KINDS); the array kinds' points
// are in MZOPCGroup.ArrayPoints.cpp. The groups, the server component and
// the registration of the item classes are in MZOPCGroup.cpp.
#include "MZOPCGroup.PointImpl.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

// A scalar type fails an array kind at the first test, and an array type fails a scalar kind. The
// masks then strip VT_BYREF, and for arrays VT_ARRAY as well, so that the bare element type is
// looked up: 0x2005 against a real array kind gives 0x2005 & 0x9FFF = 5, which is in (4, 5).
bool detail::OPCTypeFits(WORD AType, bool AArray, std::initializer_list<WORD> AFits) {
  if (AArray != ((AType & VT_ARRAY) != 0)) return false;
  const WORD element = AArray ? (AType & 0x9FFF) : (AType & 0xBFFF);
  return std::find(AFits.begin(), AFits.end(), element) != AFits.end();
}

// An item that can be both read and written fits all three accesses, so several point classes may
// accept the same item. The return after the switch answers for a value outside the enumeration.
bool detail::OPCAccessFits(TOPCAccess AAccess, bool AHasRead, bool AHasWrite) {
  switch (AAccess) {
    case TOPCAccess::Write: return AHasWrite;
    case TOPCAccess::Read: return AHasRead;
    case TOPCAccess::ReadWrite: return AHasRead && AHasWrite;
  }
  return false;
}

OleVariant OPCToVariant(double AValue) { return OleVariant(AValue); }
OleVariant OPCToVariant(int32_t AValue) { return OleVariant(AValue); }
OleVariant OPCToVariant(int64_t AValue) { return OleVariant(Variant(AValue)); }
OleVariant OPCToVariant(bool AValue) { return OleVariant(AValue); }
OleVariant OPCToVariant(const String& AValue) { return OleVariant(AValue); }

namespace {
template <class T> OleVariant VectorOf(const std::vector<T>& AList, VARTYPE AType) {
  // The bounds are inclusive: three values give 0 to 2, and an empty list gives 0 to -1, an array
  // without elements.
  OleVariant a = VarArrayCreate({0, LONG(AList.size()) - 1}, AType);
  for (size_t i = 0; i < AList.size(); ++i) a.PutElement({LONG(i)}, OleVariant(AList[i]));
  return a;
}
// The lambdas passed in assign the target last, so a conversion that throws leaves the caller's
// variable as it was. Only Exception counts as a misfit; anything else thrown passes through.
template <class F> bool Converted(F&& AConvert) {
  try {
    AConvert();
    return true;
  } catch (const Exception&) {
    return false; // does not fit the point's kind: dropped
  }
}
} // namespace

Ref<IWYRealBuffer> detail::OPCFormOf(const TRZRealList& AValue) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(AValue.data(), uint32_t(AValue.size())));
}
Ref<IWYIntegerBuffer> detail::OPCFormOf(const TRZIntegerList& AValue) {
  return Ref<IWYIntegerBuffer>(TWYIntegerBuffer::CreateData(AValue.data(), uint32_t(AValue.size())));
}
Ref<IStringArrayList> detail::OPCFormOf(const TRZStringListValue& AValue) {
  Ref<IStringArrayList> list(TStringArrayList::Create());
  for (const String& s : AValue) list->Add(s);
  return list;
}

namespace {
// A null buffer reads as an empty list, so sending one through a write point writes an array
// without elements instead of failing.
template <class T, class B> std::vector<T> SamplesOf(const Ref<B>& ABuffer) {
  std::vector<T> out;
  if (!ABuffer) return out;
  const uint32_t n = ABuffer->GetSize();
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) out.push_back(ABuffer->GetItem(int32_t(i)));
  return out;
}
template <class T, class L> std::vector<T> ItemsOf(const Ref<L>& AList) {
  std::vector<T> out;
  // The null test sits in the loop condition, so a null list also gives an empty result; the count
  // is read again on each pass.
  for (int32_t i = 0; AList && i < AList->GetCount(); ++i) out.push_back(AList->GetItem(i));
  return out;
}
} // namespace

TRZRealList detail::OPCListOf(const Ref<IWYRealBuffer>& AValue) { return SamplesOf<double>(AValue); }
TRZRealList detail::OPCListOf(const Ref<IArrayList<double>>& AValue) { return ItemsOf<double>(AValue); }
TRZIntegerList detail::OPCListOf(const Ref<IWYIntegerBuffer>& AValue) { return SamplesOf<int32_t>(AValue); }
TRZIntegerList detail::OPCListOf(const Ref<IArrayList<int32_t>>& AValue) { return ItemsOf<int32_t>(AValue); }
TRZStringListValue detail::OPCListOf(const Ref<IStringArrayList>& AValue) { return ItemsOf<String>(AValue); }

OleVariant OPCToVariant(const TRZRealList& AValue) { return VectorOf(AValue, VT_R8); }
OleVariant OPCToVariant(const TRZIntegerList& AValue) { return VectorOf(AValue, VT_I4); }
OleVariant OPCToVariant(const TRZStringListValue& AValue) { return VectorOf(AValue, VT_BSTR); }

bool OPCFromVariant(const OleVariant& AData, double& AValue) {
  return Converted([&] { AValue = AData.AsDouble(); });
}
bool OPCFromVariant(const OleVariant& AData, int32_t& AValue) {
  return Converted([&] { AValue = AData.AsInteger(); });
}
bool OPCFromVariant(const OleVariant& AData, int64_t& AValue) {
  return Converted([&] { AValue = AData.AsInt64(); });
}
bool OPCFromVariant(const OleVariant& AData, bool& AValue) {
  return Converted([&] { AValue = AData.AsBoolean(); });
}
bool OPCFromVariant(const OleVariant& AData, String& AValue) {
  return Converted([&] { AValue = AData.ToString(); });
}
// The variant first becomes a list object, whose items are then copied into the pin's form. A null
// list would count as converted and give an empty value.
bool OPCFromVariant(const OleVariant& AData, TRZRealList& AValue) {
  return Converted([&] { AValue = ItemsOf<double>(OPCVariantToRealList(AData)); });
}
bool OPCFromVariant(const OleVariant& AData, TRZIntegerList& AValue) {
  return Converted([&] { AValue = ItemsOf<int32_t>(OPCVariantToIntegerList(AData)); });
}
bool OPCFromVariant(const OleVariant& AData, TRZStringListValue& AValue) {
  return Converted([&] { AValue = ItemsOf<String>(OPCVariantToStringList(AData)); });
}

// Each scalar row passes its nine arguments to the implementation macro. A new row also needs
// OPCToVariant and OPCFromVariant overloads for its pin value, as the point classes call both.
KV_OPC_SCALAR_KINDS(KV_OPC_POINT_IMPL)

} // namespace Korvane
