// The wire path finder on a drawing-sized grid, driven as the graph's routing
// worker drives it: one grid per run (16-pixel cells, a border of
// links / 2 + 5 cells, 256-pixel margins), every box entered, then per wire
// the pins of the wires still to route re-entered and one path found, the
// wires with the longest stubs first.
//
// BM_RouteWires/<links>/<border>: one full run over 300 boxes (20 x 15,
// 96 x 64 pixels on a 160 x 144 pitch) and <links> wires between right-side
// pins and left-side pins of boxes further right; border 0 is the worker's
// links / 2 + 5 cells, border 1 a fixed 5 cells (what the border costs).
// BM_FloodGrid/<links>/<border>: the reference, in the same invocation: one
// plain breadth-first pass over a grid of the same size per wire, the least
// any search that visits every cell costs.
// BM_MoveBoxRun/<links>: a run after one box in the middle of the drawing
// moved a cell (right, then back, in turn), on a router that keeps its grid
// and its last run, as the graph's worker does while a box is dragged.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

#include "RZEPathFinder.h"
#include "RZEPathRouter.h"

using namespace Korvane;

namespace {

constexpr int32_t Grain = 16, Zone = 256;
constexpr int32_t BoxColumns = 20, BoxRows = 15, BoxWidth = 96, BoxHeight = 64, PitchX = 160, PitchY = 144;
constexpr int32_t PinsPerSide = 4;

struct TBox {
  TRect Rect;
};

struct TWire {
  size_t From, To;  // boxes
  TObject* BeginPin;
  TObject* EndPin;
  TPoint Start, End;
  int32_t StartIndent, EndIndent;
  TRect StartBox, EndBox;
};

struct TDrawing {
  std::vector<TBox> Boxes;
  std::vector<TWire> Wires;
  std::vector<TObject> Pins;
  int32_t Width = 0, Height = 0;
};

TDrawing MakeDrawing(int ALinks) {
  TDrawing d;
  for (int32_t r = 0; r < BoxRows; ++r)
    for (int32_t c = 0; c < BoxColumns; ++c) {
      const int32_t x = Zone + c * PitchX, y = Zone + r * PitchY;
      d.Boxes.push_back(TBox{TRect{x, y, x + BoxWidth, y + BoxHeight}});
    }
  d.Width = Zone * 2 + BoxColumns * PitchX;
  d.Height = Zone * 2 + BoxRows * PitchY;
  d.Pins = std::vector<TObject>(d.Boxes.size() * PinsPerSide * 2);
  // Fixed pseudo-random wires, each from a right-side pin to a left-side pin
  // of a box one to three columns further right.
  // PATH_FINDER_SEED picks another set of wires, to compare the paths of two builds on more scenes.
  uint32_t seed = std::getenv("PATH_FINDER_SEED") ? uint32_t(std::strtoul(std::getenv("PATH_FINDER_SEED"), nullptr, 10)) : 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < ALinks; ++i) {
    const int32_t row = int32_t(next(BoxRows)), column = int32_t(next(BoxColumns - 3));
    const int32_t toRow = std::clamp<int32_t>(row + int32_t(next(5)) - 2, 0, BoxRows - 1);
    const int32_t toColumn = column + 1 + int32_t(next(3));
    const size_t from = size_t(row * BoxColumns + column), to = size_t(toRow * BoxColumns + toColumn);
    const int32_t out = int32_t(next(PinsPerSide)), in = int32_t(next(PinsPerSide));
    const TRect& a = d.Boxes[from].Rect;
    const TRect& b = d.Boxes[to].Rect;
    TWire w;
    w.From = from;
    w.To = to;
    w.BeginPin = &d.Pins[from * PinsPerSide * 2 + PinsPerSide + size_t(out)];
    w.EndPin = &d.Pins[to * PinsPerSide * 2 + size_t(in)];
    w.Start = TPoint{a.Right, a.Top + 16 + out * 16};
    w.End = TPoint{b.Left, b.Top + 16 + in * 16};
    w.StartIndent = 1 + out % 2;  // stubs as the worker gives them: inner pins further out
    w.EndIndent = -(1 + in % 2);
    w.StartBox = a;
    w.EndBox = b;
    d.Wires.push_back(w);
  }
  return d;
}

class TSink : public TObject {
public:
  int Found = 0;
  uint32_t Hash = 2166136261u;  // of every point found, to compare the paths of two builds
  void PathFound(const TGPoints& APoints) {
    Found += APoints.Count() > 0;
    for (const TPFPoint& p : APoints)
      for (int32_t v : {p.X(), p.Y(), int32_t(p.Direction()), -1}) Hash = (Hash ^ uint32_t(v)) * 16777619u;
  }
};

int32_t Border(const benchmark::State& AState) {
  return AState.range(1) == 0 ? int32_t(AState.range(0)) / 2 + 5 : 5;
}

