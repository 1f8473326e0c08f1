// The Modbus client: the answer checks, errors and word order against a
// scripted peer inside the process; the device access with the TCP protocol
// and the client socket against pymodbus's TCP server (a child process on
// 127.0.0.1) on the hand-driven clock, so polling is stepped; event handlers
// assigned while answers and writes arrive on another thread; an item's
// handler that frees the device access, and handlers that free it while a
// start builds and sends its requests.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "ClientRigs.h"
#include "Korvane.MainThread.h"
#include "MZClientSocket.h"
#include "ReportTestSupport.h"
#include "SocketTestSupport.h"

namespace Korvane::ReguloTest {
namespace {

// Answers each transaction from its script, on the sending thread: a hex
// text is the answer, "-" returns it without one (a drop), "" keeps it
// pending. Records every request.
struct TScriptedPeer {
  TScriptedPeer() {
    Pin = TKVRZModbusMultiSinkPin::Create(nullptr, nullptr, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                            (void)APin, (void)AHandler, (void)ADataType;
                                            if (AState.Contains(nsQuery)) return TRZNotifyResult(false);
                                            auto* op = RZOperationAs<TMZModbusTransactionOperation>(AOperation);
                                            if (!op || !op->Value) return TRZNotifyResult(false);
                                            std::string answer;
                                            {
                                              std::lock_guard guard(Mutex);
                                              Requests.push_back(ToHex(op->Value->GetRequestBuffer()));
                                              if (!Answers.empty()) {
                                                answer = Answers.front();
                                                Answers.pop_front();
                                              }
                                            }
                                            if (answer.empty()) return TRZNotifyResult(false);
                                            if (answer != "-")
                                              op->Value->SetResponseBuffer(Block(Hex(answer)).As<IWYDataBuffer>());
                                            Pin->NotifyPin(TMZModbusTransactionOperation::Create(op->Value), AOtherPin);
                                            return TRZNotifyResult(false);
                                          }));
  }
  void Answer(const std::string& AHex) {
    std::lock_guard guard(Mutex);
    Answers.push_back(AHex);
  }
  std::vector<std::string> Sent() {
    std::lock_guard guard(Mutex);
    return Requests;
  }
  std::mutex Mutex;
  std::deque<std::string> Answers;
  std::vector<std::string> Requests;
  Ref<TKVRZModbusMultiSinkPin> Pin;
};

// What a request reported.
struct TReports {
  void Error(TObject*, const String& AText, int32_t ACode, bool& AHandled) {
    Lines.push_back("error " + AText + " " + std::to_string(ACode));
    AHandled = Handle;
  }
  void Exception(TObject*, const String& AText, int32_t ACode) {
    Lines.push_back("exception " + AText + " " + std::to_string(ACode));
  }
  template <class R> void Watch(R* ARequest) {
    ARequest->SetOnError(TWYErrorEvent(this, &TReports::Error));
    ARequest->SetOnException(TWYWarningEvent(this, &TReports::Exception));
  }
  bool Handle = true;
  std::vector<std::string> Lines;
};

struct TScriptedRig {
  TScriptedRig() {
    EXPECT_TRUE(Access->ModbusOutputPin()->Connect(Peer.Pin.Get()));
    Access->SetReadRate(0); // sent by hand only
    Access->SetEnabled(true);
  }
  TScriptedPeer Peer;
  TOwned<TMZModbusRemoteDeviceAccess> Access{TMZModbusRemoteDeviceAccess::Create(nullptr)};
};

TEST(ModbusClient, PollIntervalRoundsHalfToEvenAndSwitchesOffWhereNoRateIsGiven) {
  const struct {
    float Rate;
    uint32_t Ms;
  } rows[] = {{10, 100}, {3, 333}, {0.3f, 3333}, {400, 2}, {80, 12}, {1000, 1}, {5000, 1},
              {0, 0},    {-1, 0},  {NAN, 0},     {INFINITY, 0},
              // Rates so low their interval passes the largest one: the largest.
              {1e-6f, 1000000000}, {1e-7f, UINT32_MAX}, {1e-30f, UINT32_MAX}, {1e-45f, UINT32_MAX}};
  for (const auto& r : rows) EXPECT_EQ(TMZModbusRemoteDeviceAccess::PollInterval(r.Rate), r.Ms) << r.Rate;
}

TEST(ModbusClient, AnswersAreCheckedInOrderAndDecodedInTheirWordOrder) {
  // Request kind, MostSignificantWordFirst, answer; then what it gave.
  enum TKind { U16, I16, U32, Coil };
  const struct {
    TKind Kind;
    bool MSWFirst;
    const char* Answer;
    const char* Result;
  } rows[] = {
      {U32, false, "01 03 04 12 34 56 78", "value 1450709556"}, // 0x56781234
      {U32, true, "01 03 04 12 34 56 78", "value 305419896"},   // 0x12345678
      {I16, false, "01 03 02 FF FF", "value -1"},
      {U16, false, "01 03 02 FF FF", "value 65535"},
      {Coil, false, "01 01 01 05", "value 1"},
      {U16, false, "01 03 02", "error Invalid Size 1"},
      {U16, false, "01 83 09", "error Invalid Exception Code 5"},
      {U16, false, "01 83 00", "error Invalid Exception Code 5"},
      {U16, false, "01 83 0C", "error Invalid Exception Code 5"},
      {U16, false, "01 83 02", "exception Illegal Data Address 2"},
      {U16, false, "01 83 0B", "exception Gateway Target Device Failed to Respond 11"},
      {U16, false, "01 03 02 00 01 00", "error Invalid Size 1"},
      {U16, false, "01 04 02 00 01", "error Invalid Function Code 2"},
      {U16, false, "02 03 02 00 01", "error Invalid Device ID 3"},
      {U16, false, "01 03 03 00 01", "error Invalid Number Registers 4"},
      {Coil, false, "01 81 01", "exception Illegal Function 1"},
      {Coil, false, "01 01 02 01", "error Invalid Number Registers 4"},
  };
  for (const auto& r : rows) {
    TScriptedRig rig;
    TReports reports;
    std::function<std::string()> value;
    if (r.Kind == U32) {
      auto* request = AddRequest<TMZModbusReadHoldingRegister32BitUnsignedRequest>(rig.Access.get());
      request->SetMostSignificantWordFirst(r.MSWFirst);
      reports.Watch(request);
      value = [request] { return std::to_string(request->OutputPin()->GetValue()); };
    } else if (r.Kind == I16) {
      auto* request = AddRequest<TMZModbusReadHoldingRegister16BitIntegerRequest>(rig.Access.get());
      reports.Watch(request);
      value = [request] { return std::to_string(request->OutputPin()->GetValue()); };
    } else if (r.Kind == U16) {
      auto* request = AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>(rig.Access.get());
      reports.Watch(request);
      value = [request] { return std::to_string(request->OutputPin()->GetValue()); };
    } else {
      auto* request = AddRequest<TMZModbusReadCoilRequest>(rig.Access.get());
      reports.Watch(request);
      value = [request] { return std::to_string(int(request->OutputPin()->GetValue())); };
    }
    rig.Peer.Answer(r.Answer);
    rig.Access->Requests()->GetItem(0)->MakeRequest();
    const std::string result = reports.Lines.empty() ? "value " + value() : reports.Lines.front();
    EXPECT_EQ(result, r.Result) << r.Answer;
    EXPECT_LE(reports.Lines.size(), 1u) << r.Answer;
    EXPECT_EQ(rig.Access->Requests()->GetItem(0)->PendingCount(), 0u) << "answered: forgotten";
  }
}

TEST(ModbusClient, WritesAreBuiltInTheirWordOrderAndTheirAnswersChecked) {
  TScriptedRig rig;
  TReports reports;
  auto* u16 = AddRequest<TMZModbusWriteHoldingRegister16BitUnsignedRequest>(rig.Access.get());
  u16->SetAddress(0x14);
  auto* u32 = AddRequest<TMZModbusWriteHoldingRegister32BitUnsignedRequest>(rig.Access.get());
  u32->SetAddress(0x16);
  auto* u32m = AddRequest<TMZModbusWriteHoldingRegister32BitUnsignedRequest>(rig.Access.get());
  u32m->SetMostSignificantWordFirst(true);
  auto* f64 = AddRequest<TMZModbusWriteHoldingRegister64BitFloatRequest>(rig.Access.get());
  auto* coil = AddRequest<TMZModbusWriteCoilRequest>(rig.Access.get());
  coil->SetAddress(3);
  for (auto* r : std::initializer_list<TMZModbusBasicRequest*>{u16, u32, u32m, f64, coil}) reports.Watch(r);
  rig.Peer.Answer("01 06 00 14 11 70");
  u16->SetValue(70000);
  rig.Peer.Answer("01 90 03");
  u32->SetValue(0x12345678);
  rig.Peer.Answer("01 10 00 00 00 02");
  u32m->SetValue(0x12345678);
  rig.Peer.Answer("01 10 00 00");
  f64->SetValue(2.5);
  rig.Peer.Answer("01 05 00 03 FF 00");
  coil->SetValue(true);
  coil->SetValue(true); // unchanged: not sent again
  EXPECT_EQ(rig.Peer.Sent(), (std::vector<std::string>{"01 06 00 14 11 70", "01 10 00 16 00 02 04 56 78 12 34",
                                                       "01 10 00 00 00 02 04 12 34 56 78",
                                                       "01 10 00 00 00 04 08 00 00 00 00 00 00 40 04",
                                                       "01 05 00 03 FF 00"}));
  EXPECT_EQ(reports.Lines, (std::vector<std::string>{"exception Illegal Data Value 3", "error Invalid Size 1"}));
}

TEST(ModbusClient, ClockedWritesSendOnClocksOnlyAndInputsSendAtOnceOtherwise) {
  TScriptedRig rig;
  auto* write = AddRequest<TMZModbusWriteHoldingRegister16BitIntegerRequest>(rig.Access.get());
  Ref<TRZIntegerSourcePin> value = TRZIntegerSourcePin::Create(nullptr);
  ASSERT_TRUE(value->Connect(write->InputPin()));
  value->Send(-2);
  EXPECT_EQ(rig.Peer.Sent(), std::vector<std::string>{"01 06 00 00 FF FE"}) << "a new value sends at once";
  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr);
  ASSERT_TRUE(clock->Connect(write->ClockInputPin()));
  value->Send(7);
  EXPECT_EQ(rig.Peer.Sent().size(), 1u) << "clocked: a new value waits";
  clock->Clock();
  EXPECT_EQ(rig.Peer.Sent().back(), "01 06 00 00 00 07");
  rig.Access->SetEnabled(false);
  clock->Clock();
  EXPECT_EQ(rig.Peer.Sent().size(), 2u) << "disabled: nothing is built";
}

TEST(ModbusClient, UnhandledErrorsRaiseOnTheMainThreadButNeverWhileDesigning) {
  std::mutex mutex;
  std::vector<std::string> raised;
  SetExceptionHook([&](std::exception_ptr AError) {
    try {
      std::rethrow_exception(AError);
    } catch (const Exception& e) {
      std::lock_guard guard(mutex);
      raised.push_back(e.Message());
    }
  });
  for (bool designing : {false, true}) {
    TScriptedRig rig;
    TReports reports;
    reports.Handle = false;
    auto* request = AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>(rig.Access.get());
    reports.Watch(request);
    if (designing) rig.Access->SetDesigning(true);
    rig.Peer.Answer("01 83 09");
    // Decoded on a thread of its own: nothing may escape there.
    std::thread([&] { request->MakeRequest(); }).join();
    EXPECT_EQ(reports.Lines, std::vector<std::string>{"error Invalid Exception Code 5"});
    ProcessMainThreadExecuteQueueAll();
  }
  SetExceptionHook(nullptr);
  EXPECT_EQ(raised, std::vector<std::string>{"Invalid Exception Code - 5 - 5"});
}

TEST(ModbusClient, RoutesAnswersByIdentityToTheFirstHolderAndForgetsDroppedOnes) {
  TScriptedRig rig;
  auto* first = AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>(rig.Access.get());
  auto* second = AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>(rig.Access.get());
  rig.Peer.Answer("01 03 02 00 05");
  second->MakeRequest();
  EXPECT_EQ(first->OutputPin()->GetValue(), 0u) << "the same content, another transaction";
  EXPECT_EQ(second->OutputPin()->GetValue(), 5u);
  // A foreign transaction, and one already answered, are dropped unreported.
  Ref<IMZModbusTransacion> foreign(TMZModbusTransacion::Create(Block(Hex("01 03 00 00 00 01")).As<IWYDataBuffer>()));
  foreign->SetResponseBuffer(Block(Hex("01 03 02 00 09")).As<IWYDataBuffer>());
  EXPECT_FALSE(rig.Access->HandleResponse(foreign));
  EXPECT_EQ(second->OutputPin()->GetValue(), 5u);
  // Drops: forgotten, nothing reported; the pending list stays bounded.
  TReports reports;
  reports.Watch(first);
  rig.Peer.Answer("-");
  first->MakeRequest();
  EXPECT_EQ(first->PendingCount(), 0u);
  for (int i = 0; i < 10000; ++i) first->MakeRequest(); // never answered
  EXPECT_EQ(first->PendingCount(), TMZModbusBasicRequest::MaxPending);
  EXPECT_TRUE(reports.Lines.empty());
}

