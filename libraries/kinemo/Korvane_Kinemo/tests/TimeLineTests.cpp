// The time line on the shared animation clock (driven by hand): channel steps,
// event pulses, the end, loops and stops; its stored form with one item of
// every class, links to channel pins after a reload; the registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <thread>
#include <utility>

#include "IconTestSupport.h"
#include "JsonTestSupport.h"
#include "KinemoTestSupport.h"
#include "Korvane.Categories.Kinemo.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Json.h"
#include "NRDrag.h"
#include "NRMass.h"
#include "NRTimeLine.h"
#include "RZRegistry.h"
#include "ReportTestSupport.h"
#include "PinTestSupport.h"

namespace Korvane::Testing {
namespace {

using TRealRecorder = TRecorder<TRZRealSinkPin, double>;

template <class P> P* AddPeriod(TNRTimeLineChannel* AChannel, double AInterval, typename P::TValueType AValue) {
  auto* period = static_cast<P*>(AChannel->GetAllPeriods()->Add(P::ClassInfo()));
  period->SetInterval(AInterval);
  period->SetValue(AValue);
  return period;
}

class TimeLine : public AnimationTest {};

TEST_F(TimeLine, AValuePeriodStepsWhenTheTimeReachesItsEnd) {
  auto line = Make<TNRTimeLine>();
  TEvents events;
  line->SetOnStop(TNotifyEvent(&events, &TEvents::Stopped));
  line->SetOnEnd(TNotifyEvent(&events, &TEvents::Ended));
  auto* channel = static_cast<TNRTimeLineRealChannel*>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
  AddPeriod<TNRTimeLineRealValuePeriod>(channel, 1, 5);
  std::vector<double> times;
  TRealRecorder sink([&](const double&) { times.push_back(line->CurrentTime()); });
  ASSERT_TRUE(channel->OutputPin()->Connect(sink.Pin.Get()));
  line->Start();
  EXPECT_EQ(sink.Snapshot(), std::vector<double>{0});
  times.clear();
  int32_t step = 0;
  while (sink.Snapshot().size() < 2 && step < 200) {
    Tick();
    ++step;
    if (sink.Snapshot().size() < 2) {
      EXPECT_LT(line->CurrentTime(), 1.0) << step;
    }
  }
  // 5 comes at the step whose time reaches 1, then the time line stops and
  // its output goes back to the start value.
  EXPECT_EQ(sink.Snapshot(), (std::vector<double>{0, 5, 0}));
  ASSERT_EQ(times.size(), 2u);
  EXPECT_GE(times[0], 1.0);
  EXPECT_LT(times[0], 1.0 + 1e-9);
  EXPECT_EQ(events.Ends, 1);
  EXPECT_EQ(events.Stops, 1);
  EXPECT_FALSE(line->Enabled());
  EXPECT_FALSE(line->Subscribed());
  Tick(3);
  EXPECT_EQ(sink.Snapshot().size(), 3u);
  EXPECT_EQ(events.Stops, 1);
}

TEST_F(TimeLine, PeriodsFollowEachOther) {
  auto line = Make<TNRTimeLine>();
  auto* channel = static_cast<TNRTimeLineRealChannel*>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
  channel->SetValue(2);
  AddPeriod<TNRTimeLineRealValuePeriod>(channel, 0, 7); // applies at once
  AddPeriod<TNRTimeLineRealLinearPeriod>(channel, 1, 10);
  AddPeriod<TNRTimeLineRealLinearPeriod>(channel, 1, 20);
  std::vector<std::pair<double, double>> seen;
  TRealRecorder sink([&](const double& AValue) { seen.emplace_back(line->CurrentTime(), AValue); });
  ASSERT_TRUE(channel->OutputPin()->Connect(sink.Pin.Get()));
  line->Start();
  Tick(150);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(0.0, 2.0)); // the reset
  EXPECT_NEAR(seen[1].second, 7.03, 1e-9);     // the first step, at 0.01 of the first linear period
  const auto at = std::find_if(seen.begin(), seen.end(), [](const auto& p) { return std::fabs(p.first - 1.5) < 1e-9; });
  ASSERT_NE(at, seen.end());
  EXPECT_NEAR(at->second, 15, 1e-6); // the second period half-way, from the first one's Value
}

TEST_F(TimeLine, EventPeriodsPulseOncePerRound) {
  auto line = Make<TNRTimeLine>();
  line->SetLoop(true);
  TEvents events;
  line->SetOnEnd(TNotifyEvent(&events, &TEvents::Ended));
  auto* channel = static_cast<TNRTimeLineEventChannel*>(line->Channels()->Add(TNRTimeLineEventChannel::ClassInfo()));
  for (int i = 0; i < 2; ++i)
    static_cast<TNRTimeLineEventPeriod*>(channel->Periods()->Add(TNRTimeLineEventPeriod::ClassInfo()))->SetInterval(0.5);
  std::vector<double> pulses;
  Ref<TRZClockMultiSinkPin> sink =
      TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) { pulses.push_back(line->CurrentTime()); });
  ASSERT_TRUE(channel->OutputPin()->Connect(sink.Get()));
  line->Start();
  Tick(160);
  ASSERT_EQ(pulses.size(), 3u);
  EXPECT_NEAR(pulses[0], 0.5, 1e-9);
  EXPECT_NEAR(pulses[1], 1.0, 1e-9);
  EXPECT_NEAR(pulses[2], 0.5, 1e-9); // again after the loop
  EXPECT_EQ(events.Ends, 1);
  EXPECT_TRUE(line->Enabled());

  // Synchronized pulses go through the main thread.
  pulses.clear();
  channel->SetSynchronize(true);
  line->Start();
  for (int i = 0; i < 50; ++i) FTime->AdvanceMs(10), ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(pulses.size(), 1u);
}

// A receiver of a pulse that empties the event periods (the diagram editing
// its time line): the step's pulses (its three periods had all ended) still
// go, none after; the channels after it still step.
TEST_F(TimeLine, APulseReceiverMayEditTheEventPeriods) {
  TReportScope reports;
  auto line = Make<TNRTimeLine>();
  TEvents events;
  line->SetOnEnd(TNotifyEvent(&events, &TEvents::Ended));
  auto* channel = static_cast<TNRTimeLineEventChannel*>(line->Channels()->Add(TNRTimeLineEventChannel::ClassInfo()));
  for (int i = 0; i < 3; ++i)
    static_cast<TNRTimeLineEventPeriod*>(channel->Periods()->Add(TNRTimeLineEventPeriod::ClassInfo()))->SetInterval(0);
  auto* real = static_cast<TNRTimeLineRealChannel*>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
  AddPeriod<TNRTimeLineRealLinearPeriod>(real, 1, 10);
  int32_t pulses = 0;
  Ref<TRZClockMultiSinkPin> sink = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) {
    ++pulses;
    channel->Periods()->Clear();
  });
  ASSERT_TRUE(channel->OutputPin()->Connect(sink.Get()));
  TRealRecorder values;
  ASSERT_TRUE(real->OutputPin()->Connect(values.Pin.Get()));
  line->Start();
  Tick();
  EXPECT_EQ(pulses, 3);
  EXPECT_TRUE(reports.Messages().empty()) << reports.Messages().front();
  ASSERT_EQ(values.Snapshot().size(), 2u);
  EXPECT_NEAR(values.Snapshot().back(), 0.1, 1e-9);
  Tick(2);
  EXPECT_EQ(pulses, 3);
  EXPECT_EQ(events.Ends, 0);
  EXPECT_TRUE(reports.Messages().empty());
}

