/*
 * Implements small property-editing forms: colour bars paired with a hue wheel, a single bar over
 * a numeric range, and a strip of picture buttons. In the colour forms the bars hold the colour
 * and GetColor reads only them; the wheel is a second view, turned by UpdateHue and read by
 * MZHSVWheelChange. FInUpdate and FInWheelUpdate stop the two views from driving each other in a
 * loop. The ranged forms keep the value in FValue and convert with PositionOf and ValueAt, so
 * SetLimits must come before SetValue or a bar move. The button form lays itself out again on each
 * resize.
 */
#include "Korvane.VCL.InplaceFormUnits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "MZBasicHueWheel.h"
#include "MZHSVWheel.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Graphics.h"
#include "Vcl.StdCtrls.h"
#include "Winapi.Messages.h"

namespace Korvane {

KV_CLASS_IMPL(TBasicInplaceForm)
KV_CLASS_IMPL(TBasicColorInplaceForm)
KV_CLASS_IMPL(TColorInplaceForm)
KV_CLASS_IMPL(TAlphaColorInplaceForm)
KV_CLASS_IMPL(TBasicRangedInplaceForm)
KV_CLASS_IMPL(TNumericInplaceForm)
KV_CLASS_IMPL(TRealInplaceFormUnit)
KV_CLASS_IMPL(TEnumCanvasInplaceForm)

namespace {

// The bars stop at kBarUnits - 1 while the conversions divide by kBarUnits, so a value at the
// upper limit computes to 4096 and is clamped to 4095.
constexpr int32_t kBarUnits = 4096;

// Shared by TBasicInplaceForm and TEnumCanvasInplaceForm, which have no common base below TForm.
// The border goes first, because the client size set at the end depends on it.
void StyleForm(TForm* AForm, int32_t AWidth, int32_t AHeight) {
  AForm->SetBorderStyle(bsNone);
  AForm->SetColor(clBtnFace);
  AForm->Font()->SetName("Tahoma");
  // A negative height measures the characters themselves, without the internal leading a positive
  // one would include.
  AForm->Font()->SetHeight(-11);
  AForm->SetPosition(poDesigned);
  AForm->SetClientSize(AWidth, AHeight);
}

} // namespace

// ---------------------------------------------------------------------------

TBasicInplaceForm::TBasicInplaceForm(TComponent* AOwner) : TForm(AOwner) { StyleForm(this, 320, 240); }

void TBasicInplaceForm::WndProc(TMessage& AMessage) {
  TForm::WndProc(AMessage);
  if (AMessage.Msg != CM_COLORCHANGED) return;
  // The bars paint on the form's colour: repaint them on the new one.
  std::function<void(TWinControl*)> walk = [&](TWinControl* AParent) {
    for (int32_t i = 0; i < AParent->ControlCount(); ++i) {
      TControl* c = AParent->Controls(i);
      // A bar is a window control too, so it is also walked below for children of its own.
      if (auto* bar = dynamic_cast<TTrackBar*>(c)) bar->Perform(CM_RECREATEWND, 0, 0);
      if (auto* w = dynamic_cast<TWinControl*>(c)) walk(w);
    }
  };
  walk(this);
}

// The form owns the bar and is its parent, so the bar is freed with the form. No OnChange is set
// here: callers hook it afterwards, so the set-up reports nothing.
TTrackBar* TBasicInplaceForm::NewTrackBar(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight,
                                          int32_t AMax) {
  TTrackBar* bar = TTrackBar::Create(this);
  bar->SetParent(this);
  bar->SetBounds(ALeft, ATop, AWidth, AHeight);
  // Anchored on both sides, the bar stretches when the form's width changes.
  bar->SetAnchors(TAnchors{akLeft, akTop, akRight});
  bar->SetMax(AMax);
  bar->SetThumbLength(15);
  bar->SetTickMarks(tmBoth);
  bar->SetTickStyle(tsNone);
  return bar;
}

TLabel* TBasicInplaceForm::NewLabel(const String& ACaption, int32_t ALeft, int32_t ATop) {
  TLabel* label = TLabel::Create(this);
  label->SetParent(this);
  label->SetCaption(ACaption);
  label->SetLeft(ALeft);
  label->SetTop(ATop);
  return label;
}

// ---------------------------------------------------------------------------
// Colour forms

TBasicColorInplaceForm::TBasicColorInplaceForm(TComponent* AOwner) : TBasicInplaceForm(AOwner) {
  SetClientSize(314, 53);
  LabelR = NewLabel("R", 57, 3);
  LabelG = NewLabel("G", 57, 20);
  LabelB = NewLabel("B", 57, 38);
  TrackBarRed = NewTrackBar(64, 0, 250, 17, 255);
  TrackBarGreen = NewTrackBar(64, 17, 250, 19, 255);
  TrackBarBlue = NewTrackBar(64, 34, 250, 21, 255);
  MZHSVWheel = TMZHSVWheel::Create(this);
  MZHSVWheel->SetParent(this);
  MZHSVWheel->SetBounds(0, 0, 53, 53);
  MZHSVWheel->SetAlign(alLeft);
  MZHSVWheel->SetOnChange(TNotifyEvent(this, &TBasicColorInplaceForm::MZHSVWheelChange));
  MZHSVWheel->OnMouseDown = TMouseEvent(this, &TBasicColorInplaceForm::MZHSVWheelMouseDown);
  MZHSVWheel->OnMouseUp = TMouseEvent(this, &TBasicColorInplaceForm::FormMouseUp);
  for (TTrackBar* bar : {TrackBarRed, TrackBarGreen, TrackBarBlue}) HookBar(bar);
  // A click on the form or on a label runs the same handler as a bar move, so it reports the bars'
  // present colour again.
  OnClick = TNotifyEvent(this, &TBasicColorInplaceForm::TrackBarChange);
  for (TLabel* label : {LabelR, LabelG, LabelB}) label->OnClick = OnClick;
}

void TBasicColorInplaceForm::HookBar(TTrackBar* ABar) {
  ABar->OnMouseDown = TMouseEvent(this, &TBasicColorInplaceForm::FormMouseDown);
  ABar->OnMouseUp = TMouseEvent(this, &TBasicColorInplaceForm::FormMouseUp);
  ABar->OnChange = TNotifyEvent(this, &TBasicColorInplaceForm::TrackBarChange);
}

// Reads all the bars whichever one moved, turns the wheel, then reports. FInUpdate stays set
// throughout, so the wheel's own change event and a SetColor call from the OnColorChange handler
// both return at once. The catch clears the flag, otherwise one throwing handler would leave the
// form deaf to later moves.
void TBasicColorInplaceForm::TrackBarChange(TObject*) {
  if (FInUpdate) return;
  FInUpdate = true;
  try {
    UpdateHue(uint8_t(TrackBarRed->Position()), uint8_t(TrackBarGreen->Position()),
              uint8_t(TrackBarBlue->Position()));
    if (OnColorChange) OnColorChange(this);
  } catch (...) {
    FInUpdate = false;
    throw;
  }
  FInUpdate = false;
}

namespace {

// The wheel keeps its hue as a fraction of a turn, hence the factor 360 for the conversions; l
// receives the lightness from the first call.
TAlphaColor WheelColor(const TMZHSVWheel* AWheel) {
  double l = 0;
  MZHSVToHSL(double(AWheel->Hue()) * 360, AWheel->Saturation(), AWheel->Value(), l);
  return MZHSLToRGB(double(AWheel->Hue()) * 360, AWheel->Saturation(), l);
}

} // namespace

void TBasicColorInplaceForm::MZHSVWheelChange(TObject*) {
  if (FInUpdate) return;
  const TAlphaColor c = WheelColor(MZHSVWheel);
  // FInUpdate is left clear on purpose of reporting: each bar that moves runs TrackBarChange,
  // which raises OnColorChange, while FInWheelUpdate makes UpdateHue leave the wheel alone. A
  // handler can therefore see a mix of new and old channels until the last bar is set.
  FInWheelUpdate = true;
  try {
    TrackBarRed->SetPosition(KVGetRed(c));
    TrackBarGreen->SetPosition(KVGetGreen(c));
    TrackBarBlue->SetPosition(KVGetBlue(c));
  } catch (...) {
    FInWheelUpdate = false;
    throw;
  }
  FInWheelUpdate = false;
}

// Callers hold FInUpdate, since each setter below may fire the wheel's change event. Example:
// (200, 100, 50) has lo 50, hi 200 and delta 150, giving value 0.196, saturation 0.588, h = 50 /
// 150 = 0.333 and hue 0.056, or 20 degrees.
void TBasicColorInplaceForm::UpdateHue(uint8_t R, uint8_t G, uint8_t B) {
  if (FInWheelUpdate) return;
  const TAlphaColor present = WheelColor(MZHSVWheel);
  // Many wheel settings round to the same 8-bit colour; without this test the wheel would shift
  // although its colour already matches.
  if (KVGetRed(present) == R && KVGetGreen(present) == G && KVGetBlue(present) == B) return;
  const int32_t lo = std::min({R, G, B}), hi = std::max({R, G, B}), delta = hi - lo;
  MZHSVWheel->SetValue(float(lo) / 255);
  if (hi == 0) {
    MZHSVWheel->SetSaturation(0);
    return;
  }
  double h;
  // A grey lands in this branch because its channels are all equal, so the divisor is kept at 1 or
  // more. In the other two branches red is below hi and delta cannot be 0.
  if (R == hi) h = double(G - B) / std::max(delta, 1);
  else if (G == hi) h = double(B - R) / delta + 2;
  else h = double(R - G) / delta + 4;
  // Reds leaning to blue come out negative: (200, 50, 100) gives -0.333, which becomes 5.667, or
  // 340 degrees.
  if (h < 0) h += 6;
  if (h > 6) h -= 6;
  if (delta != 0) MZHSVWheel->SetHue(float(h / 6)); // a grey keeps the hue
  MZHSVWheel->SetSaturation(float(delta) / 255);
}

// The caller must hold FInUpdate; otherwise each SetPosition would report a half-set colour.
void TBasicColorInplaceForm::SetBars(uint8_t R, uint8_t G, uint8_t B) {
  UpdateHue(R, G, B);
  TrackBarRed->SetPosition(R);
  TrackBarGreen->SetPosition(G);
  TrackBarBlue->SetPosition(B);
}

void TBasicColorInplaceForm::MZHSVWheelMouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  // OnClick is TrackBarChange as set in the constructor, so the bars' colour is reported before
  // OnEditorEnter.
  if (OnClick) OnClick(this);
  OnEditorEnter(this);
}

