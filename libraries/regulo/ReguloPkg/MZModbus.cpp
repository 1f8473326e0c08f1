// The Modbus server side (MZModbus.h): the stream's pins, the transactions, the
// delay timer and the timed-out transaction, the device and the unit's
// registration. The tables and items are in MZModbus.Tables.cpp, the server
// protocols in MZModbus.Protocols.cpp.
#include "MZModbus.h"

#include <algorithm>

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

namespace {
Ref<IWYDataBuffer> PrivateCopy(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer) return nullptr;
  Ref<IWYBlockBuffer> copy(TWYBlockBuffer::CreateData(ABuffer->ByteRead(), ABuffer->GetByteSize()));
  return copy.As<IWYDataBuffer>();
}
} // namespace

// ---------------------------------------------------------------------------
// Pins

KV_CLASS_IMPL(TKVRZModbusMultiSinkPin)
KV_PUBLISHED(TKVRZModbusMultiSinkPin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZKVModbusStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVModbusStream::IID);
}
KV_CLASS_IMPL(TKVRZModbusOrBinaryMultiSinkPin)
KV_PUBLISHED(TKVRZModbusOrBinaryMultiSinkPin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZKVModbusStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVModbusStream::IID);
}
KV_CLASS_IMPL(TKVRZModbusSourcePin)
KV_PUBLISHED(TKVRZModbusSourcePin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZKVModbusStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVModbusStream::IID);
}
KV_CLASS_IMPL(TKVRZModbusOrBinarySourcePin)
KV_PUBLISHED(TKVRZModbusOrBinarySourcePin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZKVModbusStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVModbusStream::IID);
}

// ---------------------------------------------------------------------------
// Transactions

KV_CLASS_IMPL(TMZModbusTransacion)

TMZModbusTransacion::TMZModbusTransacion(const Ref<IWYDataBuffer>& ARequest)
    : FRequestBuffer(PrivateCopy(ARequest)) {
  if (!FRequestBuffer) FRequestBuffer = Ref<IWYBlockBuffer>(TWYBlockBuffer::Create()).As<IWYDataBuffer>();
}

void TMZModbusTransacion::SetResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) { FResponseBuffer = PrivateCopy(ABuffer); }

// ---------------------------------------------------------------------------
// Delay timer

class TKVDelayTimer::TWorker : public TTimeSourceThread {
  KV_CLASS_INLINE(TWorker, TTimeSourceThread)
public:
  TWorker(TKVDelayTimer* AOwner, const Ref<ITimeSource>& ASource)
      : TTimeSourceThread("TKVDelayTimer", ASource), FOwner(AOwner) {}

protected:
  int64_t Round(int64_t ANow) override { return FOwner->Round(ANow); }

private:
  TKVDelayTimer* FOwner;
};

KV_CLASS_IMPL(TKVDelayTimer)

TKVDelayTimer::TKVDelayTimer(const TProc<>& AProc, const Ref<ITimeSource>& ASource)
    : FProc(AProc), FSource(ASource ? ASource : DefaultTimeSource()) {
  FThread = TWorker::Create(this, FSource);
}

TKVDelayTimer::~TKVDelayTimer() = default;

void TKVDelayTimer::BeforeDestruction() {
  const bool onWorker = FThread && FThread->IsCurrentThread();
  {
    std::unique_lock lock(FMutex);
    FStopped = true;
    FDeadline = INT64_MAX;
    if (!onWorker) FIdle.wait(lock, [this] { return !FRunning; });
  }
  if (FThread) {
    FThread->Terminate();
    // On the worker itself (the procedure dropped the last reference) the loop
    // ends after this round and the thread frees itself.
    if (!onWorker) FThread->WaitFor();
  }
  inherited::BeforeDestruction();
}

void TKVDelayTimer::Reset(int32_t ATime) {
  {
    std::lock_guard lock(FMutex);
    if (FStopped) return;
    FDeadline = FSource->Now() + int64_t(std::max(ATime, 0)) * 1000000;
  }
  FSource->Wake();
}

void TKVDelayTimer::Clear() {
  std::unique_lock lock(FMutex);
  FDeadline = INT64_MAX;
  if (FRunner != std::this_thread::get_id()) FIdle.wait(lock, [this] { return !FRunning; });
}

