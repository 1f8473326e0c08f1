// The Modbus server side: the wire records, the Modbus stream with its pins,
// transactions, the one-shot delay timer, the device with its tables and
// items, and the raw, serial and TCP server protocols.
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
// fires, and the last release cancels the timer and waits for a firing
// already under way, so the procedure never sees an object being destroyed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "Korvane.Modbus.Utils.h"
#include "Korvane.Timers.h"
#include "WYDataPins.h"
#include "WYStreamOperations.h"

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
  int32_t _AddRef() override { return inherited::_AddRef(); }
  TMZModbusTimedoutTransacion(const Ref<IMZModbusTransacion>& ATransacion, int32_t ATimeout,
                              const TMZModbusTimeoutProc& AOnTimeout, const Ref<ITimeSource>& ASource = nullptr);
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
};

namespace MZModbus {
void RegisterPkg();
}

} // namespace Korvane
