// The caret: one record on the GUI thread, painted by the owning window's
// widget after its image (an inverting fill), blinked by a Qt timer that
// repaints only the caret's rectangle.
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "Vcl.Widget.h"

namespace Korvane {

namespace {

struct TCaret {
  HWND Owner = 0;
  bool Grey = false;
  int32_t Width = 1, Height = 13;
  TPoint Pos{0, 0};
  // Hides add up: the caret shows only at 0, so two hides need two shows.
  int32_t HideCount = 1; // created hidden
  bool OnPhase = true;
  uint32_t BlinkTime = 530;
  // Becomes null when the application deletes the timer, which is why it is tested before use.
  QPointer<QTimer> Timer; // a child of the application, which frees it
};

TCaret& Caret() {
  static TCaret caret;
  return caret;
}

QRect CaretRect() {
  const TCaret& c = Caret();
  return QRect(c.Pos.X, c.Pos.Y, c.Width, c.Height);
}

// Repaints the caret's pixels of its window.
void UpdateCaretArea() {
  if (TWinControl* w = FindControl(Caret().Owner); w && w->Widget()) w->Widget()->update(CaretRect());
}

void RestartBlink() {
  TCaret& c = Caret();
  // Starting in the lit phase keeps the caret visible while it is being moved. With an INFINITE
  // blink time the timer stops and the caret stays lit.
  c.OnPhase = true;
  if (!c.Timer) return;
  if (c.BlinkTime == INFINITE || c.HideCount > 0)
    c.Timer->stop();
  else
    c.Timer->start(int(std::min<uint32_t>(c.BlinkTime, 1u << 30)));
}

bool OwnsCaret(HWND AWnd) {
  const TCaret& c = Caret();
  return c.Owner != 0 && (AWnd == 0 || AWnd == c.Owner) && IsWindow(c.Owner);
}

} // namespace

bool CreateCaret(HWND AWnd, uintptr_t ABitmap, int32_t AWidth, int32_t AHeight) {
  if (!VCLDetail::IsGUIThread() || !FindControl(AWnd)) return false;
  // Runs before the record is overwritten, as repainting the old caret's place needs its owner and
  // rectangle.
  DestroyCaret();
  TCaret& c = Caret();
  c.Owner = AWnd;
  c.Grey = ABitmap == 1;
  c.Width = AWidth > 0 ? AWidth : 1;
  c.Height = AHeight > 0 ? AHeight : 13;
  c.Pos = {0, 0};
  c.HideCount = 1;
  // Later carets reuse the timer. Its handler reads the shared record, so it follows whichever
  // window owns the caret.
  if (!c.Timer) {
    c.Timer = new QTimer(QCoreApplication::instance());
    QObject::connect(c.Timer.data(), &QTimer::timeout, [] {
      Caret().OnPhase = !Caret().OnPhase;
      UpdateCaretArea();
    });
  }
  RestartBlink();
  return true;
}

bool DestroyCaret() {
  if (!VCLDetail::IsGUIThread()) return false;
  TCaret& c = Caret();
  if (!c.Owner) return false;
  // Has to come before Owner is cleared, since the window is found through it. update() only
  // schedules the repaint, which then finds no owner and leaves the caret out.
  if (c.HideCount == 0) UpdateCaretArea();
  c.Owner = 0;
  if (c.Timer) c.Timer->stop();
  return true;
}

bool SetCaretPos(int32_t X, int32_t Y) {
  if (!VCLDetail::IsGUIThread() || !OwnsCaret(0)) return false;
  TCaret& c = Caret();
  // The old rectangle is repainted before the move and the new one after it; otherwise a copy
  // would stay behind.
  if (c.HideCount == 0) UpdateCaretArea();
  c.Pos = {X, Y};
  RestartBlink();
  if (c.HideCount == 0) UpdateCaretArea();
  return true;
}

bool GetCaretPos(TPoint* APoint) {
  if (!VCLDetail::IsGUIThread() || !OwnsCaret(0) || !APoint) return false;
  *APoint = Caret().Pos;
  return true;
}

bool ShowCaret(HWND AWnd) {
  if (!VCLDetail::IsGUIThread() || !OwnsCaret(AWnd)) return false;
  TCaret& c = Caret();
  if (c.HideCount == 0) return true;
  // Only the step from 1 to 0 makes it visible. A show on a visible caret returns above, so the
  // count does not go below 0.
  if (--c.HideCount == 0) {
    RestartBlink();
    UpdateCaretArea();
  }
  return true;
}

bool HideCaret(HWND AWnd) {
  if (!VCLDetail::IsGUIThread() || !OwnsCaret(AWnd)) return false;
  TCaret& c = Caret();
  // Only the first hide, from 0 to 1, changes the screen.
  if (c.HideCount++ == 0) {
    UpdateCaretArea();
    RestartBlink();
  }
  return true;
}

uint32_t GetCaretBlinkTime() { return Caret().BlinkTime; }

bool SetCaretBlinkTime(uint32_t AMilliseconds) {
  if (!VCLDetail::IsGUIThread() || AMilliseconds == 0) return false;
  Caret().BlinkTime = AMilliseconds;
  RestartBlink();
  return true;
}

namespace VCLDetail {

void PaintCaret(QPainter& APainter, HWND AWnd) {
  const TCaret& c = Caret();
  if (c.Owner != AWnd || AWnd == 0 || c.HideCount > 0 || !c.OnPhase) return;
  // XOR with white inverts each colour channel; with 128 it flips just the top bit, so 32 becomes
  // 160.
  APainter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  APainter.fillRect(CaretRect(), c.Grey ? QColor(128, 128, 128) : QColor(255, 255, 255));
}

void CaretWindowGone(HWND AWnd) {
  TCaret& c = Caret();
  if (AWnd == 0 || c.Owner != AWnd) return;
  c.Owner = 0;
  if (c.Timer) c.Timer->stop();
}

} // namespace VCLDetail

} // namespace Korvane
