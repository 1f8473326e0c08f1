// Lock persistents, the guarded property setter with attribute limits, the
// persistent collection's change reports and the typed lock collections.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "Korvane.NamedItems.h"
#include "Korvane.Types.h"
#include "WaitTestSupport.h"

namespace Korvane::Testing {
namespace {

// A property group with limited values, as components publish them.
class TTypesTestGroup : public TLockPersistent {
  KV_CLASS(TTypesTestGroup, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  // The setter passes no limits, only the property's name. PropertySetter finds the limits under
  // that name in the published attributes, so the name must match the one published below.
  void SetRange(int32_t AValue) { PropertySetter(FLock->GetAccess(), this, "Range", FRange, AValue); }
  void SetMaxOnly(int32_t AValue) { PropertySetter(FLock->GetAccess(), this, "MaxOnly", FMaxOnly, AValue); }
  void SetBoth(int32_t AValue) { PropertySetter(FLock->GetAccess(), this, "Both", FBoth, AValue); }
  // Goes straight to the lock's access, with no property name and so no lookup of limits. Text
  // equal to the current value is no change and is not reported.
  void SetName(const String& AValue) { FLock->GetAccess()->Setter(FName, AValue); }
  // No property named "Unknown" is published. FRange stands in as the target so that the test can
  // see whether the field was written before the assertion failed.
  void SetUnknown(int32_t AValue) { PropertySetter(FLock->GetAccess(), this, "Unknown", FRange, AValue); }

  int32_t FRange = 0;
  int32_t FMaxOnly = 0;
  int32_t FBoth = 0;
  String FName;
};
KV_CLASS_IMPL(TTypesTestGroup)
KV_PUBLISHED(TTypesTestGroup) {
  // Limits are stated in three ways: as one range, as a lone maximum that leaves negative values
  // alone, and as separate minimum and maximum attributes. The defaults equal the initial values
  // of the fields.
  Published.Property("Range", &TTypesTestGroup::FRange, &TTypesTestGroup::SetRange).Default(0).Limits(0, 10)
      .Property("MaxOnly", &TTypesTestGroup::FMaxOnly, &TTypesTestGroup::SetMaxOnly).Default(0)
      .Attr<MaxValueAttribute>(10)
      .Property("Both", &TTypesTestGroup::FBoth, &TTypesTestGroup::SetBoth).Default(0)
      .Attr<MinValueAttribute>(0).Attr<MaxValueAttribute>(10)
      .Property("Name", &TTypesTestGroup::FName, &TTypesTestGroup::SetName);
}

// Adds nothing but a class of its own, so that tests can tell an item's exact class from the one
// it descends from.
class TTypesTestItemB : public TTypesTestGroup {
  KV_CLASS(TTypesTestItemB, TTypesTestGroup)
public:
  using TTypesTestGroup::TTypesTestGroup;
};
KV_CLASS_IMPL(TTypesTestItemB)

// Records the observer calls in one shared log.
class TLogObserver : public TInterfacedObject, public IPropertyChangeNotify {
  KV_CLASS_INLINE(TLogObserver, TInterfacedObject, IPropertyChangeNotify)
public:
  // Keeps a reference to the caller's log, so the log must outlive the observer. The name tells
  // two observers apart in the shared log.
  TLogObserver(std::vector<String>& ALog, String AName) : FLog(ALog), FName(std::move(AName)) {}
  void BeginModify() override { FLog.push_back("begin " + FName); }
  void EndModify() override { FLog.push_back("end " + FName); }

private:
  std::vector<String>& FLog;
  String FName;
};

TEST(PropertySetter, LimitsFromBothAttributesAndRange) {
  struct TCase {
    void (TTypesTestGroup::*Set)(int32_t);
    int32_t TTypesTestGroup::*Field;
    int32_t Written;
    int32_t Stored;
  };
  // Each row writes through one setter and reads the field behind it. With a maximum of 10, 12 is
  // stored as 10; with a minimum of 0, -1 is stored as 0. MaxOnly has no minimum, so -5 stays -5.
  const TCase cases[] = {
      {&TTypesTestGroup::SetRange, &TTypesTestGroup::FRange, 12, 10},
      {&TTypesTestGroup::SetRange, &TTypesTestGroup::FRange, -1, 0},
      {&TTypesTestGroup::SetRange, &TTypesTestGroup::FRange, 7, 7},
      {&TTypesTestGroup::SetMaxOnly, &TTypesTestGroup::FMaxOnly, 12, 10},
      {&TTypesTestGroup::SetMaxOnly, &TTypesTestGroup::FMaxOnly, 5, 5},
      {&TTypesTestGroup::SetMaxOnly, &TTypesTestGroup::FMaxOnly, -5, -5},
      // Both a minimum and a maximum attribute: both apply.
      {&TTypesTestGroup::SetBoth, &TTypesTestGroup::FBoth, 12, 10},
      {&TTypesTestGroup::SetBoth, &TTypesTestGroup::FBoth, -3, 0},
  };
  // A new group for each row starts its fields at 0, so no result depends on the row before.
  for (const TCase& c : cases) {
    TTypesTestGroup* group = TTypesTestGroup::Create();
    (group->*c.Set)(c.Written);
    EXPECT_EQ(group->*c.Field, c.Stored) << c.Written;
    group->Free();
  }
}

TEST(PropertySetter, ObserversInOrderThenUpdateThenOneChange) {
  std::vector<String> log;
  // The lock's callback writes to the same log as the observers, which lets one comparison check
  // the order between them.
  Ref<IChangeNotifyLock> lock(TChangeNotifyLock::Create([&] { log.push_back("change"); }));
  TTypesTestGroup* group = TTypesTestGroup::Create(nullptr, lock, nullptr);
  Ref<IPropertyChangeNotify> first(TLogObserver::Create(log, "1"));
  Ref<IPropertyChangeNotify> second(TLogObserver::Create(log, "2"));
  // Registration names no group or property, so the observers are not tied to this test's objects.
  // They must be unregistered before the local log goes out of scope, or a later report could
  // write to a dead vector.
  RegisterPropertyChangeNotify(first);
  RegisterPropertyChangeNotify(second);
  int32_t value = 0;
  // The value is a local variable, not the group's field: the setter writes to the reference it is
  // given, and uses the group and the name to find the property. 4 lies within 0 to 10 and is
  // stored as it is.
  PropertySetter<int32_t>(lock->GetAccess(), group, "Range", value, 4, [&] { log.push_back("update " + IntToStr(value)); });
  // Writing 4 over 4 is no change, so neither the observers, the update procedure nor the lock's
  // callback runs. "again" must not show up in the log.
  PropertySetter<int32_t>(lock->GetAccess(), group, "Range", value, 4, [&] { log.push_back("again"); });
  UnregisterPropertyChangeNotify(first);
  UnregisterPropertyChangeNotify(second);
  EXPECT_EQ(log, (std::vector<String>{"begin 1", "begin 2", "update 4", "end 1", "end 2", "change"}));
  group->SetName("abc");
  log.clear();
  // The text is put together anew but equals "abc", so the setter has to compare contents to see
  // that nothing changed.
  group->SetName(String("ab") + "c");
  EXPECT_TRUE(log.empty());
  group->Free();
}

TEST(PropertySetter, UnknownPropertyFailsTheAssertion) {
  TTypesTestGroup* group = TTypesTestGroup::Create();
  // The exception is caught by hand because its message is checked too: it has to name the unit in
  // which the assertion failed.
  try {
    group->SetUnknown(3);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(String(e.what()).find("Korvane.Types"), String::npos);
  }
  // The assertion fails before anything is stored, so the field still has 0 and not 3.
  EXPECT_EQ(group->FRange, 0);
  group->Free();
}

TEST(LockPersistent, OwnLockDefaultsUpdatesAndAssign) {
  int changes = 0;
  TEnabledPersistent* enabled = TEnabledPersistent::Create(nullptr, nullptr, [&] { ++changes; });
  TDisabledPersistent* disabled = TDisabledPersistent::Create();
  ASSERT_TRUE(enabled->Lock()); // a lock of its own
  EXPECT_TRUE(enabled->Enabled());
  EXPECT_FALSE(disabled->Enabled());
  Ref<IEnableItem> item;
  ASSERT_TRUE(Supports(static_cast<TObject*>(disabled), item));
  EXPECT_FALSE(item->IsEnabled());
  item = nullptr; // the object is not counted: let go before it is freed
  EXPECT_EQ(FindPublishedProperty(TDisabledPersistent::ClassInfo(), "Enabled")->Default().AsType<bool>(), false);

  // Updates gather the change reports into one.
  enabled->BeginUpdate();
  // Both notifications fall between BeginUpdate and EndUpdate and are held back. The count stays 0
  // until EndUpdate, which reports once for the two.
  enabled->NotifyProp();
  enabled->NotifyProp();
  EXPECT_EQ(changes, 0);
  enabled->EndUpdate();
  EXPECT_EQ(changes, 1);

  // Assign copies the published properties of the shared class.
  disabled->SetEnabled(true);
  // The two objects are set to opposite values first, so false in the target can only have come
  // from the source.
  enabled->SetEnabled(false);
  disabled->Assign(enabled);
  EXPECT_FALSE(disabled->Enabled());
  TTypesTestGroup* group = TTypesTestGroup::Create();
  // An unsuitable source raises instead of leaving the target silently unchanged.
  EXPECT_THROW(group->Assign(enabled), EConvertError);
  enabled->Free();
  disabled->Free();
  group->Free();
}

// ---------------------------------------------------------------------------
// Persistent collections

class TTypesTestNotifier : public TInterfacedObject, public IPersistentCollectionNotifier {
  KV_CLASS_INLINE(TTypesTestNotifier, TInterfacedObject, IPersistentCollectionNotifier)
public:
  // The log belongs to the fixture and is held by reference, so the notifier must be unregistered
  // before the fixture goes.
  explicit TTypesTestNotifier(std::vector<String>& ALog) : FLog(ALog) {}
  // The component reports are part of the interface but play no role in these tests, so they leave
  // no entry.
  void NestedComponentRegistered(TComponent*) override {}
  void ComponentOwnerChanged(TComponent*) override {}
  void ComponentIndexChanged(TComponent*) override {}
  void PersistentCollectionItemAdded(TPersistentCollection*, TLockPersistent*) override { FLog.push_back("added"); }
  void PersistentCollectionItemRemoved(TPersistentCollection*, TLockPersistent*) override { FLog.push_back("removed"); }
  void PersistentCollectionOrderChanged(TPersistentCollection*, TLockPersistent*, TLockPersistent*) override {
    FLog.push_back("order");
  }
  void PersistentCollectionItemMoved(TPersistentCollection*, TLockPersistent* AItem, int32_t AOld,
                                     int32_t ANew) override {
    // The cast holds as long as the moved item is a TTypesTestGroup or a descendant. The notifier
    // is registered without naming a collection, so a test that moves items of another kind while
    // it is registered would break this. The two numbers are the item's index before and after the
    // move.
    FLog.push_back("moved " + static_cast<TTypesTestGroup*>(AItem)->FName + " " + IntToStr(AOld) + " " + IntToStr(ANew));
  }

private:
  std::vector<String>& FLog;
};

using TTestCollection = TTypedPersistentCollection<TTypesTestGroup>;

// Gathers three kinds of report in one log: the "po" entries come from a subscriber of the
// collection, "added", "removed", "order" and "moved" from the registered notifier, and "change"
// from the collection's lock. A single comparison of FLog therefore checks what was reported and
// in which order.
class PersistentCollectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    FCollection = TTestCollection::Create(nullptr, Ref<IChangeNotifyLock>(TChangeNotifyLock::Create([this] {
                                            FLog.push_back("change");
                                          })));
    FNotifier = TTypesTestNotifier::Create(FLog);
    RegisterPersistentCollectionNotifier(FNotifier);
    FCollection->AddChangeNotify(
        [this](TPersistentCollection*, TLockPersistent* A, TLockPersistent* B, TPeristentOperation AOp) {
          // Indexed by the operation's value, so the texts must stand in the order of the
          // enumeration.
          static const char* names[] = {"poAdded", "poRemoving", "poRemoved", "poSwapped"};
          String text = names[AOp];
          // Items are not read on poRemoved, so the subscriber never touches them once the removal
          // is done. On other operations both names are written, and a report about a single item
          // shows its name twice, as in "poRemoving A A".
          if (AOp != poRemoved) text += " " + Name(A) + " " + Name(B);
          FLog.push_back(text);
        });
  }
  void TearDown() override {
    // The notifier goes first, so it hears nothing of the teardown. The collection is freed here
    // and not later because its callbacks write to FLog, which has to be alive while they can
    // still run.
    UnregisterPersistentCollectionNotifier(FNotifier);
    FCollection->Free();
  }
  static String Name(TLockPersistent* AItem) { return static_cast<TTypesTestGroup*>(AItem)->FName; }
  // Appends to what the collection holds, so a test that wants just these items clears it first.
  // Names are written straight to the field after Add, without a report, and the log is then
  // emptied so that a test sees only its own calls.
  void Fill(std::initializer_list<const char*> ANames) {
    for (const char* name : ANames) FCollection->Add()->FName = name;
    FLog.clear();
  }
  // Joins the names in collection order, so one short text such as "CBAD" shows both which items
  // are held and where.
  String Names() {
    String res;
    FCollection->Query()->ForEach([&](TTypesTestGroup* const& AItem) { res += AItem->FName; });
    return res;
  }

