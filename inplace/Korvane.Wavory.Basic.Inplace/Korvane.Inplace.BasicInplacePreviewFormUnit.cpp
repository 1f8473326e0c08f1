/*
 * Builds the live preview of a component, hosts it in a window and keeps it in step with the
 * component until either goes. GetWindow creates the form, watches for it being freed early, picks
 * its size and renderer, then gives the form its window, to which the form points its controls'
 * mouse events. Designer notifications call UpdateView directly, while the lock's changes pass
 * through a shared relay that moves those of other threads to the main thread. ReleaseWindow
 * undoes the hosting but keeps the form, which the next GetWindow or the destructor frees.
 */
#include "Korvane.Inplace.BasicInplacePreviewFormUnit.h"

#include <mutex>
#include <utility>

#include "Korvane.MainThread.h"
#include "Korvane.PropertyAttributes.h"
#include "Korvane.Types.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(FixedSizeAttribute)
KV_CLASS_IMPL(AutoChangeFormNotifyAttribute)
KV_CLASS_IMPL(TBasicInplacePreviewForm)
KV_CLASS_IMPL(TBasicHostedPreviewComponentEditor)

// ---------------------------------------------------------------------------
// TBasicInplacePreviewForm

// Between the lock's change subscription and the form: a change reported on a
// stream's thread redraws on the main thread. The lock may still be calling
// the subscription on its thread while the form goes, so the form is reached
// only under the mutex, and the form forgets itself there before it drops
// its queued redraws: none is queued after that.
struct TBasicInplacePreviewForm::TChangeRelay {
  // Guards Form between a reporting thread and Forget.
  std::mutex Mutex;
  TBasicInplacePreviewForm* Form; // nil once the form goes

  explicit TChangeRelay(TBasicInplacePreviewForm* AForm) : Form(AForm) {}

  void Changed() {
    // No lock here: Form is cleared on the main thread too, so it cannot vanish during the call.
    // UpdateView may also set off another change or StopListening, which would block on a mutex
    // this thread already held.
    if (IsMainThread()) {
      if (Form) Form->UpdateView();
      return;
    }
    // Held until the redraw is queued, not only while Form is read. Otherwise Forget could empty
    // the queue between the two steps and leave a job for a freed form behind.
    std::lock_guard guard(Mutex);
    // Queued after the change is done (a setter reports before its own
    // follow-up, a redesign, has run), the newest only.
    if (TBasicInplacePreviewForm* form = Form)
      MainThreadExecute(form, true, [form] { form->UpdateView(); }, true);
  }

  // Takes the pointer out under the lock, then drops the queued redraws. A second call finds nil
  // and does nothing, which matters because a released form stops listening again when it is
  // destroyed.
  void Forget() {
    TBasicInplacePreviewForm* form;
    {
      std::lock_guard guard(Mutex);
      form = Form;
      Form = nullptr;
    }
    if (form) RemoveMainThreadExecute(form);
  }
};

TBasicInplacePreviewForm::TBasicInplacePreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                   TWinControl* AParent, TDesignMode AMode)
    : TManagedForm(nullptr), FDesigner(std::move(ADesigner)), FMode(AMode), FComponent(AComponent) {
  // The form's own look, which derived previews inherit.
  SetBorderStyle(bsNone);
  SetClientSize(269, 173);
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  SetPosition(poDesigned);
  SetParent(AParent);
}

// Listening starts here and not in the constructor, because a notification calls the virtual
// UpdateView, which reaches a derived form only once that form's own constructor has run.
void TBasicInplacePreviewForm::AfterConstruction() {
  inherited::AfterConstruction();
  if (FDesigner) {
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
    FListening = true;
  }
  if (FComponent) {
    // Makes the component report its removal to Notification, so FComponent does not dangle.
    FreeNotification(FComponent);
    Ref<ILockItem> item;
    // FOnChangeNotify keeps what the lock returned, since Unsubscribe must hand the same procedure
    // back to it.
    if (HasClassAttribute<AutoChangeFormNotifyAttribute>(ClassType(), false) && Supports<ILockItem>(FComponent, item))
      if (Ref<IChangeNotifyLock> lock = item->GetLock()) FOnChangeNotify = lock->AddChangeNotification(RelayedUpdate());
  }
  SetVisible(Parent() != nullptr);
}

