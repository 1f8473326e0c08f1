// The drag manager of Vcl.Controls: drag objects, BeginDrag/EndDrag, the
// search for the control under the pointer, the drag image window.
#include <QAbstractItemView>
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cstdlib>

#include "Vcl.Controls.h"
#include "Vcl.Widget.h"

namespace Korvane {

// These macros register the drag object classes, from the base object down to the ones that carry
// the dragged control.
KV_CLASS_IMPL(TDragObject)
KV_CLASS_IMPL(TDragObjectEx)
KV_CLASS_IMPL(TBaseDragControlObject)
KV_CLASS_IMPL(TDragControlObject)
KV_CLASS_IMPL(TDragControlObjectEx)

using VCLDetail::CheckGUIThread;

namespace {

// Shows one picture, never takes input or activation.
class TDragImageWidget : public QWidget {
public:
  TDragImageWidget(const TCXImage& AImage)
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Straight-alpha B, G, R, A bytes are ARGB32 words.
    FImage = QImage(AImage.Scan0(), AImage.GetWidth(), AImage.GetHeight(), AImage.Stride(), QImage::Format_ARGB32)
                 .copy();
    // The window is exactly as large as the picture, so moving it by the hot spot alone places it
    // under the pointer.
    resize(FImage.size());
    // Shaped too, for X servers without a compositor.
    if (QGuiApplication::platformName() != "offscreen") setMask(QBitmap::fromImage(FImage.createAlphaMask()));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Source mode replaces the window's pixels, alpha included, so a repaint never blends the
    // picture over its former self.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, FImage);
  }

private:
  // A deep copy: the QImage built over the picture's own memory does not own it, and the window
  // must not depend on how long that picture lives.
  QImage FImage;
};

} // namespace

// The one drag that runs.
struct TVCLDrag {
  TControl* Source = nullptr;
  // What the drag reports to: it gives the cursor and the images, holds the last position and gets
  // the Finished call.
  TDragObject* Object = nullptr;
  bool OwnObject = false; // made by the layer: Source is the control
  // False from Begin until the pointer passes the threshold; until then there is no image, no
  // drag-over and no drop.
  bool Active = false;
  TPoint Start{0, 0};
  int32_t Threshold = 0;
  // The control that last got dsDragEnter or dsDragMove. It is cleared before dsDragLeave is sent,
  // so a nested end of the drag cannot send a second leave.
  TControl* Target = nullptr;
  bool Accepted = false;
  // Set once, by Finish. From then on the event filter and the public entry points ignore this
  // drag while its last handlers run.
  bool Ending = false;
  QObject* Filter = nullptr;
  TDragImageWidget* Image = nullptr;
  TPoint HotSpot{0, 0};
  // Whether this drag has pushed its one override cursor on Qt's stack, which TearDown must pop.
  bool CursorSet = false;
  // The widget the press that began the drag went to, and whether the drag
  // took that press's release.
  QPointer<QWidget> Pressed;
  bool ReleaseTaken = false;

  // The source that drag-over and drop handlers see: the dragged control if no start-drag handler
  // supplied an object, otherwise that object.
  TObject* SourceArg() const { return OwnObject ? static_cast<TObject*>(Source) : Object; }

  static void Begin(TControl* ASource, bool AImmediate, int32_t AThreshold);
  void Activate(TPoint AScreen);
  void MoveTo(TPoint AScreen);
  void Drop(TPoint AScreen);
  void Cancel();
  void Finish(TControl* ATarget, TPoint ATargetPos, bool AAccepted, bool ACancelled);
  void TearDown();
  void Leave();
  void ShowImage(TPoint AScreen);
  void SetCursor(bool AAccepted, TPoint ATargetPos);
  static TControl* ControlAt(TPoint AScreen);
  static void DragOverOf(TControl* ATarget, TObject* ASource, TPoint APos, TDragState AState, bool& AAccept) {
    ATarget->DragOver(ASource, APos.X, APos.Y, AState, AAccept);
  }
  static void DoEndDragOf(TControl* AControl, TObject* ATarget, int32_t X, int32_t Y) {
    AControl->DoEndDrag(ATarget, X, Y);
  }
  static void DoStartDragOf(TControl* AControl, TDragObject*& AObject) { AControl->DoStartDrag(AObject); }
  static TDragImageList* ImagesOf(TControl* AControl) { return AControl->GetDragImages(); }
  static void SetPositions(TDragObject* AObject, TPoint AScreen, TControl* ATarget, TPoint ATargetPos) {
    AObject->FDragPos = AScreen;
    AObject->FDragTarget = ATarget;
    AObject->FDragTargetPos = ATargetPos;
  }
  static void SetEnd(TDragObject* AObject, bool ACancelled, bool ADropped) {
    AObject->FCancelling = ACancelled;
    AObject->FDropped = ADropped;
  }
};

