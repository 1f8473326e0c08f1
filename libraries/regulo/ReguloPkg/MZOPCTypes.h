// The OPC Data Access interfaces, structures and constants the OPC client
// uses (OPC Common 1.0, OPC DA 1.0a and 2.05: the standard identifiers,
// methods in the standard order, the standard record layouts of a 64-bit
// build), over the platform's in-process COM (Winapi.ActiveX).
//
// Out-parameters that servers fill with arrays are CoTaskMem blocks the
// caller frees (strings inside them too; VARIANTs inside them are cleared
// first). The unit's start registers the three data-stream clipboard formats
// (OPCDARegisterClipboardFormats) and keeps their numbers.
#pragma once

#include "System.Win.ComObj.h"
#include "Winapi.ActiveX.h"

namespace Korvane {

using OPCHANDLE = DWORD;
using LPCWSTR = const OLECHAR*;
using LPWSTR = OLECHAR*;

enum OPCDATASOURCE : DWORD { OPC_DS_CACHE = 1, OPC_DS_DEVICE = 2 };
enum OPCBROWSETYPE : DWORD { OPC_BRANCH = 1, OPC_LEAF = 2, OPC_FLAT = 3 };
enum OPCNAMESPACETYPE : DWORD { OPC_NS_HIERARCHIAL = 1, OPC_NS_FLAT = 2 };
enum OPCBROWSEDIRECTION : DWORD { OPC_BROWSE_UP = 1, OPC_BROWSE_DOWN = 2, OPC_BROWSE_TO = 3 };
enum OPCEUTYPE : DWORD { OPC_NOENUM = 0, OPC_ANALOG = 1, OPC_ENUMERATED = 2 };
enum OPCSERVERSTATE : DWORD {
  OPC_STATUS_RUNNING = 1, OPC_STATUS_FAILED, OPC_STATUS_NOCONFIG, OPC_STATUS_SUSPENDED, OPC_STATUS_TEST
};
enum OPCENUMSCOPE : DWORD {
  OPC_ENUM_PRIVATE_CONNECTIONS = 1, OPC_ENUM_PUBLIC_CONNECTIONS, OPC_ENUM_ALL_CONNECTIONS, OPC_ENUM_PRIVATE,
  OPC_ENUM_PUBLIC, OPC_ENUM_ALL
};

constexpr DWORD OPC_READABLE = 1;
constexpr DWORD OPC_WRITEABLE = 2;

constexpr WORD OPC_QUALITY_BAD = 0x00;
constexpr WORD OPC_QUALITY_UNCERTAIN = 0x40;
constexpr WORD OPC_QUALITY_GOOD = 0xC0;
constexpr WORD OPC_QUALITY_COMM_FAILURE = 0x18;
constexpr WORD OPC_QUALITY_LOCAL_OVERRIDE = 0xD8;

// OPC error codes.
constexpr HRESULT OPC_E_INVALIDHANDLE = static_cast<HRESULT>(0xC0040001u);
constexpr HRESULT OPC_E_BADTYPE = static_cast<HRESULT>(0xC0040004u);
constexpr HRESULT OPC_E_BADRIGHTS = static_cast<HRESULT>(0xC0040006u);
constexpr HRESULT OPC_E_UNKNOWNITEMID = static_cast<HRESULT>(0xC0040007u);
constexpr HRESULT OPC_E_INVALIDITEMID = static_cast<HRESULT>(0xC0040008u);
constexpr HRESULT OPC_E_RANGE = static_cast<HRESULT>(0xC004000Bu);
constexpr HRESULT OPC_E_DUPLICATENAME = static_cast<HRESULT>(0xC004000Cu);
constexpr HRESULT OPC_E_INVALID_PID = static_cast<HRESULT>(0xC0040203u);

// ---------------------------------------------------------------------------
// Structures

struct OPCITEMDEF {
  LPWSTR szAccessPath;
  LPWSTR szItemID;
  BOOL bActive;
  OPCHANDLE hClient;
  DWORD dwBlobSize;
  uint8_t* pBlob;
  VARTYPE vtRequestedDataType;
  WORD wReserved;
};
static_assert(sizeof(OPCITEMDEF) == 48);

struct OPCITEMRESULT {
  OPCHANDLE hServer;
  VARTYPE vtCanonicalDataType;
  WORD wReserved;
  DWORD dwAccessRights;
  DWORD dwBlobSize;
  uint8_t* pBlob;
};
static_assert(sizeof(OPCITEMRESULT) == 24);

struct OPCITEMSTATE {
  OPCHANDLE hClient;
  FILETIME ftTimeStamp;
  WORD wQuality;
  WORD wReserved;
  VARIANT vDataValue;
};
static_assert(sizeof(OPCITEMSTATE) == 32 && offsetof(OPCITEMSTATE, vDataValue) == 16);

struct OPCITEMATTRIBUTES {
  LPWSTR szAccessPath;
  LPWSTR szItemID;
  BOOL bActive;
  OPCHANDLE hClient;
  OPCHANDLE hServer;
  DWORD dwAccessRights;
  DWORD dwBlobSize;
  uint8_t* pBlob;
  VARTYPE vtRequestedDataType;
  VARTYPE vtCanonicalDataType;
  OPCEUTYPE dwEUType;
  VARIANT vEUInfo;
};
static_assert(sizeof(OPCITEMATTRIBUTES) == 72);

struct OPCSERVERSTATUS {
  FILETIME ftStartTime;
  FILETIME ftCurrentTime;
  FILETIME ftLastUpdateTime;
  OPCSERVERSTATE dwServerState;
  DWORD dwGroupCount;
  DWORD dwBandWidth;
  WORD wMajorVersion;
  WORD wMinorVersion;
  WORD wBuildNumber;
  WORD wReserved;
  LPWSTR szVendorInfo;
};
static_assert(sizeof(OPCSERVERSTATUS) == 56);

// Version 1.0 data-stream headers (parsed in MZOPCGroupIntf).
struct OPCGROUPHEADER {
  DWORD dwSize;
  DWORD dwItemCount;
  OPCHANDLE hClientGroup;
  DWORD dwTransactionID;
  HRESULT hrStatus;
};
static_assert(sizeof(OPCGROUPHEADER) == 20);

struct OPCITEMHEADER1 {
  OPCHANDLE hClient;
  DWORD dwValueOffset;
  WORD wQuality;
  WORD wReserved;
  FILETIME ftTimeStampItem;
};
static_assert(sizeof(OPCITEMHEADER1) == 20);

struct OPCITEMHEADER2 {
  OPCHANDLE hClient;
  DWORD dwValueOffset;
  WORD wQuality;
  WORD wReserved;
};
static_assert(sizeof(OPCITEMHEADER2) == 12);

struct OPCGROUPHEADERWRITE {
  DWORD dwItemCount;
  OPCHANDLE hClientGroup;
  DWORD dwTransactionID;
  HRESULT hrStatus;
};
static_assert(sizeof(OPCGROUPHEADERWRITE) == 16);

struct OPCITEMHEADERWRITE {
  OPCHANDLE hClient;
  HRESULT dwError;
};
static_assert(sizeof(OPCITEMHEADERWRITE) == 8);

// Arrays over what servers return.
using OPCHANDLEARRAY = OPCHANDLE*;
using OPCITEMDEFARRAY = OPCITEMDEF*;
using OPCITEMRESULTARRAY = OPCITEMRESULT*;
using OPCITEMSTATEARRAY = OPCITEMSTATE*;
using OPCITEMATTRIBUTESARRAY = OPCITEMATTRIBUTES*;
using OPCITEMHEADER1ARRAY = OPCITEMHEADER1*;
using OPCITEMHEADER2ARRAY = OPCITEMHEADER2*;
using OPCITEMHEADERWRITEARRAY = OPCITEMHEADERWRITE*;
using HRESULTARRAY = HRESULT*;

// ---------------------------------------------------------------------------
// Interfaces

struct IOPCCommon : IUnknown {
  KV_GUID(IOPCCommon, "{F31DFDE2-07B6-11D2-B2D8-0060083BA1FB}")
  virtual HRESULT SetLocaleID(LCID dwLcid) = 0;
  virtual HRESULT GetLocaleID(LCID* pdwLcid) = 0;
  virtual HRESULT QueryAvailableLocaleIDs(DWORD* pdwCount, LCID** pdwLcid) = 0;
  virtual HRESULT GetErrorString(HRESULT dwError, LPWSTR* ppString) = 0;
  virtual HRESULT SetClientName(LPCWSTR szName) = 0;
};

struct IOPCShutdown : IUnknown {
  KV_GUID(IOPCShutdown, "{F31DFDE1-07B6-11D2-B2D8-0060083BA1FB}")
  virtual HRESULT ShutdownRequest(LPCWSTR szReason) = 0;
};

struct IOPCServerList : IUnknown {
  KV_GUID(IOPCServerList, "{13486D50-4821-11D2-A494-3CB306C10000}")
  virtual HRESULT EnumClassesOfCategories(ULONG cImplemented, const CATID* rgcatidImpl, ULONG cRequired,
                                          const CATID* rgcatidReq, IEnumGUID** ppenumClsid) = 0;
  virtual HRESULT GetClassDetails(const CLSID& clsid, LPOLESTR* ppszProgID, LPOLESTR* ppszUserType) = 0;
  virtual HRESULT CLSIDFromProgID(const OLECHAR* szProgId, CLSID* clsid) = 0;
};

struct IOPCServer : IUnknown {
  KV_GUID(IOPCServer, "{39C13A4D-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate, OPCHANDLE hClientGroup,
                           LONG* pTimeBias, float* pPercentDeadband, DWORD dwLCID, OPCHANDLE* phServerGroup,
                           DWORD* pRevisedUpdateRate, const TIID& riid, IUnknown** ppUnk) = 0;
  virtual HRESULT GetErrorString(HRESULT dwError, LCID dwLocale, LPWSTR* ppString) = 0;
  virtual HRESULT GetGroupByName(LPCWSTR szName, const TIID& riid, IUnknown** ppUnk) = 0;
  virtual HRESULT GetStatus(OPCSERVERSTATUS** ppServerStatus) = 0;
  virtual HRESULT RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) = 0;
  virtual HRESULT CreateGroupEnumerator(OPCENUMSCOPE dwScope, const TIID& riid, IUnknown** ppUnk) = 0;
};

