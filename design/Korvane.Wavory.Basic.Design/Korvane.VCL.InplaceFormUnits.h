// The in-place editor forms the inspector shows inside a property row.
//
// TBasicInplaceForm: borderless, button-face coloured, "Tahoma" -11; its
// track bars repaint on a new form colour.
//
// Colour forms (TColorInplaceForm 314 x 53, TAlphaColorInplaceForm 352 x 72
// with its alpha bar): a 53 x 53 HSV wheel at the left and red, green and
// blue bars (0..255). Moving a bar reports OnColorChange once and turns the
// wheel to the bars' colour; moving the wheel sets the three bars (each
// reporting). SetColor moves wheel and bars without reporting. The wheel
// follows a colour thus: value = min / 255, saturation = (max - min) / 255;
// the hue only when the colour is not grey (a grey keeps the hue, black sets
// value and saturation 0 and leaves the hue); nothing when the wheel already
// shows exactly that colour. A press on any bar or the wheel calls
// OnEditorEnter and its release OnEditorLeave (one modification per drag).
//
// Ranged forms (TNumericInplaceForm, TRealInplaceFormUnit, 392 x 30): one bar
// over 0..4095 of 4096 units of the limits (SetLimits). Whole numbers: below
// a range of 100000 the bar is exact, wider ranges move in quarter steps
// (positions that are multiples of 4); a value the bar already shows does not
// move it; the bar writes Min + (Max - Min) * position / 4096 rounded. Reals
// are positioned in quarters of the limits and the bar writes
// Min * (1 - t) + Max * t, t = position / 4096, so a range as wide as the
// whole Double range gives finite values only. A value set while the form
// reports its own change is ignored.
//
// TEnumCanvasInplaceForm: a bar of flat picture buttons (one down at a time)
// laid out in right-aligned rows of buttons 2 pixels apart, 23 pixels per
// row; the form's height follows. SetSelectedValue puts down the button
// carrying the value, or releases every button when none does; a click
// reports the button's index and value.
//
// Threads: main thread only.
#pragma once

#include "Korvane.Design.Base.h"
#include "Vcl.Forms.h"

