/*
 * Runs COM inside one process: memory and strings, VARIANTs and SAFEARRAYs, class creation,
 * connection points and enumerators. Creation goes from a class identifier to a registry entry,
 * whose factory makes an object that is then asked for the wanted interfaces; a named computer
 * only changes which registry is used. VARIANT and SAFEARRAY code call each other, since an array
 * may hold VARIANTs and a VARIANT may own an array, so clearing and copying recurse. Registries,
 * the remote hook and each connection point have their own non-recursive mutex, and factories, the
 * hook and a sink's QueryInterface run outside it so that they may call back in.
 */
#include "Winapi.ActiveX.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "System.SysUtils.h"

namespace Korvane {

// Compares as unsigned because failure codes are negative as HRESULT while the case labels are
// written as positive hexadecimal. A code without a case, such as 0x80040004, falls through to the
// hexadecimal text "Error 80040004".
String SysErrorMessageOf(HRESULT AResult) {
  switch (static_cast<uint32_t>(AResult)) {
    case 0: return "The operation completed successfully";
    case 0x80004001u: return "Not implemented";
    case 0x80004002u: return "No such interface supported";
    case 0x80004003u: return "Invalid pointer";
    case 0x80004005u: return "Unspecified error";
    case 0x8000FFFFu: return "Catastrophic failure";
    case 0x8007000Eu: return "Not enough memory resources are available to complete this operation";
    case 0x80070057u: return "The parameter is incorrect";
    case 0x80070005u: return "Access is denied";
    case 0x80040110u: return "Class does not support aggregation";
    case 0x80040154u: return "Class not registered";
    case 0x800401F3u: return "Invalid class string";
    case 0x800706BAu: return "The RPC server is unavailable";
    case 0x80040200u: return "Connection not found";
    case 0x80040201u: return "Advise limit reached";
    case 0x80040202u: return "Cannot connect";
    case 0x80020005u: return "Type mismatch";
    case 0x8002000Bu: return "Invalid index";
  }
  return Format("Error %x", {static_cast<uint32_t>(AResult)});
}

// ---------------------------------------------------------------------------
// Initialisation and memory

namespace {
// One count per thread, so initialising one thread leaves the others at zero.
thread_local int32_t GCoInitCount = 0;
} // namespace

HRESULT CoInitialize(void* AReserved) { return CoInitializeEx(AReserved, COINIT_APARTMENTTHREADED); }
// The post-increment tests the old count: two calls answer S_OK then S_FALSE, and after two
// CoUninitialize calls the next one answers S_OK again. The mode is ignored, so asking for a
// different one is no error.
HRESULT CoInitializeEx(void*, DWORD) { return GCoInitCount++ == 0 ? S_OK : S_FALSE; }
void CoUninitialize() {
  // A surplus call must not take the count below zero, or the next CoInitializeEx would see a
  // nonzero count and answer S_FALSE.
  if (GCoInitCount > 0) --GCoInitCount;
}
int32_t CoInitializeCount() { return GCoInitCount; }

// malloc(0) may answer null, so a request for zero bytes takes one byte and null is left to mean
// failure.
void* CoTaskMemAlloc(size_t ABytes) { return std::malloc(ABytes ? ABytes : 1); }
void CoTaskMemFree(void* AMem) { std::free(AMem); }

// Lays out a 4-byte byte count, the characters and a null, and answers the address of the
// characters. Three characters take 4 + 4 * 2 = 12 bytes with a stored count of 6. The count
// leaves out the terminator, and a null AText gives ALength zero characters to be filled in later.
BSTR SysAllocStringLen(const OLECHAR* AText, uint32_t ALength) {
  auto* block = static_cast<uint8_t*>(std::malloc(4 + (size_t(ALength) + 1) * sizeof(OLECHAR)));
  if (!block) return nullptr;
  const uint32_t bytes = ALength * sizeof(OLECHAR);
  std::memcpy(block, &bytes, 4);
  auto* text = reinterpret_cast<OLECHAR*>(block + 4);
  if (AText) std::memcpy(text, AText, bytes);
  else std::memset(text, 0, bytes);
  text[ALength] = 0;
  return text;
}

// Measures up to the first null, so text with embedded nulls must go through SysAllocStringLen
// instead.
BSTR SysAllocString(const OLECHAR* AText) {
  if (!AText) return nullptr;
  return SysAllocStringLen(AText, static_cast<uint32_t>(std::char_traits<char16_t>::length(AText)));
}

void SysFreeString(BSTR AText) {
  // The allocation starts 4 bytes before the characters, so step back to it. For the same reason a
  // BSTR must not be given to CoTaskMemFree, nor a CoTaskMem string to this function.
  if (AText) std::free(reinterpret_cast<uint8_t*>(AText) - 4);
}

// Reads the stored byte count rather than searching for a null, so embedded nulls are counted: a
// count of 6 answers 3. A null BSTR counts as empty.
uint32_t SysStringLen(BSTR AText) {
  if (!AText) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<uint8_t*>(AText) - 4, 4);
  return bytes / sizeof(OLECHAR);
}

