#include "MZOPCUtils.h"

#include "MZOPCStream.h"

#include "Korvane.MainThread.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

namespace Korvane {

String OPCDatatypeToStr(int32_t AType) {
  static constexpr std::pair<int32_t, const char*> KNames[] = {
      {0, "Empty"},     {1, "Null"},      {2, "Smallint"},  {3, "Integer"},  {4, "Single"},   {5, "Double"},
      {6, "Currency"},  {7, "Date"},      {8, "OleStr"},    {9, "Dispatch"}, {10, "Error"},   {11, "Boolean"},
      {12, "Variant"},  {13, "Unknown"},  {16, "ShortInt"}, {17, "Byte"},    {18, "Word"},    {19, "LongWord"},
      {20, "Int64"},    {21, "UInt64"},   {36, "Record"},   {72, "StrArg"},  {73, "Object"},  {74, "UStrArg"},
      {256, "String"},  {257, "Any"},     {258, "UString"}, {4095, "TypeMask"}};
  String s = (AType & 0x2000) ? "Array of " : "";
  const int32_t base = AType & 0xFFF;
  const char* name = nullptr;
  for (const auto& [code, text] : KNames)
    if (code == base) name = text;
  s += name ? String(name) : "Unknown (" + IntToStr(AType) + ")";
  if (AType & 0x4000) s += " By Ref.";
  return s;
}

String QualityToStr(uint16_t AQuality) {
  const uint16_t s = AQuality & 0xFC;
  String r;
  switch ((AQuality >> 6) & 3) {
    case 0: {
      r = "Bad ";
      static constexpr std::pair<uint16_t, const char*> KBad[] = {
          {0x04, "Config error "},  {0x08, "not connected "}, {0x0C, "device failure "}, {0x10, "sensor failure "},
          {0x14, "last known "},    {0x18, "comm failure "},  {0x1C, "out of service "}};
      for (const auto& [code, text] : KBad)
        if (code == s) r += text;
      break;
    }
    case 1: {
      r = "Uncertain ";
      static constexpr std::pair<uint16_t, const char*> KUncertain[] = {
          {0x44, "last usable "}, {0x50, "sensor cal "}, {0x54, "egu exceeded "}, {0x58, "sub normal "}};
      for (const auto& [code, text] : KUncertain)
        if (code == s) r += text;
      break;
    }
    case 3:
      r = "Good ";
      if (s == 0xD8) r += "local override ";
      break;
    default: break;
  }
  static constexpr const char* KLimits[] = {"limit ok", "limit low", "limit high", "limit const"};
  return r + KLimits[AQuality & 3];
}

String AccessRightsToStr(uint32_t AAccessRights) {
  String s;
  if (AAccessRights & OPC_READABLE) s = "Read";
  if (AAccessRights & OPC_WRITEABLE) s += s.empty() ? "Write" : "/Write";
  return s;
}

String VariantToStr(const OleVariant& AValue) {
  if (AValue.IsArray()) return VarArrayToStr(AValue, '\0', '\r');
  switch (AValue.VarType() & 0xFFFF) {
    case VT_EMPTY: return "#EMPTY";
    case VT_NULL: return "#NULL";
    case VT_DATE:
      return FormatDateTime(FormatSettings().ShortDateFormat + " " + FormatSettings().LongTimeFormat + ".zzz",
                            AValue.AsDateTime());
    case VT_ERROR: return Format("Error($%x)", {static_cast<uint32_t>(AValue.Raw().scode)});
  }
  return AValue.ToString();
}

String VarArrayToStr(const OleVariant& AValue, char ADelimiter, char ALineDelimiter) {
  if (!AValue.IsArray()) return AValue.VarType() == VT_ERROR ? String("Error") : AValue.ToString();
  if (ADelimiter == '\0') ADelimiter = FormatSettings().ListSeparator;
  if (ALineDelimiter == '\0') ALineDelimiter = FormatSettings().ListSeparator;
  String s;
  const int32_t dims = AValue.DimCount();
  // The indices run in 64 bits: a dimension may end at the largest LONG.
  if (dims == 1) {
    for (int64_t i = AValue.LowBound(1), hi = AValue.HighBound(1); i <= hi; ++i)
      s += VariantToStr(AValue.GetElement({LONG(i)})) + ADelimiter;
    if (!s.empty()) s.pop_back();
  } else if (dims == 2) {
    const int64_t lo1 = AValue.LowBound(1), hi1 = AValue.HighBound(1);
    const int64_t lo2 = AValue.LowBound(2), hi2 = AValue.HighBound(2);
    if (hi1 >= lo1 && hi2 >= lo2) {
      for (int64_t i = lo1; i <= hi1; ++i) {
        String row;
        for (int64_t j = lo2; j <= hi2; ++j) row += VariantToStr(AValue.GetElement({LONG(i), LONG(j)})) + ADelimiter;
        if (!row.empty()) row.pop_back();
        s += ALineDelimiter;
        s += "[" + row + "]";
      }
    }
  } else {
    s = "Array Dim=" + IntToStr(dims);
  }
  return Format("[%s]", {s});
}

String OPCInterpretValue(int32_t APropertyID, const OleVariant& AValue) {
  switch (APropertyID) {
    case 1: return OPCDatatypeToStr(AValue.AsInteger());
    case 3: return QualityToStr(static_cast<uint16_t>(AValue.AsInteger()));
    case 4: return DateTimeToStr(AValue.AsDateTime());
    case 5: return AccessRightsToStr(static_cast<uint32_t>(AValue.AsInt64()));
  }
  try {
    return VarArrayToStr(AValue, '\0', '\r');
  } catch (...) {
    return "???";
  }
}

namespace {
// The value or the elements of a one-dimensional array, converted by AConvert.
template <class TList, class F> void FillList(TList& AList, const OleVariant& AData, F AConvert) {
  if (!AData.IsArray()) {
    AList->Add(AConvert(AData));
  } else if (AData.DimCount() == 1) {
    // 64-bit indices: the dimension may end at the largest LONG.
    for (int64_t i = AData.LowBound(1), hi = AData.HighBound(1); i <= hi; ++i)
      AList->Add(AConvert(AData.GetElement({LONG(i)})));
  }
}
} // namespace

Ref<IArrayList<double>> OPCVariantToRealList(const OleVariant& AData) {
  Ref<IArrayList<double>> list = TArrayList<double>::Create();
  FillList(list, AData, [](const OleVariant& V) { return V.AsDouble(); });
  return list;
}

Ref<IArrayList<int32_t>> OPCVariantToIntegerList(const OleVariant& AData) {
  Ref<IArrayList<int32_t>> list = TArrayList<int32_t>::Create();
  FillList(list, AData, [](const OleVariant& V) { return V.AsInteger(); });
  return list;
}

Ref<IStringArrayList> OPCVariantToStringList(const OleVariant& AData) {
  Ref<IStringArrayList> list = TStringArrayList::Create();
  FillList(list, AData, [](const OleVariant& V) { return V.ToString(); });
  return list;
}

// ---------------------------------------------------------------------------
// Servers

String OPCGetActualMachineName(const String& AMachineName) {
  const String name = Trim(AMachineName);
  return UpperCase(name) == "LOCAL" ? String() : name;
}

namespace {
// The object of class AClass on AMachine ("" here) as interface I; nil when it
// does not answer I. Creation failures raise (EOleSysError).
template <class I> Ref<I> CreateOn(const String& AMachine, const CLSID& AClass) {
  Ref<IUnknown> obj = AMachine.empty() ? CreateComObject(AClass) : CreateRemoteComObject(AMachine, AClass);
  return obj.Query<I>();
}
} // namespace

Ref<IOPCServerList> OPCCreateServerList(const String& AMachineName) {
  const String machine = OPCGetActualMachineName(AMachineName);
  Ref<IOPCServerList> list;
  try {
    list = CreateOn<IOPCServerList>(machine, CLSID_OPCServerList);
  } catch (const Exception& e) {
    throw Exception("Unable to Create IOPCServerList Object : " + e.Message());
  }
  if (!list) throw Exception("Unable to Create IOPCServerList Object");
  return list;
}

TGUID OPCGetRemoteCLSID(const String& AMachineName, const String& AProgID, Ref<IOPCServerList>& AServerList) {
  TGUID id;
  if (Succeeded(ComClassRegistry().CLSIDFromProgID(AProgID, &id))) return id;
  if (!AServerList) AServerList = OPCCreateServerList(AMachineName);
  const std::u16string wide = ToUTF16(AProgID);
  if (Succeeded(AServerList->CLSIDFromProgID(wide.c_str(), &id))) return id;
  for (const CATID& category : {CATID_OPCDAServer20, CATID_OPCDAServer10}) {
    IEnumGUID* raw = nullptr;
    if (Failed(AServerList->EnumClassesOfCategories(1, &category, 0, nullptr, &raw)) || !raw) continue;
    Ref<IEnumGUID> servers = Ref<IEnumGUID>::Attach(raw);
    TGUID clsid;
    ULONG fetched = 0;
    while (servers->Next(1, &clsid, &fetched) == S_OK && fetched == 1) {
      LPOLESTR progID = nullptr, userType = nullptr;
      if (Succeeded(AServerList->GetClassDetails(clsid, &progID, &userType))) {
        const bool match = progID && BSTRToString(progID) == AProgID;
        CoTaskMemFree(progID);
        CoTaskMemFree(userType);
        if (match) return clsid;
      }
    }
  }
  throw Exception("Unable to convert ProgID to CLSID");
}

Ref<IOPCBrowseServerAddressSpace> OPCCreateBrowser(const String& AMachineName, const String& AProgID,
                                                   Ref<IOPCServerList>& AServerList) {
  const String machine = OPCGetActualMachineName(AMachineName);
  Ref<IOPCBrowseServerAddressSpace> browser;
  if (!machine.empty()) {
    if (!AServerList) AServerList = OPCCreateServerList(machine);
    browser = CreateOn<IOPCBrowseServerAddressSpace>(machine, OPCGetRemoteCLSID(machine, AProgID, AServerList));
  } else {
    browser = CreateOn<IOPCBrowseServerAddressSpace>(machine, ProgIDToClassID(AProgID));
  }
  if (!browser) throw Exception("Unable to Create IOPCBrowseServerAddressSpace Object");
  return browser;
}

KV_CLASS_IMPL(TMZOPCIntGroups)
KV_CLASS_IMPL(TMZOPCIntShutdownCallback)
KV_CLASS_IMPL(TMZOPCIntServer)

TMZOPCIntGroups::TMZOPCIntGroups(TMZOPCIntServer* AOwner)
    : FList(TArrayList<Ref<IMZOPCIntGroup>>::Create()), FOwner(AOwner) {}

namespace {
// IOPCServer.AddGroup as the group list and a group's Open make it.
HRESULT AddServerGroup(IOPCServer* AServer, const String& AName, bool AActive, uint32_t AUpdateRate,
                       float APercentDeadBand, OPCHANDLE& AHandle, Ref<IOPCItemMgt>& AItemMgt) {
  const std::u16string name = ToUTF16(AName);
  float deadband = APercentDeadBand;
  DWORD revised = 0;
  IUnknown* unk = nullptr;
  const HRESULT hr = AServer->AddGroup(name.c_str(), AActive ? 1 : 0, AUpdateRate, 0, nullptr, &deadband, 0,
                                       &AHandle, &revised, IOPCItemMgt::IID, &unk);
  if (Failed(hr)) {
    if (unk) unk->_Release();
    return hr;
  }
  AItemMgt = Ref<IOPCItemMgt>::Attach(static_cast<IOPCItemMgt*>(static_cast<void*>(unk)));
  return hr;
}
} // namespace

bool TMZOPCIntGroups::Add(const String& Name, bool Active, uint32_t UpdateRate, float PercentDeadBand,
                          Ref<IMZOPCIntGroup>& AGroup) {
  if (!FOwner->IServer()) return false;
  OPCHANDLE handle = 0;
  Ref<IOPCItemMgt> items;
  if (Failed(AddServerGroup(FOwner->IServer().Get(), Name, Active, UpdateRate, PercentDeadBand, handle, items)))
    return false;
  AGroup = Ref<IMZOPCIntGroup>(TMZOPCIntGroup::Create(FOwner->IServer(), items, handle));
  FList->Add(AGroup);
  return true;
}

namespace {
// The server keeps a group until it is asked to remove it, however many
// references the client dropped.
void RemoveFromServer(TMZOPCIntServer* AOwner, const Ref<IMZOPCIntGroup>& AGroup) {
  auto* group = dynamic_cast<TMZOPCIntGroup*>(AGroup.Get());
  if (group && AOwner->IServer()) AOwner->IServer()->RemoveGroup(group->GroupHandle(), 0);
}
} // namespace

void TMZOPCIntGroups::Remove(const Ref<IMZOPCIntGroup>& AGroup) {
  for (int32_t i = 0; i < FList->GetCount(); ++i)
    if (FList->GetItem(i) == AGroup) {
      Delete(i);
      return;
    }
}

void TMZOPCIntGroups::Delete(int32_t Index) {
  const Ref<IMZOPCIntGroup> group = FList->GetItem(Index);
  FList->Delete(Index);
  RemoveFromServer(FOwner, group);
}

void TMZOPCIntGroups::Clear(bool ARemoveFromServer) {
  while (FList->GetCount() > 0)
    if (ARemoveFromServer) Delete(0);
    else FList->Delete(0);
}

HRESULT TMZOPCIntShutdownCallback::ShutdownRequest(LPCWSTR) {
  // The handler works on the owner's groups and connection, which the main
  // thread uses (and frees): it runs there, in turn with them. The owner
  // clears OnShutdown when it closes, so a request still queued then does nothing.
  const auto run = [](TMZOPCIntShutdownCallback* ASelf) {
    const TNotifyEvent handler = ASelf->OnShutdown; // the handler's closing clears it
    if (handler) handler(ASelf);
  };
  if (IsMainThread()) {
    run(this);
  } else {
    const Ref<TMZOPCIntShutdownCallback> self(this);
    MainThreadExecute(nullptr, false, [self, run] { run(self.Get()); });
  }
  return S_OK;
}

TMZOPCIntServer::TMZOPCIntServer(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                 const TProc<>& AOnChange)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange), FGroups(TMZOPCIntGroups::Create(this)) {}

