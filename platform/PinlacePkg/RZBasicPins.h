// Pins, connections and format converters of the pin-and-wire runtime.
//
// Rules kept here:
// - A pin is a counted object; its owner component holds it (Ref) and drops it
//   when it goes. Connections hold no references, so no cycle keeps pins alive;
//   a pin disconnects itself when it is freed and, before its memory goes,
//   waits until no other thread delivers into it or sends from it.
// - A registered pin on no wire whose last reference goes on a thread other
//   than the main one (a worker walked a snapshot of a pin list that let the
//   pin go meanwhile) is freed on the main thread, from its queue, so its
//   removal reaches the notifiers (the editor) there, or at the latest when
//   its owner component is freed; pins that go with their component being
//   freed on that thread go there, in order.
// - Connect picks the connection type: the first source type (universal stream
//   left out) the sink supports; else the first registered converter from a
//   source type to a sink type (a converter object then sits on the wire and is
//   freed with it); else the universal stream when both carry it and one of
//   them declares nothing else; else the connection is refused.
// - Notify is synchronous in the calling thread: from a source to every joined
//   sink in connection order, from a sink upstream to its source(s); the answer
//   is true when any receiver answered true. A receiver that raises does not
//   keep the operation from the receivers after it: once every one had it,
//   the first failure reaches the sender (a later one goes to the exception
//   hook); the runtime swallows none.
// - Start, stop and clock-needed operations pass each pin once per walk (the
//   outermost one of its kind on a thread and all it sends meanwhile): a pin
//   asked to send one again within the walk answers false, so a loop of wires
//   (a generator clocking itself, directly or through a filter) ends where it
//   comes round.
// - Upstream through a component: an operation reaching an output from
//   downstream goes to the owner's handler, then up through the output's
//   function sources, except inputs marked IgnoreUpstream. Their owner passes
//   upstream operations on itself (from the output's handler, by the input's
//   Notify, which always sends), so each reaches the sources once. A pin
//   ignores upstream only when its owner marks it so. An output whose owner
//   is being freed (csDestroying) answers false to what comes from downstream
//   and passes it to neither; one whose owner its handler freed sends it no
//   further up.
// - A receiving pin calls its owner's handler inside the owner lock's write
//   section (operations reaching a source from downstream: the input owner lock
//   when one was given); a refused section answers false. The handler may free
//   the owner (a receiver of the owner's own send freeing it): the owner is
//   torn down at once, and its memory stays until the handler has returned
//   (TKeepAlive), so the owner's code after its send may still read it.
// - A pin stores its wires itself (ISerializable: "Links" and "States", see
//   SerializationWrite), so a component's stored form carries its wiring.
// - Structural changes (connect, disconnect) are serialised by one process-wide
//   lock that is never held while handlers or hooks run.
// - Hooks: Connect hands the pair to the sink's IntConnectSourcePin; after the
//   join IntConnect runs on both ends, then IntConnectAfter; parting runs
//   BeforeDisconnect on both ends, then IntDisconnect on both while the wire
//   still stands, then removes it.
#pragma once

#include <mutex>
#include <vector>

#include "Korvane.Serialization.h"
#include "Korvane.Threading.h"
#include "RZTypes.h"
#include "System.Classes.h"

namespace Korvane {

class TRZFormatConverter;
class TRZBasicPinList;
class TRZBasicStateDispatcher;

using TRZPinEvent = TProc<TRZBasicPin*>;

// The base of the runtime's counted objects the editor shows (pins, state
// dispatchers): they belong to a component, whose owner chain ends at their root.
class TRZObject : public TInterfacedObject {
  KV_CLASS(TRZObject, TInterfacedObject)
public:
  // The component the object belongs to (nullptr: none, e.g. a converter's pins).
  virtual TComponent* GetOwnerComponent() const { return nullptr; }
  // The last component up the owner chain of the owner component (nullptr without one).
  virtual TComponent* GetRoot() const;
  // The root's name, "" without a root.
  String GetRootName() const;
};

// Grows with every pin's SetName: pin lists index their names as of a count
// and look again once a pin was renamed since.
uint64_t RZPinNameEpoch();

class TRZBasicPin : public TRZObject, public IRZDataStream, public ISerializable {
  KV_CLASS_CUSTOM_IINTERFACE(TRZBasicPin, TRZObject, IRZDataStream, ISerializable)
public:
  // Pin classes made by class reference (pin lists, field attributes) take (owner, owner lock).
  using KV_Constructors = TConstructors<TArgs<>, TArgs<TComponent*, Ref<IBasicLock>>>;
  TRZBasicPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TRZNotifyEvent& AHandler = nullptr);
  ~TRZBasicPin() override;
  // Enters the global registry (unless made as a private pin) and reports AddPin.
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // IInterface: the class's interfaces, then IRZDataStream for every stream
  // type the pin accepts.
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t _AddRef() override { return TRZObject::_AddRef(); }
  int32_t _Release() override { return TRZObject::_Release(); }

