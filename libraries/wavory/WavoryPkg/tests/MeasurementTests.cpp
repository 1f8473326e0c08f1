// The meters on real wires: min/max, mean and RMS against numpy, what a
// single value and an empty block report, the change rule, the three
// synchronisation modes with a main-thread queue drained by hand, a stop
// that drops a queued result, and a handler that sets a property of its own
// meter, or frees it, while the meter reports.
#include <cmath>
#include <limits>
#include <utility>

#include "ArithmeticTestSupport.h"

#include "WYMean.h"
#include "WYMinMax.h"
#include "WYRMSMeter.h"

namespace Korvane::WavoryTest {
namespace {

// What the value pins and the events of a meter report.
struct TReports {
  std::vector<double> Values;    // OutputPin (mean, RMS) or MinOutputPin
  std::vector<double> MaxValues; // MaxOutputPin
  std::vector<String> Events;
  TWYBasicAnalysis* Meter = nullptr;
  bool SetOwnProperty = false;
  TWYBasicAnalysis* FreeOnEvent = nullptr; // freed by the next event
  void Changed(TObject*, double AValue) {
    Events.push_back(FloatToStr(AValue));
    Handled();
  }
  void RangeChanged(TObject*, double AMin, double AMax) {
    Events.push_back(FloatToStr(AMin) + ".." + FloatToStr(AMax));
    Handled();
  }
  void Handled() {
    if (SetOwnProperty) Meter->SetSynchronizeType(stNone);
    if (FreeOnEvent) std::exchange(FreeOnEvent, nullptr)->Free();
  }
};

// A source, a meter of class M and sinks on its value pins.
template <class M> struct TMeterRig {
  TOwned<TComboSource> Source{TComboSource::Create(nullptr)};
  TOwned<M> Meter{M::Create(nullptr)};
  TOwned<TTestComponent> Sinks = MakeComponent();
  TReports Reports;
  std::vector<Ref<TRZRealSinkPin>> Pins;
  explicit TMeterRig(TWYSynchronizeType AType) {
    Meter->SetSynchronizeType(AType);
    Reports.Meter = Meter.get();
    EXPECT_TRUE(Source->Out->Connect(Meter->InputPin()));
    if constexpr (std::is_same_v<M, TWYMinMax>) {
      Join(Meter->MinOutputPin(), Reports.Values);
      Join(Meter->MaxOutputPin(), Reports.MaxValues);
      Meter->SetOnValueChange(TWYRealRangeNotifyEvent(&Reports, &TReports::RangeChanged));
    } else {
      Join(Meter->OutputPin(), Reports.Values);
      Meter->SetOnValueChange(TWYRealNotifyEvent(&Reports, &TReports::Changed));
    }
  }
  void Join(TRZRealSourcePin* AOut, std::vector<double>& AInto) {
    Pins.push_back(Ref<TRZRealSinkPin>(TRZRealSinkPin::Create(
        Sinks.get(), Sinks->BasicLock(),
        TRZRealSinkPin::TDataChangeEvent([&AInto](TRZBasicPin*, const double& AValue, bool) { AInto.push_back(AValue); }))));
    EXPECT_TRUE(AOut->Connect(Pins.back().Get()));
  }
  void Block(const std::vector<double>& AValues) { Source->Out->SubmitBuffer(RealData(AValues)); }
};

TEST(Meters, EachBlockAgainstNumpyAndASingleValueAsOneSample) {
  const std::vector<double>& x = Ax("meter_in");
  const std::vector<double>& e = Ax("meter_out"); // min, max, mean, rms
  TMeterRig<TWYMinMax> minmax(stNone);
  TMeterRig<TWYMean> mean(stNone);
  TMeterRig<TWYRMSMeter> rms(stNone);
  minmax.Block(x);
  mean.Block(x);
  rms.Block(x);
  ASSERT_EQ(minmax.Reports.Values.size(), 1u);
  EXPECT_EQ(minmax.Reports.Values[0], e[0]);
  EXPECT_EQ(minmax.Reports.MaxValues[0], e[1]);
  ASSERT_EQ(mean.Reports.Values.size(), 1u);
  EXPECT_NEAR(mean.Reports.Values[0], e[2], 1e-13);
  ASSERT_EQ(rms.Reports.Values.size(), 1u);
  EXPECT_NEAR(rms.Reports.Values[0], e[3], 1e-13);
  // A single value is a block of one sample: min = max = mean = it, RMS = |it|.
  minmax.Source->Out->SubmitReal(-2.25);
  mean.Source->Out->SubmitReal(-2.25);
  rms.Source->Out->SubmitReal(-2.25);
  EXPECT_EQ(minmax.Reports.Events.back(), "-2.25..-2.25");
  EXPECT_EQ(mean.Reports.Values.back(), -2.25);
  EXPECT_EQ(rms.Reports.Values.back(), 2.25);
  // A block alternating +a and -a: mean 0, RMS |a|; an empty block reports nothing.
  mean.Block({4, -4, 4, -4});
  rms.Block({4, -4, 4, -4});
  EXPECT_EQ(mean.Reports.Values.back(), 0.0);
  EXPECT_EQ(rms.Reports.Values.back(), 4.0);
  const size_t reported = mean.Reports.Values.size();
  mean.Block({});
  EXPECT_EQ(mean.Reports.Values.size(), reported);
  EXPECT_EQ(mean.Reports.Events.size(), reported);
}

// Blocks near the ends of the double range: the sum of samples near the
// largest double passed it (the mean of two of them was infinite), and the
// squares of samples beyond 2^512 were infinite, those below 2^-537 nothing
// (the RMS of 1e200 infinite, of 1e-200 zero). numpy's figures of the
// fixture block, scaled by 2^±600 and 2^±1000, now come back scaled alike.
TEST(Meters, MeanAndRMSNearTheEndsOfTheDoubleRange) {
  const std::vector<double>& x = Ax("meter_in");
  const std::vector<double>& e = Ax("meter_out"); // min, max, mean, rms
  for (int exponent : {600, -600, 1000, -1000}) {
    SCOPED_TRACE(exponent);
    std::vector<double> scaled(x);
    for (double& v : scaled) v = std::ldexp(v, exponent);
    TMeterRig<TWYMean> mean(stNone);
    TMeterRig<TWYRMSMeter> rms(stNone);
    mean.Block(scaled);
    rms.Block(scaled);
    ASSERT_EQ(mean.Reports.Values.size(), 1u);
    ASSERT_EQ(rms.Reports.Values.size(), 1u);
    EXPECT_NEAR(std::ldexp(mean.Reports.Values[0], -exponent), e[2], 1e-13);
    EXPECT_NEAR(std::ldexp(rms.Reports.Values[0], -exponent), e[3], 1e-13);
  }
  constexpr double big = std::numeric_limits<double>::max();
  const struct {
    std::vector<double> Block;
    double Mean, Rms;
  } cases[] = {{{big, big}, big, big},
               {{big, -big, big}, big / 3, big},
               {{1e200}, 1e200, 1e200},
               {{-1e-200}, -1e-200, 1e-200},
               {{4.9e-324, 4.9e-324}, 4.9e-324, 4.9e-324}, // the smallest subnormal
               {{1e300, std::numeric_limits<double>::infinity()}, std::numeric_limits<double>::infinity(),
                std::numeric_limits<double>::infinity()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Block[0]);
    TMeterRig<TWYMean> mean(stNone);
    TMeterRig<TWYRMSMeter> rms(stNone);
    mean.Block(c.Block);
    rms.Block(c.Block);
    ASSERT_EQ(mean.Reports.Values.size(), 1u);
    ASSERT_EQ(rms.Reports.Values.size(), 1u);
    EXPECT_DOUBLE_EQ(mean.Reports.Values[0], c.Mean);
    EXPECT_DOUBLE_EQ(rms.Reports.Values[0], c.Rms);
  }
  // NaN stays NaN.
  TMeterRig<TWYRMSMeter> rms(stNone);
  rms.Block({1e300, std::nan("")});
  ASSERT_EQ(rms.Reports.Values.size(), 1u);
  EXPECT_TRUE(std::isnan(rms.Reports.Values[0]));
}

TEST(Meters, OnlyAChangedResultIsSentAndMinMaxSendsBothPins) {
  TMeterRig<TWYMean> mean(stNone);
  mean.Block({1, 2, 3});
  mean.Block({3, 2, 1}); // the same mean
  EXPECT_EQ(mean.Reports.Values, std::vector<double>{2.0});
  EXPECT_EQ(mean.Reports.Events, std::vector<String>{"2"});
  TMeterRig<TWYMinMax> minmax(stNone);
  minmax.Block({-1, 5});
  minmax.Block({-2, 5}); // only the minimum changes: both pins, one event
  minmax.Block({5, -2});
  EXPECT_EQ(minmax.Reports.Values, (std::vector<double>{-1, -2}));
  EXPECT_EQ(minmax.Reports.MaxValues, (std::vector<double>{5, 5}));
  EXPECT_EQ(minmax.Reports.Events, (std::vector<String>{"-1..5", "-2..5"}));
}

TEST(Meters, SynchronisedReportsWaitForTheMainThread) {
  struct Case {
    TWYSynchronizeType Type;
    bool StopBeforeDrain;
    std::vector<double> Expected;
  };
  std::vector<double> all;
  for (int i = 1; i <= 10; ++i) all.push_back(i);
  for (const Case& c : {Case{stSingleBuffer, false, {10}}, Case{stQueue, false, all}, Case{stSingleBuffer, true, {}},
                        Case{stQueue, true, {}}}) {
    SCOPED_TRACE(int(c.Type) * 10 + c.StopBeforeDrain);
    ProcessMainThreadExecuteQueueAll();
    TMeterRig<TWYMean> rig(c.Type);
    rig.Source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
    for (int i = 1; i <= 10; ++i) rig.Block({double(i)});
    EXPECT_TRUE(rig.Reports.Values.empty()) << "nothing before the main thread runs";
    if (c.StopBeforeDrain) rig.Source->Out->Notify(TRZStopOperation::Create());
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(rig.Reports.Values, c.Expected);
    EXPECT_EQ(rig.Reports.Events.size(), c.Expected.size());
  }
}

TEST(Meters, ASwitchToNoneWhileResultsWaitEndsWithTheNewest) {
  for (TWYSynchronizeType type : {stQueue, stSingleBuffer}) {
    SCOPED_TRACE(int(type));
    ProcessMainThreadExecuteQueueAll();
    TMeterRig<TWYMean> rig(type);
    rig.Block({1});
    rig.Block({2});
    rig.Block({3});
    rig.Meter->SetSynchronizeType(stNone);
    rig.Block({4}); // waits behind the queued results
    EXPECT_TRUE(rig.Reports.Values.empty());
    ProcessMainThreadExecuteQueueAll();
    const std::vector<double> expected = type == stQueue ? std::vector<double>{1, 2, 3, 4} : std::vector<double>{3, 4};
    EXPECT_EQ(rig.Reports.Values, expected);
    EXPECT_EQ(rig.Reports.Events.back(), "4");
    rig.Block({5}); // nothing waits: at once again
    EXPECT_EQ(rig.Reports.Values.back(), 5.0);
    EXPECT_EQ(rig.Meter->QueuedResults(), 0);
  }
}

TEST(Meters, AHandlerMaySetAPropertyOfItsOwnMeter) {
  TMeterRig<TWYRMSMeter> rms(stNone);
  rms.Reports.SetOwnProperty = true;
  rms.Block({3, -3});
  TMeterRig<TWYMinMax> minmax(stQueue);
  minmax.Reports.SetOwnProperty = true;
  minmax.Block({1, 2});
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(rms.Reports.Events, std::vector<String>{"3"});
  EXPECT_EQ(minmax.Reports.Events, std::vector<String>{"1..2"});
  EXPECT_EQ(minmax.Meter->SynchronizeType(), stNone);
}

// OnValueChange frees its own meter. On the main thread the report under way
// went on in the freed meter (its lock, then the next queued result: heap use
// after free under AddressSanitizer, or the freed meter's results reported);
// now the event is the last the meter does, and results still queued behind
// it are dropped with it. On the delivering thread (stNone) likewise.
template <class M> void FreeFromOwnHandler(TWYSynchronizeType AType) {
  SCOPED_TRACE(int(AType));
  ProcessMainThreadExecuteQueueAll();
  TMeterRig<M> rig(AType);
  M* meter = rig.Meter.release();
  rig.Reports.FreeOnEvent = meter;
  for (double v : {1.0, 2.0, 3.0}) {
    rig.Block({v, v + 1});
    if (!rig.Reports.FreeOnEvent) break; // freed at once (stNone)
  }
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(rig.Reports.FreeOnEvent, nullptr) << "the meter was freed";
  EXPECT_EQ(rig.Reports.Events.size(), 1u);
  EXPECT_EQ(rig.Reports.Values.size(), 1u) << "the pins sent once";
  EXPECT_EQ(MainThreadExecutePending(), 0u);
}

TEST(Meters, AHandlerMayFreeItsOwnMeter) {
  for (TWYSynchronizeType type : {stQueue, stSingleBuffer, stNone}) {
    FreeFromOwnHandler<TWYMean>(type);
    FreeFromOwnHandler<TWYMinMax>(type);
    FreeFromOwnHandler<TWYRMSMeter>(type);
  }
}

} // namespace
} // namespace Korvane::WavoryTest
