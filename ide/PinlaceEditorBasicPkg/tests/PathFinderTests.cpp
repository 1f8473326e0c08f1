#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RZEPathFinder.h"
#include "Korvane.Sanitizers.h"

using namespace Korvane;

namespace {

// Collects the paths a grid reports.
class TPathRecorder : public TObject {
public:
  std::vector<std::vector<TPoint>> Paths;
  TPFGrid* CancelOnFound = nullptr;  // cancels this grid from inside the callback
  void PathFound(const TGPoints& APoints) {
    std::vector<TPoint> path;
    for (const TPFPoint& p : APoints) path.push_back(TPoint{p.X(), p.Y()});
    Paths.push_back(path);
    if (CancelOnFound) CancelOnFound->Cancel();
  }
  TPFPathFoundEvent Event() { return TPFPathFoundEvent(this, &TPathRecorder::PathFound); }
};

// A grid of AColumns x ARows cells of 16 pixels, no border, origin 0: cell g
// is pixel (g + 1) * 16.
struct TGridFixture {
  TGridFixture(int32_t AColumns, int32_t ARows) : Grid(AColumns * 16, ARows * 16, 16, 0, TPoint{}) {}

  TPoint Pixel(TPoint ACell) const { return TPoint{Grid.PixelX(ACell.X), Grid.PixelY(ACell.Y)}; }

  // Routes from the cell AStart (a pin on the right side of its box) to AEnd
  // (a pin on the left side), as the routing worker does.
  bool Route(TPoint AStart, TPoint AEnd, TPFLinkPins APins, int32_t AStartIndent = 0, int32_t AEndIndent = 0) {
    Start = AStart;
    End = AEnd;
    StartIndent = AStartIndent;
    EndIndent = AEndIndent;
    TRect box{};  // no rings around the ends
    return Grid.FindPath(Pixel(AStart), Pixel(AEnd), dRight, dRight, AStartIndent, AEndIndent, APins, box, box,
                         Recorder.Event());
  }

  // The search's cells of the last route, from the cell next to the end pin to
  // the goal next to the start pin (the order the search took them).
  std::vector<TPFCell*> Chain() {
    std::vector<TPFCell*> cells;
    TPFCell* begin = Grid.Cell(End.X + EndIndent, End.Y);
    for (TPFCell* c = Grid.Cell(Start.X + StartIndent, Start.Y); c; c = Grid.SearchState(*c).NextCell) {
      cells.push_back(c);
      if (c == begin) break;
    }
    return {cells.rbegin(), cells.rend()};
  }

  // Cost and bad steps added by each step of the last route.
  struct TStep {
    int64_t Cost;
    int32_t BadSteps;
    bool Turn;
  };
  std::vector<TStep> Steps() {
    std::vector<TStep> steps;
    auto chain = Chain();
    for (size_t i = 1; i < chain.size(); ++i)
    {
      const TPFSearchState s = Grid.SearchState(*chain[i]), previous = Grid.SearchState(*chain[i - 1]);
      steps.push_back(TStep{s.Cost - previous.Cost, s.BadSteps - previous.BadSteps, s.Direction != previous.Direction});
    }
    return steps;
  }

  std::vector<TPoint> PixelPath(std::initializer_list<TPoint> ACells) const {
    std::vector<TPoint> r;
    for (TPoint c : ACells) r.push_back(Pixel(c));
    return r;
  }

  TPFGrid Grid;
  TPathRecorder Recorder;
  TPoint Start, End;
  int32_t StartIndent = 0, EndIndent = 0;
};

TObject PinA, PinB, PinC, PinD;

} // namespace

TEST(PathFinderBasics, DirectionsAndPins) {
  EXPECT_EQ(OpositeDirection(dLeft), dRight);
  EXPECT_EQ(OpositeDirection(dDown), dUp);
  EXPECT_TRUE(IsOpositeDirection(dUp, dDown));
  EXPECT_TRUE(IsOpositeDirection(dRight, dLeft));
  EXPECT_FALSE(IsOpositeDirection(dUp, dLeft));
  EXPECT_FALSE(IsOpositeDirection(dUp, dUp));
  EXPECT_TRUE(PinsMatch(MakeLinkPins(&PinA, nullptr), MakeLinkPins(&PinC, &PinA)));
  EXPECT_FALSE(PinsMatch(MakeLinkPins(nullptr, nullptr), MakeLinkPins(nullptr, &PinB)));
  EXPECT_FALSE(PinsMatch(MakeLinkPins(&PinA, &PinB), MakeLinkPins(&PinC, nullptr)));

  TGPoints points;
  EXPECT_EQ(points.GetWrappingRectange(), (TRect{0, 0, 0, 0}));
  points.Add(TPFPoint(5, -3, dUp));
  points.Add(TPFPoint(-2, 7, dLeft));
  EXPECT_EQ(points.GetWrappingRectange(), (TRect{-2, -3, 5, 7}));
}

