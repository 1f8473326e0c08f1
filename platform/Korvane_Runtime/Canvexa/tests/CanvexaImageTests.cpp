// Images: straight alpha kept as GDI+ keeps it, compositing, scaled and
// recoloured drawing, and the PNG, JPEG, BMP, GIF and TIFF codecs.
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>

#include "CanvexaTestSupport.h"
#include "FileSizeLimitTestSupport.h"
#include "System.Classes.h"

using namespace Korvane;
using namespace CanvexaTest;

namespace {
using namespace CanvexaTest::Colors;
} // namespace

TEST(CanvexaImage, StraightAlphaSurvivesDrawingSessionsAndFiles) {
  CXBitmap b = New<TCXBitmap>(4, 1);
  b->SetPixel(0, 0, 0x00123456); // colour under alpha 0
  b->SetPixel(1, 0, 0x80FF8000);
  EXPECT_EQ(b->Scan0()[0], 0x56); // B, G, R, A bytes
  EXPECT_EQ(b->Scan0()[3], 0x00);
  {
    CXGraphics g = New<TCXGraphics>(CXImage(b));
    // A half-transparent fill on a transparent pixel stays straight, not premultiplied.
    g->FillRectangle(*New<TCXSolidBrush>(0x80FF0000), 2, 0, 1, 1);
  }
  EXPECT_EQ(b->GetPixel(0, 0), 0x00123456u);
  EXPECT_EQ(b->GetPixel(1, 0), 0x80FF8000u);
  EXPECT_EQ(b->GetPixel(2, 0), 0x80FF0000u);
  EXPECT_EQ(b->GetPixel(3, 0), 0x00000000u);
  for (const char* format : {"png", "bmp"}) {
    SCOPED_TRACE(format);
    CXImage back = TCXImage::FromBytes(b->SaveToBytes(format));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(back->GetPixel(x, 0), b->GetPixel(x, 0)) << x;
  }
}

// Rows long enough to be converted several pixels at a time: runs of colour
// under alpha 0, opaque and half-transparent pixels, and a tail.
TEST(CanvexaImage, LongRowsOfEachKindConvertAsSinglePixelsDo) {
  const int w = 27;
  auto pattern = [](int x, int y) -> TAlphaColor {
    const uint32_t c = uint32_t(x * 9 + y * 40) & 0xFF;
    switch ((x / 8 + y) % 3) {
    case 0: return 0x00000000u | c << 16 | 0x3400u | 0x12u; // colour under alpha 0
    case 1: return 0xFF000000u | c << 16 | 0x8000u | (255 - c);
    default: return 0x80FF8000u;
    }
  };
  CXBitmap b = New<TCXBitmap>(w, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, pattern(x, y));
  {
    CXGraphics g = New<TCXGraphics>(CXImage(b));
    g->FillRectangle(*New<TCXSolidBrush>(0xFF0000FFu), 0, 2, float(w), 1);
  }
  // Rows not drawn on keep every byte; the drawn one is the fill.
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(b->GetPixel(x, 0), pattern(x, 0)) << x;
    EXPECT_EQ(b->GetPixel(x, 1), pattern(x, 1)) << x;
    EXPECT_EQ(b->GetPixel(x, 2), 0xFF0000FFu) << x;
  }
  // Drawn onto opaque black: opaque pixels as they are, clear ones leave the
  // black, half-transparent ones half over it.
  CXBitmap src = New<TCXBitmap>(w, 2), dst = New<TCXBitmap>(w, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < w; ++x) src->SetPixel(x, y, pattern(x, y)), dst->SetPixel(x, y, 0xFF000000u);
  {
    CXGraphics g = New<TCXGraphics>(CXImage(dst));
    g->DrawImage(*CXImage(src), 0, 0);
  }
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < w; ++x) {
      const TAlphaColor p = pattern(x, y);
      EXPECT_EQ(dst->GetPixel(x, y), (p >> 24) == 0 ? 0xFF000000u : (p >> 24) == 255 ? p : 0xFF804000u)
          << x << ", " << y;
    }
}

TEST(CanvexaImage, EachFlushWritesBackWhatWasDrawnSinceTheLastOne) {
  CXBitmap b = New<TCXBitmap>(3, 3);
  b->SetPixel(0, 0, 0x00123456); // colour under alpha 0, never drawn on
  CXGraphics g = New<TCXGraphics>(CXImage(b));
  struct TStep {
    int Row;
    TAlphaColor Fill;
  };
  std::vector<TAlphaColor> expected(9, 0);
  expected[0] = 0x00123456;
  // A half-transparent fill of a transparent row gives exactly that fill; Row -1 draws nothing.
  for (const TStep& k : {TStep{1, Red}, TStep{2, 0x80FF8000}, TStep{-1, 0}, TStep{1, Green}, TStep{2, Blue}}) {
    if (k.Row >= 0) g->FillRectangle(*New<TCXSolidBrush>(k.Fill), 0, float(k.Row), 3, 1);
    g->Flush();
    for (int x = 0; k.Row >= 0 && x < 3; ++x) expected[size_t(k.Row * 3 + x)] = k.Fill;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(b->GetPixel(i % 3, i / 3), expected[size_t(i)]) << "pixel " << i;
  }
  // An opaque-format image keeps its alpha at 255 in the rows drawn.
  CXBitmap rgb = New<TCXBitmap>(2, 2, PixelFormat32bppRGB);
  {
    CXGraphics h = New<TCXGraphics>(CXImage(rgb));
    h->FillRectangle(*New<TCXSolidBrush>(0x40FF0000), 0, 1, 2, 1);
  }
  EXPECT_EQ(rgb->Scan0()[4 * 2 + 3], 255);
  EXPECT_EQ(rgb->Scan0()[3], 255);
}

