// The component bases: guarded setters of the property groups and items,
// the input/output lock component, the helpers and the binary persistent.
#include "KVComponent.h"
#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.DataProtection.h"
#include "Korvane.Filer.h"
#include "Korvane.Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "DataProtectionTestSupport.h"
#include "JsonTestSupport.h"
#include "PinTestSupport.h"

namespace Korvane {
namespace {

// Counts the change reports that reach the component, so the lock test can see that a setter call
// on either side's lock arrives here.
class TTestIOComponent : public TKVInputOutputLockComponent {
  KV_CLASS_INLINE(TTestIOComponent, TKVInputOutputLockComponent)
public:
  using TKVInputOutputLockComponent::TKVInputOutputLockComponent;
  void NotifyProp() override { ++Notified; }
  int32_t Notified = 0;
};

// Counts the change reports of a lock.
struct TChangeCounter {
  // The callback captures this object's address, so the counter has to stay where it was built for
  // as long as it is registered.
  explicit TChangeCounter(const Ref<IChangeNotifyLock>& ALock) : Lock(ALock) {
    Handle = Lock->AddChangeNotification([this] { ++Count; });
  }
  // Removal needs the same handle that was registered. Left in place, the callback would add to
  // Count after the counter is gone.
  ~TChangeCounter() { Lock->RemoveChangeNotification(Handle); }
  Ref<IChangeNotifyLock> Lock;
  TProc<> Handle;
  int32_t Count = 0;
};

TEST(ComponentBases, DefaultsAgreeWithRegistration) {
  // Comparing with an empty list instead of checking a flag makes a failure print the entries that
  // disagree.
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{}) << "a stored wire names a pin by its name";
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
  // The three functions of a row belong together: LockOf and SetNew cast the object without a
  // check to the type that Make created.
  struct TCase {
    const char* Name;
    TFunc<TObject*> Make;
    // The lock is fetched per row because the collection point is cast to its own class, while the
    // other rows share the TLockPersistent cast.
    TFunc<TObject*, Ref<IChangeNotifyLock>> LockOf;
    TProc<TObject*> SetNew;
  };
  auto persistentLock = [](TObject* o) { return static_cast<TLockPersistent*>(o)->Lock(); };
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
      // The inner scope ends the counter before FreeObject, so the notification is removed while
      // the object still exists.
      TChangeCounter counter(c.LockOf(object));
      c.SetNew(object);
      EXPECT_EQ(counter.Count, 1);
      // The count runs on over both calls: a setter that also reported an unchanged value would
      // bring it to 2 here.
      c.SetNew(object);
      EXPECT_EQ(counter.Count, 1);
    }
    FreeObject(object);
  }
}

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
  // The qualified call skips virtual dispatch and returns the base class's text, which an item
  // without a name has to show as well.
  EXPECT_EQ(unnamed, item->TCollectionItem::GetDisplayName());
  item->SetName("Left");
  item->SetName("Left");
  // Two calls with the same name give one invalidation, because the second changes nothing.
  EXPECT_EQ(item->Invalidated, 1);
  EXPECT_EQ(item->GetDisplayName(), "Left");
  FreeObject(item);
}

TEST(ComponentBases, CollectionPointDisplaysBothCoordinates) {
  TKVCollectionPoint* point = TKVCollectionPoint::Create(nullptr);
  point->SetX(1.5f);
  point->SetY(2.0f);
  // Both values are exact in single precision, so no stray digits appear, and 2.0 is written
  // without a decimal part.
  EXPECT_EQ(point->GetDisplayName(), "(1.5,2)");
  point->SetX(0.1f); // widened from single precision, 15 digits
  EXPECT_EQ(point->GetDisplayName(), "(0.100000001490116,2)");
  FreeObject(point);
}

