// The transforms on real wires: FFT and DFT spectra against numpy, the
// framing of the forward transforms (back to back, sliding, skipping, short
// blocks while sliding) seen through the inverse, the inverses' scaling and
// other lengths, DCT against scipy, Haar, Goertzel against the DFT, the
// analytic signal against scipy and the power spectrum.
#include "TransformTestSupport.h"

#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "Korvane.Serialization.h"
#include "System.Published.h"
#include "WYDct.h"
#include "WYDft.h"
#include "WYFourier.h"
#include "WYGoertzOne.h"
#include "WYHaar.h"
#include "WYHilbert.h"
#include "WYNoiseStats.h"
#include "WYPowerSpectrum.h"
#include "WYSignalGen.h"
#include "WYSnapshot.h"
#include "HangGuardTestSupport.h"
#include "WritePathTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>

namespace Korvane::WavoryTest {
namespace {


std::vector<double> Signal(size_t ACount) {
  std::vector<double> x(ACount);
  for (size_t i = 0; i < ACount; ++i) x[i] = std::sin(0.013 * double(i) * double(i % 97)) + 0.001 * double(i);
  return x;
}

std::vector<cplx> Fft(const std::vector<cplx>& AIn) {
  const size_t N = AIn.size();
  std::vector<cplx> out(N);
  for (size_t k = 0; k < N; ++k) {
    cplx acc = 0;
    for (size_t n = 0; n < N; ++n) acc += AIn[n] * std::polar(1.0, -2 * Pi * double(k * n % N) / double(N));
    out[k] = acc;
  }
  return out;
}

// A source → transform F → complex and magnitude records.
template <class F, class S> struct TForward {
  TForward() {
    EXPECT_TRUE(Source->Out->Connect(Filter->InputPin()));
    EXPECT_TRUE(Filter->OutputPin()->Connect(Spectra->In.Get()));
    EXPECT_TRUE(Filter->SpectrumOutputPin()->Connect(Magnitudes->In.Get()));
  }
  TOwned<TComplexRecord> Spectra{TComplexRecord::Create(nullptr)};
  TOwned<TRealRecord> Magnitudes{TRealRecord::Create(nullptr)};
  TOwned<F> Filter{F::Create(nullptr)};
  TOwned<S> Source{S::Create(nullptr)};
};

// A source → forward transform F → inverse I → record.
template <class F, class I> struct TRoundTrip {
  TRoundTrip() {
    EXPECT_TRUE(Source->Out->Connect(Forward->InputPin()));
    EXPECT_TRUE(Forward->OutputPin()->Connect(Inverse->InputPin()));
    EXPECT_TRUE(Inverse->OutputPin()->Connect(Sink->In.Get()));
  }
  TOwned<TRealRecord> Sink{TRealRecord::Create(nullptr)};
  TOwned<I> Inverse{I::Create(nullptr)};
  TOwned<F> Forward{F::Create(nullptr)};
  TOwned<TComboSource> Source{TComboSource::Create(nullptr)};
};

// ---------------------------------------------------------------------------
// FFT

TEST(Fourier, RealAndComplexSpectraEqualNumpyWithAndWithoutTheHannWindow) {
  struct TCase {
    const char* In;
    const char* Out;
    TWYExtendedWindowType Window;
  };
  for (const TCase& c : {TCase{"fft_r_in_1024", "fft_r_out_1024", xwtRect}, TCase{"fft_r_in_1024", "fft_r_hann_out_1024", xwtHanning},
                         TCase{"fft_c_in_256", "fft_c_out_256", xwtRect}, TCase{"fft_c_in_256", "fft_c_hann_out_256", xwtHanning}}) {
    SCOPED_TRACE(c.Out);
    const bool complex = std::string(c.In).find("_c_") != std::string::npos;
    const std::vector<cplx> expected = ToComplex(Tx(c.Out));
    const size_t N = expected.size();
    std::vector<cplx> spectrum;
    std::vector<double> magnitudes;
    if (complex) {
      TForward<TWYFourier, TComplexSource> f;
      f.Filter->SetOrder(8);
      f.Filter->SetWindowType(c.Window);
      FeedComplex(f.Source->Out.Get(), ToComplex(Tx(c.In)), 100, 1000);
      ASSERT_EQ(f.Spectra->Count(), 1u);
      spectrum = f.Spectra->Block<cplx>(0);
      magnitudes = f.Magnitudes->Block<double>(0);
    } else {
      TForward<TWYFourier, TComboSource> f;
      f.Filter->SetWindowType(c.Window);
      Feed(f.Source->Out.Get(), Tx(c.In), 1000, 1000);
      ASSERT_EQ(f.Spectra->Count(), 1u);
      spectrum = f.Spectra->Block<cplx>(0);
      magnitudes = f.Magnitudes->Block<double>(0);
    }
    EXPECT_LT(ComplexError(spectrum, expected), 1e-12);
    ASSERT_EQ(magnitudes.size(), N / 2);
    for (size_t k = 0; k < N / 2; ++k) EXPECT_NEAR(magnitudes[k], std::abs(expected[k]), 1e-9 * std::abs(expected[0]) + 1e-9);
  }
}

TEST(Fourier, DominantFrequencyGoesToTheEventOnTheMainThreadAndToThePin) {
  TForward<TWYFourier, TComboSource> f;
  std::vector<double> tone(1024);
  for (size_t n = 0; n < tone.size(); ++n) tone[n] = std::cos(2 * Pi * 100 * double(n) / 1024) + 3; // DC larger
  struct TReport {
    std::vector<std::pair<double, double>> Values;
    void On(TObject*, double AF, double AMax) { Values.emplace_back(AF, AMax); }
  } report;
  f.Filter->SetOnFrequencyResult(TWYFrequencyEvent(&report, &TReport::On));
  f.Filter->SetIgnoreDC(true);
  Feed(f.Source->Out.Get(), tone, 1024, 8000);
  EXPECT_TRUE(report.Values.empty()) << "synchronised: queued for the main thread";
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(report.Values.size(), 1u);
  EXPECT_DOUBLE_EQ(report.Values[0].first, 100 * 8000.0 / 1024);
  EXPECT_DOUBLE_EQ(report.Values[0].second, 4000.0);
  EXPECT_EQ(f.Magnitudes->Block<double>(0)[0], 0.0) << "IgnoreDC";
  // Without IgnoreDC the DC bin wins; Synchronize off fires at once.
  f.Filter->SetIgnoreDC(false);
  f.Filter->SetSynchronize(false);
  Feed(f.Source->Out.Get(), tone, 1024, 8000);
  ASSERT_EQ(report.Values.size(), 2u);
  EXPECT_EQ(report.Values[1].first, 0.0);
}

// An unsynchronised OnFrequencyResult handler on the worker sets a property
// of its own component while a setter runs on another thread: the handler's
// setter asked for the input side with the worker's output side held, the
// other setter held the input side and waited for the output side, and both
// waited for ever. The handler now runs with the main lock taken in its order.
TEST(Fourier, AHandlerOnTheWorkerSetsAPropertyWhileASetterRunsOnAnotherThread) {
  TForward<TWYFourier, TComboSource> f;
  struct TReport {
    TWYFourier* Owner = nullptr;
    std::atomic<int> Calls{0};
    void On(TObject*, double, double) {
      ++Calls;
      Owner->SetIgnoreDC(true); // a property of its own component
    }
  } report;
  report.Owner = f.Filter.get();
  f.Filter->SetSynchronize(false);
  f.Filter->SetOnFrequencyResult(TWYFrequencyEvent(&report, &TReport::On));
  f.Filter->Threading()->SetEnabled(true);
  f.Source->Out->Notify(TRZStartSampleRateOperation::Create(8000)); // starts the worker
  {
    const THangGuard guard("a frequency handler's setter while a setter runs on another thread");
    // The other setter half way: the input side held, the output side not yet.
    const Ref<ILockSection> input = f.Filter->InputLock()->WriteLock();
    f.Source->Out->SubmitBuffer(RealData(std::vector<double>(1024, 1.0))); // queued to the worker
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!f.Filter->InputLock()->GetAccess()->HasWaiters() && !f.Filter->FilterThread()->GetQueueEvent()->WaitFor(0) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    f.Filter->SetAlpha(0.5); // the rest of that setter: the output side
  }
  ASSERT_TRUE(f.Filter->FilterThread()->GetQueueEvent()->WaitFor(10000));
  f.Source->Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(report.Calls.load(), 1);
  EXPECT_TRUE(f.Filter->IgnoreDC());
  EXPECT_EQ(f.Filter->Alpha(), 0.5);
}

// The forward transforms whose handler frees them, each on real wires: a
// source into it, its spectra and magnitudes recorded. The rig does not own
// the transform (its handler frees it).
struct TFreedTransform {
  const char* Name;
  TWYFourierBaseComponent* (*Make)();
};
const TFreedTransform FreedTransforms[] = {
    {"FFT", []() -> TWYFourierBaseComponent* { return TWYFourier::Create(nullptr); }},
    {"DFT", []() -> TWYFourierBaseComponent* {
       TWYDft* d = TWYDft::Create(nullptr);
       d->SetBufferSize(1024);
       return d;
     }},
};
struct TFreedTransformRig {
  explicit TFreedTransformRig(const TFreedTransform& ACase) : Filter(ACase.Make()) {
    EXPECT_TRUE(Sinks.Source->Out->Connect(Filter->InputPin()));
    EXPECT_TRUE(Filter->OutputPin()->Connect(Sinks.Spectra->In.Get()));
    EXPECT_TRUE(Filter->SpectrumOutputPin()->Connect(Sinks.Magnitudes->In.Get()));
  }
  struct {
    TOwned<TComplexRecord> Spectra{TComplexRecord::Create(nullptr)};
    TOwned<TRealRecord> Magnitudes{TRealRecord::Create(nullptr)};
    TOwned<TComboSource> Source{TComboSource::Create(nullptr)};
  } Sinks;
  TWYFourierBaseComponent* Filter;
};

// An unsynchronised OnFrequencyResult handler frees its own transform on the
// thread that delivers the block. The transform went on in the freed
// component: it sent on its torn-down output pins and framed the rest of the
// block into a second transform, calling the handler again (heap use after
// free under AddressSanitizer). Now the handler's event is the last the
// transform does: nothing more is sent or transformed.
TEST(Fourier, AnUnsynchronisedHandlerMayFreeItsOwnTransform) {
  for (const TFreedTransform& c : FreedTransforms) {
    SCOPED_TRACE(c.Name);
    TFreedTransformRig rig(c);
    TWYFourierBaseComponent* filter = rig.Filter;
    auto& [spectra, magnitudes, source] = rig.Sinks;
    struct TReport {
      TWYFourierBaseComponent* FreeOnEvent = nullptr;
      int Calls = 0;
      void On(TObject*, double, double) {
        ++Calls;
        if (FreeOnEvent) std::exchange(FreeOnEvent, nullptr)->Free();
      }
    } report;
    report.FreeOnEvent = filter;
    filter->SetSynchronize(false);
    filter->SetOnFrequencyResult(TWYFrequencyEvent(&report, &TReport::On));
    source->Out->Notify(TRZStartSampleRateOperation::Create(8000));
    source->Out->SubmitBuffer(RealData(Signal(4096))); // four transforms' worth
    EXPECT_EQ(report.FreeOnEvent, nullptr) << "the transform was freed";
    EXPECT_EQ(report.Calls, 1) << "no transform after the free";
    EXPECT_EQ(spectra->Count(), 0u) << "nothing sent after the free";
    EXPECT_EQ(magnitudes->Count(), 0u);
    EXPECT_FALSE(source->Out->IsConnected());
    source->Out->Notify(TRZStopOperation::Create());
  }
}

// The same handler with Threading on: it runs on the transform's worker and
// frees the component there: alone; while a stop from the source waits for
// the input side the handler holds; or while that stop, let in after the
// first transform, waits for the worker to finish its queue. The free must
// neither wait for the worker it runs on, nor for a delivery that waits for
// that worker, nor leave the worker in the freed component: once the handler
// has returned, nothing more is sent or transformed and the worker ends.
TEST(Fourier, AHandlerOnTheWorkerMayFreeItsOwnTransform) {
  enum TStop { NoStop, StopWaitsForTheLock, StopWaitsForTheWorker };
  for (const TFreedTransform& c : FreedTransforms)
    for (const TStop stop : {NoStop, StopWaitsForTheLock, StopWaitsForTheWorker}) {
      SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(int(stop)));
      TFreedTransformRig rig(c);
      TWYFourierBaseComponent* filter = rig.Filter;
      auto& [spectra, magnitudes, source] = rig.Sinks;
      struct TReport {
        TWYFourierBaseComponent* Owned = nullptr;
        TStop Stop = NoStop;
        std::atomic<bool> Freed{false};
        std::atomic<int> Calls{0};
        std::atomic<bool> OnWorker{false};
        std::thread::id Main = std::this_thread::get_id();
        // Until ACondition holds (or ten seconds have passed).
        static void Await(const std::function<bool()>& ACondition) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!ACondition() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        }
        void On(TObject*, double, double) {
          OnWorker = std::this_thread::get_id() != Main;
          const int call = ++Calls;
          if (Freed) return;
          auto stopWaitsForTheLock = [this] { return Owned->InputLock()->GetAccess()->HasWaiters(); };
          if (Stop == StopWaitsForTheWorker && call == 1) {
            Await(stopWaitsForTheLock); // let in once this handler returns
            return;
          }
          if (Stop == StopWaitsForTheLock) Await(stopWaitsForTheLock);
          if (Stop == StopWaitsForTheWorker) Await([] { return MainThreadWaitsForCallingThread(); });
          Freed = true;
          Owned->Free();
        }
      } report;
      report.Owned = filter;
      report.Stop = stop;
      filter->SetSynchronize(false);
      filter->SetOnFrequencyResult(TWYFrequencyEvent(&report, &TReport::On));
      filter->Threading()->SetEnabled(true);
      source->Out->Notify(TRZStartSampleRateOperation::Create(8000)); // starts the worker
      const Ref<IWYFilterThread> worker = filter->FilterThread();
      ASSERT_TRUE(worker);
      source->Out->SubmitBuffer(RealData(Signal(4096))); // four transforms' worth, queued
      {
        const THangGuard guard("a handler on the worker frees its own transform");
        if (stop != NoStop) {
          while (report.Calls.load() == 0) std::this_thread::yield();
          source->Out->Notify(TRZStopOperation::Create());
        }
        EXPECT_TRUE(worker->WaitFor()) << "the worker ended";
      }
      const size_t before = stop == StopWaitsForTheWorker ? 1 : 0; // transforms before the one that freed
      EXPECT_TRUE(report.OnWorker) << "the handler ran on the worker";
      EXPECT_TRUE(report.Freed);
      EXPECT_EQ(report.Calls.load(), int(before) + 1) << "no transform after the free";
      EXPECT_EQ(spectra->Count(), before) << "nothing sent after the free";
      EXPECT_EQ(magnitudes->Count(), before);
      EXPECT_FALSE(source->Out->IsConnected());
      source->Out->Notify(TRZStopOperation::Create());
    }
}

