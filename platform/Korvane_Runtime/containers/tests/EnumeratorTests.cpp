/*
 * Checks how enumerators built on a pair of functions, one giving the count and one giving an item
 * by index, move, end and restart. TRecordingSource supplies both functions and logs their use, so
 * a test can compare the values it sees with the calls made to get them. The later tests stack
 * value, filter and reverse-host wrappers on the same source. The functions point back into the
 * source, which must therefore outlive the enumerators and hosts made from it.
 */
#include "ContainerTestSupport.h"

using namespace Korvane;
using namespace Korvane::Testing;

namespace {

// An indexed source that records every index its item function is asked for
// and how often its count is read.
struct TRecordingSource {
  TRecordingSource() = default;
  explicit TRecordingSource(std::vector<int32_t> AItems) : Items(std::move(AItems)) {}

  std::vector<int32_t> Items;
  std::vector<int32_t> Asked;
  int CountReads = 0;

  TCountFunc Count() {
    // Captures this and reads Items afresh at each call, so a change to Items after the enumerator
    // was made shows up at its next count read.
    return [this] {
      ++CountReads;
      return static_cast<int32_t>(Items.size());
    };
  }
  TGetItemFunc<int32_t> Item() {
    return [this](int32_t AIndex) {
      Asked.push_back(AIndex);
      // An index outside Items is logged and answered with -999 instead of reading past the
      // vector, so tests can call Current beyond the end and see which index was asked for.
      return AIndex >= 0 && AIndex < static_cast<int32_t>(Items.size()) ? Items[static_cast<size_t>(AIndex)] : -999;
    };
  }
  Ref<IEnumerator<int32_t>> Forward() { return TBasicListEnumerator<int32_t>::Create(Count(), Item()); }
  Ref<IEnumerator<int32_t>> Backward() { return TBasicReverseListEnumerator<int32_t>::Create(Count(), Item()); }
};

// Walks from wherever AEnum stands and does not reset it: a walk already on its first item yields
// the rest, and afterwards AEnum is left at its end.
std::vector<int32_t> Drain(const Ref<IEnumerator<int32_t>>& AEnum) {
  std::vector<int32_t> seen;
  while (AEnum->MoveNext()) seen.push_back(AEnum->Current());
  return seen;
}

class TPlain : public TObject {
  KV_CLASS_INLINE(TPlain, TObject)
};

} // namespace

