// The application object, the screen and forms.
//
// Application->Initialize makes the Qt application on the calling thread,
// which becomes the GUI thread, and installs the main-thread queue's wake-up,
// so that queue drains in the Qt event loop, also in the loop of a Qt modal
// dialog (a message or file box) a handler opens. Run shows the main form and
// runs the loop until Terminate or the main form closes; ProcessMessages runs
// one pass (Qt's pending events, then the posted messages, paint requests
// and main-thread jobs as they stand); DrainMessages repeats passes until one
// finds nothing, never waiting (the headless drain of tests and tools). An
// exception that escapes a message handler goes to HandleException:
// OnException when assigned, else ShowException, which calls the hook set by
// SetShowExceptionHook, else shows an error box through the dialog service
// (Vcl.Dialogs; standard error when no box can show). While Run's loop runs,
// an exception raised where no caller can take it (a thread's loop, a
// main-thread job: the runtime's ReportException, when no exception hook is
// set) goes the same way, on the main thread in its turn; a report whose
// message already waits to be shown (or shows) is not shown twice.
//
// Forms are built in code. A form is a top-level window unless parented into
// a control. Width and Height equal ClientWidth and ClientHeight (the layer
// draws no frame of its own). ShowModal runs a nested loop until ModalResult
// is set (or the form closes, giving mrCancel), then makes the window that
// was active before active again, its focused control with the focus; Close
// asks OnCloseQuery, then OnClose with the action (caHide by default; caFree frees the form after the
// handler returns, through a posted CM_RELEASE).
#pragma once

#include <functional>
#include <vector>

#include "Vcl.Controls.h"

class QTimer;

namespace Korvane {

using TModalResult = int32_t;
KV_TYPE_ALIAS(TModalResult)
enum : TModalResult {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrClose = 8,
  mrHelp = 9, mrTryAgain = 10, mrContinue = 11, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};

enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition : uint8_t { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                           poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TBorderIcon : uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon, 8>;
enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

using TCloseEvent = TMethodPointer<void(TObject*, TCloseAction&)>;
using TCloseQueryEvent = TMethodPointer<void(TObject*, bool&)>;
using TIdleEvent = TMethodPointer<void(TObject*, bool&)>;
using TExceptionEvent = TMethodPointer<void(TObject*, Exception&)>;

class TMainMenu;

class TCustomForm : public TWinControl {
  KV_CLASS(TCustomForm, TWinControl)
public:
  explicit TCustomForm(TComponent* AOwner = nullptr);
  // The same as the constructor: forms are built in code.
  static TCustomForm* CreateNew(TComponent* AOwner) { return Create(AOwner); }
  ~TCustomForm() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TCanvas* Canvas() const { return FCanvas; }
  void Show();
  void Hide();
  // Shows the form and waits (running messages) for a modal result.
  virtual TModalResult ShowModal();
  void Close();
  // Frees the form once the messages now queued are handled.
  void Release();
  bool CloseQuery();

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult AValue) { FModalResult = AValue; }
  bool Modal() const { return FModal; }
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool AValue) { FKeyPreview = AValue; }
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* AControl);
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle AValue);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons AValue) { FBorderIcons = AValue; }
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition AValue) { FPosition = AValue; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle AValue);
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState AValue);
  // A top-level form that shows without taking the activation or the focus
  // (drop-down lists, hint-like windows): it takes the mouse, while the keys
  // stay with the focused control of the form that opened it, which hands
  // on to it what it should see. Takes effect when the window is made.
  // While such a form shows, OnPressOutside reports each mouse press on
  // another window of the program (before that window handles it, which it
  // still does) and the program losing the activation (a press elsewhere on
  // the desktop); a drop-down closes on it.
  bool NoActivate() const { return FNoActivate; }
  void SetNoActivate(bool AValue) { FNoActivate = AValue; }
  bool DoubleBuffered() const { return true; }
  bool Active() const;
  // The menu shown as the form's menu bar across the top of the window
  // (Vcl.Menus.h); the aligned controls are laid out below it. Nil: none.
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* AValue);

  TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate, OnPaint, OnPressOutside;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

protected:
  QWidget* CreateWidget(QWidget* AParentWidget) override;
  void AdjustClientRect(TRect& ARect) const override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void PaintWindow() override;
  virtual void Paint();
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& AAction);
  void VisibilityApplied() override;
  void Dispatch(TMessage& M) override;
  virtual void WMClose(TMessage& M);
  virtual void CMRelease(TMessage& M);
  virtual void CMActivate(TMessage& M);
  virtual void CMDeactivate(TMessage& M);
  void ApplyPosition();

