// The stopwatch, the watchdog, the event components, the generic filter and
// the synchronizer; the owners of a main-thread result queue freed while a
// sender waits for a slot; the package's registration.
#include <cstdio>
#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "FreeOnceTestSupport.h"
#include "HangGuardTestSupport.h"
#include "IconTestSupport.h"
#include "Korvane.Design.Components.h"
#include "PXClockGen.h"
#include "PXEvents.h"
#include "PXMeasurement.h"
#include "PXStopWatch.h"
#include "PulsaryTestSupport.h"
#include "System.Classes.h"
#include "System.KeepAlive.h"
#include "System.SysUtils.h"
#include "PinTestSupport.h"
#include "MainThreadTestSupport.h"
#include "WaitTestSupport.h"
#include "WYDataPins.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane::Testing {
namespace {

struct TResults {
  std::vector<double> Values;
  void Result(TObject*, double AValue) { Values.push_back(AValue); }
};

// ---------------------------------------------------------------------------
// Stopwatch

using StopWatch = TimedTest;

TEST_F(StopWatch, MeasuresOnTheDefaultTimeSource) {
  FTime->AdvanceMs(5000); // time since "boot"
  for (bool precise : {true, false}) {
    auto watch = Make<TPXStopWatch>();
    TRecorder<TRZRealSinkPin, double> out;
    ASSERT_TRUE(watch->OutputPin()->Connect(out.Pin.Get()));
    watch->PrecisionTimer()->SetEnabled(precise);
    // Created running: the marks were taken at creation.
    Step(1500);
    watch->Stop();
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out.Snapshot()[0], 1.5) << (precise ? "performance counter" : "millisecond clock");
    // Started again: a new measurement.
    watch->Start();
    Step(250);
    watch->Start();
    Step(125);
    watch->Stop();
    EXPECT_EQ(out.Snapshot().back(), 0.125);
  }
}

// A stopwatch stopped again (a Stop button pressed twice) sends the time it
// measured again, on every time base: it used to measure on from the old
// start, so a stopped watch showed a time that went on growing.
TEST_F(StopWatch, StoppedAgainItShowsTheTimeItMeasured) {
  struct TCase {
    const char* Name;
    bool Precise;
    bool External;
  };
  for (const TCase& c : {TCase{"performance counter", true, false}, TCase{"millisecond clock", false, false},
                         TCase{"external clock", false, true}}) {
    SCOPED_TRACE(c.Name);
    auto watch = Make<TPXStopWatch>();
    TRecorder<TRZRealSinkPin, double> out;
    ASSERT_TRUE(watch->OutputPin()->Connect(out.Pin.Get()));
    watch->PrecisionTimer()->SetEnabled(c.Precise);
    Ref<TRZClockSourcePin> ticks = TRZClockSourcePin::Create(nullptr, nullptr);
    if (c.External) {
      ASSERT_TRUE(ticks->Connect(watch->ClockPin()));
      ticks->Notify(TRZStartRateOperation::Create(100.0));
    }
    // 300 ms, and 30 ticks at 100 a second.
    watch->Start();
    for (int32_t i = 0; i < 30; ++i) {
      ticks->Clock();
      Step(10);
    }
    watch->Stop();
    for (int32_t i = 0; i < 30; ++i) {
      ticks->Clock(); // while stopped: not counted
      Step(10);
    }
    watch->Stop();
    EXPECT_EQ(out.Snapshot(), (std::vector<double>{0.3, 0.3}));
    // Started again, it measures anew.
    watch->Start();
    for (int32_t i = 0; i < 5; ++i) {
      ticks->Clock();
      Step(10);
    }
    watch->Stop();
    EXPECT_EQ(out.Snapshot().back(), 0.05);
  }
}

// A hand-driven clock that, while shut, holds the stopwatch's worker inside
// its reading until opened again.
class TStallingTimeSource : public TManualTimeSource {
  KV_CLASS_INLINE(TStallingTimeSource, TManualTimeSource)
public:
  int64_t Now() override {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (std::string(name) == "StopWatchThread") {
      std::unique_lock lock(FMutex);
      FWorker = pid_t(syscall(SYS_gettid));
      FHeld = !FOpen;
      FCond.notify_all();
      FCond.wait(lock, [this] { return FOpen; });
      FLeft = FHeld;
      FHeld = false;
    }
    return TManualTimeSource::Now();
  }
  void Shut() {
    std::lock_guard guard(FMutex);
    FOpen = false;
  }
  void Open() {
    std::lock_guard guard(FMutex);
    FOpen = true;
    FCond.notify_all();
  }
  bool WaitHeld() {
    std::unique_lock lock(FMutex);
    return FCond.wait_for(lock, std::chrono::seconds(10), [this] { return FHeld; });
  }
  // Whether the held worker has been let go and sleeps again.
  bool WorkerAsleepAgain() {
    pid_t worker;
    {
      std::lock_guard guard(FMutex);
      if (!FLeft) return false;
      worker = FWorker;
    }
    return KVSleepsOnFutex(worker);
  }

private:
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FOpen = true;
  bool FHeld = false;
  bool FLeft = false;
  pid_t FWorker = 0;
};

TEST_F(StopWatch, AReadingThatTimedOutIsNotTakenForTheNext) {
  Ref<TStallingTimeSource> time(TStallingTimeSource::Create());
  SetDefaultTimeSource(Ref<ITimeSource>(time));
  time->AdvanceMs(5000);
  auto watch = Make<TPXStopWatch>();
  TRecorder<TRZRealSinkPin, double> out;
  ASSERT_TRUE(watch->OutputPin()->Connect(out.Pin.Get()));
  THangGuard guard("a reading after one that timed out", 30000);
  // Asking from a processor other than the worker's: the request is not
  // preempted by the worker's wake-up, as a caller on another core is not.
  cpu_set_t before, others;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
  others = before;
  CPU_CLR(0, &others);
  const bool moved = CPU_COUNT(&others) > 0 && pthread_setaffinity_np(pthread_self(), sizeof others, &others) == 0;
  struct TRestore {
    cpu_set_t* Set;
    bool Moved;
    ~TRestore() {
      if (Moved) pthread_setaffinity_np(pthread_self(), sizeof *Set, Set);
    }
  } restore{&before, moved};
  // The worker is held past the request's wait: the request gives up.
  time->Shut();
  EXPECT_FALSE(watch->PrecisionTimer()->GetAvailable());
  ASSERT_TRUE(time->WaitHeld());
  time->AdvanceMs(1000);
  time->Open(); // the late answer reads 1 s
  ASSERT_TRUE(KVWaitUntil([&] { return time->WorkerAsleepAgain(); })) << "the worker never answered";
  time->AdvanceMs(2000);
  watch->Stop();
  ASSERT_EQ(out.Size(), 1u);
  EXPECT_EQ(out.Snapshot()[0], 3.0) << "the late answer was taken as the stop's reading";
  for (int32_t ms : {250, 500, 125}) {
    watch->Start();
    time->AdvanceMs(ms);
    watch->Stop();
    EXPECT_EQ(out.Snapshot().back(), ms / 1000.0);
  }
}

