// GDI regions (one handle table) and clipping a canvas through its device
// context, checked pixel by pixel against the regions' own membership.
#include <cairo.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Vcl.Graphics.h"
#include "Winapi.Windows.h"

namespace Korvane {
namespace {

// Owns one region handle and frees it at scope exit, so a region is given back even when a failed
// ASSERT returns from the test early.
struct TRegionGuard {
  HRGN H;
  explicit TRegionGuard(HRGN AH) : H(AH) {}
  ~TRegionGuard() { DeleteObject(H); }
  // Lets a guard stand wherever an HRGN is expected; ownership stays with the guard, so the handle
  // must not be used after the guard's scope.
  operator HRGN() const { return H; }
};

// The regions are created while the table is initialised. Each is then taken over by a guard in
// the loop, checked for type and bounding box, and probed at single points.
TEST(Regions, ShapesAnswerMembershipAndBox) {
  const TPoint triangle[] = {{0, 0}, {20, 0}, {0, 20}};
  // A pentagram: its centre is inside with winding fill, outside with alternate.
  // Polygons hold the pixels whose centres are inside (the top vertex's row has none).
  const TPoint star[] = {{50, 0}, {79, 90}, {2, 34}, {97, 34}, {20, 90}};
  struct TCase {
    const char* Name;
    HRGN Region;
    TRect Box;
    int32_t Type;
    // Sample pixels, not a full list. A region's right and bottom edges are exclusive: the
    // rectangle 10..20 holds (19,19) but not (20,20) or (19,20).
    std::vector<TPoint> In, Out;
  } cases[] = {
      {"rect", CreateRectRgn(10, 10, 20, 20), {10, 10, 20, 20}, SIMPLEREGION, {{10, 10}, {19, 19}}, {{20, 20}, {9, 10}, {19, 20}}},
      {"reversed rect", CreateRectRgn(20, 20, 10, 10), {10, 10, 20, 20}, SIMPLEREGION, {{10, 10}}, {{20, 19}}},
      {"empty rect", CreateRectRgn(5, 5, 5, 9), {0, 0, 0, 0}, NULLREGION, {}, {{5, 5}}},
      {"ellipse", CreateEllipticRgn(0, 0, 40, 20), {0, 0, 40, 20}, COMPLEXREGION, {{20, 10}, {1, 10}, {20, 1}}, {{0, 0}, {39, 19}, {2, 2}, {40, 10}}},
      {"round rect", CreateRoundRectRgn(0, 0, 40, 30, 12, 12), {0, 0, 40, 30}, COMPLEXREGION,
       {{20, 0}, {0, 15}, {39, 15}, {20, 29}, {6, 6}}, {{0, 0}, {39, 0}, {0, 29}, {39, 29}, {40, 15}}},
      {"triangle", CreatePolygonRgn(triangle, 3, ALTERNATE), {0, 0, 20, 20}, COMPLEXREGION, {{1, 1}, {8, 8}}, {{15, 15}, {19, 19}}},
      {"star winding", CreatePolygonRgn(star, 5, WINDING), {2, 1, 97, 90}, COMPLEXREGION, {{50, 50}, {50, 10}}, {{5, 80}}},
      {"star alternate", CreatePolygonRgn(star, 5, ALTERNATE), {2, 1, 97, 90}, COMPLEXREGION, {{50, 10}}, {{50, 50}, {5, 80}}},
  };
  for (const TCase& c : cases) {
    // The guard comes before the assertion, so this row's handle is covered from the start.
    TRegionGuard r(c.Region);
    ASSERT_NE(c.Region, 0u) << c.Name;
    // Starting from -1 shows that the box is really written: the empty rectangle must come back as
    // four zeros, not as whatever was there before.
    TRect box{-1, -1, -1, -1};
    EXPECT_EQ(GetRgnBox(r, &box), c.Type) << c.Name;
    EXPECT_EQ(box, c.Box) << c.Name;
    for (const TPoint& p : c.In) EXPECT_TRUE(PtInRegion(r, p.X, p.Y)) << c.Name << " " << p.X << "," << p.Y;
    for (const TPoint& p : c.Out) EXPECT_FALSE(PtInRegion(r, p.X, p.Y)) << c.Name << " " << p.X << "," << p.Y;
  }
  // 7 is neither ALTERNATE nor WINDING, so no region is made and the handle is 0; there is nothing
  // to free.
  EXPECT_EQ(CreatePolygonRgn(triangle, 3, 7), 0u) << "unknown fill mode";
}

// The shapes cut to a rectangle are the whole shapes cut by it; a cut shape
// far larger than any window is made from the rows within the cut alone
// (the whole one would take gigabytes).
TEST(Regions, ShapesCutToARectangleAreTheWholeShapesWithinIt) {
  // Reaches past the first clip on all four sides (-10 and 110 across, -10 and 90 down), so each
  // of its corners is cut off there.
  const TPoint diamond[] = {{50, -10}, {110, 40}, {50, 90}, {-10, 40}};
  const TPoint star[] = {{50, 0}, {79, 90}, {2, 34}, {97, 34}, {20, 90}};
  // In order: a clip that trims the shapes, one that holds them whole, one inside their extent, a
  // strip five pixels wide, and one that misses them all and must give empty regions.
  const TRect clips[] = {{0, 0, 100, 80}, {-20, -20, 200, 200}, {30, 5, 60, 35}, {70, 50, 75, 90}, {200, 200, 300, 300}};
  for (const TRect& clip : clips) {
    struct TCase {
      const char* Name;
      HRGN Cut, Whole;
    } cases[] = {
        {"ellipse", KVCreateEllipticRgnIn(clip, -5, 3, 90, 70), CreateEllipticRgn(-5, 3, 90, 70)},
        {"round rect", KVCreateRoundRectRgnIn(clip, 2, 1, 97, 75, 40, 30), CreateRoundRectRgn(2, 1, 97, 75, 40, 30)},
        {"round rect no corner", KVCreateRoundRectRgnIn(clip, 2, 1, 97, 75, 1, 1), CreateRoundRectRgn(2, 1, 97, 75, 1, 1)},
        {"diamond", KVCreatePolygonRgnIn(clip, diamond, 4, ALTERNATE), CreatePolygonRgn(diamond, 4, ALTERNATE)},
        {"star winding", KVCreatePolygonRgnIn(clip, star, 5, WINDING), CreatePolygonRgn(star, 5, WINDING)},
        {"star alternate", KVCreatePolygonRgnIn(clip, star, 5, ALTERNATE), CreatePolygonRgn(star, 5, ALTERNATE)},
    };
    for (const TCase& c : cases) {
      // box starts as the clip rectangle and is then reused as the destination of the combinations
      // below, so the order of these calls matters.
      TRegionGuard cut(c.Cut), whole(c.Whole), box(CreateRectRgnIndirect(clip));
      // Cuts the whole shape in place; from here on it is the reference for the directly cut one.
      CombineRgn(whole, whole, box, RGN_AND);
      // The same pixels (however the rows are banded).
      TRect d{};
      // XOR keeps the pixels that are in just one of the two, so an empty result means equal
      // membership.
      const int32_t t = CombineRgn(box, cut, whole, RGN_XOR);
      // The box of the difference goes into the failure message, to show where the two shapes
      // part.
      GetRgnBox(box, &d);
      EXPECT_EQ(t, NULLREGION) << c.Name << " in " << clip.Left << "," << clip.Top << " differ " << d.Left << "," << d.Top << "," << d.Right << "," << d.Bottom;
      // RGN_COPY takes the first source alone, hence the 0 for the second. Its result gives the
      // reference's type, so an empty cut region must also report itself as empty.
      EXPECT_EQ(CombineRgn(box, whole, 0, RGN_COPY) == NULLREGION, GetRgnBox(cut, nullptr) == NULLREGION) << c.Name;
    }
  }
  const TRect view{0, 0, 260, 190};
  // Close to the top of int32_t (2147483647), so sums and differences of such coordinates can
  // leave the 32-bit range.
  const int32_t huge = 2147483000;
  TRegionGuard ellipse(KVCreateEllipticRgnIn(view, 7, 7, huge, huge));
  TRegionGuard round(KVCreateRoundRectRgnIn(view, -100, 7, huge, huge, huge / 3, huge / 3));
  // From -huge / 2 to huge the polygon is 3221224500 wide, more than an int32_t holds, so its
  // extent needs wider arithmetic.
  const TPoint wide[] = {{-huge / 2, 95}, {huge / 2, -huge / 2}, {huge, 95}, {huge / 2, huge}};
  TRegionGuard polygon(KVCreatePolygonRgnIn(view, wide, 4, ALTERNATE));
  TRect r{};
  EXPECT_EQ(GetRgnBox(ellipse, &r), NULLREGION);  // the corner lies outside the huge ellipse
  EXPECT_EQ(GetRgnBox(round, &r), NULLREGION);
  // The polygon covers the whole view, so what remains is one plain rectangle, the view itself.
  EXPECT_EQ(GetRgnBox(polygon, &r), SIMPLEREGION);
  EXPECT_EQ(r, view);
}

// The sources overlap in x 5..9: a covers 0..9 and b covers 5..14. XOR is the one mode that leaves
// two separate pieces, hence its COMPLEXREGION.
TEST(Regions, CombineModes) {
  struct TCase {
    int32_t Mode;
    int32_t Type;
    TRect Box;
    // An unused second span is written 0, 0, which holds no x.
    int32_t In[4]; // on row 5: x in [In[0], In[1]) or [In[2], In[3])
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 0, 10, 10}, {5, 10, 0, 0}},
      {RGN_OR, SIMPLEREGION, {0, 0, 15, 10}, {0, 15, 0, 0}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 10}, {0, 5, 10, 15}},
      {RGN_DIFF, SIMPLEREGION, {0, 0, 5, 10}, {0, 5, 0, 0}},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {0, 10, 0, 0}},
  };
  for (const TCase& c : cases) {
    // The destination must be a live region beforehand, so d starts as an empty one.
    TRegionGuard a(CreateRectRgn(0, 0, 10, 10)), b(CreateRectRgn(5, 0, 15, 10)), d(CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(CombineRgn(d, a, b, c.Mode), c.Type) << c.Mode;
    TRect box{};
    GetRgnBox(d, &box);
    EXPECT_EQ(box, c.Box) << c.Mode;
    // Runs one pixel past either end of the union 0..14 and further, so a span that is too wide
    // shows up too.
    for (int32_t x = -1; x <= 16; ++x) {
      const bool in = (x >= c.In[0] && x < c.In[1]) || (x >= c.In[2] && x < c.In[3]);
      EXPECT_EQ(PtInRegion(d, x, 5), in) << c.Mode << " x " << x;
    }
    // The sources are left alone; a source may be the destination.
    EXPECT_FALSE(PtInRegion(a, 12, 5));
    // a is overwritten here, so this must follow the check that the first combination left it
    // alone.
    EXPECT_EQ(CombineRgn(a, a, b, c.Mode), c.Type);
    EXPECT_TRUE(EqualRgn(a, d)) << c.Mode;
  }
  TRegionGuard x(CreateRectRgn(0, 0, 10, 10)), y(CreateRectRgn(5, 0, 15, 10));
  EXPECT_EQ(CombineRgn(x, x, y, RGN_XOR), COMPLEXREGION);
  // x 7 was in both rectangles, so XOR removed it.
  EXPECT_FALSE(PtInRegion(x, 7, 5));
  EXPECT_EQ(CombineRgn(x, x, y, 99), RGN_ERROR);
  // {5, 0, 15, 10} moved by (-5, 2) gives {0, 2, 10, 12}.
  EXPECT_EQ(OffsetRgn(y, -5, 2), SIMPLEREGION);
  TRect box{};
  GetRgnBox(y, &box);
  EXPECT_EQ(box, (TRect{0, 2, 10, 12}));
}

