/*
 * Implements a scrolling grid with fixed rows and columns, a current cell, a selection and an
 * in-place editor, plus a variant that stores its own strings and object pointers. Keys and mouse
 * positions become cell coordinates that pass through MoveCurrent, which asks permission, closes
 * an open edit, updates the selection and scrolls. Changes of size, count or scroll position end
 * in ClampTopLeft, which bounds the first scrolled cell and realigns the scroll bars and the
 * editor. The editor hands navigation keys and text changes back to the grid, so both share the
 * current cell and the edit mode. Counts, size arrays and string storage must change together,
 * because painting and geometry index them without further checks.
 */
#include "Vcl.Grids.h"
#include "System.Published.h"
#include "Vcl.QtText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "System.SysUtils.h"
#include "Vcl.Widget.h"

namespace Korvane {

KV_CLASS_IMPL(TInplaceEdit)
KV_CLASS_IMPL(TCustomGrid)
KV_CLASS_IMPL(TDrawGrid)
KV_CLASS_IMPL(TStringGrid)

KV_PUBLISHED_TYPE(TGridOption) {
  Published.Names({"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
                   "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving", "goEditing",
                   "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"});
}

// The counts before the fixed counts (these stay below them).
KV_PUBLISHED(TCustomGrid) {
  // SetFixedCols clamps to FColCount - 1, so a FixedCols of 6 set while ColCount is still 5 would
  // end up as 4.
  Published.Unit("Vcl.Grids")
      .Property("Color", &TCustomGrid::Color, &TCustomGrid::SetColor).Alias<TColorAlias>().Default(clWindow).Stored(&TCustomGrid::IsColorStored)
      .Property("TabStop", &TCustomGrid::TabStop, &TCustomGrid::SetTabStop).Default(true)
      .Property("ColCount", &TCustomGrid::ColCount, &TCustomGrid::SetColCount).Default(5)
      .Property("RowCount", &TCustomGrid::RowCount, &TCustomGrid::SetRowCount).Default(5)
      .Property("FixedCols", &TCustomGrid::FixedCols, &TCustomGrid::SetFixedCols).Default(1)
      .Property("FixedRows", &TCustomGrid::FixedRows, &TCustomGrid::SetFixedRows).Default(1)
      .Property("DefaultColWidth", &TCustomGrid::DefaultColWidth, &TCustomGrid::SetDefaultColWidth).Default(64)
      .Property("DefaultRowHeight", &TCustomGrid::DefaultRowHeight, &TCustomGrid::SetDefaultRowHeight).Default(24)
      .Property("GridLineWidth", &TCustomGrid::GridLineWidth, &TCustomGrid::SetGridLineWidth).Default(1)
      .Property("Options", &TCustomGrid::Options, &TCustomGrid::SetOptions)
      .Default(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect})
      .Property("DefaultDrawing", &TCustomGrid::DefaultDrawing, &TCustomGrid::SetDefaultDrawing).Default(true)
      .Property("OnTopLeftChanged", &TCustomGrid::OnTopLeftChanged);
}

namespace {

using VclQt::Q;
using VclQt::S;

// Keys of the editor that belong to the grid: characters go to its
// KeyPress, navigation and Enter/Esc to its KeyDown.
class TEditorKeys : public QObject {
public:
  // The filter is a child of the line edit and is deleted with it, so it never outlives the widget
  // it watches.
  TEditorKeys(TInplaceEdit* AEdit, QLineEdit* ALine) : QObject(ALine), FEdit(AEdit) {
    ALine->installEventFilter(this);
  }

protected:
  // Returning true withholds the key from the line edit; returning false lets the line edit handle
  // it as usual.
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(AEvent);
    TCustomGrid* grid = FEdit->Grid();
    if (!grid) return false;
    const uint16_t vk = VCLDetail::QtKeyToVK(k->key());
    const TShiftState shift = VCLDetail::QtModifiersToShift(k->modifiers(), Qt::NoButton);
    const uint64_t id = grid->ControlID();
    // Handlers run by DeliverMessage may destroy the editor's widget and this filter with it. The
    // guarded pointer is tested first, so the grid is not touched again once the filter is gone.
    QPointer<QObject> self(this);
    if (FEdit->IsGridKey(vk, shift)) {
      grid->EditorKey(vk, shift);
      return true;
    }
    // Characters pass the grid's KeyPress first.
    if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      for (QChar ch : k->text()) {
        const char16_t c = ch.unicode();
        // Control characters are not offered to the grid's KeyPress, except backspace (8).
        if (c < 0x20 && c != 8) continue;
        TMessage m{WM_CHAR, WPARAM(c), 1, 0};
        grid->DeliverMessage(m);
        if (!self || grid->ControlID() != id) return true;
        // A non-zero result means the grid used the character. The whole key event is then
        // withheld from the line edit, including any characters left in its text.
        if (m.Result) return true;
      }
    return false;
  }

private:
  TInplaceEdit* FEdit;
};

} // namespace

// ---------------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TQtHostedControl(AOwner) { SetVisible(false); }

// Left and Right belong to the grid only when the caret cannot move further that way and nothing
// is selected. With "abc" and the caret at 3, Right leaves the cell; at 1 it moves the caret.
// ShowEditor selects the text, so in a filled cell the first arrow key only drops the selection.
bool TInplaceEdit::IsGridKey(uint16_t AKey, TShiftState AShift) const {
  auto* line = static_cast<QLineEdit*>(Inner());
  const bool atStart = line && line->cursorPosition() == 0 && !line->hasSelectedText();
  const bool atEnd = line && line->cursorPosition() == line->text().size() && !line->hasSelectedText();
  return AKey == VK_UP || AKey == VK_DOWN || AKey == VK_PRIOR || AKey == VK_NEXT || AKey == VK_RETURN ||
         AKey == VK_ESCAPE || AKey == VK_INSERT || (AKey == VK_LEFT && atStart) || (AKey == VK_RIGHT && atEnd) ||
         (AKey == VK_DELETE && AShift.Contains(ssCtrl)) ||
         (AKey == VK_TAB && FGrid && FGrid->Options().Contains(goTabs) && !AShift.Contains(ssCtrl) &&
          !AShift.Contains(ssAlt));
}

