// RZEPathFinder: the orthogonal path finder of the diagram's wires.
//
// A TPFGrid lays cells of AGrain pixels over the drawing, with AExpantion
// border cells on every side. Component boxes (AddFilter) and pin stubs
// (AddPin) are entered as costs; every path FindPath finds is written back, so
// later wires on the same grid avoid running along earlier ones (a million per
// cell, and a bad step in the same direction), cross them at right angles
// (10000) and share the track of wires of the same pin (10 per cell plus 375
// per step, turning on it at 3000 instead of 12000). The search runs from the
// wire's end back to its start, best-first by bad steps (entries into boxes,
// pin ends and cells other wires use), then cost, then distance to the goal;
// of equal keys the cell queued last is taken first, and the search stops when
// it takes the goal. Entering the goal (a pin end, a bad step from every side)
// ends every path once, so a step into it that is bad from every side alike is
// left out of the count: it changes no path and spares the search every cell
// of the goal's bad-step count that is dearer than the goal. Cells whose key
// plus a bound from below of what is left to the goal (TPFBound) exceeds the
// goal's cannot change the path: a first search ordered by key plus bound
// gives a limit, a second one in key order leaves out the branches beyond it
// and, when its goal lies within the limit, finds exactly the path and cost
// of the search that takes every cell; else it runs again with its own goal
// as the limit, and at last a search takes every cell. A
// first search that gives up (its goal lies behind costs its bound does not
// see) is tried again with a larger bound, then larger ones. Pure and
// deterministic: the same calls give the same paths. A search keeps its data
// of a cell beside the cell, stamped with the search's number, so a
// search touches only the cells it reaches and SearchState describes the last
// search only for those; the costs of a step are worked out from the cells as
// the search takes it.
//
// Coordinates: callers pass drawing pixels. A pixel value p is the cell
// p div Grain + Expantion - 1 - Offset (Offset = the origin offset div Grain,
// per axis, division truncating toward zero); a cell g is the pixel
// (g - Expantion + 1 + Offset) * Grain.
//
// Pins are opaque object references (TPFLinkPins: the wire's two pins, either
// may be nil); the finder only compares them.
//
// Outside input is never trusted for indices: a box is clipped to the grid, a
// pin outside the grid enters nothing, and FindPath skips a wire whose start,
// end or indented ends lie outside the grid (it answers false and calls
// nothing). When no path reaches the goal, FindPath answers false, calls
// nothing and leaves the grid as it was apart from the per-search data; the
// caller keeps its temporary curve for that wire.
//
// Each FindPath leaves a trace (LastTrace): the cells its search read, the
// cells its wire marked and how. A search reads nothing outside those cells,
// so on a grid whose cells within them are as they were, the same call finds
// the same path: Replay marks and reports it without searching.
//
// Threads: a grid is used by one thread at a time. Cancel may be called from
// any thread without a lock: the search reads the flag before each step and
// before reporting, and once set it stays set until RestoreCells sets the
// grid up for another run.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "System.h"
#include "System.Types.h"

