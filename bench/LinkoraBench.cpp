// Packet plus unpacket of a 10-field packet (head marker AA 55, checksum)
// through the components on real wires, beside a codec that only copies the
// same fields into the same layout and back (memcpy, no framing, no pins):
// the price of the components' framing and delivery per packet; and N
// elements added to a packet one after another (each named on its way in).
//
// The COM port's receive rate: pyserial writes 10^6 bytes into one end of a
// socat pty pair while the port reads the other and delivers them, one
// one-byte buffer each, to a counting pin; beside it pyserial reading the
// same pty with read(1) and read(4096). Each side is timed from its first
// byte to its last (manual time), so start-up costs of Python stay out.
//
// Sockets on loopback: 64 MiB in 64 KiB blocks from a client socket
// component's input pin to a server socket component's output pin, beside
// iperf3's single stream of the same amount in blocks of the same size
// (bytes per second), and the same bytes the other way, a server socket
// component's broadcast to one client socket component; a 64-byte round trip through a client socket component
// to socat's echo server, beside a plain POSIX client doing send and recv on
// the same echo server; MQTT: 10,000 16-byte messages from one client to
// another through mosquitto at QoS 0 and 1, the components' clients (each on
// a client socket component) beside libmosquitto's, timed from the first
// publish to the last message received (messages per second). Without
// libmosquitto (a benchmark package) its rows are skipped. And the MQTT
// client's acknowledgements of N publishes in flight, without a broker.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Korvane.MainThread.h"
#include "MQTTTestSupport.h"
#include "MZClientSocket.h"
#include "MZComPort.h"
#include "MZMQTTClient.h"
#include "MZPacket.h"
#include "MZServerSocket.h"
#include "SerialTestSupport.h"
#include "SocketTestSupport.h"

#ifdef KV_HAVE_LIBMOSQUITTO
#include <mosquitto.h>
#endif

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

