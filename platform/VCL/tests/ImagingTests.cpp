// Pictures and the graphics they hold (bitmaps, JPEG images, icons; GIF read
// through Qt), checked against files ImageMagick writes and reads; the DIB
// calls against the bitmap's own rows.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include "FileSizeLimitTestSupport.h"

#include "NotifyTestSupport.h"
#include "System.SysUtils.h"
#include "Vcl.Graphics.h"
#include "Vcl.Imaging.jpeg.h"

namespace Korvane {
namespace {

// Runs the command through the shell and returns what it writes to standard output, or an empty
// string when it can't be started. The exit status is dropped, so a caller that needs success must
// make the command print something, as with "&& echo ok". Paths are joined in unquoted and must
// not contain spaces.
std::string ShellOut(const std::string& ACommand) {
  std::string out;
  FILE* p = popen(ACommand.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// The directory is made at the first call and shared by the tests that ask for it, so file names
// must not clash between them.
std::filesystem::path TempDir() {
  // One per process (another tree's tests may run beside these), gone when the program ends.
  static const struct TDir {
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() / ("vcl-imaging-tests-" + std::to_string(::getpid()));
    TDir() { std::filesystem::create_directories(Path); }
    ~TDir() {
      // With an error code remove_all reports a failure instead of throwing, which in a destructor
      // would end the program.
      std::error_code e;
      std::filesystem::remove_all(Path, e);
    }
  } dir;
  return dir.Path;
}

// Owns an object that is released with Free() rather than delete, so it is freed also when a
// failed ASSERT leaves the test early. It must not be copied: both copies would free the same
// object.
template <class T> struct TFreeing {
  T* P;
  explicit TFreeing(T* AP) : P(AP) {}
  ~TFreeing() { P->Free(); }
  T* operator->() const { return P; }
  // Lets the holder be passed where a plain pointer is wanted. Ownership stays here.
  operator T*() const { return P; }
};

// A 16x8 pf32bit bitmap: left half red, right half blue; the top-left pixel
// half transparent when AAlpha.
TBitmap* TwoColours(bool AAlpha) {
  TBitmap* b = TBitmap::Create(16, 8);
  b->SetPixelFormat(pf32bit);
  for (int32_t y = 0; y < 8; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int32_t x = 0; x < 16; ++x) {
      uint8_t* p = row + x * 4;
      // Bytes are in the order B, G, R, A: x = 7 gives 0, 0, 255, 255 (red) and x = 8 gives 255,
      // 0, 0, 255 (blue).
      p[0] = x < 8 ? 0 : 255, p[1] = 0, p[2] = x < 8 ? 255 : 0, p[3] = 255;
    }
  }
  if (AAlpha) b->ScanLine(0)[3] = 128;
  return b;
}

// Reads a pixel of any graphic as it looks when drawn, by drawing it onto a white bitmap of its
// own size. Transparency therefore shows as a mix with white.
TColor PixelOf(TGraphic* AGraphic, int32_t X, int32_t Y) {
  TFreeing<TBitmap> b(TBitmap::Create(AGraphic->Width(), AGraphic->Height()));
  b->SetPixelFormat(pf24bit);
  b->Canvas()->Brush()->SetColor(clWhite);
  b->Canvas()->FillRect({0, 0, b->Width(), b->Height()});
  b->Canvas()->Draw(0, 0, AGraphic);
  return b->Canvas()->Pixel(X, Y);
}

// Compares the three colour bytes one by one, each with its own tolerance; the top byte of the
// TColor is ignored. With a tolerance of 2, RGB(255, 127, 127) is near RGB(255, 128, 125) but not
// RGB(255, 127, 130).
bool Near(TColor A, TColor B, int ATolerance) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((A >> s) & 0xFF) - int((B >> s) & 0xFF)) > ATolerance) return false;
  return true;
}