  virtual TRZPinType GetPinType() const = 0;

  // The stored form of the pin's wires (the pin property's member of a
  // component's one-object form, or the pin's entry in its list's form):
  // "Links", the names of the pins joined to a source or state pin
  // (RZGetPinLinkNames, preview pins left out), and "States", the names of the state dispatchers it
  // joined (preview ones left out); an unwired pin writes nothing. With
  // selected objects (a selection being copied) only the wires within the
  // selection are written: links to pins of selected components (or of
  // components they own), groups whose dispatcher is itself selected.
  // Reading joins the named pins (RZLinkPinByName, pending while the far pin
  // does not exist yet) with the reader's component renames applied to the
  // first component of each name (names of another root are kept; a single
  // sink joined to another pin already is left alone, so a pasted source
  // never takes its wire), and joins each named dispatcher: none when the pin
  // is in a group of that name already, else the one this read already
  // mapped the name to, else a live one of that name only when none exists
  // yet (made under that name), else a new one under a new name, so a diagram
  // read twice gets groups of its own. The mapping is kept in the rename map
  // under "State:" + stored name. A name whose pin part is empty
  // ("Component.", written for pins that had no name of their own) joins the
  // first pin of that component, in the order the pins were made, that this
  // pin can be joined to.
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;
  // What SerializationWrite stores (both empty: nothing).
  void GetStoredWires(IObjectArrayList* ASelectedObjects, std::vector<String>& ALinks, std::vector<String>& AStates);

  // Stream types, in the order added. AddType of a GUID present replaces its handler.
  void AddType(const TGUID& AID, const TRZNotifyEvent& AHandler = nullptr);
  void ClearTypes();
  // Adds every type that RZDataTypeAttribute declares on the class and its
  // ancestors (the class's own first), leaving out RZExcludeStreamType ones.
  void PopulateTypes();
  int32_t GetDataTypesCount() const;
  TGUID GetDataType(int32_t AIndex) const;
  bool HasType(const TGUID& AID) const;
  // Whether the pin takes stream AID (declared, or answered by a query).
  // Pins that answer streams of their own (a fixed set) answer those here
  // first, without a query. Declared types and the class's interfaces are
  // answered without taking a reference (safe on a peer in flight).
  virtual bool SupportsType(const TGUID& AID);

  // Connections. IsConnected counts state dispatchers too; the connected pins
  // (count, i-th pin and its type) are the pins joined directly, in order.
  bool IsConnected() const;
  int32_t GetConnectedCount() const;
  // The pin at the other end of the i-th connection (a converter's far end, not its pin).
  TRZBasicPin* GetConnectedPin(int32_t AIndex) const;
  TGUID GetConnectedType(int32_t AIndex) const;
  bool IsConnectedTo(const TRZBasicPin* APin) const;
  // The pin joined directly as the only connection (no converter on the wire,
  // no state dispatcher), as the last change of the connections left it; nil
  // otherwise. Read without a lock, so it may be out of date by the time it
  // is used: NotifyPin with it reaches that pin alone, and only while it is
  // still joined (a sender that must reach one pin only sends so).
  TRZBasicPin* SoleDirectPeer() const { return FSolePeer.load(std::memory_order_acquire); }
  bool IsConnectedByConverterTo(const TRZBasicPin* APin) const;
  // The converter on the wire to APin, or nullptr.
  TRZFormatConverter* GetConverter(const TRZBasicPin* APin) const;
  // The stream type of the connection to APin, or RZNULLID.
  TGUID GetConnectionID(const TRZBasicPin* APin) const;
  bool CanConnectTo(TRZBasicPin* APin, bool AUseConverters = true);
  // Whether a pin of the opposite kind carrying only AID could be joined.
  bool CanConnectByType(const TGUID& AID, bool AUseConverters = true);
  bool Connect(TRZBasicPin* APin);
  // Joins with the given stream type (a converter when the ends need one).
  bool ConnectByType(TRZBasicPin* APin, const TGUID& AID);
  bool DisconnectFrom(TRZBasicPin* APin);
  // Puts the direct connections in the order of AOrder (pins at the other end
  // as joined); those it does not name keep their order after them, groups
  // keep their places. Nothing is joined or parted.
  void ReorderConnections(const std::vector<TRZBasicPin*>& AOrder);
  // Parts every connection, direct and to state dispatchers.
  void Disconnect();