struct IOPCServerPublicGroups : IUnknown {
  KV_GUID(IOPCServerPublicGroups, "{39C13A4E-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT GetPublicGroupByName(LPCWSTR szName, const TIID& riid, IUnknown** ppUnk) = 0;
  virtual HRESULT RemovePublicGroup(OPCHANDLE hServerGroup, BOOL bForce) = 0;
};

struct IOPCBrowseServerAddressSpace : IUnknown {
  KV_GUID(IOPCBrowseServerAddressSpace, "{39C13A4F-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) = 0;
  virtual HRESULT ChangeBrowsePosition(OPCBROWSEDIRECTION dwBrowseDirection, LPCWSTR szString) = 0;
  virtual HRESULT BrowseOPCItemIDs(OPCBROWSETYPE dwBrowseFilterType, LPCWSTR szFilterCriteria,
                                   VARTYPE vtDataTypeFilter, DWORD dwAccessRightsFilter, IEnumString** ppIEnumString) = 0;
  virtual HRESULT GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) = 0;
  virtual HRESULT BrowseAccessPaths(LPCWSTR szItemID, IEnumString** ppIEnumString) = 0;
};

struct IOPCGroupStateMgt : IUnknown {
  KV_GUID(IOPCGroupStateMgt, "{39C13A50-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT GetState(DWORD* pUpdateRate, BOOL* pActive, LPWSTR* ppName, LONG* pTimeBias,
                           float* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup,
                           OPCHANDLE* phServerGroup) = 0;
  virtual HRESULT SetState(DWORD* pRequestedUpdateRate, DWORD* pRevisedUpdateRate, BOOL* pActive, LONG* pTimeBias,
                           float* pPercentDeadband, DWORD* pLCID, OPCHANDLE* phClientGroup) = 0;
  virtual HRESULT SetName(LPCWSTR szName) = 0;
  virtual HRESULT CloneGroup(LPCWSTR szName, const TIID& riid, IUnknown** ppUnk) = 0;
};

struct IOPCPublicGroupStateMgt : IUnknown {
  KV_GUID(IOPCPublicGroupStateMgt, "{39C13A51-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT GetState(BOOL* pPublic) = 0;
  virtual HRESULT MoveToPublic() = 0;
};

struct IOPCSyncIO : IUnknown {
  KV_GUID(IOPCSyncIO, "{39C13A52-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer, OPCITEMSTATE** ppItemValues,
                       HRESULT** ppErrors) = 0;
  virtual HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, HRESULT** ppErrors) = 0;
};

struct IOPCAsyncIO : IUnknown {
  KV_GUID(IOPCAsyncIO, "{39C13A53-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT Read(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
                       DWORD* pTransactionID, HRESULT** ppErrors) = 0;
  virtual HRESULT Write(DWORD dwConnection, DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                        DWORD* pTransactionID, HRESULT** ppErrors) = 0;
  virtual HRESULT Refresh(DWORD dwConnection, OPCDATASOURCE dwSource, DWORD* pTransactionID) = 0;
  virtual HRESULT Cancel(DWORD dwTransactionID) = 0;
};

struct IEnumOPCItemAttributes;

struct IOPCItemMgt : IUnknown {
  KV_GUID(IOPCItemMgt, "{39C13A54-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                           HRESULT** ppErrors) = 0;
  virtual HRESULT ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray, BOOL bBlobUpdate,
                                OPCITEMRESULT** ppValidationResults, HRESULT** ppErrors) = 0;
  virtual HRESULT RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) = 0;
  virtual HRESULT SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive, HRESULT** ppErrors) = 0;
  virtual HRESULT SetClientHandles(DWORD dwCount, OPCHANDLE* phServer, OPCHANDLE* phClient, HRESULT** ppErrors) = 0;
  virtual HRESULT SetDatatypes(DWORD dwCount, OPCHANDLE* phServer, VARTYPE* pRequestedDatatypes,
                               HRESULT** ppErrors) = 0;
  virtual HRESULT CreateEnumerator(const TIID& riid, IUnknown** ppUnk) = 0;
};

