/*
 * Checks searching, counting, comparing and collection-building queries over small in-memory
 * sources. QueryOver wraps a source in a query, and each test compares the answers with known
 * items, with the items a condition was called on, or with the walk and step counters of the
 * source. A query holds a reference to its source and reads it anew on later calls, so changes
 * made between calls show up. The tests share no state, but inside a test the counters and
 * recorders add up until they are reset.
 */
#include "ContainerTestSupport.h"

using namespace Korvane;
using namespace Korvane::Testing;

namespace {

using TIntQuery = Ref<TTestQueryIntf<int32_t>>;

std::vector<int32_t> ItemsOf(const Ref<ITestSource<int32_t>>& ASource) { return ASource->Items(); }

// A condition that records the items it was called with.
struct TRecorder {
  // Grows over successive calls; a test clears it before the next query whose visits it wants to
  // check.
  std::vector<int32_t> Seen;
  TCompareFunc<int32_t> Equal(int32_t AValue) {
    // The condition captures the recorder by address, so the recorder must outlive it and stay
    // where it is.
    return [this, AValue](const int32_t& AItem) {
      Seen.push_back(AItem);
      return AItem == AValue;
    };
  }
};

} // namespace

TEST(Query, EmptySourceAnswersEveryQuery) {
  Ref<ITestSource<Ref<ITestThing>>> src = SourceOf<Ref<ITestThing>>({});
  auto q = QueryOver(src);
  int calls = 0;
  TCompareFunc<Ref<ITestThing>> any = [&](const Ref<ITestThing>&) {
    ++calls;
    return true;
  };
  EXPECT_FALSE(q->Contains(Thing(1)));
  EXPECT_FALSE(q->Contains(any));
  EXPECT_EQ(q->CountOf(Thing(1)), 0);
  EXPECT_EQ(q->CountOf(any), 0);
  // The function counts its own calls and returns that count, so a single call would spoil both
  // the sum and the final check of calls.
  EXPECT_EQ(q->Sum([&](const Ref<ITestThing>&) { return ++calls; }), 0);
  // Starts assigned, so that the nil seen afterwards must have been written by the failed search.
  // The index below starts at 5 for the same reason.
  Ref<ITestThing> res = Thing(9);
  EXPECT_FALSE(q->IfFind(any, res));
  EXPECT_FALSE(res.Assigned()); // the default value
  EXPECT_FALSE(q->IfFind(any, [&](const Ref<ITestThing>&) { ++calls; }));
  EXPECT_TRUE(q->IsEmpty());
  EXPECT_FALSE(q->First().Assigned());
  res = Thing(9);
  EXPECT_FALSE(q->First(res));
  EXPECT_FALSE(res.Assigned());
  int32_t index = 5;
  EXPECT_FALSE(q->IndexOf(Thing(1), index));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(q->Equals(SourceOf<Ref<ITestThing>>({}), nullptr));
  EXPECT_FALSE(q->Equals(SourceOf<Ref<ITestThing>>({Thing(1)}), nullptr));
}

