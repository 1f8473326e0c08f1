// The IDE's translucent hint windows and the components that show, time out
// and fade them: TImageHint (a text and/or an image) and TControlHint (a text
// above a live control it owns).
//
// Rules kept here:
// - The windows are hint windows (they never take the activation or the
//   focus): opacity 220 of 255, the control host 180. Text is "Microsoft
//   Sans Serif" regular 8 pt (16 pt for an image hint window made with
//   LargeFont), measured through Canvexa's measurer (CXMeasureText), sizes
//   rounded.
// - Image hint at a screen point P: left P.X, top P.Y + the cursor margin;
//   with an image max(image width, text width) + 10 wide and text height +
//   image height + 6 high (text at (4, 2), image at (4, text height + 4));
//   without, text width + 10 by text height + 4 (text at (3, 3)). An empty
//   hint is 10 x 4.
// - Control hint: the control (owned from then on, freed when replaced or
//   hidden) at (4, text height + 4); max(text width, control width) + 10 by
//   text height + control height + 6.
// - Timers: showing (re)starts the hide timer (Interval, default 2000 ms;
//   the control hint always 5000 ms) when HideTimerEnabled; when it fires
//   the fade starts from the window's opacity and loses 4 every 10 ms; at 0
//   or below the window is hidden and freed. A control hint shown while its
//   window fades (or without auto-hide) gets a fresh window; an image hint
//   keeps its window, and the fade stops (the opacity comes back to 220).
//   HideHint stops both timers and frees the window.
// - The timers run on the platform's clock, or on a THintTestClock while one
//   lives (tests advance it; nothing waits).
// - GetCursorHeightMargin: the lowest opaque row of the current cursor's
//   picture below its hot spot when the platform gives a picture, else the
//   cursor height.
// - Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Canvexa.h"
#include "Vcl.Forms.h"

namespace Korvane {

class TTimer;

// A timer of the hint components: a platform timer, or one of a THintTestClock.
class THintTimer {
public:
  explicit THintTimer(TComponent* AOwner);
  ~THintTimer();
  THintTimer(const THintTimer&) = delete;
  THintTimer& operator=(const THintTimer&) = delete;
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t AValue);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  std::function<void()> OnTimer;

private:
  friend class THintTestClock;
  void Fire();
  void Arm();
  void Tick(TObject*) { Fire(); }
  TTimer* FTimer = nullptr;
  uint32_t FInterval = 1000;
  bool FEnabled = false;
  uint64_t FDue = 0;
};

// While it lives, the hint timers made meanwhile run on it.
class THintTestClock {
public:
  THintTestClock();
  ~THintTestClock();
  // Moves the time on by AMs, firing every timer that falls due on the way, in time order.
  void Advance(uint32_t AMs);
  uint64_t Now() const { return FNow; }

private:
  friend class THintTimer;
  uint64_t FNow = 0;
  std::vector<THintTimer*> FTimers;
  THintTestClock* FPrevious;
};

int32_t GetCursorHeightMargin();

class TBasicAlphaHintWindow : public THintWindow {
  KV_CLASS(TBasicAlphaHintWindow, THintWindow)
public:
  TBasicAlphaHintWindow(TComponent* AOwner, bool ALargeFont);
  static constexpr uint8_t Opacity = 220;
  // The opacity now (the fade changes it).
  uint8_t Alpha() const { return AlphaBlendValue(); }
  void SetAlpha(uint8_t AValue);
  TSize TextSize() const { return FTextSize; }
  const String& Text() const { return FText; }

protected:
  // Keeps and measures the text.
  void TakeText(const String& AText);
  void PaintText(int32_t X, int32_t Y);
  CXFont FFont;
  TSize FTextSize{0, 0};
  String FText;
  bool FLargeFont;
};

class TAlphaHintWindow : public TBasicAlphaHintWindow {
  KV_CLASS(TAlphaHintWindow, TBasicAlphaHintWindow)
public:
  using TBasicAlphaHintWindow::TBasicAlphaHintWindow;
  void ShowHint(const TPoint& APoint, const String& AText, const CXImage& AImage);
  const CXImage& Image() const { return FImage; }

protected:
  void Paint() override;

private:
  CXImage FImage;
};

