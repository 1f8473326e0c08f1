// The multi-line strings dialog as shown (unit
// Korvane.AdvancedStringsEditorFormUnit): the base form with an editor at
// least 40 high. One instance at most: made on first use with the
// application as owner and reused, so it keeps its size, position and the
// special-characters setting between runs; when it is destroyed (by its
// owner) the next Execute makes a new one, and the unit frees it when it is
// unloaded.
//
// Execute(caption, lines): the caption and the lines go into the form, which
// is shown modally; on OK the lines become the editor's (its text split at
// line feeds, every empty line kept; an empty editor is no line) and the
// answer is true; otherwise they are unchanged and the answer is false. The
// TStrings form runs the same on a copy and copies back on OK.
#pragma once

#include "Korvane.BasicAdvancedStringsEditorFormUnit.h"
#include "Korvane.Containers.List.h"

namespace Korvane {

class TAdvancedStringsEditorForm : public TBasicAdvancedStringsEditorForm {
  KV_CLASS(TAdvancedStringsEditorForm, TBasicAdvancedStringsEditorForm)
public:
  explicit TAdvancedStringsEditorForm(TComponent* AOwner = nullptr);
  ~TAdvancedStringsEditorForm() override;

  static bool Execute(const String& ACaption, const Ref<IStringArrayList>& AValue);
  static bool Execute(const String& ACaption, TStrings* AValue);
  // The shared instance, made on first use.
  static TAdvancedStringsEditorForm* Instance();
  // The shared instance if it exists.
  static TAdvancedStringsEditorForm* Existing();

  void FormDestroy(TObject* ASender);
};

} // namespace Korvane