TEST(Regions, FreedHandlesNameNothingAndAreNotReused) {
  const HRGN r = CreateRectRgn(0, 0, 10, 10);
  // Stays alive, so that in each failing CombineRgn below the freed handle is the cause, first as
  // destination and then as source.
  TRegionGuard other(CreateRectRgn(0, 0, 10, 10));
  EXPECT_TRUE(DeleteObject(r));
  EXPECT_FALSE(DeleteObject(r));
  EXPECT_FALSE(PtInRegion(r, 1, 1));
  TRect box{1, 2, 3, 4};
  EXPECT_EQ(GetRgnBox(r, &box), RGN_ERROR);
  EXPECT_EQ(CombineRgn(r, other, other, RGN_OR), RGN_ERROR);
  EXPECT_EQ(CombineRgn(other, r, other, RGN_OR), RGN_ERROR);
  EXPECT_EQ(OffsetRgn(r, 1, 1), RGN_ERROR);
  EXPECT_FALSE(DeleteObject(0));
  // Each round frees its region at once, which gives the table a hundred chances to hand out the
  // old number again.
  for (int i = 0; i < 100; ++i) {
    const HRGN n = CreateRectRgn(0, 0, 1, 1);
    EXPECT_NE(n, r);
    DeleteObject(n);
  }
}

