// The noise statistics on real wires: a full-scale sine with seeded white
// noise (make_transform_fixtures.py) against the theoretical SNR, the folding
// of harmonics, the sentinels of an all-zero block, the bin mask, the three
// delivery modes and handlers that set properties of the component.
#include "TransformTestSupport.h"

#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "Korvane.Serialization.h"
#include "System.Published.h"
#include "WYNoiseStats.h"
#include "HangGuardTestSupport.h"
#include "WaitTestSupport.h"
#include "WritePathTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

namespace Korvane::WavoryTest {
namespace {

struct TStats {
  std::vector<TWYNoiseStatResultsPtr> Results;
  TWYNoiseStats* Owner = nullptr;
  uint32_t SetHarmonicsTo = 0;
  void On(TObject*, TWYNoiseStatResults* AStats) {
    TWYNoiseStatResultsPtr copy(TWYNoiseStatResults::Create(AStats->NumHarmonics()));
    copy->CopyFrom(*AStats);
    Results.push_back(std::move(copy));
    if (SetHarmonicsTo) Owner->SetNumHarmonics(SetHarmonicsTo); // a property of the component itself
  }
};

struct TMeter {
  explicit TMeter(TWYExtendedWindowType AWindow = xwtRect) {
    EXPECT_TRUE(Source->Out->Connect(Stats->InputPin()));
    Stats->SetWindowType(AWindow);
    Report.Owner = Stats.get();
    Stats->SetOnStatsAvailable(TWYNoiseStatsNotifyEvent(&Report, &TStats::On));
  }
  void Run(const std::vector<double>& AInput, size_t ABlock = 1024) { Feed(Source->Out.Get(), AInput, ABlock, 1024); }
  TStats Report;
  TOwned<TWYNoiseStats> Stats{TWYNoiseStats::Create(nullptr)};
  TOwned<TComboSource> Source{TComboSource::Create(nullptr)};
};

// SNR of a full-scale sine: 10·log10(h²/(2σ²)) within 1 dB, for a whole-bin
// tone with the rectangular window and a tone between bins with Hanning; every
// figure as the fixture script's numpy re-implementation of the masks gives
// it, within the tolerances that script states. Widths of 1 bin: the Hann
// window's 15-bin support widens every selection by 7 bins anyway.
TEST(NoiseStats, FiguresOfAFullScaleSineInNoiseAgreeWithTheoryAndNumpy) {
  struct TCase {
    const char* Name;
    TWYExtendedWindowType Window;
  };
  const double sigma = Tx("ns_sigma")[0];
  const double theory = 10 * std::log10(32767.0 * 32767.0 / (2 * sigma * sigma));
  for (const TCase& c : {TCase{"whole", xwtRect}, TCase{"frac", xwtHanning}}) {
    SCOPED_TRACE(c.Name);
    TMeter m(c.Window);
    m.Stats->SetHarmonicBinWidth(1);
    m.Stats->SetDCBinWidth(1);
    m.Run(Tx(std::string("ns_in_") + c.Name));
    ASSERT_EQ(m.Report.Results.size(), 1u);
    const TWYNoiseStatResults& r = *m.Report.Results[0];
    EXPECT_NEAR(r.SNR(), theory, 1.0);
    // fundamental bin, Fundamental, SINAD, ENOB, THD, SNR, SFDR, SFDR bin
    const std::vector<double>& e = Tx(std::string("ns_figures_") + c.Name);
    EXPECT_NEAR(r.FundBinFractional(), e[0], 1e-9);
    EXPECT_NEAR(r.Fundamental(), e[1], 0.01);
    EXPECT_NEAR(r.SINAD(), e[2], 0.01);
    EXPECT_NEAR(r.ENOB(), e[3], 0.002);
    EXPECT_NEAR(r.THD(), e[4], 0.01);
    EXPECT_NEAR(r.SNR(), e[5], 0.01);
    EXPECT_NEAR(r.SFDR(), e[6], 0.01);
    EXPECT_EQ(r.SFDRBin(), uint32_t(e[7]));
    EXPECT_DOUBLE_EQ(r.IntNoiseFloor(), -r.SNR());
    EXPECT_EQ(r.FundBin(), 200u);
    if (c.Window == xwtHanning) {
      EXPECT_NE(r.FundBinFractional(), std::floor(r.FundBinFractional()));
    }
  }
}

// DataMean and DCDataOffset against the script's numpy figures. A whole-bin
// tone has no correction; for the two tones between bins the bin above the
// tone lies in the left half-plane (second and third quadrant), where only the
// four-quadrant angle gives the correction its sign.
TEST(NoiseStats, TheDCCorrectionTakesTheFourQuadrantAngleOfTheBinAboveTheTone) {
  struct TCase {
    const char* Name;
    TWYExtendedWindowType Window;
  };
  for (const TCase& c : {TCase{"whole", xwtRect}, TCase{"frac", xwtHanning}, TCase{"dc", xwtHanning}}) {
    SCOPED_TRACE(c.Name);
    TMeter m(c.Window);
    m.Stats->SetHarmonicBinWidth(1);
    m.Stats->SetDCBinWidth(1);
    m.Run(Tx(std::string("ns_in_") + c.Name));
    ASSERT_EQ(m.Report.Results.size(), 1u);
    const TWYNoiseStatResults& r = *m.Report.Results[0];
    const std::vector<double>& e = Tx(std::string("ns_figures_") + c.Name);
    ASSERT_NEAR(r.FundBinFractional(), e[0], 1e-9);
    EXPECT_NEAR(r.DataMean(), e[8], 1e-9 * (1 + std::abs(e[8])));
    EXPECT_NEAR(r.DCDataOffset(), e[9], 1e-9 * (1 + std::abs(e[9])));
  }
}

TEST(NoiseStats, HarmonicsFoldAboveHalfTheRate) {
  TMeter m;
  m.Run(Tx("ns_in_whole"));
  ASSERT_EQ(m.Report.Results.size(), 1u);
  const TWYNoiseStatResults& r = *m.Report.Results[0];
  ASSERT_EQ(r.NumHarmonics(), 5u);
  EXPECT_EQ(r.GetHarmonicBin(0), 400u);
  EXPECT_EQ(r.GetHarmonicBin(1), 424u); // 600 folds to 1024 − 600
  EXPECT_EQ(r.GetHarmonicBin(2), 224u); // 800
}

// NumHarmonics typed, set or read from a diagram is kept within 1 ..
// MaxNumHarmonics: 2147483647 asked for 24 GiB of figures at the first block
// (and 4 × NumHarmonics overflowed 32 bits in the fundamental's refinement). A block
// at the cap reports MaxNumHarmonics harmonics, each folded into the spectrum.
TEST(NoiseStats, NumHarmonicsIsKeptWithinItsRangeOnEveryWritePath) {
  constexpr uint32_t max = TWYNoiseStats::MaxNumHarmonics;
  const std::pair<uint32_t, uint32_t> cases[] = {{0u, 1u}, {7u, 7u}, {max, max}, {max + 1, max}, {2147483647u, max}, {4294967295u, max}};
  TMeter m(xwtHanning);
  ExpectKeptOnEveryWritePath(
      cases, m.Stats.get(), "NumHarmonics", [&](uint32_t v) { m.Stats->SetNumHarmonics(v); },
      [&] { return m.Stats->NumHarmonics(); }, 5u);
  ASSERT_EQ(m.Stats->NumHarmonics(), max);
  m.Run(Tx("ns_in_whole"));
  ASSERT_EQ(m.Report.Results.size(), 1u);
  const TWYNoiseStatResults& r = *m.Report.Results[0];
  ASSERT_EQ(r.NumHarmonics(), max);
  for (uint32_t i = 0; i < max; ++i) EXPECT_LE(r.GetHarmonicBin(i), 512u) << i;
}

// The noise statistics with the fundamental's refinement reachable: a tone at
// AFund (its upper neighbour at half its level), a spur at ASpur, and a window
// whose footprint is the AFootprint bins around bin 0 (an odd count).
class TRefinementProbe : public TWYNoiseStats {
  KV_CLASS_INLINE(TRefinementProbe, TWYNoiseStats)
public:
  using TWYNoiseStats::TWYNoiseStats;
  double Refine(uint32_t N, uint32_t AFund, uint32_t ASpur, uint32_t AFootprint) {
    ucX.assign(N, Ipp64fc{0, 0});
    ucX[AFund] = {1, 0};
    ucX[AFund + 1] = {0.5, 0};
    ucX[ASpur] = {0.25, 0};
    ucW_mask.assign(N, Ipp64fc{0, 0});
    FFreqDomainWindow.assign(N, Ipp64fc{0, 0});
    for (uint32_t k = 0; k <= AFootprint / 2; ++k)
      for (uint32_t bin : {k, (N - k) % N}) {
        ucW_mask[bin] = {1, 0};
        FFreqDomainWindow[bin] = {1.0 / (1 + k), 0};
      }
    return FindFundBin(true, N);
  }
};

// The refinement oversamples the footprint 4 x NumHarmonics times; beyond
// MaxRefinementPoints it gives the whole bin, so its count never wraps (a
// footprint of 1,073,743 bins with 1,000 harmonics, 4,294,972,000 points,
// wrapped to 4,704, and the footprint was copied past the end of that
// buffer). A footprint of 4,195 bins with 1,000 harmonics is 16,780,000
// points, the first odd footprint past the bound: it needs only 2^14 bins.
TEST(NoiseStats, TheFundamentalsRefinementKeepsWithinMaxRefinementPoints) {
  static_assert(uint64_t(4195) * 4 * TWYNoiseStats::MaxNumHarmonics > TWYNoiseStats::MaxRefinementPoints);
  static_assert(uint64_t(4193) * 4 * TWYNoiseStats::MaxNumHarmonics <= TWYNoiseStats::MaxRefinementPoints);
  const struct {
    uint32_t Order, Fund, Spur, Footprint, Harmonics;
    bool Refined;
  } cases[] = {{10, 300, 450, 5, 5, true}, {14, 4096, 7000, 4195, 1000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Footprint);
    TOwned<TRefinementProbe> probe(TRefinementProbe::Create(nullptr));
    probe->SetNumHarmonics(c.Harmonics);
    const double f = probe->Refine(1u << c.Order, c.Fund, c.Spur, c.Footprint);
    EXPECT_LT(std::fabs(f - c.Fund), 1.0);
    EXPECT_EQ(f != c.Fund, c.Refined) << f;
  }
}

TEST(NoiseStats, AnAllZeroBlockGivesTheSentinels) {
  TMeter m;
  m.Run(std::vector<double>(1024, 0.0));
  ASSERT_EQ(m.Report.Results.size(), 1u);
  const TWYNoiseStatResults& r = *m.Report.Results[0];
  EXPECT_EQ(r.Fundamental(), 55555);
  EXPECT_EQ(r.THD(), 55555);
  EXPECT_EQ(r.SINAD(), -55555);
  EXPECT_EQ(r.SNR(), -55555);
  EXPECT_EQ(r.AvgNoise(), 0);
}

// A NaN or an infinite sample makes the spectrum no number: every figure
// came out as the silent block's (Fundamental 55555, SINAD and SNR -55555,
// ENOB about -9229), so a block with a NaN read as a block of zeros. The
// figures are now NaN (with an infinite sample, NaN or infinite); the silent
// block keeps its sentinels.
TEST(NoiseStats, ANaNOrInfiniteSampleGivesNaNFiguresNotTheSilentOnes) {
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()})
    for (const TWYExtendedWindowType window : {xwtRect, xwtHanning}) {
      SCOPED_TRACE(std::to_string(bad) + " " + std::to_string(int(window)));
      TMeter m(window);
      std::vector<double> x(1024);
      for (size_t i = 0; i < x.size(); ++i) x[i] = 0.9 * std::sin(2 * Pi * 37 * double(i) / 1024);
      x[100] = bad;
      m.Run(x);
      ASSERT_EQ(m.Report.Results.size(), 1u);
      const TWYNoiseStatResults& r = *m.Report.Results[0];
      for (const double figure : {r.Fundamental(), r.THD(), r.SINAD(), r.SNR(), r.ENOB(), r.IntNoiseFloor(),
                                  r.AvgNoise(), r.SFDR()})
        EXPECT_TRUE(std::isnan(bad) ? std::isnan(figure) : !std::isfinite(figure)) << figure;
    }
}

