

#include "RZEPathFinder.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <type_traits>

namespace Korvane {

KV_CLASS_IMPL(TPFGrid)

static_assert(sizeof(TPFCell) <= 32, "a grid cell stays within 32 bytes");

namespace {

constexpr int32_t BAND_COST = 0x3FFFFFFF;
constexpr int32_t FRIEND_STEP_COST = STEP_COST / 8;
constexpr int32_t STUB_VERTICAL_COST = 10000;
constexpr int32_t STUB_COST = 1000000;
constexpr TPFLinkPins NO_PINS{};

// The flags of a search's node.
constexpr uint16_t fClosed = 1, fOpen = 2;
constexpr int fDirectionShift = 2;  // two bits: the forward direction of the wire here
constexpr uint16_t fDirection = 3 << fDirectionShift;
constexpr uint16_t fDropped = 16;    // the branch kept only the first of the wire's pins
constexpr uint16_t fTurnAhead = 32;  // CostPlus is Cost and the cell's turn cost
constexpr uint16_t fRingsH = 64;     // the rings around the wire's boxes raise the horizontal outside cost
constexpr uint16_t fRingsV = 128;    // ... the vertical one
constexpr uint16_t fReached = 256;   // a step led here (the previous cell lies against the direction)
constexpr uint16_t fCheapTurn = 512; // a step led here and turning here costs CHANGE_EXISTING_DIRECTION_COST

inline int32_t TurnCost(uint16_t AFlags) {
  return AFlags & fCheapTurn ? CHANGE_EXISTING_DIRECTION_COST : CHANGE_DIRECTION_COST;
}

bool IsHorizontal(int ADirection) { return (ADirection & 1) == 0; }

int32_t ClampTo(int64_t AValue, int32_t ALow, int32_t AHigh) {
  return int32_t(std::clamp<int64_t>(AValue, ALow, AHigh));
}

// The search's own copies, inlined in its inner loops.
inline int Oposite(int ADirection) { return (ADirection + 2) & 3; }

inline bool Match(const TPFLinkPins& APins1, const TPFLinkPins& APins2) {
  return (APins1[0] && (APins1[0] == APins2[0] || APins1[0] == APins2[1])) ||
         (APins1[1] && (APins1[1] == APins2[0] || APins1[1] == APins2[1]));
}

inline TPFDirection DirectionOf(uint16_t AFlags) { return TPFDirection((AFlags & fDirection) >> fDirectionShift); }
inline uint16_t WithDirection(uint16_t AFlags, int ADirection) {
  return uint16_t((AFlags & ~fDirection) | (ADirection << fDirectionShift));
}

} // namespace

TPFDirection OpositeDirection(TPFDirection ADirection) { return TPFDirection(Oposite(ADirection)); }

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

void TPFQueue::PutFirst(const TEntry& AEntry) {
  if (KeyOf(AEntry) < FLast) {
    FLower.push_back(AEntry);
    std::push_heap(FLower.begin(), FLower.end(), TAfter());
    return;
  }
  const size_t level = size_t(uint32_t(AEntry.GoalDistance));
  if (level >= FLevels.size()) {
    FLevels.resize(level + 1);
    FLevelBits.resize(level / 64 + 1);
  }
  FLevels[level].push_back(AEntry);
  FLevelBits[level >> 6] |= uint64_t(1) << (level & 63);
  FLowWord = std::min(FLowWord, level >> 6);
  ++FLevelCount;
}

std::vector<TPFQueue::TEntry>& TPFQueue::FirstLevel() {
  while (!FLevelBits[FLowWord]) ++FLowWord;
  return FLevels[FLowWord * 64 + size_t(__builtin_ctzll(FLevelBits[FLowWord]))];
}

void TPFQueue::PopFirst() {
  if (!FLower.empty()) {
    std::pop_heap(FLower.begin(), FLower.end(), TAfter());
    FLower.pop_back();
    return;
  }
  std::vector<TEntry>& level = FirstLevel();
  level.pop_back();
  --FLevelCount;
  if (level.empty()) {
    const size_t i = size_t(&level - FLevels.data());
    FLevelBits[i >> 6] &= ~(uint64_t(1) << (i & 63));
  }
}

void TPFQueue::Put(const TEntry& AEntry) {
  const TKey key = KeyOf(AEntry);
  if (key <= FLast) {
    PutFirst(AEntry);  // the first bucket: equal to the last key taken, or below it
    return;
  }
  const TKey diff = key ^ FLast;
  const uint64_t high = uint64_t(diff >> 64), low = uint64_t(diff);
  const size_t bit = high ? 64 + size_t(63 - __builtin_clzll(high)) : size_t(63 - __builtin_clzll(low));
  FBuckets[bit + 1].push_back(AEntry);
}

bool TPFQueue::Refill() {
  for (size_t i = 1; i < Buckets; ++i) {
    std::vector<TEntry>& bucket = FBuckets[i];
    if (bucket.empty()) continue;
    // Stale entries are spread with the live ones and dropped when they come
    // first: telling them apart here would read the order of every cell of
    // the bucket, scattered over the grid. A stale key is at least FLast too.
    TKey least = KeyOf(bucket.front());
    for (const TEntry& e : bucket) least = std::min(least, KeyOf(e));
    FLast = least;
    // Every entry goes to a lower bucket: its key agrees with the least one
    // above bit i - 1. Every bucket holds its entries in add order (an add
    // appends the latest; a spread moves entries in their order into buckets
    // that are empty, as every bucket below the least one is), so those of
    // the least key reach the first bucket, empty now, in add order.
    std::vector<TEntry> spread;
    spread.swap(bucket);
    for (const TEntry& e : spread) Put(e);
    spread.clear();
    if (bucket.capacity() < spread.capacity()) bucket.swap(spread);  // keep the larger buffer
    return true;
  }
  return false;
}

void TPFQueue::DropStale() {
  for (;;) {
    while (!FirstEmpty() && Stale(First())) PopFirst();
    if (!FirstEmpty() || !Refill()) return;
  }
}

bool TPFQueue::IsEmpty() {
  DropStale();
  return FirstEmpty();
}

void TPFQueue::Add(uint32_t ACell, int32_t ABadSteps, int64_t ACost, int32_t AGoalDistance) {
  if (!FOrders && ACell >= FOrder.size()) FOrder.resize(size_t(ACell) + 1);
  uint32_t& order = OrderOf(ACell);
  order = FNextOrder++;
  Put(TEntry{ACost, ABadSteps, AGoalDistance, order, ACell});
}

void TPFQueue::Remove(uint32_t ACell) {
  if (FOrders || ACell < FOrder.size()) OrderOf(ACell) = 0;
}

uint32_t TPFQueue::Pop() {
  DropStale();
  if (FirstEmpty()) return None;
  const uint32_t cell = First().Cell;
  PopFirst();
  OrderOf(cell) = 0;
  return cell;
}

void TPFQueue::Clear() {
  // The orders left are those of entries cleared here: no entry can match them.
  for (std::vector<TEntry>& bucket : FBuckets) bucket.clear();
  FLower.clear();
  for (size_t w = 0; w < FLevelBits.size(); ++w)
    for (uint64_t bits = FLevelBits[w]; bits; bits &= bits - 1) FLevels[w * 64 + size_t(__builtin_ctzll(bits))].clear();
  std::fill(FLevelBits.begin(), FLevelBits.end(), 0);
  FLevelCount = FLowWord = 0;
  FLast = 0;
  FNextOrder = 1;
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
  static_assert(std::is_standard_layout_v<TSlot> && offsetof(TSlot, Cell) == 0, "IndexOf finds a cell's slot");
  static_assert(sizeof(TSlot) == 48, "CellCount's figures");
  if (AGrain <= 0) throw EArgumentOutOfRangeException("Grid cells must be at least one pixel");
  FFilterOffset = TPoint{AFilterOffset.X / AGrain, AFilterOffset.Y / AGrain};
  FFullSize.cx = ClampTo(int64_t(AWidth / AGrain) + 2 * int64_t(AExpantion), 0, INT32_MAX);
  FFullSize.cy = ClampTo(int64_t(AHeight / AGrain) + 2 * int64_t(AExpantion), 0, INT32_MAX);
  if (FFullSize.cx == 0 || FFullSize.cy == 0) FFullSize = TSize{};
  FSlots.resize(size_t(FFullSize.cx) * size_t(FFullSize.cy), TSlot{TPFCell{}, TNode{0, 0, 0, 0, 0}});
  if (!FSlots.empty()) FQueue.UseOrders(&FSlots.front().Node.Order, sizeof(TSlot));
}

std::vector<TPFCell> TPFGrid::SaveCells() const {
  std::vector<TPFCell> cells(FSlots.size());
  for (size_t i = 0; i < FSlots.size(); ++i) cells[i] = FSlots[i].Cell;
  return cells;
}

PPFCell TPFGrid::Cell(int32_t AColumn, int32_t ARow) { return Inside(AColumn, ARow) ? &At(AColumn, ARow) : nullptr; }

TPoint TPFGrid::Position(const TPFCell& ACell) const {
  const size_t i = IndexOf(ACell);
  return TPoint{int32_t(i / size_t(FFullSize.cy)), int32_t(i % size_t(FFullSize.cy))};
}

PPFCell TPFGrid::Neighbor(const TPFCell& ACell, TPFDirection ADirection) {
  static constexpr int32_t dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
  const TPoint p = Position(ACell);
  return Cell(p.X + dx[ADirection], p.Y + dy[ADirection]);
}

const TPFLinkPins& TPFGrid::DirectionPins(const TPFCell& ACell, TPFDirection ADirection) const {
  const TTracks* tracks = TracksOf(ACell);
  return tracks ? (*tracks)[ADirection] : NO_PINS;
}

void TPFGrid::MarkTrack(TPFCell& ACell, TPFDirection ADirection, const TPFLinkPins& APins) {
  ACell.SetDirectionLinkCost(ADirection);
  const TPoint p = Position(ACell);
  for (const TObject* pin : APins)
    if (pin) FPinTracks[pin].Include(p.X, p.Y);
  if (!ACell.Tracks) {
    FTracks.push_back(TTracks{});
    ACell.Tracks = uint32_t(FTracks.size());
  }
  FTracks[ACell.Tracks - 1][ADirection] = APins;
}

TPFCellRect TPFGrid::FriendCells(const TPFLinkPins& APins) const {
  TPFCellRect r;
  for (const TObject* pin : APins)
    if (pin)
      if (auto i = FPinTracks.find(pin); i != FPinTracks.end()) r.Include(i->second);
  return r;
}

TPFPinRipple& TPFGrid::RippleOf(TPFCell& ACell) {
  if (!ACell.Ripples) {
    FRipples.push_back(TPFPinRipple{});
    FRippleCells.push_back(uint32_t(IndexOf(ACell)));
    ACell.Ripples = uint32_t(FRipples.size());
  }
  return FRipples[ACell.Ripples - 1];
}

TPFPinRipple TPFGrid::PinRipple(const TPFCell& ACell) const {
  return ACell.Ripples ? FRipples[ACell.Ripples - 1] : TPFPinRipple{};
}

void TPFGrid::SetPinRippleVerticalCost(TPFCell& ACell, const TPFLinkPins& APins, int32_t AValue) {
  TPFPinRipple& r = RippleOf(ACell);
  if (r.VerticalCost < AValue) {
    r.VerticalCost = AValue;
    r.VerticalPins = APins;
  }
}

void TPFGrid::SetPinRippleHorizontalCost(TPFCell& ACell, TPFDirection ADirection, const TPFLinkPins& APins,
                                         int32_t AValue) {
  TPFPinRipple& r = RippleOf(ACell);
  if (r.HorizontalCost < AValue) {
    r.HorizontalCost = AValue;
    r.HorizontalPins = APins;
    r.HorizontalDirection = ADirection;
  }
}

int32_t TPFGrid::GetCost(const TPFCell& ACell, TPFDirection ADirection, const TPFLinkPins& APins,
                         bool& AIsOverExistingPath, bool AIgnoreExistingPath) const {
  if (!AIgnoreExistingPath)
    if (const TTracks* tracks = TracksOf(ACell))
      for (int d = dLeft; d <= dDown; ++d)
        if (Oposite(ADirection) != d && Match(APins, (*tracks)[d])) {
          AIsOverExistingPath = true;
          return OVER_ESTABLISHED_LINK_COST;
        }
  AIsOverExistingPath = false;
  const TPFPinRipple r = PinRipple(ACell);
  if (IsHorizontal(ADirection)) {
    if (!r.HorizontalPins[0] || r.HorizontalDirection == ADirection || Match(APins, r.HorizontalPins))
      return ACell.HorizontalCost;
    return std::max(r.HorizontalCost, ACell.HorizontalCost);
  }
  if (!r.VerticalPins[0] || Match(APins, r.VerticalPins)) return ACell.VerticalCost;
  return std::max(r.VerticalCost, ACell.VerticalCost);
}

bool TPFGrid::GetIsUsedDir(const TPFCell& ACell, TPFDirection ADirection, const TPFLinkPins& APins) const {
  if (ACell.IsMasterFilter || ACell.IsPin) return true;
  const TPFLinkPins& pins = DirectionPins(ACell, ADirection);
  for (TObject* pin : pins)
    if (pin && (pin == APins[0] || pin == APins[1])) return false;
  return pins[0] || pins[1];
}

bool TPFGrid::GetIsUsed(const TPFCell& ACell, const TPFLinkPins& APins) const {
  if (ACell.IsMasterFilter || ACell.IsPin) return true;
  for (int d = dLeft; d <= dDown; ++d)
    if (GetIsUsedDir(ACell, TPFDirection(d), APins)) return true;
  return false;
}

int32_t TPFGrid::GetChangeDirectionCost(const TPFCell& ACell, const TPFLinkPins& APins) const {
  if (ACell.IsVUsedLocation && ACell.IsHUsedLocation && (APins[0] || APins[1]))
    if (const TTracks* tracks = TracksOf(ACell))
      for (const TPFLinkPins& pins : *tracks)
        if (Match(APins, pins)) return CHANGE_EXISTING_DIRECTION_COST;
  return CHANGE_DIRECTION_COST;
}

TPFSearchState TPFGrid::SearchState(const TPFCell& ACell) const {
  TPFSearchState s;
  const size_t i = IndexOf(ACell);
  const TNode& n = NodeAt(i);
  if (n.Stamp != FSearch || FSearch == 0) return s;
  s.Reached = true;
  s.Open = n.Flags & fOpen;
  s.Closed = n.Flags & fClosed;
  s.Direction = DirectionOf(n.Flags);
  s.BadSteps = n.BadSteps;
  s.Cost = n.Cost;
  // As the search saw it: the path it found may have changed it since.
  s.ChangeDirectionCost = n.Flags & fReached ? TurnCost(n.Flags) : GetChangeDirectionCost(ACell, FSearchPins);
  s.CostPlus = n.Cost + (n.Flags & fTurnAhead ? s.ChangeDirectionCost : 0);
  if (n.Flags & fReached) {
    // The previous cell lies against the wire's direction.
    static constexpr int32_t dx[4] = {-1, 0, 1, 0}, dy[4] = {0, -1, 0, 1};
    const TPoint p = Position(ACell);
    s.NextCell = const_cast<TPFGrid*>(this)->Cell(p.X + dx[s.Direction], p.Y + dy[s.Direction]);
  }
  return s;
}

TPFCellRect TPFGrid::BoxCells(int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight) const {
  const int32_t columns = FFullSize.cx, rows = FFullSize.cy;
  if (columns == 0) return {};
  // Cell of an already divided value, clipped to the grid.
  auto cellX = [&](int64_t v) { return ClampTo(v + FExpantion - 1 - FFilterOffset.X, 0, columns - 1); };
  auto cellY = [&](int64_t v) { return ClampTo(v + FExpantion - 1 - FFilterOffset.Y, 0, rows - 1); };
  const int32_t top = cellY(std::max(0, AY / FGrain));
  const int32_t bottom = cellY(std::min<int64_t>(rows - 1, (int64_t(AY) + AHeight + FGrain - 1) / FGrain));
  const int32_t left = cellX(std::max(0, AX / FGrain));
  const int32_t right = cellX(std::min<int64_t>(columns - 1, (int64_t(AX) + AWidth + FGrain - 1) / FGrain));
  if (left > right || top > bottom) return {};
  return TPFCellRect{left, top, right, bottom};
}

TPFCellRect TPFGrid::FilterCells(int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight) const {
  // The rings: FILTER_RIPLE_MAX div FILTER_RIPLE_STEP of them, the first on the box's edge.
  constexpr int32_t rings = (FILTER_RIPLE_MAX + FILTER_RIPLE_STEP - 1) / FILTER_RIPLE_STEP - 1;
  const TPFCellRect box = BoxCells(AX, AY, AWidth, AHeight);
  if (box.IsEmpty()) return box;
  return TPFCellRect{std::max(0, box.Left - rings), std::max(0, box.Top - rings),
                     std::min(FFullSize.cx - 1, box.Right + rings), std::min(FFullSize.cy - 1, box.Bottom + rings)};
}

void TPFGrid::AddFilter(int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight, const TPFCellRect* AClip) {
  const int32_t columns = FFullSize.cx, rows = FFullSize.cy;
  const TPFCellRect box = BoxCells(AX, AY, AWidth, AHeight);
  if (box.IsEmpty()) return;
  const int32_t left = box.Left, right = box.Right, top = box.Top, bottom = box.Bottom;
  const TPFCellRect all{0, 0, columns - 1, rows - 1};
  const TPFCellRect& clip = AClip ? *AClip : all;
  auto in = [&](int32_t x, int32_t y) { return x >= clip.Left && x <= clip.Right && y >= clip.Top && y <= clip.Bottom; };

  for (int32_t j = 0, v = FILTER_RIPLE_MAX; v > 0; ++j, v -= FILTER_RIPLE_STEP) {
    const int32_t fromColumn = std::max(0, left - j), toColumn = std::min(columns - 1, right + j);
    const int32_t fromRow = std::max(0, top - j), toRow = std::min(rows - 1, bottom + j);
    if (top - j >= 0)
      for (int32_t x = fromColumn; x <= toColumn; ++x)
        if (in(x, top - j)) At(x, top - j).SetToBiggerHorizontalCost(v);
    if (bottom + j < rows)
      for (int32_t x = fromColumn; x <= toColumn; ++x)
        if (in(x, bottom + j)) At(x, bottom + j).SetToBiggerHorizontalCost(v);
    if (left - j >= 0)
      for (int32_t y = fromRow; y <= toRow; ++y)
        if (in(left - j, y)) At(left - j, y).SetToBiggerVerticalCost(v);
    if (right + j < columns)
      for (int32_t y = fromRow; y <= toRow; ++y)
        if (in(right + j, y)) At(right + j, y).SetToBiggerVerticalCost(v);
  }
  for (int32_t x = std::max(left, clip.Left); x <= std::min(right, clip.Right); ++x)
    for (int32_t y = std::max(top, clip.Top); y <= std::min(bottom, clip.Bottom); ++y) At(x, y).SetToFilterCost();
}

void TPFGrid::ClearCells(const TPFCellRect& ACells) {
  for (int32_t x = std::max(0, ACells.Left); x <= std::min(FFullSize.cx - 1, ACells.Right); ++x)
    for (int32_t y = std::max(0, ACells.Top); y <= std::min(FFullSize.cy - 1, ACells.Bottom); ++y) At(x, y) = TPFCell{};
}

void TPFGrid::RestoreCells(const std::vector<TPFCell>& ACells) {
  if (ACells.size() != FSlots.size()) throw EArgumentOutOfRangeException("Saved cells of another grid");
  for (size_t i = 0; i < FSlots.size(); ++i) FSlots[i].Cell = ACells[i];
  FTracks.clear();
  FPinTracks.clear();
  FRipples.clear();
  FRippleCells.clear();
  FTrace = TPFTrace{};
  FCanceled.store(false, std::memory_order_relaxed);
}

TPFCellRect TPFGrid::PinCells(bool AIsLeftSide, int32_t AX, int32_t AY, int32_t AIndent, int32_t AFilterTop,
                              int32_t AFilterHeigth) const {
  const int32_t x = CellX(AX), y = CellY(AY);
  if (!Inside(x, y)) return {};
  // The ripple in front (at most RIPLE_MAX div RIPLE_STEP + 1 cells), the stub band and its end's column.
  const int32_t reach = (AIsLeftSide ? LEFT_PIN_RIPLE_MAX / LEFT_PIN_RIPLE_STEP : RIGHT_PIN_RIPLE_MAX / RIGHT_PIN_RIPLE_STEP) + 1;
  TPFCellRect r{x, y, x, y};
  r.Include(ClampTo(int64_t(x) + (AIsLeftSide ? -reach : reach), 0, FFullSize.cx - 1), y);
  const int32_t s = ClampTo(int64_t(x) + AIndent, 0, FFullSize.cx - 1);
  const int64_t ft = CellY(AFilterTop), fh = AFilterHeigth / FGrain;
  r.Include(s, ClampTo(ft - 1, 0, FFullSize.cy - 1));
  r.Include(s, ClampTo(ft + fh + 1, 0, FFullSize.cy - 1));
  return r;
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
    SetPinRippleVerticalCost(*c, APins, v);
  }

