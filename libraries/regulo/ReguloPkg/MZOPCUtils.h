// OPC client utilities.
//
// Texts and lists: display texts of OPC values, data-type codes, qualities
// and access rights (for the item browser), and array variants as lists (for
// the array points). Plain functions without state; the list separator and
// date-time patterns are the RTL's format settings. Conversion failures are
// the platform's variant conversion errors and reach the caller, except that
// OPCInterpretValue answers "???" when the display of a property other than
// the data type, quality, time stamp and access rights fails.
//
// Servers: a computer name of "", blanks or "LOCAL" (any case) is this
// computer. OPCCreateServerList raises "Unable to Create IOPCServerList
// Object : <cause>"; OPCGetRemoteCLSID resolves a ProgID here, then through
// the computer's server list, then by comparing the ProgIDs of the DA 2.0 and
// then 1.0 servers there exactly, and raises "Unable to convert ProgID to
// CLSID". TMZOPCIntServer wraps one connected server: Open swallows every
// failure and answers False; Close removes the listed groups from the server;
// a shutdown request runs the owner's OnShutdown, empties the group list
// (sending nothing) and disconnects, on the main thread: a request the server
// makes on another thread is handed to it, and does nothing once the server
// object has closed (or gone) meanwhile.
//
// Groups: TMZOPCIntGroup wraps one server group behind IMZOPCIntGroup; its
// operations answer HRESULTs and raise nothing. Subscriptions: version 1.0
// through IDataObject advice (TMZOPCIntAdviseSink decodes the blocks with
// OPCDecodeDataStream: a bad block decodes nothing) and version 2.0 through
// the group's IOPCDataCallback connection point (TMZOPCIntDataCallback: every
// entry with its own time stamp). The subscribers call their procedures on
// the thread the server calls them on; an advice sink delivers one block at
// a time (a call from another thread waits for the one in progress).
#pragma once

#include <atomic>
#include <mutex>

#include "Korvane.Containers.List.h"
#include "Korvane.Types.h"
#include "MZOPCTypes.h"

namespace Korvane {

// "Array of " for bit 0x2000, the name of the low 12 bits (or "Unknown (code)"
// with the whole code), " By Ref." for bit 0x4000.
String OPCDatatypeToStr(int32_t AType);
String QualityToStr(uint16_t AQuality);
String AccessRightsToStr(uint32_t AAccessRights);
String VariantToStr(const OleVariant& AValue);
// A delimiter or line delimiter of #0 is the list separator.
String VarArrayToStr(const OleVariant& AValue, char ADelimiter, char ALineDelimiter);
String OPCInterpretValue(int32_t APropertyID, const OleVariant& AValue);

// The value (a scalar) or the elements of a one-dimensional array; another
// dimension count gives an empty list.
Ref<IArrayList<double>> OPCVariantToRealList(const OleVariant& AData);
Ref<IArrayList<int32_t>> OPCVariantToIntegerList(const OleVariant& AData);
Ref<IStringArrayList> OPCVariantToStringList(const OleVariant& AData);

// ---------------------------------------------------------------------------
// Servers

String OPCGetActualMachineName(const String& AMachineName);
Ref<IOPCServerList> OPCCreateServerList(const String& AMachineName);
TGUID OPCGetRemoteCLSID(const String& AMachineName, const String& AProgID, Ref<IOPCServerList>& AServerList);
Ref<IOPCBrowseServerAddressSpace> OPCCreateBrowser(const String& AMachineName, const String& AProgID,
                                                   Ref<IOPCServerList>& AServerList);

struct IMZOPCIntGroup : IUnknown {
  KV_GUID(IMZOPCIntGroup, "{A20FDE08-82AF-4CF0-BF2C-510C4B244189}")
  virtual HRESULT AddItem(const String& ItemID, uint32_t ClientHandle, WORD DataType, uint32_t& ItemHandle,
                          WORD& CanonicalType) = 0;
  virtual HRESULT RemoveItem(uint32_t ItemHandle) = 0;
  virtual HRESULT AdviseTime(IAdviseSink* Sink, int32_t& AsyncConnection) = 0;
  virtual HRESULT UnAdvise(int32_t AsyncConnection) = 0;
  virtual HRESULT Advise2(IOPCDataCallback* OPCDataCallback, int32_t& AsyncConnection) = 0;
  virtual HRESULT Unadvise2(int32_t& AsyncConnection) = 0;
  virtual HRESULT WriteValue(uint32_t AItemHandle, const OleVariant& AValue) = 0;
};

class TMZOPCIntServer;

class TMZOPCIntGroups : public TObject {
  KV_CLASS(TMZOPCIntGroups, TObject)
public:
  explicit TMZOPCIntGroups(TMZOPCIntServer* AOwner);
  bool Add(const String& Name, bool Active, uint32_t UpdateRate, float PercentDeadBand, Ref<IMZOPCIntGroup>& AGroup);
  // A group leaving the list is removed from the server too (a server keeps
  // a group until it is asked to remove it); Clear(false) after a shutdown
  // sends nothing.
  void Remove(const Ref<IMZOPCIntGroup>& AGroup);
  void Delete(int32_t Index);
  void Clear(bool ARemoveFromServer = true);
  int32_t Count() const { return FList->GetCount(); }
  Ref<IMZOPCIntGroup> Items(int32_t Index) const { return FList->GetItem(Index); }

private:
  Ref<IArrayList<Ref<IMZOPCIntGroup>>> FList;
  TMZOPCIntServer* FOwner;
};

class TMZOPCIntShutdownCallback : public TInterfacedObject, public IOPCShutdown {
  KV_CLASS(TMZOPCIntShutdownCallback, TInterfacedObject, IOPCShutdown)
public:
  HRESULT ShutdownRequest(LPCWSTR szReason) override;
  TNotifyEvent OnShutdown;
};

class TMZOPCIntServer : public TLockPersistent {
  KV_CLASS(TMZOPCIntServer, TLockPersistent)
public:
  explicit TMZOPCIntServer(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                           const TProc<>& AOnChange = nullptr);
  ~TMZOPCIntServer() override;

