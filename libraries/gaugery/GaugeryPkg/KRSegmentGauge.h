// The segment readout: a real value as a row of segment digits in a base
// from 2 to 16, with fixed or automatic decimals, optional leading zeros,
// a plus and minus drawn as bars, and dashes when the value does not fit.
//
// Digit count N (KRSegmentGaugeDigitCount): with Digits.AutoSize, the
// integer digits of the larger of |Min| and |Max| as shown, rounded at the
// fixed decimals or at none (counted exactly: 1000 in base 10 has four, and
// 99.999 at two decimals, 100.00, three; 0 and magnitudes below 1 have one),
// plus the fixed decimals; else Digits.NumberDigits (1..30).
// Formatting (KRSegmentGaugeCells, right to left): f decimals (the fixed
// ones, else N less the value's integer digits, negative when it has more);
// the magnitude scaled by Base^f, rounded half to even, is compared with
// Base^N in double before anything is converted (with automatic decimals a
// rounding that reaches Base^N is done again with one decimal less, so
// 9.9996 in four digits shows 10.00): a value that does not fit,
// NaN and the infinities show N dashes. Otherwise each cell holds a digit
// (0-9, A-F); a leading zero of the integer part is blank unless
// LeadingZero; the units cell carries the decimal point.
// The sign (Sign.Visible): a minus lit for a negative value and, with
// ShowPlus, a plus above it lit for a positive one; 0 lights neither.
//
// TKRBasicSegmentGauge: 108 x 40; Value, Min and Max as the analog
// instruments (SetValue clamps into [Min, Max] unless loading; SetMin and
// SetMax do not re-clamp; Loaded clamps once). Elements are drawn at the
// host's full extents (an analog element through AnalogDraw) and given Min,
// Max and Value. TKRSegmentGauge adds the input pin (a range sets Min, then
// Max, before the value) with the stored rules of the pin-driven forms.
//
// Forms: TKRSegmentGaugeLayer, TKRSegmentGaugeElement (its host's values,
// its own digit settings; drawn through AnalogDraw), TKRExternalSegment-
// GaugeElement (pin-driven; 0.3 x 0.15 at (0, 0.5)), TKRExternalSegment-
// GaugeMatrixLayer (0.6 x 0.3 at (0, 0)) and its stored-only element.
#pragma once

#include <vector>

#include "KRAnalogInstrument.h"
#include "KRSegmentIndicator.h"