// Empty text gives an allocated BSTR of length 0, not null.
BSTR StringToBSTR(const String& AText) {
  const std::u16string w = ToUTF16(AText);
  return SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
}

String BSTRToString(const OLECHAR* AText) { return AText ? FromUTF16(std::u16string_view(AText)) : String(); }

// Copies the terminator along with the text, so "abc" takes 8 bytes. There is no length prefix, so
// the block is freed with CoTaskMemFree.
LPOLESTR CoTaskMemString(const String& AText) {
  const std::u16string w = ToUTF16(AText);
  auto* p = static_cast<OLECHAR*>(CoTaskMemAlloc((w.size() + 1) * sizeof(OLECHAR)));
  std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(OLECHAR));
  return p;
}

int32_t StringFromGUID2(const TGUID& AGUID, OLECHAR* ABuffer, int32_t AMax) {
  const std::u16string w = ToUTF16(GUIDToString(AGUID));
  // The buffer must hold the terminator too; when it is too small nothing is written, not even a
  // partial text.
  if (!ABuffer || AMax < static_cast<int32_t>(w.size() + 1)) return 0;
  std::memcpy(ABuffer, w.c_str(), (w.size() + 1) * sizeof(OLECHAR));
  return static_cast<int32_t>(w.size() + 1);
}

HRESULT CLSIDFromString(const OLECHAR* AText, CLSID* AClsid) {
  if (!AText || !AClsid) return E_INVALIDARG;
  // StringToGUID reports malformed text by exception, which must become a result code here. The
  // assignment comes after the conversion, so *AClsid keeps its old value on failure.
  try {
    *AClsid = StringToGUID(BSTRToString(AText));
    return S_OK;
  } catch (const EConvertError&) {
    return CO_E_CLASSSTRING;
  }
}

// ---------------------------------------------------------------------------
// VARIANT

void VariantInit(VARIANT* AValue) { std::memset(AValue, 0, sizeof(VARIANT)); }

// Releases by type, then zeroes the whole VARIANT, which makes it VT_EMPTY and a second clear
// harmless. The by-reference flag is tested first because such a value only points at somebody
// else's data.
HRESULT VariantClear(VARIANT* AValue) {
  if (!AValue) return E_INVALIDARG;
  const VARTYPE vt = AValue->vt;
  if (!(vt & VT_BYREF)) {
    // The array flag is combined with the element type, so it is tested as a bit, before the
    // comparisons with whole type values.
    if (vt & VT_ARRAY) {
      if (AValue->parray) {
        const HRESULT hr = SafeArrayDestroy(AValue->parray);
        // A locked array cannot be destroyed; the VARIANT then stays as it was and still owns the
        // array.
        if (Failed(hr)) return hr;
      }
    } else if (vt == VT_BSTR) {
      SysFreeString(AValue->bstrVal);
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && AValue->punkVal) {
      AValue->punkVal->_Release();
    }
  }
  VariantInit(AValue);
  return S_OK;
}

// Builds the complete copy before touching ADest. A failed array copy therefore leaves ADest
// unchanged, and ASource may lie inside something ADest owns, such as an element of its array.
// ADest must already be a valid VARIANT, because its old content is cleared.
HRESULT VariantCopy(VARIANT* ADest, const VARIANT* ASource) {
  if (!ADest || !ASource) return E_INVALIDARG;
  // Copying onto itself is done already; clearing ADest would free what was just read from it.
  if (ADest == ASource) return S_OK;
  // The bitwise copy is enough for simple and by-reference values; the branches below replace or
  // add a reference to what has an owner.
  VARIANT copy = *ASource;
  const VARTYPE vt = ASource->vt;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      copy.parray = nullptr;
      if (ASource->parray) {
        const HRESULT hr = SafeArrayCopy(ASource->parray, &copy.parray);
        if (Failed(hr)) return hr;
      }
    } else if (vt == VT_BSTR) {
      // Copies by stored length, so embedded nulls survive, and keeps a null BSTR null.
      copy.bstrVal = ASource->bstrVal ? SysAllocStringLen(ASource->bstrVal, SysStringLen(ASource->bstrVal)) : nullptr;
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && ASource->punkVal) {
      ASource->punkVal->_AddRef();
    }
  }
  VariantClear(ADest);
  *ADest = copy;
  return S_OK;
}

// ---------------------------------------------------------------------------
// SAFEARRAY

