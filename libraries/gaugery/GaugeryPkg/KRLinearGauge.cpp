/*
 * Draws a straight gauge whose hand slides along a vertical rail, and lets further hands and
 * elements share that face. A new value becomes a share of the range, the animator moves the
 * hand's share towards it, and IntDraw paints a cached face, the elements, the hand and a cached
 * overlay. Painting, hit testing and dragging take their geometry from CalcMouseParamsInt and
 * KRLinearRail, so they agree on where a hand stands. A change of size or range has to invalidate
 * the hand's cached shape too. FCacheMutex guards the bitmaps, FShapeMutex a hand's outline and
 * FCriticalSection its motion.
 */
#include "KRLinearGauge.h"

#include <algorithm>
#include <cmath>

#include "KRAngularGauge.h"
#include "KRInstrumentFace.h"
#include "KVDrawLayers.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.ClassManagement.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.Threading.h"
#include "System.PackageInfo.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// The facet brushes every hand shares: made by the first hand, held by each
// hand, released by the unit's finalisation (a hand still alive keeps them).

struct TKRLinearFacetBrushes {
  // White at about 51, 31 and 59 per cent opacity, laid over the hand's own colour. The uneven
  // lightening makes the facets look bevelled in whatever colour the hand has.
  CXBrush Left = New<TCXSolidBrush>(TAlphaColor(0x82FFFFFF));
  CXBrush Right = New<TCXSolidBrush>(TAlphaColor(0x50FFFFFF));
  CXBrush Tail = New<TCXSolidBrush>(TAlphaColor(0x96FFFFFF));
};

namespace {
struct TFacetBrushStore {
  std::mutex Mutex;
  std::shared_ptr<const TKRLinearFacetBrushes> Brushes;
  ~TFacetBrushStore() {
    std::lock_guard guard(Mutex);
    Brushes.reset();
  }
};
// Made on first use, so a hand created while other units are still initialising finds it ready.
TFacetBrushStore& FacetBrushStore() {
  static TFacetBrushStore store;
  return store;
}
// The check and the making happen under one lock, so two first hands on two threads share one set.
// The returned copy of the pointer keeps the brushes alive for its holder.
std::shared_ptr<const TKRLinearFacetBrushes> AcquireFacetBrushes() {
  TFacetBrushStore& store = FacetBrushStore();
  std::lock_guard guard(store.Mutex);
  if (!store.Brushes) store.Brushes = std::make_shared<const TKRLinearFacetBrushes>();
  return store.Brushes;
}
} // namespace

// ---------------------------------------------------------------------------
// Rail

KV_CLASS_IMPL(TKRLinearGaugeRail)
KV_PUBLISHED(TKRLinearGaugeRail) {
  Published.Unit("KRLinearGauge")
      .Property("Visible", &TKRLinearGaugeRail::Visible, &TKRLinearGaugeRail::SetVisible).Default(true)
      .Property("Color", &TKRLinearGaugeRail::Color, &TKRLinearGaugeRail::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF3C3C3C))
      .Property("Position", &TKRLinearGaugeRail::Position, &TKRLinearGaugeRail::SetPosition)
      .Property("Width", &TKRLinearGaugeRail::Width, &TKRLinearGaugeRail::SetWidth)
      .Property("Length", &TKRLinearGaugeRail::Length, &TKRLinearGaugeRail::SetLength);
}
TKRLinearGaugeRail::TKRLinearGaugeRail(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                       const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FPosition{this, AControl, ChildChange()},
      FWidth{this, AControl, ChildChange()}, FLength{this, AControl, ChildChange()} {
  // The position and sizes are shares of the face inside the border: the rail stands a tenth of
  // the way across, is vertically centred and takes nine tenths of the height.
  FPosition->SetDefault(0.1f, 0);
  FWidth->SetValueDefault(0.08f);
  FLength->SetValueDefault(0.9f);
}

// Gives the travel of the hand in face coordinates: Y0 is its upper end and Y0 + L its lower end.
// HalfBorder is doubled back to the full border T. With an inner height of 200, L = 180, T = 10
// and a Y position of 0, Y0 is 0 + 10 + 10 = 20, and the travel runs from 20 to 200, centred
// between the border's inner edges at 10 and 210.
TKRLinearRail KRLinearRail(TKRLinearGaugeRail* ARail, const TKRLinearFace& AFace) {
  TKRLinearRail r;
  r.Wi = 2 * AFace.RadiusX, r.Hi = 2 * AFace.RadiusY, r.T = 2 * AFace.HalfBorder;
  r.L = ARail->Length()->Get(r.Hi);
  r.Y0 = ARail->Position()->Y() * r.Hi + (r.Hi - r.L) / 2 + r.T;
  return r;
}

// ---------------------------------------------------------------------------
// Hands

KV_CLASS_IMPL(TKRLinearGaugeHand)
KV_PUBLISHED(TKRLinearGaugeHand) {
  Published.Unit("KRLinearGauge")
      .Property("Color", &TKRLinearGaugeHand::Color, &TKRLinearGaugeHand::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFFF0000))
      .Property("Width", &TKRLinearGaugeHand::Width, &TKRLinearGaugeHand::SetWidth)
      .Property("TipWidth", &TKRLinearGaugeHand::TipWidth, &TKRLinearGaugeHand::SetTipWidth)
      .Property("TipLength", &TKRLinearGaugeHand::TipLength, &TKRLinearGaugeHand::SetTipLength)
      .Property("TailIndentSize", &TKRLinearGaugeHand::TailIndentSize, &TKRLinearGaugeHand::SetTailIndentSize)
      .Property("Length", &TKRLinearGaugeHand::Length, &TKRLinearGaugeHand::SetLength)
      .Property("Shadow", &TKRLinearGaugeHand::Shadow, &TKRLinearGaugeHand::SetShadow)
      .Property("Animation", &TKRLinearGaugeHand::Animation, &TKRLinearGaugeHand::SetAnimation);
}

// A change of a size or of the shadow drops the cached shape, since Draw builds the points and the
// shadow picture from them. The animation settings do not touch the shape and so use the plain
// change notice.
TKRLinearGaugeHand::TKRLinearGaugeHand(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                       const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange),
      FWidth{this, AControl, [this] { DoInvalidateResources(); }},
      FTipWidth{this, AControl, [this] { DoInvalidateResources(); }},
      FTipLength{this, AControl, [this] { DoInvalidateResources(); }},
      FTailIndentSize{this, AControl, [this] { DoInvalidateResources(); }},
      FLength{this, AControl, [this] { DoInvalidateResources(); }},
      FShadow{this, AControl, [this] { DoInvalidateResources(); }}, FAnimation{this, FLock, ChildChange()},
      FCriticalSection(Ref<ICriticalSection>(TCriticalSection::Create())), FBrushes(AcquireFacetBrushes()) {
  // The shares refer to different lengths: Width to the inner height, Length to the inner width,
  // TipWidth to the hand's width, and TipLength and TailIndentSize to the hand's length.
  FWidth->SetValueDefault(0.03f);
  FTipWidth->SetValueDefault(0.2f);
  FTipLength->SetValueDefault(0.65f);
  FTailIndentSize->SetValueDefault(0.15f);
  FLength->SetValueDefault(0.25f);
}

TKRLinearGaugeHand::~TKRLinearGaugeHand() = default;

void TKRLinearGaugeHand::SetColor(TAlphaColor AValue) {
  FLock->GetAccess()->Setter(FColor, AValue, [this] { DoInvalidateResources(); });
}
void TKRLinearGaugeHand::InvalidateOwner() {
  if (FControl) FControl->Invalidate();
}
// Clears the flag and asks for a repaint; the next Draw rebuilds the shape. FShapeMutex is not
// taken here, so a caller does not wait for a paint in progress.
void TKRLinearGaugeHand::DoInvalidateResources() {
  FIsValid = false;
  InvalidateOwner();
}

// Puts the hand at a share at once: target and current become equal, and the speed is cleared so
// that no earlier motion carries on.
void TKRLinearGaugeHand::SetValue(float AValue) {
  TCriticalSectionLock hold(FCriticalSection);
  FTargetValue = FCurrentValue = AValue;
  FSpeed = 0;
}
// Leaves the current share and the speed as they are, so a target that changes in mid-flight bends
// the motion instead of restarting it.
void TKRLinearGaugeHand::SetTargetValue(float AValue) {
  TCriticalSectionLock hold(FCriticalSection);
  FTargetValue = AValue;
}
float TKRLinearGaugeHand::GetTargetValue() {
  TCriticalSectionLock hold(FCriticalSection);
  return FTargetValue;
}
float TKRLinearGaugeHand::GetCurrentValue() {
  TCriticalSectionLock hold(FCriticalSection);
  return FCurrentValue;
}

// One step of a damped spring: the speed loses the resistance's share and gains the distance times
// the acceleration. From 0 to a target of 1, with acceleration 0.1 and resistance 0.2, the first
// step gives speed 0.1 and share 0.1, the second speed 0.17 and share 0.27. Returns false once the
// hand has come to rest.
bool TKRLinearGaugeHand::PerformAnimation() {
  // Read before the critical section is entered, so that no property getter runs inside it.
  const float acceleration = FAnimation->Acceleration(), resistance = FAnimation->Resistance();
  TCriticalSectionLock hold(FCriticalSection);
  const float diff = FTargetValue - FCurrentValue;
  FSpeed = (1 - resistance) * FSpeed + diff * acceleration;
  // Both conditions are needed. At the turning point of a swing the speed is near zero while the
  // target is still away, and near the target the speed may still be high. Snapping to the target
  // ends the endless small steps.
  if (std::fabs(FSpeed) < 0.00001f && std::fabs(diff) < 0.1f) {
    FSpeed = 0;
    FCurrentValue = FTargetValue;
    return false;
  }
  FCurrentValue += FSpeed;
  return true;
}

// Where the hand's back end stands on the face. Share 0 is the lower end of the travel and share 1
// half a pixel above its upper end; with Y0 = 20 and L = 180, shares 0, 0.5 and 1 give y = 200,
// 109.75 and 19.5. A reversed scale swaps the ends, and a missing scale counts as not reversed.
// LinearAnalogMouseMove undoes this formula and has to change with it.
TPointF TKRLinearGaugeHand::Origin(float AShare, const TKRLinearFace& AFace, TKRLinearGaugeRail* ARail,
                                   TKRReversibleGaugeScale* AScale) const {
  const TKRLinearRail r = KRLinearRail(ARail, AFace);
  const float v = AScale && AScale->Reversed() ? 1 - AShare : AShare;
  return {ARail->Position()->X() * r.Wi + r.T, r.Y0 + r.L - v * (r.L + 0.5f)};
}