TEST_F(StopWatch, ExternalClockRateAndStopsWithoutMarks) {
  FTime->AdvanceMs(7000); // time since "boot"
  struct TCase {
    double StartRate;
    double Expected;
  };
  // The seconds are the count divided by the rate as sent (numpy's float64
  // division), also for rates a float holds only roughly or not at all.
  for (const TCase& c : {TCase{100, 2.5}, TCase{0, 250}, TCase{-4, 250}, TCase{0.3, 250 / 0.3},
                         TCase{44100.7, 250 / 44100.7}, TCase{1e39, 250 / 1e39}, TCase{1e-300, 250 / 1e-300}}) {
    auto watch = Make<TPXStopWatch>();
    Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr, nullptr);
    TRecorder<TRZRealSinkPin, double> out;
    ASSERT_TRUE(clock->Connect(watch->ClockPin()));
    ASSERT_TRUE(watch->OutputPin()->Connect(out.Pin.Get()));
    watch->Stop();
    for (int32_t i = 0; i < 10; ++i) clock->Clock(); // stopped: not counted
    clock->Notify(TRZStartRateOperation::Create(c.StartRate));
    watch->Start();
    for (int32_t i = 0; i < 250; ++i) clock->Clock();
    watch->Stop();
    EXPECT_EQ(out.Snapshot().back(), c.Expected) << "start rate " << c.StartRate;
  }
  // In the designer nothing was ever started: a stop sends 0, not the time since boot.
  TOwned<TComponent> form(TComponent::Create(nullptr));
  form->SetDesigning(true);
  TPXStopWatch* designed = TPXStopWatch::Create(form.get());
  TRecorder<TRZRealSinkPin, double> out;
  ASSERT_TRUE(designed->OutputPin()->Connect(out.Pin.Get()));
  designed->Stop();
  EXPECT_EQ(out.Snapshot(), std::vector<double>{0.0});
  EXPECT_FALSE(designed->PrecisionTimer()->GetAvailable());
  EXPECT_EQ(designed->PrecisionTimer()->GetFrequency(), 0);
}

// A stop made while the stopwatch reports its result on the same thread
// (OnResult at once under stNone, or a receiver of OutputPin) ends there: the
// result under way is the one the stops make, on the pin and through OnResult.
// Before, each nested stop reported again, each report stopped again, until
// the stack ran out (the handlers below give up after 100 rounds). A later
// stop reports as ever.
TEST_F(StopWatch, AStopFromItsOwnResultReportsOnce) {
  struct TStopper {
    TPXStopWatch* Watch = nullptr;
    bool Restart = false; // starts it again before the stop (a lap)
    int32_t Calls = 0;
    std::vector<double> Values;
    void Stop() {
      if (++Calls > 100) return;
      if (Restart) Watch->Start();
      Watch->Stop();
    }
    void Result(TObject*, double AValue) {
      Values.push_back(AValue);
      Stop();
    }
  };
  const struct {
    const char* Name;
    bool FromPin; // a receiver of OutputPin stops it, else OnResult
    bool Restart;
  } cases[] = {
      {"OnResult stops it", false, false},
      {"OnResult starts and stops it", false, true},
      {"a receiver of its output stops it", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto watch = Make<TPXStopWatch>();
    watch->SetSynchronizeType(stNone);
    watch->PrecisionTimer()->SetEnabled(false);
    TStopper stopper;
    stopper.Watch = watch.get();
    stopper.Restart = c.Restart;
    TResults results;
    std::vector<double> received;
    Ref<TRZRealSinkPin> sink = TRZRealSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const double& AValue, bool) {
      received.push_back(AValue);
      if (c.FromPin) stopper.Stop();
    });
    ASSERT_TRUE(watch->OutputPin()->Connect(sink.Get()));
    if (c.FromPin) watch->SetOnResult(TWYRealNotifyEvent(&results, &TResults::Result));
    else watch->SetOnResult(TWYRealNotifyEvent(&stopper, &TStopper::Result));
    watch->Start();
    Step(250, false);
    watch->Stop();
    const std::vector<double> once{0.25};
    EXPECT_EQ(c.FromPin ? results.Values : stopper.Values, once) << "OnResult";
    EXPECT_EQ(received, once) << "OutputPin";
    EXPECT_EQ(stopper.Calls, 1);
    EXPECT_FALSE(watch->Enabled());
    // A stop of its own reports again.
    watch->SetOnResult(TWYRealNotifyEvent(&results, &TResults::Result));
    results.Values.clear();
    received.clear();
    stopper.Calls = 100; // the receiver stops no more
    watch->Start();
    Step(125, false);
    watch->Stop();
    EXPECT_EQ(results.Values, std::vector<double>{0.125});
    EXPECT_EQ(received, std::vector<double>{0.125});
    sink = nullptr;
  }
}

// External counts past 2^31 and 2^32 ticks (36 and 72 minutes at 1 MHz),
// reached through the start hook: the seconds stay right.
TEST_F(StopWatch, ExternalCountsPastThirtyTwoBitsStayRight) {
  constexpr double Rate = 1e6;
  for (int64_t from : {int64_t(INT32_MAX) - 1, int64_t(UINT32_MAX) - 1}) {
    auto watch = Make<TPXStopWatch>();
    Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr, nullptr);
    TRecorder<TRZRealSinkPin, double> out;
    ASSERT_TRUE(clock->Connect(watch->ClockPin()));
    ASSERT_TRUE(watch->OutputPin()->Connect(out.Pin.Get()));
    clock->Notify(TRZStartRateOperation::Create(Rate));
    watch->OnExternalCountStart = [from] { return from; };
    watch->Start();
    for (int32_t i = 0; i < 3; ++i) clock->Clock();
    watch->Stop();
    EXPECT_EQ(out.Snapshot().back(), double(from + 3) / Rate) << "counted on from " << from;
  }
}

// A stream source on a lock of its own, which it holds while it sends (as a
// generator does on its clock thread).
class TLockedStream : public TLockComponent {
  KV_CLASS_INLINE(TLockedStream, TLockComponent)
public:
  explicit TLockedStream(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    Out = TWYRZRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), Ref<IBasicLock>(),
                                     [](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                        const Ref<IRZNotifyOperation>&, TRZNotifyState) { return false; });
  }
  void SendLocked() {
    const double samples[4] = {1, 2, 3, 4};
    FLock->ExecuteWrite([&] { Out->SubmitBuffer(TWYRealBuffer::CreateData(samples, 4)->GetDataIntf()); });
  }
  Ref<TWYRZRealSourcePin> Out;
};

// A stream on the stopwatch's clock pin whose wire parts (a rewire while the
// diagram runs) while its sender, holding its own lock, waits for the
// stopwatch's: the stop of the parting wire reaches the stopwatch, which
// answers upstream whether it needs the clock. The answer goes with the
// stopwatch's lock given up, so the waiting buffer goes in and both go on
// (each waited for the other's lock for ever).
TEST(StopWatchWires, PartingAStreamWhoseSenderWaitsForTheStopWatchGoesOn) {
  auto watch = Make<TPXStopWatch>();
  TOwned<TLockedStream> source(TLockedStream::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(watch->ClockPin()));
  std::thread sender;
  ASSERT_TRUE(KVMainThreadStepEnds([&] {
    // Held as the arrival of the parting wire's stop holds it.
    Ref<ILockSection> arrival = watch->Lock()->WriteLock();
    sender = std::thread([&] { source->SendLocked(); });
    ASSERT_TRUE(KVWaitUntil([&] { return watch->Lock()->GetAccess()->HasWaiters(); })) << "the buffer never came";
    source->Out->Disconnect();
  })) << "parting the wire hangs";
  sender.join();
  EXPECT_FALSE(watch->ClockPin()->IsConnected());
}

// A running stream joined to a frequency meter's external clock input (a
// rewire while the diagram runs) while its sender, holding its own lock, waits
// for the meter's: the start the join sends reaches the meter, which answers
// upstream whether it needs the clock. The answer goes with the meter's lock
// given up, so the waiting buffer goes in and both go on (each waited for the
// other's lock for ever).
TEST(ClockedFilterWires, AStartWhileTheSenderWaitsForTheMeterGoesOn) {
  auto meter = Make<TPXFrequencyMeter>();
  TOwned<TLockedStream> source(TLockedStream::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(meter->ExternalClockPin()));
  std::thread sender;
  ASSERT_TRUE(KVMainThreadStepEnds([&] {
    // Held as the arrival of the join's start holds it.
    Ref<ILockSection> arrival = meter->Lock()->WriteLock();
    sender = std::thread([&] { source->SendLocked(); });
    ASSERT_TRUE(KVWaitUntil([&] { return meter->Lock()->GetAccess()->HasWaiters(); })) << "the buffer never came";
    source->Out->NotifyPin(TRZStartSampleRateOperation::Create(1000.0), meter->ExternalClockPin());
  })) << "the start hangs";
  sender.join();
  EXPECT_TRUE(meter->ExternalClockPin()->IsConnected());
}