// A strong spur at bin 300: in the noise unless the enabled mask lists it.
TEST(NoiseStats, BinMaskTakesListedBinsOutOfTheNoiseOnlyWhenEnabled) {
  std::vector<double> x = Tx("ns_in_whole");
  for (size_t n = 0; n < x.size(); ++n) x[n] += 300 * std::cos(2 * 3.14159265358979323846 * 300 * double(n) / 1024);
  std::vector<double> snr;
  for (bool enabled : {false, true}) {
    TMeter m;
    m.Stats->BinMask()->Add(300);
    m.Stats->BinMask()->SetEnabled(enabled);
    m.Run(x);
    ASSERT_EQ(m.Report.Results.size(), 1u);
    snr.push_back(m.Report.Results[0]->SNR());
  }
  EXPECT_GT(snr[1], snr[0] + 6);
}

// stQueue: every block's figures on the main thread, oldest first; a handler
// on any path may set a property of the component.
TEST(NoiseStats, DeliveryModesAndHandlersThatSetProperties) {
  const std::vector<double>& whole = Tx("ns_in_whole");
  std::vector<double> three;
  for (double scale : {1.0, 0.5, 0.25})
    for (double v : whole) three.push_back(v * scale);
  {
    TMeter m;
    m.Stats->SetSynchronizeType(stQueue);
    m.Report.SetHarmonicsTo = 3;
    m.Source->Out->Notify(TRZStartSampleRateOperation::Create(1024));
    for (size_t i = 0; i < 3; ++i)
      m.Source->Out->SubmitBuffer(RealData(std::vector<double>(three.begin() + long(i * 1024), three.begin() + long(i * 1024 + 1024))));
    EXPECT_TRUE(m.Report.Results.empty());
    ProcessMainThreadExecuteQueueAll();
    ASSERT_EQ(m.Report.Results.size(), 3u);
    EXPECT_NEAR(m.Report.Results[0]->Fundamental(), 0.0, 0.5);
    EXPECT_NEAR(m.Report.Results[1]->Fundamental(), -6.02, 0.5);
    EXPECT_NEAR(m.Report.Results[2]->Fundamental(), -12.04, 0.5);
    EXPECT_EQ(m.Stats->NumHarmonics(), 3u);
    m.Source->Out->Notify(TRZStopOperation::Create());
  }
  {
    TMeter m;
    m.Stats->SetSynchronizeType(stSingleBuffer);
    m.Source->Out->Notify(TRZStartSampleRateOperation::Create(1024));
    for (size_t i = 0; i < 3; ++i)
      m.Source->Out->SubmitBuffer(RealData(std::vector<double>(three.begin() + long(i * 1024), three.begin() + long(i * 1024 + 1024))));
    ProcessMainThreadExecuteQueueAll();
    ASSERT_EQ(m.Report.Results.size(), 1u);
    EXPECT_NEAR(m.Report.Results[0]->Fundamental(), -12.04, 0.5) << "the newest";
    // A stop drops what is still queued.
    m.Source->Out->SubmitBuffer(RealData(std::vector<double>(whole.begin(), whole.end())));
    m.Source->Out->Notify(TRZStopOperation::Create());
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(m.Report.Results.size(), 1u);
  }
  {
    TMeter m; // stNone: on the processing thread, the component locked
    m.Report.SetHarmonicsTo = 2;
    bool maskSeen = false;
    struct TMask {
      bool* Seen;
      void On(TObject* ASender, TWYHarmonicBinResults* AHarmonics, bool& AEnable) {
        *Seen = AHarmonics->FundBin() == 200;
        static_cast<TWYNoiseStats*>(ASender)->SetDCBinWidth(4);
        AEnable = true;
      }
    } mask{&maskSeen};
    m.Stats->SetOnBinMaskOpportunity(TWYBinMaskOpportunityEvent(&mask, &TMask::On));
    m.Run(whole);
    ASSERT_EQ(m.Report.Results.size(), 1u);
    EXPECT_TRUE(maskSeen);
    EXPECT_TRUE(m.Stats->BinMask()->Enabled());
    EXPECT_EQ(m.Stats->DCBinWidth(), 4u);
    EXPECT_EQ(m.Stats->NumHarmonics(), 2u);
  }
}

