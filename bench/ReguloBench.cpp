// Reading 10 holding registers, one connection, requests one after another:
// libmodbus's client against our server socket, TCP protocol and device,
// beside the same client against libmodbus's own server (modbus_mapping_new,
// modbus_receive, modbus_reply) in this program; and our client (remote
// device access, TCP client protocol, client socket) against that libmodbus
// server, beside libmodbus's client against it. An RTU round trip at 115200
// on a socat pty against libmodbus's RTU server: ours (serial protocol,
// PacketDetectInterval 20, so bounded below by that silence) beside
// libmodbus's RTU master. The spread of the poll intervals at ReadRate 100
// on the real clock beside a thread sleeping to the same 10 ms steps.
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Korvane.MainThread.h"
#include "MZClientSocket.h"
#include "MZComPort.h"
#include "MZModbus.h"
#include "MZModbusClient.h"
#include "MZServerSocket.h"
#include "SerialTestSupport.h"
#include "SocketTestSupport.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {
namespace {

// The client side shared by the two server benchmarks, so that they differ in the server alone.
// Something must already listen on APort. It checks that ten registers came back, not their
// values.
void ReadTenRegisters(benchmark::State& AState, int32_t APort) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", APort);
  modbus_set_slave(ctx, 1);
  modbus_set_response_timeout(ctx, 2, 0);
  if (modbus_connect(ctx) != 0) {
    AState.SkipWithError("no connection");
    modbus_free(ctx);
    return;
  }
  uint16_t regs[10];
  int64_t done = 0;
  for (auto _ : AState)
    if (modbus_read_registers(ctx, 0, 10, regs) == 10) {
      // Counts the good reads for the error text, which so tells a failure at the start from one
      // after many requests.
      ++done;
    } else {
      AState.SkipWithError((std::string("read failed: ") + modbus_strerror(errno) + " after " + std::to_string(done)).c_str());
      break;
    }
  AState.SetItemsProcessed(AState.iterations());
  // Closing the connection is also what ends libmodbus's server loop in
  // BM_ModbusReadLibmodbusServer: its modbus_receive then returns -1.
  modbus_close(ctx);
  modbus_free(ctx);
}

// The benchmark's thread blocks in libmodbus's client during each read, so the answer has to come
// from another thread of the server side.
void BM_ModbusReadOurServer(benchmark::State& AState) {
  TMZModbusDevice* device = TMZModbusDevice::Create(nullptr);
  auto* table = static_cast<TMZModbusDeviceTableHoldingRegisters*>(
      device->Tables()->Add(TMZModbusDeviceTableHoldingRegisters::ClassInfo()));
  for (uint32_t i = 0; i < 10; ++i)
    static_cast<TMZModbusServerHoldingRegister16BitUnsigned*>(
        table->Registers()->Add(TMZModbusServerHoldingRegister16BitUnsigned::ClassInfo()))
        ->SetValue(i * 7);
  TMZModbusServerTCPProtocol* protocol = TMZModbusServerTCPProtocol::Create(nullptr);
  TMZServerSocket* server = TMZServerSocket::Create(nullptr);
  // Requests and answers pass from the socket through the protocol to the device and back. The
  // pins are connected before the server is enabled, so the first client finds the whole chain in
  // place.
  server->OutputPin()->Connect(protocol->InputPin());
  protocol->ModbusOutputPin()->Connect(device->ModbusInputPin());
  const SocketTest::THeldPort held; // its listener binds it with SO_REUSEADDR
  const int32_t port = held.Port;
  server->SetPort(port);
  server->SetEnabled(true);
  ReadTenRegisters(AState, port);
  // The server goes first, as it feeds the other two; the main thread's queue is then run while
  // the protocol and the device still exist.
  server->Free();
  ProcessMainThreadExecuteQueueAll();
  protocol->Free();
  device->Free();
}
BENCHMARK(BM_ModbusReadOurServer)->UseRealTime();

