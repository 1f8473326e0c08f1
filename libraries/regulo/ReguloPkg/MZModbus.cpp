#include "MZModbus.h"

#include <algorithm>
#include <cstring>
#include <deque>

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
    : FTransacion(ATransacion), FOnTimeout(AOnTimeout), FAlive(std::make_shared<TAlive>()) {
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
  FTimer->Reset(ATimeout);
}

void TMZModbusTimedoutTransacion::Fire() {
  if (FOnTimeout) FOnTimeout(Ref<IMZModbusTimedoutTransacion>(this));
}

int32_t TMZModbusTimedoutTransacion::_Release() {
  {
    std::lock_guard lock(FAlive->Mutex);
    if (RefCount() == 1) FAlive->Owner = nullptr;
  }
  return inherited::_Release();
}

void TMZModbusTimedoutTransacion::BeforeDestruction() {
  // Cancels, and waits for a firing already under way.
  if (FTimer) FTimer->Clear();
  FTimer = nullptr;
  inherited::BeforeDestruction();
}

// ---------------------------------------------------------------------------
// Items

KV_CLASS_IMPL(TMZModbusNamedPersistentItem)
KV_PUBLISHED(TMZModbusNamedPersistentItem) { Published.Unit("MZModbus"); }

String TMZModbusNamedPersistentItem::GetDisplayName() const {
  const String name = Name();
  const String shown = name.empty() ? KindName() : name;
  auto* self = const_cast<TMZModbusNamedPersistentItem*>(this);
  if (auto* addresses = dynamic_cast<IMZModbusItemsAddress*>(self->GetOwner()))
    return shown + " [ Addr: " + IntToStr(int32_t(addresses->GetItemAddress(self))) + " ]";
  return shown;
}

void TMZModbusNamedPersistentItem::NameChanged() {
  if (TRZBasicPin* pin = ItemPin()) pin->SetName(FName);
}

template <class T>
uint16_t TMZModbusTypedPersistentCollection<T>::GetItemAddress(TMZModbusNamedPersistentItem* AItem) {
  uint32_t address = 0;
  if (auto* table = dynamic_cast<TMZModbusServerBasicAddressTable*>(this->GetOwner())) address = table->Address();
  for (int32_t i = 0; i < this->GetCount(); ++i) {
    T* item = this->GetItem(i);
    if (item == AItem) break;
    address += item->GetAddressSize();
  }
  return uint16_t(address);
}

KV_CLASS_IMPL(TMZModbusDeviceCoil)
KV_PUBLISHED(TMZModbusDeviceCoil) {
  Published.Unit("MZModbus")
      .Property("StatePin", &TMZModbusDeviceCoil::StatePin)
      .Property("OnValueReceived", &TMZModbusDeviceCoil::OnValueReceived, &TMZModbusDeviceCoil::SetOnValueReceived);
}

TMZModbusDeviceCoil::TMZModbusDeviceCoil(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                         const TProc<>& AOnChange)
    : TMZModbusNamedPersistentItem(AOwnerProperty, ALock, AOnChange),
      FStatePin(TRZBoolStatePin::Create(GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()))) {}

void TMZModbusDeviceCoil::WriteValue(bool AValue) {
  FStatePin->SetValue(AValue);
  if (FOnValueReceived) FOnValueReceived(this, AValue);
}

KV_CLASS_IMPL(TMZModbusDeviceDigitalInput)
KV_PUBLISHED(TMZModbusDeviceDigitalInput) {
  Published.Unit("MZModbus").Property("InputPin", &TMZModbusDeviceDigitalInput::InputPin);
}

TMZModbusDeviceDigitalInput::TMZModbusDeviceDigitalInput(TPersistent* AOwnerProperty,
                                                         const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange)
    : TMZModbusNamedPersistentItem(AOwnerProperty, ALock, AOnChange),
      FInputPin(TRZBoolSinkPin::Create(GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()))) {}

