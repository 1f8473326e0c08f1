// The display canvas over a TCanvas: a draw layer and canvas calls
// interleaved on a bitmap land in call order (golden), the mapped pen, brush
// and font, clipping by regions, and the wrapped canvas's pen mode.
#include <gtest/gtest.h>

#include <vector>

#include "CanvexaTestSupport.h"
#include "KVCanvasImpl.h"
#include "KVDrawLayers.h"

namespace Korvane::Testing {
namespace {

// A layer that fills its 20 x 20 cell (scaled by the coefficients) in its colour.
class TCellLayer : public TKVDrawLayer {
  KV_CLASS(TCellLayer, TKVDrawLayer)
public:
  using TKVDrawLayer::TKVDrawLayer;
  TAlphaColor Color = 0xC000A000;

protected:
  void IntDraw(const CXGraphics& G, int32_t, int32_t) override {
    Ref<TCXSolidBrush> brush(TCXSolidBrush::Create(Color));
    G->FillRectangle(*brush, 10, 10, 20, 20);
  }
};
KV_CLASS_IMPL(TCellLayer)

TEST(CanvasImpl, LayersAndCanvasCallsLandInCallOrder) {
  TBitmap* bitmap = TBitmap::Create(80, 60);
  bitmap->SetPixelFormat(pf32bit);
  TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas(), 80, 60);
  EXPECT_EQ(canvas->GetWidth(), 80);
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect({0, 0, 80, 60});
  canvas->GetPen()->SetColor(clNavy);
  canvas->GetPen()->SetWidth(3);
  canvas->GetBrush()->SetColor(clYellow);
  canvas->Rectangle(4, 4, 50, 40);              // 1: canvas
  TCellLayer* layer = TCellLayer::Create(nullptr);
  layer->DoLayerDraw(canvas, 80, 60, 1.5f, 1.5f, false); // 2: a layer over it, scaled
  canvas->GetBrush()->SetStyle(kbsClear);
  canvas->GetPen()->SetColor(clRed);
  canvas->Ellipse(30, 20, 76, 56);              // 3: canvas over the layer
  Ref<TCXSolidBrush> blue(TCXSolidBrush::Create(0x800000FF));
  canvas->GetGraphics()->FillRectangle(*blue, 60, 4, 16, 16); // 4: GDI+ again
  canvas->MoveTo(0, 59);
  canvas->LineTo(80, 0);                        // 5: canvas line across all
  layer->Free();
  canvas->Free();
  CXImage image = bitmap->AsCXImage();
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*image, "canvas-impl-order"));
  // The layer (15..45) covers the rectangle's fill; the ellipse's outline crosses the layer.
  EXPECT_TRUE(CanvexaTest::ColorNear(image->GetPixel(20, 20), CanvexaTest::Mix(0xFFFFFF00, 0xFF00A000, 0xC0 / 255.0), 4));
  EXPECT_TRUE(CanvexaTest::ColorNear(image->GetPixel(8, 30), 0xFFFFFF00, 0));
  bitmap->Free();
}

// Degenerate polygons: none or one point draw nothing, two the segment
// between them in the pen's colour (nothing to fill), where two raised
// 'Invalid parameter'.
TEST(CanvasImpl, APolygonOfTwoPointsIsItsSegment) {
  const std::vector<TPoint> cases[] = {{}, {{5, 5}}, {{2, 5}, {17, 5}}, {{4, 1}, {4, 8}}};
  for (const auto& points : cases) {
    TBitmap* bitmap = TBitmap::Create(20, 10);
    bitmap->SetPixelFormat(pf32bit);
    TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas(), 20, 10);
    canvas->GetBrush()->SetColor(clWhite);
    canvas->FillRect({0, 0, 20, 10});
    canvas->GetBrush()->SetColor(clYellow);
    canvas->GetPen()->SetColor(clRed);
    EXPECT_NO_THROW(canvas->Polygon(points)) << points.size();
    canvas->Free();
    CXImage image = bitmap->AsCXImage();
    // The pixels from the first point up to the last (inclusive) may be red, no other.
    int32_t onSegment = 0, elsewhere = 0;
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 20; ++x) {
        const TAlphaColor p = image->GetPixel(x, y);
        const bool inside = points.size() == 2 && x >= points[0].X && x <= points[1].X && y >= points[0].Y &&
                            y <= points[1].Y;
        if (CanvexaTest::ColorNear(p, 0xFFFF0000, 0) && inside) ++onSegment;
        else elsewhere += !CanvexaTest::ColorNear(p, 0xFFFFFFFF, 0);
      }
    const int32_t length = points.size() == 2 ? points[1].X - points[0].X + points[1].Y - points[0].Y : 0;
    EXPECT_GE(onSegment, length) << points.size();
    EXPECT_EQ(elsewhere, 0) << points.size();
    bitmap->Free();
  }
}