// Handles keys that reach the editor as messages, while TEditorKeys handles those that reach the
// Qt line edit. In both, IsGridKey decides whose key it is, and a key set to 0 by a handler counts
// as used.
bool TInplaceEdit::DoKeyDown(TMessage& M) {
  const TShiftState shift = KeyboardStateToShiftState();
  if (IsGridKey(uint16_t(M.WParam), shift)) {
    uint16_t key = uint16_t(M.WParam);
    KeyDown(key, shift);
    M.WParam = key;
    // Tab goes to the grid here: left to the form it would leave the grid.
    if (key == VK_TAB && FGrid) return FGrid->EditorKey(key, shift);
    return key == 0;
  }
  if (TQtHostedControl::DoKeyDown(M)) return true;
  // The grid's handler sees the editor's keys as its own (the grid itself
  // does not act on them).
  uint16_t key = uint16_t(M.WParam);
  if (FGrid && FGrid->OnKeyDown) {
    // The handle is taken before the handler runs, because the handler may destroy this editor.
    // Looking the handle up afterwards shows whether the members may still be used; if not, the
    // key is reported as handled at once.
    const HWND self = Handle();
    FGrid->OnKeyDown(FGrid, key, shift);
    if (!FindControl(self)) return true;
  }
  // The handler may have replaced the key, so the message carries the new value on.
  M.WParam = key;
  return key == 0;
}

void TInplaceEdit::WMGetDlgCode(TMessage& M) {
  TQtHostedControl::WMGetDlgCode(M);
  // Return and Escape end an edit, so the form's dialog handling must not take them for its
  // default or cancel button. The flag is added to the base's answer, not put in its place.
  if (M.WParam == VK_RETURN || M.WParam == VK_ESCAPE) M.Result |= DLGC_WANTALLKEYS;
}

bool TInplaceEdit::DoKeyPress(TMessage& M) {
  char16_t ch = char16_t(M.WParam);
  KeyPress(ch);
  M.WParam = ch;
  return ch == 0;
}

// The line edit holds the current text while it exists; without one, FValue stands in.
String TInplaceEdit::Text() const {
  if (auto* l = static_cast<QLineEdit*>(Inner())) return S(l->text());
  return FValue;
}

void TInplaceEdit::SetText(const String& AValue) {
  FValue = AValue;
  if (auto* l = static_cast<QLineEdit*>(Inner())) {
    // setText emits textChanged before it returns. The flag keeps that signal from reaching the
    // grid as a user's edit, while the connected lambda still updates FValue.
    FMuted = true;
    l->setText(Q(AValue));
    FMuted = false;
  }
}

void TInplaceEdit::SelectAll() {
  if (auto* l = static_cast<QLineEdit*>(Inner())) l->selectAll();
}

// The stored text goes in before the signal is connected, so filling a new line edit reports no
// change. The line edit is also the connection's context, which ends the connection when the
// widget is deleted.
QWidget* TInplaceEdit::CreateInner(QWidget* AParent) {
  auto* l = new QLineEdit(AParent);
  l->setFrame(false);
  l->setText(Q(FValue));
  new TEditorKeys(this, l);
  QObject::connect(l, &QLineEdit::textChanged, l, [this](const QString& AText) {
    FValue = S(AText);
    if (!FMuted && FGrid) FGrid->EditorTextChanged();
  });
  return l;
}

// Saves the live text in FValue, from which CreateInner fills the next line edit.
void TInplaceEdit::InnerGoing() { FValue = Text(); }

// ---------------------------------------------------------------------------

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  // Both arrays hold exactly one entry per column or row. Each change of a count resizes them too,
  // as ColWidths and RowHeights check an index only against the counts.
  FColWidths.assign(size_t(FColCount), FDefaultColWidth);
  FRowHeights.assign(size_t(FRowCount), FDefaultRowHeight);
  SetBounds(0, 0, 320, 120);
  FColor = clWindow;
  SetTabStop(true);
}

// The area left for cells once the visible scroll bars are taken off. isVisibleTo is used because
// isVisible would be false for as long as the window itself is not shown.
TRect TCustomGrid::ClientRect() const {
  TRect r{0, 0, Width(), Height()};
  if (FVert && FVert->isVisibleTo(FVert->parentWidget())) r.Right -= FVert->sizeHint().width();
  if (FHorz && FHorz->isVisibleTo(FHorz->parentWidget())) r.Bottom -= FHorz->sizeHint().height();
  return r;
}

void TCustomGrid::SetColCount(int32_t AValue) {
  // At least one column remains, so FColCount - 1 is a valid index everywhere.
  AValue = std::max(1, AValue);
  if (AValue == FColCount) return;
  // An edit of a cell that goes ends while the cell is still there.
  if (FEditorMode && FCol >= AValue) HideEditor();
  const int32_t old = FColCount;
  FColCount = AValue;
  // Remaining columns keep their widths and new ones get the default.
  FColWidths.resize(size_t(AValue), FDefaultColWidth);
  // At least one column stays scrollable. The clamps between FFixedCols and FColCount - 1 need
  // this, since std::clamp is undefined when its lower bound exceeds the upper.
  if (FFixedCols >= FColCount) FFixedCols = FColCount - 1;
  // Derived grids adjust their storage here, before ClampTopLeft can run a handler that reads
  // cells by the new counts.
  SizeChanged(old, FRowCount);
  if (FCol >= FColCount) {
    // The current column went: the last one takes its place without asking
    // (a refusal would leave the current cell outside the grid).
    FCol = FColCount - 1;
    FSelection = {FCol, FRow, FCol, FRow};
    FAnchor = {FCol, FRow};
    // With goRowSelect the selection spans all the scrollable columns, so the single cell set
    // above is widened again.
    if (FOptions.Contains(goRowSelect)) {
      FSelection.Left = FFixedCols;
      FSelection.Right = FColCount - 1;
    }
  }
  ClampTopLeft();
  Invalidate();
}

