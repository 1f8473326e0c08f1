/*
 * Exercises a linked list of integers, strings, objects and interfaces: its contents, links and
 * count after each change, and how often it notifies listeners. Many tests are tables whose rows
 * hold a change to run and the expected result, with an item added at the end afterwards to prove
 * that the last link is still right. The later tests change the list from inside a walk, a
 * condition or a found procedure, where a stale link would lead to a freed node. Counters are
 * attached after the list is filled, so the filling is not counted.
 */
#include <atomic>
#include <thread>

#include "ListTestSupport.h"

using namespace Korvane;
using namespace Korvane::Testing;

namespace {

using TIntLinkedList = Ref<ILinkedList<int32_t>>;

// Fills the list through Append before a caller can listen to it, so the starting items cause no
// notification in a test's count. Without an argument the list is empty.
TIntLinkedList IntLinkedList(std::vector<int32_t> AItems = {}) {
  TIntLinkedList list = TLinkedList<int32_t>::Create();
  list->Append(AItems);
  return list;
}

} // namespace

TEST(LinkedList, OperationsKeepTheEndsAndCountRight) {
  // Each case ends with an Add, which must link after the right last node.
  const struct {
    // Printed with a failed check, since all rows share the same loop and the line number alone
    // would not tell them apart.
    const char* Name;
    std::vector<int32_t> Start;
    std::function<void(const TIntLinkedList&)> Change;
    std::vector<int32_t> Expected; // before the closing Add(99)
    // Exact number of notifications from Change alone. RemoveAll and Clear send one even when
    // nothing was removed, while RemoveOne, FindAndRemoveOne and PopFirst send none in that case.
    // Assigning {7, 8} sends three, one more than the items added; assigning the list to itself
    // sends none and keeps the items.
    int Notifications;
  } cases[] = {
      {"add", {}, [](const TIntLinkedList& l) { l->Add(1)->Add(2); }, {1, 2}, 2},
      {"add first", {2}, [](const TIntLinkedList& l) { l->AddFirst(1); }, {1, 2}, 1},
      {"add first empty", {}, [](const TIntLinkedList& l) { l->AddFirst(1); }, {1}, 1},
      {"pop only item", {1}, [](const TIntLinkedList& l) { EXPECT_EQ(l->PopFirst(), 1); }, {}, 1},
      {"pop empty", {}, [](const TIntLinkedList& l) { EXPECT_EQ(l->PopFirst(), 0); }, {}, 0},
      {"find and remove last", {1, 2, 3}, [](const TIntLinkedList& l) { EXPECT_TRUE(l->FindAndRemoveOne(3)); }, {1, 2}, 1},
      {"find and remove: the first", {1, 2, 1}, [](const TIntLinkedList& l) { EXPECT_TRUE(l->FindAndRemoveOne(1)); }, {2, 1}, 1},
      {"find and remove absent", {1, 2}, [](const TIntLinkedList& l) { EXPECT_FALSE(l->FindAndRemoveOne(5)); }, {1, 2}, 0},
      {"remove one last", {1, 2, 3}, [](const TIntLinkedList& l) { l->RemoveOne(3); }, {1, 2}, 1},
      {"remove one only", {3}, [](const TIntLinkedList& l) { l->RemoveOne(3); }, {}, 1},
      {"remove one absent", {1, 2}, [](const TIntLinkedList& l) { l->RemoveOne(5); }, {1, 2}, 0},
      {"remove one by condition",
       {1, 2, 3},
       [](const TIntLinkedList& l) { l->RemoveOne([](const int32_t& v) { return v > 1; }); },
       {1, 3},
       1},
      {"remove all trailing run", {1, 2, 3, 3}, [](const TIntLinkedList& l) { l->RemoveAll(3); }, {1, 2}, 1},
      {"remove all of everything", {3, 3}, [](const TIntLinkedList& l) { l->RemoveAll(3); }, {}, 1},
      {"remove all none", {1, 2}, [](const TIntLinkedList& l) { l->RemoveAll(5); }, {1, 2}, 1},
      {"remove all on empty", {}, [](const TIntLinkedList& l) { l->RemoveAll(5); }, {}, 1},
      {"clear", {1, 2}, [](const TIntLinkedList& l) { l->Clear(); }, {}, 1},
      {"clear empty", {}, [](const TIntLinkedList& l) { l->Clear(); }, {}, 1},
      {"assign", {1, 2}, [](const TIntLinkedList& l) { l->Assign(IntLinkedList({7, 8})); }, {7, 8}, 3},
      {"assign itself", {1, 2}, [](const TIntLinkedList& l) { l->Assign(l); }, {1, 2}, 0},
      {"append itself", {1, 2}, [](const TIntLinkedList& l) { l->Append(l); }, {1, 2, 1, 2}, 2},
  };
  for (const auto& c : cases) {
    TIntLinkedList list = IntLinkedList(c.Start);
    {
      TChangeCounter changes(list);
      // Appending the list to itself must stop after the items it had at the start: {1, 2} becomes
      // {1, 2, 1, 2} with two notifications, instead of chasing its own growing end.
      c.Change(list);
      EXPECT_EQ(changes.Count(), c.Notifications) << c.Name;
    }
    EXPECT_EQ(Items(list), c.Expected) << c.Name;
    EXPECT_EQ(list->GetCount(), static_cast<int32_t>(c.Expected.size())) << c.Name;
    // Shows a wrong last node that reading the items would miss. After the trailing 3s leave {1,
    // 2, 3, 3}, the last node must be 2; if it were still a removed one, 99 would be linked there
    // and be missing from the walk.
    list->Add(99);
    std::vector<int32_t> expected = c.Expected;
    expected.push_back(99);
    EXPECT_EQ(Items(list), expected) << c.Name;
    EXPECT_EQ(list->Last(), 99) << c.Name;
  }
}

