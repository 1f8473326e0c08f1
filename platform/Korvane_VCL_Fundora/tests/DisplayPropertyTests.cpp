// The display pen, brush and font objects, the optional label and pen, and
// the marker routine, drawn through the display canvas on a bitmap.
#include <gtest/gtest.h>

#include "CanvexaTestSupport.h"
#include "KVCanvasImpl.h"
#include "WYDisplayProperties.h"

namespace Korvane::Testing {
namespace {

// Paints markers on small bitmaps and reads the pixels back, and pushes pen, brush and font
// objects into a canvas to see what arrives. The marker tests go from a white bitmap through the
// draw routine to an image scanned for pixels that are not white, so neither pen nor brush may be
// white there. The property tests compare the canvas's own pen, brush and font with the source
// objects, then count change reports and ask which properties would be stored. Objects made with
// Create are freed by hand, the canvas wrapper before the bitmap it draws on.
constexpr TAlphaColor KWhite = 0xFFFFFFFF, KPen = 0xFF0000FF, KBrush = 0xFFFFFF00;

// At 41 x 41 the point (20, 20) is the exact middle. The largest marker, size 9 plus highlight 2,
// reaches from 9 to 31, so one drawn too large still shows instead of being cut off at the edge.
struct TMarkerBitmap {
  TBitmap* Bitmap = TBitmap::Create(41, 41);
  TKVCanvasImpl* Canvas = nullptr;
  TMarkerBitmap() {
    Bitmap->SetPixelFormat(pf32bit);
    Canvas = TKVCanvasImpl::Create(Bitmap->Canvas(), 41, 41);
    // FillRect paints with the current brush, so white must be set before it and yellow only
    // after. In the other order the background would be yellow and Drawn would return the whole
    // bitmap.
    Canvas->GetBrush()->SetColor(clWhite);
    Canvas->FillRect({0, 0, 41, 41});
    Canvas->GetPen()->SetColor(clBlue);
    Canvas->GetBrush()->SetColor(clYellow);
  }
  ~TMarkerBitmap() {
    Canvas->Free();
    Bitmap->Free();
  }
};

// The box of pixels that are not white.
TRect Drawn(const TCXImage& AImage) {
  // The box starts inside out, so the first drawn pixel sets all four sides; a fully white image
  // returns these start values and fails the position checks. Right and Bottom are the last drawn
  // pixels themselves, not one past them as in FillRect.
  TRect box{1000, 1000, -1, -1};
  for (int32_t y = 0; y < AImage.GetHeight(); ++y)
    for (int32_t x = 0; x < AImage.GetWidth(); ++x)
      if (AImage.GetPixel(x, y) != KWhite) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x);
        box.Bottom = std::max(box.Bottom, y);
      }
  return box;
}

TEST(DisplayMarkers, EveryShapeIsCentredOnItsPointAndSpansItsSize) {
  // Filled: the centre takes the brush (or stays empty in an outline pass); strokes: the pen.
  const struct {
    TWYDisplayMarkerShape Shape;
    bool Filled;
    bool Wide, Tall; // spans 2r + 1 across, down
  } shapes[] = {
      {msCircle, true, true, true},          {msSquare, true, true, true},         {msDiamond, true, true, true},
      {msPlus, false, true, true},           {msCross, false, true, true},         {msStar, false, true, true},
      {msTriangleUp, true, true, true},      {msTriangleDown, true, true, true},   {msTriangleLeft, true, true, true},
      {msTriangleRight, true, true, true},   {msHLine, false, true, false},        {msVLine, false, false, true},
  };
  for (const auto& s : shapes)
    for (uint32_t size : {3u, 5u, 9u})
      for (int32_t highlight : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "shape " << int(s.Shape) << " size " << size << " highlight " << highlight);
        // A fresh bitmap for each combination keeps earlier drawings out of the box.
        TMarkerBitmap m;
        WYDisplayMarkerDrawSize(m.Canvas, 20, 20, s.Shape, size, highlight, false);
        CXImage image = m.Bitmap->AsCXImage();
        // The size works as a radius, and the highlight widens it: size 5 with highlight 2 gives r
        // = 7, so the box runs from 13 to 27, 15 pixels across.
        const int32_t r = int32_t(size) + highlight;
        const TRect box = Drawn(*image);
        // Curved and slanted outlines may land one pixel off (the canvas's rasterising, a
        // triangle's mitred corners); square and strokes are exact.
        const int32_t slack = s.Shape == msCircle || s.Shape == msDiamond || (s.Shape >= msTriangleUp &&
                                                                                s.Shape <= msTriangleRight) ? 1 : 0;
        // A shape that is not wide must have both Left and Right at 20, which also proves that its
        // stroke is one pixel thick. The slack above picks the triangles by enum range, so the
        // four must stay next to each other in the enum.
        EXPECT_NEAR(box.Left, s.Wide ? 20 - r : 20, slack);
        EXPECT_NEAR(box.Right, s.Wide ? 20 + r : 20, slack);
        EXPECT_NEAR(box.Top, s.Tall ? 20 - r : 20, slack);
        EXPECT_NEAR(box.Bottom, s.Tall ? 20 + r : 20, slack);
        const TAlphaColor centre = image->GetPixel(20, 20);
        if (!s.Filled) EXPECT_EQ(centre, KPen);
        else EXPECT_EQ(centre, highlight > 0 ? KWhite : KBrush);
        // The canvas keeps its brush after an outline pass.
        EXPECT_EQ(m.Canvas->Canvas()->Brush()->Style(), bsSolid);
      }
}

