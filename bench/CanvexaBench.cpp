// Fills of a 1920 x 1080 surface with each brush kind: fills per second.
#include <benchmark/benchmark.h>

#include "Canvexa.h"

using namespace Korvane;

namespace {


constexpr float W = 1920, H = 1080;

CXBrush MakeBrush(int AKind) {
  switch (AKind) {
  case 0: return New<TCXSolidBrush>(0xFF3366CCu);
  case 1: return New<TCXHatchBrush>(HatchStyleDiagonalCross, 0xFF000000u, 0xFFFFFFFFu);
  case 2: {
    CXBitmap tex = New<TCXBitmap>(64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) tex->SetPixel(x, y, 0xFF000000u | uint32_t(x * 4 << 16) | uint32_t(y * 4));
    return New<TCXTextureBrush>(CXImage(tex), WrapModeTileFlipXY);
  }
  case 3: {
    auto b = New<TCXLinearGradientBrush>(TCXRectF{0, 0, W, H}, 0xFFFF0000u, 0xFF0000FFu, 30.0f);
    const float f[] = {0, 1, 0}, p[] = {0, 0.5f, 1};
    b->SetBlend(f, p);
    return b;
  }
  case 5: {
    // Small tiles mirrored in both directions over the whole surface.
    TCXGraphicsPath e;
    e.AddEllipse(0, 0, 200, 120);
    auto b = New<TCXPathGradientBrush>(e);
    b->SetWrapMode(WrapModeTileFlipXY);
    b->SetCenterColor(0xFFFFFFFFu);
    const TAlphaColor s[] = {0xFF008000u};
    b->SetSurroundColors(s);
    return b;
  }
  default: {
    TCXGraphicsPath e;
    e.AddEllipse(0, 0, W, H);
    auto b = New<TCXPathGradientBrush>(e);
    b->SetCenterColor(0xFFFFFFFFu);
    const TAlphaColor s[] = {0xFF000080u};
    b->SetSurroundColors(s);
    return b;
  }
  }
}

void BM_Fill(benchmark::State& AState) {
  CXBitmap bmp = New<TCXBitmap>(int32_t(W), int32_t(H));
  CXGraphics g = New<TCXGraphics>(CXImage(bmp));
  const CXBrush brush = MakeBrush(int(AState.range(0)));
  for (auto _ : AState) {
    g->FillRectangle(*brush, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  AState.counters["fills/s"] = benchmark::Counter(double(AState.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Fill)->ArgName("solid_hatch_texture_linear_path_pathtiled")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