// N 12-byte packets (head marker FF, a single FF inside each) in one
// buffer, restored one after another as the unpacket does with a buffer
// that holds many: the cost of a packet as N grows.
void BM_RestoreManyPacketsInOneBuffer(benchmark::State& AState) {
  const size_t count = size_t(AState.range(0)), size = 12;
  const std::vector<uint8_t> marker{0xFF};
  std::vector<uint8_t> all;
  uint32_t seed = 1;
  for (size_t k = 0; k < count; ++k) {
    std::vector<uint8_t> p(size);
    p[0] = p[1] = 0xFF;
    for (size_t i = 2; i + 1 < size; ++i) p[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    p[5] = 0xFF;
    p[6] = 0x10;
    uint8_t x = 0;
    for (size_t i = 0; i + 1 < size; ++i) x ^= p[i];
    p.back() = x;
    const std::vector<uint8_t> stuffed = MZStuffPacket(p.data(), p.size(), marker);
    all.insert(all.end(), stuffed.begin(), stuffed.end());
  }
  const auto accept = [&](const uint8_t* P) {
    uint8_t y = 0;
    for (size_t i = 0; i < size; ++i) y ^= P[i];
    return y == 0;
  };
  std::vector<uint8_t> out;
  for (auto _ : AState) {
    size_t at = 0, found = 0, consumed = 0;
    while (at < all.size() &&
           MZRestorePacket(all.data() + at, all.size() - at, marker, size, accept, out, consumed) == rrPacket) {
      at += consumed;
      ++found;
    }
    if (found != count) return AState.SkipWithError("a packet was not found");
  }
  AState.SetItemsProcessed(AState.iterations() * int64_t(count));
}
BENCHMARK(BM_RestoreManyPacketsInOneBuffer)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// One packet of N random bytes after its head marker FF (single markers
// inside, and from about 30 KB on runs of two, read two ways), restored
// whole; the reading is checked against the data, as a marker element does.
void BM_RestoreLargeRandomPacket(benchmark::State& AState) {
  const size_t size = size_t(AState.range(0));
  const std::vector<uint8_t> marker{0xFF};
  std::vector<uint8_t> p(size);
  p[0] = p[1] = 0xFF;
  uint32_t seed = uint32_t(size);
  for (size_t i = 2; i + 1 < size; ++i) p[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  uint8_t x = 0;
  for (size_t i = 0; i + 1 < size; ++i) x ^= p[i];
  p.back() = x;
  const std::vector<uint8_t> stuffed = MZStuffPacket(p.data(), p.size(), marker);
  const std::function<bool(const uint8_t*)> accept = [&](const uint8_t* P) {
    return std::equal(p.begin(), p.end(), P);
  };
  std::vector<uint8_t> out;
  for (auto _ : AState) {
    size_t consumed = 0;
    if (MZRestorePacket(stuffed.data(), stuffed.size(), marker, size, accept, out, consumed) != rrPacket)
      return AState.SkipWithError("the packet was not found");
  }
  AState.SetBytesProcessed(AState.iterations() * int64_t(size));
}
BENCHMARK(BM_RestoreLargeRandomPacket)->Arg(3000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

// N integer elements added to a packet's Elements one after another, each
// named on its way in (Integer1, Integer2, ...), as a copy of a packet or a
// script adding its fields makes them: the cost of an add as N grows.
void BM_PacketElementsAdd(benchmark::State& AState) {
  const int32_t count = int32_t(AState.range(0));
  for (auto _ : AState) {
    TMZPacket* packet = TMZPacket::Create(nullptr);
    for (int32_t i = 0; i < count; ++i) packet->Elements()->Add(TMZIntegerBinaryPacketElement::ClassInfo());
    benchmark::DoNotOptimize(packet->Elements()->GetCount());
    packet->Free();
  }
  AState.SetItemsProcessed(AState.iterations() * count);
}
BENCHMARK(BM_PacketElementsAdd)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);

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

// --- Sockets on loopback ---------------------------------------------------

constexpr int64_t kBlock = 64 * 1024, kStreamBytes = 64 * 1024 * 1024;

// Waits (bounded, pumping the main thread's queue) until APred holds.
template <class F> bool Await(F APred, std::chrono::seconds ABound = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + ABound;
  while (!APred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::yield();
  }
  return true;
}

// The timed rounds of a stream benchmark: kStreamBytes in kBlock blocks into
// ASource, each round until AReceived counts them all; false (the state
// skipped) when they do not all arrive.
bool TimeStream(benchmark::State& AState, TWYRZBinarySourcePin* ASource, std::atomic<int64_t>& AReceived) {
  const auto block = TWYBlockBuffer::CreateArray(TBytes(size_t(kBlock), 0x5A))->GetDataIntf();
  for (auto _ : AState) {
    AReceived.store(0);
    const auto start = std::chrono::steady_clock::now();
    for (int64_t sent = 0; sent < kStreamBytes; sent += kBlock) ASource->SubmitBuffer(block);
    if (!Await([&] { return AReceived.load() >= kStreamBytes; })) {
      AState.SkipWithError("not every byte arrived");
      return false;
    }
    AState.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
  }
  AState.SetBytesProcessed(AState.iterations() * kStreamBytes);
  return true;
}

void BM_SocketComponentsStream(benchmark::State& AState) {
  const SocketTest::THeldPort held; // its listener binds it with SO_REUSEADDR
  const int32_t port = held.Port;
  std::atomic<int64_t> received{0};
  Ref<TWYRZBinarySinkPin> sink = TWYRZBinarySinkPin::Create(
      nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
        if (auto* carrier = RZOperationAs<TMZSocketOperationCarrier>(AOperation))
          if (auto t = carrier->Value.Query<IMZSocketTransacionOperation>())
            received.fetch_add(int64_t(t->GetDataBuffer()->GetByteSize()));
        return TRZNotifyResult(false);
      }));
  TOwnedObject<TMZServerSocket> server{TMZServerSocket::Create(nullptr)};
  server->SetPort(port);
  server->OutputPin()->Connect(sink.Get());
  server->SetEnabled(true);
  TOwnedObject<TMZClientSocket> client{TMZClientSocket::Create(nullptr)};
  Ref<TWYRZBinarySourcePin> source{TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr)};
  source->Connect(client->InputPin());
  client->SetHost("127.0.0.1");
  client->SetPort(port);
  client->SetEnabled(true);
  if (!client->Socket()->GetActive()) return AState.SkipWithError("the client did not connect");
  if (!TimeStream(AState, source.Get(), received)) return;
  client->SetEnabled(false);
  server->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_SocketComponentsStream)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The other way: the same bytes from the server socket component's input
