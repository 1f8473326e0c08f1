// The generator bases between small test generators and a test sink: the
// start protocol on the wire, the own clock driven tick by tick from a
// hand-driven time source, external clocks, the master pump, the end of the
// data, the four families and the published properties.
#include "FundoraTestSupport.h"

#include <atomic>
#include <limits>
#include <thread>
#include <utility>

#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "MainThreadTestSupport.h"
#include "ReportTestSupport.h"
#include "RZRegistry.h"
#include "WYCommonGen.h"
#include "WaitTestSupport.h"

namespace Korvane::FundoraTest {
namespace {

using TOp = Ref<IRZNotifyOperation>;

// Counts its calls for OnStart / OnStop.
class TEvents : public TObject {
  KV_CLASS_INLINE(TEvents, TObject)
public:
  void Started(TObject* ASender, double AValue) {
    Sender = ASender;
    StartValues.push_back(AValue);
  }
  void Stopped(TObject* ASender) {
    Sender = ASender;
    ++Stops;
    StopSignal->Signal();
  }
  TObject* Sender = nullptr;
  std::vector<double> StartValues;
  int Stops = 0;
  Ref<IEvent> StopSignal = TEvent::Create(rmManualReset);
};

// A real generator: block k (from 1) holds k in every sample; it finishes
// with block FinishAt and leaves out (does not populate) the blocks in Skip.
class TTestRealGen : public TWYCommonRealGen {
  KV_CLASS_INLINE(TTestRealGen, TWYCommonRealGen)
public:
  using TWYCommonRealGen::TWYCommonRealGen;
  void ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool& APopulated, bool& AFinished) override {
    const int k = ++Produced;
    if (k == RaiseAt) throw EWYException("The generator failed");
    for (int32_t i = 0; i < static_cast<int32_t>(ABuffer->GetSize()); ++i)
      ABuffer->SetItem(i, Doubling ? 2 * ABuffer->GetItem(i) : k);
    if (std::find(Skip.begin(), Skip.end(), k) != Skip.end()) APopulated = false;
    AFinished = k == FinishAt;
  }
  bool GetCanStart() override { return CanStart; }
  std::atomic<int> Produced{0};
  int FinishAt = 0;
  std::vector<int> Skip;
  bool CanStart = true;
  bool Doubling = false; // GenerateFloat: twice the value given
  int RaiseAt = 0;        // the block whose production raises
};

// Sample values as numbers, whatever the buffer's item type.
double ItemValue(double AValue) { return AValue; }
double ItemValue(const TComplex& AValue) { return AValue.Re; }
TComplex ToItem(int AValue, const TComplex*) { return {double(AValue), 0}; }
template <class T> T ToItem(int AValue, const T*) { return static_cast<T>(AValue); }

// A block, complex or integer generator: every sample of block k is k.
template <class TBase, class IBuffer> class TTestTypedGen : public TBase {
  KV_CLASS_INLINE(TTestTypedGen, TBase)
public:
  using TBase::TBase;
  void ProduceBuffer(Ref<IBuffer>& ABuffer, bool&, bool& AFinished) override {
    const int k = ++Produced;
    using TItem = std::decay_t<decltype(ABuffer->GetItem(0))>;
    for (uint32_t i = 0; i < ABuffer->GetSize(); ++i)
      ABuffer->SetItem(static_cast<int32_t>(i), ToItem(k, static_cast<const TItem*>(nullptr)));
    AFinished = k == FinishAt;
  }
  int Produced = 0;
  int FinishAt = 0;
};

// Logs what arrives on its input; signals each buffer; claims pump requests
// when ClaimPump is set.
class TTestGenSink : public TLockComponent {
  KV_CLASS_INLINE(TTestGenSink, TLockComponent)
public:
  explicit TTestGenSink(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {}
  template <class P> P* MakeInput() {
    In = Ref<TRZBasicPin>(P::Create(this, Ref<IBasicLock>(FLock.Get()),
                                    TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                          const TOp& AOperation, TRZNotifyState) {
                                      return Receive(AOperation);
                                    })));
    return static_cast<P*>(In.Get());
  }
  bool Receive(const TOp& AOperation) {
    if (auto* request = RZOperationAs<TRZPumpRequestOperation>(AOperation)) {
      ++PumpRequests;
      if (ClaimPump) request->Claim(this, 5);
      return false;
    }
    if (auto* start = RZOperationAs<TRZStartPumpOperation>(AOperation)) {
      Log.push_back(start->Master == this ? "start pump (me)" : "start pump");
      return false;
    }
    if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
      Last = b->Value;
      Log.push_back(Describe(AOperation));
      if (OnArrival) OnArrival(AOperation);
      Buffers->Release();
      if (Gate) {
        Entered->Signal();
        Gate->WaitFor();
        Gate = nullptr;
      }
      return true;
    }
    Log.push_back(Describe(AOperation));
    if (OnArrival) OnArrival(AOperation);
    return true;
  }
  // The master-pump operation the sink sends upstream.
  void SendMasterPump(TObject* ASender, uint64_t AID) { In->Notify(TRZMasterPumpOperation::Create(ASender, AID)); }
  void WaitForBuffers(int32_t ACount) {
    for (int32_t i = 0; i < ACount; ++i) ASSERT_TRUE(Buffers->WaitFor(kGuardMs)) << "buffer " << i + 1 << " of " << ACount;
  }
  std::vector<String> Log;
  // Runs for each buffer and each other logged operation, after its line.
  std::function<void(const TOp&)> OnArrival;
  Ref<IWYData> Last;
  Ref<TSemaphore> Buffers{TSemaphore::Create(0, 1000000)};
  bool ClaimPump = false;
  int PumpRequests = 0;
  // When set, the next buffer waits here (after Entered) until it is signalled.
  Ref<IEvent> Gate;
  Ref<IEvent> Entered = TEvent::Create();
  Ref<TRZBasicPin> In;
};

