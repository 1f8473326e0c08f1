// The segment indicator: one character of seven, nine, fourteen or sixteen
// slanted hexagonal segments and a decimal point.
//
// Masks: bit n set = segment n lit (TKRSegmentValue gives the names by
// type); the bit after the last segment is the decimal point. A visibility
// mask has the same layout: a clear bit is not drawn at all.
//
// TKRBasicSegmentIndicator (the base of every segment display):
// - Init(W, H, flag) builds the hexagon of each segment of the current type
//   from the size less one, the indents, the shear, the segment width and
//   the gap (each at least 0.0001; they and the decimal point are measured
//   on the shorter side less one, taken as 0 under a pixel), the gradient
//   and glow brushes, the glow
//   outlines (ExpandPath by one segment width) and the decimal point. A glow
//   or lit point too small for its path gradient (a digit of a pixel or
//   two) is left out, as is a glow beyond Cairo's coordinates (2^22 about
//   the origin); a lit shape beyond them is filled in Color. It rebuilds only after InvalidateRange emptied the
//   cache, or at a size other than the cached one; the flag is not read.
// - ExpandPath(points, radius): the polygon moved outward by the radius with
//   round corners (one arc per point, none at a point that repeats its
//   neighbour; a negative radius is 0.001), for a polygon listed clockwise.
//   KRSegmentArcs gives the arcs it adds.
// - DrawDigit(graphics, value, visibility): unlit segments (KVDimColor of
//   Color by 0.22 with AutoColor, else InactiveColor.Color), then the unlit
//   decimal point, then the glows of the lit segments (ShowGlow), the lit
//   segments, and the lit decimal point with its glow. Segments.Enabled
//   false draws everything unlit.
// TKRCustomizableSegmentIndicator::CheckCustomSymbol lets OnCustomSymbol
// change the segments a character lights; the set it hands the handler is
// freed also when the handler raises.
//
// TKRSegmentIndicator: one Boolean input pin per segment, the decimal point
// last ("a".."dp" for seven segments). A change of SegmentsType removes or
// inserts pins just before the last one, so the last pin stays the decimal
// point with its wires, and names every pin anew; a removed pin goes once
// the lock is let go, so a delivery to it that waits for the lock ends (and
// changes nothing: the pin is no longer listed). The mask follows the pins:
// the segments kept keep their bits, the point's bit moves with its pin, the
// bits of pins removed or inserted are cleared; a mask just read from a
// stream is left as it is by the type read with it. A pin's value sets or
// clears its bit (on the sender's thread: it only stores and asks for a
// repaint). Value streams the mask as "_IntegerValue", written only when it
// is not 0 and some pin is not connected, as a 32-bit integer (negative from
// bit 31 on); read also as the unsigned 32-bit value, beyond it refused. IntDraw: the base's drawing, then
// under the read section the rotation's transform, the shapes, the
// background Color over the whole face, the elements, the digit.
// Forms: TKRSegmentIndicatorLayer (draw layer), TKRExternalSegmentIndicator-
// Element (element, 0.125 x 0.2 of its host, a quarter of the host height
// below the centre), TKRExternalSegmentIndicatorMatrixLayer (0.3 x 0.6 at
// 0, 0; renders also when not Visible; places and sizes in pixels saturate
// at the 32-bit range, not a number 0) and its streaming form
// TKRExternalSegmentIndicatorMatrixElement.
#pragma once

#include <array>
#include <mutex>

#include "KRBasicInstrument.h"
#include "KRElementForms.h"
#include "RZValuePins.h"