// A receiver of the first of a step's pulses that frees the event channel
// (the address sanitizer sees the walk over its periods go on): the step's
// other pulses still go, the other channel plays on (also when it comes after
// the freed one: it is not passed over, and the time line does not end for
// want of it), the time line ends.
TEST_F(TimeLine, APulseReceiverMayFreeItsChannel) {
  for (bool eventFirst : {false, true}) {
    SCOPED_TRACE(eventFirst ? "event channel first" : "event channel last");
    TReportScope reports;
    auto line = Make<TNRTimeLine>();
    TEvents events;
    line->SetOnEnd(TNotifyEvent(&events, &TEvents::Ended));
    auto addEvents = [&] {
      auto* channel =
          static_cast<TNRTimeLineEventChannel*>(line->Channels()->Add(TNRTimeLineEventChannel::ClassInfo()));
      for (int i = 0; i < 3; ++i)
        static_cast<TNRTimeLineEventPeriod*>(channel->Periods()->Add(TNRTimeLineEventPeriod::ClassInfo()))
            ->SetInterval(0);
      return channel;
    };
    TNRTimeLineEventChannel* channel = eventFirst ? addEvents() : nullptr;
    auto* real = static_cast<TNRTimeLineRealChannel*>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
    AddPeriod<TNRTimeLineRealLinearPeriod>(real, 0.05, 10);
    if (!eventFirst) channel = addEvents();
    int32_t pulses = 0;
    Ref<TRZClockMultiSinkPin> sink = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) {
      if (++pulses == 1) line->Channels()->Remove(channel);
    });
    ASSERT_TRUE(channel->OutputPin()->Connect(sink.Get()));
    TRealRecorder values;
    ASSERT_TRUE(real->OutputPin()->Connect(values.Pin.Get()));
    line->Start();
    Tick();
    EXPECT_EQ(line->Channels()->GetCount(), 1);
    EXPECT_EQ(pulses, 3);
    EXPECT_EQ(values.Snapshot().size(), 2u) << "the real channel stepped";
    EXPECT_EQ(events.Ends, 0);
    Tick(10);
    const auto played = values.Snapshot();
    EXPECT_NE(std::find(played.begin(), played.end(), 10.0), played.end());
    EXPECT_EQ(played.back(), 0) << "back to the start value by the stop";
    EXPECT_EQ(events.Ends, 1);
    EXPECT_EQ(pulses, 3);
    EXPECT_TRUE(reports.Messages().empty());
  }
}

// A receiver that raises on the first two of a step's three pulses: the
// third still goes and each failure is reported once. (The raise ended the
// step's pulses there: the periods after had fired and never pulsed.)
TEST_F(TimeLine, APulseReceiverThatRaisesLosesNoneOfTheStepsOtherPulses) {
  TReportScope reports;
  auto line = Make<TNRTimeLine>();
  auto* channel = static_cast<TNRTimeLineEventChannel*>(line->Channels()->Add(TNRTimeLineEventChannel::ClassInfo()));
  for (int i = 0; i < 3; ++i)
    static_cast<TNRTimeLineEventPeriod*>(channel->Periods()->Add(TNRTimeLineEventPeriod::ClassInfo()))->SetInterval(0);
  int32_t pulses = 0;
  Ref<TRZClockMultiSinkPin> sink = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) {
    if (++pulses < 3) throw EInvalidOperation("pulse " + IntToStr(pulses) + " failed");
  });
  ASSERT_TRUE(channel->OutputPin()->Connect(sink.Get()));
  line->Start();
  Tick();
  EXPECT_EQ(pulses, 3);
  std::vector<std::string> messages = reports.Messages();
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"pulse 1 failed", "pulse 2 failed"}));
  line->Stop();
}

// Start from OnEnd, or from a receiver of the step that ends the round (the
// last pulse), plays another round: the end of the old one does not stop the
// time line afterwards.
TEST_F(TimeLine, StartedAgainAtItsEndItPlaysAnotherRound) {
  struct TRestarter {
    void Ended(TObject*) {
      ++Ends;
      if (Ends <= Restarts) Line->Start();
    }
    TNRTimeLine* Line = nullptr;
    int32_t Restarts = 0;
    int32_t Ends = 0;
  };
  for (bool fromOnEnd : {true, false}) {
    SCOPED_TRACE(fromOnEnd ? "from OnEnd" : "from the pulse");
    auto line = Make<TNRTimeLine>();
    TRestarter restarter{line.get(), fromOnEnd ? 2 : 0};
    line->SetOnEnd(TNotifyEvent(&restarter, &TRestarter::Ended));
    TEvents events;
    line->SetOnStop(TNotifyEvent(&events, &TEvents::Stopped));
    auto* channel = static_cast<TNRTimeLineEventChannel*>(line->Channels()->Add(TNRTimeLineEventChannel::ClassInfo()));
    static_cast<TNRTimeLineEventPeriod*>(channel->Periods()->Add(TNRTimeLineEventPeriod::ClassInfo()))->SetInterval(0.1);
    int32_t pulses = 0;
    Ref<TRZClockMultiSinkPin> sink = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) {
      if (++pulses <= 2 && !fromOnEnd) line->Start();
    });
    ASSERT_TRUE(channel->OutputPin()->Connect(sink.Get()));
    line->Start();
    Tick(25); // two rounds of 10 steps
    EXPECT_EQ(pulses, 2);
    EXPECT_TRUE(line->Enabled());
    EXPECT_TRUE(line->Subscribed());
    EXPECT_EQ(events.Stops, 0);
    Tick(20);
    EXPECT_EQ(pulses, 3);
    EXPECT_EQ(restarter.Ends, fromOnEnd ? 3 : 1);
    EXPECT_FALSE(line->Enabled());
    EXPECT_EQ(events.Stops, 1);
  }
}