TEST(PathFinderBasics, PixelsAndCellsThroughBorderAndOrigin) {
  // 256-pixel margins and three border cells: pixel 256 is cell 2, and back.
  TPFGrid grid(320, 160, 16, 3, TPoint{256, 256});
  EXPECT_EQ(grid.FullSize(), (TSize{26, 16}));
  EXPECT_EQ(grid.CellX(256), 2);
  EXPECT_EQ(grid.CellY(256 + 40), 4);
  EXPECT_EQ(grid.PixelX(2), 256);
  EXPECT_EQ(TPFGrid::CellCount(320, 160, 16, 3), 26 * 16);
  EXPECT_EQ(grid.Neighbor(*grid.Cell(25, 15), dLeft), nullptr);
  EXPECT_EQ(grid.Neighbor(*grid.Cell(3, 4), dLeft), grid.Cell(4, 4));  // the cell to the right
  EXPECT_EQ(grid.Neighbor(*grid.Cell(3, 4), dDown), grid.Cell(3, 3));  // the cell above
  EXPECT_EQ(grid.Position(*grid.Cell(3, 4)), (TPoint{3, 4}));

  TPathRecorder recorder;
  ASSERT_TRUE(grid.FindPath({272, 288}, {448, 320}, dRight, dRight, 1, -1, MakeLinkPins(&PinA, &PinB), {}, {},
                            recorder.Event()));
  ASSERT_EQ(recorder.Paths.size(), 1u);
  const auto& path = recorder.Paths[0];
  ASSERT_GE(path.size(), 2u);
  EXPECT_EQ(path.front(), (TPoint{272, 288}));
  EXPECT_EQ(path.back(), (TPoint{448, 320}));
  for (size_t i = 1; i < path.size(); ++i)  // orthogonal, corners only
    EXPECT_TRUE(path[i].X == path[i - 1].X || path[i].Y == path[i - 1].Y);
}

