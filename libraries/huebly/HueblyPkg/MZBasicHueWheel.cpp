/*
 * Converts HSL to RGB and carries the shared machinery of square hue wheels: input, storage and
 * cached drawing. Pin values and setter calls meet in StoreUnit, which filters out NaN and
 * unchanged values, and an accepted hue then passes through Submitted to the pin and OnChange.
 * Drawing enters through Draw, which holds the read section around a descendant's PaintTo; there
 * SeePart has to settle FPictured before FillRing builds a picture and DrawHalf places it. The
 * lock guards the fields and cached pictures shared by setters and painting.
 */
#include "MZBasicHueWheel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

#include "KRElementForms.h"
#include "Korvane.MainThread.h"
#include "RZTypes.h"
#include "System.KeepAlive.h"

namespace Korvane {

namespace {

// Gives one channel from its offset hue t, rising from p to q, holding q, then falling back to p.
// A single wrap each way suffices because the caller passes a turn fraction shifted by at most a
// third.
inline double HueChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * 6 * (2.0 / 3 - t);
  return p;
}

// Expects c within 0..1: the mask would wrap a larger value, not saturate it.
inline uint32_t Level(double c) { return uint32_t(std::nearbyint(c * 255)) & 0xFF; }

// The newest value from a pin not yet set, and whether a step to set it
// waits for the main thread.
struct TPendingValue {
  std::mutex Mutex;
  float Value = 0;
  bool Queued = false;
};

// A share brought to 0..1, a NaN to 0.
inline double Unit(double x) { return !(x > 0) ? 0 : x > 1 ? 1 : x; }
} // namespace

TAlphaColor MZHSLToRGB(double H, double S, double L) {
  // Out of 0..1 the channels would leave their range (and wrap, or a
  // negative or NaN level is no integer): both are clamped as the wheels
  // clamp their saturation and level.
  S = Unit(S);
  L = Unit(L);
  if (S == 0) {
    const uint32_t v = Level(L);
    return 0xFF000000u | v << 16 | v << 8 | v;
  }
  // q is the highest channel and p the lowest, with L midway between them. For H 120, S 1, L 0.5,
  // q is 1 and p is 0; h is 1/3, so red samples at 2/3 and gives 0, green at 1/3 gives 1, blue at
  // 0 gives 0: 0xFF00FF00.
  const double q = L < 0.5 ? L * (1 + S) : L + S - L * S;
  const double p = 2 * L - q;
  // The hue's angle within the turn; an angle that is no number is hue 0.
  const double turns = H / 360;
  // Subtracting the floor also brings negative angles into the turn: -90 gives -0.25 + 1 = 0.75.
  const double h = std::isfinite(turns) ? turns - std::floor(turns) : 0;
  return 0xFF000000u | Level(HueChannel(p, q, h + 1.0 / 3)) << 16 | Level(HueChannel(p, q, h)) << 8 |
         Level(HueChannel(p, q, h - 1.0 / 3));
}

// The names stand in the order of the enum's values.
KV_PUBLISHED_TYPE(TMZHueColorMode) { Published.Names({"hcmHLS", "hcmHLV"}); }

KV_CLASS_IMPL(TMZBasicHueWheel)
KV_CLASS_IMPL(TMZBasicColorModeHueWheel)