// ---------------------------------------------------------------------------
// Against pymodbus over TCP

struct TTcpClientRig {
  TTcpClientRig() {
    EXPECT_TRUE(Access->ModbusOutputPin()->Connect(Protocol->ModbusInputPin()));
    EXPECT_TRUE(Protocol->OutputPin()->Connect(Socket->InputPin()));
    EXPECT_TRUE(Socket->OutputPin()->Connect(Protocol->InputPin()));
    if (!Server.Ready) return;
    Socket->SetHost("127.0.0.1");
    Socket->SetPort(Port);
    Socket->SetEnabled(true);
  }
  // The socket stops first: closing joins its reader thread, which hands answers on to the access (an answer
  // can still be on its way when the protocol's pending list is already empty).
  ~TTcpClientRig() {
    Socket->SetEnabled(false);
    Access.reset();
    ProcessMainThreadExecuteQueueAll();
  }
  TManualTime Time;
  // The server takes a free port itself: one picked here could be taken by another test before it listened.
  TPyModbusServer Server{"tcp", "0"};
  int32_t Port = Server.ListenPort();
  TOwned<TMZClientSocket> Socket{TMZClientSocket::Create(nullptr)};
  TOwned<TMZModbusClientTCPProtocol> Protocol{TMZModbusClientTCPProtocol::Create(nullptr)};
  TOwned<TMZModbusRemoteDeviceAccess> Access{TMZModbusRemoteDeviceAccess::Create(nullptr)};
};

template <class R> R* At(TMZModbusRemoteDeviceAccess* AAccess, uint16_t AAddress, bool AMSWFirst = false) {
  R* request = AddRequest<R>(AAccess);
  request->SetAddress(AAddress);
  if constexpr (requires { request->SetMostSignificantWordFirst(true); })
    request->SetMostSignificantWordFirst(AMSWFirst);
  return request;
}

TEST(ModbusClientPeers, SingleValuesAgainstPymodbusOverTcpPolledOnTheSteppedClock) {
  TTcpClientRig rig;
  ASSERT_TRUE(rig.Server.Ready) << "pymodbus's server (python3-pymodbus) did not start";
  ASSERT_TRUE(rig.Socket->Socket()->GetActive());
  auto* access = rig.Access.get();
  auto* coil0 = At<TMZModbusReadCoilRequest>(access, 0);
  auto* coil1 = At<TMZModbusReadCoilRequest>(access, 1);
  auto* input1 = At<TMZModbusReadDigitalInputRequest>(access, 1);
  auto* u16 = At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(access, 2);
  auto* i16 = At<TMZModbusReadHoldingRegister16BitIntegerRequest>(access, 2);
  auto* u32 = At<TMZModbusReadHoldingRegister32BitUnsignedRequest>(access, 0);
  auto* u32m = At<TMZModbusReadHoldingRegister32BitUnsignedRequest>(access, 0, true);
  auto* u64 = At<TMZModbusReadHoldingRegister64BitUnsignedRequest>(access, 3);
  auto* f32 = At<TMZModbusReadHoldingRegister32BitFloatRequest>(access, 7);
  auto* ir16 = At<TMZModbusReadInputRegister16BitUnsignedRequest>(access, 0);
  auto* ir32 = At<TMZModbusReadInputRegister32BitIntegerRequest>(access, 2, true);
  auto* ir64f = At<TMZModbusReadInputRegister64BitFloatRequest>(access, 6);
  auto* w16 = At<TMZModbusWriteHoldingRegister16BitUnsignedRequest>(access, 20);
  w16->SetValue(70000);
  auto* w32 = At<TMZModbusWriteHoldingRegister32BitUnsignedRequest>(access, 22);
  w32->SetValue(0x12345678);
  auto* w64 = At<TMZModbusWriteHoldingRegister64BitIntegerRequest>(access, 24, true);
  w64->SetValue(-2);
  auto* wcoil = At<TMZModbusWriteCoilRequest>(access, 5);
  wcoil->SetValue(true);
  EXPECT_EQ(rig.Protocol->PendingCount(), 0u) << "nothing goes out while disabled";

  access->SetEnabled(true);
  auto reads = [&] {
    return std::to_string(coil0->OutputPin()->GetValue()) + " " + std::to_string(coil1->OutputPin()->GetValue()) +
           " " + std::to_string(input1->OutputPin()->GetValue()) + " " + std::to_string(u16->OutputPin()->GetValue()) +
           " " + std::to_string(i16->OutputPin()->GetValue()) + " " + std::to_string(u32->OutputPin()->GetValue()) +
           " " + std::to_string(u32m->OutputPin()->GetValue()) + " " + std::to_string(u64->OutputPin()->GetValue()) +
           " " + std::to_string(f32->OutputPin()->GetValue()) + " " + std::to_string(ir16->OutputPin()->GetValue()) +
           " " + std::to_string(ir32->OutputPin()->GetValue()) + " " + std::to_string(ir64f->OutputPin()->GetValue());
  };
  // 0x56781234, 0x12345678, 0x0708050603040102, float 0x3F800000, double 0x3FF0000000000000.
  const std::string expected =
      "1 0 1 65535 -1 1450709556 305419896 506660481457717506 1.000000 66 305419896 1.000000";
  EXPECT_TRUE(KVWaitUntil([&] { return reads() == expected; })) << reads();
  EXPECT_TRUE(KVWaitUntil([&] { return rig.Protocol->PendingCount() == 0; }));
  EXPECT_EQ(rig.Server.Get("hr", 20, 8), "4464 0 22136 4660 65535 65535 65535 65534");
  EXPECT_EQ(rig.Server.Get("co", 5, 1), "1");

  // The next tick reads what changed meanwhile; a write request is sent again too.
  EXPECT_EQ(rig.Server.Ask("set hr 2 7"), "ok");
  EXPECT_EQ(rig.Server.Ask("set hr 20 0"), "ok");
  rig.Time.AdvanceMs(99);
  EXPECT_TRUE(KVWaitUntil([&] { return rig.Protocol->PendingCount() == 0; }));
  EXPECT_EQ(u16->OutputPin()->GetValue(), 65535u) << "no tick before 100 ms";
  rig.Time.AdvanceMs(1);
  EXPECT_TRUE(KVWaitUntil([&] { return u16->OutputPin()->GetValue() == 7u; }));
  EXPECT_TRUE(KVWaitUntil([&] { return rig.Server.Get("hr", 20, 1) == "4464"; }));

  // A value on a write request's input goes out at once.
  Ref<TRZCardinalSourcePin> feed = TRZCardinalSourcePin::Create(nullptr);
  ASSERT_TRUE(feed->Connect(w16->InputPin()));
  feed->Send(1234);
  EXPECT_TRUE(KVWaitUntil([&] { return rig.Server.Get("hr", 20, 1) == "1234"; }));

  // Stopped: no tick reaches it any more.
  access->SetEnabled(false);
  EXPECT_FALSE(access->Polling());
  EXPECT_EQ(rig.Server.Ask("set hr 2 8"), "ok");
  rig.Time.AdvanceMs(500);
  EXPECT_TRUE(KVWaitUntil([&] { return rig.Protocol->PendingCount() == 0; }));
  EXPECT_EQ(u16->OutputPin()->GetValue(), 7u);
}

TEST(ModbusClient, TcpTimeOutEndsWithoutAMainLoopAndTheRequestForgetsIt) {
  // Nothing answers on this wire.
  TManualTime time;
  TOwned<TMZModbusClientTCPProtocol> protocol(TMZModbusClientTCPProtocol::Create(nullptr));
  TOwned<TMZModbusRemoteDeviceAccess> access(TMZModbusRemoteDeviceAccess::Create(nullptr));
  TBufferLog wire;
  ASSERT_TRUE(access->ModbusOutputPin()->Connect(protocol->ModbusInputPin()));
  ASSERT_TRUE(protocol->OutputPin()->Connect(wire.In.Get()));
  protocol->SetResponseTimeout(50);
  auto* request = AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>(access.get());
  access->SetEnabled(true);
  ASSERT_EQ(wire.Hex(), std::vector<std::string>{"01 00 00 00 00 06 01 03 00 00 00 01"});
  EXPECT_EQ(protocol->PendingCount(), 1u);
  EXPECT_EQ(request->PendingCount(), 1u);
  time.AdvanceMs(50); // no main-thread queue is run
  EXPECT_TRUE(KVWaitUntil([&] { return protocol->PendingCount() == 0 && request->PendingCount() == 0; }));
}

TEST(ModbusClient, TcpFramesAreCutFromAnyPiecesAndBadHeadersEmptyTheAccumulator) {
  TManualTime time;
  TOwned<TMZModbusClientTCPProtocol> protocol(TMZModbusClientTCPProtocol::Create(nullptr));
  TOwned<TMZModbusRemoteDeviceAccess> access(TMZModbusRemoteDeviceAccess::Create(nullptr));
  TBufferLog wire;
  TByteFeed feed;
  ASSERT_TRUE(access->ModbusOutputPin()->Connect(protocol->ModbusInputPin()));
  ASSERT_TRUE(protocol->OutputPin()->Connect(wire.In.Get()));
  ASSERT_TRUE(feed.Out->Connect(protocol->InputPin()));
  access->SetReadRate(0); // no timer
  auto* a = AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>(access.get());
  auto* b = AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>(access.get());
  b->SetAddress(1);
  access->SetEnabled(true);
  EXPECT_FALSE(access->Polling()) << "ReadRate 0: no timer";
  EXPECT_EQ(wire.Hex(), (std::vector<std::string>{"01 00 00 00 00 06 01 03 00 00 00 01",
                                                  "02 00 00 00 00 06 01 03 00 01 00 01"}));
  feed.Send(Hex("01 00 00 00 00 05"));
  EXPECT_EQ(a->OutputPin()->GetValue(), 0u) << "the header alone completes nothing";
  feed.Send(Hex("01 03 02 00 0A"));
  EXPECT_EQ(a->OutputPin()->GetValue(), 10u);
  // Two frames in one block, then a late duplicate that nobody holds.
  a->MakeRequest();
  feed.Send(Hex("03 00 00 00 00 05 01 03 02 00 0B 02 00 00 00 00 05 01 03 02 00 0C 03 00 00 00 00 05 01 03 02 00 0D"));
  EXPECT_EQ(a->OutputPin()->GetValue(), 11u);
  EXPECT_EQ(b->OutputPin()->GetValue(), 12u);
  EXPECT_EQ(protocol->Accumulated(), 0u);
  // A protocol identifier other than 0, a length beyond any frame: emptied.
  for (const char* bad : {"04 00 00 01 00 05 01 03 02 00 01", "04 00 00 00 01 2C 01 03", "04 00 00 00 00 01 01"}) {
    feed.Send(Hex(bad));
    EXPECT_EQ(protocol->Accumulated(), 0u) << bad;
  }
  a->MakeRequest();
  feed.Send(Hex("04 00 00 00 00 05 01 03 02 00 0E"));
  EXPECT_EQ(a->OutputPin()->GetValue(), 14u) << "read again after the bad bytes";
}

TEST(ModbusClient, TcpEvictsBeyondMaxTransactionsAndTellsTheRequest) {
  TManualTime time;
  TOwned<TMZModbusClientTCPProtocol> protocol(TMZModbusClientTCPProtocol::Create(nullptr));
  TOwned<TMZModbusRemoteDeviceAccess> access(TMZModbusRemoteDeviceAccess::Create(nullptr));
  TBufferLog wire;
  ASSERT_TRUE(access->ModbusOutputPin()->Connect(protocol->ModbusInputPin()));
  ASSERT_TRUE(protocol->OutputPin()->Connect(wire.In.Get()));
  access->SetReadRate(0);
  auto* request = AddRequest<TMZModbusReadCoilRequest>(access.get());
  access->SetEnabled(true);
  for (int i = 1; i < 31; ++i) request->MakeRequest();
  EXPECT_EQ(protocol->PendingCount(), 31u);
  request->MakeRequest(); // the 32nd
  EXPECT_EQ(protocol->PendingCount(), 31u);
  EXPECT_EQ(request->PendingCount(), 31u) << "the evicted one is forgotten";
  // 10^4 lost answers leave both lists bounded.
  for (int i = 0; i < 10000; ++i) request->MakeRequest();
  EXPECT_EQ(protocol->PendingCount(), 31u);
  EXPECT_LE(request->PendingCount(), TMZModbusBasicRequest::MaxPending);
  EXPECT_EQ(wire.Hex()[255].substr(0, 5), "00 01") << "identifier 256, low byte first";
}