void TBasicColorInplaceForm::FormMouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  OnEditorEnter(this);
}

void TBasicColorInplaceForm::FormMouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  OnEditorLeave(this);
}

void TColorInplaceForm::SetColor(TColor AValue) {
  if (FInUpdate) return;
  FInUpdate = true;
  try {
    // Resolves system colour constants to real red, green and blue values before they are split
    // into channels.
    const TColor c = ColorToRGB(AValue);
    SetBars(GetRValue(c), GetGValue(c), GetBValue(c));
  } catch (...) {
    FInUpdate = false;
    throw;
  }
  FInUpdate = false;
}

// The casts lose nothing, as the bars run from 0 to 255.
TColor TColorInplaceForm::GetColor() const {
  return RGB(uint8_t(TrackBarRed->Position()), uint8_t(TrackBarGreen->Position()),
             uint8_t(TrackBarBlue->Position()));
}

TAlphaColorInplaceForm::TAlphaColorInplaceForm(TComponent* AOwner) : TBasicColorInplaceForm(AOwner) {
  SetClientSize(352, 72);
  LabelR->SetLeft(77);
  LabelG->SetLeft(77);
  LabelB->SetBounds(77, 37, LabelB->Width(), LabelB->Height());
  // Widening the form has already stretched the anchored bars, so their left edge and width are
  // set outright; top and height stay as the base constructor chose them.
  for (TTrackBar* bar : {TrackBarRed, TrackBarGreen, TrackBarBlue})
    bar->SetBounds(84, bar->Top(), 266, bar->Height());
  LabelA = NewLabel("A", 77, 55);
  LabelA->SetBounds(77, 55, 7, 13);
  LabelA->OnClick = OnClick;
  TrackBarAlpha = NewTrackBar(84, 51, 266, 21, 255);
  // Alpha moves go through TrackBarChange as well: the wheel sees only red, green and blue, but
  // the change is still reported.
  HookBar(TrackBarAlpha);
}