namespace Korvane {

enum TPFDirection : uint8_t { dLeft, dUp, dRight, dDown };
// Whether a step runs on the track of a wire that shares a pin with the wire
// being routed (lFriend) or not.
enum TPFLocation : uint8_t { lFriend, lOutside };

TPFDirection OpositeDirection(TPFDirection ADirection);
// True for dLeft/dRight and dUp/dDown, in either order.
bool IsOpositeDirection(TPFDirection A, TPFDirection B);

using TPFLinkPins = std::array<TObject*, 2>;
TPFLinkPins MakeLinkPins(TObject* APin1, TObject* APin2);
// Some non-nil pin of APins1 is one of APins2.
bool PinsMatch(const TPFLinkPins& APins1, const TPFLinkPins& APins2);

constexpr int32_t STEP_COST = 3000;  // a step on a friend track costs STEP_COST div 8
constexpr int32_t CHANGE_DIRECTION_COST = 12000;
constexpr int32_t CHANGE_EXISTING_DIRECTION_COST = 3000;
constexpr int32_t OVER_ESTABLISHED_LINK_COST = 10;
constexpr int32_t OVER_LINK_COST = 1000000;
constexpr int32_t CROSSING_LINK_COST = 10000;
constexpr int32_t FILTER_BLOCK_COST = 1000000;
constexpr int32_t FILTER_RIPLE_MAX = 5000;
constexpr int32_t FILTER_RIPLE_STEP = 1000;
constexpr int32_t LEFT_PIN_RIPLE_MAX = 8000;
constexpr int32_t LEFT_PIN_RIPLE_STEP = 400;
constexpr int32_t RIGHT_PIN_RIPLE_MAX = 8000;
constexpr int32_t RIGHT_PIN_RIPLE_STEP = 400;
constexpr int32_t FILTER_DISTANCER_COST = 1500;

// A cell of the grid: what boxes, pins and found wires entered there, for
// the life of the grid (20 bytes). The pins of the wires through the cell and
// the pin ripples, which few cells have, live in tables of the grid that the
// cell indexes (TPFGrid::DirectionPins, TPFGrid::PinRipple); what one search
// knows of a cell is kept beside it (TPFGrid::SearchState).
struct TPFCell {
  // Static costs of moving through the cell; only ever raised during the life of a grid.
  int32_t HorizontalCost = 0;
  int32_t VerticalCost = 0;
  uint32_t Tracks = 0;   // 1 + the index of the cell's wire pins, 0: none
  uint32_t Ripples = 0;  // 1 + the index of the cell's pin ripples, 0: none (cleared by ResetMasterCells)
  bool IsVUsedLocation : 1 = false;  // a found wire runs vertically through the cell
  bool IsHUsedLocation : 1 = false;  // ... horizontally
  bool IsMasterFilter : 1 = false;   // inside a component box
  bool IsPin : 1 = false;            // the end of a pin stub

  void SetToBiggerCost(int32_t AValue);
  void SetToBiggerHorizontalCost(int32_t AValue);
  void SetToBiggerVerticalCost(int32_t AValue);
  void SetToFilterCost();
  void SetDirectionLinkCost(TPFDirection ADirection);
};
using PPFCell = TPFCell*;

// The largest pin ripples entered in a cell and the pins they belong to; the
// horizontal one spares one direction.
struct TPFPinRipple {
  int32_t VerticalCost = 0;
  int32_t HorizontalCost = 0;
  TPFLinkPins VerticalPins{};
  TPFLinkPins HorizontalPins{};
  TPFDirection HorizontalDirection = dLeft;
};

// What the last search knows of a cell.
struct TPFSearchState {
  bool Reached = false;      // the search looked at the cell
  bool Open = false;         // queued and not taken
  bool Closed = false;       // taken, or closed to the search
  TPFDirection Direction = dLeft;  // the forward direction of the wire here
  int32_t BadSteps = 0;
  int64_t Cost = 0;
  int64_t CostPlus = 0;      // Cost and the turn the search expects the wire to make here
  PPFCell NextCell = nullptr;  // one step nearer the wire's end, nil when no step led here
  int32_t ChangeDirectionCost = 0;
};

class TPFPoint {
public:
  TPFPoint(int32_t AX, int32_t AY, TPFDirection ADirection) : FX(AX), FY(AY), FDirection(ADirection) {}
  TPFPoint(const TPFPoint& AOther) = default;
  TPFPoint& operator=(const TPFPoint& AOther) = default;

