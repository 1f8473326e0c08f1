#include "RZEPathFinder.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstdio>

namespace Korvane {

KV_CLASS_IMPL(TPFGrid)

namespace {

constexpr int32_t BAND_COST = 0x3FFFFFFF;
constexpr int32_t FRIEND_STEP_COST = STEP_COST / 8;
constexpr int32_t STUB_VERTICAL_COST = 10000;
constexpr int32_t STUB_COST = 1000000;
constexpr TPFLinkPins NO_PINS{};

bool IsHorizontal(TPFDirection ADirection) { return ADirection == dLeft || ADirection == dRight; }

int32_t ClampTo(int64_t AValue, int32_t ALow, int32_t AHigh) {
  return int32_t(std::clamp<int64_t>(AValue, ALow, AHigh));
}

// The search's own copies, inlined in its inner loops.
inline TPFDirection Oposite(TPFDirection ADirection) { return TPFDirection((ADirection + 2) & 3); }

inline bool Match(const TPFLinkPins& APins1, const TPFLinkPins& APins2) {
  return (APins1[0] && (APins1[0] == APins2[0] || APins1[0] == APins2[1])) ||
         (APins1[1] && (APins1[1] == APins2[0] || APins1[1] == APins2[1]));
}

} // namespace

TPFDirection OpositeDirection(TPFDirection ADirection) { return Oposite(ADirection); }

bool IsOpositeDirection(TPFDirection A, TPFDirection B) { return Oposite(A) == B; }

TPFLinkPins MakeLinkPins(TObject* APin1, TObject* APin2) { return TPFLinkPins{APin1, APin2}; }

bool PinsMatch(const TPFLinkPins& APins1, const TPFLinkPins& APins2) { return Match(APins1, APins2); }

// ---------------------------------------------------------------------------
// TPFCell

void TPFCell::SetToBiggerCost(int32_t AValue) {
  SetToBiggerHorizontalCost(AValue);
  SetToBiggerVerticalCost(AValue);
}

void TPFCell::SetToBiggerHorizontalCost(int32_t AValue) { HorizontalCost = std::max(HorizontalCost, AValue); }

void TPFCell::SetToBiggerVerticalCost(int32_t AValue) { VerticalCost = std::max(VerticalCost, AValue); }

void TPFCell::SetToFilterCost() {
  SetToBiggerCost(FILTER_BLOCK_COST);
  IsVUsedLocation = true;
  IsHUsedLocation = true;
  IsMasterFilter = true;
}

void TPFCell::SetPinRippleVerticalCost(const TPFLinkPins& APins, int32_t AValue) {
  if (PinRippleVerticalCost < AValue) {
    PinRippleVerticalCost = AValue;
    VerticalRipplePins = APins;
  }
}

void TPFCell::SetPinRippleHorizontalCost(TPFDirection ADirection, const TPFLinkPins& APins, int32_t AValue) {
  if (PinRippleHorizontalCost < AValue) {
    PinRippleHorizontalCost = AValue;
    HorizontalRipplePins = APins;
    HorizontalRippleDirection = ADirection;
  }
}

void TPFCell::SetDirectionLinkCost(TPFDirection ADirection) {
  if (IsHorizontal(ADirection)) {
    SetToBiggerHorizontalCost(OVER_LINK_COST);
    SetToBiggerVerticalCost(CROSSING_LINK_COST);
    IsHUsedLocation = true;
  } else {
    SetToBiggerVerticalCost(OVER_LINK_COST);
    SetToBiggerHorizontalCost(CROSSING_LINK_COST);
    IsVUsedLocation = true;
  }
}

void TPFCell::HigherHorizontalCost(int32_t AValue) {
  for (TPFDirection d : {dLeft, dRight}) {
    int32_t& cost = DirectionData[d].Cost[lOutside];
    cost = std::max(cost, AValue);
  }
}

void TPFCell::HigherVerticalCost(int32_t AValue) {
  for (TPFDirection d : {dUp, dDown}) {
    int32_t& cost = DirectionData[d].Cost[lOutside];
    cost = std::max(cost, AValue);
  }
}

int32_t TPFCell::GetCost(TPFDirection ADirection, const TPFLinkPins& APins, bool& AIsOverExistingPath,
                         bool AIgnoreExistingPath) const {
  if (!AIgnoreExistingPath)
    for (int d = dLeft; d <= dDown; ++d)
      if (Oposite(ADirection) != TPFDirection(d) && Match(APins, DirectionPins[d])) {
        AIsOverExistingPath = true;
        return OVER_ESTABLISHED_LINK_COST;
      }
  AIsOverExistingPath = false;
  if (IsHorizontal(ADirection)) {
    if (!HorizontalRipplePins[0] || HorizontalRippleDirection == ADirection || Match(APins, HorizontalRipplePins))
      return HorizontalCost;
    return std::max(PinRippleHorizontalCost, HorizontalCost);
  }
  if (!VerticalRipplePins[0] || Match(APins, VerticalRipplePins)) return VerticalCost;
  return std::max(PinRippleVerticalCost, VerticalCost);
}

bool TPFCell::GetIsUsedDir(TPFDirection ADirection, const TPFLinkPins& APins) const {
  if (IsMasterFilter || IsPin) return true;
  const TPFLinkPins& pins = DirectionPins[ADirection];
  for (TObject* pin : pins)
    if (pin && (pin == APins[0] || pin == APins[1])) return false;
  return pins[0] || pins[1];
}

bool TPFCell::GetIsUsed(const TPFLinkPins& APins) const {
  if (IsMasterFilter || IsPin) return true;
  for (int d = dLeft; d <= dDown; ++d)
    if (GetIsUsedDir(TPFDirection(d), APins)) return true;
  return false;
}

int32_t TPFCell::GetChangeDirectionCost(const TPFLinkPins& APins) const {
  if (IsVUsedLocation && IsHUsedLocation && (APins[0] || APins[1]))
    for (const TPFLinkPins& pins : DirectionPins)
      if (Match(APins, pins)) return CHANGE_EXISTING_DIRECTION_COST;
  return CHANGE_DIRECTION_COST;
}

// ---------------------------------------------------------------------------
// TGPoints

TRect TGPoints::GetWrappingRectange() const {
  if (Count() == 0) return TRect{};
  TRect r{(*this)[0].X(), (*this)[0].Y(), (*this)[0].X(), (*this)[0].Y()};
  for (const TPFPoint& p : *this) {
    r.Left = std::min(r.Left, p.X());
    r.Top = std::min(r.Top, p.Y());
    r.Right = std::max(r.Right, p.X());
    r.Bottom = std::max(r.Bottom, p.Y());
  }
  return r;
}

// ---------------------------------------------------------------------------
// TPFQueue

void TPFQueue::PopTop() {
  const TEntry last = FHeap.back();
  FHeap.pop_back();
  const size_t n = FHeap.size();
  if (n == 0) return;
  const TAfter after;
  size_t i = 0;
  for (;;) {
    const size_t first = 4 * i + 1;
    if (first >= n) break;
    size_t best = first;
    for (size_t c = first + 1; c < std::min(first + 4, n); ++c)
      if (after(FHeap[best], FHeap[c])) best = c;
    if (!after(last, FHeap[best])) break;
    FHeap[i] = FHeap[best];
    i = best;
  }
  FHeap[i] = last;
}

void TPFQueue::DropStale() {
  while (!FHeap.empty() && FHeap.front().Order != FHeap.front().Cell->QueueOrder) PopTop();
}

bool TPFQueue::IsEmpty() {
  DropStale();
  return FHeap.empty();
}

void TPFQueue::Add(PPFCell ACell) { Add(ACell, ACell->BadSteps, ACell->Cost); }

void TPFQueue::Add(PPFCell ACell, int32_t ABadSteps, int64_t ACost) {
  ACell->QueueOrder = FNextOrder++;
  const TEntry e{ABadSteps, ACell->GoalDistance, ACost, ACell->QueueOrder, ACell};
  const TAfter after;
  size_t i = FHeap.size();
  FHeap.push_back(e);
  while (i > 0) {
    const size_t parent = (i - 1) / 4;
    if (!after(FHeap[parent], e)) break;
    FHeap[i] = FHeap[parent];
    i = parent;
  }
  FHeap[i] = e;
}

void TPFQueue::Remove(PPFCell ACell) { ACell->QueueOrder = 0; }

PPFCell TPFQueue::Pop() {
  DropStale();
  if (FHeap.empty()) return nullptr;
  PPFCell cell = FHeap.front().Cell;
  PopTop();
  cell->QueueOrder = 0;
  return cell;
}

void TPFQueue::Clear() {
  for (const TEntry& e : FHeap) e.Cell->QueueOrder = 0;
  FHeap.clear();
}

// ---------------------------------------------------------------------------
// TPFGrid

int64_t TPFGrid::CellCount(int32_t AWidth, int32_t AHeight, int32_t AGrain, int32_t AExpantion) {
  if (AGrain <= 0) return 0;
  int64_t columns = std::max<int64_t>(0, int64_t(AWidth / AGrain) + 2 * int64_t(AExpantion));
  int64_t rows = std::max<int64_t>(0, int64_t(AHeight / AGrain) + 2 * int64_t(AExpantion));
  return columns * rows;
}

TPFGrid::TPFGrid(int32_t AWidth, int32_t AHeight, int32_t AGrain, int32_t AExpantion, const TPoint& AFilterOffset)
    : FGrain(AGrain), FExpantion(AExpantion) {
  if (AGrain <= 0) throw EArgumentOutOfRangeException("Grid cells must be at least one pixel");
  FFilterOffset = TPoint{AFilterOffset.X / AGrain, AFilterOffset.Y / AGrain};
  FFullSize.cx = ClampTo(int64_t(AWidth / AGrain) + 2 * int64_t(AExpantion), 0, INT32_MAX);
  FFullSize.cy = ClampTo(int64_t(AHeight / AGrain) + 2 * int64_t(AExpantion), 0, INT32_MAX);
  if (FFullSize.cx == 0 || FFullSize.cy == 0) FFullSize = TSize{};
  FCells.resize(size_t(FFullSize.cx) * size_t(FFullSize.cy));
  for (int32_t x = 0; x < FFullSize.cx; ++x)
    for (int32_t y = 0; y < FFullSize.cy; ++y) {
      TPFCell& c = At(x, y);
      c.Position = TPoint{x, y};
      c.Neighbors[dLeft] = Cell(x + 1, y);
      c.Neighbors[dUp] = Cell(x, y + 1);
      c.Neighbors[dRight] = Cell(x - 1, y);
      c.Neighbors[dDown] = Cell(x, y - 1);
    }
}

PPFCell TPFGrid::Cell(int32_t AColumn, int32_t ARow) { return Inside(AColumn, ARow) ? &At(AColumn, ARow) : nullptr; }

void TPFGrid::AddFilter(int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight) {
  const int32_t columns = FFullSize.cx, rows = FFullSize.cy;
  if (columns == 0) return;
  // Cell of an already divided value, clipped to the grid.
  auto cellX = [&](int64_t v) { return ClampTo(v + FExpantion - 1 - FFilterOffset.X, 0, columns - 1); };
  auto cellY = [&](int64_t v) { return ClampTo(v + FExpantion - 1 - FFilterOffset.Y, 0, rows - 1); };
  const int32_t top = cellY(std::max(0, AY / FGrain));
  const int32_t bottom = cellY(std::min<int64_t>(rows - 1, (int64_t(AY) + AHeight + FGrain - 1) / FGrain));
  const int32_t left = cellX(std::max(0, AX / FGrain));
  const int32_t right = cellX(std::min<int64_t>(columns - 1, (int64_t(AX) + AWidth + FGrain - 1) / FGrain));
  if (left > right || top > bottom) return;

  for (int32_t j = 0, v = FILTER_RIPLE_MAX; v > 0; ++j, v -= FILTER_RIPLE_STEP) {
    const int32_t fromColumn = std::max(0, left - j), toColumn = std::min(columns - 1, right + j);
    const int32_t fromRow = std::max(0, top - j), toRow = std::min(rows - 1, bottom + j);
    if (top - j >= 0)
      for (int32_t x = fromColumn; x <= toColumn; ++x) At(x, top - j).SetToBiggerHorizontalCost(v);
    if (bottom + j < rows)
      for (int32_t x = fromColumn; x <= toColumn; ++x) At(x, bottom + j).SetToBiggerHorizontalCost(v);
    if (left - j >= 0)
      for (int32_t y = fromRow; y <= toRow; ++y) At(left - j, y).SetToBiggerVerticalCost(v);
    if (right + j < columns)
      for (int32_t y = fromRow; y <= toRow; ++y) At(right + j, y).SetToBiggerVerticalCost(v);
  }
  for (int32_t x = left; x <= right; ++x)
    for (int32_t y = top; y <= bottom; ++y) At(x, y).SetToFilterCost();
}

void TPFGrid::AddPin(bool AIsLeftSide, int32_t AX, int32_t AY, const TPFLinkPins& APins, int32_t AIndent,
                     int32_t AFilterTop, int32_t AFilterHeigth) {
  const int32_t columns = FFullSize.cx, rows = FFullSize.cy;
  const int32_t x = CellX(AX), y = CellY(AY);
  if (!Inside(x, y)) return;
  const int64_t ft = CellY(AFilterTop), fh = AFilterHeigth / FGrain;

  // The ripple in front of the pin, along its row, up to a box.
  const int32_t step = AIsLeftSide ? -1 : 1;
  const int32_t rippleMax = AIsLeftSide ? LEFT_PIN_RIPLE_MAX : RIGHT_PIN_RIPLE_MAX;
  const int32_t rippleStep = AIsLeftSide ? LEFT_PIN_RIPLE_STEP : RIGHT_PIN_RIPLE_STEP;
  for (int32_t i = 1, v = rippleMax; v >= 0; ++i, v -= rippleStep) {
    PPFCell c = Cell(x + step * i, y);
    if (!c || c->IsMasterFilter) break;
    PinCell(*c).SetPinRippleVerticalCost(APins, v);
  }

  // The stub band.
  const TPFDirection exempt = AIndent > 0 ? dLeft : dRight;
  const int32_t from = ClampTo(int64_t(x) + std::min(0, AIndent), 0, columns - 1);
  const int32_t to = ClampTo(int64_t(x) + std::max(0, AIndent), 0, columns - 1);
  for (int32_t c = from; c <= to; ++c) {
    PinCell(At(c, y)).SetPinRippleVerticalCost(APins, STUB_VERTICAL_COST);
    At(c, y).SetPinRippleHorizontalCost(exempt, APins, STUB_COST);
  }

  // The stub end and the column it turns in.
  const int64_t s = int64_t(x) + AIndent;
  if (s < 0 || s >= columns) return;
  TPFCell& end = PinCell(At(int32_t(s), y));
  end.SetPinRippleHorizontalCost(dLeft, APins, STUB_COST);
  end.SetPinRippleHorizontalCost(dRight, APins, STUB_COST);
  end.IsPin = true;
  const int32_t fromRow = ClampTo(ft - 1, 0, rows - 1), toRow = ClampTo(ft + fh + 1, 0, rows - 1);
  if (ft + fh + 1 < 0 || ft - 1 >= rows) return;
  for (int32_t r = fromRow; r <= toRow; ++r) PinCell(At(int32_t(s), r)).SetPinRippleVerticalCost(APins, STUB_COST);
}

TPFCell& TPFGrid::PinCell(TPFCell& ACell) {
  if (!FPinCellsOverflow) {
    if (FPinCells.size() < FCells.size())
      FPinCells.push_back(&ACell);
    else {
      FPinCellsOverflow = true;  // more entries than cells: the next reset clears them all
      FPinCells.clear();
    }
  }
  return ACell;
}

void TPFGrid::ResetMasterCells() {
  auto reset = [](TPFCell& c) {
    c.PinRippleVerticalCost = 0;
    c.VerticalRipplePins = NO_PINS;
    c.PinRippleHorizontalCost = 0;
    c.HorizontalRipplePins = NO_PINS;
    c.IsPin = false;
  };
  if (FPinCellsOverflow)
    for (TPFCell& c : FCells) reset(c);
  else
    for (TPFCell* c : FPinCells) reset(*c);
  FPinCells.clear();
  FPinCellsOverflow = false;
}

void TPFGrid::RefreshCells(const TPFLinkPins& APins, const TPoint& AGoal) {
  FQueue.Clear();
  if (++FSearch == 0) {  // the stamp wrapped: no cell may look fresh
    for (TPFCell& c : FCells) c.SearchStamp = 0;
    FSearch = 1;
  }
  FSearchPins = APins;
  FSearchGoal = AGoal;
}

void TPFGrid::RefreshCell(TPFCell& c) {
  // GetCost and GetIsUsedDir of every direction for the search's pins and for
  // none, with the pin comparisons each of them repeats done once.
  c.SearchStamp = FSearch;
  const TPFLinkPins& pins = FSearchPins;
  const bool filter = c.IsMasterFilter || c.IsPin;
  std::array<bool, 4> match, taken;  // the search's pins / any pin pass in direction d
  for (int d = dLeft; d <= dDown; ++d) {
    match[d] = Match(pins, c.DirectionPins[d]);
    taken[d] = filter || c.DirectionPins[d][0] || c.DirectionPins[d][1];
  }
  const int32_t horizontal = !c.HorizontalRipplePins[0] || Match(pins, c.HorizontalRipplePins)
                                 ? c.HorizontalCost
                                 : std::max(c.PinRippleHorizontalCost, c.HorizontalCost);
  const int32_t vertical = !c.VerticalRipplePins[0] || Match(pins, c.VerticalRipplePins)
                               ? c.VerticalCost
                               : std::max(c.PinRippleVerticalCost, c.VerticalCost);
  std::array<bool, 4> used;  // GetIsUsedDir(d, pins)
  for (int d = dLeft; d <= dDown; ++d) used[d] = filter || (!match[d] && taken[d]);
  c.InUse = {false, false};
  for (int i = dLeft; i <= dDown; ++i) {
    const TPFDirection d = TPFDirection(i);
    TPFCellDirectionData& data = c.DirectionData[d];
    int32_t outside = vertical;
    if (IsHorizontal(d)) outside = c.HorizontalRippleDirection == d ? c.HorizontalCost : horizontal;
    bool overOwn = false;  // on the track of a wire of these pins, not coming head-on
    for (int k = dLeft; k <= dDown; ++k) overOwn = overOwn || (k != Oposite(d) && match[k]);
    data.Cost[lFriend] = overOwn ? OVER_ESTABLISHED_LINK_COST : outside;
    data.Cost[lOutside] = outside;
    data.InUse[lFriend] = used[d] || used[Oposite(d)];
    data.InUse[lOutside] = taken[d];
    // The same as GetIsUsed of the pins and of no pins.
    c.InUse[lFriend] = c.InUse[lFriend] || used[d];
    c.InUse[lOutside] = c.InUse[lOutside] || data.InUse[lOutside];
  }
  c.ChangeDirectionCost = c.GetChangeDirectionCost(pins);
  c.IsCellFilter = c.IsMasterFilter || c.IsPin;
  c.Closed = false;
  c.Open = false;
  c.Cost = 0;
  c.CostPlus = 0;
  c.BadSteps = 0;
  c.Direction = dLeft;
  c.NextCell = nullptr;
  c.GoalDistance = std::abs(FSearchGoal.X - c.Position.X) + std::abs(FSearchGoal.Y - c.Position.Y);
}

// Raises this search's outside costs on the rings 1 .. |AIndent| - 1 around a box (in cells).
void TPFGrid::AddDistancer(const TRect& ACells, int32_t AIndent) {
  const int32_t columns = FFullSize.cx, rows = FFullSize.cy;
  const int64_t rings = std::abs(int64_t(AIndent)) - 1;
  for (int64_t r = 1; r <= rings; ++r) {
    const int32_t fromColumn = ClampTo(ACells.Left - r, 0, columns - 1);
    const int32_t toColumn = ClampTo(ACells.Right + r, 0, columns - 1);
    const int32_t fromRow = ClampTo(ACells.Top - r, 0, rows - 1);
    const int32_t toRow = ClampTo(ACells.Bottom + r, 0, rows - 1);
    for (int64_t row : {ACells.Top - r, ACells.Bottom + r})
      if (row > 0 && row < rows - 1)
        for (int32_t x = fromColumn; x <= toColumn; ++x)
          Fresh(At(x, int32_t(row))).HigherHorizontalCost(FILTER_DISTANCER_COST);
    for (int64_t column : {ACells.Left - r, ACells.Right + r})
      if (column > 0 && column < columns)
        for (int32_t y = fromRow; y <= toRow; ++y)
          Fresh(At(int32_t(column), y)).HigherVerticalCost(FILTER_DISTANCER_COST);
  }
}

TPFBound::TLeft TPFBound::Left(const TPFCell& ACell) const {
  const int64_t d = ACell.GoalDistance;
  const auto cost = [&](int64_t ASteps) { return FRing.Cost >= Far ? Far : FRing.Cost + FRIEND_STEP_COST * ASteps; };
  if (d <= Radius) {
    const TLeft& w = FWindow[Index(ACell.Position.X - FGoal.X, ACell.Position.Y - FGoal.Y)];
    // Out of the window and back in: two steps at least beyond Radius.
    return TLeft{std::min(w.BadSteps, FRing.BadSteps), std::min(w.Cost, cost(Radius + 2 - d))};
  }
  return TLeft{FRing.BadSteps, std::max(FRIEND_STEP_COST * d, cost(d - Radius))};
}

void TPFGrid::MakeBound(TPFCell& AGoal, const TPFLinkPins& APins, bool AGoalStepFree) {
  TPFBound& b = FBound;
  b.FGoal = AGoal.Position;
  const int32_t r = TPFBound::Radius;
  auto inside = [&](const TPFCell* c) {
    return c && std::abs(c->Position.X - b.FGoal.X) + std::abs(c->Position.Y - b.FGoal.Y) <= r;
  };
  auto slot = [&](const TPFCell& c) -> TPFBound::TLeft& {
    return b.FWindow[TPFBound::Index(c.Position.X - b.FGoal.X, c.Position.Y - b.FGoal.Y)];
  };
  for (TPFBound::TLeft& w : b.FWindow) w = TPFBound::TLeft{TPFBound::FarSteps, TPFBound::Far};
  // The cheapest step from X into Y = X.Neighbors[d], and whether it must be a bad one.
  struct TStep {
    int64_t Cost;
    int32_t Bad;
  };
  auto step = [&](const TPFCell& X, const TPFCell& Y, TPFDirection d) {
    bool canFriend = false;
    for (int k = dLeft; k <= dDown; ++k) canFriend = canFriend || (k != Oposite(d) && Match(APins, Y.DirectionPins[k]));
    const TPFCellDirectionData &x = X.DirectionData[d], &y = Y.DirectionData[d];
    TStep s{int64_t(x.Cost[lOutside]) + y.Cost[lOutside] + STEP_COST, y.InUse[lOutside] ? 1 : 0};
    if (canFriend) {
      s.Cost = std::min(s.Cost, int64_t(x.Cost[lFriend]) + y.Cost[lFriend] + FRIEND_STEP_COST);
      s.Bad = std::min(s.Bad, y.InUse[lFriend] ? 1 : 0);
    }
    if (&Y == &AGoal && AGoalStepFree) s.Bad = 0;
    return s;
  };
  // Backwards from the goal over the window, once for the cost and once for the bad steps.
  using TItem = std::pair<int64_t, TPFCell*>;
  std::vector<TItem> heap;
  for (bool bad : {false, true}) {
    auto value = [&](TPFCell& c) -> int64_t {
      return bad ? int64_t(slot(c).BadSteps) : slot(c).Cost;
    };
    auto set = [&](TPFCell& c, int64_t v) {
      if (bad) slot(c).BadSteps = int32_t(v);
      else slot(c).Cost = v;
    };
    heap.clear();
    set(AGoal, 0);
    heap.push_back({0, &AGoal});
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      const auto [v, y] = heap.back();
      heap.pop_back();
      if (v > value(*y)) continue;
      for (int i = dLeft; i <= dDown; ++i) {
        const TPFDirection d = TPFDirection(i);
        TPFCell* x = y->Neighbors[Oposite(d)];  // x->Neighbors[d] == y
        if (!inside(x) || Fresh(*x).Closed) continue;
        const TStep s = step(*x, *y, d);
        const int64_t nv = v + (bad ? s.Bad : s.Cost);
        if (nv < value(*x)) {
          set(*x, nv);
          heap.push_back({nv, x});
          std::push_heap(heap.begin(), heap.end(), std::greater<>());
        }
      }
    }
  }
  b.FRing = TPFBound::TLeft{TPFBound::FarSteps, TPFBound::Far};
  for (int32_t dx = -r; dx <= r; ++dx)
    for (int32_t dy : {-(r - std::abs(dx)), r - std::abs(dx)}) {
      const TPFBound::TLeft& w = b.FWindow[TPFBound::Index(dx, dy)];
      if (Inside(b.FGoal.X + dx, b.FGoal.Y + dy)) {
        b.FRing.BadSteps = std::min(b.FRing.BadSteps, w.BadSteps);
        b.FRing.Cost = std::min(b.FRing.Cost, w.Cost);
      }
    }
}