int64_t TKVDelayTimer::Round(int64_t ANow) {
  TProc<> proc;
  // Held while the procedure runs: it may drop the last other reference, and
  // the timer then goes when this round is over, on this thread.
  Ref<IKVDelayTimer> keep;
  {
    std::lock_guard lock(FMutex);
    if (FStopped) return -1;
    if (ANow < FDeadline) return FDeadline;
    FDeadline = INT64_MAX;
    FRunning = true;
    FRunner = std::this_thread::get_id();
    proc = FProc;
    keep = this;
  }
  try {
    if (proc) proc();
  } catch (...) {
    ReportException(std::current_exception());
  }
  int64_t next;
  {
    std::lock_guard lock(FMutex);
    FRunning = false;
    FRunner = {};
    FIdle.notify_all();
    next = FStopped ? -1 : FDeadline;
  }
  keep = nullptr; // nothing of this object is touched after
  return next;
}

// ---------------------------------------------------------------------------
// Timed-out transaction

KV_CLASS_IMPL(TMZModbusTimedoutTransacion)

TMZModbusTimedoutTransacion::TMZModbusTimedoutTransacion(const Ref<IMZModbusTransacion>& ATransacion,
                                                         int32_t ATimeout, const TMZModbusTimeoutProc& AOnTimeout,
                                                         const Ref<ITimeSource>& ASource)
    : FTransacion(ATransacion), FOnTimeout(AOnTimeout), FAlive(std::make_shared<TAlive>()), FTimeout(ATimeout) {
  FAlive->Owner = this;
  std::shared_ptr<TAlive> alive = FAlive;
  FTimer = TKVDelayTimer::Create(
      [alive] {
        // A strong reference while firing, taken only while the object is
        // still held by someone (the last release clears Owner first).
        Ref<IMZModbusTimedoutTransacion> self;
        {
          std::lock_guard lock(alive->Mutex);
          if (alive->Owner) self = alive->Owner;
        }
        if (self) static_cast<TMZModbusTimedoutTransacion*>(self.Get())->Fire();
      },
      ASource);
}

void TMZModbusTimedoutTransacion::KV_EndConstruction() {
  inherited::KV_EndConstruction();
  FConstructed.store(true, std::memory_order_release);
}

int32_t TMZModbusTimedoutTransacion::_AddRef() {
  const int32_t count = inherited::_AddRef();
  // Armed here and not in the constructor: a firing that began before the
  // creator's reference would hold the only counted one, and its release
  // would free the object under the creator.
  if (FConstructed.load(std::memory_order_acquire) && !FArmed.exchange(true)) FTimer->Reset(FTimeout);
  return count;
}

void TMZModbusTimedoutTransacion::Fire() {
  if (FOnTimeout) FOnTimeout(Ref<IMZModbusTimedoutTransacion>(this));
}

int32_t TMZModbusTimedoutTransacion::_Release() {
  {
    // Every release but the last decrements under the mutex the procedure
    // takes its reference under, so two releases at once cannot both find
    // another holder and let the count reach zero with Owner still set.
    std::lock_guard lock(FAlive->Mutex);
    if (RefCount() > 1) return inherited::_Release();
    FAlive->Owner = nullptr;
  }
  // The last reference: nothing can take another now.
  return inherited::_Release();
}

void TMZModbusTimedoutTransacion::BeforeDestruction() {
  // Cancels, and waits for a firing already under way.
  if (FTimer) FTimer->Clear();
  FTimer = nullptr;
  inherited::BeforeDestruction();
}

// ---------------------------------------------------------------------------
// The device

KV_CLASS_IMPL(TMZModbusDevice)
KV_PUBLISHED(TMZModbusDevice) {
  using D = TMZModbusDevice;
  Published.Unit("MZModbus")
      .Attr<CategoryAttribute>(TReguloModbusControlToolbarCategory::ClassInfo())
      .Attr<NameAttribute>("Modbus Local Device(Slave)")
      .Property("ModbusInputPin", &D::ModbusInputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ID", &D::ID, &D::SetID)
      .Default(uint8_t(1))
      .Attr<DesignRangeAttribute>(1, 247)
      .Property("Tables", &D::Tables, &D::SetTables);
}

TMZModbusDevice::TMZModbusDevice(TComponent* AOwner) : TLockComponent(AOwner) {
  FModbusInputPin = TKVRZModbusMultiSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                                    TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                                      return SinkDispatch(APin, AOtherPin, AHandler, ADataType,
                                                                          AOperation, AState);
                                                    }));
  FModbusInputPin->SetName("ModbusInputPin");
}

