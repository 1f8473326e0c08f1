// The linear gauge: a straight scale with ticks, labels and coloured ranges
// on a bordered face with captions, cylinder shading and glass, a hand that
// slides along a rail to the value, and extra hands in its element list.
//
// Face coordinates: the gauge is upright, x across, y along it, Min at the
// bottom (at the top with Scale.Reversed). Rotation turns the whole face
// (KVCalcTransformBackParams); at 90 and 270 degrees its width and height
// swap, which makes a horizontal gauge. For a face W x H (the drawing size
// less one pixel, turned), T is the border's whole thickness at min(W, H)
// (KRFaceLengths), Wi = W - 2T and Hi = H - 2T the inner sizes; hands and
// elements get the radii Wi / 2, Hi / 2 and the half thickness T / 2.
//
// Rail geometry (KRLinearRail), shared by ranges, scale and hands: the
// travel L = Rail.Length x Hi runs from y0 = Rail.Position.Y x Hi +
// (Hi - L) / 2 + T down to y0 + L; a share v (0 at Min, 1 at Max) lies at
// y0 + L - v L (1 - v with Reversed). The hand's origin is at x =
// Rail.Position.X x Wi + T, y = y0 + L - v (L + 0.5); Draw clamps v to
// [0, 1], HitTest does not. Dragging inverts it: p = (y0 + L - y) /
// (L + 0.5), clamped, 1 - p when reversed.
//
// Face bitmap (KRBuildFace with the linear content; it, the overlay and the
// face turned by a quarter hold only the part the target shows,
// TCXGraphics::ShownPart, made anew when a paint shows more): the range bar (from
// the bottom up, from the top down when reversed, each item Range x L,
// the one reaching past the travel cut there and ending the list), the
// scale (MajorTicks.Count over the travel, MinorTicks.Count between two;
// fewer than two majors draw no ticks and no labels; major ticks hidden:
// a minor tick at every position, the last labelled Max; labels measured in
// a 1000 x 1000 box and placed by their extent across the gauge, |cos a| w +
// |sin a| h for the label angle a), the curved shading (a vertical gradient
// white to Color with five stops at 0, .35, .45, .55, 1, or .45, .55, .65 in
// the middle on a turned face), then the rail bar, Hand.Width x Hi longer
// than the travel.
//
// Showing a value (PopulateValue): v = (Value - Min) / (Max - Min), 0 when
// Max = Min, not clamped; the hand jumps without animation, on the first
// value after creation or loading, at design time and while the gauge goes;
// otherwise it follows the shared animation clock, repainted by the 25 ms
// refresh timer (TKRHandAnimator). The elements then get Min, Max and Value.
//
// Painting (IntDraw): the face bitmap; clipped to the inside of the border,
// the elements in list order (linear ones with the rail and scale), then the
// gauge's own hand; then, through the back transform, the overlay (bevels
// and glass) over all of it. A failure while painting is swallowed.
//
// Mouse: elements topmost first. A move reaches each draggable element down
// to the first one hit (MouseEnter; the others MouseLeave); a press selects
// the topmost hit (the gauge takes the focus) and unselects the rest; up,
// leave and the wheel (+1 / -1 a notch) reach every element. At design time
// moves and presses reach no element.
//
// Hands (TKRLinearGaugeHand): a bar of w = Width x Hi across and m = Length
// x Wi long, narrowing over its outer TipLength to TipWidth, with three
// facets lit by white brushes every hand of the process shares (made once,
// held by each hand, so a hand never draws with a released brush), and a
// shadow shifted by 0.1 min(Wi, Hi) / 2 towards the lower right of the
// screen at any rotation, never over the rail (a shadow larger than a bitmap,
// TCXImage::MaxSide or MaxPixels, shows none). The target, current value and
// speed live under the hand's critical section: pins set them from any
// thread, the main thread animates and draws.
//
// Elements: TKRExternalLinearGaugeHandElement (its own input pin),
// TKRLinearGaugeMinMaxHandElement (the highest or lowest share the host
// showed, a share that is no number passed over, reset after AutoReset's
// interval), TKRExternalLinearGaugeControlHandElement
// (selected and dragged by the user, 1 % of its range a wheel notch; hidden
// or disabled it takes neither a press, a drag nor the wheel, though selected
// or pressed before; every write of Value goes to the state pin and
// OnChange, except a value that came from the state pin, which only reaches
// OnChange; one there that is not finite (NaN, an infinity) leaves Value as
// it was, a range with an end that is not finite Range). Each uses Range
// when enabled, else the host's Min and Max; equal limits give the Min end.
//
// Forms: TKRExternalLinearGauge (input pin; Value, Min, Max stored by the
// rules of KRAnalogInstrument.h), TKRLinearGauge (the window control, 60 x
// 250, no tab stop, Background, a repaint on gaining or losing the focus),
// TKRLinearGaugeLayer, TKRLinearGaugeElement (drawn by a host: Size 0.15 x
// 0.3 of its inner face, Position (0.5, 0) of its half sizes; it mirrors the
// host's Min, Max and Value), TKRExternalLinearGaugeElement (its own pin)
// and TKRExternalLinearGaugeMatrixLayer (Size 0.3 x 0.8 of the buffer at
// Position (0, 0)).
#pragma once

