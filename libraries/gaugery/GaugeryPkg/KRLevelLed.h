// The level LED: one LED whose colour shows where Value lies between Min
// and Max (ValueToColor), on the LED base's shapes, border, reflection and
// glow.
//
// ValueToColor(value, min, max): the range is max - min (1 when they are
// equal) and the position f = (value - min) / range, limited to 0..1.
// - No colours: the built-in spectrum, c = rnd(f x 1408) with x = c mod 256:
//   transparent to blue (alpha and blue x), blue to cyan, cyan to green,
//   green to yellow, yellow to red, then red gaining blue up to 128.
// - One colour: each of its alpha, red, green and blue times f, rounded.
// - n colours: stops spread evenly over the range; between stop k and k + 1
//   each channel is c1 + rnd((c2 - c1) t), t the place inside the segment.
// rnd rounds halves to the even neighbour. The LED is lit while Enabled: a
// disabled LED shows InactiveColor, unlit and without glow; the inactive
// colour is painted under the level colour in the LED's shape, so a
// translucent level shows it through.
//
// TKRExternalLevelLed holds Value, Min and Max (SetValue clamps into
// [Min, Max] under the write section unless loading; SetMin and SetMax do
// not re-clamp; each change rebuilds the glow), the input pin (a value with
// a range sets Min, Max, then Value) and Elements, drawn clipped to the
// body's ellipse. Stored rules: those of the pin-driven instruments.
//
// Forms: TKRLevelLed (window control, category Gaugery Gauges, with
// Background), TKRLevelLedLayer (draw layer), TKRLevelLedElement (drawn by a
// host at Size 0.1 x 0.1, Position (0, 0.5); its own Min, Max and Value,
// which only the host sets, without a repaint), TKRExternalLevelLedElement
// (pin-driven, drawn by a host, never given the host's values),
// TKRExternalLevelLedMatrixLayer (Size 0.3 x 0.3 of the matrix's smaller
// side at (0, 0); it renders also while not Visible) and the stored-only
// TKRExternalLevelLedMatrixElement. Registered under "Indicators".
#pragma once

#include "KRAnalogInstrument.h"
#include "KRLed.h"

namespace Korvane {

class TKRBasicLevelLed : public TKRBasicInactiveColorLed {
  KV_CLASS(TKRBasicLevelLed, TKRBasicInactiveColorLed)
public:
  explicit TKRBasicLevelLed(TComponent* AOwner = nullptr);
  TKVGPColorItems* Colors() const { return FColors; }
  void SetColors(TKVGPColorItems* AValue) { FColors->Assign(AValue); }
  void SetEnabled(bool AValue) override;
  void InvalidateRange() override;

  TAlphaColor ValueToColor(double AValue, double AMin, double AMax) const;
  bool GetIsOn() override { return Enabled(); }

protected:
  void DrawLedBackColor(const CXGraphics& AGraphics, const TCXRectF& ARect) override;

private:
  bool IsColorsStored() const { return FColors->Count() > 0; }
  TOwnedMember<TKVGPColorItems> FColors;
};

class TKRExternalLevelLed : public TKRBasicLevelLed {
  KV_CLASS(TKRExternalLevelLed, TKRBasicLevelLed)
public:
  explicit TKRExternalLevelLed(TComponent* AOwner = nullptr);
  ~TKRExternalLevelLed() override;
  void BeforeDestruction() override;

  double Min() const { return FLock->GetAccess()->Getter(FMin); }
  double Max() const { return FLock->GetAccess()->Getter(FMax); }
  double Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetMin(double AValue);
  void SetMax(double AValue);
  void SetValue(double AValue);
  void OnSetValueEvent(TRZBasicPin* ASender, double AValue, double AMin, double AMax, bool ARangeValid, bool AFlag);
  TKVGaugeComponentElements* Elements() const { return FElements; }
  void SetElements(TKVGaugeComponentElements* AValue) { FElements->Assign(AValue); }

