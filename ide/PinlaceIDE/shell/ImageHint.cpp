/*
 * Shows translucent hints below the cursor, times them out and fades them away. A component's
 * ShowHint makes a window if it has none, stops a running fade, restarts the hide timer and passes
 * the content to the window, which measures it, works out its screen rectangle and activates
 * itself. When the hide timer fires, a second timer lowers the opacity step by step until the
 * window is freed. Both are THintTimer objects, tied at construction to a platform timer or to the
 * test clock in gClock.
 */
#include "ImageHint.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "Vcl.ExtCtrls.h"
#include "Vcl.Graphics.h"
#include "Winapi.Windows.h"

namespace Korvane {

template class TBaiscHint<TAlphaHintWindow>;
template class TBaiscHint<TAlphaControlHostHintWindow>;

KV_CLASS_IMPL(TBasicAlphaHintWindow)
KV_CLASS_IMPL(TAlphaHintWindow)
KV_CLASS_IMPL(TAlphaControlHostHintWindow)
KV_CLASS_IMPL(TImageHint)
KV_CLASS_IMPL(TControlHint)

// ---------------------------------------------------------------------------
// Timers and the test clock

namespace {
THintTestClock* gClock = nullptr;
}

THintTestClock::THintTestClock() : FPrevious(gClock) { gClock = this; }

// A timer made on this clock has no platform timer to fall back on, so it is switched off here.
// Restoring FPrevious relies on clocks dying in reverse order of creation.
THintTestClock::~THintTestClock() {
  for (THintTimer* t : FTimers) t->FEnabled = false;
  gClock = FPrevious;
}

void THintTestClock::Advance(uint32_t AMs) {
  const uint64_t end = FNow + AMs;
  for (;;) {
    THintTimer* next = nullptr;
    // The timers are scanned afresh after each firing because a callback may start, stop or
    // re-time any of them. On equal due times the one registered first wins.
    for (THintTimer* t : FTimers)
      if (t->FEnabled && t->FDue <= end && (!next || t->FDue < next->FDue)) next = t;
    if (!next) break;
    FNow = next->FDue;
    // The next due time is set before the callback runs, so a callback that re-arms its timer has
    // the last word. The minimum of 1 keeps an interval of 0 from looping forever. With interval
    // 10, Advance(25) from 0 fires at 10 and 20 and leaves the timer due at 30.
    next->FDue = FNow + std::max<uint32_t>(next->FInterval, 1);
    next->Fire();
  }
  FNow = end;
}

THintTimer::THintTimer(TComponent* AOwner) {
  if (gClock) {
    gClock->FTimers.push_back(this);
  } else {
    FTimer = TTimer::Create(AOwner);
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer(TNotifyEvent(this, &THintTimer::Tick));
  }
}

THintTimer::~THintTimer() {
  // Only clock timers need unregistering; the platform timer was created with AOwner as its owner.
  if (!FTimer && gClock) std::erase(gClock->FTimers, this);
}

void THintTimer::SetInterval(uint32_t AValue) {
  FInterval = AValue;
  if (FTimer) FTimer->SetInterval(AValue);
  Arm();
}

void THintTimer::SetEnabled(bool AValue) {
  // Enabling a running timer does not restart its count, which is why RestartHideTimer disables it
  // first.
  if (FEnabled == AValue) return;
  FEnabled = AValue;
  if (FTimer) FTimer->SetEnabled(AValue);
  Arm();
}

// Counts the full interval from the clock's present time: at 100 with interval 2000 the timer is
// due at 2100. A stopped timer gets its due time when it is enabled.
void THintTimer::Arm() {
  if (!FTimer && gClock && FEnabled) FDue = gClock->Now() + std::max<uint32_t>(FInterval, 1);
}

void THintTimer::Fire() {
  if (FEnabled && OnTimer) OnTimer();
}

// ---------------------------------------------------------------------------
// The cursor's margin

int32_t GetCursorHeightMargin() {
  const int32_t fallback = 32;
  if (!QGuiApplication::instance()) return fallback;
  const QCursor* over = QGuiApplication::overrideCursor();
  const QCursor cursor = over ? *over : QCursor(Qt::ArrowCursor);
  const QPixmap pixmap = cursor.pixmap();
  // Shape cursors such as the arrow carry no pixmap, so they take the fallback.
  if (pixmap.isNull()) return fallback;
  const QImage img = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  // Scans upwards and stops at the first row with a visible pixel. If that is row 20 and the hot
  // spot is at y 4, the margin is 20 + 1 - 4 = 17.
  for (int y = img.height() - 1; y >= 0; --y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) != 0) return std::max(0, y + 1 - cursor.hotSpot().y());
  return 0;
}