namespace Korvane {

class TRZPinList;

enum TKRSegmentsType : uint8_t { stSeven, stNine, stFourteen, stSixteen };

// The highest segment index of each type and its 17 name slots.
extern const uint32_t KRSegmentsHighIndex[4];
extern const char* const KRSegmentNames[4][17];

class TKRSegment : public TJQBasicControlProperty {
  KV_CLASS(TKRSegment, TJQBasicControlProperty)
public:
  TKRSegment(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  bool Enabled() const { return Load(FEnabled); }
  void SetEnabled(bool AValue) { Store(FEnabled, AValue); }
  TJQElementSize* Gap() const { return FGap; }
  void SetGap(TJQElementSize* AValue) { FGap->Assign(AValue); }
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue) { Store(FColor, AValue); }
  TAlphaColor CenterColor() const { return Load(FCenterColor); }
  void SetCenterColor(TAlphaColor AValue) { Store(FCenterColor, AValue); }
  TKRInactiveColor* InactiveColor() const { return FInactiveColor; }
  void SetInactiveColor(TKRInactiveColor* AValue) { FInactiveColor->Assign(AValue); }
  bool ShowGlow() const { return Load(FShowGlow); }
  void SetShowGlow(bool AValue) { Store(FShowGlow, AValue); }

private:
  bool FEnabled = true;
  TOwnedMember<TJQElementSize> FGap;
  TOwnedMember<TJQElementSize> FWidth;
  TAlphaColor FColor = 0xFF00FF00;
  TAlphaColor FCenterColor = 0xFFFFFF00;
  TOwnedMember<TKRInactiveColor> FInactiveColor;
  bool FShowGlow = true;
};

class TKRSegmentIndents : public TJQBasicControlProperty {
  KV_CLASS(TKRSegmentIndents, TJQBasicControlProperty)
public:
  TKRSegmentIndents(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Left() const { return FLeft; }
  void SetLeft(TJQElementSize* AValue) { FLeft->Assign(AValue); }
  TJQElementSize* Right() const { return FRight; }
  void SetRight(TJQElementSize* AValue) { FRight->Assign(AValue); }
  TJQElementSize* Top() const { return FTop; }
  void SetTop(TJQElementSize* AValue) { FTop->Assign(AValue); }
  TJQElementSize* Bottom() const { return FBottom; }
  void SetBottom(TJQElementSize* AValue) { FBottom->Assign(AValue); }

private:
  TOwnedMember<TJQElementSize> FLeft, FRight, FTop, FBottom;
};

class TKRDecimalPointOffset : public TJQBasicControlProperty {
  KV_CLASS(TKRDecimalPointOffset, TJQBasicControlProperty)
public:
  TKRDecimalPointOffset(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Right() const { return FRight; }
  void SetRight(TJQElementSize* AValue) { FRight->Assign(AValue); }
  TJQElementSize* Bottom() const { return FBottom; }
  void SetBottom(TJQElementSize* AValue) { FBottom->Assign(AValue); }

private:
  TOwnedMember<TJQElementSize> FRight, FBottom;
};

class TKRDecimalPointSegment : public TJQOptionalInstrumentProperty {
  KV_CLASS(TKRDecimalPointSegment, TJQOptionalInstrumentProperty)
public:
  TKRDecimalPointSegment(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TKRDecimalPointOffset* Offset() const { return FOffset; }
  void SetOffset(TKRDecimalPointOffset* AValue) { FOffset->Assign(AValue); }
  TJQElementSize* Size() const { return FSize; }
  void SetSize(TJQElementSize* AValue) { FSize->Assign(AValue); }

private:
  TOwnedMember<TKRDecimalPointOffset> FOffset;
  TOwnedMember<TJQElementSize> FSize;
};

// The separator of the multi-character displays (not drawn here).
class TKRSegmentSeparator : public TJQOptionalInstrumentProperty {
  KV_CLASS(TKRSegmentSeparator, TJQOptionalInstrumentProperty)
public:
  TKRSegmentSeparator(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }

private:
  TOwnedMember<TJQElementSize> FWidth;
};

// One arc of ExpandPath: centre, start angle and sweep (degrees).
struct TKRSegmentArc {
  TPointF Center;
  float StartAngle, Sweep;
};
std::vector<TKRSegmentArc> KRSegmentArcs(std::span<const TPointF> APoints);

class TKRBasicSegmentIndicator : public TKRBasicRotatableControl {
  KV_CLASS(TKRBasicSegmentIndicator, TKRBasicRotatableControl)
public:
  explicit TKRBasicSegmentIndicator(TComponent* AOwner = nullptr);
  ~TKRBasicSegmentIndicator() override;

  TKRSegmentsType SegmentsType() const { return FLock->GetAccess()->Getter(FSegmentsType); }
  void SetSegmentsType(TKRSegmentsType AValue);
  TKRSegment* Segments() const { return FSegments; }
  void SetSegments(TKRSegment* AValue) { FSegments->Assign(AValue); }
  TKRDecimalPointSegment* DecimalPoint() const { return FDecimalPoint; }
  void SetDecimalPoint(TKRDecimalPointSegment* AValue) { FDecimalPoint->Assign(AValue); }
  TKRSegmentIndents* Indents() const { return FIndents; }
  void SetIndents(TKRSegmentIndents* AValue) { FIndents->Assign(AValue); }
  TJQElementSize* Shear() const { return FShear; }