TEST(Query, SearchesStopAtTheFirstMatchAndCountsVisitAll) {
  Ref<ITestSource<int32_t>> src = SourceOf<int32_t>({4, 7, 9, 7, 2});
  TIntQuery q = QueryOver(src);
  TRecorder r;

  EXPECT_TRUE(q->Contains(r.Equal(7)));
  // 4 is tested and fails, 7 matches and ends the walk, so 9, the second 7 and 2 are not seen.
  // CountOf has to visit all five items.
  EXPECT_EQ(r.Seen, (std::vector<int32_t>{4, 7}));
  r.Seen.clear();
  int32_t found = 0;
  EXPECT_TRUE(q->IfFind(r.Equal(7), found));
  EXPECT_EQ(found, 7);
  EXPECT_EQ(r.Seen, (std::vector<int32_t>{4, 7}));
  r.Seen.clear();
  int32_t index = 0;
  EXPECT_TRUE(q->IndexOf(r.Equal(7), index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(r.Seen, (std::vector<int32_t>{4, 7}));
  r.Seen.clear();
  EXPECT_EQ(q->CountOf(r.Equal(7)), 2);
  EXPECT_EQ(r.Seen.size(), 5u);

  std::vector<int32_t> handed;
  EXPECT_TRUE(q->IfFind([](const int32_t& v) { return v > 5; }, [&](const int32_t& v) { handed.push_back(v); }));
  // Both 7 and 9 exceed 5, but only the first match is handed over.
  EXPECT_EQ(handed, (std::vector<int32_t>{7}));
  EXPECT_FALSE(q->IfFind([](const int32_t& v) { return v > 50; }, [&](const int32_t& v) { handed.push_back(v); }));
  EXPECT_EQ(handed.size(), 1u);

  EXPECT_TRUE(q->Contains(9));
  EXPECT_FALSE(q->Contains(8));
  EXPECT_EQ(q->CountOf(7), 2);
  EXPECT_EQ(q->Sum([](const int32_t& v) { return v; }), 29);
  EXPECT_FALSE(q->IsEmpty());
  EXPECT_EQ(q->First(), 4);

  const struct {
    int32_t Value;
    int32_t Index;
  } positions[] = {{4, 0}, {7, 1}, {2, 4}, {5, -1}};
  // 7 occurs at positions 1 and 3 and the first is reported. The absent 5 gives false and resets
  // the shared index to -1, so the 4 left by the previous row does not remain.
  for (const auto& p : positions) {
    EXPECT_EQ(q->IndexOf(p.Value, index), p.Index >= 0);
    EXPECT_EQ(index, p.Index) << p.Value;
  }
}

TEST(Query, SumWrapsAt32Bits) {
  TIntQuery q = QueryOver(SourceOf<int32_t>({2147483647, 1}));
  // 2147483647 + 1 wraps to -2147483648. It is spelled as a subtraction because 2147483648 itself
  // does not fit a 32-bit literal.
  EXPECT_EQ(q->Sum([](const int32_t& v) { return v; }), -2147483647 - 1);
}

TEST(Query, EveryCallWalksTheSourceAsItIsNow) {
  Ref<ITestSource<int32_t>> src = SourceOf<int32_t>({1});
  TIntQuery q = QueryOver(src);
  EXPECT_EQ(q->CountOf(2), 0);
  // Appends straight to the source's own vector behind the query's back; an answer remembered from
  // the first count would still be 0.
  src->Items().push_back(2);
  EXPECT_EQ(q->CountOf(2), 1);
  EXPECT_EQ(Impl(src).Walks, 2); // one enumerator per call
}

TEST(Query, EqualsComparesPairwiseWithTheOwnItemFirst) {
  const struct {
    std::vector<int32_t> Own, Other;
    bool Expected;
  } cases[] = {
      {{}, {}, true},          {{1, 2}, {1, 2}, true}, {{1, 2}, {1, 2, 3}, false},
      {{1, 2, 3}, {1, 2}, false}, {{1, 2}, {2, 1}, false}, {{}, {1}, false},
  };
  for (const auto& c : cases) {
    TIntQuery q = QueryOver(SourceOf<int32_t>(c.Own));
    // A nil comparison means the default one, which must agree with the explicit == on the next
    // line for every row.
    EXPECT_EQ(q->Equals(SourceOf<int32_t>(c.Other), nullptr), c.Expected);
    EXPECT_EQ(q->Equals(SourceOf<int32_t>(c.Other), [](const int32_t& a, const int32_t& b) { return a == b; }),
              c.Expected);
  }
  // Not symmetric: own item first.
  TIntQuery q = QueryOver(SourceOf<int32_t>({1, 2}));
  TPairCompareFunc<int32_t> lessOrEqual = [](const int32_t& a, const int32_t& b) { return a <= b; };
  // 1 <= 5 and 2 <= 5 hold, while the reversed call fails on 5 <= 1. Swapping the arguments inside
  // Equals would flip both results.
  EXPECT_TRUE(q->Equals(SourceOf<int32_t>({5, 5}), lessOrEqual));
  EXPECT_FALSE(QueryOver(SourceOf<int32_t>({5, 5}))->Equals(SourceOf<int32_t>({1, 2}), lessOrEqual));
  // Against its own source: two independent walks.
  Ref<ITestSource<int32_t>> self = SourceOf<int32_t>({3, 1, 2});
  // With one shared enumerator 3 would be compared with 1 and the answer would be false.
  EXPECT_TRUE(QueryOver(self)->Equals(self, nullptr));
}

TEST(Query, FirstTellsANilItemFromNoItemOnlyWithARes) {
  auto q = QueryOver(SourceOf<Ref<ITestThing>>({nullptr, Thing(1)}));
  // Nil here is the first item itself, yet it looks the same as the answer of an empty source. The
  // overload with a result tells them apart: it returns true and overwrites the assigned value
  // with nil.
  EXPECT_FALSE(q->First().Assigned());
  Ref<ITestThing> res = Thing(2);
  EXPECT_TRUE(q->First(res));
  EXPECT_FALSE(res.Assigned());
  // Strings: the default is empty.
  auto s = QueryOver(SourceOf<String>({}));
  String text = "x";
  EXPECT_FALSE(s->IfFind([](const String&) { return true; }, text));
  EXPECT_EQ(text, "");
}

TEST(Query, NilArgumentsFailWithTheirLinesBeforeWalking) {
  Ref<ITestSource<int32_t>> src = SourceOf<int32_t>({1, 2});
  TIntQuery q = QueryOver(src);
  int32_t item = 0;
  const char* unit = "Korvane.Containers.Common";
  // Typed empty functions select the overload where a bare nullptr would fit several. Find expects
  // the same values as IfFind, 442 and 460. ForFirst with both arguments nil expects 626, as with
  // a nil handler alone, so the handler is tested before the condition.
  const struct {
    std::function<void()> Call;
    int32_t Line;
  } cases[] = {
      {[&] { q->Contains(TCompareFunc<int32_t>()); }, 341},
      {[&] { q->CountOf(TCompareFunc<int32_t>()); }, 369},
      {[&] { q->Sum(nullptr); }, 383},
      {[&] { q->IfFind(nullptr, item); }, 442},
      {[&] { q->IfFind(nullptr, TItemProc<int32_t>([](const int32_t&) {})); }, 460},
      {[&] { q->Find(nullptr, item); }, 442},
      {[&] { q->Find(nullptr, TItemProc<int32_t>([](const int32_t&) {})); }, 460},
      {[&] { q->ForEach(TItemProc<int32_t>()); }, 582},
      {[&] { q->ForEach(TIndexedItemProc<int32_t>()); }, 596},
      {[&] { q->ForFirst(TItemProc<int32_t>()); }, 613},
      {[&] { q->ForFirst(nullptr, nullptr); }, 626},
      {[&] { q->ForFirst([](const int32_t&) { return true; }, nullptr); }, 626},
      {[&] { q->ForFirst(nullptr, [](const int32_t&) {}); }, 627},
      {[&] { q->DoOnce(nullptr); }, 641},
  };
  for (const auto& c : cases) ExpectAssertion(c.Call, unit, c.Line);
  // The counter still at 0 shows that the arguments are tested before an enumerator is requested.
  EXPECT_EQ(Impl(src).Walks, 0);

  using TQ = TContainerQuery<ITestSource<int32_t>, ITestSource<int32_t>, int32_t>;
  auto create = [] { return Ref<ITestSource<int32_t>>(); };
  auto add = [](const Ref<ITestSource<int32_t>>&, const int32_t&) {};
  auto walk = [] { return Ref<IEnumerator<int32_t>>(); };
  ExpectAssertion([&] { TQ::Create(src, nullptr, create, add); }, unit, 318);
  // All three are nil, and the value expected is that of the walk function, which is therefore
  // tested first.
  ExpectAssertion([&] { TQ::Create(src, nullptr, nullptr, nullptr); }, unit, 318);
  ExpectAssertion([&] { TQ::Create(src, walk, nullptr, add); }, unit, 550);
  ExpectAssertion([&] { TQ::Create(src, walk, create, nullptr); }, unit, 551);
}

TEST(ContainerQuery, FilterSkipAndTakeBuildNewCollections) {
  Ref<ITestSource<int32_t>> src = SourceOf<int32_t>({1, 2, 3, 4});
  TIntQuery q = QueryOver(src);
  const struct {
    const char* Name;
    std::function<Ref<ITestSource<int32_t>>()> Call;
    std::vector<int32_t> Expected;
  } cases[] = {
      {"filter all", [&] { return q->Filter([](const int32_t&) { return true; }); }, {1, 2, 3, 4}},
      {"filter even", [&] { return q->Filter([](const int32_t& v) { return v % 2 == 0; }); }, {2, 4}},
      {"filter none", [&] { return q->Filter([](const int32_t&) { return false; }); }, {}},
      {"skip 0", [&] { return q->Skip(0); }, {1, 2, 3, 4}},
      {"skip -5", [&] { return q->Skip(-5); }, {1, 2, 3, 4}},
      {"skip 2", [&] { return q->Skip(2); }, {3, 4}},
      {"skip 4", [&] { return q->Skip(4); }, {}},
      {"skip 9", [&] { return q->Skip(9); }, {}},
      {"take 0", [&] { return q->Take(0); }, {}},
      {"take -1", [&] { return q->Take(-1); }, {}},
      {"take 2", [&] { return q->Take(2); }, {1, 2}},
      {"take 4", [&] { return q->Take(4); }, {1, 2, 3, 4}},
      {"take 9", [&] { return q->Take(9); }, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    Ref<ITestSource<int32_t>> res = c.Call();
    ASSERT_TRUE(res.Assigned()) << c.Name;
    // A new collection is returned even when nothing is left out, as with "skip 0" and "take 9",
    // so changing the result does not change the source.
    EXPECT_NE(res, src) << c.Name;
    EXPECT_EQ(ItemsOf(res), c.Expected) << c.Name;
  }
  EXPECT_EQ(ItemsOf(src), (std::vector<int32_t>{1, 2, 3, 4}));

  // Take of n advances the walk n + 1 times (the count is tested after MoveNext).
  Impl(src).CountCalls = 0;
  q->Take(2);
  EXPECT_EQ(Impl(src).CountCalls, 3);
  Impl(src).CountCalls = 0;
  q->Take(0);
  EXPECT_EQ(Impl(src).CountCalls, 1);

  TIntQuery empty = QueryOver(SourceOf<int32_t>({}));
  // An empty source also yields an empty collection, not nil, so callers can go on without a test.
  for (auto res : {empty->Filter([](const int32_t&) { return true; }), empty->Skip(0), empty->Take(3)}) {
    ASSERT_TRUE(res.Assigned());
    EXPECT_TRUE(res->Items().empty());
  }
}

TEST(ContainerQuery, RunningOperationsReturnTheSource) {
  Ref<ITestSource<int32_t>> src = SourceOf<int32_t>({5, 6, 7});
  TIntQuery q = QueryOver(src);

  std::vector<std::pair<int32_t, int32_t>> indexed;
  EXPECT_EQ(q->ForEach([&](int32_t i, const int32_t& v) { indexed.emplace_back(i, v); }), src);
  EXPECT_EQ(indexed, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {1, 6}, {2, 7}}));

  std::vector<int32_t> seen;
  EXPECT_EQ(q->ForEach([&](const int32_t& v) { seen.push_back(v); }), src);
  EXPECT_EQ(seen, (std::vector<int32_t>{5, 6, 7}));

  seen.clear();
  EXPECT_EQ(q->ForFirst([&](const int32_t& v) { seen.push_back(v); }), src);
  EXPECT_EQ(q->ForFirst([](const int32_t& v) { return v > 5; }, [&](const int32_t& v) { seen.push_back(v); }), src);
  // The form without a condition contributes 5, the first item; the one with a condition
  // contributes 6, the first above 5, and leaves out 7.
  EXPECT_EQ(seen, (std::vector<int32_t>{5, 6})); // the first of several matches only

  int32_t found = -1;
  EXPECT_EQ(q->Find([](const int32_t& v) { return v == 7; }, found), src);
  EXPECT_EQ(found, 7);
  // Find returns the source on a miss as well, so only the result value tells: it goes from 7 to
  // the default 0. An item equal to the default cannot be told from a miss this way.
  EXPECT_EQ(q->Find([](const int32_t& v) { return v == 8; }, found), src);
  EXPECT_EQ(found, 0);

  int once = 0;
  EXPECT_EQ(q->DoOnce([&](const Ref<ITestSource<int32_t>>& c) {
    EXPECT_EQ(c, src);
    ++once;
  }),
            src);
  EXPECT_EQ(once, 1);

  // On an empty source: nothing is called but DoOnce, and the source comes back.
  Ref<ITestSource<int32_t>> none = SourceOf<int32_t>({});
  TIntQuery e = QueryOver(none);
  int calls = 0;
  TItemProc<int32_t> count = [&](const int32_t&) { ++calls; };
  EXPECT_EQ(e->ForEach(count), none);
  EXPECT_EQ(e->ForFirst(count), none);
  EXPECT_EQ(e->Find([](const int32_t&) { return true; }, count), none);
  EXPECT_EQ(e->DoOnce([&](const Ref<ITestSource<int32_t>>&) { ++calls; }), none);
  EXPECT_EQ(calls, 1);

  // Items added later are seen by the next operation of the same query.
  src->Items().push_back(8);
  EXPECT_EQ(q->CountOf([](const int32_t&) { return true; }), 4);
}

TEST(ContainerQuery, KeepsItsSourceAliveAndOwnsItsAccessObject) {
  Ref<ITestSource<int32_t>> src = SourceOf<int32_t>({1, 2});
  // Taken while src still holds the object. Once src is cleared, the pointer is valid only as long
  // as the query lives.
  TTestSource<int32_t>* raw = &Impl(src);
  TIntQuery q = QueryOver(src);
  src = nullptr;
  // Exactly 1 shows that the query holds the source and that no second reference is left over to
  // keep it alive.
  EXPECT_EQ(raw->RefCount(), 1); // the query's reference
  EXPECT_EQ(q->CountOf(2), 1);

  auto* access = q->Access();
  EXPECT_EQ(q->Access(), access);
  // The cast yields the interface pointer of the object, so that two pointers of the same type are
  // compared.
  EXPECT_EQ(access->Collection().Get(), static_cast<ITestSource<int32_t>*>(raw));
  EXPECT_TRUE(access->CreateEnumerator().Assigned());
}

TEST(ContainerQuery, AnswersItsListedInterfacesOnly) {
  TIntQuery q = QueryOver(SourceOf<int32_t>({}));
  EXPECT_TRUE((Supports<IQuery<int32_t>>(q)));
  EXPECT_TRUE((Supports<TTestQueryIntf<int32_t>>(q)));
  // The doubled parentheses are needed here: the comma between the template arguments would
  // otherwise split the macro's argument in two.
  EXPECT_FALSE((Supports<IBasicContainerQuery<ITestSource<int32_t>, int32_t>>(q)));
}
