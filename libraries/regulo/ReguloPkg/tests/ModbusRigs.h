// The device the protocol tests serve: unit 1 with coils 0-3 (off), digital
// inputs 0-1, holding registers 0-1 (0x1234, 0x5678) and input register 0
// (0x0042); a binary source into a protocol and a recorder of what leaves
// its OutputPin; the Python peer of the TCP tests.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "MZModbus.h"
#include "ReguloTestSupport.h"
#include "WaitTestSupport.h"

namespace Korvane::ReguloTest {

template <class T, class C> T* AddItem(C* ACollection) { return static_cast<T*>(ACollection->Add(T::ClassInfo())); }

struct TServedDevice {
  TServedDevice() {
    auto* coils = static_cast<TMZModbusDeviceTableCoils*>(Device->Tables()->Add(TMZModbusDeviceTableCoils::ClassInfo()));
    for (int i = 0; i < 4; ++i) coils->Coils()->Add(TMZModbusDeviceCoil::ClassInfo());
    auto* inputs = static_cast<TMZModbusDeviceTableDigitalInputs*>(
        Device->Tables()->Add(TMZModbusDeviceTableDigitalInputs::ClassInfo()));
    for (int i = 0; i < 2; ++i) inputs->DigitalInputs()->Add(TMZModbusDeviceDigitalInput::ClassInfo());
    auto* holding = static_cast<TMZModbusDeviceTableHoldingRegisters*>(
        Device->Tables()->Add(TMZModbusDeviceTableHoldingRegisters::ClassInfo()));
    for (uint32_t v : {0x1234u, 0x5678u})
      static_cast<TMZModbusServerHoldingRegister16BitUnsigned*>(
          holding->Registers()->Add(TMZModbusServerHoldingRegister16BitUnsigned::ClassInfo()))
          ->SetValue(v);
    auto* input = static_cast<TMZModbusDeviceTableInputRegisters*>(
        Device->Tables()->Add(TMZModbusDeviceTableInputRegisters::ClassInfo()));
    auto* reg = static_cast<TMZModbusServerInputRegister16BitUnsigned*>(
        input->Registers()->Add(TMZModbusServerInputRegister16BitUnsigned::ClassInfo()));
    Feed = TRZCardinalSourcePin::Create(nullptr);
    EXPECT_TRUE(Feed->Connect(reg->InputPin()));
    Feed->Send(0x42);
  }
  TOwned<TMZModbusDevice> Device{TMZModbusDevice::Create(nullptr)};
  Ref<TRZCardinalSourcePin> Feed;
};

// What leaves a binary output, one entry per buffer, readable from any thread.
class TBufferLog {
public:
  TBufferLog() {
    In = TWYRZBinarySinkPin::Create(nullptr, nullptr, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                      (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
                                      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
                                        Ref<IWYDataBuffer> data = b->Value.Query<IWYDataBuffer>();
                                        std::lock_guard guard(FMutex);
                                        FBuffers.push_back(data);
                                      }
                                      return TRZNotifyResult(false);
                                    }));
  }
  std::vector<std::string> Hex() {
    std::lock_guard guard(FMutex);
    std::vector<std::string> out;
    for (const auto& b : FBuffers) out.push_back(ToHex(b));
    return out;
  }
  std::vector<std::string> Texts() {
    std::lock_guard guard(FMutex);
    std::vector<std::string> out;
    for (const auto& b : FBuffers) out.push_back(Text(b));
    return out;
  }
  size_t Count() {
    std::lock_guard guard(FMutex);
    return FBuffers.size();
  }
  Ref<TWYRZBinarySinkPin> In;

private:
  std::mutex FMutex;
  std::vector<Ref<IWYDataBuffer>> FBuffers;
};

// Items' OnValueReceived calls (sender, value) in order; the first one runs
// Edit, which deletes the first item itself, or the second one, or adds an
// item. Expected is what the three items given with their values should be
// told then: each once with its own value, a deleted one no more.
struct TToldItems {
  enum TEdit { DeleteItself, DeleteTheNext, AddOne };
  using TTold = std::vector<std::pair<TObject*, uint32_t>>;
  std::function<void()> Edit;
  TTold Told;
  void Tell(TObject* ASender, uint32_t AValue) {
    Told.emplace_back(ASender, AValue);
    if (Told.size() == 1) Edit();
  }
  void Bool(TObject* ASender, bool AValue) { Tell(ASender, AValue); }
  void Word(TObject* ASender, uint16_t AValue) { Tell(ASender, AValue); }
  ptrdiff_t Calls(TObject* AItem) const {
    return std::count_if(Told.begin(), Told.end(), [&](const auto& ATold) { return ATold.first == AItem; });
  }
  static TTold Expected(TEdit AEdit, TObject* const (&AItems)[3], const uint32_t (&AValues)[3]) {
    TTold expected;
    for (int i = 0; i < 3; ++i)
      if (!(AEdit == DeleteTheNext && i == 1)) expected.emplace_back(AItems[i], AValues[i]);
    return expected;
  }
};

// The receiver of a value pin that frees a component (once; not on the
// connect), and a counter of the items' OnValueReceived calls.
struct TFreeingReceiver {
  TObject* Component = nullptr;
  int32_t Calls = 0;
  bool Freed = false;
  void Bool(TObject*, bool) { ++Calls; }
  void Word(TObject*, uint16_t) { ++Calls; }
  void Receive(bool AOnConnect) {
    if (AOnConnect || std::exchange(Freed, true)) return;
    Component->Free();
  }
  Ref<TRZCardinalSinkPin> WordSink() {
    return TRZCardinalSinkPin::Create(nullptr, nullptr,
                                      [this](TRZBasicPin*, const uint32_t&, bool AOnConnect) { Receive(AOnConnect); });
  }
  Ref<TRZBoolSinkPin> BitSink() {
    return TRZBoolSinkPin::Create(nullptr, nullptr,
                                  [this](TRZBasicPin*, const bool&, bool AOnConnect) { Receive(AOnConnect); });
  }
};

// Bytes into a protocol's InputPin.
struct TByteFeed {
  TByteFeed() { Out = TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr); }
  void Send(const TBytesV& ABytes) { Out->SubmitBuffer(Block(ABytes).As<IWYData>()); }
  void Send(const std::string& AText) { Out->SubmitBuffer(Block(AText).As<IWYData>()); }
  Ref<TWYRZBinarySourcePin> Out;
};

inline std::string TcpPeer(int32_t APort, const std::string& ASteps) {
  std::string out = RunCommand("/usr/bin/python3 " KV_FIXTURES "/modbus_tcp_client.py " + std::to_string(APort) + " " +
                               ASteps + " 2>&1");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

} // namespace Korvane::ReguloTest
