// Unit Korvane.DesignEditors: the file-name editor, and the registrations
// that give file-name properties their editor and lock components and the
// maker's custom controls the attribute-driven component editor.
//
// TAttributedFileNameEdit edits TAttributedFileName properties as text, and
// its dialog button opens the file-open dialog (through the dialog service)
// with the filter and default extension of the property's
// FileNameDesignAttribute (empty texts without one), no initial folder or
// file name; a confirmed choice is written with SetStringValue. Typed text is
// written on confirmation only, never per keystroke (each partial name would
// be a "Modified" step, and a running logger would open every one of them).
//
// Register (called once by the package loader): TAttributedFileNameEdit for
// every TAttributedFileName property; TComponentEditor for TLockComponent and
// for TKVCustomControl (their descendants without a nearer registration).
#pragma once

#include "Korvane.Design.h"
#include "Korvane.Elements.h"

namespace Korvane {

class TAttributedFileNameEdit : public TStringPropertyEditor, public IPropertyEditorDialog {
  KV_CLASS(TAttributedFileNameEdit, TStringPropertyEditor, IPropertyEditorDialog)
public:
  using TStringPropertyEditor::TStringPropertyEditor;
  // The filter (Item1) and default extension (Item2) of the edited property.
  virtual TRecTuple<String, String> GetFilterDefaultExt();
  void Execute(const Ref<IInterface>& AOwner) override;
  bool GetAutoUpdate() override { return false; }
};

namespace DesignEditors {
void Register();
} // namespace DesignEditors

} // namespace Korvane
