// The components editor: the one window in which the sub-components of a
// component's list (TWYComponentItems: layers, channels...) are added,
// inserted, deleted, reordered, renamed and switched on and off.
//
// TWYChannelsPropertyEditor (registered for every TWYComponentItems
// property) shows "1 Item" or "N Items", is at its default while the list is
// empty (unless a stored rule decides), and its dialog button shows the
// window on the first edited object's list.
//
// The window (made on first need, owned by the application, hidden by OK,
// Enter or Escape and kept):
// - caption "Components editor", or "Components editor : <owner's name>"
//   while it shows a list; it listens for the destruction of the list's
//   owner and of every sub-component shown, and either one going empties
//   and hides it;
// - the palette: the classes registered for the list's class, under their
//   group names, each with the bitmap "<CLASS>16" of the first loaded module
//   that has one (keyed by its bottom-left pixel), else the default image;
// - Add and Insert (before the selected row) make the selected class's
//   component with the owner of the list's owner as owner, designing, named
//   by the designer from the class's name without its leading "T" (or from
//   the name box's text, as typed), at (0, 0) when it is a control, joined
//   to the list; Delete selects the next row below, else the one above, and
//   has the designer delete the component; Up and Down exchange rows and list
//   positions; a rename that fails shows "Invalid name : <text>", one to
//   the name the component has (spaces around it trimmed) tells nothing;
// - the name box keeps letters and digits only, beginning with a letter;
// - a row dropped on another row (or below them) moves there, told to the
//   designer as Up and Down are; a palette class dropped on the list adds;
//   a row dropped on the palette deletes.
//
// Main thread only.
#pragma once

#include "Korvane.Design.h"
#include "Vcl.ActnList.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.ImgList.h"
#include "Vcl.Menus.h"
#include "Vcl.StdCtrls.h"
#include "WYComponentCollection.h"

#include <unordered_set>
#include <vector>

namespace Korvane {

class TWYChannelsPropertyEditor : public TSinglePropertyEditor, public IPropertyEditorDialog {
  KV_CLASS(TWYChannelsPropertyEditor, TSinglePropertyEditor, IPropertyEditorDialog)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  void Activate() override;
  bool GetIsReadOnly() override { return true; }
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void Execute(const Ref<IInterface>& AOwner) override;
};

class TWYComponentCollectionEditorForm : public TForm {
  KV_CLASS(TWYComponentCollectionEditorForm, TForm)
public:
  explicit TWYComponentCollectionEditorForm(TComponent* AOwner);
  ~TWYComponentCollectionEditorForm() override;

  // Shows ADesigner's list AItems (nil: none). Asked again for the list it
  // shows, it makes its rows again from the list as it is now, keeping the
  // chosen row.
  void SetItems(const Ref<IDesigner>& ADesigner, TWYComponentItems* AItems);
  void ClearPoint();
  TWYComponentItems* Items() const noexcept { return FItems; }
  TComponent* CurrentOwner() const noexcept { return FCurrentOwner; }

  void AddActionExecute(TObject*);
  void InsertActionExecute(TObject*);
  void DeleteActionExecute(TObject*);
  void UpActionExecute(TObject*);
  void DownActionExecute(TObject*);
  // Updates the commands as the idle handler does, and with them the
  // selected row from its component and OK's default and cancel roles
  // (theirs while no name is being edited).
  void UpdateActions();
  // A drop of the selected row on row AIndex (the row count: below all rows).
  void DropRowAt(int32_t AIndex);
  // The component of a row.
  TComponent* RowComponent(TListItem* AItem) const;

