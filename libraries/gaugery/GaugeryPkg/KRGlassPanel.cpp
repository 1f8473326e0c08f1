/*
 * Shows a container panel whose bevelled frame and glass gloss are drawn in a separate glow
 * window, while the panel's own canvas carries the elements. A change of border, glass or size
 * ends in UpdateRegionGlow, which drops the glow bitmap, cuts the window to the border's shape and
 * marks the glow dirty; UpdateGlow then repaints it on the main thread through PaintGlow.
 * PaintGlow also serves IntDraw and PaintToCanvas, for panels that have no glow window of their
 * own. FReady holds changes back until construction is over, and FDelayCreateNotify holds the glow
 * back until the top parent shows.
 */
#include "KRGlassPanel.h"

#include <algorithm>
#include <cmath>

#include "KRLed.h"
#include "KVDrawLayers.h"
#include "KVForms.h"
#include "KVGDIPlus3D.h"
#include "KVGlowWindow.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.MainThread.h"
#include "Vcl.Forms.h"
#include "Vcl.Graphics.h"
#include "Vcl.LayeredWindows.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {

// Answers the control itself when it has no parent, and nil for nil, so callers must test the
// result.
TWinControl* TopParent(TWinControl* AControl) {
  TWinControl* root = AControl;
  while (root && root->Parent()) root = root->Parent();
  return root;
}
// The order matters: nil is ruled out first, and a root without a window handle counts as not
// showing, since the glow window needs a parent handle to be created on.
bool RootShows(TWinControl* ARoot) { return ARoot && ARoot->Visible() && ARoot->HandleAllocated() && ARoot->Showing(); }
} // namespace

// ---------------------------------------------------------------------------
// Border properties

KV_CLASS_IMPL(TKRPanelProperty)
KV_PUBLISHED(TKRPanelProperty) { Published.Unit("KRGlassPanel"); }
TKRPanelProperty::TKRPanelProperty(TKRGlassPanel* AOwner) : TKVControlProperty(AOwner), FOwner(AOwner) {}
// The border and its bevels report changes while the panel is still being constructed;
// UpdateRegionGlow returns at once until FReady is set, so those early calls have no effect on the
// window.
void TKRPanelProperty::NotifyProp() {
  inherited::NotifyProp();
  FOwner->UpdateRegionGlow();
}

KV_CLASS_IMPL(TKRPanelBevel)
KV_PUBLISHED(TKRPanelBevel) {
  Published.Unit("KRGlassPanel")
      .Property("Style", &TKRPanelBevel::Style, &TKRPanelBevel::SetStyle)
      .Stored(&TKRPanelBevel::IsStyleStored)
      .Property("Width", &TKRPanelBevel::Width, &TKRPanelBevel::SetWidth);
}
// AStyle becomes both the current style and the remembered default, so the outer and the inner
// bevel can start with different styles.
TKRPanelBevel::TKRPanelBevel(TKRGlassPanel* AOwner, TJQBevelStyle AStyle)
    : TKRPanelProperty(AOwner), FStyle(AStyle), FStyleDefault(AStyle),
      FWidth{this, AOwner, [this] { NotifyProp(); }} {
  FWidth->SetValueDefault(0.05f);
}

KV_CLASS_IMPL(TKRPanelInnerBevel)
KV_PUBLISHED(TKRPanelInnerBevel) { Published.Unit("KRGlassPanel"); }

KV_CLASS_IMPL(TKRPanelBorder)
KV_PUBLISHED(TKRPanelBorder) {
  Published.Unit("KRGlassPanel")
      .Property("BevelOuter", &TKRPanelBorder::BevelOuter, &TKRPanelBorder::SetBevelOuter)
      .Property("BevelInner", &TKRPanelBorder::BevelInner, &TKRPanelBorder::SetBevelInner)
      .Property("Shape", &TKRPanelBorder::Shape, &TKRPanelBorder::SetShape).Default(bshRoundRectangle)
      .Property("Color", &TKRPanelBorder::Color, &TKRPanelBorder::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFD3D3D3))
      .Property("Width", &TKRPanelBorder::Width, &TKRPanelBorder::SetWidth)
      .Property("CornerRadius", &TKRPanelBorder::CornerRadius, &TKRPanelBorder::SetCornerRadius);
}
TKRPanelBorder::TKRPanelBorder(TKRGlassPanel* AOwner)
    : TKRPanelProperty(AOwner), FWidth{this, AOwner, [this] { NotifyProp(); }},
      FCornerRadius{this, AOwner, [this] { NotifyProp(); }}, FBevelOuter{AOwner}, FBevelInner{AOwner} {
  FWidth->SetValueDefault(0);
  FCornerRadius->SetValueDefault(0.2f);
}

// ---------------------------------------------------------------------------
// The panel

