// How lists subscribe to the items that report their own changes.
#include "ListTestSupport.h"

using namespace Korvane;
using namespace Korvane::Testing;

namespace {

using TThings = Ref<IArrayList<Ref<INotifyThing>>>;
using TProbe = TProbeArrayList<Ref<INotifyThing>>;

TThings Things() { return TProbe::Create(); }
int32_t Records(const TThings& AList) { return ProbeOf<TProbe>(AList).Records(); }

} // namespace

TEST(ItemSubscription, OnlyWhileSomeoneListensToTheList) {
  TThings list = Things();
  Ref<INotifyThing> a = NotifyThing();
  list->Add(a); // nobody listens to the list yet: no record list
  EXPECT_EQ(Records(list), -1);
  TChangeCounter changes(list);
  a->Changed();
  EXPECT_EQ(changes.Count(), 0); // entered unsubscribed, stays so

  list->Add(a)->Add(a);
  EXPECT_EQ(Records(list), 2);
  changes.Take();
  a->Changed();
  EXPECT_EQ(changes.Take(), 2); // once per subscribed occurrence

  list->Delete(2); // the older record goes
  EXPECT_EQ(Records(list), 1);
  a->Changed();
  EXPECT_EQ(changes.Take(), 1);
  list->Delete(1);
  EXPECT_EQ(Records(list), -1); // the last subscription drops the record list
  a->Changed();
  EXPECT_EQ(changes.Take(), 0);
}

TEST(ItemSubscription, ClearAndSetItemKeepSubscriptionsClearValuesDropsThem) {
  TThings list = Things();
  TChangeCounter changes(list);
  Ref<INotifyThing> a = NotifyThing(), b = NotifyThing();
  list->Add(a);
  list->Clear();
  changes.Take();
  a->Changed(); // a former item still reaches the list
  EXPECT_EQ(changes.Take(), 1);

  list->Add(b);
  list->SetItem(0, a); // a is not subscribed again, b stays subscribed
  changes.Take();
  a->Changed();
  EXPECT_EQ(changes.Take(), 1);
  b->Changed();
  EXPECT_EQ(changes.Take(), 1);

  ProbeOf<TProbe>(list).ClearValues();
  changes.Take();
  a->Changed();
  b->Changed();
  EXPECT_EQ(changes.Take(), 0);
  EXPECT_EQ(Records(list), -1);
}

TEST(ItemSubscription, AssignFromASourceThatSharesAnItemSubscribesItTwice) {
  TThings list = Things();
  TChangeCounter changes(list);
  Ref<INotifyThing> a = NotifyThing();
  list->Add(a);
  list->Assign(TArrayList<Ref<INotifyThing>>::CreateArray({a}));
  changes.Take();
  a->Changed();
  EXPECT_EQ(changes.Take(), 2);
}

TEST(ItemSubscription, RemovalsUnsubscribeWhatTheyRemove) {
  TThings list = Things();
  TChangeCounter changes(list);
  Ref<INotifyThing> a = NotifyThing(), b = NotifyThing(), absent = NotifyThing();
  list->Add(absent)->Clear(); // absent keeps its subscription after the clear
  list->Append(std::vector<Ref<INotifyThing>>{a, b, a});
  EXPECT_EQ(Records(list), 4);
  changes.Take();

  // An absent item changes nothing: no notification, no unsubscription.
  EXPECT_EQ(list->RemoveOne(absent), -1);
  EXPECT_EQ(Records(list), 4);
  EXPECT_EQ(changes.Take(), 0);
  absent->Changed();
  EXPECT_EQ(changes.Take(), 1);

  EXPECT_EQ(list->RemoveOne(b), 1); // notifies once and unsubscribes the removed item
  EXPECT_EQ(changes.Take(), 1);
  EXPECT_EQ(Records(list), 3);
  b->Changed();
  EXPECT_EQ(changes.Take(), 0);

  list->RemoveAll(a); // no notification, one unsubscription per removed item
  EXPECT_EQ(changes.Take(), 0);
  EXPECT_EQ(Records(list), 1);
  a->Changed();
  EXPECT_EQ(changes.Take(), 0);

  // FindAndRemoveOne hands the item to AFoundProc already unsubscribed.
  TThings fresh = Things();
  TChangeCounter freshChanges(fresh);
  Ref<INotifyThing> c = NotifyThing();
  fresh->Add(c);
  fresh->FindAndRemoveOne([](const Ref<INotifyThing>&) { return true; }, [&](const Ref<INotifyThing>& AItem) {
    freshChanges.Take();
    AItem->Changed();
    EXPECT_EQ(freshChanges.Take(), 0);
    EXPECT_EQ(Records(fresh), -1);
  });
}

TEST(ItemSubscription, DestroyedItemsAreForgottenWithoutNotification) {
  using TObjects = Ref<IArrayList<TNotifyThing*>>;
  using TObjectProbe = TProbeArrayList<TNotifyThing*>;
  TObjects list = TObjectProbe::Create();
  TChangeCounter changes(list);
  Ref<INotifyThing> a = NotifyThing(), b = NotifyThing();
  list->Add(ObjectOf(a))->Add(ObjectOf(a))->Add(ObjectOf(b));
  EXPECT_EQ(ProbeOf<TObjectProbe>(list).Records(), 3);
  changes.Take();
  a->Changed();
  EXPECT_EQ(changes.Take(), 2); // object items are subscribed through their interface table

  a = nullptr; // destroyed: both records go, the item stays among the contents
  EXPECT_EQ(ProbeOf<TObjectProbe>(list).Records(), 1);
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(changes.Take(), 0);
  b = nullptr;
  EXPECT_EQ(ProbeOf<TObjectProbe>(list).Records(), -1);
}