namespace Korvane {

class TKRSegmentGaugeDigits : public TJQBasicControlProperty {
  KV_CLASS(TKRSegmentGaugeDigits, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  uint32_t NumberDigits() const { return Load(FNumberDigits); }
  void SetNumberDigits(uint32_t AValue) { Store(FNumberDigits, std::clamp<uint32_t>(AValue, 1, 30)); }
  bool AutoSize() const { return Load(FAutoSize); }
  void SetAutoSize(bool AValue) { Store(FAutoSize, AValue); }
  uint32_t Base() const { return Load(FBase); }
  void SetBase(uint32_t AValue) { Store(FBase, std::clamp<uint32_t>(AValue, 2, 16)); }

private:
  uint32_t FNumberDigits = 4;
  bool FAutoSize = true;
  uint32_t FBase = 10;
};

class TKRSignSegmentOffsets : public TJQElementOffsets {
  KV_CLASS(TKRSignSegmentOffsets, TJQElementOffsets)
public:
  TKRSignSegmentOffsets(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Separation() const { return FSeparation; }
  void SetSeparation(TJQElementSize* AValue) { FSeparation->Assign(AValue); }

private:
  TOwnedMember<TJQElementSize> FSeparation;
};

class TKRSignSegment : public TJQOptionalInstrumentProperty {
  KV_CLASS(TKRSignSegment, TJQOptionalInstrumentProperty)
public:
  TKRSignSegment(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Size() const { return FSize; }
  void SetSize(TJQElementSize* AValue) { FSize->Assign(AValue); }
  TJQElementSize* Length() const { return FLength; }
  void SetLength(TJQElementSize* AValue) { FLength->Assign(AValue); }
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }
  TKRSignSegmentOffsets* Offsets() const { return FOffsets; }
  void SetOffsets(TKRSignSegmentOffsets* AValue) { FOffsets->Assign(AValue); }
  bool ShowPlus() const { return Load(FShowPlus); }
  void SetShowPlus(bool AValue) { Store(FShowPlus, AValue); }

private:
  TOwnedMember<TJQElementSize> FSize, FLength, FWidth;
  TOwnedMember<TKRSignSegmentOffsets> FOffsets;
  bool FShowPlus = false;
};

// One readout cell, left to right: its character ('-' for a dash), blank or
// not, and whether it carries the decimal point.
struct TKRSegmentGaugeCell {
  char16_t Symbol;
  bool Blank, Point;
};
uint32_t KRSegmentGaugeDigitCount(double AMin, double AMax, uint32_t ABase, bool AAutoSize, uint32_t ANumberDigits,
                                  bool AFixedPrecision, uint32_t APrecisionDigits);
std::vector<TKRSegmentGaugeCell> KRSegmentGaugeCells(double AValue, uint32_t ADigits, uint32_t ABase,
                                                     bool AFixedPrecision, uint32_t APrecisionDigits,
                                                     bool ALeadingZero);

class TKRBasicSegmentGauge : public TKRCustomizableSegmentIndicator {
  KV_CLASS(TKRBasicSegmentGauge, TKRCustomizableSegmentIndicator)
public:
  explicit TKRBasicSegmentGauge(TComponent* AOwner = nullptr);
  ~TKRBasicSegmentGauge() override;
  void BeforeDestruction() override;

  TKRSegmentGaugeDigits* Digits() const { return FDigits; }
  void SetDigits(TKRSegmentGaugeDigits* AValue) { FDigits->Assign(AValue); }
  TKRScalePrecision* Precision() const { return FPrecision; }
  void SetPrecision(TKRScalePrecision* AValue) { FPrecision->Assign(AValue); }
  bool LeadingZero() const { return FLock->GetAccess()->Getter(FLeadingZero); }
  void SetLeadingZero(bool AValue);
  TKRSignSegment* Sign() const { return FSign; }
  void SetSign(TKRSignSegment* AValue) { FSign->Assign(AValue); }
  TKVGaugeComponentElements* Elements() const { return FElements; }
  void SetElements(TKVGaugeComponentElements* AValue) { FElements->Assign(AValue); }
  double Min() const { return FLock->GetAccess()->Getter(FMin); }
  double Max() const { return FLock->GetAccess()->Getter(FMax); }
  double Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetMin(double AValue);
  void SetMax(double AValue);
  void SetValue(double AValue);
  void Loaded() override;
  // The digit count in use (set by the last Init).
  uint32_t NumberDigits() const { return FNumberDigits.load(); }