  // 7, 9, 14 or 16: the segments of the current type, the decimal point not counted.
  uint32_t GetCountSegments() const;
  virtual void Init(float AWidth, float AHeight, bool AFlag);
  static CXGraphicsPath ExpandPath(std::span<const TPointF> APoints, float ARadius);
  void DrawDigit(const CXGraphics& AGraphics, uint32_t AValue, uint32_t AVisibility);
  // The hexagon of segment AIndex as Init built it (test and descendant use).
  std::array<TPointF, 6> SegmentPoints(uint32_t AIndex) const;
  TCXRectF DotRect() const { return FDotRect; }

protected:
  void ClearCache() override;

private:
  void Build(float AWidth, float AHeight);
  TOwnedMember<TJQElementSize> FShear;
  TOwnedMember<TKRSegment> FSegments;
  TOwnedMember<TKRDecimalPointSegment> FDecimalPoint;
  TOwnedMember<TKRSegmentIndents> FIndents;
  TKRSegmentsType FSegmentsType = stSeven;
  // The cache (built under FInitMutex; dropped under the write section).
  std::mutex FInitMutex;
  bool FBuilt = false;
  float FBuiltWidth = 0, FBuiltHeight = 0;
  TPointF FPoints[16][6] = {};
  Ref<TCXPathGradientBrush> FBrushes[16];
  Ref<TCXPathGradientBrush> FHighlightBrushes[16];
  CXGraphicsPath FPaths[16];
  TCXRectF FDotRect{}, FDotHighlightRect{};
  Ref<TCXPathGradientBrush> FDPBrush, FDPHighlightBrush;
};

class TKRCustomSegments;
using TKRCustomSegmentSymbol =
    TMethodPointer<void(TObject* Sender, uint32_t Col, uint32_t Row, char16_t Symbol, TKRCustomSegments* Segments)>;

class TKRCustomizableSegmentIndicator : public TKRBasicSegmentIndicator {
  KV_CLASS(TKRCustomizableSegmentIndicator, TKRBasicSegmentIndicator)
public:
  using TKRBasicSegmentIndicator::TKRBasicSegmentIndicator;
  TKRCustomSegmentSymbol OnCustomSymbol() const { return FLock->GetAccess()->Getter(FOnCustomSymbol); }
  void SetOnCustomSymbol(const TKRCustomSegmentSymbol& AValue) { FLock->GetAccess()->Setter(FOnCustomSymbol, AValue); }
  void CheckCustomSymbol(uint32_t ACol, uint32_t ARow, char16_t ASymbol, uint32_t& ASegments, uint32_t& AVisibility);

private:
  TKRCustomSegmentSymbol FOnCustomSymbol;
};

struct IKRCustomSegment : IInterface {
  KV_GUID(IKRCustomSegment, "{1A8F15BD-8585-4C12-8537-8129C2923ACB}")
};

class TKRCustomSegment : public TInterfacedObject, public IKRCustomSegment {
  KV_CLASS(TKRCustomSegment, TInterfacedObject, IKRCustomSegment)
public:
  TKRCustomSegment(TKRCustomSegments* AOwner, uint32_t AIndex) : FOwner(AOwner), FIndex(AIndex) {}
  bool Value() const;
  void SetValue(bool AValue);
  bool Visible() const;
  void SetVisible(bool AValue);

private:
  TKRCustomSegments* FOwner;
  uint32_t FIndex;
};

class TKRCustomSegments : public TObject {
  KV_CLASS(TKRCustomSegments, TObject)
public:
  TKRCustomSegments(uint32_t AValues, uint32_t AVisibility, uint32_t ACount);
  uint32_t Count() const { return FCount; }
  TKRCustomSegment* DecimalPoint() const { return FDecimalPoint.Get(); }
  // Segment AIndex (< Count), made when first asked for.
  TKRCustomSegment* Segment(uint32_t AIndex);
  void FromCardinal(uint32_t AValue);
  uint32_t Values() const { return FValues; }
  uint32_t Visibility() const { return FVisibility; }

private:
  friend class TKRCustomSegment;
  uint32_t FCount;
  uint32_t FValues;
  uint32_t FVisibility;
  Ref<TKRCustomSegment> FDecimalPoint;
  std::vector<Ref<IKRCustomSegment>> FSegmentList;
};

class TKRSegmentIndicator;

// The indicator's mask as indexed Booleans (the decimal point counted); an
// index past the mask's 32 bits reads false and is not set.
class TKRSegmentValue : public TJQBasicControlProperty {
  KV_CLASS(TKRSegmentValue, TJQBasicControlProperty)
public:
  TKRSegmentValue(TPersistent* AOwnerProperty, TKRSegmentIndicator* AOwner);
  uint32_t Count() const;
  bool Value(uint32_t AIndex) const;
  void SetValue(uint32_t AIndex, bool AValue);
  String Name(uint32_t AIndex) const;
  void Assign(TPersistent* ASource) override;
  void DefineProperties(TFiler* AFiler) override;
  uint32_t LastIndicatedCount = 0;

private:
  TKRSegmentIndicator* FOwner;
};

class TKRSegmentIndicator : public TKRBasicSegmentIndicator {
  KV_CLASS(TKRSegmentIndicator, TKRBasicSegmentIndicator)
public:
  explicit TKRSegmentIndicator(TComponent* AOwner = nullptr);
  ~TKRSegmentIndicator() override;
  void BeforeDestruction() override;

