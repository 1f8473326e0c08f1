/*
 * Exercises the array list through its counted interface references: positional edits, removals,
 * sorting, walks, queries and the untyped face. The two broad tests are tables whose rows start on
 * a fresh list, apply one change, then compare the items left and the number of change
 * notifications. The other tests follow one list through several steps, so the order of their
 * statements matters: a later expectation builds on what earlier calls left behind. Two small
 * helper classes stand in for user code, a list that overrides how items are added and an
 * enumerator that reports its own destruction.
 */
#include <algorithm>

#include "ListTestSupport.h"
#include "System.SysUtils.h"

using namespace Korvane;
using namespace Korvane::Testing;

namespace {

using TIntList = Ref<IArrayList<int32_t>>;
using TThingList = Ref<IArrayList<Ref<ITestThing>>>;

TIntList IntList(std::vector<int32_t> AItems = {}) { return TArrayList<int32_t>::CreateArray(AItems); }

// A list whose adding keeps the items in ascending order.
class TSortedIntList : public TArrayList<int32_t> {
  KV_CLASS_INLINE(TSortedIntList, TArrayList<int32_t>)
public:
  using TArrayList<int32_t>::TArrayList;
  // Add and Append reach the list through this override, so neither can put an item out of order.
  // Positional Insert must not come back through it, or the call below would recurse without end.
  void ProcedureAdd(const int32_t& AItem) override {
    // The scan stops at the first item that is not less than AItem, so a duplicate lands ahead of
    // its equals. Adding 2 to {1, 3, 5} stops at position 1 and gives {1, 2, 3, 5}.
    int32_t at = 0;
    while (at < GetCount() && GetItem(at) < AItem) ++at;
    // When every item is smaller, or the list is empty, at equals the count, which Insert accepts
    // as appending.
    Insert(at, AItem);
  }
};

// Walks its own copy of the numbers and sets the caller's flag when destroyed, which lets a test
// see whether whoever took the enumerator has released it.
class TVectorEnumerator : public TEnumerator<int32_t> {
  KV_CLASS_INLINE(TVectorEnumerator, TEnumerator<int32_t>)
public:
  TVectorEnumerator(std::vector<int32_t> AItems, bool& AFreed) : FItems(std::move(AItems)), FFreed(AFreed) {}
  ~TVectorEnumerator() override { FFreed = true; }

protected:
  // Unchecked: valid only after DoMoveNext has returned true.
  int32_t DoGetCurrent() override { return FItems[FIndex]; }
  bool DoMoveNext() override { return ++FIndex < FItems.size(); }

private:
  std::vector<int32_t> FItems;
  // The largest size_t stands for "before the first item": the first increment wraps to 0, which
  // is well defined for unsigned types. An empty vector then fails the size check at once.
  size_t FIndex = static_cast<size_t>(-1);
  // Written to in the destructor, so the flag must outlive the enumerator.
  bool& FFreed;
};

} // namespace

