#include <gtest/gtest.h>

#include "CollectionTestClasses.h"
#include "DesignTestSupport.h"
#include "Korvane.PersistentCollectionEditors.h"

namespace Korvane::DesignTest {

// A component with collection properties on a root, selected in a designer.
class TPersistentCollectionRowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
    FOwner = TPCOwner::Create(FRoot);
    FOwner->SetName("Owner");
    FDesigner = Ref<TDTDesigner>(TDTDesigner::Create(FRoot));
    FDesigner->SetSelection({FOwner});
  }
  void TearDown() override {
    FDesigner->SetSelection(TObjectList());
    FreeObject(FRoot);
  }
  // The inspector's editor of property AName of the selected component.
  Ref<IPropertyEditor> Row(const String& AName) {
    Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(FOwner);
    Ref<IMemberInfo> member = type->GetProperty(AName).Query<IMemberInfo>();
    std::vector<TMemberEditorClass> classes;
    EXPECT_TRUE(GetMemberEditorClasses(member, FOwner, classes));
    EXPECT_FALSE(classes.empty());
    if (classes.empty()) return nullptr;
    EXPECT_EQ(classes.back(), TPersistentCollectionPropertyEditor::ClassInfo());
    return CreateMemberEditor(classes.back(), nullptr, nullptr, Ref<IDesigner>(FDesigner.Get()), nullptr, AName)
        .Query<IPropertyEditor>();
  }
  TPCItem* AddNamed(TPCCollection* ACollection, const String& AName) {
    TPCItem* item = ACollection->Add(TPCRealItem::ClassInfo());
    item->SetName(AName);
    return item;
  }

  TComponent* FRoot = nullptr;
  TPCOwner* FOwner = nullptr;
  Ref<TDTDesigner> FDesigner;
};

TEST_F(TPersistentCollectionRowsTest, CountsAsTextValueAndDefaultForNoneOneAndTwoItems) {
  struct TCase {
    int Items;
    const char* Display;
    const char* Value;
    bool Default;
  };
  for (const TCase& c : {TCase{0, "0 Items", "0", true}, TCase{1, "1 Item", "1", false},
                         TCase{2, "2 Items", "2", false}}) {
    SCOPED_TRACE(c.Items);
    FOwner->Items()->Clear();
    for (int i = 0; i < c.Items; ++i) AddNamed(FOwner->Items(), "N" + IntToStr(i));
    Ref<IPropertyEditor> row = Row("Items");
    EXPECT_EQ(row->GetDisplayValue(), c.Display);
    EXPECT_EQ(row->GetStringValues(), std::vector<String>{c.Value});
    EXPECT_EQ(row->GetIsDefaults(), std::vector<bool>{c.Default});
    EXPECT_TRUE(row->GetIsReadOnly());
    EXPECT_TRUE(row->GetIsExpandable());
    EXPECT_FALSE(row->GetIsSortable());
  }
}

TEST_F(TPersistentCollectionRowsTest, SubRowsFollowTheItemOrderAndTheNamesAsTheyAreNow) {
  // Names against alphabetical order: the rows must not be sorted.
  AddNamed(FOwner->Items(), "Zulu");
  TPCItem* alpha = AddNamed(FOwner->Items(), "Alpha");
  Ref<IPropertyEditor> row = Row("Items");
  Ref<IMembersInfo> members;
  ASSERT_TRUE(row->GetSubMembers(members, true));
  ASSERT_EQ(members->GetCount(), 2);
  EXPECT_EQ(members->GetItem(0)->GetName(), "Zulu");
  EXPECT_EQ(members->GetItem(1)->GetName(), "Alpha");
  EXPECT_EQ(members->GetItem(1)->GetSaveName(), "_1");
  Ref<IValueMemberInfo> value = members->GetItem(1).Query<IValueMemberInfo>();
  ASSERT_TRUE(value);
  EXPECT_EQ(value->GetValue(FOwner).AsObject(), alpha);
  // Names are asked for when shown: a rename shows at once.
  alpha->SetName("Bravo");
  EXPECT_EQ(members->GetItem(1)->GetName(), "Bravo");
  // An index past the end after a delete reads as no name.
  FOwner->Items()->Delete(1);
  EXPECT_EQ(members->GetItem(1)->GetName(), "");
}

