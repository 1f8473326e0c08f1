#include "Vcl.Controls.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>
#include <QThread>
#include <QWindow>
#include <QContextMenuEvent>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Vcl.ActnList.h"
#include "Korvane.MainThread.h"
#include "System.SysUtils.h"
#include "Vcl.Forms.h"
#include "Vcl.Widget.h"

#include "System.Published.h"

namespace Korvane {

KV_TYPE_ALIAS_IMPL(TCursor)
KV_TYPE_ALIAS_IMPL(TImeName)

KV_TYPE_ALIAS_IMPL(TAnchors)
KV_TYPE_ALIAS_IMPL(TTabOrder)
KV_TYPE_ALIAS_IMPL(THelpContext)
KV_TYPE_ALIAS_IMPL(TConstraintSize)

KV_CLASS_IMPL(TControl)
KV_CLASS_IMPL(TGraphicControl)
KV_CLASS_IMPL(TWinControl)
KV_CLASS_IMPL(TCustomControl)
KV_CLASS_IMPL(TSizeConstraints)
KV_CLASS_IMPL(TMargins)
KV_CLASS_IMPL(TCustomHint)

KV_PUBLISHED_TYPE(TAlign) { Published.Names({"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}); }
KV_PUBLISHED_TYPE(TAnchorKind) { Published.Names({"akLeft", "akTop", "akRight", "akBottom"}); }
KV_PUBLISHED_TYPE(THelpType) { Published.Names({"htKeyword", "htContext"}); }
KV_PUBLISHED_TYPE(TDragMode) { Published.Names({"dmManual", "dmAutomatic"}); }

KV_PUBLISHED(TSizeConstraints) {
  Published.Unit("Vcl.Controls")
      .Property("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight).Alias<TConstraintSizeAlias>().Default(0)
      .Property("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth).Alias<TConstraintSizeAlias>().Default(0)
      .Property("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight).Alias<TConstraintSizeAlias>().Default(0)
      .Property("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth).Alias<TConstraintSizeAlias>().Default(0);
}

KV_PUBLISHED(TMargins) {
  Published.Unit("Vcl.Controls")
      .Property("Left", &TMargins::Left, &TMargins::SetLeft).Default(3)
      .Property("Top", &TMargins::Top, &TMargins::SetTop).Default(3)
      .Property("Right", &TMargins::Right, &TMargins::SetRight).Default(3)
      .Property("Bottom", &TMargins::Bottom, &TMargins::SetBottom).Default(3);
}

KV_PUBLISHED(TCustomHint) {
  Published.Unit("Vcl.Controls")
      .Property("Title", &TCustomHint::Title, &TCustomHint::SetTitle).Default(String())
      .Property("Delay", &TCustomHint::Delay, &TCustomHint::SetDelay).Default(500)
      .Property("HideAfter", &TCustomHint::HideAfter, &TCustomHint::SetHideAfter).Default(-1);
}

// What every control publishes; each control class publishes its own on top
// (its caption or text, its events), and redeclares Color where its own
// colour differs.
KV_PUBLISHED(TControl) {
  Published.Unit("Vcl.Controls")
      .Property("Left", &TControl::Left, &TControl::SetLeft)
      .Property("Top", &TControl::Top, &TControl::SetTop)
      .Property("Width", &TControl::Width, &TControl::SetWidth)
      .Property("Height", &TControl::Height, &TControl::SetHeight)
      .Property("Action", &TControl::Action, &TControl::SetAction)
      .Property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone)
      .Property("AlignWithMargins", &TControl::AlignWithMargins, &TControl::SetAlignWithMargins).Default(false)
      .Property("Anchors", &TControl::Anchors, &TControl::SetAnchors).Alias<TAnchorsAlias>().Default(TAnchors{akLeft, akTop})
      .Property("Constraints", &TControl::Constraints, &TControl::SetConstraints)
      .Property("Margins", &TControl::Margins, &TControl::SetMargins)
      .Property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true)
      .Property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true)
      .Property("Color", &TControl::Color, &TControl::SetColor).Alias<TColorAlias>().Default(clWindow).Stored(&TControl::IsColorStored)
      .Property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(false)
      .Property("Font", &TControl::Font, &TControl::SetFont).Stored(&TControl::IsFontStored)
      .Property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true)
      .Property("Hint", &TControl::Hint, &TControl::SetHint).Default(String())
      .Property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Default(false).Stored(&TControl::IsShowHintStored)
      .Property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true)
      .Property("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu)
      .Property("CustomHint", &TControl::CustomHint, &TControl::SetCustomHint)
      .Property("Cursor", &TControl::Cursor, &TControl::SetCursor).Alias<TCursorAlias>().Default(crDefault)
      .Property("DragCursor", &TControl::DragCursor, &TControl::SetDragCursor).Alias<TCursorAlias>().Default(crDrag)
      .Property("DragMode", &TControl::DragMode, &TControl::SetDragMode).Default(dmManual)
      .Property("HelpType", &TControl::HelpType, &TControl::SetHelpType).Default(htContext)
      .Property("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext).Alias<THelpContextAlias>().Default(0)
      .Property("HelpKeyword", &TControl::HelpKeyword, &TControl::SetHelpKeyword).Default(String())
      .Property("OnClick", &TControl::OnClick)
      .Property("OnDblClick", &TControl::OnDblClick)
      .Property("OnResize", &TControl::OnResize)
      .Property("OnMouseEnter", &TControl::OnMouseEnter)
      .Property("OnMouseLeave", &TControl::OnMouseLeave)
      .Property("OnMouseDown", &TControl::OnMouseDown)
      .Property("OnMouseMove", &TControl::OnMouseMove)
      .Property("OnMouseUp", &TControl::OnMouseUp)
      .Property("OnMouseWheel", &TControl::OnMouseWheel)
      .Property("OnMouseWheelDown", &TControl::OnMouseWheelDown)
      .Property("OnMouseWheelUp", &TControl::OnMouseWheelUp)
      .Property("OnStartDrag", &TControl::OnStartDrag)
      .Property("OnDragOver", &TControl::OnDragOver)
      .Property("OnDragDrop", &TControl::OnDragDrop)
      .Property("OnEndDrag", &TControl::OnEndDrag);
}

KV_PUBLISHED(TWinControl) {
  Published.Unit("Vcl.Controls")
      .Property("Color", &TWinControl::Color, &TWinControl::SetColor).Alias<TColorAlias>().Default(clBtnFace).Stored(&TWinControl::IsColorStored)
      .Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Alias<TTabOrderAlias>().Default(-1).Limits(-1, 32767)
      .Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false)
      .Property("OnEnter", &TWinControl::OnEnter)
      .Property("OnExit", &TWinControl::OnExit)
      .Property("OnKeyDown", &TWinControl::OnKeyDown)
      .Property("OnKeyPress", &TWinControl::OnKeyPress)
      .Property("OnKeyUp", &TWinControl::OnKeyUp);
}

TCustomHint::TCustomHint(TComponent* AOwner) : TComponent(AOwner) {}

void TCustomHint::BeforeDestruction() {
  while (!FClients.empty()) FClients.back()->SetCustomHint(nullptr);
  TComponent::BeforeDestruction();
}

// ---------------------------------------------------------------------------
// The message layer: live handles and controls, posted messages, queued
// invalidations and the wake-up of the GUI thread's event loop.

namespace {

struct TPosted {
  HWND Wnd;
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
};

constexpr QEvent::Type WakeEventType = QEvent::Type(QEvent::User + 0x4B56);

// Runs the layer's queues when the event loop delivers the wake-up.
class TWaker : public QObject {
public:
  bool event(QEvent* AEvent) override;
};

struct TLayer {
  std::mutex Lock;
  std::deque<TPosted> Posted;
  std::map<std::pair<HWND, UINT>, int32_t> Waiting;
  std::unordered_map<HWND, TWinControl*> Handles;
  std::unordered_map<uint64_t, TControl*> Controls;
  std::deque<uint64_t> Invalid;
  bool Started = false;
  bool WakePosted = false;
  TWaker* Waker = nullptr;
  HWND NextHandle = 0x10000;
  std::atomic<uint64_t> NextControl{1};
  std::atomic<std::thread::id> GUIThread{std::this_thread::get_id()};
  TControl* Capture = nullptr;
  std::atomic<uint32_t> Modifiers{0}; // Qt::KeyboardModifiers at the last input event
  std::atomic<uint32_t> Buttons{0};   // Qt::MouseButtons at the last input event
  std::atomic<uint64_t> WorkCount{0};
  int32_t EventDepth = 0;             // widget events being handled (GUI thread)
  int32_t PassDepth = 0;              // passes running (GUI thread)
  int PassLoopLevel = 0;              // the event-loop level the innermost pass runs in (GUI thread)
  std::vector<QWidget*> DeferredDeletes;

  // Under Lock.
  void WakeLocked() {
    if (!Started || WakePosted) return;
    WakePosted = true;
    // QCoreApplication::postEvent is thread-safe: the one Qt call made off
    // the GUI thread.
    QCoreApplication::postEvent(Waker, new QEvent(WakeEventType));
  }
};

// Never destroyed: threads may still post while the program ends.
TLayer& Layer() {
  static TLayer* layer = new TLayer;
  return *layer;
}

// A pass, or a wait that holds the layer's queues as one does, for its
// length: inside it a wake-up leaves the queues to the pass, unless a loop
// opened inside it (a modal dialog's) handles the wake-up.
class TPassScope {
public:
  explicit TPassScope(TLayer& ALayer)
      : FLayer(ALayer), FOuterLevel(std::exchange(ALayer.PassLoopLevel, QThread::currentThread()->loopLevel())) {
    ++FLayer.PassDepth;
  }
  ~TPassScope() {
    --FLayer.PassDepth;
    FLayer.PassLoopLevel = FOuterLevel;
  }
  TPassScope(const TPassScope&) = delete;
  TPassScope& operator=(const TPassScope&) = delete;

private:
  TLayer& FLayer;
  int FOuterLevel;
};

bool TWaker::event(QEvent* AEvent) {
  bool wake;
  {
    // Taken before the event is read: the poster made it under this lock,
    // and Qt's own hand-over is invisible to the thread checker.
    std::lock_guard lock(Layer().Lock);
    wake = AEvent->type() == WakeEventType;
    if (wake) Layer().WakePosted = false;
  }
  if (!wake) return QObject::event(AEvent);
  // Inside a pass the pass runs the queues itself, once; a loop opened inside
  // the pass (a Qt modal dialog's) runs them as the application loop does.
  TLayer& l = Layer();
  if (l.PassDepth == 0 || QThread::currentThread()->loopLevel() > l.PassLoopLevel) VCLDetail::RunLayerQueues();
  return true;
}

TControl* LookUpControl(uint64_t AID) {
  TLayer& l = Layer();
  std::lock_guard lock(l.Lock);
  auto it = l.Controls.find(AID);
  return it == l.Controls.end() ? nullptr : it->second;
}

// GUI thread: hands a marked control's paint request to Qt.
void ApplyInvalidate(TControl* AControl) {
  VCLDetail::CheckGUIThread("Invalidate");
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    if (QWidget* w = win->Widget(); w && w->isVisible()) {
      w->update();
      return;
    }
  } else if (TWinControl* parent = AControl->Parent()) {
    if (QWidget* w = parent->Widget(); w && w->isVisible() && AControl->Visible()) {
      w->update(VCLDetail::QtRectOf(AControl->BoundsRect()));
      return;
    }
  }
  // Nothing shows it: nothing to paint (showing paints it anyway).
  AControl->TakeDirty();
}

TPoint PosOf(const QPointF& P) { return {int32_t(std::floor(P.x())), int32_t(std::floor(P.y()))}; }

} // namespace

namespace VCLDetail {

bool IsGUIThread() { return std::this_thread::get_id() == Layer().GUIThread.load(); }

void CheckGUIThread(const char* AWhere) {
  // Kept in release builds too: a thread-id compare next to a Qt call.
  if (!IsGUIThread()) [[unlikely]] {
    std::fprintf(stderr, "VCL: %s called off the GUI thread\n", AWhere);
    std::abort();
  }
}

void StartMessageLayer() {
  TLayer& l = Layer();
  l.GUIThread = std::this_thread::get_id();
  SetMainThread();
  {
    std::lock_guard lock(l.Lock);
    if (!l.Waker) l.Waker = new TWaker;
    l.Started = true;
    l.WakePosted = false;
    if (!l.Posted.empty() || !l.Invalid.empty()) l.WakeLocked();
  }
  SetMainThreadWakeUp([] { WakeUp(); });
}

void StopMessageLayer() {
  TLayer& l = Layer();
  SetMainThreadWakeUp(nullptr);
  TWaker* waker;
  {
    std::lock_guard lock(l.Lock);
    l.Started = false;
    waker = std::exchange(l.Waker, nullptr);
  }
  delete waker;
}

void WakeUp() {
  TLayer& l = Layer();
  std::lock_guard lock(l.Lock);
  l.WakeLocked();
}

bool LayerWorkPending() {
  TLayer& l = Layer();
  {
    std::lock_guard lock(l.Lock);
    if (!l.Posted.empty() || !l.Invalid.empty()) return true;
  }
  return MainThreadExecutePending() > 0;
}

size_t RunLayerQueues() {
  CheckGUIThread("RunLayerQueues");
  TLayer& l = Layer();
  size_t ran = 0;
  // Posted messages as they stand now, taken one at a time so a nested loop
  // (a modal form shown by a handler) goes on with the same queue in order.
  size_t budget;
  {
    std::lock_guard lock(l.Lock);
    budget = l.Posted.size();
  }
  while (budget-- > 0) {
    TPosted p;
    TWinControl* target = nullptr;
    {
      std::lock_guard lock(l.Lock);
      if (l.Posted.empty()) break;
      p = l.Posted.front();
      l.Posted.pop_front();
      auto w = l.Waiting.find({p.Wnd, p.Msg});
      if (w != l.Waiting.end() && --w->second <= 0) l.Waiting.erase(w);
      auto h = l.Handles.find(p.Wnd);
      if (h != l.Handles.end()) target = h->second;
    }
    ++ran;
    if (!target) continue; // the window went: dropped
    TMessage m{p.Msg, p.WParam, p.LParam, 0};
    target->DeliverMessage(m);
  }
  {
    std::lock_guard lock(l.Lock);
    budget = l.Invalid.size();
  }
  while (budget-- > 0) {
    uint64_t id;
    {
      std::lock_guard lock(l.Lock);
      if (l.Invalid.empty()) break;
      id = l.Invalid.front();
      l.Invalid.pop_front();
    }
    ++ran;
    if (TControl* c = LookUpControl(id)) ApplyInvalidate(c);
  }
  ran += ProcessMainThreadExecuteQueueAll();
  l.WorkCount += ran;
  return ran;
}

uint64_t LayerWorkCount() { return Layer().WorkCount.load(); }

size_t RunPass() {
  CheckGUIThread("ProcessMessages");
  size_t ran = 0;
  {
    const TPassScope pass(Layer());
    // The dispatcher answers whether it handled anything.
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    if (d ? d->processEvents(QEventLoop::AllEvents) : (QCoreApplication::processEvents(), false)) ++ran;
    ran += RunLayerQueues();
  }
  FlushDeferredDeletes();
  return ran;
}

void FlushDeferredDeletes() {
  CheckGUIThread("FlushDeferredDeletes");
  TLayer& l = Layer();
  if (l.EventDepth > 0) return;
  std::vector<QWidget*> widgets;
  widgets.swap(l.DeferredDeletes);
  for (QWidget* w : widgets) delete w;
}

namespace {
// Deletes the widget now, or after the widget events being handled end.
void DeleteWidget(QWidget* AWidget) {
  TLayer& l = Layer();
  if (l.EventDepth == 0) {
    delete AWidget;
    return;
  }
  AWidget->hide();
  // Out of its parent, so the parent's deletion does not take it along.
  AWidget->setParent(nullptr);
  l.DeferredDeletes.push_back(AWidget);
}
} // namespace

// ---------------------------------------------------------------------------
// The widget.

TVCLWidget::TVCLWidget(TWinControl* AControl, QWidget* AParent) : QWidget(AParent), FControl(AControl) {
  // A control with its parent's background lets Qt paint the parent under it.
  if (!AControl || !AControl->ControlStyle().Contains(csParentBackground)) setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
}

TVCLWidget::~TVCLWidget() {
  if (FSurface) cairo_surface_destroy(FSurface);
}

cairo_surface_t* TVCLWidget::Surface(const QRect& ANeed) {
  constexpr int Largest = TCXImage::MaxSide - 1; // Cairo's largest image side
  const QRect whole(0, 0, std::max(1, width()), std::max(1, height()));
  QRect want = whole;
  if (want.width() > Largest || want.height() > Largest) {
    // Only the part that can be seen: within the parents, and on the
    // screen for a window.
    QRect seen = ANeed & visibleRegion().boundingRect();
    if (isWindow())
      if (const QScreen* screen = this->screen())
        seen &= QRect(mapFromGlobal(screen->geometry().topLeft()), screen->geometry().size());
    want = QRect(seen.topLeft(), QSize(std::clamp(seen.width(), 1, Largest), std::clamp(seen.height(), 1, Largest)));
  } else if (const QRect asked = ANeed & whole; !asked.isEmpty()) {
    // The part the paint asks for (Qt asks what shows within the parents;
    // a grab asks what it takes): a large panel in a small view costs the
    // view, not the panel.
    want = asked;
  }
  // An image already covering it serves (the paint's own image, asked
  // again; a window painted whole once keeps its whole image).
  if (FSurface && FSurfaceRect.contains(want) && whole.contains(FSurfaceRect)) return FSurface;
  if (FSurface && (FSurfaceRect.size() != want.size())) {
    cairo_surface_destroy(FSurface);
    FSurface = nullptr;
  }
  FSurfaceRect = want;
  if (!FSurface) FSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, want.width(), want.height());
  return FSurface;
}

bool TVCLWidget::event(QEvent* AEvent) {
  struct TDepth {
    TDepth() { ++Layer().EventDepth; }
    ~TDepth() { --Layer().EventDepth; }
  } depth;
  if (FControl && isWindow()) {
    if (AEvent->type() == QEvent::WindowActivate) {
      TMessage m{CM_ACTIVATE, 0, 0, 0};
      FControl->DeliverMessage(m);
    } else if (AEvent->type() == QEvent::WindowDeactivate) {
      TMessage m{CM_DEACTIVATE, 0, 0, 0};
      FControl->DeliverMessage(m);
    }
  }
  // Tab goes the layer's key path (Qt would move the focus in its own order).
  if (AEvent->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(AEvent);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  if (FControl) {
    switch (AEvent->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::LayoutRequest:
      FControl->WidgetLayoutRequested();
      // A hosted widget that is a child control's window asks its parent's
      // window when its size hint changes.
      if (AEvent->type() == QEvent::LayoutRequest)
        for (int32_t i = 0; FControl && i < FControl->ControlCount(); ++i)
          if (auto* win = dynamic_cast<TWinControl*>(FControl->Controls(i)))
            if (QWidget* w = win->Widget(); w && w->parentWidget() == this && !dynamic_cast<TVCLWidget*>(w))
              win->WidgetLayoutRequested();
      break;
    case QEvent::Hide:
      // Capture ends when the window loses activation or hides.
      if (TControl* cap = GetCaptureControl()) {
        if (cap == FControl || FControl->ContainsControl(cap)) SetCaptureControl(nullptr);
      }
      break;
    default: break;
    }
  }
  return QWidget::event(AEvent);
}

void TVCLWidget::paintEvent(QPaintEvent* AEvent) {
  if (!FControl) return;
  FControl->TakeDirty();
  cairo_surface_t* s = Surface(AEvent->rect());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return;
  // The part of the paint the image covers, in widget and in image pixels.
  const QRect r = AEvent->rect() & FSurfaceRect;
  if (r.isEmpty()) return;
  const QRect at = r.translated(-FSurfaceRect.topLeft());
  const bool seeThrough = !testAttribute(Qt::WA_OpaquePaintEvent);
  if (seeThrough) {
    // What the control does not draw stays transparent over its parent.
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, at.left(), at.top(), at.width(), at.height());
    cairo_fill(cr);
    cairo_destroy(cr);
  }
  FControl->PaintWindowImage({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  cairo_surface_flush(s);
  // The Cairo image's pixels as they are (premultiplied ARGB32), no copy.
  const QImage image(cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
                     cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s),
                     QImage::Format_ARGB32_Premultiplied);
  QPainter painter(this);
  painter.setCompositionMode(seeThrough ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
  painter.drawImage(r, image, at);
  if (FControl->HandleAllocated()) PaintCaret(painter, FControl->Handle());
}

TShiftState QtModifiersToShift(Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons) {
  TShiftState s;
  if (AModifiers & Qt::ShiftModifier) s.Include(ssShift);
  if (AModifiers & Qt::ControlModifier) s.Include(ssCtrl);
  if (AModifiers & Qt::AltModifier) s.Include(ssAlt);
  if (AButtons & Qt::LeftButton) s.Include(ssLeft);
  if (AButtons & Qt::RightButton) s.Include(ssRight);
  if (AButtons & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

namespace {

WPARAM KeyFlags(Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons) {
  WPARAM k = 0;
  if (AButtons & Qt::LeftButton) k |= MK_LBUTTON;
  if (AButtons & Qt::RightButton) k |= MK_RBUTTON;
  if (AButtons & Qt::MiddleButton) k |= MK_MBUTTON;
  if (AModifiers & Qt::ShiftModifier) k |= MK_SHIFT;
  if (AModifiers & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

void NoteInput(Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons) {
  Layer().Modifiers = uint32_t(AModifiers.toInt());
  Layer().Buttons = uint32_t(AButtons.toInt());
}

// The control a mouse event at APos (client coordinates of AWin) goes to,
// and the point in its client coordinates: the capture holder, else the
// topmost enabled graphic child under the point, else the window.
TControl* MouseTarget(TWinControl* AWin, const QPointF& AGlobal, TPoint APos, TPoint& ALocal) {
  if (TControl* cap = GetCaptureControl()) {
    if (cap == AWin) ALocal = APos;
    else if (cap->Parent() == AWin) ALocal = {APos.X - cap->Left(), APos.Y - cap->Top()};
    else ALocal = cap->ScreenToClient(PosOf(AGlobal));
    return cap;
  }
  if (TControl* c = AWin->ControlAtPos(APos, false, false)) {
    ALocal = {APos.X - c->Left(), APos.Y - c->Top()};
    return c;
  }
  ALocal = APos;
  return AWin;
}

// The screen position of the mouse event being delivered (nested events
// keep the outer one's).
struct TMouseEventScope {
  static inline int Depth = 0;
  static inline TPoint Pos{0, 0};
  TPoint Saved;
  explicit TMouseEventScope(TPoint APos) : Saved(Pos) {
    ++Depth;
    Pos = APos;
  }
  ~TMouseEventScope() {
    --Depth;
    Pos = Saved;
  }
};

// Enter and leave for the graphic children under the mouse.
void TrackMouseControl(TWinControl* AWin, TControl* ATarget) {
  TControl* now = ATarget == AWin ? nullptr : ATarget;
  if (now && now->Parent() != AWin) now = nullptr;
  TControl* was = AWin->MouseControl();
  if (was == now) return;
  AWin->SetMouseControl(now);
  if (was) was->Perform(CM_MOUSELEAVE, 0, 0);
  if (now) now->Perform(CM_MOUSEENTER, 0, 0);
}

} // namespace

void TVCLWidget::MouseButton(QMouseEvent* AEvent, bool ADown, bool ADouble) {
  if (!FControl) return;
  NoteInput(AEvent->modifiers(), AEvent->buttons());
  TWinControl* self = FControl;
  // A window answering HTTRANSPARENT lets the mouse through to its parent.
  const QPointF global = AEvent->globalPosition();
  const TPoint screen = PosOf(global);
  if (!GetCaptureControl() &&
      self->Perform(WM_NCHITTEST, 0, PointToLParam(screen.X, screen.Y)) == HTTRANSPARENT) {
    AEvent->ignore();
    return;
  }
  TPoint local;
  TControl* target = MouseTarget(self, global, PosOf(AEvent->position()), local);
  UINT msg;
  switch (AEvent->button()) {
  case Qt::LeftButton: msg = ADown ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
  case Qt::RightButton: msg = ADown ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
  case Qt::MiddleButton: msg = ADown ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
  default: return;
  }
  // The second press of a double click; a control without csDoubleClicks
  // gets a plain press, as a window class without double clicks does.
  if (ADouble && target->ControlStyle().Contains(csDoubleClicks)) msg += 2;
  // The key flags as they stand after the event (the platform's rule).
  TMessage m{msg, KeyFlags(AEvent->modifiers(), AEvent->buttons()), PointToLParam(local.X, local.Y), 0};
  TMouseEventScope scope(screen);
  target->DeliverMessage(m);
  AEvent->accept();
}

void TVCLWidget::mousePressEvent(QMouseEvent* AEvent) { MouseButton(AEvent, true, false); }
void TVCLWidget::mouseReleaseEvent(QMouseEvent* AEvent) { MouseButton(AEvent, false, false); }
void TVCLWidget::mouseDoubleClickEvent(QMouseEvent* AEvent) { MouseButton(AEvent, true, true); }

void TVCLWidget::mouseMoveEvent(QMouseEvent* AEvent) {
  if (!FControl) return;
  NoteInput(AEvent->modifiers(), AEvent->buttons());
  TWinControl* self = FControl;
  TPoint local;
  TControl* target = MouseTarget(self, AEvent->globalPosition(), PosOf(AEvent->position()), local);
  if (!GetCaptureControl()) TrackMouseControl(self, target);
  if (!FControl) return;
  self->Perform(WM_SETCURSOR, WPARAM(self->Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  TMessage m{WM_MOUSEMOVE, KeyFlags(AEvent->modifiers(), AEvent->buttons()), PointToLParam(local.X, local.Y), 0};
  TMouseEventScope scope(PosOf(AEvent->globalPosition()));
  target->DeliverMessage(m);
  AEvent->accept();
}

void TVCLWidget::wheelEvent(QWheelEvent* AEvent) {
  if (!FControl) return;
  NoteInput(AEvent->modifiers(), AEvent->buttons());
  const TPoint screen = PosOf(AEvent->globalPosition());
  TPoint local;
  TControl* target = MouseTarget(FControl, AEvent->globalPosition(), PosOf(AEvent->position()), local);
  const int delta = AEvent->angleDelta().y();
  const WPARAM w = KeyFlags(AEvent->modifiers(), AEvent->buttons()) | (WPARAM(uint16_t(int16_t(delta))) << 16);
  TMessage m{WM_MOUSEWHEEL, w, PointToLParam(screen.X, screen.Y), 0};
  target->DeliverMessage(m);
  AEvent->accept();
}

// The modifiers as the platform reports them for a key event: a modifier key
// counts as down while its own press is handled, up while its release is.
static Qt::KeyboardModifiers KeyModifiers(QKeyEvent* AEvent, bool ADown) {
  Qt::KeyboardModifiers m = AEvent->modifiers();
  Qt::KeyboardModifier own = Qt::NoModifier;
  switch (AEvent->key()) {
  case Qt::Key_Shift: own = Qt::ShiftModifier; break;
  case Qt::Key_Control: own = Qt::ControlModifier; break;
  case Qt::Key_Alt: own = Qt::AltModifier; break;
  default: return m;
  }
  return ADown ? (m | own) : (m & ~own);
}

namespace {

// The message a widget's input is being fed as, and whether it reached the
// control's own WndProc: a replaced WindowProc that keeps a message keeps
// it from the hosted widget too, as a window procedure that does not call
// the one it replaced keeps it from the window class.
struct TFeed {
  static inline const TMessage* Message = nullptr;
  static inline bool Reached = false;
  // Run when the message reaches the control's own WndProc, before its
  // handlers: the hosted widget's own reaction, as the window class's
  // procedure runs inside the control's default handling.
  static inline const std::function<void()>* Default = nullptr;
};

bool Alive(uint64_t AID) {
  std::lock_guard lock(Layer().Lock);
  return Layer().Controls.count(AID) != 0;
}

// Delivers M to AControl; answers whether its WndProc got it (false also
// when the control went meanwhile).
bool Feed(TControl* AControl, TMessage& M, const std::function<void()>* ADefault = nullptr) {
  const TMessage* savedMessage = std::exchange(TFeed::Message, &M);
  const bool savedReached = std::exchange(TFeed::Reached, false);
  const std::function<void()>* savedDefault = std::exchange(TFeed::Default, ADefault);
  const uint64_t id = AControl->ControlID();
  AControl->DeliverMessage(M);
  const bool reached = TFeed::Reached;
  TFeed::Message = savedMessage;
  TFeed::Reached = savedReached;
  TFeed::Default = savedDefault;
  return reached && Alive(id);
}

// The last input event a widget handled: the copies Qt hands to the
// receiver's parents when it ignores the event are the same input.
struct TLastInput {
  QPointer<QWidget> Receiver;
  QEvent::Type Type = QEvent::None;
  quint64 Timestamp = 0;
};
TLastInput GLastInput;

// Real input carries its own time (a scroll area hands its viewport's wheel
// to its scroll bar as it stands); events a program makes carry none and
// count as the same only on their way to the parents.
bool Propagated(QWidget* AWidget, const QInputEvent* AEvent) {
  if (!GLastInput.Receiver || GLastInput.Type != AEvent->type() || GLastInput.Timestamp != AEvent->timestamp())
    return false;
  return AEvent->timestamp() != 0 || (AWidget != GLastInput.Receiver && AWidget->isAncestorOf(GLastInput.Receiver));
}

void NoteHandled(QWidget* AWidget, const QInputEvent* AEvent) {
  GLastInput = {AWidget, AEvent->type(), AEvent->timestamp()};
}

// Whether the widget types a tab itself (a plain-text editor that keeps
// its Tab).
bool TypesTabs(QWidget* AWidget) {
  return AWidget && AWidget->inherits("QPlainTextEdit") && !AWidget->property("tabChangesFocus").toBool();
}

bool FeedKeyRelease(TWinControl* AControl, QKeyEvent* AEvent) {
  NoteInput(KeyModifiers(AEvent, false), QGuiApplication::mouseButtons());
  const uint16_t vk = QtKeyToVK(AEvent->key());
  if (vk == 0 || AEvent->isAutoRepeat()) return false;
  const bool alt = AEvent->modifiers() & Qt::AltModifier;
  TMessage m{alt ? WM_SYSKEYUP : WM_KEYUP, vk, LPARAM(1u | (3u << 30)), 0};
  return !Feed(AControl, m);
}

bool ShowTreeCursor(TWinControl* AControl, const QCursor* ACursor);

// Where a hosted widget that is its control's window lies in the control's
// bounds (a widget of fixed height centred in a taller control).
QPoint WindowOffset(TWinControl* AControl) {
  QWidget* w = AControl->Widget();
  if (!w || w->isWindow() || dynamic_cast<TVCLWidget*>(w)) return {};
  return w->pos() - QPoint(AControl->Left(), AControl->Top());
}

// A mouse event of a hosted widget at APos (AControl's client coordinates)
// as the control's message; answers whether it reached the control's
// WndProc. A right button released there asks for the context menu.
// AWidget (when given) runs when the message reaches the control's own
// WndProc, before its handlers.
bool FeedHostedMouse(TWinControl* AControl, QMouseEvent* AEvent, TPoint APos,
                     const std::function<void()>* AWidget = nullptr) {
  NoteInput(AEvent->modifiers(), AEvent->buttons());
  UINT msg;
  switch (AEvent->type()) {
  case QEvent::MouseMove: msg = WM_MOUSEMOVE; break;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseButtonRelease: {
    const bool down = AEvent->type() != QEvent::MouseButtonRelease;
    switch (AEvent->button()) {
    case Qt::LeftButton: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case Qt::RightButton: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case Qt::MiddleButton: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return true;
    }
    if (AEvent->type() == QEvent::MouseButtonDblClick && AControl->ControlStyle().Contains(csDoubleClicks)) msg += 2;
    break;
  }
  default: return true;
  }
  const TPoint screen = PosOf(AEvent->globalPosition());
  if (msg == WM_MOUSEMOVE) {
    TMessage cursor{WM_SETCURSOR, WPARAM(AControl->Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), 0};
    const uint64_t id = AControl->ControlID();
    if (!Feed(AControl, cursor)) {
      if (!Alive(id)) return false;
      // A WindowProc that answered it chose the cursor: the window's shows
      // over the hosted widgets, not their own.
      if (QWidget* w = AControl->Widget(); cursor.Result && w) {
        const QCursor shown = dynamic_cast<TVCLWidget*>(w) ? w->cursor() : QCursor(CursorShapeOf(AControl->Cursor()));
        ShowTreeCursor(AControl, &shown);
      }
    }
  }
  TMessage m{msg, KeyFlags(AEvent->modifiers(), AEvent->buttons()), PointToLParam(APos.X, APos.Y), 0};
  // The event's own position, not the pointer's later one, is where a drag
  // begun by this press starts.
  TMouseEventScope scope(screen);
  const bool reached = Feed(AControl, m, AWidget);
  if (reached && msg == WM_RBUTTONUP) QueueContextMenu(AControl, screen);
  return reached;
}

const char* const HostedProperty = "kvHostedInput";

// The press the window stage fed: handed to its widget as it stands, or
// (Eat) kept from it, the widget having had its copy already.
struct TFedPress {
  QPointer<QWidget> Receiver;
  QEvent::Type Type = QEvent::None;
  quint64 Timestamp = 0;
  bool Eat = false;
};
TFedPress GFedPress;

// The focus a press gives, as Qt gives it: the first enabled widget from
// AWidget up that takes the focus by a click (and whose focus proxy does).
void GiveClickFocus(QWidget* AWidget) {
  for (QWidget* w = AWidget; w; w = w->parentWidget()) {
    QWidget* proxy = w;
    while (proxy->focusProxy()) proxy = proxy->focusProxy();
    if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) && (proxy->focusPolicy() & Qt::ClickFocus)) {
      w->setFocus(Qt::MouseFocusReason);
      return;
    }
    if (w->isWindow() || proxy->hasFocus()) return;
  }
}

// Installed on every widget of a hosted tree.
class THostedInput : public QObject {
public:
  THostedInput(TWinControl* AControl, QWidget* AInner, bool AWidgetFirst)
      : QObject(AInner), FWindow(AControl->Handle()), FWidgetFirst(AWidgetFirst) {
    // Input the tree ignores stays the control's (its window would feed it again).
    AInner->setAttribute(Qt::WA_NoMousePropagation);
    Adopt(AInner);
  }
  TWinControl* Control() const { return FindControl(FWindow); }
  bool WidgetFirst() const { return FWidgetFirst; }
  static THostedInput* Of(QWidget* AWidget) {
    return AWidget ? static_cast<THostedInput*>(AWidget->property(HostedProperty).value<void*>()) : nullptr;
  }

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    auto* w = static_cast<QWidget*>(AObject);
    switch (AEvent->type()) {
    // The control's window itself (a hosted widget is its window): what the
    // layer's own window would tell the control.
    case QEvent::Paint:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
      if (TWinControl* c = Control(); c && c->Widget() == w) Window(c, w, AEvent->type());
      return false;
    case QEvent::ChildPolished:
      if (QObject* child = static_cast<QChildEvent*>(AEvent)->child(); child->isWidgetType())
        if (auto* cw = static_cast<QWidget*>(child); !cw->isWindow()) Adopt(cw);
      return false;
    case QEvent::FocusIn:
    case QEvent::FocusOut: Focus(AEvent->type() == QEvent::FocusIn); return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(AEvent);
      TWinControl* c = Control();
      if (!c || Propagated(w, k)) return false;
      NoteHandled(w, k);
      return k->type() == QEvent::KeyPress ? FeedKeyPress(c, k, w) : FeedKeyRelease(c, k);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(AEvent);
      if (FPassing) return false;
      // (Before the test for a copy handed on: the press the stage kept has
      // the time of the copy the widget got.)
      if (GFedPress.Receiver == w && GFedPress.Type == m->type() && GFedPress.Timestamp == m->timestamp()) {
        const bool eat = GFedPress.Eat;
        GFedPress = {};
        NoteHandled(w, m);
        return eat;
      }
      if (Propagated(w, m)) return false;
      NoteHandled(w, m);
      return Mouse(w, m);
    }
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(AEvent);
      TWinControl* c = Control();
      if (!c || Propagated(w, e)) return false;
      NoteHandled(w, e);
      NoteInput(e->modifiers(), e->buttons());
      const TPoint screen = PosOf(e->globalPosition());
      const WPARAM wp = KeyFlags(e->modifiers(), e->buttons()) | (WPARAM(uint16_t(int16_t(e->angleDelta().y()))) << 16);
      TMessage m{WM_MOUSEWHEEL, wp, PointToLParam(screen.X, screen.Y), 0};
      return !Feed(c, m) || m.Result != 0;
    }
    case QEvent::ContextMenu:
      // Never Qt's own menu: the control's comes with WM_CONTEXTMENU (after
      // the right button's release, or here for the menu key).
      if (static_cast<QContextMenuEvent*>(AEvent)->reason() == QContextMenuEvent::Keyboard)
        if (TWinControl* c = Control()) QueueContextMenu(c, {-1, -1});
      AEvent->accept();
      return true;
    default: return false;
    }
  }

private:
  static void Window(TWinControl* AControl, QWidget* AWidget, QEvent::Type AType) {
    switch (AType) {
    case QEvent::Paint: AControl->TakeDirty(); break;
    case QEvent::Enter: {
      TMessage m{CM_MOUSEENTER, 0, 0, 0};
      AControl->DeliverMessage(m);
      break;
    }
    case QEvent::Leave: {
      TMessage m{CM_MOUSELEAVE, 0, 0, 0};
      AControl->DeliverMessage(m);
      break;
    }
    case QEvent::Move: {
      TMessage m{WM_MOVE, 0, PointToLParam(AWidget->x(), AWidget->y()), 0};
      AControl->DeliverMessage(m);
      break;
    }
    case QEvent::Resize: {
      TMessage m{WM_SIZE, 0, MAKELPARAM(uint16_t(AWidget->width()), uint16_t(AWidget->height())), 0};
      AControl->DeliverMessage(m);
      break;
    }
    case QEvent::Hide:
      // Capture ends when the window hides.
      if (TControl* cap = GetCaptureControl(); cap && (cap == AControl || AControl->ContainsControl(cap)))
        SetCaptureControl(nullptr);
      break;
    default: break;
    }
  }

  void Adopt(QWidget* AWidget) {
    if (Of(AWidget)) return;
    AWidget->setProperty(HostedProperty, QVariant::fromValue<void*>(this));
    AWidget->installEventFilter(this);
    AWidget->setMouseTracking(true);
    // Focus by the wheel would come before the control saw the wheel.
    if ((AWidget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) AWidget->setFocusPolicy(Qt::StrongFocus);
    for (QObject* o : AWidget->children())
      if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow()) Adopt(static_cast<QWidget*>(o));
  }

  // The tree's focus as the control's WM_SETFOCUS and WM_KILLFOCUS (its
  // window itself never has the focus); moving between the tree's own parts
  // changes nothing.
  void Focus(bool AIn) {
    TWinControl* c = Control();
    if (!c || !c->Widget()) return;
    if (AIn) {
      if (FIn) return;
      FIn = true;
      TMessage m{WM_SETFOCUS, 0, 0, 0};
      c->DeliverMessage(m);
    } else {
      QWidget* now = QApplication::focusWidget();
      if (!FIn || (now && c->Widget()->isAncestorOf(now))) return;
      FIn = false;
      TMessage m{WM_KILLFOCUS, 0, 0, 0};
      c->DeliverMessage(m);
    }
  }

  bool Mouse(QWidget* AReceiver, QMouseEvent* AEvent) {
    TWinControl* c = Control();
    if (!c || !c->Widget()) return false;
    const QPoint p = AReceiver->mapTo(c->Widget(), AEvent->position().toPoint()) + WindowOffset(c);
    const bool release = AEvent->type() == QEvent::MouseButtonRelease;
    if (!FWidgetFirst && !release) return !FeedHostedMouse(c, AEvent, {p.x(), p.y()});
    QPointer<QObject> guard(this);
    QPointer<QWidget> receiver(AReceiver);
    std::unique_ptr<QMouseEvent> copy(AEvent->clone());
    bool passed = false;
    const std::function<void()> pass = [&] {
      passed = true;
      if (!receiver) return;
      FPassing = true;
      QCoreApplication::sendEvent(receiver, copy.get());
      if (guard) FPassing = false;
    };
    // The widget's own reaction is its control's default handling (an item
    // view selects before the control's mouse-down, and only when the
    // message got past WindowProc).
    if (!release) {
      if (FeedHostedMouse(c, AEvent, {p.x(), p.y()}, &pass) && !passed && guard) pass();
      return true;
    }
    // A release reaches the widget first, so a check box's click comes before
    // its mouse-up as the platform's does (a kept press left the widget
    // nothing to release).
    pass();
    if (!guard) return true;
    if (TWinControl* again = Control()) FeedHostedMouse(again, AEvent, {p.x(), p.y()});
    return true;
  }

  HWND FWindow;
  bool FWidgetFirst;
  bool FIn = false;
  bool FPassing = false;
};

// A press that would move the focus into a hosted tree is fed before Qt
// gives the focus (Qt focuses before any widget sees the press): a
// swallowed press then neither focuses nor reaches the widget. Qt, which
// never saw it, drops the moves with the button held and the release that
// follow; the stage hands those to the control that kept the press (as the
// platform does, and never to the widget) until the last button goes up.
class THostedPressStage : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    // Only windows' events are read: other receivers get events posted from
    // any thread (the layer's wake-up).
    if (!AObject->isWindowType()) return false;
    const QEvent::Type t = AEvent->type();
    if ((t == QEvent::MouseMove || t == QEvent::MouseButtonRelease) && FKeptWindow)
      return KeptGesture(static_cast<QWindow*>(AObject), static_cast<QMouseEvent*>(AEvent));
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick) return false;
    FKeptWindow = nullptr;
    if (QApplication::activePopupWidget() || QWidget::mouseGrabber()) return false;
    auto* window = static_cast<QWindow*>(AObject);
    QWidget* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowHandle() == window) {
        top = w;
        break;
      }
    // A window a modal one blocks gets no input.
    if (QWidget* modal = QApplication::activeModalWidget(); !top || (modal && modal != top)) return false;
    auto* m = static_cast<QMouseEvent*>(AEvent);
    QWidget* receiver = top->childAt(m->position().toPoint());
    THostedInput* input = THostedInput::Of(receiver);
    if (!input) return false;
    TWinControl* c = input->Control();
    if (!c || !c->Widget() || !c->Enabled() || !receiver->isEnabled()) return false;
    if (QWidget* focus = QApplication::focusWidget(); focus && c->Widget()->isAncestorOf(focus)) return false;
    const QPointF local = receiver->mapFrom(top, m->position());
    QMouseEvent at(t, local, m->scenePosition(), m->globalPosition(), m->button(), m->buttons(), m->modifiers(),
                   m->pointingDevice());
    at.setTimestamp(m->timestamp());
    const QPoint p = receiver->mapTo(c->Widget(), local.toPoint()) + WindowOffset(c);
    if (!input->WidgetFirst()) {
      if (!FeedHostedMouse(c, &at, {p.x(), p.y()})) return Kept(window, receiver);
      GFedPress = {receiver, t, m->timestamp()};
      return false;
    }
    // The widget takes the focus and the press inside the control's default
    // handling; the press then goes on through Qt (which keeps the mouse for
    // the widget until the release) without reaching the widget again.
    QPointer<QWidget> target(receiver);
    bool passed = false;
    const std::function<void()> widget = [&] {
      if (!target) return;
      GiveClickFocus(target);
      if (!target) return;
      std::unique_ptr<QMouseEvent> copy(at.clone());
      GFedPress = {target, t, m->timestamp()};
      QCoreApplication::sendEvent(target, copy.get());
      GFedPress = {};
      passed = true;
    };
    if (!FeedHostedMouse(c, &at, {p.x(), p.y()}, &widget)) return passed ? true : Kept(window, receiver);
    if (passed && target) GFedPress = {target, t, m->timestamp(), true};
    return false;
  }

private:
  // The press AReceiver's control kept: the rest of its gesture is the control's.
  bool Kept(QWindow* AWindow, QWidget* AReceiver) {
    FKeptWindow = AWindow;
    FKeptReceiver = AReceiver;
    return true;
  }

  // A move or release on AWindow while a kept press lasts: fed to its control
  // at the place the pointer is, relative to the widget that had the press.
  bool KeptGesture(QWindow* AWindow, QMouseEvent* AEvent) {
    if (AWindow != FKeptWindow) return false;
    QPointer<QWidget> receiver = FKeptReceiver;
    const bool last = AEvent->buttons() == Qt::NoButton;
    // Once no button is held (or a widget of Qt's holds the mouse) Qt routes
    // the pointer again.
    if (last || !receiver || QApplication::activePopupWidget() || QWidget::mouseGrabber()) {
      FKeptWindow = nullptr;
      FKeptReceiver = nullptr;
      if (AEvent->type() == QEvent::MouseMove || !receiver || QApplication::activePopupWidget() ||
          QWidget::mouseGrabber())
        return false;
    }
    THostedInput* input = THostedInput::Of(receiver);
    TWinControl* c = input ? input->Control() : nullptr;
    if (!c || !c->Widget()) return false;
    const QPointF local = receiver->mapFromGlobal(AEvent->globalPosition());
    QMouseEvent at(AEvent->type(), local, AEvent->scenePosition(), AEvent->globalPosition(), AEvent->button(),
                   AEvent->buttons(), AEvent->modifiers(), AEvent->pointingDevice());
    at.setTimestamp(AEvent->timestamp());
    const QPoint p = receiver->mapTo(c->Widget(), local.toPoint()) + WindowOffset(c);
    FeedHostedMouse(c, &at, {p.x(), p.y()});
    return true;
  }

  QPointer<QWindow> FKeptWindow;
  QPointer<QWidget> FKeptReceiver;
};

QPointer<THostedPressStage> GPressStage;

const char* const OwnCursorProperty = "kvOwnCursor";
// Set on the window of a control that hosts widgets.
const char* const HostsProperty = "kvHostsWidgets";

// The cursor over AControl's window and the widgets it hosts: ACursor over
// all of them, or (nil) each hosted widget's own again (an edit's I-beam).
// Answers whether the window hosts any.
bool ShowTreeCursor(TWinControl* AControl, const QCursor* ACursor) {
  QWidget* outer = AControl->Widget();
  if (!outer || !outer->property(HostsProperty).toBool()) return false;
  bool hosts = false;
  QList<QWidget*> tree = outer->findChildren<QWidget*>();
  tree.prepend(outer);
  for (QWidget* w : tree) {
    THostedInput* input = THostedInput::Of(w);
    if (!input || input->Control() != AControl) continue;
    hosts = true;
    const QVariant own = w->property(OwnCursorProperty);
    if (!ACursor) {
      if (!own.isValid()) continue;
      if (own.typeId() == QMetaType::QCursor) w->setCursor(own.value<QCursor>());
      else w->unsetCursor();
      w->setProperty(OwnCursorProperty, QVariant());
      continue;
    }
    if (!own.isValid())
      w->setProperty(OwnCursorProperty, w->testAttribute(Qt::WA_SetCursor) ? QVariant::fromValue(w->cursor()) : QVariant(false));
    if (!w->testAttribute(Qt::WA_SetCursor) || w->cursor().shape() != ACursor->shape() || ACursor->shape() == Qt::BitmapCursor)
      w->setCursor(*ACursor);
  }
  // A window of the layer's own around the hosted widgets shows it too.
  const QCursor frame = ACursor ? *ACursor : QCursor(Qt::ArrowCursor);
  if (!THostedInput::Of(outer) && (!outer->testAttribute(Qt::WA_SetCursor) || outer->cursor().shape() != frame.shape()))
    outer->setCursor(frame);
  return hosts;
}

} // namespace

bool ShowHostedCursor(TWinControl* AControl, TCursor ACursor) {
  if (ACursor == crDefault) return ShowTreeCursor(AControl, nullptr);
  const QCursor cursor(CursorShapeOf(ACursor));
  return ShowTreeCursor(AControl, &cursor);
}

TWinControl* ControlOfWidget(QWidget* AWidget) {
  for (QWidget* w = AWidget; w; w = w->parentWidget()) {
    TWinControl* c = nullptr;
    if (THostedInput* input = THostedInput::Of(w)) c = input->Control();
    else if (auto* v = dynamic_cast<TVCLWidget*>(w)) c = v->Control();
    if (c) return c;
  }
  return nullptr;
}

void HostWidgetInput(TWinControl* AControl, QWidget* AInner, bool AWidgetFirst) {
  new THostedInput(AControl, AInner, AWidgetFirst);
  AControl->Widget()->setProperty(HostsProperty, true);
  if (!GPressStage) {
    GPressStage = new THostedPressStage(qApp);
    qApp->installEventFilter(GPressStage);
  }
}

// The character an Alt+key press stands for as an accelerator (0: none): the
// key's text, or the letter or digit of its key code.
static char16_t AccelCharOf(const QKeyEvent* AEvent, uint16_t AVK) {
  const QString text = AEvent->text();
  if (text.size() == 1 && text[0].unicode() > 0x20 && text[0].unicode() != 0x7F) return text[0].unicode();
  if ((AVK >= 'A' && AVK <= 'Z') || (AVK >= '0' && AVK <= '9')) return char16_t(AVK);
  return 0;
}

bool FeedKeyPress(TWinControl* AControl, QKeyEvent* AEvent, QWidget* AReceiver) {
  const Qt::KeyboardModifiers mods = KeyModifiers(AEvent, true);
  NoteInput(mods, QGuiApplication::mouseButtons());
  const uint16_t vk = QtKeyToVK(AEvent->key());
  const bool alt = mods & Qt::AltModifier;
  if (vk != 0) {
    TMessage m{alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk,
               LPARAM(1 | (AEvent->isAutoRepeat() ? (1 << 30) : 0) | (alt ? (1 << 29) : 0)), 0};
    if (!Feed(AControl, m) || m.Result) return true;
    // Enter and Esc the control left and does not want are its form's
    // dialog keys (the default and cancel buttons). The control is asked
    // with the key in WParam, as the platform asks.
    if ((vk == VK_RETURN || vk == VK_ESCAPE) && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) &&
        !(AControl->Perform(WM_GETDLGCODE, vk, 0) & DLGC_WANTALLKEYS))
      if (TCustomForm* form = GetParentForm(AControl); form && form->Perform(CM_DIALOGKEY, vk, m.LParam) != 0)
        return true;
    // So is Ctrl+Tab (with Shift or not): the page or tab control holding
    // the focus changes its tab.
    if (vk == VK_TAB && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) &&
        !(AControl->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS))
      if (TCustomForm* form = GetParentForm(AControl); form && form->Perform(CM_DIALOGKEY, vk, m.LParam) != 0)
        return true;
  }
  // Alt and a character the control left (no Ctrl): the accelerator of its
  // form's controls (CM_DIALOGCHAR; the main menu's own took theirs before
  // the key came here). One no control takes types nothing.
  if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier))
    if (const char16_t ch = AccelCharOf(AEvent, vk)) {
      if (TCustomForm* form = GetParentForm(AControl)) form->Perform(CM_DIALOGCHAR, ch, LPARAM(1 | (1 << 29)));
      return true;
    }
  // The arrows move the focus among the control's siblings unless it wants
  // them.
  const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier));
  if (vk >= VK_LEFT && vk <= VK_DOWN && plain && AControl->Parent() &&
      !(AControl->Perform(WM_GETDLGCODE, 0, 0) & (DLGC_WANTARROWS | DLGC_WANTALLKEYS))) {
    AControl->Parent()->SelectNext(AControl, vk == VK_RIGHT || vk == VK_DOWN, false);
    return true;
  }
  // Tab belongs to the form (the next control in Tab order) unless the
  // control wants it.
  const bool tab = vk == VK_TAB && !(mods & (Qt::ControlModifier | Qt::AltModifier));
  if (tab && !(AControl->Perform(WM_GETDLGCODE, 0, 0) & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
    if (TCustomForm* form = GetParentForm(AControl)) form->SelectNext(AControl, !(mods & Qt::ShiftModifier), true);
    return true;
  }
  // Alt+key and Ctrl+key give no character of their own here.
  if (AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  const QString text = tab && AEvent->text().isEmpty() ? QString("\t") : AEvent->text();
  for (QChar ch : text) {
    const char16_t c = ch.unicode();
    // Only the controls the platform turns into characters (Del gives none).
    if ((c < 0x20 && c != 8 && c != 9 && c != 13 && c != 27) || c == 0x7F) continue;
    TMessage m{WM_CHAR, WPARAM(c), 1, 0};
    if (!Feed(AControl, m) || m.Result) return true;
    // A character a button leaves (a control answering DLGC_BUTTON and
    // wanting no characters) is its form's accelerator, as with Alt.
    if (const char16_t typed = char16_t(m.WParam); typed > 0x20 && typed != 0x7F) {
      const LRESULT code = AControl->Perform(WM_GETDLGCODE, 0, 0);
      if ((code & DLGC_BUTTON) && !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)))
        if (TCustomForm* form = GetParentForm(AControl); form && form->Perform(CM_DIALOGCHAR, typed, 1) != 0)
          return true;
    }
  }
  return tab && !TypesTabs(AReceiver);
}

