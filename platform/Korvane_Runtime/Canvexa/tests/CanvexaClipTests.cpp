// Clips and regions combined by union, xor, complement, intersect and
// exclude, checked against pixels worked out from GDI+'s rules.
#include <functional>

#include "CanvexaTestSupport.h"

using namespace Korvane;
using namespace CanvexaTest;

namespace {

using namespace CanvexaTest::Colors;

// Two overlapping squares: A = (0,0)-(10,10), B = (5,5)-(15,15); sample
// points in A only, in both, in B only and in neither.
const TCXRectF A{0, 0, 10, 10}, B{5, 5, 10, 10};
const TPoint OnlyA{2, 2}, Both{7, 7}, OnlyB{12, 12}, Neither{17, 2};

struct TModeCase {
  TCXCombineMode Mode;
  bool InA, InBoth, InB; // never in neither
};
const TModeCase Modes[] = {
    {CombineModeUnion, true, true, true},      {CombineModeXor, true, false, true},
    {CombineModeComplement, false, false, true}, {CombineModeIntersect, false, true, false},
    {CombineModeExclude, true, false, false},  {CombineModeReplace, false, true, true},
};

void ExpectPixels(const TCXImage& AImage, const TModeCase& C, int AScale = 1) {
  auto at = [&](TPoint P) { return AImage.GetPixel(P.X * AScale, P.Y * AScale); };
  EXPECT_EQ(at(OnlyA), C.InA ? Red : White) << "A only";
  EXPECT_EQ(at(Both), C.InBoth ? Red : White) << "both";
  EXPECT_EQ(at(OnlyB), C.InB ? Red : White) << "B only";
  EXPECT_EQ(at(Neither), White) << "neither";
}

} // namespace

TEST(CanvexaClip, RectanglesCombineByEveryMode) {
  auto brush = New<TCXSolidBrush>(Red);
  for (const TModeCase& c : Modes) {
    SCOPED_TRACE(int(c.Mode));
    CXBitmap b = Render(20, 20, White, [&](TCXGraphics& G) {
      G.SetClip(A);
      G.SetClip(B, c.Mode);
      G.FillRectangle(*brush, 0, 0, 20, 20);
    });
    ExpectPixels(*b, c);
    // Edges stay exact: the union's corner pixels.
    if (c.Mode == CombineModeUnion) {
      EXPECT_EQ(b->GetPixel(14, 14), Red);
      EXPECT_EQ(b->GetPixel(15, 14), White);
      EXPECT_EQ(b->GetPixel(10, 4), White);
    }
  }
}

TEST(CanvexaClip, CombinationsFollowTheWorldTransformAndStayInDeviceSpace) {
  auto brush = New<TCXSolidBrush>(Red);
  for (const TModeCase& c : Modes) {
    SCOPED_TRACE(int(c.Mode));
    // Both shapes given under a scale of 2: the device squares are doubled.
    CXBitmap scaled = Render(40, 40, White, [&](TCXGraphics& G) {
      G.ScaleTransform(2, 2);
      G.SetClip(A);
      G.SetClip(B, c.Mode);
      G.ResetTransform();
      G.FillRectangle(*brush, 0, 0, 40, 40);
    });
    ExpectPixels(*scaled, c, 2);
    // The first shape set before a translation keeps its device place.
    CXBitmap moved = Render(20, 20, White, [&](TCXGraphics& G) {
      G.SetClip(A);
      G.TranslateTransform(5, 5);
      G.SetClip(TCXRectF{0, 0, 10, 10}, c.Mode); // B in device space
      G.FillRectangle(*brush, -5, -5, 20, 20);
    });
    ExpectPixels(*moved, c);
  }
}

TEST(CanvexaClip, RectangleAndEllipseCombine) {
  // Ellipse centre (12, 10), radii 7 and 10.
  TCXGraphicsPath e;
  e.AddEllipse(5, 0, 14, 20);
  const TCXRectF r{0, 0, 10, 20};
  struct Case {
    TCXCombineMode Mode;
    bool InRect, InBoth, InEllipse;
  };
  const Case cases[] = {{CombineModeUnion, true, true, true},
                        {CombineModeXor, true, false, true},
                        {CombineModeComplement, false, false, true}};
  auto brush = New<TCXSolidBrush>(Red);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Mode));
    CXBitmap b = Render(24, 24, White, [&](TCXGraphics& G) {
      G.SetClip(r);
      G.SetClip(e, c.Mode);
      G.FillRectangle(*brush, 0, 0, 24, 24);
    });
    EXPECT_EQ(b->GetPixel(2, 10), c.InRect ? Red : White);
    EXPECT_EQ(b->GetPixel(8, 1), c.InRect ? Red : White); // above the ellipse's left flank
    EXPECT_EQ(b->GetPixel(8, 10), c.InBoth ? Red : White);
    EXPECT_EQ(b->GetPixel(15, 10), c.InEllipse ? Red : White);
    EXPECT_EQ(b->GetPixel(17, 2), White); // outside the ellipse's corner
    EXPECT_EQ(b->GetPixel(21, 10), White);
  }
}

