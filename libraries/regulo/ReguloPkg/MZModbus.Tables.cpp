// The Modbus device's tables and items (MZModbus.h): the named items, coils and
// digital inputs, the holding and input registers of every width and word order,
// their collections, and the tables that lay the items out by address and walk
// them for the device's reads and writes. The device, the pins, transactions and
// delay timer are in MZModbus.cpp, the server protocols in MZModbus.Protocols.cpp.
#include <algorithm>

#include "MZModbus.h"
#include "RZPinList.h"
#include "RZRegistry.h"
#include "System.SysUtils.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Items

// ---------------------------------------------------------------------------
// Item names and their pins

namespace {
thread_local int32_t GItemsReading = 0;

// The pin registry's global lock for a scope.
struct TRegistryHold {
  TRegistryHold() { RZGlobalLock(); }
  ~TRegistryHold() { RZGlobalUnlock(); }
  TRegistryHold(const TRegistryHold&) = delete;
  TRegistryHold& operator=(const TRegistryHold&) = delete;
};
} // namespace

TMZModbusItemsReading::TMZModbusItemsReading() { ++GItemsReading; }
TMZModbusItemsReading::~TMZModbusItemsReading() { --GItemsReading; }
bool TMZModbusItemsReading::Active() { return GItemsReading > 0; }

bool MZUnnamedPinLinkPending(TComponent* AOwner) {
  if (!AOwner || RZGetPendingLinkCount() == 0) return false;
  // A pin of the component outside pin lists: its link name less its own name is the prefix.
  TRZBasicPin* any = nullptr;
  {
    TRegistryHold hold;
    for (int32_t i = 0; i < RZGetPinCount() && !any; ++i)
      if (TRZBasicPin* p = RZGetPin(i); p && p->GetOwner() == AOwner && !p->GetOwnerPinList()) any = p;
  }
  if (!any) return false;
  bool named = false;
  // The links are taken and named again unjoined (every far pin refused), in their order.
  std::vector<std::pair<TRZBasicPin*, String>> pending = RZTakePendingLinks();
  TRZLinkPeerScope refuse([](TRZBasicPin*) { return false; });
  for (const auto& [pin, name] : pending) {
    if (!named) {
      const String link = RZGetPinLinkName(any, RZGetRootComponent(pin->GetOwner()));
      const String prefix = link.substr(0, link.size() - any->GetName().size());
      named = SameText(name, prefix);
    }
    RZLinkPinByName(pin, name);
  }
  return named;
}

void MZJoinBareListPinLinks(TComponent* AOwner) {
  if (!AOwner || RZGetPendingLinkCount() == 0) return;
  // A pin of the component outside pin lists gives the prefix of its link names.
  TRZBasicPin* any = nullptr;
  bool lists = false;
  {
    TRegistryHold hold;
    for (int32_t i = 0; i < RZGetPinCount() && !(any && lists); ++i)
      if (TRZBasicPin* p = RZGetPin(i); p && p->GetOwner() == AOwner) {
        if (p->GetOwnerPinList()) lists = true;
        else if (!any) any = p;
      }
  }
  if (!any || !lists) return;
  // The first list pin of that name, in the order the pins were made (as such a name was found before).
  auto listPin = [AOwner](const String& AName) -> TRZBasicPin* {
    TRegistryHold hold;
    for (int32_t i = 0; i < RZGetPinCount(); ++i)
      if (TRZBasicPin* p = RZGetPin(i); p && p->GetOwner() == AOwner && p->GetOwnerPinList() && !p->IsPreviewPin() &&
                                         SameText(p->GetName(), AName))
        return p;
    return nullptr;
  };
  for (const auto& [pin, name] : RZTakePendingLinks()) {
    TComponent* root = RZGetRootComponent(pin->GetOwner());
    const String link = RZGetPinLinkName(any, root);
    const String prefix = link.substr(0, link.size() - any->GetName().size());
    TRZBasicPin* peer = nullptr;
    if (name.size() > prefix.size() && SameText(name.substr(0, prefix.size()), prefix) &&
        name.find('.', prefix.size()) == String::npos && !RZFindPinByLinkName(name, root)) {
      peer = listPin(name.substr(prefix.size()));
      if (peer && !RZLinkPeerAllowed(peer)) peer = nullptr;
    }
    if (peer) {
      if (!pin->IsConnectedTo(peer)) pin->Connect(peer);
      continue;
    }
    // Named again unjoined (every far pin refused), so it waits where it was.
    TRZLinkPeerScope refuse([](TRZBasicPin*) { return false; });
    RZLinkPinByName(pin, name);
  }
}

