// The OPC DA client components. TMZOPCRemoteServer ("Remote OPC Server")
// connects to one server (ServerName: its ProgID; ComputerName "", blanks or
// "LOCAL" for this computer) and holds groups; each TMZOPCGroup becomes one
// server group with its UpdateRate and holds points; each point is one OPC
// item with a pin (write points: an input pin, read points: an output pin,
// read-write points: a state pin), named after the point (wires into a
// point name its pin; see TMZOPCPoint).
//
// Connect raises "Exception : Failed to Connect to Server - <cause>" and
// leaves the component disconnected; Loaded connects at run time and
// reports a failure once through OnError instead of raising. A server
// shutdown (handled on the main thread, whichever thread the server asks on)
// leaves the component disconnected and every group inactive, its group
// object dropped, so the next Connect creates groups and items anew.
// Failed writes (with their HRESULT), writes to an inactive group and writes
// through a point without an item in its group (no item name, or its group
// made again without it) reach OnError, on the main thread, and send nothing;
// without a handler nothing is raised (writes run on pin threads).
//
// Read points subscribe with version 2.0 callbacks, and with version 1.0
// advice when the group takes no further callback; values arrive on the
// server's calling thread and go to the pin from there; a value that does not
// convert to the point's kind is dropped. A read point's callbacks are cut
// off when its group deactivates (Disconnect, a re-created group, Enabled
// false), when the server shuts down and when the point or its group is
// freed: the subscription is ended, later callbacks reach nothing, and each
// of these waits for a callback already inside the point (on another
// thread) to return, so none runs on a freed point. A callback's own thread
// does not wait for itself (a handler, or a receiver of the point's pin,
// may free its group or the component: a receiver's free ends the value
// there, before the point's handler); callers must not
// hold the component's lock then, nor may a data handler wait for a thread
// that is freeing the group. A group that is freed while active is
// deactivated first, and so removed from the server.
#pragma once

#include <concepts>
#include <memory>
#include <type_traits>

#include "Korvane.Attributes.h"
#include "Korvane.NamedItems.h"
#include "Korvane.Types.h"
#include "MZModbus.h"
#include "MZOPCUtils.h"
#include "RZValuePins.h"
#include "WYTypes.h"

namespace Korvane {

class TMZOPCGroup;
class TMZOPCRemoteServer;

// The process-wide client handle counter: answers it, then counts on (from 0).
uint32_t GetClientID();

// A point's pin takes the point's name, which no other pin of the component
// holds (as the Modbus items' names): a point added without a name is named
// "Point" and a free number, a rename onto another point's name (in any
// group) is refused, and points read from a stored form keep their names
// (an unnamed one keeps its pin's own name, which older files' wires name).
class TMZOPCPoint : public TMZModbusPinNamedItem {
  KV_CLASS(TMZOPCPoint, TMZModbusPinNamedItem)
public:
  explicit TMZOPCPoint(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                       const TProc<>& AOnChange = nullptr);

  String ItemName() const { return FLock->GetAccess()->Getter(FItemName); }
  virtual void SetItemName(const String& AValue);
  virtual void DoShutdownEvent() {}
  virtual void DoActivate();
  virtual void DoDeactivate() {}
  virtual bool IsBestFit(WORD AType, bool AHasRead, bool AHasWrite);
  // Sends AValue to the point's item; a write while the group is inactive,
  // or while the point has no item in it, is dropped and reported.
  void WriteValue(const OleVariant& AValue);
  // The group is going (or went): the point's item handle is no more.
  void ForgetItem() { FItemAdded = false; }

