// The in-process COM of this platform: the types, codes and calls that COM
// clients and servers of the packages use, without apartments, marshalling or
// other processes.
//
// Objects are our interfaced objects; IUnknown is IInterface. CoInitialize(Ex)
// and CoUninitialize only count per thread: calls and callbacks run on the
// thread that makes them.
//
// Class registries. A registry maps a class identifier to a factory, a
// program identifier (ProgID) to its class and back (ProgIDs compare without
// regard to ASCII case, as the platform's registry keys do), and a class to
// the component categories it implements. The process's own registry is
// ComClassRegistry(); it stands for "this computer". CoCreateInstance with
// the in-process or local-server context creates from it. CoCreateInstanceEx
// with a COSERVERINFO naming a computer asks the remote-computer hook, which
// only test code installs (SetComRemoteComputerHook): it answers the registry
// standing for that computer, or nil; without a hook, or for a computer it
// does not know, creation answers RPC_S_SERVER_UNAVAILABLE. A nil server info
// or an empty name means this computer.
//
// Memory: CoTaskMemAlloc/CoTaskMemFree (nil frees nothing), BSTRs
// (SysAllocString...: UTF-16 characters after a 4-byte byte count, null
// terminated), VARIANT (16 bytes: no VT_RECORD) and SAFEARRAY of one to
// three dimensions whose elements are VARIANTs, BSTRs or simple values.
// VariantClear frees what a VARIANT owns (BSTR, array, interface reference);
// VariantCopy copies deeply. By-reference VARIANTs own nothing.
//
// Connection points: TConnectionPoint is a ready IConnectionPoint for a
// server's container: cookies count from 1 and are never reused in one
// point; Advise takes a sink only when it answers the point's interface
// (CONNECT_E_CANNOTCONNECT otherwise) and only up to the point's limit
// (CONNECT_E_ADVISELIMIT); Unadvise of an unknown cookie answers
// CONNECT_E_NOCONNECTION. Sinks() hands out a snapshot so that a callback may
// unadvise while the server calls the others. Enumerating connections or
// points answers E_NOTIMPL.
//
// Data objects: IDataObject and IAdviseSink with FORMATETC and STGMEDIUM over
// the global memory blocks of Winapi.GlobalMemory (TYMED_HGLOBAL only);
// ReleaseStgMedium frees the block.
//
// Enumerators: TEnumString and TEnumGUID enumerate a fixed list; the strings
// IEnumString::Next hands out are CoTaskMem blocks the caller frees.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "System.h"
#include "Winapi.GlobalMemory.h"

namespace Korvane {

using IUnknown = IInterface;
using DWORD = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using WORD = uint16_t;
using LCID = uint32_t;
using BOOL = int32_t;
using CLSID = TGUID;
using TIID = TGUID;
using CATID = TGUID;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using BSTR = OLECHAR*;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using SCODE = int32_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr bool Succeeded(HRESULT AResult) { return AResult >= 0; }
constexpr bool Failed(HRESULT AResult) { return AResult < 0; }

constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
constexpr HRESULT RPC_S_SERVER_UNAVAILABLE = static_cast<HRESULT>(0x800706BAu);
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);
constexpr HRESULT OLE_E_NOCONNECTION = static_cast<HRESULT>(0x80040004u);

// The text of a result code: "Class not registered", ... For the remote
// computer's unavailability the text names no computer (callers add it).
String SysErrorMessageOf(HRESULT AResult);

// ---------------------------------------------------------------------------
// Initialisation and memory

enum : DWORD { COINIT_MULTITHREADED = 0, COINIT_APARTMENTTHREADED = 2 };
// S_OK for the thread's first call, S_FALSE for later ones.
HRESULT CoInitialize(void* AReserved);
HRESULT CoInitializeEx(void* AReserved, DWORD ACoInit);
void CoUninitialize();
// How many CoInitialize(Ex) calls of this thread are not yet undone.
int32_t CoInitializeCount();

void* CoTaskMemAlloc(size_t ABytes);
void CoTaskMemFree(void* AMem);

BSTR SysAllocString(const OLECHAR* AText);
BSTR SysAllocStringLen(const OLECHAR* AText, uint32_t ALength);
void SysFreeString(BSTR AText);
uint32_t SysStringLen(BSTR AText);
BSTR StringToBSTR(const String& AText);
String BSTRToString(const OLECHAR* AText); // up to the first null; nil gives ""
// A CoTaskMem copy of AText as a null-terminated UTF-16 string.
LPOLESTR CoTaskMemString(const String& AText);

