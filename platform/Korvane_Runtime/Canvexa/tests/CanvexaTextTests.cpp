// Text: GDI+'s measuring (padding of 1/6 em each side) through an injected
// measurer, alignment of drawn text, outlines as paths, one tolerant golden.
#include <functional>
#include <limits>
#include <thread>

#include "CanvexaTestSupport.h"
#include "System.SysUtils.h"

using namespace Korvane;
using namespace CanvexaTest;

namespace {

using namespace CanvexaTest::Colors;

// Replaces the measurer for one test: 10 px per character, 20 px high.
struct TFixedMeasurer {
  TCXTextMeasurer Previous = SetCXTextMeasurer(
      [](const TCXFont&, const String& AText) { return TCXSizeF{10.0f * float(AText.size()), 20.0f}; });
  ~TFixedMeasurer() { SetCXTextMeasurer(Previous); }
};

// Replaces the measurer for one test: 10 px per code point, 20 px high, each
// measurement counted in Measured.
struct TCodePointMeasurer {
  int Measured = 0;
  TCXTextMeasurer Previous = SetCXTextMeasurer([this](const TCXFont&, const String& AText) {
    ++Measured;
    float n = 0;
    for (char c : AText) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return TCXSizeF{10 * n, 20};
  });
  ~TCodePointMeasurer() { SetCXTextMeasurer(Previous); }
  TCodePointMeasurer() = default;
  TCodePointMeasurer(const TCodePointMeasurer&) = delete;
  TCodePointMeasurer& operator=(const TCodePointMeasurer&) = delete;
};

// The horizontal extent of the inked (non-white) pixels.
std::pair<int, int> InkColumns(const TCXImage& AImage) {
  int lo = AImage.GetWidth(), hi = -1;
  for (int y = 0; y < AImage.GetHeight(); ++y)
    for (int x = 0; x < AImage.GetWidth(); ++x)
      if (ColorDistance(AImage.GetPixel(x, y), White) > 100) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
  return {lo, hi};
}

} // namespace

TEST(CanvexaText, FontSizesInPointsArePixelsAt96Dpi) {
  EXPECT_FLOAT_EQ(New<TCXFont>("Arial", 12)->GetEmPixels(), 16.0f);
  EXPECT_FLOAT_EQ(New<TCXFont>("Arial", 12, FontStyleBold, UnitPixel)->GetEmPixels(), 12.0f);
  EXPECT_FLOAT_EQ(New<TCXFont>("Arial", 1, FontStyleRegular, UnitInch)->GetEmPixels(), 96.0f);
  EXPECT_THROW(New<TCXFont>("Arial", 0), ECXException);
  EXPECT_THROW(New<TCXFont>("", 10), ECXException);
}

// A font larger than FreeType sizes (a zoom or a size property run away) is
// drawn at the largest em it does: the surface, and the thread's later text
// in that family, keep drawing. FreeType's refusal left the surface in Cairo's
// error state; a size beyond Pango's range broke the family's later text.
TEST(CanvexaText, FontsTooLargeForFreeTypeLeaveLaterDrawingWhole) {
  TCodePointMeasurer measurer;
  const struct {
    float Size;
    TCXUnit Unit;
  } cases[] = {{1e5f, UnitPoint}, {70000, UnitPixel}, {1e30f, UnitPixel}, {3e38f, UnitInch}};
  auto blue = New<TCXSolidBrush>(Blue);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Size << " unit " << int(c.Unit));
    CXBitmap b = Render(60, 30, White, [&](TCXGraphics& G) {
      G.DrawString("Hi", *New<TCXFont>("Arial", c.Size, FontStyleRegular, c.Unit), TPointF{0, 0}, nullptr, *blue);
      G.DrawString("Hi", *New<TCXFont>("Arial", 16, FontStyleRegular, UnitPixel), TPointF{0, 0}, nullptr, *blue);
      G.FillRectangle(*blue, 50, 20, 5, 5);
    });
    EXPECT_EQ(b->GetPixel(52, 22), Blue);
    EXPECT_LT(InkColumns(*b).first, 20); // the small text's ink
    CXBitmap later = Render(60, 30, White, [&](TCXGraphics& G) {
      G.DrawString("Hi", *New<TCXFont>("Arial", 16, FontStyleRegular, UnitPixel), TPointF{0, 0}, nullptr, *blue);
    });
    EXPECT_LT(InkColumns(*later).first, 20);
  }
}

