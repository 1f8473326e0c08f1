/*
 * Runs an OPC client as a tree: the component opens the server, its groups become server groups
 * and their points become items. Activation goes down that tree and relies on its order, since a
 * group needs a connected component and a point needs its group's server object; deactivation goes
 * down the same way while those still exist. Received values come in on the server's threads, pass
 * a gate that can be shut, and reach the pin and then the data handler. Writes go from a point to
 * its group's server object, and failures are handed to the main thread for OnError.
 */
#include "MZOPCGroup.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "System.KeepAlive.h"
#include "System.PackageInfo.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

namespace {
// Atomic, so that two points constructed at the same time still get different numbers; after
// 4294967295 the count wraps to 0.
std::atomic<uint32_t> GClientID{0};
} // namespace

uint32_t GetClientID() { return GClientID.fetch_add(1); }

// ---------------------------------------------------------------------------
// Points

KV_CLASS_IMPL(TMZOPCPoint)
KV_CLASS_IMPL(TMZOPCPoints)
KV_CLASS_IMPL(TMZOPCBasicReadPoint)

KV_PUBLISHED(TMZOPCPoint) {
  using P = TMZOPCPoint;
  Published.Unit("MZOPCGroup").Property("ItemName", &P::ItemName, &P::SetItemName).Default(String());
}

// The client handle is taken once and kept through later activations. It is what a read point
// compares an incoming callback with.
TMZOPCPoint::TMZOPCPoint(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange)
    : TMZModbusPinNamedItem(AOwnerProperty, ALock, AOnChange), FClientHandle(GetClientID()) {}

TMZOPCGroup* TMZOPCPoint::Group() const {
  // A point's owner is its group's Points collection (or none, outside a group).
  TPersistent* points = FOwnerProperty;
  TPersistent* group = points ? points->GetOwner() : nullptr;
  // The class test makes the cast valid: a collection owned by something other than a group gives
  // nil, as does a missing owner. Callers must expect nil.
  return group && group->InheritsFrom(TMZOPCGroup::ClassInfo()) ? static_cast<TMZOPCGroup*>(group) : nullptr;
}

TMZOPCRemoteServer* TMZOPCPoint::Server() const {
  TMZOPCGroup* g = Group();
  return g ? g->Server() : nullptr;
}

void TMZOPCPoint::SetItemName(const String& AValue) {
  if (!FLock->GetAccess()->Setter(FItemName, AValue)) return;
  // Update makes the whole server group anew, so renaming one item also gives the group's other
  // points new items and subscriptions.
  if (TMZOPCGroup* g = Group()) g->Update();
}

void TMZOPCPoint::DoActivate() {
  // Forgetting comes first, so that an early return or a failed AddItem leaves the point without
  // an item and WriteValue refuses to send.
  ForgetItem();
  if (ItemName().empty()) return;
  TMZOPCGroup* g = Group();
  if (!g || !g->IntGroup()) return;
  uint32_t handle = 0;
  WORD type = 0;
  if (Failed(g->IntGroup()->AddItem(ItemName(), FClientHandle, 0, handle, type)))
    throw Exception("Failed to Add Item");
  // The flag is set last: a write on another thread that sees FItemAdded true also sees the new
  // handle.
  FItemHandle = handle;
  FItemType = type;
  FItemAdded = true;
}

// The base accepts everything; the typed points narrow this by access and element type.
bool TMZOPCPoint::IsBestFit(WORD, bool, bool) { return true; }

void TMZOPCPoint::WriteValue(const OleVariant& AValue) {
  TMZOPCGroup* g = Group();
  // This reference keeps the server group alive during the write, even if the main thread replaces
  // the group's own meanwhile. A point outside a component has no server to report to, so its
  // write is dropped silently.
  Ref<IMZOPCIntGroup> group = g ? g->IntGroup() : nullptr;
  if (!group || !g->Active()) {
    if (TMZOPCRemoteServer* server = Server()) server->ReportError("Write to an inactive group: " + ItemName(), E_FAIL);
    return;
  }
  // A handle from an earlier group would name another point's item in this one.
  if (!FItemAdded) {
    if (TMZOPCRemoteServer* server = Server())
      server->ReportError("Write to a point without an item: " + Name(), E_FAIL);
    return;
  }
  // The cast to unsigned keeps the code at eight hex digits in the message: E_FAIL for an item
  // named Level reads "Failed to write Level - 80004005".
  const HRESULT hr = group->WriteValue(FItemHandle, AValue);
  if (Failed(hr))
    if (TMZOPCRemoteServer* server = Server())
      server->ReportError(Format("Failed to write %s - %x", {ItemName(), static_cast<uint32_t>(hr)}), hr);
}