TEST(ComponentBases, InputOutputComponentPairsItsLocks) {
  TTestIOComponent* component = TTestIOComponent::Create(nullptr);
  ASSERT_NE(component->InputLock().Get(), component->OutputLock().Get());
  // The cast gives null when the main lock is not a pair, and the assertion below then stops the
  // test before the pointer is used.
  auto* paired = dynamic_cast<TPairedLock*>(component->Lock()->GetAccess());
  ASSERT_NE(paired, nullptr);
  EXPECT_EQ(paired->LockA().Get(), component->InputLock().Get());
  EXPECT_EQ(paired->LockB().Get(), component->OutputLock().Get());

  // A change of either side reaches the component.
  bool value = false;
  // Each call is a real change of the shared variable: false to true through the output side, then
  // true to false through the input side. The check below sets only a lower bound, so additional
  // reports are allowed.
  component->OutputLock()->GetAccess()->Setter(value, true);
  component->InputLock()->GetAccess()->Setter(value, false);
  EXPECT_GE(component->Notified, 2);

  // The main lock holds both sides: another thread gets neither while it is held,
  // and the input side is free while only the output side is held.
  {
    Ref<ILockSection> main = component->Lock()->WriteLock();
    ASSERT_TRUE(main);
    // Without this the other thread would wait for a lock held here while this thread waits in
    // join, and neither would go on.
    component->Lock()->GetAccess()->Close(); // refuse other threads at once instead of waiting
    // Both start as true, so only a refused lock can turn them false.
    bool input = true, output = true;
    std::thread other([&] {
      input = bool(component->InputLock()->WriteLock());
      output = bool(component->OutputLock()->WriteLock());
    });
    // The join has to come before the results are read, and it keeps the captured locals alive
    // until the thread has finished.
    other.join();
    EXPECT_FALSE(input);
    EXPECT_FALSE(output);
  }
  FreeObject(component);

  // A fresh component is used because the main lock of the first one was closed.
  TTestIOComponent* second = TTestIOComponent::Create(nullptr);
  {
    Ref<ILockSection> output = second->OutputLock()->WriteLock();
    bool input = false;
    // The section is a temporary, so the other thread gives the input lock back as soon as the
    // result has been stored.
    std::thread other([&] { input = bool(second->InputLock()->WriteLock()); });
    other.join();
    EXPECT_TRUE(input);
  }
  FreeObject(second);
}

TEST(ComponentBases, MinMaxClampsOnlyUnderTheCondition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    double Value, Min, Max;
    bool Condition;
    double Expected;
  };
  // The rows with Min above Max settle the order of the tests: the lower bound is checked first
  // and ends the matter. In 5..2 the value 3 is below 5 and becomes 5, without then being cut to
  // 2; 7 is not below 5 but above 2, so it becomes 2. A NaN becomes Min.
  const TCase cases[] = {
      {-1, 0, 10, true, 0}, {11, 0, 10, true, 10}, {nan, 0, 10, true, 0}, {5, 0, 10, true, 5},
      {-1, 0, 10, false, -1}, {11, 0, 10, false, 11}, {1, 5, 2, true, 5}, {3, 5, 2, true, 5}, {7, 5, 2, true, 2},
  };
  for (const TCase& c : cases) {
    double v = c.Value;
    EXPECT_EQ(KVMinMax(v, c.Min, c.Max, c.Condition), c.Expected) << c.Value << " in " << c.Min << ".." << c.Max;
    // The argument is changed in place as well as returned, so both results are checked.
    EXPECT_EQ(v, c.Expected);
  }
  // NaN is unequal to itself, so this case cannot be a row of the table, which compares with
  // EXPECT_EQ.
  double untouched = nan;
  KVMinMax(untouched, 0, 10, false);
  EXPECT_TRUE(std::isnan(untouched));
}

TEST(ComponentBases, RectAndColourHelpers) {
  // Halves round to the even neighbour: 1.5 and 2.5 both give 2, while 3.5 and 4.5 both give 4.
  // Rounding halves up would give 3 and 5 for the second and fourth values.
  EXPECT_EQ(KVMakeRect(1.5f, 2.5f, 3.5f, 4.5f), (TRect{2, 2, 4, 4}));
  // The same rule holds below zero, where -0.5 gives 0 and -1.5 gives -2. The values 0.49 and 2.51
  // are no ties and go to the nearest integer.
  EXPECT_EQ(KVMakeRect(-0.5f, -1.5f, 0.49f, 2.51f), (TRect{0, -2, 0, 3}));
  // A value whose top byte is zero is already a plain colour and comes back unchanged.
  EXPECT_EQ(KVColorToRGB(0x123456), 0x123456);
  EXPECT_EQ(KVColorToRGB(0), 0);
  // System colour 5 (the window background) and 15 (button face).
  EXPECT_EQ(KVColorToRGB(static_cast<int32_t>(0xFF000005u)), 0xFFFFFF);
  // The top byte marks a system colour, 0xFF above and 0x80 here, and the low byte is its index:
  // 0x0F is 15.
  EXPECT_EQ(KVColorToRGB(static_cast<int32_t>(0x8000000Fu)), 0xF0F0F0);
}

