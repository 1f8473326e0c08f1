/*
 * Runs the program's message loop and, on top of it, forms, modal dialogs and hints. Run repeats
 * HandleMessage until Terminate sets the flag, and ShowModal nests the same loop inside a handler.
 * Forms enter the list of Screen in their constructor and leave it in their destructor, and
 * showing them goes through VisibilityApplied. Mouse moves reported to Application start a hint
 * timer, which ends in ShowHintFor. An input filter on the Qt application ends hints and reports
 * outside presses. Initialize has to run before the loop or a hint, and Finalize takes things down
 * in the opposite direction.
 */
#include "Vcl.Forms.h"

#include "Vcl.Menus.h"

#include <QApplication>
#include <QFontDatabase>
#include <QInputEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

#include "Korvane.MainThread.h"
#include "System.SysUtils.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Widget.h"

#include "System.Published.h"

namespace Korvane {

KV_TYPE_ALIAS_IMPL(TModalResult)

KV_CLASS_IMPL(TCustomForm)
KV_CLASS_IMPL(TForm)
KV_CLASS_IMPL(TFrame)
KV_CLASS_IMPL(TApplication)
KV_CLASS_IMPL(TScreen)
KV_CLASS_IMPL(THintWindow)

KV_PUBLISHED_TYPE(TFormBorderStyle) {
  // The names are given without ordinals, so they stand for the enum's values by position: their
  // order has to follow the enum's declaration. The same holds for the other name lists below.
  Published.Names({"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
}
KV_PUBLISHED_TYPE(TPosition) {
  Published.Names({"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
                   "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"});
}
KV_PUBLISHED_TYPE(TWindowState) { Published.Names({"wsNormal", "wsMinimized", "wsMaximized"}); }
KV_PUBLISHED_TYPE(TBorderIcon) { Published.Names({"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}); }
KV_PUBLISHED_TYPE(TFormStyle) { Published.Names({"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}); }

// The defaults have to agree with what a newly constructed form holds. Visible and ParentFont are
// false here because the constructor sets both to false; a change on one side needs the same
// change on the other.
KV_PUBLISHED(TCustomForm) {
  Published.Unit("Vcl.Forms")
      .Property("Visible", &TCustomForm::Visible, &TCustomForm::SetVisible).Default(false)
      .Property("ParentFont", &TCustomForm::ParentFont, &TCustomForm::SetParentFont).Default(false)
      .Property("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl)
      .Property("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
      .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize})
      .Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable)
      .Property("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption).Default(String())
      // Shown for the inspector; a form's size is stored once, as Width and Height.
      .Property("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth).Stored(false)
      .Property("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight).Stored(false)
      .Property("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal)
      .Property("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(false)
      .Property("NoActivate", &TCustomForm::NoActivate, &TCustomForm::SetNoActivate).Default(false)
      .Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned)
      .Property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal)
      .Property("OnActivate", &TCustomForm::OnActivate)
      .Property("OnClose", &TCustomForm::OnClose)
      .Property("OnCloseQuery", &TCustomForm::OnCloseQuery)
      .Property("OnCreate", &TCustomForm::OnCreate)
      .Property("OnDeactivate", &TCustomForm::OnDeactivate)
      .Property("OnDestroy", &TCustomForm::OnDestroy)
      .Property("OnHide", &TCustomForm::OnHide)
      .Property("OnPaint", &TCustomForm::OnPaint)
      .Property("OnShow", &TCustomForm::OnShow);
}

KV_PUBLISHED(TFrame) {
  Published.Unit("Vcl.Forms").Property("ParentColor", &TFrame::ParentColor, &TFrame::SetParentColor).Default(true);
}

KV_PUBLISHED(THintWindow) {
  Published.Unit("Vcl.Forms")
      .Property("Visible", &THintWindow::Visible, &THintWindow::SetVisible).Default(false)
      .Property("Color", &THintWindow::Color, &THintWindow::SetColor).Alias<TColorAlias>().Default(clInfoBk).Stored(&THintWindow::IsColorStored)
      .Property("AlphaBlend", &THintWindow::AlphaBlend, &THintWindow::SetAlphaBlend).Default(false)
      .Property("AlphaBlendValue", &THintWindow::AlphaBlendValue, &THintWindow::SetAlphaBlendValue).Default(uint8_t(255))
      .Property("Caption", &THintWindow::Caption, &THintWindow::SetCaption).Default(String());
}

TScreen::~TScreen() { FreeAndNil(FImes); }

// Both objects are made during static initialisation, in this order and before a Qt application
// exists. The form constructor and destructor use Screen without testing it, so it has to be there
// before the first form and outlive the last one.
TApplication* Application = TApplication::Create();
TScreen* Screen = TScreen::Create();

using VCLDetail::CheckGUIThread;

// To be called from inside a catch block: HandleException rethrows the exception in flight to
// learn its type.
void VCLDetail::HandleLayerException(TObject* ASender) { Application->HandleException(ASender); }

// Climbs to the outermost control, which is the result if it is a form. A form placed inside
// another form therefore answers the outer one, an unparented form answers itself, and null or a
// topmost control of another kind gives null.
TCustomForm* GetParentForm(const TControl* AControl) {
  const TControl* c = AControl;
  while (c && c->Parent()) c = c->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

TCustomForm* TControl::ParentForm() const { return GetParentForm(this); }

// ---------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() = default;

namespace {
std::atomic<int32_t> gMessageTime{0};

// The shown forms that take no activation, in the order they showed: each is
// told of a press outside it (OnPressOutside).
std::vector<TCustomForm*> gPressWatched;

// A press reached AWindow (nil: the program lost the activation).
void ReportPressOutside(const QWindow* AWindow) {
  // The loop runs over a copy because a handler may show, hide or free forms, which changes the
  // list under it. With a null AWindow the window comparison is skipped, so the watched forms are
  // told whatever window they have.
  for (TCustomForm* form : std::vector<TCustomForm*>(gPressWatched)) {
    // (An earlier handler may have hidden or freed it.)
    if (std::find(gPressWatched.begin(), gPressWatched.end(), form) == gPressWatched.end()) continue;
    const QWidget* w = form->Widget();
    if (!w || !form->OnPressOutside || (AWindow && w->windowHandle() == AWindow)) continue;
    try {
      form->OnPressOutside(form);
    } catch (...) {
      Application->HandleException(form);
    }
  }
}

// Sees every input event of the program before its receiver: notes its time
// (GetMessageTime), lets a press of a key or a mouse button end a hint and
// reports presses outside the forms that take no activation.
class TInputWatch : public QObject {
public:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    // Input goes to windows and widgets, the change of activation to the
    // application; events posted to other objects (the workers' wake-up among
    // them, made on their threads) are not read here.
    if (AObject == QCoreApplication::instance()) {
      if (!gPressWatched.empty() && AEvent->type() == QEvent::ApplicationStateChange &&
          static_cast<QApplicationStateChangeEvent*>(AEvent)->applicationState() != Qt::ApplicationActive)
        ReportPressOutside(nullptr);
      return QObject::eventFilter(AObject, AEvent);
    }
    if (!AObject->isWindowType() && !AObject->isWidgetType()) return QObject::eventFilter(AObject, AEvent);
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A window gets each press once (its widgets may get copies).
      if (!gPressWatched.empty() && AObject->isWindowType()) ReportPressOutside(static_cast<QWindow*>(AObject));
      [[fallthrough]];
    case QEvent::KeyPress:
    case QEvent::Wheel:
      if (Application) Application->CancelHint();
      [[fallthrough]];
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      // Only the low 32 bits of Qt's timestamp are kept, so the value turns negative past 2^31 -
      // 1. Compare two times by their difference, not by which is larger.
      gMessageTime = int32_t(static_cast<QInputEvent*>(AEvent)->timestamp());
      break;
    default: break;
    }
    return QObject::eventFilter(AObject, AEvent);
  }
};
TInputWatch* gInputWatch = nullptr;
} // namespace

int32_t GetMessageTime() { return gMessageTime.load(); }

// Can be called repeatedly; the setup is done once until Finalize. FTerminated is cleared before
// the early return, which lets Run loop again after an earlier Terminate.
void TApplication::Initialize() {
  FTerminated = false;
  if (FInitialized) return;
  // An application object made by the host is used as it is and stays the host's. Only one made
  // here sets FOwnsQtApp, and only that one is deleted by Finalize.
  if (!QCoreApplication::instance()) {
    // QApplication keeps a reference to argc and the pointer argv for its whole life, so they are
    // static and not locals of this call.
    static int argc = 1;
    static char arg0[] = "pinlace";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
    FOwnsQtApp = true;
  }
  VCLDetail::StartMessageLayer();
  VCLDetail::RegisterLayerClasses();
  if (!gInputWatch) {
    gInputWatch = new TInputWatch();
    qApp->installEventFilter(gInputWatch);
  }
  FInitialized = true;
  FTerminated = false;
}

// The order matters. The hint timers go first because their callbacks hold this object. The
// components are destroyed while the message layer still runs, then DrainMessages handles what
// they posted, and the widgets left to deleteLater are deleted explicitly, as no event loop will
// do it. Only then can the layer, the input filter and the Qt application go, since widgets must
// not outlive the application. A second call returns at once.
void TApplication::Finalize() {
  if (!FInitialized) return;
  CheckGUIThread("Finalize");
  CancelHint();
  FreeAndNil(FHintWindow);
  delete FHintTimer;
  delete FHideTimer;
  FHintTimer = FHideTimer = nullptr;
  DestroyComponents();
  FMainForm = nullptr;
  DrainMessages();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  VCLDetail::StopMessageLayer();
  if (gInputWatch) {
    qApp->removeEventFilter(gInputWatch);
    delete gInputWatch;
    gInputWatch = nullptr;
  }
  if (FOwnsQtApp) delete QCoreApplication::instance();
  FOwnsQtApp = false;
  FInitialized = false;
}

void TApplication::Pass() {
  ++FPassCount;
  VCLDetail::RunPass();
}

void TApplication::ProcessMessages() { Pass(); }

// Runs passes until two in a row are quiet and returns how many it ran. With nothing to do that is
// 2; if the first pass finds work and the next two find none, it is 3. AMaxPasses bounds a program
// whose handlers keep producing new work.
size_t TApplication::DrainMessages(size_t AMaxPasses) {
  size_t passes = 0;
  int32_t quiet = 0;
  // Two passes in a row with no work: what Qt had pending (paints asked for
  // by the last pass) has run too.
  while (passes < AMaxPasses && quiet < 2) {
    const uint64_t before = VCLDetail::LayerWorkCount();
    Pass();
    ++passes;
    if (VCLDetail::LayerWorkCount() == before && !VCLDetail::LayerWorkPending()) ++quiet;
    else quiet = 0;
  }
  return passes;
}

// One turn of the loop, shared by Run and ShowModal. A pass that did work, or left some pending,
// returns at once, so idle handlers run only when the queue is empty and the caller can test its
// end condition between turns.
void TApplication::HandleMessage() {
  ++FPassCount;
  if (VCLDetail::RunPass() > 0 || FTerminated || VCLDetail::LayerWorkPending()) return;
  bool done = true;
  DoIdle();
  // The copy lets a handler add or remove handlers while the list is walked. One removed during
  // the round may still be called once more from the copy.
  for (auto& h : std::vector<std::pair<int32_t, TIdleHandler>>(FIdleHandlers)) {
    bool d = true;
    h.second(d);
    done = done && d;
  }
  // Blocks until an event arrives, so an idle program uses no processor time. A single added
  // handler that sets its flag to false prevents the wait and is called again on the next idle
  // turn. Terminate has to wake this wait.
  if (done && !FTerminated) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// An exception of OnIdle is reported here, so it does not keep the handlers added with
// AddIdleHandler from getting their turn.
void TApplication::DoIdle() {
  bool done = true;
  if (OnIdle) {
    try {
      OnIdle(this, done);
    } catch (...) {
      HandleException(this);
    }
  }
}

// The id comes from a counter that only goes up, so removing a handler does not free its id for a
// later one. RemoveIdleHandler ignores an id it does not find.
int32_t TApplication::AddIdleHandler(TIdleHandler AHandler) {
  const int32_t id = FNextIdleID++;
  FIdleHandlers.emplace_back(id, std::move(AHandler));
  return id;
}

void TApplication::RemoveIdleHandler(int32_t AID) {
  std::erase_if(FIdleHandlers, [AID](const auto& h) { return h.first == AID; });
}

namespace {
// The reports waiting to be shown, by message: a failure that repeats (a
// component failing at every block) shows once until its box was answered.
std::mutex gReportedMutex;
std::set<String> gReportedPending;

// The runtime's exception display while the loop runs: the exception is
// shown on the main thread, in its turn, as a message handler's would be.
void ShowReportedException(std::exception_ptr AError) {
  String text;
  try {
    std::rethrow_exception(AError);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown exception";
  }
  {
    // The insertion is both test and mark: if the text is already in the set, a report of it is
    // waiting or on screen and this one is dropped. If a block fails 50 times with one text while
    // the box is open, one box shows. The lock ends before the call is queued, because the queued
    // code takes the same mutex.
    std::lock_guard guard(gReportedMutex);
    if (!gReportedPending.insert(text).second) return;
  }
  MainThreadExecute(nullptr, true, [AError, text] {
    // The destructor takes the text out of the set after the box was answered, even if showing it
    // threw. From then on the same failure can be shown again.
    struct TShown {
      String Text;
      ~TShown() {
        std::lock_guard guard(gReportedMutex);
        gReportedPending.erase(Text);
      }
    } shown{text};
    try {
      std::rethrow_exception(AError);
    } catch (...) {
      Application->HandleException(Application);
    }
  });
}
} // namespace

void TApplication::Run() {
  Initialize();
  FRunning = true;
  // Reports are routed to the box only while the loop runs that can show them. The local object
  // takes the display out again on every way out of Run, an exception included.
  SetExceptionDisplay(&ShowReportedException);
  struct TDisplayEnds {
    ~TDisplayEnds() { SetExceptionDisplay(nullptr); }
  } displayEnds;
  if (FMainForm) FMainForm->Show();
  while (!FTerminated) HandleMessage();
  FRunning = false;
}

// The flag is set before the wake-up, so a loop blocked in HandleMessage finds it when it returns.
// A modal loop sees it too and ends with mrCancel.
void TApplication::Terminate() {
  FTerminated = true;
  VCLDetail::WakeUp();
}

// Works only inside a catch block: the bare throw raises the current exception again, and with
// none in flight it would end the program. The handlers are tried from top to bottom, so EAbort
// has to stand before Exception to remain silent. A standard exception is wrapped, so OnException
// receives an Exception in that case too.
void TApplication::HandleException(TObject* ASender) {
  try {
    throw;
  } catch (EAbort&) {
    // Silent by design.
  } catch (Exception& e) {
    if (OnException) OnException(ASender, e);
    else ShowException(e);
  } catch (std::exception& e) {
    Exception wrapped(e.what());
    if (OnException) OnException(ASender, wrapped);
    else ShowException(wrapped);
  } catch (...) {
    Exception wrapped("Unknown exception");
    ShowException(wrapped);
  }
}

// An installed hook replaces the box entirely and gets the exception unchanged. Otherwise the
// message is closed with a full stop: "File not found" shows as "File not found.", while an empty
// text stays empty.
void TApplication::ShowException(Exception& AException) {
  if (FShowException) {
    FShowException(AException);
    return;
  }
  String msg = AException.Message();
  if (!msg.empty() && msg.back() != '.') msg += '.';
  try {
    VCLDetail::ShowExceptionBox(msg);
  } catch (Exception& e) {
    // No box could show (no display, or a test script without an answer).
    std::fprintf(stderr, "%s\n(%s)\n", msg.c_str(), e.Message().c_str());
  }
}

// Returns the hook that was set before, so a caller can put it back when done.
TApplication::TShowExceptionHook TApplication::SetShowExceptionHook(TShowExceptionHook AHook) {
  std::swap(FShowException, AHook);
  return AHook;
}

// ---------------------------------------------------------------------------
// TScreen

int32_t TScreen::Width() const {
  CheckGUIThread("Screen.Width");
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 0;
}

int32_t TScreen::Height() const {
  CheckGUIThread("Screen.Height");
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

TRect TScreen::WorkAreaRect() const {
  CheckGUIThread("Screen.WorkAreaRect");
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return {};
  const QRect r = s->availableGeometry();
  // QRect's right and bottom are the last pixels inside, while TRect's lie one past them. An area
  // 1920 wide from 0 has right() 1919 and gives Right 1920.
  return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

TCustomForm* TScreen::ActiveForm() const {
  for (TCustomForm* f : FForms)
    if (f->Active()) return f;
  return nullptr;
}

// Qt stacks override cursors, so the old one is popped before the new one is pushed and at most
// one entry comes from here. Returning early for an unchanged value and pushing nothing for
// crDefault keep pushes and pops in balance.
void TScreen::SetCursor(TCursor AValue) {
  CheckGUIThread("Screen.Cursor");
  if (FCursor == AValue) return;
  if (FCursor != crDefault) QGuiApplication::restoreOverrideCursor();
  FCursor = AValue;
  if (FCursor != crDefault) QGuiApplication::setOverrideCursor(QCursor(VCLDetail::CursorShapeOf(FCursor)));
}

std::vector<String> TScreen::Fonts() const {
  CheckGUIThread("Screen.Fonts");
  std::vector<String> out;
  for (const QString& f : QFontDatabase::families()) {
    if (!QFontDatabase::isSmoothlyScalable(f)) continue;
    String name = f.toStdString();
    // Face names are at most 31 characters on the platform.
    if (name.size() > 31) continue;
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner), FCanvas(TCanvas::Create()) {
  // The field is set directly, not through SetVisible: a new form is hidden, and no window is made
  // and no event fires until it is shown.
  FVisible = false;
  FColor = clBtnFace;
  FParentFont = false;
  SetWindowCanvas(FCanvas);
  Screen->FForms.push_back(this);
}

// Both lists hold plain pointers, so the form leaves them before it goes. The canvas is detached
// from the base class before it is freed, or the base destructor would still hold a dangling
// pointer.
TCustomForm::~TCustomForm() {
  std::erase(gPressWatched, this);
  std::erase(Screen->FForms, this);
  SetWindowCanvas(nullptr);
  FreeAndNil(FCanvas);
}

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  DoCreate();
}

// The main form is forgotten before OnDestroy runs, so a handler that asks the application for its
// main form does not get one that is being destroyed.
void TCustomForm::BeforeDestruction() {
  if (Application && Application->FMainForm == this) Application->FMainForm = nullptr;
  DoDestroy();
  TWinControl::BeforeDestruction();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& AAction) {
  if (OnClose) OnClose(this, AAction);
}

// Window flags are set only here, which is why a change of border or form style has to recreate
// the window. An embedded form gets none of them.
QWidget* TCustomForm::CreateWidget(QWidget* AParentWidget) {
  auto* w = new VCLDetail::TVCLWidget(this, AParentWidget);
  if (!AParentWidget) {
    Qt::WindowFlags flags = Qt::Window;
    switch (FBorderStyle) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    case bsDialog: flags = Qt::Dialog; break;
    default: break;
    }
    if (FFormStyle == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
    // This replaces the flags gathered above and adds nothing to them: a form with NoActivate is a
    // frameless tool window on top, whatever its BorderStyle and FormStyle say. The focus policy
    // and the attribute below are needed as well, so that neither a click nor showing it takes the
    // activation.
    if (FNoActivate)
      flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint;
    w->setWindowFlags(flags);
    w->setWindowTitle(QString::fromUtf8(FText.c_str()));
    w->setFocusPolicy(FNoActivate ? Qt::NoFocus : Qt::StrongFocus);
    if (FNoActivate) w->setAttribute(Qt::WA_ShowWithoutActivating);
  }
  if (FMenu) VCLDetail::ShowMenuBar(w, FMenu);
  return w;
}

// The form registers with the menu to be told when it is destroyed; Notification then clears
// FMenu. The registration with the old menu is withdrawn first. Realign follows because the menu
// bar takes its height from the client area.
void TCustomForm::SetMenu(TMainMenu* AValue) {
  if (FMenu == AValue) return;
  if (FMenu) FMenu->RemoveFreeNotification(this);
  FMenu = AValue;
  if (FMenu) FMenu->FreeNotification(this);
  if (Widget()) VCLDetail::ShowMenuBar(Widget(), FMenu);
  Realign();
}

// Moves the aligned controls below the menu bar. With a bar 24 high, a Top of 0 becomes 24;
// without this an alTop control would lie under the bar.
void TCustomForm::AdjustClientRect(TRect& ARect) const {
  if (Widget()) ARect.Top += VCLDetail::MenuBarHeight(Widget());
}

void TCustomForm::Notification(TComponent* AComponent, TOperation AOperation) {
  TWinControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FMenu) {
    FMenu = nullptr;
    if (Widget()) VCLDetail::ShowMenuBar(Widget(), nullptr);
    Realign();
  }
}

void TCustomForm::SetBorderStyle(TFormBorderStyle AValue) {
  if (FBorderStyle == AValue) return;
  FBorderStyle = AValue;
  if (HandleAllocated() && !FParent) RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle AValue) {
  if (FFormStyle == AValue) return;
  FFormStyle = AValue;
  if (HandleAllocated() && !FParent) RecreateWnd();
}

// Without a visible window the value is only stored; VisibilityApplied reads it to show the form
// maximised.
void TCustomForm::SetWindowState(TWindowState AValue) {
  FWindowState = AValue;
  if (!Widget() || !FVisible) return;
  CheckGUIThread("WindowState");
  switch (AValue) {
  case wsMaximized: Widget()->showMaximized(); break;
  case wsMinimized: Widget()->showMinimized(); break;
  default: Widget()->showNormal(); break;
  }
}

// The control is remembered even if it can't take the focus yet, for instance before the form is
// shown. VisibilityApplied gives it the focus later.
void TCustomForm::SetActiveControl(TWinControl* AControl) {
  FActiveControl = AControl;
  if (AControl && Widget() && Widget()->isVisible() && AControl->CanFocus()) AControl->SetFocus();
}

bool TCustomForm::Active() const {
  if (!Widget()) return false;
  CheckGUIThread("Active");
  return Widget()->isActiveWindow();
}

// Centres the form in the screen or over another form; the remaining positions leave the bounds
// alone. A form 800 by 600 on a screen of 1920 by 1080 goes to 560, 240. With no main form, or an
// owner that is not a form, the screen is used. A form larger than the area sticks out evenly:
// 1000 wide over one 800 wide at 100 gives a Left of 0.
void TCustomForm::ApplyPosition() {
  if (FParent) return;
  TRect area{0, 0, Screen->Width(), Screen->Height()};
  TCustomForm* over = nullptr;
  switch (FPosition) {
  case poMainFormCenter: over = Application->MainForm(); break;
  case poOwnerFormCenter: over = dynamic_cast<TCustomForm*>(Owner()); break;
  case poScreenCenter:
  case poDesktopCenter: break;
  default: return;
  }
  if (over && over != this) area = over->BoundsRect();
  SetBounds(area.Left + (area.Width() - FWidth) / 2, area.Top + (area.Height() - FHeight) / 2, FWidth, FHeight);
}

void TCustomForm::Show() {
  SetVisible(true);
  if (Widget()) {
    CheckGUIThread("Show");
    // (The offscreen platform has no stacking to change.)
    if (QGuiApplication::platformName() != "offscreen") Widget()->raise();
    if (!FNoActivate) Widget()->activateWindow();
  }
}

void TCustomForm::Hide() { SetVisible(false); }

// Brings the window in line with FVisible. On showing, the layout is done before OnShow, so the
// handler sees final sizes, and the focus is set after it, so the handler can still choose the
// ActiveControl.
void TCustomForm::VisibilityApplied() {
  CheckGUIThread("Visible");
  if (FVisible) {
    HandleNeeded();
    // The position is applied on the first showing only. A form that was moved, hidden and shown
    // again stays where it was put.
    if (!FShown) {
      FShown = true;
      ApplyPosition();
    }
    if (FParent) Widget()->setVisible(true);
    else if (FWindowState == wsMaximized) Widget()->showMaximized();
    else Widget()->show();
    Realign();
    DoShow();
    if (FActiveControl && FActiveControl->CanFocus() && !FNoActivate) FActiveControl->SetFocus();
    if (FNoActivate && !FParent && std::find(gPressWatched.begin(), gPressWatched.end(), this) == gPressWatched.end())
      gPressWatched.push_back(this);
  } else if (Widget()) {
    // Taken off the list before OnHide runs, so a hidden form gets no more reports of outside
    // presses.
    std::erase(gPressWatched, this);
    Widget()->hide();
    DoHide();
  }
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  // A modal form only notes the wish to close. The loop in ShowModal then asks CloseQuery and
  // DoClose itself; going on here would run both handlers twice.
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // Closing the main form ends the program for any action except caNone. It is hidden but not
  // released here, even with caFree.
  if (Application->MainForm() == this) {
    Application->Terminate();
    Hide();
    return;
  }
  switch (action) {
  case caHide: Hide(); break;
  case caMinimize: SetWindowState(wsMinimized); break;
  case caFree: Release(); break;
  default: break;
  }
}

void TCustomForm::Release() {
  // Freed when the message comes back, after the handler that asked returned.
  Hide();
  PostMessage(Handle(), CM_RELEASE, 0, 0);
}

// Returns only when the form has closed, running the message loop itself meanwhile. The form must
// be hidden and not already modal. A handler ends it by setting the modal result; Close and
// Terminate end it with mrCancel.
TModalResult TCustomForm::ShowModal() {
  CheckGUIThread("ShowModal");
  if (FModal || FVisible) throw EInvalidOperation("Cannot make a visible window modal");
  FModal = true;
  FModalResult = mrNone;
  ++Application->FModalLevel;
  TCloseAction action = caHide;
  // The window active before, with its focused control, is active again when
  // the form goes: without this, the focus went wherever the window system
  // put it (with no window manager, nowhere), and keys reached no control.
  struct TGiveBackFocus {
    // QPointer turns null if the widget is destroyed while the dialog runs, so the destructor
    // never touches a dead window. As the object is declared before the try block, it acts last,
    // after the form is hidden or when an exception leaves.
    QPointer<QWidget> Window = QApplication::activeWindow();
    QPointer<QWidget> Focus = QApplication::focusWidget();
    ~TGiveBackFocus() {
      if (!Window || !Window->isVisible()) return;
      Window->activateWindow();
      if (Focus && Focus->window() == Window && Focus->isVisible() && Focus->isEnabled())
        Focus->setFocus(Qt::ActiveWindowFocusReason);
    }
  } giveBack;
  try {
    HandleNeeded();
    if (!FParent) Widget()->setWindowModality(Qt::ApplicationModal);
    Show();
    for (;;) {
      Application->HandleMessage();
      if (Application->Terminated() && FModalResult == mrNone) FModalResult = mrCancel;
      if (FModalResult == mrNone) continue;
      // The result stands unless OnCloseQuery or OnClose refuse.
      action = caHide;
      // A refusal sets the action to caNone, the result goes back to mrNone and the loop carries
      // on. If a button set mrOk and OnCloseQuery says no, the dialog stays open and waits for a
      // new result.
      if (!CloseQuery()) action = caNone;
      else DoClose(action);
      if (action != caNone) break;
      FModalResult = mrNone;
    }
  } catch (...) {
    FModal = false;
    --Application->FModalLevel;
    throw;
  }
  FModal = false;
  --Application->FModalLevel;
  Hide();
  // The modality belongs to the window and would otherwise remain, so a later plain Show would
  // block the other windows.
  if (Widget() && !FParent) Widget()->setWindowModality(Qt::NonModal);
  const TModalResult result = FModalResult;
  // Release only posts a message, so the caller can still read the form's fields right after
  // ShowModal returns, until messages are next processed.
  if (action == caFree) Release();
  return result;
}

void TCustomForm::PaintWindow() { Paint(); }

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::Dispatch(TMessage& M) {
  switch (M.Msg) {
  case WM_CLOSE: WMClose(M); break;
  case CM_RELEASE: CMRelease(M); break;
  case CM_ACTIVATE: CMActivate(M); break;
  case CM_DEACTIVATE: CMDeactivate(M); break;
  default: TWinControl::Dispatch(M); break;
  }
}

void TCustomForm::WMClose(TMessage&) { Close(); }

// Second half of Release. The object is gone after Free, so nothing may follow that uses it.
void TCustomForm::CMRelease(TMessage&) { Free(); }

void TCustomForm::CMActivate(TMessage&) {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::CMDeactivate(TMessage&) {
  // Capture ends with the activation.
  if (TControl* cap = GetCaptureControl(); cap && (cap == this || ContainsControl(cap))) SetCaptureControl(nullptr);
  if (OnDeactivate) OnDeactivate(this);
}

// ---------------------------------------------------------------------------

TFrame::TFrame(TComponent* AOwner) : TWinControl(AOwner) {
  FParentColor = true;
  FControlStyle.Include(csAcceptsControls);
}

// ---------------------------------------------------------------------------
// Hint windows

namespace {
constexpr int32_t HintMargin = 2;   // between the frame and the text
constexpr int32_t HintTextGap = 2;  // lines of the text apart

// The lines of a hint text (LF or CR LF apart).
std::vector<String> HintLines(const String& AText) {
  std::vector<String> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = AText.find('\n', start);
    String line = AText.substr(start, end == String::npos ? String::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == String::npos) return lines;
    start = end + 1;
  }
}
} // namespace

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = clInfoBk;
  FVisible = false;
  SetTabStop(false);
}

QWidget* THintWindow::CreateWidget(QWidget* AParentWidget) {
  auto* w = new VCLDetail::TVCLWidget(this, AParentWidget);
  if (!AParentWidget) {
    // Shown without activation and never focused: the focused control keeps its keys.
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                      Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
  }
  return w;
}

TRect THintWindow::CalcHintRect(int32_t AMaxWidth, const String& AHint) {
  TBitmap* measure = TBitmap::Create();
  measure->SetSize(1, 1);
  measure->Canvas()->Font()->Assign(FFont);
  int32_t w = 0, h = 0;
  const int32_t lineHeight = measure->Canvas()->TextHeight("Wg");
  for (const String& line : HintLines(AHint)) {
    w = std::max(w, measure->Canvas()->TextWidth(line));
    h += lineHeight;
  }
  measure->Free();
  if (AMaxWidth > 0) w = std::min(w, AMaxWidth);
  return {0, 0, w + 2 * (HintMargin + 1) + HintTextGap, h + 2 * (HintMargin + 1)};
}

// ARect is in screen coordinates. FVisible is set directly and the widget shown by hand. The final
// Invalidate matters when the window is already up and only its text changes.
void THintWindow::ActivateHint(const TRect& ARect, const String& AHint) {
  VCLDetail::CheckGUIThread("ActivateHint");
  SetCaption(AHint);
  SetBoundsRect(ARect);
  HandleNeeded();
  FVisible = true;
  Widget()->setGeometry(ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
  Widget()->show();
  Widget()->raise();
  Invalidate();
}

void THintWindow::CreateWnd() {
  TCustomControl::CreateWnd();
  // A top-level hint window never takes the focus; its opacity is set as its window is made.
  if (!Parent()) {
    Widget()->setFocusPolicy(Qt::NoFocus);
    if (FAlphaBlend) SetLayeredWindowAttributes(Handle(), 0, FAlphaBlendValue, LWA_ALPHA);
  }
}

// Hides the window but keeps it, despite the name, so that the next ActivateHint can reuse it.
// Calling it when nothing shows does no harm.
void THintWindow::ReleaseHandle() {
  FVisible = false;
  if (Widget()) {
    VCLDetail::CheckGUIThread("ReleaseHandle");
    Widget()->hide();
  }
}

bool THintWindow::Active() const { return FVisible && Widget() && Widget()->isVisible(); }

void THintWindow::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(FColor);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(ClientRect());
  c->Brush()->SetColor(clWindowFrame);
  c->FrameRect(ClientRect());
  // Text is drawn with a clear brush, or its background would be filled with the frame colour set
  // just before.
  c->Brush()->SetStyle(bsClear);
  c->Font()->Assign(FFont);
  // The window text colour of a font left as it is reads as the hint text colour.
  if (FFont->Color() == clWindowText) c->Font()->SetColor(clInfoText);
  const int32_t lineHeight = c->TextHeight("Wg");
  int32_t y = HintMargin + 1;
  for (const String& line : HintLines(FText)) {
    c->TextOut(HintMargin + 1 + HintTextGap / 2, y, line);
    y += lineHeight;
  }
}

// TCustomHint shows through a hint window of its own.
TCustomHint::~TCustomHint() { FreeAndNil(FWindow); }

void TCustomHint::ShowHint(TControl* AControl) {
  if (!AControl) return;
  if (!FWindow) FWindow = THintWindow::Create();
  auto* w = static_cast<THintWindow*>(FWindow);
  // A title goes on a line of its own above the hint; the window splits the text at the line feed.
  const String text = FTitle.empty() ? AControl->Hint() : FTitle + "\n" + AControl->Hint();
  TRect r = w->CalcHintRect(Screen ? Screen->Width() / 2 : 400, text);
  TPoint p = Mouse->CursorPos();
  p.Y += 20; // below the pointer
  w->ActivateHint({p.X, p.Y, p.X + r.Width(), p.Y + r.Height()}, text);
}

void TCustomHint::HideHint() {
  if (FWindow) static_cast<THintWindow*>(FWindow)->ReleaseHandle();
}

bool TCustomHint::Showing() const { return FWindow && static_cast<THintWindow*>(FWindow)->Active(); }

// ---------------------------------------------------------------------------
// The application's hints

String GetShortHint(const String& AHint) {
  // The part before the first bar is the short hint and the part after it the long one:
  // "Open|Opens a file" gives "Open" and "Opens a file". Without a bar both are the whole text.
  // "|Opens a file" has an empty short hint, so HintSource looks on to the parent.
  const size_t bar = AHint.find('|');
  return bar == String::npos ? AHint : AHint.substr(0, bar);
}

String GetLongHint(const String& AHint) {
  const size_t bar = AHint.find('|');
  return bar == String::npos ? AHint : AHint.substr(bar + 1);
}

namespace {
// Whether AControl is (on) a hint window: the mouse over it keeps the hint.
bool InHintWindow(TControl* AControl) {
  for (TControl* c = AControl; c; c = c->Parent())
    if (dynamic_cast<THintWindow*>(c)) return true;
  return false;
}

// The control whose hint shows for AControl: itself, or with an empty Hint
// the nearest parent with one.
TControl* HintSource(TControl* AControl) {
  for (TControl* c = AControl; c; c = c->Parent())
    if (!GetShortHint(c->Hint()).empty()) return c;
  return nullptr;
}
} // namespace

void TApplication::SetShowHint(bool AValue) {
  FShowHint = AValue;
  if (!AValue) CancelHint();
}

void TApplication::HintMouseEnter(TControl* AControl) {
  // The mouse over the hint itself must not count as entering a new control, or the hint would
  // hide as soon as the pointer reached it.
  if (!FInitialized || InHintWindow(AControl)) return;
  // Entered again while its hint waits or shows: nothing changes.
  if (AControl == FHintControl && (FHintShown || (FHintTimer && FHintTimer->isActive()))) return;
  // Read before HideHintWindows clears the flag. When a hint was already up, the next control
  // shows its own after the short pause.
  const bool wasShown = FHintShown;
  HideHintWindows();
  FHintControl = AControl;
  if (!FShowHint) return;
  TControl* source = HintSource(AControl);
  // ShowHint is asked of the control that supplies the text, which may be a parent of the one
  // under the mouse.
  if (!source || !source->ShowHint()) return;
  if (!FHintTimer) {
    FHintTimer = new QTimer();
    FHintTimer->setSingleShot(true);
    QObject::connect(FHintTimer, &QTimer::timeout, [this] { HintTimerFired(); });
  }
  FHintTimer->start(std::max(0, wasShown ? FHintShortPause : FHintPause));
}

void TApplication::HintMouseLeave(TControl* AControl) {
  // If the mouse goes from one control to the next and the new one reports its entry first, the
  // late leave of the old one has to be ignored, or it would cancel the new hint.
  if (AControl != FHintControl) return;
  CancelHint();
  FHintControl = nullptr;
}

// The control and the source of its hint are held as plain pointers. This has to be called before
// either is destroyed, or the timer would later use a dangling pointer.
void TApplication::HintControlGone(TControl* AControl) {
  if (AControl == FHintControl || AControl == FHintShownFor) {
    CancelHint();
    FHintControl = nullptr;
  }
}

void TApplication::CancelHint() {
  if (FHintTimer) FHintTimer->stop();
  HideHintWindows();
}

// The custom hint is reached through FHintShownFor, so it is hidden before that pointer is
// cleared.
void TApplication::HideHintWindows() {
  if (FHideTimer) FHideTimer->stop();
  if (FHintWindow) FHintWindow->ReleaseHandle();
  if (FHintShownFor && FHintShownFor->CustomHint()) FHintShownFor->CustomHint()->HideHint();
  FHintShown = false;
  FHintShownFor = nullptr;
}

bool TApplication::HintShowing() const {
  return FHintShown && ((FHintWindow && FHintWindow->Active()) ||
                        (FHintShownFor && FHintShownFor->CustomHint() && FHintShownFor->CustomHint()->Showing()));
}

void TApplication::HintTimerFired() {
  // The pointer may have moved off during the pause, so its place is checked again before showing.
  if (FHintControl && FHintControl->MouseInClient()) ShowHintFor(FHintControl, Mouse->CursorPos());
}

void TApplication::ActivateHint(TPoint ACursorPos) {
  VCLDetail::CheckGUIThread("ActivateHint");
  // The control under the point: in the topmost shown form holding it, the innermost child there.
  TControl* over = nullptr;
  for (int32_t i = Screen->FormCount() - 1; i >= 0 && !over; --i) {
    TCustomForm* f = Screen->Forms(i);
    if (!f->Showing()) continue;
    const TPoint p = f->ScreenToClient(ACursorPos);
    if (p.X < 0 || p.Y < 0 || p.X >= f->ClientWidth() || p.Y >= f->ClientHeight()) continue;
    TControl* c = f;
    // Goes down one level at a time until no child lies under the point. A control without
    // children of its own, such as a graphic control, fails the cast and ends the search.
    while (auto* w = dynamic_cast<TWinControl*>(c)) {
      TControl* inner = w->ControlAtPos(w->ScreenToClient(ACursorPos), false, true);
      if (!inner) break;
      c = inner;
    }
    over = c;
  }
  ShowHintFor(over, ACursorPos);
}

// Stops a waiting timer first, so that the same hint does not come a second time. It then collects
// the proposal in info, lets the control and OnShowHint change or refuse it, and shows what is
// left.
void TApplication::ShowHintFor(TControl* AOver, TPoint ACursorPos) {
  if (FHintTimer) FHintTimer->stop();
  HideHintWindows();
  if (!FShowHint || !AOver) return;
  TControl* over = AOver;
  TControl* source = HintSource(over);
  if (!source || !source->ShowHint()) return;
  THintInfo info;
  info.HintControl = source;
  info.HintWindowClass = THintWindow::ClassInfo();
  info.HintPos = {ACursorPos.X, ACursorPos.Y + 20}; // below the pointer's arrow
  info.HintMaxWidth = Screen->Width();
  info.HintColor = FHintColor;
  info.CursorRect = source->ClientRect();
  info.CursorPos = source->ScreenToClient(ACursorPos);
  info.HideTimeout = FHintHidePause;
  info.HintStr = GetShortHint(source->Hint());
  // A result of 0 means the control agrees. OnShowHint is asked afterwards and has the last word,
  // as it can also turn a refusal round. An emptied text shows nothing.
  bool canShow = source->Perform(CM_HINTSHOW, 0, LPARAM(&info)) == 0;
  if (OnShowHint) OnShowHint(info.HintStr, canShow, info);
  if (!canShow || info.HintStr.empty()) return;
  if (TCustomHint* custom = source->CustomHint()) {
    custom->ShowHint(source);
  } else {
    TClass cls = info.HintWindowClass ? info.HintWindowClass : THintWindow::ClassInfo();
    // The window is kept from hint to hint and replaced only when another class is asked for. The
    // cast below is unchecked, so HintWindowClass has to name THintWindow or a descendant.
    if (FHintWindow && FHintWindow->ClassType() != cls) FreeAndNil(FHintWindow);
    if (!FHintWindow) FHintWindow = static_cast<THintWindow*>(cls->CreateInstance<TComponent*>(nullptr));
    FHintWindow->SetColor(info.HintColor);
    const TRect r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr);
    FHintWindow->ActivateHint({info.HintPos.X, info.HintPos.Y, info.HintPos.X + r.Width(), info.HintPos.Y + r.Height()},
                              info.HintStr);
  }
  FHintShown = true;
  FHintShownFor = source;
  // A timeout of 0 or less leaves the hint up until something cancels it, such as a key, a click
  // or the mouse leaving.
  if (info.HideTimeout > 0) {
    if (!FHideTimer) {
      FHideTimer = new QTimer();
      FHideTimer->setSingleShot(true);
      QObject::connect(FHideTimer, &QTimer::timeout, [this] { HideHintWindows(); });
    }
    FHideTimer->start(info.HideTimeout);
  }
}

} // namespace Korvane