// Works as SetColCount does: the edit ends first, then count, heights and fixed rows change, then
// the storage, and last the current cell and the scroll position.
void TCustomGrid::SetRowCount(int32_t AValue) {
  AValue = std::max(1, AValue);
  if (AValue == FRowCount) return;
  if (FEditorMode && FRow >= AValue) HideEditor();
  const int32_t old = FRowCount;
  FRowCount = AValue;
  FRowHeights.resize(size_t(AValue), FDefaultRowHeight);
  if (FFixedRows >= FRowCount) FFixedRows = FRowCount - 1;
  SizeChanged(FColCount, old);
  if (FRow >= FRowCount) {
    // The current row went: the last one takes its place without asking.
    FRow = FRowCount - 1;
    FSelection = {FCol, FRow, FCol, FRow};
  }
  ClampTopLeft();
  Invalidate();
}

void TCustomGrid::SetFixedCols(int32_t AValue) {
  FFixedCols = std::clamp(AValue, 0, FColCount - 1);
  // A current cell now inside the fixed part moves to the first scrollable column, without
  // scrolling; ClampTopLeft settles the view afterwards.
  if (FCol < FFixedCols) MoveCurrent(FFixedCols, FRow, false);
  FLeftCol = std::max(FLeftCol, FFixedCols);
  ClampTopLeft();
  Invalidate();
}

void TCustomGrid::SetFixedRows(int32_t AValue) {
  FFixedRows = std::clamp(AValue, 0, FRowCount - 1);
  if (FRow < FFixedRows) MoveCurrent(FCol, FFixedRows, false);
  FTopRow = std::max(FTopRow, FFixedRows);
  ClampTopLeft();
  Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int32_t AValue) {
  FDefaultColWidth = std::max(0, AValue);
  // Overwrites widths that were set for single columns.
  FColWidths.assign(size_t(FColCount), FDefaultColWidth);
  ClampTopLeft();
  Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int32_t AValue) {
  FDefaultRowHeight = std::max(0, AValue);
  FRowHeights.assign(size_t(FRowCount), FDefaultRowHeight);
  ClampTopLeft();
  Invalidate();
}

// An index outside the grid gives the default width instead of an error.
int32_t TCustomGrid::ColWidths(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < FColCount ? FColWidths[size_t(AIndex)] : FDefaultColWidth;
}

void TCustomGrid::SetColWidths(int32_t AIndex, int32_t AValue) {
  if (AIndex < 0 || AIndex >= FColCount) return;
  FColWidths[size_t(AIndex)] = std::max(0, AValue);
  // A changed width alters how many columns fit, and so the furthest scroll position and the
  // scroll bar's range.
  ClampTopLeft();
  PlaceEditor();
  Invalidate();
}

int32_t TCustomGrid::RowHeights(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < FRowCount ? FRowHeights[size_t(AIndex)] : FDefaultRowHeight;
}

void TCustomGrid::SetRowHeights(int32_t AIndex, int32_t AValue) {
  if (AIndex < 0 || AIndex >= FRowCount) return;
  FRowHeights[size_t(AIndex)] = std::max(0, AValue);
  ClampTopLeft();
  PlaceEditor();
  Invalidate();
}

void TCustomGrid::SetGridLineWidth(int32_t AValue) {
  FGridLineWidth = std::max(0, AValue);
  Invalidate();
}

