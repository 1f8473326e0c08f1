// TWYFourier at Order 10 on 10^6 real samples in blocks of 1024, spectrum and
// frequency outputs connected, beside the bare primitives on the same blocks
// (real FFT, unpacking of the packed half spectrum, magnitudes of the first
// half). Items are samples; compare the two in one run.
#include <benchmark/benchmark.h>

#include "WYBasicDispatcher.h"
#include "WYFourier.h"

#include <cmath>
#include <vector>

using namespace Korvane;

namespace {

constexpr int kSamples = 1000000;
constexpr int kBlock = 1024;
// Rounds up so the last samples are covered: (1000000 + 1023) / 1024 = 977 blocks, hence 977 *
// 1024 = 1000448 samples per iteration. The item counts below use that product, not kSamples.
constexpr int kBlocks = (kSamples + kBlock - 1) / kBlock;

// Frees a component made by Create.
template <class T> struct TOwnedBy {
  // Keep one holder per object: the destructor calls Free without counting holders, so a copy
  // would free the same object again.
  explicit TOwnedBy(T* AObject) : Object(AObject) {}
  ~TOwnedBy() { Object->Free(); }
  T* operator->() const { return Object; }
  T* Object;
};

// Takes every operation (the ends of the chain keep nothing).
const TRZNotifyEvent kTakeAll = [](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                   const Ref<IRZNotifyOperation>&, TRZNotifyState) { return true; };

class TBenchEnds : public TLockComponent {
  KV_CLASS_INLINE(TBenchEnds, TLockComponent)
public:
  TBenchEnds() {
    // All four pins are made with this component's own FLock; the frequency pin alone is made
    // without kTakeAll.
    Out = TWYRZComboRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr, kTakeAll);
    Spectrum = TWYRZComplexSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), kTakeAll);
    Magnitudes = TWYRZRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), kTakeAll);
    Frequency = TRZRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()));
  }
  Ref<TWYRZComboRealSourcePin> Out;
  Ref<TWYRZComplexSinkPin> Spectrum;
  Ref<TWYRZRealSinkPin> Magnitudes;
  Ref<TRZRealSinkPin> Frequency;
};

// The sine runs on across block borders: block 1 starts at sin(0.01 * 1024) = sin(10.24), where
// block 0 left off. Both benchmarks call this before their timed loop, so they work on equal
// input.
std::vector<Ref<IWYData>> Blocks() {
  std::vector<Ref<IWYData>> blocks;
  for (int b = 0; b < kBlocks; ++b) {
    std::vector<double> v(kBlock);
    for (int i = 0; i < kBlock; ++i) v[size_t(i)] = std::sin(0.01 * (b * kBlock + i));
    blocks.push_back(TWYRealBuffer::CreateData(v.data(), kBlock)->GetDataIntf());
  }
  return blocks;
}

void BM_FourierComponent(benchmark::State& state) {
  // Declared before fft and therefore destroyed after it, so the pins here outlive the component
  // connected to them.
  TOwnedBy<TBenchEnds> ends(TBenchEnds::Create());
  TOwnedBy<TWYFourier> fft(TWYFourier::Create(nullptr));
  ends->Out->Connect(fft->InputPin());
  fft->OutputPin()->Connect(ends->Spectrum.Get());
  fft->SpectrumOutputPin()->Connect(ends->Magnitudes.Get());
  fft->FrequencyOutputPin()->Connect(ends->Frequency.Get());
  const std::vector<Ref<IWYData>> blocks = Blocks();
  // Start and stop are sent once, outside the loop, so only the submitting of blocks is timed.
  ends->Out->Notify(TRZStartSampleRateOperation::Create(100000));
  for (auto _ : state)
    for (const Ref<IWYData>& b : blocks) ends->Out->SubmitBuffer(b);
  ends->Out->Notify(TRZStopOperation::Create());
  state.SetItemsProcessed(state.iterations() * int64_t(kBlocks) * kBlock);
}
BENCHMARK(BM_FourierComponent)->Unit(benchmark::kMillisecond);

void BM_FourierPrimitives(benchmark::State& state) {
  IppsFFTSpec_R_64f* spec = nullptr;
  // The order must match kBlock: 2^10 = 1024. With NODIV the forward result is left unscaled.
  ippsFFTInitAlloc_R_64f(&spec, 10, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate);
  const std::vector<Ref<IWYData>> blocks = Blocks();
  // The packed transform fills 1024 / 2 + 1 = 513 complex values; the full 1024 are needed because
  // the unpacking writes the conjugate half in place behind them.
  std::vector<Ipp64fc> spectrum(kBlock);
  std::vector<double> magnitudes(kBlock / 2);
  for (auto _ : state)
    for (const Ref<IWYData>& b : blocks) {
      const double* in = b.Query<IWYRealBuffer>()->Read();
      ippsFFTFwd_RToCCS_64f(in, reinterpret_cast<double*>(spectrum.data()), spec, nullptr);
      ippsConjCcs_64fc_I(spectrum.data(), kBlock);
      // Takes bins 0 to 511, so bin 512, the one at half the sample rate, is not included.
      ippsMagnitude_64fc(spectrum.data(), magnitudes.data(), kBlock / 2);
      benchmark::DoNotOptimize(magnitudes.data());
    }
  ippsFFTFree_R_64f(spec);
  state.SetItemsProcessed(state.iterations() * int64_t(kBlocks) * kBlock);
}
BENCHMARK(BM_FourierPrimitives)->Unit(benchmark::kMillisecond);

} // namespace
