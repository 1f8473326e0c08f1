// The Modbus server side: the wire records, the Modbus stream with its pins,
// transactions, the one-shot delay timer, the names of Modbus items and their
// pins (the client's too), the device with its tables and items, and the raw,
// serial and TCP server protocols.
//
// Messages inside the system are byte buffers holding unit identifier,
// function code and data (no check bytes, no TCP header); the protocols add
// and strip those at the edge (Korvane.Modbus.Utils.h).
//
// Transactions: TMZModbusTransacion keeps private copies of the request and
// of the response it is given. A protocol sends it down its Modbus output in
// a TRZTypedSuppliedOperation<IMZModbusTransacion>; the addressed device sets
// the response and sends the transaction back up the one connection it came
// from (NotifyPin), and the protocol frames and transmits the response.
//
// TKVDelayTimer: Reset(ms) (re)starts a one-shot delay, Clear cancels it; the
// procedure runs on the timer's own long-lived worker thread (named
// "TKVDelayTimer"), timed on a time source (the default one unless given).
// Its state sits under its own mutex. Clear, and destruction, wait for a
// procedure already running (except when called from inside it); nothing runs
// once destruction has begun. Callers must not hold, while calling Clear, a
// lock the procedure takes.
//
// TMZModbusTimedoutTransacion calls its time-out procedure once when not
// released within its time; the worker holds a strong reference while it
// fires, taken only while another holder keeps the object (releases but the
// last decrement under the lock it is taken under), and the last release
// cancels the timer and waits for a firing already under way, so the
// procedure never sees an object being destroyed and the object goes once.
// The time runs from the first reference taken once construction is over
// (the creator's), so even a time-out of 0 fires only on an object someone
// holds.
#pragma once

#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "Korvane.Modbus.Utils.h"
#include "Korvane.NamedItems.h"
#include "Korvane.Timers.h"
#include "MZBasicComponent.h"
#include "MZServerSocket.h"
#include "RZValuePins.h"
#include "System.KeepAlive.h"
#include "WYDataPins.h"
#include "WYStreamOperations.h"
#include "WYValueNotify.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Wire records (packed; 16-bit fields in wire order, the accessors swap)

#pragma pack(push, 1)
struct TModOperationHeader {
  uint8_t DeviceID;
  uint8_t FunctionCode;
};
struct TModReadHeader {
  TModOperationHeader Header;
  uint16_t RawRegisterAddress;
  uint16_t RawCount;
  uint16_t GetRegisterAddress() const { return Swap16(RawRegisterAddress); }
  uint16_t GetCount() const { return Swap16(RawCount); }
};
struct TModWriteOneRegisterHeader {
  TModOperationHeader Header;
  uint16_t RawRegisterAddress;
  uint16_t RawValue;
  uint16_t GetRegisterAddress() const { return Swap16(RawRegisterAddress); }
  uint16_t GetValue() const { return Swap16(RawValue); }
};
struct TModWriteMultipleRegistersHeader {
  TModOperationHeader Header;
  uint16_t RawRegisterAddress;
  uint16_t RawCountItems;
  uint8_t CountBytes;
  uint16_t GetRegisterAddress() const { return Swap16(RawRegisterAddress); }
  uint16_t GetCountItems() const { return Swap16(RawCountItems); }
};
struct TModBusHeader {
  uint16_t TransactionID;
  uint16_t ProtocolID;
  uint16_t RecLength;
};
#pragma pack(pop)
static_assert(sizeof(TModOperationHeader) == 2);
static_assert(sizeof(TModReadHeader) == 6);
static_assert(sizeof(TModWriteOneRegisterHeader) == 6);
static_assert(sizeof(TModWriteMultipleRegistersHeader) == 7);
static_assert(sizeof(TModBusHeader) == 6);

// ---------------------------------------------------------------------------
// The Modbus stream and its pins

WY_RZ_STREAM(IRZKVModbusStream, IRZDataStream, "{C819E2D2-37C3-4322-996A-F56F3EE6780B}")

// Input of a device; several protocol outputs may join it.
class TKVRZModbusMultiSinkPin : public TWYRZMultiSinkPin {
  KV_CLASS(TKVRZModbusMultiSinkPin, TWYRZMultiSinkPin)
public:
  using TWYRZMultiSinkPin::TWYRZMultiSinkPin;
};
// An input taking the Modbus stream or byte buffers.
class TKVRZModbusOrBinaryMultiSinkPin : public TWYRZBinaryMultiSinkPin {
  KV_CLASS(TKVRZModbusOrBinaryMultiSinkPin, TWYRZBinaryMultiSinkPin)
public:
  using TWYRZBinaryMultiSinkPin::TWYRZBinaryMultiSinkPin;
};
// The Modbus output of a protocol.
class TKVRZModbusSourcePin : public TWYRZClockableSourcePin {
  KV_CLASS(TKVRZModbusSourcePin, TWYRZClockableSourcePin)
public:
  using TWYRZClockableSourcePin::TWYRZClockableSourcePin;
};
// An output joining Modbus or binary inputs.
class TKVRZModbusOrBinarySourcePin : public TWYRZBinarySourcePin {
  KV_CLASS(TKVRZModbusOrBinarySourcePin, TWYRZBinarySourcePin)
public:
  using TWYRZBinarySourcePin::TWYRZBinarySourcePin;
};

// ---------------------------------------------------------------------------
// Transactions

struct IMZModbusTransacion : IInterface {
  KV_GUID(IMZModbusTransacion, "{D00D162C-DA83-43EC-9D56-FBBDC75C005D}")
  virtual Ref<IWYDataBuffer> GetRequestBuffer() = 0;
  virtual void SetResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) = 0;
  virtual Ref<IWYDataBuffer> GetResponseBuffer() = 0;
};

class TMZModbusTransacion : public TInterfacedObject, public IMZModbusTransacion {
  KV_CLASS(TMZModbusTransacion, TInterfacedObject, IMZModbusTransacion)
public:
  explicit TMZModbusTransacion(const Ref<IWYDataBuffer>& ARequest);
  Ref<IWYDataBuffer> GetRequestBuffer() override { return FRequestBuffer; }
  void SetResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) override;
  Ref<IWYDataBuffer> GetResponseBuffer() override { return FResponseBuffer; }

private:
  Ref<IWYDataBuffer> FRequestBuffer;
  Ref<IWYDataBuffer> FResponseBuffer;
};

using TMZModbusTransactionOperation = TRZTypedSuppliedOperation<Ref<IMZModbusTransacion>>;

// ---------------------------------------------------------------------------
// Delay timer

struct IKVDelayTimer : IInterface {
  KV_GUID(IKVDelayTimer, "{54FCF6E1-1A92-4CCC-BE5C-924E6BA0B038}")
  virtual void Reset(int32_t ATime) = 0;
  virtual void Clear() = 0;
};

