#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "System.Classes.h"
#include "System.KeepAlive.h"
#include "System.Modules.h"
#include "System.Published.h"
#include "System.SysUtils.h"
#include "module/RtlTestPublished.h"
#include "PackageTestSupport.h"
#include "WaitTestSupport.h"

using namespace Korvane;

namespace {

std::vector<String> gLog;

class CategoryAttribute : public TCustomAttribute {
  KV_CLASS(CategoryAttribute, TCustomAttribute)
public:
  explicit CategoryAttribute(String AName) : Name(std::move(AName)) {}
  String Name;
};
KV_CLASS_IMPL(CategoryAttribute)

enum TSpeed : uint8_t { spSlow, spNormal, spFast };
enum TOption : uint8_t { opAutoStart, opLoop, opMute };
using TOptions = TSet<TOption, 8>;
KV_PUBLISHED_TYPE(TSpeed) { Published.Names({"spSlow", "spNormal", "spFast"}); }
KV_PUBLISHED_TYPE(TOption) { Published.Names({"opAutoStart", "opLoop", "opMute"}); }

// A property group: a persistent sub-object that belongs to its component and
// is only ever assigned into.
class TPenGroup : public TPersistent {
  KV_CLASS(TPenGroup, TPersistent)
public:
  void Assign(TPersistent* Source) override {
    if (auto* pen = dynamic_cast<TPenGroup*>(Source)) {
      FWidth = pen->FWidth;
      FStyle = pen->FStyle;
    } else {
      inherited::Assign(Source);
    }
  }
  int32_t FWidth = 1;
  String FStyle = "solid";
};
KV_CLASS_IMPL(TPenGroup)
KV_PUBLISHED(TPenGroup) {
  Published.Property("Width", &TPenGroup::FWidth).Default(1).Property("Style", &TPenGroup::FStyle);
}

class TChannel : public TCollectionItem {
  KV_CLASS(TChannel, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  void Assign(TPersistent* Source) override {
    if (auto* c = dynamic_cast<TChannel*>(Source)) FGain = c->FGain;
    else inherited::Assign(Source);
  }
  String GetDisplayName() const override { return "Channel" + IntToStr(ID()); }
  double FGain = 1.0;
};
KV_CLASS_IMPL(TChannel)
KV_PUBLISHED(TChannel) { Published.Property("Gain", &TChannel::FGain).Default(1.0); }

// Records what it is told, so tests see the notifications and their order.
class TChannels : public TOwnedCollection {
  KV_CLASS(TChannels, TOwnedCollection)
public:
  explicit TChannels(TPersistent* AOwner) : TOwnedCollection(AOwner, ClassOf<TChannel>()) {}

protected:
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
    static const char* names[] = {"added", "extracting", "deleting"};
    gLog.push_back(String(names[Action]) + " " + Item->ClassName() + " " + IntToStr(Item->ID()));
  }
  void Update(TCollectionItem* Item) override { gLog.push_back(Item ? "update " + IntToStr(Item->ID()) : "update all"); }
};
KV_CLASS_IMPL(TChannels)

// The test component: published properties of every kind.
class TTestComp : public TComponent {
  KV_CLASS(TTestComp, TComponent)
public:
  explicit TTestComp(TComponent* AOwner) : TComponent(AOwner), FStateAtCreation(ComponentState()) {
    FPen = TPenGroup::Create();
    FChannels = TChannels::Create(this);
  }
  ~TTestComp() override {
    gLog.push_back("destroy " + Name());
    FreeAndNil(FChannels);
    FreeAndNil(FPen);
  }

  int32_t GetCount() const { return FCount; }
  void SetCount(int32_t AValue) { FCount = AValue; }
  TPenGroup* GetPen() const { return FPen; }
  void SetPen(TPenGroup* AValue) { FPen->Assign(AValue); }
  TChannels* GetChannels() const { return FChannels; }
  void SetChannels(TChannels* AValue) { FChannels->Assign(AValue); }
  TTestComp* GetBuddy() const { return FBuddy; }
  void SetBuddy(TTestComp* AValue) {
    if (FBuddy) FBuddy->RemoveFreeNotification(this);
    FBuddy = AValue;
    if (FBuddy) FBuddy->FreeNotification(this);
  }
  void Start(int32_t ASpeed) { FStarted = ASpeed; }
  bool Started(int32_t AAtLeast) const { return FStarted >= AAtLeast; }
  void Fire() {
    if (FOnChange) FOnChange(this);
  }

  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    gLog.push_back(Name() + (Operation == opInsert ? " insert " : " remove ") + AComponent->Name() +
                   (dynamic_cast<TTestComp*>(AComponent) ? "" : " (partial)"));
    if (Operation == opRemove && AComponent == FBuddy) FBuddy = nullptr;
  }

  TComponentState FStateAtCreation;
  int32_t FStarted = 0;

private:
  bool IsCaptionStored() const { return FCaption != "auto"; }

  int32_t FCount = 5;
  int64_t FTotal = -1;
  uint16_t FPort = 8080;
  double FRate = 44100.0;
  float FGain = 0.5f;
  TSpeed FSpeed = spNormal;
  TOptions FOptions{opAutoStart, opLoop};
  bool FActive = true;
  String FCaption = "auto";
  TTestComp* FBuddy = nullptr;
  TNotifyEvent FOnChange;
  TPenGroup* FPen = nullptr;
  TChannels* FChannels = nullptr;
};
KV_CLASS_IMPL(TTestComp)
KV_PUBLISHED(TTestComp) {
  Published.Attr<CategoryAttribute>("Test")
      .Property("Count", &TTestComp::GetCount, &TTestComp::SetCount).Default(5).Limits(0, 100)
      .Property("Total", &TTestComp::FTotal).Default(-1)
      .Property("Port", &TTestComp::FPort).Default(8080)
      .Property("Rate", &TTestComp::FRate).Default(44100.0)
      .Property("Gain", &TTestComp::FGain).Default(0.5f)
      .Property("Speed", &TTestComp::FSpeed).Default(spNormal).Attr<CategoryAttribute>("Behavior")
      .Property("Options", &TTestComp::FOptions).Default({opAutoStart, opLoop})
      .Property("Active", &TTestComp::FActive).Default(true)
      .Property("Caption", &TTestComp::FCaption).Stored(&TTestComp::IsCaptionStored)
      .Property("Buddy", &TTestComp::FBuddy, &TTestComp::SetBuddy).Default(nullptr)
      .Property("OnChange", &TTestComp::FOnChange).Default(nullptr)
      .Property("Pen", &TTestComp::GetPen, &TTestComp::SetPen)
      .Property("Channels", &TTestComp::GetChannels, &TTestComp::SetChannels)
      .Method("Start", &TTestComp::Start, {"ASpeed"})
      .Method("Started", &TTestComp::Started, {"AAtLeast"});
}

// A descendant that changes one default and adds a property.
class TFastComp : public TTestComp {
  KV_CLASS(TFastComp, TTestComp)
public:
  explicit TFastComp(TComponent* AOwner) : TTestComp(AOwner) { SetCount(9); }
  int32_t FExtra = 0;
};
KV_CLASS_IMPL(TFastComp)
KV_PUBLISHED(TFastComp) {
  Published.Property("Extra", &TFastComp::FExtra).Default(0).Property("Count", &TTestComp::GetCount, &TTestComp::SetCount).Default(9);
}

struct ComponentTest : ::testing::Test {
  void SetUp() override { gLog.clear(); }
  void TearDown() override { gLog.clear(); }
};

TTestComp* NewComp(TComponent* AOwner, const String& AName) {
  TTestComp* c = TTestComp::Create(AOwner);
  c->SetName(AName);
  return c;
}

// ---------------------------------------------------------------------------
// Published properties of a component

TEST_F(ComponentTest, PublishedPropertiesOfEveryKind) {
  std::vector<String> names;
  for (auto* p : GetPublishedProperties(ClassOf<TFastComp>())) names.push_back(p->Name());
  EXPECT_EQ(names, (std::vector<String>{"Name", "Tag", "Count", "Total", "Port", "Rate", "Gain", "Speed", "Options",
                                        "Active", "Caption", "Buddy", "OnChange", "Pen", "Channels", "Extra"}));
  struct TCase {
    const char* Name;
    TTypeKind Kind;
    const char* Text;
  } cases[] = {{"Name", tkUString, "One"},     {"Tag", tkInt64, "0"},
               {"Count", tkInteger, "5"},      {"Total", tkInt64, "-1"},
               {"Port", tkInteger, "8080"},    {"Rate", tkFloat, "44100"},
               {"Gain", tkFloat, "0.5"},       {"Speed", tkEnumeration, "spNormal"},
               {"Options", tkSet, "[opAutoStart,opLoop]"}, {"Active", tkEnumeration, "True"},
               {"Caption", tkUString, "auto"}, {"Buddy", tkClass, "(empty)"},
               {"OnChange", tkMethod, "(empty)"}};
  TTestComp* comp = NewComp(nullptr, "One");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPublishedProperty* p = FindPublishedProperty(comp->ClassType(), c.Name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PropType()->Kind(), c.Kind);
    EXPECT_EQ(p->GetValue(comp).ToString(), c.Text);
  }
  // Property groups and collections are objects of their own classes.
  const TPublishedProperty* pen = FindPublishedProperty(comp->ClassType(), "Pen");
  EXPECT_EQ(pen->PropType()->ClassType(), ClassOf<TPenGroup>());
  EXPECT_EQ(pen->GetValue(comp).AsObject(), comp->GetPen());
  EXPECT_EQ(FindPublishedProperty(comp->ClassType(), "Channels")->PropType()->ClassType(), ClassOf<TChannels>());
  comp->Free();
}

