/*
 * Joins pins into a named group through one hidden hub pin per dispatcher. A member is wired to
 * the hub like to another pin, so the group's size, type and root are read from the hub's
 * connections. What a member sends arrives in THub::IntDispatch, which stores a supplied value and
 * passes the operation on; IntConnectAfter replays that value to a later member. The pin-side
 * methods at the end check, make and look up such connections. DataMutex guards the hub's value,
 * FNameLock the name.
 */
#include "RZStateDispatchers.h"

#include <algorithm>

#include "RZRegistry.h"

namespace Korvane {

KV_CLASS_IMPL(TRZBasicStateDispatcher)

namespace {

// A state pin both sends and takes. A ptDispatcher pin does neither, which keeps a hub from
// joining another group.
bool Sends(TRZPinType AType) { return AType == ptSource || AType == ptState; }
bool Takes(TRZPinType AType) { return AType == ptSink || AType == ptMultiSink || AType == ptState; }

} // namespace

// The dispatcher's own pin: every member is joined to it. It takes any stream
// type and passes what one member sends on to the others.
class TRZBasicStateDispatcher::THub : public TRZBasicPin {
  KV_CLASS_INLINE(THub, TRZBasicPin)
public:
  THub() : TRZBasicPin(nullptr, nullptr) {}
  TRZPinType GetPinType() const override { return ptDispatcher; }
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    // The base answer comes first; any other IID gets the data stream, with a reference counted
    // for the caller.
    if (TRZBasicPin::QueryInterface(IID, Obj) == S_OK) return S_OK;
    *Obj = static_cast<IRZDataStream*>(this);
    _AddRef();
    return S_OK;
  }

protected:
  bool IsSourceSide() const override { return true; }

  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override {
    if (!AFrom) return false;
    // The sender's kind sets the direction. With a source S, a state pin T and a sink K, S reaches
    // T and K, T reaches K only, and K reaches S and T.
    const bool fromSender = Sends(AFrom->GetPinType());
    if (fromSender && RZIsOperation<TRZSuppliedOperation>(AOperation)) {
      std::lock_guard guard(DataMutex());
      // A joining pin's replay only seeds a group that has no value yet.
      if (AState.Contains(nsConnect) && FValue) return false;
      // A query is still passed on below but must not replace the stored value.
      if (!AState.Contains(nsQuery)) {
        FValue = AOperation;
        FValueFrom = AFrom;
      }
    }
    // The receivers, chosen while they are all alive; a handler may free one
    // before its turn, which then finds it gone from the list.
    std::vector<TRZBasicPin*> targets;
    {
      // The lock covers only the copying. Handlers run after it is released, so they can come back
      // to the hub.
      std::lock_guard guard(DataMutex());
      for (const TConnection& c : FConnections)
        if (c.Logical != AFrom && (fromSender ? Takes(c.Logical->GetPinType()) : Sends(c.Logical->GetPinType())))
          targets.push_back(c.Logical);
    }
    // Each target is notified even after one has handled the operation; one success makes the
    // result true.
    TRZNotifyResult r = false;
    for (TRZBasicPin* p : targets)
      if (NotifyPin(AOperation, p, AState)) r = true;
    return r;
  }

  void IntConnectAfter(TRZBasicPin* AOtherPin, TRZBasicPin*, const TGUID&) override {
    Ref<IRZNotifyOperation> value;
    {
      std::lock_guard guard(DataMutex());
      // The pin that sent the value does not get it back. The counted copy keeps the operation
      // alive during the replay, even if a new value replaces it meanwhile.
      if (FValueFrom != AOtherPin) value = FValue;
    }
    if (value && Takes(AOtherPin->GetPinType())) NotifyPin(value, AOtherPin, TRZNotifyState{nsConnect});
  }

  void IntDisconnect(TRZBasicPin* AOtherPin, bool ADesignFormClosing) override {
    TRZBasicPin::IntDisconnect(AOtherPin, ADesignFormClosing);
    std::lock_guard guard(DataMutex());
    // The value outlives its sender. Only the pointer is cleared, so that a new pin at the same
    // address is not mistaken for it.
    if (FValueFrom == AOtherPin) FValueFrom = nullptr;
  }

private:
  Ref<IRZNotifyOperation> FValue;
  // Used for comparison only, never dereferenced.
  const TRZBasicPin* FValueFrom = nullptr;
};

TRZBasicStateDispatcher::TRZBasicStateDispatcher(const String& AName)
    : FHub([] {
        // The hub is the dispatcher's own: not a pin of the diagram.
        TRZPrivatePinScope hidden;
        return Ref<TRZBasicPin>(THub::Create());
      }()),
      FName(AName) {}

TRZBasicStateDispatcher::~TRZBasicStateDispatcher() = default;

void TRZBasicStateDispatcher::AfterConstruction() {
  TRZObject::AfterConstruction();
  RZRegisterDispatcher(this, [this] {
    std::lock_guard guard(FNameLock);
    // Runs only for an empty name. With State1 and State3 live, the result is State2; SameText
    // ignores case, so "state2" would block it too.
    for (int32_t n = 1; FName.empty(); ++n) {
      const String candidate = "State" + IntToStr(n);
      bool taken = false;
      for (int32_t i = 0, count = RZGetDispatcherCount(); i < count && !taken; ++i)
        taken = SameText(RZGetDispatcher(i)->GetName(), candidate);
      if (!taken) FName = candidate;
    }
  });
}

void TRZBasicStateDispatcher::BeforeDestruction() {
  TRZObject::BeforeDestruction();
  // Members are cut off while the dispatcher is still listed; it leaves the registry afterwards.
  if (FHub) FHub->Disconnect();
  RZUnregisterDispatcher(this);
}