void TCustomGrid::SetOptions(TGridOptions AValue) {
  FOptions = AValue;
  // An open edit cannot outlive the option that allows it; HideEditor still stores its text.
  if (!FOptions.Contains(goEditing) && FEditorMode) HideEditor();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetDefaultDrawing(bool AValue) {
  FDefaultDrawing = AValue;
  Invalidate();
}

// The corners may come in any order, and the current cell takes the Left/Top corner as given. For
// {4, 3, 2, 1} the selection becomes {2, 1, 4, 3} and the current cell is column 4, row 3.
// SelectCell is not asked.
void TCustomGrid::SetSelection(const TGridRect& AValue) {
  FSelection = {std::min(AValue.Left, AValue.Right), std::min(AValue.Top, AValue.Bottom),
                std::max(AValue.Left, AValue.Right), std::max(AValue.Top, AValue.Bottom)};
  FCol = std::clamp(AValue.Left, FFixedCols, FColCount - 1);
  FRow = std::clamp(AValue.Top, FFixedRows, FRowCount - 1);
  FAnchor = {FCol, FRow};
  Invalidate();
}

// ---------------------------------------------------------------------------
// Geometry

int32_t TCustomGrid::ColLeft(int32_t ACol) const {
  // Fixed columns come first, then those from FLeftCol on; a column scrolled away between them
  // gives -1. With widths of 64, a line of 1, one fixed column and FLeftCol 3, column 2 gives -1,
  // column 3 gives 65 and column 4 gives 130.
  int32_t x = 0;
  for (int32_t c = 0; c < FFixedCols && c < ACol; ++c) x += ColWidths(c) + FGridLineWidth;
  if (ACol < FFixedCols) return x;
  if (ACol < FLeftCol) return -1;
  for (int32_t c = FLeftCol; c < ACol; ++c) x += ColWidths(c) + FGridLineWidth;
  return x;
}

int32_t TCustomGrid::RowTop(int32_t ARow) const {
  int32_t y = 0;
  for (int32_t r = 0; r < FFixedRows && r < ARow; ++r) y += RowHeights(r) + FGridLineWidth;
  if (ARow < FFixedRows) return y;
  if (ARow < FTopRow) return -1;
  for (int32_t r = FTopRow; r < ARow; ++r) {
    y += RowHeights(r) + FGridLineWidth;
    // The result is then not the row's exact top, only a value past the bottom edge. That is
    // enough for CellRect and ScrollInView, and it avoids a walk over all the rows of a long grid.
    if (y > Height()) return y;  // far enough: off the window
  }
  return y;
}

// The rectangle is cut at the client area's right and bottom edges. A cell that does not exist or
// is out of view gives an empty one, which PlaceEditor takes as the sign to hide the editor.
TRect TCustomGrid::CellRect(int32_t ACol, int32_t ARow) const {
  if (ACol < 0 || ACol >= FColCount || ARow < 0 || ARow >= FRowCount) return {};
  const int32_t x = ColLeft(ACol), y = RowTop(ARow);
  const TRect client = ClientRect();
  if (x < 0 || y < 0 || x >= client.Right || y >= client.Bottom) return {};
  return {x, y, std::min(x + ColWidths(ACol), client.Right), std::min(y + RowHeights(ARow), client.Bottom)};
}

void TCustomGrid::MouseToCell(int32_t X, int32_t Y, int32_t& ACol, int32_t& ARow) const {
  const TGridCoord c = MouseCoord(X, Y);
  ACol = c.X;
  ARow = c.Y;
}

TGridCoord TCustomGrid::MouseCoord(int32_t X, int32_t Y) const {
  const TRect client = ClientRect();
  if (X < 0 || Y < 0 || X >= client.Right || Y >= client.Bottom) return {-1, -1};
  // Walks the fixed cells and then the scrolled ones, adding up sizes until the position is
  // passed. A grid line belongs to the cell before it: with a width of 64 and a line of 1,
  // position 64 is still column 0 and 65 is the next column shown.
  auto find = [this](int32_t APos, int32_t AFixed, int32_t AFirst, int32_t ACount, auto ASize) {
    int32_t at = 0;
    for (int32_t i = 0; i < AFixed; ++i) {
      at += ASize(i) + FGridLineWidth;
      if (APos < at) return i;
    }
    for (int32_t i = AFirst; i < ACount; ++i) {
      at += ASize(i) + FGridLineWidth;
      if (APos < at) return i;
    }
    return -1;
  };
  const int32_t c = find(X, FFixedCols, FLeftCol, FColCount, [this](int32_t i) { return ColWidths(i); });
  const int32_t r = find(Y, FFixedRows, FTopRow, FRowCount, [this](int32_t i) { return RowHeights(i); });
  // Empty space beyond the last column or row counts as no cell at all, even if the other
  // coordinate hits one.
  if (c < 0 || r < 0) return {-1, -1};
  return {c, r};
}

// Counts only scrollable rows that fit whole; the line below the last one need not fit. With a
// height of 100, rows of 24, a line of 1 and one fixed row, rows end at 49, 74 and 99, which gives
// 3.
int32_t TCustomGrid::VisibleRowCount() const {
  int32_t y = 0;
  for (int32_t r = 0; r < FFixedRows; ++r) y += RowHeights(r) + FGridLineWidth;
  int32_t n = 0;
  const int32_t h = ClientRect().Bottom;
  for (int32_t r = FTopRow; r < FRowCount; ++r) {
    y += RowHeights(r);
    if (y > h) break;
    y += FGridLineWidth;
    ++n;
  }
  return n;
}

int32_t TCustomGrid::VisibleColCount() const {
  int32_t x = 0;
  for (int32_t c = 0; c < FFixedCols; ++c) x += ColWidths(c) + FGridLineWidth;
  int32_t n = 0;
  const int32_t w = ClientRect().Right;
  for (int32_t c = FLeftCol; c < FColCount; ++c) {
    x += ColWidths(c);
    if (x > w) break;
    x += FGridLineWidth;
    ++n;
  }
  return n;
}

// Starts at the last row and goes up while another whole row fits. With 10 rows of 24, a line of
// 1, one fixed row and a height of 100, the room is 75; rows 9, 8 and 7 use 74, so the result is
// 7. A last row taller than the room is its own top row.
int32_t TCustomGrid::MaxTopRow() const {
  // The top row that shows the last row at the bottom.
  int32_t room = ClientRect().Bottom;
  for (int32_t r = 0; r < FFixedRows; ++r) room -= RowHeights(r) + FGridLineWidth;
  int32_t top = FRowCount - 1;
  int32_t used = RowHeights(top);
  while (top > FFixedRows && used + FGridLineWidth + RowHeights(top - 1) <= room) {
    --top;
    used += FGridLineWidth + RowHeights(top);
  }
  return std::max(FFixedRows, top);
}

// The same walk as MaxTopRow, from the last column leftwards.
int32_t TCustomGrid::MaxLeftCol() const {
  int32_t room = ClientRect().Right;
  for (int32_t c = 0; c < FFixedCols; ++c) room -= ColWidths(c) + FGridLineWidth;
  int32_t left = FColCount - 1;
  int32_t used = ColWidths(left);
  while (left > FFixedCols && used + FGridLineWidth + ColWidths(left - 1) <= room) {
    --left;
    used += FGridLineWidth + ColWidths(left);
  }
  return std::max(FFixedCols, left);
}

void TCustomGrid::ClampTopLeft() {
  // MaxTopRow never returns less than FFixedRows, so the bounds are in order, as std::clamp
  // requires.
  const int32_t top = std::clamp(FTopRow, FFixedRows, MaxTopRow());
  const int32_t left = std::clamp(FLeftCol, FFixedCols, MaxLeftCol());
  const bool moved = top != FTopRow || left != FLeftCol;
  FTopRow = top;
  FLeftCol = left;
  UpdateScrollBars();
  // The current cell may have moved on the window, so an open editor follows it or is hidden.
  PlaceEditor();
  if (moved && OnTopLeftChanged) OnTopLeftChanged(this);
}

void TCustomGrid::SetTopRow(int32_t AValue) {
  FTopRow = AValue;
  ClampTopLeft();
  Invalidate();
}

void TCustomGrid::SetLeftCol(int32_t AValue) {
  FLeftCol = AValue;
  ClampTopLeft();
  Invalidate();
}

// Scrolls no further than needed. A cell before the view becomes the first one shown; for a cell
// beyond it the first row advances until the cell's end fits. The loop stops at the cell itself,
// so one larger than the window is shown from its start. Fixed cells need no scrolling.
void TCustomGrid::ScrollInView(int32_t ACol, int32_t ARow) {
  if (ARow >= FFixedRows) {
    if (ARow < FTopRow) FTopRow = ARow;
    else
      while (FTopRow < ARow && RowTop(ARow) + RowHeights(ARow) > ClientRect().Bottom) ++FTopRow;
  }
  if (ACol >= FFixedCols) {
    if (ACol < FLeftCol) FLeftCol = ACol;
    else
      while (FLeftCol < ACol && ColLeft(ACol) + ColWidths(ACol) > ClientRect().Right) ++FLeftCol;
  }
  ClampTopLeft();
}

void TCustomGrid::UpdateScrollBars() {
  // The bars exist only along with the window; before that the scroll position is kept in FTopRow
  // and FLeftCol alone.
  if (!FVert) return;
  const int32_t maxTop = MaxTopRow(), maxLeft = MaxLeftCol();
  {
    // setRange and setValue can emit valueChanged, which would lead through ScrollBarMoved and
    // ClampTopLeft back into this method.
    const QSignalBlocker b(FVert);
    FVert->setVisible(maxTop > FFixedRows);
    // The bar's value is the index of the first scrolled row itself, so ScrollBarMoved needs no
    // conversion. When all rows fit, both ends equal FFixedRows and the bar is hidden.
    FVert->setRange(FFixedRows, maxTop);
    FVert->setPageStep(std::max(1, VisibleRowCount()));
    FVert->setValue(FTopRow);
    // Without tracking, a dragged thumb reports its value only when it is released.
    FVert->setTracking(FOptions.Contains(goThumbTracking));
  }
  {
    const QSignalBlocker b(FHorz);
    FHorz->setVisible(maxLeft > FFixedCols);
    FHorz->setRange(FFixedCols, maxLeft);
    FHorz->setPageStep(std::max(1, VisibleColCount()));
    FHorz->setValue(FLeftCol);
    FHorz->setTracking(FOptions.Contains(goThumbTracking));
  }
  const int vw = FVert->sizeHint().width(), hh = FHorz->sizeHint().height();
  const bool v = FVert->isVisibleTo(Widget()), h = FHorz->isVisibleTo(Widget());
  // Each bar is shortened by the other's thickness while that one is visible, so they do not
  // overlap in the corner.
  FVert->setGeometry(Width() - vw, 0, vw, Height() - (h ? hh : 0));
  FHorz->setGeometry(0, Height() - hh, Width() - (v ? vw : 0), hh);
}

void TCustomGrid::ScrollBarMoved(bool AVertical, int32_t AValue) {
  if (AVertical) SetTopRow(AValue);
  else SetLeftCol(AValue);
}

void TCustomGrid::Resize() {
  TCustomControl::Resize();
  ClampTopLeft();
}

void TCustomGrid::CreateWnd() {
  TCustomControl::CreateWnd();
  FVert = new QScrollBar(Qt::Vertical, Widget());
  FHorz = new QScrollBar(Qt::Horizontal, Widget());
  // Using a scroll bar must not take the focus from the grid or from an open editor.
  FVert->setFocusPolicy(Qt::NoFocus);
  FHorz->setFocusPolicy(Qt::NoFocus);
  FVert->setVisible(false);
  FHorz->setVisible(false);
  QObject::connect(FVert, &QScrollBar::valueChanged, FVert, [this](int AValue) { ScrollBarMoved(true, AValue); });
  QObject::connect(FHorz, &QScrollBar::valueChanged, FHorz, [this](int AValue) { ScrollBarMoved(false, AValue); });
  ClampTopLeft();
}

void TCustomGrid::DestroyWnd() {
  // Cleared before the base destroys the window, as ClientRect and UpdateScrollBars test these
  // pointers before using the bars.
  FVert = FHorz = nullptr;  // the window's children
  TCustomControl::DestroyWnd();
}

void TCustomGrid::WMGetDlgCode(TMessage& M) {
  // Tab is claimed only with goTabs; otherwise it stays free to move the focus to the next
  // control.
  M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (FOptions.Contains(goTabs) ? LRESULT(DLGC_WANTTAB) : 0);
}

// ---------------------------------------------------------------------------
// The current cell

bool TCustomGrid::SelectCell(int32_t ACol, int32_t ARow) {
  // Without a handler every cell may be selected; a handler refuses by setting the flag to false.
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
  return can;
}

// The common path for moves by key and mouse. Targets outside the grid are clamped, so callers may
// pass FRow - 1 or a whole page without checking. It returns false if the move is refused, and
// nothing has changed then.
bool TCustomGrid::MoveCurrent(int32_t ACol, int32_t ARow, bool AShow, bool AExtend) {
  ACol = std::clamp(ACol, FFixedCols, FColCount - 1);
  ARow = std::clamp(ARow, FFixedRows, FRowCount - 1);
  if (ACol < FFixedCols || ARow < FFixedRows) return false;
  // Staying on the same cell only shrinks the selection to it, without asking SelectCell or
  // calling Click.
  if (ACol == FCol && ARow == FRow && !AExtend) {
    FSelection = {ACol, ARow, ACol, ARow};
    FAnchor = {ACol, ARow};
    Invalidate();
    return true;
  }
  if (!SelectCell(ACol, ARow)) return false;
  if (FEditorMode) {
    // The edit must end while FCol and FRow still name the old cell, because HideEditor stores the
    // text there; after the change it would land in the new cell.
    HideEditor();
    // The finished edit's handler may have cut rows or columns (one that drops a row left empty):
    // the move ends on the nearest cell still there.
    ACol = std::min(ACol, FColCount - 1);
    ARow = std::min(ARow, FRowCount - 1);
  }
  FCol = ACol;
  FRow = ARow;
  // The anchor stays where the extension began, so the selection can grow and shrink around it.
  // From anchor column 2, row 2, a move to column 4, row 1 selects {2, 1, 4, 2}.
  if (AExtend && FOptions.Contains(goRangeSelect)) {
    FSelection = {std::min(FAnchor.X, ACol), std::min(FAnchor.Y, ARow), std::max(FAnchor.X, ACol),
                  std::max(FAnchor.Y, ARow)};
  } else {
    FSelection = {ACol, ARow, ACol, ARow};
    FAnchor = {ACol, ARow};
  }
  if (FOptions.Contains(goRowSelect)) {
    FSelection.Left = FFixedCols;
    FSelection.Right = FColCount - 1;
  }
  if (AShow) ScrollInView(ACol, ARow);
  Invalidate();
  // Called once cell, selection and view are settled, so that a handler sees the new state.
  Click();
  if (FOptions.Contains(goAlwaysShowEditor) && FOptions.Contains(goEditing)) ShowEditor();
  return true;
}

void TCustomGrid::KeyDown(uint16_t& AKey, TShiftState AShift) {
  TCustomControl::KeyDown(AKey, AShift);
  // A handler that sets the key to 0 keeps the grid from acting on it.
  if (AKey == 0) return;
  const bool extend = AShift.Contains(ssShift);
  // At least one row, so that the page keys still move when no whole row fits.
  const int32_t page = std::max(1, VisibleRowCount());
  switch (AKey) {
  case VK_UP: MoveCurrent(FCol, FRow - 1, true, extend); break;
  case VK_DOWN: MoveCurrent(FCol, FRow + 1, true, extend); break;
  case VK_LEFT: MoveCurrent(FCol - 1, FRow, true, extend); break;
  case VK_RIGHT: MoveCurrent(FCol + 1, FRow, true, extend); break;
  case VK_PRIOR: MoveCurrent(FCol, FRow - page, true, extend); break;
  case VK_NEXT: MoveCurrent(FCol, FRow + page, true, extend); break;
  case VK_HOME:
    AShift.Contains(ssCtrl) ? MoveCurrent(FCol, FFixedRows, true, extend) : MoveCurrent(FFixedCols, FRow, true, extend);
    break;
  case VK_END:
    AShift.Contains(ssCtrl) ? MoveCurrent(FCol, FRowCount - 1, true, extend)
                            : MoveCurrent(FColCount - 1, FRow, true, extend);
    break;
  case VK_TAB: {
    // goTabs: the next cell (Shift: the one before), row by row, round
    // from the last cell to the first.
    if (!FOptions.Contains(goTabs) || AShift.Contains(ssCtrl) || AShift.Contains(ssAlt)) return;
    // With 5 columns, 5 rows and one of each fixed, Tab goes from column 4, row 2 to column 1, row
    // 3, and from column 4, row 4 to column 1, row 1.
    int32_t col = FCol, row = FRow;
    if (!AShift.Contains(ssShift)) {
      if (++col >= FColCount) {
        col = FFixedCols;
        if (++row >= FRowCount) row = FFixedRows;
      }
    } else if (--col < FFixedCols) {
      col = FColCount - 1;
      if (--row < FFixedRows) row = FRowCount - 1;
    }
    // Extension is left off, as Shift only gives the direction here.
    MoveCurrent(col, row, true);
    break;
  }
  case VK_F2:
    if (FOptions.Contains(goEditing)) ShowEditor();
    break;
  case VK_RETURN:
    // With goEditing Return opens or ends the cell's edit and is used up:
    // it goes on neither to the form's default button nor, as a character,
    // to the control the edit just showed.
    if (FOptions.Contains(goEditing)) {
      if (FEditorMode) HideEditor();
      else ShowEditor();
      AKey = 0;
    }
    break;
  case VK_ESCAPE:
    if (FEditorMode) HideEditor();
    break;
  default: return;
  }
}

// While an edit is open the character is left as it is: TEditorKeys offers it here first, and the
// line edit then inserts it.
void TCustomGrid::KeyPress(char16_t& AKey) {
  TCustomControl::KeyPress(AKey);
  if (AKey == 0 || FEditorMode || !FOptions.Contains(goEditing) || AKey < 0x20) return;
  // A character typed on a closed cell opens the editor with it.
  const char16_t ch = AKey;
  ShowEditor();
  // ShowEditor may have declined, for instance with goRowSelect, so the mode is tested again.
  if (FEditorMode && FEditor) {
    FEditor->SetText(S(QString(QChar(ch))));
    // SetText is muted, so the new text has to be reported to the grid by hand.
    EditorTextChanged();
    // The caret goes behind the typed character, so the next one is appended.
    if (auto* l = static_cast<QLineEdit*>(FEditor->Inner())) l->setCursorPosition(1);
  }
  AKey = 0;
}

// Sends the key through the grid's own message handling, as if it had been pressed there, so the
// grid's handlers and KeyDown both see it. The key always counts as used.
bool TCustomGrid::EditorKey(uint16_t AKey, TShiftState AShift) {
  TMessage m{WM_KEYDOWN, AKey, 1, 0};
  DeliverMessage(m);
  (void)AShift;
  return true;
}

void TCustomGrid::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  if (CanFocus()) SetFocus();
  const TGridCoord c = MouseCoord(X, Y);
  // Leaves out fixed cells and also the {-1, -1} of a miss, which is below any fixed count.
  if (c.X < FFixedCols || c.Y < FFixedRows) return;
  const bool wasCurrent = c.X == FCol && c.Y == FRow;
  // A plain click on the cell that is already current opens its editor; a first click only selects
  // the cell.
  if (wasCurrent && !AShift.Contains(ssShift) && FOptions.Contains(goEditing) && !AShift.Contains(ssDouble)) {
    ShowEditor();
    return;
  }
  MoveCurrent(c.X, c.Y, true, AShift.Contains(ssShift));
  FSelecting = FOptions.Contains(goRangeSelect);
}

