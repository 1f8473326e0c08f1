// The persistent collection editor window: the items of one collection
// property beside the palette of the item classes it takes.
//
// - One window per property owner, collection and property name (letter case
//   ignored): ShowPersistentCollectionEditor brings an open one to the
//   front. Without an owner the first object of the designer's selection is
//   the owner; with an empty selection nothing opens (nil answer).
// - Rows: the collection's name of each item, its class name, the palette's
//   icon of its class (the palette's default image for a class it lacks) and
//   the item's enable mark (IEnableItem: none, 2 when it cannot be switched
//   off, else 1 on and 0 off; without any such item the list has no marks).
//   Space or a click on a 0/1 mark switches the item.
// - The rows' selection is the designer's (no row: the collection itself);
//   a change is pushed later (the message 0x8064, posted unless one is
//   waiting). A selection made elsewhere clears the rows' selection.
// - Add, Insert (before the focused row) and drags from the palette; Replace
//   gives the selected items the palette's class, keeping the values whose
//   names the classes share (the new item is made and filled first: when
//   that fails the new item goes, the old stays and one error box says so);
//   Delete (everything selected: one Clear; the Delete key in the palette's
//   filter box edits its text, the rows stay), Move Up and Move Down (the
//   selected items gather one place above the first selected, or below the
//   last; one block moves by one place, the items not selected keep their
//   order), drops of rows on rows (a move; rows dropped where they stand
//   change nothing and tell the designer nothing) or on the palette (a delete),
//   Select All, Copy Type Name, and renaming
//   of INamableItem items ("Can't rename to : " on a refusal; an edit that
//   leaves a named item's name as it was is none). Each change tells the
//   designer once. The toolbar's Add, Insert and Replace show
//   pictures of their own (a plus, a plus between rows, two arrows).
// - The window closes (and is freed) when the user closes it (the owner
//   becomes the selection), when its owner is deleted (the selection is left
//   alone), when the designer closes, when the diagram is reloaded
//   (ClosePersistentCollectionEditors) and, at once, when the collection is
//   freed.
//
// Main thread only.
#pragma once

#include "Korvane.PersistentCollectionEditorSourceFrameUnit.h"
#include "Korvane.PersistentDestruction.h"

