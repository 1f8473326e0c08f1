// The Modbus client's read items and item bases: the digital and coil items
// and their arrays, the register item bases and the read register items of
// every width (one value or an array), with their published members. The
// write register items and the multi-item requests holding the items are in
// MZModbusClient.WriteItems.cpp; the request base, the device access and the
// protocols in MZModbusClient.cpp.
#include "Korvane.Design.Components.h"
#include "MZModbusClient.h"

namespace Korvane {


// ---------------------------------------------------------------------------
// Multi-item requests

namespace {
// Takes one bit, lowest first, and moves the cursor on. The three references are one shared
// position: the current byte, the bytes left including that one, and the next bit in 0 to 7. From
// a byte 0x05 the first three calls give true, false, true, and the eighth steps to the next byte.
// The byte is read before anything is tested, so the caller must have at least one byte left.
bool TakeBit(const uint8_t*& AData, int32_t& ALeft, uint8_t& ABit) {
  const bool value = (*AData >> ABit & 1) != 0;
  // ALeft falls only when a byte is used up: a byte with some of its bits taken still counts as
  // left.
  if (++ABit == 8) {
    ABit = 0;
    ++AData;
    --ALeft;
  }
  return value;
}
// Writes one bit in the order TakeBit reads them. Only a true value touches the byte, and by an
// OR, so the buffer must be zeroed beforehand. True, false, true from bit 0 leave 0x05.
void PutBit(uint8_t*& AOutput, uint8_t& ABit, bool AValue) {
  if (AValue) *AOutput |= uint8_t(1 << ABit);
  // The position moves for false as well, since a coil that is off still holds its place in the
  // frame.
  if (++ABit == 8) {
    ABit = 0;
    ++AOutput;
  }
}
} // namespace

KV_CLASS_IMPL(TMZModbusReadBasicDigital)
KV_CLASS_IMPL(TMZModbusWriteBasicCoil)
KV_CLASS_IMPL(TMZModbusReadDigital)
KV_PUBLISHED(TMZModbusReadDigital) {
  using I = TMZModbusReadDigital;
  Published.Unit("MZModbusClient")
      .Attr<NameAttribute>("Read Digital")
      .Property("OutputPin", &I::OutputPin)
      .Property("OnValueReceived", &I::OnValueReceived, &I::SetOnValueReceived);
}
// The pin works under the item's own lock, which the base constructor has set up by the time the
// pin is made.
TMZModbusReadDigital::TMZModbusReadDigital(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                           const TProc<>& AOnChange)
    : TMZModbusReadBasicDigital(AOwnerProperty, ALock, AOnChange),
      FOutputPin(TRZBoolSourcePin::Create(GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()))) {
  FOutputPin->SetName("OutputPin");
}
void TMZModbusReadDigital::SendOutput(const uint8_t*& AData, int32_t& ALeft, uint8_t& ABit) {
  // The bit is taken inside the kept call. When SendKept gives false the method ends at once,
  // before the item's members are used again.
  if (!SendKept([&] { FOutputPin->SetValue(TakeBit(AData, ALeft, ABit)); })) return;
  // The handler is fetched once into a local, so the one tested is the one called. It gets the
  // value as the pin now holds it.
  if (TWYBooleanValueNotify event = OnValueReceived()) event(this, FOutputPin->GetValue());
}

KV_CLASS_IMPL(TMZModbusReadDigitalsArray)
KV_PUBLISHED(TMZModbusReadDigitalsArray) {
  Published.Unit("MZModbusClient")
      .Attr<NameAttribute>("Read Digital Array")
      .Property("OutputPins", &TMZModbusReadDigitalsArray::OutputPins);
}
TMZModbusReadDigitalsArray::TMZModbusReadDigitalsArray(TPersistent* AOwnerProperty,
                                                       const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange)
    : TMZModbusReadBasicDigital(AOwnerProperty, ALock, AOnChange) {
  TComponent* owner = GetOwnerComponent();
  const Ref<IBasicLock> lock(FLock.Get());
  // The factory makes boolean source pins alone, which lets SendOutput cast the list's pins
  // without a check. It captures the owner and the lock by value, not the item.
  FOutputPins = TRZPinListOwner::Create(owner, lock, 1, 0, 4000, TRZPinCategories{pcSource},
                                        [owner, lock](TRZBasicPinList*) {
                                          return Ref<TRZBasicPin>(TRZBoolSourcePin::Create(owner, lock));
                                        });
}
void TMZModbusReadDigitalsArray::SendOutput(const uint8_t*& AData, int32_t& ALeft, uint8_t& ABit) {
  // The pins take consecutive bits, and those past the end of the data keep their old values. With
  // ten pins and two bytes from bit 0, pins 0 to 7 take the first byte and pins 8 and 9 bits 0 and
  // 1 of the second. ABit is then 2 and ALeft 1, so a following item goes on at bit 2.
  for (int32_t i = 0; i < FOutputPins->GetCount() && ALeft > 0; ++i)
    if (!SendKept([&] { static_cast<TRZBoolSourcePin*>(FOutputPins->GetPin(i))->SetValue(TakeBit(AData, ALeft, ABit)); }))
      return;
}