// The server keeps the callback objects (and may call them on its own
// threads) for as long as it likes: they reach the point only through its
// gate, which they share.
struct TMZOPCBasicReadPoint::TCallbackGate {
  explicit TCallbackGate(TMZOPCBasicReadPoint* APoint) : Point(APoint) {}
  // Guards Point and Inside together; Idle is signalled under it whenever a callback leaves.
  std::mutex Mutex;
  std::condition_variable Idle;
  TMZOPCBasicReadPoint* Point; // nil once closed
  // Can exceed 1, when several threads deliver at once or a callback is entered again on its own
  // thread.
  int32_t Inside = 0;
};

namespace {
// The gates the calling thread is inside, innermost last.
thread_local std::vector<const void*> GEnteredGates;

// Holds the gate open for one callback: Point is nil when the gate is shut.
template <class G> class TGateEntry {
public:
  explicit TGateEntry(const std::shared_ptr<G>& AGate) : FGate(AGate) {
    // Reading Point and counting in happen under one lock. CloseGate therefore either finds this
    // callback counted and waits for it, or has already cleared Point and the callback does
    // nothing.
    std::lock_guard lock(FGate->Mutex);
    Point = FGate->Point;
    if (!Point) return;
    ++FGate->Inside;
    GEnteredGates.push_back(FGate.get());
  }
  ~TGateEntry() {
    // Tests the entry's own copy, not the gate's Point: the gate may have been shut since, but a
    // callback that was counted in must still be counted out.
    if (!Point) return;
    GEnteredGates.pop_back();
    std::lock_guard lock(FGate->Mutex);
    --FGate->Inside;
    FGate->Idle.notify_all();
  }
  // A copy would count the same callback out twice.
  TGateEntry(const TGateEntry&) = delete;
  TGateEntry& operator=(const TGateEntry&) = delete;
  decltype(G::Point) Point;

private:
  // Shared ownership lets the gate outlive the point, and keeps its mutex valid until the
  // destructor has released it.
  std::shared_ptr<G> FGate;
};

// Shuts the gate and waits for the callbacks inside but the calling thread's own.
template <class G> void CloseGate(const std::shared_ptr<G>& AGate) {
  if (!AGate) return;
  // Callbacks of the calling thread cannot return while it waits here, so they are left out. With
  // two inside, one of them this thread's, own is 1 and the wait ends once Inside has dropped to
  // 1.
  const auto own = std::count(GEnteredGates.begin(), GEnteredGates.end(), static_cast<const void*>(AGate.get()));
  std::unique_lock lock(AGate->Mutex);
  // Cleared before the wait, so that no further callback gets in; the wait releases the mutex,
  // which lets those inside count themselves out.
  AGate->Point = nullptr;
  AGate->Idle.wait(lock, [&] { return AGate->Inside <= own; });
}
} // namespace

void TMZOPCBasicReadPoint::DoActivate() {
  if (ItemName().empty()) return;
  TMZOPCPoint::DoActivate();
  TMZOPCGroup* g = Group();
  // The base returns quietly when there is no server group, so the same test is needed again
  // before subscribing.
  if (!g || !g->IntGroup()) return;
  Unsubscribe(false); // shuts an earlier gate still open
  // Each subscription gets a gate of its own, as a shut gate is not opened again. The handlers
  // below hold it by value, so a late callback finds a shut gate rather than a freed point.
  const std::shared_ptr<TCallbackGate> gate = std::make_shared<TCallbackGate>(this);
  FGate = gate;
  FOPCDataCallback = TMZOPCIntDataCallback::Create();
  FOPCDataCallback->SetClientFilter(FClientHandle);
  FOPCDataCallback->FOnDataChange = [gate](uint32_t AClient, const OleVariant& AValue, TDateTime ATime,
                                           WORD AQuality) {
    TGateEntry entry(gate);
    if (entry.Point && AClient == entry.Point->FClientHandle) entry.Point->Received(AValue, ATime, AQuality);
  };
  // Zero stands for no subscription. The handler is set before Advise2, so a value delivered
  // during that call already has somewhere to go, and a number still 0 afterwards selects the
  // older advice.
  FOPCDataCallbackConnection = 0;
  g->IntGroup()->Advise2(FOPCDataCallback.Get(), FOPCDataCallbackConnection);
  if (FOPCDataCallbackConnection == 0) {
    FOPCDataCallback = nullptr;
    FAdviseSink = TMZOPCIntAdviseSink::Create();
    FAdviseSink->SetClientFilter(FClientHandle);
    // A plain pointer, because a counted reference held by the sink's own handler would keep the
    // sink alive in a cycle.
    TMZOPCIntAdviseSink* sink = FAdviseSink.Get(); // the server holds it while it calls it
    FAdviseSink->OnChange = [gate, sink] {
      TGateEntry entry(gate);
      if (entry.Point && sink->ClientHandle() == entry.Point->FClientHandle)
        entry.Point->Received(sink->Data(), sink->TimeStamp(), sink->Quality());
    };
    g->IntGroup()->AdviseTime(FAdviseSink.Get(), FAdviseSinkConnection);
  }
}