TEST(ListEnumerator, ForwardWalkFollowsTheCountAtEveryStep) {
  TRecordingSource src{{10, 20, 30}};
  Ref<IEnumerator<int32_t>> e = src.Forward();
  EXPECT_EQ(src.CountReads, 0);
  EXPECT_EQ(Drain(e), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(src.CountReads, 4); // one per MoveNext
  EXPECT_FALSE(e->MoveNext());  // stays at the end while the count stays
  EXPECT_EQ(e->Current(), -999);
  // With three items the fourth MoveNext moved the index to 3 and the fifth left it there.
  EXPECT_EQ(src.Asked.back(), 3); // past the end: index 3, unchecked

  src.Items.push_back(40); // grew by one: the index advances to the new count
  EXPECT_FALSE(e->MoveNext());
  src.Items.push_back(50); // grew by one more: yields the item at old count + 1
  src.Items.push_back(60);
  // The index went from 3 to 4 when the count was 4, so with a count of 6 this step lands on index
  // 5. The items 40 and 50 are never yielded.
  ASSERT_TRUE(e->MoveNext());
  EXPECT_EQ(e->Current(), 60);

  e->Reset(); // starts again at index 0
  ASSERT_TRUE(e->MoveNext());
  EXPECT_EQ(e->Current(), 10);
}

TEST(ListEnumerator, ForwardWalkSeesAppendedItemsAndEndsWhenCleared) {
  TRecordingSource src{{1, 2}};
  Ref<IEnumerator<int32_t>> e = src.Forward();
  ASSERT_TRUE(e->MoveNext());
  src.Items.push_back(3);
  // The walk stood on index 0 when 3 was added. Its next steps compare with a count of 3, so
  // indexes 1 and 2 are yielded before it ends.
  EXPECT_EQ(Drain(e), (std::vector<int32_t>{2, 3}));

  TRecordingSource cleared{{1, 2, 3}};
  Ref<IEnumerator<int32_t>> c = cleared.Forward();
  ASSERT_TRUE(c->MoveNext());
  cleared.Items.clear();
  // The step is compared with a count of 0, so the walk ends although it had two items left when
  // it began.
  EXPECT_FALSE(c->MoveNext());

  TRecordingSource empty;
  Ref<IEnumerator<int32_t>> n = empty.Forward();
  EXPECT_FALSE(n->MoveNext());
  n->Current();
  EXPECT_EQ(empty.Asked, (std::vector<int32_t>{0})); // stepped once, as on any source
}

TEST(ListEnumerator, BackwardWalkReadsTheCountOnce) {
  TRecordingSource src{{10, 20, 30}};
  Ref<IEnumerator<int32_t>> e = src.Backward();
  EXPECT_EQ(src.CountReads, 1);
  src.Items.push_back(40); // not seen: the walk starts from the item last at creation
  // Starting from a count of 3, the steps ask for indexes 2, 1 and 0, so the 40 at index 3 is left
  // out.
  EXPECT_EQ(Drain(e), (std::vector<int32_t>{30, 20, 10}));
  EXPECT_EQ(src.CountReads, 1);
  EXPECT_EQ(e->Current(), 10); // after the end: the first item again
  EXPECT_FALSE(e->MoveNext());

  e->Reset(); // reads the count again
  EXPECT_EQ(src.CountReads, 2);
  EXPECT_EQ(Drain(e), (std::vector<int32_t>{40, 30, 20, 10}));

  TRecordingSource empty;
  Ref<IEnumerator<int32_t>> n = empty.Backward();
  EXPECT_FALSE(n->MoveNext());
  n->Current();
  // With a count of 0 the index stays at 0, and Current passes it on without a check, just as
  // after a finished walk.
  EXPECT_EQ(empty.Asked, (std::vector<int32_t>{0}));
}

// Both enumerators must refuse a null function at creation, before any step. Each row names the
// line its assertion reports: a missing count gives 173 even if the item function is missing too,
// and 174 means the count was there but the item function was not.
TEST(ListEnumerator, MissingFunctionsFailWithTheirLines) {
  TRecordingSource src;
  const struct {
    TCountFunc Count;
    TGetItemFunc<int32_t> Item;
    int32_t Line;
  } cases[] = {
      {nullptr, nullptr, 173}, // the count is tested first
      {nullptr, src.Item(), 173},
      {src.Count(), nullptr, 174},
  };
  for (const auto& c : cases) {
    ExpectAssertion([&] { TBasicListEnumerator<int32_t>::Create(c.Count, c.Item); }, "Korvane.Containers.Utils",
                    c.Line);
    ExpectAssertion([&] { TBasicReverseListEnumerator<int32_t>::Create(c.Count, c.Item); },
                    "Korvane.Containers.Utils", c.Line);
  }
}

// GetCurrent returns an object pointer whatever the item type: an object item gives itself, an
// interface item gives the object behind it, and other types give null. A null item gives null as
// well, so null alone does not tell that the walk has ended.
TEST(ListEnumerator, UntypedCurrentFollowsTheItemKind) {
  TPlain plain;
  std::vector<TPlain*> objects{&plain, nullptr};
  Ref<IEnumerator<TPlain*>> objEnum = TBasicListEnumerator<TPlain*>::Create([&] { return 2; }, [&](int32_t i) { return objects[i]; });
  ASSERT_TRUE(objEnum->MoveNext());
  EXPECT_EQ(objEnum->GetCurrent(), &plain);
  ASSERT_TRUE(objEnum->MoveNext());
  EXPECT_EQ(objEnum->GetCurrent(), nullptr);

  Ref<ITestThing> thing = Thing(7);
  std::vector<Ref<ITestThing>> intfs{thing, nullptr};
  Ref<IEnumerator<Ref<ITestThing>>> intfEnum =
      TBasicListEnumerator<Ref<ITestThing>>::Create([&] { return 2; }, [&](int32_t i) { return intfs[i]; });
  ASSERT_TRUE(intfEnum->MoveNext());
  EXPECT_EQ(intfEnum->GetCurrent(), InterfaceToObject(thing.Get()));
  ASSERT_TRUE(intfEnum->MoveNext());
  EXPECT_EQ(intfEnum->GetCurrent(), nullptr);

  int reads = 0;
  Ref<IEnumerator<String>> strEnum = TBasicListEnumerator<String>::Create([] { return 1; }, [&](int32_t) {
    ++reads;
    return String("x");
  });
  ASSERT_TRUE(strEnum->MoveNext());
  EXPECT_EQ(strEnum->GetCurrent(), nullptr);
  EXPECT_EQ(reads, 0); // not read for other item types

  TRecordingSource src{{5}};
  Ref<IEnumerator<TValue>> values = TGenricValueEnumerator<int32_t>::Create(src.Forward());
  ASSERT_TRUE(values->MoveNext());
  EXPECT_EQ(values->GetCurrent(), nullptr);
  // Neither MoveNext nor GetCurrent on the value enumerator asked the inner source for an item, so
  // boxing is left to Current.
  EXPECT_TRUE(src.Asked.empty());
}

TEST(ValueEnumerator, BoxesEveryInnerItem) {
  TRecordingSource src{{5, 6}};
  Ref<IEnumerator<TValue>> values = TGenricValueEnumerator<int32_t>::Create(src.Forward());
  std::vector<int32_t> seen;
  while (values->MoveNext()) {
    TValue v = values->Current();
    EXPECT_EQ(v.Kind(), tkInteger);
    seen.push_back(v.AsInteger());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{5, 6}));
  // The inner walk had ended, so without a reset that reaches it the next MoveNext would return
  // false.
  values->Reset(); // passed to the inner walk
  ASSERT_TRUE(values->MoveNext());
  EXPECT_EQ(values->Current().AsInteger(), 5);
}