  // State dispatchers: a pin joins a dispatcher's group (sources send into it,
  // sinks take from it, state pins both). The dispatcher fixes its stream type
  // from the first pin that joins; later pins must take that type.
  bool CanConnectToState(TRZBasicStateDispatcher* ADispatcher);
  bool ConnectToState(TRZBasicStateDispatcher* ADispatcher);
  bool DisconnectFromState(TRZBasicStateDispatcher* ADispatcher);
  bool IsConnectedToState(const TRZBasicStateDispatcher* ADispatcher) const;
  int32_t GetStateDispatcherCount() const;
  TRZBasicStateDispatcher* GetStateDispatcher(int32_t AIndex) const;
  // The stream type of the pin's connection to ADispatcher, or RZNULLID.
  TGUID GetConnectionID(const TRZBasicStateDispatcher* ADispatcher) const;

  // Runtime steps system pins may override. SetDataTypeFor gives the
  // connection to AOtherPin the stream type ADataType when both ends take it
  // (false otherwise, and on a converted wire); ChainReconnect plans every
  // direct connection again with the pins' present types and re-types those
  // whose choice changed (false when one no longer plans; it stays as it is).
  virtual bool SetDataTypeFor(TRZBasicPin* AOtherPin, const TGUID& ADataType);
  virtual bool ChainReconnect();

  // Delivery
  virtual TRZNotifyResult Notify(const Ref<IRZNotifyOperation>& AOperation);
  // To one joined pin only.
  TRZNotifyResult NotifyPin(const Ref<IRZNotifyOperation>& AOperation, TRZBasicPin* APin,
                            TRZNotifyState AState = {});
  // As NotifyPin, for an operation its sender knows to be neither a start nor
  // a stop (a data buffer): the walk does not ask its class.
  TRZNotifyResult NotifyDataPin(const Ref<IRZNotifyOperation>& AOperation, TRZBasicPin* APin);
  TRZNotifyResult NotifyState(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState);
  TRZNotifyResult DispatchData(TRZBasicPin* AOtherPin, const TGUID& ADataType,
                               const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) override;
  TRZBasicPin* GetPin() override { return this; }

  // Identity
  TComponent* GetOwner() const { return FOwner; }
  TComponent* GetOwnerComponent() const override { return FOwner; }
  // The pin's image: the image registered for the name of its stream type (its
  // first connection's, else its first declared type's), through IntGetPNGResImageByName.
  Ref<IRZPinImage> GetImage();
  const Ref<IBasicLock>& GetOwnerLock() const { return FOwnerLock; }
  void SetInputOwnerLock(const Ref<IBasicLock>& ALock) { FInputOwnerLock = ALock; }
  const String& GetName() const { return FName; }
  // Reports ChangePin for a registered pin; counted in RZPinNameEpoch.
  void SetName(const String& AName);
  // The pin list that holds the pin, or nullptr.
  TRZBasicPinList* GetOwnerPinList() const { return FPinList.load(std::memory_order_acquire); }
  void SetOwnerPinList(TRZBasicPinList* AList);
  // In the global registry (private pins, such as a converter's, are not).
  bool IsRegistered() const { return FRegistered; }
  String GetShortName() { return MakeShortName(); }
  // "Owner.Pin" (AFull: the owner's whole name path).
  String GetFullName(bool AFull = false) const;
  String GetFullIdentName(bool AFull = false) const { return GetFullName(AFull); }
  // The published property that holds the pin (its name).
  String GetPinPropertyName(bool AFull = false) const { return AFull ? GetFullName(true) : FName; }
  bool IsPreviewPin() const { return FPreview; }
  void SetPreviewPin(bool AValue) { FPreview = AValue; }

