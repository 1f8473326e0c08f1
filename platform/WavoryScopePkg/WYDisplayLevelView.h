// The level view of a waterfall channel: how a sample value becomes a colour,
// the level axis beside the picture and the label naming it.
//
// TWYDisplayLevelAxis: Visible, ScaleMode (linear, logarithmic, logarithmic
// decades), AutoRange (the range follows the rows) and the fixed Min and Max
// used while AutoRange is off or no row is there.
//
// TWYAxisDisplayLevelView maps a value within a level range of width
// AMaxValue (value and width both measured from the range's minimum; with a
// logarithmic scale the caller passes logarithms) to a colour:
//   GrayMode              GrayValueToColor: the grey of brightness r;
//   more than one colour  CalcFromColors: the colour list spread evenly over
//                         the range, interpolated per byte;
//   otherwise             CalculateDefault (a derived view's own colour).
// r = AValue / AMaxValue is held within 0..1, so a value outside the range
// shows as the range's nearest end, never as a wrapped byte; the colour list
// (ListColor) reads a value or range a single does not hold at r, so a value
// of any magnitude paints where it lies in its range. A linear range
// whose Max is below its Min is reversed: Min still paints dark and Max
// bright (both measures are then negative); a logarithmic one takes its low
// end no higher than its top. A range of no width (Min = Max) paints
// the values above its level bright and the others dark. Colours: ValueToColor answers a platform colour (red in the
// low byte); ValueToColorGBR the pixel order of the picture (blue in the low
// byte), with the engine default exchanging the two.
//
// Scale modes (TWYLevelScale, made by WYLevelScale from the mode and the
// current range): linear maps the values as they are; logarithmic maps log10
// of them, a range whose minimum is zero or below covering the six decades
// under its top; logarithmic decades widens the logarithmic range outwards to
// whole decades (0.3..4500 paints as 0.1..10000). A linear range wider than
// a double holds (-1e308..1e308) gives offset and width at half scale, so
// the ratio stays finite and its values keep their colours. Values at or below zero
// show as the range's low end; a logarithmic range whose top is not above
// zero is empty and paints its low end throughout.
//
// The colour list is cached (RefreshCache, run at every change of Colors) so
// the painting side reads no collection. The current level range comes from
// the two functions the view is created with; GetTickText formats a value by
// that range. InvalidateDraw and MainViewScrolled tell the engine (the change
// closure) that the view must be drawn anew.
#pragma once

#include <vector>

#include "KVGDIPlusValues.h"
#include "System.UITypes.h"
#include "WYDisplayProperties.h"

namespace Korvane {

enum TWYDisplayScaleMode : uint8_t { smLinear, smLogarithmic, smLogarithmicDecades };

// A level range as painted: Offset(value) and Range() are the arguments of
// ValueToColor / ValueToColorGBR.
struct TWYLevelScale {
  bool Logarithmic = false;
  double Low = 0, High = 0;
  // Nothing to show (a logarithmic range with no top above zero): every
  // value paints the low end.
  bool Empty = false;
  double Level(double AValue) const;
  double Offset(double AValue) const;
  double Range() const noexcept;
  // The range is wider than a double holds (-1e308..1e308): Offset and Range
  // are measured at half scale, their ratio unchanged.
  bool Halved() const noexcept;
};
TWYLevelScale WYLevelScale(TWYDisplayScaleMode AMode, double AMin, double AMax);

class TWYDisplayLevelAxis : public TLockPersistent {
  KV_CLASS(TWYDisplayLevelAxis, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  bool Visible() const { return FLock->GetAccess()->Getter(FVisible); }
  void SetVisible(bool AValue) { FLock->GetAccess()->Setter(FVisible, AValue, Changed()); }
  TWYDisplayScaleMode ScaleMode() const { return FLock->GetAccess()->Getter(FScaleMode); }
  void SetScaleMode(TWYDisplayScaleMode AValue) { FLock->GetAccess()->Setter(FScaleMode, AValue, Changed()); }
  bool AutoRange() const { return FLock->GetAccess()->Getter(FAutoRange); }
  void SetAutoRange(bool AValue) { FLock->GetAccess()->Setter(FAutoRange, AValue, Changed()); }
  double Min() const { return FLock->GetAccess()->Getter(FMin); }
  void SetMin(double AValue) { FLock->GetAccess()->Setter(FMin, AValue, Changed()); }
  double Max() const { return FLock->GetAccess()->Getter(FMax); }
  void SetMax(double AValue) { FLock->GetAccess()->Setter(FMax, AValue, Changed()); }
  bool Logarithmic() const { return ScaleMode() != smLinear; }

private:
  TProc<> Changed() { return [this] { NotifyProp(); }; }
  bool FVisible = true;
  TWYDisplayScaleMode FScaleMode = smLinear;
  bool FAutoRange = true;
  double FMin = 0;
  double FMax = 1000;
};

// The label beside a level axis: Visible and Font.
class TWYBasicLevelDisplayLabel : public TWYBasicOptionalLabel {
  KV_CLASS(TWYBasicLevelDisplayLabel, TWYBasicOptionalLabel)
public:
  using TWYBasicOptionalLabel::TWYBasicOptionalLabel;
};

class TWYAxisDisplayLevelView : public TLockPersistent {
  KV_CLASS(TWYAxisDisplayLevelView, TLockPersistent)
public:
  using TLevelFunc = TFunc<double>;
  TWYAxisDisplayLevelView(TPersistent* AEngine, const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange,
                          const TLevelFunc& AMinLevel, const TLevelFunc& AMaxLevel);