// The procedure holds the relay, not the form, so it may outlive the form. All procedures of one
// form share one relay, so a single Forget silences every one of them.
TProc<> TBasicInplacePreviewForm::RelayedUpdate() {
  if (!FChangeRelay) FChangeRelay = std::make_shared<TChangeRelay>(this);
  return [relay = FChangeRelay] { relay->Changed(); };
}

// Needs FComponent to find the lock again, so callers clear that field only afterwards. The
// procedure is dropped even when no lock is found, which makes a second call harmless.
void TBasicInplacePreviewForm::Unsubscribe() {
  if (!FOnChangeNotify) return;
  Ref<ILockItem> item;
  if (FComponent && Supports<ILockItem>(FComponent, item))
    if (Ref<IChangeNotifyLock> lock = item->GetLock()) lock->RemoveChangeNotification(FOnChangeNotify);
  FOnChangeNotify = nullptr;
}

// Each step checks its own mark, so the call can be repeated: ReleaseWindow makes it, and
// BeforeDestruction makes it again. Forget comes last, after the sources of new changes are
// detached.
void TBasicInplacePreviewForm::StopListening() {
  if (FListening && FDesigner)
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
  FListening = false;
  Unsubscribe();
  if (FChangeRelay) FChangeRelay->Forget();
}

void TBasicInplacePreviewForm::BeforeDestruction() {
  StopListening();
  if (FComponent) RemoveFreeNotification(FComponent);
  FComponent = nullptr;
  inherited::BeforeDestruction();
}

void TBasicInplacePreviewForm::Notification(TComponent* AComponent, TOperation AOperation) {
  // Removals of other components arrive here as well, hence the comparison.
  if (AOperation == opRemove && AComponent == FComponent && FComponent) {
    // The component goes first: its lock (and the subscription) goes with it.
    Unsubscribe();
    FComponent = nullptr;
  }
  inherited::Notification(AComponent, AOperation);
}

// Walks the control tree and replaces the five mouse handlers of each control, including any set
// earlier. ANonMovable passes downwards: a label inside a panel whose class carries the attribute
// gets DelegateMouseDownNoMove, though a label elsewhere gets DelegateMouseDown.
void TBasicInplacePreviewForm::Rewire(TControl* AControl, bool ANonMovable) {
  ANonMovable = ANonMovable || HasClassAttribute<TRZInplaceNonMovableAttribute>(AControl->ClassType(), false);
  if (THostedWindow* w = FHostedWindow) {
    if (ANonMovable)
      AControl->OnMouseDown = TMouseEvent(this, &TBasicInplacePreviewForm::DelegateMouseDownNoMove);
    else if (AControl->InheritsFrom(TPanel::ClassInfo()) || AControl->InheritsFrom(TCustomForm::ClassInfo()) ||
             AControl->InheritsFrom(TLabel::ClassInfo()))
      AControl->OnMouseDown = TMouseEvent(this, &TBasicInplacePreviewForm::DelegateMouseDown);
    else
      AControl->OnMouseDown = TMouseEvent(this, &TBasicInplacePreviewForm::DelegateMouseDownNoCapture);
    // These two carry no position to map, so they are bound to the window itself. They must be
    // cleared before the window goes, or they would call into a freed object.
    AControl->OnMouseEnter = TNotifyEvent(w, &THostedWindow::DoMouseEnter);
    AControl->OnMouseLeave = TNotifyEvent(w, &THostedWindow::DoMouseLeave);
    AControl->OnMouseMove = TMouseMoveEvent(this, &TBasicInplacePreviewForm::DelegateMouseMove);
    AControl->OnMouseUp = TMouseEvent(this, &TBasicInplacePreviewForm::DelegateMouseUp);
  } else {
    AControl->OnMouseDown = nullptr;
    AControl->OnMouseEnter = nullptr;
    AControl->OnMouseLeave = nullptr;
    AControl->OnMouseMove = nullptr;
    AControl->OnMouseUp = nullptr;
  }
  if (AControl->InheritsFrom(TWinControl::ClassInfo())) {
    auto* parent = static_cast<TWinControl*>(AControl);
    for (int32_t i = 0; i < parent->ControlCount(); ++i) Rewire(parent->Controls(i), ANonMovable);
  }
}

