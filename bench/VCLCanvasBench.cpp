// The display canvas over a TCanvas against the same calls on the canvas
// itself: 10,000 lines, rectangles, ellipses and text outs on a bitmap.
#include <benchmark/benchmark.h>

#include "KVCanvasImpl.h"

namespace {

using namespace Korvane;

constexpr int KCalls = 10000;

template <class C> void Draw(C& ACanvas, int AKind) {
  for (int i = 0; i < KCalls; ++i) {
    const int x = i % 200, y = (i * 7) % 150;
    switch (AKind) {
    case 0:
      ACanvas.MoveTo(x, y);
      ACanvas.LineTo(x + 40, y + 30);
      break;
    case 1: ACanvas.Rectangle(x, y, x + 40, y + 30); break;
    case 2: ACanvas.Ellipse(x, y, x + 40, y + 30); break;
    default: ACanvas.TextOut(x, y, "Value"); break;
    }
  }
}

const char* const KNames[] = {"lines", "rectangles", "ellipses", "text outs"};

void BM_TCanvas(benchmark::State& AState) {
  TBitmap* bitmap = TBitmap::Create(256, 192);
  bitmap->SetPixelFormat(pf32bit);
  for (auto _ : AState) Draw(*bitmap->Canvas(), int(AState.range(0)));
  AState.SetLabel(KNames[AState.range(0)]);
  bitmap->Free();
}

void BM_KVCanvasImpl(benchmark::State& AState) {
  TBitmap* bitmap = TBitmap::Create(256, 192);
  bitmap->SetPixelFormat(pf32bit);
  TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas(), 256, 192);
  TKVCanvas& display = *canvas; // through the interface, as displays call it
  for (auto _ : AState) Draw(display, int(AState.range(0)));
  AState.SetLabel(KNames[AState.range(0)]);
  canvas->Free();
  bitmap->Free();
}

BENCHMARK(BM_TCanvas)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KVCanvasImpl)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
