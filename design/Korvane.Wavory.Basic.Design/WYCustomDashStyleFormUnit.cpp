/*
 * Edits a pen's array of numbers as rows of text in a modal form, and draws the same numbers as a
 * line in the property's row. Execute hands the array to SetValues, which turns it into captions;
 * from then on the captions are the working copy, and the preview reads them back through Numbers.
 * The array itself changes in PopulateValues, which Execute calls after OK. Both editors share one
 * form, so SetValues must run before each showing to replace the previous array, its kind and its
 * captions.
 */
#include "WYCustomDashStyleFormUnit.h"

#include <utility>

#include "Canvexa.h"
#include "KVGDIPlusValues.h"
#include "Korvane.Design.EditorSupport.h"
#include "Korvane.Design.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"
#include "Vcl.ActnList.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

using namespace EditorSupport;

KV_CLASS_IMPL(TWYCustomDashStyleForm)
KV_CLASS_IMPL(TWYCustomDashPropertyEditor)
KV_CLASS_IMPL(TWYPenCompoundPropertyEditor)

namespace {

// Get makes or returns the one form, and FormDestroy has it forgotten, so that a destroyed form is
// not handed out again.
TSharedForm<TWYCustomDashStyleForm> gDashStyleForm;

} // namespace

// ---------------------------------------------------------------------------
// The form

TWYCustomDashStyleForm::TWYCustomDashStyleForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("WYCustomDashStyleForm");
  SetClientWidth(422);
  SetClientHeight(373);
  OnDestroy = TNotifyEvent(this, &TWYCustomDashStyleForm::FormDestroy);
  TPanel* right = TPanel::Create(this);
  right->SetParent(this);
  right->SetAlign(alRight);
  right->SetWidth(85);
  right->SetBevelOuter(bvNone);
  TActionList* actions = TActionList::Create(this);
  auto action = [&](const char* ACaption, void (TWYCustomDashStyleForm::*AExecute)(TObject*),
                    void (TWYCustomDashStyleForm::*AUpdate)(TObject*)) {
    TAction* a = TAction::Create(this);
    a->SetActionList(actions);
    a->SetCaption(ACaption);
    a->OnExecute = TNotifyEvent(this, AExecute);
    a->OnUpdate = TNotifyEvent(this, AUpdate);
    return a;
  };
  // Delete and Edit are actions because their enabled state follows the selection and the focus
  // through OnUpdate; Add and Insert apply at any time and use plain clicks.
  DeleteAction = action("&Delete", &TWYCustomDashStyleForm::DeleteActionExecute,
                        &TWYCustomDashStyleForm::DeleteActionUpdate);
  EditAction = action("&Edit", &TWYCustomDashStyleForm::EditActionExecute, &TWYCustomDashStyleForm::EditActionUpdate);
  auto button = [&](TWinControl* AParent, const char* ACaption, int32_t ATop) {
    TButton* b = TButton::Create(this);
    b->SetParent(AParent);
    b->SetBounds(8, ATop, 68, 25);
    b->SetCaption(ACaption);
    return b;
  };
  AddButton = button(right, "&Add", 8);
  AddButton->OnClick = TNotifyEvent(this, &TWYCustomDashStyleForm::AddButtonClick);
  InsertButton = button(right, "&Insert", 40);
  InsertButton->OnClick = TNotifyEvent(this, &TWYCustomDashStyleForm::InsertButtonClick);
  DeleteButton = button(right, "&Delete", 72);
  DeleteButton->SetAction(DeleteAction);
  EditButton = button(right, "&Edit", 104);
  EditButton->SetAction(EditAction);
  TPanel* foot = TPanel::Create(this);
  foot->SetParent(right);
  foot->SetAlign(alBottom);
  foot->SetHeight(73);
  foot->SetBevelOuter(bvNone);
  OKButton = button(foot, "OK", 8);
  // A modal result on the button ends ShowModal with that value, which Execute compares with mrOk.
  OKButton->SetModalResult(mrOk);
  CancelButton = button(foot, "Cancel", 40);
  CancelButton->SetModalResult(mrCancel);

  TPanel* host = TPanel::Create(this);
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
  PreviewPaintBox->OnPaint = TNotifyEvent(this, &TWYCustomDashStyleForm::PreviewPaint);
  ListView = TListView::Create(this);
  ListView->SetParent(host);
  ListView->SetAlign(alClient);
  ListView->SetViewStyle(vsReport);
  TListColumn* column = ListView->Columns()->Add();
  column->SetCaption("Length");
  column->SetAutoSize(true);
  ListView->SetShowColumnHeaders(false);
  ListView->SetGridLines(true);
  ListView->SetMultiSelect(true);
  ListView->SetRowSelect(true);
  ListView->SetHideSelection(false);
  ListView->OnKeyPress = TKeyPressEvent(this, &TWYCustomDashStyleForm::ListViewKeyPress);
  ListView->OnEditing = TLVEditingEvent(this, &TWYCustomDashStyleForm::ListViewEditing);
  ListView->OnEdited = TLVEditedEvent(this, &TWYCustomDashStyleForm::ListViewEdited);
  // Comes last because it uses the list and both foot buttons, which must exist by now.
  UpdateRoles();
}