TMZOPCIntServer::~TMZOPCIntServer() {
  Close();
  FreeObject(FGroups);
}

bool TMZOPCIntServer::Open(const String& AComputerName, const String& AServerName) {
  Close();
  const String machine = OPCGetActualMachineName(AComputerName);
  try {
    if (!machine.empty()) {
      Ref<IOPCServerList> list;
      FIServer = CreateOn<IOPCServer>(machine, OPCGetRemoteCLSID(machine, AServerName, list));
    } else {
      FIServer = CreateOn<IOPCServer>(machine, ProgIDToClassID(AServerName));
    }
  } catch (...) {
    FIServer = nullptr;
  }
  if (FIServer) {
    FShutdownCallback = TMZOPCIntShutdownCallback::Create();
    FShutdownCallback->OnShutdown = TNotifyEvent(this, &TMZOPCIntServer::OnShutdownEvent);
    ShutdownAdvise(FShutdownCallback.Get(), FShutdownCallbackConnection);
  }
  return FIServer.Assigned();
}

void TMZOPCIntServer::Close() {
  FGroups->Clear();
  if (FShutdownCallback) FShutdownCallback->OnShutdown = TNotifyEvent();
  if (FShutdownCallbackConnection != 0) {
    ShutdownUnadvise(FShutdownCallbackConnection);
    FShutdownCallbackConnection = 0;
    FShutdownCallback = nullptr;
  }
  FIServer = nullptr;
}

