// The interpolation-colour editor: rows, OK writing every row once (an empty
// one as transparent black at 0), Cancel nothing, the colour list over the
// colour cell (the one "$" item at the top, Escape putting the old text back
// and dropping a row left empty), the "..." button, and goldens of the
// previews and rows.
#include <QImage>

#include "DesignTestSupport.h"
#include "DialogEditorTestSupport.h"
#include "DrawnEditorTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "KVGDIPlusValues.h"
#include "Vcl.Buttons.h"
#include "WYAlphaColorEditFormUnit.h"
#include "WYDualTapsStringGrid.h"
#include "WYInterpolationColorsEditFormUnit.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TICComp : public TComponent {
  KV_CLASS(TICComp, TComponent)
public:
  explicit TICComp(TComponent* AOwner = nullptr) : TComponent(AOwner), FColors(TKVGPInterpolationColors::Create()) {}
  ~TICComp() override { FreeObject(FColors); }
  TKVGPInterpolationColors* FColors;
};

KV_CLASS_IMPL(TICComp)
KV_PUBLISHED(TICComp) { Published.Property("Colors", &TICComp::FColors); }

class TInterpolationEditors : public TTwoSelectedTest<TICComp> {
protected:
  Ref<IPropertyEditor> Row() {
    return TTwoSelectedTest::Row("Colors", TWYInterpolationColorPropertyEditor::ClassInfo());
  }
  void RunDialog(std::function<void(TWYInterpolationColorsEditForm*)> AScript, TModalResult AResult) {
    TTwoSelectedTest::RunDialog<TWYInterpolationColorsEditForm>("Colors", AScript, AResult);
  }
  // Opens the current cell as the keyboard does (F2).
  static void OpenCell(TWYInterpolationColorsEditForm* AForm, int32_t ACol, int32_t ARow) {
    AForm->DataListEditor->SetCol(ACol);
    AForm->DataListEditor->SetRow(ARow);
    AForm->DataListEditor->SetEditorMode(true);
  }
};

TEST_F(TInterpolationEditors, OkWritesEveryRowOnceAndCancelNothing) {
  EXPECT_EQ(Row()->GetStringValues(), (std::vector<String>{"0", "0"}));
  EXPECT_EQ(Row()->GetIsDefaults(), (std::vector<bool>{true, true}));
  // No entries: one empty row, written as transparent black at 0.
  RunDialog([](TWYInterpolationColorsEditForm* AForm) {
    EXPECT_EQ(AForm->Caption(), "WYInterpolationColorsEditForm");
    EXPECT_EQ(AForm->DataListEditor->Cells(0, 0), "Color");
    EXPECT_EQ(AForm->DataListEditor->Cells(1, 0), "Position");
    EXPECT_EQ(AForm->DataListEditor->RowCount(), 2);
  }, mrOk);
  ASSERT_EQ(FFirst->FColors->Count(), 1);
  EXPECT_EQ(FFirst->FColors->GetItem(0).Color, 0u);
  EXPECT_EQ(FFirst->FColors->GetItem(0).Position, 0.0f);
  EXPECT_EQ(FRecorder->Modified, 1);
  FFirst->FColors->Clear();
  FFirst->FColors->Add(0xFFFF0000, 0);
  FFirst->FColors->Add(0x800000FF, 1);
  RunDialog([](TWYInterpolationColorsEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->DataListEditor;
    ASSERT_EQ(g->RowCount(), 3);
    EXPECT_EQ(g->Cells(0, 1), "aclRed");
    EXPECT_EQ(g->Cells(0, 2), "$800000FF");
    EXPECT_EQ(g->Cells(1, 2), "1");
    g->SetRowCount(4);
    g->SetCells(0, 3, "aclLime");
    g->SetCells(1, 3, "0.5"); // OK keeps the order of the rows
  }, mrOk);
  ASSERT_EQ(FFirst->FColors->Count(), 3);
  EXPECT_EQ(FFirst->FColors->GetItem(1).Color, 0x800000FFu);
  EXPECT_EQ(FFirst->FColors->GetItem(2).Color, 0xFF00FF00u);
  EXPECT_EQ(FFirst->FColors->GetItem(2).Position, 0.5f);
  EXPECT_TRUE(FSecond->FColors->IsEmpty());
  EXPECT_EQ(FRecorder->Modified, 2);
  EXPECT_EQ(Row()->GetStringValues(), (std::vector<String>{"3", "0"}));
  RunDialog([](TWYInterpolationColorsEditForm* AForm) { AForm->DataListEditor->SetCells(0, 1, "aclBlue"); }, mrCancel);
  EXPECT_EQ(FFirst->FColors->GetItem(0).Color, 0xFFFF0000u);
  EXPECT_EQ(FRecorder->Modified, 2);
}