namespace {

// Null when no drag runs. Any handler can end the drag and delete it, so code that calls one
// compares this with a saved pointer before it touches a member again.
TVCLDrag* GDrag = nullptr;

TPoint ScreenOf(const QPointF& P) { return {int32_t(std::floor(P.x())), int32_t(std::floor(P.y()))}; }

// Takes the input of the program while a drag runs.
class TDragFilter : public QObject {
protected:
  // Installed on the application, so it sees events before their receivers do; returning true
  // keeps an event from them.
  bool eventFilter(QObject*, QEvent* AEvent) override {
    TVCLDrag* d = GDrag;
    if (!d || d->Ending) return false;
    switch (AEvent->type()) {
    case QEvent::MouseMove: {
      const TPoint p = ScreenOf(static_cast<QMouseEvent*>(AEvent)->globalPosition());
      if (!d->Active) {
        // With a threshold of 5, a move of 5 pixels is still a click and 6 on either axis starts
        // the drag. Smaller moves pass on to the widget.
        if (std::abs(p.X - d->Start.X) <= d->Threshold && std::abs(p.Y - d->Start.Y) <= d->Threshold) return false;
        d->Activate(p);
        return true;
      }
      d->MoveTo(p);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const TPoint p = ScreenOf(static_cast<QMouseEvent*>(AEvent)->globalPosition());
      if (!d->Active) {
        // Released before the threshold: the drag ends unstarted, the
        // release goes on.
        d->Finish(nullptr, {0, 0}, false, false);
        return false;
      }
      // Noted before Drop, because TearDown reads it in there and the drag is deleted by the time
      // Drop returns.
      d->ReleaseTaken = true;
      d->Drop(p);
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    // Other buttons and the wheel are swallowed only once the drag is active; before that they
    // work as usual.
    case QEvent::Wheel: return d->Active;
    case QEvent::KeyPress:
      // Escape also cancels a drag that has not passed its threshold yet. Other keys go through.
      if (static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape) {
        d->Cancel();
        return true;
      }
      return false;
    default: return false;
    }
  }
};

} // namespace

// Goes from the window at the point to its innermost child widget, then to the control that owns
// it, climbs past disabled controls, and last asks for a child control at the point. Returns null
// where the program has no enabled control.
TControl* TVCLDrag::ControlAt(TPoint AScreen) {
  const QPoint g(AScreen.X, AScreen.Y);
  QWidget* image = GDrag ? GDrag->Image : nullptr;
  QWidget* top = QApplication::topLevelAt(g);
  if (!top || top == image) {
    top = nullptr;
    // The drag image covers the point: the other windows there, the
    // active one first.
    QWidget* active = QApplication::activeWindow();
    // The active window counts with its frame, the others only with their inner area.
    if (active && active != image && active->isVisible() && active->frameGeometry().contains(g)) top = active;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (top) break;
      if (w != image && w->isVisible() && !w->isMinimized() && w->geometry().contains(g)) top = w;
    }
  }
  if (!top) return nullptr;
  QWidget* w = top->childAt(top->mapFromGlobal(g));
  // No child there, as over the frame or bare background: the window itself is hit.
  if (!w) w = top;
  TWinControl* win = VCLDetail::ControlOfWidget(w);
  while (win && !win->Enabled()) win = win->Parent();
  if (!win) return nullptr;
  if (TControl* c = win->ControlAtPos(win->ScreenToClient(AScreen), false, false)) return c;
  return win;
}