TEST_F(ComponentTest, WritingPropertiesOfEveryKind) {
  TTestComp* comp = NewComp(nullptr, "One");
  TTestComp* other = NewComp(nullptr, "Other");
  auto prop = [&](const char* AName) { return FindPublishedProperty(comp->ClassType(), AName); };
  const std::pair<const char*, const char*> texts[] = {{"Count", "7"},       {"Total", "-123456789012"},
                                                       {"Port", "80"},       {"Rate", "8000"},
                                                       {"Gain", "0.25"},     {"Speed", "spFast"},
                                                       {"Options", "[opMute]"}, {"Active", "False"},
                                                       {"Caption", "hello"}, {"Name", "Renamed"}};
  for (auto [name, text] : texts) {
    SCOPED_TRACE(name);
    prop(name)->SetFromString(comp, text);
    EXPECT_EQ(prop(name)->GetValue(comp).ToString(), text);
    EXPECT_FALSE(prop(name)->IsDefault(comp));
  }
  EXPECT_EQ(comp->Name(), "Renamed"); // through SetName

  prop("Buddy")->SetValue(comp, TValue::From(other));
  EXPECT_EQ(comp->GetBuddy(), other);
  int fired = 0;
  struct TSink : TObject {
    int* Count;
    void Changed(TObject*) { ++*Count; }
  } sink;
  sink.Count = &fired;
  prop("OnChange")->SetValue(comp, TValue::From(TNotifyEvent(&sink, &TSink::Changed)));
  comp->Fire();
  EXPECT_EQ(fired, 1);

  // A property group is assigned into, never replaced.
  TPenGroup* pen = TPenGroup::Create();
  pen->FWidth = 4;
  TPenGroup* held = comp->GetPen();
  prop("Pen")->SetValue(comp, TValue::From(pen));
  EXPECT_EQ(comp->GetPen(), held);
  EXPECT_EQ(held->FWidth, 4);
  EXPECT_EQ(FindPublishedProperty(held->ClassType(), "Width")->GetValue(held).AsInteger(), 4);
  pen->Free();

  EXPECT_THROW(prop("Name")->SetFromString(comp, "1abc"), EComponentError);
  other->Free();
  EXPECT_EQ(comp->GetBuddy(), nullptr); // told by free notification
  comp->Free();
}

TEST_F(ComponentTest, DefaultsAndStoredRules) {
  TFastComp* fast = TFastComp::Create(nullptr);
  const TPublishedProperty* count = FindPublishedProperty(fast->ClassType(), "Count");
  EXPECT_EQ(count->Default().AsInteger(), 9); // the descendant's
  EXPECT_TRUE(count->IsDefault(fast));
  EXPECT_FALSE(FindPublishedProperty(ClassOf<TTestComp>(), "Count")->IsDefault(fast));
  const TPublishedProperty* name = FindPublishedProperty(fast->ClassType(), "Name");
  EXPECT_FALSE(name->IsStored(fast));
  const TPublishedProperty* caption = FindPublishedProperty(fast->ClassType(), "Caption");
  EXPECT_FALSE(caption->IsStored(fast));
  caption->SetFromString(fast, "mine");
  EXPECT_TRUE(caption->IsStored(fast));
  EXPECT_EQ(FindPublishedProperty(ClassOf<TTestComp>(), "Count")->ApplyLimits(500), 100);
  EXPECT_EQ(count->ApplyLimits(500), 500); // the redeclaration carries no limits
  fast->Free();
}

TEST_F(ComponentTest, AttributesOnTheClassAreInherited) {
  EXPECT_EQ(GetClassAttribute<CategoryAttribute>(ClassOf<TFastComp>(), true)->Name, "Test");
  EXPECT_FALSE(HasClassAttribute<CategoryAttribute>(ClassOf<TFastComp>(), false));
  EXPECT_EQ(FindPublishedProperty(ClassOf<TFastComp>(), "Speed")->GetAttribute<CategoryAttribute>()->Name, "Behavior");
}

TEST_F(ComponentTest, MethodsInvokedByName) {
  TTestComp* comp = NewComp(nullptr, "One");
  FindPublishedMethod(ClassOf<TFastComp>(), "Start")->Invoke(comp, {TValue::From(3)});
  EXPECT_EQ(comp->FStarted, 3);
  const TPublishedMethod* started = FindPublishedMethod(ClassOf<TTestComp>(), "STARTED");
  EXPECT_TRUE(started->Invoke(comp, {TValue::From(2)}).AsBoolean());
  EXPECT_FALSE(started->Invoke(comp, {TValue::From(4)}).AsBoolean());
  comp->Free();
}

// Every registered class that can be made parameterless or with an owner
// reads each published property's declared default when new.
TEST_F(ComponentTest, EveryRegisteredClassReadsItsDeclaredDefaults) {
  int32_t checked = 0;
  EXPECT_EQ(FindDefaultMismatches(&checked), std::vector<String>{});
  EXPECT_GT(checked, 20);
}

// The check itself: a class whose initialiser disagrees with its declared default is reported.
class TWrongDefault : public TComponent {
  KV_CLASS(TWrongDefault, TComponent)
public:
  using TComponent::TComponent;
  int32_t FSize = 3;
};
KV_CLASS_IMPL(TWrongDefault)

TEST_F(ComponentTest, DefaultCheckReportsADisagreement) {
  struct TBlock : detail::TPublishedRegistration {
    TBlock()
        : TPublishedRegistration(ClassOf<TWrongDefault>(), [](TPublishedClass& AInfo) {
            TPublisher<TWrongDefault> p(AInfo);
            p.Property("Size", &TWrongDefault::FSize).Default(4);
          }) {}
  };
  {
    TBlock block;
    EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{"TWrongDefault.Size reads 3, declared 4"});
  }
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
}

// ---------------------------------------------------------------------------
// Ownership, names and notifications

TEST_F(ComponentTest, OwnerListsAndFreesItsComponents) {
  TTestComp* owner = NewComp(nullptr, "Owner");
  TTestComp* a = NewComp(owner, "A");
  TTestComp* b = NewComp(owner, "B");
  TTestComp* c = NewComp(owner, "C");
  ASSERT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(1), b);
  EXPECT_EQ(c->ComponentIndex(), 2);
  EXPECT_EQ(owner->FindComponent("b"), b);
  EXPECT_EQ(owner->FindComponent(""), nullptr);
  EXPECT_THROW(owner->Components(3), EListError);
  EXPECT_EQ(a->Owner(), owner);
  EXPECT_EQ(a->GetOwner(), owner);

  c->SetComponentIndex(-5);
  EXPECT_EQ(owner->Components(0), c);
  c->SetComponentIndex(99);
  EXPECT_EQ(c->ComponentIndex(), 2);

  gLog.clear();
  owner->Free();
  // The owner's own destructor body first, then the owned ones, the last first.
  EXPECT_EQ(gLog, (std::vector<String>{"destroy Owner", "destroy C", "destroy B", "destroy A"}));
}

// The change hook hears each change of a name or an owner once it is made,
// and each destructor's end; refused and unchanged names tell nothing.
std::vector<String> gChanges;

void LogChange(TComponent* AComponent, TComponentChange AChange) {
  const String name = AComponent->Name().empty() ? String("?") : AComponent->Name();
  switch (AChange) {
  case ccRenamed: gChanges.push_back("renamed " + name); break;
  case ccOwnerChanged:
    gChanges.push_back("owner " + name + " " + (AComponent->Owner() ? AComponent->Owner()->Name() : String("nil")));
    break;
  case ccDestroyed: gChanges.push_back("gone " + name); break;
  }
}

TEST_F(ComponentTest, TheChangeHookHearsEveryNameAndOwnerChangeAndEachDestructor) {
  TTestComp* root = NewComp(nullptr, "Root");
  TTestComp* other = NewComp(nullptr, "Other");
  gChanges.clear();
  const TComponentChangeHook previous = SetComponentChangeHook(&LogChange);
  EXPECT_EQ(GetComponentChangeHook(), &LogChange);
  TTestComp* a = TTestComp::Create(root);
  a->SetName("A");
  a->SetName("A");
  EXPECT_THROW(a->SetName("1A"), EComponentError);
  TTestComp* b = NewComp(root, "B");
  TTestComp* lone = NewComp(nullptr, "b");
  EXPECT_THROW(root->InsertComponent(lone), EComponentError); // refused: stays where it was
  lone->Free();
  other->InsertComponent(a);
  root->RemoveComponent(b);
  b->Free();
  other->Free();
  EXPECT_EQ(gChanges, (std::vector<String>{"owner ? Root", "renamed A", "owner ? Root", "renamed B", "renamed b", "gone b",
                                           "owner A nil", "owner A Other", "owner B nil", "gone B", "owner A nil",
                                           "gone A", "gone Other"}));
  EXPECT_EQ(SetComponentChangeHook(previous), &LogChange);
  root->Free();
}

