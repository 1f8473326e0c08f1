// String and draw grids: geometry with fixed and scrolled cells, moving the
// current cell through select-cell, draw-cell states, the in-place editor
// and what set-edit-text is told, and a sample against its golden picture.
#include <QApplication>
#include <QLineEdit>

#include <map>

#include <gtest/gtest.h>

#include "GoldenImageTestSupport.h"
#include "System.SysUtils.h"
#include "VCLTestSupport.h"
#include "Vcl.Grids.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// The parent serves as owner too, so the grid goes with it and tests do not free it. Cells are 50
// by 20, which with a one-pixel line between them gives steps of 51 and 21.
TStringGrid* MakeGrid(TWinControl* AParent, int32_t ACols, int32_t ARows) {
  auto* g = TStringGrid::Create(AParent);
  g->SetBounds(10, 10, 260, 160);
  g->SetColCount(ACols);
  g->SetRowCount(ARows);
  g->SetDefaultColWidth(50);
  g->SetDefaultRowHeight(20);
  g->SetParent(AParent);
  return g;
}

void Key(TWinControl* AControl, int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier, const QString& AText = {}) {
  // Keys go to the widget with the focus, so the same call reaches the grid or its open editor.
  // The target is read once: the release follows the press to the same widget even if the press
  // moved the focus.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : AControl->Widget();
  QKeyEvent press(QEvent::KeyPress, AKey, AMods, AText);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, AKey, AMods, AText);
  QApplication::sendEvent(target, &release);
}

void Type(TWinControl* AControl, const char* AText) {
  // Qt's key codes for letters are those of the capitals, while the text keeps the character as
  // given: 'x' is sent as key X with the text "x".
  for (const char* p = AText; *p; ++p) Key(AControl, QChar(*p).toUpper().unicode(), Qt::NoModifier, QString(QChar(*p)));
}

TEST_F(FormTest, GridCellsAreLaidOutAroundFixedRowsAndColumnsAndScroll) {
  TStringGrid* g = MakeGrid(Form, 6, 30);
  Application->DrainMessages();
  // With steps of 51 and 21, cell (2, 3) starts at 102, 63 and ends at 152, 83; the line after it
  // belongs to no cell rectangle.
  struct Case {
    int32_t Col, Row;
    TRect Want;
  } cases[] = {
      {0, 0, {0, 0, 50, 20}}, {1, 0, {51, 0, 101, 20}}, {0, 1, {0, 21, 50, 41}}, {2, 3, {102, 63, 152, 83}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Col << "," << c.Row);
    EXPECT_EQ(g->CellRect(c.Col, c.Row), c.Want);
    // Starting at -9, which is neither a cell nor the -1 for outside, shows whether MouseToCell
    // wrote its results.
    int32_t col = -9, row = -9;
    g->MouseToCell(c.Want.Left + 1, c.Want.Top + 1, col, row);
    EXPECT_EQ(col, c.Col);
    EXPECT_EQ(row, c.Row);
  }
  int32_t col = 0, row = 0;
  g->MouseToCell(5, g->ClientHeight() + 2, col, row);
  EXPECT_EQ(col, -1) << "outside the cells";
  EXPECT_LT(g->ClientHeight(), 160) << "a scroll bar below: six columns do not fit";

  // Moving down past the window scrolls the rows, not the fixed one.
  const int32_t visible = g->VisibleRowCount();
  // The fixed row and its line take 21 pixels, and the 1 is added because the last row does not
  // need its line. A client height of 146 gives 126 / 21 = 6 rows, and 145 gives 5.
  EXPECT_EQ(visible, (g->ClientHeight() - 21 + 1) / 21) << "whole rows; the last one's line may be cut";
  g->SetFocus();
  // The current row starts at 1, so visible + 2 steps end on row visible + 3. For that to be the
  // last row in view, the top one must be 4.
  for (int i = 0; i < visible + 2; ++i) SendKey(g, Qt::Key_Down);
  EXPECT_EQ(g->Row(), visible + 3);
  EXPECT_EQ(g->TopRow(), 4);
  EXPECT_EQ(g->CellRect(1, 0).Top, 0) << "the fixed row stays";
  EXPECT_EQ(g->CellRect(1, 3).Width(), 0) << "scrolled away";
  EXPECT_EQ(g->CellRect(1, 4).Top, 21);
  g->SetTopRow(1000);
  // Rows run from 0 to 29, so the highest useful top row is the one that puts row 29 last in view.
  EXPECT_EQ(g->TopRow(), 30 - visible) << "the last row at the bottom, no further";
  g->SetRowCount(3);
  // Cutting to three rows moves the current cell to the last one left, and the top row falls back
  // to 1, the first below the fixed row.
  EXPECT_EQ(g->Row(), 2);
  EXPECT_EQ(g->TopRow(), 1);
}