// Text placed at no finite point, or so far off that none of it reaches the
// surface, is not drawn; Cairo drew it at the origin, or wrapped back onto
// the surface.
TEST(CanvexaText, TextPlacedWhereCairoCannotReachIsNotDrawn) {
  TCodePointMeasurer measurer;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto font = New<TCXFont>("Arial", 16, FontStyleRegular, UnitPixel);
  auto blue = New<TCXSolidBrush>(Blue);
  struct Case {
    const char* Name;
    std::function<void(TCXGraphics&)> Draw;
  } cases[] = {
      {"nan origin", [&](TCXGraphics& G) { G.DrawString("Hi", *font, TPointF{nan, 0}, nullptr, *blue); }},
      {"nan box", [&](TCXGraphics& G) { G.DrawString("Hi", *font, TCXRectF{0, nan, 60, 30}, nullptr, *blue); }},
      {"shifted beyond reach",
       [&](TCXGraphics& G) {
         G.TranslateTransform(1e30f, 0);
         G.DrawString("Hi", *font, TPointF{0, 0}, nullptr, *blue);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CXBitmap b = Render(60, 30, White, c.Draw);
    EXPECT_EQ(InkColumns(*b).second, -1);
  }
}

// Text drawn under a zoom that takes its face past what FreeType sizes (a
// 16 px label on a control zoomed a hundred times; Pango sizes the face by the
// em times the matrix's area scale) draws the glyphs that show, as the same
// text's outline filled there, and leaves the surface drawing: the font
// failed, and the surface's later drawing was lost in Cairo's error state.
TEST(CanvexaText, TextZoomedPastWhatFreeTypeSizesDrawsItsGlyphsAndLeavesTheSurfaceDrawing) {
  TCodePointMeasurer measurer;
  auto blue = New<TCXSolidBrush>(Blue);
  const struct {
    float Scale, Rotation;
    TPointF At; // where the view's corner sits, as shares of the outline's box
    int32_t Style;
    float ScaleY = 0; // the vertical scale when it differs
  } cases[] = {{100, 0, {0, 0.5f}, FontStyleRegular},    // the left edge of the H
               {2048, 0, {0.02f, 0.5f}, FontStyleBold},  // within its stem
               {300, 30, {0, 0.5f}, FontStyleRegular},   // its edge, turned
               {100, 0, {0.5f, 0.98f}, FontStyleUnderline}, // the underline's lower edge
               // Stretched along one axis (FreeType sizes a face by each axis's scale; Pango took
               // the em times the vertical scale, by the matrix, again): the area is no measure.
               {1, 0, {0, 0.5f}, FontStyleRegular, 65},
               {10, 0, {0, 0.5f}, FontStyleRegular, 200},
               {65, 90, {0, 0.5f}, FontStyleRegular, 1},
               {1000, 0, {0.02f, 0.5f}, FontStyleRegular, 63},
               {4100, 0, {0.02f, 0.5f}, FontStyleRegular, 1},
               {5000, 0, {0.02f, 0.5f}, FontStyleRegular, 0.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.Scale << " by " << c.ScaleY << " rotation " << c.Rotation);
    TCXGraphicsPath outline(FillModeWinding);
    outline.AddString("Hi", "Arial", c.Style, 16, TPointF{2, 3});
    const TCXRectF box = outline.GetBounds();
    const TPointF at{box.X + c.At.X * box.Width - 0.2f, box.Y + c.At.Y * box.Height - 0.2f};
    const auto draw = [&](bool AAsOutline) {
      return Render(80, 60, White, [&](TCXGraphics& G) {
        G.SetSmoothingMode(SmoothingModeAntiAlias);
        G.SetPixelOffsetMode(PixelOffsetModeHalf); // fills on the world grid, where text sits
        G.ScaleTransform(c.Scale, c.ScaleY > 0 ? c.ScaleY : c.Scale);
        G.RotateTransform(c.Rotation);
        G.TranslateTransform(-at.X, -at.Y);
        if (AAsOutline) {
          G.FillPath(*blue, outline);
        } else {
          G.DrawString("Hi", *New<TCXFont>("Arial", 16, c.Style, UnitPixel), TPointF{2, 3}, nullptr, *blue);
        }
        G.ResetTransform();
        G.FillRectangle(*blue, 70, 50, 5, 5);
      });
    };
    const CXBitmap a = draw(false), b = draw(true);
    EXPECT_EQ(a->GetPixel(72, 52), Blue) << "drawing after the text";
    int32_t differ = 0, inked = 0;
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 68; ++x) {
        differ += ColorDistance(a->GetPixel(x, y), b->GetPixel(x, y)) > 8;
        inked += b->GetPixel(x, y) != White;
      }
    EXPECT_GT(inked, 100) << "a glyph shows";
    EXPECT_EQ(differ, 0);
  }
}

TEST(CanvexaText, MeasureStringAddsOneSixthEmEachSide) {
  TFixedMeasurer fixed;
  CXBitmap b = New<TCXBitmap>(10, 10);
  CXGraphics g = New<TCXGraphics>(CXImage(b));
  auto font = New<TCXFont>("Microsoft Sans Serif", 12); // 16 px em: 16/3 px of padding
  const TCXSizeF s = g->MeasureString("abcd", *font);
  EXPECT_FLOAT_EQ(s.Width, 40 + 16.0f / 3);
  EXPECT_FLOAT_EQ(s.Height, 20);
  // Wraps within the box: 30 less the padding leaves 24.67 px a line, "ab" and "cd".
  const TCXSizeF wrapped = g->MeasureString("abcd", *font, TCXSizeF{30, 1000});
  EXPECT_FLOAT_EQ(wrapped.Width, 20 + 16.0f / 3);
  EXPECT_FLOAT_EQ(wrapped.Height, 40);
  auto noWrap = New<TCXStringFormat>(StringFormatFlagsNoWrap);
  EXPECT_FLOAT_EQ(g->MeasureString("abcd", *font, TCXSizeF{30, 1000}, noWrap.Get()).Width, 40 + 16.0f / 3);
  const TCXRectF r = g->MeasureString("ab", *font, TCXRectF{5, 6, 1000, 1000});
  EXPECT_FLOAT_EQ(r.X, 5);
  EXPECT_FLOAT_EQ(r.Width, 20 + 16.0f / 3);
}

TEST(CanvexaText, PangoMeasuresRealFonts) {
  auto small = New<TCXFont>("Arial", 10), big = New<TCXFont>("Arial", 20);
  const TCXSizeF a = CXMeasureText(*small, "Hello"), b = CXMeasureText(*big, "Hello");
  EXPECT_GT(a.Width, 10);
  EXPECT_NEAR(b.Width / a.Width, 2.0, 0.2);
  EXPECT_NEAR(a.Height, 10 * 4 / 3.0 * 1.15, 4); // about one em and a little
  auto mono = New<TCXFont>("Courier New", 10);
  EXPECT_NEAR(CXMeasureText(*mono, "iiii").Width, CXMeasureText(*mono, "WWWW").Width, 0.5);
  EXPECT_GT(CXMeasureText(*small, "WWWW").Width, CXMeasureText(*small, "iiii").Width);
}

// A NUL inside a text is laid out as a space: what follows it is measured,
// drawn and outlined (Pango ended the text there, so a label showing
// "a", NUL, "b" showed and measured "a" alone).
TEST(CanvexaText, ANulInsideATextIsASpaceAndWhatFollowsItShows) {
  auto font = New<TCXFont>("Arial", 14);
  auto brush = New<TCXSolidBrush>(Black);
  const String withNul("ab\0cd\0", 6), withSpace = "ab cd ", head = "ab";
  EXPECT_FLOAT_EQ(CXMeasureText(*font, withNul).Width, CXMeasureText(*font, withSpace).Width);
  EXPECT_GT(CXMeasureText(*font, withNul).Width, CXMeasureText(*font, head).Width + 10);
  const auto drawn = [&](const String& AText, bool AOutlined) {
    return Render(120, 30, White, [&](TCXGraphics& G) {
      if (!AOutlined) return G.DrawString(AText, *font, TCXRectF{0, 0, 120, 30}, nullptr, *brush);
      TCXGraphicsPath p;
      p.AddString(AText, "Arial", FontStyleRegular, 20, TPointF{2, 2});
      G.FillPath(*brush, p);
    });
  };
  for (const bool outlined : {false, true}) {
    SCOPED_TRACE(outlined ? "outlined" : "drawn");
    const CXBitmap nul = drawn(withNul, outlined), space = drawn(withSpace, outlined), ab = drawn(head, outlined);
    int differ = 0, beyond = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 120; ++x) {
        differ += nul->GetPixel(x, y) != space->GetPixel(x, y);
        beyond += nul->GetPixel(x, y) != ab->GetPixel(x, y);
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(beyond, 20) << "cd not shown";
  }
}

TEST(CanvexaText, AlignmentPlacesTheTextInItsBox) {
  auto font = New<TCXFont>("Arial", 14);
  auto brush = New<TCXSolidBrush>(Black);
  const TCXSizeF size = CXMeasureText(*font, "Mid");
  struct Case {
    TCXStringAlignment Align;
    float ExpectedCentre;
  };
  const float pad = font->GetEmPixels() / 6;
  for (const Case& c : {Case{StringAlignmentNear, 10 + pad + size.Width / 2}, Case{StringAlignmentCenter, 100},
                        Case{StringAlignmentFar, 190 - pad - size.Width / 2}}) {
    SCOPED_TRACE(int(c.Align));
    auto format = New<TCXStringFormat>();
    format->SetAlignment(c.Align);
    format->SetLineAlignment(StringAlignmentCenter);
    CXBitmap b = Render(200, 40, White, [&](TCXGraphics& G) {
      G.DrawString("Mid", *font, TCXRectF{10, 0, 180, 40}, format.Get(), *brush);
    });
    auto [lo, hi] = InkColumns(*b);
    ASSERT_LE(lo, hi);
    EXPECT_NEAR((lo + hi) / 2.0, c.ExpectedCentre, 3);
  }
  // Text is clipped to its box unless the format says no clip.
  auto clipped = Render(60, 30, White, [&](TCXGraphics& G) {
    G.DrawString("WWWWWW", *font, TCXRectF{0, 0, 20, 30}, nullptr, *brush);
  });
  EXPECT_LT(InkColumns(*clipped).second, 20);
  auto noClip = New<TCXStringFormat>(StringFormatFlagsNoClip | StringFormatFlagsNoWrap);
  auto free = Render(60, 30, White, [&](TCXGraphics& G) {
    G.DrawString("WWWWWW", *font, TCXRectF{0, 0, 20, 30}, noClip.Get(), *brush);
  });
  EXPECT_GT(InkColumns(*free).second, 30);
}

TEST(CanvexaText, AddStringMakesOutlines) {
  TCXGraphicsPath p;
  p.AddString("O", "Arial", FontStyleBold, 40, TPointF{10, 10});
  ASSERT_GT(p.GetPointCount(), 8);
  const TCXRectF b = p.GetBounds();
  EXPECT_GT(b.X, 10);
  EXPECT_NEAR(b.Height, 40 * 0.75, 8); // a capital is about three quarters of the em
  EXPECT_TRUE(p.IsVisible(b.X + 2, b.Y + b.Height / 2)); // on the ring
  EXPECT_FALSE(p.IsVisible(b.X + b.Width / 2, b.Y + b.Height / 2)); // the hole
  EXPECT_THROW(p.AddString("x", "Arial", 0, 0, TPointF{}), ECXException);
}

// Every glyph of a long text is outlined, however far from the origin: the
// outline of forty "ab " is four times as wide as that of ten, from an origin
// and centred in a wide box (the glyphs some ten em out were left out).
TEST(CanvexaText, AddStringOutlinesEveryGlyphOfALongText) {
  const auto width = [](int ACount, bool ACentred) {
    String text;
    for (int i = 0; i < ACount; ++i) text += "ab ";
    TCXGraphicsPath p;
    TCXStringFormat format;
    format.SetAlignment(StringAlignmentCenter);
    if (ACentred) p.AddString(text, "Arial", 0, 40, TCXRectF{-5e4f, -100, 1e5f, 200}, &format);
    else p.AddString(text, "Arial", 0, 40, TPointF{0, 0});
    return p.GetBounds().Width;
  };
  for (const bool centred : {false, true}) {
    SCOPED_TRACE(centred ? "centred" : "from the origin");
    const float ten = width(10, centred);
    ASSERT_GT(ten, 200);
    EXPECT_NEAR(width(40, centred) / ten, 4.0f, 0.1f);
  }
}

// A long text outlined only where a clip shows it: the glyphs there are
// those of the whole outline, at their places (the pixels filled within
// the clip are the same), and the outline holds a small share of the
// whole's points; underlined text is outlined whole.
TEST(CanvexaText, AddStringShownOutlinesTheGlyphsThatShowWhereTheyAre) {
  String text;
  for (int i = 0; i < 300; ++i) text += i % 7 ? "ab " : "Wy\u00e9 ";
  TCXStringFormat format;
  format.SetAlignment(StringAlignmentCenter);
  format.SetLineAlignment(StringAlignmentCenter);
  const TCXRectF box{-5e4f, -5e4f, 1e5f, 1e5f};
  const TCXRectF shown{-150, -30, 300, 60};
  for (const int32_t style : {int32_t(FontStyleRegular), int32_t(FontStyleBold | FontStyleItalic)}) {
    SCOPED_TRACE(style);
    TCXGraphicsPath whole, part;
    whole.AddString(text, "Arial", style, 40, box, &format);
    part.AddStringShown(text, "Arial", style, 40, box, &format, shown);
    EXPECT_LT(part.GetPointCount() * 10, whole.GetPointCount());
    const auto fill = [&](const TCXGraphicsPath& APath) {
      return Render(300, 60, White, [&](TCXGraphics& G) {
        G.SetSmoothingMode(SmoothingModeAntiAlias);
        G.TranslateTransform(150, 30);
        G.FillPath(*New<TCXSolidBrush>(0xFF000000), APath);
      });
    };
    const CXBitmap a = fill(whole), b = fill(part);
    int32_t differ = 0, dark = 0;
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 300; ++x) {
        differ += a->GetPixel(x, y) != b->GetPixel(x, y);
        dark += a->GetPixel(x, y) != White;
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(dark, 1000) << "glyphs show";
  }
  TCXGraphicsPath whole, part;
  whole.AddString(text, "Arial", FontStyleUnderline, 40, box, &format);
  part.AddStringShown(text, "Arial", FontStyleUnderline, 40, box, &format, shown);
  EXPECT_EQ(part.GetPointCount(), whole.GetPointCount());
}

// A text outlined where Cairo's coordinates do not reach (2^23 pixels from
// the origin: a caption on a control zoomed millions of pixels across) has
// the outline of the same text placed within the range, moved there: the
// same points within what a float holds at that place, and filled under a
// matrix that brings it back, the same glyphs show as of that outline moved
// (the outline was wrapped round by Cairo's fixed point, 2^24 pixels away).
TEST(CanvexaText, TextOutlinedBeyondCairosRangeIsTheSameOutlineMovedThere) {
  constexpr float Far = 12582912; // 1.5 * 2^23, a float's step is 1 there
  TCXStringFormat centred;
  centred.SetAlignment(StringAlignmentCenter);
  centred.SetLineAlignment(StringAlignmentCenter);
  struct Case {
    const char* Name;
    TPointF Move; // from the text within the range to the one beyond it
    std::function<void(TCXGraphicsPath&, TPointF)> Add;
  } cases[] = {
      {"from a point to the right", {Far, 0},
       [](TCXGraphicsPath& P, TPointF M) { P.AddString("Hig", "Arial", 0, 40, TPointF{M.X + 10, M.Y + 5}); }},
      {"from a point above", {0, -Far},
       [](TCXGraphicsPath& P, TPointF M) { P.AddString("Hig", "Arial", 0, 40, TPointF{M.X + 10, M.Y + 5}); }},
      {"underlined, to the left", {-Far, 0},
       [](TCXGraphicsPath& P, TPointF M) {
         P.AddString("Hig", "Arial", FontStyleUnderline, 40, TPointF{M.X + 10, M.Y + 5});
       }},
      {"centred in a box", {Far, Far},
       [&](TCXGraphicsPath& P, TPointF M) {
         P.AddString("Hig", "Arial", FontStyleBold, 40, TCXRectF{M.X - 5e4f, M.Y - 5e4f, 1e5f, 1e5f}, &centred);
       }},
      {"shown through a clip", {Far, 0},
       [&](TCXGraphicsPath& P, TPointF M) {
         String text;
         for (int i = 0; i < 100; ++i) text += "ab ";
         P.AddStringShown(text, "Arial", 0, 40, TCXRectF{M.X - 5e4f, M.Y - 5e4f, 1e5f, 1e5f}, &centred,
                          TCXRectF{M.X - 150, M.Y - 30, 300, 60});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCXGraphicsPath near, far;
    c.Add(near, TPointF{0, 0});
    c.Add(far, c.Move);
    ASSERT_GT(near.GetPointCount(), 20);
    ASSERT_EQ(far.GetPointCount(), near.GetPointCount());
    EXPECT_EQ(far.Types(), near.Types());
    // The text within the range moved there, to the float steps of that place.
    const Ref<TCXGraphicsPath> moved = near.Clone();
    moved->Transform(TCXMatrix(1, 0, 0, 1, c.Move.X, c.Move.Y));
    float worst = 0;
    for (size_t i = 0; i < near.Points().size(); ++i) {
      const TPointF a = moved->Points()[i], b = far.Points()[i];
      worst = std::max({worst, std::fabs(b.X - a.X), std::fabs(b.Y - a.Y)});
    }
    EXPECT_LE(worst, 1.0f);
    const auto fill = [&](const TCXGraphicsPath& APath, TPointF AMove) {
      return Render(300, 120, White, [&](TCXGraphics& G) {
        G.TranslateTransform(150 - AMove.X, 60 - AMove.Y);
        G.FillPath(*New<TCXSolidBrush>(0xFF000000), APath);
      });
    };
    const CXBitmap a = fill(*moved, c.Move), b = fill(far, c.Move);
    int32_t differ = 0, dark = 0;
    for (int32_t y = 0; y < 120; ++y)
      for (int32_t x = 0; x < 300; ++x) {
        differ += a->GetPixel(x, y) != b->GetPixel(x, y);
        dark += a->GetPixel(x, y) != White;
      }
    EXPECT_GT(dark, 400) << "glyphs show";
    EXPECT_LE(differ, 4) << "the same glyphs (an edge pixel a float's step decides)";
  }
}

namespace {

// A caption in a large monospaced face, "HiЖ" again and again (two runs
// each, Latin and Cyrillic): each "HiЖ" is a whole number of pixels wide and
// so is the padding of 1/6 em, so the same caption started some periods
// further back has the same glyphs on the same pixels (and the same points)
// there.
struct TRepeatedCaption {
  static constexpr float Em = 6144;
  static constexpr const char* Unit = "Hi\xD0\x96";
  int32_t Style;
  Ref<TCXFont> Font = New<TCXFont>("Courier New", Em, Style, UnitPixel);
  float Period = CXMeasureText(*Font, Text(2)).Width - CXMeasureText(*Font, Text(1)).Width;
  static String Text(int ACount) {
    String s;
    for (int i = 0; i < ACount; ++i) s += Unit;
    return s;
  }
  // The box of one "Hi"'s outline drawn from the origin.
  TCXRectF Box() const {
    TCXGraphicsPath p(FillModeWinding);
    p.AddString("Hi", "Courier New", Style, Em, TPointF{0, 0});
    return p.GetBounds();
  }
};

// How many pixels of two images of one size differ by more than ATolerance,
// and how many of the first are not white.
struct TPixelComparison {
  int32_t Differ = 0, Inked = 0;
  TPixelComparison(const TCXImage& A, const TCXImage& B, int ATolerance) {
    for (int32_t y = 0; y < A.GetHeight(); ++y)
      for (int32_t x = 0; x < A.GetWidth(); ++x) {
        Differ += ColorDistance(A.GetPixel(x, y), B.GetPixel(x, y)) > ATolerance;
        Inked += A.GetPixel(x, y) != White;
      }
  }
};

} // namespace

// A line of text whose start lies where Cairo's coordinates do not reach
// (2^23 device pixels), or so far back that Pango's 32-bit units do not
// reach what shows, while part of it shows (a chart's caption placed far off
// whose end reaches back into view) draws that part as the same line within
// the range moved there draws it: the line was left out, or its glyphs
// were placed wrapped round, away from the view.
TEST(CanvexaText, ALineReachingIntoViewFromFarBackDrawsWhatShowsAsTheSameLineWithinTheRange) {
  const struct {
    const char* Name;
    int32_t Style;
    int Back;     // how many "HiЖ" further back the far line starts
    TPointF At;   // where the view's middle sits, as shares of the fourth "Hi"'s box
    bool Aliased;
  } cases[] = {{"beyond Cairo's range", FontStyleRegular, 1138, {0, 0.5f}, false},
               {"beyond Cairo's range, aliased bold", FontStyleBold, 1138, {0, 0.5f}, true},
               {"beyond Cairo's range, underlined", FontStyleUnderline, 1138, {0.5f, 1}, false},
               {"within Cairo's range, past Pango's units", FontStyleRegular, 280, {0, 0.5f}, false}};
  auto blue = New<TCXSolidBrush>(Blue);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRepeatedCaption caption{c.Style};
    ASSERT_EQ(caption.Period, std::floor(caption.Period));
    const TCXRectF box = caption.Box();
    const TPointF view{std::round(3 * caption.Period + box.X + c.At.X * box.Width) - 40,
                       std::round(box.Y + c.At.Y * box.Height) - 30};
    const auto draw = [&](int ABack) {
      return Render(80, 60, White, [&](TCXGraphics& G) {
        if (c.Aliased) G.SetTextRenderingHint(TextRenderingHintSingleBitPerPixel);
        G.TranslateTransform(-view.X, -view.Y);
        G.DrawString(TRepeatedCaption::Text(6 + ABack), *caption.Font, TPointF{-float(ABack) * caption.Period, 0},
                     nullptr, *blue);
      });
    };
    const TPixelComparison r(*draw(0), *draw(c.Back), 0);
    EXPECT_GT(r.Inked, 800) << "a glyph's edge shows";
    EXPECT_LT(r.Inked, 4000) << "a glyph's edge shows";
    EXPECT_EQ(r.Differ, 0);
  }
}

// A label under a zoom of a million (outlined, past what FreeType sizes)
// whose start lies millions of pixels left of the view draws the glyph in
// view, as the label's outline filled there: the line was left out.
TEST(CanvexaText, ALabelZoomedAMillionTimesDrawsTheGlyphInViewFarFromItsStart) {
  constexpr float Scale = 1048576; // 2^20: the view's place times it is a whole float
  auto blue = New<TCXSolidBrush>(Blue);
  TCXGraphicsPath outline(FillModeWinding);
  outline.AddString("HiH", "Arial", FontStyleRegular, 16, TPointF{0, 0});
  const TCXRectF box = outline.GetBounds();
  // The right edge of the last H's stem (the box's), at its middle, in the
  // view's middle, the label drawn at (2, 3).
  const TPointF at{2 + box.X + box.Width - 40 / Scale, 3 + box.Y + box.Height / 2 - 30 / Scale};
  const auto draw = [&](bool AAsOutline) {
    return Render(80, 60, White, [&](TCXGraphics& G) {
      G.SetSmoothingMode(SmoothingModeAntiAlias);
      G.SetPixelOffsetMode(PixelOffsetModeHalf);
      G.ScaleTransform(Scale, Scale);
      G.TranslateTransform(-at.X, -at.Y);
      if (AAsOutline) {
        G.TranslateTransform(2, 3);
        G.FillPath(*blue, outline);
      } else
        G.DrawString("HiH", *New<TCXFont>("Arial", 16, FontStyleRegular, UnitPixel), TPointF{2, 3}, nullptr, *blue);
    });
  };
  const TPixelComparison r(*draw(true), *draw(false), 8);
  EXPECT_GT(r.Inked, 1000) << "the H's edge shows";
  EXPECT_LT(r.Inked, 3800) << "the H's edge shows";
  EXPECT_EQ(r.Differ, 0);
}

// A label under a zoom past what FreeType sizes (outlined), placed at a
// point of the world past 2^23 (a float's step is 1 there), draws as the
// same label near the origin, moved there: its outline was made at that
// place, each point held to a whole world unit, a hundred pixels apart.
TEST(CanvexaText, AZoomedLabelFarOutInTheWorldDrawsAsTheSameLabelNearTheOrigin) {
  constexpr float Far = 12582912; // 1.5 * 2^23
  auto blue = New<TCXSolidBrush>(Blue);
  auto font = New<TCXFont>("Arial", 16, FontStyleRegular, UnitPixel);
  const auto draw = [&](float AMove) {
    return Render(200, 60, White, [&](TCXGraphics& G) {
      G.SetSmoothingMode(SmoothingModeAntiAlias);
      G.ScaleTransform(100, 100);
      // The H's left edge in view, at its middle; the view's place times the
      // zoom is a whole float, so the matrix holds it.
      G.TranslateTransform(-32 - AMove, -11);
      G.DrawString("Hi", *font, TPointF{29 + AMove, 3}, nullptr, *blue);
    });
  };
  const TPixelComparison r(*draw(0), *draw(Far), 8);
  EXPECT_GT(r.Inked, 2000) << "the H's edge shows";
  EXPECT_LT(r.Inked, 10000) << "the H's edge shows";
  EXPECT_EQ(r.Differ, 0);
}

// A string outlined whole that is longer than Pango's 32-bit units reach
// (2^21 pixels), or than Cairo's range on either side of its middle, has at
// each "HiЖ" the outline of a short one moved there: the glyphs past those
// distances were wrapped round.
TEST(CanvexaText, AStringOutlinedWholeFarLongerThanTheRangesHasEachGlyphWhereItIs) {
  const TRepeatedCaption caption{FontStyleRegular};
  ASSERT_EQ(caption.Period, std::floor(caption.Period));
  TCXGraphicsPath one(FillModeWinding);
  one.AddString(TRepeatedCaption::Unit, "Courier New", FontStyleRegular, caption.Em, TPointF{0, 0});
  const size_t points = one.Points().size();
  ASSERT_GT(points, 8u);
  const struct {
    const char* Name;
    int Count;
    float Start;
  } cases[] = {{"from the origin, past Pango's units", 280, 0},
               {"across the origin, past Cairo's range both sides", 1700, -9400000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCXGraphicsPath whole(FillModeWinding);
    whole.AddString(TRepeatedCaption::Text(c.Count), "Courier New", FontStyleRegular, caption.Em,
                    TPointF{c.Start, 0});
    ASSERT_EQ(whole.Points().size(), points * size_t(c.Count));
    for (const int k : {0, 1, c.Count / 3, c.Count / 2, c.Count - 2, c.Count - 1}) {
      SCOPED_TRACE(k);
      const double dx = double(c.Start) + k * double(caption.Period);
      double worst = 0;
      for (size_t i = 0; i < points; ++i) {
        const TPointF a = one.Points()[i], b = whole.Points()[size_t(k) * points + i];
        worst = std::max({worst, std::fabs(b.X - (a.X + dx)), std::fabs(double(b.Y) - a.Y)});
      }
      EXPECT_LE(worst, 1.0); // a float's step there
    }
  }
}

TEST(CanvexaText, TextMatchesItsGolden) {
  // Loose tolerance: glyph rasterisation varies between font versions.
  CXBitmap b = Render(210, 50, White, [](TCXGraphics& G) {
    G.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
    auto font = New<TCXFont>("Microsoft Sans Serif", 16);
    auto red = New<TCXSolidBrush>(0xFFFF0000);
    G.DrawString("Invalid Parameters", *font, TPointF{5, 2}, nullptr, *red);
    TCXGraphicsPath p;
    p.AddString("Ab", "Arial", FontStyleBold, 22, TPointF{5, 24});
    G.SetSmoothingMode(SmoothingModeAntiAlias);
    G.FillPath(*New<TCXLinearGradientBrush>(TPointF{0, 24}, TPointF{0, 50}, 0xFF0000FF, 0xFF00C0C0), p);
  });
  EXPECT_TRUE(MatchesGolden(*b, "text", 64, 0.06));
}

TEST(CanvexaText, CharacterRangesSitWhereTheirCharactersAreDrawn) {
  TFixedMeasurer fixed;
  CXBitmap b = New<TCXBitmap>(10, 10);
  CXGraphics g = New<TCXGraphics>(CXImage(b));
  auto font = New<TCXFont>("Tahoma", 9, FontStyleRegular, UnitPixel); // 1.5 px of padding
  // The caret after a typed prefix of 3: the range of one character at 3.
  const TCXRectF r = g->MeasureCharacterRange("NameX", *font, TCXRectF{20, 5, 200, 16}, nullptr, 3, 1);
  EXPECT_FLOAT_EQ(r.X, 20 + 1.5f + 30);
  EXPECT_FLOAT_EQ(r.Y, 5);
  EXPECT_FLOAT_EQ(r.Width, 10);
  // Code points, not bytes: "é" is two bytes and one character.
  EXPECT_FLOAT_EQ(g->MeasureCharacterRange("\xC3\xA9tat", *font, TCXRectF{0, 0, 200, 16}, nullptr, 1, 2).X,
                  1.5f + 20);
  auto centred = New<TCXStringFormat>();
  centred->SetAlignment(StringAlignmentCenter);
  EXPECT_FLOAT_EQ(g->MeasureCharacterRange("abcd", *font, TCXRectF{0, 0, 100, 16}, centred.Get(), 0, 1).X, 30);
  EXPECT_THROW(g->MeasureCharacterRange("abc", *font, TCXRectF{0, 0, 100, 16}, nullptr, 2, 2), ECXException);
  EXPECT_EQ(ARGBToColorRef(0x80123456), 0x00563412u);
}

TEST(CanvexaText, TextWiderThanItsBoxWraps) {
  {
    TFixedMeasurer fixed;
    CXBitmap b = New<TCXBitmap>(10, 10);
    CXGraphics g = New<TCXGraphics>(CXImage(b));
    auto font = New<TCXFont>("Arial", 12, FontStyleRegular, UnitPixel); // 2 px padding each side
    const TCXSizeF s = g->MeasureString("abcdefghij", *font, TCXSizeF{44, 1000}); // 100 px over 40 px lines
    EXPECT_FLOAT_EQ(s.Width, 44);
    EXPECT_FLOAT_EQ(s.Height, 60);
  }
  auto font = New<TCXFont>("Arial", 12);
  auto brush = New<TCXSolidBrush>(Black);
  auto rows = [](const TCXImage& I) {
    int first = -1, last = -1;
    for (int y = 0; y < I.GetHeight(); ++y)
      for (int x = 0; x < I.GetWidth(); ++x)
        if (ColorDistance(I.GetPixel(x, y), White) > 100) {
          if (first < 0) first = y;
          last = y;
        }
    return last - first;
  };
  CXBitmap wrapped = Render(80, 80, White, [&](TCXGraphics& G) {
    G.DrawString("wrap these words", *font, TCXRectF{0, 0, 80, 80}, nullptr, *brush);
  });
  auto noWrap = New<TCXStringFormat>(StringFormatFlagsNoWrap);
  CXBitmap single = Render(80, 80, White, [&](TCXGraphics& G) {
    G.DrawString("wrap these words", *font, TCXRectF{0, 0, 80, 80}, noWrap.Get(), *brush);
  });
  EXPECT_GT(rows(*wrapped), rows(*single) + 10);
}

TEST(CanvexaText, WrappedLayoutIsMeasuredLineByLine) {
  // 10 px a code point, lines 20 high; a 12 px em pads 2 px each side, so a
  // box W wide holds lines of W - 4 px.
  const TCodePointMeasurer measurer;
  CXBitmap bmp = New<TCXBitmap>(10, 10);
  CXGraphics g = New<TCXGraphics>(CXImage(bmp));
  auto font = New<TCXFont>("Arial", 12, FontStyleRegular, UnitPixel);
  struct TCase {
    const char* Name;
    String Text;
    float BoxW, BoxH;
    int32_t Flags;
    TCXStringTrimming Trimming;
    float Width, Height;
    int32_t Fitted, Lines;
  };
  constexpr auto NoWrap = StringFormatFlagsNoWrap;
  constexpr auto Char = StringTrimmingCharacter;
  const TCase cases[] = {
      {"lines break at words", "aaa bbb ccc", 84, 1000, 0, Char, 74, 40, 11, 2},
      {"a word longer than a line breaks between characters", "abcdefghij", 44, 1000, 0, Char, 44, 60, 10, 3},
      {"line breaks start lines, and count", "ab\r\ncd\nef", 1000, 1000, 0, Char, 24, 60, 9, 3},
      {"a partly shown last line counts, cut at a character", "aaa bbb ccc ddd", 64, 30, 0, Char, 64, 30, 10,
       2},
      {"line limit: whole lines only", "aaa bbb ccc ddd", 64, 30, StringFormatFlagsLineLimit, Char, 64, 20, 6, 1},
      {"no clip: every line laid out", "aaa bbb ccc ddd", 64, 30, StringFormatFlagsNoClip, Char, 34, 80, 15, 4},
      {"word trimming", "aaa bbb ccc ddd", 64, 30, 0, StringTrimmingWord, 34, 30, 8, 2},
      {"no trimming", "aaa bbb ccc ddd", 64, 30, 0, StringTrimmingNone, 34, 30, 8, 2},
      {"an ellipsis ends the last shown line", "aaa bbb ccc ddd", 64, 30, 0, StringTrimmingEllipsisCharacter, 64,
       30, 9, 2},
      {"no wrap: an ellipsis trims the line to its box", "abcdefghij", 44, 1000, NoWrap,
       StringTrimmingEllipsisCharacter, 44, 20, 3, 1},
      {"no wrap: ellipsis after a whole word", "aaa bbb ccc", 84, 1000, NoWrap, StringTrimmingEllipsisWord, 44, 20,
       4, 1},
      {"no wrap: the middle of a path given up", "ab/cd/ef/file", 104, 1000, NoWrap,
       StringTrimmingEllipsisPath, 104, 20, 9, 1},
      {"no wrap without an ellipsis: the whole line", "abcdefghij", 44, 1000, NoWrap, Char, 104, 20, 10, 1},
      {"trailing spaces are not measured", "ab  ", 1000, 1000, 0, Char, 24, 20, 4, 1},
      {"unless the format says so", "ab  ", 1000, 1000, StringFormatFlagsMeasureTrailingSpaces, Char, 44, 20, 4, 1},
      {"bytes that are not UTF-8 break after spaces", "a\xFF\xFE b", 44, 1000, 0, Char, 34, 40, 5, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto format = New<TCXStringFormat>(c.Flags);
    format->SetTrimming(c.Trimming);
    int32_t fitted = -1, lines = -1;
    const TCXRectF r = g->MeasureString(c.Text, *font, TCXRectF{3, 4, c.BoxW, c.BoxH}, format.Get(), &fitted, &lines);
    EXPECT_FLOAT_EQ(r.X, 3);
    EXPECT_FLOAT_EQ(r.Y, 4);
    EXPECT_FLOAT_EQ(r.Width, c.Width);
    EXPECT_FLOAT_EQ(r.Height, c.Height);
    EXPECT_EQ(fitted, c.Fitted);
    EXPECT_EQ(lines, c.Lines);
  }
}

TEST(CanvexaText, LongTextInABoxWhoseWidthDoesNotLimitIsMeasuredOncePerLine) {
  // 10 px a code point, lines 20 high, each measurement counted; a 12 px em
  // pads 2 px each side. A box 30 high shows two lines of three long
  // paragraphs, the second cut and ended with an ellipsis; a width of 0 or
  // less does not limit, so each shown line is measured whole.
  TCodePointMeasurer measurer;
  CXBitmap bmp = New<TCXBitmap>(10, 10);
  CXGraphics g = New<TCXGraphics>(CXImage(bmp));
  auto font = New<TCXFont>("Arial", 12, FontStyleRegular, UnitPixel);
  String words; // 1999 code points, not all ASCII, no trailing space
  for (int i = 0; i < 249; ++i) words += "abc d\xC3\xA9" "f ";
  words += "abc d\xC3\xA9" "f";
  struct TCase {
    const char* Name;
    String Paragraph;
    int32_t CodePoints;
    float BoxW;
    int32_t Flags;
    TCXStringTrimming Trimming;
  };
  const TCase cases[] = {
      {"no width, no wrap, ellipsis", words, 1999, 0, StringFormatFlagsNoWrap, StringTrimmingEllipsisCharacter},
      {"no width, ellipsis after a word", words, 1999, 0, 0, StringTrimmingEllipsisWord},
      {"negative width, ellipsis", words, 1999, -5, StringFormatFlagsNoWrap, StringTrimmingEllipsisCharacter},
      {"no width, path ellipsis", "dir/sub/" + words, 2007, 0, StringFormatFlagsNoWrap,
       StringTrimmingEllipsisPath},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto format = New<TCXStringFormat>(c.Flags);
    format->SetTrimming(c.Trimming);
    const String text = c.Paragraph + "\n" + c.Paragraph + "\n" + c.Paragraph;
    int32_t fitted = -1, lines = -1;
    measurer.Measured = 0;
    const TCXRectF r = g->MeasureString(text, *font, TCXRectF{0, 0, c.BoxW, 30}, format.Get(), &fitted, &lines);
    EXPECT_FLOAT_EQ(r.Width, 10.0f * float(c.CodePoints + 1) + 4); // the cut line and its ellipsis
    EXPECT_FLOAT_EQ(r.Height, 30);
    EXPECT_EQ(fitted, 2 * c.CodePoints + 1); // the first line with its line break, the second
    EXPECT_EQ(lines, 2);
    EXPECT_LE(measurer.Measured, 12); // not once per code point
  }
}

TEST(CanvexaText, LongWrappedTextIsLaidOutAsFarAsTheBoxShows) {
  // 10 px a code point, lines 20 high, each measurement counted; a box 84
  // wide holds lines of 80 px ("aaa aaa " and no more). Only the lines the
  // box shows, and one more telling that text is left, are laid out.
  TCodePointMeasurer measurer;
  CXBitmap bmp = New<TCXBitmap>(10, 10);
  CXGraphics g = New<TCXGraphics>(CXImage(bmp));
  auto font = New<TCXFont>("Arial", 12, FontStyleRegular, UnitPixel);
  String paragraph, paragraphs;
  for (int i = 0; i < 1000; ++i) {
    paragraph += "aaa ";
    paragraphs += "aaa bbb\n";
  }
  struct TCase {
    const char* Name;
    String Text;
    float BoxH;
    int32_t Flags;
    float Height;
    int32_t Fitted, Lines;
  };
  const TCase cases[] = {
      {"one long paragraph: two lines shown, the second cut", paragraph, 30, 0, 30, 16, 2},
      {"many paragraphs: two shown", paragraphs, 30, 0, 30, 15, 2},
      {"line limit: one whole line", paragraph, 30, StringFormatFlagsLineLimit, 20, 8, 1},
      {"line limit, many paragraphs", paragraphs, 45, StringFormatFlagsLineLimit, 40, 15, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto format = New<TCXStringFormat>(c.Flags);
    format->SetTrimming(StringTrimmingCharacter);
    int32_t fitted = -1, lines = -1;
    measurer.Measured = 0;
    const TCXRectF r = g->MeasureString(c.Text, *font, TCXRectF{0, 0, 84, c.BoxH}, format.Get(), &fitted, &lines);
    EXPECT_FLOAT_EQ(r.Width, 74);
    EXPECT_FLOAT_EQ(r.Height, c.Height);
    EXPECT_EQ(fitted, c.Fitted);
    EXPECT_EQ(lines, c.Lines);
    EXPECT_LE(measurer.Measured, 40); // not once per line of the whole text
  }
}

TEST(CanvexaText, DrawnLinesAreTheMeasuredOnes) {
  auto font = New<TCXFont>("Arial", 12);
  auto brush = New<TCXSolidBrush>(Black);
  CXBitmap scratch = New<TCXBitmap>(10, 10);
  CXGraphics g = New<TCXGraphics>(CXImage(scratch));
  // Letters without ascenders or descenders, so that lines of ink stay apart.
  const String text = "aaa ccc eee mmm nnn ooo rrr sss uuu vvv www xxx zzz";
  const TCXRectF box{0, 0, 120, 200};
  int32_t fitted = 0, lines = 0;
  const TCXRectF measured = g->MeasureString(text, *font, box, nullptr, &fitted, &lines);
  EXPECT_GE(lines, 3);
  EXPECT_EQ(fitted, int32_t(text.size()));
  EXPECT_LE(measured.Width, 120);
  CXBitmap drawn = Render(120, 200, White, [&](TCXGraphics& G) { G.DrawString(text, *font, box, nullptr, *brush); });
  int bands = 0, lastInk = -1;
  bool inBand = false;
  for (int y = 0; y < 200; ++y) {
    bool ink = false;
    for (int x = 0; x < 120 && !ink; ++x) ink = ColorDistance(drawn->GetPixel(x, y), White) > 100;
    if (ink && !inBand) ++bands;
    if (ink) lastInk = y;
    inBand = ink;
  }
  EXPECT_EQ(bands, lines);
  EXPECT_LT(lastInk, measured.Height);

  // A line trimmed with an ellipsis is drawn as the fitted characters and the ellipsis.
  auto ellipsis = New<TCXStringFormat>(StringFormatFlagsNoWrap);
  ellipsis->SetTrimming(StringTrimmingEllipsisCharacter);
  const TCXRectF narrow{0, 0, 70, 24};
  int32_t kept = 0;
  g->MeasureString("Invalid Parameters", *font, narrow, ellipsis.Get(), &kept, nullptr);
  ASSERT_GT(kept, 0);
  ASSERT_LT(kept, 18);
  auto plain = New<TCXStringFormat>(StringFormatFlagsNoWrap);
  plain->SetTrimming(StringTrimmingNone);
  CXBitmap trimmed = Render(80, 24, White, [&](TCXGraphics& G) {
    G.DrawString("Invalid Parameters", *font, narrow, ellipsis.Get(), *brush);
  });
  String prefix = String("Invalid Parameters").substr(0, size_t(kept));
  while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back(); // no space before the ellipsis
  CXBitmap expected = Render(80, 24, White, [&](TCXGraphics& G) {
    G.DrawString(prefix + "\xE2\x80\xA6", *font, narrow, plain.Get(), *brush);
  });
  int differing = 0, inked = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 80; ++x) {
      differing += trimmed->GetPixel(x, y) != expected->GetPixel(x, y);
      inked += trimmed->GetPixel(x, y) != White;
      if (x >= 70) {
        EXPECT_EQ(trimmed->GetPixel(x, y), White) << x << "," << y; // within its box
      }
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 20);
}

TEST(CanvexaText, TextKeptFromEarlierDrawingFollowsEachSurfacesScaleAndOptions) {
  // The same words drawn again and again at changing scales, smoothing and on
  // other surfaces each come out as on a thread that draws them for the first time.
  struct TStep {
    float Scale;
    bool Smooth;
  };
  const TStep steps[] = {{1, true}, {2, true}, {2, false}, {0.65f, true}, {1, false}, {1, true}};
  auto draw = [](const TStep& S) {
    return Render(160, 60, White, [&](TCXGraphics& G) {
      G.ScaleTransform(S.Scale, S.Scale);
      G.TranslateTransform(3, 1);
      G.SetTextRenderingHint(S.Smooth ? TextRenderingHintAntiAlias : TextRenderingHintSingleBitPerPixel);
      auto font = New<TCXFont>("Microsoft Sans Serif", 8);
      G.DrawString("Out", *font, TPointF{2, 2}, nullptr, *New<TCXSolidBrush>(Black));
      G.DrawString("Channels[2]", *font, TPointF{2, 16}, nullptr, *New<TCXSolidBrush>(Black));
    });
  };
  for (const TStep& s : steps) {
    CXBitmap again = draw(s);
    CXBitmap fresh;
    std::thread([&] { fresh = draw(s); }).join();
    EXPECT_EQ(std::vector<uint8_t>(again->Scan0(), again->Scan0() + again->Stride() * again->GetHeight()),
              std::vector<uint8_t>(fresh->Scan0(), fresh->Scan0() + fresh->Stride() * fresh->GetHeight()))
        << "scale " << s.Scale << (s.Smooth ? " smooth" : " aliased");
    // Measured sizes too.
    auto font = New<TCXFont>("Microsoft Sans Serif", 8);
    TCXSizeF kept = CXMeasureText(*font, "Channels[2]"), first;
    std::thread([&] { first = CXMeasureText(*font, "Channels[2]"); }).join();
    EXPECT_EQ(kept.Width, first.Width);
    EXPECT_EQ(kept.Height, first.Height);
  }
}

TEST(CanvexaText, SizesKeptAcrossMoreTextsThanTheCacheHoldsAreTheMeasuredOnes) {
  // More texts of many widths than two generations of the size cache hold,
  // each measured twice (the second time soon after, from the cache), then
  // a sample again: every size is the one a fresh thread measures.
  auto font = New<TCXFont>("Microsoft Sans Serif", 8);
  auto text = [](int32_t AIndex) { return String(size_t(AIndex % 37), 'W') + "i" + IntToStr(AIndex); };
  constexpr int32_t Texts = 36000, Every = 611;
  std::vector<TCXSizeF> firsts, sample;
  for (int32_t i = 0; i < Texts; ++i) {
    firsts.push_back(CXMeasureText(*font, text(i)));
    if (i >= 8) {
      const TCXSizeF back = CXMeasureText(*font, text(i - 8));
      ASSERT_EQ(back.Width, firsts[size_t(i - 8)].Width) << text(i - 8);
      ASSERT_EQ(back.Height, firsts[size_t(i - 8)].Height) << text(i - 8);
    }
    if (i % Every == 0) sample.push_back(firsts.back());
  }
  std::vector<TCXSizeF> fresh, again;
  std::thread([&] {
    for (int32_t i = 0; i < Texts; i += Every) fresh.push_back(CXMeasureText(*font, text(i)));
  }).join();
  for (int32_t i = 0; i < Texts; i += Every) again.push_back(CXMeasureText(*font, text(i)));
  ASSERT_EQ(fresh.size(), sample.size());
  for (size_t k = 0; k < fresh.size(); ++k) {
    EXPECT_EQ(sample[k].Width, fresh[k].Width) << text(int32_t(k) * Every);
    EXPECT_EQ(again[k].Width, fresh[k].Width) << text(int32_t(k) * Every);
    EXPECT_EQ(again[k].Height, fresh[k].Height) << text(int32_t(k) * Every);
  }
  // The widths differ from text to text, so a size filed under another text would show.
  EXPECT_NE(fresh[1].Width, fresh[2].Width);
}

TEST(CanvexaText, TextDrawnOnSeveralThreadsAtOnceComesOutAsOnOne) {
  auto draw = [](int32_t AIndex) {
    return Render(120, 40, White, [&](TCXGraphics& G) {
      G.ScaleTransform(AIndex % 2 ? 1.0f : 0.5f, AIndex % 2 ? 1.0f : 0.5f);
      auto font = New<TCXFont>("Microsoft Sans Serif", 8);
      G.DrawString("Pin" + IntToStr(AIndex % 3), *font, TPointF{2, 2}, nullptr, *New<TCXSolidBrush>(Black));
    });
  };
  auto bytes = [](const CXBitmap& B) { return std::vector<uint8_t>(B->Scan0(), B->Scan0() + B->Stride() * B->GetHeight()); };
  std::vector<std::vector<uint8_t>> alone;
  for (int32_t i = 0; i < 6; ++i) alone.push_back(bytes(draw(i)));
  std::vector<std::thread> threads;
  std::vector<int32_t> mismatches(4, 0);
  for (int32_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int32_t round = 0; round < 20; ++round)
        for (int32_t i = 0; i < 6; ++i) mismatches[size_t(t)] += bytes(draw(i)) != alone[size_t(i)] ? 1 : 0;
    });
  for (std::thread& t : threads) t.join();
  for (int32_t t = 0; t < 4; ++t) EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

// Text under a world that scales one axis more than the other (a label
// squeezed or stretched to its width, a control zoomed unevenly) takes the
// scale in its glyphs' places as in their shapes: its ink spans the scaled
// extent of the unscaled text. Pango placed the glyphs at their unscaled
// advances, so a squeezed caption ran past its end and a stretched one
// piled up at its start; sheared and flipped worlds are checked too.
TEST(CanvexaText, TextUnderAnUnevenScaleSpansTheScaledExtent) {
  const auto ink = [](float AScaleX, float AScaleY, float AShear) {
    return InkColumns(*Render(900, 120, White, [&](TCXGraphics& G) {
      G.TranslateTransform(450, 60);
      const TCXMatrix m(AScaleX, 0, AShear, AScaleY, 0, 0);
      G.MultiplyTransform(m);
      auto font = New<TCXFont>("DejaVu Sans", 14);
      CXStringFormat format = New<TCXStringFormat>(StringFormatFlagsNoClip);
      format->SetAlignment(StringAlignmentCenter);
      format->SetLineAlignment(StringAlignmentCenter);
      G.DrawString("Squeezed very long text here", *font, TPointF{0, 0}, format.Get(), *New<TCXSolidBrush>(Black));
    }));
  };
  const auto [lo, hi] = ink(1, 1, 0);
  ASSERT_LT(lo, hi);
  const float plain = float(hi - lo), centre = float(hi + lo) / 2;
  const struct {
    float X, Y, Shear;
  } cases[] = {{0.4f, 1, 0}, {2.5f, 1, 0}, {1, 2, 0}, {-2, 1, 0}, {-1, 1, 0}, {2, 2, 0}, {1, 1, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.X << " x " << c.Y << " shear " << c.Shear);
    const auto [l, h] = ink(c.X, c.Y, c.Shear);
    ASSERT_LT(l, h);
    // A shear widens the ink by the text's height times the shear at most.
    EXPECT_NEAR(float(h - l), plain * std::fabs(c.X), 4 + 20 * c.Shear);
    EXPECT_NEAR(float(h + l) / 2, centre, 3 + 10 * c.Shear);
  }
}