bool TMZOPCIntServer::AddGroup(const String& Name, bool Active, uint32_t UpdateRate, float PercentDeadBand,
                               Ref<IMZOPCIntGroup>& AGroup) {
  return FGroups->Add(Name, Active, UpdateRate, PercentDeadBand, AGroup);
}

void TMZOPCIntServer::RemoevGroup(const Ref<IMZOPCIntGroup>& AGroup) { FGroups->Remove(AGroup); }

namespace {
// The connection point for AIID of AObject; E_FAIL without a container.
HRESULT FindPoint(IUnknown* AObject, const TIID& AIID, Ref<IConnectionPoint>& APoint) {
  Ref<IConnectionPointContainer> container;
  if (!AObject || !Supports<IConnectionPointContainer>(AObject, container)) return E_FAIL;
  IConnectionPoint* raw = nullptr;
  const HRESULT hr = container->FindConnectionPoint(AIID, &raw);
  APoint = Ref<IConnectionPoint>::Attach(raw);
  return hr;
}

HRESULT AdvisePoint(IUnknown* AObject, const TIID& AIID, IUnknown* ASink, int32_t& ACookie) {
  Ref<IConnectionPoint> point;
  HRESULT hr = FindPoint(AObject, AIID, point);
  if (Succeeded(hr) && point) {
    DWORD cookie = 0;
    hr = point->Advise(ASink, &cookie);
    ACookie = static_cast<int32_t>(cookie);
  }
  return hr;
}

HRESULT UnadvisePoint(IUnknown* AObject, const TIID& AIID, int32_t ACookie) {
  Ref<IConnectionPoint> point;
  HRESULT hr = FindPoint(AObject, AIID, point);
  if (Succeeded(hr) && point) hr = point->Unadvise(static_cast<DWORD>(ACookie));
  return hr;
}
} // namespace