struct IEnumOPCItemAttributes : IUnknown {
  KV_GUID(IEnumOPCItemAttributes, "{39C13A55-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT Next(ULONG celt, OPCITEMATTRIBUTES** ppItemArray, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumOPCItemAttributes** ppEnumItemAttributes) = 0;
};

struct IOPCDataCallback : IUnknown {
  KV_GUID(IOPCDataCallback, "{39C13A70-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT OnDataChange(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality, HRESULT hrMastererror,
                               DWORD dwCount, OPCHANDLE* phClientItems, VARIANT* pvValues, WORD* pwQualities,
                               FILETIME* pftTimeStamps, HRESULT* pErrors) = 0;
  virtual HRESULT OnReadComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality, HRESULT hrMastererror,
                                 DWORD dwCount, OPCHANDLE* phClientItems, VARIANT* pvValues, WORD* pwQualities,
                                 FILETIME* pftTimeStamps, HRESULT* pErrors) = 0;
  virtual HRESULT OnWriteComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMastererr, DWORD dwCount,
                                  OPCHANDLE* pClienthandles, HRESULT* pErrors) = 0;
  virtual HRESULT OnCancelComplete(DWORD dwTransid, OPCHANDLE hGroup) = 0;
};

struct IOPCAsyncIO2 : IUnknown {
  KV_GUID(IOPCAsyncIO2, "{39C13A71-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT Read(DWORD dwCount, OPCHANDLE* phServer, DWORD dwTransactionID, DWORD* pdwCancelID,
                       HRESULT** ppErrors) = 0;
  virtual HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, DWORD dwTransactionID,
                        DWORD* pdwCancelID, HRESULT** ppErrors) = 0;
  virtual HRESULT Refresh2(OPCDATASOURCE dwSource, DWORD dwTransactionID, DWORD* pdwCancelID) = 0;
  virtual HRESULT Cancel2(DWORD dwCancelID) = 0;
  virtual HRESULT SetEnable(BOOL bEnable) = 0;
  virtual HRESULT GetEnable(BOOL* pbEnable) = 0;
};