namespace {
// These flags are only written, at creation; the helpers below choose their handling by
// StoredType.
constexpr uint16_t KFeatureVariant = 0x0800, KFeatureBSTR = 0x0100, KFeatureUnknown = 0x0200;
constexpr uint16_t KFeatureHaveVarType = 0x0080;

// The element type lives in the 4 bytes before the descriptor (as the platform keeps it).
VARTYPE& StoredType(const SAFEARRAY* AArray) {
  // Valid only for descriptors made by SafeArrayCreate, which reserves the bytes in front.
  // Answering a reference lets SafeArrayCreate set the type through the same function that reads
  // it.
  return *reinterpret_cast<VARTYPE*>(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(AArray)) - 4);
}

// A product, so one dimension with no elements makes the whole array empty.
size_t ElementCount(const SAFEARRAY* AArray) {
  size_t n = 1;
  for (uint16_t d = 0; d < AArray->cDims; ++d) n *= AArray->rgsabound[d].cElements;
  return n;
}

// rgsabound holds the last dimension first: the bound of dimension ADim (from 1).
const SAFEARRAYBOUND& BoundOf(const SAFEARRAY* AArray, uint32_t ADim) {
  // With three dimensions, dimension 1 is at index 2 and dimension 3 at index 0. ADim must already
  // be checked to lie in 1 to cDims.
  return AArray->rgsabound[AArray->cDims - ADim];
}

// Releases what the elements own but leaves the slots as they are, so the data block must be freed
// straight afterwards. Simple element types need nothing.
void ClearElements(SAFEARRAY* AArray) {
  const size_t n = ElementCount(AArray);
  const VARTYPE vt = StoredType(AArray);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* e = static_cast<uint8_t*>(AArray->pvData) + i * AArray->cbElements;
    if (vt == VT_VARIANT) VariantClear(reinterpret_cast<VARIANT*>(e));
    else if (vt == VT_BSTR) SysFreeString(*reinterpret_cast<BSTR*>(e));
    else if (vt == VT_UNKNOWN) {
      if (auto* u = *reinterpret_cast<IUnknown**>(e)) u->_Release();
    }
  }
}

// Copies one element of type AType from ASource into ADest (both raw slots).
HRESULT CopyElement(VARTYPE AType, void* ADest, const void* ASource, uint32_t ASize) {
  if (AType == VT_VARIANT) {
    // The slot holds raw bytes, and VariantCopy clears its destination first; without this it
    // could free a pointer made of leftover bytes.
    VariantInit(static_cast<VARIANT*>(ADest));
    return VariantCopy(static_cast<VARIANT*>(ADest), static_cast<const VARIANT*>(ASource));
  }
  if (AType == VT_BSTR) {
    BSTR s = *static_cast<const BSTR*>(ASource);
    *static_cast<BSTR*>(ADest) = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
    return S_OK;
  }
  if (AType == VT_UNKNOWN) {
    IUnknown* u = *static_cast<IUnknown* const*>(ASource);
    if (u) u->_AddRef();
    *static_cast<IUnknown**>(ADest) = u;
    return S_OK;
  }
  // Simple values own nothing, so their bytes are the whole copy.
  std::memcpy(ADest, ASource, ASize);
  return S_OK;
}

// Releases what one element slot owns.
void ReleaseElement(VARTYPE AType, void* ASlot) {
  if (AType == VT_VARIANT) VariantClear(static_cast<VARIANT*>(ASlot));
  else if (AType == VT_BSTR) SysFreeString(*static_cast<BSTR*>(ASlot));
  else if (AType == VT_UNKNOWN) {
    if (auto* u = *static_cast<IUnknown**>(ASlot)) u->_Release();
  }
}
} // namespace

uint32_t SafeArrayElementSize(VARTYPE AType) {
  switch (AType) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_ERROR: case VT_INT: case VT_UINT: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
  }
  return 0;
}

