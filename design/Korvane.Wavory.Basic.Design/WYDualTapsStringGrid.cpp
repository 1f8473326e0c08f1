/*
 * Lets the user add, insert and delete rows of an editable grid from the keyboard, and turns
 * single numbers into texts and back. When rows are added or removed, a handler can refuse before
 * any text moves, and OnRowsChanged follows the change. FCellText holds the text that Escape puts
 * back into the current cell, so it is renewed on selection and after row changes.
 */
#include "WYDualTapsStringGrid.h"

#include <cmath>
#include <utility>

#include "Korvane.Design.EditorSupport.h"
#include "System.SysUtils.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TWYDualTapsStringGrid)

TWYDualTapsStringGrid::TWYDualTapsStringGrid(TComponent* AOwner) : TStringGrid(AOwner) {
  SetColCount(2);
  SetFixedCols(0);
  SetFixedRows(1);
  // One heading row and one data row, the fewest RowDelete leaves.
  SetRowCount(2);
  TGridOptions options = Options();
  options.Include(goEditing);
  SetOptions(options);
}

void TWYDualTapsStringGrid::ClearRow(int32_t ARow, int32_t AFromCol) {
  for (int32_t c = AFromCol; c < ColCount(); ++c) SetCells(c, ARow, String());
}

void TWYDualTapsStringGrid::RowAppend() {
  if (RowEmpty(Row()) || !FRowOptions.Contains(roAllowAppend)) return;
  bool allow = true;
  if (OnRowAppend) OnRowAppend(this, Row(), allow);
  if (!allow) return;
  SetRowCount(RowCount() + 1);
  SetRow(RowCount() - 1);
  // RowDelete drops the last row without clearing it, so a row gained here is emptied explicitly.
  ClearRow(Row());
  if (OnRowsChanged) OnRowsChanged(this, Row());
  FCellText.clear();
}

void TWYDualTapsStringGrid::RowInsert() {
  if (RowEmpty(Row()) || !FRowOptions.Contains(roAllowInsert)) return;
  bool allow = true;
  if (OnRowInsert) OnRowInsert(this, Row(), allow);
  if (!allow) return;
  // An open edit ends while its row is where it was (the rows below move down).
  SetEditorMode(false);
  SetRowCount(RowCount() + 1);
  // Copies from the bottom up, so no row is overwritten before it is moved. Inserting at 2 with
  // last row 4 copies 3 to 4, then 2 to 3.
  for (int32_t r = RowCount() - 1; r > Row(); --r)
    for (int32_t c = 0; c < ColCount(); ++c) SetCells(c, r, Cells(c, r - 1));
  ClearRow(Row());
  if (OnRowsChanged) OnRowsChanged(this, Row());
  FCellText.clear();
}

void TWYDualTapsStringGrid::RowDelete() {
  if (FInDelete) return;
  // Stops a handler or event raised during the delete from starting another; the guard resets the
  // flag on every way out.
  FInDelete = true;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } guard{FInDelete};
  if (!FRowOptions.Contains(roAllowDelete)) return;
  if (FixedRows() + 1 < RowCount()) {
    bool allow = true;
    if (OnRowDelete) OnRowDelete(this, Row(), allow);
    if (!allow) return;
    for (int32_t r = Row(); r < RowCount() - 1; ++r)
      for (int32_t c = 0; c < ColCount(); ++c) SetCells(c, r, Cells(c, r + 1));
    SetRowCount(RowCount() - 1);
    if (OnRowsChanged) OnRowsChanged(this, Row());
    // The current row may have changed if the last one was deleted, so the text is read from the
    // cell now selected.
    FCellText = Cells(Col(), Row());
  } else {
    ClearRow(Row(), FixedCols());
    FCellText.clear();
  }
}

void TWYDualTapsStringGrid::KeyDown(uint16_t& AKey, TShiftState AShift) {
  if (FRowOptions.Contains(roAllowKeys)) {
    switch (AKey) {
    case VK_UP:
      if (RowEmpty(Row()) && !OnlyDataRow()) {
        RowDelete();
        AKey = 0;
      }
      break;
    case VK_DOWN:
      if (Row() == RowCount() - 1) {
        if (!RowEmpty(Row())) {
          RowAppend();
          SetEditorMode(true);
          AKey = 0;
        }
      } else if (RowEmpty(Row()) && !OnlyDataRow()) {
        RowDelete();
      }
      break;
    case VK_DELETE:
      if (AShift.Contains(ssCtrl)) {
        RowDelete();
        AKey = 0;
      }
      break;
    case VK_ESCAPE:
      SetEditorMode(false);
      // Restores after the editor is closed, so the old text replaces whatever the edit left. A
      // new row left empty this way is then deleted.
      SetCells(Col(), Row(), FCellText);
      if (RowEmpty(Row()) && !OnlyDataRow()) RowDelete();
      break;
    case VK_INSERT:
      if (!RowEmpty(Row())) {
        RowInsert();
        SetEditorMode(true);
        AKey = 0;
      }
      break;
    default: break;
    }
  }
  // A key set to 0 was fully handled above and must not also move the selection.
  if (AKey != 0) TStringGrid::KeyDown(AKey, AShift);
}

bool TWYDualTapsStringGrid::SelectCell(int32_t ACol, int32_t ARow) {
  const bool result = TStringGrid::SelectCell(ACol, ARow);
  FCellText = Cells(ACol, ARow);
  return result;
}

bool TWYDualTapsStringGrid::CanEditShow() {
  const bool result = TStringGrid::CanEditShow();
  // Cleared before the handler runs, so only a request made during OnCreateEditor keeps the editor
  // closed.
  FKeepEditorClosed = false;
  if (result && OnCreateEditor) OnCreateEditor(this);
  return result && !std::exchange(FKeepEditorClosed, false);
}

void TWYDualTapsStringGrid::Resize() {
  TStringGrid::Resize();
  AdjustColWidths();
}

void TWYDualTapsStringGrid::AdjustColWidths() {
  SetDefaultRowHeight(Canvas()->TextHeight("Tgq") / 2 * 3);
  if (ColCount() < 2) return;
  const int32_t width = ClientWidth() - 2;
  if (ClientWidth() == ColWidths(0) + ColWidths(1) + 2) return;
  SetColWidths(0, width / 2);
  // The second column takes the odd pixel: a client width of 201 gives 99 and 100, which the test
  // above then accepts.
  SetColWidths(1, width / 2 + width % 2);
}

String TWYNumberTexts::Text(float AValue) {
  if (std::isnan(AValue)) {
    const bool negative = std::signbit(AValue);
    // Keeps the first NaN of each sign, so Value can return its exact bits.
    if (!FHasNaN[negative]) FNaN[negative] = AValue;
    FHasNaN[negative] = true;
    return negative ? "-NAN" : "NAN";
  }
  if (AValue == 0 && std::signbit(AValue)) return "-0";
  return FloatToStr(double(AValue));
}

float TWYNumberTexts::Value(const String& AText, float AOtherwise) const {
  const String text = Trim(AText);
  if (FHasNaN[0] && text == "NAN") return FNaN[0];
  if (FHasNaN[1] && text == "-NAN") return FNaN[1];
  return EditorSupport::NumberOr(AText, AOtherwise);
}

} // namespace Korvane