// A handler on the processing thread frees its own component: the figures'
// handler (stNone) or the mask's. The statistics went on in the freed
// component: the mask's answer was written to its freed bin mask, the
// figures' handler was called after the mask's, the spectrum was sent on its
// torn-down pins and the rest of the block transformed (heap use after free
// under AddressSanitizer). Now the handler's event is the last it does.
TEST(NoiseStats, AHandlerOnTheProcessingThreadMayFreeItsOwnComponent) {
  const std::vector<double>& whole = Tx("ns_in_whole");
  std::vector<double> three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), whole.begin(), whole.begin() + 1024);
  struct TFree {
    TWYNoiseStats* Owned = nullptr;
    int Calls = 0;
    void Stats(TObject*, TWYNoiseStatResults*) { Handled(); }
    void Mask(TObject*, TWYHarmonicBinResults*, bool& AEnable) {
      AEnable = true;
      Handled();
    }
    void Handled() {
      ++Calls;
      if (Owned) std::exchange(Owned, nullptr)->Free();
    }
  };
  for (bool byMask : {false, true}) {
    SCOPED_TRACE(byMask ? "mask's handler" : "figures' handler");
    TOwned<TComplexRecord> spectra{TComplexRecord::Create(nullptr)};
    TOwned<TComboSource> source{TComboSource::Create(nullptr)};
    TWYNoiseStats* stats = TWYNoiseStats::Create(nullptr);
    ASSERT_TRUE(source->Out->Connect(stats->InputPin()));
    ASSERT_TRUE(stats->OutputPin()->Connect(spectra->In.Get()));
    TFree handler{stats};
    TFree other; // the figures' handler when the mask's frees: never reached
    stats->SetSynchronizeType(stNone);
    if (byMask) {
      stats->SetOnBinMaskOpportunity(TWYBinMaskOpportunityEvent(&handler, &TFree::Mask));
      stats->SetOnStatsAvailable(TWYNoiseStatsNotifyEvent(&other, &TFree::Stats));
    } else
      stats->SetOnStatsAvailable(TWYNoiseStatsNotifyEvent(&handler, &TFree::Stats));
    source->Out->Notify(TRZStartSampleRateOperation::Create(1024));
    source->Out->SubmitBuffer(RealData(three)); // three transforms' worth
    EXPECT_EQ(handler.Owned, nullptr) << "freed by its handler";
    EXPECT_EQ(handler.Calls, 1) << "no transform after the free";
    EXPECT_EQ(other.Calls, 0);
    EXPECT_EQ(spectra->Count(), 0u) << "nothing sent after the free";
    EXPECT_FALSE(source->Out->IsConnected());
    source->Out->Notify(TRZStopOperation::Create());
    ProcessMainThreadExecuteQueueAll();
  }
}