void BM_RouteWires(benchmark::State& AState) {
  const TDrawing d = MakeDrawing(int(AState.range(0)));
  TSink sink;
  int64_t cells = 0;
  for (auto _ : AState) {
    TPFGrid grid(d.Width - 16, d.Height - 16, Grain, Border(AState), TPoint{Zone, Zone});
    cells = int64_t(grid.FullSize().cx) * grid.FullSize().cy;
    for (const TBox& b : d.Boxes) grid.AddFilter(b.Rect.Left, b.Rect.Top, b.Rect.Width(), b.Rect.Height());
    std::vector<const TWire*> todo;
    for (const TWire& w : d.Wires) todo.push_back(&w);
    while (!todo.empty()) {
      // The longest stub first; of equal stubs the shortest wire.
      size_t best = 0;
      int32_t longest = 0, shortest = INT32_MAX;
      for (size_t i = 0; i < todo.size(); ++i) {
        const TWire& w = *todo[i];
        const int32_t indent = std::max(std::abs(w.StartIndent), std::abs(w.EndIndent));
        if (indent == longest) {
          const int32_t distance = std::abs(w.Start.X - w.End.X) + std::abs(w.Start.Y - w.End.Y);
          if (distance < shortest) {
            shortest = distance;
            best = i;
          }
        } else if (indent > longest) {
          longest = indent;
          best = i;
        }
      }
      grid.ResetMasterCells();
      for (const TWire* w : todo) {
        grid.AddPin(false, w->Start.X, w->Start.Y, MakeLinkPins(w->BeginPin, w->EndPin), w->StartIndent,
                    w->StartBox.Top, w->StartBox.Height());
        grid.AddPin(true, w->End.X, w->End.Y, MakeLinkPins(w->EndPin, w->EndPin), w->EndIndent, w->EndBox.Top,
                    w->EndBox.Height());
      }
      const TWire& w = *todo[best];
      grid.FindPath(w.Start, w.End, dRight, dRight, w.StartIndent, w.EndIndent, MakeLinkPins(w.BeginPin, w.EndPin),
                    w.StartBox, w.EndBox, TPFPathFoundEvent(&sink, &TSink::PathFound));
      todo.erase(todo.begin() + ptrdiff_t(best));
    }
  }
  AState.counters["cells"] = double(cells);
  AState.counters["routed"] = double(sink.Found) / double(AState.iterations());
  AState.counters["paths"] = double(sink.Hash % 1000000);
}
BENCHMARK(BM_RouteWires)
    ->Args({100, 0})
    ->Args({300, 0})
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({500, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_FloodGrid(benchmark::State& AState) {
  const int links = int(AState.range(0));
  const TDrawing d = MakeDrawing(links);
  const int32_t border = Border(AState);
  const int32_t columns = (d.Width - 16) / Grain + 2 * border, rows = (d.Height - 16) / Grain + 2 * border;
  std::vector<int32_t> distance(size_t(columns) * size_t(rows));
  for (auto _ : AState) {
    for (int wire = 0; wire < links; ++wire) {
      std::fill(distance.begin(), distance.end(), -1);
      std::deque<int32_t> queue{0};
      distance[0] = 0;
      while (!queue.empty()) {
        const int32_t i = queue.front();
        queue.pop_front();
        const int32_t x = i / rows, y = i % rows;
        for (int32_t n : {x + 1 < columns ? i + rows : -1, x > 0 ? i - rows : -1, y + 1 < rows ? i + 1 : -1,
                          y > 0 ? i - 1 : -1})
          if (n >= 0 && distance[size_t(n)] < 0) {
            distance[size_t(n)] = distance[size_t(i)] + 1;
            queue.push_back(n);
          }
      }
      benchmark::DoNotOptimize(distance.data());
    }
  }
}
// The wires' ends on their boxes as they stand.
void Place(TDrawing& ADrawing) {
  for (TWire& w : ADrawing.Wires) {
    const TRect &a = ADrawing.Boxes[w.From].Rect, &b = ADrawing.Boxes[w.To].Rect;
    w.Start = TPoint{a.Right, a.Top + (w.Start.Y - w.StartBox.Top)};
    w.End = TPoint{b.Left, b.Top + (w.End.Y - w.EndBox.Top)};
    w.StartBox = a;
    w.EndBox = b;
  }
}

void BM_MoveBoxRun(benchmark::State& AState) {
  TDrawing d = MakeDrawing(int(AState.range(0)));
  TSink sink;
  TPFRouter router;
  const TPFGridShape shape{d.Width - 16, d.Height - 16, Grain, Border(AState), TPoint{Zone, Zone}};
  auto run = [&] {
    std::vector<TRect> boxes;
    for (const TBox& b : d.Boxes) boxes.push_back(b.Rect);
    std::vector<TPFWire> wires;
    std::vector<const void*> keys;
    for (const TWire& w : d.Wires) {
      TPFWire r;
      r.Start = w.Start;
      r.End = w.End;
      r.StartIndent = w.StartIndent;
      r.EndIndent = w.EndIndent;
      r.Pins = r.StartPins = MakeLinkPins(w.BeginPin, w.EndPin);
      r.EndPins = MakeLinkPins(w.EndPin, w.EndPin);
      r.StartBox = w.StartBox;
      r.EndBox = w.EndBox;
      wires.push_back(r);
      keys.push_back(&w);
    }
    router.BeginRun(shape, boxes, wires, keys);
    for (size_t next; (next = router.Next()) != SIZE_MAX;)
      router.Route(next, TPFPathFoundEvent(&sink, &TSink::PathFound));
    router.EndRun();
  };
  run();  // the first run, in full
  const size_t moved = size_t(BoxRows / 2 * BoxColumns + BoxColumns / 2);
  int32_t step = Grain, searched = 0;
  for (auto _ : AState) {
    TRect& r = d.Boxes[moved].Rect;
    r = TRect{r.Left + step, r.Top, r.Right + step, r.Bottom};
    step = -step;
    Place(d);
    run();
    searched += router.Searched();
  }
  AState.counters["searched"] = double(searched) / double(AState.iterations());
}
BENCHMARK(BM_MoveBoxRun)->Args({100, 0})->Args({300, 0})->Args({500, 0})->Unit(benchmark::kMillisecond)->Iterations(4);

BENCHMARK(BM_FloodGrid)
    ->Args({100, 0})
    ->Args({300, 0})
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({500, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
