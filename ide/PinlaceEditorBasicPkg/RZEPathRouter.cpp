#include "RZEPathRouter.h"

#include <algorithm>
#include <cstdlib>

namespace Korvane {

void TPFRouter::EnterBoxes(const TPFCellRect& ACells) {
  for (const TRect& b : FRun.Boxes)
    if (FGrid->FilterCells(b.Left, b.Top, b.Width(), b.Height()).Intersects(ACells))
      FGrid->AddFilter(b.Left, b.Top, b.Width(), b.Height(), &ACells);
}

TPFGrid& TPFRouter::BeginRun(const TPFGridShape& AShape, const std::vector<TRect>& ABoxes,
                             std::vector<TPFWire> AWires, std::vector<const void*> AKeys) {
  if (AKeys.size() != AWires.size()) throw EArgumentOutOfRangeException("One key per wire");
  const size_t count = AWires.size();
  FRun = TRun{AShape, ABoxes, std::move(AKeys), std::move(AWires), std::vector<TPFTrace>(count), {},
              std::vector<int32_t>(count, -1)};
  FRouted = FSearched = FReplayed = 0;
  FSkipped = false;

  // The cells of the boxes: kept from the last run and updated where boxes differ.
  const TPFCellRect all{0, 0, INT32_MAX, INT32_MAX};
  if (!FGrid || FBaseShape != AShape) {
    FGrid.reset();
    FBase.clear();
    FGrid = std::make_unique<TPFGrid>(AShape.Width, AShape.Height, AShape.Grain, AShape.Expantion, AShape.Offset);
    EnterBoxes(all);
    FBase = FGrid->SaveCells();
    FBaseShape = AShape;
    FBaseBoxes = ABoxes;
  } else {
    FGrid->RestoreCells(FBase);
    if (FBaseBoxes != ABoxes) {
      if (FBaseBoxes.size() == ABoxes.size()) {
        for (size_t i = 0; i < ABoxes.size(); ++i) {
          if (FBaseBoxes[i] == ABoxes[i]) continue;
          for (const TRect& b : {FBaseBoxes[i], ABoxes[i]}) {
            const TPFCellRect cells = FGrid->FilterCells(b.Left, b.Top, b.Width(), b.Height());
            FGrid->ClearCells(cells);
            EnterBoxes(cells);
          }
        }
      } else {
        FGrid->ClearCells(all);
        EnterBoxes(all);
      }
      FBase = FGrid->SaveCells();
      FBaseBoxes = ABoxes;
    }
  }

  FRun.PinCells.reserve(count);
  for (const TPFWire& w : FRun.Wires)
    FRun.PinCells.push_back({FGrid->PinCells(w.StartIsLeftSide, w.Start.X, w.Start.Y, w.StartIndent, w.StartBox.Top,
                                             w.StartBox.Height()),
                             FGrid->PinCells(w.EndIsLeftSide, w.End.X, w.End.Y, w.EndIndent, w.EndBox.Top,
                                             w.EndBox.Height())});

  // Against the last completed run: the same grid, as many boxes and the same wires in the same order.
  FComparable = FHasLast && FLast.Shape == AShape && FLast.Boxes.size() == ABoxes.size() && FLast.Keys == FRun.Keys;
  FMovedBoxCells.clear();
  FReordered.assign(count, false);
  FLatest = -1;
  for (size_t i = 0; FComparable && i < ABoxes.size(); ++i)
    if (FLast.Boxes[i] != ABoxes[i])
      for (const TRect& b : {FLast.Boxes[i], ABoxes[i]})
        FMovedBoxCells.push_back(FGrid->FilterCells(b.Left, b.Top, b.Width(), b.Height()));
  return *FGrid;
}

bool TPFRouter::Unchanged(size_t AIndex) const {
  const TPFTrace& last = FLast.Traces[AIndex];
  // The search's bound took in where the tracks of the wire's pins lay.
  if (FGrid->FriendCells(FRun.Wires[AIndex].Pins) != last.Friends) return false;
  for (const TPFCellRect& r : FMovedBoxCells)
    if (last.ReadIn(r)) return false;
  const int32_t at = FLast.Position[AIndex];
  // What the grid held for this wire's search in the last run and holds now
  // differs only by the wires routed before it in one run and not in the
  // other (their tracks there, their pins here), the tracks of wires routed
  // before it in both that lie otherwise or in another order (a cell keeps
  // the pins of the last wire through it), and the pins of wires still to
  // route in both that lie otherwise.
  for (size_t u = 0; u < FRun.Wires.size(); ++u) {
    if (u == AIndex) continue;
    const bool before = FLast.Position[u] < at, now = FRun.Position[u] >= 0;
    const bool same = FLast.Wires[u] == FRun.Wires[u];
    auto touches = [&](const TPFCellRect& r) { return last.ReadIn(r); };
    auto pinsTouch = [&](const std::array<TPFCellRect, 2>& p) { return touches(p[0]) || touches(p[1]); };
    if (before && now) {
      if ((!same || FReordered[u] || !FLast.Traces[u].SameMarks(FRun.Traces[u])) &&
          (touches(FLast.Traces[u].Writes) || touches(FRun.Traces[u].Writes)))
        return false;
    } else if (!before && !now) {
      if (!same && (pinsTouch(FLast.PinCells[u]) || pinsTouch(FRun.PinCells[u]))) return false;
    } else if (before) {
      if (touches(FLast.Traces[u].Writes) || pinsTouch(FRun.PinCells[u])) return false;
    } else if (pinsTouch(FLast.PinCells[u]) || touches(FRun.Traces[u].Writes)) {
      return false;
    }
  }
  return true;
}

size_t TPFRouter::Next() const {
  int32_t max = 0, minDistance = INT32_MAX;
  size_t best = SIZE_MAX;
  for (size_t i = 0; i < FRun.Wires.size(); ++i) {
    if (FRun.Position[i] >= 0) continue;
    const TPFWire& w = FRun.Wires[i];
    const int32_t indent = std::max(std::abs(w.StartIndent), std::abs(w.EndIndent));
    if (best == SIZE_MAX) best = i;
    if (indent == max) {
      const int32_t distance = std::abs(w.Start.X - w.End.X) + std::abs(w.Start.Y - w.End.Y);
      if (distance < minDistance) {
        minDistance = distance;
        best = i;
      }
    } else if (indent > max) {
      max = indent;
      best = i;
    }
  }
  return best;
}

bool TPFRouter::Route(size_t AIndex, const TPFPathFoundEvent& AOnPathFound) {
  if (AIndex >= FRun.Wires.size() || FRun.Position[AIndex] >= 0)
    throw EArgumentOutOfRangeException("A wire of the run not routed yet");
  const TPFWire& w = FRun.Wires[AIndex];
  bool found;
  if (FComparable && FLast.Wires[AIndex] == w && Unchanged(AIndex)) {
    if (FGrid->GetCanceled()) return false;
    FRun.Traces[AIndex] = FLast.Traces[AIndex];
    found = FGrid->Replay(FRun.Traces[AIndex], AOnPathFound);
    ++FReplayed;
  } else {
    FGrid->ResetMasterCells();
    for (size_t i = 0; i < FRun.Wires.size(); ++i) {
      if (FRun.Position[i] >= 0) continue;
      const TPFWire& o = FRun.Wires[i];
      FGrid->AddPin(o.StartIsLeftSide, o.Start.X, o.Start.Y, o.StartPins, o.StartIndent, o.StartBox.Top,
                    o.StartBox.Height());
      FGrid->AddPin(o.EndIsLeftSide, o.End.X, o.End.Y, o.EndPins, o.EndIndent, o.EndBox.Top, o.EndBox.Height());
    }
    found = FGrid->FindPath(w.Start, w.End, w.StartDirection, w.EndDirection, w.StartIndent, w.EndIndent, w.Pins,
                            w.StartBox, w.EndBox, AOnPathFound);
    if (FGrid->GetCanceled()) return false;
    FRun.Traces[AIndex] = FGrid->LastTrace();
    ++FSearched;
  }
  FRun.Position[AIndex] = FRouted++;
  if (FComparable) {
    // Routed after a wire it came before last time: both are out of order.
    const int32_t at = FLast.Position[AIndex];
    if (at < FLatest) {
      FReordered[AIndex] = true;
      for (size_t u = 0; u < FRun.Wires.size(); ++u)
        if (FRun.Position[u] >= 0 && FLast.Position[u] > at) FReordered[u] = true;
    }
    FLatest = std::max(FLatest, at);
  }
  return found;
}

void TPFRouter::Skip(size_t AIndex) {
  if (AIndex >= FRun.Wires.size() || FRun.Position[AIndex] >= 0) return;
  FRun.Position[AIndex] = FRouted++;
  FSkipped = true;
  FComparable = false;  // the grid may hold part of the wire: search the rest
}

void TPFRouter::EndRun() {
  // Not every wire routed: nothing to compare with.
  if (FSkipped || size_t(FRouted) != FRun.Wires.size()) return;
  FLast = std::move(FRun);
  FHasLast = true;
  FRun = TRun{};
}

} // namespace Korvane
