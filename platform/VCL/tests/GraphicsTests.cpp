// Identifier tables, short-cuts, bitmaps and the canvas's drawing rules.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "System.SysUtils.h"
#include "Vcl.Controls.h"
#include "Vcl.Graphics.h"
#include "Vcl.Menus.h"

namespace Korvane {
namespace {

// ---------------------------------------------------------------------------
// Identifier tables.

TEST(Identifiers, EveryColourNameRoundTripsThroughItsValue) {
  std::vector<String> names;
  GetColorValues([&](const String& N) { names.push_back(N); });
  // Pins the size of the table, so adding or removing a colour name means changing this number as
  // well.
  EXPECT_EQ(names.size(), 52u);
  for (const String& n : names) {
    int32_t c = 0;
    // An unknown name ends the test here, since the checks below would otherwise work on the 0
    // that c starts with.
    ASSERT_TRUE(IdentToColor(n, c)) << n;
    // Going back from value to name also shows that no two listed names share a value: the value
    // could give back just one of them.
    EXPECT_EQ(ColorToString(c), n);
    EXPECT_EQ(StringToColor(UpperCase(n)), c) << "names compare without case";
  }
}

TEST(Identifiers, ColourNumbersAndTexts) {
  // Named values read back as their name, whether given as a constant or as the bare number. Other
  // values become a dollar sign and eight hex digits with leading zeros, so 1 is "$00000001".
  // 0xFF000040 has the high byte of a system colour but no name, and stays a number.
  struct Case {
    TColor Color;
    const char* Text;
  } cases[] = {
      {clRed, "clRed"},           {clWindow, "clWindow"},     {TColor(0xFF000005), "clWindow"},
      {clNone, "clNone"},         {0x1FFFFFFF, "clNone"},     {clDefault, "clDefault"},
      {0x20000000, "clDefault"},  {clBtnFace, "clBtnFace"},   {0x00FF8000, "$00FF8000"},
      {0x00000001, "$00000001"},  {TColor(0xFF000040), "$FF000040"},
      {0x0ABCDEF0, "$0ABCDEF0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToString(c.Color), c.Text);
    EXPECT_EQ(StringToColor(c.Text), c.Color) << c.Text;
  }
  // The cast compares the bits without a sign. The low byte, 5, is the system colour's index and
  // the high byte 0xFF marks it as one.
  EXPECT_EQ(uint32_t(clWindow), 0xFF000005u);
  EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
  // System colours resolve through the one table.
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
  // The index comes from the low byte of the constant, 13 for clHighlight, and selects the entry
  // in the system colour table.
  EXPECT_EQ(ColorToRGB(clHighlight), SysColorRGB(13));
  // A value without the system mark is already a colour and comes back unchanged.
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
}

TEST(Identifiers, CursorsAndCharsetsRoundTrip) {
  EXPECT_EQ(CursorToString(crSizeNS), "crSizeNS");
  EXPECT_EQ(StringToCursor("crSizeNS"), -7);
  EXPECT_EQ(StringToCursor("crSizeNWSE"), -8);
  EXPECT_EQ(StringToCursor("crSizeWE"), -9);
  // A cursor number without a name is written as plain decimal, and that text reads back as the
  // same number.
  EXPECT_EQ(CursorToString(5), "5");
  EXPECT_EQ(StringToCursor("5"), 5);
  std::vector<String> cursors;
  GetCursorValues([&](const String& N) { cursors.push_back(N); });
  for (const String& n : cursors) EXPECT_EQ(CursorToString(StringToCursor(n)), n);
  std::vector<String> charsets;
  GetCharsetValues([&](const String& N) { charsets.push_back(N); });
  EXPECT_EQ(charsets.size(), 19u);
  for (const String& n : charsets) {
    int32_t v = -1;
    String back;
    ASSERT_TRUE(IdentToCharset(n, v)) << n;
    // The reverse lookup fills back, which must be the very name that gave v, so the charset
    // values are distinct too.
    ASSERT_TRUE(CharsetToIdent(v, back));
    EXPECT_EQ(back, n);
  }
  int32_t v;
  ASSERT_TRUE(IdentToCharset("RUSSIAN_CHARSET", v));
  EXPECT_EQ(v, 204);
}

TEST(ShortCuts, NumbersAndTexts) {
  // A short-cut is a key code in the low byte plus modifier bits: 0x2000 Shift, 0x4000 Ctrl,
  // 0x8000 Alt. Thus 16421 is 0x4000 + 37, Ctrl with the Left key, and 0x4051 is Ctrl with 0x51,
  // the letter Q.
  struct Case {
    TShortCut Value;
    const char* Text;
  } cases[] = {
      {0x4051, "Ctrl+Q"},     {27, "Esc"},          {46, "Del"},         {16421, "Ctrl+Left"},
      {16422, "Ctrl+Up"},     {16423, "Ctrl+Right"}, {16424, "Ctrl+Down"}, {0x2000 | 46, "Shift+Del"},
      {0x8000 | 0x73, "Alt+F4"}, {0x6000 | 0x5A, "Shift+Ctrl+Z"}, {13, "Enter"}, {0x4000 | 0x20, "Ctrl+Space"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCutToText(c.Value), c.Text);
    EXPECT_EQ(TextToShortCut(c.Text), c.Value) << c.Text;
  }
  EXPECT_EQ(ShortCut('Q', {ssCtrl}), 0x4051);
  // The caret form is accepted on reading; the same value is written as "Ctrl+Q".
  EXPECT_EQ(TextToShortCut("^Q"), 0x4051);
  // Reading ignores case and the order of the modifiers, although the written form puts Shift
  // before Ctrl.
  EXPECT_EQ(TextToShortCut("ctrl+shift+del"), 0x6000 | 46);
  // A text with no key, or with an unknown one, gives 0 as a whole; the Ctrl bit that was already
  // read does not survive.
  EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
  EXPECT_EQ(TextToShortCut("Ctrl+Nothing"), 0);
}

TEST(ShortCuts, EveryNamedKeyWithEveryModifierRoundTrips) {
  int32_t count = 0;
  // The counter is wider than a byte because the loop has to pass 0xFF to end; a uint8_t would
  // wrap to 0 and run forever.
  for (uint16_t key = 0x08; key <= 0xFF; ++key) {
    if (key >= 0x60 && key <= 0x69) continue; // keypad digits read back as the main row's
    // The eight ways to combine the three modifier bits, from none to all of them (0xE000).
    for (TShortCut mods : {0, 0x2000, 0x4000, 0x8000, 0x6000, 0xA000, 0xC000, 0xE000}) {
      const TShortCut sc = TShortCut(key | mods);
      const String text = ShortCutToText(sc);
      // Key codes without a name give an empty text and are skipped. The count checked at the end
      // keeps the loop from passing by skipping too much: 75 named keys times 8 modifier sets is
      // 600.
      if (text.empty()) continue;
      ++count;
      EXPECT_EQ(TextToShortCut(text), sc) << text;
    }
  }
  // BkSp, Tab, Enter, Esc; Space to Down; Ins, Del; digits; letters; F1 to F24.
  EXPECT_EQ(count, (4 + 9 + 2 + 10 + 26 + 24) * 8);
}

// ---------------------------------------------------------------------------
// Bitmaps.

// Fills every row's pixel bytes with a pattern that names row, column and byte.
void Pattern(TBitmap* B) {
  // Any format other than pf24bit is taken as four bytes a pixel, so callers set one of the two
  // formats first.
  const int bpp = B->PixelFormat() == pf24bit ? 3 : 4;
  for (int y = 0; y < B->Height(); ++y) {
    uint8_t* row = B->ScanLine(y);
    // Here x counts bytes, not pixels. Neighbouring bytes differ by 11 and rows by 37, modulo 256,
    // so swapped channels or flipped rows show up. Padding at the row's end is not written.
    for (int x = 0; x < B->Width() * bpp; ++x) row[x] = uint8_t(y * 37 + x * 11 + 1);
  }
}

// Sizes and formats are asserted first because the byte comparison relies on both rows being
// equally long. A failed assertion leaves this helper, not the calling test. Padding bytes are not
// compared.
void ExpectSamePixels(TBitmap* A, TBitmap* B) {
  ASSERT_EQ(A->Width(), B->Width());
  ASSERT_EQ(A->Height(), B->Height());
  ASSERT_EQ(A->PixelFormat(), B->PixelFormat());
  const int bpp = A->PixelFormat() == pf24bit ? 3 : 4;
  for (int y = 0; y < A->Height(); ++y)
    EXPECT_EQ(std::memcmp(A->ScanLine(y), B->ScanLine(y), size_t(A->Width() * bpp)), 0) << "row " << y;
}

TEST(Bitmaps, ScanLineLayoutIsTopDownAndPadded) {
  auto* b = TBitmap::Create(5, 3);
  b->SetPixelFormat(pf24bit);
  EXPECT_EQ(b->RowBytes(), 16); // 15 bytes padded to 4
  // A positive distance means that row 1 follows row 0 in memory, which is what makes the layout
  // top-down.
  EXPECT_EQ(b->ScanLine(1) - b->ScanLine(0), 16);
  b->SetPixelFormat(pf32bit);
  // Five pixels of four bytes are 20, already a multiple of 4, so no padding is added.
  EXPECT_EQ(b->RowBytes(), 20);
  // The row is fetched after the format change, which altered the row size from 16 to 20 bytes.
  uint8_t* row = b->ScanLine(2);
  row[0] = 10, row[1] = 20, row[2] = 30, row[3] = 128; // B, G, R, A of pixel (0, 2)
  CXBitmap cx = b->ToCXBitmap();
  // The pixel is packed as alpha, red, green, blue from the high byte down: 128, 30, 20, 10 are
  // 0x80, 0x1E, 0x14, 0x0A.
  EXPECT_EQ(cx->GetPixel(0, 2), 0x801E140Au);
  // Height 3 gives rows 0 to 2, so 3 is the first index out of range.
  EXPECT_THROW(b->ScanLine(3), EInvalidOperation);
  b->Free();
}

TEST(Bitmaps, PixelsKeepTheirBytesThroughBmpAndPng) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("vcl-bitmap-tests-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    TPixelFormat Format;
    const char* Bmp; // what identify reports for the BMP: format, size, depth, alpha
  } cases[] = {{pf24bit, "BMP3 7x3 8 False"}, {pf32bit, "BMP3 7x3 8 True"}};
  // Pixel (1, 2) as ImageMagick reads it: row 2 of the pattern, bytes 11 to 13
  // (B, G, R), so the rows are stored the way up the format says.
  const std::string pixel = "'%[fx:round(255*p{1,2}.r)],%[fx:round(255*p{1,2}.g)],%[fx:round(255*p{1,2}.b)]'";
  // Pixel 1 starts at byte 3 in blue, green, red order, so red is byte 5: 74 + 55 + 1 = 130. The
  // whole text is "130,119,108".
  const std::string expected = std::to_string(uint8_t(2 * 37 + 5 * 11 + 1)) + "," +
                               std::to_string(uint8_t(2 * 37 + 4 * 11 + 1)) + "," +
                               std::to_string(uint8_t(2 * 37 + 3 * 11 + 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Format));
    auto* b = TBitmap::Create(7, 3);
    b->SetPixelFormat(c.Format);
    Pattern(b);
    const String bmp = (dir / "pattern.bmp").string();
    b->SaveToFile(bmp);
    EXPECT_EQ(KVShell("identify -format '%m %wx%h %z %A' " + bmp), c.Bmp);
    if (c.Format == pf24bit) {
      EXPECT_EQ(KVShell("convert " + bmp + " -format " + pixel + " info:"), expected);
    }
    auto* back = TBitmap::Create();
    // No format is set on the loaded bitmap, so the comparison also checks that the BMP brings its
    // own depth back.
    back->LoadFromFile(bmp);
    ExpectSamePixels(b, back);

    const std::vector<uint8_t> png = b->Encode("png");
    const String pngName = (dir / "pattern.png").string();
    FILE* f = fopen(pngName.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(png.data(), 1, png.size(), f);
    fclose(f);
    EXPECT_EQ(KVShell("identify -format '%m %wx%h %z' " + pngName), "PNG 7x3 8");
    if (c.Format == pf24bit) {
      EXPECT_EQ(KVShell("convert " + pngName + " -format " + pixel + " info:"), expected);
    }
    auto* fromPng = TBitmap::Create();
    fromPng->LoadFromFile(pngName);
    // The comparison demands equal formats, so the bitmap read from the PNG is first brought to
    // the format of the source.
    fromPng->SetPixelFormat(c.Format);
    ExpectSamePixels(b, fromPng);
    b->Free();
    back->Free();
    fromPng->Free();
  }
  std::filesystem::remove_all(dir);
}

TEST(Bitmaps, DrawingLeavesUntouchedBytesAlone) {
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    SCOPED_TRACE(int(format));
    auto* b = TBitmap::Create(6, 4);
    b->SetPixelFormat(format);
    Pattern(b);
    // Alpha 0 with a colour under it must survive in pf32bit.
    if (format == pf32bit) b->ScanLine(0)[3] = 0;
    auto* before = TBitmap::Create();
    // The copy is taken after the pattern and before the fill, and must not share its pixels with
    // b, or the comparison below would prove nothing.
    before->Assign(b);
    b->Canvas()->Brush()->SetColor(RGB(1, 2, 3));
    // Right and bottom are exclusive: columns 2 and 3 of rows 1 and 2 are filled, four pixels in
    // all.
    b->Canvas()->FillRect({2, 1, 4, 3});
    const int bpp = format == pf24bit ? 3 : 4;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        const uint8_t* p = b->ScanLine(y) + x * bpp;
        const uint8_t* q = before->ScanLine(y) + x * bpp;
        const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
        if (inside) {
          // Bytes lie in blue, green, red order, so RGB(1, 2, 3) is stored as 3, 2, 1.
          EXPECT_EQ(p[0], 3);
          EXPECT_EQ(p[1], 2);
          EXPECT_EQ(p[2], 1);
          if (bpp == 4) {
            // The fill makes its pixels opaque, whatever alpha the pattern had left there.
            EXPECT_EQ(p[3], 255);
          }
        } else {
          EXPECT_EQ(std::memcmp(p, q, size_t(bpp)), 0) << x << "," << y;
        }
      }
    b->Free();
    before->Free();
  }
}

