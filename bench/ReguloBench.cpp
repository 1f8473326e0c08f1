// Reading 10 holding registers, one connection, requests one after another:
// libmodbus's client against our server socket, TCP protocol and device,
// beside the same client against libmodbus's own server (modbus_mapping_new,
// modbus_receive, modbus_reply) in this program; and our client (remote
// device access, TCP client protocol, client socket) against that libmodbus
// server, beside libmodbus's client against it.
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "Korvane.MainThread.h"
#include "MZClientSocket.h"
#include "MZModbus.h"
#include "MZModbusClient.h"
#include "MZServerSocket.h"
#include "SocketTestSupport.h"

namespace Korvane {
namespace {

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
      ++done;
    } else {
      AState.SkipWithError((std::string("read failed: ") + modbus_strerror(errno) + " after " + std::to_string(done)).c_str());
      break;
    }
  AState.SetItemsProcessed(AState.iterations());
  modbus_close(ctx);
  modbus_free(ctx);
}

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
  server->OutputPin()->Connect(protocol->InputPin());
  protocol->ModbusOutputPin()->Connect(device->ModbusInputPin());
  const int32_t port = SocketTest::FreeTcpPort();
  server->SetPort(port);
  server->SetEnabled(true);
  ReadTenRegisters(AState, port);
  server->Free();
  ProcessMainThreadExecuteQueueAll();
  protocol->Free();
  device->Free();
}
BENCHMARK(BM_ModbusReadOurServer)->UseRealTime();

// libmodbus's server on APort until its client goes.
struct TLibmodbusServer {
  explicit TLibmodbusServer(int32_t APort) : Ctx(modbus_new_tcp("127.0.0.1", APort)), Map(modbus_mapping_new(0, 0, 10, 0)) {
    for (int i = 0; i < 10; ++i) Map->tab_registers[i] = uint16_t(i * 7);
    Listener = modbus_tcp_listen(Ctx, 1);
    Serve = std::thread([this] {
      int s = Listener;
      if (modbus_tcp_accept(Ctx, &s) < 0) return;
      uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
      for (;;) {
        const int rc = modbus_receive(Ctx, query);
        if (rc > 0) modbus_reply(Ctx, query, rc, Map);
        else if (rc == -1) break;
      }
    });
  }
  ~TLibmodbusServer() {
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
  const int32_t port = SocketTest::FreeTcpPort();
  {
    TLibmodbusServer server(port);
    TMZClientSocket* socket = TMZClientSocket::Create(nullptr);
    TMZModbusClientTCPProtocol* protocol = TMZModbusClientTCPProtocol::Create(nullptr);
    TMZModbusRemoteDeviceAccess* access = TMZModbusRemoteDeviceAccess::Create(nullptr);
    access->ModbusOutputPin()->Connect(protocol->ModbusInputPin());
    protocol->OutputPin()->Connect(socket->InputPin());
    socket->OutputPin()->Connect(protocol->InputPin());
    access->SetReadRate(0);
    auto* request = static_cast<TMZModbusReadHoldingRegistersRequest*>(
        access->Requests()->Add(TMZModbusReadHoldingRegistersRequest::ClassInfo()));
    auto* item = static_cast<TMZModbusReadRegister16BitUnsignedArray*>(
        request->Items()->Add(TMZModbusReadRegister16BitUnsignedArray::ClassInfo()));
    item->OutputPins()->SetCount(10);
    socket->SetHost("127.0.0.1");
    socket->SetPort(port);
    socket->SetEnabled(true);
    access->SetEnabled(true);
    while (request->PendingCount() != 0) std::this_thread::yield();
    for (auto _ : AState) {
      request->MakeRequest();
      while (request->PendingCount() != 0) std::this_thread::yield();
    }
    AState.SetItemsProcessed(AState.iterations());
    if (static_cast<TRZCardinalSourcePin*>(item->OutputPins()->GetPin(9))->GetValue() != 63)
      AState.SkipWithError("wrong values read");
    access->Free();
    socket->SetEnabled(false);
    ProcessMainThreadExecuteQueueAll();
    socket->Free();
    protocol->Free();
  }
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_ModbusReadOurClient)->UseRealTime();

void BM_ModbusReadLibmodbusServer(benchmark::State& AState) {
  const int32_t port = SocketTest::FreeTcpPort();
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  modbus_mapping_t* map = modbus_mapping_new(0, 0, 10, 0);
  for (int i = 0; i < 10; ++i) map->tab_registers[i] = uint16_t(i * 7);
  int listener = modbus_tcp_listen(ctx, 1);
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
  serve.join();
  ::close(listener);
  modbus_mapping_free(map);
  modbus_close(ctx);
  modbus_free(ctx);
}
BENCHMARK(BM_ModbusReadLibmodbusServer)->UseRealTime();

} // namespace
} // namespace Korvane