KV_CLASS_IMPL(TKRGlassPanel)
KV_PUBLISHED(TKRGlassPanel) {
  // The defaults of Width and Height have to equal the 200 x 140 set in the constructor: a
  // property at its declared default is left out when a form is stored, so a differing start size
  // would come back wrong.
  Published.Unit("KRGlassPanel")
      .Attr<CategoryAttribute>(TGaugeryToolbarCategory::ClassInfo())
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("Border", &TKRGlassPanel::Border, &TKRGlassPanel::SetBorder)
      .Property("Glass", &TKRGlassPanel::Glass, &TKRGlassPanel::SetGlass)
      .Property("Elements", &TKRGlassPanel::Elements, &TKRGlassPanel::SetElements)
      .Attr<ComponentEditorEntryDesignAttribute>("Add E&lements ...", false)
      .Property("Width", &TKRGlassPanel::Width, &TKRGlassPanel::SetWidth).Default(200)
      .Property("Height", &TKRGlassPanel::Height, &TKRGlassPanel::SetHeight).Default(140)
      .Property("TabOrder", &TKRGlassPanel::TabOrder, &TKRGlassPanel::SetTabOrder).Default(-1)
      .Attr<DesignRangeAttribute>(-1, 2000);
}

TKRGlassPanel::TKRGlassPanel(TComponent* AOwner)
    : TJQBasicControl(AOwner), FGlass{this, [this] { InvalidateRange(); }}, FBorder{this} {
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks,
                                csReplicatable});
  SetColor(clWindow);
  // Called on TControl directly, past the SetBounds overrides: FElements does not exist yet.
  TControl::SetBounds(Left(), Top(), 200, 140);
  // The list shares the panel's lock and reports through two callbacks, a plain repaint and an
  // update of the embedded values. Neither remakes the region or the glow, which do not depend on
  // the elements.
  FElements = TKVComponentElements::Create(this, FLock, [this] { Invalidate(); }, [this] { UpdateEmbeddedValues(); });
  // Comes last: from here on size, glass and border changes act on the region and the glow window.
  FReady = true;
}

// Queued calls, the delayed notification and the glow window's callback all capture this, so they
// are let go before the bitmap and the elements are freed.
TKRGlassPanel::~TKRGlassPanel() {
  RemoveMainThreadExecute(this);
  FDelayCreateNotify = nullptr;
  FGlowWindow = nullptr;
  ClearBitmap();
  FreeObject(FElements);
}

// Calls already queued for the main thread are withdrawn before the teardown starts; the
// destructor withdraws again whatever was queued since.
void TKRGlassPanel::BeforeDestruction() {
  RemoveMainThreadExecute(this);
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

IKVGlowWindow* TKRGlassPanel::GlowWindow() const { return FGlowWindow.Get(); }
bool TKRGlassPanel::DelayPending() const { return bool(FDelayCreateNotify); }

// May be called with no bitmap. The pointer is cleared because UpdateGlow makes a new bitmap when
// it finds nil.
void TKRGlassPanel::ClearBitmap() {
  delete FGlowBitmap;
  FGlowBitmap = nullptr;
}

// D is the smaller side less one, the same figure PaintGlow works with when UpdateGlow calls it
// (139 for a 200 x 140 panel), so the inset of the client area and the painted frame rest on the
// same measure.
float TKRGlassPanel::GetBorderWidth() const {
  const float D = float(std::min(Width() - 1, Height() - 1));
  return FBorder->Width()->Get(D) + FBorder->BevelOuter()->WidthAt(D) + FBorder->BevelInner()->WidthAt(D);
}

// Keeps aligned child controls off the frame: the rounded thickness is taken from all four sides.
void TKRGlassPanel::AdjustClientRect(TRect& ARect) const {
  inherited::AdjustClientRect(ARect);
  const int32_t f = KRRoundInt(GetBorderWidth());
  ARect.Left += f, ARect.Top += f, ARect.Right -= f, ARect.Bottom -= f;
}

// The inherited call goes first, because the region, the glow and the element sizes are worked out
// from the new Width and Height. The base classes may call this before FElements exists, hence the
// FReady test.
void TKRGlassPanel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (!FReady) return;
  UpdateRegionGlow();
  KRInvalidateElementSizes(FElements);
}

void TKRGlassPanel::ParentResized() {
  inherited::ParentResized();
  // A panel larger than any window shows only what of it its parent holds.
  if (FReady && (Width() > TCXImage::MaxSide || Height() > TCXImage::MaxSide)) UpdateRegionGlow();
}

// The constructor gives this to FGlass as its change callback, so a new gloss colour or visibility
// reaches the glow window.
void TKRGlassPanel::InvalidateRange() {
  if (FReady) UpdateRegionGlow();
}

