/*
 * Ties a form's lifetime and clicks to its inspector row by taking over the form's OnDestroy and
 * OnClick events. Wrapper and form may go in either order; whichever goes first clears
 * FInplaceForm, so the methods that use the form test that pointer before use.
 */
#include "Korvane.Design.Inplace.h"

namespace Korvane {

KV_CLASS_IMPL(TInplaceForm)

TInplaceForm::TInplaceForm(TForm* AForm, Ref<IMemberUIUpdate> AUIUpdate)
    : FInplaceForm(AForm), FUIUpdate(std::move(AUIUpdate)) {
  if (!FInplaceForm) return;
  FPreviousOnDestroy = FInplaceForm->OnDestroy;
  FInplaceForm->OnDestroy = TNotifyEvent(this, &TInplaceForm::FormDestroy);
  FInplaceForm->OnClick = TNotifyEvent(this, &TInplaceForm::FormClick);
}

TInplaceForm::~TInplaceForm() {
  // The pointer is cleared and the previous OnDestroy put back before the form is freed, so its
  // destruction does not call FormDestroy on a wrapper that is itself being destroyed.
  if (TForm* form = std::exchange(FInplaceForm, nullptr)) {
    form->OnDestroy = FPreviousOnDestroy;
    form->OnClick = nullptr;
    FreeObject(form);
  }
}

void TInplaceForm::FormDestroy(TObject* ASender) {
  FInplaceForm = nullptr;
  if (FPreviousOnDestroy) FPreviousOnDestroy(ASender);
}

void TInplaceForm::FormClick(TObject*) {
  if (!FUIUpdate) return;
  FUIUpdate->ActivateEditor();
  FUIUpdate->InvalidateValue(true);
}

int32_t TInplaceForm::GetHeight() { return FInplaceForm ? FInplaceForm->Height() : 0; }

void TInplaceForm::UpdateColor(TColor AColor) {
  if (!FInplaceForm || FInplaceForm->Color() == AColor) return;
  FInplaceForm->SetColor(AColor);
  FInplaceForm->Invalidate();
}

void TInplaceForm::UpdateRect(const TCXRect& ARect) {
  if (FInplaceForm) FInplaceForm->SetBounds(ARect.X, ARect.Y, ARect.Width, FInplaceForm->Height());
}

} // namespace Korvane
