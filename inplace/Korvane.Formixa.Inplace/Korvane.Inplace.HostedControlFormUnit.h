// The base of the user-interface components' previews: a rendering preview
// form holding one real control (the master control: its first child) that
// it keeps in step with the component.
//
// THostedControlForm (component, designer, parent, mode) carries
// TRZInplaceNonMovableAttribute (and so does each form derived from it): a
// press on it or inside it never drags the box. It follows the component's
// change notification (the component's own IChangeNotification, else its
// lock's); a notification raised off the main thread is handed to it, and
// one a worker raises while the form goes never reaches it. Shown
// (FormShow), and on every notification of the component or the designer, it
// runs UpdateView, the property copy: nothing while a copy or an edit runs
// (InUpdate) or without a master control; otherwise, in the order the
// component's class publishes them, every property but "Name", "Align" and
// those carrying HiddenDesignAttribute is read and written into the master
// control's property of the same name, or of the name its
// PropertyNameMapAttribute gives; a name the control does not publish is
// passed over. The copy runs inside the read section of the component's lock
// (nothing is copied when it is refused), so a value a wire delivers on its
// thread is copied whole. The first error ends the copy, which the next
// notification starts again.
//
// In dmDesign the master control's window procedure is replaced (until the
// form goes) by DesignWindowProc: the control never takes the focus (the form
// has no active control then), the cursor is the form's, the mouse messages
// (moves, presses and releases of the three buttons) go to the form at the
// same place in the form's client area, and so, through its delegates, to the
// hosted window as presses that start no move; the wheel goes to the form
// (and on to its parents), never to the control; double clicks are dropped;
// everything else (painting, sizes, texts, states) reaches the control. In
// dmDebug and dmExecute the control works as it stands.
//
// The derived forms call MarkModified (the designer's Modified, when one is
// set) for what the user does that changes the design, and never write the
// component while InUpdate: a value the copy puts into a control is no edit.
// They hand what the user does to the component inside a TEventScope
// (InControlEvent): a form let go meanwhile (the run stopped, or the
// component freed, by what the component sent) is released, and freed only
// once no such event runs, as its control's own code still runs then.
//
// Everything here runs on the GUI thread.
#pragma once

#include "Korvane.Inplace.BasicInplaceRenderingPreviewFormUnit.h"

namespace Korvane {

class THostedControlForm : public TBasicInplaceRenderingPreviewForm {
  KV_CLASS(THostedControlForm, TBasicInplaceRenderingPreviewForm)
public:
  THostedControlForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent, TDesignMode AMode);
  void AfterConstruction() override;
  void BeforeDestruction() override;
  void UpdateView() override;

  // The form's first child control; false (and nil) without one.
  bool GetMasterControl(TControl*& AControl) const;
  // The previewed component (nil once it went).
  TComponent* HostedControl() const { return FHostedControl; }
  // Whether a copy, or an edit a derived form forwards, is running.
  bool InUpdate() const { return FInUpdate > 0; }
  bool InControlEvent() const override { return FInEvent > 0; }

protected:
  virtual void FormShow(TObject* ASender);
  // Makes AControl (owned by the form) the form's control of that name, filling it.
  void PlaceMasterControl(TControl* AControl, const String& AName);
  void DesignWindowProc(TMessage& AMessage);
  void MarkModified();
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // Released while a control's event runs: freed once none does.
  void CMRelease(TMessage& AMessage) override;

  // Raises one of the form's counts for its lifetime.
  class TCountScope {
  public:
    explicit TCountScope(int32_t& ACount) : FCount(ACount) { ++FCount; }
    ~TCountScope() { --FCount; }
    TCountScope(const TCountScope&) = delete;
    TCountScope& operator=(const TCountScope&) = delete;

  private:
    int32_t& FCount;
  };
  // Raises InUpdate for its lifetime.
  struct TUpdateScope : TCountScope {
    explicit TUpdateScope(THostedControlForm* AForm) : TCountScope(AForm->FInUpdate) {}
  };
  // Raises InControlEvent for its lifetime.
  struct TEventScope : TCountScope {
    explicit TEventScope(THostedControlForm* AForm) : TCountScope(AForm->FInEvent) {}
  };

private:
  void Unsubscribe();
  TComponent* FHostedControl; // not owned
  TProc<> FUpdateLambda;
  Ref<IChangeNotification> FNotification;
  TWndMethod FOldWindowProc;
  TControl* FDesignControl = nullptr; // the control whose window procedure is replaced
  int32_t FInUpdate = 0;
  int32_t FInEvent = 0;
};

// The primary preview editor of the user-interface components: every mode,
// the form's own size.
class TJQBasicControlHostedPreviewComponentEditor : public TBasicHostedPreviewComponentEditor,
                                                    public IPrimaryHostedComponentEditor {
  KV_CLASS(TJQBasicControlHostedPreviewComponentEditor, TBasicHostedPreviewComponentEditor,
           IPrimaryHostedComponentEditor)
public:
  using TBasicHostedPreviewComponentEditor::TBasicHostedPreviewComponentEditor;
};

} // namespace Korvane
