/*
 * Builds the strings dialog in code, without a form resource, and handles its check box and
 * context menu. The constructor makes the actions first, then the menu that shows them, the bottom
 * panel with its buttons, and last the editor that takes the space left over. The handlers work
 * directly on the editor, while OK and Cancel need none, since their modal results close the
 * dialog.
 */
#include "Korvane.BasicAdvancedStringsEditorFormUnit.h"

#include <algorithm>

#include "SynEdit.h"
#include "Vcl.Graphics.h"
#include "Vcl.Clipbrd.h"
#include "Winapi.GlobalMemory.h"

namespace Korvane {

KV_CLASS_IMPL(TBasicAdvancedStringsEditorForm)

TBasicAdvancedStringsEditorForm::TBasicAdvancedStringsEditorForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderIcons(TBorderIcons{biSystemMenu, biMaximize});
  SetClientWidth(294);
  SetClientHeight(352);
  Constraints()->SetMinWidth(310);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);

  ActionList = TActionList::Create(this);
  // Makes an action owned by the form, with Ctrl and the given key as shortcut and a member
  // function of this form as handler.
  auto action = [&](const char* ACaption, char AKey, void (TBasicAdvancedStringsEditorForm::*AHandler)(TObject*)) {
    TAction* a = TAction::Create(this);
    a->SetActionList(ActionList);
    a->SetCaption(ACaption);
    a->SetShortCut(ShortCut(uint16_t(AKey), TShiftState{ssCtrl}));
    a->OnExecute = TNotifyEvent(this, AHandler);
    return a;
  };
  SelectAllAction = action("Select All", 'A', &TBasicAdvancedStringsEditorForm::SelectAllActionClick);
  CopyAction = action("Copy", 'C', &TBasicAdvancedStringsEditorForm::CopyActionClick);
  PasteAction = action("Paste", 'V', &TBasicAdvancedStringsEditorForm::PasteActionClick);
  PopupMenu = TPopupMenu::Create(this);
  PopupMenu->OnPopup = TNotifyEvent(this, &TBasicAdvancedStringsEditorForm::PopupMenuPopup);
  // An item linked to its action takes caption, shortcut and enabled state from it, so
  // PopupMenuPopup only has to switch the actions.
  for (TAction* a : {SelectAllAction, CopyAction, PasteAction}) {
    TMenuItem* item = TMenuItem::Create(PopupMenu);
    item->SetAction(a);
    PopupMenu->Items()->Add(item);
  }

  Panel1 = TPanel::Create(this);
  Panel1->SetParent(this);
  Panel1->SetAlign(alBottom);
  Panel1->SetHeight(38);
  Panel1->SetBevelOuter(bvNone);
  SpecialCharactersCheckBox = TCheckBox::Create(this);
  SpecialCharactersCheckBox->SetParent(Panel1);
  SpecialCharactersCheckBox->SetBounds(13, 10, 116, 17);
  SpecialCharactersCheckBox->SetCaption("Special Characters");
  SpecialCharactersCheckBox->OnClick =
      TNotifyEvent(this, &TBasicAdvancedStringsEditorForm::SpecialCharactersCheckBoxClick);
  // The right anchor keeps a button's distance to the panel's right edge. That distance comes from
  // the bounds set here, so the client width must be set before: for Cancel it is 294 - 209 - 75 =
  // 10.
  auto button = [&](const char* ACaption, int32_t ALeft, TModalResult AResult) {
    TButton* b = TButton::Create(this);
    b->SetParent(Panel1);
    b->SetBounds(ALeft, 6, 75, 25);
    b->SetCaption(ACaption);
    b->SetAnchors(TAnchors{akTop, akRight});
    b->SetModalResult(AResult);
    return b;
  };
  OKButton = button("OK", 128, mrOk);
  OKButton->SetDefault(true);
  CancelButton = button("Cancel", 209, mrCancel);
  CancelButton->SetCancel(true);
  // Must come after both buttons exist, as it reads the place of OK and relies on the anchors to
  // move the two.
  FitSpecialCharactersCheckBox();

  Editor = TSynEdit::Create(this);
  Editor->SetParent(this);
  Editor->SetAlign(alClient);
  Editor->Font()->SetName("Courier New");
  Editor->Font()->SetHeight(-13);
  Editor->Gutter()->Font()->SetName("Courier New");
  Editor->Gutter()->Font()->SetHeight(-11);
  Editor->SetOptions(TSynEditorOptions{eoDragDropEditing, eoEnhanceEndKey, eoGroupUndo, eoShowScrollHint});
  Editor->SetWantTabs(true);
  Editor->SetFontSmoothing(fsmNone);
  Editor->SetPopupMenu(PopupMenu);
}

// Makes room for a caption wider than its box. If the text measures 105, the box needs 125 and
// ends at 13 + 125 = 138, which is 10 past the left edge of OK at 128; the client width then grows
// from 294 to 304, the minimum from 310 to 320, and OK moves to 138.
void TBasicAdvancedStringsEditorForm::FitSpecialCharactersCheckBox() {
  // The box and the gap before its text.
  const int32_t boxWidth = 20;
  // A temporary bitmap lends its canvas for measuring; it must have the check box's font, or the
  // width would be that of another font.
  TBitmap* measure = TBitmap::Create();
  measure->Canvas()->Font()->Assign(SpecialCharactersCheckBox->Font());
  const int32_t needed = boxWidth + measure->Canvas()->TextWidth(SpecialCharactersCheckBox->Caption());
  FreeObject(measure);
  TCheckBox* box = SpecialCharactersCheckBox;
  // The box is only ever widened; a shorter text leaves the layout as it is.
  if (needed <= box->Width()) return;
  box->SetWidth(needed);
  // OK and Cancel are anchored right: a wider window moves them along.
  const int32_t overlap = box->Left() + box->Width() - OKButton->Left();
  if (overlap <= 0) return;
  // The minimum grows by the same amount as the window, so the user cannot shrink the form until
  // the buttons cover the text again.
  Constraints()->SetMinWidth(Constraints()->MinWidth() + overlap);
  SetClientWidth(ClientWidth() + overlap);
}

void TBasicAdvancedStringsEditorForm::SpecialCharactersCheckBoxClick(TObject*) {
  // The options are read, changed in one member and written back, so the ones set in the
  // constructor stay.
  TSynEditorOptions options = Editor->Options();
  if (SpecialCharactersCheckBox->Checked())
    options.Include(eoShowSpecialChars);
  else
    options.Exclude(eoShowSpecialChars);
  Editor->SetOptions(options);
}

void TBasicAdvancedStringsEditorForm::PopupMenuPopup(TObject*) {
  // Evaluated each time the menu opens, since selection and clipboard change in between.
  CopyAction->SetEnabled(!Editor->SelText().empty());
  PasteAction->SetEnabled(Clipboard()->HasFormat(CF_TEXT));
}

void TBasicAdvancedStringsEditorForm::SelectAllActionClick(TObject*) { Editor->SelectAll(); }
void TBasicAdvancedStringsEditorForm::CopyActionClick(TObject*) { Editor->CopyToClipboard(); }
void TBasicAdvancedStringsEditorForm::PasteActionClick(TObject*) { Editor->PasteFromClipboard(); }

} // namespace Korvane