TEST(LinkedList, ReadingTheLastItemAndPopping) {
  TIntLinkedList empty = IntLinkedList();
  int32_t res = 5;
  EXPECT_EQ(empty->Last(), 0);
  // An empty list returns false but still writes the result, replacing the 5 with 0. IfPopFirst
  // does the same, so a caller cannot rely on an earlier value surviving a failed read.
  EXPECT_FALSE(empty->Last(res));
  EXPECT_EQ(res, 0);
  int calls = 0;
  empty->ForLast([&](const int32_t&) { ++calls; });
  res = 5;
  EXPECT_FALSE(empty->IfPopFirst(res));
  EXPECT_EQ(res, 0);
  EXPECT_FALSE(empty->IfPopFirst([&](const int32_t&) { ++calls; }));
  EXPECT_EQ(calls, 0);

  TIntLinkedList list = IntLinkedList({1, 2, 3});
  TChangeCounter changes(list);
  list->ForLast([&](const int32_t& v) { EXPECT_EQ(v, 3); });
  list->PopFirst(res);
  EXPECT_EQ(res, 1);
  EXPECT_EQ(changes.Take(), 1);
  // When AProc runs the item is already out of the list; the notification follows AProc.
  EXPECT_TRUE(list->IfPopFirst([&](const int32_t& v) {
    EXPECT_EQ(v, 2);
    // The 1 was popped before and the 2 is unlinked by now, so just the 3 is left.
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(changes.Count(), 0);
  }));
  EXPECT_EQ(changes.Take(), 1);
  list->PopFirst([](const int32_t& v) { EXPECT_EQ(v, 3); });
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(changes.Take(), 1);
}

