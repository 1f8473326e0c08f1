// Packet plus unpacket of a 10-field packet (head marker AA 55, checksum)
// through the components on real wires, beside a codec that only copies the
// same fields into the same layout and back (memcpy, no framing, no pins):
// the price of the components' framing and delivery per packet.
//
// The COM port's receive rate: pyserial writes 10^6 bytes into one end of a
// socat pty pair while the port reads the other and delivers them, one
// one-byte buffer each, to a counting pin; beside it pyserial reading the
// same pty with read(1) and read(4096). Each side is timed from its first
// byte to its last (manual time), so start-up costs of Python stay out.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "MZComPort.h"
#include "MZPacket.h"
#include "SerialTestSupport.h"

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

constexpr int64_t kSerialBytes = 1000000;
const std::string kSerialRate = "/usr/bin/python3 " KV_BENCH_DIR "/serial_rate.py ";

double Seconds(std::chrono::steady_clock::duration ADuration) {
  return std::chrono::duration<double>(ADuration).count();
}

void BM_ComPortReceive(benchmark::State& AState) {
  for (auto _ : AState) {
    LinkoraTest::TPtyPair pty;
    if (!pty.Ready()) return AState.SkipWithError("socat did not make a pty pair");
    std::atomic<int64_t> count{0};
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point first, last;
    Ref<TWYRZBinarySinkPin> sink = TWYRZBinarySinkPin::Create(
        nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
          (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
          if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
            const int64_t size = int64_t(b->Value.As<IWYDataBuffer>()->GetByteSize());
            const int64_t before = count.fetch_add(size);
            if (before == 0) first = std::chrono::steady_clock::now();
            if (before < kSerialBytes && before + size >= kSerialBytes) {
              last = std::chrono::steady_clock::now();
              done.store(true);
            }
          }
          return TRZNotifyResult(false);
        }));
    TMZComPort* port = TMZComPort::Create(nullptr);
    port->OutputPin()->Connect(sink.Get());
    port->SetPort(pty.Near.substr(5));
    port->SetEnabled(true);
    if (!port->IsOpen()) {
      port->Free();
      return AState.SkipWithError("the port did not open");
    }
    const int rc = std::system((kSerialRate + "write " + pty.Far + " " + std::to_string(kSerialBytes)).c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    port->SetEnabled(false);
    port->Free();
    if (rc != 0 || !done.load()) return AState.SkipWithError("not every byte arrived");
    AState.SetIterationTime(Seconds(last - first));
  }
  AState.SetBytesProcessed(AState.iterations() * kSerialBytes);
}
BENCHMARK(BM_ComPortReceive)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// pyserial reads the near end with read(AState.range(0)).
void BM_PyserialReceive(benchmark::State& AState) {
  for (auto _ : AState) {
    LinkoraTest::TPtyPair pty;
    if (!pty.Ready()) return AState.SkipWithError("socat did not make a pty pair");
    FILE* reader = ::popen((kSerialRate + "read " + pty.Near + " " + std::to_string(kSerialBytes) + " " +
                            std::to_string(AState.range(0)))
                               .c_str(),
                           "r");
    char line[128] = {0};
    if (!reader || !std::fgets(line, sizeof line, reader) || std::strncmp(line, "ready", 5) != 0) {
      if (reader) ::pclose(reader);
      return AState.SkipWithError("the pyserial reader did not open");
    }
    const int rc = std::system((kSerialRate + "write " + pty.Far + " " + std::to_string(kSerialBytes)).c_str());
    const bool timed = std::fgets(line, sizeof line, reader) != nullptr;
    const int readerRc = ::pclose(reader);
    if (rc != 0 || !timed || readerRc != 0) return AState.SkipWithError("the pyserial reader failed");
    AState.SetIterationTime(std::atof(line));
  }
  AState.SetBytesProcessed(AState.iterations() * kSerialBytes);
}
BENCHMARK(BM_PyserialReceive)->Arg(1)->Arg(4096)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