KV_CLASS_IMPL(TMZModbusServerBasicRegister)
KV_CLASS_IMPL(TMZModbusServerBasicHoldingRegister)
KV_CLASS_IMPL(TMZModbusServerBasicInputRegister)
KV_CLASS_IMPL(TMZModbusServerBasic16BitHoldingRegister)
KV_CLASS_IMPL(TMZModbusServerBasic16BitInputRegister)
KV_CLASS_IMPL(TMZModbusServerBasicWordOrderHoldingRegister)
KV_CLASS_IMPL(TMZModbusServerBasicWordOrderInputRegister)
KV_CLASS_IMPL(TMZModbusServerBasic32BitHoldingRegister)
KV_CLASS_IMPL(TMZModbusServerBasic64BitHoldingRegister)
KV_CLASS_IMPL(TMZModbusServerBasic32BitInputRegister)
KV_CLASS_IMPL(TMZModbusServerBasic64BitInputRegister)
KV_PUBLISHED(TMZModbusServerBasicWordOrderHoldingRegister) {
  using R = TMZModbusServerBasicWordOrderHoldingRegister;
  Published.Unit("MZModbus")
      .Property("MostSignificantWordFirst", &R::MostSignificantWordFirst, &R::SetMostSignificantWordFirst)
      .Default(false);
}
KV_PUBLISHED(TMZModbusServerBasicWordOrderInputRegister) {
  using R = TMZModbusServerBasicWordOrderInputRegister;
  Published.Unit("MZModbus")
      .Property("MostSignificantWordFirst", &R::MostSignificantWordFirst, &R::SetMostSignificantWordFirst)
      .Default(false);
}

namespace {
// Register j of an item of ACount registers holds word WordOf(j) of its value.
uint32_t WordOf(uint32_t ARegister, uint32_t ACount, bool AMSWFirst) {
  return AMSWFirst ? ACount - 1 - ARegister : ARegister;
}
} // namespace

void TMZModbusServerBasicRegister::GetCountRegisterValues(uint8_t*& AOutput, uint32_t& AAddress, uint32_t& ACount,
                                                          int32_t& AAddressOffset) {
  const int32_t n = GetCountRegisters();
  if (n > 0 && AAddressOffset <= n - 1 && ACount > 0) {
    const uint32_t first = uint32_t(std::max(0, AAddressOffset));
    const uint32_t k = std::min(uint32_t(n) - first, ACount);
    const uint64_t value = GetRegisterValue();
    const bool msw = WordOrderMSWFirst();
    for (uint32_t j = first; j < first + k; ++j) {
      const uint16_t word = uint16_t(value >> (16 * WordOf(j, uint32_t(n), msw)));
      *AOutput++ = uint8_t(word >> 8);
      *AOutput++ = uint8_t(word & 0xFF);
    }
    ACount -= k;
    AAddress += k;
  }
  AAddressOffset -= n;
}

void TMZModbusServerBasicHoldingRegister::ProcessRegisterWrites(uint32_t& AAddress, int32_t& AAddressOffset,
                                                                TMZModbusValues& AValues) {
  const int32_t n = GetCountRegisters();
  if (n > 0 && AAddressOffset <= n - 1 && AValues.Left() > 0) {
    const uint32_t first = uint32_t(std::max(0, AAddressOffset));
    const uint32_t k = std::min<uint32_t>(uint32_t(n) - first, uint32_t(AValues.Left()));
    uint64_t value = GetRegisterValue();
    const bool msw = WordOrderMSWFirst();
    for (uint32_t j = first; j < first + k; ++j) {
      const uint32_t shift = 16 * WordOf(j, uint32_t(n), msw);
      value = (value & ~(uint64_t(0xFFFF) << shift)) | (uint64_t(Swap16(AValues.Take())) << shift);
    }
    AAddress += k;
    SetRegisterValue(value);
  }
  AAddressOffset -= n;
}

#define KV_MZ_REGISTER_IMPL(Name)                                                                                  \
  KV_CLASS_IMPL(Name)                                                                                              \
  KV_PUBLISHED(Name) {                                                                                             \
    Published.Unit("MZModbus")                                                                                     \
        .Property("StatePin", &Name::StatePin)                                                                     \
        .Property("OnValueReceived", &Name::OnValueReceived, &Name::SetOnValueReceived);                           \
  }
#define KV_MZ_INPUT_REGISTER_IMPL(Name)                                                                            \
  KV_CLASS_IMPL(Name)                                                                                              \
  KV_PUBLISHED(Name) { Published.Unit("MZModbus").Property("InputPin", &Name::InputPin); }