TEST(CanvexaClip, BoundsAndVisibilityAnswerForTheCombination) {
  struct Case {
    TCXCombineMode Mode;
    TCXRectF Bounds;
  };
  const Case cases[] = {{CombineModeUnion, {0, 0, 15, 15}},
                        {CombineModeXor, {0, 0, 15, 15}},
                        {CombineModeComplement, {5, 5, 10, 10}}};
  const TModeCase* modes[] = {&Modes[0], &Modes[1], &Modes[2]};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(int(c.Mode));
    CXBitmap b = New<TCXBitmap>(30, 30);
    CXGraphics g = New<TCXGraphics>(CXImage(b));
    g->SetClip(A);
    g->SetClip(B, c.Mode);
    TCXRectF r = g->GetClipBounds();
    EXPECT_FLOAT_EQ(r.X, c.Bounds.X);
    EXPECT_FLOAT_EQ(r.Y, c.Bounds.Y);
    EXPECT_FLOAT_EQ(r.Width, c.Bounds.Width);
    EXPECT_FLOAT_EQ(r.Height, c.Bounds.Height);
    const TModeCase& m = *modes[i];
    EXPECT_EQ(g->IsVisible(float(OnlyA.X), float(OnlyA.Y)), m.InA);
    EXPECT_EQ(g->IsVisible(float(Both.X), float(Both.Y)), m.InBoth);
    EXPECT_EQ(g->IsVisible(float(OnlyB.X), float(OnlyB.Y)), m.InB);
    EXPECT_FALSE(g->IsVisible(float(Neither.X), float(Neither.Y)));
    // Reported in world units.
    g->TranslateTransform(5, 5);
    r = g->GetClipBounds();
    EXPECT_FLOAT_EQ(r.X, c.Bounds.X - 5);
    EXPECT_FLOAT_EQ(r.Width, c.Bounds.Width);
    EXPECT_EQ(g->IsVisible(float(OnlyB.X - 5), float(OnlyB.Y - 5)), m.InB);
    // A later intersection narrows the combination.
    g->ResetTransform();
    g->IntersectClip(TCXRectF{0, 0, 13, 13});
    r = g->GetClipBounds();
    EXPECT_FLOAT_EQ(r.X + r.Width, 13);
    EXPECT_FALSE(g->IsVisible(14, 14));
    EXPECT_EQ(g->IsVisible(12, 12), m.InB);
  }
}

TEST(CanvexaClip, SaveAndRestoreBringBackTheCombinedClip) {
  auto brush = New<TCXSolidBrush>(Red);
  CXBitmap b = Render(20, 20, White, [&](TCXGraphics& G) {
    G.SetClip(A);
    G.SetClip(B, CombineModeXor);
    const TCXGraphicsState s = G.Save();
    G.SetClip(TCXRectF{15, 0, 5, 5}, CombineModeUnion);
    G.Restore(s);
    G.FillRectangle(*brush, 0, 0, 20, 20);
  });
  ExpectPixels(*b, Modes[1]);
  CXBitmap reset = Render(20, 20, White, [&](TCXGraphics& G) {
    G.SetClip(A);
    G.SetClip(B, CombineModeUnion);
    G.ResetClip();
    G.FillRectangle(*brush, 0, 0, 20, 20);
  });
  EXPECT_EQ(reset->GetPixel(Neither.X, Neither.Y), Red);
}

TEST(CanvexaClip, EveryKindOfDrawingPaintsThroughTheCombination) {
  CXBitmap red = New<TCXBitmap>(20, 20);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) red->SetPixel(x, y, Red);
  const std::pair<const char*, std::function<void(TCXGraphics&)>> painters[] = {
      {"fill", [](TCXGraphics& G) { G.FillRectangle(*New<TCXSolidBrush>(Red), 0, 0, 20, 20); }},
      {"clear", [](TCXGraphics& G) { G.Clear(Red); }},
      {"image", [&](TCXGraphics& G) { G.DrawImage(*red, 0.0f, 0.0f); }},
      {"line", [](TCXGraphics& G) { G.DrawLine(*New<TCXPen>(Red, 40.0f), 0, 10, 20, 10); }},
      {"region", [](TCXGraphics& G) { G.FillRegion(*New<TCXSolidBrush>(Red), TCXRegion()); }},
  };
  for (const auto& [name, paint] : painters) {
    SCOPED_TRACE(name);
    CXBitmap b = Render(20, 20, White, [&, &paint = paint](TCXGraphics& G) {
      G.SetClip(A);
      G.SetClip(B, CombineModeXor);
      paint(G);
    });
    ExpectPixels(*b, Modes[1]);
  }
}