void TAlphaColorInplaceForm::SetColor(TAlphaColor AValue) {
  if (FInUpdate) return;
  FInUpdate = true;
  try {
    SetBars(KVGetRed(AValue), KVGetGreen(AValue), KVGetBlue(AValue));
    // Set while FInUpdate is still held, so that the alpha bar stays silent too.
    TrackBarAlpha->SetPosition(KVGetAlpha(AValue));
  } catch (...) {
    FInUpdate = false;
    throw;
  }
  FInUpdate = false;
}

TAlphaColor TAlphaColorInplaceForm::GetColor() const {
  return KVMakeColor(uint8_t(TrackBarAlpha->Position()), uint8_t(TrackBarRed->Position()),
                     uint8_t(TrackBarGreen->Position()), uint8_t(TrackBarBlue->Position()));
}

// ---------------------------------------------------------------------------
// Ranged forms

TBasicRangedInplaceForm::TBasicRangedInplaceForm(TComponent* AOwner) : TBasicInplaceForm(AOwner) {
  SetClientSize(392, 30);
  SetBorderIcons({});
  TrackBar = NewTrackBar(0, 8, 392, 22, kBarUnits - 1);
  TrackBar->OnMouseDown = TMouseEvent(this, &TBasicRangedInplaceForm::BarMouseDown);
  TrackBar->OnMouseUp = TMouseEvent(this, &TBasicRangedInplaceForm::BarMouseUp);
  // Focus changes raise the same two events as the mouse, so a click that also brings focus can
  // raise OnEditorEnter twice.
  TrackBar->OnEnter = TNotifyEvent(this, &TBasicRangedInplaceForm::BarEnter);
  TrackBar->OnExit = TNotifyEvent(this, &TBasicRangedInplaceForm::BarExit);
  Attach(true);
}