// ---------------------------------------------------------------------------
// Windows

TBasicAlphaHintWindow::TBasicAlphaHintWindow(TComponent* AOwner, bool ALargeFont)
    : THintWindow(AOwner), FLargeFont(ALargeFont) {
  SetAlphaBlend(true);
  SetAlphaBlendValue(Opacity);
}

void TBasicAlphaHintWindow::SetAlpha(uint8_t AValue) {
  SetAlphaBlendValue(AValue);
  // Asking for Handle() could create the window, so the live opacity is touched only when a handle
  // exists.
  if (HandleAllocated()) SetLayeredWindowAttributes(Handle(), 0, AValue, LWA_ALPHA);
}

// Must run before the window rectangle is computed, since both that and the painting offsets use
// FTextSize.
void TBasicAlphaHintWindow::TakeText(const String& AText) {
  FText = AText;
  if (AText.empty()) {
    FTextSize = {0, 0};
    return;
  }
  if (!FFont) FFont = CXFont(TCXFont::Create("Microsoft Sans Serif", FLargeFont ? 16.0f : 8.0f));
  const TCXSizeF size = CXMeasureText(*FFont, AText);
  FTextSize = {int32_t(std::lround(size.Width)), int32_t(std::lround(size.Height))};
}

void TBasicAlphaHintWindow::PaintText(int32_t X, int32_t Y) {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(clInfoBk);
  c->FillRect(ClientRect());
  if (FText.empty()) return;
  // Name and sizes must match the font in TakeText, or the text would not fit the measured window.
  c->Font()->SetName("Microsoft Sans Serif");
  c->Font()->SetSize(FLargeFont ? 16 : 8);
  c->Font()->SetColor(clWindowText);
  c->Brush()->SetStyle(bsClear);
  c->TextOut(X, Y, FText);
}

// For example, text 50 x 13 with an image 100 x 40 at point (200, 300) and margin 32 gives the
// rectangle (200, 332) to (310, 391).
void TAlphaHintWindow::ShowHint(const TPoint& APoint, const String& AText, const CXImage& AImage) {
  const int32_t h = GetCursorHeightMargin();
  TakeText(AText);
  FImage = AImage;
  TRect r;
  if (FImage)
    r = TRect{APoint.X, APoint.Y + h, APoint.X + std::max(int32_t(FImage->GetWidth()), FTextSize.cx) + 10,
              APoint.Y + h + FTextSize.cy + int32_t(FImage->GetHeight()) + 6};
  else
    r = TRect{APoint.X, APoint.Y + h, APoint.X + FTextSize.cx + 10, APoint.Y + h + FTextSize.cy + 4};
  // The window's caption is the text it shows (painted from FText).
  ActivateHint(r, AText);
}

void TAlphaHintWindow::Paint() {
  PaintText(FImage ? 4 : 3, FImage ? 2 : 3);
  if (!FImage) return;
  TBitmap* b = TBitmap::Create();
  b->AssignCXImage(*FImage);
  Canvas()->Draw(4, FTextSize.cy + 4, b);
  b->Free();
}

TAlphaControlHostHintWindow::TAlphaControlHostHintWindow(TComponent* AOwner, bool)
    : TBasicAlphaHintWindow(AOwner, false) {
  // The base constructor has already applied its own 220; here Opacity means this class's 180.
  SetAlphaBlendValue(Opacity);
}