  // The stub band.
  const TPFDirection exempt = AIndent > 0 ? dLeft : dRight;
  const int32_t from = ClampTo(int64_t(x) + std::min(0, AIndent), 0, columns - 1);
  const int32_t to = ClampTo(int64_t(x) + std::max(0, AIndent), 0, columns - 1);
  for (int32_t c = from; c <= to; ++c) {
    SetPinRippleVerticalCost(At(c, y), APins, STUB_VERTICAL_COST);
    SetPinRippleHorizontalCost(At(c, y), exempt, APins, STUB_COST);
  }

  // The stub end and the column it turns in.
  const int64_t s = int64_t(x) + AIndent;
  if (s < 0 || s >= columns) return;
  TPFCell& end = At(int32_t(s), y);
  SetPinRippleHorizontalCost(end, dLeft, APins, STUB_COST);
  SetPinRippleHorizontalCost(end, dRight, APins, STUB_COST);
  end.IsPin = true;
  const int32_t fromRow = ClampTo(ft - 1, 0, rows - 1), toRow = ClampTo(ft + fh + 1, 0, rows - 1);
  if (ft + fh + 1 < 0 || ft - 1 >= rows) return;
  for (int32_t r = fromRow; r <= toRow; ++r) SetPinRippleVerticalCost(At(int32_t(s), r), APins, STUB_COST);
}