TEST(LinkedList, RemovalsWithConditions) {
  TIntLinkedList list = IntLinkedList({1, 2, 3, 4});
  TChangeCounter changes(list);
  int32_t res = 7;
  EXPECT_FALSE(list->FindAndRemoveOne([](const int32_t& v) { return v > 9; }, res));
  // Unlike Last and IfPopFirst on an empty list, a search without a match leaves the caller's
  // variable as it was.
  EXPECT_EQ(res, 7); // not written
  EXPECT_EQ(changes.Take(), 0);

  std::vector<int32_t> order;
  // The order differs from IfPopFirst, where the procedure runs before the notification.
  list->FindAndRemoveOne([](const int32_t& v) { return v > 1; }, [&](const int32_t& v) {
    order.push_back(v);
    EXPECT_EQ(changes.Count(), 1); // notified before AFoundProc
  });
  EXPECT_EQ(order, (std::vector<int32_t>{2}));
  changes.Take();

  int checked = 0;
  order.clear();
  list->RemoveAll(
      [&](const int32_t& v) {
        ++checked;
        return v != 3;
      },
      [&](const int32_t& v) { order.push_back(v); });
  // The list is {1, 3, 4} here, as 2 was removed above. Each item is tested once, and the two
  // removals share one notification.
  EXPECT_EQ(checked, 3);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 4})); // in list order
  EXPECT_EQ(Items(list), (std::vector<int32_t>{3}));
  EXPECT_EQ(changes.Take(), 1);
  // A null found procedure is accepted and the items are removed without a call.
  list->RemoveAll([](const int32_t&) { return true; }, nullptr);
  EXPECT_EQ(list->GetCount(), 0);

  EXPECT_EQ(list->FindOrAdd([](const int32_t& v) { return v == 5; }, [] { return 5; }), 5);
  // The first call found nothing and added 5. This one finds that 5 and returns it, so 6 is not
  // added and the list keeps one item.
  EXPECT_EQ(list->FindOrAdd([](const int32_t& v) { return v == 5; }, 6), 5);
  EXPECT_EQ(Items(list), (std::vector<int32_t>{5}));
  // A null condition is refused by an assertion instead of being treated as no match, which would
  // add the item.
  ExpectAssertion([&] { list->FindOrAdd(nullptr, 1); }, "Korvane.Containers.Common", 442);
}