void QueueContextMenu(TControl* AControl, TPoint AScreen) {
  const uint64_t id = AControl->ControlID();
  QMetaObject::invokeMethod(
      qApp,
      [id, AScreen] {
        if (TControl* c = LookUpControl(id)) {
          TMessage m{WM_CONTEXTMENU, 0, PointToLParam(AScreen.X, AScreen.Y), 0};
          c->DeliverMessage(m);
        }
      },
      Qt::QueuedConnection);
}

void TVCLWidget::keyPressEvent(QKeyEvent* AEvent) {
  AEvent->accept();
  if (!FControl || Propagated(this, AEvent)) {
    AEvent->ignore();
    return;
  }
  FeedKeyPress(FControl, AEvent, this);
}

void TVCLWidget::keyReleaseEvent(QKeyEvent* AEvent) {
  AEvent->accept();
  if (!FControl || Propagated(this, AEvent)) {
    AEvent->ignore();
    return;
  }
  FeedKeyRelease(FControl, AEvent);
}

void TVCLWidget::focusInEvent(QFocusEvent*) {
  if (!FControl) return;
  TMessage m{WM_SETFOCUS, 0, 0, 0};
  FControl->DeliverMessage(m);
}

void TVCLWidget::focusOutEvent(QFocusEvent*) {
  if (!FControl) return;
  TMessage m{WM_KILLFOCUS, 0, 0, 0};
  FControl->DeliverMessage(m);
}