void TPFGrid::ResetMasterCells() {
  // Every cell AddPin changed has a ripple entry (a stub end gets its ripple before it is marked).
  for (uint32_t i : FRippleCells) {
    CellAt(i).Ripples = 0;
    CellAt(i).IsPin = false;
  }
  FRipples.clear();
  FRippleCells.clear();
}

void TPFGrid::StartSearch(const TPFLinkPins& APins, const TPoint& AGoal) {
  FQueue.Clear();
  if (++FSearch == 0) {  // the stamp wrapped: no node may look fresh
    for (TSlot& s : FSlots) s.Node.Stamp = 0;
    FSearch = 1;
  }
  FSearchPins = APins;
  FSearchGoal = AGoal;
}

// GetCost(ADirection, pins, ..., true) and the rings of this search: the cost
// of moving through the cell off the track of a wire of the search's pins.
inline int32_t TPFGrid::OutsideCost(const TPFCell& ACell, uint16_t AFlags, int ADirection) const {
  int32_t v;
  if (IsHorizontal(ADirection)) {
    v = ACell.HorizontalCost;
    if (ACell.Ripples) {
      const TPFPinRipple& r = FRipples[ACell.Ripples - 1];
      if (r.HorizontalPins[0] && r.HorizontalDirection != ADirection && !Match(FSearchPins, r.HorizontalPins))
        v = std::max(r.HorizontalCost, v);
    }
    if (AFlags & fRingsH) v = std::max(v, FILTER_DISTANCER_COST);
  } else {
    v = ACell.VerticalCost;
    if (ACell.Ripples) {
      const TPFPinRipple& r = FRipples[ACell.Ripples - 1];
      if (r.VerticalPins[0] && !Match(FSearchPins, r.VerticalPins)) v = std::max(r.VerticalCost, v);
    }
    if (AFlags & fRingsV) v = std::max(v, FILTER_DISTANCER_COST);
  }
  return v;
}

