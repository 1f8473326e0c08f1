// The bit debug window's row of LEDs: a view of N bits made, shrunk to half
// and freed (BM_BitRowFillShrinkFree/N), the wire's set growing from N to
// 2N bits in a shown view (BM_BitRowGrowInShownView/N). Each change is
// followed by the main thread's queued jobs (the LEDs' glow steps), as the
// window's values arrive in jobs of their own. Aim: linear in the bits, so
// 2,000 bits take about 10 times what 200 take in the same run.
#include <benchmark/benchmark.h>

#include "BenchOffscreenMain.h"
#include "Korvane.Debug.BoolvaneMultiBooleanNestedFormUnit.h"
#include "Korvane.MainThread.h"
#include "Vcl.Forms.h"

namespace {

using namespace Korvane;

void BM_BitRowFillShrinkFree(benchmark::State& AState) {
  const int32_t bits = int32_t(AState.range(0));
  for (auto _ : AState) {
    auto* form = TBoolvaneBooleanMultiNestedForm::Create();
    form->SetBitCount(bits);
    ProcessMainThreadExecuteQueueAll();
    form->SetBitCount(bits / 2);
    ProcessMainThreadExecuteQueueAll();
    form->Free();
    ProcessMainThreadExecuteQueueAll();
  }
  AState.SetItemsProcessed(AState.iterations() * bits);
}
BENCHMARK(BM_BitRowFillShrinkFree)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_BitRowGrowInShownView(benchmark::State& AState) {
  const int32_t bits = int32_t(AState.range(0));
  auto* form = TBoolvaneBooleanMultiNestedForm::Create();
  form->Show();
  for (auto _ : AState) {
    AState.PauseTiming();
    form->SetBitCount(bits);
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
    AState.ResumeTiming();
    form->SetBitCount(2 * bits);
    ProcessMainThreadExecuteQueueAll();
  }
  form->Free();
  Application->DrainMessages();
  AState.SetItemsProcessed(AState.iterations() * bits);
}
BENCHMARK(BM_BitRowGrowInShownView)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