TEST(DisplayMarkers, APointIsOnePixelAndContoursOnlyLeaveTheInsideEmpty) {
  {
    TMarkerBitmap m;
    // The coordinates differ, so swapping x and y would show. The size of 5 must have no effect on
    // a plain point.
    WYDisplayMarkerDrawSize(m.Canvas, 7, 9, msPoint, 5, 0, false);
    CXImage image = m.Bitmap->AsCXImage();
    EXPECT_EQ(Drawn(*image), (TRect{7, 9, 7, 9}));
    EXPECT_EQ(image->GetPixel(7, 9), KPen);
  }
  {
    TMarkerBitmap m;
    WYDisplayMarkerDrawSize(m.Canvas, 20, 20, msPoint, 5, 3, false);
    CXImage image = m.Bitmap->AsCXImage();
    // A ring of radius 4 round the point, whatever the size.
    const TRect box = Drawn(*image);
    // Size 5 plus highlight 3 would reach from 12 to 28; a box of 16 to 24 shows that the size is
    // left out.
    EXPECT_NEAR(box.Left, 16, 1);
    EXPECT_EQ(box.Right, 24);
    EXPECT_NEAR(box.Top, 16, 1);
    EXPECT_EQ(box.Bottom, 24);
    EXPECT_EQ(image->GetPixel(20, 20), KWhite);
  }
  {
    TMarkerBitmap m;
    WYDisplayMarkerDrawSize(m.Canvas, 20, 20, msSquare, 6, 0, true);
    CXImage image = m.Bitmap->AsCXImage();
    // With highlight 0 only the last argument keeps the yellow out of the middle. The pixel at 14
    // = 20 - 6 lies on the left edge and proves that the outline itself was still drawn.
    EXPECT_EQ(image->GetPixel(20, 20), KWhite);
    EXPECT_EQ(image->GetPixel(14, 20), KPen);
  }
  // No canvas: nothing happens.
  WYDisplayMarkerDrawSize(nullptr, 0, 0, msCircle, 5, 0, false);
}

TEST(DisplayMarkers, AHighlightPassRingsTheMarkerDrawnOverIt) {
  // One cell of 24 pixels per shape, centred at 12 + shape * 24: value 12 lands at 300 in a width
  // of 312. A shape with a higher value would fall outside the bitmap, so the cell count has to
  // grow with the enum.
  TBitmap* bitmap = TBitmap::Create(13 * 24, 24);
  bitmap->SetPixelFormat(pf32bit);
  TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas(), bitmap->Width(), bitmap->Height());
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect({0, 0, bitmap->Width(), bitmap->Height()});
  TWYDisplayPen* pen = TWYDisplayPen::Create();
  TWYDisplayBrush* brush = TWYDisplayBrush::Create();
  brush->SetColor(clLime);
  for (int32_t shape = msPoint; shape <= msVLine; ++shape) {
    const int32_t x = 12 + shape * 24;
    // The highlight pass: a wider yellow pen, then the marker in its own pen and brush.
    canvas->GetPen()->SetColor(clYellow);
    canvas->GetPen()->SetWidth(3);
    WYDisplayMarkerDrawSize(canvas, x, 12, TWYDisplayMarkerShape(shape), 6, 1, false);
    // The pen still has the highlight's yellow and width 3, so both objects are applied again for
    // each shape. The marker at radius 6 then goes over the ring at radius 7, leaving yellow
    // showing round it.
    canvas->SetFromDisplayBrush(brush);
    canvas->SetFromDisplayPen(pen);
    WYDisplayMarkerDrawSize(canvas, x, 12, TWYDisplayMarkerShape(shape), 6, 0, false);
  }
  pen->Free();
  brush->Free();
  canvas->Free();
  CXImage image = bitmap->AsCXImage();
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*image, "display-markers"));
  bitmap->Free();
}

