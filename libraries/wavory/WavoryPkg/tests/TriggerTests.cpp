// The snippet trigger and the pattern detector on real wires: the crossing
// at 2000 and its snippet 1488..2511, the distance rule, the first index
// scanned, the window's tolerance, external triggers with SamplesBefore 100
// and 900 (also from another component's worker thread), a start that
// clears the window and pending triggers, handlers that set properties of
// their own component, and the pattern table.
#include "ArithmeticTestSupport.h"

#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "System.Published.h"
#include "WYPatternDetector.h"
#include "WYSnippetTrigger.h"
#include "HangGuardTestSupport.h"
#include "WritePathTestSupport.h"

#include <chrono>
#include <limits>
#include <thread>
#include <utility>

namespace Korvane::WavoryTest {
namespace {

// A stream whose sample p is -(p + 1), or p + 1 (above level 0) inside one
// of the pulses [start, start + 50): a sample's value tells its position.
std::vector<double> Pulses(size_t ACount, const std::vector<int64_t>& AStarts) {
  std::vector<double> x(ACount);
  for (size_t p = 0; p < ACount; ++p) {
    bool high = false;
    for (int64_t s : AStarts) high = high || (int64_t(p) >= s && int64_t(p) < s + 50);
    x[p] = high ? double(p + 1) : -double(p + 1);
  }
  return x;
}

// The first positions of the snippets received (from the magnitude of their first sample).
std::vector<int64_t> Firsts(const std::vector<std::vector<double>>& ABlocks) {
  std::vector<int64_t> firsts;
  for (const auto& b : ABlocks) firsts.push_back(b.empty() ? -1 : int64_t(std::fabs(b[0])) - 1);
  return firsts;
}

struct TTriggerLog {
  std::vector<String> Ops;
  std::vector<int64_t> Described;
  TWYSnippetTrigger* Owner = nullptr;
  void Triggered(TObject*, TWYSnippetTriggerData* AData) {
    Described.push_back(AData->TriggerPosition());
    if (Owner) Owner->Trigger()->SetMinimalDistance(Owner->Trigger()->MinimalDistance()); // own property
  }
};

// A source -> snippet trigger -> sink, the trigger output to a trigger sink.
struct TTriggerRig {
  TOwned<TComboSource> Source{TComboSource::Create(nullptr)};
  TOwned<TWYSnippetTrigger> Trigger{TWYSnippetTrigger::Create(nullptr)};
  TOwned<TTestSink> Sink{TTestSink::Create(nullptr)};
  TTriggerLog Log;
  TOwned<TTestComponent> Ends = MakeComponent();
  Ref<TRZWYTriggerSinkPin> Triggers;
  TTriggerRig() {
    EXPECT_TRUE(Source->Out->Connect(Trigger->InputPin()));
    EXPECT_TRUE(Trigger->OutputPin()->Connect(Sink->In.Get()));
    Triggers = TRZWYTriggerSinkPin::Create(Ends.get(), Ends->BasicLock(),
                                           TRZWYTriggerEvent([this](TObject* ASender, bool AExternal, int64_t APosition,
                                                                    int32_t ABefore, int32_t AIn, double, TWYTriggerEdge) {
                                             Log.Ops.push_back(String(ASender == Trigger.get() ? "" : "?") +
                                                               (AExternal ? "external " : "") + IntToStr(APosition) +
                                                               " " + IntToStr(ABefore) + " " + IntToStr(AIn));
                                           }));
    EXPECT_TRUE(Trigger->TriggerOutputPin()->Connect(Triggers.Get()));
    Trigger->SetOnTriggered(TWYTriggerEvent(&Log, &TTriggerLog::Triggered));
    Source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  }
  void Feed(const std::vector<double>& AStream, size_t ABlock, size_t AFrom, size_t ATo) {
    for (size_t i = AFrom; i < ATo && i < AStream.size(); i += ABlock)
      Source->Out->SubmitBuffer(RealData(std::vector<double>(AStream.begin() + long(i),
                                                             AStream.begin() + long(std::min(i + ABlock, AStream.size())))));
  }
};

TEST(SnippetTrigger, TheCrossingAt2000GivesOneSnippetWithTheThirdBlock) {
  TTriggerRig rig;
  rig.Log.Owner = rig.Trigger.get();
  const std::vector<double> x = Pulses(6 * 1024, {2000});
  rig.Feed(x, 1024, 0, 2048);
  EXPECT_TRUE(rig.Sink->Buffers.empty());
  rig.Feed(x, 1024, 2048, 3072);
  ASSERT_EQ(rig.Sink->Buffers.size(), 1u);
  EXPECT_EQ(rig.Sink->Buffers[0], std::vector<double>(x.begin() + 1488, x.begin() + 2512));
  EXPECT_EQ(rig.Log.Ops, std::vector<String>{"2000 512 512"});
  EXPECT_EQ(rig.Log.Described, std::vector<int64_t>{2000});
  rig.Feed(x, 1024, 3072, x.size());
  EXPECT_EQ(rig.Sink->Buffers.size(), 1u) << "nothing more for that crossing";
}

// An OnTriggered handler frees its own trigger on the delivering thread while
// a block holds two crossings (its own, or two announced on its trigger
// input): the freed component went on and cut, sent and reported the second
// snippet too. Now the handler's event is the last the trigger does.
TEST(SnippetTrigger, AHandlerMayFreeItsOwnTrigger) {
  struct TFree {
    TWYSnippetTrigger* Owned = nullptr;
    std::vector<int64_t> Described;
    void Triggered(TObject*, TWYSnippetTriggerData* AData) {
      Described.push_back(AData->TriggerPosition());
      if (Owned) std::exchange(Owned, nullptr)->Free();
    }
  };
  const std::vector<double> x = Pulses(8 * 1024, {2000, 2700});
  for (bool external : {false, true}) {
    SCOPED_TRACE(external ? "announced crossings" : "own crossings");
    TTriggerRig leader, rig;
    if (external) {
      ASSERT_TRUE(leader.Trigger->TriggerOutputPin()->Connect(rig.Trigger->TriggerInputPin()));
      leader.Feed(x, 1024, 0, x.size()); // both announced before the block comes
    }
    TFree handler;
    handler.Owned = rig.Trigger.release();
    handler.Owned->SetOnTriggered(TWYTriggerEvent(&handler, &TFree::Triggered));
    rig.Feed(x, x.size(), 0, x.size()); // both crossings in one block
    EXPECT_EQ(handler.Owned, nullptr) << "freed by its handler";
    EXPECT_EQ(handler.Described, std::vector<int64_t>{2000});
    EXPECT_EQ(Firsts(rig.Sink->Buffers), std::vector<int64_t>{1488}) << "nothing cut after the free";
    EXPECT_EQ(rig.Log.Ops, std::vector<String>{external ? "?external 2000 512 512" : "?2000 512 512"});
    EXPECT_FALSE(rig.Source->Out->IsConnected());
  }
}

TEST(SnippetTrigger, DistanceRuleFirstIndexAndFallingEdge) {
  struct Case {
    std::vector<int64_t> Pulses;
    TWYTriggerEdge Edge;
    std::vector<int64_t> Snippets; // first positions
    int32_t Before = 512;
  };
  for (const Case& c : {Case{{2000, 2500, 2700}, teRising, {1488, 2188}}, // 500 after: no; 700 after: yes
                        Case{{512}, teRising, {}},                         // at index SamplesBefore: not detected
                        Case{{513}, teRising, {1}},
                        Case{{2000}, teFalling, {1538}},                   // falls at 2050
                        Case{{2000}, teRising, {500}, 1500}}) {            // SamplesBefore above Size
    SCOPED_TRACE(c.Pulses[0] * 10 + c.Edge);
    TTriggerRig rig;
    rig.Trigger->Trigger()->SetEdge(c.Edge);
    rig.Trigger->Snippet()->SetSamplesBefore(c.Before);
    const std::vector<double> x = Pulses(8 * 1024, c.Pulses);
    rig.Feed(x, 1024, 0, x.size());
    EXPECT_EQ(Firsts(rig.Sink->Buffers), c.Snippets);
  }
}

TEST(SnippetTrigger, TheWindowKeepsAtMostToleranceAndOneBlocks) {
  TTriggerRig rig;
  const std::vector<double> x = Pulses(12 * 1024, {});
  for (size_t i = 0; i < 12; ++i) {
    rig.Feed(x, 1024, i * 1024, (i + 1) * 1024);
    EXPECT_EQ(rig.Trigger->WindowBlocks(), int32_t(std::min<size_t>(i + 1, 6)));
  }
  for (int32_t size : {0, -7}) {
    rig.Trigger->Snippet()->SetSize(size);
    EXPECT_EQ(rig.Trigger->Snippet()->Size(), 1);
  }
  rig.Trigger->Snippet()->SetSamplesBefore(-1);
  EXPECT_EQ(rig.Trigger->Snippet()->SamplesBefore(), 0);
}

// A snippet whose start lies further back than the window kept: with
// SamplesBefore above Size x SynchronizeTollerance the window never held
// SamplesBefore samples before a crossing, so nothing was ever cut; with
// SynchronizeTollerance 1 and blocks longer than Size the block holding a
// crossing near its end left with the next block, before the samples after
// the crossing had come, and the crossing (own or announced) was lost. The
// oldest block now stays while the snippets not cut yet need it.
TEST(SnippetTrigger, ASnippetReachingBeyondTheWindowsHistoryIsStillCut) {
  struct Case {
    int32_t Size, Before, Tolerance;
    size_t Block;
    int64_t Crossing;
    bool Announced;
  };
  for (const Case& c : {Case{100, 1000, 5, 64, 3000, false},    // SamplesBefore above Size x 5
                        Case{100, 1000, 5, 64, 3000, true},
                        Case{1024, 9000, 5, 256, 12000, false}, // SamplesBefore within its published range
                        Case{1024, 512, 1, 4096, 3800, false},  // near the end of a block longer than Size
                        Case{1024, 512, 1, 4096, 3800, true},
                        Case{1024, 512, 1, 4096, 3000, false}}) { // far from its end: cut as before
    SCOPED_TRACE(IntToStr(c.Before) + " " + IntToStr(c.Tolerance) + " " + IntToStr(c.Crossing) +
                 (c.Announced ? " announced" : ""));
    TTriggerRig leader, rig;
    rig.Trigger->Snippet()->SetSize(c.Size);
    rig.Trigger->Snippet()->SetSamplesBefore(c.Before);
    rig.Trigger->Trigger()->SetSynchronizeTollerance(c.Tolerance);
    const std::vector<double> x = Pulses(size_t(c.Crossing) + 4 * c.Block + size_t(c.Size), {c.Crossing});
    if (c.Announced) {
      // Snippets of one sample from the crossing: announced as the crossing comes.
      ASSERT_TRUE(leader.Trigger->TriggerOutputPin()->Connect(rig.Trigger->TriggerInputPin()));
      leader.Trigger->Snippet()->SetSize(1);
      leader.Trigger->Snippet()->SetSamplesBefore(0);
      leader.Feed(x, 1, 0, size_t(c.Crossing) + 1);
      ASSERT_EQ(rig.Trigger->PendingTriggers(), 1);
    }
    rig.Feed(x, c.Block, 0, x.size());
    const int64_t first = c.Crossing - c.Before;
    EXPECT_EQ(Firsts(rig.Sink->Buffers), std::vector<int64_t>{first});
    if (!rig.Sink->Buffers.empty()) {
      EXPECT_EQ(rig.Sink->Buffers[0], std::vector<double>(x.begin() + first, x.begin() + first + c.Size));
    }
    EXPECT_EQ(rig.Trigger->PendingTriggers(), 0);
  }
  // Whatever SamplesBefore says, the window keeps the newest block and the
  // fewest before it that hold MaxSize + 1 samples (blocks of 2^20: 18).
  TTriggerRig leader, rig;
  ASSERT_TRUE(leader.Trigger->TriggerOutputPin()->Connect(rig.Trigger->TriggerInputPin()));
  rig.Trigger->Snippet()->SetSamplesBefore(2147483647);
  for (int32_t i = 0; i < 22; ++i) rig.Source->Out->SubmitBuffer(RealData(std::vector<double>(size_t(1) << 20, -1.0)));
  EXPECT_EQ(rig.Trigger->WindowBlocks(), 18);
}

// A MinimalDistance below -SamplesBefore let the last crossing cut pass the
// distance rule again: every later block's scan of the window found it once
// more and cut, sent and reported it again. A crossing is now cut once.
TEST(SnippetTrigger, ACrossingIsCutOnceWhateverTheDistance) {
  for (int32_t distance : {-100000, -513, -512, 0}) {
    SCOPED_TRACE(distance);
    TTriggerRig rig;
    rig.Trigger->Trigger()->SetMinimalDistance(distance);
    const std::vector<double> x = Pulses(10 * 1024, {2000, 2600});
    rig.Feed(x, 1024, 0, x.size());
    EXPECT_EQ(Firsts(rig.Sink->Buffers), (std::vector<int64_t>{1488, 2088}));
    EXPECT_EQ(rig.Log.Described, (std::vector<int64_t>{2000, 2600}));
    EXPECT_EQ(rig.Log.Ops, (std::vector<String>{"2000 512 512", "2600 512 512"}));
  }
}

// An empty block before each block of the stream: every empty one stayed in
// the window as a block of its own, yet only one block left per input block,
// so the window kept the whole stream (and scanned it all on every block).
// Empty blocks now leave the window as it is, and the crossing is cut as
// without them.
TEST(SnippetTrigger, EmptyBlocksLeaveTheWindowAsItIs) {
  TTriggerRig rig;
  const std::vector<double> x = Pulses(40 * 1024, {30000});
  for (size_t i = 0; i < 40; ++i) {
    rig.Source->Out->SubmitBuffer(RealData(std::vector<double>{}));
    rig.Feed(x, 1024, i * 1024, (i + 1) * 1024);
    EXPECT_LE(rig.Trigger->WindowBlocks(), 6) << "after block " << i;
  }
  ASSERT_EQ(rig.Sink->Buffers.size(), 1u);
  EXPECT_EQ(rig.Sink->Buffers[0], std::vector<double>(x.begin() + 30000 - 512, x.begin() + 30000 + 512));
  EXPECT_EQ(rig.Log.Ops, std::vector<String>{"30000 512 512"});
}

// Snippet.Size typed, set or read from a diagram is kept within 1 .. MaxSize:
// the window keeps every input block until it holds more than Size samples,
// so a Size of 2147483647 kept 16 GiB of the stream before the first snippet.
TEST(SnippetTrigger, TheSnippetSizeIsKeptWithinItsRangeOnEveryWritePath) {
  constexpr int32_t max = TWYDataSnippet::MaxSize;
  const std::pair<int32_t, int32_t> cases[] = {{-7, 1}, {0, 1}, {3, 3}, {max, max}, {max + 1, max}, {2147483647, max}};
  TOwned<TWYSnippetTrigger> trigger(TWYSnippetTrigger::Create(nullptr));
  TWYDataSnippet* snippet = trigger->Snippet();
  ExpectKeptOnEveryWritePath(
      cases, snippet, "Size", [&](int32_t v) { snippet->SetSize(v); }, [&] { return snippet->Size(); }, 7,
      trigger.get(), "Snippet");
}

// Trigger.SynchronizeTollerance typed, set or read from a diagram is kept
// within 1 .. MaxSynchronizeTollerance. Below 1 the oldest block left while
// the window still needed it: with blocks shorter than Size the window never
// held more than Size samples and no crossing was ever cut; 2147483647 kept
// every block of the stream.
TEST(SnippetTrigger, TheToleranceIsKeptWithinItsRangeOnEveryWritePath) {
  constexpr int32_t max = TWYTrigger::MaxSynchronizeTollerance;
  const std::pair<int32_t, int32_t> cases[] = {{-3, 1}, {0, 1}, {1, 1}, {5, 5}, {max, max}, {max + 1, max}, {2147483647, max}};
  TOwned<TWYSnippetTrigger> trigger(TWYSnippetTrigger::Create(nullptr));
  TWYTrigger* settings = trigger->Trigger();
  ExpectKeptOnEveryWritePath(
      cases, settings, "SynchronizeTollerance", [&](int32_t v) { settings->SetSynchronizeTollerance(v); },
      [&] { return settings->SynchronizeTollerance(); }, 7, trigger.get(), "Trigger");
  // Written as 0 or below, blocks of 512 and Size 1024: the crossing at 2000 is cut.
  for (int32_t written : {0, -3}) {
    SCOPED_TRACE(written);
    TTriggerRig rig;
    rig.Trigger->Trigger()->SetSynchronizeTollerance(written);
    const std::vector<double> x = Pulses(6 * 1024, {2000});
    rig.Feed(x, 512, 0, x.size());
    EXPECT_EQ(Firsts(rig.Sink->Buffers), std::vector<int64_t>{1488});
    EXPECT_EQ(rig.Trigger->WindowBlocks(), 3) << "more than one block and Size samples beyond the oldest";
  }
}

TEST(SnippetTrigger, ExternalTriggersCutAtTheAnnouncedPosition) {
  for (int32_t before : {100, 900}) {
    SCOPED_TRACE(before);
    TTriggerRig leader, follower;
    follower.Trigger->Snippet()->SetSamplesBefore(before);
    EXPECT_TRUE(leader.Trigger->TriggerOutputPin()->Connect(follower.Trigger->TriggerInputPin()));
    const std::vector<double> a = Pulses(6 * 1024, {2000});
    const std::vector<double> b = Pulses(6 * 1024, {1500}); // its own crossing is not used
    for (size_t i = 0; i < 6; ++i) {
      leader.Feed(a, 1024, i * 1024, (i + 1) * 1024);
      follower.Feed(b, 1024, i * 1024, (i + 1) * 1024);
    }
    ASSERT_EQ(follower.Sink->Buffers.size(), 1u);
    EXPECT_EQ(follower.Sink->Buffers[0], std::vector<double>(b.begin() + 2000 - before, b.begin() + 3024 - before));
    EXPECT_EQ(follower.Log.Ops, std::vector<String>{"external 2000 " + IntToStr(before) + " " + IntToStr(before)});
    EXPECT_EQ(follower.Trigger->PendingTriggers(), 0);
  }
}

TEST(SnippetTrigger, AStartClearsTheWindowAndThePendingTriggers) {
  TTriggerRig leader, follower;
  EXPECT_TRUE(leader.Trigger->TriggerOutputPin()->Connect(follower.Trigger->TriggerInputPin()));
  const std::vector<double> a = Pulses(3 * 1024, {2000});
  follower.Feed(a, 1024, 0, 1024);
  leader.Feed(a, 1024, 0, 3072); // the trigger arrives while the follower holds one block
  EXPECT_EQ(follower.Trigger->PendingTriggers(), 1);
  follower.Source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  EXPECT_EQ(follower.Trigger->PendingTriggers(), 0);
  EXPECT_EQ(follower.Trigger->WindowBlocks(), 0);
  follower.Feed(a, 1024, 0, 3072);
  EXPECT_TRUE(follower.Sink->Buffers.empty()) << "no snippet of the earlier stream";
}

TEST(SnippetTrigger, TriggersFromAnotherComponentsWorkerThread) {
  TTriggerRig leader, follower;
  leader.Trigger->Threading()->SetEnabled(true);
  leader.Source->Out->Notify(TRZStartSampleRateOperation::Create(1000)); // starts the worker
  EXPECT_TRUE(leader.Trigger->TriggerOutputPin()->Connect(follower.Trigger->TriggerInputPin()));
  const std::vector<int64_t> at = {2000, 12000, 22000, 32000};
  const std::vector<double> a = Pulses(41 * 1024, at);
  for (size_t i = 0; i < 40; ++i) {
    leader.Feed(a, 1024, i * 1024, (i + 1) * 1024);
    follower.Feed(a, 1024, i * 1024, (i + 1) * 1024); // while the worker may announce a trigger
    // The worker stays at most four blocks behind, so every snippet is still in the window.
    if (i % 4 == 3) {
      ASSERT_TRUE(leader.Trigger->FilterThread()->GetQueueEvent()->WaitFor(10000));
    }
  }
  ASSERT_TRUE(leader.Trigger->FilterThread()->GetQueueEvent()->WaitFor(10000));
  follower.Feed(a, 1024, 40 * 1024, 41 * 1024); // serves what is still pending
  ASSERT_EQ(follower.Sink->Buffers.size(), at.size());
  for (size_t i = 0; i < at.size(); ++i)
    EXPECT_EQ(follower.Sink->Buffers[i], std::vector<double>(a.begin() + at[i] - 512, a.begin() + at[i] + 512));
  EXPECT_EQ(follower.Trigger->PendingTriggers(), 0);
  leader.Source->Out->Notify(TRZStopOperation::Create());
}

// Whether the worker of AComponent waits for the input side (the main
// lock's first half) or has processed everything queued to it.
template <class C> bool WorkerWaitsOrIsDone(C* AComponent) {
  return AComponent->InputLock()->GetAccess()->HasWaiters() || AComponent->FilterThread()->GetQueueEvent()->WaitFor(0);
}

// A Snippet.Size typed while the worker processes a block: the setter holds
// the input side and then takes the output side, while the worker takes the
// main lock for the block. The worker asked for the input side with the
// output side held, so the setter and the worker waited for each other for
// ever (the inspector hung); it now gives up the output side first.
TEST(SnippetTrigger, ASizeTypedWhileTheWorkerProcessesABlockWaitsForNothing) {
  TTriggerRig rig;
  rig.Trigger->Threading()->SetEnabled(true);
  rig.Source->Out->Notify(TRZStartSampleRateOperation::Create(1000)); // starts the worker
  const std::vector<double> x = Pulses(2048, {});
  {
    const THangGuard guard("a Snippet.Size set while the worker processes a block");
    // The setter half way: the input side held, the output side not yet.
    const Ref<ILockSection> input = rig.Trigger->InputLock()->WriteLock();
    rig.Feed(x, 1024, 0, 1024); // queued to the worker
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!WorkerWaitsOrIsDone(rig.Trigger.get()) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    FindPublishedProperty(TWYDataSnippet::ClassInfo(), "Size")->SetFromString(rig.Trigger->Snippet(), "512");
  }
  rig.Feed(x, 1024, 1024, 2048);
  ASSERT_TRUE(rig.Trigger->FilterThread()->GetQueueEvent()->WaitFor(10000));
  EXPECT_EQ(rig.Trigger->Snippet()->Size(), 512);
  EXPECT_EQ(rig.Trigger->WindowBlocks(), 2);
  rig.Source->Out->Notify(TRZStopOperation::Create());
}

struct TPatternLog {
  std::vector<std::vector<double>> Detected; // sample, min, max of each item
  TWYPatternDetector* Owner = nullptr;
  void Found(TObject*, TWYDetectedPattern* APattern) {
    std::vector<double> items;
    for (int32_t i = 0; i < APattern->GetCount(); ++i) {
      TWYDetectedPatternItem* item = APattern->GetItem(i);
      items.insert(items.end(), {item->Sample(), item->Min(), item->Max()});
    }
    Detected.push_back(items);
    if (Owner) Owner->SetEnabled(true); // a setter of its own component
  }
};

// A handler of OnPatternDetected on the worker sets a property of its own
// component while a setter runs on another thread: the handler's setter
// asked for the input side with the worker's output side held, the other
// setter held the input side and waited for the output side, and both waited
// for ever. The handler now runs with the main lock taken in its order.
TEST(PatternDetector, AHandlerOnTheWorkerSetsAPropertyWhileASetterRunsOnAnotherThread) {
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYPatternDetector> detector(TWYPatternDetector::Create(nullptr));
  TOwned<TTestSink> matched(TTestSink::Create(nullptr));
  EXPECT_TRUE(source->Out->Connect(detector->InputPin()));
  EXPECT_TRUE(detector->OutputPin()->Connect(matched->In.Get()));
  TWYPatternItem* item = detector->Patterns()->Add();
  item->SetSample(1);
  item->SetMin(0);
  item->SetMax(10);
  TPatternLog log;
  log.Owner = detector.get(); // sets Enabled, a property of its own component
  detector->SetOnPatternDetected(TWYPatternDetectedEvent(&log, &TPatternLog::Found));
  detector->Threading()->SetEnabled(true);
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000)); // starts the worker
  {
    const THangGuard guard("a pattern handler's setter while a setter runs on another thread");
    // The other setter half way: the input side held, the output side not yet.
    const Ref<ILockSection> input = detector->InputLock()->WriteLock();
    source->Out->SubmitBuffer(RealData({1, 2, 3})); // queued to the worker; matches
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!WorkerWaitsOrIsDone(detector.get()) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The rest of that setter: the output side.
    detector->SetOnPatternDetected(TWYPatternDetectedEvent(&log, &TPatternLog::Found));
  }
  ASSERT_TRUE(detector->FilterThread()->GetQueueEvent()->WaitFor(10000));
  EXPECT_EQ(log.Detected, (std::vector<std::vector<double>>{{1, 0, 10}}));
  EXPECT_EQ(matched->Buffers, (std::vector<std::vector<double>>{{1, 2, 3}}));
  source->Out->Notify(TRZStopOperation::Create());
}