// A clock source that logs what comes back up (the clock-needed reports).
class TTestClockSource : public TLockComponent {
  KV_CLASS_INLINE(TTestClockSource, TLockComponent)
public:
  explicit TTestClockSource(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    Out = Ref<TRZClockSourcePin>(TRZClockSourcePin::Create(
        this, Ref<IBasicLock>(FLock.Get()),
        TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const TOp& AOperation,
                              TRZNotifyState) {
          if (auto* needed = RZOperationAs<TRZClockNeededOperation>(AOperation))
            Needed.push_back(needed->Needed);
          return false;
        })));
  }
  std::vector<bool> Needed;
  Ref<TRZClockSourcePin> Out;
};

std::vector<String> Blocks(int AFirst, int ALast, int ASize) {
  std::vector<String> log;
  for (int k = AFirst; k <= ALast; ++k) log.push_back("buffer " + IntToStr(ASize) + " first " + IntToStr(k));
  return log;
}

std::vector<String> operator+(std::vector<String> A, const std::vector<String>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// A generator and a sink joined by a wire; the master clock runs on a
// hand-driven time source.
class Generators : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(TSMediaMasterClock::Running()) << "a clock generator of another test is still alive";
    TSMediaMasterClock::SetTimeSource(FTime);
    FSink->MakeInput<TWYRZRealSinkPin>();
  }
  void TearDown() override {
    FGen.reset();
    FSink.reset();
    ProcessMainThreadExecuteQueueAll(); // own clocks released on the main thread
    EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0);
    TSMediaMasterClock::SetTimeSource(nullptr);
  }
  TTestRealGen* Gen(double ASampleRate, int32_t ABufferSize) {
    FGen.reset(TTestRealGen::Create(nullptr));
    FGen->SetSampleRate(ASampleRate);
    FGen->SetBufferSize(ABufferSize);
    EXPECT_TRUE(FGen->OutputPin()->Connect(FSink->In.Get()));
    return FGen.get();
  }
  void Ticks(int32_t ACount) {
    for (int32_t i = 0; i < ACount; ++i) FTime->AdvanceMs(1);
  }

  Ref<TManualTimeSource> FTime{TManualTimeSource::Create()};
  TEvents FEvents; // outlives the generator, which reports its last stop in TearDown
  TOwned<TTestGenSink> FSink{TTestGenSink::Create(nullptr)};
  TOwned<TTestRealGen> FGen;
};

TEST_F(Generators, OwnClockSendsStartBlocksInOrderAndStop) {
  TTestRealGen* gen = Gen(44100, 1024);
  gen->SetOnStart(TWYStartNotify(&FEvents, &TEvents::Started));
  gen->SetOnStop(TNotifyEvent(&FEvents, &TEvents::Stopped));
  EXPECT_FALSE(gen->Enabled()) << "a generator made in code waits for Start";
  gen->Start();
  EXPECT_TRUE(gen->IsRunning());
  EXPECT_TRUE(gen->IsPump()) << "nobody downstream claimed the pump";
  EXPECT_DOUBLE_EQ(gen->PumpRate(), 44100.0 / 1024);
  EXPECT_EQ(FEvents.StartValues, std::vector<double>{1024}) << "OnStart receives the buffer size";
  EXPECT_EQ(FEvents.Sender, gen);
  Ref<TWYClockGen> clock = gen->ClockGen();
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->Interval(), 232199); // 23.2 ms
  EXPECT_EQ(gen->BuffersPerGen(), 1);
  clock = nullptr;

  Ticks(23);
  EXPECT_EQ(gen->Produced.load(), 0);
  Ticks(1); // 240000 units owed: the first block
  FSink->WaitForBuffers(1);
  Ticks(24 * 3); // 3 more intervals (and then some)
  FSink->WaitForBuffers(3);
  gen->Stop();
  EXPECT_FALSE(gen->IsRunning());
  EXPECT_FALSE(gen->Enabled());
  EXPECT_FALSE(gen->ClockGen());
  EXPECT_EQ(FEvents.Stops, 1);
  EXPECT_EQ(FSink->Log, std::vector<String>{"start 44100"} + Blocks(1, 4, 1024) + std::vector<String>{"stop"});
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0) << "the own clock goes with the stop";
}

// A production that raises on the own clock's thread (the second block) loses
// that block: the failure is reported once and the clock goes on with the
// blocks after it (it ended the clock's thread: the generator still ran and
// sent nothing more). Stopped and started, it runs again.
TEST_F(Generators, AProductionThatRaisesOnTheOwnClockIsReportedAndTheClockGoesOn) {
  TReportScope reports;
  TTestRealGen* gen = Gen(100000, 100); // ten blocks per 1 ms callback
  gen->RaiseAt = 2;
  gen->Start();
  ASSERT_TRUE(KVWaitUntil([&] { return gen->Produced.load() >= 25; }, [&] { Ticks(1); })) << "blocks after the raise";
  gen->Stop();
  EXPECT_EQ(reports.Messages(), std::vector<std::string>{"The generator failed"});
  const std::vector<String> blocks(FSink->Log.begin() + 1, FSink->Log.begin() + 3);
  EXPECT_EQ(blocks, Blocks(1, 1, 100) + Blocks(3, 3, 100)) << "only the second block is lost";
  const int before = gen->Produced.load();
  gen->Start();
  EXPECT_TRUE(KVWaitUntil([&] { return gen->Produced.load() > before; }, [&] { Ticks(1); })) << "started again";
  gen->Stop();
  EXPECT_EQ(reports.Messages().size(), 1u);
}