KV_MZ_REGISTER_IMPL(TMZModbusServerHoldingRegister16BitUnsigned)
KV_MZ_REGISTER_IMPL(TMZModbusServerHoldingRegister16BitInteger)
KV_MZ_REGISTER_IMPL(TMZModbusServerHoldingRegister32BitUnsigned)
KV_MZ_REGISTER_IMPL(TMZModbusServerHoldingRegister32BitInteger)
KV_MZ_REGISTER_IMPL(TMZModbusServerHoldingRegister32BitFloat)
KV_MZ_REGISTER_IMPL(TMZModbusServerHoldingRegister64BitUnsigned)
KV_MZ_REGISTER_IMPL(TMZModbusServerHoldingRegister64BitInteger)
KV_MZ_REGISTER_IMPL(TMZModbusServerHoldingRegister64BitFloat)
KV_MZ_INPUT_REGISTER_IMPL(TMZModbusServerInputRegister16BitUnsigned)
KV_MZ_INPUT_REGISTER_IMPL(TMZModbusServerInputRegister16BitInteger)
KV_MZ_INPUT_REGISTER_IMPL(TMZModbusServerInputRegister32BitUnsigned)
KV_MZ_INPUT_REGISTER_IMPL(TMZModbusServerInputRegister32BitInteger)
KV_MZ_INPUT_REGISTER_IMPL(TMZModbusServerInputRegister32BitFloat)
KV_MZ_INPUT_REGISTER_IMPL(TMZModbusServerInputRegister64BitUnsigned)
KV_MZ_INPUT_REGISTER_IMPL(TMZModbusServerInputRegister64BitInteger)
KV_MZ_INPUT_REGISTER_IMPL(TMZModbusServerInputRegister64BitFloat)
#undef KV_MZ_REGISTER_IMPL
#undef KV_MZ_INPUT_REGISTER_IMPL

KV_CLASS_IMPL(TMZModbusCoils)
KV_CLASS_IMPL(TMZModbusDigitalInputs)
KV_CLASS_IMPL(TMZModbusHoldingRegisters)
KV_CLASS_IMPL(TMZModbusInputRegisters)
KV_CLASS_IMPL(TMZModbusTables)

// ---------------------------------------------------------------------------
// Tables

KV_CLASS_IMPL(TMZModbusServerBasicTable)
KV_PUBLISHED(TMZModbusServerBasicTable) { Published.Unit("MZModbus"); }
KV_CLASS_IMPL(TMZModbusServerBasicAddressTable)
KV_PUBLISHED(TMZModbusServerBasicAddressTable) {
  using T = TMZModbusServerBasicAddressTable;
  Published.Unit("MZModbus").Property("Address", &T::Address, &T::SetAddress).Default(uint16_t(0));
}
KV_CLASS_IMPL(TMZModbusDeviceTableCoils)
KV_PUBLISHED(TMZModbusDeviceTableCoils) {
  using T = TMZModbusDeviceTableCoils;
  Published.Unit("MZModbus").Property("Coils", &T::Coils, &T::SetCoils);
}
KV_CLASS_IMPL(TMZModbusDeviceTableDigitalInputs)
KV_PUBLISHED(TMZModbusDeviceTableDigitalInputs) {
  using T = TMZModbusDeviceTableDigitalInputs;
  Published.Unit("MZModbus").Property("DigitalInputs", &T::DigitalInputs, &T::SetDigitalInputs);
}
KV_CLASS_IMPL(TMZModbusDeviceTableHoldingRegisters)
KV_PUBLISHED(TMZModbusDeviceTableHoldingRegisters) {
  using T = TMZModbusDeviceTableHoldingRegisters;
  Published.Unit("MZModbus").Property("Registers", &T::Registers, &T::SetRegisters);
}
KV_CLASS_IMPL(TMZModbusDeviceTableInputRegisters)
KV_PUBLISHED(TMZModbusDeviceTableInputRegisters) {
  using T = TMZModbusDeviceTableInputRegisters;
  Published.Unit("MZModbus").Property("Registers", &T::Registers, &T::SetRegisters);
}

void TMZModbusServerBasicAddressTable::Claim(uint32_t ASize, uint32_t& AAddress, uint32_t& ACount) {
  const uint32_t start = Address();
  if (AAddress < start || AAddress >= start + ASize) return;
  const uint32_t claimed = std::min(ACount, ASize - (AAddress - start));
  AAddress += claimed;
  ACount -= claimed;
}

