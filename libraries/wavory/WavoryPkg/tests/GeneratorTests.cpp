// The generators on real wires: a generator feeding a sink that claims the
// pump and asks for each block on the test's thread, and once on its own
// clock driven by the hand-driven master clock. Waveforms, continuity across
// blocks, the setters' wrapping and clamping, and the noise statistics.
#include "WavoryTestSupport.h"

#include "Korvane.MainThread.h"
#include "WYClockGen.h"
#include "WYGaussGen.h"
#include "WYRandomGen.h"
#include "WYPlayer.h"
#include "WYSignalGen.h"
#include "WritePathTestSupport.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace Korvane::WavoryTest {
namespace {

constexpr int32_t kGuardMs = 20000; // a lost block fails instead of hanging; never a measure of speed

// A generator of class G wired to a pumping sink.
template <class G> struct TWire {
  TWire(double ARate, int32_t ABlock) {
    Gen->SetSampleRate(ARate);
    Gen->SetBufferSize(ABlock);
    EXPECT_TRUE(Gen->OutputPin()->Connect(Sink->In.Get()));
  }
  std::vector<double> Run(int32_t ABlocks) {
    Gen->Start();
    Sink->Pump(ABlocks);
    Gen->Stop();
    return Sink->Samples();
  }
  TOwned<TPumpSink> Sink{TPumpSink::Create(nullptr)};
  TOwned<G> Gen{G::Create(nullptr)};
};

TEST(SignalGen, ToneOnTheMasterClockJoinsBlocksWithoutAPhaseJump) {
  ASSERT_FALSE(TSMediaMasterClock::Running());
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  TSMediaMasterClock::SetTimeSource(time);
  {
    TWire<TWYSignalGen> w(100000, 1024);
    w.Sink->ClaimPump = false; // the generator runs its own clock
    w.Gen->Start();
    ASSERT_TRUE(w.Gen->IsPump());
    for (int block = 0; block < 4; ++block) {
      for (int ms = 0; ms < 11; ++ms) time->AdvanceMs(1); // 10.24 ms per block
      ASSERT_TRUE(w.Sink->Arrived->WaitFor(kGuardMs)) << "block " << block;
    }
    w.Gen->Stop();
    const std::vector<double> y = w.Sink->Samples();
    ASSERT_GE(y.size(), 4u * 1024);
    std::vector<double> expected(y.size());
    for (size_t n = 0; n < y.size(); ++n) expected[n] = 20000 * std::cos(2 * Pi * 500.0 / 100000 * double(n));
    EXPECT_LT(FullScaleError(y, expected), 1e-9);
  }
  ProcessMainThreadExecuteQueueAll();
  TSMediaMasterClock::SetTimeSource(nullptr);
}

TEST(SignalGen, CurrentPhaseAfterOneBlockAndPhaseRestartsTheNextBlock) {
  TWire<TWYSignalGen> w(100000, 1024);
  w.Gen->Start();
  w.Sink->Pump();
  EXPECT_NEAR(w.Gen->CurrentPhase(), std::fmod(2 * Pi * 500 * 1024 / 100000, 2 * Pi), 1e-9);
  EXPECT_DOUBLE_EQ(w.Sink->Buffers[0][0], 20000) << "a cosine: the tone starts at its peak";
  w.Gen->SetPhase(Pi / 2);
  EXPECT_DOUBLE_EQ(w.Gen->CurrentPhase(), Pi / 2);
  w.Sink->Pump();
  EXPECT_NEAR(w.Sink->Buffers[1][0], 0, 1e-9) << "the next block starts at the new phase";
  w.Gen->Stop();
}

TEST(SignalGen, SettersWrapPhaseAndClampWithThePackagesPi) {
  TOwned<TWYSignalGen> g(TWYSignalGen::Create(nullptr));
  struct TCase {
    const char* Name;
    void (TWYSignalGen::*Set)(double);
    double (TWYSignalGen::*Get)() const;
    double In, Stored;
  };
  for (TCase c : {TCase{"Phase", &TWYSignalGen::SetPhase, &TWYSignalGen::Phase, -1, 2 * 3.141592621 - 1},
                  TCase{"Phase", &TWYSignalGen::SetPhase, &TWYSignalGen::Phase, 7, 7 - 2 * 3.141592621},
                  TCase{"Asymmetry", &TWYSignalGen::SetAsymmetry, &TWYSignalGen::Asymmetry, 4, 3.141592621},
                  TCase{"Asymmetry", &TWYSignalGen::SetAsymmetry, &TWYSignalGen::Asymmetry, -4, -3.141592621},
                  TCase{"Amplitude", &TWYSignalGen::SetAmplitude, &TWYSignalGen::Amplitude, -1, 0},
                  TCase{"Frequency", &TWYSignalGen::SetFrequency, &TWYSignalGen::Frequency, 0, 1},
                  TCase{"Frequency", &TWYSignalGen::SetFrequency, &TWYSignalGen::Frequency, -5, 1}}) {
    SCOPED_TRACE(String(c.Name) + " " + FloatToStr(c.In));
    (g.get()->*c.Set)(c.In);
    EXPECT_NEAR((g.get()->*c.Get)(), c.Stored, 1e-12);
  }
}

// Amplitude and Frequency typed as "NAN" (into the inspector, before a start
// or while blocks flow) are stored as their bounds, 0 and 1, as a value below
// them is; NaN was stored, and a NaN Amplitude made every sample NaN.
TEST(SignalGen, AnAmplitudeOrFrequencyThatIsNoNumberIsStoredAsItsBound) {
  struct TCase {
    const char* Name;
    double (TWYSignalGen::*Get)() const;
    double Stored;
  };
  for (const TCase& c : {TCase{"Amplitude", &TWYSignalGen::Amplitude, 0}, TCase{"Frequency", &TWYSignalGen::Frequency, 1}}) {
    const TPublishedProperty* p = FindPublishedProperty(TWYSignalGen::ClassInfo(), c.Name);
    ASSERT_NE(p, nullptr);
    for (bool running : {false, true}) {
      SCOPED_TRACE(String(c.Name) + (running ? " while blocks flow" : " before the start"));
      TWire<TWYSignalGen> w(8000, 16);
      if (!running) p->SetFromString(w.Gen.get(), "NAN");
      w.Gen->Start();
      w.Sink->Pump();
      if (running) p->SetFromString(w.Gen.get(), "NAN");
      EXPECT_EQ((w.Gen.get()->*c.Get)(), c.Stored);
      w.Sink->Pump(2);
      w.Gen->Stop();
      for (double v : w.Sink->Samples()) ASSERT_TRUE(std::isfinite(v));
    }
  }
  TOwned<TWYSignalGen> g(TWYSignalGen::Create(nullptr));
  g->SetAmplitude(std::numeric_limits<double>::quiet_NaN());
  g->SetFrequency(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(g->Amplitude(), 0) << "the setters too";
  EXPECT_EQ(g->Frequency(), 1);
}

// A square wave at an infinite Frequency (typed "INF" while it runs) has no
// step: its blocks stay finite and the running phase stays where the block
// began, so the wave goes on from there once a frequency is typed again. The
// step made the phase NaN, and every later block was all low until a restart.
TEST(SignalGen, AnInfiniteFrequencyLeavesTheRunningPhaseANumber) {
  const double A = 3;
  const std::vector<double> cycles = {-A, -A, -A, -A, A, A, A, A, -A, -A, -A, -A, A, A, A, A}; // 1000 Hz at 8000
  {
    TWire<TWYSignalGen> w(8000, 16);
    w.Gen->SetSignalType(stSquare);
    w.Gen->SetAmplitude(A);
    w.Gen->SetFrequency(1000);
    w.Gen->Start();
    w.Sink->Pump();
    FindPublishedProperty(TWYSignalGen::ClassInfo(), "Frequency")->SetFromString(w.Gen.get(), "INF");
    EXPECT_EQ(w.Gen->Frequency(), std::numeric_limits<double>::infinity());
    w.Sink->Pump();
    EXPECT_TRUE(std::isfinite(w.Gen->CurrentPhase()));
    w.Gen->SetFrequency(1000);
    w.Sink->Pump();
    w.Gen->Stop();
    ASSERT_EQ(w.Sink->Buffers.size(), 3u);
    EXPECT_EQ(w.Sink->Buffers[0], cycles);
    for (double v : w.Sink->Buffers[1]) EXPECT_TRUE(v == A || v == -A);
    EXPECT_EQ(w.Sink->Buffers[2], cycles) << "on from the phase the infinite block began at";
  }
}

// One block per case: the waveform as the generator's output.
TEST(SignalGen, WaveformsOfOneBlock) {
  const double A = 3;
  struct TCase {
    const char* Name;
    TWYSignalType Type;
    double Rate, Frequency, Amplitude, Offset, Asymmetry;
    std::vector<double> Expected;
  };
  const std::vector<TCase> cases = {
      {"square halves, low first", stSquare, 8000, 1000, A, 0, 0, {-A, -A, -A, -A, A, A, A, A, -A, -A, -A, -A, A, A, A, A}},
      {"square all low past asymmetry 2", stSquare, 8000, 1000, A, 0, 3, std::vector<double>(16, -A)},
      {"dc with offset", stDc, 8000, 1000, 5, 1, 0, std::vector<double>(16, 6)},
      {"tone outside [0, 0.5): zeros plus offset", stTone, 100000, 60000, A, 2, 0, std::vector<double>(16, 2)},
      {"triangle of magnitude 0: zeros plus offset", stTriangle, 8000, 1000, 0, -1, 0, std::vector<double>(16, -1)},
      // F32: fewer than one sample per cycle.
      {"sawtooth above the rate: zeros plus offset", stSawToothUp, 100000, 300000, A, 3, 0, std::vector<double>(16, 3)},
      {"falling sawtooth above the rate", stSawToothDown, 100000, 300000, A, 0, 0, std::vector<double>(16, 0)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWire<TWYSignalGen> w(c.Rate, 16);
    w.Gen->SetSignalType(c.Type);
    w.Gen->SetFrequency(c.Frequency);
    w.Gen->SetAmplitude(c.Amplitude);
    w.Gen->SetOffset(c.Offset);
    w.Gen->SetAsymmetry(c.Asymmetry);
    std::vector<double> twoBlocks = c.Expected; // the second block continues the first
    twoBlocks.insert(twoBlocks.end(), c.Expected.begin(), c.Expected.end());
    EXPECT_TRUE(Near(w.Run(2), twoBlocks, 1e-12));
  }
}

TEST(SignalGen, SawtoothLongerThanABlockContinuesAcrossBlocks) {
  for (TWYSignalType type : {stSawToothUp, stSawToothDown}) {
    SCOPED_TRACE(int(type));
    TWire<TWYSignalGen> w(1000, 30); // 100 samples per cycle, 101 per ramp
    w.Gen->SetSignalType(type);
    w.Gen->SetFrequency(10);
    const std::vector<double> y = w.Run(4);
    ASSERT_EQ(w.Sink->Buffers.size(), 4u);
    for (const auto& b : w.Sink->Buffers) EXPECT_EQ(b.size(), 30u);
    const double P = type == stSawToothUp ? 20000 : -20000, s = 2 * P / 100;
    for (size_t j = 0; j < y.size(); ++j) {
      const double expected = -P + s * double(j <= 100 ? j : j - 101);
      ASSERT_NEAR(y[j], expected, 0.01) << "sample " << j;
      ASSERT_TRUE(std::isfinite(y[j]));
    }
    EXPECT_EQ(y[100], P) << "the ramp ends exactly at the peak";
  }
}

// An amplitude beyond a single's range (the inspector takes any real of 0 or
// above; a tone of it is finite): the sawtooth's start and step, passed to
// the ramp as singles, became infinite, and every sample infinite or not a
// number. Such a ramp is formed in doubles; so is the step of an amplitude
// whose double 2 P overflows.
TEST(SignalGen, SawtoothOfAnAmplitudeBeyondASinglesRangeRampsAsItsPeak) {
  for (const double A : {1e39, 1e300, 1.7e308})
    for (TWYSignalType type : {stSawToothUp, stSawToothDown}) {
      SCOPED_TRACE(testing::Message() << "amplitude " << A << (type == stSawToothUp ? " up" : " down"));
      TWire<TWYSignalGen> w(1000, 30); // 100 samples per cycle, 101 per ramp
      w.Gen->SetSignalType(type);
      w.Gen->SetFrequency(10);
      w.Gen->SetAmplitude(A);
      const std::vector<double> y = w.Run(8);
      ASSERT_EQ(y.size(), 240u);
      const double P = type == stSawToothUp ? A : -A, s = 2 * (P / 100);
      for (size_t j = 0; j < y.size(); ++j) {
        const size_t at = j % 101;
        ASSERT_TRUE(std::isfinite(y[j])) << "sample " << j;
        // -P + s at, in halves: s at alone overflows for the largest peak.
        ASSERT_NEAR(y[j], at == 100 ? P : (-P / 2 + s / 2 * double(at)) * 2, 1e-12 * A) << "sample " << j;
      }
    }
}

TEST(SignalGen, SampleRateZeroGivesFiniteZerosForEveryWaveform) {
  for (TWYSignalType type : {stTone, stTriangle, stSquare, stSawToothUp, stSawToothDown}) {
    SCOPED_TRACE(int(type));
    TWire<TWYSignalGen> w(0, 8);
    w.Gen->SetSignalType(type);
    for (double v : w.Run(2)) EXPECT_TRUE(std::isfinite(v));
  }
}

// A cycle longer than 2^62 samples: the ramp barely leaves its start, as
// 20000 * scipy.signal.sawtooth(2 * np.pi * f / 48000 * np.arange(12) + phase)
// gives (negated for the falling one): -20000.0 from phase 0 and
// -13633.80227632 from phase 1 for every f below 1e-13. Such a cycle once
// overflowed the ramp's sample counts and gave three times the amplitude.
TEST(SignalGen, SawtoothOfACycleBeyondSixtyFourBitsStaysAtItsStart) {
  struct TCase {
    TWYSignalType Type;
    double Frequency, Phase, Expected;
  };
  for (const TCase& c : {TCase{stSawToothUp, 1e-14, 0, -20000}, TCase{stSawToothUp, 1e-15, 0, -20000},
                         TCase{stSawToothUp, 1e-30, 0, -20000}, TCase{stSawToothDown, 1e-16, 0, 20000},
                         TCase{stSawToothUp, 1e-15, 1, -13633.80227632},
                         TCase{stSawToothDown, 1e-30, 1, 13633.80227632}}) {
    SCOPED_TRACE(std::to_string(int(c.Type)) + " f " + std::to_string(c.Frequency) + " phase " + std::to_string(c.Phase));
    TWire<TWYSignalGen> w(48000, 4);
    w.Gen->SetSignalType(c.Type);
    w.Gen->SetFrequency(c.Frequency);
    w.Gen->SetPhase(c.Phase);
    // 0.01: the ramp's start and step are singles.
    EXPECT_TRUE(Near(w.Run(3), std::vector<double>(12, c.Expected), 0.01));
  }
}

// ---------------------------------------------------------------------------
// Noise

struct TMoments {
  double Min = 1e300, Max = -1e300, Mean = 0, Var = 0, Skew = 0, Kurt = 0;
};
TMoments Moments(const std::vector<double>& y) {
  TMoments m;
  for (double v : y) m.Min = std::min(m.Min, v), m.Max = std::max(m.Max, v), m.Mean += v;
  m.Mean /= double(y.size());
  double m2 = 0, m3 = 0, m4 = 0;
  for (double v : y) {
    const double d = v - m.Mean;
    m2 += d * d, m3 += d * d * d, m4 += d * d * d * d;
  }
  m2 /= double(y.size()), m3 /= double(y.size()), m4 /= double(y.size());
  m.Var = m2, m.Skew = m3 / std::pow(m2, 1.5), m.Kurt = m4 / (m2 * m2);
  return m;
}

TEST(RandomGen, UniformRangeAndMomentsOverAMillionSamples) {
  TWire<TWYRandomGen> w(100000, 10000);
  w.Gen->SetLow(-1);
  w.Gen->SetHigh(3);
  const std::vector<double> y = w.Run(100);
  ASSERT_EQ(y.size(), 1000000u);
  const TMoments m = Moments(y);
  EXPECT_GE(m.Min, -1);
  EXPECT_LE(m.Max, 3);
  EXPECT_NEAR(m.Mean, 1, 0.006);       // 5 standard errors
  EXPECT_NEAR(m.Var, 16.0 / 12, 0.01); // of a uniform over 4
}

TEST(GaussGen, MomentsOverAMillionSamples) {
  TWire<TWYGaussGen> w(100000, 10000);
  w.Gen->SetMean(2);
  w.Gen->SetStdDev(3);
  const TMoments m = Moments(w.Run(100));
  EXPECT_NEAR(m.Mean, 2, 0.015);
  EXPECT_NEAR(std::sqrt(m.Var), 3, 0.015);
  EXPECT_NEAR(m.Skew, 0, 0.02);
  EXPECT_NEAR(m.Kurt, 3, 0.05);
}

template <class G> void ExpectRestartable() {
  TWire<G> w(1000, 64);
  w.Gen->Start();
  w.Sink->Pump(2);
  w.Gen->Stop();
  w.Gen->Start(); // a stream start restarts from Seed
  w.Sink->Pump();
  EXPECT_EQ(w.Sink->Buffers[2], w.Sink->Buffers[0]);
  EXPECT_NE(w.Sink->Buffers[1], w.Sink->Buffers[0]) << "blocks continue one sequence";
  w.Sink->Pump();
  w.Gen->SetSeed(w.Gen->Seed() + 1);
  w.Gen->SetSeed(w.Gen->Seed() - 1); // a new Seed restarts at the next block
  w.Sink->Pump();
  EXPECT_EQ(w.Sink->Buffers[4], w.Sink->Buffers[0]);
  w.Gen->Stop();
  // Two generators with one seed, started together, give identical blocks.
  TWire<G> v(1000, 64);
  v.Gen->Start();
  v.Sink->Pump();
  v.Gen->Stop();
  EXPECT_EQ(v.Sink->Buffers[0], w.Sink->Buffers[0]);
}

TEST(RandomGen, SeedRestartsTheSequence) { ExpectRestartable<TWYRandomGen>(); }
TEST(GaussGen, SeedRestartsTheSequence) { ExpectRestartable<TWYGaussGen>(); }

// A range wider than the largest double (Low -1e308, High 1e308) is still a
// uniform range: its width overflowed, and every sample was infinite (or
// not a number where the draw was 0).
TEST(RandomGen, ARangeWiderThanTheLargestDoubleStaysUniform) {
  constexpr double big = std::numeric_limits<double>::max();
  for (const auto& [low, high] : {std::pair{-1e308, 1e308}, std::pair{-big, big}, std::pair{-big, 0.0}}) {
    SCOPED_TRACE(high);
    TWire<TWYRandomGen> w(100000, 10000);
    w.Gen->SetLow(low);
    w.Gen->SetHigh(high);
    const std::vector<double> y = w.Run(10);
    ASSERT_EQ(y.size(), 100000u);
    double mean = 0;
    for (double v : y) {
      ASSERT_TRUE(v >= low && v <= high) << v;
      mean += v / double(y.size());
    }
    // Of a uniform over the range: its middle, within 5 standard errors.
    const double middle = low / 2 + high / 2, width = high / 2 - low / 2; // each halved: the width overflows
    EXPECT_NEAR(mean, middle, 5 * (2 * width / std::sqrt(12.0)) / std::sqrt(double(y.size())));
  }
}

TEST(RandomGen, LowAndHighKeepTheirOrder) {
  TWire<TWYRandomGen> w(1000, 8);
  w.Gen->SetLow(1);
  w.Gen->SetHigh(1);
  EXPECT_EQ(w.Run(1), std::vector<double>(8, 1.0)) << "an empty range gives constant blocks";
  w.Gen->SetLow(5);
  EXPECT_EQ(w.Gen->High(), 5);
  w.Gen->SetHigh(-2);
  EXPECT_EQ(w.Gen->Low(), -2);
}

// BufferSize set in code, typed or read from a diagram is kept within the
// published limits 1 .. MaxBufferSize: each pump makes a block of BufferSize
// samples, so a stored 2147483647 asked for 16 GiB at the first block. The
// capped size gives blocks of MaxBufferSize.
template <class G> void ExpectBufferSizeKeptOnEveryWritePath(G* AGen) {
  constexpr int32_t max = TWYCommonBufferGen::MaxBufferSize;
  const std::pair<int32_t, int32_t> cases[] = {
      {-3, 1}, {0, 1}, {5, 5}, {max, max}, {max + 1, max}, {2147483647, max}};
  ExpectKeptOnEveryWritePath(
      cases, AGen, "BufferSize", [&](int32_t v) { AGen->SetBufferSize(v); }, [&] { return AGen->BufferSize(); }, 7);
}
template <class G> void ExpectCappedBlocks() {
  TWire<G> w(1000, 64);
  ExpectBufferSizeKeptOnEveryWritePath(w.Gen.get());
  w.Gen->SetBufferSize(2147483647);
  EXPECT_EQ(w.Run(1).size(), size_t(TWYCommonBufferGen::MaxBufferSize));
}

TEST(Generators, BufferSizeIsKeptWithinItsPublishedLimitsOnEveryWritePath) {
  {
    SCOPED_TRACE("signal");
    ExpectCappedBlocks<TWYSignalGen>();
  }
  {
    SCOPED_TRACE("random");
    ExpectCappedBlocks<TWYRandomGen>();
  }
  {
    SCOPED_TRACE("gauss");
    ExpectCappedBlocks<TWYGaussGen>();
  }
  {
    SCOPED_TRACE("player");
    TOwned<TWYPlayer> player(TWYPlayer::Create(nullptr));
    ExpectBufferSizeKeptOnEveryWritePath(player.get());
  }
}

} // namespace
} // namespace Korvane::WavoryTest
