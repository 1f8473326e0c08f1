// Standard controls drawn by the layer.
//
// TButton: a push button painted in the platform's 3D look (face, light top
// and left edges, dark bottom and right ones, the caption centred; pressed
// while the left button is held over it). A click sets the form's
// ModalResult to the button's own when that is not mrNone (closing a modal
// form), then runs OnClick. A Default button is clicked by Enter and a
// Cancel button by Esc pressed anywhere in its form (the key goes no
// further). TCustomButton is the base of owner-drawn buttons.
#pragma once

#include "Vcl.Forms.h"

namespace Korvane {

class TCustomButton : public TCustomControl {
  KV_CLASS(TCustomButton, TCustomControl)
public:
  explicit TCustomButton(TComponent* AOwner = nullptr);
  ~TCustomButton() override;
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult AValue) { FModalResult = AValue; }
  bool Default() const { return FDefault; }
  void SetDefault(bool AValue) { FDefault = AValue; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool AValue) { FCancel = AValue; }
  // Whether the button shows pressed.
  bool Pressed() const { return FPressed; }
  void Click() override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void CMTextChanged(TMessage& M) override;

private:
  void SetPressed(bool AValue);
  TModalResult FModalResult = mrNone;
  bool FDefault = false, FCancel = false, FPressed = false, FTracking = false;
};

class TButton : public TCustomButton {
  KV_CLASS(TButton, TCustomButton)
public:
  using TCustomButton::TCustomButton;
};

} // namespace Korvane
