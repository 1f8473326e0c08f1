/*
 * Two modal list dialogs, one for points and one for colours, together with the property editors
 * that open them. An editor takes the list of the first shown object, loads it with SetPoints or
 * SetColors, runs the dialog, and on OK has PopulatePoints or PopulateColors rebuild the list from
 * the controls. While a dialog is open the working copy is only text in a grid or list box, so the
 * list itself stays untouched until then. Loading must come before ShowModal and writing back
 * after it, because the form keeps the list pointer between the two. The editors also paint the
 * row's preview and supply its text and default flag.
 */
#include "WYParthEditFormUnit.h"

#include <algorithm>
#include <utility>

#include "Canvexa.Colors.h"
#include "Canvexa.h"
#include "KVGDIPlusValues.h"
#include "Korvane.Design.EditorSupport.h"
#include "Korvane.Design.ValueEditors.h"
#include "Korvane.Design.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"
#include "Vcl.ActnList.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.StdCtrls.h"
#include "WYAlphaColorEditFormUnit.h"
#include "WYDualTapsStringGrid.h"

namespace Korvane {

using namespace EditorSupport;

KV_CLASS_IMPL(TWYParthEditForm)
KV_CLASS_IMPL(TWYColorsEditForm)
KV_CLASS_IMPL(TWYParthPropertyEditor)
KV_CLASS_IMPL(TWYColorsPropertyEditor)

namespace {

// Each holder keeps a pointer to its form. The form's FormDestroy calls Forget on it, so that no
// pointer to a freed form stays behind.
TSharedForm<TWYParthEditForm> gParthForm;
TSharedForm<TWYColorsEditForm> gColorsForm;

// OK and Cancel, 75 x 25, in AParent at (ALeft, ATop) and the next row or column.
std::pair<TButton*, TButton*> OkCancel(TForm* AForm, TWinControl* AParent, int32_t ALeft, int32_t ATop, bool ARow) {
  // AForm owns the button and AParent shows it. The modal result is what ends ShowModal on a
  // click, so neither button needs an OnClick handler.
  auto button = [&](const char* ACaption, int32_t L, int32_t T, TModalResult AResult) {
    TButton* b = TButton::Create(AForm);
    b->SetParent(AParent);
    b->SetBounds(L, T, 75, 25);
    b->SetCaption(ACaption);
    b->SetModalResult(AResult);
    return b;
  };
  TButton* ok = button("OK", ALeft, ATop, mrOk);
  ok->SetDefault(true);
  // Beside OK, Cancel starts 81 pixels on (75 wide plus a gap of 6); below it, 32 down (25 high
  // plus a gap of 7).
  TButton* cancel = ARow ? button("Cancel", ALeft + 81, ATop, mrCancel) : button("Cancel", ALeft, ATop + 32, mrCancel);
  cancel->SetCancel(true);
  return {ok, cancel};
}

// ASize is the width of a right-aligned panel and the height of one with another alignment; the
// alignment itself sets the other dimension.
TPanel* NewPanel(TForm* AForm, TAlign AAlign, int32_t ASize) {
  TPanel* p = TPanel::Create(AForm);
  p->SetParent(AForm);
  p->SetAlign(AAlign);
  if (AAlign == alRight) p->SetWidth(ASize);
  else p->SetHeight(ASize);
  p->SetBevelOuter(bvNone);
  return p;
}

} // namespace

// ---------------------------------------------------------------------------
// Path form

TWYParthEditForm::TWYParthEditForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Edit Path");
  SetClientWidth(302);
  SetClientHeight(348);
  Constraints()->SetMinWidth(194);
  Constraints()->SetMinHeight(200);
  SetPosition(poScreenCenter);
  OnDestroy = TNotifyEvent(this, &TWYParthEditForm::FormDestroy);
  TPanel* bottom = NewPanel(this, alBottom, 41);
  // OK starts at 302 - 164 = 138 and Cancel at 219, which ends at 294 and leaves 8 pixels at the
  // right edge. The right anchors set next keep that margin when the form is resized.
  std::tie(OKButton, CancelButton) = OkCancel(this, bottom, 302 - 164, 8, true);
  OKButton->SetAnchors(TAnchors{akTop, akRight});
  CancelButton->SetAnchors(TAnchors{akTop, akRight});
  PointsListEditor = TWYDualTapsStringGrid::Create(this);
  PointsListEditor->SetParent(this);
  PointsListEditor->SetAlign(alClient);
  // The options are changed in a local copy, so they take effect only through SetOptions.
  TGridOptions options = PointsListEditor->Options();
  options.Include(goEditing);
  PointsListEditor->SetOptions(options);
  PointsListEditor->SetColCount(2);
  // A string grid starts with one fixed column, which would make X a heading that can't be edited.
  // Row 0 stays fixed and holds the captions.
  PointsListEditor->SetFixedCols(0);
  PointsListEditor->SetCells(0, 0, "X");
  PointsListEditor->SetCells(1, 0, "Y");
  PointsListEditor->SetCol(0);
}