TEST(StopWatchWorker, RunsOnProcessorZeroOnly) {
  auto watch = Make<TPXStopWatch>();
  EXPECT_TRUE(watch->PrecisionTimer()->GetAvailable());
  EXPECT_EQ(watch->PrecisionTimer()->GetFrequency(), 1000000000);
  std::string allowed;
  DIR* dir = opendir("/proc/self/task");
  ASSERT_NE(dir, nullptr);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string base = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(base + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name != "StopWatchThread") continue;
    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Cpus_allowed_list:", 0) == 0) allowed = line.substr(line.find_first_not_of(" \t", 18));
  }
  closedir(dir);
  EXPECT_EQ(allowed, "0");
}

// ---------------------------------------------------------------------------
// Watchdog

struct TTimerEvents {
  int32_t Expiries = 0;
  void Timer(TObject*) { ++Expiries; }
};

using WatchDog = TimedTest;

TEST_F(WatchDog, ExpiresOnlyWhenTheTicksStop) {
  for (bool repeating : {false, true}) {
    TTimerEvents events;
    TTickCounter expiries;
    auto clock = Make<TPXClockGen>();
    auto dog = Make<TPXWatchDogTimer>();
    dog->SetOnTimer(TNotifyEvent(&events, &TTimerEvents::Timer));
    dog->SetRepeating(repeating);
    ASSERT_TRUE(dog->ClockOutputPin()->Connect(expiries.Pin.Get()));
    ASSERT_TRUE(clock->OutputPin()->Connect(dog->ClockInputPin()));
    clock->SetMode(tcmRelaxedTime);
    clock->SetRate(2); // a tick every 500 ms
    clock->Start();
    Step(3000);
    EXPECT_EQ(events.Expiries, 0);
    EXPECT_TRUE(dog->ActiveOutputPin()->GetValue());
    clock->Stop(); // the last tick was at 3000 ms
    Step(999);
    EXPECT_EQ(events.Expiries, 0);
    Step(1);
    EXPECT_EQ(events.Expiries, 1);
    EXPECT_FALSE(dog->ActiveOutputPin()->GetValue());
    Step(2000);
    EXPECT_EQ(events.Expiries, repeating ? 3 : 1);
    EXPECT_EQ(expiries.Ticks.load(), events.Expiries);
    // Disabled: neither armed nor expiring.
    dog->SetEnabled(false);
    dog->Reset();
    Step(3000);
    EXPECT_EQ(events.Expiries, repeating ? 3 : 1);
  }
}

// An expiry that fell due while the main thread was busy, and a tick (or an
// edit of Interval) re-armed the watchdog before the expiry ran there: the
// wait starts anew, so the stale expiry is dropped and the watchdog expires a
// whole Interval after the re-arming.
TEST_F(WatchDog, ReArmedWhileAnExpiryWaitsForTheMainThreadItDoesNotExpire) {
  for (const char* rearm : {"Reset", "Interval"}) {
    SCOPED_TRACE(rearm);
    TTimerEvents events;
    auto dog = Make<TPXWatchDogTimer>();
    dog->SetOnTimer(TNotifyEvent(&events, &TTimerEvents::Timer));
    dog->SetInterval(100);
    dog->Reset();
    Step(100, false); // due: the expiry waits in the main-thread queue
    if (std::string(rearm) == "Reset") dog->Reset();
    else dog->SetInterval(150);
    const int32_t wait = std::string(rearm) == "Reset" ? 100 : 150;
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(events.Expiries, 0);
    EXPECT_TRUE(dog->ActiveOutputPin()->GetValue());
    Step(wait - 1);
    EXPECT_EQ(events.Expiries, 0);
    Step(1);
    EXPECT_EQ(events.Expiries, 1);
    EXPECT_FALSE(dog->ActiveOutputPin()->GetValue());
  }
}

// The watchdog is disabled on another thread while its expiry, due and past
// the timer's own check, waits on the main thread for the watchdog's lock
// (held by that thread): the disable comes first, so the expiry is none. It
// sent its tick and called OnTimer after the disable. A wait the disable's
// stop section refused shows nothing (the expiry never got the lock): such a
// round is made again, until one where the expiry still waits once the
// disable is over.
TEST_F(WatchDog, DisabledWhileADueExpiryWaitsForItsLockItDoesNotExpire) {
  std::string unseen;
  for (bool repeating : {false, true}) {
    SCOPED_TRACE(repeating ? "repeating" : "once");
    bool shown = false;
    for (int32_t round = 0; round < 200 && !shown; ++round) {
      TTimerEvents events;
      TTickCounter expiries;
      auto dog = Make<TPXWatchDogTimer>();
      dog->SetOnTimer(TNotifyEvent(&events, &TTimerEvents::Timer));
      dog->SetRepeating(repeating);
      dog->SetInterval(100);
      ASSERT_TRUE(dog->ClockOutputPin()->Connect(expiries.Pin.Get()));
      dog->Reset();
      auto* lock = dynamic_cast<TBasicLockChangeNotifyLock*>(dog->Lock()->GetInstance());
      ASSERT_NE(lock, nullptr);
      std::atomic<bool> held{false}, waited{false}, stillWaits{false};
      std::thread other([&] {
        Ref<ILockSection> hold = dog->Lock()->WriteLock();
        held = true;
        // The main thread waits for this hold inside the expiry.
        waited = KVWaitUntil([&] { return lock->HasWaiters(); });
        dog->SetEnabled(false);
        // Still waiting now, the expiry is no longer refused: it takes the lock next.
        stillWaits = lock->HasWaiters();
        hold = nullptr;
      });
      if (!KVWaitUntil([&] { return held.load(); })) {
        other.join();
        FAIL() << "the other thread never held the lock";
      }
      {
        const THangGuard guard("a watchdog's expiry waiting for a disable on another thread");
        Step(100, false); // due: the expiry waits in the main-thread queue
        ProcessMainThreadExecuteQueueAll();
      }
      other.join();
      ASSERT_TRUE(waited.load()) << "the expiry never waited for the lock";
      Step(300);
      EXPECT_FALSE(dog->Enabled());
      EXPECT_FALSE(dog->ActiveOutputPin()->GetValue());
      if (!stillWaits.load()) continue;
      shown = true;
      EXPECT_EQ(events.Expiries, 0) << "OnTimer after the disable";
      EXPECT_EQ(expiries.Ticks.load(), 0) << "an expiry's tick after the disable";
    }
    if (!shown) unseen += repeating ? " repeating" : " once";
  }
  // The case needs the waiting expiry to wake only after the disable: where
  // it always wakes inside it (and is refused), as under ThreadSanitizer on a
  // quiet machine, it does not arise.
  if (!unseen.empty()) GTEST_SKIP() << "no expiry still waited once the disable was over:" << unseen;
}

// The expiry's tick goes out with the lock given up, as a clock's tick does:
// a tick coming round a loop of wires into the watchdog on another thread
// while the expiry's tick is on its way (holding, say, a relaying clock's
// lock) gets in and re-arms it (the expiry held the lock over the tick, and
// the two threads waited for each other for ever). The receiver waits for
// that tick with a time-out, as its lock would.
TEST_F(WatchDog, ATickUpALoopOnAnotherThreadWhileTheExpiryGoesDownIsTaken) {
  TTimerEvents events;
  auto dog = Make<TPXWatchDogTimer>();
  dog->SetOnTimer(TNotifyEvent(&events, &TTimerEvents::Timer));
  dog->SetInterval(100);
  Ref<TRZClockSourcePin> round(TRZClockSourcePin::Create(nullptr));
  ASSERT_TRUE(round->Connect(dog->ClockInputPin()));
  std::atomic<bool> ticked{false};
  std::future<void> ticking;
  Ref<TRZClockMultiSinkPin> receiver(TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) {
    if (ticking.valid()) return;
    ticking = std::async(std::launch::async, [&] {
      round->Clock(1);
      ticked = true;
    });
    ticking.wait_for(std::chrono::seconds(5));
  }));
  ASSERT_TRUE(dog->ClockOutputPin()->Connect(receiver.Get()));
  dog->Reset();
  Step(100);
  EXPECT_EQ(events.Expiries, 1);
  EXPECT_TRUE(ticked) << "the tick got in while the expiry's tick went down";
  if (ticking.valid()) ticking.wait();
  EXPECT_TRUE(dog->ActiveOutputPin()->GetValue()) << "re-armed by the tick";
  dog->SetEnabled(false);
  round->Disconnect();
  receiver->Disconnect();
}