// An OnEnd that raises: its failure is reported, and the round still ends,
// stopped or looped (it played on, ending and raising at every step: an
// error box after every answer).
TEST_F(TimeLine, AnOnEndThatRaisesIsReportedAndTheRoundStillEnds) {
  struct TRaising {
    void Ended(TObject*) {
      ++Ends;
      throw EInvalidOperation("OnEnd failed");
    }
    int32_t Ends = 0;
  };
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looped" : "stopped");
    TReportScope reports;
    auto line = Make<TNRTimeLine>();
    TRaising raising;
    TEvents events;
    line->SetOnEnd(TNotifyEvent(&raising, &TRaising::Ended));
    line->SetOnStop(TNotifyEvent(&events, &TEvents::Stopped));
    line->SetLoop(loop);
    auto* channel = static_cast<TNRTimeLineRealChannel*>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
    AddPeriod<TNRTimeLineRealValuePeriod>(channel, 0.05, 5);
    line->Start();
    Tick(12); // rounds of 5 steps, the end at the step after
    const int32_t rounds = loop ? 2 : 1;
    EXPECT_EQ(raising.Ends, rounds);
    EXPECT_EQ(reports.Messages(), std::vector<std::string>(size_t(rounds), "OnEnd failed"));
    EXPECT_EQ(line->Enabled(), loop);
    EXPECT_EQ(line->Subscribed(), loop);
    EXPECT_EQ(events.Stops, loop ? 0 : 1);
    line->Stop();
  }
}

// Two of three channels feed receivers that raise at every value: the third
// still plays at every step (it stood still behind the first while that one
// played), each step's first failure is reported, and the second with it.
TEST_F(TimeLine, AChannelWhoseReceiverRaisesKeepsTheOthersPlaying) {
  TReportScope reports;
  auto line = Make<TNRTimeLine>();
  std::vector<TNRTimeLineIntegerChannel*> channels;
  for (int32_t i = 0; i < 3; ++i) {
    channels.push_back(
        static_cast<TNRTimeLineIntegerChannel*>(line->Channels()->Add(TNRTimeLineIntegerChannel::ClassInfo())));
    AddPeriod<TNRTimeLineIntegerLinearPeriod>(channels.back(), 0.1, 10);
  }
  const auto raising = [](const char* AText) {
    return [AText](const int32_t& AValue) {
      if (AValue != 0) throw EInvalidOperation(AText);
    };
  };
  TRecorder<TRZIntegerSinkPin, int32_t> first(raising("first failed")), second(raising("second failed")), third;
  ASSERT_TRUE(channels[0]->OutputPin()->Connect(first.Pin.Get()));
  ASSERT_TRUE(channels[1]->OutputPin()->Connect(second.Pin.Get()));
  ASSERT_TRUE(channels[2]->OutputPin()->Connect(third.Pin.Get()));
  line->Start();
  Tick(3);
  EXPECT_EQ(third.Snapshot(), (std::vector<int32_t>{0, 1, 2, 3}));
  std::vector<std::string> expected;
  for (int32_t i = 0; i < 3; ++i) {
    expected.push_back("second failed");
    expected.push_back("first failed");
  }
  auto messages = reports.Messages();
  EXPECT_EQ(messages, expected) << "the later failure reported in the walk, the first after it";
  line->Stop();
}

// A receiver that refuses the start value a stop sends: the stop's failure
// reaches the caller, and the time line has stopped all the same (it played
// on while disabled); freed in that state, it goes with the failure reported
// and leaves no subscription behind.
TEST_F(TimeLine, AStopWhoseResetRaisesStillStops) {
  for (const bool freed : {false, true}) {
    SCOPED_TRACE(freed ? "freed" : "stopped");
    TReportScope reports;
    auto line = Make<TNRTimeLine>();
    TEvents events;
    line->SetOnStop(TNotifyEvent(&events, &TEvents::Stopped));
    auto* channel = static_cast<TNRTimeLineIntegerChannel*>(line->Channels()->Add(TNRTimeLineIntegerChannel::ClassInfo()));
    AddPeriod<TNRTimeLineIntegerLinearPeriod>(channel, 1, 100);
    bool refuse = false;
    TRecorder<TRZIntegerSinkPin, int32_t> sink([&](const int32_t& AValue) {
      if (refuse && AValue == 0) throw EInvalidOperation("start value refused");
    });
    ASSERT_TRUE(channel->OutputPin()->Connect(sink.Pin.Get()));
    line->Start();
    Tick(5);
    refuse = true;
    if (freed) {
      line.reset();
      EXPECT_EQ(reports.Messages(), std::vector<std::string>{"start value refused"});
      EXPECT_EQ(TAnimationClock::Default()->Count(), 0);
    } else {
      EXPECT_THROW(line->Stop(), EInvalidOperation);
      EXPECT_FALSE(line->Enabled());
      EXPECT_FALSE(line->Subscribed());
      EXPECT_EQ(events.Stops, 1);
    }
    const size_t sent = sink.Snapshot().size();
    Tick(5);
    EXPECT_EQ(sink.Snapshot().size(), sent) << "played on after the stop";
  }
}

TEST_F(TimeLine, WithoutChannelsItEndsOnEveryStep) {
  auto line = Make<TNRTimeLine>();
  TEvents events;
  line->SetOnEnd(TNotifyEvent(&events, &TEvents::Ended));
  line->SetOnStop(TNotifyEvent(&events, &TEvents::Stopped));
  line->SetLoop(true);
  Tick(3);
  EXPECT_EQ(events.Ends, 3);
  EXPECT_EQ(events.Stops, 0);
  line->SetLoop(false);
  Tick(3);
  EXPECT_EQ(events.Ends, 4);
  EXPECT_EQ(events.Stops, 1);
  EXPECT_FALSE(line->Enabled());
}

// Freed from another thread while the clock (on the main thread) is inside
// its step: the free waits for the step, which still reads the time line
// after OnEnd returns.
TEST_F(TimeLine, FreedOnAnotherThreadDuringItsStepWaitsForTheStep) {
  struct TProbe {
    void Ended(TObject*) {
      std::unique_lock lock(Mutex);
      if (++Ends > 1) return;
      InStep = true;
      Cond.notify_all();
      // Time enough for the free to finish, had it not waited for this step.
      Cond.wait_for(lock, std::chrono::milliseconds(200), [this] { return Freed; });
      FreedDuringStep = Freed;
    }
    std::mutex Mutex;
    std::condition_variable Cond;
    int32_t Ends = 0;
    bool InStep = false;
    bool Freed = false;
    bool FreedDuringStep = false;
  } probe;
  TNRTimeLine* line = TNRTimeLine::Create(nullptr);
  line->SetOnEnd(TNotifyEvent(&probe, &TProbe::Ended));
  std::thread freer([&] {
    {
      std::unique_lock lock(probe.Mutex);
      probe.Cond.wait(lock, [&] { return probe.InStep; });
    }
    line->Free();
    std::lock_guard lock(probe.Mutex);
    probe.Freed = true;
    probe.Cond.notify_all();
  });
  Tick();
  freer.join();
  EXPECT_EQ(probe.Ends, 1);
  EXPECT_FALSE(probe.FreedDuringStep);
  EXPECT_EQ(TAnimationClock::Default()->Count(), 0);
}