  TMZOPCGroup* Group() const;
  TMZOPCRemoteServer* Server() const;
  uint32_t ClientHandle() const { return FClientHandle; }
  WORD ItemType() const { return FItemType; }

protected:
  String DefaultNameBase() const override { return "Point"; }
  String FItemName;
  // Set when the group (re)creates the item, read by writes on pin threads.
  std::atomic<WORD> FItemType{0};
  std::atomic<uint32_t> FItemHandle{0};
  // Whether FItemHandle is the item's in the group as it stands.
  std::atomic<bool> FItemAdded{false};
  uint32_t FClientHandle;
};

class TMZOPCPoints : public TMZModbusItemCollection<TMZOPCPoint> {
  KV_CLASS(TMZOPCPoints, TMZModbusItemCollection<TMZOPCPoint>)
public:
  using TMZModbusItemCollection<TMZOPCPoint>::TMZModbusItemCollection;
};

class TMZOPCBasicReadPoint : public TMZOPCPoint {
  KV_CLASS(TMZOPCBasicReadPoint, TMZOPCPoint)
public:
  using TMZOPCPoint::TMZOPCPoint;
  void BeforeDestruction() override;
  void DoActivate() override;
  void DoDeactivate() override;
  void DoShutdownEvent() override;
  virtual void UpdatePin(const OleVariant& AValue) = 0;
  // After UpdatePin, with what arrived.
  virtual void DataChanged(const OleVariant&, TDateTime, WORD) {}
  TDateTime TimeStamp() const { return FLock->GetAccess()->Getter(FTimeStamp); }
  WORD Quality() const { return FLock->GetAccess()->Getter(FQuality); }
  // Which subscription the point got: 2, 1, or 0 (none).
  int32_t SubscriptionVersion() const;

private:
  // Admits the subscription's callbacks to the point while open and counts
  // those inside; Close shuts it and waits for them.
  struct TCallbackGate;
  void Received(const OleVariant& AValue, TDateTime ATime, WORD AQuality);
  // Ends the subscription (AUnadvise: asks the server group to drop it too)
  // and waits for callbacks inside the point.
  void Unsubscribe(bool AUnadvise);
  std::shared_ptr<TCallbackGate> FGate;
  Ref<TMZOPCIntDataCallback> FOPCDataCallback;
  int32_t FOPCDataCallbackConnection = 0;
  Ref<TMZOPCIntAdviseSink> FAdviseSink;
  int32_t FAdviseSinkConnection = 0;
  TDateTime FTimeStamp = 0;
  WORD FQuality = 0;
};

class TMZOPCGroup : public TNamedPersistentItem {
  KV_CLASS(TMZOPCGroup, TNamedPersistentItem)
public:
  explicit TMZOPCGroup(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                       const TProc<>& AOnChange = nullptr);

  // An active group is deactivated (and removed from the server) first.
  void BeforeDestruction() override;

  TMZOPCPoints* Points() const { return FPoints.Get(); }
  void SetPoints(TMZOPCPoints* AValue) { FPoints->Assign(AValue); }
  uint32_t UpdateRate() const { return FLock->GetAccess()->Getter(FUpdateRate); }
  void SetUpdateRate(uint32_t AValue);
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue);
  bool Active() const;

  void DoActivate();
  void DoDeactivate();
  // The server went: tells the points, then the group is inactive and its
  // group object dropped.
  void DoShutdownEvent();
  void Update();

  TMZOPCRemoteServer* Server() const;
  // The server group while active (read under the lock: writes on pin threads
  // meet re-creations on the main thread).
  Ref<IMZOPCIntGroup> IntGroup() const { return FLock->GetAccess()->Getter(FGroup); }

private:
  TOwnedMember<TMZOPCPoints> FPoints{this, FLock};
  uint32_t FUpdateRate = 100;
  bool FEnabled = true;
  std::atomic<bool> FActive{false};
  float FPercentDeadBand = 0;
  Ref<IMZOPCIntGroup> FGroup;
  void SetIntGroup(const Ref<IMZOPCIntGroup>& AGroup);
};

class TMZOPCGroups : public TTypedPersistentCollection<TMZOPCGroup> {
  KV_CLASS(TMZOPCGroups, TTypedPersistentCollection<TMZOPCGroup>)
public:
  using TTypedPersistentCollection<TMZOPCGroup>::TTypedPersistentCollection;
};

class TMZOPCRemoteServer : public TLockComponent {
  KV_CLASS(TMZOPCRemoteServer, TLockComponent)
public:
  explicit TMZOPCRemoteServer(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue);
  String ComputerName() const { return FLock->GetAccess()->Getter(FComputerName); }
  void SetComputerName(const String& AValue);
  String ServerName() const { return FLock->GetAccess()->Getter(FServerName); }
  void SetServerName(const String& AValue);
  TMZOPCGroups* Groups() const { return FGroups.Get(); }
  void SetGroups(TMZOPCGroups* AValue) { FGroups->Assign(AValue); }
  bool Connected() const { return FActive.load(); }
  TWYErrorEvent OnError() const { return FOnError; }
  void SetOnError(const TWYErrorEvent& AValue) { FOnError = AValue; }