// Interval set again to the value it has (code that applies its settings
// while the watchdog runs) leaves the timer's wait as it is, and so the
// expiry: it still comes an Interval after the last tick.
TEST_F(WatchDog, IntervalSetToItsOwnValueWhileArmedKeepsTheExpiry) {
  TTimerEvents events;
  auto dog = Make<TPXWatchDogTimer>();
  dog->SetOnTimer(TNotifyEvent(&events, &TTimerEvents::Timer));
  dog->SetInterval(100);
  dog->Reset();
  for (int32_t i = 0; i < 3; ++i) {
    Step(30);
    dog->SetInterval(100);
  }
  Step(9); // 99 ms after the tick
  EXPECT_EQ(events.Expiries, 0);
  Step(1);
  EXPECT_EQ(events.Expiries, 1);
  EXPECT_FALSE(dog->ActiveOutputPin()->GetValue());
  // Kept setting, a repeating watchdog still expires every Interval.
  dog->SetRepeating(true);
  dog->Reset();
  for (int32_t i = 0; i < 10; ++i) {
    Step(50);
    dog->SetInterval(100);
  }
  EXPECT_EQ(events.Expiries, 1 + 5);
}

// ---------------------------------------------------------------------------
// Event components

struct TNotifyEvents {
  std::atomic<int32_t> Calls{0};
  std::atomic<bool> OnMain{false};
  void Notify(TObject*) {
    ++Calls;
    OnMain = IsMainThread();
  }
};

using MainThreadEvent = TimedTest;

TEST_F(MainThreadEvent, BlockingBehindARelaxedClockRunsAtOnce) {
  TNotifyEvents events;
  TTickCounter out;
  auto clock = Make<TPXClockGen>();
  auto event = Make<TPXMainThreadEvent>();
  event->SetBlocking(true);
  event->SetOnNotify(TNotifyEvent(&events, &TNotifyEvents::Notify));
  ASSERT_TRUE(clock->OutputPin()->Connect(event->ClockInputPin()));
  ASSERT_TRUE(event->ClockOutputPin()->Connect(out.Pin.Get()));
  clock->SetMode(tcmRelaxedTime);
  clock->SetRate(100);
  clock->Start();
  {
    THangGuard guard("a blocking main-thread event ticked on the main thread");
    Step(100);
  }
  clock->Stop();
  EXPECT_EQ(events.Calls.load(), 10);
  EXPECT_TRUE(events.OnMain.load());
  EXPECT_EQ(out.Ticks.load(), 10);
  // Ticked from another thread the event still runs on the main thread.
  Ref<TRZClockSourcePin> source = TRZClockSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(event->ClockInputPin()));
  event->SetBlocking(false);
  std::thread([&] { source->Clock(); }).join();
  EXPECT_EQ(events.Calls.load(), 10);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(events.Calls.load(), 11);
  EXPECT_TRUE(events.OnMain.load());
  // Disabled: nothing.
  event->SetEnabled(false);
  source->Clock();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(events.Calls.load(), 11);
}

// A blocking main-thread event ticked from a worker, and the main thread
// setting a property of the clock ticking it before the firing has run (the
// user edits the clock while the diagram runs): the worker holds the clock's
// lock while it waits for the firing, the main thread waits for that lock. The
// worker stops waiting once the main thread waits for it; the firing runs on
// the next drain.
TEST_F(MainThreadEvent, ABlockingTickerGoesOnWhenTheMainThreadWaitsForItsClock) {
  TNotifyEvents events;
  TTickCounter out;
  auto clock = Make<TPXClockGen>();
  auto event = Make<TPXMainThreadEvent>();
  event->SetBlocking(true);
  event->SetOnNotify(TNotifyEvent(&events, &TNotifyEvents::Notify));
  clock->SetMode(tcmExternal);
  ASSERT_TRUE(clock->OutputPin()->Connect(event->ClockInputPin()));
  ASSERT_TRUE(event->ClockOutputPin()->Connect(out.Pin.Get()));
  clock->Start();
  THangGuard guard("the main thread setting the rate of a clock whose ticker waits for it");
  std::atomic<bool> returned{false};
  std::thread ticker([&] {
    clock->Pump();
    returned = true;
  });
  ASSERT_TRUE(KVWaitUntil([] { return MainThreadExecutePending() > 0; })) << "the firing was never queued";
  clock->SetRate(5);
  ticker.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(clock->Rate(), 5);
  EXPECT_EQ(events.Calls.load(), 0);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(events.Calls.load(), 1);
  EXPECT_TRUE(events.OnMain.load());
  EXPECT_EQ(out.Ticks.load(), 1);
  clock->Stop();
}

// A blocking event freed on the main thread while a worker's tick waits for
// its firing (the user deletes the component of a running diagram): the
// ticker, released by the destruction, is held where it resumes until the
// destruction has either ended or waits for it. Freed first, the event was
// used by the ticker afterwards (its list of waiting tickers).
TEST_F(MainThreadEvent, FreedWhileATickerWaitsTheTickerGoesOnBeforeItIsFreed) {
  TPXMainThreadEvent* event = TPXMainThreadEvent::Create(nullptr);
  TNotifyEvents events;
  event->SetBlocking(true);
  event->SetOnNotify(TNotifyEvent(&events, &TNotifyEvents::Notify));
  Ref<TRZClockSourcePin> source = TRZClockSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(event->ClockInputPin()));
  const int64_t destroyerId = KVThreadId();
  std::atomic<bool> freed{false}, resumed{false}, returned{false};
  event->OnTickerResumes = [&] {
    resumed = true;
    KVWaitUntil([&] { return freed.load() || KVSleepsOnFutex(destroyerId); });
  };
  THangGuard guard("freeing a blocking event whose ticker waits");
  std::thread ticker([&] {
    source->Clock();
    returned = true;
  });
  ASSERT_TRUE(KVWaitUntil([] { return MainThreadExecutePending() > 0; })) << "the firing was never queued";
  event->Free();
  freed = true;
  ticker.join();
  EXPECT_TRUE(resumed.load());
  EXPECT_TRUE(returned.load());
  // The firing that never ran was dropped with the event.
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(events.Calls.load(), 0);
}

// Holds OnNotify until released; sets a property of its own component on the way.
struct TGate {
  std::mutex Mutex;
  std::condition_variable Cond;
  bool Open = false;
  std::atomic<bool> Entered{false};
  TPXThreadEvent* Owner = nullptr;
  void Notify(TObject*) {
    Entered = true;
    Owner->SetOnNotify(Owner->OnNotify()); // takes the component's lock
    Owner->SetBlocking(true);
    std::unique_lock lock(Mutex);
    Cond.wait(lock, [this] { return Open; });
  }
  void Release() {
    {
      std::lock_guard guard(Mutex);
      Open = true;
    }
    Cond.notify_all();
  }
};