#include <memory>
#include <mutex>

#include "KRAnalogInstrument.h"
#include "KRElementForms.h"
#include "WYTypes.h"

namespace Korvane {

class TKRHandAnimator;

class TKRLinearGaugeRail : public TJQBasicControlProperty {
  KV_CLASS(TKRLinearGaugeRail, TJQBasicControlProperty)
public:
  TKRLinearGaugeRail(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  bool Visible() const { return Load(FVisible); }
  void SetVisible(bool AValue) { Store(FVisible, AValue); }
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue) { Store(FColor, AValue); }
  TJQElementOffsets* Position() const { return FPosition; }
  void SetPosition(TJQElementOffsets* AValue) { FPosition->Assign(AValue); }
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }
  TJQElementSize* Length() const { return FLength; }
  void SetLength(TJQElementSize* AValue) { FLength->Assign(AValue); }

private:
  bool FVisible = true;
  TAlphaColor FColor = 0xFF3C3C3C;
  TOwnedMember<TJQElementOffsets> FPosition;
  TOwnedMember<TJQElementSize> FWidth;
  TOwnedMember<TJQElementSize> FLength;
};

// The face geometry hands and elements are given: the inner radii, the
// border's half thickness, the face size and the coefficients.
struct TKRLinearFace {
  float RadiusX = 0, RadiusY = 0, HalfBorder = 0, Width = 0, Height = 0, XCoef = 1, YCoef = 1;
};

// The travel of a rail on a face (see the opening comment).
struct TKRLinearRail {
  float Wi, Hi, T, L, Y0;
  // Where the share AShare lies on the scale (Reversed already applied by the caller).
  float At(float AShare) const { return Y0 + L - AShare * L; }
};
TKRLinearRail KRLinearRail(TKRLinearGaugeRail* ARail, const TKRLinearFace& AFace);

struct TKRLinearFacetBrushes;

