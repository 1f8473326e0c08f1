/*
 * Implements an in-memory OPC DA server, its groups, a server list and the registrations that let
 * clients create them. A client gets a group from AddGroup, adds items by name, and then reads,
 * writes or subscribes through the group, which forwards to the server's item table. Item values
 * live only in the server; a group stores names, client handles and active flags and looks the
 * value up each time. ChangeValue stores a value and then has the groups push it to callback sinks
 * and data advices on the calling thread. Server and group each have their own non-recursive
 * mutex, and no method here holds both at once or calls a subscriber while holding one.
 */
#include "OPCFakeServer.h"

#include <algorithm>
#include <cstring>

#include "OPCStreamWriter.h"

namespace Korvane::OPCTest {

namespace {
// Allocates an output array that the caller frees with CoTaskMemFree. A count of 0 still allocates
// one element, so the request is never for zero bytes. The zero fill matters to the callers:
// untouched HRESULT slots read as S_OK, VARIANTs as VT_EMPTY and string pointers as null, so the
// loops write only what differs.
template <class T> T* TaskArray(size_t ACount) {
  auto* p = static_cast<T*>(CoTaskMemAlloc(sizeof(T) * std::max<size_t>(ACount, 1)));
  std::memset(static_cast<void*>(p), 0, sizeof(T) * std::max<size_t>(ACount, 1));
  return p;
}
String Text(const OLECHAR* AText) { return BSTRToString(AText); }
} // namespace

// ---------------------------------------------------------------------------
// Server

KV_CLASS_IMPL(TFakeServer)

TFakeServer::TFakeServer() : FShutdownPoint(TConnectionPoint::Create(this, IOPCShutdown::IID)) {}

// Clients may still hold the connection point or a group after the server is gone. Both know their
// owner by an uncounted pointer, so those pointers are cut here first.
TFakeServer::~TFakeServer() {
  FShutdownPoint->DetachContainer();
  for (auto& [h, g] : FGroups) g->DetachServer();
}

// Creates and registers a group, then returns the interface the caller asked for. Active state,
// client handle, time bias, deadband and locale are ignored.
HRESULT TFakeServer::AddGroup(LPCWSTR szName, BOOL, DWORD dwRequestedUpdateRate, OPCHANDLE, LONG*, float*, DWORD,
                              OPCHANDLE* phServerGroup, DWORD* pRevisedUpdateRate, const TIID& riid,
                              IUnknown** ppUnk) {
  if (!phServerGroup || !ppUnk) return E_INVALIDARG;
  *ppUnk = nullptr;
  const String name = Text(szName);
  Ref<TFakeGroup> group;
  {
    std::lock_guard lock(FLock);
    // Only non-empty names have to be unique; any number of unnamed groups may exist side by side.
    for (const auto& [h, g] : FGroups)
      if (!name.empty() && g->Name() == name) return OPC_E_DUPLICATENAME;
    // Handles count up from 1 and are not reused after RemoveGroup. GroupsAdded relies on this.
    const OPCHANDLE handle = FNextGroup++;
    group = TFakeGroup::Create(this, name, handle, FCallbackLimit, !FNoSyncIO);
    FGroups.emplace(handle, group);
    *phServerGroup = handle;
  }
  // Requested rates below 10 are raised to 10 and others are granted as they are: 0 gives 10, 250
  // gives 250. The rate is only reported, since deliveries come from ChangeValue and not from a
  // timer.
  if (pRevisedUpdateRate) *pRevisedUpdateRate = std::max<DWORD>(dwRequestedUpdateRate, 10);
  void* p = nullptr;
  const HRESULT hr = group->QueryInterface(riid, &p);
  *ppUnk = static_cast<IUnknown*>(p);
  return hr;
}

HRESULT TFakeServer::GetErrorString(HRESULT AError, LCID, LPWSTR* ppString) {
  if (!ppString) return E_INVALIDARG;
  *ppString = CoTaskMemString(SysErrorMessageOf(AError));
  return S_OK;
}

HRESULT TFakeServer::GetGroupByName(LPCWSTR szName, const TIID& riid, IUnknown** ppUnk) {
  *ppUnk = nullptr;
  std::lock_guard lock(FLock);
  for (const auto& [h, g] : FGroups)
    if (g->Name() == Text(szName)) {
      void* p = nullptr;
      const HRESULT hr = g->QueryInterface(riid, &p);
      *ppUnk = static_cast<IUnknown*>(p);
      return hr;
    }
  return E_INVALIDARG;
}

HRESULT TFakeServer::GetStatus(OPCSERVERSTATUS** ppServerStatus) {
  if (!ppServerStatus) return E_INVALIDARG;
  // The block and the vendor string inside it are two separate task allocations, and the caller
  // frees both.
  OPCSERVERSTATUS* s = TaskArray<OPCSERVERSTATUS>(1);
  s->dwServerState = OPC_STATUS_RUNNING;
  s->wMajorVersion = 2;
  s->wMinorVersion = 5;
  // GroupCount takes FLock itself, so this method must not hold the lock when it gets here.
  s->dwGroupCount = static_cast<DWORD>(GroupCount());
  s->szVendorInfo = CoTaskMemString("Pinlace test server");
  *ppServerStatus = s;
  return S_OK;
}

// Drops the server's reference and logs the handle for RemovedGroups. An unknown handle returns
// E_INVALIDARG and is not logged. The force flag is ignored, and a client that still holds the
// group keeps it alive.
HRESULT TFakeServer::RemoveGroup(OPCHANDLE hServerGroup, BOOL) {
  // Declared before the lock so that it is destroyed after it. If this is the last reference, the
  // group's destructor then runs with FLock already released.
  Ref<TFakeGroup> gone;
  std::lock_guard lock(FLock);
  auto it = FGroups.find(hServerGroup);
  if (it == FGroups.end()) return E_INVALIDARG;
  gone = it->second;
  FGroups.erase(it);
  FRemoved.push_back(hServerGroup);
  return S_OK;
}

HRESULT TFakeServer::CreateGroupEnumerator(OPCENUMSCOPE, const TIID&, IUnknown** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

HRESULT TFakeServer::QueryOrganization(OPCNAMESPACETYPE* pNameSpaceType) {
  if (!pNameSpaceType) return E_INVALIDARG;
  *pNameSpaceType = OPC_NS_FLAT;
  return S_OK;
}

// Returns every item name in the map's sorted order. The browse type, filter, data type and access
// rights arguments have no effect.
HRESULT TFakeServer::BrowseOPCItemIDs(OPCBROWSETYPE, LPCWSTR, VARTYPE, DWORD, IEnumString** ppIEnumString) {
  if (!ppIEnumString) return E_INVALIDARG;
  std::vector<String> names;
  {
    // The names are copied under the lock, so the enumerator works on a snapshot that later
    // SetItem calls do not disturb.
    std::lock_guard lock(FLock);
    for (const auto& [n, i] : FItems) names.push_back(n);
  }
  *ppIEnumString = Ref<IEnumString>(TEnumString::Create(std::move(names))).Detach();
  return S_OK;
}

// In this flat address space the browse name already is the item ID, so it comes back unchanged.
// Whether such an item exists is not checked.
HRESULT TFakeServer::GetItemID(LPWSTR szItemDataID, LPWSTR* szItemID) {
  if (!szItemID) return E_INVALIDARG;
  *szItemID = CoTaskMemString(Text(szItemDataID));
  return S_OK;
}

HRESULT TFakeServer::BrowseAccessPaths(LPCWSTR, IEnumString** ppIEnumString) {
  if (ppIEnumString) *ppIEnumString = nullptr;
  return E_NOTIMPL;
}

namespace {
// These three arrays are parallel: index i describes one property in each of them.
// QueryAvailableProperties uses a literal count of 5, and GetItemProperties has one case per ID,
// so a new property needs a change in all of these places.
constexpr DWORD KPropertyIDs[] = {1, 2, 3, 4, 5};
constexpr const char* KPropertyNames[] = {"Item Canonical DataType", "Item Value", "Item Quality", "Item Timestamp",
                                          "Item Access Rights"};
constexpr VARTYPE KPropertyTypes[] = {VT_I2, VT_VARIANT, VT_I2, VT_DATE, VT_I4};
} // namespace

HRESULT TFakeServer::QueryAvailableProperties(LPWSTR szItemID, DWORD* pdwCount, DWORD** ppPropertyIDs,
                                              LPWSTR** ppDescriptions, VARTYPE** ppvtDataTypes) {
  TFakeItem item;
  if (!ReadItem(Text(szItemID), item)) return OPC_E_UNKNOWNITEMID;
  *pdwCount = 5;
  *ppPropertyIDs = TaskArray<DWORD>(5);
  *ppDescriptions = TaskArray<LPWSTR>(5);
  *ppvtDataTypes = TaskArray<VARTYPE>(5);
  for (int i = 0; i < 5; ++i) {
    (*ppPropertyIDs)[i] = KPropertyIDs[i];
    (*ppDescriptions)[i] = CoTaskMemString(KPropertyNames[i]);
    (*ppvtDataTypes)[i] = KPropertyTypes[i];
  }
  return S_OK;
}

// Returns one value and one error for each requested ID. A bad ID fails only its own slot and
// turns the overall result into S_FALSE: asking for 2 and 99 gives the value with S_OK, then an
// empty VARIANT with OPC_E_INVALID_PID.
HRESULT TFakeServer::GetItemProperties(LPWSTR szItemID, DWORD dwCount, DWORD* pdwPropertyIDs, VARIANT** ppvData,
                                       HRESULT** ppErrors) {
  TFakeItem item;
  if (!ReadItem(Text(szItemID), item)) return OPC_E_UNKNOWNITEMID;
  *ppvData = TaskArray<VARIANT>(dwCount);
  *ppErrors = TaskArray<HRESULT>(dwCount);
  HRESULT result = S_OK;
  for (DWORD i = 0; i < dwCount; ++i) {
    OleVariant v;
    switch (pdwPropertyIDs[i]) {
      case 1: v = OleVariant(Variant(int16_t(item.Canonical))); break;
      case 2: v = item.Value; break;
      case 3: v = OleVariant(Variant(int16_t(item.Quality))); break;
      // The 64-bit file time is split into its low and high halves: 0x0000000100000002 becomes low
      // 2 and high 1. The same split is used in Read and Notify.
      case 4: v = OleVariant::FromDate(FileTimeToDateTime(FILETIME{DWORD(item.Time), DWORD(item.Time >> 32)})); break;
      case 5: v = OleVariant(int32_t(item.Rights)); break;
      // The continue applies to the for loop and skips the Detach below, so the slot keeps its
      // zeroed VARIANT.
      default: (*ppErrors)[i] = OPC_E_INVALID_PID; result = S_FALSE; continue;
    }
    (*ppvData)[i] = v.Detach();
  }
  return result;
}

HRESULT TFakeServer::FindConnectionPoint(const TIID& AIID, IConnectionPoint** APoint) {
  if (!APoint) return E_POINTER;
  *APoint = nullptr;
  // IOPCShutdown is the only connection point of the server; IOPCDataCallback belongs to each
  // group. Detach below hands a counted reference to the caller.
  if (AIID != IOPCShutdown::IID) return CONNECT_E_NOCONNECTION;
  *APoint = Ref<IConnectionPoint>(FShutdownPoint).Detach();
  return S_OK;
}

// Adds or replaces a whole item without telling any subscriber. Use ChangeValue when the groups
// should be notified.
void TFakeServer::SetItem(const String& AName, const TFakeItem& AItem) {
  std::lock_guard lock(FLock);
  FItems[AName] = AItem;
}

void TFakeServer::ChangeValue(const String& AName, const OleVariant& AValue, WORD AQuality, uint64_t ATime) {
  // The groups are collected under the lock but notified after it is released. Notify calls
  // ReadItem, which locks the same non-recursive mutex, so notifying inside the block would
  // deadlock. The references also keep each group alive if a callback removes it.
  std::vector<Ref<TFakeGroup>> groups;
  {
    std::lock_guard lock(FLock);
    // An unknown name creates the item here, with VT_EMPTY as its canonical type and the default
    // read and write rights.
    TFakeItem& item = FItems[AName];
    item.Value = AValue;
    item.Quality = AQuality;
    item.Time = ATime;
    for (const auto& [h, g] : FGroups) groups.push_back(g);
  }
  for (const Ref<TFakeGroup>& g : groups)
    if (g->HasItem(AName)) g->Notify({AName});
}

void TFakeServer::FailWrites(HRESULT AError) {
  std::lock_guard lock(FLock);
  FWriteError = AError;
}

void TFakeServer::AnnounceShutdown(const String& AReason) {
  // The converted text must outlive the loop, because every sink receives a pointer into it. Sinks
  // that do not answer IOPCShutdown are skipped.
  const std::u16string reason = ToUTF16(AReason);
  for (const Ref<IUnknown>& sink : FShutdownPoint->Sinks())
    if (Ref<IOPCShutdown> s = sink.Query<IOPCShutdown>()) s->ShutdownRequest(reason.c_str());
}

std::vector<TFakeWrite> TFakeServer::Writes() const {
  std::lock_guard lock(FLock);
  return FWrites;
}

size_t TFakeServer::GroupCount() const {
  std::lock_guard lock(FLock);
  return FGroups.size();
}

size_t TFakeServer::GroupsAdded() const {
  std::lock_guard lock(FLock);
  // FNextGroup starts at 1, so after three groups it is 4 and this returns 3, however many have
  // been removed since.
  return FNextGroup - 1;
}

std::vector<OPCHANDLE> TFakeServer::RemovedGroups() const {
  std::lock_guard lock(FLock);
  return FRemoved;
}

// The returned references keep the groups alive even after RemoveGroup has dropped them from the
// server.
std::vector<Ref<TFakeGroup>> TFakeServer::Groups() const {
  std::lock_guard lock(FLock);
  std::vector<Ref<TFakeGroup>> out;
  for (const auto& [h, g] : FGroups) out.push_back(g);
  return out;
}

bool TFakeServer::ReadItem(const String& AName, TFakeItem& AItem) const {
  std::lock_guard lock(FLock);
  auto it = FItems.find(AName);
  if (it == FItems.end()) return false;
  AItem = it->second;
  return true;
}

// Called by TFakeGroup::Write for each item. Only the value changes: quality and time stamp stay
// as they were, and no subscriber is notified.
HRESULT TFakeServer::WriteItem(const String& AName, const VARIANT& AValue) {
  std::lock_guard lock(FLock);
  auto it = FItems.find(AName);
  if (it == FItems.end()) return OPC_E_INVALIDHANDLE;
  // The forced error is tested before the access rights, so while FailWrites is in effect a
  // read-only item reports that error and not OPC_E_BADRIGHTS. Rejected writes do not reach
  // FWrites.
  if (Failed(FWriteError)) return FWriteError;
  if (!(it->second.Rights & OPC_WRITEABLE)) return OPC_E_BADRIGHTS;
  it->second.Value = OleVariant(AValue);
  if (FRecordWrites) FWrites.push_back({AName, OleVariant(AValue)});
  return S_OK;
}

// ---------------------------------------------------------------------------
// Group

KV_CLASS_IMPL(TFakeGroup)

namespace {
// The group's IOPCDataCallback point, which tells the group of an unadvise.
class TFakeCallbackPoint : public TConnectionPoint {
  KV_CLASS_INLINE(TFakeCallbackPoint, TConnectionPoint)
public:
  TFakeCallbackPoint(TFakeGroup* AGroup, uint32_t ALimit)
      : TConnectionPoint(AGroup, IOPCDataCallback::IID, ALimit), FGroup(AGroup) {}
  HRESULT Unadvise(DWORD ACookie) override {
    // The hook runs before the base class drops the sink and with no group lock held, so it may
    // call back into the group. It runs for an unknown cookie too.
    if (FGroup->OnUnadvise) FGroup->OnUnadvise();
    return inherited::Unadvise(ACookie);
  }

private:
  TFakeGroup* FGroup; // the group owns its point
};
} // namespace

TFakeGroup::TFakeGroup(TFakeServer* AServer, const String& AName, OPCHANDLE AHandle, uint32_t ACallbackLimit,
                       bool ASyncIO)
    : FServer(AServer), FName(AName), FHandle(AHandle), FSyncIO(ASyncIO),
      FCallbackPoint(TFakeCallbackPoint::Create(this, ACallbackLimit)) {}

// A client can hold the callback point longer than the group, so the point's pointer back to the
// group is cut before the group goes.
TFakeGroup::~TFakeGroup() { FCallbackPoint->DetachContainer(); }

HRESULT TFakeGroup::QueryInterface(const TGUID& IID, void** Obj) {
  // The class always implements IOPCSyncIO, so a group created without it has to refuse the
  // interface here. All other interfaces take the normal path.
  if (!FSyncIO && IID == IOPCSyncIO::IID) {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  return TInterfacedObject::QueryInterface(IID, Obj);
}

// Called from the server's destructor. Afterwards AddItems reports unknown items, Read and Write
// report E_FAIL for known handles, and Notify sends nothing.
void TFakeGroup::DetachServer() {
  std::lock_guard lock(FLock);
  FServer = nullptr;
}

// Checks each name against the server and gives each accepted item a new server handle, starting
// at 100. Adding the same name twice yields two handles, and Notify then sends an entry for each.
// A rejected name leaves its result zeroed and makes the call return S_FALSE.
HRESULT TFakeGroup::AddItems(DWORD dwCount, OPCITEMDEF* pItemArray, OPCITEMRESULT** ppAddResults,
                             HRESULT** ppErrors) {
  if (!ppAddResults || !ppErrors || !pItemArray) return E_INVALIDARG;
  *ppAddResults = TaskArray<OPCITEMRESULT>(dwCount);
  *ppErrors = TaskArray<HRESULT>(dwCount);
  HRESULT result = S_OK;
  for (DWORD i = 0; i < dwCount; ++i) {
    const String name = Text(pItemArray[i].szItemID);
    TFakeItem item;
    if (!FServer || !FServer->ReadItem(name, item)) {
      (*ppErrors)[i] = OPC_E_UNKNOWNITEMID;
      result = S_FALSE;
      continue;
    }
    // Locked only after ReadItem has returned, so that the group's lock is not held while the
    // server's is taken.
    std::lock_guard lock(FLock);
    const OPCHANDLE h = FNextItem++;
    FItems[h] = TGroupItem{name, pItemArray[i].hClient, pItemArray[i].bActive != 0};
    (*ppAddResults)[i].hServer = h;
    (*ppAddResults)[i].vtCanonicalDataType = item.Canonical;
    (*ppAddResults)[i].dwAccessRights = item.Rights;
  }
  return result;
}

// Each handle is erased on its own, so a handle listed twice in one call succeeds first and then
// gives OPC_E_INVALIDHANDLE.
HRESULT TFakeGroup::RemoveItems(DWORD dwCount, OPCHANDLE* phServer, HRESULT** ppErrors) {
  *ppErrors = TaskArray<HRESULT>(dwCount);
  std::lock_guard lock(FLock);
  HRESULT result = S_OK;
  for (DWORD i = 0; i < dwCount; ++i)
    if (FItems.erase(phServer[i]) == 0) {
      (*ppErrors)[i] = OPC_E_INVALIDHANDLE;
      result = S_FALSE;
    }
  return result;
}

// The flag affects notifications only: Notify skips inactive items, while Read and Write still
// serve them.
HRESULT TFakeGroup::SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive, HRESULT** ppErrors) {
  *ppErrors = TaskArray<HRESULT>(dwCount);
  std::lock_guard lock(FLock);
  HRESULT result = S_OK;
  for (DWORD i = 0; i < dwCount; ++i) {
    auto it = FItems.find(phServer[i]);
    if (it == FItems.end()) {
      (*ppErrors)[i] = OPC_E_INVALIDHANDLE;
      result = S_FALSE;
    } else {
      it->second.Active = bActive != 0;
    }
  }
  return result;
}

HRESULT TFakeGroup::CreateEnumerator(const TIID&, IUnknown** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

// Reads current values from the server's table whatever data source is requested, for active and
// inactive items alike. Failures are per item, with S_FALSE as the overall result.
HRESULT TFakeGroup::Read(OPCDATASOURCE, DWORD dwCount, OPCHANDLE* phServer, OPCITEMSTATE** ppItemValues,
                         HRESULT** ppErrors) {
  *ppItemValues = TaskArray<OPCITEMSTATE>(dwCount);
  *ppErrors = TaskArray<HRESULT>(dwCount);
  HRESULT result = S_OK;
  for (DWORD i = 0; i < dwCount; ++i) {
    // The entry is copied out so that the group's lock is free again before the server is asked
    // for the value.
    TGroupItem gi;
    {
      std::lock_guard lock(FLock);
      auto it = FItems.find(phServer[i]);
      if (it == FItems.end()) {
        (*ppErrors)[i] = OPC_E_INVALIDHANDLE;
        result = S_FALSE;
        continue;
      }
      gi = it->second;
    }
    TFakeItem item;
    if (!FServer || !FServer->ReadItem(gi.Name, item)) {
      (*ppErrors)[i] = E_FAIL;
      result = S_FALSE;
      continue;
    }
    OPCITEMSTATE& s = (*ppItemValues)[i];
    s.hClient = gi.Client;
    s.wQuality = item.Quality;
    s.ftTimeStamp = FILETIME{DWORD(item.Time), DWORD(item.Time >> 32)};
    // Detach passes ownership of a fresh copy to the returned array, so the caller has to clear
    // each VARIANT before freeing the block.
    s.vDataValue = OleVariant(item.Value).Detach();
  }
  return result;
}

HRESULT TFakeGroup::Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues, HRESULT** ppErrors) {
  *ppErrors = TaskArray<HRESULT>(dwCount);
  HRESULT result = S_OK;
  for (DWORD i = 0; i < dwCount; ++i) {
    // An empty name after the lookup means the handle was not found, which becomes
    // OPC_E_INVALIDHANDLE below.
    String name;
    {
      std::lock_guard lock(FLock);
      auto it = FItems.find(phServer[i]);
      if (it != FItems.end()) name = it->second.Name;
    }
    const HRESULT hr = name.empty() ? OPC_E_INVALIDHANDLE : FServer ? FServer->WriteItem(name, pItemValues[i]) : E_FAIL;
    (*ppErrors)[i] = hr;
    if (Failed(hr)) result = S_FALSE;
  }
  return result;
}

HRESULT TFakeGroup::FindConnectionPoint(const TIID& AIID, IConnectionPoint** APoint) {
  if (!APoint) return E_POINTER;
  *APoint = nullptr;
  if (AIID != IOPCDataCallback::IID) return CONNECT_E_NOCONNECTION;
  *APoint = Ref<IConnectionPoint>(FCallbackPoint).Detach();
  return S_OK;
}

HRESULT TFakeGroup::QueryGetData(const FORMATETC* AFormat) {
  // The medium must be exactly TYMED_HGLOBAL; a combination of flags that includes it is refused.
  if (!AFormat || AFormat->tymed != TYMED_HGLOBAL) return DV_E_FORMATETC;
  return AFormat->cfFormat == OPCSTMFORMATDATA || AFormat->cfFormat == OPCSTMFORMATDATATIME ? S_OK : DV_E_FORMATETC;
}

// Registers a version 1.0 subscriber. The connection is set to 0 before the remaining checks, so
// those failures leave 0, which is not a valid cookie because cookies start at 1.
HRESULT TFakeGroup::DAdvise(const FORMATETC* AFormat, DWORD AAdvf, IAdviseSink* ASink, DWORD* AConnection) {
  if (!AConnection) return E_POINTER;
  *AConnection = 0;
  if (!ASink) return E_POINTER;
  if (QueryGetData(AFormat) != S_OK) return DV_E_FORMATETC;
  {
    std::lock_guard lock(FLock);
    *AConnection = FNextAdvice++;
    FAdvices.push_back(TAdvice{*AConnection, AFormat->cfFormat == OPCSTMFORMATDATATIME, Ref<IAdviseSink>(ASink)});
  }
  // Notify locks FLock itself, so this must come after the block above. The cookie limits the
  // first delivery to the new sink, which is called before DAdvise returns. With no active items
  // nothing is sent.
  if (AAdvf & ADVF_PRIMEFIRST) Notify({}, *AConnection);
  return S_OK;
}

HRESULT TFakeGroup::DUnadvise(DWORD AConnection) {
  if (OnUnadvise) OnUnadvise();
  // Declared before the lock, so a last reference to the sink is released only after FLock is free
  // and the sink's destructor may call into the group.
  Ref<IAdviseSink> gone;
  std::lock_guard lock(FLock);
  auto it = std::find_if(FAdvices.begin(), FAdvices.end(), [&](const TAdvice& a) { return a.Cookie == AConnection; });
  if (it == FAdvices.end()) return OLE_E_NOCONNECTION;
  gone = it->Sink;
  FAdvices.erase(it);
  return S_OK;
}

// Counts inactive items as well; Notify does the filtering by active flag.
bool TFakeGroup::HasItem(const String& AName) const {
  std::lock_guard lock(FLock);
  return std::any_of(FItems.begin(), FItems.end(), [&](const auto& i) { return i.second.Name == AName; });
}

size_t TFakeGroup::DataAdvices() const {
  std::lock_guard lock(FLock);
  return FAdvices.size();
}

// Works in three steps: copy the matching items and advices under the lock, fetch their values
// from the server, then deliver without any lock. A subscriber may therefore read, write or
// unadvise from inside its callback.
void TFakeGroup::Notify(const std::vector<String>& AItems, DWORD AOnlyAdvice) {
  std::vector<TGroupItem> items;
  std::vector<TAdvice> advices;
  TFakeServer* server;
  {
    std::lock_guard lock(FLock);
    server = FServer;
    // With AItems holding only "Plant.Int4", just the active entries of that name are picked; an
    // empty list picks every active entry.
    for (const auto& [h, gi] : FItems)
      if (gi.Active && (AItems.empty() || std::find(AItems.begin(), AItems.end(), gi.Name) != AItems.end()))
        items.push_back(gi);
    // The copies hold references, so a sink that is unadvised during delivery stays alive until
    // this call ends, and may still receive this one notification.
    for (const TAdvice& a : FAdvices)
      if (!AOnlyAdvice || a.Cookie == AOnlyAdvice) advices.push_back(a);
  }
  if (!server || items.empty()) return;
  // These vectors are parallel and filled together, so an item the server does not know is skipped
  // in all of them and the indexes keep matching.
  std::vector<OPCHANDLE> clients;
  std::vector<OleVariant> values;
  std::vector<WORD> qualities;
  std::vector<FILETIME> times;
  std::vector<HRESULT> errors;
  std::vector<TStreamValue> stream;
  for (const TGroupItem& gi : items) {
    TFakeItem item;
    if (!server->ReadItem(gi.Name, item)) continue;
    clients.push_back(gi.Client);
    values.push_back(item.Value);
    qualities.push_back(item.Quality);
    times.push_back(FILETIME{DWORD(item.Time), DWORD(item.Time >> 32)});
    errors.push_back(S_OK);
    stream.push_back(StreamValue(gi.Client, item.Quality, item.Time, item.Value));
  }
  // These VARIANTs borrow the data owned by the values vector, so values must stay alive and
  // unchanged until the callbacks return.
  std::vector<VARIANT> raw;
  for (const OleVariant& v : values) raw.push_back(v.Raw()); // the callee copies what it keeps
  // Advice 0 means everyone. Any other cookie is a first delivery to one data advice, so the
  // callback sinks are replaced by an empty list.
  for (const Ref<IUnknown>& sink : AOnlyAdvice ? std::vector<Ref<IUnknown>>() : FCallbackPoint->Sinks())
    if (Ref<IOPCDataCallback> cb = sink.Query<IOPCDataCallback>())
      cb->OnDataChange(0, FHandle, S_OK, S_OK, static_cast<DWORD>(raw.size()), clients.data(), raw.data(),
                       qualities.data(), times.data(), errors.data());
  // The block is built separately for each advice, because the layout depends on whether that
  // client asked for time stamps.
  for (const TAdvice& a : advices) {
    const std::vector<uint8_t> block = WriteDataStream(stream, a.WithTime);
    STGMEDIUM medium;
    medium.tymed = TYMED_HGLOBAL;
    // Movable memory has to be locked to get a pointer, and it is unlocked again before the sink
    // sees it.
    medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, block.size());
    std::memcpy(GlobalLock(medium.hGlobal), block.data(), block.size());
    GlobalUnlock(medium.hGlobal);
    FORMATETC format;
    format.cfFormat = static_cast<uint16_t>(a.WithTime ? OPCSTMFORMATDATATIME : OPCSTMFORMATDATA);
    format.tymed = TYMED_HGLOBAL;
    a.Sink->OnDataChange(&format, &medium);
    // The memory stays ours and is freed right after the call, so a sink must copy what it needs
    // while OnDataChange runs.
    ReleaseStgMedium(&medium);
  }
}

// ---------------------------------------------------------------------------
// Server list

KV_CLASS_IMPL(TFakeServerList)

HRESULT TFakeServerList::EnumClassesOfCategories(ULONG cImplemented, const CATID* rgcatidImpl, ULONG cRequired,
                                                 const CATID* rgcatidReq, IEnumGUID** ppenumClsid) {
  if (!ppenumClsid) return E_INVALIDARG;
  // A count of 0 gives an empty vector, even with a null pointer.
  const std::vector<CATID> impl(rgcatidImpl, rgcatidImpl + cImplemented);
  const std::vector<CATID> req(rgcatidReq, rgcatidReq + cRequired);
  *ppenumClsid = Ref<IEnumGUID>(TEnumGUID::Create(FRegistry->ClassesOfCategories(impl, req))).Detach();
  return S_OK;
}

// The user type is made from the ProgID: "Plant.Remote.1" gives "Plant.Remote.1 server". For an
// unknown class the registry's error is returned and both outputs stay untouched.
HRESULT TFakeServerList::GetClassDetails(const CLSID& clsid, LPOLESTR* ppszProgID, LPOLESTR* ppszUserType) {
  String progID;
  const HRESULT hr = FRegistry->ProgIDFromCLSID(clsid, &progID);
  if (Failed(hr)) return hr;
  *ppszProgID = CoTaskMemString(progID);
  *ppszUserType = CoTaskMemString(progID + " server");
  return S_OK;
}

HRESULT TFakeServerList::CLSIDFromProgID(const OLECHAR* szProgId, CLSID* clsid) {
  // Simulates a list that can enumerate classes but not resolve a ProgID; the flag comes from the
  // TFakeOPCWorld constructor.
  if (!FResolves) return E_FAIL;
  return FRegistry->CLSIDFromProgID(Text(szProgId), clsid);
}

// ---------------------------------------------------------------------------
// The registered world

void FillStandardItems(TFakeServer* AServer) {
  // Stores one item with good quality and the same fixed time stamp for all, so the initial
  // contents do not depend on the clock. Items are readable and writable unless rights are passed.
  auto put = [&](const char* AName, OleVariant AValue, VARTYPE AType, DWORD ARights = OPC_READABLE | OPC_WRITEABLE) {
    TFakeItem item;
    item.Value = std::move(AValue);
    item.Canonical = AType;
    item.Rights = ARights;
    item.Time = 133563186000000000ull;
    AServer->SetItem(AName, item);
  };
  put("Plant.Real8", OleVariant(1.5), VT_R8);
  put("Plant.Real4", OleVariant(Variant(2.5f)), VT_R4);
  put("Plant.Int4", OleVariant(int32_t(42)), VT_I4);
  put("Plant.Int2", OleVariant(Variant(int16_t(-3))), VT_I2);
  // 2 to the power of 40 does not fit in 32 bits, so a narrowing conversion on the way shows up.
  // In the same way, 200 below does not fit in a signed byte.
  put("Plant.Int8", OleVariant(Variant(int64_t(1) << 40)), VT_I8);
  put("Plant.UInt1", OleVariant(Variant(uint8_t(200))), VT_UI1);
  put("Plant.Bool", OleVariant(true), VT_BOOL);
  put("Plant.String", OleVariant("Kessel"), VT_BSTR);
  // The only item without write access; writing it gives OPC_E_BADRIGHTS unless FailWrites is in
  // effect.
  put("Plant.ReadOnly", OleVariant(int32_t(1)), VT_I4, OPC_READABLE);
  // Bounds are inclusive pairs, so {0, 2} has three elements and {0, 1} two. The loops fill them
  // with 0, 0.5, 1.0, then 10, 11, then "a", "b".
  OleVariant reals = VarArrayCreate({0, 2}, VT_R8), ints = VarArrayCreate({0, 1}, VT_I4),
             texts = VarArrayCreate({0, 1}, VT_BSTR);
  for (LONG i = 0; i <= 2; ++i) reals.PutElement({i}, OleVariant(i * 0.5));
  for (LONG i = 0; i <= 1; ++i) ints.PutElement({i}, OleVariant(int32_t(i + 10)));
  for (LONG i = 0; i <= 1; ++i) texts.PutElement({i}, OleVariant(i ? "b" : "a"));
  put("Plant.Real8Array", reals, VT_ARRAY | VT_R8);
  put("Plant.Int4Array", ints, VT_ARRAY | VT_I4);
  put("Plant.StringArray", texts, VT_ARRAY | VT_BSTR);
}

TFakeOPCWorld::TFakeOPCWorld(bool APlantListResolvesProgIDs) {
  // The factory calls Server() at creation time, so the local server is made on demand and later
  // creations get the same object. The factories and the hook capture this, so the world must stay
  // at its address while they are registered.
  ComClassRegistry().RegisterClass(KFakeServerClass, KFakeProgID, [this] { return Ref<IUnknown>(static_cast<IOPCServer*>(Server().Get())); },
                                   {CATID_OPCDAServer10, CATID_OPCDAServer20});
  FRemote = TFakeServer::Create();
  FillStandardItems(FRemote.Get());
  FPlant.RegisterClass(CLSID_OPCServerList, "OPC.ServerList.1", [this, APlantListResolvesProgIDs] {
    return Ref<IUnknown>(static_cast<IOPCServerList*>(TFakeServerList::Create(&FPlant, APlantListResolvesProgIDs)));
  });
  // This class and the next one share the single FRemote server and differ only in class ID,
  // ProgID and categories. A change made through one is visible through the other.
  FPlant.RegisterClass(KRemoteOnlyClass, "Plant.Remote.1", [this] { return Ref<IUnknown>(static_cast<IOPCServer*>(FRemote.Get())); },
                       {CATID_OPCDAServer20});
  FPlant.RegisterClass(KRemoteDA1Class, "Plant.Legacy.1", [this] { return Ref<IUnknown>(static_cast<IOPCServer*>(FRemote.Get())); },
                       {CATID_OPCDAServer10});
  // The previous hook is saved for the destructor but not called from here: names other than
  // PLANT7 get a null registry. Worlds that overlap must be destroyed in reverse order for the
  // right hook to come back.
  FOldHook = SetComRemoteComputerHook(
      [this](const String& AName) { return SameText(AName, "PLANT7") ? &FPlant : nullptr; });
}

TFakeOPCWorld::~TFakeOPCWorld() {
  // The hook hands out the address of FPlant, so it is replaced before the members are destroyed.
  SetComRemoteComputerHook(FOldHook);
  ComClassRegistry().UnregisterClass(KFakeServerClass);
}

Ref<TFakeServer> TFakeOPCWorld::Server() {
  // The lock makes simultaneous first calls agree on one server, which is filled before anyone
  // else can get it.
  std::lock_guard lock(FLock);
  if (!FServer) {
    FServer = TFakeServer::Create();
    FillStandardItems(FServer.Get());
  }
  return FServer;
}

} // namespace Korvane::OPCTest
