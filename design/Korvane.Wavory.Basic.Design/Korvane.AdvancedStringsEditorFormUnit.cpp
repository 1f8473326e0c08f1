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
  // The editor's text is set and read in one piece: line by line, each line
  // would go through the whole document again, and an empty first line added
  // to an empty editor would leave no line behind.
  String text;
  for (int32_t i = 0; AValue && i < AValue->GetCount(); ++i) text += (i ? "\n" : "") + AValue->GetItem(i);
  form->Editor->SetText(text);
  form->SetActiveControl(form->Editor);
  if (form->ShowModal() != mrOk) return false;
  if (AValue) {
    AValue->Clear();
    const String edited = form->Editor->Text();
    if (!edited.empty()) {
      size_t from = 0;
      for (size_t at; (at = edited.find('\n', from)) != String::npos; from = at + 1)
        AValue->Add(edited.substr(from, at - from));
      AValue->Add(edited.substr(from));
    }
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