// A snapshot in front of the FFT passes the start on and sends its 1024
// samples as one block, which the FFT transforms; nothing reaches the FFT
// before the snapshot is taken.
TEST(Fourier, TransformsWhatASnapshotInFrontOfItSends) {
  TOwned<TComboSource> source{TComboSource::Create(nullptr)};
  TOwned<TWYSnapshot> snapshot{TWYSnapshot::Create(nullptr)};
  TOwned<TWYFourier> fourier{TWYFourier::Create(nullptr)};
  TOwned<TRealRecord> magnitudes{TRealRecord::Create(nullptr)};
  ASSERT_TRUE(source->Out->Connect(snapshot->InputPin()));
  ASSERT_TRUE(snapshot->OutputPin()->Connect(fourier->InputPin()));
  ASSERT_TRUE(fourier->SpectrumOutputPin()->Connect(magnitudes->In.Get()));
  snapshot->SetSnapShotSize(1024);
  std::vector<double> tone(3000);
  for (size_t n = 0; n < tone.size(); ++n) tone[n] = std::cos(2 * Pi * 64 * double(n) / 1024);
  source->Out->Notify(TRZStartSampleRateOperation::Create(1024));
  auto feed = [&](size_t AAt) {
    source->Out->SubmitBuffer(RealData(std::vector<double>(tone.begin() + long(AAt), tone.begin() + long(AAt + 300))));
  };
  feed(0);
  EXPECT_EQ(magnitudes->Count(), 0u);
  snapshot->TakeSnapshot();
  for (size_t at = 300; at < 2400; at += 300) feed(at);
  ASSERT_EQ(magnitudes->Count(), 1u);
  const std::vector<double> m = magnitudes->Block<double>(0);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(std::max_element(m.begin(), m.end()) - m.begin(), 64);
  source->Out->Notify(TRZStopOperation::Create());
}