// Hand coordinates: x runs from the rail (0) to the tip (m), and y across the hand, with 0 on its
// centre line. With m = 25, w = 6, tl = 15, tw = 2 and ti = 4, the outline is (0, -3), (10, -3),
// (25, -1), (25, 1), (10, 3), (0, 3).
void TKRLinearGaugeHand::CalculatePoints(float m, float w, float tl, float tw, float ti) {
  FFull[0] = {0, -w / 2}, FFull[1] = {m - tl, -w / 2}, FFull[2] = {m, -tw / 2};
  FFull[3] = {m, tw / 2}, FFull[4] = {m - tl, w / 2}, FFull[5] = {0, w / 2};
  // The side facets stop at half the tip width from the centre line, so between the tail and the
  // tip a strip as wide as the tip keeps the plain hand colour.
  FLeft[0] = {0, -w / 2}, FLeft[1] = {m - tl, -w / 2}, FLeft[2] = {m, -tw / 2}, FLeft[3] = {ti, -tw / 2};
  FRight[0] = {0, w / 2}, FRight[1] = {m - tl, w / 2}, FRight[2] = {m, tw / 2}, FRight[3] = {ti, tw / 2};
  FTail[0] = {0, -w / 2}, FTail[1] = {ti, -tw / 2}, FTail[2] = {ti, tw / 2}, FTail[3] = {0, w / 2};
}

// Builds the outline and the shadow picture if they are stale, then draws the shadow, the outline
// and the facets, moved to the hand's place. Moving along the rail thus costs a translation and no
// rebuild. The caller's transform is given back on both ways out.
void TKRLinearGaugeHand::Draw(const CXGraphics& AGraphics, const TKRLinearFace& AFace, TKRRotation* ARotation,
                              TKRLinearGaugeRail* ARail, TKRReversibleGaugeScale* AScale) {
  const TCXMatrix saved = AGraphics->GetTransform();
  try {
    // The spring may swing past its target, so the share is limited here and the hand stops at the
    // rail's ends.
    const float v = std::clamp(GetCurrentValue(), 0.0f, 1.0f);
    const TPointF origin = Origin(v, AFace, ARail, AScale);
    const float Wi = 2 * AFace.RadiusX, Hi = 2 * AFace.RadiusY;
    const bool shadow = FShadow->Visible();
    // Held through the whole drawing, because HitTest reads the same outline and may run on
    // another thread.
    std::lock_guard guard(FShapeMutex);
    // What the target shows, in hand coordinates, wherever along the rail the hand stands.
    TCXRectF reach{};
    if (shadow) {
      const TCXRectF clip = AGraphics->GetClipBounds();
      const TPointF at0 = Origin(0, AFace, ARail, AScale), at1 = Origin(1, AFace, ARail, AScale);
      // Here top is the larger y and bottom the smaller, the two ends of the travel. For a clip
      // from y 0 to 100 and a travel from 20 to 200, reach starts at 0 - 200 - 2 = -202 and is 100
      // + 180 + 4 = 284 high. It thus covers the clip as seen from either end, with a margin of 2,
      // and the cut picture still fits when the hand moves.
      const float top = std::max(at0.Y, at1.Y), bottom = std::min(at0.Y, at1.Y);
      reach = {clip.X - origin.X - 2, clip.Y - top - 2, clip.Width + 4, clip.Height + (top - bottom) + 4};
      // A shadow stored whole fits any target. One that was cut fits as long as the part now shown
      // lies inside the part it was cut for; otherwise the shape is rebuilt.
      if (FShadowCut && !(reach.X >= FShadowReach.X && reach.Y >= FShadowReach.Y &&
                          reach.X + reach.Width <= FShadowReach.X + FShadowReach.Width &&
                          reach.Y + reach.Height <= FShadowReach.Y + FShadowReach.Height))
        FIsValid = false;
    }
    // The flag is set before the work starts, so an invalidation that arrives during the rebuild
    // clears it again and the next Draw builds once more. Setting it at the end would lose that
    // change.
    if (!FIsValid.exchange(true)) {
      const float m = FLength->Get(Wi), w = FWidth->Get(Hi), tw = FTipWidth->Get(w), tl = FTipLength->Get(m);
      const float ti = FTailIndentSize->Get(m);
      const float d = 0.1f * std::min(AFace.RadiusX, AFace.RadiusY);
      // The shadow lies a tenth of the smaller radius away, in a direction that depends on the
      // face's angle. At 0 degrees u and t are both about 0.71 d, at 90 degrees u is -0.71 d and t
      // 0.71 d, at 180 both are -0.71 d, and at 270 u is 0.71 d and t -0.71 d.
      const double beta = ((360 - (ARotation ? ARotation->Angle() : 0)) + 45) * KRRadian;
      const float u = float(std::sin(beta) * d), t = float(std::cos(beta) * d);
      TPointF* s = FShadowPoints;
      // In each case six points are the hand's outline shifted by (u, t), and two stay on x = 0,
      // so that the shadow remains joined to the hand's back end. Angles 0 and 270 take the first
      // case, 90 the second and 180 the third.
      if (u >= 0) {
        s[0] = {0, -w / 2}, s[1] = {u, t - w / 2}, s[2] = {m - tl + u, t - w / 2}, s[3] = {m + u, t - tw / 2};
        s[4] = {m + u, t + tw / 2}, s[5] = {m - tl + u, t + w / 2}, s[6] = {u, t + w / 2}, s[7] = {0, w / 2};
      } else if (t >= 0) {
        s[0] = {u, t - w / 2}, s[1] = {0, -w / 2}, s[2] = {0, t - w / 2}, s[3] = {m - tl + u, t - w / 2};
        s[4] = {m + u, t - tw / 2}, s[5] = {m + u, t + tw / 2}, s[6] = {m - tl + u, t + w / 2}, s[7] = {u, t + w / 2};
      } else {
        s[0] = {u, t - w / 2}, s[1] = {m - tl + u, t - w / 2}, s[2] = {m + u, t - tw / 2}, s[3] = {m + u, t + tw / 2};
        s[4] = {m - tl + u, t + w / 2}, s[5] = {0, t + w / 2}, s[6] = {0, w / 2}, s[7] = {u, t + w / 2};
      }
      // Cleared before the size check below, so that a hidden or oversized shadow leaves no
      // picture of an earlier shape to be drawn.
      FShadowLayer = nullptr;
      FShadowCut = false;
      // A shadow larger than a bitmap (a face of huge sizes) shows none.
      float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      for (const TPointF& p : FShadowPoints)
        x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y), x1 = std::max(x1, p.X), y1 = std::max(y1, p.Y);
      // Only what the target can show of it is filled.
      if (shadow && (x0 < reach.X || y0 < reach.Y || x1 > reach.X + reach.Width || y1 > reach.Y + reach.Height)) {
        // Marks the picture as partial and remembers the part it was made for, which the check at
        // the next Draw compares with.
        FShadowCut = true;
        FShadowReach = reach;
        x0 = std::max(x0, reach.X), y0 = std::max(y0, reach.Y);
        x1 = std::min(x1, reach.X + reach.Width), y1 = std::min(y1, reach.Y + reach.Height);
        // If no part of the shadow can be seen, the box shrinks to a point and the picture to
        // three or four pixels a side, instead of getting a negative size.
        if (!(x1 > x0 && y1 > y0)) x1 = x0, y1 = y0;
      }
      // Worked out in double, so that a huge face is compared with the limits before anything is
      // converted to int32_t. For x0 = -0.4 and x1 = 30.2 this gives 31 - (-2) + 2 = 35, the width
      // the bitmap below gets.
      const double pw = double(std::ceil(x1)) - (std::floor(x0) - 1) + 2;
      const double ph = double(std::ceil(y1)) - (std::floor(y0) - 1) + 2;
      if (shadow && pw <= TCXImage::MaxSide && ph <= TCXImage::MaxSide && pw * ph <= double(TCXImage::MaxPixels)) {
        Ref<TCXPathGradientBrush> brush = New<TCXPathGradientBrush>(std::span<const TPointF>(FShadowPoints));
        brush->SetWrapMode(WrapModeClamp);
        // Position 0 is the polygon's edge and 1 its centre point: the shadow is clear at the edge
        // and reaches its full 55 per cent black at 0.7 of the way in.
        const TAlphaColor colors[3] = {0x00000000, 0x8C000000, 0x8C000000};
        const float positions[3] = {0, 0.7f, 1};
        brush->SetInterpolationColors(colors, positions);
        // The centre point lies at the hand's back end, not in the middle of the polygon, so the
        // shadow is densest by the rail and thins out towards the tip.
        brush->SetCenterPoint({0, t});
        // The picture's top left corner in hand coordinates, with a spare pixel around. It shifts
        // the drawing into the bitmap here and places the bitmap below, so both uses need the same
        // value.
        FShadowOrigin = {std::floor(x0) - 1, std::floor(y0) - 1};
        CXBitmap picture = New<TCXBitmap>(int32_t(std::ceil(x1) - FShadowOrigin.X) + 2,
                                          int32_t(std::ceil(y1) - FShadowOrigin.Y) + 2);
        {
          // Lives in a block of its own, so that it lets go of the bitmap before the cached copy
          // is made from it.
          CXGraphics g = New<TCXGraphics>(CXImage(picture));
          g->Clear(0);
          g->SetSmoothingMode(AGraphics->GetSmoothingMode());
          g->TranslateTransform(-FShadowOrigin.X, -FShadowOrigin.Y);
          // The rail's strip: the shadow never darkens the rail.
          const float rw = ARail->Width()->Get(Wi);
          // In hand coordinates the rail's centre line is x = 0, so its strip runs from -rw / 2 to
          // rw / 2 and overlaps the picture above and below.
          g->ExcludeClip(TCXRectF{-rw / 2, FShadowOrigin.Y - 1, rw, float(picture->GetHeight()) + 2});
          g->FillPolygon(*brush, FShadowPoints);
        }
        FShadowLayer = New<TCXCachedBitmap>(*picture);
      }
      CalculatePoints(m, w, tl, tw, ti);
      FShapeWidth = w;
      // From here on HitTest has an outline to work with; before the first Draw it answers false.
      FHasShape = true;
    }
    if (shadow && FShadowLayer) {
      // Drawn through the face's transform: at 90 degrees the shift turns with it.
      const TCXMatrix here = AGraphics->GetTransform();
      // The shadow goes down first, under the hand, and the transform is put back so that the
      // hand's own translation below does not add to it.
      AGraphics->TranslateTransform(origin.X, origin.Y);
      AGraphics->DrawCachedBitmap(*FShadowLayer, FShadowOrigin.X, FShadowOrigin.Y);
      AGraphics->SetTransform(here);
    }
    AGraphics->TranslateTransform(origin.X, origin.Y);
    // The colour is asked for at each paint and is not part of the cached shape, so hover and
    // selection colours show without a rebuild.
    AGraphics->FillPolygon(*New<TCXSolidBrush>(GetColor()), FFull);
    AGraphics->FillPolygon(*FBrushes->Left, FLeft);
    AGraphics->FillPolygon(*FBrushes->Right, FRight);
    AGraphics->FillPolygon(*FBrushes->Tail, FTail);
  } catch (...) {
    AGraphics->SetTransform(saved);
    throw;
  }
  AGraphics->SetTransform(saved);
}