TEST(ComponentBases, BinaryPersistentBytesAndStoredForm) {
  TKVBinaryPersistent* blob = TKVBinaryPersistent::Create();
  // The result tells whether the content changed. A new object holds no bytes, so setting none is
  // no change.
  EXPECT_FALSE(blob->SetBytes({}));
  EXPECT_TRUE(blob->SetBytes({1, 2, 3}));
  EXPECT_FALSE(blob->SetBytes({1, 2, 3}));
  // The length stays at 3 and only the last byte differs, so the contents have to be compared, not
  // just the sizes.
  EXPECT_TRUE(blob->SetBytes({1, 2, 4}));
  EXPECT_EQ(blob->Count(), 3);
  // This turns the content into 9, 2, 4, which the copy is expected to hold after the round trip.
  blob->SetItem(0, 9);
  EXPECT_EQ(blob->GetItem(0), 9);

  Ref<IJsonElement> doc = TJsonSerialize::ToJson(blob);
  EXPECT_NE(doc->ToJson(false).find("\"_Data\""), String::npos);
  TKVBinaryPersistent* copy = TKVBinaryPersistent::Create();
  // The copy starts with a byte of its own to show that reading replaces the content and does not
  // append to it.
  copy->SetBytes({7});
  TJsonSerialize::FromJson(doc.Get(), copy);
  EXPECT_EQ(copy->GetBytes(), (TBytes{9, 2, 4}));

  EXPECT_TRUE(blob->SetBytes({}));
  EXPECT_EQ(blob->Count(), 0);
  FreeObject(blob);
  FreeObject(copy);
}

// A component holding credentials as a property group, for the classic stream.
class TLoginHost : public TLockComponent {
  KV_CLASS(TLoginHost, TLockComponent)
public:
  // The base class is constructed first, so FLock already exists when it is handed to the login,
  // which then works under the host's lock.
  explicit TLoginHost(TComponent* AOwner = nullptr) : TLockComponent(AOwner), FLogin(TKVLogin::Create(this, FLock)) {}
  ~TLoginHost() override { FreeObject(FLogin); }
  TKVLogin* Login() const { return FLogin; }

private:
  TKVLogin* FLogin;
};
KV_CLASS_IMPL(TLoginHost)
KV_PUBLISHED(TLoginHost) { Published.Property("Login", &TLoginHost::Login); }

String LoginJson(TKVLogin* ALogin, TSerializeOptions AOptions = {}) {
  return TJsonSerialize::ToJson(ALogin, AOptions)->ToJson(false);
}
// The caller frees the returned login.
TKVLogin* LoginFromJson(const String& AText) {
  TKVLogin* login = TKVLogin::Create();
  TJsonSerialize::FromJson(TJson::Parse(AText).Get(), login);
  return login;
}
// Frees its objects when the scope ends, also on an exception.
struct TFreeAtEnd {
  std::vector<TObject*> Objects;
  ~TFreeAtEnd() {
    // Objects go in the reverse order of their registration, so a writer or reader is freed before
    // the stream it was created on.
    for (auto it = Objects.rbegin(); it != Objects.rend(); ++it) (*it)->Free();
  }
  // Returns its argument, so that an object can be registered in the same expression that creates
  // it.
  template <class T> T* operator()(T* AObject) {
    Objects.push_back(AObject);
    return AObject;
  }
};
TBytes HostStream(TLoginHost* AHost) {
  TFreeAtEnd owned;
  TBytesStream* stream = owned(TBytesStream::Create());
  // A save can throw, as when the key is refused, and the writer and the stream are then still
  // freed.
  owned(TWriter::Create(stream))->WriteRootComponent(AHost);
  return stream->Bytes();
}
TLoginHost* HostFromStream(const TBytes& ABytes) {
  TFreeAtEnd owned;
  // The inner call runs first, so the stream is registered before the reader and outlives it.
  TReader* reader = owned(TReader::Create(owned(TBytesStream::Create(ABytes))));
  TLoginHost* host = owned(TLoginHost::Create());
  reader->ReadRootComponent(host);
  // This relies on the host being the last object registered, and it comes after the read so that
  // a failed read still frees the host.
  owned.Objects.pop_back(); // the host is the caller's
  return host;
}
// Searches the raw bytes for the characters in sequence, so names and values can be found in a
// binary stream without parsing it.
bool Holds(const TBytes& ABytes, const String& AText) {
  return std::search(ABytes.begin(), ABytes.end(), AText.begin(), AText.end()) != ABytes.end();
}