void TVCLDrag::Begin(TControl* ASource, bool AImmediate, int32_t AThreshold) {
  CheckGUIThread("BeginDrag");
  // One drag at a time: a second call is ignored while the first runs, even while it is ending.
  if (GDrag) return;
  TDragObject* obj = nullptr;
  DoStartDragOf(ASource, obj);
  if (GDrag) return; // a drag began inside the start-drag handler
  auto* d = new TVCLDrag;
  d->Source = ASource;
  // The handler left the object null, so a default one is made around the control.
  d->OwnObject = obj == nullptr;
  d->Object = obj ? obj : TDragControlObjectEx::Create(ASource);
  // A negative threshold stands for the mouse's general setting; zero starts the drag at the first
  // pixel moved.
  d->Threshold = AThreshold < 0 ? Mouse->DragThreshold() : AThreshold;
  // The position of the mouse event being handled is preferred, since the live pointer may have
  // moved on; QCursor is the fallback.
  if (!VCLDetail::CurrentMouseEventPos(d->Start)) {
    const QPoint p = QCursor::pos();
    d->Start = {p.x(), p.y()};
  }
  // Looked up before any drag image exists that could cover the point.
  d->Pressed = QApplication::widgetAt(QPoint(d->Start.X, d->Start.Y));
  // Must be set before the capture changes, as a capture loss is reported through DragCaptureLost,
  // which looks here. That call may end the drag, hence the second look at GDrag before
  // activating.
  GDrag = d;
  d->Filter = new TDragFilter;
  qApp->installEventFilter(d->Filter);
  // The drag holds the mouse: losing it cancels.
  SetCaptureControl(ASource);
  if (GDrag == d && AImmediate) d->Activate(d->Start);
}

void TVCLDrag::Activate(TPoint AScreen) {
  // Set before any handler runs, because EndDrag called from a drag-over handler drops only if the
  // drag is active.
  Active = true;
  ShowImage(AScreen);
  // Has to stay last: a drag-over handler may end the drag, and this object is then gone.
  MoveTo(AScreen);
}

void TVCLDrag::ShowImage(TPoint AScreen) {
  TDragImageList* list = Object->GetDragImages();
  if (!list || !list->DragImage()) return;
  Image = new TDragImageWidget(*list->DragImage());
  HotSpot = list->DragHotspot();
  // The hot spot is the picture's point under the pointer: pointer at (200, 100) and hot spot (10,
  // 5) put the window at (190, 95).
  Image->move(AScreen.X - HotSpot.X, AScreen.Y - HotSpot.Y);
  Image->show();
}

void TVCLDrag::SetCursor(bool AAccepted, TPoint ATargetPos) {
  const Qt::CursorShape shape = VCLDetail::CursorShapeOf(Object->GetDragCursor(AAccepted, ATargetPos.X, ATargetPos.Y));
  // The first call pushes a cursor and later ones replace it, so a single restore in TearDown is
  // enough.
  if (CursorSet) {
    QApplication::changeOverrideCursor(QCursor(shape));
  } else {
    QApplication::setOverrideCursor(QCursor(shape));
    CursorSet = true;
  }
}

