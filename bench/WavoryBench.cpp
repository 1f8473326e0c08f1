// The signal package's filters through the component, 10^6 samples in blocks
// of 1024: a 41-tap FIR low pass, a Butterworth IIR low pass of order 8 as a
// direct form and as biquads, and a tone generator pumped directly through
// five FIR low passes into a sink beside five bare ippsFIR_64f passes.
// scipy's lfilter / sosfilt on the same sizes: wavory_compare.py.
#include <benchmark/benchmark.h>

#include "BenchPumpSink.h"

#include "WYBasicDispatcher.h"
#include "WYLowPass.h"
#include "WYSignalGen.h"

#include <memory>
#include <vector>

using namespace Korvane;

namespace {

// A round of 1000000 samples takes 977 blocks of 1024: 976 full ones make 999424 samples and the
// last holds the remaining 576.
constexpr int kSamples = 1000000;
constexpr int kBlock = 1024;

using TBenchSink = Bench::TPumpSink;

// A component with nothing but an output pin, so a benchmark can submit ready-made blocks by hand
// and time the filter behind it without the cost of generating a signal.
class TBenchSource : public TLockComponent {
  KV_CLASS_INLINE(TBenchSource, TLockComponent)
public:
  explicit TBenchSource(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    // The pin is given the component's own FLock, and its notification handler answers false to
    // whatever reaches it.
    Out = TWYRZComboRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr,
                                          TRZNotifyEvent([](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                            const Ref<IRZNotifyOperation>&, TRZNotifyState) {
                                            return false;
                                          }));
  }
  Ref<TWYRZComboRealSourcePin> Out;
};

// Ends a component through Free, so that unique_ptr can own objects made by Create with no owner
// component.
struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;

// The seed starts at 1 on every call and ippsRandUniform advances it from block to block, so the
// three filter benchmarks run over the same samples in [-1, 1).
std::vector<Ref<IWYData>> Blocks() {
  std::vector<Ref<IWYData>> blocks;
  uint32_t seed = 1;
  std::vector<double> v(kBlock);
  for (int i = 0; i < kSamples; i += kBlock) {
    const int n = std::min(kBlock, kSamples - i);
    ippsRandUniform_Direct_64f(v.data(), n, -1, 1, &seed);
    blocks.push_back(TWYRealBuffer::CreateData(v.data(), uint32_t(n))->GetDataIntf());
  }
  return blocks;
}

// AOrder is passed on as it is: 41 for the FIR run, 8 for the two IIR runs. The locals are
// destroyed in reverse, sink first and source last.
void LowPass(benchmark::State& state, TWYFilterType AType, int32_t AOrder) {
  TOwned<TBenchSource> source(TBenchSource::Create(nullptr));
  TOwned<TWYLowPass> lp(TWYLowPass::Create(nullptr));
  TOwned<TBenchSink> sink(TBenchSink::Create(nullptr));
  lp->SetFilterType(AType);
  lp->SetOrder(AOrder);
  source->Out->Connect(lp->InputPin());
  lp->OutputPin()->Connect(sink->In.Get());
  // The rate is announced once the chain is connected and before the first buffer; the stop
  // follows the last one. Both lie outside the timed loop, as does making the blocks.
  source->Out->Notify(TRZStartSampleRateOperation::Create(100000));
  const std::vector<Ref<IWYData>> blocks = Blocks();
  for (auto _ : state)
    for (const auto& b : blocks) source->Out->SubmitBuffer(b);
  source->Out->Notify(TRZStopOperation::Create());
  state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_LowPassFir41(benchmark::State& state) { LowPass(state, ftFIR, 41); }
void BM_LowPassIir8Direct(benchmark::State& state) { LowPass(state, ftIIR, 8); }
void BM_LowPassIir8Biquads(benchmark::State& state) { LowPass(state, ftBiquadIIR, 8); }
BENCHMARK(BM_LowPassFir41)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowPassIir8Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowPassIir8Biquads)->Unit(benchmark::kMillisecond);

// Generator pumped directly -> five FIR low passes -> sink, unthreaded.
void BM_SignalGenThroughFiveFir(benchmark::State& state) {
  TOwned<TWYSignalGen> gen(TWYSignalGen::Create(nullptr));
  std::vector<TOwned<TWYLowPass>> filters;
  TOwned<TBenchSink> sink(TBenchSink::Create(nullptr));
  // Always the output pin at the end of the chain built so far; each filter is hooked to it and
  // then supplies the next one.
  TRZBasicPin* last = gen->OutputPin();
  for (int i = 0; i < 5; ++i) {
    filters.emplace_back(TWYLowPass::Create(nullptr));
    last->Connect(filters.back()->InputPin());
    last = filters.back()->OutputPin();
  }
  last->Connect(sink->In.Get());
  gen->Start();
  // Rounded up, which gives 977 pumps a round.
  const int blocks = (kSamples + kBlock - 1) / kBlock;
  for (auto _ : state)
    for (int i = 0; i < blocks; ++i) sink->Pump();
  gen->Stop();
  // Counts whole blocks, 977 * 1024 = 1000448 samples, slightly more than kSamples.
  state.SetItemsProcessed(state.iterations() * blocks * kBlock);
}
BENCHMARK(BM_SignalGenThroughFiveFir)->Unit(benchmark::kMillisecond);

// The same work as five bare FIR passes of the same 41 taps over the samples.
void BM_FiveBareFirPasses(benchmark::State& state) {
  // The component is made only to read the taps it designs with its default settings.
  TOwned<TWYLowPass> lp(TWYLowPass::Create(nullptr));
  const std::vector<double> taps = lp->Taps();
  std::vector<IppsFIRState_64f*> states(5);
  // Each pass has a state of its own, because the state carries the delay line from block to
  // block; the null argument starts that line at zero.
  for (auto& s : states) ippsFIRInitAlloc_64f(&s, taps.data(), int(taps.size()), nullptr);
  const int blocks = (kSamples + kBlock - 1) / kBlock;
  std::vector<double> a(kBlock, 0.5), b(kBlock);
  for (auto _ : state)
    for (int i = 0; i < blocks; ++i)
      for (auto* s : states) {
        ippsFIR_64f(a.data(), b.data(), kBlock, s);
        // The output of one pass becomes the input of the next. The swap exchanges the vectors'
        // storage and copies no samples; after the fifth pass the result is in a and feeds the
        // next block.
        std::swap(a, b);
      }
  for (auto* s : states) ippsFIRFree_64f(s);
  state.SetItemsProcessed(state.iterations() * blocks * kBlock);
}
BENCHMARK(BM_FiveBareFirPasses)->Unit(benchmark::kMillisecond);

} // namespace
