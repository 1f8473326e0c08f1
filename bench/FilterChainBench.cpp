// Blocks of 1024 real samples from a source pumped directly (no clock)
// through five common real filters into a sink: filters that pass the data
// through and filters that multiply by a constant (writing over their input
// when it is handed over, and, the "Fresh" rows, each into a block of its
// own), on the delivering thread (skipping each filter's output-side hold,
// which no other thread can contend for there, and, the "Locked" rows,
// taking it as a filter whose output side guards more must)
// and each on its own worker (in bursts of 64 blocks, and as a stream of 4096
// blocks between waits); beside them the machine's own limit for a chain
// with a thread per filter (bare pointers between five threads, the same
// stream of 4096 blocks), writing fresh blocks as our filters do, and in
// place; and the time one block takes through five workers after a pause
// in the stream (workers spinning or asleep). Items are samples.
#include "BenchFilterChain.h"
#include "BenchIdealChain.h"

using namespace Korvane;
using namespace Korvane::Bench;

namespace {

void BM_FilterChainPassThrough(benchmark::State& state) { Chain(state, 1.0, false); }
void BM_FilterChainMultiply(benchmark::State& state) { Chain(state, 1.5, false); }
void BM_FilterChainMultiplyFresh(benchmark::State& state) { Chain(state, 1.5, false, Batch, false); }
void BM_FilterChainPassThroughLocked(benchmark::State& state) { Chain(state, 1.0, false, Batch, true, true); }
void BM_FilterChainMultiplyLocked(benchmark::State& state) { Chain(state, 1.5, false, Batch, true, true); }
void BM_FilterChainPassThroughThreaded(benchmark::State& state) { Chain(state, 1.0, true); }
void BM_FilterChainMultiplyThreaded(benchmark::State& state) { Chain(state, 1.5, true); }
void BM_FilterChainPassThroughThreadedStream(benchmark::State& state) { Chain(state, 1.0, true, StreamBatch); }
void BM_FilterChainMultiplyThreadedStream(benchmark::State& state) { Chain(state, 1.5, true, StreamBatch); }
void BM_FilterChainMultiplyThreadedStreamFresh(benchmark::State& state) {
  Chain(state, 1.5, true, StreamBatch, false);
}
// From a generator handing each fresh block over, as GNU Radio's null source writes each.
void GenChain(benchmark::State& state, double AFactor, bool AThreaded, int ABatch = Batch) {
  Chain(state, AFactor, AThreaded, ABatch, true, false, true);
}
void BM_GenChainMultiply(benchmark::State& state) { GenChain(state, 1.5, false); }
void BM_GenChainPassThroughThreaded(benchmark::State& state) { GenChain(state, 1.0, true); }
void BM_GenChainMultiplyThreaded(benchmark::State& state) { GenChain(state, 1.5, true); }
void BM_GenChainPassThroughThreadedStream(benchmark::State& state) { GenChain(state, 1.0, true, StreamBatch); }
void BM_GenChainMultiplyThreadedStream(benchmark::State& state) { GenChain(state, 1.5, true, StreamBatch); }
void BM_FilterChainThreadedLatency(benchmark::State& state) { ChainLatency(state); }
void BM_IdealChainMultiplyStream(benchmark::State& state) { IdealChain(state, false, StreamBatch); }
void BM_IdealChainMultiplyInPlaceStream(benchmark::State& state) { IdealChain(state, true, StreamBatch); }
BENCHMARK(BM_FilterChainPassThrough);
BENCHMARK(BM_FilterChainMultiply);
BENCHMARK(BM_FilterChainMultiplyFresh);
BENCHMARK(BM_FilterChainPassThroughLocked);
BENCHMARK(BM_FilterChainMultiplyLocked);
BENCHMARK(BM_FilterChainPassThroughThreaded)->UseRealTime();
BENCHMARK(BM_FilterChainMultiplyThreaded)->UseRealTime();
BENCHMARK(BM_FilterChainPassThroughThreadedStream)->UseRealTime();
BENCHMARK(BM_FilterChainMultiplyThreadedStream)->UseRealTime();
BENCHMARK(BM_FilterChainMultiplyThreadedStreamFresh)->UseRealTime();
BENCHMARK(BM_GenChainMultiply);
BENCHMARK(BM_GenChainPassThroughThreaded)->UseRealTime();
BENCHMARK(BM_GenChainMultiplyThreaded)->UseRealTime();
BENCHMARK(BM_GenChainPassThroughThreadedStream)->UseRealTime();
BENCHMARK(BM_GenChainMultiplyThreadedStream)->UseRealTime();
BENCHMARK(BM_FilterChainThreadedLatency)->Arg(20)->Arg(200)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdealChainMultiplyStream)->UseRealTime();
BENCHMARK(BM_IdealChainMultiplyInPlaceStream)->UseRealTime();

} // namespace
