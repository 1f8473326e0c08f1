// The base form of the multi-line strings dialog (unit
// Korvane.BasicAdvancedStringsEditorFormUnit), built in code at 96 dpi:
// client 294 x 352, minimum width 310, "Tahoma" -11; a bottom panel (38
// high) with "Special Characters" (13,10 116x17), OK (128,6) and Cancel
// (209,6), both 75 x 25 and anchored top-right (where the font in use sets
// "Special Characters" wider than its place, the check box takes the width of
// its text and the window, and its minimum, grow by what it then lacks, so the
// buttons move right of it); the SynEdit editor fills the
// rest ("Courier New" -13, gutter -11, drag-and-drop editing, enhanced End
// key, grouped undo, scroll hints, tabs typed into the text, no font
// smoothing) with a context menu of "Select All" (Ctrl+A), "Copy" (Ctrl+C)
// and "Paste" (Ctrl+V).
//
// The check box switches the editor's show-special-characters option. When
// the menu pops up, Copy is enabled only with at least one character
// selected and Paste only while the clipboard holds text.
#pragma once

#include "Vcl.ActnList.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Menus.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

class TSynEdit;

class TBasicAdvancedStringsEditorForm : public TForm {
  KV_CLASS(TBasicAdvancedStringsEditorForm, TForm)
public:
  explicit TBasicAdvancedStringsEditorForm(TComponent* AOwner = nullptr);

  TPanel* Panel1;
  TCheckBox* SpecialCharactersCheckBox;
  TButton* OKButton;
  TButton* CancelButton;
  TSynEdit* Editor;
  TPopupMenu* PopupMenu;
  TActionList* ActionList;
  TAction* SelectAllAction;
  TAction* CopyAction;
  TAction* PasteAction;

  void SpecialCharactersCheckBoxClick(TObject* ASender);
  void PopupMenuPopup(TObject* ASender);
  void SelectAllActionClick(TObject* ASender);
  void CopyActionClick(TObject* ASender);
  void PasteActionClick(TObject* ASender);

private:
  void FitSpecialCharactersCheckBox();
};

} // namespace Korvane
