// String grids driven by xdotool in the virtual X server of InputTests.cpp's
// main: the current cell, the focus and the cells' texts after the user's
// keys in the grid and in its in-place editor.
#include <QWindow>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.Grids.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// A shown form with the keyboard holding a 5 x 5 string grid (one fixed
// column and row) and an edit after it in Tab order.
class GridInput : public ::testing::Test {
protected:
  void SetUp() override {
    Form = TForm::Create(nullptr);
    Form->SetBounds(60, 40, 500, 320);
    Grid = TStringGrid::Create(Form);
    Grid->SetBounds(10, 10, 400, 200);
    Grid->SetParent(Form);
    Edit = TEdit::Create(Form);
    Edit->SetBounds(10, 240, 100, 22);
    Edit->SetParent(Form);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->Widget()->windowHandle()->isExposed(); }));
    Application->DrainMessages();
    ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(Form->Widget()->winId())));
    ASSERT_TRUE(PumpUntil([&] { return Form->Widget()->isActiveWindow(); }));
  }
  void TearDown() override {
    Form->Free();
    Application->DrainMessages();
  }
  void AddOptions(std::initializer_list<TGridOption> AOptions) {
    TGridOptions o = Grid->Options();
    for (TGridOption x : AOptions) o.Include(x);
    Grid->SetOptions(o);
  }
  void FocusGrid() {
    Grid->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return Grid->Focused(); }));
  }
  TForm* Form = nullptr;
  TStringGrid* Grid = nullptr;
  TEdit* Edit = nullptr;
};