struct TGridLog {
  std::vector<String> Lines;
  // Columns count from 0, so -1 refuses none of them.
  int32_t RefuseCol = -1;
  // SetEdit and KeyPress read the grid's editor state through this pointer, so it must be set
  // before those events are raised.
  TCustomGrid* Grid = nullptr;
  void Select(TObject*, int32_t ACol, int32_t ARow, bool& ACan) {
    ACan = ACol != RefuseCol;
    Lines.push_back("select " + IntToStr(ACol) + "," + IntToStr(ARow) + (ACan ? "" : " refused"));
  }
  void SetEdit(TObject*, int32_t ACol, int32_t ARow, const String& AValue) {
    // The editor's state at the moment of the event chooses the word: "edit" for a change while it
    // is open, "done" for the report made once it has closed.
    Lines.push_back(String(Grid->EditorMode() ? "edit " : "done ") + IntToStr(ACol) + "," + IntToStr(ARow) + " " + AValue);
  }
  // Digits pass while the editor is open.
  void KeyPress(TObject*, char16_t& AKey) {
    // Setting the key to 0 drops it. Return (13) and Esc (27) pass beside the digits, or the
    // editor could not be closed from the keyboard.
    if (Grid->EditorMode() && !(AKey >= u'0' && AKey <= u'9') && AKey != 13 && AKey != 27) AKey = 0;
  }
  std::map<std::pair<int32_t, int32_t>, TGridDrawState> States;
  // A later paint overwrites the state stored for a cell, so the map holds the most recent one.
  void Draw(TObject*, int32_t ACol, int32_t ARow, const TRect&, TGridDrawState AState) { States[{ACol, ARow}] = AState; }
};

TEST_F(FormTest, TheCurrentCellMovesThroughSelectCellAndDrawsWithItsState) {
  TGridLog log;
  TStringGrid* g = MakeGrid(Form, 4, 5);
  log.Grid = g;
  g->OnSelectCell = TSelectCellEvent(&log, &TGridLog::Select);
  g->OnDrawCell = TDrawCellEvent(&log, &TGridLog::Draw);
  log.RefuseCol = 2;
  g->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return g->Focused(); }));
  // The current cell starts at column 1, so Right asks for the refused column 2 and the cell stays
  // where it was.
  SendKey(g, Qt::Key_Right);
  EXPECT_EQ(g->Col(), 1) << "column 2 refused";
  const TRect r = g->CellRect(3, 2);
  Click(g, r.Left + 3, r.Top + 3);
  EXPECT_EQ(g->Col(), 3);
  EXPECT_EQ(g->Row(), 2);
  // Shift+click extends the selection from the current cell.
  log.RefuseCol = -1;
  const TRect r2 = g->CellRect(1, 4);
  SendMouse(g, QEvent::MouseButtonPress, r2.Left + 3, r2.Top + 3, Qt::LeftButton, Qt::ShiftModifier);
  SendMouse(g, QEvent::MouseButtonRelease, r2.Left + 3, r2.Top + 3, Qt::LeftButton, Qt::ShiftModifier);
  // The click went down and to the left, from (3, 2) to (1, 4), yet the selection is stored in
  // order as left 1, top 2, right 3, bottom 4.
  EXPECT_EQ(g->Selection(), (TGridRect{1, 2, 3, 4}));
  // Extending the selection asks OnSelectCell as a plain move does, and each of the three attempts
  // asks once.
  EXPECT_EQ(log.Lines, (std::vector<String>{"select 2,1 refused", "select 3,2", "select 1,4"}));

  // Painting anew records the states that belong to the extended selection, not those of earlier
  // paints.
  g->Repaint();
  EXPECT_EQ(log.States[std::make_pair(0, 0)], TGridDrawState{gdFixed});
  EXPECT_EQ(log.States[std::make_pair(2, 0)], TGridDrawState{gdFixed});
  EXPECT_EQ(log.States[std::make_pair(2, 3)], TGridDrawState{gdSelected});
  // The Shift+click made its own cell the current one, so the focus state is at (1, 4) and not at
  // (3, 2), where the selection began.
  EXPECT_EQ(log.States[std::make_pair(1, 4)], (TGridDrawState{gdSelected, gdFocused}));
  EXPECT_EQ(log.States[std::make_pair(3, 1)], TGridDrawState{});
}

// The editor-creation hook as the two-column grid uses it.
class THookGrid : public TStringGrid {
  KV_CLASS_INLINE(THookGrid, TStringGrid)
public:
  using TStringGrid::TStringGrid;
  int32_t Asked = 0;

protected:
  bool CanEditShow() override {
    // The base class decides; the counter goes up only when it agrees, so refused attempts are not
    // counted.
    const bool can = TStringGrid::CanEditShow();
    if (can) ++Asked;
    return can;
  }
};

