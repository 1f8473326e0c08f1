/*
 * Edits a gradient's list of colours and positions in a two-column grid, with a drop-down list and
 * a colour dialog for the colour cells and a live preview. SetColors turns the list into cell
 * texts, and the cells are the working state from then on. After a change UpdatePreview parses
 * them into FColorArray, which the preview paints and PopulateColors writes back on OK. Cancelling
 * therefore leaves the property alone. Row 0 holds the headings, so entry i sits in row i + 1. The
 * form is shared, so SetColors must run before each showing.
 */
#include "WYInterpolationColorsEditFormUnit.h"

#include <algorithm>

#include "Canvexa.Colors.h"
#include "Canvexa.h"
#include "KVGDIPlusValues.h"
#include "Korvane.Design.EditorSupport.h"
#include "Korvane.Design.ValueEditors.h"
#include "Korvane.Design.h"
#include "System.PackageInfo.h"
#include "Vcl.Buttons.h"
#include "Vcl.ExtCtrls.h"
#include "WYAlphaColorEditFormUnit.h"
#include "WYDualTapsStringGrid.h"

namespace Korvane {

using namespace EditorSupport;

KV_CLASS_IMPL(TWYInterpolationColorsEditForm)
KV_CLASS_IMPL(TWYInterpolationColorPropertyEditor)

namespace {

TSharedForm<TWYInterpolationColorsEditForm> gInterpolationColorsForm;

// Marks a colour text that needs its own entry in the drop-down list; ShowTextInCombo keeps at
// most one of these, at index 0.
bool IsOddColorText(const String& AText) { return !AText.empty() && AText[0] == '$'; }

// The colour of a cell's text; a text that names no colour is transparent black.
TAlphaColor ColorOf(const String& AText) {
  TAlphaColor c = 0;
  return TryStringToRGBAColor(AText, c) ? c : 0;
}

} // namespace

TWYInterpolationColorsEditForm::TWYInterpolationColorsEditForm(TComponent* AOwner)
    : TWYDualParamsEditBasicForm(AOwner) {
  SetCaption("WYInterpolationColorsEditForm");
  OnDestroy = TNotifyEvent(this, &TWYInterpolationColorsEditForm::FormDestroy);
  DataListEditor->SetCells(0, 0, "Color");
  DataListEditor->SetCells(1, 0, "Position");
  PreviewPaintBox->OnPaint = TNotifyEvent(this, &TWYInterpolationColorsEditForm::PreviewPaint);
  ColorComboBox = TComboBox::Create(this);
  // The list is a child of the panel but the button below is a child of the grid. Cell rectangles
  // therefore fit the button directly, while the list needs them converted, as GridCreateEditor
  // does.
  ColorComboBox->SetParent(HostPanel);
  ColorComboBox->SetStyle(csOwnerDrawFixed);
  ColorComboBox->SetItemHeight(16);
  ColorComboBox->SetVisible(false);
  ColorComboBox->OnDrawItem = TDrawItemEvent(this, &TWYInterpolationColorsEditForm::ComboDrawItem);
  ColorComboBox->OnExit = TNotifyEvent(this, &TWYInterpolationColorsEditForm::ComboExit);
  ColorComboBox->OnChange = TNotifyEvent(this, &TWYInterpolationColorsEditForm::ComboChange);
  ColorComboBox->OnKeyPress = TKeyPressEvent(this, &TWYInterpolationColorsEditForm::ComboKeyPress);
  for (const String& name : GetStandardRGBAColorNames()) ColorComboBox->Items()->Add(name);
  SpeedButton = TSpeedButton::Create(this);
  SpeedButton->SetParent(DataListEditor);
  SpeedButton->SetVisible(false);
  SpeedButton->SetCaption("...");
  SpeedButton->OnClick = TNotifyEvent(this, &TWYInterpolationColorsEditForm::SpeedButtonClick);
  DataListEditor->OnDrawCell = TDrawCellEvent(this, &TWYInterpolationColorsEditForm::GridDrawCell);
  DataListEditor->OnSelectCell = TSelectCellEvent(this, &TWYInterpolationColorsEditForm::GridSelectCell);
  DataListEditor->OnCreateEditor = TNotifyEvent(this, &TWYInterpolationColorsEditForm::GridCreateEditor);
  // Places the button on the first data cell without waiting for a selection event. The list and
  // the button must both exist by now, because GridSelectCell uses them.
  bool allowed = true;
  GridSelectCell(DataListEditor, 0, 1, allowed);
}

void TWYInterpolationColorsEditForm::FormDestroy(TObject*) { gInterpolationColorsForm.Forget(this); }

// Keeps AColors without owning it, so the list must stay alive until PopulateColors. A null list
// shows one blank row, and PopulateColors then writes nothing.
void TWYInterpolationColorsEditForm::SetColors(TKVGPInterpolationColors* AColors) {
  FColors = AColors;
  CloseCombo();
  DataListEditor->SetEditorMode(false); // an edit left open last time ends before the rows change
  SetActiveControl(DataListEditor);
  const int32_t n = AColors ? AColors->Count() : 0;
  // One row more than the entries, for the headings, and never fewer than two: 3 entries give 4
  // rows, none gives the headings and a blank row. That blank row is cleared by hand because the
  // loop does not reach it.
  DataListEditor->SetRowCount(std::max(2, n + 1));
  DataListEditor->SetCells(0, 1, "");
  DataListEditor->SetCells(1, 1, "");
  FNumbers.Clear();
  for (int32_t i = 0; i < n; ++i) {
    const TCXInterpolationColor e = AColors->GetItem(i);
    DataListEditor->SetCells(0, i + 1, RGBAColorToString(e.Color));
    DataListEditor->SetCells(1, i + 1, FNumbers.Text(e.Position));
  }
  DataListEditor->SetCol(0);
  DataListEditor->SetRow(1);
  // Called directly so that the button is placed for the new rows even when the selected cell is
  // the same as before.
  bool allowed = true;
  GridSelectCell(DataListEditor, 0, 1, allowed);
  UpdatePreview();
}

// Takes every row below the headings, in grid order and without sorting or skipping, so
// FColorArray always has RowCount - 1 entries. Painting happens later, in PreviewPaint.
void TWYInterpolationColorsEditForm::UpdatePreview() {
  FColorArray.clear();
  for (int32_t r = 1; r < DataListEditor->RowCount(); ++r)
    FColorArray.push_back(TCXInterpolationColor{ColorOf(DataListEditor->Cells(0, r)), CellNumber(1, r)});
  PreviewPaintBox->Invalidate();
}

void TWYInterpolationColorsEditForm::PopulateColors() {
  if (!FColors) return;
  // The order matters: closing the editor settles the cell's text, UpdatePreview reads the settled
  // cells, and only then is the old list cleared and refilled from FColorArray.
  DataListEditor->SetEditorMode(false); // an edit still open when OK was pressed ends by the cell rules
  UpdatePreview();
  FColors->BeginUpdate();
  FColors->Clear();
  for (const TCXInterpolationColor& e : FColorArray) FColors->Add(e.Color, e.Position); // empty rows too
  FColors->EndUpdate();
}

// Draws both the dialog's preview and the inspector row. Fewer than two colours, or values the
// brush refuses, leave the plain white gradient, so half-typed positions do not make painting
// fail.
void TWYInterpolationColorsEditForm::PaintPreview(TCXGraphics& AGraphics,
                                                  const std::vector<TCXInterpolationColor>& AColors,
                                                  const TCXRectF& R) {
  TCXLinearGradientBrush brush(R, 0xFFFFFFFF, 0xFFFFFFFF, LinearGradientModeHorizontal);
  if (AColors.size() > 1) {
    std::vector<TAlphaColor> colors;
    std::vector<float> positions;
    for (const TCXInterpolationColor& e : AColors) {
      colors.push_back(e.Color);
      positions.push_back(e.Position);
    }
    try {
      brush.SetInterpolationColors(colors, positions);
    } catch (const ECXException&) { // refused: the white gradient
    }
  }
  // The hatch goes first so that it shows through translucent colours. The white fallback is
  // opaque and covers it completely.
  AGraphics.FillRectangle(TCXHatchBrush(HatchStyleSolidDiamond, 0xFFFFFFFF, 0xFF000000), R);
  AGraphics.FillRectangle(brush, R);
}

void TWYInterpolationColorsEditForm::PreviewPaint(TObject*) {
  PaintPreview(*PreviewPaintBox->Canvas()->Graphics(), FColorArray,
               TCXRectF{0, 0, float(PreviewPaintBox->Width() + 1), float(PreviewPaintBox->Height())});
}

// Also runs when the list is already hidden, as on each cell selection. Its steps set fixed
// states, so repeating them does no harm.
void TWYInterpolationColorsEditForm::CloseCombo() {
  SetButtonRoles(true); // both, as the list took both
  ColorComboBox->SetVisible(false);
  SetActiveControl(DataListEditor);
}

void TWYInterpolationColorsEditForm::ShowTextInCombo(const String& AText) {
  TStrings* items = ColorComboBox->Items();
  // The extra entry of the previous cell is removed before a new one is inserted, so such entries
  // do not pile up and the standard names keep their order.
  if (items->Count() > 0 && IsOddColorText(items->Strings(0))) items->Delete(0);
  if (IsOddColorText(AText)) items->Insert(0, AText);
  // A text not found, the empty one included, selects the first entry. That changes only what the
  // list shows; the cell is written when the user picks something.
  ColorComboBox->SetItemIndex(std::max(items->IndexOf(AText), 0));
}

void TWYInterpolationColorsEditForm::SetCurrentCell(const String& AText) {
  TWYDualTapsStringGrid* g = DataListEditor;
  // An open in-place editor holds its own copy of the text, so it is updated along with the cell
  // to keep the two in agreement.
  if (g->EditorMode() && g->InplaceEditor()) g->InplaceEditor()->SetText(AText);
  g->SetCells(g->Col(), g->Row(), AText);
}

// Works from the cell passed in, which need not be the grid's current one yet. It refuses no cell.
void TWYInterpolationColorsEditForm::GridSelectCell(TObject*, int32_t ACol, int32_t ARow, bool& ACanSelect) {
  const TRect r = DataListEditor->CellRect(ACol, ARow);
  if (ACol == 0 && ARow >= 1 && r.Width() > 0) {
    // The button is a square at the cell's right edge, one pixel larger each way: a cell 100 wide
    // and 20 high gets a 21 by 21 button starting 20 from the right. A cell with no visible width
    // gets none.
    const int32_t s = std::min(r.Width(), r.Height());
    SpeedButton->SetBounds(r.Right - s, r.Top, s + 1, r.Height() + 1);
    SpeedButton->SetVisible(true);
  } else {
    SpeedButton->SetVisible(false);
  }
  CloseCombo();
  ACanSelect = true;
}

void TWYInterpolationColorsEditForm::GridDrawCell(TObject*, int32_t ACol, int32_t ARow, const TRect& ARect,
                                                  TGridDrawState AState) {
  if (ACol != 0 || ARow < 1) return;
  const int32_t h = ARect.Height();
  // Done while drawing so that the button follows the column's edge when its width changes. It
  // comes before the test for empty text, so blank rows move it as well.
  SpeedButton->SetLeft(ARect.Right - std::min(ARect.Width(), h));
  const String text = DataListEditor->Cells(ACol, ARow);
  if (text.empty()) return;
  TCanvas* canvas = DataListEditor->Canvas();
  canvas->FillRect(ARect);
  // In a cell 20 high the swatch is 38 by 18 at offset 1 and the text starts at 41. Measuring the
  // fixed "Tq" rather than the text puts every row's text at the same height.
  canvas->TextOut(ARect.Left + 2 * h + 1, ARect.Top + (h - canvas->TextHeight("Tq")) / 2, text);
  PaintColorSwatch(*canvas->Graphics(), ColorOf(text),
                   TCXRectF{float(ARect.Left + 1), float(ARect.Top + 1), float(2 * h - 2), float(h - 2)},
                   AState.Contains(gdSelected));
}

void TWYInterpolationColorsEditForm::GridCreateEditor(TObject* ASender) {
  TWYDualTapsStringGrid* g = DataListEditor;
  if (g->Col() != 0 || g->Row() < 1) { // a position: the grid's editor, as in the two-column form
    CloseCombo();
    TWYDualParamsEditBasicForm::GridCreateEditor(ASender);
    return;
  }
  g->KeepEditorClosed(); // the list is the colour cell's editor
  const TRect r = g->CellRect(0, g->Row());
  // Goes through screen coordinates because the grid and the list have different parents. The
  // width set below leaves the button uncovered.
  const TPoint at = HostPanel->ScreenToClient(g->ClientToScreen(TPoint{r.Left + 1, r.Top + 1}));
  ColorComboBox->SetBounds(at.X, at.Y, r.Width() - SpeedButton->Width() + 1, r.Height() + 1);
  // The old value is taken only when the list opens. A repeated call while it is open would
  // otherwise replace the value that Esc restores with one already changed.
  if (!ColorComboBox->Visible()) {
    FOldValue = g->Cells(0, g->Row());
    ShowTextInCombo(FOldValue);
    ColorComboBox->SetVisible(true);
    ColorComboBox->BringToFront();
  }
  // Takes Enter and Esc away from the form's buttons, so that they reach ComboKeyPress instead of
  // closing the dialog. CloseCombo gives them back.
  SetButtonRoles(false);
  if (ColorComboBox->CanFocus()) ColorComboBox->SetFocus();
}

// Each choice goes into the cell at once, so Enter and leaving the list have nothing more to
// store.
void TWYInterpolationColorsEditForm::ComboChange(TObject*) {
  const int32_t i = ColorComboBox->ItemIndex();
  if (i < 0) return;
  SetCurrentCell(ColorComboBox->Items()->Strings(i));
  UpdatePreview();
}

void TWYInterpolationColorsEditForm::ComboKeyPress(TObject*, char16_t& AKey) {
  if (AKey != 13 && AKey != 27) return;
  if (AKey == 27) {
    TWYDualTapsStringGrid* g = DataListEditor;
    // Esc undoes the choices made since the list opened: a cell that held "Red" and was moved to
    // another colour gets "Red" back. The restoring must come first, as the test below looks at
    // the restored text and removes a row left blank in both columns.
    SetCurrentCell(FOldValue);
    CloseCombo();
    if (g->Cells(0, g->Row()).empty() && g->Cells(1, g->Row()).empty()) g->RowDelete();
  } else {
    CloseCombo();
  }
  UpdatePreview();
}

void TWYInterpolationColorsEditForm::ComboExit(TObject*) {
  CloseCombo();
  UpdatePreview();
}

void TWYInterpolationColorsEditForm::ComboDrawItem(TWinControl*, int32_t AIndex, const TRect& ARect,
                                                   TOwnerDrawState) {
  TCanvas* canvas = ColorComboBox->Canvas();
  // An owner-drawn list can ask for index -1 when nothing is selected, and there is no text to
  // fetch for it.
  if (!canvas || AIndex < 0 || AIndex >= ColorComboBox->Items()->Count()) return;
  const int32_t h = ARect.Height();
  const String text = ColorComboBox->Items()->Strings(AIndex);
  canvas->FillRect(ARect);
  // With the item height of 16 the swatch is 30 by 14 and the text starts at 33.
  canvas->TextOut(ARect.Left + 2 * h + 1, ARect.Top, text);
  PaintColorSwatch(*canvas->Graphics(), ColorOf(text),
                   TCXRectF{float(ARect.Left + 1), float(ARect.Top + 1), float(2 * h - 2), float(h - 2)}, false);
}

void TWYInterpolationColorsEditForm::SpeedButtonClick(TObject*) {
  TWYDualTapsStringGrid* g = DataListEditor;
  TWYAlphaColorEditForm* dialog = SharedAlphaColorEditForm();
  // An empty or unreadable cell opens the dialog on transparent black.
  dialog->SetColor(ColorOf(g->Cells(g->Col(), g->Row())));
  if (dialog->ShowModal() != mrOk) return;
  const String text = RGBAColorToString(dialog->GPColor());
  SetCurrentCell(text);
  // A speed button takes no focus, so the list may still be open and has to show the new colour.
  // FOldValue is left alone, so Esc in the list also undoes a colour taken from the dialog.
  if (ColorComboBox->Visible()) ShowTextInCombo(text);
  UpdatePreview();
}

TWYInterpolationColorsEditForm* SharedInterpolationColorsEditForm() { return gInterpolationColorsForm.Get(Application); }

// ---------------------------------------------------------------------------
// The editor

void TWYInterpolationColorPropertyEditor::Execute(const Ref<IInterface>&) {
  TKVGPInterpolationColors* colors = ObjectAs<TKVGPInterpolationColors>(FirstObject());
  if (!colors) return;
  TWYInterpolationColorsEditForm* form = SharedInterpolationColorsEditForm();
  form->SetColors(colors);
  if (form->ShowModal() != mrOk) return;
  // The property is first written here, after OK; until then the form has changed only its cells
  // and FColorArray.
  form->PopulateColors();
  Modified();
}

void TWYInterpolationColorPropertyEditor::DrawPreview(const String&, TCXGraphics& AGraphics, bool&,
                                                      const TCXRect& R) {
  TKVGPInterpolationColors* colors = ObjectAs<TKVGPInterpolationColors>(FirstObject());
  // Without an object an empty list is passed, which paints the white gradient. The frame flag is
  // left as it was, so the caller draws the border.
  TWYInterpolationColorsEditForm::PaintPreview(AGraphics, colors ? colors->Items() : std::vector<TCXInterpolationColor>{},
                                               TCXRectF{float(R.X), float(R.Y), float(R.Width), float(R.Height)});
}

std::vector<String> TWYInterpolationColorPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  return CountTexts<TKVGPInterpolationColors>(GetInstanceValues(AObjects));
}

// The test is made per object, so a mixed selection can give true for one object and false for
// another.
std::vector<bool> TWYInterpolationColorPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  return DefaultsWhenEmpty(AObjects, ListEmpty<TKVGPInterpolationColors>);
}

KV_REGISTER(WYInterpolationColorsEditFormUnit::Register)
void WYInterpolationColorsEditFormUnit::Register() {
  RegisterPropertyEditor(TypeInfo<TKVGPInterpolationColors*>(), TWYInterpolationColorPropertyEditor::ClassInfo());
}

} // namespace Korvane