// The field is set first because Rewire chooses between binding and clearing by it. Controls added
// later are not wired until this is called again.
void TBasicInplacePreviewForm::SetHostedWindow(THostedWindow* AWindow) {
  FHostedWindow = AWindow;
  Rewire(this, false);
}

// Goes through screen coordinates, so the nesting depth does not matter. For a label at (10, 20)
// in the form, its point (3, 4) becomes (13, 24). The form's own positions stay as they are.
void TBasicInplacePreviewForm::RecalculatePos(TObject* ASender, int32_t& X, int32_t& Y) {
  if (ASender == this || !ASender || !ASender->InheritsFrom(TControl::ClassInfo())) return;
  const TPoint p = ScreenToClient(static_cast<TControl*>(ASender)->ClientToScreen(TPoint{X, Y}));
  X = p.X;
  Y = p.Y;
}

// X and Y are local copies that RecalculatePos changes in place. The window thus gets the form's
// coordinates together with the control that was really pressed.
void TBasicInplacePreviewForm::DelegateMouseDown(TObject* ASender, TMouseButton AButton, TShiftState AShift,
                                                 int32_t X, int32_t Y) {
  RecalculatePos(ASender, X, Y);
  if (FHostedWindow) FHostedWindow->DoMouseDown(ASender, AButton, AShift, X, Y);
}

void TBasicInplacePreviewForm::DelegateMouseUp(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X,
                                               int32_t Y) {
  RecalculatePos(ASender, X, Y);
  if (FHostedWindow) FHostedWindow->DoMouseUp(ASender, AButton, AShift, X, Y);
}

void TBasicInplacePreviewForm::DelegateMouseDownNoMove(TObject* ASender, TMouseButton AButton, TShiftState AShift,
                                                       int32_t X, int32_t Y) {
  RecalculatePos(ASender, X, Y);
  if (FHostedWindow) FHostedWindow->DoMouseDownNoMove(ASender, AButton, AShift, X, Y);
}

void TBasicInplacePreviewForm::DelegateMouseDownNoCapture(TObject* ASender, TMouseButton AButton, TShiftState AShift,
                                                          int32_t X, int32_t Y) {
  RecalculatePos(ASender, X, Y);
  if (FHostedWindow) FHostedWindow->DoMouseDownNoCapture(ASender, AButton, AShift, X, Y);
}

void TBasicInplacePreviewForm::DelegateMouseMove(TObject* ASender, TShiftState AShift, int32_t X, int32_t Y) {
  RecalculatePos(ASender, X, Y);
  if (FHostedWindow) FHostedWindow->DoMouseMove(ASender, AShift, X, Y);
}

namespace {
void RecreateTrackBars(TWinControl* AParent) {
  for (int32_t i = 0; i < AParent->ControlCount(); ++i) {
    TControl* c = AParent->Controls(i);
    if (c->InheritsFrom(TTrackBar::ClassInfo())) c->Perform(CM_RECREATEWND, 0, 0);
    if (c->InheritsFrom(TWinControl::ClassInfo())) RecreateTrackBars(static_cast<TWinControl*>(c));
  }
}
} // namespace

void TBasicInplacePreviewForm::CMColorChanged(TMessage& M) {
  // Comes first so that the track bars are re-created with the new colour already in force.
  inherited::CMColorChanged(M);
  RecreateTrackBars(this);
}