// The road of one buffer: a generator at 44100 samples/s in blocks of 1024 on
// its own clock feeds a threaded filter with a queue of one, which feeds the
// sink. Blocking loses nothing; dropping under a slow sink loses the newest
// blocks and never reorders.
TEST_F(Generators, OwnClockThroughAThreadedFilterWithAQueueOfOne) {
  for (TWYQueueFullMode mode : {fmBlock, fmDropData}) {
    SCOPED_TRACE(mode == fmBlock ? "fmBlock" : "fmDropData");
    FSink.reset(TTestGenSink::Create(nullptr));
    FSink->MakeInput<TWYRZRealSinkPin>();
    TOwned<TTestFilter> filter(TTestFilter::Create(nullptr));
    filter->Threading()->SetEnabled(true);
    filter->Threading()->Queue()->SetSize(1);
    filter->Threading()->Queue()->SetFullMode(mode);
    FGen.reset(TTestRealGen::Create(nullptr));
    TTestRealGen* gen = FGen.get();
    gen->SetSampleRate(44100);
    ASSERT_TRUE(gen->OutputPin()->Connect(filter->In.Get()));
    ASSERT_TRUE(filter->Out->Connect(FSink->In.Get()));
    std::vector<String> expected{"start 44100"};
    if (mode == fmBlock) {
      gen->Start();
      Ticks(24 * 20);
      FSink->WaitForBuffers(20);
      expected = expected + Blocks(1, 20, 1024);
    } else {
      FSink->Gate = TEvent::Create(rmManualReset);
      Ref<IEvent> gate = FSink->Gate;
      gen->Start();
      Ticks(24);
      ASSERT_TRUE(FSink->Entered->WaitFor(kGuardMs)); // the worker holds block 1 at the sink
      Ticks(24 * 4);                                   // blocks 2 to 5: 2 waits in the queue
      ASSERT_TRUE(KVWaitUntil([&] { return gen->Produced.load() >= 5; })) << "the generator never produced block 5";
      gen->IsRunning(); // the generator's lock: block 5 has been handed on
      gate->Signal();
      FSink->WaitForBuffers(2); // 1 and 2: the queue is empty again
      for (int k = 6; k <= 7; ++k) {
        Ticks(24);
        FSink->WaitForBuffers(1);
      }
      expected = expected + Blocks(1, 2, 1024) + Blocks(6, 7, 1024);
    }
    gen->Stop();
    EXPECT_EQ(FSink->Log, expected + std::vector<String>{"stop"});
    FGen.reset();
  }
}

TEST_F(Generators, FastBlockRatesGiveSeveralBlocksPerMillisecond) {
  struct Case {
    double Rate;
    int32_t Size;
    int32_t PerGen;
    int64_t Interval;
  } cases[] = {
      {44100, 1024, 1, 232199},   {1000000, 100, 10, 10000},   {1000000, 1000, 1, 10000},
      {48000, 16, 3, 10000},      {1000000000, 1, 1000000, 10000}, {100000, 1024, 1, 102400},
      {0.000001, 1024, 1, 10240000000}, {0.4, 1, 1, 10000000},  {0.6, 1, 1, 10000000},
      {2.5, 1, 1, 5000000} /* 2.5 rounds to 2 */,
      // Above 10^9 the own clock runs at 10^9.
      {2e16, 1, 1000000, 10000}, {9.3e18, 64, 15625, 10000}, {1e308, 1, 1000000, 10000},
      {std::numeric_limits<double>::infinity(), 1, 1000000, 10000},
  };
  for (const Case& c : cases) {
    int32_t perGen = 0;
    int64_t interval = 0;
    TWYCommonGen::ClockInterval(c.Rate, c.Size, perGen, interval);
    EXPECT_EQ(perGen, c.PerGen) << c.Rate << "/" << c.Size;
    EXPECT_EQ(interval, c.Interval) << c.Rate << "/" << c.Size;
  }

  // The closed form agrees with counting up blocks per callback until the
  // interval reaches 1 ms.
  for (double rate : {1.0, 999.0, 8000.0, 44100.0, 192000.0, 1234567.0, 50000000.0})
    for (int32_t size : {1, 7, 64, 1000, 1024, 10000}) {
      int64_t blocks = 0, interval = 0;
      do {
        ++blocks;
        interval = 10000000LL * size * blocks / Round(rate);
      } while (interval / 10000 <= 0);
      int32_t perGen = 0;
      int64_t closed = 0;
      TWYCommonGen::ClockInterval(rate, size, perGen, closed);
      EXPECT_EQ(perGen, blocks) << rate << "/" << size;
      EXPECT_EQ(closed, interval) << rate << "/" << size;
    }

  // 10 blocks per 1 ms callback, paid out from the second tick on.
  TTestRealGen* gen = Gen(1000000, 100);
  gen->Start();
  EXPECT_EQ(gen->BuffersPerGen(), 10);
  Ticks(1);
  EXPECT_EQ(gen->Produced.load(), 0);
  Ticks(2);
  FSink->WaitForBuffers(20);
  gen->Stop();
  EXPECT_EQ(FSink->Log, std::vector<String>{"start 1000000"} + Blocks(1, 20, 100) + std::vector<String>{"stop"});
}

// A rate that rounds below 1 drives the own clock as 1 sample per second: the
// generator starts, produces on its clock and stops.
// What a rate at or below 0 (or NaN) stores is what loads back from the
// stored form: -1 stored 0, which loaded as 0.000001.
TEST_F(Generators, ARateAtOrBelowZeroLoadsBackAsStored) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double rate : {-1.0, -2147483648.0, -1e308, 0.0, nan}) {
    TTestRealGen* gen = Gen(rate, 16);
    EXPECT_EQ(gen->SampleRate(), 0.000001) << rate;
    const String json = TJsonSerialize::ToJsonText(gen);
    TOwned<TTestRealGen> copy(TTestRealGen::Create(nullptr));
    TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy.get());
    EXPECT_EQ(copy->SampleRate(), gen->SampleRate()) << rate << ": " << json;
  }
}

// A rate beyond the own clock's fastest (10^9) starts and clocks at 10^9; the
// start downstream carries the stored rate. The rounding of such a rate
// overflowed, so the start failed, or its interval was 0.
TEST_F(Generators, ARateAboveTheDesignMaximumClocksAtTheMaximum) {
  for (double rate : {1e300, std::numeric_limits<double>::infinity()}) {
    TTestRealGen* gen = Gen(rate, 1000);
    gen->Start();
    ASSERT_TRUE(gen->ClockGen()) << rate;
    EXPECT_EQ(gen->ClockGen()->Interval(), 10000) << rate;
    EXPECT_EQ(gen->BuffersPerGen(), 1000) << rate;
    gen->Stop();
    EXPECT_EQ(FSink->Log.at(0), rate == 1e300 ? "start 1E300" : "start INF") << rate;
    FGen.reset();
    FSink->Log.clear();
  }
}