// pin (a broadcast) to one client socket component's output pin.
void BM_ServerSocketBroadcastStream(benchmark::State& AState) {
  const SocketTest::THeldPort held;
  const int32_t port = held.Port;
  std::atomic<int64_t> received{0};
  Ref<TWYRZBinarySinkPin> sink = TWYRZBinarySinkPin::Create(
      nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
        if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation))
          if (Ref<IWYDataBuffer> data = b->Value.Query<IWYDataBuffer>()) received.fetch_add(int64_t(data->GetByteSize()));
        return TRZNotifyResult(false);
      }));
  TOwnedObject<TMZServerSocket> server{TMZServerSocket::Create(nullptr)};
  server->SetPort(port);
  Ref<TWYRZBinarySourcePin> source{TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr)};
  source->Connect(server->InputPin());
  server->SetEnabled(true);
  TOwnedObject<TMZClientSocket> client{TMZClientSocket::Create(nullptr)};
  client->OutputPin()->Connect(sink.Get());
  client->SetHost("127.0.0.1");
  client->SetPort(port);
  client->SetEnabled(true);
  if (!client->Socket()->GetActive()) return AState.SkipWithError("the client did not connect");
  if (!Await([&] { return server->Clients().Count() == 1; })) return AState.SkipWithError("no connection");
  if (!TimeStream(AState, source.Get(), received)) return;
  client->SetEnabled(false);
  server->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_ServerSocketBroadcastStream)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// iperf3's server for one test, its client sending the same bytes in the same
// blocks; the time is the bytes over the rate the receiver saw.
void BM_Iperf3Stream(benchmark::State& AState) {
  for (auto _ : AState) {
    const SocketTest::THeldPort held; // its listener binds it with SO_REUSEADDR
    const int32_t port = held.Port;
    const String p = std::to_string(port);
    FILE* server = ::popen(("iperf3 -s -1 -B 127.0.0.1 -p " + p + " 2>&1").c_str(), "r");
    if (!server) return AState.SkipWithError("iperf3 did not start");
    String out;
    // The server is ready once a client is accepted; the client retries its connect.
    for (int attempt = 0; attempt < 100; ++attempt) {
      out = MQTTTest::RunCommand("iperf3 -J -c 127.0.0.1 -p " + p + " -n " + std::to_string(kStreamBytes) + " -l " +
                                 std::to_string(kBlock));
      if (out.find("bits_per_second") != String::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::pclose(server);
    const String rate = MQTTTest::RunCommand("printf '%s' '" + out + "' | jq '.end.sum_received.bits_per_second'");
    const double bits = std::atof(rate.c_str());
    if (bits <= 0) return AState.SkipWithError("iperf3 gave no rate (is it installed?)");
    AState.SetIterationTime(double(kStreamBytes) * 8 / bits);
  }
  AState.SetBytesProcessed(AState.iterations() * kStreamBytes);
}
BENCHMARK(BM_Iperf3Stream)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr size_t kEcho = 64;

void BM_SocketComponentEcho64(benchmark::State& AState) {
  SocketTest::TEchoServer echo(false);
  if (!echo.Ready) return AState.SkipWithError("socat did not listen");
  std::mutex mutex;
  std::condition_variable arrived;
  int64_t received = 0;
  Ref<TWYRZBinarySinkPin> sink = TWYRZBinarySinkPin::Create(
      nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
        if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
          std::lock_guard guard(mutex);
          received += int64_t(b->Value.As<IWYDataBuffer>()->GetByteSize());
          arrived.notify_one();
        }
        return TRZNotifyResult(false);
      }));
  TOwnedObject<TMZClientSocket> client{TMZClientSocket::Create(nullptr)};
  Ref<TWYRZBinarySourcePin> source{TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr)};
  source->Connect(client->InputPin());
  client->OutputPin()->Connect(sink.Get());
  client->SetHost("127.0.0.1");
  client->SetPort(echo.Port);
  client->SetEnabled(true);
  if (!client->Socket()->GetActive()) return AState.SkipWithError("the client did not connect");
  const auto message = TWYBlockBuffer::CreateArray(TBytes(kEcho, 0x41))->GetDataIntf();
  int64_t expected = 0;
  for (auto _ : AState) {
    source->SubmitBuffer(message);
    expected += int64_t(kEcho);
    // Blocked like the POSIX client's recv, not spinning against the receive thread.
    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return received >= expected; }))
      return AState.SkipWithError("the echo did not come back");
  }
  client->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_SocketComponentEcho64)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

