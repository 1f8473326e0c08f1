// Multi-input components between test sources and a test sink on real wires:
// the output rate and per-input counts, the block decision, stretching by the
// take operations, stop and restart, auto size, pump requests, operations
// from downstream, the complex variant, and inputs delivering from two
// threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "FundoraTestSupport.h"
#include "System.Published.h"
#include "WYMultiInput.h"

namespace Korvane {
namespace multiinputtest {

using namespace FundoraTest;
using TOp = Ref<IRZNotifyOperation>;

// Sums its inputs: each input's samples are taken with StretchLoadBuffer.
class TTestAdder : public TWYRealMultiInput {
  KV_CLASS_INLINE(TTestAdder, TWYRealMultiInput)
public:
  explicit TTestAdder(TComponent* AOwner = nullptr) : TWYRealMultiInput(AOwner) {
    InputPins = TRZPinListOwner::Create(this, Ref<IBasicLock>(FLock.Get()), 2, 1, 100, TRZPinCategories{pcSink},
                                        QueuedPinCreator(), QueuedPinDestroyer());
  }
  TWYRZQueuedRealSinkPin* Input(int32_t AIndex) {
    return static_cast<TWYRZQueuedRealSinkPin*>(InputPins->GetPin(AIndex));
  }
  void CalculateSendOutput(int32_t ABlockSize) override {
    const uint32_t size = static_cast<uint32_t>(ABlockSize);
    Ref<IWYRealBuffer> sum(TWYRealBuffer::CreateValue(0.0, size));
    for (int32_t i = 0; i < InputPins->GetCount(); ++i) {
      Ref<IWYRealBuffer> part(TWYRealBuffer::Create(size));
      Input(i)->StretchLoadBuffer(part);
      sum->Add(part);
    }
    FOutputPin->SubmitBuffer(sum.As<IWYData>());
  }
  Ref<TRZPinListOwner> InputPins;
};

class TTestComplexAdder : public TWYComplexMultiInput {
  KV_CLASS_INLINE(TTestComplexAdder, TWYComplexMultiInput)
public:
  explicit TTestComplexAdder(TComponent* AOwner = nullptr) : TWYComplexMultiInput(AOwner) {
    InputPins = TRZPinListOwner::Create(this, Ref<IBasicLock>(FLock.Get()), 2, 1, 100, TRZPinCategories{pcSink},
                                        QueuedPinCreator(), QueuedPinDestroyer());
  }
  void CalculateSendOutput(int32_t ABlockSize) override {
    const uint32_t size = static_cast<uint32_t>(ABlockSize);
    Ref<IWYComplexBuffer> sum(TWYComplexBuffer::Create(size));
    sum->Zero();
    for (int32_t i = 0; i < InputPins->GetCount(); ++i) {
      Ref<IWYComplexBuffer> part(TWYComplexBuffer::Create(size));
      static_cast<TWYRZQueuedComplexSinkPin*>(InputPins->GetPin(i))->StretchLoadBuffer(part);
      sum->Add(part);
    }
    Last = sum;
    FOutputPin->SubmitBuffer(sum.As<IWYData>());
  }
  Ref<TRZPinListOwner> InputPins;
  Ref<IWYComplexBuffer> Last;
};

std::vector<double> Ramp(double AFirst, uint32_t ASize) {
  std::vector<double> values(ASize);
  for (uint32_t i = 0; i < ASize; ++i) values[i] = AFirst + i;
  return values;
}

// Two real sources into an adder whose output goes to a sink.
struct TRig {
  TOwned<TTestGenerator> Source1{TTestGenerator::Create(nullptr)};
  TOwned<TTestGenerator> Source2{TTestGenerator::Create(nullptr)};
  TOwned<TTestAdder> Adder{TTestAdder::Create(nullptr)};
  TOwned<TTestSink> Sink{TTestSink::Create(nullptr)};
  explicit TRig(bool AAutoSize = false, int32_t ASize = 1024) {
    Adder->OutputBuffer()->SetAutoSize(AAutoSize);
    Adder->OutputBuffer()->SetSize(ASize);
    EXPECT_TRUE(Source1->Out->Connect(Adder->Input(0)));
    EXPECT_TRUE(Source2->Out->Connect(Adder->Input(1)));
    EXPECT_TRUE(Adder->OutputPin()->Connect(Sink->In.Get()));
  }
  void Start(TTestGenerator* ASource, double ARate) {
    ASource->Out->Notify(TRZStartSampleRateOperation::Create(ARate));
  }
};

// The index a stretch takes for target sample i: round(i * step), ties to
// even, at most N - 1.
uint32_t StretchIndex(uint32_t i, uint32_t N, double AStep) {
  return static_cast<uint32_t>(std::min<double>(N - 1, std::nearbyint(i * AStep)));
}

TEST(MultiInput, TwoRatesRunAtTheFasterOneAndStretchTheSlowerInput) {
  TRig rig;
  rig.Start(rig.Source1.get(), 44100);
  rig.Start(rig.Source2.get(), 22050);
  EXPECT_EQ(rig.Sink->Log, std::vector<String>{"start 44100"});
  EXPECT_EQ(rig.Adder->CalculatedRate(), 44100.0);
  EXPECT_EQ(rig.Adder->Input(0)->Queue()->NeededSamples(), 1024u);
  EXPECT_EQ(rig.Adder->Input(1)->Queue()->NeededSamples(), 512u);

  // Input 2's 512 samples arrive in two buffers; no block until both inputs hold enough.
  rig.Source1->Out->SubmitBuffer(RealData(Ramp(0, 1024)));
  rig.Source2->Out->SubmitBuffer(RealData(Ramp(10000, 300)));
  EXPECT_EQ(rig.Sink->Buffers.size(), 0u);
  rig.Source2->Out->SubmitBuffer(RealData(Ramp(10300, 300)));
  ASSERT_EQ(rig.Sink->Buffers.size(), 1u);
  const std::vector<double>& out = rig.Sink->Buffers[0];
  ASSERT_EQ(out.size(), 1024u);
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(out[i], i + 10000.0 + StretchIndex(i, 512, 511.0 / 1024)) << "at " << i;
  // Index repetition, ties to even: 1 -> 0, 2 -> 1, 512 -> 255.5 -> 256, 1023 -> 511.
  EXPECT_EQ(out[1], 1 + 10000.0);
  EXPECT_EQ(out[2], 2 + 10001.0);
  EXPECT_EQ(out[512], 512 + 10256.0);
  EXPECT_EQ(out[1023], 1023 + 10511.0);
  // 88 samples of input 2 stay queued for the next block.
  EXPECT_EQ(rig.Adder->Input(1)->Queue()->CollectedSamples(), 88u);
}

// An input that has not started holds blocks up unless it is delayed (the
// output rate was calculated after it was joined) or ignored (its source
// answered ignore-stream).
TEST(MultiInput, UnstartedInputHoldsBlocksUntilDelayedOrIgnored) {
  TRig rig;
  rig.Start(rig.Source1.get(), 44100); // input 2 is marked delayed
  EXPECT_TRUE(rig.Adder->Input(1)->Queue()->IsDelayed());
  rig.Source1->Out->SubmitBuffer(RealData(Ramp(1, 1024)));
  ASSERT_EQ(rig.Sink->Buffers.size(), 1u);
  EXPECT_EQ(rig.Sink->Buffers[0], Ramp(1, 1024)) << "the delayed input adds zeros";

  // A third input joined while the output runs is neither delayed nor ignored.
  rig.Adder->InputPins->SetCount(3);
  TOwned<TTestGenerator> late(TTestGenerator::Create(nullptr));
  ASSERT_TRUE(late->Out->Connect(rig.Adder->Input(2)));
  rig.Source1->Out->SubmitBuffer(RealData(Ramp(2, 1024)));
  EXPECT_EQ(rig.Sink->Buffers.size(), 1u) << "held up by the third input";
  late->Out->Notify(TRZIgnoreStreamOperation::Create());
  EXPECT_TRUE(rig.Adder->Input(2)->Queue()->IsIgnored());
  rig.Source1->Out->SubmitBuffer(RealData(Ramp(3, 1024)));
  // Both queued blocks go out, the held one first.
  ASSERT_EQ(rig.Sink->Buffers.size(), 3u);
  EXPECT_EQ(rig.Sink->Buffers[1], Ramp(2, 1024)) << "blocks resume in order";
  EXPECT_EQ(rig.Sink->Buffers[2], Ramp(3, 1024));
}

// The take operations on their own: N needed samples, a target of M.
TEST(MultiInputTake, StretchLoadBufferTakesStretchesZeroesAndFillsShortQueues) {
  struct Case {
    const char* Name;
    uint32_t Needed;              // N
    uint32_t Queued;              // samples 10, 11, ... queued
    uint32_t Target;              // M
    std::vector<int32_t> Integer; // what the integer pin gives (step N / M)
    std::vector<double> Real;     // what the real pin gives (step (N - 1) / M)
  } cases[] = {
      {"stretch 4 to 8", 4, 4, 8, {10, 10, 11, 12, 12, 12, 13, 13}, {10, 10, 11, 11, 12, 12, 12, 13}},
      {"exact", 3, 5, 3, {10, 11, 12}, {10, 11, 12}},
      {"nothing needed", 0, 3, 3, {0, 0, 0}, {0, 0, 0}},
      {"short queue: what is there, then zeros", 4, 2, 4, {10, 11, 0, 0}, {10, 11, 0, 0}},
      {"shrink 4 to 2", 4, 4, 2, {10, 12}, {10, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Ref<TWYRZQueuedIntegerSinkPin> integer(TWYRZQueuedIntegerSinkPin::Create(nullptr, nullptr, nullptr));
    Ref<TWYRZQueuedRealSinkPin> real(TWYRZQueuedRealSinkPin::Create(nullptr, nullptr, nullptr));
    std::vector<int32_t> ints(c.Queued);
    for (uint32_t i = 0; i < c.Queued; ++i) ints[i] = 10 + static_cast<int32_t>(i);
    for (IRZWYQueuedPin* queue :
         {static_cast<IRZWYQueuedPin*>(integer->Queue()), static_cast<IRZWYQueuedPin*>(real->Queue())}) {
      queue->StartRate(1000);
      EXPECT_EQ(queue->CalculateSampleCount(static_cast<int32_t>(c.Needed), 1000.0f), c.Needed);
    }
    integer->Queue()->AddBuffer(TWYIntegerBuffer::CreateData(ints.data(), c.Queued)->GetDataIntf().As<IWYDataBuffer>());
    real->Queue()->AddBuffer(RealData(Ramp(10, c.Queued)).As<IWYDataBuffer>());

    Ref<IWYIntegerBuffer> intTarget(TWYIntegerBuffer::CreateValue(-1, c.Target));
    integer->StretchLoadBuffer(intTarget);
    EXPECT_EQ(std::vector<int32_t>(intTarget->Read(), intTarget->Read() + c.Target), c.Integer);
    Ref<IWYRealBuffer> realTarget(TWYRealBuffer::CreateValue(-1, c.Target));
    real->StretchLoadBuffer(realTarget);
    EXPECT_EQ(std::vector<double>(realTarget->Read(), realTarget->Read() + c.Target), c.Real);
  }
}

// Needed samples: round(size * input rate / output rate), ties to even; a
// count that cannot be formed (no output rate, a negative size) is 0.
TEST(MultiInputTake, SampleCountsRoundTiesToEvenAndStayInRange) {
  struct {
    int32_t Size;
    double InputRate;
    float OutputRate;
    uint32_t Expected;
  } cases[] = {{1024, 22050, 44100, 512}, {3, 1000, 2000, 2},       {5, 1000, 2000, 2}, {7, 1000, 2000, 4},
               {1024, 44100, 0, 0},       {-1024, 44100, 44100, 0}, {1024, 0, 44100, 0}};
  Ref<TWYRZQueuedRealSinkPin> pin(TWYRZQueuedRealSinkPin::Create(nullptr, nullptr, nullptr));
  for (const auto& c : cases) {
    pin->Queue()->StartRate(c.InputRate);
    EXPECT_EQ(pin->Queue()->CalculateSampleCount(c.Size, c.OutputRate), c.Expected)
        << c.Size << " at " << c.InputRate << " / " << c.OutputRate;
    EXPECT_EQ(pin->Queue()->NeededSamples(), c.Expected);
  }
  Ref<IRZWYQueuedPin> queue;
  ASSERT_TRUE(Supports(pin.Get(), queue)) << "the pin answers with its queue object";
  EXPECT_EQ(queue.Get(), pin->ImplementQueue().Get());
}

// StretchLoadBufferSize answers a buffer of the connected stream's kind.
TEST(MultiInputTake, StretchLoadBufferSizeAnswersTheConnectedStreamsKind) {
  TOwned<TTestSource<TWYRZIntegerSourcePin>> integers(TTestSource<TWYRZIntegerSourcePin>::Create(nullptr));
  TOwned<TTestGenerator> reals(TTestGenerator::Create(nullptr));
  TOwned<TTestSource<TWYRZComplexSourcePin>> complexes(TTestSource<TWYRZComplexSourcePin>::Create(nullptr));
  Ref<TWYRZQueuedIntegerRealSinkPin> intReal(TWYRZQueuedIntegerRealSinkPin::Create(nullptr, nullptr, nullptr));
  Ref<TWYRZQueuedIntegerRealComplexSinkPin> intRealComplex(
      TWYRZQueuedIntegerRealComplexSinkPin::Create(nullptr, nullptr, nullptr));

  EXPECT_FALSE(intReal->StretchLoadBufferSize(4)) << "no stream joined";
  ASSERT_TRUE(integers->Out->Connect(intReal.Get()));
  Ref<IWYDataBuffer> zeros = intReal->StretchLoadBufferSize(4);
  Ref<IWYIntegerBuffer> asInt;
  ASSERT_TRUE(Supports(zeros, asInt)) << "no samples needed on an integer stream: an integer zero buffer";
  EXPECT_EQ(std::vector<int32_t>(asInt->Read(), asInt->Read() + asInt->GetSize()), std::vector<int32_t>(4, 0));

  // Two integer samples stretched to 4 with step (N - 1) / size: 0, 0, 0 (0.5 -> 0), 1.
  const int32_t two[] = {7, 9};
  intReal->Queue()->StartRate(1000);
  intReal->Queue()->CalculateSampleCount(2, 1000.0f);
  intReal->Queue()->AddBuffer(TWYIntegerBuffer::CreateData(two, 2)->GetDataIntf().As<IWYDataBuffer>());
  ASSERT_TRUE(Supports(intReal->StretchLoadBufferSize(4), asInt));
  EXPECT_EQ(std::vector<int32_t>(asInt->Read(), asInt->Read() + 4), (std::vector<int32_t>{7, 7, 7, 9}));

  ASSERT_TRUE(reals->Out->Connect(intRealComplex.Get()));
  Ref<IWYRealBuffer> asReal;
  EXPECT_TRUE(Supports(intRealComplex->StretchLoadBufferSize(3), asReal));
  ASSERT_TRUE(complexes->Out->Connect(intRealComplex.Get())); // replaces the real source
  Ref<IWYComplexBuffer> asComplex;
  ASSERT_TRUE(Supports(intRealComplex->StretchLoadBufferSize(3), asComplex));
  EXPECT_EQ(asComplex->GetSize(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(asComplex->GetItem(i), (TComplex{0, 0}));
}

TEST(MultiInput, StopOfOneInputKeepsTheOutputTheLastStopsItAndRestartRecalculates) {
  TRig rig;
  rig.Start(rig.Source1.get(), 44100);
  rig.Start(rig.Source2.get(), 22050);
  rig.Source1->Out->Stop();
  EXPECT_TRUE(rig.Adder->OutputRunning());
  EXPECT_EQ(rig.Sink->Log, std::vector<String>{"start 44100"});
  // The stopped input is left out: input 2 alone makes a block.
  rig.Source2->Out->SubmitBuffer(RealData(std::vector<double>(512, 2.0)));
  ASSERT_EQ(rig.Sink->Buffers.size(), 1u);
  EXPECT_EQ(rig.Sink->Buffers[0], std::vector<double>(1024, 2.0));

  rig.Source2->Out->Stop();
  EXPECT_FALSE(rig.Adder->OutputRunning());
  EXPECT_EQ(rig.Sink->Log.back(), "stop");
  // The next start calculates the rate again, from the inputs running then.
  rig.Start(rig.Source2.get(), 22050);
  EXPECT_EQ(rig.Sink->Log.back(), "start 22050");
  EXPECT_EQ(rig.Adder->CalculatedRate(), 22050.0);
  EXPECT_EQ(rig.Adder->Input(1)->Queue()->NeededSamples(), 1024u);
}

// AutoSize: the block is the shortest first queued buffer as a length at the
// output rate; each input then supplies its share.
TEST(MultiInput, AutoSizeTakesTheShortestFirstBufferAtTheOutputRate) {
  TRig rig(true);
  rig.Start(rig.Source1.get(), 44100);
  rig.Start(rig.Source2.get(), 22050);
  rig.Source1->Out->SubmitBuffer(RealData(std::vector<double>(300, 1.0)));
  EXPECT_EQ(rig.Sink->Buffers.size(), 0u) << "input 2 has nothing queued";
  rig.Source2->Out->SubmitBuffer(RealData(std::vector<double>(150, 2.0)));
  ASSERT_EQ(rig.Sink->Buffers.size(), 1u);
  EXPECT_EQ(rig.Sink->Buffers[0], std::vector<double>(300, 3.0));
  EXPECT_EQ(rig.Adder->Input(1)->Queue()->CollectedSamples(), 0u);
}

// A fixed block length typed or read beyond what an input's queue holds (or
// of no samples) is kept within 1 .. the queue's bound: such a block was
// never ready, and the output stayed silent however much data came.
TEST(MultiInput, AFixedSizeIsKeptWithinWhatTheInputsQueueSoBlocksAreMade) {
  const TPublishedProperty* size = FindPublishedProperty(TWYOutputBufferSize::ClassInfo(), "Size");
  ASSERT_NE(size, nullptr);
  const int32_t bound = int32_t(WYBufferQueueBound);
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 1}, {-5, 1}, {4096, 4096}, {bound, bound}, {bound + 1, bound}, {2000000, bound}, {2147483647, bound}};
  for (const auto& [typed, kept] : cases) {
    SCOPED_TRACE(testing::Message() << "Size " << typed);
    TRig rig(false, typed);
    EXPECT_EQ(rig.Adder->OutputBuffer()->Size(), kept);
    rig.Adder->OutputBuffer()->SetSize(1024);
    size->SetValue(rig.Adder->OutputBuffer(), TValue::From(typed));
    EXPECT_EQ(rig.Adder->OutputBuffer()->Size(), kept) << "published";
    rig.Start(rig.Source1.get(), 44100);
    rig.Start(rig.Source2.get(), 44100);
    rig.Source1->Out->SubmitBuffer(RealData(std::vector<double>(size_t(kept), 1.0)));
    rig.Source2->Out->SubmitBuffer(RealData(std::vector<double>(size_t(kept), 2.0)));
    ASSERT_EQ(rig.Sink->Buffers.size(), 1u);
    EXPECT_EQ(rig.Sink->Buffers[0], std::vector<double>(size_t(kept), 3.0));
  }
}

// Rates beyond a single's range (the inspector and the start operations take
// any double): each input still supplies its share of every block, with a
// fixed block length and with AutoSize. Each input's needed count is the
// block's length times its rate over the output rate; it was worked out at
// a single's rate (infinite above 3.4e38, so 0 samples: blocks of zeros), and
// AutoSize squared the rate (infinite above 1.3e154).
TEST(MultiInput, RatesBeyondASinglesRangeStillTakeEveryInputsSamples) {
  const struct {
    double Rate1, Rate2;
  } cases[] = {{3e38, 3e38}, {1e39, 1e39}, {2e39, 1e39}, {1e200, 5e199}, {1e300, 1e300}, {1.7e308, 8.5e307}};
  for (const bool autoSize : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Rate1 << " and " << c.Rate2 << (autoSize ? ", AutoSize" : ""));
      TRig rig(autoSize, 8);
      rig.Start(rig.Source1.get(), c.Rate1);
      rig.Start(rig.Source2.get(), c.Rate2);
      EXPECT_EQ(rig.Adder->CalculatedRate(), c.Rate1);
      const uint32_t second = c.Rate2 == c.Rate1 ? 8u : 4u;
      EXPECT_EQ(rig.Adder->Input(0)->Queue()->NeededSamples(), 8u);
      EXPECT_EQ(rig.Adder->Input(1)->Queue()->NeededSamples(), second);
      rig.Source1->Out->SubmitBuffer(RealData(std::vector<double>(8, 1.0)));
      rig.Source2->Out->SubmitBuffer(RealData(std::vector<double>(second, 2.0)));
      ASSERT_EQ(rig.Sink->Buffers.size(), 1u);
      EXPECT_EQ(rig.Sink->Buffers[0], std::vector<double>(8, 3.0));
      EXPECT_EQ(rig.Adder->Input(0)->Queue()->CollectedSamples(), 0u);
      EXPECT_EQ(rig.Adder->Input(1)->Queue()->CollectedSamples(), 0u);
    }
}

// Inputs slower than half a sample per second: the output rate rounds to 0,
// and each input's share of a block (its rate over the output rate) was none,
// so every block was zeros however much data came. The shares are then
// those of the inputs' own largest rate.
TEST(MultiInput, InputsBelowHalfASamplePerSecondStillSupplyTheirSamples) {
  for (const bool autoSize : {false, true}) {
    SCOPED_TRACE(autoSize ? "AutoSize" : "fixed size");
    TRig rig(autoSize, 8);
    rig.Start(rig.Source1.get(), 0.25);
    rig.Start(rig.Source2.get(), 0.125);
    EXPECT_EQ(rig.Sink->Log, std::vector<String>{"start 0"});
    rig.Source1->Out->SubmitBuffer(RealData(Ramp(0, 8)));
    rig.Source2->Out->SubmitBuffer(RealData(Ramp(100, 4)));
    ASSERT_EQ(rig.Sink->Buffers.size(), 1u);
    const std::vector<double>& out = rig.Sink->Buffers[0];
    ASSERT_EQ(out.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(out[i], i + 100.0 + StretchIndex(i, 4, 3.0 / 8)) << "at " << i;
    EXPECT_EQ(rig.Adder->Input(0)->Queue()->CollectedSamples(), 0u);
    EXPECT_EQ(rig.Adder->Input(1)->Queue()->CollectedSamples(), 0u);
  }
}

TEST(MultiInput, PumpRequestFollowsTheStartWhenAStartPumpCameFirst) {
  for (bool pumpFirst : {false, true}) {
    SCOPED_TRACE(pumpFirst ? "start pump first" : "no start pump");
    TRig rig;
    if (pumpFirst) rig.Source1->Out->Notify(TRZStartPumpOperation::Create());
    rig.Start(rig.Source1.get(), 8000);
    EXPECT_EQ(rig.Sink->Log, std::vector<String>{"start 8000"});
    EXPECT_EQ(rig.Sink->Other, pumpFirst ? std::vector<String>{"TRZPumpRequestOperation"} : std::vector<String>{});
    // A start pump once the output runs asks for nothing more.
    rig.Source2->Out->Notify(TRZStartPumpOperation::Create());
    rig.Start(rig.Source2.get(), 8000);
    EXPECT_EQ(rig.Sink->Other.size(), pumpFirst ? 1u : 0u);
  }
}

TEST(MultiInput, OperationsFromDownstreamReachEachJoinedSourceOnce) {
  TRig rig;
  rig.Sink->In->Notify(TRZQueryStreamOperation::Create());
  EXPECT_EQ(rig.Source1->Upstream, std::vector<String>{"TRZQueryStreamOperation"});
  EXPECT_EQ(rig.Source2->Upstream, std::vector<String>{"TRZQueryStreamOperation"});
  EXPECT_TRUE(rig.Sink->Other.empty());

  // With no input joined a start first sends a pump request down, then comes back down itself.
  rig.Source1->Out->DisconnectFrom(rig.Adder->Input(0));
  rig.Source2->Out->DisconnectFrom(rig.Adder->Input(1));
  rig.Sink->In->Notify(TRZStartOperation::Create());
  EXPECT_EQ(rig.Sink->Other, (std::vector<String>{"TRZPumpRequestOperation", "TRZStartOperation"}));
  EXPECT_EQ(rig.Source1->Upstream.size(), 1u);
}

// A pin the list lets go leaves the output's function sources with it.
TEST(MultiInput, RemovedInputIsNoLongerReachedFromDownstream) {
  TRig rig;
  rig.Adder->InputPins->SetCount(3);
  TOwned<TTestGenerator> third(TTestGenerator::Create(nullptr));
  ASSERT_TRUE(third->Out->Connect(rig.Adder->Input(2)));
  EXPECT_EQ(rig.Adder->AllInputPins()->GetCount(), 3);
  rig.Adder->InputPins->SetCount(2);
  EXPECT_EQ(rig.Adder->AllInputPins()->GetCount(), 2);
  EXPECT_EQ(rig.Adder->OutputPin()->FunctionSources().size(), 2u);
  rig.Sink->In->Notify(TRZQueryStreamOperation::Create());
  EXPECT_EQ(rig.Source1->Upstream.size(), 1u);
  EXPECT_TRUE(third->Upstream.empty());
}

TEST(MultiInput, ComplexVariantSumsAndStretches) {
  TOwned<TTestSource<TWYRZComplexSourcePin>> a(TTestSource<TWYRZComplexSourcePin>::Create(nullptr));
  TOwned<TTestSource<TWYRZComplexSourcePin>> b(TTestSource<TWYRZComplexSourcePin>::Create(nullptr));
  TOwned<TTestComplexAdder> adder(TTestComplexAdder::Create(nullptr));
  adder->OutputBuffer()->SetAutoSize(false);
  adder->OutputBuffer()->SetSize(4);
  ASSERT_TRUE(a->Out->Connect(adder->InputPins->GetPin(0)));
  ASSERT_TRUE(b->Out->Connect(adder->InputPins->GetPin(1)));
  a->Out->Notify(TRZStartSampleRateOperation::Create(8000));
  b->Out->Notify(TRZStartSampleRateOperation::Create(4000));
  const TComplex first[] = {{1, -1}, {2, -2}, {3, -3}, {4, -4}};
  const TComplex second[] = {{10, 100}, {20, 200}};
  a->Out->SubmitBuffer(TWYComplexBuffer::CreateData(first, 4)->GetDataIntf());
  EXPECT_FALSE(adder->Last);
  b->Out->SubmitBuffer(TWYComplexBuffer::CreateData(second, 2)->GetDataIntf());
  ASSERT_TRUE(adder->Last);
  // Input 2 (N 2, M 4, step 1/4): indices 0, 0, 0 (0.5 -> 0), 1.
  const TComplex expected[] = {{11, 99}, {12, 98}, {13, 97}, {24, 196}};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(adder->Last->GetItem(i), expected[i]) << "at " << i;
}

// Two sources deliver from their own threads at once; blocks are made under
// the adder's lock, each from one buffer of each input.
TEST(MultiInput, InputsDeliveringFromTwoThreadsAtOnce) {
  TRig rig(false, 64);
  rig.Start(rig.Source1.get(), 1000);
  rig.Start(rig.Source2.get(), 1000);
  constexpr int Count = 300;
  auto send = [](TTestGenerator* ASource, double AValue) {
    for (int i = 0; i < Count; ++i) ASource->Out->SubmitBuffer(RealData(std::vector<double>(64, AValue)));
  };
  std::thread one(send, rig.Source1.get(), 1.0), two(send, rig.Source2.get(), 2.0);
  one.join();
  two.join();
  ASSERT_EQ(rig.Sink->Buffers.size(), size_t(Count));
  for (const std::vector<double>& block : rig.Sink->Buffers) ASSERT_EQ(block, std::vector<double>(64, 3.0));
}

} // namespace multiinputtest
} // namespace Korvane