TEST(CanvexaRegion, CombinesAnswersPointsAndFills) {
  auto brush = New<TCXSolidBrush>(Red);
  for (const TModeCase& c : Modes) {
    SCOPED_TRACE(int(c.Mode));
    TCXRegion r(A);
    r.Combine(B, c.Mode);
    EXPECT_EQ(r.IsVisible(2, 2), c.InA);
    EXPECT_EQ(r.IsVisible(7, 7), c.InBoth);
    EXPECT_EQ(r.IsVisible(12, 12), c.InB);
    EXPECT_FALSE(r.IsVisible(17, 2));
    CXBitmap filled = Render(20, 20, White, [&](TCXGraphics& G) { G.FillRegion(*brush, r); });
    ExpectPixels(*filled, c);
    CXBitmap clipped = Render(20, 20, White, [&](TCXGraphics& G) {
      G.SetClip(r);
      G.FillRectangle(*brush, 0, 0, 20, 20);
    });
    ExpectPixels(*clipped, c);
  }
  // Regions as operands, and the named methods.
  TCXRegion inner(B);
  inner.Exclude(TCXRectF{5, 5, 3, 3});
  TCXRegion outer(A);
  outer.Union(inner);
  EXPECT_TRUE(outer.IsVisible(6, 6));  // in A
  EXPECT_TRUE(outer.IsVisible(12, 12)); // in B
  outer.Xor(TCXRectF{0, 0, 20, 20});
  EXPECT_FALSE(outer.IsVisible(6, 6));
  EXPECT_TRUE(outer.IsVisible(17, 2));
  TCXRegion plane;
  plane.Complement(A); // A without the plane: nothing
  EXPECT_FALSE(plane.IsVisible(2, 2));
  TCXRegion empty;
  empty.MakeEmpty();
  empty.Union(B);
  EXPECT_TRUE(empty.IsVisible(12, 12));
  EXPECT_FALSE(empty.IsVisible(2, 2));
  // A transformed region moves; the original keeps its place.
  Ref<TCXRegion> moved = outer.Clone();
  moved->Transform(TCXMatrix(1, 0, 0, 1, 100, 0));
  EXPECT_TRUE(moved->IsVisible(117, 2));
  EXPECT_TRUE(outer.IsVisible(17, 2));
  TCXRegion bad;
  EXPECT_THROW(bad.Combine(A, TCXCombineMode(9)), ECXException);
}

// Fills and strokes leave out the figures wholly outside the clip: the small
// target shows what a target holding every figure shows at the same place,
// for fills of both modes with solid or gradient brushes, wide mitred and
// dashed pens, a ring round the whole target, and a figure outside whose
// mitre tip reaches in.
TEST(CanvexaClip, FiguresWhollyOutsideTheClipAreLeftOut) {
  TCXGraphicsPath path;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) path.AddEllipse(float(i * 25), float(j * 25), 18, 14);
  path.AddRectangle({-20, -20, 340, 340}); // round the whole target
  const TPointF spike[3] = {{130, 60}, {178, 66}, {130, 72}}; // its tip lies about 30 past (178, 66)
  path.StartFigure();
  path.AddLines(spike);
  TCXGraphicsPath alternate;
  alternate.AddPath(path, false);
  path.SetFillMode(FillModeWinding);
  TCXPen wide(Black, 6);
  wide.SetMiterLimit(10);
  TCXPen dashed(Blue, 2);
  dashed.SetDashStyle(DashStyleDash);
  auto gradient = New<TCXLinearGradientBrush>(TCXRectF{0, 0, 300, 300}, Red, Blue, 30.0f, false);
  auto draw = [&](TCXGraphics& g) {
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.RotateTransform(7);
    g.FillPath(TCXSolidBrush(Green), alternate);
    g.FillPath(*gradient, path);
    g.DrawPath(wide, path);
    g.DrawPath(dashed, alternate);
  };
  const CXBitmap whole = Render(320, 320, White, [&](TCXGraphics& g) { draw(g); });
  struct Case {
    const char* Name;
    int X, Y;
  } cases[] = {{"inside", 100, 120}, {"the spike's tip", 175, 70}, {"an edge", 280, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const CXBitmap part = Render(40, 40, White, [&](TCXGraphics& g) {
      g.TranslateTransform(float(-c.X), float(-c.Y));
      draw(g);
    });
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        // Cairo smooths a row more finely when some edge of the row ends in
        // it, wherever that edge lies: up to a sixteenth apart either way.
        ASSERT_LE(ColorDistance(part->GetPixel(x, y), whole->GetPixel(c.X + x, c.Y + y)), 16) << x << "," << y;
  }
}