TEST_F(ComponentTest, NamesFollowThePlatformRules) {
  TTestComp* owner = NewComp(nullptr, "Owner");
  TTestComp* a = NewComp(owner, "A");
  TTestComp* b = NewComp(owner, "B");
  for (const char* bad : {"1x", "a b", "x-y", "ä"}) {
    SCOPED_TRACE(bad);
    try {
      a->SetName(bad);
      ADD_FAILURE() << "accepted";
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message(), "'" + String(bad) + "' is not a valid component name");
    }
  }
  try {
    b->SetName("a");
    ADD_FAILURE() << "accepted a duplicate";
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "A component named a already exists");
  }
  EXPECT_EQ(b->Name(), "B");
  a->SetName("_a1"); // valid
  a->SetName("_A1"); // only the case changes: allowed
  b->SetName("");    // empty names never clash
  NewComp(owner, "");
  EXPECT_EQ(a->GetNamePath(), "_A1");
  owner->Free();
}

// Many siblings (an owner past the size where it indexes names): the same
// rules as for a few, through renames, removals, moves between owners and
// names differing in case only; and an owner emptied and filled again.
TEST_F(ComponentTest, NamesStayUniqueAmongManySiblings) {
  constexpr int32_t Count = 10000;
  // Plain components: the test component logs every notification.
  auto make = [](TComponent* AOwner, const String& AName) {
    TComponent* c = TComponent::Create(AOwner);
    c->SetName(AName);
    return c;
  };
  TComponent* owner = make(nullptr, "Owner");
  std::vector<TComponent*> kids;
  for (int32_t i = 0; i < Count; ++i) kids.push_back(make(owner, "C" + IntToStr(i)));
  auto refused = [](TComponent* AComponent, const String& AName) {
    try {
      AComponent->SetName(AName);
    } catch (const EComponentError& e) {
      return e.Message() == "A component named " + AName + " already exists";
    }
    return false;
  };
  for (int32_t i : {0, 1, 31, 32, 4711, Count - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(owner->FindComponent("c" + IntToStr(i)), kids[size_t(i)]);
    EXPECT_TRUE(refused(kids[size_t(Count - 1 - i)], "c" + IntToStr(i)));
  }
  EXPECT_EQ(owner->FindComponent("C" + IntToStr(Count)), nullptr);
  EXPECT_EQ(kids[0]->Name(), "C0");

  kids[5]->SetName("Renamed"); // its old name is free, the new one taken
  EXPECT_EQ(owner->FindComponent("C5"), nullptr);
  EXPECT_EQ(owner->FindComponent("RENAMED"), kids[5]);
  EXPECT_TRUE(refused(kids[6], "renamed"));
  kids[6]->SetName("c5");
  EXPECT_EQ(owner->FindComponent("C5"), kids[6]);
  kids[6]->SetName("C5"); // only the case changes: allowed
  EXPECT_EQ(owner->FindComponent("c5"), kids[6]);
  kids[7]->SetName(""); // an empty name is never found
  EXPECT_EQ(owner->FindComponent("C7"), nullptr);
  make(owner, "C7");

  kids[8]->Free(); // a freed component's name is free again
  kids[8] = nullptr;
  EXPECT_EQ(owner->FindComponent("C8"), nullptr);
  TComponent* other = make(nullptr, "Other");
  TComponent* moving = make(other, "c9");
  EXPECT_THROW(owner->InsertComponent(moving), EComponentError); // stays where it was
  EXPECT_EQ(moving->Owner(), other);
  moving->SetName("C8");
  owner->InsertComponent(moving);
  EXPECT_EQ(owner->FindComponent("c8"), moving);
  EXPECT_EQ(other->FindComponent("C8"), nullptr);
  other->InsertComponent(kids[10]); // leaving takes its name along
  EXPECT_EQ(owner->FindComponent("C10"), nullptr);
  EXPECT_EQ(other->FindComponent("c10"), kids[10]);
  other->Free();

  owner->DestroyComponents();
  EXPECT_EQ(owner->ComponentCount(), 0);
  EXPECT_EQ(owner->FindComponent("C1"), nullptr);
  for (int32_t i = 0; i < 40; ++i) make(owner, "D" + IntToStr(i));
  EXPECT_TRUE(refused(owner->Components(0), "d39"));
  EXPECT_EQ(owner->FindComponent("d20"), owner->Components(20));
  owner->Free();
}

// Siblings freed in a shuffled order, in rounds down to a few: after each
// round every one left is found by its name, without case, and every freed
// name is free again (the name index loses or keeps no entry wrongly).
TEST_F(ComponentTest, ShuffledFreeingKeepsEveryOtherNameFound) {
  constexpr int32_t Count = 5000;
  TComponent* owner = TComponent::Create(nullptr);
  std::vector<std::pair<String, TComponent*>> kids;
  for (int32_t i = 0; i < Count; ++i) {
    TComponent* c = TComponent::Create(owner);
    c->SetName("Kid" + IntToStr(i));
    kids.emplace_back(c->Name(), c);
  }
  std::mt19937 random(20261228);
  std::vector<String> freed;
  while (kids.size() > 3) {
    std::shuffle(kids.begin(), kids.end(), random);
    for (size_t n = kids.size() / 2; n > 0; --n) {
      freed.push_back(kids.back().first);
      kids.back().second->Free();
      kids.pop_back();
    }
    SCOPED_TRACE(kids.size());
    for (const auto& [name, c] : kids) ASSERT_EQ(owner->FindComponent(UpperCase(name)), c) << name;
    for (const String& name : freed) ASSERT_EQ(owner->FindComponent(name), nullptr) << name;
  }
  EXPECT_EQ(owner->ComponentCount(), int32_t(kids.size()));
  owner->Free();
}

// A component that leaves keeps its place in the name index until the owner
// next needs it: the newest freed and its place taken again (under its own
// name or another, often at the same address), siblings moved in the order
// after some left, renamed, and freed from the front until the list closes up.
TEST_F(ComponentTest, NamesStayRightWhereFreedSiblingsLeftTheirPlaces) {
  TComponent* owner = TComponent::Create(nullptr);
  auto make = [&](const String& AName) {
    TComponent* c = TComponent::Create(owner);
    c->SetName(AName);
    return c;
  };
  std::vector<TComponent*> kids;
  for (int32_t i = 0; i < 100; ++i) kids.push_back(make("K" + IntToStr(i)));
  auto allFound = [&] {
    for (TComponent* c : kids)
      if (c && owner->FindComponent(UpperCase(c->Name())) != c) return ::testing::AssertionFailure() << c->Name();
    return ::testing::AssertionSuccess();
  };
  for (int32_t round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const String old = kids.back()->Name();
    kids.back()->Free();
    const String name = round % 2 ? old : "N" + IntToStr(round);
    kids.back() = make(name);
    EXPECT_EQ(owner->FindComponent(name), kids.back());
    if (name != old) {
      EXPECT_EQ(owner->FindComponent(old), nullptr);
    }
  }
  kids[99]->Free();
  kids[98]->Free();
  kids.resize(98);
  kids[0]->SetComponentIndex(50);
  kids[60]->SetComponentIndex(0);
  EXPECT_EQ(owner->Components(51), kids[0]); // moved on by the second move
  EXPECT_EQ(owner->Components(0), kids[60]);
  EXPECT_TRUE(allFound());
  kids[0]->SetName("Moved");
  EXPECT_EQ(owner->FindComponent("K0"), nullptr);
  EXPECT_EQ(owner->FindComponent("moved"), kids[0]);
  EXPECT_THROW(kids[1]->SetName("MOVED"), EComponentError);

  // Freed from the front: the list closes up once holes outnumber components.
  for (size_t i = 1; i < 70; ++i) {
    kids[i]->Free();
    kids[i] = nullptr;
    if (i % 10 == 0) {
      ASSERT_TRUE(allFound()) << i;
    }
  }
  EXPECT_EQ(owner->FindComponent("K5"), nullptr);
  EXPECT_EQ(owner->NextFreeName("K"), "K1");
  make("K1");
  EXPECT_EQ(owner->NextFreeName("K"), "K2");
  EXPECT_TRUE(allFound());
  EXPECT_EQ(owner->ComponentCount(), 30);
  owner->Free();
}

TEST_F(ComponentTest, NotificationsReachOwnerAndSiblingsWithTheWholeObject) {
  TTestComp* owner = NewComp(nullptr, "Owner");
  TTestComp* a = NewComp(owner, "A");
  gLog.clear();
  TTestComp* b = TTestComp::Create(owner);
  // The owner hears of the insert once the component is fully constructed,
  // and passes it on to what it owns (the new one included).
  EXPECT_EQ(gLog, (std::vector<String>{" insert ", "A insert ", "Owner insert "})); // the new one has no name yet
  b->SetName("B");
  gLog.clear();
  a->Free();
  EXPECT_EQ(gLog, (std::vector<String>{"destroy A", "B remove A (partial)", "Owner remove A (partial)"}));
  gLog.clear();

  // Moving a component to another owner: the old owner hears opRemove, the new one opInsert.
  TTestComp* other = NewComp(nullptr, "Other");
  other->InsertComponent(b);
  EXPECT_EQ(b->Owner(), other);
  EXPECT_EQ(owner->ComponentCount(), 0);
  EXPECT_EQ(gLog, (std::vector<String>{"B remove B", "Owner remove B", "B insert B", "Other insert B"}));
  // A duplicate name is refused before anything moves.
  TTestComp* b2 = NewComp(owner, "b");
  EXPECT_THROW(other->InsertComponent(b2), EComponentError);
  EXPECT_EQ(b2->Owner(), owner);
  owner->Free();
  other->Free();
}

// Listeners of several kinds among siblings that do not listen: each logs
// "<its name>: insert|remove <the component's name>".
std::vector<String> gHeard;
class TListener : public TComponent {
  KV_CLASS(TListener, TComponent)
public:
  using TComponent::TComponent;

protected: // as overrides usually are
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    gHeard.push_back(Name() + (Operation == opInsert ? ": insert " : ": remove ") + AComponent->Name());
  }
};
KV_CLASS_IMPL(TListener)
// Hears through its parent's override.
class TListenerChild : public TListener {
  KV_CLASS(TListenerChild, TListener)
public:
  using TListener::TListener;
};
KV_CLASS_IMPL(TListenerChild)
template <class T> class TTemplateListener : public TComponent {
  KV_CLASS_INLINE(TTemplateListener, TComponent)
public:
  using TComponent::TComponent;
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    gHeard.push_back(Name() + (Operation == opInsert ? ": insert " : ": remove ") + AComponent->Name() + " " +
                     std::to_string(sizeof(T)));
  }
};
// No class macros of its own: it reports TComponent's class information.
class TMacrolessListener : public TComponent {
public:
  using TComponent::TComponent;
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    gHeard.push_back(Name() + (Operation == opInsert ? ": insert " : ": remove ") + AComponent->Name());
  }
};

