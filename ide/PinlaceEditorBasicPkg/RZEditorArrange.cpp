// Box arrangement: the columns of the Arrange command, and a free place for
// each box that was added without a position.
#include "RZEditorComponent.h"
#include "RZEditorUtils.h"

namespace Korvane {

namespace {

using TColumn = std::vector<Ref<IRZEPlacementElement>>;

TRect BoxRect(TRZEBasicProxi* ABox) {
  TPoint p = ABox->GetPosition();
  TSize s = ABox->GetSize();
  return {p.X, p.Y, p.X + s.cx, p.Y + s.cy};
}

bool Overlaps(const TRect& A, const TRect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// Moves every element of AWork that AWanted picks, walking from the last to the first, to the end of AColumn.
template <class F> void MoveWanted(TColumn& AWork, TColumn& AColumn, F&& AWanted) {
  for (size_t i = AWork.size(); i-- > 0;)
    if (AWanted(AWork[i])) {
      AColumn.push_back(AWork[i]);
      AWork.erase(AWork.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

} // namespace

void TRZEGraph::ArrangeFilters(bool ADoModify) {
  if (FProxiesList.GetCount() == 0) return;
  // The "Arrange" undo step: the diagram as it stands before the boxes move.
  if (ADoModify) AddUndo(TRZEUndoKind::Arrange, FDrawResources.FArrangeBitmap, "Arrange");
  DoCalculateDrawingRect();
  try {
    TColumn work;
    for (TRZEBasicProxi* box : FProxiesList.Items())
      if (!box->GetIsContained()) work.push_back(Ref<IRZEPlacementElement>(TRZEPlacementElement::Create(box)));
    std::vector<TColumn> columns(1);
    if (!work.empty()) {
      int32_t fewest = work.front()->GetElement()->GetConnectedInputCount();
      for (const auto& e : work) fewest = std::min(fewest, e->GetElement()->GetConnectedInputCount());
      MoveWanted(work, columns[0], [fewest](const Ref<IRZEPlacementElement>& E) {
        return E->GetElement()->GetConnectedInputCount() == fewest;
      });
      MoveWanted(work, columns[0], [](const Ref<IRZEPlacementElement>& E) {
        return E->GetElement()->GetConnectedInputCount() == 0 && E->GetElement()->GetConnectedOutputCount() == 0;
      });
    }
    // Each further column takes what the previous one feeds; what no column
    // reaches (a cycle entered only from itself) stays where it is.
    while (!work.empty() && !columns.back().empty()) {
      columns.emplace_back();
      const TColumn& previous = columns[columns.size() - 2];
      TColumn& next = columns.back();
      for (const auto& p : previous)
        MoveWanted(work, next, [&p](const Ref<IRZEPlacementElement>& E) { return p->IsOutputConnectedTo(E); });
    }
    int32_t x = 0;
    for (const TColumn& column : columns) {
      int32_t width = 0, y = 0;
      for (const auto& e : column) {
        TRZEBasicProxi* box = e->GetElement();
        box->SetPosition({x, y});
        TSize s = box->GetSize();
        width = std::max(width, GetAlign(s.cx));
        y += GetAlign(s.cy) + AUTO_ARRANGE_Y_GAP;
      }
      x += width + AUTO_ARRANGE_X_GAP;
    }
  } catch (...) {
  }
  // The arranged diagram is the base of the next step: a connection's step
  // would otherwise hold the state before the arrangement, equal the
  // "Arrange" step and be dropped, and one undo take both away.
  if (ADoModify) RefreshSnapshot();
  if (!ADoModify) FNeedsModify = false;
}

void TRZEGraph::ArrangeTheNewFilters() {
  if (FUnarrangedFilters.GetCount() == 0) return;
  std::vector<TRZEBasicProxi*> arranged;
  for (TRZEBasicProxi* box : FProxiesList.Items())
    if (!box->GetIsContained() && !FUnarrangedFilters.ContainsItem(box)) arranged.push_back(box);

  // No arranged box lies in (X, Y, X + W, Y + H).
  auto isFree = [&arranged](int32_t X, int32_t Y, int32_t W, int32_t H) {
    const TRect r{X, Y, X + W, Y + H};
    for (TRZEBasicProxi* box : arranged)
      if (Overlaps(r, BoxRect(box))) return false;
    return true;
  };
  auto noBox = [&arranged](auto&& AInTheWay) {
    for (TRZEBasicProxi* box : arranged)
      if (AInTheWay(BoxRect(box))) return false;
    return true;
  };
  auto place = [&](TRZEBasicProxi* ABox) {
    TSize s = ABox->GetSize();
    const int32_t w = GetAlign(s.cx + PLACE_NEW_DISTANCE), h = GetAlign(s.cy + PLACE_NEW_DISTANCE);
    TPoint at{FLeftZone, FTopZone};
    const TSize area{std::max(FDrawingSize.cx, 1280), std::max(FDrawingSize.cy, 320)};
    int32_t x = area.cx - w, y = area.cy - h;
    bool found = false;
    // Up from the bottom-right corner as far as the room stays free, then left
    // while no box reaches right of and below the place.
    while (y >= 0 && isFree(x, y, w, h)) {
      at = {x, y};
      found = true;
      y -= GRID_SIZE;
    }
    if (found) {
      y = at.Y;
      while (x >= 0 && noBox([&](const TRect& R) { return R.Right > x && R.Bottom > y; })) {
        at = {x, y};
        x -= GRID_SIZE;
      }
      ABox->SetPosition({at.X + PLACE_NEW_DISTANCE, at.Y + 256});
      return;
    }
    // Else up from the bottom-left, then right while no box reaches left of and above the place.
    x = FLeftZone;
    y = area.cy;
    while (y >= 0 && isFree(x, y, w, h)) {
      at = {x, y};
      y -= GRID_SIZE;
    }
    y = at.Y;
    while (x < area.cx - w && noBox([&](const TRect& R) { return R.Left < x + w && R.Top < y + h; })) {
      at = {x, y};
      x += GRID_SIZE;
    }
    ABox->SetPosition({at.X, at.Y + 256});
  };

  while (FUnarrangedFilters.GetCount() > 0) {
    TRZEBasicProxi* box = FUnarrangedFilters.GetItem(0);
    // Out of the queue whatever happens (placing it takes it out too).
    FUnarrangedFilters.ExtractItem(box);
    if (box->GetIsContained()) continue;
    try {
      if (!arranged.empty()) place(box);
    } catch (...) {
    }
    arranged.push_back(box);
  }
}

} // namespace Korvane
