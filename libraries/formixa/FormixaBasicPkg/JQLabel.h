// The label: its text drawn centred on the control, turned by Angle about
// the centre (taken within a turn; an Angle that is not a number or is
// infinite, kept as set, draws unturned), fitted across (StretchMode: smNone at its measured width,
// smSqueeze narrowed to the width when wider, smStretch always scaled to
// it), plain or outlined (the font's pen on: the text as a path at
// 2 x 1.33 its em size, drawn scaled by 0.4625 x 0.505 with the pens at
// 0.001 of the radius). The font's Size is read at half the shorter side
// (in points); the clip, transform and settings go back after drawing, and
// a failure while drawing draws nothing more.
//
// TJQLabel: a string arriving on InputPin, from any thread, becomes Caption
// in a main-thread step; OnTextChanged then runs in a second one, once for
// each string a step shows. One such step waits at a time and shows the
// newest string when it runs (strings that arrive meanwhile replace each
// other unshown); an OnTextChanged step already queued runs before the next
// string's step. The label's queued steps go with it (the control base drops
// them when it goes). A host's value or time given to an element on another
// thread is shown the same way, without OnTextChanged; on the main thread
// at once.
// Other operations are ignored.
// TJQLabelLayer: the label as a draw layer.
//
// Elements (Position 0, 0.5; Size 0.3 x 0.15; drawn centred on the host
// and moved by Position): TJQAnalogLabelElement shows the value its gauge
// hands it (FloatToStr: the shortest form of at most 15 significant digits,
// the process locale's separator); TJQTimeLabelElement the time its clock
// hands it (DateTimeToStr: short date and long time, the date alone at
// midnight); TJQExternalLabelElement its Caption or what arrives on its
// InputPin, as the label (the pin is disconnected when it leaves its list).
// TJQExternalLabelMatrixLayer (Size 1 x 0.3, Position 0, 0, a yellow font)
// renders into pixels at Position and Size (whole pixels within the 32-bit
// range, a huge one at its nearer end, one not a number as 0), nothing
// while not Visible; TJQExternalLabelMatrixElement is for streaming.
// JQLabel::RegisterPkg: the component; the layer, the external element, the
// gauge element, the clock element and the matrix layer under "Labels"; the
// matrix element.
#pragma once

#include <memory>

#include "JQBasicControls.h"
#include "KRElementForms.h"
#include "KVComponentElements.h"
#include "WYDataPins.h"

namespace Korvane {

enum TJQTextStretchMode : uint8_t { smNone, smSqueeze, smStretch };

class TJQBasicCaptionLabel : public TJQBasicControl {
  KV_CLASS(TJQBasicCaptionLabel, TJQBasicControl)
public:
  explicit TJQBasicCaptionLabel(TComponent* AOwner = nullptr);
  TJQControlFont* Font() const { return FFont; }
  void SetFont(TJQControlFont* AValue) { FFont->Assign(AValue); }
  double Angle() const { return FLock->GetAccess()->Getter(FAngle); }
  void SetAngle(double AValue);
  TJQTextStretchMode StretchMode() const { return FLock->GetAccess()->Getter(FStretchMode); }
  void SetStretchMode(TJQTextStretchMode AValue);
  TNotifyEvent OnTextChanged() const { return FLock->GetAccess()->Getter(FOnTextChanged); }
  void SetOnTextChanged(const TNotifyEvent& AValue);