// One row of cells: the wire under test can only run along the earlier wire.
// Each step adds the cost of both cells and the step, and a bad step when it
// runs the way a wire of other pins runs.
TEST(PathFinderCosts, RunningAlongAnEarlierWire) {
  struct TCase {
    const char* Name;
    bool EarlierWire;
    bool EarlierReversed;  // the earlier wire runs right to left
    TPFLinkPins Pins;      // of the wire under test (the earlier one has A and B)
    int64_t StepCost;
    int32_t BadPerStep;
  } cases[] = {
      {"free row", false, false, {&PinC, &PinD}, 3000, 0},
      {"a wire of other pins", true, false, {&PinC, &PinD}, 1000000 + 1000000 + 3000, 1},
      {"a wire of other pins, against its way", true, true, {&PinC, &PinD}, 1000000 + 1000000 + 3000, 0},
      {"a wire of the same source", true, false, {&PinA, &PinC}, 10 + 10 + 375, 0},
      {"a wire of the same sink", true, false, {&PinD, &PinB}, 10 + 10 + 375, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGridFixture f(40, 1);
    if (c.EarlierWire) {
      if (c.EarlierReversed)
        ASSERT_TRUE(f.Grid.FindPath(f.Pixel({39, 0}), f.Pixel({0, 0}), dLeft, dLeft, 0, 0,
                                    MakeLinkPins(&PinA, &PinB), {}, {}, f.Recorder.Event()));
      else
        ASSERT_TRUE(f.Route({0, 0}, {39, 0}, MakeLinkPins(&PinA, &PinB)));
    }
    ASSERT_TRUE(f.Route({2, 0}, {37, 0}, c.Pins));
    EXPECT_EQ(f.Recorder.Paths.back(), f.PixelPath({{2, 0}, {37, 0}}));
    auto steps = f.Steps();
    ASSERT_EQ(steps.size(), 35u);
    for (const auto& s : steps) {
      EXPECT_EQ(s.Cost, c.StepCost);
      EXPECT_EQ(s.BadSteps, c.BadPerStep);
    }
  }
}

// A long wire over an earlier one adds up beyond 32 bits; the sum stays exact.
TEST(PathFinderCosts, LongWireCostDoesNotOverflow) {
  TGridFixture f(1200, 1);
  ASSERT_TRUE(f.Route({0, 0}, {1199, 0}, MakeLinkPins(&PinA, &PinB)));
  ASSERT_TRUE(f.Route({1, 0}, {1198, 0}, MakeLinkPins(&PinC, &PinD)));
  EXPECT_EQ(f.Grid.SearchState(*f.Grid.Cell(1, 0)).Cost, int64_t(1197) * 2003000);
  EXPECT_EQ(f.Grid.SearchState(*f.Grid.Cell(1, 0)).BadSteps, 1197);
}

// An L-shaped corridor (a box fills the rest of the grid): a wire of the same
// source follows the first wire round its corner and turns there at 3000; a
// wire that turns where no wire of its pins did pays 12000.
TEST(PathFinderCosts, TurningOnTheTrackOfTheSamePin) {
  struct TCase {
    const char* Name;
    bool EarlierWire;
    TPFLinkPins Pins;
    int32_t TurnCost;
  } cases[] = {
      {"turning alone", false, {&PinA, &PinC}, 12000},
      {"turning where a wire of the same source turned", true, {&PinA, &PinC}, 3000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGridFixture f(12, 13);
    f.Grid.AddFilter(16, 32, 160, 160);  // cells (0..10, 1..11): free are row 0, column 11 and row 12
    ASSERT_TRUE(f.Grid.Cell(10, 11)->IsMasterFilter);
    ASSERT_FALSE(f.Grid.Cell(11, 1)->IsMasterFilter);
    if (c.EarlierWire) {
      ASSERT_TRUE(f.Route({0, 0}, {11, 11}, MakeLinkPins(&PinA, &PinB)));
    }
    ASSERT_TRUE(f.Route({0, 0}, {11, 10}, c.Pins));
    EXPECT_EQ(f.Recorder.Paths.back(), f.PixelPath({{0, 0}, {11, 0}, {11, 10}}));
    // The turn is charged on the step into the cell before the corner (the
    // first step, from the end pin's cell, turns into the pin).
    auto chain = f.Chain();
    auto steps = f.Steps();
    ASSERT_TRUE(steps.at(0).Turn);
    int turns = 0;
    for (size_t i = 1; i < steps.size(); ++i) {
      if (!steps[i].Turn) continue;
      ++turns;
      EXPECT_EQ(chain[i + 1], f.Grid.Cell(10, 0));
      EXPECT_EQ(f.Grid.SearchState(*chain[i + 1]).ChangeDirectionCost, c.TurnCost);
      if (c.EarlierWire) {
        EXPECT_EQ(steps[i].Cost, 10 + 10 + 375 + 3000);
      }
    }
    EXPECT_EQ(turns, 1);
    // The corner of a wire of other pins is no cheaper.
    EXPECT_EQ(f.Grid.GetChangeDirectionCost(*f.Grid.Cell(10, 0), MakeLinkPins(&PinD, nullptr)), CHANGE_DIRECTION_COST);
  }
}

// Crossing an earlier wire costs 10000 in the crossed cell and is no bad step.
TEST(PathFinderCosts, CrossingAnEarlierWire) {
  TGridFixture f(21, 21);
  ASSERT_TRUE(f.Route({10, 0}, {10, 20}, MakeLinkPins(&PinA, &PinB)));
  ASSERT_EQ(f.Recorder.Paths.back(), f.PixelPath({{10, 0}, {10, 20}}));
  ASSERT_TRUE(f.Route({0, 10}, {20, 10}, MakeLinkPins(&PinC, &PinD)));
  EXPECT_EQ(f.Recorder.Paths.back(), f.PixelPath({{0, 10}, {20, 10}}));
  auto chain = f.Chain();
  auto steps = f.Steps();
  int crossings = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].BadSteps, 0);
    if (chain[i + 1] == f.Grid.Cell(10, 10) || chain[i] == f.Grid.Cell(10, 10)) {
      ++crossings;
      EXPECT_EQ(steps[i].Cost, 10000 + 3000);
    } else
      EXPECT_EQ(steps[i].Cost, 3000);
  }
  EXPECT_EQ(crossings, 2);  // into and out of the crossed cell
}

// A wall that costs five million per cell to cross, with one gap filled by a
// box (a million, but a bad step): the wire crosses the wall.
TEST(PathFinderCosts, FewerBadStepsBeatLowerCost) {
  TGridFixture f(21, 21);
  for (int32_t x = 0; x < 21; ++x) f.Grid.Cell(x, 10)->SetToBiggerVerticalCost(5000000);
  f.Grid.AddFilter(10 * 16 + 16, 10 * 16 + 16, 0, 0);  // the single cell (10, 10)
  ASSERT_TRUE(f.Grid.Cell(10, 10)->IsMasterFilter);
  ASSERT_FALSE(f.Grid.Cell(9, 10)->IsMasterFilter);
  ASSERT_TRUE(f.Route({10, 2}, {10, 18}, MakeLinkPins(&PinA, &PinB)));
  const auto chain = f.Chain();
  bool throughBox = false;
  for (TPFCell* c : chain) throughBox |= c->IsMasterFilter;
  EXPECT_FALSE(throughBox);
  EXPECT_EQ(f.Grid.SearchState(*chain.back()).BadSteps, 0);
  EXPECT_GT(f.Grid.SearchState(*chain.back()).Cost, 2 * 5000000);  // dearer than the way through the box
}

