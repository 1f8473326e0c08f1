// The Modbus client side: the remote device access, its requests and the
// client protocols.
//
// TMZModbusRemoteDeviceAccess ("Modbus Remote Device Access(Master)") owns an
// ordered collection of requests. At start every request is sent once; then
// a periodic timer, on its own thread and timed on the default time source,
// ticks every Round(1000 / ReadRate) ms (half to even), and each tick offers
// every request, in collection order, the chance to send (by its
// ClockSource); a start and a tick build their requests under the
// component's lock, so an edit of the requests or their items on another
// thread waits for a build under way, and send the transactions after it, in
// that order. A ReadRate of 0 or below, or not finite, switches the timer
// off (requests go out at start and on their clocks only); above 1000 it
// counts as 1000; one so low that its interval passes 4294967295 ms ticks
// every 4294967295 ms. After IntStop or destruction no tick reaches the
// component. Answered transactions come back up ModbusOutputPin and go to
// the first request whose pending list holds that very transaction.
//
// Requests build their request buffer (device ID, function code, data, all
// 16-bit fields high byte first), send it as a transaction and keep it
// pending (at most 64, the oldest forgotten first). A transaction that comes
// back without an answer is one the protocol dropped (time-out, eviction,
// raw replacement): the request forgets it and reports nothing. Answers are
// checked in order: size 3 with the function code's bit 7 set is an
// exception (codes 1-8, 10, 11 fire OnException, others are error 5); size
// (1); function code (2); device ID (3); byte count (4). Error calls OnError
// on the thread that found it; unless the handler sets Handled, or the
// device access is being designed, an EWYException "%s - %u - %x" is raised
// on the main thread. Counts beyond the protocol's limits (reads 125
// registers or 2000 bits, writes 123 registers or 1968 coils) are error 4
// before anything is sent.
// The handlers (OnError, OnException, the requests' and items'
// OnValueReceived) are stored and read under the component's lock, so one
// may be assigned while answers arrive on another thread. An item's
// OnValueReceived that frees the device access ends the answer: the items
// after it get nothing. A handler that frees it while a start or a tick
// builds and sends the requests (a request's OnError, a handler of an answer
// that comes back on the sending thread) ends that round: no request after
// it is built or sent; one that deletes a request then (itself too) takes
// that request's turn alone, the others are each built once, and one it
// adds is built from the next round on. A request's OnError may delete that
// request (an unhandled error is still raised). A receiver of an item's or
// a request's pin that frees
// the access ends the answer as well: that item's or request's handler is
// not called, and no pin after it is set; one that deletes that item leaves
// the item's handler uncalled. An answer goes to the items its request's
// collection holds when it arrives, each on its own share of it: an item
// that a handler or receiver deletes meanwhile gets nothing, one it adds
// gets nothing, and the others are told once, each with its own value.
//
// Register order of 32- and 64-bit values: MostSignificantWordFirst false
// puts the least significant 16 bits in the first register.
//
// Names: a request added without one is named "Request" and a number, an
// item of a multi-item request "Item" and a number, each apart from every
// other pin and pin list of the device access (MZModbus.h, item names and
// their pins); an array's pin list takes its item's name, so its pins are
// stored as "Access.Item3.Pin0". Requests and items read without a name keep
// their pins' old names; wires that older files stored into arrays' pins by
// their bare names ("Access.Pin0") join, once the device access is loaded,
// the pins they joined before.
//
// Client protocols take transactions on ModbusInputPin, frame their request
// on OutputPin, match what arrives on InputPin and send the answered
// transaction back up ModbusInputPin; nothing is called outward while the
// protocol's lock is held. TCP ("Modbus Client(Master) TCP/IP Protocol"):
// identifiers from 1, written low byte first (the server echoes them); at
// most MaxTransactions + 1 pending, the oldest sent evicted first (identifiers
// wrap from 65535 to 0); a
// transaction not answered within ResponseTimeout ms is dropped, on the
// thread of the protocol's one time-out timer; every complete frame of a block is taken out; the
// accumulator holds at most 260 bytes and a header with a ProtocolID other
// than 0 or a RecLength outside 2..254 empties it, as does a send while
// nothing is pending (the rest of an answer cut short and timed out), and an
// end-stop on InputPin (the socket's link ended: the rest of a frame it cut
// short never comes, the next link's frames start afresh).
// Destruction of a protocol parts its pins and stops its timers, then waits
// under a stop section for a delivery under way (also one begun before the
// pins were parted) and closes the lock inside it, so nothing reaches a
// protocol that is going.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <type_traits>
#include <vector>

#include "MZModbus.h"
#include "RZPinList.h"
#include "WYTypes.h"

namespace Korvane {

class TMZModbusRemoteDeviceAccess;

// Protocol limits of one request.
constexpr uint32_t MZMaxReadRegisters = 125;
constexpr uint32_t MZMaxReadBits = 2000;
constexpr uint32_t MZMaxWriteRegisters = 123;
constexpr uint32_t MZMaxWriteCoils = 1968;

// Registers (big-endian words) to a value and back, in the word order given.
uint64_t MZJoinRegisters(const uint8_t* AData, uint32_t ACount, bool AMSWFirst);
void MZSplitRegisters(uint64_t AValue, uint32_t ACount, bool AMSWFirst, uint8_t* AOutput);

// ---------------------------------------------------------------------------
// Requests

class TMZModbusBasicRequest : public TMZModbusPinNamedItem {
  KV_CLASS(TMZModbusBasicRequest, TMZModbusPinNamedItem)
public:
  static constexpr size_t MaxPending = 64;
  explicit TMZModbusBasicRequest(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                 const TProc<>& AOnChange = nullptr);

  TRZClockMultiSinkPin* ClockInputPin() const { return FClockInputPin.Get(); }
  TWYClockSource ClockSource() const { return FLock->GetAccess()->Getter(FClockSource); }
  void SetClockSource(TWYClockSource AValue) { FLock->GetAccess()->Setter(FClockSource, AValue); }
  uint16_t Address() const { return FLock->GetAccess()->Getter(FAddress); }
  void SetAddress(uint16_t AValue) { FLock->GetAccess()->Setter(FAddress, AValue); }
  TWYErrorEvent OnError() const { return FLock->GetAccess()->Getter(FOnError); }
  void SetOnError(const TWYErrorEvent& AValue) { FLock->GetAccess()->Setter(FOnError, AValue); }
  TWYWarningEvent OnException() const { return FLock->GetAccess()->Getter(FOnException); }
  void SetOnException(const TWYWarningEvent& AValue) { FLock->GetAccess()->Setter(FOnException, AValue); }

  // At start (true) always; on a tick by ClockSource.
  virtual void OwnerMakeRequest(bool AFromStart);
  // Builds and sends the request (nothing while the device access is disabled).
  virtual void MakeRequest() = 0;
  virtual bool ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) = 0;