void TVCLWidget::enterEvent(QEnterEvent*) {
  if (!FControl) return;
  TMessage m{CM_MOUSEENTER, 0, 0, 0};
  FControl->DeliverMessage(m);
}

void TVCLWidget::leaveEvent(QEvent*) {
  if (!FControl) return;
  TrackMouseControl(FControl, FControl);
  if (!FControl) return;
  TMessage m{CM_MOUSELEAVE, 0, 0, 0};
  FControl->DeliverMessage(m);
}

void TVCLWidget::moveEvent(QMoveEvent*) {
  if (!FControl) return;
  // A window's position is its client area's, as setGeometry placed it
  // (x() and y() would include a frame, and bounds written back would drift).
  const QPoint at = isWindow() ? geometry().topLeft() : pos();
  TMessage m{WM_MOVE, 0, PointToLParam(at.x(), at.y()), 0};
  FControl->DeliverMessage(m);
}

void TVCLWidget::resizeEvent(QResizeEvent*) {
  if (!FControl) return;
  TMessage m{WM_SIZE, 0, MAKELPARAM(uint16_t(width()), uint16_t(height())), 0};
  FControl->DeliverMessage(m);
}

void TVCLWidget::closeEvent(QCloseEvent* AEvent) {
  // The control decides (a form hides or frees itself in Close).
  AEvent->ignore();
  if (!FControl) return;
  TMessage m{WM_CLOSE, 0, 0, 0};
  FControl->DeliverMessage(m);
}