// Allocates the descriptor and the elements as two zeroed blocks. Zeroed slots are valid empty
// elements (VT_EMPTY, null BSTR, null interface), so an array that was never filled can be
// destroyed or copied at once.
SAFEARRAY* SafeArrayCreate(VARTYPE AType, uint32_t ADims, const SAFEARRAYBOUND* ABounds) {
  const uint32_t size = SafeArrayElementSize(AType);
  // VT_DISPATCH has an element size but is refused, as the element helpers have no case for it.
  // The limit of three dimensions also fits the fixed bounds buffer in SafeArrayCopy.
  if (size == 0 || AType == VT_DISPATCH || ADims < 1 || ADims > 3 || !ABounds) return nullptr;
  size_t count = 1;
  for (uint32_t d = 0; d < ADims; ++d) {
    count *= ABounds[d].cElements;
    // Keeps the data within 2 GB: for 16-byte VARIANTs the limit is 2^27 elements. Checking after
    // each dimension keeps count small enough that the next 32-bit factor cannot overflow a 64-bit
    // size_t.
    if (count > (size_t(1) << 31) / size) return nullptr;
  }
  // 8 bytes in front (the element type in the last 4), then the descriptor.
  const size_t descBytes = sizeof(SAFEARRAY) + (ADims - 1) * sizeof(SAFEARRAYBOUND);
  auto* raw = static_cast<uint8_t*>(std::calloc(1, 8 + descBytes));
  if (!raw) return nullptr;
  auto* a = reinterpret_cast<SAFEARRAY*>(raw + 8);
  a->cDims = static_cast<uint16_t>(ADims);
  a->fFeatures = KFeatureHaveVarType |
                 (AType == VT_VARIANT ? KFeatureVariant : AType == VT_BSTR ? KFeatureBSTR
                                                      : AType == VT_UNKNOWN ? KFeatureUnknown : 0);
  a->cbElements = size;
  // Callers list the first dimension first, while the descriptor stores the last one first, as
  // BoundOf expects.
  for (uint32_t d = 0; d < ADims; ++d) a->rgsabound[ADims - 1 - d] = ABounds[d];
  StoredType(a) = AType;
  // An empty array still gets room for one element, so null here means only that memory ran out.
  a->pvData = std::calloc(count ? count : 1, size);
  if (!a->pvData) {
    std::free(raw);
    return nullptr;
  }
  return a;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE AType, LONG ALowBound, ULONG ACount) {
  const SAFEARRAYBOUND b{ACount, ALowBound};
  return SafeArrayCreate(AType, 1, &b);
}

// The elements go first, since their pointers lie in pvData. The descriptor was allocated with 8
// bytes in front of it, so that earlier address is the one to free.
HRESULT SafeArrayDestroy(SAFEARRAY* AArray) {
  if (!AArray) return S_OK;
  if (AArray->cLocks) return DISP_E_ARRAYISLOCKED;
  ClearElements(AArray);
  std::free(AArray->pvData);
  std::free(reinterpret_cast<uint8_t*>(AArray) - 8);
  return S_OK;
}

// Makes a new array of the same type and bounds, then copies element by element so that each array
// owns its own strings and references. The copy starts unlocked even if the source is locked. A
// null source succeeds with a null result.
HRESULT SafeArrayCopy(const SAFEARRAY* AArray, SAFEARRAY** AOut) {
  if (!AOut) return E_INVALIDARG;
  *AOut = nullptr;
  if (!AArray) return S_OK;
  SAFEARRAYBOUND bounds[3];
  // BoundOf undoes the stored order, giving the first-to-last list that SafeArrayCreate reverses
  // again.
  for (uint32_t d = 1; d <= AArray->cDims; ++d) bounds[d - 1] = BoundOf(AArray, d);
  const VARTYPE vt = StoredType(AArray);
  SAFEARRAY* copy = SafeArrayCreate(vt, AArray->cDims, bounds);
  if (!copy) return E_OUTOFMEMORY;
  const size_t n = ElementCount(AArray);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = i * AArray->cbElements;
    CopyElement(vt, static_cast<uint8_t*>(copy->pvData) + at, static_cast<const uint8_t*>(AArray->pvData) + at,
                AArray->cbElements);
  }
  *AOut = copy;
  return S_OK;
}

uint32_t SafeArrayGetDim(const SAFEARRAY* AArray) { return AArray ? AArray->cDims : 0; }
uint32_t SafeArrayGetElemsize(const SAFEARRAY* AArray) { return AArray ? AArray->cbElements : 0; }