TEST_F(TimeLine, DisablingResetsTheOutputsAndStopsOnce) {
  auto line = Make<TNRTimeLine>();
  TEvents events;
  line->SetOnStop(TNotifyEvent(&events, &TEvents::Stopped));
  auto* channel = static_cast<TNRTimeLineIntegerChannel*>(line->Channels()->Add(TNRTimeLineIntegerChannel::ClassInfo()));
  AddPeriod<TNRTimeLineIntegerLinearPeriod>(channel, 1, 100);
  TRecorder<TRZIntegerSinkPin, int32_t> sink;
  ASSERT_TRUE(channel->OutputPin()->Connect(sink.Pin.Get()));
  line->Start();
  Tick(20);
  line->SetEnabled(false);
  line->SetEnabled(false);
  const auto values = sink.Snapshot();
  EXPECT_EQ(values.back(), 0);
  EXPECT_EQ(values[values.size() - 2], 20);
  EXPECT_EQ(events.Stops, 1);
  Tick(5);
  EXPECT_EQ(sink.Snapshot().size(), values.size());
}

// A time line's own handler frees it: OnEnd at the end of the round (playing
// once or in a loop), OnStop as the round's end stops it, or OnStop as it is
// disabled while playing. The handler's call is the last the time line makes:
// the end went on to read the freed line's lock to see whether it had been
// started again, and stopped or reset it (ASan).
TEST_F(TimeLine, AHandlerMayFreeItsOwnTimeLine) {
  const struct {
    const char* Name;
    bool OnEnd;
    bool Loop;
    bool Disable;
  } cases[] = {
      {"OnEnd, once", true, false, false},
      {"OnEnd, looping", true, true, false},
      {"OnStop at the end", false, false, false},
      {"OnStop when disabled", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TKVFreeOnce<TNRTimeLine> handler;
    TNRTimeLine* line = TNRTimeLine::Create(nullptr);
    handler.Owned = line;
    line->SetLoop(c.Loop);
    const TNotifyEvent free(&handler, &TKVFreeOnce<TNRTimeLine>::Notify);
    if (c.OnEnd) line->SetOnEnd(free);
    else line->SetOnStop(free);
    auto* channel = static_cast<TNRTimeLineRealChannel*>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
    AddPeriod<TNRTimeLineRealLinearPeriod>(channel, 0.1, 5);
    TRealRecorder sink;
    ASSERT_TRUE(channel->OutputPin()->Connect(sink.Pin.Get()));
    line->Start();
    Tick(3);
    if (c.Disable) line->SetEnabled(false);
    Tick(30);
    EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by its handler";
    EXPECT_EQ(handler.Calls.load(), 1);
    EXPECT_FALSE(sink.Pin->IsConnected());
    EXPECT_EQ(TAnimationClock::Default()->Count(), 0) << "no step of the freed line stays subscribed";
  }
}

// A receiver of the time line's outputs frees it during a step (a form closed
// by a pulse or a value), with channels after the one it receives from: the
// step ends with that channel's. The walk over the channels went on in the
// freed time line (ASan).
TEST_F(TimeLine, AReceiverMayFreeTheTimeLineInAStep) {
  for (const bool byPulse : {false, true}) {
    SCOPED_TRACE(byPulse ? "by a pulse" : "by a value");
    TKVFreeOnce<TNRTimeLine> handler;
    TNRTimeLine* line = TNRTimeLine::Create(nullptr);
    handler.Owned = line;
    TEvents events;
    line->SetOnEnd(TNotifyEvent(&events, &TEvents::Ended));
    auto* real = static_cast<TNRTimeLineRealChannel*>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
    AddPeriod<TNRTimeLineRealLinearPeriod>(real, 0.1, 5);
    auto* event = static_cast<TNRTimeLineEventChannel*>(line->Channels()->Add(TNRTimeLineEventChannel::ClassInfo()));
    static_cast<TNRBasicTimeLinePeriod*>(event->Periods()->Add(TNRTimeLineEventPeriod::ClassInfo()))->SetInterval(0.05);
    for (int32_t i = 0; i < 3; ++i)
      AddPeriod<TNRTimeLineRealLinearPeriod>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()), 0.1, 5);
    TRealRecorder values([&](const double& AValue) {
      if (!byPulse && AValue > 2) handler.Free();
    });
    ASSERT_TRUE(real->OutputPin()->Connect(values.Pin.Get()));
    Ref<TRZClockMultiSinkPin> pulses = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) {
      if (byPulse) handler.Free();
    });
    ASSERT_TRUE(event->OutputPin()->Connect(pulses.Get()));
    line->Start();
    Tick(30);
    EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by a receiver";
    EXPECT_EQ(handler.Calls.load(), 1);
    EXPECT_EQ(events.Ends, 0);
    EXPECT_FALSE(values.Pin->IsConnected());
    EXPECT_EQ(TAnimationClock::Default()->Count(), 0);
  }
}

// A receiver of a start value removes its channel as the time line resets
// (the end of a round, playing once or in a loop): the channel after it still
// sends its start value, and an event channel after it pulses in the next
// round. The reset's walk went on at the removed channel's index, which the
// next channel had taken, so that channel kept its end value, or its fired
// periods.
TEST_F(TimeLine, AChannelRemovedDuringAResetKeepsTheNextFromItsReset) {
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "in a loop" : "playing once");
    auto line = Make<TNRTimeLine>();
    line->SetLoop(loop);
    auto* gone = static_cast<TNRTimeLineRealChannel*>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
    gone->SetValue(-1);
    AddPeriod<TNRTimeLineRealLinearPeriod>(gone, 0.1, 5);
    auto* next = static_cast<TNRTimeLineIntegerChannel*>(line->Channels()->Add(TNRTimeLineIntegerChannel::ClassInfo()));
    next->SetValue(-2);
    AddPeriod<TNRTimeLineIntegerValuePeriod>(next, 0.05, 7);
    auto* event = static_cast<TNRTimeLineEventChannel*>(line->Channels()->Add(TNRTimeLineEventChannel::ClassInfo()));
    static_cast<TNRBasicTimeLinePeriod*>(event->Periods()->Add(TNRTimeLineEventPeriod::ClassInfo()))->SetInterval(0.05);
    bool started = false;
    TRealRecorder removing([&](const double& AValue) {
      if (started && AValue == -1) line->Channels()->Delete(line->Channels()->IndexOf(gone));
    });
    ASSERT_TRUE(gone->OutputPin()->Connect(removing.Pin.Get()));
    TRecorder<TRZIntegerSinkPin, int32_t> values;
    ASSERT_TRUE(next->OutputPin()->Connect(values.Pin.Get()));
    int32_t pulses = 0;
    Ref<TRZClockMultiSinkPin> clock = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) { ++pulses; });
    ASSERT_TRUE(event->OutputPin()->Connect(clock.Get()));
    line->Start();
    started = true;
    Tick(11); // the round ends at 0.1 (0.11 summed): the reset removes the first channel
    ASSERT_EQ(line->Channels()->GetCount(), 2);
    EXPECT_EQ(next->OutputPin()->GetValue(), -2) << "back at its start value";
    EXPECT_EQ(values.Snapshot(), (std::vector<int32_t>{-2, 7, -2}));
    EXPECT_EQ(pulses, 1);
    if (!loop) continue;
    Tick(5); // the next round, of 0.05 now
    EXPECT_EQ(pulses, 2) << "re-armed by the reset";
  }
}

