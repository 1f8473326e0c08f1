// The thermometer: a glass tube with a round bulb at its foot and a round
// cap at its top, a liquid column that follows Value, a scale of major and
// minor ticks with labels right of the tube, range bands, an optional bevel
// around the glass, captions, and elements clipped to the glass.
//
// The static parts (captions, bevel, empty glass, bands, scale) are drawn
// once into a cached bitmap, dropped by SetBounds and InvalidateRange (every
// property but Value); the bitmap holds only the part of the picture the
// target can show (TCXGraphics::ShownPart), made anew when a paint shows
// more, so a thermometer typed huge costs what its window shows; a paint draws the elements (clipped to the glass),
// the bitmap, the full cap (Value at Max, Min not Max), the bulb (with
// ShowEmpty only above Min) and the liquid column in a white-shaded
// horizontal gradient. ValuePercent(x): 1 above Max, 0 below Min or when
// Min = Max, else the share of the range.
//
// Geometry (at width W, with a bevel of width bw): bulb B = Reservoir.Size,
// tube I = Indicator.Width, both at W; the tube meets the bulb d =
// sqrt(B^2 - I^2) / 2 above its centre, 0 when the tube is the wider (no
// square root of a negative number). Scale: n major ticks with m minor
// ones between neighbours, from Min at the tube's foot to Max at its top;
// fewer than two major ticks draw no scale at all (ScaleTicks is empty).
// Bands: the range items stacked upwards from Min, each its share of the
// tube, the last one cut at the top.
//
// Forms: TKRExternalThermometer (the input pin, the stored rules of the
// pin-driven forms), TKRThermometer (control, category Gauges, with
// Background), TKRThermometerLayer, TKRThermometerElement (the host's
// values: Max, Min, then Value; 0.15 x 0.3 at (0.5, 0)),
// TKRExternalThermometerElement (pin-driven), TKRExternalThermometerMatrix-
// Layer (0.3 x 0.8) and its stored-only element. Registered under "Gauges".
#pragma once

#include <vector>

#include "KRAnalogInstrument.h"
#include "KRElementForms.h"

namespace Korvane {

class TKRThermometerReservoir : public TJQBasicControlProperty {
  KV_CLASS(TKRThermometerReservoir, TJQBasicControlProperty)
public:
  TKRThermometerReservoir(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Size() const { return FSize; }
  void SetSize(TJQElementSize* AValue) { FSize->Assign(AValue); }
  bool ShowEmpty() const { return Load(FShowEmpty); }
  void SetShowEmpty(bool AValue) { Store(FShowEmpty, AValue); }

private:
  TOwnedMember<TJQElementSize> FSize;
  bool FShowEmpty = false;
};

class TKRThermometerIndicator : public TJQBasicControlProperty {
  KV_CLASS(TKRThermometerIndicator, TJQBasicControlProperty)
public:
  TKRThermometerIndicator(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue) { Store(FColor, AValue); }
  TAlphaColor BackColor() const { return Load(FBackColor); }
  void SetBackColor(TAlphaColor AValue) { Store(FBackColor, AValue); }
  TKRThermometerReservoir* Reservoir() const { return FReservoir; }
  void SetReservoir(TKRThermometerReservoir* AValue) { FReservoir->Assign(AValue); }

private:
  TOwnedMember<TJQElementSize> FWidth;
  TAlphaColor FColor = 0xFFFF0000, FBackColor = 0xFF800000;
  TOwnedMember<TKRThermometerReservoir> FReservoir;
};

class TKRThermometerBevel : public TJQControlBevel {
  KV_CLASS(TKRThermometerBevel, TJQControlBevel)
public:
  using TJQControlBevel::TJQControlBevel;
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue) { Store(FColor, AValue); }

private:
  TAlphaColor FColor = 0xFFD3D3D3;
};

class TKRBasicThermometer : public TKRBasicMinMaxInstrument {
  KV_CLASS(TKRBasicThermometer, TKRBasicMinMaxInstrument)
public:
  explicit TKRBasicThermometer(TComponent* AOwner = nullptr);
  ~TKRBasicThermometer() override;
  void BeforeDestruction() override;

  TKRThermometerIndicator* Indicator() const { return FIndicator; }
  void SetIndicator(TKRThermometerIndicator* AValue) { FIndicator->Assign(AValue); }
  TKRThermometerBevel* Border() const { return FBorder; }
  void SetBorder(TKRThermometerBevel* AValue) { FBorder->Assign(AValue); }
  TJQVerticalCaption* Caption() const { return FCaption; }
  void SetCaption(TJQVerticalCaption* AValue) { FCaption->Assign(AValue); }
  TKRBasicGaugeScale* Scale() const { return FScale; }
  void SetScale(TKRBasicGaugeScale* AValue) { FScale->Assign(AValue); }
  TKRAnalogGaugeScaleRanges* Ranges() const { return FRanges; }
  void SetRanges(TKRAnalogGaugeScaleRanges* AValue) { FRanges->Assign(AValue); }
  TKRRotation* Rotation() const { return FRotation; }
  void SetRotation(TKRRotation* AValue) { FRotation->Assign(AValue); }
  TKVGaugeComponentElements* Elements() const { return FElements; }
  void SetElements(TKVGaugeComponentElements* AValue) { FElements->Assign(AValue); }