TEST_F(Generators, SampleRateZeroIsStoredAsAMillionthAndClocksAsOnePerSecond) {
  TTestRealGen* gen = Gen(0, 0);
  EXPECT_EQ(gen->SampleRate(), 0.000001);
  EXPECT_EQ(gen->BufferSize(), 1);
  gen->SetSampleRate(-5);
  EXPECT_EQ(gen->SampleRate(), 0.000001) << "below 0 is 0";
  gen->SetSampleRate(0);
  gen->SetBufferSize(-3);
  EXPECT_EQ(gen->BufferSize(), 1);
  gen->Start();
  ASSERT_TRUE(gen->ClockGen());
  EXPECT_EQ(gen->ClockGen()->Interval(), 10000000); // one block per second
  Ticks(1000);
  EXPECT_EQ(gen->Produced.load(), 0);
  Ticks(1);
  FSink->WaitForBuffers(1);
  gen->Stop();
  EXPECT_EQ(FSink->Log, (std::vector<String>{"start 1E-6", "buffer 1 first 1", "stop"}));
}

TEST_F(Generators, FinishedProducerStopsTheStreamFromItsOwnClock) {
  TTestRealGen* gen = Gen(1000000, 100);
  gen->FinishAt = 4;
  gen->Skip = {2};
  gen->SetOnStop(TNotifyEvent(&FEvents, &TEvents::Stopped));
  gen->Start();
  Ticks(2); // one callback of 10 blocks: block 4 ends the data
  FSink->WaitForBuffers(3);
  // The stop runs on the clock thread and ends with OnStop; a stop section of
  // our own waits until that thread has left its stop.
  ASSERT_TRUE(FEvents.StopSignal->WaitFor(kGuardMs));
  ASSERT_TRUE(gen->Lock()->ExecuteStop([] {}));
  EXPECT_FALSE(gen->IsRunning());
  EXPECT_FALSE(gen->Enabled());
  EXPECT_EQ(FEvents.Stops, 1);
  EXPECT_EQ(gen->Produced.load(), 4) << "nothing is produced after the end";
  EXPECT_FALSE(gen->ClockGen()) << "the own clock is detached at once";
  EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 1) << "and released on the main thread";
  const std::vector<String> first{"start 1000000", "buffer 100 first 1", "buffer 100 first 3", "buffer 100 first 4",
                                  "stop"};
  EXPECT_EQ(FSink->Log, first);

  // Restarted (Enabled again) before the main thread let the old clock go:
  // the generator runs on a new clock; the old one pumps nothing meanwhile.
  gen->FinishAt = 0;
  gen->Start();
  EXPECT_TRUE(gen->ClockGen());
  EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 2);
  Ticks(2);
  FSink->WaitForBuffers(10);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 1);
  gen->Stop();
  EXPECT_EQ(gen->Produced.load(), 14);
  EXPECT_EQ(FSink->Log, first + std::vector<String>{"start 1000000"} + Blocks(5, 14, 100) +
                            std::vector<String>{"stop"});
}

TEST_F(Generators, FinishedProducerStopsWhenPumpedDirectly) {
  TTestRealGen* gen = Gen(8000, 4);
  gen->SetClockSource(csExternal);
  gen->FinishAt = 2;
  gen->SetOnStop(TNotifyEvent(&FEvents, &TEvents::Stopped));
  gen->Start();
  EXPECT_FALSE(gen->ClockGen()) << "externally clocked: no own clock";
  EXPECT_EQ(FSink->PumpRequests, 0) << "an external clock negotiates nothing";
  gen->Pump();
  gen->Pump();
  gen->Pump();
  EXPECT_FALSE(gen->Enabled());
  EXPECT_FALSE(gen->IsRunning());
  EXPECT_EQ(FEvents.Stops, 1);
  EXPECT_EQ(FEvents.Sender, gen);
  EXPECT_EQ(FSink->Log, std::vector<String>{"start 8000"} + Blocks(1, 2, 4) + std::vector<String>{"stop"});
}

TEST_F(Generators, ExternalClockPinDrivesTheGeneratorWithoutAThread) {
  TOwned<TTestClockSource> source(TTestClockSource::Create(nullptr));
  TTestRealGen* gen = Gen(8000, 4);
  ASSERT_TRUE(source->Out->Connect(gen->ClockPin()));
  EXPECT_TRUE(gen->ClockIsExternal()) << "csAuto with a connected clock pin";
  gen->Start();
  EXPECT_TRUE(gen->IsPump());
  EXPECT_FALSE(gen->ClockGen());
  source->Out->Clock();
  gen->Pump();
  source->Out->Clock();
  Ticks(50);
  EXPECT_EQ(gen->Produced.load(), 3) << "ticks and Pump produce, the master clock does not";
  gen->Stop();
  source->Out->Clock();
  EXPECT_EQ(FSink->Log, std::vector<String>{"start 8000"} + Blocks(1, 3, 4) + std::vector<String>{"stop"});
  EXPECT_EQ(source->Needed, (std::vector<bool>{true, false})) << "the clock is asked for at start, let go at stop";

  // Always its own clock: ticks on the pin are ignored, the own clock runs.
  FSink->Log.clear();
  gen->SetClockSource(csInternal);
  EXPECT_FALSE(gen->ClockIsExternal());
  gen->Start();
  ASSERT_TRUE(gen->ClockGen());
  source->Out->Clock();
  gen->Pump();
  EXPECT_EQ(gen->Produced.load(), 3);
  gen->Stop();
}

