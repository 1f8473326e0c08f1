// Shared by the display tests: a control painted as a control, as a layer
// (PaintToCanvas) and into pixels (IntRender) must agree; where a red area
// lies and how large it is.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "CanvexaTestSupport.h"
#include "JQBasicControls.h"
#include "KVCanvasImpl.h"
#include "Korvane.Controls.h"
#include "Vcl.Graphics.h"

namespace Korvane::Testing {

// At most 1 % of the pixels compared differ by more than 24: those for which
// AInside holds, else all but a margin of 2.
inline void ExpectFormsAgree(TJQBasicControl* AControl,
                             const std::function<bool(int32_t, int32_t)>& AInside = nullptr) {
  const int32_t w = AControl->Width(), h = AControl->Height();
  CXImage control = CXImage(KVPaintControlToImage(AControl));
  CXImage layer;
  {
    TBitmap* bitmap = TBitmap::Create(w, h);
    bitmap->SetPixelFormat(pf32bit);
    bitmap->Canvas()->Brush()->SetColor(clBlack);
    bitmap->Canvas()->FillRect({0, 0, w, h});
    TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas(), w, h);
    AControl->PaintToCanvas(canvas, 1, 1, true, false);
    canvas->Free();
    layer = bitmap->AsCXImage()->Clone();
    bitmap->Free();
  }
  std::vector<uint32_t> buffer(size_t(w) * h, 0xFF000000);
  AControl->IntRender(0, 0, w, h, buffer.data(), w, h);
  CXImage pixels = CXImage(TCXBitmap::FromARGB(w, h, buffer));
  const CXImage others[2] = {layer, pixels};
  for (int k = 0; k < 2; ++k) {
    int64_t bad = 0, inside = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        if (AInside ? !AInside(x, y) : (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)) continue;
        ++inside;
        if (CanvexaTest::ColorDistance(control->GetPixel(x, y) | 0xFF000000u,
                                       others[k]->GetPixel(x, y) | 0xFF000000u) > 24)
          ++bad;
      }
    EXPECT_LE(bad, inside / 100) << (k ? "pixels" : "layer");
  }
}

// The red of the pixels as coverage: its extent along the row and the
// column through its centroid, and the centroid (pixel centres at +0.5).
struct TRedArea {
  double Width = 0, Height = 0, X = 0, Y = 0;
};
inline TRedArea RedArea(const std::vector<uint32_t>& APixels, int32_t W, int32_t H) {
  auto red = [&](int32_t x, int32_t y) { return double((APixels[size_t(y) * W + x] >> 16) & 0xFF) / 255; };
  TRedArea a;
  double mass = 0;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      mass += red(x, y);
      a.X += red(x, y) * (x + 0.5);
      a.Y += red(x, y) * (y + 0.5);
    }
  if (mass == 0) return a;
  a.X /= mass;
  a.Y /= mass;
  for (int32_t x = 0; x < W; ++x) a.Width += red(x, int32_t(a.Y));
  for (int32_t y = 0; y < H; ++y) a.Height += red(int32_t(a.X), y);
  return a;
}

} // namespace Korvane::Testing
