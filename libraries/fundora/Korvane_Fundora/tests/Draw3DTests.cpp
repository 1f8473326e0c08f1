// The 3D drawing functions and diamond paths: colour rules against worked-out
// values, frames against the band colours, and golden images of the frames,
// arcs and glosses (CANVEXA_UPDATE_GOLDENS=1 rewrites them).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CanvexaTestSupport.h"
#include "KVGDIPlusProperties.h"

namespace Korvane::Testing {
namespace {

using CanvexaTest::ColorNear;
using CanvexaTest::MatchesGolden;
using CanvexaTest::Render;

constexpr double Pi = 3.14159265358979323846;
constexpr TAlphaColor White = 0xFFFFFFFF, Black = 0xFF000000;

TEST(Draw3D, ColourFunctions) {
  struct Case {
    const char* Name;
    TAlphaColor Got, Expected;
  } cases[] = {
      {"interpolate at 0 is the start", KVInterpolateColorF(0xFF102030, 0x80F0E0D0, 0), 0xFF102030},
      {"interpolate at 1 is the end", KVInterpolateColorF(0xFF102030, 0x80F0E0D0, 1), 0x80F0E0D0},
      {"interpolate at 0.5 is the midpoint (127.5 to even)", KVInterpolateColorF(Black, White, 0.5), 0xFF808080},
      {"interpolate near 0.146 moves 7 %", KVInterpolateColorF(Black, White, 0.146), 0xFF121212},
      {"interpolate limits below 0", KVInterpolateColorF(Black, White, -0.5), Black},
      {"angle pi/4 is the end", KVColorFromAngle(Black, White, Pi / 4), White},
      {"angle -3pi/4 is the start", KVColorFromAngle(Black, White, -3 * Pi / 4), Black},
      {"dim doubles to white", KVDimColor(0xFF808080, 2), 0xFFFFFFFF},
      {"dim keeps alpha, halves to even", KVDimColor(0x40111213, 0.5), 0x4008090A},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Got, c.Expected) << c.Name;
  EXPECT_DOUBLE_EQ(KVSec(Pi / 3), 2.0);
  EXPECT_DOUBLE_EQ(KVCsc(Pi / 6), 2.0);
}

// Each band of the frame is one solid colour, by the direction it faces.
TEST(Draw3D, FrameBandsTakeTheirDirectionColours) {
  CXBitmap image = Render(60, 50, 0xFF808080, [](TCXGraphics& g) {
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.TranslateTransform(1, 0);
    KVDrawFrame3DF(CXGraphics(&g), White, Black, {10, 10, 40, 30}, 4);
    // Transform and smoothing are given back.
    EXPECT_EQ(g.GetSmoothingMode(), SmoothingModeAntiAlias);
    EXPECT_EQ(g.GetTransform(), TCXMatrix(1, 0, 0, 1, 1, 0));
  });
  struct Probe {
    int X, Y;
    double Angle;
  } probes[] = {{31, 9, Pi}, {9, 25, 3 * Pi / 2}, {51, 25, Pi / 2}, {31, 41, 0}};
  for (const Probe& p : probes)
    EXPECT_TRUE(ColorNear(image->GetPixel(p.X, p.Y), KVColorFromAngle(White, Black, p.Angle), 1)) << p.X << "," << p.Y;
  EXPECT_EQ(image->GetPixel(31, 25), 0xFF808080u); // inside untouched

  // A zero corner draws the flat frame.
  CXBitmap rounded = Render(60, 50, 0xFF808080, [](TCXGraphics& g) {
    g.TranslateTransform(1, 0);
    KVDrawRoundRectangle3DF(CXGraphics(&g), White, Black, {10, 10, 40, 30}, {0, 3}, 4);
  });
  EXPECT_TRUE(MatchesGolden(*rounded, "frame3d_flat", 0, 0));
  EXPECT_TRUE(MatchesGolden(*image, "frame3d_flat", 0, 0));
}

TEST(Draw3D, DiamondPathsAndInnerCorners) {
  EXPECT_EQ(KVCreateRoundDiamondPathF({0, 0, 40, 20}, {0.001f, 5})->GetPointCount(), 4);
  CXGraphicsPath plain = KVCreateRoundDiamondPathF({0, 0, 40, 20}, {5, 0.0005f});
  EXPECT_EQ(plain->Points(), (std::vector<TPointF>{{0, 10}, {20, 0}, {40, 10}, {20, 20}}));
  CXGraphicsPath round = KVCreateRoundDiamondPathF({0, 0, 40, 20}, {6, 4});
  EXPECT_GT(round->GetPointCount(), 8);
  const TCXRectF bounds = round->GetBounds();
  EXPECT_NEAR(bounds.X, 0, 0.01);
  EXPECT_NEAR(bounds.Width, 40, 0.01);

  CXBitmap scratch = CanvexaTest::New<TCXBitmap>(60, 60);
  CXGraphics g = CanvexaTest::New<TCXGraphics>(CXImage(scratch));
  struct Case {
    TCXSizeF Corner;
    float Width;
    TCXSizeF Expected;
  } cases[] = {
      {{4, 4}, 4, {0, 0}},
      {{8, 5}, 3, {0, 0}},
      // Smaller corners: an inner round diamond of width s, then a flat one.
      {{2, 2}, 6, {0.8284271f, 0.8284271f}},
  };
  for (const Case& c : cases) {
    const TCXSizeF got = KVDrawRoundDiamondFrame3DF(g, White, Black, {5, 5, 40, 40}, c.Corner, c.Width);
    EXPECT_NEAR(got.Width, c.Expected.Width, 1e-4);
    EXPECT_NEAR(got.Height, c.Expected.Height, 1e-4);
  }
}

// A round diamond frame whose corner or width is not finite (what huge
// factors of a display's border become) paints nothing and answers (0, 0).
TEST(Draw3D, RoundDiamondFramesOfNoFiniteSizePaintNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    TCXSizeF Corner;
    float Width;
  } cases[] = {{{nan, nan}, 4}, {{2, 2}, nan}, {{nan, 4}, 6}, {{inf, inf}, inf}, {{2, 2}, inf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Corner.Width << " " << c.Corner.Height << " " << c.Width);
    TCXSizeF got{1, 1};
    CXBitmap image = Render(40, 40, 0xFF808080, [&](TCXGraphics& g) {
      got = KVDrawRoundDiamondFrame3DF(CXGraphics(&g), White, Black, {5, 5, 30, 30}, c.Corner, c.Width);
    });
    EXPECT_EQ(got.Width, 0.0f);
    EXPECT_EQ(got.Height, 0.0f);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(image->GetPixel(x, y), 0xFF808080u) << x << "," << y;
  }
}

TEST(Draw3D, ArcsShorterThanAStepPaintNothing) {
  CXBitmap image = Render(40, 40, 0xFF808080, [](TCXGraphics& g) {
    KVDrawArc3DF(CXGraphics(&g), White, Black, {5, 5, 30, 30}, 4, 10, 3);
  });
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(image->GetPixel(x, y), 0xFF808080u) << x << "," << y;
}

// Rings far larger than the target paint only the part it shows: the same
// pixels as a target holding the whole ring, cut to the small one (also
// moved by a transform and clipped), and a ring whose whole picture no
// bitmap holds (over TCXImage::MaxPixels) is still drawn where it passes.
TEST(Draw3D, ARingLargerThanTheTargetPaintsTheVisiblePart) {
  auto ring = [](TCXGraphics& g, const TCXRectF& R, float AWidth) {
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    KVDrawEllipse3DF(CXGraphics(&g), White, Black, R, AWidth);
    KVDrawArc3DF(CXGraphics(&g), Black, White, {R.X + 20, R.Y + 20, R.Width - 40, R.Height - 40}, AWidth, 100, 170);
  };
  const CXBitmap whole = Render(420, 420, 0xFF808080, [&](TCXGraphics& g) { ring(g, {10, 10, 400, 400}, 9); });
  struct Case {
    const char* Name;
    int X, Y; // the small target's place on the whole one
    bool Clip;
  } cases[] = {{"top left", 0, 180, false}, {"inside the ring", 150, 150, false}, {"bottom right", 360, 200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const CXBitmap part = Render(60, 60, 0xFF808080, [&](TCXGraphics& g) {
      g.TranslateTransform(float(-c.X), float(-c.Y));
      if (c.Clip) g.SetClip(TCXRectF{float(c.X) + 10, float(c.Y) + 5, 40, 50});
      ring(g, {10, 10, 400, 400}, 9);
    });
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        const bool clipped = c.Clip && !(x >= 10 && x < 50 && y >= 5 && y < 55);
        ASSERT_EQ(part->GetPixel(x, y), clipped ? 0xFF808080u : whole->GetPixel(c.X + x, c.Y + y)) << x << "," << y;
      }
  }
  // A ring of 16500 x 16500 (its picture past TCXImage::MaxPixels): the
  // left edge passes through the target's middle column.
  const CXBitmap huge = Render(40, 40, 0xFF808080, [&](TCXGraphics& g) {
    EXPECT_NO_THROW(ring(g, {20, 20 - 8250, 16500, 16500}, 6));
  });
  for (int x = 19; x <= 21; ++x) EXPECT_NE(huge->GetPixel(x, 20), 0xFF808080u) << "the ring's band at " << x;
  EXPECT_EQ(huge->GetPixel(5, 20), 0xFF808080u) << "outside the ring";
  EXPECT_EQ(huge->GetPixel(30, 20), 0xFF808080u) << "inside the ring";
}

TEST(Draw3D, FramesMatchTheirGoldens) {
  CXBitmap image = Render(200, 60, 0xFFC0C0C0, [](TCXGraphics& g) {
    CXGraphics cx(&g);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    KVDrawDiamondFrame3DF(cx, White, Black, {8, 8, 44, 44}, 4);
    KVDrawRoundRectangle3DF(cx, White, Black, {60, 8, 60, 44}, {8, 8}, 4);
    KVDrawRoundDiamondFrame3DF(cx, White, Black, {130, 6, 48, 48}, {10, 10}, 4);
    KVDrawLine3DF(cx, White, Black, 184, 10, 196, 50, 3, false);
  });
  EXPECT_TRUE(MatchesGolden(*image, "frames3d"));
}

TEST(Draw3D, ArcsMatchTheirGoldens) {
  CXBitmap image = Render(200, 60, 0xFFC0C0C0, [](TCXGraphics& g) {
    CXGraphics cx(&g);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    KVDrawEllipse3DF(cx, White, Black, {8, 8, 44, 44}, 5);
    KVDrawArc3DF(cx, White, Black, {68, 8, 44, 44}, 5, 135, 180);
    KVDrawGlobeEllipse3DF(cx, White, Black, {128, 12, 60, 36}, 5);
  });
  EXPECT_TRUE(MatchesGolden(*image, "arcs3d"));
}

TEST(Draw3D, GlossesMatchTheirGoldens) {
  CXBitmap image = Render(300, 60, 0xFF202020, [](TCXGraphics& g) {
    CXGraphics cx(&g);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    KVGlossRectangle3DF(cx, 0xFF2040A0, {6, 8, 40, 44});
    KVGlossRoundRectangle3DF(cx, 0xFF20A040, {54, 8, 44, 44}, {8, 8});
    KVGlossDiamond3DF(cx, 0xFFA02020, 0xC0FFFFFF, {104, 8, 44, 44});
    KVGlossRoundDiamond3DF(cx, 0xFFA0A020, 0xC0FFFFFF, {154, 8, 44, 44}, {8, 8});
    KVGlossEllipse3DF(cx, 0xFF8020A0, {204, 8, 44, 44});
    KVFillBulb3DF(cx, 0xFFE06000, {256, 10, 38, 38});
  });
  EXPECT_TRUE(MatchesGolden(*image, "gloss3d"));
}

TEST(Draw3D, RoundDiamondsFillAndOutline) {
  CXBitmap image = Render(50, 30, White, [](TCXGraphics& g) {
    CXGraphics cx(&g);
    KVDrawRoundDiamondF(cx, CanvexaTest::New<TCXPen>(Black, 1.0f), CanvexaTest::New<TCXSolidBrush>(0xFFFF0000),
                        {5, 5, 40, 20}, {0, 0});
  });
  EXPECT_EQ(image->GetPixel(25, 15), 0xFFFF0000u); // centre filled
  EXPECT_EQ(image->GetPixel(25, 5), Black);        // top vertex outlined
  EXPECT_EQ(image->GetPixel(6, 6), White);         // outside the diamond
}

} // namespace
} // namespace Korvane::Testing