TAlphaControlHostHintWindow::~TAlphaControlHostHintWindow() = default;

void TAlphaControlHostHintWindow::BeforeDestruction() {
  FreeControl();
  TBasicAlphaHintWindow::BeforeDestruction();
}

void TAlphaControlHostHintWindow::FreeControl() {
  TControl* c = FControl;
  // Cleared before the free, so code running during it finds no hosted control.
  FControl = nullptr;
  if (c) c->Free();
}

void TAlphaControlHostHintWindow::ForgetControl() {
  if (FControl) FControl->SetParent(nullptr);
  FControl = nullptr;
}

void TAlphaControlHostHintWindow::ShowHint(const TPoint& APoint, const String& AText, TControl* AControl) {
  const int32_t h = GetCursorHeightMargin();
  TakeText(AText);
  // Showing the same control again keeps it; a different one, or null, frees the old one.
  if (AControl != FControl) FreeControl();
  FControl = AControl;
  int32_t cw = 0, ch = 0;
  if (FControl) {
    FControl->SetParent(this);
    FControl->SetLeft(4);
    FControl->SetTop(FTextSize.cy + 4);
    FControl->SetVisible(true);
    cw = FControl->Width();
    ch = FControl->Height();
  }
  ActivateHint(TRect{APoint.X, APoint.Y + h, APoint.X + std::max(FTextSize.cx, cw) + 10,
                     APoint.Y + h + FTextSize.cy + ch + 6},
               AText);
}

void TAlphaControlHostHintWindow::ResizeHint() {
  const int32_t cw = FControl ? FControl->Width() : 0, ch = FControl ? FControl->Height() : 0;
  // Left and Top already include the cursor margin, so only the size changes.
  SetBounds(Left(), Top(), std::max(FTextSize.cx, cw) + 10, FTextSize.cy + ch + 6);
}

void TAlphaControlHostHintWindow::Paint() { PaintText(4, 2); }

// ---------------------------------------------------------------------------
// Components

void TImageHint::ShowHint(const TPoint& APoint, const String& AText, const CXImage& AImage) {
  // The window must exist before StopFade, which resets its opacity.
  EnsureWindow();
  StopFade();
  RestartHideTimer();
  FHintWindow->ShowHint(APoint, AText, AImage);
}

// ForgetControl has to come before the window is freed, because the window's BeforeDestruction
// would otherwise free the very control about to be shown.
void TControlHint::ShowHint(const TPoint& APoint, const String& AText, TControl* AControl) {
  if (FHintWindow && !FHideTimer.Enabled()) {
    // Fading, or kept without auto-hide: a fresh window. The control is the
    // caller's new one; the old window's own control goes with it.
    if (FHintWindow->HostedControl() == AControl) FHintWindow->ForgetControl();
    FAnimationTimer.SetEnabled(false);
    FreeAndNil(FHintWindow);
  }
  EnsureWindow();
  StopFade();
  FHideTimer.SetInterval(5000);
  RestartHideTimer();
  FHintWindow->ShowHint(APoint, AText, AControl);
}

void TControlHint::DoResize(int32_t, int32_t) {
  if (FHintWindow) FHintWindow->ResizeHint();
}

void TControlHint::FitControl(int32_t AWidth, int32_t AHeight) {
  if (FHintWindow)
    if (TControl* c = FHintWindow->HostedControl(); c && (c->Width() != AWidth || c->Height() != AHeight))
      c->SetBounds(c->Left(), c->Top(), AWidth, AHeight);
  DoResize(AWidth, AHeight);
}

// Leaving the hide timer off is also how ShowHint recognises a fading window. From 180 in steps of
// 4 the fade takes 45 ticks, about 450 ms.
void TControlHint::DoHideTimer() {
  FHideTimer.SetEnabled(false);
  FAlpha = TAlphaControlHostHintWindow::Opacity;
  FAnimationTimer.SetEnabled(true);
}

} // namespace Korvane