void BM_PosixEcho64(benchmark::State& AState) {
  SocketTest::TEchoServer echo(false);
  if (!echo.Ready) return AState.SkipWithError("socat did not listen");
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(echo.Port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(s);
    return AState.SkipWithError("no connection to socat");
  }
  char out[kEcho], in[kEcho];
  std::memset(out, 0x41, sizeof out);
  for (auto _ : AState) {
    if (::send(s, out, sizeof out, 0) != ssize_t(sizeof out)) return AState.SkipWithError("send failed");
    for (size_t got = 0; got < kEcho;) {
      const ssize_t n = ::recv(s, in + got, kEcho - got, 0);
      if (n <= 0) return AState.SkipWithError("recv failed");
      got += size_t(n);
    }
  }
  ::close(s);
}
BENCHMARK(BM_PosixEcho64)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

// --- MQTT through mosquitto ------------------------------------------------

constexpr int32_t kMessages = 10000;

// 16-byte payloads, each another (a value pin passes on only a change).
const std::vector<String>& Payloads() {
  static const std::vector<String> payloads = [] {
    std::vector<String> out;
    for (int32_t i = 0; i < kMessages; ++i) {
      char text[17];
      std::snprintf(text, sizeof text, "%016d", i);
      out.emplace_back(text);
    }
    return out;
  }();
  return payloads;
}

TMZMQTTDelivery Delivery(int64_t AQoS) { return AQoS == 0 ? OnceOrLess : OnceOrMore; }

// One of the components' MQTT clients on its client socket component.
struct TBenchMqttClient {
  explicit TBenchMqttClient(int32_t APort) {
    Socket->SetHost("127.0.0.1");
    Socket->SetPort(APort);
    Socket->OutputPin()->Connect(Client->InputPin());
    Client->OutputPin()->Connect(Socket->InputPin());
    Client->SetVersion(V3_1_1);
  }
  bool Start() {
    Socket->SetEnabled(true);
    return Await([&] { return Client->IsConnected(); }, std::chrono::seconds(10));
  }
  ~TBenchMqttClient() {
    Socket->SetEnabled(false);
    ProcessMainThreadExecuteQueueAll();
  }
  TOwnedObject<TMZMQTTClient> Client{TMZMQTTClient::Create(nullptr)};
  TOwnedObject<TMZClientSocket> Socket{TMZClientSocket::Create(nullptr)};
};