TEST(Canvas, ShapesFollowTheGdiRules) {
  auto* b = TBitmap::Create(20, 20);
  b->SetPixelFormat(pf24bit);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect({0, 0, 20, 20});
  c->Pen()->SetColor(clRed);
  c->Brush()->SetColor(clBlue);
  c->Rectangle(2, 2, 8, 8);
  // The outline lies on the bounds' inner pixels; right and bottom exclusive.
  EXPECT_EQ(c->Pixel(2, 2), clRed);
  EXPECT_EQ(c->Pixel(7, 7), clRed);
  EXPECT_EQ(c->Pixel(8, 8), clWhite);
  EXPECT_EQ(c->Pixel(4, 4), clBlue);
  // LineTo leaves the end point out.
  c->Pen()->SetColor(clGreen);
  c->MoveTo(10, 15);
  c->LineTo(15, 15);
  EXPECT_EQ(c->Pixel(10, 15), clGreen);
  EXPECT_EQ(c->Pixel(14, 15), clGreen);
  EXPECT_EQ(c->Pixel(15, 15), clWhite);
  // The pen still moves to the end point it did not paint, so a following LineTo would start by
  // painting it.
  EXPECT_EQ(c->PenPos(), (TPoint{15, 15}));
  // A clear brush fills nothing.
  c->Brush()->SetStyle(bsClear);
  c->Pen()->SetStyle(psClear);
  c->Rectangle(10, 2, 18, 8);
  // The point lies inside the bounds, away from where an outline would run, so it tests the brush
  // and still shows the white of the first fill.
  EXPECT_EQ(c->Pixel(12, 4), clWhite);
  b->Free();
}

