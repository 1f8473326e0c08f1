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
  form->Editor->Lines()->Clear();
  if (AValue) AValue->ToStrings(form->Editor->Lines());
  form->SetActiveControl(form->Editor);
  if (form->ShowModal() != mrOk) return false;
  if (AValue) {
    AValue->Clear();
    AValue->AddStrings(form->Editor->Lines());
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