class TKVDelayTimer : public TInterfacedObject, public IKVDelayTimer {
  KV_CLASS(TKVDelayTimer, TInterfacedObject, IKVDelayTimer)
public:
  explicit TKVDelayTimer(const TProc<>& AProc, const Ref<ITimeSource>& ASource = nullptr);
  ~TKVDelayTimer() override;
  void BeforeDestruction() override;
  void Reset(int32_t ATime) override;
  void Clear() override;

private:
  class TWorker;
  friend class TWorker;
  // On the worker: runs the procedure when due; answers the next deadline
  // (INT64_MAX: idle), or -1 once stopped.
  int64_t Round(int64_t ANow);

  TProc<> FProc;
  Ref<ITimeSource> FSource;
  std::mutex FMutex;
  std::condition_variable FIdle;
  int64_t FDeadline = INT64_MAX;
  bool FRunning = false;
  bool FStopped = false;
  std::thread::id FRunner;
  Ref<TBasicThread> FThread;
};

struct IMZModbusTimedoutTransacion : IInterface {
  KV_GUID(IMZModbusTimedoutTransacion, "{B9095C7F-9A1E-45C0-80D3-82509DE4A989}")
  virtual Ref<IMZModbusTransacion> GetTransacion() = 0;
};

using TMZModbusTimeoutProc = TProc<const Ref<IMZModbusTimedoutTransacion>&>;

class TMZModbusTimedoutTransacion : public TInterfacedObject, public IMZModbusTimedoutTransacion {
  KV_CLASS_CUSTOM_IINTERFACE(TMZModbusTimedoutTransacion, TInterfacedObject, IMZModbusTimedoutTransacion)
public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return inherited::QueryInterface(IID, Obj); }
  // The first reference after construction arms the time-out.
  int32_t _AddRef() override;
  TMZModbusTimedoutTransacion(const Ref<IMZModbusTransacion>& ATransacion, int32_t ATimeout,
                              const TMZModbusTimeoutProc& AOnTimeout, const Ref<ITimeSource>& ASource = nullptr);
  void KV_EndConstruction() override;
  void BeforeDestruction() override;
  int32_t _Release() override;
  Ref<IMZModbusTransacion> GetTransacion() override { return FTransacion; }

private:
  struct TAlive {
    std::mutex Mutex;
    TMZModbusTimedoutTransacion* Owner = nullptr;
  };
  void Fire();

  Ref<IMZModbusTransacion> FTransacion;
  TMZModbusTimeoutProc FOnTimeout;
  std::shared_ptr<TAlive> FAlive;
  Ref<IKVDelayTimer> FTimer;
  int32_t FTimeout;
  std::atomic<bool> FConstructed{false};
  std::atomic<bool> FArmed{false};
};

// ---------------------------------------------------------------------------
// Item names and their pins
//
// A diagram stores a wire by the name of the pin at its far end
// ("Component.Pin", "Component.List.Pin" for a pin of a named list), and the
// pins of Modbus items (server items, client requests and the items of
// multi-item requests) are named after their item; an array item's pin list
// takes the item's name ("Access.Item3.Pin0"). So an item holds a name no pin
// and no pin list of its component other than its own holds:
// one added to its collection without a name is named DefaultNameBase() and
// the first number, from its index on, that no other item of the collection
// nor another pin or list of the component holds (in any case); one whose
// name is emptied is named so again; a rename to a name another pin or list
// of the component holds raises EComponentError, as a name another item of
// the collection holds does, and changes nothing (pins outside lists and
// lists share one set of names). While items are read from a stored form
// (TMZModbusItemsReading) names are taken as stored and nothing is named;
// once the outermost read of server items is over (the device's tables, or
// one item collection), each server item read without a name is named as an
// added one is, unless a wire still waiting to be joined names a pin of the
// component by the empty name those files wrote for such pins ("Device."):
// then the device's items keep their empty names and that wire joins the pin
// it joined before (one read while the device stands joins, as before, the
// first pin of the device it can). Client requests and their items read
// without a name keep the pin names they always had ("InputPin", "OutputPin",
// "ClockInputPin"), and arrays read without a name keep an unnamed list
// ("Access.Pin0"): the wires older files store name those, and still find
// them. Files stored before arrays' lists took names name every array's pins
// by their bare names ("Access.Pin2"); once the device access is loaded (in a
// diagram's read, after every item was read), each such wire still waiting
// joins the pin it joined then: the first list pin of that name in the order
// the pins were made (MZJoinBareListPinLinks).

// Whether a link waiting to be joined names a pin of AOwner with an empty pin
// part ("Device."); the waiting links stay as they were.
bool MZUnnamedPinLinkPending(TComponent* AOwner);
// Joins each waiting link that names a pin of AOwner by a bare pin name no
// pin answers ("Access.Pin1", as files stored the pins of arrays before their
// lists took names) to the first pin of a pin list of AOwner, in the order
// the pins were made, of that name; the other waiting links stay, in order.
void MZJoinBareListPinLinks(TComponent* AOwner);

// Set while a collection of Modbus items is read on this thread.
class TMZModbusItemsReading {
public:
  TMZModbusItemsReading();
  ~TMZModbusItemsReading();
  TMZModbusItemsReading(const TMZModbusItemsReading&) = delete;
  TMZModbusItemsReading& operator=(const TMZModbusItemsReading&) = delete;
  static bool Active();
};

class TMZModbusPinNamedItem : public TNamedPersistentItem {
  KV_CLASS(TMZModbusPinNamedItem, TNamedPersistentItem)
public:
  using TNamedPersistentItem::TNamedPersistentItem;
  // Names the item as an added one is when it has no name.
  void NameIfUnnamed();

protected:
  using TNamedPins = std::vector<std::pair<TRZBasicPin*, String>>;
  // The pins named after the item and the names they take under AName.
  virtual void NamedPins(const String& AName, TNamedPins& APins) const { (void)AName, (void)APins; }
  // The pin list that takes the item's name (an array's), or nullptr.
  virtual TRZBasicPinList* NamedList() const { return nullptr; }
  virtual String DefaultNameBase() const { return "Item"; }
  bool NameTakenInCollection(const String& AName) const override;
  // Renames the pins and the list; an emptied name is replaced by a free default one first.
  void NameChanged() override;
  // Runs ASend (a value out of the item's pins); false when a receiver freed
  // the component or deleted the item meanwhile (their memory stays until
  // this has left them, the item's first): the item then calls no handler
  // and sends no more.
  template <class F> bool SendKept(F&& ASend) {
    const TKeepAlive component(GetOwnerComponent());
    const TKeepAlive item(this);
    ASend();
    return !component.Freed() && !item.Freed();
  }

private:
  // Whether a pin or pin list of the component other than the item's own
  // holds a name its pins or its list would take under AName.
  bool PinNameTaken(const String& AName) const;
  String FreeName() const;
};

