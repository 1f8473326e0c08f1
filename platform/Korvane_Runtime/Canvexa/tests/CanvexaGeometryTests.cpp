// Matrices, world transforms, paths and clipping, checked against points and
// pixels worked out by hand from GDI+'s rules.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "CanvexaTestSupport.h"

using namespace Korvane;
using namespace CanvexaTest;

namespace {

using namespace CanvexaTest::Colors;

void ExpectPoint(TPointF P, float X, float Y, float Tol = 1e-3f) {
  EXPECT_NEAR(P.X, X, Tol);
  EXPECT_NEAR(P.Y, Y, Tol);
}

} // namespace

TEST(CanvexaMatrix, OperationsComposeInPrependOrAppendOrder) {
  // Prepend (the default) applies the new operation first; append last.
  TCXMatrix pre;
  pre.Translate(10, 0);
  pre.Scale(2, 2); // prepended: scale, then translate
  ExpectPoint(pre.TransformPoint({1, 1}), 12, 2);

  TCXMatrix app;
  app.Translate(10, 0);
  app.Scale(2, 2, MatrixOrderAppend); // translate, then scale
  ExpectPoint(app.TransformPoint({1, 1}), 22, 2);

  // Rotation is clockwise on screen (y grows downwards).
  TCXMatrix rot;
  rot.Rotate(90);
  ExpectPoint(rot.TransformPoint({1, 0}), 0, 1);

  TCXMatrix at;
  at.RotateAt(180, {5, 5});
  ExpectPoint(at.TransformPoint({0, 0}), 10, 10);

  TCXMatrix inv = pre;
  inv.Invert();
  ExpectPoint(inv.TransformPoint(pre.TransformPoint({3, -4})), 3, -4);

  TCXMatrix singular(1, 2, 2, 4, 0, 0);
  EXPECT_FALSE(singular.IsInvertible());
  EXPECT_THROW(singular.Invert(), ECXException);

  const TPointF corners[3] = {{10, 20}, {30, 20}, {10, 60}};
  const TCXMatrix r = TCXMatrix::FromRectPoints({0, 0, 4, 8}, corners);
  ExpectPoint(r.TransformPoint({4, 8}), 30, 60);
}

TEST(CanvexaGraphics, WorldTransformMovesWhatIsDrawn) {
  // Translate (20, 10) then rotate 90° clockwise, both prepended: a point
  // (x, y) lands at (20 - y, 10 + x).
  CXBitmap b = Render(40, 40, White, [](TCXGraphics& G) {
    G.TranslateTransform(20, 10);
    G.RotateTransform(90);
    G.FillRectangle(*New<TCXSolidBrush>(Red), 0, 0, 10, 5); // lands on x 15..20, y 10..20
  });
  EXPECT_EQ(b->GetPixel(15, 10), Red);
  EXPECT_EQ(b->GetPixel(19, 19), Red);
  EXPECT_EQ(b->GetPixel(14, 15), White);
  EXPECT_EQ(b->GetPixel(20, 15), White);
  EXPECT_EQ(b->GetPixel(17, 20), White);
}