namespace {
template <class TCollection> uint32_t RegisterCount(TCollection* AItems) {
  uint32_t size = 0;
  for (int32_t i = 0; i < AItems->GetCount(); ++i) size += AItems->GetItem(i)->GetCountRegisters();
  return size;
}

// The bit read walk over a table's items, from AAddress on.
template <class TCollection>
void ReadBits(TCollection* AItems, uint32_t AStart, uint8_t*& AOutput, uint32_t& ACount, uint32_t& AAddress,
              uint8_t& AOffset) {
  if (AAddress < AStart) return;
  for (int32_t i = 0; i < AItems->GetCount() && ACount > 0; ++i) {
    if (uint32_t(i) < AAddress - AStart) continue;
    if (AItems->GetItem(i)->GetValue()) *AOutput |= uint8_t(1u << AOffset);
    if (++AOffset == 8) {
      AOffset = 0;
      ++AOutput;
    }
    --ACount;
    ++AAddress;
  }
}

template <class TCollection>
void ReadRegisters(TCollection* AItems, uint32_t AStart, uint8_t*& AOutput, uint32_t& ACount, uint32_t& AAddress) {
  if (AAddress < AStart) return;
  int32_t offset = int32_t(AAddress - AStart);
  for (int32_t i = 0; i < AItems->GetCount() && ACount > 0; ++i)
    AItems->GetItem(i)->GetCountRegisterValues(AOutput, AAddress, ACount, offset);
}
} // namespace

void TMZModbusDeviceTableCoils::ProcessBitsCount(bool AIsInputBits, uint32_t& AAddress, uint32_t& ACount) {
  if (!AIsInputBits) Claim(uint32_t(FCoils->GetCount()), AAddress, ACount);
}
void TMZModbusDeviceTableCoils::ProcessBitReads(bool AIsInputBits, uint8_t*& AOutput, uint32_t& ACount,
                                                uint32_t& AAddress, uint8_t& AOffset) {
  if (!AIsInputBits) ReadBits(FCoils.Get(), Address(), AOutput, ACount, AAddress, AOffset);
}
void TMZModbusDeviceTableCoils::ProcessCoilWrites(uint32_t& AAddress, TMZModbusBits& AValues) {
  const uint32_t start = Address();
  if (AAddress < start) return;
  for (int32_t i = 0; i < FCoils->GetCount() && AValues.Left() > 0; ++i) {
    if (uint32_t(i) < AAddress - start) continue;
    FCoils->GetItem(i)->WriteValue(AValues.Take());
    ++AAddress;
  }
}

void TMZModbusDeviceTableDigitalInputs::ProcessBitsCount(bool AIsInputBits, uint32_t& AAddress, uint32_t& ACount) {
  if (AIsInputBits) Claim(uint32_t(FDigitalInputs->GetCount()), AAddress, ACount);
}
void TMZModbusDeviceTableDigitalInputs::ProcessBitReads(bool AIsInputBits, uint8_t*& AOutput, uint32_t& ACount,
                                                        uint32_t& AAddress, uint8_t& AOffset) {
  if (AIsInputBits) ReadBits(FDigitalInputs.Get(), Address(), AOutput, ACount, AAddress, AOffset);
}

void TMZModbusDeviceTableHoldingRegisters::ProcessRegistersCount(bool AIsInputRegisters, uint32_t& AAddress,
                                                                 uint32_t& ACount) {
  if (!AIsInputRegisters) Claim(RegisterCount(FRegisters.Get()), AAddress, ACount);
}
void TMZModbusDeviceTableHoldingRegisters::ProcessRegisterReads(bool AIsInputRegisters, uint8_t*& AOutput,
                                                                uint32_t& ACount, uint32_t& AAddress) {
  if (!AIsInputRegisters) ReadRegisters(FRegisters.Get(), Address(), AOutput, ACount, AAddress);
}
void TMZModbusDeviceTableHoldingRegisters::ProcessRegisterWrites(uint32_t& AAddress, TMZModbusValues& AValues) {
  const uint32_t start = Address();
  if (AAddress < start) return;
  int32_t offset = int32_t(AAddress - start);
  for (int32_t i = 0; i < FRegisters->GetCount() && AValues.Left() > 0; ++i)
    FRegisters->GetItem(i)->ProcessRegisterWrites(AAddress, offset, AValues);
}

void TMZModbusDeviceTableInputRegisters::ProcessRegistersCount(bool AIsInputRegisters, uint32_t& AAddress,
                                                               uint32_t& ACount) {
  if (AIsInputRegisters) Claim(RegisterCount(FRegisters.Get()), AAddress, ACount);
}
void TMZModbusDeviceTableInputRegisters::ProcessRegisterReads(bool AIsInputRegisters, uint8_t*& AOutput,
                                                              uint32_t& ACount, uint32_t& AAddress) {
  if (AIsInputRegisters) ReadRegisters(FRegisters.Get(), Address(), AOutput, ACount, AAddress);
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
uint16_t Word(const uint8_t* AData) { return uint16_t(AData[0] << 8 | AData[1]); }
} // namespace