// An OnSnapshot handler frees its own snapshot on the delivering thread: the
// snapshot was still sent on the freed component's output. Now the handler's
// event is the last the snapshot does.
TEST(Snapshot, AHandlerMayFreeItsOwnSnapshot) {
  struct TFree {
    TWYSnapshot* Owned = nullptr;
    int Calls = 0;
    void Taken(TObject*, const Ref<IWYGenericBuffer>&) {
      ++Calls;
      if (Owned) std::exchange(Owned, nullptr)->Free();
    }
  };
  TOwned<TComboSource> source{TComboSource::Create(nullptr)};
  TOwned<TRealRecord> shots{TRealRecord::Create(nullptr)};
  TWYSnapshot* snapshot = TWYSnapshot::Create(nullptr);
  ASSERT_TRUE(source->Out->Connect(snapshot->InputPin()));
  ASSERT_TRUE(snapshot->OutputPin()->Connect(shots->In.Get()));
  TFree handler{snapshot};
  snapshot->SetSnapShotSize(100);
  snapshot->SetOnSnapshot(TWYSnapshotEvent(&handler, &TFree::Taken));
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  snapshot->TakeSnapshot();
  source->Out->SubmitBuffer(RealData(std::vector<double>(300, 1.0)));
  EXPECT_EQ(handler.Owned, nullptr) << "freed by its handler";
  EXPECT_EQ(handler.Calls, 1);
  EXPECT_EQ(shots->Count(), 0u) << "nothing sent after the free";
  EXPECT_FALSE(source->Out->IsConnected());
  source->Out->Notify(TRZStopOperation::Create());
}

