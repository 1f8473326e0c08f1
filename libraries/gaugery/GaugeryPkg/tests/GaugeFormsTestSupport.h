// Shared by the display tests: a control painted as a control, as a layer
// (PaintToCanvas) and into pixels (IntRender) must agree.
#pragma once

#include <gtest/gtest.h>

#include <functional>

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

} // namespace Korvane::Testing