TEST(ItemSubscription, ValueItemsNeverSubscribe) {
  using TStrings = TProbeArrayList<String>;
  Ref<IArrayList<String>> list = TStrings::Create();
  TChangeCounter changes(list);
  list->Add("a")->Add("b");
  EXPECT_EQ(ProbeOf<TStrings>(list).Records(), -1);
  EXPECT_EQ(changes.Count(), 2);
}

TEST(ItemSubscription, AChangeInsideANestedListIsAChangeOfTheOuterOne) {
  Ref<IArrayList<Ref<IArrayList<int32_t>>>> outer = TArrayList<Ref<IArrayList<int32_t>>>::Create();
  TChangeCounter changes(outer);
  Ref<IArrayList<int32_t>> inner = TArrayList<int32_t>::Create();
  outer->Add(inner);
  changes.Take();
  inner->Add(1)->Add(2);
  EXPECT_EQ(changes.Take(), 2);

  Ref<ILinkedList<Ref<IArrayList<Ref<IArrayList<int32_t>>>>>> top =
      TLinkedList<Ref<IArrayList<Ref<IArrayList<int32_t>>>>>::Create();
  TChangeCounter topChanges(top);
  top->Add(outer);
  topChanges.Take();
  inner->Add(3); // two levels up
  EXPECT_EQ(topChanges.Take(), 1);

  outer->Delete(0);
  changes.Take();
  topChanges.Take();
  inner->Add(4);
  EXPECT_EQ(changes.Take(), 0);
  EXPECT_EQ(topChanges.Take(), 0);
}

TEST(ItemSubscription, AListGoingAwayLeavesNoSubscriptionBehind) {
  Ref<INotifyThing> a = NotifyThing();
  {
    TThings list = Things();
    TChangeCounter changes(list);
    list->Add(a);
  }
  a->Changed(); // would reach a freed list if a subscription were left
  SUCCEED();
}

// A handler of the list's own change notification may take the new item out
// again; the list must then hold no subscription to it (and, for the linked
// list, must not read the freed node).
TEST(ItemSubscription, AHandlerThatRemovesTheNewItemLeavesItUnsubscribed) {
  using TLinked = TProbeLinkedList<Ref<INotifyThing>>;
  struct TCase {
    const char* Name;
    bool Linked;
    bool AtFront;
  };
  for (const TCase& c : {TCase{"array Add", false, false}, TCase{"array AddFront", false, true},
                         TCase{"linked Add", true, false}, TCase{"linked AddFirst", true, true}}) {
    SCOPED_TRACE(c.Name);
    Ref<INotifyThing> kept = NotifyThing(), dropped = NotifyThing();
    TThings array = c.Linked ? nullptr : Things();
    Ref<ILinkedList<Ref<INotifyThing>>> linked = c.Linked ? Ref<ILinkedList<Ref<INotifyThing>>>(TLinked::Create()) : nullptr;
    Ref<IChangeNotification> notifying =
        c.Linked ? linked.template As<IChangeNotification>() : array.template As<IChangeNotification>();
    auto add = [&](const Ref<INotifyThing>& AItem) {
      if (c.Linked && c.AtFront) linked->AddFirst(AItem);
      else if (c.Linked) linked->Add(AItem);
      else if (c.AtFront) array->AddFront(AItem);
      else array->Add(AItem);
    };
    auto records = [&] { return c.Linked ? ProbeOf<TLinked>(linked).Records() : Records(array); };
    int changes = 0;
    TProc<> handler = notifying->AddChangeNotification([&] {
      ++changes;
      if (c.Linked) linked->RemoveOne(dropped);
      else array->RemoveOne(dropped);
    });
    add(kept);
    EXPECT_EQ(records(), 1);
    add(dropped);
    EXPECT_EQ(c.Linked ? linked->GetCount() : array->GetCount(), 1);
    EXPECT_EQ(records(), 1); // only kept's subscription is left
    changes = 0;
    dropped->Changed(); // no longer held: does not reach the list
    EXPECT_EQ(changes, 0);
    kept->Changed();
    EXPECT_EQ(changes, 1);
    notifying->RemoveChangeNotification(handler);
  }
}

// A linked list that goes away sends its destroy notification only: the list
// holding it as an item sees no change.
TEST(ItemSubscription, ADestroyedLinkedListItemSendsNoChange) {
  Ref<IArrayList<TObject*>> parent = TArrayList<TObject*>::Create();
  TChangeCounter changes(parent);
  Ref<ILinkedList<int32_t>> child = TLinkedList<int32_t>::Create();
  child->Add(1);
  parent->Add(InterfaceToObject(child.Get()));
  changes.Take();
  child->Add(2);
  EXPECT_EQ(changes.Take(), 1); // subscribed
  child = nullptr;
  EXPECT_EQ(changes.Take(), 0);
  EXPECT_EQ(parent->GetCount(), 1);
}