void TVCLDrag::MoveTo(TPoint AScreen) {
  // Kept for comparison only: after a handler, GDrag is tested first, and Ending is read only if
  // this drag still exists.
  TVCLDrag* self = this;
  if (Image) Image->move(AScreen.X - HotSpot.X, AScreen.Y - HotSpot.Y);
  TControl* now = ControlAt(AScreen);
  // The old target gets its leave before the new one its enter, including when the pointer moves
  // onto no control at all.
  if (now != Target && Target) {
    TControl* was = Target;
    Target = nullptr;
    Accepted = false;
    bool ignored = false;
    DragOverOf(was, SourceArg(), was->ScreenToClient(AScreen), dsDragLeave, ignored);
    if (GDrag != self || Ending) return;
    now = ControlAt(AScreen); // the handler may have changed the windows
  }
  const TPoint local = now ? now->ScreenToClient(AScreen) : AScreen;
  // Updated before the target is asked, so its handler reads the current position from the drag
  // object.
  SetPositions(Object, AScreen, now, local);
  bool accept = false;
  if (now) {
    // The same control as last time gets a move, a new one an enter.
    const TDragState state = now == Target ? dsDragMove : dsDragEnter;
    Target = now;
    DragOverOf(now, SourceArg(), local, state, accept);
    if (GDrag != self || Ending) return;
    // The target went while it was asked.
    if (Target != now) accept = false;
  }
  Accepted = accept;
  SetCursor(accept, local);
}

void TVCLDrag::Leave() {
  if (!Target) return;
  TControl* was = Target;
  Target = nullptr;
  bool ignored = false;
  // Finish has no pointer position for a cancel, so the leave uses the last one stored in the drag
  // object.
  DragOverOf(was, SourceArg(), was->ScreenToClient(Object->DragPos()), dsDragLeave, ignored);
}

void TVCLDrag::Drop(TPoint AScreen) {
  TVCLDrag* self = this;
  // A release at a point not yet reported gets a drag-over first, so that Accepted belongs to the
  // place of the drop.
  if (AScreen != Object->DragPos()) {
    MoveTo(AScreen);
    if (GDrag != self || Ending) return;
  }
  // A target that refused counts as none: Finish then sends it a leave instead of a drop.
  TControl* target = Accepted ? Target : nullptr;
  const TPoint pos = target ? target->ScreenToClient(AScreen) : TPoint{0, 0};
  Finish(target, pos, target != nullptr, false);
}

void TVCLDrag::Cancel() { Finish(nullptr, {0, 0}, false, true); }

void TVCLDrag::TearDown() {
  if (Filter) {
    qApp->removeEventFilter(Filter);
    // Deleted later, because Finish is often called from within this filter's own eventFilter.
    Filter->deleteLater();
    Filter = nullptr;
  }
  if (Image) {
    Image->hide();
    Image->deleteLater();
    Image = nullptr;
  }
  if (CursorSet) {
    QApplication::restoreOverrideCursor();
    CursorSet = false;
  }
  VCLDetail::ReleaseCaptureQuietly(Source);
  // An item view that had the press would spend the next one ending it.
  if (ReleaseTaken)
    for (QWidget* w = Pressed; w; w = w->isWindow() ? nullptr : w->parentWidget())
      if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        // The press may have gone to a widget inside the view, such as its viewport, so the loop
        // climbs the parents up to the window and tells the nearest view.
        QEvent taken(VCLDetail::PressTakenEvent());
        QCoreApplication::sendEvent(view, &taken);
        break;
      }
}

// Ends the drag: the input goes back first, so the handlers below may show
// windows of their own.
void TVCLDrag::Finish(TControl* ATarget, TPoint ATargetPos, bool AAccepted, bool ACancelled) {
  // A handler below that ends the drag again comes back here and must change nothing.
  if (Ending) return;
  Ending = true;
  TearDown();
  // Set ahead of the handlers, so they can read from the object whether the drag was cancelled or
  // dropped.
  SetEnd(Object, ACancelled, ATarget != nullptr);
  try {
    if (ATarget) {
      // The target gets a drop in place of a leave.
      Target = nullptr;
      ATarget->DragDrop(SourceArg(), ATargetPos.X, ATargetPos.Y);
    } else {
      Leave();
    }
  } catch (...) {
    // The source still gets its end-drag call, with no target, before the exception goes on.
    Object->Finished(nullptr, 0, 0, false);
    if (Object->AutoFree()) Object->Free();
    GDrag = nullptr;
    delete this;
    throw;
  }
  // The drag is gone before Finished runs, so an end-drag handler can begin a new one; the object
  // outlives it in a local.
  GDrag = nullptr;
  TDragObject* obj = Object;
  delete this;
  try {
    obj->Finished(ATarget, ATargetPos.X, ATargetPos.Y, AAccepted);
  } catch (...) {
    if (obj->AutoFree()) obj->Free();
    throw;
  }
  if (obj->AutoFree()) obj->Free();
}

