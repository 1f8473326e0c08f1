// A fake OPC DA 2.05 server for the tests (never shipped): IOPCServer with
// shutdown connection point, IOPCBrowseServerAddressSpace (flat),
// IOPCItemProperties, and groups with IOPCItemMgt, IOPCSyncIO, the
// IOPCDataCallback connection point (limit configurable) and IDataObject
// advice writing version 1.0 blocks. Hooks change values (from any thread,
// the callbacks run on that thread), fail writes and announce shutdown.
// TFakeServerList is an IOPCServerList over one class registry.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "MZOPCTypes.h"

namespace Korvane::OPCTest {

inline constexpr CLSID KFakeServerClass{"{7E3C1A40-5B2D-4C8E-9F10-2A3B4C5D6E01}"};
inline constexpr CLSID KRemoteOnlyClass{"{7E3C1A40-5B2D-4C8E-9F10-2A3B4C5D6E02}"};
inline constexpr CLSID KRemoteDA1Class{"{7E3C1A40-5B2D-4C8E-9F10-2A3B4C5D6E03}"};
inline constexpr const char* KFakeProgID = "Pinlace.FakeOPC.1";

struct TFakeItem {
  OleVariant Value;
  VARTYPE Canonical = VT_EMPTY;
  DWORD Rights = OPC_READABLE | OPC_WRITEABLE;
  WORD Quality = OPC_QUALITY_GOOD;
  uint64_t Time = 0; // UTC file time
};

// One write the server received.
struct TFakeWrite {
  String Item;
  OleVariant Value;
};

class TFakeGroup;

class TFakeServer : public TInterfacedObject,
                    public IOPCServer,
                    public IOPCBrowseServerAddressSpace,
                    public IOPCItemProperties,
                    public IConnectionPointContainer {
  KV_CLASS(TFakeServer, TInterfacedObject, IOPCServer, IOPCBrowseServerAddressSpace, IOPCItemProperties,
           IConnectionPointContainer)
public:
  TFakeServer();
  ~TFakeServer() override;

  // IOPCServer
  HRESULT AddGroup(LPCWSTR szName, BOOL bActive, DWORD dwRequestedUpdateRate, OPCHANDLE hClientGroup,
                   LONG* pTimeBias, float* pPercentDeadband, DWORD dwLCID, OPCHANDLE* phServerGroup,
                   DWORD* pRevisedUpdateRate, const TIID& riid, IUnknown** ppUnk) override;
  HRESULT GetErrorString(HRESULT, LCID, LPWSTR* ppString) override;
  HRESULT GetGroupByName(LPCWSTR, const TIID&, IUnknown** ppUnk) override;
  HRESULT GetStatus(OPCSERVERSTATUS** ppServerStatus) override;
  HRESULT RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) override;
  HRESULT CreateGroupEnumerator(OPCENUMSCOPE, const TIID&, IUnknown** ppUnk) override;
  // IOPCBrowseServerAddressSpace
  HRESULT QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) override;
  HRESULT ChangeBrowsePosition(OPCBROWSEDIRECTION, LPCWSTR) override { return E_INVALIDARG; }
  HRESULT BrowseOPCItemIDs(OPCBROWSETYPE, LPCWSTR, VARTYPE, DWORD, IEnumString** ppIEnumString) override;
  HRESULT GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) override;
  HRESULT BrowseAccessPaths(LPCWSTR, IEnumString** ppIEnumString) override;
  // IOPCItemProperties
  HRESULT QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount, DWORD** ppPropertyIDs, LPWSTR** ppDescriptions,
                                   VARTYPE** ppvtDataTypes) override;
  HRESULT GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs, VARIANT** ppvData,
                            HRESULT** ppErrors) override;
  HRESULT LookupItemIDs(LPWSTR, DWORD, DWORD*, LPWSTR**, HRESULT**) override { return E_NOTIMPL; }
  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(const TIID& AIID, IConnectionPoint** APoint) override;

  // Hooks.
  void SetItem(const String& AName, const TFakeItem& AItem);
  // Changes a value and tells every group holding the item, on this thread.
  void ChangeValue(const String& AName, const OleVariant& AValue, WORD AQuality, uint64_t ATime);
  // Per-item error of every following write (S_OK: writes succeed).
  void FailWrites(HRESULT AError);
  void AnnounceShutdown(const String& AReason);
  // How many IOPCDataCallback sinks each new group takes (0: any number).
  void SetCallbackLimit(uint32_t ALimit) { FCallbackLimit = ALimit; }
  // Whether writes are kept for Writes() (on by default).
  void SetRecordWrites(bool AValue) { FRecordWrites = AValue; }
  // New groups do not answer IOPCSyncIO.
  void SetGroupsWithoutSyncIO(bool AValue) { FNoSyncIO = AValue; }

  std::vector<TFakeWrite> Writes() const;
  size_t GroupCount() const;
  // How many groups AddGroup made so far (the fake keeps every group it made).
  size_t GroupsAdded() const;
  size_t ShutdownSinks() const { return FShutdownPoint->SinkCount(); }
  std::vector<OPCHANDLE> RemovedGroups() const;
  std::vector<Ref<TFakeGroup>> Groups() const;

  // Item state under the server's lock.
  bool ReadItem(const String& AName, TFakeItem& AItem) const;
  HRESULT WriteItem(const String& AName, const VARIANT& AValue);

private:
  friend class TFakeGroup;
  mutable std::mutex FLock;
  std::map<String, TFakeItem> FItems;
  std::vector<TFakeWrite> FWrites;
  std::map<OPCHANDLE, Ref<TFakeGroup>> FGroups;
  std::vector<OPCHANDLE> FRemoved;
  OPCHANDLE FNextGroup = 1;
  HRESULT FWriteError = S_OK;
  uint32_t FCallbackLimit = 0;
  bool FNoSyncIO = false;
  bool FRecordWrites = true;
  Ref<TConnectionPoint> FShutdownPoint;
};

