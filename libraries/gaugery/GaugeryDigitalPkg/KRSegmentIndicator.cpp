/*
 * Draws one digit of 7, 9, 14 or 16 segments plus a decimal point from a bit mask, where bit i
 * lights segment i and the bit after the last segment lights the point. A value on an input pin
 * sets the bit of the pin's index in the atomic FIntValue and invalidates; IntDraw later has Init
 * compute the shapes and brushes for the size asked and DrawDigit paint them. That cache is shared
 * by all draws under FInitMutex, and Init must run before DrawDigit. Changing the segment type
 * rebuilds the pin list and moves the mask's bits with it.
 */
#include "KRSegmentIndicator.h"

#include <algorithm>
#include <cmath>

#include "KVGDIPlus3D.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.Filer.h"
#include "RZPinList.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {

constexpr double KPi = 3.14159265358979323846;

// Alpha times AFactor (at most 255, halves to even); the colour kept.
TAlphaColor ScaleAlpha(TAlphaColor AColor, double AFactor) {
  // The cap keeps the alpha within its byte: 300 shifted by 24 would lose its top bit and come out
  // as 44. For 0xFF00FF00 at 0.5, 127.5 rounds to 128 and the result is 0x8000FF00.
  const double a = std::min(KRRoundHalfEven(KVGetAlpha(AColor) * AFactor), 255.0);
  return (uint32_t(a) << 24) | (AColor & 0x00FFFFFF);
}

// Whether a gradient's shape lies within Cairo's coordinates (2^22 about the
// origin, as fills are cut to): over a shape beyond them Cairo's mesh
// recursed without end (a crash).
bool WithinCairo(const TCXRectF& R) {
  // A NaN in the rectangle fails these comparisons too, so such a shape counts as outside and gets
  // no gradient.
  constexpr float Range = 4194304.0f;
  return R.X >= -Range && R.Y >= -Range && R.X + R.Width <= Range && R.Y + R.Height <= Range;
}

// A value that is exactly 0 taken as 0.0001.
double NotZero(double AValue) { return AValue == 0 ? 0.0001 : AValue; }

double Degrees(double ARadians) { return ARadians * 180 / KPi; }
} // namespace

// Indexed by TKRSegmentsType. Each entry is the highest segment index without the decimal point,
// so entry + 1 is both the number of segments (7, 9, 14, 16) and the bit of the point.
const uint32_t KRSegmentsHighIndex[4] = {6, 8, 13, 15};
// A column is a bit of the mask and an index in the pin list, and "dp" stands right after the last
// segment of its row. The order must match the rows of shapes in Build, or a pin would light
// another segment than the one it is named for.
const char* const KRSegmentNames[4][17] = {
    {"a", "b", "c", "d", "e", "f", "g", "dp", "", "", "", "", "", "", "", "", ""},
    {"a", "b", "c", "d", "e", "f", "g", "j", "m", "dp", "", "", "", "", "", "", ""},
    {"a", "b", "c", "d", "e", "f", "g1", "g2", "h", "i", "j", "m", "l", "k", "dp", "", ""},
    {"a1", "a2", "b", "c", "d1", "d2", "e", "f", "g1", "g2", "h", "i", "j", "m", "l", "k", "dp"},
};

KV_PUBLISHED_TYPE(TKRSegmentsType) { Published.Names({"stSeven", "stNine", "stFourteen", "stSixteen"}); }

// ---------------------------------------------------------------------------
// The property objects