HRESULT SafeArrayGetVartype(const SAFEARRAY* AArray, VARTYPE* AType) {
  if (!AArray || !AType) return E_INVALIDARG;
  *AType = StoredType(AArray);
  return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* AArray, uint32_t ADim, LONG* ABound) {
  if (!AArray || !ABound) return E_INVALIDARG;
  if (ADim < 1 || ADim > AArray->cDims) return DISP_E_BADINDEX;
  *ABound = BoundOf(AArray, ADim).lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* AArray, uint32_t ADim, LONG* ABound) {
  if (!AArray || !ABound) return E_INVALIDARG;
  if (ADim < 1 || ADim > AArray->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = BoundOf(AArray, ADim);
  *ABound = static_cast<LONG>(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
  return S_OK;
}

// Takes the low bound off each index and adds it up, weighted by the sizes of the earlier
// dimensions. With bounds 0..2 and 1..4, the indices {2, 3} give 2 * 1 + (3 - 1) * 3 = 8, the
// ninth element. The answered address belongs to the array.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* AArray, const LONG* AIndices, void** AElement) {
  if (!AArray || !AIndices || !AElement) return E_INVALIDARG;
  // The first dimension varies fastest.
  size_t offset = 0, stride = 1;
  for (uint32_t d = 1; d <= AArray->cDims; ++d) {
    const SAFEARRAYBOUND& b = BoundOf(AArray, d);
    // The subtraction is done in 64 bits, so extreme indices and low bounds cannot wrap round into
    // the valid range.
    const int64_t i = int64_t(AIndices[d - 1]) - b.lLbound;
    if (i < 0 || i >= int64_t(b.cElements)) return DISP_E_BADINDEX;
    offset += size_t(i) * stride;
    stride *= b.cElements;
  }
  *AElement = static_cast<uint8_t*>(AArray->pvData) + offset * AArray->cbElements;
  return S_OK;
}

// AValue is treated as raw memory: its former content is overwritten, not released. The caller
// owns the copied BSTR, VARIANT content or interface reference.
HRESULT SafeArrayGetElement(SAFEARRAY* AArray, const LONG* AIndices, void* AValue) {
  void* slot = nullptr;
  const HRESULT hr = SafeArrayPtrOfIndex(AArray, AIndices, &slot);
  if (Failed(hr)) return hr;
  if (!AValue) return E_INVALIDARG;
  return CopyElement(StoredType(AArray), AValue, slot, AArray->cbElements);
}

// AValue is the address of the element for every type, so a BSTR or interface is passed as a
// pointer to that pointer.
HRESULT SafeArrayPutElement(SAFEARRAY* AArray, const LONG* AIndices, const void* AValue) {
  void* slot = nullptr;
  const HRESULT hr = SafeArrayPtrOfIndex(AArray, AIndices, &slot);
  if (Failed(hr)) return hr;
  if (!AValue) return E_INVALIDARG;
  const VARTYPE vt = StoredType(AArray);
  // The new value is copied before the old one is released, so AValue may be the very slot being
  // replaced. The final memcpy moves ownership into the slot; the temporary bytes are therefore
  // not released.
  std::vector<uint8_t> fresh(AArray->cbElements);
  CopyElement(vt, fresh.data(), AValue, AArray->cbElements);
  ReleaseElement(vt, slot);
  std::memcpy(slot, fresh.data(), AArray->cbElements);
  return S_OK;
}

// Locks are counted and block SafeArrayDestroy only; elements can still be read and replaced.
HRESULT SafeArrayLock(SAFEARRAY* AArray) {
  if (!AArray) return E_INVALIDARG;
  ++AArray->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* AArray) {
  // An unlock without a matching lock is refused, as the unsigned count would otherwise wrap round
  // and the array could never be destroyed.
  if (!AArray || AArray->cLocks == 0) return E_UNEXPECTED;
  --AArray->cLocks;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Data transfer

void ReleaseStgMedium(STGMEDIUM* AMedium) {
  if (!AMedium) return;
  // With a releaser set, the block is left to it and only the releaser's reference is dropped;
  // freeing the block here as well could free it twice. The reset afterwards makes a second call
  // do nothing.
  if (AMedium->pUnkForRelease) AMedium->pUnkForRelease->_Release();
  else if (AMedium->tymed == TYMED_HGLOBAL && AMedium->hGlobal) GlobalFree(AMedium->hGlobal);
  *AMedium = STGMEDIUM{};
}

// ---------------------------------------------------------------------------
// Class registries

void TComClassRegistry::RegisterClass(const CLSID& AClass, const String& AProgID, TComClassFactory AFactory,
                                      std::vector<CATID> ACategories) {
  std::lock_guard lock(FLock);
  // Removing first keeps at most one entry per class, which Find relies on. A class registered
  // again moves to the end of the registration order.
  std::erase_if(FEntries, [&](const TEntry& e) { return e.Class == AClass; });
  FEntries.push_back(TEntry{AClass, AProgID, std::move(AFactory), std::move(ACategories)});
}

void TComClassRegistry::UnregisterClass(const CLSID& AClass) {
  std::lock_guard lock(FLock);
  std::erase_if(FEntries, [&](const TEntry& e) { return e.Class == AClass; });
}

// The caller must hold FLock, and may use the pointer only while holding it, since registering or
// unregistering can move the entries. Taking the lock here would lock it twice.
const TComClassRegistry::TEntry* TComClassRegistry::Find(const CLSID& AClass) const {
  for (const TEntry& e : FEntries)
    if (e.Class == AClass) return &e;
  return nullptr;
}

HRESULT TComClassRegistry::CreateInstance(const CLSID& AClass, const TIID& AIID, void** AObj) const {
  if (!AObj) return E_POINTER;
  *AObj = nullptr;
  // The factory is copied under the lock and called after it, so it may use this registry itself,
  // and another thread may unregister the class meanwhile.
  TComClassFactory factory;
  {
    std::lock_guard lock(FLock);
    const TEntry* e = Find(AClass);
    if (!e) return REGDB_E_CLASSNOTREG;
    factory = e->Factory;
  }
  Ref<IUnknown> obj;
  try {
    obj = factory();
  } catch (...) {
    return E_FAIL;
  }
  if (!obj) return E_OUTOFMEMORY;
  // The local reference is dropped on return, so the object lives on through the reference
  // QueryInterface gave out. If the interface is not supported, an object nobody else holds is
  // destroyed.
  return obj->QueryInterface(AIID, AObj);
}

HRESULT TComClassRegistry::CLSIDFromProgID(const String& AProgID, CLSID* AClass) const {
  if (!AClass) return E_INVALIDARG;
  std::lock_guard lock(FLock);
  for (const TEntry& e : FEntries)
    if (!e.ProgID.empty() && SameText(e.ProgID, AProgID)) {
      *AClass = e.Class;
      return S_OK;
    }
  return CO_E_CLASSSTRING;
}

HRESULT TComClassRegistry::ProgIDFromCLSID(const CLSID& AClass, String* AProgID) const {
  if (!AProgID) return E_INVALIDARG;
  std::lock_guard lock(FLock);
  const TEntry* e = Find(AClass);
  // A class registered without a ProgID answers the same as an unknown class.
  if (!e || e->ProgID.empty()) return REGDB_E_CLASSNOTREG;
  *AProgID = e->ProgID;
  return S_OK;
}

std::vector<CLSID> TComClassRegistry::ClassesOfCategories(const std::vector<CATID>& AImplemented,
                                                          const std::vector<CATID>& ARequired) const {
  std::lock_guard lock(FLock);
  std::vector<CLSID> out;
  auto has = [](const TEntry& e, const CATID& c) {
    return std::find(e.Categories.begin(), e.Categories.end(), c) != e.Categories.end();
  };
  for (const TEntry& e : FEntries) {
    // any_of over an empty list is false, so an empty AImplemented needs its own test; all_of over
    // an empty ARequired is already true. For implemented {A, B} and required {C}, a class in B
    // and C is listed, one in A and B is not.
    const bool any = AImplemented.empty() ||
                     std::any_of(AImplemented.begin(), AImplemented.end(), [&](const CATID& c) { return has(e, c); });
    const bool all = std::all_of(ARequired.begin(), ARequired.end(), [&](const CATID& c) { return has(e, c); });
    if (any && all) out.push_back(e.Class);
  }
  return out;
}

std::vector<CATID> TComClassRegistry::CategoriesOf(const CLSID& AClass) const {
  std::lock_guard lock(FLock);
  const TEntry* e = Find(AClass);
  // An unknown class and a class without categories both give an empty list.
  return e ? e->Categories : std::vector<CATID>{};
}

TComClassRegistry& ComClassRegistry() {
  // Created on first use, which the language makes thread-safe, so static initialisers of other
  // units may already register classes.
  static TComClassRegistry registry;
  return registry;
}

namespace {
std::mutex GHookLock;
TComRemoteComputerHook GRemoteHook;
} // namespace

TComRemoteComputerHook SetComRemoteComputerHook(TComRemoteComputerHook AHook) {
  std::lock_guard lock(GHookLock);
  // Answers the old hook so that the caller can put it back afterwards.
  return std::exchange(GRemoteHook, std::move(AHook));
}

HRESULT CoCreateInstance(const CLSID& AClass, IUnknown* AOuter, DWORD AContext, const TIID& AIID, void** AObj) {
  if (!AObj) return E_POINTER;
  *AObj = nullptr;
  if (AOuter) return CLASS_E_NOAGGREGATION;
  // One of the two local bits is enough: CLSCTX_REMOTE_SERVER alone (16) is refused, while 17
  // passes.
  if (!(AContext & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER))) return REGDB_E_CLASSNOTREG;
  return ComClassRegistry().CreateInstance(AClass, AIID, AObj);
}

// Creates one object, asks it for every interface in the list, and reports on each entry
// separately. All the interfaces answered therefore belong to the same object.
HRESULT CoCreateInstanceEx(const CLSID& AClass, IUnknown* AOuter, DWORD AContext, const COSERVERINFO* AServer,
                           DWORD ACount, MULTI_QI* AResults) {
  if (!AResults || ACount == 0) return E_INVALIDARG;
  // Done before the first failure exit after the argument check, so no entry keeps a stale pointer
  // that a caller might release.
  for (DWORD i = 0; i < ACount; ++i) AResults[i].pItf = nullptr;
  auto failAll = [&](HRESULT AResult) {
    for (DWORD i = 0; i < ACount; ++i) AResults[i].hr = AResult;
    return AResult;
  };
  if (AOuter) return failAll(CLASS_E_NOAGGREGATION);
  const String computer = AServer ? BSTRToString(AServer->pwszName) : String();
  Ref<IUnknown> obj;
  HRESULT hr;
  if (computer.empty()) {
    void* p = nullptr;
    // The in-process bit is added because no computer was named: a context of 16 becomes 17 and is
    // created here instead of being refused by CoCreateInstance.
    hr = CoCreateInstance(AClass, nullptr, AContext | CLSCTX_INPROC_SERVER, IUnknown::IID, &p);
    obj = Ref<IUnknown>::Attach(static_cast<IUnknown*>(p));
  } else {
    TComRemoteComputerHook hook;
    {
      std::lock_guard lock(GHookLock);
      // Copied so that the hook runs without the lock and may itself install another hook. The
      // registry it answers is not owned here and must last until the creation is done.
      hook = GRemoteHook;
    }
    TComClassRegistry* remote = hook ? hook(computer) : nullptr;
    if (!remote) return failAll(RPC_S_SERVER_UNAVAILABLE);
    void* p = nullptr;
    hr = remote->CreateInstance(AClass, IUnknown::IID, &p);
    obj = Ref<IUnknown>::Attach(static_cast<IUnknown*>(p));
  }
  // A failed creation leaves obj empty, so this must come before the queries below.
  if (Failed(hr)) return failAll(hr);
  DWORD got = 0;
  for (DWORD i = 0; i < ACount; ++i) {
    void* p = nullptr;
    // An entry without an interface identifier fails alone and does not stop the others.
    AResults[i].hr = AResults[i].pIID ? obj->QueryInterface(*AResults[i].pIID, &p) : E_INVALIDARG;
    AResults[i].pItf = static_cast<IUnknown*>(p);
    if (Succeeded(AResults[i].hr)) ++got;
  }
  // Two of three interfaces give CO_S_NOTALLINTERFACES, a success code, so callers must look at
  // each hr before using its pItf.
  return got == ACount ? S_OK : got ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}

HRESULT CLSIDFromProgID(const OLECHAR* AProgID, CLSID* AClass) {
  if (!AProgID || !AClass) return E_INVALIDARG;
  return ComClassRegistry().CLSIDFromProgID(BSTRToString(AProgID), AClass);
}

HRESULT ProgIDFromCLSID(const CLSID& AClass, LPOLESTR* AProgID) {
  if (!AProgID) return E_INVALIDARG;
  *AProgID = nullptr;
  String name;
  const HRESULT hr = ComClassRegistry().ProgIDFromCLSID(AClass, &name);
  // On failure *AProgID stays null, so there is nothing for the caller to free.
  if (Succeeded(hr)) *AProgID = CoTaskMemString(name);
  return hr;
}

// ---------------------------------------------------------------------------
// Connection points

KV_CLASS_IMPL(TConnectionPoint)

TConnectionPoint::TConnectionPoint(IConnectionPointContainer* AContainer, const TIID& AIID, uint32_t AMaxSinks)
    : FContainer(AContainer), FIID(AIID), FMaxSinks(AMaxSinks) {}

HRESULT TConnectionPoint::GetConnectionInterface(TIID* AIID) {
  if (!AIID) return E_POINTER;
  *AIID = FIID;
  return S_OK;
}

HRESULT TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** AContainer) {
  if (!AContainer) return E_POINTER;
  // The reference is added under the lock, so DetachContainer cannot finish between reading the
  // pointer and using it. A container must call DetachContainer before it goes, as the point holds
  // no reference to it.
  std::lock_guard lock(FLock);
  *AContainer = FContainer;
  if (!FContainer) return E_UNEXPECTED;
  FContainer->_AddRef();
  return S_OK;
}