class TKRLinearGaugeHand : public TJQBasicControlProperty {
  KV_CLASS(TKRLinearGaugeHand, TJQBasicControlProperty)
public:
  TKRLinearGaugeHand(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  ~TKRLinearGaugeHand() override;
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue);
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }
  TJQElementSize* TipWidth() const { return FTipWidth; }
  void SetTipWidth(TJQElementSize* AValue) { FTipWidth->Assign(AValue); }
  TJQElementSize* TipLength() const { return FTipLength; }
  void SetTipLength(TJQElementSize* AValue) { FTipLength->Assign(AValue); }
  TJQElementSize* TailIndentSize() const { return FTailIndentSize; }
  void SetTailIndentSize(TJQElementSize* AValue) { FTailIndentSize->Assign(AValue); }
  TJQElementSize* Length() const { return FLength; }
  void SetLength(TJQElementSize* AValue) { FLength->Assign(AValue); }
  TKRElementShadow* Shadow() const { return FShadow; }
  void SetShadow(TKRElementShadow* AValue) { FShadow->Assign(AValue); }
  TKRHandAnimation* Animation() const { return FAnimation; }
  void SetAnimation(TKRHandAnimation* AValue) { FAnimation->Assign(AValue); }

  virtual TAlphaColor GetColor() { return Color(); }
  // A jump: target and current value AValue, speed 0.
  void SetValue(float AValue);
  void SetTargetValue(float AValue);
  float GetTargetValue();
  float GetCurrentValue();
  // One damped-spring step: true while the hand still moves.
  bool PerformAnimation();
  void DoInvalidateResources();

  // The hand's origin in face coordinates for the share AShare.
  TPointF Origin(float AShare, const TKRLinearFace& AFace, TKRLinearGaugeRail* ARail,
                 TKRReversibleGaugeScale* AScale) const;
  virtual void Draw(const CXGraphics& AGraphics, const TKRLinearFace& AFace, TKRRotation* ARotation,
                    TKRLinearGaugeRail* ARail, TKRReversibleGaugeScale* AScale);
  // Whether the hand and its shadow stay inside ARect (face coordinates) all along the travel.
  bool Within(const TCXRectF& ARect, const TKRLinearFace& AFace, TKRLinearGaugeRail* ARail) const;
  // Whether (X, Y), control pixels, lies on the outline of the last Draw at
  // the share AShare; AApply maps the face to the control.
  virtual bool HitTest(float X, float Y, const TKRLinearFace& AFace, float AShare, const TCXMatrix& AApply,
                       TKRLinearGaugeRail* ARail, TKRReversibleGaugeScale* AScale);

protected:
  void InvalidateOwner();

private:
  void CalculatePoints(float m, float w, float tl, float tw, float ti);

  TAlphaColor FColor = 0xFFFF0000;
  TOwnedMember<TJQElementSize> FWidth;
  TOwnedMember<TJQElementSize> FTipWidth;
  TOwnedMember<TJQElementSize> FTipLength;
  TOwnedMember<TJQElementSize> FTailIndentSize;
  TOwnedMember<TJQElementSize> FLength;
  TOwnedMember<TKRElementShadow> FShadow;
  TOwnedMember<TKRHandAnimation> FAnimation;

  Ref<ICriticalSection> FCriticalSection;
  float FTargetValue = 0, FCurrentValue = 0, FSpeed = 0;
  std::shared_ptr<const TKRLinearFacetBrushes> FBrushes;
  // The shape of the last Draw (main thread); rebuilt when FIsValid is false.
  std::atomic<bool> FIsValid{false};
  std::mutex FShapeMutex;
  bool FHasShape = false;
  TPointF FFull[6], FLeft[4], FRight[4], FTail[4], FShadowPoints[8];
  // The shadow filled once (the rail's strip left out), at FShadowOrigin in hand coordinates.
  CXCachedBitmap FShadowLayer;
  TPointF FShadowOrigin{};
  // A shadow reaching past what the target shows is filled only within the
  // reach of the target's clip over the hand's whole travel (FShadowReach,
  // hand coordinates); a later target reaching further fills it anew.
  bool FShadowCut = false;
  TCXRectF FShadowReach{};
  float FShapeWidth = 0;
};

class TKROptionalLinearGaugeHand : public TKRLinearGaugeHand {
  KV_CLASS(TKROptionalLinearGaugeHand, TKRLinearGaugeHand)
public:
  using TKRLinearGaugeHand::TKRLinearGaugeHand;
  bool Visible() const { return Load(FVisible); }
  void SetVisible(bool AValue) { Store(FVisible, AValue); }
  void Draw(const CXGraphics& AGraphics, const TKRLinearFace& AFace, TKRRotation* ARotation,
            TKRLinearGaugeRail* ARail, TKRReversibleGaugeScale* AScale) override;

private:
  bool FVisible = true;
};