void TMZModbusDevice::HandleResponse(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction) {
  Ref<IWYDataBuffer> request = ATransaction->GetRequestBuffer();
  if (!request || request->GetByteSize() < 2) return;
  const uint8_t* data = request->ByteRead();
  const uint32_t size = request->GetByteSize();
  if (data[0] != ID()) return;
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
    uint32_t at = address;
    if (data[1] == 5) {
      TMZModbusBits bits{{Word(data + 4) != 0}};
      for (int32_t i = 0; i < FTables->GetCount() && bits.Left(); ++i) FTables->GetItem(i)->ProcessCoilWrites(at, bits);
    } else {
      TMZModbusValues values{{uint16_t(data[4] | data[5] << 8)}};
      for (int32_t i = 0; i < FTables->GetCount() && values.Left(); ++i)
        FTables->GetItem(i)->ProcessRegisterWrites(at, values);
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
  if (count == 0 || count > 2000 || Covered(true, inputs, address, count) == 0)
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
  if (count == 0 || count > 125 || Covered(false, inputs, address, count) == 0)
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
  if (ASize != 7 + bytes || bytes != (count + 7) / 8)
    return RespondException(AReplyPin, ATransaction, ExIllegalValue, ARequest);
  if (count > 0 && Covered(true, false, address, count) != count)
    return RespondException(AReplyPin, ATransaction, ExIllegalAddress, ARequest);
  TMZModbusBits bits;
  for (uint32_t i = 0; i < count; ++i) bits.Values.push_back((ARequest[7 + i / 8] >> (i % 8)) & 1);
  uint32_t at = address;
  for (int32_t i = 0; i < FTables->GetCount() && bits.Left(); ++i) FTables->GetItem(i)->ProcessCoilWrites(at, bits);
  RespondData(AReplyPin, ATransaction, std::vector<uint8_t>(ARequest, ARequest + 6));
}

void TMZModbusDevice::HandleWriteRegisters(TRZBasicPin* AReplyPin, const Ref<IMZModbusTransacion>& ATransaction,
                                           const uint8_t* ARequest, uint32_t ASize) {
  if (ASize < 7) return RespondException(AReplyPin, ATransaction, ExIllegalValue, ARequest);
  const uint32_t address = Word(ARequest + 2), count = Word(ARequest + 4), bytes = ARequest[6];
  if (ASize != 7 + bytes || bytes != 2 * count)
    return RespondException(AReplyPin, ATransaction, ExIllegalValue, ARequest);
  if (count > 0 && Covered(false, false, address, count) != count)
    return RespondException(AReplyPin, ATransaction, ExIllegalAddress, ARequest);
  TMZModbusValues values;
  for (uint32_t i = 0; i < count; ++i)
    values.Values.push_back(uint16_t(ARequest[7 + 2 * i] | ARequest[8 + 2 * i] << 8));
  uint32_t at = address;
  for (int32_t i = 0; i < FTables->GetCount() && values.Left(); ++i)
    FTables->GetItem(i)->ProcessRegisterWrites(at, values);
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
// Server protocols

KV_CLASS_IMPL(TMZModbusServerBasicProtocol)
KV_PUBLISHED(TMZModbusServerBasicProtocol) {
  Published.Unit("MZModbus")
      .Attr<CategoryAttribute>(TReguloModbusControlToolbarCategory::ClassInfo())
      .Property("ModbusOutputPin", &TMZModbusServerBasicProtocol::ModbusOutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

TMZModbusServerBasicProtocol::TMZModbusServerBasicProtocol(TComponent* AOwner) : TMZBasicBinaryInOutComponent(AOwner) {
  FModbusOutputPin = TKVRZModbusSourcePin::Create(
      this, Ref<IBasicLock>(FLock.Get()), Ref<IBasicLock>(), TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
        if (AState.Contains(nsQuery)) return TRZNotifyResult(false);
        if (auto* op = RZOperationAs<TMZModbusTransactionOperation>(AOperation))
          if (op->Value)
            if (Ref<IWYDataBuffer> response = op->Value->GetResponseBuffer()) SendResponse(response);
        return TRZNotifyResult(false);
      }));
  FModbusOutputPin->SetName("ModbusOutputPin");
}

void TMZModbusServerBasicProtocol::BeforeDestruction() {
  FInputPin->Disconnect();
  FModbusOutputPin->Disconnect();
  FOutputPin->Disconnect();
  inherited::BeforeDestruction();
}

void TMZModbusServerBasicProtocol::SendRequest(const Ref<IMZModbusTransacion>& ATransaction) {
  FModbusOutputPin->Notify(TMZModbusTransactionOperation::Create(ATransaction));
}

KV_CLASS_IMPL(TMZModbusServerRawProtocol)
KV_PUBLISHED(TMZModbusServerRawProtocol) {
  Published.Unit("MZModbus").Attr<NameAttribute>("Modbus Server(Slave) Raw Protocol");
}

TRZNotifyResult TMZModbusServerRawProtocol::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  if (auto* buffer = RZOperationAs<TRZSuppliedBufferOperation>(AOperation))
    if (Ref<IWYDataBuffer> data = buffer->Value.Query<IWYDataBuffer>())
      SendRequest(Ref<IMZModbusTransacion>(TMZModbusTransacion::Create(data)));
  return false;
}

void TMZModbusServerRawProtocol::SendResponse(const Ref<IWYDataBuffer>& AResponse) {
  FOutputPin->SubmitBuffer(AResponse.As<IWYData>());
}

KV_CLASS_IMPL(TMZModbusServerSerialProtocol)
KV_PUBLISHED(TMZModbusServerSerialProtocol) {
  using P = TMZModbusServerSerialProtocol;
  Published.Unit("MZModbus")
      .Attr<NameAttribute>("Modbus Server(Slave) Serial Protocol")
      .Property("PacketDetectInterval", &P::PacketDetectInterval, &P::SetPacketDetectInterval)
      .Default(100u)
      .Attr<NameAttribute>("Packet Detect Interval(mS)")
      .Property("Format", &P::Format, &P::SetFormat)
      .Default(TMZModbusSerialFormat::RTU);
}

TMZModbusServerSerialProtocol::TMZModbusServerSerialProtocol(TComponent* AOwner, const Ref<ITimeSource>& ASource)
    : TMZModbusServerBasicProtocol(AOwner), FBufferAccumulator(TWYBlockBuffer::Create()) {
  FReceivingTimer = TKVDelayTimer::Create([this] { TryProcessAcumulattor(); }, ASource);
}

void TMZModbusServerSerialProtocol::BeforeDestruction() {
  // Waits for a frame being processed; none starts after.
  if (FReceivingTimer) FReceivingTimer->Clear();
  FReceivingTimer = nullptr;
  inherited::BeforeDestruction();
}

TRZNotifyResult TMZModbusServerSerialProtocol::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  auto* buffer = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!buffer) return false;
  Ref<IWYDataBuffer> data = buffer->Value.Query<IWYDataBuffer>();
  if (!data) return false;
  Ref<ILockSection> hold = FLock->WriteLock();
  if (Format() == TMZModbusSerialFormat::Ascii) {
    FBufferAccumulator->Append(data);
    TryProcessAsciiAcumulattor();
    return false;
  }
  if (!FOverflow) {
    FBufferAccumulator->Append(data);
    if (FBufferAccumulator->GetSize() > MaxRTUFrame) {
      // Longer than any RTU frame: dropped whole, up to the next silence.
      FBufferAccumulator->Resize(0, false);
      FOverflow = true;
    }
  }
  if (FReceivingTimer) FReceivingTimer->Reset(int32_t(std::min<uint32_t>(PacketDetectInterval(), INT32_MAX)));
  return false;
}