// Enabled set while the clock source ticks from a thread of its own (a user's
// edit while the diagram runs): the ticker holds the source's lock while its
// tick waits for the generator's, which the edit holds. The start asks the
// source for the clock with the generator's lock given up, so the tick goes in
// and both go on (the ask under the lock waited for the ticker for ever).
TEST_F(Generators, StartAsksForTheClockWhileItsSourceTicksIntoTheGenerator) {
  TOwned<TTestClockSource> source(TTestClockSource::Create(nullptr));
  TTestRealGen* gen = Gen(8000, 4);
  ASSERT_TRUE(source->Out->Connect(gen->ClockPin()));
  std::thread ticker;
  std::atomic<bool> ticked{false};
  ASSERT_TRUE(KVMainThreadStepEnds([&] {
    // The section the inspector's setter holds around the change.
    Ref<ILockSection> edit = gen->Lock()->WriteLock();
    ticker = std::thread([&] {
      source->Lock()->ExecuteWrite([&] { source->Out->Clock(); });
      ticked = true;
    });
    ASSERT_TRUE(KVWaitUntil([&] { return gen->Lock()->GetAccess()->HasWaiters(); })) << "the tick never came";
    gen->SetEnabled(true);
  })) << "enabling hangs";
  ticker.join();
  EXPECT_TRUE(ticked.load());
  EXPECT_TRUE(gen->IsRunning());
  EXPECT_EQ(source->Needed, std::vector<bool>{true});
  EXPECT_EQ(gen->Produced.load(), 1) << "the waiting tick produced once the generator ran";
  gen->Stop();
  EXPECT_EQ(FSink->Log, std::vector<String>{"start 8000"} + Blocks(1, 1, 4) + std::vector<String>{"stop"});
}

// An operation reaching the clock pin from its source (a start as a wire
// joins while the diagram runs) while the source, ticking from its own thread
// under its own lock, waits for the generator's: the clock pin answers
// upstream whether the generator needs the clock. The answer goes with the
// generator's lock given up, so the waiting tick goes in and both go on (each
// waited for the other's lock for ever).
TEST_F(Generators, AnOperationOnTheClockPinWhileItsSourceTicksIntoTheGeneratorGoesOn) {
  TOwned<TTestClockSource> source(TTestClockSource::Create(nullptr));
  TTestRealGen* gen = Gen(8000, 4);
  ASSERT_TRUE(source->Out->Connect(gen->ClockPin()));
  std::thread ticker;
  ASSERT_TRUE(KVMainThreadStepEnds([&] {
    // Held as the operation's arrival holds it.
    Ref<ILockSection> arrival = gen->Lock()->WriteLock();
    ticker = std::thread([&] { source->Lock()->ExecuteWrite([&] { source->Out->Clock(); }); });
    ASSERT_TRUE(KVWaitUntil([&] { return gen->Lock()->GetAccess()->HasWaiters(); })) << "the tick never came";
    source->Out->NotifyPin(TRZStartRateOperation::Create(1000.0), gen->ClockPin());
  })) << "the answer hangs";
  ticker.join();
  EXPECT_EQ(source->Needed, std::vector<bool>{false}) << "the answer went up: not needed while stopped";
}

// Two generators, each one's output on the other's clock pin (wires the
// editor allows; two running generators joined so keep their own clocks):
// each produces under its own lock, and its block reaches the other's clock
// pin while the other, producing under its lock, sends into this one's. A
// block on a clock pin is no tick and goes in without the generator's lock,
// so both go on (each waited for the other's lock for ever).
TEST_F(Generators, GeneratorsOnEachOthersClockPinsBothProduce) {
  TTestRealGen* a = Gen(8000, 4);
  TOwned<TTestRealGen> b(TTestRealGen::Create(nullptr));
  a->SetClockSource(csExternal);
  b->SetClockSource(csExternal);
  ASSERT_TRUE(a->OutputPin()->Connect(b->ClockPin()));
  ASSERT_TRUE(b->OutputPin()->Connect(a->ClockPin()));
  a->Start();
  b->Start();
  std::thread producer;
  std::atomic<bool> produced{false};
  ASSERT_TRUE(KVMainThreadStepEnds([&] {
    // B's lock held as B's own production holds it.
    Ref<ILockSection> producing = b->Lock()->WriteLock();
    producer = std::thread([&] {
      a->Pump();
      produced = true;
    });
    ASSERT_TRUE(KVWaitUntil([&] { return produced.load() || b->Lock()->GetAccess()->HasWaiters(); }));
    b->Pump(); // B's block into A's clock pin
  })) << "the generators hang";
  producer.join();
  EXPECT_EQ(a->Produced.load(), 1);
  EXPECT_EQ(b->Produced.load(), 1);
  b->Stop();
  a->Stop();
}

TEST_F(Generators, ChangingTheClockSourceWhileRunningMovesThePump) {
  TTestRealGen* gen = Gen(8000, 4);
  gen->Start();
  ASSERT_TRUE(gen->ClockGen());
  gen->SetClockSource(csExternal);
  EXPECT_FALSE(gen->ClockGen()) << "the own clock is let go";
  EXPECT_TRUE(gen->IsRunning());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0);
  gen->Pump();
  EXPECT_EQ(gen->Produced.load(), 1);
  gen->SetClockSource(csAuto); // nothing connected: back to an own clock
  EXPECT_TRUE(gen->ClockGen());
  gen->Pump();
  EXPECT_EQ(gen->Produced.load(), 1);
  gen->Stop();
}

TEST_F(Generators, MasterPumpDownstreamGetsOneBlockPerNewOperation) {
  TTestGenSink* sink = FSink.get();
  sink->ClaimPump = true;
  TTestRealGen* gen = Gen(8000, 4);
  gen->Start();
  EXPECT_FALSE(gen->IsPump());
  EXPECT_EQ(gen->GetMasterPump(), sink);
  EXPECT_FALSE(gen->ClockGen()) << "a slave runs no clock";
  sink->SendMasterPump(sink, 7); // the first after a start
  sink->SendMasterPump(sink, 7); // passed on by a second path: no block
  sink->SendMasterPump(sink, 8);
  TOwned<TTestGenSink> stranger(TTestGenSink::Create(nullptr));
  sink->SendMasterPump(stranger.get(), 9); // not the master: ignored, but remembered
  sink->SendMasterPump(sink, 9);
  sink->SendMasterPump(sink, 10);
  EXPECT_EQ(gen->Produced.load(), 3);
  gen->Stop();
  // After a restart the first operation produces even with the last identifier.
  gen->Start();
  sink->SendMasterPump(sink, 10);
  sink->SendMasterPump(sink, 10);
  EXPECT_EQ(gen->Produced.load(), 4);
  gen->Stop();
  EXPECT_EQ(FSink->Log, (std::vector<String>{"start 8000", "start pump (me)"} + Blocks(1, 3, 4) +
                         std::vector<String>{"stop", "start 8000", "start pump (me)"} + Blocks(4, 4, 4) +
                         std::vector<String>{"stop"}));
}