TEST(ArrayList, PositionalOperationsAndTheirNotifications) {
  // Adding operations notify once per item: appending {2, 3} counts 2 and assigning three items
  // counts 3. Insert, SetItem, Delete, Swap, Clear and Sort count 0, as does assigning a list to
  // itself. An empty source may be inserted even at 99, because there is nothing to place. A list
  // inserted into or appended to itself contributes only the items it held beforehand, so {1, 2}
  // inserted at 1 gives {1, 1, 2, 2}.
  const struct {
    const char* Name;
    std::vector<int32_t> Start;
    std::function<void(const TIntList&)> Change;
    std::vector<int32_t> Expected;
    int Notifications;
  } cases[] = {
      {"add chain", {}, [](const TIntList& l) { l->Add(1)->Add(2)->Add(3); }, {1, 2, 3}, 3},
      {"add front", {1}, [](const TIntList& l) { l->AddFront(0); }, {0, 1}, 1},
      {"add front empty", {}, [](const TIntList& l) { l->AddFront(7); }, {7}, 1},
      {"insert at 0 of empty", {}, [](const TIntList& l) { l->Insert(0, 7); }, {7}, 0},
      {"insert at count", {1, 2}, [](const TIntList& l) { l->Insert(2, 3); }, {1, 2, 3}, 0},
      {"insert source", {1, 2}, [](const TIntList& l) { l->Insert(1, IntList({7, 8, 9})); }, {1, 7, 8, 9, 2}, 0},
      {"insert empty source anywhere", {1}, [](const TIntList& l) { l->Insert(99, IntList()); }, {1}, 0},
      {"insert itself", {1, 2}, [](const TIntList& l) { l->Insert(1, l); }, {1, 1, 2, 2}, 0},
      {"set item", {1, 2}, [](const TIntList& l) { l->SetItem(1, 5); }, {1, 5}, 0},
      {"delete", {1, 2, 3}, [](const TIntList& l) { l->Delete(1); }, {1, 3}, 0},
      {"delete only item", {1}, [](const TIntList& l) { l->Delete(0); }, {}, 0},
      {"delete range", {1, 2, 3, 4}, [](const TIntList& l) { l->Delete(1, 2); }, {1, 4}, 0},
      {"delete empty range at 0", {1, 2}, [](const TIntList& l) { l->Delete(0, 0); }, {1, 2}, 0},
      {"delete empty range at count", {1, 2}, [](const TIntList& l) { l->Delete(2, 0); }, {1, 2}, 0},
      {"swap", {1, 2, 3}, [](const TIntList& l) { l->Swap(0, 2); }, {3, 2, 1}, 0},
      {"swap with itself", {1, 2}, [](const TIntList& l) { l->Swap(1, 1); }, {1, 2}, 0},
      {"clear", {1, 2}, [](const TIntList& l) { l->Clear(); }, {}, 0},
      {"sort default", {3, 1, 2}, [](const TIntList& l) { l->Sort(); }, {1, 2, 3}, 0},
      {"sort descending",
       {3, 1, 2},
       [](const TIntList& l) { l->Sort([](const int32_t& a, const int32_t& b) { return b - a; }); },
       {3, 2, 1},
       0},
      {"sort one", {5}, [](const TIntList& l) { l->Sort(); }, {5}, 0},
      {"append source", {1}, [](const TIntList& l) { l->Append(IntList({2, 3})); }, {1, 2, 3}, 2},
      {"append array", {1}, [](const TIntList& l) { l->Append(std::vector<int32_t>{2, 3}); }, {1, 2, 3}, 2},
      {"append itself", {1, 2}, [](const TIntList& l) { l->Append(l); }, {1, 2, 1, 2}, 2},
      {"assign", {1, 2}, [](const TIntList& l) { l->Assign(IntList({7, 8, 9})); }, {7, 8, 9}, 3},
      {"assign itself", {1, 2}, [](const TIntList& l) { l->Assign(l); }, {1, 2}, 0},
  };
  for (const auto& c : cases) {
    TIntList list = IntList(c.Start);
    // Attached after the list is filled, so the starting items do not count as notifications.
    TChangeCounter changes(list);
    c.Change(list);
    EXPECT_EQ(Items(list), c.Expected) << c.Name;
    EXPECT_EQ(changes.Count(), c.Notifications) << c.Name;
  }
}

TEST(ArrayList, IndexErrorsLeaveTheListUnchanged) {
  TIntList list = IntList({1, 2, 3});
  // The limits differ by operation. GetItem, SetItem, Swap and single Delete need an index below
  // the count of 3, while Insert and a range Delete may start at the count itself. Hence Insert(4,
  // 0) and even the empty range Delete(4, 0) raise, and Delete(2, 2) raises because it would end
  // at 4.
  const std::function<void()> calls[] = {
      [&] { list->GetItem(3); },   [&] { list->GetItem(-1); },     [&] { list->SetItem(3, 0); },
      [&] { list->Insert(4, 0); }, [&] { list->Insert(-1, 0); },   [&] { list->Delete(3); },
      [&] { list->Swap(0, 3); },   [&] { list->Delete(2, 2); },    [&] { list->Delete(-1, 1); },
      [&] { list->Delete(0, -1); }, [&] { list->Delete(4, 0); },
  };
  for (const auto& call : calls) EXPECT_THROW(call(), EArgumentOutOfRangeException);
  // The calls share one list, so this single check catches a partial change made by any of them
  // before it raised.
  EXPECT_EQ(Items(list), (std::vector<int32_t>{1, 2, 3}));
}