TEST(NoiseStats, ASwitchToNoneWhileFiguresWaitEndsWithTheNewest) {
  const std::vector<double>& whole = Tx("ns_in_whole");
  auto scaled = [&](double AScale) {
    std::vector<double> v(whole.begin(), whole.begin() + 1024);
    for (double& x : v) x *= AScale;
    return RealData(v);
  };
  ProcessMainThreadExecuteQueueAll();
  TMeter m;
  m.Stats->SetSynchronizeType(stQueue);
  m.Source->Out->Notify(TRZStartSampleRateOperation::Create(1024));
  m.Source->Out->SubmitBuffer(scaled(1.0));
  m.Source->Out->SubmitBuffer(scaled(0.5));
  m.Stats->SetSynchronizeType(stNone);
  m.Source->Out->SubmitBuffer(scaled(0.25)); // waits behind the queued figures
  EXPECT_TRUE(m.Report.Results.empty());
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(m.Report.Results.size(), 3u);
  EXPECT_NEAR(m.Report.Results[0]->Fundamental(), 0.0, 0.5);
  EXPECT_NEAR(m.Report.Results[1]->Fundamental(), -6.02, 0.5);
  EXPECT_NEAR(m.Report.Results[2]->Fundamental(), -12.04, 0.5) << "the newest last";
  m.Source->Out->SubmitBuffer(scaled(1.0)); // nothing waits: at once again
  ASSERT_EQ(m.Report.Results.size(), 4u);
  EXPECT_NEAR(m.Report.Results[3]->Fundamental(), 0.0, 0.5);
  m.Source->Out->Notify(TRZStopOperation::Create());
}