// Stored patterns name their item class: a detector with patterns saved in a
// diagram loads them back (the item class is found by name).
TEST(PatternDetector, ItsPatternsLoadBackFromTheStoredForm) {
  TOwned<TWYPatternDetector> detector(TWYPatternDetector::Create(nullptr));
  const double items[][3] = {{1.5, -2, 3}, {4, 0, 0}};
  for (const auto& i : items) {
    TWYPatternItem* item = detector->Patterns()->Add();
    item->SetSample(i[0]);
    item->SetMin(i[1]);
    item->SetMax(i[2]);
  }
  const String json = TJsonSerialize::ToJsonText(detector.get());
  TOwned<TWYPatternDetector> copy(TWYPatternDetector::Create(nullptr));
  Ref<IJsonElement> document = TJson::Parse(json);
  ASSERT_NO_THROW(TJsonSerialize::FromJson(document.Get(), copy.get())) << json;
  ASSERT_EQ(copy->Patterns()->Count(), 2);
  for (int32_t k = 0; k < 2; ++k) {
    TWYPatternItem* item = copy->Patterns()->GetItem(k);
    EXPECT_EQ(item->Sample(), items[k][0]);
    EXPECT_EQ(item->Min(), items[k][1]);
    EXPECT_EQ(item->Max(), items[k][2]);
  }
  EXPECT_EQ(TJsonSerialize::ToJsonText(copy.get()), json);
}