// Operations sent upstream pass a common filter on the way to the generator:
// the master-pump election holds, the sink's pump produces one block per new
// operation, a stream query is answered through the filter, a stop ends it.
TEST_F(Generators, UpstreamOperationsReachTheGeneratorThroughACommonFilter) {
  TTestGenSink* sink = FSink.get();
  sink->ClaimPump = true;
  TOwned<TWYCommonRealFilter> filter(TWYCommonRealFilter::Create(nullptr)); // passes buffers through
  FGen.reset(TTestRealGen::Create(nullptr));
  TTestRealGen* gen = FGen.get();
  gen->SetSampleRate(8000);
  gen->SetBufferSize(4);
  ASSERT_TRUE(gen->OutputPin()->Connect(filter->InputPin()));
  ASSERT_TRUE(filter->OutputPin()->Connect(sink->In.Get()));
  sink->In->Notify(TRZQueryStreamOperation::Create()); // not started: "ignore me" comes back down
  gen->Start();
  EXPECT_EQ(gen->GetMasterPump(), sink);
  EXPECT_FALSE(gen->IsPump());
  EXPECT_FALSE(gen->ClockGen()) << "a slave runs no clock";
  sink->SendMasterPump(sink, 1);
  sink->SendMasterPump(sink, 2);
  sink->SendMasterPump(sink, 2); // the same operation again: no block
  EXPECT_EQ(gen->Produced.load(), 2);
  sink->In->Notify(TRZStopOperation::Create());
  EXPECT_FALSE(gen->IsRunning());
  EXPECT_EQ(sink->Log, (std::vector<String>{"TRZIgnoreStreamOperation", "start 8000", "start pump (me)"} +
                        Blocks(1, 2, 4) + std::vector<String>{"stop"}));
}

TEST_F(Generators, OperationsFromDownstream) {
  TTestRealGen* gen = Gen(8000, 4);
  gen->SetClockSource(csExternal);
  // A disabled generator answers a stream query by asking to be ignored.
  FSink->In->Notify(TRZQueryStreamOperation::Create());
  gen->Start();
  FSink->In->Notify(TRZQueryStreamOperation::Create()); // enabled: no answer
  // A stop from downstream ends the stream and is answered with a stop.
  FSink->In->Notify(TRZStopOperation::Create());
  EXPECT_FALSE(gen->IsRunning());
  EXPECT_FALSE(gen->Enabled());
  EXPECT_EQ(FSink->Log, (std::vector<String>{"TRZIgnoreStreamOperation", "start 8000", "stop"}));
}

TEST_F(Generators, GenerateFloatRunsOneValueThroughProduceBuffer) {
  TTestRealGen* gen = Gen(8000, 4);
  gen->Doubling = true;
  double value = 3.0;
  gen->GenerateFloat(value);
  EXPECT_EQ(value, 6.0);
  gen->Skip = {2};
  gen->GenerateFloat(value);
  EXPECT_EQ(value, 6.0) << "not populated: the value stays";
  gen->SetClockSource(csExternal);
  gen->Start();
  gen->FinishAt = 3;
  gen->GenerateFloat(value);
  EXPECT_EQ(value, 12.0);
  EXPECT_FALSE(gen->IsRunning()) << "finished: the stream stops";
}

TEST_F(Generators, DestroyingARunningGeneratorEndsItsClock) {
  TTestRealGen* gen = Gen(1000000, 100);
  gen->Start();
  Ticks(3);
  FSink->WaitForBuffers(10);
  FGen.reset(); // stops under the stop lock; the clock thread is released here (main thread)
  EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0);
  EXPECT_EQ(FSink->Log.back(), "stop");
}

// A receiver may free the generator sending to it (a handler freeing the
// diagram's source): whatever drove the send (a pump, a tick on the clock pin,
// the master pump downstream, its own clock, its stop) touches nothing of the
// freed generator afterwards (heap use after free under ASan), sends nothing
// more and calls no handler of it again; the free goes through (its stop
// reaches the sink, its own clock is let go) and waits for nothing.
TEST_F(Generators, AGeneratorFreedByItsReceiverDuringItsSendIsNotTouchedAfterwards) {
  enum TDrive { dPump, dClockPin, dMasterPump, dOwnClock, dStop };
  const struct {
    const char* Name;
    TDrive Drive;
    int FinishAt; // the block that ends the stream (0: none)
  } cases[] = {
      {"pump", dPump, 0},           {"pump of the last block", dPump, 1}, {"clock pin", dClockPin, 0},
      {"master pump", dMasterPump, 0}, {"own clock", dOwnClock, 0},      {"stop", dStop, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FSink = TOwned<TTestGenSink>(TTestGenSink::Create(nullptr));
    FSink->MakeInput<TWYRZRealSinkPin>();
    FSink->ClaimPump = c.Drive == dMasterPump;
    TOwned<TTestClockSource> source(TTestClockSource::Create(nullptr));
    TTestRealGen* gen = Gen(c.Drive == dOwnClock ? 1000000 : 8000, 4);
    gen->FinishAt = c.FinishAt;
    if (c.Drive == dPump) gen->SetClockSource(csExternal);
    if (c.Drive == dClockPin) {
      ASSERT_TRUE(source->Out->Connect(gen->ClockPin()));
    }
    TEvents events;
    gen->SetOnStop(TNotifyEvent(&events, &TEvents::Stopped));
    gen->Start();
    // The arrival of the first block (of the stop) frees the generator.
    std::atomic<TTestRealGen*> owned{FGen.release()};
    const bool onStop = c.Drive == dStop;
    FSink->OnArrival = [&owned, onStop](const TOp& AOperation) {
      if (!(onStop ? RZIsOperation<TRZStopOperation>(AOperation) : RZIsOperation<TRZSuppliedBufferOperation>(AOperation)))
        return;
      if (TTestRealGen* g = owned.exchange(nullptr)) g->Free();
    };
    switch (c.Drive) {
    case dPump:
      gen->Pump();
      break;
    case dClockPin:
      source->Out->Clock();
      break;
    case dMasterPump:
      FSink->SendMasterPump(FSink.get(), 1);
      break;
    case dOwnClock:
      // The stop of the free is sent before its handler runs.
      ASSERT_TRUE(KVWaitUntil([&] { return events.StopSignal->WaitFor(0); }, [&] { Ticks(1); }));
      break;
    case dStop:
      gen->Stop();
      break;
    }
    EXPECT_FALSE(owned.load()) << "freed by the receiver";
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0);
    EXPECT_EQ(events.Stops, 1) << "the stop's handler runs once";
    ASSERT_FALSE(FSink->Log.empty());
    EXPECT_EQ(FSink->Log.back(), "stop");
    if (c.Drive != dStop) {
      EXPECT_EQ(std::count(FSink->Log.begin(), FSink->Log.end(), "buffer 4 first 1"), 1);
    }
    FSink->OnArrival = nullptr;
    if (TTestRealGen* g = owned.exchange(nullptr)) g->Free();
  }
}