String TRZBasicStateDispatcher::GetName() const {
  std::lock_guard guard(FNameLock);
  return FName;
}

void TRZBasicStateDispatcher::SetName(const String& AName) {
  std::lock_guard guard(FNameLock);
  FName = AName;
}

TGUID TRZBasicStateDispatcher::GetDataType() const {
  // When the first member leaves, the next connection supplies the type.
  return FHub->GetConnectedCount() ? FHub->GetConnectedType(0) : RZNULLID;
}

int32_t TRZBasicStateDispatcher::GetPinCount() const { return FHub->GetConnectedCount(); }
TRZBasicPin* TRZBasicStateDispatcher::GetPin(int32_t AIndex) const { return FHub->GetConnectedPin(AIndex); }
bool TRZBasicStateDispatcher::IsConnected(const TRZBasicPin* APin) const { return FHub->IsConnectedTo(APin); }

void TRZBasicStateDispatcher::DisconnectAll() {
  // The last pin to leave may drop the last reference: hold it until done.
  Ref<TRZBasicStateDispatcher> hold(this);
  FHub->Disconnect();
}

TComponent* TRZBasicStateDispatcher::GetRoot() const {
  return FHub->GetConnectedCount() ? FHub->GetConnectedPin(0)->GetRoot() : nullptr;
}

int32_t RZStateDispatcherCount() { return RZGetDispatcherCount(); }

TRZBasicStateDispatcher* RZStateDispatcherAt(int32_t AIndex) {
  // The lock spans the range test and the look-up. The result is a plain pointer that takes no
  // reference.
  RZGlobalLock();
  TRZBasicStateDispatcher* d = AIndex >= 0 && AIndex < RZGetDispatcherCount() ? RZGetDispatcher(AIndex) : nullptr;
  RZGlobalUnlock();
  return d;
}

// ---------------------------------------------------------------------------
// The pin's side

TRZBasicPin* TRZBasicPin::DispatcherHub(const TRZBasicStateDispatcher* ADispatcher) const {
  return ADispatcher ? ADispatcher->FHub.Get() : nullptr;
}

bool TRZBasicPin::CanConnectToState(TRZBasicStateDispatcher* ADispatcher) {
  TRZBasicPin* hub = DispatcherHub(ADispatcher);
  const TRZPinType kind = GetPinType();
  if (!hub || (!Sends(kind) && !Takes(kind)) || IsConnectedTo(hub)) return false;
  // A negative maximum means no limit, and the limit is checked for source-side pins only.
  if (IsSourceSide() && MaxConnections() >= 0 && ConnectionCount() >= MaxConnections()) return false;
  const TGUID type = ADispatcher->GetDataType();
  // An empty group accepts any pin with at least one type, so ConnectToState can read type 0.
  return type == RZNULLID ? GetDataTypesCount() > 0 : SupportsType(type);
}

bool TRZBasicPin::ConnectToState(TRZBasicStateDispatcher* ADispatcher) {
  if (!CanConnectToState(ADispatcher)) return false;
  Ref<TRZObject> hold(ADispatcher);
  TRZBasicPin* hub = DispatcherHub(ADispatcher);
  TGUID type = ADispatcher->GetDataType();
  if (type == RZNULLID) {
    // The first pin gives the group its type: its first type, the universal stream last.
    type = GetDataType(0);
    // Types universal, Bool, Integer give Bool; a pin with the universal stream alone keeps it
    // from index 0.
    for (int32_t i = 0, n = GetDataTypesCount(); i < n; ++i)
      if (GetDataType(i) != IRZWYUniversalStream::IID) {
        type = GetDataType(i);
        break;
      }
  }
  const TPlan plan{type, type, nullptr};
  // The source side goes first: a source-side pin stands before the hub, and for any other pin the
  // hub takes that place.
  return IsSourceSide() ? DoConnect(this, hub, plan, hold) : DoConnect(hub, this, plan, hold);
}

bool TRZBasicPin::DisconnectFromState(TRZBasicStateDispatcher* ADispatcher) {
  TRZBasicPin* hub = DispatcherHub(ADispatcher);
  return hub && DisconnectFrom(hub);
}

bool TRZBasicPin::IsConnectedToState(const TRZBasicStateDispatcher* ADispatcher) const {
  TRZBasicPin* hub = DispatcherHub(ADispatcher);
  return hub && IsConnectedTo(hub);
}

int32_t TRZBasicPin::GetStateDispatcherCount() const {
  std::lock_guard guard(FDataLock);
  return static_cast<int32_t>(std::count_if(FConnections.begin(), FConnections.end(),
                                            [](const TConnection& c) { return bool(c.Dispatcher); }));
}

TRZBasicStateDispatcher* TRZBasicPin::GetStateDispatcher(int32_t AIndex) const {
  std::lock_guard guard(FDataLock);
  // AIndex counts down on dispatcher connections only. For wire, A, wire, B, index 1 gives B; an
  // index outside the range ends in the exception.
  if (AIndex >= 0)
    for (const TConnection& c : FConnections)
      if (c.Dispatcher && AIndex-- == 0) return static_cast<TRZBasicStateDispatcher*>(c.Dispatcher.Get());
  throw EArgumentOutOfRangeException();
}

TGUID TRZBasicPin::GetConnectionID(const TRZBasicStateDispatcher* ADispatcher) const {
  TRZBasicPin* hub = DispatcherHub(ADispatcher);
  return hub ? GetConnectionID(hub) : RZNULLID;
}

} // namespace Korvane