TEST_F(ComponentTest, ListenersAmongQuietSiblingsHearEveryInsertAndRemoval) {
  constexpr uint32_t Overrides = TComponent::KV_ClassTraits::OverridesNotification;
  EXPECT_EQ(ClassOf<TComponent>()->Traits(), 0u);
  EXPECT_EQ(ClassOf<TDataModule>()->Traits(), 0u);
  EXPECT_EQ(ClassOf<TListener>()->Traits(), Overrides);
  EXPECT_EQ(ClassOf<TListenerChild>()->Traits(), Overrides);
  EXPECT_EQ(ClassOf<TTemplateListener<double>>()->Traits(), Overrides);

  auto named = [](TComponent* AComponent, const String& AName) {
    AComponent->SetName(AName);
    return AComponent;
  };
  TComponent* owner = named(TComponent::Create(nullptr), "Owner");
  TComponent* elsewhere = named(TComponent::Create(nullptr), "Elsewhere");
  // Quiet siblings around each listener; Holder is quiet but owns a listener.
  for (int32_t i = 0; i < 40; ++i) named(TComponent::Create(owner), "Q" + IntToStr(i));
  named(TListener::Create(owner), "L");
  named(TComponent::Create(owner), "Q40");
  named(TListenerChild::Create(owner), "C");
  named(TTemplateListener<double>::Create(owner), "T");
  TComponent* holder = named(TComponent::Create(owner), "Holder");
  named(TListener::Create(holder), "Inner");
  named(Construct<TMacrolessListener>(owner), "M");
  for (int32_t i = 41; i < 80; ++i) named(TComponent::Create(owner), "Q" + IntToStr(i));
  gHeard.clear();

  // Every listener, in the owner's walk order (last first), for one event.
  auto heard = [](const String& AEvent) {
    return std::vector<String>{"M: " + AEvent, "Inner: " + AEvent, "T: " + AEvent + " 8", "C: " + AEvent,
                               "L: " + AEvent};
  };
  struct TStep {
    const char* What;
    std::function<void()> Do;
    std::vector<String> Expected;
  };
  TComponent* x = nullptr;
  TComponent* y = named(TComponent::Create(elsewhere), "Y");
  const std::vector<TStep> steps = {
      {"created with the owner", [&] { x = TComponent::Create(owner); }, heard("insert ")},
      {"moved in from another owner", [&] { owner->InsertComponent(y); }, heard("insert Y")},
      {"removed without being freed", [&] { owner->RemoveComponent(y); }, heard("remove Y")},
      {"freed", [&] { named(x, "X")->Free(); }, heard("remove X")},
      {"a quiet sibling freed", [&] { owner->FindComponent("Q3")->Free(); }, heard("remove Q3")},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.What);
    gHeard.clear();
    step.Do();
    EXPECT_EQ(gHeard, step.Expected);
  }
  y->Free();

  // A quiet owner of quiet components passes nothing on; once it owns a
  // listener, or its listener leaves, or its last listener goes, it follows.
  TComponent* quiet = named(TComponent::Create(nullptr), "Quiet");
  for (int32_t i = 0; i < 50; ++i) named(TComponent::Create(quiet), "Q" + IntToStr(i));
  TComponent* group = named(TComponent::Create(quiet), "Group"); // quiet until it owns something
  gHeard.clear();
  named(TComponent::Create(quiet), "Z1");
  EXPECT_EQ(gHeard, std::vector<String>{});
  TComponent* late = named(TListener::Create(group), "Late");
  gHeard.clear();
  named(TComponent::Create(quiet), "Z2");
  EXPECT_EQ(gHeard, std::vector<String>{"Late: insert "});
  elsewhere->InsertComponent(late); // leaves Group: quiet again
  gHeard.clear();
  quiet->FindComponent("Z1")->Free();
  EXPECT_EQ(gHeard, std::vector<String>{});
  TComponent* direct = named(TListenerChild::Create(quiet), "Direct");
  gHeard.clear();
  quiet->FindComponent("Z2")->Free();
  EXPECT_EQ(gHeard, std::vector<String>{"Direct: remove Z2"});
  direct->Free();
  gHeard.clear();
  named(TComponent::Create(quiet), "Z3");
  EXPECT_EQ(gHeard, std::vector<String>{});
  // A quiet component subscribed to one elsewhere hears through the owner too.
  quiet->FindComponent("Q7")->FreeNotification(late);
  gHeard.clear();
  named(TComponent::Create(quiet), "Z4")->Free();
  EXPECT_EQ(gHeard, std::vector<String>{});
  late->Free(); // Q7 hears directly and drops it; Late hears nothing of its own going
  quiet->Free();

  gHeard.clear();
  elsewhere->Free();
  owner->Free();
}