// SetValue detaches the handler around its own SetPosition, so that only moves by the user reach
// TrackBarChange.
void TBasicRangedInplaceForm::Attach(bool AOn) {
  TrackBar->OnChange = AOn ? TNotifyEvent(this, &TBasicRangedInplaceForm::BarChange) : TNotifyEvent();
}

int32_t TNumericInplaceForm::PositionOf(int64_t AValue, int64_t AMin, int64_t AMax) {
  // The subtraction is done in long double because the difference of two int64_t limits can
  // overflow.
  const long double range = (long double)AMax - (long double)AMin;
  if (range <= 0) return 0;
  long double pos;
  // Over 0..100 the value 50 gives 0.5 * 4096 = 2048. An empty or reversed range has already
  // returned 0.
  if (range < 100000) {
    pos = std::round(((long double)AValue - (long double)AMin) / range * kBarUnits);
  } else {
    const long double quarters = (long double)(AMax / 4) - (long double)(AMin / 4);
    // Over 0..1000000 the value 300000 gives 75000 / 250000 * 1024 = 307.2, rounded to 307, so
    // position 1228.
    pos = std::round(((long double)(AValue / 4) - (long double)(AMin / 4)) / quarters * (kBarUnits / 4)) * 4;
  }
  return int32_t(std::clamp(pos, 0.0L, (long double)(kBarUnits - 1)));
}

