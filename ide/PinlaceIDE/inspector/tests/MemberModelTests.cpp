// The member model: which members a selection shows, sub-members, names,
// binding questions and the designer notifications turned into queued work.
#include "InspectorTestClasses.h"

#include "Korvane.MemberAttributeAccess.h"
#include "Korvane.PersistentCollectionEditors.h"

using namespace Korvane;
using namespace Korvane::InspectorTest;

namespace {

// Records every question the members ask of the pin binding manager.
class TCountingBindings : public TInspectorBindingService {
public:
  TCountingBindings() : FOld(SetInspectorBindingService(this)) {}
  ~TCountingBindings() override { SetInspectorBindingService(FOld); }
  bool HasAvailableBindings(const TPublishedProperty* P, bool R, bool W, bool F) override {
    return Ask(P ? P->Name() : "?", "property", R, W, F);
  }
  bool HasAvailableBindings(const TTypeInfo* T, bool R, bool W, bool F) override {
    return Ask(T ? String(T->Name()) : "nil", "type", R, W, F);
  }
  bool HasAvailableBindings(const TPublishedMethod* M, bool R, bool W, bool F) override {
    return Ask(M ? M->Name() : "?", "method", R, W, F);
  }
  bool AddBinding(TObject* O, const String& ASavePath, const String& AName, const String& AFullName,
                  const Ref<IRZRegisteredBinding>&, TRZBasicPinBinding*& AResult) override {
    Calls.push_back("add " + String(O->ClassName()) + " " + ASavePath + " '" + AName + "' " + AFullName);
    AResult = nullptr;
    return AddAnswer;
  }
  void RemoveBinding(TObject* O, const String& ASavePath) override {
    Calls.push_back("remove " + String(O->ClassName()) + " " + ASavePath);
  }
  std::vector<String> Calls;
  bool Answer = true, AddAnswer = true;

private:
  bool Ask(const String& AWhat, const char* AOverload, bool R, bool W, bool F) {
    Calls.push_back(String(AOverload) + " " + AWhat + " " + (R ? "r" : "-") + (W ? "w" : "-") + (F ? "f" : "-"));
    return Answer;
  }
  TInspectorBindingService* FOld;
};

class MemberModel : public TInspectorFixture {};

// A persistent collection's owner, and a class of another kind whose first
// field, where the owner keeps its collection, is a string list.
class TMMRowItem : public TLockPersistent {
  KV_CLASS(TMMRowItem, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
};
class TMMRowItems : public TTypedPersistentCollection<TMMRowItem> {
  KV_CLASS(TMMRowItems, TTypedPersistentCollection<TMMRowItem>)
public:
  using TTypedPersistentCollection<TMMRowItem>::TTypedPersistentCollection;
};
class TMMRowHolder : public TComponent {
  KV_CLASS(TMMRowHolder, TComponent)
public:
  explicit TMMRowHolder(TComponent* AOwner = nullptr) : TComponent(AOwner), FItems(TMMRowItems::Create(this)) {}
  ~TMMRowHolder() override { FreeObject(FItems); }
  TMMRowItems* Items() const { return FItems; }
  void SetItems(TMMRowItems*) {}
  TMMRowItems* FItems;
};
class TMMRowStranger : public TComponent {
  KV_CLASS(TMMRowStranger, TComponent)
public:
  explicit TMMRowStranger(TComponent* AOwner = nullptr) : TComponent(AOwner), FLines(TStringList::Create()) {}
  ~TMMRowStranger() override { FreeObject(FLines); }
  TStringList* FLines;
};
KV_CLASS_IMPL(TMMRowItem)
KV_CLASS_IMPL(TMMRowItems)
KV_CLASS_IMPL(TMMRowHolder)
KV_PUBLISHED(TMMRowHolder) { Published.Property("Items", &TMMRowHolder::Items, &TMMRowHolder::SetItems); }
KV_CLASS_IMPL(TMMRowStranger)
KV_PUBLISHED(TMMRowStranger) { Published.Property("Lines", &TMMRowStranger::FLines); }

TEST_F(MemberModel, ASelectionShowsWhatEveryObjectSharesWithAnEditorAllAccept) {
  struct TCase {
    const char* Name;
    TObjectList (*Selection)(TITFirst*, TITSecond*);
    const char* Layout;
  };
  const TCase cases[] = {
      // One object: all its public and published members but the hidden one, under the
      // categories in the order its members first name them (Shared stands under both of its own).
      {"first alone", [](TITFirst* F, TITSecond*) { return TObjectList{F}; },
       "Miscellaneous: Name Tag Multi Picky Caption RunTime Ghost Tone Day Group Items OnlyFirst Reset Trigger Level Pair "
       "Poke; InspAlpha: Shared; InspBeta: Shared Frequency"},
      // Two classes from one ancestor: the inherited members once; OnlyFirst and OnlySecond
      // gone; Picky (last editors differ) gone; RunTime, which the first class publishes again
      // (another member), gone; Name stays.
      {"both", [](TITFirst* F, TITSecond* S) { return TObjectList{F, S}; },
       "Miscellaneous: Name Tag Multi Caption Ghost Tone Day Group Items Reset Trigger Level Pair Poke; "
       "InspAlpha: Shared; InspBeta: Shared Frequency"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Select(c.Selection(FFirst, FSecond));
    EXPECT_EQ(Layout(), c.Layout);
  }
  // The same member object under both categories.
  Select({FFirst, FSecond});
  Ref<IInspectorMembers> cats = FInspector->Members();
  EXPECT_EQ(cats->GetItem(1)->GetSubMembers()->GetItem(0), cats->GetItem(2)->GetSubMembers()->GetItem(0));
  EXPECT_EQ(FChanged, 3);

  // An empty selection: no members, and the changed callback still runs.
  Select({});
  EXPECT_EQ(FInspector->Members()->GetCount(), 0);
  EXPECT_EQ(FChanged, 4);
}

TEST_F(MemberModel, EqualLastEditorsKeepTheCommonOnesInTheFirstObjectsOrder) {
  auto editors = [this](const char* AName) {
    std::vector<TClass> classes;
    Ref<IInspectorMember> m = Find(AName);
    EXPECT_TRUE(m) << AName;
    if (!m) return classes;
    Ref<IMemberEditors> list = m->GetEditors();
    for (int32_t i = 0; i < list->GetCount(); ++i) classes.push_back(list->GetItem(i)->GetInstance()->ClassType());
    EXPECT_EQ(m->GetEditorIndex(), list->GetCount() - 1);
    return classes;
  };
  const std::vector<TClass> firstOrder{TITEditor1::ClassInfo(), TITEditor2::ClassInfo(), TITEditor3::ClassInfo()};
  const std::vector<TClass> secondOrder{TITEditor2::ClassInfo(), TITEditor1::ClassInfo(), TITEditor3::ClassInfo()};
  Select({FFirst, FSecond});
  EXPECT_EQ(editors("Multi"), firstOrder);
  EXPECT_EQ(Find("Picky"), nullptr);
  Select({FSecond, FFirst});
  EXPECT_EQ(editors("Multi"), secondOrder);
}

TEST_F(MemberModel, SubMembersNamesAndSaveNames) {
  Select({FFirst, FSecond});
  // Items -> First (saved as "_0") -> Leaf.
  Ref<IInspectorMember> items = Find("Items");
  ASSERT_TRUE(items);
  Ref<IInspectorMembers> level1 = items->GetSubMembers();
  ASSERT_TRUE(level1);
  ASSERT_EQ(level1->GetCount(), 2);
  Ref<IInspectorMembers> level2 = level1->GetItem(0)->GetSubMembers();
  ASSERT_TRUE(level2);
  ASSERT_EQ(level2->GetCount(), 2);
  Ref<IInspectorMember> leaf = level2->GetItem(0);
  EXPECT_EQ(leaf->GetFullMemberPath(), "Items.First.Leaf");
  auto* leafMember = static_cast<TInspectorMember*>(leaf.Get());
  EXPECT_EQ(leafMember->GetFullName(), "Items.First.Leaf");
  EXPECT_EQ(leafMember->GetFullSaveName(), "Items._0.Leaf");
  EXPECT_EQ(leaf->GetParent(), level1->GetItem(0));
  EXPECT_EQ(leafMember->GetValueForInstance(FFirst), FFirst->FItems->FZone);
  // Every call builds a new list.
  EXPECT_NE(items->GetSubMembers(), level1);

  // The sub-member goes when its instance is nil on the first object, not on a later one.
  FSecond->FItems = nullptr;
  Select({FFirst, FSecond});
  ASSERT_TRUE(Find("Items")->GetSubMembers());
  EXPECT_EQ(Find("Items")->GetSubMembers()->GetCount(), 2);
  Select({FSecond, FFirst});
  EXPECT_EQ(Find("Items")->GetSubMembers(), nullptr);
  FSecond->FItems = FSecond->FOwnItems;
}

TEST_F(MemberModel, RowsReadOnlyTheObjectsTheyWereBuiltForWhileTheseAreSelected) {
  // The persistent collections' row, which keeps the collection it was made
  // over (for this test's collection class only; the registry keeps it).
  static const bool registered = [] {
    RegisterPropertyEditor(TypeInfo<TMMRowItems*>(), nullptr, "", TPersistentCollectionPropertyEditor::ClassInfo());
    return true;
  }();
  (void)registered;
  auto* holder = TMMRowHolder::Create(FRoot);
  holder->Items()->Add(TMMRowItem::ClassInfo());
  holder->Items()->Add(TMMRowItem::ClassInfo());
  auto* stranger = TMMRowStranger::Create(FRoot);
  // The case the test stands on: the owner's member read on the stranger gives its list.
  ASSERT_EQ(reinterpret_cast<char*>(&stranger->FLines) - reinterpret_cast<char*>(stranger),
            reinterpret_cast<char*>(&holder->FItems) - reinterpret_cast<char*>(holder));
  Select({holder});
  Ref<IInspectorMember> items = Find("Items");
  ASSERT_TRUE(items);
  ASSERT_TRUE(items->GetSubMembers());
  EXPECT_EQ(items->GetSubMembers()->GetCount(), 2);
  auto* member = static_cast<TInspectorMember*>(items.Get());
  EXPECT_EQ(member->GetComponent(), holder);
  // The selection moves on (an item from a collection window, a box on the
  // canvas); until the queued repopulation the old rows are still painted
  // and hit: they read nothing of the new selection.
  const struct {
    const char* Name;
    TObject* Selected;
  } moves[] = {{"an item of the collection", holder->Items()->GetItem(0)}, {"another class", stranger}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.Name);
    FDesigner->SetSelection({m.Selected});
    Ref<IInspectorMembers> subs = items->GetSubMembers();
    EXPECT_TRUE(!subs || subs->GetCount() == 0);
    EXPECT_EQ(member->GetComponent(), nullptr);
    // The owner's member never reads an object of another class.
    EXPECT_EQ(member->GetValueForInstance(m.Selected), nullptr);
    // Back on the objects it was built for, the row lists their items again.
    FDesigner->SetSelection({holder});
    ASSERT_TRUE(items->GetSubMembers());
    EXPECT_EQ(items->GetSubMembers()->GetCount(), 2);
  }
  ProcessMainThreadExecuteQueueAll();
  FDesigner->SetSelection({});
  ProcessMainThreadExecuteQueueAll();
  FreeObject(holder);
  FreeObject(stranger);
}

TEST_F(MemberModel, SubEditorsBecomeVirtualMembersOfTheParentsVisibility) {
  Select({FFirst});
  Ref<IInspectorMember> day = Find("Day");
  ASSERT_TRUE(day);
  Ref<IInspectorMembers> parts = day->GetSubMembers();
  ASSERT_TRUE(parts);
  std::vector<String> names;
  for (int32_t i = 0; i < parts->GetCount(); ++i) {
    Ref<IInspectorMember> part = parts->GetItem(i);
    Ref<IMemberInfo> info = part->GetMember();
    names.push_back(info->GetName());
    EXPECT_TRUE(info.Query<IVirtualMember>());
    EXPECT_EQ(info->GetVisibility(), mvPublished);
    EXPECT_TRUE(info->GetTypeInfo()->IsSame(GetTypeInfo<int32_t>()));
    EXPECT_EQ(info->GetRTTIHandle(), nullptr);
    EXPECT_EQ(part->GetEditors()->GetCount(), 1);
    EXPECT_EQ(part->GetEditorIndex(), 0);
    EXPECT_EQ(part->GetFullMemberPath(), "Day." + info->GetName());
  }
  EXPECT_EQ(names, (std::vector<String>{"Year", "Month", "Day"}));

  // The virtual member's attribute access is made on first use, once.
  auto* v = static_cast<Inspector::TVirtualMember*>(parts->GetItem(0)->GetMember().Get());
  EXPECT_EQ(v->AttributeAccess(), nullptr);
  EXPECT_TRUE(v->GetMemberAccessAttributes().empty());
  TMemberAttributeAccess* access = v->AttributeAccess();
  ASSERT_NE(access, nullptr);
  EXPECT_TRUE(v->GetAccessAttributes().empty());
  EXPECT_EQ(v->AttributeAccess(), access);

  // A public parent gives public parts.
  Ref<Inspector::TVirtualMember> pub = Inspector::TVirtualMember::Create("X", mvPublic);
  EXPECT_EQ(pub->GetVisibility(), mvPublic);
  EXPECT_EQ(pub->GetSaveName(), "X");
}

TEST(MemberAttributeAccess, ReadsTheMembersOwnAttributesThenItsTypes) {
  Ref<IClassTypeInfo> type = GetClassTypeInfo(TITBase::ClassInfo());
  Ref<IMemberInfo> secretly = type->GetProperty("Secretly");
  ASSERT_TRUE(secretly);
  TOwnedObject<TMemberAttributeAccess> access(TMemberAttributeAccess::Create(secretly.Get()));
  EXPECT_EQ(access->GetOwnAttributes().size(), 1u);
  EXPECT_TRUE(access->HasAttribute(HiddenDesignAttribute::ClassInfo()));
  EXPECT_FALSE(access->HasAttribute(NameAttribute::ClassInfo()));
  EXPECT_EQ(access->GetAttributes(), secretly->GetMemberAccessAttributes());
}

TEST_F(MemberModel, BindingQuestionsCarryTheModesAndAreAskedOncePerMember) {
  TCountingBindings bindings;
  struct TCase {
    const char* Member;
    TBindingModes Modes;
    std::vector<String> Calls;
  };
  using M = TBindingMode;
  const TCase cases[] = {
      {"Frequency", {M::Read, M::Write}, {"property Frequency rw-"}},
      {"Frequency", {M::Read}, {"property Frequency r-f"}},
      {"Frequency", {M::Write, M::Methods}, {"property Frequency -wf"}},
      {"Trigger", {M::Methods}, {"type Integer -wf"}},
      {"Reset", {M::Read, M::Write, M::Methods}, {"type nil ---"}},
      {"Level", {M::Methods}, {"method Level r-f"}},
      {"Pair", {M::Methods}, {}},
      {"Reset", {M::Read, M::Write}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Member);
    FInspector = std::make_unique<TObjectInspector>(FDesigner, nullptr, nullptr, nullptr, c.Modes);
    Select({FFirst});
    Ref<IInspectorMember> m = Find(c.Member);
    ASSERT_TRUE(m);
    bindings.Calls.clear();
    const bool expected = !c.Calls.empty();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m->GetCanBind(), expected);
      EXPECT_EQ(m->GetCanBindInherited(), expected);
    }
    EXPECT_EQ(bindings.Calls, c.Calls);
  }
}