TEST(ComponentBases, LoginPasswordIsStoredOnlyProtected) {
  TKeyFolderScope keys;
  TKVLogin* login = TKVLogin::Create();
  login->SetUserName("operator");
  // An empty password is not stored at all, not even with the defaults.
  EXPECT_EQ(LoginJson(login, {Defaults}), R"({"TKVLogin":{"UserName":"operator"}})");

  login->SetPassword("s3cret-pass");
  const String text = LoginJson(login);
  ExpectJqAccepts(text);
  EXPECT_NE(text.find("\"operator\""), String::npos);
  EXPECT_EQ(text.find("s3cret-pass"), String::npos);
  EXPECT_NE(text.find("\"Password\":\"pinlace-protected:v1:"), String::npos) << text;
  EXPECT_EQ(LoginJson(login), text); // saved again, the same document
  TKVLogin* read = LoginFromJson(text);
  EXPECT_EQ(read->UserName(), "operator");
  EXPECT_EQ(read->Password(), "s3cret-pass");
  FreeObject(read);
  FreeObject(login);

  TLoginHost* host = TLoginHost::Create();
  host->SetName("Camera");
  host->Login()->SetUserName("operator");
  host->Login()->SetPassword("s3cret-pass");
  const TBytes stream = HostStream(host);
  EXPECT_FALSE(Holds(stream, "s3cret-pass"));
  // The classic stream writes a member of the group under its dotted path, in contrast to the
  // nested object of the JSON form.
  EXPECT_TRUE(Holds(stream, "Login.Password"));
  EXPECT_TRUE(Holds(stream, "pinlace-protected:v1:"));
  TLoginHost* copy = HostFromStream(stream);
  EXPECT_EQ(copy->Login()->UserName(), "operator");
  EXPECT_EQ(copy->Login()->Password(), "s3cret-pass");
  FreeObject(copy);

  // A key that may not be used fails the save instead of writing the password
  // in the clear or dropping it.
  std::filesystem::permissions(keys.KeyFile(), std::filesystem::perms(0644));
  // Mode 0644 lets group and others read the key file, and that is what makes the key unusable.
  // Both stored forms have to fail.
  EXPECT_THROW(HostStream(host), EDataProtectionError);
  EXPECT_THROW(LoginJson(host->Login()), EDataProtectionError);
  FreeObject(host);
}