TEST(NoiseStats, WindowTypeSetsThresholdAndAlpha) {
  TOwned<TWYNoiseStats> s(TWYNoiseStats::Create(nullptr));
  EXPECT_EQ(s->Normalization(), fnNormalize);
  EXPECT_EQ(s->NumDataBits(), 15u);
  struct TCase {
    TWYExtendedWindowType Type;
    double Threshold;
    double Alpha;
  };
  for (const TCase& c : {TCase{xwtHanning, 1e-5, 1}, TCase{xwtFlatTop, 1e-4, 1}, TCase{xwtKaiser, 1e-5, 0.1},
                         TCase{xwtBlackman, 1e-5, 1}, TCase{xwtWelch, 0, 1}}) {
    s->SetWindowType(c.Type);
    EXPECT_EQ(s->WindowThreshold(), c.Threshold);
    EXPECT_EQ(s->Alpha(), c.Alpha);
  }
  s->SetNumHarmonics(0);
  EXPECT_EQ(s->NumHarmonics(), 1u);
}

// The processing thread holds the output lock while it computes; what it
// reads of the bin mask it reads without the component lock, which would take
// the input lock too: a thread holding the input lock on its way to the output
// lock (an inspector reading a property while the diagram runs) and the
// processing thread then each waited for the other.
TEST(NoiseStats, TheProcessingThreadComputesWhileAnotherThreadHoldsTheInputLock) {
  struct TCount {
    std::atomic<int> Delivered{0};
    void On(TObject*, TWYNoiseStatResults*) { ++Delivered; }
  } count;
  TOwned<TWYNoiseStats> stats(TWYNoiseStats::Create(nullptr));
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(stats->InputPin()));
  stats->Threading()->SetEnabled(true);
  stats->BinMask()->Add(3);
  stats->BinMask()->SetEnabled(true);
  stats->SetOnStatsAvailable(TWYNoiseStatsNotifyEvent(&count, &TCount::On));
  source->Out->Notify(TRZStartSampleRateOperation::Create(1024));
  std::vector<double> block(1024);
  for (size_t i = 0; i < block.size(); ++i) block[i] = 1000 * std::sin(2 * Pi * 31 * double(i) / 1024);
  bool delivered = false;
  stats->InputLock()->ExecuteWrite([&] {
    source->Out->SubmitBuffer(RealData(block));
    delivered = KVWaitUntil([&] { return count.Delivered.load() > 0; });
  });
  EXPECT_TRUE(delivered) << "the processing thread waited for the input lock";
  source->Out->Notify(TRZStopOperation::Create());
}

