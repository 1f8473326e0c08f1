// The alpha colour dialog (its text, bar and colour dialog, and the shared
// form opened by the ARGB editor) and the two-column grid's row keys.
#include <QTimer>

#include "DesignTestSupport.h"
#include "Korvane.Design.ValueEditors.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"
#include "Vcl.StdCtrls.h"
#include "WYAlphaColorEditFormUnit.h"
#include "WYDualTapsStringGrid.h"
#include "Winapi.Windows.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

// Counts how often an event fires; Hit has the signature of a notify event so that it can be bound
// to OnChange.
struct TChangeCount {
  int Count = 0;
  void Hit(TObject*) { ++Count; }
};

TEST(AlphaColorDialog, ShowsTheColourAndReportsOnlyTheUsersChanges) {
  TOwnedObject<TWYAlphaColorEditForm> form(TWYAlphaColorEditForm::Create(static_cast<TComponent*>(nullptr)));
  TChangeCount changes;
  form->OnChange = TNotifyEvent(&changes, &TChangeCount::Hit);
  form->SetColor(0x80FF0000);
  // The bar shows the alpha byte: 0x80 is 128. SetColor itself must not fire OnChange, hence the
  // count of 0 below.
  EXPECT_EQ(form->AlphaTrackBar->Position(), 128);
  EXPECT_EQ(form->ColorTextLabel->Caption(), "$80FF0000");
  EXPECT_EQ(changes.Count, 0);
  form->AlphaTrackBar->SetPosition(0); // the colour part stays
  EXPECT_EQ(form->GPColor(), 0x00FF0000u);
  EXPECT_EQ(form->ColorTextLabel->Caption(), "$00FF0000");
  EXPECT_EQ(changes.Count, 1);

  TScriptedDialogs script;
  // The answer is queued before the click that opens the colour dialog. Cancelling must leave both
  // the colour and the change count alone.
  script.Answer(dkColor, TDialogAnswer::Cancel());
  form->PointColorButtonClick(nullptr);
  EXPECT_EQ(form->GPColor(), 0x00FF0000u);
  EXPECT_EQ(changes.Count, 1);
  form->AlphaTrackBar->SetPosition(200);
  script.Answer(dkColor, TDialogAnswer::ColorChoice(clBtnFace)); // a system colour is resolved
  form->PointColorButtonClick(nullptr);
  const TColor face = ColorToRGB(clBtnFace);
  // The alpha of 200 comes from the bar and survives the choice; only red, green and blue come
  // from the colour dialog.
  EXPECT_EQ(form->GPColor(), KVMakeColor(200, GetRValue(face), GetGValue(face), GetBValue(face)));
  // The two bar moves and the accepted colour make three; the cancelled dialog adds none.
  EXPECT_EQ(changes.Count, 3);
  EXPECT_EQ(script.Requests().back().Color, clRed); // the dialog starts on the box's colour
}

TEST(AlphaColorDialog, TheSharedFormIsKeptUntilFreed) {
  TWYAlphaColorEditForm* first = SharedAlphaColorEditForm();
  EXPECT_EQ(SharedAlphaColorEditForm(), first);
  FreeObject(first); // forgotten when freed elsewhere
  // The new pointer isn't compared with the old one, since the freed address may be used again.
  // Setting and reading a colour shows instead that the form works.
  TWYAlphaColorEditForm* second = SharedAlphaColorEditForm();
  ASSERT_TRUE(second);
  second->SetColor(0xFF00FF00);
  EXPECT_EQ(second->GPColor(), 0xFF00FF00u);
}

// ---------------------------------------------------------------------------

class DualGrid : public ::testing::Test {
protected:
  // Builds a fresh grid bound to this fixture's handlers. RowKeys calls it again for each case, so
  // it must work more than once on the same fixture; it doesn't reset the counters.
  void SetUp() override {
    FGrid.reset(TWYDualTapsStringGrid::Create(static_cast<TComponent*>(nullptr)));
    FGrid->OnRowsChanged = TWYDualTapsStringGridRowsChangedEvent(this, &DualGrid::RowsChanged);
    FGrid->OnRowDelete = TWYDualTapsStringGridRowChangeEvent(this, &DualGrid::Deleting);
  }
  void RowsChanged(TObject*, int32_t ARow) { FChanged.push_back(ARow); }
  // Answers the grid's question whether a row may go, with the fixture's setting, and counts how
  // often it is asked.
  void Deleting(TObject*, int32_t, bool& AAllow) {
    ++FDeleteAsked;
    AAllow = FAllowDelete;
  }
  void Fill(std::initializer_list<std::pair<const char*, const char*>> ARows) {
    // One row more than the data, for the heading row 0.
    FGrid->SetRowCount(int32_t(ARows.size()) + 1);
    int32_t r = 1;
    for (const auto& [a, b] : ARows) {
      FGrid->SetCells(0, r, a);
      // The row number advances only here, after both cells of the row are written.
      FGrid->SetCells(1, r++, b);
    }
  }
  TOwnedObject<TWYDualTapsStringGrid> FGrid;
  std::vector<int32_t> FChanged;
  int FDeleteAsked = 0;
  bool FAllowDelete = true;
};