// Counts the change reports an owner hears.
struct TChanges {
  int32_t Count = 0;
  // The returned closure keeps a pointer to this object, so the counter must outlive whatever
  // holds the closure.
  TProc<> Proc() {
    return [this] { ++Count; };
  }
};

TEST(DisplayProperties, TheCanvasTakesPenBrushAndFont) {
  TBitmap* bitmap = TBitmap::Create(10, 10);
  TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas());
  // The checks read the underlying canvas, so they see what really arrived there.
  TCanvas* c = canvas->Canvas();
  TWYDisplayPen* pen = TWYDisplayPen::Create();
  TWYDisplayBrush* brush = TWYDisplayBrush::Create();
  TWYOptionalLabel* label = TWYOptionalLabel::Create();
  // The defaults: a solid red pen of width 1, a solid red brush.
  canvas->SetFromDisplayPen(pen);
  canvas->SetFromDisplayBrush(brush);
  EXPECT_EQ(c->Pen()->Color(), clRed);
  EXPECT_EQ(c->Pen()->Width(), 1);
  EXPECT_EQ(c->Pen()->Style(), psSolid);
  EXPECT_EQ(c->Brush()->Color(), clRed);
  EXPECT_EQ(c->Brush()->Style(), bsSolid);

  const struct {
    TPenStyle Style;
    // Clear and solid share the solid dash, so only the style check tells them apart. Solid comes
    // last and leaves the teal pen that the nil checks below rely on.
    TKVStrokeDash Dash;
  } styles[] = {{psDash, sdDashDash}, {psDot, sdDashDot}, {psDashDot, sdDashDashDot},
                {psDashDotDot, sdDashDashDotDot}, {psClear, sdDashSolid}, {psSolid, sdDashSolid}};
  for (const auto& s : styles) {
    pen->SetStyle(s.Style);
    pen->SetWidth(3);
    pen->SetColor(clTeal);
    canvas->SetFromDisplayPen(pen);
    EXPECT_EQ(c->Pen()->Style(), s.Style);
    EXPECT_EQ(canvas->GetStrokeDash(), s.Dash);
    EXPECT_EQ(c->Pen()->Width(), 3);
    EXPECT_EQ(c->Pen()->Color(), clTeal);
  }
  // The style is set before the colour, and both must arrive: assigning a colour to a clear VCL
  // brush turns it solid, which must not happen on the way.
  brush->SetStyle(bsClear);
  brush->SetColor(clNavy);
  canvas->SetFromDisplayBrush(brush);
  EXPECT_EQ(c->Brush()->Style(), bsClear);
  EXPECT_EQ(canvas->GetBrush()->GetStyle(), kbsClear);
  EXPECT_EQ(c->Brush()->Color(), clNavy);

  label->Font()->SetName("Courier New");
  label->Font()->SetSize(13);
  label->Font()->SetColor(clGreen);
  label->Font()->SetStyle({fsBold, fsItalic});
  canvas->SetFromDisplayFont(label->Font());
  EXPECT_EQ(c->Font()->Name(), "Courier New");
  EXPECT_EQ(c->Font()->Size(), 13);
  EXPECT_EQ(c->Font()->Color(), clGreen);
  EXPECT_EQ(c->Font()->Style(), (TFontStyles{fsBold, fsItalic}));

  // Nil changes nothing.
  canvas->SetFromDisplayPen(nullptr);
  canvas->SetFromDisplayBrush(nullptr);
  canvas->SetFromDisplayFont(nullptr);
  EXPECT_EQ(c->Pen()->Color(), clTeal);
  EXPECT_EQ(c->Brush()->Color(), clNavy);
  EXPECT_EQ(c->Font()->Name(), "Courier New");
  label->Free();
  brush->Free();
  pen->Free();
  canvas->Free();
  bitmap->Free();
}

// A label font whose Name was cleared gives the canvas the default Tahoma,
// so its text draws, where the canvas raised 'Invalid parameter' at it.
TEST(DisplayProperties, AFontWithoutANameGivesTheCanvasTheDefault) {
  TBitmap* bitmap = TBitmap::Create(40, 20);
  TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas(), 40, 20);
  TWYDisplayFont* font = TWYDisplayFont::Create();
  font->SetName("");
  canvas->SetFromDisplayFont(font);
  // The default name is looked for on the canvas's font, not on the display font whose name was
  // cleared.
  EXPECT_EQ(canvas->Canvas()->Font()->Name(), "Tahoma");
  EXPECT_NO_THROW(canvas->TextOut(0, 0, "12.5"));
  font->Free();
  canvas->Free();
  bitmap->Free();
}