private:
  friend class TApplication;
  TCanvas* FCanvas;
  TModalResult FModalResult = mrNone;
  bool FModal = false;
  bool FKeyPreview = false;
  bool FShown = false;
  TWinControl* FActiveControl = nullptr;
  TMainMenu* FMenu = nullptr;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition FPosition = poDesigned;
  TFormStyle FFormStyle = fsNormal;
  TWindowState FWindowState = wsNormal;
  bool FNoActivate = false;
};

class TForm : public TCustomForm {
  KV_CLASS(TForm, TCustomForm)
public:
  using TCustomForm::TCustomForm;
};

// A control that groups controls, placed on forms like any other.
class TFrame : public TWinControl {
  KV_CLASS(TFrame, TWinControl)
public:
  explicit TFrame(TComponent* AOwner = nullptr);
};

// A hint window: a top-level frameless window that never takes activation
// or the focus (typing goes on into the focused control while it shows) and
// still takes the mouse. It paints its Caption on clInfoBk and may hold
// child controls. ActivateHint places it at a screen rectangle and shows it;
// ReleaseHandle hides it. With AlphaBlend its window is made translucent
// (AlphaBlendValue, 0 clear .. 255 opaque), set when the window is made.
class THintWindow : public TCustomControl {
  KV_CLASS(THintWindow, TCustomControl)
public:
  explicit THintWindow(TComponent* AOwner = nullptr);
  // Shows AHint in ARect (screen coordinates).
  virtual void ActivateHint(const TRect& ARect, const String& AHint);
  // The rectangle (at 0, 0) that holds AHint within AMaxWidth.
  virtual TRect CalcHintRect(int32_t AMaxWidth, const String& AHint);
  // Hides the window.
  void ReleaseHandle();
  // Whether the window shows now.
  bool Active() const;
  bool AlphaBlend() const { return FAlphaBlend; }
  void SetAlphaBlend(bool AValue) { FAlphaBlend = AValue; }
  uint8_t AlphaBlendValue() const { return FAlphaBlendValue; }
  void SetAlphaBlendValue(uint8_t AValue) { FAlphaBlendValue = AValue; }

protected:
  QWidget* CreateWidget(QWidget* AParentWidget) override;
  void CreateWnd() override;
  void Paint() override;

private:
  bool FAlphaBlend = false;
  uint8_t FAlphaBlendValue = 255;
};
using THintWindowClass = TClass;

// What the application's hint shows: CM_HINTSHOW (LParam: a THintInfo*; a
// non-zero Result cancels) and OnShowHint may change it.
struct THintInfo {
  TControl* HintControl = nullptr;
  THintWindowClass HintWindowClass = nullptr; // THintWindow or a descendant
  TPoint HintPos;                             // the window's top-left corner, screen coordinates
  int32_t HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  TRect CursorRect;                           // HintControl's client coordinates
  TPoint CursorPos;                           // HintControl's client coordinates
  int32_t ReshowTimeout = 0;
  int32_t HideTimeout = 0;                    // ms; 0: until the mouse leaves
  String HintStr;
  void* HintData = nullptr;
};
using TShowHintEvent = TMethodPointer<void(String&, bool&, THintInfo&)>;

// The part of a hint before "|" (the short hint), and the part after it
// (the long hint; the whole text when it has no "|").
String GetShortHint(const String& AHint);
String GetLongHint(const String& AHint);

// The form a control is on (nil when none): the nearest TCustomForm parent.
TCustomForm* GetParentForm(const TControl* AControl);

class TApplication : public TComponent {
  KV_CLASS(TApplication, TComponent)
public:
  explicit TApplication(TComponent* AOwner = nullptr);
  ~TApplication() override;

  // Makes the Qt application (once) on the calling thread: the GUI thread.
  void Initialize();
  bool Initialized() const { return FInitialized; }
  // Ends the Qt application (tests and tools that made it).
  void Finalize();

  TCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* AForm) { FMainForm = AForm; }
  // Makes a form owned by the application; the first one becomes the main form.
  template <class T> T* CreateForm() {
    T* form = T::Create(this);
    if (!FMainForm) FMainForm = form;
    return form;
  }
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // One pass; see the header's opening comment.
  void ProcessMessages();
  // Passes until one finds nothing (at most AMaxPasses); answers the passes run.
  size_t DrainMessages(size_t AMaxPasses = 10000);
  // Waits for and handles messages once, then runs the idle handlers when
  // nothing is left.
  void HandleMessage();
  // Passes run so far (each ProcessMessages, and each turn of Run's loop).
  uint64_t PassCount() const { return FPassCount; }

  // Idle: OnIdle, then every registered handler; Done false asks for another
  // idle call without waiting.
  void DoIdle();
  using TIdleHandler = std::function<void(bool& ADone)>;
  int32_t AddIdleHandler(TIdleHandler AHandler);
  void RemoveIdleHandler(int32_t AID);

  // The exception being handled goes to OnException, else ShowException.
  void HandleException(TObject* ASender);
  void ShowException(Exception& AException);
  using TShowExceptionHook = std::function<void(Exception& AException)>;
  // Installs the hook ShowException calls; answers the previous one.
  TShowExceptionHook SetShowExceptionHook(TShowExceptionHook AHook);

  String Title() const { return FTitle; }
  void SetTitle(const String& AValue) { FTitle = AValue; }
  int32_t ModalLevel() const { return FModalLevel; }

  // Hints. A control's hint shows when the mouse has rested on it for
  // HintPause ms (HintShortPause when another hint showed just now), if the
  // control (or, with an empty Hint, the nearest parent with one) has
  // ShowHint and the application too; it hides after HintHidePause ms, when
  // the mouse leaves the control, at a mouse button or key press, or at
  // CancelHint. Before it shows, the control gets CM_HINTSHOW and then
  // OnShowHint may change the text, place or timeout, or cancel it. A
  // control with a CustomHint shows through it instead of the application's
  // hint window.
  int32_t HintPause() const { return FHintPause; }
  void SetHintPause(int32_t AValue) { FHintPause = AValue; }
  int32_t HintShortPause() const { return FHintShortPause; }
  void SetHintShortPause(int32_t AValue) { FHintShortPause = AValue; }
  int32_t HintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int32_t AValue) { FHintHidePause = AValue; }
  TColor HintColor() const { return FHintColor; }
  void SetHintColor(TColor AValue) { FHintColor = AValue; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool AValue);
  void CancelHint();
  // Shows the hint of the control under the screen point now.
  void ActivateHint(TPoint ACursorPos);
  // The application's hint window (nil until a hint first showed) and
  // whether it shows now.
  THintWindow* HintWindow() const { return FHintWindow; }
  bool HintShowing() const;
  // The control whose hint the timer waits for or shows (nil: none).
  TControl* HintControl() const { return FHintControl; }
  // Layer use: the mouse entered or left AControl; a control goes.
  void HintMouseEnter(TControl* AControl);
  void HintMouseLeave(TControl* AControl);
  void HintControlGone(TControl* AControl);

  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  TShowHintEvent OnShowHint;

private:
  friend class TCustomForm;
  void Pass();
  bool FInitialized = false;
  bool FOwnsQtApp = false;
  bool FTerminated = false;
  bool FRunning = false;
  TCustomForm* FMainForm = nullptr;
  uint64_t FPassCount = 0;
  int32_t FModalLevel = 0;
  String FTitle;
  std::vector<std::pair<int32_t, TIdleHandler>> FIdleHandlers;
  int32_t FNextIdleID = 1;
  TShowExceptionHook FShowException;
  void HintTimerFired();
  void ShowHintFor(TControl* AOver, TPoint ACursorPos);
  void HideHintWindows();
  int32_t FHintPause = 500, FHintShortPause = 50, FHintHidePause = 2500;
  TColor FHintColor = clInfoBk;
  bool FShowHint = true;
  bool FHintShown = false; // a hint shows (the short pause applies to the next)
  TControl* FHintControl = nullptr;
  TControl* FHintShownFor = nullptr;
  THintWindow* FHintWindow = nullptr;
  QTimer* FHintTimer = nullptr;
  QTimer* FHideTimer = nullptr;
};
extern TApplication* Application;

class TScreen : public TComponent {
  KV_CLASS(TScreen, TComponent)
public:
  using TComponent::TComponent;
  int32_t Width() const;
  int32_t Height() const;
  int32_t PixelsPerInch() const { return 96; }
  TRect WorkAreaRect() const;
  // The forms that exist, in creation order.
  int32_t FormCount() const { return int32_t(FForms.size()); }
  TCustomForm* Forms(int32_t AIndex) const { return FForms.at(size_t(AIndex)); }
  TCustomForm* ActiveForm() const;
  // The cursor of an identifier (crArrow, crSizeNS, ... or one set with
  // SetCursors), 0 for an identifier without one; DrawIcon draws it.
  HCURSOR Cursors(TCursor AIndex) const;
  void SetCursors(TCursor AIndex, HCURSOR AHandle);
  // The cursor shown over every window while not crDefault.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor AValue);
  // Scalable font families, sorted.
  std::vector<String> Fonts() const;
  // The input method editors installed: none here (Qt's input methods work
  // without being chosen by name).
  TStrings* Imes() const { return FImes; }
  String DefaultIme() const { return ""; }
  ~TScreen() override;

private:
  friend class TCustomForm;
  TStringList* FImes = TStringList::Create();
  std::vector<TCustomForm*> FForms;
  TCursor FCursor = crDefault;
};
extern TScreen* Screen;

