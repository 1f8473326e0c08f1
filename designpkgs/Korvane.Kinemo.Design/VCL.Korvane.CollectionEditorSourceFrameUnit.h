// The palette of a plain collection (TCollection, such as the points of a
// spline period): Add appends an item, Insert puts one at the host's insert
// index and Delete removes the item there; Insert and Delete are enabled only
// while that index is 0 or more. Each change tells the designer, then the
// host (item added: the new item; item deleted: the index).
//
// Main thread only.
#pragma once

#include "Korvane.Design.h"
#include "Vcl.ActnList.h"
#include "Vcl.Buttons.h"
#include "Vcl.Forms.h"

namespace Korvane {

class TKVCollectionEditorSourceFrame : public TFrame {
  KV_CLASS(TKVCollectionEditorSourceFrame, TFrame)
public:
  explicit TKVCollectionEditorSourceFrame(TComponent* AOwner);
  void SetCollection(const Ref<IDesigner>& ADesigner, TCollection* ACollection, TFunc<int32_t> AGetInsertIndex,
                     TProc<TCollectionItem*> AOnItemAdded, TProc<int32_t> AOnItemDeleted);

  void AddButtonClick(TObject*);
  void InsertCmdExecute(TObject*);
  void DeleteCmdExecute(TObject*);
  void InsertCmdUpdate(TObject* ASender);

  TSpeedButton *AddButton, *InsertButton, *DeleteButton;
  TActionList* ActionList1;
  TAction *InsertCmd, *DeleteCmd;

private:
  int32_t InsertIndex() const { return FGetInsertIndex ? FGetInsertIndex() : -1; }
  void Modified() {
    if (FDesigner) FDesigner->Modified();
  }
  TCollection* FCollection = nullptr;
  TFunc<int32_t> FGetInsertIndex;
  TProc<TCollectionItem*> FOnItemAdded;
  TProc<int32_t> FOnItemDeleted;
  Ref<IDesigner> FDesigner;
};

} // namespace Korvane
