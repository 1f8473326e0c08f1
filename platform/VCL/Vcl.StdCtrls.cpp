#include "Vcl.StdCtrls.h"

#include <algorithm>

#include "Vcl.Menus.h"

#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TCustomButton)
KV_CLASS_IMPL(TButton)

namespace {

// Enter and Esc of a form go to its default and cancel buttons; the search
// walks the form's controls.
TCustomButton* FindButton(TWinControl* AParent, bool ADefault) {
  for (int32_t i = 0; i < AParent->ControlCount(); ++i) {
    TControl* c = AParent->Controls(i);
    if (auto* b = dynamic_cast<TCustomButton*>(c);
        b && b->Showing() && b->Enabled() && (ADefault ? b->Default() : b->Cancel()))
      return b;
    if (auto* w = dynamic_cast<TWinControl*>(c))
      if (TCustomButton* inner = FindButton(w, ADefault)) return inner;
  }
  return nullptr;
}

} // namespace

TCustomButton::TCustomButton(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  FColor = clBtnFace;
  SetTabStop(true);
  // Enter and Esc reach the buttons through the short-cut router.
  VCLDetail::RegisterShortCutHandler(this, [this](TShortCut S) {
    if (S != VK_RETURN && S != VK_ESCAPE) return false;
    TCustomForm* form = GetParentForm(this);
    if (!form || FindButton(form, S == VK_RETURN) != this) return false;
    Click();
    return true;
  });
}

TCustomButton::~TCustomButton() { VCLDetail::UnregisterShortCutHandler(this); }

void TCustomButton::Click() {
  if (FModalResult != mrNone)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TCustomControl::Click();
}

void TCustomButton::SetPressed(bool AValue) {
  if (FPressed == AValue) return;
  FPressed = AValue;
  Invalidate();
}

void TCustomButton::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  FTracking = true;
  SetPressed(true);
}

void TCustomButton::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseMove(AShift, X, Y);
  if (FTracking) SetPressed(X >= 0 && Y >= 0 && X < Width() && Y < Height());
}

void TCustomButton::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  FTracking = false;
  SetPressed(false);
  TCustomControl::MouseUp(AButton, AShift, X, Y);
}

void TCustomButton::CMTextChanged(TMessage& M) {
  TCustomControl::CMTextChanged(M);
  Invalidate();
}

void TCustomButton::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  const TColor light = FPressed ? clBtnShadow : clBtnHighlight;
  const TColor dark = FPressed ? clBtnHighlight : cl3DDkShadow;
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetWidth(1);
  if (FDefault) {
    c->Brush()->SetColor(clWindowFrame);
    c->FrameRect(r);
  }
  const int32_t in = FDefault ? 1 : 0;
  c->Pen()->SetColor(light);
  c->MoveTo(r.Left + in, r.Bottom - 1 - in);
  c->LineTo(r.Left + in, r.Top + in);
  c->LineTo(r.Right - 1 - in, r.Top + in);
  c->Pen()->SetColor(dark);
  c->LineTo(r.Right - 1 - in, r.Bottom - 1 - in);
  c->LineTo(r.Left + in, r.Bottom - 1 - in);
  c->Font()->Assign(Font());
  c->Brush()->SetStyle(bsClear);
  const String text = Caption();
  const int32_t shift = FPressed ? 1 : 0;
  c->TextOut((r.Width() - c->TextWidth(text)) / 2 + shift, (r.Height() - c->TextHeight(text)) / 2 + shift, text);
}

} // namespace Korvane