// A collection of Modbus items: an item added outside a read is named
// (NameIfUnnamed); its reads run under TMZModbusItemsReading, and with
// ANameOnRead the items read without a name are named once the outermost
// read is over.
template <class T, bool ANameOnRead = false> class TMZModbusItemCollection : public TTypedPersistentCollection<T> {
  KV_CLASS_INLINE(TMZModbusItemCollection, TTypedPersistentCollection<T>)
public:
  using TTypedPersistentCollection<T>::TTypedPersistentCollection;
  void SerializationRead(IReader* AReader) override {
    {
      TMZModbusItemsReading reading;
      TTypedPersistentCollection<T>::SerializationRead(AReader);
    }
    NameReadItems();
  }
  void ReadData(TReader* AReader) override {
    {
      TMZModbusItemsReading reading;
      TTypedPersistentCollection<T>::ReadData(AReader);
    }
    NameReadItems();
  }
  // Names the items without a name (outside a read).
  void NameUnnamedItems() {
    if (TMZModbusItemsReading::Active()) return;
    for (int32_t i = 0; i < this->GetCount(); ++i)
      if (auto* item = dynamic_cast<TMZModbusPinNamedItem*>(this->GetItem(i))) item->NameIfUnnamed();
  }

protected:
  void DoNotify(TLockPersistent* AItem1, TLockPersistent* AItem2, TPeristentOperation AAction) override {
    if (AAction == poAdded && !TMZModbusItemsReading::Active())
      if (auto* item = dynamic_cast<TMZModbusPinNamedItem*>(AItem1)) item->NameIfUnnamed();
    TTypedPersistentCollection<T>::DoNotify(AItem1, AItem2, AAction);
  }

private:
  void NameReadItems() {
    if constexpr (ANameOnRead)
      if (!TMZModbusItemsReading::Active() && !MZUnnamedPinLinkPending(this->GetOwnerComponent())) NameUnnamedItems();
  }
};

// ---------------------------------------------------------------------------
// Device tables and items
//
// A table starts at Address; its items follow one another from there, each
// taking GetAddressSize addresses (registers for register items, one bit for
// coils and digital inputs). Display names end in " [ Addr: n ]" while the
// item sits in a Modbus collection. Coils and holding registers hold a state
// pin: a Modbus write sets it and raises OnValueReceived (SetValue sets it
// without the event; the handler is stored and read under the device's
// lock, so it may be assigned while the device serves); digital inputs and
// input registers answer the last value on their input pin. Wide registers
// lay their 16-bit words out in MostSignificantWordFirst order (false: the
// lowest address holds bits 0-15); a read or write may start or end inside a
// wide item, a write then changes only the words it covers.

struct IMZModbusItemAddressSize : IInterface {
  KV_GUID(IMZModbusItemAddressSize, "{F4221C44-24D1-465E-BEA7-EDD72942284F}")
  virtual uint16_t GetAddressSize() = 0;
};

class TMZModbusNamedPersistentItem;

struct IMZModbusItemsAddress : IInterface {
  KV_GUID(IMZModbusItemsAddress, "{B69218E4-E737-4367-8951-D7123E072C4B}")
  virtual uint16_t GetItemAddress(TMZModbusNamedPersistentItem* AItem) = 0;
};

// Runs ASet(i) for each AItems[i] in order, each only while it and
// AComponent live. Their memory stays until the walk ends, so a handler that
// deletes an item takes that item's turn alone (no other is skipped or told
// twice, and an added one is not told), and one that frees AComponent ends
// the walk. False when AComponent was freed.
template <class TItem, class F> bool MZSetEachKept(TObject* AComponent, const std::vector<TItem*>& AItems, F&& ASet) {
  const TKeepAlive component(AComponent);
  struct TKept {
    std::deque<TKeepAlive> Scopes;
    ~TKept() {
      while (!Scopes.empty()) Scopes.pop_back(); // innermost first
    }
  } kept;
  for (TItem* item : AItems) kept.Scopes.emplace_back(item);
  for (size_t i = 0; i < AItems.size() && !component.Freed(); ++i)
    if (!kept.Scopes[i].Freed()) ASet(i);
  return !component.Freed();
}

// The items a write sets, each with its setting, gathered over the tables
// before any is set: what a handler adds or deletes moves no other item's
// address or value.
struct TMZModbusWriteSets {
  std::vector<TObject*> Items;
  std::vector<std::function<void()>> Sets;
  void Add(TObject* AItem, std::function<void()> ASet) {
    Items.push_back(AItem);
    Sets.push_back(std::move(ASet));
  }
};

// The register values of a write, in wire order, taken from the front.
struct TMZModbusValues : TMZModbusWriteSets {
  std::vector<uint16_t> Values;
  size_t Next = 0;
  size_t Left() const { return Values.size() - Next; }
  uint16_t Take() { return Values[Next++]; }
};
struct TMZModbusBits : TMZModbusWriteSets {
  std::vector<bool> Values;
  size_t Next = 0;
  size_t Left() const { return Values.size() - Next; }
  bool Take() { return Values[Next++]; }
};

class TMZModbusNamedPersistentItem : public TMZModbusPinNamedItem, public IMZModbusItemAddressSize {
  KV_CLASS(TMZModbusNamedPersistentItem, TMZModbusPinNamedItem, IMZModbusItemAddressSize)
public:
  using TMZModbusPinNamedItem::TMZModbusPinNamedItem;
  uint16_t GetAddressSize() override { return 1; }
  String GetDisplayName() const override;

protected:
  // The name shown while the item has none ("Coil", "16 bit Unsigned", ...).
  virtual String KindName() const { return ClassName(); }
  void NamedPins(const String& AName, TNamedPins& APins) const override;
  // The item's pin, named after the item.
  virtual TRZBasicPin* ItemPin() const { return nullptr; }
};

// Server items are named on read (see TMZModbusItemCollection).
template <class T> class TMZModbusTypedPersistentCollection : public TMZModbusItemCollection<T, true>,
                                                              public IMZModbusItemsAddress {
  using TItems = TMZModbusItemCollection<T, true>;
  KV_CLASS_INLINE(TMZModbusTypedPersistentCollection, TItems, IMZModbusItemsAddress)
public:
  using TItems::TItems;
  uint16_t GetItemAddress(TMZModbusNamedPersistentItem* AItem) override;
};

class TMZModbusDeviceCoil : public TMZModbusNamedPersistentItem {
  KV_CLASS(TMZModbusDeviceCoil, TMZModbusNamedPersistentItem)
public:
  explicit TMZModbusDeviceCoil(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                               const TProc<>& AOnChange = nullptr);
  TRZBoolStatePin* StatePin() const { return FStatePin.Get(); }
  TWYBooleanValueNotify OnValueReceived() const { return FLock->GetAccess()->Getter(FOnValueReceived); }
  void SetOnValueReceived(const TWYBooleanValueNotify& AValue) { FLock->GetAccess()->Setter(FOnValueReceived, AValue); }
  bool GetValue() const { return FStatePin->GetValue(); }
  void SetValue(bool AValue) { FStatePin->SetValue(AValue); }
  // A Modbus write: the pin, then the event.
  void WriteValue(bool AValue);

protected:
  String KindName() const override { return "Coil"; }
  String DefaultNameBase() const override { return "Coil"; }
  TRZBasicPin* ItemPin() const override { return FStatePin.Get(); }

private:
  Ref<TRZBoolStatePin> FStatePin;
  TWYBooleanValueNotify FOnValueReceived;
};