// GetCost(ADirection, pins, ..., false): on the track of a wire of the
// search's pins (not coming head-on) 10, else the cost without the rings.
inline int32_t TPFGrid::FriendCost(const TPFCell& ACell, int ADirection) const {
  if (const TTracks* tracks = TracksOf(ACell))
    for (int k = dLeft; k <= dDown; ++k)
      if (k != Oposite(ADirection) && Match(FSearchPins, (*tracks)[k])) return OVER_ESTABLISHED_LINK_COST;
  return OutsideCost(ACell, 0, ADirection);
}

// Entering the cell in ADirection is a bad step: for lOutside when a box, a
// pin end or any wire passing that way; for lFriend when GetIsUsedDir of the
// search's pins holds for the direction or its opposite.
inline bool TPFGrid::InUse(const TPFCell& ACell, int ADirection, TPFLocation ALocation) const {
  if (ACell.IsMasterFilter || ACell.IsPin) return true;
  const TTracks* tracks = TracksOf(ACell);
  if (!tracks) return false;
  auto taken = [&](int d) { return (*tracks)[d][0] || (*tracks)[d][1]; };
  if (ALocation == lOutside) return taken(ADirection);
  for (int d : {ADirection, Oposite(ADirection)})
    if (taken(d) && !Match(FSearchPins, (*tracks)[d])) return true;
  return false;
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
        for (int32_t x = fromColumn; x <= toColumn; ++x) Fresh(IndexOf(x, int32_t(row))).Flags |= fRingsH;
    for (int64_t column : {ACells.Left - r, ACells.Right + r})
      if (column > 0 && column < columns)
        for (int32_t y = fromRow; y <= toRow; ++y) Fresh(IndexOf(int32_t(column), y)).Flags |= fRingsV;
  }
}