struct IOPCItemProperties : IUnknown {
  KV_GUID(IOPCItemProperties, "{39C13A72-011E-11D0-9675-0020AFD8ADB3}")
  virtual HRESULT QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount, DWORD** ppPropertyIDs,
                                           LPWSTR** ppDescriptions, VARTYPE** ppvtDataTypes) = 0;
  virtual HRESULT GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs, VARIANT** ppvData,
                                    HRESULT** ppErrors) = 0;
  virtual HRESULT LookupItemIDs(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs, LPWSTR** ppszNewItemIDs,
                                HRESULT** ppErrors) = 0;
};

// ---------------------------------------------------------------------------
// Constants

inline constexpr CLSID CLSID_OPCServerList{"{13486D51-4821-11D2-A494-3CB306C10000}"};
inline constexpr CATID CATID_OPCDAServer10{"{63D5F430-CFE4-11D1-B2C8-0060083BA1FB}"};
inline constexpr CATID CATID_OPCDAServer20{"{63D5F432-CFE4-11D1-B2C8-0060083BA1FB}"};

// The data-stream clipboard formats, filled when the unit starts.
extern UINT OPCSTMFORMATDATA;
extern UINT OPCSTMFORMATDATATIME;
extern UINT OPCSTMFORMATWRITECOMPLETE;
void OPCDARegisterClipboardFormats();

} // namespace Korvane