TEST(PatternDetector, TheTableAndBothOutputs) {
  struct Row {
    std::vector<std::vector<double>> Items; // sample, min, max
    std::vector<double> Block;
    bool Match;
  };
  const double inf = 1e300;
  const Row rows[] = {
      {{}, {1, 2, 3}, false},                          // an empty pattern rejects
      {{{2, 0.5, 1.5}}, {0, 0, 1, 0}, true},           // v = 1
      {{{2, 0.5, 1.5}}, {0, 0, 2, 0}, false},          // v = 2
      {{{1.5, 4, 4}}, {0, 2, 4}, true},                // k = 2 (halves to even), sample 2 twice
      {{{2.25, 5, 5}}, {0, 0, 4, 8}, true},            // 4 + 4 * 0.25
      {{{2.7, -inf, inf}}, {0, 0, 0, 10, 20}, true},   // k = 3, factor -0.3
      {{{2.7, 6.99, 7.01}}, {0, 0, 0, 10, 20}, true},  // 10 + 10 * (-0.3) = 7
      {{{3, -inf, inf}}, {0, 0, 0}, false},            // Sample = n
      {{{2.6, -inf, inf}}, {0, 0, 0}, false},          // rounds to n
      {{{-0.2, -inf, inf}}, {5, 5, 5}, false},         // negative position
      {{{1, 2, 2}, {0, 0, 0}}, {0, 2}, true},          // every item, bounds inclusive
      {{{1, 2, 2}, {0, 1, 1}}, {0, 2}, false}};
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYPatternDetector> detector(TWYPatternDetector::Create(nullptr));
  TOwned<TTestSink> matched(TTestSink::Create(nullptr)), rejected(TTestSink::Create(nullptr));
  EXPECT_TRUE(source->Out->Connect(detector->InputPin()));
  EXPECT_TRUE(detector->RejectedOutputPin()->Connect(rejected->In.Get()));
  TPatternLog log;
  log.Owner = detector.get();
  detector->SetOnPatternDetected(TWYPatternDetectedEvent(&log, &TPatternLog::Found));
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  bool joined = false;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Block.size() * 100 + r.Items.size());
    detector->Patterns()->Clear();
    for (const auto& i : r.Items) {
      TWYPatternItem* item = detector->Patterns()->Add();
      item->SetSample(i[0]);
      item->SetMin(i[1]);
      item->SetMax(i[2]);
    }
    if (!joined && r.Match) { // the first match also checks the hook runs with OutputPin unjoined
      source->Out->SubmitBuffer(RealData(r.Block));
      EXPECT_EQ(log.Detected.size(), 1u);
      EXPECT_TRUE(detector->OutputPin()->Connect(matched->In.Get()));
      joined = true;
      log.Detected.clear();
    }
    const size_t m = matched->Buffers.size(), j = rejected->Buffers.size();
    source->Out->SubmitBuffer(RealData(r.Block));
    EXPECT_EQ(matched->Buffers.size(), m + (r.Match ? 1 : 0));
    EXPECT_EQ(rejected->Buffers.size(), j + (r.Match ? 0 : 1));
    EXPECT_EQ(r.Match ? matched->Buffers.back() : rejected->Buffers.back(), r.Block);
    if (r.Match) {
      std::vector<double> flat;
      for (const auto& i : r.Items) flat.insert(flat.end(), i.begin(), i.end());
      ASSERT_FALSE(log.Detected.empty());
      EXPECT_EQ(log.Detected.back(), flat);
    }
  }
  EXPECT_TRUE(detector->PatternsStored());
  detector->Patterns()->Clear();
  EXPECT_FALSE(detector->PatternsStored()) << "stored only with an item";
}