void TWYParthEditForm::FormDestroy(TObject*) {
  gParthForm.Forget(this);
}

// Loads the grid from APoints and remembers the list for PopulatePoints. Null is accepted: it
// shows one empty row, and PopulatePoints then does nothing.
void TWYParthEditForm::SetPoints(TKVGPPoints* APoints) {
  FPoints = APoints;
  PointsListEditor->SetEditorMode(false); // an edit left open last time ends before the rows change
  SetActiveControl(PointsListEditor);
  const int32_t n = APoints ? APoints->Count() : 0;
  // One row more than the points, for the captions, but at least 2 because the grid needs a data
  // row under its fixed one: no points give 2 rows, three points give 4.
  PointsListEditor->SetRowCount(std::max(2, n + 1));
  // With an empty list the loop below writes nothing, so row 1 would still show the text of the
  // previous use.
  PointsListEditor->SetCells(0, 1, "");
  PointsListEditor->SetCells(1, 1, "");
  FNumbers.Clear();
  for (int32_t i = 0; i < n; ++i) {
    const TPointF p = APoints->GetItem(i);
    PointsListEditor->SetCells(0, i + 1, FNumbers.Text(p.X));
    PointsListEditor->SetCells(1, i + 1, FNumbers.Text(p.Y));
  }
  PointsListEditor->SetCol(0);
  PointsListEditor->SetRow(1);
}

// Replaces the whole list by the grid's rows, in row order. It reads the cells through the same
// FNumbers that made their texts in SetPoints.
void TWYParthEditForm::PopulatePoints() {
  if (!FPoints) return;
  // The clearing and all the additions lie between BeginUpdate and EndUpdate, so every path past
  // this line has to reach EndUpdate.
  FPoints->BeginUpdate();
  FPoints->Clear();
  for (int32_t r = 1; r < PointsListEditor->RowCount(); ++r) {
    const String x = PointsListEditor->Cells(0, r), y = PointsListEditor->Cells(1, r);
    // Only a row with both cells blank is skipped. A row with "5" and an empty Y is kept and adds
    // the point (5, 0).
    if (Trim(x).empty() && Trim(y).empty()) continue;
    FPoints->Add(FNumbers.Value(x, 0), FNumbers.Value(y, 0));
  }
  FPoints->EndUpdate();
}

TWYParthEditForm* SharedParthEditForm() {
  return gParthForm.Get(Application);
}

// ---------------------------------------------------------------------------
// Colours form

