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
// of the search that takes every cell; else a third takes every cell. Pure and deterministic:
// the same calls give the same paths. The per-search data of a cell (marked
// "per search") is set up when a search first reaches it, so after a search
// it describes that search only for the cells the search reached.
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
// Threads: a grid is used by one thread at a time. Cancel may be called from
// any thread without a lock: the search reads the flag before each step and
// before reporting, and once set it stays set for the life of the grid.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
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

// Per cell and direction, per search.
struct TPFCellDirectionData {
  std::array<int32_t, 2> Cost{};  // by TPFLocation
  std::array<bool, 2> InUse{};
};

struct TPFCell;
using PPFCell = TPFCell*;

struct TPFCell {
  // Search state, read for every neighbour the search looks at, first so it
  // shares cache lines. Costs are summed in 64 bits: a long wire over
  // occupied cells would overflow 32.
  uint32_t SearchStamp = 0;  // the search whose data the cell holds
  bool Closed = false;
  bool Open = false;
  TPFDirection Direction = dLeft;  // the forward direction of the wire here
  bool IsCellFilter = false;       // per search: a box or a pin end
  int32_t ChangeDirectionCost = 0; // per search
  int32_t GoalDistance = 0;
  int32_t BadSteps = 0;
  int64_t Cost = 0;
  int64_t CostPlus = 0;
  PPFCell NextCell = nullptr;  // one step nearer the wire's end
  TPoint Position;             // column, row
  TPFLinkPins Pins{};          // the pins the search branch reaching this cell still shares with
  uint64_t QueueOrder = 0;     // when the cell was last queued (the queue's tie-break)
  // Per cell and direction, per search.
  std::array<TPFCellDirectionData, 4> DirectionData{};
  // For each direction, the pins of the last found wire passing in that direction.
  std::array<TPFLinkPins, 4> DirectionPins{};
  // Neighbors[d] is the adjacent cell on the side opposite to d (Neighbors[dLeft]
  // is the cell to the right); nil at the border. Reaching Neighbors[d] in the
  // backward search means the wire moves in direction d out of that cell.
  std::array<PPFCell, 4> Neighbors{};
  std::array<bool, 2> InUse{};  // per search, by TPFLocation

  // Static costs of moving through the cell; only ever raised during the life of a grid.
  int32_t HorizontalCost = 0;
  int32_t VerticalCost = 0;
  // The largest pin ripples entered here and the pins they belong to; the
  // horizontal one spares one direction.
  int32_t PinRippleVerticalCost = 0;
  TPFLinkPins VerticalRipplePins{};
  int32_t PinRippleHorizontalCost = 0;
  TPFLinkPins HorizontalRipplePins{};
  TPFDirection HorizontalRippleDirection = dLeft;
  bool IsVUsedLocation = false;  // a found wire runs vertically through the cell
  bool IsHUsedLocation = false;  // ... horizontally
  bool IsMasterFilter = false;   // inside a component box
  bool IsPin = false;            // the end of a pin stub

  void SetToBiggerCost(int32_t AValue);
  void SetToBiggerHorizontalCost(int32_t AValue);
  void SetToBiggerVerticalCost(int32_t AValue);
  void SetToFilterCost();
  void SetPinRippleVerticalCost(const TPFLinkPins& APins, int32_t AValue);
  void SetPinRippleHorizontalCost(TPFDirection ADirection, const TPFLinkPins& APins, int32_t AValue);
  void SetDirectionLinkCost(TPFDirection ADirection);
  void HigherHorizontalCost(int32_t AValue);
  void HigherVerticalCost(int32_t AValue);

