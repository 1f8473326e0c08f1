/*
 * Tests the dictionary and the ordered pair list through their interfaces, from adding and
 * removing to untyped access, queries and the release of counted items. Dictionary contents are
 * compared as sorted maps or vectors, or by membership, because the tests do not assume a certain
 * walk order. Chained calls act on one shared dictionary, and several callbacks look at it or
 * change it while it is at work.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Korvane.Containers.Dictionary.h"
#include "ListTestSupport.h"

using namespace Korvane;
using namespace Korvane::Testing;

namespace {

using TDict = IDictionary<String, int32_t>;
using TStrIntPair = TPair<String, int32_t>;

// Add replaces the value of a key that is already there, so a key repeated in APairs ends with its
// last value.
Ref<TDict> DictOf(std::initializer_list<TStrIntPair> APairs) {
  Ref<TDict> d = MakeDictionary<String, int32_t>();
  for (const TStrIntPair& p : APairs) d->Add(p.Key, p.Value);
  return d;
}

// Every pair, walked through the dictionary's own enumerator, as a sorted map.
template <class K, class V> std::map<K, V> Contents(const Ref<IDictionary<K, V>>& ADict) {
  // The map orders by key, which makes results comparable whatever the walk order. It would also
  // swallow a key met twice, hence the check on each insertion.
  std::map<K, V> res;
  Ref<IEnumerator<TPair<K, V>>> walk = ADict->GetEnumerator();
  while (walk->MoveNext()) {
    const TPair<K, V> p = walk->GenericGetCurrent();
    EXPECT_TRUE(res.emplace(p.Key, p.Value).second) << "a key walked twice";
  }
  return res;
}

// Works on its own copy, so the caller's vector keeps the order of the walk.
template <class T> std::vector<T> Sorted(std::vector<T> AItems) {
  std::sort(AItems.begin(), AItems.end());
  return AItems;
}

} // namespace

TEST(Dictionary, AddAndSetItemReplaceAndLookupsReportAbsentKeys) {
  Ref<TDict> d = DictOf({{"a", 1}, {"b", 2}});
  // Replaces the 1 under a with 10 and adds c, so the count rises only from 2 to 3.
  d->Add("a", 10)->Add("c", 3);
  d->SetItem("b", 20);
  EXPECT_EQ(d->GetCount(), 3);
  EXPECT_EQ(d->GetItem("a"), 10);
  EXPECT_EQ(d->GetItem("b"), 20);
  EXPECT_TRUE(d->ContainsKey("c"));
  EXPECT_FALSE(d->ContainsKey("z"));
  EXPECT_TRUE(d->ContainsValue(20));
  EXPECT_FALSE(d->ContainsValue(2));

  EXPECT_THROW(d->GetItem("z"), EListError);
  EXPECT_EQ(d->GetCount(), 3);
  // Starts at 99 so that the 0 after the failed lookup proves the output is reset to the default
  // value.
  int32_t v = 99;
  EXPECT_FALSE(d->GetValue("z", v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(d->GetValue("c", v));
  EXPECT_EQ(v, 3);
}

TEST(Dictionary, RemoveAndExtractPair) {
  Ref<TDict> d = DictOf({{"a", 1}, {"b", 2}, {"c", 3}});
  std::vector<int32_t> found;
  TProc<const int32_t&> record = [&found](const int32_t& AValue) { found.push_back(AValue); };
  d->Remove("z", record);
  EXPECT_TRUE(found.empty()) << "absent key: the found procedure is not called";
  // Only the first removal passes the procedure, so found holds the 2 of b and nothing for c.
  d->Remove("b", record)->Remove("c");
  EXPECT_EQ(found, std::vector<int32_t>{2});
  EXPECT_EQ(Contents(d), (std::map<String, int32_t>{{"a", 1}}));

  // An absent key yields a pair of the asked key and the default value. That pair looks like a
  // stored 0, so only the unchanged count tells them apart here.
  TStrIntPair absent = d->ExtractPair("q");
  EXPECT_EQ(absent, (TStrIntPair{"q", 0}));
  EXPECT_EQ(d->GetCount(), 1);
  TStrIntPair present = d->ExtractPair("a");
  EXPECT_EQ(present, (TStrIntPair{"a", 1}));
  EXPECT_EQ(d->GetCount(), 0);
}

TEST(Dictionary, GetOrAddValueCallsTheCreatorOnlyForAnAbsentKey) {
  Ref<TDict> d = DictOf({{"a", 1}});
  int calls = 0;
  // Gives 41 on its first call and 42 on a second, so the stored value also shows how often it
  // ran.
  TFunc<int32_t> make = [&calls] { return 40 + ++calls; };
  EXPECT_EQ(d->GetOrAddValue("a", make), 1);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(d->GetOrAddValue("b", make), 41);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(d->GetCount(), 2);
  EXPECT_EQ(d->GetItem("b"), 41);

  // A creator that stores the key itself: the plain insertion reports the
  // duplicate and the creator's value stays.
  EXPECT_THROW(d->GetOrAddValue("c", TFunc<int32_t>([&d] {
    d->Add("c", 7);
    return 8;
  })),
               EListError);
  EXPECT_EQ(d->GetItem("c"), 7);
}

TEST(Dictionary, RemoveOneRemovesExactlyOneMatchAndRemoveAllEveryMatch) {
  Ref<TDict> d = DictOf({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
  int asked = 0;
  d->RemoveOne([&asked](const String&, const int32_t& AValue) {
    ++asked;
    return AValue % 2 == 0;
  });
  EXPECT_EQ(d->GetCount(), 3);
  // The walk may end at its first match, so fewer than four questions are acceptable, but no pair
  // may be asked about twice.
  EXPECT_LE(asked, 4);
  const std::map<String, int32_t> left = Contents(d);
  // Both b and d match and either may be met first. The test therefore counts the even values that
  // are left instead of naming the removed key.
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const auto& p) { return p.second % 2 == 0; }), 1);

  std::vector<String> removed;
  d->RemoveAll([](const String&, const int32_t&) { return true; },
               [&removed, &d](const String& AKey, const int32_t&) {
                 EXPECT_TRUE(d->ContainsKey(AKey)) << "called just before its removal";
                 removed.push_back(AKey);
               });
  EXPECT_EQ(d->GetCount(), 0);
  EXPECT_EQ(removed.size(), 3u);

  // Callbacks that change the dictionary during the walk end cleanly.
  d = DictOf({{"a", 1}, {"b", 2}, {"c", 3}});
  // If a is met before c, c is gone before the walk gets there; if c is met first, the inner
  // Remove finds nothing. Both orders must end with an empty dictionary.
  d->RemoveAll([&d](const String& AKey, const int32_t&) {
    if (AKey == "a") d->Remove("c");
    return true;
  });
  EXPECT_EQ(d->GetCount(), 0);
}

TEST(Dictionary, AnEmptyDictionaryCallsNothingButForKeys) {
  Ref<TDict> d = MakeDictionary<String, int32_t>();
  int calls = 0;
  d->RemoveOne([&calls](const String&, const int32_t&) { return ++calls, true; });
  d->RemoveAll([&calls](const String&, const int32_t&) { return ++calls, true; });
  // ForItem skips its procedure for the absent key but still returns the dictionary, so the chain
  // goes on; x is removed again to keep it empty.
  d->ForItem("a", [&calls](const int32_t&) { ++calls; })->Add("x", 1)->Remove("x");
  d->Query()->ForEach(TItemProc<TStrIntPair>([&calls](const TStrIntPair&) { ++calls; }));
  EXPECT_EQ(calls, 0);

  Ref<IArrayList<String>> keys = d->GetKeys();
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->GetCount(), 0);
  EXPECT_NE(keys, d->GetKeys()) << "a new list on every call";
  // Unlike ForItem, ForKeys calls its procedure even when there is nothing to show and hands it an
  // empty list.
  d->ForKeys([&calls](const Ref<IArrayList<String>>& AKeys) {
    ++calls;
    EXPECT_EQ(AKeys->GetCount(), 0);
  });
  EXPECT_EQ(calls, 1);
}

TEST(Dictionary, KeysAndValuesAreSnapshotsInWalkOrder) {
  Ref<TDict> d = DictOf({{"a", 1}, {"b", 2}, {"c", 2}});
  Ref<IArrayList<String>> keys;
  Ref<IArrayList<int32_t>> values;
  // Both snapshots are taken without a change in between. Otherwise index i of keys and index i of
  // values need not belong to the same pair.
  d->GetKeys(keys)->GetValues(values);
  ASSERT_EQ(keys->GetCount(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(d->GetItem(keys->GetItem(i)), values->GetItem(i)) << "same walk order";
  EXPECT_EQ(Sorted(Items(values)), (std::vector<int32_t>{1, 2, 2})) << "equal values repeat";
  d->Add("d", 4);
  EXPECT_EQ(keys->GetCount(), 3);

  std::vector<int32_t> seen;
  // ForValues fills seen with 1, 2, 2 and 4, then ForItem appends 4 * 10 = 40. The order of the
  // calls matters, because ForValues assigns the whole vector.
  d->ForValues([&seen](const Ref<IArrayList<int32_t>>& AValues) { seen = Items(AValues); })
      ->ForItem("d", [&seen](const int32_t& AValue) { seen.push_back(AValue * 10); });
  EXPECT_EQ(Sorted(seen), (std::vector<int32_t>{1, 2, 2, 4, 40}));
}

TEST(Dictionary, CreateCopyIsIndependentOfItsSource) {
  Ref<TDict> d = DictOf({{"a", 1}, {"b", 2}, {"c", 3}});
  Ref<TDict> copy = TDictionary<String, int32_t>::CreateCopy(d);
  EXPECT_EQ(Contents(copy), Contents(d));
  // Each side is changed once: a becomes 100 only in the source and b disappears only from the
  // copy.
  d->Add("a", 100);
  copy->Remove("b");
  EXPECT_EQ(Contents(d), (std::map<String, int32_t>{{"a", 100}, {"b", 2}, {"c", 3}}));
  EXPECT_EQ(Contents(copy), (std::map<String, int32_t>{{"a", 1}, {"c", 3}}));
}

TEST(Dictionary, NilArgumentsAreAssertionFailures) {
  Ref<TDict> d = DictOf({{"a", 1}});
  // A pointer to the implementing object, needed to call its ForEach directly. It holds no
  // reference; d keeps the object alive.
  auto* impl = static_cast<TDictionary<String, int32_t>*>(InterfaceToObject(d.Query<IList>().Get()));
  const char* unit = "Korvane.Containers.Dictionary";
  // ExpectAssertion compares the number with the line that the assertion reports, so when a
  // reported line moves, the number here has to move with it.
  ExpectAssertion([] { TDictionary<String, int32_t>::CreateCopy(nullptr); }, unit, 204);
  ExpectAssertion([&] { d->GetOrAddValue("b", nullptr); }, unit, 352);
  ExpectAssertion([&] { impl->ForEach(nullptr); }, unit, 365);
  // The key is absent and the procedure would not be called, yet nil is refused all the same.
  ExpectAssertion([&] { d->ForItem("zz", nullptr); }, unit, 377);
  ExpectAssertion([&] { d->ForKeys(nullptr); }, unit, 385);
  ExpectAssertion([&] { d->ForValues(nullptr); }, unit, 392);
  EXPECT_EQ(Contents(d), (std::map<String, int32_t>{{"a", 1}}));
}

TEST(Dictionary, PairEnumeratorStartsAgainAfterResetAndHasNoUntypedCurrent) {
  Ref<TDict> d = DictOf({{"a", 1}, {"b", 2}});
  Ref<IEnumerator<TStrIntPair>> walk = d->GetEnumerator();
  std::vector<String> first, second;
  while (walk->MoveNext()) {
    first.push_back(walk->GenericGetCurrent().Key);
    EXPECT_EQ(walk->GetCurrent(), nullptr);
  }
  // A finished walk stays finished until Reset. The two key lists are then compared unsorted, so
  // the second walk must also repeat the order of the first.
  EXPECT_FALSE(walk->MoveNext());
  walk->Reset();
  while (walk->MoveNext()) second.push_back(walk->GenericGetCurrent().Key);
  EXPECT_EQ(first, second);
  EXPECT_EQ(Sorted(first), (std::vector<String>{"a", "b"}));
}

TEST(Dictionary, UntypedFaceReadsAndFillsPairs) {
  Ref<TDict> d = DictOf({{"a", 1}});
  Ref<IList> list = d.Query<IList>();
  ASSERT_TRUE(list);

  // The new value already holds a default pair, an empty key with 0, so its type is right before
  // anything is filled in.
  const TValue fresh = list->GetNewValue();
  EXPECT_EQ(fresh.AsType<TStrIntPair>(), (TStrIntPair{"", 0}));

  list->AddValue(TValue::From(TStrIntPair{"a", 5}));
  // The call before this one replaced the 1 under a with 5; this one adds a new key, so two pairs
  // result.
  list->AddValue(TValue::From(TStrIntPair{"b", 6}));
  EXPECT_EQ(Contents(d), (std::map<String, int32_t>{{"a", 5}, {"b", 6}}));
  // An integer is no pair, so the cast throws before anything is stored and the count stays at 2.
  EXPECT_THROW(list->AddValue(TValue::From<int32_t>(3)), EInvalidCast);
  EXPECT_EQ(d->GetCount(), 2);

  std::vector<TStrIntPair> walked;
  Ref<IEnumerator<TValue>> values = list->GetValueEnumerator();
  while (values->MoveNext()) walked.push_back(values->GenericGetCurrent().AsType<TStrIntPair>());
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (std::vector<TStrIntPair>{{"a", 5}, {"b", 6}}));

  list->ClearValues();
  EXPECT_EQ(d->GetCount(), 0);
}

TEST(Dictionary, QueryWalksThePairsAndKeepsTheDictionaryAlive) {
  Ref<TDict::TQueryType> query;
  {
    Ref<TDict> d = DictOf({{"a", 1}, {"b", 2}, {"c", 3}});
    query = d->Query();
  }
  Ref<IArrayList<TStrIntPair>> odd = query->Filter([](const TStrIntPair& APair) { return APair.Value % 2 == 1; });
  std::vector<TStrIntPair> items = Items(odd);
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<TStrIntPair>{{"a", 1}, {"c", 3}}));
  EXPECT_EQ(query->Sum([](const TStrIntPair& APair) { return APair.Value; }), 6);
  EXPECT_TRUE(query->Contains([](const TStrIntPair& APair) { return APair.Key == "b"; }));
  // ForFirst returns the source of the query, which makes the dictionary reachable again although
  // d has gone out of scope. The procedure itself has nothing to do.
  Ref<TDict> source = query->ForFirst(TItemProc<TStrIntPair>([](const TStrIntPair&) {}));
  EXPECT_EQ(source->GetCount(), 3);
}

TEST(Dictionary, ManagedKeysAndValuesAreReleasedWithTheirPairs) {
  Ref<ITestThing> key = TTestThing::Create(1);
  Ref<ITestThing> value = TTestThing::Create(2);
  Ref<ITestThing> dropped = TTestThing::Create(3);
  // Reads the reference count of the object. While the dictionary holds an item the test asks only
  // for more than 1; after release it must be exactly 1, the test's own reference.
  auto refs = [](const Ref<ITestThing>& AThing) {
    return static_cast<TTestThing*>(InterfaceToObject(AThing.Get()))->RefCount();
  };
  {
    Ref<IDictionary<Ref<ITestThing>, Ref<ITestThing>>> d = MakeDictionary<Ref<ITestThing>, Ref<ITestThing>>();
    // The second pair uses dropped as key and as value, so its removal has to release both uses
    // before the count is back at 1.
    d->Add(key, value)->Add(dropped, dropped);
    EXPECT_GT(refs(key), 1);
    EXPECT_GT(refs(value), 1);
    EXPECT_GT(refs(dropped), 1);
    d->Remove(dropped);
    EXPECT_EQ(refs(dropped), 1);
    d->Add(key, key); // the replaced value is released
    EXPECT_EQ(refs(value), 1);
    EXPECT_EQ(d->GetItem(key), key);
  }
  EXPECT_EQ(refs(key), 1);
}

TEST(ArrayPairList, KeepsPairsInOrderWithRepeatedKeysAndNotifies) {
  Ref<IArrayPairList<String, int32_t>> list = TArrayPairList<String, int32_t>::Create();
  int changes = 0;
  // The reference to the notification interface is temporary; the subscription belongs to the list
  // object and lasts beyond this statement.
  list.As<IChangeNotification>()->AddChangeNotification([&changes] { ++changes; });
  // Both pairs stay although they share a key, where a dictionary would keep only the second.
  list->AddPair("a", 1)->AddPair("a", 2);
  list->InsertPair(0, "z", 0);
  EXPECT_EQ(changes, 2) << "adding notifies, inserting does not";
  EXPECT_EQ(Items(Ref<IArrayList<TStrIntPair>>(list)), (std::vector<TStrIntPair>{{"z", 0}, {"a", 1}, {"a", 2}}));
  // The list holds three pairs, so index 5 lies beyond its end and the insertion is refused.
  EXPECT_THROW(list->InsertPair(5, "q", 9), EArgumentOutOfRangeException);

  // The collection must yield the same pairs in the same order as the list, the repeated key
  // included.
  Ref<IPairCollection<String, int32_t>> pairs = list->GetAsPairCollection();
  std::vector<TStrIntPair> walked;
  Ref<IEnumerator<TStrIntPair>> walk = pairs->GetEnumerator();
  while (walk->MoveNext()) walked.push_back(walk->GenericGetCurrent());
  EXPECT_EQ(walked, Items(Ref<IArrayList<TStrIntPair>>(list)));
}