// Tells whether the hand and its shadow stay inside ARect over the whole travel and not just at
// the current share, which lets IntDraw leave out the clip while the hand moves.
bool TKRLinearGaugeHand::Within(const TCXRectF& ARect, const TKRLinearFace& AFace, TKRLinearGaugeRail* ARail) const {
  const TKRLinearRail r = KRLinearRail(ARail, AFace);
  // The margin d is the shadow's distance plus 2 and is asked for on all four sides, whichever way
  // the shadow falls. With Y0 = 20, L = 180, w = 6 and d = 6, ARect has to reach from 10.5 or less
  // down to 209 or more.
  const float m = FLength->Get(r.Wi), w = FWidth->Get(r.Hi), d = 0.1f * std::min(AFace.RadiusX, AFace.RadiusY) + 2;
  const float x = ARail->Position()->X() * r.Wi + r.T;
  return x - d >= ARect.X && x + m + d <= ARect.X + ARect.Width && r.Y0 - 0.5f - w / 2 - d >= ARect.Y &&
         r.Y0 + r.L + w / 2 + d <= ARect.Y + ARect.Height;
}

// Tests a window point against the outline of the last Draw, placed at AShare. The caller gives
// the share, so it may ask about the hand's target place or its animated one.
bool TKRLinearGaugeHand::HitTest(float X, float Y, const TKRLinearFace& AFace, float AShare, const TCXMatrix& AApply,
                                 TKRLinearGaugeRail* ARail, TKRReversibleGaugeScale* AScale) {
  CXGraphicsPath path = New<TCXGraphicsPath>();
  {
    // The outline is copied under the lock, and the geometry is worked out after it is released.
    std::lock_guard guard(FShapeMutex);
    if (!FHasShape) return false;
    path->AddPolygon(FFull);
  }
  const TPointF origin = Origin(AShare, AFace, ARail, AScale);
  // The translation takes effect before AApply: the outline is first moved to its place on the
  // face, then turned with the face as in painting.
  TCXMatrix m = AApply;
  m.Translate(origin.X, origin.Y);
  path->Transform(m);
  return path->IsVisible(X, Y);
}

KV_CLASS_IMPL(TKROptionalLinearGaugeHand)
KV_PUBLISHED(TKROptionalLinearGaugeHand) {
  Published.Unit("KRLinearGauge")
      .Property("Visible", &TKROptionalLinearGaugeHand::Visible, &TKROptionalLinearGaugeHand::SetVisible).Default(true);
}
void TKROptionalLinearGaugeHand::Draw(const CXGraphics& AGraphics, const TKRLinearFace& AFace, TKRRotation* ARotation,
                                      TKRLinearGaugeRail* ARail, TKRReversibleGaugeScale* AScale) {
  if (Visible()) inherited::Draw(AGraphics, AFace, ARotation, ARail, AScale);
}

KV_CLASS_IMPL(TKRControlLinearGaugeHand)
KV_PUBLISHED(TKRControlLinearGaugeHand) {
  Published.Unit("KRLinearGauge")
      .Property("SelectedColor", &TKRControlLinearGaugeHand::SelectedColor, &TKRControlLinearGaugeHand::SetSelectedColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF0000FF))
      .Property("MouseOverColor", &TKRControlLinearGaugeHand::MouseOverColor,
                &TKRControlLinearGaugeHand::SetMouseOverColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFFFA500))
      .Property("SelectedMouseOverColor", &TKRControlLinearGaugeHand::SelectedMouseOverColor,
                &TKRControlLinearGaugeHand::SetSelectedMouseOverColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF6495ED));
}
void TKRControlLinearGaugeHand::SetSelectedColor(TAlphaColor AValue) {
  // The colours are not part of the cached shape, so a repaint is enough for this one and the two
  // below.
  FLock->GetAccess()->Setter(FSelectedColor, AValue, [this] { InvalidateOwner(); });
}
void TKRControlLinearGaugeHand::SetMouseOverColor(TAlphaColor AValue) {
  FLock->GetAccess()->Setter(FMouseOverColor, AValue, [this] { InvalidateOwner(); });
}
void TKRControlLinearGaugeHand::SetSelectedMouseOverColor(TAlphaColor AValue) {
  FLock->GetAccess()->Setter(FSelectedMouseOverColor, AValue, [this] { InvalidateOwner(); });
}
// The selected colours need the control's focus as well as the selection: a hand that stays
// selected in an unfocused gauge shows its plain or mouse-over colour.
TAlphaColor TKRControlLinearGaugeHand::GetColor() {
  const bool focused = FSelected && FControl && FControl->GetIsFocused();
  if (FMouseOver) return focused ? SelectedMouseOverColor() : MouseOverColor();
  return focused ? SelectedColor() : Color();
}
// SelectionChange may lead back here through its handlers. The flag drops such a nested call along
// with its value, which prevents endless recursion, and it is released on an exception too, as
// otherwise the selection could not be changed again.
void TKRControlLinearGaugeHand::SetSelected(bool AValue) {
  if (FInSelectionChange.exchange(true)) return;
  const bool changed = FSelected.exchange(AValue) != AValue;
  try {
    if (changed && FControl) FControl->SelectionChange();
  } catch (...) {
    FInSelectionChange = false;
    throw;
  }
  FInSelectionChange = false;
}
// The position is stored even if the state stays the same, because Draw tests the latest one. A
// repaint is asked for on a real change of state and if the caller wants it.
void TKRControlLinearGaugeHand::SetMouseOver(bool AValue, TPointF APosition, bool AInvalidate) {
  {
    std::lock_guard guard(FMouseMutex);
    FMousePosition = APosition;
  }
  if (FMouseOver.exchange(AValue) != AValue && AInvalidate) InvalidateOwner();
}
TPointF TKRControlLinearGaugeHand::MousePosition() {
  std::lock_guard guard(FMouseMutex);
  return FMousePosition;
}
// The mouse-over state is worked out anew at each paint from the remembered pointer position, so a
// hand that slides under a resting pointer lights up, and one that slides away goes out. It tests
// the animated share and the transform in force here, before the inherited Draw moves it.
void TKRControlLinearGaugeHand::Draw(const CXGraphics& AGraphics, const TKRLinearFace& AFace, TKRRotation* ARotation,
                                     TKRLinearGaugeRail* ARail, TKRReversibleGaugeScale* AScale) {
  const TPointF p = MousePosition();
  FMouseOver = HitTest(p.X, p.Y, AFace, std::clamp(GetCurrentValue(), 0.0f, 1.0f), AGraphics->GetTransform(), ARail,
                       AScale);
  inherited::Draw(AGraphics, AFace, ARotation, ARail, AScale);
}

// ---------------------------------------------------------------------------
// The gauge

namespace {
// The functions hold the bare hand pointer, so the animator that gets them has to be gone before
// the hand is freed. Both owners in this file keep that order.
TKRHandMotion LinearMotion(TKRLinearGaugeHand* AHand) {
  return {[AHand](float V) { AHand->SetTargetValue(V); }, [AHand](float V) { AHand->SetValue(V); },
          [AHand] { return AHand->GetCurrentValue(); }, [AHand] { return AHand->PerformAnimation(); },
          [AHand] { return AHand->Animation()->Enabled(); }};
}

// The elements of a list that answer I, topmost first.
template <class I> std::vector<Ref<I>> TopmostFirst(TKVComponentElements* AElements) {
  // Walks from the end because later elements are painted over earlier ones. The result is a
  // separate list, so a mouse handler that changes the element list does not upset the caller's
  // loop.
  std::vector<Ref<I>> found;
  for (int32_t i = AElements->Count() - 1; i >= 0; --i) {
    Ref<I> element;
    if (Supports<I>(AElements->TWYComponentItems::GetItem(i), element)) found.push_back(element);
  }
  return found;
}
} // namespace

KV_CLASS_IMPL(TKRBasicLinearGauge)
KV_PUBLISHED(TKRBasicLinearGauge) {
  Published.Unit("KRLinearGauge")
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("Color", &TKRBasicLinearGauge::Color, &TKRBasicLinearGauge::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFD3D3D3))
      .Property("Border", &TKRBasicLinearGauge::Border, &TKRBasicLinearGauge::SetBorder)
      .Property("Scale", &TKRBasicLinearGauge::Scale, &TKRBasicLinearGauge::SetScale)
      .Property("Caption", &TKRBasicLinearGauge::Caption, &TKRBasicLinearGauge::SetCaption)
      .Property("Glass", &TKRBasicLinearGauge::Glass, &TKRBasicLinearGauge::SetGlass)
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo())
      .Property("Rail", &TKRBasicLinearGauge::Rail, &TKRBasicLinearGauge::SetRail)
      .Property("Hand", &TKRBasicLinearGauge::Hand, &TKRBasicLinearGauge::SetHand)
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo())
      .Property("Ranges", &TKRBasicLinearGauge::Ranges, &TKRBasicLinearGauge::SetRanges)
      .Property("Rotation", &TKRBasicLinearGauge::Rotation, &TKRBasicLinearGauge::SetRotation)
      .Property("Curved", &TKRBasicLinearGauge::Curved, &TKRBasicLinearGauge::SetCurved).Default(true)
      .Property("Elements", &TKRBasicLinearGauge::Elements, &TKRBasicLinearGauge::SetElements)
      .Attr<ComponentEditorEntryDesignAttribute>("Add E&lements ...", false);
}

// The members' own defaults are set for a tall, narrow face before FReady is raised. Most sizes
// here are shares of the inner width or height.
TKRBasicLinearGauge::TKRBasicLinearGauge(TComponent* AOwner)
    : TKRBasicMinMaxInstrument(AOwner), FBorder{this, this}, FScale{this, this}, FRanges{this, this, 0.3f},
      FRail{this, this}, FHand{this, this}, FGlass{this, [this] { InvalidateRange(); }}, FCaption{this, this},
      FRotation{this, this} {
  // Made after FHand, whose functions it is given.
  FAnimator = std::make_unique<TKRHandAnimator>(LinearMotion(FHand), [this] { Invalidate(); });
  FBorder->BevelOuter()->Width()->SetValueDefault(0.05f);
  FBorder->BevelInner()->Width()->SetValueDefault(0.05f);
  FBorder->CornerSize()->SetValueDefault(0.2f);
  FScale->Size()->SetValueDefault(0.25f);
  TKRInstrumentMajorTicks* major = FScale->MajorTicks();
  TKRLabeledInstrumentTicks* minor = FScale->MinorTicks();
  major->Length()->SetValueDefault(0.25f);
  major->Thickness()->SetValueDefault(0.01f);
  minor->Length()->SetValueDefault(0.15f);
  minor->Thickness()->SetValueDefault(0.005f);
  major->Labels()->Size()->SetValueDefault(0.5f);
  major->Labels()->Font()->SetSizeDefault(0.2f);
  minor->Labels()->Size()->SetValueDefault(0.45f);
  minor->Labels()->Font()->SetSizeDefault(0.15f);
  FRanges->Size()->SetValueDefault(0.2f);
  FRanges->Width()->SetValueDefault(0.05f);
  FCaption->Position()->SetDefault(0.8f, 0);
  FCaption->Font()->SetSizeDefault(0.25f);
  // A change that affects the looks repaints; the second callback sends the numbers out again, so
  // that an element added later gets the current range and value.
  FElements = TKVLinearAnalogComponentElements::Create(this, FLock, [this] { Invalidate(); },
                                                       [this] { PopulateValue(); });
  // Until here PopulateValue, InvalidateRange and SetBounds return before they use the animator or
  // the elements, which the base constructor and the defaults above may otherwise reach too early.
  FReady = true;
  // Sets the starting size through TControl directly, past this class's SetBounds and its
  // invalidations.
  TControl::SetBounds(Left(), Top(), 60, 250);
}