void TWYCustomDashStyleForm::FormDestroy(TObject*) {
  gDashStyleForm.Forget(this);
}

// Keeps the pointer for PopulateValues, so the array must outlive the showing. A null array gives
// an empty list.
void TWYCustomDashStyleForm::SetValues(TKVGPSingleArray* AValues, bool AIsCompound) {
  FCustomDash = AValues;
  FIsCompaund = AIsCompound;
  SetActiveControl(ListView);
  ListView->Items()->Clear();
  // Forgets the NaNs of the array shown before; this has to precede the loop, whose Text calls
  // record those of the new one.
  FNumbers.Clear();
  for (int32_t i = 0; AValues && i < AValues->Count(); ++i)
    ListView->Items()->Add()->SetCaption(FNumbers.Text(AValues->GetItem(i)));
  PreviewPaintBox->Invalidate();
}

std::vector<float> TWYCustomDashStyleForm::Numbers() const {
  std::vector<float> numbers;
  for (int32_t i = 0; i < ListView->Items()->Count(); ++i) numbers.push_back(FNumbers.Value(ListView->Items()->Item(i)->Caption(), 1));
  return numbers;
}

void TWYCustomDashStyleForm::PopulateValues() {
  if (!FCustomDash) return;
  // The numbers come from the captions, so clearing the array first loses nothing, and the update
  // bracket makes the clear and the adds one change.
  FCustomDash->BeginUpdate();
  FCustomDash->Clear();
  for (float v : Numbers()) FCustomDash->Add(v);
  FCustomDash->EndUpdate();
}

void TWYCustomDashStyleForm::StartEditing(TListItem* AItem) {
  // Repaints even before the edit ends, since a row just added already counts with its "1.0".
  PreviewPaintBox->Invalidate();
  // EditActionExecute passes null when no row has the focus.
  if (!AItem) return;
  ListView->SetItemFocused(AItem);
  AItem->EditCaption();
}

void TWYCustomDashStyleForm::AddButtonClick(TObject*) {
  TListItem* item = ListView->Items()->Add();
  item->SetCaption("1.0");
  StartEditing(item);
}

void TWYCustomDashStyleForm::InsertButtonClick(TObject*) {
  TListItem* selected = ListView->Selected();
  // The new row takes the index of the selected one and pushes it down; with nothing selected it
  // goes to the end.
  TListItem* item = selected ? ListView->Items()->Insert(selected->Index()) : ListView->Items()->Add();
  item->SetCaption("1.0");
  StartEditing(item);
}

void TWYCustomDashStyleForm::DeleteActionExecute(TObject*) {
  std::vector<int32_t> selected;
  for (int32_t i = 0; i < ListView->Items()->Count(); ++i)
    if (ListView->Items()->Item(i)->Selected()) selected.push_back(i);
  // Deletes from the highest index down, so the indexes still to come stay valid. With rows 1 and
  // 3 selected, removing 1 first would turn row 3 into row 2.
  for (auto i = selected.rbegin(); i != selected.rend(); ++i) ListView->Items()->Delete(*i);
  PreviewPaintBox->Invalidate();
}

void TWYCustomDashStyleForm::DeleteActionUpdate(TObject*) { DeleteAction->SetEnabled(ListView->SelCount() > 0); }

void TWYCustomDashStyleForm::EditActionExecute(TObject*) { StartEditing(ListView->ItemFocused()); }

void TWYCustomDashStyleForm::EditActionUpdate(TObject*) {
  EditAction->SetEnabled(ListView->ItemFocused() != nullptr);
  // The action's update also refreshes the button roles, so they follow IsEditing however the edit
  // ended.
  UpdateRoles();
}

void TWYCustomDashStyleForm::UpdateRoles() {
  const bool editing = ListView && ListView->IsEditing();
  OKButton->SetDefault(!editing);
  CancelButton->SetCancel(!editing);
}

void TWYCustomDashStyleForm::ListViewEditing(TObject*, TListItem*, bool&) {
  // Takes the roles away as the edit begins, so that Enter and Escape end the edit and not the
  // dialog.
  OKButton->SetDefault(false);
  CancelButton->SetCancel(false);
}

void TWYCustomDashStyleForm::ListViewKeyPress(TObject*, char16_t& AKey) {
  if (!ListView->IsEditing()) return;
  // Read at each key press, so a changed regional setting takes effect at once.
  const char16_t separator = char16_t(FormatSettings().DecimalSeparator);
  // Enter and Escape end the edit; backspace and the minus sign are dropped with the rest.
  if (!(AKey >= u'0' && AKey <= u'9') && AKey != separator && AKey != 13 && AKey != 27) AKey = 0;
}