uint16_t QtKeyToVK(int AKey) {
  if (AKey >= Qt::Key_A && AKey <= Qt::Key_Z) return uint16_t('A' + (AKey - Qt::Key_A));
  if (AKey >= Qt::Key_0 && AKey <= Qt::Key_9) return uint16_t('0' + (AKey - Qt::Key_0));
  if (AKey >= Qt::Key_F1 && AKey <= Qt::Key_F12) return uint16_t(VK_F1 + (AKey - Qt::Key_F1));
  switch (AKey) {
  case Qt::Key_Backspace: return VK_BACK;
  case Qt::Key_Tab:
  case Qt::Key_Backtab: return VK_TAB;
  case Qt::Key_Clear: return VK_CLEAR;
  case Qt::Key_Return:
  case Qt::Key_Enter: return VK_RETURN;
  case Qt::Key_Shift: return VK_SHIFT;
  case Qt::Key_Control: return VK_CONTROL;
  case Qt::Key_Alt: return VK_MENU;
  case Qt::Key_Pause: return VK_PAUSE;
  case Qt::Key_CapsLock: return VK_CAPITAL;
  case Qt::Key_Escape: return VK_ESCAPE;
  case Qt::Key_Space: return VK_SPACE;
  case Qt::Key_PageUp: return VK_PRIOR;
  case Qt::Key_PageDown: return VK_NEXT;
  case Qt::Key_End: return VK_END;
  case Qt::Key_Home: return VK_HOME;
  case Qt::Key_Left: return VK_LEFT;
  case Qt::Key_Up: return VK_UP;
  case Qt::Key_Right: return VK_RIGHT;
  case Qt::Key_Down: return VK_DOWN;
  case Qt::Key_Print: return VK_SNAPSHOT;
  case Qt::Key_Insert: return VK_INSERT;
  case Qt::Key_Delete: return VK_DELETE;
  case Qt::Key_Help: return VK_HELP;
  case Qt::Key_Meta: return VK_LWIN;
  case Qt::Key_Menu: return VK_APPS;
  case Qt::Key_NumLock: return VK_NUMLOCK;
  case Qt::Key_ScrollLock: return VK_SCROLL;
  case Qt::Key_Semicolon:
  case Qt::Key_Colon: return VK_OEM_1;
  case Qt::Key_Plus:
  case Qt::Key_Equal: return VK_OEM_PLUS;
  case Qt::Key_Comma:
  case Qt::Key_Less: return VK_OEM_COMMA;
  case Qt::Key_Minus:
  case Qt::Key_Underscore: return VK_OEM_MINUS;
  case Qt::Key_Period:
  case Qt::Key_Greater: return VK_OEM_PERIOD;
  case Qt::Key_Slash:
  case Qt::Key_Question: return VK_OEM_2;
  case Qt::Key_QuoteLeft:
  case Qt::Key_AsciiTilde: return VK_OEM_3;
  case Qt::Key_BracketLeft:
  case Qt::Key_BraceLeft: return VK_OEM_4;
  case Qt::Key_Backslash:
  case Qt::Key_Bar: return VK_OEM_5;
  case Qt::Key_BracketRight:
  case Qt::Key_BraceRight: return VK_OEM_6;
  case Qt::Key_Apostrophe:
  case Qt::Key_QuoteDbl: return VK_OEM_7;
  default: return 0;
  }
}

