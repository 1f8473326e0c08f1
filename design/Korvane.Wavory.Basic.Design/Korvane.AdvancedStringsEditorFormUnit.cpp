#include "Korvane.AdvancedStringsEditorFormUnit.h"

#include "SynEdit.h"

namespace Korvane {

KV_CLASS_IMPL(TAdvancedStringsEditorForm)

namespace {

TAdvancedStringsEditorForm* gForm = nullptr;

// Frees the shared form when the unit is unloaded.
struct TFormUnit {
  ~TFormUnit() {
    if (gForm) FreeObject(gForm);
  }
} gFormUnit;

} // namespace

TAdvancedStringsEditorForm::TAdvancedStringsEditorForm(TComponent* AOwner) : TBasicAdvancedStringsEditorForm(AOwner) {
  Editor->Constraints()->SetMinHeight(40);
  OnDestroy = TNotifyEvent(this, &TAdvancedStringsEditorForm::FormDestroy);
}

TAdvancedStringsEditorForm::~TAdvancedStringsEditorForm() {
  if (gForm == this) gForm = nullptr;
}

void TAdvancedStringsEditorForm::FormDestroy(TObject*) {
  if (gForm == this) gForm = nullptr;
}

TAdvancedStringsEditorForm* TAdvancedStringsEditorForm::Instance() {
  if (!gForm) gForm = TAdvancedStringsEditorForm::Create(Application);
  return gForm;
}

TAdvancedStringsEditorForm* TAdvancedStringsEditorForm::Existing() { return gForm; }

bool TAdvancedStringsEditorForm::Execute(const String& ACaption, const Ref<IStringArrayList>& AValue) {
  TAdvancedStringsEditorForm* form = Instance();
  form->SetCaption(ACaption);
  // The editor's text is set in one piece (line by line, each line would go
  // through the whole document again) and read back as its lines. A list of
  // one empty line is set as that line, so that it comes back as one unless
  // the text is changed; an editor emptied by the user gives no line.
  String text;
  for (int32_t i = 0; AValue && i < AValue->GetCount(); ++i) text += (i ? "\n" : "") + AValue->GetItem(i);
  form->Editor->SetText(text);
  if (AValue && AValue->GetCount() == 1 && text.empty()) form->Editor->Lines()->Add("");
  form->SetActiveControl(form->Editor);
  if (form->ShowModal() != mrOk) return false;
  if (AValue) {
    AValue->Clear();
    TStrings* edited = form->Editor->Lines();
    for (int32_t i = 0; i < edited->Count(); ++i) AValue->Add(edited->Strings(i));
  }
  return true;
}

bool TAdvancedStringsEditorForm::Execute(const String& ACaption, TStrings* AValue) {
  Ref<IStringArrayList> copy(TStringArrayList::Create());
  if (AValue) copy->AddStrings(AValue);
  if (!Execute(ACaption, copy)) return false;
  if (AValue) copy->ToStrings(AValue);
  return true;
}

} // namespace Korvane