// ---------------------------------------------------------------------------
// Drag objects.

TCursor TDragObject::GetDragCursor(bool AAccepted, int32_t, int32_t) { return AAccepted ? crDrag : crNoDrop; }

void TDragObject::Finished(TObject*, int32_t, int32_t, bool) {}

TDragImageList* TBaseDragControlObject::GetDragImages() { return FControl ? TVCLDrag::ImagesOf(FControl) : nullptr; }

TCursor TBaseDragControlObject::GetDragCursor(bool AAccepted, int32_t X, int32_t Y) {
  // The control's own drag cursor shows only where a drop is accepted; elsewhere the base class
  // picks the no-drop one.
  if (AAccepted && FControl) return FControl->DragCursor();
  return TDragObject::GetDragCursor(AAccepted, X, Y);
}

void TBaseDragControlObject::Finished(TObject* ATarget, int32_t X, int32_t Y, bool) {
  if (FControl) TVCLDrag::DoEndDragOf(FControl, ATarget, X, Y);
}

// ---------------------------------------------------------------------------
// The control's side.

void TControl::BeginDrag(bool AImmediate, int32_t AThreshold) { TVCLDrag::Begin(this, AImmediate, AThreshold); }

// True from BeginDrag on, even below the threshold, and false once the drag is ending, so EndDrag
// inside a drop handler does nothing.
bool TControl::Dragging() const { return GDrag && !GDrag->Ending && GDrag->Source == this; }

void TControl::EndDrag(bool ADrop) {
  if (!Dragging()) return;
  // A drag that never became active cannot drop, so it is cancelled whatever ADrop says.
  if (ADrop && GDrag->Active) {
    GDrag->Drop(GDrag->Object->DragPos());
  } else {
    GDrag->Cancel();
  }
}

void TControl::DoStartDrag(TDragObject*& ADragObject) {
  if (OnStartDrag) OnStartDrag(this, ADragObject);
}

void TControl::DragOver(TObject* ASource, int32_t X, int32_t Y, TDragState AState, bool& AAccept) {
  // Without a handler the control refuses. With one, acceptance starts as true and the handler
  // need only act to refuse.
  AAccept = bool(OnDragOver);
  if (OnDragOver) OnDragOver(this, ASource, X, Y, AState, AAccept);
}

void TControl::DragDrop(TObject* ASource, int32_t X, int32_t Y) {
  if (OnDragDrop) OnDragDrop(this, ASource, X, Y);
}

void TControl::DoEndDrag(TObject* ATarget, int32_t X, int32_t Y) {
  if (OnEndDrag) OnEndDrag(this, ATarget, X, Y);
}

void CancelDrag() {
  if (GDrag && !GDrag->Ending) GDrag->Cancel();
}

TDragObject* DragObjectInProgress() { return GDrag && !GDrag->Ending ? GDrag->Object : nullptr; }

namespace VCLDetail {
QEvent::Type PressTakenEvent() {
  // Registered at the first call and kept, so sender and receiver compare the same number.
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}


QWidget* DragImageWindow() { return GDrag ? GDrag->Image : nullptr; }

void DragControlGone(TControl* AControl) {
  TVCLDrag* d = GDrag;
  if (!d || d->Ending) return;
  // The target is forgotten without a leave. This comes before the source test, since the cancel
  // there would otherwise call into the departing control when it is both.
  if (d->Target == AControl) {
    d->Target = nullptr;
    d->Accepted = false;
    TVCLDrag::SetPositions(d->Object, d->Object->DragPos(), nullptr, {0, 0});
  }
  if (d->Source == AControl) d->Cancel();
}

void DragCaptureLost(TControl* AHolder) {
  TVCLDrag* d = GDrag;
  if (d && !d->Ending && d->Source == AHolder) d->Cancel();
}

} // namespace VCLDetail

} // namespace Korvane