// Each thread combines regions of its own; what the threads share is the handle table behind the
// calls.
TEST(Regions, TableIsSafeFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) {
        TRegionGuard a(CreateEllipticRgn(0, 0, 20 + t, 20)), b(CreateRectRgn(10, 0, 30, 20));
        CombineRgn(a, a, b, RGN_OR);
        // The ellipse ends at x 23 at most (20 + t with t up to 3), so x 25 can come only from the
        // rectangle that was merged in.
        EXPECT_TRUE(PtInRegion(a, 25, 10));
      }
    });
  // Threads must be joined before the vector is destroyed, as destroying a joinable std::thread
  // ends the program.
  for (std::thread& t : threads) t.join();
}

// ---------------------------------------------------------------------------
// Clipping a canvas.

std::unique_ptr<TBitmap, void (*)(TBitmap*)> WhiteBitmap(int32_t W, int32_t H) {
  // The deleter calls Free, so the bitmap goes through the library's own way of destroying it.
  std::unique_ptr<TBitmap, void (*)(TBitmap*)> bmp(TBitmap::Create(W, H), [](TBitmap* B) { B->Free(); });
  bmp->SetPixelFormat(pf32bit);
  // The brush stays white afterwards; a test sets its own colour before it draws.
  bmp->Canvas()->Brush()->SetColor(clWhite);
  bmp->Canvas()->FillRect({0, 0, W, H});
  return bmp;
}