void TMZModbusServerSerialProtocol::TryProcessAsciiAcumulattor() {
  Ref<IWYBlockBuffer> frame;
  while (TryExtractBuffer(FBufferAccumulator, frame)) {
    FCurrentTransaction = TMZModbusTransacion::Create(frame.As<IWYDataBuffer>());
    SendRequest(FCurrentTransaction);
  }
  const int32_t size = int32_t(FBufferAccumulator->GetSize());
  if (size <= int32_t(MaxAsciiFrame)) return;
  // What lies before the last ':' can never end a frame.
  const uint8_t* chars = FBufferAccumulator->Read();
  int32_t last = size - 1;
  while (last >= 0 && chars[last] != ':') --last;
  if (last <= 0 || size - last > int32_t(MaxAsciiFrame))
    FBufferAccumulator->Resize(0, false);
  else
    FBufferAccumulator->Remove(0, last);
}

void TMZModbusServerSerialProtocol::TryProcessAcumulattor() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  if (!FOverflow)
    if (Ref<IWYBlockBuffer> message =
            RTUFrameMessage(FBufferAccumulator->Read(), int32_t(FBufferAccumulator->GetSize()))) {
      FCurrentTransaction = TMZModbusTransacion::Create(message.As<IWYDataBuffer>());
      SendRequest(FCurrentTransaction);
    }
  FOverflow = false;
  FBufferAccumulator->Resize(0, false);
}

