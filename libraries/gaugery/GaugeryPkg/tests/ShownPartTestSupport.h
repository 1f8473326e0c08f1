// Checks of a control whose cached pictures hold only what the target
// shows: seen through smaller buffers it draws the pixels of its whole
// rendering, made huge it draws the part that shows, and costs that part.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "JQBasicControls.h"
#include "MemoryCapTestSupport.h"

namespace Korvane::Testing {

// AControl (W x H) rendered into a BW x BH buffer of opaque black that
// shows it from its pixel (X, Y) on.
inline std::vector<uint32_t> RenderShown(TJQBasicControl* AControl, int32_t W, int32_t H, int32_t X, int32_t Y,
                                         int32_t BW, int32_t BH) {
  std::vector<uint32_t> pixels(size_t(BW) * BH, 0xFF000000);
  AControl->IntRender(-X, -Y, W, H, pixels.data(), uint32_t(BW), uint32_t(BH));
  return pixels;
}

struct TShownWindow {
  int32_t X, Y, W, H;
};

// AControl at its own size rendered whole, then through each window (in
// this order, so the cache is made for a part and then for more): every
// pixel a window shows is the whole rendering's, within ATolerance levels
// of a channel.
inline void ExpectWindowsShowTheWholesPixels(TJQBasicControl* AControl, std::initializer_list<TShownWindow> AWindows,
                                             int ATolerance = 1) {
  const int32_t W = AControl->Width(), H = AControl->Height();
  const std::vector<uint32_t> whole = RenderShown(AControl, W, H, 0, 0, W, H);
  AControl->SetBounds(0, 0, W, H); // a fresh cache, first made for a part
  for (const TShownWindow& w : AWindows) {
    SCOPED_TRACE(std::to_string(w.X) + "," + std::to_string(w.Y) + " " + std::to_string(w.W) + "x" +
                 std::to_string(w.H));
    const std::vector<uint32_t> seen = RenderShown(AControl, W, H, w.X, w.Y, w.W, w.H);
    // A gradient placed elsewhere on its picture may round a channel by
    // one level; nothing more.
    int most = 0;
    for (int32_t y = 0; y < w.H; ++y)
      for (int32_t x = 0; x < w.W; ++x) {
        const uint32_t a = seen[size_t(y) * w.W + x], b = whole[size_t(w.Y + y) * W + w.X + x];
        for (int s = 0; s < 32; s += 8) most = std::max(most, std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)));
      }
    EXPECT_LE(most, ATolerance);
  }
}

// How many pixels of ABuffer are not the black it started as.
inline int32_t DrawnPixels(const std::vector<uint32_t>& ABuffer) {
  int32_t n = 0;
  for (uint32_t p : ABuffer) n += p != 0xFF000000u;
  return n;
}

// A control made W x H, rendered twice into a 200 x 200 buffer in a forked
// child under a cap: how much its peak grew (MiB; -1 when it did not run
// through). The same parts are rendered here first, at both sizes, so the
// child uses only fonts set up already: Pango sorts a font it has not seen
// on a thread of its own, which a forked child lacks (it would wait for
// good). Made small again before the child runs, the control holds only its
// small pictures: the child makes the huge ones anew.
inline int64_t HugeRenderGrowthMiB(TJQBasicControl* AControl, int32_t W, int32_t H) {
  const int32_t w = AControl->Width(), h = AControl->Height();
  const auto renderHuge = [AControl, W, H] {
    RenderShown(AControl, W, H, W / 2, H / 2, 200, 200);
    RenderShown(AControl, W, H, W - 200, H - 200, 200, 200);
  };
  RenderShown(AControl, w, h, 0, 0, 50, 50);
  AControl->SetBounds(0, 0, W, H);
  renderHuge();
  AControl->SetBounds(0, 0, w, h);
  RenderShown(AControl, w, h, 0, 0, 50, 50);
  AControl->SetBounds(0, 0, W, H);
  return PeakGrowthMiB(size_t(1600) << 20, renderHuge);
}

} // namespace Korvane::Testing
