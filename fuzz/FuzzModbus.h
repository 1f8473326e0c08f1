// One input of the Modbus server targets: the bytes go into a server
// protocol (TCP on plain bytes, serial RTU or ASCII) with a device of every
// table kind behind it, in chunks whose sizes come from the data itself; for
// RTU the first two bytes say after which chunks the line falls silent (a
// frame ends). Every answer that leaves must be a well-formed frame of its
// kind; nothing may read past its input. Shared by the fuzz targets and the
// test that replays their corpora.
#pragma once

#include <cstdlib>

#include "Korvane.Modbus.Utils.h"
#include "MZModbus.h"

namespace Korvane::Fuzz {

enum class TModbusFuzzKind { Tcp, Rtu, Ascii };

namespace detail {
inline void CheckAnswer(TModbusFuzzKind AKind, const Ref<IWYDataBuffer>& AFrame) {
  const uint8_t* p = AFrame->ByteRead();
  const uint32_t n = AFrame->GetByteSize();
  bool ok = false;
  if (AKind == TModbusFuzzKind::Tcp)
    ok = n >= 9 && p[2] == 0 && p[3] == 0 && uint32_t(p[4] << 8 | p[5]) + 6 == n;
  else if (AKind == TModbusFuzzKind::Rtu)
    ok = n >= 5 && bool(RTUFrameMessage(p, int32_t(n)));
  else
    ok = n >= 11 && p[0] == ':' && p[n - 2] == '\r' && p[n - 1] == '\n';
  if (!ok) std::abort();
}

inline TMZModbusDevice* EveryTableDevice() {
  TMZModbusDevice* device = TMZModbusDevice::Create(nullptr);
  auto* coils = static_cast<TMZModbusDeviceTableCoils*>(device->Tables()->Add(TMZModbusDeviceTableCoils::ClassInfo()));
  for (int i = 0; i < 10; ++i) coils->Coils()->Add(TMZModbusDeviceCoil::ClassInfo());
  auto* inputs = static_cast<TMZModbusDeviceTableDigitalInputs*>(
      device->Tables()->Add(TMZModbusDeviceTableDigitalInputs::ClassInfo()));
  inputs->SetAddress(4);
  for (int i = 0; i < 10; ++i) inputs->DigitalInputs()->Add(TMZModbusDeviceDigitalInput::ClassInfo());
  auto* holding = static_cast<TMZModbusDeviceTableHoldingRegisters*>(
      device->Tables()->Add(TMZModbusDeviceTableHoldingRegisters::ClassInfo()));
  for (TClass c : {TMZModbusServerHoldingRegister16BitUnsigned::ClassInfo(),
                   TMZModbusServerHoldingRegister32BitFloat::ClassInfo(),
                   TMZModbusServerHoldingRegister64BitInteger::ClassInfo(),
                   TMZModbusServerHoldingRegister16BitInteger::ClassInfo()})
    holding->Registers()->Add(c);
  static_cast<TMZModbusServerBasicWordOrderHoldingRegister*>(holding->Registers()->GetItem(2))
      ->SetMostSignificantWordFirst(true);
  auto* input = static_cast<TMZModbusDeviceTableInputRegisters*>(
      device->Tables()->Add(TMZModbusDeviceTableInputRegisters::ClassInfo()));
  input->SetAddress(3);
  for (TClass c : {TMZModbusServerInputRegister64BitFloat::ClassInfo(),
                   TMZModbusServerInputRegister32BitUnsigned::ClassInfo(),
                   TMZModbusServerInputRegister16BitUnsigned::ClassInfo()})
    input->Registers()->Add(c);
  return device;
}
} // namespace detail

inline void FuzzModbusServer(TModbusFuzzKind AKind, const uint8_t* AData, size_t ASize) {
  if (ASize < 2) return;
  TMZModbusDevice* device = detail::EveryTableDevice();
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  TLockComponent* protocol = nullptr;
  TRZBasicPin *input = nullptr, *output = nullptr, *modbus = nullptr;
  if (AKind == TModbusFuzzKind::Tcp) {
    auto* tcp = TMZModbusServerTCPProtocol::Create(nullptr);
    protocol = tcp;
    input = tcp->InputPin(), output = tcp->OutputPin(), modbus = tcp->ModbusOutputPin();
  } else {
    auto* serial = TMZModbusServerSerialProtocol::Create(nullptr, Ref<ITimeSource>(time.Get()));
    serial->SetFormat(AKind == TModbusFuzzKind::Rtu ? TMZModbusSerialFormat::RTU : TMZModbusSerialFormat::Ascii);
    protocol = serial;
    input = serial->InputPin(), output = serial->OutputPin(), modbus = serial->ModbusOutputPin();
  }
  Ref<TWYRZBinarySourcePin> source(TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr));
  Ref<TWYRZBinarySinkPin> sink(TWYRZBinarySinkPin::Create(nullptr, nullptr, TRZNotifyEvent([AKind](WY_RZ_HANDLER_ARGS) {
                                                            (void)APin, (void)AOtherPin, (void)AHandler,
                                                                (void)ADataType, (void)AState;
                                                            if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation))
                                                              if (Ref<IWYDataBuffer> d = b->Value.Query<IWYDataBuffer>())
                                                                detail::CheckAnswer(AKind, d);
                                                            return TRZNotifyResult(false);
                                                          })));
  source->Connect(input);
  output->Connect(sink.Get());
  modbus->Connect(device->ModbusInputPin());
  const uint32_t silences = uint32_t(AData[0]) | uint32_t(AData[1]) << 8;
  int32_t chunk = 0;
  for (size_t at = 2; at < ASize; ++chunk) {
    const size_t n = std::min(ASize - at, size_t(AData[at] % 29) + 1);
    source->SubmitBuffer(TWYBlockBuffer::CreateData(AData + at, uint32_t(n))->GetDataIntf());
    at += n;
    if (AKind == TModbusFuzzKind::Rtu && (silences >> (chunk % 16) & 1)) time->AdvanceMs(100);
  }
  if (AKind == TModbusFuzzKind::Rtu) time->AdvanceMs(100);
  source->Disconnect();
  protocol->Free();
  device->Free();
}

} // namespace Korvane::Fuzz