void TMZModbusServerSerialProtocol::SendResponse(const Ref<IWYDataBuffer>& AResponse) {
  FOutputPin->SubmitBuffer(MakeOutputBuffer(Format(), AResponse).As<IWYData>());
}

// The TCP protocol

struct TMZModbusServerTCPProtocol::TConnection {
  Ref<IMZClientSocket> Socket; // nil: the plain-byte record
  std::vector<uint8_t> Accumulator;
  std::deque<std::pair<Ref<IMZModbusTransacion>, uint16_t>> Pending;
};

KV_CLASS_IMPL(TMZModbusServerTCPProtocol)
KV_PUBLISHED(TMZModbusServerTCPProtocol) {
  using P = TMZModbusServerTCPProtocol;
  Published.Unit("MZModbus")
      .Attr<CategoryAttribute>(TReguloModbusControlToolbarCategory::ClassInfo())
      .Attr<NameAttribute>("Modbus Server(Slave) TCP/IP Protocol")
      .Property("InputPin", &P::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &P::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ModbusOutputPin", &P::ModbusOutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

TMZModbusServerTCPProtocol::TMZModbusServerTCPProtocol(TComponent* AOwner) : TLockComponent(AOwner) {
  const Ref<IBasicLock> lock(FLock.Get());
  FInputPin = TKVRZTransactionOrBinarySinkPin::Create(this, lock, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                                        return SinkDispatch(APin, AOtherPin, AHandler, ADataType,
                                                                            AOperation, AState);
                                                      }));
  FInputPin->SetName("InputPin");
  FOutputPin = TWYRZBinarySourcePin::Create(this, lock, Ref<IBasicLock>(),
                                            TRZNotifyEvent([](WY_RZ_HANDLER_ARGS) {
                                              (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType,
                                                  (void)AOperation, (void)AState;
                                              return TRZNotifyResult(false);
                                            }));
  FOutputPin->SetName("OutputPin");
  FModbusOutputPin = TKVRZModbusSourcePin::Create(this, lock, Ref<IBasicLock>(), TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                                    return PacketSourceDispatch(APin, AOtherPin, AHandler, ADataType,
                                                                                AOperation, AState);
                                                  }));
  FModbusOutputPin->SetName("ModbusOutputPin");
}

TMZModbusServerTCPProtocol::~TMZModbusServerTCPProtocol() = default;

void TMZModbusServerTCPProtocol::BeforeDestruction() {
  {
    std::lock_guard guard(FMutex);
    FConnections.clear();
  }
  // Waits for the closes under way.
  if (FCloser) FCloser->ProcessBlocking([] {});
  FCloser = nullptr;
  FInputPin->Disconnect();
  FModbusOutputPin->Disconnect();
  FOutputPin->Disconnect();
  inherited::BeforeDestruction();
}

size_t TMZModbusServerTCPProtocol::ConnectionCount() {
  std::lock_guard guard(FMutex);
  return FConnections.size();
}

TRZNotifyResult TMZModbusServerTCPProtocol::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  if (auto* carrier = RZOperationAs<TMZSocketOperationCarrier>(AOperation)) {
    if (Ref<IMZSocketConnectOperation> connect = carrier->Value.Query<IMZSocketConnectOperation>()) {
      Ref<IMZClientSocket> socket = connect->GetClientSocket();
      if (!socket) return false;
      auto record = std::make_shared<TConnection>();
      record->Socket = socket;
      std::lock_guard guard(FMutex);
      FConnections[socket.Get()] = record;
    } else if (Ref<IMZSocketDisconnectOperation> disconnect = carrier->Value.Query<IMZSocketDisconnectOperation>()) {
      std::lock_guard guard(FMutex);
      FConnections.erase(disconnect->GetClientSocket().Get());
    } else if (Ref<IMZSocketTransacionOperation> data = carrier->Value.Query<IMZSocketTransacionOperation>()) {
      if (Ref<IMZClientSocket> socket = data->GetClientSocket()) AddBuffer(socket, data->GetDataBuffer());
    }
  } else if (auto* buffer = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    if (Ref<IWYDataBuffer> data = buffer->Value.Query<IWYDataBuffer>()) AddBuffer(nullptr, data);
  }
  return false;
}