QFont ToQFont(TFont* AFont) {
  QFont f(QString::fromUtf8(AFont->Name().data(), qsizetype(AFont->Name().size())));
  f.setPixelSize(std::max(1, AFont->Height() < 0 ? -AFont->Height() : AFont->Height()));
  f.setBold(AFont->Style().Contains(fsBold));
  f.setItalic(AFont->Style().Contains(fsItalic));
  f.setUnderline(AFont->Style().Contains(fsUnderline));
  return f;
}

// A window of the layer's own carries its control's font, so that the Qt
// widgets inside it that follow their parent's font inherit it as it is.
void ApplyWindowFont(TWinControl* AControl) {
  if (dynamic_cast<TVCLWidget*>(AControl->Widget())) AControl->Widget()->setFont(ToQFont(AControl->Font()));
}

Qt::CursorShape CursorShapeOf(TCursor ACursor) {
  switch (ACursor) {
  case crNone: return Qt::BlankCursor;
  case crCross: return Qt::CrossCursor;
  case crIBeam: return Qt::IBeamCursor;
  case crSizeNESW: return Qt::SizeBDiagCursor;
  case crSizeNS: return Qt::SizeVerCursor;
  case crSizeNWSE: return Qt::SizeFDiagCursor;
  case crSizeWE: return Qt::SizeHorCursor;
  case crUpArrow: return Qt::UpArrowCursor;
  case crHourGlass:
  case crSQLWait: return Qt::WaitCursor;
  case crDrag:
  case crMultiDrag: return Qt::DragCopyCursor;
  case crNoDrop:
  case crNo: return Qt::ForbiddenCursor;
  case crHSplit: return Qt::SplitHCursor;
  case crVSplit: return Qt::SplitVCursor;
  case crAppStart: return Qt::BusyCursor;
  case crHelp: return Qt::WhatsThisCursor;
  case crHandPoint: return Qt::PointingHandCursor;
  case crSizeAll: return Qt::SizeAllCursor;
  default: return Qt::ArrowCursor;
  }
}

} // namespace VCLDetail

using VCLDetail::CheckGUIThread;
using VCLDetail::TVCLWidget;
using VCLDetail::QtRectOf;
using VCLDetail::DragCaptureLost;
using VCLDetail::DragControlGone;

// ---------------------------------------------------------------------------
// Handles and messages.

bool PostMessage(HWND AWnd, UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  TLayer& l = Layer();
  std::lock_guard lock(l.Lock);
  if (!l.Handles.contains(AWnd)) return false;
  l.Posted.push_back({AWnd, AMsg, AWParam, ALParam});
  ++l.Waiting[{AWnd, AMsg}];
  l.WakeLocked();
  return true;
}

bool PostMessageUnlessWaiting(HWND AWnd, UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  TLayer& l = Layer();
  std::lock_guard lock(l.Lock);
  if (!l.Handles.contains(AWnd) || l.Waiting.contains({AWnd, AMsg})) return false;
  l.Posted.push_back({AWnd, AMsg, AWParam, ALParam});
  ++l.Waiting[{AWnd, AMsg}];
  l.WakeLocked();
  return true;
}

bool IsMessageWaiting(HWND AWnd, UINT AMsg) {
  TLayer& l = Layer();
  std::lock_guard lock(l.Lock);
  return l.Waiting.contains({AWnd, AMsg});
}

bool IsWindow(HWND AWnd) {
  TLayer& l = Layer();
  std::lock_guard lock(l.Lock);
  return l.Handles.contains(AWnd);
}

LRESULT SendMessage(HWND AWnd, UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  if (!VCLDetail::IsGUIThread()) {
    LRESULT result = 0;
    MainThreadSynchronize([&] { result = SendMessage(AWnd, AMsg, AWParam, ALParam); });
    return result;
  }
  TWinControl* c = FindControl(AWnd);
  return c ? c->Perform(AMsg, AWParam, ALParam) : 0;
}

TWinControl* FindControl(HWND AHandle) {
  TLayer& l = Layer();
  std::lock_guard lock(l.Lock);
  auto it = l.Handles.find(AHandle);
  return it == l.Handles.end() ? nullptr : it->second;
}

int16_t GetKeyState(int32_t AVirtKey) {
  const uint32_t mods = Layer().Modifiers.load();
  const uint32_t buttons = Layer().Buttons.load();
  bool down = false;
  switch (AVirtKey) {
  case VK_SHIFT: down = mods & Qt::ShiftModifier; break;
  case VK_CONTROL: down = mods & Qt::ControlModifier; break;
  case VK_MENU: down = mods & Qt::AltModifier; break;
  case VK_LWIN: down = mods & Qt::MetaModifier; break;
  case VK_LBUTTON: down = buttons & Qt::LeftButton; break;
  case VK_RBUTTON: down = buttons & Qt::RightButton; break;
  case VK_MBUTTON: down = buttons & Qt::MiddleButton; break;
  default: break;
  }
  return down ? int16_t(0x8000) : int16_t(0);
}

TShiftState KeysToShiftState(WPARAM AKeys) {
  TShiftState s;
  if (AKeys & MK_SHIFT) s.Include(ssShift);
  if (AKeys & MK_CONTROL) s.Include(ssCtrl);
  if (AKeys & MK_LBUTTON) s.Include(ssLeft);
  if (AKeys & MK_RBUTTON) s.Include(ssRight);
  if (AKeys & MK_MBUTTON) s.Include(ssMiddle);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyboardStateToShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  if (GetKeyState(VK_LBUTTON) < 0) s.Include(ssLeft);
  if (GetKeyState(VK_RBUTTON) < 0) s.Include(ssRight);
  if (GetKeyState(VK_MBUTTON) < 0) s.Include(ssMiddle);
  return s;
}

TControl* GetCaptureControl() { return Layer().Capture; }

void SetCaptureControl(TControl* AControl) {
  CheckGUIThread("SetCaptureControl");
  TLayer& l = Layer();
  TControl* old = l.Capture;
  if (old == AControl) return;
  l.Capture = AControl;
  // Losing the capture other than by the holder's own release ends its mode.
  if (old) old->Perform(CM_CANCELMODE, 0, 0);
  if (old) DragCaptureLost(old);
}

namespace VCLDetail {
bool CurrentMouseEventPos(TPoint& APos) {
  if (TMouseEventScope::Depth == 0) return false;
  APos = TMouseEventScope::Pos;
  return true;
}

void ReleaseCaptureQuietly(TControl* AHolder) {
  TLayer& l = Layer();
  if (l.Capture == AHolder) l.Capture = nullptr;
}
} // namespace VCLDetail

namespace {
// The holder lets go (its button went up): no cancel mode.
void ReleaseCaptureBy(TControl* AHolder) {
  TLayer& l = Layer();
  if (l.Capture == AHolder) l.Capture = nullptr;
}
} // namespace

TMouse* Mouse = new TMouse;

