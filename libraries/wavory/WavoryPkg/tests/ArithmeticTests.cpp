// Multi-input arithmetic on real wires: the real and complex members against
// numpy, one input missing, inputs at 1000 and 500 samples/s started in
// either order, one of three inputs stopped, a restart that holds no sample
// of the previous run, inputs whose blocks differ in length, and two
// generators into an adder and a logger.
#include "ArithmeticTestSupport.h"

#include "Korvane.MainThread.h"
#include "WYAdd.h"
#include "WYAddComplex.h"
#include "WYDivide.h"
#include "WYDivideComplex.h"
#include "WYLogger.h"
#include "WYMultiply.h"
#include "WYMultiplyComplex.h"
#include "WYRealToComplex.h"
#include "WYSignalGen.h"
#include "WYSubtract.h"
#include "WYSubtractComplex.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Korvane::WavoryTest {
namespace {

// Sources (pins of class PSource) joined to the inputs AInputs gives of a
// new component M; its output joined to a collecting sink pin PSink.
template <class M, class PSource = TWYRZComboRealSourcePin, class PSink = TWYRZRealSinkPin> struct TRig {
  TOwned<M> Comp{M::Create(nullptr)};
  std::vector<TOwned<TTestSource<PSource>>> Sources;
  TCollector Out;
  Ref<PSink> In = Out.Sink<PSink>();
  template <class F> explicit TRig(F AInputs, size_t AJoined = 99) {
    for (TRZBasicPin* pin : AInputs(Comp.get())) {
      Sources.emplace_back(TTestSource<PSource>::Create(nullptr));
      if (Sources.size() <= AJoined) {
        EXPECT_TRUE(Sources.back()->Out->Connect(pin));
      }
    }
    EXPECT_TRUE(Comp->OutputPin()->Connect(In.Get()));
  }
  void Start(size_t AIndex, double ARate) { Sources[AIndex]->Out->Notify(TRZStartSampleRateOperation::Create(ARate)); }
  void Stop(size_t AIndex) { Sources[AIndex]->Out->Notify(TRZStopOperation::Create()); }
  void Feed(size_t AIndex, const Ref<IWYData>& AData) { Sources[AIndex]->Out->SubmitBuffer(AData); }
};

auto ListPins = [](auto* AComp) {
  std::vector<TRZBasicPin*> pins;
  for (int32_t i = 0; i < AComp->InputPins()->GetCount(); ++i) pins.push_back(AComp->InputPins()->GetPin(i));
  return pins;
};
auto SubtractPins = [](auto* AComp) {
  return std::vector<TRZBasicPin*>{AComp->PositiveInputPin(), AComp->NegativeInputPin()};
};
auto DividePins = [](auto* AComp) {
  return std::vector<TRZBasicPin*>{AComp->DivisibleInputPin(), AComp->DividerInputPin()};
};

// Both inputs at 1000 samples/s, one block each; the one output block.
template <class R> std::vector<double> Combine(R& ARig, const std::vector<double>& A, const std::vector<double>& B) {
  ARig.Start(0, 1000);
  ARig.Start(1, 1000);
  ARig.Feed(0, RealData(A));
  EXPECT_TRUE(ARig.Out.Blocks.empty()) << "waits for the second input";
  ARig.Feed(1, RealData(B));
  EXPECT_EQ(ARig.Out.Blocks.size(), 1u);
  return ARig.Out.template Last<double>();
}

TEST(MultiInput, RealMembersAgainstNumpyWithTheDividerTable) {
  const std::vector<double>& a = Ax("two_a");
  const std::vector<double>& b = Ax("two_b");
  const std::vector<double>& e = Ax("two_ops"); // sum, product, difference, quotient
  const size_t n = a.size();
  TRig<TWYAdd> add(ListPins);
  TRig<TWYMultiply> mul(ListPins);
  TRig<TWYSubtract> sub(SubtractPins);
  TRig<TWYDivide> div(DividePins);
  EXPECT_EQ(Combine(add, a, b), Slice(e, 0, n));
  EXPECT_EQ(Combine(mul, a, b), Slice(e, 1, n));
  EXPECT_EQ(Combine(sub, a, b), Slice(e, 2, n));
  // 3 / 0 = 1e15, -3 / 0 = -1e14 (samples 5 and 6), as the buffer's Divide gives them.
  EXPECT_EQ(Combine(div, a, b), Slice(e, 3, n));
  EXPECT_EQ(add.Comp->InputPins()->GetCount(), 2);
  EXPECT_EQ(add.Comp->InputPins()->GetMinCount(), 2);
  EXPECT_EQ(add.Comp->InputPins()->GetMaxCount(), 10000);
}

TEST(MultiInput, ComplexMembersAgainstStdComplex) {
  const std::vector<TCplx> a = {{1, 2}, {-3, 0.5}, {0, 0}, {2.5, -1}};
  const std::vector<TCplx> b = {{0.5, -1}, {2, 2}, {1, 1}, {-4, 0.25}};
  auto combine = [&](auto& ARig) {
    ARig.Start(0, 1000);
    ARig.Start(1, 1000);
    ARig.Feed(0, CplxData(a));
    ARig.Feed(1, CplxData(b));
    return ARig.Out.template Last<TCplx>();
  };
  using Src = TWYRZComplexSourcePin;
  using Snk = TWYRZComplexSinkPin;
  TRig<TWYAddComplex, Src, Snk> add(ListPins);
  TRig<TWYMultiplyComplex, Src, Snk> mul(ListPins);
  TRig<TWYSubtractComplex, Src, Snk> sub(SubtractPins);
  TRig<TWYDivideComplex, Src, Snk> div(DividePins);
  const std::vector<TCplx> sum = combine(add), product = combine(mul), difference = combine(sub),
                           quotient = combine(div);
  ASSERT_EQ(quotient.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(sum[i], a[i] + b[i]);
    EXPECT_NEAR(std::abs(product[i] - a[i] * b[i]), 0, 1e-14);
    EXPECT_EQ(difference[i], a[i] - b[i]);
    EXPECT_NEAR(std::abs(quotient[i] - a[i] / b[i]), 0, 1e-14);
  }
}

TEST(MultiInput, OneFixedInputJoined) {
  const std::vector<double> x = {3, -1.5, 0, 2};
  // Only the first input (positive, divisible) joined: its samples unchanged.
  TRig<TWYSubtract> subFirst(SubtractPins, 1);
  TRig<TWYDivide> divFirst(DividePins, 1);
  // Only the second (negative, divider) joined: negated, or zeros.
  TRig<TWYSubtract> subSecond(SubtractPins, 0);
  TRig<TWYDivide> divSecond(DividePins, 0);
  EXPECT_TRUE(subSecond.Sources[1]->Out->Connect(subSecond.Comp->NegativeInputPin()));
  EXPECT_TRUE(divSecond.Sources[1]->Out->Connect(divSecond.Comp->DividerInputPin()));
  auto run = [&](auto& ARig, size_t AInput) {
    ARig.Start(AInput, 100);
    ARig.Feed(AInput, RealData(x));
    return ARig.Out.template Last<double>();
  };
  EXPECT_EQ(run(subFirst, 0), x);
  EXPECT_EQ(run(divFirst, 0), x);
  EXPECT_EQ(run(subSecond, 1), (std::vector<double>{-3, 1.5, -0.0, -2}));
  EXPECT_EQ(run(divSecond, 1), (std::vector<double>{0, 0, 0, 0}));

  TRig<TWYSubtractComplex, TWYRZComplexSourcePin, TWYRZComplexSinkPin> cplx(SubtractPins, 0);
  EXPECT_TRUE(cplx.Sources[1]->Out->Connect(cplx.Comp->NegativeInputPin()));
  cplx.Start(1, 100);
  cplx.Feed(1, CplxData({{1, 2}}));
  EXPECT_EQ(cplx.Out.Last<TCplx>(), std::vector<TCplx>{TCplx(-1, -2)});
}

std::vector<double> Ramp(double AFirst, size_t ACount) {
  std::vector<double> v(ACount);
  for (size_t i = 0; i < ACount; ++i) v[i] = AFirst + double(i);
  return v;
}

// The input sample a nearest-sample stretch of N samples to M takes for
// output sample i: the position advances by (N - 1) / M a sample and is
// rounded to nearest, halves to even.
size_t Stretched(size_t i, size_t N, size_t M) {
  double position = 0;
  for (size_t k = 0; k < i; ++k) position += double(N - 1) / double(M);
  return size_t(std::min<double>(double(N - 1), std::nearbyint(position)));
}

TEST(MultiInput, InputsAtTwoRatesInEitherStartOrder) {
  struct Case {
    bool FastFirst;
    double OutputRate;
    size_t Block;
  };
  for (const Case& c : {Case{true, 1000, 1000}, Case{false, 500, 500}}) {
    SCOPED_TRACE(c.FastFirst);
    TRig<TWYAdd> rig(ListPins);
    if (c.FastFirst) {
      rig.Start(0, 1000);
      rig.Start(1, 500);
    } else {
      rig.Start(1, 500);
      rig.Start(0, 1000);
    }
    EXPECT_EQ(rig.Comp->CalculatedRate(), c.OutputRate);
    EXPECT_EQ(rig.Out.Log().front(), "start " + FloatToStr(c.OutputRate));
    rig.Feed(0, RealData(Ramp(0, 1000)));
    rig.Feed(1, RealData(Ramp(10000, 500)));
    const std::vector<double> out = rig.Out.Last<double>();
    ASSERT_EQ(out.size(), c.Block);
    for (size_t i = 0; i < c.Block; ++i) {
      const double fast = c.FastFirst ? double(i) : double(Stretched(i, 1000, c.Block));
      const double slow = 10000.0 + double(c.FastFirst ? Stretched(i, 500, c.Block) : i);
      ASSERT_EQ(out[i], fast + slow) << "at " << i;
    }
  }
}

// Inputs started at a rate far beyond sense (a generator's SampleRate typed
// as 1e19 or more) start the output at that rate and combine as at any
// other: the rounding of the output rate raised "Invalid floating point
// operation" past the 64-bit range, out of the start of every input.
TEST(MultiInput, InputsAtARateFarBeyondSenseStartTheOutputAndCombine) {
  const auto run = [](auto& ARig, double ARate, const std::vector<double>& AExpected) {
    ARig.Start(0, ARate);
    ARig.Start(1, ARate);
    EXPECT_EQ(ARig.Comp->CalculatedRate(), ARate);
    EXPECT_EQ(ARig.Out.Log().front(), "start " + FloatToStr(ARate));
    ARig.Feed(0, RealData({1, 2, 4}));
    ARig.Feed(1, RealData({10, 20, 40}));
    EXPECT_EQ(ARig.Out.template Last<double>(), AExpected);
  };
  // Beyond a single's range (3.4e38) each input's share of a block was
  // formed at an infinite output rate: none, and every block was zeros.
  for (double rate : {9223372036854775808.0, 1e20, 3e38, 1e39, 1e300}) {
    SCOPED_TRACE(FloatToStr(rate));
    TRig<TWYAdd> add(ListPins);
    run(add, rate, {11, 22, 44});
    TRig<TWYSubtract> subtract(SubtractPins);
    run(subtract, rate, {-9, -18, -36});
    TRig<TWYDivide> divide(DividePins);
    run(divide, rate, {0.1, 0.1, 0.1});
  }
}

// Inputs slower than half a sample per second start the output at 0 (the
// rate rounded) and still combine: each input's share of a block was formed
// against that 0, so none, and every block was zeros.
TEST(MultiInput, InputsBelowHalfASamplePerSecondCombine) {
  TRig<TWYAdd> add(ListPins);
  add.Start(0, 0.25);
  add.Start(1, 0.25);
  EXPECT_EQ(add.Comp->CalculatedRate(), 0);
  EXPECT_EQ(add.Out.Log().front(), "start 0");
  add.Feed(0, RealData({1, 2, 4}));
  add.Feed(1, RealData({10, 20, 40}));
  EXPECT_EQ(add.Out.Last<double>(), (std::vector<double>{11, 22, 44}));
}

TEST(MultiInput, AStoppedInputOfThree) {
  // The sum adds what a stopped input still holds, then leaves it out; the
  // product takes what it still holds, then zeros.
  TRig<TWYAdd> add(ListPins);
  TRig<TWYMultiply> mul(ListPins);
  add.Comp->InputPins()->SetCount(3);
  mul.Comp->InputPins()->SetCount(3);
  for (auto* rig : {&add.Sources, &mul.Sources}) rig->emplace_back(TComboSource::Create(nullptr));
  EXPECT_TRUE(add.Sources[2]->Out->Connect(add.Comp->InputPins()->GetPin(2)));
  EXPECT_TRUE(mul.Sources[2]->Out->Connect(mul.Comp->InputPins()->GetPin(2)));
  auto run = [](auto& ARig) {
    for (size_t i = 0; i < 3; ++i) ARig.Start(i, 100);
    ARig.Feed(2, RealData({5, 5}));
    ARig.Stop(2); // holds 2 samples still
    ARig.Feed(0, RealData({1, 2, 3, 4}));
    ARig.Feed(1, RealData({10, 20, 30, 40}));
    ARig.Feed(0, RealData({1, 2}));
    ARig.Feed(1, RealData({10, 20}));
    return ARig.Out.template All<double>();
  };
  EXPECT_EQ(run(add), (std::vector<double>{16, 27, 33, 44, 11, 22}));
  EXPECT_EQ(run(mul), (std::vector<double>{50, 200, 0, 0, 0, 0}));
}

// Two threads deliver at once, 1000 samples/s in blocks of 100 and 500
// samples/s in blocks of 30: every sample of the faster stream comes out
// once and in order, each beside the slower stream's sample of its time
// (within the nearest-sample stretch of a block), and none is left queued.
TEST(MultiInput, TwoThreadsAtTwoRatesWithUnequalBlocksPairEverySample) {
  TRig<TWYAdd> rig(ListPins);
  rig.Start(0, 1000);
  rig.Start(1, 500);
  std::thread fast([&] {
    for (int k = 0; k < 30; ++k) rig.Feed(0, RealData(Ramp(100.0 * k, 100)));
  });
  std::thread slow([&] {
    for (int k = 0; k < 50; ++k) {
      std::vector<double> block = Ramp(1 + 30.0 * k, 30);
      for (double& v : block) v *= 1e6;
      rig.Feed(1, RealData(block));
    }
  });
  fast.join();
  slow.join();
  // Slower sample m is 1e6 * (1 + m); faster sample n is n.
  const std::vector<double> out = rig.Out.All<double>();
  ASSERT_EQ(out.size(), 3000u);
  for (size_t n = 0; n < out.size(); ++n) {
    const double m = std::floor(out[n] / 1e6) - 1;
    ASSERT_EQ(out[n] - 1e6 * (1 + m), double(n)) << "at " << n;
    ASSERT_LE(std::fabs(m - double(n) / 2), 1.5) << "at " << n;
  }
}

// Two streams of which one ends first, its stop arriving before the other's
// matching samples (as it does from another thread): the sum still adds
// every sample the stopped input sent, each to its partner, and leaves the
// input out once they are used.
TEST(MultiInput, AnInputThatStopsFirstStillAddsTheSamplesItSent) {
  TRig<TWYAdd> real(ListPins);
  real.Start(0, 100);
  real.Start(1, 100);
  real.Feed(0, RealData({1, 2, 3, 4, 5, 6}));
  real.Stop(0);
  for (const std::vector<double>& b : {std::vector<double>{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100}})
    real.Feed(1, RealData(b));
  EXPECT_EQ(real.Out.All<double>(), (std::vector<double>{11, 22, 33, 44, 55, 66, 70, 80, 90, 100}));

  TRig<TWYAddComplex, TWYRZComplexSourcePin, TWYRZComplexSinkPin> cplx(ListPins);
  cplx.Start(0, 100);
  cplx.Start(1, 100);
  cplx.Feed(1, CplxData({{1, 1}, {2, 2}, {3, 3}}));
  cplx.Stop(1);
  cplx.Feed(0, CplxData({{10, 0}, {20, 0}}));
  cplx.Feed(0, CplxData({{30, 0}, {40, 0}}));
  EXPECT_EQ(cplx.Out.All<TCplx>(), (std::vector<TCplx>{{11, 1}, {22, 2}, {33, 3}, {40, 0}}));
}

// The longer of two streams sends its last samples before the shorter one
// stops: they come out at that stop as after it (the stopped input gives
// nothing to the sum, zeros to the others), not dropped with the queues when
// the longer one stops too.
TEST(MultiInput, SamplesLeftWhenTheOtherInputStopsComeOut) {
  const auto run = [](auto& ARig, size_t ALonger, auto AValue) {
    const size_t shorter = 1 - ALonger;
    ARig.Start(0, 100);
    ARig.Start(1, 100);
    ARig.Feed(ALonger, RealData({1, 2, 3, 4, 5, 6}));
    ARig.Feed(shorter, RealData({10, 20, 30, 40}));
    ARig.Stop(shorter);
    ARig.Stop(ALonger);
    EXPECT_EQ(ARig.Out.Log().back(), "stop");
    return ARig.Out.template All<decltype(AValue)>();
  };
  TRig<TWYAdd> add(ListPins);
  EXPECT_EQ(run(add, 0, 0.0), (std::vector<double>{11, 22, 33, 44, 5, 6}));
  TRig<TWYSubtract> positive(SubtractPins), negative(SubtractPins);
  EXPECT_EQ(run(positive, 0, 0.0), (std::vector<double>{-9, -18, -27, -36, 5, 6}));
  EXPECT_EQ(run(negative, 1, 0.0), (std::vector<double>{9, 18, 27, 36, -5, -6}));
  TRig<TWYRealToComplex, TWYRZComboRealSourcePin, TWYRZComplexSinkPin> pair(
      [](TWYRealToComplex* AComp) { return std::vector<TRZBasicPin*>{AComp->First(), AComp->Second()}; });
  EXPECT_EQ(run(pair, 0, TCplx()), (std::vector<TCplx>{{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 0}, {6, 0}}));
}

TEST(MultiInput, ARestartHoldsNoSampleOfThePreviousRun) {
  TRig<TWYAdd> rig(ListPins);
  rig.Start(0, 100);
  rig.Start(1, 100);
  rig.Feed(0, RealData({7, 7, 7}));
  rig.Stop(0);
  rig.Stop(1);
  EXPECT_FALSE(rig.Comp->OutputRunning());
  EXPECT_EQ(rig.Out.Log().back(), "stop");
  rig.Start(0, 100);
  rig.Start(1, 100);
  rig.Feed(0, RealData({1, 2, 3}));
  rig.Feed(1, RealData({10, 20, 30}));
  EXPECT_EQ(rig.Out.Last<double>(), (std::vector<double>{11, 22, 33}));
}

// Inputs whose blocks differ in length, or are longer than a fixed output
// block: every block the queues can make is sent as the buffers arrive, so
// the output pairs sample n of one input with sample n of the other, keeps
// up with them, and has every sample out before the stop empties the queues.
TEST(MultiInput, EveryBlockTheQueuesHoldIsSentBeforeTheStop) {
  struct TFeed {
    size_t Input;
    size_t Count;
  };
  struct TCase {
    const char* Name;
    int32_t FixedSize; // 0: AutoSize
    std::vector<TFeed> Feeds;
  };
  const std::vector<TCase> cases = {
      {"two short blocks, then one long", 0, {{1, 500}, {1, 500}, {0, 1000}}},
      {"lengths that never line up", 0, {{0, 300}, {1, 700}, {0, 300}, {0, 400}, {1, 100}, {1, 200}}},
      {"a fixed block shorter than the input blocks", 64, {{0, 256}, {1, 256}, {0, 256}, {1, 256}, {1, 256}, {0, 256}}},
  };
  // Input 0 counts up from 0, input 1 from 100000; TOp combines two samples.
  const auto run = [](auto& ARig, const TCase& ACase, auto TOp, auto AValue) {
    if (ACase.FixedSize > 0) {
      ARig.Comp->OutputBuffer()->SetAutoSize(false);
      ARig.Comp->OutputBuffer()->SetSize(ACase.FixedSize);
    }
    ARig.Start(0, 1000);
    ARig.Start(1, 1000);
    size_t fed[2] = {0, 0};
    for (const TFeed& f : ACase.Feeds) {
      ARig.Feed(f.Input, RealData(Ramp(100000.0 * double(f.Input) + double(fed[f.Input]), f.Count)));
      fed[f.Input] += f.Count;
    }
    const size_t both = std::min(fed[0], fed[1]);
    EXPECT_EQ(ARig.Out.template All<decltype(AValue)>().size(), both) << "sent as the buffers arrived";
    ARig.Stop(0);
    ARig.Stop(1);
    const auto all = ARig.Out.template All<decltype(AValue)>();
    ASSERT_EQ(all.size(), both);
    for (size_t n = 0; n < both; ++n) ASSERT_EQ(all[n], TOp(double(n), 100000.0 + double(n))) << "at " << n;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRig<TWYAdd> add(ListPins);
    run(add, c, [](double a, double b) { return a + b; }, 0.0);
    TRig<TWYSubtract> subtract(SubtractPins);
    run(subtract, c, [](double a, double b) { return a - b; }, 0.0);
    TRig<TWYRealToComplex, TWYRZComboRealSourcePin, TWYRZComplexSinkPin> pair(
        [](TWYRealToComplex* AComp) { return std::vector<TRZBasicPin*>{AComp->First(), AComp->Second()}; });
    run(pair, c, [](double a, double b) { return TCplx(a, b); }, TCplx());
  }
}


// Two tone generators into an adder and a logger, no diagram: on their own
// clocks (the hand-driven master clock) or on one shared clock, wired before
// or after they start. The logged file is the sum of the two tones.
TEST(MultiInput, TwoGeneratorsIntoAnAdderAndALoggerLogTheirSum) {
  struct TCase {
    const char* Name;
    bool SharedClock;
    bool StartFirst; // started before they are wired
  };
  constexpr double Pi = 3.14159265358979323846, Rate = 100000;
  const std::string file = "/tmp/wavory-add-" + std::to_string(::getpid()) + ".bin";
  for (TCase c : {TCase{"own clocks, wired first", false, false}, TCase{"own clocks, started first", false, true},
                  TCase{"shared clock, wired first", true, false}, TCase{"shared clock, started first", true, true}}) {
    SCOPED_TRACE(c.Name);
    Ref<TManualTimeSource> time = TManualTimeSource::Create();
    TSMediaMasterClock::SetTimeSource(time);
    {
      Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr);
      TOwned<TWYSignalGen> a(TWYSignalGen::Create(nullptr)), b(TWYSignalGen::Create(nullptr));
      TOwned<TWYAdd> add(TWYAdd::Create(nullptr));
      TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
      b->SetFrequency(1250);
      b->SetAmplitude(5000);
      logger->SetFileName(file);
      const auto wire = [&] {
        EXPECT_TRUE(a->OutputPin()->Connect(add->InputPins()->GetPin(0)));
        EXPECT_TRUE(b->OutputPin()->Connect(add->InputPins()->GetPin(1)));
        EXPECT_TRUE(add->OutputPin()->Connect(logger->InputPin()));
      };
      if (c.SharedClock) {
        EXPECT_TRUE(clock->Connect(a->ClockPin()));
        EXPECT_TRUE(clock->Connect(b->ClockPin()));
      }
      if (!c.StartFirst) wire();
      a->Start();
      b->Start();
      if (c.StartFirst) wire();
      // Eight blocks of 1024 samples: ticks of the shared clock, or 10.24 ms
      // each of the master clock (the guard only ends a run that never would).
      const int64_t bytes = 8 * 1024 * int64_t(sizeof(double));
      const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (logger->Logged() < bytes && std::chrono::steady_clock::now() < guard) {
        if (c.SharedClock) clock->Clock();
        else time->AdvanceMs(1);
        std::this_thread::yield();
      }
      a->Stop();
      b->Stop();
      ASSERT_GE(logger->Logged(), bytes) << "the logger logged";
    }
    ProcessMainThreadExecuteQueueAll();
    TSMediaMasterClock::SetTimeSource(nullptr);
    std::vector<double> logged(8 * 1024);
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(logged.data()), 8 * 1024 * sizeof(double));
    std::vector<double> expected(logged.size());
    for (size_t n = 0; n < expected.size(); ++n)
      expected[n] = 20000 * std::cos(2 * Pi * 500 / Rate * double(n)) + 5000 * std::cos(2 * Pi * 1250 / Rate * double(n));
    EXPECT_LT(FullScaleError(logged, expected), 1e-9);
    std::filesystem::remove(file);
  }
}

} // namespace
} // namespace Korvane::WavoryTest