// The animator goes first, since it moves the hand and calls Invalidate on this object.
TKRBasicLinearGauge::~TKRBasicLinearGauge() {
  FAnimator.reset();
  FreeObject(FElements);
}

// The animation is stopped before anything is taken apart, so that no step arrives at a gauge that
// is half gone.
void TKRBasicLinearGauge::BeforeDestruction() {
  FAnimator->Stop();
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

void TKRBasicLinearGauge::SetRotation(TKRRotation* AValue) { FRotation->Assign(AValue); }

bool TKRBasicLinearGauge::Animating() { return FAnimator && FAnimator->Animating(); }

// Turns the value into a share of the range and gives it to the animator. The elements get the
// plain numbers instead, since each may have a range of its own.
void TKRBasicLinearGauge::PopulateValue() {
  if (!FReady) return;
  const double mn = Min(), mx = Max(), v = Value();
  const double share = KRValueShare(v, mn, mx);
  FAnimator->AnimateTo(float(share), Designing());
  UpdateEmbeddedValues();
}

void TKRBasicLinearGauge::InvalidateValue() {
  inherited::InvalidateValue();
  PopulateValue();
}

void TKRBasicLinearGauge::ClearCache() {
  // The mutex is recursive because IntDraw calls this while it already holds it.
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  FBackgroundBitmap = nullptr;
  FGlassBitmap = nullptr;
  FFaceLayer = nullptr;
  FOverlayLayer = nullptr;
}

CXBitmap TKRBasicLinearGauge::FaceBitmap() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  // A turned face layer is not the face: its bitmap was made with the build.
  if (!FBackgroundBitmap && FFaceLayer && !FFaceLayerTurned) FBackgroundBitmap = FFaceLayer->ToBitmap();
  return FBackgroundBitmap;
}
// Converted on first request and then kept until the cache is cleared. Without an overlay the
// result is nil.
CXBitmap TKRBasicLinearGauge::OverlayBitmap() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  if (!FGlassBitmap && FOverlayLayer) FGlassBitmap = FOverlayLayer->ToBitmap();
  return FGlassBitmap;
}

void TKRBasicLinearGauge::InvalidateElementSizes() { KRInvalidateElementSizes(FElements); }

// The glass reports its changes here as well. The hand's shape is dropped before the value goes
// out, so the repaint that follows finds both new.
void TKRBasicLinearGauge::InvalidateRange() {
  inherited::InvalidateRange();
  if (ComponentState().Contains(csDestroying) || !FReady) return;
  FHand->DoInvalidateResources();
  PopulateValue();
  InvalidateElementSizes();
}

void TKRBasicLinearGauge::UpdateEmbeddedValues() {
  inherited::UpdateEmbeddedValues();
  if (!FReady) return;
  const double mn = Min(), mx = Max(), v = Value();
  for (int32_t i = 0; i < FElements->Count(); ++i) {
    Ref<IKVAnalogValueElement> element;
    if (Supports<IKVAnalogValueElement>(FElements->TWYComponentItems::GetItem(i), element))
      element->SetMinMaxValue(mn, mx, v);
  }
}

// SetFirstTime has to come before InvalidateValue, which hands the loaded share to the animator.
void TKRBasicLinearGauge::Loaded() {
  inherited::Loaded();
  FAnimator->SetFirstTime();
  InvalidateValue();
}

// The cached bitmaps fit one size and are dropped. At least 5 pixels a side are kept, and the hand
// and the elements are invalidated once the new bounds are in place.
void TKRBasicLinearGauge::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  ClearCache();
  inherited::SetBounds(ALeft, ATop, std::max(AWidth, 5), std::max(AHeight, 5));
  if (!FReady) return;
  FHand->DoInvalidateResources();
  InvalidateElementSizes();
}

void TKRBasicLinearGauge::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FElements->GetChildren(AProc, ARoot);
}

void TKRBasicLinearGauge::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

// The common ground of painting and mouse handling. The width and height go in as the outer box
// and come back as the face's own, along with the face's matrix, the overlay's matrix and whether
// the face lies turned. With a face 100 wide and T = 5, RadiusX is 45, so the inner width is 90.
TKRLinearFace TKRBasicLinearGauge::CalcMouseParamsInt(float& AWidth, float& AHeight, float& AOuterWidth,
                                                      float& AOuterHeight, bool& ATurned, TCXMatrix& AApply,
                                                      TCXMatrix& ABack) {
  float reserved1 = 0, reserved2 = 0;
  KVCalcTransformBackParams(FRotation, AWidth, AHeight, AOuterWidth, AOuterHeight, reserved1, reserved2, ATurned,
                            AApply, ABack);
  const TKRFaceLengths L = KRFaceLengths(FBorder, AWidth, AHeight);
  TKRLinearFace face;
  face.RadiusX = AWidth / 2 - L.T, face.RadiusY = AHeight / 2 - L.T, face.HalfBorder = L.T / 2;
  face.Width = AWidth, face.Height = AHeight;
  return face;
}

TKRLinearFace TKRBasicLinearGauge::CalcMouseParams(TCXMatrix& AApply) {
  // One less than the control's size, as IntDraw also takes it; otherwise the pointer and the
  // picture would be apart by a pixel.
  float w = float(Width() - 1), h = float(Height() - 1), ow = 0, oh = 0;
  bool turned = false;
  TCXMatrix back;
  AApply = TCXMatrix();
  return CalcMouseParamsInt(w, h, ow, oh, turned, AApply, back);
}

// Draws the part of the face that does not move, into the cached layer: range bar, scale, shading
// and rail, each over the one before. The hand is left out, so a new value does not cost a new
// face.
void TKRBasicLinearGauge::DrawContent(const CXGraphics& G, float W, float H, bool ATurned) {
  const TKRFaceLengths FL = KRFaceLengths(FBorder, W, H);
  TKRLinearFace face;
  face.RadiusX = FL.J, face.RadiusY = FL.K, face.HalfBorder = FL.T / 2, face.Width = W, face.Height = H;
  const TKRLinearRail r = KRLinearRail(FRail, face);
  const float Wi = r.Wi, L = r.L, y0 = r.Y0, T = r.T;
  const bool reversed = FScale->Reversed();
  const TCXRectF box{0, 0, W, H};
  // Range bar.
  if (FRanges->Visible()) {
    // This is the bar's centre line. The whole bar is filled first, and the ranges then cover the
    // middle 80 per cent of its width, which leaves a rim in the bar's colour.
    const float xr = FRanges->Size()->Get(Wi) + T, wr = FRanges->Width()->Get(Wi);
    G->FillRectangle(*New<TCXSolidBrush>(FRanges->Color()), xr - wr / 2, y0, wr, L);
    TKRAnalogGaugeRanges* ranges = FRanges->Ranges();
    // The ranges are stacked from the Min end, which is the lower one unless the scale is
    // reversed.
    float at = reversed ? y0 : y0 + L;
    for (int32_t i = 0; i < ranges->Count(); ++i) {
      TKRAnalogGaugeRange* item = ranges->GetNoLockItem(i);
      float length = std::max(0.0f, item->Range() * L);
      const float room = reversed ? y0 + L - at : at - y0;
      // With L = 180, ranges of 0.5, 0.3 and 0.4 take 90 and 54 pixels, and the third is cut from
      // 72 to the 36 that are left. Later ranges are not drawn. A negative range counts as 0.
      const bool cut = length >= room;
      if (cut) length = room;
      if (length > 0) {
        const float top = reversed ? at : at - length;
        G->FillRectangle(*New<TCXSolidBrush>(item->Color()), xr - 0.4f * wr, top, 0.8f * wr, length);
      }
      at += reversed ? length : -length;
      if (cut) break;
    }
  }
  // Scale: fewer than two major ticks leave no interval to divide.
  TKRInstrumentMajorTicks* major = FScale->MajorTicks();
  TKRLabeledInstrumentTicks* minor = FScale->MinorTicks();
  const uint32_t N = major->Count();
  if (N >= 2 && L > 0) {
    const uint32_t M = minor->Count();
    const double mn = Min(), mx = Max();
    // The value step covers a whole major interval, and dy a single minor step. With limits 0 and
    // 100, 11 major and 4 minor ticks and L = 200, dv is 10 and dy is 200 / 50 = 4, taken upwards
    // unless reversed.
    const double dv = (mx - mn) / double(N - 1);
    // M + 1 is formed in double, so that the largest unsigned count does not wrap to 0 and make
    // this a division by zero.
    const float dy = L / float(double(N - 1) * (double(M) + 1)) * (reversed ? 1 : -1);
    const float xs = FScale->Size()->Get(Wi) + T;
    const float majorEnd = xs + major->Length()->Get(Wi), minorEnd = xs + minor->Length()->Get(Wi);
    CXPen majorPen = New<TCXPen>(major->Brush()->GetGPBrush(box), major->Thickness()->Get(L));
    CXPen minorPen = New<TCXPen>(minor->Brush()->GetGPBrush(box), minor->Thickness()->Get(L));
    CXStringFormat format = New<TCXStringFormat>(int32_t(StringFormatFlagsNoClip));
    format->SetAlignment(StringAlignmentCenter);
    format->SetLineAlignment(StringAlignmentCenter);
    TKRScalePrecision* precision = FScale->Precision();
    auto label = [&](TKRLabeledInstrumentTicks* ATicks, float Y, double AValue) {
      TKRInstrumentTicksText* labels = ATicks->Labels();
      TJQControlFont* font = labels->Font();
      const String text = precision->TickText(AValue, mn, mx);
      // The em size follows the inner width and is kept at 0.5 or more, so that a tiny gauge does
      // not ask for a font of size 0.
      const float em = std::max(font->Size() * Wi, 0.5f);
      CXFont gpFont = New<TCXFont>(font->Name(), em, font->GPStyle(), UnitPoint);
      const TCXSizeF size = G->MeasureString(text, *gpFont, TCXSizeF{1000, 1000}, format.Get());
      const double a = labels->Angle() * KRRadian;
      // The width of the turned text's bounding box. The label is centred half of it to the right
      // of the label line, so labels start at the same x whatever their angle: a text of 30 x 12
      // has its centre 15 to the right at 0 degrees and 6 at 90.
      const float e = float(std::fabs(std::cos(a)) * size.Width + std::fabs(std::sin(a)) * size.Height);
      const TCXMatrix saved = G->GetTransform();
      G->TranslateTransform(labels->Size()->Get(Wi) + T + e / 2, Y);
      G->RotateTransform(labels->Angle());
      if (font->Pen()->Enabled()) {
        CXGraphicsPath path = New<TCXGraphicsPath>();
        // The layout box is centred on the origin and far larger than any label, so the centred
        // format puts the text's middle on (0, 0) without wrapping it.
        path->AddString(text, font->Name(), font->GPStyle(), em * 2 * 1.33f, TCXRectF{-1e5f, -1e5f, 2e5f, 2e5f},
                        format.Get());
        G->ScaleTransform(0.4625f, 0.505f);
        font->DrawOnGraphics(*G, *path, Wi * 0.001f);
      } else {
        G->DrawString(text, *gpFont, TPointF{0, 0}, format.Get(), *font->Brush()->GetGPBrush(box));
      }
      G->SetTransform(saved);
    };
    // Both y and value are carried along and grow by steps: y by dy at each minor place, value by
    // dv at each major one.
    float y = reversed ? y0 : y0 + L;
    double value = mn;
    for (uint32_t i = 0; i < N; ++i) {
      const bool last = i == N - 1;
      const bool inner = i > 0 && !last;
      // The inner ticks depend on the major ticks' Visible alone, while the first and last also
      // need their own MinTick or MaxTick to be visible. A label is drawn where its tick is.
      const bool tickShown = major->Visible() && (inner || (i == 0 ? major->MinTick()->Visible() : major->MaxTick()->Visible()));
      if (tickShown) G->DrawLine(*majorPen, xs, y, majorEnd, y);
      if (tickShown && major->Labels()->Visible() &&
          (inner || (i == 0 ? major->MinTick()->TickLabel()->Visible() : major->MaxTick()->TickLabel()->Visible())))
        label(major, y, value);
      // No interval follows the last major place, so the loop ends here. If the major ticks are
      // hidden, a minor one marks this end and is labelled with the exact maximum instead of the
      // added-up value.
      if (last) {
        if (!major->Visible() && minor->Visible()) {
          G->DrawLine(*minorPen, xs, y, minorEnd, y);
          if (minor->Labels()->Visible()) label(minor, y, mx);
        }
        break;
      }
      // Step 0 is the major tick's own place and gets a minor tick if the major ones are hidden. y
      // moves on in each of the M + 1 passes, drawn or not, and so arrives at the next major
      // place.
      for (uint32_t k = 0; k <= M; ++k) {
        if ((k > 0 || !major->Visible()) && minor->Visible()) {
          G->DrawLine(*minorPen, xs, y, minorEnd, y);
          // With dv = 10 and 4 minor ticks, the second one is labelled value + 2 x 10 / 5 = value
          // + 4.
          if (minor->Labels()->Visible()) label(minor, y, value + double(k) * dv / (double(M) + 1));
        }
        y += dy;
      }
      value += dv;
    }
  }
  // Curved shading.
  if (FCurved) {
    // The two colours given here are replaced by the five stops below: dark at both ends and a
    // pale sheen in between, all translucent so that the face shows through.
    Ref<TCXLinearGradientBrush> brush =
        New<TCXLinearGradientBrush>(box, TAlphaColor(0xFFFFFFFF), FColor, LinearGradientModeVertical);
    const TAlphaColor colors[5] = {0x64000000, 0x7FFFFFFF, 0x96FFFFFF, 0x7FFFFFFF, 0x6E000000};
    // On a turned face the sheen moves from 0.45 to 0.55 of the height.
    const float straight[5] = {0, 0.35f, 0.45f, 0.55f, 1}, turned[5] = {0, 0.45f, 0.55f, 0.65f, 1};
    brush->SetInterpolationColors(colors, ATurned ? turned : straight);
    // With an outer bevel the shading is drawn half a pixel inside the face's edge.
    if (FL.B > 0) G->FillRectangle(*brush, 0.5f, 0.5f, W - 1, H - 1);
    else G->FillRectangle(*brush, 0, 0, W, H);
  }
  // The rail, the hand's width longer than the travel.
  if (FRail->Visible()) {
    // Half the hand's width is added at each end, so that the hand is backed by the rail at both
    // stops. With L = 180, a hand 6 wide, an inner height of 200 and T = 10, the rail runs from 17
    // to 203 while the travel runs from 20 to 200.
    const float Lr = L + FHand->Width()->Get(r.Hi);
    const float yr = FRail->Position()->Y() * r.Hi + (r.Hi - Lr) / 2 + T;
    const float x = FRail->Position()->X() * Wi + T, w = FRail->Width()->Get(Wi);
    G->FillRectangle(*New<TCXSolidBrush>(FRail->Color()), x - w / 2, yr, w, Lr);
  }
}