  void Connect();
  void Disconnect();
  void Loaded() override;

  TMZOPCIntServer* IntServer() const { return FServer.Get(); }
  // A failure for OnError, handed to the main thread.
  void ReportError(const String& AText, HRESULT ACode);

private:
  void Reconnect();
  TOwnedMember<TMZOPCGroups> FGroups{this, FLock};
  TOwnedMember<TMZOPCIntServer> FServer{this, FLock};
  bool FEnabled = true;
  String FComputerName, FServerName;
  std::atomic<bool> FActive{false};
  TWYErrorEvent FOnError;
};

// ---------------------------------------------------------------------------
// Toolbox categories of the points (a category's parent is its base class)

#define KV_OPC_CATEGORY(Name, Parent)                                                                             \
  class Name : public Parent {                                                                                     \
    KV_CLASS(Name, Parent)                                                                                         \
  };
KV_OPC_CATEGORY(TOPCReadToolbarCategory, TClassCategory)
KV_OPC_CATEGORY(TOPCWriteToolbarCategory, TClassCategory)
KV_OPC_CATEGORY(TOPCReadWriteToolbarCategory, TClassCategory)
KV_OPC_CATEGORY(TOPCBooleanToolbarCategory, TClassCategory)
KV_OPC_CATEGORY(TOPCRealToolbarCategory, TClassCategory)
KV_OPC_CATEGORY(TOPCTextToolbarCategory, TClassCategory)
KV_OPC_CATEGORY(TOPCArrayToolbarCategory, TClassCategory)
KV_OPC_CATEGORY(TOPCInt32ToolbarCategory, TClassCategory)
KV_OPC_CATEGORY(TOPCInt64ToolbarCategory, TClassCategory)
KV_OPC_CATEGORY(TOPCRealArrayToolbarCategory, TClassCategory)
KV_OPC_CATEGORY(TOPCInt32ArrayToolbarCategory, TClassCategory)
KV_OPC_CATEGORY(TOPCInt64ArrayToolbarCategory, TClassCategory)
// X(infix, parent kind category): the Read, Write and Read/Write control categories of each.
#define KV_OPC_CONTROL_CATEGORIES(X)                                                                              \
  X(Real, TOPCRealToolbarCategory, "Real")                                                                        \
  X(Text, TOPCTextToolbarCategory, "Text")                                                                        \
  X(Boolean, TOPCBooleanToolbarCategory, "Boolean")                                                               \
  X(Int32, TOPCInt32ToolbarCategory, "32 bit Integer")                                                            \
  X(Int64, TOPCInt64ToolbarCategory, "64 bit Integer")                                                            \
  X(Array, TOPCArrayToolbarCategory, "Array")
