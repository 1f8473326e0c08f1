// Panels and timers.
//
// TPanel draws a raised (or lowered, or no) bevel and its caption centred
// and holds controls. TTimer calls OnTimer every Interval milliseconds on
// the GUI thread while Enabled (a Qt timer of the GUI loop, made with the
// component on the GUI thread);
// changing Interval or Enabled restarts the count.
#pragma once

#include "Vcl.Forms.h"

class QTimer;

namespace Korvane {

enum TPanelBevel : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TCustomControl {
  KV_CLASS(TPanel, TCustomControl)
public:
  explicit TPanel(TComponent* AOwner = nullptr);
  TPanelBevel BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel AValue) { FBevelOuter = AValue; Invalidate(); }

protected:
  void Paint() override;
  void CMTextChanged(TMessage& M) override;

private:
  TPanelBevel FBevelOuter = bvRaised;
};

class TTimer : public TComponent {
  KV_CLASS(TTimer, TComponent)
public:
  explicit TTimer(TComponent* AOwner = nullptr);
  ~TTimer() override;
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t AValue);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  TNotifyEvent OnTimer;
  void SetOnTimer(const TNotifyEvent& AValue);

private:
  void Update();
  QTimer* FTimer = nullptr;
  uint32_t FInterval = 1000;
  bool FEnabled = true;
};

} // namespace Korvane
