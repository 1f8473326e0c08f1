// The application object, the screen and forms.
//
// Application->Initialize makes the Qt application on the calling thread,
// which becomes the GUI thread, and installs the main-thread queue's wake-up,
// so that queue drains in the Qt event loop. Run shows the main form and
// runs the loop until Terminate or the main form closes; ProcessMessages runs
// one pass (Qt's pending events, then the posted messages, paint requests
// and main-thread jobs as they stand); DrainMessages repeats passes until one
// finds nothing, never waiting (the headless drain of tests and tools). An
// exception that escapes a message handler goes to HandleException:
// OnException when assigned, else ShowException, which calls the hook set by
// SetShowExceptionHook, else shows an error box through the dialog service
// (Vcl.Dialogs; standard error when no box can show).
//
// Forms are built in code. A form is a top-level window unless parented into
// a control. Width and Height equal ClientWidth and ClientHeight (the layer
// draws no frame of its own). ShowModal runs a nested loop until ModalResult
// is set (or the form closes, giving mrCancel); Close asks OnCloseQuery, then
// OnClose with the action (caHide by default; caFree frees the form after the
// handler returns, through a posted CM_RELEASE).
#pragma once

#include <functional>
#include <vector>

#include "Vcl.Controls.h"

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
  bool DoubleBuffered() const { return true; }
  bool Active() const;

  TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate, OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

protected:
  QWidget* CreateWidget(QWidget* AParentWidget) override;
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
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition FPosition = poDesigned;
  TFormStyle FFormStyle = fsNormal;
  TWindowState FWindowState = wsNormal;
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

  TIdleEvent OnIdle;
  TExceptionEvent OnException;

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

} // namespace Korvane