class TMZModbusDeviceDigitalInput : public TMZModbusNamedPersistentItem {
  KV_CLASS(TMZModbusDeviceDigitalInput, TMZModbusNamedPersistentItem)
public:
  explicit TMZModbusDeviceDigitalInput(TPersistent* AOwnerProperty = nullptr,
                                       const Ref<IChangeNotifyLock>& ALock = nullptr, const TProc<>& AOnChange = nullptr);
  TRZBoolSinkPin* InputPin() const { return FInputPin.Get(); }
  bool GetValue() const { return FInputPin->GetValue(); }

protected:
  String KindName() const override { return "Digital Input"; }
  String DefaultNameBase() const override { return "DigitalInput"; }
  TRZBasicPin* ItemPin() const override { return FInputPin.Get(); }

private:
  Ref<TRZBoolSinkPin> FInputPin;
};

// Register items: GetCountRegisters registers of 16 bits over the raw value
// (GetRegisterValue / SetRegisterValue, the low 16, 32 or 64 bits).
class TMZModbusServerBasicRegister : public TMZModbusNamedPersistentItem {
  KV_CLASS(TMZModbusServerBasicRegister, TMZModbusNamedPersistentItem)
public:
  using TMZModbusNamedPersistentItem::TMZModbusNamedPersistentItem;
  uint16_t GetAddressSize() override { return GetCountRegisters(); }
  virtual uint16_t GetCountRegisters() { return 0; }
  virtual uint64_t GetRegisterValue() { return 0; }
  // The word order (the word-order classes publish it).
  virtual bool WordOrderMSWFirst() const { return false; }
  // Writes the registers from AAddressOffset on (negative: the item lies past
  // the request's start) that fall in the request; the offset then moves past
  // this item.
  void GetCountRegisterValues(uint8_t*& AOutput, uint32_t& AAddress, uint32_t& ACount, int32_t& AAddressOffset);
};

class TMZModbusServerBasicHoldingRegister : public TMZModbusServerBasicRegister {
  KV_CLASS(TMZModbusServerBasicHoldingRegister, TMZModbusServerBasicRegister)
public:
  using TMZModbusServerBasicRegister::TMZModbusServerBasicRegister;
  virtual void SetRegisterValue(uint64_t) {}

protected:
  String DefaultNameBase() const override { return "HoldingRegister"; }

public:
  // Takes the values that fall on this item from the front of AValues and
  // adds its setting to them.
  void ProcessRegisterWrites(uint32_t& AAddress, int32_t& AAddressOffset, TMZModbusValues& AValues);
};
class TMZModbusServerBasicInputRegister : public TMZModbusServerBasicRegister {
  KV_CLASS(TMZModbusServerBasicInputRegister, TMZModbusServerBasicRegister)
public:
  using TMZModbusServerBasicRegister::TMZModbusServerBasicRegister;

protected:
  String DefaultNameBase() const override { return "InputRegister"; }
};

class TMZModbusServerBasic16BitHoldingRegister : public TMZModbusServerBasicHoldingRegister {
  KV_CLASS(TMZModbusServerBasic16BitHoldingRegister, TMZModbusServerBasicHoldingRegister)
public:
  using TMZModbusServerBasicHoldingRegister::TMZModbusServerBasicHoldingRegister;
  uint16_t GetCountRegisters() override { return 1; }
};
class TMZModbusServerBasic16BitInputRegister : public TMZModbusServerBasicInputRegister {
  KV_CLASS(TMZModbusServerBasic16BitInputRegister, TMZModbusServerBasicInputRegister)
public:
  using TMZModbusServerBasicInputRegister::TMZModbusServerBasicInputRegister;
  uint16_t GetCountRegisters() override { return 1; }
};

#define KV_MZ_WORD_ORDER_REGISTER(Name, Parent)                                                                    \
  class Name : public Parent {                                                                                     \
    KV_CLASS(Name, Parent)                                                                                         \
  public:                                                                                                          \
    using Parent::Parent;                                                                                          \
    bool MostSignificantWordFirst() const { return FLock->GetAccess()->Getter(FMostSignificantWordFirst); }        \
    void SetMostSignificantWordFirst(bool AValue) { FLock->GetAccess()->Setter(FMostSignificantWordFirst, AValue); } \
    bool WordOrderMSWFirst() const override { return MostSignificantWordFirst(); }                                 \
                                                                                                                   \
  private:                                                                                                         \
    bool FMostSignificantWordFirst = false;                                                                        \
  };
KV_MZ_WORD_ORDER_REGISTER(TMZModbusServerBasicWordOrderHoldingRegister, TMZModbusServerBasicHoldingRegister)
KV_MZ_WORD_ORDER_REGISTER(TMZModbusServerBasicWordOrderInputRegister, TMZModbusServerBasicInputRegister)
#undef KV_MZ_WORD_ORDER_REGISTER

#define KV_MZ_SIZED_REGISTER(Name, Parent, Count)                                                                  \
  class Name : public Parent {                                                                                     \
    KV_CLASS(Name, Parent)                                                                                         \
  public:                                                                                                          \
    using Parent::Parent;                                                                                          \
    uint16_t GetCountRegisters() override { return Count; }                                                        \
  };
KV_MZ_SIZED_REGISTER(TMZModbusServerBasic32BitHoldingRegister, TMZModbusServerBasicWordOrderHoldingRegister, 2)
KV_MZ_SIZED_REGISTER(TMZModbusServerBasic64BitHoldingRegister, TMZModbusServerBasicWordOrderHoldingRegister, 4)
KV_MZ_SIZED_REGISTER(TMZModbusServerBasic32BitInputRegister, TMZModbusServerBasicWordOrderInputRegister, 2)
KV_MZ_SIZED_REGISTER(TMZModbusServerBasic64BitInputRegister, TMZModbusServerBasicWordOrderInputRegister, 4)
#undef KV_MZ_SIZED_REGISTER

namespace detail {
// Raw bits of a register value and back: integers keep their low bits (a
// 16-bit signed value is sign-extended on the way in), floats their IEEE bits.
template <class TValue, class TWire> uint64_t MZToRaw(const TValue& AValue) {
  if constexpr (std::is_floating_point_v<TWire>) {
    const TWire wire = TWire(AValue);
    return std::bit_cast<std::conditional_t<sizeof(TWire) == 4, uint32_t, uint64_t>>(wire);
  } else {
    return uint64_t(std::make_unsigned_t<TWire>(TWire(AValue)));
  }
}
template <class TValue, class TWire> TValue MZFromRaw(uint64_t ARaw) {
  if constexpr (std::is_floating_point_v<TWire>) {
    return TValue(std::bit_cast<TWire>(std::conditional_t<sizeof(TWire) == 4, uint32_t, uint64_t>(ARaw)));
  } else {
    return TValue(TWire(std::make_unsigned_t<TWire>(ARaw)));
  }
}
} // namespace detail

