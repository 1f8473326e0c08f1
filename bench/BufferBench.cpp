// Data buffers: what passing a buffer along costs (no bytes copied), what the
// first write of a shared buffer costs (one copy), and an in-place operation
// on a block of samples.
#include <benchmark/benchmark.h>

#include "WYSimpleDataBuffer.h"

#include <vector>

using namespace Korvane;

namespace {

Ref<IWYRealBuffer> Samples(uint32_t ASize) {
  std::vector<double> v(ASize);
  for (uint32_t i = 0; i < ASize; ++i) v[i] = 0.001 * i;
  return Ref<IWYRealBuffer>(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateData(v.data(), ASize)));
}

// A receiver builds its own buffer over the sender's storage and lets it go.
void BM_PassBuffer(benchmark::State& State) {
  Ref<IWYRealBuffer> a = Samples(uint32_t(State.range(0)));
  for (auto _ : State) {
    Ref<IWYRealBuffer> b(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateCopy(a)));
    benchmark::DoNotOptimize(b->Read());
  }
}
BENCHMARK(BM_PassBuffer)->Arg(4096)->Arg(1 << 20);

// The receiver changes the samples: its first modify access copies them.
void BM_FirstModifyOfSharedBuffer(benchmark::State& State) {
  Ref<IWYRealBuffer> a = Samples(uint32_t(State.range(0)));
  for (auto _ : State) {
    Ref<IWYRealBuffer> b(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateCopy(a)));
    benchmark::DoNotOptimize(b->Modify());
  }
  State.SetBytesProcessed(State.iterations() * State.range(0) * int64_t(sizeof(double)));
}
BENCHMARK(BM_FirstModifyOfSharedBuffer)->Arg(4096)->Arg(1 << 20);

// In-place addition on a buffer the caller owns alone.
void BM_AddInPlace(benchmark::State& State) {
  Ref<IWYRealBuffer> a = Samples(uint32_t(State.range(0)));
  Ref<IWYRealBuffer> b = Samples(uint32_t(State.range(0)));
  for (auto _ : State) {
    a->Add(b);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_AddInPlace)->Arg(4096)->Arg(1 << 20);

} // namespace
