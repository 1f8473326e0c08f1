// The list and tree selection dialogs on the offscreen platform: keys typed
// into the filter and the tree, clicks on the speed buttons, the launchers
// over real editors that write the choice, and goldens of both dialogs
// (shots go to $KV_VCL_OUTPUT).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "Canvexa.h"
#include "DesignTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "Korvane.Design.ListSelectDialog.h"
#include "Korvane.Design.TreeSelectDialog.h"

namespace Korvane::DesignTest {
namespace {

void Key(QWidget* AWidget, int AKey, const QString& AText = {}) {
  QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
  QApplication::sendEvent(AWidget, &press);
  QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier, AText);
  QApplication::sendEvent(AWidget, &release);
}

QWidget* InnerOf(TControl* AControl) { return static_cast<TQtHostedControl*>(AControl)->Inner(); }

void TypeText(TControl* AControl, const QString& AText) {
  for (QChar c : AText) Key(InnerOf(AControl), int(c.toUpper().unicode()), QString(c));
}

// A left click in the middle of a control, through its own mouse messages.
void ClickOn(TControl* AControl) {
  const LPARAM at = PointToLParam(AControl->Width() / 2, AControl->Height() / 2);
  AControl->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
  AControl->Perform(WM_LBUTTONUP, 0, at);
}

// Esc into a control that has the keyboard focus (its window active first).
void PressEscIn(TWinControl* AControl) {
  QWidget* w = InnerOf(AControl);
  w->window()->activateWindow();
  w->setFocus(Qt::OtherFocusReason);
  QElapsedTimer t;
  t.start();
  while (!AControl->Focused() && t.elapsed() < 5000) QApplication::processEvents();
  ASSERT_TRUE(AControl->Focused());
  Key(w, Qt::Key_Escape);
}

QImage Shot(TWinControl* AControl) {
  Application->ProcessMessages();
  return AControl->Widget()->grab().toImage();
}

std::vector<String> Lines(TStrings* AItems) {
  std::vector<String> out;
  for (int32_t i = 0; i < AItems->Count(); ++i) out.push_back(AItems->Strings(i));
  return out;
}

// ---------------------------------------------------------------------------
// The list dialog

TEST(ListSelectDialog, TheFilterKeepsTheNamesContainingItInAnyCaseAndClearBringsThemAllBack) {
  TOwnedObject<TKorvaneListSelectDialogForm> form(TKorvaneListSelectDialogForm::Create(nullptr));
  TOwnedObject<TStringList> names(TStringList::Create());
  for (const char* name : {"Bar", "Cabin", "ABC", "Zed"}) names->Add(name);
  form->SetCaller(nullptr);
  form->SetLPListBoxItems(names.get());
  form->FDefaultIndex = 1;
  WhenShown<TKorvaneListSelectDialogForm>([](TKorvaneListSelectDialogForm* F) {
    EXPECT_EQ(F->Caption(), "Pick");
    // The name asked for, found in any case.
    EXPECT_EQ(F->GetSelection(), "ABC");
    EXPECT_FALSE(F->ClearButton->Enabled());
    TypeText(F->FilterEdit, "ab");
    EXPECT_EQ(Lines(F->ListBox->Items()), (std::vector<String>{"Cabin", "ABC"}));
    EXPECT_TRUE(F->ClearButton->Enabled());
    EXPECT_EQ(F->GetSelection(), "ABC");
    // The default name is bold.
    EXPECT_TRUE(KVTest::MatchesGoldenPng(Shot(F), KV_FIXTURES, "list-select-filtered.png"));
    ClickOn(F->ClearButton);
    EXPECT_EQ(F->FilterEdit->Text(), "");
    EXPECT_EQ(Lines(F->ListBox->Items()), (std::vector<String>{"Bar", "Cabin", "ABC", "Zed"}));
    EXPECT_FALSE(F->ClearButton->Enabled());
    F->CancelButton->Click();
  });
  EXPECT_FALSE(form->Execute("Pick", "abc"));
  EXPECT_EQ(form->FDefaultText, "Cabin");
}

TEST(ListSelectDialog, AnEmptyListStaysEmptyUnderAnyFilterAndOffersNothing) {
  TOwnedObject<TKorvaneListSelectDialogForm> form(TKorvaneListSelectDialogForm::Create(nullptr));
  WhenShown<TKorvaneListSelectDialogForm>([](TKorvaneListSelectDialogForm* F) {
    TypeText(F->FilterEdit, "x");
    EXPECT_EQ(F->ListBox->Items()->Count(), 0);
    EXPECT_EQ(F->GetSelection(), "");
    F->OKButton->Click();
  });
  EXPECT_TRUE(form->Execute("Empty", "anything"));
  EXPECT_EQ(form->GetSelection(), "");
}

// Each flat speed button of both dialogs shows its picture while the pointer
// is elsewhere, enabled or not: inside its frame some pixels stand out of the
// filter panel's colour (a flat button without a picture draws none).
TEST(SelectDialogs, EveryFlatButtonShowsItsPictureWithoutThePointerOverIt) {
  TOwnedObject<TKorvaneListSelectDialogForm> list(TKorvaneListSelectDialogForm::Create(nullptr));
  TOwnedObject<TKorvaneTreeSelectDialogForm> tree(TKorvaneTreeSelectDialogForm::Create(nullptr));
  const std::pair<TPanel*, std::vector<TSpeedButton*>> panels[] = {
      {list->FilterPanel, {list->ClearButton}},
      {tree->FilterPanel,
       {tree->CategorizedSpeedButton, tree->ExpandButton, tree->CollapseButton, tree->FilterSpeedButton}}};
  list->Show();
  tree->Show();
  for (const auto& [panel, buttons] : panels) {
    const QImage shot = Shot(panel);
    const QColor back(shot.pixel(0, 0));
    for (TSpeedButton* b : buttons) {
      SCOPED_TRACE(b->Hint());
      ASSERT_FALSE(b->Glyph()->Empty());
      EXPECT_LE(b->Left() + b->Width(), panel->ClientWidth());
      EXPECT_GE(KVTest::InkedPixels(shot, b->Left() + 3, b->Top() + 3, b->Left() + b->Width() - 3,
                                    b->Top() + b->Height() - 3, back),
                10);
    }
  }
  list->Hide();
  tree->Hide();
}


// The tree dialog's "&Filter:" sizes itself to its text: in widths where it
// fits its place the edit stands as designed, in wider ones the edit starts
// right of it and still ends before the clear button.
TEST(SelectDialogs, TheTreeDialogsFilterEditStartsRightOfItsLabel) {
  for (float perChar : {4.0f, 8.0f}) {
    SCOPED_TRACE(perChar);
    TCXTextMeasurer old = SetCXTextMeasurer(
        [perChar](const TCXFont&, const String& AText) { return TCXSizeF{perChar * float(AText.size()), 13.0f}; });
    TOwnedObject<TKorvaneTreeSelectDialogForm> tree(TKorvaneTreeSelectDialogForm::Create(nullptr));
    SetCXTextMeasurer(old);
    TLabel* label = tree->FilterLabel;
    TEdit* edit = tree->FilterEdit;
    EXPECT_EQ(label->Width(), int32_t(perChar) * 7);
    if (perChar == 4.0f) {
      EXPECT_EQ(edit->BoundsRect(), (TRect{112, 6, 112 + 209, 6 + 21}));
    }
    EXPECT_LE(label->Left() + label->Width() + 4, edit->Left());
    EXPECT_EQ(edit->Left() + edit->Width(), 321);
    EXPECT_LT(edit->Left() + edit->Width(), tree->FilterSpeedButton->Left());
  }
}

class TListLauncherTest : public TMiniInspector {};

TEST_F(TListLauncherTest, TheEditorDrawsTheNamesAndTheChoiceIsWrittenThroughTheEditor) {
  Ref<IPropertyEditorDialog> dialog = Row("Flag").Query<IPropertyEditorDialog>();
  ASSERT_TRUE(dialog);
  struct TCase {
    const char* Name;
    const char* Filter;
    bool Ok;
    bool Written; // true written into both components
  };
  const TCase cases[] = {
      {"filtered to one, OK", "tr", true, true},
      {"filtered to none, OK", "zz", true, false}, // nothing selected: nothing written
      {"Cancel", "tr", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FFirst->FFlag = FSecond->FFlag = false;
    const int modified = FRecorder->Modified;
    WhenShown<TKorvaneListSelectDialogForm>([&](TKorvaneListSelectDialogForm* F) {
      EXPECT_EQ(F->Caption(), "Flag");
      // The Boolean editor draws its names: variable heights, its own pictures.
      EXPECT_EQ(F->ListBox->Style(), lbOwnerDrawVariable);
      EXPECT_EQ(Lines(F->ListBox->Items()), (std::vector<String>{"False", "True"}));
      EXPECT_EQ(F->GetSelection(), "False");
      TypeText(F->FilterEdit, c.Filter);
      if (String(c.Filter) == "tr") {
        EXPECT_EQ(Lines(F->ListBox->Items()), (std::vector<String>{"True"}));
        EXPECT_EQ(F->GetSelection(), "True");
        if (c.Ok) {
          EXPECT_TRUE(KVTest::MatchesGoldenPng(Shot(F), KV_FIXTURES, "list-select-owner-drawn.png"));
        }
      }
      (c.Ok ? F->OKButton : F->CancelButton)->Click();
    });
    dialog->Execute(nullptr);
    EXPECT_EQ(FFirst->FFlag, c.Written);
    EXPECT_EQ(FSecond->FFlag, c.Written);
    EXPECT_EQ(FRecorder->Modified > modified, c.Written);
  }
  // The dialog is freed after each run.
  EXPECT_EQ(ShownDialog<TKorvaneListSelectDialogForm>(), nullptr);
}

// ---------------------------------------------------------------------------
// The tree dialog

class TDTToolsCategory : public TClassCategory {
  KV_CLASS_INLINE(TDTToolsCategory, TClassCategory)
};
KV_PUBLISHED(TDTToolsCategory) { Published.Attr<NameAttribute>("Tools"); }
class TDTSignalCategory : public TClassCategory {
  KV_CLASS_INLINE(TDTSignalCategory, TClassCategory)
};
KV_PUBLISHED(TDTSignalCategory) { Published.Attr<NameAttribute>("Signal"); }
// Nested in Signal.
class TDTFiltersCategory : public TClassCategory {
  KV_CLASS_INLINE(TDTFiltersCategory, TClassCategory)
};
KV_PUBLISHED(TDTFiltersCategory) {
  Published.Attr<NameAttribute>("Filters").Attr<CategoryAttribute>(TDTSignalCategory::ClassInfo());
}
// Its values stand under Tools too.
class TDTLibraryCategory : public TClassCategory {
  KV_CLASS_INLINE(TDTLibraryCategory, TClassCategory)
};
KV_PUBLISHED(TDTLibraryCategory) {
  Published.Attr<NameAttribute>("Library").Attr<AlternateCategoryAttribute>(TDTToolsCategory::ClassInfo());
}
// Names itself as its parent and its alternate; no name of its own.
class TDTLoopCategory : public TClassCategory {
  KV_CLASS_INLINE(TDTLoopCategory, TClassCategory)
};
KV_PUBLISHED(TDTLoopCategory) {
  Published.Attr<CategoryAttribute>(TDTLoopCategory::ClassInfo())
      .Attr<AlternateCategoryAttribute>(TDTLoopCategory::ClassInfo());
}

class TDTPartKey : public TObject {
  KV_CLASS_INLINE(TDTPartKey, TObject)
};
class TDTPartComp : public TComponent {
  KV_CLASS_INLINE(TDTPartComp, TComponent)
public:
  using TComponent::TComponent;
  String FPart = "Lone";
  Ref<ICategorizedValueList> Parts() {
    Ref<ICategorizedValueList> list(TCategorizedValueList::Create());
    list->Add({"Cabin", {TDTToolsCategory::ClassInfo(), TDTSignalCategory::ClassInfo()}});
    list->Add({"ABC", {TDTFiltersCategory::ClassInfo()}});
    list->Add({"Bar", {TDTToolsCategory::ClassInfo()}});
    list->Add({"Lone", {}});
    list->Add({"Deep", {TDTLibraryCategory::ClassInfo()}});
    list->Add({"Spin", {TDTLoopCategory::ClassInfo()}});
    return list;
  }
};
KV_PUBLISHED(TDTPartComp) {
  Published.Property("Part", &TDTPartComp::FPart)
      .Attr<DesignAssociationAttribute>(TDTPartKey::ClassInfo())
      .Attr<PropertySortListDesignAttribute>()
      .Method("Parts", &TDTPartComp::Parts)
      .Attr<PropertyListDesignAssociationAttribute>(TDTPartKey::ClassInfo());
}

// The tree as text: "caption" for a value, "caption+(...)" for an expanded node, "caption-(...)" for a collapsed
// one, "*" after the selected one.
String Dump(TTreeView* ATree, TTreeNode* AFirst) {
  String out;
  for (TTreeNode* n = AFirst; n; n = n->GetNextSibling()) {
    if (!out.empty()) out += ",";
    out += n->Text();
    if (n->HasChildren()) out += String(n->Expanded() ? "+(" : "-(") + Dump(ATree, n->GetFirstChild()) + ")";
    if (ATree->Selected() == n) out += "*";
  }
  return out;
}
String Dump(TKorvaneTreeSelectDialogForm* AForm) { return Dump(AForm->TreeView, AForm->TreeView->Items()->GetFirstNode()); }

class TTreeDialogTest : public TMiniInspector {
protected:
  void SetUp() override {
    TMiniInspector::SetUp();
    FComp = TDTPartComp::Create(FRoot);
    FEditor = CreateMemberEditor(TStringPropertyEditor::ClassInfo(), FComp, nullptr, Ref<IDesigner>(FDesigner.Get()),
                                 nullptr, "Part")
                  .Query<IPropertyEditor>();
  }
  TDTPartComp* FComp = nullptr;
  Ref<IPropertyEditor> FEditor;
};

TEST_F(TTreeDialogTest, ValuesStandUnderEachOfTheirCategoriesAndOnceWhenFlat) {
  TOwnedObject<TKorvaneTreeSelectDialogForm> form(TKorvaneTreeSelectDialogForm::Create(nullptr));
  form->SetList(FComp->Parts());
  struct TCase {
    const char* Name;
    bool Categorized;
    const char* Filter;
    const char* Tree;
  };
  const TCase cases[] = {
      // Filters stands below Signal; Library's value also under Tools; the looping category ends at the top.
      {"categorized", true, "",
       "Tools-(Cabin,Bar,Deep),Signal-(Cabin,Filters-(ABC)),Lone,Library-(Deep),DesignTest::TDTLoopCategory-(Spin)"},
      {"flat", false, "", "Cabin,Bar,Deep,ABC,Lone,Spin"},
      // Categories left without values go; the first match is selected (and shown).
      {"categorized, filtered", true, "ab", "Tools+(Cabin*),Signal-(Cabin,Filters-(ABC))"},
      {"flat, filtered", false, "ab", "Cabin*,ABC"},
      {"words in any order", false, "n ca", "Cabin*"},
  };
  WhenShown<TKorvaneTreeSelectDialogForm>([&](TKorvaneTreeSelectDialogForm* F) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      F->FilterEdit->SetText("");
      if (F->CategorizedSpeedButton->Down() != c.Categorized) ClickOn(F->CategorizedSpeedButton);
      ASSERT_EQ(F->CategorizedSpeedButton->Down(), c.Categorized);
      F->TreeView->FullCollapse();
      F->TreeView->SetSelected(nullptr);
      F->RefreshTreeView();
      TypeText(F->FilterEdit, c.Filter);
      EXPECT_EQ(F->FilterSpeedButton->Enabled(), String(c.Filter) != "");
      EXPECT_EQ(Dump(F), c.Tree);
    }
    // A double click below the nodes closes nothing, one on a value's text closes with OK.
    F->FilterEdit->SetText("");
    TTreeNode* first = F->TreeView->Items()->GetFirstNode();
    F->TreeView->SetSelected(first);
    ASSERT_EQ(F->GetSelection(), "Cabin");
    auto doubleClick = [&](const TPoint& AAt) {
      const LPARAM at = PointToLParam(AAt.X, AAt.Y);
      F->TreeView->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
      F->TreeView->Perform(WM_LBUTTONUP, 0, at);
      F->TreeView->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      F->TreeView->Perform(WM_LBUTTONUP, 0, at);
    };
    doubleClick({20, F->TreeView->ClientHeight() - 4});
    EXPECT_EQ(F->ModalResult(), mrNone);
    const TRect text = first->DisplayRect(true);
    doubleClick({(text.Left + text.Right) / 2, (text.Top + text.Bottom) / 2});
    EXPECT_EQ(F->ModalResult(), mrOk);
  });
  EXPECT_TRUE(form->Execute("Parts", "", false));
  EXPECT_EQ(form->GetSelection(), "Cabin");
}