HRESULT TMZOPCIntServer::ShutdownAdvise(IOPCShutdown* ShutDownCallback, int32_t& AsyncConnection) {
  return AdvisePoint(FIServer.Get(), IOPCShutdown::IID, ShutDownCallback, AsyncConnection);
}

HRESULT TMZOPCIntServer::ShutdownUnadvise(int32_t& AsyncConnection) {
  return UnadvisePoint(FIServer.Get(), IOPCShutdown::IID, AsyncConnection);
}

void TMZOPCIntServer::OnShutdownEvent(TObject*) {
  // The callback may be the last reference to itself: keep it through the call.
  Ref<TMZOPCIntShutdownCallback> keep = FShutdownCallback;
  if (OnShutdown) OnShutdown();
  FGroups->Clear(false); // the server has gone: nothing is sent
  Close();
  FShutdownCallbackConnection = 0;
  FShutdownCallback = nullptr;
}

// ---------------------------------------------------------------------------
// Groups

KV_CLASS_IMPL(TMZOPCIntGroup)
KV_CLASS_IMPL(TMZOPCIntAdviseSink)
KV_CLASS_IMPL(TMZOPCIntDataCallback)
KV_CLASS_IMPL(TMZOPCIntItem)
KV_CLASS_IMPL(TMZOPCIntItems)

