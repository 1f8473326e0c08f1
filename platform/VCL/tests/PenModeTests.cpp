// Pen modes: what a shape draws combines with what lies beneath as the
// platform's raster operations do, on lines, frames and fills.
#include <QImage>

#include <cairo.h>

#include <gtest/gtest.h>

#include "GoldenImageTestSupport.h"
#include "Vcl.Graphics.h"

using namespace Korvane;

namespace {

TBitmap* Ground(int32_t AWidth, int32_t AHeight, TColor AColor) {
  TBitmap* b = TBitmap::Create();
  b->SetPixelFormat(pf24bit);
  b->SetSize(AWidth, AHeight);
  b->Canvas()->Brush()->SetColor(AColor);
  b->Canvas()->FillRect({0, 0, AWidth, AHeight});
  return b;
}

QImage ImageOf(TBitmap* ABitmap) {
  QImage image(ABitmap->Width(), ABitmap->Height(), QImage::Format_RGB32);
  for (int32_t y = 0; y < ABitmap->Height(); ++y)
    for (int32_t x = 0; x < ABitmap->Width(); ++x) {
      const TColor c = ABitmap->Canvas()->Pixel(x, y);
      image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
  return image;
}

TEST(PenModes, EachModeCombinesThePenWithWhatLiesBeneath) {
  // Pen (and brush) RGB(0x50, 0xA0, 0xF0) over RGB(0x30, 0x60, 0x90).
  const struct {
    TPenMode Mode;
    TColor Result;
  } rows[] = {
      {pmBlack, RGB(0x00, 0x00, 0x00)},       {pmWhite, RGB(0xFF, 0xFF, 0xFF)},
      {pmNop, RGB(0x30, 0x60, 0x90)},         {pmNot, RGB(0xCF, 0x9F, 0x6F)},
      {pmCopy, RGB(0x50, 0xA0, 0xF0)},        {pmNotCopy, RGB(0xAF, 0x5F, 0x0F)},
      {pmMergePenNot, RGB(0xDF, 0xBF, 0xFF)}, {pmMaskPenNot, RGB(0x40, 0x80, 0x60)},
      {pmMergeNotPen, RGB(0xBF, 0x7F, 0x9F)}, {pmMaskNotPen, RGB(0x20, 0x40, 0x00)},
      {pmMerge, RGB(0x70, 0xE0, 0xF0)},       {pmNotMerge, RGB(0x8F, 0x1F, 0x0F)},
      {pmMask, RGB(0x10, 0x20, 0x90)},        {pmNotMask, RGB(0xEF, 0xDF, 0x6F)},
      {pmXor, RGB(0x60, 0xC0, 0x60)},         {pmNotXor, RGB(0x9F, 0x3F, 0x9F)},
  };
  const TColor pen = RGB(0x50, 0xA0, 0xF0), ground = RGB(0x30, 0x60, 0x90);
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.Mode));
    TBitmap* b = Ground(40, 30, ground);
    TCanvas* c = b->Canvas();
    c->Pen()->SetColor(pen);
    c->Pen()->SetMode(row.Mode);
    c->Brush()->SetColor(pen);
    // A fill and its frame, a line, an ellipse's inside, a polygon's inside.
    c->Rectangle(2, 2, 12, 12);
    EXPECT_EQ(c->Pixel(2, 2), row.Result) << "frame";
    EXPECT_EQ(c->Pixel(6, 6), row.Result) << "fill";
    c->MoveTo(0, 20);
    c->LineTo(40, 20);
    EXPECT_EQ(c->Pixel(30, 20), row.Result) << "line";
    c->Ellipse(20, 2, 36, 18);
    EXPECT_EQ(c->Pixel(28, 10), row.Result) << "ellipse";
    const TPoint tri[] = {{2, 23}, {14, 23}, {8, 29}};
    c->Polygon(tri);
    EXPECT_EQ(c->Pixel(8, 25), row.Result) << "polygon";
    EXPECT_EQ(c->Pixel(16, 6), ground) << "nothing outside the shapes";
    b->Free();
  }
}

TEST(PenModes, NotInvertsAFrameOverBlackAndWhiteAndXorTwiceLeavesTheGround) {
  // Black on the left, white on the right.
  TBitmap* b = Ground(120, 60, clBlack);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect({60, 0, 120, 60});
  const QImage before = ImageOf(b);

  c->Brush()->SetStyle(bsClear);
  c->Pen()->SetColor(clRed); // the colour does not matter to pmNot
  c->Pen()->SetMode(pmNot);
  c->Rectangle(10, 8, 110, 30);
  EXPECT_EQ(c->Pixel(20, 8), clWhite) << "over black";
  EXPECT_EQ(c->Pixel(100, 8), clBlack) << "over white";
  EXPECT_EQ(c->Pixel(20, 15), clBlack) << "the inside of a clear brush stays";
  EXPECT_EQ(c->Pixel(100, 15), clWhite);

  // A line drawn once shows; drawn twice more it is gone again, pixel for pixel.
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetColor(RGB(0x20, 0xC0, 0x40));
  c->Pen()->SetWidth(3);
  c->MoveTo(5, 50);
  c->LineTo(115, 40);
  EXPECT_EQ(c->Pixel(20, 49), RGB(0x20, 0xC0, 0x40));
  EXPECT_EQ(c->Pixel(100, 41), RGB(0xDF, 0x3F, 0xBF));
  const QImage once = ImageOf(b);
  c->MoveTo(5, 35);
  c->LineTo(115, 55);
  c->MoveTo(5, 35);
  c->LineTo(115, 55);
  EXPECT_EQ(ImageOf(b), once);
  c->Pen()->SetMode(pmNot);
  c->Pen()->SetWidth(1);
  c->Rectangle(10, 8, 110, 30);
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetWidth(3);
  c->MoveTo(5, 50);
  c->LineTo(115, 40);
  EXPECT_EQ(ImageOf(b), before) << "each drawn twice: the ground as it was";

  // The golden: the frame and the single line drawn again.
  c->Pen()->SetMode(pmNot);
  c->Pen()->SetWidth(1);
  c->Rectangle(10, 8, 110, 30);
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetWidth(3);
  c->MoveTo(5, 50);
  c->LineTo(115, 40);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(ImageOf(b), KV_FIXTURES, "pen-modes.png", 0));
  b->Free();
}

// On a window's surface a control paints at its origin, within its clip.
TEST(PenModes, APaintAtAnOriginInvertsItsOwnPixelsOnly) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  TCanvas* c = TCanvas::Create();
  c->Bind(surface, {10, 5}, {0, 0, 20, 20});
  c->Pen()->SetMode(pmNot);
  c->Brush()->SetStyle(bsClear);
  c->Rectangle(0, 0, 25, 25); // its right and bottom edges fall outside the clip
  c->Unbind();
  c->Free();
  cairo_surface_flush(surface);
  auto at = [&](int X, int Y) {
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                        Y * cairo_image_surface_get_stride(surface));
    return row[X] & 0xFFFFFF;
  };
  EXPECT_EQ(at(10, 5), 0xFFFFFFu);
  EXPECT_EQ(at(20, 5), 0xFFFFFFu);
  EXPECT_EQ(at(10, 20), 0xFFFFFFu);
  EXPECT_EQ(at(9, 5), 0u);
  EXPECT_EQ(at(10, 4), 0u);
  EXPECT_EQ(at(15, 10), 0u);
  EXPECT_EQ(at(30, 5), 0u) << "outside the clip";
  cairo_surface_destroy(surface);
}

} // namespace