namespace Korvane {

struct IKVPersistentCollectionEditorForm : IInterface {
  KV_GUID(IKVPersistentCollectionEditorForm, "{9F0440C0-7259-43AD-ADB8-3B813AC2A271}")
};

// The message a selection push is posted as.
constexpr UINT UM_PERSISTENT_COLLECTION_UPDATE = 0x8064;

// The drag of rows of the item list.
class TKVDragPersistentCollectionItem : public TDragControlObject {
  KV_CLASS(TKVDragPersistentCollectionItem, TDragControlObject)
public:
  using TDragControlObject::TDragControlObject;
  bool AutoFree() const override { return true; }
};

class TKVPersistentCollectionEditorForm : public TForm,
                                          public IPersistentDestructionNotify,
                                          public ISelectionChange,
                                          public IKVPersistentCollectionEditorForm {
  KV_CLASS(TKVPersistentCollectionEditorForm, TForm, IPersistentDestructionNotify, ISelectionChange,
           IKVPersistentCollectionEditorForm)
public:
  using KV_Constructors =
      TConstructors<TArgs<Ref<IDesigner>, Ref<IInterface>, TObject*, TPersistentCollection*, String>>;
  // CreateEx.
  TKVPersistentCollectionEditorForm(Ref<IDesigner> ADesigner, Ref<IInterface> AOwner, TObject* APropOwner,
                                    TPersistentCollection* ACollection, String ACollectionPropertyName);
  ~TKVPersistentCollectionEditorForm() override;
  void BeforeDestruction() override;

  // IPersistentDestructionNotify
  void PersistentDestroyed(TPersistent* AItem) override;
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
  TPersistentCollection* Collection() const noexcept { return FCollection; }
  const String& CollectionPropertyName() const noexcept { return FCollectionPropertyName; }
  bool InUpdate() const noexcept { return FInUpdate > 0; }
  // Closes because what it edits goes: nothing is selected afterwards.
  void CloseForGood();

  void UpdateView(bool APreserveSelection);
  void UpdateState();
  void UpdateEditActions();
  void ChangeEnable(TListItem* AItem);
  // Pushes the rows' selection to the designer (no row: the collection).
  void SetSelection();
  void GetSelection();
  // A drop of the selected rows, or of the palette's class, at row AIndex (the row count: after the last).
  void DropAt(int32_t AIndex, bool AFromPalette);

  void DeleteCmdExecute(TObject*);
  void ReplaceActionExecute(TObject*);
  void MoveUpCmdExecute(TObject*);
  void MoveDownCmdExecute(TObject*);
  void SelectAllCmdExecute(TObject*);
  void CopyTypeNameActionExecute(TObject*);

  TPanel* ToolbarPanel;
  TSpeedButton *AddButton, *InsertButton, *ReplaceButton, *DeleteButton, *UpButton, *DownButton;
  TListView* ListView;
  TSplitter* Splitter;
  TKVPersistentCollectionEditorSourceFrame* SourceFrame;
  TActionList* ActionList;
  TAction *ReplaceAction, *DeleteCmd, *MoveUpCmd, *MoveDownCmd, *SelectAllCmd, *CopyTypeNameAction;
  TPopupMenu* PopupMenu;
  TTimer* UpdateTimer;
  TImageList* StateImageList;

protected:
  void WndProc(TMessage& AMessage) override;

private:
  void Forget();
  void BeginUpdate() { ++FInUpdate; }
  void EndUpdate();
  void ModifiedInBracket();
  TLockPersistent* ItemOf(int32_t ARow) const;
  // AIndex: the row's index (asking the row for it walks the rows).
  void UpdateItem(TListItem* AItem, int32_t AIndex);
  // The rows of the items in FSelectedList selected again (entries gone dropped).
  void SelectRemembered();
  bool Editing() const { return ListView->IsEditing(); }
  void FormClose(TObject*, TCloseAction& AAction);

  void ReplaceActionUpdate(TObject*);
  void DeleteCmdUpdate(TObject*);
  void MoveUpCmdUpdate(TObject*);
  void MoveDownCmdUpdate(TObject*);
  void SelectAllCmdUpdate(TObject*);
  void CopyTypeNameActionUpdate(TObject*);
  void UpdateTimerTimer(TObject*);

  void ListViewChange(TObject*, TListItem* AItem, TItemChange AChange);
  void ListViewSelectItem(TObject*, TListItem*, bool);
  void ListViewEditing(TObject*, TListItem* AItem, bool& AAllowEdit);
  void ListViewEdited(TObject*, TListItem* AItem, String& AText);
  void ListViewKeyDown(TObject*, uint16_t& AKey, TShiftState AShift);
  void ListViewMouseDown(TObject*, TMouseButton AButton, TShiftState, int32_t X, int32_t Y);
  void ListViewMouseMove(TObject*, TShiftState, int32_t X, int32_t Y);
  void ListViewMouseUp(TObject*, TMouseButton AButton, TShiftState, int32_t, int32_t);
  void ListViewStartDrag(TObject*, TDragObject*& ADragObject);
  void ListViewDragOver(TObject*, TObject* ASource, int32_t, int32_t, TDragState, bool& AAccept);
  void ListViewDragDrop(TObject*, TObject* ASource, int32_t X, int32_t Y);
  void TreeDragOver(TObject*, TObject* ASource, int32_t, int32_t, TDragState, bool& AAccept);
  void TreeDragDrop(TObject*, TObject* ASource, int32_t, int32_t);

  TControl* FDragFrom = nullptr;
  Ref<IDesigner> FDesigner;
  TObject* FPropOwner;
  TPersistentCollection* FCollection;
  String FCollectionPropertyName;
  TPoint FMouseDownPoint{0, 0};
  Ref<IInterface> FOwner;
  int32_t FInUpdate = 0;
  TShortCut FDeleteShortcut = 0;
  TShortCut FInsertShortcut = 0;
  std::vector<TLockPersistent*> FSelectedList;
  Ref<IPersistentDestructionNotify> FDestructionAdapter;
  bool FListening = false;
  bool FListed = false;
};

Ref<IKVPersistentCollectionEditorForm> ShowPersistentCollectionEditor(const Ref<IDesigner>& ADesigner,
                                                                      const Ref<IInterface>& AOwner,
                                                                      TObject* APropOwner,
                                                                      TPersistentCollection* ACollection,
                                                                      const String& APropertyName);
// The open windows, oldest first.
const std::vector<TKVPersistentCollectionEditorForm*>& OpenPersistentCollectionEditors();
// Closes every open window (the diagram is reloaded: Run, Debug, Stop, Undo, Redo, Open).
void ClosePersistentCollectionEditors();

} // namespace Korvane