KV_CLASS_IMPL(TMZModbusWriteCoil)
KV_PUBLISHED(TMZModbusWriteCoil) {
  Published.Unit("MZModbusClient").Attr<NameAttribute>("Write Coil").Property("InputPin", &TMZModbusWriteCoil::InputPin);
}
TMZModbusWriteCoil::TMZModbusWriteCoil(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                       const TProc<>& AOnChange)
    : TMZModbusWriteBasicCoil(AOwnerProperty, ALock, AOnChange) {
  // A value arriving at the pin is handed to SetValue. The frame is filled from FValue, not from
  // the pin.
  FInputPin = TRZBoolSinkPin::Create(GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()),
                                     [this](TRZBasicPin*, const bool& AValue, bool) { SetValue(AValue); });
  FInputPin->SetName("InputPin");
}
void TMZModbusWriteCoil::PopulateBuffer(uint8_t*& AOutput, uint8_t& ABit) { PutBit(AOutput, ABit, FValue.load()); }

KV_CLASS_IMPL(TMZModbusWriteCoilsArray)
KV_PUBLISHED(TMZModbusWriteCoilsArray) {
  Published.Unit("MZModbusClient")
      .Attr<NameAttribute>("Write Coils Array")
      .Property("InputPins", &TMZModbusWriteCoilsArray::InputPins);
}
TMZModbusWriteCoilsArray::TMZModbusWriteCoilsArray(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                                   const TProc<>& AOnChange)
    : TMZModbusWriteBasicCoil(AOwnerProperty, ALock, AOnChange) {
  TComponent* owner = GetOwnerComponent();
  const Ref<IBasicLock> lock(FLock.Get());
  // These pins get no value handler, unlike the single coil's: PopulateBuffer reads them when a
  // frame is built.
  FInputPins = TRZPinListOwner::Create(owner, lock, 1, 0, 4000, TRZPinCategories{pcSink},
                                       [owner, lock](TRZBasicPinList*) {
                                         return Ref<TRZBasicPin>(TRZBoolSinkPin::Create(owner, lock));
                                       });
}
void TMZModbusWriteCoilsArray::PopulateBuffer(uint8_t*& AOutput, uint8_t& ABit) {
  // One bit for each pin, true or not, so the bits written equal the pin count, and the next item
  // starts right after them.
  for (int32_t i = 0; i < FInputPins->GetCount(); ++i)
    PutBit(AOutput, ABit, static_cast<TRZBoolSinkPin*>(FInputPins->GetPin(i))->GetValue());
}

KV_CLASS_IMPL(TMZModbusBasicReadRegister)
KV_CLASS_IMPL(TMZModbusBasicWriteRegister)
KV_CLASS_IMPL(TMZModbusReadWordOrderRegistersBasic)
KV_PUBLISHED(TMZModbusReadWordOrderRegistersBasic) {
  using R = TMZModbusReadWordOrderRegistersBasic;
  // False means the first register carries the lowest 16 bits, as MZJoinRegisters reads it:
  // 0x12345678 then travels as 0x5678 followed by 0x1234. The two bytes inside a register keep
  // their order either way.
  Published.Unit("MZModbusClient")
      .Property("MostSignificantWordFirst", &R::MostSignificantWordFirst, &R::SetMostSignificantWordFirst)
      .Default(false);
}
KV_CLASS_IMPL(TMZModbusWriteWordOrderHoldingRegistersBasic)
KV_PUBLISHED(TMZModbusWriteWordOrderHoldingRegistersBasic) {
  using R = TMZModbusWriteWordOrderHoldingRegistersBasic;
  // The write side has the same default as the read side, so a value written and read back with
  // untouched settings keeps its word order.
  Published.Unit("MZModbusClient")
      .Property("MostSignificantWordFirst", &R::MostSignificantWordFirst, &R::SetMostSignificantWordFirst)
      .Default(false);
}
KV_CLASS_IMPL(TMZModbusReadRegister32BitBasic)
KV_CLASS_IMPL(TMZModbusReadRegister64BitBasic)
KV_CLASS_IMPL(TMZModbusWriteHoldingRegister32BitBasic)
KV_CLASS_IMPL(TMZModbusWriteHoldingRegister64BitBasic)

#define KV_MZ_READ_ITEM_IMPL(Kind, Shown)                                                                          \
  KV_CLASS_IMPL(TMZModbusReadRegister##Kind)                                                                       \
  KV_PUBLISHED(TMZModbusReadRegister##Kind) {                                                                      \
    using I = TMZModbusReadRegister##Kind;                                                                         \
    Published.Unit("MZModbusClient")                                                                               \
        .Attr<NameAttribute>(Shown)                                                                                \
        .Property("OutputPin", &I::OutputPin)                                                                      \
        .Property("OnValueReceived", &I::OnValueReceived, &I::SetOnValueReceived);                                 \
  }                                                                                                                \
  KV_CLASS_IMPL(TMZModbusReadRegister##Kind##Array)                                                                \
  KV_PUBLISHED(TMZModbusReadRegister##Kind##Array) {                                                               \
    Published.Unit("MZModbusClient")                                                                               \
        .Attr<NameAttribute>(Shown " Array")                                                                       \
        .Property("OutputPins", &TMZModbusReadRegister##Kind##Array::OutputPins);                                  \
  }
KV_MZ_READ_ITEM_IMPL(16BitUnsigned, "16 bit Unsigned")
KV_MZ_READ_ITEM_IMPL(16BitInteger, "16 bit Integer")
KV_MZ_READ_ITEM_IMPL(32BitUnsigned, "32 bit Unsigned")
KV_MZ_READ_ITEM_IMPL(32BitInteger, "32 bit Integer")
KV_MZ_READ_ITEM_IMPL(32BitFloat, "32 bit Float")
KV_MZ_READ_ITEM_IMPL(64BitUnsigned, "64 bit Unsigned")
KV_MZ_READ_ITEM_IMPL(64BitInteger, "64 bit Integer")
KV_MZ_READ_ITEM_IMPL(64BitFloat, "64 bit Float")
#undef KV_MZ_READ_ITEM_IMPL

} // namespace Korvane