TEST(CanvasImpl, PenBrushAndFontMapOntoTheCanvas) {
  TBitmap* bitmap = TBitmap::Create(10, 10);
  TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas());
  TCanvas* c = canvas->Canvas();
  canvas->GetPen()->SetStyle(kpsClear);
  EXPECT_EQ(c->Pen()->Style(), psClear);
  canvas->GetPen()->SetStyle(kpsSolid);
  canvas->SetStrokeDash(sdDashDot);
  EXPECT_EQ(c->Pen()->Style(), psDot);
  canvas->ResetDash();
  EXPECT_EQ(c->Pen()->Style(), psSolid);
  canvas->GetBrush()->SetStyle(kbsClear);
  EXPECT_EQ(c->Brush()->Style(), bsClear);
  canvas->GetFont()->SetName("Arial");
  canvas->GetFont()->SetSize(12);
  canvas->GetFont()->SetStyle(1 | 4);
  EXPECT_EQ(c->Font()->Name(), "Arial");
  EXPECT_EQ(c->Font()->Size(), 12);
  EXPECT_EQ(c->Font()->Style(), (TFontStyles{fsBold, fsUnderline}));
  canvas->SetFontAngle(900);
  EXPECT_EQ(c->Font()->Orientation(), 900);
  canvas->SetPenPos({3, 4});
  EXPECT_EQ(c->PenPos(), (TPoint{3, 4}));
  // What the interface does not carry goes through the wrapped canvas.
  c->Pen()->SetMode(pmXor);
  EXPECT_EQ(canvas->Canvas()->Pen()->Mode(), pmXor);
  canvas->Free();
  bitmap->Free();
}

TEST(CanvasImpl, RegionsClipCanvasAndSurfaceAlike) {
  TBitmap* bitmap = TBitmap::Create(40, 40);
  bitmap->SetPixelFormat(pf32bit);
  TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas(), 40, 40);
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect({0, 0, 40, 40});
  HRGN region = CreateRectRgn(10, 10, 30, 30);
  canvas->SelectClipRgn(uint32_t(region));
  canvas->ExcludeClipRect(15, 15, 25, 25);
  canvas->GetBrush()->SetColor(clRed);
  canvas->FillRect({0, 0, 20, 40});
  Ref<TCXSolidBrush> blue(TCXSolidBrush::Create(0xFF0000FF));
  canvas->GetGraphics()->FillRectangle(*blue, 20, 0, 20, 40);
  EXPECT_EQ(canvas->GetClipRect(), (TRect{10, 10, 30, 30}));
  canvas->ResetClipRect();
  canvas->GetBrush()->SetColor(clLime);
  canvas->FillRect({0, 0, 3, 3}); // no clip any more
  canvas->Free();
  DeleteObject(region);
  CXImage image = bitmap->AsCXImage();
  const struct {
    int32_t X, Y;
    TAlphaColor Expected;
  } pixels[] = {{5, 20, 0xFFFFFFFF},  {12, 20, 0xFFFF0000}, {18, 18, 0xFFFFFFFF}, {22, 12, 0xFF0000FF},
                {22, 20, 0xFFFFFFFF}, {35, 20, 0xFFFFFFFF}, {1, 1, 0xFF00FF00}};
  for (const auto& p : pixels) EXPECT_EQ(image->GetPixel(p.X, p.Y), p.Expected) << p.X << "," << p.Y;
  bitmap->Free();
}

// The focus rectangle is the inverse of what lies beneath: it shows on black
// and on white, and a second one takes it away.
TEST(CanvasImpl, TheFocusRectangleInvertsWhatLiesBeneath) {
  TBitmap* bitmap = TBitmap::Create(60, 30);
  bitmap->SetPixelFormat(pf24bit);
  TCanvas* c = bitmap->Canvas();
  c->Brush()->SetColor(clBlack);
  c->FillRect({0, 0, 30, 30});
  c->Brush()->SetColor(clWhite);
  c->FillRect({30, 0, 60, 30});
  auto frameInk = [&](int32_t AFrom, int32_t ATo, TColor AInk) {
    int ink = 0;
    for (int32_t x = AFrom; x < ATo; ++x) ink += c->Pixel(x, 5) == AInk;
    return ink;
  };
  TKVCanvasImpl* canvas = TKVCanvasImpl::Create(c, 60, 30);
  canvas->DrawFocusRect({5, 5, 55, 25});
  EXPECT_GT(frameInk(6, 29, clWhite), 5) << "white dots over black";
  EXPECT_GT(frameInk(31, 54, clBlack), 5) << "black dots over white";
  EXPECT_EQ(c->Pixel(10, 10), clBlack) << "the inside is left alone";
  EXPECT_EQ(c->Pen()->Mode(), pmCopy) << "the pen is given back as it was";
  canvas->DrawFocusRect({5, 5, 55, 25});
  EXPECT_EQ(frameInk(6, 29, clWhite), 0);
  EXPECT_EQ(frameInk(31, 54, clBlack), 0);
  canvas->Free();
  bitmap->Free();
}

} // namespace
} // namespace Korvane::Testing
