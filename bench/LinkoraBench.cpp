// Packet plus unpacket of a 10-field packet (head marker AA 55, checksum)
// through the components on real wires, beside a codec that only copies the
// same fields into the same layout and back (memcpy, no framing, no pins):
// the price of the components' framing and delivery per packet.
#include <benchmark/benchmark.h>

#include <cstring>

#include "MZPacket.h"

namespace {

using namespace Korvane;

constexpr int32_t kFields = 10;

void BM_PacketUnpacket10Fields(benchmark::State& AState) {
  TMZPacket* packet = TMZPacket::Create(nullptr);
  TMZUnpacket* unpacket = TMZUnpacket::Create(nullptr);
  for (auto* c : {static_cast<TMZBasicPpacketUnpacket*>(packet), static_cast<TMZBasicPpacketUnpacket*>(unpacket)}) {
    c->HeadMarker()->SetMarker({0xAA, 0x55});
    c->Checksum()->SetEnabled(true);
  }
  Ref<TRZClockSourcePin> clock(TRZClockSourcePin::Create(nullptr, nullptr));
  clock->Connect(packet->ClockInputPin());
  std::vector<TMZIntegerBinaryPacketElement*> inputs;
  int64_t received = 0;
  std::vector<Ref<TRZIntegerSinkPin>> outputs;
  for (int32_t i = 0; i < kFields; ++i) {
    inputs.push_back(static_cast<TMZIntegerBinaryPacketElement*>(
        packet->Elements()->Add(TMZIntegerBinaryPacketElement::ClassInfo())));
    auto* out = static_cast<TMZIntegerBinaryUnpacketElement*>(
        unpacket->Elements()->Add(TMZIntegerBinaryUnpacketElement::ClassInfo()));
    outputs.push_back(TRZIntegerSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const int32_t& V, bool) {
      received += V;
    }));
    out->OutputPin()->Connect(outputs.back().Get());
  }
  packet->OutputPin()->Connect(unpacket->InputPin());
  clock->Notify(TRZStartRateOperation::Create(1.0)); // starts both (the start reaches the unpacket)
  int32_t n = 0;
  for (auto _ : AState) {
    for (int32_t i = 0; i < kFields; ++i) inputs[size_t(i)]->SetValue(n + i);
    packet->Pump();
    ++n;
  }
  benchmark::DoNotOptimize(received);
  AState.SetItemsProcessed(AState.iterations());
  packet->Free();
  unpacket->Free();
}
BENCHMARK(BM_PacketUnpacket10Fields);

void BM_MemcpyCodec10Fields(benchmark::State& AState) {
  int32_t values[kFields], back[kFields];
  uint8_t wire[4 + kFields * 4 + 1];
  int64_t received = 0;
  int32_t n = 0;
  for (auto _ : AState) {
    for (int32_t i = 0; i < kFields; ++i) values[i] = n + i;
    std::memcpy(wire + 4, values, sizeof values);
    benchmark::ClobberMemory();
    std::memcpy(back, wire + 4, sizeof back);
    for (int32_t v : back) received += v;
    ++n;
  }
  benchmark::DoNotOptimize(received);
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_MemcpyCodec10Fields);

} // namespace