// A hand the user selects and drags: hovered, selected (while its control
// has the focus) and both have colours of their own.
class TKRControlLinearGaugeHand : public TKRLinearGaugeHand {
  KV_CLASS(TKRControlLinearGaugeHand, TKRLinearGaugeHand)
public:
  using TKRLinearGaugeHand::TKRLinearGaugeHand;
  TAlphaColor SelectedColor() const { return Load(FSelectedColor); }
  void SetSelectedColor(TAlphaColor AValue);
  TAlphaColor MouseOverColor() const { return Load(FMouseOverColor); }
  void SetMouseOverColor(TAlphaColor AValue);
  TAlphaColor SelectedMouseOverColor() const { return Load(FSelectedMouseOverColor); }
  void SetSelectedMouseOverColor(TAlphaColor AValue);
  bool Selected() const { return FSelected; }
  void SetSelected(bool AValue);
  bool MouseOver() const { return FMouseOver; }
  void SetMouseOver(bool AValue, TPointF APosition, bool AInvalidate);
  bool MouseIsDown() const { return FMouseIsDown; }
  void SetMouseDown(bool AValue) { FMouseIsDown = AValue; }
  TPointF MousePosition();
  TAlphaColor GetColor() override;
  // Hovering is decided afresh at the stored mouse position first.
  void Draw(const CXGraphics& AGraphics, const TKRLinearFace& AFace, TKRRotation* ARotation,
            TKRLinearGaugeRail* ARail, TKRReversibleGaugeScale* AScale) override;

private:
  TAlphaColor FSelectedColor = 0xFF0000FF, FMouseOverColor = 0xFFFFA500, FSelectedMouseOverColor = 0xFF6495ED;
  std::atomic<bool> FSelected{false}, FMouseOver{false}, FMouseIsDown{false}, FInSelectionChange{false};
  std::mutex FMouseMutex;
  TPointF FMousePosition{-100000, -100000};
};

// An element a linear gauge draws on its rail and scale.
struct IKVLinearAnalogComponentElement : IKVDrawComponentElement {
  KV_GUID(IKVLinearAnalogComponentElement, "{584FE5FF-9904-4A35-8A95-BAE2BD0FBC17}")
  virtual void LinearAnalogDraw(const CXGraphics& AGraphics, bool AContoursOnly, const TKRLinearFace& AFace,
                                double AValue, double AMin, double AMax, TKRRotation* ARotation,
                                TKRLinearGaugeRail* ARail, TKRReversibleGaugeScale* AScale) = 0;
};

// An element of a linear gauge that takes the mouse; X, Y are control pixels,
// AApply maps the face to the control.
struct IKVHitLinearAnalogComponentElement : IKVHitTestComponentElement {
  KV_GUID(IKVHitLinearAnalogComponentElement, "{2E4FCB66-346F-4228-8E59-93CDCC4E9BBD}")
  virtual bool LinearAnalogHitTest(float X, float Y, const TKRLinearFace& AFace, double AValue, double AMin,
                                   double AMax, const TCXMatrix& AApply, TKRRotation* ARotation,
                                   TKRLinearGaugeRail* ARail, TKRReversibleGaugeScale* AScale) = 0;
  virtual void LinearAnalogMouseMove(float X, float Y, const TKRLinearFace& AFace, double AMin, double AMax,
                                     const TCXMatrix& AApply, TKRRotation* ARotation, TKRLinearGaugeRail* ARail,
                                     TKRReversibleGaugeScale* AScale) = 0;
};

class TKRBasicLinearGauge : public TKRBasicMinMaxInstrument {
  KV_CLASS(TKRBasicLinearGauge, TKRBasicMinMaxInstrument)
public:
  explicit TKRBasicLinearGauge(TComponent* AOwner = nullptr);
  ~TKRBasicLinearGauge() override;
  void BeforeDestruction() override;

  TAlphaColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TAlphaColor AValue) { FLock->GetAccess()->Setter(FColor, AValue, [this] { InvalidateRange(); }); }
  TJQRectControlBorder* Border() const { return FBorder; }
  void SetBorder(TJQRectControlBorder* AValue) { FBorder->Assign(AValue); }
  TKRReversibleGaugeScale* Scale() const { return FScale; }
  void SetScale(TKRReversibleGaugeScale* AValue) { FScale->Assign(AValue); }
  TJQVerticalCaption* Caption() const { return FCaption; }
  void SetCaption(TJQVerticalCaption* AValue) { FCaption->Assign(AValue); }
  TKRGlass* Glass() const { return FGlass; }
  void SetGlass(TKRGlass* AValue) { FGlass->Assign(AValue); }
  TKRLinearGaugeRail* Rail() const { return FRail; }
  void SetRail(TKRLinearGaugeRail* AValue) { FRail->Assign(AValue); }
  TKROptionalLinearGaugeHand* Hand() const { return FHand; }
  void SetHand(TKROptionalLinearGaugeHand* AValue) { FHand->Assign(AValue); }
  TKRAnalogGaugeScaleRanges* Ranges() const { return FRanges; }
  void SetRanges(TKRAnalogGaugeScaleRanges* AValue) { FRanges->Assign(AValue); }
  TKRRotation* Rotation() const { return FRotation; }
  void SetRotation(TKRRotation* AValue);
  bool Curved() const { return FLock->GetAccess()->Getter(FCurved); }
  void SetCurved(bool AValue) { FLock->GetAccess()->Setter(FCurved, AValue, [this] { InvalidateRange(); }); }
  TKVLinearAnalogComponentElements* Elements() const { return FElements; }
  void SetElements(TKVLinearAnalogComponentElements* AValue) { FElements->Assign(AValue); }

  void InvalidateValue() override;
  void InvalidateRange() override;
  void UpdateEmbeddedValues() override;
  void Loaded() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

  // Shows the value (see the opening comment).
  void PopulateValue();
  // The face geometry at the control's size less one pixel, and the
  // transform from face coordinates to control pixels.
  TKRLinearFace CalcMouseParams(TCXMatrix& AApply);
  // For a drawing AWidth x AHeight: the face size (AWidth, AHeight), the
  // outer size, the turned flag, the face transform and the back transform.
  TKRLinearFace CalcMouseParamsInt(float& AWidth, float& AHeight, float& AOuterWidth, float& AOuterHeight,
                                   bool& ATurned, TCXMatrix& AApply, TCXMatrix& ABack);
  // Whether the hand is subscribed to the animation clock (tests).
  bool Animating();
  CXBitmap FaceBitmap();
  CXBitmap OverlayBitmap();

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void ClearCache() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  bool DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) override;
  void DoMouseLeave() override;

private:
  void DrawContent(const CXGraphics& G, float W, float H, bool ATurned);
  void InvalidateElementSizes();
  bool Designing() const { return ComponentState().Contains(csDesigning); }

  std::atomic<bool> FReady{false};
  std::recursive_mutex FCacheMutex;
  CXBitmap FBackgroundBitmap, FGlassBitmap;
  CXCachedBitmap FFaceLayer, FOverlayLayer;
  // On a face turned by a quarter or a half, FFaceLayer holds the face already turned.
  bool FFaceLayerTurned = false;
  // The parts the layers hold (only what the target shows is made): of the
  // face, of the outer box (the overlay), and of the turned face.
  TCXRect FFacePart{}, FOuterPart{}, FTurnedPart{};
  TKVLinearAnalogComponentElements* FElements = nullptr;
  TAlphaColor FColor = 0xFFD3D3D3;
  bool FCurved = true;
  TOwnedMember<TJQRectControlBorder> FBorder;
  TOwnedMember<TKRReversibleGaugeScale> FScale;
  TOwnedMember<TKRAnalogGaugeScaleRanges> FRanges;
  TOwnedMember<TKRLinearGaugeRail> FRail;
  TOwnedMember<TKROptionalLinearGaugeHand> FHand;
  TOwnedMember<TKRGlass> FGlass;
  TOwnedMember<TJQVerticalCaption> FCaption;
  TOwnedMember<TKRRotation> FRotation;
  std::unique_ptr<TKRHandAnimator> FAnimator;
};

class TKRExternalLinearGauge : public TKRBasicLinearGauge {
  KV_CLASS(TKRExternalLinearGauge, TKRBasicLinearGauge)
public:
  explicit TKRExternalLinearGauge(TComponent* AOwner = nullptr);
  void SetListOwner(TComponent* AOwner) override;
  KR_PIN_RANGE_FORM()
};

class TKRLinearGauge : public TKRExternalLinearGauge {
  KV_CLASS(TKRLinearGauge, TKRExternalLinearGauge)
public:
  explicit TKRLinearGauge(TComponent* AOwner = nullptr);
  TJQControlBackground* Background() const { return FBackground; }
  void SetBackground(TJQControlBackground* AValue) { FBackground->Assign(AValue); }

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void WMSetFocus(TMessage& M) override;
  void WMKillFocus(TMessage& M) override;

private:
  TOwnedMember<TJQControlBackground> FBackground;
};

