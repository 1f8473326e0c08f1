// Costs of the runtime's locks, of the main-thread queue, the tick rate of
// the 1 ms periodic timer and a round of the relaxed timers' scheduler.
#include <benchmark/benchmark.h>

#include <ctime>
#include <thread>
#include <vector>

#include "Korvane.MainThread.h"
#include "Korvane.Threading.h"
#include "Korvane.Timers.h"

using namespace Korvane;

namespace {

void BM_WriteSection(benchmark::State& state) {
  Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
  for (auto _ : state) {
    Ref<ILockSection> section = lock->WriteLock();
    benchmark::DoNotOptimize(section.Get());
  }
}
BENCHMARK(BM_WriteSection);

void BM_ReadSection(benchmark::State& state) {
  Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
  for (auto _ : state) {
    Ref<ILockSection> section = lock->ReadLock();
    benchmark::DoNotOptimize(section.Get());
  }
}
BENCHMARK(BM_ReadSection);

// A property read under the lock, as every component's getters read.
void BM_Getter(benchmark::State& state) {
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create();
  int64_t field = 7;
  for (auto _ : state) benchmark::DoNotOptimize(lock->Getter(field));
}
BENCHMARK(BM_Getter);

// A property write that changes the value: section, observers, notification.
void BM_SetterChanging(benchmark::State& state) {
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create();
  int64_t field = 0, value = 0;
  for (auto _ : state) lock->Setter(field, ++value);
}
BENCHMARK(BM_SetterChanging);

void BM_CriticalSection(benchmark::State& state) {
  Ref<TCriticalSection> section = TCriticalSection::Create();
  for (auto _ : state) {
    section->Enter();
    section->Leave();
  }
}
BENCHMARK(BM_CriticalSection);

// Closures handed over from another thread and drained on this one.
void BM_MainThreadQueue(benchmark::State& state) {
  const int64_t batch = state.range(0);
  int64_t ran = 0;
  for (auto _ : state) {
    std::thread producer([&] {
      for (int64_t i = 0; i < batch; ++i) MainThreadExecute(nullptr, true, [&ran] { ++ran; });
    });
    producer.join();
    ProcessMainThreadExecuteQueueAll();
  }
  state.SetItemsProcessed(ran);
}
BENCHMARK(BM_MainThreadQueue)->Arg(10000);

// N owners with a step queued each, as a large running diagram holds when it
// stops or a selection of many boxes is deleted: the reference pushes the
// steps and drains them; the others push them and then free every owner (each
// drops its own, in the order they were made or the reverse), run each
// owner's steps alone (as a component freed with pins handed over), or coalesce a
// newer step for every owner before the drain. Items are owners.
enum class TOwnersEnd { Drain, FreeInOrder, FreeReversed, RunEach, Coalesce };

void MainQueueOwners(benchmark::State& state, TOwnersEnd AEnd) {
  const int64_t n = state.range(0);
  std::vector<int32_t> owners(static_cast<size_t>(n));
  int64_t ran = 0;
  for (auto _ : state) {
    for (auto& o : owners) MainThreadExecute(&o, true, [&ran] { ++ran; });
    switch (AEnd) {
    case TOwnersEnd::Drain: break;
    case TOwnersEnd::FreeInOrder:
      for (auto& o : owners) RemoveMainThreadExecute(&o);
      break;
    case TOwnersEnd::FreeReversed:
      for (auto o = owners.rbegin(); o != owners.rend(); ++o) RemoveMainThreadExecute(&*o);
      break;
    case TOwnersEnd::RunEach:
      for (auto& o : owners) ProcessMainThreadExecuteQueue(&o);
      break;
    case TOwnersEnd::Coalesce:
      for (auto& o : owners) MainThreadExecute(&o, true, [&ran] { ++ran; }, true);
      break;
    }
    ProcessMainThreadExecuteQueueAll();
  }
  state.SetItemsProcessed(state.iterations() * n);
  benchmark::DoNotOptimize(ran);
}
void BM_MainQueueOwnersDrained(benchmark::State& state) { MainQueueOwners(state, TOwnersEnd::Drain); }
void BM_MainQueueOwnersFreed(benchmark::State& state) { MainQueueOwners(state, TOwnersEnd::FreeInOrder); }
void BM_MainQueueOwnersFreedReversed(benchmark::State& state) { MainQueueOwners(state, TOwnersEnd::FreeReversed); }
void BM_MainQueueOwnersRunEach(benchmark::State& state) { MainQueueOwners(state, TOwnersEnd::RunEach); }
void BM_MainQueueOwnersCoalesced(benchmark::State& state) { MainQueueOwners(state, TOwnersEnd::Coalesce); }
BENCHMARK(BM_MainQueueOwnersDrained)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainQueueOwnersFreed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainQueueOwnersFreedReversed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainQueueOwnersRunEach)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainQueueOwnersCoalesced)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Ticks of the real 1 ms timer over 2 s (about 1000 per second on an idle machine).
void BM_PeriodicTimerTickRate(benchmark::State& state) {
  for (auto _ : state) {
    Ref<TPeriodicTimer> timer = TPeriodicTimer::Create(1000000, [] {});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    uint64_t ticks = timer->Ticks();
    timer = nullptr;
    state.counters["ticks_per_second"] = static_cast<double>(ticks) / 2.0;
  }
}
BENCHMARK(BM_PeriodicTimerTickRate)->Iterations(1)->Unit(benchmark::kMillisecond);

// One round of the relaxed timers' scheduler among N timers of which one is
// due: a 1 ms timer beside N - 1 that wait an hour (clocks, gauges, a
// terminal, an MQTT client's resend timers at idle), on a hand-driven time
// source, so each step of 1 ms is one round (the step waits for it; the
// thread hand-over is in every row, N = 10 shows it alone). Items per second
// are rounds per second; cpu_us_per_round is what a round costs the process.
void BM_RelaxedTimerRound(benchmark::State& state) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Create(Ref<ITimeSource>(time));
  std::vector<Ref<IRelaxedTimer>> timers;
  for (int64_t i = 1; i < state.range(0); ++i) timers.push_back(TRelaxedTimer::Create(3600000, nullptr, true, scheduler));
  timers.push_back(TRelaxedTimer::Create(1, nullptr, true, scheduler));
  // The process's CPU per round: the scheduler's round and both sides of the hand-over.
  auto cpu = [] {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
  };
  const double start = cpu();
  for (auto _ : state) time->AdvanceMs(1);
  state.counters["cpu_us_per_round"] = (cpu() - start) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
  timers.clear();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_RelaxedTimerRound)->Arg(10)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
