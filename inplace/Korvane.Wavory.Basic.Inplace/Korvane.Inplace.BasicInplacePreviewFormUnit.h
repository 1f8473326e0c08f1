// The base of every live preview: the borderless preview form shown inside a
// component's box, and the hosted editor that makes it.
//
// TBasicInplacePreviewForm (component, designer, parent, mode): a managed form
// of 269 x 173, no border, clBtnFace, Tahoma -11, visible (invisible when made
// without a parent). It listens to the designer (when given) and, when its
// class carries AutoChangeFormNotifyAttribute and the component offers a lock
// (ILockItem), to the lock's change notification; of the designer's
// notifications only EndModify and ItemModified act: both run UpdateView, the
// one redraw operation previews override. A change the lock reports on the
// main thread redraws at once; one reported on another thread (a running
// stream's start that redesigns the component for its rate) is handed to the
// main thread, the newest only, and redraws there once the change is done;
// what is still queued when the form goes is dropped. A component freed
// before the form is forgotten (no unsubscribing from a lock that went with
// it).
//
// SetHostedWindow(window) rewires the mouse events of the form and of every
// control inside it: a press goes to DelegateMouseDownNoMove when the
// control's class or the class of a control holding it carries
// TRZInplaceNonMovableAttribute, else to DelegateMouseDown for panels, forms
// and labels, else to DelegateMouseDownNoCapture; enter and leave go straight
// to the window, move and release through their delegates. Each delegate
// maps the position from the sender's client area to the form's
// (RecalculatePos) and calls the window's operation of its kind. With nil
// all five events of every control are cleared. A colour change re-creates
// every track bar inside the form (they repaint their background).
//
// TBasicHostedPreviewComponentEditor: the attributes are read on the editor's
// class, its own (never the component's): the first TBasicModeAttribute
// decides the supported modes (GetAvailable); PreviewSizeAttribute gives
// GetDefaultSize (else 300 x 210 and false); FixedSizeAttribute makes the
// window not resizable; InplacePreviewFormAttribute names the form class
// (TBasicInplacePreviewForm when none). GetWindow(parent, mode): for a mode
// it does not support, nil; else the cached window, or, when none, a new
// form, sized by its IDefaultPreviewSize or by GetDefaultSize when that
// chose a size (otherwise the runtime's default: the form's own size), in a
// hosted window whose preview renderer paints the form's ICustomPreviewRendering
// into an ARGB bitmap drawn stretched into the target (no renderer for a form
// without it). ReleaseWindow detaches the form, hides it (a preview closed by
// its box's button leaves the canvas), stops its listening (it redraws no
// more) and drops the window; the next GetWindow makes a new form. The editor
// frees the form it made; a form whose control's event is running
// (InControlEvent: a run stopped, or the editor dropped, from a click on the
// control) is released instead, so it goes once that event is over. A form
// that goes first (with the surface it was shown on, open or released) is
// forgotten with its window: HostedForm answers nil, and the next GetWindow
// makes a new form. Its caption button (shown on a box for an editor
// that is not its only, primary one) carries a small trace picture, so that a
// box's previews can be seen and opened.
//
// Everything else here runs on the GUI thread.
#pragma once

#include <memory>

#include "KVForms.h"
#include "Korvane.Design.Base.h"
#include "Korvane.Inplace.h"