KV_CLASS_IMPL(TKRSegment)
KV_PUBLISHED(TKRSegment) {
  Published.Unit("KRSegmentIndicator")
      .Property("Enabled", &TKRSegment::Enabled, &TKRSegment::SetEnabled).Default(true)
      .Property("Gap", &TKRSegment::Gap, &TKRSegment::SetGap)
      .Property("Width", &TKRSegment::Width, &TKRSegment::SetWidth)
      .Property("Color", &TKRSegment::Color, &TKRSegment::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF00FF00))
      .Property("CenterColor", &TKRSegment::CenterColor, &TKRSegment::SetCenterColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFFFFF00))
      .Property("InactiveColor", &TKRSegment::InactiveColor, &TKRSegment::SetInactiveColor)
      .Property("ShowGlow", &TKRSegment::ShowGlow, &TKRSegment::SetShowGlow).Default(true);
}
TKRSegment::TKRSegment(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FGap{this, AControl, ChildChange()},
      FWidth{this, AControl, ChildChange()}, FInactiveColor{this, AControl, ChildChange()} {
  // Both sizes are read in Build against the shorter side of the digit, so segments keep their
  // thickness when only the longer side grows.
  FGap->SetValueDefault(0.01f);
  FWidth->SetValueDefault(0.13f);
}

KV_CLASS_IMPL(TKRSegmentIndents)
KV_PUBLISHED(TKRSegmentIndents) {
  Published.Unit("KRSegmentIndicator")
      .Property("Left", &TKRSegmentIndents::Left, &TKRSegmentIndents::SetLeft)
      .Property("Right", &TKRSegmentIndents::Right, &TKRSegmentIndents::SetRight)
      .Property("Top", &TKRSegmentIndents::Top, &TKRSegmentIndents::SetTop)
      .Property("Bottom", &TKRSegmentIndents::Bottom, &TKRSegmentIndents::SetBottom);
}
TKRSegmentIndents::TKRSegmentIndents(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FLeft{this, AControl, ChildChange()},
      FRight{this, AControl, ChildChange()}, FTop{this, AControl, ChildChange()},
      FBottom{this, AControl, ChildChange()} {
  // Left and Right are read against the width, Top and Bottom against the height. They bound the
  // segments only; the decimal point is placed without them.
  for (TJQElementSize* size : {FLeft.Get(), FRight.Get(), FTop.Get(), FBottom.Get()}) size->SetValueDefault(0.1f);
}

KV_CLASS_IMPL(TKRDecimalPointOffset)
KV_PUBLISHED(TKRDecimalPointOffset) {
  Published.Unit("KRSegmentIndicator")
      .Property("Right", &TKRDecimalPointOffset::Right, &TKRDecimalPointOffset::SetRight)
      .Property("Bottom", &TKRDecimalPointOffset::Bottom, &TKRDecimalPointOffset::SetBottom);
}
TKRDecimalPointOffset::TKRDecimalPointOffset(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                             const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FRight{this, AControl, ChildChange()},
      FBottom{this, AControl, ChildChange()} {
  // Measured from the right and bottom edges of the whole digit, not from the indents, so the
  // point can stand in the margin beside the segments.
  FRight->SetValueDefault(0.04f);
  FBottom->SetValueDefault(0.1f);
}

KV_CLASS_IMPL(TKRDecimalPointSegment)
KV_PUBLISHED(TKRDecimalPointSegment) {
  Published.Unit("KRSegmentIndicator")
      .Property("Offset", &TKRDecimalPointSegment::Offset, &TKRDecimalPointSegment::SetOffset)
      .Property("Size", &TKRDecimalPointSegment::Size, &TKRDecimalPointSegment::SetSize);
}
TKRDecimalPointSegment::TKRDecimalPointSegment(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                               const TProc<>& AOnChange)
    : TJQOptionalInstrumentProperty(AOwnerProperty, AControl, AOnChange), FOffset{this, AControl, ChildChange()},
      FSize{this, AControl, ChildChange()} {
  FSize->SetValueDefault(0.13f);
}

KV_CLASS_IMPL(TKRSegmentSeparator)
KV_PUBLISHED(TKRSegmentSeparator) {
  Published.Unit("KRSegmentIndicator").Property("Width", &TKRSegmentSeparator::Width, &TKRSegmentSeparator::SetWidth);
}
TKRSegmentSeparator::TKRSegmentSeparator(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                         const TProc<>& AOnChange)
    : TJQOptionalInstrumentProperty(AOwnerProperty, AControl, AOnChange), FWidth{this, AControl, ChildChange()} {
  FWidth->SetValueDefault(0.3f);
}

// ---------------------------------------------------------------------------
// The drawing base

KV_CLASS_IMPL(TKRBasicSegmentIndicator)
KV_PUBLISHED(TKRBasicSegmentIndicator) {
  Published.Unit("KRSegmentIndicator")
      .Property("SegmentsType", &TKRBasicSegmentIndicator::SegmentsType, &TKRBasicSegmentIndicator::SetSegmentsType)
      .Default(stSeven)
      .Property("Segments", &TKRBasicSegmentIndicator::Segments, &TKRBasicSegmentIndicator::SetSegments)
      .Property("DecimalPoint", &TKRBasicSegmentIndicator::DecimalPoint, &TKRBasicSegmentIndicator::SetDecimalPoint)
      .Property("Indents", &TKRBasicSegmentIndicator::Indents, &TKRBasicSegmentIndicator::SetIndents);
}

TKRBasicSegmentIndicator::TKRBasicSegmentIndicator(TComponent* AOwner)
    : TKRBasicRotatableControl(AOwner), FShear{this, this}, FSegments{this, this}, FDecimalPoint{this, this},
      FIndents{this, this} {
  // The shear is read against the width and leans the digit to the right: the top edge is shifted,
  // the bottom edge is not.
  FShear->SetValueDefault(0.1f);
  SetColor(0xFF000000);
}

TKRBasicSegmentIndicator::~TKRBasicSegmentIndicator() = default;

// InvalidateRange is virtual and runs inside the setter, while its lock is held. In
// TKRSegmentIndicator it reaches UpdatePins, which for that reason has to let go of the lock
// before it frees pins.
void TKRBasicSegmentIndicator::SetSegmentsType(TKRSegmentsType AValue) {
  FLock->GetAccess()->Setter(FSegmentsType, AValue, [this] { InvalidateRange(); });
}

// The decimal point is not counted, so the result is also the point's bit index.
uint32_t TKRBasicSegmentIndicator::GetCountSegments() const { return KRSegmentsHighIndex[SegmentsType()] + 1; }

// Only marks the shapes as stale; they are computed at the next Init, and DrawDigit draws nothing
// until then. FInitMutex is not recursive, so nothing called from Build or DrawDigit may come back
// here.
void TKRBasicSegmentIndicator::ClearCache() {
  inherited::ClearCache();
  if (ComponentState().Contains(csDestroying)) return;
  std::lock_guard<std::mutex> guard(FInitMutex);
  FBuilt = false;
}

// An index past 15 gives six zero points. Ask only for indexes below GetCountSegments(): Build
// fills just the current type's rows and leaves the later ones as they were.
std::array<TPointF, 6> TKRBasicSegmentIndicator::SegmentPoints(uint32_t AIndex) const {
  std::array<TPointF, 6> result{};
  if (AIndex < 16) std::copy(std::begin(FPoints[AIndex]), std::end(FPoints[AIndex]), result.begin());
  return result;
}

void TKRBasicSegmentIndicator::Init(float AWidth, float AHeight, bool) {
  std::lock_guard<std::mutex> guard(FInitMutex);
  // Drawn at another size than the cached one (an element, a matrix layer): built anew.
  if (FBuilt && FBuiltWidth == AWidth && FBuiltHeight == AHeight) return;
  // FBuilt is set only after Build has returned, so when the first build raises, DrawDigit still
  // finds nothing to draw.
  Build(AWidth, AHeight);
  FBuilt = true;
  FBuiltWidth = AWidth;
  FBuiltHeight = AHeight;
}

// Lays out every segment as a six-point polygon inside the indents. The horizontal bars are plain
// hexagons, the side bars follow the shear, and the diagonals are bands cut off parallel to the
// bars and sides they meet. The shapes are then copied to FPoints and get their gradient and glow
// brushes.
void TKRBasicSegmentIndicator::Build(float AWidth, float AHeight) {
  // The shorter side measures the segments and the point: at least 0, so a
  // digit under a pixel with a negative factor typed gets no huge segments.
  const float W = AWidth - 1, H = AHeight - 1, M = std::max(std::min(W, H), 0.0f);
  const float iL = FIndents->Left()->Get(W), iR = FIndents->Right()->Get(W);
  const float iT = FIndents->Top()->Get(H), iB = FIndents->Bottom()->Get(H);
  // w is the thickness of a segment and h half of it, which is also the length of its pointed
  // tips. The floor of 0.0001 keeps a zero or negative size from collapsing or turning the
  // polygons inside out.
  const float w = std::max(FSegments->Width()->Get(M), 0.0001f), h = w / 2;
  const float g = std::max(FSegments->Gap()->Get(M), 0.0001f);
  // s is how far the top stands to the right of the bottom. The left side runs from iL at the foot
  // to iL + s at the top, the right side from R - s to R, so at mid height both are off by s / 2.
  // With iL = 5, R = 44 and s = 5 the foot spans 5 to 39 and the top 10 to 44.
  const float s = FShear->Get(W);
  const float Hi = H - iT - iB;
  // cx is the middle of the sheared outline at mid height; the middle of the top bar is cx + s / 2
  // and that of the bottom bar cx - s / 2.
  const float cx = iL + (W - iL - iR) / 2, cy = iT + Hi / 2;
  // The centre line of the bottom bar, whose lower edge then lies on the bottom indent.
  const float yd = H - iB - h;
  // The sideways shift of the slant over the height h + g, the distance at which segments stop
  // short of the centre line. With s = 6, w = 6, g = 2 and Hi = 66 it is 10 * 6 / 60 / 2 = 0.5. It
  // is added above the centre and subtracted below it.
  const double k = (2 * g + w) * s / NotZero(Hi - w) / 2;
  // alpha is the angle of the diagonal rising from the bottom left to the top right corner, taken
  // between the centre lines of the bars. NotZero matters here because the sine and tangent are
  // divided by below: a digit exactly as high as one segment would give the angle 0.
  const double alpha = NotZero(std::atan2(double(Hi - w), double(W - iL - iR - w)));
  // The angle of the other diagonal, from top left to bottom right. The shear narrows it at both
  // ends, hence 2 * s; without shear beta equals alpha.
  const double beta = NotZero(std::atan2(double(Hi - w), double(W - iL - iR - w - 2 * s)));
  // The angle of the slanted sides: 90 degrees without shear, smaller as s grows.
  const double gamma = NotZero(std::atan2(double(Hi), double(s)));
  // p and q are where the two edges of a diagonal band of thickness w cross the line h above the
  // centre, to the right and to the left of it. Their sum is the band's horizontal cut, w /
  // sin(alpha): with h = 3 and alpha = 60 degrees, p is 5.20, q is 1.73 and the sum 6.93. r is p
  // for the angle beta.
  const double p = h / std::tan(alpha) + h / std::sin(alpha);
  const double q = h / std::sin(alpha) - h / std::tan(alpha);
  const double r = h / std::tan(beta) + h / std::sin(beta);
  const double t = h * std::cos(gamma - KPi / 2);
  const double D = NotZero(1 - std::tan(alpha) / std::tan(gamma));
  // v and z are the heights at which the diagonal's edge meets the slanted side, v for the alpha
  // diagonals and z for the beta ones. D would be 0 if the diagonal ran parallel to the side, so
  // it too passes NotZero.
  const double v = t * std::tan(alpha) / D + std::sin(alpha) * (h * std::tan(alpha)) + h;
  const double z = 2 * t * std::tan(beta) / (std::tan(beta) / std::tan(gamma) + 1);
  // The sideways shift of the slant over the heights v and z, so that the cut ends of the
  // diagonals stay parallel to the sides. Without shear gamma is 90 degrees and both are
  // practically 0.
  const double dv = v / std::tan(gamma), dz = z / std::tan(gamma);
  const float R = W - iR;
  using P = TPointF;
  auto pt = [](double X, double Y) { return P{float(X), float(Y)}; };
  // The shapes (clockwise on the screen).
  const std::array<P, 6> a{pt(iL + s + h + g, iT + h), pt(iL + s + w + g, iT), pt(R - w - g, iT),
                           pt(R - h - g, iT + h), pt(R - w - g, iT + w), pt(iL + s + w + g, iT + w)};
  // The halves of the top bar part at cx + s / 2, those of the bottom bar at cx - s / 2 and those
  // of the middle bar at cx, so that the split follows the slant. Each half stops g short of it.
  const std::array<P, 6> a1{pt(iL + s + h + g, iT + h), pt(iL + s + w + g, iT), pt(cx + s / 2 - h - g, iT),
                            pt(cx + s / 2 - g, iT + h), pt(cx + s / 2 - h - g, iT + w), pt(iL + s + w + g, iT + w)};
  const std::array<P, 6> a2{pt(cx + s / 2 + g, iT + h), pt(cx + s / 2 + h + g, iT), pt(R - w - g, iT),
                            pt(R - h - g, iT + h), pt(R - w - g, iT + w), pt(cx + s / 2 + h + g, iT + w)};
  const std::array<P, 6> b{pt(R - h, iT + h + g), pt(R, iT + w + g), pt(R - s / 2 + k, cy - h - g),
                           pt(R - s / 2 - h + k, cy - g), pt(R - s / 2 - w + k, cy - h - g), pt(R - w, iT + w + g)};
  const std::array<P, 6> c{pt(R - s / 2 - h - k, cy + g), pt(R - s / 2 - k, cy + h + g), pt(R - s, yd - h - g),
                           pt(R - s - h, yd - g), pt(R - s - w, yd - h - g), pt(R - s / 2 - w - k, cy + h + g)};
  const std::array<P, 6> d{pt(iL + h + g, yd), pt(iL + w + g, yd - h), pt(R - s - w - g, yd - h),
                           pt(R - s - h - g, yd), pt(R - s - w - g, yd + h), pt(iL + w + g, yd + h)};
  const std::array<P, 6> d1{pt(iL + h + g, yd), pt(iL + w + g, yd - h), pt(cx - s / 2 - h - g, yd - h),
                            pt(cx - s / 2 - g, yd), pt(cx - s / 2 - h - g, yd + h), pt(iL + w + g, yd + h)};
  const std::array<P, 6> d2{pt(cx - s / 2 + g, yd), pt(cx - s / 2 + h + g, yd - h), pt(R - s - w - g, yd - h),
                            pt(R - s - h - g, yd), pt(R - s - w - g, yd + h), pt(cx - s / 2 + h + g, yd + h)};
  const std::array<P, 6> e{pt(iL + s / 2 + h - k, cy + g), pt(iL + s / 2 + w - k, cy + h + g), pt(iL + w, yd - h - g),
                           pt(iL + h, yd - g), pt(iL, yd - h - g), pt(iL + s / 2 - k, cy + h + g)};
  const std::array<P, 6> f{pt(iL + s + h, iT + h + g), pt(iL + s + w, iT + w + g), pt(iL + s / 2 + w + k, cy - h - g),
                           pt(iL + s / 2 + h + k, cy - g), pt(iL + s / 2 + k, cy - h - g), pt(iL + s, iT + w + g)};
  // gg, hh and kk are the segments g, h and k; the single letters are already the gap, the half
  // thickness and the shift.
  const std::array<P, 6> gg{pt(iL + s / 2 + h + g, cy), pt(iL + s / 2 + w + g, cy - h), pt(R - s / 2 - w - g, cy - h),
                            pt(R - s / 2 - h - g, cy), pt(R - s / 2 - w - g, cy + h), pt(iL + s / 2 + w + g, cy + h)};
  const std::array<P, 6> g1{pt(iL + s / 2 + h + g, cy), pt(iL + s / 2 + w + g, cy - h), pt(cx - h - g, cy - h),
                            pt(cx - g, cy), pt(cx - h - g, cy + h), pt(iL + s / 2 + w + g, cy + h)};
  const std::array<P, 6> g2{pt(cx + g, cy), pt(cx + h + g, cy - h), pt(R - s / 2 - w - g, cy - h),
                            pt(R - s / 2 - h - g, cy), pt(R - s / 2 - w - g, cy + h), pt(cx + h + g, cy + h)};
  const std::array<P, 6> hh{pt(iL + s + w + g, iT + w + g), pt(iL + s + h + g + r, iT + w + g),
                            pt(cx - h - g + k + dz, cy - g - z), pt(cx - h - g + k, cy - h - g),
                            pt(cx - g - r, cy - h - g), pt(iL + s + w + g - dz, iT + h + g + z)};
  // The flat end has one corner fewer, so its first point is given twice to keep six.
  // KRSegmentArcs skips such repeats. The top bar above is whole here, while the pointed form
  // below reaches up into the notch between a1 and a2.
  const std::array<P, 6> iFlat{pt(cx + s / 2 + h, iT + w + g), pt(cx + s / 2 + h, iT + w + g),
                               pt(cx + h + k, cy - h - g), pt(cx + k, cy - g), pt(cx - h + k, cy - h - g),
                               pt(cx + s / 2 - h, iT + w + g)};
  const std::array<P, 6> iPointed{pt(cx + s / 2, iT + h + g), pt(cx + s / 2 + h, iT + w + g),
                                  pt(cx + h + k, cy - h - g), pt(cx + k, cy - g), pt(cx - h + k, cy - h - g),
                                  pt(cx + s / 2 - h, iT + w + g)};
  const std::array<P, 6> j{pt(R - w - g, iT + w + g), pt(R - w - g - dv, iT + h + g + v), pt(cx + g + p, cy - h - g),
                           pt(cx + h + g + k, cy - h - g), pt(cx + h + g + k + dv, cy - g - v),
                           pt(R - h - g - p, iT + w + g)};
  // With nine segments the middle bar is undivided, so this diagonal ends in a flat cut along it,
  // from cx + p to cx - q, instead of a corner beside a vertical segment.
  const std::array<P, 6> jNine{pt(R - w - g, iT + w + g), pt(R - w - g - dv, iT + h + g + v), pt(cx + p, cy - h - g),
                               pt(cx - q, cy - h - g), pt(cx - q, cy - h - g), pt(R - h - g - p, iT + w + g)};
  const std::array<P, 6> m{pt(R - s - w - g + dz, yd - g - z), pt(R - s - w - g, yd - h - g),
                           pt(R - s - h - g - r, yd - h - g), pt(cx + h + g - k - dz, cy + g + z),
                           pt(cx + h + g - k, cy + h + g), pt(cx + g + r, cy + h + g)};
  const std::array<P, 6> mNine{pt(cx - p, cy + h + g), pt(cx + q, cy + h + g), pt(cx + q, cy + h + g),
                               pt(iL + h + g + p, yd - h - g), pt(iL + w + g, yd - h - g),
                               pt(iL + w + g + dv, yd - g - v)};
  const std::array<P, 6> lFlat{pt(cx - k, cy + g), pt(cx + h - k, cy + h + g), pt(cx - s / 2 + h, yd - h - g),
                               pt(cx - s / 2 + h, yd - h - g), pt(cx - s / 2 - h, yd - h - g),
                               pt(cx - h - k, cy + h + g)};
  const std::array<P, 6> lPointed{pt(cx - k, cy + g), pt(cx + h - k, cy + h + g), pt(cx - s / 2 + h, yd - h - g),
                                  pt(cx - s / 2, yd - g), pt(cx - s / 2 - h, yd - h - g), pt(cx - h - k, cy + h + g)};
  const std::array<P, 6> kk{pt(cx - g - p, cy + h + g), pt(cx - h - g - k, cy + h + g),
                            pt(cx - h - g - k - dv, cy + g + v), pt(iL + h + g + p, yd - h - g),
                            pt(iL + w + g, yd - h - g), pt(iL + w + g + dv, yd - g - v)};
  // Row by type, column by bit, in the order of KRSegmentNames. The unused ends of the rows are
  // null, and only the first n entries may be followed. The shapes are locals, so whatever must
  // outlive Build is copied from them.
  const std::array<P, 6>* shapes[4][16] = {
      {&a, &b, &c, &d, &e, &f, &gg},
      {&a, &b, &c, &d, &e, &f, &gg, &jNine, &mNine},
      {&a, &b, &c, &d, &e, &f, &g1, &g2, &hh, &iFlat, &j, &m, &lFlat, &kk},
      {&a1, &a2, &b, &c, &d1, &d2, &e, &f, &g1, &g2, &hh, &iPointed, &j, &m, &lPointed, &kk},
  };

  const TKRSegmentsType type = FSegmentsType;
  const uint32_t n = KRSegmentsHighIndex[type] + 1;
  const TAlphaColor color = FSegments->Color(), center = FSegments->CenterColor();
  const TAlphaColor glowCenter = ScaleAlpha(color, 0.5);
  const TAlphaColor surround[] = {color}, clear[] = {0x00000000};
  // Positions run from the outline (0) to the centre (1), and a factor is the share of the centre
  // colour there. The glow starts clear at its outline, has 32% of its strength a fifth of the way
  // in, and is full from half way on.
  const float factors[] = {0, 0.32f, 1, 1, 1}, positions[] = {0, 0.2f, 0.5f, 0.7f, 1};
  auto glowBrush = [&](const TCXGraphicsPath& APath) {
    Ref<TCXPathGradientBrush> brush = New<TCXPathGradientBrush>(APath);
    brush->SetSurroundColors(clear);
    brush->SetBlend(factors, positions);
    brush->SetCenterColor(glowCenter);
    return brush;
  };
  // A glow outline too small for the path gradient (a digit of a pixel or
  // two) gives no glow.
  auto glowOrNone = [&](const TCXGraphicsPath& APath) -> Ref<TCXPathGradientBrush> {
    try {
      // Tested before the brush is made, since a runaway recursion is not an exception the catch
      // below could take.
      if (!WithinCairo(APath.GetBounds())) return nullptr;
      return glowBrush(APath);
    } catch (const ECXException&) {
      return nullptr;
    }
  };
  // All 16 slots are emptied, not just the first n, so that a change from sixteen to seven
  // segments keeps no brushes of the former type. DrawDigit reads an empty slot as "no gradient".
  for (uint32_t i = 0; i < 16; ++i) {
    FBrushes[i] = nullptr;
    FHighlightBrushes[i] = nullptr;
    FPaths[i] = nullptr;
  }
  // The points are copied first, since the brush and the outline are both made from FPoints. A
  // brush out of Cairo's range is dropped again before anything is painted with it, and the
  // segment is then filled in the plain colour. The glow's outline is the polygon widened by one
  // full thickness w.
  for (uint32_t i = 0; i < n; ++i) {
    std::copy(shapes[type][i]->begin(), shapes[type][i]->end(), FPoints[i]);
    FBrushes[i] = New<TCXPathGradientBrush>(std::span<const TPointF>(FPoints[i], 6), WrapModeClamp);
    FBrushes[i]->SetCenterColor(center);
    FBrushes[i]->SetSurroundColors(surround);
    if (!WithinCairo(FBrushes[i]->GetRectangle())) FBrushes[i] = nullptr;
    FPaths[i] = ExpandPath(std::span<const TPointF>(FPoints[i], 6), w);
    FHighlightBrushes[i] = glowOrNone(*FPaths[i]);
  }
  // The decimal point.
  const float dp = std::max(FDecimalPoint->Size()->Get(M), 0.0001f);
  // Placed from the right and bottom edges: with W = 49, dp = 6 and an offset of 2 the left edge
  // is at 41.
  FDotRect = {W - dp - FDecimalPoint->Offset()->Right()->Get(W), H - dp - FDecimalPoint->Offset()->Bottom()->Get(H),
              dp, dp};
  // The halo has the same centre as the point and reaches 0.8 of its size beyond each side, 0.8 +
  // 1 + 0.8 = 2.6 across. A point of size 5 at x = 40 gets a halo from 36 to 49.
  FDotHighlightRect = {FDotRect.X - 0.8f * dp, FDotRect.Y - 0.8f * dp, 2.6f * dp, 2.6f * dp};
  CXGraphicsPath dot = New<TCXGraphicsPath>();
  dot->AddEllipse(FDotRect.X, FDotRect.Y, FDotRect.Width, FDotRect.Height);
  // A point too small for the path gradient (a digit of a pixel or two) is not drawn lit.
  try {
    // A null FDPBrush has two causes, a point too small or one beyond Cairo's range. DrawDigit
    // tells them apart by testing FDotRect again.
    FDPBrush = New<TCXPathGradientBrush>(*dot);
    FDPBrush->SetCenterColor(center);
    FDPBrush->SetSurroundColors(surround);
    if (!WithinCairo(FDotRect)) FDPBrush = nullptr;
  } catch (const ECXException&) {
    FDPBrush = nullptr;
  }
  CXGraphicsPath halo = New<TCXGraphicsPath>();
  halo->AddEllipse(FDotHighlightRect.X, FDotHighlightRect.Y, FDotHighlightRect.Width, FDotHighlightRect.Height);
  FDPHighlightBrush = glowOrNone(*halo);
}

// Gives the corner arcs of the polygon widened by some radius: one arc about each distinct corner,
// from the outward normal of the edge coming in to that of the edge going out. The straight edges
// come from joining the arcs. No points give no arcs, and a single point gives one arc of sweep 0.
std::vector<TKRSegmentArc> KRSegmentArcs(std::span<const TPointF> APoints) {
  std::vector<TKRSegmentArc> arcs;
  const size_t n = APoints.size();
  if (n == 0) return arcs;
  auto differs = [](TPointF A, TPointF B) { return A.X != B.X || A.Y != B.Y; };
  auto arc = [](TPointF APrev, TPointF AAt, TPointF ANext) {
    // On a screen with y downwards, the direction less 90 degrees is the outward normal of a
    // clockwise edge. Going right and then down gives in = -90, out = 0 and a quarter turn of 90.
    const float in = float(Degrees(std::atan2(double(AAt.Y - APrev.Y), double(AAt.X - APrev.X))) - 90);
    const float out = float(Degrees(std::atan2(double(ANext.Y - AAt.Y), double(ANext.X - AAt.X))) - 90);
    // atan2 jumps from 180 to -180, so the outgoing angle can be the smaller number. Going left
    // and then up gives in = 90 and out = -180, and the sweep is 360 - 270 = 90.
    const float sweep = in <= out ? out - in : 360 - (in - out);
    return TKRSegmentArc{AAt, in, sweep};
  };
  TPointF prev = APoints[n - 1];
  for (size_t i = 0; i + 1 < n; ++i) {
    // A repeated point has no direction to one of its neighbours, and atan2(0, 0) would pass for
    // "to the right". It is skipped and prev is left alone, so of two equal points the later one
    // gets the arc, measured from the last different point.
    if (!differs(APoints[i], prev) || !differs(APoints[i], APoints[i + 1])) continue;
    arcs.push_back(arc(prev, APoints[i], APoints[i + 1]));
    prev = APoints[i];
  }
  // The last point gets its arc without that test, so a shape must not repeat its last point; the
  // repeats in Build lie before it.
  arcs.push_back(arc(prev, APoints[n - 1], APoints[0]));
  return arcs;
}

CXGraphicsPath TKRBasicSegmentIndicator::ExpandPath(std::span<const TPointF> APoints, float ARadius) {
  CXGraphicsPath path = New<TCXGraphicsPath>(FillModeAlternate);
  path->StartFigure();
  // A negative radius would give the arcs negative sizes.
  if (ARadius < 0) ARadius = 0.001f;
  for (const TKRSegmentArc& a : KRSegmentArcs(APoints))
    path->AddArc(a.Center.X - ARadius, a.Center.Y - ARadius, 2 * ARadius, 2 * ARadius, a.StartAngle, a.Sweep);
  path->CloseFigure();
  return path;
}

// Paints in layers: unlit shapes, then the glows of the lit segments, then the lit segments, and
// the point last. All glows come before any lit segment because they spill over the neighbours and
// would otherwise tint those already painted. Bits cleared in AVisibility are not drawn at all,
// not even unlit.
void TKRBasicSegmentIndicator::DrawDigit(const CXGraphics& AGraphics, uint32_t AValue, uint32_t AVisibility) {
  std::lock_guard<std::mutex> guard(FInitMutex);
  if (!FBuilt) return;
  const uint32_t n = KRSegmentsHighIndex[FSegmentsType] + 1;
  // With the automatic colour, the unlit segments follow Color as a dimmed form of it; a colour
  // set explicitly is used as it is.
  const TAlphaColor unlitColor = FSegments->InactiveColor()->AutoColor() ? KVDimColor(FSegments->Color(), 0.22)
                                                                         : FSegments->InactiveColor()->Color();
  const CXBrush unlit(New<TCXSolidBrush>(unlitColor));
  // Disabled segments, the point included, are all drawn unlit; hidden ones stay hidden.
  if (!FSegments->Enabled()) AValue = 0;
  auto bit = [](uint32_t AMask, uint32_t AIndex) { return (AMask >> AIndex) & 1; };
  for (uint32_t i = 0; i < n; ++i)
    if (bit(AVisibility, i) && !bit(AValue, i)) AGraphics->FillPolygon(*unlit, std::span<const TPointF>(FPoints[i], 6));
  // The point needs both its own Visible and bit n of the mask, which is bit 7 with seven segments
  // and bit 16 with sixteen.
  const bool dot = FDecimalPoint->Visible() && bit(AVisibility, n);
  if (dot && !bit(AValue, n)) AGraphics->FillEllipse(*unlit, FDotRect.X, FDotRect.Y, FDotRect.Width, FDotRect.Height);
  const bool glow = FSegments->ShowGlow();
  if (glow)
    for (uint32_t i = 0; i < n; ++i)
      if (bit(AVisibility, i) && bit(AValue, i) && FHighlightBrushes[i])
        AGraphics->FillPath(*FHighlightBrushes[i], *FPaths[i]);
  // A lit shape beyond Cairo's coordinates has no gradient: filled in Color.
  const CXBrush plain(New<TCXSolidBrush>(FSegments->Color()));
  for (uint32_t i = 0; i < n; ++i)
    if (bit(AVisibility, i) && bit(AValue, i))
      AGraphics->FillPolygon(FBrushes[i] ? *FBrushes[i] : *plain, std::span<const TPointF>(FPoints[i], 6));
  if (dot && bit(AValue, n)) {
    if (glow && FDPHighlightBrush)
      AGraphics->FillEllipse(*FDPHighlightBrush, FDotHighlightRect.X, FDotHighlightRect.Y, FDotHighlightRect.Width,
                             FDotHighlightRect.Height);
    // Without a brush the point is filled plainly only when it lies beyond Cairo's range; one too
    // small for a gradient stays undrawn.
    if (FDPBrush) AGraphics->FillEllipse(*FDPBrush, FDotRect.X, FDotRect.Y, FDotRect.Width, FDotRect.Height);
    else if (!WithinCairo(FDotRect))
      AGraphics->FillEllipse(*plain, FDotRect.X, FDotRect.Y, FDotRect.Width, FDotRect.Height);
  }
}

// ---------------------------------------------------------------------------
// Custom symbols

KV_CLASS_IMPL(TKRCustomizableSegmentIndicator)
KV_PUBLISHED(TKRCustomizableSegmentIndicator) {
  Published.Unit("KRSegmentIndicator")
      .Property("OnCustomSymbol", &TKRCustomizableSegmentIndicator::OnCustomSymbol,
                &TKRCustomizableSegmentIndicator::SetOnCustomSymbol)
      .Default(nullptr);
}

void TKRCustomizableSegmentIndicator::CheckCustomSymbol(uint32_t ACol, uint32_t ARow, char16_t ASymbol,
                                                        uint32_t& ASegments, uint32_t& AVisibility) {
  // Set before the handler is looked up, so without a handler everything is visible and ASegments
  // keeps the caller's value.
  AVisibility = 0xFFFFFF;
  const TKRCustomSegmentSymbol handler = OnCustomSymbol();
  if (!handler) return;
  // Freed also when the handler raises.
  std::unique_ptr<TKRCustomSegments, void (*)(TKRCustomSegments*)> set(
      TKRCustomSegments::Create(ASegments, 0xFFFFFFu, GetCountSegments()), [](TKRCustomSegments* S) { S->Free(); });
  // The set is freed on return, so a handler must not keep it or its segments. The masks are
  // copied back only after the handler returns; if it raises, ASegments is unchanged.
  handler(this, ACol, ARow, ASymbol, set.get());
  ASegments = set->Values();
  AVisibility = set->Visibility();
}

// A segment holds no state of its own: it reads and writes bit FIndex of its owner's two masks, so
// it is of use only while the owner lives. Setting index 3 changes only the bit with the value 8.
KV_CLASS_IMPL(TKRCustomSegment)
bool TKRCustomSegment::Value() const { return (FOwner->FValues >> FIndex) & 1; }
void TKRCustomSegment::SetValue(bool AValue) {
  if (AValue) FOwner->FValues |= 1u << FIndex;
  else FOwner->FValues &= ~(1u << FIndex);
}
bool TKRCustomSegment::Visible() const { return (FOwner->FVisibility >> FIndex) & 1; }
void TKRCustomSegment::SetVisible(bool AValue) {
  if (AValue) FOwner->FVisibility |= 1u << FIndex;
  else FOwner->FVisibility &= ~(1u << FIndex);
}

KV_CLASS_IMPL(TKRCustomSegments)
TKRCustomSegments::TKRCustomSegments(uint32_t AValues, uint32_t AVisibility, uint32_t ACount)
    : FCount(ACount), FValues(AValues), FVisibility(AVisibility), FSegmentList(ACount) {
  // The point takes the index after the last segment, the same bit at which DrawDigit looks for
  // it.
  FDecimalPoint = Ref<TKRCustomSegment>(TKRCustomSegment::Create(this, ACount));
}

TKRCustomSegment* TKRCustomSegments::Segment(uint32_t AIndex) {
  // The decimal point has the index FCount and is therefore refused here; it is reached through
  // its own field.
  if (AIndex >= FCount) throw ERangeError(Format("Index out of range = %u", {AIndex}));
  // Made at the first request, so a handler that touches few segments creates few objects. Later
  // requests get the same one.
  if (!FSegmentList[AIndex]) FSegmentList[AIndex] = Ref<IKRCustomSegment>(TKRCustomSegment::Create(this, AIndex));
  return static_cast<TKRCustomSegment*>(FSegmentList[AIndex].Get());
}

// Sets the segments only. With seven of them, 0xFF lights bits 0 to 6 and leaves the decimal
// point, bit 7, and the visibility as they were.
void TKRCustomSegments::FromCardinal(uint32_t AValue) {
  for (uint32_t i = 0; i < FCount; ++i) Segment(i)->SetValue((AValue >> i) & 1);
}

// ---------------------------------------------------------------------------
// The component

KV_CLASS_IMPL(TKRSegmentValue)
KV_PUBLISHED(TKRSegmentValue) { Published.Unit("KRSegmentIndicator"); }
TKRSegmentValue::TKRSegmentValue(TPersistent* AOwnerProperty, TKRSegmentIndicator* AOwner)
    : TJQBasicControlProperty(AOwnerProperty, AOwner), FOwner(AOwner) {}

// One more than the segments, for the decimal point: 8, 10, 15 or 17.
uint32_t TKRSegmentValue::Count() const { return FOwner->GetCountSegments() + 1; }
// Past the mask's 32 bits: off (as setting one there changes nothing).
bool TKRSegmentValue::Value(uint32_t AIndex) const { return AIndex < 32 && ((FOwner->IntValue() >> AIndex) & 1); }
// The bit is changed by an atomic operation, so pins delivering on different threads do not
// overwrite each other's bits, as a read followed by a write could.
void TKRSegmentValue::SetValue(uint32_t AIndex, bool AValue) {
  if (AIndex >= 32) return;
  // From here on the mask is a live value, which a later change of type has to remap.
  FOwner->FMaskAsStored = false;
  const uint32_t bitMask = 1u << AIndex;
  if (AValue) FOwner->FIntValue.fetch_or(bitMask);
  else FOwner->FIntValue.fetch_and(~bitMask);
  FOwner->Invalidate();
}
String TKRSegmentValue::Name(uint32_t AIndex) const {
  return AIndex < 17 ? String(KRSegmentNames[FOwner->SegmentsType()][AIndex]) : String();
}
void TKRSegmentValue::Assign(TPersistent* ASource) {
  if (auto* source = dynamic_cast<TKRSegmentValue*>(ASource)) {
    // The whole mask is copied by bit position, not by segment name. Between different types the
    // same bit can mean another segment: bit 1 is "a2" with sixteen segments and "b" with seven.
    FOwner->SetIntValue(source->FOwner->IntValue());
    return;
  }
  inherited::Assign(ASource);
}
void TKRSegmentValue::DefineProperties(TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
  // The mask is stored only when it is not zero and at least one pin is unconnected. With all pins
  // connected the values arrive over the wires.
  bool unconnected = false;
  if (TRZPinList* pins = FOwner->InputPins())
    for (const Ref<TRZBasicPin>& pin : pins->GetPins())
      if (!pin->IsConnected()) unconnected = true;
  // The mask is written as the stream's 32-bit integer (a mask from bit 31 on
  // is negative); read back also as the unsigned value earlier files held.
  AFiler->DefineProperty(
      "_IntegerValue",
      [this](TReader* R) {
        const int64_t value = R->ReadInt64();
        // Accepts both the signed and the unsigned form of 32 bits: -1 and 4294967295 both become
        // 0xFFFFFFFF.
        if (value < INT32_MIN || value > int64_t(UINT32_MAX))
          throw EReadError(Format("Integer out of range at offset %d", {R->Offset()}));
        FOwner->SetIntValue(uint32_t(value));
        // Must follow SetIntValue, which clears the flag.
        FOwner->FMaskAsStored = true;
      },
      [this](TWriter* W) { W->WriteInteger(int32_t(FOwner->IntValue())); }, FOwner->IntValue() != 0 && unconnected);
}

KV_CLASS_IMPL(TKRSegmentIndicator)
KV_PUBLISHED(TKRSegmentIndicator) {
  Published.Unit("KRSegmentIndicator")
      .Attr<CategoryAttribute>(TGaugeryDisplaysToolbarCategory::ClassInfo())
      .Property("InputPins", &TKRSegmentIndicator::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Attr<RZPinListPrimaryPinTypeAttribute>(TRZBoolSinkPin::ClassInfo())
      .Property("Value", &TKRSegmentIndicator::Value, &TKRSegmentIndicator::SetValue)
      .Property("Elements", &TKRSegmentIndicator::Elements, &TKRSegmentIndicator::SetElements);
}

TKRSegmentIndicator::TKRSegmentIndicator(TComponent* AOwner)
    : TKRBasicSegmentIndicator(AOwner), FValue(this, this),
      FElements(TKVComponentElements::Create(this, FLock, [this] { Invalidate(); }, [this] { UpdateEmbeddedValues(); })) {
  // The pins share the component's lock. Until this line FInputPins is null, and InvalidateRange
  // leaves the pins alone.
  FInputPins = Ref<TRZPinList>(TRZPinList::Create(this, Ref<IBasicLock>(FLock.Get()), TRZPinCategories{pcSink}));
  FInputPins->SetListName("InputPins");
  SetBounds(Left(), Top(), 50, 80);
  // Makes the pins of the initial type through UpdatePins, which needs the list created above.
  InvalidateRange();
}

TKRSegmentIndicator::~TKRSegmentIndicator() { FreeObject(FElements); }

void TKRSegmentIndicator::SetIntValue(uint32_t AValue) {
  FMaskAsStored = false;
  // The exchange returns the former mask in the same step, so a repaint is asked for only when the
  // value really changed.
  if (FIntValue.exchange(AValue) != AValue) Invalidate();
}

void TKRSegmentIndicator::Loaded() {
  inherited::Loaded();
  // After loading, a change of type is an edit again and moves the bits, even if no type change
  // used up the flag while reading.
  FMaskAsStored = false;
}

// Fits the pin list to the segment type, keeping the wires of the segments both types have and of
// the decimal point. The order matters: the mask is remapped while the list still has its former
// length, pins are then removed or added before the last one, and the names are given once the
// positions are final.
void TKRSegmentIndicator::UpdatePins() {
  const int32_t count = int32_t(GetCountSegments() + 1);
  // Bit i is pin i's: the segments before the decimal point keep their pins
  // and bits, the point's bit moves with its pin, and the bits of pins that
  // go or come are cleared (a new pin has had no value). A mask just read
  // was stored for the type read with it, which may come after it.
  if (const int32_t before = FInputPins->GetCount(); before > 0 && before != count && !FMaskAsStored.exchange(false)) {
    // From seven to fourteen segments (8 pins to 15) kept is 0x7F and the point moves from bit 7
    // to bit 14, so 0xFF becomes 0x407F. The way back gives 0xFF again and drops bits 7 to 13.
    const uint32_t kept = (1u << (std::min(before, count) - 1)) - 1;
    uint32_t mask = FIntValue.load();
    // A pin may deliver on another thread meanwhile. The exchange then fails, reloads mask and
    // computes the result anew, so that delivery is not lost.
    while (!FIntValue.compare_exchange_weak(mask, (mask & kept) | (((mask >> (before - 1)) & 1) << (count - 1)))) {
    }
  }
  std::vector<Ref<TRZBasicPin>> gone;
  while (FInputPins->GetCount() > count) {
    // The last but one, because the last pin is the decimal point and must survive. From 15 pins
    // to 8 this removes indexes 13 down to 7, and the point slides from 14 to 7. The reference in
    // gone keeps each pin alive past its removal.
    const int32_t index = FInputPins->GetCount() - 2;
    gone.emplace_back(FInputPins->GetPin(index));
    FInputPins->Delete(index);
  }
  if (!gone.empty()) {
    // A pin waits for the deliveries to it to end as it goes, and one may
    // wait for this lock (which a setter holds here): the pins go outside it.
    Ref<ILockSection> released = FLock->UnlockAll();
    gone.clear();
  }
  while (FInputPins->GetCount() < count) {
    Ref<TRZBoolSinkPin> pin = TRZBoolSinkPin::Create(
        this, Ref<IBasicLock>(FLock.Get()), [this](TRZBasicPin* APin, const bool& AValue, bool) {
          // The index is looked up at each delivery since pins shift when the type changes. A pin
          // already taken off the list is not found, and its value is dropped.
          const int32_t index = FInputPins->IndexOf(APin);
          if (index >= 0) FValue->SetValue(uint32_t(index), AValue);
        });
    // New pins go in before the last one, which stays the decimal point. In an empty list the
    // first pin is put at 0 and becomes the point, as all later ones are inserted before it.
    FInputPins->Insert(std::max(0, FInputPins->GetCount() - 1), pin.Get());
  }
  // All pins are renamed, not just the new ones, since the same position can have another name:
  // index 6 is "g" with seven segments and "g1" with fourteen.
  for (int32_t i = 0; i < FInputPins->GetCount(); ++i) FInputPins->Rename(i, FValue->Name(uint32_t(i)));
}

void TKRSegmentIndicator::InvalidateRange() {
  inherited::InvalidateRange();
  // This can be called while the object is still being built or already being destroyed, when
  // there are no pins to fit.
  if (ComponentState().Contains(csDestroying) || !FInputPins || !FValue.Get()) return;
  UpdatePins();
  KRInvalidateElementSizes(FElements);
}

void TKRSegmentIndicator::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  KRInvalidateElementSizes(FElements);
}

void TKRSegmentIndicator::SetListOwner(TComponent* AOwner) {
  // Leaving its owner cuts the component's wires first, while the pins and their list are still
  // whole.
  if (!AOwner) FInputPins->DisconnectAll();
  inherited::SetListOwner(AOwner);
}

void TKRSegmentIndicator::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  // The embedded elements are reported as children too, after the inherited ones.
  FElements->GetChildren(AProc, ARoot);
}

void TKRSegmentIndicator::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

void TKRSegmentIndicator::BeforeDestruction() {
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

// Paints the background, then the embedded elements, then the digit on top, all under the read
// lock so that properties do not change half way. The smoothing, pixel offset and compositing
// modes are put back at the end, as the graphics belongs to the caller.
void TKRSegmentIndicator::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                                  float AHeight, float AHostWidth, float AHostHeight, bool AInPlace,
                                  bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  Ref<ILockSection> section = FLock->ReadLock();
  // Without the lock nothing is drawn beyond what the inherited method did.
  if (!section) return;
  const TCXSmoothingMode smoothing = AGraphics->GetSmoothingMode();
  const TCXPixelOffsetMode pixelOffset = AGraphics->GetPixelOffsetMode();
  const TCXCompositingQuality compositing = AGraphics->GetCompositingQuality();
  TCXMatrix matrix;
  KVCalcTransformParams(Rotation(), AWidth, AHeight, matrix);
  AGraphics->MultiplyTransform(matrix, MatrixOrderPrepend);
  // Must precede DrawDigit and get the same size as the background. A size other than the cached
  // one rebuilds all the shapes.
  Init(AWidth, AHeight, AContoursOnly);
  AGraphics->FillRectangle(*CXBrush(New<TCXSolidBrush>(Color())), 0, 0, AWidth, AHeight);
  if (AntiAlias()) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
  KRDrawElements(AGraphics, FElements, AntiAlias(), AContoursOnly, AWidth, AHeight, AXCoef, AYCoef);
  // Set again because the elements have drawn on the same graphics and may have left another mode.
  if (AntiAlias()) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
  // The mask is read once, so the whole digit shows one state even while pins deliver. The 24
  // visibility bits cover the 17 that the largest type uses.
  DrawDigit(AGraphics, FIntValue.load(), 0xFFFFFF);
  AGraphics->SetSmoothingMode(smoothing);
  AGraphics->SetPixelOffsetMode(pixelOffset);
  AGraphics->SetCompositingQuality(compositing);
}

KV_CLASS_IMPL(TKRSegmentIndicatorLayer)
KV_PUBLISHED(TKRSegmentIndicatorLayer) { Published.Unit("KRSegmentIndicator"); }

KV_CLASS_IMPL(TKRExternalSegmentIndicatorElement)
KV_PUBLISHED(TKRExternalSegmentIndicatorElement) {
  Published.Unit("KRSegmentIndicator")
      KR_PUBLISH_PLACEMENT(TKRExternalSegmentIndicatorElement);
}
TKRExternalSegmentIndicatorElement::TKRExternalSegmentIndicatorElement(TComponent* AOwner, float AWidth,
                                                                       float AHeight, float AY)
    : TKRSegmentIndicator(AOwner), FPlacement(this, AWidth, AHeight, 0, AY) {}
void TKRExternalSegmentIndicatorElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                              float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                              float AYCoef) {
  // A hidden element is skipped here, unlike in the matrix layer's Render.
  if (!Visible()) return;
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float w, float h) {
                  // w and h are the element's own size and go to Init, while the host's size is
                  // passed along unchanged.
                  IntDraw(AGraphics, AXCoef, AYCoef, w, h, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}

KV_CLASS_IMPL(TKRExternalSegmentIndicatorMatrixLayer)
KV_PUBLISHED(TKRExternalSegmentIndicatorMatrixLayer) { Published.Unit("KRSegmentIndicator"); }
void TKRExternalSegmentIndicatorMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  // Rendered also when not Visible.
  // Saturated: a huge size or place stored for the layer gives the nearer end of the range, not a number 0.
  const int32_t x = KRRoundInt(Position()->X() * float(ABufferWidth));
  const int32_t y = KRRoundInt(Position()->Y() * float(ABufferHeight));
  // Each side is scaled by its own side of the buffer: a Size of 0.5 by 0.5 in a 64 by 32 buffer
  // gives 32 by 16 pixels.
  const int32_t w = KRMatrixPixels(Size()->Width() * float(ABufferWidth));
  const int32_t h = KRMatrixPixels(Size()->Height() * float(ABufferHeight));
  IntRender(x, y, w, h, ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TKRExternalSegmentIndicatorMatrixElement)
KV_PUBLISHED(TKRExternalSegmentIndicatorMatrixElement) { Published.Unit("KRSegmentIndicator"); }

// ---------------------------------------------------------------------------

KV_REGISTER_PKG(KRSegmentIndicator::RegisterPkg)
void KRSegmentIndicator::RegisterPkg() {
  // The five forms share the same drawing code and are registered together: the component, its
  // layer, the element, the matrix layer and the matrix element, in the order of the parameters.
  KRRegisterDisplay(TKRSegmentIndicator::ClassInfo(), TKRSegmentIndicatorLayer::ClassInfo(),
                    TKRExternalSegmentIndicatorElement::ClassInfo(), TKRExternalSegmentIndicatorMatrixLayer::ClassInfo(),
                    TKRExternalSegmentIndicatorMatrixElement::ClassInfo());
}

} // namespace Korvane