// The call count guards against testing an item again in Current or at the end of the walk. For
// the first row six items mean six calls, though three are accepted, and an empty source means
// none.
TEST(FilterEnumerator, YieldsAcceptedItemsAndRunsThePredicateOncePerItem) {
  const struct {
    std::vector<int32_t> Items;
    std::vector<int32_t> Expected;
  } cases[] = {
      {{1, 2, 3, 4, 5, 6}, {2, 4, 6}},
      {{1, 3, 5}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    TRecordingSource src{c.Items};
    int calls = 0;
    Ref<IEnumerator<int32_t>> f = TFilterEnumerator<int32_t>::Create(src.Forward(), [&](const int32_t& v) {
      ++calls;
      return v % 2 == 0;
    });
    EXPECT_EQ(Drain(f), c.Expected);
    EXPECT_EQ(calls, static_cast<int>(c.Items.size()));
  }
}

TEST(ReverseEnumeratorHost, EachEnumeratorIsANewIndependentWalk) {
  TRecordingSource src{{1, 2, 3}};
  Ref<IReverseEnumeratorHost<int32_t>> host = TAutoReverseEnumeratorHost<int32_t>::Create(src.Count(), src.Item());
  Ref<IEnumerator<int32_t>> a = host->GetEnumerator();
  Ref<IEnumerator<int32_t>> b = host->GetEnumerator();
  ASSERT_TRUE(a->MoveNext());
  ASSERT_TRUE(a->MoveNext());
  EXPECT_EQ(Drain(b), (std::vector<int32_t>{3, 2, 1}));
  // Two steps from the end put a on the 2. Draining b in between must not move it, which would
  // fail if the host handed out one shared enumerator.
  EXPECT_EQ(a->Current(), 2);

  src.Items.push_back(4); // a new enumerator starts from the item last now
  EXPECT_EQ(Drain(host->GetEnumerator()), (std::vector<int32_t>{4, 3, 2, 1}));

  int made = 0;
  Ref<IReverseEnumeratorHost<int32_t>> plain = TReverseEnumeratorHost<int32_t>::Create([&] {
    ++made;
    return src.Forward();
  });
  plain->GetEnumerator();
  plain->GetEnumerator();
  // This host calls its function once per GetEnumerator and keeps no enumerator for reuse, so two
  // requests make two.
  EXPECT_EQ(made, 2);
}

// Creating the host with null functions succeeds. The failure comes from GetEnumerator, where the
// enumerator is built and tests the count function first.
TEST(ReverseEnumeratorHost, AutomaticHostChecksItsFunctionsWhenWalking) {
  Ref<IReverseEnumeratorHost<int32_t>> host = TAutoReverseEnumeratorHost<int32_t>::Create(nullptr, nullptr);
  ExpectAssertion([&] { host->GetEnumerator(); }, "Korvane.Containers.Utils", 173);
}
