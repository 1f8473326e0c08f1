// A windowed control painted onto a bitmap's canvas (PaintTo) gives what its
// window shows.
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.ExtCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Checks PaintTo by drawing one panel twice, through a grab of its widget and onto a bitmap, and
// comparing the two pixel by pixel. The panel holds a windowed child, TPattern, and a graphic one,
// TGreen, whose plain colours also let single pixels prove that each child landed in its place.
// The grab is taken once and serves as the reference for both bitmap formats.
class TPattern : public TCustomControl {
  KV_CLASS_INLINE(TPattern, TCustomControl)
public:
  using TCustomControl::TCustomControl;

protected:
  void Paint() override {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(ClientRect());
    c->Brush()->SetColor(clRed);
    c->FillRect({4, 4, 30, 20});
    c->Pen()->SetColor(clBlue);
    // On the 60 by 40 control this runs from (0, 39) to (60, 0), well clear of the red pixel
    // probed at (10, 10).
    c->MoveTo(0, Height() - 1);
    c->LineTo(Width(), 0);
  }
};

class TGreen : public TGraphicControl {
  KV_CLASS_INLINE(TGreen, TGraphicControl)
public:
  using TGraphicControl::TGraphicControl;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clGreen);
    Canvas()->FillRect(ClientRect());
  }
};

class PaintToTest : public FormTest {};

TEST_F(PaintToTest, APanelWithWindowedAndGraphicChildrenPaintsOntoABitmapAsItsWindowShows) {
  Form->SetColor(clBtnFace);
  auto* panel = TPanel::Create(Form);
  panel->SetBounds(10, 10, 150, 90);
  panel->SetCaption("Panel");
  panel->SetParent(Form);
  auto* pattern = TPattern::Create(Form);
  pattern->SetBounds(8, 8, 60, 40);
  pattern->SetParent(panel);
  auto* green = TGreen::Create(Form);
  green->SetBounds(100, 50, 30, 20);
  green->SetParent(panel);
  Application->DrainMessages();
  const QImage shown = panel->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The loop below reads the grab by panel coordinates, so it must be one pixel per unit.
  ASSERT_EQ(shown.width(), 150);

  // At an offset on a larger bitmap: the rest keeps its colour.
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    SCOPED_TRACE(format == pf24bit ? "24-bit" : "32-bit");
    TBitmap* b = TBitmap::Create();
    b->SetPixelFormat(format);
    b->SetSize(170, 110);
    b->Canvas()->Brush()->SetColor(clYellow);
    b->Canvas()->FillRect({0, 0, 170, 110});
    b->EndCanvas(); // not bound when PaintTo starts: the bitmap binds itself
    panel->PaintTo(b->Canvas(), 5, 7);
    int differing = 0;
    for (int y = 0; y < 110; ++y)
      for (int x = 0; x < 170; ++x) {
        const TColor got = b->Canvas()->Pixel(x, y);
        // The 150 by 90 panel at offset (5, 7) covers x 5 to 154 and y 7 to 96.
        const bool inside = x >= 5 && x < 155 && y >= 7 && y < 97;
        const QRgb q = inside ? shown.pixel(x - 5, y - 7) : 0;
        const TColor want = inside ? RGB(uint8_t(qRed(q)), uint8_t(qGreen(q)), uint8_t(qBlue(q))) : TColor(clYellow);
        // Every mismatch is counted, but only the first five are printed for each format.
        if (got != want && ++differing <= 5) ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " not " << want;
      }
    EXPECT_EQ(differing, 0);
    // Offset, child position and a point within the child add up to (23, 25), inside the red
    // rectangle.
    EXPECT_EQ(b->Canvas()->Pixel(5 + 8 + 10, 7 + 8 + 10), clRed) << "the windowed child at its place";
    EXPECT_EQ(b->Canvas()->Pixel(5 + 110, 7 + 60), clGreen) << "the graphic child at its place";
    b->Free();
  }

  // A canvas bound to nothing still refuses.
  TCanvas* unbound = TCanvas::Create();
  EXPECT_THROW(panel->PaintTo(unbound, 0, 0), EInvalidOperation);
  unbound->Free();
}

} // namespace
} // namespace Korvane