TEST(ArrayList, ConstructorsFillThroughAdd) {
  TIntList copy = TArrayList<int32_t>::CreateCopy(IntList({4, 5}));
  EXPECT_EQ(Items(copy), (std::vector<int32_t>{4, 5}));
  EXPECT_TRUE(TIntList(TArrayList<int32_t>::Create())->ToArray().empty());

  TIntList source = IntList({1, 2, 3}); // outlives its enumerator
  Ref<IEnumerator<int32_t>> e = source->GetEnumerator();
  // Moves onto 1, so the list built from this enumerator starts with 2.
  e->MoveNext(); // taken from the current position on
  EXPECT_EQ(Items(TIntList(TArrayList<int32_t>::CreateEnumerator(e))), (std::vector<int32_t>{2, 3}));

  bool freed = false;
  TIntList fromObject = TArrayList<int32_t>::CreateEnumerator(new TVectorEnumerator({7, 8}, freed));
  EXPECT_EQ(Items(fromObject), (std::vector<int32_t>{7, 8}));
  EXPECT_TRUE(freed); // the list takes the enumerator object over

  const char* unit = "Korvane.Containers.List";
  // The null is given a type to select the overload that takes an enumerator object; the next call
  // selects the one that takes an interface reference.
  ExpectAssertion([] { TArrayList<int32_t>::CreateEnumerator(static_cast<TEnumerator<int32_t>*>(nullptr)); }, unit,
                  1395);
  ExpectAssertion([] { TArrayList<int32_t>::CreateEnumerator(Ref<IEnumerator<int32_t>>()); }, unit, 1406);
  ExpectAssertion([] { TArrayList<int32_t>::CreateCopy(nullptr); }, unit, 1417);

  // A derived list is filled through its own ProcedureAdd.
  TIntList sorted = TSortedIntList::Create(TSortedIntList::TFill([](auto* ASelf) {
    // The fill must run when the override is already in effect: 5 goes in, 1 lands before it and 3
    // between them. Plain appending would leave {5, 1, 3}.
    static_cast<TSortedIntList*>(ASelf)->Append(std::vector<int32_t>{5, 1, 3});
  }));
  EXPECT_EQ(Items(sorted), (std::vector<int32_t>{1, 3, 5}));
  sorted->Add(2)->Append(IntList({4}));
  EXPECT_EQ(Items(sorted), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST(ArrayList, CopiesShareCountedItems) {
  Ref<ITestThing> a = Thing(1), b = Thing(2);
  TThingList first = TArrayList<Ref<ITestThing>>::CreateArray({a, b});
  TThingList second = TArrayList<Ref<ITestThing>>::CreateCopy(first);
  EXPECT_EQ(second->GetItem(0), a);
  first->Delete(0);
  EXPECT_EQ(second->GetCount(), 2);
  // A plain pointer adds no reference, so the counts below are those of the counted holders alone.
  // It stays valid because a still holds the object.
  auto* obj = static_cast<TTestThing*>(InterfaceToObject(a.Get()));
  EXPECT_EQ(obj->RefCount(), 2); // a and the second list
  second = nullptr;
  EXPECT_EQ(obj->RefCount(), 1);
}

TEST(ArrayList, RemovalsByValueAndCondition) {
  // a = 1, b = 2, c = 3, d = 4
  auto isA = [](const int32_t& v) { return v == 1; };
  // The end a search starts from shows in {1, 2, 1}: FindAndRemoveOne takes the last 1 and leaves
  // {1, 2}, while RemoveOne and IfRemoveOne take the first and leave {2, 1}. RemoveAll with a
  // source removes one match per source item, so [1] leaves a 1 behind and [1, 1] does not. Given
  // the list itself, the walk reads the shrinking list: 1 goes, position 1 is now 3, that goes
  // too, and {2, 4} remains.
  const struct {
    const char* Name;
    std::vector<int32_t> Start;
    std::function<void(const TIntList&)> Change;
    std::vector<int32_t> Expected;
  } cases[] = {
      {"find and remove one: the last", {1, 2, 1}, [](const TIntList& l) { EXPECT_TRUE(l->FindAndRemoveOne(1)); }, {1, 2}},
      {"find and remove one: absent", {1, 2}, [](const TIntList& l) { EXPECT_FALSE(l->FindAndRemoveOne(5)); }, {1, 2}},
      {"if remove one: the first", {1, 2, 1}, [&](const TIntList& l) { EXPECT_TRUE(l->IfRemoveOne(isA)); }, {2, 1}},
      {"remove one by condition", {1, 2, 1}, [&](const TIntList& l) { l->RemoveOne(TCompareFunc<int32_t>(isA)); }, {2, 1}},
      {"remove one at: the first", {1, 2, 1}, [](const TIntList& l) { EXPECT_EQ(l->RemoveOne(1), 0); }, {2, 1}},
      {"remove one at: a later position", {3, 1, 2, 1}, [](const TIntList& l) { EXPECT_EQ(l->RemoveOne(1), 1); }, {3, 2, 1}},
      {"remove one: absent", {1, 2}, [](const TIntList& l) { EXPECT_EQ(l->RemoveOne(5), -1); }, {1, 2}},
      {"remove all", {1, 2, 1, 1}, [](const TIntList& l) { l->RemoveAll(1); }, {2}},
      {"remove all of [a]", {1, 2, 1}, [](const TIntList& l) { l->RemoveAll(IntList({1})); }, {1, 2}},
      {"remove all of [a, a]", {1, 2, 1}, [](const TIntList& l) { l->RemoveAll(IntList({1, 1})); }, {2}},
      {"remove all of [e]", {1, 2}, [](const TIntList& l) { l->RemoveAll(IntList({5})); }, {1, 2}},
      {"remove all of itself", {1, 2, 3, 4}, [](const TIntList& l) { l->RemoveAll(Ref<IEnumerable<int32_t>>(l)); }, {2, 4}},
      {"remove all by condition without found proc",
       {1, 1, 1},
       [&](const TIntList& l) { l->RemoveAll(isA, nullptr); },
       {}},
  };
  for (const auto& c : cases) {
    TIntList list = IntList(c.Start);
    TChangeCounter changes(list);
    c.Change(list);
    EXPECT_EQ(Items(list), c.Expected) << c.Name;
    // The expected count hangs on the row's name: only rows starting with "remove one at: " must
    // notify, once. Renaming a row can therefore change what it checks.
    EXPECT_EQ(changes.Count(), std::string(c.Name).starts_with("remove one at: ") ? 1 : 0) << c.Name;
  }

  // Matches are removed and reported from the last to the first.
  TIntList list = IntList({1, 2, 3});
  std::vector<int32_t> reported;
  list->RemoveAll([](const int32_t&) { return true; }, [&](const int32_t& v) { reported.push_back(v); });
  EXPECT_EQ(reported, (std::vector<int32_t>{3, 2, 1}));

  // FindAndRemoveOne hands the item out once it is out of the list.
  list = IntList({1, 2, 3});
  int32_t found = 0;
  // Both 1 and 2 satisfy the condition; the search runs from the end, so 2 is taken and {1, 3}
  // remains for the next call.
  EXPECT_TRUE(list->FindAndRemoveOne([](const int32_t& v) { return v < 3; }, found));
  EXPECT_EQ(found, 2);
  // The callback already sees a count of 1, so it may work on the list without meeting the item it
  // was handed.
  list->FindAndRemoveOne([](const int32_t&) { return true; }, [&](const int32_t& v) {
    EXPECT_EQ(v, 3);
    EXPECT_EQ(list->GetCount(), 1);
  });
}

TEST(ArrayList, AConditionThatShrinksTheListMidScanGetsTheIndexError) {
  TIntList list = IntList({1, 2, 3});
  // The condition empties the list and then claims a match, so the removal that follows aims at a
  // position that no longer exists.
  auto clearing = [&](const int32_t&) {
    list->Clear();
    return true;
  };
  EXPECT_THROW(list->RemoveAll(clearing, nullptr), EArgumentOutOfRangeException);
  // The first call left the list empty, so it is refilled; otherwise the second scan would have no
  // item to test.
  list->Append(std::vector<int32_t>{1, 2, 3});
  EXPECT_THROW(list->FindAndRemoveOne(clearing, [](const int32_t&) {}), EArgumentOutOfRangeException);
  EXPECT_EQ(list->GetCount(), 0);
}

TEST(ArrayList, AComparisonThatRaisesLeavesEveryItemInTheList) {
  std::vector<int32_t> items(64);
  // 37 and 64 share no factor, so this yields each number from 0 to 63 once, in scrambled order:
  // 0, 37, 10, 47 and so on.
  for (int32_t i = 0; i < 64; ++i) items[static_cast<size_t>(i)] = (i * 37) % 64;
  TIntList list = IntList(items);
  int calls = 0;
  EXPECT_THROW(list->Sort([&](const int32_t& a, const int32_t& b) {
    // The sort has to reach this many comparisons for the exception to occur; a shorter input
    // could finish first and fail the test.
    if (++calls == 209) throw EAbort(); // inside an insertion step of an in-place sort
    return a - b;
  }),
               EAbort);
  // Compares order as well as content: a sort that fails midway must leave the list as it was, not
  // half sorted.
  EXPECT_EQ(Items(list), items);
}

// Callers hand in their own name comparisons; one that is no consistent order
// must still leave exactly the items that were there.
TEST(ArrayList, AnyComparisonSortsInsideTheItems) {
  std::vector<String> items;
  // Only 13 different names are spread over 200 items, so equal items meet often and the
  // inconsistent answers for them are put to use.
  for (int32_t i = 0; i < 200; ++i) items.push_back("item " + IntToStr((i * 37) % 13));
  // A fixed start makes the random answers the same on every run. The lambda holds it by
  // reference, so the sequence advances from call to call.
  uint32_t seed = 12345;
  const struct {
    const char* Name;
    TItemComparison<String> Comparison;
  } cases[] = {
      {"less or equal taken for less", [](const String& a, const String& b) { return a <= b ? -1 : 1; }},
      {"always before", [](const String&, const String&) { return -1; }},
      {"always after", [](const String&, const String&) { return 1; }},
      {"a random answer",
       [&seed](const String&, const String&) {
         seed = seed * 1103515245u + 12345u;
         // The remainder is 0, 1 or 2, so the answer is -1, 0 or 1.
         return static_cast<int32_t>((seed >> 16) % 3) - 1;
       }},
  };
  std::vector<String> expected = items;
  std::sort(expected.begin(), expected.end());
  for (const auto& c : cases) {
    Ref<IArrayList<String>> list = TArrayList<String>::CreateArray(items);
    list->Sort(c.Comparison);
    std::vector<String> after = Items(list);
    // Sorting the result again removes order from the check: with such comparisons only the set of
    // items is guaranteed, and a lost or doubled item still shows.
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, expected) << c.Name;
  }

  // A consistent comparison keeps equal items in their order, by either path.
  Ref<IArrayList<String>> list = TArrayList<String>::CreateArray({"b1", "a1", "b2", "a2", "a3"});
  // Looks at the first character alone, so a1, a2 and a3 count as equal and must keep the order
  // they came in.
  list->Sort([](const String& a, const String& b) { return static_cast<int32_t>(a[0]) - static_cast<int32_t>(b[0]); });
  EXPECT_EQ(Items(list), (std::vector<String>{"a1", "a2", "a3", "b1", "b2"}));
  list->Sort();
  EXPECT_EQ(Items(list), (std::vector<String>{"a1", "a2", "a3", "b1", "b2"}));

  // A comparison that empties the list meanwhile does not disturb the sort.
  list = TArrayList<String>::CreateArray({"c", "a", "b"});
  // The list is emptied during the comparisons, yet all three items come back in order, so the
  // sort must work on items held apart from the list.
  list->Sort([&](const String& a, const String& b) {
    list->Clear();
    return CompareStr(a, b);
  });
  EXPECT_EQ(Items(list), (std::vector<String>{"a", "b", "c"}));
}

TEST(ArrayList, FailedFindAndRemoveClearsOnlyCountedResults) {
  TThingList things = TArrayList<Ref<ITestThing>>::Create();
  Ref<ITestThing> res = Thing(1);
  // The list is empty, so even an always-true condition finds nothing. The counted reference
  // passed in is reset all the same.
  EXPECT_FALSE(things->FindAndRemoveOne([](const Ref<ITestThing>&) { return true; }, res));
  EXPECT_FALSE(res.Assigned());

  TTestThing plainObject;
  Ref<IArrayList<TObject*>> objects = TArrayList<TObject*>::Create();
  TObject* kept = &plainObject;
  // A plain pointer keeps its old value on failure, so callers must go by the returned Boolean,
  // not test the result for null.
  EXPECT_FALSE(objects->FindAndRemoveOne([](TObject* const&) { return true; }, kept));
  EXPECT_EQ(kept, &plainObject);
}

TEST(ArrayList, FindOrAddAddsOnlyWhenNothingMatches) {
  TIntList list = IntList();
  TChangeCounter changes(list);
  int created = 0;
  // Counts its calls, to show that the factory runs only when no item matches.
  auto make = [&] {
    ++created;
    return 7;
  };
  EXPECT_EQ(list->FindOrAdd([](const int32_t& v) { return v > 5; }, make), 7);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(changes.Take(), 1);
  list->Add(9);
  changes.Take();
  EXPECT_EQ(list->FindOrAdd([](const int32_t& v) { return v > 5; }, make), 7); // the one nearer the front
  // The value 3 is only a fallback: 9 matches, so 9 is returned and 3 is never added.
  EXPECT_EQ(list->FindOrAdd([](const int32_t& v) { return v > 8; }, 3), 9);
  EXPECT_EQ(list->FindOrAdd([](const int32_t& v) { return v > 20; }, 30), 30);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(Items(list), (std::vector<int32_t>{7, 9, 30}));
  ExpectAssertion([&] { list->FindOrAdd(nullptr, 1); }, "Korvane.Containers.Common", 442);
}

TEST(ArrayList, WalksForwardsBackwardsAndThroughQueries) {
  TIntList list = IntList({1, 2, 3});
  EXPECT_EQ(Walk(list->GetEnumerator()), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Walk(list->GetReverse()->GetEnumerator()), (std::vector<int32_t>{3, 2, 1}));
  auto& impl = ProbeOf<TArrayList<int32_t>>(list);
  EXPECT_EQ(Walk(impl.GetReverseEnumerator()), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_TRUE(Walk(IntList()->GetReverse()->GetEnumerator()).empty());

  // Forward walks follow a growing list; backward walks read the count once.
  Ref<IEnumerator<int32_t>> forward = list->GetEnumerator();
  Ref<IEnumerator<int32_t>> backward = list->GetReverse()->GetEnumerator();
  list->Add(4);
  EXPECT_EQ(Walk(forward), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Walk(backward), (std::vector<int32_t>{3, 2, 1}));

  auto all = [](const int32_t&) { return true; };
  TIntList reversed = list->Query(true)->Filter(all);
  EXPECT_EQ(Items(reversed), (std::vector<int32_t>{4, 3, 2, 1}));
  // Filter builds a new list and leaves its source as it was.
  EXPECT_NE(reversed, list);
  EXPECT_EQ(Items(list->Query()->Filter(all)), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Items(list->Query(true)->Take(2)), (std::vector<int32_t>{4, 3}));
  int32_t index = 0;
  EXPECT_TRUE(list->Query(true)->IndexOf(4, index));
  EXPECT_EQ(index, 0); // counted from the last item
  std::vector<int32_t> indices;
  // Packs index and item into one number: the reversed walk pairs index 0 with 4 and index 1 with
  // 3, giving 4 and 13.
  list->Query(true)->ForEach([&](int32_t i, const int32_t& v) { indices.push_back(i * 10 + v); });
  EXPECT_EQ(indices, (std::vector<int32_t>{4, 13, 22, 31}));
  EXPECT_TRUE(list->Query()->Equals(list, nullptr));
  EXPECT_FALSE(list->Query(true)->Equals(list, nullptr));
  // Equals compares in walk order, so a reversed query matches only a list that reads the same
  // both ways.
  EXPECT_TRUE(IntList({1, 2, 1})->Query(true)->Equals(IntList({1, 2, 1}), nullptr));

  // A query keeps its list alive; an enumerator does not hold it.
  const int32_t before = impl.RefCount();
  Ref<IEnumerator<int32_t>> e = list->GetEnumerator();
  EXPECT_EQ(impl.RefCount(), before);
  auto query = list->Query();
  EXPECT_EQ(impl.RefCount(), before + 1);
  // From here the query's reference keeps the list alive. The enumerator e holds none, so it must
  // not be stepped once the query is gone.
  list = nullptr;
  EXPECT_EQ(query->CountOf(all), 4);
  EXPECT_EQ(query->ForFirst([](const int32_t&) {})->GetCount(), 4); // chains back onto the list
}

TEST(ArrayList, UntypedFaceReadsAndFillsTValues) {
  TThingList things = TArrayList<Ref<ITestThing>>::Create();
  Ref<IList> untyped = things.As<IList>();
  TChangeCounter changes(things);
  EXPECT_TRUE(untyped->GetNewValue().IsEmpty());
  Ref<ITestThing> a = Thing(1);
  untyped->AddValue(TValue::From(a));
  // An empty TValue is accepted and stored as a null reference.
  untyped->AddValue(TValue());
  EXPECT_EQ(changes.Take(), 2);
  EXPECT_EQ(Items(things), (std::vector<Ref<ITestThing>>{a, nullptr}));
  // A value of the wrong type is refused before anything changes: the count stays 2 and no
  // notification is sent.
  EXPECT_THROW(untyped->AddValue(TValue::From(String("x"))), EInvalidCast);
  EXPECT_EQ(things->GetCount(), 2);
  EXPECT_EQ(changes.Take(), 0);

  Ref<IEnumerator<TValue>> values = untyped->GetValueEnumerator();
  ASSERT_TRUE(values->MoveNext());
  EXPECT_EQ(values->Current().AsType<Ref<ITestThing>>(), a);

  untyped->ClearValues();
  EXPECT_EQ(things->GetCount(), 0);
  // ClearValues notifies once, however many items it drops, unlike the typed Clear, which notifies
  // of nothing.
  EXPECT_EQ(changes.Take(), 1);
  untyped->ClearValues(); // also on an empty list
  EXPECT_EQ(changes.Take(), 1);

  struct TRec {
    int32_t A;
    String B;
  };
  Ref<IList> records = Ref<IArrayList<TRec>>(TArrayList<TRec>::Create()).As<IList>();
  // TRec gives A no initial value, so the zero checked below has to come from GetNewValue.
  TRec rec = records->GetNewValue().AsType<TRec>();
  EXPECT_EQ(rec.A, 0);
  EXPECT_EQ(rec.B, "");
}

TEST(ArrayList, StoresBooleans) {
  Ref<IArrayList<bool>> flags = TArrayList<bool>::CreateArray({true, false, true});
  // The swap gives {false, true, true}, which is already sorted since false comes before true; the
  // added false then goes to the end unsorted.
  flags->Swap(0, 1)->Sort()->Add(false);
  EXPECT_EQ(Items(flags), (std::vector<bool>{false, true, true, false}));
  // Removes the first true, at position 1, leaving {false, true, false}.
  EXPECT_EQ(flags->RemoveOne(true), 1);
  EXPECT_EQ(flags->Query()->CountOf(false), 2);
}

TEST(ArrayList, CreateQueryServesASourceOfClassType) {
  // A plain object as the source: held uncounted, handed back by the running operations.
  class TNumbers : public TObject {
  public:
    std::vector<int32_t> Values{3, 4, 5};
  } numbers;
  TNumbers* source = &numbers;
  // The function makes a new enumerator when asked, so the ForEach and the Filter below both start
  // from the first number. It captures a plain pointer, so the source must outlive the query.
  auto query = TArrayList<int32_t>::CreateQuery<TNumbers*>(source, [source]() -> Ref<IEnumerator<int32_t>> {
    return TBasicListEnumerator<int32_t>::Create([source] { return static_cast<int32_t>(source->Values.size()); },
                                                 [source](int32_t i) { return source->Values.at(i); });
  });
  EXPECT_EQ(query->ForEach([](const int32_t&) {}), source);
  TIntList odd = query->Filter([](const int32_t& v) { return v % 2 == 1; });
  EXPECT_EQ(Items(odd), (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(query->Access()->Collection(), source);
}
