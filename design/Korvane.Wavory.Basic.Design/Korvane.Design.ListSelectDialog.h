// The list selection dialog (unit Korvane.Design.ListSelectDialog): a
// filterable flat list of names to pick one from, built in code at 96 dpi
// (client 349 x 334, "Tahoma" -11, centred on its owner form): a filter panel
// 33 high ("&Filter:" at 8,9, the filter edit at 48,6 269 wide, the flat
// "Clear" button 23 x 23 at 322,5 showing a cross), the list box filling the
// middle (items 13 high) and a bottom panel 41 high whose right part (185
// wide) holds OK (8,8) and Cancel (96,8), both 75 x 25.
//
// - SetCaller keeps the editor the names come from. One that answers
//   IPropertyEditorListDraw draws the items: the list is owner-drawn with
//   item heights the editor measures (ListGetSize, on the design paint
//   objects' list set, the normal paint set) and items it draws
//   (ListDrawValue, the selected or the normal set). Otherwise every item
//   is the canvas text height of "Hg" high and its text is drawn bold
//   exactly when it equals the default text.
// - The full list (FLPListBoxItems) belongs to the form; each change of it
//   shows the whole list again. SetLPListBoxItems copies a list into it.
// - The filter: with an empty text every name of the full list, in order;
//   otherwise each name that contains the filter text, any case, in order.
//   "Clear" is enabled exactly while there is a filter text, and empties it.
//   After a change of the filter the name selected before stays selected
//   when it is still listed (that very name: case counts), else the first
//   listed name is.
// - Execute(name): the first name is selected, then the first that equals
//   ANSelectionName (any case) instead; the default text is the name at
//   FDefaultIndex (none for -1); the form runs modally; true when it closes
//   with OK. A double click on a name closes it with OK.
// - GetSelection: the selected name, or an empty text.
//
// Threads: main thread only.
#pragma once

#include "Korvane.Design.Base.h"
#include "Vcl.Buttons.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

class TKorvaneListSelectDialogForm;

// The dialog's full list: a change shows the whole list in the list box.
class TKVListBoxItems : public TStringList {
  KV_CLASS(TKVListBoxItems, TStringList)
public:
  explicit TKVListBoxItems(TKorvaneListSelectDialogForm* AOwner) : FOwner(AOwner) {}

protected:
  void Changed() override;

private:
  TKorvaneListSelectDialogForm* FOwner;
};

class TKorvaneListSelectDialogForm : public TForm {
  KV_CLASS(TKorvaneListSelectDialogForm, TForm)
public:
  explicit TKorvaneListSelectDialogForm(TComponent* AOwner = nullptr);
  ~TKorvaneListSelectDialogForm() override;

  void SetCaller(const Ref<IPropertyEditorDropDownStringList>& ACaller);
  void SetLPListBoxItems(TStrings* AItems);
  bool Execute(const String& ASelectionName);
  bool Execute(const String& ACaption, const String& ASelectionName);
  String GetSelection();

  TPanel* FilterPanel;
  TLabel* FilterLabel;
  TEdit* FilterEdit;
  TSpeedButton* ClearButton;
  TListBox* ListBox;
  TPanel* BottomPanel;
  TPanel* ButtonsPanel;
  TBitBtn* OKButton;
  TBitBtn* CancelButton;

  Ref<IPropertyEditorDropDownStringList> FCaller;
  Ref<IPropertyEditorListDraw> FListDraw;
  int32_t FDefaultIndex = -1;
  String FDefaultText;
  TKVListBoxItems* FLPListBoxItems;

  void FilterEditChange(TObject* ASender);
  void ClearButtonClick(TObject* ASender);
  void ListBoxDblClick(TObject* ASender);
  void MeasureItem(TWinControl* AControl, int32_t AIndex, int32_t& AHeight);
  void DrawItem(TWinControl* AControl, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState);
  void DefaultDrawItem(TWinControl* AControl, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState);
};

} // namespace Korvane