class TFakeGroup : public TInterfacedObject,
                   public IOPCItemMgt,
                   public IOPCSyncIO,
                   public IConnectionPointContainer,
                   public IDataObject {
  KV_CLASS_CUSTOM_IINTERFACE(TFakeGroup, TInterfacedObject, IOPCItemMgt, IOPCSyncIO, IConnectionPointContainer,
                             IDataObject)
public:
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }
  TFakeGroup(TFakeServer* AServer, const String& AName, OPCHANDLE AHandle, uint32_t ACallbackLimit, bool ASyncIO);
  ~TFakeGroup() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;

  // IOPCItemMgt
  HRESULT AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults, HRESULT** ppErrors) override;
  HRESULT ValidateItems(DWORD, OPCITEMDEF*, BOOL, OPCITEMRESULT**, HRESULT**) override { return E_NOTIMPL; }
  HRESULT RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) override;
  HRESULT SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive, HRESULT** ppErrors) override;
  HRESULT SetClientHandles(DWORD, OPCHANDLE*, OPCHANDLE*, HRESULT**) override { return E_NOTIMPL; }
  HRESULT SetDatatypes(DWORD, OPCHANDLE*, VARTYPE*, HRESULT**) override { return E_NOTIMPL; }
  HRESULT CreateEnumerator(const TIID&, IUnknown** ppUnk) override;
  // IOPCSyncIO
  HRESULT Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer, OPCITEMSTATE** ppItemValues,
               HRESULT** ppErrors) override;
  HRESULT Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, HRESULT** ppErrors) override;
  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(const TIID& AIID, IConnectionPoint** APoint) override;
  // IDataObject
  HRESULT GetData(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(const FORMATETC* AFormat) override;
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT DAdvise(const FORMATETC* AFormat, DWORD AAdvf, IAdviseSink* ASink, DWORD* AConnection) override;
  HRESULT DUnadvise(DWORD AConnection) override;
  HRESULT EnumDAdvise(IUnknown**) override { return E_NOTIMPL; }

  // Sends the current values of these items (all when empty) to every
  // subscriber, on this thread: version 2.0 entries with each item's own
  // time stamp, version 1.0 blocks in the advised format. AOnlyAdvice: to
  // that version 1.0 advice alone (its first delivery).
  void Notify(const std::vector<String>& AItems = {}, DWORD AOnlyAdvice = 0);
  bool HasItem(const String& AName) const;
  size_t CallbackSinks() const { return FCallbackPoint->SinkCount(); }
  size_t DataAdvices() const;
  const String& Name() const { return FName; }
  OPCHANDLE Handle() const { return FHandle; }
  void DetachServer();
  // Runs on the unadvising thread when a subscriber of either version
  // unadvises, before it is dropped (set it before that may happen).
  std::function<void()> OnUnadvise;

private:
  struct TGroupItem {
    String Name;
    OPCHANDLE Client;
    bool Active = true;
  };
  struct TAdvice {
    DWORD Cookie;
    bool WithTime;
    Ref<IAdviseSink> Sink;
  };
  TFakeServer* FServer; // not held: the server holds its groups
  String FName;
  OPCHANDLE FHandle;
  bool FSyncIO;
  mutable std::mutex FLock;
  std::map<OPCHANDLE, TGroupItem> FItems;
  OPCHANDLE FNextItem = 100;
  std::vector<TAdvice> FAdvices;
  DWORD FNextAdvice = 1;
  Ref<TConnectionPoint> FCallbackPoint;
};

class TFakeServerList : public TInterfacedObject, public IOPCServerList {
  KV_CLASS(TFakeServerList, TInterfacedObject, IOPCServerList)
public:
  explicit TFakeServerList(TComClassRegistry* ARegistry, bool AResolvesProgIDs = true)
      : FRegistry(ARegistry), FResolves(AResolvesProgIDs) {}
  HRESULT EnumClassesOfCategories(ULONG cImplemented, const CATID* rgcatidImpl, ULONG cRequired,
                                  const CATID* rgcatidReq, IEnumGUID** ppenumClsid) override;
  HRESULT GetClassDetails(const CLSID& clsid, LPOLESTR* ppszProgID, LPOLESTR* ppszUserType) override;
  HRESULT CLSIDFromProgID(const OLECHAR* szProgId, CLSID* clsid) override;

private:
  TComClassRegistry* FRegistry;
  bool FResolves;
};

// Registers a fake server here under KFakeProgID (both DA categories) and a
// hooked computer "PLANT7" with its own server list, "Plant.Remote.1" (DA
// 2.0) and "Plant.Legacy.1" (DA 1.0 only); undoes all of it when it goes.
class TFakeOPCWorld {
public:
  explicit TFakeOPCWorld(bool APlantListResolvesProgIDs = true);
  ~TFakeOPCWorld();
  // The server the next creation of KFakeProgID answers (made on first use).
  Ref<TFakeServer> Server();
  Ref<TFakeServer> RemoteServer() { return FRemote; }
  TComClassRegistry& Plant() { return FPlant; }

private:
  std::mutex FLock;
  Ref<TFakeServer> FServer;
  Ref<TFakeServer> FRemote;
  TComClassRegistry FPlant;
  TComRemoteComputerHook FOldHook;
};

// The items every fake server starts with: one per fitting type and arrays.
void FillStandardItems(TFakeServer* AServer);

} // namespace Korvane::OPCTest