TPFBound::TLeft TPFBound::Beyond(int32_t AX, int32_t AY, int32_t AGoalDistance) const {
  if (FFrontier.BadSteps >= FarSteps) return TLeft{FarSteps, Far};  // the backward search took every cell it could
  const auto away = [AX, AY](const TPFCellRect& ACells, int32_t AGrow) {
    return int64_t(std::max({0, ACells.Left - AGrow - AX, AX - ACells.Right - AGrow})) +
           std::max({0, ACells.Top - AGrow - AY, AY - ACells.Bottom - AGrow});
  };
  // A path enters the taken cells from a cell next to them, at least s steps
  // away; those of its steps that enter cells off every track of the wire's
  // pins cost STEP_COST at least.
  const int64_t s = away(FTaken, 1);
  const int64_t dear = FFriends.IsEmpty() ? s : std::clamp<int64_t>(away(FFriends, 0) - 1, 0, s);
  return TLeft{FFrontier.BadSteps, std::max(FRIEND_STEP_COST * int64_t(AGoalDistance),
                                            FFrontier.LexCost + FRIEND_STEP_COST * s + (STEP_COST - FRIEND_STEP_COST) * dear)};
}

void TPFGrid::MakeBound(size_t AGoal, bool AGoalStepFree, int32_t ABudget, bool AGoOn) {
  TPFBound& b = FBound;
  using TItem = TBoundItem;
  const auto after = [](const TItem& A, const TItem& B) { return A.Key != B.Key ? A.Key > B.Key : A.Cell > B.Cell; };
  std::vector<TItem>& heap = FBoundHeap;
  if (!AGoOn) {
    if (b.FNodes.size() != FSlots.size()) {
      b.FNodes.assign(FSlots.size(), TPFBound::Unknown);
      b.FTouched.clear();
    }
    for (uint32_t c : b.FTouched) b.FNodes[c] = TPFBound::Unknown;
    b.FTouched.clear();
    b.FRows = FFullSize.cy;
    b.FTaken = TPFCellRect{};
    b.FCount = 0;
    heap.clear();
    b.FTouched.push_back(uint32_t(AGoal));
    b.FNodes[AGoal] = TPFBound::Pack(0, 0) | TPFBound::Untaken;
    heap.push_back({TPFBound::Pack(0, 0), AGoal});
  }
  b.FFrontier = TPFBound::TLeft{TPFBound::FarSteps, TPFBound::Far};
  const int32_t rows = FFullSize.cy;
  const TPFLinkPins firstPin{FSearchPins[0], nullptr};
  const bool canDrop = FSearchPins[0] && FSearchPins[1];
  // Backwards from the goal, by bad steps, then cost, until ABudget cells are
  // taken; the first cell not taken stays queued for a larger budget.
  static constexpr ptrdiff_t dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};  // the neighbour in direction d
  while (!heap.empty()) {
    const TItem v = heap.front();
    const size_t Y = v.Cell;
    uint64_t& now = b.FNodes[Y];
    if (now == (v.Key | TPFBound::Untaken) && b.FCount == ABudget) {
      b.FFrontier = TPFBound::Unpack(v.Key);
      break;
    }
    std::pop_heap(heap.begin(), heap.end(), after);
    heap.pop_back();
    if (now != (v.Key | TPFBound::Untaken)) continue;  // taken, or a dearer entry
    now = v.Key;
    ++b.FCount;
    const TPFBound::TLeft left = TPFBound::Unpack(v.Key);
    const int32_t yx = int32_t(Y / size_t(rows)), yy = int32_t(Y % size_t(rows));
    b.FTaken.Include(yx, yy);
    const TPFCell& y = CellAt(Y);
    // Queued by a bound made for an earlier search of this goal, Y may not be this search's yet.
    const uint16_t yFlags = Fresh(Y).Flags;
    const TTracks* tracks = TracksOf(y);
    const bool free = Y == AGoal && AGoalStepFree;
    for (int d = dLeft; d <= dDown; ++d) {
      const int32_t xx = int32_t(yx - dx[d]), xy = int32_t(yy - dy[d]);  // the cell X whose neighbour in direction d is Y
      if (!Inside(xx, xy)) continue;
      const size_t X = IndexOf(xx, xy);
      uint64_t& old = b.FNodes[X];
      if (!(old & TPFBound::Untaken) || (Fresh(X).Flags & fClosed)) continue;  // taken or closed
      // The step runs on the track of the branch's pins (both, or the first
      // only) when Y has one not coming head-on: a branch with both takes it
      // there, one with the first only where the first's is.
      bool friendBoth = false, friendFirst = false;
      if (tracks)
        for (int k = dLeft; k <= dDown; ++k)
          if (k != Oposite(d)) {
            friendBoth = friendBoth || Match(FSearchPins, (*tracks)[k]);
            friendFirst = friendFirst || Match(firstPin, (*tracks)[k]);
          }
      if (!canDrop) friendFirst = friendBoth;
      const TPFCell& x = CellAt(X);
      uint64_t key = TPFBound::Unknown;
      if (friendBoth)
        key = TPFBound::Pack(left.BadSteps + (!free && InUse(y, d, lFriend) ? 1 : 0),
                             left.LexCost + FriendCost(x, d) + FriendCost(y, d) + FRIEND_STEP_COST);
      if (!friendFirst)
        key = std::min(key, TPFBound::Pack(left.BadSteps + (!free && InUse(y, d, lOutside) ? 1 : 0),
                                           left.LexCost + OutsideCost(x, NodeAt(X).Flags, d) +
                                               OutsideCost(y, yFlags, d) + STEP_COST));
      if ((key | TPFBound::Untaken) < old) {
        if (old == TPFBound::Unknown) b.FTouched.push_back(uint32_t(X));
        old = key | TPFBound::Untaken;
        heap.push_back({key, X});
        std::push_heap(heap.begin(), heap.end(), after);
      }
    }
  }
}