TEST_F(MemberModel, AnInheritedBindingIsOneLevelDown) {
  TCountingBindings bindings;
  bindings.Answer = false;
  Select({FFirst});
  Ref<IInspectorMember> group = Find("Group");
  ASSERT_TRUE(group);
  EXPECT_FALSE(group->GetCanBindInherited());
  bindings.Answer = true;
  FInspector->PopulateProperties();
  group = Find("Group");
  bindings.Calls.clear();
  EXPECT_TRUE(group->GetCanBind());
  EXPECT_TRUE(group->GetCanBindInherited());
  EXPECT_EQ(bindings.Calls.size(), 1u); // the member's own answer holds
}

TEST_F(MemberModel, BindingsAreKeyedByTheFullSaveNameAndToldToTheDesigner) {
  TCountingBindings bindings;
  Select({FFirst, FSecond});
  // A sub-member's parent is a plain reference: the lists are kept, as the rows keep them.
  Ref<IInspectorMembers> level1 = Find("Items")->GetSubMembers();
  Ref<IInspectorMembers> level2 = level1->GetItem(0)->GetSubMembers();
  Ref<IInspectorMember> leaf = level2->GetItem(0);
  leaf->AddBinding(nullptr);
  leaf->RemoveBinding();
  bindings.AddAnswer = false;
  leaf->AddBinding(nullptr);
  EXPECT_EQ(bindings.Calls, (std::vector<String>{"add TITFirst Items._0.Leaf '' Items.First.Leaf",
                                                 "remove TITFirst Items._0.Leaf",
                                                 "add TITFirst Items._0.Leaf '' Items.First.Leaf"}));
  EXPECT_EQ(FListener->Added, TObjectList{FFirst}); // the refused add is not told
  EXPECT_EQ(FListener->Removed, TObjectList{FFirst});
  // Nothing selected: nothing happens.
  FDesigner->SetSelection(TObjectList());
  bindings.Calls.clear();
  leaf->RemoveBinding();
  EXPECT_TRUE(bindings.Calls.empty());
  EXPECT_EQ(leaf->GetBindings()->GetCount(), 0);
}