// "{XXXXXXXX-...}" into ABuffer of AMax characters; answers the characters
// written with the null (39), 0 when the buffer is too small.
int32_t StringFromGUID2(const TGUID& AGUID, OLECHAR* ABuffer, int32_t AMax);
HRESULT CLSIDFromString(const OLECHAR* AText, CLSID* AClsid);

// ---------------------------------------------------------------------------
// Interfaces

struct IClassFactory : IUnknown {
  KV_GUID(IClassFactory, "{00000001-0000-0000-C000-000000000046}")
  virtual HRESULT CreateInstance(IUnknown* AOuter, const TIID& AIID, void** AObj) = 0;
  virtual HRESULT LockServer(BOOL ALock) = 0;
};

struct IEnumString : IUnknown {
  KV_GUID(IEnumString, "{00000101-0000-0000-C000-000000000046}")
  virtual HRESULT Next(ULONG ACelt, LPOLESTR* AElt, ULONG* AFetched) = 0;
  virtual HRESULT Skip(ULONG ACelt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumString** AEnum) = 0;
};

struct IEnumGUID : IUnknown {
  KV_GUID(IEnumGUID, "{0002E000-0000-0000-C000-000000000046}")
  virtual HRESULT Next(ULONG ACelt, TGUID* AElt, ULONG* AFetched) = 0;
  virtual HRESULT Skip(ULONG ACelt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumGUID** AEnum) = 0;
};

struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;

struct IConnectionPoint : IUnknown {
  KV_GUID(IConnectionPoint, "{B196B286-BAB4-101A-B69C-00AA00341D07}")
  virtual HRESULT GetConnectionInterface(TIID* AIID) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** AContainer) = 0;
  virtual HRESULT Advise(IUnknown* ASink, DWORD* ACookie) = 0;
  virtual HRESULT Unadvise(DWORD ACookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** AEnum) = 0;
};

struct IConnectionPointContainer : IUnknown {
  KV_GUID(IConnectionPointContainer, "{B196B284-BAB4-101A-B69C-00AA00341D07}")
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** AEnum) = 0;
  virtual HRESULT FindConnectionPoint(const TIID& AIID, IConnectionPoint** APoint) = 0;
};

// Data transfer.
enum : DWORD { TYMED_NULL = 0, TYMED_HGLOBAL = 1 };
enum : DWORD { DVASPECT_CONTENT = 1 };
enum : DWORD { ADVF_NODATA = 1, ADVF_PRIMEFIRST = 2, ADVF_ONLYONCE = 4 };

struct FORMATETC {
  uint16_t cfFormat = 0; // a clipboard format (CLIPFORMAT)
  void* ptd = nullptr;   // target device: always nil here
  DWORD dwAspect = DVASPECT_CONTENT;
  LONG lindex = -1;
  DWORD tymed = TYMED_NULL;
};

struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  HGLOBAL hGlobal = 0;
  IUnknown* pUnkForRelease = nullptr;
};
// Frees the medium's block (or calls its releaser) and empties it.
void ReleaseStgMedium(STGMEDIUM* AMedium);

struct IAdviseSink : IUnknown {
  KV_GUID(IAdviseSink, "{0000010F-0000-0000-C000-000000000046}")
  virtual void OnDataChange(const FORMATETC* AFormat, const STGMEDIUM* AMedium) = 0;
  virtual void OnViewChange(DWORD AAspect, LONG AIndex) = 0;
  virtual void OnRename(IUnknown* AMoniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;
};

struct IDataObject : IUnknown {
  KV_GUID(IDataObject, "{0000010E-0000-0000-C000-000000000046}")
  virtual HRESULT GetData(const FORMATETC* AFormat, STGMEDIUM* AMedium) = 0;
  virtual HRESULT GetDataHere(const FORMATETC* AFormat, STGMEDIUM* AMedium) = 0;
  virtual HRESULT QueryGetData(const FORMATETC* AFormat) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* AFormat, FORMATETC* AOut) = 0;
  virtual HRESULT SetData(const FORMATETC* AFormat, STGMEDIUM* AMedium, BOOL ARelease) = 0;
  virtual HRESULT EnumFormatEtc(DWORD ADirection, IUnknown** AEnum) = 0;
  virtual HRESULT DAdvise(const FORMATETC* AFormat, DWORD AAdvf, IAdviseSink* ASink, DWORD* AConnection) = 0;
  virtual HRESULT DUnadvise(DWORD AConnection) = 0;
  virtual HRESULT EnumDAdvise(IUnknown** AEnum) = 0;
};

// ---------------------------------------------------------------------------
// VARIANT and SAFEARRAY

