// A two-column string grid for lists of value pairs, whose rows are appended,
// inserted and deleted from the keyboard while typing.
//
// Row 0 is the header; a row is empty when both its cells are. RowAppend
// (a non-empty current row), RowInsert (before a non-empty current row; an
// open edit ends first, in its own row) and RowDelete ask their events first (Allow false keeps the grid as it is) and
// report OnRowsChanged; deleting the only data row empties its cells instead,
// without events. Keys with roAllowKeys: Up on an empty row deletes it
// (unless it is the only data row); Down on a filled last row appends a row
// and edits it, on an empty other row deletes it; Ctrl+Delete deletes the
// row; Escape closes the editor, restores the cell's text from when it was
// selected and deletes the row when it is now empty; Insert on a filled row
// inserts one and edits it. The default row height is the text height of
// "Tgq" div 2 times 3; the two columns share the client width less 2 (the
// second takes the odd pixel). OnCreateEditor runs when the cell editor is
// about to show; a handler that puts a control of its own over the cell
// calls KeepEditorClosed, and the grid's editor then stays closed (it would
// take the focus from that control, and its end of edit would write back the
// text it opened with over what the control chose).
//
// TWYNumberTexts: the texts a form shows stored singles with in its number
// cells, read back to the very value: FloatToStr's text, but "-0" for a
// negative zero (the general format drops its sign), "NAN" and "-NAN" for a
// NaN by its sign; such a text read while the form shows a NaN of it is that
// NaN (the first of its sign shown), any other text the single-precision
// number NumberOr reads.
//
// Threads: main thread only.
#pragma once

#include "Vcl.Grids.h"

namespace Korvane {

enum TWYDualTapsStringGridRowOption : uint8_t { roAllowAppend, roAllowDelete, roAllowInsert, roAllowKeys };
using TWYDualTapsStringGridRowOptions = TSet<TWYDualTapsStringGridRowOption, 8>;
using TWYDualTapsStringGridRowsChangedEvent = TMethodPointer<void(TObject*, int32_t)>;
using TWYDualTapsStringGridRowChangeEvent = TMethodPointer<void(TObject*, int32_t, bool&)>;

class TWYDualTapsStringGrid : public TStringGrid {
  KV_CLASS(TWYDualTapsStringGrid, TStringGrid)
public:
  explicit TWYDualTapsStringGrid(TComponent* AOwner = nullptr);
  TWYDualTapsStringGridRowOptions RowOptions() const { return FRowOptions; }
  void SetRowOptions(TWYDualTapsStringGridRowOptions AValue) { FRowOptions = AValue; }
  TWYDualTapsStringGridRowsChangedEvent OnRowsChanged;
  TWYDualTapsStringGridRowChangeEvent OnRowAppend, OnRowDelete, OnRowInsert;
  TNotifyEvent OnCreateEditor;
  // From OnCreateEditor: this time the grid's own editor does not open.
  void KeepEditorClosed() { FKeepEditorClosed = true; }
  void RowAppend();
  void RowDelete();
  void RowInsert();
  // The text the current cell had when it was selected.
  String CellText() const { return FCellText; }
  // Runs the grid's key handling (the keyboard's path, for callers without one).
  void PressKey(uint16_t AKey, TShiftState AShift) {
    uint16_t key = AKey;
    KeyDown(key, AShift);
  }

protected:
  void KeyDown(uint16_t& AKey, TShiftState AShift) override;
  bool SelectCell(int32_t ACol, int32_t ARow) override;
  bool CanEditShow() override;
  void Resize() override;

private:
  bool RowEmpty(int32_t ARow) const { return Cells(0, ARow).empty() && Cells(1, ARow).empty(); }
  bool OnlyDataRow() const { return !(Row() > 1 || RowCount() > 2); }
  void ClearRow(int32_t ARow, int32_t AFromCol = 0);
  void AdjustColWidths();
  TWYDualTapsStringGridRowOptions FRowOptions{roAllowAppend, roAllowDelete, roAllowInsert, roAllowKeys};
  String FCellText;
  bool FInDelete = false;
  bool FKeepEditorClosed = false;
};

class TWYNumberTexts {
public:
  // A new list: no NaN shown.
  void Clear() { FHasNaN[0] = FHasNaN[1] = false; }
  // The text of AValue (a NaN is remembered for Value).
  String Text(float AValue);
  // The value of a cell's text; AOtherwise for a text that is no number.
  float Value(const String& AText, float AOtherwise) const;

private:
  // By sign: a NaN shown, and the first one.
  bool FHasNaN[2] = {false, false};
  float FNaN[2] = {0, 0};
};

} // namespace Korvane