TEST_F(TimeLine, AFinishedSplineChannelHoldsItsValue) {
  auto line = Make<TNRTimeLine>();
  auto* real = static_cast<TNRTimeLineRealChannel*>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
  auto* spline = AddPeriod<TNRTimeLineRealCubicSplinePeriod>(real, 0.2, 4);
  spline->SetTension(2);
  auto* longer = static_cast<TNRTimeLineRealChannel*>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
  AddPeriod<TNRTimeLineRealLinearPeriod>(longer, 1, 1);
  TRealRecorder sink;
  ASSERT_TRUE(real->OutputPin()->Connect(sink.Pin.Get()));
  line->Start();
  Tick(60);
  const auto values = sink.Snapshot();
  EXPECT_EQ(values.back(), 4);
  EXPECT_EQ(std::count(values.begin(), values.end(), 4.0), 1);
}

// An Interval that is no number, set or read from a document, lasts no time
// (stored as 0, as a value below 0 is): the periods after it keep their times.
// Reference values from numpy (the time summed in steps of 0.01).
TEST_F(TimeLine, AnIntervalThatIsNoNumberLastsNoTime) {
  const String stored =
      "{\"TNRTimeLine\":{\"Channels\":{\"*\":[{\"TNRTimeLineRealChannel\":{\"Value\":1,\"Periods\":{\"*\":["
      "{\"TNRTimeLineRealLinearPeriod\":{\"Interval\":0.5,\"Value\":5}},"
      "{\"TNRTimeLineRealLinearPeriod\":{\"Interval\":\"NaN\",\"Value\":9}},"
      "{\"TNRTimeLineRealLinearPeriod\":{\"Interval\":0.5,\"Value\":20}}]}}},"
      "{\"TNRTimeLineEventChannel\":{\"Periods\":{\"*\":["
      "{\"TNRTimeLineEventPeriod\":{\"Interval\":0.2}},{\"TNRTimeLineEventPeriod\":{\"Interval\":\"NaN\"}},"
      "{\"TNRTimeLineEventPeriod\":{\"Interval\":0.2}}]}}}]}}}";
  for (bool fromDocument : {false, true}) {
    SCOPED_TRACE(fromDocument ? "read from a document" : "set");
    auto line = Make<TNRTimeLine>();
    if (fromDocument)
      TJsonSerialize::FromJson(TJson::Parse(stored).Get(), line.get());
    else {
      auto* real = static_cast<TNRTimeLineRealChannel*>(line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
      real->SetValue(1);
      AddPeriod<TNRTimeLineRealLinearPeriod>(real, 0.5, 5);
      AddPeriod<TNRTimeLineRealLinearPeriod>(real, std::nan(""), 9);
      AddPeriod<TNRTimeLineRealLinearPeriod>(real, 0.5, 20);
      auto* event = line->Channels()->Add(TNRTimeLineEventChannel::ClassInfo())->GetAllPeriods();
      for (double interval : {0.2, std::nan(""), 0.2})
        static_cast<TNRBasicTimeLinePeriod*>(event->Add(TNRTimeLineEventPeriod::ClassInfo()))->SetInterval(interval);
    }
    ASSERT_EQ(line->Channels()->GetCount(), 2);
    auto* real = static_cast<TNRTimeLineRealChannel*>(line->Channels()->GetItem(0));
    auto* event = static_cast<TNRTimeLineEventChannel*>(line->Channels()->GetItem(1));
    ASSERT_EQ(real->Periods()->GetCount(), 3);
    EXPECT_EQ(real->Periods()->GetItem(1)->Interval(), 0);
    ASSERT_EQ(event->Periods()->GetCount(), 3);
    EXPECT_EQ(event->Periods()->GetItem(1)->Interval(), 0);

    std::vector<std::pair<double, double>> seen;
    TRealRecorder sink([&](const double& AValue) { seen.emplace_back(line->CurrentTime(), AValue); });
    ASSERT_TRUE(real->OutputPin()->Connect(sink.Pin.Get()));
    std::vector<double> pulses;
    Ref<TRZClockMultiSinkPin> clock =
        TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) { pulses.push_back(line->CurrentTime()); });
    ASSERT_TRUE(event->OutputPin()->Connect(clock.Get()));
    line->Start();
    Tick(75);
    ASSERT_FALSE(seen.empty());
    EXPECT_DOUBLE_EQ(seen.back().first, 0.7500000000000004);
    EXPECT_DOUBLE_EQ(seen.back().second, 14.50000000000000977); // the third period half-way, from 9
    ASSERT_EQ(pulses.size(), 3u);
    EXPECT_NEAR(pulses[0], 0.2, 1e-9);
    EXPECT_NEAR(pulses[1], 0.2, 1e-9);
    EXPECT_NEAR(pulses[2], 0.4, 1e-9);
    EXPECT_TRUE(line->Enabled());
  }
}

// ---------------------------------------------------------------------------
// Stored form