// A transform amount that is not finite (a component's angle or offset worked
// out as 0/0) leaves the last good transform in place: the rest of the paint
// draws where it would have, and the surface keeps drawing. Cairo's context
// would otherwise take a NaN turn into its error state for good, and draw a
// NaN shift at a place of its own choosing.
TEST(CanvexaGraphics, TransformsOfNoFiniteAmountKeepTheLastGoodOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* Name;
    std::function<void(TCXGraphics&)> Apply;
    bool Raises; // a whole matrix refused is an error, as a singular one is
  } cases[] = {
      {"rotate nan", [&](TCXGraphics& G) { G.RotateTransform(nan); }, false},
      {"rotate inf", [&](TCXGraphics& G) { G.RotateTransform(-inf, MatrixOrderAppend); }, false},
      {"translate nan", [&](TCXGraphics& G) { G.TranslateTransform(nan, 0); }, false},
      {"translate inf", [&](TCXGraphics& G) { G.TranslateTransform(0, inf, MatrixOrderAppend); }, false},
      {"set nan shift", [&](TCXGraphics& G) { G.SetTransform(TCXMatrix(1, 0, 0, 1, nan, 0)); }, true},
      {"multiply inf shift", [&](TCXGraphics& G) { G.MultiplyTransform(TCXMatrix(1, 0, 0, 1, 0, -inf)); }, true},
      {"scale nan", [&](TCXGraphics& G) { G.ScaleTransform(nan, 1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CXBitmap b = Render(20, 20, White, [&](TCXGraphics& G) {
      G.TranslateTransform(10, 10);
      if (c.Raises) EXPECT_THROW(c.Apply(G), ECXException);
      else c.Apply(G);
      EXPECT_TRUE(G.GetTransform() == TCXMatrix(1, 0, 0, 1, 10, 10));
      G.FillRectangle(*New<TCXSolidBrush>(Red), 0, 0, 5, 5); // x and y 10..15
      G.ResetTransform();
      G.FillRectangle(*New<TCXSolidBrush>(Blue), 0, 0, 3, 3);
    });
    EXPECT_EQ(b->GetPixel(12, 12), Red);
    EXPECT_EQ(b->GetPixel(16, 12), White);
    EXPECT_EQ(b->GetPixel(8, 8), White);
    EXPECT_EQ(b->GetPixel(1, 1), Blue);
  }
}

TEST(CanvexaGraphics, SaveAndRestoreBringBackTransformClipAndSettings) {
  CXBitmap b = New<TCXBitmap>(30, 30);
  CXGraphics g = New<TCXGraphics>(CXImage(b));
  g->Clear(White);
  const TCXGraphicsState outer = g->Save();
  g->TranslateTransform(5, 5);
  g->SetSmoothingMode(SmoothingModeAntiAlias);
  g->SetClip(TCXRectF{0, 0, 5, 5});
  g->Save(); // an inner state dropped by restoring the outer one
  g->ScaleTransform(2, 2);
  EXPECT_EQ(g->StateDepth(), 2);
  g->Restore(outer);
  EXPECT_EQ(g->StateDepth(), 0);
  EXPECT_TRUE(g->GetTransform().IsIdentity());
  EXPECT_EQ(g->GetSmoothingMode(), SmoothingModeDefault);
  g->FillRectangle(*New<TCXSolidBrush>(Blue), 20, 20, 5, 5);
  g->Restore(outer); // restoring twice is ignored
  g->Flush();
  EXPECT_EQ(b->GetPixel(22, 22), Blue);
}

TEST(CanvexaGraphics, ClipEdgesAreExact) {
  auto brush = New<TCXSolidBrush>(Red);
  struct Case {
    const char* Name;
    std::function<void(TCXGraphics&)> Clip;
    std::vector<std::pair<TPoint, bool>> Expect; // pixel, painted
  };
  const Case cases[] = {
      {"rectangle", [](TCXGraphics& G) { G.SetClip(TCXRectF{5, 6, 10, 4}); },
       {{{5, 6}, true}, {{14, 9}, true}, {{4, 6}, false}, {{15, 6}, false}, {{5, 5}, false}, {{5, 10}, false}}},
      {"intersect", [](TCXGraphics& G) {
         G.SetClip(TCXRectF{0, 0, 10, 10});
         G.IntersectClip(TCXRectF{5, 5, 10, 10});
       },
       {{{5, 5}, true}, {{9, 9}, true}, {{4, 9}, false}, {{10, 9}, false}}},
      {"exclude", [](TCXGraphics& G) { G.ExcludeClip(TCXRectF{5, 5, 10, 10}); },
       {{{4, 4}, true}, {{5, 5}, false}, {{14, 14}, false}, {{15, 15}, true}, {{5, 15}, true}}},
      {"replace after intersect", [](TCXGraphics& G) {
         G.SetClip(TCXRectF{0, 0, 2, 2});
         G.SetClip(TCXRectF{10, 10, 2, 2}, CombineModeReplace);
       },
       {{{0, 0}, false}, {{10, 10}, true}, {{11, 11}, true}, {{12, 12}, false}}},
      {"ellipse path", [](TCXGraphics& G) {
         TCXGraphicsPath p;
         p.AddEllipse(0, 0, 20, 20);
         G.SetClip(p);
       },
       {{{10, 10}, true}, {{1, 1}, false}, {{18, 18}, false}, {{1, 10}, true}}},
      {"transformed clip stays in device space", [](TCXGraphics& G) {
         G.TranslateTransform(10, 0);
         G.SetClip(TCXRectF{0, 0, 5, 5}); // device x 10..15
         G.ResetTransform();
       },
       {{{10, 0}, true}, {{14, 4}, true}, {{9, 0}, false}, {{15, 0}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CXBitmap b = Render(20, 20, White, [&](TCXGraphics& G) {
      c.Clip(G);
      G.FillRectangle(*brush, 0, 0, 20, 20);
    });
    for (auto [pt, painted] : c.Expect) EXPECT_EQ(b->GetPixel(pt.X, pt.Y), painted ? Red : White) << pt.X << "," << pt.Y;
  }
}

TEST(CanvexaGraphics, ClipBoundsAndVisibilityAreInWorldUnits) {
  CXBitmap b = New<TCXBitmap>(50, 50);
  CXGraphics g = New<TCXGraphics>(CXImage(b));
  g->SetClip(TCXRectF{10, 10, 20, 20});
  g->TranslateTransform(5, 5);
  const TCXRectF r = g->GetClipBounds();
  EXPECT_FLOAT_EQ(r.X, 5);
  EXPECT_FLOAT_EQ(r.Width, 20);
  EXPECT_TRUE(g->IsVisible(5, 5));
  EXPECT_FALSE(g->IsVisible(26, 5));
  g->SetClip(TCXRectF{0, 0, 0, 0}); // empty rectangle: nothing visible
  EXPECT_FALSE(g->IsVisible(10, 10));
}

TEST(CanvexaPath, FiguresJoinAsGdiPlusJoinsThem) {
  TCXGraphicsPath p;
  p.AddLine(0, 0, 10, 0);
  p.AddLine(10, 5, 20, 5); // joined by a line from (10, 0)
  EXPECT_EQ(p.GetPointCount(), 4);
  EXPECT_EQ(p.Types()[2], PathPointTypeLine);
  p.StartFigure();
  p.AddLine(0, 10, 5, 10);
  EXPECT_EQ(p.Types()[4], PathPointTypeStart);
  p.CloseFigure();
  EXPECT_TRUE(p.Types().back() & PathPointTypeCloseSubpath);
  p.AddRectangle({0, 0, 1, 1});
  EXPECT_EQ(p.GetPointCount(), 10);
  EXPECT_EQ(p.Types()[6], PathPointTypeStart);

  TCXGraphicsPath e;
  e.AddEllipse(0, 0, 10, 10);
  EXPECT_EQ(e.GetPointCount(), 13); // four Bézier quarters
}

TEST(CanvexaPath, ArcAnglesAreDegreesClockwiseToTheRayPoint) {
  struct Case {
    float Start, Sweep;
    TPointF From, To;
  };
  // Ellipse of 200 x 100 centred at (100, 50); the angle names the point the
  // ray from the centre meets, not the parametric angle.
  const float r = 1.0f / std::sqrt(1.0f / 10000 + 1.0f / 2500); // x and y offset at 45°
  const Case cases[] = {
      {0, 90, {200, 50}, {100, 100}},
      {90, -90, {100, 100}, {200, 50}},
      {180, 180, {0, 50}, {200, 50}},
      {45, 0.0001f, {100 + r, 50 + r}, {0, 0}},
      {-90, 450, {100, 0}, {100, 0}}, // sweeps beyond a turn stop at one turn
  };
  for (const Case& c : cases) {
    TCXGraphicsPath p;
    p.AddArc(0, 0, 200, 100, c.Start, c.Sweep);
    ExpectPoint(p.Points().front(), c.From.X, c.From.Y, 0.01f);
    if (c.To.X != 0 || c.To.Y != 0) ExpectPoint(p.Points().back(), c.To.X, c.To.Y, 0.01f);
  }
  EXPECT_THROW(TCXGraphicsPath().AddArc(0, 0, 0, 10, 0, 90), ECXException);
}

// An arc whose angles or size are not finite (what a display's overflowed
// geometry gives) still makes one Bezier segment, as a quarter turn does.
TEST(CanvexaPath, ArcsOfNoFiniteAngleOrSizeMakeOneSegment) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float W, H, Start, Sweep;
  } cases[] = {{200, 100, nan, 90}, {200, 100, 0, nan}, {nan, 100, 0, 90}, {200, inf, 0, 90}, {200, 100, inf, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " " << c.H << " " << c.Start << " " << c.Sweep);
    TCXGraphicsPath p;
    p.AddArc(0, 0, c.W, c.H, c.Start, c.Sweep);
    EXPECT_EQ(p.GetPointCount(), 4);
  }
}

// A path with a point beyond Cairo's coordinate range (a display's overflowed
// size under a rotation) is not handed to Cairo, whose flattening of its
// curves ran out of stack: its outline, far from the target, draws nothing
// there, its fill covers what it covers (here the whole target, deep inside
// the ellipse). Paths within the
// range, also once the transform brings them there, still draw.
TEST(CanvexaPath, PointsBeyondCairosRangeAreNotHandedToCairo) {
  CXBitmap b = New<TCXBitmap>(20, 20);
  CXGraphics g = New<TCXGraphics>(CXImage(b));
  g->Clear(White);
  auto red = New<TCXSolidBrush>(Red);
  auto pen = New<TCXPen>(Red, 2);
  g->RotateTransform(123.456f);
  g->DrawEllipse(*pen, -9.2e18f, -9.2e18f, 1.8e19f, 1.8e19f);
  g->Flush();
  EXPECT_EQ(b->GetPixel(10, 10), White);
  g->FillEllipse(*New<TCXSolidBrush>(Blue), -9.2e18f, -9.2e18f, 1.8e19f, 1.8e19f);
  g->ResetTransform();
  g->Flush();
  EXPECT_EQ(b->GetPixel(10, 10), Blue);
  g->FillEllipse(*red, -1e6f, -1e6f, 2e6f, 2e6f);
  g->Flush();
  EXPECT_EQ(b->GetPixel(10, 10), Red);
  g->ScaleTransform(1e-3f, 1e-3f);
  g->FillEllipse(*New<TCXSolidBrush>(Blue), -1e9f, -1e9f, 2e9f, 2e9f);
  g->Flush();
  EXPECT_EQ(b->GetPixel(10, 10), Blue);
}

// A shape reaching past Cairo's coordinate range (a control millions of
// pixels across, seen through a window) fills, and clips, what it covers in
// the target: a circle of radius 6,000,000 whose edge crosses the target's
// middle column, alone, as the hole of an even-odd ring, as a clip, excluded
// from the clip and in a region combined with the target's box. Such shapes
// filled and clipped to nothing, and were excluded as nothing.
TEST(CanvexaPath, AShapeBeyondCairosRangeFillsAndClipsWhatItCovers) {
  constexpr float R = 6e6f;
  // The circle about (32 - R, 32): its right edge runs down the column at 32.
  const auto circle = [&](TCXGraphicsPath& P, float ARadius) {
    P.AddEllipse(32 - R - ARadius, 32 - ARadius, 2 * ARadius, 2 * ARadius);
  };
  struct TCase {
    const char* Name;
    // Draws with the circle: fills, or clips and then the target's box is filled.
    std::function<void(TCXGraphics&, const TCXGraphicsPath&)> Draw;
    bool Clips;
    bool Hole; // red outside the circle, white in it
  };
  const auto red = New<TCXSolidBrush>(Red);
  const TCase cases[] = {
      {"fill", [&](TCXGraphics& G, const TCXGraphicsPath& P) { G.FillPath(*red, P); }, false, false},
      {"hole of a ring",
       [&](TCXGraphics& G, const TCXGraphicsPath& P) {
         TCXGraphicsPath ring(FillModeAlternate);
         circle(ring, 2 * R);
         ring.AddPath(P, false);
         G.FillPath(*red, ring);
       },
       false, true},
      {"clip", [&](TCXGraphics& G, const TCXGraphicsPath& P) { G.SetClip(P); }, true, false},
      {"excluded from the clip", [&](TCXGraphics& G, const TCXGraphicsPath& P) { G.SetClip(P, CombineModeExclude); },
       true, true},
      {"a region, the box less the circle",
       [&](TCXGraphics& G, const TCXGraphicsPath& P) {
         TCXRegion region(TCXRectF{0, 0, 64, 64});
         region.Exclude(P);
         G.SetClip(region);
       },
       true, true},
  };
  TCXGraphicsPath shape;
  circle(shape, R);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CXBitmap b = Render(64, 64, White, [&](TCXGraphics& G) {
      c.Draw(G, shape);
      if (c.Clips) G.FillRectangle(*red, TCXRectF{0, 0, 64, 64});
    });
    int32_t wrong = 0;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        // Off the edge by more than a pixel (the edge curves by 0.0003 of a
        // pixel over the target).
        if (x == 31 || x == 32) continue;
        const bool in = x < 32;
        if (b->GetPixel(x, y) != (in != c.Hole ? Red : White)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

namespace {

// Pixels of two pictures of one size whose colours differ by more than
// ATolerance in a channel, and the largest difference.
struct TPictureDifference {
  int32_t Pixels = 0;
  int Largest = 0;
};
TPictureDifference Difference(const TCXImage& A, const TCXImage& B, int ATolerance) {
  TPictureDifference d;
  for (int32_t y = 0; y < A.GetHeight(); ++y)
    for (int32_t x = 0; x < A.GetWidth(); ++x) {
      const int c = ColorDistance(A.GetPixel(x, y), B.GetPixel(x, y));
      d.Largest = std::max(d.Largest, c);
      if (c > ATolerance) ++d.Pixels;
    }
  return d;
}

int32_t Painted(const TCXImage& AImage) {
  int32_t n = 0;
  for (int32_t y = 0; y < AImage.GetHeight(); ++y)
    for (int32_t x = 0; x < AImage.GetWidth(); ++x) n += AImage.GetPixel(x, y) != White;
  return n;
}

} // namespace

// Strokes of shapes reaching past Cairo's coordinate range (a chart's line
// to a point at 10^9, an outline of a control millions of pixels across)
// draw what shows of them, as the same shapes do drawn within the range:
// each case draws its shape with far points at 2^30 and again at 2^20, where
// the lengths up to the picture differ by whole dash periods, so the dashes
// keep their places. Such strokes drew nothing.
TEST(CanvexaPath, AStrokeBeyondCairosRangeDrawsWhatTheSameStrokeWithinItDraws) {
  struct TCase {
    const char* Name;
    std::function<CXPen()> Pen;
    std::function<void(TCXGraphics&, const TCXPen&, float)> Draw; // with the far coordinate
  };
  const auto pen = [](float AWidth, TCXDashStyle AStyle, TAlphaColor AColor = Black) {
    auto p = New<TCXPen>(AColor, AWidth);
    p->SetDashStyle(AStyle);
    return p;
  };
  const auto banded = [](CXPen P, std::initializer_list<float> ABands) {
    P->SetCompoundArray(std::span<const float>(ABands.begin(), ABands.size()));
    return P;
  };
  // (Corners given as points: at 2^30 a float has no room for a rectangle's
  // far side less a few pixels.)
  const auto lines = [](TCXGraphics& G, const TCXPen& P, std::initializer_list<TPointF> APoints) {
    G.DrawLines(P, std::span<const TPointF>(APoints.begin(), APoints.size()));
  };
  const auto polygon = [](TCXGraphics& G, const TCXPen& P, std::initializer_list<TPointF> APoints) {
    G.DrawPolygon(P, std::span<const TPointF>(APoints.begin(), APoints.size()));
  };
  const TCase cases[] = {
      {"a line to a far point",
       [&] { return pen(3, DashStyleSolid); },
       [](TCXGraphics& G, const TCXPen& P, float F) { G.DrawLine(P, 16, 8, 16 + 2 * F, 8 + F); }},
      {"a dashed line from a far point to one as far",
       [&] {
         auto p = pen(2, DashStyleDash);
         p->SetDashOffset(0.7f);
         return p;
       },
       [](TCXGraphics& G, const TCXPen& P, float F) { G.DrawLine(P, -F, -0.75f * F, F, 0.75f * F); }},
      {"a dashed polyline with a mitred corner",
       [&] { return pen(4, DashStyleDash); },
       [&](TCXGraphics& G, const TCXPen& P, float F) {
         lines(G, P, {{-F, 40}, {30, 40}, {50, 10}, {50 + 2 * F, 10 - 3 * F}});
       }},
      {"a dotted rectangle, scaled",
       [&] { return pen(1.5f, DashStyleDot); },
       [&](TCXGraphics& G, const TCXPen& P, float F) {
         G.ScaleTransform(2, 2);
         polygon(G, P, {{-F, 5}, {20, 5}, {20, F}, {-F, F}});
       }},
      {"an inset rectangle",
       [&] {
         auto p = pen(4, DashStyleSolid);
         p->SetAlignment(PenAlignmentInset);
         return p;
       },
       [&](TCXGraphics& G, const TCXPen& P, float F) { polygon(G, P, {{-F, 10}, {40, 10}, {40, F}, {-F, F}}); }},
      {"compound bands along a corner",
       [&] { return banded(pen(9, DashStyleSolid), {0, 0.3f, 0.6f, 1}); },
       [&](TCXGraphics& G, const TCXPen& P, float F) { lines(G, P, {{-F, 20}, {40, 20}, {40, 20 + F}}); }},
      {"dashed rings of a compound pen",
       [&] { return banded(pen(8, DashStyleDash), {0, 0.25f, 0.75f, 1}); },
       [](TCXGraphics& G, const TCXPen& P, float F) { G.DrawLine(P, -F, 32, F, 32); }},
      {"a dashed sharp corner, its miter clipped",
       [&] {
         auto p = pen(6, DashStyleDash);
         p->SetLineJoin(LineJoinMiterClipped);
         p->SetMiterLimit(2);
         return p;
       },
       [&](TCXGraphics& G, const TCXPen& P, float F) { lines(G, P, {{-F, 30}, {40, 30}, {40 - F, 30 + F / 4}}); }},
      {"a translucent dashed polyline over itself, rotated, round joins",
       [&] {
         auto p = pen(6, DashStyleDash, 0x80FF0000);
         p->SetLineJoin(LineJoinRound);
         return p;
       },
       [&](TCXGraphics& G, const TCXPen& P, float F) {
         G.RotateTransform(30);
         lines(G, P, {{-F, 20}, {40, 20}, {30, 5}, {30, 20 + F}});
       }},
      {"a gradient pen",
       [&] {
         return New<TCXPen>(New<TCXLinearGradientBrush>(TPointF{0, 0}, TPointF{64, 0}, Red, Blue), 5.0f);
       },
       [](TCXGraphics& G, const TCXPen& P, float F) { G.DrawLine(P, -F, 16, 64 + F, 48); }},
  };
  for (const TCase& c : cases)
    for (const TCXSmoothingMode smoothing : {SmoothingModeNone, SmoothingModeAntiAlias}) {
      SCOPED_TRACE(String(c.Name) + (smoothing == SmoothingModeNone ? "" : ", smoothed"));
      const CXPen p = c.Pen();
      const auto draw = [&](float AFar) {
        return Render(64, 64, White, [&](TCXGraphics& G) {
          G.SetSmoothingMode(smoothing);
          c.Draw(G, *p, AFar);
        });
      };
      const CXBitmap beyond = draw(1073741824.0f), within = draw(1048576.0f);
      EXPECT_GT(Painted(*within), 64);
      // Smoothed, a slanted edge's cover may round the other way where its
      // far end lies elsewhere in Cairo's fixed point: by one level.
      const TPictureDifference d = Difference(*beyond, *within, smoothing == SmoothingModeNone ? 0 : 1);
      EXPECT_EQ(d.Pixels, 0) << "largest difference " << d.Largest;
    }
}

namespace {

struct TPointL {
  long double X, Y;
};

using TCubicL = std::array<TPointL, 4>;

TPointL CubicAt(const TCubicL& AP, long double T) {
  const long double u = 1 - T;
  return {u * u * u * AP[0].X + 3 * u * u * T * AP[1].X + 3 * u * T * T * AP[2].X + T * T * T * AP[3].X,
          u * u * u * AP[0].Y + 3 * u * u * T * AP[1].Y + 3 * u * T * T * AP[2].Y + T * T * T * AP[3].Y};
}

TPointL CubicVelocity(const TCubicL& AP, long double T) {
  const long double u = 1 - T;
  return {3 * (u * u * (AP[1].X - AP[0].X) + 2 * u * T * (AP[2].X - AP[1].X) + T * T * (AP[3].X - AP[2].X)),
          3 * (u * u * (AP[1].Y - AP[0].Y) + 2 * u * T * (AP[2].Y - AP[1].Y) + T * T * (AP[3].Y - AP[2].Y))};
}

// The cubic AP restricted to parameters T0..T1.
TCubicL CubicPart(const TCubicL& AP, long double T0, long double T1) {
  const long double h = (T1 - T0) / 3;
  const TPointL p = CubicAt(AP, T0), q = CubicAt(AP, T1), v0 = CubicVelocity(AP, T0), v1 = CubicVelocity(AP, T1);
  return {p, TPointL{p.X + v0.X * h, p.Y + v0.Y * h}, TPointL{q.X - v1.X * h, q.Y - v1.Y * h}, q};
}

// The arc length of the cubic AP over parameters T0..T1: Gauss-Legendre
// (5 points) on 2^16 equal steps.
long double CubicArcLength(const TCubicL& AP, long double T0, long double T1) {
  static const long double node[5] = {0, -0.538469310105683091036L, 0.538469310105683091036L,
                                      -0.906179845938663992798L, 0.906179845938663992798L};
  static const long double weight[5] = {0.568888888888888888889L, 0.478628670499366468041L,
                                        0.478628670499366468041L, 0.236926885056189087514L,
                                        0.236926885056189087514L};
  const int steps = 1 << 16;
  const long double h = (T1 - T0) / steps;
  long double sum = 0;
  for (int i = 0; i < steps; ++i)
    for (int k = 0; k < 5; ++k) {
      const TPointL v = CubicVelocity(AP, T0 + h * (i + 0.5L + node[k] / 2));
      sum += weight[k] / 2 * h * std::sqrt(v.X * v.X + v.Y * v.Y);
    }
  return sum;
}

} // namespace

// A curve reaching past Cairo's range (an elliptic arc 2^31 pixels wide whose
// tip, 16 pixels in radius, lies in the picture) strokes as the piece of it
// that shows, drawn on its own within the range; with dashes, the piece
// drawn from the phase that the arc's length up to it gives (worked out here
// by quadrature): the parts out of sight are measured along the curve, not
// along their chords. Such curves drew nothing.
TEST(CanvexaPath, ACurveBeyondCairosRangeStrokesAsThePieceThatShows) {
  constexpr float A = 1073741824.0f, B = 131072.0f;
  TCXGraphicsPath arc;
  arc.AddArc(-2 * A, 32 - B, 2 * A, 2 * B, 180, 190); // left tip, top, right tip at (0, 32), 10 degrees on
  ASSERT_EQ(arc.GetPointCount(), 10);
  const auto cubic = [&](int APiece) {
    TCubicL c;
    for (int k = 0; k < 4; ++k) c[k] = {arc.Points()[3 * APiece + k].X, arc.Points()[3 * APiece + k].Y};
    return c;
  };
  // The shown piece: the last 1/256 of the arc's second cubic and the first
  // 1/32 of its third, thousands of pixels either way of the tip.
  const long double into = 1 - 1.0L / 256;
  const TCubicL before = CubicPart(cubic(1), into, 1), after = CubicPart(cubic(2), 0, 1.0L / 32);
  const long double lead = CubicArcLength(cubic(0), 0, 1) + CubicArcLength(cubic(1), 0, into);
  TCXGraphicsPath shown;
  const auto add = [&](const TCubicL& C) {
    shown.AddBezier({float(C[0].X), float(C[0].Y)}, {float(C[1].X), float(C[1].Y)}, {float(C[2].X), float(C[2].Y)},
                    {float(C[3].X), float(C[3].Y)});
  };
  add(before);
  add(after);
  struct TCase {
    const char* Name;
    float Width;
    TCXDashStyle Style;
    float Offset;
  };
  const TCase cases[] = {{"solid", 3, DashStyleSolid, 0}, {"dashed", 2, DashStyleDash, 0.3f},
                         {"dash dot", 1.5f, DashStyleDashDot, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto pen = New<TCXPen>(Black, c.Width);
    pen->SetDashStyle(c.Style);
    pen->SetDashOffset(c.Offset);
    auto piecePen = pen->Clone();
    // (24 widths: whole periods of both patterns.)
    piecePen->SetDashOffset(float(std::fmod(c.Offset + lead / c.Width, 24.0L)));
    const CXBitmap beyond = Render(64, 64, White, [&](TCXGraphics& G) {
      G.SetSmoothingMode(SmoothingModeAntiAlias);
      G.TranslateTransform(40, 0);
      G.DrawPath(*pen, arc);
    });
    const CXBitmap piece = Render(64, 64, White, [&](TCXGraphics& G) {
      G.SetSmoothingMode(SmoothingModeAntiAlias);
      G.TranslateTransform(40, 0);
      G.DrawPath(*piecePen, shown);
    });
    EXPECT_GT(Painted(*piece), 32);
    // Cairo flattens the piece in places of its own: a pixel's cover moves by a few hundredths.
    const TPictureDifference d = Difference(*beyond, *piece, 12);
    EXPECT_EQ(d.Pixels, 0) << "largest difference " << d.Largest;
  }
}

// A rectangle of no finite place (a component's position worked out as 0/0)
// fills nothing, as a path of such points draws nothing; Cairo filled one
// with a NaN or infinite corner at a place of its own.
TEST(CanvexaGraphics, RectanglesOfNoFinitePlaceFillNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const TCXRectF cases[] = {{nan, 0, 10, 10}, {0, nan, 10, 10}, {-inf, 0, 10, 10}};
  for (const TCXRectF& r : cases) {
    SCOPED_TRACE(testing::Message() << r.X << " " << r.Y << " " << r.Width << " " << r.Height);
    CXBitmap b = Render(20, 20, White, [&](TCXGraphics& G) { G.FillRectangle(*New<TCXSolidBrush>(Red), r); });
    int red = 0;
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 20; ++x) red += b->GetPixel(x, y) != White;
    EXPECT_EQ(red, 0);
  }
}

// Mended: a rectangle reaching beyond Cairo's coordinates (a size of 1e30,
// given or made by the world transform) was handed to Cairo as it was and
// filled some other part of the picture: a band 1e30 wide filled half its
// height. It fills what it covers.
TEST(CanvexaGraphics, ARectangleBeyondCairosRangeFillsWhatItCovers) {
  struct TCase {
    const char* Name;
    std::function<void(TCXGraphics&, const TCXBrush&)> Fill;
    std::function<bool(int32_t, int32_t)> Covers;
  };
  const TCase cases[] = {
      {"a band 2e30 wide", [](TCXGraphics& G, const TCXBrush& B) { G.FillRectangle(B, -1e30f, 10, 2e30f, 50); },
       [](int32_t, int32_t Y) { return Y >= 10 && Y < 60; }},
      {"a column 2e30 high", [](TCXGraphics& G, const TCXBrush& B) { G.FillRectangle(B, 30, -1e30f, 40, 2e30f); },
       [](int32_t X, int32_t) { return X >= 30 && X < 70; }},
      {"a corner 1e30 across", [](TCXGraphics& G, const TCXBrush& B) { G.FillRectangle(B, 20, 10, 1e30f, 1e30f); },
       [](int32_t X, int32_t Y) { return X >= 20 && Y >= 10; }},
      {"widened by the world", [](TCXGraphics& G, const TCXBrush& B) {
         G.ScaleTransform(1e30f, 1);
         G.FillRectangle(B, -1, 10, 2, 50);
       }, [](int32_t, int32_t Y) { return Y >= 10 && Y < 60; }},
  };
  const auto red = New<TCXSolidBrush>(Red);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CXBitmap b = Render(100, 100, White, [&](TCXGraphics& G) { c.Fill(G, *red); });
    int off = 0;
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 100; ++x) off += b->GetPixel(x, y) != (c.Covers(x, y) ? Red : White);
    EXPECT_EQ(off, 0);
  }
}

TEST(CanvexaPath, BoundsHitTestsAndFlattening) {
  TCXGraphicsPath e;
  e.AddEllipse(10, 20, 40, 30);
  const TCXRectF b = e.GetBounds();
  EXPECT_NEAR(b.X, 10, 0.01);
  EXPECT_NEAR(b.Y, 20, 0.01);
  EXPECT_NEAR(b.Width, 40, 0.01);
  EXPECT_NEAR(b.Height, 30, 0.01);
  TCXMatrix m;
  m.Scale(2, 1);
  EXPECT_NEAR(e.GetBounds(&m).Width, 80, 0.01);

  EXPECT_TRUE(e.IsVisible(30, 35));
  EXPECT_FALSE(e.IsVisible(11, 21));
  auto pen = New<TCXPen>(Black, 4);
  EXPECT_TRUE(e.IsOutlineVisible(11, 35, *pen));
  EXPECT_FALSE(e.IsOutlineVisible(30, 35, *pen));

  // A star: its centre is outside under alternate filling, inside under winding.
  const TPointF star[5] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  TCXGraphicsPath s;
  s.AddPolygon(star);
  EXPECT_FALSE(s.IsVisible(50, 45));
  s.SetFillMode(FillModeWinding);
  EXPECT_TRUE(s.IsVisible(50, 45));

  e.Flatten();
  for (uint8_t t : e.Types()) EXPECT_NE(t & PathPointTypePathTypeMask, PathPointTypeBezier);
  EXPECT_GT(e.GetPointCount(), 12);
  for (const TPointF& p : e.Points()) // every flattened point lies on the ellipse
    EXPECT_NEAR(std::pow((p.X - 30) / 20, 2) + std::pow((p.Y - 35) / 15, 2), 1.0, 0.03);
}

namespace {

// The figures of a path: its points, and whether each figure is closed.
struct TFigurePoints {
  std::vector<TPointF> Points;
  bool Closed = false;
};
std::vector<TFigurePoints> FiguresOf(const TCXGraphicsPath& APath) {
  std::vector<TFigurePoints> figures;
  for (size_t i = 0; i < APath.Types().size(); ++i) {
    const uint8_t t = APath.Types()[i];
    if ((t & PathPointTypePathTypeMask) == PathPointTypeStart || figures.empty()) figures.emplace_back();
    figures.back().Points.push_back(APath.Points()[i]);
    if (t & PathPointTypeCloseSubpath) figures.back().Closed = true;
  }
  return figures;
}

// How far P lies from the polyline through APoints (closed: back to the first).
double DistanceToPolyline(TPointF P, const std::vector<TPointF>& APoints, bool AClosed) {
  double best = std::numeric_limits<double>::infinity();
  const size_t n = APoints.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 == n && !AClosed && n > 1) break;
    const TPointF a = APoints[i], b = APoints[(i + 1) % n];
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y, len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(((double(P.X) - a.X) * dx + (double(P.Y) - a.Y) * dy) / len, 0.0, 1.0) : 0;
    best = std::min(best, std::hypot(a.X + t * dx - P.X, a.Y + t * dy - P.Y));
  }
  return best;
}

} // namespace

// A shape reaching past Cairo's coordinate range flattens to the figures the
// same shape has within it: the path is built at a scale of 1 (within the
// range) and of 2^12 (past it), or brought past it by the matrix handed to
// the flattening. Such a path was flattened to nothing.
TEST(CanvexaPath, AShapeBeyondCairosRangeFlattensToTheFiguresItHasWithinIt) {
  constexpr float S = 4096;
  // A triangle, an open polyline, an ellipse and an open curve whose control
  // points stand out; at a scale of 1 all within the range, at S past it.
  const auto build = [](TCXGraphicsPath& P, float K) {
    const TPointF triangle[3] = {{0, 0}, {8192 * K, 0}, {0, 4096 * K}};
    P.AddPolygon(triangle);
    P.StartFigure();
    const TPointF lines[3] = {{-3 * K, 5 * K}, {100 * K, 7 * K}, {50 * K, -20 * K}};
    P.AddLines(lines);
    P.AddEllipse(-2048 * K, 1000 * K, 4096 * K, 3000 * K);
    P.StartFigure();
    P.AddBezier({0, 0}, {500 * K, 2000 * K}, {1500 * K, -2000 * K}, {2000 * K, 0});
  };
  TCXGraphicsPath within, beyond, byMatrix;
  build(within, 1);
  build(beyond, S);
  build(byMatrix, 1);
  // The same flatness, relative to the shape's size, at every scale.
  within.Flatten(nullptr, 0.25f);
  beyond.Flatten(nullptr, 0.25f * S);
  TCXMatrix m;
  m.Scale(S, S);
  byMatrix.Flatten(&m, 0.25f * S);
  const std::vector<TFigurePoints> expected = FiguresOf(within);
  ASSERT_EQ(expected.size(), 4u);
  for (const TCXGraphicsPath* path : {&beyond, &byMatrix}) {
    SCOPED_TRACE(path == &beyond ? "built beyond the range" : "brought there by the matrix");
    for (uint8_t t : path->Types()) EXPECT_NE(t & PathPointTypePathTypeMask, PathPointTypeBezier);
    const std::vector<TFigurePoints> figures = FiguresOf(*path);
    ASSERT_EQ(figures.size(), expected.size());
    for (size_t f = 0; f < figures.size(); ++f) {
      SCOPED_TRACE(testing::Message() << "figure " << f);
      EXPECT_EQ(figures[f].Closed, expected[f].Closed);
      std::vector<TPointF> scaled = expected[f].Points;
      for (TPointF& p : scaled) p = {p.X * S, p.Y * S};
      if (f < 2) {
        // Lines: the very points.
        ASSERT_EQ(figures[f].Points.size(), scaled.size());
        for (size_t k = 0; k < scaled.size(); ++k) {
          EXPECT_EQ(figures[f].Points[k].X, scaled[k].X);
          EXPECT_EQ(figures[f].Points[k].Y, scaled[k].Y);
        }
        continue;
      }
      // Curves: the same start, about as many points, each polyline within
      // the flatness (twice: both are off the curve) of the other.
      EXPECT_EQ(figures[f].Points.front().X, scaled.front().X);
      EXPECT_EQ(figures[f].Points.front().Y, scaled.front().Y);
      EXPECT_GE(figures[f].Points.size() * 2, scaled.size());
      EXPECT_LE(figures[f].Points.size(), scaled.size() * 2);
      double far = 0;
      for (const TPointF& p : figures[f].Points)
        far = std::max(far, DistanceToPolyline(p, scaled, expected[f].Closed));
      for (const TPointF& p : scaled) far = std::max(far, DistanceToPolyline(p, figures[f].Points, figures[f].Closed));
      EXPECT_LE(far, 2 * 0.25 * S);
    }
  }
  // An ellipse 10^19 across: its points lie on it, no more of them than
  // floats there can tell apart (not 10^9 pieces of a quarter pixel).
  TCXGraphicsPath huge;
  huge.AddEllipse(-5e18f, -2.5e18f, 1e19f, 5e18f);
  huge.Flatten();
  const std::vector<TFigurePoints> figures = FiguresOf(huge);
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_TRUE(figures[0].Closed);
  EXPECT_GT(figures[0].Points.size(), 100u);
  EXPECT_LT(figures[0].Points.size(), 100000u);
  for (const TPointF& p : figures[0].Points)
    EXPECT_NEAR(std::pow(p.X / 5e18, 2) + std::pow(p.Y / 2.5e18, 2), 1.0, 0.01);
}

// The bounds of a shape past Cairo's range are those of the same shape
// within it, scaled: each case built at a scale of 1 and of 2^12, or brought
// past the range by the matrix handed to the query. Such a path's bounds
// were those of its first point.
TEST(CanvexaPath, TheBoundsOfAShapeBeyondCairosRangeAreThoseItHasWithinIt) {
  constexpr float S = 4096;
  struct TCase {
    const char* Name;
    std::function<void(TCXGraphicsPath&, float)> Build; // at a scale
    bool Curved = false; // within the range the box is in Cairo's 1/256 pixels
  };
  const TCase cases[] = {
      {"a polygon",
       [](TCXGraphicsPath& P, float K) {
         const TPointF p[4] = {{-7 * K, 3 * K}, {8192 * K, 5 * K}, {100 * K, 6000 * K}, {-50 * K, 40 * K}};
         P.AddPolygon(p);
       }},
      {"an ellipse off the origin",
       [](TCXGraphicsPath& P, float K) { P.AddEllipse(1000 * K, -3000 * K, 4096 * K, 2000 * K); }, true},
      // The curve's box, not that of its control points.
      {"a curve",
       [](TCXGraphicsPath& P, float K) {
         P.AddBezier({0, 0}, {500 * K, 4000 * K}, {1500 * K, -4000 * K}, {4000 * K, 100 * K});
       },
       true},
      {"an arc", [](TCXGraphicsPath& P, float K) { P.AddArc(-4096 * K, 0, 8192 * K, 6000 * K, 30, 200); }, true},
      // A figure of one point adds nothing to the box.
      {"a lone point and a rectangle",
       [](TCXGraphicsPath& P, float K) {
         const TPointF lone[1] = {{5000 * K, 5000 * K}};
         P.AddLines(lone);
         P.StartFigure();
         P.AddRectangle({10 * K, 20 * K, 3000 * K, 4000 * K});
       }},
      {"a lone point", [](TCXGraphicsPath& P, float K) {
         const TPointF lone[1] = {{5000 * K, -3000 * K}};
         P.AddLines(lone);
       }}};
  TCXMatrix m;
  m.Scale(S, S);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCXGraphicsPath within, beyond;
    c.Build(within, 1);
    c.Build(beyond, S);
    float reach = 0;
    for (const TPointF& p : beyond.Points()) reach = std::max({reach, std::fabs(p.X), std::fabs(p.Y)});
    ASSERT_GT(reach, 8388608.0f);
    const TCXRectF w = within.GetBounds();
    // Lines: the very box; curves: to Cairo's rounding of the box within the range.
    const float tolerance = c.Curved ? S / 128 : 0;
    for (const TCXRectF b : {beyond.GetBounds(), within.GetBounds(&m)}) {
      EXPECT_NEAR(b.X, w.X * S, tolerance);
      EXPECT_NEAR(b.Y, w.Y * S, tolerance);
      EXPECT_NEAR(b.Width, w.Width * S, tolerance);
      EXPECT_NEAR(b.Height, w.Height * S, tolerance);
    }
  }
}

