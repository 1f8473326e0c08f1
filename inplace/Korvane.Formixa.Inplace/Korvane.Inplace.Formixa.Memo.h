// The memo's preview: a TMemo "Memo" (269 x 173, one line "Memo"). The
// component's Text fills its lines (the copy); an edit of the lines (not the
// copy's) sets the component's Text and marks the design modified.
#pragma once

#include "Korvane.Inplace.HostedControlFormUnit.h"

namespace Korvane {

class TMemo;

class TJQMemoHostedPreviewForm : public THostedControlForm {
  KV_CLASS(TJQMemoHostedPreviewForm, THostedControlForm)
public:
  TJQMemoHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent, TDesignMode AMode);
  TMemo* Memo = nullptr;

protected:
  void MemoChange(TObject* ASender);
};

class TJQMemoHostedPreviewComponentEditor : public TJQBasicControlHostedPreviewComponentEditor {
  KV_CLASS(TJQMemoHostedPreviewComponentEditor, TJQBasicControlHostedPreviewComponentEditor)
public:
  using TJQBasicControlHostedPreviewComponentEditor::TJQBasicControlHostedPreviewComponentEditor;
};

namespace Inplace::Formixa::Memo {
void Register();
} // namespace Inplace::Formixa::Memo

} // namespace Korvane
