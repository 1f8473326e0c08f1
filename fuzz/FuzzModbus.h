// One input of the Modbus targets. The first byte chooses the side (odd: the
// client). Server: the bytes go into a server protocol (TCP on plain bytes,
// serial RTU or ASCII) with a device of every table kind behind it, in chunks
// whose sizes come from the data itself; for RTU the next two bytes say after
// which chunks the line falls silent (a frame ends). Every answer that leaves
// must be a well-formed frame of its kind. Client: a remote device access
// with a request of every kind sends them all through the client protocol of
// the kind, and the bytes come back as answers, in chunks, the requests sent
// again now and then; the pending lists and accumulators must stay bounded.
// Nothing may read past its input. Shared by the fuzz targets and the test
// that replays their corpora.
#pragma once

#include <cstdlib>

#include "Korvane.Modbus.Utils.h"
#include "MZModbus.h"
#include "MZModbusClient.h"

namespace Korvane::Fuzz {

// The caller fixes the kind; no input byte changes it. Code below tests for Tcp and Rtu and takes
// anything else as ASCII, so a new value would silently run as ASCII until CheckAnswer and both
// set-ups get a branch for it.
enum class TModbusFuzzKind { Tcp, Rtu, Ascii };

namespace detail {
// Called from the server's sink for each data buffer that leaves, so one buffer has to hold
// exactly one whole frame; two frames joined, or one split, would fail the length or end tests.
inline void CheckAnswer(TModbusFuzzKind AKind, const Ref<IWYDataBuffer>& AFrame) {
  const uint8_t* p = AFrame->ByteRead();
  const uint32_t n = AFrame->GetByteSize();
  bool ok = false;
  // Nine bytes are the 7-byte header, the function code and one more byte, as in an exception
  // answer. The big-endian length at bytes 4 and 5 counts what follows it, so a 9-byte frame
  // carries 3, and 3 + 6 = 9. The size test comes first because it guards the indexing.
  if (AKind == TModbusFuzzKind::Tcp)
    ok = n >= 9 && p[2] == 0 && p[3] == 0 && uint32_t(p[4] << 8 | p[5]) + 6 == n;
  else if (AKind == TModbusFuzzKind::Rtu)
    ok = n >= 5 && bool(RTUFrameMessage(p, int32_t(n)));
  else
    ok = n >= 11 && p[0] == ':' && p[n - 2] == '\r' && p[n - 1] == '\n';
  // Aborting, rather than throwing, ends the process at the bad answer, and no handler on the way
  // can swallow it.
  if (!ok) std::abort();
}

// The caller owns the device and must free it. Add takes a class and returns a more general type,
// hence the unchecked casts: each must name the same class as the ClassInfo beside it.
inline TMZModbusDevice* EveryTableDevice() {
  TMZModbusDevice* device = TMZModbusDevice::Create(nullptr);
  auto* coils = static_cast<TMZModbusDeviceTableCoils*>(device->Tables()->Add(TMZModbusDeviceTableCoils::ClassInfo()));
  for (int i = 0; i < 10; ++i) coils->Coils()->Add(TMZModbusDeviceCoil::ClassInfo());
  auto* inputs = static_cast<TMZModbusDeviceTableDigitalInputs*>(
      device->Tables()->Add(TMZModbusDeviceTableDigitalInputs::ClassInfo()));
  // Moves this table off its default address, as is done for the input registers below, so that
  // requests can also fall before a table's start or across it.
  inputs->SetAddress(4);
  for (int i = 0; i < 10; ++i) inputs->DigitalInputs()->Add(TMZModbusDeviceDigitalInput::ClassInfo());
  auto* holding = static_cast<TMZModbusDeviceTableHoldingRegisters*>(
      device->Tables()->Add(TMZModbusDeviceTableHoldingRegisters::ClassInfo()));
  // The values differ in width: 1, 2, 4 and 1 registers of 16 bits, 8 in all, so a request may
  // begin or end in the middle of a value.
  for (TClass c : {TMZModbusServerHoldingRegister16BitUnsigned::ClassInfo(),
                   TMZModbusServerHoldingRegister32BitFloat::ClassInfo(),
                   TMZModbusServerHoldingRegister64BitInteger::ClassInfo(),
                   TMZModbusServerHoldingRegister16BitInteger::ClassInfo()})
    holding->Registers()->Add(c);
  // Index 2 is the 64-bit integer in the list above. The cast is unchecked, so reordering that
  // list means changing this index too.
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

// Errors are expected here: handled, so nothing is queued for the main thread.
struct TFuzzErrors {
  void Error(TObject*, const String&, int32_t, bool& AHandled) { AHandled = true; }
};

// The caller frees the returned access. Its requests keep a pointer to AErrors, which therefore
// has to outlive them.
inline TMZModbusRemoteDeviceAccess* EveryRequestAccess(TFuzzErrors& AErrors) {
  TMZModbusRemoteDeviceAccess* access = TMZModbusRemoteDeviceAccess::Create(nullptr);
  access->SetReadRate(0);
  auto* requests = access->Requests();
  // These ten carry one value each; the six added after them group several items in one request,
  // which gives their answers a variable length to parse.
  for (TClass c : {TMZModbusReadCoilRequest::ClassInfo(), TMZModbusReadDigitalInputRequest::ClassInfo(),
                   TMZModbusReadHoldingRegister16BitIntegerRequest::ClassInfo(),
                   TMZModbusReadHoldingRegister32BitFloatRequest::ClassInfo(),
                   TMZModbusReadHoldingRegister64BitUnsignedRequest::ClassInfo(),
                   TMZModbusReadInputRegister32BitIntegerRequest::ClassInfo(),
                   TMZModbusReadInputRegister64BitFloatRequest::ClassInfo(), TMZModbusWriteCoilRequest::ClassInfo(),
                   TMZModbusWriteHoldingRegister16BitUnsignedRequest::ClassInfo(),
                   TMZModbusWriteHoldingRegister64BitIntegerRequest::ClassInfo()})
    requests->Add(c);
  auto* coils = static_cast<TMZModbusReadCoilsRequest*>(requests->Add(TMZModbusReadCoilsRequest::ClassInfo()));
  coils->Items()->Add(TMZModbusReadDigital::ClassInfo());
  // Eleven digitals need more than one byte, since Modbus packs eight to a byte, so the answer has
  // a partly filled last byte.
  static_cast<TMZModbusReadDigitalsArray*>(coils->Items()->Add(TMZModbusReadDigitalsArray::ClassInfo()))
      ->OutputPins()
      ->SetCount(11);
  auto* inputs = static_cast<TMZModbusReadDigitalInputsRequest*>(requests->Add(TMZModbusReadDigitalInputsRequest::ClassInfo()));
  inputs->Items()->Add(TMZModbusReadDigitalsArray::ClassInfo());
  auto* registers =
      static_cast<TMZModbusReadHoldingRegistersRequest*>(requests->Add(TMZModbusReadHoldingRegistersRequest::ClassInfo()));
  for (TClass c : {TMZModbusReadRegister16BitInteger::ClassInfo(), TMZModbusReadRegister32BitFloatArray::ClassInfo(),
                   TMZModbusReadRegister64BitFloat::ClassInfo()})
    registers->Items()->Add(c);
  auto* inputRegisters =
      static_cast<TMZModbusReadInputRegistersRequest*>(requests->Add(TMZModbusReadInputRegistersRequest::ClassInfo()));
  inputRegisters->Items()->Add(TMZModbusReadRegister64BitUnsignedArray::ClassInfo());
  auto* writeCoils = static_cast<TMZModbusWriteCoilsRequest*>(requests->Add(TMZModbusWriteCoilsRequest::ClassInfo()));
  writeCoils->Items()->Add(TMZModbusWriteCoilsArray::ClassInfo());
  auto* writeRegisters =
      static_cast<TMZModbusWriteHoldingRegistersRequest*>(requests->Add(TMZModbusWriteHoldingRegistersRequest::ClassInfo()));
  writeRegisters->Items()->Add(TMZModbusWriteRegister32BitIntegerArray::ClassInfo());
  // Runs after the last Add so that it reaches all sixteen requests; one added below this loop
  // would have no error handler.
  for (int32_t i = 0; i < requests->GetCount(); ++i)
    requests->GetItem(i)->SetOnError(TWYErrorEvent(&AErrors, &TFuzzErrors::Error));
  return access;
}

inline void FuzzModbusClient(TModbusFuzzKind AKind, const uint8_t* AData, size_t ASize) {
  // Two bytes are needed for the silence mask. With exactly two, no answer is fed, but the
  // requests are still sent and the bounds checked.
  if (ASize < 2) return;
  TFuzzErrors errors;
  TMZModbusRemoteDeviceAccess* access = EveryRequestAccess(errors);
  // Time moves only through AdvanceMs, so timeouts depend on the input alone and a failing input
  // replays the same way.
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  TMZModbusClientBasicProtocol* protocol = nullptr;
  if (AKind == TModbusFuzzKind::Tcp) {
    auto* tcp = TMZModbusClientTCPProtocol::Create(nullptr);
    tcp->SetTimeSource(Ref<ITimeSource>(time.Get()));
    tcp->SetResponseTimeout(50);
    protocol = tcp;
  } else {
    auto* serial = TMZModbusClientSerialProtocol::Create(nullptr, Ref<ITimeSource>(time.Get()));
    serial->SetFormat(AKind == TModbusFuzzKind::Rtu ? TMZModbusSerialFormat::RTU : TMZModbusSerialFormat::Ascii);
    serial->SetResponseTimeout(300);
    protocol = serial;
  }
  Ref<TWYRZBinarySourcePin> source(TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr));
  source->Connect(protocol->InputPin());
  access->ModbusOutputPin()->Connect(protocol->ModbusInputPin());
  // Has to follow the connections above, because enabling sends the requests through them.
  access->SetEnabled(true); // every request once
  // A 16-bit mask, low byte first, reused every 16 chunks: bytes 0x05 0x80 give 0x8005, which
  // selects chunks 0, 2 and 15, then 16, 18 and 31.
  const uint32_t silences = uint32_t(AData[0]) | uint32_t(AData[1]) << 8;
  int32_t chunk = 0;
  for (size_t at = 2; at < ASize; ++chunk) {
    // The byte that sets the size is also the chunk's first data byte. A value of 32 gives 32 % 29
    // + 1 = 4 bytes, and 58 gives 1. The size is never zero, so the loop ends.
    const size_t n = std::min(ASize - at, size_t(AData[at] % 29) + 1);
    source->SubmitBuffer(TWYBlockBuffer::CreateData(AData + at, uint32_t(n))->GetDataIntf());
    at += n;
    // Applies to every kind here, as the clock also drives response timeouts: one step passes the
    // TCP limit of 50 ms, while the serial limit of 300 ms takes three.
    if (silences >> (chunk % 16) & 1) time->AdvanceMs(100);
    // After chunks 6, 13, 20 and so on, requests are repeated whether or not earlier ones were
    // answered, which puts pressure on the pending limits checked at the end.
    if (chunk % 7 == 6)
      for (int32_t i = 0; i < access->Requests()->GetCount(); ++i) access->Requests()->GetItem(i)->MakeRequest();
  }
  // Longer than either response timeout, so the checks below also cover the state after requests
  // have expired.
  time->AdvanceMs(400);
  for (int32_t i = 0; i < access->Requests()->GetCount(); ++i)
    if (access->Requests()->GetItem(i)->PendingCount() > TMZModbusBasicRequest::MaxPending) std::abort();
  // The cast gives null for the other protocol class, so just one of these two checks applies in a
  // run.
  if (auto* tcp = dynamic_cast<TMZModbusClientTCPProtocol*>(protocol))
    if (tcp->Accumulated() > TMZModbusClientTCPProtocol::MaxFrame || tcp->PendingCount() > 31) std::abort();
  if (auto* serial = dynamic_cast<TMZModbusClientSerialProtocol*>(protocol))
    if (serial->WaitingCount() > TMZModbusClientSerialProtocol::MaxWaiting) std::abort();
  // The source is cut off before the protocol it feeds is freed, as its own reference lasts until
  // the function returns.
  source->Disconnect();
  access->Free();
  protocol->Free();
}

inline void FuzzModbusServer(TModbusFuzzKind AKind, const uint8_t* AData, size_t ASize) {
  if (ASize < 2) return;
  TMZModbusDevice* device = detail::EveryTableDevice();
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  TLockComponent* protocol = nullptr;
  // Both server classes are reduced to these three pins and a base pointer for Free, so the wiring
  // and feeding below are the same for each kind.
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
  // Operations that carry no data buffer are passed over; only buffers are judged as frames.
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
    // Only RTU marks a frame's end by silence; TCP has a length field and ASCII a closing CR LF,
    // so the clock stays still for them.
    if (AKind == TModbusFuzzKind::Rtu && (silences >> (chunk % 16) & 1)) time->AdvanceMs(100);
  }
  // Ends the last frame even when its mask bit is clear; otherwise a request in the final chunk
  // could go unanswered and unchecked.
  if (AKind == TModbusFuzzKind::Rtu) time->AdvanceMs(100);
  source->Disconnect();
  protocol->Free();
  device->Free();
}

// Either side, by the first byte.
inline void FuzzModbus(TModbusFuzzKind AKind, const uint8_t* AData, size_t ASize) {
  // The side byte is dropped before the call, and both sides return on fewer than two remaining
  // bytes, so inputs under three bytes do nothing. Chunk data starts at the fourth byte.
  if (ASize < 1) return;
  if (AData[0] & 1)
    FuzzModbusClient(AKind, AData + 1, ASize - 1);
  else
    FuzzModbusServer(AKind, AData + 1, ASize - 1);
}

} // namespace Korvane::Fuzz
