// The router's runs on its kept grid: after boxes move, every path (points,
// directions and cost) is the path of a run on a fresh grid, while only the
// wires whose searches see the change are searched again; a cancelled run
// is dropped and the next run still routes as a fresh one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RZEPathRouter.h"
#include "Korvane.Sanitizers.h"

using namespace Korvane;

namespace routertest {
namespace {

constexpr int32_t Zone = 256, PinsPerSide = 4;

// Boxes of 96 x 64 pixels on a 160 x 144 pitch and fixed pseudo-random wires
// from right-side pins to left-side pins of boxes one to three columns further
// right, as the routing worker sees them.
struct TDrawing {
  struct TLink {
    size_t From, To;
    int32_t Out, In;
  };
  std::vector<TRect> Boxes;
  std::vector<TLink> Links;
  std::vector<TObject> Pins;
  TPFGridShape Shape;
  bool SomeWithoutStub = false;  // every third wire without a begin stub (the worker drops near ones)

  TDrawing(int32_t AColumns, int32_t ARows, int32_t AWires, int32_t ABorder, uint32_t ASeed) {
    for (int32_t r = 0; r < ARows; ++r)
      for (int32_t c = 0; c < AColumns; ++c) {
        const int32_t x = Zone + c * 160, y = Zone + r * 144;
        Boxes.push_back(TRect{x, y, x + 96, y + 64});
      }
    Pins = std::vector<TObject>(Boxes.size() * PinsPerSide * 2);
    uint32_t seed = ASeed;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return int32_t((seed >> 16) % n);
    };
    for (int32_t i = 0; i < AWires; ++i) {
      const int32_t row = next(uint32_t(ARows)), column = next(uint32_t(AColumns - 3));
      const int32_t toRow = std::clamp<int32_t>(row + next(5) - 2, 0, ARows - 1);
      Links.push_back(TLink{size_t(row * AColumns + column), size_t(toRow * AColumns + column + 1 + next(3)),
                            next(PinsPerSide), next(PinsPerSide)});
    }
    Shape = TPFGridShape{Zone * 2 + AColumns * 160 - 16, Zone * 2 + ARows * 144 - 16, 16,
                         ABorder < 0 ? AWires / 2 + 5 : ABorder, TPoint{Zone, Zone}};
  }

  std::vector<TPFWire> Wires() {
    std::vector<TPFWire> wires;
    for (const TLink& l : Links) {
      const TRect &a = Boxes[l.From], &b = Boxes[l.To];
      TObject* begin = &Pins[l.From * PinsPerSide * 2 + PinsPerSide + size_t(l.Out)];
      TObject* end = &Pins[l.To * PinsPerSide * 2 + size_t(l.In)];
      TPFWire w;
      w.Start = TPoint{a.Right, a.Top + 16 + l.Out * 16};
      w.End = TPoint{b.Left, b.Top + 16 + l.In * 16};
      w.StartIndent = SomeWithoutStub && (&l - Links.data()) % 3 == 0 ? 0 : 1 + l.Out % 2;
      w.EndIndent = -(1 + l.In % 2);
      w.Pins = w.StartPins = MakeLinkPins(begin, end);
      w.EndPins = MakeLinkPins(end, end);
      w.StartBox = a;
      w.EndBox = b;
      wires.push_back(w);
    }
    return wires;
  }