// Normalizes the text before it becomes the caption. "2.5" as a number stays 2.5 for a dash but
// becomes 1 for a compound array. A NaN passes both limits, as its comparisons are false, and so
// keeps its text.
void TWYCustomDashStyleForm::ListViewEdited(TObject*, TListItem*, String& AText) {
  float v = FNumbers.Value(AText, 1);
  if (v < 0) v = 0;
  if (FIsCompaund && v > 1) v = 1;
  AText = FNumbers.Text(v);
  OKButton->SetDefault(true);
  CancelButton->SetCancel(true);
  PreviewPaintBox->Invalidate();
}

void TWYCustomDashStyleForm::PaintPreview(TCXGraphics& AGraphics, const std::vector<float>& ANumbers,
                                          bool AIsCompound, int32_t W, int32_t H) {
  // The white band leaves 5 pixels free above, below and at the right. For H = 33 it runs from 5
  // to 28, and the line at 16.5 is its middle.
  AGraphics.FillRectangle(TCXSolidBrush(0xFFFFFFFF), 0.0f, 5.0f, float(W - 5), float(H - 10));
  // An empty list shows the bare band; the pen is not given an empty array.
  if (ANumbers.empty()) return;
  try {
    TCXPen pen(0xFF000000, AIsCompound ? 10.0f : 2.0f);
    if (AIsCompound) pen.SetCompoundArray(ANumbers);
    else pen.SetDashPattern(ANumbers);
    AGraphics.DrawLine(pen, 0.0f, float(H) / 2, float(W - 5), float(H) / 2);
  } catch (const ECXException&) {
    // Numbers such as a dash of 0 can be listed while editing, so a refusal by the pen is painted
    // as a message and does not leave the paint handler.
    PaintInvalidParameters(AGraphics);
  }
}

void TWYCustomDashStyleForm::PreviewPaint(TObject*) {
  // Reads the captions at each paint, so the preview shows changes not yet confirmed by OK.
  PaintPreview(*PreviewPaintBox->Canvas()->Graphics(), Numbers(), FIsCompaund, PreviewPaintBox->Width(),
               PreviewPaintBox->Height());
}

TWYCustomDashStyleForm* SharedCustomDashStyleForm() {
  return gDashStyleForm.Get(Application);
}

// ---------------------------------------------------------------------------
// The editors

void TWYCustomDashPropertyEditor::Execute(const Ref<IInterface>&) {
  TKVGPSingleArray* values = ObjectAs<TKVGPSingleArray>(FirstObject());
  if (!values) return;
  TWYCustomDashStyleForm* form = SharedCustomDashStyleForm();
  // GetIsCompound is virtual: it alone makes this shared code serve the compound editor, here and
  // in DrawPreview.
  form->SetValues(values, GetIsCompound());
  // Any other result returns before the array is touched, so nothing has to be undone.
  if (form->ShowModal() != mrOk) return;
  form->PopulateValues();
  Modified();
}

void TWYCustomDashPropertyEditor::DrawPreview(const String&, TCXGraphics& AGraphics, bool&, const TCXRect& R) {
  TKVGPSingleArray* values = ObjectAs<TKVGPSingleArray>(FirstObject());
  const std::vector<float> numbers = values ? values->Items() : std::vector<float>{};
  // Numbers the pen refuses (a compound array of one number, a dash of 0)
  // leave the frame empty; the row's text and the rows below still paint.
  try {
    TCXPen pen(0xFF000000, numbers.empty() || !GetIsCompound() ? 1.0f : 8.0f);
    if (!numbers.empty()) {
      if (GetIsCompound()) pen.SetCompoundArray(numbers);
      else pen.SetDashPattern(numbers);
    }
    // The canvas is shared with the rest of the row, so the line is placed from R's own origin:
    // R.Y = 40 with a height of 16 gives y = 48.
    const float y = float(R.Y) + float(R.Height) / 2;
    AGraphics.DrawLine(pen, float(R.X), y, float(R.X + R.Width), y);
  } catch (const ECXException&) {
  }
}

std::vector<String> TWYCustomDashPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  return CountTexts<TKVGPSingleArray>(GetInstanceValues(AObjects));
}

std::vector<bool> TWYCustomDashPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  // The property counts as default while its array is empty.
  return DefaultsWhenEmpty(AObjects, ListEmpty<TKVGPSingleArray>);
}

KV_REGISTER(WYCustomDashStyleFormUnit::Register)
void WYCustomDashStyleFormUnit::Register() {
  RegisterPropertyEditor(TypeInfo<TKVGPCustomDash*>(), TWYCustomDashPropertyEditor::ClassInfo());
  // The two array types are registered separately, since the type decides whether the numbers mean
  // dashes or stripes.
  RegisterPropertyEditor(TypeInfo<TKVGPPenCompound*>(), TWYPenCompoundPropertyEditor::ClassInfo());
}

} // namespace Korvane
