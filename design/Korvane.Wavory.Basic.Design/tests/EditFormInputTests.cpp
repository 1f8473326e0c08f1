// Real input into the list and number edit forms: xdotool's pointer and keys
// in a virtual X server of the program's own, positions taken from the live
// controls, every wait a bounded wait on a condition.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "DesignTestSupport.h"
#include "FormInputSupport.h"
#include "KVGDIPlusValues.h"
#include "RealInputTestMain.h"
#include "ShownErrorsTestSupport.h"
#include "Vcl.StdCtrls.h"
#include "Vcl.ComCtrls.h"
#include "WYBlendsEditFormUnit.h"
#include "WYDualTapsStringGrid.h"
#include "WYInterpolationColorsEditFormUnit.h"
#include "WYParthEditFormUnit.h"

namespace Korvane {
namespace {

using namespace DesignTest;

class TFormInputComp : public TComponent {
  KV_CLASS(TFormInputComp, TComponent)
public:
  explicit TFormInputComp(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FBlends(TKVGPBlends::Create()), FColors(TKVGPInterpolationColors::Create()),
        FPath(TKVGPPoints::Create()) {}
  ~TFormInputComp() override {
    FreeObject(FBlends);
    FreeObject(FColors);
    FreeObject(FPath);
  }
  TKVGPBlends* FBlends;
  TKVGPInterpolationColors* FColors;
  TKVGPPoints* FPath;
};
KV_CLASS_IMPL(TFormInputComp)
KV_PUBLISHED(TFormInputComp) {
  Published.Property("Blends", &TFormInputComp::FBlends)
      .Property("Colors", &TFormInputComp::FColors)
      .Property("Path", &TFormInputComp::FPath);
}

class TEditFormInput : public ::testing::Test {
protected:
  void SetUp() override {
    FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
    FComp = TFormInputComp::Create(FRoot);
    FComp->SetName("Comp");
    FDesigner = Ref<TDTDesigner>(TDTDesigner::Create(FRoot));
    FDesigner->SetSelection({FComp});
  }
  void TearDown() override {
    FDesigner = nullptr;
    FreeObject(FRoot);
  }
  Ref<IPropertyEditor> Row(TClass AEditor, const String& AName) {
    return CreateMemberEditor(AEditor, nullptr, nullptr, Ref<IDesigner>(FDesigner.Get()), nullptr, AName)
        .Query<IPropertyEditor>();
  }
  TComponent* FRoot = nullptr;
  TFormInputComp* FComp = nullptr;
  Ref<TDTDesigner> FDesigner;
  TShownErrors FErrors;
  std::vector<String>& FShown = FErrors.Shown; // messages of errors shown to the user
};

// Down on the last filled row opens a new empty row; an arrow out of it to
// the side ends the edit, which drops the empty row: the cursor lands on the
// row above, inside the grid, where the next edit works and OK writes the
// rows as they were (the cursor stayed on the dropped row, and the next key
// raised "Grid index out of range").
TEST_F(TEditFormInput, LeavingANewEmptyRowSidewaysLandsInsideTheGrid) {
  struct TCase {
    int32_t FromCol;
    const char* Key;
    int32_t ToCol;
  };
  for (const TCase& c : {TCase{0, "Right", 1}, TCase{1, "Left", 0}}) {
    SCOPED_TRACE(c.Key);
    FComp->FBlends->Clear();
    FComp->FBlends->Add(0.0f, 0.25f);
    FComp->FBlends->Add(1.0f, 0.5f);
    FShown.clear();
    ASSERT_TRUE(RunShown<TWYBlendsEditForm>(Row(TWYBlendsPropertyEditor::ClassInfo(), "Blends"),
                                            [&](TWYBlendsEditForm* AForm) {
      TWYDualTapsStringGrid* g = AForm->DataListEditor;
      ASSERT_TRUE(ClickCell(g, c.FromCol, 2));
      ASSERT_TRUE(Pump([&] { return g->Col() == c.FromCol && g->Row() == 2 && g->Focused(); }));
      ASSERT_TRUE(Shell("xdotool key Down"));
      ASSERT_TRUE(Pump([&] { return g->RowCount() == 4 && g->Row() == 3 && g->EditorMode(); }))
          << "Down did not open a new row; rows " << g->RowCount();
      ASSERT_TRUE(Shell(std::string("xdotool key ") + c.Key));
      ASSERT_TRUE(Pump([&] { return g->RowCount() == 3 && !g->EditorMode(); })) << "the empty row stayed";
      EXPECT_EQ(g->Row(), 2);
      EXPECT_EQ(g->Col(), c.ToCol);
      // The next edit: "1" typed over the cell the cursor is on, ended with Return.
      ASSERT_TRUE(Shell("xdotool key F2"));
      ASSERT_TRUE(Pump([&] { return g->EditorMode() || !FShown.empty(); }));
      ASSERT_TRUE(FShown.empty()) << FShown.front();
      ASSERT_TRUE(Shell("xdotool key ctrl+a BackSpace"));
      ASSERT_TRUE(Shell("xdotool type 1"));
      ASSERT_TRUE(Shell("xdotool key Return"));
      ASSERT_TRUE(Pump([&] { return !g->EditorMode(); }));
      ASSERT_TRUE(ClickOn(AForm->OKButton));
      ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
    }));
    EXPECT_TRUE(FShown.empty()) << FShown.front();
    ASSERT_EQ(FComp->FBlends->Count(), 2);
    EXPECT_EQ(FComp->FBlends->GetItem(0).Position, 0.0f);
    EXPECT_EQ(FComp->FBlends->GetItem(0).Value, 0.25f);
    const TKVGPBlendEntry edited = FComp->FBlends->GetItem(1);
    EXPECT_EQ(c.ToCol == 0 ? edited.Position : edited.Value, 1.0f);
    EXPECT_EQ(c.ToCol == 0 ? edited.Value : edited.Position, c.ToCol == 0 ? 0.5f : 1.0f);
  }
}

// The colour list over a colour cell takes OK's and Cancel's roles while it
// is open; closed with Return or Escape it gives both back (OK stayed without
// its default role, and was drawn so, once the list had been open).
TEST_F(TEditFormInput, TheColourListGivesBothButtonRolesBack) {
  FComp->FColors->Add(0xFFFF0000, 0);
  FComp->FColors->Add(0xFF0000FF, 1);
  for (const char* close : {"Return", "Escape"}) {
    SCOPED_TRACE(close);
    ASSERT_TRUE(RunShown<TWYInterpolationColorsEditForm>(Row(TWYInterpolationColorPropertyEditor::ClassInfo(), "Colors"),
                                                         [&](TWYInterpolationColorsEditForm* AForm) {
      TWYDualTapsStringGrid* g = AForm->DataListEditor;
      ASSERT_TRUE(ClickCell(g, 0, 1));
      ASSERT_TRUE(Pump([&] { return g->Row() == 1 && g->Col() == 0 && g->Focused(); }));
      ASSERT_TRUE(Shell("xdotool key F2"));
      ASSERT_TRUE(Pump([&] { return AForm->ColorComboBox->Visible() && AForm->ColorComboBox->Focused(); }))
          << "F2 did not open the colour list";
      EXPECT_FALSE(AForm->OKButton->Default());
      EXPECT_FALSE(AForm->CancelButton->Cancel());
      ASSERT_TRUE(Shell(std::string("xdotool key ") + close));
      ASSERT_TRUE(Pump([&] { return !AForm->ColorComboBox->Visible(); })) << "the list stayed open";
      EXPECT_EQ(AForm->ModalResult(), mrNone) << "the key that closed the list closed the dialog";
      EXPECT_TRUE(AForm->OKButton->Default());
      EXPECT_TRUE(AForm->CancelButton->Cancel());
      ASSERT_TRUE(ClickOn(AForm->OKButton));
      ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
    }));
  }
  ASSERT_EQ(FComp->FColors->Count(), 2);
  EXPECT_EQ(FComp->FColors->GetItem(0).Color, 0xFFFF0000u);
}

// A number typed and the dialog's OK clicked while the cell is still being
// edited follows the rules of a finished edit (above 1 lowered to 1), as it
// does when Return ends the edit first; the text went into the list as typed,
// a position of 5 the graphics layer refuses.
TEST_F(TEditFormInput, OkOnAnOpenEditWritesTheFinishedCell) {
  FComp->FBlends->Add(0.0f, 0.25f);
  ASSERT_TRUE(RunShown<TWYBlendsEditForm>(Row(TWYBlendsPropertyEditor::ClassInfo(), "Blends"),
                                          [](TWYBlendsEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->DataListEditor;
    ASSERT_TRUE(ClickOn(AForm->AddButton));
    ASSERT_TRUE(Pump([&] { return g->RowCount() == 3 && g->EditorMode() && g->InplaceEditor()->Focused(); }));
    ASSERT_TRUE(Shell("xdotool type 5"));
    ASSERT_TRUE(Pump([&] { return g->InplaceEditor()->Text() == "5"; }));
    ASSERT_TRUE(ClickOn(AForm->OKButton));
    ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
  }));
  ASSERT_EQ(FComp->FBlends->Count(), 2);
  EXPECT_EQ(FComp->FBlends->GetItem(1).Position, 1.0f);
  FComp->FColors->Add(0xFFFF0000, 0);
  FComp->FColors->Add(0xFF0000FF, 0.5f);
  ASSERT_TRUE(RunShown<TWYInterpolationColorsEditForm>(Row(TWYInterpolationColorPropertyEditor::ClassInfo(), "Colors"),
                                                       [](TWYInterpolationColorsEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->DataListEditor;
    ASSERT_TRUE(ClickCell(g, 1, 2));
    ASSERT_TRUE(Pump([&] { return g->Row() == 2 && g->Col() == 1 && g->Focused(); }));
    ASSERT_TRUE(Shell("xdotool type 5")); // a typed digit opens the cell with it
    ASSERT_TRUE(Pump([&] { return g->EditorMode() && g->InplaceEditor()->Text() == "5"; }));
    ASSERT_TRUE(ClickOn(AForm->OKButton));
    ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
  }));
  ASSERT_EQ(FComp->FColors->Count(), 2);
  EXPECT_EQ(FComp->FColors->GetItem(1).Position, 1.0f);
}

// Insert (the key or the button) while a cell is edited ends that edit in
// its own row before the rows below move down, so the moved row holds the
// finished cell (5 lowered to 1); the text moved down as typed and the edit
// never ended by the rules.
TEST_F(TEditFormInput, InsertWhileEditingMovesTheFinishedCellDown) {
  for (const char* how : {"key", "button"}) {
    SCOPED_TRACE(how);
    FComp->FBlends->Clear();
    FComp->FBlends->Add(0.0f, 0.25f);
    ASSERT_TRUE(RunShown<TWYBlendsEditForm>(Row(TWYBlendsPropertyEditor::ClassInfo(), "Blends"),
                                            [&](TWYBlendsEditForm* AForm) {
      TWYDualTapsStringGrid* g = AForm->DataListEditor;
      ASSERT_TRUE(ClickCell(g, 1, 1));
      ASSERT_TRUE(Pump([&] { return g->Row() == 1 && g->Col() == 1 && g->Focused(); }));
      ASSERT_TRUE(Shell("xdotool type 5"));
      ASSERT_TRUE(Pump([&] { return g->EditorMode() && g->InplaceEditor()->Text() == "5"; }));
      if (String(how) == "key") {
        ASSERT_TRUE(Shell("xdotool key Insert"));
      } else {
        ASSERT_TRUE(ClickOn(AForm->InsertButton));
      }
      ASSERT_TRUE(Pump([&] { return g->RowCount() == 3 && g->EditorMode() && g->Row() == 1; }))
          << "no new row is edited; rows " << g->RowCount();
      EXPECT_EQ(g->Cells(1, 2), "1");
      ASSERT_TRUE(Shell("xdotool key Escape")); // the new row, left empty, goes
      ASSERT_TRUE(Pump([&] { return g->RowCount() == 2 && !g->EditorMode(); }));
      ASSERT_TRUE(ClickOn(AForm->OKButton));
      ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
    }));
    ASSERT_EQ(FComp->FBlends->Count(), 1);
    EXPECT_EQ(FComp->FBlends->GetItem(0).Value, 1.0f);
  }
}

// Return on a closed cell opens it and does nothing more: the grid's editor
// (the colour list on a colour cell) stays open and the dialog with it. In
// the path form, whose OK keeps its default role while a cell is edited,
// the same keystroke also pressed OK and closed the dialog.
TEST_F(TEditFormInput, ReturnOnAClosedCellOpensItAndOnlyThat) {
  FComp->FBlends->Add(0.0f, 0.25f);
  FComp->FColors->Add(0xFFFF0000, 0);
  FComp->FPath->Add(1.0f, 2.0f);
  // Goes to cell (ACol, 1) with a click, from the other cell of the row when
  // it is current already (a click on the current cell opens it), presses
  // Return and waits for AOpen; OK then ends the dialog.
  auto returnOnce = [](TForm* AForm, TCustomGrid* AGrid, TButton* AOK, int32_t ACol, std::function<bool()> AOpen) {
    if (AGrid->Col() == ACol && AGrid->Row() == 1) {
      ASSERT_TRUE(ClickCell(AGrid, 1 - ACol, 1));
      ASSERT_TRUE(Pump([&] { return AGrid->Col() == 1 - ACol && AGrid->Focused(); }));
    }
    ASSERT_TRUE(ClickCell(AGrid, ACol, 1));
    ASSERT_TRUE(Pump([&] { return AGrid->Col() == ACol && AGrid->Row() == 1 && AGrid->Focused(); }));
    ASSERT_FALSE(AGrid->EditorMode());
    ASSERT_FALSE(AOpen());
    ASSERT_TRUE(Shell("xdotool key Return"));
    ASSERT_TRUE(Pump([&] { return AOpen() || AForm->ModalResult() != mrNone; })) << "Return did not open the cell";
    ASSERT_EQ(AForm->ModalResult(), mrNone) << "Return on the cell pressed OK";
    ASSERT_TRUE(AOpen()) << "Return did not leave the cell open";
    ASSERT_TRUE(ClickOn(AOK));
    ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
  };
  {
  SCOPED_TRACE("blends");
  EXPECT_TRUE(RunShown<TWYBlendsEditForm>(Row(TWYBlendsPropertyEditor::ClassInfo(), "Blends"),
                                          [&](TWYBlendsEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->DataListEditor;
    returnOnce(AForm, g, AForm->OKButton, 1, [g] { return g->EditorMode() && g->InplaceEditor()->Focused(); });
  }));
  }
  {
  SCOPED_TRACE("colours");
  EXPECT_TRUE(RunShown<TWYInterpolationColorsEditForm>(Row(TWYInterpolationColorPropertyEditor::ClassInfo(), "Colors"),
                                                       [&](TWYInterpolationColorsEditForm* AForm) {
    returnOnce(AForm, AForm->DataListEditor, AForm->OKButton, 0,
               [AForm] { return AForm->ColorComboBox->Visible() && AForm->ColorComboBox->Focused(); });
  }));
  }
  {
  SCOPED_TRACE("path");
  EXPECT_TRUE(RunShown<TWYParthEditForm>(Row(TWYParthPropertyEditor::ClassInfo(), "Path"),
                                         [&](TWYParthEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->PointsListEditor;
    returnOnce(AForm, g, AForm->OKButton, 1, [g] { return g->EditorMode() && g->InplaceEditor()->Focused(); });
  }));
  }
  EXPECT_EQ(FComp->FBlends->GetItem(0).Value, 0.25f);
  EXPECT_EQ(FComp->FColors->GetItem(0).Color, 0xFFFF0000u);
  EXPECT_EQ(FComp->FPath->GetItem(0).Y, 2.0f);
}

// Return and Escape in an open cell of the path form (whose OK and Cancel
// keep their roles while a cell is edited) end the edit, Return keeping the
// typed text and Escape the one before, and leave the dialog open; they
// pressed OK or Cancel as well, closing the dialog.
TEST_F(TEditFormInput, ReturnAndEscapeInAnOpenCellEndTheEditNotTheDialog) {
  struct TCase {
    const char* Key;
    float Kept;
  };
  for (const TCase& c : {TCase{"Return", 3.0f}, TCase{"Escape", 2.0f}}) {
    SCOPED_TRACE(c.Key);
    FComp->FPath->Clear();
    FComp->FPath->Add(1.0f, 2.0f);
    ASSERT_TRUE(RunShown<TWYParthEditForm>(Row(TWYParthPropertyEditor::ClassInfo(), "Path"),
                                           [&](TWYParthEditForm* AForm) {
      TWYDualTapsStringGrid* g = AForm->PointsListEditor;
      ASSERT_TRUE(ClickCell(g, 1, 1));
      ASSERT_TRUE(Pump([&] { return g->Col() == 1 && g->Row() == 1 && g->Focused() && !g->EditorMode(); }));
      ASSERT_TRUE(Shell("xdotool type 3")); // a typed digit opens the cell with it
      ASSERT_TRUE(Pump([&] { return g->EditorMode() && g->InplaceEditor()->Text() == "3"; }));
      ASSERT_TRUE(Shell(std::string("xdotool key ") + c.Key));
      ASSERT_TRUE(Pump([&] { return !g->EditorMode() || AForm->ModalResult() != mrNone; }));
      ASSERT_EQ(AForm->ModalResult(), mrNone) << "the key that ended the edit ended the dialog";
      ASSERT_FALSE(g->EditorMode());
      ASSERT_TRUE(ClickOn(AForm->OKButton));
      ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
    }));
    ASSERT_EQ(FComp->FPath->Count(), 1);
    EXPECT_EQ(FComp->FPath->GetItem(0).Y, c.Kept);
  }
}

// A minus sign cannot be typed into a number cell, but it can be pasted:
// -0.5 put on the clipboard by another program and pasted over a blend value
// or a colour position ends its edit as 0, as the dash form's numbers do,
// and OK writes 0. It stayed -0.5, a number the keys cannot give, outside
// the 0 to 1 of a blend factor or a gradient position.
TEST_F(TEditFormInput, APastedNegativeNumberEndsItsEditAsZero) {
  ASSERT_TRUE(Shell("printf -- '-0.5' | xclip -selection clipboard -i"));
  // Opens cell (ACol, ARow) with F2, pastes over its text and ends the edit with Return.
  auto pasteInto = [](TWYDualTapsStringGrid* AGrid, int32_t ACol, int32_t ARow) {
    ASSERT_TRUE(ClickCell(AGrid, ACol, ARow));
    ASSERT_TRUE(Pump([&] { return AGrid->Col() == ACol && AGrid->Row() == ARow && AGrid->Focused(); }));
    ASSERT_TRUE(Shell("xdotool key F2"));
    ASSERT_TRUE(Pump([&] { return AGrid->EditorMode() && AGrid->InplaceEditor()->Focused(); }));
    ASSERT_TRUE(Shell("xdotool key ctrl+a ctrl+v"));
    ASSERT_TRUE(Pump([&] { return AGrid->InplaceEditor()->Text() == "-0.5"; }))
        << "pasted, the cell shows " << AGrid->InplaceEditor()->Text();
    ASSERT_TRUE(Shell("xdotool key Return"));
    ASSERT_TRUE(Pump([&] { return !AGrid->EditorMode(); }));
    EXPECT_EQ(AGrid->Cells(ACol, ARow), "0");
  };
  FComp->FBlends->Add(0.0f, 0.25f);
  ASSERT_TRUE(RunShown<TWYBlendsEditForm>(Row(TWYBlendsPropertyEditor::ClassInfo(), "Blends"),
                                          [&](TWYBlendsEditForm* AForm) {
    pasteInto(AForm->DataListEditor, 1, 1);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(ClickOn(AForm->OKButton));
    ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
  }));
  ASSERT_EQ(FComp->FBlends->Count(), 1);
  EXPECT_EQ(FComp->FBlends->GetItem(0).Value, 0.0f);
  FComp->FColors->Add(0xFFFF0000, 0);
  FComp->FColors->Add(0xFF0000FF, 1);
  ASSERT_TRUE(RunShown<TWYInterpolationColorsEditForm>(Row(TWYInterpolationColorPropertyEditor::ClassInfo(), "Colors"),
                                                       [&](TWYInterpolationColorsEditForm* AForm) {
    pasteInto(AForm->DataListEditor, 1, 2);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(ClickOn(AForm->OKButton));
    ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
  }));
  ASSERT_EQ(FComp->FColors->Count(), 2);
  EXPECT_EQ(FComp->FColors->GetItem(1).Position, 0.0f);
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