// Paints in layers: the face from the cache, then the elements and the hand live through the
// face's transform, then the cached overlay through its own. The bitmaps are built here when they
// are missing or no longer cover what the target shows.
void TKRBasicLinearGauge::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                                  float AHeight, float AHostWidth, float AHostHeight, bool AInPlace,
                                  bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  const TCXGraphicsState state = AGraphics->Save();
  try {
    float w = AWidth - 1, h = AHeight - 1, ow = 0, oh = 0;
    bool turned = false;
    TCXMatrix apply, back;
    TKRLinearFace face = CalcMouseParamsInt(w, h, ow, oh, turned, apply, back);
    // The scale factors belong to this paint and are not worked out by CalcMouseParamsInt, so they
    // are added here for the elements that get the face.
    face.XCoef = AXCoef, face.YCoef = AYCoef;
    const bool aa = AntiAlias();
    CXCachedBitmap faceLayer, overlay;
    TCXRect facePart, outerPart, turnedPart;
    {
      std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
      // Only the parts the target shows are made; anew when it shows more.
      const TCXMatrix base = AGraphics->GetTransform();
      // The shown part depends on the transform in force, so it is asked for three times: under
      // the face's matrix, under the overlay's, and under the plain one for a face that is stored
      // turned. The base transform is put back after each change.
      AGraphics->MultiplyTransform(apply);
      const TCXRect faceShown = AGraphics->ShownPart(KRFacePixels(w + 1), KRFacePixels(h + 1));
      AGraphics->SetTransform(base);
      AGraphics->MultiplyTransform(back);
      const TCXRect outerShown = AGraphics->ShownPart(KRFacePixels(ow + 1), KRFacePixels(oh + 1));
      AGraphics->SetTransform(base);
      const TCXRect turnedShown = AGraphics->ShownPart(KRFacePixels(ow + 1), KRFacePixels(oh + 1));
      // Cached parts stay in use while they cover what is shown now. The turned part counts just
      // when the face is stored turned.
      if (FFaceLayer && !(TCXGraphics::Covers(FFacePart, faceShown) && TCXGraphics::Covers(FOuterPart, outerShown) &&
                          (!FFaceLayerTurned || TCXGraphics::Covers(FTurnedPart, turnedShown))))
        TKRBasicLinearGauge::ClearCache();
      if (!FFaceLayer) {
        TKRFaceBitmaps built = KRBuildFace(w, h, ow, oh, FColor, FBorder, FGlass, FCaption, aa,
                                           [&](const CXGraphics& G) { DrawContent(G, w, h, turned); }, nullptr,
                                           &faceShown, &outerShown);
        FFacePart = built.Part;
        FOuterPart = built.OuterPart;
        FTurnedPart = turnedShown;
        // A quarter or half turn maps pixels onto pixels: the face is turned
        // once here, so that a repaint blits it.
        const float a = FRotation->Angle();
        // A small tolerance accepts angles that are not exact in float. At any other angle the
        // upright layer is drawn through the transform at each paint.
        FFaceLayerTurned = std::fabs(a - 90) < 0.01f || std::fabs(a - 180) < 0.01f || std::fabs(a - 270) < 0.01f;
        FFaceLayer = built.FaceLayer;
        if (FFaceLayerTurned) {
          FBackgroundBitmap = built.FaceLayer->ToBitmap();
          CXBitmap layer = New<TCXBitmap>(turnedShown.Width, turnedShown.Height);
          CXGraphics g = New<TCXGraphics>(CXImage(layer));
          g->Clear(0);
          // Each source pixel lands on one target pixel, so it is copied as it is; a smoothing
          // mode would blur the text and the ticks.
          g->SetInterpolationMode(InterpolationModeNearestNeighbor);
          g->TranslateTransform(-float(turnedShown.X), -float(turnedShown.Y));
          g->MultiplyTransform(apply);
          g->DrawImage(*FBackgroundBitmap, float(FFacePart.X), float(FFacePart.Y));
          // Releases the bitmap before the cached layer is made from it.
          g = nullptr;
          FFaceLayer = New<TCXCachedBitmap>(*layer);
        }
        FOverlayLayer = built.OverlayLayer;
      }
      // Own references are taken under the lock, so a ClearCache on another thread cannot free the
      // bitmaps while they are drawn below.
      faceLayer = FFaceLayer;
      overlay = FOverlayLayer;
      facePart = FFacePart, outerPart = FOuterPart, turnedPart = FTurnedPart;
      // This layer already holds the turn, so it is drawn before the face's transform is applied;
      // the upright one is drawn after it.
      if (FFaceLayerTurned) AGraphics->DrawCachedBitmap(*faceLayer, float(turnedPart.X), float(turnedPart.Y));
    }
    const TCXGraphicsState outer = AGraphics->Save();
    AGraphics->MultiplyTransform(apply);
    if (!FFaceLayerTurned) AGraphics->DrawCachedBitmap(*faceLayer, float(facePart.X), float(facePart.Y));
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    // The clip costs a mask per fill: left out on a rectangular face when only
    // the hand follows and it stays inside the border all along its travel.
    const TKRFaceLengths L = KRFaceLengths(FBorder, w, h);
    const bool inside = FElements->Count() == 0 && FBorder->Shape() == bshRectangle &&
                        (!FHand->Visible() || FHand->Within(TCXRectF{L.h, L.h, w - L.T, h - L.T}, face, FRail));
    if (!inside) AGraphics->SetClip(*KRFaceClipPath(FBorder, L, w, h), CombineModeIntersect);
    // Read once, so that all elements of this paint get the same numbers.
    const double mn = Min(), mx = Max(), v = Value();
    for (int32_t i = 0; i < FElements->Count(); ++i) {
      IWYComponentItem* item = FElements->TWYComponentItems::GetItem(i);
      // Set again for each element, since the one before may have left another smoothing mode
      // behind.
      if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
      Ref<IKVLinearAnalogComponentElement> linear;
      Ref<IKVAnalogComponentElement> analog;
      Ref<IKVDrawComponentElement> drawn;
      // The most specific interface is asked for first, since an element may answer several: one
      // that knows the rail gets the rail and the scale, the others just the face's sizes.
      if (Supports<IKVLinearAnalogComponentElement>(item, linear))
        linear->LinearAnalogDraw(AGraphics, AContoursOnly, face, v, mn, mx, FRotation, FRail, FScale);
      else if (Supports<IKVAnalogComponentElement>(item, analog))
        analog->AnalogDraw(AGraphics, AContoursOnly, face.RadiusX, face.RadiusY, w, h, AXCoef, AYCoef);
      else if (Supports<IKVDrawComponentElement>(item, drawn))
        drawn->Draw(AGraphics, AContoursOnly, face.RadiusX, face.RadiusY, w, h, AXCoef, AYCoef);
    }
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    // The gauge's own hand comes last and so lies over the elements.
    FHand->Draw(AGraphics, face, FRotation, FRail, FScale);
    // Drops the face's transform and the clip together, as the overlay has a transform of its own
    // and also covers the border.
    AGraphics->Restore(outer);
    if (overlay) {
      AGraphics->MultiplyTransform(back);
      AGraphics->SetSmoothingMode(SmoothingModeNone);
      AGraphics->DrawCachedBitmap(*overlay, float(outerPart.X), float(outerPart.Y));
    }
  } catch (...) {
    // What was painted stays.
  }
  // Also reached after an exception, so the caller gets its graphics state back in either case.
  AGraphics->Restore(state);
}