// libmodbus's server on APort until its client goes.
struct TLibmodbusServer {
  // The mapping has ten holding registers and no coils, discrete inputs or input registers. The
  // constructor listens before it starts the thread, so a client may connect as soon as it
  // returns, even if the thread has not reached accept yet.
  explicit TLibmodbusServer(int32_t APort) : Ctx(modbus_new_tcp("127.0.0.1", APort)), Map(modbus_mapping_new(0, 0, 10, 0)) {
    for (int i = 0; i < 10; ++i) Map->tab_registers[i] = uint16_t(i * 7);
    Listener = modbus_tcp_listen(Ctx, 1);
    Serve = std::thread([this] {
      // The call gets the address of a copy, so Listener keeps the descriptor that the destructor
      // closes.
      int s = Listener;
      if (modbus_tcp_accept(Ctx, &s) < 0) return;
      uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
      for (;;) {
        // A positive result is the length of a request to answer; 0 is a message to ignore, and
        // the loop goes on; -1, an error or the client's closing, ends the thread.
        const int rc = modbus_receive(Ctx, query);
        if (rc > 0) modbus_reply(Ctx, query, rc, Map);
        else if (rc == -1) break;
      }
    });
  }
  ~TLibmodbusServer() {
    // Waits for the client to go, so a client must have connected and closed before this runs, or
    // the join does not return. The thread uses Ctx and Map, which is why they are freed after it.
    Serve.join();
    ::close(Listener);
    modbus_mapping_free(Map);
    modbus_close(Ctx);
    modbus_free(Ctx);
  }
  modbus_t* Ctx;
  modbus_mapping_t* Map;
  int Listener = -1;
  std::thread Serve;
};

void BM_ModbusReadOurClient(benchmark::State& AState) {
  const SocketTest::THeldPort held; // its listener binds it with SO_REUSEADDR
  const int32_t port = held.Port;
  {
    // Declared first in its block, so it is destroyed last, after the client socket below has been
    // disabled and freed and the serving thread can end.
    TLibmodbusServer server(port);
    TMZClientSocket* socket = TMZClientSocket::Create(nullptr);
    TMZModbusClientTCPProtocol* protocol = TMZModbusClientTCPProtocol::Create(nullptr);
    TMZModbusRemoteDeviceAccess* access = TMZModbusRemoteDeviceAccess::Create(nullptr);
    // A request goes from the access through the protocol to the socket; the answer comes back
    // over the socket's output pin into the protocol.
    access->ModbusOutputPin()->Connect(protocol->ModbusInputPin());
    protocol->OutputPin()->Connect(socket->InputPin());
    socket->OutputPin()->Connect(protocol->InputPin());
    // At 0 the loop below sets the pace itself, one MakeRequest after each answer.
    access->SetReadRate(0);
    auto* request = static_cast<TMZModbusReadHoldingRegistersRequest*>(
        access->Requests()->Add(TMZModbusReadHoldingRegistersRequest::ClassInfo()));
    auto* item = static_cast<TMZModbusReadRegister16BitUnsignedArray*>(
        request->Items()->Add(TMZModbusReadRegister16BitUnsignedArray::ClassInfo()));
    // One output pin for each register the request is to read.
    item->OutputPins()->SetCount(10);
    socket->SetHost("127.0.0.1");
    socket->SetPort(port);
    socket->SetEnabled(true);
    access->SetEnabled(true);
    while (request->PendingCount() != 0) std::this_thread::yield();
    for (auto _ : AState) {
      // The request is sent and answered elsewhere, so the iteration lasts until PendingCount is
      // back at 0. Yielding instead of sleeping keeps a sleep's wake-up delay out of the round
      // trip. The same wait before the loop keeps a request made on enabling out of the first
      // iteration.
      request->MakeRequest();
      while (request->PendingCount() != 0) std::this_thread::yield();
    }
    AState.SetItemsProcessed(AState.iterations());
    // The server filled register i with i * 7, so the last of the ten, index 9, must show 63.
    // Checked once after the loop, outside the timing.
    if (static_cast<TRZCardinalSourcePin*>(item->OutputPins()->GetPin(9))->GetValue() != 63)
      AState.SkipWithError("wrong values read");
    access->Free();
    // Closes the connection, which lets the server's thread leave modbus_receive; the server's
    // destructor at the end of the block depends on it.
    socket->SetEnabled(false);
    ProcessMainThreadExecuteQueueAll();
    socket->Free();
    protocol->Free();
  }
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_ModbusReadOurClient)->UseRealTime();

