/*
 * Builds three buttons and two actions, then edits the collection that SetCollection last handed
 * over. Add runs straight from its button's click, while Insert and Delete go through actions, so
 * that one update handler can enable or disable them. The place to edit is not stored here: each
 * Insert or Delete asks the host's callback for it, and without a callback the index is -1 and
 * nothing happens. SetCollection has to come first, because without a collection the three
 * commands return early.
 */
#include "VCL.Korvane.CollectionEditorSourceFrameUnit.h"

namespace Korvane {

KV_CLASS_IMPL(TKVCollectionEditorSourceFrame)

TKVCollectionEditorSourceFrame::TKVCollectionEditorSourceFrame(TComponent* AOwner) : TFrame(AOwner) {
  using F = TKVCollectionEditorSourceFrame;
  ActionList1 = TActionList::Create(this);
  InsertCmd = TAction::Create(this);
  InsertCmd->SetActionList(ActionList1);
  InsertCmd->SetCaption("&Insert");
  InsertCmd->OnExecute = TNotifyEvent(this, &F::InsertCmdExecute);
  InsertCmd->OnUpdate = TNotifyEvent(this, &F::InsertCmdUpdate);
  DeleteCmd = TAction::Create(this);
  DeleteCmd->SetActionList(ActionList1);
  DeleteCmd->SetCaption("&Delete");
  DeleteCmd->SetHint("Delete Selected Items");
  DeleteCmd->OnExecute = TNotifyEvent(this, &F::DeleteCmdExecute);
  // Shares Insert's handler, which enables whichever action sent the update: both commands need an
  // index of 0 or more.
  DeleteCmd->OnUpdate = TNotifyEvent(this, &F::InsertCmdUpdate);

  AddButton = TSpeedButton::Create(this);
  AddButton->SetParent(this);
  AddButton->SetBounds(2, 2, 60, 22);
  AddButton->SetCaption("&Add");
  AddButton->SetHint("Add New Item");
  AddButton->SetShowHint(true);
  AddButton->OnClick = TNotifyEvent(this, &F::AddButtonClick);
  InsertButton = TSpeedButton::Create(this);
  InsertButton->SetParent(this);
  InsertButton->SetBounds(2, 26, 60, 22);
  InsertButton->SetAction(InsertCmd);
  DeleteButton = TSpeedButton::Create(this);
  DeleteButton->SetParent(this);
  DeleteButton->SetBounds(2, 50, 60, 22);
  DeleteButton->SetAction(DeleteCmd);
}

void TKVCollectionEditorSourceFrame::SetCollection(const Ref<IDesigner>& ADesigner, TCollection* ACollection,
                                                   TFunc<int32_t> AGetInsertIndex,
                                                   TProc<TCollectionItem*> AOnItemAdded,
                                                   TProc<int32_t> AOnItemDeleted) {
  FDesigner = ADesigner;
  FCollection = ACollection;
  FGetInsertIndex = std::move(AGetInsertIndex);
  FOnItemAdded = std::move(AOnItemAdded);
  FOnItemDeleted = std::move(AOnItemDeleted);
}

void TKVCollectionEditorSourceFrame::AddButtonClick(TObject*) {
  if (!FCollection) return;
  TCollectionItem* item = FCollection->Add();
  Modified();
  if (FOnItemAdded) FOnItemAdded(item);
}

void TKVCollectionEditorSourceFrame::InsertCmdExecute(TObject*) {
  const int32_t index = InsertIndex();
  if (!FCollection || index < 0) return;
  // An index past the end appends: with 3 items and an index of 7, min gives 3.
  TCollectionItem* item = FCollection->Insert(std::min(index, FCollection->Count()));
  Modified();
  if (FOnItemAdded) FOnItemAdded(item);
}

void TKVCollectionEditorSourceFrame::DeleteCmdExecute(TObject*) {
  const int32_t index = InsertIndex();
  // Unlike Insert, Delete needs an existing item, so an index equal to Count is refused too.
  if (!FCollection || index < 0 || index >= FCollection->Count()) return;
  FCollection->Delete(index);
  Modified();
  // The item is gone by now, so the host gets the index it had and not a pointer.
  if (FOnItemDeleted) FOnItemDeleted(index);
}

void TKVCollectionEditorSourceFrame::InsertCmdUpdate(TObject* ASender) {
  if (auto* action = dynamic_cast<TAction*>(ASender)) action->SetEnabled(InsertIndex() >= 0);
}

} // namespace Korvane