  bool Open(const String& AComputerName, const String& AServerName);
  void Close();
  bool AddGroup(const String& Name, bool Active, uint32_t UpdateRate, float PercentDeadBand,
                Ref<IMZOPCIntGroup>& AGroup);
  void RemoevGroup(const Ref<IMZOPCIntGroup>& AGroup);
  HRESULT ShutdownAdvise(IOPCShutdown* ShutDownCallback, int32_t& AsyncConnection);
  HRESULT ShutdownUnadvise(int32_t& AsyncConnection);
  void OnShutdownEvent(TObject* Sender);

  const Ref<IOPCServer>& IServer() const { return FIServer; }
  TMZOPCIntGroups* Groups() const { return FGroups; }
  bool IsConnected() const { return FIServer.Assigned(); }
  int32_t ShutdownCookie() const { return FShutdownCallbackConnection; }
  TProc<> OnShutdown;

private:
  Ref<IOPCServer> FIServer;
  TMZOPCIntGroups* FGroups;
  String FServerName, FComputerName;
  Ref<TMZOPCIntShutdownCallback> FShutdownCallback;
  int32_t FShutdownCallbackConnection = 0;
};

// ---------------------------------------------------------------------------
// Groups and subscriptions

class TMZOPCIntGroup : public TInterfacedObject, public IMZOPCIntGroup {
  KV_CLASS(TMZOPCIntGroup, TInterfacedObject, IMZOPCIntGroup)
public:
  TMZOPCIntGroup(const Ref<IOPCServer>& AServer, const Ref<IOPCItemMgt>& AGroup, uint32_t AGroupHandle);
  ~TMZOPCIntGroup() override;

  HRESULT AddItem(const String& ItemID, uint32_t ClientHandle, WORD DataType, uint32_t& ItemHandle,
                  WORD& CanonicalType) override;
  HRESULT RemoveItem(uint32_t ItemHandle) override;
  HRESULT AdviseTime(IAdviseSink* Sink, int32_t& AsyncConnection) override;
  HRESULT UnAdvise(int32_t AsyncConnection) override;
  HRESULT Advise2(IOPCDataCallback* OPCDataCallback, int32_t& AsyncConnection) override;
  HRESULT Unadvise2(int32_t& AsyncConnection) override;
  HRESULT WriteValue(uint32_t AItemHandle, const OleVariant& AValue) override;