// Unadvising comes first, while the connection numbers and the server group are still there; then
// the gate is shut, and the callback objects are let go last. A repeated call finds zero numbers
// and no gate and changes nothing.
void TMZOPCBasicReadPoint::Unsubscribe(bool AUnadvise) {
  TMZOPCGroup* g = AUnadvise ? Group() : nullptr;
  const Ref<IMZOPCIntGroup> group = g ? g->IntGroup() : nullptr;
  if (group && FOPCDataCallbackConnection) group->Unadvise2(FOPCDataCallbackConnection);
  if (group && FAdviseSinkConnection) group->UnAdvise(FAdviseSinkConnection);
  FOPCDataCallbackConnection = FAdviseSinkConnection = 0;
  CloseGate(std::exchange(FGate, nullptr));
  FOPCDataCallback = nullptr;
  FAdviseSink = nullptr;
}

void TMZOPCBasicReadPoint::DoDeactivate() { Unsubscribe(true); }

// The server went: there is nobody left to unadvise.
void TMZOPCBasicReadPoint::DoShutdownEvent() { Unsubscribe(false); }

void TMZOPCBasicReadPoint::BeforeDestruction() {
  // A group that goes deactivates its points first; a point freed on its own
  // ends its subscription here.
  Unsubscribe(FOPCDataCallbackConnection || FAdviseSinkConnection);
  inherited::BeforeDestruction();
}

int32_t TMZOPCBasicReadPoint::SubscriptionVersion() const {
  return FOPCDataCallbackConnection ? 2 : FAdviseSinkConnection ? 1 : 0;
}

void TMZOPCBasicReadPoint::Received(const OleVariant& AValue, TDateTime ATime, WORD AQuality) {
  TMZOPCGroup* g = Group();
  // A group sets its active flag before it activates its points, so a first value arriving during
  // the subscription itself is not lost here.
  if (!g || !g->Active()) return;
  {
    // Quality and time are stored before the pin is updated, so a receiver that reads them gets
    // those of this value. The lock ends with the block, and receivers run without it. A value
    // that does not convert still updates both.
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return; // the component is going
    FQuality = AQuality;
    FTimeStamp = ATime;
  }
  // A receiver of the pin may free the point (its group) or the component:
  // their memory stays until this has left them (the point's goes first, its
  // pins still reading the component), and no handler follows.
  const TKeepAlive component(GetOwnerComponent());
  const TKeepAlive point(this);
  UpdatePin(AValue);
  // Once either is freed, the members must not be touched, and DataChanged would read the point's
  // handler.
  if (component.Freed() || point.Freed()) return;
  DataChanged(AValue, ATime, AQuality);
}

// ---------------------------------------------------------------------------
// Groups

KV_CLASS_IMPL(TMZOPCGroup)
KV_CLASS_IMPL(TMZOPCGroups)

KV_PUBLISHED(TMZOPCGroup) {
  using G = TMZOPCGroup;
  // The defaults repeat the initial values in the class, 100 and true; change both together.
  Published.Unit("MZOPCGroup")
      .Attr<NameAttribute>("Group")
      .Attr<ComponentEditorEntriesDesignAttribute>()
      .Property("Points", &G::Points, &G::SetPoints)
      .Attr<ComponentEditorEntryDesignAttribute>("Add Po&ints ...")
      .Property("UpdateRate", &G::UpdateRate, &G::SetUpdateRate)
      .Default(uint32_t(100))
      .Property("Enabled", &G::Enabled, &G::SetEnabled)
      .Default(true);
}

TMZOPCGroup::TMZOPCGroup(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange)
    : TNamedPersistentItem(AOwnerProperty, ALock, AOnChange) {}