void TCustomGrid::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseMove(AShift, X, Y);
  if (!FSelecting || !AShift.Contains(ssLeft)) return;
  const TGridCoord c = MouseCoord(X, Y);
  // Moves only when the mouse enters another cell, so SelectCell and Click do not run for every
  // pixel of a drag.
  if (c.X >= FFixedCols && c.Y >= FFixedRows && (c.X != FCol || c.Y != FRow)) MoveCurrent(c.X, c.Y, true, true);
}

void TCustomGrid::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  FSelecting = false;
  TCustomControl::MouseUp(AButton, AShift, X, Y);
}

void TCustomGrid::DblClick() { TCustomControl::DblClick(); }

bool TCustomGrid::DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) {
  if (TCustomControl::DoMouseWheel(AShift, AWheelDelta, AMousePos)) return true;
  // A delta of 120 scrolls three rows up and -240 six rows down; SetTopRow keeps the result in
  // range.
  SetTopRow(FTopRow - AWheelDelta / 120 * 3);
  return true;
}

// ---------------------------------------------------------------------------
// Editing

bool TCustomGrid::CanEditShow() {
  return FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect) && FCol >= FFixedCols && FRow >= FFixedRows;
}

String TCustomGrid::GetEditText(int32_t ACol, int32_t ARow) {
  String s;
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, s);
  return s;
}