// Components put first in one pass stand in the order given, the others after
// them in their old order, whatever holes freed siblings left in the slots:
// their indexes, their names and the listeners' walk order all follow, as
// moving each with SetComponentIndex would leave them.
TEST_F(ComponentTest, ComponentsPutFirstInOnePassStandWhereMovesOneByOneWouldLeaveThem) {
  auto named = [](TComponent* AComponent, const String& AName) {
    AComponent->SetName(AName);
    return AComponent;
  };
  TComponent* owner = named(TComponent::Create(nullptr), "Owner");
  TComponent* elsewhere = named(TComponent::Create(nullptr), "Elsewhere");
  std::vector<TComponent*> model;
  for (int32_t i = 0; i < 100; ++i) {
    if (i == 20) model.push_back(named(TListener::Create(owner), "L1"));
    if (i == 70) model.push_back(named(TListener::Create(owner), "L2"));
    model.push_back(named(TComponent::Create(owner), "Q" + IntToStr(i)));
  }
  // Holes at the front: the slots no longer match the indexes.
  for (int32_t i = 0; i < 10; ++i) {
    owner->FindComponent("Q" + IntToStr(i))->Free();
    model.erase(model.begin());
  }
  TComponent* foreign = named(TComponent::Create(elsewhere), "F");
  TComponent* q50 = owner->FindComponent("Q50");
  TComponent* q12 = owner->FindComponent("Q12");
  TComponent* l1 = owner->FindComponent("L1");
  TComponent* l2 = owner->FindComponent("L2");
  const std::vector<TComponent*> first{q50, l2, foreign, q12, q50, l1};
  std::vector<TComponent*> expected{q50, l2, q12, l1};
  for (TComponent* c : model)
    if (std::find(expected.begin(), expected.end(), c) == expected.end()) expected.push_back(c);

  EXPECT_TRUE(owner->PlaceComponentsFirst(first));
  ASSERT_EQ(owner->ComponentCount(), int32_t(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(owner->Components(int32_t(i)), expected[i]) << i;
    ASSERT_EQ(expected[i]->ComponentIndex(), int32_t(i));
    ASSERT_EQ(owner->FindComponent(UpperCase(expected[i]->Name())), expected[i]);
  }
  EXPECT_EQ(foreign->Owner(), elsewhere);
  // The walk runs last first: L1 now stands after L2.
  gHeard.clear();
  named(TComponent::Create(owner), "New")->Free();
  EXPECT_EQ(gHeard, (std::vector<String>{"L1: insert ", "L2: insert ", "L1: remove New", "L2: remove New"}));
  // Standing already: nothing moves.
  EXPECT_FALSE(owner->PlaceComponentsFirst({q50, l2}));
  EXPECT_EQ(owner->Components(0), q50);
  elsewhere->Free();
  owner->Free();
}

// Many siblings freed one by one in several orders, among them listeners and
// components a watcher elsewhere subscribed to: after every removal the list
// holds the rest in their order (by index, by ComponentIndex, by name), the
// watcher and every remaining listener heard it once, in walk order (last
// first), and the change hook heard it leave and end. With arrivals and moves
// half way, the newcomers stand at the end and the moved ones where they went.
TEST_F(ComponentTest, SiblingsFreedInAnyOrderKeepTheirOrderAndEveryListenerHearsEachOnce) {
  constexpr int32_t Count = 150; // more than a list whose holes are closed at once
  enum TOrder { Oldest, Newest, Shuffled, MiddleOut, EveryOtherThenRest };
  struct TRow {
    const char* What;
    TOrder Order;
    bool MixIn;
  };
  const TRow rows[] = {
      {"oldest first", Oldest, false},
      {"newest first", Newest, false},
      {"shuffled", Shuffled, false},
      {"from the middle outwards", MiddleOut, false},
      {"every other, then the rest", EveryOtherThenRest, false},
      {"oldest first, with arrivals and moves half way", Oldest, true},
      {"shuffled, with arrivals and moves half way", Shuffled, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.What);
    TComponent* owner = TComponent::Create(nullptr);
    owner->SetName("Owner");
    TComponent* watcher = TListener::Create(nullptr);
    watcher->SetName("Watcher");
    std::vector<TComponent*> model; // what the owner's list should hold, in order
    std::set<TComponent*> listeners, watched;
    auto make = [&](int32_t AIndex) {
      const bool listens = AIndex % 10 == 4;
      TComponent* c = listens ? TListener::Create(owner) : TComponent::Create(owner);
      c->SetName((listens ? "L" : "Q") + IntToStr(AIndex));
      if (listens) listeners.insert(c);
      if (AIndex % 7 == 0) {
        c->FreeNotification(watcher);
        watched.insert(c);
      }
      model.push_back(c);
      return c;
    };
    for (int32_t i = 0; i < Count; ++i) make(i);

    std::vector<TComponent*> order = model;
    auto everyOneOnce = [&] {
      std::set<TComponent*> distinct(order.begin(), order.end());
      return distinct.size() == model.size() && order.size() == model.size() &&
             std::all_of(model.begin(), model.end(), [&](TComponent* c) { return distinct.count(c) == 1; });
    };
    switch (row.Order) {
    case Oldest: break;
    case Newest: std::reverse(order.begin(), order.end()); break;
    case Shuffled: std::shuffle(order.begin(), order.end(), std::mt19937(42)); break;
    case MiddleOut:
      order.clear();
      for (int32_t d = 0; d < Count; ++d) {
        const int32_t at = Count / 2 + (d % 2 ? -(d + 1) / 2 : d / 2);
        order.push_back(model[static_cast<size_t>(at)]);
      }
      break;
    case EveryOtherThenRest:
      order.clear();
      for (int32_t i = 0; i < Count; i += 2) order.push_back(model[static_cast<size_t>(i)]);
      for (int32_t i = 1; i < Count; i += 2) order.push_back(model[static_cast<size_t>(i)]);
      break;
    }
    ASSERT_TRUE(everyOneOnce());

    auto listIsModel = [&] {
      ASSERT_EQ(owner->ComponentCount(), static_cast<int32_t>(model.size()));
      for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(owner->Components(static_cast<int32_t>(i)), model[i]) << "at " << i;
        ASSERT_EQ(model[i]->ComponentIndex(), static_cast<int32_t>(i));
      }
      if (!model.empty()) {
        EXPECT_EQ(owner->FindComponent(model.front()->Name()), model.front());
        EXPECT_EQ(owner->FindComponent(model.back()->Name()), model.back());
      }
      EXPECT_THROW(owner->Components(owner->ComponentCount()), EListError);
    };

    const TComponentChangeHook previous = SetComponentChangeHook(&LogChange);
    const size_t halfway = order.size() / 2;
    for (size_t step = 0; step < order.size(); ++step) {
      if (row.MixIn && step == halfway) {
        for (int32_t i = Count; i < Count + 3; ++i) order.push_back(make(i));
        // The newest to the front, the oldest left to the middle.
        TComponent* newest = model.back();
        newest->SetComponentIndex(0);
        model.pop_back();
        model.insert(model.begin(), newest);
        TComponent* oldest = model[1];
        const int32_t middle = static_cast<int32_t>(model.size() / 2);
        oldest->SetComponentIndex(middle);
        model.erase(model.begin() + 1);
        model.insert(model.begin() + middle, oldest);
        listIsModel();
      }
      TComponent* x = order[step];
      const String name = x->Name();
      model.erase(std::find(model.begin(), model.end(), x));
      std::vector<String> expected;
      if (watched.count(x)) expected.push_back("Watcher: remove " + name);
      for (auto it = model.rbegin(); it != model.rend(); ++it)
        if (listeners.count(*it)) expected.push_back((*it)->Name() + ": remove " + name);
      // A later sibling may be made at a freed one's address.
      listeners.erase(x);
      watched.erase(x);
      gHeard.clear();
      gChanges.clear();
      x->Free();
      SCOPED_TRACE("after " + name);
      EXPECT_EQ(gHeard, expected);
      EXPECT_EQ(gChanges, (std::vector<String>{"owner " + name + " nil", "gone " + name}));
      EXPECT_EQ(owner->FindComponent(name), nullptr);
      listIsModel();
      if (::testing::Test::HasFailure()) break;
    }
    SetComponentChangeHook(previous);
    gHeard.clear();
    watcher->Free();
    owner->Free();
    if (::testing::Test::HasFailure()) break;
  }
}

// A listener that, on hearing one sibling go, frees another.
class TFreeingListener : public TListener {
  KV_CLASS(TFreeingListener, TListener)
public:
  using TListener::TListener;
  TComponent* FWhen = nullptr;
  TComponent* FFrees = nullptr;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FWhen && FFrees) std::exchange(FFrees, nullptr)->Free();
  }
};
KV_CLASS_IMPL(TFreeingListener)

// A sibling freed by a listener while the owner tells of another removal:
// the inner walk tells everyone still there of it, the outer one goes on
// with the listeners it has not told yet, each told once.
TEST_F(ComponentTest, ASiblingFreedDuringTheWalkLeavesEveryListenerToldOnce) {
  struct TRow {
    const char* What;
    const char* Frees;
    std::vector<String> Expected;
  };
  const std::vector<TRow> rows = {
      {"a quiet sibling the walk has not reached", "Q20",
       {"L70: remove Q90", "F50: remove Q90", "L70: remove Q20", "F50: remove Q20", "L30: remove Q20",
        "L10: remove Q20", "L30: remove Q90", "L10: remove Q90"}},
      {"a listener the walk has not reached", "L30",
       {"L70: remove Q90", "F50: remove Q90", "L70: remove L30", "F50: remove L30", "L10: remove L30",
        "L10: remove Q90"}},
      {"a listener the walk has passed", "L70",
       {"L70: remove Q90", "F50: remove Q90", "F50: remove L70", "L30: remove L70", "L10: remove L70",
        "L30: remove Q90", "L10: remove Q90"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.What);
    TComponent* owner = TComponent::Create(nullptr);
    std::vector<TComponent*> kept;
    TFreeingListener* freeing = nullptr;
    for (int32_t i = 0; i < 100; ++i) {
      const bool listens = i == 10 || i == 30 || i == 70;
      TComponent* c = i == 50 ? (freeing = TFreeingListener::Create(owner))
                      : listens ? TListener::Create(owner)
                                : TComponent::Create(owner);
      c->SetName((i == 50 ? "F" : listens ? "L" : "Q") + IntToStr(i));
      kept.push_back(c);
    }
    TComponent* gone = owner->FindComponent("Q90");
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(owner->FindComponent(row.Frees), nullptr);
    freeing->FWhen = gone;
    freeing->FFrees = owner->FindComponent(row.Frees);
    std::erase(kept, gone);
    std::erase(kept, freeing->FFrees);
    gHeard.clear();
    gone->Free();
    EXPECT_EQ(gHeard, row.Expected);
    ASSERT_EQ(owner->ComponentCount(), static_cast<int32_t>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(owner->Components(static_cast<int32_t>(i)), kept[i]);
    // And after one more removal, outside any walk.
    kept.front()->Free();
    kept.erase(kept.begin());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->ComponentIndex(), static_cast<int32_t>(i));
    gHeard.clear();
    owner->Free();
  }
}

// A listener that, on hearing the first arrival, puts a listener into a
// quiet group (one the walk may not have reached yet).
class TMakingListener : public TListener {
  KV_CLASS(TMakingListener, TListener)
public:
  using TListener::TListener;
  TComponent* FInto = nullptr;
  TComponent* FPuts = nullptr;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    if (Operation == opInsert && FInto && FPuts) std::exchange(FInto, nullptr)->InsertComponent(std::exchange(FPuts, nullptr));
  }
};
KV_CLASS_IMPL(TMakingListener)