TEST(Canvas, FontHeightsArePixelsAt96Dpi) {
  auto* f = TFont::Create();
  // A negative height gives the character height in pixels. Points are pixels * 72 / 96, rounded:
  // 11 gives 8.25 and so 8, 13 gives 9.75 and so 10. The other way, 9 points are 12 pixels, stored
  // as -12.
  f->SetHeight(-11);
  EXPECT_EQ(f->Size(), 8);
  EXPECT_FLOAT_EQ(f->EmPixels(), 11.0f);
  f->SetHeight(-13);
  EXPECT_EQ(f->Size(), 10);
  f->SetSize(9);
  EXPECT_EQ(f->Height(), -12);
  f->Free();
}

TEST(Canvas, TextOutMovesThePenByTheMeasuredWidthAndTextRectLeavesIt) {
  // Every character 7 pixels wide, lines 12 high.
  TCXTextMeasurer old = SetCXTextMeasurer(
      [](const TCXFont&, const String& AText) { return TCXSizeF{7.0f * float(AText.size()), 12.0f}; });
  TBitmap* b = TBitmap::Create();
  b->SetPixelFormat(pf24bit);
  b->SetSize(60, 40);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect({0, 0, 60, 40});
  c->Brush()->SetStyle(bsClear);
  c->TextOut(5, 3, "abc");
  // Three characters of 7 pixels move the pen from 5 to 26; its y stays at the top of the text.
  EXPECT_EQ(c->PenPos(), (TPoint{26, 3}));
  c->TextRect({0, 0, 40, 20}, 2, 2, "abcd");
  EXPECT_EQ(c->PenPos(), (TPoint{26, 3})) << "as the platform's, a text in a rectangle moves no pen";
  // An opaque TextOut fills the measured box behind the text (blanks draw no glyphs).
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBlue);
  c->TextOut(0, 20, "  ");
  // Two blanks measure 14 by 12, so the box covers x 0 to 13 and y 20 to 31. This is its last
  // pixel; the next two checks lie just right of it and just below it.
  EXPECT_EQ(c->Pixel(13, 31), clBlue);
  EXPECT_EQ(c->Pixel(14, 25), clWhite);
  EXPECT_EQ(c->Pixel(5, 32), clWhite);
  EXPECT_EQ(c->PenPos(), (TPoint{14, 20}));
  // The measurer outlives this test, so the earlier one is put back before other tests measure
  // text.
  SetCXTextMeasurer(old);
  b->Free();
}

} // namespace
} // namespace Korvane
