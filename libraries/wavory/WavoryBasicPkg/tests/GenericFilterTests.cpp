// The user-event filters on real wires between a test source and a logging
// sink: one table over the four sampled rows (real, integer, complex, binary)
// for what every row must do, then the main-thread modes with a stalled main
// loop (dropping, the 600 pending deliveries and the waiting sender, a
// component freed with deliveries pending or with a sender waiting).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FundoraTestSupport.h"
#include "MainThreadTestSupport.h"
#include "WaitTestSupport.h"
#include "WYBasicGenericComplex.h"
#include "WYBasicGenericFilter.h"
#include "WYBasicGenericInt.h"
#include "WYBasicGenericReal.h"

namespace Korvane::WavoryBasicTest {
namespace {

using namespace FundoraTest;

// One row: its embedded filter, pins, and buffers of n copies of a value.
struct TRealRow {
  using Filter = TWYEmbeddedGenericReal;
  using Buf = IWYRealBuffer;
  using Source = TWYRZComboRealSourcePin;
  using Sink = TWYRZRealSinkPin;
  static Ref<Buf> Make(double AValue, uint32_t ACount) { return Ref<Buf>(TWYRealBuffer::CreateValue(AValue, ACount)); }
  static double First(const Ref<IWYData>& AData) { return AData.As<Buf>()->GetItem(0); }
};
struct TIntRow {
  using Filter = TWYEmbeddedGenericInt;
  using Buf = IWYIntegerBuffer;
  using Source = TWYRZIntegerSourcePin;
  using Sink = TWYRZIntegerSinkPin;
  static Ref<Buf> Make(double AValue, uint32_t ACount) {
    return Ref<Buf>(TWYIntegerBuffer::CreateValue(int32_t(AValue), ACount));
  }
  static double First(const Ref<IWYData>& AData) { return AData.As<Buf>()->GetItem(0); }
};
struct TComplexRow {
  using Filter = TWYEmbeddedGenericComplex;
  using Buf = IWYComplexBuffer;
  using Source = TWYRZComplexSourcePin;
  using Sink = TWYRZComplexSinkPin;
  static Ref<Buf> Make(double AValue, uint32_t ACount) {
    return Ref<Buf>(TWYComplexBuffer::CreateValue(AValue, -AValue, ACount));
  }
  static double First(const Ref<IWYData>& AData) {
    const TComplex c = AData.As<Buf>()->GetItem(0);
    EXPECT_EQ(c.Im, -c.Re);
    return c.Re;
  }
};
struct TBinaryRow {
  using Filter = TWYEmbeddedGenericFilter;
  using Buf = IWYBlockBuffer;
  using Source = TWYRZBinarySourcePin;
  using Sink = TWYRZBinarySinkPin;
  static Ref<Buf> Make(double AValue, uint32_t ACount) {
    const std::vector<uint8_t> bytes(ACount, uint8_t(AValue));
    return Ref<Buf>(TWYBlockBuffer::CreateData(bytes.data(), ACount));
  }
  static double First(const Ref<IWYData>& AData) { return AData.As<Buf>()->GetItem(0); }
};

// The events a filter reports.
struct TEvents {
  int Starts = 0, Stops = 0;
  double Rate = 0;
  void Start(TObject*, double ARate) { ++Starts, Rate = ARate; }
  void Stop(TObject*) { ++Stops; }
};

// Source -> filter -> sink; the handler (when set) counts its calls and, unless
// Passive, replaces the output by Value; Withhold clears Send.
template <class R> struct TRig {
  using Buf = typename R::Buf;
  explicit TRig(bool AJoinOutput = true, bool AJoinInput = true) {
    if (AJoinInput) {
      EXPECT_TRUE(Source->Out->Connect(Filter->InputPin()));
    }
    if (AJoinOutput) {
      EXPECT_TRUE(Filter->OutputPin()->Connect(In.Get()));
    }
    Filter->SetOnStart(TWYStartNotify(&Events, &TEvents::Start));
    Filter->SetOnStop(TNotifyEvent(&Events, &TEvents::Stop));
  }
  void Handle() {
    Filter->SetOnProcessData([this](TObject* ASender, const Ref<Buf>& AIn, Ref<Buf>& AOut, bool& ASend) {
      EXPECT_EQ(ASender, Filter.get());
      EXPECT_EQ(R::First(Ref<IWYData>(AOut)), R::First(Ref<IWYData>(AIn))) << "the output starts as the input";
      Calls.fetch_add(1);
      if (!Passive) AOut = R::Make(Value, 4);
      if (Withhold) ASend = false;
    });
  }
  void Push(double AValue) { Source->Out->SubmitBuffer(Ref<IWYData>(R::Make(AValue, 4))); }
  double Last() { return R::First(Sink->Last); }

  TEvents Events;
  TOwned<TTestSource<typename R::Source>> Source{TTestSource<typename R::Source>::Create(nullptr)};
  TOwned<typename R::Filter> Filter{R::Filter::Create(nullptr)};
  TOwned<TTestComponent> Sink{TTestComponent::Create(nullptr)};
  Ref<typename R::Sink> In{MakeSink<typename R::Sink>(Sink.get())};
  std::atomic<int> Calls{0};
  bool Passive = false, Withhold = false;
  double Value = 7;
};

template <class R> class GenericRows : public ::testing::Test {};
using Rows = ::testing::Types<TRealRow, TIntRow, TComplexRow, TBinaryRow>;
TYPED_TEST_SUITE(GenericRows, Rows);

TYPED_TEST(GenericRows, WithoutHandlerEveryBufferLeavesUnchangedWhateverTheSynchronizeType) {
  TRig<TypeParam> rig;
  for (TWYSynchronizeType mode : {stNone, stSingleBuffer, stQueue}) {
    rig.Filter->SetSynchronizeType(mode);
    rig.Sink->Log.clear();
    rig.Push(3);
    ASSERT_EQ(rig.Sink->Log.size(), 1u) << int(mode);
    EXPECT_EQ(rig.Last(), 3);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(rig.Sink->Log.size(), 1u) << "no main-thread delivery";
  }
}

TYPED_TEST(GenericRows, HandlerShapesTheOutputDisabledPassesWithheldIsSentByCode) {
  TRig<TypeParam> rig;
  rig.Handle();
  rig.Push(3);
  ASSERT_EQ(rig.Sink->Log.size(), 1u);
  EXPECT_EQ(rig.Last(), 7) << "the handler's buffer";
  EXPECT_EQ(rig.Calls, 1);

  rig.Filter->SetEnabled(false);
  rig.Push(3);
  ASSERT_EQ(rig.Sink->Log.size(), 2u);
  EXPECT_EQ(rig.Last(), 3) << "disabled: unchanged";
  EXPECT_EQ(rig.Calls, 1) << "disabled: no handler";

  rig.Filter->SetEnabled(true);
  rig.Withhold = true;
  rig.Push(3);
  EXPECT_EQ(rig.Sink->Log.size(), 2u) << "Send cleared: nothing";
  EXPECT_EQ(rig.Calls, 2);
  rig.Filter->SendData(TypeParam::Make(9, 4));
  ASSERT_EQ(rig.Sink->Log.size(), 3u);
  EXPECT_EQ(rig.Last(), 9);
}

TYPED_TEST(GenericRows, HandlerRunsWithNothingJoinedDownstream) {
  TRig<TypeParam> rig(false);
  rig.Handle();
  rig.Passive = true;
  rig.Push(3);
  rig.Push(4);
  EXPECT_EQ(rig.Calls, 2);
}

TYPED_TEST(GenericRows, CommandsGoUpstreamThroughAJoinedInputElseDownstream) {
  {
    TRig<TypeParam> rig(true, false);
    rig.Filter->SendStartCommand(48000);
    rig.Filter->SendStopCommand();
    EXPECT_EQ(rig.Sink->Log, (std::vector<String>{"start 48000", "stop"}));
  }
  TRig<TypeParam> rig;
  rig.Filter->SendStartCommand(48000);
  rig.Filter->SendStopCommand();
  EXPECT_EQ(rig.Source->Upstream, (std::vector<String>{"TRZStartSampleRateOperation", "TRZStopOperation"}));
  EXPECT_TRUE(rig.Sink->Log.empty());
}

TYPED_TEST(GenericRows, StartAndStopEventsFollowTheStreamAndAStopDiscardsQueuedBuffers) {
  TRig<TypeParam> rig;
  rig.Handle();
  rig.Source->Out->Stop();
  EXPECT_EQ(rig.Events.Stops, 0) << "a stream that never ran";

  rig.Filter->SetSynchronizeType(stQueue);
  rig.Source->Out->Notify(TRZStartSampleRateOperation::Create(44100));
  rig.Source->Out->Notify(TRZStartSampleRateOperation::Create(44100));
  EXPECT_EQ(rig.Events.Starts, 1) << "once per start of a stopped stream";
  EXPECT_EQ(rig.Events.Rate, 44100);
  rig.Push(3);
  rig.Push(4);
  EXPECT_EQ(rig.Calls, 0) << "waiting for the main thread";
  rig.Source->Out->Stop();
  EXPECT_EQ(rig.Events.Stops, 1);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(rig.Calls, 0) << "discarded by the stop";
  EXPECT_EQ(rig.Sink->Log, (std::vector<String>{"stop", "start 44100", "start 44100", "stop"}));
  rig.Source->Out->Stop();
  EXPECT_EQ(rig.Events.Stops, 1);

  rig.Source->Out->Notify(TRZStartSampleRateOperation::Create(8000));
  EXPECT_EQ(rig.Events.Starts, 2);
  EXPECT_EQ(rig.Events.Rate, 8000);
}

// A handler on the main thread that frees its own filter (its buffer built
// first): nothing of the freed filter is touched after it returns (ASan),
// its buffer and the one still waiting are not sent.
TYPED_TEST(GenericRows, AMainThreadHandlerMayFreeItsOwnFilter) {
  using Buf = typename TypeParam::Buf;
  for (TWYSynchronizeType mode : {stSingleBuffer, stQueue}) {
    TRig<TypeParam> rig;
    rig.Filter->SetSynchronizeType(mode);
    rig.Filter->SetOnProcessData([&rig](TObject*, const Ref<Buf>&, Ref<Buf>& AOut, bool&) {
      AOut = TypeParam::Make(7, 4);
      rig.Calls.fetch_add(1);
      rig.Filter.reset();
    });
    rig.Push(3);
    rig.Push(4);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(rig.Calls, 1) << int(mode);
    for (const String& line : rig.Sink->Log) EXPECT_FALSE(line.starts_with("buffer")) << int(mode) << " " << line;
  }
}

// A handler on the delivering thread (stNone) that frees its own filter, its
// output replaced or left as the input: nothing of the freed filter is touched
// afterwards (ASan), its buffer is not sent, the free's stop goes downstream,
// and the source's next buffer finds the wire parted.
TYPED_TEST(GenericRows, AHandlerOnTheDeliveringThreadMayFreeItsOwnFilter) {
  using Buf = typename TypeParam::Buf;
  for (bool replace : {true, false}) {
    TRig<TypeParam> rig;
    rig.Filter->SetSynchronizeType(stNone);
    rig.Filter->SetOnProcessData([&rig, replace](TObject*, const Ref<Buf>&, Ref<Buf>& AOut, bool&) {
      if (replace) AOut = TypeParam::Make(7, 4);
      rig.Calls.fetch_add(1);
      rig.Filter.reset();
    });
    rig.Source->Out->Notify(TRZStartSampleRateOperation::Create(8000));
    rig.Push(3);
    EXPECT_FALSE(rig.Filter) << replace;
    rig.Push(4);
    EXPECT_EQ(rig.Calls, 1) << replace;
    EXPECT_EQ(rig.Sink->Log, (std::vector<String>{"start 8000", "stop"})) << replace;
  }
}

// ---------------------------------------------------------------------------
// Main-thread modes, real row

using TRealRig = TRig<TRealRow>;

TEST(GenericMainThread, SingleBufferDropsWhatArrivesWhileOneWaits) {
  TRealRig rig;
  rig.Handle();
  rig.Filter->SetSynchronizeType(stSingleBuffer);
  for (double v : {1, 2, 3}) rig.Push(v);
  EXPECT_EQ(rig.Calls, 0);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(rig.Calls, 1);
  ASSERT_EQ(rig.Sink->Log, std::vector<String>{"buffer 4 first 7"});
  EXPECT_EQ(rig.Last(), 7);
  rig.Push(4);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(rig.Calls, 2) << "the next one waits again";
}

// A switch to stNone while buffers wait for the main thread: a new buffer
// waits behind them, so the handler and the sink end with the newest; once
// none waits, stNone runs at once again.
TEST(GenericMainThread, ASwitchToNoneWhileBuffersWaitEndsWithTheNewest) {
  for (TWYSynchronizeType mode : {stQueue, stSingleBuffer}) {
    SCOPED_TRACE(int(mode));
    ProcessMainThreadExecuteQueueAll();
    TRealRig rig;
    std::vector<double> handled;
    rig.Filter->SetOnProcessData([&](TObject*, const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>&, bool&) {
      handled.push_back(AIn->GetItem(0));
    });
    rig.Filter->SetSynchronizeType(mode);
    for (double v : {1, 2, 3}) rig.Push(v);
    rig.Filter->SetSynchronizeType(stNone);
    rig.Push(4);
    EXPECT_TRUE(handled.empty()) << "the new buffer waits behind the queued ones";
    EXPECT_TRUE(rig.Sink->Log.empty());
    ProcessMainThreadExecuteQueueAll();
    const std::vector<double> expected = mode == stQueue ? std::vector<double>{1, 2, 3, 4} : std::vector<double>{1, 4};
    EXPECT_EQ(handled, expected);
    ASSERT_FALSE(rig.Sink->Log.empty());
    EXPECT_EQ(rig.Sink->Log.back(), "buffer 4 first 4");
    EXPECT_EQ(rig.Sink->Log.size(), expected.size());
    rig.Push(5);
    EXPECT_EQ(handled.back(), 5.0) << "nothing waits: at once again";
    EXPECT_EQ(rig.Last(), 5.0);
  }
}

// 600 deliveries pending: the 601st sender waits, holding nothing the main
// thread needs, and goes on once the main loop drains; every buffer arrives in order.
TEST(GenericMainThread, QueueHoldsSixHundredAndTheNextSenderWaitsWithoutHoldingTheFilter) {
  auto* rig = new TRealRig;
  rig->Handle();
  rig->Passive = true;
  rig->Filter->SetSynchronizeType(stQueue);
  std::atomic<int> sent{0};
  std::atomic<int64_t> senderId{0};
  std::thread sender([&] {
    senderId = KVThreadId();
    for (int i = 0; i < 601; ++i) {
      rig->Push(i);
      sent.fetch_add(1);
    }
  });
  ASSERT_TRUE(KVWaitUntil([&] { return sent.load() == 600; }));
  // The 601st push either waits for a slot (asleep on the semaphore) or gets through.
  ASSERT_TRUE(KVWaitUntil([&] { return sent.load() == 601 || KVSleepsOnFutex(senderId); }));
  EXPECT_EQ(sent.load(), 600) << "the 601st sender waits for a slot";

  // While it waits the filter's output side is free (a probe takes it).
  std::atomic<bool> probed{false};
  std::thread probe([&] {
    Ref<ILockSection> hold = rig->Filter->OutputLock()->WriteLock();
    probed = bool(hold);
  });
  if (!KVWaitUntil([&] { return probed.load(); }, std::chrono::milliseconds(5000))) {
    // The sender sits on the lock the deliveries need: the main loop would hang.
    probe.detach();
    sender.detach();
    FAIL() << "the waiting sender holds the filter's output lock";
  }
  probe.join();
  ASSERT_TRUE(KVWaitUntil([&] { return sent.load() == 601; }, [] { ProcessMainThreadExecuteQueueAll(); }));
  sender.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(rig->Calls, 601);
  ASSERT_EQ(rig->Sink->Log.size(), 601u);
  for (int i = 0; i < 601; ++i) ASSERT_EQ(rig->Sink->Log[i], "buffer 4 first " + FloatToStr(i)) << i;
  delete rig;
}

TEST(GenericMainThread, AFilterFreedWithDeliveriesPendingReceivesNone) {
  auto rig = std::make_unique<TRealRig>();
  rig->Handle();
  rig->Filter->SetSynchronizeType(stQueue);
  for (double v : {1, 2, 3}) rig->Push(v);
  std::atomic<int>* calls = &rig->Calls;
  EXPECT_EQ(calls->load(), 0);
  rig->Filter.reset();
  ProcessMainThreadExecuteQueueAll(); // nothing of the freed filter runs (ASan)
  EXPECT_EQ(calls->load(), 0);
}

// The filter is freed while the 601st sender waits for a slot, having given
// up its holds on the filter (so the free's stop section does not wait for
// it): the free lets it go first, its buffer dropped, and nothing of the
// freed filter runs afterwards (ASan).
TEST(GenericMainThread, AFilterFreedWhileASenderWaitsForASlotLetsItGoFirst) {
  auto rig = std::make_unique<TRealRig>();
  rig->Handle();
  rig->Passive = true;
  rig->Filter->SetSynchronizeType(stQueue);
  EXPECT_EQ(KVFreeWhileTheLastSenderWaits(600, [&](int32_t i) { rig->Push(i); }, [&] { rig->Filter.reset(); }), "");
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(rig->Calls.load(), 0) << "neither the waiting buffers nor the dropped one reach the handler";
  for (const String& line : rig->Sink->Log) EXPECT_FALSE(line.starts_with("buffer")) << line;
}

} // namespace
} // namespace Korvane::WavoryBasicTest