enum : VARTYPE {
  VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7, VT_BSTR = 8,
  VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13, VT_I1 = 16, VT_UI1 = 17,
  VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
  VT_TYPEMASK = 0x0FFF, VT_ARRAY = 0x2000, VT_BYREF = 0x4000
};

struct SAFEARRAYBOUND {
  ULONG cElements = 0;
  LONG lLbound = 0;
};

struct SAFEARRAY {
  uint16_t cDims;
  uint16_t fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1]; // cDims of them, the LAST dimension first (the platform's order)
};

struct VARIANT {
  VARTYPE vt;
  uint16_t wReserved1, wReserved2, wReserved3;
  union {
    int64_t llVal;
    uint64_t ullVal;
    int32_t lVal;
    uint32_t ulVal;
    int16_t iVal;
    uint16_t uiVal;
    int8_t cVal;
    uint8_t bVal;
    float fltVal;
    double dblVal;
    int64_t cyVal; // Currency scaled by 10000
    double date;   // TDateTime
    BSTR bstrVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    IUnknown* punkVal;
    SAFEARRAY* parray;
    void* byref;
  };
};
static_assert(sizeof(VARIANT) == 16, "a VARIANT is 16 bytes");
static_assert(offsetof(VARIANT, llVal) == 8);
using PVARIANT = VARIANT*;

void VariantInit(VARIANT* AValue);
HRESULT VariantClear(VARIANT* AValue);
HRESULT VariantCopy(VARIANT* ADest, const VARIANT* ASource);

// AType is one of the element types a SAFEARRAY holds here (VT_VARIANT,
// VT_BSTR, VT_UNKNOWN or a simple value); nil for another type or more than
// three dimensions. ABounds lists the dimensions first to last.
SAFEARRAY* SafeArrayCreate(VARTYPE AType, uint32_t ADims, const SAFEARRAYBOUND* ABounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE AType, LONG ALowBound, ULONG ACount);
HRESULT SafeArrayDestroy(SAFEARRAY* AArray);
HRESULT SafeArrayCopy(const SAFEARRAY* AArray, SAFEARRAY** AOut);
uint32_t SafeArrayGetDim(const SAFEARRAY* AArray);
uint32_t SafeArrayGetElemsize(const SAFEARRAY* AArray);
HRESULT SafeArrayGetVartype(const SAFEARRAY* AArray, VARTYPE* AType);
// ADim counts from 1 (the first dimension).
HRESULT SafeArrayGetLBound(const SAFEARRAY* AArray, uint32_t ADim, LONG* ABound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* AArray, uint32_t ADim, LONG* ABound);
// AIndices: one per dimension, first dimension first. DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* AArray, const LONG* AIndices, void** AElement);
// Copies the element out (a VARIANT or BSTR deeply) / in (the array keeps a copy).
HRESULT SafeArrayGetElement(SAFEARRAY* AArray, const LONG* AIndices, void* AValue);
HRESULT SafeArrayPutElement(SAFEARRAY* AArray, const LONG* AIndices, const void* AValue);
HRESULT SafeArrayLock(SAFEARRAY* AArray);
HRESULT SafeArrayUnlock(SAFEARRAY* AArray);
// Bytes one element of type AType takes in an array; 0 for a type arrays do not hold.
uint32_t SafeArrayElementSize(VARTYPE AType);

// ---------------------------------------------------------------------------
// Class registries and creation

enum : DWORD { CLSCTX_INPROC_SERVER = 1, CLSCTX_LOCAL_SERVER = 4, CLSCTX_REMOTE_SERVER = 16 };

// Makes one new object of the class (one reference held by the result).
using TComClassFactory = std::function<Ref<IUnknown>()>;

// The classes of one computer. All calls are safe from any thread; a factory
// runs outside the registry's lock.
class TComClassRegistry {
public:
  TComClassRegistry() = default;
  TComClassRegistry(const TComClassRegistry&) = delete;
  TComClassRegistry& operator=(const TComClassRegistry&) = delete;

  // Replaces an earlier registration of the class; an empty ProgID registers none.
  void RegisterClass(const CLSID& AClass, const String& AProgID, TComClassFactory AFactory,
                     std::vector<CATID> ACategories = {});
  void UnregisterClass(const CLSID& AClass);