TEST(PathFinderQueue, EqualKeysLastAddedFirst) {
  // Cells 0 to 4 by (bad steps, cost, goal distance).
  struct TKey {
    int32_t BadSteps;
    int64_t Cost;
    int32_t GoalDistance;
  };
  const TKey keys[] = {{0, 100, 5}, {0, 100, 5}, {0, 100, 5}, {0, 100, 4} /* nearer the goal */, {1, 0, 0} /* a bad step more */};
  TPFQueue q;
  auto add = [&](uint32_t i) { q.Add(i, keys[i].BadSteps, keys[i].Cost, keys[i].GoalDistance); };
  for (uint32_t i : {4, 0, 1, 3, 2}) add(i);
  q.Remove(1);
  std::vector<uint32_t> order;
  while (!q.IsEmpty()) order.push_back(q.Pop());
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 0, 4}));

  // A removed cell added again counts as added last.
  for (uint32_t i : {0, 1, 2}) add(i);
  q.Remove(0);
  add(0);
  EXPECT_EQ(q.Pop(), 0u);
  EXPECT_EQ(q.Pop(), 2u);
  EXPECT_EQ(q.Pop(), 1u);
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.Pop(), TPFQueue::None);

  // Cleared, it starts empty and its order starts again: no entry from before comes back.
  for (uint32_t i : {0, 1, 2}) add(i);
  q.Clear();
  EXPECT_TRUE(q.IsEmpty());
  add(1);
  add(0);
  EXPECT_EQ(q.Pop(), 0u);
  EXPECT_EQ(q.Pop(), 1u);
  EXPECT_TRUE(q.IsEmpty());
}

// Keys that only grow (as in a search), and keys that go up and down, over a
// wide range of costs and bad steps, with removals and re-adds between pops:
// the queue takes the cells exactly in the order of a list sorted by the keys
// with each cell put in front of its equals, and again after a clear.
TEST(PathFinderQueue, TakesTheOrderOfASortedList) {
  for (bool growing : {true, false}) {
    SCOPED_TRACE(growing ? "growing keys" : "keys up and down");
    std::mt19937 rng(growing ? 11 : 12);
    struct TKey {
      int32_t BadSteps;
      int64_t Cost;
      int32_t GoalDistance;
    };
    std::vector<TKey> list;  // the reference: a sorted list of live cells
    std::vector<uint32_t> cells;
    TPFQueue q;
    TKey last{0, 0, 0};
    auto before = [](const TKey& A, const TKey& B) {
      if (A.BadSteps != B.BadSteps) return A.BadSteps < B.BadSteps;
      if (A.Cost != B.Cost) return A.Cost < B.Cost;
      return A.GoalDistance < B.GoalDistance;
    };
    std::vector<bool> queued(400);
    for (int round = 0; round < 2; ++round)
    for (int step = 0; step < 4000; ++step) {
      const uint32_t cell = uint32_t(rng() % 400);
      if (rng() % 3 != 0) {
        // Goal distances near and far apart (the queue keeps equal keys by distance).
        const int32_t distance = int32_t(rng() % 3) + std::array<int32_t, 4>{0, 62, 64, 200}[rng() % 4];
        TKey k{int32_t(rng() % 3), int64_t(rng() % 5) * (int64_t(1) << (rng() % 50)), distance};
        if (growing) k = TKey{last.BadSteps + int32_t(rng() % 2 == 0 && rng() % 8 == 0), last.Cost + int64_t(rng() % 4) * 375, k.GoalDistance};
        if (queued[cell]) {
          const auto at = std::find(cells.begin(), cells.end(), cell);
          list.erase(list.begin() + (at - cells.begin()));
          cells.erase(at);
          q.Remove(cell);
        }
        const auto at = std::lower_bound(list.begin(), list.end(), k, before);
        cells.insert(cells.begin() + (at - list.begin()), cell);
        list.insert(at, k);
        queued[cell] = true;
        q.Add(cell, k.BadSteps, k.Cost, k.GoalDistance);
      } else if (!cells.empty()) {
        ASSERT_FALSE(q.IsEmpty());
        ASSERT_EQ(q.Pop(), cells.front()) << step;
        queued[cells.front()] = false;
        if (growing) last = list.front();
        cells.erase(cells.begin());
        list.erase(list.begin());
      } else
        ASSERT_TRUE(q.IsEmpty());
      if (step == 3999) {
        q.Clear();
        ASSERT_TRUE(q.IsEmpty());
        list.clear(), cells.clear(), queued.assign(queued.size(), false), last = TKey{0, 0, 0};
      }
    }
  }
}

// Equal routes are decided by the queue's order alone, so the same calls give the same path.
TEST(PathFinderQueue, SameCallsSamePaths) {
  std::vector<std::vector<TPoint>> first;
  for (int run = 0; run < 2; ++run) {
    TGridFixture f(30, 30);
    f.Grid.AddFilter(160, 160, 64, 64);
    for (int w = 0; w < 6; ++w)
      ASSERT_TRUE(f.Route({1, 3 + 4 * w}, {27, 25 - 3 * w}, MakeLinkPins(w % 2 ? &PinA : &PinC, &PinB), 1, -1));
    if (run == 0)
      first = f.Recorder.Paths;
    else
      EXPECT_EQ(f.Recorder.Paths, first);
  }
}

