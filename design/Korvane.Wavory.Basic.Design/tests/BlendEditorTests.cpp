// The two-column form's cell rules (digits only, above 1 lowered to 1, the
// single-precision text) and the blend editor: rows, OK writing every row
// once (an empty one as 0, 0), Cancel nothing, a row of a blend the brush
// refuses still painting, and goldens of the previews.
#include <QImage>

#include "DesignTestSupport.h"
#include "DialogEditorTestSupport.h"
#include "DrawnEditorTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "KVGDIPlusValues.h"
#include "Vcl.StdCtrls.h"
#include "WYBlendsEditFormUnit.h"
#include "WYDualTapsStringGrid.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TBLComp : public TComponent {
  KV_CLASS(TBLComp, TComponent)
public:
  explicit TBLComp(TComponent* AOwner = nullptr) : TComponent(AOwner), FBlends(TKVGPBlends::Create()) {}
  ~TBLComp() override { FreeObject(FBlends); }
  TKVGPBlends* FBlends;
};

KV_CLASS_IMPL(TBLComp)
KV_PUBLISHED(TBLComp) { Published.Property("Blends", &TBLComp::FBlends); }

class TBlendEditors : public TTwoSelectedTest<TBLComp> {
protected:
  Ref<IPropertyEditor> Row() { return TTwoSelectedTest::Row("Blends", TWYBlendsPropertyEditor::ClassInfo()); }
  void RunDialog(std::function<void(TWYBlendsEditForm*)> AScript, TModalResult AResult) {
    TTwoSelectedTest::RunDialog<TWYBlendsEditForm>("Blends", AScript, AResult);
  }
};

TEST_F(TBlendEditors, FinishedCellsFollowTheNumberRules) {
  RunDialog([](TWYBlendsEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->DataListEditor;
    EXPECT_EQ(AForm->Caption(), "WYBlendsEditForm");
    EXPECT_EQ(g->Cells(0, 0), "Position");
    EXPECT_EQ(g->Cells(1, 0), "Value");
    EXPECT_EQ(g->RowCount(), 2);
    struct TCase {
      const char* Typed;
      const char* Kept;
    };
    for (const TCase& c : {TCase{"0.3", "0.300000011920929"}, TCase{"5", "1"}, TCase{"x", "0"}, TCase{"1", "1"},
                          TCase{"inf", "0"}, TCase{"1e39", "1"}}) {
      g->SetCells(1, 1, c.Typed);
      AForm->GridSetEditText(g, 1, 1, c.Typed);
      EXPECT_EQ(g->Cells(1, 1), c.Kept) << c.Typed;
    }
    // While a cell is edited: no minus sign, no letters, no backspace; digits, the separator, Enter and Escape pass.
    // The open editor has Enter and Escape: OK and Cancel lose their roles until the edit ends.
    g->SetEditorMode(true);
    ASSERT_TRUE(g->EditorMode());
    EXPECT_FALSE(AForm->OKButton->Default());
    EXPECT_FALSE(AForm->CancelButton->Cancel());
    for (char16_t k : {u'-', u'a', char16_t(8)}) {
      char16_t key = k;
      AForm->GridKeyPress(g, key);
      EXPECT_EQ(key, 0) << int(k);
    }
    for (char16_t k : {u'7', u'.', char16_t(13), char16_t(27)}) {
      char16_t key = k;
      AForm->GridKeyPress(g, key);
      EXPECT_EQ(key, k);
    }
    g->SetEditorMode(false);
    EXPECT_TRUE(AForm->OKButton->Default());
    EXPECT_TRUE(AForm->CancelButton->Cancel());
    // "&Add" takes OK's and Cancel's roles away for the cell.
    AForm->AddButtonClick(nullptr);
    EXPECT_FALSE(AForm->OKButton->Default());
    EXPECT_FALSE(AForm->CancelButton->Cancel());
  }, mrCancel);
}

