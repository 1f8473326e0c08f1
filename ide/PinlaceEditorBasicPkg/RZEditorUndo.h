// Snapshot undo and redo of a diagram: steps, the undo and redo lists, the
// thumbnail, and the undo icons.
//
// A step holds the whole diagram as the graph's JSON document (the same
// document a file holds) taken before a change, a 150-pixel thumbnail, a kind,
// a caption and a 16 x 16 icon; it never changes once made. Undoing loads the
// newest undo step and keeps the state it replaces as a redo step; redoing is
// the reverse.
//
// Rules kept here and by the graph's undo operations (RZEditorGraph.h):
// - A list refuses a step whose snapshot equals its last step's (JSON element
//   equality), so repeated pushes of one state give one step; a refused push
//   leaves the redo list alone, a taken one empties it. Steps are not limited
//   in number.
// - Nothing is pushed while the graph's update level is above 0 (batches,
//   loading, a property change in progress), on a graph made without undo
//   generation, or while the diagram runs without debugging (dmExecute: a
//   move, a connection, a disconnection, a creation there is no step, and the
//   redo list stays, since the stop loads the design again); TryAddUndo also
//   waits while BeginUndo is raised. The JSON
//   document itself is always written (the undo flag gates only the steps
//   and thumbnails).
// - A property step is compared and written item by item: the graph's own
//   members always, and each top-level box's item unless a change report
//   leaves it out. ItemModified takes the designer's report (the objects a
//   Modified names, GetModifiedObjects; TryAddUndoFor): when every object
//   falls in a top-level box's item (the edit root in none), none of those
//   boxes was renamed, and no box was made, freed or moved and no pin, wire,
//   dispatcher or collection reported since the last whole walk (which wrote
//   or met the snapshot with the same boxes in the same order), only those
//   items are compared and written; the others are copied from the last
//   snapshot. Otherwise, and for every step without a report, the whole
//   diagram is walked. A change nobody reports is therefore left out of a
//   reported step's snapshot and caught by the next whole walk, which pushes
//   it as a step of its own.
// - A deletion the designer announces (AddDeleteUndo) is one "Delete" step:
//   the wires the component parts while it is freed, also in its own
//   BeforeDestruction before it is marked destroying, refresh no snapshot
//   until the next report or step.
// - A user's disconnection of a pin point (a pin's, a state dispatcher's) or
//   of a pin list's side ("Disconnect All Pins") is one "Disconnect" step, the
//   diagram as it stood before its first wire went (written whole then),
//   however many wires go (DisconnectAsOne); each wire parted otherwise is a
//   step of its own, from the last snapshot.
// - A pin list lowered to a smaller count (RZPinList.h), and a box's resize
//   of its list (TRZEPinListProxy::AutoResize, through the list's resize
//   property or its count), is one property change in progress: the wires of
//   the pins it lets go part while the update level is raised, so the report
//   or step that follows pushes one step, the diagram as it stood before. So
//   is an inspector write whose setter parts several wires itself (each
//   object's write through a property editor, Korvane.Design.Editors.h).
// - A property step (TryAddUndo) does not wait for its thumbnail, the picture
//   of the state after the change: the step takes the graph's next thumbnail,
//   drawn by the next drawing pass of a view (the thumbnail is marked due), by
//   the next snapshot or step that needs one, or when the step is asked for
//   it; a graph going away leaves an empty picture of the thumbnail's size.
// - An undo, redo, undo-to or redo-to that takes a step marks the diagram
//   modified (its OnModified told), also right after a save: the diagram it
//   leaves is not the file's. An empty list changes nothing.
// - A step whose load raises (a component that cannot start in a debug run)
//   is not taken: both lists, the modified flag and the diagram stay as they
//   were (the state left is read again, in design mode when it cannot start
//   again either), and the reason goes to the error callback.
// - A load into the standing diagram (an undo, a redo) that puts a sending
//   pin's wires in the order a fresh read joins them, not the order the step
//   stores (RZEditorStorage.h), takes the document the diagram then writes as
//   its snapshot: a report of no change after it pushes no step.
// - The graph always holds its last snapshot; its thumbnail is drawn only
//   where one is shown: GetJsonStorage (a save, an open, a round trip)
//   replaces the snapshot and marks a thumbnail due, as a load does, which
//   the next drawing pass draws, or the next step that needs one
//   (GetCurrentSnapshotBitmap: a step of the state before a change, the
//   state an undo leaves). The snapshot an edit leaves behind
//   (RefreshSnapshot: after a move, a connection, a removal) is drawn with it,
//   the picture of the step a later connection, resize or removal makes from
//   that snapshot.
// - The thumbnail is 150 pixels wide and drawing height x 150 / width high
//   (integer division), at most RZEMaxThumbnailHeight: a taller drawing is
//   drawn smaller so that the whole of it fits. It shows the selection and no
//   grid, hosted preview, drag shadow, wire being drawn or rubber band. A
//   box below two pixels there both ways is drawn as the rectangles of its
//   body and bands, a wire as small as that as its line, gathered into one
//   fill and outline per brush and pen (or one stroke per colour and width).
//   It changes nothing: no box moves, no modification is reported.
// - Undo icons: the one selected box's own picture (a component box's icon,
//   else its class picture; a dispatcher box's dispatcher icon), else the
//   multi-select icon; a created or deleted component's class picture; or the
//   graph's connect, disconnect, arrange and resize icons.
// - Main thread only.
#pragma once