KV_PUBLISHED(TMZBasicHueWheel) {
  // The defaults published here and below equal the fields' initial values, so they must change
  // together.
  Published.Unit("MZBasicHueWheel")
      .Property("HuePin", &TMZBasicHueWheel::HuePin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Hue", &TMZBasicHueWheel::Hue, &TMZBasicHueWheel::SetHue)
      .Default(0.0f)
      .Property("OnChange", &TMZBasicHueWheel::OnChange, &TMZBasicHueWheel::SetOnChange)
      .Default(nullptr);
}
KV_PUBLISHED(TMZBasicColorModeHueWheel) {
  Published.Unit("MZBasicHueWheel")
      .Property("LevelPin", &TMZBasicColorModeHueWheel::LevelPin)
      .Property("Level", &TMZBasicColorModeHueWheel::Level, &TMZBasicColorModeHueWheel::SetLevel)
      .Default(0.5f)
      .Property("ColorMode", &TMZBasicColorModeHueWheel::ColorMode, &TMZBasicColorModeHueWheel::SetColorMode)
      .Default(hcmHLS);
}

TMZBasicHueWheel::TMZBasicHueWheel(TComponent* AOwner) : TKVTransparentControl(AOwner) {
  {
    // This write section closes before SetBounds, whose InvalidateCache opens one of its own.
    Ref<ILockSection> hold = FLock->WriteLock();
    FHuePin = TRZRealAndRangedStatePin::Create(this, Ref<IBasicLock>(FLock.Get()), PinHandler(&TMZBasicHueWheel::SetHue));
    FHuePin->SetName("HuePin");
    FHuePin->SubmitValueRange(0, 0, 1);
  }
  SetBounds(Left(), Top(), 120, 120);
}

TProc<TRZBasicPin*, double, double, double, bool, bool>
TMZBasicHueWheel::PinHandler(void (TMZBasicHueWheel::*ASetter)(float)) {
  // One step per pin waits for the main thread at a time and sets the newest
  // value when it runs, so a fast stream does not queue a step for every value.
  auto pending = std::make_shared<TPendingValue>();
  // Both lambdas share ownership of the pending record, so it lives as long as either the pin's
  // handler or a queued step needs it.
  return [this, ASetter, pending](TRZBasicPin*, double AValue, double AMin, double AMax, bool ARanged, bool) {
    if (!ARanged) AMin = 0, AMax = 1;
    // A value of 30 in the range 20..40 becomes 0.5; an unranged 0.7 stays 0.7.
    const double value = AMax == AMin ? 0 : (AValue - AMin) / (AMax - AMin);
    // AValue is tested as well because an empty range yields 0 even for a NaN or infinite input.
    if (!std::isfinite(value) || !std::isfinite(AValue)) return;
    {
      std::lock_guard guard(pending->Mutex);
      pending->Value = float(value);
      if (pending->Queued) return;
      pending->Queued = true;
    }
    MainThreadExecute(this, true, [this, ASetter, pending] {
      float newest;
      {
        std::lock_guard guard(pending->Mutex);
        newest = pending->Value;
        // Cleared before the setter runs, so a value arriving during the setter queues a step of
        // its own and is not lost. The mutex is already released by then, leaving the handler free
        // to store that value.
        pending->Queued = false;
      }
      (this->*ASetter)(newest);
    });
  };
}

bool TMZBasicHueWheel::StoreUnit(float& AField, float AValue) {
  // Tested before the clamp, since std::clamp hands a NaN back unchanged.
  if (std::isnan(AValue)) return false;
  return FLock->GetAccess()->Setter(AField, std::clamp(AValue, 0.0f, 1.0f));
}

bool TMZBasicHueWheel::Submitted(TRZRealAndRangedStatePin* APin, float AValue, bool ACallOnChange) {
  if (APin->GetValue() != double(AValue) || APin->GetMin() != 0 || APin->GetMax() != 1)
    APin->SubmitValueRange(AValue, 0, 1);
  if (!ACallOnChange) return true;
  const TKeepAlive alive(this);
  // The event is copied to a local first, so a handler that replaces OnChange does not disturb the
  // call in progress.
  if (TNotifyEvent event = OnChange()) event(this);
  return !alive.Freed();
}

void TMZBasicHueWheel::SetHue(float AValue) {
  if (!StoreUnit(FHue, AValue)) return;
  // Hue is read back so that the pin receives the clamped value: SetHue(1.5) submits 1.
  if (!Submitted(FHuePin.Get(), Hue(), true)) return;
  InvalidateHue();
}

void TMZBasicHueWheel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  AWidth = std::max(AWidth, 5);
  AHeight = std::max(AHeight, 5);
  // From 120 x 120, a request for 200 x 150 gives 200 x 200, and one for 120 x 150 gives 150 x
  // 150. The minimum is applied first so the copied side respects it too.
  if (AWidth != Width()) AHeight = AWidth;
  else if (AHeight != Height()) AWidth = AHeight;
  InvalidateCache();
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TMZBasicHueWheel::InvalidateCache() {
  {
    // The write section keeps the picture from being released while Draw reads it, and ends before
    // the repaint request.
    Ref<ILockSection> hold = FLock->WriteLock();
    FBackground = nullptr;
  }
  Invalidate();
}

void TMZBasicHueWheel::InvalidateHue() { Invalidate(); }

float TMZBasicHueWheel::HueOfDirection(double DX, double DY) {
  double a;
  // Screen Y grows downwards, hence -DY. atan covers just the right half plane, so the left half
  // adds half a turn and a vertical direction is handled apart to avoid dividing by zero. (0, -1)
  // gives 0.25, and (1, 1) gives -0.125, which wraps to 0.875.
  if (DX < 0) a = std::atan(-DY / DX) + std::numbers::pi;
  else if (DX > 0) a = std::atan(-DY / DX);
  else a = DY < 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
  a /= 2 * std::numbers::pi;
  return float(a < 0 ? a + 1 : a);
}

CXBrush TMZBasicHueWheel::RingBrush(TAlphaColor ACenterColor) {
  const float w = float(Width()), h = float(Height());
  TPointF points[72];
  TAlphaColor colors[72];
  const float level = GetLevel();
  for (int32_t i = 0; i < 72; ++i) {
    const double a = i * 5 * std::numbers::pi / 180;
    // In the doubled picture the centre is (w, h) and the radius w. Point 18, at 90 degrees, lands
    // at the top edge (w, 0).
    points[i] = TPointF{float(w + w * std::cos(a)), float(h - w * std::sin(a))};
    colors[i] = MZHSLToRGB(i * 5, 1, level);
  }
  Ref<TCXPathGradientBrush> brush = New<TCXPathGradientBrush>(std::span<const TPointF>(points), WrapModeClamp);
  brush->SetCenterPoint(TPointF{w, h});
  brush->SetCenterColor(ACenterColor);
  brush->SetSurroundColors(colors);
  return CXBrush(brush.Get());
}

void TMZBasicHueWheel::FillRing(TAlphaColor ACenterColor, float APointerSize, float AThickness) {
  const float w = float(Width());
  // With w 101, pointer size 0.1 and thickness 0.2, the outer ellipse starts at o = 20.2 with
  // diameter d = 160; the band e is 16, so the inner one starts at 36.2 with diameter 128. The
  // alternate fill mode leaves the inner ellipse empty.
  const float o = (w - 1) * APointerSize * 1.01f * 2;
  const float d = (w - 1) * (1 - 2 * APointerSize) * 2;
  const float e = d * AThickness / 2;
  CXBitmap bitmap = NewBitmap();
  {
    CXGraphics g = PictureGraphics(bitmap);
    g->SetSmoothingMode(SmoothingModeAntiAlias);
    CXGraphicsPath path = New<TCXGraphicsPath>(FillModeAlternate);
    path->StartFigure();
    path->AddEllipse(o, o, d, d);
    path->AddEllipse(o + e, o + e, d * (1 - AThickness), d * (1 - AThickness));
    g->FillPath(*RingBrush(ACenterColor), *path);
    g->Flush();
  }
  FBackground = Cached(bitmap);
}

void TMZBasicHueWheel::SeePart(const CXGraphics& AGraphics, float AXCoef, float AYCoef) {
  TCXRect seen{0, 0, Width(), Height()};
  // Coefficients that are not positive and finite skip the clip calculation, and the whole wheel
  // is pictured.
  if (AXCoef > 0 && AYCoef > 0 && std::isfinite(AXCoef) && std::isfinite(AYCoef)) {
    // In wheel pixels, with room for the filter of a scaled drawing.
    const TCXMatrix base = AGraphics->GetTransform();
    AGraphics->ScaleTransform(AXCoef, AYCoef);
    // Shrinking makes one target pixel span more wheel pixels, so the margin grows: 3 at scale 1
    // or above, 6 at scale 0.25.
    const int32_t pad = 2 + int32_t(std::ceil(1 / std::min(std::min(AXCoef, AYCoef), 1.0f)));
    seen = AGraphics->ShownPart(Width(), Height(), pad);
    AGraphics->SetTransform(base);
  }
  if (TCXGraphics::Covers(FPictured, seen)) return;
  // DrawHalf places pictures by FPictured, so the old ones must go whenever it changes.
  DropPictures();
  FPictured = seen;
}

CXBitmap TMZBasicHueWheel::NewBitmap() const {
  // Doubled without overflow: past the 32-bit range the largest is asked
  // for, refused as any bitmap too large to make is.
  const auto twice = [](int32_t ASide) { return int32_t(std::min<int64_t>(2 * int64_t(ASide), INT32_MAX)); };
  return New<TCXBitmap>(twice(FPictured.Width), twice(FPictured.Height));
}

CXGraphics TMZBasicHueWheel::PictureGraphics(const CXBitmap& ABitmap) const {
  CXGraphics g = New<TCXGraphics>(CXImage(ABitmap.Get()));
  // With FPictured.X at 30, wheel position 40 is drawn at 80 and lands on bitmap column 20.
  g->TranslateTransform(-2.0f * float(FPictured.X), -2.0f * float(FPictured.Y));
  return g;
}

Ref<TCXCachedBitmap> TMZBasicHueWheel::Cached(const CXBitmap& ABitmap) { return New<TCXCachedBitmap>(*ABitmap); }

void TMZBasicHueWheel::DrawHalf(const CXGraphics& AGraphics, const TCXCachedBitmap& ABitmap, float AXCoef,
                                float AYCoef) const {
  const bool own = AXCoef == 1 && AYCoef == 1;
  AGraphics->SetInterpolationMode(own ? InterpolationModeBilinear : InterpolationModeHighQualityBilinear);
  // The scales combine with the doubled offset: X 30 at coefficient 1.5 lands at 60 * 0.5 * 1.5 =
  // 45. The changed transform and interpolation mode stay set until Draw restores the state.
  AGraphics->ScaleTransform(AXCoef, AYCoef);
  AGraphics->ScaleTransform(0.5f, 0.5f);
  AGraphics->DrawCachedBitmap(ABitmap, 2.0f * float(FPictured.X), 2.0f * float(FPictured.Y));
}

void TMZBasicHueWheel::Paint() { Draw(CXGraphics(Canvas()->Graphics())); }

void TMZBasicHueWheel::PaintToCanvas(TKVCanvas* ACanvas, float AXCoef, float AYCoef) {
  Draw(ACanvas->GetGraphics(), AXCoef, AYCoef);
}

void TMZBasicHueWheel::Draw(const CXGraphics& AGraphics, float AXCoef, float AYCoef) {
  Ref<ILockSection> section = FLock->ReadLock();
  // Without a read section nothing is drawn.
  if (!section) return;
  const TCXGraphicsState state = AGraphics->Save();
  try {
    PaintTo(AGraphics, AXCoef, AYCoef);
  } catch (...) {
    AGraphics->Restore(state);
    throw;
  }
  AGraphics->Restore(state);
}

void TMZBasicHueWheel::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  inherited::MouseDown(AButton, AShift, X, Y);
  if (AButton == mbLeft) FButtonDown = PositionAt(X, Y, false, true);
}

