#include "WYBlendsEditFormUnit.h"

#include <utility>

#include "Canvexa.h"
#include "KVGDIPlusValues.h"
#include "Korvane.Design.EditorSupport.h"
#include "Korvane.Design.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.StdCtrls.h"
#include "WYDualTapsStringGrid.h"

namespace Korvane {

using namespace EditorSupport;

KV_CLASS_IMPL(TWYDualParamsEditBasicForm)
KV_CLASS_IMPL(TWYBlendsEditForm)
KV_CLASS_IMPL(TWYBlendsPropertyEditor)

namespace {

TSharedForm<TWYBlendsEditForm> gBlendsForm;

// A horizontal red-to-blue gradient over R, shaped by the pairs when there are at least AMinimum.
void FillBlend(TCXGraphics& AGraphics, const TCXRectF& R, const std::vector<std::pair<float, float>>& APairs,
               size_t AMinimum) {
  TCXLinearGradientBrush brush(R, 0xFFFF0000, 0xFF0000FF, LinearGradientModeHorizontal);
  if (APairs.size() >= AMinimum) {
    std::vector<float> factors, positions;
    for (const auto& [position, value] : APairs) {
      positions.push_back(position);
      factors.push_back(value);
    }
    brush.SetBlend(factors, positions);
  }
  AGraphics.FillRectangle(brush, R);
}

} // namespace

// ---------------------------------------------------------------------------
// The two-column form

TWYDualParamsEditBasicForm::TWYDualParamsEditBasicForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("WYDualParamsEditBasicForm");
  SetClientWidth(450);
  SetClientHeight(458);
  TPanel* right = TPanel::Create(this);
  right->SetParent(this);
  right->SetAlign(alRight);
  right->SetWidth(85);
  right->SetBevelOuter(bvNone);
  auto button = [&](TWinControl* AParent, const char* ACaption, int32_t ATop) {
    TButton* b = TButton::Create(this);
    b->SetParent(AParent);
    b->SetBounds(8, ATop, 68, 25);
    b->SetCaption(ACaption);
    return b;
  };
  AddButton = button(right, "&Add", 8);
  AddButton->OnClick = TNotifyEvent(this, &TWYDualParamsEditBasicForm::AddButtonClick);
  InsertButton = button(right, "&Insert", 40);
  InsertButton->OnClick = TNotifyEvent(this, &TWYDualParamsEditBasicForm::InsertButtonClick);
  DeleteButton = button(right, "&Delete", 72);
  DeleteButton->OnClick = TNotifyEvent(this, &TWYDualParamsEditBasicForm::DeleteButtonClick);
  TPanel* foot = TPanel::Create(this);
  foot->SetParent(right);
  foot->SetAlign(alBottom);
  foot->SetHeight(73);
  foot->SetBevelOuter(bvNone);
  OKButton = button(foot, "OK", 8);
  OKButton->SetModalResult(mrOk);
  OKButton->SetDefault(true);
  CancelButton = button(foot, "Cancel", 40);
  CancelButton->SetModalResult(mrCancel);
  CancelButton->SetCancel(true);

  TPanel* host = HostPanel = TPanel::Create(this);
  host->SetParent(this);
  host->SetAlign(alClient);
  host->SetBevelOuter(bvNone);
  TPanel* top = TPanel::Create(this);
  top->SetParent(host);
  top->SetAlign(alTop);
  top->SetHeight(33);
  top->SetBevelOuter(bvNone);
  TPanel* label = TPanel::Create(this);
  label->SetParent(top);
  label->SetAlign(alLeft);
  label->SetWidth(56);
  label->SetCaption("Preview");
  label->SetBevelOuter(bvNone);
  PreviewPaintBox = TPaintBox::Create(this);
  PreviewPaintBox->SetParent(top);
  PreviewPaintBox->SetAlign(alClient);
  DataListEditor = TWYDualTapsStringGrid::Create(this);
  DataListEditor->SetParent(host);
  DataListEditor->SetAlign(alClient);
  TGridOptions options = DataListEditor->Options();
  options.Include(goEditing);
  DataListEditor->SetOptions(options);
  DataListEditor->SetColCount(2);
  DataListEditor->SetFixedCols(0);
  DataListEditor->SetFixedRows(1);
  DataListEditor->SetRowCount(2);
  DataListEditor->SetCol(0);
  DataListEditor->OnKeyPress = TKeyPressEvent(this, &TWYDualParamsEditBasicForm::GridKeyPress);
  DataListEditor->OnSetEditText = TSetEditEvent(this, &TWYDualParamsEditBasicForm::GridSetEditText);
  DataListEditor->OnCreateEditor = TNotifyEvent(this, &TWYDualParamsEditBasicForm::GridCreateEditor);
}

