// The point-list and colour-list editors: row texts and defaults, the path
// grid's rows and what OK writes back (once, skipping empty rows), the
// colour list's commands, Cancel leaving the list alone, and goldens of the
// previews (paths of 1, 2 and 5 points, colour bands) and the colour list.
#include <cfloat>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "DesignTestSupport.h"
#include "DialogEditorTestSupport.h"
#include "DrawnEditorTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "KVGDIPlusValues.h"
#include "Vcl.ActnList.h"
#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"
#include "WYAlphaColorEditFormUnit.h"
#include "WYDualTapsStringGrid.h"
#include "WYParthEditFormUnit.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TLEComp : public TComponent {
  KV_CLASS(TLEComp, TComponent)
public:
  explicit TLEComp(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FPath(TKVGPPoints::Create()), FColors(TKVGPColors::Create()) {}
  ~TLEComp() override {
    FreeObject(FPath);
    FreeObject(FColors);
  }
  TKVGPPoints* FPath;
  TKVGPColors* FColors;
};

KV_CLASS_IMPL(TLEComp)
KV_PUBLISHED(TLEComp) { Published.Property("Path", &TLEComp::FPath).Property("Colors", &TLEComp::FColors); }

class TListEditors : public TTwoSelectedTest<TLEComp> {};

TEST_F(TListEditors, RowsShowTheirCountAndAnEmptyListIsTheDefault) {
  FFirst->FPath->Add(1, 2);
  FFirst->FPath->Add(3, 4);
  FSecond->FColors->Add(0xFF00FF00);
  EXPECT_EQ(Row("Path")->GetStringValues(), (std::vector<String>{"2", "0"}));
  EXPECT_EQ(Row("Path")->GetIsDefaults(), (std::vector<bool>{false, true}));
  EXPECT_EQ(Row("Colors")->GetStringValues(), (std::vector<String>{"0", "1"}));
  EXPECT_EQ(Row("Colors")->GetIsDefaults(), (std::vector<bool>{true, false}));
}

TEST_F(TListEditors, ThePathGridShowsThePointsAndOkWritesTheFilledRowsOnce) {
  // No points: one empty row; OK without typing leaves the path empty.
  RunDialog<TWYParthEditForm>("Path", [](TWYParthEditForm* AForm) {
    EXPECT_EQ(AForm->Caption(), "Edit Path");
    EXPECT_EQ(AForm->PointsListEditor->RowCount(), 2);
    EXPECT_EQ(AForm->PointsListEditor->Cells(0, 1), "");
    EXPECT_EQ(AForm->PointsListEditor->Cells(0, 0), "X");
    EXPECT_EQ(AForm->PointsListEditor->Cells(1, 0), "Y");
  }, mrOk);
  EXPECT_TRUE(FFirst->FPath->IsEmpty());
  EXPECT_EQ(FRecorder->Modified, 1);

  FFirst->FPath->Add(0.3f, -2);
  int changes = 0;
  FFirst->FPath->BeginUpdate(); // count the notifications of the write back
  FFirst->FPath->EndUpdate();
  TKVGPPoints* watched = TKVGPPoints::Create(nullptr, nullptr, [&] { ++changes; });
  watched->Assign(FFirst->FPath);
  changes = 0;
  FreeObject(FFirst->FPath);
  FFirst->FPath = watched;
  RunDialog<TWYParthEditForm>("Path", [](TWYParthEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->PointsListEditor;
    EXPECT_EQ(g->RowCount(), 2);
    EXPECT_EQ(g->Cells(0, 1), "0.300000011920929"); // 15 significant digits of the single
    EXPECT_EQ(g->Cells(1, 1), "-2");
    g->SetRowCount(7);
    g->SetCells(0, 2, " ");
    g->SetCells(1, 2, "");  // empty after trimming: skipped
    g->SetCells(0, 3, "7.5");
    g->SetCells(1, 3, "x"); // not a number: 0
    g->SetCells(0, 4, "");
    g->SetCells(1, 4, "9");
    g->SetCells(0, 5, "inf"); // no finite number: 0
    g->SetCells(1, 5, "NAN");
    g->SetCells(0, 6, "-1e39"); // beyond the single range: the largest single
    g->SetCells(1, 6, "1e39");
  }, mrOk);
  const std::vector<TPointF> expected = {{0.3f, -2}, {7.5f, 0}, {0, 9}, {0, 0}, {-FLT_MAX, FLT_MAX}};
  EXPECT_EQ(FFirst->FPath->Items(), expected);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(FRecorder->Modified, 2);
  EXPECT_TRUE(FSecond->FPath->IsEmpty());
  // Cancel writes nothing.
  RunDialog<TWYParthEditForm>("Path", [](TWYParthEditForm* AForm) { AForm->PointsListEditor->SetCells(0, 1, "100"); },
                              mrCancel);
  EXPECT_EQ(FFirst->FPath->Items(), expected);
  EXPECT_EQ(FRecorder->Modified, 2);
}