TEST(ThreadEvent, BlockingHoldsTheTickerUntilTheEventReturns) {
  TGate gate;
  auto event = Make<TPXThreadEvent>();
  gate.Owner = event.get();
  event->SetBlocking(true);
  event->SetOnNotify(TNotifyEvent(&gate, &TGate::Notify));
  Ref<TRZClockSourcePin> source = TRZClockSourcePin::Create(nullptr, nullptr);
  TTickCounter out;
  ASSERT_TRUE(source->Connect(event->ClockInputPin()));
  ASSERT_TRUE(event->ClockOutputPin()->Connect(out.Pin.Get()));
  THangGuard guard("a blocking thread event whose handler sets its own property");
  std::atomic<bool> returned{false};
  std::atomic<int64_t> tickerId{0};
  std::thread ticker([&] {
    tickerId = KVThreadId();
    source->Clock();
    returned = true;
  });
  ASSERT_TRUE(KVWaitUntil([&] { return gate.Entered.load(); }));
  // The ticker either waits for the handler (asleep on the event's wait) or has gone on.
  ASSERT_TRUE(KVWaitUntil([&] { return returned.load() || KVSleepsOnFutex(tickerId); }));
  EXPECT_FALSE(returned.load()) << "the ticker went on before the event returned";
  gate.Release();
  ticker.join();
  EXPECT_EQ(out.Ticks.load(), 1);
  event->SetPriority(tpLower);
  EXPECT_EQ(event->Priority(), tpLower);
}

TEST(ThreadEvent, DestructionReleasesAWaitingTicker) {
  TPXThreadEvent* event = TPXThreadEvent::Create(nullptr);
  TGate gate;
  gate.Owner = event;
  event->SetBlocking(true);
  event->SetOnNotify(TNotifyEvent(&gate, &TGate::Notify));
  Ref<TRZClockSourcePin> source = TRZClockSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(event->ClockInputPin()));
  THangGuard guard("destroying a thread event with a waiting ticker");
  std::atomic<bool> returned{false};
  std::thread ticker([&] {
    source->Clock();
    returned = true;
  });
  ASSERT_TRUE(KVWaitUntil([&] { return gate.Entered.load(); }));
  std::thread destroyer([&] { event->Free(); });
  // The ticker is let go before the event's handler ends.
  EXPECT_TRUE(KVWaitUntil([&] { return returned.load(); }, std::chrono::milliseconds(5000)));
  gate.Release();
  destroyer.join();
  ticker.join();
}

// The main thread ticks a blocking thread event whose firing ticks a blocking
// main-thread event (a relaxed clock before the two): the main thread waits
// for the thread event's thread, which waits for the main thread. The thread
// event's thread goes on once the main thread waits for it; the main-thread
// firing runs on the next drain.
TEST_F(MainThreadEvent, TickedByABlockingThreadEventTheMainThreadIsNotWaitedFor) {
  auto threadEvent = Make<TPXThreadEvent>();
  auto mainEvent = Make<TPXMainThreadEvent>();
  TNotifyEvents events;
  TTickCounter out;
  threadEvent->SetBlocking(true);
  mainEvent->SetBlocking(true);
  mainEvent->SetOnNotify(TNotifyEvent(&events, &TNotifyEvents::Notify));
  Ref<TRZClockSourcePin> source = TRZClockSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(threadEvent->ClockInputPin()));
  ASSERT_TRUE(threadEvent->ClockOutputPin()->Connect(mainEvent->ClockInputPin()));
  ASSERT_TRUE(mainEvent->ClockOutputPin()->Connect(out.Pin.Get()));
  {
    THangGuard guard("the main thread ticking a blocking thread event before a blocking main-thread event");
    source->Clock();
  }
  EXPECT_EQ(events.Calls.load(), 0);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(events.Calls.load(), 1);
  EXPECT_TRUE(events.OnMain.load());
  EXPECT_EQ(out.Ticks.load(), 1);
}

// Disables its own event component in OnNotify; the first call waits (bounded)
// until the test has queued the firings behind it.
struct TDisablingHandler {
  TPXBasicEventTimingFilter* Owner = nullptr;
  std::atomic<int32_t> Calls{0};
  std::atomic<bool> Queued{true};
  void Notify(TObject*) {
    ++Calls;
    EXPECT_TRUE(KVWaitUntil([this] { return Queued.load(); })) << "the later firings were never queued";
    Owner->SetEnabled(false);
  }
};