  void Move(size_t ABox, int32_t ADx, int32_t ADy) {
    TRect& b = Boxes[ABox];
    b = TRect{b.Left + ADx, b.Top + ADy, b.Right + ADx, b.Bottom + ADy};
  }
};

// Collects each wire's path and cost, by the wire's index in the run.
class TPaths : public TObject {
public:
  std::vector<std::string> Of;
  size_t Current = 0;
  int32_t Calls = 0;
  void PathFound(const TGPoints& APoints) {
    ++Calls;
    std::ostringstream s;
    for (const TPFPoint& p : APoints) s << p.X() << ',' << p.Y() << ',' << int(p.Direction()) << ' ';
    Of[Current] += s.str();
  }
};

// One run as the worker drives it (the router's order). Stops after
// AStopAfter wires, cancelling the grid then.
std::vector<std::string> RouteRun(TPFRouter& ARouter, TDrawing& ADrawing, size_t AStopAfter = SIZE_MAX) {
  std::vector<TPFWire> wires = ADrawing.Wires();
  std::vector<const void*> keys;
  for (const TDrawing::TLink& l : ADrawing.Links) keys.push_back(&l);
  TPFGrid& grid = ARouter.BeginRun(ADrawing.Shape, ADrawing.Boxes, wires, keys);
  TPaths paths;
  paths.Of.resize(wires.size());
  for (size_t routed = 0, next; (next = ARouter.Next()) != SIZE_MAX; ++routed) {
    if (routed == AStopAfter) {
      grid.Cancel();
      // Nothing more is routed: the worker leaves the run.
      EXPECT_FALSE(ARouter.Route(next, TPFPathFoundEvent(&paths, &TPaths::PathFound)));
      for (size_t i = 0; i < wires.size(); ++i)
        if (paths.Of[i].empty()) paths.Of[i] = "cancelled";
      break;
    }
    paths.Current = next;
    if (ARouter.Route(next, TPFPathFoundEvent(&paths, &TPaths::PathFound)))
      paths.Of[next] += "cost " + std::to_string(grid.LastPathCost().BadSteps) + '/' +
                        std::to_string(grid.LastPathCost().Cost);
    else
      paths.Of[next] += "none";
  }
  // One call per path found.
  int32_t found = 0;
  for (const std::string& p : paths.Of) found += p.starts_with("cost") || p.find(" cost") != std::string::npos;
  EXPECT_EQ(paths.Calls, found);
  if (!grid.GetCanceled()) ARouter.EndRun();
  return paths.Of;
}

std::vector<std::string> Fresh(TDrawing& ADrawing) {
  TPFRouter router;
  return RouteRun(router, ADrawing);
}

} // namespace
} // namespace routertest

using namespace routertest;

// Moves one after the other on one kept router, each run compared with a run
// on a fresh grid: the same path and cost for every wire, and fewer searches.
TEST(PathRouter, AfterEachMoveEveryPathIsThatOfAFreshRun) {
  const struct {
    const char* Name;
    int32_t Columns, Rows, Wires, Border;
    uint32_t Seed;
  } scenes[] = {
      {"sparse, tight border", 8, 6, 40, 3, 77},
      {"dense, the worker's border", 8, 6, 90, -1, 12345},
  };
  // Under ThreadSanitizer, which makes the search ten times slower, the first is enough.
#if defined(KV_TSAN)
  const size_t count = 1;
#else
  const size_t count = std::size(scenes);
#endif
  struct TMove {
    const char* Name;
    std::vector<std::array<int32_t, 3>> Boxes;  // box, dx, dy
  };
  const std::vector<TMove> moves = {
      {"nothing moved", {}},
      {"a box one cell right", {{9, 16, 0}}},
      {"the same box back", {{9, -16, 0}}},
      {"a box half a pitch down", {{21, 0, 72}}},
      {"a corner box in", {{0, 32, 32}}},
      {"two boxes apart", {{30, -48, 0}, {3, 0, 48}}},
      {"both back", {{30, 48, 0}, {3, 0, -48}}},
  };
  for (size_t i = 0; i < count; ++i) {
    const auto& s = scenes[i];
    SCOPED_TRACE(s.Name);
    TDrawing d(s.Columns, s.Rows, s.Wires, s.Border, s.Seed);
    TPFRouter kept;
    ASSERT_EQ(RouteRun(kept, d), Fresh(d));
    EXPECT_EQ(kept.Searched(), s.Wires);
    int32_t searched = 0;
    for (const TMove& m : moves) {
      SCOPED_TRACE(m.Name);
      for (const auto& [box, dx, dy] : m.Boxes) d.Move(size_t(box), dx, dy);
      const std::vector<std::string> paths = RouteRun(kept, d);
      const std::vector<std::string> fresh = Fresh(d);
      ASSERT_EQ(paths.size(), fresh.size());
      for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i], fresh[i]) << "wire " << i;
      EXPECT_EQ(kept.Searched() + kept.Replayed(), s.Wires);
      if (m.Boxes.empty()) {
        EXPECT_EQ(kept.Searched(), 0);
      }
      searched += kept.Searched();
    }
    // A move re-routes a share of the wires, not all of them.
    EXPECT_LT(searched, s.Wires * int32_t(moves.size() - 1));
  }
}