bool TKRBasicLinearGauge::DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) {
  TKVHitTestGeometry g;
  g.Min = Min(), g.Max = Max(), g.Value = Value();
  // Offered to the hit-testing elements without asking where the pointer is; a control hand acts
  // on it if it is selected. The distance is reduced to one step up or down.
  for (const Ref<IKVHitTestComponentElement>& element : TopmostFirst<IKVHitTestComponentElement>(FElements))
    element->MouseWheel(AShift, AWheelDelta > 0 ? 1 : -1, float(AMousePos.X), float(AMousePos.Y), g);
  return inherited::DoMouseWheel(AShift, AWheelDelta, AMousePos);
}

void TKRBasicLinearGauge::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (!Designing()) {
    TCXMatrix apply;
    const TKRLinearFace face = CalcMouseParams(apply);
    TKVHitTestGeometry g;
    g.Min = Min(), g.Max = Max(), g.Value = Value();
    bool taken = false;
    // The topmost element hit is pressed; every other one is unselected.
    for (const Ref<IKVHitLinearAnalogComponentElement>& element :
         TopmostFirst<IKVHitLinearAnalogComponentElement>(FElements)) {
      // Once an element has taken the press, the ones below are no longer tested and go straight
      // to Unselect.
      if (!taken && element->LinearAnalogHitTest(float(X), float(Y), face, g.Value, g.Min, g.Max, apply, FRotation,
                                                 FRail, FScale)) {
        taken = true;
        // The focus is taken before the element is pressed, because the selected colours of a
        // control hand depend on it.
        if (Parent() && CanFocus()) SetFocus();
        element->MouseDown(AButton, AShift, float(X), float(Y), g);
      } else {
        element->Unselect();
      }
    }
  }
  inherited::MouseDown(AButton, AShift, X, Y);
}

void TKRBasicLinearGauge::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  inherited::MouseMove(AShift, X, Y);
  if (Designing()) return;
  TCXMatrix apply;
  const TKRLinearFace face = CalcMouseParams(apply);
  const double mn = Min(), mx = Max(), v = Value();
  for (const Ref<IKVHitLinearAnalogComponentElement>& element :
       TopmostFirst<IKVHitLinearAnalogComponentElement>(FElements)) {
    // The move is passed on before the hit test, so a hand being dragged keeps following when the
    // pointer is no longer over it.
    element->LinearAnalogMouseMove(float(X), float(Y), face, mn, mx, apply, FRotation, FRail, FScale);
    if (element->LinearAnalogHitTest(float(X), float(Y), face, v, mn, mx, apply, FRotation, FRail, FScale)) {
      element->MouseEnter(float(X), float(Y));
      break;
    }
    element->MouseLeave();
  }
}

void TKRBasicLinearGauge::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (!Designing()) {
    TKVHitTestGeometry g;
    g.Min = Min(), g.Max = Max(), g.Value = Value();
    // All hit-testing elements hear of the release wherever the pointer is, so that a drag that
    // ends beside the hand is ended too.
    for (const Ref<IKVHitTestComponentElement>& element : TopmostFirst<IKVHitTestComponentElement>(FElements))
      element->MouseUp(AButton, AShift, float(X), float(Y), g);
  }
  inherited::MouseUp(AButton, AShift, X, Y);
}

void TKRBasicLinearGauge::DoMouseLeave() {
  for (const Ref<IKVHitTestComponentElement>& element : TopmostFirst<IKVHitTestComponentElement>(FElements))
    element->MouseLeave();
  inherited::DoMouseLeave();
}

// ---------------------------------------------------------------------------
// Forms

KV_CLASS_IMPL(TKRExternalLinearGauge)
KV_PUBLISHED(TKRExternalLinearGauge) {
  Published.Unit("KRLinearGauge")
      KR_PUBLISH_PIN_RANGE(TKRExternalLinearGauge);
}
TKRExternalLinearGauge::TKRExternalLinearGauge(TComponent* AOwner)
    : TKRBasicLinearGauge(AOwner), FInputPin(KRCreateInputPin(this)) {}
void TKRExternalLinearGauge::SetListOwner(TComponent* AOwner) {
  // Without an owner the gauge has left its list, so the pin is cut off before the inherited code
  // runs.
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
}

KV_CLASS_IMPL(TKRLinearGauge)
KV_PUBLISHED(TKRLinearGauge) {
  Published.Unit("KRLinearGauge")
      .Attr<CategoryAttribute>(TGaugeryGaugesToolbarCategory::ClassInfo())
      .Property("Background", &TKRLinearGauge::Background, &TKRLinearGauge::SetBackground)
      .Property("TabStop", &TKRLinearGauge::TabStop, &TKRLinearGauge::SetTabStop).Default(false);
}
TKRLinearGauge::TKRLinearGauge(TComponent* AOwner) : TKRExternalLinearGauge(AOwner), FBackground{this, this} {
  FBackground->SetVisibleDefault(false);
}
void TKRLinearGauge::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
                             float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) {
  // The background fills the whole control and has to be down before the gauge, whose rounded
  // corners or turned face may leave parts of the box open.
  if (FBackground->Visible()) {
    CXGraphicsPath box = New<TCXGraphicsPath>();
    box->AddRectangle(TCXRectF{0, 0, AWidth, AHeight});
    FBackground->Fill(AGraphics, *box, TCXRectF{0, 0, AWidth, AHeight});
  }
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
}
void TKRLinearGauge::WMSetFocus(TMessage& M) {
  inherited::WMSetFocus(M);
  // A selected control hand changes colour with the focus, so gaining and losing it both need a
  // repaint.
  Invalidate();
}
void TKRLinearGauge::WMKillFocus(TMessage& M) {
  inherited::WMKillFocus(M);
  Invalidate();
}

KV_CLASS_IMPL(TKRLinearGaugeLayer)
KV_PUBLISHED(TKRLinearGaugeLayer) { Published.Unit("KRLinearGauge"); }

KV_CLASS_IMPL(TKRBasicLinearGaugeElement)
KV_PUBLISHED(TKRBasicLinearGaugeElement) { Published.Unit("KRLinearGauge"); }

KV_CLASS_IMPL(TKRLinearGaugeElement)
KV_PUBLISHED(TKRLinearGaugeElement) {
  Published.Unit("KRLinearGauge")
      KR_PUBLISH_PLACEMENT(TKRLinearGaugeElement);
}
TKRLinearGaugeElement::TKRLinearGaugeElement(TComponent* AOwner, float AWidth, float AHeight, float AX, float AY)
    : TKRBasicLinearGaugeElement(AOwner), FPlacement(this, AWidth, AHeight, AX, AY) {}
void TKRLinearGaugeElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,
                                 float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) {
  if (!Visible()) return;
  // The placement is turned into a width and height by KRDrawElement, and the same IntDraw as in a
  // window control then paints into that box.
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float W, float H) {
                  IntDraw(AGraphics, AXCoef, AYCoef, W, H, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}
void TKRLinearGaugeElement::SetMinMaxValue(double AMin, double AMax, double AValue) {
  // The limits go first, so that the value meets the range it belongs to.
  SetMin(AMin);
  SetMax(AMax);
  SetValue(AValue);
}

KV_CLASS_IMPL(TKRExternalLinearGaugeElement)
KV_PUBLISHED(TKRExternalLinearGaugeElement) {
  Published.Unit("KRLinearGauge")
      KR_PUBLISH_PIN_RANGE(TKRExternalLinearGaugeElement);
}
TKRExternalLinearGaugeElement::TKRExternalLinearGaugeElement(TComponent* AOwner, float AWidth, float AHeight, float AX,
                                                             float AY)
    : TKRLinearGaugeElement(AOwner, AWidth, AHeight, AX, AY), FInputPin(KRCreateInputPin(this)) {}
void TKRExternalLinearGaugeElement::SetListOwner(TComponent* AOwner) {
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
  // Done after the owner is set, so that the hand shows the value in its new surroundings.
  if (AOwner) InvalidateValue();
}
void TKRExternalLinearGaugeElement::SetList(TWYComponentItems* AList) {
  // Leaving by way of the list cuts the pin off just as losing the owner does.
  if (!AList) FInputPin->Disconnect();
  inherited::SetList(AList);
}

KV_CLASS_IMPL(TKRExternalLinearGaugeMatrixLayer)
KV_PUBLISHED(TKRExternalLinearGaugeMatrixLayer) { Published.Unit("KRLinearGauge"); }
void TKRExternalLinearGaugeMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  if (!Visible()) return;
  // Width and height each follow their own side of the matrix: 0.5 x 0.5 on 64 x 32 gives 32 x 16
  // pixels. A side that rounds to 0 draws nothing.
  const int32_t w = int32_t(KRRoundHalfEven(Size()->Width() * float(ABufferWidth)));
  const int32_t h = int32_t(KRRoundHalfEven(Size()->Height() * float(ABufferHeight)));
  const int32_t x = int32_t(KRRoundHalfEven(Position()->X() * float(ABufferWidth)));
  const int32_t y = int32_t(KRRoundHalfEven(Position()->Y() * float(ABufferHeight)));
  if (w > 0 && h > 0) IntRender(x, y, w, h, ABuffer, ABufferWidth, ABufferHeight);
}

// ---------------------------------------------------------------------------
// Hand elements

KV_CLASS_IMPL(TKRBasicLinearGaugeHand)
KV_PUBLISHED(TKRBasicLinearGaugeHand) { Published.Unit("KRLinearGauge"); }
TKRBasicLinearGaugeHand::TKRBasicLinearGaugeHand(
    TComponent* AOwner, const std::function<TKRLinearGaugeHand*(TKRBasicLinearGaugeHand*)>& AMakeHand)
    : TKVDrawComponentElement(AOwner) {
  // A derived element may supply its own kind of hand. The function runs while this base is still
  // being constructed, so it may use the element as an owner but no member of a derived class. The
  // hand is freed by the destructor.
  FHand = AMakeHand ? AMakeHand(this) : TKRLinearGaugeHand::Create(this, this);
}
TKRBasicLinearGaugeHand::~TKRBasicLinearGaugeHand() { FreeObject(FHand); }
// Gives nullptr when the element is in no list or its host is not a linear gauge; callers have to
// check.
TKRBasicLinearGauge* TKRBasicLinearGaugeHand::Gauge() const {
  return dynamic_cast<TKRBasicLinearGauge*>(const_cast<TKRBasicLinearGaugeHand*>(this)->GetListOwner());
}
void TKRBasicLinearGaugeHand::Invalidate() { KRInvalidateElement(this, GetList()); }
// An element has no focus of its own, so its hand takes the gauge's, which decides on the selected
// colours.
bool TKRBasicLinearGaugeHand::GetIsFocused() {
  TKRBasicLinearGauge* gauge = Gauge();
  return gauge && gauge->GetIsFocused();
}
void TKRBasicLinearGaugeHand::InvalidateSize() {
  inherited::InvalidateSize();
  // The shape is built from the host's sizes and is out of date after a resize.
  FHand->DoInvalidateResources();
}