  // Runs ARemoval with a subscriber that, told an item is being removed,
  // moves it "to the end", "to the front", or puts "another before it" (X).
  void WhileASubscriberMovesTheRemovedItem(const String& AMoves, const std::function<void()>& ARemoval) {
    // The handler captures this call's parameters by reference, so it may be registered only while
    // the removal runs. The handle is what takes it off again.
    auto handle = FCollection->AddChangeNotify(
        [&](TPersistentCollection*, TLockPersistent* AItem, TLockPersistent*, TPeristentOperation AOp) {
          // Acts while the item is still in the collection. The move or insertion made below
          // reports to this same subscriber, but with another operation, so it returns here and
          // does not call itself without end.
          if (AOp != poRemoving) return;
          if (AMoves == "to the end") FCollection->MoveTo(AItem, FCollection->GetCount());
          else if (AMoves == "to the front") FCollection->MoveTo(AItem, 0);
          else static_cast<TTypesTestGroup*>(FCollection->Insert(0, TTypesTestGroup::ClassInfo()))->FName = "X";
        });
    ARemoval();
    FCollection->RemoveChangeNotify(handle);
  }

  // Not counted: SetUp creates it and TearDown frees it.
  TTestCollection* FCollection = nullptr;
  Ref<IPersistentCollectionNotifier> FNotifier;
  std::vector<String> FLog;
};

TEST_F(PersistentCollectionTest, AddAndRemoveReports) {
  // Add makes the item itself, with the collection as its owner and the collection's lock as its
  // lock.
  TTypesTestGroup* a = FCollection->Add();
  EXPECT_EQ(a->GetOwner(), FCollection);
  EXPECT_EQ(a->Lock(), FCollection->Lock());
  // The item has no name yet when it is reported, so "poAdded" is followed by two spaces with
  // empty names. Subscribers are told first, then notifiers, and the lock's change comes last.
  EXPECT_EQ(FLog, (std::vector<String>{"poAdded  ", "added", "change"}));
  FLog.clear();
  a->FName = "A";
  // The item is not used or freed by the test after this call. The stranger below was never held,
  // so it stays with the test, which frees it.
  FCollection->Remove(a);
  EXPECT_EQ(FLog, (std::vector<String>{"poRemoving A A", "poRemoved", "removed", "change"}));
  EXPECT_EQ(FCollection->GetCount(), 0);

  // An item that is not held: nothing changes, nothing is reported.
  FLog.clear();
  TTypesTestGroup* stranger = TTypesTestGroup::Create();
  FCollection->Remove(stranger);
  EXPECT_TRUE(FLog.empty());
  stranger->Free();

  // A nil item fails the assertion; a class the collection does not admit is never made.
  EXPECT_THROW(FCollection->Add(static_cast<TTypesTestGroup*>(nullptr)), EAssertionFailed);
  EXPECT_EQ(FCollection->Add(TEnabledPersistent::ClassInfo()), nullptr);
  EXPECT_TRUE(FLog.empty());
  // The collection is empty here, so even index 0 is out of range.
  EXPECT_THROW(FCollection->Delete(0), EArgumentOutOfRangeException);
}

TEST_F(PersistentCollectionTest, ContainsAnswersWhetherAClassIsHeld) {
  FCollection->Add(TTypesTestItemB::ClassInfo());
  EXPECT_TRUE(FCollection->Contains(TTypesTestItemB::ClassInfo()));
  // The item's class descends from TTypesTestGroup, yet asking for that base class answers false:
  // only the exact class counts. Asking for nil answers false too and does not raise.
  EXPECT_FALSE(FCollection->Contains(TTypesTestGroup::ClassInfo()));
  EXPECT_FALSE(FCollection->Contains(nullptr));
}

TEST_F(PersistentCollectionTest, SwapAndMoveReports) {
  Fill({"A", "B", "C", "D"});
  // The items at 0 and 2 trade places, so ABCD becomes CBAD. The subscriber gets the two items in
  // the order of the indexes passed, and the notifier gets an order change instead of a move.
  FCollection->Swap(0, 2);
  EXPECT_EQ(Names(), "CBAD");
  EXPECT_EQ(FLog, (std::vector<String>{"poSwapped A C", "order", "change"}));

  // To names a gap counted before the item is taken out, so it runs from 0 to the count. When To
  // is greater than From, the item ends at To - 1: from 0 to gap 2, A lands between B and C at
  // index 1. Gaps 2 and 3 both leave the item at index 2 where it is.
  struct TCase {
    int32_t From, To;
    const char* Result;
    const char* Moved;
  };
  // Moves by one place, across the middle, onto the item's own place (either
  // side of it) and to either end.
  const TCase cases[] = {{0, 2, "BACD", "moved A 0 1"}, {0, 4, "BCDA", "moved A 0 3"}, {1, 3, "ACBD", "moved B 1 2"},
                         {3, 1, "ADBC", "moved D 3 1"}, {1, 0, "BACD", "moved B 1 0"}, {2, 3, "ABCD", "moved C 2 2"},
                         {2, 2, "ABCD", "moved C 2 2"}, {0, 1, "ABCD", "moved A 0 0"}, {2, 4, "ABDC", "moved C 2 3"},
                         {1, 4, "ACDB", "moved B 1 3"}, {3, 0, "DABC", "moved D 3 0"}};
  for (const TCase& c : cases) {
    FCollection->Clear();
    Fill({"A", "B", "C", "D"});
    FCollection->MoveTo(c.From, c.To);
    EXPECT_EQ(Names(), c.Result);
    // The count is three in every row, also where the item stays in place: such a move is still
    // reported, with equal indexes, and still counts as a change. The first entry is the
    // subscriber's.
    ASSERT_EQ(FLog.size(), 3u);
    EXPECT_EQ(FLog[1], c.Moved);
    EXPECT_EQ(FLog[2], "change");
  }
  FLog.clear();
  // With four items, gap 4 is the last valid target for MoveTo, so 5 raises. Swap takes indexes of
  // items, so there 4 is already too high.
  EXPECT_THROW(FCollection->MoveTo(0, 5), EArgumentOutOfRangeException);
  EXPECT_THROW(FCollection->MoveTo(-1, 0), EArgumentOutOfRangeException);
  EXPECT_THROW(FCollection->Swap(0, 4), EArgumentOutOfRangeException);
  EXPECT_TRUE(FLog.empty());
  // This is the order left by the last row, which moved D to the front. The refused calls have not
  // touched it.
  EXPECT_EQ(Names(), "DABC");
}

TEST_F(PersistentCollectionTest, SortReportsEachMoveOnce) {
  Fill({"C", "A", "B"});
  auto byName = [](TTypesTestGroup* A, TTypesTestGroup* B) { return CompareStr(A->FName, B->FName); };
  FCollection->Sort(byName);
  EXPECT_EQ(Names(), "ABC");
  // From CAB to ABC, C goes from 0 to 2, A from 1 to 0 and B from 2 to 1. C and A are reported,
  // each with a swap, a move and a change; B's shift follows from the other two.
  EXPECT_EQ(FLog, (std::vector<String>{"poSwapped A C", "moved C 0 2", "change", "poSwapped B A", "moved A 1 0",
                                       "change"}));
  FLog.clear();
  FCollection->Sort(byName);
  // The items are already in order, so nothing moves and not even a change is reported.
  EXPECT_TRUE(FLog.empty());
  // A comparison that raises leaves the order as it was.
  EXPECT_THROW(FCollection->Sort([](TTypesTestGroup*, TTypesTestGroup*) -> int32_t { throw EAbort("x"); }), EAbort);
  EXPECT_EQ(Names(), "ABC");
}

TEST_F(PersistentCollectionTest, AnyComparisonSortsInsideTheItems) {
  std::vector<String> names;
  for (int32_t i = 0; i < 200; ++i) {
    // The names are the texts of 0 to 12, so 200 items share 13 names. Many equal neighbours are
    // what makes a comparison without a consistent order hard on a sort.
    names.push_back(IntToStr((i * 37) % 13));
    FCollection->Add()->FName = names.back();
  }
  // Only the set of names is compared, since these comparisons define no order to check. Both
  // sides are sorted by name, and a lost or doubled item would make them differ.
  std::sort(names.begin(), names.end());
  uint32_t seed = 12345;
  // Lives outside the table because the comparison answers 1 on odd calls and -1 on even ones,
  // whatever the items are.
  int32_t calls = 0;
  const struct {
    const char* Name;
    TFunc<TTypesTestGroup*, TTypesTestGroup*, int32_t> Comparison;
  } cases[] = {
      {"less or equal taken for less",
       [](TTypesTestGroup* A, TTypesTestGroup* B) { return A->FName <= B->FName ? -1 : 1; }},
      {"before and after by turns", [&calls](TTypesTestGroup*, TTypesTestGroup*) { return ++calls % 2 ? 1 : -1; }},
      {"a random answer",
       [&seed](TTypesTestGroup*, TTypesTestGroup*) {
         // A small generator with a fixed start gives the same answers on each run. Unsigned
         // arithmetic wraps on overflow by definition, and the remainder 0 to 2 less 1 gives -1, 0
         // or 1.
         seed = seed * 1103515245u + 12345u;
         return static_cast<int32_t>((seed >> 16) % 3) - 1;
       }},
  };
  for (const auto& c : cases) {
    FCollection->Sort(c.Comparison);
    std::vector<String> after;
    for (int32_t i = 0; i < FCollection->GetCount(); ++i) after.push_back(FCollection->GetItem(i)->FName);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, names) << c.Name;
  }
  FLog.clear();
}