// A NaN at a check point, or the line through two infinite samples (inf +
// (inf - inf) * 0.25), lies in no range: such a block was sent on OutputPin
// as a detected pattern, since NaN is neither above Max nor below Min. At a
// whole position the sample itself counts, whatever its neighbour (1 + (inf
// - 1) * 0 was NaN too).
TEST(PatternDetector, ANaNValueAtACheckPointMatchesNoRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Row {
    double Sample, Min, Max;
    std::vector<double> Block;
    bool Match;
  };
  const Row rows[] = {
      {2, -inf, inf, {0, 0, nan, 0}, false},      // NaN at the position
      {1.75, -inf, inf, {0, 0, nan, 0}, false},   // NaN on the line
      {2.25, -inf, inf, {0, 0, inf, inf}, false}, // inf - inf
      {2.25, -inf, inf, {0, 0, 1, inf}, true},    // 1 + inf * 0.25 = inf, within the infinite bounds
      {2.25, 0, 10, {0, 0, 1, inf}, false},       // inf above 10
      {2, 0, 2, {0, 0, 1, inf}, true},            // whole position: the sample, 1
      {2, 0, 2, {0, 0, 1, nan}, true},            // likewise
      {2, -inf, inf, {0, 0, -inf, 5}, true}};     // -inf within the infinite bounds
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYPatternDetector> detector(TWYPatternDetector::Create(nullptr));
  TOwned<TTestSink> matched(TTestSink::Create(nullptr)), rejected(TTestSink::Create(nullptr));
  EXPECT_TRUE(source->Out->Connect(detector->InputPin()));
  EXPECT_TRUE(detector->OutputPin()->Connect(matched->In.Get()));
  EXPECT_TRUE(detector->RejectedOutputPin()->Connect(rejected->In.Get()));
  TPatternLog log;
  detector->SetOnPatternDetected(TWYPatternDetectedEvent(&log, &TPatternLog::Found));
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.Sample << " in " << r.Min << " .. " << r.Max << ", block "
                                    << testing::PrintToString(r.Block));
    detector->Patterns()->Clear();
    TWYPatternItem* item = detector->Patterns()->Add();
    item->SetSample(r.Sample);
    item->SetMin(r.Min);
    item->SetMax(r.Max);
    const size_t m = matched->Buffers.size(), j = rejected->Buffers.size(), d = log.Detected.size();
    source->Out->SubmitBuffer(RealData(r.Block));
    EXPECT_EQ(matched->Buffers.size(), m + (r.Match ? 1 : 0));
    EXPECT_EQ(rejected->Buffers.size(), j + (r.Match ? 0 : 1));
    EXPECT_EQ(log.Detected.size(), d + (r.Match ? 1 : 0));
  }
}

} // namespace
} // namespace Korvane::WavoryTest