// ---------------------------------------------------------------------------
// Scrolling windows and the scroll box.
//
// TScrollingWinControl scrolls its children: a position of its scroll bars
// moves every child by the change (a child's Left and Top are where it is
// shown, so scrolled-out children have negative ones). With AutoScroll each
// Range is the children's extent (right and bottom edges plus the position).
// A bar shows while it is Visible and its Range exceeds the client extent;
// the client area leaves the shown bars out. The user's actions on a bar
// (Qt scroll bars) arrive as WM_HSCROLL / WM_VSCROLL through WindowProc,
// with the platform's codes (line, page, thumb track, thumb position, top,
// bottom) and SB_ENDSCROLL after each action; the default handling moves by
// Increment for a line, the client extent for a page, and follows the thumb
// while dragging only with Tracking (else at its release). Positions are
// kept within 0 .. Range - client extent. A descendant getting the focus is
// passed to AutoScrollInView, which scrolls it into view (ScrollInView);
// descendants may override it.

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };

class TScrollingWinControl;

class TControlScrollBar : public TPersistent {
  KV_CLASS(TControlScrollBar, TPersistent)
public:
  TControlScrollBar(TScrollingWinControl* AControl, TScrollBarKind AKind) : FControl(AControl), FKind(AKind) {}
  TScrollBarKind Kind() const { return FKind; }
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t AValue);
  int32_t Range() const { return FRange; }
  void SetRange(int32_t AValue);
  int32_t Increment() const { return FIncrement; }
  void SetIncrement(int32_t AValue) { FIncrement = AValue < 1 ? 1 : AValue; }
  bool Tracking() const { return FTracking; }
  void SetTracking(bool AValue) { FTracking = AValue; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue);
  // Whether the bar shows now.
  bool IsScrollBarVisible() const { return FShown; }
  // The largest position (0 when the range fits).
  int32_t MaxPosition() const;
  // The thumb's position while the user drags it (layer use).
  int32_t TrackPosition() const { return FTrackPos; }
  void Assign(TPersistent* ASource) override;
  // Range is stored only while the children do not decide it (AutoScroll off).
  bool IsRangeStored() const;

private:
  friend class TScrollingWinControl;
  TScrollingWinControl* FControl;
  TScrollBarKind FKind;
  int32_t FPosition = 0, FRange = 0, FIncrement = 8, FTrackPos = 0;
  int32_t FGivenRange = -1; // the Range last set (-1: none)
  bool FTracking = false, FVisible = true, FShown = false;
};

class TScrollingWinControl : public TWinControl {
  KV_CLASS(TScrollingWinControl, TWinControl)
public:
  explicit TScrollingWinControl(TComponent* AOwner = nullptr);
  ~TScrollingWinControl() override;
  TControlScrollBar* HorzScrollBar() const { return FHorz; }
  TControlScrollBar* VertScrollBar() const { return FVert; }
  void SetHorzScrollBar(TControlScrollBar* AValue) { FHorz->Assign(AValue); }
  void SetVertScrollBar(TControlScrollBar* AValue) { FVert->Assign(AValue); }
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool AValue);
  TRect ClientRect() const override;
  // Moves every child by (ADeltaX, ADeltaY).
  void ScrollBy(int32_t ADeltaX, int32_t ADeltaY);
  // Scrolls so that AControl (a descendant) shows whole, as far as it fits.
  void ScrollInView(TControl* AControl);
  // Called when a descendant gets the focus: scrolls it into view.
  virtual void AutoScrollInView(TControl* AControl);
  // Layer use: ranges and bars again after a change.
  void UpdateScrollBars();

protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  void AlignControls(TControl* AControl, TRect& ARect) override;
  void BoundsChanged(const TRect& AOld) override;
  void ChildBoundsChanged(TControl* AChild) override;
  void WMHScroll(TMessage& M) override;
  void WMVScroll(TMessage& M) override;

private:
  friend class TControlScrollBar;
  void Scroll(TControlScrollBar* ABar, TMessage& M);
  void BarAction(TControlScrollBar* ABar, int AAction);
  void BarReleased(TControlScrollBar* ABar);
  TControlScrollBar* FHorz;
  TControlScrollBar* FVert;
  QWidget* FHorzWidget = nullptr;
  QWidget* FVertWidget = nullptr;
  bool FAutoScroll = true;
  int32_t FUpdating = 0;
};

class TScrollBox : public TScrollingWinControl {
  KV_CLASS(TScrollBox, TScrollingWinControl)
public:
  explicit TScrollBox(TComponent* AOwner = nullptr);
};

} // namespace Korvane