// The cells between a pin and its stub end: closed to the search, then (after
// a found path) marked as the wire's own.
void TPFGrid::MarkBand(int32_t ARow, int32_t AFrom, int32_t AIndent, TPFDirection ADirection, const TPFLinkPins& APins) {
  const int32_t from = ClampTo(int64_t(AFrom) + std::min(0, AIndent), 0, FFullSize.cx - 1);
  const int32_t to = ClampTo(int64_t(AFrom) + std::max(0, AIndent), 0, FFullSize.cx - 1);
  for (int32_t x = from; x <= to; ++x) {
    TPFCell& c = At(x, ARow);
    c.SetDirectionLinkCost(ADirection);
    c.DirectionPins[ADirection] = APins;
  }
}

bool TPFGrid::FindPath(const TPoint& AStart, const TPoint& AEnd, TPFDirection AStartDirection,
                       TPFDirection AEndDirection, int32_t AStartIndent, int32_t AEndIndent, const TPFLinkPins& APins,
                       const TRect& AStartFilterRect, const TRect& AEndFilterRect,
                       const TPFPathFoundEvent& AOnPathFound) {
  if (GetCanceled()) return false;
  const TPoint start{CellX(AStart.X), CellY(AStart.Y)};
  const TPoint end{CellX(AEnd.X), CellY(AEnd.Y)};
  const int64_t indentedStart = int64_t(start.X) + AStartIndent, indentedEnd = int64_t(end.X) + AEndIndent;
  if (!Inside(start.X, start.Y) || !Inside(end.X, end.Y) || indentedStart < 0 || indentedStart >= FFullSize.cx ||
      indentedEnd < 0 || indentedEnd >= FFullSize.cx)
    return false;  // an end outside the grid: the wire is skipped

  const TPoint goalCell{int32_t(indentedStart), start.Y};
  auto toCells = [this](const TRect& r) {
    return TRect{CellX(r.Left), CellY(r.Top), CellX(r.Right), CellY(r.Bottom)};
  };
  auto closeBand = [this](const TPoint& APin, int32_t AIndent, TPFDirection ADirection) {
    const int32_t from = ClampTo(int64_t(APin.X) + std::min(0, AIndent), 0, FFullSize.cx - 1);
    const int32_t to = ClampTo(int64_t(APin.X) + std::max(0, AIndent), 0, FFullSize.cx - 1);
    for (int32_t x = from; x <= to; ++x) {
      TPFCell& c = Fresh(At(x, APin.Y));
      c.Cost = c.CostPlus = BAND_COST;
      c.Direction = ADirection;
      c.Closed = true;
    }
  };
  TPFCell& goal = At(goalCell.X, goalCell.Y);
  TPFCell& begin = At(int32_t(indentedEnd), end.Y);

  // The search takes the cells in the order of their keys (bad steps, then
  // cost), and only cells whose key is below the goal's shape the path. A
  // bound from below of what is left from a cell to the goal (TPFBound) lets
  // a bounded search leave out every branch that cannot come back under a
  // limit: more bad steps than the limit's, or as many and a cost above the
  // limit's plus a margin that covers the turns CostPlus anticipates. When the
  // goal it takes lies within the limit, its path and cost are those of the
  // search that takes every cell. The limit comes from a first search that
  // takes its cells by key plus bound (quick, but its path may differ); when
  // the bounded search ends beyond it, the search runs again unbounded.
  struct TLimit {
    int32_t BadSteps;
    int64_t Cost;
  };
  constexpr int64_t Margin = 8 * int64_t(CHANGE_DIRECTION_COST);
  enum TRun { rEstimate, rBounded, rUnbounded };
  TLimit limit{INT32_MAX, 0};
  int32_t goalOffset = 0;
  bool found = false, skipBounded = false;
  // The first search gives up past this many cells (a share of the grid at
  // most): its goal lies behind costs the bound does not see, and the bounded
  // search would take about as many.
  const int64_t span = int64_t(std::abs(goalCell.X - begin.Position.X)) + std::abs(goalCell.Y - begin.Position.Y) +
                       TPFBound::Radius;
  const int64_t estimateBudget = std::min<int64_t>(16 * span * span, int64_t(FCells.size()) / 8);
  // On a small grid taking every cell costs less than bounding the search.
  constexpr size_t SmallGrid = 32 * size_t(2 * TPFBound::Radius + 1) * size_t(2 * TPFBound::Radius + 1);
  const bool small = FCells.size() <= SmallGrid;
  for (TRun run : {rEstimate, rBounded, rUnbounded}) {
    if (run != rUnbounded && (small || (run == rBounded && skipBounded))) continue;
    RefreshCells(APins, goalCell);
    AddDistancer(toCells(AStartFilterRect), AStartIndent);
    AddDistancer(toCells(AEndFilterRect), AEndIndent);
    closeBand(start, AStartIndent, AStartDirection);
    closeBand(end, AEndIndent, AEndDirection);
    for (TPFCell* c : {&Fresh(goal), &Fresh(begin)}) {
      c->Closed = false;
      c->Cost = c->CostPlus = 0;
    }
    // Every path enters the goal exactly once and the search never leaves it.
    // When entering it is a bad step from every side (a pin end, a box) or from
    // none, that step adds the same to every path: leaving it out changes no
    // choice between paths, and the goal is taken as soon as it is the best cell
    // of its own bad-step count instead of after every cell with that count.
    bool goalStepUniform = true;
    const bool goalStepBad = goal.DirectionData[dLeft].InUse[lFriend];
    for (const TPFCellDirectionData& data : goal.DirectionData)
      for (bool inUse : data.InUse) goalStepUniform = goalStepUniform && inUse == goalStepBad;
    goalOffset = goalStepUniform && goalStepBad ? 1 : 0;
    if (run == rEstimate) MakeBound(goal, APins, goalOffset != 0);

    begin.Pins = APins;
    FQueue.Add(&begin);
    begin.Closed = true;
    begin.Open = true;

    const bool bounded = run == rBounded;
    const int32_t limitBad = limit.BadSteps;
    const int64_t limitCost = limit.Cost + Margin;
    bool leftOut = false;  // some branch was left out
    int64_t taken = 0;
    found = false;
    while (!FQueue.IsEmpty()) {
      if (GetCanceled()) break;
      TPFCell& a = *FQueue.Pop();
      if (run == rEstimate && ++taken > estimateBudget) {
        skipBounded = true;
        break;
      }
      if (&a == &goal) {
        found = true;
        break;
      }
      a.Open = false;
      a.Closed = true;
      for (int i = dLeft; i <= dDown; ++i) {
        const TPFDirection d = TPFDirection(i);
        TPFCell* n = a.Neighbors[d];
        if (!n || Fresh(*n).Closed) continue;
        TPFLocation l = lOutside;
        for (int k = dLeft; k <= dDown; ++k)
          if (k != Oposite(d) && Match(a.Pins, n->DirectionPins[k])) {
            l = lFriend;
            break;
          }
        int64_t c = int64_t(a.DirectionData[d].Cost[l]) + a.Cost + n->DirectionData[d].Cost[l] +
                    (l == lFriend ? FRIEND_STEP_COST : STEP_COST);
        int64_t cPlus = c;
        if (a.Direction != d) {
          c += n->ChangeDirectionCost;
          cPlus += n->ChangeDirectionCost;
        } else if (IsHorizontal(d) ? n->Position.X == goal.Position.X : n->Position.Y == goal.Position.Y)
          cPlus += n->ChangeDirectionCost;  // the wire will have to turn here
        const int32_t bad = a.BadSteps + (n->DirectionData[d].InUse[l] && (n != &goal || !goalOffset) ? 1 : 0);
        TPFBound::TLeft left{};
        if (run != rUnbounded) {
          left = FBound.Left(*n);
          if (bounded && (bad + int64_t(left.BadSteps) > limitBad ||
                          (bad + int64_t(left.BadSteps) == limitBad && c + left.Cost > limitCost))) {
            leftOut = true;
            continue;
          }
        }
        if (!n->Open || bad < n->BadSteps || (bad == n->BadSteps && cPlus < n->CostPlus)) {
          n->Direction = d;
          n->NextCell = &a;
          if (n->Open)
            FQueue.Remove(n);
          else
            n->Open = true;
          n->Cost = c;
          n->CostPlus = cPlus;
          n->BadSteps = bad;
          n->Pins = a.Pins;
          // A branch that leaves the shared track keeps only its first pin.
          if (n->Pins[0] && n->Pins[1] && !Match(n->Pins, n->DirectionPins[d])) n->Pins[1] = nullptr;
          if (run == rEstimate)
            FQueue.Add(n, int32_t(std::min<int64_t>(int64_t(bad) + left.BadSteps, INT32_MAX)),
                       c + std::min(left.Cost, TPFBound::Far));
          else
            FQueue.Add(n);
          // Its neighbours are looked at when it is taken: fetch them meanwhile.
          for (TPFCell* next : n->Neighbors)
            if (next) {
              __builtin_prefetch(next);
              __builtin_prefetch(reinterpret_cast<const char*>(next) + 64);
              __builtin_prefetch(reinterpret_cast<const char*>(next) + 128);
              __builtin_prefetch(reinterpret_cast<const char*>(next) + 192);
            }
        }
      }
    }
    FQueue.Clear();
    if (GetCanceled()) break;
    if (run == rEstimate) {
      if (skipBounded) continue;
      if (!found) break;  // no path at all: the bound says so exactly
      limit = TLimit{goal.BadSteps, goal.Cost};
      continue;
    }
    if (!leftOut) break;
    if (found && (goal.BadSteps < limit.BadSteps || (goal.BadSteps == limit.BadSteps && goal.Cost <= limit.Cost)))
      break;
  }
  if (GetCanceled() || !found) return false;
  goal.BadSteps += goalOffset;  // the goal's own step, as every path has it
  FLastPathCost = TPFPathCost{goal.BadSteps, goal.Cost};


  TGPoints points;
  for (TPFCell* c = &goal; c && c != &begin; c = c->NextCell)
    points.Add(TPFPoint(c->Position.X, c->Position.Y, c->Direction));

  MarkBand(start.Y, start.X, AStartIndent, AStartDirection, APins);
  MarkBand(end.Y, end.X, AEndIndent, AEndDirection, APins);

  points.Insert(0, TPFPoint(int32_t(indentedStart), start.Y, AStartDirection));
  points.Insert(0, TPFPoint(start.X, start.Y, AStartDirection));
  points.Add(TPFPoint(int32_t(indentedEnd), end.Y, AEndDirection));
  points.Add(TPFPoint(end.X, end.Y, AEndDirection));

  TPFCell* previous = nullptr;
  for (int32_t i = 0; i < points.Count(); ++i) {
    TPFPoint& p = points[i];
    TPFCell& c = At(p.X(), p.Y());
    p.SetX(PixelX(p.X()));
    p.SetY(PixelY(p.Y()));
    c.SetDirectionLinkCost(p.Direction());
    if (previous) previous->SetDirectionLinkCost(p.Direction());
    c.DirectionPins[p.Direction()] = APins;
    previous = &c;
  }

  for (int32_t r = points.Count() - 2; r >= 1; --r) {
    const TPFPoint &prev = points[r - 1], &p = points[r], &next = points[r + 1];
    if ((p.X() == prev.X() && p.X() == next.X()) || (p.Y() == prev.Y() && p.Y() == next.Y())) points.Delete(r);
  }

  AOnPathFound(points);
  return true;
}

} // namespace Korvane