TRZNotifyResult TMZModbusDevice::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  if (auto* op = RZOperationAs<TMZModbusTransactionOperation>(AOperation)) {
    if (op->Value) HandleResponse(AOtherPin, op->Value);
  } else if (auto* buffer = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    if (Ref<IWYDataBuffer> data = buffer->Value.Query<IWYDataBuffer>())
      HandleResponse(nullptr, Ref<IMZModbusTransacion>(TMZModbusTransacion::Create(data)));
  }
  return false;
}

namespace {
constexpr uint8_t ExIllegalFunction = 1;
constexpr uint8_t ExIllegalAddress = 2;
constexpr uint8_t ExIllegalValue = 3;
constexpr uint32_t MaxWriteCoils = 1968;
constexpr uint32_t MaxWriteRegisters = 123;
uint16_t Word(const uint8_t* AData) { return uint16_t(AData[0] << 8 | AData[1]); }
// Whether [AAddress, AAddress + ACount) lies inside the 65536 addresses of a data area.
bool InAddressSpace(uint32_t AAddress, uint32_t ACount) { return AAddress + ACount <= 0x10000; }
} // namespace

void TMZModbusDevice::HandleResponse(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction) {
  Ref<IWYDataBuffer> request = ATransaction->GetRequestBuffer();
  if (!request || request->GetByteSize() < 2) return;
  const uint8_t* data = request->ByteRead();
  const uint32_t size = request->GetByteSize();
  // Unit 0 is the broadcast, which is neither executed nor answered, even by
  // a device whose ID was set to 0 outside the inspector's 1..247.
  if (data[0] == 0 || data[0] != ID()) return;
  Ref<ILockSection> hold = FLock->WriteLock();
  for (int32_t i = 0; i < FTables->GetCount(); ++i)
    if (FTables->GetItem(i)->HandleExtendedResponse(ATransaction)) return;
  switch (data[1]) {
  case 1:
  case 2:
    return HandleReadBoolean(AReplyPin, ATransaction, data, size);
  case 3:
  case 4:
    return HandleReadRegisters(AReplyPin, ATransaction, data, size);
  case 5:
  case 6: {
    if (size < 6) return RespondException(AReplyPin, ATransaction, ExIllegalValue, data);
    const uint32_t address = Word(data + 2);
    if (Covered(data[1] == 5, false, address, 1) != 1)
      return RespondException(AReplyPin, ATransaction, ExIllegalAddress, data);
    if (data[1] == 5) {
      TMZModbusBits bits;
      bits.Values = {Word(data + 4) != 0};
      if (!WriteTables(address, bits, &TMZModbusServerBasicTable::ProcessCoilWrites)) return;
    } else {
      TMZModbusValues values;
      values.Values = {uint16_t(data[4] | data[5] << 8)};
      if (!WriteTables(address, values, &TMZModbusServerBasicTable::ProcessRegisterWrites)) return;
    }
    return RespondData(AReplyPin, ATransaction, std::vector<uint8_t>(data, data + 6));
  }
  case 15:
    return HandleWriteCoils(AReplyPin, ATransaction, data, size);
  case 16:
    return HandleWriteRegisters(AReplyPin, ATransaction, data, size);
  default:
    return RespondException(AReplyPin, ATransaction, ExIllegalFunction, data);
  }
}

template <class TValues>
bool TMZModbusDevice::WriteTables(uint32_t AAddress, TValues& AValues,
                                  void (TMZModbusServerBasicTable::*AWrite)(uint32_t&, TValues&)) {
  // The items and their values first, then the settings, whose handlers may
  // delete or add items or free the device.
  for (int32_t i = 0; i < FTables->GetCount() && AValues.Left(); ++i) (FTables->GetItem(i)->*AWrite)(AAddress, AValues);
  return MZSetEachKept(this, AValues.Items, [&](size_t AIndex) { AValues.Sets[AIndex](); });
}