// A grid of points about the target's corner, asked of shapes whose far
// points lie at 2^30 (past the range) and at 2^16 (within it), which look
// the same there: the answers are the same. With the dashed pen the lengths
// up to the grid differ by whole dash periods. A region of the shape answers
// as the shape does. A point past the range asked of a shape within it is
// not in it (its coordinates wrapped round, into the shape). Hit tests of
// shapes past the range answered no wherever they asked.
TEST(CanvexaPath, HitTestsOfAShapeBeyondCairosRangeAnswerAsTheSameShapeWithinIt) {
  struct TCase {
    const char* Name;
    std::function<void(TCXGraphicsPath&, float)> Build; // with the far coordinate
    TCXFillMode Mode;
    bool DashesAgree = true; // the lengths up to the grid differ by whole dash periods
  };
  // Their overlap is outside under alternate filling, inside under winding.
  const auto overlapping = [](TCXGraphicsPath& P, float F) {
    const TPointF a[4] = {{-F, 0}, {30, 0}, {30, 30}, {-F, 30}};
    const TPointF b[4] = {{10, 10}, {F, 10}, {F, 50}, {10, 50}};
    P.AddPolygon(a);
    P.AddPolygon(b);
  };
  const TCase cases[] = {
      {"a rectangle's corner",
       [](TCXGraphicsPath& P, float F) {
         const TPointF p[4] = {{-F, -F}, {20, -F}, {20, 30}, {-F, 30}};
         P.AddPolygon(p);
       },
       FillModeAlternate},
      {"overlapping rectangles, alternate", overlapping, FillModeAlternate},
      {"overlapping rectangles, winding", overlapping, FillModeWinding},
      // Its right edge at x = 0 (floats at 2^30 keep no smaller offsets).
      {"a circle's edge", [](TCXGraphicsPath& P, float F) { P.AddEllipse(-2 * F, -F, 2 * F, 2 * F); },
       FillModeAlternate, false},
      {"a line across",
       [](TCXGraphicsPath& P, float F) {
         const TPointF p[3] = {{-F, 10}, {F, 10}, {40, F}};
         P.AddLines(p);
       },
       FillModeAlternate},
  };
  auto solid = New<TCXPen>(Black, 4);
  auto dashed = New<TCXPen>(Black, 2);
  dashed->SetDashStyle(DashStyleDash);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCXGraphicsPath within(c.Mode), beyond(c.Mode);
    c.Build(within, 65536);
    c.Build(beyond, 1073741824);
    const TCXRegion region(beyond);
    int inside = 0, outline = 0, wrong = 0;
    for (int y = -6; y < 42; ++y)
      for (int x = -6; x < 42; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const bool in = within.IsVisible(px, py);
        inside += in;
        outline += within.IsOutlineVisible(px, py, *solid);
        wrong += beyond.IsVisible(px, py) != in;
        wrong += region.IsVisible(px, py) != in;
        wrong += beyond.IsOutlineVisible(px, py, *solid) != within.IsOutlineVisible(px, py, *solid);
        if (c.DashesAgree)
          wrong += beyond.IsOutlineVisible(px, py, *dashed) != within.IsOutlineVisible(px, py, *dashed);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inside, 0);
    EXPECT_GT(outline, 0);
  }
  // Past the range: wrapped round, 10^9 lands at -6,632,960.
  TCXGraphicsPath square, line;
  square.AddRectangle({-7e6f, -7e6f, 1.4e7f, 1.4e7f});
  line.AddLine(-7e6f, 0, 7e6f, 0);
  EXPECT_TRUE(square.IsVisible(-6632960, 0));
  EXPECT_TRUE(line.IsOutlineVisible(-6632960, 0, *solid));
  EXPECT_FALSE(square.IsVisible(1e9f, 0));
  EXPECT_FALSE(TCXRegion(square).IsVisible(1e9f, 0));
  EXPECT_FALSE(line.IsOutlineVisible(1e9f, 0, *solid));
  // A shape past the range, asked there.
  TCXGraphicsPath wide;
  wide.AddLine(-4e9f, 0, 4e9f, 0);
  EXPECT_TRUE(wide.IsOutlineVisible(1e9f, 0.5f, *solid));
  EXPECT_FALSE(wide.IsOutlineVisible(1e9f, 3, *solid));
}