TMZOPCIntGroup::TMZOPCIntGroup(const Ref<IOPCServer>& AServer, const Ref<IOPCItemMgt>& AGroup, uint32_t AGroupHandle)
    : FIServer(AServer), FIGroup(AGroup), FGroupHandle(AGroupHandle) {}

TMZOPCIntGroup::~TMZOPCIntGroup() { Close(); }

namespace {
// AddItems with one definition as the group and the item list make it.
HRESULT AddOneItem(IOPCItemMgt* AGroup, const String& AItemID, uint32_t AClient, WORD AType, OPCHANDLE* AHandle,
                   WORD* ACanonical) {
  std::u16string path, id = ToUTF16(AItemID);
  OPCITEMDEF def{path.data(), id.data(), 1, AClient, 0, nullptr, AType, 0};
  OPCITEMRESULT* results = nullptr;
  HRESULT* errors = nullptr;
  HRESULT hr = AGroup->AddItems(1, &def, &results, &errors);
  if (Succeeded(hr)) {
    hr = errors ? errors[0] : E_FAIL;
    if (Succeeded(hr) && results) {
      if (AHandle) *AHandle = results[0].hServer;
      if (ACanonical) *ACanonical = results[0].vtCanonicalDataType;
    }
  }
  if (results) CoTaskMemFree(results[0].pBlob);
  CoTaskMemFree(results);
  CoTaskMemFree(errors);
  return hr;
}

// The first per-item error of a call that succeeded, the call's result
// otherwise; frees the errors. (Make the call first: argument order is unspecified.)
HRESULT FirstError(HRESULT ACall, HRESULT* AErrors) {
  const HRESULT hr = Succeeded(ACall) ? (AErrors ? AErrors[0] : E_FAIL) : ACall;
  CoTaskMemFree(AErrors);
  return hr;
}

// The group's IOPCSyncIO; nil when it has none (or the query raises).
Ref<IOPCSyncIO> SyncIOOf(IUnknown* AGroup) {
  Ref<IOPCSyncIO> io;
  try {
    if (AGroup) Supports<IOPCSyncIO>(AGroup, io);
  } catch (...) {
    io = nullptr;
  }
  return io;
}

HRESULT WriteWith(IOPCSyncIO* AIO, uint32_t AItemHandle, const OleVariant& AValue) {
  if (!AIO) return E_FAIL;
  OPCHANDLE handle = AItemHandle;
  VARIANT value = AValue.Raw(); // the server copies what it keeps
  HRESULT* errors = nullptr;
  const HRESULT call = AIO->Write(1, &handle, &value, &errors);
  return FirstError(call, errors);
}

HRESULT WriteOne(IUnknown* AGroup, uint32_t AItemHandle, const OleVariant& AValue) {
  return WriteWith(SyncIOOf(AGroup).Get(), AItemHandle, AValue);
}
} // namespace