TEST(PathFinderEnds, IndentedEndsInOneCell) {
  TGridFixture f(20, 3);
  ASSERT_TRUE(f.Route({2, 1}, {6, 1}, MakeLinkPins(&PinA, &PinB), 2, -2));
  EXPECT_EQ(f.Recorder.Paths.back(), f.PixelPath({{2, 1}, {6, 1}}));
  // Both stub bands are the wire's own now.
  for (int32_t x = 2; x <= 6; ++x) EXPECT_EQ(f.Grid.DirectionPins(*f.Grid.Cell(x, 1), dRight), MakeLinkPins(&PinA, &PinB));
}

// When the goal cannot be reached the search reports no path, calls nothing
// and marks nothing: the link keeps its temporary curve.
TEST(PathFinderEnds, UnreachableGoal) {
  TGridFixture f(10, 10);
  // The goal (0, 0) is walled in by the start band on row 0 and the end band on row 1.
  EXPECT_FALSE(f.Route({2, 0}, {0, 1}, MakeLinkPins(&PinA, &PinB), -2, 2));
  EXPECT_TRUE(f.Recorder.Paths.empty());
  EXPECT_EQ(f.Grid.DirectionPins(*f.Grid.Cell(1, 0), dRight), (TPFLinkPins{}));
  EXPECT_EQ(f.Grid.Cell(1, 1)->HorizontalCost, 0);
  // The grid goes on serving other wires.
  EXPECT_TRUE(f.Route({3, 5}, {8, 5}, MakeLinkPins(&PinC, &PinD)));
}