namespace Korvane::WavoryTest {
namespace {

TEST(SnippetTrigger, TheTriggerDataStreamIsRegisteredAndJoinsTriggerPins) {
  EXPECT_EQ(RZGetStreamTypeFromID(IRZWYTriggerDataStream::IID), "WY Trigger Data");
  EXPECT_EQ(RZGetStreamTypeNameFromID(IRZWYTriggerDataStream::IID), "IRZWYTriggerDataStream");
  TOwned<TTestComponent> c = MakeComponent();
  Ref<TRZWYTriggerSourcePin> out(TRZWYTriggerSourcePin::Create(c.get(), c->BasicLock(), nullptr, NoHandler()));
  std::vector<int64_t> got;
  Ref<TRZWYTriggerSinkPin> in(TRZWYTriggerSinkPin::Create(
      c.get(), c->BasicLock(),
      TRZWYTriggerEvent([&](TObject*, bool, int64_t APosition, int32_t, int32_t, double, TWYTriggerEdge) {
        got.push_back(APosition);
      })));
  ASSERT_TRUE(out->Connect(in.Get()));
  EXPECT_EQ(out->GetConnectionID(in.Get()), IRZWYTriggerDataStream::IID);
  out->SendTrigger(false, 77, 1, 1, 0.5, teFalling);
  EXPECT_EQ(got, std::vector<int64_t>{77});
  auto* op = TRZWYSuppliedTriggerDataOperation::Create(c.get(), 5, 1, 1, 0, teRising, true);
  Ref<IRZNotifyOperation> hold(op);
  EXPECT_EQ(op->Count, 1) << "one clock per trigger";
}

} // namespace
} // namespace Korvane::WavoryTest