// Framing seen through the inverse: every transform block comes back as the
// samples it was made of. Each case gives the input blocks, the step and the
// sample positions where the transforms end.
TEST(Fourier, FramingBackToBackSlidingAndSkippingAcrossBlocks) {
  struct TCase {
    const char* Name;
    std::vector<size_t> Blocks;
    uint32_t Step;
    std::vector<size_t> Ends;
  };
  const auto repeat = [](size_t AValue, size_t ACount) { return std::vector<size_t>(ACount, AValue); };
  std::vector<size_t> shortWhileSliding = {1000, 1000, 1000, 10, 10, 1000}; // 24 missing, then 10 and 10
  std::vector<size_t> slidingEnds, shortEnds;
  for (size_t t = 2256; t <= 5000; t += 256) slidingEnds.push_back(t);
  for (size_t t = 2256; t <= 4020; t += 256) shortEnds.push_back(t);
  slidingEnds.insert(slidingEnds.begin(), 1024);
  shortEnds.insert(shortEnds.begin(), 1024);
  const std::vector<TCase> cases = {
      {"back to back", repeat(1000, 5), 0, {1024, 2048, 3072, 4096}},
      {"sliding 256", repeat(1000, 5), 256, slidingEnds},
      {"a block shorter than the samples missing", shortWhileSliding, 256, shortEnds},
      {"skipping 4096", repeat(1000, 12), 4096, {1024, 2048, 6144, 10240}},
      {"skipping 4096, blocks of 1024", repeat(1024, 12), 4096, {1024, 2048, 6144, 10240}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    size_t total = 0;
    for (size_t n : c.Blocks) total += n;
    const std::vector<double> x = Signal(total);
    TRoundTrip<TWYFourier, TWYInverseFourier> t;
    t.Forward->SetSamplingWindowStep(c.Step);
    FeedBlocks(t.Source->Out.Get(), x, c.Blocks, 1000);
    ASSERT_EQ(t.Sink->Count(), c.Ends.size());
    for (size_t i = 0; i < c.Ends.size(); ++i) {
      SCOPED_TRACE(c.Ends[i]);
      const std::vector<double> expected(x.begin() + long(c.Ends[i] - 1024), x.begin() + long(c.Ends[i]));
      EXPECT_LT(FullScaleError(t.Sink->Block<double>(i), expected), 1e-12);
    }
  }
}

// SamplingWindowStep changed while the transform skips (Order 10, step 4096,
// blocks of 1000: transforms end at 1024 and 2048, then 952 samples are
// skipped by the end of the third block): the samples still to skip were
// fixed at the last transform, so a step set to 0 still skipped 2120 more
// samples, and a step of 2048 or 8192 kept the old gap. The gap now counts
// from the end of the last block under the step read with each incoming block.
TEST(Fourier, AStepChangedWhileSkippingCountsFromTheLastBlock) {
  struct TCase {
    uint32_t Step;
    size_t NextEnd; // of the first transform after the change
  };
  for (const TCase& c : {TCase{0, 4024}, TCase{2048, 4096}, TCase{8192, 10240}, TCase{4096, 6144}}) {
    SCOPED_TRACE(c.Step);
    TRoundTrip<TWYFourier, TWYInverseFourier> t;
    t.Forward->SetSamplingWindowStep(4096);
    std::vector<double> x(12000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = double(i + 1);
    t.Source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
    for (size_t at = 0; at < x.size(); at += 1000) {
      if (at == 3000) t.Forward->SetSamplingWindowStep(c.Step);
      t.Source->Out->SubmitBuffer(RealData(std::vector<double>(x.begin() + long(at), x.begin() + long(at + 1000))));
    }
    t.Source->Out->Notify(TRZStopOperation::Create());
    ASSERT_GE(t.Sink->Count(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const size_t end = i == 0 ? 1024 : i == 1 ? 2048 : c.NextEnd;
      SCOPED_TRACE(end);
      EXPECT_LT(FullScaleError(t.Sink->Block<double>(i), std::vector<double>(x.begin() + long(end - 1024),
                                                                               x.begin() + long(end))),
                1e-9);
    }
  }
}

TEST(Fourier, AShortBlockWhileSlidingLeavesTheMissingCount) {
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYFourier> fft(TWYFourier::Create(nullptr));
  TOwned<TComplexRecord> sink(TComplexRecord::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(fft->InputPin()));
  ASSERT_TRUE(fft->OutputPin()->Connect(sink->In.Get()));
  fft->SetSamplingWindowStep(256);
  const std::vector<double> x = Signal(3000);
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  source->Out->SubmitBuffer(RealData(std::vector<double>(x.begin(), x.begin() + 1024)));
  EXPECT_EQ(sink->Count(), 1u);
  source->Out->SubmitBuffer(RealData(std::vector<double>(100, 1.0)));
  EXPECT_EQ(sink->Count(), 1u);
  EXPECT_EQ(fft->NeededSamples(), 156u);
  source->Out->SubmitBuffer(RealData(std::vector<double>(100, 1.0)));
  EXPECT_EQ(fft->NeededSamples(), 56u);
  source->Out->SubmitBuffer(RealData(std::vector<double>(56, 1.0)));
  EXPECT_EQ(sink->Count(), 2u);
  EXPECT_EQ(fft->NeededSamples(), 0u);
}

// A forward transform F sliding by AStep over a ramp (sample p is p + 1) in
// blocks of 300, seen through the inverse I; ASetUp runs before the start,
// and after 3000 samples AResize changes the transform length from AOld to
// ANew. Every block that comes back
// must be consecutive samples of the ramp, and the transforms of the new
// length must come, in the end every AStep samples.
template <class F, class I>
void ExpectResizedWhileSlidingTransformsTheSignal(uint32_t AStep, const std::function<void(F*)>& ASetUp,
                                                  const std::function<void(F*)>& AResize, size_t AOld, size_t ANew) {
  TRoundTrip<F, I> t;
  t.Forward->SetSamplingWindowStep(AStep);
  ASetUp(t.Forward.get());
  std::vector<double> x(9000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = double(i + 1);
  t.Source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  for (size_t at = 0; at < x.size(); at += 300) {
    if (at == 3000) AResize(t.Forward.get());
    t.Source->Out->SubmitBuffer(RealData(std::vector<double>(x.begin() + long(at), x.begin() + long(at + 300))));
  }
  t.Source->Out->Notify(TRZStopOperation::Create());
  std::vector<size_t> newEnds;
  for (size_t i = 0; i < t.Sink->Count(); ++i) {
    const std::vector<double> b = t.Sink->template Block<double>(i);
    SCOPED_TRACE(testing::Message() << "transform " << i << " of " << b.size());
    ASSERT_TRUE(b.size() == AOld || b.size() == ANew);
    const long first = std::lround(b[0]) - 1;
    ASSERT_GE(first, 0);
    ASSERT_LE(size_t(first) + b.size(), x.size());
    EXPECT_LT(FullScaleError(b, std::vector<double>(x.begin() + first, x.begin() + first + long(b.size()))), 1e-9);
    if (b.size() == ANew && ANew != AOld) newEnds.push_back(size_t(first) + b.size());
  }
  ASSERT_GT(newEnds.size(), 8u);
  for (size_t i = newEnds.size() - 6; i < newEnds.size(); ++i)
    EXPECT_EQ(newEnds[i] - newEnds[i - 1], AStep) << newEnds[i];
}

// Order or BufferSize changed while the transform slides: the new block
// buffer started as zeros and went on sliding, so the transforms after the
// change were taken over zeros in place of the samples it had not yet
// received (a ramp came back from the inverse starting with 0s). The new
// block now fills from the stream first, as at a start, then slides on.
TEST(Fourier, ALengthChangedWhileSlidingTransformsOnlyTheSignal) {
  {
    SCOPED_TRACE("Order 10 to 9, step 128");
    ExpectResizedWhileSlidingTransformsTheSignal<TWYFourier, TWYInverseFourier>(
        128, [](TWYFourier*) {}, [](TWYFourier* F) { F->SetOrder(9); }, 1024, 512);
  }
  {
    SCOPED_TRACE("Order 10 to 7, step 256");
    ExpectResizedWhileSlidingTransformsTheSignal<TWYFourier, TWYInverseFourier>(
        256, [](TWYFourier*) {}, [](TWYFourier* F) { F->SetOrder(7); }, 1024, 128);
  }
  {
    // Set by an unsynchronised frequency handler: the change comes within an
    // incoming block, after the transform it reports.
    SCOPED_TRACE("Order 10 to 7 from the handler, step 256");
    struct TOrderOnce {
      TWYFourier* Filter = nullptr;
      void On(TObject*, double, double) {
        if (Filter) std::exchange(Filter, nullptr)->SetOrder(7);
      }
    } once;
    ExpectResizedWhileSlidingTransformsTheSignal<TWYFourier, TWYInverseFourier>(
        256, [](TWYFourier* F) { F->SetSynchronize(false); },
        [&](TWYFourier* F) {
          once.Filter = F;
          F->SetOnFrequencyResult(TWYFrequencyEvent(&once, &TOrderOnce::On));
        },
        1024, 128);
  }
  {
    SCOPED_TRACE("DFT BufferSize 600 to 400, step 100");
    ExpectResizedWhileSlidingTransformsTheSignal<TWYDft, TWYInverseDft>(
        100, [](TWYDft* F) { F->SetBufferSize(600); }, [](TWYDft* F) { F->SetBufferSize(400); }, 600, 400);
  }
}

// A receiver of the spectrum that raises at the start and at the stop (a
// classifier whose device set-up fails, say): the transform's complex output
// still gets both, so what follows it runs with the stream, and the source
// gets each failure once.
TEST(Fourier, ASpectrumReceiverThatRaisesLeavesTheOutputItsStartAndStop) {
  TOwned<TTestComponent> source = MakeComponent(), failing = MakeComponent(), after = MakeComponent();
  Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(source.get());
  Ref<TWYRZRealSinkPin> spectrum = MakeSink<TWYRZRealSinkPin>(failing.get());
  Ref<TWYRZComplexSinkPin> complexIn = MakeSink<TWYRZComplexSinkPin>(after.get());
  TOwned<TWYFourier> fourier(TWYFourier::Create(nullptr));
  ASSERT_TRUE(out->Connect(fourier->InputPin()));
  ASSERT_TRUE(fourier->SpectrumOutputPin()->Connect(spectrum.Get()));
  ASSERT_TRUE(fourier->OutputPin()->Connect(complexIn.Get()));
  failing->Raise = true;
  ExpectEachRaises({[&] { out->Notify(TRZStartSampleRateOperation::Create(1000)); }, [&] { out->Stop(); }},
                   "receiver failed");
  failing->Raise = false;
  EXPECT_EQ(after->Log, (std::vector<String>{"start 1000", "stop"}));
  EXPECT_EQ(failing->Log.size(), 2u);
}

TEST(Fourier, InverseRoundTripsOfEachNormalizationScaleOnce) {
  struct TCase {
    TWYFourierNormalization Setting;
    double Factor; // what comes back, times the block
  };
  const std::vector<double> x = Signal(1024);
  for (const TCase& c : {TCase{fnNone, 1.0}, TCase{fnNormalizeSqrt, 1.0}, TCase{fnNormalize, 1.0 / 1024}}) {
    SCOPED_TRACE(int(c.Setting));
    TRoundTrip<TWYFourier, TWYInverseFourier> t;
    t.Forward->SetNormalization(c.Setting);
    t.Inverse->SetNormalization(c.Setting);
    Feed(t.Source->Out.Get(), x, 512, 1000);
    ASSERT_EQ(t.Sink->Count(), 1u);
    std::vector<double> expected = x;
    for (double& v : expected) v *= c.Factor;
    EXPECT_LT(FullScaleError(t.Sink->Block<double>(0), expected), 1e-12);
  }
}

// A spectrum of another length: a power of two is transformed at its own
// length, anything else is dropped; nothing is read or written past a block.
TEST(Fourier, InverseOfAnotherLengthTransformsPowersOfTwoAndDropsTheRest) {
  TOwned<TComplexSource> source(TComplexSource::Create(nullptr));
  TOwned<TWYInverseComplexFourier> inverse(TWYInverseComplexFourier::Create(nullptr));
  TOwned<TComplexRecord> sink(TComplexRecord::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(inverse->InputPin()));
  ASSERT_TRUE(inverse->OutputPin()->Connect(sink->In.Get()));
  const std::vector<cplx> z = ToComplex(Tx("fft_c_in_256"));
  const std::vector<cplx> spectrum = Fft(z);
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  source->Out->SubmitBuffer(ComplexData(spectrum));                                         // 256 with Order 10
  source->Out->SubmitBuffer(ComplexData(std::vector<cplx>(spectrum.begin(), spectrum.begin() + 100))); // dropped
  source->Out->SubmitBuffer(ComplexData(std::vector<cplx>(2048, cplx(2048, 0))));             // 2048: a constant
  source->Out->Notify(TRZStopOperation::Create());
  ASSERT_EQ(sink->Count(), 2u);
  EXPECT_LT(ComplexError(sink->Block<cplx>(0), z), 1e-12);
  const std::vector<cplx> impulse = sink->Block<cplx>(1);
  ASSERT_EQ(impulse.size(), 2048u);
  EXPECT_NEAR(impulse[0].real(), 2048, 1e-9);
  EXPECT_NEAR(std::abs(impulse[1]), 0, 1e-9);
}

// Order changed from another thread while a worker transforms: every spectrum
// has the length of one of the two orders, and nothing races.
TEST(Fourier, ThreadedOrderChangeWhileRunningTakesEffectAtABlockBoundary) {
  TForward<TWYFourier, TComboSource> f;
  f.Filter->Threading()->SetEnabled(true);
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 0; !done.load(); ++i) {
      f.Filter->SetOrder(i % 2 ? 9 : 10);
      std::this_thread::yield();
    }
  });
  Feed(f.Source->Out.Get(), Signal(40000), 700, 1000);
  done = true;
  changer.join();
  ASSERT_GT(f.Spectra->Count(), 0u);
  for (size_t i = 0; i < f.Spectra->Count(); ++i) {
    const size_t n = f.Spectra->Block<cplx>(i).size();
    EXPECT_TRUE(n == 512 || n == 1024) << n;
    EXPECT_EQ(f.Magnitudes->Block<double>(i).size(), n / 2);
  }
}

// Order typed into the inspector, set in code or read from a diagram is kept
// within 2 .. MaxOrder on the forward transform, the noise statistics and
// both inverses: Order 30 asked for an 8 GiB block (and window and state) at
// the start. A stream started at a stored Order of 30 frames blocks of
// 2^MaxOrder.
TEST(Fourier, OrderIsKeptWithinItsRangeOnEveryWritePath) {
  constexpr int32_t max = TWYFourierComponent::MaxOrder;
  const std::pair<int32_t, int32_t> cases[] = {{1, 2}, {12, 12}, {max, max}, {25, max}, {30, max}, {2147483647, max}};
  auto check = [&]<class T>(T*) {
    SCOPED_TRACE(T::ClassInfo()->ClassName());
    TOwned<T> f(T::Create(nullptr));
    ExpectKeptOnEveryWritePath(
        cases, f.get(), "Order", [&](int32_t v) { f->SetOrder(v); }, [&] { return f->Order(); }, 7);
  };
  check(static_cast<TWYFourier*>(nullptr));
  check(static_cast<TWYNoiseStats*>(nullptr));
  check(static_cast<TWYInverseFourier*>(nullptr));
  check(static_cast<TWYInverseComplexFourier*>(nullptr));

  TForward<TWYFourier, TComboSource> f;
  TSerialize::DeserializeProperties(f.Filter.get(), TJson::CreateReader(TJson::Parse(R"({"Order":30})").Get()).Get());
  ASSERT_EQ(f.Filter->Order(), max);
  f.Source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  EXPECT_EQ(f.Filter->BlockLength(), 1u << max);
  f.Source->Out->Notify(TRZStopOperation::Create());
}

// ---------------------------------------------------------------------------
// DFT

// A generator clocked from a forward transform's output asks for its clock
// upstream when that wire parts: freeing the transform parts it after the
// transform's input is gone, and the ask raised inside the destructor (ending
// the program) when it reached the transform.
TEST(Fourier, FreedWhileItsOutputClocksAGeneratorItPartsTheWire) {
  struct Case {
    const char* Name;
    TWYFourierBaseComponent* (*Make)();
  } cases[] = {
      {"FFT", []() -> TWYFourierBaseComponent* { return TWYFourier::Create(nullptr); }},
      {"DFT", []() -> TWYFourierBaseComponent* { return TWYDft::Create(nullptr); }},
      {"noise statistics", []() -> TWYFourierBaseComponent* { return TWYNoiseStats::Create(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TWYSignalGen> gen{TWYSignalGen::Create(nullptr)};
    TOwned<TWYFourierBaseComponent> transform{c.Make()};
    for (TRZBasicPin* out : std::initializer_list<TRZBasicPin*>{
             transform->OutputPin(), transform->SpectrumOutputPin(), transform->FrequencyOutputPin()})
      if (!gen->ClockPin()->IsConnected()) out->Connect(gen->ClockPin());
    ASSERT_TRUE(gen->ClockPin()->IsConnected());
    transform.reset();
    EXPECT_FALSE(gen->ClockPin()->IsConnected());
  }
}

// BufferSize of the DFT (0 .. MaxBufferSize) and of the analytic signal
// (1 .. MaxBufferSize) set in code or read from a diagram is kept within the
// published limits: a stored 2147483647 went past the inspector's limit and
// asked for gigabytes at the start.
TEST(Dft, BufferSizeIsKeptWithinItsPublishedLimitsOnEveryWritePath) {
  constexpr int32_t max = TWYDft::MaxBufferSize;
  const std::pair<int32_t, int32_t> cases[] = {{-3, 0}, {5, 5}, {max, max}, {max + 1, max}, {2147483647, max}};
  TOwned<TWYDft> f(TWYDft::Create(nullptr));
  ExpectKeptOnEveryWritePath(
      cases, f.get(), "BufferSize", [&](int32_t v) { f->SetBufferSize(v); }, [&] { return f->BufferSize(); }, 7);
}

TEST(Dft, LengthFollowsTheInputAndSpectraEqualNumpy) {
  TForward<TWYDft, TComboSource> f;
  const std::vector<double>& x = Fx("dft_r_in_1000");
  const std::vector<cplx> half = ToComplex(Fx("dft_r_out_1000"));
  f.Source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  f.Source->Out->SubmitBuffer(RealData(x));
  f.Source->Out->SubmitBuffer(RealData(std::vector<double>(x.begin(), x.begin() + 500)));
  f.Source->Out->Notify(TRZStopOperation::Create());
  ASSERT_EQ(f.Spectra->Count(), 2u);
  const std::vector<cplx> full = f.Spectra->Block<cplx>(0);
  ASSERT_EQ(full.size(), 1000u);
  EXPECT_LT(ComplexError(std::vector<cplx>(full.begin(), full.begin() + 501), half), 1e-12);
  for (size_t k = 1; k < 1000; ++k) EXPECT_LT(std::abs(full[1000 - k] - std::conj(full[k])), 1e-9);
  EXPECT_EQ(f.Spectra->Block<cplx>(1).size(), 500u);
  EXPECT_EQ(f.Magnitudes->Block<double>(1).size(), 250u);
}

// The dominant frequency of a block of N samples is its bin k's, k·rate/N.
// It was k·(rate/2)/(N div 2), which for an odd N is another frequency: a
// tone at bin 2 of 7 samples at 7000 per second (2000 Hz) was reported as
// 2333 Hz, bin 1 of 5 (1000 Hz at 5000) as 1250 Hz. Even lengths are as
// they were.
TEST(Dft, TheDominantFrequencyOfAnOddLengthIsItsBinsFrequency) {
  struct TCase {
    size_t N, Bin;
    double Rate, Frequency;
  };
  for (const TCase& c : {TCase{7, 2, 7000, 2000}, TCase{5, 1, 5000, 1000}, TCase{1001, 100, 1001, 100},
                         TCase{1000, 100, 8000, 800}}) {
    SCOPED_TRACE(c.N);
    TForward<TWYDft, TComboSource> f;
    f.Filter->SetSynchronize(false);
    struct TReport {
      std::vector<std::pair<double, double>> Values;
      void On(TObject*, double AF, double AMax) { Values.emplace_back(AF, AMax); }
    } report;
    f.Filter->SetOnFrequencyResult(TWYFrequencyEvent(&report, &TReport::On));
    std::vector<double> tone(c.N);
    for (size_t n = 0; n < c.N; ++n) tone[n] = std::cos(2 * Pi * double(c.Bin * n) / double(c.N));
    Feed(f.Source->Out.Get(), tone, c.N, c.Rate);
    ASSERT_EQ(report.Values.size(), 1u);
    EXPECT_NEAR(report.Values[0].first, c.Frequency, 1e-9);
    EXPECT_EQ(report.Values[0].second, c.Rate / 2);
  }
}

TEST(Dft, ComplexOddLengthAndRoundTripsThroughTheInverses) {
  {
    TForward<TWYDft, TComplexSource> f;
    FeedComplex(f.Source->Out.Get(), ToComplex(Fx("dft_c_in_7")), 7, 1000);
    ASSERT_EQ(f.Spectra->Count(), 1u);
    EXPECT_LT(ComplexError(f.Spectra->Block<cplx>(0), ToComplex(Fx("dft_c_out_7"))), 1e-12);
  }
  {
    TRoundTrip<TWYDft, TWYInverseDft> t;
    t.Forward->SetBufferSize(1000);
    Feed(t.Source->Out.Get(), Fx("dft_r_in_1000"), 300, 1000);
    ASSERT_EQ(t.Sink->Count(), 1u);
    EXPECT_LT(FullScaleError(t.Sink->Block<double>(0), Fx("dft_r_in_1000")), 1e-12);
  }
  {
    TOwned<TComplexSource> source(TComplexSource::Create(nullptr));
    TOwned<TWYInverseComplexDft> inverse(TWYInverseComplexDft::Create(nullptr));
    TOwned<TComplexRecord> sink(TComplexRecord::Create(nullptr));
    ASSERT_TRUE(source->Out->Connect(inverse->InputPin()));
    ASSERT_TRUE(inverse->OutputPin()->Connect(sink->In.Get()));
    FeedComplex(source->Out.Get(), ToComplex(Fx("dft_c_out_7")), 7, 1000);
    ASSERT_EQ(sink->Count(), 1u);
    EXPECT_LT(ComplexError(sink->Block<cplx>(0), ToComplex(Fx("dft_c_in_7"))), 1e-12);
  }
}

// ---------------------------------------------------------------------------
// DCT, Haar

TEST(Dct, ForwardAndInverseEqualScipyAlsoAfterARestart) {
  for (int n : {7, 1000}) {
    SCOPED_TRACE(n);
    const std::string tag = std::to_string(n);
    TOwned<TComboSource> source(TComboSource::Create(nullptr));
    TOwned<TWYDct> dct(TWYDct::Create(nullptr));
    TOwned<TWYInverseDct> idct(TWYInverseDct::Create(nullptr));
    TOwned<TPumpSink> a(TPumpSink::Create(nullptr)), b(TPumpSink::Create(nullptr));
    ASSERT_TRUE(source->Out->Connect(dct->InputPin()));
    ASSERT_TRUE(source->Out->Connect(idct->InputPin()));
    ASSERT_TRUE(dct->OutputPin()->Connect(a->In.Get()));
    ASSERT_TRUE(idct->OutputPin()->Connect(b->In.Get()));
    for (int run = 0; run < 2; ++run) Feed(source->Out.Get(), Fx("dct_in_" + tag), size_t(n), 1000);
    ASSERT_EQ(a->Buffers.size(), 2u);
    for (int run = 0; run < 2; ++run) {
      EXPECT_LT(FullScaleError(a->Buffers[size_t(run)], Fx("dct_out_" + tag)), 1e-12);
      EXPECT_LT(FullScaleError(b->Buffers[size_t(run)], Fx("idct_out_" + tag)), 1e-12);
    }
  }
}

// Blocks of 1 (each its one coarse value and an empty detail), 7 and 8 samples.
TEST(Haar, CoarseAndDetailOfOddAndEvenBlocksAndTheInverseRebuildsTheBlock) {
  for (size_t n : {size_t(1), size_t(7), size_t(8)}) {
    SCOPED_TRACE(n);
    const size_t blocks = 5;
    const std::vector<double> x = Signal(n * blocks);
    TOwned<TComboSource> source(TComboSource::Create(nullptr));
    TOwned<TWYHaar> haar(TWYHaar::Create(nullptr));
    TOwned<TPumpSink> coarse(TPumpSink::Create(nullptr)), detail(TPumpSink::Create(nullptr));
    ASSERT_TRUE(source->Out->Connect(haar->InputPin()));
    ASSERT_TRUE(haar->CoarseOutputPin()->Connect(coarse->In.Get()));
    ASSERT_TRUE(haar->DetailOutputPin()->Connect(detail->In.Get()));
    Feed(source->Out.Get(), x, n, 1000);
    ASSERT_EQ(coarse->Buffers.size(), blocks);
    ASSERT_EQ(detail->Buffers.size(), blocks);
    for (size_t b = 0; b < blocks; ++b) {
      const double* in = &x[b * n];
      const std::vector<double>&low = coarse->Buffers[b], &high = detail->Buffers[b];
      ASSERT_EQ(low.size(), (n + 1) / 2);
      ASSERT_EQ(high.size(), n / 2);
      for (size_t k = 0; k < n / 2; ++k) {
        EXPECT_DOUBLE_EQ(low[k], (in[2 * k] + in[2 * k + 1]) / 2);
        EXPECT_DOUBLE_EQ(high[k], (in[2 * k] - in[2 * k + 1]) / 2);
      }
      if (n % 2) {
        EXPECT_DOUBLE_EQ(low.back(), in[n - 1]) << "block " << b;
      }
    }
  }
  // Neither output connected: no work, nothing sent.
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYHaar> haar(TWYHaar::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(haar->InputPin()));
  Feed(source->Out.Get(), Signal(8), 8, 1000);
}

TEST(Haar, InverseJoinsCoarseAndDetailIntoEvenBlocks) {
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYHaar> haar(TWYHaar::Create(nullptr));
  TOwned<TWYInverseHaar> inverse(TWYInverseHaar::Create(nullptr));
  TOwned<TPumpSink> sink(TPumpSink::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(haar->InputPin()));
  ASSERT_TRUE(haar->CoarseOutputPin()->Connect(inverse->CoarseInputPin()));
  ASSERT_TRUE(haar->DetailOutputPin()->Connect(inverse->DetailInputPin()));
  ASSERT_TRUE(inverse->OutputPin()->Connect(sink->In.Get()));
  inverse->OutputBuffer()->SetAutoSize(false);
  inverse->OutputBuffer()->SetSize(7);
  const std::vector<double> x = Signal(32);
  Feed(source->Out.Get(), x, 8, 1000);
  ASSERT_FALSE(sink->Buffers.empty());
  for (const auto& b : sink->Buffers) EXPECT_EQ(b.size(), 8u);
}

// ---------------------------------------------------------------------------
// Goertzel, Hilbert, power spectrum

// An OnCalculate handler on the worker sweeps Frequency (a property of its
// own component) while a setter runs on another thread: the handler's setter
// asked for the input side with the worker's output side held, the other
// setter held the input side and waited for the output side, and both waited
// for ever. The handler now runs with the main lock taken in its order.
TEST(GoertzOne, AHandlerOnTheWorkerSetsAPropertyWhileASetterRunsOnAnotherThread) {
  struct TSweep {
    TWYGoertzOne* Owner = nullptr;
    std::atomic<int> Calls{0};
    void On(TObject*, double, double, double) {
      ++Calls;
      Owner->SetFrequency(Owner->Frequency() + 1);
    }
  } sweep;
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYGoertzOne> g(TWYGoertzOne::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(g->InputPin()));
  sweep.Owner = g.get();
  g->SetFrequency(10);
  g->SetOnCalculate(TWYComplexNotifyEvent(&sweep, &TSweep::On));
  g->Threading()->SetEnabled(true);
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000)); // starts the worker
  {
    const THangGuard guard("a Goertzel handler's setter while a setter runs on another thread");
    // The other setter half way: the input side held, the output side not yet.
    const Ref<ILockSection> input = g->InputLock()->WriteLock();
    source->Out->SubmitBuffer(RealData(std::vector<double>(100, 1.0))); // queued to the worker
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!g->InputLock()->GetAccess()->HasWaiters() && !g->FilterThread()->GetQueueEvent()->WaitFor(0) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    g->SetEnabled(true); // the rest of that setter: the output side
  }
  ASSERT_TRUE(g->FilterThread()->GetQueueEvent()->WaitFor(10000));
  source->Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(sweep.Calls.load(), 1);
  EXPECT_EQ(g->Frequency(), 11);
}

// An OnCalculate handler frees its own Goertzel on the delivering thread: the
// bin and its magnitude were still sent on the freed component's pins. Now
// the handler's event is the last the Goertzel does.
TEST(GoertzOne, AHandlerMayFreeItsOwnComponent) {
  struct TFree {
    TWYGoertzOne* Owned = nullptr;
    int Calls = 0;
    void On(TObject*, double, double, double) {
      ++Calls;
      if (Owned) std::exchange(Owned, nullptr)->Free();
    }
  };
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TTestComponent> sinks = MakeComponent();
  std::vector<double> magnitudes;
  const Ref<TRZRealSinkPin> sink(TRZRealSinkPin::Create(
      sinks.get(), sinks->BasicLock(),
      TRZRealSinkPin::TDataChangeEvent([&](TRZBasicPin*, const double& AValue, bool) { magnitudes.push_back(AValue); })));
  TWYGoertzOne* g = TWYGoertzOne::Create(nullptr);
  ASSERT_TRUE(source->Out->Connect(g->InputPin()));
  ASSERT_TRUE(g->SpectrumOutputPin()->Connect(sink.Get()));
  TFree handler{g};
  g->SetOnCalculate(TWYComplexNotifyEvent(&handler, &TFree::On));
  g->SetFrequency(37);
  Feed(source->Out.Get(), Fx("dft_r_in_1000"), 1000, 1000);
  EXPECT_EQ(handler.Owned, nullptr) << "freed by its handler";
  EXPECT_EQ(handler.Calls, 1);
  EXPECT_TRUE(magnitudes.empty()) << "nothing sent after the free";
  EXPECT_FALSE(sink->IsConnected());
}

TEST(GoertzOne, EqualsTheDftBinForRealAndComplexBlocksAndSendsNothingOutOfRange) {
  struct TResult {
    std::vector<cplx> Values;
    std::vector<double> Magnitudes;
    void On(TObject*, double ARe, double AIm, double AS) {
      Values.emplace_back(ARe, AIm);
      Magnitudes.push_back(AS);
    }
  };
  const size_t k = 37;
  const double rate = 1000;
  {
    TResult r;
    TOwned<TComboSource> source(TComboSource::Create(nullptr));
    TOwned<TWYGoertzOne> g(TWYGoertzOne::Create(nullptr));
    ASSERT_TRUE(source->Out->Connect(g->InputPin()));
    g->SetOnCalculate(TWYComplexNotifyEvent(&r, &TResult::On));
    g->SetFrequency(double(k) * rate / 1000);
    Feed(source->Out.Get(), Fx("dft_r_in_1000"), 1000, rate);
    ASSERT_EQ(r.Values.size(), 1u);
    const cplx expected = ToComplex(Fx("dft_r_out_1000"))[k];
    EXPECT_LT(std::abs(r.Values[0] - expected), 1e-9 * std::abs(expected));
    EXPECT_NEAR(r.Magnitudes[0], std::abs(expected), 1e-9 * std::abs(expected));
    g->SetFrequency(rate); // relative frequency 1: outside [0, 1)
    Feed(source->Out.Get(), Fx("dft_r_in_1000"), 1000, rate);
    EXPECT_EQ(r.Values.size(), 1u);
  }
  {
    TResult r;
    TOwned<TComplexSource> source(TComplexSource::Create(nullptr));
    TOwned<TWYGoertzOne> g(TWYGoertzOne::Create(nullptr));
    ASSERT_TRUE(source->Out->Connect(g->InputPin()));
    g->SetOnCalculate(TWYComplexNotifyEvent(&r, &TResult::On));
    g->SetFrequency(double(k) * rate / 1000);
    FeedComplex(source->Out.Get(), ToComplex(Fx("dft_c_in_1000")), 1000, rate);
    ASSERT_EQ(r.Values.size(), 1u);
    const cplx expected = ToComplex(Fx("dft_c_out_1000"))[k];
    EXPECT_LT(std::abs(r.Values[0] - expected), 1e-9 * std::abs(expected));
  }
}

// The analytic signal's BufferSize, as the DFT's: 2147483647 stored made the
// start ask for gigabytes.
TEST(Hilbert, BufferSizeIsKeptWithinItsPublishedLimitsOnEveryWritePath) {
  constexpr int32_t max = TWYHilbert::MaxBufferSize;
  const std::pair<int32_t, int32_t> cases[] = {{-3, 1}, {5, 5}, {max, max}, {max + 1, max}, {2147483647, max}};
  TOwned<TWYHilbert> f(TWYHilbert::Create(nullptr));
  ExpectKeptOnEveryWritePath(
      cases, f.get(), "BufferSize", [&](int32_t v) { f->SetBufferSize(v); }, [&] { return f->BufferSize(); }, 7);
}

TEST(Hilbert, AnalyticSignalOfBlocksOf1024EqualsScipyInSinglePrecision) {
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYHilbert> hilbert(TWYHilbert::Create(nullptr));
  TOwned<TComplexRecord> sink(TComplexRecord::Create(nullptr));
  TOwned<TPumpSink> shifted(TPumpSink::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(hilbert->InputPin()));
  ASSERT_TRUE(hilbert->OutputPin()->Connect(sink->In.Get()));
  ASSERT_TRUE(hilbert->ShiftedOutputPin()->Connect(shifted->In.Get()));
  std::vector<double> x = Fx("hilbert_in_1024");
  x.resize(2000, 0.0);
  Feed(source->Out.Get(), x, 1000, 1000, false);
  ASSERT_EQ(sink->Count(), 1u);
  EXPECT_EQ(hilbert->Pending(), 976u);
  const std::vector<cplx> expected = ToComplex(Fx("hilbert_out_1024"));
  EXPECT_LT(ComplexError(sink->Block<cplx>(0), expected), 1e-5);
  ASSERT_EQ(shifted->Buffers.size(), 1u);
  for (size_t i = 0; i < 1024; ++i) EXPECT_NEAR(shifted->Buffers[0][i], expected[i].imag(), 1e-4);
  source->Out->Notify(TRZStopOperation::Create());
}

TEST(Hilbert, CosineShiftsToSineAndBufferSizeIsAtLeastOne) {
  TOwned<TWYHilbert> hilbert(TWYHilbert::Create(nullptr));
  hilbert->SetBufferSize(0);
  EXPECT_EQ(hilbert->BufferSize(), 1);
  hilbert->SetBufferSize(-5);
  EXPECT_EQ(hilbert->BufferSize(), 1);
  hilbert->SetBufferSize(1024);
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TPumpSink> shifted(TPumpSink::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(hilbert->InputPin()));
  ASSERT_TRUE(hilbert->ShiftedOutputPin()->Connect(shifted->In.Get()));
  std::vector<double> x(1024);
  for (size_t n = 0; n < x.size(); ++n) x[n] = std::cos(2 * Pi * 16 * double(n) / 1024);
  Feed(source->Out.Get(), x, 1024, 1000);
  ASSERT_EQ(shifted->Buffers.size(), 1u);
  for (size_t n = 0; n < 1024; ++n) EXPECT_NEAR(shifted->Buffers[0][n], std::sin(2 * Pi * 16 * double(n) / 1024), 1e-5);
  // A buffer size of 1 (the bound) works without hanging.
  hilbert->SetBufferSize(0);
  Feed(source->Out.Get(), std::vector<double>(5, 1.0), 5, 1000);
  EXPECT_EQ(shifted->Buffers.size(), 6u);
}

TEST(PowerSpectrum, HalfLengthIsLatchedAtTheStart) {
  TOwned<TComplexSource> source(TComplexSource::Create(nullptr));
  TOwned<TWYPowerSpectrum> power(TWYPowerSpectrum::Create(nullptr));
  TOwned<TPumpSink> sink(TPumpSink::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(power->InputPin()));
  ASSERT_TRUE(power->OutputPin()->Connect(sink->In.Get()));
  std::vector<cplx> z(1024);
  for (size_t i = 0; i < z.size(); ++i) z[i] = cplx(double(i), -2.0);
  power->SetProcessHalf(true);
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  source->Out->SubmitBuffer(ComplexData(z));
  power->SetProcessHalf(false); // waits for the next start
  power->SetMagnitude(true);
  source->Out->SubmitBuffer(ComplexData(z));
  source->Out->Notify(TRZStopOperation::Create());
  FeedComplex(source->Out.Get(), z, 1024, 1000);
  ASSERT_EQ(sink->Buffers.size(), 3u);
  EXPECT_EQ(sink->Buffers[0].size(), 512u);
  EXPECT_EQ(sink->Buffers[1].size(), 512u);
  EXPECT_EQ(sink->Buffers[2].size(), 1024u);
  EXPECT_DOUBLE_EQ(sink->Buffers[0][3], 9.0 + 4.0);
  EXPECT_DOUBLE_EQ(sink->Buffers[1][3], std::sqrt(13.0));
}

} // namespace
} // namespace Korvane::WavoryTest