TPoint TMouse::CursorPos() const {
  CheckGUIThread("Mouse.CursorPos");
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

bool TMouse::Capture() const { return GetCaptureControl() != nullptr; }

int32_t TMouse::DoubleClickTime() const {
  CheckGUIThread("Mouse.DoubleClickTime");
  return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

// ---------------------------------------------------------------------------
// Cursor identifiers.

namespace {
struct TCursorIdent {
  TCursor Value;
  const char* Name;
};
const TCursorIdent CursorIdents[] = {
    {crDefault, "crDefault"}, {crArrow, "crArrow"}, {crCross, "crCross"}, {crIBeam, "crIBeam"},
    {crSizeNESW, "crSizeNESW"}, {crSizeNS, "crSizeNS"}, {crSizeNWSE, "crSizeNWSE"}, {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"}, {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"}, {crNoDrop, "crNoDrop"},
    {crHSplit, "crHSplit"}, {crVSplit, "crVSplit"}, {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},
    {crNo, "crNo"}, {crAppStart, "crAppStart"}, {crHelp, "crHelp"}, {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"}, {crNone, "crNone"},
};
} // namespace

bool CursorToIdent(int32_t ACursor, String& AIdent) {
  for (const TCursorIdent& i : CursorIdents)
    if (i.Value == ACursor) {
      AIdent = i.Name;
      return true;
    }
  return false;
}

bool IdentToCursor(const String& AIdent, int32_t& ACursor) {
  for (const TCursorIdent& i : CursorIdents)
    if (SameText(AIdent, i.Name)) {
      ACursor = i.Value;
      return true;
    }
  return false;
}

String CursorToString(TCursor ACursor) {
  String s;
  return CursorToIdent(ACursor, s) ? s : IntToStr(ACursor);
}

TCursor StringToCursor(const String& AText) {
  int32_t c;
  return IdentToCursor(AText, c) ? TCursor(c) : TCursor(StrToInt(AText));
}

void GetCursorValues(const std::function<void(const String&)>& AProc) {
  for (const TCursorIdent& i : CursorIdents) AProc(i.Name);
}

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(TFont::Create()) {
  FConstraints = TSizeConstraints::Create(this);
  FMargins = TMargins::Create(this);
  FWindowProc = TWndMethod(this, &TControl::WndProc);
  FFont->SetOnChange(TNotifyEvent(this, &TControl::FontChanged));
  TLayer& l = Layer();
  FControlID = l.NextControl.fetch_add(1);
  std::lock_guard lock(l.Lock);
  l.Controls[FControlID] = this;
}

TControl::~TControl() {
  {
    TLayer& l = Layer();
    std::lock_guard lock(l.Lock);
    l.Controls.erase(FControlID);
  }
  FreeAndNil(FFont);
  FreeAndNil(FActionLink);
  FreeAndNil(FConstraints);
  FreeAndNil(FMargins);
}

void TControl::BeforeDestruction() {
  DragControlGone(this);
  if (Application) Application->HintControlGone(this);
  SetCustomHint(nullptr);
  // From now on queued paint requests find nothing.
  {
    TLayer& l = Layer();
    std::lock_guard lock(l.Lock);
    l.Controls.erase(FControlID);
  }
  if (Layer().Capture == this) Layer().Capture = nullptr;
  SetParent(nullptr);
  TComponent::BeforeDestruction();
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* AValue) {
  if (auto* parent = dynamic_cast<TWinControl*>(AValue)) SetParent(parent);
}

void TWinControl::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  const std::vector<TControl*> controls = FControls;
  for (TControl* c : controls)
    if (c->Owner() == ARoot) AProc(c);
}

void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  TWinControl* old = FParent;
  if (old) old->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
  ParentChanged(old);
  // An aligned control leaves room in its old parent and takes its place in the new one.
  if (FAlign != alNone) {
    if (old) old->Realign();
    RequestAlign();
  }
  if (FParentColor) Perform(CM_PARENTCOLORCHANGED, 0, 0);
  if (FParentFont) Perform(CM_PARENTFONTCHANGED, 0, 0);
  if (FParentShowHint) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
  FAnchorOrigin = {-1, -1};
  TakeAnchorRules();
}

void TControl::TakeAnchorRules() {
  if (!FParent) return;
  FAnchorOrigin = {FParent->ClientWidth(), FParent->ClientHeight()};
  FAnchorRules = {FLeft, FTop, FWidth, FHeight};
}

void TControl::SetAnchors(TAnchors AValue) {
  if (FAnchors == AValue) return;
  FAnchors = AValue;
  TakeAnchorRules();
}

void TControl::ApplyAnchors() {
  if (!FParent || FAlign != alNone || FAnchors == TAnchors{akLeft, akTop}) return;
  if (FAnchorOrigin.X < 0) {
    TakeAnchorRules();
    return;
  }
  // In 64 bits, held at the 32-bit range's ends (bounds typed or stored there).
  const int64_t dx = int64_t(FParent->ClientWidth()) - FAnchorOrigin.X;
  const int64_t dy = int64_t(FParent->ClientHeight()) - FAnchorOrigin.Y;
  TAnchorRules r = FAnchorRules;
  auto follow = [](int32_t& APos, int32_t& ASize, bool ANear, bool AFar, int64_t ADelta) {
    if (AFar && ANear) ASize = VCLDetail::Saturated(ASize + ADelta); // stretches
    else if (AFar) APos = VCLDetail::Saturated(APos + ADelta);
    else if (!ANear) APos = VCLDetail::Saturated(APos + ADelta / 2); // keeps its place in the middle
  };
  follow(r.Left, r.Width, FAnchors.Contains(akLeft), FAnchors.Contains(akRight), dx);
  follow(r.Top, r.Height, FAnchors.Contains(akTop), FAnchors.Contains(akBottom), dy);
  FAnchoring = true;
  try {
    SetBounds(r.Left, r.Top, r.Width, r.Height);
  } catch (...) {
    FAnchoring = false;
    throw;
  }
  FAnchoring = false;
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  FConstraints->Apply(AWidth, AHeight);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  if ((AWidth != FWidth || AHeight != FHeight) && !CanResize(AWidth, AHeight)) {
    AWidth = FWidth;
    AHeight = FHeight;
  }
  const TRect old = BoundsRect();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  if (!FAnchoring) TakeAnchorRules();
  BoundsChanged(old);
  if (old.Width() != FWidth || old.Height() != FHeight) Resize();
  if (FAlign != alNone) RequestAlign();
  if (FParent) FParent->ChildBoundsChanged(this);
}

bool TControl::CanResize(int32_t&, int32_t&) { return true; }

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::BoundsChanged(const TRect& AOld) {
  // A graphic control repaints where it was and where it is.
  if (FParent && FParent->Widget() && FVisible) {
    CheckGUIThread("SetBounds");
    FParent->Widget()->update(QtRectOf(AOld));
    FParent->Widget()->update(QtRectOf(BoundsRect()));
  }
}

void TControl::SetClientSize(int32_t AWidth, int32_t AHeight) {
  const TRect c = ClientRect();
  SetBounds(FLeft, FTop, VCLDetail::Saturated(int64_t(FWidth) + AWidth - c.Width()),
            VCLDetail::Saturated(int64_t(FHeight) + AHeight - c.Height()));
}

TPoint TControl::ClientOrigin() const {
  if (auto* win = dynamic_cast<const TWinControl*>(this); win && win->Widget()) {
    CheckGUIThread("ClientOrigin");
    QWidget* w = win->Widget();
    const QPoint p = w->mapToGlobal(QPoint(0, 0));
    // A hosted widget that is the window may lie centred in the bounds.
    if (!w->isWindow() && !dynamic_cast<TVCLWidget*>(w))
      return {VCLDetail::Saturated(int64_t(p.x()) - w->pos().x() + FLeft),
              VCLDetail::Saturated(int64_t(p.y()) - w->pos().y() + FTop)};
    return {p.x(), p.y()};
  }
  if (!FParent) return {FLeft, FTop};
  const TPoint p = FParent->ClientOrigin();
  return {VCLDetail::SaturatedAdd(p.X, FLeft), VCLDetail::SaturatedAdd(p.Y, FTop)};
}

TPoint TControl::ClientToScreen(TPoint P) const {
  const TPoint o = ClientOrigin();
  return {VCLDetail::SaturatedAdd(P.X, o.X), VCLDetail::SaturatedAdd(P.Y, o.Y)};
}

TPoint TControl::ScreenToClient(TPoint P) const {
  const TPoint o = ClientOrigin();
  return {VCLDetail::SaturatedSub(P.X, o.X), VCLDetail::SaturatedSub(P.Y, o.Y)};
}

TPoint TControl::ClientToParent(TPoint P, TWinControl* AParent) const {
  if (!AParent) AParent = FParent;
  const TControl* c = this;
  while (c && c != AParent) {
    P.X = VCLDetail::SaturatedAdd(P.X, c->FLeft);
    P.Y = VCLDetail::SaturatedAdd(P.Y, c->FTop);
    c = c->FParent;
  }
  if (c != AParent) throw EInvalidOperation("Control is not a child of the given parent");
  return P;
}

void TControl::SetAlign(TAlign AValue) {
  if (FAlign == AValue) return;
  FAlign = AValue;
  RequestAlign();
}

void TControl::RequestAlign() {
  if (FParent) FParent->Realign();
}

void TControl::SetVisible(bool AValue) {
  if (FVisible == AValue) return;
  VisibleChanging();
  FVisible = AValue;
  Perform(CM_VISIBLECHANGED, WPARAM(AValue), 0);
  VisibilityApplied();
  if (!AValue && Layer().Capture == this) SetCaptureControl(nullptr);
  if (FParent && FParent->Widget() && !dynamic_cast<TWinControl*>(this)) {
    CheckGUIThread("SetVisible");
    FParent->Widget()->update(QtRectOf(BoundsRect()));
  }
  RequestAlign();
}

bool TControl::Showing() const {
  if (!FVisible) return false;
  if (auto* win = dynamic_cast<const TWinControl*>(this)) {
    if (win->Widget()) {
      CheckGUIThread("Showing");
      return win->Widget()->isVisible();
    }
    if (!FParent) return false;
  }
  return FParent && FParent->Showing();
}

void TControl::SetEnabled(bool AValue) {
  if (FEnabled == AValue) return;
  FEnabled = AValue;
  Perform(CM_ENABLEDCHANGED, 0, 0);
  if (!AValue && Layer().Capture == this) SetCaptureControl(nullptr);
}

void TControl::SetColor(TColor AValue) {
  if (FColor == AValue && !FParentColor) return;
  FColor = AValue;
  FParentColor = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool AValue) {
  if (FParentColor == AValue) return;
  // Read off while loading: the colour taken from the parent goes, the
  // stored one (left out at its declared default) stands. Set through the
  // class's own Color, which a class may publish in a type of its own.
  if (!AValue && ComponentState().Contains(csLoading))
    if (const TPublishedProperty* p = FindPublishedProperty(ClassType(), "Color"); p && p->HasDefault() && p->IsWritable())
      p->SetValue(this, p->Default());
  FParentColor = AValue;
  if (AValue) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::SetText(const String& AValue) {
  if (FText == AValue) return;
  FText = AValue;
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor AValue) {
  if (FCursor == AValue) return;
  FCursor = AValue;
  Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::FontChanged(TObject*) {
  FParentFont = false;
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetParentFont(bool AValue) {
  if (FParentFont == AValue) return;
  FParentFont = AValue;
  if (AValue) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::SetShowHint(bool AValue) {
  FParentShowHint = false;
  if (FShowHint == AValue) return;
  FShowHint = AValue;
  Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool AValue) {
  if (FParentShowHint == AValue) return;
  FParentShowHint = AValue;
  if (AValue) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (!FParentShowHint || !FParent || FShowHint == FParent->ShowHint()) return;
  FShowHint = FParent->ShowHint();
  Perform(CM_SHOWHINTCHANGED, 0, 0);
}

// A hint object knows the controls showing through it, and drops itself
// from them when it goes (a list of its own: no notification reaches every
// control of a form).
void TControl::SetCustomHint(TCustomHint* AValue) {
  if (FCustomHint == AValue) return;
  if (FCustomHint) std::erase(FCustomHint->FClients, this);
  FCustomHint = AValue;
  if (AValue) AValue->FClients.push_back(this);
}

void TControl::SetAlignWithMargins(bool AValue) {
  if (FAlignWithMargins == AValue) return;
  FAlignWithMargins = AValue;
  if (FAlign != alNone) RequestAlign();
}

// ---------------------------------------------------------------------------
// Size constraints and margins

void TSizeConstraints::Store(TConstraintSize& AField, TConstraintSize AValue) {
  if (AValue < 0) AValue = 0;
  if (AField == AValue) return;
  AField = AValue;
  if (OnChange) OnChange(this);
  if (FControl) FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
}

void TSizeConstraints::Apply(int32_t& AWidth, int32_t& AHeight) const {
  if (FMaxWidth > 0 && AWidth > FMaxWidth) AWidth = FMaxWidth;
  if (FMinWidth > 0 && AWidth < FMinWidth) AWidth = FMinWidth;
  if (FMaxHeight > 0 && AHeight > FMaxHeight) AHeight = FMaxHeight;
  if (FMinHeight > 0 && AHeight < FMinHeight) AHeight = FMinHeight;
}

void TSizeConstraints::Assign(TPersistent* ASource) {
  if (auto* s = dynamic_cast<TSizeConstraints*>(ASource)) {
    SetMaxHeight(s->FMaxHeight);
    SetMaxWidth(s->FMaxWidth);
    SetMinHeight(s->FMinHeight);
    SetMinWidth(s->FMinWidth);
    return;
  }
  TPersistent::Assign(ASource);
}

void TMargins::Store(int32_t& AField, int32_t AValue) {
  if (AField == AValue) return;
  AField = AValue;
  if (FControl && FControl->AlignWithMargins() && FControl->Align() != alNone && FControl->Parent())
    FControl->Parent()->Realign();
}

void TMargins::SetBounds(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) {
  Store(FLeft, ALeft);
  Store(FTop, ATop);
  Store(FRight, ARight);
  Store(FBottom, ABottom);
}

void TMargins::Assign(TPersistent* ASource) {
  if (auto* s = dynamic_cast<TMargins*>(ASource)) return SetBounds(s->FLeft, s->FTop, s->FRight, s->FBottom);
  TPersistent::Assign(ASource);
}

void TControl::Invalidate() {
  if (FDirty.exchange(true, std::memory_order_acq_rel)) return; // one request waits already
  if (VCLDetail::IsGUIThread()) {
    ApplyInvalidate(this);
    return;
  }
  TLayer& l = Layer();
  std::lock_guard lock(l.Lock);
  l.Invalid.push_back(FControlID);
  l.WakeLocked();
}

void TControl::Repaint() {
  CheckGUIThread("Repaint");
  if (FParent && FParent->Widget() && FVisible) {
    FDirty.store(true);
    FParent->Widget()->repaint(QtRectOf(BoundsRect()));
  }
}

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::BringToFront() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  std::erase(list, this);
  list.push_back(this);
  if (auto* win = dynamic_cast<TWinControl*>(this); win && win->Widget()) win->Widget()->raise();
  Invalidate();
}

void TControl::SendToBack() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  std::erase(list, this);
  list.insert(list.begin(), this);
  if (auto* win = dynamic_cast<TWinControl*>(this); win && win->Widget()) win->Widget()->lower();
  Invalidate();
}

LRESULT TControl::Perform(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  TMessage m{AMsg, AWParam, ALParam, 0};
  FWindowProc(m);
  return m.Result;
}

void TControl::DeliverMessage(TMessage& AMessage) {
  try {
    FWindowProc(AMessage);
  } catch (...) {
    VCLDetail::HandleLayerException(this);
  }
}

void TControl::WndProc(TMessage& AMessage) { Dispatch(AMessage); }

void TControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
  case WM_LBUTTONDOWN: WMLButtonDown(M); break;
  case WM_LBUTTONUP: WMLButtonUp(M); break;
  case WM_LBUTTONDBLCLK: WMLButtonDblClk(M); break;
  case WM_RBUTTONDOWN: WMRButtonDown(M); break;
  case WM_RBUTTONUP: WMRButtonUp(M); break;
  case WM_RBUTTONDBLCLK: WMRButtonDblClk(M); break;
  case WM_MBUTTONDOWN: WMMButtonDown(M); break;
  case WM_MBUTTONUP: WMMButtonUp(M); break;
  case WM_MBUTTONDBLCLK: WMMButtonDblClk(M); break;
  case WM_MOUSEMOVE: WMMouseMove(M); break;
  case WM_MOUSEWHEEL: WMMouseWheel(M); break;
  case WM_CANCELMODE: WMCancelMode(M); break;
  case WM_NCHITTEST: WMNCHitTest(M); break;
  case WM_CONTEXTMENU: WMContextMenu(M); break;
  case WM_PAINT: WMPaint(M); break;
  case CM_TEXTCHANGED: CMTextChanged(M); break;
  case CM_COLORCHANGED: CMColorChanged(M); break;
  case CM_FONTCHANGED: CMFontChanged(M); break;
  case CM_PARENTCOLORCHANGED: CMParentColorChanged(M); break;
  case CM_PARENTFONTCHANGED: CMParentFontChanged(M); break;
  case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(M); break;
  case CM_MOUSEENTER: CMMouseEnter(M); break;
  case CM_MOUSELEAVE: CMMouseLeave(M); break;
  case CM_CANCELMODE: CMCancelMode(M); break;
  case CM_VISIBLECHANGED: CMVisibleChanged(M); break;
  case CM_ENABLEDCHANGED: CMEnabledChanged(M); break;
  case CM_CURSORCHANGED: CMCursorChanged(M); break;
  case CM_HITTEST: CMHitTest(M); break;
  default: DefaultHandler(M); break;
  }
}

void TControl::DefaultHandler(TMessage&) {}

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool AValue) {
  if (AValue) SetCaptureControl(this);
  else if (MouseCapture()) ReleaseCaptureBy(this);
}


void TControl::Click() {
  TBasicAction* action = Action();
  if (OnClick && (!action || !(OnClick == action->OnExecute))) OnClick(this);
  else if (action) FActionLink->Execute(this);
  else if (OnClick) OnClick(this);
}

TBasicAction* TControl::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

void TControl::SetAction(TBasicAction* AValue) {
  if (AValue == Action()) return;
  if (!AValue) {
    FreeAndNil(FActionLink);
    FControlStyle.Exclude(csActionClient);
    return;
  }
  if (!FActionLink) FActionLink = CreateActionLink();
  FActionLink->SetAction(AValue);
  FControlStyle.Include(csActionClient);
  ActionChange(AValue, AValue->ComponentState().Contains(csLoading));
}

TControlActionLink* TControl::CreateActionLink() { return TControlActionLink::Create(this); }

void TControl::ActionChange(TObject* ASender, bool ACheckDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(ASender);
  if (!a) return;
  if (!ACheckDefaults || Caption().empty() || Caption() == Name()) SetCaption(a->Caption());
  if (!ACheckDefaults || Enabled()) SetEnabled(a->Enabled());
  if (!ACheckDefaults || Hint().empty()) SetHint(a->Hint());
  if (!ACheckDefaults || Visible()) SetVisible(a->Visible());
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (OnMouseDown) OnMouseDown(this, AButton, AShift, X, Y);
}

void TControl::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  if (OnMouseMove) OnMouseMove(this, AShift, X, Y);
}

void TControl::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (OnMouseUp) OnMouseUp(this, AButton, AShift, X, Y);
}

bool TControl::DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, AShift, AWheelDelta, AMousePos, handled);
  if (!handled) {
    if (AWheelDelta < 0) handled = DoMouseWheelDown(AShift, AMousePos);
    else if (AWheelDelta > 0) handled = DoMouseWheelUp(AShift, AMousePos);
  }
  return handled;
}

bool TControl::DoMouseWheelDown(TShiftState AShift, TPoint AMousePos) {
  bool handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, AShift, AMousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState AShift, TPoint AMousePos) {
  bool handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, AShift, AMousePos, handled);
  return handled;
}

void TControl::DoMouseDown(TMessage& M, TMouseButton AButton, TShiftState AShift) {
  MouseDown(AButton, KeysToShiftState(M.WParam) + AShift, GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam));
}

void TControl::DoMouseUp(TMessage& M, TMouseButton AButton) {
  MouseUp(AButton, KeysToShiftState(M.WParam), GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam));
}

void TControl::WMLButtonDown(TMessage& M) {
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
  DoMouseDown(M, mbLeft, {});
  if (FDragMode == dmAutomatic && !Dragging()) BeginDrag(false);
}

void TControl::WMLButtonDblClk(TMessage& M) {
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  if (FControlStyle.Contains(csClickEvents)) DblClick();
  DoMouseDown(M, mbLeft, {ssDouble});
}

void TControl::WMLButtonUp(TMessage& M) {
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
  if (FControlState.Contains(csClicked)) {
    FControlState.Exclude(csClicked);
    const int32_t x = GET_X_LPARAM(M.LParam), y = GET_Y_LPARAM(M.LParam);
    const TRect r = ClientRect();
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) Click();
  }
  DoMouseUp(M, mbLeft);
}

void TControl::WMRButtonDown(TMessage& M) { DoMouseDown(M, mbRight, {}); }
void TControl::WMRButtonUp(TMessage& M) { DoMouseUp(M, mbRight); }
void TControl::WMRButtonDblClk(TMessage& M) { DoMouseDown(M, mbRight, {ssDouble}); }
void TControl::WMMButtonDown(TMessage& M) { DoMouseDown(M, mbMiddle, {}); }
void TControl::WMMButtonUp(TMessage& M) { DoMouseUp(M, mbMiddle); }
void TControl::WMMButtonDblClk(TMessage& M) { DoMouseDown(M, mbMiddle, {ssDouble}); }

void TControl::WMMouseMove(TMessage& M) {
  MouseMove(KeysToShiftState(M.WParam), GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam));
}