#define KV_OPC_CONTROL_CATEGORY_CLASSES(Infix, Parent, Shown)                                                     \
  KV_OPC_CATEGORY(TOPCRead##Infix##ControlToolbarCategory, Parent)                                                 \
  KV_OPC_CATEGORY(TOPCWrite##Infix##ControlToolbarCategory, Parent)                                                \
  KV_OPC_CATEGORY(TOPCReadWrite##Infix##ControlToolbarCategory, Parent)
KV_OPC_CONTROL_CATEGORIES(KV_OPC_CONTROL_CATEGORY_CLASSES)
#undef KV_OPC_CONTROL_CATEGORY_CLASSES
#undef KV_OPC_CATEGORY

// ---------------------------------------------------------------------------
// Typed points
//
// Per kind: a write point (InputPin; Send, and for scalars the write-only
// SetValue), a common read base (OnDataChange, raised after each received
// value that converts to the kind, on the thread it arrived on), a read point
// (OutputPin; for scalars GetValue, the pin's value) and a read-write point
// (StatePin; GetValue/SetValue, for arrays in the buffer or string-list form,
// beside GetArrayValue/SetArrayValue in the pin's list form). The array read
// points derive from the common read base of their element kind, so their
// OnDataChange has the scalar signature and is not raised for arrays.

struct IWYRealBuffer;
struct IWYIntegerBuffer;

namespace detail {
enum class TOPCAccess { Write, Read, ReadWrite };
// True when AType fits the kind: the scalar types given, or (AArray) arrays of them.
bool OPCTypeFits(WORD AType, bool AArray, std::initializer_list<WORD> AFits);
bool OPCAccessFits(TOPCAccess AAccess, bool AHasRead, bool AHasWrite);

// The form a kind's value takes outside its pin: the value itself, for the
// real and integer arrays a buffer, for the text arrays a string list.
template <class V> struct TOPCForm {
  using Type = V;
};
template <> struct TOPCForm<TRZRealList> {
  using Type = Ref<IWYRealBuffer>;
};
template <> struct TOPCForm<TRZIntegerList> {
  using Type = Ref<IWYIntegerBuffer>;
};
template <> struct TOPCForm<TRZStringListValue> {
  using Type = Ref<IStringArrayList>;
};
template <class V> V OPCFormOf(const V& AValue) { return AValue; }
Ref<IWYRealBuffer> OPCFormOf(const TRZRealList& AValue);
Ref<IWYIntegerBuffer> OPCFormOf(const TRZIntegerList& AValue);
Ref<IStringArrayList> OPCFormOf(const TRZStringListValue& AValue);
// A pin's list from a buffer (its size and items) or a list.
TRZRealList OPCListOf(const Ref<IWYRealBuffer>& AValue);
TRZRealList OPCListOf(const Ref<IArrayList<double>>& AValue);
TRZIntegerList OPCListOf(const Ref<IWYIntegerBuffer>& AValue);
TRZIntegerList OPCListOf(const Ref<IArrayList<int32_t>>& AValue);
TRZStringListValue OPCListOf(const Ref<IStringArrayList>& AValue);
template <class V, class F> V OPCPinValueOf(const F& AValue) {
  if constexpr (std::is_same_v<V, F>) return AValue;
  else return OPCListOf(AValue);
}
} // namespace detail

// Kind traits: the pin value, the pins, the conversions.
// X(kind, pin value, pin name, array, fitting element types, shown name,
//   category infix, event value, kind of the read point's common base)
#define KV_OPC_KINDS(X) KV_OPC_SCALAR_KINDS(X) KV_OPC_ARRAY_KINDS(X)
#define KV_OPC_SCALAR_KINDS(X)                                                                                    \
  X(Real, double, Real, false, (4, 5), "Real", Real, double, Real)                                                \
  X(Integer, int32_t, Integer, false, (2, 3), "32 Bit Integer", Int32, int32_t, Integer)                          \
  X(Int64, int64_t, Int64, false, (2, 3, 20), "64 Bit Integer", Int64, int64_t, Int64)                            \
  X(Boolean, bool, Bool, false, (11), "Boolean", Boolean, bool, Boolean)                                          \
  X(String, String, String, false, (8, 256), "Text", Text, const String&, String)
#define KV_OPC_ARRAY_KINDS(X)                                                                                     \
  X(RealArray, TRZRealList, RealList, true, (4, 5), "Real Array", Real, const Ref<IWYRealBuffer>&, Real)          \
  X(IntegerArray, TRZIntegerList, IntegerList, true, (2, 3), "32 Bit Integer Array", Int32,                       \
    const Ref<IWYIntegerBuffer>&, Integer)                                                                        \
  X(StringArray, TRZStringListValue, StringList, true, (8, 256), "Text Array", Text, const Ref<IStringArrayList>&, \
    String)

#define KV_OPC_UNPAREN(...) __VA_ARGS__

OleVariant OPCToVariant(double AValue);
OleVariant OPCToVariant(int32_t AValue);
OleVariant OPCToVariant(int64_t AValue);
OleVariant OPCToVariant(bool AValue);
OleVariant OPCToVariant(const String& AValue);
OleVariant OPCToVariant(const TRZRealList& AValue);
OleVariant OPCToVariant(const TRZIntegerList& AValue);
OleVariant OPCToVariant(const TRZStringListValue& AValue);
// False (AValue untouched) when AData does not convert.
bool OPCFromVariant(const OleVariant& AData, double& AValue);
bool OPCFromVariant(const OleVariant& AData, int32_t& AValue);
bool OPCFromVariant(const OleVariant& AData, int64_t& AValue);
bool OPCFromVariant(const OleVariant& AData, bool& AValue);
bool OPCFromVariant(const OleVariant& AData, String& AValue);
bool OPCFromVariant(const OleVariant& AData, TRZRealList& AValue);
bool OPCFromVariant(const OleVariant& AData, TRZIntegerList& AValue);
bool OPCFromVariant(const OleVariant& AData, TRZStringListValue& AValue);

#define KV_OPC_COMMON_READ_CLASSES(Kind, Value, Pin, Array, Fits, Shown, Cat, Event, ReadBase)                    \
  using TMZOPC##Kind##DataEvent =                                                                                  \
      TMethodPointer<void(TObject* Sender, Event AValue, TDateTime ATimeStamp, WORD AQuality)>;                    \
  class TMZOPCCommonRead##Kind##Point : public TMZOPCBasicReadPoint {                                              \
    KV_CLASS(TMZOPCCommonRead##Kind##Point, TMZOPCBasicReadPoint)                                                 \
  public:                                                                                                          \
    using TMZOPCBasicReadPoint::TMZOPCBasicReadPoint;                                                              \
    TMZOPC##Kind##DataEvent OnDataChange() const;                                                                  \
    void SetOnDataChange(const TMZOPC##Kind##DataEvent& AValue);                                                   \
                                                                                                                   \
  protected:                                                                                                       \
    void DataChanged(const OleVariant& AValue, TDateTime ATime, WORD AQuality) override;                           \
                                                                                                                   \
  private:                                                                                                         \
    TMZOPC##Kind##DataEvent FOnDataChange;                                                                         \
  };
KV_OPC_KINDS(KV_OPC_COMMON_READ_CLASSES)
#undef KV_OPC_COMMON_READ_CLASSES

#define KV_OPC_POINT_CLASSES(Kind, Value, Pin, Array, Fits, Shown, Cat, Event, ReadBase)                          \
  class TMZOPCWrite##Kind##Point : public TMZOPCPoint {                                                            \
    KV_CLASS(TMZOPCWrite##Kind##Point, TMZOPCPoint)                                                               \
  public:                                                                                                          \
    explicit TMZOPCWrite##Kind##Point(TPersistent* AOwnerProperty = nullptr,                                       \
                                      const Ref<IChangeNotifyLock>& ALock = nullptr,                               \
                                      const TProc<>& AOnChange = nullptr);                                         \
    TRZ##Pin##SinkPin* InputPin() const { return FInputPin.Get(); }                                               \
    void Send(const Value& AValue) { WriteValue(OPCToVariant(AValue)); }                                           \
    /* Arrays: a buffer or a list. */                                                                              \
    template <class F>                                                                                             \
      requires requires(const F& AForm) {                                                                          \
        { detail::OPCListOf(AForm) } -> std::same_as<Value>;                                                       \
      }                                                                                                            \
    void Send(const F& AValue) {                                                                                   \
      Send(detail::OPCListOf(AValue));                                                                             \
    }                                                                                                              \
    template <bool A = Array>                                                                                      \
      requires(!A)                                                                                                 \
    void SetValue(const Value& AValue) {                                                                           \
      Send(AValue);                                                                                                \
    }                                                                                                              \
    bool IsBestFit(WORD AType, bool AHasRead, bool AHasWrite) override {                                           \
      return detail::OPCAccessFits(detail::TOPCAccess::Write, AHasRead, AHasWrite) &&                              \
             detail::OPCTypeFits(AType, Array, {KV_OPC_UNPAREN Fits});                                             \
    }                                                                                                              \
                                                                                                                   \
  protected:                                                                                                       \
    void NamedPins(const String& AName, TNamedPins& APins) const override {                                        \
      APins.emplace_back(FInputPin.Get(), AName);                                                                  \
    }                                                                                                              \
                                                                                                                   \
  private:                                                                                                         \
    Ref<TRZ##Pin##SinkPin> FInputPin;                                                                              \
  };                                                                                                               \
  class TMZOPCRead##Kind##Point : public TMZOPCCommonRead##ReadBase##Point {                                       \
    KV_CLASS(TMZOPCRead##Kind##Point, TMZOPCCommonRead##ReadBase##Point)                                          \
  public:                                                                                                          \
    explicit TMZOPCRead##Kind##Point(TPersistent* AOwnerProperty = nullptr,                                        \
                                     const Ref<IChangeNotifyLock>& ALock = nullptr,                                \
                                     const TProc<>& AOnChange = nullptr);                                          \
    TRZ##Pin##SourcePin* OutputPin() const { return FOutputPin.Get(); }                                           \
    template <bool A = Array>                                                                                      \
      requires(!A)                                                                                                 \
    Value GetValue() const {                                                                                       \
      return FOutputPin->GetValue();                                                                               \
    }                                                                                                              \
    void UpdatePin(const OleVariant& AValue) override {                                                            \
      Value v{};                                                                                                   \
      if (OPCFromVariant(AValue, v)) FOutputPin->Send(v);                                                          \
    }                                                                                                              \
    bool IsBestFit(WORD AType, bool AHasRead, bool AHasWrite) override {                                           \
      return detail::OPCAccessFits(detail::TOPCAccess::Read, AHasRead, AHasWrite) &&                               \
             detail::OPCTypeFits(AType, Array, {KV_OPC_UNPAREN Fits});                                             \
    }                                                                                                              \
                                                                                                                   \
  protected:                                                                                                       \
    void NamedPins(const String& AName, TNamedPins& APins) const override {                                        \
      APins.emplace_back(FOutputPin.Get(), AName);                                                                 \
    }                                                                                                              \
                                                                                                                   \
  private:                                                                                                         \
    Ref<TRZ##Pin##SourcePin> FOutputPin;                                                                           \
  };                                                                                                               \
  class TMZOPCReadWrite##Kind##Point : public TMZOPCCommonRead##Kind##Point {                                      \
    KV_CLASS(TMZOPCReadWrite##Kind##Point, TMZOPCCommonRead##Kind##Point)                                         \
  public:                                                                                                          \
    explicit TMZOPCReadWrite##Kind##Point(TPersistent* AOwnerProperty = nullptr,                                   \
                                          const Ref<IChangeNotifyLock>& ALock = nullptr,                           \
                                          const TProc<>& AOnChange = nullptr);                                     \
    TRZ##Pin##StatePin* StatePin() const { return FStatePin.Get(); }                                              \
    /* The pin's value; arrays as a new buffer (string list). */                                                  \
    typename detail::TOPCForm<Value>::Type GetValue() const;                                                       \
    /* Sets the state pin, then writes. */                                                                         \
    void SetValue(const typename detail::TOPCForm<Value>::Type& AValue);                                           \
    template <bool A = Array>                                                                                      \
      requires(A)                                                                                                  \
    Value GetArrayValue() const {                                                                                  \
      return FStatePin->GetValue();                                                                                \
    }                                                                                                              \
    template <bool A = Array>                                                                                      \
      requires(A)                                                                                                  \
    void SetArrayValue(const Value& AValue) {                                                                      \
      FStatePin->SetValue(AValue);                                                                                 \
      WriteValue(OPCToVariant(AValue));                                                                            \
    }                                                                                                              \
    void UpdatePin(const OleVariant& AValue) override {                                                            \
      Value v{};                                                                                                   \
      if (OPCFromVariant(AValue, v)) FStatePin->SetValue(v);                                                       \
    }                                                                                                              \
    bool IsBestFit(WORD AType, bool AHasRead, bool AHasWrite) override {                                           \
      return detail::OPCAccessFits(detail::TOPCAccess::ReadWrite, AHasRead, AHasWrite) &&                          \
             detail::OPCTypeFits(AType, Array, {KV_OPC_UNPAREN Fits});                                             \
    }                                                                                                              \
                                                                                                                   \
  protected:                                                                                                       \
    void NamedPins(const String& AName, TNamedPins& APins) const override {                                        \
      APins.emplace_back(FStatePin.Get(), AName);                                                                  \
    }                                                                                                              \
                                                                                                                   \
  private:                                                                                                         \
    Ref<TRZ##Pin##StatePin> FStatePin;                                                                             \
  };

KV_OPC_KINDS(KV_OPC_POINT_CLASSES)

namespace MZOPCGroup {
void RegisterPkg();
}

} // namespace Korvane