TEST(CanvexaPath, CardinalCurvesPassThroughTheirPoints) {
  const TPointF pts[4] = {{0, 0}, {10, 10}, {20, 0}, {30, 10}};
  TCXGraphicsPath c;
  c.AddCurve(pts);
  ASSERT_EQ(c.GetPointCount(), 10);
  for (int i = 0; i < 4; ++i) ExpectPoint(c.Points()[size_t(i) * 3], pts[i].X, pts[i].Y);
  // Tension 0.5: the first inner control point is p1 + (p2 - p0) / 6.
  ExpectPoint(c.Points()[4], 10 + 20.0f / 6, 10);
  TCXGraphicsPath z;
  z.AddCurve(pts, 0); // tension 0: straight segments
  ExpectPoint(z.Points()[1], 0, 0);
  TCXGraphicsPath closed;
  closed.AddClosedCurve(pts);
  EXPECT_EQ(closed.GetPointCount(), 13);
  EXPECT_THROW(closed.AddCurve(std::span<const TPointF>(pts, 1)), ECXException);
  EXPECT_THROW(closed.AddPolygon(std::span<const TPointF>(pts, 2)), ECXException);
}

TEST(CanvexaGraphics, ShapesAndPathsMatchTheirGolden) {
  CXBitmap b = Render(120, 80, White, [](TCXGraphics& G) {
    G.SetSmoothingMode(SmoothingModeAntiAlias);
    auto pen = New<TCXPen>(Black, 2);
    auto red = New<TCXSolidBrush>(Red);
    G.FillPie(*red, 5, 5, 40, 40, -30, 240);
    G.DrawArc(*pen, 50, 5, 30, 30, 180, -270);
    G.DrawEllipse(*pen, 85, 5, 30, 20);
    const TPointF pts[5] = {{5, 70}, {25, 50}, {45, 75}, {65, 50}, {85, 70}};
    G.DrawCurve(*pen, pts);
    G.DrawBezier(*pen, {90, 75}, {90, 40}, {115, 75}, {115, 40});
    TCXGraphicsPath round; // a rounded rectangle made of arcs
    round.AddArc(50, 40, 10, 10, 180, 90);
    round.AddArc(70, 40, 10, 10, 270, 90);
    round.AddArc(70, 55, 10, 10, 0, 90);
    round.AddArc(50, 55, 10, 10, 90, 90);
    round.CloseFigure();
    G.FillPath(*New<TCXSolidBrush>(0x800000FF), round);
    G.DrawPath(*pen, round);
  });
  EXPECT_TRUE(MatchesGolden(*b, "paths"));
}