// A client chain (socket, TCP protocol, device access with one holding
// register request at address 2) against modbus_bad_peer.py on a port held
// for the rig's length; answers time out after 50 ms of the stepped clock.
// Its reports (errors, exceptions, the socket's disconnects) arrive on the
// socket's thread and are kept under a lock. Connect links and waits for the
// first right answer (0x0102).
struct TBadPeerRig {
  struct TLockedReports : TReports {
    void Error(TObject* ASender, const String& AText, int32_t ACode, bool& AHandled) {
      std::lock_guard guard(Mutex);
      TReports::Error(ASender, AText, ACode, AHandled);
    }
    void Exception(TObject* ASender, const String& AText, int32_t ACode) {
      std::lock_guard guard(Mutex);
      TReports::Exception(ASender, AText, ACode);
    }
    std::vector<std::string> Take() {
      std::lock_guard guard(Mutex);
      std::vector<std::string> out;
      out.swap(Lines);
      return out;
    }
    size_t Count() {
      std::lock_guard guard(Mutex);
      return Lines.size();
    }
    // The end of a link, seen on the main thread after the socket sent it downstream.
    void Disconnected(TObject*) { ++Disconnects; }
    std::mutex Mutex;
    int Disconnects = 0;
  };

  TBadPeerRig() {
    EXPECT_TRUE(Access->ModbusOutputPin()->Connect(Protocol->ModbusInputPin()));
    EXPECT_TRUE(Protocol->OutputPin()->Connect(Socket->InputPin()));
    EXPECT_TRUE(Socket->OutputPin()->Connect(Protocol->InputPin()));
    Protocol->SetResponseTimeout(50);
    Access->SetReadRate(0);
    Request = AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>(Access.get());
    Request->SetAddress(2);
    Request->SetOnError(TWYErrorEvent(&Reports, &TLockedReports::Error));
    Request->SetOnException(TWYWarningEvent(&Reports, &TLockedReports::Exception));
    Socket->SetOnDisconnected(TNotifyEvent(&Reports, &TLockedReports::Disconnected));
  }
  ~TBadPeerRig() {
    Socket->SetEnabled(false);
    ProcessMainThreadExecuteQueueAll();
  }
  bool Connect() {
    Socket->SetHost("127.0.0.1");
    Socket->SetPort(Port);
    Socket->SetEnabled(true);
    if (!KVWaitUntil([&] { return Socket->Socket()->GetActive(); })) return false;
    Access->SetEnabled(true);
    return KVWaitUntil([&] { return Request->OutputPin()->GetValue() == 0x0102u; });
  }

  TManualTime Time;
  const SocketTest::THeldPort Held; // for the rig's length: the peer's listener binds it with SO_REUSEADDR
  const int32_t Port = Held.Port;
  TPeerProcess Peer{{"/usr/bin/python3", KV_REGULO_FIXTURES "/modbus_bad_peer.py", std::to_string(Port)}};
  TLockedReports Reports;
  TOwned<TMZClientSocket> Socket{TMZClientSocket::Create(nullptr)};
  TOwned<TMZModbusClientTCPProtocol> Protocol{TMZModbusClientTCPProtocol::Create(nullptr)};
  TOwned<TMZModbusRemoteDeviceAccess> Access{TMZModbusRemoteDeviceAccess::Create(nullptr)};
  TMZModbusReadHoldingRegister16BitUnsignedRequest* Request = nullptr;
};

// The scripted bad peer (fixtures/modbus_bad_peer.py, a child on 127.0.0.1)
// in each of its modes: the exact texts and codes where the answer can be
// judged; nothing reported where it cannot (cut short, malformed headers,
// foreign or late answers, silence), the transaction then ending at the
// short time-out on the stepped clock with no main loop running, and the
// next right answer read as it should be.
TEST(ModbusClientPeers, ABadPeersAnswersGiveTheirTextsOrEndAtTheTimeOut) {
  TBadPeerRig rig;
  ASSERT_TRUE(rig.Peer.Ready) << "the bad peer did not start";
  TManualTime& time = rig.Time;
  TPeerProcess& peer = rig.Peer;
  TMZModbusClientTCPProtocol* protocol = rig.Protocol.get();
  auto* request = rig.Request;
  TBufferLog received;
  ASSERT_TRUE(rig.Socket->OutputPin()->Connect(received.In.Get()));
  auto& reports = rig.Reports;
  const auto taken = [&] { return reports.Take(); };
  const auto bytesReceived = [&] {
    size_t n = 0;
    for (const std::string& block : received.Hex()) n += (block.size() + 1) / 3;
    return n;
  };
  ASSERT_TRUE(rig.Connect()) << "a right answer";
  EXPECT_TRUE(KVWaitUntil([&] { return protocol->PendingCount() == 0; }));
  // The log is the socket's second receiver: it may see the answer after the protocol.
  EXPECT_TRUE(KVWaitUntil([&] { return bytesReceived() == 11; })) << "the right answer logged";

  // A mode, one request, and what the client made of its answer.
  // The socket sends on its own thread: the peer has read the request (in
  // this mode) once its count moved on.
  const auto ask = [&](const std::string& AMode, size_t AAnswerBytes) {
    EXPECT_EQ(peer.Ask("mode " + AMode), "ok");
    const size_t before = bytesReceived();
    const int64_t read = std::stoll(peer.Ask("count"));
    request->MakeRequest();
    EXPECT_TRUE(KVWaitUntil([&] { return peer.Ask("count") == std::to_string(read + 1); })) << AMode;
    EXPECT_TRUE(KVWaitUntil([&] { return bytesReceived() == before + AAnswerBytes; }))
        << AMode << ": " << bytesReceived() << " bytes, " << before << " before, the peer read "
        << peer.Ask("count") << " requests; pending " << protocol->PendingCount() << "/" << request->PendingCount()
        << ", last block " << (received.Hex().empty() ? "" : received.Hex().back());
  };
  const char* const exceptions[] = {"Illegal Function", "Illegal Data Address", "Illegal Data Value",
                                    "Slave Device Failure", "Acknowledge", "Slave Device Busy",
                                    "Negative Acknowledge", "Memory Parity Error", nullptr,
                                    "Gateway Path Unavailable", "Gateway Target Device Failed to Respond"};
  struct TJudged {
    std::string Mode;
    size_t Bytes;
    std::string Report;
  };
  std::vector<TJudged> judged = {{"unit", 11, "error Invalid Device ID 3"},
                                 {"function", 11, "error Invalid Function Code 2"},
                                 {"count", 11, "error Invalid Number Registers 4"},
                                 {"exception 9", 9, "error Invalid Exception Code 5"},
                                 {"exception 0", 9, "error Invalid Exception Code 5"},
                                 {"exception 12", 9, "error Invalid Exception Code 5"}};
  for (int32_t code = 1; code <= 11; ++code)
    if (exceptions[code - 1])
      judged.push_back({"exception " + std::to_string(code), 9,
                        "exception " + std::string(exceptions[code - 1]) + " " + std::to_string(code)});
  for (const TJudged& j : judged) {
    ask(j.Mode, j.Bytes);
    ASSERT_TRUE(KVWaitUntil([&] { return protocol->PendingCount() == 0 && request->PendingCount() == 0; })) << j.Mode;
    // The request leaves its pending list before it judges the answer and reports.
    EXPECT_TRUE(KVWaitUntil([&] { return reports.Count() > 0; })) << j.Mode;
    EXPECT_EQ(taken(), std::vector<std::string>{j.Report}) << j.Mode;
    EXPECT_EQ(request->OutputPin()->GetValue(), 0x0102u) << j.Mode;
  }

  // Answers that cannot be judged: nothing reported, the time-out ends the
  // transaction on the timer's thread, and a right answer is read next.
  const struct {
    const char* Mode;
    size_t Bytes;
  } unjudged[] = {{"truncated", 5}, {"oversized", 27}, {"protocol", 11}, {"foreign", 11}, {"silent", 0}, {"hold", 0}};
  uint16_t address = 2;
  for (const auto& u : unjudged) {
    ask(u.Mode, u.Bytes);
    EXPECT_EQ(protocol->PendingCount(), 1u) << u.Mode;
    time.AdvanceMs(50);
    EXPECT_TRUE(KVWaitUntil([&] { return protocol->PendingCount() == 0 && request->PendingCount() == 0; })) << u.Mode;
    if (std::string(u.Mode) == "hold") {
      const size_t before = bytesReceived();
      EXPECT_EQ(peer.Ask("release"), "ok");
      EXPECT_TRUE(KVWaitUntil([&] { return bytesReceived() == before + 11; })) << "the late answer came";
    }
    SCOPED_TRACE(u.Mode);
    request->SetAddress(++address);  // the right answer differs from the last one
    ask("good", 11);
    EXPECT_TRUE(KVWaitUntil([&] { return request->OutputPin()->GetValue() == 0x0100u + address; })) << u.Mode;
    EXPECT_TRUE(taken().empty()) << u.Mode;
    EXPECT_EQ(protocol->Accumulated(), 0u) << u.Mode;
  }

  // Silence over 10^4 requests: eviction at MaxTransactions 30 keeps both
  // pending lists bounded.
  EXPECT_EQ(peer.Ask("mode silent"), "ok");
  for (int32_t i = 0; i < 10000; ++i) request->MakeRequest();
  EXPECT_EQ(protocol->PendingCount(), 31u);
  EXPECT_LE(request->PendingCount(), TMZModbusBasicRequest::MaxPending);
  EXPECT_TRUE(KVWaitUntil([&] { return peer.Ask("count") == std::to_string(10000 + 1 + judged.size() + 2 * 6); }))
      << "every request reached the peer: " << peer.Ask("count");
  time.AdvanceMs(50);
  EXPECT_TRUE(KVWaitUntil([&] { return protocol->PendingCount() == 0 && request->PendingCount() == 0; }));
  EXPECT_TRUE(taken().empty());
  rig.Socket->SetEnabled(false); // before the log goes
  ProcessMainThreadExecuteQueueAll();
}

// A server that closes the link in the middle of an answer: the half frame
// is forgotten with the link, so the next link's answers are read from their
// own heads (its request then gets its value and nothing is reported); the
// half-answered transaction ends at its time-out, unreported.
TEST(ModbusClientPeers, AnAnswerCutByTheServersCloseLeavesNothingForTheNextLink) {
  TBadPeerRig rig;
  ASSERT_TRUE(rig.Peer.Ready) << "the bad peer did not start";
  TPeerProcess& peer = rig.Peer;
  TMZClientSocket* socket = rig.Socket.get();
  TMZModbusClientTCPProtocol* protocol = rig.Protocol.get();
  auto* request = rig.Request;
  auto& reports = rig.Reports;
  ASSERT_TRUE(rig.Connect()) << "a right answer";

  EXPECT_EQ(peer.Ask("mode cut"), "ok");
  request->SetAddress(3);
  request->MakeRequest();
  ASSERT_TRUE(KVWaitUntil([&] { return reports.Disconnects == 1; }, ProcessMainThreadExecuteQueueAll))
      << "the peer closed the link after half an answer";
  EXPECT_EQ(protocol->PendingCount(), 1u) << "the cut answer's transaction waits for its time-out";

  EXPECT_EQ(peer.Ask("mode good"), "ok");
  socket->SetEnabled(false);
  socket->SetEnabled(true);
  ASSERT_TRUE(KVWaitUntil([&] { return socket->Socket()->GetActive(); }));
  request->SetAddress(4);
  request->MakeRequest();
  EXPECT_TRUE(KVWaitUntil([&] { return request->OutputPin()->GetValue() == 0x0104u; }))
      << "the next link's answer was read after the old half frame";
  rig.Time.AdvanceMs(50);
  EXPECT_TRUE(KVWaitUntil([&] { return protocol->PendingCount() == 0 && request->PendingCount() == 0; }));
  const std::vector<std::string> left = reports.Take();
  EXPECT_TRUE(left.empty()) << left.front();
}