TWYColorsEditForm::TWYColorsEditForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Edit Colors");
  SetClientWidth(290);
  SetClientHeight(248);
  Constraints()->SetMinWidth(194);
  Constraints()->SetMinHeight(206);
  SetPosition(poScreenCenter);
  OnDestroy = TNotifyEvent(this, &TWYColorsEditForm::FormDestroy);
  TPanel* right = NewPanel(this, alRight, 85);
  // The four buttons stand 32 pixels apart, 25 high with a gap of 7.
  auto button = [&](const char* ACaption, int32_t ATop) {
    TButton* b = TButton::Create(this);
    b->SetParent(right);
    b->SetBounds(8, ATop, 68, 25);
    b->SetCaption(ACaption);
    return b;
  };
  TActionList* actions = TActionList::Create(this);
  // Each action pairs the code to run with an update handler that sets its enabled state, so the
  // linked button follows the list's selection without the list's handlers having to touch it.
  auto action = [&](const char* ACaption, void (TWYColorsEditForm::*AExecute)(TObject*),
                    void (TWYColorsEditForm::*AUpdate)(TObject*)) {
    TAction* a = TAction::Create(this);
    a->SetActionList(actions);
    a->SetCaption(ACaption);
    a->OnExecute = TNotifyEvent(this, AExecute);
    a->OnUpdate = TNotifyEvent(this, AUpdate);
    return a;
  };
  DeleteAction = action("&Delete", &TWYColorsEditForm::DeleteActionExecute, &TWYColorsEditForm::DeleteActionUpdate);
  EditAction = action("&Edit", &TWYColorsEditForm::EditActionExecute, &TWYColorsEditForm::EditActionUpdate);
  AddButton = button("&Add", 8);
  AddButton->OnClick = TNotifyEvent(this, &TWYColorsEditForm::AddButtonClick);
  InsertButton = button("&Insert", 40);
  InsertButton->OnClick = TNotifyEvent(this, &TWYColorsEditForm::InsertButtonClick);
  DeleteButton = button("&Delete", 72);
  // The action supplies the button's click, caption and enabled state, which is why Delete and
  // Edit get no OnClick as Add and Insert do.
  DeleteButton->SetAction(DeleteAction);
  EditButton = button("&Edit", 104);
  EditButton->SetAction(EditAction);
  TPanel* foot = TPanel::Create(this);
  foot->SetParent(right);
  foot->SetAlign(alBottom);
  // 73 is 8 above OK, 32 down to Cancel, Cancel's 25 and 8 below it.
  foot->SetHeight(73);
  foot->SetBevelOuter(bvNone);
  std::tie(OKButton, CancelButton) = OkCancel(this, foot, 5, 8, false);
  ColorsListBox = TListBox::Create(this);
  ColorsListBox->SetParent(this);
  ColorsListBox->SetAlign(alClient);
  // The fixed owner-drawn style is what makes the list call ListDrawItem and use the item height
  // set next.
  ColorsListBox->SetStyle(lbOwnerDrawFixed);
  ColorsListBox->SetItemHeight(13);
  ColorsListBox->SetMultiSelect(true);
  ColorsListBox->OnDrawItem = TDrawItemEvent(this, &TWYColorsEditForm::ListDrawItem);
  ColorsListBox->OnDblClick = TNotifyEvent(this, &TWYColorsEditForm::ListDblClick);
}

void TWYColorsEditForm::FormDestroy(TObject*) {
  gColorsForm.Forget(this);
}

// Fills the list box with one text per colour. A null AColors leaves it empty, and PopulateColors
// then returns at once.
void TWYColorsEditForm::SetColors(TKVGPColors* AColors) {
  FColors = AColors;
  SetActiveControl(ColorsListBox);
  ColorsListBox->Items()->Clear();
  for (int32_t i = 0; AColors && i < AColors->Count(); ++i) ColorsListBox->Items()->Add(RGBAColorToString(AColors->GetItem(i)));
}

// The item texts are the only copy of the edited colours, so each is parsed back here. Whatever is
// put into the list box must therefore be a text StringToRGBAColor can read.
void TWYColorsEditForm::PopulateColors() {
  if (!FColors) return;
  FColors->BeginUpdate();
  FColors->Clear();
  for (int32_t i = 0; i < ColorsListBox->Items()->Count(); ++i)
    FColors->Add(StringToRGBAColor(ColorsListBox->Items()->Strings(i)));
  FColors->EndUpdate();
}

void TWYColorsEditForm::AddButtonClick(TObject*) { ColorsListBox->Items()->Add(RGBAColorToString(0xFFFF0000)); }

// The new colour goes before the focused item, which moves down with those after it; without a
// focused item (index -1) it is appended.
void TWYColorsEditForm::InsertButtonClick(TObject*) {
  const int32_t i = ColorsListBox->ItemIndex();
  if (i < 0) ColorsListBox->Items()->Add(RGBAColorToString(0xFFFF0000));
  else ColorsListBox->Items()->Insert(i, RGBAColorToString(0xFFFF0000));
}