// ---------------------------------------------------------------------------
// TBasicHostedPreviewComponentEditor

TBasicHostedPreviewComponentEditor::~TBasicHostedPreviewComponentEditor() {
  // The order matters: the window is detached while the form still exists, and FreeHostedForm
  // still uses the watch, which therefore goes last.
  ReleaseWindow();
  FreeHostedForm();
  FreeAndNil(FFormWatch);
}

void TBasicHostedPreviewComponentEditor::FreeHostedForm() {
  // The field is emptied before the form is freed, so nothing reached from the freeing can find
  // the form through the editor.
  TBasicInplacePreviewForm* form = std::exchange(FHostedForm, nullptr);
  if (!form) return;
  FFormWatch->RemoveFreeNotification(form);
  // Its control's code runs on after the event that let it go.
  if (form->InControlEvent()) form->Release();
  else form->Free();
}

TDesignModes TBasicHostedPreviewComponentEditor::SupportedModes() {
  // Without a mode attribute all three modes are supported.
  const TCustomAttribute* kind = GetClassAttribute(ClassType(), TBasicModeAttribute::ClassInfo(), false);
  if (kind && kind->InheritsFrom(DesignTimeOnlyAttribute::ClassInfo())) return {dmDesign, dmDebug};
  if (kind && kind->InheritsFrom(DebugTimeOnlyAttribute::ClassInfo())) return {dmDebug};
  if (kind && kind->InheritsFrom(AnyRuntimeTimeOnlyAttribute::ClassInfo())) return {dmDebug, dmExecute};
  return {dmDesign, dmDebug, dmExecute};
}

bool TBasicHostedPreviewComponentEditor::GetAvailable(TDesignMode AMode) { return SupportedModes().Contains(AMode); }

CXBitmap TBasicHostedPreviewComponentEditor::GetButtonImage() {
  // A trace on a small screen: ' ' clear, '#' frame, '.' screen, 'o' trace.
  static const char* const rows[16] = {
      "                ", "                ", " ############## ", " #............# ",
      " #..oo........# ", " #.o..o.......# ", " #o....o......# ", " #......o....o# ",
      " #.......o..o.# ", " #........oo..# ", " #............# ", " #............# ",
      " ############## ", "                ", "                ", "                "};
  uint32_t pixels[16 * 16];
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const char c = rows[y][x];
      // Pixels are 0xAARRGGBB, row after row, and a character not listed is fully transparent. The
      // 'o' at row 4, column 4 fills pixel 4 * 16 + 4 = 68.
      pixels[y * 16 + x] = c == '#' ? 0xFF4A5560u : c == '.' ? 0xFF14241Cu : c == 'o' ? 0xFF3CE060u : 0u;
    }
  return TCXBitmap::FromARGB(16, 16, pixels);
}

bool TBasicHostedPreviewComponentEditor::CanResize(TDesignMode) {
  return !HasClassAttribute<FixedSizeAttribute>(ClassType(), false);
}

bool TBasicHostedPreviewComponentEditor::GetDefaultSize(TSize& ASize) {
  if (const auto* size = GetClassAttribute<PreviewSizeAttribute>(ClassType(), false)) {
    ASize = {size->Width(), size->Height()};
    return true;
  }
  // The size is filled in but the answer is false, so GetWindow ignores it and creates the window
  // without a size.
  ASize = {300, 210};
  return false;
}

TBasicInplacePreviewForm* TBasicHostedPreviewComponentEditor::IntCreateForm(TWinControl* AParent, TDesignMode AMode) {
  TClass cls = TBasicInplacePreviewForm::ClassInfo();
  // A named class that does not derive from the base form is passed over, which keeps the cast
  // below valid.
  if (const auto* a = GetClassAttribute<InplacePreviewFormAttribute>(ClassType(), false))
    if (a->FormClass() && a->FormClass()->InheritsFrom(TBasicInplacePreviewForm::ClassInfo())) cls = a->FormClass();
  Ref<IDesigner> designer;
  if (Ref<IBasicDesigner> basic = GetDesigner()) designer = basic.Query<IDesigner>();
  auto* form = static_cast<TBasicInplacePreviewForm*>(
      cls->CreateInstance<TComponent*, Ref<IDesigner>, TWinControl*, TDesignMode>(GetComponent(), designer, AParent,
                                                                                   AMode));
  if (!AParent) form->SetVisible(false);
  return form;
}