KV_CLASS_IMPL(TMZModbusPinNamedItem)
KV_PUBLISHED(TMZModbusPinNamedItem) { Published.Unit("MZModbus"); }

bool TMZModbusPinNamedItem::PinNameTaken(const String& AName) const {
  TComponent* owner = const_cast<TMZModbusPinNamedItem*>(this)->GetOwnerComponent();
  if (!owner) return false;
  TNamedPins pins;
  NamedPins(AName, pins);
  TRZBasicPinList* ownList = NamedList();
  std::vector<String> names;
  for (const auto& [pin, name] : pins) names.push_back(name);
  if (ownList) names.push_back(AName);
  if (names.empty()) return false;
  auto own = [&pins](const TRZBasicPin* APin) {
    for (const auto& [pin, name] : pins)
      if (pin == APin) return true;
    return false;
  };
  auto held = [&names](const String& AHeld) {
    return std::any_of(names.begin(), names.end(), [&AHeld](const String& AName) { return SameText(AHeld, AName); });
  };
  // Pins outside lists and pin lists share one set of names, so no stored link name stands for two pins.
  TRegistryHold hold;
  for (int32_t i = 0; i < RZGetPinCount(); ++i) {
    TRZBasicPin* p = RZGetPin(i);
    if (!p || p->GetOwner() != owner || p->GetOwnerPinList() || own(p)) continue;
    if (held(p->GetName())) return true;
  }
  for (int32_t i = 0; i < RZGetPinListCount(); ++i) {
    TRZBasicPinList* l = RZGetPinList(i);
    if (!l || l == ownList || l->GetPinListOwner() != owner) continue;
    if (!l->GetListName().empty() && held(l->GetListName())) return true;
  }
  return false;
}

bool TMZModbusPinNamedItem::NameTakenInCollection(const String& AName) const {
  if (inherited::NameTakenInCollection(AName)) return true;
  // Names read from a stored form are taken as stored, so older files keep loading.
  return !AName.empty() && !TMZModbusItemsReading::Active() && PinNameTaken(AName);
}

String TMZModbusPinNamedItem::FreeName() const {
  auto* collection = dynamic_cast<TPersistentCollection*>(FOwnerProperty);
  const int32_t index = collection ? collection->IndexOf(this) : -1;
  const String base = DefaultNameBase();
  for (int32_t number = std::max(index, 0);; ++number) {
    const String name = base + IntToStr(number);
    if (!NameTaken(collection, this, name) && !PinNameTaken(name)) return name;
  }
}

void TMZModbusPinNamedItem::NameIfUnnamed() {
  if (Name().empty()) SetName(FreeName());
}

void TMZModbusPinNamedItem::NameChanged() {
  // An emptied name would store the wires of the item's pins as "Component.".
  if (FName.empty() && !TMZModbusItemsReading::Active()) FName = FreeName();
  TNamedPins pins;
  NamedPins(FName, pins);
  for (const auto& [pin, name] : pins)
    if (pin) pin->SetName(name);
  if (TRZBasicPinList* list = NamedList()) list->SetListName(FName);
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

void TMZModbusNamedPersistentItem::NamedPins(const String& AName, TNamedPins& APins) const {
  if (TRZBasicPin* pin = ItemPin()) APins.emplace_back(pin, AName);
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
  if (!SendKept([&] { FStatePin->SetValue(AValue); })) return;
  if (TWYBooleanValueNotify event = OnValueReceived()) event(this, AValue);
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
    AValues.Add(this, [this, value] { SetRegisterValue(value); });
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

void TMZModbusTables::SerializationRead(IReader* AReader) {
  {
    TMZModbusItemsReading reading;
    inherited::SerializationRead(AReader);
  }
  NameReadItems();
}

void TMZModbusTables::ReadData(TReader* AReader) {
  {
    TMZModbusItemsReading reading;
    inherited::ReadData(AReader);
  }
  NameReadItems();
}

void TMZModbusTables::NameReadItems() {
  if (TMZModbusItemsReading::Active() || MZUnnamedPinLinkPending(GetOwnerComponent())) return;
  for (int32_t i = 0; i < GetCount(); ++i) GetItem(i)->NameUnnamedItems();
}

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
    TMZModbusDeviceCoil* coil = FCoils->GetItem(i);
    AValues.Add(coil, [coil, value = AValues.Take()] { coil->WriteValue(value); });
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

} // namespace Korvane