HRESULT TMZOPCIntGroup::AddItem(const String& ItemID, uint32_t ClientHandle, WORD DataType, uint32_t& ItemHandle,
                                WORD& CanonicalType) {
  ItemHandle = 0;
  if (!FIGroup) return E_FAIL;
  return AddOneItem(FIGroup.Get(), ItemID, ClientHandle, DataType, &ItemHandle, &CanonicalType);
}

HRESULT TMZOPCIntGroup::RemoveItem(uint32_t ItemHandle) {
  if (!FIGroup) return E_FAIL;
  OPCHANDLE handle = ItemHandle;
  HRESULT* errors = nullptr;
  const HRESULT call = FIGroup->RemoveItems(1, &handle, &errors);
  return FirstError(call, errors);
}

HRESULT TMZOPCIntGroup::AdviseTime(IAdviseSink* Sink, int32_t& AsyncConnection) {
  AsyncConnection = 0;
  Ref<IDataObject> data;
  if (!FIGroup || !Supports<IDataObject>(FIGroup, data)) return E_FAIL;
  FORMATETC format;
  format.cfFormat = static_cast<uint16_t>(OPCSTMFORMATDATATIME);
  format.tymed = TYMED_HGLOBAL;
  DWORD cookie = 0;
  const HRESULT hr = data->DAdvise(&format, ADVF_PRIMEFIRST, Sink, &cookie);
  AsyncConnection = Failed(hr) ? 0 : static_cast<int32_t>(cookie);
  return hr;
}