void TWYDualParamsEditBasicForm::SetButtonRoles(bool AOn) {
  OKButton->SetDefault(AOn);
  CancelButton->SetCancel(AOn);
}

void TWYDualParamsEditBasicForm::GridCreateEditor(TObject*) { SetButtonRoles(false); }

float TWYDualParamsEditBasicForm::CellNumber(int32_t ACol, int32_t ARow) const {
  return FNumbers.Value(DataListEditor->Cells(ACol, ARow), 0);
}

void TWYDualParamsEditBasicForm::GridKeyPress(TObject*, char16_t& AKey) {
  if (!DataListEditor->EditorMode() || !IsNumberColumn(DataListEditor->Col())) return;
  const char16_t separator = char16_t(FormatSettings().DecimalSeparator);
  if ((AKey >= u'0' && AKey <= u'9') || AKey == separator || AKey == 13 || AKey == 27) return;
  AKey = 0; // backspace and the minus sign included
}

void TWYDualParamsEditBasicForm::GridSetEditText(TObject*, int32_t ACol, int32_t ARow, const String&) {
  // A row the grid dropped while its editor was open has nothing to finish.
  if (FInDelete || ARow < 1 || ARow >= DataListEditor->RowCount() || ACol < 0 || ACol > 1) return;
  FInDelete = true;
  if (!DataListEditor->EditorMode()) { // the edit is finished
    SetButtonRoles(true);
    if (DataListEditor->Cells(0, ARow).empty() && DataListEditor->Cells(1, ARow).empty()) {
      DataListEditor->RowDelete();
    } else {
      if (IsNumberColumn(ACol)) {
        float v = CellNumber(ACol, ARow);
        if (v > 1) v = 1;
        if (v < 0) v = 0; // a pasted minus sign (the keys give none)
        DataListEditor->SetCells(ACol, ARow, FNumbers.Text(v));
      }
      UpdatePreview();
    }
  }
  FInDelete = false;
}

void TWYDualParamsEditBasicForm::StartRow(void (TWYDualTapsStringGrid::*ACommand)()) {
  SetButtonRoles(false);
  if (DataListEditor->CanFocus()) DataListEditor->SetFocus();
  (DataListEditor->*ACommand)();
  DataListEditor->SetEditorMode(true);
}

void TWYDualParamsEditBasicForm::AddButtonClick(TObject*) { StartRow(&TWYDualTapsStringGrid::RowAppend); }
void TWYDualParamsEditBasicForm::InsertButtonClick(TObject*) { StartRow(&TWYDualTapsStringGrid::RowInsert); }
void TWYDualParamsEditBasicForm::DeleteButtonClick(TObject*) { DataListEditor->RowDelete(); }

// ---------------------------------------------------------------------------
// Blends

TWYBlendsEditForm::TWYBlendsEditForm(TComponent* AOwner) : TWYDualParamsEditBasicForm(AOwner) {
  SetCaption("WYBlendsEditForm");
  OnDestroy = TNotifyEvent(this, &TWYBlendsEditForm::FormDestroy);
  DataListEditor->SetCells(0, 0, "Position");
  DataListEditor->SetCells(1, 0, "Value");
  PreviewPaintBox->OnPaint = TNotifyEvent(this, &TWYBlendsEditForm::PreviewPaint);
}

void TWYBlendsEditForm::FormDestroy(TObject*) {
  gBlendsForm.Forget(this);
}