TEST_F(PersistentCollectionTest, InsertOfAClassMakesTheItemThereOrNothing) {
  Fill({"A", "B"});
  // The new item goes between A and B. The collection makes it from the class, so it has no name
  // when it is reported.
  TLockPersistent* made = FCollection->Insert(1, TTypesTestItemB::ClassInfo());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(FCollection->IndexOf(made), 1);
  EXPECT_EQ(made->ClassType(), TTypesTestItemB::ClassInfo());
  EXPECT_EQ(FLog, (std::vector<String>{"poAdded  ", "added", "change"}));
  FLog.clear();
  EXPECT_EQ(FCollection->Insert(0, TEnabledPersistent::ClassInfo()), nullptr); // not admitted
  // A class that is not admitted gives nil, but a bad index raises. Neither leaves a trace in the
  // log or the count of three.
  EXPECT_THROW(FCollection->Insert(9, TTypesTestItemB::ClassInfo()), EArgumentOutOfRangeException);
  EXPECT_TRUE(FLog.empty());
  EXPECT_EQ(FCollection->GetCount(), 3);
  // Items that are not named show their class name.
  EXPECT_EQ(FCollection->GetName(1), "TTypesTestItemB");
}

TEST(PersistentCollectionNames, ANamedItemShowsItsNameAndItsClassNameWhileItHasNone) {
  TPersistentCollection* collection = TPersistentCollection::Create();
  // Add returns the general item type. The cast relies on the class that was passed, and the nil
  // check below covers a refusal.
  auto* named = static_cast<TNamedPersistentItem*>(collection->Add(TNamedPersistentItem::ClassInfo()));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(collection->GetName(0), "TNamedPersistentItem");
  named->SetName("Speed");
  EXPECT_EQ(collection->GetName(0), "Speed");
  // This item has no name to set, so its class name is what the collection shows. The untyped
  // collection holds it next to an item of another class.
  collection->Add(TEnabledPersistent::ClassInfo());
  EXPECT_EQ(collection->GetName(1), "TEnabledPersistent");
  collection->Free();
}