// One item of every streamed class: every channel kind with each of its period kinds.
void Fill(TNRTimeLine* ALine) {
  TNRTimeLineChannels* channels = ALine->Channels();
  auto add = [&](TClass AChannel, std::initializer_list<TClass> APeriods, const TValue& AValue) {
    auto* channel = static_cast<TNRTimeLineChannel*>(channels->Add(AChannel));
    double interval = 0.3;
    for (TClass cls : APeriods) {
      auto* period = static_cast<TNRBasicTimeLinePeriod*>(channel->GetAllPeriods()->Add(cls));
      period->SetInterval(interval);
      interval += 0.2;
      if (const TPublishedProperty* value = FindPublishedProperty(cls, "Value")) value->SetValue(period, AValue);
      if (const TPublishedProperty* points = FindPublishedProperty(cls, "Points")) {
        auto* list = static_cast<TCollection*>(points->GetValue(period).AsObject());
        TCollectionItem* point = list->Add();
        FindPublishedProperty(point->ClassType(), "Value")->SetValue(point, AValue);
        FindPublishedProperty(point->ClassType(), "Interval")->SetValue(point, TValue::From(0.25));
      }
    }
    return channel;
  };
  add(TNRTimeLineStringChannel::ClassInfo(), {TNRTimeLineStringValuePeriod::ClassInfo()}, TValue::From(String("text")));
  add(TNRTimeLineEventChannel::ClassInfo(), {TNRTimeLineEventPeriod::ClassInfo()}, TValue());
  add(TNRTimeLineBooleanChannel::ClassInfo(), {TNRTimeLineBooleanValuePeriod::ClassInfo()}, TValue::From(true));
  add(TNRTimeLineAlphaColorChannel::ClassInfo(),
      {TNRTimeLineAlphaColorLinearPeriod::ClassInfo(), TNRTimeLineAlphaColorValuePeriod::ClassInfo(),
       TNRTimeLineAlphaColorCubicSplinePeriod::ClassInfo()},
      TValue::From(uint32_t(0x80FF8040)));
  add(TNRTimeLineColorChannel::ClassInfo(),
      {TNRTimeLineColorLinearPeriod::ClassInfo(), TNRTimeLineColorValuePeriod::ClassInfo(),
       TNRTimeLineColorCubicSplinePeriod::ClassInfo()},
      TValue::From(int32_t(0x4080FF)));
  add(TNRTimeLineSingleChannel::ClassInfo(),
      {TNRTimeLineSingleLinearPeriod::ClassInfo(), TNRTimeLineSingleValuePeriod::ClassInfo(),
       TNRTimeLineSingleCubicSplinePeriod::ClassInfo()},
      TValue::From(3.5f));
  add(TNRTimeLineRealChannel::ClassInfo(),
      {TNRTimeLineRealLinearPeriod::ClassInfo(), TNRTimeLineRealValuePeriod::ClassInfo(),
       TNRTimeLineRealCubicSplinePeriod::ClassInfo()},
      TValue::From(-7.25))
      ->SetName("Position");
  add(TNRTimeLineIntegerChannel::ClassInfo(),
      {TNRTimeLineIntegerLinearPeriod::ClassInfo(), TNRTimeLineIntegerValuePeriod::ClassInfo(),
       TNRTimeLineIntegerCubicSplinePeriod::ClassInfo()},
      TValue::From(int32_t(1000)));
  add(TNRTimeLineDateTimeChannel::ClassInfo(),
      {TNRTimeLineDateTimeLinearPeriod::ClassInfo(), TNRTimeLineDateTimeValuePeriod::ClassInfo(),
       TNRTimeLineDateTimeCubicSplinePeriod::ClassInfo()},
      TValue::From(45000.5));
  add(TNRTimeLineTimeChannel::ClassInfo(),
      {TNRTimeLineTimeLinearPeriod::ClassInfo(), TNRTimeLineTimeValuePeriod::ClassInfo(),
       TNRTimeLineTimeCubicSplinePeriod::ClassInfo()},
      TValue::From(0.75));
  add(TNRTimeLineDateChannel::ClassInfo(),
      {TNRTimeLineDateLinearPeriod::ClassInfo(), TNRTimeLineDateValuePeriod::ClassInfo(),
       TNRTimeLineDateCubicSplinePeriod::ClassInfo()},
      TValue::From(45001.0));
}

// Joins a recording input of kind Sink to AOut when it is a Source.
template <class Source, class Sink, class T>
bool Record(TRZBasicPin* AOut, int32_t AIndex, std::vector<String>& ASeen, std::vector<Ref<TRZBasicPin>>& ASinks) {
  if (!dynamic_cast<Source*>(AOut)) return false;
  Ref<Sink> sink = Sink::Create(nullptr, nullptr, [&ASeen, AIndex](TRZBasicPin*, const T& AValue, bool) {
    std::ostringstream text;
    text << AIndex << ":" << std::setprecision(17) << AValue;
    ASeen.push_back(text.str());
  });
  EXPECT_TRUE(AOut->Connect(sink.Get()));
  ASinks.push_back(Ref<TRZBasicPin>(sink.Get()));
  return true;
}

// What every channel sends over ASteps steps from a start, as text.
std::vector<String> Play(TNRTimeLine* ALine, const std::function<void()>& ATick, int32_t ASteps) {
  ALine->Start();
  std::vector<String> seen;
  std::vector<Ref<TRZBasicPin>> sinks;
  for (int32_t i = 0; i < ALine->Channels()->GetCount(); ++i) {
    TRZBasicPin* out = ALine->Channels()->GetItem(i)->GetOutputPin();
    if (Record<TRZRealSourcePin, TRZRealSinkPin, double>(out, i, seen, sinks) ||
        Record<TRZFloatSourcePin, TRZFloatSinkPin, float>(out, i, seen, sinks) ||
        Record<TRZIntegerSourcePin, TRZIntegerSinkPin, int32_t>(out, i, seen, sinks) ||
        Record<TRZDateTimeSourcePin, TRZDateTimeSinkPin, double>(out, i, seen, sinks) ||
        Record<TRZDateSourcePin, TRZDateSinkPin, double>(out, i, seen, sinks) ||
        Record<TRZTimeSourcePin, TRZTimeSinkPin, double>(out, i, seen, sinks) ||
        Record<TRZColorSourcePin, TRZColorSinkPin, int32_t>(out, i, seen, sinks) ||
        Record<TRZAlphaColorSourcePin, TRZAlphaColorSinkPin, uint32_t>(out, i, seen, sinks) ||
        Record<TRZBoolSourcePin, TRZBoolSinkPin, bool>(out, i, seen, sinks) ||
        Record<TRZStringSourcePin, TRZStringSinkPin, String>(out, i, seen, sinks))
      continue;
    Ref<TRZClockMultiSinkPin> clock =
        TRZClockMultiSinkPin::Create(nullptr, nullptr, [&seen, i](TRZBasicPin*) { seen.push_back(IntToStr(i) + ":tick"); });
    EXPECT_TRUE(out->Connect(clock.Get()));
    sinks.push_back(Ref<TRZBasicPin>(clock.Get()));
  }
  for (int32_t s = 0; s < ASteps; ++s) ATick();
  for (auto& sink : sinks) sink->Disconnect();
  return seen;
}

