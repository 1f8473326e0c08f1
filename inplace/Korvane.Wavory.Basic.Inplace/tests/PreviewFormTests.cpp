// The preview base: what the attributes on an editor class make of its window
// (one table), the rewiring of a preview form's mouse, which designer
// notifications redraw, the component's change notification, custom rendering
// and the rendering form's paint marks.
#include <gtest/gtest.h>

#include <thread>

#include "Korvane.Inplace.BasicInplacePreviewFormUnit.h"
#include "Korvane.Inplace.BasicInplaceRenderingPreviewFormUnit.h"
#include "Korvane.MainThread.h"
#include "Korvane.PropertyAttributes.h"
#include "Korvane.Types.h"
#include "VCLTestSupport.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.StdCtrls.h"

namespace Korvane::Testing {
namespace {

using VCLTest::PumpUntil;

// Counts its redraws (and every counting form's, in GRedraws).
int GRedraws = 0;
// The base of the forms whose redraws are checked. UpdateView only counts and does not call the
// base, so a count stands for exactly one redraw request.
class TCountingForm : public TBasicInplacePreviewForm {
  KV_CLASS(TCountingForm, TBasicInplacePreviewForm)
public:
  using TBasicInplacePreviewForm::TBasicInplacePreviewForm;
  void UpdateView() override {
    ++Updates;
    // The global count outlives the form. Tests read it once the form may be gone, when Updates
    // can no longer be read, and they set it to 0 first because earlier tests have raised it.
    ++GRedraws;
  }
  int Updates = 0;
};
KV_CLASS_IMPL(TCountingForm)

class TAutoNotifyForm : public TCountingForm {
  // Differs from its parent only by the attribute, so a test that runs both classes shows that the
  // attribute alone brings the redraw on a component change.
  KV_CLASS(TAutoNotifyForm, TCountingForm)
public:
  using TCountingForm::TCountingForm;
};
KV_CLASS_IMPL(TAutoNotifyForm)
KV_PUBLISHED(TAutoNotifyForm) { Published.Attr<AutoChangeFormNotifyAttribute>(); }

// Chooses its own first size.
class TOwnSizeForm : public TBasicInplacePreviewForm, public IDefaultPreviewSize {
  KV_CLASS(TOwnSizeForm, TBasicInplacePreviewForm, IDefaultPreviewSize)
public:
  using TBasicInplacePreviewForm::TBasicInplacePreviewForm;
  // Unlike the PreviewSize of TEdOwnSize (50 x 40) on purpose, so the window's design size shows
  // which of the two was taken.
  TSize GetDefaultPreviewSize() override { return {200, 100}; }
};
KV_CLASS_IMPL(TOwnSizeForm)

// Paints itself: the left half red, the right half blue.
class TCustomRenderForm : public TBasicInplacePreviewForm, public ICustomPreviewRendering {
  KV_CLASS(TCustomRenderForm, TBasicInplacePreviewForm, ICustomPreviewRendering)
public:
  using TBasicInplacePreviewForm::TBasicInplacePreviewForm;
  // Draws by the form's own width and height and knows nothing of the target; the stretching is up
  // to the caller. It also records the mode it was given and the number of calls.
  void CustomRender(const CXGraphics& AGraphics, TDesignMode AMode) override {
    RenderedMode = AMode;
    ++Renders;
    Ref<TCXSolidBrush> red(TCXSolidBrush::Create(0xFFFF0000));
    Ref<TCXSolidBrush> blue(TCXSolidBrush::Create(0xFF0000FF));
    // The rectangles are x, y, width, height, not two corners. On a 40 x 20 form red is {0, 0, 20,
    // 20} and blue is {20, 0, 20, 20}, so they meet at x = 20 without overlapping.
    AGraphics->FillRectangle(*red, TCXRectF{0, 0, float(Width()) / 2, float(Height())});
    AGraphics->FillRectangle(*blue, TCXRectF{float(Width()) / 2, 0, float(Width()) / 2, float(Height())});
  }
  // Starts as dmDesign, so a test has to render in another mode to prove that the mode was passed
  // on.
  TDesignMode RenderedMode = dmDesign;
  int Renders = 0;
};
KV_CLASS_IMPL(TCustomRenderForm)

#define TEST_EDITOR(Name, Parent)                                                                                    \
  class Name : public Parent {                                                                                       \
    KV_CLASS(Name, Parent)                                                                                           \
  public:                                                                                                            \
    using Parent::Parent;                                                                                            \
  };                                                                                                                 \
  KV_CLASS_IMPL(Name)

TEST_EDITOR(TEdPlain, TBasicHostedPreviewComponentEditor)
TEST_EDITOR(TEdDebugOnly, TBasicHostedPreviewComponentEditor)
KV_PUBLISHED(TEdDebugOnly) { Published.Attr<DebugTimeOnlyAttribute>(); }
// Despite the attribute's name, the table expects the debug mode to be available as well; only
// dmExecute is refused.
TEST_EDITOR(TEdDesignOnly, TBasicHostedPreviewComponentEditor)
KV_PUBLISHED(TEdDesignOnly) { Published.Attr<DesignTimeOnlyAttribute>(); }
// The order of the two attributes matters. The first gives debug and execute; were the second one
// used, dmExecute would be refused.
TEST_EDITOR(TEdAnyRuntime, TBasicHostedPreviewComponentEditor)
KV_PUBLISHED(TEdAnyRuntime) { Published.Attr<AnyRuntimeTimeOnlyAttribute>().Attr<DebugTimeOnlyAttribute>(); }
// Carries the mode attribute itself, of none of the kinds used above. It restricts nothing: all
// three modes stay available.
TEST_EDITOR(TEdOtherMode, TBasicHostedPreviewComponentEditor)
KV_PUBLISHED(TEdOtherMode) { Published.Attr<TBasicModeAttribute>(); }
TEST_EDITOR(TEdFixedSized, TBasicHostedPreviewComponentEditor)
KV_PUBLISHED(TEdFixedSized) {
  // Three independent attributes on one class: resizing is refused in every mode, the size is 120
  // x 80, and the form class replaces the default TBasicInplacePreviewForm.
  Published.Attr<FixedSizeAttribute>().Attr<PreviewSizeAttribute>(120, 80).Attr<InplacePreviewFormAttribute>(
      TCountingForm::ClassInfo());
}
TEST_EDITOR(TEdOwnSize, TBasicHostedPreviewComponentEditor)
KV_PUBLISHED(TEdOwnSize) {
  Published.Attr<PreviewSizeAttribute>(50, 40).Attr<InplacePreviewFormAttribute>(TOwnSizeForm::ClassInfo());
}
TEST_EDITOR(TEdCustomRender, TBasicHostedPreviewComponentEditor)
KV_PUBLISHED(TEdCustomRender) {
  // The form becomes 40 x 20, exactly half the 80 x 40 area that the rendering test paints it
  // into.
  Published.Attr<PreviewSizeAttribute>(40, 20).Attr<InplacePreviewFormAttribute>(TCustomRenderForm::ClassInfo());
}
TEST_EDITOR(TEdAutoNotify, TBasicHostedPreviewComponentEditor)
KV_PUBLISHED(TEdAutoNotify) { Published.Attr<InplacePreviewFormAttribute>(TAutoNotifyForm::ClassInfo()); }

// A component carrying the editor marks: they are read on the editor only.
class TMarkedComponent : public TLockComponent {
  // Derives from TLockComponent because the notification tests report changes through
  // GetLock()->ChangeNotify().
  KV_CLASS(TMarkedComponent, TLockComponent)
public:
  using TLockComponent::TLockComponent;
};
KV_CLASS_IMPL(TMarkedComponent)
KV_PUBLISHED(TMarkedComponent) {
  // Were these read, the preview would be limited to debugging, fixed and 10 x 10. No row of the
  // table expects that combination, so marks taken from the component by mistake make the table
  // fail.
  Published.Attr<DebugTimeOnlyAttribute>().Attr<FixedSizeAttribute>().Attr<PreviewSizeAttribute>(10, 10);
}

// Makes an editor whose class is known at compile time and hands it back as the base type, which
// is all the tests use. The returned reference owns the editor; without a designer argument it
// gets none.
template <class Editor> Ref<TBasicHostedPreviewComponentEditor> MakeEditor(TComponent* AComponent,
                                                                           Ref<IBasicDesigner> ADesigner = nullptr) {
  return Ref<TBasicHostedPreviewComponentEditor>(Editor::Create(AComponent, std::move(ADesigner)));
}

// One row for each editor class: what the editor must answer, and what the form and window it
// makes must look like.
struct TWindowCase {
  const char* Name;
  TClass Editor;
  bool InDesign, InDebug, InExecute;
  TSize DesignSize;       // of the window made in the first available mode
  bool Resizable;
  // The size is filled in even when the answer is false: the plain editor reports 300 x 210 as not
  // chosen, and its window then has 269 x 173.
  bool DefaultChosen;     // what GetDefaultSize answers
  TSize DefaultSize;
  TClass FormClass;
};

TEST(PreviewEditor, AttributesOnTheEditorClassDecideModesSizeResizingAndForm) {
  const TWindowCase cases[] = {
      // No size chosen: the runtime's default (the form's own 269 x 173) although 300 x 210 is reported.
      {"plain", TEdPlain::ClassInfo(), true, true, true, {269, 173}, true, false, {300, 210},
       TBasicInplacePreviewForm::ClassInfo()},
      {"debug only", TEdDebugOnly::ClassInfo(), false, true, false, {269, 173}, true, false, {300, 210},
       TBasicInplacePreviewForm::ClassInfo()},
      {"design time", TEdDesignOnly::ClassInfo(), true, true, false, {269, 173}, true, false, {300, 210},
       TBasicInplacePreviewForm::ClassInfo()},
      // The first mode attribute decides.
      {"any run time", TEdAnyRuntime::ClassInfo(), false, true, true, {269, 173}, true, false, {300, 210},
       TBasicInplacePreviewForm::ClassInfo()},
      {"other mode kind", TEdOtherMode::ClassInfo(), true, true, true, {269, 173}, true, false, {300, 210},
       TBasicInplacePreviewForm::ClassInfo()},
      {"fixed and sized", TEdFixedSized::ClassInfo(), true, true, true, {120, 80}, false, true, {120, 80},
       TCountingForm::ClassInfo()},
      // The form's own size wins over the editor's.
      {"form's own size", TEdOwnSize::ClassInfo(), true, true, true, {200, 100}, true, true, {50, 40},
       TOwnSizeForm::ClassInfo()},
  };
  // Each row runs the whole life of an editor: its answers before a window exists, the first
  // window, the cached one, the release, and a second window.
  for (const TWindowCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The component carries marks of its own; they change nothing.
    TMarkedComponent* component = TMarkedComponent::Create(nullptr);
    {
      // The editor class is known only at run time here, so it is made through its class
      // reference. The template arguments spell out the constructor's parameter types, since
      // nullptr alone would not tell them. The enclosing block releases the editor before the
      // component is freed.
      Ref<TBasicHostedPreviewComponentEditor> editor(
          static_cast<TBasicHostedPreviewComponentEditor*>(c.Editor->CreateInstance<TComponent*, Ref<IBasicDesigner>>(
              component, nullptr)));
      EXPECT_EQ(editor->GetAvailable(dmDesign), c.InDesign);
      EXPECT_EQ(editor->GetAvailable(dmDebug), c.InDebug);
      EXPECT_EQ(editor->GetAvailable(dmExecute), c.InExecute);
      // Starts at 0 x 0, so the comparison below also proves that GetDefaultSize wrote a size,
      // whatever it returned.
      TSize size{};
      EXPECT_EQ(editor->GetDefaultSize(size), c.DefaultChosen);
      EXPECT_EQ(size, c.DefaultSize);
      for (TDesignMode mode : {dmDesign, dmDebug, dmExecute}) EXPECT_EQ(editor->CanResize(mode), c.Resizable);

      // An unsupported mode yields nil and makes no form.
      const bool available[] = {c.InDesign, c.InDebug, c.InExecute};
      // The mode serves as the index into available, which therefore has to list its values in the
      // order of the enumeration: design, debug, execute.
      for (TDesignMode mode : {dmDesign, dmDebug, dmExecute})
        if (!available[mode]) {
          EXPECT_FALSE(editor->GetWindow(nullptr, mode));
          EXPECT_EQ(editor->HostedForm(), nullptr);
        }

      // A row must support design or debug mode. One that supports only dmExecute would ask for an
      // unsupported mode here and stop at the assertion below.
      const TDesignMode first = c.InDesign ? dmDesign : dmDebug;
      Ref<IHostedWindow> window = editor->GetWindow(nullptr, first);
      ASSERT_TRUE(window);
      TBasicInplacePreviewForm* form = editor->HostedForm();
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->ClassType(), c.FormClass);
      EXPECT_EQ(form->Component(), component);
      EXPECT_EQ(form->Mode(), first);
      EXPECT_FALSE(form->Visible()); // made without a parent
      // The form keeps a THostedWindow pointer while the editor returns the interface, so the
      // interface pointer is cast down before comparing.
      EXPECT_EQ(form->HostedWindow(), static_cast<THostedWindow*>(window.Get()));
      EXPECT_EQ(window->GetDesignSize(), c.DesignSize);
      EXPECT_EQ(window->CanResize(), c.Resizable);

      // The cache: the same window for every supported mode, nil for the others.
      for (TDesignMode mode : {dmDesign, dmDebug, dmExecute}) {
        if (available[mode])
          EXPECT_EQ(editor->GetWindow(nullptr, mode), window);
        else
          EXPECT_FALSE(editor->GetWindow(nullptr, mode));
      }
      EXPECT_EQ(editor->HostedForm(), form);

      // Released: the form is detached; the next request makes a new one.
      editor->ReleaseWindow();
      // ReleaseWindow detaches the form but does not free it at once, so it can still be read
      // here. After the next GetWindow the old pointer is not used again.
      EXPECT_EQ(form->HostedWindow(), nullptr);
      EXPECT_FALSE(form->OnMouseDown.Assigned());
      Ref<IHostedWindow> again = editor->GetWindow(nullptr, first);
      ASSERT_TRUE(again);
      // The old window is still held by its reference, so its address cannot have been reused and
      // unequal pointers really mean two windows.
      EXPECT_NE(again, window);
      EXPECT_EQ(editor->HostedForm()->HostedWindow(), static_cast<THostedWindow*>(again.Get()));
    }
    component->Free();
  }
}

// Records what the hosted window forwards.
struct TMouseRecord {
  String What;
  int32_t X, Y;
  // Lets the whole log be compared with an expected list in one step, order included.
  bool operator==(const TMouseRecord&) const = default;
};
// Found by GoogleTest through the argument's namespace, so a failed comparison prints "down (7,
// 8)" instead of raw bytes.
void PrintTo(const TMouseRecord& R, std::ostream* os) { *os << R.What << " (" << R.X << ", " << R.Y << ")"; }

// Writes each forwarded call to a log under its own word, so the three kinds of mouse down can be
// told apart. Button and shift state are dropped.
class TRecordingNotify : public TInterfacedObject, public IHostedWindowNotify {
  KV_CLASS(TRecordingNotify, TInterfacedObject, IHostedWindowNotify)
public:
  // The log is borrowed: the vector must still exist whenever the window forwards something.
  explicit TRecordingNotify(std::vector<TMouseRecord>* ALog) : FLog(ALog) {}
  // Enter and leave come without a position and are logged at 0, 0.
  void MouseEnter() override { FLog->push_back({"enter", 0, 0}); }
  void MouseLeave() override { FLog->push_back({"leave", 0, 0}); }
  void MouseDown(TMouseButton, TShiftState, int32_t X, int32_t Y) override { FLog->push_back({"down", X, Y}); }
  void MouseDownNoMove(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
    FLog->push_back({"down-no-move", X, Y});
  }
  void MouseDownNoCapture(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
    FLog->push_back({"down-no-capture", X, Y});
  }
  void MouseUp(TMouseButton, TShiftState, int32_t X, int32_t Y) override { FLog->push_back({"up", X, Y}); }
  void MouseMove(TShiftState, int32_t X, int32_t Y) override { FLog->push_back({"move", X, Y}); }

private:
  std::vector<TMouseRecord>* FLog;
};
KV_CLASS_IMPL(TRecordingNotify)

class TNonMovablePanel : public TPanel {
  // The mark is an attribute of a class, so it needs a panel class of its own; the plain TPanel
  // objects in the test stay unmarked.
  KV_CLASS(TNonMovablePanel, TPanel)
public:
  using TPanel::TPanel;
};
KV_CLASS_IMPL(TNonMovablePanel)
KV_PUBLISHED(TNonMovablePanel) { Published.Attr<TRZInplaceNonMovableAttribute>(); }

TEST(PreviewForm, HostingRewiresEveryControlAndDetachingClearsThem) {
  TForm* surface = TForm::Create(nullptr);
  surface->SetBounds(0, 0, 400, 300);
  // The form owns every control created below, so freeing it at the end frees them all.
  auto* form = TBasicInplacePreviewForm::Create(nullptr, nullptr, surface, dmDesign);
  auto* marked = TNonMovablePanel::Create(form);
  marked->SetParent(form);
  marked->SetBounds(10, 20, 100, 60);
  auto* inner = TPanel::Create(form); // inside the marked panel: the mark holds
  inner->SetParent(marked);
  inner->SetBounds(5, 5, 50, 40);
  auto* markedLabel = TLabel::Create(form);
  markedLabel->SetParent(inner);
  markedLabel->SetBounds(3, 4, 30, 12);
  auto* label = TLabel::Create(form);
  label->SetParent(form);
  label->SetBounds(120, 20, 40, 12);
  auto* panel = TPanel::Create(form);
  panel->SetParent(form);
  panel->SetBounds(120, 60, 80, 50);
  auto* edit = TEdit::Create(form);
  edit->SetParent(panel);
  edit->SetBounds(4, 6, 60, 20);
  auto* own = TEdit::Create(form); // a handler the preview set for itself is replaced
  own->SetParent(form);
  own->SetBounds(10, 100, 60, 20);
  // Deliberately an up handler in the down slot: it equals none of the expected handlers, so if it
  // were left in place the comparison would fail.
  own->OnMouseDown = TMouseEvent(form, &TBasicInplacePreviewForm::DelegateMouseUp);

  Ref<THostedWindow> window(THostedWindow::Create(form, true));
  std::vector<TMouseRecord> log;
  window->AddNotify(Ref<IHostedWindowNotify>(TRecordingNotify::Create(&log)));
  // Attached only after the controls and the handler above are in place, so the table shows what
  // attaching does to existing controls.
  form->SetHostedWindow(window.Get());

  using F = TBasicInplacePreviewForm;
  const struct {
    const char* Name;
    TControl* Control;
    TMouseEvent Down;
  } cases[] = {
      {"form", form, TMouseEvent(form, &F::DelegateMouseDown)},
      {"marked panel", marked, TMouseEvent(form, &F::DelegateMouseDownNoMove)},
      {"panel in marked", inner, TMouseEvent(form, &F::DelegateMouseDownNoMove)},
      {"label in marked", markedLabel, TMouseEvent(form, &F::DelegateMouseDownNoMove)},
      {"label", label, TMouseEvent(form, &F::DelegateMouseDown)},
      {"panel", panel, TMouseEvent(form, &F::DelegateMouseDown)},
      {"edit", edit, TMouseEvent(form, &F::DelegateMouseDownNoCapture)},
      {"own handler", own, TMouseEvent(form, &F::DelegateMouseDownNoCapture)},
  };
  // Only the down handler depends on the control: edits get the variant without capture, anything
  // inside the marked panel the one without move, the rest the plain one. Up and move go through
  // the form, while enter and leave go straight to the window.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(c.Control->OnMouseDown == c.Down);
    EXPECT_TRUE(c.Control->OnMouseUp == TMouseEvent(form, &F::DelegateMouseUp));
    EXPECT_TRUE(c.Control->OnMouseMove == TMouseMoveEvent(form, &F::DelegateMouseMove));
    EXPECT_TRUE(c.Control->OnMouseEnter == TNotifyEvent(window.Get(), &THostedWindow::DoMouseEnter));
    EXPECT_TRUE(c.Control->OnMouseLeave == TNotifyEvent(window.Get(), &THostedWindow::DoMouseLeave));
  }