class TAlphaControlHostHintWindow : public TBasicAlphaHintWindow {
  KV_CLASS(TAlphaControlHostHintWindow, TBasicAlphaHintWindow)
public:
  TAlphaControlHostHintWindow(TComponent* AOwner, bool ALargeFont);
  ~TAlphaControlHostHintWindow() override;
  static constexpr uint8_t Opacity = 180;
  void ShowHint(const TPoint& APoint, const String& AText, TControl* AControl);
  // Refits the window to the hosted control's size.
  void ResizeHint();
  TControl* HostedControl() const { return FControl; }
  // Hands the hosted control back to the caller (unparented, not freed).
  void ForgetControl();
  void BeforeDestruction() override;

protected:
  void Paint() override;

private:
  void FreeControl();
  TControl* FControl = nullptr;
};

// The component part: the window made on demand, the hide timer and the fade.
template <class T> class TBaiscHint : public TComponent {
  KV_CLASS_INLINE(TBaiscHint, TComponent)
public:
  explicit TBaiscHint(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FHideTimer(this), FAnimationTimer(this) {
    FHideTimer.SetInterval(2000);
    FHideTimer.OnTimer = [this] { DoHideTimer(); };
    FAnimationTimer.SetInterval(10);
    FAnimationTimer.OnTimer = [this] { FadeStep(); };
  }
  ~TBaiscHint() override { HideHint(); }

  uint32_t Interval() const { return FHideTimer.Interval(); }
  void SetInterval(uint32_t AValue) { FHideTimer.SetInterval(AValue); }
  bool HideTimerEnabled() const { return FHideTimerEnabled; }
  void SetHideTimerEnabled(bool AValue) { FHideTimerEnabled = AValue; }
  bool LargeFont() const { return FLargeFont; }
  void SetLargeFont(bool AValue) { FLargeFont = AValue; }
  T* HintWindow() const { return FHintWindow; }
  bool Fading() const { return FAnimationTimer.Enabled(); }
  bool HideTimerRunning() const { return FHideTimer.Enabled(); }

  void HideHint() {
    FHideTimer.SetEnabled(false);
    FAnimationTimer.SetEnabled(false);
    FreeAndNil(FHintWindow);
  }

protected:
  virtual void DoHideTimer() {
    FHideTimer.SetEnabled(false);
    FAlpha = T::Opacity;
    FAnimationTimer.SetEnabled(true);
  }
  void FadeStep() {
    FAlpha -= 4;
    if (FAlpha > 0) {
      if (FHintWindow) FHintWindow->SetAlpha(uint8_t(FAlpha));
      return;
    }
    FAnimationTimer.SetEnabled(false);
    FreeAndNil(FHintWindow);
  }
  void EnsureWindow() {
    if (!FHintWindow) FHintWindow = T::Create(this, FLargeFont);
  }
  void StopFade() {
    FAnimationTimer.SetEnabled(false);
    if (FHintWindow) FHintWindow->SetAlpha(T::Opacity);
  }
  void RestartHideTimer() {
    FHideTimer.SetEnabled(false);
    if (FHideTimerEnabled) FHideTimer.SetEnabled(true);
  }

  T* FHintWindow = nullptr;
  THintTimer FHideTimer;
  THintTimer FAnimationTimer;
  int32_t FAlpha = 0;
  bool FHideTimerEnabled = true;
  bool FLargeFont = false;
};

extern template class TBaiscHint<TAlphaHintWindow>;
extern template class TBaiscHint<TAlphaControlHostHintWindow>;

class TImageHint : public TBaiscHint<TAlphaHintWindow> {
  KV_CLASS(TImageHint, TBaiscHint<TAlphaHintWindow>)
public:
  using TBaiscHint<TAlphaHintWindow>::TBaiscHint;
  void ShowHint(const TPoint& APoint, const String& AText, const CXImage& AImage);
};

class TControlHint : public TBaiscHint<TAlphaControlHostHintWindow> {
  KV_CLASS(TControlHint, TBaiscHint<TAlphaControlHostHintWindow>)
public:
  using TBaiscHint<TAlphaControlHostHintWindow>::TBaiscHint;
  void ShowHint(const TPoint& APoint, const String& AText, TControl* AControl);
  void DoResize(int32_t AWidth, int32_t AHeight);
  // The resize procedure of a debug window's control: the hosted control
  // takes the size asked for unless it has it (a control that reports its
  // own new size is not set again), then the window refits.
  void FitControl(int32_t AWidth, int32_t AHeight);

protected:
  void DoHideTimer() override;
};

} // namespace Korvane