  // Callbacks called with the pin after a connection is made / before one is removed.
  void SetOnConnect(const TRZPinEvent& AProc);
  void SetOnDisconnect(const TRZPinEvent& AProc);
  // The owner's handler; set it before the pin is used from other threads.
  void SetHandler(const TRZNotifyEvent& AHandler);

  // The inputs an output derives from: operations from downstream are passed on to them.
  void AddFunctionSource(TRZBasicPin* APin);
  // Takes APin out of the function sources (before it goes; nothing when absent).
  void RemoveFunctionSource(TRZBasicPin* APin);
  // The inputs an output takes its stream type from; a pin is listed once.
  void AddDataTypeSource(TRZBasicPin* APin);
  // Takes APin out of the data-type sources (nothing when absent).
  void RemoveDataTypeSource(TRZBasicPin* APin);
  std::vector<TRZBasicPin*> FunctionSources() const;
  std::vector<TRZBasicPin*> DataTypeSources() const;
  // Whether the function-source walk of an output passes this input by (see the rules above).
  bool GetIgnoreUpstream() const { return FIgnoreUpstream.load(std::memory_order_relaxed); }
  void SetIgnoreUpstream(bool AValue) { FIgnoreUpstream.store(AValue, std::memory_order_relaxed); }

  // The pin's data lock (recursive); held only briefly, never while calling out.
  void LockData() const { FDataLock.lock(); }
  void UnlockData() const { FDataLock.unlock(); }

  // The pin that sent the operation being delivered on this thread, or nullptr.
  static TRZBasicPin* CurrentSender();

protected:
  void LastReleased() override;
  struct TConnection {
    TRZBasicPin* Peer;      // where deliveries go (a converter's pin on a converted wire)
    TRZBasicPin* Logical;   // the pin at the other end as the user joined it
    TGUID DataType;         // the stream type of this end
    TRZNotifyEvent Handler; // the sending handler for that type, if any
    Ref<TRZFormatConverter> Converter;
    uint64_t Serial;
    // Set on a member's entry for its dispatcher's hub (holds the dispatcher alive).
    Ref<TRZObject> Dispatcher;
  };

  // Whether this pin sends downstream (source, state) or upstream (sinks).
  virtual bool IsSourceSide() const { return false; }
  // Most joined pins (-1: unlimited).
  virtual int32_t MaxConnections() const { return -1; }
  // A newly joined pin replaces the present one (single-source sinks).
  virtual bool ReplacesConnection() const { return false; }
  // Connection hooks; no runtime lock is held while they run.
  // After a connection is made, on both ends (the base calls the connect callback).
  virtual void IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType);
  // After both ends ran IntConnect. ANotifyAfter is the pin deliveries to
  // AOtherPin reach first (a converter's pin on a converted wire, else AOtherPin).
  virtual void IntConnectAfter(TRZBasicPin* AOtherPin, TRZBasicPin* ANotifyAfter, const TGUID& ADataType);
  // Before a connection is removed, on both ends, first of all.
  virtual void BeforeDisconnect(TRZBasicPin* AOtherPin);
  // Then, on both ends while the wire still stands (the base calls the
  // disconnect callback). ADesignFormClosing: the pin goes with a designed
  // component that is being destroyed.
  virtual void IntDisconnect(TRZBasicPin* AOtherPin, bool ADesignFormClosing);
  // The sink's step that plans and makes the connection from ASourcePin
  // (ADataType RZNULLID: choose by the connection rules; else that type).
  virtual bool IntConnectSourcePin(TRZBasicPin* ASourcePin, const TGUID& ADataType);
  // The image for a stream type name (upper case); the base asks the image-getter registry.
  virtual Ref<IRZPinImage> IntGetPNGResImageByName(const String& AName);
  // An operation arriving at this pin; the base hands it to the owner's
  // handler under the owner lock (upstream arrivals at a source also go to its
  // function sources).
  virtual TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType,
                                      const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState);
  // The owner's handler inside the lock for arrivals (empty lock: directly).
  TRZNotifyResult CallOwnerHandler(TRZBasicPin* AFrom, const TGUID& ADataType,
                                   const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState);
  // AProc inside the write section of the lock that guards arrivals; false when refused.
  template <class F> bool UnderArrivalLock(F&& AProc);
  std::recursive_mutex& DataMutex() const { return FDataLock; }
  // Whether the innermost delivery on this thread is one into this pin.
  bool InOwnArrival() const;
  virtual String MakeShortName();