  int32_t GetCost(TPFDirection ADirection, const TPFLinkPins& APins, bool& AIsOverExistingPath,
                  bool AIgnoreExistingPath) const;
  bool GetIsUsedDir(TPFDirection ADirection, const TPFLinkPins& APins) const;
  bool GetIsUsed(const TPFLinkPins& APins) const;
  int32_t GetChangeDirectionCost(const TPFLinkPins& APins) const;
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

// The search queue: cells by (bad steps, cost, goal distance); of equal keys
// the one added last comes first. A heap keyed by the add order as the last
// criterion gives exactly the order of a sorted list with lower-bound
// insertion; Remove leaves a stale entry that Pop skips.
class TPFQueue {
public:
  bool IsEmpty();
  // Keyed by the cell's bad steps and cost, or by the keys given.
  void Add(PPFCell ACell);
  void Add(PPFCell ACell, int32_t ABadSteps, int64_t ACost);
  void Remove(PPFCell ACell);
  PPFCell Pop();
  void Clear();

private:
  struct TEntry {
    int32_t BadSteps;
    int32_t GoalDistance;
    int64_t Cost;
    uint64_t Order;
    PPFCell Cell;
  };
  // A is taken after B.
  struct TAfter {
    bool operator()(const TEntry& A, const TEntry& B) const {
      if (A.BadSteps != B.BadSteps) return A.BadSteps > B.BadSteps;
      if (A.Cost != B.Cost) return A.Cost > B.Cost;
      if (A.GoalDistance != B.GoalDistance) return A.GoalDistance > B.GoalDistance;
      return A.Order < B.Order;  // of equal keys the later one first
    }
  };
  void DropStale();
  void PopTop();
  // A 4-ary heap: the add order makes the order strict, so every heap takes
  // the entries in the same order; four children per node halve its depth.
  std::vector<TEntry> FHeap;
  uint64_t FNextOrder = 1;
};

// A bound from below of the bad steps and the cost left from a cell to the
// goal of one search: exact costs of the cheapest steps (each step's own cost,
// turns left out) within Radius cells of the goal, and outside them the
// cheapest cell at Radius plus the least step cost per cell of distance. A
// path that leaves the window and comes back pays at least the cheapest cell
// at Radius again, so the bound holds for every path.
class TPFBound {
public:
  static constexpr int32_t Radius = 12;
  static constexpr int32_t FarSteps = INT32_MAX / 4;  // no path to the goal
  static constexpr int64_t Far = INT64_MAX / 8;
  struct TLeft {
    int32_t BadSteps;
    int64_t Cost;
  };
  // ACell must hold this search's data (its goal distance).
  TLeft Left(const TPFCell& ACell) const;

private:
  friend class TPFGrid;
  static size_t Index(int32_t ADx, int32_t ADy) {
    return size_t(ADx + Radius) * size_t(2 * Radius + 1) + size_t(ADy + Radius);
  }
  TPoint FGoal;
  std::vector<TLeft> FWindow = std::vector<TLeft>(size_t(2 * Radius + 1) * size_t(2 * Radius + 1));
  TLeft FRing{};  // the least of each over the cells at Radius
};

class TPFGrid : public TObject {
  KV_CLASS(TPFGrid, TObject)
public:
  // AGrain must be positive. Columns = AWidth div AGrain + 2 * AExpantion,
  // rows likewise (none when negative).
  TPFGrid(int32_t AWidth, int32_t AHeight, int32_t AGrain, int32_t AExpantion, const TPoint& AFilterOffset);

  // The number of cells such a grid has, to check a budget before making one
  // (a cell holds about 280 bytes). A search looks at the cells cheaper to
  // reach than its goal (by bad steps, then cost), so its time grows with the
  // grid only where the goal lies behind bad steps.
  static int64_t CellCount(int32_t AWidth, int32_t AHeight, int32_t AGrain, int32_t AExpantion);

  // Enters a component box (pixel rectangle): a million inside, falling rings around it.
  void AddFilter(int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight);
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
  // The cost of the path the last successful FindPath reported.
  TPFPathCost LastPathCost() const { return FLastPathCost; }
  void Cancel() { FCanceled.store(true, std::memory_order_relaxed); }
  bool GetCanceled() const { return FCanceled.load(std::memory_order_relaxed); }

  TSize FullSize() const { return FFullSize; }
  // The cell at (AColumn, ARow), or nil outside the grid.
  PPFCell Cell(int32_t AColumn, int32_t ARow);
  // Pixel to cell index and back, per axis.
  int32_t CellX(int32_t APixel) const { return APixel / FGrain + FExpantion - 1 - FFilterOffset.X; }
  int32_t CellY(int32_t APixel) const { return APixel / FGrain + FExpantion - 1 - FFilterOffset.Y; }
  int32_t PixelX(int32_t ACell) const { return (ACell - FExpantion + 1 + FFilterOffset.X) * FGrain; }
  int32_t PixelY(int32_t ACell) const { return (ACell - FExpantion + 1 + FFilterOffset.Y) * FGrain; }

private:
  bool Inside(int32_t AColumn, int32_t ARow) const {
    return AColumn >= 0 && ARow >= 0 && AColumn < FFullSize.cx && ARow < FFullSize.cy;
  }
  TPFCell& At(int32_t AColumn, int32_t ARow) { return FCells[size_t(AColumn) * size_t(FFullSize.cy) + size_t(ARow)]; }
  // Starts a search's data: each cell is refreshed when the search first
  // reaches it (Fresh), from the state the grid has while the search runs.
  void RefreshCells(const TPFLinkPins& APins, const TPoint& AGoal);
  void RefreshCell(TPFCell& ACell);
  TPFCell& Fresh(TPFCell& ACell) {
    if (ACell.SearchStamp != FSearch) RefreshCell(ACell);
    return ACell;
  }
  void AddDistancer(const TRect& ACells, int32_t AIndent);
  // Fills FBound for this search's goal (the search's cells set up).
  void MakeBound(TPFCell& AGoal, const TPFLinkPins& APins, bool AGoalStepFree);
  // Notes a cell AddPin changes, for ResetMasterCells.
  TPFCell& PinCell(TPFCell& ACell);
  void MarkBand(int32_t ARow, int32_t AFrom, int32_t AIndent, TPFDirection ADirection, const TPFLinkPins& APins);

  std::atomic<bool> FCanceled{false};
  std::vector<TPFCell> FCells;  // [column][row], column-major
  TSize FFullSize;
  int32_t FGrain;
  int32_t FExpantion;
  TPoint FFilterOffset;
  TPFQueue FQueue;
  std::vector<TPFCell*> FPinCells;  // the cells AddPin changed since the last reset
  bool FPinCellsOverflow = false;    // ... too many to list: reset every cell
  uint32_t FSearch = 0;
  TPFLinkPins FSearchPins{};
  TPoint FSearchGoal;
  TPFPathCost FLastPathCost;
  TPFBound FBound;
};

} // namespace Korvane
