// RZEPathRouter: the routing runs of one drawing on one kept grid.
//
// A run routes every wire of the drawing once, in the order its caller picks
// (the routing worker's: longest stubs first), each on the grid with the boxes,
// the wires routed before it and the pins of the wires not yet routed, as a
// run on a fresh grid does. The router keeps the grid between runs: a run on
// a grid of the same size starts from the kept cells of the boxes, only the
// boxes that moved entered again, so the grid is built once and updated per
// moved box.
//
// It also keeps what the last completed run found (each wire's trace, its
// order). A search reads only the cells of its trace; when a wire of the new
// run is the same as in the last one and none of the cells its last search
// read can differ (no moved box, no other wire's pins or track that one run
// has and the other has not, or has elsewhere or in another order, lies over
// them), its search
// would find the same path: the router replays it instead. So after a move
// only the wires the move touched (and those whose searches looked where
// they changed) are searched again, and every path is exactly the path of a
// run on a fresh grid. A run on a grid of another size, another number of
// boxes or other wires (or the same in another order) is routed in full.
//
// Threads: a router is used by one thread at a time (the graph's routing
// section); Cancel of its grid may come from any thread. A run that is
// cancelled is dropped: the next one compares with the last completed run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "RZEPathFinder.h"

namespace Korvane {

// One wire of a run: what FindPath and the two AddPin calls take.
struct TPFWire {
  TPoint Start, End;  // pixels
  TPFDirection StartDirection = dRight, EndDirection = dRight;
  int32_t StartIndent = 0, EndIndent = 0;
  TPFLinkPins Pins{};                // the wire's pins, for its search
  bool StartIsLeftSide = false, EndIsLeftSide = true;
  TPFLinkPins StartPins{}, EndPins{};  // the pins entered with each end's stub
  TRect StartBox, EndBox;            // pixels
  bool operator==(const TPFWire&) const = default;
};

// The grid a run is built with: TPFGrid's constructor arguments.
struct TPFGridShape {
  int32_t Width = 0, Height = 0, Grain = 16, Expantion = 0;
  TPoint Offset;
  bool operator==(const TPFGridShape&) const = default;
};

class TPFRouter {
public:
  // Starts a run (no search under way): the grid of AShape with ABoxes (pixel
  // rectangles) entered and no wire, not cancelled, and AWires to route;
  // AKeys names each wire across runs (the caller's link), one per wire.
  TPFGrid& BeginRun(const TPFGridShape& AShape, const std::vector<TRect>& ABoxes, std::vector<TPFWire> AWires,
                    std::vector<const void*> AKeys);
  // The wire the routing worker takes next: of the wires not routed yet, in
  // their order, the one with the longest stub; of those found later with the
  // same stub the nearest pins (as near as the nearest of any equal stub
  // seen before). SIZE_MAX when every wire is routed.
  size_t Next() const;
  // Routes wire AIndex of the run (each wire once): the pins of the wires not
  // routed yet (AIndex too, in their order) entered, then its path found or
  // replayed. Answers as FindPath: false without a call when cancelled or
  // when no path exists.
  bool Route(size_t AIndex, const TPFPathFoundEvent& AOnPathFound);
  // Wire AIndex failed (Route threw): it counts as routed, without a path,
  // and the run will not be compared with.
  void Skip(size_t AIndex);
  // Every wire was routed: the run is the one the next run compares with.
  void EndRun();
  // The grid of the run; nil before the first.
  TPFGrid* Grid() const { return FGrid.get(); }
  // What the run was begun with.
  const TPFGridShape& RunShape() const { return FRun.Shape; }
  const std::vector<TRect>& RunBoxes() const { return FRun.Boxes; }
  const std::vector<TPFWire>& RunWires() const { return FRun.Wires; }
  // The wires of this run searched and replayed so far.
  int32_t Searched() const { return FSearched; }
  int32_t Replayed() const { return FReplayed; }

private:
  struct TRun {
    TPFGridShape Shape;
    std::vector<TRect> Boxes;
    std::vector<const void*> Keys;
    std::vector<TPFWire> Wires;
    std::vector<TPFTrace> Traces;
    std::vector<std::array<TPFCellRect, 2>> PinCells;  // of each wire's two ends
    std::vector<int32_t> Position;  // in the order of routing, -1: not routed
  };
  // The search of wire AIndex would find what it found in the last run.
  bool Unchanged(size_t AIndex) const;
  void EnterBoxes(const TPFCellRect& ACells);

  std::unique_ptr<TPFGrid> FGrid;
  // The cells of the boxes alone, and the boxes they hold.
  std::vector<TPFCell> FBase;
  std::vector<TRect> FBaseBoxes;
  TPFGridShape FBaseShape;
  TRun FRun, FLast;
  bool FHasLast = false;
  // This run against the last: comparable (the same wires, in the same
  // order), the cells of the boxes that differ, the wires routed in another
  // order than there and the latest position there of a wire routed here.
  bool FComparable = false;
  std::vector<TPFCellRect> FMovedBoxCells;
  std::vector<bool> FReordered;
  int32_t FLatest = -1;
  int32_t FRouted = 0, FSearched = 0, FReplayed = 0;
  bool FSkipped = false;
};

} // namespace Korvane