// A holding register over a state pin of TValue whose wire form is TWire.
template <class TBase, class TPin, class TValue, class TWire, class TNotify>
class TMZModbusServerHoldingRegisterT : public TBase {
  KV_CLASS_INLINE(TMZModbusServerHoldingRegisterT, TBase)
public:
  explicit TMZModbusServerHoldingRegisterT(TPersistent* AOwnerProperty = nullptr,
                                           const Ref<IChangeNotifyLock>& ALock = nullptr,
                                           const TProc<>& AOnChange = nullptr)
      : TBase(AOwnerProperty, ALock, AOnChange),
        FStatePin(TPin::Create(this->GetOwnerComponent(), Ref<IBasicLock>(this->FLock.Get()))) {}
  TPin* StatePin() const { return FStatePin.Get(); }
  TNotify OnValueReceived() const { return this->FLock->GetAccess()->Getter(FOnValueReceived); }
  void SetOnValueReceived(const TNotify& AValue) { this->FLock->GetAccess()->Setter(FOnValueReceived, AValue); }
  TValue GetValue() const { return FStatePin->GetValue(); }
  void SetValue(const TValue& AValue) { FStatePin->SetValue(AValue); }
  uint64_t GetRegisterValue() override { return detail::MZToRaw<TValue, TWire>(FStatePin->GetValue()); }
  void SetRegisterValue(uint64_t ARaw) override {
    if (!this->SendKept([&] { FStatePin->SetValue(detail::MZFromRaw<TValue, TWire>(ARaw)); })) return;
    if (TNotify event = OnValueReceived()) event(this, TWire(FStatePin->GetValue()));
  }

protected:
  TRZBasicPin* ItemPin() const override { return FStatePin.Get(); }

private:
  Ref<TPin> FStatePin;
  TNotify FOnValueReceived;
};

// An input register over an input pin of TValue whose wire form is TWire.
template <class TBase, class TPin, class TValue, class TWire>
class TMZModbusServerInputRegisterT : public TBase {
  KV_CLASS_INLINE(TMZModbusServerInputRegisterT, TBase)
public:
  explicit TMZModbusServerInputRegisterT(TPersistent* AOwnerProperty = nullptr,
                                         const Ref<IChangeNotifyLock>& ALock = nullptr,
                                         const TProc<>& AOnChange = nullptr)
      : TBase(AOwnerProperty, ALock, AOnChange),
        FInputPin(TPin::Create(this->GetOwnerComponent(), Ref<IBasicLock>(this->FLock.Get()))) {}
  TPin* InputPin() const { return FInputPin.Get(); }
  TValue GetValue() const { return FInputPin->GetValue(); }
  uint64_t GetRegisterValue() override { return detail::MZToRaw<TValue, TWire>(FInputPin->GetValue()); }

protected:
  TRZBasicPin* ItemPin() const override { return FInputPin.Get(); }

private:
  Ref<TPin> FInputPin;
};

#define KV_MZ_HOLDING_REGISTER(Name, Base, Pin, Value, Wire, Notify, Kind)                                         \
  class Name : public TMZModbusServerHoldingRegisterT<Base, Pin, Value, Wire, Notify> {                            \
    using TTemplate = TMZModbusServerHoldingRegisterT<Base, Pin, Value, Wire, Notify>;                             \
    KV_CLASS(Name, TTemplate)                                                                                      \
  public:                                                                                                          \
    using TTemplate::TTemplate;                                                                                    \
                                                                                                                   \
  protected:                                                                                                       \
    String KindName() const override { return Kind; }                                                              \
  };
#define KV_MZ_INPUT_REGISTER(Name, Base, Pin, Value, Wire, Kind)                                                   \
  class Name : public TMZModbusServerInputRegisterT<Base, Pin, Value, Wire> {                                      \
    using TTemplate = TMZModbusServerInputRegisterT<Base, Pin, Value, Wire>;                                       \
    KV_CLASS(Name, TTemplate)                                                                                      \
  public:                                                                                                          \
    using TTemplate::TTemplate;                                                                                    \
                                                                                                                   \
  protected:                                                                                                       \
    String KindName() const override { return Kind; }                                                              \
  };

KV_MZ_HOLDING_REGISTER(TMZModbusServerHoldingRegister16BitUnsigned, TMZModbusServerBasic16BitHoldingRegister,
                       TRZCardinalStatePin, uint32_t, uint16_t, TWYUInt16ValueNotify, "16 bit Unsigned")
KV_MZ_HOLDING_REGISTER(TMZModbusServerHoldingRegister16BitInteger, TMZModbusServerBasic16BitHoldingRegister,
                       TRZIntegerStatePin, int32_t, int16_t, TWYInt16ValueNotify, "16 bit Integer")
KV_MZ_HOLDING_REGISTER(TMZModbusServerHoldingRegister32BitUnsigned, TMZModbusServerBasic32BitHoldingRegister,
                       TRZCardinalStatePin, uint32_t, uint32_t, TWYUnsignedValueNotify, "32 bit Unsigned")
KV_MZ_HOLDING_REGISTER(TMZModbusServerHoldingRegister32BitInteger, TMZModbusServerBasic32BitHoldingRegister,
                       TRZIntegerStatePin, int32_t, int32_t, TWYIntegerValueNotify, "32 bit Integer")
KV_MZ_HOLDING_REGISTER(TMZModbusServerHoldingRegister32BitFloat, TMZModbusServerBasic32BitHoldingRegister,
                       TRZFloatStatePin, float, float, TWYFloatValueNotify, "32 bit Float")
KV_MZ_HOLDING_REGISTER(TMZModbusServerHoldingRegister64BitUnsigned, TMZModbusServerBasic64BitHoldingRegister,
                       TRZUInt64StatePin, uint64_t, uint64_t, TWYUInt64ValueNotify, "64 bit Unsigned")
KV_MZ_HOLDING_REGISTER(TMZModbusServerHoldingRegister64BitInteger, TMZModbusServerBasic64BitHoldingRegister,
                       TRZInt64StatePin, int64_t, int64_t, TWYInt64ValueNotify, "64 bit Integer")
KV_MZ_HOLDING_REGISTER(TMZModbusServerHoldingRegister64BitFloat, TMZModbusServerBasic64BitHoldingRegister,
                       TRZRealStatePin, double, double, TWYRealValueNotify, "64 bit Float(Real)")