void BM_ModbusReadLibmodbusServer(benchmark::State& AState) {
  const SocketTest::THeldPort held; // its listener binds it with SO_REUSEADDR
  const int32_t port = held.Port;
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  modbus_mapping_t* map = modbus_mapping_new(0, 0, 10, 0);
  for (int i = 0; i < 10; ++i) map->tab_registers[i] = uint16_t(i * 7);
  int listener = modbus_tcp_listen(ctx, 1);
  // Captures the locals by reference, so it has to be joined before they go. This context belongs
  // to the server side alone; ReadTenRegisters makes its own for the client.
  std::thread serve([&] {
    int s = listener;
    if (modbus_tcp_accept(ctx, &s) < 0) return;
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
      const int rc = modbus_receive(ctx, query);
      if (rc > 0) modbus_reply(ctx, query, rc, map);
      else if (rc == -1) break;
    }
  });
  ReadTenRegisters(AState, port);
  // Returns once the client has closed its connection, which ReadTenRegisters does before it comes
  // back.
  serve.join();
  ::close(listener);
  modbus_mapping_free(map);
  modbus_close(ctx);
  modbus_free(ctx);
}
BENCHMARK(BM_ModbusReadLibmodbusServer)->UseRealTime();

// libmodbus's RTU server (unit 1, ten holding registers) on ADevice until stopped.
struct TLibmodbusRtuServer {
  explicit TLibmodbusRtuServer(const std::string& ADevice)
      : Ctx(modbus_new_rtu(ADevice.c_str(), 115200, 'N', 8, 1)), Map(modbus_mapping_new(0, 0, 10, 0)) {
    for (int i = 0; i < 10; ++i) Map->tab_registers[i] = uint16_t(i * 7);
    modbus_set_slave(Ctx, 1);
    // Tells the caller whether the device opened. The thread is started either way, so the
    // destructor has one to join in both cases.
    Ready = modbus_connect(Ctx) == 0;
    Serve = std::thread([this] {
      uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
      while (!Stop.load()) {
        // Limits the wait for a request to 100,000 microseconds, so the loop looks at Stop about
        // every 0.1 s on a silent line. A timeout also comes back as -1, so here, unlike in the
        // TCP server, -1 does not end the loop.
        modbus_set_indication_timeout(Ctx, 0, 100000);
        const int rc = modbus_receive(Ctx, query);
        if (rc > 0) modbus_reply(Ctx, query, rc, Map);
      }
    });
  }
  ~TLibmodbusRtuServer() {
    // Must be set before the join, since nothing else ends the thread's loop.
    Stop = true;
    Serve.join();
    modbus_mapping_free(Map);
    modbus_close(Ctx);
    modbus_free(Ctx);
  }
  modbus_t* Ctx;
  modbus_mapping_t* Map;
  bool Ready = false;
  // Written by the destroying thread while Serve reads it, hence atomic.
  std::atomic<bool> Stop{false};
  std::thread Serve;
};