TEST_F(FormTest, TheInplaceEditorTellsEveryChangeAndTheCloseWithEditorModeOff) {
  TGridLog log;
  auto* g = THookGrid::Create(Form);
  g->SetBounds(10, 10, 260, 160);
  g->SetColCount(3);
  g->SetRowCount(4);
  // The test edits column 0, which therefore must not be a fixed column.
  g->SetFixedCols(0);
  g->SetParent(Form);
  g->SetCol(0);
  log.Grid = g;
  g->SetOptions(g->Options() + TGridOptions{goEditing});
  g->OnSetEditText = TSetEditEvent(&log, &TGridLog::SetEdit);
  g->OnKeyPress = TKeyPressEvent(&log, &TGridLog::KeyPress);
  // The handler is already attached, yet the log expected below has no line for this: setting a
  // cell from the program is not reported as an edit.
  g->SetCells(0, 1, "7");
  g->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return g->Focused(); }));

  SendKey(g, Qt::Key_F2);
  ASSERT_TRUE(g->EditorMode());
  EXPECT_EQ(g->Asked, 1);
  ASSERT_NE(g->InplaceEditor(), nullptr);
  EXPECT_EQ(g->InplaceEditor()->Text(), "7");
  EXPECT_EQ(g->InplaceEditor()->BoundsRect(), g->CellRect(0, 1));
  // Key sends to the focused widget, so typing has to wait until the editor's line edit has the
  // focus.
  ASSERT_TRUE(PumpUntil([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
  // Puts the cursor behind the "7" with nothing selected, so that the typed digits are added to
  // the text and do not replace it.
  static_cast<QLineEdit*>(QApplication::focusWidget())->end(false);
  Type(g, "4x2");
  EXPECT_EQ(g->InplaceEditor()->Text(), "742") << "the grid's KeyPress dropped the letter";
  Key(g, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_FALSE(g->EditorMode());
  EXPECT_EQ(g->Cells(0, 1), "742");
  // The dropped letter leaves no entry. Closing reports the final text once more, now with
  // EditorMode already off.
  EXPECT_EQ(log.Lines, (std::vector<String>{"edit 0,1 74", "edit 0,1 742", "done 0,1 742"}));

  // Moving to another cell closes the editor the same way.
  log.Lines.clear();
  Key(g, Qt::Key_5, Qt::NoModifier, "5");
  ASSERT_TRUE(g->EditorMode()) << "a typed character opens the editor with it";
  // The typed character replaces the cell's old text "742" and is not added to it.
  EXPECT_EQ(g->InplaceEditor()->Text(), "5");
  Key(g, Qt::Key_Down);
  EXPECT_FALSE(g->EditorMode());
  EXPECT_EQ(g->Row(), 2);
  EXPECT_EQ(g->Cells(0, 1), "5");
  EXPECT_EQ(log.Lines, (std::vector<String>{"edit 0,1 5", "done 0,1 5"}));
  // One more than after F2: the hook is asked once for each opening, not for each typed character.
  EXPECT_EQ(g->Asked, 2);

  // Without goEditing nothing opens.
  g->SetOptions(g->Options() - TGridOptions{goEditing});
  SendKey(g, Qt::Key_F2);
  EXPECT_FALSE(g->EditorMode());
}

TEST(Grids, ASampleStringGridAndDrawGridMatchTheirGolden) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 420, 170);
  // Font name and height are fixed because the picture is compared with a stored one.
  form->Font()->SetName("DejaVu Sans");
  form->Font()->SetHeight(-11);
  TStringGrid* g = MakeGrid(form, 3, 8);
  g->SetBounds(8, 8, 200, 154);
  g->SetDefaultRowHeight(18);
  g->SetCells(1, 0, "X");
  g->SetCells(2, 0, "Y");
  for (int r = 1; r < 8; ++r) {
    g->SetCells(0, r, IntToStr(r));
    g->SetCells(1, r, FloatToStr(r * 0.5));
    g->SetCells(2, r, FloatToStr(r * r * 0.25));
  }
  // Left, top, right, bottom: columns 1 and 2 of rows 2 and 3 show as selected in the picture.
  g->SetSelection({1, 2, 2, 3});
  auto* d = TDrawGrid::Create(form);
  d->SetBounds(216, 8, 196, 154);
  d->SetColCount(8);
  d->SetRowCount(8);
  d->SetFixedCols(0);
  d->SetFixedRows(0);
  d->SetDefaultColWidth(18);
  d->SetDefaultRowHeight(18);
  // With default drawing off, the look of the cells comes from the handler below.
  d->SetDefaultDrawing(false);
  d->SetColor(clBlack);
  d->SetParent(form);
  struct TPaint {
    TDrawGrid* Grid;
    void Draw(TObject*, int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState) {
      TCanvas* c = Grid->Canvas();
      // Gives diagonal stripes: (0, 0), (1, 2) and (2, 1) are lime, while (1, 0) and (1, 1) are
      // black.
      c->Brush()->SetColor((ACol + ARow) % 3 == 0 ? clLime : clBlack);
      c->FillRect(ARect);
    }
  } paint{d};
  d->OnDrawCell = TDrawCellEvent(&paint, &TPaint::Draw);
  form->Show();
  // The window handle may not exist yet, so it is tested before it is asked whether the window is
  // exposed.
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  // The picture is an image of its own, so the form can be freed before the comparison. The form
  // also goes before paint, which its draw event points to, leaves scope.
  const QImage shot = form->Widget()->grab().toImage();
  form->Free();
  Application->DrainMessages();
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "sample-grids.png"));
}

} // namespace
} // namespace Korvane