// Skipped during destruction, because asking for Handle in UpdateRegion could create the window
// again.
void TKRGlassPanel::UpdateRegionGlow() {
  if (!FReady || ComponentState().Contains(csDestroying)) return;
  ClearBitmap();
  UpdateRegion();
  InvalidateGlow();
}

// Answers in the panel's own coordinates. An ordinary panel is answered whole, even where its
// parent cuts it off; beyond MaxSide it is intersected with the parent's client area. With Left =
// -500 and a parent 800 wide, l = 500 and r = 800 + 500 = 1300, so 800 columns remain.
TRect TKRGlassPanel::VisiblePart() const {
  const int32_t W = Width(), H = Height();
  if (W <= TCXImage::MaxSide && H <= TCXImage::MaxSide) return TRect{0, 0, std::max(W, 0), std::max(H, 0)};
  TWinControl* parent = Parent();
  if (!parent) return TRect{0, 0, 0, 0};
  // 64-bit sums, since a very wide panel can have a Left so far below zero that the parent's width
  // minus Left would overflow 32 bits.
  const int64_t l = std::max<int64_t>(0, -int64_t(Left())), t = std::max<int64_t>(0, -int64_t(Top()));
  const int64_t r = std::min<int64_t>(W, int64_t(parent->ClientWidth()) - Left());
  const int64_t b = std::min<int64_t>(H, int64_t(parent->ClientHeight()) - Top());
  // An empty part makes UpdateGlow hide the glow window.
  if (r <= l || b <= t) return TRect{0, 0, 0, 0};
  return TRect{int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
}

// The caller owns the region. A result of 0 means no region: the window stays a full rectangle.
HRGN TKRGlassPanel::CreateShapeRegion() const {
  const TJQBorderShape shape = FBorder->Shape();
  if (shape == bshRectangle) return 0;
  // A panel larger than any window: only the rows that can show are made.
  const bool cut = Width() > TCXImage::MaxSide || Height() > TCXImage::MaxSide;
  const TRect clip = VisiblePart();
  // These three lambdas hide the API functions of the same names, so the shape code below is
  // written once for both cases; for an oversized panel they build the region within clip.
  auto CreateEllipticRgn = [&](int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    return cut ? KVCreateEllipticRgnIn(clip, X1, Y1, X2, Y2) : Korvane::CreateEllipticRgn(X1, Y1, X2, Y2);
  };
  auto CreateRoundRectRgn = [&](int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t AW, int32_t AH) {
    return cut ? KVCreateRoundRectRgnIn(clip, X1, Y1, X2, Y2, AW, AH)
               : Korvane::CreateRoundRectRgn(X1, Y1, X2, Y2, AW, AH);
  };
  auto CreatePolygonRgn = [&](const TPoint* APoints, int32_t ACount, int32_t AFillMode) {
    return cut ? KVCreatePolygonRgnIn(clip, APoints, ACount, AFillMode)
               : Korvane::CreatePolygonRgn(APoints, ACount, AFillMode);
  };
  const double W = Width(), H = Height();
  // At run time the window is cut along the middle of the frame, so its edge lies beneath what the
  // glow window paints. At design time there is no glow window and the panel's canvas carries the
  // frame, so the region must leave its full width.
  const double p = ComponentState().Contains(csDesigning) ? 0 : GetBorderWidth() / 2;
  const double D = std::min(W - 1, H - 1);
  // A diameter, as CreateRoundRectRgn expects: the corner radius shrinks with the inset and is
  // then doubled. Radius 20 with p = 4 gives 32.
  const double c0 = (FBorder->CornerRadius()->Get(float(D)) - p) * 2;
  switch (shape) {
  case bshEllipse: return CreateEllipticRgn(KRRoundInt(p), KRRoundInt(p), KRRoundInt(W - p + 0.5), KRRoundInt(H - p + 0.5));
  case bshRectangle: return 0;
  case bshRoundRectangle: {
    // The corner cannot be larger than the inset box: 200 x 140 with p = 5 allows at most 130.
    const double c = std::min(std::min(W, H) - 2 * p, c0);
    return CreateRoundRectRgn(KRRoundInt(p), KRRoundInt(p), KRRoundInt(W - p + 0.5), KRRoundInt(H - p + 0.5), KRRoundInt(c), KRRoundInt(c));
  }
  case bshDiamond: {
    // The inset p is measured square to the slanted edges, so the tips move in by more than p: p
    // sec t sideways and p csc t up and down. For 160 x 120 the diagonal is 200, s = 200 / 120 and
    // q = 200 / 160; with p = 6 the left tip lies at x = 10 and the top tip at y = 7.5 before
    // rounding.
    const double t = std::atan2(W, H), s = KVSec(t), q = KVCsc(t);
    const TPoint points[4] = {
        {KRRoundInt(p * s), KRRoundInt(H / 2)}, {KRRoundInt(W / 2), KRRoundInt(p * q)}, {KRRoundInt(W - p * s), KRRoundInt(H / 2)}, {KRRoundInt(W / 2), KRRoundInt(H - p * q)}};
    return CreatePolygonRgn(points, 4, ALTERNATE);
  }
  // The shape is a union of four corner circles and an octagon that fills the space among them. An
  // unknown shape value also ends here, so the function answers a region for it too.
  case bshRoundDiamond:
  default: {
    // Halved again, so here c is the diameter of a corner circle, not of a rounded rectangle's
    // corner.
    const double c = std::min(std::sqrt(W * W + H * H) - 2 * p, c0) / 2;
    // The bottom circle is the region the others are merged into; CombineRgn needs an existing
    // region as its destination.
    HRGN region = CreateEllipticRgn(KRRoundInt((W - c) / 2), KRRoundInt(H - p - c), KRRoundInt((W + c) / 2 + 0.5), KRRoundInt(H - p + 0.5));
    const HRGN parts[3] = {
        CreateEllipticRgn(KRRoundInt((W - c) / 2), KRRoundInt(p), KRRoundInt((W + c) / 2 + 0.5), KRRoundInt(c + p + 0.5)),
        CreateEllipticRgn(KRRoundInt(p), KRRoundInt((H - c) / 2), KRRoundInt(c + p + 0.5), KRRoundInt((H + c) / 2 + 0.5)),
        CreateEllipticRgn(KRRoundInt(W - p - c), KRRoundInt((H - c) / 2), KRRoundInt(W - p + 0.5), KRRoundInt((H + c) / 2 + 0.5))};
    for (HRGN part : parts) {
      CombineRgn(region, region, part, RGN_OR);
      // CombineRgn copies the shape, so the parts and the polygon still belong to this function
      // and would leak without the delete.
      DeleteObject(part);
    }
    // Two octagon points belong to each tip, offset by S k and C k from a point r inside it, that
    // is at the angle phi from the vertical on either side. Taken in order round the panel, they
    // give the straight edges between the circles.
    const double r = c / 2, k = r - p / 2, phi = std::atan2(H - r, W - r), S = std::sin(phi), C = std::cos(phi);
    const TPoint points[8] = {{KRRoundInt(W / 2 - S * k), KRRoundInt(r - C * k)},     {KRRoundInt(W / 2 + S * k), KRRoundInt(r - C * k)},
                              {KRRoundInt(W - r + S * k), KRRoundInt(H / 2 - C * k)}, {KRRoundInt(W - r + S * k), KRRoundInt(H / 2 + C * k)},
                              {KRRoundInt(W / 2 + S * k), KRRoundInt(H - r + C * k)}, {KRRoundInt(W / 2 - S * k), KRRoundInt(H - r + C * k)},
                              {KRRoundInt(r - S * k), KRRoundInt(H / 2 + C * k)},     {KRRoundInt(r - S * k), KRRoundInt(H / 2 - C * k)}};
    const HRGN polygon = CreatePolygonRgn(points, 8, ALTERNATE);
    CombineRgn(region, region, polygon, RGN_OR);
    DeleteObject(polygon);
    return region;
  }
  }
}

// Without a parent a child window cannot be created, so Handle is not asked for. SetWindowRgn
// takes over the region, which must not be deleted or used here afterwards; a region of 0 removes
// the former one.
void TKRGlassPanel::UpdateRegion() {
  if (!Parent()) return;
  SetWindowRgn(Handle(), CreateShapeRegion(), true);
}

// Paints from the bottom up: the flat colour ring, the bevels over it, then the gloss inside the
// frame. The callers set smoothing, offset and scale beforehand; w and h are unscaled.
void TKRGlassPanel::PaintGlow(const CXGraphics& G, float w, float h, bool AGlass) {
  if (w <= 0 || h <= 0) return;
  const float D = std::min(w, h);
  TKRPanelBevel* outer = FBorder->BevelOuter();
  TKRPanelInnerBevel* inner = FBorder->BevelInner();
  const bool hasOuter = outer->Enabled(), hasInner = inner->Enabled();
  const float o = outer->Width()->Get(D), i = inner->Width()->Get(D), b = FBorder->Width()->Get(D);
  // T is the frame's whole thickness and P the width of the flat ring's pen. With both bevels on,
  // the pen reaches halfway under each, so no gap shows at the seams: o = 10, b = 4 and i = 10
  // give T = 24 and P = 14, centred on 12 and covering 5 to 19, while the inner bevel's centre
  // line is at k = 19.
  const float T = b + (hasOuter ? o : 0) + (hasInner ? i : 0);
  const float P = hasOuter && hasInner ? b + o / 2 + i / 2 : b;
  const TAlphaColor color = FBorder->Color(), dim = KVDimColor(color, 0.65);
  // A raised bevel gets white as its first colour and the dimmed border colour as its second; the
  // other style swaps them.
  auto colours = [&](TKRPanelBevel* ABevel) {
    return ABevel->Style() == bvsRaised ? std::pair{TAlphaColor(0xFFFFFFFF), dim} : std::pair{dim, TAlphaColor(0xFFFFFFFF)};
  };
  const TJQBorderShape shape = FBorder->Shape();
  const double theta = std::atan2(w, h);
  const float s = float(KVSec(theta)), q = float(KVCsc(theta));
  // The corner of the round shapes, also without a frame.
  const float cr = FBorder->CornerRadius()->Get(D);
  // Caps the corner so that it fits the frame's centre line: 199 x 139 with T = 24 allows at most
  // 57.5. The round diamond measures against its diagonal instead.
  const float c = shape == bshRoundDiamond ? std::min(cr, (std::sqrt(w * w + h * h) - T) / 2)
                                           : std::min(cr, (std::min(w, h) - T) / 2);
  const TCXRectF line{T / 2, T / 2, w - T, h - T};
  const TCXRectF outerRect{o / 2, o / 2, w - o, h - o};
  const float k = o + b + i / 2;
  const TCXRectF innerRect{k, k, w - 2 * (o + b) - i, h - 2 * (o + b) - i};
  // With both bevels off no ring is drawn either, whatever the border's width; that width still
  // insets the gloss through T.
  if (hasOuter || hasInner) {
    CXPen pen = New<TCXPen>(color, P);
    const auto [o1, o2] = colours(outer);
    const auto [i1, i2] = colours(inner);
    switch (shape) {
    case bshEllipse:
      // GDI+ draws a pen of width zero as a one-pixel line, so a ring without thickness has to be
      // skipped, here and in the other shapes.
      if (P > 0) G->DrawEllipse(*pen, line.X, line.Y, line.Width, line.Height);
      if (hasOuter) KVDrawGlobeEllipse3DF(G, o1, o2, outerRect, o);
      if (hasInner) KVDrawGlobeEllipse3DF(G, i1, i2, innerRect, i);
      break;
    case bshRectangle:
      if (P > 0) G->DrawRectangle(*pen, line.X, line.Y, line.Width, line.Height);
      if (hasOuter) KVDrawFrame3DF(G, o1, o2, outerRect, o);
      if (hasInner) KVDrawFrame3DF(G, i1, i2, innerRect, i);
      break;
    case bshRoundRectangle:
      if (P > 0) G->DrawPath(*pen, *KRRoundRectPath(line, std::max(c - o, 0.0f) / 2));
      if (hasOuter) KVDrawRoundRectangle3DF(G, o1, o2, outerRect, TCXSizeF{c, c}, o);
      if (hasInner) KVDrawRoundRectangle3DF(G, i1, i2, innerRect, TCXSizeF{c - o - b, c - o - b}, i);
      break;
    case bshDiamond: {
      if (P > 0) {
        const TPointF points[4] = {{T * s / 2, h / 2}, {w / 2, T * q / 2}, {w - T * s / 2, h / 2}, {w / 2, h - T * q / 2}};
        G->DrawPolygon(*pen, points);
      }
      if (hasOuter) KVDrawDiamondFrame3DF(G, o1, o2, TCXRectF{o * s / 2, o * q / 2, w - o * s, h - o * q}, o);
      if (hasInner)
        KVDrawDiamondFrame3DF(G, i1, i2,
                              TCXRectF{k * s, k * q, w - (2 * (o + b) + i) * s, h - (2 * (o + b) + i) * q}, i);
      break;
    }
    case bshRoundDiamond:
    default:
      if (P > 0) KVDrawRoundDiamondF(G, pen, line, TCXSizeF{c - o, c - o});
      if (hasOuter) KVDrawRoundDiamondFrame3DF(G, o1, o2, outerRect, TCXSizeF{c, c}, o);
      if (hasInner) KVDrawRoundDiamondFrame3DF(G, i1, i2, innerRect, TCXSizeF{c - 2 * (o + b), c - 2 * (o + b)}, i);
      break;
    }
  }
  if (!AGlass) return;
  const TAlphaColor glass = FGlass->Color(), light = FGlass->LightColor();
  const TCXRectF inside{T, T, w - 2 * T, h - 2 * T};
  // A frame thicker than half the panel leaves no room for gloss: T = 24 at a height of 40 gives
  // -8.
  if (inside.Width <= 0 || inside.Height <= 0) return;
  switch (shape) {
  case bshEllipse: KVGlossEllipse3DF(G, glass, light, inside); break;
  case bshRectangle: KVGlossRectangle3DF(G, glass, light, inside); break;
  case bshRoundRectangle: {
    const float corner = std::max(c - i / 2 - o - b, 0.0f);
    KVGlossRoundRectangle3DF(G, glass, light, inside, TCXSizeF{corner, corner});
    break;
  }
  case bshDiamond:
    KVGlossDiamond3DF(G, glass, light, TCXRectF{T * s, T * q, w - 2 * T * s, h - 2 * T * q});
    break;
  case bshRoundDiamond:
  default: {
    const float corner = std::max(c - 2 * i - o - 2 * b, 0.0f);
    KVGlossRoundDiamond3DF(G, glass, light, inside, TCXSizeF{corner, corner});
    break;
  }
  }
}

// At design time the frame is painted on the panel's own canvas instead; while the panel or its
// handle is going away, no glow window may be made.
bool TKRGlassPanel::GlowBlocked() const {
  return ComponentState().Contains(csDesigning) || ComponentState().Contains(csDestroying) ||
         ControlState().Contains(csDestroyingHandle);
}

// A contained panel is drawn by its container and needs no glow window, so a pending wait is
// dropped. Otherwise the glow window is made at once when the top parent shows, or later through
// the delayed notification.
void TKRGlassPanel::SetParent(TWinControl* AParent) {
  inherited::SetParent(AParent);
  if (ComponentState().Contains(csDesigning)) return;
  if (IsContained()) {
    FDelayCreateNotify = nullptr;
    return;
  }
  // The old glow window was created on the former parent's handle and cannot serve the new one.
  FGlowWindow = nullptr;
  // While loading, nothing is made yet; Loaded calls SetParent again with the same parent.
  if (!AParent || ComponentState().Contains(csLoading)) return;
  if (RootShows(TopParent(AParent))) {
    FTimerFired = true;
    // These bounds are provisional: UpdateGlow sets the exact ones before the window gets its
    // bitmap.
    FGlowWindow = Ref<IKVGlowWindow>(TKVGlowWindow::Create(AParent->Handle(), TPoint{Left() - 10, Top() - 10},
                                                           TSize{Width() + 20, Height() + 20},
                                                           [this](HWND) { InvalidateGlow(); }));
    InvalidateGlow();
    UpdateGlow();
  } else if (!FDelayCreateNotify) {
    // While this notification is pending, Paint and InvalidateGlow leave the glow alone, so it has
    // to be released once it has fired.
    FDelayCreateNotify = Ref<IKVDelayCreateNotify>(TKVDelayCreateNotify::Create(AParent, [this] {
      UpdateGlow();
      UpdateGlow();
      // Fired: let it go, so that changes repaint the glow again.
      FDelayCreateNotify = nullptr;
    }));
  }
}

// Brings the glow window in line with the panel: makes it if missing, hides it when the panel
// cannot be seen, otherwise places it, repaints its bitmap and shows it. It works on windows, so
// Paint calls it on the main thread alone and InvalidateGlow goes through MainThreadExecute.
void TKRGlassPanel::UpdateGlow() {
  if (GlowBlocked() || IsContained()) return;
  TWinControl* parent = Parent();
  TWinControl* root = TopParent(parent);
  if (!FGlowWindow && parent && RootShows(root))
    FGlowWindow = Ref<IKVGlowWindow>(TKVGlowWindow::Create(parent->Handle(), TPoint{Left(), Top()},
                                                           TSize{Width(), Height()},
                                                           [this](HWND) { InvalidateGlow(); }));
  if (!FGlowWindow) return;
  if (!root || !Showing() || !root->Showing() || !parent->Visible()) {
    // FGlowDirty is left as it is here, so a glow that was waiting is repainted by the next Paint
    // once the panel shows again.
    FGlowWindow->Hide();
    return;
  }
  // The glow window covers what of the panel can show (all of it but for a
  // panel larger than any window).
  const TRect part = VisiblePart();
  const TPoint corner{part.Left, part.Top};
  // Goes through screen coordinates, since the glow window is placed in the parent's client area
  // while corner is in the panel's.
  const TPoint origin = parent->ScreenToClient(ClientToScreen(corner));
  const TSize size{part.Width(), part.Height()};
  if (size.cx <= 0 || size.cy <= 0) {
    FGlowWindow->Hide();
    // Nothing can be painted for an empty part; a later change of size sets the flag again through
    // UpdateRegionGlow.
    FGlowDirty = false;
    return;
  }
  FGlowWindow->SetBounds(origin.X, origin.Y, size.cx, size.cy);
  if (!FGlowBitmap) FGlowBitmap = new TBitmap();
  FGlowBitmap->SetPixelFormat(pf32bit);
  FGlowBitmap->SetSize(size.cx, size.cy);
  {
    CXGraphics graphics(FGlowBitmap->Canvas()->Graphics());
    // Alpha 0: the bitmap starts fully transparent, so the panel shows through wherever PaintGlow
    // leaves it untouched.
    graphics->Clear(0x00FF0000);
    KRClipGlowToVisible(this, FGlowBitmap, graphics, ClientToScreen(corner), size);
    // Keeps the properties steady while they are painted. If no lock is given, the bitmap stays
    // transparent. The inner scope ends the lock and the graphics reference before the bitmap goes
    // to the window.
    Ref<ILockSection> section = FLock->ReadLock();
    if (section) {
      if (AntiAlias()) graphics->SetSmoothingMode(SmoothingModeAntiAlias);
      // The bitmap starts at the visible part's corner: with part.Left = 500, the panel's column
      // 500 lands in column 0.
      graphics->TranslateTransform(-float(part.Left), -float(part.Top));
      // One less than the panel's size, so that the right and bottom edges still fall on the last
      // pixels of the bitmap.
      PaintGlow(graphics, float(Width() - 1), float(Height() - 1), FGlass->Visible());
    }
    graphics->Flush();
  }
  FGlowWindow->SetBitmap(FGlowBitmap, origin, size);
  FGlowWindow->Show();
  FGlowDirty = false;
  if (FTimerFired) FDelayCreateNotify = nullptr;
}

// Goes straight to TWinControl, past whatever the classes in between do with the message.
void TKRGlassPanel::WMEraseBkgnd(TMessage& M) { TWinControl::WMEraseBkgnd(M); }

void TKRGlassPanel::Paint() {
  // Catches up on changes that InvalidateGlow marked but could not carry out at the time. Another
  // thread leaves the flag set for a later paint.
  if (FGlowDirty && !FDelayCreateNotify && IsMainThread()) UpdateGlow();
  inherited::Paint();
}

// The flag is set before the early return, so a change made while the glow is blocked or awaited
// is not lost.
void TKRGlassPanel::InvalidateGlow() {
  FGlowDirty = true;
  Invalidate();
  if (GlowBlocked() || !Parent() || FDelayCreateNotify) return;
  MainThreadExecute(this, true, [this] {
    // Tested again, since a wait may have begun between queueing and running.
    if (!FDelayCreateNotify) UpdateGlow();
  }, true);
}

// Losing the window handle outdates the glow window, so it is dropped with its bitmap and
// UpdateGlow makes new ones if the top parent shows. During destruction nothing is queued, as the
// destructor releases both.
void TKRGlassPanel::DestroyWnd() {
  inherited::DestroyWnd();
  if (ComponentState().Contains(csDestroying)) return;
  MainThreadExecute(this, true, [this] {
    ClearBitmap();
    FGlowWindow = nullptr;
    UpdateGlow();
  });
}

// Makes up for what SetParent put off while loading; the inherited call has to come first, as it
// ends the loading state.
void TKRGlassPanel::Loaded() {
  inherited::Loaded();
  UpdateRegion();
  SetParent(Parent());
}

void TKRGlassPanel::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  // The elements are no child controls, so they are reported separately for form storing.
  FElements->GetChildren(AProc, ARoot);
}