// Stores the interface the sink answers for FIID, not the pointer passed in, so the server can
// call it as that interface. *ACookie stays 0 on failure, a value no connection gets.
HRESULT TConnectionPoint::Advise(IUnknown* ASink, DWORD* ACookie) {
  if (!ACookie) return E_POINTER;
  *ACookie = 0;
  if (!ASink) return E_POINTER;
  void* p = nullptr;
  if (ASink->QueryInterface(FIID, &p) != S_OK || !p) return CONNECT_E_CANNOTCONNECT;
  // Declared before the lock and so destroyed after it: a sink turned away by the limit is
  // released with the mutex free.
  Ref<IUnknown> sink = Ref<IUnknown>::Attach(static_cast<IUnknown*>(p));
  std::lock_guard lock(FLock);
  if (FMaxSinks && FSinks.size() >= FMaxSinks) return CONNECT_E_ADVISELIMIT;
  *ACookie = FNextCookie++;
  FSinks.emplace_back(*ACookie, std::move(sink));
  return S_OK;
}

HRESULT TConnectionPoint::Unadvise(DWORD ACookie) {
  // Declared before the lock so that it outlives it. Releasing the last reference runs the sink's
  // destructor, which may call this point again and would otherwise meet the held mutex.
  Ref<IUnknown> gone;
  std::lock_guard lock(FLock);
  auto it = std::find_if(FSinks.begin(), FSinks.end(), [&](const auto& s) { return s.first == ACookie; });
  if (it == FSinks.end()) return CONNECT_E_NOCONNECTION;
  gone = std::move(it->second); // released after the lock
  FSinks.erase(it);
  return S_OK;
}

