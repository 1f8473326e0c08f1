// Drawing of the diagram: component boxes with their caption bands, buttons,
// pin points, pin-list and property boxes, dispatcher and label boxes, drag
// shadows, and the graph's drawing pass with its drawing-size calculation.
#include <climits>
#include <cmath>
#include <vector>

#include "RZEditorComponent.h"
#include "RZEditorExtTypes.h"
#include "RZEditorUtils.h"

namespace Korvane {

namespace {


// Turns edges into origin plus size, the form the surface's rectangle calls take: edges {10, 20,
// 110, 70} become X 10, Y 20, Width 100, Height 50.
TCXRectF RectF(const TRect& R) {
  return {float(R.Left), float(R.Top), float(R.Right - R.Left), float(R.Bottom - R.Top)};
}

// The comparisons are strict, so rectangles that only share an edge do not meet: {0, 0, 10, 10}
// and {10, 0, 20, 10} give false.
bool Intersects(const TRect& A, const TRect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// Restores the surface's transform when the scope ends.
struct TTransformKeeper {
  // A reference to the caller's handle, not a copy: the handle must outlive the keeper, which
  // reads it again in its destructor. That holds where the keeper is a local declared in a method
  // that was given the surface.
  const CXGraphics& G;
  TCXMatrix Saved;
  explicit TTransformKeeper(const CXGraphics& AGraphics) : G(AGraphics), Saved(AGraphics->GetTransform()) {}
  ~TTransformKeeper() { G->SetTransform(Saved); }
};

// A dual band gets a plain rectangle and is done; a one-sided band takes the clipped path that
// matches its side. The one path serves both the fill and the outline, so the two follow the same
// edge, and the outline comes second so the fill does not cover it.
void DrawBand(const CXGraphics& G, const TCXRectF& R, bool ADual, bool AInput, const TRZEDrawingItems& AItems,
              const CXBrush& ABrush) {
  if (ADual) {
    G->FillRectangle(*ABrush, R);
    G->DrawRectangle(*AItems.Pen, R.X, R.Y, R.Width, R.Height);
    return;
  }
  CXGraphicsPath path = AInput ? GetLeftClippedRoundedRect(R, 5, 22) : GetRightClippedRoundedRect(R, 5, 22);
  G->FillPath(*ABrush, *path);
  G->DrawPath(*AItems.Pen, *path);
}

} // namespace

// ---------------------------------------------------------------------------
// Pin points

CXBrush TRZEPinProxyPoint::BrushFromPin(TRZEPinProxyPoint* APoint) {
  // Picks this point's colour as seen from APoint, the strongest relation first: already
  // connected, then connectable directly, then connectable through a converter. With no APoint or
  // no relation the plain pin brush comes back, so callers get a brush in either case.
  const TRZEDrawResources& r = FGraph->FDrawResources;
  if (!APoint) return r.FPinBrush;
  // For a single-linked point the multi-linked point at its other end is asked as well, so that
  // the remaining points wired to that same multi-linked point also count as connected to APoint.
  TRZEPinProxyPoint* linked = APoint;
  if (auto* single = dynamic_cast<TRZESingleLinkedPinPoint*>(APoint))
    if (TRZEMultiLinkedPinPoint* multi = single->GetMultiLinkedPin()) linked = multi;
  bool converter = false;
  // The second test runs only when the first fails, and the converter flag is read after both. The
  // main point of a wire being dragged takes the selected brush before the converter green is
  // considered.
  if (linked->IsConnectedTo(this, converter) || APoint->IsConnectedTo(this, converter)) {
    Ref<IRZConnectingPoints> cp = FGraph->GetConnectingPoints();
    if (cp && cp->GetMainPoint() == APoint) return r.FSelectedLinkBrush;
    if (converter) return CXBrush(TCXSolidBrush::Create(0xFF008000));
    return r.FHighlightedByLinkPinBrush;
  }
  if (APoint->CanConnectTo(this, false)) return r.FCanConnectDirectPinBrush;
  if (APoint->CanConnectTo(this, true)) return r.FCanConnectConverterPinBrush;
  return r.FPinBrush;
}

// The brush is settled by the first case that applies: a highlighted link holding this point, the
// pointer on the point itself, a wire being dragged, the pointer on another point, then the
// pointer on this point's own side of a pin list. What none of them colours goes through the
// search below and ends at the plain brush.
void TRZEPinProxyPoint::Draw(const CXGraphics& AGraphics, bool AIncludeText, const TRect&, TRZEDrawStarte ADrawState,
                             bool, bool AForHint) {
  if (!FGraph->DrawsDetail(float(GetPinSize()))) return;
  const TRZEFilterDrawingItems& s = FGraph->GetDrawingItems(ADrawState);
  const TRZEDrawResources& r = FGraph->FDrawResources;
  Ref<IRZConnectingPoints> cp = FGraph->GetConnectingPoints();
  bool connecting = cp && cp->GetCount() > 0;
  TRZEObject* over = FGraph->FHighlightedComponent;
  CXBrush brush;
  auto* overLink = dynamic_cast<TRZELink*>(over);
  if (overLink && overLink->GetPoints().Contains(this)) {
    brush = r.FHighlightedByLinkPinBrush;
  } else if (over == this) {
    brush = r.FHighlightedPinBrush;
  } else if (connecting) {
    bool owned = false;
    // A point counts as owned when it is one of the ends the wires are being dragged from; the
    // others are coloured by how they relate to the main point.
    for (int32_t i = 0; i < cp->GetCount(); ++i) owned = owned || cp->GetPoint(i) == this;
    brush = owned ? r.FOwnedByLinkPinBrush : BrushFromPin(cp->GetMainPoint());
  } else if (auto* overPin = dynamic_cast<TRZEPinProxyPoint*>(over)) {
    brush = BrushFromPin(overPin);
  } else if (FPinListSide && FGraph->FHighlightedElement == FPinListSide) {
    brush = r.FHighlightedByOwnerPinBrush;
  }
  // Reached when no case above gave a brush. The pins of the highlighted side are tried in list
  // order and the first one that accepts this point, directly or through a converter, decides the
  // colour and ends the search.
  if (!brush) {
    if (auto* side = dynamic_cast<TRZEPinListProxySide*>(FGraph->FHighlightedElement)) {
      for (TRZEPinProxyPoint* p : side->GetPinList()->GetInnerObjects()->FAllPins->Items()) {
        if (CanConnectTo(p, false)) {
          brush = r.FCanConnectDirectToOwnerPinBrush;
          break;
        }
        if (CanConnectTo(p, true)) {
          brush = r.FCanConnectConverterToOwnerPinBrush;
          break;
        }
      }
    }
  }
  if (!brush) brush = r.FPinBrush;
  ShapeDraw(AGraphics, s.Body.Pen, brush, GetPinSize(), AForHint);
  if (AIncludeText && FGraph->DrawsText(*FGraph->FFilterTextFont)) TextDraw(AGraphics, s.TextBrush);
}

// The shape is centred on FRelativePosition: with ASize 6 and X 20 it spans 17 to 23. State and
// dispatcher points are round, the others square. Coordinates are relative to the owning box,
// whose Draw has already moved the surface there.
void TRZEPinProxyPoint::ShapeDraw(const CXGraphics& AGraphics, const CXPen& APen, const CXBrush& ABrush,
                                  int32_t ASize, bool AForHint) {
  float x = float(FRelativePosition.X) - float(ASize) / 2, y = float(FRelativePosition.Y) - float(ASize) / 2;
  float s = float(ASize);
  bool round = dynamic_cast<TRZEStatePinPoint*>(this) || dynamic_cast<TRZEDispatcherPinPoint*>(this);
  if (round) {
    AGraphics->FillEllipse(*ABrush, x, y, s, s);
    AGraphics->DrawEllipse(*APen, x, y, s, s);
  } else {
    AGraphics->FillRectangle(*ABrush, x, y, s, s);
    AGraphics->DrawRectangle(*APen, x, y, s, s);
  }
  // A required point with nothing connected gets a red ring 16 across around its centre, drawn
  // after the shape. Hint drawings and dispatcher points go without it.
  if (!AForHint && !dynamic_cast<TRZEDispatcherPinPoint*>(this) && GetIsRequired() && !IsConnected()) {
    CXPen ring(TCXPen::Create(0xFFFF0000, 2.0f));
    AGraphics->DrawEllipse(*ring, float(FRelativePosition.X) - 8, float(FRelativePosition.Y) - 8, 16, 16);
  }
}

void TRZEPinProxyPoint::TextDraw(const CXGraphics& AGraphics, const CXBrush& ATextBrush) {
  if (dynamic_cast<TRZEDispatcherPinPoint*>(this)) return;
  const TCXFont& font = *FGraph->FFilterTextFont;
  float x = float(FRelativePosition.X), y = float(FRelativePosition.Y);
  // The runtime's pin images carry no picture of their own yet: the room is kept.
  bool bitmap = false;
  if (TRZBasicPin* pin = GetPin()) {
    // A failure while fetching the image counts as having no image, so the name is still drawn and
    // only the 16 units of room for the picture are dropped.
    try {
      bitmap = pin->GetImage() != nullptr;
    } catch (...) {
    }
  }
  String name = GetShortName();
  TCXSizeF measured = CXMeasureText(font, name);
  float w = float(RoundHalfEven(measured.Width)), h = float(RoundHalfEven(measured.Height));
  bool source = dynamic_cast<TRZESourcePinPoint*>(this) != nullptr;
  uint32_t count = GetConnectionsCount();
  // Source points carry their name on the left, ending 4 before the centre: with X 100 and a name
  // 30 wide the text starts at 66, or at 50 when room for an image is kept. The connection count
  // appears only from two upwards, on the opposite side and a line higher.
  if (source) {
    AGraphics->DrawString(name, font, TPointF{x - (bitmap ? 16 : 0) - w - 4, y - 7}, nullptr, *ATextBrush);
    if (count > 1) AGraphics->DrawString(IntToStr(int32_t(count)), font, TPointF{x + 2, y - h - 1}, nullptr, *ATextBrush);
    return;
  }
  float shift = 0;
  if (bitmap) shift = 16;
  AGraphics->DrawString(name, font, TPointF{x + 4 + shift, y - 7}, nullptr, *ATextBrush);
  // The mirror of the source case: the name goes to the right and the count to the left, set back
  // by its own measured width so that it ends 2 before the centre. Sink points show no count.
  if (count > 1 && !dynamic_cast<TRZESinkPinPoint*>(this)) {
    String text = IntToStr(int32_t(count));
    TCXSizeF c = CXMeasureText(font, text);
    AGraphics->DrawString(text, font, TPointF{x - float(RoundHalfEven(c.Width)) - 2, y - float(RoundHalfEven(c.Height)) - 1},
                          nullptr, *ATextBrush);
  }
}

// ---------------------------------------------------------------------------
// Box base: the drag shadow

void TRZEBasicProxi::DrawShadow(const CXGraphics& AGraphics, const TRect& ADrawRect, const TPoint& AOffset) {
  // The size must be current before it is read, because it sets the size of the bitmap and the
  // place the shadow is put.
  TestCalculateSize();
  TSize s = GetSize();
  TPoint p = GetPosition();
  // The box is drawn once into a bitmap with a margin of 20 around it, then laid down as one
  // picture at 0.3 opacity, so parts lying over each other inside the box do not add up. With the
  // box at (300, 200) and an offset of (32, 16) the bitmap goes to (312, 196), which puts the box
  // at (332, 216).
  CXBitmap bitmap(TCXBitmap::Create(s.cx + 40, s.cy + 40));
  {
    CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
    g->SetSmoothingMode(AGraphics->GetSmoothingMode());
    // Moves the box's own position to (20, 20) in the bitmap. Draw still tests ADrawRect against
    // the box's diagram position, so the rectangle is passed on unchanged.
    g->TranslateTransform(float(20 - p.X), float(20 - p.Y));
    Draw(g, true, ADrawRect, TRZEDrawStarte{rzedsSelected}, false, false);
  }
  AGraphics->DrawImageWithOpacity(*bitmap,
                                  TCXRectF{float(p.X + AOffset.X - 20), float(p.Y + AOffset.Y - 20),
                                           float(s.cx + 40), float(s.cy + 40)},
                                  0.3f);
}

// ---------------------------------------------------------------------------
// Component boxes

int32_t TRZEComponent::GetDrawWidth() {
  // A box held by a property takes the property's width, one held by another component takes that
  // component's, and only a free-standing box uses its own. The property is asked first, so it
  // wins where both owners are set.
  if (FOwnerProperty) return FOwnerProperty->FRectangle.Right - FOwnerProperty->FRectangle.Left;
  if (FOwnerComponent) return FOwnerComponent->GetSize().cx;
  return FSize.cx;
}

// Tests this box against the others one by one. Draw uses it when FOverlapsKnown is off, as when
// DrawShadow draws a box after the graph's box loop; inside that loop the set from
// FindOverlappingBoxes answers instead. Both must keep the same rule: own top and bottom shrunk by
// 1, contained boxes ignored.
bool TRZEComponent::ComponentOverlaps() {
  TPoint p = GetPosition();
  TSize s = GetSize();
  TRect mine{p.X, p.Y + 1, p.X + s.cx, p.Y + s.cy - 1};
  TRZEProxiesList* boxes = FGraph->GetProxiesList();
  for (int32_t i = 0; i < boxes->GetCount(); ++i) {
    TRZEBasicProxi* other = boxes->GetItem(i);
    if (other == this || other->GetIsContained()) continue;
    TPoint op = other->GetPosition();
    TSize os = other->GetSize();
    if (Intersects(mine, TRect{op.X, op.Y, op.X + os.cx, op.Y + os.cy})) return true;
  }
  return false;
}

namespace {
// The pin-list and property bands of a box too small in the thumbnail to show
// more (see TRZEGraph::IsTinyInThumbnail), at AOrigin, in the brushes their own
// drawing would take; their contents, pins and texts, are below a pixel there.
void AddTinyBands(TRZEGraph* AGraph, const std::vector<TRZEVisibleObject*>& AObjects, TPoint AOrigin,
                  TRZEDrawStarte AState) {
  // Moves a rectangle given relative to the box into diagram units. The recursive calls below hand
  // on the same AOrigin, so nested rectangles are also taken as relative to the outer box and not
  // to the band that holds them.
  auto at = [&](const TRect& R) {
    return TCXRectF{float(AOrigin.X + R.Left), float(AOrigin.Y + R.Top), float(R.Right - R.Left),
                    float(R.Bottom - R.Top)};
  };
  for (TRZEVisibleObject* o : AObjects) {
    if (auto* list = dynamic_cast<TRZEPinListProxy*>(o)) {
      // A copy, so that the highlight reaches this list and what it contains but not the objects
      // that follow it in the loop.
      TRZEDrawStarte state = AState;
      TRZEObject* element = AGraph->FHighlightedElement;
      if (element == list || element == list->GetLeftSide() || element == list->GetRightSide())
        state.Include(rzedsOver);
      const TRZEFilterDrawingItems& s = AGraph->GetDrawingItems(state);
      // Layer 1 is painted after layer 0, where the bodies go, so a band cannot end up under a
      // body added later.
      AGraph->AddTinyBoxPart(1, s.PinList, s.PinList.Brush, at(list->FRectangle));
      AddTinyBands(AGraph, list->GetInnerObjects()->FAllInnerObjects, AOrigin, state);
    } else if (auto* property = dynamic_cast<TRZEBasicPropertyProxy*>(o)) {
      const TRZEFilterDrawingItems& s = AGraph->GetDrawingItems(AState);
      AGraph->AddTinyBoxPart(1, s.PinList, property->GetIsEnabled() ? s.PinList.Brush : s.PinListDisabled.Brush,
                             at(property->FRectangle));
      AddTinyBands(AGraph, property->GetInnerObjects()->FAllInnerObjects, AOrigin, AState);
    }
  }
}
} // namespace

namespace {
// A picture at the thumbnail's own size, premultiplied, each part laid over
// what is there as a drawn one would be, then put on the thumbnail in one
// draw: the parts too small there to show more than the area they cover.
class TThumbnailLayer {
public:
  // Negative sizes become 0 before the pixel count is formed; converted to size_t as they are,
  // they would ask for an enormous buffer. With no pixels the drawing methods clip everything
  // away.
  TThumbnailLayer(int32_t AWidth, int32_t AHeight)
      : FWidth(std::max(AWidth, 0)), FHeight(std::max(AHeight, 0)),
        FPixels(size_t(FWidth) * size_t(FHeight) * 4, 0.0f) {}
  // [AX0, AX1) x [AY0, AY1) in pixels, each pixel by the area of it covered.
  void FillRect(float AX0, float AY0, float AX1, float AY1, TAlphaColor AColor) {
    // The rectangle is clipped to the picture, then each touched pixel is blended by width covered
    // times height covered. From 1.25 to 2.5 across, pixel 1 is covered by 0.75 and pixel 2 by
    // 0.5.
    const float x0 = std::max(AX0, 0.0f), y0 = std::max(AY0, 0.0f);
    const float x1 = std::min(AX1, float(FWidth)), y1 = std::min(AY1, float(FHeight));
    // Written as a negated test so that NaN coordinates are turned away together with empty and
    // fully clipped rectangles, before they are converted to integers.
    if (!(x0 < x1 && y0 < y1)) return;
    for (int32_t y = int32_t(y0); float(y) < y1; ++y) {
      const float h = std::min(y1, float(y + 1)) - std::max(y0, float(y));
      for (int32_t x = int32_t(x0); float(x) < x1; ++x)
        Blend(x, y, h * (std::min(x1, float(x + 1)) - std::max(x0, float(x))), AColor);
    }
  }
  // A pen's outline of that rectangle, AWidth across its edges.
  void OutlineRect(float AX0, float AY0, float AX1, float AY1, float AWidth, TAlphaColor AColor) {
    // The four strips are cut so that none overlap: top and bottom run the full width including
    // the corners, the sides only between them. A translucent pen would otherwise come out darker
    // at the corners. When a side is no longer than the pen is wide the strips would collide, so
    // one filled rectangle stands for the outline.
    const float h = AWidth / 2;
    if (AX1 - AX0 <= AWidth || AY1 - AY0 <= AWidth) return FillRect(AX0 - h, AY0 - h, AX1 + h, AY1 + h, AColor);
    FillRect(AX0 - h, AY0 - h, AX1 + h, AY0 + h, AColor);
    FillRect(AX0 - h, AY1 - h, AX1 + h, AY1 + h, AColor);
    FillRect(AX0 - h, AY0 + h, AX0 + h, AY1 - h, AColor);
    FillRect(AX1 - h, AY0 + h, AX1 + h, AY1 - h, AColor);
  }
  // A line AWidth wide from A to B, swept as a square of that side in steps
  // of at most a quarter pixel: each pixel gathers the area of the square
  // over it times the step over the side, so the line inks its length times
  // its width. Gathered until Ink.
  void Line(TPointF A, TPointF B, float AWidth) {
    const float dx = B.X - A.X, dy = B.Y - A.Y, length = std::hypot(dx, dy);
    // Leaves before the divisions below when the line has no length, is not finite or has no
    // width; closed figures whose last point is already the start produce such zero-length lines.
    if (!(length > 0) || !std::isfinite(length) || !(AWidth > 0)) return;
    // A quarter pixel per step holds up to 1024 pixels, where the cap of 4096 steps is reached;
    // longer lines take longer steps. The share is worked out from the actual count, so the total
    // stays right: length 3 and width 2 give 12 steps, a share of 0.125 and, off the borders, 12 *
    // 4 * 0.125 = 6, which is 3 * 2.
    const int32_t steps = int32_t(std::clamp(std::ceil(length * 4), 1.0f, 4096.0f));
    const float share = length / float(steps) / AWidth, h = AWidth / 2;
    for (int32_t k = 0; k < steps; ++k) {
      // The square is placed at the middle of its step, so the steps together spread evenly
      // between A and B and favour neither end.
      const float t = (float(k) + 0.5f) / float(steps);
      const float cx = A.X + dx * t, cy = A.Y + dy * t;
      const float x0 = std::max(cx - h, 0.0f), y0 = std::max(cy - h, 0.0f);
      const float x1 = std::min(cx + h, float(FWidth)), y1 = std::min(cy + h, float(FHeight));
      if (!(x0 < x1 && y0 < y1)) continue; // off the picture
      for (int32_t y = int32_t(y0); float(y) < y1; ++y) {
        const float hy = std::min(y1, float(y + 1)) - std::max(y0, float(y));
        for (int32_t x = int32_t(x0); float(x) < x1; ++x)
          Gather(size_t(y) * size_t(FWidth) + size_t(x),
                 hy * (std::min(x1, float(x + 1)) - std::max(x0, float(x))) * share);
      }
    }
  }
  // What the lines since the last Ink gathered, laid on in AColor (one stroke).
  void Ink(TAlphaColor AColor) {
    // Each gathered pixel is blended once for the whole stroke. Blending step by step would darken
    // a translucent line wherever steps, joints or crossings share a pixel. The index splits back
    // by the width: 25 in a picture 10 wide is x 5, y 2. Cover above 1 is limited in Blend.
    for (const auto& [at, cover] : FGathered)
      Blend(int32_t(at % size_t(FWidth)), int32_t(at / size_t(FWidth)), cover, AColor);
    FGathered.clear();
  }
  // The path's figures as polylines through its points, each cubic piece in eight.
  void Polyline(const TCXGraphicsPath& APath, const TCXMatrix& AMatrix, float AWidth, TAlphaColor AColor) {
    // Points are transformed before lines are made from them, so AWidth is in pixels, not diagram
    // units. A start point only moves the position, a cubic piece takes three points, and the rest
    // draw a line; i then goes on after the last point taken.
    const std::vector<TPointF>& points = APath.Points();
    const std::vector<uint8_t>& types = APath.Types();
    TPointF start{}, last{};
    const size_t count = std::min(points.size(), types.size());
    for (size_t i = 0; i < count;) {
      const uint8_t type = types[i] & PathPointTypePathTypeMask;
      size_t end = i; // the last point this step takes
      if (type == PathPointTypeStart) {
        // Remembered apart from the running position because a close flag has to lead back to the
        // beginning of the current figure.
        start = last = AMatrix.TransformPoint(points[i]);
      } else if (type == PathPointTypeBezier && i + 2 < count) {
        const TPointF from = last, c1 = AMatrix.TransformPoint(points[i]), c2 = AMatrix.TransformPoint(points[i + 1]);
        const TPointF to = AMatrix.TransformPoint(points[i + 2]);
        for (int32_t k = 1; k <= 8; ++k) {
          const float t = float(k) / 8, u = 1 - t;
          // The cubic's weights for its start, two control points and end: at k = 4, t is 0.5 and
          // they are 1/8, 3/8, 3/8 and 1/8. At k = 8 only the end point counts, so the next piece
          // joins on.
          const TPointF p{u * u * u * from.X + 3 * u * u * t * c1.X + 3 * u * t * t * c2.X + t * t * t * to.X,
                          u * u * u * from.Y + 3 * u * u * t * c1.Y + 3 * u * t * t * c2.Y + t * t * t * to.Y};
          Line(last, p, AWidth);
          last = p;
        }
        end = i + 2;
      } else {
        const TPointF p = AMatrix.TransformPoint(points[i]);
        Line(last, p, AWidth);
        last = p;
      }
      // The close flag sits on the last point of a piece, hence types[end] and not types[i]; for a
      // cubic that is two entries further on.
      if (types[end] & PathPointTypeCloseSubpath) {
        Line(last, start, AWidth);
        last = start;
      }
      i = end + 1;
    }
    Ink(AColor);
  }
  // Put on AGraphics over what it shows, pixel for pixel.
  void DrawOn(const CXGraphics& AGraphics) const {
    // Nothing was blended, so there is no bitmap worth building. This also covers a layer of zero
    // size.
    if (!FInked) return;
    CXBitmap bitmap(TCXBitmap::Create(FWidth, FHeight, PixelFormat32bppARGB));
    uint8_t* out = bitmap->Scan0();
    for (size_t i = 0; i < size_t(FWidth) * size_t(FHeight); ++i) {
      const float* p = &FPixels[i * 4];
      // Stored colours are already multiplied by alpha while the bitmap wants them straight, so
      // they are divided back: 0.25 at alpha 0.5 becomes 0.5, written as 128. Zero alpha skips the
      // division. The index 2 - c turns the stored R, G, B order into the bitmap's B, G, R.
      const float a = std::min(p[3], 1.0f);
      uint8_t* o = out + i * 4; // B, G, R, A, straight
      o[3] = uint8_t(std::lround(a * 255));
      for (int32_t c = 0; c < 3; ++c) o[c] = a > 0 ? uint8_t(std::lround(std::min(p[2 - c] / a, 1.0f) * 255)) : 0;
    }
    // The layer's content is already in device pixels, so it must go down without the world
    // transform or a half-pixel shift. Both settings are put back afterwards because the caller
    // goes on drawing in diagram units.
    const TCXMatrix world = AGraphics->GetTransform();
    const TCXPixelOffsetMode offset = AGraphics->GetPixelOffsetMode();
    AGraphics->SetPixelOffsetMode(PixelOffsetModeHalf); // pixel for pixel
    AGraphics->ResetTransform();
    AGraphics->DrawImage(*bitmap, TCXRectF{0, 0, float(FWidth), float(FHeight)});
    AGraphics->SetTransform(world);
    AGraphics->SetPixelOffsetMode(offset);
  }

private:
  // Over: the colour (R, G, B, A in FPixels) at ACover of its own alpha.
  void Blend(int32_t AX, int32_t AY, float ACover, TAlphaColor AColor) {
    // The colour's alpha is scaled by the covered part, then laid over what is there: 0x80FF0000
    // at cover 0.5 gives a = 0.25, so on opaque white red stays 1 while green and blue drop to
    // 0.75.
    const float a = float(AColor >> 24) / 255 * std::clamp(ACover, 0.0f, 1.0f);
    if (a <= 0) return;
    float* p = &FPixels[(size_t(AY) * size_t(FWidth) + size_t(AX)) * 4];
    const float keep = 1 - a;
    p[0] = a * float((AColor >> 16) & 255) / 255 + p[0] * keep;
    p[1] = a * float((AColor >> 8) & 255) / 255 + p[1] * keep;
    p[2] = a * float(AColor & 255) / 255 + p[2] * keep;
    p[3] = a + p[3] * keep;
    // Set only when something visible was laid on; DrawOn relies on it to skip untouched layers.
    FInked = true;
  }
  // Keeps one entry per pixel and adds to it, which is what lets Ink blend a pixel once. The
  // search is linear, so its cost grows with the number of pixels the current stroke has touched.
  void Gather(size_t AAt, float ACover) {
    for (auto& g : FGathered)
      if (g.first == AAt) {
        g.second += ACover;
        return;
      }
    FGathered.emplace_back(AAt, ACover);
  }
  int32_t FWidth, FHeight;
  std::vector<float> FPixels;
  std::vector<std::pair<size_t, float>> FGathered;
  bool FInked = false;
};

// The one colour a brush or pen paints with, when it is one.
bool PlainColor(const CXBrush& ABrush, TAlphaColor& AColor) {
  // AColor is written only on success; callers must not read it after false.
  auto* solid = dynamic_cast<TCXSolidBrush*>(ABrush.Get());
  if (solid) AColor = solid->GetColor();
  return solid != nullptr;
}
bool PlainPen(const CXPen& APen, TAlphaColor& AColor) {
  // Dashes, compound lines and shifted alignment cannot be imitated by the layer's plain strips,
  // so such pens are refused and DrawTinyBoxes strokes them on the surface. A brush set on the pen
  // takes precedence over its colour.
  if (!APen || APen->GetDashStyle() != DashStyleSolid || !APen->GetCompoundArray().empty() ||
      APen->GetAlignment() != PenAlignmentCenter)
    return false;
  if (CXBrush brush = APen->GetBrush()) return PlainColor(brush, AColor);
  AColor = APen->GetColor();
  return true;
}
// Where AGraphics puts world points on its pixels (pixel centres on integer
// points unless the half-pixel offset is chosen).
TCXMatrix PixelsFromWorld(const CXGraphics& AGraphics) {
  TCXMatrix m = AGraphics->GetTransform();
  const TCXPixelOffsetMode mode = AGraphics->GetPixelOffsetMode();
  // In the layer pixel k covers k to k + 1, so its centre is at k + 0.5. Under the default offset
  // a world point 3 at scale 1 means the centre of pixel 3 and must become 3.5. Appending puts the
  // half after the scaling, so it is half a pixel at whatever zoom.
  if (mode != PixelOffsetModeHalf && mode != PixelOffsetModeHighQuality) m.Translate(0.5f, 0.5f, MatrixOrderAppend);
  return m;
}
// A view that only scales (the same both ways) and moves: the layer draws it.
bool Upright(const TCXMatrix& AMatrix) {
  // The two scales must be equal, which is why callers can use M11 alone for widths, heights and
  // pen sizes.
  return AMatrix.M12 == 0 && AMatrix.M21 == 0 && AMatrix.M11 > 0 && AMatrix.M11 == AMatrix.M22;
}
} // namespace

void TRZEGraph::AddTinyBoxPart(int32_t ALayer, const TRZEDrawingItems& AItems, const CXBrush& ABrush,
                               const TCXRectF& ARect) {
  // Parts are grouped by the same brush and pen objects, not by equal colours, and the groups keep
  // the order in which they were first seen. ALayer indexes FTinyBoxes directly: the calls here
  // use 0 for bodies and 1 for bands.
  std::vector<TTinyBoxBatch>& batches = FTinyBoxes[ALayer];
  auto batch = std::find_if(batches.begin(), batches.end(), [&](const TTinyBoxBatch& B) {
    return B.Brush.Get() == ABrush.Get() && B.Pen.Get() == AItems.Pen.Get();
  });
  if (batch == batches.end()) batch = batches.insert(batches.end(), TTinyBoxBatch{ABrush, AItems.Pen, {}});
  batch->Rects.push_back(ARect);
}

void TRZEGraph::DrawTinyBoxes(const CXGraphics& AGraphics) {
  // Paints the groups collected during the box loop, layer by layer. Groups with a plain brush and
  // pen go into the pixel layer, the others straight to the surface. Within a group the fills come
  // before the outlines, so a neighbour's fill does not hide a border of the same style.
  const TCXMatrix world = PixelsFromWorld(AGraphics);
  const bool upright = Upright(world);
  const float scale = world.M11;
  TThumbnailLayer layer(FThumbnailSize.cx, FThumbnailSize.cy);
  for (std::vector<TTinyBoxBatch>& batches : FTinyBoxes) {
    for (const TTinyBoxBatch& b : batches) {
      TAlphaColor fill = 0, line = 0;
      if (upright && PlainColor(b.Brush, fill) && PlainPen(b.Pen, line)) {
        for (const TCXRectF& r : b.Rects) {
          const TPointF at = world.TransformPoint({r.X, r.Y});
          layer.FillRect(at.X, at.Y, at.X + r.Width * scale, at.Y + r.Height * scale, fill);
        }
        for (const TCXRectF& r : b.Rects) {
          const TPointF at = world.TransformPoint({r.X, r.Y});
          layer.OutlineRect(at.X, at.Y, at.X + r.Width * scale, at.Y + r.Height * scale,
                            std::max(b.Pen->GetWidth() * scale, 1.0f), line);
        }
        continue;
      }
      // What the layer holds comes before this group in order, so it is put on the surface first
      // and an empty layer is started. Without that, later direct drawing would lie beneath
      // earlier parts.
      layer.DrawOn(AGraphics);
      layer = TThumbnailLayer(FThumbnailSize.cx, FThumbnailSize.cy);
      CXGraphicsPath path(TCXGraphicsPath::Create());
      for (const TCXRectF& r : b.Rects) path->AddRectangle(r);
      AGraphics->FillPath(*b.Brush, *path);
      AGraphics->DrawPath(*b.Pen, *path);
    }
    // Emptied once painted, or the next pass would draw the old rectangles again.
    batches.clear();
  }
  layer.DrawOn(AGraphics);
}

void TRZEGraph::AddTinyLinkStroke(TAlphaColor AColor, float AWidth, const CXGraphicsPath& APath) {
  // Strokes are grouped by exactly equal colour and width, and the groups are painted in the order
  // they first appeared.
  auto batch = std::find_if(FTinyLinks.begin(), FTinyLinks.end(),
                            [&](const TTinyLinkBatch& B) { return B.Color == AColor && B.Width == AWidth; });
  if (batch == FTinyLinks.end()) batch = FTinyLinks.insert(FTinyLinks.end(), TTinyLinkBatch{AColor, AWidth, {}});
  batch->Paths.push_back(APath);
}

void TRZEGraph::DrawTinyLinks(const CXGraphics& AGraphics) {
  const TCXMatrix world = PixelsFromWorld(AGraphics);
  TThumbnailLayer layer(FThumbnailSize.cx, FThumbnailSize.cy);
  for (const TTinyLinkBatch& b : FTinyLinks) {
    // The matrix is the same for the whole call, so either all groups go to the layer or all go to
    // the surface. That is why no flush is needed between groups as there is in DrawTinyBoxes.
    if (Upright(world)) {
      for (const CXGraphicsPath& path : b.Paths)
        layer.Polyline(*path, world, std::max(b.Width * world.M11, 1.0f), b.Color);
      continue;
    }
    CXPen pen(TCXPen::Create(b.Color, b.Width));
    CXGraphicsPath all(TCXGraphicsPath::Create());
    for (const CXGraphicsPath& path : b.Paths) all->AddPath(*path, false);
    AGraphics->DrawPath(*pen, *all);
  }
  FTinyLinks.clear();
  layer.DrawOn(AGraphics);
}

void TRZEComponent::Draw(const CXGraphics& AGraphics, bool, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
                         bool AMainView, bool AForHint) {
  // The size is read on the next line and may be out of date, so it is refreshed first.
  TestCalculateSize();
  const int32_t W = GetDrawWidth(), H = FSize.cy;
  TPoint abs = GetAbsolutePosition();
  // Tested in diagram units with the absolute position, since a nested box's own position is
  // relative to its owner. The margin of 10 keeps boxes whose halo or points reach past their edge
  // into the rectangle drawn.
  if (!Intersects(TRect{abs.X - 10, abs.Y - 10, abs.X + W + 10, abs.Y + H + 10}, ADrawRect)) return;
  // Only free-standing boxes take this short way. It returns before the surface is moved, because
  // the collected rectangles are in diagram units and are painted later by DrawTinyBoxes.
  if (!FOwnerComponent && !FOwnerProperty && FGraph->IsTinyInThumbnail(float(W), float(H))) {
    // Its rounded corners, halo, caption band and contents are all below a pixel there.
    const TRZEFilterDrawingItems& items = FGraph->GetDrawingItems(ADrawState);
    const TPoint pos = GetPosition();
    FGraph->AddTinyBoxPart(0, items.Body, items.Body.Brush, TCXRectF{float(pos.X), float(pos.Y), float(W), float(H)});
    AddTinyBands(FGraph, FInnerObjects->FAllInnerObjects, pos, ADrawState);
    return;
  }
  // Must come before the translation: it saves the transform to go back to, also when something
  // below throws. From here on coordinates are relative to the box's top left corner.
  TTransformKeeper keep(AGraphics);
  TPoint pos = GetPosition();
  AGraphics->TranslateTransform(float(pos.X), float(pos.Y));
  const TRZEFilterDrawingItems& items = FGraph->GetDrawingItems(ADrawState);
  const float w = float(W), h = float(H);

  CXGraphicsPath body(TCXGraphicsPath::Create());
  // Four quarter arcs of diameter 10, a corner radius of 5, taken clockwise from the top left; the
  // path joins them with straight edges.
  body->AddArc(0, 0, 10, 10, 180, 90);
  body->AddArc(w - 10, 0, 10, 10, 270, 90);
  body->AddArc(w - 10, h - 10, 10, 10, 0, 90);
  body->AddArc(0, h - 10, 10, 10, 90, 90);
  body->CloseFigure();
  if (!FOwnerComponent &&
      (FGraph->FOverlapsKnown ? FGraph->FOverlappingBoxes.count(this) > 0 : ComponentOverlaps())) {
    // A clone, because the pen is shared through the drawing items and widening it would thicken
    // later outlines. The halo is drawn before the body, whose fill then covers its inner half: a
    // pen 1 wide becomes 5 and shows about 2.5 outside the edge.
    CXPen halo = items.Body.Pen->Clone();
    halo->SetWidth(halo->GetWidth() + 4);
    AGraphics->DrawPath(*halo, *body);
  }
  AGraphics->FillPath(*items.Body.Brush, *body);
  AGraphics->DrawPath(*items.Body.Pen, *body);
  // The caption band (16 high) with its icon, text and buttons: left out where it would be below a pixel.
  if (FGraph->DrawsDetail(16)) {
    TCXRectF captionRect{0, 0, w, 16};
    CXGraphicsPath caption = GetBottomClippedRoundedRect(captionRect, 5, 22);
    AGraphics->FillPath(*items.Caption.Brush, *caption);
    if (FIconBitmap) AGraphics->DrawImage(*FIconBitmap, TCXRectF{3, 3, 16, 16});
    if (FGraph->DrawsText(*FGraph->FFilterCaptionFont))
      AGraphics->DrawString(GetFullCaptopn(), *FGraph->FFilterCaptionFont, TPointF{22, 5}, nullptr,
                            *items.CaptionBrush);
    // The gloss lies over the icon and the text, so it comes after them; the caption's outline
    // comes last to stay sharp on top. Buttons follow and are not dimmed by it.
    CXGraphicsPath gloss = GetBottomClippedRoundedRect(captionRect, 5, 11);
    TCXLinearGradientBrush glossBrush(captionRect, 0x96FFFFFF, 0x32FFFFFF, 90.0f);
    AGraphics->FillPath(glossBrush, *gloss);
    AGraphics->DrawPath(*items.Caption.Pen, *caption);

    if (FGraph->GetMode() != dmExecute)
      for (TRZEObject* o : FInnerObjects->FButtonList->Items())
        if (auto* button = dynamic_cast<TRZEButton*>(o)) button->Draw(AGraphics);
  }
  for (TRZEVisibleObject* o : FInnerObjects->FAllInnerObjects)
    o->Draw(AGraphics, true, ADrawRect, ADrawState, AMainView, AForHint);
  // A second walk after the contents, so the preview of a list being resized lies above the other
  // inner objects, whatever their order.
  for (TRZEPinListProxy* list : FInnerObjects->FPinLists->Items())
    list->DrawResize(AGraphics, true, ADrawRect, ADrawState, AMainView);
  // The hosted preview: rendered unless its live window shows on the main canvas.
  if (FHostedWindow) {
    if (!AMainView || !FHostedWindow->GetWindow(FGraph->GetPrimarySurface()))
      FHostedWindow->RenderPreview(FHostedPosition, FHostedSize, items.Body.BackgroundColor, AGraphics);
    // The resize marks appear only while the box is highlighted, the hosted window allows resizing
    // and a pen for them is set: one line just below the preview and one just right of it.
    if (ADrawState.Contains(rzedsOver) && FHostedWindow->CanResize() && FGraph->GetBodyResizerPen()) {
      const float x = float(FHostedPosition.X), y = float(FHostedPosition.Y);
      const float cx = float(FHostedSize.cx), cy = float(FHostedSize.cy);
      AGraphics->DrawLine(*FGraph->GetBodyResizerPen(), x, y + cy + 1, x + cx - 1, y + cy + 1);
      AGraphics->DrawLine(*FGraph->GetBodyResizerPen(), x + cx + 1, y + cy - 1, x + cx + 1, y);
    }
  }
}

void TRZEButton::Draw(const CXGraphics& AGraphics) {
  // The draw state is the index into FBitmaps, so the two must keep the same order. A state
  // without a bitmap draws nothing.
  const CXBitmap& bitmap = FBitmaps[static_cast<size_t>(GetDrawState())];
  if (!bitmap) return;
  // FOffset.X counts from the right edge: in a box 200 wide, an offset of 4 and a button 16 wide
  // give X 180. Using the draw width makes the button follow the owner's width for nested boxes.
  AGraphics->DrawImage(*bitmap, TCXRectF{float(FOwner->GetDrawWidth() - FOffset.X - FSize.cx), float(FOffset.Y),
                                         float(FSize.cx), float(FSize.cy)});
}

// ---------------------------------------------------------------------------
// Property boxes

void TRZEBasicPropertyProxy::Draw(const CXGraphics& AGraphics, bool, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
                                  bool AMainView, bool AForHint) {
  // The band and text come first and the contents over them. The surface is not moved: FRectangle,
  // the text position and the inner objects are drawn in the coordinates the surrounding box has
  // set.
  const TRZEFilterDrawingItems& s = FGraph->GetDrawingItems(ADrawState);
  CXBrush fill = GetIsEnabled() ? s.PinList.Brush : s.PinListDisabled.Brush;
  DrawBand(AGraphics, RectF(FRectangle), IsDualSide(), IsInputSide(), s.PinList, fill);
  if (FGraph->DrawsText(*FGraph->FFilterTextFont))
    AGraphics->DrawString(GetDisplayName(), *FGraph->FFilterTextFont,
                        TPointF{float(FTextRelativePosition.X), float(FTextRelativePosition.Y)}, nullptr,
                        *s.NestedTextBrush);
  for (TRZEVisibleObject* o : FInnerObjects->FAllInnerObjects)
    o->Draw(AGraphics, true, ADrawRect, ADrawState, AMainView, AForHint);
}

// ---------------------------------------------------------------------------
// Pin-list boxes

void TRZEPinListResizeButton::Draw(const CXGraphics& AGraphics) {
  TRect r = FPinListSide->GetRectangle();
  // Set anew at each draw, since the side's rectangle may have changed, and before the hit test
  // below that decides on full or half opacity. The button takes the side's lower inner corner:
  // right for a left side, left for a right one.
  FPosition = FPinListSide->IsLeft() ? TPoint{r.Right - 16, r.Bottom - 16} : TPoint{r.Left, r.Bottom - 16};
  const CXBitmap& bitmap = FGraph->FDrawResources.FAutoSizePinListBitmap;
  if (!bitmap) return;
  // The mouse is kept in canvas pixels while the button's place is in diagram units, so it is
  // converted before the comparison.
  TPoint mouse = FGraph->RecalculateZoomPoint(FGraph->FRealMousePos);
  TCXRectF dest{float(FPosition.X), float(FPosition.Y), 16, 16};
  if (HitTest(mouse) || FPinListSide->GetInResizing())
    AGraphics->DrawImage(*bitmap, dest);
  else
    AGraphics->DrawImageWithOpacity(*bitmap, dest, 0.5f);
}

void TRZEPinListProxy::Draw(const CXGraphics& AGraphics, bool, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
                            bool AMainView, bool AForHint) {
  TRZEObject* element = FGraph->FHighlightedElement;
  TRZEDrawStarte state = ADrawState;
  TRZEPinListResizeButton* button = nullptr;
  if (element == this || element == FLeftSide || element == FRightSide) state.Include(rzedsOver);
  // The test that the element is one of the two sides is what permits the static casts. A side
  // being resized is left out here because DrawResize draws its button itself.
  if ((element == FLeftSide || element == FRightSide) && CanAutoResize() &&
      !static_cast<TRZEPinListProxySide*>(element)->GetInResizing())
    button = static_cast<TRZEPinListProxySide*>(element)->GetButton();
  const TRZEFilterDrawingItems& s = FGraph->GetDrawingItems(state);
  DrawBand(AGraphics, RectF(FRectangle), IsDualGroup(), IsInputGroup(), s.PinList, s.PinList.Brush);
  if (FGraph->DrawsText(*FGraph->FFilterTextFont))
    AGraphics->DrawString(GetDisplayName(), *FGraph->FFilterTextFont,
                        TPointF{float(FTextRelativePosition.X), float(FTextRelativePosition.Y)}, nullptr,
                        *s.NestedTextBrush);
  for (TRZEVisibleObject* o : FInnerObjects->FAllInnerObjects)
    o->Draw(AGraphics, true, ADrawRect, state, AMainView, AForHint);
  // Drawn last so that the list's own pins and contents do not cover it.
  if (button) button->Draw(AGraphics);
}

void TRZEPinListProxy::DrawResize(const CXGraphics& AGraphics, bool, const TRect&, TRZEDrawStarte, bool) {
  // One side at most is previewed, the left one first; with neither being resized there is nothing
  // to do.
  TRZEPinListProxySide* side = FLeftSide->GetInResizing() ? FLeftSide : FRightSide->GetInResizing() ? FRightSide : nullptr;
  if (!side) return;
  TRect r = side->GetRectangle();
  const TRZEFilterDrawingItems& s = FGraph->GetDrawingItems(TRZEDrawStarte{rzedsSelected});
  int32_t rw = r.Right - r.Left, rh = r.Bottom - r.Top;
  // An empty rectangle would give a preview with no band, so it stops before a bitmap is made.
  if (rw <= 0 || rh <= 0) return;
  CXBitmap bitmap(TCXBitmap::Create(rw + 16, rh + 10));
  {
    CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
    g->SetSmoothingMode(AGraphics->GetSmoothingMode());
    TCXRectF band{3, 3, float(rw), float(rh)};
    DrawBand(g, band, false, side->IsLeft(), s.PinList, s.PinList.Brush);
    for (int32_t i = 0; i < side->GetNewSize(); ++i) {
      // The band starts at 3 in the bitmap, so squares 6 wide at 0 or at rw are centred on its
      // left or right edge. They stand 16 apart, at Y 23, 39, 55 and so on, one for each pin the
      // side would have at its new size.
      float x = side->IsLeft() ? 0.0f : float(rw), y = float(16 * i + 23);
      g->FillRectangle(*s.PinList.Brush, x, y, 6, 6);
      g->DrawRectangle(*s.PinList.Pen, x, y, 6, 6);
    }
  }
  // Placed 3 up and left of the side's rectangle to cancel the band's inset, so the preview's band
  // falls exactly on the side.
  AGraphics->DrawImageWithOpacity(
      *bitmap, TCXRectF{float(r.Left - 3), float(r.Top - 3), float(rw + 16), float(rh + 10)}, 0.5f);
  side->GetButton()->Draw(AGraphics);
}

// ---------------------------------------------------------------------------
// Dispatcher and label boxes

void TRZEDispatcherProxi::DrawShape(const CXGraphics& AGraphics, const TRZEDrawingItems& AItems) {
  AGraphics->FillEllipse(*AItems.Brush, 5, 5, 22, 22);
  AGraphics->DrawEllipse(*AItems.Pen, 5, 5, 22, 22);
}

void TRZEDispatcherProxi::Draw(const CXGraphics& AGraphics, bool, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
                               bool AMainView, bool AForHint) {
  TestCalculateSize();
  TPoint p = GetPosition();
  // The margin of 10 takes in the circle, which spans 5 to 27, and points standing a little
  // outside it.
  if (!Intersects(TRect{p.X - 10, p.Y - 10, p.X + 21 + 10, p.Y + 21 + 10}, ADrawRect)) return;
  TTransformKeeper keep(AGraphics);
  AGraphics->TranslateTransform(float(p.X), float(p.Y));
  const TRZEFilterDrawingItems& s = FGraph->GetDrawingItems(ADrawState);
  DrawShape(AGraphics, s.Body);
  for (TRZEPinProxyPoint* point : FAllPins.Items()) point->Draw(AGraphics, true, ADrawRect, ADrawState, AMainView, AForHint);
}

void TRZEProxiLabel::DrawShape(const CXGraphics& AGraphics, const TRZEDrawingItems& AItems) {
  // A clone, so that the dashes of a temporary remote pin do not reach other shapes drawn with the
  // shared pen.
  CXPen pen = AItems.Pen->Clone();
  if (FRemotePin && FRemotePin->IsTemporaryRemote()) pen->SetDashStyle(DashStyleDash);
  // Half the height in whole units is both the depth of the tip and its vertical place: a height
  // of 25 gives 12. State pins get a tip at both ends, others a flat left end. With no remote pin
  // the cast gives null and the flat form is used.
  float h = float(FSize.cy / 2), W = float(FSize.cx), H = float(FSize.cy);
  std::vector<TPointF> shape;
  if (dynamic_cast<TRZEStatePinPoint*>(FRemotePin))
    shape = {{h, 5}, {W - h, 5}, {W, h}, {W - h, H - 5}, {h, H - 5}, {0, h}};
  else
    shape = {{0, 5}, {W - h, 5}, {W, h}, {W - h, H - 5}, {0, H - 5}};
  AGraphics->FillPolygon(*AItems.Brush, shape);
  AGraphics->DrawPolygon(*pen, shape);
}

void TRZEProxiLabel::Draw(const CXGraphics& AGraphics, bool, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
                          bool AMainView, bool AForHint) {
  TestCalculateSize();
  TTransformKeeper keep(AGraphics);
  TPoint p = GetPosition();
  AGraphics->TranslateTransform(float(p.X), float(p.Y));
  const TRZEFilterDrawingItems& s = FGraph->GetDrawingItems(ADrawState);
  DrawShape(AGraphics, s.Body);
  bool state = dynamic_cast<TRZEStatePinPoint*>(FRemotePin) != nullptr;
  // The text starts just past the left tip of a state label, at half the height plus 1, and at 2
  // where the left end is flat.
  if (FGraph->DrawsText(*FGraph->FFilterTextFont))
    AGraphics->DrawString(GetName(), *FGraph->FFilterTextFont, TPointF{state ? float(FSize.cy / 2 + 1) : 2.0f, 7.0f},
                          nullptr, *s.TextBrush);
  // The points are drawn without their text, since the label already shows the name.
  for (TRZEPinProxyPoint* point : FAllPins.Items())
    point->Draw(AGraphics, false, ADrawRect, ADrawState, AMainView, AForHint);
}

// ---------------------------------------------------------------------------
// The graph's pass

TRZEDrawStarte TRZEGraph::GetItemState(TRZESelectableObject* AItem, bool AShowSelection) {
  TRZEDrawStarte state;
  if (AShowSelection && AItem->IsSelected()) state.Include(rzedsSelected);
  // A box counts as under the pointer when nothing inside it is highlighted, or only a property;
  // with a pin list highlighted, the list shows the highlight itself. While a list side is being
  // resized the state is emptied, selection included.
  if (FHighlightedComponent == AItem &&
      (!FHighlightedElement || dynamic_cast<TRZEBasicPropertyProxy*>(FHighlightedElement)))
    state.Include(rzedsOver);
  if (auto* side = dynamic_cast<TRZEPinListProxySide*>(FHighlightedElement))
    if (side->GetInResizing()) state = TRZEDrawStarte();
  return state;
}

void TRZEGraph::RefreshSizes() {
  bool anyOver = false;
  for (int32_t i = 0; i < FProxiesList.GetCount(); ++i) {
    TRZEBasicProxi* box = FProxiesList.GetItem(i);
    // A box that fails is passed over so that the others still get their sizes. anyOver is set
    // before the call and so stays right even when that box throws.
    try {
      TRZEDrawStarte state;
      if (box->IsSelected()) state.Include(rzedsSelected);
      // Stricter than GetItemState: here a highlighted property also keeps the box from counting
      // as under the pointer.
      if (!FHighlightedElement && FHighlightedComponent == box) {
        state.Include(rzedsOver);
        anyOver = true;
      }
      box->RefreshSize(state);
    } catch (...) {
    }
  }
  // Only the box under the pointer shows the grip at its corner; a drag that
  // began on the grip keeps it until the release (the grip holds the pointer:
  // hidden, it would hand the drag's moves and release to no window).
  const bool gripDrag = FMainMouseDown && FMouseDownHitInfo == TRZEHitInfo::Size;
  if (!anyOver && !gripDrag && FResizePoint) FResizePoint->SetVisible(false);
}

// Gives the boxes the same state that Draw will compute for them, so both must be called with the
// same AShowSelection. Contained boxes are included here, unlike in Draw.
void TRZEGraph::BeginDraw(bool AMainView, bool AShowSelection) {
  for (int32_t i = 0; i < FProxiesList.GetCount(); ++i) {
    TRZEBasicProxi* box = FProxiesList.GetItem(i);
    box->BeginDraw(GetItemState(box, AShowSelection), AMainView, false);
  }
}

// Paints in order: background, boxes, links, then for a snapshot drawing the moving overlays. A
// result of false means it stopped before painting because the graph or its size had to be worked
// out anew. The zoom stays on the surface afterwards; undoing it is up to the caller.
bool TRZEGraph::Draw(const CXGraphics& AGraphics, const TRect& ADrawRect, bool AApplyZoom, bool AShowGrid,
                     bool AFromSnapshot, bool AMainView, bool AShowSelection) {
  AGraphics->SetSmoothingMode(SmoothingModeHighQuality);
  AGraphics->SetInterpolationMode(InterpolationModeLowQuality);
  TRect rect = ADrawRect;
  if (AApplyZoom) {
    AGraphics->ScaleTransform(FZoom, FZoom);
    // The rectangle arrives in canvas pixels and is brought to diagram units for the visibility
    // tests: at zoom 0.5 a right edge of 800 becomes 1600.
    rect = {RoundHalfEven(float(rect.Left) / FZoom), RoundHalfEven(float(rect.Top) / FZoom),
            RoundHalfEven(float(rect.Right) / FZoom), RoundHalfEven(float(rect.Bottom) / FZoom)};
  }
  InitColors();
  if (FNeedsModify) {
    // Cleared before the call, so that a request made while GraphModified runs is not lost.
    FNeedsModify = false;
    GraphModified();
    return false;
  }
  if (FWeNeedCalculateDrawingRect && DoCalculateDrawingRect()) return false;

  CXBrush background;
  if (FShowGrid && FMode != dmExecute && AShowGrid) {
    // The grid is one tile with a single grey pixel in its corner; repeated as a texture it gives
    // a dot at each grid step without drawing them one by one.
    CXBitmap tile(TCXBitmap::Create(GRID_SIZE, GRID_SIZE));
    for (int32_t y = 0; y < GRID_SIZE; ++y)
      for (int32_t x = 0; x < GRID_SIZE; ++x) tile->SetPixel(x, y, FBackgroundColor);
    tile->SetPixel(0, 0, 0xFF808080);
    background = CXBrush(TCXTextureBrush::Create(CXImage(tile.Get())));
  } else {
    background = CXBrush(TCXSolidBrush::Create(FBackgroundColor));
  }
  TCXRectF area{0, 0, float(FDrawingSize.cx + 1), float(FDrawingSize.cy + 1)};
  AGraphics->FillRectangle(*background, area);
  CXPen frame(TCXPen::Create(0xFF000000, 1.0f));
  AGraphics->DrawRectangle(*frame, area.X, area.Y, area.Width, area.Height);

  // Worked out once for the whole loop, so the boxes need not each search all the others.
  // FOverlapsKnown is on only while the loop runs, because positions may change afterwards and the
  // set would then be out of date.
  FindOverlappingBoxes();
  FOverlapsKnown = true;
  for (int32_t i = 0; i < FProxiesList.GetCount(); ++i) {
    TRZEBasicProxi* box = FProxiesList.GetItem(i);
    if (box->GetIsContained()) continue;
    // A box that throws is left as far as it got and the rest are still drawn; its transform is
    // put back by the keeper.
    try {
      box->Draw(AGraphics, true, rect, GetItemState(box, AShowSelection), AMainView, false);
    } catch (...) {
    }
  }
  // The collected boxes must be on the surface before the links, which lie over boxes.
  DrawTinyBoxes(AGraphics);
  FOverlapsKnown = false;
  // Links: brought up to date (routing), and until routing delivers a path each takes its temporary curve.
  ArrangeLinks();
  for (int32_t i = 0; i < FLinksList->GetCount(); ++i) {
    TRZELink* link = FLinksList->GetItem(i);
    // The hull and bounds below are taken from the path, so there must be one before they are
    // asked for.
    if (!link->GetPath()) link->ResetPath(false);
    // Links wholly outside the rectangle drawn are left out (the margin holds
    // the widest pen); a hull wholly in or out of it decides without measuring.
    constexpr float margin = 16;
    auto outside = [&](const TCXRectF& b) {
      return b.X - margin > float(rect.Right) || b.Y - margin > float(rect.Bottom) ||
             b.X + b.Width + margin < float(rect.Left) || b.Y + b.Height + margin < float(rect.Top);
    };
    const TCXRectF hull = link->GetPathHull();
    const bool inside = hull.X >= float(rect.Left) && hull.Y >= float(rect.Top) &&
                        hull.X + hull.Width <= float(rect.Right) && hull.Y + hull.Height <= float(rect.Bottom);
    // The exact bounds are asked for only when the hull leaves the matter open. With the rectangle
    // ending at 500, a hull starting at 517 is out at once, as 517 - 16 is still beyond it.
    if (outside(hull) || (!inside && outside(link->GetPathBounds()))) continue;
    link->Draw(AGraphics, TRZEDrawStarte());
  }
  DrawTinyLinks(AGraphics);

  // Shadows, dragged wires and the selection band change with the pointer, so they are painted
  // only on this kind of pass, over everything else.
  if (AFromSnapshot) {
    if (FSelectedObjects->GetCount() > 0 && (FOffset.X != 0 || FOffset.Y != 0))
      for (int32_t i = 0; i < FSelectedObjects->GetCount(); ++i)
        FSelectedObjects->GetItem(i)->DrawShadow(AGraphics, rect, FOffset);
    if (FMouseInForm && FConnectingPoints->GetCount() > 0) {
      TRZEPinProxyPoint* main = FConnectingPoints->GetMainPoint();
      bool left = main && main->IsLeftSide();
      // One band per wire, to its own end, marked where a release connects it.
      FConnectingPoints->UpdatePos(FRealMousePos, this);
      for (int32_t i = 0; i < FConnectingPoints->GetCount(); ++i) {
        Ref<IRZEConnectingPinPoint> item = FConnectingPoints->GetItem(i);
        TRZEPinProxyPoint* point = item->GetPoint();
        const TPoint end = item->GetEndPos();
        CXGraphicsPath path = GetBezierPath(point->GetAbsoluteX(), point->GetAbsoluteY(), end.X, end.Y, left);
        bool can = item->GetCanConnect();
        auto stroke = [&](TAlphaColor AColor, float AWidth, std::vector<float> ABands) {
          CXPen pen(TCXPen::Create(AColor, AWidth));
          // The numbers are fractions of the pen's width: 7 wide with {0, 0.1, 0.9, 1} paints two
          // lines of 0.7 along the edges and leaves the middle open. An empty list means a full
          // stroke. The strokes are laid from wide to narrow so the narrower ones stay visible.
          if (!ABands.empty()) pen->SetCompoundArray(ABands);
          AGraphics->DrawPath(*pen, *path);
        };
        if (can) {
          stroke(0x8CFF0000, 7, {0, 0.1f, 0.9f, 1});
          stroke(0x8C000000, 5, {0, 0.3f, 0.6f, 1});
          stroke(0x8CFFFF00, 4, {});
        } else {
          stroke(0x8C000000, 3, {0, 0.3f, 0.6f, 1});
          stroke(0x8CFF0000, 2, {});
        }
      }
    }
    if (FInRectSelection) {
      // The band is kept in canvas pixels; the drawing is in diagram units.
      const float zoom = AApplyZoom ? FZoom : 1.0f;
      const float x0 = float(FMouseDownPoint.X) / zoom, y0 = float(FMouseDownPoint.Y) / zoom;
      const float x1 = float(FMouseDownPoint.X + FMouseOffsetNoGrid.X) / zoom;
      const float y1 = float(FMouseDownPoint.Y + FMouseOffsetNoGrid.Y) / zoom;
      // Dragging up or left gives a second corner smaller than the first, so the lower value
      // becomes the origin: pressed at 100 and moved by -40 at zoom 2, the corners are 50 and 30
      // and the band starts at 30, 20 wide.
      TCXRectF band{std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
      TCXSolidBrush fill(0x0AFF0000);
      AGraphics->FillRectangle(fill, band);
      CXPen pen(TCXPen::Create(0xFFFF0000, 1.0f));
      AGraphics->DrawRectangle(*pen, band.X, band.Y, band.Width, band.Height);
    }
    if (FNeedsSnapshot && FOnSnapshotDue) FOnSnapshotDue();
  }
  return true;
}

bool TRZEGraph::DoCalculateDrawingRect() {
  // On these early returns FWeNeedCalculateDrawingRect stays set, so a later pass tries again.
  // FInsideCalculateSize stops the calculation from entering itself through the calls it makes.
  if (FInUpdateLevel > 0 || FInRouting || FInsideCalculateSize || FInThumbnail > 0) return false;
  FWeNeedCalculateDrawingRect = false;
  FInsideCalculateSize = true;
  if (FLinksList->GetCount() == 0) {
    // FLinksBoundingRect is shared, so it is touched only under this lock, here and below. Without
    // links it is emptied, or old links would keep the drawing large.
    std::lock_guard<std::mutex> lock(FLinkRectSection);
    FLinksBoundingRect = {};
  }
  BeginUpdate();
  // Sizes must be settled before the extents are measured below, and before new boxes are
  // arranged.
  for (int32_t i = 0; i < FProxiesList.GetCount(); ++i) FProxiesList.GetItem(i)->TestCalculateSize();
  try {
    ArrangeTheNewFilters();
  } catch (...) {
  }

  std::vector<TRZESelectableObject*> objects;
  for (int32_t i = 0; i < FPositionObjects->GetCount(); ++i) {
    TRZESelectableObject* o = FPositionObjects->GetItem(i);
    // Pin points are kept out of both the measuring and the shifting.
    if (!dynamic_cast<TRZEPinProxyPoint*>(o)) objects.push_back(o);
  }
  // From the first box on: boxes may stand anywhere within the files' limits (|X|, |Y| <= 1,000,000).
  TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (TRZESelectableObject* o : objects) {
    TPoint p = o->GetPosition();
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X + o->GetOutsideWidth());
    r.Bottom = std::max(r.Bottom, p.Y + o->GetOutsideHeight());
  }
  // Replaces the starting extremes, which no object has narrowed; aligning or subtracting them
  // would overflow.
  if (objects.empty()) r = {0, 0, 320, 320};
  r = {GetAlign(r.Left), GetAlign(r.Top), GetAlign(r.Right), GetAlign(r.Bottom)};

  TSize old = FDrawingSize;
  FDrawingSize = {r.Right - r.Left, r.Bottom - r.Top};
  FLeftZone = FTopZone = FRightZone = FBottomZone = 256;
  {
    std::lock_guard<std::mutex> lock(FLinkRectSection);
    TRect& links = FLinksBoundingRect;
    // A margin of 256 is kept around the boxes, and the top and left ones grow when links reach
    // further out: a link top of -400 makes the top zone 400.
    if (-links.Top > FTopZone) FTopZone = -links.Top;
    if (-links.Left > FLeftZone) FLeftZone = -links.Left;
    FDrawingSize.cx += FLeftZone + FRightZone;
    FDrawingSize.cy += FTopZone + FBottomZone;
    // Links that stay inside the margin are counted as starting at its outer edge, so the widths
    // compared below include it. With a drawing 1000 wide and links then running from -256 to 900,
    // the span is 1156 and the right zone grows by 156.
    if (links.Left >= -255) links.Left = -256;
    if (links.Top >= -255) links.Top = -256;
    if (FDrawingSize.cx < links.Right - links.Left) {
      FRightZone += links.Right - links.Left - FDrawingSize.cx;
      FDrawingSize.cx = links.Right - links.Left;
    }
    if (FDrawingSize.cy < links.Bottom - links.Top) {
      FBottomZone += links.Bottom - links.Top - FDrawingSize.cy;
      FDrawingSize.cy = links.Bottom - links.Top;
    }
  }
  // Moves the outermost box edges to the zones: with the leftmost edge at 320 and a zone of 256
  // the shift is -64. Run again with nothing changed it comes to 0, so repeated calculations do
  // not make the drawing creep.
  TPoint shift{FLeftZone - r.Left, FTopZone - r.Top};
  if (!objects.empty() && (shift.X != 0 || shift.Y != 0)) {
    for (TRZESelectableObject* o : objects) {
      TPoint p = o->GetPosition();
      o->SetCalcPosition({p.X + shift.X, p.Y + shift.Y});
    }
    // Documents leave the shift out: it is the view's, not an edit.
    FDocumentShift = {FDocumentShift.X + shift.X, FDocumentShift.Y + shift.Y};
  }
  if (objects.empty()) FDocumentShift = {0, 0};
  // With no objects the zones added above are dropped again, and an empty graph has the minimum
  // size of 320 by 320.
  if (objects.empty()) FDrawingSize = {320, 320};
  FDrawingSize.cx = std::max(FDrawingSize.cx, 320);
  FDrawingSize.cy = std::max(FDrawingSize.cy, 320);
  bool changed = FDrawingSize != old;
  if (changed)
    for (int32_t i = 0; i < FDefignerForms->GetCount(); ++i) FDefignerForms->GetItem(i)->CalculateDrawingSize();
  // Released before EndUpdate and Invalidate, so a calculation they lead to is not refused by the
  // guard at the top. This flag and the update level must both be undone on the way out.
  FInsideCalculateSize = false;
  EndUpdate();
  Invalidate();
  return changed;
}

void TRZEGraph::FindOverlappingBoxes() {
  struct TItem {
    TRZEBasicProxi* Box;
    TRect R;
  };
  std::vector<TItem> items;
  for (TRZEBasicProxi* box : FProxiesList.Items()) {
    if (box->GetIsContained()) continue;
    TPoint p = box->GetPosition();
    TSize s = box->GetSize();
    items.push_back({box, {p.X, p.Y, p.X + s.cx, p.Y + s.cy}});
  }
  // Sorting by left edge lets the inner loop stop at the first box that starts at or beyond the
  // right edge of box i; those after it start no further left, so they cannot meet it either.
  std::sort(items.begin(), items.end(), [](const TItem& A, const TItem& B) { return A.R.Left < B.R.Left; });
  FOverlappingBoxes.clear();
  // A box overlaps when its rectangle, shrunk by 1 at top and bottom, meets
  // another's; only boxes starting left of one's right edge can meet it.
  auto meets = [](const TRect& AMine, const TRect& AOther) {
    return Intersects(TRect{AMine.Left, AMine.Top + 1, AMine.Right, AMine.Bottom - 1}, AOther);
  };
  // A box the thumbnail draws as a dot shows no halo there: it needs no entry.
  auto halo = [this](const TRect& R) { return !IsTinyInThumbnail(float(R.Right - R.Left), float(R.Bottom - R.Top)); };
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = i + 1; j < items.size() && items[j].R.Left < items[i].R.Right; ++j) {
      // Both boxes are entered separately because one may be too small to show a halo while the
      // other is not. The shrinking forgives an overlap of 1: a box from 0 to 100 does not meet
      // one starting at 99 below it, but does meet one starting at 98.
      if (halo(items[i].R) && meets(items[i].R, items[j].R)) FOverlappingBoxes.insert(items[i].Box);
      if (halo(items[j].R) && meets(items[j].R, items[i].R)) FOverlappingBoxes.insert(items[j].Box);
    }
}

void TRZEGraph::SetupButtonClick(TRZEComponent* ABox) {
  for (int32_t i = 0; i < FDefignerForms->GetCount(); ++i) FDefignerForms->GetItem(i)->ComponentEditor(ABox);
}

void TRZEGraph::DropDownButtonClick(TRZEButton* AButton) {
  if (!AButton) return;
  TPoint p = AButton->GetAbsolutePosition();
  // The button's position is scaled from diagram units to canvas pixels and the button's height is
  // added unscaled: at zoom 2, (100, 50) with a height of 16 gives (200, 116). The forms receive
  // this point together with the owning box.
  TPoint at{RoundHalfEven(float(p.X) * FZoom), RoundHalfEven(float(p.Y) * FZoom) + AButton->GetButtonSize().cy};
  for (int32_t i = 0; i < FDefignerForms->GetCount(); ++i)
    FDefignerForms->GetItem(i)->ComponentMenu(AButton->GetOwnerBox(), at);
}

} // namespace Korvane