TEST(ComponentBases, LoginReadsPlainPasswordsAndReportsUnreadableOnes) {
  TKeyFolderScope keys;
  TReportScope reports;
  // Plain values of older diagrams, in both stored forms.
  TKVLogin* plain = LoginFromJson(R"({"TKVLogin":{"UserName":"u","Password":"p"}})");
  EXPECT_EQ(plain->UserName(), "u");
  EXPECT_EQ(plain->Password(), "p");
  FreeObject(plain);
  TBytesStream* text = TBytesStream::Create();
  ObjectTextToBinary("object Camera: TLoginHost\n  Login.UserName = 'u'\n  Login.Password = 'p'\nend\n", text);
  TLoginHost* old = HostFromStream(text->Bytes());
  text->Free();
  EXPECT_EQ(old->Login()->Password(), "p");
  // Reading plain values reports nothing, so the messages counted at the end come from the
  // unreadable ones alone.
  EXPECT_TRUE(reports.Messages().empty());

  // Written under another key: the password stays empty, the rest loads, and
  // the problem is reported once per value without showing it.
  keys.Use("other");
  // Both saved forms have to be made between the two key changes: protected under one key here,
  // then read under the other.
  old->Login()->SetPassword("their-pass");
  const TBytes stream = HostStream(old);
  const String json = LoginJson(old->Login());
  FreeObject(old);
  keys.Use("mine");
  TLoginHost* host = HostFromStream(stream);
  EXPECT_EQ(host->Login()->UserName(), "u");
  EXPECT_EQ(host->Login()->Password(), "");
  FreeObject(host);
  // Tampered: one character of the protected text changed.
  String tampered = json;
  // The prefix is 21 characters long, so an offset of 30 lands on the tenth character after it,
  // within the protected text and not in the marker.
  size_t at = tampered.find("pinlace-protected:v1:") + 30;
  // The replacement depends on the old character, so the text changes even when an A already
  // stands there.
  tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
  for (const String& doc : {json, tampered}) {
    TKVLogin* login = LoginFromJson(doc);
    EXPECT_EQ(login->UserName(), "u");
    EXPECT_EQ(login->Password(), "");
    FreeObject(login);
  }
  const std::vector<std::string> messages = reports.Messages();
  // One message comes from the stream and one from each of the two JSON documents. The assertion
  // guards the indexing below.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(messages[0].starts_with("Property Password at offset ")) << messages[0];
  EXPECT_TRUE(messages[1].starts_with("JSON member $.TKVLogin.Password: the protected value cannot be read"))
      << messages[1];
  // A wrong key and a changed text give the same message, so the report does not tell the two
  // cases apart.
  EXPECT_EQ(messages[2], messages[1]);
  for (const std::string& m : messages) EXPECT_EQ(m.find("their-pass"), std::string::npos);
}

TEST(ComponentBases, ReadOnlyListWalksBothWaysAndOwnsItems) {
  auto* list = TKVReadOnlyObjectList<TKVCollectionPoint>::Create();
  for (int32_t i = 0; i < 3; ++i) {
    TKVCollectionPoint* p = TKVCollectionPoint::Create(nullptr);
    p->SetX(static_cast<float>(i));
    list->Add(p);
  }
  // Joins the X values as digits, so a whole walk can be compared as one string. This stays
  // unambiguous because the values are 0 to 2.
  auto walk = [](Ref<IEnumerator<TKVCollectionPoint*>> e) {
    String s;
    while (e->MoveNext()) s += std::to_string(static_cast<int>(e->Current()->X()));
    return s;
  };
  EXPECT_EQ(walk(list->GetEnumerator()), "012");
  EXPECT_EQ(walk(list->GetReverseEnumerator()), "210");
  // Passing true walks from the end, so the first item of the query is the last one added.
  EXPECT_EQ(list->Query(true)->First()->X(), 2.0f);
  EXPECT_EQ(list->Query(false)->First()->X(), 0.0f);
  EXPECT_EQ(list->GetCountProp(), 3);
  // With three items the valid indexes are 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(list->GetItemProp(3), EArgumentOutOfRangeException);
  FreeObject(list); // frees the points (ASan would report a leak)
}

// Declares no methods of its own: the list only needs an interface through which to hold its
// items.
struct IListedPoint : IInterface {
  KV_GUID(IListedPoint, "{9A0C4E21-6B3D-4F57-8E1A-2C7D5B9F0A13}")
};
class TListedPoint : public TInterfacedObject, public IListedPoint {
  KV_CLASS_INLINE(TListedPoint, TInterfacedObject, IListedPoint)
public:
  explicit TListedPoint(int32_t AValue, int32_t* AFreed) : Value(AValue), Freed(AFreed) {}
  // Counts destructions through a pointer, so the counter has to outlive every item.
  ~TListedPoint() override { ++*Freed; }
  int32_t Value;
  int32_t* Freed;
};

