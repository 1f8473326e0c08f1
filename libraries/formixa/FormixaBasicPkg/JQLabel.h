// The label: its text drawn centred on the control, turned by Angle about
// the centre, fitted across (StretchMode: smNone at its measured width,
// smSqueeze narrowed to the width when wider, smStretch always scaled to
// it), plain or outlined (the font's pen on: the text as a path at
// 2 x 1.33 its em size, drawn scaled by 0.4625 x 0.505 with the pens at
// 0.001 of the radius). The font's Size is read at half the shorter side
// (in points); the clip, transform and settings go back after drawing, and
// a failure while drawing draws nothing more.
//
// TJQLabel: a string arriving on InputPin, from any thread, becomes Caption
// in a main-thread step; OnTextChanged then runs in a second one. The
// label's queued steps go with it. Other operations are ignored.
// TJQLabelLayer: the label as a draw layer. JQLabel::RegisterPkg: the
// component, and the layer under "Labels".
#pragma once

#include "JQBasicControls.h"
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

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void CMTextChanged(TMessage& M) override;
  // The text drawn: the control's.
  virtual String DrawnText() { return Text(); }

private:
  CXFont MakeFont(float AWidth, float AHeight) const;
  TOwnedMember<TJQControlFont> FFont;
  double FAngle = 0;
  TJQTextStretchMode FStretchMode = smNone;
  TNotifyEvent FOnTextChanged;
};

class TJQLabel : public TJQBasicCaptionLabel {
  KV_CLASS(TJQLabel, TJQBasicCaptionLabel)
public:
  explicit TJQLabel(TComponent* AOwner = nullptr);
  ~TJQLabel() override;
  void BeforeDestruction() override;
  TWYRZStringSinkPin* InputPin() const { return FInputPin.Get(); }

private:
  TRZNotifyResult PinNotification(const Ref<IRZNotifyOperation>& AOperation);
  Ref<TWYRZStringSinkPin> FInputPin;
};

class TJQLabelLayer : public TJQLabel {
  KV_CLASS(TJQLabelLayer, TJQLabel)
public:
  using TJQLabel::TJQLabel;
};

namespace JQLabel {
void RegisterPkg();
}

} // namespace Korvane
