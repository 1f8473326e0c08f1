// The QWidget behind every windowed control (layer use only): turns Qt's
// events into the control's messages and blits the Cairo image the control
// paints into.
#pragma once

#include <QEvent>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "Vcl.Controls.h"

namespace Korvane {
class TMainMenu;
}

namespace Korvane::VCLDetail {

class TVCLWidget : public QWidget {
public:
  TVCLWidget(TWinControl* AControl, QWidget* AParent);
  ~TVCLWidget() override;
  TWinControl* Control() const { return FControl; }
  // Drops the control (it goes before the widget).
  void Detach() { FControl = nullptr; }
  // The Cairo image the control paints into, ANeed (widget pixels) among
  // what it covers: the part of the widget ANeed asks (an image that covers
  // it already serves), or for a widget larger than Cairo draws (32767
  // pixels a side) the part of ANeed that can be seen, no larger than that.
  // SurfaceOrigin: the widget pixel at the image's corner.
  cairo_surface_t* Surface(const QRect& ANeed);
  QPoint SurfaceOrigin() const { return FSurfaceRect.topLeft(); }

protected:
  bool event(QEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void keyReleaseEvent(QKeyEvent* AEvent) override;
  void focusInEvent(QFocusEvent* AEvent) override;
  void focusOutEvent(QFocusEvent* AEvent) override;
  void enterEvent(QEnterEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void moveEvent(QMoveEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void MouseButton(QMouseEvent* AEvent, bool ADown, bool ADouble);
  TWinControl* FControl;
  cairo_surface_t* FSurface = nullptr;
  QRect FSurfaceRect;
};

// The canvas a device context names (nil: none).
TCanvas* CanvasOfDC(HDC ADC);
// The virtual-key code of a Qt key (0 when it has none).
uint16_t QtKeyToVK(int AKey);
TShiftState QtModifiersToShift(Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons);
// The Qt font of a font (name, pixel height, bold, italic, underline).
QFont ToQFont(TFont* AFont);
// Gives AControl's own window (not a hosted widget) the control's font.
void ApplyWindowFont(TWinControl* AControl);
// The Qt cursor shape of a cursor identifier.
Qt::CursorShape CursorShapeOf(TCursor ACursor);
// The cursor over AControl's window and the Qt widgets it hosts: ACursor
// over all of them, or (crDefault) each hosted widget's own (an edit's
// I-beam). Answers whether it hosts any.
bool ShowHostedCursor(TWinControl* AControl, TCursor ACursor);
// The control whose window AWidget is or lies in (a hosted widget counts
// as its control); nil when none.
TWinControl* ControlOfWidget(QWidget* AWidget);
// Registers the layer's component classes by name (Application->Initialize).
void RegisterLayerClasses();
// Draws the caret when AWnd shows it (the painter is the widget's).
void PaintCaret(QPainter& APainter, HWND AWnd);
// The window AWnd goes: its caret with it.
void CaretWindowGone(HWND AWnd);
// The key path of a window: WM_KEYDOWN and WM_CHAR through the message path
// (a swallowed or zeroed key stops); Tab moves the focus in the form's Tab
// order unless the control answers DLGC_WANTTAB; accelerators go to the
// form as CM_DIALOGCHAR (Vcl.Controls.h). Answers true when the key is used
// up (the widget must not act on it).
bool FeedKeyPress(TWinControl* AControl, QKeyEvent* AEvent, QWidget* AReceiver);
// Queues WM_CONTEXTMENU (screen point) to AControl after the messages now
// being handled.
void QueueContextMenu(TControl* AControl, TPoint AScreen);
// WM_CONTEXTMENU's default: pops up the popup menu of AControl or its
// nearest parent that has one (Vcl.Menus); true when one showed.
bool PopupContextMenu(TControl* AControl, TPoint AScreen);
// The form's widget AForm shows AMenu as its menu bar across its top (nil:
// none), following the widget's width; MenuBarHeight answers the bar's
// height (0 without one).
void ShowMenuBar(QWidget* AForm, TMainMenu* AMenu);
int32_t MenuBarHeight(const QWidget* AForm);
// Application hook: an exception escaped a message handler.
void HandleLayerException(TObject* ASender);

// The drag manager (Vcl.Drag.cpp). The window showing the drag image while a
// drag runs (nil otherwise).
QWidget* DragImageWindow();
// A control goes: the drag forgets it as its target, or is cancelled when it
// is the source.
void DragControlGone(TControl* AControl);
// AHolder lost the mouse capture to another control or to none: a drag of
// it is cancelled.
void DragCaptureLost(TControl* AHolder);
// The screen position of the mouse event the layer is delivering (false:
// none is).
bool CurrentMouseEventPos(TPoint& APos);
// The capture holder lets go without cancel mode (its button went up).
void ReleaseCaptureQuietly(TControl* AHolder);
// Sent to an item view whose press a finished drag took (the drag had the
// release, as the platform's drag has): the view ends its press, so that the
// next press is an ordinary one.
QEvent::Type PressTakenEvent();
// Whether an event is the user's input to a widget (a press, a key, a wheel
// turn, a context menu, a drop): the item views bring the program's
// selection to the window before one reaches them.
inline bool IsUserInputEvent(QEvent::Type AType) {
  switch (AType) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::ShortcutOverride:
  case QEvent::Wheel:
  case QEvent::ContextMenu:
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::Drop:
    return true;
  default:
    return false;
  }
}

// An item view (TView: a Qt list, tree or table) that runs BeforeInput before
// it acts on a key, a button, a move or a wheel turn, so it works from the
// state the program left (a selection handed over late).
template <class TView> class TBeforeInputView : public TView {
public:
  using TView::TView;
  std::function<void()> BeforeInput;
  // Runs BeforeInput at the next turn of the event loop (if still set).
  void RunBeforeInputSoon() {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (BeforeInput) BeforeInput();
        },
        Qt::QueuedConnection);
  }

protected:
  bool event(QEvent* AEvent) override {
    PrepareInput(AEvent);
    return TView::event(AEvent);
  }
  bool viewportEvent(QEvent* AEvent) override {
    PrepareInput(AEvent);
    return TView::viewportEvent(AEvent);
  }

private:
  void PrepareInput(QEvent* AEvent) {
    if (BeforeInput && IsUserInputEvent(AEvent->type())) BeforeInput();
  }
};

// A rectangle (right and bottom outside it, as BoundsRect gives them) as Qt
// holds it (right = left + width - 1), from its corners: a control's
// bounds at the ends of the 32-bit range give Qt no edge beyond the range,
// and an empty one at the range's start stays empty (its left moved in by
// one). The same QRect as QRect(left, top, width, height) otherwise.
inline QRect QtRectOf(const TRect& ARect) {
  auto edges = [](int32_t ALow, int32_t AHigh, int& AFirst, int& ALast) {
    AFirst = ALow;
    if (AHigh == INT32_MIN) {
      if (AFirst == INT32_MIN) AFirst = INT32_MIN + 1;
      ALast = INT32_MIN;
    } else
      ALast = AHigh - 1;
  };
  int x1, y1, x2, y2;
  edges(ARect.Left, ARect.Right, x1, x2);
  edges(ARect.Top, ARect.Bottom, y1, y2);
  return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

// Where a control's widget goes, from its Left, Top, Width and Height: Qt
// holds no widget larger than QWIDGETSIZE_MAX (2^24 - 1) a side, and its
// own sums overflow (and its backing store writes out of bounds) for
// positions far beyond that; the size is held at Qt's largest and the
// position within that much of the parent's origin either way, so a control
// placed near the 32-bit range's ends lies out of sight. Within those
// limits the rectangle is the bounds.
inline QRect QtWidgetRectOf(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  constexpr int32_t far = QWIDGETSIZE_MAX;
  return QRect(std::clamp(ALeft, -far, far), std::clamp(ATop, -far, far), std::clamp(AWidth, 0, far),
               std::clamp(AHeight, 0, far));
}

} // namespace Korvane::VCLDetail