KV_MZ_INPUT_REGISTER(TMZModbusServerInputRegister16BitUnsigned, TMZModbusServerBasic16BitInputRegister,
                     TRZCardinalSinkPin, uint32_t, uint16_t, "16 bit Unsigned")
KV_MZ_INPUT_REGISTER(TMZModbusServerInputRegister16BitInteger, TMZModbusServerBasic16BitInputRegister,
                     TRZIntegerSinkPin, int32_t, int16_t, "16 bit Integer")
KV_MZ_INPUT_REGISTER(TMZModbusServerInputRegister32BitUnsigned, TMZModbusServerBasic32BitInputRegister,
                     TRZCardinalSinkPin, uint32_t, uint32_t, "32 bit Unsigned")
KV_MZ_INPUT_REGISTER(TMZModbusServerInputRegister32BitInteger, TMZModbusServerBasic32BitInputRegister,
                     TRZIntegerSinkPin, int32_t, int32_t, "32 bit Integer")
KV_MZ_INPUT_REGISTER(TMZModbusServerInputRegister32BitFloat, TMZModbusServerBasic32BitInputRegister,
                     TRZFloatSinkPin, float, float, "32 bit Float")
KV_MZ_INPUT_REGISTER(TMZModbusServerInputRegister64BitUnsigned, TMZModbusServerBasic64BitInputRegister,
                     TRZUInt64SinkPin, uint64_t, uint64_t, "64 bit Unsigned")
KV_MZ_INPUT_REGISTER(TMZModbusServerInputRegister64BitInteger, TMZModbusServerBasic64BitInputRegister,
                     TRZInt64SinkPin, int64_t, int64_t, "64 bit Integer")
KV_MZ_INPUT_REGISTER(TMZModbusServerInputRegister64BitFloat, TMZModbusServerBasic64BitInputRegister,
                     TRZRealSinkPin, double, double, "64 bit Float")
#undef KV_MZ_HOLDING_REGISTER
#undef KV_MZ_INPUT_REGISTER

class TMZModbusCoils : public TMZModbusTypedPersistentCollection<TMZModbusDeviceCoil> {
  KV_CLASS(TMZModbusCoils, TMZModbusTypedPersistentCollection<TMZModbusDeviceCoil>)
public:
  using TMZModbusTypedPersistentCollection<TMZModbusDeviceCoil>::TMZModbusTypedPersistentCollection;
};
class TMZModbusDigitalInputs : public TMZModbusTypedPersistentCollection<TMZModbusDeviceDigitalInput> {
  KV_CLASS(TMZModbusDigitalInputs, TMZModbusTypedPersistentCollection<TMZModbusDeviceDigitalInput>)
public:
  using TMZModbusTypedPersistentCollection<TMZModbusDeviceDigitalInput>::TMZModbusTypedPersistentCollection;
};
class TMZModbusHoldingRegisters : public TMZModbusTypedPersistentCollection<TMZModbusServerBasicHoldingRegister> {
  KV_CLASS(TMZModbusHoldingRegisters, TMZModbusTypedPersistentCollection<TMZModbusServerBasicHoldingRegister>)
public:
  using TMZModbusTypedPersistentCollection<TMZModbusServerBasicHoldingRegister>::TMZModbusTypedPersistentCollection;
};
class TMZModbusInputRegisters : public TMZModbusTypedPersistentCollection<TMZModbusServerBasicInputRegister> {
  KV_CLASS(TMZModbusInputRegisters, TMZModbusTypedPersistentCollection<TMZModbusServerBasicInputRegister>)
public:
  using TMZModbusTypedPersistentCollection<TMZModbusServerBasicInputRegister>::TMZModbusTypedPersistentCollection;
};

// Tables: the device calls them in collection order; each takes part only
// when the request's current address is at or past its Address and it is of
// the requested kind, and advances the address (and lowers the count) by
// what it served, so a request runs on from one table into the next.
class TMZModbusServerBasicTable : public TNamedPersistentItem {
  KV_CLASS(TMZModbusServerBasicTable, TNamedPersistentItem)
public:
  using TNamedPersistentItem::TNamedPersistentItem;
  virtual bool HandleExtendedResponse(const Ref<IMZModbusTransacion>&) { return false; }
  virtual void ProcessBitsCount(bool, uint32_t&, uint32_t&) {}
  virtual void ProcessBitReads(bool, uint8_t*&, uint32_t&, uint32_t&, uint8_t&) {}
  virtual void ProcessRegistersCount(bool, uint32_t&, uint32_t&) {}
  virtual void ProcessRegisterReads(bool, uint8_t*&, uint32_t&, uint32_t&) {}
  virtual void ProcessRegisterWrites(uint32_t&, TMZModbusValues&) {}
  virtual void ProcessCoilWrites(uint32_t&, TMZModbusBits&) {}
  // Names the table's items that have no name (outside a read).
  virtual void NameUnnamedItems() {}
};

class TMZModbusServerBasicAddressTable : public TMZModbusServerBasicTable {
  KV_CLASS(TMZModbusServerBasicAddressTable, TMZModbusServerBasicTable)
public:
  using TMZModbusServerBasicTable::TMZModbusServerBasicTable;
  uint16_t Address() const { return FLock->GetAccess()->Getter(FAddress); }
  void SetAddress(uint16_t AValue) { FLock->GetAccess()->Setter(FAddress, AValue); }

protected:
  // Claims what of [AAddress, AAddress + ACount) this table of ASize addresses holds.
  void Claim(uint32_t ASize, uint32_t& AAddress, uint32_t& ACount);
  uint16_t FAddress = 0;
};

class TMZModbusDeviceTableCoils : public TMZModbusServerBasicAddressTable {
  KV_CLASS(TMZModbusDeviceTableCoils, TMZModbusServerBasicAddressTable)
public:
  using TMZModbusServerBasicAddressTable::TMZModbusServerBasicAddressTable;
  TMZModbusCoils* Coils() const { return FCoils.Get(); }
  void SetCoils(TMZModbusCoils* AValue) { FCoils->Assign(AValue); }
  String GetDisplayName() const override { return "Coils"; }
  void ProcessBitsCount(bool AIsInputBits, uint32_t& AAddress, uint32_t& ACount) override;
  void ProcessBitReads(bool AIsInputBits, uint8_t*& AOutput, uint32_t& ACount, uint32_t& AAddress,
                       uint8_t& AOffset) override;
  void ProcessCoilWrites(uint32_t& AAddress, TMZModbusBits& AValues) override;
  void NameUnnamedItems() override { FCoils->NameUnnamedItems(); }

private:
  TOwnedMember<TMZModbusCoils> FCoils{this, FLock};
};