std::string Jq(const std::string& AJson, const std::string& AFilter) {
  auto file = std::filesystem::temp_directory_path() / ("kv-kinemo-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << AJson;
  std::string command = "jq -r '" + AFilter + "' '" + file.string() + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  std::filesystem::remove(file);
  return out;
}

TEST_F(TimeLine, StoredFormNamesEveryClassAndPlaysTheSame) {
  auto root = Make<TComponent>();
  root->SetName("Form");
  auto* line = TNRTimeLine::Create(root.get());
  line->SetName("TimeLine1");
  Fill(line);
  auto* follower = TNRDrag::Create(root.get());
  follower->SetName("Follower");
  TNRTimeLineChannel* position = line->Channels()->GetItem(6);
  ASSERT_EQ(position->Name(), "Position");
  EXPECT_EQ(RZGetPinLinkName(position->GetOutputPin(), root.get()), "TimeLine1.Position");
  ASSERT_TRUE(position->GetOutputPin()->Connect(follower->InputPin()));
  const std::vector<String> links = RZGetPinLinkNames(position->GetOutputPin());
  EXPECT_EQ(links, std::vector<String>{"Follower.InputPin"});

  const String json = TJsonSerialize::ToJson(line)->ToJson(true);
  ExpectJqAccepts(json);
  std::vector<String> expected;
  for (TClass c : GetRegisteredCollectionItemClasses())
    if (c->ClassName().rfind("TNRTimeLine", 0) == 0) expected.push_back(c->ClassName());
  ASSERT_EQ(expected.size(), 38u);
  std::sort(expected.begin(), expected.end());
  std::vector<String> named;
  std::istringstream lines(Jq(json, "[.. | objects | keys[] | select(startswith(\"TNRTimeLine\"))] | unique | .[]"));
  // Besides the 38: the time line itself and the spline points.
  for (std::string l; std::getline(lines, l);)
    if (l != "TNRTimeLine" && !l.ends_with("CubicSplinePoint")) named.push_back(l);
  EXPECT_EQ(named, expected);

  const std::vector<String> before = Play(line, [&] { Tick(); }, 120);
  line->Free();
  ASSERT_EQ(follower->InputPin()->IsConnected(), false);

  auto* copy = TNRTimeLine::Create(root.get());
  copy->SetName("TimeLine1");
  TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy);
  EXPECT_EQ(TJsonSerialize::ToJson(copy)->ToJson(true), json);
  // The link stored by name finds the channel's pin of the new time line.
  TRZBasicPin* pin = RZFindPinByLinkName("TimeLine1.Position", root.get());
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin, copy->Channels()->GetItem(6)->GetOutputPin());
  EXPECT_TRUE(RZLinkPinByName(pin, links[0]));
  EXPECT_TRUE(pin->IsConnectedTo(follower->InputPin()));
  pin->DisconnectFrom(follower->InputPin());
  EXPECT_EQ(Play(copy, [&] { Tick(); }, 120), before);
  ASSERT_GT(before.size(), 20u);
}

// Assigning a time line's Channels (or one spline period to another) copies
// every channel, period and spline point, and the copy plays the same; the
// spline points refused to be copied, so the assignment raised half-way and
// left the destination with part of its channels.
TEST_F(TimeLine, AssignedChannelsKeepTheirSplinePoints) {
  auto root = Make<TComponent>();
  auto* line = TNRTimeLine::Create(root.get());
  line->SetName("TimeLine1");
  Fill(line);
  auto* follower = TNRDrag::Create(root.get());
  TRZBasicPin* position = line->Channels()->GetItem(6)->GetOutputPin();
  ASSERT_TRUE(position->Connect(follower->InputPin()));
  auto* copy = TNRTimeLine::Create(root.get());
  copy->SetName("TimeLine2");
  copy->Channels()->Add(TNRTimeLineStringChannel::ClassInfo());
  ASSERT_NO_THROW(copy->SetChannels(line->Channels()));
  TRZBasicPin* copiedPosition = copy->Channels()->GetItem(6)->GetOutputPin();
  EXPECT_EQ(copiedPosition->GetName(), "Position");
  EXPECT_FALSE(copiedPosition->IsConnectedTo(follower->InputPin())) << "a copy takes no links";
  position->DisconnectFrom(follower->InputPin());
  const String copied = TJsonSerialize::ToJson(copy)->ToJson(true);
  EXPECT_EQ(Jq(copied, "[.. | objects | .Points? | select(. != null)] | length"), "8\n");
  EXPECT_EQ(copied, TJsonSerialize::ToJson(line)->ToJson(true));
  EXPECT_EQ(Play(copy, [&] { Tick(); }, 120), Play(line, [&] { Tick(); }, 120));

  TOwned<TNRTimeLineColorCubicSplinePeriod> spline(TNRTimeLineColorCubicSplinePeriod::Create());
  spline->Assign(static_cast<TNRTimeLineChannel*>(line->Channels()->GetItem(4))->GetAllPeriods()->GetItem(2));
  ASSERT_EQ(spline->Points()->Count(), 1);
  EXPECT_EQ(spline->Points()->GetItem(0)->Interval(), 0.25);
  EXPECT_EQ(spline->Points()->GetItem(0)->Value(), TColor(0x4080FF));
}

// A spline period's Points given as nothing (a hand-edited document, code
// passing nil) is refused as any owned collection is, and the points stay.
TEST(TimeLineStoredForm, SplinePointsGivenAsNothingAreRefused) {
  struct TCase {
    const char* Channel;
    const char* Period;
    const char* Points;
  };
  const TCase cases[] = {
      {"TNRTimeLineRealChannel", "TNRTimeLineRealCubicSplinePeriod", "TNRTimeLineRealCubicSplinePoints"},
      {"TNRTimeLineColorChannel", "TNRTimeLineColorCubicSplinePeriod", "TNRTimeLineColorCubicSplinePoints"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Period);
    const String json = String("{\"TNRTimeLine\":{\"Channels\":{\"*\":[{\"") + c.Channel +
                        "\":{\"Periods\":{\"*\":[{\"" + c.Period + "\":{\"Points\":null}}]}}}]}}}";
    auto line = Make<TNRTimeLine>();
    String message;
    try {
      TJsonSerialize::FromJson(TJson::Parse(json).Get(), line.get());
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(String("Cannot assign a nil to a ") + c.Points), String::npos) << message;
  }
  TOwned<TNRTimeLineRealCubicSplinePeriod> period(TNRTimeLineRealCubicSplinePeriod::Create());
  period->Points()->Add()->SetValue(4);
  EXPECT_THROW(period->SetPoints(nullptr), EConvertError);
  ASSERT_EQ(period->Points()->Count(), 1);
  EXPECT_EQ(period->Points()->GetItem(0)->Value(), 4);
}

TEST(TimeLineChannels, NamesAreUniqueWithinTheTimeLine) {
  auto line = Make<TNRTimeLine>();
  auto* a = line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo());
  auto* b = line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo());
  auto* c = line->Channels()->Add(TNRTimeLineStringChannel::ClassInfo());
  EXPECT_EQ(a->Name(), "RealChannel1");
  EXPECT_EQ(b->Name(), "RealChannel2");
  EXPECT_EQ(c->Name(), "StringChannel1");
  EXPECT_EQ(b->GetOutputPin()->GetName(), "RealChannel2");
  EXPECT_THROW(b->SetName("realchannel1"), EComponentError);
  EXPECT_EQ(b->Name(), "RealChannel2");
  b->SetName("Height");
  EXPECT_EQ(b->GetOutputPin()->GetName(), "Height");
  // A period class of another kind is refused by a channel's periods.
  EXPECT_EQ(a->GetAllPeriods()->Add(TNRTimeLineDateLinearPeriod::ClassInfo()), nullptr);
  EXPECT_NE(a->GetAllPeriods()->Add(TNRTimeLineRealLinearPeriod::ClassInfo()), nullptr);
}