void TCustomGrid::SetEditText(int32_t ACol, int32_t ARow, const String& AValue) {
  if (OnSetEditText) OnSetEditText(this, ACol, ARow, AValue);
}

TInplaceEdit* TCustomGrid::CreateEditor() { return TInplaceEdit::Create(this); }

// Setting the mode may have no effect, as ShowEditor opens nothing when CanEditShow refuses.
void TCustomGrid::SetEditorMode(bool AValue) {
  if (AValue) ShowEditor();
  else HideEditor();
}

void TCustomGrid::PlaceEditor() {
  if (!FEditor || !FEditorMode) return;
  const TRect r = CellRect(FCol, FRow);
  // The current cell is scrolled out of view. Only the control is hidden: FEditorMode stays set,
  // so the edit goes on and the editor reappears when the cell does.
  if (r.Width() <= 0) {
    FEditor->SetVisible(false);
    return;
  }
  FEditor->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  FEditor->SetVisible(true);
}

void TCustomGrid::ShowEditor() {
  if (FEditorMode) return;
  ScrollInView(FCol, FRow);
  if (!CanEditShow()) return;
  // The editor is created on first use and then kept for later edits; HideEditor only hides it.
  if (!FEditor) {
    FEditor = CreateEditor();
    FEditor->FGrid = this;
    FEditor->SetParent(this);
  }
  FEditor->Font()->Assign(Font());
  FEditor->SetText(GetEditText(FCol, FRow));
  // Must be set before PlaceEditor, which does nothing outside edit mode.
  FEditorMode = true;
  PlaceEditor();
  FEditor->SelectAll();
  // Comes after PlaceEditor, since a hidden control cannot take the focus.
  if (Showing() && FEditor->CanFocus()) FEditor->SetFocus();
  Invalidate();
}

