// The component bases: guarded setters of the property groups and items,
// the input/output lock component, the helpers and the binary persistent.
#include "KVComponent.h"
#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace Korvane {
namespace {

// Counts the calls of NotifyProp, through which the component hears of changes on its locks.
class TTestIOComponent : public TKVInputOutputLockComponent {
  KV_CLASS_INLINE(TTestIOComponent, TKVInputOutputLockComponent)
public:
  using TKVInputOutputLockComponent::TKVInputOutputLockComponent;
  void NotifyProp() override { ++Notified; }
  int32_t Notified = 0;
};

// Counts the change reports of a lock.
struct TChangeCounter {
  explicit TChangeCounter(const Ref<IChangeNotifyLock>& ALock) : Lock(ALock) {
    // The callback captures this, so the counter must not be moved or copied while registered. The
    // handle is kept because removal needs the same one.
    Handle = Lock->AddChangeNotification([this] { ++Count; });
  }
  ~TChangeCounter() { Lock->RemoveChangeNotification(Handle); }
  Ref<IChangeNotifyLock> Lock;
  TProc<> Handle;
  int32_t Count = 0;
};

// An empty list means that no registered default differs from what a new object holds. The two
// pumping classes are checked by value as well, since they start with different values for the
// same properties.
TEST(ComponentBases, DefaultsAgreeWithRegistration) {
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  TKVMasterPumping* plain = TKVMasterPumping::Create();
  TKVDefaultEnabledMasterPumping* enabled = TKVDefaultEnabledMasterPumping::Create();
  EXPECT_FALSE(plain->Enabled());
  EXPECT_EQ(plain->Priority(), 0u);
  EXPECT_TRUE(enabled->Enabled());
  EXPECT_EQ(enabled->Priority(), 10u);
  FreeObject(plain);
  FreeObject(enabled);
}

// A setter reports exactly one change for a new value and none for the same value.
TEST(ComponentBases, SettersReportOnlyChanges) {
  // The function fields hide the concrete class, so one loop can serve objects that share no base
  // with a Lock method; the collection point therefore brings its own LockOf.
  struct TCase {
    const char* Name;
    TFunc<TObject*> Make;
    TFunc<TObject*, Ref<IChangeNotifyLock>> LockOf;
    TProc<TObject*> SetNew;
  };
  auto persistentLock = [](TObject* o) { return static_cast<TLockPersistent*>(o)->Lock(); };
  // Each SetNew has to differ from the value the object starts with, otherwise the first call
  // would report nothing and the count of 1 would fail.
  const TCase cases[] = {
      {"integer point X", [] { return (TObject*)TKVIntegerPointProperty::Create(); }, persistentLock,
       [](TObject* o) { static_cast<TKVIntegerPointProperty*>(o)->SetX(3); }},
      {"float point Y", [] { return (TObject*)TKVFloatPointProperty::Create(); }, persistentLock,
       [](TObject* o) { static_cast<TKVFloatPointProperty*>(o)->SetY(1.5f); }},
      {"visibility", [] { return (TObject*)TKVOptionalVisibilityProperty::Create(); }, persistentLock,
       [](TObject* o) { static_cast<TKVOptionalVisibilityProperty*>(o)->SetVisible(false); }},
      {"login user", [] { return (TObject*)TKVLogin::Create(); }, persistentLock,
       [](TObject* o) { static_cast<TKVLogin*>(o)->SetUserName("ann"); }},
      {"collection point X", [] { return (TObject*)TKVCollectionPoint::Create(nullptr); },
       [](TObject* o) { return static_cast<TKVCollectionPoint*>(o)->Lock(); },
       [](TObject* o) { static_cast<TKVCollectionPoint*>(o)->SetX(2.0f); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObject* object = c.Make();
    {
      // Lives in an inner scope so that it unregisters from the lock before the object is freed.
      TChangeCounter counter(c.LockOf(object));
      c.SetNew(object);
      EXPECT_EQ(counter.Count, 1);
      // Same value again: the count has to stay at 1.
      c.SetNew(object);
      EXPECT_EQ(counter.Count, 1);
    }
    FreeObject(object);
  }
}

// Counts invalidations, which a real item would use to refresh what it draws.
class TTestNamedItem : public TKVNamedCollectionItem {
  KV_CLASS_INLINE(TTestNamedItem, TKVNamedCollectionItem)
public:
  using TKVNamedCollectionItem::TKVNamedCollectionItem;
  void InvalidateItem() override { ++Invalidated; }
  int32_t Invalidated = 0;
};

TEST(ComponentBases, NamedItemInvalidatesOnNameChangeAndDisplaysDefault) {
  TTestNamedItem* item = TTestNamedItem::Create(nullptr);
  const String unnamed = item->GetDisplayName();
  // The qualified call skips the virtual override and gives the base text, which an item without a
  // name has to show as well.
  EXPECT_EQ(unnamed, item->TCollectionItem::GetDisplayName());
  item->SetName("Left");
  item->SetName("Left");
  // The second SetName passes the same name and must not invalidate again.
  EXPECT_EQ(item->Invalidated, 1);
  EXPECT_EQ(item->GetDisplayName(), "Left");
  FreeObject(item);
}

TEST(ComponentBases, CollectionPointDisplaysBothCoordinates) {
  TKVCollectionPoint* point = TKVCollectionPoint::Create(nullptr);
  point->SetX(1.5f);
  point->SetY(2.0f);
  // Trailing zeros are dropped, so 2.0 is shown as 2.
  EXPECT_EQ(point->GetDisplayName(), "(1.5,2)");
  point->SetX(0.1f); // widened from single precision, 15 digits
  EXPECT_EQ(point->GetDisplayName(), "(0.100000001490116,2)");
  FreeObject(point);
}

// The component has an input lock and an output lock, and its main lock is a pair of the two.
// Changes are followed upwards from either side to NotifyProp, and locking is followed downwards
// from the main lock to both sides.
TEST(ComponentBases, InputOutputComponentPairsItsLocks) {
  TTestIOComponent* component = TTestIOComponent::Create(nullptr);
  ASSERT_NE(component->InputLock().Get(), component->OutputLock().Get());
  auto* paired = dynamic_cast<TPairedLock*>(component->Lock()->GetAccess());
  ASSERT_NE(paired, nullptr);
  EXPECT_EQ(paired->LockA().Get(), component->InputLock().Get());
  EXPECT_EQ(paired->LockB().Get(), component->OutputLock().Get());

  // A change of either side reaches the component.
  bool value = false;
  // The output side turns the value from false to true and the input side turns it back, so each
  // call is a real change.
  component->OutputLock()->GetAccess()->Setter(value, true);
  component->InputLock()->GetAccess()->Setter(value, false);
  // A lower bound, as the test does not fix how many notifications one change may cause.
  EXPECT_GE(component->Notified, 2);

  // The main lock holds both sides: another thread gets neither while it is held,
  // and the input side is free while only the output side is held.
  {
    Ref<ILockSection> main = component->Lock()->WriteLock();
    ASSERT_TRUE(main);
    component->Lock()->GetAccess()->Close(); // refuse other threads at once instead of waiting
    // Both start as true, so a false afterwards must have been written by the other thread.
    bool input = true, output = true;
    std::thread other([&] {
      input = bool(component->InputLock()->WriteLock());
      output = bool(component->OutputLock()->WriteLock());
    });
    // Joined while main is still in scope, so both attempts are made against a held lock.
    other.join();
    EXPECT_FALSE(input);
    EXPECT_FALSE(output);
  }
  FreeObject(component);

  // A new component, because Close was called on the lock of the first one.
  TTestIOComponent* second = TTestIOComponent::Create(nullptr);
  {
    Ref<ILockSection> output = second->OutputLock()->WriteLock();
    bool input = false;
    std::thread other([&] { input = bool(second->InputLock()->WriteLock()); });
    other.join();
    EXPECT_TRUE(input);
  }
  FreeObject(second);
}

// The value is passed by reference, so the result is both returned and stored in the argument; the
// loop checks each.
TEST(ComponentBases, MinMaxClampsOnlyUnderTheCondition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    double Value, Min, Max;
    bool Condition;
    double Expected;
  };
  // NaN becomes the minimum. With the inverted range 5..2 the lower limit wins: 1 and 3 become 5
  // and are not cut down to 2 afterwards, while 7 is not below 5 and becomes 2.
  const TCase cases[] = {
      {-1, 0, 10, true, 0}, {11, 0, 10, true, 10}, {nan, 0, 10, true, 0}, {5, 0, 10, true, 5},
      {-1, 0, 10, false, -1}, {11, 0, 10, false, 11}, {1, 5, 2, true, 5}, {3, 5, 2, true, 5}, {7, 5, 2, true, 2},
  };
  for (const TCase& c : cases) {
    double v = c.Value;
    EXPECT_EQ(KVMinMax(v, c.Min, c.Max, c.Condition), c.Expected) << c.Value << " in " << c.Min << ".." << c.Max;
    EXPECT_EQ(v, c.Expected);
  }
  // Tested apart from the table because NaN compares unequal even to itself.
  double untouched = nan;
  KVMinMax(untouched, 0, 10, false);
  EXPECT_TRUE(std::isnan(untouched));
}

TEST(ComponentBases, RectAndColourHelpers) {
  // Halves go to the even neighbour: 1.5 and 2.5 both become 2, 3.5 and 4.5 both become 4. In the
  // next case -0.5 becomes 0 and -1.5 becomes -2.
  EXPECT_EQ(KVMakeRect(1.5f, 2.5f, 3.5f, 4.5f), (TRect{2, 2, 4, 4}));
  EXPECT_EQ(KVMakeRect(-0.5f, -1.5f, 0.49f, 2.51f), (TRect{0, -2, 0, 3}));
  EXPECT_EQ(KVColorToRGB(0x123456), 0x123456);
  EXPECT_EQ(KVColorToRGB(0), 0);
  // System colour 5 (the window background) and 15 (button face).
  EXPECT_EQ(KVColorToRGB(static_cast<int32_t>(0xFF000005u)), 0xFFFFFF);
  EXPECT_EQ(KVColorToRGB(static_cast<int32_t>(0x8000000Fu)), 0xF0F0F0);
}

TEST(ComponentBases, BinaryPersistentBytesAndStoredForm) {
  TKVBinaryPersistent* blob = TKVBinaryPersistent::Create();
  // SetBytes tells whether the content changed, so setting an empty array on an empty object gives
  // false. A change of one byte at equal length counts as well.
  EXPECT_FALSE(blob->SetBytes({}));
  EXPECT_TRUE(blob->SetBytes({1, 2, 3}));
  EXPECT_FALSE(blob->SetBytes({1, 2, 3}));
  EXPECT_TRUE(blob->SetBytes({1, 2, 4}));
  EXPECT_EQ(blob->Count(), 3);
  blob->SetItem(0, 9);
  EXPECT_EQ(blob->GetItem(0), 9);

  Ref<IJsonElement> doc = TJsonSerialize::ToJson(blob);
  EXPECT_NE(doc->ToJson(false).find("\"_Data\""), String::npos);
  TKVBinaryPersistent* copy = TKVBinaryPersistent::Create();
  // Filled beforehand so the read has to replace the old content, not append to it: the result is
  // 9, 2, 4.
  copy->SetBytes({7});
  TJsonSerialize::FromJson(doc.Get(), copy);
  EXPECT_EQ(copy->GetBytes(), (TBytes{9, 2, 4}));

  EXPECT_TRUE(blob->SetBytes({}));
  EXPECT_EQ(blob->Count(), 0);
  FreeObject(blob);
  FreeObject(copy);
}

TEST(ComponentBases, LoginNeverWritesThePasswordInTheClear) {
  TKVLogin* login = TKVLogin::Create();
  login->SetUserName("operator");
  login->SetPassword("s3cret-pass");
  const String text = TJsonSerialize::ToJson(login)->ToJson(false);
  EXPECT_NE(text.find("operator"), String::npos);
  // Checks only that the plain text is absent; the stored form of the password is left open.
  EXPECT_EQ(text.find("s3cret-pass"), String::npos);

  // A plain value found in a stored document is still read.
  TKVLogin* read = TKVLogin::Create();
  TJsonSerialize::FromJson(TJson::Parse("{\"TKVLogin\":{\"UserName\":\"u\",\"Password\":\"p\"}}").Get(), read);
  EXPECT_EQ(read->UserName(), "u");
  EXPECT_EQ(read->Password(), "p");
  FreeObject(login);
  FreeObject(read);
}

TEST(ComponentBases, ReadOnlyListWalksBothWaysAndOwnsItems) {
  auto* list = TKVReadOnlyObjectList<TKVCollectionPoint>::Create();
  for (int32_t i = 0; i < 3; ++i) {
    TKVCollectionPoint* p = TKVCollectionPoint::Create(nullptr);
    // X equals the index, so the text made by walk shows the order of the visit.
    p->SetX(static_cast<float>(i));
    list->Add(p);
  }
  auto walk = [](Ref<IEnumerator<TKVCollectionPoint*>> e) {
    String s;
    while (e->MoveNext()) s += std::to_string(static_cast<int>(e->Current()->X()));
    return s;
  };
  EXPECT_EQ(walk(list->GetEnumerator()), "012");
  EXPECT_EQ(walk(list->GetReverseEnumerator()), "210");
  // Query(true) runs backwards, so its first item is the last one added.
  EXPECT_EQ(list->Query(true)->First()->X(), 2.0f);
  EXPECT_EQ(list->Query(false)->First()->X(), 0.0f);
  EXPECT_EQ(list->GetCountProp(), 3);
  EXPECT_THROW(list->GetItemProp(3), EArgumentOutOfRangeException);
  FreeObject(list); // frees the points (ASan would report a leak)
}

TEST(ComponentBases, CategoriesAreToolboxCategories) {
  EXPECT_TRUE(TFiltersToolbarCategory::ClassInfo()->InheritsFrom(TClassCategory::ClassInfo()));
  EXPECT_TRUE(TSlaveToolbarCategory::ClassInfo()->InheritsFrom(TClassCategory::ClassInfo()));
  EXPECT_EQ(TWavoryMathToolbarCategory::ClassInfo()->ClassName(), "TWavoryMathToolbarCategory");
}

TEST(ComponentBases, LanguageIdentifier) {
  TKVLanguage fixed(0x0407u);
  EXPECT_EQ(fixed.ID(), 0x0407u);
  EXPECT_EQ(fixed.LocalizedName(), "Deutsch");
  uint32_t current = 0x0409;
  TKVLanguage live(TFunc<uint32_t>([&] { return current; }));
  // The language made from a function asks it on each call of ID, so a change after construction
  // is seen.
  current = 0x040C;
  EXPECT_EQ(live.ID(), 0x040Cu);
}

} // namespace
} // namespace Korvane
