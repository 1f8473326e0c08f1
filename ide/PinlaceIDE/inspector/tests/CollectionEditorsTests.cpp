// The collection, collection-item and string-list editors in the inspector
// window on Qt's offscreen platform: the counts shown, a typed count (and
// the texts that change nothing), the items listed in index order and edited
// as if selected, and the strings dialog writing only on OK.
#include <QTimer>

#include "Inspector.CollectionEditors.h"
#include "InspectorWindowFixture.h"
#include "Korvane.AdvancedStringsEditorFormUnit.h"
#include "SynEdit.h"

using namespace Korvane;
using namespace Korvane::InspectorTest;

class TITCollItem : public TCollectionItem {
  KV_CLASS(TITCollItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  int32_t FValue = 0;
};
KV_CLASS_IMPL(TITCollItem)
KV_PUBLISHED(TITCollItem) { Published.Property("Value", &TITCollItem::FValue).Default(0); }

class TITHolder : public TComponent {
  KV_CLASS(TITHolder, TComponent)
public:
  explicit TITHolder(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FCollection(TCollection::Create(TITCollItem::ClassInfo())), FLines(TStringList::Create()) {}
  ~TITHolder() override {
    FreeObject(FCollection);
    FreeObject(FLines);
  }
  TCollection* FCollection;
  TStrings* FLines;
};
KV_CLASS_IMPL(TITHolder)
KV_PUBLISHED(TITHolder) {
  Published.Property("Collection", &TITHolder::FCollection).Property("Lines", &TITHolder::FLines);
}

namespace {

class CollectionEditors : public TInspectorWindowFixture {
protected:
  void SetUp() override {
    TInspectorWindowFixture::SetUp();
    FHolder = TITHolder::Create(FRoot);
    FModifiedNotify = Ref<ISelectionChange>(TSelectionChangeNotifier::Create(nullptr, [this] { ++FModified; }));
    FDesigner->AddSelectionChangeNotify(FModifiedNotify);
    Choose({FHolder});
  }
  void TearDown() override {
    FDesigner->RemoveSelectionChangeNotify(FModifiedNotify);
    TInspectorWindowFixture::TearDown();
  }
  Ref<IPropertyEditor> Editor(const String& ARow) {
    Ref<IInspectorNode> row = Row(ARow);
    EXPECT_TRUE(row) << ARow;
    return row ? row->GetMember()->GetEditor().Query<IPropertyEditor>() : nullptr;
  }
  void Fill(int32_t ACount) {
    FHolder->FCollection->Clear();
    for (int32_t i = 0; i < ACount; ++i) FHolder->FCollection->Add();
  }
  TITHolder* FHolder = nullptr;
  Ref<ISelectionChange> FModifiedNotify;
  int FModified = 0;
};

TEST_F(CollectionEditors, CollectionsCountItemsAndStringListsCountLines) {
  for (int32_t n : {0, 1, 2, 12}) {
    Fill(n);
    FHolder->FLines->Clear();
    for (int32_t i = 0; i < n; ++i) FHolder->FLines->Add("line");
    const String items = n == 1 ? String("1 Item") : IntToStr(n) + " Items";
    const String lines = n == 1 ? String("1 Line") : IntToStr(n) + " Lines";
    EXPECT_EQ(Editor("Collection")->GetDisplayValue(nullptr), items);
    EXPECT_EQ(Editor("Collection")->GetStringValues(nullptr), std::vector<String>{IntToStr(n)});
    EXPECT_EQ(Editor("Lines")->GetDisplayValue(nullptr), lines);
    EXPECT_EQ(Editor("Collection")->GetIsAllDefault(), n == 0);
    EXPECT_EQ(Editor("Lines")->GetIsAllDefault(), n == 0);
  }
  // Typed text never changes a string list.
  Editor("Lines")->SetStringValue("0");
  EXPECT_EQ(FHolder->FLines->Count(), 12);
  // Both rows have a dialog button; the collection row expands.
  EXPECT_TRUE(Editor("Collection").Query<IPropertyEditorDialog>());
  EXPECT_TRUE(Editor("Lines").Query<IPropertyEditorDialog>());
  EXPECT_TRUE(Row("Collection")->GetIsExpandable());
}

TEST_F(CollectionEditors, ATypedCountDeletesOrAddsItemsAndOtherTextsChangeNothing) {
  Fill(5);
  const struct {
    const char* Typed;
    int32_t Count;
    bool Modified;
  } cases[] = {
      {"3", 3, true},     {"-1", 3, false},        {"1000000000", 3, false}, {"10001", 3, false},
      {"three", 3, false}, {"3", 3, false},        {"5", 5, true},           {"0", 0, true},
      {"10000", 10000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    const int before = FModified;
    Editor("Collection")->SetStringValue(c.Typed);
    EXPECT_EQ(FHolder->FCollection->Count(), c.Count);
    EXPECT_EQ(FModified > before, c.Modified);
  }
}

TEST_F(CollectionEditors, ItemsAreListedInIndexOrderAndEditedAsIfSelected) {
  Fill(3);
  Editor("Collection")->SetStringValue("12");
  ASSERT_EQ(FHolder->FCollection->Count(), 12);
  Ref<IInspectorNode> collection = Row("Collection");
  collection->SetIsExpanded(true);
  Host()->UpdateHeight();
  std::vector<String> items;
  for (const Ref<IInspectorNode>& row : Host()->VisibleRows())
    if (row->GetParentNode() == collection) items.push_back(row->GetName());
  ASSERT_EQ(items.size(), 12u);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], "Item [" + IntToStr(int32_t(i)) + "]");
  // An item's own properties below it; a change reaches the diagram's designer.
  Ref<IInspectorNode> second = Row("Item [1]");
  ASSERT_TRUE(second);
  second->SetIsExpanded(true);
  Host()->UpdateHeight();
  Ref<IInspectorNode> value;
  for (const Ref<IInspectorNode>& row : Host()->VisibleRows())
    if (row->GetParentNode() == second && row->GetName() == "Value") value = row;
  ASSERT_TRUE(value);
  const int before = FModified;
  value->GetMember()->GetEditor().Query<IPropertyEditor>()->SetStringValue("42");
  EXPECT_EQ(static_cast<TITCollItem*>(FHolder->FCollection->Items(1))->FValue, 42);
  EXPECT_EQ(static_cast<TITCollItem*>(FHolder->FCollection->Items(0))->FValue, 0);
  EXPECT_GT(FModified, before);
}

TEST_F(CollectionEditors, TheStringsDialogWritesOnlyOnOk) {
  FHolder->FLines->Add("one");
  FHolder->FLines->Add("two");
  FHolder->FLines->Add("three");
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    const int before = FModified;
    QTimer::singleShot(0, [ok] {
      TAdvancedStringsEditorForm* form = TAdvancedStringsEditorForm::Existing();
      ASSERT_TRUE(form);
      EXPECT_EQ(form->Editor->Lines()->Count(), 3);
      form->Editor->SetText("alpha\nbeta");
      (ok ? form->OKButton : form->CancelButton)->Click();
    });
    Editor("Lines").Query<IPropertyEditorDialog>()->Execute(nullptr);
    EXPECT_EQ(FHolder->FLines->Count(), ok ? 2 : 3);
    EXPECT_EQ(FModified > before, ok);
  }
  EXPECT_EQ(Editor("Lines")->GetDisplayValue(nullptr), "2 Lines");
}

} // namespace