// The cells between a pin and its stub end: closed to the search, then (after
// a found path) marked as the wire's own.
void TPFGrid::MarkBand(int32_t ARow, int32_t AFrom, int32_t AIndent, TPFDirection ADirection, const TPFLinkPins& APins) {
  const int32_t from = ClampTo(int64_t(AFrom) + std::min(0, AIndent), 0, FFullSize.cx - 1);
  const int32_t to = ClampTo(int64_t(AFrom) + std::max(0, AIndent), 0, FFullSize.cx - 1);
  for (int32_t x = from; x <= to; ++x) MarkTrack(At(x, ARow), ADirection, APins);
}

bool TPFGrid::FindPath(const TPoint& AStart, const TPoint& AEnd, TPFDirection AStartDirection,
                       TPFDirection AEndDirection, int32_t AStartIndent, int32_t AEndIndent, const TPFLinkPins& APins,
                       const TRect& AStartFilterRect, const TRect& AEndFilterRect,
                       const TPFPathFoundEvent& AOnPathFound) {
  if (GetCanceled()) return false;
  FTrace.Found = false;
  FTrace.Reads = FTrace.Writes = TPFCellRect{};
  FTrace.Friends = FBound.FFriends = FriendCells(APins);
  FTrace.Cells.clear();
  FTrace.TileRows = (FFullSize.cy + TPFTrace::TileSize - 1) >> TPFTrace::TileShift;
  const size_t tiles = size_t((FFullSize.cx + TPFTrace::TileSize - 1) >> TPFTrace::TileShift) * size_t(FTrace.TileRows);
  FTrace.ReadTiles.assign((tiles + 63) / 64, 0);
  const TPoint start{CellX(AStart.X), CellY(AStart.Y)};
  const TPoint end{CellX(AEnd.X), CellY(AEnd.Y)};
  const int64_t indentedStart = int64_t(start.X) + AStartIndent, indentedEnd = int64_t(end.X) + AEndIndent;
  if (!Inside(start.X, start.Y) || !Inside(end.X, end.Y) || indentedStart < 0 || indentedStart >= FFullSize.cx ||
      indentedEnd < 0 || indentedEnd >= FFullSize.cx)
    return false;  // an end outside the grid: the wire is skipped

  const TPoint goalCell{int32_t(indentedStart), start.Y};
  const TPoint beginCell{int32_t(indentedEnd), end.Y};
  auto toCells = [this](const TRect& r) {
    return TRect{CellX(r.Left), CellY(r.Top), CellX(r.Right), CellY(r.Bottom)};
  };
  auto closeBand = [this](const TPoint& APin, int32_t AIndent, TPFDirection ADirection) {
    const int32_t from = ClampTo(int64_t(APin.X) + std::min(0, AIndent), 0, FFullSize.cx - 1);
    const int32_t to = ClampTo(int64_t(APin.X) + std::max(0, AIndent), 0, FFullSize.cx - 1);
    for (int32_t x = from; x <= to; ++x) {
      TNode& n = Fresh(IndexOf(x, APin.Y));
      n.Cost = BAND_COST;
      n.Flags = uint16_t(WithDirection(n.Flags, ADirection) & ~fTurnAhead) | fClosed;
    }
  };
  const size_t goal = IndexOf(goalCell.X, goalCell.Y);
  const size_t begin = IndexOf(beginCell.X, beginCell.Y);
  const int32_t rows = FFullSize.cy, columns = FFullSize.cx;

  // The search takes the cells in the order of their keys (bad steps, then
  // cost), and only cells whose key is below the goal's shape the path. A
  // bound from below of what is left from a cell to the goal (TPFBound) lets
  // a bounded search leave out every branch that cannot come back under a
  // limit: more bad steps than the limit's, or as many and a cost above the
  // limit's plus a margin that covers the turns CostPlus anticipates. When the
  // goal it takes lies within the limit, its path and cost are those of the
  // search that takes every cell (whatever the limit: the bound falls along a
  // branch by no more than its steps cost, so a branch left out closes no cell
  // to a branch kept). The limit comes from a first search that takes its
  // cells by key plus bound (quick, but its path may differ, even be cheaper
  // than the one kept to); when the bounded search ends beyond it, it runs
  // again bounded by its own goal, then unbounded.
  struct TLimit {
    int32_t BadSteps;
    int64_t Cost;
  };
  constexpr int64_t Margin = 8 * int64_t(CHANGE_DIRECTION_COST);
  // A first search that gives up is tried again with the next larger bound.
  constexpr int rEstimates = int(TPFBound::Budgets.size()), rBounded = rEstimates, rUnbounded = rEstimates + 1;
  TLimit limit{INT32_MAX, 0};
  int32_t goalOffset = 0;
  bool found = false, skipBounded = false, boundMade = false;
  int boundedAgain = 2;
  // A first search gives up past this many cells (a share of the grid at
  // most): its goal lies behind costs its bound does not see, and the bounded
  // search would take about as many. The smaller bounds give up sooner: a
  // search that goes far past its goal's distance there is cheaper to start
  // again with a larger bound than to finish.
  // The largest bound's first search may take eight times the bound's cells:
  // a goal behind a crowd of dear cells draws a search that far around it.
  constexpr std::array<int, TPFBound::Budgets.size()> EstimateBudgetShift{4, 2, 0, 0};
  const int64_t span = int64_t(std::abs(goalCell.X - beginCell.X)) + std::abs(goalCell.Y - beginCell.Y) +
                       TPFBound::Radius;
  const int64_t estimateBudget = std::min<int64_t>(16 * span * span, int64_t(FSlots.size()) / 8);
  std::array<int64_t, TPFBound::Budgets.size()> estimateBudgets{};
  for (size_t i = 0; i < estimateBudgets.size(); ++i) estimateBudgets[i] = estimateBudget >> EstimateBudgetShift[i];
  estimateBudgets.back() = std::min<int64_t>(std::max<int64_t>(estimateBudget, 8 * int64_t(TPFBound::Budgets.back())),
                                             int64_t(FSlots.size()) / 8);
  // On a small grid taking every cell costs less than bounding the search.
  constexpr size_t SmallGrid = 32 * size_t(2 * TPFBound::Radius + 1) * size_t(2 * TPFBound::Radius + 1);
  const bool small = FExhaustive || FSlots.size() <= SmallGrid;
  const TPFLinkPins firstPin{APins[0], nullptr};
  const bool canDrop = APins[0] && APins[1];
  // The index step to the neighbour in direction d (the border is checked apart).
  const ptrdiff_t stepOf[4] = {rows, 1, -ptrdiff_t(rows), -1};
  for (int run = 0; run <= rUnbounded; ++run) {
    if (run != rUnbounded && (small || (run == rBounded && skipBounded))) continue;
    if (run > 0 && run < rEstimates) {
      // A bound of more than an eighth of the grid costs more than it spares.
      if (!skipBounded || int64_t(TPFBound::Budgets[size_t(run)]) * 8 > int64_t(FSlots.size())) continue;
      skipBounded = false;
    }
    const bool estimate = run < rEstimates;
    StartSearch(APins, goalCell);
    AddDistancer(toCells(AStartFilterRect), AStartIndent);
    AddDistancer(toCells(AEndFilterRect), AEndIndent);
    closeBand(start, AStartIndent, AStartDirection);
    closeBand(end, AEndIndent, AEndDirection);
    for (size_t c : {goal, begin}) {
      TNode& n = Fresh(c);
      n.Flags &= uint16_t(~(fClosed | fTurnAhead));
      n.Cost = 0;
    }
    // Every path enters the goal exactly once and the search never leaves it.
    // When entering it is a bad step from every side (a pin end, a box) or from
    // none, that step adds the same to every path: leaving it out changes no
    // choice between paths, and the goal is taken as soon as it is the best cell
    // of its own bad-step count instead of after every cell with that count.
    bool goalStepUniform = true;
    const bool goalStepBad = InUse(CellAt(goal), dLeft, lFriend);
    for (int d = dLeft; d <= dDown; ++d)
      for (TPFLocation l : {lFriend, lOutside}) goalStepUniform = goalStepUniform && InUse(CellAt(goal), d, l) == goalStepBad;
    goalOffset = goalStepUniform && goalStepBad ? 1 : 0;
    if (estimate) {
      // Every first search bounds the same goal, the same way: a larger
      // budget goes on from the cells the last one took.
      MakeBound(goal, goalOffset != 0, TPFBound::Budgets[size_t(run)], boundMade);
      boundMade = true;
    }

    {
      TNode& b = Fresh(begin);
      b.Flags = uint16_t((b.Flags & ~fDropped) | fClosed | fOpen);
      FQueue.Add(uint32_t(begin), b.BadSteps, b.Cost, std::abs(goalCell.X - beginCell.X) + std::abs(goalCell.Y - beginCell.Y));
    }

    const bool bounded = run == rBounded;
    const int32_t limitBad = limit.BadSteps;
    const int64_t limitCost = limit.Cost + Margin;
    bool leftOut = false;  // some branch was left out
    int64_t taken = 0;
    found = false;
    while (!FQueue.IsEmpty()) {
      if (GetCanceled()) break;
      const size_t ai = FQueue.Pop();
      if (estimate && ++taken > estimateBudgets[size_t(run)]) {
        skipBounded = true;
        break;
      }
      if (ai == goal) {
        found = true;
        break;
      }
      TNode& a = NodeAt(ai);
      const TPFCell& ac = CellAt(ai);
      a.Flags = uint16_t((a.Flags & ~fOpen) | fClosed);
      const int32_t ax = int32_t(ai / size_t(rows)), ay = int32_t(ai - size_t(ax) * size_t(rows));
      const bool border[4] = {ax + 1 >= columns, ay + 1 >= rows, ax == 0, ay == 0};
      const TPFLinkPins& aPins = a.Flags & fDropped ? firstPin : APins;
      const int aDirection = DirectionOf(a.Flags);
      for (int d = dLeft; d <= dDown; ++d) {
        if (border[d]) continue;
        const size_t ni = size_t(ptrdiff_t(ai) + stepOf[d]);
        TNode& n = Fresh(ni);
        if (n.Flags & fClosed) continue;
        const TPFCell& nc = CellAt(ni);
        const TTracks* nTracks = TracksOf(nc);
        TPFLocation l = lOutside;
        if (nTracks)
          for (int k = dLeft; k <= dDown; ++k)
            if (k != Oposite(d) && Match(aPins, (*nTracks)[k])) {
              l = lFriend;
              break;
            }
        int64_t c = a.Cost;
        if (l == lFriend)
          c += int64_t(FriendCost(ac, d)) + FriendCost(nc, d) + FRIEND_STEP_COST;
        else
          c += int64_t(OutsideCost(ac, a.Flags, d)) + OutsideCost(nc, n.Flags, d) + STEP_COST;
        const int32_t nx = ax + (d == dLeft) - (d == dRight), ny = ay + (d == dUp) - (d == dDown);
        const bool turn = aDirection != d;
        // The wire will have to turn here.
        const bool turnAhead = !turn && (IsHorizontal(d) ? nx == goalCell.X : ny == goalCell.Y);
        const int32_t turnCost = n.Flags & fReached ? TurnCost(n.Flags) : GetChangeDirectionCost(nc, APins);
        if (turn) c += turnCost;
        const int64_t cPlus = c + (turnAhead ? turnCost : 0);
        const int32_t bad = a.BadSteps + (InUse(nc, d, l) && (ni != goal || !goalOffset) ? 1 : 0);
        const int32_t goalDistance = std::abs(goalCell.X - nx) + std::abs(goalCell.Y - ny);
        TPFBound::TLeft left{};
        if (run != rUnbounded) {
          left = FBound.Left(nx, ny, goalDistance);
          if (bounded && (bad + int64_t(left.BadSteps) > limitBad ||
                          (bad + int64_t(left.BadSteps) == limitBad && c + left.LexCost > limitCost))) {
            leftOut = true;
            continue;
          }
        }
        const bool open = n.Flags & fOpen;
        if (!open || bad < n.BadSteps ||
            (bad == n.BadSteps && cPlus < n.Cost + (n.Flags & fTurnAhead ? turnCost : 0))) {
          if (open) FQueue.Remove(uint32_t(ni));
          // A branch that leaves the shared track keeps only its first pin.
          bool dropped = a.Flags & fDropped;
          if (!dropped && canDrop && !(nTracks && Match(APins, (*nTracks)[d]))) dropped = true;
          n.Flags = uint16_t((WithDirection(n.Flags, d) & ~(fTurnAhead | fDropped | fCheapTurn)) | fOpen | fReached |
                             (turnAhead ? fTurnAhead : 0) | (dropped ? fDropped : 0) |
                             (turnCost == CHANGE_EXISTING_DIRECTION_COST ? fCheapTurn : 0));
          n.Cost = c;
          n.BadSteps = bad;
          if (estimate)
            FQueue.Add(uint32_t(ni), int32_t(std::min<int64_t>(int64_t(bad) + left.BadSteps, INT32_MAX)),
                       c + std::min(left.LexCost, TPFBound::Far), goalDistance);
          else
            FQueue.Add(uint32_t(ni), bad, c, goalDistance);
        }
      }
    }
    FQueue.Clear();
    if (GetCanceled()) break;
    if (estimate) {
      if (skipBounded) continue;
      if (!found) break;  // no path at all: the bound says so exactly
      limit = TLimit{NodeAt(goal).BadSteps, NodeAt(goal).Cost};
      continue;
    }
    if (!leftOut) break;
    const TNode& g = NodeAt(goal);
    if (found && (g.BadSteps < limit.BadSteps || (g.BadSteps == limit.BadSteps && g.Cost <= limit.Cost))) break;
    // The first search found a path cheaper than the one the search in key
    // order keeps to (its cells closed to the other branches): bounded again
    // by the goal this one took.
    if (found && run == rBounded && boundedAgain-- > 0) {
      limit = TLimit{g.BadSteps, g.Cost};
      --run;
    }
  }
  if (GetCanceled() || !found) return false;
  TNode& goalNode = NodeAt(goal);
  goalNode.BadSteps += goalOffset;  // the goal's own step, as every path has it
  FLastPathCost = TPFPathCost{goalNode.BadSteps, goalNode.Cost};

  // Along the steps back from the goal to the begin cell: each cell's
  // previous one lies against its direction.
  FTrace.Found = true;
  FTrace.Cost = FLastPathCost;
  FTrace.Start = start;
  FTrace.End = end;
  FTrace.StartIndent = AStartIndent;
  FTrace.EndIndent = AEndIndent;
  FTrace.StartDirection = AStartDirection;
  FTrace.EndDirection = AEndDirection;
  FTrace.Pins = APins;
  std::vector<TPFTrace::TStep>& cells = FTrace.Cells;
  cells.clear();
  cells.push_back({start.X, start.Y, AStartDirection});
  cells.push_back({int32_t(indentedStart), start.Y, AStartDirection});
  for (size_t i = goal; i != begin;) {
    const TPFDirection d = DirectionOf(NodeAt(i).Flags);
    const int32_t x = int32_t(i / size_t(rows)), y = int32_t(i % size_t(rows));
    cells.push_back({x, y, d});
    if (!(NodeAt(i).Flags & fReached)) break;
    i = size_t(ptrdiff_t(i) - stepOf[d]);
  }
  cells.push_back({int32_t(indentedEnd), end.Y, AEndDirection});
  cells.push_back({end.X, end.Y, AEndDirection});
  for (const TPFTrace::TStep& c : cells) FTrace.Writes.Include(c.X, c.Y);
  for (const auto& [pin, indent] : {std::pair{start, AStartIndent}, std::pair{end, AEndIndent}}) {
    FTrace.Writes.Include(ClampTo(int64_t(pin.X) + std::min(0, indent), 0, FFullSize.cx - 1), pin.Y);
    FTrace.Writes.Include(ClampTo(int64_t(pin.X) + std::max(0, indent), 0, FFullSize.cx - 1), pin.Y);
  }
  MarkAndReport(FTrace, AOnPathFound);
  return true;
}