uint32_t TMZModbusDevice::Covered(bool ABits, bool AInput, uint32_t AAddress, uint32_t ACount) {
  const uint32_t wanted = ACount;
  for (int32_t i = 0; i < FTables->GetCount() && ACount > 0; ++i) {
    if (ABits)
      FTables->GetItem(i)->ProcessBitsCount(AInput, AAddress, ACount);
    else
      FTables->GetItem(i)->ProcessRegistersCount(AInput, AAddress, ACount);
  }
  return wanted - ACount;
}

void TMZModbusDevice::HandleReadBoolean(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction,
                                        const uint8_t* ARequest, uint32_t ASize) {
  if (ASize < 6) return RespondException(AReplyPin, ATransaction, ExIllegalValue, ARequest);
  const bool inputs = ARequest[1] == 2;
  const uint32_t address = Word(ARequest + 2), count = Word(ARequest + 4);
  if (count == 0 || count > 2000 || !InAddressSpace(address, count) || Covered(true, inputs, address, count) == 0)
    return RespondException(AReplyPin, ATransaction, ExIllegalAddress, ARequest);
  const uint32_t bytes = (count + 7) / 8;
  std::vector<uint8_t> response(bytes + 3, 0);
  response[0] = ARequest[0];
  response[1] = ARequest[1];
  response[2] = uint8_t(bytes);
  uint8_t* out = response.data() + 3;
  uint32_t at = address, left = count;
  uint8_t offset = 0;
  for (int32_t i = 0; i < FTables->GetCount() && left > 0; ++i)
    FTables->GetItem(i)->ProcessBitReads(inputs, out, left, at, offset);
  RespondData(AReplyPin, ATransaction, response);
}

void TMZModbusDevice::HandleReadRegisters(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction,
                                          const uint8_t* ARequest, uint32_t ASize) {
  if (ASize < 6) return RespondException(AReplyPin, ATransaction, ExIllegalValue, ARequest);
  const bool inputs = ARequest[1] == 4;
  const uint32_t address = Word(ARequest + 2), count = Word(ARequest + 4);
  if (count == 0 || count > 125 || !InAddressSpace(address, count) || Covered(false, inputs, address, count) == 0)
    return RespondException(AReplyPin, ATransaction, ExIllegalAddress, ARequest);
  std::vector<uint8_t> response(2 * count + 3, 0);
  response[0] = ARequest[0];
  response[1] = ARequest[1];
  response[2] = uint8_t(2 * count);
  uint8_t* out = response.data() + 3;
  uint32_t at = address, left = count;
  for (int32_t i = 0; i < FTables->GetCount() && left > 0; ++i)
    FTables->GetItem(i)->ProcessRegisterReads(inputs, out, left, at);
  RespondData(AReplyPin, ATransaction, response);
}

void TMZModbusDevice::HandleWriteCoils(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction,
                                       const uint8_t* ARequest, uint32_t ASize) {
  if (ASize < 7) return RespondException(AReplyPin, ATransaction, ExIllegalValue, ARequest);
  const uint32_t address = Word(ARequest + 2), count = Word(ARequest + 4), bytes = ARequest[6];
  // One frame carries at most 1968 coils; the byte count alone would let 2040 through.
  if (ASize != 7 + bytes || bytes != (count + 7) / 8 || count > MaxWriteCoils)
    return RespondException(AReplyPin, ATransaction, ExIllegalValue, ARequest);
  if (!InAddressSpace(address, count) || (count > 0 && Covered(true, false, address, count) != count))
    return RespondException(AReplyPin, ATransaction, ExIllegalAddress, ARequest);
  TMZModbusBits bits;
  for (uint32_t i = 0; i < count; ++i) bits.Values.push_back((ARequest[7 + i / 8] >> (i % 8)) & 1);
  if (!WriteTables(address, bits, &TMZModbusServerBasicTable::ProcessCoilWrites)) return;
  RespondData(AReplyPin, ATransaction, std::vector<uint8_t>(ARequest, ARequest + 6));
}