// Listeners at any depth below quiet owners, among many quiet siblings: each
// step tells exactly the listeners that hear it, last first, also a listener
// a quiet group gains or loses meanwhile and one moved in the list; a quiet
// component that watches a listener of the owner lets go of it when that
// listener leaves, as the base of each component would.
TEST_F(ComponentTest, ListenersBelowQuietOwnersHearInListOrderAndQuietWatchersLetGoOfLeavers) {
  auto named = [](TComponent* AComponent, const String& AName) {
    AComponent->SetName(AName);
    return AComponent;
  };
  auto loose = [&](const String& AName) { return named(TComponent::Create(nullptr), AName); };
  TComponent* owner = loose("Owner");
  for (int32_t i = 0; i < 10; ++i) named(TComponent::Create(owner), "Q" + IntToStr(i));
  TComponent* groupLow = named(TComponent::Create(owner), "GroupLow");
  named(TComponent::Create(groupLow), "QL");
  TComponent* l1 = named(TListener::Create(owner), "L1");
  for (int32_t i = 10; i < 20; ++i) named(TComponent::Create(owner), "Q" + IntToStr(i));
  TComponent* deep = named(TComponent::Create(owner), "Deep");
  TComponent* mid = named(TComponent::Create(deep), "Mid");
  named(TComponent::Create(mid), "QM");
  named(TListener::Create(mid), "Leaf");
  auto* maker = static_cast<TMakingListener*>(named(TMakingListener::Create(owner), "Maker"));
  TComponent* shelf = named(TComponent::Create(owner), "Shelf");
  TComponent* holder = named(TComponent::Create(shelf), "Holder");
  TComponent* w = named(TListener::Create(owner), "W");
  named(TComponent::Create(owner), "GroupHigh");
  for (int32_t i = 20; i < 30; ++i) named(TComponent::Create(owner), "Q" + IntToStr(i));
  holder->FreeNotification(w); // a quiet watcher below a quiet owner
  TComponent* far = named(TListener::Create(nullptr), "Far");
  far->FreeNotification(w); // a listener elsewhere keeps watching W
  TComponent* fresh = named(TListener::Create(nullptr), "New");
  maker->FInto = groupLow;
  maker->FPuts = fresh;

  struct TStep {
    const char* What;
    std::function<void()> Do;
    std::vector<String> Expected;
  };
  const std::vector<TStep> steps = {
      {"an arrival; a quiet group the walk has not reached gains a listener meanwhile",
       [&] { owner->InsertComponent(loose("X")); },
       {"W: insert X", "Maker: insert X", "New: insert New", "Leaf: insert X", "L1: insert X", "New: insert X"}},
      {"a quiet sibling freed", [&] { owner->FindComponent("Q5")->Free(); },
       {"W: remove Q5", "Maker: remove Q5", "Leaf: remove Q5", "L1: remove Q5", "New: remove Q5"}},
      {"the listener a quiet component watches leaves", [&] { owner->RemoveComponent(w); },
       {"W: remove W", "Maker: remove W", "Leaf: remove W", "L1: remove W", "New: remove W"}},
      {"the quiet watcher freed: the listener that left is not told", [&] { holder->Free(); }, {}},
      {"the listener that left freed: the listener elsewhere still is", [&] { w->Free(); }, {"Far: remove W"}},
      {"a listener moved to the front is told last", [&] {
         l1->SetComponentIndex(0);
         owner->InsertComponent(loose("Y"));
       },
       {"Maker: insert Y", "Leaf: insert Y", "New: insert Y", "L1: insert Y"}},
      {"the quiet group's listener leaves it", [&] { groupLow->RemoveComponent(fresh); }, {"New: remove New"}},
      {"the group quiet again", [&] { owner->InsertComponent(loose("Z")); },
       {"Maker: insert Z", "Leaf: insert Z", "L1: insert Z"}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.What);
    gHeard.clear();
    step.Do();
    EXPECT_EQ(gHeard, step.Expected);
  }
  gHeard.clear();
  fresh->Free();
  far->Free();
  owner->Free();
}

TEST_F(ComponentTest, FreeNotificationAcrossOwners) {
  TTestComp* left = NewComp(nullptr, "Left");
  TTestComp* right = NewComp(nullptr, "Right");
  TTestComp* x = NewComp(left, "X");
  TTestComp* y = NewComp(right, "Y");
  x->SetBuddy(y);
  EXPECT_TRUE(y->ComponentState().Contains(csFreeNotification));
  gLog.clear();
  right->Free(); // frees Y: X hears it and drops its reference
  EXPECT_EQ(x->GetBuddy(), nullptr);
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "X remove Y"), gLog.end());

  // Unsubscribed: nothing is heard.
  TTestComp* z = NewComp(nullptr, "Z");
  x->SetBuddy(z);
  x->SetBuddy(nullptr);
  gLog.clear();
  z->Free();
  EXPECT_EQ(gLog, std::vector<String>{"destroy Z"});

  // The subscriber going first unsubscribes itself.
  TTestComp* w = NewComp(nullptr, "W");
  x->SetBuddy(w);
  left->Free();
  gLog.clear();
  w->Free();
  EXPECT_EQ(gLog, std::vector<String>{"destroy W"});
}

TEST_F(ComponentTest, DesignStateComesFromTheOwnerBeforeTheConstructorBody) {
  TTestComp* root = NewComp(nullptr, "Root");
  root->SetDesigning(true);
  TTestComp* child = TTestComp::Create(root);
  EXPECT_TRUE(child->FStateAtCreation.Contains(csDesigning));
  TTestComp* grand = TTestComp::Create(child);
  EXPECT_TRUE(grand->ComponentState().Contains(csDesigning));
  root->SetDesigning(false);
  EXPECT_FALSE(grand->ComponentState().Contains(csDesigning));
  root->SetDesigning(true, false);
  EXPECT_FALSE(child->ComponentState().Contains(csDesigning));

  // A creation scope marks new components loading before they are constructed.
  TTestComp* loaded = nullptr;
  {
    TComponentCreationScope scope({csLoading});
    loaded = TTestComp::Create(root);
  }
  EXPECT_TRUE(loaded->FStateAtCreation.Contains(csLoading));
  EXPECT_TRUE(loaded->FStateAtCreation.Contains(csDesigning));
  EXPECT_FALSE(TTestComp::Create(root)->ComponentState().Contains(csLoading));
  loaded->Loaded();
  EXPECT_FALSE(loaded->ComponentState().Contains(csLoading));
  root->Free();
}

TEST_F(ComponentTest, ComponentsAnswerInterfacesWithoutCounting) {
  TTestComp* comp = NewComp(nullptr, "One");
  {
    Ref<IInterface> intf = comp;
    EXPECT_EQ(intf->_AddRef(), -1);
    EXPECT_EQ(intf->_Release(), -1);
    EXPECT_EQ(InterfaceToObject(intf.Get()), comp);
  }
  EXPECT_EQ(comp->Name(), "One"); // still alive: the owner (here the test) frees it
  comp->Free();
  TBasicObject* basic = TBasicObject::Create();
  { Ref<IInterface> intf = basic; }
  basic->Free();
}

TEST_F(ComponentTest, DefaultHooksAndDesignInfo) {
  TComponent* comp = TComponent::Create(nullptr);
  EXPECT_FALSE(comp->HasParent());
  EXPECT_EQ(comp->GetParentComponent(), nullptr);
  int children = 0;
  comp->GetChildren([&](TComponent*) { ++children; }, comp);
  EXPECT_EQ(children, 0);
  comp->SetDesignInfo((20 << 16) | 10);
  EXPECT_EQ(comp->DesignInfo() & 0xFFFF, 10);
  EXPECT_EQ(comp->DesignInfo() >> 16, 20);
  comp->Free();
}

// ---------------------------------------------------------------------------
// Collections

TEST_F(ComponentTest, CollectionAddInsertDeleteMoveAndReports) {
  TTestComp* comp = NewComp(nullptr, "Comp");
  TChannels* channels = comp->GetChannels();
  gLog.clear();
  TCollectionItem* a = channels->Add();
  TCollectionItem* b = channels->Add();
  EXPECT_EQ(gLog, (std::vector<String>{"added TChannel 0", "update all", "added TChannel 1", "update all"}));
  EXPECT_EQ(a->ClassType(), ClassOf<TChannel>());
  EXPECT_EQ(channels->Count(), 2);
  EXPECT_EQ(b->Index(), 1);
  EXPECT_EQ(b->DisplayName(), "Channel1");

  gLog.clear();
  TCollectionItem* c = channels->Insert(0);
  EXPECT_EQ(channels->Items(0), c);
  EXPECT_EQ(c->ID(), 2);
  EXPECT_EQ(gLog, (std::vector<String>{"added TChannel 2", "update all", "update all"}));

  gLog.clear();
  a->SetIndex(2); // [c, b, a]
  EXPECT_EQ(channels->Items(2), a);
  EXPECT_EQ(gLog, std::vector<String>{"update all"});
  EXPECT_THROW(a->SetIndex(3), EListError);
  EXPECT_EQ(channels->Items(2), a);

  gLog.clear();
  channels->Delete(1); // b
  EXPECT_EQ(gLog, (std::vector<String>{"deleting TChannel 1", "extracting TChannel 1", "update all"}));
  EXPECT_EQ(channels->FindItemID(1), nullptr);
  EXPECT_EQ(channels->FindItemID(0), a);
  EXPECT_THROW(channels->Items(2), EListError);

  gLog.clear();
  channels->BeginUpdate();
  channels->Add();
  channels->Add();
  channels->EndUpdate();
  EXPECT_EQ(gLog, (std::vector<String>{"added TChannel 3", "added TChannel 4", "update all"}));
  EXPECT_EQ(channels->Items(0)->GetNamePath(), "Comp.Channels[0]");

  // An item moved to another collection leaves this one.
  TChannels* spare = TChannels::Create(nullptr);
  a->SetCollection(spare);
  EXPECT_EQ(a->Collection(), spare);
  EXPECT_EQ(channels->Count(), 3);
  EXPECT_EQ(a->ID(), 0);
  spare->Free();
  comp->Free();
}

TEST_F(ComponentTest, CollectionAssignCopiesItems) {
  TChannels* source = TChannels::Create(nullptr);
  static_cast<TChannel*>(source->Add())->FGain = 2.0;
  static_cast<TChannel*>(source->Add())->FGain = 3.0;
  TTestComp* comp = NewComp(nullptr, "Comp");
  comp->GetChannels()->Add();
  FindPublishedProperty(comp->ClassType(), "Channels")->SetValue(comp, TValue::From(source));
  TChannels* held = comp->GetChannels();
  ASSERT_EQ(held->Count(), 2);
  EXPECT_EQ(static_cast<TChannel*>(held->Items(1))->FGain, 3.0);
  EXPECT_THROW(held->Assign(comp->GetPen()), EConvertError);
  source->Free();
  comp->Free();
}