TEST(CanvexaGraphics, ClippingMatchesItsGolden) {
  CXBitmap b = Render(80, 60, White, [](TCXGraphics& G) {
    G.SetSmoothingMode(SmoothingModeAntiAlias);
    TCXGraphicsPath e;
    e.AddEllipse(5, 5, 70, 50);
    G.SetClip(e);
    G.ExcludeClip(TCXRectF{30, 20, 20, 20});
    G.TranslateTransform(40, 30);
    G.RotateTransform(30);
    G.FillRectangle(*New<TCXHatchBrush>(HatchStyleDiagonalCross, 0xFF800000, 0xFFFFE0E0), -50, -10, 100, 20);
    G.ResetClip();
    G.DrawLine(*New<TCXPen>(0xFF0000FFu, 1.0f), -40, 0, 40, 0);
  });
  EXPECT_TRUE(MatchesGolden(*b, "clipping"));
}

TEST(CanvexaGraphics, DrawsOnACallersSurfaceAndFillsRegions) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
  {
    CXGraphics g = New<TCXGraphics>(s);
    g->Clear(White);
    g->SetClip(TCXRegion(TCXRectF{2, 2, 3, 3}));
    g->FillRegion(*New<TCXSolidBrush>(Red), TCXRegion());
    g->ResetClip();
    g->FillRegion(*New<TCXSolidBrush>(Blue), TCXRegion(TCXRectF{6, 6, 2, 2}));
  }
  cairo_surface_flush(s);
  auto at = [&](int X, int Y) {
    return *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + Y * cairo_image_surface_get_stride(s) +
                                              X * 4);
  };
  EXPECT_EQ(at(2, 2), Red);
  EXPECT_EQ(at(4, 4), Red);
  EXPECT_EQ(at(5, 5), White);
  EXPECT_EQ(at(7, 7), Blue);
  EXPECT_EQ(at(8, 8), White);
  cairo_surface_destroy(s);
  EXPECT_THROW(New<TCXGraphics>(static_cast<cairo_surface_t*>(nullptr)), ECXException);
}