private:
  friend class TRZFormatConverter;
  friend class TRZBasicStateDispatcher;
  struct TTypeEntry {
    TGUID ID;
    TRZNotifyEvent Handler;
  };
  struct TPlan {
    TGUID SourceType;
    TGUID SinkType;
    TClass Converter = nullptr;
  };

  static bool Orient(TRZBasicPin* A, TRZBasicPin* B, TRZBasicPin*& ASource, TRZBasicPin*& ASink);
  static bool PlanConnection(TRZBasicPin* ASource, TRZBasicPin* ASink, bool AUseConverters, TPlan& APlan);
  static bool PlanByType(TRZBasicPin* ASource, TRZBasicPin* ASink, const TGUID& AID, TPlan& APlan);
  static bool DoConnect(TRZBasicPin* ASource, TRZBasicPin* ASink, const TPlan& APlan,
                        const Ref<TRZObject>& ADispatcher = nullptr);
  static TRZNotifyEvent SendingHandler(TRZBasicPin* AFrom, const TGUID& AType, bool AFromSource);
  bool Part(TRZBasicPin* APin, bool ADesignFormClosing);
  void DisconnectAll(bool ADesignFormClosing);
  // The i-th entry that joins a pin directly (not a dispatcher); under the data lock.
  const TConnection* VisibleEntry(int32_t AIndex) const;
  TRZBasicPin* DispatcherHub(const TRZBasicStateDispatcher* ADispatcher) const;
  static void Join(TRZBasicPin* ASource, TRZBasicPin* ASink, TRZBasicPin* ALogicalSource, TRZBasicPin* ALogicalSink,
                   const TGUID& AType, const Ref<TRZFormatConverter>& AConverter);
  bool RemoveEntry(const TRZBasicPin* ALogical, TConnection& ARemoved);
  bool FindEntry(const TRZBasicPin* ALogical, TConnection* AOut) const;
  TRZNotifyEvent HandlerFor(const TGUID& AID) const;
  int32_t ConnectionCount() const;
  // What a walk needs of a connection: the list a walk reads without the data
  // lock. A list is never changed once published; each change of the
  // connections publishes a new one (PublishRoutes, under the data lock) and
  // retires the old, which is freed once no walk of this pin can still be
  // reading it (no thread's in-flight mark names the pin but the caller's own).
  struct TRoute {
    TRZBasicPin* Peer;
    TRZBasicPin* Logical;
    TGUID DataType;
    TRZNotifyEvent Handler;
    uint64_t Serial;
  };
  struct TRouteList {
    std::vector<TRoute> Routes;
    TRouteList* Retired = nullptr; // the next older retired list
  };
  void PublishRoutes();
  // Frees a chain of lists (AList: a TRouteList, or nil).
  static void FreeRouteLists(void* AList);
  // Frees the retired lists when no walk but the caller's AOwn ones can hold them (under the data lock).
  void ReclaimRoutes(int32_t AOwn);
  // One delivery of a walk (AFrame: the walk's frame of this thread).
  TRZNotifyResult Deliver(const TRoute& AEntry, const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState,
                          void* AFrame);
  // AData: the operation is neither a start nor a stop (its sender knows).
  TRZNotifyResult Walk(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState, const TRZBasicPin* AOnly,
                       bool AData = false);

  TComponent* FOwner;
  Ref<IBasicLock> FOwnerLock;
  Ref<IBasicLock> FInputOwnerLock;
  TRZNotifyEvent FHandler;
  TRZPinEvent FOnConnect;
  TRZPinEvent FOnDisconnect;
  String FName;
  std::atomic<TRZBasicPinList*> FPinList{nullptr};
  std::atomic<bool> FRegistered{false};
  bool FPreview = false;
  std::atomic<bool> FIgnoreUpstream{false};
  mutable std::recursive_mutex FDataLock;
  std::vector<TTypeEntry> FTypes;
  std::vector<TConnection> FConnections;
  std::vector<TRZBasicPin*> FFunctionSources;
  std::vector<TRZBasicPin*> FDataTypeSources;
  // FConnections.size(), for IsConnected without the lock.
  std::atomic<int32_t> FConnectionCount{0};
  std::atomic<TRouteList*> FRoutes{nullptr};
  std::atomic<TRZBasicPin*> FSolePeer{nullptr}; // SoleDirectPeer, set with each published list
  TRouteList* FRetiredRoutes = nullptr; // under the data lock
  std::atomic<bool> FHasRetired{false};
};