void TCustomGrid::HideEditor() {
  // The second test stops a handler that SetEditText calls from starting another close inside this
  // one.
  if (!FEditorMode || FInHide) return;
  FInHide = true;
  // Read before the editor is hidden, as hiding it takes its focus away. The grid takes the focus
  // back only if the editor had it.
  const bool hadFocus = FEditor->Focused();
  // Cleared before the text is stored, so code run by SetEditText finds the edit closed and
  // PlaceEditor cannot show the editor again.
  FEditorMode = false;
  FEditor->SetVisible(false);
  try {
    SetEditText(FCol, FRow, FEditor->Text());
  } catch (...) {
    // If the flag stayed set after an exception, no later edit could be closed.
    FInHide = false;
    throw;
  }
  FInHide = false;
  if (hadFocus && CanFocus()) SetFocus();
  Invalidate();
}

// The text is stored at each change, not only at the end of the edit, so SetEditText and its
// handler run many times during one edit.
void TCustomGrid::EditorTextChanged() {
  if (FEditorMode && FEditor) SetEditText(FCol, FRow, FEditor->Text());
}

// ---------------------------------------------------------------------------
// Painting

void TCustomGrid::DrawCell(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) {
  // The built-in content comes first, so a handler draws on top of it; without FDefaultDrawing the
  // handler draws alone.
  if (FDefaultDrawing) DrawCellContent(ACol, ARow, ARect, AState);
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

void TCustomGrid::Paint() {
  TCanvas* c = Canvas();
  const TRect client = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FColor);
  c->FillRect({0, 0, Width(), Height()});
  // The editor's focus counts as the grid's, so the current cell keeps its focused state during an
  // edit.
  const bool focused = Focused() || (FEditor && FEditor->Focused());
  std::vector<TRect> clip;
  auto visit = [&](int32_t ARow, int32_t AY) {
    int32_t x = 0;
    for (int32_t col = 0; col < FColCount && x < client.Right; ++col) {
      // Jumps from the last fixed column to the first scrolled one. With one fixed column and
      // FLeftCol 4, columns 0, 4, 5 and so on are drawn.
      if (col == FFixedCols) col = std::max(col, FLeftCol);
      if (col >= FColCount) break;
      const int32_t w = ColWidths(col), h = RowHeights(ARow);
      const TRect cell{x, AY, x + w, AY + h};
      const bool fixed = col < FFixedCols || ARow < FFixedRows;
      TGridDrawState state;
      if (fixed) state.Include(gdFixed);
      const bool inSel = !fixed && col >= FSelection.Left && col <= FSelection.Right && ARow >= FSelection.Top &&
                         ARow <= FSelection.Bottom;
      const bool isFocus = col == FCol && ARow == FRow;
      if (inSel) state.Include(gdSelected);
      if (isFocus && focused) state.Include(gdFocused);
      if (FOptions.Contains(goRowSelect) && inSel) state.Include(gdRowSelected);
      // Keeps long text and a handler's drawing inside the cell. The clip is lifted before the
      // grid lines are drawn, as they lie outside the cell.
      c->SetClipRegion({cell});
      // The grid's font for every cell (a handler may have changed it);
      // assigned only when it differs, as a new font costs a text layout.
      if (c->Font()->Name() != Font()->Name() || c->Font()->Height() != Font()->Height() ||
          c->Font()->Style() != Font()->Style())
        c->Font()->Assign(Font());
      // Set for every cell, because the comparison above leaves the colour out and a marked cell
      // before this one may have changed it.
      c->Font()->SetColor(Font()->Color());
      c->Brush()->SetStyle(bsSolid);
      if (FDefaultDrawing) {
        // The current cell keeps the normal background inside a selection, unless
        // goDrawFocusSelected or goRowSelect asks for the highlight.
        const bool mark = inSel && (!isFocus || FOptions.Contains(goDrawFocusSelected) || FOptions.Contains(goRowSelect));
        c->Brush()->SetColor(fixed ? TColor(clBtnFace) : mark ? TColor(clHighlight) : FColor);
        c->FillRect(cell);
        if (mark) c->Font()->SetColor(clHighlightText);
      } else {
        // Only the brush is prepared here; filling the cell is left to the handler.
        c->Brush()->SetColor(fixed ? TColor(clBtnFace) : FColor);
      }
      DrawCell(col, ARow, cell, state);
      c->ResetClipRegion();
      if (FDefaultDrawing && isFocus && focused && !FEditorMode && !FOptions.Contains(goRowSelect)) {
        c->Pen()->SetColor(clWindowText);
        c->Pen()->SetStyle(psDot);
        c->Brush()->SetStyle(bsClear);
        c->Rectangle(cell.Left, cell.Top, cell.Right, cell.Bottom);
        c->Pen()->SetStyle(psSolid);
      }
      // The grid lines right and below the cell.
      if (FGridLineWidth > 0) {
        const bool vert = fixed ? FOptions.Contains(goFixedVertLine) : FOptions.Contains(goVertLine);
        const bool horz = fixed ? FOptions.Contains(goFixedHorzLine) : FOptions.Contains(goHorzLine);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(fixed ? TColor(clBtnShadow) : TColor(clSilver));
        // Both lines run over the corner where they meet, so no gap is left at the crossing.
        if (vert) c->FillRect({cell.Right, cell.Top, cell.Right + FGridLineWidth, cell.Bottom + FGridLineWidth});
        if (horz) c->FillRect({cell.Left, cell.Bottom, cell.Right + FGridLineWidth, cell.Bottom + FGridLineWidth});
      }
      x += w + FGridLineWidth;
    }
  };
  int32_t y = 0;
  for (int32_t row = 0; row < FRowCount && y < client.Bottom; ++row) {
    // The same jump as for the columns, from the fixed rows to FTopRow.
    if (row == FFixedRows) row = std::max(row, FTopRow);
    if (row >= FRowCount) break;
    visit(row, y);
    y += RowHeights(row) + FGridLineWidth;
  }
}