  // Whether ATransaction is pending here: then it is forgotten and, when it
  // carries an answer, decoded.
  bool HandleResponse(const Ref<IMZModbusTransacion>& ATransaction);
  uint8_t GetDeviceID() const;
  size_t PendingCount();
  void Error(const String& AMessage, uint32_t ACode);
  void Exception(uint8_t ACode);

protected:
  // Pins are named after the request once it has a name (the clock pin with
  // "Clock" after it), so stored wires can tell them apart.
  void NamedPins(const String& AName, TNamedPins& APins) const override;
  String DefaultNameBase() const override { return "Request"; }
  virtual TRZBasicPin* ValuePin() const { return nullptr; }
  TMZModbusRemoteDeviceAccess* Access() const;
  bool CanSend() const;
  void SendRequest(const std::vector<uint8_t>& ABuffer);
  // Error 4 when ACount is above ALimit.
  bool CountFits(uint32_t ACount, uint32_t ALimit);
  // The checks of a read answer of AExpected data bytes; false when one failed (reported).
  bool CheckReadAnswer(const Ref<IWYDataBuffer>& ABuffer, uint8_t AFunction, uint32_t AExpected);
  bool CheckWriteAnswer(const Ref<IWYDataBuffer>& ABuffer, uint8_t AFunction);
  // A new value arrived on an input: sent at once unless loading or clocked.
  void NewValue();

private:
  Ref<TRZClockMultiSinkPin> FClockInputPin;
  TWYClockSource FClockSource = csAuto;
  uint16_t FAddress = 0;
  TWYErrorEvent FOnError;
  TWYWarningEvent FOnException;
  std::mutex FPendingMutex;
  std::deque<Ref<IMZModbusTransacion>> FPending;
};

class TMZModbusRequests : public TMZModbusItemCollection<TMZModbusBasicRequest> {
  KV_CLASS(TMZModbusRequests, TMZModbusItemCollection<TMZModbusBasicRequest>)
public:
  using TMZModbusItemCollection<TMZModbusBasicRequest>::TMZModbusItemCollection;
};

class TMZModbusReadBasicRequest : public TMZModbusBasicRequest {
  KV_CLASS(TMZModbusReadBasicRequest, TMZModbusBasicRequest)
public:
  using TMZModbusBasicRequest::TMZModbusBasicRequest;
  void MakeRequest() override;
  virtual uint8_t GetFunctionCode() = 0;
  virtual uint16_t GetCount() { return 1; }
  // The word order of wide values (the word-order bases publish it).
  virtual bool WordOrderMSWFirst() const { return false; }

protected:
  // Bits: the data bytes and their number; registers: the first register and the number of registers.
  virtual void SendOutput(const uint8_t* AData, uint32_t ACount) = 0;
};

class TMZModbusReadBooleanBasicRequest : public TMZModbusReadBasicRequest {
  KV_CLASS(TMZModbusReadBooleanBasicRequest, TMZModbusReadBasicRequest)
public:
  using TMZModbusReadBasicRequest::TMZModbusReadBasicRequest;
  void MakeRequest() override;
  bool ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) override;
};
class TMZModbusReadCoilBasicRequest : public TMZModbusReadBooleanBasicRequest {
  KV_CLASS(TMZModbusReadCoilBasicRequest, TMZModbusReadBooleanBasicRequest)
public:
  using TMZModbusReadBooleanBasicRequest::TMZModbusReadBooleanBasicRequest;
  uint8_t GetFunctionCode() override { return 1; }
};
class TMZModbusReadDigitalInputBasicRequest : public TMZModbusReadBooleanBasicRequest {
  KV_CLASS(TMZModbusReadDigitalInputBasicRequest, TMZModbusReadBooleanBasicRequest)
public:
  using TMZModbusReadBooleanBasicRequest::TMZModbusReadBooleanBasicRequest;
  uint8_t GetFunctionCode() override { return 2; }
};

class TMZModbusReadRegistersBasicRequest : public TMZModbusReadBasicRequest {
  KV_CLASS(TMZModbusReadRegistersBasicRequest, TMZModbusReadBasicRequest)
public:
  using TMZModbusReadBasicRequest::TMZModbusReadBasicRequest;
  void MakeRequest() override;
  bool ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) override;
};
class TMZModbusReadHoldingRegistersBasicRequest : public TMZModbusReadRegistersBasicRequest {
  KV_CLASS(TMZModbusReadHoldingRegistersBasicRequest, TMZModbusReadRegistersBasicRequest)
public:
  using TMZModbusReadRegistersBasicRequest::TMZModbusReadRegistersBasicRequest;
  uint8_t GetFunctionCode() override { return 3; }
};
class TMZModbusReadInputRegistersBasicRequest : public TMZModbusReadRegistersBasicRequest {
  KV_CLASS(TMZModbusReadInputRegistersBasicRequest, TMZModbusReadRegistersBasicRequest)
public:
  using TMZModbusReadRegistersBasicRequest::TMZModbusReadRegistersBasicRequest;
  uint8_t GetFunctionCode() override { return 4; }
};

#define KV_MZ_WORD_ORDER_CLASS(Name, Base)                                                                         \
  class Name : public Base {                                                                                       \
    KV_CLASS(Name, Base)                                                                                           \
  public:                                                                                                          \
    using Base::Base;                                                                                              \
    bool MostSignificantWordFirst() const { return this->FLock->GetAccess()->Getter(FMostSignificantWordFirst); }  \
    void SetMostSignificantWordFirst(bool AValue) {                                                                \
      this->FLock->GetAccess()->Setter(FMostSignificantWordFirst, AValue);                                         \
    }                                                                                                              \
    bool WordOrderMSWFirst() const override { return MostSignificantWordFirst(); }                                 \
                                                                                                                   \
  private:                                                                                                         \
    bool FMostSignificantWordFirst = false;                                                                        \
  };
#define KV_MZ_COUNT_CLASS(Name, Base, Method, Type, Count)                                                         \
  class Name : public Base {                                                                                       \
    KV_CLASS(Name, Base)                                                                                           \
  public:                                                                                                          \
    using Base::Base;                                                                                              \
    Type Method() override { return Count; }                                                                       \
  };

KV_MZ_WORD_ORDER_CLASS(TMZModbusReadWordOrderHoldingRegistersBasicRequest, TMZModbusReadHoldingRegistersBasicRequest)
KV_MZ_WORD_ORDER_CLASS(TMZModbusReadWordOrderInputRegistersBasicRequest, TMZModbusReadInputRegistersBasicRequest)
KV_MZ_COUNT_CLASS(TMZModbusReadBasic32BitHoldingRegistersBasicRequest,
                  TMZModbusReadWordOrderHoldingRegistersBasicRequest, GetCount, uint16_t, 2)
KV_MZ_COUNT_CLASS(TMZModbusReadBasic64BitHoldingRegistersBasicRequest,
                  TMZModbusReadWordOrderHoldingRegistersBasicRequest, GetCount, uint16_t, 4)
KV_MZ_COUNT_CLASS(TMZModbusReadBasic32BitInputRegistersBasicRequest, TMZModbusReadWordOrderInputRegistersBasicRequest,
                  GetCount, uint16_t, 2)
KV_MZ_COUNT_CLASS(TMZModbusReadBasic64BitInputRegistersBasicRequest, TMZModbusReadWordOrderInputRegistersBasicRequest,
                  GetCount, uint16_t, 4)