TEST(CanvasClip, CanvasAndCanvexaDrawOnlyInsideTheSelectedRegion) {
  auto bmp = WhiteBitmap(40, 30);
  TCanvas* canvas = bmp->Canvas();
  const HDC dc = canvas->Handle();
  EXPECT_EQ(FindCanvas(dc), canvas);
  EXPECT_EQ(canvas->Handle(), dc) << "one number for the canvas's life";
  // The union of both shapes spans {2, 2, 40, 30}, which ClipRect must report below.
  TRegionGuard ellipse(CreateEllipticRgn(2, 2, 30, 20)), rect(CreateRectRgn(25, 15, 40, 30));
  CombineRgn(ellipse, ellipse, rect, RGN_OR);
  EXPECT_EQ(SelectClipRgn(dc, ellipse), COMPLEXREGION);
  // The canvas keeps a copy: changing or freeing the handle leaves it alone.
  OffsetRgn(ellipse, 5, 5);
  // Moved back to where it was, the handle again matches the canvas's copy and can serve as the
  // reference in the pixel loop.
  OffsetRgn(ellipse, -5, -5);
  canvas->Brush()->SetColor(clRed);
  canvas->FillRect({0, 0, 20, 30});
  TCXSolidBrush blue(0xFF0000FF);
  // The left half was filled through the canvas, the right half through its Graphics object, so
  // one picture checks that both respect the same region.
  canvas->Graphics()->FillRectangle(blue, 20.f, 0.f, 20.f, 30.f);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const TColor expected = !PtInRegion(ellipse, x, y) ? clWhite : x < 20 ? clRed : clBlue;
      ASSERT_EQ(canvas->Pixel(x, y), expected) << x << "," << y;
    }
  EXPECT_EQ(canvas->ClipRect(), (TRect{2, 2, 40, 30}));

  // Region 0 takes the clip away. The brush is still red, so the next fill turns the whole bitmap
  // red, the ground for the checks that follow.
  EXPECT_EQ(SelectClipRgn(dc, 0), SIMPLEREGION);
  canvas->FillRect({0, 0, 40, 30});
  EXPECT_EQ(canvas->Pixel(0, 0), clRed);
  EXPECT_EQ(canvas->ClipRect(), (TRect{0, 0, 40, 30}));

  // Exclusion and intersection start from the whole surface.
  EXPECT_EQ(ExcludeClipRect(dc, 10, 10, 20, 20), COMPLEXREGION);
  // What is left is the square 0..29 without the hole 10..19. After the lime fill (5,5) is lime,
  // while (15,15) in the hole and (35,5) beyond the square keep their red.
  EXPECT_EQ(IntersectClipRect(dc, 0, 0, 30, 30), COMPLEXREGION);
  canvas->Brush()->SetColor(clLime);
  canvas->FillRect({0, 0, 40, 30});
  EXPECT_EQ(canvas->Pixel(5, 5), clLime);
  EXPECT_EQ(canvas->Pixel(15, 15), clRed);
  EXPECT_EQ(canvas->Pixel(35, 5), clRed);
  TRect box{};
  // The box spans the outer edges and doesn't show the hole; only the returned type tells that the
  // region isn't a plain rectangle.
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(box, (TRect{0, 0, 30, 30}));
  // A bitmap's canvas keeps its region across reads of the pixels.
  bmp->ScanLine(0);
  canvas->FillRect({0, 0, 40, 30});
  EXPECT_EQ(canvas->Pixel(15, 15), clRed);

  // Frees the bitmap and its canvas. The number in dc then finds no canvas, and selecting the
  // still living rect fails because of dc alone.
  bmp.reset();
  EXPECT_EQ(FindCanvas(dc), nullptr);
  EXPECT_EQ(SelectClipRgn(dc, rect), RGN_ERROR);
}