void BM_MqttComponentsPublish(benchmark::State& AState) {
  MQTTTest::TBroker broker("", "", "max_queued_messages 0\n");
  if (!broker.Ready) return AState.SkipWithError("mosquitto did not listen");
  const TMZMQTTDelivery delivery = Delivery(AState.range(0));
  std::atomic<int32_t> received{0};
  TBenchMqttClient subscriber(broker.Port), publisher(broker.Port);
  auto* read = static_cast<TMZMQTTReadTextTopic*>(subscriber.Client->Topics()->Add(TMZMQTTReadTextTopic::ClassInfo()));
  read->SetTopic("bench/t");
  read->SetReciveDelivery(delivery);
  Ref<TRZStringSinkPin> counter(TRZStringSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const String&, bool) { received.fetch_add(1, std::memory_order_release); }));
  read->OutputPin()->Connect(counter.Get());
  auto* write = static_cast<TMZMQTTWriteTextTopic*>(publisher.Client->Topics()->Add(TMZMQTTWriteTextTopic::ClassInfo()));
  write->SetTopic("bench/t");
  write->SetSendDelivery(delivery);
  Ref<TRZStringSourcePin> source(TRZStringSourcePin::Create(nullptr));
  source->Connect(write->InputPin());
  if (!subscriber.Start() || !publisher.Start()) return AState.SkipWithError("a client did not connect");
  if (!broker.Logged(" bench/t")) return AState.SkipWithError("the subscriber did not subscribe");
  for (auto _ : AState) {
    received.store(0);
    const auto start = std::chrono::steady_clock::now();
    for (const String& payload : Payloads()) source->Send(payload);
    if (!Await([&] { return received.load(std::memory_order_acquire) >= kMessages; }))
      return AState.SkipWithError("not every message arrived");
    AState.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
  }
  AState.SetItemsProcessed(AState.iterations() * kMessages);
}
BENCHMARK(BM_MqttComponentsPublish)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_LIBMOSQUITTO
void BM_LibmosquittoPublish(benchmark::State& AState) {
  MQTTTest::TBroker broker("", "", "max_queued_messages 0\n");
  if (!broker.Ready) return AState.SkipWithError("mosquitto did not listen");
  const int qos = int(AState.range(0));
  struct TCounts {
    std::atomic<int32_t> Received{0};
    std::atomic<bool> Subscribed{false};
  } counts;
  mosquitto_lib_init();
  mosquitto* sub = mosquitto_new(nullptr, true, &counts);
  mosquitto* pub = mosquitto_new(nullptr, true, nullptr);
  mosquitto_message_callback_set(sub, [](mosquitto*, void* ACounts, const mosquitto_message*) {
    static_cast<TCounts*>(ACounts)->Received.fetch_add(1, std::memory_order_release);
  });
  mosquitto_subscribe_callback_set(sub, [](mosquitto*, void* ACounts, int, int, const int*) {
    static_cast<TCounts*>(ACounts)->Subscribed.store(true);
  });
  const bool linked = mosquitto_connect(sub, "127.0.0.1", broker.Port, 60) == MOSQ_ERR_SUCCESS &&
                      mosquitto_connect(pub, "127.0.0.1", broker.Port, 60) == MOSQ_ERR_SUCCESS &&
                      mosquitto_loop_start(sub) == MOSQ_ERR_SUCCESS && mosquitto_loop_start(pub) == MOSQ_ERR_SUCCESS &&
                      mosquitto_subscribe(sub, nullptr, "bench/t", qos) == MOSQ_ERR_SUCCESS &&
                      Await([&] { return counts.Subscribed.load(); }, std::chrono::seconds(10));
  for (auto _ : AState) {
    if (!linked) {
      AState.SkipWithError("libmosquitto did not connect");
      break;
    }
    counts.Received.store(0);
    const auto start = std::chrono::steady_clock::now();
    for (const String& payload : Payloads())
      mosquitto_publish(pub, nullptr, "bench/t", int(payload.size()), payload.data(), qos, false);
    if (!Await([&] { return counts.Received.load(std::memory_order_acquire) >= kMessages; })) {
      AState.SkipWithError("not every message arrived");
      break;
    }
    AState.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
  }
  AState.SetItemsProcessed(AState.iterations() * kMessages);
  mosquitto_disconnect(pub);
  mosquitto_disconnect(sub);
  mosquitto_loop_stop(pub, true);
  mosquitto_loop_stop(sub, true);
  mosquitto_destroy(pub);
  mosquitto_destroy(sub);
  mosquitto_lib_cleanup();
}
BENCHMARK(BM_LibmosquittoPublish)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

// --- MQTT acknowledgements of many requests in flight ----------------------