// Not an exact inverse of PositionOf: position 1228 over 0..1000000 gives 299804.69, rounded to
// 299805.
int64_t TNumericInplaceForm::ValueAt(int32_t APosition, int64_t AMin, int64_t AMax) {
  const long double v =
      std::round((long double)AMin + ((long double)AMax - (long double)AMin) * APosition / kBarUnits);
  return int64_t(std::clamp(v, (long double)AMin, (long double)AMax));
}

void TNumericInplaceForm::SetValue(const TValue& AValue) {
  FValue = TValueHelper::AnyToInt64(AValue);
  Attach(false);
  const int64_t lo = TValueHelper::AnyToInt64(FLimits->GetMinValue()),
                hi = TValueHelper::AnyToInt64(FLimits->GetMaxValue());
  // Several positions can stand for one value: over 0..100 both 2048 and 2050 read as 50. Leaving
  // the bar alone then keeps it from jumping when a handler sets back the value just reported.
  // FValue keeps what was given even where the bar can only come near it.
  if (ValueAt(TrackBar->Position(), lo, hi) != FValue) TrackBar->SetPosition(PositionOf(FValue, lo, hi));
  Attach(true);
}

void TNumericInplaceForm::TrackBarChange(TObject*) {
  FValue = ValueAt(TrackBar->Position(), TValueHelper::AnyToInt64(FLimits->GetMinValue()),
                   TValueHelper::AnyToInt64(FLimits->GetMaxValue()));
  DoValueChange();
}

int32_t TRealInplaceFormUnit::PositionOf(double AValue, double AMin, double AMax) {
  // In quarters, so a range as wide as the whole Double range stays finite.
  const double quarters = AMax / 4 - AMin / 4;
  // Written as a negated comparison so that NaN limits also end here, along with empty, reversed
  // and infinite ranges.
  if (!(quarters > 0) || !std::isfinite(quarters) || !std::isfinite(AValue)) return 0;
  const double pos = std::round((AValue / 4 - AMin / 4) / quarters * (kBarUnits / 4)) * 4;
  // Clamped before the cast, because a value far outside the limits would not fit in int32_t.
  return int32_t(std::clamp(pos, 0.0, double(kBarUnits - 1)));
}

double TRealInplaceFormUnit::ValueAt(int32_t APosition, double AMin, double AMax) {
  const double t = double(APosition) / kBarUnits;
  // Weighting the two limits avoids AMax - AMin, which would overflow to infinity for the widest
  // ranges.
  return AMin * (1 - t) + AMax * t;
}

void TRealInplaceFormUnit::SetValue(const TValue& AValue) {
  // The comparison below is exact, so a reported value that comes back slightly rounded would
  // otherwise move the bar during the drag.
  if (FInUpdate >= 1) return;
  FValue = AValue.AsExtended();
  Attach(false);
  const double lo = FLimits->GetMinValue().AsExtended(), hi = FLimits->GetMaxValue().AsExtended();
  if (ValueAt(TrackBar->Position(), lo, hi) != FValue) TrackBar->SetPosition(PositionOf(FValue, lo, hi));
  Attach(true);
}

void TRealInplaceFormUnit::TrackBarChange(TObject*) {
  FValue = ValueAt(TrackBar->Position(), FLimits->GetMinValue().AsExtended(), FLimits->GetMaxValue().AsExtended());
  // A counter rather than a flag, so a nested report does not lift the guard of the outer one.
  ++FInUpdate;
  try {
    DoValueChange();
  } catch (...) {
    --FInUpdate;
    throw;
  }
  --FInUpdate;
}