void BM_ModbusRtuRoundTripOurs(benchmark::State& AState) {
  // Declared before the server, so the pair outlives the server that has its far end open.
  LinkoraTest::TPtyPair pty;
  if (!pty.Ready()) return AState.SkipWithError("socat made no pty pair");
  TLibmodbusRtuServer server(pty.Far);
  if (!server.Ready) return AState.SkipWithError("libmodbus's RTU server did not open its end");
  TMZComPort* port = TMZComPort::Create(nullptr);
  TMZModbusClientSerialProtocol* protocol = TMZModbusClientSerialProtocol::Create(nullptr);
  TMZModbusRemoteDeviceAccess* access = TMZModbusRemoteDeviceAccess::Create(nullptr);
  protocol->SetPacketDetectInterval(20);
  access->ModbusOutputPin()->Connect(protocol->ModbusInputPin());
  protocol->OutputPin()->Connect(port->InputPin());
  port->OutputPin()->Connect(protocol->InputPin());
  // Drops the first five characters, the length of "/dev/": "/dev/pts/3" would become "pts/3".
  // libmodbus's master below takes the whole path.
  port->SetPort(pty.Near.substr(5));
  port->SetEnabled(true);
  access->SetReadRate(0);
  auto* request = static_cast<TMZModbusReadHoldingRegistersRequest*>(
      access->Requests()->Add(TMZModbusReadHoldingRegistersRequest::ClassInfo()));
  auto* item = static_cast<TMZModbusReadRegister16BitUnsignedArray*>(
      request->Items()->Add(TMZModbusReadRegister16BitUnsignedArray::ClassInfo()));
  item->OutputPins()->SetCount(10);
  access->SetEnabled(true);
  // Waits for the pending request and gives up after 5 s, so a lost answer on the serial line ends
  // the benchmark with an error instead of hanging it.
  const auto answered = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (request->PendingCount() != 0)
      if (std::chrono::steady_clock::now() > deadline) return false;
      else std::this_thread::yield();
    return true;
  };
  // Leaves a request made on enabling out of the timing. After an error the loop below does not
  // run, but the function goes on, so the objects are still freed.
  if (!answered()) AState.SkipWithError("no first answer");
  for (auto _ : AState) {
    request->MakeRequest();
    if (!answered()) {
      AState.SkipWithError("no answer within 5 s");
      break;
    }
  }
  AState.SetItemsProcessed(AState.iterations());
  if (static_cast<TRZCardinalSourcePin*>(item->OutputPins()->GetPin(9))->GetValue() != 63)
    AState.SkipWithError("wrong values read");
  access->Free();
  port->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
  port->Free();
  protocol->Free();
  ProcessMainThreadExecuteQueueAll();
}
// A fixed count, the same as for libmodbus's master, so both means rest on 100 round trips.
BENCHMARK(BM_ModbusRtuRoundTripOurs)->UseRealTime()->Iterations(100);

void BM_ModbusRtuRoundTripLibmodbus(benchmark::State& AState) {
  LinkoraTest::TPtyPair pty;
  if (!pty.Ready()) return AState.SkipWithError("socat made no pty pair");
  TLibmodbusRtuServer server(pty.Far);
  if (!server.Ready) return AState.SkipWithError("libmodbus's RTU server did not open its end");
  modbus_t* ctx = modbus_new_rtu(pty.Near.c_str(), 115200, 'N', 8, 1);
  modbus_set_slave(ctx, 1);
  modbus_set_response_timeout(ctx, 2, 0);
  // This master and the server each open their own end of the pair; on failure the context is
  // freed here, and the server and the pair by their destructors.
  if (modbus_connect(ctx) != 0) {
    modbus_free(ctx);
    return AState.SkipWithError("libmodbus's master did not open its end");
  }
  uint16_t regs[10];
  for (auto _ : AState)
    if (modbus_read_registers(ctx, 0, 10, regs) != 10) {
      AState.SkipWithError((std::string("read failed: ") + modbus_strerror(errno)).c_str());
      break;
    }
  AState.SetItemsProcessed(AState.iterations());
  modbus_close(ctx);
  modbus_free(ctx);
}
BENCHMARK(BM_ModbusRtuRoundTripLibmodbus)->UseRealTime()->Iterations(100);