// A client with N QoS 1 publishes in flight (no broker: its CONNACK and its
// PUBACKs are fed into its input pin, its packets land on a pin that only
// notes the identifiers), timed from the first PUBACK to the last, in the
// order sent, 64 to a buffer: the cost of an acknowledgement as the number
// in flight grows.
void BM_MqttAcknowledgeInFlight(benchmark::State& AState) {
  const size_t count = size_t(AState.range(0));
  for (auto _ : AState) {
    TOwnedObject<TMZMQTTClient> client{TMZMQTTClient::Create(nullptr)};
    client->SetVersion(V3_1_1);
    client->SetRetryInterval(600000);
    std::vector<uint16_t> ids;
    Ref<TWYRZBinarySinkPin> sent(TWYRZBinarySinkPin::Create(nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
      (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
        Ref<IWYDataBuffer> data = b->Value.As<IWYDataBuffer>();
        const uint8_t* p = data->ByteRead();
        // PUBLISH QoS 1: fixed header, 1-byte length, topic "t" (2 + 1), identifier.
        if (data->GetByteSize() >= 7 && p[0] == 0x32) ids.push_back(uint16_t(p[5] << 8 | p[6]));
      }
      return TRZNotifyResult(false);
    })));
    Ref<TWYRZBinarySourcePin> broker(TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr));
    client->OutputPin()->Connect(sent.Get());
    broker->Connect(client->InputPin());
    const auto feed = [&](const std::vector<uint8_t>& ABytes) {
      broker->SubmitBuffer(TWYBlockBuffer::CreateArray(ABytes)->GetDataIntf());
    };
    broker->Notify(TRZStartSampleRateOperation::Create(1.0));
    feed({0x20, 2, 0, 0});
    if (!client->IsConnected()) return AState.SkipWithError("no connection");
    for (size_t i = 0; i < count; ++i) client->Publish("t", "p", OnceOrMore, false);
    if (ids.size() != count) return AState.SkipWithError("not every publish went out");
    std::vector<std::vector<uint8_t>> acks;
    for (size_t i = 0; i < count; i += 64) {
      std::vector<uint8_t> chunk;
      for (size_t j = i; j < std::min(count, i + 64); ++j)
        chunk.insert(chunk.end(), {0x40, 2, uint8_t(ids[j] >> 8), uint8_t(ids[j] & 0xFF)});
      acks.push_back(std::move(chunk));
    }
    const auto start = std::chrono::steady_clock::now();
    for (const std::vector<uint8_t>& chunk : acks) feed(chunk);
    AState.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    if (client->IsConnecting()) return AState.SkipWithError("a publish was left unacknowledged");
    broker->Notify(TRZEndStopOperation::Create());
    broker->Disconnect();
    client->OutputPin()->Disconnect();
    ProcessMainThreadExecuteQueueAll();
  }
  AState.SetItemsProcessed(AState.iterations() * int64_t(count));
}
BENCHMARK(BM_MqttAcknowledgeInFlight)->Arg(1000)->Arg(4000)->Arg(16000)->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// --- MQTT packets many to a buffer -----------------------------------------

// N QoS 0 PUBLISH packets of 6 bytes (topic "t", payload "p", no read topic
// takes them) fed into a connected client's input pin in one buffer, as a
// broker's flood reaches it when its link gives 64 KiB a read: the cost of
// taking each packet off the front of what came.
void BM_MqttManyPacketsInOneBuffer(benchmark::State& AState) {
  const size_t count = size_t(AState.range(0));
  std::vector<uint8_t> flood;
  for (size_t i = 0; i < count; ++i) flood.insert(flood.end(), {0x30, 4, 0, 1, 't', 'p'});
  for (auto _ : AState) {
    TOwnedObject<TMZMQTTClient> client{TMZMQTTClient::Create(nullptr)};
    client->SetVersion(V3_1_1);
    Ref<TWYRZBinarySourcePin> broker(TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr));
    broker->Connect(client->InputPin());
    broker->Notify(TRZStartSampleRateOperation::Create(1.0));
    broker->SubmitBuffer(TWYBlockBuffer::CreateArray(std::vector<uint8_t>{0x20, 2, 0, 0})->GetDataIntf());
    if (!client->IsConnected()) return AState.SkipWithError("no connection");
    Ref<IWYData> buffer = TWYBlockBuffer::CreateArray(flood)->GetDataIntf();
    const auto start = std::chrono::steady_clock::now();
    broker->SubmitBuffer(buffer);
    AState.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    broker->Notify(TRZEndStopOperation::Create());
    broker->Disconnect();
    ProcessMainThreadExecuteQueueAll();
  }
  AState.SetItemsProcessed(AState.iterations() * int64_t(count));
}
BENCHMARK(BM_MqttManyPacketsInOneBuffer)->Arg(1000)->Arg(4000)->Arg(16000)->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