  int32_t X() const { return FX; }
  void SetX(int32_t AValue) { FX = AValue; }
  int32_t Y() const { return FY; }
  void SetY(int32_t AValue) { FY = AValue; }
  TPFDirection Direction() const { return FDirection; }
  void SetDirection(TPFDirection AValue) { FDirection = AValue; }
  int32_t Cost() const { return FCost; }

private:
  int32_t FX;
  int32_t FY;
  TPFDirection FDirection;
  int32_t FCost = 0;
};

// A list that owns its items (held by value) and can append another's.
template <class T> class TPFObjectList {
public:
  int32_t Count() const { return int32_t(FItems.size()); }
  const T& operator[](int32_t AIndex) const { return FItems.at(size_t(AIndex)); }
  T& operator[](int32_t AIndex) { return FItems.at(size_t(AIndex)); }
  void Add(const T& AItem) { FItems.push_back(AItem); }
  void Insert(int32_t AIndex, const T& AItem) { FItems.insert(FItems.begin() + CheckedIndex(AIndex, 1), AItem); }
  void Delete(int32_t AIndex) { FItems.erase(FItems.begin() + CheckedIndex(AIndex, 0)); }
  void Clear() { FItems.clear(); }
  void Append(const TPFObjectList& AOther) { FItems.insert(FItems.end(), AOther.FItems.begin(), AOther.FItems.end()); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  ptrdiff_t CheckedIndex(int32_t AIndex, int32_t ASlack) const {
    if (AIndex < 0 || AIndex >= Count() + ASlack) throw EArgumentOutOfRangeException("Argument out of range");
    return AIndex;
  }
  std::vector<T> FItems;
};

class TGPoints : public TPFObjectList<TPFPoint> {
public:
  // Least X and Y, greatest X and Y of all points; (0, 0, 0, 0) when empty.
  TRect GetWrappingRectange() const;
};

using TPFPathFoundEvent = TMethodPointer<void(const TGPoints& APoints)>;

// What a found path cost the search: its bad steps, then its cost.
struct TPFPathCost {
  int32_t BadSteps = 0;
  int64_t Cost = 0;
  bool operator==(const TPFPathCost&) const = default;
};

// A rectangle of cells, columns Left..Right and rows Top..Bottom inclusive;
// empty when Left > Right.
struct TPFCellRect {
  int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;
  bool IsEmpty() const { return Left > Right || Top > Bottom; }
  bool Intersects(const TPFCellRect& A) const {
    return !IsEmpty() && !A.IsEmpty() && Left <= A.Right && A.Left <= Right && Top <= A.Bottom && A.Top <= Bottom;
  }
  // Grows to take in cell (AX, AY).
  void Include(int32_t AX, int32_t AY) {
    if (IsEmpty()) {
      *this = TPFCellRect{AX, AY, AX, AY};
      return;
    }
    Left = std::min(Left, AX), Right = std::max(Right, AX), Top = std::min(Top, AY), Bottom = std::max(Bottom, AY);
  }
  void Include(const TPFCellRect& A) {
    if (A.IsEmpty()) return;
    Include(A.Left, A.Top);
    Include(A.Right, A.Bottom);
  }
  bool operator==(const TPFCellRect&) const = default;
};

// What one FindPath read and wrote: the cells its search read (Reads), and,
// when it found a path, the cells its wire marked (Writes), the marking (the
// stub bands and the wire's cells with their forward directions, start to
// end) and the cost.
struct TPFTrace {
  bool Found = false;
  TPFCellRect Reads, Writes;  // Reads: the bounds of ReadTiles
  // The tiles of TileSize x TileSize cells the search read in, a bit each
  // (tile (tx, ty) is bit tx * TileRows + ty).
  static constexpr int32_t TileShift = 3, TileSize = 1 << TileShift;
  std::vector<uint64_t> ReadTiles;
  int32_t TileRows = 0;
  // The search read some cell of ACells (within the grid).
  bool ReadIn(const TPFCellRect& ACells) const {
    if (!Reads.Intersects(ACells)) return false;
    const int32_t l = std::max(ACells.Left, Reads.Left) >> TileShift, r = std::min(ACells.Right, Reads.Right) >> TileShift;
    const int32_t t = std::max(ACells.Top, Reads.Top) >> TileShift, b = std::min(ACells.Bottom, Reads.Bottom) >> TileShift;
    for (int32_t x = l; x <= r; ++x)
      for (int32_t y = t; y <= b; ++y) {
        const size_t i = size_t(x) * size_t(TileRows) + size_t(y);
        if (ReadTiles[i >> 6] >> (i & 63) & 1) return true;
      }
    return false;
  }
  TPFPathCost Cost;
  // The bounds of the cells on the tracks of wires of the same pins when it
  // searched (its bound of what is left to the goal depends on them).
  TPFCellRect Friends;
  TPoint Start, End;  // the pin cells
  int32_t StartIndent = 0, EndIndent = 0;
  TPFDirection StartDirection = dLeft, EndDirection = dLeft;
  TPFLinkPins Pins{};
  struct TStep {
    int32_t X, Y;
    TPFDirection Direction;
    bool operator==(const TStep&) const = default;
  };
  std::vector<TStep> Cells;
  // Marks the same cells the same way.
  bool SameMarks(const TPFTrace& A) const {
    return Found == A.Found && (!Found || (Start == A.Start && End == A.End && StartIndent == A.StartIndent &&
                                           EndIndent == A.EndIndent && StartDirection == A.StartDirection &&
                                           EndDirection == A.EndDirection && Pins == A.Pins && Cells == A.Cells));
  }
};

// The search queue: cells (by index) keyed by bad steps, cost and goal
// distance (none negative); of equal keys the one added last comes first.
// A radix heap on (bad steps, cost): a cell goes into the bucket of the
// highest bit in which its key differs from the last key taken, and the
// least non-empty bucket is spread over the lower ones when the first is
// empty. The first bucket holds the keys not above the last one taken:
// those equal to it in a stack per goal distance (the later add on top),
// those below it (keys that fell) in a heap in the whole order. So the queue
// takes exactly the order of a sorted list with lower-bound insertion
// whatever keys come; a search, whose keys only grow, moves each entry
// through few buckets and takes each in constant time. Remove leaves a stale
// entry that is skipped.
class TPFQueue {
public:
  static constexpr uint32_t None = UINT32_MAX;
  bool IsEmpty();
  void Add(uint32_t ACell, int32_t ABadSteps, int64_t ACost, int32_t AGoalDistance);
  void Remove(uint32_t ACell);
  // The first cell, taken out of the queue; None when it is empty.
  uint32_t Pop();
  // Empties the queue; a search starts with an empty one.
  void Clear();
  // Keeps the order of each cell's live entry at AFirst + cell * AStride
  // bytes instead of in a table of its own (the caller's record of the cell,
  // which a search reads when it takes the cell anyway).
  void UseOrders(uint32_t* AFirst, size_t AStride) {
    FOrders = reinterpret_cast<unsigned char*>(AFirst);
    FStride = AStride;
  }

private:
  struct TEntry {
    int64_t Cost;
    int32_t BadSteps;
    int32_t GoalDistance;
    uint32_t Order;
    uint32_t Cell;
  };
  using TKey = unsigned __int128;
  static TKey KeyOf(const TEntry& AEntry) {
    return (TKey(uint32_t(AEntry.BadSteps)) << 64) | uint64_t(AEntry.Cost);
  }
  // A is taken after B.
  struct TAfter {
    bool operator()(const TEntry& A, const TEntry& B) const {
      if (A.BadSteps != B.BadSteps) return A.BadSteps > B.BadSteps;
      if (A.Cost != B.Cost) return A.Cost > B.Cost;
      if (A.GoalDistance != B.GoalDistance) return A.GoalDistance > B.GoalDistance;
      return A.Order < B.Order;  // of equal keys the later one first
    }
  };
  uint32_t& OrderOf(uint32_t ACell) {
    return FOrders ? *reinterpret_cast<uint32_t*>(FOrders + size_t(ACell) * FStride) : FOrder[ACell];
  }
  bool Stale(const TEntry& AEntry) { return OrderOf(AEntry.Cell) != AEntry.Order; }
  void Put(const TEntry& AEntry);
  // Spreads the least non-empty bucket; false when every bucket is empty.
  bool Refill();
  void DropStale();
  // The first bucket.
  bool FirstEmpty() const { return FLower.empty() && FLevelCount == 0; }
  void PutFirst(const TEntry& AEntry);
  // The first of the first bucket (not empty), and taking it out.
  std::vector<TEntry>& FirstLevel();
  const TEntry& First() { return FLower.empty() ? FirstLevel().back() : FLower.front(); }
  void PopFirst();
  static constexpr size_t Buckets = 129;
  std::array<std::vector<TEntry>, Buckets> FBuckets;  // [0] unused: the first bucket is below
  std::vector<TEntry> FLower;                // keys below FLast, a heap
  std::vector<std::vector<TEntry>> FLevels;  // key FLast, by goal distance, each in add order
  std::vector<uint64_t> FLevelBits;          // the levels not empty
  size_t FLevelCount = 0, FLowWord = 0;      // entries in the levels; no level below word FLowWord
  TKey FLast = 0;  // the key of the last bucket spread
  // Per cell: the order of its live entry (an entry of another order is
  // stale), 0 for none; in FOrder, or in the caller's records (UseOrders).
  // The order restarts with every search: an entry left from an earlier one
  // was cleared with it, and a search adds at most four entries per cell it
  // takes.
  std::vector<uint32_t> FOrder;
  unsigned char* FOrders = nullptr;
  size_t FStride = 0;
  uint32_t FNextOrder = 1;
};

// A bound from below of the bad steps and the cost left from a cell to the
// goal of one search: a search backwards from the goal takes the Budget cells
// nearest the goal by bad steps, then cost, and knows exactly what is left
// from them. A step costs and counts as the cheaper of the search's steps of
// a branch that still has both of the wire's pins and of one that kept only
// the first (the search drops the second when it leaves the shared track),
// turns left out; closed cells are closed to it. So the bound holds for
// every branch, and falls along a branch by no more than what its steps
// cost. Every path from another cell enters the taken ones from a cell not
// taken, whose own bound is at least the least key the backward search left
// (the frontier), and reaches it in at least as many steps as the cell lies
// from the bounds of the taken cells. So a goal behind dear cells (a crowd of
// other wires' tracks, stub columns and bands) or bad steps is bounded by
// what they cost, wherever they lie. The bound gives the fewest bad steps and
// the least cost of the paths with that many (LexCost), the order the search
// takes its cells in. Off the taken cells a step costs STEP_COST at least
// unless it enters a cell of a track of the wire's own pins (Friends, the
// bounds of those cells): a path from a cell that lies e cells from both the
// taken cells and Friends pays STEP_COST on its first e - 1 steps. The
// backward search takes Budgets[0] cells, and for a goal whose first search
// gave up the larger Budgets in turn.
class TPFBound {
public:
  static constexpr int32_t Radius = 12;  // about the reach of the first budget's cells
  static constexpr std::array<int32_t, 4> Budgets{2 * Radius * (Radius + 1) + 1, 4705, 25313, 60000};
  static constexpr int32_t FarSteps = INT32_MAX / 4;  // no path to the goal
  static constexpr int64_t Far = INT64_MAX / 8;
  struct TLeft {
    int32_t BadSteps;  // at least this many bad steps
    int64_t LexCost;   // at least this cost when with BadSteps bad steps
  };
  // From cell (AX, AY), AGoalDistance cells from the goal.
  TLeft Left(int32_t AX, int32_t AY, int32_t AGoalDistance) const {
    const uint64_t n = FNodes[size_t(AX) * size_t(FRows) + size_t(AY)];
    return n & Untaken ? Beyond(AX, AY, AGoalDistance) : Unpack(n);
  }

private:
  friend class TPFGrid;
  // A key packed in a word: bad steps, cost (either clamped, which keeps it a
  // bound), and a last bit clear when the state is taken.
  static constexpr int CostBits = 40;
  static constexpr uint64_t Untaken = 1, Unknown = UINT64_MAX;
  static uint64_t Pack(int64_t ABad, int64_t ACost) {
    const uint64_t bad = uint64_t(std::clamp<int64_t>(ABad, 0, (int64_t(1) << (63 - CostBits)) - 1));
    const uint64_t cost = uint64_t(std::clamp<int64_t>(ACost, 0, (int64_t(1) << CostBits) - 1));
    return (bad << CostBits | cost) << 1;
  }
  static TLeft Unpack(uint64_t AKey) {
    const uint64_t k = AKey >> 1;
    return TLeft{int32_t(k >> CostBits), int64_t(k & ((uint64_t(1) << CostBits) - 1))};
  }
  TLeft Beyond(int32_t AX, int32_t AY, int32_t AGoalDistance) const;
  // Per cell of the grid (made with the first bound): the least key found
  // (with Untaken) or the exact one (taken); Unknown when none.
  std::vector<uint64_t> FNodes;
  std::vector<uint32_t> FTouched;  // the cells of FNodes not Unknown
  int32_t FRows = 0;
  TPFCellRect FTaken;      // the bounds of the taken cells
  TLeft FFrontier{};       // the least key not taken
  int32_t FCount = 0;      // the cells taken
  TPFCellRect FFriends;
};

class TPFGrid : public TObject {
  KV_CLASS(TPFGrid, TObject)
public:
  // AGrain must be positive. Columns = AWidth div AGrain + 2 * AExpantion,
  // rows likewise (none when negative).
  TPFGrid(int32_t AWidth, int32_t AHeight, int32_t AGrain, int32_t AExpantion, const TPoint& AFilterOffset);

  // The number of cells such a grid has, to check a budget before making one
  // (a cell and a search's data of it hold 48 bytes, the bound's 8 more). A
  // search looks at the cells cheaper to reach than its goal (by bad steps,
  // then cost), so its time grows with the grid only where the goal lies
  // behind bad steps.
  static int64_t CellCount(int32_t AWidth, int32_t AHeight, int32_t AGrain, int32_t AExpantion);

  // Enters a component box (pixel rectangle): a million inside, falling rings
  // around it; with AClip only into the cells within it.
  void AddFilter(int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight, const TPFCellRect* AClip = nullptr);
  // The cells AddFilter of that box changes (the box and its rings, clipped to the grid).
  TPFCellRect FilterCells(int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight) const;
  // Empties the cells within ACells (clipped to the grid); no wire may be on the grid.
  void ClearCells(const TPFCellRect& ACells);
  // The cells as they are, to set another run's grid up with (no wire on it).
  std::vector<TPFCell> SaveCells() const;
  // Sets the grid up for a run from saved cells of a grid of the same size:
  // no wire, no pin, not cancelled.
  void RestoreCells(const std::vector<TPFCell>& ACells);
  // Enters a pin at pixel (AX, AY) on the left or right side of its box: the
  // wire's pins, the signed stub length in cells (negative: to the left), and
  // the pixel top and height of the box.
  void AddPin(bool AIsLeftSide, int32_t AX, int32_t AY, const TPFLinkPins& APins, int32_t AIndent,
              int32_t AFilterTop, int32_t AFilterHeigth);
  // Clears the pin ripples and pin ends of every cell.
  void ResetMasterCells();
  // Routes one wire from the start pin to the end pin and, unless cancelled,
  // calls AOnPathFound once with the path in pixels (corner points only) and
  // answers true. Answers false without a call when cancelled, when an end
  // lies outside the grid or when no path exists.
  bool FindPath(const TPoint& AStart, const TPoint& AEnd, TPFDirection AStartDirection, TPFDirection AEndDirection,
                int32_t AStartIndent, int32_t AEndIndent, const TPFLinkPins& APins, const TRect& AStartFilterRect,
                const TRect& AEndFilterRect, const TPFPathFoundEvent& AOnPathFound);
  // The cost of the path the last successful FindPath (or Replay) reported.
  TPFPathCost LastPathCost() const { return FLastPathCost; }
  // What the last FindPath read and wrote; valid when it was not cancelled.
  const TPFTrace& LastTrace() const { return FTrace; }
  // The wire of ATrace marked and reported (when it found one) as FindPath
  // did, without a search: what FindPath of the same wire answers on a grid
  // whose cells within ATrace.Reads are as they were then. Answers false
  // without a call when cancelled or when ATrace found no path.
  bool Replay(const TPFTrace& ATrace, const TPFPathFoundEvent& AOnPathFound);
  // The cells the pins AddPin enters change: the row in front of the pin, the
  // stub and the column the stub turns in.
  TPFCellRect PinCells(bool AIsLeftSide, int32_t AX, int32_t AY, int32_t AIndent, int32_t AFilterTop,
                       int32_t AFilterHeigth) const;
  // Every search takes every cell cheaper than its goal, without a bound (the
  // reference the bounded searches give the same paths as).
  void SetExhaustive(bool AValue) { FExhaustive = AValue; }
  // The bounds of the cells of the tracks of wires with a pin of APins (a
  // track another wire took over since still counts); empty when none.
  TPFCellRect FriendCells(const TPFLinkPins& APins) const;
  void Cancel() { FCanceled.store(true, std::memory_order_relaxed); }
  bool GetCanceled() const { return FCanceled.load(std::memory_order_relaxed); }

  TSize FullSize() const { return FFullSize; }
  // The cell at (AColumn, ARow), or nil outside the grid.
  PPFCell Cell(int32_t AColumn, int32_t ARow);
  // Column and row of a cell of this grid.
  TPoint Position(const TPFCell& ACell) const;
  // The adjacent cell on the side opposite to ADirection (Neighbor(c, dLeft)
  // is the cell to the right), nil at the border: reaching it in the backward
  // search means the wire moves in direction ADirection out of that cell.
  PPFCell Neighbor(const TPFCell& ACell, TPFDirection ADirection);
  // The pins of the last found wire passing through the cell in ADirection.
  const TPFLinkPins& DirectionPins(const TPFCell& ACell, TPFDirection ADirection) const;
  // A found wire of APins passes through the cell in ADirection.
  void MarkTrack(TPFCell& ACell, TPFDirection ADirection, const TPFLinkPins& APins);
  TPFPinRipple PinRipple(const TPFCell& ACell) const;
  void SetPinRippleVerticalCost(TPFCell& ACell, const TPFLinkPins& APins, int32_t AValue);
  void SetPinRippleHorizontalCost(TPFCell& ACell, TPFDirection ADirection, const TPFLinkPins& APins, int32_t AValue);
  // What the last search found of the cell, with its turn cost for that search's pins.
  TPFSearchState SearchState(const TPFCell& ACell) const;

  // Cell evaluations for a wire of APins: the cost of moving through the cell
  // in ADirection (AIgnoreExistingPath: as if no wire of these pins ran
  // there), whether entering it that way is a bad step, and the cost of
  // turning in it.
  int32_t GetCost(const TPFCell& ACell, TPFDirection ADirection, const TPFLinkPins& APins, bool& AIsOverExistingPath,
                  bool AIgnoreExistingPath) const;
  bool GetIsUsedDir(const TPFCell& ACell, TPFDirection ADirection, const TPFLinkPins& APins) const;
  bool GetIsUsed(const TPFCell& ACell, const TPFLinkPins& APins) const;
  int32_t GetChangeDirectionCost(const TPFCell& ACell, const TPFLinkPins& APins) const;

  // Pixel to cell index and back, per axis.
  int32_t CellX(int32_t APixel) const { return APixel / FGrain + FExpantion - 1 - FFilterOffset.X; }
  int32_t CellY(int32_t APixel) const { return APixel / FGrain + FExpantion - 1 - FFilterOffset.Y; }
  int32_t PixelX(int32_t ACell) const { return (ACell - FExpantion + 1 + FFilterOffset.X) * FGrain; }
  int32_t PixelY(int32_t ACell) const { return (ACell - FExpantion + 1 + FFilterOffset.Y) * FGrain; }

private:
  // One search's data of a cell, valid when Stamp is the search's (Order:
  // the search queue's, TPFQueue::UseOrders).
  struct TNode {
    int64_t Cost;
    uint32_t Stamp;
    int32_t BadSteps;
    uint32_t Order;
    uint16_t Flags;
  };
  // A cell and the search's data of it side by side: a search reads both of
  // every cell it reaches, which then share a cache line or two.
  struct TSlot {
    TPFCell Cell;
    TNode Node;
  };
  TPFCell& CellAt(size_t AIndex) { return FSlots[AIndex].Cell; }
  const TPFCell& CellAt(size_t AIndex) const { return FSlots[AIndex].Cell; }
  TNode& NodeAt(size_t AIndex) { return FSlots[AIndex].Node; }
  const TNode& NodeAt(size_t AIndex) const { return FSlots[AIndex].Node; }
  using TTracks = std::array<TPFLinkPins, 4>;
  bool Inside(int32_t AColumn, int32_t ARow) const {
    return AColumn >= 0 && ARow >= 0 && AColumn < FFullSize.cx && ARow < FFullSize.cy;
  }
  size_t IndexOf(int32_t AColumn, int32_t ARow) const { return size_t(AColumn) * size_t(FFullSize.cy) + size_t(ARow); }
  // A cell of the grid is the first member of its slot.
  size_t IndexOf(const TPFCell& ACell) const { return size_t(reinterpret_cast<const TSlot*>(&ACell) - FSlots.data()); }
  TPFCell& At(int32_t AColumn, int32_t ARow) { return CellAt(IndexOf(AColumn, ARow)); }
  const TTracks* TracksOf(const TPFCell& ACell) const { return ACell.Tracks ? &FTracks[ACell.Tracks - 1] : nullptr; }
  TPFPinRipple& RippleOf(TPFCell& ACell);
  // Starts a search: every node stale, the search's pins and goal.
  void StartSearch(const TPFLinkPins& APins, const TPoint& AGoal);
  TNode& Fresh(size_t AIndex) {
    TNode& n = NodeAt(AIndex);
    if (n.Stamp != FSearch) {
      n = TNode{0, FSearch, 0, 0, 0};
      const int32_t x = int32_t(AIndex / size_t(FFullSize.cy)), y = int32_t(AIndex - size_t(x) * size_t(FFullSize.cy));
      FTrace.Reads.Include(x, y);
      const size_t t = size_t(x >> TPFTrace::TileShift) * size_t(FTrace.TileRows) + size_t(y >> TPFTrace::TileShift);
      FTrace.ReadTiles[t >> 6] |= uint64_t(1) << (t & 63);
    }
    return n;
  }
  TPFCellRect BoxCells(int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight) const;
  // Marks the wire of ATrace on the grid and reports it (pixels, corners only).
  void MarkAndReport(const TPFTrace& ATrace, const TPFPathFoundEvent& AOnPathFound);
  // The search's evaluations of a cell, for the search's pins.
  int32_t OutsideCost(const TPFCell& ACell, uint16_t AFlags, int ADirection) const;
  int32_t FriendCost(const TPFCell& ACell, int ADirection) const;
  bool InUse(const TPFCell& ACell, int ADirection, TPFLocation ALocation) const;
  void AddDistancer(const TRect& ACells, int32_t AIndent);
  // Fills FBound for this search's goal (the search's cells set up), taking ABudget cells.
  // AGoOn: the last bound made was for the same search's goal, with a budget
  // not above ABudget; it takes more cells from where it stopped.
  void MakeBound(size_t AGoal, bool AGoalStepFree, int32_t ABudget, bool AGoOn);
  void MarkBand(int32_t ARow, int32_t AFrom, int32_t AIndent, TPFDirection ADirection, const TPFLinkPins& APins);

  std::atomic<bool> FCanceled{false};
  std::vector<TSlot> FSlots;  // [column][row], column-major
  std::vector<TTracks> FTracks;  // the wire pins of the cells that have some
  std::vector<TPFPinRipple> FRipples;  // the pin ripples of the cells that have some ...
  std::vector<uint32_t> FRippleCells;   // ... and their cells
  std::unordered_map<const TObject*, TPFCellRect> FPinTracks;  // per pin, the bounds of its wires' tracks
  TSize FFullSize;
  int32_t FGrain;
  int32_t FExpantion;
  TPoint FFilterOffset;
  TPFQueue FQueue;
  uint32_t FSearch = 0;
  TPFLinkPins FSearchPins{};
  TPoint FSearchGoal;
  TPFPathCost FLastPathCost;
  TPFBound FBound;
  struct TBoundItem {
    uint64_t Key;  // packed, taken bit clear
    size_t Cell;
  };
  std::vector<TBoundItem> FBoundHeap;
  TPFTrace FTrace;
  bool FExhaustive = false;
};

} // namespace Korvane