// An OnStart handler frees its own generator. The start went on in the freed
// generator after the handler: it made its own clock and sent its start and
// pump down the torn-down output (heap use after free under ASan, and a
// clock left running for nobody). Now the handler's event is the last the
// start does: the free's stop is the last the sink sees, and no clock lives.
TEST_F(Generators, AnOnStartHandlerMayFreeItsOwnGenerator) {
  TTestRealGen* gen = Gen(8000, 4);
  struct TFreeOnStart {
    TTestRealGen* Gen = nullptr;
    int Calls = 0;
    void Started(TObject*, double) {
      ++Calls;
      if (Gen) std::exchange(Gen, nullptr)->Free();
    }
  } handler;
  handler.Gen = FGen.release();
  gen->SetOnStart(TWYStartNotify(&handler, &TFreeOnStart::Started));
  gen->Start();
  EXPECT_EQ(handler.Gen, nullptr) << "freed by its handler";
  EXPECT_EQ(handler.Calls, 1);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0) << "no clock made after the free";
  EXPECT_FALSE(FSink->In->IsConnected());
  for (const String& entry : FSink->Log) EXPECT_NE(entry.find("start"), 0u) << entry;
  Ticks(10);
  EXPECT_EQ(std::count_if(FSink->Log.begin(), FSink->Log.end(), [](const String& e) { return e.find("buffer") == 0; }), 0);
}

// A stream source joined to a generator's clock pin sends its stop when the
// wire parts: freeing the generator parts it while the generator is whole (the
// stop reached the generator's handler after its clock pin was let go, which
// raised inside the destructor and ended the program).
TEST_F(Generators, FreeingAGeneratorWhoseClockPinAStreamFeedsPartsTheWire) {
  TOwned<TTestRealGen> clock(TTestRealGen::Create(nullptr));
  TTestRealGen* gen = Gen(8000, 4);
  ASSERT_TRUE(clock->OutputPin()->Connect(gen->ClockPin()));
  ASSERT_TRUE(clock->OutputPin()->IsConnected());
  FGen.reset();
  EXPECT_FALSE(clock->OutputPin()->IsConnected());
}

// Read from a diagram, a generator starts once loaded (Enabled true is the
// default); made in code it waits for Start; in the designer it never starts.
TEST_F(Generators, StartUpHookStartsALoadedGeneratorAndNeverADesignedOne) {
  {
    TComponentCreationScope loading(TComponentState{csLoading});
    FGen.reset(TTestRealGen::Create(nullptr));
  }
  TTestRealGen* gen = FGen.get();
  gen->SetClockSource(csExternal);
  ASSERT_TRUE(gen->OutputPin()->Connect(FSink->In.Get()));
  gen->SetEnabled(false);
  gen->SetEnabled(true);
  EXPECT_FALSE(gen->IsRunning()) << "nothing starts while loading";
  gen->Loaded();
  EXPECT_TRUE(gen->IsRunning());
  EXPECT_TRUE(gen->Enabled());
  gen->Stop();
  gen->CanStart = false;
  gen->Start();
  EXPECT_FALSE(gen->IsRunning()) << "a generator that cannot start stays stopped";

  TOwned<TTestRealGen> designed;
  {
    TComponentCreationScope designing(TComponentState{csDesigning});
    designed.reset(TTestRealGen::Create(nullptr));
  }
  designed->SetClockSource(csExternal);
  EXPECT_TRUE(designed->Enabled());
  designed->SetEnabled(false);
  designed->SetEnabled(true);
  EXPECT_FALSE(designed->IsRunning());
}

TEST_F(Generators, StoredFormHoldsTheChangedProperties) {
  TTestRealGen* gen = Gen(0, 0);
  gen->SetPumpPriority(7);
  gen->SetClockSource(csExternal);
  const String text = TJsonSerialize::ToJson(gen)->ToJson(false);
  for (const char* member : {"\"PumpPriority\":7", "\"ClockSource\":\"csExternal\"", "\"SampleRate\":0.000001",
                             "\"BufferSize\":1", "\"Enabled\":false"})
    EXPECT_NE(text.find(member), String::npos) << member << " in " << text;

  TOwned<TTestRealGen> fresh(TTestRealGen::Create(nullptr));
  for (const char* name : {"SampleRate", "BufferSize", "PumpPriority", "ClockSource", "OnStop", "OnStart"}) {
    const TPublishedProperty* p = FindPublishedProperty(fresh->ClassType(), name);
    ASSERT_TRUE(p) << name;
    EXPECT_TRUE(p->IsDefault(fresh.get())) << name;
  }
  const TPublishedProperty* out = FindPublishedProperty(fresh->ClassType(), "OutputPin");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->HasAttribute<RZPrimaryPinAttribute>());
}