void TControl::WMMouseWheel(TMessage& M) {
  const int32_t delta = int16_t(HIWORD(M.WParam));
  const TPoint pos{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
  if (DoMouseWheel(KeysToShiftState(LOWORD(M.WParam)), delta, pos)) {
    M.Result = 1;
    return;
  }
  // Unhandled: the parent gets it.
  if (FParent) M.Result = FParent->Perform(M.Msg, M.WParam, M.LParam);
}

void TControl::WMCancelMode(TMessage&) { Perform(CM_CANCELMODE, 0, 0); }

void TControl::WMNCHitTest(TMessage& M) { M.Result = HTCLIENT; }

void TControl::WMContextMenu(TMessage& M) {
  if (M.Result) return;
  TPoint at{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
  if (at.X == -1 && at.Y == -1) at = ClientToScreen({0, 0});
  if (VCLDetail::PopupContextMenu(this, at)) M.Result = 1;
}

void TControl::CMTextChanged(TMessage&) { Invalidate(); }
void TControl::CMColorChanged(TMessage&) { Invalidate(); }
void TControl::CMFontChanged(TMessage&) {
  Invalidate();
  if (FWindowed) VCLDetail::ApplyWindowFont(static_cast<TWinControl*>(this));
}

void TControl::CMParentColorChanged(TMessage&) {
  if (!FParentColor || !FParent) return;
  FColor = FParent->Color();
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::CMParentFontChanged(TMessage&) {
  if (!FParentFont || !FParent) return;
  FFont->SetOnChange(nullptr);
  FFont->Assign(FParent->Font());
  FFont->SetOnChange(TNotifyEvent(this, &TControl::FontChanged));
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::CMMouseEnter(TMessage&) {
  FMouseInClient = true;
  if (Application) Application->HintMouseEnter(this);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage&) {
  FMouseInClient = false;
  if (Application) Application->HintMouseLeave(this);
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::CMCancelMode(TMessage&) {
  FControlState.Exclude(csClicked);
  FControlState.Exclude(csLButtonDown);
}

void TControl::CMVisibleChanged(TMessage&) {}
void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }
void TControl::CMCursorChanged(TMessage&) {}
void TControl::CMHitTest(TMessage& M) { M.Result = HTCLIENT; }

// ---------------------------------------------------------------------------
// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(TCanvas::Create()) {}

TGraphicControl::~TGraphicControl() { FreeAndNil(FCanvas); }

void TGraphicControl::PaintOn(TCanvas* AParentCanvas) {
  cairo_surface_t* surface;
  TPoint origin;
  TRect clip;
  if (!AParentCanvas->Binding(surface, origin, clip)) return;
  // The parent's clip in this control's coordinates, cut to the control.
  TRect r{std::max(clip.Left - FLeft, 0), std::max(clip.Top - FTop, 0), std::min(clip.Right - FLeft, FWidth),
          std::min(clip.Bottom - FTop, FHeight)};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  TakeDirty();
  FCanvas->Bind(surface, {origin.X + FLeft, origin.Y + FTop}, r);
  try {
    TMessage m{WM_PAINT, 0, 0, 0};
    WindowProc()(m);
  } catch (...) {
    FCanvas->Unbind();
    throw;
  }
  FCanvas->Unbind();
}

void TGraphicControl::WMPaint(TMessage&) { Paint(); }

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
  FWindowed = true;
  FControlStyle.Include(csAcceptsControls);
  FColor = clBtnFace;
}

TWinControl::~TWinControl() {
  FreeAndNil(FPaintCanvas);
}

void TWinControl::BeforeDestruction() {
  // The window goes first, with its children's windows in one piece; then
  // the children go with their parent, owned or not (an owner that frees
  // one later finds it gone: it left its owner as it went).
  DestroyHandle();
  FFreeingChildren = true;
  while (!FControls.empty()) FControls.back()->Free();
  FFreeingChildren = false;
  TControl::BeforeDestruction();
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return FHandle;
}

void TWinControl::HandleNeeded() {
  if (FHandle) return;
  if (FParent) FParent->HandleNeeded();
  if (!FHandle) CreateHandle();
}

void TWinControl::CreateHandle() {
  CheckGUIThread("CreateHandle");
  CreateWnd();
  // The windowed children get their windows too.
  for (TControl* c : std::vector<TControl*>(FControls))
    if (c->FWindowed) static_cast<TWinControl*>(c)->HandleNeeded();
}

QWidget* TWinControl::CreateWidget(QWidget* AParentWidget) { return new TVCLWidget(this, AParentWidget); }

void TWinControl::CreateWnd() {
  QWidget* parentWidget = FParent ? FParent->FWidget : nullptr;
  FWidget = CreateWidget(parentWidget);
  TLayer& l = Layer();
  {
    std::lock_guard lock(l.Lock);
    FHandle = l.NextHandle++;
    l.Handles[FHandle] = this;
  }
  ApplyWidgetState();
}

void TWinControl::ApplyWidgetState() {
  FWidget->setGeometry(VCLDetail::QtWidgetRectOf(FLeft, FTop, FWidth, FHeight));
  FWidget->setEnabled(FEnabled);
  FWidget->setFocusPolicy(FTabStop ? Qt::StrongFocus : Qt::ClickFocus);
  // (A hosted widget that is the window keeps its own cursors: ApplyCursor.)
  if (dynamic_cast<TVCLWidget*>(FWidget)) FWidget->setCursor(VCLDetail::CursorShapeOf(FCursor));
  VCLDetail::ApplyWindowFont(this);
  if (FParent) FWidget->setVisible(FVisible);
  // The stacking of windowed siblings follows the z-order: the new window
  // goes above those before it and below those after it (a new widget is
  // made on top, so only the later siblings are raised again).
  if (FParent) {
    auto& siblings = FParent->FControls;
    auto self = std::find(siblings.begin(), siblings.end(), this);
    if (self != siblings.end())
      for (auto it = std::next(self); it != siblings.end(); ++it)
        if ((*it)->FWindowed)
          if (QWidget* w = static_cast<TWinControl*>(*it)->FWidget) w->raise();
  }
}

void TWinControl::DestroyWnd() {
  TLayer& l = Layer();
  {
    std::lock_guard lock(l.Lock);
    l.Handles.erase(FHandle);
  }
  VCLDetail::CaretWindowGone(FHandle);
  FHandle = 0;
  QWidget* w = std::exchange(FWidget, nullptr);
  FMouseControl = nullptr;
  if (auto* vw = dynamic_cast<TVCLWidget*>(w)) vw->Detach();
  if (!FWidgetGoesWithParent) VCLDetail::DeleteWidget(w);
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  CheckGUIThread("DestroyHandle");
  FControlState.Include(csDestroyingHandle);
  // The children's windows first; those inside this one's widget are left to
  // go with it (one deletion of the whole widget tree, once no window of it
  // reaches a control any more).
  for (TControl* c : FControls)
    if (c->FWindowed) {
      auto* win = static_cast<TWinControl*>(c);
      win->FWidgetGoesWithParent = FWidget && win->FWidget && FWidget->isAncestorOf(win->FWidget);
      win->DestroyHandle();
      win->FWidgetGoesWithParent = false;
    }
  if (TControl* cap = GetCaptureControl(); cap && (cap == this || ContainsControl(cap))) SetCaptureControl(nullptr);
  DestroyWnd();
  FControlState.Exclude(csDestroyingHandle);
}

void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  const bool visible = FWidget->isVisible();
  DestroyHandle();
  HandleNeeded();
  if (visible && !FParent) FWidget->show();
}

TControl* TWinControl::Controls(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= ControlCount()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return FControls[size_t(AIndex)];
}

bool TWinControl::ContainsControl(TControl* AControl) const {
  for (TControl* c = AControl; c; c = c->Parent())
    if (c->Parent() == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(TPoint APos, bool AAllowDisabled, bool AAllowWinControls) const {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!AAllowWinControls && dynamic_cast<TWinControl*>(c)) continue;
    if (!c->Visible() || (!c->Enabled() && !AAllowDisabled)) continue;
    const TRect r = c->BoundsRect();
    if (APos.X < r.Left || APos.X >= r.Right || APos.Y < r.Top || APos.Y >= r.Bottom) continue;
    // A control may answer HTTRANSPARENT to let the point through.
    TMessage m{CM_HITTEST, 0, PointToLParam(APos.X - r.Left, APos.Y - r.Top), 0};
    c->WindowProc()(m);
    if (m.Result != 0 && m.Result != HTTRANSPARENT) return c;
  }
  return nullptr;
}

void TWinControl::InsertControl(TControl* AControl) {
  AControl->FParent = this;
  FControls.push_back(AControl);
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    const int32_t at = win->FTabOrder;
    FTabList.insert(at >= 0 && at < int32_t(FTabList.size()) ? FTabList.begin() + at : FTabList.end(), win);
    win->FTabOrder = -1;
  }
  ChildBoundsChanged(AControl);
}

void TWinControl::RemoveControl(TControl* AControl) {
  if (FMouseControl == AControl) FMouseControl = nullptr;
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) win->DestroyHandle();
  else if (FWidget && AControl->Visible()) {
    CheckGUIThread("RemoveControl");
    FWidget->update(QtRectOf(AControl->BoundsRect()));
  }
  std::erase(FControls, AControl);
  ++FControlsRemoved;
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) std::erase(FTabList, win);
  AControl->FParent = nullptr;
  if (FFreeingChildren) return;
  Realign();
  ChildBoundsChanged(AControl);
}

void TWinControl::ParentChanged(TWinControl*) {
  // A window put into a parent without one gives the parent (and its own
  // parents) a window, so it never stays a top-level window of its own.
  if (FParent && FHandle && !FParent->HandleAllocated()) FParent->HandleNeeded();
  if (FParent && FParent->HandleAllocated()) {
    if (FHandle) {
      // Moves the window under its new parent.
      CheckGUIThread("SetParent");
      FWidget->setParent(FParent->FWidget);
      ApplyWidgetState();
    } else
      HandleNeeded();
  } else if (!FParent && FHandle && !dynamic_cast<TVCLWidget*>(FWidget)) {
    DestroyHandle();
  }
  Realign();
}

void TWinControl::BoundsChanged(const TRect& AOld) {
  if (FWidget) {
    CheckGUIThread("SetBounds");
    FWidget->setGeometry(VCLDetail::QtWidgetRectOf(FLeft, FTop, FWidth, FHeight));
  }
  if (AOld.Width() != FWidth || AOld.Height() != FHeight) {
    // Anchored children follow the edges they keep before the aligned ones are laid out.
    const std::vector<TControl*> children = FControls;
    for (TControl* c : children) c->ApplyAnchors();
    Realign();
    NotifyParentResized();
  }
}

void TWinControl::NotifyParentResized() {
  const std::vector<TControl*> children = FControls;
  const uint64_t removed = FControlsRemoved;
  // A child a handler took out (or freed) is passed over; the list is
  // searched only once one was, so a resize costs the children once.
  for (TControl* c : children)
    if (FControlsRemoved == removed || std::find(FControls.begin(), FControls.end(), c) != FControls.end())
      c->ParentResized();
}

void TWinControl::VisibilityApplied() {
  if (FWidget && FParent) {
    CheckGUIThread("SetVisible");
    FWidget->setVisible(FVisible);
  }
}