void TWYColorsEditForm::DeleteActionExecute(TObject*) {
  // The selection as it is before the first deletion (the list shows its items anew after each).
  std::vector<int32_t> selected;
  for (int32_t i = 0; i < ColorsListBox->Items()->Count(); ++i)
    if (ColorsListBox->Selected(i)) selected.push_back(i);
  // With nothing selected, the focused item is deleted instead.
  if (selected.empty() && ColorsListBox->ItemIndex() >= 0) selected.push_back(ColorsListBox->ItemIndex());
  // Deleting from the highest index down keeps the remaining indexes right. With 1 and 3 selected,
  // deleting 1 first would move the old item 4 to index 3, and that one would go instead.
  for (auto i = selected.rbegin(); i != selected.rend(); ++i) ColorsListBox->Items()->Delete(*i);
}

// Tests the same two cases as DeleteActionExecute, a selection or a focused item, so the action is
// enabled just when it has something to delete.
void TWYColorsEditForm::DeleteActionUpdate(TObject*) {
  DeleteAction->SetEnabled(ColorsListBox->SelCount() > 0 || ColorsListBox->ItemIndex() >= 0);
}

void TWYColorsEditForm::EditActionExecute(TObject*) { Edit(ColorsListBox->ItemIndex()); }

void TWYColorsEditForm::EditActionUpdate(TObject*) { EditAction->SetEnabled(ColorsListBox->ItemIndex() >= 0); }

void TWYColorsEditForm::ListDblClick(TObject*) { Edit(ColorsListBox->ItemIndex()); }

void TWYColorsEditForm::Edit(int32_t AIndex) {
  // A double click comes here without passing EditAction's enabled state, so the index can be -1.
  if (AIndex < 0 || AIndex >= ColorsListBox->Items()->Count()) return;
  TWYAlphaColorEditForm* dialog = SharedAlphaColorEditForm();
  dialog->SetColor(StringToRGBAColor(ColorsListBox->Items()->Strings(AIndex)));
  // The dialog is shared, so its colour is read straight after OK; another result leaves the
  // item's text as it was.
  if (dialog->ShowModal() == mrOk) ColorsListBox->Items()->SetStrings(AIndex, RGBAColorToString(dialog->GPColor()));
}

void TWYColorsEditForm::ListDrawItem(TWinControl*, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState) {
  TCanvas* canvas = ColorsListBox->Canvas();
  const bool selected = AState.Contains(odSelected);
  canvas->Brush()->SetColor(selected ? clHighlight : clWindow);
  canvas->Font()->SetColor(selected ? clHighlightText : clWindowText);
  canvas->FillRect(ARect);
  // The swatch is sized from the row height. At 13 it is 20 wide and 11 high from Left + 1, and
  // the text starts at Left + 24, 3 pixels past the swatch.
  const int32_t h = ARect.Bottom - ARect.Top;
  const String text = ColorsListBox->Items()->Strings(AIndex);
  // A clear brush draws the text without a box of its own behind it; the solid style is put back
  // so that the canvas isn't left with a clear brush.
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextOut(ARect.Left + 2 * (h - 2) + 2, ARect.Top, text);
  canvas->Brush()->SetStyle(bsSolid);
  TAlphaColor c;
  if (TryStringToRGBAColor(text, c))
    PaintColorSwatch(*canvas->Graphics(), c,
                     TCXRectF{float(ARect.Left + 1), float(ARect.Top + 1), float(2 * (h - 2) - 2), float(h - 2)},
                     selected);
}

TWYColorsEditForm* SharedColorsEditForm() {
  return gColorsForm.Get(Application);
}

// ---------------------------------------------------------------------------
// The editors

void TWYParthPropertyEditor::Execute(const Ref<IInterface>&) {
  TKVGPPoints* points = ObjectAs<TKVGPPoints>(FirstObject());
  if (!points) return;
  TWYParthEditForm* form = SharedParthEditForm();
  form->SetPoints(points);
  // Any result but OK leaves before the list is written and before the designer is told of a
  // change.
  if (form->ShowModal() != mrOk) return;
  form->PopulatePoints();
  Modified();
}

