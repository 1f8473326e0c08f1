// The pair component on real wires: integer, real and complex streams joined
// into pairs in pin order, unjoined inputs left out, the pin-count limits, a
// restart after a stop and one input's stream started again while the other
// runs on; and the package as the toolbox sees it.
#include <gtest/gtest.h>

#include "FundoraTestSupport.h"
#include "IconTestSupport.h"
#include "Korvane.Categories.WavoryBasic.h"
#include "WYPair.h"
#include "PinTestSupport.h"

namespace Korvane::WavoryBasicTest {
namespace {

using namespace FundoraTest;

// What a pair holds: per buffer its kind ("int", "real", "complex"), size and first value.
struct TPairSeen {
  String Kind;
  uint32_t Size;
  double First;
  // First is compared exactly, which holds here because the tests feed small whole numbers that a
  // double stores without rounding.
  bool operator==(const TPairSeen&) const = default;
};
// Lets a failed EXPECT_EQ print readable entries such as "real 1024 2"; it sits in the namespace
// of TPairSeen so that the test library finds it by argument lookup.
std::ostream& operator<<(std::ostream& AOut, const TPairSeen& AValue) {
  return AOut << AValue.Kind << " " << AValue.Size << " " << AValue.First;
}

// Turns a pair into plain values while its notification is being handled, so a test can compare it
// later without holding the buffers. Reads item 0 of each known buffer, so those must not be
// empty.
std::vector<TPairSeen> PairContents(const Ref<IKVBufferPair>& APair) {
  std::vector<TPairSeen> seen;
  for (int32_t i = 0; i < APair->GetCount(); ++i) {
    Ref<IWYDataBuffer> b = APair->GetBuffer(i);
    if (auto v = b.Query<IWYIntegerBuffer>()) seen.push_back({"int", v->GetSize(), double(v->GetItem(0))});
    else if (auto r = b.Query<IWYRealBuffer>()) seen.push_back({"real", r->GetSize(), r->GetItem(0)});
    else if (auto c = b.Query<IWYComplexBuffer>()) seen.push_back({"complex", c->GetSize(), c->GetItem(0).Re});
    else seen.push_back({"other", 0, 0});
  }
  return seen;
}

// The recorder lambda captures this, so a rig must stay where it was built and not be copied or
// moved.
struct TPairRig {
  TPairRig() {
    // Other operations pass by unrecorded, so the size of Pairs is the number of pairs delivered.
    Sink->OnOperation = [this](const Ref<IRZNotifyOperation>& AOperation) {
      if (auto* pair = RZOperationAs<TRZSuppliedBufferPairOperation>(AOperation)) Pairs.push_back(PairContents(pair->Value));
    };
    // EXPECT, because an ASSERT returns from its function and cannot be used in a constructor.
    EXPECT_TRUE(Pair->OutputPin()->Connect(In.Get()));
  }
  TRZBasicPin* Input(int32_t AIndex) { return Pair->InputPins()->GetPin(AIndex); }
  template <class S> void Start(S& ASource, double ARate) {
    ASource->Out->Notify(TRZStartSampleRateOperation::Create(ARate));
  }
  TOwned<TTestSource<TWYRZIntegerSourcePin>> Ints{TTestSource<TWYRZIntegerSourcePin>::Create(nullptr)};
  TOwned<TTestSource<TWYRZComboRealSourcePin>> Reals{TTestSource<TWYRZComboRealSourcePin>::Create(nullptr)};
  TOwned<TTestSource<TWYRZComplexSourcePin>> Complexes{TTestSource<TWYRZComplexSourcePin>::Create(nullptr)};
  TOwned<TWYPair> Pair{TWYPair::Create(nullptr)};
  TOwned<TTestComponent> Sink{TTestComponent::Create(nullptr)};
  // Built from Sink.get(), so it has to be declared after Sink: members are initialised in
  // declaration order.
  Ref<TWYRZPairedSinkPin> In{MakeSink<TWYRZPairedSinkPin>(Sink.get())};
  std::vector<std::vector<TPairSeen>> Pairs;
};

constexpr uint32_t N = 1024;

TEST(Pair, IntegerRealAndComplexInputsGiveEqualBuffersInPinOrder) {
  TPairRig rig;
  // A new pair has two inputs; the complex stream needs a third.
  rig.Pair->InputPins()->SetCount(3);
  ASSERT_TRUE(rig.Ints->Out->Connect(rig.Input(0)));
  ASSERT_TRUE(rig.Reals->Out->Connect(rig.Input(1)));
  ASSERT_TRUE(rig.Complexes->Out->Connect(rig.Input(2)));
  // The second round shows that a full stop leaves the pair able to start over. Pairs is not
  // cleared between rounds, hence the expected sizes 1 and then 2.
  for (int round = 0; round < 2; ++round) {
    // All three streams start before any data is sent, since an input that is not running is left
    // out of the pair.
    rig.Start(rig.Ints, 1000);
    rig.Start(rig.Reals, 1000);
    rig.Start(rig.Complexes, 1000);
    rig.Ints->Out->SubmitBuffer(Ref<IWYData>(Ref<IWYIntegerBuffer>(TWYIntegerBuffer::CreateValue(1, N))));
    rig.Reals->Out->SubmitBuffer(Ref<IWYData>(Ref<IWYRealBuffer>(TWYRealBuffer::CreateValue(2, N))));
    rig.Complexes->Out->SubmitBuffer(Ref<IWYData>(Ref<IWYComplexBuffer>(TWYComplexBuffer::CreateValue(3, 0, N))));
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_EQ(rig.Pairs.size(), size_t(round + 1)) << "round " << round;
    EXPECT_EQ(rig.Pairs.back(), (std::vector<TPairSeen>{{"int", N, 1}, {"real", N, 2}, {"complex", N, 3}}));
    rig.Ints->Out->Stop();
    rig.Reals->Out->Stop();
    rig.Complexes->Out->Stop();
    EXPECT_FALSE(rig.Pair->OutputRunning()) << "round " << round;
  }
  // One stop per round reaches the sink, although three inputs stop in each: 2 in all, not 6.
  EXPECT_EQ(std::count(rig.Sink->Log.begin(), rig.Sink->Log.end(), "stop"), 2);
}

TEST(Pair, AnUnjoinedInputLeavesNoGap) {
  TPairRig rig;
  // Pin 0 stays unjoined, so the real buffer of pin 1 must come out as the first and only entry,
  // with no placeholder before it.
  ASSERT_TRUE(rig.Reals->Out->Connect(rig.Input(1)));
  rig.Start(rig.Reals, 1000);
  rig.Reals->Out->SubmitBuffer(Ref<IWYData>(Ref<IWYRealBuffer>(TWYRealBuffer::CreateValue(2, N))));
  ASSERT_EQ(rig.Pairs.size(), 1u);
  EXPECT_EQ(rig.Pairs[0], (std::vector<TPairSeen>{{"real", N, 2}}));
}

TEST(Pair, AfterAStopANewStartCalculatesTheRateAgain) {
  TPairRig rig;
  ASSERT_TRUE(rig.Reals->Out->Connect(rig.Input(0)));
  rig.Start(rig.Reals, 1000);
  // The rate is known from the start alone, before any buffer arrives.
  EXPECT_EQ(rig.Pair->CalculatedRate(), 1000);
  rig.Reals->Out->Stop();
  // A different rate, so that a value kept from the first stream would show.
  rig.Start(rig.Reals, 2000);
  EXPECT_EQ(rig.Pair->CalculatedRate(), 2000);
  rig.Reals->Out->SubmitBuffer(Ref<IWYData>(Ref<IWYRealBuffer>(TWYRealBuffer::CreateValue(5, N))));
  ASSERT_EQ(rig.Pairs.size(), 1u);
  EXPECT_EQ(rig.Pairs[0][0].First, 5);
}

// Inputs fed out of step, one of them with an empty buffer while the other
// has samples waiting: the pairs go on, each the same stretch of both ramps,
// and no sample is lost or repeated.
TEST(Pair, InputsFedOutOfStepWithAnEmptyBufferKeepPairing) {
  TPairRig rig;
  std::vector<int32_t> ints;
  std::vector<double> reals;
  // Takes the place of the rig's own recorder, so rig.Pairs stays empty in this test. A failed
  // ASSERT in here leaves only the lambda: the test is marked failed but runs on.
  rig.Sink->OnOperation = [&](const Ref<IRZNotifyOperation>& AOperation) {
    auto* pair = RZOperationAs<TRZSuppliedBufferPairOperation>(AOperation);
    if (!pair) return;
    ASSERT_EQ(pair->Value->GetCount(), 2);
    Ref<IWYIntegerBuffer> i = pair->Value->GetBuffer(0).Query<IWYIntegerBuffer>();
    Ref<IWYRealBuffer> r = pair->Value->GetBuffer(1).Query<IWYRealBuffer>();
    ASSERT_TRUE(i && r);
    ASSERT_EQ(i->GetSize(), r->GetSize());
    for (uint32_t k = 0; k < i->GetSize(); ++k) ints.push_back(i->GetItem(k)), reals.push_back(r->GetItem(k));
  };
  ASSERT_TRUE(rig.Ints->Out->Connect(rig.Input(0)));
  ASSERT_TRUE(rig.Reals->Out->Connect(rig.Input(1)));
  rig.Start(rig.Ints, 1000);
  rig.Start(rig.Reals, 1000);
  // The counters run on across pushes, so each sample's value is its position in its stream; a
  // lost or repeated sample shifts all that follow it.
  int32_t nextInt = 0;
  double nextReal = 0;
  auto pushInts = [&](uint32_t ACount) {
    Ref<IWYIntegerBuffer> b(TWYIntegerBuffer::CreateSize(ACount));
    for (uint32_t k = 0; k < ACount; ++k) b->Write()[k] = nextInt++;
    rig.Ints->Out->SubmitBuffer(Ref<IWYData>(b));
  };
  auto pushReals = [&](uint32_t ACount) {
    Ref<IWYRealBuffer> b(TWYRealBuffer::CreateSize(ACount));
    for (uint32_t k = 0; k < ACount; ++k) b->Write()[k] = nextReal++;
    rig.Reals->Out->SubmitBuffer(Ref<IWYData>(b));
  };
  // The ints add up to 4600 and the reals to 4124, so the shorter side sets the result and 476
  // ints stay unpaired. The first empty int buffer arrives when 1024 reals stand against 300 ints;
  // later empty ones come on both sides.
  for (const auto& [side, count] : std::vector<std::pair<char, uint32_t>>{
           {'r', 1024}, {'i', 300}, {'i', 0}, {'i', 300}, {'r', 0}, {'r', 100}, {'i', 1000}, {'r', 3000},
           {'i', 0}, {'r', 0}, {'i', 2000}, {'i', 1000}})
    side == 'i' ? pushInts(count) : pushReals(count);
  EXPECT_EQ(ints.size(), 4124u) << "every real sample (1024 + 100 + 3000), each paired as it can be";
  ASSERT_EQ(ints.size(), reals.size());
  for (size_t k = 0; k < ints.size(); ++k) {
    // Fatal, so a shift is reported once, at the first wrong sample, and not for every one after
    // it.
    ASSERT_EQ(ints[k], int32_t(k)) << k;
    ASSERT_EQ(reals[k], double(k)) << k;
  }
}

// One input's stream stops while the other runs on, and a new stream starts
// on it: the samples its old stream left short of a block are gone with that
// stream. They stayed queued and came out at the head of the new stream's
// first buffer, joined to the other input's samples of a later time.
TEST(Pair, AnInputStartedAgainBringsNothingOfItsEndedStream) {
  TPairRig rig;
  // One entry per pair, so the block borders stay visible.
  std::vector<std::vector<int32_t>> ints;
  std::vector<std::vector<double>> reals;
  rig.Sink->OnOperation = [&](const Ref<IRZNotifyOperation>& AOperation) {
    auto* pair = RZOperationAs<TRZSuppliedBufferPairOperation>(AOperation);
    if (!pair) return;
    std::vector<int32_t> i;
    std::vector<double> r;
    // Sorts by buffer kind, not by index: when the ints are left out, the reals move up to index
    // 0.
    for (int32_t k = 0; k < pair->Value->GetCount(); ++k) {
      Ref<IWYDataBuffer> b = pair->Value->GetBuffer(k);
      if (auto v = b.Query<IWYIntegerBuffer>())
        for (uint32_t n = 0; n < v->GetSize(); ++n) i.push_back(v->GetItem(n));
      else if (auto x = b.Query<IWYRealBuffer>())
        for (uint32_t n = 0; n < x->GetSize(); ++n) r.push_back(x->GetItem(n));
    }
    // Added even when empty, so that the same index in ints and reals means the same pair.
    ints.push_back(i);
    reals.push_back(r);
  };
  ASSERT_TRUE(rig.Ints->Out->Connect(rig.Input(0)));
  ASSERT_TRUE(rig.Reals->Out->Connect(rig.Input(1)));
  // A fixed block of 4 samples makes the leftover predictable: six ints fill one block and leave
  // two waiting.
  rig.Pair->OutputBuffer()->SetAutoSize(false);
  rig.Pair->OutputBuffer()->SetSize(4);
  const auto pushInts = [&](std::vector<int32_t> AValues) {
    Ref<IWYIntegerBuffer> b(TWYIntegerBuffer::CreateSize(uint32_t(AValues.size())));
    std::copy(AValues.begin(), AValues.end(), b->Write());
    rig.Ints->Out->SubmitBuffer(Ref<IWYData>(b));
  };
  const auto pushReals = [&](std::vector<double> AValues) {
    Ref<IWYRealBuffer> b(TWYRealBuffer::CreateSize(uint32_t(AValues.size())));
    std::copy(AValues.begin(), AValues.end(), b->Write());
    rig.Reals->Out->SubmitBuffer(Ref<IWYData>(b));
  };
  rig.Start(rig.Ints, 1000);
  rig.Start(rig.Reals, 1000);
  pushInts({1, 2, 3, 4, 5, 6}); // 5 and 6 wait for a block
  pushReals({1, 2, 3, 4});
  // Only the ints end here, with 5 and 6 still short of a block; the reals keep the output
  // running.
  rig.Ints->Out->Stop();
  pushReals({5, 6, 7, 8}); // the reals alone
  rig.Start(rig.Ints, 1000);
  // Values from 100 up tell the new stream from the old: a leftover would give 5, 6, 100, 101 as
  // the block.
  pushInts({100, 101, 102, 103});
  pushReals({9, 10, 11, 12});
  // The empty second entry is the pair made while the ints were stopped.
  EXPECT_EQ(ints, (std::vector<std::vector<int32_t>>{{1, 2, 3, 4}, {}, {100, 101, 102, 103}}));
  EXPECT_EQ(reals, (std::vector<std::vector<double>>{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}));
  EXPECT_TRUE(rig.Pair->OutputRunning()) << "the reals ran on throughout";
}

TEST(Pair, InputCountStaysWithinTwoAndTenThousand) {
  TOwned<TWYPair> pair(TWYPair::Create(nullptr));
  EXPECT_EQ(pair->InputPins()->GetCount(), 2);
  EXPECT_EQ(pair->InputPins()->GetMaxCount(), 10000);
  // One is below the minimum, so the count stays at two.
  pair->InputPins()->SetCount(1);
  EXPECT_EQ(pair->InputPins()->GetCount(), 2);
  pair->InputPins()->SetCount(5);
  EXPECT_EQ(pair->InputPins()->GetCount(), 5);
  // Growing and shrinking must both reach the base's list, so it is checked after 5 and again
  // after 3.
  EXPECT_EQ(pair->AllInputPins()->GetCount(), 5) << "every input is one of the base's inputs";
  pair->InputPins()->SetCount(3);
  EXPECT_EQ(pair->AllInputPins()->GetCount(), 3);
}

TEST(Package, ThePairIsAConverterWithItsDefaultsAndIcons) {
  WYPair::RegisterPkg();
  EXPECT_EQ(GetComponentCategory(TWYPair::ClassInfo()), TWavoryConvertersToolbarCategory::ClassInfo());
  // The finders return the offending names, so an empty list passes and a failure prints what is
  // wrong.
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{}) << "a stored wire names a pin by its name";
  // Takes the module that holds the class, so the icons are checked for the package as a whole.
  ExpectPackageIcons(TWYPair::ClassInfo()->Module());
}

} // namespace
} // namespace Korvane::WavoryBasicTest