  // Positions arrive in the form's client coordinates.
  markedLabel->OnMouseDown(markedLabel, mbLeft, {}, 2, 3);
  // The handlers are called directly with positions local to the control, as the VCL would pass
  // them, so no real mouse or visible window is needed.
  edit->OnMouseMove(edit, {}, 1, 1);
  form->OnMouseUp(form, mbLeft, {}, 7, 8);
  label->OnMouseEnter(label);
  // Each position is the local one plus the offsets of all parents up to the form: the label gives
  // 20, 32 and the edit 125, 67. The form's own 7, 8 stays as it is.
  const std::vector<TMouseRecord> expected = {
      {"down-no-move", 10 + 5 + 3 + 2, 20 + 5 + 4 + 3}, {"move", 120 + 4 + 1, 60 + 6 + 1}, {"up", 7, 8}, {"enter", 0, 0}};
  EXPECT_EQ(log, expected);

  // Detaching empties the handlers and does not restore earlier ones: the edit that had its own
  // down handler ends with none as well.
  form->SetHostedWindow(nullptr);
  EXPECT_EQ(form->HostedWindow(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(c.Control->OnMouseDown.Assigned());
    EXPECT_FALSE(c.Control->OnMouseUp.Assigned());
    EXPECT_FALSE(c.Control->OnMouseMove.Assigned());
    EXPECT_FALSE(c.Control->OnMouseEnter.Assigned());
    EXPECT_FALSE(c.Control->OnMouseLeave.Assigned());
  }
  // The form goes before its surface: a VCL parent destroys the controls on it, so in the other
  // order this call would reach a form already freed.
  form->Free();
  surface->Free();
}

TEST(PreviewForm, OnlyEndModifyAndItemModifiedRedrawAndTheDesignerIsLeftAtTheEnd) {
  Ref<TDesigner> designer(TDesigner::Create());
  auto* form = TCountingForm::Create(nullptr, Ref<IDesigner>(designer.Get()), nullptr, dmDesign);
  EXPECT_FALSE(form->Visible());
  TComponent* item = TComponent::Create(nullptr);
  // The form already listens at this point, so the zero expected below covers the selection change
  // too.
  designer->SetSelection({item});
  // Stays open until EndModify, so the calls in between are checked during a running modification.
  designer->BeginModify();
  designer->RefreshView();
  designer->ResetObjectInspector();
  designer->BindingAdded(item);
  designer->BindingRemoved(item);
  EXPECT_EQ(form->Updates, 0);
  designer->EndModify();
  EXPECT_EQ(form->Updates, 1);
  designer->Modified();
  EXPECT_EQ(form->Updates, 2);
  form->Free();
  designer->Modified(); // no listener left behind
  item->Free();
}

TEST(PreviewForm, ChangesOfTheComponentRedrawOnlyAFormAskingForThem) {
  // Both classes inherit the same counters, so one cast serves both rounds.
  for (const bool asks : {true, false}) {
    SCOPED_TRACE(asks ? "asks" : "does not ask");
    TMarkedComponent* component = TMarkedComponent::Create(nullptr);
    TClass cls = asks ? TAutoNotifyForm::ClassInfo() : TCountingForm::ClassInfo();
    auto* form = static_cast<TCountingForm*>(
        cls->CreateInstance<TComponent*, Ref<IDesigner>, TWinControl*, TDesignMode>(component, nullptr, nullptr,
                                                                                   dmDebug));
    GRedraws = 0;
    component->GetLock()->ChangeNotify();
    EXPECT_EQ(form->Updates, asks ? 1 : 0);
    form->Free();
    component->GetLock()->ChangeNotify(); // unsubscribed: nothing reaches the freed form
    // The form is gone, so the global count is read instead: it must still be what it was before
    // Free, 1 or 0.
    EXPECT_EQ(GRedraws, asks ? 1 : 0);
    component->Free();
  }
}

TEST(PreviewForm, AComponentFreedFirstIsForgotten) {
  TMarkedComponent* component = TMarkedComponent::Create(nullptr);
  // This editor's form subscribes to its component, so there is a subscription to undo when the
  // component goes first.
  Ref<TBasicHostedPreviewComponentEditor> editor = MakeEditor<TEdAutoNotify>(component);
  ASSERT_TRUE(editor->GetWindow(nullptr, dmDebug));
  component->Free();
  EXPECT_EQ(editor->HostedForm()->Component(), nullptr);
  editor = nullptr; // frees the form: nothing of the component is touched (ASan)
}

// The form lives on the surface it was opened on (the diagram's canvas) and
// goes with it, open or closed: the editor forgets it, and is then released,
// asked again (on a new surface) and freed without touching the gone form
// (ASan: the released editor hid and freed it again).
TEST(PreviewEditor, AFormThatWentWithItsSurfaceIsForgotten) {
  const struct {
    const char* Name;
    bool ClosedFirst; // released before the surface went
    bool HeldElsewhere; // the window also held by another (the box)
  } cases[] = {{"open, the window held by the box too", false, true},
               {"open, the window held by the editor alone", false, false},
               {"closed, then the surface went", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Ref<TDesigner> designer(TDesigner::Create());
    TMarkedComponent* component = TMarkedComponent::Create(nullptr);
    {
      Ref<TBasicHostedPreviewComponentEditor> editor =
          MakeEditor<TEdAutoNotify>(component, Ref<IBasicDesigner>(designer.Get()));
      TForm* surface = TForm::Create(nullptr);
      Ref<IHostedWindow> window = editor->GetWindow(surface, dmDesign);
      ASSERT_TRUE(window);
      ASSERT_EQ(editor->HostedForm()->Parent(), surface);
      // Kept only for comparing and never dereferenced.
      const IHostedWindow* first = window.Get();
      if (!c.HeldElsewhere) window = nullptr;
      if (c.ClosedFirst) editor->ReleaseWindow();
      surface->Free();
      EXPECT_EQ(editor->HostedForm(), nullptr);
      // A window held elsewhere outlives its form and must answer null rather than hand out the
      // old pointer.
      if (window) {
        EXPECT_EQ(window->GetWindow(nullptr), nullptr);
      }
      designer->Modified(); // nothing listens any more
      // Must cope with having no form; in the last case it is also the second release in a row.
      editor->ReleaseWindow();

      TForm* next = TForm::Create(nullptr);
      Ref<IHostedWindow> again = editor->GetWindow(next, dmDesign);
      ASSERT_TRUE(again);
      // Compared only while the old window is still held. Otherwise its memory may have been given
      // to the new window, and equal addresses would prove nothing.
      if (window) {
        EXPECT_NE(again.Get(), first);
      }
      ASSERT_NE(editor->HostedForm(), nullptr);
      EXPECT_EQ(again->GetWindow(next), editor->HostedForm());
      editor->ReleaseWindow();
      // The editor ends while the new surface still lives, the opposite order to the surface freed
      // above.
      editor = nullptr;
      next->Free();
    }
    component->Free();
  }
}

// A preview closed (its window released) redraws no more: neither on the
// designer's notifications nor on its component's changes, also one reported
// on another thread. Opened again, the new form redraws. The released form
// went on redrawing on every edit of the diagram until the next opening.
TEST(PreviewEditor, AReleasedPreviewRedrawsNoMoreAndTheNextOneDoes) {
  Ref<TDesigner> designer(TDesigner::Create());
  TMarkedComponent* component = TMarkedComponent::Create(nullptr);
  {
    Ref<TBasicHostedPreviewComponentEditor> editor =
        MakeEditor<TEdAutoNotify>(component, Ref<IBasicDesigner>(designer.Get()));
    // Sends four notifications: two from the designer, one from the component on this thread and
    // one on another.
    auto changes = [&] {
      designer->EndModify();
      designer->Modified();
      component->GetLock()->ChangeNotify();
      // The join ensures the other thread has reported before the queue is emptied on the next
      // line; that call delivers what the thread left for the main thread, so the counts are final
      // when changes returns.
      std::thread([&] { component->GetLock()->ChangeNotify(); }).join();
      ProcessMainThreadExecuteQueueAll();
    };
    ASSERT_TRUE(editor->GetWindow(nullptr, dmDesign));
    auto* form = static_cast<TCountingForm*>(editor->HostedForm());
    changes();
    EXPECT_EQ(form->Updates, 4) << "the open preview follows the designer and the component";
    editor->ReleaseWindow();
    // Counting restarts after the release. The global is used because it does not depend on
    // whether the closed form still exists.
    GRedraws = 0;
    changes();
    EXPECT_EQ(GRedraws, 0) << "the closed preview redrew";
    ASSERT_TRUE(editor->GetWindow(nullptr, dmDesign));
    changes();
    EXPECT_EQ(static_cast<TCountingForm*>(editor->HostedForm())->Updates, 4);
    // Nothing has reset the count since the release, so exactly 4 means the new form's four
    // redraws alone. An old form still listening would push it higher.
    EXPECT_EQ(GRedraws, 4) << "only the new form redraws";
  }
  component->Free();
}

TEST(PreviewEditor, ACustomRenderingFormIsPaintedIntoTheTargetStretched) {
  TComponent* component = TComponent::Create(nullptr);
  Ref<TBasicHostedPreviewComponentEditor> editor = MakeEditor<TEdCustomRender>(component);
  Ref<IHostedWindow> window = editor->GetWindow(nullptr, dmExecute);
  ASSERT_TRUE(window);
  auto* form = static_cast<TCustomRenderForm*>(editor->HostedForm());
  // A new image is fully transparent, which the check of the untouched pixel relies on.
  CXImage target(TCXImage::Create(100, 50));
  {
    CXGraphics g(TCXGraphics::Create(target));
    // The picture covers x 10 to 90 and y 5 to 45, twice the form's size, so the colours meet at x
    // = 50. Target x 20 is form x 5, in the red half; target x 80 is form x 35, in the blue half.
    window->RenderPreview({10, 5}, {80, 40}, 0xFFFFFFFF, g);
  }
  EXPECT_EQ(form->Renders, 1);
  EXPECT_EQ(form->RenderedMode, dmExecute);
  EXPECT_EQ(target->GetPixel(5, 25), 0x00000000u);  // outside: untouched
  EXPECT_EQ(target->GetPixel(20, 25), 0xFFFF0000u); // left half of the stretched picture
  EXPECT_EQ(target->GetPixel(80, 25), 0xFF0000FFu); // right half
  // A form of no size renders nothing.
  form->SetBounds(0, 0, 0, 0);
  {
    CXGraphics g(TCXGraphics::Create(target));
    window->RenderPreview({0, 0}, {100, 50}, 0xFFFFFFFF, g);
  }
  // Still 1: CustomRender was not called for the empty form.
  EXPECT_EQ(form->Renders, 1);
  editor = nullptr;
  component->Free();
}

// Counts the re-creations it is asked for.
class TCountingTrackBar : public TTrackBar {
  KV_CLASS(TCountingTrackBar, TTrackBar)
public:
  using TTrackBar::TTrackBar;
  int Recreated = 0;

protected:
  void WndProc(TMessage& AMessage) override {
    // Only counts the message and passes it on, so the control still handles it as usual.
    if (AMessage.Msg == CM_RECREATEWND) ++Recreated;
    inherited::WndProc(AMessage);
  }
};
KV_CLASS_IMPL(TCountingTrackBar)

TEST(PreviewForm, AColourChangeRecreatesEveryTrackBarInside) {
  auto* form = TBasicInplacePreviewForm::Create(nullptr, nullptr, nullptr, dmDesign);
  auto* panel = TPanel::Create(form);
  panel->SetParent(form);
  auto* direct = TCountingTrackBar::Create(form);
  direct->SetParent(form);
  auto* nested = TCountingTrackBar::Create(form);
  nested->SetParent(panel);
  form->SetColor(clRed);
  // Counted since the control was made, so creating it and giving it a parent must not ask for a
  // re-creation either.
  EXPECT_EQ(direct->Recreated, 1);
  // This bar sits in a panel, so the search has to go down through nested controls and not stop at
  // the form's direct children.
  EXPECT_EQ(nested->Recreated, 1);
  form->Free();
}

TEST(RenderingPreviewForm, PaintsAgainUntilPaintedThenOnlyWhenForcedOrResized) {
  auto* form = TBasicInplaceRenderingPreviewForm::Create(nullptr, nullptr, nullptr, dmDebug);
  form->SetBounds(0, 0, 40, 30);
  // Samples the middle of the 40 x 30 bitmap; the point also lies inside the later 50 x 30 one.
  auto colour = [&] { return form->Bitmap()->AsCXImage()->GetPixel(20, 15); };
  form->BeginRender(0xFFFF0000, false);
  // The form was made without a parent and so hidden; BeginRender shows it, which it needs in
  // order to be painted at all.
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->Bitmap()->Width(), 40);
  EXPECT_EQ(colour(), 0xFFFF0000u);
  form->BeginRender(0xFF0000FF, false); // no paint in between: painted again
  EXPECT_EQ(colour(), 0xFF0000FFu);
  // Painting depends on window messages, so the repaint is repeated while messages are pumped
  // until the form reports it.
  ASSERT_TRUE(PumpUntil([&] {
    form->Repaint();
    return form->Painted();
  })) << "the shown form never painted";
  form->BeginRender(0xFF00FF00, false); // painted since: nothing
  // Still the blue of the call before: the green request was skipped because that picture had
  // already been shown.
  EXPECT_EQ(colour(), 0xFF0000FFu);
  form->BeginRender(0xFF00FF00, true);
  EXPECT_EQ(colour(), 0xFF00FF00u);
  // Only the width changes, from 40 to 50, and that is enough. The unforced call below then paints
  // again and makes a bitmap of the new width.
  form->SetBounds(0, 0, 50, 30); // a resize clears the marks
  EXPECT_FALSE(form->Painted());
  form->BeginRender(0xFFFFFF00, false);
  EXPECT_EQ(form->Bitmap()->Width(), 50);
  EXPECT_EQ(colour(), 0xFFFFFF00u);

  CXImage target(TCXImage::Create(100, 60));
  {
    CXGraphics g(TCXGraphics::Create(target));
    form->RenderPreview({0, 0}, {100, 60}, g, 0);
  }
  // The 50 x 30 bitmap is stretched to twice its size, so the target's middle shows the last
  // colour rendered.
  EXPECT_EQ(target->GetPixel(50, 30), 0xFFFFFF00u);
  form->Free();
}

} // namespace
} // namespace Korvane::Testing