// A new channel takes the lowest free number of its kind: one freed by a
// deletion, by a rename or by the time line read again; a name read back is
// checked against the channels read before it.
TEST(TimeLineChannels, ANewChannelTakesTheLowestFreeNumber) {
  auto line = Make<TNRTimeLine>();
  TNRTimeLineChannels* channels = line->Channels();
  for (int i = 0; i < 300; ++i) channels->Add(TNRTimeLineRealChannel::ClassInfo());
  ASSERT_EQ(channels->GetItem(299)->Name(), "RealChannel300");
  auto addedName = [&] { return channels->Add(TNRTimeLineRealChannel::ClassInfo())->Name(); };
  channels->Delete(149); // RealChannel150
  channels->Delete(9);   // RealChannel10
  EXPECT_EQ(addedName(), "RealChannel10");
  EXPECT_EQ(addedName(), "RealChannel150");
  EXPECT_EQ(addedName(), "RealChannel301");
  channels->GetItem(0)->SetName("Height"); // RealChannel1 freed
  channels->GetItem(1)->SetName("realchannel302"); // taken ahead of the count, without case
  EXPECT_EQ(addedName(), "RealChannel1");
  EXPECT_EQ(addedName(), "RealChannel2");
  EXPECT_EQ(addedName(), "RealChannel303");
  EXPECT_THROW(channels->GetItem(2)->SetName("HEIGHT"), EComponentError);
  channels->GetItem(0)->SetName("Width");
  EXPECT_NO_THROW(channels->GetItem(2)->SetName("Height"));
  // Read again: the stored names, and the numbering goes on from them.
  const String json = TJsonSerialize::ToJson(line.get())->ToJson(false);
  auto copy = Make<TNRTimeLine>();
  TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy.get());
  EXPECT_EQ(TJsonSerialize::ToJson(copy.get())->ToJson(false), json);
  EXPECT_THROW(copy->Channels()->GetItem(5)->SetName("width"), EComponentError);
  EXPECT_EQ(copy->Channels()->Add(TNRTimeLineRealChannel::ClassInfo())->Name(), "RealChannel3");
  copy->Channels()->Clear();
  EXPECT_EQ(copy->Channels()->Add(TNRTimeLineRealChannel::ClassInfo())->Name(), "RealChannel1");
}

// ---------------------------------------------------------------------------
// Registration

std::vector<String> Names(const std::vector<Ref<IClassCategory>>& ACategories) {
  std::vector<String> names;
  for (const auto& c : ACategories) names.push_back(c->GetName());
  return names;
}

TEST(KinemoRegistration, ToolboxItemCategoriesAndDefaults) {
  NRTimeLine::RegisterPkg();
  NRMass::RegisterPkg();
  NRDrag::RegisterPkg();
  const auto tops = Names(GetRegisteredComponentCategories());
  EXPECT_NE(std::find(tops.begin(), tops.end(), String("Kinemo")), tops.end());
  EXPECT_EQ(GetComponents(TKinemoToolbarCategory::ClassInfo()),
            (std::vector<TClass>{TNRTimeLine::ClassInfo(), TNRMass::ClassInfo(), TNRDrag::ClassInfo()}));
  EXPECT_EQ(Names(GetRegisteredPersistentCollectionTypes(TNRTimeLineChannels::ClassInfo())),
            std::vector<String>{"Values"});
  EXPECT_EQ(Names(GetRegisteredPersistentCollectionTypes(TNRTimeLineRealPeriods::ClassInfo())),
            (std::vector<String>{"Interpolations", ""}));
  // The 38 streamed classes, once each, in their order.
  std::vector<String> items;
  for (TClass c : GetRegisteredCollectionItemClasses())
    if (c->ClassName().rfind("TNRTimeLine", 0) == 0) items.push_back(c->ClassName());
  ASSERT_EQ(items.size(), 38u);
  EXPECT_EQ(items.front(), "TNRTimeLineStringChannel");
  EXPECT_EQ(items[26], "TNRTimeLineDateTimeChannel");
  EXPECT_EQ(items[27], "TNRTimeLineTimeChannel");
  EXPECT_EQ(items.back(), "TNRTimeLineDateCubicSplinePeriod");
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{}) << "a stored wire names a pin by its name";
  ExpectPackageIcons(TNRTimeLine::ClassInfo()->Module());
}

// Every channel and period class has an image in the design tools: its own
// bitmaps (24, 16 and 32 pixels), or, with a parent-image attribute, the very
// image of the real period it names.
TEST(KinemoRegistration, EveryChannelAndPeriodClassHasAnImage) {
  const auto pixels = [](const CXBitmap& AImage) {
    return std::vector<uint8_t>(AImage->Scan0(), AImage->Scan0() + AImage->Stride() * AImage->GetHeight());
  };
  int32_t own = 0, shared = 0;
  for (TClass c : GetRegisteredCollectionItemClasses()) {
    if (c->Module() != TNRTimeLine::ClassInfo()->Module()) continue;
    const String name = UpperCase(c->ClassName());
    SCOPED_TRACE(name);
    const CXBitmap image = GetClassImage(c);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 24);
    EXPECT_EQ(image->GetHeight(), 24);
    if (auto* parent = GetClassAttribute<ParentImageAttribute>(c, true)) {
      ++shared;
      const String source = parent->Category()->ClassName();
      EXPECT_TRUE(source == "TNRTimeLineRealValuePeriod" || source == "TNRTimeLineRealLinearPeriod" ||
                  source == "TNRTimeLineRealCubicSplinePeriod")
          << source;
      const CXBitmap parentImage = GetClassImage(parent->Category());
      ASSERT_TRUE(parentImage);
      EXPECT_EQ(pixels(image), pixels(parentImage));
      continue;
    }
    ++own;
    for (int size : {16, 32}) {
      CXBitmap icon;
      ASSERT_TRUE(GetBMPResImageByName(c->Module(), name + std::to_string(size), icon)) << size;
      EXPECT_EQ(icon->GetWidth(), size);
    }
  }
  // The 38 classes: 11 channels and 8 periods with images of their own, and
  // 19 periods of the other types that reuse the real ones'.
  EXPECT_EQ(own, 19);
  EXPECT_EQ(shared, 19);
}

} // namespace
} // namespace Korvane::Testing