KV_CLASS_IMPL(TKRBasicLinearGaugeHandElement)
KV_PUBLISHED(TKRBasicLinearGaugeHandElement) { Published.Unit("KRLinearGauge"); }
TKRBasicLinearGaugeHandElement::TKRBasicLinearGaugeHandElement(
    TComponent* AOwner, const std::function<TKRLinearGaugeHand*(TKRBasicLinearGaugeHand*)>& AMakeHand)
    : TKRBasicLinearGaugeHand(AOwner, AMakeHand),
      FAnimator(std::make_unique<TKRHandAnimator>(LinearMotion(FHand), [this] { Invalidate(); })) {}
// FAnimator, a member of this class, is destroyed before the base destructor frees FHand, which
// the animator's functions point to.
TKRBasicLinearGaugeHandElement::~TKRBasicLinearGaugeHandElement() = default;
void TKRBasicLinearGaugeHandElement::LinearAnalogDraw(const CXGraphics& AGraphics, bool, const TKRLinearFace& AFace,
                                                      double, double, double, TKRRotation* ARotation,
                                                      TKRLinearGaugeRail* ARail, TKRReversibleGaugeScale* AScale) {
  if (Visible() && Enabled()) FHand->Draw(AGraphics, AFace, ARotation, ARail, AScale);
}
bool TKRBasicLinearGaugeHandElement::Animating() { return FAnimator->Animating(); }
// AValue is a share of the range from 0 to 1, not a value in the range's units.
void TKRBasicLinearGaugeHandElement::AnimateToValue(float AValue) {
  FAnimator->AnimateTo(AValue, ComponentState().Contains(csDesigning));
}
void TKRBasicLinearGaugeHandElement::Loaded() {
  inherited::Loaded();
  FAnimator->SetFirstTime();
  InvalidateValue();
}
void TKRBasicLinearGaugeHandElement::BeforeDestruction() {
  FAnimator->Stop();
  inherited::BeforeDestruction();
}
void TKRBasicLinearGaugeHandElement::SetListOwner(TComponent* AOwner) {
  inherited::SetListOwner(AOwner);
  // In a new host the old share means nothing, so the animator is told to start afresh.
  FAnimator->SetFirstTime();
}

KV_CLASS_IMPL(TKRBasicExternalLinearGaugeHandElement)
KV_PUBLISHED(TKRBasicExternalLinearGaugeHandElement) {
  Published.Unit("KRLinearGauge")
      .Property("Range", &TKRBasicExternalLinearGaugeHandElement::Range, &TKRBasicExternalLinearGaugeHandElement::SetRange)
      .Property("Value", &TKRBasicExternalLinearGaugeHandElement::Value, &TKRBasicExternalLinearGaugeHandElement::SetValue)
      .Default(0.0);
}
TKRBasicExternalLinearGaugeHandElement::TKRBasicExternalLinearGaugeHandElement(
    TComponent* AOwner, const std::function<TKRLinearGaugeHand*(TKRBasicLinearGaugeHand*)>& AMakeHand)
    : TKRBasicLinearGaugeHandElement(AOwner, AMakeHand),
      FRange{this, this, [this] { return GetRangeStored(); }, [this] { InvalidateValue(); }} {}
void TKRBasicExternalLinearGaugeHandElement::IntSetValue(double AValue) {
  // A write of the same value stops here and moves nothing.
  if (FLock->GetAccess()->Setter(FValue, AValue)) InvalidateValue();
}
std::pair<double, double> TKRBasicExternalLinearGaugeHandElement::Limits(double AMin, double AMax) {
  Ref<ILockSection> section = FLock->ReadLock();
  // The hand's own range wins while it is enabled; otherwise the host's limits apply.
  if (FRange->Enabled()) return {FRange->Min(), FRange->Max()};
  return {AMin, AMax};
}
// Uses the limits the host gave last, for calls that come without any. The lock is released before
// the other overload takes it again.
std::pair<double, double> TKRBasicExternalLinearGaugeHandElement::Limits() {
  double mn, mx;
  {
    Ref<ILockSection> section = FLock->ReadLock();
    mn = FHostMin, mx = FHostMax;
  }
  return Limits(mn, mx);
}
// Takes the host's limits but not its value, since this hand shows a Value of its own.
void TKRBasicExternalLinearGaugeHandElement::SetMinMaxValue(double AMin, double AMax, double) {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section) return;
    FHostMin = AMin, FHostMax = AMax;
  }
  InvalidateValue();
}
void TKRBasicExternalLinearGaugeHandElement::InvalidateValue() {
  // The range's callback can come before both members exist, and there is nothing to show until
  // then.
  if (!FHand || !FRange) return;
  auto [lo, hi] = Limits();
  if (hi == lo) hi = lo + 1;
  // Limits may run downwards, and std::clamp needs them in order. With limits 100 and 0, a value
  // of 120 is shown as 100, which is share 0. Value itself stays as it was set.
  const double v = std::clamp(Value(), std::min(lo, hi), std::max(lo, hi));
  AnimateToValue(float(KRValueShare(v, lo, hi)));
  Invalidate();
}
void TKRBasicExternalLinearGaugeHandElement::InvalidateRange() {
  inherited::InvalidateRange();
  if (!ComponentState().Contains(csDestroying)) InvalidateValue();
}

KV_CLASS_IMPL(TKRExternalLinearGaugeHandElement)
KV_PUBLISHED(TKRExternalLinearGaugeHandElement) {
  Published.Unit("KRLinearGauge")
      .Property("InputPin", &TKRExternalLinearGaugeHandElement::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Hand", &TKRExternalLinearGaugeHandElement::Hand, &TKRExternalLinearGaugeHandElement::SetHand)
      .Property("Value", &TKRExternalLinearGaugeHandElement::Value, &TKRExternalLinearGaugeHandElement::SetValue)
      .Stored(&TKRExternalLinearGaugeHandElement::IsValueStored);
}
TKRExternalLinearGaugeHandElement::TKRExternalLinearGaugeHandElement(TComponent* AOwner)
    : TKRBasicExternalLinearGaugeHandElement(AOwner) {
  FInputPin = TRZRealAndRangedSinkPin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin*, double AValue, double AMin, double AMax, bool ARangeValid, bool) {
        // The range is set before the value, so that the hand moves once to its place in the new
        // range.
        if (ARangeValid) {
          FRange->SetMin(AMin);
          FRange->SetMax(AMax);
        }
        SetValue(AValue);
      });
  FInputPin->SetName("InputPin");
}
void TKRExternalLinearGaugeHandElement::SetListOwner(TComponent* AOwner) {
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
  if (AOwner) InvalidateValue();
}
void TKRExternalLinearGaugeHandElement::SetList(TWYComponentItems* AList) {
  if (!AList) FInputPin->Disconnect();
  inherited::SetList(AList);
}

KV_CLASS_IMPL(TKRLinearGaugeMinMaxHandElement)
KV_PUBLISHED(TKRLinearGaugeMinMaxHandElement) {
  Published.Unit("KRLinearGauge")
      .Property("Hand", &TKRLinearGaugeMinMaxHandElement::Hand, &TKRLinearGaugeMinMaxHandElement::SetHand)
      .Property("Mode", &TKRLinearGaugeMinMaxHandElement::Mode, &TKRLinearGaugeMinMaxHandElement::SetMode).Default(gmmMax)
      .Property("AutoReset", &TKRLinearGaugeMinMaxHandElement::AutoReset, &TKRLinearGaugeMinMaxHandElement::SetAutoReset);
}
TKRLinearGaugeMinMaxHandElement::TKRLinearGaugeMinMaxHandElement(TComponent* AOwner)
    : TKRBasicExternalLinearGaugeHandElement(AOwner),
      FAutoReset(TKRGaugeMinMaxAutoReset::Create(this, FLock, TProc<>([this] { Reset(); }))) {
  // Nothing is tracked yet, so no countdown runs until SetMinMaxValue starts one.
  FAutoReset->Disable();
}
TKRLinearGaugeMinMaxHandElement::~TKRLinearGaugeMinMaxHandElement() { FreeObject(FAutoReset); }
void TKRLinearGaugeMinMaxHandElement::SetMode(TKRGaugeMinMaxMode AValue) {
  // The tracked extreme is kept as it is; the next value is compared in the new direction.
  FLock->GetAccess()->Setter(FMode, AValue, [this] { Invalidate(); });
}
void TKRLinearGaugeMinMaxHandElement::Loaded() {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    // Raised before the inherited Loaded, so that the first value after loading starts the
    // tracking again.
    FFirstValue = true;
  }
  inherited::Loaded();
}
void TKRLinearGaugeMinMaxHandElement::SetListOwner(TComponent* AOwner) {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    FFirstValue = true;
  }
  inherited::SetListOwner(AOwner);
  // Takes over the new gauge's numbers at once instead of waiting for its next change.
  if (TKRBasicLinearGauge* gauge = Gauge()) SetMinMaxValue(gauge->Min(), gauge->Max(), gauge->Value());
}
void TKRLinearGaugeMinMaxHandElement::InvalidateValue() {
  if (!FAutoReset) return;
  // This hand shows the tracked extreme, not Value.
  AnimateToValue(float(Tracked()));
  Invalidate();
}
// Follows the host's value and keeps its highest or lowest share. In gmmMax mode, shares of 0.4,
// 0.7 and 0.5 leave the hand at 0.7, with 0.5 remembered as the place Reset goes back to. Shares
// are kept instead of values, so a later change of limits does not move the extreme. The decisions
// are made under the lock; the countdown and the animation follow after it.
void TKRLinearGaugeMinMaxHandElement::SetMinMaxValue(double AMin, double AMax, double AValue) {
  bool restart = false, pending = false;
  double tracked;
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section) return;
    FHostMin = AMin, FHostMax = AMax;
    double v = AValue;
    // Written as two comparisons, so that NaN passes through both and is recognised below.
    if (v > AMax) v = AMax;
    if (v < AMin) v = AMin;
    // Equal limits: the Min end, never 0 / 0.
    const double r = KRValueShare(v, AMin, AMax);
    // A share that is no number (a NaN value or limit) is tracked not at all
    // (tracked, no later share would pass it): the extreme and the reset
    // share stay.
    if (!std::isnan(r)) {
      FResetValue = r;
      // The first share after loading or a change of host becomes the extreme, whatever was
      // tracked before.
      if (FFirstValue) FTracked = r;
      FFirstValue = false;
      // Equality counts as well: a value that stays at the extreme keeps starting the countdown
      // again, so it runs from the last time the extreme was met.
      if (FMode == gmmMax ? FTracked <= r : FTracked >= r) {
        FTracked = r;
        restart = true;
      }
    }
    pending = FTracked != r;
    tracked = FTracked;
  }
  if (!FAutoReset->Enabled()) FAutoReset->Disable();
  else if (restart) {
    FAutoReset->Enable();
    FAutoReset->Reset();
  } else if (pending) {
    // A countdown that is already running is not restarted by values short of the extreme, or a
    // lively value would put the reset off for ever.
    if (!FAutoReset->Active()) FAutoReset->Enable();
  } else FAutoReset->Disable();
  AnimateToValue(float(tracked));
}
void TKRLinearGaugeMinMaxHandElement::Reset() {
  double tracked;
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section) return;
    // Goes back to the latest share, from which the next extreme is tracked.
    FTracked = FResetValue;
    tracked = FTracked;
  }
  // Stopped until a later value calls for a new countdown, as the hand now stands at the current
  // share.
  FAutoReset->Disable();
  AnimateToValue(float(tracked));
  Invalidate();
}