  TListView* ListView;
  TPanel *ButtonPanel, *PalettePanel, *HeaderPanel, *NamePanel;
  TButton *AddButton, *InsertButton, *DeleteButton, *UpButton, *DownButton, *CloseButton;
  TSplitter* Splitter;
  TTreeView* TreeView;
  TLabel* NameLabel;
  TEdit* NameEdit;
  TImageList *ClassesImageList, *StateImageList;
  TActionList* ActionList;
  TAction *AddAction, *InsertAction, *DeleteAction, *UpAction, *DownAction;
  TPopupMenu *ListPopupMenu, *TreePopupMenu;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void Listen(TComponent* AComponent, bool AOn);
  void ListenToList(bool AOn);
  // Stops listening to every component listened to, the newest first.
  void ListenToNone();
  void FillPalette();
  void FillRows();
  int32_t ClassImage(const String& AClassName) const;
  // A row for AItem (appended, or inserted before ABefore), neither chosen nor focused.
  TListItem* MakeRow(IWYComponentItem* AItem, TListItem* ABefore);
  // MakeRow, the row then chosen, focused and scrolled into view.
  TListItem* AddRow(IWYComponentItem* AItem, TListItem* ABefore);
  void UpdateRow(TListItem* AItem);
  void ExchangeRows(TListItem* A, TListItem* B);
  TComponent* CreateSubComponent(TClass AClass);
  TClass SelectedClass() const;
  void ToggleEnable(TListItem* AItem);
  void SelectionToDesigner();
  void UpdateWindowState();

  void AddActionUpdate(TObject*);
  void InsertActionUpdate(TObject*);
  void DeleteActionUpdate(TObject*);
  void UpActionUpdate(TObject*);
  void DownActionUpdate(TObject*);
  void FormShow(TObject*);
  void CloseButtonClick(TObject*);
  void ListViewSelectItem(TObject*, TListItem*, bool);
  void ListViewEnter(TObject*);
  void ListViewEditing(TObject*, TListItem* AItem, bool& AAllowEdit);
  void ListViewEdited(TObject*, TListItem* AItem, String& AText);
  void ListViewKeyDown(TObject*, uint16_t& AKey, TShiftState AShift);
  void ListViewMouseDown(TObject*, TMouseButton AButton, TShiftState, int32_t X, int32_t Y);
  void ControlMouseMove(TObject* ASender, TShiftState, int32_t X, int32_t Y);
  void ControlMouseUp(TObject*, TMouseButton AButton, TShiftState, int32_t, int32_t);
  void TreeMouseDown(TObject*, TMouseButton AButton, TShiftState, int32_t X, int32_t Y);
  void ListViewDragOver(TObject*, TObject*, int32_t, int32_t, TDragState, bool& AAccept);
  void ListViewDragDrop(TObject*, TObject* ASource, int32_t X, int32_t Y);
  void TreeDragOver(TObject*, TObject* ASource, int32_t, int32_t, TDragState, bool& AAccept);
  void TreeDragDrop(TObject*, TObject*, int32_t, int32_t);
  void NameEditKeyPress(TObject*, char16_t& AKey);
  void NameEditChange(TObject*);

  bool FEnableDrag = true;
  bool FInUpdateEdit = false;
  TComponent* FCurrentOwner = nullptr;
  TControl* FDragFrom = nullptr;
  bool FPrepareForDragFlag = false;
  TPoint FMouseDownPoint{0, 0};
  bool FUpdating = false;
  TWYComponentItems* FItems = nullptr;
  Ref<IDesigner> FDesigner;
  String FResourceName;
  int32_t FResourceIndex = -1;
  int32_t FInAddComponent = 0;
  // The components listened to, in the order they were (left from the end:
  // rows listened in order and left in reverse cost one step each), and the
  // same as a set for the question whether one is.
  std::vector<TComponent*> FListened;
  std::unordered_set<TComponent*> FListenedSet;
};

// The shared window, made on first need (never shown by this call).
TWYComponentCollectionEditorForm* ComponentCollectionEditor();
// The shared window if it exists, else nil.
TWYComponentCollectionEditorForm* ComponentCollectionEditorIfAny();

// The text a name box keeps of ATyped: no leading characters other than
// letters, and after the first only letters and digits (whole characters,
// classed as Unicode classes them in any locale).
String CleanComponentNameText(const String& ATyped);

namespace ComponentCollectionEditors {
void Register();
} // namespace ComponentCollectionEditors

} // namespace Korvane