// A single-value read: its value on OutputPin, then OnValueReceived.
template <class TBase, class TPin, class TValue, class TWire, class TNotify>
class TMZModbusReadValueRequestT : public TBase {
  KV_CLASS_INLINE(TMZModbusReadValueRequestT, TBase)
public:
  explicit TMZModbusReadValueRequestT(TPersistent* AOwnerProperty = nullptr,
                                      const Ref<IChangeNotifyLock>& ALock = nullptr, const TProc<>& AOnChange = nullptr)
      : TBase(AOwnerProperty, ALock, AOnChange),
        FOutputPin(TPin::Create(this->GetOwnerComponent(), Ref<IBasicLock>(this->FLock.Get()))) {
    FOutputPin->SetName("OutputPin");
  }
  TPin* OutputPin() const { return FOutputPin.Get(); }
  TNotify OnValueReceived() const { return this->FLock->GetAccess()->Getter(FOnValueReceived); }
  void SetOnValueReceived(const TNotify& AValue) { this->FLock->GetAccess()->Setter(FOnValueReceived, AValue); }

protected:
  TRZBasicPin* ValuePin() const override { return FOutputPin.Get(); }
  void SendOutput(const uint8_t* AData, uint32_t ACount) override {
    (void)ACount;
    TValue value;
    if constexpr (std::is_same_v<TWire, bool>)
      value = (AData[0] & 1) != 0;
    else
      value = detail::MZFromRaw<TValue, TWire>(MZJoinRegisters(AData, this->GetCount(), this->WordOrderMSWFirst()));
    if (!this->SendKept([&] { FOutputPin->SetValue(value); })) return;
    if (TNotify event = OnValueReceived()) event(this, TWire(FOutputPin->GetValue()));
  }

private:
  Ref<TPin> FOutputPin;
  TNotify FOnValueReceived;
};

#define KV_MZ_READ_REQUEST(Name, Base, Pin, Value, Wire, Notify)                                                   \
  class Name : public TMZModbusReadValueRequestT<Base, Pin, Value, Wire, Notify> {                                 \
    using TTemplate = TMZModbusReadValueRequestT<Base, Pin, Value, Wire, Notify>;                                  \
    KV_CLASS(Name, TTemplate)                                                                                      \
  public:                                                                                                          \
    using TTemplate::TTemplate;                                                                                    \
  };
#define KV_MZ_READ_REGISTER_REQUESTS(Kind)                                                                         \
  KV_MZ_READ_REQUEST(TMZModbusRead##Kind##Register16BitUnsignedRequest, TMZModbusRead##Kind##RegistersBasicRequest, \
                     TRZCardinalSourcePin, uint32_t, uint16_t, TWYUInt16ValueNotify)                               \
  KV_MZ_READ_REQUEST(TMZModbusRead##Kind##Register16BitIntegerRequest, TMZModbusRead##Kind##RegistersBasicRequest,  \
                     TRZIntegerSourcePin, int32_t, int16_t, TWYInt16ValueNotify)                                   \
  KV_MZ_READ_REQUEST(TMZModbusRead##Kind##Register32BitUnsignedRequest,                                           \
                     TMZModbusReadBasic32Bit##Kind##RegistersBasicRequest, TRZCardinalSourcePin, uint32_t,         \
                     uint32_t, TWYUnsignedValueNotify)                                                             \
  KV_MZ_READ_REQUEST(TMZModbusRead##Kind##Register32BitIntegerRequest,                                            \
                     TMZModbusReadBasic32Bit##Kind##RegistersBasicRequest, TRZIntegerSourcePin, int32_t, int32_t,  \
                     TWYIntegerValueNotify)                                                                        \
  KV_MZ_READ_REQUEST(TMZModbusRead##Kind##Register32BitFloatRequest,                                              \
                     TMZModbusReadBasic32Bit##Kind##RegistersBasicRequest, TRZFloatSourcePin, float, float,        \
                     TWYFloatValueNotify)                                                                          \
  KV_MZ_READ_REQUEST(TMZModbusRead##Kind##Register64BitUnsignedRequest,                                           \
                     TMZModbusReadBasic64Bit##Kind##RegistersBasicRequest, TRZUInt64SourcePin, uint64_t,           \
                     uint64_t, TWYUInt64ValueNotify)                                                               \
  KV_MZ_READ_REQUEST(TMZModbusRead##Kind##Register64BitIntegerRequest,                                            \
                     TMZModbusReadBasic64Bit##Kind##RegistersBasicRequest, TRZInt64SourcePin, int64_t, int64_t,    \
                     TWYInt64ValueNotify)                                                                          \
  KV_MZ_READ_REQUEST(TMZModbusRead##Kind##Register64BitFloatRequest,                                              \
                     TMZModbusReadBasic64Bit##Kind##RegistersBasicRequest, TRZRealSourcePin, double, double,       \
                     TWYRealValueNotify)

KV_MZ_READ_REQUEST(TMZModbusReadCoilRequest, TMZModbusReadCoilBasicRequest, TRZBoolSourcePin, bool, bool,
                   TWYBooleanValueNotify)
KV_MZ_READ_REQUEST(TMZModbusReadDigitalInputRequest, TMZModbusReadDigitalInputBasicRequest, TRZBoolSourcePin, bool,
                   bool, TWYBooleanValueNotify)
KV_MZ_READ_REGISTER_REQUESTS(Holding)
KV_MZ_READ_REGISTER_REQUESTS(Input)
#undef KV_MZ_READ_REGISTER_REQUESTS
#undef KV_MZ_READ_REQUEST

// Writes of one value: the value kept from InputPin or SetValue.
class TMZModbusWriteHoldingRegisterRequest : public TMZModbusBasicRequest {
  KV_CLASS(TMZModbusWriteHoldingRegisterRequest, TMZModbusBasicRequest)
public:
  using TMZModbusBasicRequest::TMZModbusBasicRequest;
  void MakeRequest() override;
  bool ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) override;
  virtual uint16_t GetValue() = 0;
};

class TMZModbusWriteHoldingRegistersBasicRequest : public TMZModbusBasicRequest {
  KV_CLASS(TMZModbusWriteHoldingRegistersBasicRequest, TMZModbusBasicRequest)
public:
  using TMZModbusBasicRequest::TMZModbusBasicRequest;
  void MakeRequest() override;
  bool ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) override;
  virtual int32_t GetCountWordRegisters() = 0;
  // Writes the registers at AOutput and advances it.
  virtual void PopulateValues(uint8_t*& AOutput) = 0;
  virtual bool WordOrderMSWFirst() const { return false; }
};
KV_MZ_WORD_ORDER_CLASS(TMZModbusWriteWordOrderHoldingRegistersBasicRequest, TMZModbusWriteHoldingRegistersBasicRequest)
KV_MZ_COUNT_CLASS(TMZModbusWriteHoldingRegister32BitBasicRequest, TMZModbusWriteWordOrderHoldingRegistersBasicRequest,
                  GetCountWordRegisters, int32_t, 2)
KV_MZ_COUNT_CLASS(TMZModbusWriteHoldingRegister64BitBasicRequest, TMZModbusWriteWordOrderHoldingRegistersBasicRequest,
                  GetCountWordRegisters, int32_t, 4)

template <class TBase, class TPin, class TValue, class TWire> class TMZModbusWriteValueRequestT : public TBase {
  KV_CLASS_INLINE(TMZModbusWriteValueRequestT, TBase)
public:
  explicit TMZModbusWriteValueRequestT(TPersistent* AOwnerProperty = nullptr,
                                       const Ref<IChangeNotifyLock>& ALock = nullptr, const TProc<>& AOnChange = nullptr)
      : TBase(AOwnerProperty, ALock, AOnChange) {
    FInputPin = TPin::Create(this->GetOwnerComponent(), Ref<IBasicLock>(this->FLock.Get()),
                             [this](TRZBasicPin*, const TValue& AValue, bool) {
                               {
                                 std::lock_guard guard(FValueMutex);
                                 FValue = AValue;
                               }
                               this->NewValue();
                             });
    FInputPin->SetName("InputPin");
  }
  TPin* InputPin() const { return FInputPin.Get(); }
  TValue Value() {
    std::lock_guard guard(FValueMutex);
    return FValue;
  }
  void SetValue(const TValue& AValue) {
    {
      std::lock_guard guard(FValueMutex);
      if (detail::RZSameValue(FValue, AValue)) return;
      FValue = AValue;
    }
    this->NewValue();
  }

protected:
  TRZBasicPin* ValuePin() const override { return FInputPin.Get(); }
  uint64_t Raw() {
    if constexpr (std::is_same_v<TValue, bool>) return Value() ? 1 : 0;
    else return detail::MZToRaw<TValue, TWire>(Value());
  }
  std::mutex FValueMutex;
  TValue FValue{};
  Ref<TPin> FInputPin;
};