// Items deleted from the start, the end and the middle, in turn with items
// added, inserted and moved: the collection keeps its order, each item its
// index and its ID, as a plain list does the same steps.
TEST_F(ComponentTest, CollectionItemsDeletedAnywhereKeepTheirOrderAndIndexes) {
  TChannels* channels = TChannels::Create(nullptr);
  std::vector<TCollectionItem*> model;
  auto check = [&](const String& AStep) {
    SCOPED_TRACE(AStep);
    ASSERT_EQ(channels->Count(), static_cast<int32_t>(model.size()));
    for (int32_t i = 0; i < channels->Count(); ++i) {
      ASSERT_EQ(channels->Items(i), model[static_cast<size_t>(i)]) << i;
      ASSERT_EQ(model[static_cast<size_t>(i)]->Index(), i);
      ASSERT_EQ(channels->FindItemID(model[static_cast<size_t>(i)]->ID()), model[static_cast<size_t>(i)]);
    }
    EXPECT_THROW(channels->Items(channels->Count()), EListError);
    EXPECT_THROW(channels->Items(-1), EListError);
  };
  auto add = [&](int32_t AN) {
    for (int32_t i = 0; i < AN; ++i) model.push_back(channels->Add());
  };
  auto drop = [&](size_t AAt, bool AByDelete) {
    TCollectionItem* item = model[AAt];
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(AAt));
    if (AByDelete) channels->Delete(static_cast<int32_t>(AAt));
    else item->Free();
  };
  add(60); // each round takes six
  for (int round = 0; round < 6; ++round) {
    const String r = IntToStr(round);
    for (int i = 0; i < 7; ++i) drop(0, i % 2 == 0);
    check("from the start " + r);
    for (int i = 0; i < 3; ++i) drop(model.size() - 1, i % 2 == 1);
    check("from the end " + r);
    drop(model.size() / 2, round % 2 == 0);
    drop(model.size() / 3, round % 2 == 1);
    check("from the middle " + r);
    add(5);
    check("added " + r);
    model.insert(model.begin() + 1, channels->Insert(1));
    check("inserted " + r);
    TCollectionItem* moved = model.front();
    model.erase(model.begin());
    model.insert(model.begin() + 3, moved);
    moved->SetIndex(3);
    check("moved " + r);
  }
  while (!model.empty()) drop(0, false);
  check("emptied from the start");
  add(3);
  check("filled again");
  TChannels* copy = TChannels::Create(nullptr);
  copy->Assign(channels);
  EXPECT_EQ(copy->Count(), 3);
  channels->Clear();
  model.clear();
  check("cleared");
  copy->Free();
  channels->Free();
}

// An item of the wrong class is refused, and nothing is left behind.
TEST_F(ComponentTest, CollectionRefusesForeignItems) {
  TChannels* channels = TChannels::Create(nullptr);
  EXPECT_THROW(TCollectionItem::Create(channels), EListError);
  EXPECT_EQ(channels->Count(), 0);
  TCollectionItem* loose = TCollectionItem::Create(nullptr);
  EXPECT_THROW(loose->SetCollection(channels), EListError);
  EXPECT_EQ(loose->Collection(), nullptr);
  loose->Free();
  EXPECT_THROW(TCollection(ClassOf<TComponent>()), EInvalidCast);
  channels->Free();
}

// ---------------------------------------------------------------------------
// Class registry

TEST_F(ComponentTest, ClassRegistryByName) {
  RegisterClasses({ClassOf<TTestComp>(), ClassOf<TFastComp>()});
  EXPECT_EQ(GetClass("ttestcomp"), ClassOf<TTestComp>());
  EXPECT_EQ(FindClass("TFastComp"), ClassOf<TFastComp>());
  EXPECT_EQ(GetClass("TNothing"), nullptr);
  try {
    FindClass("TNothing");
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TNothing not found");
  }
  TObject* made = FindClass("TFastComp")->CreateInstance<TComponent*>(nullptr);
  EXPECT_EQ(made->ClassType(), ClassOf<TFastComp>());
  made->Free();
  UnRegisterClass(ClassOf<TFastComp>());
  EXPECT_EQ(GetClass("TFastComp"), nullptr);
  EXPECT_EQ(GetClassNameBase(ClassOf<TTestComp>()), "TestComp");
  EXPECT_EQ(GetClassNameBase(ClassOf<CategoryAttribute>()), "CategoryAttribute");
}

// An older name stored files use finds the class it stands for, until the
// class is unregistered.
TEST_F(ComponentTest, ClassAliasesFindTheirClass) {
  RegisterClass(ClassOf<TFastComp>());
  RegisterClassAlias(ClassOf<TFastComp>(), "TQuickComp");
  EXPECT_EQ(GetClass("tquickcomp"), ClassOf<TFastComp>());
  EXPECT_EQ(FindClass("TQuickComp"), ClassOf<TFastComp>());
  EXPECT_EQ(GetClass("TFastComp"), ClassOf<TFastComp>());
  RegisterClassAlias(ClassOf<TTestComp>(), "TQuickComp"); // the alias now names another class
  EXPECT_EQ(GetClass("TQuickComp"), ClassOf<TTestComp>());
  RegisterClassAlias(ClassOf<TFastComp>(), "TQuickComp");
  EXPECT_EQ(GetClass("TQuickComp"), ClassOf<TFastComp>());
  UnRegisterClass(ClassOf<TFastComp>());
  EXPECT_EQ(GetClass("TQuickComp"), nullptr);
  EXPECT_EQ(GetClass("TFastComp"), nullptr);
  EXPECT_THROW(FindClass("TQuickComp"), EClassNotFound);
}

// The name base of a class of that name.
String ClassNameBase(const char* AName) {
  const TClassInfo info(AName, nullptr, {});
  return GetClassNameBase(&info);
}

TEST(ClassRegistry, ANameBaseDropsTheTAndALibraryPrefix) {
  const std::pair<const char*, const char*> cases[] = {
      {"TWYSignalGen", "SignalGen"}, {"TWYLowPass", "LowPass"}, {"TPXClockGen", "ClockGen"},
      {"TQBAnd", "And"},             {"TButton", "Button"},      {"TTimer", "Timer"},
      {"TTest", "Test"},             {"TABCDEF", "CDEF"},        {"TAB", "AB"},
      {"Tx", "Tx"},                  {"Thing", "Thing"},         {"ns::TWYLogger", "Logger"},
  };
  for (const auto& [name, base] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ClassNameBase(name), base);
  }
}

// The program's own class of the name the test package also registers.
class TModuleComp : public TComponent {
  KV_CLASS(TModuleComp, TComponent)
public:
  using TComponent::TComponent;
};
KV_CLASS_IMPL(TModuleComp)

int CountNamed(const std::vector<TClass>& AClasses, const String& AName) {
  return static_cast<int>(std::count_if(AClasses.begin(), AClasses.end(), [&](TClass c) { return c->ClassName() == AName; }));
}

// Loads the registry tests' package APath, registers its class and checks
// what it published and registered (the program's TModuleComp registered,
// ABefore classes of that name published without it), runs AWhileLoaded and
// unloads the package: everything of it goes, and so does its mapping.
void LoadCheckAndUnloadPublishingPackage(const String& APath, int ABefore, const std::function<void()>& AWhileLoaded = {}) {
  using RtlTestPublished::TModuleMode;
  HMODULE package = LoadPackage(APath);
  reinterpret_cast<void (*)()>(GetProcAddress(package, "RtlTestPublished_Register"))();
  TClass cls = FindClass("TModuleComp");
  EXPECT_NE(cls, ClassOf<TModuleComp>()); // the package's shadows the program's
  if (cls != ClassOf<TModuleComp>()) {
    EXPECT_EQ(cls->Module(), package);
    EXPECT_EQ(CountNamed(GetPublishedClasses(), "TModuleComp"), ABefore + 1);
    EXPECT_TRUE(HasClassAttribute<TCustomAttribute>(cls, false));
    EXPECT_NE(GetTypeAttribute<TCustomAttribute>(TypeInfo<TModuleMode>()), nullptr);
    EXPECT_EQ(GetEnumName(TypeInfo<TModuleMode>(), 1), "mmOn");
    TObject* comp = cls->CreateInstance<TComponent*>(nullptr);
    std::vector<String> values;
    for (const TPublishedProperty* p : GetPublishedProperties(cls)) {
      EXPECT_TRUE(!p->HasDefault() || p->IsDefault(comp)) << p->Name();
      values.push_back(p->Name() + "=" + p->GetValue(comp).ToString());
    }
    EXPECT_EQ(values, (std::vector<String>{"Name=", "Tag=0", "Level=3", "Mode=mmOn"}));
    comp->Free();
  }
  if (AWhileLoaded) AWhileLoaded();

  UnloadPackage(package);
  EXPECT_FALSE(IsPackageMapped(APath)) << "the unloaded package stays mapped";
  EXPECT_EQ(GetClass("TModuleComp"), ClassOf<TModuleComp>()); // the program's comes back
  EXPECT_EQ(CountNamed(GetPublishedClasses(), "TModuleComp"), ABefore);
  EXPECT_EQ(GetTypeAttribute<TCustomAttribute>(TypeInfo<TModuleMode>()), nullptr);
}

