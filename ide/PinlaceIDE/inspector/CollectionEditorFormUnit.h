// The collection editor: a tool window, owned by the application, listing
// the items of one collection property as "<index> - <display name>".
//
// - One window per owner, collection and property name (letter case
//   ignored): opening it again brings that window to the front.
// - Selecting rows makes their items the designer's selection (several
//   changes in a row give one push, posted unless one is waiting); closing
//   the window gives the selection back to the owner when the window pushed
//   one. The rows follow the designer (a modification refills them keeping
//   the selection by item IDs; a list equal to the collection is left as it
//   is).
// - Add, Delete (everything selected: the collection is cleared in one
//   step; a delete is one edit to the property-change observers, so the
//   wires its items' pins part are one undo step of a diagram), Move Up and Move Down (the selected items move as one block, by
//   the buttons, the popup menu or Ctrl+Up and Ctrl+Down) and a drop of the
//   selection on another row (a press on a selected row and a move past the
//   drag threshold carry the selection; dropped on a row above, it goes in
//   before that row); each tells the designer of the modification. A move
//   that would leave every item where it is (the top block up, the bottom
//   block down) does nothing and modifies nothing.
// - The window closes when the owner, or any object on the owner's chain of
//   owners, is deleted, and when the designer closes or the diagram is
//   reloaded; before closing it forgets the owner and that it pushed a
//   selection, so no freed object becomes the selection.
//
// Main thread only.
#pragma once

#include "Korvane.Design.h"
#include "Vcl.ActnList.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Menus.h"

namespace Korvane {

struct ICollectionEditorForm : IInterface {
  KV_GUID(ICollectionEditorForm, "{0FBC8E07-8E15-415C-A1EC-3211E962E5B7}")
};

// The message a selection push is posted as.
constexpr UINT UM_COLLECTION_UPDATE = 0x8064;

class TCollectionEditorForm : public TForm, public ISelectionChange, public ICollectionEditorForm {
  KV_CLASS(TCollectionEditorForm, TForm, ISelectionChange, ICollectionEditorForm)
public:
  using KV_Constructors = TConstructors<TArgs<Ref<IDesigner>, TObject*, TCollection*, String>>;
  TCollectionEditorForm(Ref<IDesigner> ADesigner, TObject* APropOwner, TCollection* ACollection,
                        String ACollectionPropertyName);
  ~TCollectionEditorForm() override;

  // ISelectionChange
  void SelectionChanged() override;
  void BeginModify() override {}
  void EndModify() override {}
  void ItemModified() override;
  void ItemAdded(TPersistent*) override {}
  void ItemDeleted(TPersistent* AItem) override;
  void RefreshView() override {}
  void ResetObjectInspector() override {}
  void BindingAdded(TObject*) override {}
  void BindingRemoved(TObject*) override {}
  void DesignerClosing() override;

  TObject* PropOwner() const noexcept { return FPropOwner; }
  TCollection* Collection() const noexcept { return FCollection; }
  const String& CollectionPropertyName() const noexcept { return FCollectionPropertyName; }
  bool SelectionPushed() const noexcept { return FSelectionChanged; }
  void ForgetPushedSelection() { FSelectionChanged = false; }
  // Closes the window because what it edits goes: owner and pushed selection forgotten first.
  void CloseForGood();

  void AddCmdExecute(TObject* ASender);
  void DeleteCmdExecute(TObject* ASender);
  void MoveUpCmdExecute(TObject* ASender);
  void MoveDownCmdExecute(TObject* ASender);
  void SelectAllCmdExecute(TObject* ASender);
  void ListViewKeyDown(TObject* ASender, uint16_t& AKey, TShiftState AShift);
  void ListViewMouseDown(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void ListViewMouseMove(TObject* ASender, TShiftState AShift, int32_t X, int32_t Y);
  void ListViewMouseUp(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void ListViewDragOver(TObject* ASender, TObject* ASource, int32_t X, int32_t Y, TDragState AState, bool& AAccept);
  void ListViewDragDrop(TObject* ASender, TObject* ASource, int32_t X, int32_t Y);
  // Drops the selection on the row at AIndex (the drop's effect).
  void DropSelectionAt(int32_t AIndex);

  TPanel* ToolbarPanel;
  TSpeedButton *AddButton, *DeleteButton, *UpButton, *DownButton;
  TListView* ListView;
  TActionList* ActionList1;
  TAction *AddCmd, *DeleteCmd, *MoveUpCmd, *MoveDownCmd, *SelectAllCmd;
  TPopupMenu* PopupMenu;

protected:
  void WndProc(TMessage& AMessage) override;

private:
  void FormClose(TObject* ASender, TCloseAction& AAction);
  void UpdateView(bool APreserveSelection);
  String GetItemName(int32_t AItem);
  void SetSelection();
  void GetSelection();
  void BeginUpdate() { ++FInUpdate; }
  void EndUpdate();
  void UpdateState();
  void ListViewChange(TObject* ASender, TListItem* AItem, TItemChange AChange);
  void ListViewSelectItem(TObject* ASender, TListItem* AItem, bool ASelected);
  void DeleteCmdUpdate(TObject* ASender);
  void MoveUpCmdUpdate(TObject* ASender);
  void MoveDownCmdUpdate(TObject* ASender);
  void SelectAllCmdUpdate(TObject* ASender);
  std::vector<TCollectionItem*> SelectedItems();
  void Modify();

  Ref<IDesigner> FDesigner;
  TObject* FPropOwner;
  TCollection* FCollection;
  String FCollectionPropertyName;
  bool FSelectionChanged = false;
  int32_t FInUpdate = 0;
  std::vector<int32_t> FSelectedIDList;
  bool FRegistered = false;
  // A left press on a selected row, not yet moved past the drag threshold.
  bool FDragPending = false;
  TPoint FMouseDownPoint{0, 0};
};

using TCollectionEditorFormClass = TClass;

// Opens (or brings to the front) the window for ACollection, the property
// APropertyName of APropOwner (nil: the first object of the designer's root
// selection; nil answer when that is empty).
Ref<ICollectionEditorForm> ShowCollectionEditor(const Ref<IDesigner>& ADesigner, TObject* APropOwner,
                                                TCollection* ACollection, const String& APropertyName);
Ref<ICollectionEditorForm> ShowCollectionEditorClass(const Ref<IDesigner>& ADesigner,
                                                     TCollectionEditorFormClass AClass, TObject* APropOwner,
                                                     TCollection* ACollection, const String& APropertyName);
// The open windows, oldest first.
const std::vector<TCollectionEditorForm*>& OpenCollectionEditors();
// Closes every open window (the diagram is reloaded: Run, Debug, Stop, Undo, Redo, Open).
void CloseCollectionEditors();

} // namespace Korvane