TEST_F(TListEditors, TheColourListAddsInsertsDeletesAndEdits) {
  FFirst->FColors->Add(0xFF0000FF);
  FFirst->FColors->Add(0x80C0C0C0);
  RunDialog<TWYColorsEditForm>("Colors", [](TWYColorsEditForm* AForm) {
    TListBox* list = AForm->ColorsListBox;
    EXPECT_EQ(AForm->Caption(), "Edit Colors");
    ASSERT_EQ(list->Items()->Count(), 2);
    AForm->AddButtonClick(nullptr); // opaque red at the end
    list->SetItemIndex(1);
    AForm->InsertButtonClick(nullptr); // before the selected one
    ASSERT_EQ(list->Items()->Count(), 4);
    EXPECT_EQ(StringToRGBAColor(list->Items()->Strings(1)), 0xFFFF0000u);
    EXPECT_EQ(StringToRGBAColor(list->Items()->Strings(3)), 0xFFFF0000u);
    // Every selected one goes.
    for (int32_t i = 0; i < 4; ++i) list->SetSelected(i, i == 0 || i == 3);
    AForm->DeleteAction->Update();
    EXPECT_TRUE(AForm->DeleteAction->Enabled());
    AForm->DeleteAction->Execute();
    ASSERT_EQ(list->Items()->Count(), 2);
    // Edit: the shared colour dialog's choice replaces the text.
    list->SetItemIndex(1);
    WhenShown<TWYAlphaColorEditForm>([](TWYAlphaColorEditForm* ADialog) {
      EXPECT_EQ(ADialog->GPColor(), 0x80C0C0C0u);
      ADialog->SetColor(0x4000FF00);
      ADialog->SetModalResult(mrOk);
    });
    AForm->Edit(1);
    EXPECT_EQ(StringToRGBAColor(list->Items()->Strings(1)), 0x4000FF00u);
    // Nothing selected: delete and edit are disabled.
    list->SetItemIndex(-1);
    for (int32_t i = 0; i < 2; ++i) list->SetSelected(i, false);
    EXPECT_EQ(list->SelCount(), 0);
    EXPECT_EQ(list->ItemIndex(), -1);
    AForm->DeleteAction->Update();
    AForm->EditAction->Update();
    EXPECT_FALSE(AForm->DeleteAction->Enabled());
    EXPECT_FALSE(AForm->EditAction->Enabled());
  }, mrOk);
  EXPECT_EQ(FFirst->FColors->Items(), (std::vector<TAlphaColor>{0xFFFF0000, 0x4000FF00}));
  EXPECT_EQ(FRecorder->Modified, 1);
  RunDialog<TWYColorsEditForm>("Colors", [](TWYColorsEditForm* AForm) { AForm->AddButtonClick(nullptr); }, mrCancel);
  EXPECT_EQ(FFirst->FColors->Count(), 2);
  EXPECT_EQ(FRecorder->Modified, 1);
}

TEST_F(TListEditors, GoldenPreviewsAndColourList) {
  TFixedMeasurer fixed;
  TRowSheet rows(6, 24, 120);
  auto path = [&](std::vector<TPointF> APoints) {
    FFirst->FPath->Clear();
    for (const TPointF& p : APoints) FFirst->FPath->Add(p.X, p.Y);
    FSecond->FPath->Assign(FFirst->FPath);
    rows.Row(Row("Path"));
  };
  path({{1, 1}});                                         // frame only, no line
  path({{5, 0}, {5, 10}});                                // equal X: a vertical line at the left
  path({{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 5}}); // Y grows downwards
  auto colors = [&](std::vector<TAlphaColor> AColors) {
    FFirst->FColors->Clear();
    for (TAlphaColor c : AColors) FFirst->FColors->Add(c);
    FSecond->FColors->Assign(FFirst->FColors);
    rows.Row(Row("Colors"));
  };
  colors({});
  colors({0xFFFF0000, 0xFF00FF00, 0xFF0000FF}); // three equal bands
  colors({0x80FF0000, 0xFFFFFF00, 0x400000FF}); // the pattern through the clear ones
  EXPECT_TRUE(KVTest::MatchesGoldenPng(rows.Shot(), KV_FIXTURES, "list-editor-previews.png"));

  // The colour list: a light colour outlined black, a dark one its opaque colour, selected white.
  TWYColorsEditForm* form = SharedColorsEditForm();
  TKVGPColors* c = FFirst->FColors;
  c->Clear();
  for (TAlphaColor v : {0xFFFF0000u, 0x80C0C0C0u, 0xFF000080u}) c->Add(v);
  form->SetColors(c);
  form->ColorsListBox->SetItemIndex(2);
  form->Show();
  Application->ProcessMessages();
  const QImage shot = form->ColorsListBox->Widget()->grab().toImage().copy(0, 0, 120, 45);
  form->Hide();
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "list-editor-colours.png"));
}

} // namespace