TEST_F(TInterpolationEditors, TheColourListHoldsOneDollarItemFirstAndEscapeRestores) {
  FFirst->FColors->Add(0x80FF0000, 0);
  FFirst->FColors->Add(0xFF0000FF, 1);
  RunDialog([](TWYInterpolationColorsEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->DataListEditor;
    TComboBox* combo = AForm->ColorComboBox;
    const std::vector<String> names = GetStandardRGBAColorNames();
    // The standard names, and at most one "$" text of an earlier opening first.
    const int32_t extra = combo->Items()->Count() - int32_t(names.size());
    EXPECT_TRUE(extra == 0 || (extra == 1 && combo->Items()->Strings(0)[0] == '$')) << extra;
    EXPECT_EQ(combo->Items()->Strings(extra), names.front());
    EXPECT_FALSE(combo->Visible());
    // A "$" colour: its text first and selected; the list, not the grid's editor, edits the cell.
    OpenCell(AForm, 0, 1);
    EXPECT_TRUE(combo->Visible());
    EXPECT_FALSE(g->EditorMode());
    EXPECT_EQ(combo->Items()->Strings(0), "$80FF0000");
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(combo->Items()->Count(), int32_t(names.size()) + 1);
    EXPECT_FALSE(AForm->OKButton->Default());
    EXPECT_FALSE(AForm->CancelButton->Cancel());
    // Picking writes the cell and the preview.
    combo->SetItemIndex(combo->Items()->IndexOf("aclLime"));
    AForm->ComboChange(combo);
    EXPECT_EQ(g->Cells(0, 1), "aclLime");
    EXPECT_EQ(AForm->ColorArray().at(0).Color, 0xFF00FF00u);
    char16_t enter = 13;
    AForm->ComboKeyPress(combo, enter);
    EXPECT_EQ(enter, 13); // not consumed
    EXPECT_FALSE(combo->Visible());
    EXPECT_TRUE(AForm->CancelButton->Cancel());
    // A standard name: the extra item goes.
    OpenCell(AForm, 0, 2);
    EXPECT_EQ(combo->Items()->Count(), int32_t(names.size()));
    EXPECT_EQ(combo->Items()->Strings(combo->ItemIndex()), "aclBlue");
    // Escape puts back the text the cell had when the list opened.
    combo->SetItemIndex(combo->Items()->IndexOf("aclYellow"));
    AForm->ComboChange(combo);
    char16_t escape = 27;
    AForm->ComboKeyPress(combo, escape);
    EXPECT_EQ(g->Cells(0, 2), "aclBlue");
    EXPECT_EQ(AForm->ColorArray().at(1).Color, 0xFF0000FFu);
    EXPECT_EQ(g->RowCount(), 3);
    // An appended row left empty by Escape is dropped.
    g->SetRowCount(4);
    OpenCell(AForm, 0, 3);
    ASSERT_TRUE(combo->Visible());
    combo->SetItemIndex(combo->Items()->IndexOf("aclRed"));
    AForm->ComboChange(combo);
    EXPECT_EQ(g->Cells(0, 3), "aclRed");
    AForm->ComboKeyPress(combo, escape);
    EXPECT_EQ(g->RowCount(), 3);
    // The position cell is the grid's, with the number rules.
    OpenCell(AForm, 1, 1);
    EXPECT_FALSE(combo->Visible());
    EXPECT_TRUE(g->EditorMode());
    g->SetEditorMode(false);
  }, mrOk);
  EXPECT_EQ(FFirst->FColors->GetItem(0).Color, 0xFF00FF00u);
  EXPECT_EQ(FFirst->FColors->Count(), 2);
}