TEST_F(TTreeDialogTest, ClearingTheFilterBringsBackExpansionAndTheUsersSelectionAndOkWantsAValue) {
  Ref<IPropertyEditorDialog> dialog = FEditor.Query<IPropertyEditorDialog>();
  ASSERT_TRUE(dialog);
  FComp->FPart = "bar";
  WhenShown<TKorvaneTreeSelectDialogForm>([](TKorvaneTreeSelectDialogForm* F) {
    EXPECT_EQ(F->Caption(), "Part");
    // Sorted by caption (the category without a name by its class name); the present value selected and shown.
    EXPECT_EQ(Dump(F), "DesignTest::TDTLoopCategory-(Spin),Library-(Deep),Lone,Signal-(Cabin,Filters-(ABC)),"
                       "Tools+(Bar*,Cabin,Deep)");
    QWidget* tree = InnerOf(F->TreeView);
    Key(tree, Qt::Key_Down);
    EXPECT_EQ(F->GetSelection(), "Cabin");
    EXPECT_TRUE(F->OKButton->Enabled());
    // The value chosen stays chosen (where it stands first) while the filter narrows the tree.
    TypeText(F->FilterEdit, "ab");
    EXPECT_EQ(Dump(F), "Signal+(Cabin*,Filters-(ABC)),Tools+(Cabin)");
    TypeText(F->FilterEdit, "i");
    EXPECT_EQ(Dump(F), "Signal+(Cabin*),Tools+(Cabin)");
    // Esc clears the filter and leaves the dialog open.
    PressEscIn(F->FilterEdit);
    EXPECT_EQ(F->FilterEdit->Text(), "");
    EXPECT_EQ(F->ModalResult(), mrNone);
    EXPECT_EQ(Dump(F), "DesignTest::TDTLoopCategory-(Spin),Library-(Deep),Lone,Signal+(Cabin*,Filters-(ABC)),"
                       "Tools+(Bar,Cabin,Deep)");
    // A value the filter took out comes back selected when the filter goes, not the match the tree chose
    // meanwhile (and showed).
    Key(tree, Qt::Key_End);
    EXPECT_EQ(F->GetSelection(), "Deep");
    TypeText(F->FilterEdit, "ab");
    EXPECT_EQ(Dump(F), "Signal+(Cabin*,Filters-(ABC)),Tools+(Cabin)");
    PressEscIn(F->FilterEdit);
    EXPECT_EQ(Dump(F), "DesignTest::TDTLoopCategory-(Spin),Library+(Deep*),Lone,Signal+(Cabin,Filters-(ABC)),"
                       "Tools+(Bar,Cabin,Deep)");
    EXPECT_TRUE(KVTest::MatchesGoldenPng(Shot(F), KV_FIXTURES, "tree-select.png"));
    // OK is off on a category.
    Key(tree, Qt::Key_Up);
    EXPECT_EQ(F->TreeView->Selected()->Text(), "Library");
    EXPECT_EQ(F->GetSelection(), "");
    EXPECT_FALSE(F->OKButton->Enabled());
    Key(tree, Qt::Key_End);
    Key(tree, Qt::Key_Up);
    Key(tree, Qt::Key_Up);
    EXPECT_EQ(F->GetSelection(), "Bar");
    EXPECT_TRUE(F->OKButton->Enabled());
    F->OKButton->Click();
  });
  dialog->Execute(nullptr);
  EXPECT_EQ(FComp->FPart, "Bar");
  // Cancelled: nothing written.
  WhenShown<TKorvaneTreeSelectDialogForm>([](TKorvaneTreeSelectDialogForm* F) {
    Key(InnerOf(F->TreeView), Qt::Key_Down);
    EXPECT_EQ(F->GetSelection(), "Cabin");
    F->CancelButton->Click();
  });
  dialog->Execute(nullptr);
  EXPECT_EQ(FComp->FPart, "Bar");
}

} // namespace
} // namespace Korvane::DesignTest