  // The horizontal scale the text gets in a drawing area AWidth x AHeight:
  // 1, or AWidth over the text's measured width as StretchMode asks.
  float TextScale(const CXGraphics& AGraphics, float AWidth, float AHeight);
  // Shows AText from any thread: at once on the main thread, else in a
  // main-thread step queued as a string from the pin is (without
  // OnTextChanged).
  void ShowText(const String& AText);

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void CMTextChanged(TMessage& M) override;
  // The text drawn: the control's.
  virtual String DrawnText() { return Text(); }
  // The text pin of the label forms that have one (owned by this control).
  Ref<TWYRZStringSinkPin> MakeTextPin();

private:
  struct TPendingText;
  // AText becomes the text in a main-thread step (one waits at a time, and
  // shows the newest); with ATextChanged, OnTextChanged follows in a second.
  void QueueText(const String& AText, bool ATextChanged);
  CXFont MakeFont(float AWidth, float AHeight) const;
  TOwnedMember<TJQControlFont> FFont;
  double FAngle = 0;
  TJQTextStretchMode FStretchMode = smNone;
  TNotifyEvent FOnTextChanged;
  std::shared_ptr<TPendingText> FPendingText;
};

class TJQLabel : public TJQBasicCaptionLabel {
  KV_CLASS(TJQLabel, TJQBasicCaptionLabel)
public:
  explicit TJQLabel(TComponent* AOwner = nullptr);
  TWYRZStringSinkPin* InputPin() const { return FInputPin.Get(); }

private:
  Ref<TWYRZStringSinkPin> FInputPin;
};

class TJQLabelLayer : public TJQLabel {
  KV_CLASS(TJQLabelLayer, TJQLabel)
public:
  using TJQLabel::TJQLabel;
};

class TJQBasicCaptionLabelElement : public TJQBasicCaptionLabel, public IKVDrawComponentElement {
  KV_CLASS(TJQBasicCaptionLabelElement, TJQBasicCaptionLabel, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TJQBasicCaptionLabelElement(TComponent* AOwner = nullptr, float AWidth = 0.3f, float AHeight = 0.15f,
                                       float AX = 0, float AY = 0.5f);
  KR_ELEMENT_FORM(TJQBasicCaptionLabel)

private:
  TKRElementPlacement FPlacement;
};

class TJQAnalogLabelElement : public TJQBasicCaptionLabelElement,
                              public IKVAnalogValueElement,
                              public IKVAnalogComponentElement {
  KV_CLASS(TJQAnalogLabelElement, TJQBasicCaptionLabelElement, IKVAnalogValueElement, IKVAnalogComponentElement)
public:
  using TJQBasicCaptionLabelElement::TJQBasicCaptionLabelElement;
  void SetMinMaxValue(double AMin, double AMax, double AValue) override;
  void AnalogDraw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,
                  float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) override;
  void Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight, float AHostWidth,
            float AHostHeight, float AXCoef, float AYCoef) override {
    TJQBasicCaptionLabelElement::Draw(AGraphics, AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight,
                                      AXCoef, AYCoef);
  }
  void Invalidate() override { TJQBasicCaptionLabelElement::Invalidate(); }
  void SetListOwner(TComponent* AOwner) override { TJQBasicCaptionLabel::SetListOwner(AOwner); }
  KR_ELEMENT_ITEM_FORWARDS(TKVComponentElements)
};

class TJQTimeLabelElement : public TJQBasicCaptionLabelElement, public IKVClockComponentElement {
  KV_CLASS(TJQTimeLabelElement, TJQBasicCaptionLabelElement, IKVClockComponentElement)
public:
  using TJQBasicCaptionLabelElement::TJQBasicCaptionLabelElement;
  void SetTime(TDateTime ATime) override;
  void TimeDraw(const CXGraphics& AGraphics, bool AContoursOnly, float ACenterX, float ACenterY, float AHalfWidth,
                float AHalfHeight, float AHostWidth, float AHostHeight, float AOuterWidth, float AOuterHeight,
                float AXCoef, float AYCoef) override;
  void Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight, float AHostWidth,
            float AHostHeight, float AXCoef, float AYCoef) override {
    TJQBasicCaptionLabelElement::Draw(AGraphics, AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight,
                                      AXCoef, AYCoef);
  }
  void Invalidate() override { TJQBasicCaptionLabelElement::Invalidate(); }
  void SetListOwner(TComponent* AOwner) override { TJQBasicCaptionLabel::SetListOwner(AOwner); }
  KR_ELEMENT_ITEM_FORWARDS(TKVComponentElements)
};

class TJQExternalLabelElement : public TJQBasicCaptionLabelElement {
  KV_CLASS(TJQExternalLabelElement, TJQBasicCaptionLabelElement)
public:
  explicit TJQExternalLabelElement(TComponent* AOwner = nullptr, float AWidth = 0.3f, float AHeight = 0.15f,
                                   float AX = 0, float AY = 0.5f);
  TWYRZStringSinkPin* InputPin() const { return FInputPin.Get(); }
  void SetListOwner(TComponent* AOwner) override;

private:
  Ref<TWYRZStringSinkPin> FInputPin;
};

class TJQExternalLabelMatrixLayer : public TJQExternalLabelElement, public IKVMatrixComponentElement {
  KV_CLASS(TJQExternalLabelMatrixLayer, TJQExternalLabelElement, IKVMatrixComponentElement)
public:
  explicit TJQExternalLabelMatrixLayer(TComponent* AOwner = nullptr);
  KR_MATRIX_FORM(TJQExternalLabelElement)
};

class TJQExternalLabelMatrixElement : public TJQExternalLabelMatrixLayer {
  KV_CLASS(TJQExternalLabelMatrixElement, TJQExternalLabelMatrixLayer)
public:
  using TJQExternalLabelMatrixLayer::TJQExternalLabelMatrixLayer;
};

namespace JQLabel {
void RegisterPkg();
}

} // namespace Korvane