void TKRGlassPanel::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

void TKRGlassPanel::DrawElements(const CXGraphics& AGraphics, bool AContoursOnly, float AWidth, float AHeight,
                                 float AXCoef, float AYCoef) {
  KRDrawElements(AGraphics, FElements, AntiAlias(), AContoursOnly, AWidth, AHeight, AXCoef, AYCoef);
}

// Draws the panel at any given size for the forms that have no window: elements first, then the
// frame over them, with the gloss only when AInPlace is set. The state is restored outside the try
// block, so a failure halfway does not leave smoothing or transforms behind.
void TKRGlassPanel::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
                            float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  const TCXGraphicsState state = AGraphics->Save();
  try {
    DrawElements(AGraphics, AContoursOnly, AWidth, AHeight, AXCoef, AYCoef);
    if (AntiAlias()) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    PaintGlow(AGraphics, AWidth, AHeight, AInPlace);
  } catch (...) {
    // What was painted stays.
  }
  AGraphics->Restore(state);
}

// Paints the elements, clipped to the border's shape. The frame is added just for an in-place
// drawing or at design time, as otherwise the glow window shows it over the panel. With neither to
// draw, the canvas is left untouched.
void TKRGlassPanel::PaintToCanvas(TKVCanvas* ACanvas, float AXCoef, float AYCoef, bool AInPlace, bool AContoursOnly) {
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  const bool frame = AInPlace || ComponentState().Contains(csDesigning);
  if (FElements->Count() == 0 && !frame) return;
  CXGraphics G = ACanvas->GetGraphics();
  const TCXGraphicsState state = G->Save();
  try {
    if (FElements->Count() > 0) {
      const float W = float(Width()), H = float(Height()), D = std::min(W, H);
      const bool both = FBorder->BevelOuter()->Enabled() && FBorder->BevelInner()->Enabled();
      const float b = FBorder->Width()->Get(D);
      const float P = both ? b + FBorder->BevelOuter()->Width()->Get(D) / 2 + FBorder->BevelInner()->Width()->Get(D) / 2 : b;
      // Doubled here and halved again for the path: radius 28 with P = 14 gives corner = 28 and a
      // path radius of 14. A radius smaller than P would turn negative and is held at 0.
      const float corner = 2 * (FBorder->CornerRadius()->Get(D) - P);
      const TCXRectF r{P / 2, P / 2, W - P, H - P};
      CXGraphicsPath clip = New<TCXGraphicsPath>();
      bool clipped = true;
      switch (FBorder->Shape()) {
      case bshEllipse: clip->AddEllipse(r.X, r.Y, r.Width, r.Height); break;
      case bshRectangle: clipped = false; break;
      case bshRoundRectangle: clip = KRRoundRectPath(r, std::max(std::min(D - 2 * P, corner), 0.0f) / 2); break;
      case bshDiamond: {
        const double t = std::atan2(W, H);
        const float s = float(KVSec(t)), q = float(KVCsc(t));
        const TPointF points[4] = {{P * s / 2, H / 2}, {W / 2, P * q / 2}, {W - P * s / 2, H / 2}, {W / 2, H - P * q / 2}};
        clip->AddPolygon(points);
        break;
      }
      case bshRoundDiamond:
      default: {
        const float c = std::min(std::sqrt(W * W + H * H) - 2 * P, corner);
        clip = KVCreateRoundDiamondPathF(r, TCXSizeF{c, c});
        break;
      }
      }
      // Intersecting keeps the clip the canvas already had. A rectangular panel needs no clip of
      // its own.
      if (clipped) G->SetClip(*clip, CombineModeIntersect);
      const bool parented = Parent() != nullptr;
      // The client size needs a window handle and so a parent; without one the full size is used.
      const float cw = parented ? float(ClientWidth()) : W, ch = parented ? float(ClientHeight()) : H;
      DrawElements(G, AContoursOnly, cw, ch, AXCoef, AYCoef);
    }
    if (frame) {
      if (AntiAlias()) G->SetSmoothingMode(SmoothingModeAntiAlias);
      // The elements' clip would cut off the outer part of the frame, so it goes first.
      G->ResetClip();
      // Applied after the elements, which received the coefficients as arguments and would
      // otherwise be scaled twice.
      G->ScaleTransform(AXCoef, AYCoef);
      PaintGlow(G, float(Width() - 1), float(Height() - 1), AInPlace);
    }
  } catch (...) {
  }
  // Gives the canvas back its own clip, transform and smoothing, also after a failure.
  G->Restore(state);
}