void TMZModbusDevice::HandleWriteRegisters(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction,
                                           const uint8_t* ARequest, uint32_t ASize) {
  if (ASize < 7) return RespondException(AReplyPin, ATransaction, ExIllegalValue, ARequest);
  const uint32_t address = Word(ARequest + 2), count = Word(ARequest + 4), bytes = ARequest[6];
  // At most 123 registers (the byte count alone would let 127 through).
  if (ASize != 7 + bytes || bytes != 2 * count || count > MaxWriteRegisters)
    return RespondException(AReplyPin, ATransaction, ExIllegalValue, ARequest);
  if (!InAddressSpace(address, count) || (count > 0 && Covered(false, false, address, count) != count))
    return RespondException(AReplyPin, ATransaction, ExIllegalAddress, ARequest);
  TMZModbusValues values;
  for (uint32_t i = 0; i < count; ++i)
    values.Values.push_back(uint16_t(ARequest[7 + 2 * i] | ARequest[8 + 2 * i] << 8));
  if (!WriteTables(address, values, &TMZModbusServerBasicTable::ProcessRegisterWrites)) return;
  RespondData(AReplyPin, ATransaction, std::vector<uint8_t>(ARequest, ARequest + 6));
}

void TMZModbusDevice::RespondException(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction,
                                       uint8_t ACode, const uint8_t* ARequest) {
  RespondData(AReplyPin, ATransaction, {ARequest[0], uint8_t(ARequest[1] | 0x80), ACode});
}

void TMZModbusDevice::RespondData(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction,
                                  const std::vector<uint8_t>& AResponse) {
  Ref<IWYBlockBuffer> response(TWYBlockBuffer::CreateData(AResponse.data(), uint32_t(AResponse.size())));
  ATransaction->SetResponseBuffer(response.As<IWYDataBuffer>());
  if (AReplyPin)
    FModbusInputPin->NotifyPin(TMZModbusTransactionOperation::Create(ATransaction), AReplyPin);
}

// ---------------------------------------------------------------------------
// Registration

namespace {
struct TMZModbusRegistration {
  TMZModbusRegistration() {
    RZRegisterStreams({{IRZKVModbusStream::IID, "Modbus", "IRZKVModbusStream"}});
    // The classes the object inspector may create in the tables' collections.
    RegisterCollectionItemClasses(
        {TMZModbusDeviceTableCoils::ClassInfo(), TMZModbusDeviceTableDigitalInputs::ClassInfo(),
         TMZModbusDeviceTableHoldingRegisters::ClassInfo(), TMZModbusDeviceTableInputRegisters::ClassInfo(),
         TMZModbusDeviceCoil::ClassInfo(), TMZModbusDeviceDigitalInput::ClassInfo(),
         TMZModbusServerHoldingRegister16BitUnsigned::ClassInfo(), TMZModbusServerHoldingRegister16BitInteger::ClassInfo(),
         TMZModbusServerHoldingRegister32BitUnsigned::ClassInfo(), TMZModbusServerHoldingRegister32BitInteger::ClassInfo(),
         TMZModbusServerHoldingRegister32BitFloat::ClassInfo(), TMZModbusServerHoldingRegister64BitUnsigned::ClassInfo(),
         TMZModbusServerHoldingRegister64BitInteger::ClassInfo(), TMZModbusServerHoldingRegister64BitFloat::ClassInfo(),
         TMZModbusServerInputRegister16BitUnsigned::ClassInfo(), TMZModbusServerInputRegister16BitInteger::ClassInfo(),
         TMZModbusServerInputRegister32BitUnsigned::ClassInfo(), TMZModbusServerInputRegister32BitInteger::ClassInfo(),
         TMZModbusServerInputRegister32BitFloat::ClassInfo(), TMZModbusServerInputRegister64BitUnsigned::ClassInfo(),
         TMZModbusServerInputRegister64BitInteger::ClassInfo(), TMZModbusServerInputRegister64BitFloat::ClassInfo()});
  }
} GMZModbusRegistration;
} // namespace

KV_REGISTER_PKG(MZModbus::RegisterPkg)
void MZModbus::RegisterPkg() {
  RegisterComponents({TMZModbusDevice::ClassInfo(), TMZModbusServerRawProtocol::ClassInfo(),
                      TMZModbusServerSerialProtocol::ClassInfo(), TMZModbusServerTCPProtocol::ClassInfo()});
}

} // namespace Korvane
