/*
 * Supplies the sample components, property editors and fixture that the inspector tests run on.
 * The components publish properties that differ in default, visibility, type and editor, and two
 * classes derived from one base let a test compare what they share. The fixture registers the
 * editors first, then builds a component tree, a designer and an inspector for each test, and
 * takes them down in an order that leaves no pointer in use. Select changes the designer's
 * selection and refills the inspector; Find and Layout then read its categories and the members
 * below them. TITItemsEditor::Item is static, so the fixture sets it for each test and clears it
 * afterwards.
 */
#include "InspectorTestClasses.h"

#include "Korvane.DataProtection.h"
#include "Korvane.MembersInfo.h"

namespace Korvane::InspectorTest {

KV_CLASS_IMPL(TITInner)
KV_PUBLISHED(TITInner) {
  Published.Property("Leaf", &TITInner::FLeaf).Default(0).Property("Depth", &TITInner::FDepth).Default(0);
}

KV_CLASS_IMPL(TITGroup)
KV_PUBLISHED(TITGroup) {
  Published.Property("Zone", &TITGroup::FZone)
      .Property("Size", &TITGroup::FSize).Default(0)
      .Property("LevelValue", &TITGroup::FLevelValue);
}
// The group owns its zone: made here, freed in the destructor.
TITGroup::TITGroup() : FZone(TITInner::Create()) {}
TITGroup::~TITGroup() { FreeObject(FZone); }

// Listed in the order in which Ctrl+Enter steps through the values, wrapping from itBlue to itRed.
KV_PUBLISHED_TYPE(TITTone) { Published.Names({"itRed", "itGreen", "itBlue"}); }

KV_CLASS_IMPL(TITBase)
KV_PUBLISHED(TITBase) {
  // Secretly is hidden by an attribute and Ghost by the editor registered for it, two separate
  // ways to keep a row out. Frequency and Caption name no default.
  Published.Property("Shared", &TITBase::FShared).Default(0)
      .Property("Multi", &TITBase::FMulti).Default(0)
      .Property("Picky", &TITBase::FPicky).Default(0)
      .Property("Frequency", &TITBase::FFrequency)
      .Property("Caption", &TITBase::FCaption)
      .Property("RunTime", &TITBase::FRunTime).Default(0).Visibility(mvPublic)
      .Property("Secretly", &TITBase::FSecretly).Default(0).Attr<HiddenDesignAttribute>()
      .Property("Ghost", &TITBase::FGhost).Default(0)
      .Property("Tone", &TITBase::FTone).Default(itRed)
      .Property("Day", &TITBase::FDay).Alias<TDateAlias>()
      .Property("Group", &TITBase::FGroup)
      .Property("Items", &TITBase::FItems)
      .Method("Reset", &TITBase::Reset)
      .Method("Trigger", &TITBase::Trigger, {"AValue"})
      .Method("Level", &TITBase::Level)
      .Method("Pair", &TITBase::Pair, {"A", "B"})
      .Method("Poke", &TITBase::Poke).Visibility(mvPublic);
}
TITBase::TITBase(TComponent* AOwner)
    : TComponent(AOwner), FGroup(TITGroup::Create()), FItems(TITGroup::Create()), FOwnItems(FItems) {}
// Frees the group the constructor made, through FOwnItems, so a test may point FItems at another
// object without that object being freed here or the first one leaking.
TITBase::~TITBase() {
  FreeObject(FGroup);
  FreeObject(FOwnItems);
}

KV_CLASS_IMPL(TITFirst)
// RunTime published again.
KV_PUBLISHED(TITFirst) {
  // The same field as in the base, but without the mvPublic setting. On TITFirst RunTime is thus
  // published, while TITSecond keeps the public one, which the inspector shows read-only.
  Published.Property("OnlyFirst", &TITFirst::FOnlyFirst).Default(0).Property("RunTime", &TITBase::FRunTime).Default(0);
}
KV_CLASS_IMPL(TITSecond)
KV_PUBLISHED(TITSecond) { Published.Property("OnlySecond", &TITSecond::FOnlySecond).Default(0); }

KV_CLASS_IMPL(TITItemsEditor)
bool TITItemsEditor::GetSubMembers(Ref<IMembersInfo>& AResult, bool) {
  // Both members stand for the one object in Item and differ only in their name and last argument.
  // Item must be set before the Items row is expanded.
  Ref<TMembersInfo> list = TMembersInfo::Create();
  list->Add(Ref<ISinglePropertyInfo>(Design::TVirtualMember::Create(Item, "First", "_0")).Query<IMemberInfo>());
  list->Add(Ref<ISinglePropertyInfo>(Design::TVirtualMember::Create(Item, "Another", "_1")).Query<IMemberInfo>());
  AResult = list;
  return true;
}

KV_CLASS_IMPL(TITAutoEditor)
KV_CLASS_IMPL(TITWords)
KV_PUBLISHED(TITWords) { Published.Property("Word", &TITWords::FWord); }
KV_CLASS_IMPL(TITLogin)
KV_PUBLISHED(TITLogin) {
  Published.Property("User", &TITLogin::FUser)
      .Property("Password", &TITLogin::FPassword)
      .Attr<StoredProtectedAttribute>();
}
KV_CLASS_IMPL(TITWordsEditor)
KV_CLASS_IMPL(TITInnerEditor)
bool TITInnerEditor::GetSubMembers(Ref<IMembersInfo>& AResult, bool APublishedOnly) {
  // Answers the members of the class, without looking at the object being edited.
  AResult = GetClassMembersInfo(TITInner::ClassInfo(), APublishedOnly);
  return true;
}

KV_CLASS_IMPL(TInspAlphaMemberCategory)
KV_CLASS_IMPL(TInspBetaMemberCategory)

void RegisterTestEditors() {
  // A static local runs its initializer once per process. SetUp calls this for every test, and
  // registering again would add the Multi editors a second time.
  static const bool registered = [] {
    // Picky: the last editor classes differ.
    RegisterPropertyEditor(TypeInfo<int32_t>(), TITFirst::ClassInfo(), "Picky", TITEditor1::ClassInfo());
    RegisterPropertyEditor(TypeInfo<int32_t>(), TITSecond::ClassInfo(), "Picky", TITEditor2::ClassInfo());
    // Multi: 1 2 3 on the first class, 2 1 3 on the second.
    for (TClass c : {TITEditor1::ClassInfo(), TITEditor2::ClassInfo(), TITEditor3::ClassInfo()})
      RegisterPropertyEditor(TypeInfo<int32_t>(), TITFirst::ClassInfo(), "Multi", c);
    // Both Multi lists end with TITEditor3 and only the first two change places, whereas the two
    // Picky editors have nothing in common.
    for (TClass c : {TITEditor2::ClassInfo(), TITEditor1::ClassInfo(), TITEditor3::ClassInfo()})
      RegisterPropertyEditor(TypeInfo<int32_t>(), TITSecond::ClassInfo(), "Multi", c);
    // Tied to the name Items, so Group, of the same type, is not affected.
    RegisterPropertyEditor(TypeInfo<TITGroup*>(), TITBase::ClassInfo(), "Items", TITItemsEditor::ClassInfo());
    // Given no class or name, this one goes by type alone and so covers Zone.
    RegisterPropertyEditor(TypeInfo<TITInner*>(), TITInnerEditor::ClassInfo());
    RegisterPropertyEditor(TypeInfo<int32_t>(), TITBase::ClassInfo(), "Ghost", THiddenEditor::ClassInfo());
    RegisterPropertyEditor(TypeInfo<String>(), TITBase::ClassInfo(), "Caption", TITAutoEditor::ClassInfo());
    RegisterPropertyEditor(TypeInfo<String>(), TITWords::ClassInfo(), "Word", TITWordsEditor::ClassInfo());
    RegisterPropertyInCategories({TInspAlphaMemberCategory::ClassInfo(), TInspBetaMemberCategory::ClassInfo()},
                                 TITBase::ClassInfo(), "Shared");
    RegisterPropertyInCategories({TInspBetaMemberCategory::ClassInfo()}, TITBase::ClassInfo(), "Frequency");
    return true;
  }();
  EXPECT_TRUE(registered);
}

void TInspectorFixture::SetUp() {
  RegisterTestEditors();
  FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
  FFirst = TITFirst::Create(FRoot);
  FFirst->SetName("First");
  FSecond = TITSecond::Create(FRoot);
  FSecond->SetName("Second");
  // Needs FFirst, so it comes after its creation; it points into the tree that FRoot owns.
  TITItemsEditor::Item = FFirst->FItems->FZone;
  FDesigner = TDesigner::Create();
  FListener = TITListener::Create();
  FDesigner->AddSelectionChangeNotify(FListener);
  // The callbacks capture the fixture and only count, so a test can tell which notifications came.
  // TearDown destroys the inspector while the fixture still exists.
  FInspector = std::make_unique<TObjectInspector>(
      FDesigner, [this] { ++FChanged; }, [this] { ++FInvalidated; }, [this] { ++FRefreshed; },
      TBindingModes{TBindingMode::Read, TBindingMode::Write, TBindingMode::Methods});
}

// The inspector goes first, as it uses the designer and calls back into the fixture. The listener
// leaves before the selection is cleared, so it does not hear of that. Queued calls run while the
// designer is still held, so none is left for the next test. FRoot goes last and takes FFirst and
// FSecond with it.
void TInspectorFixture::TearDown() {
  FInspector.reset();
  FDesigner->RemoveSelectionChangeNotify(FListener);
  FDesigner->SetSelection(TObjectList());
  ProcessMainThreadExecuteQueueAll();
  FDesigner = nullptr;
  TITItemsEditor::Item = nullptr;
  FreeObject(FRoot);
}

void TInspectorFixture::Select(const TObjectList& AObjects) {
  FDesigner->SetSelection(AObjects);
  // Filled directly, so a test can read the members as soon as Select returns.
  FInspector->PopulateProperties();
}

// Looks one level below the categories, so a nested member such as Leaf is not found. A name
// listed in two categories gives the first; an unknown one gives null.
Ref<IInspectorMember> TInspectorFixture::Find(const String& AName) {
  const Ref<IInspectorMembers>& cats = FInspector->Members();
  for (int32_t i = 0; i < cats->GetCount(); ++i) {
    Ref<IInspectorMembers> members = cats->GetItem(i)->GetSubMembers();
    for (int32_t k = 0; k < members->GetCount(); ++k)
      if (members->GetItem(k)->GetMember()->GetName() == AName) return members->GetItem(k);
  }
  return nullptr;
}

// The tree as one line for comparing: category A with X and Y, then B with Z, reads "A: X Y; B:
// Z". Without categories the text is empty.
String TInspectorFixture::Layout() {
  String text;
  const Ref<IInspectorMembers>& cats = FInspector->Members();
  for (int32_t i = 0; i < cats->GetCount(); ++i) {
    if (i) text += "; ";
    text += cats->GetItem(i)->GetFullMemberPath() + ":";
    Ref<IInspectorMembers> members = cats->GetItem(i)->GetSubMembers();
    for (int32_t k = 0; k < members->GetCount(); ++k) text += " " + members->GetItem(k)->GetMember()->GetName();
  }
  return text;
}

} // namespace Korvane::InspectorTest