class TMZModbusDeviceTableDigitalInputs : public TMZModbusServerBasicAddressTable {
  KV_CLASS(TMZModbusDeviceTableDigitalInputs, TMZModbusServerBasicAddressTable)
public:
  using TMZModbusServerBasicAddressTable::TMZModbusServerBasicAddressTable;
  TMZModbusDigitalInputs* DigitalInputs() const { return FDigitalInputs.Get(); }
  void SetDigitalInputs(TMZModbusDigitalInputs* AValue) { FDigitalInputs->Assign(AValue); }
  String GetDisplayName() const override { return "Digital Inputs"; }
  void ProcessBitsCount(bool AIsInputBits, uint32_t& AAddress, uint32_t& ACount) override;
  void ProcessBitReads(bool AIsInputBits, uint8_t*& AOutput, uint32_t& ACount, uint32_t& AAddress,
                       uint8_t& AOffset) override;
  void NameUnnamedItems() override { FDigitalInputs->NameUnnamedItems(); }

private:
  TOwnedMember<TMZModbusDigitalInputs> FDigitalInputs{this, FLock};
};

class TMZModbusDeviceTableHoldingRegisters : public TMZModbusServerBasicAddressTable {
  KV_CLASS(TMZModbusDeviceTableHoldingRegisters, TMZModbusServerBasicAddressTable)
public:
  using TMZModbusServerBasicAddressTable::TMZModbusServerBasicAddressTable;
  TMZModbusHoldingRegisters* Registers() const { return FRegisters.Get(); }
  void SetRegisters(TMZModbusHoldingRegisters* AValue) { FRegisters->Assign(AValue); }
  String GetDisplayName() const override { return "Holding Registers"; }
  void ProcessRegistersCount(bool AIsInputRegisters, uint32_t& AAddress, uint32_t& ACount) override;
  void ProcessRegisterReads(bool AIsInputRegisters, uint8_t*& AOutput, uint32_t& ACount, uint32_t& AAddress) override;
  void ProcessRegisterWrites(uint32_t& AAddress, TMZModbusValues& AValues) override;
  void NameUnnamedItems() override { FRegisters->NameUnnamedItems(); }

private:
  TOwnedMember<TMZModbusHoldingRegisters> FRegisters{this, FLock};
};

class TMZModbusDeviceTableInputRegisters : public TMZModbusServerBasicAddressTable {
  KV_CLASS(TMZModbusDeviceTableInputRegisters, TMZModbusServerBasicAddressTable)
public:
  using TMZModbusServerBasicAddressTable::TMZModbusServerBasicAddressTable;
  TMZModbusInputRegisters* Registers() const { return FRegisters.Get(); }
  void SetRegisters(TMZModbusInputRegisters* AValue) { FRegisters->Assign(AValue); }
  String GetDisplayName() const override { return "Input Registers"; }
  void ProcessRegistersCount(bool AIsInputRegisters, uint32_t& AAddress, uint32_t& ACount) override;
  void ProcessRegisterReads(bool AIsInputRegisters, uint8_t*& AOutput, uint32_t& ACount, uint32_t& AAddress) override;
  void NameUnnamedItems() override { FRegisters->NameUnnamedItems(); }

private:
  TOwnedMember<TMZModbusInputRegisters> FRegisters{this, FLock};
};

// Its reads run under TMZModbusItemsReading; once the outermost is over, the
// items of every table read without a name are named.
class TMZModbusTables : public TTypedPersistentCollection<TMZModbusServerBasicTable> {
  KV_CLASS(TMZModbusTables, TTypedPersistentCollection<TMZModbusServerBasicTable>)
public:
  using TTypedPersistentCollection<TMZModbusServerBasicTable>::TTypedPersistentCollection;
  void SerializationRead(IReader* AReader) override;
  void ReadData(TReader* AReader) override;

private:
  void NameReadItems();
};

// ---------------------------------------------------------------------------
// The device ("Modbus Local Device(Slave)")
//
// Serves requests for its ID (1..247) from its tables and sends the answered
// transaction back up the wire it came from. Answers: a read quantity of 0 or
// above 2000 bits / 125 registers, a start address in no table of the
// requested kind, a read or write running past address 65535 (items a
// table lays out beyond it are never served), and a write (5, 6, 15, 16)
// not wholly covered by items (then nothing changes) answer exception 02;
// an unknown function 01; a request shorter than its fixed part, or a 15/16
// whose length is not
// 7 + CountBytes, whose CountBytes does not match its quantity or whose
// quantity is above 1968 coils / 123 registers, 03. Write
// Single Coil takes any non-zero value as on and echoes it; a write of
// quantity 0 answers with quantity 0; another unit and unit 0 (also for a
// device whose ID is 0) get no answer, and nothing is written. A written
// item's OnValueReceived, or a receiver of its state pin, that frees the
// device ends the write: the items after it are neither set nor told (nor
// that item's handler, after its pin), and no answer is sent. A write falls
// on the items the tables hold when it arrives: one that a handler deletes
// meanwhile is neither set nor told, one that it adds gets nothing, and the
// others are set and told once, each with its own value.

class TMZModbusDevice : public TLockComponent {
  KV_CLASS(TMZModbusDevice, TLockComponent)
public:
  explicit TMZModbusDevice(TComponent* AOwner = nullptr);
  TKVRZModbusMultiSinkPin* ModbusInputPin() const { return FModbusInputPin.Get(); }
  uint8_t ID() const { return FLock->GetAccess()->Getter(FID); }
  void SetID(uint8_t AValue) { FLock->GetAccess()->Setter(FID, AValue); }
  TMZModbusTables* Tables() const { return FTables.Get(); }
  void SetTables(TMZModbusTables* AValue) { FTables->Assign(AValue); }

  // Serves one request; AReplyPin is where the answer goes (nil: nowhere).
  void HandleResponse(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction);

private:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS);
  void HandleReadBoolean(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction, const uint8_t* ARequest,
                         uint32_t ASize);
  void HandleReadRegisters(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction,
                           const uint8_t* ARequest, uint32_t ASize);
  void HandleWriteCoils(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction, const uint8_t* ARequest,
                        uint32_t ASize);
  void HandleWriteRegisters(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction,
                            const uint8_t* ARequest, uint32_t ASize);
  // Writes AValues into the tables from AAddress on: the items the write
  // falls on as the tables held them then, each set and told once unless a
  // handler deleted it meanwhile; false when one freed the device (the rest
  // is not written).
  template <class TValues>
  bool WriteTables(uint32_t AAddress, TValues& AValues, void (TMZModbusServerBasicTable::*AWrite)(uint32_t&, TValues&));
  // Addresses of [AAddress, AAddress + ACount) the tables of the kind hold, from AAddress on.
  uint32_t Covered(bool ABits, bool AInput, uint32_t AAddress, uint32_t ACount);
  void RespondException(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction, uint8_t ACode,
                        const uint8_t* ARequest);
  void RespondData(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction,
                   const std::vector<uint8_t>& AResponse);

  Ref<TKVRZModbusMultiSinkPin> FModbusInputPin;
  uint8_t FID = 1;
  TOwnedMember<TMZModbusTables> FTables{this, FLock, [this] { NotifyProp(); }};
};