TEST_F(PersistentCollectionTest, InsertPlacesTheItemAndReportsItAdded) {
  const struct {
    int32_t Index;
    const char* Result;
  } cases[] = {{0, "XABC"}, {1, "AXBC"}, {3, "ABCX"}};
  for (const auto& c : cases) {
    FCollection->Clear();
    Fill({"A", "B", "C"});
    // The caller makes this item, with the collection as owner and the collection's lock, before
    // handing it over.
    TTypesTestGroup* x = TTypesTestGroup::Create(FCollection, FCollection->Lock(), nullptr);
    x->FName = "X";
    EXPECT_TRUE(FCollection->Insert(c.Index, x));
    EXPECT_EQ(Names(), c.Result);
    // The name is set before Insert, so it shows in the report, unlike for items that Add makes.
    // Inserting at index 3, the count, appends.
    EXPECT_EQ(FLog, (std::vector<String>{"poAdded X X", "added", "change"})) << c.Index;
  }

  // Refused: a bad index raises, a class the collection does not admit is
  // left to the caller; neither changes or reports anything.
  FLog.clear();
  TTypesTestGroup* bad = TTypesTestGroup::Create();
  EXPECT_THROW(FCollection->Insert(5, bad), EArgumentOutOfRangeException);
  EXPECT_THROW(FCollection->Insert(-1, bad), EArgumentOutOfRangeException);
  // Insert raised, so the item was never taken over and the caller still has to free it. The same
  // holds for the other item, for which Insert answered false.
  bad->Free();
  TEnabledPersistent* other = TEnabledPersistent::Create();
  EXPECT_FALSE(FCollection->Insert(0, other));
  other->Free();
  EXPECT_THROW(FCollection->Insert(0, static_cast<TLockPersistent*>(nullptr)), EAssertionFailed);
  EXPECT_TRUE(FLog.empty());
  EXPECT_EQ(Names(), "ABCX");
}

