// Grids drawn by the layer: TDrawGrid (cells drawn by OnDrawCell) and
// TStringGrid (a text per cell).
//
// Geometry. ColCount x RowCount cells; the first FixedCols columns and
// FixedRows rows stay in place (drawn in the button face, never selected),
// the others scroll: LeftCol and TopRow are the first scrolled column and
// row shown. ColWidths and RowHeights default to DefaultColWidth (64) and
// DefaultRowHeight (24); cells are GridLineWidth apart (the lines the
// Options name are drawn there). CellRect answers a cell's rectangle in
// client coordinates (empty when it is not shown), MouseToCell the cell
// under a point (-1, -1 outside the cells). Scroll bars show when the cells
// do not fit; with goThumbTracking the cells follow the thumb as it moves.
//
// The current cell (Col, Row) is a scrolled one; moving to a cell asks
// SelectCell first (OnSelectCell may refuse), closes the editor (when the
// end of that edit cut the target's row or column, the move ends on the
// last row or column left), scrolls the cell into view and makes it the Selection (or, with goRangeSelect and
// Shift or a drag, extends the Selection from where it started). When
// ColCount or RowCount cuts the current column or row, the last one becomes
// current without asking (an open editor closes first, while its cell is
// still there: the final SetEditText names a cell of the grid). Keys: the
// arrows, Home, End, PageUp, PageDown, and with goTabs Tab (the next cell;
// Shift+Tab the one before; row by row, round from the last cell to the
// first; without goTabs Tab leaves the grid); OnKeyDown sees them first
// (KeyDown is virtual: a derived grid acts before or after).
//
// Painting: for every shown cell DrawCell(ACol, ARow, ARect, AState) runs
// with the canvas clipped to the cell: with DefaultDrawing the cell is
// filled (fixed: button face; selected: highlight unless it is the focused
// cell without goDrawFocusSelected) and a string grid writes its text, then
// OnDrawCell draws. AState holds gdFixed, gdSelected and gdFocused.
//
// Editing (goEditing): F2, Enter, a typed character, a click on the current
// cell or SetEditorMode(true) open the in-place editor over the current
// cell when CanEditShow (virtual) agrees; it starts with GetEditText.
// Enter, which opens or closes the editor, is used up there: it presses
// no default button and reaches no control as a character; Enter and Esc
// in the open editor end the edit and press no button either.
// Every change of its text calls SetEditText while EditorMode is true;
// closing it (Enter, Esc, moving to another cell, SetEditorMode(false))
// sets EditorMode false first and then calls SetEditText once more with
// the final text, so a handler knows the edit is finished. Characters typed
// into the editor pass the grid's KeyPress (OnKeyPress may drop them by
// setting them to 0) and its arrow, Enter and Esc keys (and Tab with
// goTabs) the grid's KeyDown;
// every other key reaches the grid's OnKeyDown before the editor acts.
// A string grid's SetEditText stores the text in the cell, then calls
// OnSetEditText.
#pragma once

#include <vector>

#include "Vcl.StdCtrls.h"

class QScrollBar;

namespace Korvane {

enum TGridOption : uint8_t {
  goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goRowSizing,
  goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking
};
using TGridOptions = TSet<TGridOption, 16>;
enum TGridDrawStateItem : uint8_t { gdSelected, gdFocused, gdFixed, gdRowSelected, gdHotTrack, gdPressed };
using TGridDrawState = TSet<TGridDrawStateItem, 8>;

struct TGridCoord {
  int32_t X = 0, Y = 0;
  friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};
struct TGridRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

class TCustomGrid;

using TDrawCellEvent = TMethodPointer<void(TObject*, int32_t, int32_t, const TRect&, TGridDrawState)>;
using TSelectCellEvent = TMethodPointer<void(TObject*, int32_t, int32_t, bool&)>;
using TGetEditEvent = TMethodPointer<void(TObject*, int32_t, int32_t, String&)>;
using TSetEditEvent = TMethodPointer<void(TObject*, int32_t, int32_t, const String&)>;

// The grid's in-place editor [QLineEdit].
class TInplaceEdit : public TQtHostedControl {
  KV_CLASS(TInplaceEdit, TQtHostedControl)
public:
  explicit TInplaceEdit(TComponent* AOwner = nullptr);
  TCustomGrid* Grid() const { return FGrid; }
  String Text() const;
  void SetText(const String& AValue);
  void SelectAll();

  // Layer use.
  TCustomGrid* FGrid = nullptr;
  // Whether the key moves or closes the editor (the grid's KeyDown takes it).
  bool IsGridKey(uint16_t AKey, TShiftState AShift) const;

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  void InnerGoing() override;
  // A key the grid takes: the editor's own OnKeyDown, then the grid's key
  // path (with the form's KeyPreview). Any other key: KeyPreview, the
  // editor's OnKeyDown, then the grid's OnKeyDown, before the editor acts.
  // Characters: the editor's own OnKeyPress, then the grid's key path.
  bool DoKeyDown(TMessage& M) override;
  bool DoKeyPress(TMessage& M) override;
  // Enter and Esc are the edit's (the grid ends it), not the form's default
  // and cancel buttons'.
  void WMGetDlgCode(TMessage& M) override;

private:
  String FValue;
  bool FMuted = false;
};

class TCustomGrid : public TCustomControl {
  KV_CLASS(TCustomGrid, TCustomControl)
public:
  explicit TCustomGrid(TComponent* AOwner = nullptr);

