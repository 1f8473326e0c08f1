#include "Korvane.Inplace.HostedControlFormUnit.h"

#include "Korvane.Attributes.h"
#include "Korvane.MainThread.h"
#include "Korvane.PropertyAttributes.h"
#include "System.Published.h"
#include "System.SysUtils.h"
#include "Winapi.Messages.h"
// Qt last: its macros (slots) clash with names of the runtime headers.
#include <QApplication>
#include <QWidget>

namespace Korvane {

KV_CLASS_IMPL(THostedControlForm)
KV_PUBLISHED(THostedControlForm) { Published.Attr<TRZInplaceNonMovableAttribute>(); }
KV_CLASS_IMPL(TJQBasicControlHostedPreviewComponentEditor)

THostedControlForm::THostedControlForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                                       TDesignMode AMode)
    : TBasicInplaceRenderingPreviewForm(AComponent, std::move(ADesigner), AParent, AMode), FHostedControl(AComponent) {
  OnShow = TNotifyEvent(this, &THostedControlForm::FormShow);
  if (!FHostedControl) return;
  // The component's own notification, else its lock's.
  if (!Supports<IChangeNotification>(FHostedControl, FNotification)) {
    Ref<ILockItem> item;
    if (Supports<ILockItem>(FHostedControl, item))
      if (Ref<IChangeNotifyLock> lock = item->GetLock()) FNotification = lock.Query<IChangeNotification>();
  }
  // A change made on a worker reaches the control on the main thread, and
  // none reaches a form that went.
  if (FNotification) FUpdateLambda = FNotification->AddChangeNotification(RelayedUpdate());
}

void THostedControlForm::AfterConstruction() {
  inherited::AfterConstruction();
  TControl* master;
  if (Mode() == dmDesign && GetMasterControl(master)) {
    FOldWindowProc = master->WindowProc();
    master->SetWindowProc(TWndMethod(this, &THostedControlForm::DesignWindowProc));
    FDesignControl = master;
  }
}

void THostedControlForm::Unsubscribe() {
  if (FNotification && FUpdateLambda) FNotification->RemoveChangeNotification(FUpdateLambda);
  FUpdateLambda = nullptr;
  FNotification = nullptr;
  RemoveMainThreadExecute(this);
}

void THostedControlForm::BeforeDestruction() {
  TControl* master;
  if (FDesignControl && GetMasterControl(master) && master == FDesignControl)
    FDesignControl->SetWindowProc(FOldWindowProc);
  FDesignControl = nullptr;
  Unsubscribe();
  inherited::BeforeDestruction();
}

void THostedControlForm::Notification(TComponent* AComponent, TOperation AOperation) {
  if (AOperation == opRemove && AComponent && AComponent == FHostedControl) {
    Unsubscribe();
    FHostedControl = nullptr;
  }
  inherited::Notification(AComponent, AOperation);
}

bool THostedControlForm::GetMasterControl(TControl*& AControl) const {
  AControl = ControlCount() > 0 ? Controls(0) : nullptr;
  return AControl != nullptr;
}

void THostedControlForm::PlaceMasterControl(TControl* AControl, const String& AName) {
  AControl->SetName(AName);
  AControl->SetParent(this);
  AControl->SetAlign(alClient);
}

void THostedControlForm::FormShow(TObject*) { UpdateView(); }

void THostedControlForm::UpdateView() {
  TControl* master;
  if (FInUpdate > 0 || !GetMasterControl(master) || !FHostedControl) return;
  TUpdateScope update(this);
  // The component's state is read whole: a value a wire delivers on its
  // thread (a memo's lines) waits until the copy is done.
  Ref<ILockSection> section;
  if (Ref<ILockItem> item; Supports<ILockItem>(FHostedControl, item))
    if (Ref<IChangeNotifyLock> lock = item->GetLock(); lock && !(section = lock->ReadLock())) return;
  try {
    for (const TPublishedProperty* p : GetPublishedProperties(FHostedControl->ClassType())) {
      if (SameText(p->Name(), "Name") || SameText(p->Name(), "Align") || p->HasAttribute<HiddenDesignAttribute>())
        continue;
      const auto* map = p->GetAttribute<PropertyNameMapAttribute>();
      const TPublishedProperty* target = FindPublishedProperty(master->ClassType(), map ? map->Name() : p->Name());
      if (target) target->SetValue(master, p->GetValue(FHostedControl));
    }
  } catch (const std::exception&) {
    // The copy ends here; the next notification copies again.
  }
}

void THostedControlForm::CMRelease(TMessage& AMessage) {
  if (FInEvent > 0) Release();
  else inherited::CMRelease(AMessage);
}

void THostedControlForm::MarkModified() {
  if (Designer()) Designer()->Modified();
}

void THostedControlForm::DesignWindowProc(TMessage& AMessage) {
  TControl* control = FDesignControl;
  switch (AMessage.Msg) {
  case WM_SETFOCUS:
    // The control never holds the focus while the diagram is edited.
    SetActiveControl(nullptr);
    if (auto* windowed = dynamic_cast<TWinControl*>(control))
      if (QWidget* w = windowed->Widget(); w && QApplication::focusWidget() &&
                                           (QApplication::focusWidget() == w || w->isAncestorOf(QApplication::focusWidget())))
        QApplication::focusWidget()->clearFocus();
    return;
  case WM_SETCURSOR: Dispatch(AMessage); return;
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP: {
    const TPoint at =
        ScreenToClient(control->ClientToScreen(TPoint{GET_X_LPARAM(AMessage.LParam), GET_Y_LPARAM(AMessage.LParam)}));
    AMessage.LParam = PointToLParam(at.X, at.Y);
    Dispatch(AMessage);
    return;
  }
  case WM_MOUSEWHEEL:
  case WM_MOUSEHWHEEL:
    // The wheel is the diagram's too (its place is on the screen already): a
    // combo box or slider would take a new value from it.
    Dispatch(AMessage);
    return;
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDBLCLK: return;
  default:
    if (FOldWindowProc) FOldWindowProc(AMessage);
  }
}

} // namespace Korvane