void TMZModbusServerTCPProtocol::AddBuffer(const Ref<IMZClientSocket>& ASocket, const Ref<IWYDataBuffer>& AData) {
  if (!AData) return;
  Ref<IMZClientSocket> close;
  {
    std::unique_lock guard(FMutex);
    auto found = FConnections.find(ASocket.Get());
    if (found == FConnections.end()) {
      if (ASocket) return; // no connect seen: dropped
      found = FConnections.emplace(nullptr, std::make_shared<TConnection>()).first;
    }
    std::shared_ptr<TConnection> record = found->second;
    const uint8_t* bytes = AData->ByteRead();
    record->Accumulator.insert(record->Accumulator.end(), bytes, bytes + AData->GetByteSize());
    while (record->Accumulator.size() >= sizeof(TModBusHeader)) {
      TModBusHeader header;
      std::memcpy(&header, record->Accumulator.data(), sizeof header);
      const uint32_t length = Swap16(header.RecLength);
      if (header.ProtocolID != 0 || length < 2 || length > 254) {
        // Not a Modbus frame: the connection can never resynchronise.
        if (ASocket) {
          FConnections.erase(ASocket.Get());
          close = ASocket;
        } else {
          record->Accumulator.clear();
          record->Pending.clear();
        }
        break;
      }
      if (record->Accumulator.size() < length + sizeof header) break;
      Ref<IWYBlockBuffer> message(TWYBlockBuffer::CreateData(record->Accumulator.data() + sizeof header, length));
      Ref<IMZModbusTransacion> transaction(TMZModbusTransacion::Create(message.As<IWYDataBuffer>()));
      if (record->Pending.size() >= MaxPending) record->Pending.pop_front();
      record->Pending.emplace_back(transaction, header.TransactionID);
      record->Accumulator.erase(record->Accumulator.begin(), record->Accumulator.begin() + length + sizeof header);
      // The devices answer during the send (PacketSourceDispatch, on this thread).
      FModbusOutputPin->Notify(TMZModbusTransactionOperation::Create(transaction));
    }
  }
  if (!close) return;
  std::lock_guard guard(FMutex);
  if (!FCloser) FCloser = TProcessingThread::Create("TMZModbusServerTCPProtocol.Close");
  FCloser->Process([close] { close->Close(); });
}

TRZNotifyResult TMZModbusServerTCPProtocol::PacketSourceDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  auto* op = RZOperationAs<TMZModbusTransactionOperation>(AOperation);
  if (!op || !op->Value) return false;
  Ref<IWYDataBuffer> response = op->Value->GetResponseBuffer();
  if (!response) return false;
  std::lock_guard guard(FMutex);
  for (auto& [key, record] : FConnections) {
    auto pending = std::find_if(record->Pending.begin(), record->Pending.end(),
                                [&](const auto& AEntry) { return AEntry.first.Get() == op->Value.Get(); });
    if (pending == record->Pending.end()) continue;
    const uint16_t id = pending->second;
    record->Pending.erase(pending);
    std::vector<uint8_t> frame(sizeof(TModBusHeader) + response->GetByteSize());
    const TModBusHeader header{id, 0, Swap16(uint16_t(response->GetByteSize()))};
    std::memcpy(frame.data(), &header, sizeof header);
    std::memcpy(frame.data() + sizeof header, response->ByteRead(), response->GetByteSize());
    if (record->Socket)
      record->Socket->Send(frame.data(), int64_t(frame.size()));
    else
      FOutputPin->SubmitBuffer(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(frame.data(), uint32_t(frame.size())))
                                   .As<IWYData>());
    break;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Registration

namespace {
struct TUnitRegistration {
  TUnitRegistration() {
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
} UnitRegistration;
} // namespace

KV_REGISTER_PKG(MZModbus::RegisterPkg)
void MZModbus::RegisterPkg() {
  RegisterComponents({TMZModbusDevice::ClassInfo(), TMZModbusServerRawProtocol::ClassInfo(),
                      TMZModbusServerSerialProtocol::ClassInfo(), TMZModbusServerTCPProtocol::ClassInfo()});
}

} // namespace Korvane