  int32_t ColCount() const { return FColCount; }
  void SetColCount(int32_t AValue);
  int32_t RowCount() const { return FRowCount; }
  void SetRowCount(int32_t AValue);
  int32_t FixedCols() const { return FFixedCols; }
  void SetFixedCols(int32_t AValue);
  int32_t FixedRows() const { return FFixedRows; }
  void SetFixedRows(int32_t AValue);
  int32_t DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int32_t AValue);
  int32_t DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int32_t AValue);
  int32_t ColWidths(int32_t AIndex) const;
  void SetColWidths(int32_t AIndex, int32_t AValue);
  int32_t RowHeights(int32_t AIndex) const;
  void SetRowHeights(int32_t AIndex, int32_t AValue);
  int32_t GridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(int32_t AValue);
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions AValue);
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool AValue);

  int32_t Col() const { return FCol; }
  void SetCol(int32_t AValue) { MoveCurrent(AValue, FRow, true); }
  int32_t Row() const { return FRow; }
  void SetRow(int32_t AValue) { MoveCurrent(FCol, AValue, true); }
  TGridRect Selection() const { return FSelection; }
  void SetSelection(const TGridRect& AValue);
  int32_t TopRow() const { return FTopRow; }
  void SetTopRow(int32_t AValue);
  int32_t LeftCol() const { return FLeftCol; }
  void SetLeftCol(int32_t AValue);
  // Scrolled rows (columns) wholly shown from TopRow (LeftCol).
  int32_t VisibleRowCount() const;
  int32_t VisibleColCount() const;
  TRect CellRect(int32_t ACol, int32_t ARow) const;
  void MouseToCell(int32_t X, int32_t Y, int32_t& ACol, int32_t& ARow) const;
  TGridCoord MouseCoord(int32_t X, int32_t Y) const;
  TRect ClientRect() const override;

  bool EditorMode() const { return FEditorMode; }
  void SetEditorMode(bool AValue);
  // The editor (nil until it first opens).
  TInplaceEdit* InplaceEditor() const { return FEditor; }
  void ShowEditor();
  void HideEditor();

  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;
  TGetEditEvent OnGetEditText;
  TSetEditEvent OnSetEditText;
  TNotifyEvent OnTopLeftChanged;

  // Layer use: the editor's text changed; a key in the editor (true: taken).
  void EditorTextChanged();
  bool EditorKey(uint16_t AKey, TShiftState AShift);
  void ScrollBarMoved(bool AVertical, int32_t AValue);

protected:
  virtual void DrawCell(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState);
  virtual bool SelectCell(int32_t ACol, int32_t ARow);
  virtual bool CanEditShow();
  virtual String GetEditText(int32_t ACol, int32_t ARow);
  virtual void SetEditText(int32_t ACol, int32_t ARow, const String& AValue);
  virtual TInplaceEdit* CreateEditor();
  // Default drawing of a cell's content (a string grid's text).
  virtual void DrawCellContent(int32_t, int32_t, const TRect&, TGridDrawState) {}
  // The grid's size changed: rows and columns added or removed.
  virtual void SizeChanged(int32_t /*AOldColCount*/, int32_t /*AOldRowCount*/) {}

  void Paint() override;
  void KeyDown(uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void DblClick() override;
  bool DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) override;
  void Resize() override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WMGetDlgCode(TMessage& M) override;

  // Moves the current cell (false: SelectCell refused or out of range).
  bool MoveCurrent(int32_t ACol, int32_t ARow, bool AShow, bool AExtend = false);
  void InvalidateCell(int32_t ACol, int32_t ARow) { (void)ACol, (void)ARow, Invalidate(); }

private:
  int32_t ColLeft(int32_t ACol) const;
  int32_t RowTop(int32_t ARow) const;
  void ScrollInView(int32_t ACol, int32_t ARow);
  void ClampTopLeft();
  void UpdateScrollBars();
  void PlaceEditor();
  int32_t MaxTopRow() const;
  int32_t MaxLeftCol() const;

  int32_t FColCount = 5, FRowCount = 5, FFixedCols = 1, FFixedRows = 1;
  int32_t FDefaultColWidth = 64, FDefaultRowHeight = 24, FGridLineWidth = 1;
  std::vector<int32_t> FColWidths, FRowHeights;
  TGridOptions FOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  bool FDefaultDrawing = true;
  int32_t FCol = 1, FRow = 1, FTopRow = 1, FLeftCol = 1;
  TGridRect FSelection{1, 1, 1, 1};
  TGridCoord FAnchor{1, 1};
  bool FSelecting = false;
  bool FEditorMode = false;
  bool FInHide = false;
  TInplaceEdit* FEditor = nullptr;
  QScrollBar* FVert = nullptr;
  QScrollBar* FHorz = nullptr;
};

class TDrawGrid : public TCustomGrid {
  KV_CLASS(TDrawGrid, TCustomGrid)
public:
  using TCustomGrid::TCustomGrid;
  using TCustomGrid::CanEditShow;
  using TCustomGrid::SelectCell;
};

class TStringGrid : public TDrawGrid {
  KV_CLASS(TStringGrid, TDrawGrid)
public:
  explicit TStringGrid(TComponent* AOwner = nullptr);
  String Cells(int32_t ACol, int32_t ARow) const;
  void SetCells(int32_t ACol, int32_t ARow, const String& AValue);
  TObject* Objects(int32_t ACol, int32_t ARow) const;
  void SetObjects(int32_t ACol, int32_t ARow, TObject* AValue);

protected:
  void DrawCellContent(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) override;
  String GetEditText(int32_t ACol, int32_t ARow) override;
  void SetEditText(int32_t ACol, int32_t ARow, const String& AValue) override;
  void SizeChanged(int32_t AOldColCount, int32_t AOldRowCount) override;

private:
  void CheckCell(int32_t ACol, int32_t ARow) const;
  std::vector<std::vector<String>> FCells;    // [row][col]
  std::vector<std::vector<TObject*>> FObjects;
};

} // namespace Korvane