TEST_F(DualGrid, DownOnAFilledLastRowAppendsAndUpRemovesTheEmptyRowAgain) {
  Fill({{"1", "2"}, {"3", "4"}});
  FGrid->SetRow(2);
  FGrid->PressKey(VK_DOWN, {});
  // The heading, the two filled rows and the appended one; the change event below names the new
  // row, 3.
  EXPECT_EQ(FGrid->RowCount(), 4);
  EXPECT_EQ(FGrid->Row(), 3);
  EXPECT_TRUE(FGrid->EditorMode());
  EXPECT_EQ(FChanged, std::vector<int32_t>{3});
  // Appending opened the cell editor, so editing is ended before Up is pressed.
  FGrid->SetEditorMode(false);
  FGrid->PressKey(VK_UP, {});
  EXPECT_EQ(FGrid->RowCount(), 3);
  EXPECT_EQ(FGrid->Cells(0, 2), "3");
  EXPECT_EQ(FDeleteAsked, 1);
}

// Each case fills a new grid, presses one key and checks the row count, the current row's first
// cell and the number of change events.
TEST_F(DualGrid, RowKeys) {
  struct TCase {
    const char* Name;
    int32_t Rows;       // data rows filled "a<n>", "b<n>"; row 2 empty when EmptyRow
    bool EmptyRow;
    int32_t Current;
    uint16_t Key;
    TShiftState Shift;
    bool AllowDelete;
    int32_t RowCount;   // afterwards
    const char* FirstCell; // of the current row afterwards
    int Events;
  };
  // Row counts include the heading: three data rows are 4, so 3 afterwards means a row was deleted
  // and 5 that one was inserted.
  const TCase cases[] = {
      {"ctrl+delete on the only row empties it", 1, false, 1, VK_DELETE, {ssCtrl}, true, 2, "", 0},
      {"ctrl+delete removes a row", 3, false, 2, VK_DELETE, {ssCtrl}, true, 3, "a3", 1},
      {"a refused delete keeps the row", 3, false, 2, VK_DELETE, {ssCtrl}, false, 4, "a2", 0},
      {"insert on an empty row does nothing", 3, true, 2, VK_INSERT, {}, true, 4, "", 0},
      {"insert before a filled row", 3, false, 2, VK_INSERT, {}, true, 5, "", 1},
      {"down on an empty middle row deletes it", 3, true, 2, VK_DOWN, {}, true, 3, "a3", 1},
      {"up on a filled row moves only", 3, false, 2, VK_UP, {}, true, 4, "a1", 0},
      {"up on the only empty row keeps it", 1, true, 1, VK_UP, {}, true, 2, "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    // The recorded events and questions live in the fixture, not the grid, so they have to be
    // cleared for each case.
    FChanged.clear();
    FDeleteAsked = 0;
    SetUp();
    FAllowDelete = c.AllowDelete;
    FGrid->SetRowCount(c.Rows + 1);
    for (int32_t r = 1; r <= c.Rows; ++r) {
      // Row 2 is the empty one, or row 1 when it is the only data row.
      const bool empty = c.EmptyRow && r == std::min(2, c.Rows);
      FGrid->SetCells(0, r, empty ? String() : "a" + IntToStr(r));
      FGrid->SetCells(1, r, empty ? String() : "b" + IntToStr(r));
    }
    FGrid->SetRow(c.Current);
    FGrid->PressKey(c.Key, c.Shift);
    EXPECT_EQ(FGrid->RowCount(), c.RowCount);
    // After a deletion the next row moves up into the current place: deleting row 2 of three
    // leaves "a3" there.
    EXPECT_EQ(FGrid->Cells(0, FGrid->Row()), c.FirstCell);
    EXPECT_EQ(int(FChanged.size()), c.Events);
  }
}

TEST_F(DualGrid, EscapeRestoresTheCellAndDropsTheRowItEmptied) {
  Fill({{"1", "2"}, {"3", ""}});
  FGrid->SetCol(0);
  FGrid->SetRow(2);
  EXPECT_EQ(FGrid->CellText(), "3");
  FGrid->SetCells(0, 2, "typed");
  FGrid->PressKey(VK_ESCAPE, {});
  // The cell gets back the "3" it held before the change, and since the row isn't empty then, it
  // stays.
  EXPECT_EQ(FGrid->Cells(0, 2), "3");
  EXPECT_EQ(FGrid->RowCount(), 3);
  // A row appended by Down and left empty goes with Escape.
  FGrid->SetCells(1, 2, "4");
  // Down appends row 3 with both cells empty, so Escape has no text to put back and the row goes.
  FGrid->PressKey(VK_DOWN, {});
  ASSERT_EQ(FGrid->RowCount(), 4);
  FGrid->PressKey(VK_ESCAPE, {});
  EXPECT_EQ(FGrid->RowCount(), 3);
}

TEST_F(DualGrid, TheColumnsShareTheWidth) {
  FGrid->SetBounds(0, 0, 300, 100);
  FGrid->SetClientWidth(203);
  EXPECT_EQ(FGrid->ClientWidth(), 203);
  // The columns take the client width less 2, and the odd pixel goes to the second: 203 gives 100
  // and 101, 201 gives 99 and 100.
  EXPECT_EQ(FGrid->ColWidths(0), 100);
  EXPECT_EQ(FGrid->ColWidths(1), 101);
  FGrid->SetClientWidth(201);
  EXPECT_EQ(FGrid->ColWidths(0), 99);
  EXPECT_EQ(FGrid->ColWidths(1), 100);
  // The halving comes first and drops the remainder, so a text height of 15 gives 7 * 3 = 21, not
  // 22.
  EXPECT_EQ(FGrid->DefaultRowHeight(), FGrid->Canvas()->TextHeight("Tgq") / 2 * 3);
}

} // namespace