  bool Open(const Ref<IOPCServer>& AIServer, const String& Name, bool Active, uint32_t UpdateRate,
            float PercentDeadBand);
  void Close();
  void ShutDown() { FOppened = false; }
  bool IsOppened() const { return FOppened; }
  const Ref<IOPCItemMgt>& ItemMgt() const { return FIGroup; }
  uint32_t GroupHandle() const { return FGroupHandle; }

private:
  Ref<IOPCServer> FIServer;
  Ref<IOPCItemMgt> FIGroup;
  uint32_t FGroupHandle;
  bool FOppened = false;
  // The group's IOPCSyncIO, asked on the first write after creation or Open.
  std::mutex FSyncIOLock;
  std::atomic<bool> FSyncIOAsked{false};
  Ref<IOPCSyncIO> FSyncIO;
};

class TMZOPCIntAdviseSink : public TInterfacedObject, public IAdviseSink {
  KV_CLASS(TMZOPCIntAdviseSink, TInterfacedObject, IAdviseSink)
public:
  void OnDataChange(const FORMATETC* AFormat, const STGMEDIUM* AMedium) override;
  void OnViewChange(DWORD, LONG) override {}
  void OnRename(IUnknown*) override {}
  void OnSave() override {}
  void OnClose() override {}

  const OleVariant& Data() const { return FData; }
  WORD Quality() const { return FQuality; }
  TDateTime TimeStamp() const { return FTimeStamp; }
  uint32_t ClientHandle() const { return FClientHandle; }
  TProc<> OnChange;
  // When set (before advising), only items of this client handle are decoded
  // and reach OnChange (a point's own sink skips the other points' items).
  void SetClientFilter(uint32_t AClient) {
    FFiltered = true;
    FClientFilter = AClient;
  }

private:
  bool FFiltered = false;
  uint32_t FClientFilter = 0;
  // One delivery at a time: the fields hold the item OnChange reads, and a
  // server may call the sink from several threads at once.
  std::recursive_mutex FDelivering;
  OleVariant FData;
  WORD FQuality = 0;
  TDateTime FTimeStamp = 0;
  uint32_t FClientHandle = 0;
};

using TOPCDataChangeProc = TProc<uint32_t, const OleVariant&, TDateTime, WORD>;

class TMZOPCIntDataCallback : public TInterfacedObject, public IOPCDataCallback {
  KV_CLASS(TMZOPCIntDataCallback, TInterfacedObject, IOPCDataCallback)
public:
  HRESULT OnDataChange(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality, HRESULT hrMastererror,
                       DWORD dwCount, OPCHANDLE* phClientItems, VARIANT* pvValues, WORD* pwQualities,
                       FILETIME* pftTimeStamps, HRESULT* pErrors) override;
  HRESULT OnReadComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality, HRESULT hrMastererror,
                         DWORD dwCount, OPCHANDLE* phClientItems, VARIANT* pvValues, WORD* pwQualities,
                         FILETIME* pftTimeStamps, HRESULT* pErrors) override;
  HRESULT OnWriteComplete(DWORD, OPCHANDLE, HRESULT, DWORD, OPCHANDLE*, HRESULT*) override { return S_OK; }
  HRESULT OnCancelComplete(DWORD, OPCHANDLE) override { return S_OK; }

  TOPCDataChangeProc FOnDataChange;
  TProc<> FOnReadComplete, FOnWriteComplete; // never called
  // When set, only entries of this client handle reach FOnDataChange (a
  // point's own callback skips the other points' entries without copying them).
  void SetClientFilter(uint32_t AClient) {
    FFiltered = true;
    FClientFilter = AClient;
  }

private:
  bool FFiltered = false;
  uint32_t FClientFilter = 0;
};

class TMZOPCIntItem : public TObject {
  KV_CLASS(TMZOPCIntItem, TObject)
};

class TMZOPCIntItems : public TObject {
  KV_CLASS(TMZOPCIntItems, TObject)
public:
  explicit TMZOPCIntItems(TMZOPCIntGroup* AOwner);
  ~TMZOPCIntItems() override;
  HRESULT Add(const String& ItemID, uint32_t ClientHandle, WORD DataType);
  void Clear();
  int32_t Count() const { return FList->GetCount(); }
  TMZOPCIntItem* Items(int32_t Index) const { return FList->GetItem(Index); }

private:
  Ref<IArrayList<TMZOPCIntItem*>> FList;
  TMZOPCIntGroup* FOwner;
};

// One-item synchronous access on a group object (any interface of it).
HRESULT OPCReadGroupItemValue(IUnknown* AGroup, int32_t ASource, uint32_t AItemHandle, String& AValue,
                              WORD& AQuality);
HRESULT OPCWriteGroupItemValue(IUnknown* AGroup, uint32_t AItemHandle, const OleVariant& AValue);
HRESULT OPCSetItemActiveState(IOPCItemMgt* AGroup, uint32_t AItemHandle, bool AActive);

} // namespace Korvane