TEST_F(MemberModel, ASelectionChangeRunsAfterTheNotificationReturns) {
  FDesigner->SetSelection({FFirst});
  EXPECT_EQ(FChanged, 0);
  EXPECT_EQ(FInspector->Members()->GetCount(), 0);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(FChanged, 1);
  EXPECT_GT(FInspector->Members()->GetCount(), 0);
  // A modification invalidates at once; a reset queues a refresh without delay.
  FDesigner->Modified();
  EXPECT_EQ(FInvalidated, 1);
  FDesigner->ResetObjectInspector();
  EXPECT_EQ(FRefreshed, 0);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(FRefreshed, 1);
  // Destruction runs what is queued, then the designer no longer reaches the inspector.
  FDesigner->SetSelection({FSecond});
  FInspector.reset();
  EXPECT_EQ(FChanged, 2);
  FDesigner->SetSelection({FFirst});
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 0u);
}

TEST_F(MemberModel, RefreshRequestsWithinABurstGiveOneRefreshAfterTheLast) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Create(Ref<ITimeSource>(time));
  FInspector = std::make_unique<TObjectInspector>(
      FDesigner, nullptr, nullptr, [this] { ++FRefreshed; }, TBindingModes{TBindingMode::Read}, scheduler);
  for (int i = 0; i < 5; ++i) {
    FDesigner->RefreshView();
    time->AdvanceMs(10); // five requests within 50 ms
  }
  time->AdvanceMs(89); // 99 ms after the last request
  ProcessMainThreadExecuteQueueAll();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(FRefreshed, 0);
  time->AdvanceMs(1);
  ProcessMainThreadExecuteQueueAll(); // the tick, which queues the refresh
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(FRefreshed, 1);
  time->AdvanceMs(1000);
  ProcessMainThreadExecuteQueueAll();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(FRefreshed, 1);
  FInspector.reset();
}

} // namespace
