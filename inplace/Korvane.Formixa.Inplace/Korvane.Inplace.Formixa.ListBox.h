// The list box's preview: a TListBox "ListBox" (144 x 185, items 13 high)
// showing the component's items and their ItemIndex; picking an entry sets
// the component's ItemIndex and marks nothing modified.
#pragma once

#include "Korvane.Inplace.HostedControlFormUnit.h"

namespace Korvane {

class TListBox;

class TJQListBoxHostedPreviewForm : public THostedControlForm {
  KV_CLASS(TJQListBoxHostedPreviewForm, THostedControlForm)
public:
  TJQListBoxHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                              TDesignMode AMode);
  void UpdateView() override;
  TListBox* ListBox = nullptr;

protected:
  void ListBoxClick(TObject* ASender);
};

class TJQListBoxHostedPreviewComponentEditor : public TJQBasicControlHostedPreviewComponentEditor {
  KV_CLASS(TJQListBoxHostedPreviewComponentEditor, TJQBasicControlHostedPreviewComponentEditor)
public:
  using TJQBasicControlHostedPreviewComponentEditor::TJQBasicControlHostedPreviewComponentEditor;
};

namespace Inplace::Formixa::ListBox {
void Register();
} // namespace Inplace::Formixa::ListBox

} // namespace Korvane