TEST_F(PersistentCollectionTest, TypedRemoveClearAndFailingSubscriber) {
  Fill({"A", "B", "A"});
  // Both items named A go, the first and the last, and each one gets its full run of reports
  // before the next.
  FCollection->Remove([](TTypesTestGroup* AItem) { return AItem->FName == "A"; });
  EXPECT_EQ(Names(), "B");
  EXPECT_EQ(FLog, (std::vector<String>{"poRemoving A A", "poRemoved", "removed", "change", "poRemoving A A",
                                       "poRemoved", "removed", "change"}));
  // A subscriber that raises stops the subscribers, not the notifiers or the change.
  FCollection->AddChangeNotify([](TPersistentCollection*, TLockPersistent*, TLockPersistent*, TPeristentOperation) {
    // The fixture's subscriber was added earlier and is told first, so its entries are logged
    // before this exception. The exception does not come out of Clear either, which still empties
    // the collection.
    throw EAbort("subscriber");
  });
  FLog.clear();
  FCollection->Clear();
  EXPECT_EQ(FCollection->GetCount(), 0);
  EXPECT_EQ(FLog, (std::vector<String>{"poRemoving B B", "poRemoved", "removed", "change"}));
}

// Clear takes the items out last first, each reported; Delete takes out the
// item it was asked for also when a subscriber told of the removal moves it
// or puts another item before it.
TEST_F(PersistentCollectionTest, ClearAndDeleteTakeOutTheItemAskedForEvenWhenASubscriberMovesIt) {
  Fill({"A", "B", "C", "D"});
  FCollection->Clear();
  std::vector<String> expected;
  // Four reports for each item, from the last item to the first, give sixteen entries.
  for (const char* name : {"D", "C", "B", "A"})
    expected.insert(expected.end(), {String("poRemoving ") + name + " " + name, "poRemoved", "removed", "change"});
  EXPECT_EQ(FLog, expected);
  EXPECT_EQ(FCollection->GetCount(), 0);

  // Delete may not rely on the index once subscribers have been told. Deleting B at 1 while it is
  // moved to the end gives ACDB, where index 1 is C. Deleting C at 2 while X goes in front gives
  // XABCD, where index 2 is B. Each row expects the item asked for to be gone and its neighbours
  // kept.
  const struct {
    const char* Moves;
    int32_t Deleted;
    const char* Left;
  } cases[] = {{"to the end", 1, "ACD"}, {"to the front", 2, "ABD"}, {"another before it", 2, "XABD"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Moves);
    FCollection->Clear();
    Fill({"A", "B", "C", "D"});
    WhileASubscriberMovesTheRemovedItem(c.Moves, [&] { FCollection->Delete(c.Deleted); });
    EXPECT_EQ(Names(), c.Left);
  }
}

// Removing by a condition takes out each accepted item also when a
// subscriber told of its removal moves it or puts another item before it: the
// wrong item was taken out, and the accepted one freed while still held.
TEST_F(PersistentCollectionTest, RemoveByConditionTakesOutTheAcceptedItemEvenWhenASubscriberMovesIt) {
  // C is accepted at index 2. Moved to the front it leaves B there, moved to the end it leaves D,
  // and with X inserted B is there again, so the old index points to a wrong item in all three
  // rows.
  const struct {
    const char* Moves;
    const char* Left;
  } cases[] = {{"to the front", "ABD"}, {"to the end", "ABD"}, {"another before it", "XABD"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Moves);
    FCollection->Clear();
    Fill({"A", "B", "C", "D"});
    WhileASubscriberMovesTheRemovedItem(
        c.Moves, [&] { FCollection->Remove([](TTypesTestGroup* AItem) { return AItem->FName == "C"; }); });
    EXPECT_EQ(Names(), c.Left);
  }
}

// Putting in place an item the collection holds at another index raises and
// changes nothing: the replaced item was freed and the other one held twice,
// so it was freed twice with the collection.
TEST_F(PersistentCollectionTest, SetItemOfAnItemHeldElsewhereRaisesAndKeepsEveryItem) {
  Fill({"A", "B", "C"});
  TTypesTestGroup* c = FCollection->GetItem(2);
  EXPECT_THROW(FCollection->SetItem(0, c), EArgumentException);
  EXPECT_EQ(Names(), "ABC");
  FCollection->SetItem(2, c); // in its own place: nothing to do
  EXPECT_EQ(Names(), "ABC");
  // A new item, made with the collection as its owner, may replace the one at index 0. The test
  // does not free it or the replaced A.
  TTypesTestGroup* d = TTypesTestGroup::Create(FCollection, FCollection->Lock());
  d->FName = "D";
  FCollection->SetItem(0, d);
  EXPECT_EQ(Names(), "DBC");
}