TEST_F(TPersistentCollectionRowsTest, NamesOfAFreedCollectionAreEmptyAndNeverReadIt) {
  AddNamed(FOwner->Items(), "One");
  Ref<IMembersInfo> members;
  {
    Ref<IPropertyEditor> row = Row("Items");
    ASSERT_TRUE(row->GetSubMembers(members, true));
  } // the row goes before the members do (as when the inspector rebuilds)
  ASSERT_EQ(members->GetCount(), 1);
  EXPECT_EQ(members->GetItem(0)->GetName(), "One");
  FOwner->DropItems();
  EXPECT_EQ(members->GetItem(0)->GetName(), ""); // under ASan: no read of the freed collection
  // A row made over a nil collection has no items to offer.
  Ref<IPropertyEditor> row = Row("Items");
  Ref<IMembersInfo> none;
  EXPECT_FALSE(row->GetSubMembers(none, true));
  EXPECT_EQ(none->GetCount(), 0);
  EXPECT_EQ(row->GetDisplayValue(), "0 Items");
}

TEST_F(TPersistentCollectionRowsTest, AFixedCollectionExpandsButOffersNoDialog) {
  AddNamed(FOwner->Fixed(), "Kept");
  Ref<IPropertyEditor> fixed = Row("Fixed");
  Ref<IOptionalPropertyEditorDialog> optional = fixed.Query<IOptionalPropertyEditorDialog>();
  ASSERT_TRUE(optional);
  EXPECT_FALSE(optional->GetDialogAvailable());
  Ref<IMembersInfo> members;
  ASSERT_TRUE(fixed->GetSubMembers(members, true));
  EXPECT_EQ(members->GetCount(), 1);
  Ref<IOptionalPropertyEditorDialog> plain = Row("Items").Query<IOptionalPropertyEditorDialog>();
  EXPECT_TRUE(plain->GetDialogAvailable());
}

TEST_F(TPersistentCollectionRowsTest, HideEmptyShowsTheRowOnlyWhileAnItemHasAVisibleEditor) {
  EXPECT_TRUE(Row("Items")->GetIsVisible()); // not marked: shown even empty
  EXPECT_FALSE(Row("Hidden")->GetIsVisible());
  AddNamed(FOwner->Hidden(), "Shown");
  EXPECT_TRUE(Row("Hidden")->GetIsVisible());
}

// Edits the object a member holds through a designer nested on it.
class TPCHolder : public TComponent {
  KV_CLASS(TPCHolder, TComponent)
public:
  using TComponent::TComponent;
  TPCItem* Held() const { return FHeld; }
  TPCItem* FHeld = nullptr;
};
KV_CLASS_IMPL(TPCHolder)
KV_PUBLISHED(TPCHolder) { Published.Property("Held", &TPCHolder::FHeld); }

TEST_F(TPersistentCollectionRowsTest, TheItemEditorNestsItsDesignerOnTheHeldObjectEvenWithNothingSelected) {
  TPCHolder* holder = TPCHolder::Create(FRoot);
  TPCItem* item = AddNamed(FOwner->Items(), "Held");
  holder->FHeld = item;
  for (bool selected : {true, false}) {
    SCOPED_TRACE(selected);
    FDesigner->SetSelection(selected ? TObjectList{holder} : TObjectList());
    // Empty selection: the editor's owner object holds the member.
    Ref<IMemberEditor> editor =
        CreateMemberEditor(TKVPersistentCollectionItemPropertyEditor::ClassInfo(), selected ? nullptr : holder,
                           nullptr, Ref<IDesigner>(FDesigner.Get()), nullptr, "Held");
    ASSERT_TRUE(editor);
    Ref<IDesigner> nested = editor->GetDesigner();
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->GetSelection(), TObjectList{item});
  }
}

} // namespace Korvane::DesignTest