  HRESULT CreateInstance(const CLSID& AClass, const TIID& AIID, void** AObj) const;
  // REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING for an unknown class / ProgID.
  HRESULT CLSIDFromProgID(const String& AProgID, CLSID* AClass) const;
  HRESULT ProgIDFromCLSID(const CLSID& AClass, String* AProgID) const;
  // The classes implementing at least one of AImplemented (all classes when
  // it is empty) and all of ARequired, in registration order.
  std::vector<CLSID> ClassesOfCategories(const std::vector<CATID>& AImplemented,
                                         const std::vector<CATID>& ARequired = {}) const;
  std::vector<CATID> CategoriesOf(const CLSID& AClass) const;

private:
  struct TEntry {
    CLSID Class;
    String ProgID;
    TComClassFactory Factory;
    std::vector<CATID> Categories;
  };
  const TEntry* Find(const CLSID& AClass) const;
  mutable std::mutex FLock;
  std::vector<TEntry> FEntries;
};

// This computer's classes.
TComClassRegistry& ComClassRegistry();

// Test code only: the registry standing for another computer, nil for one it
// does not know. Installing nil removes the hook; answers the previous hook.
using TComRemoteComputerHook = std::function<TComClassRegistry*(const String& AComputer)>;
TComRemoteComputerHook SetComRemoteComputerHook(TComRemoteComputerHook AHook);

struct COSERVERINFO {
  DWORD dwReserved1 = 0;
  const OLECHAR* pwszName = nullptr; // the computer
  void* pAuthInfo = nullptr;         // authentication: nothing to apply in process
  DWORD dwReserved2 = 0;
};

struct MULTI_QI {
  const TIID* pIID = nullptr;
  IUnknown* pItf = nullptr;
  HRESULT hr = S_OK;
};

HRESULT CoCreateInstance(const CLSID& AClass, IUnknown* AOuter, DWORD AContext, const TIID& AIID, void** AObj);
// Fills every MULTI_QI; S_OK when all succeed, CO_S_NOTALLINTERFACES when
// some, E_NOINTERFACE when none; a failed creation sets every entry's hr.
constexpr HRESULT CO_S_NOTALLINTERFACES = 0x00080012;
HRESULT CoCreateInstanceEx(const CLSID& AClass, IUnknown* AOuter, DWORD AContext, const COSERVERINFO* AServer,
                           DWORD ACount, MULTI_QI* AResults);
HRESULT CLSIDFromProgID(const OLECHAR* AProgID, CLSID* AClass);
// *AProgID is a CoTaskMem string the caller frees.
HRESULT ProgIDFromCLSID(const CLSID& AClass, LPOLESTR* AProgID);

// ---------------------------------------------------------------------------
// Ready implementations for servers

class TConnectionPoint : public TInterfacedObject, public IConnectionPoint {
  KV_CLASS(TConnectionPoint, TInterfacedObject, IConnectionPoint)
public:
  // AContainer is not held (the container owns its points); 0 = no limit.
  TConnectionPoint(IConnectionPointContainer* AContainer, const TIID& AIID, uint32_t AMaxSinks = 0);

  HRESULT GetConnectionInterface(TIID* AIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** AContainer) override;
  HRESULT Advise(IUnknown* ASink, DWORD* ACookie) override;
  HRESULT Unadvise(DWORD ACookie) override;
  HRESULT EnumConnections(IEnumConnections** AEnum) override;

  // The advised sinks (as the point's interface, queried at Advise).
  std::vector<Ref<IUnknown>> Sinks() const;
  size_t SinkCount() const;
  void SetMaxSinks(uint32_t AMax);
  // The container is going: GetConnectionPointContainer answers E_UNEXPECTED.
  void DetachContainer();

private:
  mutable std::mutex FLock;
  IConnectionPointContainer* FContainer;
  TIID FIID;
  uint32_t FMaxSinks;
  DWORD FNextCookie = 1;
  std::vector<std::pair<DWORD, Ref<IUnknown>>> FSinks;
};

class TEnumString : public TInterfacedObject, public IEnumString {
  KV_CLASS(TEnumString, TInterfacedObject, IEnumString)
public:
  explicit TEnumString(std::vector<String> AItems, size_t APosition = 0);
  HRESULT Next(ULONG ACelt, LPOLESTR* AElt, ULONG* AFetched) override;
  HRESULT Skip(ULONG ACelt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumString** AEnum) override;

private:
  std::vector<String> FItems;
  size_t FPosition;
};

class TEnumGUID : public TInterfacedObject, public IEnumGUID {
  KV_CLASS(TEnumGUID, TInterfacedObject, IEnumGUID)
public:
  explicit TEnumGUID(std::vector<TGUID> AItems, size_t APosition = 0);
  HRESULT Next(ULONG ACelt, TGUID* AElt, ULONG* AFetched) override;
  HRESULT Skip(ULONG ACelt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumGUID** AEnum) override;

private:
  std::vector<TGUID> FItems;
  size_t FPosition;
};

} // namespace Korvane