// ---------------------------------------------------------------------------
// Forms

KV_CLASS_IMPL(TKRGlassPanelLayer)
KV_PUBLISHED(TKRGlassPanelLayer) { Published.Unit("KRGlassPanel"); }

KV_CLASS_IMPL(TKRGlassPanelElement)
KV_PUBLISHED(TKRGlassPanelElement) {
  Published.Unit("KRGlassPanel")
      KR_PUBLISH_PLACEMENT(TKRGlassPanelElement);
}
TKRGlassPanelElement::TKRGlassPanelElement(TComponent* AOwner, float AWidth, float AHeight, float AY)
    : TKRGlassPanel(AOwner), FPlacement(this, AWidth, AHeight, 0, AY) {}
// The size that KRDrawElement works out from the host serves IntDraw both as the panel's size and
// as the host's.
void TKRGlassPanelElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,
                                float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) {
  if (!Visible()) return;
  // Always with the gloss: the embedded flag set.
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float W, float H) { IntDraw(AGraphics, AXCoef, AYCoef, W, H, W, H, true, AContoursOnly); });
}

KV_CLASS_IMPL(TKRGlassPanelMatrixLayer)
KV_PUBLISHED(TKRGlassPanelMatrixLayer) { Published.Unit("KRGlassPanel"); }
void TKRGlassPanelMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  KRRenderMatrixLayer(this, Size(), Position(), ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TKRGlassPanelMatrixElement)
KV_PUBLISHED(TKRGlassPanelMatrixElement) { Published.Unit("KRGlassPanel"); }

KV_REGISTER_PKG(KRGlassPanel::RegisterPkg)
void KRGlassPanel::RegisterPkg() {
  // The five forms are told apart by their place in this call alone, so their order has to be
  // kept: control, layer, element, matrix layer, matrix element.
  KRRegisterDisplay(TKRGlassPanel::ClassInfo(), TKRGlassPanelLayer::ClassInfo(), TKRGlassPanelElement::ClassInfo(),
                    TKRGlassPanelMatrixLayer::ClassInfo(), TKRGlassPanelMatrixElement::ClassInfo(), "Panels",
                    "Panels");
}

} // namespace Korvane