class TMZModbusWriteCoilRequest
    : public TMZModbusWriteValueRequestT<TMZModbusBasicRequest, TRZBoolSinkPin, bool, bool> {
  using TTemplate = TMZModbusWriteValueRequestT<TMZModbusBasicRequest, TRZBoolSinkPin, bool, bool>;
  KV_CLASS(TMZModbusWriteCoilRequest, TTemplate)
public:
  using TTemplate::TTemplate;
  void MakeRequest() override;
  bool ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) override;
};

#define KV_MZ_WRITE_REQUEST16(Name, Pin, Value, Wire)                                                              \
  class Name : public TMZModbusWriteValueRequestT<TMZModbusWriteHoldingRegisterRequest, Pin, Value, Wire> {        \
    using TTemplate = TMZModbusWriteValueRequestT<TMZModbusWriteHoldingRegisterRequest, Pin, Value, Wire>;         \
    KV_CLASS(Name, TTemplate)                                                                                      \
  public:                                                                                                          \
    using TTemplate::TTemplate;                                                                                    \
    uint16_t GetValue() override { return uint16_t(Raw()); }                                                       \
  };
#define KV_MZ_WRITE_REQUEST(Name, Base, Pin, Value, Wire)                                                          \
  class Name : public TMZModbusWriteValueRequestT<Base, Pin, Value, Wire> {                                        \
    using TTemplate = TMZModbusWriteValueRequestT<Base, Pin, Value, Wire>;                                         \
    KV_CLASS(Name, TTemplate)                                                                                      \
  public:                                                                                                          \
    using TTemplate::TTemplate;                                                                                    \
    void PopulateValues(uint8_t*& AOutput) override {                                                              \
      MZSplitRegisters(Raw(), uint32_t(GetCountWordRegisters()), WordOrderMSWFirst(), AOutput);                    \
      AOutput += 2 * GetCountWordRegisters();                                                                      \
    }                                                                                                              \
  };
KV_MZ_WRITE_REQUEST16(TMZModbusWriteHoldingRegister16BitUnsignedRequest, TRZCardinalSinkPin, uint32_t, uint16_t)
KV_MZ_WRITE_REQUEST16(TMZModbusWriteHoldingRegister16BitIntegerRequest, TRZIntegerSinkPin, int32_t, int16_t)
KV_MZ_WRITE_REQUEST(TMZModbusWriteHoldingRegister32BitUnsignedRequest, TMZModbusWriteHoldingRegister32BitBasicRequest,
                    TRZCardinalSinkPin, uint32_t, uint32_t)
KV_MZ_WRITE_REQUEST(TMZModbusWriteHoldingRegister32BitIntegerRequest, TMZModbusWriteHoldingRegister32BitBasicRequest,
                    TRZIntegerSinkPin, int32_t, int32_t)
KV_MZ_WRITE_REQUEST(TMZModbusWriteHoldingRegister32BitFloatRequest, TMZModbusWriteHoldingRegister32BitBasicRequest,
                    TRZFloatSinkPin, float, float)
KV_MZ_WRITE_REQUEST(TMZModbusWriteHoldingRegister64BitUnsignedRequest, TMZModbusWriteHoldingRegister64BitBasicRequest,
                    TRZUInt64SinkPin, uint64_t, uint64_t)
KV_MZ_WRITE_REQUEST(TMZModbusWriteHoldingRegister64BitIntegerRequest, TMZModbusWriteHoldingRegister64BitBasicRequest,
                    TRZInt64SinkPin, int64_t, int64_t)
KV_MZ_WRITE_REQUEST(TMZModbusWriteHoldingRegister64BitFloatRequest, TMZModbusWriteHoldingRegister64BitBasicRequest,
                    TRZRealSinkPin, double, double)
#undef KV_MZ_WRITE_REQUEST16
#undef KV_MZ_WRITE_REQUEST

// ---------------------------------------------------------------------------
// Multi-item requests
//
// Each reads or writes one block and spreads it over its Items in
// collection order: single items have one pin, arrays a pin list named
// after the item (one pin at creation, 0 to 4000). The count is summed over
// the items each time the request is built. Bits go least significant first;
// registers of 32- and 64-bit items in each item's own word order. A new
// value on an item's pin sends nothing; the next trigger sends the current
// values.

// Bit items: a read walks the answer's data bytes (AData, bit ABit, ALeft
// bytes left); a write packs its bits at AOutput.
class TMZModbusReadBasicDigital : public TMZModbusPinNamedItem {
  KV_CLASS(TMZModbusReadBasicDigital, TMZModbusPinNamedItem)
public:
  using TMZModbusPinNamedItem::TMZModbusPinNamedItem;
  virtual uint16_t GetItemsCount() = 0;
  virtual void SendOutput(const uint8_t*& AData, int32_t& ALeft, uint8_t& ABit) = 0;
};
class TMZModbusWriteBasicCoil : public TMZModbusPinNamedItem {
  KV_CLASS(TMZModbusWriteBasicCoil, TMZModbusPinNamedItem)
public:
  using TMZModbusPinNamedItem::TMZModbusPinNamedItem;
  virtual uint16_t GetItemsCount() = 0;
  virtual void PopulateBuffer(uint8_t*& AOutput, uint8_t& ABit) = 0;
};

class TMZModbusReadDigital : public TMZModbusReadBasicDigital {
  KV_CLASS(TMZModbusReadDigital, TMZModbusReadBasicDigital)
public:
  explicit TMZModbusReadDigital(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                const TProc<>& AOnChange = nullptr);
  TRZBoolSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TWYBooleanValueNotify OnValueReceived() const { return FLock->GetAccess()->Getter(FOnValueReceived); }
  void SetOnValueReceived(const TWYBooleanValueNotify& AValue) { FLock->GetAccess()->Setter(FOnValueReceived, AValue); }
  uint16_t GetItemsCount() override { return 1; }
  void SendOutput(const uint8_t*& AData, int32_t& ALeft, uint8_t& ABit) override;

protected:
  void NamedPins(const String& AName, TNamedPins& APins) const override { APins.emplace_back(FOutputPin.Get(), AName); }

private:
  Ref<TRZBoolSourcePin> FOutputPin;
  TWYBooleanValueNotify FOnValueReceived;
};