// ---------------------------------------------------------------------------
// Server protocols
//
// Each cuts requests out of the bytes on InputPin, sends each as a
// transaction out of ModbusOutputPin to the devices and transmits the answer
// that comes back. Raw: one buffer is one message, answers leave OutputPin
// unchanged. Serial: RTU frames end by silence alone (PacketDetectInterval ms
// without bytes; a frame whose CRC fails is dropped), ASCII frames at their
// CR LF; answers are framed the same way. The RTU accumulator holds at most
// 256 bytes (a longer frame is dropped whole), the ASCII one at most 513
// characters (beyond: everything before the last ':' goes). Destruction
// parts the pins and stops the serial timer, then waits under a stop section
// for a delivery under way (also one begun before the pins were parted) and
// closes the lock inside it, so nothing is processed while a protocol goes.

class TMZModbusServerBasicProtocol : public TMZBasicBinaryInOutComponent {
  KV_CLASS(TMZModbusServerBasicProtocol, TMZBasicBinaryInOutComponent)
public:
  explicit TMZModbusServerBasicProtocol(TComponent* AOwner = nullptr);
  // Parts the pins while the handlers still stand.
  void BeforeDestruction() override;
  TKVRZModbusSourcePin* ModbusOutputPin() const { return FModbusOutputPin.Get(); }

protected:
  virtual void SendResponse(const Ref<IWYDataBuffer>& AResponse) = 0;
  // A request to the devices.
  void SendRequest(const Ref<IMZModbusTransacion>& ATransaction);
  Ref<TKVRZModbusSourcePin> FModbusOutputPin;
};

class TMZModbusServerRawProtocol : public TMZModbusServerBasicProtocol {
  KV_CLASS(TMZModbusServerRawProtocol, TMZModbusServerBasicProtocol)
public:
  using TMZModbusServerBasicProtocol::TMZModbusServerBasicProtocol;

protected:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  void SendResponse(const Ref<IWYDataBuffer>& AResponse) override;
};

class TMZModbusServerSerialProtocol : public TMZModbusServerBasicProtocol {
  KV_CLASS(TMZModbusServerSerialProtocol, TMZModbusServerBasicProtocol)
public:
  static constexpr uint32_t MaxRTUFrame = 256;
  static constexpr uint32_t MaxAsciiFrame = 513;
  // ASource: where the silence is timed (the default time source when nil).
  explicit TMZModbusServerSerialProtocol(TComponent* AOwner = nullptr, const Ref<ITimeSource>& ASource = nullptr);
  void BeforeDestruction() override;
  uint32_t PacketDetectInterval() const { return FLock->GetAccess()->Getter(FPacketDetectInterval); }
  void SetPacketDetectInterval(uint32_t AValue) { FLock->GetAccess()->Setter(FPacketDetectInterval, AValue); }
  TMZModbusSerialFormat Format() const { return FLock->GetAccess()->Getter(FFormat); }
  void SetFormat(TMZModbusSerialFormat AValue) { FLock->GetAccess()->Setter(FFormat, AValue); }
  // Bytes waiting in the accumulator.
  uint32_t Accumulated() {
    Ref<ILockSection> hold = FLock->ReadLock();
    return FBufferAccumulator->GetSize();
  }

protected:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  void SendResponse(const Ref<IWYDataBuffer>& AResponse) override;

private:
  void TryProcessAcumulattor();
  void TryProcessAsciiAcumulattor();

  uint32_t FPacketDetectInterval = 100;
  TMZModbusSerialFormat FFormat = TMZModbusSerialFormat::RTU;
  Ref<IWYBlockBuffer> FBufferAccumulator;
  bool FOverflow = false;
  Ref<IKVDelayTimer> FReceivingTimer;
  Ref<IMZModbusTransacion> FCurrentTransaction;
};

// The TCP protocol ("Modbus Server(Slave) TCP/IP Protocol"): one record per
// connection of the server socket before it (keyed by the connection's
// client socket), plus one for plain bytes on InputPin, whose answers leave
// OutputPin. A record reassembles MBAP frames, remembers each request's
// transaction identifier (echoed byte for byte) and sends the answer on its
// connection. A connection's answers leave in order on a sender thread of its
// own, so a peer that does not read stalls no other connection; one whose
// unsent answers would pass MaxOutgoing bytes is closed and its record
// dropped with them (answers queued when a record goes otherwise, as at
// destruction, still leave). A header with a ProtocolID other than 0 or a
// RecLength outside 2..254 closes that connection and drops its record (the
// plain-byte record is emptied instead, as it is by an end-stop on InputPin:
// the plain bytes' link ended; that end-stop, which a disabled server socket
// sends for its connections in place of their disconnects, also drops every
// connection's record); a record keeps at most 64 unanswered
// requests, the oldest dropped first. Modbus has no authentication: the
// server socket in front binds the loopback address unless told otherwise.
// Destruction parts the pins, waits for the closes under way, then waits
// under a stop section for a delivery under way (also one begun before the
// pins were parted) and closes the lock inside it.
class TMZModbusServerTCPProtocol : public TLockComponent {
  KV_CLASS(TMZModbusServerTCPProtocol, TLockComponent)
public:
  static constexpr size_t MaxPending = 64;
  static constexpr size_t MaxOutgoing = 64 * 1024;
  explicit TMZModbusServerTCPProtocol(TComponent* AOwner = nullptr);
  ~TMZModbusServerTCPProtocol() override;
  void BeforeDestruction() override;
  TKVRZTransactionOrBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  TWYRZBinarySourcePin* OutputPin() const { return FOutputPin.Get(); }
  TKVRZModbusSourcePin* ModbusOutputPin() const { return FModbusOutputPin.Get(); }
  // Connection records held (the plain-byte one included once used).
  size_t ConnectionCount();

private:
  struct TOutgoing;
  struct TConnection;
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS);
  TRZNotifyResult PacketSourceDispatch(WY_RZ_HANDLER_ARGS);
  void AddBuffer(const Ref<IMZClientSocket>& ASocket, const Ref<IWYDataBuffer>& AData);
  // Under FMutex: forgets a connection's record, its unsent answers with it.
  void Drop(IMZClientSocket* ASocket);
  // Under FMutex: closes a connection on the closer thread.
  void CloseLater(const Ref<IMZClientSocket>& ASocket);

  Ref<TKVRZTransactionOrBinarySinkPin> FInputPin;
  Ref<TWYRZBinarySourcePin> FOutputPin;
  Ref<TKVRZModbusSourcePin> FModbusOutputPin;
  std::recursive_mutex FMutex;
  std::map<IMZClientSocket*, std::shared_ptr<TConnection>> FConnections;
  // Closes refused connections off their receive thread (a connection
  // closed from inside its own receive call would wait for itself).
  Ref<IProcessingThread> FCloser;
};

namespace MZModbus {
void RegisterPkg();
}

} // namespace Korvane