  TRZPinList* InputPins() const { return FInputPins.Get(); }
  TKRSegmentValue* Value() const { return FValue; }
  void SetValue(TKRSegmentValue* AValue) { FValue->Assign(AValue); }
  TKVComponentElements* Elements() const { return FElements; }
  void SetElements(TKVComponentElements* AValue) { FElements->Assign(AValue); }
  // The segment mask.
  uint32_t IntValue() const { return FIntValue.load(); }
  void SetIntValue(uint32_t AValue);

  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void SetListOwner(TComponent* AOwner) override;
  void InvalidateRange() override;
  void Loaded() override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;

private:
  friend class TKRSegmentValue;
  void UpdatePins();
  Ref<TRZPinList> FInputPins;
  TOwnedMember<TKRSegmentValue> FValue;
  TKVComponentElements* FElements;
  std::atomic<uint32_t> FIntValue{0};
  // The mask was read from a stream and not changed since: a change of type
  // (the stored one, read after it) leaves it as it is.
  std::atomic<bool> FMaskAsStored{false};
};

class TKRSegmentIndicatorLayer : public TKRSegmentIndicator {
  KV_CLASS(TKRSegmentIndicatorLayer, TKRSegmentIndicator)
public:
  using TKRSegmentIndicator::TKRSegmentIndicator;
};

class TKRExternalSegmentIndicatorElement : public TKRSegmentIndicator, public IKVDrawComponentElement {
  KV_CLASS(TKRExternalSegmentIndicatorElement, TKRSegmentIndicator, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRExternalSegmentIndicatorElement(TComponent* AOwner = nullptr, float AWidth = 0.125f,
                                              float AHeight = 0.2f, float AY = 0.5f);
  KR_ELEMENT_FORM(TKRSegmentIndicator)

private:
  TKRElementPlacement FPlacement;
};

// Rendered into pixels at Position with Size (fractions of the buffer's sides).
class TKRExternalSegmentIndicatorMatrixLayer : public TKRExternalSegmentIndicatorElement,
                                               public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalSegmentIndicatorMatrixLayer, TKRExternalSegmentIndicatorElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalSegmentIndicatorMatrixLayer(TComponent* AOwner = nullptr)
      : TKRExternalSegmentIndicatorElement(AOwner, 0.3f, 0.6f, 0) {}
  KR_MATRIX_FORM(TKRSegmentIndicator)
};

class TKRExternalSegmentIndicatorMatrixElement : public TKRExternalSegmentIndicatorMatrixLayer {
  KV_CLASS(TKRExternalSegmentIndicatorMatrixElement, TKRExternalSegmentIndicatorMatrixLayer)
public:
  using TKRExternalSegmentIndicatorMatrixLayer::TKRExternalSegmentIndicatorMatrixLayer;
};

namespace KRSegmentIndicator {
void RegisterPkg();
}

} // namespace Korvane