Ref<IHostedWindow> TBasicHostedPreviewComponentEditor::GetWindow(TWinControl* AParent, TDesignMode AMode) {
  // A cached window is answered only for a mode the editor supports.
  if (!GetAvailable(AMode)) return nullptr;
  // The cached window is returned whatever parent or mode is asked for now; a change of either
  // takes effect only after ReleaseWindow.
  if (FHostedWindow) return FHostedWindow;
  FreeHostedForm(); // the form of a released window
  FHostedForm = IntCreateForm(AParent, AMode);
  // The form is a child of the surface and goes with it.
  if (!FFormWatch) {
    FFormWatch = TGoneWatch::Create(nullptr);
    FFormWatch->OnGone = [this](TComponent* AComponent) {
      // The watch serves one form after another, so only the current one clears the fields.
      if (AComponent != FHostedForm) return;
      FHostedForm = nullptr;
      FHostedWindow = nullptr;
    };
  }
  FFormWatch->FreeNotification(FHostedForm);
  TSize size{};
  bool hasSize;
  // The form's own choice goes before the editor's.
  if (Ref<IDefaultPreviewSize> own; Supports<IDefaultPreviewSize>(FHostedForm, own)) {
    size = own->GetDefaultPreviewSize();
    hasSize = true;
  } else {
    hasSize = GetDefaultSize(size);
  }
  const bool canResize = CanResize(AMode);
  THostedPreviewRenderProc render;
  if (Ref<ICustomPreviewRendering> custom; Supports<ICustomPreviewRendering>(FHostedForm, custom)) {
    TBasicInplacePreviewForm* form = FHostedForm;
    render = [form, AMode](TPoint APosition, TSize ASize, const CXGraphics& ATarget, TAlphaColor) {
      if (form->Width() == 0 || form->Height() == 0) return;
      CXBitmap bitmap(TCXBitmap::Create(form->Width(), form->Height(), PixelFormat32bppARGB));
      {
        // The inner block ends the surface before the bitmap is drawn, so that painting into it is
        // finished by then.
        CXGraphics surface(TCXGraphics::Create(CXImage(bitmap)));
        Ref<ICustomPreviewRendering> r;
        if (Supports<ICustomPreviewRendering>(form, r)) r->CustomRender(surface, AMode);
      }
      ATarget->DrawImage(*bitmap, TCXRectF{float(APosition.X), float(APosition.Y), float(ASize.cx), float(ASize.cy)});
    };
  }
  THostedWindow* window = hasSize ? THostedWindow::Create(FHostedForm, canResize, size, render, nullptr)
                                  : THostedWindow::Create(FHostedForm, canResize, render, nullptr);
  FHostedWindow = Ref<IHostedWindow>(window);
  // The form keeps a plain pointer; the reference in FHostedWindow is what keeps the window alive.
  FHostedForm->SetHostedWindow(window);
  return FHostedWindow;
}

void TBasicHostedPreviewComponentEditor::ReleaseWindow() {
  if (FHostedForm) {
    // Clears the handlers while the window still exists, before its reference is dropped below.
    FHostedForm->SetHostedWindow(nullptr);
    // Kept until the next GetWindow or the editor goes: off the canvas
    // meanwhile, and deaf to the edits and the component's changes, which
    // would redraw it (run its preview) for nothing.
    FHostedForm->SetVisible(false);
    FHostedForm->StopListening();
  }
  FHostedWindow = nullptr;
}

} // namespace Korvane