// A drag of random boxes by random steps, some wires without a begin stub
// (the order then depends on the other wires), each run compared with a run
// on a fresh grid.
TEST(PathRouter, ARandomDragRoutesAsFreshRuns) {
  TDrawing d(8, 6, 48, 4, 2027);
  d.SomeWithoutStub = true;
  TPFRouter kept;
  RouteRun(kept, d);
  std::mt19937 random(7);
  // Under ThreadSanitizer, which makes the search ten times slower, a third of the drag.
#if defined(KV_TSAN)
  constexpr int steps = 4;
#else
  constexpr int steps = 12;
#endif
  for (int step = 0; step < steps; ++step) {
    const size_t box = random() % d.Boxes.size();
    const int32_t dx = int32_t(random() % 9) * 16 - 64, dy = int32_t(random() % 9) * 16 - 64;
    SCOPED_TRACE(testing::Message() << "step " << step << ": box " << box << " by " << dx << ", " << dy);
    const TRect b = d.Boxes[box];
    // Within the drawing.
    if (b.Left + dx < Zone || b.Top + dy < Zone || b.Right + dx > d.Shape.Width - Zone ||
        b.Bottom + dy > d.Shape.Height - Zone)
      continue;
    d.Move(box, dx, dy);
    const std::vector<std::string> paths = RouteRun(kept, d), fresh = Fresh(d);
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i], fresh[i]) << "wire " << i;
  }
}

// Cancelled in the middle of a run (between wires): no path comes after,
// the run is dropped (the next one compares with the last completed run) and
// the next run routes as a fresh one.
TEST(PathRouter, ACancelledRunIsDroppedAndTheNextRoutesAsAFreshOne) {
  TDrawing d(8, 6, 40, 5, 4242);
  TPFRouter kept;
  RouteRun(kept, d);
  d.Move(12, 0, 32);
  const std::vector<std::string> cancelled = RouteRun(kept, d, 10);
  EXPECT_EQ(kept.Searched() + kept.Replayed(), 10);
  int32_t after = 0;
  for (const std::string& p : cancelled) after += p == "cancelled";
  EXPECT_EQ(after, 30);
  // Back to the completed run's drawing: nothing to search.
  d.Move(12, 0, -32);
  EXPECT_EQ(RouteRun(kept, d), Fresh(d));
  EXPECT_EQ(kept.Searched(), 0);
  // And on to the move the cancelled run had.
  d.Move(12, 0, 32);
  EXPECT_EQ(RouteRun(kept, d), Fresh(d));
  EXPECT_GT(kept.Replayed(), 0);
}

// A wire whose report fails (the caller's callback throws) is skipped: the
// rest of the run is searched, the run is not compared with, and the next run
// routes as a fresh one.
TEST(PathRouter, ARunWithAFailedWireIsNotComparedWith) {
  TDrawing d(8, 6, 40, 5, 555);
  TPFRouter kept;
  RouteRun(kept, d);
  d.Move(20, 16, 0);
  {
    std::vector<TPFWire> wires = d.Wires();
    std::vector<const void*> keys;
    for (const TDrawing::TLink& l : d.Links) keys.push_back(&l);
    kept.BeginRun(d.Shape, d.Boxes, wires, keys);
    struct TThrower : public TObject {
      int32_t Calls = 0;
      void PathFound(const TGPoints&) {
        if (++Calls == 3) throw Exception("the link refused its path");
      }
    } thrower;
    int32_t failed = 0;
    for (size_t next; (next = kept.Next()) != SIZE_MAX;) {
      try {
        kept.Route(next, TPFPathFoundEvent(&thrower, &TThrower::PathFound));
      } catch (const Exception&) {
        ++failed;
        kept.Skip(next);
      }
    }
    EXPECT_EQ(failed, 1);
    kept.EndRun();
  }
  // The same drawing again: compared with the run before the move, not with the failed one.
  EXPECT_EQ(RouteRun(kept, d), Fresh(d));
  EXPECT_GT(kept.Searched(), 0);
  EXPECT_GT(kept.Replayed(), 0);
}

// Another grid size, other boxes or other wires: the run is routed in full.
TEST(PathRouter, AnotherGridOrOtherWiresAreRoutedInFull) {
  TDrawing d(8, 6, 40, 5, 99);
  TPFRouter kept;
  RouteRun(kept, d);
  struct TCase {
    const char* Name;
    void (*Change)(TDrawing&);
  };
  const TCase cases[] = {
      {"a wider border", [](TDrawing& D) { D.Shape.Expantion += 1; }},
      {"a box more", [](TDrawing& D) { D.Boxes.push_back(TRect{16, 16, 48, 48}); }},
      {"a wire less", [](TDrawing& D) { D.Links.pop_back(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Change(d);
    EXPECT_EQ(RouteRun(kept, d), Fresh(d));
    EXPECT_EQ(kept.Replayed(), 0);
  }
}