  double ValuePercent(double AValue) const;

  // One tick of the scale, bottom to top: where, which set, its label ("" for none).
  struct TTick {
    float Y;
    bool Major;
    String Label;
  };
  std::vector<TTick> ScaleTicks(float ABottom, float ALength) const;
  // The range bands (the items' parts of the tube), bottom to top.
  struct TBand {
    float Y, Height;
    TAlphaColor Color;
  };
  std::vector<TBand> RangeBands(float ATop, float ALength) const;
  // The glass as the last cache build laid it out.
  TCXRectF IndicatorRect() const { return FIndicatorRect; }
  TCXRectF BulbRect() const { return FBulbRect; }
  TCXRectF TopRect() const { return FTopRect; }
  // The cached static picture (nil until the next paint builds it), and
  // the part of the whole picture it holds.
  CXBitmap BackgroundBitmap();
  TCXRect BackgroundPart();

  void InvalidateRange() override;
  void UpdateEmbeddedValues() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;
  void CMTextChanged(TMessage& M) override;

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;

private:
  void DrawBack(float W, float H, const TCXRect& APart);
  void DropCache();
  std::recursive_mutex FCacheMutex;
  CXBitmap FBackgroundBitmap;
  TCXRect FBackgroundPart{};
  TCXRectF FIndicatorRect{}, FTopRect{}, FBulbRect{};
  float FBulbSize = 0, FIndicatorWidth = 0, FIntHeight = 0;
  // Before the owned properties: their defaults, set while they are made, reach InvalidateRange.
  TKVGaugeComponentElements* FElements = nullptr;
  TOwnedMember<TKRBasicGaugeScale> FScale;
  TOwnedMember<TJQVerticalCaption> FCaption;
  TOwnedMember<TKRAnalogGaugeScaleRanges> FRanges;
  TOwnedMember<TKRThermometerIndicator> FIndicator;
  TOwnedMember<TKRThermometerBevel> FBorder;
  TOwnedMember<TKRRotation> FRotation;
};

class TKRExternalThermometer : public TKRBasicThermometer {
  KV_CLASS(TKRExternalThermometer, TKRBasicThermometer)
public:
  explicit TKRExternalThermometer(TComponent* AOwner = nullptr);
  void SetListOwner(TComponent* AOwner) override;
  KR_PIN_RANGE_FORM()
};

class TKRThermometer : public TKRExternalThermometer {
  KV_CLASS(TKRThermometer, TKRExternalThermometer)
public:
  explicit TKRThermometer(TComponent* AOwner = nullptr);
  TJQControlBackground* Background() const { return FBackground; }
  void SetBackground(TJQControlBackground* AValue) { FBackground->Assign(AValue); }

private:
  TOwnedMember<TJQControlBackground> FBackground;
};

class TKRThermometerLayer : public TKRExternalThermometer {
  KV_CLASS(TKRThermometerLayer, TKRExternalThermometer)
public:
  using TKRExternalThermometer::TKRExternalThermometer;
};

class TKRBasicThermometerElement : public TKRBasicThermometer, public IKVAnalogValueElement {
  KV_CLASS(TKRBasicThermometerElement, TKRBasicThermometer, IKVComponentElement, IKVDrawComponentElement,
           IKVAnalogValueElement)
public:
  TKRBasicThermometerElement(TComponent* AOwner = nullptr, float AWidth = 0.15f, float AHeight = 0.3f,
                             float AX = 0.5f, float AY = 0);
  KR_ELEMENT_FORM(TKRBasicThermometer)
  // The host's Max, Min and Value, in this order.
  void SetMinMaxValue(double AMin, double AMax, double AValue) override;

private:
  TKRElementPlacement FPlacement;
};

class TKRThermometerElement : public TKRBasicThermometerElement {
  KV_CLASS(TKRThermometerElement, TKRBasicThermometerElement)
public:
  using TKRBasicThermometerElement::TKRBasicThermometerElement;
};

class TKRExternalThermometerElement : public TKRThermometerElement {
  KV_CLASS(TKRExternalThermometerElement, TKRThermometerElement)
public:
  TKRExternalThermometerElement(TComponent* AOwner = nullptr, float AWidth = 0.15f, float AHeight = 0.3f,
                                float AX = 0.5f, float AY = 0);
  void SetListOwner(TComponent* AOwner) override;
  // Its values come from its pin, not from the host.
  void SetMinMaxValue(double, double, double) override {}
  KR_PIN_RANGE_FORM()
};

class TKRExternalThermometerMatrixLayer : public TKRExternalThermometerElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalThermometerMatrixLayer, TKRExternalThermometerElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalThermometerMatrixLayer(TComponent* AOwner = nullptr)
      : TKRExternalThermometerElement(AOwner, 0.3f, 0.8f, 0, 0) {}
  KR_MATRIX_FORM(TKRExternalThermometerElement)
};

class TKRExternalThermometerMatrixElement : public TKRExternalThermometerMatrixLayer {
  KV_CLASS(TKRExternalThermometerMatrixElement, TKRExternalThermometerMatrixLayer)
public:
  using TKRExternalThermometerMatrixLayer::TKRExternalThermometerMatrixLayer;
};

namespace KRThermometer {
void RegisterPkg();
}

} // namespace Korvane