void TPFGrid::MarkAndReport(const TPFTrace& ATrace, const TPFPathFoundEvent& AOnPathFound) {
  MarkBand(ATrace.Start.Y, ATrace.Start.X, ATrace.StartIndent, ATrace.StartDirection, ATrace.Pins);
  MarkBand(ATrace.End.Y, ATrace.End.X, ATrace.EndIndent, ATrace.EndDirection, ATrace.Pins);
  TGPoints points;
  TPFCell* previous = nullptr;
  for (const TPFTrace::TStep& s : ATrace.Cells) {
    TPFCell& c = At(s.X, s.Y);
    points.Add(TPFPoint(PixelX(s.X), PixelY(s.Y), s.Direction));
    if (previous) previous->SetDirectionLinkCost(s.Direction);
    MarkTrack(c, s.Direction, ATrace.Pins);
    previous = &c;
  }

  for (int32_t r = points.Count() - 2; r >= 1; --r) {
    const TPFPoint &prev = points[r - 1], &p = points[r], &next = points[r + 1];
    if ((p.X() == prev.X() && p.X() == next.X()) || (p.Y() == prev.Y() && p.Y() == next.Y())) points.Delete(r);
  }

  AOnPathFound(points);
}

bool TPFGrid::Replay(const TPFTrace& ATrace, const TPFPathFoundEvent& AOnPathFound) {
  if (GetCanceled() || !ATrace.Found) return false;
  for (const TPFTrace::TStep& s : ATrace.Cells)
    if (!Inside(s.X, s.Y)) throw EArgumentOutOfRangeException("A trace of another grid");
  FLastPathCost = ATrace.Cost;
  MarkAndReport(ATrace, AOnPathFound);
  return true;
}

} // namespace Korvane