  void Init(float AWidth, float AHeight, bool AFlag) override;
  void InvalidateRange() override;
  void InvalidateValue() override;
  void UpdateEmbeddedValues() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void DrawSign(const CXGraphics& AGraphics, float ADigitWidth, float AHeight, double AValue);
  // The element forms' drawing in a host (nothing while not Visible).
  void DrawAsElement(const CXGraphics& AGraphics, TJQElement2DSize* ASize, TJQElementOffsets* APosition,
                     bool AContoursOnly, float AHalfWidth, float AHalfHeight, float AHostWidth, float AHostHeight,
                     float AXCoef, float AYCoef);
  double FMin = 0, FMax = 100, FValue = 0;

private:
  bool FLeadingZero = false;
  // Before the owned properties: a change while they are made reaches InvalidateRange.
  TKVGaugeComponentElements* FElements = nullptr;
  TOwnedMember<TKRSegmentGaugeDigits> FDigits;
  TOwnedMember<TKRScalePrecision> FPrecision;
  TOwnedMember<TKRSignSegment> FSign;
  std::atomic<uint32_t> FNumberDigits{4};
  std::atomic<float> FDigitWidth{0};
};

class TKRSegmentGauge : public TKRBasicSegmentGauge {
  KV_CLASS(TKRSegmentGauge, TKRBasicSegmentGauge)
public:
  explicit TKRSegmentGauge(TComponent* AOwner = nullptr);
  void SetListOwner(TComponent* AOwner) override;
  void OnSetValueEvent(TRZBasicPin* ASender, double AValue, double AMin, double AMax, bool ARangeValid, bool AFlag);
  KR_PIN_RANGE_FORM()
};

class TKRSegmentGaugeLayer : public TKRSegmentGauge {
  KV_CLASS(TKRSegmentGaugeLayer, TKRSegmentGauge)
public:
  using TKRSegmentGauge::TKRSegmentGauge;
};

class TKRBasicSegmentGaugeElement : public TKRBasicSegmentGauge, public IKVDrawComponentElement {
  KV_CLASS(TKRBasicSegmentGaugeElement, TKRBasicSegmentGauge, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRBasicSegmentGaugeElement(TComponent* AOwner = nullptr);
  KR_ELEMENT_FORM(TKRBasicSegmentGauge)

private:
  TKRElementPlacement FPlacement;
};

// Drawn by its host (AnalogDraw) with the host's values; Draw draws nothing.
class TKRSegmentGaugeElement : public TKRBasicSegmentGaugeElement,
                               public IKVAnalogValueElement,
                               public IKVAnalogComponentElement {
  KV_CLASS(TKRSegmentGaugeElement, TKRBasicSegmentGaugeElement, IKVAnalogValueElement, IKVAnalogComponentElement)
public:
  using TKRBasicSegmentGaugeElement::TKRBasicSegmentGaugeElement;
  void Draw(const CXGraphics&, bool, float, float, float, float, float, float) override {}
  void AnalogDraw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,
                  float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) override;
  // Stored as they come: the host's paint shows them.
  void SetMinMaxValue(double AMin, double AMax, double AValue) override;
  void Invalidate() override { TKRBasicSegmentGaugeElement::Invalidate(); }
  void SetListOwner(TComponent* AOwner) override { TKRBasicSegmentGauge::SetListOwner(AOwner); }
  KR_ELEMENT_ITEM_FORWARDS(TKVComponentElements)
};

class TKRExternalSegmentGaugeElement : public TKRSegmentGauge, public IKVDrawComponentElement {
  KV_CLASS(TKRExternalSegmentGaugeElement, TKRSegmentGauge, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRExternalSegmentGaugeElement(TComponent* AOwner = nullptr, float AWidth = 0.3f, float AHeight = 0.15f,
                                          float AY = 0.5f);
  KR_ELEMENT_FORM(TKRSegmentGauge)

private:
  TKRElementPlacement FPlacement;
};

class TKRExternalSegmentGaugeMatrixLayer : public TKRExternalSegmentGaugeElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalSegmentGaugeMatrixLayer, TKRExternalSegmentGaugeElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalSegmentGaugeMatrixLayer(TComponent* AOwner = nullptr)
      : TKRExternalSegmentGaugeElement(AOwner, 0.6f, 0.3f, 0) {}
  KR_MATRIX_FORM(TKRSegmentGauge)
};

class TKRExternalSegmentGaugeMatrixElement : public TKRExternalSegmentGaugeMatrixLayer {
  KV_CLASS(TKRExternalSegmentGaugeMatrixElement, TKRExternalSegmentGaugeMatrixLayer)
public:
  using TKRExternalSegmentGaugeMatrixLayer::TKRExternalSegmentGaugeMatrixLayer;
};

namespace KRSegmentGauge {
void RegisterPkg();
}

} // namespace Korvane