// ---------------------------------------------------------------------------
// Block, complex and integer generators

template <class TGen, class TSinkPin, class IBuffer> void CheckTypedGenerator(const char* AName) {
  SCOPED_TRACE(AName);
  TOwned<TGen> gen(TGen::Create(nullptr));
  TOwned<TTestGenSink> sink(TTestGenSink::Create(nullptr));
  ASSERT_TRUE(gen->OutputPin()->Connect(sink->MakeInput<TSinkPin>()));
  gen->SetBufferSize(6);
  gen->SetClockSource(csExternal);
  gen->FinishAt = 2;
  gen->Start();
  gen->Pump();
  Ref<IBuffer> first = sink->Last.template Query<IBuffer>();
  ASSERT_TRUE(first) << "a buffer of the generator's type";
  EXPECT_EQ(first->GetSize(), 6u);
  EXPECT_EQ(ItemValue(first->GetItem(5)), 1);
  gen->Pump();
  EXPECT_EQ(ItemValue(sink->Last.template Query<IBuffer>()->GetItem(0)), 2);
  EXPECT_FALSE(gen->IsRunning());
  EXPECT_EQ(sink->Log.size(), 4u); // start, two buffers, stop
  EXPECT_EQ(sink->Log.back(), "stop");
}

// A receiver freeing a block, complex or integer generator during its pump
// (of the last block too): nothing of the freed generator is touched afterwards.
template <class TGen, class TSinkPin> void CheckFreedDuringItsPump(const char* AName) {
  for (int finishAt : {0, 1}) {
    SCOPED_TRACE(String(AName) + (finishAt ? " last block" : ""));
    TGen* gen = TGen::Create(nullptr);
    TOwned<TTestGenSink> sink(TTestGenSink::Create(nullptr));
    ASSERT_TRUE(gen->OutputPin()->Connect(sink->MakeInput<TSinkPin>()));
    gen->SetBufferSize(6);
    gen->SetClockSource(csExternal);
    gen->FinishAt = finishAt;
    gen->Start();
    sink->OnArrival = [&gen](const TOp& AOperation) {
      if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation)) FreeAndNil(gen);
    };
    gen->Pump();
    EXPECT_FALSE(gen);
    // The start, the one buffer, then only the free's stop (the stopped
    // stream's and the parted wire's): nothing sent after the free.
    ASSERT_GE(sink->Log.size(), 3u);
    EXPECT_EQ(sink->Log[0], "start 100000");
    EXPECT_TRUE(sink->Log[1].ends_with(" 6")) << sink->Log[1];
    for (size_t i = 2; i < sink->Log.size(); ++i) EXPECT_EQ(sink->Log[i], "stop");
    EXPECT_EQ(sink->Log.back(), "stop");
  }
}

TEST(TypedGenerators, AGeneratorFreedByItsReceiverDuringItsPumpIsNotTouchedAfterwards) {
  CheckFreedDuringItsPump<TTestTypedGen<TWYCommonBlockGen, IWYBlockBuffer>, TWYRZBinarySinkPin>("block");
  CheckFreedDuringItsPump<TTestTypedGen<TWYCommonComplexGen, IWYComplexBuffer>, TWYRZComplexSinkPin>("complex");
  CheckFreedDuringItsPump<TTestTypedGen<TWYCommonIntGen, IWYIntegerBuffer>, TWYRZIntegerSinkPin>("integer");
}

TEST(TypedGenerators, SendSuppliedBuffersOfBufferSizeAndStopAtTheEnd) {
  CheckTypedGenerator<TTestTypedGen<TWYCommonBlockGen, IWYBlockBuffer>, TWYRZBinarySinkPin, IWYBlockBuffer>("block");
  CheckTypedGenerator<TTestTypedGen<TWYCommonComplexGen, IWYComplexBuffer>, TWYRZComplexSinkPin, IWYComplexBuffer>(
      "complex");
  CheckTypedGenerator<TTestTypedGen<TWYCommonIntGen, IWYIntegerBuffer>, TWYRZIntegerSinkPin, IWYIntegerBuffer>(
      "integer");
}

// A stored wire names its far pin by the pin's name: every pin a generator
// publishes is named after its property, so a wire into its clock pin, or
// from a state pin into its output, can be stored and found again.
template <class TGen> void CheckPinNames(const char* AName) {
  SCOPED_TRACE(AName);
  TOwned<TComponent> root(TComponent::Create(nullptr));
  root->SetName("Unit");
  auto* gen = TGen::Create(root.get());
  gen->SetName("Gen1");
  std::vector<String> names;
  for (auto& [property, object] : RZGetClassPropertiesOfType(gen, ClassOf<TRZBasicPin>())) {
    auto* pin = dynamic_cast<TRZBasicPin*>(object);
    ASSERT_TRUE(pin) << property;
    EXPECT_EQ(pin->GetName(), property);
    names.push_back(RZGetPinLinkName(pin, root.get()));
    EXPECT_EQ(RZFindPinByLinkName(names.back(), root.get()), pin);
  }
  EXPECT_EQ(names, (std::vector<String>{"Gen1.ClockPin", "Gen1.OutputPin"}));
}

TEST(TypedGenerators, EveryPinIsNamedAfterItsPropertySoAStoredWireFindsIt) {
  CheckPinNames<TTestRealGen>("real");
  CheckPinNames<TTestTypedGen<TWYCommonBlockGen, IWYBlockBuffer>>("block");
  CheckPinNames<TTestTypedGen<TWYCommonComplexGen, IWYComplexBuffer>>("complex");
  CheckPinNames<TTestTypedGen<TWYCommonIntGen, IWYIntegerBuffer>>("integer");
}

} // namespace
} // namespace Korvane::FundoraTest