TEST_F(ComponentTest, RegistrationsOfAPackageVanishWhenItIsUnloaded) {
  using RtlTestPublished::TModuleMode;
  RegisterClass(ClassOf<TModuleComp>());
  EXPECT_EQ(GetTypeAttribute<TCustomAttribute>(TypeInfo<TModuleMode>()), nullptr);
  const int before = CountNamed(GetPublishedClasses(), "TModuleComp");

  const String path = TestPackagePath("RtlTestPublished.so");
  // Loaded, unloaded and loaded again: the second load publishes and
  // registers as the first.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    LoadCheckAndUnloadPublishingPackage(path, before);
  }
  UnRegisterClass(ClassOf<TModuleComp>());
  EXPECT_EQ(GetClass("TModuleComp"), nullptr);
}

// A library the package needs, which defines a function the package defines
// as well (as libraries built from common inline code do), stays loaded as a
// package of its own past the package's unloading. Mapped together with the
// package, the library's call bound to the package's definition, and the
// dynamic loader kept the package mapped as long as the library: the second
// load found that mapping, ran none of its start-up code and left the package
// with nothing published.
TEST_F(ComponentTest, APackageLoadedAgainWhileALibraryItNeedsStaysPublishesAsTheFirstTime) {
  using RtlTestPublished::TModuleMode;
  RegisterClass(ClassOf<TModuleComp>());
  const int before = CountNamed(GetPublishedClasses(), "TModuleComp");
  const String path = TestPackagePath("RtlTestBoundPublished.so"), library = TestPackagePath("RtlTestBoundB.so");
  HMODULE held = 0;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    LoadCheckAndUnloadPublishingPackage(path, before, [&] {
      if (!held) held = LoadPackage(library);
    });
  }
  ASSERT_NE(held, 0u);
  EXPECT_TRUE(IsPackageMapped(library));
  UnloadPackage(held);
  EXPECT_FALSE(IsPackageMapped(library));
  UnRegisterClass(ClassOf<TModuleComp>());
  EXPECT_EQ(GetClass("TModuleComp"), nullptr);
}

// A library unmapped without the unload procedures (a plain dlopen here, a
// package's dependency in the IDE) leaves its entry behind; a copy of the
// same file loaded next takes the same range, so the entry's class address is
// mapped again, by another file that registered nothing: the name is gone.
TEST_F(ComponentTest, AClassWhoseRangeAnotherLibraryTookIsNotFound) {
  RegisterClass(ClassOf<TModuleComp>());
  const String path = TestPackagePath("RtlTestPublished.so");
  const std::filesystem::path copy = std::filesystem::temp_directory_path() / ("RtlTestPublishedCopy" +
                                      std::to_string(getpid()) + ".so");
  std::filesystem::copy_file(path.c_str(), copy, std::filesystem::copy_options::overwrite_existing);
  void* first = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(first, nullptr) << dlerror();
  reinterpret_cast<void (*)()>(dlsym(first, "RtlTestPublished_Register"))();
  const TClass stale = GetClass("TModuleComp");
  ASSERT_NE(stale, ClassOf<TModuleComp>());
  dlclose(first);
  void* second = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(second, nullptr) << dlerror();
  const TAddressHome home = AddressHome(stale);
  EXPECT_EQ(GetClass("TModuleComp"), ClassOf<TModuleComp>()) << "the stale class now lies in " << home.File;
  dlclose(second);
  std::filesystem::remove(copy);
  UnRegisterClass(ClassOf<TModuleComp>());
  EXPECT_EQ(GetClass("TModuleComp"), nullptr);
}

// Readers on another thread while a package comes and goes: the registry's
// own state stays consistent (the TSan build checks the locking).
TEST_F(ComponentTest, LookupsWhileAPackageIsLoadedAndUnloaded) {
  const String path = TestPackagePath("RtlTestPublished.so");
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      EXPECT_NE(FindPublishedProperty(ClassOf<TFastComp>(), "Count"), nullptr);
      EXPECT_GE(GetPublishedClasses().size(), 1u);
      EXPECT_EQ(GetClass("TNothingHere"), nullptr);
      EXPECT_EQ(GetTypeAttribute<TCustomAttribute>(TypeInfo<TSpeed>()), nullptr);
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 5; ++i) {
    HMODULE package = LoadPackage(path);
    reinterpret_cast<void (*)()>(GetProcAddress(package, "RtlTestPublished_Register"))();
    EXPECT_NE(GetClass("TModuleComp"), nullptr);
    UnloadPackage(package);
  }
  const bool read = KVWaitUntil([&] { return reads.load() >= 10; });
  done = true;
  reader.join();
  ASSERT_TRUE(read) << "the reader made " << reads.load() << " look-ups";
  EXPECT_EQ(GetClass("TModuleComp"), nullptr);
}

// ---------------------------------------------------------------------------
// Data modules.

// An owner that logs what it hears; a data module's events log around it.
class TModuleOwner : public TComponent {
  KV_CLASS(TModuleOwner, TComponent)
public:
  using TComponent::TComponent;
  std::vector<String> Log;
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    // (On removal the component is part-destroyed: compare names, not classes.)
    if (AComponent->Name() == "Module") Log.push_back(Operation == opInsert ? "insert" : "remove");
  }
  void ModuleCreated(TObject* ASender) {
    auto* m = static_cast<TDataModule*>(ASender);
    Log.push_back("create " + std::to_string(m->ComponentCount()));
  }
  void ModuleDestroying(TObject* ASender) {
    auto* m = static_cast<TDataModule*>(ASender);
    Log.push_back("destroy " + std::to_string(m->ComponentCount()) +
                  (m->ComponentState().Contains(csDestroying) ? " destroying" : ""));
  }
};
KV_CLASS_IMPL(TModuleOwner)

// OnCreate is set by the module's own constructor, as a designed module's is.
class TEventModule : public TDataModule {
  KV_CLASS(TEventModule, TDataModule)
public:
  explicit TEventModule(TComponent* AOwner) : TDataModule(AOwner) {
    auto* o = static_cast<TModuleOwner*>(AOwner);
    SetName("Module");
    TComponent::Create(this)->SetName("Inner");
    SetOnCreate(TNotifyEvent(o, &TModuleOwner::ModuleCreated));
    SetOnDestroy(TNotifyEvent(o, &TModuleOwner::ModuleDestroying));
  }
};
KV_CLASS_IMPL(TEventModule)

TEST(DataModules, CreateAfterTheOwnerHearsAndDestroyWhileWhole) {
  auto* owner = TModuleOwner::Create(nullptr);
  auto* m = TEventModule::Create(owner);
  EXPECT_EQ(owner->Log, (std::vector<String>{"insert", "create 1"}));
  owner->Log.clear();
  m->Free();
  EXPECT_EQ(owner->Log, (std::vector<String>{"destroy 1 destroying", "remove"}))
      << "OnDestroy before anything is taken apart";
  // Built without events, and by class (a virtual constructor).
  auto* plain = static_cast<TDataModule*>(TDataModule::ClassInfo()->CreateInstance<TComponent*>(owner));
  EXPECT_EQ(plain->Owner(), owner);
  TDataModule* alone = TDataModule::CreateNew(nullptr);
  EXPECT_EQ(alone->Owner(), nullptr);
  alone->Free();
  owner->Free();
}

// A component's state read on a worker (a processing thread asking whether
// its component is still loading or already going) while the main thread ends
// the loading, marks it updating and destroying: the thread sanitizer tree
// reports a read and a change of the state that are not atomic.
TEST(ComponentState, ReadOnAWorkerWhileTheMainThreadChangesIt) {
  TComponent* c;
  {
    TComponentCreationScope loading(TComponentState{csLoading});
    c = TComponent::Create(nullptr);
  }
  TComponent* child = TComponent::Create(c);
  std::atomic<int64_t> reads{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> sawLoading{false}, sawDestroying{false};
  std::thread worker([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const TComponentState state = child->ComponentState();
      if (state.Contains(csLoading)) sawLoading = true;
      if (state.Contains(csDestroying)) sawDestroying = true;
      static_cast<void>(c->ComponentState().Contains(csLoading));
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // Each change is followed by reads the worker makes after it.
  auto readsAfter = [&] {
    const int64_t mark = reads.load(std::memory_order_relaxed);
    ASSERT_TRUE(KVWaitUntil([&] { return reads.load(std::memory_order_relaxed) > mark + 2; }));
  };
  readsAfter();
  c->Loaded();
  readsAfter();
  child->IncludeState(csUpdating);
  readsAfter();
  child->ExcludeState(csUpdating);
  readsAfter();
  c->Destroying();
  readsAfter();
  stop = true;
  worker.join();
  EXPECT_FALSE(c->ComponentState().Contains(csLoading));
  EXPECT_TRUE(sawDestroying.load());
  EXPECT_FALSE(sawLoading.load()) << "the child was made outside the loading scope";
  c->Free();
}

// A component freed inside a keep-alive scope of its own (a receiver of its
// send freeing it) leaves its owner at once, as a delete would: the owner
// freed before the scope ends, or a look-up by name, finds it no more.
TEST(Components, AComponentFreedInsideItsKeepAliveScopeLeavesItsOwnerAtOnce) {
  TComponent* owner = TComponent::Create(nullptr);
  TComponent* kept = TComponent::Create(owner);
  kept->SetName("Kept");
  TComponent* other = TComponent::Create(owner);
  {
    const TKeepAlive alive(kept);
    kept->Free();
    EXPECT_TRUE(alive.Freed());
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->FindComponent("Kept"), nullptr);
    TComponent* again = TComponent::Create(owner);
    again->SetName("Kept"); // the name is free again
    owner->Free();          // frees the others, not the kept one a second time
  }
  (void)other;
}

} // namespace