class TMZModbusReadDigitalsArray : public TMZModbusReadBasicDigital {
  KV_CLASS(TMZModbusReadDigitalsArray, TMZModbusReadBasicDigital)
public:
  explicit TMZModbusReadDigitalsArray(TPersistent* AOwnerProperty = nullptr,
                                      const Ref<IChangeNotifyLock>& ALock = nullptr, const TProc<>& AOnChange = nullptr);
  TRZPinListOwner* OutputPins() const { return FOutputPins.Get(); }
  uint16_t GetItemsCount() override { return uint16_t(FOutputPins->GetCount()); }
  void SendOutput(const uint8_t*& AData, int32_t& ALeft, uint8_t& ABit) override;

protected:
  TRZBasicPinList* NamedList() const override { return FOutputPins.Get(); }

private:
  Ref<TRZPinListOwner> FOutputPins;
};

class TMZModbusWriteCoil : public TMZModbusWriteBasicCoil {
  KV_CLASS(TMZModbusWriteCoil, TMZModbusWriteBasicCoil)
public:
  explicit TMZModbusWriteCoil(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                              const TProc<>& AOnChange = nullptr);
  TRZBoolSinkPin* InputPin() const { return FInputPin.Get(); }
  void SetValue(bool AValue) { FValue.store(AValue); }
  uint16_t GetItemsCount() override { return 1; }
  void PopulateBuffer(uint8_t*& AOutput, uint8_t& ABit) override;

protected:
  void NamedPins(const String& AName, TNamedPins& APins) const override { APins.emplace_back(FInputPin.Get(), AName); }

private:
  Ref<TRZBoolSinkPin> FInputPin;
  std::atomic<bool> FValue{false};
};

class TMZModbusWriteCoilsArray : public TMZModbusWriteBasicCoil {
  KV_CLASS(TMZModbusWriteCoilsArray, TMZModbusWriteBasicCoil)
public:
  explicit TMZModbusWriteCoilsArray(TPersistent* AOwnerProperty = nullptr,
                                    const Ref<IChangeNotifyLock>& ALock = nullptr, const TProc<>& AOnChange = nullptr);
  TRZPinListOwner* InputPins() const { return FInputPins.Get(); }
  uint16_t GetItemsCount() override { return uint16_t(FInputPins->GetCount()); }
  void PopulateBuffer(uint8_t*& AOutput, uint8_t& ABit) override;

protected:
  TRZBasicPinList* NamedList() const override { return FInputPins.Get(); }

private:
  Ref<TRZPinListOwner> FInputPins;
};

// Register items: a read walks the answer's registers (AData, ALeft left); a
// write puts its registers at AOutput.
class TMZModbusBasicReadRegister : public TMZModbusPinNamedItem {
  KV_CLASS(TMZModbusBasicReadRegister, TMZModbusPinNamedItem)
public:
  using TMZModbusPinNamedItem::TMZModbusPinNamedItem;
  virtual int32_t GetRegistersCount() = 0;
  virtual void SendOutput(const uint8_t*& AData, int32_t& ALeft) = 0;
  virtual bool WordOrderMSWFirst() const { return false; }
};
class TMZModbusBasicWriteRegister : public TMZModbusPinNamedItem {
  KV_CLASS(TMZModbusBasicWriteRegister, TMZModbusPinNamedItem)
public:
  using TMZModbusPinNamedItem::TMZModbusPinNamedItem;
  virtual int32_t GetRegistersCount() = 0;
  virtual void PopulateValues(uint8_t*& AOutput) = 0;
  virtual bool WordOrderMSWFirst() const { return false; }
};
KV_MZ_WORD_ORDER_CLASS(TMZModbusReadWordOrderRegistersBasic, TMZModbusBasicReadRegister)
KV_MZ_WORD_ORDER_CLASS(TMZModbusWriteWordOrderHoldingRegistersBasic, TMZModbusBasicWriteRegister)
// The single 32- and 64-bit items sit under these.
#define KV_MZ_PLAIN_CLASS(Name, Base)                                                                              \
  class Name : public Base {                                                                                       \
    KV_CLASS(Name, Base)                                                                                           \
  public:                                                                                                          \
    using Base::Base;                                                                                              \
  };
KV_MZ_PLAIN_CLASS(TMZModbusReadRegister32BitBasic, TMZModbusReadWordOrderRegistersBasic)
KV_MZ_PLAIN_CLASS(TMZModbusReadRegister64BitBasic, TMZModbusReadWordOrderRegistersBasic)
KV_MZ_PLAIN_CLASS(TMZModbusWriteHoldingRegister32BitBasic, TMZModbusWriteWordOrderHoldingRegistersBasic)
KV_MZ_PLAIN_CLASS(TMZModbusWriteHoldingRegister64BitBasic, TMZModbusWriteWordOrderHoldingRegistersBasic)
#undef KV_MZ_PLAIN_CLASS

// A read item of AWords registers per value: one pin (AArray false) or a list.
template <class TBase, class TPin, class TValue, class TWire, class TNotify, int32_t AWords, bool AArray>
class TMZModbusReadRegisterT : public TBase {
  KV_CLASS_INLINE(TMZModbusReadRegisterT, TBase)
public:
  explicit TMZModbusReadRegisterT(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                  const TProc<>& AOnChange = nullptr)
      : TBase(AOwnerProperty, ALock, AOnChange) {
    TComponent* owner = this->GetOwnerComponent();
    const Ref<IBasicLock> lock(this->FLock.Get());
    if constexpr (AArray) {
      FPins = TRZPinListOwner::Create(owner, lock, 1, 0, 4000, TRZPinCategories{pcSource},
                                      [owner, lock](TRZBasicPinList*) {
                                        return Ref<TRZBasicPin>(TPin::Create(owner, lock));
                                      });
    } else {
      FPin = TPin::Create(owner, lock);
      FPin->SetName("OutputPin");
    }
  }
  TPin* OutputPin() const { return FPin.Get(); }
  TRZPinListOwner* OutputPins() const { return FPins.Get(); }
  TNotify OnValueReceived() const { return this->FLock->GetAccess()->Getter(FOnValueReceived); }
  void SetOnValueReceived(const TNotify& AValue) { this->FLock->GetAccess()->Setter(FOnValueReceived, AValue); }
  int32_t GetRegistersCount() override { return AArray ? AWords * FPins->GetCount() : AWords; }
  void SendOutput(const uint8_t*& AData, int32_t& ALeft) override {
    const int32_t pins = AArray ? FPins->GetCount() : 1;
    for (int32_t i = 0; i < pins && ALeft >= AWords; ++i) {
      const TValue value =
          detail::MZFromRaw<TValue, TWire>(MZJoinRegisters(AData, AWords, this->WordOrderMSWFirst()));
      AData += 2 * AWords;
      ALeft -= AWords;
      if constexpr (AArray) {
        if (!this->SendKept([&] { static_cast<TPin*>(FPins->GetPin(i))->SetValue(value); })) return;
      } else {
        if (!this->SendKept([&] { FPin->SetValue(value); })) return;
        if (TNotify event = OnValueReceived()) event(this, TWire(FPin->GetValue()));
      }
    }
  }

protected:
  // A single item's pin is named after the item once it has a name, an array's list too.
  void NamedPins(const String& AName, typename TBase::TNamedPins& APins) const override {
    if (FPin) APins.emplace_back(FPin.Get(), AName);
  }
  TRZBasicPinList* NamedList() const override { return FPins.Get(); }

private:
  Ref<TPin> FPin;
  Ref<TRZPinListOwner> FPins;
  TNotify FOnValueReceived;
};