void TMZOPCGroup::BeforeDestruction() {
  if (FActive) DoDeactivate();
  inherited::BeforeDestruction();
}

TMZOPCRemoteServer* TMZOPCGroup::Server() const {
  // The group's owner is the component's Groups collection.
  TPersistent* groups = FOwnerProperty;
  TPersistent* owner = groups ? groups->GetOwner() : nullptr;
  return owner && owner->InheritsFrom(TMZOPCRemoteServer::ClassInfo()) ? static_cast<TMZOPCRemoteServer*>(owner)
                                                                         : nullptr;
}

bool TMZOPCGroup::Active() const {
  TMZOPCRemoteServer* s = Server();
  // The group's flag alone is not enough, as the component's connection can end separately.
  return FActive && s && s->Connected();
}

void TMZOPCGroup::SetUpdateRate(uint32_t AValue) {
  if (FLock->GetAccess()->Setter(FUpdateRate, AValue)) Update();
}

void TMZOPCGroup::SetEnabled(bool AValue) {
  // The new value is stored first because DoActivate reads Enabled. Without a connection, enabling
  // just stores it, and the next Connect activates the group.
  if (!FLock->GetAccess()->Setter(FEnabled, AValue)) return;
  if (AValue) DoActivate();
  else DoDeactivate();
}

void TMZOPCGroup::DoActivate() {
  TMZOPCRemoteServer* s = Server();
  if (FActive || !Enabled() || !s || !s->Connected()) return;
  Ref<IMZOPCIntGroup> group;
  if (!s->IntServer()->AddGroup("", true, UpdateRate(), FPercentDeadBand, group)) throw Exception("Failed to Add Group");
  // The server group must be in place before the points activate, as they add their items to it.
  // The flag goes up before them too: if a point raises, Disconnect still finds an active group
  // and removes it.
  SetIntGroup(group);
  FActive = true;
  for (int32_t i = 0; i < FPoints->GetCount(); ++i) FPoints->GetItem(i)->DoActivate();
}

void TMZOPCGroup::DoDeactivate() {
  TMZOPCRemoteServer* s = Server();
  // Needs the component still connected, which is why Disconnect calls this before it clears its
  // own flag.
  if (!FActive || !s || !s->Connected()) return;
  for (int32_t i = 0; i < FPoints->GetCount(); ++i) {
    FPoints->GetItem(i)->DoDeactivate();
    FPoints->GetItem(i)->ForgetItem();
  }
  // Cleared before the removal, so that a write arriving now is reported as going to an inactive
  // group. RemoevGroup needs the group object, so that is dropped last.
  FActive = false;
  s->IntServer()->RemoevGroup(IntGroup());
  SetIntGroup(nullptr);
}

// Unlike DoDeactivate, this makes no call to the server and does not ask whether it is connected;
// the points just shut their gates.
void TMZOPCGroup::DoShutdownEvent() {
  for (int32_t i = 0; i < FPoints->GetCount(); ++i) {
    FPoints->GetItem(i)->DoShutdownEvent();
    FPoints->GetItem(i)->ForgetItem();
  }
  FActive = false;
  SetIntGroup(nullptr);
}

void TMZOPCGroup::SetIntGroup(const Ref<IMZOPCIntGroup>& AGroup) {
  Ref<IMZOPCIntGroup> old;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    old = std::exchange(FGroup, AGroup);
  }
  // The old group goes outside the lock (its release may call the server).
}

// For a group that is disabled or not connected both calls return early, so a changed setting
// waits for the next activation.
void TMZOPCGroup::Update() {
  DoDeactivate();
  DoActivate();
}

// ---------------------------------------------------------------------------
// The component

KV_CLASS_IMPL(TMZOPCRemoteServer)

KV_PUBLISHED(TMZOPCRemoteServer) {
  using S = TMZOPCRemoteServer;
  Published.Unit("MZOPCGroup")
      .Attr<CategoryAttribute>(TReguloOPCControlToolbarCategory::ClassInfo())
      .Attr<NameAttribute>("Remote OPC Server")
      .Attr<ComponentEditorEntriesDesignAttribute>()
      .Property("Enabled", &S::Enabled, &S::SetEnabled)
      .Default(true)
      .Property("ComputerName", &S::ComputerName, &S::SetComputerName)
      .Default(String())
      .Property("ServerName", &S::ServerName, &S::SetServerName)
      .Default(String())
      .Attr<ComponentEditorEntryDesignAttribute>("Se&rver Name ...")
      .Property("Groups", &S::Groups, &S::SetGroups)
      .Attr<ComponentEditorEntryDesignAttribute>("Add Groups ...")
      .Property("OnError", &S::OnError, &S::SetOnError);
}