  TAlphaColor GetCurrentColor() override;
  void UpdateEmbeddedValues() override;
  void InvalidateRange() override;
  void SetListOwner(TComponent* AOwner) override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

protected:
  void IntElementsDraw(const CXGraphics& AGraphics, float AThickness, float AWidth, float AHeight,
                       bool AContoursOnly, float AXCoef, float AYCoef) override;

  KR_PIN_RANGE_FORM()
  double FMin = 0, FMax = 100, FValue = 0;
  TKVGaugeComponentElements* FElements;
};

class TKRLevelLed : public TKRExternalLevelLed {
  KV_CLASS(TKRLevelLed, TKRExternalLevelLed)
public:
  explicit TKRLevelLed(TComponent* AOwner = nullptr);
  TJQControlBackground* Background() const { return FBackground; }
  void SetBackground(TJQControlBackground* AValue) { FBackground->Assign(AValue); }

private:
  TOwnedMember<TJQControlBackground> FBackground;
};

class TKRLevelLedLayer : public TKRExternalLevelLed {
  KV_CLASS(TKRLevelLedLayer, TKRExternalLevelLed)
public:
  using TKRExternalLevelLed::TKRExternalLevelLed;
};

class TKRBasicLevelLedElement : public TKRBasicLevelLed, public IKVAnalogValueElement {
  KV_CLASS(TKRBasicLevelLedElement, TKRBasicLevelLed, IKVComponentElement, IKVDrawComponentElement,
           IKVAnalogValueElement)
public:
  explicit TKRBasicLevelLedElement(TComponent* AOwner = nullptr);
  KR_ELEMENT_FORM(TKRBasicLevelLed)

private:
  TKRElementPlacement FPlacement;
};

class TKRLevelLedElement : public TKRBasicLevelLedElement {
  KV_CLASS(TKRLevelLedElement, TKRBasicLevelLedElement)
public:
  using TKRBasicLevelLedElement::TKRBasicLevelLedElement;
  // Stored as they come: the host's next paint shows them.
  void SetMinMaxValue(double AMin, double AMax, double AValue) override;
  TAlphaColor GetCurrentColor() override;
  double Min() const { return FLock->GetAccess()->Getter(FMin); }
  double Max() const { return FLock->GetAccess()->Getter(FMax); }
  double Value() const { return FLock->GetAccess()->Getter(FValue); }

private:
  double FMin = 0, FMax = 0, FValue = 0;
};

class TKRExternalLevelLedElement : public TKRExternalLevelLed, public IKVDrawComponentElement {
  KV_CLASS(TKRExternalLevelLedElement, TKRExternalLevelLed, IKVComponentElement, IKVDrawComponentElement)
public:
  TKRExternalLevelLedElement(TComponent* AOwner = nullptr, float ASize = 0.1f, float AY = 0.5f);
  // Taken out of its list (no owner): the pin is disconnected.
  KR_ELEMENT_FORM(TKRExternalLevelLed)

private:
  TKRElementPlacement FPlacement;
};

class TKRExternalLevelLedMatrixLayer : public TKRExternalLevelLedElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalLevelLedMatrixLayer, TKRExternalLevelLedElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalLevelLedMatrixLayer(TComponent* AOwner = nullptr) : TKRExternalLevelLedElement(AOwner, 0.3f, 0) {}
  KR_MATRIX_FORM(TKRExternalLevelLed)
};

class TKRExternalLevelLedMatrixElement : public TKRExternalLevelLedMatrixLayer {
  KV_CLASS(TKRExternalLevelLedMatrixElement, TKRExternalLevelLedMatrixLayer)
public:
  using TKRExternalLevelLedMatrixLayer::TKRExternalLevelLedMatrixLayer;
};

namespace KRLevelLed {
void RegisterPkg();
}

} // namespace Korvane