TEST_F(TInterpolationEditors, TheDotsButtonSitsInTheColourCellAndWritesThePickedColour) {
  FFirst->FColors->Add(0xFFFF0000, 0);
  FFirst->FColors->Add(0xFF0000FF, 1);
  RunDialog([](TWYInterpolationColorsEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->DataListEditor;
    TSpeedButton* dots = AForm->SpeedButton;
    g->SetCol(0);
    g->SetRow(2);
    const TRect cell = g->CellRect(0, 2);
    const int32_t s = std::min(cell.Width(), cell.Height());
    EXPECT_TRUE(dots->Visible());
    EXPECT_EQ(dots->Caption(), "...");
    EXPECT_EQ(dots->Parent(), g);
    EXPECT_EQ(dots->Left(), cell.Right - s);
    EXPECT_EQ(dots->Top(), cell.Top);
    EXPECT_EQ(dots->Width(), s + 1);
    EXPECT_EQ(dots->Height(), cell.Height() + 1);
    // A picked "$" colour goes into the cell, the preview and the open list's top.
    OpenCell(AForm, 0, 2);
    WhenShown<TWYAlphaColorEditForm>([](TWYAlphaColorEditForm* ADialog) {
      EXPECT_EQ(ADialog->GPColor(), 0xFF0000FFu);
      ADialog->SetColor(0x4000FF00);
      ADialog->SetModalResult(mrOk);
    });
    AForm->SpeedButtonClick(dots);
    EXPECT_EQ(g->Cells(0, 2), "$4000FF00");
    EXPECT_EQ(AForm->ColorArray().at(1).Color, 0x4000FF00u);
    if (AForm->ColorComboBox->Visible()) {
      EXPECT_EQ(AForm->ColorComboBox->Items()->Strings(0), "$4000FF00");
    }
    // Cancelled, it changes nothing.
    WhenShown<TWYAlphaColorEditForm>([](TWYAlphaColorEditForm* ADialog) {
      ADialog->SetColor(0xFFFFFFFF);
      ADialog->SetModalResult(mrCancel);
    });
    AForm->SpeedButtonClick(dots);
    EXPECT_EQ(g->Cells(0, 2), "$4000FF00");
    g->SetCol(1);
    EXPECT_FALSE(dots->Visible());
  }, mrOk);
  EXPECT_EQ(FFirst->FColors->GetItem(1).Color, 0x4000FF00u);
}

TEST_F(TInterpolationEditors, GoldenPreviews) {
  TFixedMeasurer fixed;
  CXBitmap image = TCXBitmap::Create(200, 4 * 33);
  {
    TCXGraphics g(image);
    g.Clear(0xFFC0C0C0);
    const TCXRectF r{0, 0, 201, 33};
    TWYInterpolationColorsEditForm::PaintPreview(g, {{0xFFFF0000, 0}}, r); // one entry: plain white
    g.TranslateTransform(0, 33);
    TWYInterpolationColorsEditForm::PaintPreview(g, {{0xFFFF0000, 0}, {0x800000FF, 1}}, r); // the pattern shows
    g.TranslateTransform(0, 33);
    TWYInterpolationColorsEditForm::PaintPreview(g, {{0xFFFF0000, 0}, {0xFF00FF00, 0.5f}, {0xFF0000FF, 1}}, r);
    g.TranslateTransform(0, 33);
    TWYInterpolationColorsEditForm::PaintPreview(g, {{0xFFFF0000, 0.2f}, {0xFF0000FF, 0.7f}}, r); // refused: white
    g.Flush();
  }
  const QImage shot = ToQImage(image);
  EXPECT_EQ(shot.pixel(100, 16), 0xFFFFFFFFu);
  EXPECT_GT(qRed(shot.pixel(0, 33 + 16)), 240); // red at the start
  EXPECT_LT(qBlue(shot.pixel(0, 33 + 16)), 16);
  EXPECT_EQ(shot.pixel(100, 3 * 33 + 16), 0xFFFFFFFFu);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "interpolation-editor-previews.png"));
  TRowSheet rows(2, 17, 120);
  rows.Row(Row());
  for (TICComp* c : {FFirst, FSecond}) {
    c->FColors->Add(0xFFFFFF00, 0);
    c->FColors->Add(0x80FF00FF, 1);
  }
  rows.Row(Row());
  EXPECT_TRUE(KVTest::MatchesGoldenPng(rows.Shot(), KV_FIXTURES, "interpolation-editor-rows.png"));
}

} // namespace