TEST(Pictures, LoadEachFormatIntoItsGraphicClass) {
  const auto dir = TempDir();
  TFreeing<TBitmap> source(TwoColours(false));
  const String bmp = (dir / "two.bmp").string(), png = (dir / "two.png").string();
  const String jpg = (dir / "two.jpg").string(), ico = (dir / "two.ico").string(), gif = (dir / "two.gif").string();
  source->SaveToFile(bmp);
  {
    // The PNG is encoded in memory and written by hand. It must be closed before convert reads it
    // to make the GIF.
    const std::vector<uint8_t> bytes = source->Encode("png");
    FILE* f = fopen(png.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  {
    TFreeing<TJPEGImage> j(TJPEGImage::Create());
    j->Assign(source);
    // Set before saving, to keep the JPEG's loss small; what remains is covered by the tolerance
    // of 24 in its case.
    j->SetCompressionQuality(95);
    j->SaveToFile(jpg);
    TFreeing<TIcon> i(TIcon::Create());
    i->Assign(source);
    i->SaveToFile(ico);
  }
  // The files our graphics wrote are what the standard tool reads.
  EXPECT_EQ(ShellOut("identify -format '%m %wx%h' " + jpg), "JPEG 16x8");
  EXPECT_EQ(ShellOut("identify -format '%m %wx%h ' " + ico), "ICO 16x8 ");
  // A GIF written by the standard tool.
  ASSERT_EQ(ShellOut("convert " + png + " " + gif + " && echo ok"), "ok\n");

  // Class is the graphic the picture must choose for the file: PNG and GIF end up in a TBitmap,
  // JPEG and ICO in classes of their own.
  struct TCase {
    String File;
    TClass Class;
    int Tolerance;
  } cases[] = {
      {bmp, TBitmap::ClassInfo(), 0}, {png, TBitmap::ClassInfo(), 0}, {gif, TBitmap::ClassInfo(), 0},
      {jpg, TJPEGImage::ClassInfo(), 24}, {ico, TIcon::ClassInfo(), 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TFreeing<TPicture> p(TPicture::Create());
    TNotifyCounter changes;
    p->SetOnChange(changes.Event());
    p->LoadFromFile(c.File);
    // Stops here when nothing was loaded, since the lines below use the graphic.
    ASSERT_TRUE(p->Graphic());
    EXPECT_EQ(p->Graphic()->ClassType(), c.Class);
    EXPECT_EQ(p->Width(), 16);
    EXPECT_EQ(p->Height(), 8);
    EXPECT_GE(changes.N, 1);
    // One pixel from each half, both away from the edge at x = 8, where JPEG compression may mix
    // the colours.
    EXPECT_TRUE(Near(PixelOf(p->Graphic(), 2, 2), clRed, c.Tolerance)) << std::hex << PixelOf(p->Graphic(), 2, 2);
    EXPECT_TRUE(Near(PixelOf(p->Graphic(), 13, 6), clBlue, c.Tolerance));
  }
}

TEST(Pictures, FailedLoadsLeaveThePictureAlone) {
  const auto dir = TempDir();
  TFreeing<TPicture> p(TPicture::Create());
  TFreeing<TBitmap> b(TwoColours(false));
  p->SetGraphic(b);
  // Three ways to fail: unreadable content behind a known extension, an unknown extension and a
  // missing file. Only junk.png is written.
  const String junk = (dir / "junk.png").string(), other = (dir / "x.xyz").string();
  FILE* f = fopen(junk.c_str(), "wb");
  ASSERT_TRUE(f);
  fputs("not an image", f);
  fclose(f);
  EXPECT_ANY_THROW(p->LoadFromFile(junk));
  EXPECT_THROW(p->LoadFromFile(other), EInvalidGraphic);
  EXPECT_THROW(p->LoadFromFile((dir / "missing.bmp").string()), Exception);
  // The 16x8 bitmap set at the start must have outlived all three failures.
  ASSERT_TRUE(p->HasNonEmptyBitmap());
  EXPECT_EQ(p->Width(), 16);
  TFreeing<TPicture> empty(TPicture::Create());
  EXPECT_THROW(empty->SaveToFile((dir / "none.bmp").string()), EInvalidGraphic);
}

// A save that fails part way (past the file-size limit, a full disk's
// stand-in) raises and leaves the picture that was there whole, with no
// other file beside it: the file was cut to nothing first and kept only the
// bytes written before the failure. Through a picture (PNG, encoded first)
// and a bitmap's own stream (BMP).
TEST(Pictures, ASaveThatFailsPartWayLeavesTheOldFileWhole) {
  // A directory of its own instead of TempDir(), because the files in it are counted at the end
  // and other tests leave theirs in the shared one.
  const auto dir = std::filesystem::temp_directory_path() / ("kv-picture-full-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  TFreeing<TBitmap> big(TBitmap::Create(256, 256));
  TFreeing<TPicture> picture(TPicture::Create());
  picture->SetGraphic(big);
  struct TCase {
    const char* Name;
    std::function<void(const String&)> Save;
  };
  const std::vector<TCase> cases = {
      {"old.png", [&](const String& AFile) { picture->SaveToFile(AFile); }},
      {"old.bmp", [&](const String& AFile) { big->SaveToFile(AFile); }},
  };
  // Longer than the 40 bytes the limit allows, so a file cut short or partly rewritten can't
  // compare equal.
  const std::string old(300, 'Z');
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = (dir / c.Name).string();
    { std::ofstream(file, std::ios::binary) << old; }
    {
      // The limit has a block of its own, so that it is over before the next case writes its 300
      // bytes.
      const TFileSizeLimit limit(40); // less than the first bytes of the picture
      EXPECT_THROW(c.Save(file), Exception);
    }
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), old);
  }
  // Just old.png and old.bmp. A leftover temporary file would make it three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
  std::filesystem::remove_all(dir);
}

TEST(Pictures, AskingForABitmapWithoutSideEffects) {
  TFreeing<TBitmap> source(TwoColours(false));
  TFreeing<TJPEGImage> jpeg(TJPEGImage::Create());
  jpeg->Assign(source);

  TFreeing<TPicture> p(TPicture::Create());
  TNotifyCounter count;
  int& changes = count.N;
  p->SetOnChange(count.Event());
  EXPECT_FALSE(p->HasNonEmptyBitmap());
  EXPECT_TRUE(p->Empty());
  p->SetGraphic(jpeg);
  EXPECT_NE(p->Graphic(), jpeg.P) << "the picture holds a copy";
  // SetGraphic may have notified. From here on only the question itself could raise the count.
  changes = 0;
  EXPECT_FALSE(p->HasNonEmptyBitmap());
  EXPECT_EQ(p->Graphic()->ClassType(), TJPEGImage::ClassInfo());
  EXPECT_EQ(changes, 0);
  // Bitmap() is the asking that changes: the JPEG's pixels become a pf24bit bitmap.
  TBitmap* b = p->Bitmap();
  EXPECT_EQ(p->Graphic(), b);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(b->PixelFormat(), pf24bit);
  EXPECT_TRUE(Near(b->Canvas()->Pixel(2, 2), clRed, 24));
  EXPECT_TRUE(p->HasNonEmptyBitmap());
  // The held graphic's own changes reach the picture's OnChange.
  changes = 0;
  // Changed directly, without going through the picture. A size of 0x0 also makes it empty, which
  // is why HasNonEmptyBitmap turns false though a bitmap is still held.
  b->SetSize(0, 0);
  EXPECT_GE(changes, 1);
  EXPECT_FALSE(p->HasNonEmptyBitmap());

  TFreeing<TPicture> q(TPicture::Create());
  // Even an empty bitmap is copied as a graphic of its own, not shared and not left out.
  q->Assign(p);
  EXPECT_NE(q->Graphic(), p->Graphic());
  EXPECT_EQ(q->Graphic()->ClassType(), TBitmap::ClassInfo());
  // Assigning null drops the graphic.
  q->Assign(nullptr);
  EXPECT_EQ(q->Graphic(), nullptr);
}

TEST(Pictures, IconAlphaBlendsWhenDrawn) {
  // The top-left pixel is red at alpha 128. Over white its red stays 255, while green and blue
  // come to 255 * 127 / 255 = 127.
  TFreeing<TBitmap> source(TwoColours(true));
  TFreeing<TIcon> icon(TIcon::Create());
  icon->Assign(source);
  // Half-transparent red over white.
  EXPECT_TRUE(Near(PixelOf(icon, 0, 0), RGB(255, 127, 127), 2)) << std::hex << PixelOf(icon, 0, 0);
  // The neighbour is opaque, so it must match exactly.
  EXPECT_EQ(PixelOf(icon, 1, 0), clRed);
  // Through an ICO file the alpha survives.
  const String ico = (TempDir() / "alpha.ico").string();
  icon->SaveToFile(ico);
  TFreeing<TIcon> back(TIcon::Create());
  back->LoadFromFile(ico);
  EXPECT_TRUE(Near(PixelOf(back, 0, 0), RGB(255, 127, 127), 2));
  // Asks another reader for the alpha stored in the file, scaled to 0..255. The single quotes keep
  // the shell away from the braces and brackets.
  EXPECT_EQ(ShellOut("identify -format '%[fx:round(255*p{0,0}.a)]' " + ico), "128");
}

// ---------------------------------------------------------------------------
// DIBs.

TEST(Dibs, RowsTopDownAndBottomUpAgainstScanLines) {
  for (TPixelFormat format : {pf24bit, pf32bit})
    for (int32_t bits : {24, 32})
      for (bool topDown : {true, false}) {
        SCOPED_TRACE(std::to_string(int(format)) + " " + std::to_string(bits) + " " + std::to_string(topDown));
        TFreeing<TBitmap> b(TBitmap::Create(5, 3));
        b->SetPixelFormat(format);
        const int bpp = format == pf24bit ? 3 : 4;
        // No value is 0 and none repeats within the bitmap: the rows start at 1, 51 and 101 and
        // the highest value is 2 * 50 + 19 + 1 = 120. A swapped row, column or channel thus shows
        // up.
        for (int32_t y = 0; y < 3; ++y)
          for (int32_t x = 0; x < 5 * bpp; ++x) b->ScanLine(y)[x] = uint8_t(y * 50 + x + 1);
        BITMAPINFO info{};
        // Only the sign matters here. The call without a buffer fills in the real size and keeps
        // the direction: -1 becomes -3.
        info.bmiHeader.biHeight = topDown ? -1 : 1;
        ASSERT_EQ(GetDIBits(b, 0, 3, nullptr, &info), 3);
        EXPECT_EQ(info.bmiHeader.biWidth, 5);
        EXPECT_EQ(info.bmiHeader.biHeight, topDown ? -3 : 3);
        EXPECT_EQ(info.bmiHeader.biBitCount, format == pf24bit ? 24 : 32);
        // The query has just put the bitmap's own depth here, so the wanted one is set after it.
        info.bmiHeader.biBitCount = uint16_t(bits);
        // Rows are padded to whole 32-bit units. For 24 bits, 5 * 24 = 120 rounds up to 128, or 16
        // bytes; for 32 bits, 160 stays as it is, or 20 bytes.
        const int32_t stride = ((5 * bits + 31) & ~31) / 8;
        // The filler 0xEE (238) is above every value in the bitmap, so a byte that was not written
        // can't pass as pixel data.
        std::vector<uint8_t> dib(size_t(stride) * 3, 0xEE);
        ASSERT_EQ(GetDIBits(b, 0, 3, dib.data(), &info), 3);
        for (int32_t line = 0; line < 3; ++line) {
          const int32_t row = topDown ? line : 2 - line;
          for (int32_t x = 0; x < 5; ++x) {
            for (int c = 0; c < 3; ++c)
              ASSERT_EQ(dib[size_t(line * stride + x * bits / 8 + c)], b->ScanLine(row)[x * bpp + c]) << line << " " << x;
            if (bits == 32) {
              // A 24-bit bitmap has no alpha to give, so the fourth byte is 0, not 255.
              EXPECT_EQ(dib[size_t(line * stride + x * 4 + 3)], bpp == 4 ? b->ScanLine(row)[x * 4 + 3] : 0);
            }
          }
        }
        // Back in, into a fresh bitmap: the same rows.
        TFreeing<TBitmap> c(TBitmap::Create(5, 3));
        c->SetPixelFormat(format);
        // The same header goes back in, so depth and direction match the buffer in each of the
        // eight combinations.
        ASSERT_EQ(SetDIBits(c, 0, 3, dib.data(), &info), 3);
        for (int32_t y = 0; y < 3; ++y)
          for (int32_t x = 0; x < 5; ++x) {
            for (int k = 0; k < 3; ++k) ASSERT_EQ(c->ScanLine(y)[x * bpp + k], b->ScanLine(y)[x * bpp + k]);
            if (bpp == 4) {
              // Rows of 24 bits carry no alpha, and a 32-bit bitmap then becomes opaque. With
              // 32-bit rows the alpha comes back unchanged.
              EXPECT_EQ(c->ScanLine(y)[x * 4 + 3], bits == 32 ? b->ScanLine(y)[x * 4 + 3] : 255);
            }
          }
      }
  TFreeing<TBitmap> b(TBitmap::Create(2, 2));
  BITMAPINFO bad{};
  bad.bmiHeader.biWidth = 2, bad.bmiHeader.biHeight = 2, bad.bmiHeader.biBitCount = 16;
  std::vector<uint8_t> buf(64);
  EXPECT_EQ(GetDIBits(b, 0, 2, buf.data(), &bad), 0) << "16-bit rows are not offered";
  // The depth goes back to an accepted 24, so that the compression value alone is the reason for
  // the refusal.
  bad.bmiHeader.biBitCount = 24, bad.bmiHeader.biCompression = 3;
  EXPECT_EQ(SetDIBits(b, 0, 2, buf.data(), &bad), 0);
}

TEST(Dibs, StretchABottomUpDibIntoACanvas) {
  // 2x2, bottom-up: the first row in memory is the bottom one.
  const uint8_t bits[] = {
      0, 0, 255, 0, 255, 0, 0, 0,   // bottom: red, green (padded to 8 bytes)
      255, 0, 0, 255, 255, 255, 0, 0, // top: blue, white
  };
  BITMAPINFO info{};
  // The positive height is what makes the rows bottom-up.
  info.bmiHeader.biWidth = 2, info.bmiHeader.biHeight = 2, info.bmiHeader.biBitCount = 24;
  struct TCase {
    int32_t XSrc, YSrc, W, H;
    TColor TopLeft, BottomRight;
  } cases[] = {
      {0, 0, 2, 2, clBlue, clLime},
      {1, 0, 1, 1, clLime, clLime}, // source Y counts from the bottom
      {0, 1, 1, 1, clBlue, clBlue},
  };
  // Source (1, 0) of size 1x1 is the second pixel of the first row in memory, green, and fills the
  // whole target. Counted from the top it would have been white.
  for (const TCase& c : cases) {
    TFreeing<TBitmap> target(TBitmap::Create(8, 8));
    target->SetPixelFormat(pf24bit);
    const HDC dc = target->Canvas()->Handle();
    // The result is the number of source lines used, c.H, not the 8 lines painted.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 8, 8, c.XSrc, c.YSrc, c.W, c.H, bits, &info), c.H);
    EXPECT_EQ(target->Canvas()->Pixel(0, 0), c.TopLeft);
    EXPECT_EQ(target->Canvas()->Pixel(7, 7), c.BottomRight);
  }
  TFreeing<TBitmap> target(TBitmap::Create(8, 8));
  target->SetPixelFormat(pf24bit);
  const HDC dc = target->Canvas()->Handle();
  // Each source pixel covers a 4x4 block. (3, 3) is the last pixel of the blue block and (4, 4)
  // the first of the green one, so any blending would show at these two.
  StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, bits, &info);
  EXPECT_EQ(target->Canvas()->Pixel(7, 0), clWhite);
  EXPECT_EQ(target->Canvas()->Pixel(0, 7), clRed);
  EXPECT_EQ(target->Canvas()->Pixel(3, 3), clBlue) << "nearest pixels, no blending";
  EXPECT_EQ(target->Canvas()->Pixel(4, 4), clLime);
  // A null device context is answered with 0 lines.
  EXPECT_EQ(StretchDIBits(0, 0, 0, 8, 8, 0, 0, 2, 2, bits, &info), 0);
}

} // namespace
} // namespace Korvane