TEST(ComponentBases, InterfacedListsWalkSwapAndHoldTheirItems) {
  // Declared outside the inner scope because the item held by kept dies at the end of that scope
  // and still adds to it.
  int32_t freed = 0;
  {
    Ref<TKVObjectListThread<TListedPoint, IListedPoint>> list =
        TKVObjectListThread<TListedPoint, IListedPoint>::Create();
    Ref<IListedPoint> kept;
    for (int32_t i = 0; i < 4; ++i) {
      Ref<IListedPoint> p(TListedPoint::Create(i, &freed));
      // A second reference to item 1 lets it survive the list. The other items are held by the
      // list alone once p goes out of scope.
      if (i == 1) kept = p;
      list->Add(p);
    }
    auto walk = [](Ref<IEnumerator<TListedPoint*>> e) {
      String s;
      while (e->MoveNext()) s += std::to_string(e->Current()->Value);
      return s;
    };
    EXPECT_EQ(walk(list->GetEnumerator()), "0123");
    EXPECT_EQ(walk(list->GetReverseEnumerator()), "3210");
    EXPECT_EQ(list->Query(true)->First()->Value, 3);
    list->Exchange(0, 3);
    // Only the two ends change places: 0123 becomes 3120.
    EXPECT_EQ(walk(list->GetEnumerator()), "3120");
    EXPECT_EQ(list->GetItem(1)->Value, 1);
    EXPECT_THROW(list->GetItem(4), Exception);
    EXPECT_THROW(list->Exchange(0, 4), Exception);
    // Drops the only lasting reference to the list; the enumerators and queries above were
    // temporaries and are gone by now.
    list = nullptr;
    EXPECT_EQ(freed, 3) << "the list held its items; the one held elsewhere lives on";
    EXPECT_EQ(static_cast<TListedPoint*>(kept.Get())->Value, 1);
  }
  // The item kept from the list was freed when kept went out of scope, which makes up the fourth.
  EXPECT_EQ(freed, 4);
}

// A value list answers its items from the two virtuals alone.
class TSquares : public TKVVirtualInterfacedObjectList<int32_t> {
  KV_CLASS_INLINE(TSquares, TKVVirtualInterfacedObjectList<int32_t>)
public:
  int32_t GetCount() override { return 4; }
  // With a count of 4 the items are 0, 1, 4 and 9, computed on request and stored nowhere.
  int32_t GetItem(int32_t AIndex) override { return AIndex * AIndex; }
};

TEST(ComponentBases, VirtualListWalksThroughItsVirtuals) {
  Ref<TSquares> squares = TSquares::Create();
  std::vector<int32_t> forward, backward;
  // MoveNext runs before the first Current, as the enumerator starts ahead of the first item.
  for (auto e = squares->GetEnumerator(); e->MoveNext();) forward.push_back(e->Current());
  for (auto e = squares->GetReverseEnumerator(); e->MoveNext();) backward.push_back(e->Current());
  EXPECT_EQ(forward, (std::vector<int32_t>{0, 1, 4, 9}));
  EXPECT_EQ(backward, (std::vector<int32_t>{9, 4, 1, 0}));
  EXPECT_EQ(squares->Query(true)->First(), 9);
}

TEST(ComponentBases, CategoriesAreToolboxCategories) {
  // The checks work on the class information alone, so no category object is created.
  EXPECT_TRUE(TFiltersToolbarCategory::ClassInfo()->InheritsFrom(TClassCategory::ClassInfo()));
  EXPECT_TRUE(TSlaveToolbarCategory::ClassInfo()->InheritsFrom(TClassCategory::ClassInfo()));
  EXPECT_EQ(TWavoryMathToolbarCategory::ClassInfo()->ClassName(), "TWavoryMathToolbarCategory");
}

TEST(ComponentBases, LanguageIdentifier) {
  TKVLanguage fixed(0x0407u);
  EXPECT_EQ(fixed.ID(), 0x0407u);
  // The name is given in the language itself, Deutsch for 0x0407, and not in the language of the
  // running system.
  EXPECT_EQ(fixed.LocalizedName(), "Deutsch");
  uint32_t current = 0x0409;
  TKVLanguage live(TFunc<uint32_t>([&] { return current; }));
  // Changed after construction to show that the function is asked when ID is called: a value taken
  // in the constructor would still be 0x0409.
  current = 0x040C;
  EXPECT_EQ(live.ID(), 0x040Cu);
}

} // namespace
} // namespace Korvane
