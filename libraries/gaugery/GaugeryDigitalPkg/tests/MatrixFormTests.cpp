// The matrix forms of the LED, the multi-state LED and the segment
// indicator given a place or size far outside their buffer: each renders
// nothing and raises nothing, as a layer off the buffer does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "KRLed.h"
#include "KRMultiLed.h"
#include "KRSegmentIndicator.h"
#include "Korvane.MainThread.h"
#include "OwnedTestSupport.h"

namespace Korvane::Testing {
namespace {

struct TPlace {
  const char* Name;
  float Width, Height, X, Y;
};

// Renders a lit form of each kind into a 64 x 32 buffer at APlace.
template <class T>
std::vector<uint32_t> Rendered(const TPlace& APlace, const std::function<void(T*)>& ALight) {
  TOwnedNew<T> layer;
  ALight(layer.Object);
  layer->Size()->SetWidth(APlace.Width);
  layer->Size()->SetHeight(APlace.Height);
  layer->Position()->SetX(APlace.X);
  layer->Position()->SetY(APlace.Y);
  std::vector<uint32_t> pixels(size_t(64) * 32, 0);
  layer->Render(pixels.data(), 64, 32);
  ProcessMainThreadExecuteQueueAll();
  return pixels;
}

bool Blank(const std::vector<uint32_t>& APixels) {
  return std::all_of(APixels.begin(), APixels.end(), [](uint32_t P) { return P == 0; });
}

TEST(MatrixForms, ALayerLargerThanABitmapDrawsWhereItLandsAndOneFarOutsideNothing) {
  const TPlace inside{"inside", 0.5f, 0.5f, 0.25f, 0.25f};
  // Larger than any bitmap, and sized past the 32-bit range (its pixels
  // saturated, its shapes past Cairo's coordinates): the part over the buffer
  // is drawn, without raising.
  const TPlace huges[] = {{"larger than a bitmap", 2000, 2000, 0, 0}, {"beyond the 32-bit range", 1e10f, 1e10f, 0, 0}};
  const TPlace far[] = {
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.5f, 0, 0},
      {"placed beyond the range", 0.5f, 0.5f, 1e10f, -1e10f},
  };
  auto led = [](TKRExternalLedMatrixLayer* L) { L->SetValue(true); };
  auto multi = [](TKRExternalMultiLedMatrixLayer* L) { L->States()->Add()->SetValue(true); };
  auto segments = [](TKRExternalSegmentIndicatorMatrixLayer* L) { L->SetIntValue(0xFFu); };
  EXPECT_FALSE(Blank(Rendered<TKRExternalLedMatrixLayer>(inside, led)));
  EXPECT_FALSE(Blank(Rendered<TKRExternalMultiLedMatrixLayer>(inside, multi)));
  EXPECT_FALSE(Blank(Rendered<TKRExternalSegmentIndicatorMatrixLayer>(inside, segments)));
  for (const TPlace& huge : huges) {
    SCOPED_TRACE(huge.Name);
    EXPECT_FALSE(Blank(Rendered<TKRExternalLedMatrixLayer>(huge, led)));
    EXPECT_FALSE(Blank(Rendered<TKRExternalMultiLedMatrixLayer>(huge, multi)));
  }
  EXPECT_FALSE(Blank(Rendered<TKRExternalSegmentIndicatorMatrixLayer>(huges[0], segments)));
  // The buffer lies in the top-left indent of a display 2^31 pixels across:
  // no segment reaches it, its background covers it (its edges along the
  // buffer's top and left smoothed, as in the corner of the one larger than
  // a bitmap). A background rectangle that large was left undrawn.
  const std::vector<uint32_t> corner = Rendered<TKRExternalSegmentIndicatorMatrixLayer>(huges[1], segments);
  const uint32_t background = Rendered<TKRExternalSegmentIndicatorMatrixLayer>(huges[0], segments)[0];
  EXPECT_NE(background, 0u);
  EXPECT_EQ(corner[0], background);
  EXPECT_EQ(corner[size_t(16) * 64 + 32], 0xFF000000 | (background & 0x00FFFFFF));
  EXPECT_TRUE(std::all_of(corner.begin(), corner.end(),
                          [&](uint32_t P) { return P != 0 && (P & 0x00FFFFFF) == (background & 0x00FFFFFF); }));
  for (const TPlace& place : far) {
    SCOPED_TRACE(place.Name);
    EXPECT_TRUE(Blank(Rendered<TKRExternalLedMatrixLayer>(place, led))) << "LED";
    EXPECT_TRUE(Blank(Rendered<TKRExternalMultiLedMatrixLayer>(place, multi))) << "multi-state LED";
    EXPECT_TRUE(Blank(Rendered<TKRExternalSegmentIndicatorMatrixLayer>(place, segments))) << "segment indicator";
  }
}

} // namespace
} // namespace Korvane::Testing