namespace Korvane {

class TLabel;
class TTrackBar;
class TSpeedButton;
class TBitmap;
class TMZHSVWheel;

class TBasicInplaceForm : public TForm {
  KV_CLASS(TBasicInplaceForm, TForm)
public:
  explicit TBasicInplaceForm(TComponent* AOwner = nullptr);

protected:
  void WndProc(TMessage& AMessage) override;
  TTrackBar* NewTrackBar(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight, int32_t AMax);
  TLabel* NewLabel(const String& ACaption, int32_t ALeft, int32_t ATop);
};

class TBasicColorInplaceForm : public TBasicInplaceForm {
  KV_CLASS(TBasicColorInplaceForm, TBasicInplaceForm)
public:
  explicit TBasicColorInplaceForm(TComponent* AOwner = nullptr);
  TLabel* LabelR;
  TLabel* LabelG;
  TLabel* LabelB;
  TTrackBar* TrackBarRed;
  TTrackBar* TrackBarGreen;
  TTrackBar* TrackBarBlue;
  TMZHSVWheel* MZHSVWheel;
  TNotifyEvent OnColorChange, OnEditorEnter, OnEditorLeave;

protected:
  void TrackBarChange(TObject* ASender);
  void MZHSVWheelChange(TObject* ASender);
  void MZHSVWheelMouseDown(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void FormMouseDown(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void FormMouseUp(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void HookBar(TTrackBar* ABar);
  // Turns the wheel to the colour (R, G, B), unless it shows it already.
  void UpdateHue(uint8_t R, uint8_t G, uint8_t B);
  // The bars follow (R, G, B) without reporting.
  void SetBars(uint8_t R, uint8_t G, uint8_t B);
  bool FInUpdate = false;
  bool FInWheelUpdate = false;
};

class TColorInplaceForm : public TBasicColorInplaceForm {
  KV_CLASS(TColorInplaceForm, TBasicColorInplaceForm)
public:
  using TBasicColorInplaceForm::TBasicColorInplaceForm;
  void SetColor(TColor AValue);
  TColor GetColor() const;
};

class TAlphaColorInplaceForm : public TBasicColorInplaceForm {
  KV_CLASS(TAlphaColorInplaceForm, TBasicColorInplaceForm)
public:
  explicit TAlphaColorInplaceForm(TComponent* AOwner = nullptr);
  TLabel* LabelA;
  TTrackBar* TrackBarAlpha;
  void SetColor(TAlphaColor AValue);
  TAlphaColor GetColor() const;
};

class TBasicRangedInplaceForm : public TBasicInplaceForm {
  KV_CLASS(TBasicRangedInplaceForm, TBasicInplaceForm)
public:
  explicit TBasicRangedInplaceForm(TComponent* AOwner = nullptr);
  TTrackBar* TrackBar;
  TNotifyEvent OnValueChange, OnEditorEnter, OnEditorLeave;
  void SetLimits(const Ref<IPropertyRange>& ALimits) { FLimits = ALimits; }

protected:
  virtual void TrackBarChange(TObject* ASender) = 0;
  void DoValueChange() {
    if (OnValueChange) OnValueChange(this);
  }
  void Attach(bool AOn);
  Ref<IPropertyRange> FLimits;

private:
  void BarMouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { OnEditorEnter(this); }
  void BarMouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { OnEditorLeave(this); }
  void BarEnter(TObject*) { OnEditorEnter(this); }
  void BarExit(TObject*) { OnEditorLeave(this); }
  void BarChange(TObject* ASender) { TrackBarChange(ASender); }
};

class TNumericInplaceForm : public TBasicRangedInplaceForm {
  KV_CLASS(TNumericInplaceForm, TBasicRangedInplaceForm)
public:
  using TBasicRangedInplaceForm::TBasicRangedInplaceForm;
  void SetValue(const TValue& AValue);
  int64_t GetValue() const { return FValue; }
  // The bar position of AValue over AMin..AMax, and the value of a position.
  static int32_t PositionOf(int64_t AValue, int64_t AMin, int64_t AMax);
  static int64_t ValueAt(int32_t APosition, int64_t AMin, int64_t AMax);

protected:
  void TrackBarChange(TObject* ASender) override;

private:
  int64_t FValue = 0;
};

class TRealInplaceFormUnit : public TBasicRangedInplaceForm {
  KV_CLASS(TRealInplaceFormUnit, TBasicRangedInplaceForm)
public:
  using TBasicRangedInplaceForm::TBasicRangedInplaceForm;
  void SetValue(const TValue& AValue);
  double GetValue() const { return FValue; }
  static int32_t PositionOf(double AValue, double AMin, double AMax);
  static double ValueAt(int32_t APosition, double AMin, double AMax);

protected:
  void TrackBarChange(TObject* ASender) override;

private:
  double FValue = 0;
  int32_t FInUpdate = 0;
};

using TOnEnumButtonClick = TMethodPointer<void(int32_t, int32_t)>;

class TEnumCanvasInplaceForm : public TForm {
  KV_CLASS(TEnumCanvasInplaceForm, TForm)
public:
  explicit TEnumCanvasInplaceForm(TComponent* AOwner = nullptr);
  TOnEnumButtonClick OnButtonClick;
  TSpeedButton* AddButton(TBitmap* ABitmap, const String& AHint, bool AIsDown, int32_t AValue, int32_t AWidth);
  void ArrangeButtons();
  void SetSelectedValue(int32_t AValue);
  int32_t ButtonCount() const { return int32_t(FButtons.size()); }
  TSpeedButton* Buttons(int32_t AIndex) const { return FButtons.at(size_t(AIndex)); }

protected:
  void Resize() override;

private:
  void ButtonClick(TObject* ASender);
  std::vector<TSpeedButton*> FButtons;
  TSpeedButton* FLastButton = nullptr;
  int32_t FLastWidth = 21;
};

} // namespace Korvane
