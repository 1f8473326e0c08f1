// Brushes: colours at given pixels worked out from GDI+'s rules (pixel
// centres on integer world coordinates), hatch bit patterns, texture wrap
// modes, and the parameters GDI+ refuses.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "CanvexaTestSupport.h"
#include "HangGuardTestSupport.h"

using namespace Korvane;
using namespace CanvexaTest;

namespace {

using namespace CanvexaTest::Colors;

CXBitmap FillWith(const TCXBrush& ABrush, int32_t W, int32_t H, TCXRectF AArea = {}) {
  return Render(W, H, White, [&](TCXGraphics& G) {
    if (AArea.Width == 0) AArea = {0, 0, float(W), float(H)};
    G.FillRectangle(ABrush, AArea);
  });
}

} // namespace

TEST(CanvexaLinearGradient, ColourAtAPixelFollowsTheRamp) {
  struct Case {
    const char* Name;
    std::function<Ref<TCXLinearGradientBrush>()> Make;
    std::vector<std::pair<TPoint, double>> Expect; // pixel, share of the end colour
  };
  const Case cases[] = {
      {"horizontal", [] { return New<TCXLinearGradientBrush>(TCXRectF{0, 0, 100, 10}, Red, Blue,
                                                                 LinearGradientModeHorizontal); },
       {{{1, 5}, 0.01}, {{25, 5}, 0.25}, {{50, 0}, 0.5}, {{99, 9}, 0.99}}},
      {"vertical", [] { return New<TCXLinearGradientBrush>(TCXRectF{0, 0, 100, 100}, Red, Blue,
                                                               LinearGradientModeVertical); },
       {{{50, 0}, 0.0}, {{3, 40}, 0.4}, {{90, 80}, 0.8}}},
      {"forward diagonal on a wide rectangle", [] {
         return New<TCXLinearGradientBrush>(TCXRectF{0, 0, 100, 50}, Red, Blue, LinearGradientModeForwardDiagonal);
       },
       // Lines of equal colour run parallel to the other diagonal: t = (x/100 + y/50) / 2.
       {{{1, 1}, 0.02}, {{50, 0}, 0.25}, {{0, 25}, 0.25}, {{50, 25}, 0.5}, {{80, 40}, 0.8}}},
      {"backward diagonal", [] {
         return New<TCXLinearGradientBrush>(TCXRectF{0, 0, 100, 100}, Red, Blue,
                                               LinearGradientModeBackwardDiagonal);
       },
       {{{98, 1}, 0.015}, {{0, 99}, 0.995}, {{50, 50}, 0.5}}},
      {"angle 0 from points", [] { return New<TCXLinearGradientBrush>(TPointF{10, 0}, TPointF{60, 0}, Red, Blue); },
       {{{11, 3}, 0.02}, {{35, 3}, 0.5}}},
      {"tile past the end", [] { return New<TCXLinearGradientBrush>(TPointF{0, 0}, TPointF{50, 0}, Red, Blue); },
       {{{60, 0}, 0.2}, {{110, 0}, 0.2}}},
      {"flipped tile past the end", [] {
         auto b = New<TCXLinearGradientBrush>(TPointF{0, 0}, TPointF{50, 0}, Red, Blue);
         b->SetWrapMode(WrapModeTileFlipX);
         return b;
       },
       {{{60, 0}, 0.8}, {{110, 0}, 0.2}}},
      {"brush transform", [] {
         auto b = New<TCXLinearGradientBrush>(TPointF{0, 0}, TPointF{50, 0}, Red, Blue);
         b->TranslateTransform(20, 0);
         return b;
       },
       {{{21, 0}, 0.02}, {{45, 0}, 0.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CXBitmap b = FillWith(*c.Make(), 120, 100);
    for (auto [pt, t] : c.Expect)
      EXPECT_TRUE(ColorNear(b->GetPixel(pt.X, pt.Y), Mix(Red, Blue, t), 3)) << pt.X << "," << pt.Y;
  }
  // A pixel exactly on the start of a tiled ramp may take the wrapped colour;
  // callers shift the brush rectangle by 0.01 so the first pixel starts it.
  auto shifted = New<TCXLinearGradientBrush>(TCXRectF{-0.01f, 0, 100.02f, 10}, Red, Blue,
                                                LinearGradientModeHorizontal);
  CXBitmap b = FillWith(*shifted, 100, 2);
  EXPECT_TRUE(ColorNear(b->GetPixel(0, 0), Red, 1));
  EXPECT_TRUE(ColorNear(b->GetPixel(99, 0), Mix(Red, Blue, 0.99), 3));
}

TEST(CanvexaLinearGradient, BlendsInterpolationColoursShapesAndGamma) {
  auto make = [] { return New<TCXLinearGradientBrush>(TPointF{0, 0}, TPointF{100, 0}, Red, Blue); };
  auto at = [](const TCXBrush& B, int X) { return FillWith(B, 101, 2)->GetPixel(X, 0); };

  auto blend = make();
  const float factors[] = {0, 1, 0.5f}, positions[] = {0, 0.5f, 1};
  blend->SetBlend(factors, positions);
  EXPECT_TRUE(ColorNear(at(*blend, 25), Mix(Red, Blue, 0.5), 3));
  EXPECT_TRUE(ColorNear(at(*blend, 50), Blue, 3));
  EXPECT_TRUE(ColorNear(at(*blend, 100), Mix(Red, Blue, 0.5), 3));

  auto preset = make();
  const TAlphaColor colors[] = {Red, Green, Blue};
  preset->SetInterpolationColors(colors, positions);
  EXPECT_TRUE(ColorNear(at(*preset, 25), Mix(Red, Green, 0.5), 3));
  EXPECT_TRUE(ColorNear(at(*preset, 75), Mix(Green, Blue, 0.5), 3));

  auto tri = make();
  tri->SetBlendTriangularShape(0.25f);
  EXPECT_TRUE(ColorNear(at(*tri, 25), Blue, 3));
  EXPECT_TRUE(ColorNear(at(*tri, 0), Red, 3));
  EXPECT_TRUE(ColorNear(at(*tri, 100), Red, 3));
  EXPECT_TRUE(ColorNear(at(*tri, 62), Mix(Red, Blue, 0.5), 4));

  auto bell = make();
  bell->SetBlendBellShape(0.5f);
  EXPECT_TRUE(ColorNear(at(*bell, 50), Blue, 3));
  EXPECT_TRUE(ColorNear(at(*bell, 1), Red, 8));
  // The bell is symmetric about its focus and S-shaped: half way at a quarter.
  EXPECT_TRUE(ColorNear(at(*bell, 25), at(*bell, 75), 3));
  EXPECT_TRUE(ColorNear(at(*bell, 25), Mix(Red, Blue, 0.5), 8));

  auto gamma = make();
  gamma->SetGammaCorrection(true);
  // Half way in linear light: 255 * 0.5^(1/2.2) on both channels.
  EXPECT_TRUE(ColorNear(at(*gamma, 50), KVMakeColor(186, 0, 186), 3));
}

TEST(CanvexaLinearGradient, AShapeFilledOrStrokedWithItInksWhatASolidOneInks) {
  // A gradient's coverage is gathered within the shape's device box: every
  // anti-aliased edge, miter tip and turned corner has to fall inside it. On a
  // clear surface the gradient shape's alpha is the solid shape's, and its
  // colour the gradient's wherever the shape covers most of a pixel.
  struct Case {
    const char* Name;
    std::function<void(TCXGraphics&)> Place; // the world transform
    std::function<void(TCXGraphics&, const CXBrush&)> Draw;
  };
  const Case cases[] = {
      {"turned, squeezed ellipse",
       [](TCXGraphics& G) {
         G.TranslateTransform(40, 30);
         G.RotateTransform(33);
         G.ScaleTransform(1, 0.55f);
       },
       [](TCXGraphics& G, const CXBrush& B) { G.FillEllipse(*B, -34.3f, -20.6f, 68.5f, 41.2f); }},
      {"fractional rectangle",
       [](TCXGraphics&) {},
       [](TCXGraphics& G, const CXBrush& B) { G.FillRectangle(*B, 10.3f, 7.6f, 20.5f, 9.2f); }},
      {"sharp miter",
       [](TCXGraphics&) {},
       [](TCXGraphics& G, const CXBrush& B) {
         auto pen = New<TCXPen>(B, 7);
         pen->SetMiterLimit(30);
         const TPointF p[3] = {{8, 50}, {70, 30}, {8, 40}};
         G.DrawLines(*pen, p);
       }},
      {"wide turned stroke past the surface's edge",
       [](TCXGraphics& G) { G.RotateTransform(-20); },
       [](TCXGraphics& G, const CXBrush& B) { G.DrawLine(*New<TCXPen>(B, 11.5f), -15, 20, 60, 75); }},
  };
  constexpr int32_t W = 80, H = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const CXBrush gradient(New<TCXLinearGradientBrush>(TPointF{-10, 0}, TPointF{70, 25}, Red, Blue));
    auto draw = [&](const CXBrush& B) {
      return Render(W, H, 0x00000000, [&](TCXGraphics& G) {
        G.SetSmoothingMode(SmoothingModeAntiAlias);
        c.Place(G);
        c.Draw(G, B);
      });
    };
    const CXBitmap solid = draw(CXBrush(New<TCXSolidBrush>(Black))), shaded = draw(gradient);
    const CXBitmap ramp = Render(W, H, 0x00000000, [&](TCXGraphics& G) {
      c.Place(G);
      G.FillRectangle(*gradient, -1000, -1000, 2000, 2000);
    });
    int edges = 0, bad = 0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const TAlphaColor s = solid->GetPixel(x, y), g = shaded->GetPixel(x, y);
        const int alpha = int(s >> 24);
        edges += alpha > 0 && alpha < 255;
        bool ok = std::abs(int(g >> 24) - alpha) <= 2;
        if (alpha >= 128) ok = ok && ColorDistance(g | 0xFF000000, ramp->GetPixel(x, y) | 0xFF000000) <= 6;
        if (!ok && ++bad <= 5) ADD_FAILURE() << "pixel " << x << "," << y << ": solid alpha " << alpha;
      }
    EXPECT_GT(edges, 20);
    EXPECT_EQ(bad, 0);
  }
}

TEST(CanvexaLinearGradient, RefusesWhatGdiPlusRefuses) {
  auto b = New<TCXLinearGradientBrush>(TPointF{0, 0}, TPointF{10, 0}, Red, Blue);
  EXPECT_THROW(b->SetWrapMode(WrapModeClamp), ECXException);
  const float f2[] = {0, 1}, f3[] = {0, 0.5f, 1};
  const float notFromZero[] = {0.1f, 1}, notToOne[] = {0, 0.9f}, descending[] = {0, 0.8f, 0.5f, 1}, one[] = {0};
  const TAlphaColor c2[] = {Red, Blue}, c3[] = {Red, Green, Blue};
  EXPECT_THROW(b->SetBlend(f2, notFromZero), ECXException);
  EXPECT_THROW(b->SetBlend(f2, notToOne), ECXException);
  EXPECT_THROW(b->SetBlend(std::span<const float>(f3, 1), one), ECXException);
  EXPECT_THROW(b->SetBlend(f2, f3), ECXException); // counts differ
  EXPECT_THROW(b->SetInterpolationColors(c2, notFromZero), ECXException);
  EXPECT_THROW(b->SetInterpolationColors(std::span<const TAlphaColor>(c3, 1), one), ECXException);
  const float f4[] = {0, 1, 0, 1};
  EXPECT_THROW(b->SetBlend(f4, descending), ECXException);
  EXPECT_THROW(b->SetBlendBellShape(1.5f), ECXException);
  EXPECT_THROW(New<TCXLinearGradientBrush>(TPointF{1, 1}, TPointF{1, 1}, Red, Blue), ECXException);
  EXPECT_THROW(New<TCXLinearGradientBrush>(TCXRectF{0, 0, 0, 10}, Red, Blue, LinearGradientModeHorizontal),
               ECXException);
  // What was refused left the brush as it was.
  EXPECT_TRUE(b->GetBlend().Factors.empty());
  b->SetBlend(f3, f3);
  EXPECT_EQ(b->GetBlend().Positions.size(), 3u);
}

// A brush whose transform is not invertible raises at the fill and keeps
// nothing: the pattern made for it goes with the failure (each such fill kept
// one, found by LeakSanitizer in the gauges painted at sizes far out).
TEST(CanvexaBrushes, ABrushWhoseTransformIsSingularRaisesAndKeepsNothing) {
  const uint32_t px[4] = {Red, Green, Blue, Yellow};
  CXImage tex = CXImage(TCXBitmap::FromARGB(2, 2, px));
  const TPointF square[] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  const auto check = [](const char* AName, TCXTransformedBrush& ABrush) {
    SCOPED_TRACE(AName);
    ABrush.SetTransform(TCXMatrix(0, 0, 0, 0, 0, 0));
    for (int i = 0; i < 50; ++i) EXPECT_THROW(FillWith(ABrush, 8, 8), ECXException);
  };
  check("linear", *New<TCXLinearGradientBrush>(TPointF{0, 0}, TPointF{10, 0}, Red, Blue));
  check("path", *New<TCXPathGradientBrush>(square));
  auto tiled = New<TCXPathGradientBrush>(square);
  tiled->SetWrapMode(WrapModeTile);
  check("path, tiled", *tiled);
  check("texture", *New<TCXTextureBrush>(tex));
}

TEST(CanvexaPathGradient, CentreAndBoundaryColours) {
  const TPointF square[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  auto plain = [&] {
    auto b = New<TCXPathGradientBrush>(square);
    b->SetCenterColor(White);
    const TAlphaColor black[] = {Black};
    b->SetSurroundColors(black);
    return b;
  };
  {
    auto b = plain();
    EXPECT_FLOAT_EQ(b->GetCenterPoint().X, 50);
    CXBitmap bmp = Render(120, 120, 0xFF00FF00, [&](TCXGraphics& G) { G.FillRectangle(*b, 0, 0, 120, 120); });
    EXPECT_TRUE(ColorNear(bmp->GetPixel(50, 50), White, 4));
    EXPECT_TRUE(ColorNear(bmp->GetPixel(25, 50), Mix(Black, White, 0.5), 4));
    EXPECT_TRUE(ColorNear(bmp->GetPixel(50, 90), Mix(Black, White, 0.2), 4));
    EXPECT_TRUE(ColorNear(bmp->GetPixel(1, 50), Mix(Black, White, 0.02), 4));
    EXPECT_EQ(bmp->GetPixel(110, 50), 0xFF00FF00u); // nothing outside the boundary
  }
  struct Case {
    const char* Name;
    std::function<void(TCXPathGradientBrush&)> Setup;
    std::vector<std::pair<TPoint, TAlphaColor>> Expect;
  };
  const Case cases[] = {
      {"surround colour per point", [](TCXPathGradientBrush& B) {
         const TAlphaColor c[] = {Red, Green, Blue, Yellow};
         B.SetSurroundColors(c);
       },
       {{{0, 0}, Red}, {{99, 0}, Green}, {{99, 99}, Blue}, {{0, 99}, Yellow}, {{50, 50}, White}}},
      {"centre point moved", [](TCXPathGradientBrush& B) { B.SetCenterPoint({25, 25}); },
       {{{25, 25}, White}, {{25, 50}, Mix(Black, White, 2.0 / 3)}}},
      {"focus scales", [](TCXPathGradientBrush& B) { B.SetFocusScales(0.5f, 0.5f); },
       {{{30, 50}, White}, {{70, 50}, White}, {{50, 50}, White}, {{45, 40}, White},
        {{12, 50}, Mix(Black, White, 0.48)}}},
      {"interpolation colours from the boundary in", [](TCXPathGradientBrush& B) {
         const TAlphaColor c[] = {Black, Red, White};
         const float p[] = {0, 0.5f, 1};
         B.SetInterpolationColors(c, p);
       },
       {{{25, 50}, Red}, {{50, 50}, White}, {{37, 50}, Mix(Red, White, 0.48)}}},
      {"blend", [](TCXPathGradientBrush& B) {
         const float f[] = {0, 1, 1}, p[] = {0, 0.5f, 1};
         B.SetBlend(f, p);
       },
       {{{40, 50}, White}, {{12, 50}, Mix(Black, White, 0.48)}}},
      {"transform", [](TCXPathGradientBrush& B) { B.TranslateTransform(10, 0); },
       {{{60, 50}, White}, {{5, 50}, 0xFFFFFFFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto b = plain();
    c.Setup(*b);
    CXBitmap bmp = FillWith(*b, 120, 120);
    for (auto [pt, color] : c.Expect)
      EXPECT_TRUE(ColorNear(bmp->GetPixel(pt.X, pt.Y), color, 6)) << pt.X << "," << pt.Y;
  }
  auto b = plain();
  const TAlphaColor five[] = {Red, Red, Red, Red, Red};
  EXPECT_THROW(b->SetSurroundColors(five), ECXException);
  EXPECT_THROW(New<TCXPathGradientBrush>(std::span<const TPointF>(square, 1)), ECXException);
}

TEST(CanvexaPathGradient, FromAnEllipsePath) {
  TCXGraphicsPath e;
  e.AddEllipse(0, 0, 100, 50);
  auto b = New<TCXPathGradientBrush>(e);
  b->SetCenterColor(Red);
  const TAlphaColor blue[] = {Blue};
  b->SetSurroundColors(blue);
  EXPECT_NEAR(b->GetCenterPoint().X, 50, 0.1);
  EXPECT_NEAR(b->GetCenterPoint().Y, 25, 0.1);
  CXBitmap bmp = Render(100, 50, White, [&](TCXGraphics& G) { G.FillEllipse(*b, 0, 0, 100, 50); });
  EXPECT_TRUE(ColorNear(bmp->GetPixel(50, 25), Red, 4));
  EXPECT_TRUE(ColorNear(bmp->GetPixel(25, 25), Mix(Blue, Red, 0.5), 6));
  EXPECT_TRUE(ColorNear(bmp->GetPixel(50, 37), Mix(Blue, Red, 0.52), 8));
}

TEST(CanvexaPathGradient, AnEllipseIsFilledAsItsMeshFillsIt) {
  // A circle from AddEllipse takes the radial route; the same circle turned a
  // quarter about its centre starts at another point and takes the mesh. Both
  // fill the same rings with the same colours, transparent ones included.
  struct Case {
    const char* Name;
    TPointF Centre;
    std::function<void(TCXPathGradientBrush&)> Setup;
  };
  const Case cases[] = {
      {"centred", {40, 40}, [](TCXPathGradientBrush&) {}},
      {"off centre, to clear", {40, 18}, [](TCXPathGradientBrush& B) {
         const TAlphaColor clear[] = {0x00000000};
         B.SetSurroundColors(clear);
         B.SetCenterColor(0xBFFFFFFF);
         const float f[] = {0, 0.6f, 0.9f, 1}, p[] = {0, 0.3f, 0.6f, 1};
         B.SetBlend(f, p);
       }},
      {"interpolation colours", {48, 44}, [](TCXPathGradientBrush& B) {
         const TAlphaColor c[] = {0x40000080, Red, 0xE0FFFF00};
         const float p[] = {0, 0.4f, 1};
         B.SetInterpolationColors(c, p);
       }},
      {"gamma, transformed", {40, 30}, [](TCXPathGradientBrush& B) {
         B.SetGammaCorrection(true);
         B.ScaleTransform(1, 0.6f);
         B.RotateTransform(-30);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto make = [&](bool ATurned) {
      TCXGraphicsPath circle;
      circle.AddEllipse(10, 10, 60, 60);
      if (ATurned) {
        TCXMatrix turn;
        turn.RotateAt(90, {40, 40});
        circle.Transform(turn);
      }
      auto b = New<TCXPathGradientBrush>(circle);
      b->SetCenterColor(White);
      const TAlphaColor blue[] = {Blue};
      b->SetSurroundColors(blue);
      b->SetCenterPoint(c.Centre);
      c.Setup(*b);
      return b;
    };
    auto fill = [&](const TCXBrush& B) {
      return Render(80, 80, 0xFF808080, [&](TCXGraphics& G) {
        G.SetSmoothingMode(SmoothingModeAntiAlias);
        G.TranslateTransform(40, 40);
        G.ScaleTransform(1, 0.8f);
        G.RotateTransform(-45);
        G.TranslateTransform(-40, -40);
        G.FillEllipse(B, 12, 12, 56, 56);
      });
    };
    CXBitmap radial = fill(*make(false)), mesh = fill(*make(true));
    // The rings match; only pixels the mesh's own subdivision or its outline
    // of Béziers moves by a fraction of a pixel differ, where the ramp is steep.
    int off = 0;
    double sum = 0;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 80; ++x) {
        const int d = ColorDistance(radial->GetPixel(x, y), mesh->GetPixel(x, y));
        off += d > 12;
        sum += d;
      }
    EXPECT_LE(off, 80 * 80 / 50);
    EXPECT_LT(sum / (80 * 80), 2);
  }
}

TEST(CanvexaPathGradient, AConvexPolygonIsFilledAsItsMeshFillsIt) {
  // A convex polygon with one surround colour is drawn at the device pixels
  // directly; the same with a second surround colour one level off takes the
  // mesh. Both fill the same rings, under a turned and squeezed transform too.
  const TPointF square[4] = {{10, 10}, {70, 10}, {70, 70}, {10, 70}};
  const TPointF hand[4] = {{-20, -6}, {38, -1}, {38, 1}, {-20, 6}}; // a gauge hand's outline
  const TPointF pentagon[5] = {{40, 8}, {72, 32}, {60, 72}, {20, 72}, {8, 32}};
  struct Case {
    const char* Name;
    std::span<const TPointF> Outline;
    bool Turned;
    std::function<void(TCXPathGradientBrush&)> Setup;
  };
  const Case cases[] = {
      {"square, centred", square, false, [](TCXPathGradientBrush&) {}},
      {"square, turned", square, true, [](TCXPathGradientBrush&) {}},
      {"hand's shadow, centre off the middle", hand, true, [](TCXPathGradientBrush& B) {
         B.SetCenterPoint({-10, 0});
         const TAlphaColor c[] = {0x00000000, 0x8C000000, 0x8C000000};
         const float p[] = {0, 0.7f, 1};
         B.SetInterpolationColors(c, p);
       }},
      {"pentagon, to clear with a blend", pentagon, true, [](TCXPathGradientBrush& B) {
         const TAlphaColor clear[] = {0x00000000};
         B.SetSurroundColors(clear);
         B.SetCenterColor(0xBFFFFFFF);
         const float f[] = {0, 0.6f, 0.9f, 1}, p[] = {0, 0.3f, 0.6f, 1};
         B.SetBlend(f, p);
       }},
      {"interpolation colours", pentagon, false, [](TCXPathGradientBrush& B) {
         const TAlphaColor c[] = {0x40000080, Red, 0xE0FFFF00};
         const float p[] = {0, 0.4f, 1};
         B.SetInterpolationColors(c, p);
       }},
      {"gamma, brush transformed", square, true, [](TCXPathGradientBrush& B) {
         B.SetGammaCorrection(true);
         B.ScaleTransform(1, 0.6f);
         B.RotateTransform(-30);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto make = [&](bool AMesh) {
      auto b = New<TCXPathGradientBrush>(c.Outline);
      b->SetCenterColor(White);
      const TAlphaColor blue[] = {Blue};
      b->SetSurroundColors(blue);
      c.Setup(*b);
      if (AMesh) {
        const TAlphaColor first = b->GetSurroundColors()[0], off[] = {first, first ^ 1u};
        b->SetSurroundColors(off);
      }
      return b;
    };
    auto fill = [&](const TCXBrush& B) {
      return Render(80, 80, 0xFF808080, [&](TCXGraphics& G) {
        G.SetSmoothingMode(SmoothingModeAntiAlias);
        G.TranslateTransform(40, 40);
        if (c.Turned) {
          G.ScaleTransform(1, 0.8f);
          G.RotateTransform(-37);
        }
        if (c.Outline.data() != hand) G.TranslateTransform(-40, -40);
        G.FillPolygon(B, c.Outline);
      });
    };
    CXBitmap direct = fill(*make(false)), mesh = fill(*make(true));
    int off = 0;
    double sum = 0, painted = 0;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 80; ++x) {
        const int d = ColorDistance(direct->GetPixel(x, y), mesh->GetPixel(x, y));
        off += d > 12;
        sum += d;
        painted += direct->GetPixel(x, y) != 0xFF808080u;
      }
    // As with the ellipse: only pixels the mesh's subdivision moves differ.
    EXPECT_GT(painted, 80 * 80 / 40);
    EXPECT_LE(off, 80 * 80 / 50);
    EXPECT_LT(sum / (80 * 80), 2);
  }
}

// A path gradient far larger than what shows (a polygon's mesh of three
// colours; an ellipse's and a curved blob's, whose patches have curved sides,
// of several) costs what shows and gives the pixels it gives when all of it
// shows: windows at its corners, edges and middle, and one beside it, filled
// and stroked with it, straight and turned, against the whole drawn at once
// (the mesh's own rounding, cut elsewhere, may move a channel by one level;
// where a curved mesh's patches meet at the centre, by two).
TEST(CanvexaPathGradient, AHugeMeshSeenThroughAWindowGivesThePixelsOfTheWhole) {
  constexpr int32_t S = 600;
  struct TShape {
    const char* Name;
    Ref<TCXGraphicsPath> Path;
    std::vector<TAlphaColor> Colors;
    int Rounding; // levels a channel may move by
  };
  const TPointF triangle[3] = {{590, 300}, {20, 10}, {60, 580}};
  Ref<TCXGraphicsPath> polygon = New<TCXGraphicsPath>();
  polygon->AddPolygon(triangle);
  Ref<TCXGraphicsPath> ellipse = New<TCXGraphicsPath>();
  ellipse->AddEllipse(15, 40, 570, 520);
  Ref<TCXGraphicsPath> blob = New<TCXGraphicsPath>();
  const TPointF curve[] = {{300, 10},  {560, 0},   {600, 250}, {500, 330}, {400, 420}, {590, 590},
                           {300, 570}, {10, 550},  {200, 300}, {20, 200},  {0, 100},   {100, 20},
                           {300, 10}};
  blob->AddBeziers(curve);
  blob->CloseFigure();
  const TShape shapes[] = {
      {"polygon", polygon, {0xFF000000, 0xFFFFFFFF, 0xFFFF8000}, 1},
      {"ellipse", ellipse, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF000000,
                            0xFFFFFFFF, 0xFF808080, 0xFF804000, 0xFF004080, 0xFF408000, 0xFFFF0000}, 2},
      {"blob", blob, {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF,
                      0xFFFF00FF, 0xFF804000, 0xFF004080, 0xFF408000, 0xFF808080, 0xFF000000}, 2},
  };
  const TCXRect windows[] = {{560, 285, 40, 30}, {10, 0, 40, 40}, {40, 560, 40, 40}, {280, 280, 40, 40},
                             {300, 140, 40, 40}, {500, 520, 40, 40}, {0, 300, 16, 8}, {20, 290, 30, 30}};
  for (const TShape& shape : shapes) {
    auto brush = New<TCXPathGradientBrush>(*shape.Path);
    brush->SetCenterColor(0xFF808040);
    brush->SetSurroundColors(shape.Colors);
    const TCXPen pen(CXBrush(brush.Get()), 3.0f);
    for (const bool turned : {false, true}) {
      const auto draw = [&](TCXGraphics& G) {
        G.SetSmoothingMode(SmoothingModeAntiAlias);
        if (turned) {
          G.TranslateTransform(S / 2.0f, S / 2.0f);
          G.RotateTransform(17);
          G.ScaleTransform(1, 0.9f);
          G.TranslateTransform(-S / 2.0f, -S / 2.0f);
        }
        G.FillPath(*brush, *shape.Path);
        G.DrawPath(pen, *shape.Path);
      };
      const CXBitmap whole = Render(S, S, 0xFF2040A0, draw);
      for (const TCXRect& w : windows) {
        SCOPED_TRACE(testing::Message() << shape.Name << (turned ? " turned " : " ") << w.X << ", " << w.Y);
        const CXBitmap part = Render(S, S, 0xFF2040A0, [&](TCXGraphics& G) {
          G.SetClip(TCXRectF{float(w.X), float(w.Y), float(w.Width), float(w.Height)});
          draw(G);
        });
        int off = 0, worst = 0;
        for (int32_t y = w.Y; y < w.Y + w.Height; ++y)
          for (int32_t x = w.X; x < w.X + w.Width; ++x) {
            const int d = ColorDistance(whole->GetPixel(x, y), part->GetPixel(x, y));
            off += d > shape.Rounding;
            worst = std::max(worst, d);
          }
        EXPECT_EQ(off, 0) << "worst " << worst;
      }
    }
  }
}

TEST(CanvexaPathGradient, WrapModesRepeatTheBoundsAndMirrorTheFlippedTiles) {
  // A 20 x 20 square, white at (5, 5), black round the edge. Along the row and
  // the column through the centre the share of white is linear: x / 5 left of
  // it, (20 - x) / 15 right of it. Other wrap modes than clamp repeat the
  // square's bounds; a flip mirrors every other column (row): x in [20, 40)
  // shows the point 40 - x.
  const TPointF square[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  constexpr TAlphaColor Back = 0xFF00FF00;
  constexpr double Outside = -1;
  struct TCase {
    const char* Name;
    TCXWrapMode Mode;
    std::vector<std::pair<TPoint, double>> Expect; // pixel, share of white
  };
  // Points in the wide patches right of and below the centre, where Cairo's
  // mesh shading keeps within a few levels of the exact ramp.
  const TCase cases[] = {
      {"clamp", WrapModeClamp, {{{5, 5}, 1}, {{12, 5}, 8 / 15.0}, {{25, 5}, Outside}, {{5, 45}, Outside}}},
      {"tile", WrapModeTile, {{{25, 5}, 1}, {{32, 5}, 8 / 15.0}, {{47, 45}, 13 / 15.0}, {{45, 27}, 13 / 15.0}}},
      {"flip x", WrapModeTileFlipX,
       {{{35, 5}, 1}, {{27, 5}, 7 / 15.0}, {{45, 5}, 1}, {{71, 5}, 11 / 15.0}, {{35, 25}, 1}, {{22, 45}, 2 / 15.0}}},
      {"flip y", WrapModeTileFlipY, {{{5, 35}, 1}, {{5, 27}, 7 / 15.0}, {{25, 35}, 1}, {{5, 58}, 2 / 15.0}}},
      {"flip x and y", WrapModeTileFlipXY,
       {{{35, 35}, 1}, {{27, 35}, 7 / 15.0}, {{35, 22}, 2 / 15.0}, {{71, 45}, 11 / 15.0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto b = New<TCXPathGradientBrush>(square, c.Mode);
    b->SetCenterColor(White);
    b->SetCenterPoint({5, 5});
    const TAlphaColor black[] = {Black};
    b->SetSurroundColors(black);
    EXPECT_EQ(b->GetWrapMode(), c.Mode);
    CXBitmap bmp = Render(80, 60, Back, [&](TCXGraphics& G) { G.FillRectangle(*b, 0, 0, 80, 60); });
    for (auto [pt, v] : c.Expect)
      EXPECT_TRUE(ColorNear(bmp->GetPixel(pt.X, pt.Y), v == Outside ? Back : Mix(Black, White, v), 10))
          << pt.X << "," << pt.Y;
  }

  // A tile is empty outside the path; the brush transform moves the tiles.
  const TPointF triangle[3] = {{0, 0}, {20, 0}, {0, 20}};
  auto t = New<TCXPathGradientBrush>(triangle, WrapModeTile);
  t->SetCenterColor(Red);
  const TAlphaColor red[] = {Red};
  t->SetSurroundColors(red);
  t->TranslateTransform(3, 0);
  CXBitmap bmp = Render(60, 40, Back, [&](TCXGraphics& G) { G.FillRectangle(*t, 0, 0, 60, 40); });
  const std::pair<TPoint, TAlphaColor> expect[] = {
      {{5, 2}, Red}, {{25, 2}, Red}, {{45, 22}, Red}, {{1, 2}, Red}, // (1, 2) is (18, 2) of the tile left of it
      {{16, 16}, Back}, {{36, 16}, Back}, {{56, 36}, Back}, {{2, 17}, Back}};
  for (auto [pt, color] : expect) EXPECT_EQ(bmp->GetPixel(pt.X, pt.Y), color) << pt.X << "," << pt.Y;

  // Under a world scale of 2 the tiles are 40 device pixels wide.
  auto f = New<TCXPathGradientBrush>(square, WrapModeTileFlipX);
  f->SetCenterColor(White);
  f->SetCenterPoint({5, 5});
  const TAlphaColor black[] = {Black};
  f->SetSurroundColors(black);
  CXBitmap scaled = Render(160, 40, Back, [&](TCXGraphics& G) {
    G.ScaleTransform(2, 2);
    G.FillRectangle(*f, 0, 0, 80, 20);
  });
  EXPECT_TRUE(ColorNear(scaled->GetPixel(70, 10), White, 10));                 // (35, 5)
  EXPECT_TRUE(ColorNear(scaled->GetPixel(54, 10), Mix(Black, White, 7 / 15.0), 10)); // (27, 5)
  EXPECT_TRUE(ColorNear(scaled->GetPixel(90, 10), White, 10));                 // (45, 5)
}

// Mended: a path gradient whose mesh reached far beyond Cairo's coordinates
// (a shape of a size 1e30, as a control's border or indent may make it) ran
// Cairo's mesh rasterizer out of stack, a crash on every paint, or kept it
// going without end. Such a gradient now fills in one colour, its colour at
// the picture's point nearest its centre: a band 1e30 long each way, 100
// high, its centre at (0, 50) and its corners red, green, blue, yellow,
// shows its centre colour, filled, stroked, under a brush or world
// transform; a polygon reaching 1e30 to the left (its centre 3e29 away)
// shows its boundary colour.
TEST(CanvexaPathGradient, AMeshFarBeyondCairosRangeFillsInTheColourThatShows) {
  constexpr TAlphaColor Back = 0xFF204080, Centre = 0xFFFFFFFF;
  const TAlphaColor corners[] = {Red, Green, Blue, Yellow};
  auto band = [&](float AHalf) {
    const TPointF p[4] = {{-AHalf, 0}, {AHalf, 0}, {AHalf, 100}, {-AHalf, 100}};
    auto b = New<TCXPathGradientBrush>(p);
    b->SetCenterPoint({0, 50});
    b->SetCenterColor(Centre);
    b->SetSurroundColors(corners);
    return b;
  };
  auto expected = [&](int32_t) { return Centre; };
  struct TCase {
    const char* Name;
    std::function<void(TCXGraphics&)> Draw;
    int32_t Top, Bottom; // the rows the band shows in, all of their width
  };
  const TCase cases[] = {
      {"a band 1e30 long", [&](TCXGraphics& G) { G.FillRectangle(*band(1e30f), -10, 0, 120, 100); }, 0, 99},
      {"under a brush transform", [&](TCXGraphics& G) {
         auto b = band(1);
         b->ScaleTransform(1e30f, 1);
         G.FillRectangle(*b, -10, 0, 120, 100);
       }, 0, 99},
      {"under a world transform", [&](TCXGraphics& G) {
         G.ScaleTransform(1e30f, 1);
         const TPointF p[4] = {{-1, 0}, {1, 0}, {1, 100}, {-1, 100}};
         G.FillPolygon(*band(1), p);
       }, 0, 99},
      {"as a pen", [&](TCXGraphics& G) {
         const TCXPen pen(CXBrush(band(1e30f).Get()), 20);
         G.DrawLine(pen, -10, 30, 120, 30);
       }, 22, 37},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THangGuard guard(c.Name);
    const CXBitmap bmp = Render(100, 100, Back, c.Draw);
    int off = 0, worst = 0;
    for (int32_t y = c.Top; y <= c.Bottom; ++y)
      for (int32_t x = 0; x < 100; ++x) {
        const int d = ColorDistance(bmp->GetPixel(x, y), expected(y));
        off += d > 1;
        worst = std::max(worst, d);
      }
    EXPECT_EQ(off, 0) << "worst " << worst;
    if (c.Top > 0) {
      EXPECT_EQ(bmp->GetPixel(50, c.Top - 5), Back);
    }
  }

  // Shapes whose sizes are far out or not numbers: the polygon; a round
  // diamond whose corners are 1e30 (the glow of an LED) paints in time;
  // infinite or NaN points show nothing.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (const float far : {-1e30f, 1e30f, -3e38f, -inf, inf, nan}) {
    SCOPED_TRACE(far);
    THangGuard guard("a shape far out");
    const TPointF p[4] = {{far, 10}, {90, 10}, {90, 90}, {10, 90}};
    TCXGraphicsPath polygon;
    polygon.AddPolygon(p);
    TCXGraphicsPath diamond;
    const float phi = float(std::atan2(51 - far, 51 - far) * 180 / std::numbers::pi);
    try {
      diamond.AddArc(0, (51 - far) / 2, far, far, 180 - phi, 2 * phi);
      diamond.AddArc((51 - far) / 2, 0, far, far, phi + 180, 180 - 2 * phi);
      diamond.AddArc(51 - far, (51 - far) / 2, far, far, 360 - phi, 2 * phi);
      diamond.AddArc((51 - far) / 2, 51 - far, far, far, phi + 360, 180 - 2 * phi);
      diamond.CloseFigure();
    } catch (const ECXException&) {
      diamond.Reset(); // arcs of sizes below 0 are refused
    }
    for (const TCXGraphicsPath* path : {&polygon, &diamond}) {
      Ref<TCXPathGradientBrush> b;
      try {
        b = New<TCXPathGradientBrush>(*path);
      } catch (const ECXException&) {
        continue; // no inside to fill
      }
      b->SetCenterColor(Blue);
      const TAlphaColor red[] = {Red};
      b->SetSurroundColors(red);
      const CXBitmap bmp = Render(100, 100, Back, [&](TCXGraphics& G) {
        G.SetSmoothingMode(SmoothingModeAntiAlias);
        G.FillPath(*b, *path);
      });
      if (path == &polygon && far == -1e30f) {
        EXPECT_TRUE(ColorNear(bmp->GetPixel(50, 50), Red, 2));
        EXPECT_TRUE(ColorNear(bmp->GetPixel(85, 15), Red, 2));
        EXPECT_EQ(bmp->GetPixel(95, 50), Back);
      }
      if (!std::isfinite(far)) {
        EXPECT_EQ(bmp->GetPixel(50, 50), Back);
      }
    }
  }
}

TEST(CanvexaHatch, EveryStyleTilesItsBitPatternFromTheRenderingOrigin) {
  for (int s = 0; s < CXHatchStyleCount; ++s) {
    SCOPED_TRACE(s);
    const auto style = TCXHatchStyle(s);
    const uint8_t* bits = TCXHatchBrush::PatternOf(style);
    auto brush = New<TCXHatchBrush>(style, Black, White);
    CXBitmap b = Render(19, 19, Red, [&](TCXGraphics& G) {
      G.SetRenderingOrigin(3, 2);
      G.TranslateTransform(1.5f, 0.25f); // hatches stay on the device grid
      G.FillRectangle(*brush, -2, -1, 19, 19);
    });
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x < 19; ++x) {
        const bool fore = bits[(y - 2 + 8) % 8] & (0x80 >> ((x - 3 + 8) % 8));
        ASSERT_EQ(b->GetPixel(x, y), fore ? Black : White) << x << "," << y;
      }
  }
  EXPECT_THROW(New<TCXHatchBrush>(TCXHatchStyle(53), Black), ECXException);
}

TEST(CanvexaHatch, PatternsLookLikeTheirNames) {
  auto count = [](TCXHatchStyle S) {
    int n = 0;
    for (int y = 0; y < 8; ++y) n += std::popcount(TCXHatchBrush::PatternOf(S)[y]);
    return n;
  };
  const std::pair<TCXHatchStyle, int> percents[] = {
      {HatchStyle05Percent, 5}, {HatchStyle10Percent, 10}, {HatchStyle20Percent, 20}, {HatchStyle25Percent, 25},
      {HatchStyle30Percent, 30}, {HatchStyle40Percent, 40}, {HatchStyle50Percent, 50}, {HatchStyle60Percent, 60},
      {HatchStyle70Percent, 70}, {HatchStyle75Percent, 75}, {HatchStyle80Percent, 80}, {HatchStyle90Percent, 90}};
  for (auto [style, pct] : percents) EXPECT_NEAR(count(style) * 100.0 / 64, pct, 1.6) << int(style);
  const uint8_t* half = TCXHatchBrush::PatternOf(HatchStyle50Percent);
  for (int y = 0; y < 8; ++y) EXPECT_TRUE(half[y] == 0xAA || half[y] == 0x55);
  EXPECT_EQ(count(HatchStyleHorizontal), 8);
  EXPECT_EQ(TCXHatchBrush::PatternOf(HatchStyleHorizontal)[0], 0xFF);
  EXPECT_EQ(TCXHatchBrush::PatternOf(HatchStyleVertical)[5], 0x80);
  EXPECT_EQ(TCXHatchBrush::PatternOf(HatchStyleLargeCheckerBoard)[0], 0xF0);
  EXPECT_EQ(TCXHatchBrush::PatternOf(HatchStyleLargeCheckerBoard)[4], 0x0F);
  // Forward diagonals run from upper left to lower right.
  for (int y = 0; y < 8; ++y) EXPECT_EQ(TCXHatchBrush::PatternOf(HatchStyleForwardDiagonal)[y], 0x80 >> y);
}

TEST(CanvexaTexture, WrapModesAndTransform) {
  // A 2 x 2 texture: red, green / blue, yellow.
  const uint32_t px[4] = {Red, Green, Blue, Yellow};
  CXImage tex = CXImage(TCXBitmap::FromARGB(2, 2, px));
  auto texel = [&](int X, int Y) { return px[Y * 2 + X]; };
  struct Case {
    const char* Name;
    TCXWrapMode Mode;
    std::function<TAlphaColor(int, int)> Expect;
  };
  const Case cases[] = {
      {"tile", WrapModeTile, [&](int x, int y) { return texel(x % 2, y % 2); }},
      {"flip x", WrapModeTileFlipX, [&](int x, int y) { return texel((x % 4) < 2 ? x % 2 : 1 - x % 2, y % 2); }},
      {"flip y", WrapModeTileFlipY, [&](int x, int y) { return texel(x % 2, (y % 4) < 2 ? y % 2 : 1 - y % 2); }},
      {"flip xy", WrapModeTileFlipXY, [&](int x, int y) {
         return texel((x % 4) < 2 ? x % 2 : 1 - x % 2, (y % 4) < 2 ? y % 2 : 1 - y % 2);
       }},
      {"clamp", WrapModeClamp, [&](int x, int y) { return x < 2 && y < 2 ? texel(x, y) : White; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CXBitmap b = FillWith(*New<TCXTextureBrush>(tex, c.Mode), 8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(b->GetPixel(x, y), c.Expect(x, y)) << x << "," << y;
  }
  auto moved = New<TCXTextureBrush>(tex);
  moved->TranslateTransform(1, 0);
  CXBitmap b = FillWith(*moved, 4, 2);
  EXPECT_EQ(b->GetPixel(1, 0), Red);
  EXPECT_EQ(b->GetPixel(0, 1), Yellow);
}

TEST(CanvexaBrushes, EachKindMatchesItsGolden) {
  const uint32_t px[16] = {Red, Red, White, White, Red, Red, White, White,
                           White, White, Blue, Blue, White, White, Blue, Blue};
  CXImage tex = CXImage(TCXBitmap::FromARGB(4, 4, px));
  CXBitmap b = Render(160, 40, White, [&](TCXGraphics& G) {
    G.SetSmoothingMode(SmoothingModeAntiAlias);
    G.FillEllipse(*New<TCXSolidBrush>(0xC0008000), 2, 2, 28, 36);
    G.FillRectangle(*New<TCXHatchBrush>(HatchStyleSolidDiamond, Black, Yellow), 34, 2, 28, 36);
    auto t = New<TCXTextureBrush>(tex, WrapModeTileFlipXY);
    t->RotateTransform(30);
    G.FillEllipse(*t, 66, 2, 28, 36);
    auto l = New<TCXLinearGradientBrush>(TCXRectF{98, 2, 28, 36}, Red, Blue, 60.0f);
    l->SetBlendBellShape(0.5f);
    G.FillRectangle(*l, 98, 2, 28, 36);
    TCXGraphicsPath star;
    const TPointF pts[5] = {{143, 2}, {155, 38}, {130, 14}, {158, 14}, {133, 38}};
    star.AddPolygon(pts);
    star.SetFillMode(FillModeWinding);
    auto p = New<TCXPathGradientBrush>(star);
    p->SetCenterColor(Yellow);
    const TAlphaColor s[] = {Red, Blue};
    p->SetSurroundColors(s);
    G.FillPath(*p, star);
  });
  EXPECT_TRUE(MatchesGolden(*b, "brushes"));
}