// Pixels from a drawing that do not lie in the grid: the wire is skipped and
// nothing is entered or marked.
TEST(PathFinderEnds, EndsOutsideTheGrid) {
  struct TCase {
    const char* Name;
    TPoint Start, End;
    int32_t StartIndent, EndIndent;
  } cases[] = {
      {"start left of the grid", {-64, 32}, {96, 32}, 0, 0},
      {"end below the grid", {32, 32}, {96, 4000}, 0, 0},
      {"start stub beyond the border", {32, 32}, {96, 32}, -5, 0},
      {"end stub beyond the border", {32, 32}, {96, 32}, 0, 100},
      {"huge stub", {32, 32}, {96, 32}, INT32_MAX, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGridFixture f(10, 10);
    EXPECT_FALSE(f.Grid.FindPath(c.Start, c.End, dRight, dRight, c.StartIndent, c.EndIndent,
                                 MakeLinkPins(&PinA, &PinB), {}, {}, f.Recorder.Event()));
    EXPECT_TRUE(f.Recorder.Paths.empty());
    for (int32_t x = 0; x < 10; ++x)
      for (int32_t y = 0; y < 10; ++y) ASSERT_EQ(f.Grid.Cell(x, y)->HorizontalCost, 0);
    // Pins and boxes outside are clipped or left out.
    f.Grid.AddPin(true, c.Start.X, c.Start.Y, MakeLinkPins(&PinA, &PinB), c.StartIndent, c.Start.Y - 300, 4000);
    f.Grid.AddPin(false, c.End.X, c.End.Y, MakeLinkPins(&PinA, &PinB), c.EndIndent, -100000, 200000);
  }
  TGridFixture f(10, 10);
  f.Grid.AddFilter(-1000, -1000, 1032, 1032);  // reaches into cells (0..1, 0..1)
  EXPECT_TRUE(f.Grid.Cell(1, 1)->IsMasterFilter);
  EXPECT_FALSE(f.Grid.Cell(2, 2)->IsMasterFilter);
  f.Grid.AddFilter(INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX);
  EXPECT_EQ(TPFGrid::CellCount(100, 100, 0, 5), 0);
  EXPECT_THROW(TPFGrid(100, 100, 0, 5, TPoint{}), EArgumentOutOfRangeException);
  TPFGrid empty(-500, 100, 16, 0, TPoint{});
  EXPECT_EQ(empty.FullSize(), (TSize{}));
  EXPECT_FALSE(empty.FindPath({0, 0}, {16, 0}, dRight, dRight, 0, 0, {}, {}, {}, f.Recorder.Event()));
}

// Cancelling: the search in progress reports nothing, and every later one
// neither, and leaves the band cells unmarked.
TEST(PathFinderCancel, NoCallbackAfterCancel) {
  TGridFixture f(20, 20);
  f.Recorder.CancelOnFound = &f.Grid;
  ASSERT_TRUE(f.Route({1, 1}, {18, 1}, MakeLinkPins(&PinA, &PinB), 1, -1));
  EXPECT_TRUE(f.Grid.GetCanceled());
  EXPECT_FALSE(f.Route({1, 5}, {18, 5}, MakeLinkPins(&PinC, &PinD), 2, -2));
  EXPECT_EQ(f.Recorder.Paths.size(), 1u);
  for (int32_t x : {1, 2, 3, 16, 17, 18}) EXPECT_EQ(f.Grid.DirectionPins(*f.Grid.Cell(x, 5), dRight), (TPFLinkPins{}));
  EXPECT_TRUE(f.Grid.GetCanceled());  // it stays set
}

// Cancelling from another thread while a search runs: whenever the flag
// lands, the search either reports its path or nothing at all, and every
// later search reports nothing.
TEST(PathFinderCancel, CancelFromAnotherThread) {
  TGridFixture f(400, 400);
  bool found = false;
  std::thread worker([&] { found = f.Route({1, 1}, {398, 398}, MakeLinkPins(&PinA, &PinB), 1, -1); });
  f.Grid.Cancel();
  worker.join();
  EXPECT_EQ(f.Recorder.Paths.size(), found ? 1u : 0u);
  EXPECT_TRUE(f.Grid.GetCanceled());
  EXPECT_FALSE(f.Route({1, 5}, {300, 5}, MakeLinkPins(&PinC, &PinD)));
  EXPECT_EQ(f.Recorder.Paths.size(), found ? 1u : 0u);
}

// Pins entered into the grid: the ripple in front, the stub, the stub end as a
// bad step for other wires; the box's rings fall by 1000 per cell.
TEST(PathFinderGrid, BoxesAndPins) {
  TGridFixture f(40, 30);
  f.Grid.AddFilter(10 * 16 + 16, 10 * 16 + 16, 5 * 16, 5 * 16);  // cells (10..15, 10..15)
  EXPECT_EQ(f.Grid.Cell(12, 12)->HorizontalCost, FILTER_BLOCK_COST);
  EXPECT_EQ(f.Grid.Cell(12, 9)->HorizontalCost, 4000);  // one row above
  EXPECT_EQ(f.Grid.Cell(12, 9)->VerticalCost, 0);
  EXPECT_EQ(f.Grid.Cell(12, 6)->HorizontalCost, 1000);
  EXPECT_EQ(f.Grid.Cell(12, 5)->HorizontalCost, 0);
  EXPECT_EQ(f.Grid.Cell(18, 12)->VerticalCost, 2000);  // three columns right

  const TPFLinkPins pins = MakeLinkPins(&PinA, &PinB);
  // A right-side pin at cell (16, 12) with a stub of 2 cells.
  f.Grid.AddPin(false, 17 * 16, 13 * 16, pins, 2, 11 * 16, 5 * 16);
  TPFCell* end = f.Grid.Cell(18, 12);
  EXPECT_TRUE(end->IsPin);
  EXPECT_EQ(f.Grid.PinRipple(*f.Grid.Cell(17, 12)).VerticalCost, 10000);
  EXPECT_EQ(f.Grid.PinRipple(*f.Grid.Cell(17, 12)).HorizontalCost, 1000000);
  EXPECT_EQ(f.Grid.PinRipple(*f.Grid.Cell(17, 12)).HorizontalDirection, dLeft);
  EXPECT_EQ(f.Grid.PinRipple(*f.Grid.Cell(19, 12)).VerticalCost, 8000 - 2 * 400);
  EXPECT_EQ(f.Grid.PinRipple(*f.Grid.Cell(37, 12)).VerticalCost, 8000 - 20 * 400);
  EXPECT_EQ(f.Grid.PinRipple(*f.Grid.Cell(38, 12)).VerticalCost, 0);
  EXPECT_EQ(f.Grid.PinRipple(*f.Grid.Cell(18, 9)).VerticalCost, 1000000);  // the stub column
  EXPECT_EQ(f.Grid.PinRipple(*f.Grid.Cell(18, 8)).VerticalCost, 0);
  // For its own wire the ripples cost nothing; for another, crossing in front of the pin does.
  bool over = false;
  EXPECT_EQ(f.Grid.GetCost(*f.Grid.Cell(20, 12), dUp, pins, over, true), 0);
  EXPECT_EQ(f.Grid.GetCost(*f.Grid.Cell(20, 12), dUp, MakeLinkPins(&PinC, &PinD), over, true), 8000 - 3 * 400);
  EXPECT_TRUE(f.Grid.GetIsUsedDir(*end, dRight, pins));

  f.Grid.ResetMasterCells();
  EXPECT_FALSE(end->IsPin);
  EXPECT_EQ(f.Grid.PinRipple(*f.Grid.Cell(19, 12)).VerticalCost, 0);
  EXPECT_TRUE(f.Grid.Cell(12, 12)->IsMasterFilter);  // boxes stay
}

namespace {

// A drawing of ABoxColumns x ABoxRows boxes (96 x 64 pixels on a 160 x 144
// pitch, 256-pixel margins) and AWires fixed pseudo-random wires from right-side
// pins to left-side pins of boxes one to three columns further right; pins are
// picked from four per side, so some wires share a pin.
struct TScene {
  int32_t BoxColumns, BoxRows, Wires;
  bool EnterPins;  // as the routing worker: the pins of the wires still to route, before each search
  int32_t Border;  // cells; -1: the worker's wires / 2 + 5
  uint32_t Seed;
  int32_t RowSpread = 2;     // an end box up to this many rows above or below the start box
  int32_t ColumnSpread = 3;  // ... and one to this many columns further right
  bool Exhaustive = false;   // every search takes every cell cheaper than its goal
};

// Every path of one run, one line per wire in routing order: "x,y,d ..." per
// corner point in pixels, or "none". ACosts, when given, gets each path's bad
// steps and cost in the same order ("bad/cost", "none"), space-separated.
std::string RouteScene(const TScene& AScene, std::string* ACosts = nullptr) {
  constexpr int32_t Zone = 256, PinsPerSide = 4;
  struct TWire {
    TObject *BeginPin, *EndPin;
    TPoint Start, End;
    int32_t StartIndent, EndIndent;
    TRect StartBox, EndBox;
  };
  std::vector<TRect> boxes;
  for (int32_t r = 0; r < AScene.BoxRows; ++r)
    for (int32_t c = 0; c < AScene.BoxColumns; ++c) {
      const int32_t x = Zone + c * 160, y = Zone + r * 144;
      boxes.push_back(TRect{x, y, x + 96, y + 64});
    }
  std::vector<TObject> pins(boxes.size() * PinsPerSide * 2);
  uint32_t seed = AScene.Seed;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 16) % n);
  };
  std::vector<TWire> wires;
  for (int i = 0; i < AScene.Wires; ++i) {
    const int32_t row = next(AScene.BoxRows), column = next(AScene.BoxColumns - AScene.ColumnSpread);
    const int32_t toRow =
        std::clamp<int32_t>(row + next(uint32_t(2 * AScene.RowSpread + 1)) - AScene.RowSpread, 0, AScene.BoxRows - 1);
    const int32_t toColumn = column + 1 + next(uint32_t(AScene.ColumnSpread));
    const size_t from = size_t(row * AScene.BoxColumns + column), to = size_t(toRow * AScene.BoxColumns + toColumn);
    const int32_t out = next(PinsPerSide), in = next(PinsPerSide);
    const TRect &a = boxes[from], &b = boxes[to];
    wires.push_back(TWire{&pins[from * PinsPerSide * 2 + PinsPerSide + size_t(out)],
                          &pins[to * PinsPerSide * 2 + size_t(in)], TPoint{a.Right, a.Top + 16 + out * 16},
                          TPoint{b.Left, b.Top + 16 + in * 16}, 1 + out % 2, -(1 + in % 2), a, b});
  }
  const int32_t width = Zone * 2 + AScene.BoxColumns * 160, height = Zone * 2 + AScene.BoxRows * 144;
  TPFGrid grid(width - 16, height - 16, 16, AScene.Border < 0 ? AScene.Wires / 2 + 5 : AScene.Border,
               TPoint{Zone, Zone});
  for (const TRect& b : boxes) grid.AddFilter(b.Left, b.Top, b.Width(), b.Height());
  grid.SetExhaustive(AScene.Exhaustive);

  std::ostringstream out, costs;
  struct TSink : public TObject {
    std::ostringstream* Out;
    void PathFound(const TGPoints& APoints) {
      for (const TPFPoint& p : APoints) *Out << p.X() << ',' << p.Y() << ',' << int(p.Direction()) << ' ';
    }
  } sink;
  sink.Out = &out;
  // Longest stubs first, of equal stubs the shortest wire, as the worker orders them.
  std::vector<const TWire*> todo;
  for (const TWire& w : wires) todo.push_back(&w);
  while (!todo.empty()) {
    size_t best = 0;
    int32_t longest = 0, shortest = INT32_MAX;
    for (size_t i = 0; i < todo.size(); ++i) {
      const TWire& w = *todo[i];
      const int32_t indent = std::max(std::abs(w.StartIndent), std::abs(w.EndIndent));
      const int32_t distance = std::abs(w.Start.X - w.End.X) + std::abs(w.Start.Y - w.End.Y);
      if (indent > longest || (indent == longest && distance < shortest)) {
        longest = indent;
        shortest = distance;
        best = i;
      }
    }
    if (AScene.EnterPins) {
      grid.ResetMasterCells();
      for (const TWire* w : todo) {
        grid.AddPin(false, w->Start.X, w->Start.Y, MakeLinkPins(w->BeginPin, w->EndPin), w->StartIndent,
                    w->StartBox.Top, w->StartBox.Height());
        grid.AddPin(true, w->End.X, w->End.Y, MakeLinkPins(w->EndPin, w->EndPin), w->EndIndent, w->EndBox.Top,
                    w->EndBox.Height());
      }
    }
    const TWire& w = *todo[best];
    if (!grid.FindPath(w.Start, w.End, dRight, dRight, w.StartIndent, w.EndIndent,
                       MakeLinkPins(w.BeginPin, w.EndPin), w.StartBox, w.EndBox,
                       TPFPathFoundEvent(&sink, &TSink::PathFound))) {
      out << "none";
      costs << "none ";
    } else
      costs << grid.LastPathCost().BadSteps << '/' << grid.LastPathCost().Cost << ' ';
    out << '\n';
    todo.erase(todo.begin() + ptrdiff_t(best));
  }
  if (ACosts) *ACosts = costs.str();
  return out.str();
}