HRESULT TConnectionPoint::EnumConnections(IEnumConnections** AEnum) {
  if (AEnum) *AEnum = nullptr;
  return E_NOTIMPL;
}

// The copied references keep the sinks alive while the server calls them. A sink unadvised after
// the snapshot can still receive that round of calls.
std::vector<Ref<IUnknown>> TConnectionPoint::Sinks() const {
  std::lock_guard lock(FLock);
  std::vector<Ref<IUnknown>> out;
  out.reserve(FSinks.size());
  for (const auto& s : FSinks) out.push_back(s.second);
  return out;
}

size_t TConnectionPoint::SinkCount() const {
  std::lock_guard lock(FLock);
  return FSinks.size();
}

// A lower limit drops nobody: with 3 sinks and a new limit of 2 all three stay, and Advise accepts
// again once only 1 is left.
void TConnectionPoint::SetMaxSinks(uint32_t AMax) {
  std::lock_guard lock(FLock);
  FMaxSinks = AMax;
}

void TConnectionPoint::DetachContainer() {
  std::lock_guard lock(FLock);
  FContainer = nullptr;
}

// ---------------------------------------------------------------------------
// Enumerators

KV_CLASS_IMPL(TEnumString)
KV_CLASS_IMPL(TEnumGUID)

namespace {
// Hands items to APut and advances the caller's position. With 5 items, position 3 and 4
// requested, it delivers 2, moves to 5 and answers S_FALSE. AFetched may be null only for requests
// of at most one item, where the result code alone tells how many came.
template <class T, class Put>
HRESULT EnumNext(const std::vector<T>& AItems, size_t& APosition, ULONG ACelt, ULONG* AFetched, Put APut) {
  if (ACelt > 1 && !AFetched) return E_INVALIDARG;
  ULONG n = 0;
  while (n < ACelt && APosition < AItems.size()) APut(n++, AItems[APosition++]);
  if (AFetched) *AFetched = n;
  return n == ACelt ? S_OK : S_FALSE;
}
} // namespace