TEST(CanvexaImage, AClearBitmapIsDrawnOnFromClearAndKeepsWhatReachesItOtherwise) {
  // A new bitmap is clear until its pixels are reached; each flush of a
  // session on it writes back what was drawn since the last, later sessions
  // start from what is there.
  struct TCase {
    const char* Name;
    std::function<void(TCXBitmap&)> Before; // what reaches the pixels before the session
    TAlphaColor Corner;                     // pixel (0, 0) afterwards, never drawn on
    bool Clear;
  };
  const TCase cases[] = {
      {"new", [](TCXBitmap&) {}, 0, true},
      {"a pixel set", [](TCXBitmap& B) { B.SetPixel(0, 0, 0x00123456); }, 0x00123456, false},
      {"written through Scan0", [](TCXBitmap& B) { std::memcpy(B.Scan0(), "\x10\x20\x30\x00", 4); }, 0x00302010,
       false},
      {"a clone of a new one", [](TCXBitmap& B) { B.Clone(); }, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CXBitmap b = New<TCXBitmap>(3, 3);
    c.Before(*b);
    EXPECT_EQ(b->IsClear(), c.Clear);
    EXPECT_EQ(b->Clone()->IsClear(), c.Clear);
    std::vector<TAlphaColor> expected(9, 0);
    expected[0] = c.Corner;
    {
      CXGraphics g = New<TCXGraphics>(CXImage(b));
      for (auto [row, fill] : {std::pair{1, Red}, std::pair{2, TAlphaColor(0x80FF8000)}, std::pair{-1, TAlphaColor(0)},
                               std::pair{1, Green}}) {
        if (row >= 0) g->FillRectangle(*New<TCXSolidBrush>(fill), 0, float(row), 3, 1);
        g->Flush();
        for (int x = 0; row >= 0 && x < 3; ++x) expected[size_t(row * 3 + x)] = fill;
        for (int i = 0; i < 9; ++i) EXPECT_EQ(b->GetPixel(i % 3, i / 3), expected[size_t(i)]) << "pixel " << i;
      }
      g->FillRectangle(*New<TCXSolidBrush>(Blue), 0, 2, 3, 1);
    }
    for (int x = 0; x < 3; ++x) expected[size_t(6 + x)] = Blue;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(b->GetPixel(i % 3, i / 3), expected[size_t(i)]) << "pixel " << i;
    EXPECT_FALSE(b->IsClear());
    {
      CXGraphics g = New<TCXGraphics>(CXImage(b));
      g->FillRectangle(*New<TCXSolidBrush>(Yellow), 1, 1, 1, 1);
    }
    expected[4] = Yellow;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(b->GetPixel(i % 3, i / 3), expected[size_t(i)]) << "pixel " << i;
  }
}

TEST(CanvexaImage, ACachedBitmapTakenFromItsSessionIsTheOneOfItsBitmap) {
  // Soft edges and translucent fills, on a clear bitmap and on one drawn on before.
  for (const bool clear : {true, false}) {
    SCOPED_TRACE(clear ? "clear" : "drawn on");
    CXBitmap b = New<TCXBitmap>(40, 30);
    if (!clear) b->SetPixel(5, 5, 0x80336699);
    CXCachedBitmap taken;
    {
      CXGraphics g = New<TCXGraphics>(CXImage(b));
      g->SetSmoothingMode(SmoothingModeAntiAlias);
      g->FillEllipse(*New<TCXSolidBrush>(0x9020A0F0), 3.3f, 2.7f, 30, 21);
      g->FillPolygon(*New<TCXSolidBrush>(0x40FF2000), std::vector<TPointF>{{0, 0}, {39, 7}, {12, 29}});
      taken = New<TCXCachedBitmap>(*g);
    }
    CXCachedBitmap made = New<TCXCachedBitmap>(*b);
    // The same drawing ended by handing the surface over, written back or not;
    // what is drawn after reaches neither the bitmap nor the cached one.
    auto detached = [&](bool AWriteBack, CXBitmap& ABitmap) {
      ABitmap = New<TCXBitmap>(40, 30);
      if (!clear) ABitmap->SetPixel(5, 5, 0x80336699);
      CXGraphics g = New<TCXGraphics>(CXImage(ABitmap));
      g->SetSmoothingMode(SmoothingModeAntiAlias);
      g->FillEllipse(*New<TCXSolidBrush>(0x9020A0F0), 3.3f, 2.7f, 30, 21);
      g->FillPolygon(*New<TCXSolidBrush>(0x40FF2000), std::vector<TPointF>{{0, 0}, {39, 7}, {12, 29}});
      CXCachedBitmap r = g->Detach(AWriteBack);
      g->Clear(Red);
      g->Flush();
      return r;
    };
    CXBitmap written, kept;
    const CXCachedBitmap handed = detached(true, written), unwritten = detached(false, kept);
    // On a clear bitmap: the same drawn on a surface of the session's own,
    // its straight pixels asked for afterwards.
    CXBitmap asked;
    if (clear) {
      CXGraphics g = New<TCXGraphics>(40, 30);
      g->SetSmoothingMode(SmoothingModeAntiAlias);
      g->FillEllipse(*New<TCXSolidBrush>(0x9020A0F0), 3.3f, 2.7f, 30, 21);
      g->FillPolygon(*New<TCXSolidBrush>(0x40FF2000), std::vector<TPointF>{{0, 0}, {39, 7}, {12, 29}});
      asked = g->Detach()->ToBitmap();
    }
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        ASSERT_EQ(written->GetPixel(x, y), b->GetPixel(x, y)) << x << "," << y;
        ASSERT_EQ(kept->GetPixel(x, y), x == 5 && y == 5 && !clear ? 0x80336699u : 0u) << x << "," << y;
        if (clear) {
          ASSERT_EQ(asked->GetPixel(x, y), b->GetPixel(x, y)) << x << "," << y;
        }
      }
    for (TAlphaColor back : {White, TAlphaColor(0)}) {
      CXBitmap other = Render(40, 30, back, [&](TCXGraphics& G) { G.DrawCachedBitmap(*made, 0, 0); });
      for (const CXCachedBitmap& c : {taken, handed, unwritten}) {
        CXBitmap one = Render(40, 30, back, [&](TCXGraphics& G) { G.DrawCachedBitmap(*c, 0, 0); });
        for (int32_t y = 0; y < 30; ++y)
          for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(one->GetPixel(x, y), other->GetPixel(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(CanvexaImage, SourceCopyReplacesWhatItCoversUntilTheStateIsRestored) {
  // Translucent red on white: copied in the left half, laid over in the right
  // once the state is restored.
  CXBitmap b = Render(40, 20, White, [&](TCXGraphics& G) {
    const TCXGraphicsState s = G.Save();
    G.SetCompositingMode(CompositingModeSourceCopy);
    G.FillRectangle(*New<TCXSolidBrush>(0x80FF0000), 0, 0, 20, 20);
    G.Restore(s);
    EXPECT_EQ(G.GetCompositingMode(), CompositingModeSourceOver);
    G.FillRectangle(*New<TCXSolidBrush>(0x80FF0000), 20, 0, 20, 20);
  });
  EXPECT_TRUE(ColorNear(b->GetPixel(10, 10), 0x80FF0000, 0));
  EXPECT_TRUE(ColorNear(b->GetPixel(30, 10), 0xFFFF7F7F, 1));
}

TEST(CanvexaImage, StraightAlphaImagesCompositeOverTheSurface) {
  // Source over: out = src * a + dst * (1 - a), per straight channel.
  const uint32_t px[3] = {0x80FF0000, 0xFF0000FF, 0x40000000};
  CXBitmap img = TCXBitmap::FromARGB(3, 1, px);
  CXBitmap b = Render(3, 1, White, [&](TCXGraphics& G) { G.DrawImage(*img, 0, 0); });
  EXPECT_TRUE(ColorNear(b->GetPixel(0, 0), KVMakeColor(255, 127, 127), 1));
  EXPECT_EQ(b->GetPixel(1, 0), Blue);
  EXPECT_TRUE(ColorNear(b->GetPixel(2, 0), KVMakeColor(191, 191, 191), 1));

  // Over a transparent surface the straight colour comes back unchanged.
  CXBitmap t = New<TCXBitmap>(3, 1);
  {
    CXGraphics g = New<TCXGraphics>(CXImage(t));
    g->DrawImage(*img, 0, 0);
  }
  EXPECT_TRUE(ColorNear(t->GetPixel(0, 0), 0x80FF0000, 1));
  EXPECT_TRUE(ColorNear(t->GetPixel(2, 0), 0x40000000, 1));

  CXBitmap half = Render(3, 1, White, [&](TCXGraphics& G) { G.DrawImageWithOpacity(*img, {0, 0, 3, 1}, 0.5f); });
  EXPECT_TRUE(ColorNear(half->GetPixel(1, 0), KVMakeColor(127, 127, 255), 1));
}

// A cached bitmap draws as DrawImage draws the bitmap, moved, turned and
// clipped alike, and keeps the pixels it was made from.
TEST(CanvexaImage, CachedBitmapsDrawAsTheirBitmapAndKeepItsPixels) {
  CXBitmap img = New<TCXBitmap>(12, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 12; ++x) img->SetPixel(x, y, KVMakeColor(uint8_t(40 + 17 * x), uint8_t(20 * y), 200, uint8_t(255 - 30 * y)));
  CXCachedBitmap cached = New<TCXCachedBitmap>(*img);
  img->SetPixel(0, 0, Red); // later changes do not reach it
  img->SetPixel(0, 0, KVMakeColor(40, 0, 200, 255));
  const struct {
    const char* Name;
    std::function<void(TCXGraphics&)> Place;
  } cases[] = {
      {"moved", [](TCXGraphics& G) { G.TranslateTransform(3, 5); }},
      {"turned", [](TCXGraphics& G) { G.TranslateTransform(10, 2), G.RotateTransform(30); }},
      {"clipped", [](TCXGraphics& G) { G.SetClip(TCXRectF{4, 4, 6, 3}), G.TranslateTransform(2, 3); }},
  };
  for (const auto& c : cases) {
    CXBitmap expected = Render(20, 16, White, [&](TCXGraphics& G) { c.Place(G), G.DrawImage(*img, 0, 0); });
    CXBitmap drawn = Render(20, 16, White, [&](TCXGraphics& G) { c.Place(G), G.DrawCachedBitmap(*cached, 0, 0); });
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 20; ++x)
        EXPECT_TRUE(ColorNear(drawn->GetPixel(x, y), expected->GetPixel(x, y), 2)) << c.Name << " " << x << "," << y;
  }
  img->SetPixel(5, 2, Red);
  CXBitmap kept = Render(12, 6, White, [&](TCXGraphics& G) { G.DrawCachedBitmap(*cached, 0, 0); });
  EXPECT_NE(kept->GetPixel(5, 2), Red);
}

// A bitmap with a clear edge (a soft shadow's picture) turned at many angles
// and places: drawn cached as drawn as an image, to within the level or two
// its clear edge may give.
TEST(CanvexaImage, ACachedBitmapWithAClearEdgeTurnsAsItsImage) {
  CXBitmap img = New<TCXBitmap>(40, 9);
  for (int32_t y = 1; y < 8; ++y)
    for (int32_t x = 1; x < 39; ++x) img->SetPixel(x, y, KVMakeColor(uint8_t(60 + 5 * x), uint8_t(30 * y), 90, uint8_t(255 - 20 * y)));
  CXCachedBitmap cached = New<TCXCachedBitmap>(*img);
  for (float angle : {1.f, 30.f, 45.f, 89.f, 135.f, 200.f, 271.f, 333.f})
    for (float dx : {0.f, 0.25f, 0.5f}) {
      auto place = [&](TCXGraphics& G) { G.TranslateTransform(32 + dx, 30 - dx), G.RotateTransform(angle); };
      CXBitmap expected = Render(64, 60, White, [&](TCXGraphics& G) { place(G), G.DrawImage(*img, -20, -4); });
      CXBitmap drawn = Render(64, 60, White, [&](TCXGraphics& G) { place(G), G.DrawCachedBitmap(*cached, -20, -4); });
      int32_t off = 0;
      for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 64; ++x)
          if (!ColorNear(drawn->GetPixel(x, y), expected->GetPixel(x, y), 3)) ++off;
      EXPECT_EQ(off, 0) << angle << " degrees, " << dx;
    }
}

TEST(CanvexaImage, DrawIntoRectanglesPointsAndThroughAColourMatrix) {
  const uint32_t px[4] = {Red, Green, Blue, White};
  CXBitmap img = TCXBitmap::FromARGB(2, 2, px);
  CXBitmap scaled = Render(8, 8, 0xFF000000, [&](TCXGraphics& G) {
    G.SetInterpolationMode(InterpolationModeNearestNeighbor);
    G.DrawImage(*img, TCXRectF{2, 2, 4, 4});
  });
  EXPECT_EQ(scaled->GetPixel(2, 2), Red);
  EXPECT_EQ(scaled->GetPixel(3, 3), Red);
  EXPECT_EQ(scaled->GetPixel(4, 2), Green);
  EXPECT_EQ(scaled->GetPixel(5, 5), White);
  EXPECT_EQ(scaled->GetPixel(1, 2), 0xFF000000u);
  EXPECT_EQ(scaled->GetPixel(6, 2), 0xFF000000u);

  // Upper-left, upper-right and lower-left corners: a mirror image.
  const TPointF mirror[3] = {{2, 0}, {0, 0}, {2, 2}};
  CXBitmap m = Render(2, 2, 0xFF000000, [&](TCXGraphics& G) { G.DrawImage(*img, mirror); });
  EXPECT_EQ(m->GetPixel(0, 0), Green);
  EXPECT_EQ(m->GetPixel(1, 1), Blue);

  // Red and blue swapped, alpha halved.
  const TCXGraphics::TColorMatrix swap = {
      {0, 0, 1, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0.5f, 0}, {0, 0, 0, 0, 0}};
  CXBitmap c = Render(2, 2, White, [&](TCXGraphics& G) { G.DrawImage(*img, {0, 0, 2, 2}, {0, 0, 2, 2}, &swap); });
  EXPECT_TRUE(ColorNear(c->GetPixel(0, 0), KVMakeColor(127, 127, 255), 1));
  EXPECT_TRUE(ColorNear(c->GetPixel(0, 1), KVMakeColor(255, 127, 127), 1));
}

// A destination of no finite place or size, or three points on one line,
// draws nothing, and a source rectangle of no finite place is refused as an
// empty one is: the surface goes on drawing. Cairo took the matrix of either
// into its error state, and nothing drawn after reached the surface.
TEST(CanvexaImage, DestinationsThatCoverNothingLeaveTheSurfaceDrawing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  CXBitmap img = New<TCXBitmap>(2, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) img->SetPixel(x, y, Blue);
  const TPointF line[3] = {{1, 1}, {9, 9}, {5, 5}}, lost[3] = {{nan, 1}, {9, 1}, {1, 9}};
  struct Case {
    const char* Name;
    std::function<void(TCXGraphics&)> Draw;
    bool Raises;
  } cases[] = {
      {"nan place", [&](TCXGraphics& G) { G.DrawImage(*img, TCXRectF{nan, 0, 10, 10}); }, false},
      {"infinite size", [&](TCXGraphics& G) { G.DrawImageWithOpacity(*img, TCXRectF{0, 0, inf, 10}, 0.5f); }, false},
      {"points on a line", [&](TCXGraphics& G) { G.DrawImage(*img, line); }, false},
      {"nan point", [&](TCXGraphics& G) { G.DrawImage(*img, lost); }, false},
      {"nan source", [&](TCXGraphics& G) { G.DrawImage(*img, TCXRectF{0, 0, 10, 10}, {nan, 0, 1, 1}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CXBitmap b = Render(20, 20, White, [&](TCXGraphics& G) {
      if (c.Raises) EXPECT_THROW(c.Draw(G), ECXException);
      else c.Draw(G);
      G.FillRectangle(*New<TCXSolidBrush>(Red), 12, 12, 4, 4);
    });
    EXPECT_EQ(b->GetPixel(5, 5), White);
    EXPECT_EQ(b->GetPixel(14, 14), Red);
  }
}

// A bitmap of 32768 pixels a side is one more than Cairo's images hold:
// drawing it, on it or through a brush of it is refused, and the surface
// drawn on keeps drawing. Cairo's surface for it failed, and its missing
// pixels were read as if they were there.
TEST(CanvexaImage, ABitmapWiderThanCairosImagesIsRefusedWhereItWouldBeDrawn) {
  CXBitmap wide = New<TCXBitmap>(32768, 1);
  CXBitmap half = New<TCXBitmap>(16384, 1); // its flipped tile is 32768 wide
  EXPECT_THROW(New<TCXGraphics>(CXImage(wide)), ECXException);
  EXPECT_THROW(New<TCXCachedBitmap>(*wide), ECXException);
  const TPointF corners[3] = {{0, 0}, {10, 0}, {0, 10}};
  struct Case {
    const char* Name;
    std::function<void(TCXGraphics&)> Draw;
  } cases[] = {
      {"image", [&](TCXGraphics& G) { G.DrawImage(*wide, 0.0f, 0.0f); }},
      {"image on points", [&](TCXGraphics& G) { G.DrawImage(*wide, corners); }},
      {"texture", [&](TCXGraphics& G) { G.FillRectangle(*New<TCXTextureBrush>(CXImage(wide)), 0, 0, 10, 10); }},
      {"flipped texture",
       [&](TCXGraphics& G) {
         G.FillRectangle(*New<TCXTextureBrush>(CXImage(half), WrapModeTileFlipX), 0, 0, 10, 10);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CXBitmap b = Render(20, 20, White, [&](TCXGraphics& G) {
      EXPECT_THROW(c.Draw(G), ECXException);
      G.FillRectangle(*New<TCXSolidBrush>(Red), 12, 12, 4, 4);
    });
    EXPECT_EQ(b->GetPixel(14, 14), Red);
  }
}

TEST(CanvexaImage, EncodersByNameAndMimeType) {
  CXBitmap b = New<TCXBitmap>(8, 6);
  {
    CXGraphics g = New<TCXGraphics>(CXImage(b));
    g->Clear(0xFF3366CC);
  }
  struct Case {
    String Format;
    std::vector<uint8_t> Magic;
    int Tolerance;
  };
  const Case cases[] = {
      {"", {'B', 'M'}, 0},           {"bmp", {'B', 'M'}, 0},         {"image/bmp", {'B', 'M'}, 0},
      {"png", {0x89, 'P', 'N'}, 0},  {"image/png", {0x89, 'P'}, 0},  {"jpg", {0xFF, 0xD8}, 4},
      {"JPEG", {0xFF, 0xD8}, 4},     {"image/jpeg", {0xFF, 0xD8}, 4}, {"gif", {'G', 'I', 'F'}, 0},
      {"image/gif", {'G', 'I', 'F'}, 0}, {"tiff", {'I', 'I', 42}, 0},   {"tif", {'I', 'I', 42}, 0},
      {"image/tiff", {'I', 'I', 42}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    const std::vector<uint8_t> bytes = b->SaveToBytes(c.Format);
    ASSERT_GE(bytes.size(), c.Magic.size());
    EXPECT_TRUE(std::equal(c.Magic.begin(), c.Magic.end(), bytes.begin()));
    CXImage back = TCXImage::FromBytes(bytes);
    EXPECT_EQ(back->GetWidth(), 8);
    EXPECT_EQ(back->GetHeight(), 6);
    EXPECT_TRUE(ColorNear(back->GetPixel(7, 5), 0xFF3366CC, c.Tolerance));
  }
  EXPECT_THROW(b->SaveToBytes("image/x-unknown"), ECXException);
  bool pngListed = false;
  for (const TCXImageCodecInfo& e : TCXImage::GetImageEncoders()) pngListed |= e.MimeType == "image/png";
  EXPECT_TRUE(pngListed);

  // Files and streams.
  const String name = "canvexa_encoder_test-" + std::to_string(::getpid()) + ".png";
  const String file = (std::filesystem::temp_directory_path() / name).string();
  b->Save(file, "image/png");
  EXPECT_EQ(TCXImage::FromFile(file)->GetPixel(0, 0), 0xFF3366CCu);
  std::filesystem::remove(file);
  TMemoryStream stream;
  b->Save(stream, "bmp");
  stream.SetPosition(0);
  EXPECT_EQ(TCXImage::FromStream(stream)->GetPixel(3, 3), 0xFF3366CCu);
}

// A save that fails (past the file-size limit, a full disk's stand-in)
// raises and leaves the file that was there whole: the file was cut first,
// and a small image's write failed only when its buffer was flushed at the
// close, which went unnoticed, so the save answered success over a cut file.
TEST(CanvexaImage, ASaveThatFailsRaisesAndLeavesTheOldFileWhole) {
  CXBitmap b = New<TCXBitmap>(8, 6);
  const String file =
      (std::filesystem::temp_directory_path() / ("canvexa_full_test-" + std::to_string(::getpid()) + ".png")).string();
  const std::string old(300, 'Z');
  { std::ofstream(file, std::ios::binary) << old; }
  {
    const TFileSizeLimit limit(40); // less than the first bytes of the picture
    EXPECT_THROW(b->Save(file, "png"), ECXException);
  }
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), old);
  std::filesystem::remove(file);
}

TEST(CanvexaImage, DamagedOrHugeFilesAreRefusedBeforeAllocating) {
  CXBitmap b = New<TCXBitmap>(4, 4);
  std::vector<uint8_t> bmp = b->SaveToBytes("bmp");
  std::vector<uint8_t> png = b->SaveToBytes("png");
  std::vector<uint8_t> jpg = b->SaveToBytes("jpg");

  std::vector<uint8_t> huge = bmp; // claims 100000 x 100000 pixels
  const uint32_t side = 100000;
  std::memcpy(&huge[18], &side, 4);
  std::memcpy(&huge[22], &side, 4);
  std::vector<uint8_t> truncated(bmp.begin(), bmp.end() - 10);
  std::vector<uint8_t> shortPng(png.begin(), png.begin() + png.size() / 2);
  std::vector<uint8_t> shortJpg(jpg.begin(), jpg.begin() + 20);
  const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5};
  for (const auto& bytes : {huge, truncated, shortPng, shortJpg, garbage, std::vector<uint8_t>{}})
    EXPECT_THROW(TCXImage::FromBytes(bytes), ECXException);
  EXPECT_THROW(New<TCXBitmap>(0, 5), ECXException);
  EXPECT_THROW(New<TCXBitmap>(40000, 40000), ECXException);
  EXPECT_THROW(TCXImage::FromFile("/nonexistent/canvexa.png"), ECXException);
  EXPECT_THROW(b->GetPixel(4, 0), ECXException);
}

// The bytes a decode asks for are added up, and a decode that asks for more
// than a bound stops the test at once (rather than letting it touch
// gigabytes): under ASan the allocator reports every allocation, elsewhere
// this program's operator new does (the decoders' pixels are vectors).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace {

std::atomic<bool> gCounting{false};
std::atomic<size_t> gAllocated{0};
constexpr size_t AllocationBound = size_t(600) << 20; // the decoder's cap (512 MB) and some

void CountAllocation(const volatile void*, size_t ASize) {
  if (!gCounting.load(std::memory_order_relaxed)) return;
  if (gAllocated.fetch_add(ASize, std::memory_order_relaxed) + ASize > AllocationBound) {
    static const char message[] = "image decoding allocated more than its bound\n";
    (void)!write(2, message, sizeof message - 1);
    std::abort();
  }
}
void IgnoreFree(const volatile void*) {}

// What decoding ABytes raises (empty when it decodes), with the allocations counted.
String DecodeError(const std::vector<uint8_t>& ABytes) {
  static const bool hooked =
      __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
  (void)hooked;
  gAllocated = 0;
  gCounting = true;
  String error;
  try {
    TCXImage::FromBytes(ABytes);
  } catch (const ECXException& e) {
    error = e.Message();
  }
  gCounting = false;
  return error;
}

std::vector<uint8_t> ReadFixture(const char* AName) {
  std::ifstream in(std::filesystem::path(CANVEXA_FIXTURES) / AName, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A JPEG's frame header with another size.
std::vector<uint8_t> WithSize(std::vector<uint8_t> AJpeg, uint16_t AWidth, uint16_t AHeight) {
  for (size_t i = 0; i + 9 < AJpeg.size(); ++i)
    if (AJpeg[i] == 0xFF && (AJpeg[i + 1] == 0xC0 || AJpeg[i + 1] == 0xC2)) {
      AJpeg[i + 5] = uint8_t(AHeight >> 8);
      AJpeg[i + 6] = uint8_t(AHeight);
      AJpeg[i + 7] = uint8_t(AWidth >> 8);
      AJpeg[i + 8] = uint8_t(AWidth);
      return AJpeg;
    }
  ADD_FAILURE() << "no frame header";
  return AJpeg;
}

// A GIF of two colours (black, white) on a screen of AScreenWidth x
// AScreenHeight whose image is AWidth x AHeight at ALeft, ATop, its data cut
// after two bytes, or (AWhole) the two pixels of a 2 x 1 image.
std::vector<uint8_t> GifOnScreen(uint16_t AScreenWidth, uint16_t AScreenHeight, uint16_t ALeft, uint16_t ATop,
                                 uint16_t AWidth, uint16_t AHeight, bool AWhole) {
  const auto lo = [](uint16_t v) { return uint8_t(v); };
  const auto hi = [](uint16_t v) { return uint8_t(v >> 8); };
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', lo(AScreenWidth), hi(AScreenWidth), lo(AScreenHeight),
                              hi(AScreenHeight), 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, lo(ALeft), hi(ALeft),
                              lo(ATop), hi(ATop), lo(AWidth), hi(AWidth), lo(AHeight), hi(AHeight), 0, 2};
  // Codes of 3 bits: clear (4), 0, 1, end (5), low bits first.
  const std::vector<uint8_t> whole = {2, 0x44, 0x0A, 0, ';'};
  const std::vector<uint8_t> cut = {2, 0x44, 0x0A};
  const std::vector<uint8_t>& data = AWhole ? whole : cut;
  gif.insert(gif.end(), data.begin(), data.end());
  return gif;
}

// The same with the screen and the image both AWidth x AHeight.
std::vector<uint8_t> HugeGif(uint16_t AWidth, uint16_t AHeight, bool AWhole = false) {
  return GifOnScreen(AWidth, AHeight, 0, 0, AWidth, AHeight, AWhole);
}

// A grey TIFF of AWidth x AHeight in one strip, or (ATiled) one tile of that
// size, compressed by scheme ACompression (1 for none), whose byte count is
// ACount, followed by AData bytes of pixels.
std::vector<uint8_t> GreyTiff(uint32_t AWidth, uint32_t AHeight, uint32_t ACount, size_t AData,
                              uint32_t ACompression = 1, bool ATiled = false) {
  const uint16_t count = ATiled ? 10 : 9;
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, uint8_t(count), 0};
  const auto put = [&](uint32_t AValue, int ABytes) {
    for (int i = 0; i < ABytes; ++i) tiff.push_back(uint8_t(AValue >> (8 * i)));
  };
  const uint32_t dataAt = 10 + count * 12 + 4;
  std::vector<std::array<uint32_t, 3>> entries = {
      {256, 4, AWidth}, {257, 4, AHeight}, {258, 3, 8}, {259, 3, ACompression}, {262, 3, 1}};
  if (ATiled)
    entries.insert(entries.end(), {{277, 3, 1}, {322, 4, AWidth}, {323, 4, AHeight}, {324, 4, dataAt}, {325, 4, ACount}});
  else
    entries.insert(entries.end(), {{273, 4, dataAt}, {277, 3, 1}, {278, 4, AHeight}, {279, 4, ACount}});
  for (const auto& e : entries) { // tag, type (3 short, 4 long), one value
    put(e[0], 2);
    put(e[1], 2);
    put(1, 4);
    put(e[2], 4);
  }
  put(0, 4); // no next directory
  tiff.resize(tiff.size() + AData, 0x80);
  return tiff;
}

} // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(size_t ASize) {
  CountAllocation(nullptr, ASize);
  if (void* p = std::malloc(ASize ? ASize : 1)) return p;
  throw std::bad_alloc();
}
#endif

// A small file that declares a huge image is refused before the decoder sizes
// its buffers by it; the decoder's own memory is capped; an image whose data
// ends early is refused rather than filled with grey.
TEST(CanvexaImage, DecodersRefuseHugeOrTruncatedImagesWithoutAllocatingForThem) {
  const std::vector<uint8_t> huge = ReadFixture("huge-progressive.jpg"); // 65000 x 65000, 587 bytes
  ASSERT_EQ(huge.size(), 587u);
  CXBitmap b = New<TCXBitmap>(64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) b->SetPixel(x, y, KVMakeColor(255, uint8_t(x * 4), uint8_t(y * 4), 90));
  const std::vector<uint8_t> jpg = b->SaveToBytes("jpg");
  const std::vector<uint8_t> png = b->SaveToBytes("png");
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Error;
  } cases[] = {
      {"65000 x 65000 progressive JPEG", huge, "Out of memory"},
      {"65000 x 8 JPEG", WithSize(jpg, 65000, 8), "Out of memory"},
      // Within the image bounds, but its coefficients alone would take 768 MB.
      {"16000 x 16000 progressive JPEG", WithSize(huge, 16000, 16000), "Out of memory"},
      {"JPEG cut in its data", std::vector<uint8_t>(jpg.begin(), jpg.end() - jpg.size() / 4), "Truncated JPEG image"},
      // Found by fuzzing: 223 bytes declaring 16136 x 9536 pixels, cut in the first row.
      {"large JPEG cut in its first row", ReadFixture("cut-large.jpg"), "Truncated JPEG image"},
      // Also found by fuzzing: 16392 x 9472 pixels whose data segment ends at once.
      {"large JPEG with a short data segment", ReadFixture("short-segment-large.jpg"), "Truncated JPEG image"},
      {"JPEG without its end marker", std::vector<uint8_t>(jpg.begin(), jpg.end() - 2), "Truncated JPEG image"},
      {"PNG cut in its data", std::vector<uint8_t>(png.begin(), png.end() - 40), "Invalid PNG image"},
      // Its rows alone would take 1 GB: a few hundred bytes cannot hold them.
      {"16384 x 16384 PNG cut in its data", PngDeclaring(png, 16384, 16384), "Invalid PNG image"},
      {"16384 x 16384 GIF cut in its data", HugeGif(16384, 16384), "Invalid GIF image"},
      {"whole 2 x 1 GIF", HugeGif(2, 1, true), ""},
      // A few bytes declaring a gigabyte of clear screen round two pixels.
      {"2 x 1 GIF on a 16384 x 16384 screen", GifOnScreen(16384, 16384, 5, 7, 2, 1, true), ""},
      {"16384 x 16384 TIFF cut in its strip", GreyTiff(16384, 16384, 16384 * 16384, 64), "Invalid TIFF image: the file ends before its pixels"},
      {"16384 x 16384 TIFF with a short strip", GreyTiff(16384, 16384, 64, 64), "Invalid TIFF image: the file ends before its pixels"},
      {"whole 2 x 1 TIFF", GreyTiff(2, 1, 2, 2), ""},
      // A few bytes of LZW, Deflate or PackBits cannot hold 256 MB of rows,
      // however well compressed.
      {"16384 x 16384 LZW TIFF with a 3-byte strip", GreyTiff(16384, 16384, 3, 3, 5), "Invalid TIFF image: the file ends before its pixels"},
      {"16384 x 16384 Deflate TIFF with a short strip", GreyTiff(16384, 16384, 64, 64, 8), "Invalid TIFF image: the file ends before its pixels"},
      {"16384 x 16384 Adobe Deflate TIFF with a short strip", GreyTiff(16384, 16384, 64, 64, 32946), "Invalid TIFF image: the file ends before its pixels"},
      {"16384 x 16384 PackBits TIFF with a short strip", GreyTiff(16384, 16384, 64, 64, 32773), "Invalid TIFF image: the file ends before its pixels"},
      // Found by fuzzing: a scheme without a codec, whose pixels never decode.
      {"16384 x 16384 TIFF of an unknown compression", GreyTiff(16384, 16384, 64, 64, 773), "Invalid TIFF image: unsupported compression"},
      {"whole JPEG", jpg, ""},
      {"whole PNG", png, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeError(c.Bytes), c.Error) << c.Name;
  // Schemes whose best ratio bounds nothing (JPEG, LZMA, ZSTD, fax) decode
  // their rows before the picture is made: a short strip is refused.
  for (const uint32_t compression : {7u, 34925u, 50000u, 4u, 3u, 2u}) {
    SCOPED_TRACE(compression);
    for (const bool tiled : {false, true}) {
      const String error = DecodeError(GreyTiff(16384, 16384, 64, 64, compression, tiled));
      EXPECT_EQ(error.rfind("Invalid TIFF image: ", 0), 0u) << error << (tiled ? " (tiled)" : "");
    }
  }
  // A black picture as ImageMagick writes it comes near deflate's best ratio
  // (1032:1), the least a PNG may hold for its rows: it still reads.
  const std::filesystem::path black =
      std::filesystem::temp_directory_path() / ("kv-black-" + std::to_string(getpid()) + ".png");
  const String command = "convert -size 4096x4096 xc:black PNG24:'" + black.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(black, std::ios::binary);
  const std::vector<uint8_t> blackPng((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(black);
  EXPECT_LT(blackPng.size() * 1000, size_t(4096) * (1 + 4096 * 3)) << "not near the ratio";
  EXPECT_EQ(DecodeError(blackPng), "");
  // So do black grey TIFFs in each compression whose best ratio bounds the
  // rows a file holds (PackBits at its best ratio of 64).
  for (const char* compression : {"LZW", "Zip", "RLE", "Zstd", "LZMA", "JPEG", "Group4"}) {
    SCOPED_TRACE(compression);
    const std::filesystem::path tiff =
        std::filesystem::temp_directory_path() / ("kv-black-" + std::to_string(getpid()) + ".tif");
    const String make = String("convert -size 2048x2048 xc:black -type Grayscale -depth 8 -define tiff:rows-per-strip=2048 "
                               "-compress ") + compression + " TIFF:'" + tiff.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    std::ifstream file(tiff, std::ios::binary);
    const std::vector<uint8_t> blackTiff((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(tiff);
    EXPECT_LT(blackTiff.size() * 50, size_t(2048) * 2048) << "not near the ratio";
    EXPECT_EQ(DecodeError(blackTiff), "");
  }
}

// Colour-table BMPs (icons are 16-colour files) written by ImageMagick at 1, 4
// and 8 bits, an odd width so rows carry padding and part-filled bytes: each
// reads as the same pixels as ImageMagick's PNG of the same picture. A colour
// table that does not fit before the pixels is refused.
TEST(CanvexaImage, ColourTableBitmapsReadAsImageMagickWritesThem) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv-bmp-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct TCase {
    const char* Name;
    const char* Colours; // ImageMagick picks the depth from the colours used
    int Bits;
  };
  for (const TCase& c : {TCase{"two", "black white", 1}, TCase{"sixteen", "16", 4}, TCase{"many", "200", 8}}) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path bmp = dir / (String(c.Name) + ".bmp"), png = dir / (String(c.Name) + ".png");
    const String draw = c.Bits == 1 ? "-size 13x5 pattern:checkerboard -monochrome"
                                    : String("-size 13x5 plasma:fractal -seed 7 -colors ") + c.Colours;
    const String command = "convert " + draw + " -compress None -type Palette BMP3:'" + bmp.string() +
                           "' && convert '" + bmp.string() + "' PNG32:'" + png.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(bmp, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ(bytes[28], c.Bits) << "ImageMagick wrote another depth";
    CXImage ours = TCXImage::FromBytes(bytes), theirs = TCXImage::FromFile(png.string());
    ASSERT_EQ(ours->GetWidth(), 13);
    ASSERT_EQ(ours->GetHeight(), 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(ours->GetPixel(x, y), theirs->GetPixel(x, y)) << x << "," << y;
    std::vector<uint8_t> badTable = bytes; // claims a table reaching past the pixels' start
    const uint32_t headerSize = 0x7FFFFFF0;
    std::memcpy(&badTable[14], &headerSize, 4);
    EXPECT_THROW(TCXImage::FromBytes(badTable), ECXException);
  }
  std::filesystem::remove_all(dir);
}

// 16-bit BMPs (5-5-5 and 5-6-5 masks, as ImageMagick writes them) read as
// ImageMagick reads them, each channel within one step of its 8-bit
// expansion; a file too short for its masks is refused.
TEST(CanvexaImage, SixteenBitBitmapsReadAsImageMagickReadsThem) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv-bmp16-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const char* subtype : {"RGB555", "RGB565"}) {
    SCOPED_TRACE(subtype);
    const std::filesystem::path bmp = dir / (String(subtype) + ".bmp"), png = dir / (String(subtype) + ".png");
    const String command = "convert -size 13x5 plasma:fractal -seed 7 -define bmp:subtype=" + String(subtype) +
                           " BMP:'" + bmp.string() + "' && convert '" + bmp.string() + "' PNG32:'" + png.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(bmp, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 66u);
    ASSERT_EQ(bytes[28], 16) << "ImageMagick wrote another depth";
    CXImage ours = TCXImage::FromBytes(bytes), theirs = TCXImage::FromFile(png.string());
    ASSERT_EQ(ours->GetWidth(), 13);
    ASSERT_EQ(ours->GetHeight(), 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x)
        for (int shift : {0, 8, 16, 24}) {
          const int a = int((ours->GetPixel(x, y) >> shift) & 0xFF), b = int((theirs->GetPixel(x, y) >> shift) & 0xFF);
          ASSERT_LE(std::abs(a - b), 1) << x << "," << y << " channel at bit " << shift;
        }
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 60);
    EXPECT_THROW(TCXImage::FromBytes(cut), ECXException);
  }
  std::filesystem::remove_all(dir);
}

// GIF and TIFF files as ImageMagick writes them read as ImageMagick reads them
// (its PNG of the same file); ours read back in ImageMagick as the format
// written, with the same pixels; damaged and oversized ones are refused.
TEST(CanvexaImage, GifAndTiffReadAndWriteAsImageMagickDoes) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv-giftiff-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto bytesOf = [](const std::filesystem::path& AFile) {
    std::ifstream in(AFile, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto run = [](const String& ACommand) {
    FILE* p = popen(ACommand.c_str(), "r");
    String out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return out;
  };
  struct TCase {
    const char* Name;
    const char* Draw;
    const char* Format; // ImageMagick's coder of the file
  };
  const TCase cases[] = {
      {"plasma.gif", "-size 21x9 plasma:fractal -seed 3 -colors 64", "GIF"},
      {"clear.gif", "-size 12x7 xc:none -fill red -draw 'rectangle 2,1 8,4'", "GIF"},
      {"interlaced.gif", "-size 17x11 gradient:red-blue -colors 32 -interlace GIF", "GIF"},
      {"rgb.tiff", "-size 19x8 plasma:fractal -seed 5 -compress LZW", "TIFF"},
      {"alpha.tiff", "-size 9x6 xc:'rgba(0,128,255,0.5)' -compress None", "TIFF"},
      {"gray.tiff", "-size 10x4 gradient: -colorspace Gray -depth 8", "TIFF"},
      {"msb.tiff", "-size 6x5 xc:orange -endian MSB", "TIFF"},
      {"zstd.tiff", "-size 19x8 plasma:fractal -seed 5 -compress Zstd", "TIFF"},
      {"lzma.tiff", "-size 19x8 plasma:fractal -seed 5 -compress LZMA", "TIFF"},
      {"jpeg.tiff", "-size 19x8 plasma:fractal -seed 5 -compress JPEG", "TIFF"},
      {"fax.tiff", "-size 21x9 pattern:checkerboard -monochrome -compress Group4", "TIFF"},
      {"tiled-zstd.tiff", "-size 37x23 plasma:fractal -seed 5 -define tiff:tile-geometry=16x16 -compress Zstd", "TIFF"},
      {"cmyk.tiff", "-size 19x8 plasma:fractal -seed 5 -colorspace CMYK -depth 8", "TIFF"},
      {"rgba16.tiff", "-size 19x8 plasma:fractal -seed 5 -alpha set -channel A -fx 0.4 +channel -depth 16", "TIFF"},
      {"frames.gif", "-delay 5 -size 9x7 xc:red xc:lime xc:blue xc:yellow xc:white -loop 0", "GIF"},
      {"pages.tiff", "-size 7x5 xc:red -size 7x5 xc:blue -compress Zip", "TIFF"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path file = dir / c.Name, png = dir / (String(c.Name) + ".png");
    const String command = "convert " + String(c.Draw) + " '" + file.string() + "' && convert '" + file.string() +
                           "[0]' PNG32:'" + png.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    CXImage ours = TCXImage::FromBytes(bytesOf(file)), theirs = TCXImage::FromFile(png.string());
    ASSERT_EQ(ours->GetWidth(), theirs->GetWidth());
    ASSERT_EQ(ours->GetHeight(), theirs->GetHeight());
    for (int y = 0; y < ours->GetHeight(); ++y)
      for (int x = 0; x < ours->GetWidth(); ++x) {
        const TAlphaColor a = ours->GetPixel(x, y), b = theirs->GetPixel(x, y);
        if (KVGetAlpha(a) == 0 && KVGetAlpha(b) == 0) continue;
        ASSERT_TRUE(ColorNear(a, b, 2)) << x << "," << y << std::hex << " " << a << " " << b;
      }
    // Written by us, read by ImageMagick.
    const String format = String(c.Format) == "GIF" ? "gif" : "tiff";
    const std::filesystem::path back = dir / ("back." + format);
    ours->Save(back.string(), format);
    EXPECT_EQ(run("identify -format '%m %w %h' '" + back.string() + "'"),
              String(c.Format) + " " + std::to_string(ours->GetWidth()) + " " + std::to_string(ours->GetHeight()));
    const std::filesystem::path backPng = dir / "back.png";
    ASSERT_EQ(std::system(("convert '" + back.string() + "' PNG32:'" + backPng.string() + "'").c_str()), 0);
    CXImage again = TCXImage::FromFile(backPng.string());
    for (int y = 0; y < ours->GetHeight(); ++y)
      for (int x = 0; x < ours->GetWidth(); ++x) {
        const TAlphaColor a = ours->GetPixel(x, y), b = again->GetPixel(x, y);
        if (format == "gif" && KVGetAlpha(a) < 128) {
          ASSERT_EQ(KVGetAlpha(b), 0) << x << "," << y;
          continue;
        }
        // GIF keeps at most 256 colours, TIFF every one.
        ASSERT_TRUE(ColorNear(format == "gif" ? (a | 0xFF000000) : a, b, format == "gif" ? 40 : 1))
            << x << "," << y << std::hex << " " << a << " " << b;
      }
    // Damaged: cut short after the header.
    std::vector<uint8_t> cut = bytesOf(file);
    cut.resize(std::min<size_t>(cut.size(), 40));
    EXPECT_THROW(TCXImage::FromBytes(cut), ECXException);
  }
  // More than 256 colours are reduced to a palette.
  CXImage many = TCXImage::Create(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) many->SetPixel(x, y, KVMakeColor(uint8_t(x * 4), uint8_t(y * 4), uint8_t(x ^ y)));
  const std::filesystem::path manyGif = dir / "many.gif";
  many->Save(manyGif.string(), "gif");
  EXPECT_EQ(run("identify -format '%m %w %h' '" + manyGif.string() + "'"), "GIF 64 64");
  // Declared sizes beyond the limits are refused before the pixels are read.
  std::vector<uint8_t> huge = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  EXPECT_THROW(TCXImage::FromBytes(huge), ECXException);
  std::filesystem::remove_all(dir);
}

// A GIF's picture is its logical screen, clear where its image does not reach
// (as ImageMagick flattens it on its page); a screen far larger than the
// file's data could fill is only declared, and the picture is the image
// alone (as ImageMagick reads the image itself).
TEST(CanvexaImage, AGifReadsOnItsScreenUnlessTheScreenIsFarBeyondItsData) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv-gifscreen-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Page;    // ImageMagick's image and page: width, height, page width, height, offsets
    const char* Convert; // how ImageMagick makes the picture we read
    int Width, Height;
  } cases[] = {
      {"offset.gif", GifOnScreen(8, 6, 3, 2, 2, 1, true), "2 1 8 6 +3 +2", "-background none -flatten", 8, 6},
      {"huge-screen.gif", GifOnScreen(16384, 16384, 5, 7, 2, 1, true), "2 1 16384 16384 +5 +7", "+repage", 2, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path gif = dir / c.Name, png = dir / (String(c.Name) + ".png");
    std::ofstream(gif, std::ios::binary).write(reinterpret_cast<const char*>(c.Bytes.data()), std::streamsize(c.Bytes.size()));
    FILE* p = popen(("identify -format '%w %h %W %H %X %Y' '" + gif.string() + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char page[128] = {};
    const size_t n = fread(page, 1, sizeof page - 1, p);
    pclose(p);
    EXPECT_EQ(String(page, n), c.Page);
    const String command = "convert '" + gif.string() + "[0]' " + c.Convert + " PNG32:'" + png.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    CXImage ours = TCXImage::FromFile(gif.string()), theirs = TCXImage::FromFile(png.string());
    ASSERT_EQ(ours->GetWidth(), c.Width);
    ASSERT_EQ(ours->GetHeight(), c.Height);
    ASSERT_EQ(theirs->GetWidth(), c.Width);
    ASSERT_EQ(theirs->GetHeight(), c.Height);
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) {
        const TAlphaColor a = ours->GetPixel(x, y), b = theirs->GetPixel(x, y);
        if (KVGetAlpha(a) == 0 && KVGetAlpha(b) == 0) continue;
        ASSERT_EQ(a, b) << x << "," << y << std::hex << " " << a << " " << b;
      }
  }
  // An image wholly off a huge screen leaves nothing to show.
  EXPECT_THROW(TCXImage::FromBytes(GifOnScreen(16384, 16384, 16384, 0, 2, 1, true)), ECXException);
  std::filesystem::remove_all(dir);
}

// PNGs and JPEGs of each colour type, depth and layout ImageMagick writes,
// CMYK JPEGs as print software makes them among them, read as ImageMagick
// reads them (its PNG of the same file), whatever the file is named.
TEST(CanvexaImage, PngsAndJpegsOfEachKindReadAsImageMagickReadsThem) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv-kinds-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const String picture = "-size 37x23 plasma:fractal -seed 9 ";
  struct TCase {
    const char* Name; // the extension is not always the format's
    const char* Convert;
  } cases[] = {
      {"rgb16.png", "-depth 16 PNG48:"},
      {"rgba16.png", "-alpha set -channel A -fx 0.5 +channel -depth 16 PNG64:"},
      {"gray16.png", "-colorspace Gray -depth 16 PNG:"},
      {"gray2.png", "-colorspace Gray -depth 2 PNG:"},
      {"bilevel.png", "-type Bilevel PNG:"},
      {"grayalpha.png", "-colorspace Gray -alpha set -channel A -fx 0.7 +channel PNG:"},
      {"palette.png", "-colors 16 PNG8:"},
      {"interlaced.png", "-interlace PNG PNG24:"},
      {"png-named.jpg", "PNG24:"},
      {"gray.jpg", "-colorspace Gray JPEG:"},
      {"progressive.jpg", "-interlace JPEG JPEG:"},
      {"full-chroma.jpg", "-sampling-factor 1x1 JPEG:"},
      {"cmyk.jpg", "-colorspace CMYK JPEG:"},
      {"jpeg-named.png", "JPEG:"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path file = dir / c.Name, png = dir / (String(c.Name) + ".png");
    const String command = "convert " + picture + c.Convert + "'" + file.string() + "' && convert '" + file.string() +
                           "' PNG32:'" + png.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    CXImage ours = TCXImage::FromFile(file.string()), theirs = TCXImage::FromFile(png.string());
    ASSERT_EQ(ours->GetWidth(), 37);
    ASSERT_EQ(ours->GetHeight(), 23);
    ASSERT_EQ(theirs->GetWidth(), 37);
    ASSERT_EQ(theirs->GetHeight(), 23);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x)
        ASSERT_TRUE(ColorNear(ours->GetPixel(x, y), theirs->GetPixel(x, y), 1))
            << x << "," << y << std::hex << " " << ours->GetPixel(x, y) << " " << theirs->GetPixel(x, y);
  }
  std::filesystem::remove_all(dir);
}

// A TIFF whose strip data is damaged so that it no longer decodes is refused,
// as ImageMagick refuses it, not shown with the rows it lacks.
TEST(CanvexaImage, ATiffWhosePixelsDoNotDecodeIsRefused) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv-badtiff-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path tiff = dir / "lzw.tif", damaged = dir / "damaged.tif";
  const String make = "convert -size 37x23 plasma:fractal -seed 9 -compress LZW '" + tiff.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  std::ifstream in(tiff, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 400u);
  EXPECT_NO_THROW(TCXImage::FromBytes(bytes));
  for (size_t i = 108; i < 308; i += 7) bytes[i] ^= 0x5A; // the strip follows the header
  std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const String theirs = "convert '" + damaged.string() + "' PNG32:'" + (dir / "damaged.png").string() + "' 2>/dev/null";
  EXPECT_NE(std::system(theirs.c_str()), 0) << "ImageMagick read the damaged file";
  try {
    TCXImage::FromBytes(bytes);
    ADD_FAILURE() << "the damaged file was read";
  } catch (const ECXException& e) {
    EXPECT_EQ(e.Message().rfind("Invalid TIFF image: ", 0), 0u) << e.Message();
  }
  std::filesystem::remove_all(dir);
}

// A file cut anywhere, in each format and several layouts, is refused or
// (cut only past its pixels) reads as the whole file does: never another
// picture, and never more memory than the decoders' bound.
TEST(CanvexaImage, AFileCutAnywhereIsRefusedOrReadsWhole) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv-cuts-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const String picture = "-size 37x23 plasma:fractal -seed 9 ";
  for (const char* kind : {"PNG24:a.png", "-interlace PNG -depth 16 PNG48:a.png", "-quality 90 a.jpg",
                           "-interlace JPEG a.jpg", "-colorspace CMYK a.jpg", "-colors 64 a.gif",
                           "-compress LZW a.tif", "-compress Zstd -define tiff:tile-geometry=16x16 a.tif",
                           "-compress JPEG a.tif", "BMP3:a.bmp"}) {
    SCOPED_TRACE(kind);
    const String spec = kind;
    const size_t colon = spec.rfind(' ') == String::npos ? 0 : spec.rfind(' ') + 1;
    const String options = spec.substr(0, colon), target = spec.substr(colon);
    const size_t prefix = target.find(':') == String::npos ? 0 : target.find(':') + 1;
    const std::filesystem::path file = dir / target.substr(prefix);
    const String command = "convert " + picture + options + target.substr(0, prefix) + "'" + file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const CXImage whole = TCXImage::FromBytes(bytes);
    for (size_t at = 0; at < bytes.size(); at += bytes.size() / 97 + 1) {
      const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(at));
      if (!DecodeError(cut).empty()) continue;
      const CXImage read = TCXImage::FromBytes(cut);
      ASSERT_EQ(read->GetWidth(), whole->GetWidth()) << "cut at " << at;
      ASSERT_EQ(read->GetHeight(), whole->GetHeight()) << "cut at " << at;
      for (int y = 0; y < read->GetHeight(); ++y)
        for (int x = 0; x < read->GetWidth(); ++x)
          ASSERT_EQ(read->GetPixel(x, y), whole->GetPixel(x, y)) << "cut at " << at << ": " << x << "," << y;
    }
  }
  std::filesystem::remove_all(dir);
}