#include <vector>

#include "RZEditorGraph.h"

namespace Korvane {

constexpr int32_t RZEThumbnailWidth = 150;
// Ten times the width: a thumbnail never needs more than 150 x 1500 pixels.
constexpr int32_t RZEMaxThumbnailHeight = 1500;
// Positions beyond this count as this when a thumbnail spans boxes not yet laid out.
constexpr int32_t RZEMaxThumbnailExtent = 2000000;

// The thumbnail size of a drawing (AWidth, AHeight in diagram units).
TSize RZEThumbnailSize(int32_t AWidth, int32_t AHeight);

class TRZEUndoStorageItem : public TInterfacedObject, public IRZEUndoStorageItem {
  KV_CLASS(TRZEUndoStorageItem, TInterfacedObject, IRZEUndoStorageItem)
public:
  TRZEUndoStorageItem(TRZEUndoKind AKind, const CXBitmap& AIconBitmap, const String& ACaption,
                      const Ref<IJsonElement>& AStorage, const CXBitmap& ASnapshotBitmap)
      : FCaption(ACaption), FIconBitmap(AIconBitmap), FSnapshotBitmap(ASnapshotBitmap), FStorage(AStorage),
        FKind(AKind) {}
  TObject* GetInstance() override { return this; }
  String GetCaption() override { return FCaption; }
  Ref<IJsonElement> GetStorage() override { return FStorage; }
  CXBitmap GetIconBitmap() override { return FIconBitmap; }
  // A thumbnail still due is drawn now, by the graph that made the step.
  CXBitmap GetSnapshotBitmap() override;
  TRZEUndoKind GetKind() override { return FKind; }

  // The thumbnail is left to AGraph's next one (TRZEGraph::TryAddUndo).
  void SetThumbnailDue(TRZEGraph* AGraph) { FThumbnailFrom = AGraph; }
  bool IsThumbnailDue() const { return FThumbnailFrom != nullptr; }
  // The graph's thumbnail, drawn: the step's from now on.
  void ThumbnailDrawn(const CXBitmap& ABitmap) {
    FSnapshotBitmap = ABitmap;
    FThumbnailFrom = nullptr;
  }

private:
  String FCaption;
  CXBitmap FIconBitmap;
  CXBitmap FSnapshotBitmap;
  Ref<IJsonElement> FStorage;
  TRZEUndoKind FKind;
  TRZEGraph* FThumbnailFrom = nullptr;
};

class TRZEUndoItemsList : public TInterfacedObject, public IRZEUndoItemsList {
  KV_CLASS(TRZEUndoItemsList, TInterfacedObject, IRZEUndoItemsList)
public:
  int32_t GetCount() override { return int32_t(FItems.size()); }
  // EArgumentOutOfRangeException outside 0 .. Count - 1.
  Ref<IRZEUndoStorageItem> GetItem(int32_t AIndex) override;
  bool Add(const Ref<IRZEUndoStorageItem>& AValue) override;
  Ref<IRZEUndoStorageItem> PopLast() override;
  void Clear() override { FItems.clear(); }

private:
  std::vector<Ref<IRZEUndoStorageItem>> FItems;
};

// The heading format of a run of steps of one kind ("%d Components Moved").
String RZEUndoKindFormat(TRZEUndoKind AKind);

// Index of each undo icon in an undo image list.
enum TRZEUndoImageIndex : int32_t {
  uiArrange = 0, uiMultiSelect = 1, uiDispatcher = 2, uiConnect = 3, uiDisconnect = 4, uiResize = 5
};
// A 16 x 16 image list owned by AOwner holding this package's undo icons
// ("UNDO_ARRANGE", "UNDO_MULTI_SELECT", "UNDO_DISPATCHER", "UNDO_CONNECT",
// "UNDO_DISCONNECT", "UNDO_RESIZE") at their indexes, for the graphs.
TCustomImageList* RZECreateUndoImageList(TComponent* AOwner);
// The graph's six undo icons from AUndoImages (empty pictures without one).
void RZELoadUndoIcons(TRZEDrawResources& AResources, TCustomImageList* AUndoImages);

} // namespace Korvane