  TWYDisplayLevelAxis* LevelAxis() const { return FLevelAxis; }
  void SetLevelAxis(TWYDisplayLevelAxis* AValue) { FLevelAxis->Assign(AValue); }
  bool GrayMode() const { return FLock->GetAccess()->Getter(FGrayMode); }
  void SetGrayMode(bool AValue) { FLock->GetAccess()->Setter(FGrayMode, AValue, [this] { InvalidateDraw(); }); }
  TKVGPColorItems* Colors() const { return FColors; }
  void SetColors(TKVGPColorItems* AValue) { FColors->Assign(AValue); }
  TPersistent* Engine() const noexcept { return FEngine; }

  // The current level range (the functions given at creation).
  double CurrentMinLevel() const { return FMinLevel ? FMinLevel() : LevelAxis()->Min(); }
  double CurrentMaxLevel() const { return FMaxLevel ? FMaxLevel() : LevelAxis()->Max(); }

  // The current range under the axis's scale mode.
  TWYLevelScale LevelScale() const { return WYLevelScale(LevelAxis()->ScaleMode(), CurrentMinLevel(), CurrentMaxLevel()); }

  virtual bool IsVisible() { return LevelAxis()->Visible(); }
  virtual String GetLabelText() { return String(); }
  // A platform colour for AValue within a range of width AMaxValue.
  TColor ValueToColor(double AMaxValue, double AValue);
  // The same colour in the picture's pixel order (0x00RRGGBB).
  virtual uint32_t ValueToColorGBR(double AValue, double AMaxValue);
  // ValueToColorGBR with the view's settings read once, for painting many
  // values (the mapper reads no lock; it is used while they stand).
  virtual TFunc<double, double, uint32_t> ColorMapper() {
    return [this](double AValue, double AMaxValue) { return ValueToColorGBR(AValue, AMaxValue); };
  }
  TColor GrayValueToColor(double AValue, double AMaxValue) const;
  TColor CalcFromColors(float AValue, double AMaxValue) const;
  // The colour list's colour for AValue within a range of width AMaxValue, at
  // any magnitude (CalcFromColors, the place in the range taken first where
  // a single does not hold the value or the range).
  TColor ListColor(double AValue, double AMaxValue) const;
  // The single-colour mapping; here a grey.
  virtual TColor CalculateDefault(double AValue, double AMaxValue) { return GrayValueToColor(AValue, AMaxValue); }
  // Colours of the list as cached for painting.
  uint32_t CachedColorCount() const noexcept { return static_cast<uint32_t>(FColorCache.size()); }
  void RefreshCache();
  void InvalidateDraw();
  // The range moved (AFull: the whole axis) and the axis must be drawn anew.
  void MainViewScrolled(bool AFull);
  uint32_t ScrollCount() const noexcept { return FScrollCount; }
  // AValue as the axis labels it: three digits by the current level range;
  // under a logarithmic scale three digits of the value's own magnitude.
  String GetTickText(double AValue) const;

  // r = AValue / AMaxValue within 0..1 (0 for an invalid range; a range of
  // no width: 1 above its level, else 0).
  static double Ratio(double AValue, double AMaxValue);

private:
  TPersistent* FEngine;
  TLevelFunc FMinLevel, FMaxLevel;
  bool FGrayMode = false;
  TOwnedMember<TWYDisplayLevelAxis> FLevelAxis;
  TOwnedMember<TKVGPColorItems> FColors;
  std::vector<TAlphaColor> FColorCache;
  uint32_t FScrollCount = 0;
};

// Blue and red of a colour exchanged (platform order <-> pixel order).
constexpr uint32_t WYSwapRedBlue(uint32_t AColor) noexcept {
  return (AColor & 0xFF00FF00u) | ((AColor & 0xFFu) << 16) | ((AColor >> 16) & 0xFFu);
}

} // namespace Korvane