template <class F> bool TRZBasicPin::UnderArrivalLock(F&& AProc) {
  const Ref<IBasicLock>& lock = (IsSourceSide() && FInputOwnerLock) ? FInputOwnerLock : FOwnerLock;
  if (!lock) {
    AProc();
    return true;
  }
  // The handler may free this pin: inside a delivery into it the lock outlives
  // the delivery (see BeforeDestruction); elsewhere the hold keeps a reference.
  if (InOwnArrival()) {
    TWriteHold hold(lock.Get());
    if (!hold.Granted()) return false;
    AProc();
    return true;
  }
  TWriteHold hold(lock);
  if (!hold.Granted()) return false;
  AProc();
  return true;
}

class TRZPin : public TRZBasicPin {
  KV_CLASS(TRZPin, TRZBasicPin)
public:
  using TRZBasicPin::TRZBasicPin;
};

class TRZSourcePin : public TRZPin {
  KV_CLASS(TRZSourcePin, TRZPin)
public:
  TRZSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TRZNotifyEvent& AHandler = nullptr,
               int32_t AMaxConnections = -1)
      : TRZPin(AOwner, AOwnerLock, AHandler), FMaxConnections(AMaxConnections) {}
  TRZPinType GetPinType() const override { return ptSource; }
  // Sends a new stop operation to every receiver.
  virtual TRZNotifyResult Stop();
  int32_t GetSinkCount() const { return GetConnectedCount(); }
  TRZBasicPin* GetSink(int32_t AIndex) const { return GetConnectedPin(AIndex); }

protected:
  bool IsSourceSide() const override { return true; }
  int32_t MaxConnections() const override { return FMaxConnections; }

private:
  int32_t FMaxConnections;
};

// Keeps the last start operation it sent until a stop passes (a newly joined
// pin may be given it again).
class TRZBasicDispatchSourcePin : public TRZSourcePin {
  KV_CLASS(TRZBasicDispatchSourcePin, TRZSourcePin)
public:
  using TRZSourcePin::TRZSourcePin;
  TRZNotifyResult Notify(const Ref<IRZNotifyOperation>& AOperation) override;
  Ref<IRZNotifyOperation> GetStartOperation() const;

private:
  Ref<IRZNotifyOperation> FStartOperation;
  // The last operation class seen, with its start (bit 0) and stop (bit 1) answers.
  std::atomic<uintptr_t> FKindCache{0};
};

class TRZDispatchSourcePin : public TRZBasicDispatchSourcePin {
  KV_CLASS(TRZDispatchSourcePin, TRZBasicDispatchSourcePin)
public:
  using TRZBasicDispatchSourcePin::TRZBasicDispatchSourcePin;
};

// A dispatch source with one option: AOneConnection lets it take a single sink
// (a device's reference to the one bus it uses); without it any number join.
class TRZManagedDispatchSourcePin : public TRZDispatchSourcePin {
  KV_CLASS(TRZManagedDispatchSourcePin, TRZDispatchSourcePin)
public:
  TRZManagedDispatchSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                              const TRZNotifyEvent& AHandler = nullptr, bool AOneConnection = false)
      : TRZDispatchSourcePin(AOwner, AOwnerLock, AHandler), FOneConnection(AOneConnection) {}
  bool GetOneConnection() const { return FOneConnection.load(std::memory_order_relaxed); }
  void SetOneConnection(bool AValue) { FOneConnection.store(AValue, std::memory_order_relaxed); }

protected:
  int32_t MaxConnections() const override { return GetOneConnection() ? 1 : -1; }

private:
  std::atomic<bool> FOneConnection;
};

// Sends streams (IRZStreamPersistStream) in supplied stream operations.
class TRZStreamPersistSourcePin : public TRZDispatchSourcePin {
  KV_CLASS(TRZStreamPersistSourcePin, TRZDispatchSourcePin)
public:
  explicit TRZStreamPersistSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock = nullptr,
                                     const TRZNotifyEvent& AHandler = nullptr);
  // AStream stays the caller's.
  TRZNotifyResult SubmitStream(TStream* AStream);
};