class TKRLinearGaugeLayer : public TKRExternalLinearGauge {
  KV_CLASS(TKRLinearGaugeLayer, TKRExternalLinearGauge)
public:
  using TKRExternalLinearGauge::TKRExternalLinearGauge;
};

class TKRBasicLinearGaugeElement : public TKRBasicLinearGauge, public IKVDrawComponentElement {
  KV_CLASS(TKRBasicLinearGaugeElement, TKRBasicLinearGauge, IKVComponentElement, IKVDrawComponentElement)
public:
  using TKRBasicLinearGauge::TKRBasicLinearGauge;
};

class TKRLinearGaugeElement : public TKRBasicLinearGaugeElement,
                              public IKVAnalogValueElement,
                              public IKVAnalogComponentElement {
  KV_CLASS(TKRLinearGaugeElement, TKRBasicLinearGaugeElement, IKVAnalogValueElement, IKVAnalogComponentElement)
public:
  TKRLinearGaugeElement(TComponent* AOwner = nullptr, float AWidth = 0.15f, float AHeight = 0.3f, float AX = 0.5f,
                        float AY = 0);
  KR_ELEMENT_FORM(TKRBasicLinearGauge)
  void AnalogDraw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,
                  float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) override {
    Draw(AGraphics, AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef, AYCoef);
  }
  // The host's Min, Max and Value, in this order.
  void SetMinMaxValue(double AMin, double AMax, double AValue) override;

private:
  TKRElementPlacement FPlacement;
};

class TKRExternalLinearGaugeElement : public TKRLinearGaugeElement {
  KV_CLASS(TKRExternalLinearGaugeElement, TKRLinearGaugeElement)
public:
  TKRExternalLinearGaugeElement(TComponent* AOwner = nullptr, float AWidth = 0.15f, float AHeight = 0.3f,
                                float AX = 0.5f, float AY = 0);
  void SetListOwner(TComponent* AOwner) override;
  void SetList(TWYComponentItems* AList) override;
  // Its values come from its pin.
  void SetMinMaxValue(double, double, double) override {}
  KR_PIN_RANGE_FORM()
};

class TKRExternalLinearGaugeMatrixLayer : public TKRExternalLinearGaugeElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalLinearGaugeMatrixLayer, TKRExternalLinearGaugeElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalLinearGaugeMatrixLayer(TComponent* AOwner = nullptr)
      : TKRExternalLinearGaugeElement(AOwner, 0.3f, 0.8f, 0, 0) {}
  KR_MATRIX_FORM(TKRExternalLinearGaugeElement)
};

// ---------------------------------------------------------------------------
// Hand elements

// The element as the owner of its hand: a change repaints the host.
class TKRBasicLinearGaugeHand : public TKVDrawComponentElement {
  KV_CLASS(TKRBasicLinearGaugeHand, TKVDrawComponentElement)
public:
  // AMakeHand: the hand the element owns (nil: a plain one).
  explicit TKRBasicLinearGaugeHand(TComponent* AOwner = nullptr,
                                   const std::function<TKRLinearGaugeHand*(TKRBasicLinearGaugeHand*)>& AMakeHand = nullptr);
  ~TKRBasicLinearGaugeHand() override;
  TKRLinearGaugeHand* GaugeHand() const { return FHand; }
  TKRBasicLinearGauge* Gauge() const;
  // A repaint of the host (and of the element).
  void InvalidateRange() override { Invalidate(); }
  void InvalidateValue() override {}
  void Invalidate() override;
  void SelectionChange() override { InvalidateRange(); }
  bool GetIsFocused() override;
  void InvalidateSize() override;

protected:
  TKRLinearGaugeHand* FHand;
};