// Firings queued while the event was enabled, and not started when it is
// disabled (from its own OnNotify, or by the main thread before they run),
// run no more: no OnNotify, no output tick; a blocking ticker still goes on.
// The firing that disabled it ends with its tick.
TEST(EventComponents, FiringsQueuedBeforeADisableDoNotRun) {
  const struct {
    const char* Name;
    bool Thread;   // a thread event, else a main-thread event
    bool Blocking; // each of two workers ticks once, else one worker ticks twice
    bool ByMain;   // the main thread disables it, else its first OnNotify
  } cases[] = {
      {"main-thread event, OnNotify disables", false, false, false},
      {"main-thread event, blocking tickers, OnNotify disables", false, true, false},
      {"main-thread event, the main thread disables", false, false, true},
      {"thread event, OnNotify disables", true, false, false},
      {"thread event, blocking tickers, OnNotify disables", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDisablingHandler handler;
    TNotifyEvents plain;
    TTickCounter out;
    TPXBasicEventTimingFilter* created = nullptr;
    if (c.Thread) created = TPXThreadEvent::Create(nullptr);
    else created = TPXMainThreadEvent::Create(nullptr);
    TOwned<TPXBasicEventTimingFilter> event(created);
    handler.Owner = event.get();
    handler.Queued = !c.Thread; // a main-thread event's firings wait for the drain below
    event->SetBlocking(c.Blocking);
    if (c.ByMain) event->SetOnNotify(TNotifyEvent(&plain, &TNotifyEvents::Notify));
    else event->SetOnNotify(TNotifyEvent(&handler, &TDisablingHandler::Notify));
    Ref<TRZClockSourcePin> sources[2] = {TRZClockSourcePin::Create(nullptr, nullptr),
                                         TRZClockSourcePin::Create(nullptr, nullptr)};
    for (const Ref<TRZClockSourcePin>& source : sources) ASSERT_TRUE(source->Connect(event->ClockInputPin()));
    ASSERT_TRUE(event->ClockOutputPin()->Connect(out.Pin.Get()));
    const THangGuard guard("an event component disabled while firings wait");
    std::atomic<int32_t> returned{0};
    std::vector<std::thread> tickers;
    if (c.Blocking) {
      for (const Ref<TRZClockSourcePin>& source : sources)
        tickers.emplace_back([&, source] {
          source->Clock();
          ++returned;
        });
    } else {
      tickers.emplace_back([&] {
        sources[0]->Clock();
        sources[0]->Clock();
        returned = 2;
      });
    }
    if (c.Thread) {
      // Both firings handed to the processing thread: the second waits behind
      // the first, whose OnNotify waits for this.
      if (!c.Blocking) {
        ASSERT_TRUE(KVWaitUntil([&] { return returned.load() == 2; }));
      } else {
        ASSERT_TRUE(KVWaitUntil([&] { return handler.Calls.load() == 1; }));
        // The second ticker waits for its firing, or has not reached the event yet.
        auto* thread =
            static_cast<TProcessingThread*>(static_cast<TPXThreadEvent*>(event.get())->ProcessingThread()->GetInstance());
        ASSERT_TRUE(KVWaitUntil([&] { return thread->Pending() > 0; }));
      }
      handler.Queued = true;
    } else {
      ASSERT_TRUE(KVWaitUntil([] { return MainThreadExecutePending() >= 2; })) << "the firings were never queued";
      if (c.ByMain) event->SetEnabled(false);
    }
    ASSERT_TRUE(KVWaitUntil([&] { return returned.load() == 2; }, [] { ProcessMainThreadExecuteQueueAll(); }))
        << "a ticker waits for a firing that does not run";
    for (std::thread& ticker : tickers) ticker.join();
    // Whatever the processing thread was handed has run.
    if (c.Thread) static_cast<TPXThreadEvent*>(event.get())->ProcessingThread()->ProcessBlocking([] {});
    ProcessMainThreadExecuteQueueAll();
    EXPECT_FALSE(event->Enabled());
    EXPECT_EQ(handler.Calls.load() + plain.Calls.load(), c.ByMain ? 0 : 1) << "OnNotify after the disable";
    EXPECT_EQ(out.Ticks.load(), c.ByMain ? 0 : 1) << "an output tick after the disable";
  }
}

// Two tickers on one blocking event: each firing wakes its own ticker, so
// neither is left waiting for a wake-up the other one took or reset.
// A stopwatch timing a clock through an event component divides by the
// clock's rate: the event passes the start-rate operation on with the ticks.
// It passed none, so the stopwatch took its ticks for seconds.
TEST(EventComponents, AStopWatchBehindAnEventTakesTheClocksRate) {
  struct TCase {
    const char* Name;
    std::function<TPXBasicEventTimingFilter*()> Make;
  };
  const TCase cases[] = {{"thread event", [] { return TPXThreadEvent::Create(nullptr); }},
                         {"main-thread event", [] { return TPXMainThreadEvent::Create(nullptr); }}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TPXBasicEventTimingFilter> event(c.Make());
    auto watch = Make<TPXStopWatch>();
    Ref<TRZClockSourcePin> source = TRZClockSourcePin::Create(nullptr, nullptr);
    TTickCounter passed;
    TRecorder<TRZRealSinkPin, double> seconds;
    ASSERT_TRUE(source->Connect(event->ClockInputPin()));
    ASSERT_TRUE(event->ClockOutputPin()->Connect(watch->ClockPin()));
    ASSERT_TRUE(event->ClockOutputPin()->Connect(passed.Pin.Get()));
    ASSERT_TRUE(watch->OutputPin()->Connect(seconds.Pin.Get()));
    source->Notify(TRZStartRateOperation::Create(100.0));
    watch->Start();
    for (int32_t i = 0; i < 30; ++i) source->Clock();
    ASSERT_TRUE(KVWaitUntil([&] { return passed.Ticks.load() == 30; }, [] { ProcessMainThreadExecuteQueueAll(); }));
    watch->Stop();
    ASSERT_EQ(seconds.Size(), 1u);
    EXPECT_EQ(seconds.Snapshot()[0], 0.3);
  }
}

TEST(ThreadEvent, TwoTickersOnOneBlockingEventBothGoOn) {
  constexpr int32_t PerTicker = 20000;
  TPXThreadEvent* event = TPXThreadEvent::Create(nullptr);
  event->SetBlocking(true);
  TTickCounter out;
  ASSERT_TRUE(event->ClockOutputPin()->Connect(out.Pin.Get()));
  Ref<TRZClockSourcePin> sources[2] = {TRZClockSourcePin::Create(nullptr, nullptr),
                                       TRZClockSourcePin::Create(nullptr, nullptr)};
  std::atomic<int32_t> fired[2] = {0, 0};
  std::atomic<bool> quit{false};
  std::vector<std::thread> tickers;
  for (int32_t t = 0; t < 2; ++t) {
    ASSERT_TRUE(sources[t]->Connect(event->ClockInputPin()));
    tickers.emplace_back([&, t] {
      for (int32_t i = 0; i < PerTicker && !quit.load(); ++i) {
        sources[t]->Clock();
        fired[t].fetch_add(1);
      }
    });
  }
  // Bounded on progress: a ticker that stops advancing for the bound is stuck.
  auto total = [&] { return fired[0].load() + fired[1].load(); };
  bool stuck = false;
  while (total() < 2 * PerTicker && !stuck) {
    const int32_t before = total();
    stuck = !KVWaitUntil([&] { return total() != before; }, std::chrono::milliseconds(5000));
  }
  EXPECT_FALSE(stuck) << "a ticker waits for ever after " << fired[0].load() << " and " << fired[1].load()
                      << " firings";
  // Destruction releases a stuck ticker.
  quit = true;
  event->Free();
  for (std::thread& ticker : tickers) ticker.join();
  if (!stuck) {
    EXPECT_EQ(out.Ticks.load(), 2 * PerTicker);
  }
}

// ---------------------------------------------------------------------------
// Generic filter and synchronizer

struct TFilterEvents {
  std::vector<String> Log;
  int32_t Calls = 0;
  bool OffMain = false;
  void Start(TObject*) { Log.push_back("start"); }
  void Stop(TObject*) { Log.push_back("stop"); }
  void Process(TObject*, bool& ASend) {
    ASend = ++Calls % 2 == 0; // every other tick passes
    OffMain = OffMain || !IsMainThread();
  }
};

TEST(GenericFilter, HandlerChoosesTheTicksThatPassAndSynchronizeTypeIsHonoured) {
  for (TWYSynchronizeType sync : {stNone, stQueue}) {
    TFilterEvents events;
    TTickCounter out;
    auto filter = Make<TPXGenericFilter>();
    Ref<TRZClockSourcePin> source = TRZClockSourcePin::Create(nullptr, nullptr);
    ASSERT_TRUE(source->Connect(filter->ClockInputPin()));
    ASSERT_TRUE(filter->ClockOutputPin()->Connect(out.Pin.Get()));
    for (int32_t i = 0; i < 2; ++i) source->Clock();
    EXPECT_EQ(out.Ticks.load(), 2) << "no handler: every tick passes";
    filter->SetSynchronizeType(sync);
    filter->SetOnStart(TNotifyEvent(&events, &TFilterEvents::Start));
    filter->SetOnStop(TNotifyEvent(&events, &TFilterEvents::Stop));
    filter->SetOnProcessData(TPXProcessNotify(&events, &TFilterEvents::Process));
    source->Notify(TRZStartOperation::Create());
    std::thread([&] {
      for (int32_t i = 0; i < 6; ++i) source->Clock();
    }).join();
    source->Notify(TRZStopOperation::Create());
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(out.Ticks.load(), 5);
    EXPECT_EQ(events.Calls, 6);
    EXPECT_EQ(events.OffMain, sync == stNone);
    EXPECT_EQ(events.Log, (std::vector<String>{"start", "stop"}));
  }
}

TEST(Synchronize, SendsTheLatestDataPerTickAndPassesStartAndStop) {
  std::vector<String> seen;
  Ref<TWYRZUniversalSinkPin> out = TWYRZUniversalSinkPin::Create(
      nullptr, nullptr,
      [&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
          TRZNotifyState) {
        if (auto* v = RZOperationAs<TRZTypedSuppliedOperation<int32_t>>(AOperation)) seen.push_back(IntToStr(v->Value));
        else if (RZIsOperation<TRZStartOperation>(AOperation)) seen.push_back("start");
        else if (RZIsOperation<TRZStopOperation>(AOperation)) seen.push_back("stop");
        return TRZNotifyResult(false);
      });
  auto sync = Make<TPXSynchronize>();
  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr, nullptr);
  Ref<TRZIntegerSourcePin> data = TRZIntegerSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(clock->Connect(sync->ClockInputPin()));
  ASSERT_TRUE(data->Connect(sync->InputPin()));
  ASSERT_TRUE(sync->OutputPin()->Connect(out.Get()));
  data->Notify(TRZStartOperation::Create());
  data->Send(1);
  data->Send(2);
  EXPECT_EQ(seen, std::vector<String>{"start"});
  clock->Clock();
  clock->Clock(); // nothing new came
  data->Send(3);
  clock->Clock();
  sync->SetEnabled(false);
  data->Send(4);
  clock->Clock();
  data->Notify(TRZStopOperation::Create());
  EXPECT_EQ(seen, (std::vector<String>{"start", "2", "3", "stop"}));
  sync = nullptr;
}

// A stream source sends its stop as the wire parts: freeing the filter parts
// its input's wire after its output went, and the stop raised inside the
// destructor (ending the program) when it reached the filter.
TEST(Synchronize, FreedWithAStreamOnItsInputItPartsTheWire) {
  Ref<TWYRZUniversalSourcePin> data = TWYRZUniversalSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
  auto sync = Make<TPXSynchronize>();
  ASSERT_TRUE(data->Connect(sync->InputPin()));
  sync = nullptr;
  EXPECT_FALSE(data->IsConnected());
}