TEST_F(TBlendEditors, OkWritesEveryRowOnceAndCancelNothing) {
  EXPECT_EQ(Row()->GetStringValues(), (std::vector<String>{"0", "0"}));
  // No entries: one empty row, written as (0, 0).
  RunDialog([](TWYBlendsEditForm*) {}, mrOk);
  ASSERT_EQ(FFirst->FBlends->Count(), 1);
  EXPECT_EQ(FFirst->FBlends->GetItem(0).Position, 0.0f);
  EXPECT_EQ(FRecorder->Modified, 1);
  RunDialog([](TWYBlendsEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->DataListEditor;
    g->SetRowCount(4);
    const char* cells[3][2] = {{"0", "0"}, {"0.5", "1"}, {"1", "0.25"}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 2; ++c) g->SetCells(c, r + 1, cells[r][c]);
  }, mrOk);
  ASSERT_EQ(FFirst->FBlends->Count(), 3);
  EXPECT_EQ(FFirst->FBlends->GetItem(1).Position, 0.5f);
  EXPECT_EQ(FFirst->FBlends->GetItem(2).Value, 0.25f);
  EXPECT_TRUE(FSecond->FBlends->IsEmpty());
  EXPECT_EQ(FRecorder->Modified, 2);
  RunDialog([](TWYBlendsEditForm* AForm) { AForm->DataListEditor->SetCells(1, 1, "1"); }, mrCancel);
  EXPECT_EQ(FFirst->FBlends->GetItem(0).Value, 0.0f);
  EXPECT_EQ(FRecorder->Modified, 2);
}

// A cell edit left open on an appended row when the dialog closed ends
// without touching the row the next opening drops.
TEST_F(TBlendEditors, AnEditLeftOpenDoesNotOutliveItsRow) {
  FFirst->FBlends->Add(0, 0);
  RunDialog([](TWYBlendsEditForm* AForm) {
    AForm->AddButtonClick(nullptr);
    EXPECT_EQ(AForm->DataListEditor->RowCount(), 3);
    EXPECT_TRUE(AForm->DataListEditor->EditorMode());
  }, mrCancel);
  FFirst->FBlends->Clear();
  int32_t rows = 0;
  RunDialog([&](TWYBlendsEditForm* AForm) { rows = AForm->DataListEditor->RowCount(); }, mrCancel);
  EXPECT_EQ(rows, 2);
}

// Positions 0, 0.5, 0.9 are what the form's OK writes, yet the brush refuses a
// blend not ending at 1: the row draws an empty frame, leaves the text its
// place and keeps the value, instead of raising into the inspector's paint.
TEST_F(TBlendEditors, ARowWhoseBlendTheBrushRefusesStillPaints) {
  TFixedMeasurer fixed;
  for (TBLComp* c : {FFirst, FSecond})
    for (auto [p, v] : {std::pair{0.0f, 0.0f}, {0.5f, 1.0f}, {0.9f, 0.0f}}) c->FBlends->Add(p, v);
  TRowSheet sheet(1, 17, 120);
  TRowSheet::TSample sample;
  EXPECT_NO_THROW(sample = sheet.Sample(Row()));
  EXPECT_EQ(sample.Text.X, 34);
  EXPECT_TRUE(sample.DefaultPaint);
  const QImage shot = sheet.Shot();
  EXPECT_EQ(shot.pixel(16, 8), 0xFFFFFFFFu); // inside the frame: nothing drawn
  EXPECT_EQ(shot.pixel(1, 8), 0xFF000000u);  // the frame
  ASSERT_EQ(FFirst->FBlends->Count(), 3);
  EXPECT_EQ(FFirst->FBlends->GetItem(2).Position, 0.9f);
}

TEST_F(TBlendEditors, GoldenPreviews) {
  TFixedMeasurer fixed;
  CXBitmap image = TCXBitmap::Create(200, 3 * 33);
  {
    TCXGraphics g(image);
    g.Clear(0xFFC0C0C0);
    TWYBlendsEditForm::PaintPreview(g, {{0, 0}, {1, 1}}, 200, 33); // two entries: the plain gradient
    g.TranslateTransform(0, 33);
    TWYBlendsEditForm::PaintPreview(g, {{0, 0}, {0.5f, 1}, {1, 0}}, 200, 33); // red, blue in the middle, red
    g.TranslateTransform(0, 33);
    TWYBlendsEditForm::PaintPreview(g, {{0.2f, 0}, {0.5f, 1}, {0.7f, 0}}, 200, 33); // not from 0 to 1
    g.Flush();
  }
  EXPECT_TRUE(KVTest::MatchesGoldenPng(ToQImage(image), KV_FIXTURES, "blend-editor-previews.png"));
  TRowSheet rows(2, 17, 120);
  rows.Row(Row());
  for (TBLComp* c : {FFirst, FSecond})
    for (auto [p, v] : {std::pair{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}}) c->FBlends->Add(p, v);
  rows.Row(Row());
  EXPECT_TRUE(KVTest::MatchesGoldenPng(rows.Shot(), KV_FIXTURES, "blend-editor-rows.png"));
}

} // namespace