HRESULT TMZOPCIntGroup::UnAdvise(int32_t AsyncConnection) {
  Ref<IDataObject> data;
  if (!FIGroup || !Supports<IDataObject>(FIGroup, data)) return E_FAIL;
  return data->DUnadvise(static_cast<DWORD>(AsyncConnection));
}

HRESULT TMZOPCIntGroup::Advise2(IOPCDataCallback* OPCDataCallback, int32_t& AsyncConnection) {
  return AdvisePoint(FIGroup.Get(), IOPCDataCallback::IID, OPCDataCallback, AsyncConnection);
}

HRESULT TMZOPCIntGroup::Unadvise2(int32_t& AsyncConnection) {
  return UnadvisePoint(FIGroup.Get(), IOPCDataCallback::IID, AsyncConnection);
}

HRESULT TMZOPCIntGroup::WriteValue(uint32_t AItemHandle, const OleVariant& AValue) {
  if (!FSyncIOAsked.load(std::memory_order_acquire)) {
    std::lock_guard lock(FSyncIOLock);
    if (!FSyncIOAsked.load(std::memory_order_relaxed)) {
      FSyncIO = SyncIOOf(FIGroup.Get());
      FSyncIOAsked.store(true, std::memory_order_release);
    }
  }
  return WriteWith(FSyncIO.Get(), AItemHandle, AValue);
}

bool TMZOPCIntGroup::Open(const Ref<IOPCServer>& AIServer, const String& Name, bool Active, uint32_t UpdateRate,
                          float PercentDeadBand) {
  Close();
  FIServer = AIServer;
  FIGroup = nullptr;
  {
    std::lock_guard lock(FSyncIOLock);
    FSyncIO = nullptr;
    FSyncIOAsked.store(false, std::memory_order_release);
  }
  if (!FIServer) return false;
  OPCHANDLE handle = 0;
  if (Failed(AddServerGroup(FIServer.Get(), Name, Active, UpdateRate, PercentDeadBand, handle, FIGroup))) return false;
  FGroupHandle = handle;
  FOppened = true;
  return true;
}

void TMZOPCIntGroup::Close() {
  if (FOppened && FIServer) FIServer->RemoveGroup(FGroupHandle, 0);
  FOppened = false;
}

namespace {
// A UTC file time as local TDateTime; 0 for zero or one that does not convert.
TDateTime StampOf(const FILETIME& AValue) {
  if (AValue.dwLowDateTime == 0 && AValue.dwHighDateTime == 0) return 0;
  try {
    return FileTimeToDateTime(AValue);
  } catch (...) {
    return 0;
  }
}
} // namespace

void TMZOPCIntAdviseSink::OnDataChange(const FORMATETC* AFormat, const STGMEDIUM* AMedium) {
  if (!AFormat || !AMedium) return;
  const bool withTime = AFormat->cfFormat == OPCSTMFORMATDATATIME;
  if (!withTime && AFormat->cfFormat != OPCSTMFORMATDATA) return;
  const HGLOBAL block = AMedium->hGlobal;
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
  if (!bytes) return;
  struct TUnlock {
    HGLOBAL Block;
    ~TUnlock() { GlobalUnlock(Block); }
  } unlock{block};
  std::lock_guard delivering(FDelivering);
  const auto deliver = [this](const TOPCStreamItem& AItem) {
    FClientHandle = AItem.ClientHandle;
    FQuality = AItem.Quality & 0xC0;
    FData = *AItem.Value;
    FTimeStamp = AItem.HasTimeStamp ? StampOf(AItem.TimeStamp) : 0;
    if (OnChange) OnChange();
  };
  if (FFiltered) OPCDecodeDataStream(withTime, bytes, GlobalSize(block), FClientFilter, deliver);
  else OPCDecodeDataStream(withTime, bytes, GlobalSize(block), deliver);
}