// Identifiers wrap from 65535 to 0 (written low byte first); eviction at
// MaxTransactions takes the oldest sent, so after the wrap the newest 31
// stay pending and their answers are routed, an evicted one's answer is
// consumed and dropped.
TEST(ModbusClient, TcpIdentifiersWrapAndEvictionKeepsTheNewest) {
  TManualTime time;
  TOwned<TMZModbusClientTCPProtocol> protocol(TMZModbusClientTCPProtocol::Create(nullptr));
  TOwned<TMZModbusRemoteDeviceAccess> access(TMZModbusRemoteDeviceAccess::Create(nullptr));
  TBufferLog wire;
  TByteFeed feed;
  ASSERT_TRUE(access->ModbusOutputPin()->Connect(protocol->ModbusInputPin()));
  ASSERT_TRUE(protocol->OutputPin()->Connect(wire.In.Get()));
  ASSERT_TRUE(feed.Out->Connect(protocol->InputPin()));
  access->SetReadRate(0);
  auto* request = AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>(access.get());
  access->SetEnabled(true);  // identifier 1
  ASSERT_EQ(wire.Hex().size(), 1u);
  feed.Send(Hex("01 00 00 00 00 05 01 03 02 00 01"));
  while (protocol->GetNewTransactionID() != 65530) {
  }
  for (int i = 0; i < 40; ++i) request->MakeRequest();  // 65531 .. 65535, 0 .. 34
  const std::vector<std::string> sent = wire.Hex();
  ASSERT_EQ(sent.size(), 41u);
  EXPECT_EQ(sent[5].substr(0, 5), "FF FF");
  EXPECT_EQ(sent[6].substr(0, 5), "00 00") << "after 65535 comes 0";
  EXPECT_EQ(sent[40].substr(0, 5), "22 00");
  EXPECT_EQ(protocol->PendingCount(), 31u);
  const auto answer = [&](uint16_t AId, uint16_t AValue) {
    char frame[64];
    std::snprintf(frame, sizeof frame, "%02X %02X 00 00 00 05 01 03 02 %02X %02X", AId & 0xFF, AId >> 8, AValue >> 8,
                  AValue & 0xFF);
    feed.Send(Hex(frame));
  };
  answer(65535, 7);  // evicted: consumed, nobody holds it
  EXPECT_EQ(request->OutputPin()->GetValue(), 1u);
  EXPECT_EQ(protocol->PendingCount(), 31u);
  EXPECT_EQ(protocol->Accumulated(), 0u);
  answer(34, 34);  // the newest
  EXPECT_EQ(request->OutputPin()->GetValue(), 34u);
  answer(4, 4);  // the oldest still pending
  EXPECT_EQ(request->OutputPin()->GetValue(), 4u);
  EXPECT_EQ(protocol->PendingCount(), 29u);
  answer(3, 3);  // evicted
  EXPECT_EQ(request->OutputPin()->GetValue(), 4u);
  EXPECT_EQ(protocol->PendingCount(), 29u);
}

} // namespace
} // namespace Korvane::ReguloTest

namespace Korvane::ReguloTest {
namespace {

template <class I, class C> I* Item(C* ACollection, int32_t APins = -1) {
  I* item = static_cast<I*>(ACollection->Add(I::ClassInfo()));
  if constexpr (requires { item->OutputPins(); })
    if (APins >= 0) item->OutputPins()->SetCount(APins);
  if constexpr (requires { item->InputPins(); })
    if (APins >= 0) item->InputPins()->SetCount(APins);
  return item;
}

TEST(ModbusClientItems, BitsAndRegistersAreSpreadOverTheItemsInOrder) {
  TScriptedRig rig;
  auto* coils = AddRequest<TMZModbusReadCoilsRequest>(rig.Access.get());
  auto* single = Item<TMZModbusReadDigital>(coils->Items());
  auto* array = Item<TMZModbusReadDigitalsArray>(coils->Items(), 9);
  EXPECT_EQ(Item<TMZModbusReadDigitalsArray>(TOwned<TMZModbusReadDigitals>(TMZModbusReadDigitals::Create()).get())
                ->OutputPins()
                ->GetCount(),
            1)
      << "one pin at creation";
  rig.Peer.Answer("01 01 02 05 02");
  coils->MakeRequest();
  std::string bits = std::to_string(single->OutputPin()->GetValue()) + " /";
  for (int32_t i = 0; i < array->OutputPins()->GetCount(); ++i)
    bits += " " + std::to_string(static_cast<TRZBoolSourcePin*>(array->OutputPins()->GetPin(i))->GetValue());
  EXPECT_EQ(bits, "1 / 0 1 0 0 0 0 0 0 1");

  auto* registers = AddRequest<TMZModbusReadHoldingRegistersRequest>(rig.Access.get());
  auto* i16 = Item<TMZModbusReadRegister16BitInteger>(registers->Items());
  auto* f32 = Item<TMZModbusReadRegister32BitFloat>(registers->Items());
  auto* u32s = Item<TMZModbusReadRegister32BitUnsignedArray>(registers->Items(), 2);
  u32s->SetMostSignificantWordFirst(true);
  auto* f64s = Item<TMZModbusReadRegister64BitFloatArray>(registers->Items(), 1);
  rig.Peer.Answer("01 03 16 FF FE 00 00 3F 80 12 34 56 78 00 00 00 01 00 00 00 00 00 00 3F F0");
  registers->MakeRequest();
  EXPECT_EQ(i16->OutputPin()->GetValue(), -2);
  EXPECT_EQ(f32->OutputPin()->GetValue(), 1.0f);
  EXPECT_EQ(static_cast<TRZCardinalSourcePin*>(u32s->OutputPins()->GetPin(0))->GetValue(), 0x12345678u);
  EXPECT_EQ(static_cast<TRZCardinalSourcePin*>(u32s->OutputPins()->GetPin(1))->GetValue(), 1u);
  EXPECT_EQ(static_cast<TRZRealSourcePin*>(f64s->OutputPins()->GetPin(0))->GetValue(), 1.0);
  EXPECT_EQ(rig.Peer.Sent(), (std::vector<std::string>{"01 01 00 00 00 0A", "01 03 00 00 00 0B"}));
}

TEST(ModbusClientItems, WritesPackTheirItemsAndEmptyCollectionsAskForNothing) {
  TScriptedRig rig;
  TReports reports;
  auto* coils = AddRequest<TMZModbusWriteCoilsRequest>(rig.Access.get());
  auto* pins = Item<TMZModbusWriteCoilsArray>(coils->Items(), 10);
  std::vector<Ref<TRZBoolSourcePin>> feeds;
  for (int32_t i = 0; i < 10; ++i) {
    feeds.push_back(TRZBoolSourcePin::Create(nullptr));
    ASSERT_TRUE(feeds.back()->Connect(pins->InputPins()->GetPin(i)));
    feeds.back()->Send(i == 0 || i == 9);
  }
  EXPECT_TRUE(rig.Peer.Sent().empty()) << "a new item value sends nothing";
  rig.Peer.Answer("01 0F 00 00 00 0A");
  coils->MakeRequest();
  auto* registers = AddRequest<TMZModbusWriteHoldingRegistersRequest>(rig.Access.get());
  registers->SetAddress(4);
  Item<TMZModbusWriteRegister16BitUnsigned>(registers->Items())->SetValue(70000);
  auto* i32 = Item<TMZModbusWriteRegister32BitInteger>(registers->Items());
  i32->SetMostSignificantWordFirst(true);
  i32->SetValue(-2);
  Item<TMZModbusWriteRegister32BitFloat>(registers->Items())->SetValue(1.0f);
  rig.Peer.Answer("01 10 00 04 00 05");
  registers->MakeRequest();
  auto* empty = AddRequest<TMZModbusReadInputRegistersRequest>(rig.Access.get());
  reports.Watch(empty);
  rig.Peer.Answer("01 84 02");
  empty->MakeRequest();
  rig.Peer.Answer("01 04 00");
  empty->MakeRequest();
  EXPECT_EQ(rig.Peer.Sent(), (std::vector<std::string>{"01 0F 00 00 00 0A 02 01 02",
                                                       "01 10 00 04 00 05 0A 11 70 FF FF FF FE 00 00 3F 80",
                                                       "01 04 00 00 00 00", "01 04 00 00 00 00"}));
  EXPECT_EQ(reports.Lines, (std::vector<std::string>{"exception Illegal Data Address 2", "error Invalid Size 1"}));
}

// A tick builds its requests under the device access's lock, so an edit on
// another thread waits for it: here the main thread deletes the very
// request the tick is building (from inside that request's error handler,
// which lets the main thread try once the build is under way). The delete
// waits until the tick is done with the request, where it freed the request
// under the tick's feet (its error report then ran on in a freed request).
TEST(ModbusClient, ATickBuildsItsRequestsUnderTheLockSoEditsWaitForIt) {
  TManualTime time;
  TScriptedPeer peer;
  TOwned<TMZModbusRemoteDeviceAccess> access{TMZModbusRemoteDeviceAccess::Create(nullptr)};
  ASSERT_TRUE(access->ModbusOutputPin()->Connect(peer.Pin.Get()));
  access->SetReadRate(10);
  // Over the protocol's limit: error 4 at every build, nothing sent.
  auto* tooMany = AddRequest<TMZModbusReadHoldingRegistersRequest>(access.get());
  Item<TMZModbusReadRegister16BitUnsignedArray>(tooMany->Items(), 126);
  auto* next = AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>(access.get());
  next->SetAddress(7);
  struct THook {
    // On the tick's thread: lets the main thread edit, and goes on once the
    // edit is made or the main thread waits for this thread's lock.
    void Error(TObject*, const String&, int32_t, bool& AHandled) {
      AHandled = true;
      if (IsMainThread()) return; // the build at start
      InBuild = true;
      while (!EditDone && !MainThreadWaitsForCallingThread()) std::this_thread::yield();
      EditDoneInBuild = EditDone.load();
      BuildOver = true;
    }
    std::atomic<bool> InBuild{false}, EditDone{false}, EditDoneInBuild{false}, BuildOver{false};
  } hook;
  tooMany->SetOnError(TWYErrorEvent(&hook, &THook::Error));
  access->SetEnabled(true);
  ASSERT_EQ(peer.Sent(), std::vector<std::string>{"01 03 00 07 00 01"}) << "the start sends what fits";
  // The clock moves on another thread: it waits for the tick it sets off.
  std::thread clock([&] { time.AdvanceMs(100); });
  EXPECT_TRUE(KVWaitUntil([&] { return hook.InBuild.load(); })) << "the tick builds the first request";
  if (hook.InBuild) access->Requests()->Delete(0);
  hook.EditDone = true;
  clock.join();
  ASSERT_TRUE(hook.BuildOver);
  EXPECT_FALSE(hook.EditDoneInBuild) << "the request was deleted while the tick built it";
  EXPECT_TRUE(KVWaitUntil([&] { return peer.Sent().size() == 2; })) << "the tick sent the next request";
  EXPECT_EQ(peer.Sent().back(), "01 03 00 07 00 01");
  EXPECT_EQ(access->Requests()->GetCount(), 1);
  access.reset();
}

TEST(ModbusClientItems, CountsBeyondTheProtocolLimitsAreRefusedBeforeSending) {
  TScriptedRig rig;
  TReports reports;
  auto* reads = AddRequest<TMZModbusReadHoldingRegistersRequest>(rig.Access.get());
  auto* readPins = Item<TMZModbusReadRegister16BitUnsignedArray>(reads->Items(), 125);
  auto* bits = AddRequest<TMZModbusReadDigitalInputsRequest>(rig.Access.get());
  auto* bitPins = Item<TMZModbusReadDigitalsArray>(bits->Items(), 2000);
  auto* writes = AddRequest<TMZModbusWriteHoldingRegistersRequest>(rig.Access.get());
  auto* writePins = Item<TMZModbusWriteRegister64BitUnsignedArray>(writes->Items(), 30);
  Item<TMZModbusWriteRegister16BitUnsigned>(writes->Items());
  Item<TMZModbusWriteRegister16BitUnsigned>(writes->Items());
  Item<TMZModbusWriteRegister16BitUnsigned>(writes->Items());
  auto* coils = AddRequest<TMZModbusWriteCoilsRequest>(rig.Access.get());
  auto* coilPins = Item<TMZModbusWriteCoilsArray>(coils->Items(), 1968);
  for (auto* r : std::initializer_list<TMZModbusBasicRequest*>{reads, bits, writes, coils}) {
    reports.Watch(r);
    r->MakeRequest();
  }
  EXPECT_EQ(rig.Peer.Sent().size(), 4u) << "at the limits everything goes";
  EXPECT_TRUE(reports.Lines.empty());
  readPins->OutputPins()->SetCount(126);
  bitPins->OutputPins()->SetCount(2001);
  writePins->InputPins()->SetCount(31);
  coilPins->InputPins()->SetCount(1969);
  for (auto* r : std::initializer_list<TMZModbusBasicRequest*>{reads, bits, writes, coils}) r->MakeRequest();
  EXPECT_EQ(rig.Peer.Sent().size(), 4u) << "beyond them nothing";
  EXPECT_EQ(reports.Lines, std::vector<std::string>(4, "error Invalid Number Registers 4"));
}

TEST(ModbusClientPeers, MultiItemRequestsAgainstPymodbusOverTcp) {
  TTcpClientRig rig;
  ASSERT_TRUE(rig.Server.Ready) << "pymodbus's server (python3-pymodbus) did not start";
  auto* access = rig.Access.get();
  auto* coils = AddRequest<TMZModbusReadCoilsRequest>(access);
  auto* first = Item<TMZModbusReadDigital>(coils->Items());
  auto* rest = Item<TMZModbusReadDigitalsArray>(coils->Items(), 15);
  auto* inputs = AddRequest<TMZModbusReadInputRegistersRequest>(access);
  auto* words = Item<TMZModbusReadRegister16BitUnsignedArray>(inputs->Items(), 2);
  auto* wide = Item<TMZModbusReadRegister32BitUnsigned>(inputs->Items());
  auto* writes = AddRequest<TMZModbusWriteHoldingRegistersRequest>(access);
  writes->SetAddress(30);
  Item<TMZModbusWriteRegister64BitFloat>(writes->Items())->SetValue(-0.5);
  auto* wi = Item<TMZModbusWriteRegister16BitIntegerArray>(writes->Items(), 2);
  std::vector<Ref<TRZIntegerSourcePin>> feeds;
  for (int32_t i = 0; i < 2; ++i) {
    feeds.push_back(TRZIntegerSourcePin::Create(nullptr));
    ASSERT_TRUE(feeds.back()->Connect(wi->InputPins()->GetPin(i)));
    feeds.back()->Send(-1 - i);
  }
  auto* wc = AddRequest<TMZModbusWriteCoilsRequest>(access);
  wc->SetAddress(10);
  Item<TMZModbusWriteCoil>(wc->Items())->SetValue(true);
  Item<TMZModbusWriteCoilsArray>(wc->Items(), 2);
  access->SetEnabled(true);
  auto seen = [&] {
    std::string out = std::to_string(first->OutputPin()->GetValue());
    for (int32_t i = 0; i < 15; ++i)
      out += std::to_string(static_cast<TRZBoolSourcePin*>(rest->OutputPins()->GetPin(i))->GetValue());
    for (int32_t i = 0; i < 2; ++i)
      out += " " + std::to_string(static_cast<TRZCardinalSourcePin*>(words->OutputPins()->GetPin(i))->GetValue());
    return out + " " + std::to_string(wide->OutputPin()->GetValue());
  };
  EXPECT_TRUE(KVWaitUntil([&] { return seen() == "1011000001000001 66 65535 1450709556"; })) << seen();
  EXPECT_TRUE(KVWaitUntil([&] { return rig.Protocol->PendingCount() == 0; }));
  // -0.5 is 0xBFE0000000000000, lowest word first.
  EXPECT_EQ(rig.Server.Get("hr", 30, 6), "0 0 0 49120 65535 65534");
  EXPECT_EQ(rig.Server.Get("co", 10, 3), "1 0 0");
}

} // namespace
} // namespace Korvane::ReguloTest