// ---------------------------------------------------------------------------
// Picture buttons

TEnumCanvasInplaceForm::TEnumCanvasInplaceForm(TComponent* AOwner) : TForm(AOwner) { StyleForm(this, 543, 375); }

// Places the button to the right of the previous one on the first row; wrapping waits for
// ArrangeButtons. With AWidth 16 each button is 21 wide, the first at left 2 and the second at 25.
TSpeedButton* TEnumCanvasInplaceForm::AddButton(TBitmap* ABitmap, const String& AHint, bool AIsDown, int32_t AValue,
                                                int32_t AWidth) {
  TSpeedButton* button = TSpeedButton::Create(this);
  button->SetParent(this);
  button->SetFlat(true);
  button->SetGlyph(ABitmap);
  FLastWidth = AWidth + 5;
  const int32_t left = FLastButton ? FLastButton->Left() + FLastButton->Width() + 2 : 2;
  button->SetBounds(left, 2, FLastWidth, 21);
  // Must come before SetDown: a speed button without a group cannot stay down.
  button->SetGroupIndex(1);
  button->SetHint(AHint);
  button->SetShowHint(true);
  button->SetTag(AValue);
  button->SetDown(AIsDown);
  button->OnClick = TNotifyEvent(this, &TEnumCanvasInplaceForm::ButtonClick);
  FButtons.push_back(button);
  FLastButton = button;
  return button;
}

// The pitch comes from the last button added, so the layout expects equal widths. With five
// 21-pixel buttons and a client width of 75, w is 75 and x runs 2, 25, 48; the next x, 71, exceeds
// 75 - 23 = 52 and wraps. The result is rows of three and two and a height of 48.
void TEnumCanvasInplaceForm::ArrangeButtons() {
  const int32_t pitch = FLastWidth + 2;
  const int32_t w = std::min(int32_t(FButtons.size()) * pitch + 2, ClientWidth());
  // Not zero only when a single row holds all the buttons, which then sit at the right edge.
  const int32_t offset = ClientWidth() - w;
  int32_t x = 2, y = 2;
  for (size_t i = 0; i < FButtons.size(); ++i) {
    FButtons[i]->SetBounds(x + offset, y, FButtons[i]->Width(), FButtons[i]->Height());
    // Stops before advancing, so that a full last row does not add an empty one to the height.
    if (i + 1 == FButtons.size()) break;
    x += pitch;
    if (w - pitch < x) {
      x = 2;
      y += 23;
    }
  }
  // This may bring Resize and another pass; positions depend on the client width alone, so that
  // pass arrives at the same height.
  SetHeight(y + 23);
  Invalidate();
}

void TEnumCanvasInplaceForm::Resize() {
  TForm::Resize();
  ArrangeButtons();
}

// With duplicate values the first button added wins. Putting it down releases the others, as they
// share a group.
void TEnumCanvasInplaceForm::SetSelectedValue(int32_t AValue) {
  for (TSpeedButton* b : FButtons)
    if (b->Tag() == AValue) {
      b->SetDown(true);
      return;
    }
  for (TSpeedButton* b : FButtons) {
    // A group normally refuses to release its pressed button, so this is allowed just for the
    // reset and then forbidden again, or a second click could leave nothing selected.
    b->SetAllowAllUp(true);
    b->SetDown(false);
    b->SetAllowAllUp(false);
  }
}

// The index is the order of the AddButton calls, the value is the tag given there.
void TEnumCanvasInplaceForm::ButtonClick(TObject* ASender) {
  auto it = std::find(FButtons.begin(), FButtons.end(), ASender);
  if (it == FButtons.end() || !OnButtonClick) return;
  OnButtonClick(int32_t(it - FButtons.begin()), int32_t((*it)->Tag()));
}

} // namespace Korvane
