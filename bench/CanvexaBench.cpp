// Fills of a 1920 x 1080 surface with each brush kind: fills per second.
// Text laid out in a box whose width does not limit (0 wide, two lines high)
// against measuring the same text once: the ratio shows whether the layout
// grows with the text like one measurement (about 1) or faster. The same text
// wrapped in a box of a few lines: what is shown is the same whatever the
// text's length, so the time should hardly grow with it. A path gradient of
// several colours over an ellipse (curved patches) and over a 72-sided
// polygon (flat ones), filled into a 200 x 200 target: wholly at 200 pixels,
// and at 100,000 pixels seen at its rim and at its middle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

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

// A measurer whose cost grows with the text as Pango's does (it reads every
// byte), without Pango's cache of sizes, so each layout measures anew.
TCXSizeF CountingMeasure(const TCXFont&, const String& AText) {
  float n = 0;
  for (char c : AText) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  benchmark::DoNotOptimize(n);
  return {6 * n, 13};
}

// Three paragraphs of AState.range(0) code points each, words and not all ASCII.
String LongText(int64_t ACodePoints) {
  String p;
  for (int64_t i = 0; i < ACodePoints; ++i) p += i % 7 == 6 ? String(" ") : i % 5 == 0 ? String("\xC3\xA9") : String("x");
  return p + "\n" + p + "\n" + p;
}

void BM_LongTextInUnlimitedWidth(benchmark::State& AState) {
  const TCXTextMeasurer previous = SetCXTextMeasurer(CountingMeasure);
  CXBitmap bmp = New<TCXBitmap>(10, 10);
  CXGraphics g = New<TCXGraphics>(CXImage(bmp));
  auto font = New<TCXFont>("Microsoft Sans Serif", 8);
  auto format = New<TCXStringFormat>(StringFormatFlagsNoWrap);
  format->SetTrimming(StringTrimmingEllipsisCharacter);
  const String text = LongText(AState.range(0));
  for (auto _ : AState) benchmark::DoNotOptimize(g->MeasureString(text, *font, TCXRectF{0, 0, 0, 20}, format.Get()));
  SetCXTextMeasurer(previous);
}

void BM_LongTextWrappedInAFewLines(benchmark::State& AState) {
  const TCXTextMeasurer previous = SetCXTextMeasurer(CountingMeasure);
  CXBitmap bmp = New<TCXBitmap>(10, 10);
  CXGraphics g = New<TCXGraphics>(CXImage(bmp));
  auto font = New<TCXFont>("Microsoft Sans Serif", 8);
  auto format = New<TCXStringFormat>(0);
  format->SetTrimming(StringTrimmingEllipsisCharacter);
  const String text = LongText(AState.range(0));
  for (auto _ : AState) benchmark::DoNotOptimize(g->MeasureString(text, *font, TCXRectF{0, 0, 200, 60}, format.Get()));
  SetCXTextMeasurer(previous);
}

// The linear reference: the same text measured once.
void BM_LongTextMeasuredOnce(benchmark::State& AState) {
  auto font = New<TCXFont>("Microsoft Sans Serif", 8);
  const String text = LongText(AState.range(0));
  for (auto _ : AState) benchmark::DoNotOptimize(CountingMeasure(*font, text));
}

// range(0): 0 the ellipse, 1 the polygon; range(1): the shape's side in
// pixels; range(2): 0 seen at its rim, 1 at its middle.
void BM_PathGradientSeenThroughATarget(benchmark::State& AState) {
  const float side = float(AState.range(1));
  TCXGraphicsPath path;
  if (AState.range(0) == 0) {
    path.AddEllipse(0, 0, side, side);
  } else {
    TPointF points[72];
    for (int i = 0; i < 72; ++i) {
      const double a = i * 5 * 3.14159265358979 / 180;
      points[i] = {float(side / 2 * (1 + std::cos(a))), float(side / 2 * (1 - std::sin(a)))};
    }
    path.AddPolygon(points);
  }
  auto brush = New<TCXPathGradientBrush>(path);
  std::vector<TAlphaColor> colors;
  for (int i = 0; i < path.GetPointCount(); ++i) colors.push_back(0xFF000000u | uint32_t(i * 0x3A5F17) % 0xFFFFFF);
  brush->SetSurroundColors(colors);
  brush->SetCenterColor(0xFF808080u);
  CXBitmap bmp = New<TCXBitmap>(200, 200);
  CXGraphics g = New<TCXGraphics>(CXImage(bmp));
  g->SetSmoothingMode(SmoothingModeAntiAlias);
  const bool whole = side <= 200;
  if (!whole) g->TranslateTransform(AState.range(2) == 0 ? -(side - 150) : -(side / 2 - 100), -(side / 2 - 100));
  for (auto _ : AState) {
    g->FillPath(*brush, path);
    g->Flush();
    benchmark::ClobberMemory();
  }
}

} // namespace

BENCHMARK(BM_PathGradientSeenThroughATarget)
    ->ArgNames({"polygon", "side", "middle"})
    ->Args({0, 200, 0})->Args({0, 100000, 0})->Args({0, 100000, 1})
    ->Args({1, 200, 0})->Args({1, 100000, 0})->Args({1, 100000, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongTextInUnlimitedWidth)->ArgName("code_points")->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongTextWrappedInAFewLines)->ArgName("code_points")->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongTextMeasuredOnce)->ArgName("code_points")->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill)->ArgName("solid_hatch_texture_linear_path_pathtiled")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