// ---------------------------------------------------------------------------
// Serial and raw protocols

#include "MZComPort.h"
#include "SerialTestSupport.h"

namespace Korvane::ReguloTest {
namespace {

std::string Rtu(const std::string& AMessage) {
  return ToHex(MakeOutputBuffer(TMZModbusSerialFormat::RTU, Block(Hex(AMessage)).As<IWYDataBuffer>()));
}

template <class P> struct TWireRig {
  TWireRig() {
    EXPECT_TRUE(Access->ModbusOutputPin()->Connect(Protocol->ModbusInputPin()));
    EXPECT_TRUE(Protocol->OutputPin()->Connect(Wire.In.Get()));
    EXPECT_TRUE(Feed.Out->Connect(Protocol->InputPin()));
    Access->SetReadRate(0);
  }
  TManualTime Time;
  TBufferLog Wire;
  TByteFeed Feed;
  TOwned<P> Protocol{P::Create(nullptr)};
  TOwned<TMZModbusRemoteDeviceAccess> Access{TMZModbusRemoteDeviceAccess::Create(nullptr)};
};

TEST(ModbusClientSerial, RtuSendsOneAtATimeCutsBySilenceAndDropsBadChecksUntilTheTimeOut) {
  TWireRig<TMZModbusClientSerialProtocol> rig;
  rig.Protocol->SetPacketDetectInterval(20);
  rig.Protocol->SetResponseTimeout(100);
  std::vector<TMZModbusReadHoldingRegister16BitUnsignedRequest*> r;
  for (uint16_t a = 0; a < 3; ++a) r.push_back(At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(rig.Access.get(), a));
  rig.Access->SetEnabled(true);
  ASSERT_EQ(rig.Wire.Hex(), std::vector<std::string>{"01 03 00 00 00 01 84 0A"}) << "one at a time";
  EXPECT_EQ(rig.Protocol->WaitingCount(), 2u);
  // Pieces closer together than the interval form one frame.
  const TBytesV answer = Hex(Rtu("01 03 02 00 05"));
  rig.Feed.Send(TBytesV(answer.begin(), answer.begin() + 3));
  rig.Time.AdvanceMs(10);
  rig.Feed.Send(TBytesV(answer.begin() + 3, answer.end()));
  rig.Time.AdvanceMs(19);
  EXPECT_EQ(r[0]->OutputPin()->GetValue(), 0u) << "the silence is not over";
  rig.Time.AdvanceMs(1);
  EXPECT_EQ(r[0]->OutputPin()->GetValue(), 5u);
  ASSERT_EQ(rig.Wire.Count(), 2u) << "the next one goes after the answer";
  EXPECT_EQ(rig.Wire.Hex()[1], Rtu("01 03 00 01 00 01"));
  // A wrong check: dropped, the transaction waits until its time-out.
  TBytesV bad = Hex(Rtu("01 03 02 00 06"));
  bad.back() ^= 0xFF;
  rig.Feed.Send(bad);
  rig.Time.AdvanceMs(20);
  EXPECT_EQ(r[1]->OutputPin()->GetValue(), 0u);
  EXPECT_EQ(rig.Wire.Count(), 2u);
  rig.Time.AdvanceMs(60);
  EXPECT_EQ(rig.Wire.Count(), 2u) << "not yet timed out";
  rig.Time.AdvanceMs(20); // 100 ms after it went out; no main loop runs
  ASSERT_EQ(rig.Wire.Count(), 3u);
  EXPECT_EQ(r[1]->PendingCount(), 0u) << "the dropped one is forgotten";
  EXPECT_EQ(rig.Wire.Hex()[2], Rtu("01 03 00 02 00 01"));
  rig.Feed.Send(Hex(Rtu("01 03 02 00 07")));
  rig.Time.AdvanceMs(20);
  EXPECT_EQ(r[2]->OutputPin()->GetValue(), 7u);
  // Re-sent on its next trigger only.
  EXPECT_EQ(rig.Wire.Count(), 3u);
  r[1]->MakeRequest();
  EXPECT_EQ(rig.Wire.Count(), 4u);
  // A block longer than any frame is dropped whole.
  rig.Feed.Send(TBytesV(300, 0x01));
  rig.Feed.Send(Hex(Rtu("01 03 02 00 08")));
  rig.Time.AdvanceMs(20);
  EXPECT_EQ(r[1]->OutputPin()->GetValue(), 0u);
  EXPECT_EQ(rig.Protocol->WaitingCount(), 0u);
}

TEST(ModbusClientSerial, AsciiAnswersEndAtTheirLineEnd) {
  TWireRig<TMZModbusClientSerialProtocol> rig;
  rig.Protocol->SetFormat(TMZModbusSerialFormat::Ascii);
  auto* a = At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(rig.Access.get(), 0);
  auto* b = At<TMZModbusReadCoilRequest>(rig.Access.get(), 3);
  rig.Access->SetEnabled(true);
  ASSERT_EQ(rig.Wire.Texts(), std::vector<std::string>{":010300000001FB\r\n"});
  rig.Feed.Send(std::string("noise:0103020"));
  rig.Feed.Send(std::string("00AF0\r"));
  EXPECT_EQ(a->OutputPin()->GetValue(), 0u);
  rig.Feed.Send(std::string("\n"));
  EXPECT_EQ(a->OutputPin()->GetValue(), 10u);
  ASSERT_EQ(rig.Wire.Count(), 2u);
  EXPECT_EQ(rig.Wire.Texts()[1], ":010100030001FA\r\n");
  rig.Feed.Send(std::string(":01010101FC\r\n"));
  EXPECT_TRUE(b->OutputPin()->GetValue());
}

// Two units on one line: unit 2's answer comes late, after its time-out,
// while unit 1's request waits. An answer from a unit that was not asked is
// no answer to the current request: it is dropped and unit 1's own answer
// ends the wait, in RTU and in ASCII.
TEST(ModbusClientSerial, ALateAnswerOfAnotherUnitIsNoAnswerToTheCurrentRequest) {
  for (const auto format : {TMZModbusSerialFormat::RTU, TMZModbusSerialFormat::Ascii}) {
    SCOPED_TRACE(format == TMZModbusSerialFormat::RTU ? "RTU" : "ASCII");
    TWireRig<TMZModbusClientSerialProtocol> rig;
    rig.Protocol->SetFormat(format);
    rig.Protocol->SetPacketDetectInterval(20);
    rig.Protocol->SetResponseTimeout(100);
    const auto frame = [&](const std::string& AMessage) {
      return MakeOutputBuffer(format, Block(Hex(AMessage)).As<IWYDataBuffer>());
    };
    TOwned<TMZModbusRemoteDeviceAccess> late(TMZModbusRemoteDeviceAccess::Create(nullptr));
    late->SetID(2);
    late->SetReadRate(0);
    ASSERT_TRUE(late->ModbusOutputPin()->Connect(rig.Protocol->ModbusInputPin()));
    TReports reports;
    auto* asked = At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(late.get(), 0);
    auto* waiting = At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(rig.Access.get(), 0);
    reports.Watch(asked);
    reports.Watch(waiting);
    late->SetEnabled(true);
    rig.Access->SetEnabled(true);
    ASSERT_EQ(rig.Wire.Count(), 1u);
    rig.Time.AdvanceMs(100); // unit 2's time-out: unit 1's request goes
    ASSERT_EQ(rig.Wire.Count(), 2u);
    EXPECT_EQ(rig.Wire.Hex()[1], ToHex(frame("01 03 00 00 00 01")));
    rig.Feed.Out->SubmitBuffer(frame("02 03 02 00 09").As<IWYData>());
    rig.Time.AdvanceMs(20);
    EXPECT_EQ(waiting->OutputPin()->GetValue(), 0u);
    EXPECT_EQ(asked->OutputPin()->GetValue(), 0u) << "forgotten at its time-out";
    EXPECT_TRUE(rig.Protocol->Busy()) << "unit 1's request waits on";
    rig.Time.AdvanceMs(20);
    rig.Feed.Out->SubmitBuffer(frame("01 03 02 00 05").As<IWYData>());
    rig.Time.AdvanceMs(20);
    EXPECT_EQ(waiting->OutputPin()->GetValue(), 5u);
    EXPECT_EQ(reports.Lines, std::vector<std::string>{});
    EXPECT_FALSE(rig.Protocol->Busy());
    late.reset();
    ProcessMainThreadExecuteQueueAll();
  }
}

TEST(ModbusClientRaw, ANewRequestReplacesTheCurrentOneWhichIsForgotten) {
  TWireRig<TMZModbusClientRawProtocol> rig;
  auto* a = At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(rig.Access.get(), 0);
  auto* b = At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(rig.Access.get(), 1);
  rig.Access->SetEnabled(true);
  EXPECT_EQ(rig.Wire.Hex(), (std::vector<std::string>{"01 03 00 00 00 01", "01 03 00 01 00 01"}));
  EXPECT_EQ(a->PendingCount(), 0u) << "replaced: dropped";
  rig.Feed.Send(Hex("01 03 02 00 09"));
  EXPECT_EQ(a->OutputPin()->GetValue(), 0u);
  EXPECT_EQ(b->OutputPin()->GetValue(), 9u);
  rig.Feed.Send(Hex("01 03 02 00 0A"));
  EXPECT_EQ(b->OutputPin()->GetValue(), 9u) << "nothing current: ignored";
}

// A serial peer at the far end of a socat pty; at the near end our COM port,
// joined both ways to a client serial protocol and open.
template <class TPeer> struct TSerialPeerLine {
  explicit TSerialPeerLine(const std::function<TPeer*(const std::string&)>& AMake) {
    if (!Pty.Ready()) return;
    Peer.reset(AMake(Pty.Far));
    if (!Peer->Ready) return;
    EXPECT_TRUE(Protocol->OutputPin()->Connect(Port->InputPin()));
    EXPECT_TRUE(Port->OutputPin()->Connect(Protocol->InputPin()));
    Port->SetPort(Pty.Near.substr(5));
    Port->SetEnabled(true);
  }
  // What keeps the line from serving, or empty.
  std::string Missing() const {
    if (!Pty.Ready()) return "socat did not make a pty pair";
    if (!Peer->Ready) return "the serial peer did not start";
    return Port->IsOpen() ? "" : "the port did not open";
  }
  LinkoraTest::TPtyPair Pty;
  std::unique_ptr<TPeer> Peer;
  TOwned<TMZComPort> Port{TMZComPort::Create(nullptr)};
  TOwned<TMZModbusClientSerialProtocol> Protocol{TMZModbusClientSerialProtocol::Create(nullptr)};
};

// Our client through the COM port on a socat pty against a serial peer.
template <class TPeer>
void SerialPeerRound(TMZModbusSerialFormat AFormat, const std::function<TPeer*(const std::string&)>& AMake) {
  TSerialPeerLine<TPeer> line(AMake);
  ASSERT_EQ(line.Missing(), "");
  TMZComPort* port = line.Port.get();
  TMZModbusClientSerialProtocol* protocol = line.Protocol.get();
  TOwned<TMZModbusRemoteDeviceAccess> access(TMZModbusRemoteDeviceAccess::Create(nullptr));
  protocol->SetFormat(AFormat);
  protocol->SetPacketDetectInterval(20);
  ASSERT_TRUE(access->ModbusOutputPin()->Connect(protocol->ModbusInputPin()));
  access->SetReadRate(0);
  auto* coil = At<TMZModbusReadCoilRequest>(access.get(), 3);
  auto* u32 = At<TMZModbusReadHoldingRegister32BitUnsignedRequest>(access.get(), 0, true);
  auto* f64 = At<TMZModbusReadInputRegister64BitFloatRequest>(access.get(), 6);
  auto* inputs = AddRequest<TMZModbusReadDigitalInputsRequest>(access.get());
  auto* bits = Item<TMZModbusReadDigitalsArray>(inputs->Items(), 8);
  auto* write = At<TMZModbusWriteHoldingRegister32BitIntegerRequest>(access.get(), 20);
  write->SetValue(-3);
  auto* back = AddRequest<TMZModbusReadHoldingRegistersRequest>(access.get());
  back->SetAddress(20);
  auto* words = Item<TMZModbusReadRegister16BitUnsignedArray>(back->Items(), 2);
  access->SetEnabled(true);
  auto seen = [&] {
    std::string out = std::to_string(coil->OutputPin()->GetValue()) + " " +
                      std::to_string(u32->OutputPin()->GetValue()) + " " +
                      std::to_string(f64->OutputPin()->GetValue()) + " ";
    for (int32_t i = 0; i < 8; ++i)
      out += std::to_string(static_cast<TRZBoolSourcePin*>(bits->OutputPins()->GetPin(i))->GetValue());
    for (int32_t i = 0; i < 2; ++i)
      out += " " + std::to_string(static_cast<TRZCardinalSourcePin*>(words->OutputPins()->GetPin(i))->GetValue());
    return out;
  };
  EXPECT_TRUE(KVWaitUntil([&] { return seen() == "1 305419896 1.000000 01100001 65533 65535"; })) << seen();
  port->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}

TEST(ModbusClientPeers, RtuAgainstPymodbusOnAPty) {
  SerialPeerRound<TPyModbusServer>(TMZModbusSerialFormat::RTU,
                                   [](const std::string& ADevice) { return new TPyModbusServer("rtu", ADevice); });
}
TEST(ModbusClientPeers, RtuAgainstLibmodbusOnAPty) {
  SerialPeerRound<TLibmodbusRtuServer>(TMZModbusSerialFormat::RTU,
                                       [](const std::string& ADevice) { return new TLibmodbusRtuServer(ADevice); });
}
// Polled over RTU against a serial server of unit 1, on the real clock: the
// device access's requests (reads, a write and its read back) ticked 20
// times a second through the serial protocol and the COM port, their
// answers each to its own request. With ASilentUnit a second access of unit
// 2, which the server never answers, shares the protocol: each of its
// transactions ends at the time-out, unreported, and unit 1's answers keep
// coming between them. A stop of the accesses while a transaction waits
// leaves nothing pending once the protocol has ended what it queued, and the
// protocol freed while one waits and the port delivers goes quietly.
template <class TPeer> void PolledRtuRound(const std::function<TPeer*(const std::string&)>& AMake, bool ASilentUnit) {
  MZModbus::RegisterPkg();
  TSerialPeerLine<TPeer> line(AMake);
  ASSERT_EQ(line.Missing(), "");
  TOwned<TMZModbusClientSerialProtocol>& protocol = line.Protocol;
  protocol->SetPacketDetectInterval(10);
  protocol->SetResponseTimeout(150);
  TReports reports;
  reports.Handle = false; // an error would be raised on the main thread
  TReportScope raised;
  TOwned<TMZModbusRemoteDeviceAccess> answered(TMZModbusRemoteDeviceAccess::Create(nullptr));
  TOwned<TMZModbusRemoteDeviceAccess> silent(TMZModbusRemoteDeviceAccess::Create(nullptr));
  silent->SetID(2);
  std::atomic<int32_t> values{0};
  struct TCount {
    std::atomic<int32_t>* Count;
    void Word(TObject*, uint16_t AValue) {
      if (AValue == 0x1234) ++*Count;
    }
  } count{&values};
  auto* first = At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(answered.get(), 0);
  first->SetOnValueReceived(TWYUInt16ValueNotify(&count, &TCount::Word));
  auto* input = At<TMZModbusReadInputRegister16BitUnsignedRequest>(answered.get(), 0);
  auto* write = At<TMZModbusWriteHoldingRegister16BitUnsignedRequest>(answered.get(), 30);
  write->SetValue(0x2A5);
  auto* back = At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(answered.get(), 30);
  auto* nobody = At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(silent.get(), 0);
  for (TMZModbusBasicRequest* r : {static_cast<TMZModbusBasicRequest*>(first), static_cast<TMZModbusBasicRequest*>(input),
                                   static_cast<TMZModbusBasicRequest*>(write), static_cast<TMZModbusBasicRequest*>(back),
                                   static_cast<TMZModbusBasicRequest*>(nobody)})
    reports.Watch(r);
  for (auto* access : {answered.get(), silent.get()}) {
    access->SetReadRate(20);
    ASSERT_TRUE(access->ModbusOutputPin()->Connect(protocol->ModbusInputPin()));
  }
  if (ASilentUnit) silent->SetEnabled(true);
  answered->SetEnabled(true);
  EXPECT_TRUE(KVWaitUntil([&] { return values.load() >= 5; }, [] {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }, std::chrono::seconds(20))) << "unit 1's answers keep coming: " << values.load();
  EXPECT_EQ(input->OutputPin()->GetValue(), 0x42u);
  EXPECT_EQ(back->OutputPin()->GetValue(), 0x2A5u) << "the write read back";
  EXPECT_EQ(nobody->OutputPin()->GetValue(), 0u);
  EXPECT_LE(nobody->PendingCount(), TMZModbusBasicRequest::MaxPending);
  // Stopped while a transaction waits: the protocol ends what is queued at
  // its time-outs and the requests forget them.
  silent->SetEnabled(false);
  answered->SetEnabled(false);
  EXPECT_TRUE(KVWaitUntil([&] { return !protocol->Busy() && protocol->WaitingCount() == 0; }, [] {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }, std::chrono::seconds(20))) << protocol->WaitingCount() << " waiting";
  EXPECT_EQ(nobody->PendingCount(), 0u);
  EXPECT_EQ(first->PendingCount(), 0u);
  // Enabled again and freed while a transaction waits and the port delivers.
  answered->SetEnabled(true);
  if (ASilentUnit) silent->SetEnabled(true);
  EXPECT_TRUE(KVWaitUntil([&] { return protocol->Busy(); }));
  protocol.reset();
  silent.reset();
  answered.reset();
  line.Port->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(reports.Lines, std::vector<std::string>{}) << "a unit that never answers is no error";
  EXPECT_EQ(raised.Messages(), std::vector<std::string>{});
}

TEST(ModbusClientPeers, PolledRtuAgainstLibmodbus) {
  PolledRtuRound<TLibmodbusRtuServer>([](const std::string& ADevice) { return new TLibmodbusRtuServer(ADevice); },
                                      false);
}
// libmodbus's RTU server takes the message after a request for another unit
// as that unit's answer (and so drops our next request): pymodbus's stands
// for a bus whose unit 2 is silent.
TEST(ModbusClientPeers, PolledRtuAgainstPymodbusWithAUnitThatNeverAnswers) {
  PolledRtuRound<TPyModbusServer>([](const std::string& ADevice) { return new TPyModbusServer("rtu", ADevice); },
                                  true);
}
TEST(ModbusClientPeers, AsciiAgainstPymodbusOnAPty) {
  SerialPeerRound<TPyModbusServer>(TMZModbusSerialFormat::Ascii,
                                   [](const std::string& ADevice) { return new TPyModbusServer("ascii", ADevice); });
}

} // namespace
} // namespace Korvane::ReguloTest