TEST(CanvasClip, RegionIsInCanvasCoordinatesWhateverTheOriginAndTransform) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 30);
  TCanvas* canvas = TCanvas::Create();
  // Canvas point (0,0) lies at surface pixel (10,5), and the 20 x 25 rectangle reaches just to the
  // surface's far edges.
  canvas->Bind(surface, {10, 5}, {0, 0, 20, 25});
  const HDC dc = canvas->Handle();
  // Canvexa's own transform does not move the clip set afterwards.
  canvas->Graphics()->TranslateTransform(3, 3);
  TRegionGuard r(CreateRectRgn(0, 0, 4, 4));
  SelectClipRgn(dc, r);
  canvas->Graphics()->ResetTransform();
  canvas->Graphics()->TranslateTransform(10, 5);
  canvas->Brush()->SetColor(clRed);
  // Larger than the region on all sides, so the painted pixels show the clip's edges and not the
  // rectangle's.
  canvas->FillRect({-10, -10, 40, 40});
  // Cairo may hold back drawing; the surface must be flushed before its bytes are read directly.
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  int painted = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      // A new image surface is all zero, so a non-zero alpha byte (byte 3 on a little-endian
      // machine) marks a painted pixel.
      const bool drawn = data[y * stride + x * 4 + 3] != 0;
      painted += drawn;
      // The region 0..3 by 0..3 shifted by the origin gives x 10..13 and y 5..8.
      EXPECT_TRUE(!drawn || (x >= 10 && x < 14 && y >= 5 && y < 9)) << x << "," << y;
    }
  // All 4 x 4 pixels must be there; the check in the loop alone would also pass with nothing
  // drawn.
  EXPECT_EQ(painted, 16);
  // A drawing session's region ends with it.
  canvas->Unbind();
  std::vector<TRect> rects;
  EXPECT_FALSE(canvas->ClipRegion(rects));
  canvas->Free();
  cairo_surface_destroy(surface);
}

} // namespace
} // namespace Korvane