TEST(LinkedList, WalksTheLinksLive) {
  TIntLinkedList list = IntLinkedList({1, 2});
  Ref<IEnumerator<int32_t>> e = list->GetEnumerator();
  ASSERT_TRUE(e->MoveNext());
  // The walk stands on 1 and follows links forward, so a node put in front of it is out of reach,
  // while 3 is linked after 2 and gets visited.
  list->AddFirst(0); // behind the walk: seen only after Reset
  list->Add(3);
  EXPECT_EQ(Walk(e), (std::vector<int32_t>{2, 3}));
  // An ended walk keeps its place at the last node instead of going back to the front, so the next
  // step finds the newly linked 4 and does not repeat earlier items.
  list->Add(4); // the ended walk continues
  EXPECT_EQ(Walk(e), (std::vector<int32_t>{4}));
  e->Reset();
  EXPECT_EQ(Walk(e), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(LinkedList, QueriesBuildNewLinkedLists) {
  TIntLinkedList list = IntLinkedList({1, 2, 3, 4});
  TIntLinkedList evens = list->Query()->Filter([](const int32_t& v) { return v % 2 == 0; });
  EXPECT_EQ(Items(evens), (std::vector<int32_t>{2, 4}));
  // Filter builds another list and leaves the source alone, whereas ForEach below returns the
  // source list itself.
  EXPECT_NE(evens, list);
  EXPECT_EQ(Items(list->Query()->Skip(3)), (std::vector<int32_t>{4}));
  EXPECT_EQ(list->Query()->ForEach([](const int32_t&) {}), list);

  auto query = list->Query();
  // A plain pointer that holds no reference. It stays valid after list is cleared because the
  // query still owns the list, and the count of 1 shows that nothing else does.
  auto* impl = static_cast<TLinkedList<int32_t>*>(InterfaceToObject(list.Get()));
  list = nullptr; // the query keeps it alive
  EXPECT_EQ(impl->RefCount(), 1);
  EXPECT_EQ(query->CountOf([](const int32_t&) { return true; }), 4);
}

TEST(LinkedList, ConstructorsAndUntypedFace) {
  TIntLinkedList source = IntLinkedList({1, 2, 3});
  EXPECT_EQ(Items(TIntLinkedList(TLinkedList<int32_t>::CreateCopy(source))), (std::vector<int32_t>{1, 2, 3}));
  Ref<IEnumerator<int32_t>> e = source->GetEnumerator();
  e->MoveNext();
  // The enumerator already stands on 1, and the constructor takes what is still ahead of it, so
  // the copy starts at 2.
  EXPECT_EQ(Items(TIntLinkedList(TLinkedList<int32_t>::CreateEnumerator(e))), (std::vector<int32_t>{2, 3}));

  Ref<ILinkedList<TTestThing*>> objects = TLinkedList<TTestThing*>::Create();
  Ref<IList> untyped = objects.As<IList>();
  TValue empty = untyped->GetNewValue();
  EXPECT_TRUE(empty.IsEmpty());
  // The new value is empty but still carries the class kind, so the item type can be told from it
  // without an item.
  EXPECT_EQ(empty.Kind(), tkClass);
  {
    TChangeCounter changes(objects);
    // An empty value is accepted by a list of objects and counts as one change.
    untyped->AddValue(TValue());
    EXPECT_EQ(changes.Take(), 1);
    // The cast fails before the list is touched: an integer is no object, so nothing is added and
    // no notification goes out.
    EXPECT_THROW(untyped->AddValue(TValue::From(3)), EInvalidCast);
    EXPECT_EQ(changes.Take(), 0);
    untyped->ClearValues();
    EXPECT_EQ(changes.Take(), 1);
  }
  EXPECT_EQ(objects->GetCount(), 0);
}

TEST(LinkedList, SubscribesToItsItemsAndDropsThemWhenEmptied) {
  using TProbe = TProbeLinkedList<Ref<INotifyThing>>;
  Ref<ILinkedList<Ref<INotifyThing>>> list = TProbe::Create();
  TChangeCounter changes(list);
  Ref<INotifyThing> a = NotifyThing(), b = NotifyThing();
  list->Add(a)->Add(b)->Add(a);
  // One record per occurrence, not per distinct item: a is held twice, so a single change of a
  // notifies the list twice.
  EXPECT_EQ(ProbeOf<TProbe>(list).Records(), 3);
  changes.Take();
  a->Changed();
  EXPECT_EQ(changes.Take(), 2);

  list->RemoveOne(a); // the stored item, only when removed
  EXPECT_EQ(ProbeOf<TProbe>(list).Records(), 2);
  list->RemoveOne(NotifyThing());
  EXPECT_EQ(ProbeOf<TProbe>(list).Records(), 2);
  // RemoveOne took the first a, which leaves b in front of the second a. Popping b also ends its
  // subscription.
  EXPECT_EQ(list->PopFirst(), b);
  EXPECT_EQ(ProbeOf<TProbe>(list).Records(), 1);
  list->Clear(); // drops every subscription
  // A count of -1 means that there is no record list at all, not merely an empty one.
  EXPECT_EQ(ProbeOf<TProbe>(list).Records(), -1);
  changes.Take();
  a->Changed();
  EXPECT_EQ(changes.Take(), 0);
}

// An AFoundProc that raises ends the removal with the item it was given
// gone: the count matches the links and no node is lost.
TEST(LinkedList, RemoveAllWithARaisingFoundProcKeepsTheCountRight) {
  TIntLinkedList list = IntLinkedList({1, 2, 3, 4, 5});
  TChangeCounter changes(list);
  EXPECT_THROW(list->RemoveAll([](const int32_t& v) { return v % 2 == 0; },
                               [](const int32_t& v) {
                                 if (v == 4) throw EInvalidOperation("stop");
                               }),
               EInvalidOperation);
  // 2 was removed normally and 4 was already unlinked when its procedure raised, so both are gone
  // and 5 still follows 3.
  EXPECT_EQ(Items(list), (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(list->GetCount(), 3);
  // The notification is sent although the removal ended with an exception, so listeners do not
  // miss the items that went.
  EXPECT_EQ(changes.Take(), 1);
  EXPECT_EQ(list->Last(), 5);
}

// A walk whose items are removed under it (the current one, the one before,
// all of them) goes on from the item that followed, never from a freed node;
// emptying the list sends it back to the front.
TEST(LinkedList, AWalkGoesOnWhenItsItemsAreRemovedUnderIt) {
  using TStrings = std::vector<String>;
  using TList = Ref<ILinkedList<String>>;
  const struct {
    const char* Name;
    // Runs inside the walk loop, after "b" was read and before the next MoveNext, so the walk has
    // to recover from whatever it did to the links.
    std::function<void(const TList&)> AtB; // run when the walk stands on "b"
    // Items in the order the walk yields them, including ones removed later. After "clear and add"
    // the emptied list sends the walk back to the front, where it finds "e"; after "remove every
    // item" the front is empty and the walk ends.
    TStrings Visited;
    TStrings Left;
  } cases[] = {
      {"remove the current item", [](const TList& l) { l->RemoveOne(String("b")); }, {"a", "b", "c", "d"}, {"a", "c", "d"}},
      {"find and remove the current item", [](const TList& l) { l->FindAndRemoveOne(String("b")); }, {"a", "b", "c", "d"},
       {"a", "c", "d"}},
      {"remove it, then the one before",
       [](const TList& l) {
         l->RemoveOne(String("b"));
         l->PopFirst();
       },
       {"a", "b", "c", "d"},
       {"c", "d"}},
      {"pop up to the current item",
       [](const TList& l) {
         l->PopFirst();
         l->PopFirst();
       },
       {"a", "b", "c", "d"},
       {"c", "d"}},
      {"remove the next item", [](const TList& l) { l->RemoveOne(String("c")); }, {"a", "b", "d"}, {"a", "b", "d"}},
      {"remove the last items and add one",
       [](const TList& l) {
         l->RemoveAll([](const String& s) { return s >= String("b"); }, nullptr);
         l->Add(String("e"));
       },
       {"a", "b", "e"},
       {"a", "e"}},
      {"remove every item", [](const TList& l) { l->RemoveAll([](const String&) { return true; }, nullptr); }, {"a", "b"}, {}},
      {"clear and add",
       [](const TList& l) {
         l->Clear();
         l->Add(String("e"));
       },
       {"a", "b", "e"},
       {"e"}},
  };
  for (const auto& c : cases) {
    TList list = TLinkedList<String>::Create();
    list->Append(TStrings{"a", "b", "c", "d"});
    TStrings visited;
    Ref<IEnumerator<String>> e = list->GetEnumerator();
    while (e->MoveNext()) {
      // The item is stored before AtB runs, because reading the current item after its removal
      // would raise.
      visited.push_back(e->GenericGetCurrent());
      if (visited.back() == String("b")) c.AtB(list);
    }
    EXPECT_EQ(visited, c.Visited) << c.Name;
    EXPECT_EQ(Items(list), c.Left) << c.Name;
    EXPECT_EQ(list->GetCount(), static_cast<int32_t>(c.Left.size())) << c.Name;
  }
}

TEST(LinkedList, AWalkWhoseItemWentHasNoCurrentItemAndEndsWithItsList) {
  Ref<ILinkedList<String>> list = TLinkedList<String>::Create();
  list->Append(std::vector<String>{"a", "b"});
  Ref<IEnumerator<String>> e = list->GetEnumerator();
  ASSERT_TRUE(e->MoveNext());
  list->PopFirst();
  // The removed item cannot be read through the walk, yet the walk is not over: the next step goes
  // to the node that followed, here "b".
  EXPECT_THROW(e->GenericGetCurrent(), EInvalidOperation);
  ASSERT_TRUE(e->MoveNext());
  EXPECT_EQ(e->GenericGetCurrent(), String("b"));

  // Removing each item from a query's walk empties the list.
  list->Append(std::vector<String>{"c", "d"});
  // The list holds b, c and d at this point. Each call removes the item the walk stands on, so all
  // three are visited only if the walk finds its way on after every removal.
  list->Query()->ForEach([&list](const String& s) { list->RemoveOne(s); });
  EXPECT_EQ(list->GetCount(), 0);

  list->Add(String("e"));
  list = nullptr; // the walk outlives its list: it is over
  // Without its list the walk ends at once, even though "e" was still there to visit. Reset must
  // not bring it back, as there are no nodes left to read.
  EXPECT_FALSE(e->MoveNext());
  e->Reset();
  EXPECT_FALSE(e->MoveNext());
}

// A condition or found procedure of a search that takes items out of the
// list or adds one at its front raises once it returns: the links the search
// held may lead to a freed node. Nothing is lost and the ends stay right; an
// item added at the end is harmless and searched as well.
TEST(LinkedList, ASearchWhoseFunctionsRelinkTheListRaisesAndLosesNothing) {
  using TStrings = std::vector<String>;
  using TList = Ref<ILinkedList<String>>;
  // Declared outside the table because the functions in it capture these strings by reference and
  // run later, in the loop.
  const String a("a"), b("b"), c("c"), d("d");
  const struct {
    const char* Name;
    std::function<void(const TList&)> Search;
    bool Raises;
    // What is left when the search stops. If a condition relinks the list, the item it accepted is
    // not removed: with "a" taken out while "b" is tested, "b" stays. If a found procedure does
    // so, its own item is already gone and later matches stay untested, except that clearing the
    // list leaves nothing.
    TStrings Left;
  } cases[] = {
      {"condition takes out the item before",
       [&](const TList& l) {
         String found;
         l->FindAndRemoveOne([&](const String& s) { return s == b && l->FindAndRemoveOne(a); }, found);
       },
       true,
       {"b", "c", "d"}},
      {"condition takes out its own item",
       [&](const TList& l) { l->RemoveOne([&](const String& s) { return s == b && l->FindAndRemoveOne(b); }); },
       true,
       {"a", "c", "d"}},
      {"condition adds at the front",
       [&](const TList& l) {
         l->RemoveAll([&](const String& s) { return s == a && l->AddFirst(String("x")); }, nullptr);
       },
       true,
       {"x", "a", "b", "c", "d"}},
      {"found procedure takes out the item before",
       [&](const TList& l) {
         l->RemoveAll([&](const String& s) { return s == b || s == d; }, [&](const String& s) {
           if (s == b) l->RemoveOne(a);
         });
       },
       true,
       {"c", "d"}},
      {"found procedure clears the list",
       [&](const TList& l) { l->RemoveAll([&](const String& s) { return s == c; }, [&](const String&) { l->Clear(); }); },
       true,
       {}},
      {"condition adds at the end",
       [&](const TList& l) {
         // While "d" is tested, "e" is added behind it and both are accepted. That "e" is missing
         // from the result shows that the search went on into the item added during it.
         l->RemoveAll([&](const String& s) { return s == d ? (l->Add(String("e")), true) : s == String("e"); }, nullptr);
       },
       false,
       {"a", "b", "c"}},
  };
  for (const auto& k : cases) {
    TList list = TLinkedList<String>::Create();
    list->Append(TStrings{a, b, c, d});
    if (k.Raises) EXPECT_THROW(k.Search(list), EInvalidOperation) << k.Name;
    else EXPECT_NO_THROW(k.Search(list)) << k.Name;
    EXPECT_EQ(Items(list), k.Left) << k.Name;
    EXPECT_EQ(list->GetCount(), static_cast<int32_t>(k.Left.size())) << k.Name;
    // Proves that the last link survived the interrupted search, including the case where the list
    // was cleared and the new item becomes both ends.
    list->Add(String("z"));
    TStrings expected = k.Left;
    expected.push_back(String("z"));
    EXPECT_EQ(Items(list), expected) << k.Name;
    EXPECT_EQ(list->Last(), String("z")) << k.Name;
  }
}

// Walks are kept track of by the list; several threads may still walk one
// list at once (a multi-procedure notified from several threads does).
TEST(LinkedList, WalksOnSeveralThreadsAtOnce) {
  // The list is filled before the threads start and not changed while they run, so what they share
  // is the list's tracking of its walks.
  TIntLinkedList list = IntLinkedList();
  for (int32_t i = 0; i < 100; ++i) list->Add(i);
  std::atomic<int64_t> sum{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int r = 0; r < 100; ++r) {
        // Each round makes and releases its own enumerator, so walks are started and dropped on
        // four threads at the same time, 400 in all.
        Ref<IEnumerator<int32_t>> e = list->GetEnumerator();
        while (e->MoveNext()) sum += e->GenericGetCurrent();
      }
    });
  // The threads use list and sum by reference, so they must finish before the sum is read and
  // before either goes out of scope.
  for (std::thread& t : threads) t.join();
  // One walk adds 0 to 99, which is 4950, so 400 complete walks give 1980000. A skipped or
  // repeated item would change the sum.
  EXPECT_EQ(sum.load(), int64_t{4} * 100 * 4950);
}