TTabOrder TWinControl::TabOrder() const {
  if (!FParent) return FTabOrder;
  const auto& list = FParent->FTabList;
  return int32_t(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(TTabOrder AValue) {
  if (!FParent) {
    FTabOrder = AValue;
    return;
  }
  if (AValue < 0) return;
  auto& list = FParent->FTabList;
  std::erase(list, this);
  list.insert(list.begin() + std::min<size_t>(size_t(AValue), list.size()), this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& AList) const {
  for (TWinControl* c : FTabList) {
    AList.push_back(c);
    c->GetTabOrderList(AList);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* ACurControl, bool AGoForward, bool ACheckTabStop,
                                          bool ACheckParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  const auto cur = std::find(list.begin(), list.end(), ACurControl);
  const size_t n = list.size();
  size_t i = cur == list.end() ? (AGoForward ? n - 1 : 0) : size_t(cur - list.begin());
  for (size_t step = 0; step < n; ++step) {
    i = AGoForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[i];
    if (c == ACurControl) break;
    if (c->CanFocus() && (!ACheckTabStop || c->TabStop()) && (!ACheckParent || c->Parent() == this)) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* ACurControl, bool AGoForward, bool ACheckTabStop) {
  if (TWinControl* next = FindNextControl(ACurControl, AGoForward, ACheckTabStop, !ACheckTabStop)) next->SetFocus();
}

bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  CheckGUIThread("SetFocus");
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  HandleNeeded();
  FWidget->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
  if (!FWidget) return false;
  CheckGUIThread("Focused");
  return FWidget->hasFocus();
}

namespace {
// A top-level window shown just now is on the screen only once the window
// system has exposed it: until then (at most two seconds) its events are
// taken, user input, posted messages, paint requests and jobs left waiting,
// so a window painted before the message loop runs (a splash) shows at once.
void WaitUntilExposed(QWidget* AWidget) {
  QWindow* window = AWidget->windowHandle();
  if (!window || window->isExposed() || QGuiApplication::platformName() == "offscreen") return;
  TLayer& l = Layer();
  {
    const TPassScope pass(l); // the layer's queues wait for the next pass
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!window->isExposed() && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                          QEventLoop::X11ExcludeTimers,
                                      10);
  }
  if (VCLDetail::LayerWorkPending()) VCLDetail::WakeUp();
}
} // namespace

void TWinControl::Repaint() {
  CheckGUIThread("Repaint");
  if (!FWidget || !FWidget->isVisible()) return;
  if (FWidget->isWindow()) WaitUntilExposed(FWidget);
  FWidget->repaint();
}

void TWinControl::Update() {
  CheckGUIThread("Update");
  if (!FWidget || !FWidget->isVisible() || !Invalidated()) return;
  if (FWidget->isWindow()) WaitUntilExposed(FWidget);
  FWidget->repaint();
}

void TWinControl::PaintTo(TCanvas* ACanvas, int32_t X, int32_t Y) {
  cairo_surface_t* surface;
  TPoint origin;
  TRect clip;
  // A bitmap's canvas binds itself when first drawn on.
  if (!ACanvas->HandleAllocated()) ACanvas->Graphics();
  if (!ACanvas->Binding(surface, origin, clip)) throw EInvalidOperation("Canvas does not allow drawing");
  if (!surface) {
    // Bound to an image (a bitmap's pixels): paint into a Cairo image of our
    // own and draw that, blended by its alpha.
    if (FWidth <= 0 || FHeight <= 0) return;
    cairo_surface_t* own = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FWidth, FHeight);
    TCanvas* tmp = TCanvas::Create();
    TBitmap* b = TBitmap::Create();
    try {
      tmp->Bind(own, {0, 0}, {0, 0, FWidth, FHeight});
      PaintTo(tmp, 0, 0);
      tmp->Unbind();
      cairo_surface_flush(own);
      CXImage pixels(TCXImage::Create(FWidth, FHeight));
      const uint8_t* src = cairo_image_surface_get_data(own);
      const int stride = cairo_image_surface_get_stride(own);
      for (int32_t y = 0; y < FHeight; ++y)
        for (int32_t x = 0; x < FWidth; ++x) {
          const uint8_t* p = src + size_t(y) * size_t(stride) + size_t(x) * 4;
          uint8_t* d = pixels->Scan0() + size_t(y) * size_t(pixels->Stride()) + size_t(x) * 4;
          const uint8_t a = p[3];
          for (int k = 0; k < 3; ++k) d[k] = a == 0 ? 0 : uint8_t(std::min(255, (p[k] * 255 + a / 2) / a));
          d[3] = a;
        }
      b->AssignCXImage(*pixels);
      ACanvas->Draw(X, Y, b);
    } catch (...) {
      b->Free();
      tmp->Free();
      cairo_surface_destroy(own);
      throw;
    }
    b->Free();
    tmp->Free();
    cairo_surface_destroy(own);
    return;
  }
  TCanvas* canvas = WindowCanvas();
  if (!canvas) {
    if (!FPaintCanvas) FPaintCanvas = TCanvas::Create();
    canvas = FPaintCanvas;
  }
  const TRect mine{std::max(clip.Left - X, 0), std::max(clip.Top - Y, 0), std::min(clip.Right - X, FWidth),
                   std::min(clip.Bottom - Y, FHeight)};
  if (mine.Right <= mine.Left || mine.Bottom <= mine.Top) return;
  canvas->Bind(surface, {origin.X + X, origin.Y + Y}, mine);
  try {
    TMessage er{WM_ERASEBKGND, 0, 0, 0};
    FWindowProc(er);
    TMessage pm{WM_PAINT, 0, 0, 0};
    FWindowProc(pm);
  } catch (...) {
    canvas->Unbind();
    throw;
  }
  canvas->Unbind();
  for (TControl* c : FControls)
    if (auto* win = dynamic_cast<TWinControl*>(c); win && win->Visible())
      win->PaintTo(ACanvas, X + win->Left(), Y + win->Top());
}

void TWinControl::PaintWindowImage(const TRect& AArea) {
  CheckGUIThread("Paint");
  auto* w = static_cast<TVCLWidget*>(FWidget);
  TCanvas* canvas = WindowCanvas();
  if (!canvas) {
    if (!FPaintCanvas) FPaintCanvas = TCanvas::Create();
    canvas = FPaintCanvas;
  }
  const QRect need(AArea.Left, AArea.Top, AArea.Width(), AArea.Height());
  cairo_surface_t* surface = w->Surface(need);
  const QPoint origin = w->SurfaceOrigin();
  canvas->Bind(surface, {-origin.x(), -origin.y()}, AArea);
  TMessage er{WM_ERASEBKGND, 0, 0, 0};
  DeliverMessage(er);
  TMessage pm{WM_PAINT, 0, 0, 0};
  DeliverMessage(pm);
  canvas->Unbind();
}

void TWinControl::PaintWindow() {}

void TWinControl::PaintControls(TCanvas* ACanvas, TControl* AFirst) {
  bool started = AFirst == nullptr;
  for (TControl* c : std::vector<TControl*>(FControls)) {
    if (!started) {
      started = c == AFirst;
      if (!started) continue;
    }
    auto* g = dynamic_cast<TGraphicControl*>(c);
    if (!g || !g->Visible()) continue;
    try {
      g->PaintOn(ACanvas);
    } catch (...) {
      VCLDetail::HandleLayerException(g);
    }
  }
}

void TWinControl::WMPaint(TMessage&) {
  TCanvas* canvas = WindowCanvas() ? WindowCanvas() : FPaintCanvas;
  PaintWindow();
  if (canvas) PaintControls(canvas);
}

void TWinControl::WMEraseBkgnd(TMessage& M) {
  TCanvas* canvas = WindowCanvas() ? WindowCanvas() : FPaintCanvas;
  if (canvas && !FControlStyle.Contains(csOpaque) && FColor != clNone) {
    canvas->Brush()->SetColor(FColor);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(ClientRect());
  }
  M.Result = 1;
}

void TWinControl::Realign() {
  if (FAlignLevel > 0) {
    FAlignPending = true;
    return;
  }
  if (FAligning > 0) return;
  ++FAligning;
  TRect r = ClientRect();
  AdjustClientRect(r);
  try {
    AlignControls(nullptr, r);
  } catch (...) {
    --FAligning;
    throw;
  }
  --FAligning;
}

void TWinControl::DisableAlign() { ++FAlignLevel; }

void TWinControl::EnableAlign() {
  if (FAlignLevel == 0) return;
  if (--FAlignLevel > 0 || !FAlignPending) return;
  FAlignPending = false;
  Realign();
}

namespace {
using VCLDetail::Saturated;
// The free area's extents and edges are summed in 64 bits and held at the
// 32-bit range's ends, so that a control or margin at the range's ends
// does not overflow them.
int32_t Span(int32_t ALow, int32_t AHigh) { return Saturated(int64_t(AHigh) - ALow); }

// Places an aligned control that keeps its margins: the margins are taken
// from the free area first, then the control takes its side of what is left.
void AlignWithMarginsOf(TControl* c, TAlign a, TRect& R) {
  const TMargins* m = c->Margins();
  const int64_t w = int64_t(c->Width()) + m->Left() + m->Right();
  const int64_t h = int64_t(c->Height()) + m->Top() + m->Bottom();
  const int32_t innerW = Saturated(std::max<int64_t>(0, int64_t(Span(R.Left, R.Right)) - m->Left() - m->Right()));
  const int32_t innerH = Saturated(std::max<int64_t>(0, int64_t(Span(R.Top, R.Bottom)) - m->Top() - m->Bottom()));
  switch (a) {
  case alTop:
    c->SetBounds(Saturated(int64_t(R.Left) + m->Left()), Saturated(int64_t(R.Top) + m->Top()), innerW, c->Height());
    R.Top = Saturated(R.Top + h);
    break;
  case alBottom:
    c->SetBounds(Saturated(int64_t(R.Left) + m->Left()), Saturated(int64_t(R.Bottom) - m->Bottom() - c->Height()),
                 innerW, c->Height());
    R.Bottom = Saturated(R.Bottom - h);
    break;
  case alLeft:
    c->SetBounds(Saturated(int64_t(R.Left) + m->Left()), Saturated(int64_t(R.Top) + m->Top()), c->Width(), innerH);
    R.Left = Saturated(R.Left + w);
    break;
  case alRight:
    c->SetBounds(Saturated(int64_t(R.Right) - m->Right() - c->Width()), Saturated(int64_t(R.Top) + m->Top()),
                 c->Width(), innerH);
    R.Right = Saturated(R.Right - w);
    break;
  case alClient:
    c->SetBounds(Saturated(int64_t(R.Left) + m->Left()), Saturated(int64_t(R.Top) + m->Top()), innerW, innerH);
    break;
  default: break;
  }
}
} // namespace

void TWinControl::AlignControls(TControl*, TRect& R) {
  // In the platform's order: top, bottom, left, right, then client; each
  // kind in z-order.
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : FControls) {
      if (c->Align() != a || !c->Visible()) continue;
      if (c->AlignWithMargins()) {
        AlignWithMarginsOf(c, a, R);
        continue;
      }
      switch (a) {
      case alTop:
        c->SetBounds(R.Left, R.Top, Span(R.Left, R.Right), c->Height());
        R.Top = VCLDetail::SaturatedAdd(R.Top, c->Height());
        break;
      case alBottom:
        c->SetBounds(R.Left, VCLDetail::SaturatedSub(R.Bottom, c->Height()), Span(R.Left, R.Right), c->Height());
        R.Bottom = VCLDetail::SaturatedSub(R.Bottom, c->Height());
        break;
      case alLeft:
        c->SetBounds(R.Left, R.Top, c->Width(), Span(R.Top, R.Bottom));
        R.Left = VCLDetail::SaturatedAdd(R.Left, c->Width());
        break;
      case alRight:
        c->SetBounds(VCLDetail::SaturatedSub(R.Right, c->Width()), R.Top, c->Width(), Span(R.Top, R.Bottom));
        R.Right = VCLDetail::SaturatedSub(R.Right, c->Width());
        break;
      case alClient: c->SetBounds(R.Left, R.Top, Span(R.Left, R.Right), Span(R.Top, R.Bottom)); break;
      default: break;
      }
    }
  }
}

bool TWinControl::DoKeyDown(TMessage& M) {
  TCustomForm* form = ParentForm();
  if (form && static_cast<TControl*>(form) != this && form->KeyPreview() &&
      static_cast<TWinControl*>(form)->DoKeyDown(M))
    return true;
  uint16_t key = uint16_t(M.WParam);
  if (!FControlStyle.Contains(csNoStdEvents)) {
    KeyDown(key, KeyboardStateToShiftState());
    M.WParam = key;
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyPress(TMessage& M) {
  TCustomForm* form = ParentForm();
  if (form && static_cast<TControl*>(form) != this && form->KeyPreview() &&
      static_cast<TWinControl*>(form)->DoKeyPress(M))
    return true;
  char16_t ch = char16_t(M.WParam);
  if (!FControlStyle.Contains(csNoStdEvents)) {
    KeyPress(ch);
    M.WParam = ch;
    if (ch == 0) return true;
  }
  return false;
}

void TWinControl::KeyDown(uint16_t& AKey, TShiftState AShift) {
  if (OnKeyDown) OnKeyDown(this, AKey, AShift);
}

void TWinControl::KeyUp(uint16_t& AKey, TShiftState AShift) {
  if (OnKeyUp) OnKeyUp(this, AKey, AShift);
}

void TWinControl::KeyPress(char16_t& AKey) {
  if (OnKeyPress) OnKeyPress(this, AKey);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::WMKeyDown(TMessage& M) { M.Result = DoKeyDown(M) ? 1 : 0; }

void TWinControl::WMKeyUp(TMessage& M) {
  TCustomForm* form = ParentForm();
  uint16_t key = uint16_t(M.WParam);
  if (form && static_cast<TControl*>(form) != this && form->KeyPreview()) {
    static_cast<TWinControl*>(form)->KeyUp(key, KeyboardStateToShiftState());
    if (key == 0) return;
  }
  KeyUp(key, KeyboardStateToShiftState());
}

void TWinControl::WMChar(TMessage& M) { M.Result = DoKeyPress(M) ? 1 : 0; }

void TWinControl::WMSetFocus(TMessage&) {
  // Scrolling windows around the control bring it into view.
  for (TWinControl* p = FParent; p; p = p->FParent)
    if (auto* s = dynamic_cast<TScrollingWinControl*>(p); s && s->AutoScroll()) s->AutoScrollInView(this);
  DoEnter();
}
void TWinControl::WMKillFocus(TMessage&) {
  DoExit();
}

void TWinControl::WMSetCursor(TMessage& M) {
  if (!FWidget) return;
  // A control being designed shows the arrow; otherwise the cursor of the
  // graphic control under the pointer, else its own; crDefault over hosted
  // widgets leaves them theirs (Result 0, as the window class's).
  TControl* c = FMouseControl ? FMouseControl : this;
  TCursor cur = c->ComponentState().Contains(csDesigning) ? TCursor(crArrow) : c->Cursor();
  if (cur == crDefault) cur = ComponentState().Contains(csDesigning) ? TCursor(crArrow) : FCursor;
  if (VCLDetail::ShowHostedCursor(this, cur)) {
    M.Result = cur != crDefault ? 1 : 0;
    return;
  }
  FWidget->setCursor(VCLDetail::CursorShapeOf(cur));
  M.Result = 1;
}

void TWinControl::WMGetDlgCode(TMessage& M) { M.Result = 0; }

void TWinControl::WndProc(TMessage& M) {
  if (&M == VCLDetail::TFeed::Message) {
    VCLDetail::TFeed::Reached = true;
    if (const std::function<void()>* widget = std::exchange(VCLDetail::TFeed::Default, nullptr)) {
      const uint64_t id = ControlID();
      (*widget)();
      if (!VCLDetail::Alive(id)) return;
    }
  }
  TControl::WndProc(M);
}

void TWinControl::WMMove(TMessage& M) {
  // A top-level window the window system moved.
  if (!FParent) {
    FLeft = GET_X_LPARAM(M.LParam);
    FTop = GET_Y_LPARAM(M.LParam);
  }
}

void TWinControl::WMSize(TMessage& M) {
  const int32_t w = LOWORD(uintptr_t(M.LParam)), h = HIWORD(uintptr_t(M.LParam));
  const bool resized = !FParent && (w != FWidth || h != FHeight);
  if (resized) {
    FWidth = w;
    FHeight = h;
    // Anchored children follow, as they do a size set in code.
    const std::vector<TControl*> children = FControls;
    for (TControl* c : children) c->ApplyAnchors();
    Resize();
  }
  Realign();
  if (resized) NotifyParentResized();
}

void TWinControl::WMHScroll(TMessage&) {}
void TWinControl::WMVScroll(TMessage&) {}

void TWinControl::CMRecreateWnd(TMessage&) { RecreateWnd(); }

void TWinControl::CMColorChanged(TMessage& M) {
  TControl::CMColorChanged(M);
  for (TControl* c : FControls) c->Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TWinControl::CMTextChanged(TMessage& M) {
  TControl::CMTextChanged(M);
  if (FWidget && !FParent) FWidget->setWindowTitle(QString::fromUtf8(FText.c_str()));
}

void TWinControl::CMEnabledChanged(TMessage& M) {
  if (FWidget) FWidget->setEnabled(FEnabled);
  TControl::CMEnabledChanged(M);
}

void TWinControl::CMCursorChanged(TMessage&) {
  if (FWidget) FWidget->setCursor(VCLDetail::CursorShapeOf(FCursor));
}

void TWinControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
  case WM_ERASEBKGND: WMEraseBkgnd(M); break;
  case WM_SETFOCUS: WMSetFocus(M); break;
  case WM_KILLFOCUS: WMKillFocus(M); break;
  case WM_SETCURSOR: WMSetCursor(M); break;
  case WM_GETDLGCODE: WMGetDlgCode(M); break;
  case WM_MOVE: WMMove(M); break;
  case WM_SIZE: WMSize(M); break;
  case WM_HSCROLL: WMHScroll(M); break;
  case WM_VSCROLL: WMVScroll(M); break;
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN: WMKeyDown(M); break;
  case WM_KEYUP:
  case WM_SYSKEYUP: WMKeyUp(M); break;
  case WM_CHAR: WMChar(M); break;
  case CM_RECREATEWND: CMRecreateWnd(M); break;
  case CM_DIALOGKEY:
    // Offered to the controls inside until one takes it (a copy: a click may
    // change them).
    for (TControl* c : std::vector<TControl*>(FControls.begin(), FControls.end()))
      if ((M.Result = c->Perform(CM_DIALOGKEY, M.WParam, M.LParam)) != 0) break;
    break;
  case CM_DIALOGCHAR: {
    // Offered to the graphic controls inside (in z-order), then to the
    // windowed ones in Tab order, each of which offers it to its own, until
    // one takes it.
    std::vector<TControl*> order;
    for (TControl* c : FControls)
      if (!c->FWindowed) order.push_back(c);
    order.insert(order.end(), FTabList.begin(), FTabList.end());
    for (TControl* c : order)
      if ((M.Result = c->Perform(CM_DIALOGCHAR, M.WParam, M.LParam)) != 0) break;
    break;
  }
  case CM_FONTCHANGED:
    TControl::Dispatch(M);
    for (TControl* c : FControls) c->Perform(CM_PARENTFONTCHANGED, 0, 0);
    break;
  case CM_SHOWHINTCHANGED:
    for (TControl* c : FControls) c->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
    break;
  default: TControl::Dispatch(M); break;
  }
}

// ---------------------------------------------------------------------------
// TCustomControl

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(TCanvas::Create()) {
  SetWindowCanvas(FCanvas);
}

TCustomControl::~TCustomControl() {
  SetWindowCanvas(nullptr);
  FreeAndNil(FCanvas);
}

void TCustomControl::PaintWindow() { Paint(); }

} // namespace Korvane
