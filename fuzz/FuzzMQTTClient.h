// One input of the MQTT client target: a client, given one read topic per
// filter kind, is started and answered by an accepted CONNACK; then byte 0
// of the input sets the chunk size (1..64) and the rest reaches ParseData in
// chunks of that size, as a broker's bytes would. Every answer the client
// writes must be a whole packet by its own reader; the queued reports run
// before the client goes. Shared by the fuzz target and the test that
// replays its corpus.
#pragma once

#include <cstdlib>

#include "Korvane.MainThread.h"
#include "MZMQTTClient.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane::Fuzz {

struct TMQTTFuzzReports {
  void Error(TObject*, const String&, int32_t, bool& AHandled) { AHandled = true; }
};

inline void FuzzMQTTClient(const uint8_t* AData, size_t ASize) {
  if (ASize < 1) return;
  static TMQTTFuzzReports reports;
  TMZMQTTClient* client = TMZMQTTClient::Create(nullptr);
  client->SetOnError(TWYErrorEvent(&reports, &TMQTTFuzzReports::Error));
  client->SetVersion((AData[0] & 0x80) ? V3_1_1 : V3_1);
  client->SetMaxPacketSize(4096);
  for (const char* filter : {"a/b", "a/+", "#"}) {
    auto* t = static_cast<TMZMQTTReadTextTopic*>(client->Topics()->Add(TMZMQTTReadTextTopic::ClassInfo()));
    t->SetTopic(filter);
    t->SetReciveDelivery(OnceOnly);
  }
  // What the client writes: each buffer one whole packet.
  bool whole = true;
  Ref<TWYRZBinarySinkPin> out(TWYRZBinarySinkPin::Create(nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
    (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
    if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
      Ref<IWYDataBuffer> data = b->Value.As<IWYDataBuffer>();
      TBytes bytes(data->ByteRead(), data->ByteRead() + data->GetByteSize());
      uint8_t type = 0, flags = 0;
      TBytes body;
      whole = whole && MZMQTTReadPacket(bytes, 1u << 20, type, flags, body) == mrPacket && bytes.empty();
    }
    return TRZNotifyResult(false);
  })));
  client->OutputPin()->Connect(out.Get());
  Ref<TWYRZBinarySourcePin> source(TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr));
  source->Connect(client->InputPin());
  source->Notify(TRZStartSampleRateOperation::Create(1.0));
  const TBytes connack{0x20, 0x02, 0x00, 0x00};
  source->SubmitBuffer(TWYBlockBuffer::CreateArray(connack)->GetDataIntf());
  const size_t chunk = size_t(AData[0] & 0x3F) + 1;
  for (size_t at = 1; at < ASize; at += chunk) {
    const size_t n = std::min(chunk, ASize - at);
    source->SubmitBuffer(TWYBlockBuffer::CreateData(AData + at, uint32_t(n))->GetDataIntf());
  }
  ProcessMainThreadExecuteQueueAll();
  if (!whole) std::abort();
  source->Disconnect();
  client->Free();
  out = nullptr;
}

} // namespace Korvane::Fuzz