// A write item of AWords registers per value.
template <class TBase, class TPin, class TValue, class TWire, int32_t AWords, bool AArray>
class TMZModbusWriteRegisterT : public TBase {
  KV_CLASS_INLINE(TMZModbusWriteRegisterT, TBase)
public:
  explicit TMZModbusWriteRegisterT(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                   const TProc<>& AOnChange = nullptr)
      : TBase(AOwnerProperty, ALock, AOnChange) {
    TComponent* owner = this->GetOwnerComponent();
    const Ref<IBasicLock> lock(this->FLock.Get());
    if constexpr (AArray) {
      FPins = TRZPinListOwner::Create(owner, lock, 1, 0, 4000, TRZPinCategories{pcSink},
                                      [owner, lock](TRZBasicPinList*) {
                                        return Ref<TRZBasicPin>(TPin::Create(owner, lock));
                                      });
    } else {
      FPin = TPin::Create(owner, lock, [this](TRZBasicPin*, const TValue& AValue, bool) { SetValue(AValue); });
      FPin->SetName("InputPin");
    }
  }
  TPin* InputPin() const { return FPin.Get(); }
  TRZPinListOwner* InputPins() const { return FPins.Get(); }
  void SetValue(const TValue& AValue) {
    std::lock_guard guard(FMutex);
    FValue = AValue;
  }
  int32_t GetRegistersCount() override { return AArray ? AWords * FPins->GetCount() : AWords; }
  void PopulateValues(uint8_t*& AOutput) override {
    const int32_t pins = AArray ? FPins->GetCount() : 1;
    for (int32_t i = 0; i < pins; ++i) {
      TValue value;
      if constexpr (AArray) {
        value = static_cast<TPin*>(FPins->GetPin(i))->GetValue();
      } else {
        std::lock_guard guard(FMutex);
        value = FValue;
      }
      MZSplitRegisters(detail::MZToRaw<TValue, TWire>(value), AWords, this->WordOrderMSWFirst(), AOutput);
      AOutput += 2 * AWords;
    }
  }

protected:
  void NamedPins(const String& AName, typename TBase::TNamedPins& APins) const override {
    if (FPin) APins.emplace_back(FPin.Get(), AName);
  }
  TRZBasicPinList* NamedList() const override { return FPins.Get(); }

private:
  Ref<TPin> FPin;
  Ref<TRZPinListOwner> FPins;
  std::mutex FMutex;
  TValue FValue{};
};

#define KV_MZ_READ_ITEMS(Kind, Base, ArrayBase, Pin, Value, Wire, Notify, Words)                                   \
  KV_MZ_ITEM(TMZModbusReadRegister##Kind,                                                                          \
             (TMZModbusReadRegisterT<Base, Pin, Value, Wire, Notify, Words, false>))                               \
  KV_MZ_ITEM(TMZModbusReadRegister##Kind##Array,                                                                   \
             (TMZModbusReadRegisterT<ArrayBase, Pin, Value, Wire, Notify, Words, true>))