TMZOPCRemoteServer::TMZOPCRemoteServer(TComponent* AOwner) : TLockComponent(AOwner) {}

void TMZOPCRemoteServer::BeforeDestruction() {
  // Disconnecting may itself queue error reports, which hold a plain pointer to this component, so
  // the queue is cleared after it.
  Disconnect();
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

void TMZOPCRemoteServer::SetEnabled(bool AValue) {
  // Enabling connects at once, and a failure raises to the caller, whereas Loaded reports it.
  if (!FLock->GetAccess()->Setter(FEnabled, AValue)) return;
  if (AValue) Connect();
  else Disconnect();
}

void TMZOPCRemoteServer::SetComputerName(const String& AValue) {
  if (FLock->GetAccess()->Setter(FComputerName, AValue)) Reconnect();
}

void TMZOPCRemoteServer::SetServerName(const String& AValue) {
  if (FLock->GetAccess()->Setter(FServerName, AValue)) Reconnect();
}

void TMZOPCRemoteServer::Reconnect() {
  // While disconnected, a new name is merely stored. Changing both names of a connected component
  // reconnects twice, the first time with one new and one old name.
  if (!FActive) return;
  Disconnect();
  Connect();
}

void TMZOPCRemoteServer::Connect() {
  if (FServer->IsConnected() || FActive) Disconnect();
  // An empty server name is no error: the component is simply left disconnected.
  if (ServerName().empty()) return;
  // Set before the groups activate, as they check Connected. It also has to be true in the catch
  // below, or the groups would skip their deactivation.
  FActive = true;
  try {
    try {
      // A false answer is raised here and wrapped just below, giving "Exception : Failed to
      // Connect to Server - Failed to Connect to Server"; an exception from Open gives its own
      // message after the dash.
      if (!FServer->Open(ComputerName(), ServerName())) throw Exception("Failed to Connect to Server");
    } catch (const Exception& e) {
      throw Exception("Exception : Failed to Connect to Server - " + e.Message());
    }
    FServer->OnShutdown = [this] {
      // The server went: every group inactive, the component disconnected.
      for (int32_t i = 0; i < FGroups->GetCount(); ++i) FGroups->GetItem(i)->DoShutdownEvent();
      FActive = false;
    };
    // Outside the inner try, so a group's or point's failure keeps its own text, such as "Failed
    // to Add Item". One such failure takes down the whole connection, including groups already
    // active.
    for (int32_t i = 0; i < FGroups->GetCount(); ++i) FGroups->GetItem(i)->DoActivate();
  } catch (...) {
    Disconnect();
    throw;
  }
}

void TMZOPCRemoteServer::Disconnect() {
  // Groups go first, while the server is open to remove them and Connected still answers true.
  for (int32_t i = 0; i < FGroups->GetCount(); ++i) FGroups->GetItem(i)->DoDeactivate();
  FServer->Close();
  FActive = false;
}

void TMZOPCRemoteServer::Loaded() {
  inherited::Loaded();
  // Connecting waits until the stored properties are read, so that both names and the groups are
  // there; at design time it is left out.
  if (!Enabled() || ComponentState().Contains(csDesigning)) return;
  try {
    Connect();
  } catch (const Exception& e) {
    ReportError(e.Message(), E_FAIL);
  }
}

void TMZOPCRemoteServer::ReportError(const String& AText, HRESULT ACode) {
  // Text and code are copied into the closure, as it may run after the caller has returned. The
  // handler is looked up when it runs, so one assigned in the meantime is used.
  MainThreadExecute(this, true, [this, AText, ACode] {
    bool handled = false;
    if (TWYErrorEvent event = FOnError) event(this, AText, ACode, handled);
  });
}

// ---------------------------------------------------------------------------
// Categories

#define KV_OPC_CATEGORY_IMPL(Name, Shown)                                                                         \
  KV_CLASS_IMPL(Name)                                                                                              \
  KV_PUBLISHED(Name) { Published.Attr<NameAttribute>(Shown); }
// These categories stand for one access or one kind. The combined ones below join both: the Real
// row gives "Read Real", "Write Real" and "Read/Write Real", each with its access category as the
// alternate.
KV_OPC_CATEGORY_IMPL(TOPCReadToolbarCategory, "Read")
KV_OPC_CATEGORY_IMPL(TOPCWriteToolbarCategory, "Write")
KV_OPC_CATEGORY_IMPL(TOPCReadWriteToolbarCategory, "Read/Write")
KV_OPC_CATEGORY_IMPL(TOPCBooleanToolbarCategory, "Boolean")
KV_OPC_CATEGORY_IMPL(TOPCRealToolbarCategory, "Real")
KV_OPC_CATEGORY_IMPL(TOPCTextToolbarCategory, "Text")
KV_OPC_CATEGORY_IMPL(TOPCArrayToolbarCategory, "Array")
KV_OPC_CATEGORY_IMPL(TOPCInt32ToolbarCategory, "32 bit Integer")
KV_OPC_CATEGORY_IMPL(TOPCInt64ToolbarCategory, "64 bit Integer")
KV_OPC_CATEGORY_IMPL(TOPCRealArrayToolbarCategory, "Real Array")
KV_OPC_CATEGORY_IMPL(TOPCInt32ArrayToolbarCategory, "32 bit Integer Array")
KV_OPC_CATEGORY_IMPL(TOPCInt64ArrayToolbarCategory, "64 bit Integer Array")
#define KV_OPC_CONTROL_CATEGORY_IMPL(Infix, Parent, Shown)                                                        \
  KV_CLASS_IMPL(TOPCRead##Infix##ControlToolbarCategory)                                                           \
  KV_CLASS_IMPL(TOPCWrite##Infix##ControlToolbarCategory)                                                          \
  KV_CLASS_IMPL(TOPCReadWrite##Infix##ControlToolbarCategory)                                                      \
  KV_PUBLISHED(TOPCRead##Infix##ControlToolbarCategory) {                                                          \
    Published.Attr<NameAttribute>("Read " Shown)                                                                   \
        .Attr<AlternateCategoryAttribute>(TOPCReadToolbarCategory::ClassInfo());                                   \
  }                                                                                                                \
  KV_PUBLISHED(TOPCWrite##Infix##ControlToolbarCategory) {                                                         \
    Published.Attr<NameAttribute>("Write " Shown)                                                                  \
        .Attr<AlternateCategoryAttribute>(TOPCWriteToolbarCategory::ClassInfo());                                  \
  }                                                                                                                \
  KV_PUBLISHED(TOPCReadWrite##Infix##ControlToolbarCategory) {                                                     \
    Published.Attr<NameAttribute>("Read/Write " Shown)                                                             \
        .Attr<AlternateCategoryAttribute>(TOPCReadWriteToolbarCategory::ClassInfo());                              \
  }
KV_OPC_CONTROL_CATEGORIES(KV_OPC_CONTROL_CATEGORY_IMPL)
#undef KV_OPC_CONTROL_CATEGORY_IMPL
#undef KV_OPC_CATEGORY_IMPL

namespace {
// Stored diagrams create groups and points by class name, in this order.
struct TRegisterOPCItemClasses {
  // Runs during static initialisation, through the object declared with the struct. The list holds
  // the group class and then the write, read and read/write class of each of the eight kinds, 25
  // in all.
  TRegisterOPCItemClasses() {
    RegisterCollectionItemClasses({TMZOPCGroup::ClassInfo(),
#define KV_OPC_POINT_CLASS_INFO(Kind, Value, Pin, Array, Fits, Shown, Cat, Event, ReadBase)                                                    \
  TMZOPCWrite##Kind##Point::ClassInfo(), TMZOPCRead##Kind##Point::ClassInfo(), TMZOPCReadWrite##Kind##Point::ClassInfo(),
                     KV_OPC_KINDS(KV_OPC_POINT_CLASS_INFO)
#undef KV_OPC_POINT_CLASS_INFO
    });
    // The real points' older names, which stored diagrams may use.
    RegisterClassAlias(TMZOPCWriteRealPoint::ClassInfo(), "TMZOPCWriteFloatPoint");
    RegisterClassAlias(TMZOPCReadRealPoint::ClassInfo(), "TMZOPCReadFloatPoint");
    RegisterClassAlias(TMZOPCReadWriteRealPoint::ClassInfo(), "TMZOPCReadWriteFloatPoint");
  }
} GRegisterOPCItemClasses;
} // namespace

// Registers the component alone; groups and points are collection items, registered above.
KV_REGISTER_PKG(MZOPCGroup::RegisterPkg)
void MZOPCGroup::RegisterPkg() { RegisterComponents({TMZOPCRemoteServer::ClassInfo()}); }

} // namespace Korvane