bool UpdatingFixtures() {
  const char* u = std::getenv("PINLACE_UPDATE_FIXTURES");
  return u && std::string(u) == "1";
}

} // namespace

// Many wires over many boxes route to exactly the paths recorded in
// fixtures/path-finder-scenes-*.txt, which the search before its shortcuts
// found (PINLACE_UPDATE_FIXTURES=1 rewrites them). With the pins entered every
// goal is a stub end; without them goals lie on earlier wires' tracks as well.
TEST(PathFinderScenes, ManyWiresRouteAsRecorded) {
  const struct {
    const char* Name;
    TScene Scene;
  } cases[] = {
      {"worker", {10, 8, 120, true, -1, 12345}},
      {"worker-tight", {8, 6, 90, true, 2, 777}},
      {"no-pins", {8, 6, 70, false, 3, 4242}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string paths = RouteScene(c.Scene);
    const std::filesystem::path file =
        std::filesystem::path(KV_FIXTURES) / (std::string("path-finder-scenes-") + c.Name + ".txt");
    if (UpdatingFixtures()) {
      std::ofstream(file) << paths;
      continue;
    }
    std::ifstream in(file);
    ASSERT_TRUE(in) << "no fixture " << file;
    std::stringstream recorded;
    recorded << in.rdbuf();
    EXPECT_EQ(paths, recorded.str());
  }
}

// A corpus of 56 drawings, from sparse to dense crossings (wires reaching up to
// five columns and four rows away, many sharing pins), with the worker's
// border and tight ones: every wire's path costs exactly the bad steps and
// cost recorded in fixtures/path-finder-corpus-costs.txt, found by the search
// that took every cell cheaper than the goal (PINLACE_UPDATE_FIXTURES=1
// rewrites it). Paths of equal cost may differ; their costs may not.
TEST(PathFinderScenes, CorpusCostsAsRecorded) {
  std::vector<TScene> corpus;
  for (uint32_t i = 0; i < 56; ++i) {
    TScene s{};
    s.BoxColumns = 6 + int32_t(i % 7);
    s.BoxRows = 4 + int32_t(i % 5);
    s.RowSpread = 1 + int32_t(i % 4);
    s.ColumnSpread = std::min<int32_t>(s.BoxColumns - 1, 2 + int32_t(i % 4));
    // Up to two wires per box: dense crossings and shared pins.
    s.Wires = s.BoxColumns * s.BoxRows * (1 + int32_t(i % 2)) - int32_t(i % 11);
    s.EnterPins = i % 9 != 4;
    static constexpr int32_t Borders[] = {3, 5, -1, 2, 8};
    s.Border = Borders[i % 5];
    if (s.Border < 0 && i % 2) s.Border = 12;  // the worker's border on the smaller half only
    s.Seed = 1000 + i * 7919;
    corpus.push_back(s);
  }
  // The search runs on one thread here: under ThreadSanitizer, which makes it
  // ten times slower, every fourth drawing is enough.
#if defined(KV_TSAN)
  const size_t every = UpdatingFixtures() ? 1 : 4;
#else
  const size_t every = 1;
#endif
  std::ostringstream all;
  for (size_t i = 0; i < corpus.size(); i += every) {
    std::string costs;
    RouteScene(corpus[i], &costs);
    all << i << ": " << costs << '\n';
  }
  const std::filesystem::path file = std::filesystem::path(KV_FIXTURES) / "path-finder-corpus-costs.txt";
  if (UpdatingFixtures()) {
    std::ofstream(file) << all.str();
    return;
  }
  std::ifstream in(file);
  ASSERT_TRUE(in) << "no fixture " << file;
  std::string line;
  std::istringstream found(all.str());
  size_t index = 0;
  for (std::string expected; std::getline(in, expected); ++index) {
    if (index % every) continue;
    ASSERT_TRUE(std::getline(found, line));
    EXPECT_EQ(line, expected);
  }
  EXPECT_EQ(index, corpus.size()) << "the fixture records another number of scenes";
  EXPECT_FALSE(std::getline(found, line)) << "more scenes than recorded";
}

// On grids large enough for every window of the bound (the widest only on a
// grid eight times its size), the bounded searches find exactly the paths of
// the searches that take every cell cheaper than their goals.
TEST(PathFinderScenes, OnLargeGridsTheBoundedSearchesFindThePathsOfTheExhaustiveOnes) {
#if defined(KV_TSAN)
  GTEST_SKIP() << "ten times slower under ThreadSanitizer; the corpus covers the search there";
#endif
  const struct {
    const char* Name;
    TScene Scene;
  } cases[] = {
      {"a wide border", {12, 9, 60, true, 150, 31337}},
      {"dense, a wide border", {14, 10, 200, true, 150, 4711}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScene exhaustive = c.Scene;
    exhaustive.Exhaustive = true;
    std::string costs, exhaustiveCosts;
    EXPECT_EQ(RouteScene(c.Scene, &costs), RouteScene(exhaustive, &exhaustiveCosts));
    EXPECT_EQ(costs, exhaustiveCosts);
  }
}