HRESULT TMZOPCIntDataCallback::OnDataChange(DWORD, OPCHANDLE, HRESULT, HRESULT, DWORD dwCount,
                                            OPCHANDLE* phClientItems, VARIANT* pvValues, WORD* pwQualities,
                                            FILETIME* pftTimeStamps, HRESULT*) {
  if (dwCount == 0 || !phClientItems || !pvValues || !pwQualities) return S_OK;
  for (DWORD i = 0; i < dwCount; ++i) {
    if (FFiltered && phClientItems[i] != FClientFilter) continue;
    // Each entry carries its own time stamp.
    const TDateTime stamp = pftTimeStamps ? StampOf(pftTimeStamps[i]) : 0;
    if (FOnDataChange) FOnDataChange(phClientItems[i], OleVariant(pvValues[i]), stamp, pwQualities[i]);
  }
  return S_OK;
}

HRESULT TMZOPCIntDataCallback::OnReadComplete(DWORD dwTransid, OPCHANDLE hGroup, HRESULT hrMasterquality,
                                              HRESULT hrMastererror, DWORD dwCount, OPCHANDLE* phClientItems,
                                              VARIANT* pvValues, WORD* pwQualities, FILETIME* pftTimeStamps,
                                              HRESULT* pErrors) {
  return OnDataChange(dwTransid, hGroup, hrMasterquality, hrMastererror, dwCount, phClientItems, pvValues,
                      pwQualities, pftTimeStamps, pErrors);
}

TMZOPCIntItems::TMZOPCIntItems(TMZOPCIntGroup* AOwner) : FList(TArrayList<TMZOPCIntItem*>::Create()), FOwner(AOwner) {}

TMZOPCIntItems::~TMZOPCIntItems() { Clear(); }

HRESULT TMZOPCIntItems::Add(const String& ItemID, uint32_t ClientHandle, WORD DataType) {
  if (!FOwner || !FOwner->ItemMgt()) return E_FAIL;
  return AddOneItem(FOwner->ItemMgt().Get(), ItemID, ClientHandle, DataType, nullptr, nullptr);
}

void TMZOPCIntItems::Clear() {
  for (int32_t i = 0; i < FList->GetCount(); ++i) FreeObject(FList->GetItem(i));
  FList->Clear();
}

HRESULT OPCReadGroupItemValue(IUnknown* AGroup, int32_t ASource, uint32_t AItemHandle, String& AValue,
                              WORD& AQuality) {
  Ref<IOPCSyncIO> io;
  if (!AGroup || !Supports<IOPCSyncIO>(AGroup, io)) return E_FAIL;
  OPCHANDLE handle = AItemHandle;
  OPCITEMSTATE* states = nullptr;
  HRESULT* errors = nullptr;
  const HRESULT call = io->Read(static_cast<OPCDATASOURCE>(ASource), 1, &handle, &states, &errors);
  if (Failed(call)) return call;
  struct TFree {
    OPCITEMSTATE* States;
    HRESULT* Errors;
    ~TFree() {
      if (States) VariantClear(&States[0].vDataValue);
      CoTaskMemFree(States);
      CoTaskMemFree(Errors);
    }
  } free{states, errors};
  const HRESULT hr = errors ? errors[0] : E_FAIL;
  if (states) {
    AValue = OleVariant(states[0].vDataValue).ToString();
    AQuality = states[0].wQuality;
  }
  return hr;
}

HRESULT OPCWriteGroupItemValue(IUnknown* AGroup, uint32_t AItemHandle, const OleVariant& AValue) {
  return WriteOne(AGroup, AItemHandle, AValue);
}

HRESULT OPCSetItemActiveState(IOPCItemMgt* AGroup, uint32_t AItemHandle, bool AActive) {
  if (!AGroup) return E_FAIL;
  OPCHANDLE handle = AItemHandle;
  HRESULT* errors = nullptr;
  const HRESULT call = AGroup->SetActiveState(1, &handle, AActive ? 1 : 0, &errors);
  return FirstError(call, errors);
}

} // namespace Korvane