TEST(DisplayProperties, ChangesReachTheOwnerOnceAndDefaultsDecideWhatIsStored) {
  // The groups share their owner's lock, whose change notification the owner hears.
  TChanges changes;
  // Declared after the counter and before the groups, the lock is released only after the groups
  // are freed and while the counter still exists.
  Ref<IChangeNotifyLock> lock(TChangeNotifyLock::Create(changes.Proc()));
  TKVOptionalPenProperty* contour = TKVOptionalPenProperty::Create(nullptr, lock, nullptr, TColor(clBlue));
  TWYOptionalLabel* label = TWYOptionalLabel::Create(nullptr, lock, nullptr);
  TWYDisplayBrush* brush = TWYDisplayBrush::Create(nullptr, lock, nullptr);

  // The colour constructor sets value and stored default, telling no one.
  EXPECT_EQ(contour->Pen()->Color(), clBlue);
  EXPECT_TRUE(contour->Visible());
  EXPECT_FALSE(label->Visible());
  EXPECT_EQ(changes.Count, 0);
  // AName must be a published property of the object's class, as the lookup result is used
  // directly.
  auto stored = [](TObject* AObject, const char* AName) {
    return FindPublishedProperty(AObject->ClassType(), AName)->IsStored(AObject);
  };
  EXPECT_FALSE(stored(contour->Pen(), "Color"));

  struct Step {
    const char* Name;
    std::function<void()> Do;
    int32_t Reports;
  };
  // The steps run in order and build on each other: a repeated value reports nothing only because
  // the step before it set that value. The checks after the loop rely on the final state.
  const Step steps[] = {
      {"pen colour", [&] { contour->Pen()->SetColor(clRed); }, 1},
      {"same pen colour", [&] { contour->Pen()->SetColor(clRed); }, 0},
      {"pen width", [&] { contour->Pen()->SetWidth(4); }, 1},
      {"visible", [&] { contour->SetVisible(false); }, 1},
      {"label font size", [&] { label->Font()->SetSize(20); }, 1},
      {"label text", [&] { label->SetText("%X : %Y"); }, 1},
      {"same label text", [&] { label->SetText("%X : %Y"); }, 0},
      {"brush style", [&] { brush->SetStyle(bsClear); }, 1},
      {"brush defaults", [&] {
         brush->SetStyleDefault(bsClear);
         brush->SetColorDefault(clGreen);
       }, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    const int32_t before = changes.Count;
    s.Do();
    EXPECT_EQ(changes.Count - before, s.Reports);
  }
  // Stored means different from this object's own default: red is a pen's usual default, but this
  // one was created with blue.
  EXPECT_TRUE(stored(contour->Pen(), "Color"));
  EXPECT_FALSE(stored(brush, "Style"));
  // The brush's colour was never set, so moving its default to green must not make it count as
  // stored.
  EXPECT_FALSE(stored(brush, "Color"));
  // Solid is what a new brush starts with, yet it is stored here because the default was moved to
  // clear.
  brush->SetStyle(bsSolid);
  EXPECT_TRUE(stored(brush, "Style"));

  // Assign copies the groups' settings, the pen inside included.
  TKVOptionalPenProperty* copy = TKVOptionalPenProperty::Create();
  copy->Assign(contour);
  EXPECT_FALSE(copy->Visible());
  EXPECT_EQ(copy->Pen()->Color(), clRed);
  EXPECT_EQ(copy->Pen()->Width(), 4);
  // Widths below 0 are 0; font sizes below 1 are 1.
  copy->Pen()->SetWidth(-3);
  EXPECT_EQ(copy->Pen()->Width(), 0);
  label->Font()->SetSize(0);
  EXPECT_EQ(label->Font()->Size(), 1);
  copy->Free();
  brush->Free();
  label->Free();
  contour->Free();
}

TEST(DisplayProperties, DeclaredDefaultsMatchTheObjects) {
  int32_t checked = 0;
  EXPECT_EQ(FindDefaultMismatches(&checked), std::vector<String>{});
  // Without this check, a search that found no properties to compare would pass with an empty
  // list.
  EXPECT_GT(checked, 0);
}

} // namespace
} // namespace Korvane::Testing