#define KV_MZ_WRITE_ITEMS(Kind, Base, ArrayBase, Pin, Value, Wire, Words)                                          \
  KV_MZ_ITEM(TMZModbusWriteRegister##Kind, (TMZModbusWriteRegisterT<Base, Pin, Value, Wire, Words, false>))        \
  KV_MZ_ITEM(TMZModbusWriteRegister##Kind##Array, (TMZModbusWriteRegisterT<ArrayBase, Pin, Value, Wire, Words, true>))
#define KV_MZ_PAREN(...) __VA_ARGS__
#define KV_MZ_ITEM(Name, Template)                                                                                 \
  class Name : public KV_MZ_PAREN Template {                                                                       \
    using TTemplate = KV_MZ_PAREN Template;                                                                        \
    KV_CLASS(Name, TTemplate)                                                                                      \
  public:                                                                                                          \
    using TTemplate::TTemplate;                                                                                    \
  };
#define KV_MZ_REGISTER_ITEMS(X, R, W, O32, O64)                                                                    \
  X(16BitUnsigned, R, R, TRZCardinal##W##Pin, uint32_t, uint16_t, TWYUInt16ValueNotify, 1)                         \
  X(16BitInteger, R, R, TRZInteger##W##Pin, int32_t, int16_t, TWYInt16ValueNotify, 1)                              \
  X(32BitUnsigned, O32, O32##Array, TRZCardinal##W##Pin, uint32_t, uint32_t, TWYUnsignedValueNotify, 2)            \
  X(32BitInteger, O32, O32##Array, TRZInteger##W##Pin, int32_t, int32_t, TWYIntegerValueNotify, 2)                 \
  X(32BitFloat, O32, O32##Array, TRZFloat##W##Pin, float, float, TWYFloatValueNotify, 2)                           \
  X(64BitUnsigned, O64, O64##Array, TRZUInt64##W##Pin, uint64_t, uint64_t, TWYUInt64ValueNotify, 4)                \
  X(64BitInteger, O64, O64##Array, TRZInt64##W##Pin, int64_t, int64_t, TWYInt64ValueNotify, 4)                     \
  X(64BitFloat, O64, O64##Array, TRZReal##W##Pin, double, double, TWYRealValueNotify, 4)
// Arrays of wide items take the word-order base itself.
#define TMZModbusReadRegister32BitBasicArray TMZModbusReadWordOrderRegistersBasic
#define TMZModbusReadRegister64BitBasicArray TMZModbusReadWordOrderRegistersBasic
#define TMZModbusWriteHoldingRegister32BitBasicArray TMZModbusWriteWordOrderHoldingRegistersBasic
#define TMZModbusWriteHoldingRegister64BitBasicArray TMZModbusWriteWordOrderHoldingRegistersBasic
#define KV_MZ_WRITE_ITEMS_N(Kind, Base, ArrayBase, Pin, Value, Wire, Notify, Words)                                \
  KV_MZ_WRITE_ITEMS(Kind, Base, ArrayBase, Pin, Value, Wire, Words)
KV_MZ_REGISTER_ITEMS(KV_MZ_READ_ITEMS, TMZModbusBasicReadRegister, Source, TMZModbusReadRegister32BitBasic,
                     TMZModbusReadRegister64BitBasic)
KV_MZ_REGISTER_ITEMS(KV_MZ_WRITE_ITEMS_N, TMZModbusBasicWriteRegister, Sink, TMZModbusWriteHoldingRegister32BitBasic,
                     TMZModbusWriteHoldingRegister64BitBasic)
#undef TMZModbusReadRegister32BitBasicArray
#undef TMZModbusReadRegister64BitBasicArray
#undef TMZModbusWriteHoldingRegister32BitBasicArray
#undef TMZModbusWriteHoldingRegister64BitBasicArray
#undef KV_MZ_WRITE_ITEMS_N
#undef KV_MZ_REGISTER_ITEMS
#undef KV_MZ_READ_ITEMS
#undef KV_MZ_WRITE_ITEMS
#undef KV_MZ_ITEM
#undef KV_MZ_PAREN

#define KV_MZ_COLLECTION(Name, Item)                                                                               \
  class Name : public TMZModbusItemCollection<Item> {                                                              \
    KV_CLASS(Name, TMZModbusItemCollection<Item>)                                                                  \
  public:                                                                                                          \
    using TMZModbusItemCollection<Item>::TMZModbusItemCollection;                                                  \
  };
KV_MZ_COLLECTION(TMZModbusReadDigitals, TMZModbusReadBasicDigital)
KV_MZ_COLLECTION(TMZModbusWriteCoils, TMZModbusWriteBasicCoil)
KV_MZ_COLLECTION(TMZModbusReadRegisters, TMZModbusBasicReadRegister)
KV_MZ_COLLECTION(TMZModbusWriteRegisters, TMZModbusBasicWriteRegister)
#undef KV_MZ_COLLECTION

// A multi-item read over its item collection.
template <class TBase, class TItems> class TMZModbusReadItemsRequestT : public TBase {
  KV_CLASS_INLINE(TMZModbusReadItemsRequestT, TBase)
public:
  using TBase::TBase;
  TItems* Items() const { return FItems.Get(); }
  void SetItems(TItems* AValue) { FItems->Assign(AValue); }
  uint16_t GetCount() override {
    uint32_t count = 0;
    for (int32_t i = 0; i < FItems->GetCount(); ++i) count += uint32_t(ItemCount(FItems->GetItem(i)));
    return uint16_t(std::min<uint32_t>(count, 0xFFFF));
  }

protected:
  void SendOutput(const uint8_t* AData, uint32_t ACount) override {
    constexpr bool bits = std::is_same_v<TItems, TMZModbusReadDigitals>;
    using TItem = std::remove_pointer_t<decltype(FItems->GetItem(0))>;
    // Each item's share of the answer (where it starts: byte, bytes or
    // registers left, bit) is fixed from the items as they are now, before
    // any is told: a handler that deletes or adds an item moves no other's.
    struct TShare {
      const uint8_t* Data;
      int32_t Left;
      uint8_t Bit;
    };
    std::vector<TItem*> items;
    std::vector<TShare> shares;
    TShare at{AData, int32_t(ACount), 0};
    for (int32_t i = 0; i < FItems->GetCount() && at.Left > 0; ++i) {
      TItem* item = FItems->GetItem(i);
      items.push_back(item);
      shares.push_back(at);
      const int32_t n = ItemCount(item);
      if constexpr (bits) {
        const int32_t bytes = (at.Bit + n) / 8;
        at = {at.Data + bytes, at.Left - bytes, uint8_t((at.Bit + n) % 8)};
      } else {
        at = {at.Data + 2 * n, at.Left - n, 0};
      }
    }
    // An item's handler may delete an item, or free the device access (then
    // no item after gets the answer).
    MZSetEachKept(this->GetOwnerComponent(), items, [&](size_t AIndex) {
      TShare share = shares[AIndex];
      if constexpr (bits)
        items[AIndex]->SendOutput(share.Data, share.Left, share.Bit);
      else
        items[AIndex]->SendOutput(share.Data, share.Left);
    });
  }

private:
  template <class I> static int32_t ItemCount(I* AItem) {
    if constexpr (requires { AItem->GetItemsCount(); }) return AItem->GetItemsCount();
    else return AItem->GetRegistersCount();
  }
  TOwnedMember<TItems> FItems{this, this->FLock};
};

#define KV_MZ_ITEMS_REQUEST(Name, Base, Items)                                                                     \
  class Name : public TMZModbusReadItemsRequestT<Base, Items> {                                                    \
    using TTemplate = TMZModbusReadItemsRequestT<Base, Items>;                                                     \
    KV_CLASS(Name, TTemplate)                                                                                      \
  public:                                                                                                          \
    using TTemplate::TTemplate;                                                                                    \
  };
KV_MZ_ITEMS_REQUEST(TMZModbusReadCoilsRequest, TMZModbusReadCoilBasicRequest, TMZModbusReadDigitals)
KV_MZ_ITEMS_REQUEST(TMZModbusReadDigitalInputsRequest, TMZModbusReadDigitalInputBasicRequest, TMZModbusReadDigitals)
KV_MZ_ITEMS_REQUEST(TMZModbusReadHoldingRegistersRequest, TMZModbusReadHoldingRegistersBasicRequest,
                    TMZModbusReadRegisters)
KV_MZ_ITEMS_REQUEST(TMZModbusReadInputRegistersRequest, TMZModbusReadInputRegistersBasicRequest,
                    TMZModbusReadRegisters)
#undef KV_MZ_ITEMS_REQUEST

class TMZModbusWriteCoilsRequest : public TMZModbusBasicRequest {
  KV_CLASS(TMZModbusWriteCoilsRequest, TMZModbusBasicRequest)
public:
  using TMZModbusBasicRequest::TMZModbusBasicRequest;
  TMZModbusWriteCoils* Items() const { return FItems.Get(); }
  void SetItems(TMZModbusWriteCoils* AValue) { FItems->Assign(AValue); }
  void MakeRequest() override;
  bool ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) override;

private:
  TOwnedMember<TMZModbusWriteCoils> FItems{this, FLock};
};

class TMZModbusWriteHoldingRegistersRequest : public TMZModbusWriteHoldingRegistersBasicRequest {
  KV_CLASS(TMZModbusWriteHoldingRegistersRequest, TMZModbusWriteHoldingRegistersBasicRequest)
public:
  using TMZModbusWriteHoldingRegistersBasicRequest::TMZModbusWriteHoldingRegistersBasicRequest;
  TMZModbusWriteRegisters* Items() const { return FItems.Get(); }
  void SetItems(TMZModbusWriteRegisters* AValue) { FItems->Assign(AValue); }
  int32_t GetCountWordRegisters() override;
  void PopulateValues(uint8_t*& AOutput) override;

private:
  TOwnedMember<TMZModbusWriteRegisters> FItems{this, FLock};
};

// ---------------------------------------------------------------------------
// The device access

class TMZModbusRemoteDeviceAccess : public TLockComponent {
  KV_CLASS(TMZModbusRemoteDeviceAccess, TLockComponent)
public:
  explicit TMZModbusRemoteDeviceAccess(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  TKVRZModbusSourcePin* ModbusOutputPin() const { return FModbusOutputPin.Get(); }
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue);
  uint8_t ID() const { return FLock->GetAccess()->Getter(FID); }
  void SetID(uint8_t AValue) { FLock->GetAccess()->Setter(FID, AValue); }
  float ReadRate() const { return FLock->GetAccess()->Getter(FReadRate); }
  void SetReadRate(float AValue) { FLock->GetAccess()->Setter(FReadRate, AValue); }
  TMZModbusRequests* Requests() const { return FRequests.Get(); }
  void SetRequests(TMZModbusRequests* AValue) { FRequests->Assign(AValue); }

  // The tick interval of a read rate in ms (at most UINT32_MAX); 0: no timer.
  static uint32_t PollInterval(float AReadRate);
  void SendTransaction(const Ref<IMZModbusTransacion>& ATransaction);
  bool HandleResponse(const Ref<IMZModbusTransacion>& ATransaction);
  bool Polling();

protected:
  void CreateStart(bool AFromConstructor) override;
  // Joins the waiting wires that older files stored into arrays' pins by their bare names.
  void Loaded() override;

private:
  struct TPoll;
  void IntStart();
  void IntStop();
  void Tick();
  // Offers every request the chance to send (OwnerMakeRequest), in collection
  // order, under the lock; their transactions leave after it, in that order.
  // False when the lock was refused (the component is going) or a handler
  // freed the component meanwhile.
  bool SendAll(bool AFromStart);
  TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS);

  Ref<TKVRZModbusSourcePin> FModbusOutputPin;
  bool FEnabled = true;
  uint8_t FID = 1;
  float FReadRate = 10;
  TOwnedMember<TMZModbusRequests> FRequests{this, FLock};
  std::mutex FPollMutex;
  std::shared_ptr<TPoll> FPoll;
};

// ---------------------------------------------------------------------------
// Protocols

class TMZModbusClientBasicProtocol : public TMZBasicBinaryInOutComponent {
  KV_CLASS(TMZModbusClientBasicProtocol, TMZBasicBinaryInOutComponent)
public:
  explicit TMZModbusClientBasicProtocol(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;
  TKVRZModbusMultiSinkPin* ModbusInputPin() const { return FModbusInputPin.Get(); }
  // Where time-outs are timed (nil: the default time source).
  void SetTimeSource(const Ref<ITimeSource>& ASource) { FTimeSource = ASource; }

protected:
  virtual void ProcessTransactionRequest(const Ref<IMZModbusTransacion>& ATransaction) = 0;
  // Outside the lock: a frame on OutputPin; transactions back up (no answer: dropped).
  void Submit(const Ref<IWYDataBuffer>& AFrame);
  void Return(const std::vector<Ref<IMZModbusTransacion>>& ATransactions);
  Ref<TKVRZModbusMultiSinkPin> FModbusInputPin;
  Ref<ITimeSource> FTimeSource;

private:
  TRZNotifyResult PacketSinkDispatch(WY_RZ_HANDLER_ARGS);
};

class TMZModbusClientBasicTimetoutProtocol : public TMZModbusClientBasicProtocol {
  KV_CLASS(TMZModbusClientBasicTimetoutProtocol, TMZModbusClientBasicProtocol)
public:
  using TMZModbusClientBasicProtocol::TMZModbusClientBasicProtocol;
  uint32_t ResponseTimeout() const { return FLock->GetAccess()->Getter(FResponseTimeout); }
  void SetResponseTimeout(uint32_t AValue) { FLock->GetAccess()->Setter(FResponseTimeout, AValue); }

protected:
  int32_t TimeoutMs() const { return int32_t(std::min<uint32_t>(ResponseTimeout(), INT32_MAX)); }
  uint32_t FResponseTimeout = 2000;
};

class TMZModbusClientTCPProtocol : public TMZModbusClientBasicTimetoutProtocol {
  KV_CLASS(TMZModbusClientTCPProtocol, TMZModbusClientBasicTimetoutProtocol)
public:
  static constexpr size_t MaxFrame = 260;
  explicit TMZModbusClientTCPProtocol(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;
  uint32_t MaxTransactions() const { return FLock->GetAccess()->Getter(FMaxTransactions); }
  void SetMaxTransactions(uint32_t AValue) { FLock->GetAccess()->Setter(FMaxTransactions, AValue); }
  size_t PendingCount();
  size_t Accumulated();
  uint16_t GetNewTransactionID();

protected:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  void ProcessTransactionRequest(const Ref<IMZModbusTransacion>& ATransaction) override;

private:
  struct TPending {
    Ref<IMZModbusTransacion> Transaction;
    int64_t Deadline;
    uint64_t Sent; // the sending order: eviction takes the oldest, also across an identifier wrap
  };
  // On the timer's thread: drops what is due and waits for the next.
  void DoTransactionTimeout();

  uint32_t FMaxTransactions = 30;
  uint16_t FLastTransactionID = 0;
  uint64_t FSentCount = 0;
  std::vector<uint8_t> FAccumulator;
  std::map<uint16_t, TPending> FPending;
  // One timer for every pending transaction, set for the earliest deadline.
  Ref<ITimeSource> FSource;
  Ref<IKVDelayTimer> FTimeoutTimer;
  int64_t FArmed = INT64_MAX;
};

// Raw ("Modbus Client(Master) Raw Protocol"): the request goes out as it is;
// the next buffer that arrives is the answer of the current transaction. A
// new transaction replaces the current one, which is dropped.
class TMZModbusClientRawProtocol : public TMZModbusClientBasicProtocol {
  KV_CLASS(TMZModbusClientRawProtocol, TMZModbusClientBasicProtocol)
public:
  using TMZModbusClientBasicProtocol::TMZModbusClientBasicProtocol;

protected:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  void ProcessTransactionRequest(const Ref<IMZModbusTransacion>& ATransaction) override;

private:
  Ref<IMZModbusTransacion> FCurrentTransaction;
};

// Serial ("Modbus Client(Master) Serial Protocol"): one transaction at a
// time, the others wait in arrival order (at most 64, the oldest dropped).
// RTU answers end by PacketDetectInterval ms of silence (a CRC mismatch drops
// the bytes, the transaction waits on), ASCII answers at their CR LF; an
// answer from another unit than the one asked (one that came after its own
// time-out) is dropped too, and the transaction waits on. A
// transaction unanswered after ResponseTimeout ms is dropped and the next one
// sent, on the timer's thread. The RTU accumulator holds at most 256 bytes,
// the ASCII one 513 characters.
class TMZModbusClientSerialProtocol : public TMZModbusClientBasicTimetoutProtocol {
  KV_CLASS(TMZModbusClientSerialProtocol, TMZModbusClientBasicTimetoutProtocol)
public:
  static constexpr uint32_t MaxRTUFrame = 256;
  static constexpr uint32_t MaxAsciiFrame = 513;
  static constexpr size_t MaxWaiting = 64;
  // ASource: where silences and time-outs are timed (the default time source when nil).
  explicit TMZModbusClientSerialProtocol(TComponent* AOwner = nullptr, const Ref<ITimeSource>& ASource = nullptr);
  void BeforeDestruction() override;
  uint32_t PacketDetectInterval() const { return FLock->GetAccess()->Getter(FPacketDetectInterval); }
  void SetPacketDetectInterval(uint32_t AValue) { FLock->GetAccess()->Setter(FPacketDetectInterval, AValue); }
  TMZModbusSerialFormat Format() const { return FLock->GetAccess()->Getter(FFormat); }
  void SetFormat(TMZModbusSerialFormat AValue) { FLock->GetAccess()->Setter(FFormat, AValue); }
  // Transactions waiting, and whether one is under way.
  size_t WaitingCount();
  bool Busy();

protected:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  void ProcessTransactionRequest(const Ref<IMZModbusTransacion>& ATransaction) override;

private:
  // Under the lock: the next frame to send, when one becomes current.
  Ref<IWYDataBuffer> TrySend();
  // Under the lock, with a current transaction: whether AMessage comes from the unit it asked.
  bool FromAskedUnit(const Ref<IWYBlockBuffer>& AMessage) const;
  void TryProcessRTUAcumulattor();
  void TryProcessAsciiAcumulattor(std::vector<Ref<IMZModbusTransacion>>& AAnswered, Ref<IWYDataBuffer>& ANext);
  void DoTimeout();
  int32_t Ms(uint32_t AValue) const { return int32_t(std::min<uint32_t>(AValue, INT32_MAX)); }

  uint32_t FPacketDetectInterval = 100;
  TMZModbusSerialFormat FFormat = TMZModbusSerialFormat::RTU;
  Ref<ITimeSource> FSource;
  std::deque<Ref<IMZModbusTransacion>> FWaiting;
  Ref<IMZModbusTransacion> FCurrentTransaction;
  Ref<IWYBlockBuffer> FBufferAccumulator;
  bool FOverflow = false;
  int64_t FDeadline = 0;
  int64_t FSilenceEnd = 0;
  Ref<IKVDelayTimer> FReceivingTimer;
  Ref<IKVDelayTimer> FTimeoutTimer;
};

#undef KV_MZ_WORD_ORDER_CLASS
#undef KV_MZ_COUNT_CLASS

namespace MZModbusClient {
void RegisterPkg();
}

} // namespace Korvane