// With goTabs, Tab moves to the next cell and Shift+Tab to the one before,
// row by row and round from the last cell to the first, from the grid and
// from its open editor (whose text the cell keeps); the focus stays in the
// grid. Tab left the grid for the next control as if goTabs were not set.
TEST_F(GridInput, TabWithGoTabsMovesAmongTheCellsFromTheGridOrItsEditor) {
  AddOptions({goTabs, goEditing});
  struct TCase {
    const char* Name;
    int32_t Col, Row;
    bool Editing;
    const char* Keys;
    int32_t ToCol, ToRow;
  };
  const TCase cases[] = {
      {"Tab", 1, 1, false, "Tab", 2, 1},
      {"Shift+Tab", 3, 2, false, "shift+Tab", 2, 2},
      {"Tab at a row's end", 4, 1, false, "Tab", 1, 2},
      {"Shift+Tab at a row's start", 1, 2, false, "shift+Tab", 4, 1},
      {"Tab on the last cell", 4, 4, false, "Tab", 1, 1},
      {"Tab in the editor", 2, 3, true, "Tab", 3, 3},
      {"Shift+Tab in the editor", 2, 3, true, "shift+Tab", 1, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Grid->SetCol(c.Col);
    Grid->SetRow(c.Row);
    Grid->SetCells(c.Col, c.Row, "");
    FocusGrid();
    if (c.Editing) {
      ASSERT_TRUE(Xdotool("key F2"));
      ASSERT_TRUE(PumpUntil([&] { return Grid->EditorMode() && Grid->InplaceEditor()->Focused(); }));
      ASSERT_TRUE(Xdotool("type typed"));
      ASSERT_TRUE(PumpUntil([&] { return Grid->Cells(c.Col, c.Row) == "typed"; }));
    }
    ASSERT_TRUE(Xdotool("key " + std::string(c.Keys)));
    EXPECT_TRUE(PumpUntil([&] { return Grid->Col() == c.ToCol && Grid->Row() == c.ToRow; }))
        << "at " << Grid->Col() << ", " << Grid->Row();
    EXPECT_TRUE(Grid->Focused());
    EXPECT_FALSE(Edit->Focused());
    EXPECT_FALSE(Grid->EditorMode());
    if (c.Editing) {
      EXPECT_EQ(Grid->Cells(c.Col, c.Row), "typed");
    }
  }
}

class TRefuseColumn {
public:
  int32_t Refused = 1;
  void On(TObject*, int32_t ACol, int32_t, bool& ACanSelect) {
    if (ACol == Refused) ACanSelect = false;
  }
};

// Columns cut below the current cell make the last column current without
// asking, whatever OnSelectCell says, and close an open editor first with
// its text; the user then edits the new current cell. A refusal left the
// current cell outside the grid, and the next F2 raised "Grid index out of
// range" out of the key.
TEST_F(GridInput, ColumnsCutBelowTheCurrentCellMakeTheLastColumnCurrent) {
  AddOptions({goEditing});
  TRefuseColumn refuse;
  Grid->SetCol(4);
  Grid->SetRow(2);
  FocusGrid();
  ASSERT_TRUE(Xdotool("key F2"));
  ASSERT_TRUE(PumpUntil([&] { return Grid->EditorMode() && Grid->InplaceEditor()->Focused(); }));
  Grid->OnSelectCell = TSelectCellEvent(&refuse, &TRefuseColumn::On);
  Grid->SetColCount(2);
  ASSERT_EQ(Grid->Col(), 1);
  EXPECT_EQ(Grid->Row(), 2);
  EXPECT_FALSE(Grid->EditorMode());
  EXPECT_EQ(Grid->Selection(), (TGridRect{1, 2, 1, 2}));
  ASSERT_TRUE(PumpUntil([&] { return Grid->Focused(); }));
  ASSERT_TRUE(Xdotool("key F2"));
  ASSERT_TRUE(PumpUntil([&] { return Grid->EditorMode(); }));
  ASSERT_TRUE(Xdotool("type new"));
  EXPECT_TRUE(PumpUntil([&] { return Grid->Cells(1, 2) == "new"; })) << Grid->Cells(1, 2);
}

// Tells each edit as the grid now holds the cell, as a handler does.
class TEditLog {
public:
  TStringGrid* Grid = nullptr;
  std::vector<std::string> Lines;
  void On(TObject*, int32_t ACol, int32_t ARow, const String& AValue) {
    Lines.push_back(std::to_string(ACol) + "," + std::to_string(ARow) + " " + AValue + " holds " +
                    Grid->Cells(ACol, ARow));
  }
};

// The program cuts the rows or columns under the cell the user is editing:
// the edit ends with what was typed while the cell is still there, so
// OnSetEditText is told of a cell of the grid (a handler reading it reads
// the typed text). The grid cut first and then told of a cell outside it,
// and the handler's Cells raised "Grid index out of range" out of the cut.
TEST_F(GridInput, AnEditEndsInsideTheGridWhenItsRowOrColumnIsCut) {
  AddOptions({goEditing});
  struct TCase {
    const char* Name;
    void (*Cut)(TStringGrid*);
  };
  const TCase cases[] = {
      {"rows cut", [](TStringGrid* G) { G->SetRowCount(3); }},
      {"columns cut", [](TStringGrid* G) { G->SetColCount(3); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Grid->SetColCount(5);
    Grid->SetRowCount(5);
    Grid->SetCol(4);
    Grid->SetRow(4);
    FocusGrid();
    ASSERT_TRUE(Xdotool("key F2"));
    ASSERT_TRUE(PumpUntil([&] { return Grid->EditorMode() && Grid->InplaceEditor()->Focused(); }));
    ASSERT_TRUE(Xdotool("type ab"));
    ASSERT_TRUE(PumpUntil([&] { return Grid->Cells(4, 4) == "ab"; }));
    TEditLog log;
    log.Grid = Grid;
    Grid->OnSetEditText = TSetEditEvent(&log, &TEditLog::On);
    EXPECT_NO_THROW(c.Cut(Grid));
    Grid->OnSetEditText = {};
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_EQ(log.Lines, std::vector<std::string>{"4,4 ab holds ab"});
  }
}

} // namespace
} // namespace Korvane