class TKRBasicLinearGaugeHandElement : public TKRBasicLinearGaugeHand,
                                       public IKVLinearAnalogComponentElement,
                                       public IKVAnalogValueElement {
  KV_CLASS(TKRBasicLinearGaugeHandElement, TKRBasicLinearGaugeHand, IKVLinearAnalogComponentElement,
           IKVAnalogValueElement)
public:
  explicit TKRBasicLinearGaugeHandElement(
      TComponent* AOwner = nullptr,
      const std::function<TKRLinearGaugeHand*(TKRBasicLinearGaugeHand*)>& AMakeHand = nullptr);
  ~TKRBasicLinearGaugeHandElement() override;
  void LinearAnalogDraw(const CXGraphics& AGraphics, bool AContoursOnly, const TKRLinearFace& AFace, double AValue,
                        double AMin, double AMax, TKRRotation* ARotation, TKRLinearGaugeRail* ARail,
                        TKRReversibleGaugeScale* AScale) override;
  // The host's values (this class takes none).
  void SetMinMaxValue(double, double, double) override {}
  void Draw(const CXGraphics&, bool, float, float, float, float, float, float) override {}
  void Loaded() override;
  void BeforeDestruction() override;
  void SetListOwner(TComponent* AOwner) override;
  bool Animating();
  // The list item's face, for both paths that reach it.
  TPersistent* GetOwnerProperty() override { return TWYCustomControlItem::GetOwnerProperty(); }
  int32_t GetIndex() override { return TWYCustomControlItem::GetIndex(); }
  void SetList(TWYComponentItems* AList) override { TWYCustomControlItem::SetList(AList); }
  TWYComponentItems* GetList() override { return TWYCustomControlItem::GetList(); }
  TComponent* GetListOwner() override { return TWYCustomControlItem::GetListOwner(); }
  TComponent* GetComponentInstance() override { return this; }
  void SetIndex(int32_t AIndex) override { TWYCustomControlItem::SetIndex(AIndex); }
  TClass GetCollectionClass() const override { return TKVLinearAnalogComponentElements::ClassInfo(); }
  void InvalidateSize() override { TKRBasicLinearGaugeHand::InvalidateSize(); }

protected:
  void AnimateToValue(float AValue);
  std::unique_ptr<TKRHandAnimator> FAnimator;
};

class TKRBasicExternalLinearGaugeHandElement : public TKRBasicLinearGaugeHandElement {
  KV_CLASS(TKRBasicExternalLinearGaugeHandElement, TKRBasicLinearGaugeHandElement)
public:
  explicit TKRBasicExternalLinearGaugeHandElement(
      TComponent* AOwner = nullptr,
      const std::function<TKRLinearGaugeHand*(TKRBasicLinearGaugeHand*)>& AMakeHand = nullptr);
  TKRGaugeHandMinMax* Range() const { return FRange; }
  void SetRange(TKRGaugeHandMinMax* AValue) { FRange->Assign(AValue); }
  double Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetValue(double AValue) { IntSetValue(AValue); }
  void SetMinMaxValue(double AMin, double AMax, double AValue) override;
  void InvalidateValue() override;
  void InvalidateRange() override;

protected:
  virtual bool GetRangeStored() { return true; }
  virtual void IntSetValue(double AValue);
  // The limits: Range when enabled, else the host's (or AMin, AMax given).
  std::pair<double, double> Limits();
  std::pair<double, double> Limits(double AMin, double AMax);
  double FValue = 0, FHostMin = 0, FHostMax = 100;
  TOwnedMember<TKRGaugeHandMinMax> FRange;
};

class TKRExternalLinearGaugeHandElement : public TKRBasicExternalLinearGaugeHandElement {
  KV_CLASS(TKRExternalLinearGaugeHandElement, TKRBasicExternalLinearGaugeHandElement)
public:
  explicit TKRExternalLinearGaugeHandElement(TComponent* AOwner = nullptr);
  TRZRealAndRangedSinkPin* InputPin() const { return FInputPin.Get(); }
  TKRLinearGaugeHand* Hand() const { return FHand; }
  void SetHand(TKRLinearGaugeHand* AValue) { FHand->Assign(AValue); }
  void SetListOwner(TComponent* AOwner) override;
  void SetList(TWYComponentItems* AList) override;

protected:
  bool GetRangeStored() override { return !FInputPin->GetRangePopulated(); }

private:
  bool IsValueStored() const { return FValue != 0 && !FInputPin->IsConnected(); }
  Ref<TRZRealAndRangedSinkPin> FInputPin;
};