TEST(Synchronize, UnconnectedInputAnswersAStreamQuery) {
  auto sync = Make<TPXSynchronize>();
  std::vector<String> seen;
  Ref<TWYRZUniversalSinkPin> sink = TWYRZUniversalSinkPin::Create(
      nullptr, nullptr,
      [&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
          TRZNotifyState) {
        seen.push_back(AOperation->GetInstance()->ClassName());
        return TRZNotifyResult(false);
      });
  ASSERT_TRUE(sync->OutputPin()->Connect(sink.Get()));
  sink->Notify(TRZQueryStreamOperation::Create());
  EXPECT_EQ(seen, std::vector<String>{"TRZIgnoreStreamOperation"});
}

// ---------------------------------------------------------------------------
// Components freed by their own handlers

// The state of a handler that frees its own component, with the handlers of
// the timing components' events.
struct TFreeingHandler : TKVFreeOnce<TLockComponent> {
  void Process(TObject*, bool&) { Free(); }
  void Counted(TObject*, int64_t) { Free(); }
  void Timed(TObject*, double) { Free(); }
};

// OnNotify frees its own event component: a main-thread event ticked from
// another thread (queued), or on the main thread (at once), and a thread
// event on its processing thread, each plain and blocking. Its call is the
// last the component makes: no output tick, the ticker goes on, and the
// second tick (queued behind, or sent after) reaches nothing.
TEST(EventComponents, AnOnNotifyThatFreesItsOwnComponentEndsIt) {
  const struct {
    const char* Name;
    bool Thread;     // a thread event, else a main-thread event
    bool FromWorker; // ticked from another thread, else from the main thread
  } cases[] = {
      {"main-thread event ticked from a worker", false, true},
      {"main-thread event ticked on the main thread", false, false},
      {"thread event ticked from a worker", true, true},
      {"thread event ticked from the main thread", true, false},
  };
  for (const auto& c : cases)
    for (bool blocking : {false, true}) {
      SCOPED_TRACE(String(c.Name) + (blocking ? ", blocking" : ", not blocking"));
      TFreeingHandler handler;
      TTickCounter out;
      TPXBasicEventTimingFilter* event = nullptr;
      if (c.Thread) event = TPXThreadEvent::Create(nullptr);
      else event = TPXMainThreadEvent::Create(nullptr);
      handler.Owned = event;
      event->SetBlocking(blocking);
      event->SetOnNotify(TNotifyEvent(&handler, &TFreeingHandler::Notify));
      Ref<TRZClockSourcePin> source = TRZClockSourcePin::Create(nullptr, nullptr);
      ASSERT_TRUE(source->Connect(event->ClockInputPin()));
      ASSERT_TRUE(event->ClockOutputPin()->Connect(out.Pin.Get()));
      const THangGuard guard("an event component's OnNotify frees its component");
      const auto tick = [&] {
        for (int32_t i = 0; i < 2; ++i) source->Clock();
      };
      if (!c.FromWorker) tick();
      else if (blocking) {
        // The worker's ticks wait for their firings on the main thread.
        std::atomic<bool> returned{false};
        std::thread ticker([&] {
          tick();
          returned = true;
        });
        while (!returned.load()) ProcessMainThreadExecuteQueueAll();
        ticker.join();
      } else
        std::thread(tick).join();
      EXPECT_TRUE(KVWaitUntil([&] { return handler.Calls.load() >= 1 && !source->IsConnected(); },
                              [] { ProcessMainThreadExecuteQueueAll(); }));
      ProcessMainThreadExecuteQueueAll();
      EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by its handler";
      EXPECT_EQ(handler.Calls.load(), 1) << "the second tick reaches nothing";
      EXPECT_EQ(out.Ticks.load(), 0) << "no tick from the freed component";
    }
}

// OnTimer frees the watchdog as it expires (on the main thread, inside the
// expiry of its own timer): the expiry is the last it makes.
TEST_F(WatchDog, AnOnTimerThatFreesTheWatchdogEndsIt) {
  for (bool repeating : {false, true}) {
    SCOPED_TRACE(repeating ? "repeating" : "once");
    TFreeingHandler handler;
    TTickCounter expiries;
    TPXWatchDogTimer* dog = TPXWatchDogTimer::Create(nullptr);
    handler.Owned = dog;
    dog->SetRepeating(repeating);
    dog->SetInterval(10);
    dog->SetOnTimer(TNotifyEvent(&handler, &TFreeingHandler::Notify));
    ASSERT_TRUE(dog->ClockOutputPin()->Connect(expiries.Pin.Get()));
    dog->Reset();
    {
      const THangGuard guard("a watchdog's OnTimer frees the watchdog");
      Step(50);
    }
    EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by its handler";
    EXPECT_EQ(handler.Calls.load(), 1);
    EXPECT_EQ(expiries.Ticks.load(), 1) << "the expiry's tick goes before OnTimer";
  }
}

// ---------------------------------------------------------------------------
// Owners of a main-thread result queue

// Each is freed while the sender of its 601st result waits for a main-thread
// slot, having given up its holds on the component's lock (so the free's
// stop section does not wait for it): the free lets it go first, its result
// dropped, and nothing of the freed component runs afterwards (ASan). The
// stopwatch's sender is a call of its own Stop, which goes on in the watch
// once let go: its memory is kept (the teardown runs at once) until that
// call has returned, as nothing may free an object under a call into it.
TEST(MainThreadQueueOwners, FreedWhileASenderWaitsForASlotLetsItGoFirst) {
  struct TCalls {
    std::atomic<int32_t> Count{0};
    void Counted(TObject*, int64_t) { ++Count; }
    void Processed(TObject*, bool&) { ++Count; }
    void Timed(TObject*, double) { ++Count; }
  };
  using TDrive = std::function<void()>;
  // Makes the component with its handler set and stQueue, and answers the
  // step that makes one result; the clock source drives the clocked ones.
  const struct {
    const char* Name;
    std::function<TLockComponent*(TCalls&, TRZClockSourcePin*, TDrive&)> Make;
    bool SentByACallIntoIt = false; // not through a pin, which the free waits for
  } owners[] = {
      {"counter",
       [](TCalls& ACalls, TRZClockSourcePin* AClock, TDrive& ADrive) {
         TPXCounter* counter = TPXCounter::Create(nullptr);
         counter->SetSynchronizeType(stQueue);
         counter->SetOnResult(TKVInt64Notify(&ACalls, &TCalls::Counted));
         EXPECT_TRUE(AClock->Connect(counter->ClockInputPin()));
         ADrive = [AClock] { AClock->Clock(); };
         return static_cast<TLockComponent*>(counter);
       }},
      {"generic filter",
       [](TCalls& ACalls, TRZClockSourcePin* AClock, TDrive& ADrive) {
         TPXGenericFilter* filter = TPXGenericFilter::Create(nullptr);
         filter->SetSynchronizeType(stQueue);
         filter->SetOnProcessData(TPXProcessNotify(&ACalls, &TCalls::Processed));
         EXPECT_TRUE(AClock->Connect(filter->ClockInputPin()));
         ADrive = [AClock] { AClock->Clock(); };
         return static_cast<TLockComponent*>(filter);
       }},
      {"stopwatch",
       [](TCalls& ACalls, TRZClockSourcePin*, TDrive& ADrive) {
         TPXStopWatch* watch = TPXStopWatch::Create(nullptr);
         watch->SetSynchronizeType(stQueue);
         watch->SetOnResult(TWYRealNotifyEvent(&ACalls, &TCalls::Timed));
         ADrive = [watch] {
           watch->Stop();
           watch->Start();
         };
         return static_cast<TLockComponent*>(watch);
       },
       true},
  };
  for (const auto& owner : owners) {
    SCOPED_TRACE(owner.Name);
    TCalls calls;
    Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr, nullptr);
    TDrive drive;
    TOwned<TLockComponent> component(owner.Make(calls, clock.Get(), drive));
    std::atomic<int32_t> driven{0};
    const auto freeOwner = [&] {
      if (!owner.SentByACallIntoIt) return component.reset();
      const TKeepAlive kept(component.get());
      component.reset();
      EXPECT_TRUE(KVWaitUntil([&] { return driven.load() == WYMainThreadPendingDeliveries + 1; }))
          << "the call let go returned";
    };
    EXPECT_EQ(KVFreeWhileTheLastSenderWaits(
                  WYMainThreadPendingDeliveries,
                  [&](int32_t) {
                    drive();
                    ++driven;
                  },
                  freeOwner),
              "");
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(calls.Count.load(), 0) << "neither the waiting results nor the dropped one reach the handler";
  }
}