// The spread (standard deviation) and mean of the gaps between the times
// given, in milliseconds, as the benchmark's counters.
void ReportGaps(benchmark::State& AState, const std::vector<std::chrono::steady_clock::time_point>& ATimes) {
  // n times give n - 1 gaps, so fewer than two times end in an error. Times at 0, 10 and 21 ms
  // give gaps of 10 and 11, a mean of 10.5 and a sigma of 0.5.
  std::vector<double> gaps;
  for (size_t i = 1; i < ATimes.size(); ++i)
    gaps.push_back(std::chrono::duration<double, std::milli>(ATimes[i] - ATimes[i - 1]).count());
  if (gaps.empty()) return AState.SkipWithError("no gaps");
  double mean = 0, square = 0;
  for (double g : gaps) mean += g;
  mean /= double(gaps.size());
  for (double g : gaps) square += (g - mean) * (g - mean);
  // Divides by the number of gaps, not by one less.
  AState.counters["sigma_ms"] = std::sqrt(square / double(gaps.size()));
  AState.counters["mean_ms"] = mean;
}

// Both poll benchmarks use it: the sleeping thread takes exactly 200 times, so 199 gaps; the
// device access waits for at least 201 and drops the first.
constexpr size_t PollTicks = 200;

// The device access at ReadRate 100 on the real clock: the time each request
// leaves the raw protocol (nothing answers; each tick's request replaces the
// last).
void BM_ModbusPollSpreadOurs(benchmark::State& ABench) {
  for (auto _ : ABench) {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
    Ref<TWYRZBinarySinkPin> wire;
    // The handler may run on another thread than the one that waits below, so each access to times
    // made while requests can still arrive takes the mutex.
    wire = TWYRZBinarySinkPin::Create(
        nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
          (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
          // Counts the operations that supply a buffer and lets other notifications pass without a
          // time.
          if (RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
            std::lock_guard guard(mutex);
            times.push_back(std::chrono::steady_clock::now());
          }
          return TRZNotifyResult(false);
        }));
    TMZModbusClientRawProtocol* protocol = TMZModbusClientRawProtocol::Create(nullptr);
    TMZModbusRemoteDeviceAccess* access = TMZModbusRemoteDeviceAccess::Create(nullptr);
    access->ModbusOutputPin()->Connect(protocol->ModbusInputPin());
    protocol->OutputPin()->Connect(wire.Get());
    access->Requests()->Add(TMZModbusReadHoldingRegister16BitUnsignedRequest::ClassInfo());
    access->SetReadRate(100);
    access->SetEnabled(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      {
        // Held for the size check alone and released before the sleep, so that the waiting thread
        // does not delay the handler and widen the gaps being measured.
        std::lock_guard guard(mutex);
        if (times.size() > PollTicks) break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Polling is stopped and both objects are freed before times is evaluated; wire, the mutex and
    // times are declared earlier and outlive them.
    access->SetEnabled(false);
    access->Free();
    protocol->Free();
    ProcessMainThreadExecuteQueueAll();
    std::lock_guard guard(mutex);
    if (times.size() <= PollTicks) return ABench.SkipWithError("fewer ticks than asked within 10 s");
    times.erase(times.begin());  // the start's own request
    ReportGaps(ABench, times);
  }
}
// One iteration gathers the whole sample, and a second would overwrite its counters.
BENCHMARK(BM_ModbusPollSpreadOurs)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference: a thread sleeping to each next 10 ms step of the same clock.
void BM_ModbusPollSpreadSleepUntil(benchmark::State& AState) {
  for (auto _ : AState) {
    std::vector<std::chrono::steady_clock::time_point> times;
    auto next = std::chrono::steady_clock::now();
    std::thread([&] {
      for (size_t i = 0; i < PollTicks; ++i) {
        // Steps on from the previous target, not from the time of waking, so delays do not add up.
        // Waking 2 ms late at 20 gives times of 10, 22 and 30, thus gaps of 12 and 8.
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
        times.push_back(std::chrono::steady_clock::now());
      }
    }).join();
    // The thread has been joined by now, so times needs no lock.
    ReportGaps(AState, times);
  }
}
BENCHMARK(BM_ModbusPollSpreadSleepUntil)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Korvane