class TRZSinkPin : public TRZPin {
  KV_CLASS(TRZSinkPin, TRZPin)
public:
  using TRZPin::TRZPin;
  TRZPinType GetPinType() const override { return ptSink; }
  TRZBasicPin* GetSourcePin() const { return GetConnectedCount() ? GetConnectedPin(0) : nullptr; }

protected:
  int32_t MaxConnections() const override { return 1; }
  bool ReplacesConnection() const override { return true; }
};

class TRZDispatchSinkPin : public TRZSinkPin {
  KV_CLASS(TRZDispatchSinkPin, TRZSinkPin)
public:
  using TRZSinkPin::TRZSinkPin;
};

class TRZMultiSinkPin : public TRZPin {
  KV_CLASS(TRZMultiSinkPin, TRZPin)
public:
  using TRZPin::TRZPin;
  TRZPinType GetPinType() const override { return ptMultiSink; }
  int32_t GetSourceCount() const { return GetConnectedCount(); }
  TRZBasicPin* GetSource(int32_t AIndex) const { return GetConnectedPin(AIndex); }
};

class TRZStdMultiSinkPin : public TRZMultiSinkPin {
  KV_CLASS(TRZStdMultiSinkPin, TRZMultiSinkPin)
public:
  using TRZMultiSinkPin::TRZMultiSinkPin;
};

class TRZDispatchMultiSinkPin : public TRZMultiSinkPin {
  KV_CLASS(TRZDispatchMultiSinkPin, TRZMultiSinkPin)
public:
  using TRZMultiSinkPin::TRZMultiSinkPin;
};

// A pin that holds a state: it sends to the pins joined to it (sinks and other
// state pins) and takes what they send.
class TRZStatePin : public TRZPin {
  KV_CLASS(TRZStatePin, TRZPin)
public:
  using TRZPin::TRZPin;
  TRZPinType GetPinType() const override { return ptState; }

protected:
  bool IsSourceSide() const override { return true; }
};

// ---------------------------------------------------------------------------
// Format converters

// Holds an input (sink) pin and an output (source) pin; both have the
// converter's own lock as owner lock. The runtime creates registered
// converters through the parameterless virtual constructor.
class TRZFormatConverter : public TInterfacedObject {
  KV_CLASS(TRZFormatConverter, TInterfacedObject)
public:
  TRZFormatConverter(TRZBasicPin* AInputPin, TRZBasicPin* AOutputPin);
  ~TRZFormatConverter() override;
  void BeforeDestruction() override;
  TRZBasicPin* GetInputPin() const { return FInputPin.Get(); }
  TRZBasicPin* GetOutputPin() const { return FOutputPin.Get(); }
  const Ref<IChangeNotifyLock>& GetLock() const { return FLock; }
  TGUID GetInputType() const { return FInputType; }
  TGUID GetOutputType() const { return FOutputType; }

protected:
  TRZFormatConverter();
  void SetPins(TRZBasicPin* AInputPin, TRZBasicPin* AOutputPin);
  Ref<IChangeNotifyLock> FLock;

private:
  friend class TRZBasicPin;
  Ref<TRZBasicPin> FInputPin;
  Ref<TRZBasicPin> FOutputPin;
  TGUID FInputType;
  TGUID FOutputType;
};

// A converter with its own pins: what arrives at the input goes to DoDispatch
// (the base passes it on unchanged), what arrives at the output from downstream
// to SourceOperationEvent (the base passes it upstream).
class TRZBasicFormatConverter : public TRZFormatConverter {
  KV_CLASS(TRZBasicFormatConverter, TRZFormatConverter)
public:
  TRZBasicFormatConverter();

protected:
  virtual TRZNotifyResult DoDispatch(const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                                     TRZNotifyState AState);
  virtual TRZNotifyResult SourceOperationEvent(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState);
};

// Registers converter classes (each with its RZConvertDataTypeAttribute), in
// order; a class leaves the list when the module it lives in is unloaded.
void RZRegisterTypeConverter(TClass AClass);
void RZRegisterTypeConverters(std::initializer_list<TClass> AClasses);
// The first registered converter from AFrom to ATo, or nullptr.
TClass RZGetConverter(const TGUID& AFrom, const TGUID& ATo);

} // namespace Korvane