// APosition must not exceed the number of items, because Skip subtracts it from the size without a
// sign.
TEnumString::TEnumString(std::vector<String> AItems, size_t APosition)
    : FItems(std::move(AItems)), FPosition(APosition) {}

HRESULT TEnumString::Next(ULONG ACelt, LPOLESTR* AElt, ULONG* AFetched) {
  if (!AElt) return E_POINTER;
  return EnumNext(FItems, FPosition, ACelt, AFetched,
                  [&](ULONG i, const String& s) { AElt[i] = CoTaskMemString(s); });
}
HRESULT TEnumString::Skip(ULONG ACelt) {
  const size_t left = FItems.size() - FPosition;
  // Stops at the end: with 5 items and position 3, skipping 4 moves to 5 and answers S_FALSE.
  FPosition += std::min<size_t>(ACelt, left);
  return ACelt <= left ? S_OK : S_FALSE;
}
HRESULT TEnumString::Reset() {
  FPosition = 0;
  return S_OK;
}
// The clone has its own copy of the items and starts at the current position; afterwards the two
// move independently. Detach passes the one reference to the caller.
HRESULT TEnumString::Clone(IEnumString** AEnum) {
  if (!AEnum) return E_POINTER;
  *AEnum = Ref<IEnumString>(TEnumString::Create(FItems, FPosition)).Detach();
  return S_OK;
}

TEnumGUID::TEnumGUID(std::vector<TGUID> AItems, size_t APosition) : FItems(std::move(AItems)), FPosition(APosition) {}

// The identifiers are copied by value into the caller's array, so unlike the strings of
// TEnumString they need no freeing.
HRESULT TEnumGUID::Next(ULONG ACelt, TGUID* AElt, ULONG* AFetched) {
  if (!AElt) return E_POINTER;
  return EnumNext(FItems, FPosition, ACelt, AFetched, [&](ULONG i, const TGUID& g) { AElt[i] = g; });
}
HRESULT TEnumGUID::Skip(ULONG ACelt) {
  const size_t left = FItems.size() - FPosition;
  FPosition += std::min<size_t>(ACelt, left);
  return ACelt <= left ? S_OK : S_FALSE;
}
HRESULT TEnumGUID::Reset() {
  FPosition = 0;
  return S_OK;
}
HRESULT TEnumGUID::Clone(IEnumGUID** AEnum) {
  if (!AEnum) return E_POINTER;
  *AEnum = Ref<IEnumGUID>(TEnumGUID::Create(FItems, FPosition)).Detach();
  return S_OK;
}

} // namespace Korvane
