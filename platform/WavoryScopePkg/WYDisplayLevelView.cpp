#include "WYDisplayLevelView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "WYScaleTicks.h"

namespace Korvane {

KV_PUBLISHED_TYPE(TWYDisplayScaleMode) { Published.Names({"smLinear", "smLogarithmic", "smLogarithmicDecades"}); }

double TWYLevelScale::Level(double AValue) const {
  if (!Logarithmic) return AValue;
  return AValue > 0 ? std::log10(AValue) : -308.0;
}

double TWYLevelScale::Offset(double AValue) const {
  const double level = Level(AValue);
  if (std::isnan(level) || Empty) return 0;
  // Never past the range's low end (in a reversed range, the larger number).
  const double above = High < Low ? std::min(level, Low) : std::max(level, Low);
  return Halved() ? above / 2 - Low / 2 : above - Low;
}

bool TWYLevelScale::Halved() const noexcept {
  return std::isfinite(Low) && std::isfinite(High) && std::isinf(High - Low);
}

double TWYLevelScale::Range() const noexcept { return Halved() ? High / 2 - Low / 2 : High - Low; }

TWYLevelScale WYLevelScale(TWYDisplayScaleMode AMode, double AMin, double AMax) {
  TWYLevelScale scale;
  scale.Logarithmic = AMode != smLinear;
  if (!scale.Logarithmic) {
    scale.Low = AMin, scale.High = AMax;
    return scale;
  }
  if (!(AMax > 0)) {
    scale.Low = scale.High = 0;  // nothing above zero to show
    scale.Empty = true;
    return scale;
  }
  scale.High = std::log10(AMax);
  scale.Low = AMin > 0 ? std::min(std::log10(AMin), scale.High) : scale.High - 6;
  if (AMode == smLogarithmicDecades) {
    // A level a rounding error off a whole decade stays on it.
    constexpr double slack = 1e-9;
    scale.High = std::ceil(scale.High - slack);
    scale.Low = std::min(std::floor(scale.Low + slack), scale.High - 1);
  }
  return scale;
}

KV_CLASS_IMPL(TWYDisplayLevelAxis)
KV_PUBLISHED(TWYDisplayLevelAxis) {
  Published.Unit("WYDisplayLevelView")
      .Property("Visible", &TWYDisplayLevelAxis::Visible, &TWYDisplayLevelAxis::SetVisible)
      .Default(true)
      .Property("ScaleMode", &TWYDisplayLevelAxis::ScaleMode, &TWYDisplayLevelAxis::SetScaleMode)
      .Default(smLinear)
      .Property("AutoRange", &TWYDisplayLevelAxis::AutoRange, &TWYDisplayLevelAxis::SetAutoRange)
      .Default(true)
      .Property("Min", &TWYDisplayLevelAxis::Min, &TWYDisplayLevelAxis::SetMin)
      .Default(0.0)
      .Property("Max", &TWYDisplayLevelAxis::Max, &TWYDisplayLevelAxis::SetMax)
      .Default(1000.0);
}

KV_CLASS_IMPL(TWYBasicLevelDisplayLabel)
KV_PUBLISHED(TWYBasicLevelDisplayLabel) { Published.Unit("WYDisplayLevelView"); }

KV_CLASS_IMPL(TWYAxisDisplayLevelView)
KV_PUBLISHED(TWYAxisDisplayLevelView) {
  Published.Unit("WYDisplayLevelView")
      .Property("LevelAxis", &TWYAxisDisplayLevelView::LevelAxis, &TWYAxisDisplayLevelView::SetLevelAxis)
      .Property("GrayMode", &TWYAxisDisplayLevelView::GrayMode, &TWYAxisDisplayLevelView::SetGrayMode)
      .Default(false)
      .Property("Colors", &TWYAxisDisplayLevelView::Colors, &TWYAxisDisplayLevelView::SetColors);
}

TWYAxisDisplayLevelView::TWYAxisDisplayLevelView(TPersistent* AEngine, const Ref<IChangeNotifyLock>& ALock,
                                                 const TProc<>& AOnChange, const TLevelFunc& AMinLevel,
                                                 const TLevelFunc& AMaxLevel)
    : TLockPersistent(AEngine, ALock, AOnChange),
      FEngine(AEngine),
      FMinLevel(AMinLevel),
      FMaxLevel(AMaxLevel),
      FLevelAxis{this, FLock, [this] { InvalidateDraw(); }},
      FColors{this, FLock, [this] {
                RefreshCache();
                InvalidateDraw();
              }} {}

double TWYAxisDisplayLevelView::Ratio(double AValue, double AMaxValue) {
  if (!std::isfinite(AMaxValue) || std::isnan(AValue)) return 0;
  // A range of no width: a value above its level is past its top.
  if (AMaxValue == 0) return AValue > 0 ? 1 : 0;
  // A reversed range (its maximum below its minimum) gives both negative.
  return std::clamp(AValue / AMaxValue, 0.0, 1.0);
}

TColor TWYAxisDisplayLevelView::GrayValueToColor(double AValue, double AMaxValue) const {
  const auto level = static_cast<uint32_t>(Round(255 * Ratio(AValue, AMaxValue)));
  return static_cast<TColor>(level | level << 8 | level << 16);
}

TColor TWYAxisDisplayLevelView::CalcFromColors(float AValue, double AMaxValue) const {
  const size_t count = FColorCache.size();
  if (count == 0) return 0;
  if (count == 1) return static_cast<TColor>(WYSwapRedBlue(FColorCache[0]) & 0xFFFFFF);
  const double position = Ratio(AValue, AMaxValue) * double(count - 1);
  const size_t low = std::min(static_cast<size_t>(position), count - 2);
  const double fraction = position - double(low);
  const TAlphaColor a = FColorCache[low], b = FColorCache[low + 1];
  uint32_t result = 0;
  // Red, green and blue of the 0xAARRGGBB entries into a platform colour (red low).
  for (int shift : {16, 8, 0}) {
    const double from = (a >> shift) & 0xFF, to = (b >> shift) & 0xFF;
    const auto byte = static_cast<uint32_t>(Round(from + (to - from) * fraction));
    result |= byte << (16 - shift);
  }
  return static_cast<TColor>(result);
}

TColor TWYAxisDisplayLevelView::ListColor(double AValue, double AMaxValue) const {
  // A value and a range a single holds go as they are. Past a single
  // (3.4e38), or in a range finer than its normal step (1.2e-38), the value
  // went to infinity or to nothing and painted an end of the list: its place
  // in the range is taken first.
  const double top = std::abs(AMaxValue);
  if (top >= FLT_MIN && top <= FLT_MAX && std::abs(AValue) <= FLT_MAX)
    return CalcFromColors(static_cast<float>(AValue), AMaxValue);
  return CalcFromColors(static_cast<float>(Ratio(AValue, AMaxValue)), 1.0);
}

TColor TWYAxisDisplayLevelView::ValueToColor(double AMaxValue, double AValue) {
  return static_cast<TColor>(WYSwapRedBlue(ValueToColorGBR(AValue, AMaxValue)));
}

uint32_t TWYAxisDisplayLevelView::ValueToColorGBR(double AValue, double AMaxValue) {
  if (GrayMode()) return WYSwapRedBlue(static_cast<uint32_t>(GrayValueToColor(AValue, AMaxValue)));
  if (FColorCache.size() > 1) return WYSwapRedBlue(static_cast<uint32_t>(ListColor(AValue, AMaxValue)));
  return WYSwapRedBlue(static_cast<uint32_t>(CalculateDefault(AValue, AMaxValue)));
}

void TWYAxisDisplayLevelView::RefreshCache() {
  Ref<ILockSection> section = FLock->ReadLock();
  std::vector<TAlphaColor> cache;
  for (int32_t i = 0; i < FColors->Count(); ++i) cache.push_back(FColors->GetNoLockItem(i)->Color());
  FColorCache = std::move(cache);
}

void TWYAxisDisplayLevelView::InvalidateDraw() { NotifyProp(); }

void TWYAxisDisplayLevelView::MainViewScrolled(bool AFull) {
  ++FScrollCount;
  if (AFull) InvalidateDraw();
}

String TWYAxisDisplayLevelView::GetTickText(double AValue) const {
  // A logarithmic range spans magnitudes: each value keeps three digits of its own.
  if (LevelAxis()->Logarithmic()) return WYGetScaleTickText(AValue, 0, AValue, false, 3, false);
  return WYGetScaleTickText(AValue, CurrentMinLevel(), CurrentMaxLevel(), false, 3, false);
}

} // namespace Korvane