// A handler frees its own component, on the delivering thread (stNone) or
// from the main-thread queue (stQueue, a second result queued behind it): its
// call is the last the component makes, and the generic filter sends no tick.
TEST(MainThreadQueueOwners, AHandlerMayFreeItsOwnComponent) {
  using TDrive = std::function<void()>;
  // Makes the component with its handler set, and answers the step that
  // makes one result; the clock source drives the clocked ones.
  const struct {
    const char* Name;
    std::function<TLockComponent*(TFreeingHandler&, TWYSynchronizeType, TRZClockSourcePin*, TDrive&)> Make;
    std::function<TRZBasicPin*(TLockComponent*)> Output; // the generic filter's ticks
  } owners[] = {
      {"counter",
       [](TFreeingHandler& AHandler, TWYSynchronizeType AType, TRZClockSourcePin* AClock, TDrive& ADrive) {
         TPXCounter* counter = TPXCounter::Create(nullptr);
         counter->SetSynchronizeType(AType);
         counter->SetOnResult(TKVInt64Notify(&AHandler, &TFreeingHandler::Counted));
         EXPECT_TRUE(AClock->Connect(counter->ClockInputPin()));
         ADrive = [AClock] { AClock->Clock(); };
         return static_cast<TLockComponent*>(counter);
       },
       nullptr},
      {"frequency meter",
       [](TFreeingHandler& AHandler, TWYSynchronizeType AType, TRZClockSourcePin* AClock, TDrive& ADrive) {
         TPXFrequencyMeter* meter = TPXFrequencyMeter::Create(nullptr);
         meter->SetSynchronizeType(AType);
         meter->SetOnResult(TWYRealNotifyEvent(&AHandler, &TFreeingHandler::Timed));
         EXPECT_TRUE(AClock->Connect(meter->ExternalClockPin()));
         ADrive = [AClock] { AClock->Clock(); };
         return static_cast<TLockComponent*>(meter);
       },
       nullptr},
      {"generic filter",
       [](TFreeingHandler& AHandler, TWYSynchronizeType AType, TRZClockSourcePin* AClock, TDrive& ADrive) {
         TPXGenericFilter* filter = TPXGenericFilter::Create(nullptr);
         filter->SetSynchronizeType(AType);
         filter->SetOnProcessData(TPXProcessNotify(&AHandler, &TFreeingHandler::Process));
         EXPECT_TRUE(AClock->Connect(filter->ClockInputPin()));
         ADrive = [AClock] { AClock->Clock(); };
         return static_cast<TLockComponent*>(filter);
       },
       [](TLockComponent* AOwner) -> TRZBasicPin* { return static_cast<TPXGenericFilter*>(AOwner)->ClockOutputPin(); }},
      {"stopwatch",
       [](TFreeingHandler& AHandler, TWYSynchronizeType AType, TRZClockSourcePin*, TDrive& ADrive) {
         TPXStopWatch* watch = TPXStopWatch::Create(nullptr);
         watch->SetSynchronizeType(AType);
         watch->SetOnResult(TWYRealNotifyEvent(&AHandler, &TFreeingHandler::Timed));
         ADrive = [&AHandler, watch] {
           if (!AHandler.Owned.load()) return; // freed: nothing to drive
           watch->Stop();
           if (AHandler.Owned.load()) watch->Start();
         };
         return static_cast<TLockComponent*>(watch);
       },
       nullptr},
  };
  for (const auto& owner : owners)
    for (TWYSynchronizeType type : {stNone, stQueue}) {
      SCOPED_TRACE(String(owner.Name) + (type == stNone ? ", stNone" : ", stQueue"));
      TFreeingHandler handler;
      TTickCounter out;
      Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr, nullptr);
      TDrive drive;
      handler.Owned = owner.Make(handler, type, clock.Get(), drive);
      if (owner.Output) {
        ASSERT_TRUE(owner.Output(handler.Owned)->Connect(out.Pin.Get()));
      }
      {
        const THangGuard guard("a main-thread queue owner's handler frees its component");
        drive();
        drive();
        ProcessMainThreadExecuteQueueAll();
      }
      EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by its handler";
      EXPECT_EQ(handler.Calls.load(), 1) << "the result queued behind goes with the component";
      EXPECT_EQ(out.Ticks.load(), 0) << "no tick from the freed filter";
    }
}

// OnStart or OnStop frees the generic filter as the stream's start or stop
// passes it: the operation went downstream first, and nothing follows.
TEST(GenericFilter, AnOnStartOrOnStopThatFreesTheFilterEndsIt) {
  for (bool start : {true, false}) {
    SCOPED_TRACE(start ? "OnStart" : "OnStop");
    TFreeingHandler handler;
    TPXGenericFilter* filter = TPXGenericFilter::Create(nullptr);
    handler.Owned = filter;
    const TNotifyEvent frees(&handler, &TFreeingHandler::Notify);
    if (start) filter->SetOnStart(frees);
    else filter->SetOnStop(frees);
    Ref<TRZClockSourcePin> source = TRZClockSourcePin::Create(nullptr, nullptr);
    TTickCounter out;
    ASSERT_TRUE(source->Connect(filter->ClockInputPin()));
    ASSERT_TRUE(filter->ClockOutputPin()->Connect(out.Pin.Get()));
    {
      const THangGuard guard("a generic filter's OnStart or OnStop frees the filter");
      source->Notify(TRZStartOperation::Create());
      if (handler.Owned.load()) source->Notify(TRZStopOperation::Create());
      source->Clock();
      ProcessMainThreadExecuteQueueAll();
    }
    EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by its handler";
    EXPECT_EQ(handler.Calls.load(), 1);
    EXPECT_EQ(out.Ticks.load(), 0);
    EXPECT_FALSE(source->IsConnected());
  }
}

// ---------------------------------------------------------------------------
// Registration

TEST(PulsaryRegistration, ToolboxCaptionsAndDefaults) {
  PXClockGen::RegisterPkg();
  PXCounter::RegisterPkg();
  PXFrequencyMeter::RegisterPkg();
  PXStopWatch::RegisterPkg();
  PXWatchDogTimer::RegisterPkg();
  PXMainThreadEvent::RegisterPkg();
  PXThreadEvent::RegisterPkg();
  PXGenericFilter::RegisterPkg();
  PXSynchronize::RegisterPkg();
  std::vector<String> tops;
  for (const auto& c : GetRegisteredComponentCategories()) tops.push_back(c->GetName());
  EXPECT_EQ(tops, std::vector<String>{"Pulsary"});
  std::vector<String> subs;
  for (const auto& c : GetSubCategories(TPulsaryToolbarCategory::ClassInfo())) subs.push_back(c->GetName());
  EXPECT_EQ(subs, (std::vector<String>{"Generators", "Measurement", "Synchronization"}));
  EXPECT_EQ(GetComponents(TPulsaryMeasurementToolbarCategory::ClassInfo()),
            (std::vector<TClass>{TPXCounter::ClassInfo(), TPXFrequencyMeter::ClassInfo(), TPXStopWatch::ClassInfo()}));
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{}) << "a stored wire names a pin by its name";
  ExpectPackageIcons(TPXClockGen::ClassInfo()->Module());
}

} // namespace
} // namespace Korvane::Testing