void TMZBasicHueWheel::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  inherited::MouseMove(AShift, X, Y);
  // A move without the left button ends a drag whose release the wheel did
  // not see (it was hidden or disabled while dragged).
  if (!AShift.Contains(ssLeft)) FButtonDown = false;
  if (FButtonDown) PositionAt(X, Y, true, false);
}

void TMZBasicHueWheel::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (AButton == mbLeft) {
    // The release position is picked before the drag flag is cleared, so the hue ends where the
    // button came up.
    if (FButtonDown) PositionAt(X, Y, true, false);
    FButtonDown = false;
  }
  inherited::MouseUp(AButton, AShift, X, Y);
}

// ---------------------------------------------------------------------------

TMZBasicColorModeHueWheel::TMZBasicColorModeHueWheel(TComponent* AOwner) : TMZBasicHueWheel(AOwner) {
  Ref<ILockSection> hold = FLock->WriteLock();
  FLevelPin = TRZRealAndRangedSinkPin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      PinHandler(static_cast<void (TMZBasicHueWheel::*)(float)>(&TMZBasicColorModeHueWheel::SetLevel)));
  FLevelPin->SetName("LevelPin");
}

void TMZBasicColorModeHueWheel::SetLevel(float AValue) {
  // The ring's colours depend on the level, so the cached picture is dropped, not merely
  // repainted. OnChange is not called here.
  if (StoreUnit(FLevel, AValue)) InvalidateCache();
}

void TMZBasicColorModeHueWheel::SetColorMode(TMZHueColorMode AValue) {
  if (FLock->GetAccess()->Setter(FColorMode, AValue)) InvalidateCache();
}

// Halving makes level 1 a lightness of 0.5, the fully saturated colours, where hcmHLS at 1 gives
// white. The fields are read directly, without the accessor.
float TMZBasicColorModeHueWheel::GetLevel() { return FColorMode == hcmHLV ? FLevel / 2 : FLevel; }

TAlphaColor TMZBasicColorModeHueWheel::CenterColor() const {
  if (FColorMode == hcmHLV) return 0xFFFFFFFF;
  // A level of 0.5 gives 127.5, which rounds to the even 128, so the centre is 0xFF808080.
  const uint32_t v = uint32_t(std::nearbyint(FLevel * 255)) & 0xFF;
  return 0xFF000000u | v << 16 | v << 8 | v;
}

void MZRegisterWheel(TClass AComponent, TClass ALayer) { KRRegisterControl(AComponent, ALayer, "Controls"); }

} // namespace Korvane
