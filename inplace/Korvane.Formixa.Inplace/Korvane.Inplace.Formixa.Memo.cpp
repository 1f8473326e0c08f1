/*
 * Ties TJQMemo to a preview form holding a real memo. The base's UpdateView fills the memo from
 * the component, and MemoChange sends the user's edits the other way; InUpdate keeps the two from
 * answering each other.
 */
#include "Korvane.Inplace.Formixa.Memo.h"

#include "JQMemo.h"
#include "Korvane.PropertyAttributes.h"
#include "System.PackageInfo.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TJQMemoHostedPreviewForm)
KV_PUBLISHED(TJQMemoHostedPreviewForm) { Published.Attr<TRZInplaceNonMovableAttribute>(); }
KV_CLASS_IMPL(TJQMemoHostedPreviewComponentEditor)
KV_PUBLISHED(TJQMemoHostedPreviewComponentEditor) {
  Published.Attr<InplacePreviewFormAttribute>(TJQMemoHostedPreviewForm::ClassInfo());
}

TJQMemoHostedPreviewForm::TJQMemoHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                   TWinControl* AParent, TDesignMode AMode)
    : THostedControlForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(269, 173);
  Memo = TMemo::Create(this);
  PlaceMasterControl(Memo, "Memo");
  // Added before OnChange is set, so this first line never reaches MemoChange.
  Memo->Lines()->Add("Memo");
  Memo->OnChange = TNotifyEvent(this, &TJQMemoHostedPreviewForm::MemoChange);
}

void TJQMemoHostedPreviewForm::MemoChange(TObject*) {
  auto* component = dynamic_cast<TJQMemo*>(HostedControl());
  if (InUpdate() || !component) return;
  // A notification SetText raises on this thread finds InUpdate set, and UpdateView returns at
  // once instead of refilling the lines under the user's caret.
  TUpdateScope update(this);
  TEventScope event(this);
  component->SetText(Memo->Lines());
  MarkModified();
}

namespace Inplace::Formixa::Memo {
void Register() {
  RegisterHostedComponentEditor(TJQMemo::ClassInfo(), TJQMemoHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Formixa::Memo

KV_REGISTER(Inplace::Formixa::Memo::Register)

} // namespace Korvane