namespace Korvane {

// On a hosted preview editor class: its window cannot be resized.
class FixedSizeAttribute : public TCustomAttribute {
  KV_CLASS(FixedSizeAttribute, TCustomAttribute)
};

// On a preview form class: the form redraws on every change of its component.
class AutoChangeFormNotifyAttribute : public TCustomAttribute {
  KV_CLASS(AutoChangeFormNotifyAttribute, TCustomAttribute)
};

// A preview form that paints its picture itself into a GDI+ surface.
struct ICustomPreviewRendering : IInterface {
  KV_GUID(ICustomPreviewRendering, "{8B0A62F2-4B29-4BFA-8059-6A671EEF68A6}")
  virtual void CustomRender(const CXGraphics& AGraphics, TDesignMode AMode) = 0;
};

// A preview form that chooses its own first size.
struct IDefaultPreviewSize : IInterface {
  KV_GUID(IDefaultPreviewSize, "{E133462C-B455-4FD5-AABE-70932A347A84}")
  virtual TSize GetDefaultPreviewSize() = 0;
};

class TBasicInplacePreviewForm : public TManagedForm, public ISelectionChange {
  KV_CLASS(TBasicInplacePreviewForm, TManagedForm, ISelectionChange)
public:
  using KV_Constructors = TConstructors<TArgs<TComponent*, Ref<IDesigner>, TWinControl*, TDesignMode>>;
  TBasicInplacePreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent, TDesignMode AMode);
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // ISelectionChange
  void SelectionChanged() override {}
  void BeginModify() override {}
  void EndModify() override { UpdateView(); }
  void ItemModified() override { UpdateView(); }
  void ItemAdded(TPersistent*) override {}
  void ItemDeleted(TPersistent*) override {}
  void RefreshView() override {}
  void ResetObjectInspector() override {}
  void BindingAdded(TObject*) override {}
  void BindingRemoved(TObject*) override {}
  void DesignerClosing() override {}

  // Redraws from the component.
  virtual void UpdateView() {}
  // Whether an event of one of its controls is running (none here).
  virtual bool InControlEvent() const { return false; }
  // For a derived form's own change subscription: a procedure that runs
  // UpdateView at once on the main thread and, called on another thread,
  // queues it there (the newest only); it no longer reaches the form once the
  // form goes, whichever thread still calls it.
  TProc<> RelayedUpdate();
  // For good: neither the designer's notifications nor the component's
  // changes (the lock's, or a derived form's through RelayedUpdate) run
  // UpdateView any more. A released window's form waits so to be freed.
  void StopListening();
  virtual void SetHostedWindow(THostedWindow* AWindow);
  // Maps a position in ASender's client area to the form's.
  virtual void RecalculatePos(TObject* ASender, int32_t& X, int32_t& Y);

  TComponent* Component() const { return FComponent; }
  const Ref<IDesigner>& Designer() const { return FDesigner; }
  TDesignMode Mode() const { return FMode; }
  THostedWindow* HostedWindow() const { return FHostedWindow; }

  void DelegateMouseDown(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void DelegateMouseUp(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void DelegateMouseDownNoMove(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void DelegateMouseDownNoCapture(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void DelegateMouseMove(TObject* ASender, TShiftState AShift, int32_t X, int32_t Y);

protected:
  void CMColorChanged(TMessage& M) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void Rewire(TControl* AControl, bool ANonMovable);
  void Unsubscribe();
  struct TChangeRelay;

  Ref<IDesigner> FDesigner;
  THostedWindow* FHostedWindow = nullptr; // held by the editor while hosted
  TDesignMode FMode;
  TProc<> FOnChangeNotify;
  std::shared_ptr<TChangeRelay> FChangeRelay; // shared with the subscription, which may outlive the form
  TComponent* FComponent; // not owned
  bool FListening = false;
};

class TBasicHostedPreviewComponentEditor : public THostedComponentEditor, public IOptionalHostedComponentEditor {
  KV_CLASS(TBasicHostedPreviewComponentEditor, THostedComponentEditor, IOptionalHostedComponentEditor)
public:
  using THostedComponentEditor::THostedComponentEditor;
  ~TBasicHostedPreviewComponentEditor() override;

  Ref<IHostedWindow> GetWindow(TWinControl* AParent, TDesignMode AMode) override;
  void ReleaseWindow() override;

  virtual TBasicInplacePreviewForm* IntCreateForm(TWinControl* AParent, TDesignMode AMode);
  // The window's first size; false (and 300 x 210) when the editor chose none.
  virtual bool GetDefaultSize(TSize& ASize);
  bool GetAvailable(TDesignMode AMode) override;
  // The caption button's picture: a trace on a small screen, 16 x 16.
  CXBitmap GetButtonImage() override;
  virtual bool CanResize(TDesignMode AMode);
  virtual TDesignModes SupportedModes();

  TBasicInplacePreviewForm* HostedForm() const { return FHostedForm; }

private:
  void FreeHostedForm();
  TBasicInplacePreviewForm* FHostedForm = nullptr; // owned, nil once it has gone
  TGoneWatch* FFormWatch = nullptr;                // tells of the form going first
  Ref<IHostedWindow> FHostedWindow;
};

} // namespace Korvane
