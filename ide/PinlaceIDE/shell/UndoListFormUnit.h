// The drop-down list of the undo (or redo) steps under the main window's
// list arrows: a borderless popup form that never takes the activation, a
// tree of the steps newest first, and a panel counting the chosen steps.
//
// Rules kept here:
// - Runs of steps of one kind (walking from the newest) of two or more make
//   a group node captioned by the kind ("%d Components Created", ... of
//   GroupCaption; kinds outside 0 to 11 give "%d Steps"), expanded, its
//   steps as children newest first; a run of one is a top-level step node.
//   Group nodes carry the icon of their newest step (the list has no icons
//   of its own for the kinds), step nodes their step's icon.
// - Selecting a node (the pointer moving over it) highlights every node
//   before it in tree order, except its own group unless it is that group's
//   last child, and the children of a selected group. The panel reads
//   "N Items selected": the step nodes from the first down to the selected
//   one, plus a selected top-level node's children. The chosen step is the
//   selected node's, for a group its last (oldest) child's.
// - The pointer over a node shows the thumbnail of its step (a group's
//   oldest) in the caller's image hint; off the nodes or out of the tree the
//   hint hides.
// - Closing: a press on a node (not on its expand button) or Enter with a
//   node selected chooses; Esc, a press outside the window and the program
//   losing the activation close without a choice. Either way the hint
//   hides, the window frees itself (posted) and the callback runs once with
//   whether a step was chosen.
// - The opening window hands on the keys (the popup never has the focus):
//   ListKeyDown takes Esc and Enter.
// - Main thread only.
#pragma once

#include <functional>

#include "RZEditorGraph.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"

namespace Korvane {

class TImageHint;

class TUndoListForm : public TForm {
  KV_CLASS(TUndoListForm, TForm)
public:
  using TCloseFunc = std::function<void(bool)>;
  TUndoListForm(TComponent* AOwner, const Ref<IRZEUndoItemsList>& AList, TImageHint* AHintWindow,
                TCloseFunc AOnClose);
  ~TUndoListForm() override;
  static TUndoListForm* CreateEx(TComponent* AOwner, const Ref<IRZEUndoItemsList>& AList, TImageHint* AHintWindow,
                                 TCloseFunc AOnClose) {
    return Create(AOwner, AList, AHintWindow, std::move(AOnClose));
  }
  // The caption format of a group of kind AKind ("%d" the count).
  static String GroupCaption(int32_t AKind);

  Ref<IRZEUndoStorageItem> GetSelectedItem() const;
  // Closes (once): hint hidden, callback called with AConfirm, window freed.
  void CloseSelection(bool AConfirm);
  bool Closing() const { return FClosing; }
  // Whether a node is drawn highlighted while the current node is selected.
  bool IsHighlighted(TTreeNode* ANode) const;
  // The keys the opening window hands on; a taken key is set to 0.
  void ListKeyDown(uint16_t& AKey);
  // The tree's pointer, in its client coordinates.
  void TreeMouseMove(int32_t X, int32_t Y);
  void TreeMouseDown(int32_t X, int32_t Y);
  void TreeMouseLeave();
  // The step of a node (nil for a group).
  static IRZEUndoStorageItem* StepOf(TTreeNode* ANode);

  TTreeView* TreeView;
  TPanel* InfoPanel;
  TCustomImageList* ImageList;

private:
  void AddRun(const std::vector<Ref<IRZEUndoStorageItem>>& ARun);
  int32_t AddIcon(IRZEUndoStorageItem* AStep);
  void UpdateInfo();
  void TreeChange(TObject* ASender, TTreeNode* ANode);
  void TreeCustomDrawItem(TTreeView* ASender, TTreeNode* ANode, TCustomDrawState AState, bool& ADefaultDraw);
  void TreeMouseMoveEvent(TObject* ASender, TShiftState AShift, int32_t X, int32_t Y);
  void TreeMouseDownEvent(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void TreeMouseLeaveEvent(TObject* ASender);
  void PressOutside(TObject* ASender);

  TImageHint* FHintWindow;
  TPoint FLastMousePos{-100, -100};
  bool FCloseConfirm = false;
  bool FClosing = false;
  Ref<IRZEUndoItemsList> FUndoList;
  TCloseFunc FOnClose;
  // The steps the nodes point to, kept while the window lives.
  std::vector<Ref<IRZEUndoStorageItem>> FSteps;
};

} // namespace Korvane