class TKRLinearGaugeMinMaxHandElement : public TKRBasicExternalLinearGaugeHandElement {
  KV_CLASS(TKRLinearGaugeMinMaxHandElement, TKRBasicExternalLinearGaugeHandElement)
public:
  explicit TKRLinearGaugeMinMaxHandElement(TComponent* AOwner = nullptr);
  ~TKRLinearGaugeMinMaxHandElement() override;
  TKRLinearGaugeHand* Hand() const { return FHand; }
  void SetHand(TKRLinearGaugeHand* AValue) { FHand->Assign(AValue); }
  TKRGaugeMinMaxMode Mode() const { return FLock->GetAccess()->Getter(FMode); }
  void SetMode(TKRGaugeMinMaxMode AValue);
  TKRGaugeMinMaxAutoReset* AutoReset() const { return FAutoReset; }
  void SetAutoReset(TKRGaugeMinMaxAutoReset* AValue) { FAutoReset->Assign(AValue); }
  // The tracked share (0 at the host's Min, 1 at its Max; one that is no
  // number is passed over).
  double Tracked() const { return FLock->GetAccess()->Getter(FTracked); }
  void Reset();
  void SetMinMaxValue(double AMin, double AMax, double AValue) override;
  void InvalidateValue() override;
  void Loaded() override;
  void SetListOwner(TComponent* AOwner) override;

private:
  TKRGaugeMinMaxMode FMode = gmmMax;
  double FTracked = 0, FResetValue = 0;
  bool FFirstValue = true;
  TKRGaugeMinMaxAutoReset* FAutoReset;
};

class TKRExternalLinearGaugeControlHandElement : public TKRBasicExternalLinearGaugeHandElement,
                                                 public IKVHitLinearAnalogComponentElement {
  KV_CLASS(TKRExternalLinearGaugeControlHandElement, TKRBasicExternalLinearGaugeHandElement,
           IKVHitLinearAnalogComponentElement)
public:
  explicit TKRExternalLinearGaugeControlHandElement(TComponent* AOwner = nullptr);
  TRZRealAndRangedStatePin* StatePin() const { return FStatePin.Get(); }
  TKRControlLinearGaugeHand* Hand() const { return static_cast<TKRControlLinearGaugeHand*>(FHand); }
  void SetHand(TKRControlLinearGaugeHand* AValue) { FHand->Assign(AValue); }
  TWYRealRangedNotifyEvent OnChange() const { return FLock->GetAccess()->Getter(FOnChange); }
  void SetOnChange(const TWYRealRangedNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnChange, AValue); }

  bool LinearAnalogHitTest(float X, float Y, const TKRLinearFace& AFace, double AValue, double AMin, double AMax,
                           const TCXMatrix& AApply, TKRRotation* ARotation, TKRLinearGaugeRail* ARail,
                           TKRReversibleGaugeScale* AScale) override;
  void LinearAnalogMouseMove(float X, float Y, const TKRLinearFace& AFace, double AMin, double AMax,
                             const TCXMatrix& AApply, TKRRotation* ARotation, TKRLinearGaugeRail* ARail,
                             TKRReversibleGaugeScale* AScale) override;
  // Through the host's geometry (false outside a linear gauge).
  bool HitTest(float X, float Y, const TKVHitTestGeometry& AGeometry) override;
  void MouseMove(TShiftState, float, float, const TKVHitTestGeometry&) override {}
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y,
                 const TKVHitTestGeometry& AGeometry) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y, const TKVHitTestGeometry& AGeometry) override;
  void MouseEnter(float X, float Y) override;
  void MouseLeave() override;
  bool MouseWheel(TShiftState AShift, int32_t AWheelDelta, float X, float Y,
                  const TKVHitTestGeometry& AGeometry) override;
  void Unselect() override { Hand()->SetSelected(false); }
  void SetListOwner(TComponent* AOwner) override;
  void SetList(TWYComponentItems* AList) override;

protected:
  void IntSetValue(double AValue) override;

private:
  Ref<TRZRealAndRangedStatePin> FStatePin;
  TWYRealRangedNotifyEvent FOnChange;
  std::atomic<bool> FInPinUpdate{false};
};

namespace KRLinearGauge {
void RegisterPkg();
}

} // namespace Korvane