// ---------------------------------------------------------------------------
// The string grid

TStringGrid::TStringGrid(TComponent* AOwner) : TDrawGrid(AOwner) { SizeChanged(0, 0); }

// Works from the current counts and ignores the old ones passed in. The constructor calls it
// because TCustomGrid's constructor does not. Shrinking discards the texts for good, and growing
// again adds empty cells. The objects are plain pointers, dropped here without being deleted.
void TStringGrid::SizeChanged(int32_t, int32_t) {
  FCells.resize(size_t(RowCount()));
  FObjects.resize(size_t(RowCount()));
  for (auto& r : FCells) r.resize(size_t(ColCount()));
  for (auto& r : FObjects) r.resize(size_t(ColCount()), nullptr);
}

void TStringGrid::CheckCell(int32_t ACol, int32_t ARow) const {
  if (ACol < 0 || ACol >= ColCount() || ARow < 0 || ARow >= RowCount())
    throw EInvalidOperation("Grid index out of range");
}

String TStringGrid::Cells(int32_t ACol, int32_t ARow) const {
  CheckCell(ACol, ARow);
  return FCells[size_t(ARow)][size_t(ACol)];
}

void TStringGrid::SetCells(int32_t ACol, int32_t ARow, const String& AValue) {
  CheckCell(ACol, ARow);
  FCells[size_t(ARow)][size_t(ACol)] = AValue;
  // An open editor on this cell has to show the new text. Equal text is left alone, so a handler
  // that writes back what was just typed does not disturb the caret.
  if (EditorMode() && ACol == Col() && ARow == Row() && InplaceEditor() && InplaceEditor()->Text() != AValue)
    InplaceEditor()->SetText(AValue);
  InvalidateCell(ACol, ARow);
}

TObject* TStringGrid::Objects(int32_t ACol, int32_t ARow) const {
  CheckCell(ACol, ARow);
  return FObjects[size_t(ARow)][size_t(ACol)];
}

void TStringGrid::SetObjects(int32_t ACol, int32_t ARow, TObject* AValue) {
  CheckCell(ACol, ARow);
  FObjects[size_t(ARow)][size_t(ACol)] = AValue;
}

void TStringGrid::DrawCellContent(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState) {
  TCanvas* c = Canvas();
  // Text is drawn without a background of its own, over the fill Paint has made. The brush is
  // solid again afterwards for the OnDrawCell handler.
  c->Brush()->SetStyle(bsClear);
  const String& text = FCells[size_t(ARow)][size_t(ACol)];
  if (!text.empty()) c->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, text);
  c->Brush()->SetStyle(bsSolid);
}

String TStringGrid::GetEditText(int32_t ACol, int32_t ARow) {
  String s = Cells(ACol, ARow);
  // The handler starts with the stored text and may replace what the editor shows; the cell itself
  // is unchanged.
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, s);
  return s;
}

void TStringGrid::SetEditText(int32_t ACol, int32_t ARow, const String& AValue) {
  // An edit may end after its cell has gone. The text is then not stored and no error is raised,
  // unlike in SetCells, but the handler is still told.
  if (ACol < ColCount() && ARow < RowCount()) {
    FCells[size_t(ARow)][size_t(ACol)] = AValue;
    InvalidateCell(ACol, ARow);
  }
  // The event comes after the store, so a handler that reads Cells finds the new text.
  TDrawGrid::SetEditText(ACol, ARow, AValue);
}

} // namespace Korvane
