/*
 * Ties TJQListBox to a preview form holding a real list box. The base's copy brings over the
 * published properties, UpdateView adds the picked index, and ListBoxClick carries a user's pick
 * back to the component.
 */
#include "Korvane.Inplace.Formixa.ListBox.h"

#include "JQListBox.h"
#include "Korvane.PropertyAttributes.h"
#include "System.PackageInfo.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TJQListBoxHostedPreviewForm)
KV_PUBLISHED(TJQListBoxHostedPreviewForm) { Published.Attr<TRZInplaceNonMovableAttribute>(); }
KV_CLASS_IMPL(TJQListBoxHostedPreviewComponentEditor)
KV_PUBLISHED(TJQListBoxHostedPreviewComponentEditor) {
  Published.Attr<InplacePreviewFormAttribute>(TJQListBoxHostedPreviewForm::ClassInfo());
}

TJQListBoxHostedPreviewForm::TJQListBoxHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                         TWinControl* AParent, TDesignMode AMode)
    : THostedControlForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(144, 185);
  ListBox = TListBox::Create(this);
  PlaceMasterControl(ListBox, "ListBox");
  ListBox->SetItemHeight(13);
  ListBox->OnClick = TNotifyEvent(this, &TJQListBoxHostedPreviewForm::ListBoxClick);
}

void TJQListBoxHostedPreviewForm::UpdateView() {
  // The base's copy goes first: an index can only pick an entry the list already holds, and
  // refilling the list may drop the pick.
  inherited::UpdateView();
  auto* component = dynamic_cast<TJQListBox*>(HostedControl());
  // The base's own update scope has ended by now, so InUpdate here means an outer update is
  // running, in which case the base copied nothing either.
  if (InUpdate() || !component) return;
  // Should setting the index raise OnClick, ListBoxClick sees InUpdate and writes nothing back.
  TUpdateScope update(this);
  ListBox->SetItemIndex(component->Items()->ItemIndex());
}

void TJQListBoxHostedPreviewForm::ListBoxClick(TObject*) {
  auto* component = dynamic_cast<TJQListBox*>(HostedControl());
  if (InUpdate() || !component) return;
  TEventScope event(this);
  component->Items()->SetItemIndexs(ListBox->ItemIndex());
}

namespace Inplace::Formixa::ListBox {
void Register() {
  RegisterHostedComponentEditor(TJQListBox::ClassInfo(), TJQListBoxHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Formixa::ListBox

KV_REGISTER(Inplace::Formixa::ListBox::Register)

} // namespace Korvane