// ---------------------------------------------------------------------------
// Our client against our server over loopback TCP

#include "MZServerSocket.h"

namespace Korvane::ReguloTest {
namespace {

TEST(ModbusClientLoopback, EveryRequestKindRoundTripsThroughOurServer) {
  TServedDevice served; // coils 0-3, inputs 0-1 (off), holding 0x1234 0x5678, input 0x42
  TOwned<TMZModbusServerTCPProtocol> serverProtocol(TMZModbusServerTCPProtocol::Create(nullptr));
  TOwned<TMZServerSocket> server(TMZServerSocket::Create(nullptr));
  ASSERT_TRUE(server->OutputPin()->Connect(serverProtocol->InputPin()));
  ASSERT_TRUE(serverProtocol->ModbusOutputPin()->Connect(served.Device->ModbusInputPin()));
  const SocketTest::THeldPort held; // for the test's length: its listener binds it with SO_REUSEADDR
  const int32_t port = held.Port;
  server->SetPort(port);
  server->SetEnabled(true);

  TOwned<TMZClientSocket> socket(TMZClientSocket::Create(nullptr));
  TOwned<TMZModbusClientTCPProtocol> protocol(TMZModbusClientTCPProtocol::Create(nullptr));
  TOwned<TMZModbusRemoteDeviceAccess> access(TMZModbusRemoteDeviceAccess::Create(nullptr));
  ASSERT_TRUE(access->ModbusOutputPin()->Connect(protocol->ModbusInputPin()));
  ASSERT_TRUE(protocol->OutputPin()->Connect(socket->InputPin()));
  ASSERT_TRUE(socket->OutputPin()->Connect(protocol->InputPin()));
  socket->SetHost("127.0.0.1");
  socket->SetPort(port);
  socket->SetEnabled(true);
  ASSERT_TRUE(socket->Socket()->GetActive());
  access->SetReadRate(0);
  TReports reports;
  auto* a = access.get();
  auto* wcoil = At<TMZModbusWriteCoilRequest>(a, 1);
  wcoil->SetValue(true);
  auto* wcoils = AddRequest<TMZModbusWriteCoilsRequest>(a);
  wcoils->SetAddress(2);
  Item<TMZModbusWriteCoil>(wcoils->Items())->SetValue(true);
  Item<TMZModbusWriteCoil>(wcoils->Items())->SetValue(false);
  auto* w16 = At<TMZModbusWriteHoldingRegister16BitUnsignedRequest>(a, 0);
  w16->SetValue(0xBEEF);
  auto* wblock = AddRequest<TMZModbusWriteHoldingRegistersRequest>(a);
  wblock->SetAddress(1);
  Item<TMZModbusWriteRegister16BitInteger>(wblock->Items())->SetValue(-3);
  auto* rcoil = At<TMZModbusReadCoilRequest>(a, 1);
  auto* rcoils = AddRequest<TMZModbusReadCoilsRequest>(a);
  auto* coils = Item<TMZModbusReadDigitalsArray>(rcoils->Items(), 4);
  auto* rinput = At<TMZModbusReadDigitalInputRequest>(a, 1);
  auto* rinputs = AddRequest<TMZModbusReadDigitalInputsRequest>(a);
  auto* inputs = Item<TMZModbusReadDigitalsArray>(rinputs->Items(), 2);
  auto* r32 = At<TMZModbusReadHoldingRegister32BitUnsignedRequest>(a, 0);
  auto* rblock = AddRequest<TMZModbusReadHoldingRegistersRequest>(a);
  auto* words = Item<TMZModbusReadRegister16BitUnsignedArray>(rblock->Items(), 2);
  auto* ir = At<TMZModbusReadInputRegister16BitUnsignedRequest>(a, 0);
  auto* irs = AddRequest<TMZModbusReadInputRegistersRequest>(a);
  auto* irItem = Item<TMZModbusReadRegister16BitInteger>(irs->Items());
  for (int32_t i = 0; i < a->Requests()->GetCount(); ++i) reports.Watch(a->Requests()->GetItem(i));
  access->SetEnabled(true); // in collection order: the writes first
  auto seen = [&] {
    std::string out = std::to_string(rcoil->OutputPin()->GetValue()) + " ";
    for (int32_t i = 0; i < 4; ++i)
      out += std::to_string(static_cast<TRZBoolSourcePin*>(coils->OutputPins()->GetPin(i))->GetValue());
    out += " " + std::to_string(rinput->OutputPin()->GetValue()) + " ";
    for (int32_t i = 0; i < 2; ++i)
      out += std::to_string(static_cast<TRZBoolSourcePin*>(inputs->OutputPins()->GetPin(i))->GetValue());
    out += " " + std::to_string(r32->OutputPin()->GetValue());
    for (int32_t i = 0; i < 2; ++i)
      out += " " + std::to_string(static_cast<TRZCardinalSourcePin*>(words->OutputPins()->GetPin(i))->GetValue());
    return out + " " + std::to_string(ir->OutputPin()->GetValue()) + " " +
           std::to_string(irItem->OutputPin()->GetValue());
  };
  // 0xFFFDBEEF: register 1 (-3) over register 0 (0xBEEF).
  EXPECT_TRUE(KVWaitUntil([&] { return seen() == "1 0110 0 00 4294819567 48879 65533 66 66"; })) << seen();
  EXPECT_TRUE(KVWaitUntil([&] { return protocol->PendingCount() == 0; }));
  EXPECT_TRUE(reports.Lines.empty()) << reports.Lines.front();
  socket->SetEnabled(false);
  access.reset();
  server.reset();
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane::ReguloTest

namespace Korvane::ReguloTest {
namespace {

// Requests triggered from the timer, a clock thread and an input thread at
// once while the answers come back on the socket's thread; bounded work, so
// it ends in a few seconds under the thread checker too.
TEST(ModbusClientLoopback, TriggersFromThreeThreadsWhileAnswersArrive) {
  TServedDevice served;
  TOwned<TMZModbusServerTCPProtocol> serverProtocol(TMZModbusServerTCPProtocol::Create(nullptr));
  TOwned<TMZServerSocket> server(TMZServerSocket::Create(nullptr));
  ASSERT_TRUE(server->OutputPin()->Connect(serverProtocol->InputPin()));
  ASSERT_TRUE(serverProtocol->ModbusOutputPin()->Connect(served.Device->ModbusInputPin()));
  const SocketTest::THeldPort held; // for the test's length: its listener binds it with SO_REUSEADDR
  const int32_t port = held.Port;
  server->SetPort(port);
  server->SetEnabled(true);
  TOwned<TMZClientSocket> socket(TMZClientSocket::Create(nullptr));
  TOwned<TMZModbusClientTCPProtocol> protocol(TMZModbusClientTCPProtocol::Create(nullptr));
  TOwned<TMZModbusRemoteDeviceAccess> access(TMZModbusRemoteDeviceAccess::Create(nullptr));
  ASSERT_TRUE(access->ModbusOutputPin()->Connect(protocol->ModbusInputPin()));
  ASSERT_TRUE(protocol->OutputPin()->Connect(socket->InputPin()));
  ASSERT_TRUE(socket->OutputPin()->Connect(protocol->InputPin()));
  socket->SetHost("127.0.0.1");
  socket->SetPort(port);
  socket->SetEnabled(true);
  ASSERT_TRUE(socket->Socket()->GetActive());
  access->SetReadRate(500);
  TReports reports;
  auto* polled = At<TMZModbusReadHoldingRegister32BitUnsignedRequest>(access.get(), 0);
  auto* clocked = At<TMZModbusReadCoilRequest>(access.get(), 0);
  auto* written = At<TMZModbusWriteHoldingRegister16BitUnsignedRequest>(access.get(), 1);
  for (auto* r : std::initializer_list<TMZModbusBasicRequest*>{polled, clocked, written}) reports.Watch(r);
  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr);
  ASSERT_TRUE(clock->Connect(clocked->ClockInputPin()));
  Ref<TRZCardinalSourcePin> feed = TRZCardinalSourcePin::Create(nullptr);
  ASSERT_TRUE(feed->Connect(written->InputPin()));
  access->SetEnabled(true);
  std::thread clocks([&] {
    for (int i = 0; i < 200; ++i) clock->Clock();
  });
  std::thread values([&] {
    for (uint32_t i = 1; i <= 200; ++i) feed->Send(i);
  });
  clocks.join();
  values.join();
  EXPECT_TRUE(KVWaitUntil([&] { return served.Device && polled->OutputPin()->GetValue() == 0x00C81234u; }))
      << std::hex << polled->OutputPin()->GetValue() << " (the last value written is 200)";
  access->SetEnabled(false);
  EXPECT_TRUE(KVWaitUntil([&] { return protocol->PendingCount() == 0; }));
  EXPECT_TRUE(reports.Lines.empty()) << reports.Lines.front();
  socket->SetEnabled(false);
  access.reset();
  server.reset();
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane::ReguloTest

namespace Korvane::ReguloTest {
namespace {

// What the handlers heard, counted from the thread that delivers.
struct THeard {
  void Error(TObject*, const String&, int32_t, bool& AHandled) {
    AHandled = true;
    ++Count;
  }
  void Exception(TObject*, const String&, int32_t) { ++Count; }
  void Bool(TObject*, bool) { ++Count; }
  void Word(TObject*, uint16_t) { ++Count; }
  std::atomic<int> Count{0};
};

// An event handler assigned while the diagram runs is read by the thread that
// delivers an answer or a write (a socket's, a port's, the polling timer's):
// the assignment and that read are ordered by the component's lock. The
// delivering thread is started first and released by a relaxed flag, which
// orders nothing itself, so the thread checker sees any access the lock does
// not order (each row failed so before the handlers went through the lock).
TEST(ModbusEvents, AHandlerAssignedWhileAnswersArriveIsTakenUnderTheLock) {
  MZModbus::RegisterPkg();
  struct TRow {
    const char* Name;
    const char* Answer; // the scripted peer's answer to the request the row sends
    std::function<TMZModbusBasicRequest*(TMZModbusRemoteDeviceAccess*)> Make;
    std::function<void(TMZModbusBasicRequest*, THeard&)> Assign;
  };
  const TRow rows[] = {
      {"OnError of a request", "01 83 09", AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>,
       [](TMZModbusBasicRequest* R, THeard& H) { R->SetOnError(TWYErrorEvent(&H, &THeard::Error)); }},
      {"OnException of a request", "01 83 02", AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>,
       [](TMZModbusBasicRequest* R, THeard& H) { R->SetOnException(TWYWarningEvent(&H, &THeard::Exception)); }},
      {"OnValueReceived of a read", "01 03 02 00 07", AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>,
       [](TMZModbusBasicRequest* R, THeard& H) {
         static_cast<TMZModbusReadHoldingRegister16BitUnsignedRequest*>(R)->SetOnValueReceived(
             TWYUInt16ValueNotify(&H, &THeard::Word));
       }},
      {"OnValueReceived of a register item", "01 03 02 00 07",
       [](TMZModbusRemoteDeviceAccess* A) -> TMZModbusBasicRequest* {
         auto* r = AddRequest<TMZModbusReadHoldingRegistersRequest>(A);
         Item<TMZModbusReadRegister16BitUnsigned>(r->Items());
         return r;
       },
       [](TMZModbusBasicRequest* R, THeard& H) {
         static_cast<TMZModbusReadRegister16BitUnsigned*>(
             static_cast<TMZModbusReadHoldingRegistersRequest*>(R)->Items()->GetItem(0))
             ->SetOnValueReceived(TWYUInt16ValueNotify(&H, &THeard::Word));
       }},
      {"OnValueReceived of a digital item", "01 01 01 01",
       [](TMZModbusRemoteDeviceAccess* A) -> TMZModbusBasicRequest* {
         auto* r = AddRequest<TMZModbusReadCoilsRequest>(A);
         Item<TMZModbusReadDigital>(r->Items());
         return r;
       },
       [](TMZModbusBasicRequest* R, THeard& H) {
         static_cast<TMZModbusReadDigital*>(static_cast<TMZModbusReadCoilsRequest*>(R)->Items()->GetItem(0))
             ->SetOnValueReceived(TWYBooleanValueNotify(&H, &THeard::Bool));
       }},
  };
  for (const auto& row : rows) {
    TScriptedRig rig;
    THeard heard;
    rig.Peer.Answer(row.Answer);
    TMZModbusBasicRequest* request = row.Make(rig.Access.get());
    std::atomic<bool> go{false};
    std::thread deliverer([&] {
      while (!go.load(std::memory_order_relaxed)) std::this_thread::yield();
      request->MakeRequest(); // answered on this thread
    });
    row.Assign(request, heard);
    go.store(true, std::memory_order_relaxed);
    deliverer.join();
    EXPECT_EQ(heard.Count.load(), 1) << row.Name;
  }
  // A device's coils and holding registers, written by a protocol's thread.
  for (const char* write : {"01 05 00 01 FF 00", "01 06 00 01 00 09"}) {
    TServedDevice served;
    THeard heard;
    Ref<TKVRZModbusSourcePin> protocol = TKVRZModbusSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(protocol->Connect(served.Device->ModbusInputPin()));
    auto* coil = static_cast<TMZModbusDeviceCoil*>(
        static_cast<TMZModbusDeviceTableCoils*>(served.Device->Tables()->GetItem(0))->Coils()->GetItem(1));
    auto* table = static_cast<TMZModbusDeviceTableHoldingRegisters*>(served.Device->Tables()->GetItem(2));
    auto* holding = static_cast<TMZModbusServerHoldingRegister16BitUnsigned*>(table->Registers()->GetItem(1));
    Ref<IMZModbusTransacion> transaction(TMZModbusTransacion::Create(Block(Hex(write)).As<IWYDataBuffer>()));
    std::atomic<bool> go{false};
    std::thread deliverer([&] {
      while (!go.load(std::memory_order_relaxed)) std::this_thread::yield();
      protocol->Notify(TMZModbusTransactionOperation::Create(transaction));
    });
    if (write[4] == '5') coil->SetOnValueReceived(TWYBooleanValueNotify(&heard, &THeard::Bool));
    else holding->SetOnValueReceived(TWYUInt16ValueNotify(&heard, &THeard::Word));
    go.store(true, std::memory_order_relaxed);
    deliverer.join();
    EXPECT_EQ(heard.Count.load(), 1) << write;
  }
}

// An item's OnValueReceived that frees the device access, for a register
// and a digital read of two items: the items after it get nothing (their
// handler was called with the access gone).
TEST(ModbusEvents, AnItemHandlerMayFreeTheDeviceAccess) {
  MZModbus::RegisterPkg();
  struct THandler {
    TMZModbusRemoteDeviceAccess* Access = nullptr;
    int32_t Calls = 0;
    void Free() {
      if (++Calls == 1) Access->Free();
    }
    void Bool(TObject*, bool) { Free(); }
    void Word(TObject*, uint16_t) { Free(); }
  };
  for (const bool registers : {true, false}) {
    SCOPED_TRACE(registers ? "registers" : "coils");
    TScriptedRig rig;
    THandler handler;
    handler.Access = rig.Access.get();
    TMZModbusBasicRequest* request = nullptr;
    if (registers) {
      rig.Peer.Answer("01 03 04 00 07 00 08");
      auto* r = AddRequest<TMZModbusReadHoldingRegistersRequest>(rig.Access.get());
      for (int32_t i = 0; i < 2; ++i)
        Item<TMZModbusReadRegister16BitUnsigned>(r->Items())
            ->SetOnValueReceived(TWYUInt16ValueNotify(&handler, &THandler::Word));
      request = r;
    } else {
      rig.Peer.Answer("01 01 01 03");
      auto* r = AddRequest<TMZModbusReadCoilsRequest>(rig.Access.get());
      for (int32_t i = 0; i < 2; ++i)
        Item<TMZModbusReadDigital>(r->Items())->SetOnValueReceived(TWYBooleanValueNotify(&handler, &THandler::Bool));
      request = r;
    }
    (void)rig.Access.release(); // freed by the handler
    request->MakeRequest();      // answered on this thread
    EXPECT_EQ(handler.Calls, 1);
    ProcessMainThreadExecuteQueueAll();
  }
}

// A handler that frees the device access while the start builds and sends
// its requests: a request's OnError while they are built (the first two ask
// for more registers than a request may carry), or an item's OnValueReceived
// on the answer to the first one sent (the peer answers on the sending
// thread). The free goes through, and no request after it is built or sent
// for the gone access.
TEST(ModbusEvents, AHandlerMayFreeTheDeviceAccessWhileTheStartSendsTheRequests) {
  MZModbus::RegisterPkg();
  struct THandler {
    TMZModbusRemoteDeviceAccess* Access = nullptr;
    std::atomic<int32_t> Calls{0};
    std::atomic<bool> Freed{false};
    void Free() {
      if (++Calls > 1) return;
      Access->Free();
      Freed = true;
    }
    void Error(TObject*, const String&, int32_t, bool& AHandled) {
      AHandled = true;
      Free();
    }
    void Word(TObject*, uint16_t) { Free(); }
  };
  for (const bool onError : {true, false}) {
    SCOPED_TRACE(onError ? "OnError while the requests are built" : "OnValueReceived on an answer");
    auto* peer = new TScriptedPeer; // left behind with the access when the free hangs
    auto* handler = new THandler;
    auto* access = TMZModbusRemoteDeviceAccess::Create(nullptr);
    handler->Access = access;
    ASSERT_TRUE(access->ModbusOutputPin()->Connect(peer->Pin.Get()));
    access->SetReadRate(0); // sent at the start only
    for (int32_t i = 0; i < 3; ++i) {
      auto* request = AddRequest<TMZModbusReadHoldingRegistersRequest>(access);
      request->SetOnError(TWYErrorEvent(handler, &THandler::Error));
      if (onError && i < 2) {
        Item<TMZModbusReadRegister16BitUnsignedArray>(request->Items(), 126);
      } else {
        peer->Answer("01 03 02 00 07");
        Item<TMZModbusReadRegister16BitUnsigned>(request->Items())
            ->SetOnValueReceived(TWYUInt16ValueNotify(handler, &THandler::Word));
      }
    }
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> start = started->get_future();
    std::thread([access, started] {
      access->SetEnabled(true);
      started->set_value();
    }).detach();
    if (start.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the free from the handler hangs";
      return;
    }
    EXPECT_TRUE(handler->Freed.load());
    EXPECT_EQ(handler->Calls.load(), 1);
    EXPECT_EQ(peer->Sent().size(), onError ? 0u : 1u) << "nothing is sent for the gone access";
    ProcessMainThreadExecuteQueueAll();
    delete handler;
    delete peer;
  }
}

// A receiver of a read item's pin (or a single-value request's) that frees
// the device access, on the answer: that item's or request's handler is not
// called and no pin after it is set, for register and digital items, their
// arrays and a single-value request.
TEST(ModbusEvents, AReceiverOfAnItemsValueMayFreeTheDeviceAccess) {
  MZModbus::RegisterPkg();
  struct TCase {
    const char* Name;
    const char* Answer;
  };
  for (const TCase& c : {TCase{"register items", "01 03 04 00 07 00 08"}, TCase{"register array", "01 03 04 00 07 00 08"},
                         TCase{"digital items", "01 01 01 03"}, TCase{"digital array", "01 01 01 03"},
                         TCase{"single-value request", "01 03 02 00 07"}}) {
    SCOPED_TRACE(c.Name);
    const std::string name = c.Name;
    TScriptedRig rig;
    TMZModbusRemoteDeviceAccess* access = rig.Access.get();
    TFreeingReceiver count;
    count.Component = access;
    Ref<TRZCardinalSinkPin> words = count.WordSink();
    Ref<TRZBoolSinkPin> bits = count.BitSink();
    TMZModbusBasicRequest* request = nullptr;
    std::function<bool()> secondUntouched;
    if (name == "register items" || name == "register array") {
      auto* r = AddRequest<TMZModbusReadHoldingRegistersRequest>(access);
      request = r;
      if (name == "register items") {
        TMZModbusReadRegister16BitUnsigned* items[2];
        for (auto*& item : items) {
          item = Item<TMZModbusReadRegister16BitUnsigned>(r->Items());
          item->SetOnValueReceived(TWYUInt16ValueNotify(&count, &TFreeingReceiver::Word));
        }
        ASSERT_TRUE(items[0]->OutputPin()->Connect(words.Get()));
        secondUntouched = [pin = Ref<TRZCardinalSourcePin>(items[1]->OutputPin())] { return pin->GetValue() == 0; };
      } else {
        auto* item = Item<TMZModbusReadRegister16BitUnsignedArray>(r->Items(), 2);
        ASSERT_TRUE(item->OutputPins()->GetPin(0)->Connect(words.Get()));
        secondUntouched = [pin = Ref<TRZCardinalSourcePin>(static_cast<TRZCardinalSourcePin*>(
                               item->OutputPins()->GetPin(1)))] { return pin->GetValue() == 0; };
      }
    } else if (name == "digital items" || name == "digital array") {
      auto* r = AddRequest<TMZModbusReadCoilsRequest>(access);
      request = r;
      if (name == "digital items") {
        TMZModbusReadDigital* items[2];
        for (auto*& item : items) {
          item = Item<TMZModbusReadDigital>(r->Items());
          item->SetOnValueReceived(TWYBooleanValueNotify(&count, &TFreeingReceiver::Bool));
        }
        ASSERT_TRUE(items[0]->OutputPin()->Connect(bits.Get()));
        secondUntouched = [pin = Ref<TRZBoolSourcePin>(items[1]->OutputPin())] { return !pin->GetValue(); };
      } else {
        auto* item = Item<TMZModbusReadDigitalsArray>(r->Items(), 2);
        ASSERT_TRUE(item->OutputPins()->GetPin(0)->Connect(bits.Get()));
        secondUntouched = [pin = Ref<TRZBoolSourcePin>(
                               static_cast<TRZBoolSourcePin*>(item->OutputPins()->GetPin(1)))] { return !pin->GetValue(); };
      }
    } else {
      auto* r = AddRequest<TMZModbusReadHoldingRegister16BitUnsignedRequest>(access);
      request = r;
      r->SetOnValueReceived(TWYUInt16ValueNotify(&count, &TFreeingReceiver::Word));
      ASSERT_TRUE(r->OutputPin()->Connect(words.Get()));
      secondUntouched = [] { return true; };
    }
    rig.Peer.Answer(c.Answer);
    (void)rig.Access.release(); // freed by the receiver
    request->MakeRequest();     // answered on this thread
    EXPECT_TRUE(count.Freed);
    EXPECT_EQ(count.Calls, 0);
    EXPECT_TRUE(secondUntouched());
    ProcessMainThreadExecuteQueueAll();
  }
}

// A receiver of a read item's pin that deletes that item, on the answer:
// the deleted item's handler is not called.
// The first item's handler deletes itself or the next item or adds an item,
// in a read of registers or of coils: every other item is told once with its
// own share of the answer, a deleted one no more, an added one not at all.
template <class TRequest, class TItem> void ReadAndEditItems(TToldItems::TEdit AEdit, const char* AAnswer,
                                                             const uint32_t (&AValues)[3]) {
  TScriptedRig rig;
  TToldItems told;
  auto* request = AddRequest<TRequest>(rig.Access.get());
  auto add = [&]() -> TObject* {
    auto* item = Item<TItem>(request->Items());
    if constexpr (std::is_same_v<TItem, TMZModbusReadDigital>)
      item->SetOnValueReceived(TWYBooleanValueNotify(&told, &TToldItems::Bool));
    else
      item->SetOnValueReceived(TWYUInt16ValueNotify(&told, &TToldItems::Word));
    return item;
  };
  TObject* items[3] = {add(), add(), add()};
  TObject* added = nullptr;
  told.Edit = [&] {
    if (AEdit == TToldItems::DeleteItself) request->Items()->Delete(0);
    if (AEdit == TToldItems::DeleteTheNext) request->Items()->Delete(1);
    if (AEdit == TToldItems::AddOne) added = add();
  };
  rig.Peer.Answer(AAnswer);
  request->MakeRequest(); // answered on this thread
  EXPECT_EQ(told.Told, TToldItems::Expected(AEdit, items, AValues));
  if (added) {
    EXPECT_EQ(told.Calls(added), 0);
  }
  ProcessMainThreadExecuteQueueAll();
}

TEST(ModbusEvents, AnItemHandlerMayDeleteOrAddItems) {
  for (const auto edit : {TToldItems::DeleteItself, TToldItems::DeleteTheNext, TToldItems::AddOne}) {
    SCOPED_TRACE("edit " + std::to_string(int(edit)));
    ReadAndEditItems<TMZModbusReadHoldingRegistersRequest, TMZModbusReadRegister16BitUnsigned>(
        edit, "01 03 06 00 07 00 08 00 09", {7, 8, 9});
    ReadAndEditItems<TMZModbusReadCoilsRequest, TMZModbusReadDigital>(edit, "01 01 01 05", {1, 0, 1});
  }
}

// A request's OnError while the start or a tick builds the requests (the
// second of four asks for more registers than a request may carry) that
// deletes a request (the one before, itself, the next) or adds one: every
// other request of the round is built and sent once, a deleted one no more,
// an added one not in that round. An OnError on an answer that deletes its
// own request ends there.
TEST(ModbusEvents, AnErrorHandlerMayDeleteOrAddRequestsWhileTheRequestsAreBuilt) {
  enum TEdit { DeleteTheOneBefore, DeleteItself, DeleteTheNext, AddOne };
  const struct {
    TEdit Edit;
    std::vector<uint16_t> Sent; // the addresses the round asks for, in order
  } cases[] = {{DeleteTheOneBefore, {0, 2, 3}}, {DeleteItself, {0, 2, 3}}, {DeleteTheNext, {0, 3}}, {AddOne, {0, 2, 3}}};
  const auto ask = [](uint16_t AAddress) {
    char text[32];
    std::snprintf(text, sizeof text, "01 03 00 %02X 00 01", AAddress);
    return std::string(text);
  };
  for (const bool onTick : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(onTick ? "tick" : "start") + ", edit " + std::to_string(int(c.Edit)));
      TManualTime time;
      TScriptedPeer peer; // answers nothing: every request stays pending
      TOwned<TMZModbusRemoteDeviceAccess> access{TMZModbusRemoteDeviceAccess::Create(nullptr)};
      ASSERT_TRUE(access->ModbusOutputPin()->Connect(peer.Pin.Get()));
      access->SetReadRate(onTick ? 10 : 0);
      auto* first = At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(access.get(), 0);
      auto* tooMany = AddRequest<TMZModbusReadHoldingRegistersRequest>(access.get());
      Item<TMZModbusReadRegister16BitUnsignedArray>(tooMany->Items(), 126);
      At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(access.get(), 2);
      At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(access.get(), 3);
      (void)first;
      struct THook {
        std::function<void()> Edit;
        std::atomic<bool> Armed{false};
        std::atomic<int32_t> Calls{0};
        void Error(TObject*, const String&, int32_t, bool& AHandled) {
          AHandled = true;
          if (Armed.exchange(false)) {
            ++Calls;
            Edit();
          }
        }
      } hook;
      TMZModbusRemoteDeviceAccess* a = access.get();
      hook.Edit = [&, a] {
        TMZModbusRequests* requests = a->Requests();
        if (c.Edit == DeleteTheOneBefore) requests->Delete(0);
        if (c.Edit == DeleteItself) requests->Delete(1);
        if (c.Edit == DeleteTheNext) requests->Delete(2);
        if (c.Edit == AddOne) At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(a, 4);
      };
      tooMany->SetOnError(TWYErrorEvent(&hook, &THook::Error));
      hook.Armed = !onTick;
      access->SetEnabled(true);
      size_t before = 0;
      if (onTick) {
        ASSERT_EQ(peer.Sent().size(), 3u) << "the start sends what fits";
        before = 3;
        hook.Armed = true;
        // The clock moves on another thread: it waits for the tick it sets off.
        std::thread clock([&] { time.AdvanceMs(100); });
        clock.join();
        access->SetReadRate(0);
        access->SetEnabled(false); // no further tick
      }
      EXPECT_EQ(hook.Calls.load(), 1);
      std::vector<std::string> expected;
      for (uint16_t address : c.Sent) expected.push_back(ask(address));
      const std::vector<std::string> sent = peer.Sent();
      EXPECT_EQ(std::vector<std::string>(sent.begin() + std::ptrdiff_t(std::min(before, sent.size())), sent.end()),
                expected);
      EXPECT_EQ(access->Requests()->GetCount(), c.Edit == AddOne ? 5 : 3);
      ProcessMainThreadExecuteQueueAll();
    }
  // On an answer: the request's OnError deletes the request itself.
  TScriptedRig rig;
  auto* request = At<TMZModbusReadHoldingRegister16BitUnsignedRequest>(rig.Access.get(), 0);
  struct TDeleter {
    TMZModbusRequests* Requests = nullptr;
    int32_t Calls = 0;
    void Error(TObject*, const String&, int32_t, bool& AHandled) {
      ++Calls;
      AHandled = false; // still reported, on the main thread
      Requests->Delete(0);
    }
  } deleter;
  deleter.Requests = rig.Access->Requests();
  request->SetOnError(TWYErrorEvent(&deleter, &TDeleter::Error));
  TReportScope raised;
  rig.Peer.Answer("01 03 01 00"); // a wrong size
  request->MakeRequest();          // answered on this thread
  EXPECT_EQ(deleter.Calls, 1);
  EXPECT_EQ(rig.Access->Requests()->GetCount(), 0);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(raised.Messages(), std::vector<std::string>{"Invalid Size - 1 - 1"}) << "the unhandled error is still raised";
}

TEST(ModbusEvents, AReceiverOfAnItemsValueMayDeleteTheItem) {
  MZModbus::RegisterPkg();
  TScriptedRig rig;
  TFreeingReceiver count;
  auto* request = AddRequest<TMZModbusReadHoldingRegistersRequest>(rig.Access.get());
  TMZModbusReadRegister16BitUnsigned* items[2];
  for (auto*& item : items) {
    item = Item<TMZModbusReadRegister16BitUnsigned>(request->Items());
    item->SetOnValueReceived(TWYUInt16ValueNotify(&count, &TFreeingReceiver::Word));
  }
  bool deleted = false;
  Ref<TRZCardinalSinkPin> sink(TRZCardinalSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const uint32_t&, bool AOnConnect) {
    if (AOnConnect || std::exchange(deleted, true)) return;
    request->Items()->Delete(0);
  }));
  ASSERT_TRUE(items[0]->OutputPin()->Connect(sink.Get()));
  rig.Peer.Answer("01 03 04 00 07 00 08");
  request->MakeRequest(); // answered on this thread
  EXPECT_TRUE(deleted);
  // The deleted item's handler is not called; the item after it still gets its value.
  EXPECT_EQ(count.Calls, 1);
  EXPECT_EQ(items[1]->OutputPin()->GetValue(), 8u);
  EXPECT_EQ(request->Items()->GetCount(), 1);
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane::ReguloTest