// An item whose teardown waits for work another thread does under the
// collection's lock, as an item's pin waits for a delivery into it.
struct TTeardownWait {
  // Set by the other thread once it has been through the lock's write section.
  std::atomic<bool> Done{false};
  // Set by the item's destructor, and read by the test after the item is gone. That is why the
  // flags live in a shared object and not in the item.
  std::atomic<bool> Waited{false};
};
class TTypesWaitingItem : public TLockPersistent {
  KV_CLASS(TTypesWaitingItem, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  std::shared_ptr<TTeardownWait> Wait;
  ~TTypesWaitingItem() override {
    // An item without flags is destroyed without starting a thread or waiting.
    if (!Wait) return;
    // The thread is detached and may outlive the item, so it captures its own references to the
    // flags and the lock, and not the item.
    std::thread([w = Wait, lock = FLock] {
      // The empty section has no effect of its own. It can be entered only when no other thread
      // holds the lock, and that is what it tests.
      lock->GetAccess()->ExecuteWrite([] {});
      w->Done = true;
    }).detach();
    // Blocks the thread that destroys the item. If that thread held the write section, the other
    // one could not get through and Done would not be set during the wait. The stored answer tells
    // the test which of the two happened.
    Wait->Waited = KVWaitUntil([&] { return Wait->Done.load(); });
  }
};
KV_CLASS_IMPL(TTypesWaitingItem)

// Clear frees each item outside the collection's write section, as Delete
// does; it held the section around every Delete, so an item whose pin waited
// for a delivery blocked on that section (a packet's elements cleared while
// values arrived) never went.
TEST(PersistentCollectionClear, ItemsGoOutsideTheWriteSection) {
  using TWaitingItems = TTypedPersistentCollection<TTypesWaitingItem>;
  TWaitingItems* items = TWaitingItems::Create();
  std::vector<std::shared_ptr<TTeardownWait>> waits;
  for (int i = 0; i < 3; ++i) {
    waits.push_back(std::make_shared<TTeardownWait>());
    // Each item gets flags of its own, so the check below covers every teardown and not just the
    // last.
    items->Add()->Wait = waits.back();
  }
  items->Clear();
  EXPECT_EQ(items->GetCount(), 0);
  for (const auto& w : waits) EXPECT_TRUE(w->Waited) << "the item's teardown waited for the lock it was freed under";
  // The other threads' sections end before the collection goes.
  for (const auto& w : waits) EXPECT_TRUE(KVWaitUntil([&] { return w->Done.load(); }));
  items->Free();
}

TEST_F(PersistentCollectionTest, EnumeratesBothWays) {
  Fill({"A", "B", "C"});
  String forward, backward;
  Ref<IEnumerator<TTypesTestGroup*>> e = FCollection->GetTypedEnumerator();
  while (e->MoveNext()) forward += e->Current()->FName;
  // Passing true makes the query walk from the last item to the first.
  FCollection->Query(true)->ForEach([&](TTypesTestGroup* const& AItem) { backward += AItem->FName; });
  EXPECT_EQ(forward, "ABC");
  EXPECT_EQ(backward, "CBA");
  EXPECT_EQ(FCollection->Query()->Filter([](TTypesTestGroup* const& A) { return A->FName != "B"; })->GetCount(), 2);
}

// ---------------------------------------------------------------------------
// Lock collections

class TTypesTestItem : public TLockCollectionItem {
  KV_CLASS(TTypesTestItem, TLockCollectionItem)
public:
  using TLockCollectionItem::TLockCollectionItem;
  void SetValue(int32_t AValue) {
    // The setter answers whether the value really changed, so writing the same value again does
    // not report the item as changed.
    if (FLock->GetAccess()->Setter(FValue, AValue)) Changed(false);
  }
  void Assign(TPersistent* Source) override {
    // The class is checked before the cast. The copy goes through SetValue, so it takes the lock
    // and reports a change like any other write; nil and other classes are left to the inherited
    // method.
    if (Source && Source->InheritsFrom(ClassInfo())) SetValue(static_cast<TTypesTestItem*>(Source)->FValue);
    else inherited::Assign(Source);
  }
  int32_t FValue = 0;
};
KV_CLASS_IMPL(TTypesTestItem)

class TTypesTestOwner : public TLockComponent {
  KV_CLASS(TTypesTestOwner, TLockComponent)
public:
  using TLockComponent::TLockComponent;
};
KV_CLASS_IMPL(TTypesTestOwner)

TEST(TypedCollection, OwnerLockItemsAndWalks) {
  TTypesTestOwner* owner = TTypesTestOwner::Create(nullptr);
  int changes = 0;
  // The returned procedure is the handle for taking the callback off again. That must happen
  // before the local counter goes.
  TProc<> counter = owner->Lock()->AddChangeNotification([&] { ++changes; });
  auto* collection = TTypedOwnerComponentCollection<TTypesTestOwner, TTypesTestItem>::CreateEx(owner);
  EXPECT_EQ(collection->GetOwnerComponent(), owner);
  TTypesTestItem* a = collection->Add();
  EXPECT_EQ(a->Index(), 0);
  EXPECT_EQ(a->Lock(), owner->Lock());
  // An Add may report more than once, so the test asks for at least one report. The counter is set
  // back to 0 afterwards so that the next check sees only the SetValue.
  EXPECT_GE(changes, 1);
  changes = 0;
  a->SetValue(5);
  EXPECT_GE(changes, 1);
  collection->Add()->SetValue(6);
  collection->Add()->SetValue(7);
  String backward;
  Ref<IEnumerator<TTypesTestItem*>> e = collection->GetReverseEnumerator();
  while (e->MoveNext()) backward += IntToStr(e->Current()->FValue);
  EXPECT_EQ(backward, "765");
  EXPECT_EQ(collection->Query()->Filter([](TTypesTestItem* const& A) { return A->FValue > 5; })->GetCount(), 2);
  // Index 0 now shows the 7 of the last item, so the values run 7, 6, 7.
  collection->SetItem(0, collection->GetItem(2));
  EXPECT_EQ(collection->GetNoLockItem(0)->FValue, 7);
  EXPECT_THROW(collection->GetItem(3), Exception);
  // The read section was given back: a write from another thread is granted.
  bool granted = false;
  // This covers the GetItem call that raised and the enumerator, which has run to its end but is
  // still referenced. The variable is read after the join, when the thread has finished with it.
  std::thread([&] { granted = owner->Lock()->WriteLock().Assigned(); }).join();
  EXPECT_TRUE(granted);
  collection->Free();
  owner->Lock()->RemoveChangeNotification(counter);
  owner->Free();
}

// Counts the change notifications of a lock while it lives.
class TLockChanges {
public:
  explicit TLockChanges(Ref<IChangeNotifyLock> ALock) : FLock(std::move(ALock)) {
    // The callback captures this object's address, so the object has to stay where it is until its
    // destructor takes the callback off.
    FHandle = FLock->AddChangeNotification([this] { ++FCount; });
  }
  ~TLockChanges() { FLock->RemoveChangeNotification(FHandle); }
  // Returns the count and sets it back to 0, so each call covers the time since the one before.
  int Take() { return std::exchange(FCount, 0); }

private:
  // A counted reference of its own. In the test below the collection is freed before this object
  // goes, and the lock has to be there still for the destructor to remove the callback.
  Ref<IChangeNotifyLock> FLock;
  TProc<> FHandle;
  int FCount = 0;
};

// Collections that know their owner take the owner's lock, or the one given.
TEST(TypedCollection, OwnerCollectionsTakeTheirLock) {
  TTypesTestOwner* component = TTypesTestOwner::Create(nullptr);
  Ref<IChangeNotifyLock> propertyLock(TChangeNotifyLock::Create());
  TTypesTestGroup* property = TTypesTestGroup::Create(nullptr, propertyLock, nullptr);
  Ref<IChangeNotifyLock> given(TChangeNotifyLock::Create());
  using TComponentItems = TTypedOwnerComponentCollection<TTypesTestOwner, TTypesTestItem>;
  using TPropertyItems = TTypedOwnerPropertyCollection<TTypesTestGroup, TTypesTestItem>;
  const struct {
    const char* Name;
    // Returns the common base class, so that rows with differently typed collections fit in one
    // table. The typed owner is checked inside, where the exact type is still known.
    std::function<TLockCollection*()> Make;
    TPersistent* Owner;
    Ref<IChangeNotifyLock> Lock; // nil: a lock of its own
  } cases[] = {
      {"component, its lock",
       [&] {
         TComponentItems* c = TComponentItems::CreateEx(component);
         EXPECT_EQ(c->GetOwnerComponent(), component);
         return c;
       },
       component, component->Lock()},
      {"component, a given lock",
       [&] {
         TComponentItems* c = TComponentItems::CreateLock(component, given);
         EXPECT_EQ(c->GetOwnerComponent(), component);
         return c;
       },
       component, given},
      {"component, no lock given", [&] { return TComponentItems::CreateLock(component, nullptr); }, component, nullptr},
      {"property, its lock",
       [&] {
         TPropertyItems* c = TPropertyItems::CreateEx(property);
         EXPECT_EQ(c->GetOwnerProperty(), property);
         return c;
       },
       property, propertyLock},
  };
  for (const auto& c : cases) {
    TLockCollection* collection = c.Make();
    EXPECT_EQ(collection->GetOwner(), c.Owner) << c.Name;
    if (c.Lock) EXPECT_EQ(collection->Lock(), c.Lock) << c.Name;
    else EXPECT_TRUE(collection->Lock() && collection->Lock() != component->Lock() && collection->Lock() != given)
        << c.Name;
    // Items share the collection's lock and report their changes on it, and
    // on no other lock.
    TLockChanges onCollection(collection->Lock());
    // Watches those of the three known locks that the collection does not use. When the collection
    // has a lock of its own, that is all three.
    std::vector<std::unique_ptr<TLockChanges>> others;
    for (const Ref<IChangeNotifyLock>& lock : {component->Lock(), propertyLock, given})
      if (lock != collection->Lock()) others.push_back(std::make_unique<TLockChanges>(lock));
    auto* item = static_cast<TTypesTestItem*>(collection->Add());
    EXPECT_EQ(item->Lock(), collection->Lock()) << c.Name;
    // Throws away the reports of the Add, so the next count comes from SetValue alone.
    onCollection.Take();
    item->SetValue(3);
    EXPECT_GE(onCollection.Take(), 1) << c.Name;
    for (auto& other : others) EXPECT_EQ(other->Take(), 0) << c.Name;
    others.clear();
    collection->Free();
  }
  property->Free();
  component->Free();
}

// An item moved to another collection takes that collection's lock; one that
// leaves every collection, or fails to join one, has a lock of its own.
class TTypesMoveCollection;
// The item and its collection name each other as template arguments, which is why the collection
// class is declared ahead.
class TTypesMoveItem : public TTypedCollectionItem<TTypesMoveCollection> {
  KV_CLASS(TTypesMoveItem, TTypedCollectionItem<TTypesMoveCollection>)
public:
  using TTypedCollectionItem<TTypesMoveCollection>::TTypedCollectionItem;
  void SetValue(int32_t AValue) {
    if (FLock->GetAccess()->Setter(FValue, AValue)) Changed(false);
  }
  int32_t FValue = 0;
};
KV_CLASS_IMPL(TTypesMoveItem)

class TTypesMoveCollection : public TTypedCollection<TTypesMoveItem> {
  KV_CLASS(TTypesMoveCollection, TTypedCollection<TTypesMoveItem>)
public:
  using TTypedCollection<TTypesMoveItem>::TTypedCollection;
};
KV_CLASS_IMPL(TTypesMoveCollection)

TEST(TypedCollection, ItemsMoveBetweenCollections) {
  // Two separate locks, so that a change can be traced to the collection it was reported on.
  Ref<IChangeNotifyLock> lockA(TChangeNotifyLock::Create()), lockB(TChangeNotifyLock::Create());
  TTypesMoveCollection* a = TTypesMoveCollection::Create(nullptr, lockA);
  TTypesMoveCollection* b = TTypesMoveCollection::Create(nullptr, lockB);
  TTypedCollection<TTypesTestItem>* foreign = TTypedCollection<TTypesTestItem>::Create();
  TLockChanges changesA(lockA), changesB(lockB);
  const struct {
    const char* Name;
    std::function<void(TTypesMoveItem*)> Move;
    bool Raises;
    TTypesMoveCollection* Collection; // where the item ends
  } cases[] = {
      {"to another collection", [&](TTypesMoveItem* I) { I->SetIntCollection(b); }, false, b},
      {"to none", [&](TTypesMoveItem* I) { I->SetIntCollection(nullptr); }, false, nullptr},
      {"to a collection of another item class", [&](TTypesMoveItem* I) { I->SetCollection(foreign); }, true, nullptr},
  };
  for (const auto& c : cases) {
    // A new item for each row, always starting in a. With the second one that stays behind, a
    // holds one item after every move, also after the one that raises.
    TTypesMoveItem* item = a->Add();
    a->Add(); // stays behind
    changesA.Take();
    changesB.Take();
    if (c.Raises) EXPECT_THROW(c.Move(item), EListError) << c.Name;
    else c.Move(item);
    // A failed move is not undone: by the time the foreign collection refuses the item, it has
    // left a, and it ends in no collection.
    EXPECT_EQ(item->GetIntCollection(), c.Collection) << c.Name;
    EXPECT_EQ(a->Count(), 1) << c.Name;
    EXPECT_EQ(b->Count(), c.Collection == b ? 1 : 0) << c.Name;
    EXPECT_EQ(foreign->Count(), 0) << c.Name;
    EXPECT_GE(changesA.Take(), 1) << c.Name; // the item left a
    EXPECT_EQ(changesB.Take() > 0, c.Collection == b) << c.Name;
    if (c.Collection) {
      EXPECT_EQ(item->Lock(), c.Collection->Lock()) << c.Name;
      EXPECT_EQ(item->Index(), 0) << c.Name;
    } else {
      EXPECT_TRUE(item->Lock() && item->Lock() != lockA && item->Lock() != lockB) << c.Name;
    }
    // Its changes reach only the collection it is in now.
    item->SetValue(7);
    EXPECT_EQ(changesA.Take(), 0) << c.Name;
    EXPECT_EQ(changesB.Take() > 0, c.Collection == b) << c.Name;
    // Takes the item out of b before it is freed, so b is empty again for the next row.
    if (c.Collection == b) item->SetIntCollection(nullptr);
    item->Free();
    a->Clear();
  }
  foreign->Free();
  b->Free();
  a->Free();
}

// The owned persistent answers the component it was given, also where the
// caller knows it only as a persistent.
TEST(TypedOwnedPersistent, AnswersItsOwnerComponent) {
  TTypesTestOwner* given = TTypesTestOwner::Create(nullptr);
  TTypesTestOwner* chainOwner = TTypesTestOwner::Create(nullptr);
  Ref<IChangeNotifyLock> lock(TChangeNotifyLock::Create());
  // The owner component and the owner are given separately. The last row has an owner that is
  // itself a component, but the answer is still nil: it is not searched for up the chain of
  // owners.
  const struct {
    const char* Name;
    TTypesTestOwner* OwnerComponent;
    TPersistent* Owner;
    TComponent* Answer;
  } cases[] = {
      {"owner component, no owner", given, nullptr, given},
      {"owner component below another component", given, chainOwner, given},
      {"no owner component", nullptr, chainOwner, nullptr},
  };
  for (const auto& c : cases) {
    int changes = 0;
    auto* owned = TTypedOwnedPersistent<TTypesTestOwner>::Create(c.OwnerComponent, c.Owner, lock, [&] { ++changes; });
    // Asking through the base class shows that the answer comes from the object and not from the
    // static type of the pointer.
    TBasicPersistent* asBase = owned;
    EXPECT_EQ(asBase->GetOwnerComponent(), c.Answer) << c.Name;
    EXPECT_EQ(owned->GetOwnerComponent(), c.OwnerComponent) << c.Name;
    EXPECT_EQ(owned->GetOwner(), c.Owner) << c.Name;
    EXPECT_EQ(owned->Lock(), lock) << c.Name;
    owned->NotifyProp();
    EXPECT_EQ(changes, 1) << c.Name;
    // The test frees the object itself, before the two components that it refers to.
    owned->Free();
  }
  chainOwner->Free();
  given->Free();
}

// ---------------------------------------------------------------------------
// Lock component

class TTypesTestStarter : public TLockComponent {
  KV_CLASS(TTypesTestStarter, TLockComponent)
public:
  using TLockComponent::TLockComponent;
  // Holds one entry for each start, with the flag it was given, so both the number and the kind of
  // starts can be checked.
  std::vector<bool> Starts;
  // The group is built with the lock of the base class, which exists by then because base classes
  // are constructed before members.
  TOwnedMember<TEnabledPersistent> FGroup{this, FLock, [this] { NotifyProp(); }};
  int Notified = 0;
  // Counts the call and does not pass it on to the inherited method.
  void NotifyProp() override { ++Notified; }

protected:
  // Virtual calls made from a base class constructor do not reach an override. The recorded true
  // therefore shows that the start comes later than the construction of the base classes.
  void CreateStart(bool AFromConstructor) override { Starts.push_back(AFromConstructor); }
};
KV_CLASS_IMPL(TTypesTestStarter)

TEST(LockComponent, StartsOnceAndClosesItsLock) {
  TTypesTestStarter* running = TTypesTestStarter::Create(nullptr);
  EXPECT_EQ(running->Starts, std::vector<bool>{true});
  // A component that has already started does not start again when Loaded is called.
  running->Loaded();
  EXPECT_EQ(running->Starts, std::vector<bool>{true});
  // The owned group shares the lock; its changes reach the component.
  EXPECT_EQ(running->FGroup->Lock(), running->Lock());
  // The group starts out enabled, so false is a real change and gives one notification.
  running->FGroup->SetEnabled(false);
  EXPECT_EQ(running->Notified, 1);

  TTypesTestStarter* loading = nullptr;
  {
    // The scope gives the loading state to the component created inside it, and it ends before the
    // component is used further.
    TComponentCreationScope scope(TComponentState{csLoading});
    loading = TTypesTestStarter::Create(nullptr);
  }
  EXPECT_TRUE(loading->Starts.empty());
  EXPECT_TRUE(loading->IsLoadingInChain());
  // The loading state is taken off before Loaded is called. The start that was put off then
  // happens, with false because it does not come from the constructor.
  loading->ExcludeState(csLoading);
  loading->Loaded();
  EXPECT_EQ(loading->Starts, std::vector<bool>{false});

  TTypesTestStarter* designing = nullptr;
  {
    TComponentCreationScope scope(TComponentState{csDesigning});
    designing = TTypesTestStarter::Create(nullptr);
  }
  // In the designing state the component does not start, neither on creation nor on Loaded.
  designing->Loaded();
  EXPECT_TRUE(designing->Starts.empty());

  // From BeforeDestruction on, other threads are refused the lock.
  Ref<IChangeNotifyLock> lock = running->Lock();
  running->Free();
  // Begins as true, so false afterwards can only have been written by the thread.
  bool granted = true;
  std::thread([&] { granted = lock->WriteLock().Assigned(); }).join();
  EXPECT_FALSE(granted);
  loading->Free();
  designing->Free();
}

TEST(RuntimeDefaults, EveryPublishedClassReadsItsDefaults) {
  // The mismatches come back as texts, so comparing with an empty list makes a failure show them.
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
}

} // namespace
} // namespace Korvane::Testing