// An OnBinMaskOpportunity handler on the worker while a setter runs on
// another thread: the mask's switch by the handler's answer (a write of both
// locks) asked for the input side with the worker's output side held, the
// setter held the input side and waited for the output side, and both
// waited for ever. The handler and the switch now run with the main lock
// taken in its order.
TEST(NoiseStats, AMaskOpportunityOnTheWorkerWhileASetterRunsOnAnotherThread) {
  struct TMask {
    std::atomic<int> Calls{0};
    void On(TObject*, TWYHarmonicBinResults*, bool& AEnable) {
      ++Calls;
      AEnable = true;
    }
  } mask;
  TOwned<TWYNoiseStats> stats(TWYNoiseStats::Create(nullptr));
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(stats->InputPin()));
  stats->Threading()->SetEnabled(true);
  stats->SetOnBinMaskOpportunity(TWYBinMaskOpportunityEvent(&mask, &TMask::On));
  source->Out->Notify(TRZStartSampleRateOperation::Create(1024)); // starts the worker
  std::vector<double> block(1024);
  for (size_t i = 0; i < block.size(); ++i) block[i] = 1000 * std::sin(2 * Pi * 31 * double(i) / 1024);
  {
    const THangGuard guard("a mask opportunity on the worker while a setter runs on another thread");
    // The setter half way: the input side held, the output side not yet.
    const Ref<ILockSection> input = stats->InputLock()->WriteLock();
    source->Out->SubmitBuffer(RealData(block)); // queued to the worker
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stats->InputLock()->GetAccess()->HasWaiters() && !stats->FilterThread()->GetQueueEvent()->WaitFor(0) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    stats->SetDCBinWidth(3); // the rest of the setter: the output side
  }
  ASSERT_TRUE(stats->FilterThread()->GetQueueEvent()->WaitFor(10000));
  source->Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(mask.Calls.load(), 1);
  EXPECT_TRUE(stats->BinMask()->Enabled());
  EXPECT_EQ(stats->DCBinWidth(), 3u);
}

// The data width of ranges whose span is no finite number: one finite bound
// at each end of the doubles (1e308 - -1e308 overflows), an infinite bound, a
// NaN bound; a span beyond the largest double counts as the largest double.
TEST(NoiseStats, TheDataWidthOfAnOverflowingOrNonFiniteRange) {
  TOwned<TWYNoiseStats> s(TWYNoiseStats::Create(nullptr));
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    double Min, Max;
    uint32_t Bits;
  };
  for (const TCase& c : {TCase{-1e308, 1e308, 1024}, TCase{0, inf, 1024}, TCase{-inf, 0, 1024},
                         TCase{-inf, inf, 1024}, TCase{nan, 1, 0}, TCase{inf, inf, 0}, TCase{-32767, 32767, 15}}) {
    s->SetMinDataVal(c.Min);
    s->SetMaxDataVal(c.Max);
    EXPECT_EQ(s->NumDataBits(), c.Bits) << c.Min << " .. " << c.Max;
    s->SetMaxDataVal(c.Max);
    s->SetMinDataVal(c.Min);
    EXPECT_EQ(s->NumDataBits(), c.Bits) << c.Min << " .. " << c.Max << ", minimum set last";
  }
}

} // namespace
} // namespace Korvane::WavoryTest