KV_CLASS_IMPL(TKRExternalLinearGaugeControlHandElement)
KV_PUBLISHED(TKRExternalLinearGaugeControlHandElement) {
  Published.Unit("KRLinearGauge")
      .Property("StatePin", &TKRExternalLinearGaugeControlHandElement::StatePin)
      .Property("Hand", &TKRExternalLinearGaugeControlHandElement::Hand, &TKRExternalLinearGaugeControlHandElement::SetHand)
      .Property("OnChange", &TKRExternalLinearGaugeControlHandElement::OnChange,
                &TKRExternalLinearGaugeControlHandElement::SetOnChange);
}
TKRExternalLinearGaugeControlHandElement::TKRExternalLinearGaugeControlHandElement(TComponent* AOwner)
    : TKRBasicExternalLinearGaugeHandElement(AOwner, [](TKRBasicLinearGaugeHand* AOwnerHand) -> TKRLinearGaugeHand* {
        return TKRControlLinearGaugeHand::Create(AOwnerHand, AOwnerHand);
      }) {
  FStatePin = TRZRealAndRangedStatePin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin*, double AValue, double AMin, double AMax, bool ARangeValid, bool) {
        // Tells IntSetValue that the value comes from the pin, so that it is not submitted back to
        // it and does not circle. The flag is cleared on an exception too, as otherwise later user
        // changes would no longer be sent.
        FInPinUpdate = true;
        try {
          // A value or range end that is no number leaves the hand's as it
          // was: stored, the wheel and the drag would send NaN on.
          if (ARangeValid && std::isfinite(AMin) && std::isfinite(AMax)) {
            FRange->SetMin(AMin);
            FRange->SetMax(AMax);
          }
          if (std::isfinite(AValue)) SetValue(AValue);
        } catch (...) {
          FInPinUpdate = false;
          throw;
        }
        FInPinUpdate = false;
      });
  FStatePin->SetName("StatePin");
}
// All changes by pin, wheel, drag or code come through here. The event fires for pin values as
// well, and carries the limits of the hand's own Range.
void TKRExternalLinearGaugeControlHandElement::IntSetValue(double AValue) {
  inherited::IntSetValue(AValue);
  const double v = Value(), mn = FRange->Min(), mx = FRange->Max();
  // Every write goes on, changed or not; a value from the state pin is not sent back.
  if (!FInPinUpdate) FStatePin->SubmitValueRange(v, mn, mx);
  if (TWYRealRangedNotifyEvent event = OnChange()) event(this, v, mn, mx);
}
bool TKRExternalLinearGaugeControlHandElement::LinearAnalogHitTest(float X, float Y, const TKRLinearFace& AFace,
                                                                   double, double AMin, double AMax,
                                                                   const TCXMatrix& AApply, TKRRotation*,
                                                                   TKRLinearGaugeRail* ARail,
                                                                   TKRReversibleGaugeScale* AScale) {
  if (!Visible() || !Enabled()) return false;
  const auto [lo, hi] = Limits(AMin, AMax);
  const double v = std::clamp(Value(), std::min(lo, hi), std::max(lo, hi));
  // The test uses the place the value belongs to, not where the animation has got to, so the hand
  // can be caught at its target while it is still moving.
  const double share = KRValueShare(v, lo, hi);
  return FHand->HitTest(X, Y, AFace, float(share), AApply, ARail, AScale);
}
void TKRExternalLinearGaugeControlHandElement::LinearAnalogMouseMove(float X, float Y, const TKRLinearFace& AFace,
                                                                     double AMin, double AMax, const TCXMatrix& AApply,
                                                                     TKRRotation*, TKRLinearGaugeRail* ARail,
                                                                     TKRReversibleGaugeScale* AScale) {
  // Just the pointer position is renewed here, without a change of state or a repaint; Draw reads
  // it for its own test.
  Hand()->SetMouseOver(Hand()->MouseOver(), TPointF{X, Y}, false);
  // A drag needs both the selection and the pressed button; a mere move over the hand ends here.
  if (!Visible() || !Enabled() || !Hand()->Selected() || !Hand()->MouseIsDown()) return;
  const auto [lo, hi] = Limits(AMin, AMax);
  TCXMatrix inverse = AApply;
  // A matrix that cannot be inverted gives no place on the face, so the value stays.
  if (!inverse.IsInvertible()) return;
  inverse.Invert();
  TPointF p{X, Y};
  inverse.TransformPoints(&p, 1);
  const TKRLinearRail r = KRLinearRail(ARail, AFace);
  // The reverse of Origin: with Y0 = 20 and L = 180, y = 109.75 gives 90.25 / 180.5 = 0.5.
  // Dragging beyond either end holds the value at that end.
  double share = std::clamp((double(r.Y0) + r.L - p.Y) / (double(r.L) + 0.5), 0.0, 1.0);
  if (AScale && AScale->Reversed()) share = 1 - share;
  // The upper end is given out as the limit itself, so that rounding cannot leave the value just
  // short of it.
  SetValue(share >= 1 ? hi : KRMoveAlong(lo, share, lo, hi));
}
// For callers that have just a point: the face, matrix, rail and scale come from the gauge.
// Without a gauge nothing is hit.
bool TKRExternalLinearGaugeControlHandElement::HitTest(float X, float Y, const TKVHitTestGeometry& AGeometry) {
  TKRBasicLinearGauge* gauge = Gauge();
  if (!gauge) return false;
  TCXMatrix apply;
  const TKRLinearFace face = gauge->CalcMouseParams(apply);
  return LinearAnalogHitTest(X, Y, face, AGeometry.Value, AGeometry.Min, AGeometry.Max, apply, gauge->Rotation(),
                             gauge->Rail(), gauge->Scale());
}
void TKRExternalLinearGaugeControlHandElement::MouseDown(TMouseButton, TShiftState, float, float,
                                                         const TKVHitTestGeometry&) {
  Hand()->SetSelected(true);
  Hand()->SetMouseDown(true);
}
void TKRExternalLinearGaugeControlHandElement::MouseUp(TMouseButton, TShiftState, float, float,
                                                       const TKVHitTestGeometry&) {
  // Ends the drag but keeps the selection, so the wheel goes on working on this hand until another
  // place is pressed.
  Hand()->SetMouseDown(false);
}
void TKRExternalLinearGaugeControlHandElement::MouseEnter(float X, float Y) {
  Hand()->SetMouseOver(true, TPointF{X, Y}, true);
}
void TKRExternalLinearGaugeControlHandElement::MouseLeave() {
  // The x far outside the face makes the hit test in Draw fail; with the last position kept, the
  // next paint would switch the mouse-over state on again.
  Hand()->SetMouseOver(false, TPointF{-100000, Hand()->MousePosition().Y}, true);
}
bool TKRExternalLinearGaugeControlHandElement::MouseWheel(TShiftState, int32_t AWheelDelta, float, float,
                                                          const TKVHitTestGeometry& AGeometry) {
  // A hidden or disabled hand steps no more with the wheel than it is pressed.
  if (!Visible() || !Enabled() || !Hand()->Selected() || AWheelDelta == 0) return false;
  const auto [lo, hi] = Limits(AGeometry.Min, AGeometry.Max);
  const double step = AWheelDelta > 0 ? 1 : -1;
  // One step is a hundredth of the range, so 2 for limits 0 and 200. The result is kept between
  // the limits, put in order first in case they run downwards.
  SetValue(std::clamp(KRMoveAlong(Value(), step * 0.01, lo, hi), std::min(lo, hi), std::max(lo, hi)));
  return true;
}
void TKRExternalLinearGaugeControlHandElement::SetListOwner(TComponent* AOwner) {
  // Both ways out of a list cut the state pin off, here without an owner and in SetList without a
  // list.
  if (!AOwner) FStatePin->Disconnect();
  inherited::SetListOwner(AOwner);
  if (AOwner) InvalidateValue();
}
void TKRExternalLinearGaugeControlHandElement::SetList(TWYComponentItems* AList) {
  if (!AList) FStatePin->Disconnect();
  inherited::SetList(AList);
}

KV_REGISTER_PKG(KRLinearGauge::RegisterPkg)
void KRLinearGauge::RegisterPkg() {
  // The classes are registered with TControl's class group active. The group that was active
  // before is put back on both ways out, so that later registrations elsewhere are not affected.
  StartClassGroup(TControl::ClassInfo());
  const TClass previous = ActivateClassGroup(TControl::ClassInfo());
  try {
    RegisterComponents({TKRLinearGauge::ClassInfo()});
    KVRegisterLayerComponent(TKRLinearGaugeLayer::ClassInfo(), "Gauges");
    // Puts the hand elements in TControl's group through their common base, as they do not descend
    // from TControl's own registration above.
    GroupDescendentsWith(TKRBasicLinearGaugeHand::ClassInfo(), TControl::ClassInfo());
    KVRegisterGaugeComponentElement(TKRLinearGaugeElement::ClassInfo(), "Gauges");
    KVRegisterComponentElement(TKRExternalLinearGaugeElement::ClassInfo(), "Gauges");
    KVRegisterMatrixComponentElement(TKRExternalLinearGaugeMatrixLayer::ClassInfo(), "Gauges");
    // The hands are registered as linear analog elements, since they need the rail and the scale
    // that a linear gauge hands to LinearAnalogDraw.
    KVRegisterLinearAnalogComponentElement(TKRExternalLinearGaugeHandElement::ClassInfo(), "Hands");
    KVRegisterLinearAnalogComponentElement(TKRLinearGaugeMinMaxHandElement::ClassInfo(), "Hands");
    KVRegisterLinearAnalogComponentElement(TKRExternalLinearGaugeControlHandElement::ClassInfo(), "Hands");
  } catch (...) {
    ActivateClassGroup(previous);
    throw;
  }
  ActivateClassGroup(previous);
}

} // namespace Korvane