void TWYParthPropertyEditor::DrawPreview(const String&, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& R) {
  TKVGPPoints* points = ObjectAs<TKVGPPoints>(FirstObject());
  if (!points || points->Count() < 2) return;
  // The frame is drawn here, so the caller's border is turned off, but only once there are enough
  // points to draw.
  ADrawBorder = false;
  AGraphics.DrawRectangle(TCXPen(0xFF000000, 1), float(R.X), float(R.Y), float(R.Width), float(R.Height));
  const std::vector<TPointF>& items = points->Items();
  auto [minX, maxX] = std::minmax_element(items.begin(), items.end(), [](auto& A, auto& B) { return A.X < B.X; });
  auto [minY, maxY] = std::minmax_element(items.begin(), items.end(), [](auto& A, auto& B) { return A.Y < B.Y; });
  const float rangeX = maxX->X - minX->X, rangeY = maxY->Y - minY->Y;
  // A zero range divides by 1 instead of 0. For (3, 0) and (3, 8) every X offset is 0, so the line
  // runs down the left edge. For (0, 0) and (10, 5) in a 100 x 50 box both scales are 10 and the
  // second point lands on the far corner.
  const float sx = float(R.Width) / (rangeX == 0 ? 1 : rangeX), sy = float(R.Height) / (rangeY == 0 ? 1 : rangeY);
  std::vector<TPointF> mapped;
  for (const TPointF& p : items)
    mapped.push_back(TPointF{float(R.X) + (p.X - minX->X) * sx, float(R.Y) + (p.Y - minY->Y) * sy});
  AGraphics.DrawLines(TCXPen(0xFFFF0000, 1), mapped);
}

std::vector<String> TWYParthPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  return CountTexts<TKVGPPoints>(GetInstanceValues(AObjects));
}

std::vector<bool> TWYParthPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  return DefaultsWhenEmpty(AObjects, ListEmpty<TKVGPPoints>);
}

void TWYColorsPropertyEditor::Execute(const Ref<IInterface>&) {
  TKVGPColors* colors = ObjectAs<TKVGPColors>(FirstObject());
  if (!colors) return;
  TWYColorsEditForm* form = SharedColorsEditForm();
  form->SetColors(colors);
  if (form->ShowModal() != mrOk) return;
  form->PopulateColors();
  Modified();
}

void TWYColorsPropertyEditor::DrawPreview(const String&, TCXGraphics& AGraphics, bool&, const TCXRect& R) {
  TKVGPColors* colors = ObjectAs<TKVGPColors>(FirstObject());
  const TCXRectF r{float(R.X), float(R.Y), float(R.Width), float(R.Height)};
  // This return also keeps the band width below from being divided by a count of 0.
  if (!colors || colors->IsEmpty()) {
    AGraphics.FillRectangle(TCXSolidBrush(0xFFFFFFFF), r);
    return;
  }
  // The pattern goes first so that it shows through colours that aren't opaque.
  AGraphics.FillRectangle(TCXHatchBrush(HatchStyleSolidDiamond, 0xFFFFFFFF, 0xFF000000), r);
  // The width stays fractional so that the bands fill the box: three colours in 100 pixels start
  // at 0, 33.3 and 66.7.
  const float band = r.Width / float(colors->Count());
  for (int32_t i = 0; i < colors->Count(); ++i)
    AGraphics.FillRectangle(TCXSolidBrush(colors->GetItem(i)), r.X + band * float(i), r.Y, band, r.Height);
}

std::vector<String> TWYColorsPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  return CountTexts<TKVGPColors>(GetInstanceValues(AObjects));
}

std::vector<bool> TWYColorsPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  return DefaultsWhenEmpty(AObjects, ListEmpty<TKVGPColors>);
}

KV_REGISTER(WYParthEditFormUnit::Register)
void WYParthEditFormUnit::Register() {
  // Both editors are registered by list type alone, with no component class or property name.
  RegisterPropertyEditor(TypeInfo<TKVGPPoints*>(), TWYParthPropertyEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TKVGPColors*>(), TWYColorsPropertyEditor::ClassInfo());
}

} // namespace Korvane