void TWYBlendsEditForm::SetBlends(TKVGPBlends* ABlends) {
  FBlends = ABlends;
  DataListEditor->SetEditorMode(false); // an edit left open last time ends before the rows change
  SetActiveControl(DataListEditor);
  const int32_t n = ABlends ? ABlends->Count() : 0;
  DataListEditor->SetRowCount(std::max(2, n + 1));
  DataListEditor->SetCells(0, 1, "");
  DataListEditor->SetCells(1, 1, "");
  FNumbers.Clear();
  for (int32_t i = 0; i < n; ++i) {
    const TKVGPBlendEntry e = ABlends->GetItem(i);
    DataListEditor->SetCells(0, i + 1, FNumbers.Text(e.Position));
    DataListEditor->SetCells(1, i + 1, FNumbers.Text(e.Value));
  }
  DataListEditor->SetCol(0);
  DataListEditor->SetRow(1);
  UpdatePreview();
}

std::vector<std::pair<float, float>> TWYBlendsEditForm::Rows() const {
  std::vector<std::pair<float, float>> rows;
  for (int32_t r = 1; r < DataListEditor->RowCount(); ++r) rows.emplace_back(CellNumber(0, r), CellNumber(1, r));
  return rows;
}

void TWYBlendsEditForm::PopulateBlends() {
  if (!FBlends) return;
  DataListEditor->SetEditorMode(false); // an edit still open when OK was pressed ends by the cell rules
  FBlends->BeginUpdate();
  FBlends->Clear();
  for (const auto& [position, value] : Rows()) FBlends->Add(position, value); // empty rows too
  FBlends->EndUpdate();
}

void TWYBlendsEditForm::UpdatePreview() { PreviewPaintBox->Invalidate(); }

void TWYBlendsEditForm::PaintPreview(TCXGraphics& AGraphics, const std::vector<std::pair<float, float>>& ARows,
                                     int32_t W, int32_t H) {
  try {
    AGraphics.SetSmoothingMode(SmoothingModeHighQuality);
    const TCXRectF r{0, 5, float(W - 5), float(H - 10)};
    AGraphics.FillRectangle(TCXSolidBrush(0xFFFFFFFF), r);
    FillBlend(AGraphics, r, ARows, 3);
  } catch (const ECXException&) {
    PaintInvalidParameters(AGraphics);
  }
}

void TWYBlendsEditForm::PreviewPaint(TObject*) {
  PaintPreview(*PreviewPaintBox->Canvas()->Graphics(), Rows(), PreviewPaintBox->Width(), PreviewPaintBox->Height());
}

TWYBlendsEditForm* SharedBlendsEditForm() {
  return gBlendsForm.Get(Application);
}

void TWYBlendsPropertyEditor::Execute(const Ref<IInterface>&) {
  TKVGPBlends* blends = ObjectAs<TKVGPBlends>(FirstObject());
  if (!blends) return;
  TWYBlendsEditForm* form = SharedBlendsEditForm();
  form->SetBlends(blends);
  if (form->ShowModal() != mrOk) return;
  form->PopulateBlends();
  Modified();
}

void TWYBlendsPropertyEditor::DrawPreview(const String&, TCXGraphics& AGraphics, bool&, const TCXRect& R) {
  TKVGPBlends* blends = ObjectAs<TKVGPBlends>(FirstObject());
  std::vector<std::pair<float, float>> pairs;
  for (int32_t i = 0; blends && i < blends->Count(); ++i)
    pairs.emplace_back(blends->GetItem(i).Position, blends->GetItem(i).Value);
  // Positions the brush refuses (not from 0 to 1) leave the frame empty; the
  // row's text and the rows below still paint.
  try {
    FillBlend(AGraphics, TCXRectF{float(R.X), float(R.Y), float(R.Width), float(R.Height)}, pairs, 3);
  } catch (const ECXException&) {
  }
}

std::vector<String> TWYBlendsPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  return CountTexts<TKVGPBlends>(GetInstanceValues(AObjects));
}

std::vector<bool> TWYBlendsPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  return DefaultsWhenEmpty(AObjects, ListEmpty<TKVGPBlends>);
}

KV_REGISTER(WYBlendsEditFormUnit::Register)
void WYBlendsEditFormUnit::Register() {
  RegisterPropertyEditor(TypeInfo<TKVGPBlends*>(), TWYBlendsPropertyEditor::ClassInfo());
}

} // namespace Korvane
