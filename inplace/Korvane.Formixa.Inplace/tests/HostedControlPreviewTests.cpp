// The user-interface components' previews on Qt's offscreen platform: each
// form's control, size and first text; the primary editors and their
// registration; the property copy (what reaches a control and what never
// does, an error ending it); what each form writes back and whether it marks
// the design modified; the slider's positions; and, while the diagram is
// edited, the control that keeps neither the mouse, the cursor nor the focus.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "Formixa.Register.h"
#include "JQButton.h"
#include "JQCheckBox.h"
#include "JQComboBox.h"
#include "JQFileOpenDialog.h"
#include "JQFileSaveDialog.h"
#include "JQListBox.h"
#include "JQMemo.h"
#include "JQSlider.h"
#include "JQTextBox.h"
#include "Korvane.Attributes.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Inplace.Formixa.Button.h"
#include "Korvane.Inplace.Formixa.CheckBox.h"
#include "Korvane.Inplace.Formixa.ComboBox.h"
#include "Korvane.Inplace.Formixa.ListBox.h"
#include "Korvane.Inplace.Formixa.Memo.h"
#include "Korvane.Inplace.Formixa.Slider.h"
#include "Korvane.Inplace.Formixa.TextBox.h"
#include "Korvane.MainThread.h"
#include "Korvane.PropertyAttributes.h"
#include "RZValuePins.h"
#include "System.Published.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"
// Qt last: its macros (slots) clash with names of the runtime headers. The
// widgets' own selection and typing stand for the user's here (real input:
// HostedControlInputTests.cpp).
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "HostedPreviewTestSupport.h"
#include "VCLTestSupport.h"

namespace Korvane {
namespace {

using VCLTest::PumpUntil;

using namespace HostedPreviewTest;
// The component is created without an owner, so the returned pointer frees it, through TFreeObject
// calling Free. Tests declare it before the preview, which makes it outlive the preview, since
// locals are destroyed in reverse order.
template <class T> TOwned<T> Make() { return TOwned<T>(T::Create(nullptr)); }

// The editors are registered once per process (the registry keeps them).
void RegisterEditors() {
  // The initialiser of a function-local static runs on the first call alone, so every test may
  // call this without registering an editor twice.
  static const bool done = [] {
    Inplace::Formixa::Button::Register();
    Inplace::Formixa::CheckBox::Register();
    Inplace::Formixa::Slider::Register();
    Inplace::Formixa::TextBox::Register();
    Inplace::Formixa::Memo::Register();
    Inplace::Formixa::ListBox::Register();
    Inplace::Formixa::ComboBox::Register();
    return true;
  }();
  (void)done;
}

// The primary preview the registry gives, the editors registered first.
struct TRegisteredPreview : TPreview {
  // The comma expression registers the editors while the base's arguments are evaluated. The
  // constructor body would be too late, because TPreview's constructor already asks the registry
  // for the primary editor.
  TRegisteredPreview(TComponent* AComponent, TDesignMode AMode) : TPreview((RegisterEditors(), AComponent), AMode) {}
};

// Makes a form directly, with a null designer and without an editor, a host or a registry lookup.
// With a null component the form shows only what it sets up itself, which is how the first texts
// are tested.
template <class F> TOwned<F> FormFor(TComponent* AComponent, TDesignMode AMode = dmDesign) {
  return TOwned<F>(F::Create(AComponent, Ref<IDesigner>(), nullptr, AMode));
}

// ---------------------------------------------------------------------------

TEST(HostedControlForms, EachHoldsItsControlAtItsSizeWithItsFirstText) {
  // Text is a function for each case because the controls have no common property to read. The
  // track bar and the list box stand in with a property their form sets: TickMarks spelled as a
  // string, and ItemHeight as "13".
  struct TCase {
    const char* Control;
    std::function<TOwned<THostedControlForm>()> Make;
    int32_t Width, Height;
    TClass ControlClass;
    std::function<String(TControl*)> Text;
    String Expected;
  };
  const auto caption = [](TControl* C) { return C->Caption(); };
  // Each lambda hands its concrete form over to a pointer of the base type, so one table can hold
  // all seven forms. The form is made only when the loop calls Make, and is freed at the end of
  // that round.
  const TCase cases[] = {
      {"Button", [] { return TOwned<THostedControlForm>(FormFor<TJQButtonHostedPreviewForm>(nullptr).release()); }, 75,
       25, TButton::ClassInfo(), caption, "Button"},
      {"CheckBox", [] { return TOwned<THostedControlForm>(FormFor<TJQCheckBoxHostedPreviewForm>(nullptr).release()); },
       119, 17, TCheckBox::ClassInfo(), caption, "CheckBox"},
      {"TrackBar", [] { return TOwned<THostedControlForm>(FormFor<TJQSliderHostedPreviewForm>(nullptr).release()); },
       269, 37, TTrackBar::ClassInfo(),
       [](TControl* C) { return String(static_cast<TTrackBar*>(C)->TickMarks() == tmBoth ? "tmBoth" : "other"); },
       "tmBoth"},
      {"Edit", [] { return TOwned<THostedControlForm>(FormFor<TJQTextBoxHostedPreviewForm>(nullptr).release()); }, 154,
       21, TEdit::ClassInfo(), [](TControl* C) { return static_cast<TEdit*>(C)->Text(); }, "Edit"},
      {"Memo", [] { return TOwned<THostedControlForm>(FormFor<TJQMemoHostedPreviewForm>(nullptr).release()); }, 269,
       173, TMemo::ClassInfo(), [](TControl* C) { return static_cast<TMemo*>(C)->Lines()->Text(); }, "Memo\n"},
      {"ListBox", [] { return TOwned<THostedControlForm>(FormFor<TJQListBoxHostedPreviewForm>(nullptr).release()); },
       144, 185, TListBox::ClassInfo(),
       [](TControl* C) { return std::to_string(static_cast<TListBox*>(C)->ItemHeight()); }, "13"},
      {"ComboBox", [] { return TOwned<THostedControlForm>(FormFor<TJQComboBoxHostedPreviewForm>(nullptr).release()); },
       145, 21, TComboBox::ClassInfo(), [](TControl* C) { return static_cast<TComboBox*>(C)->Text(); }, "ComboBox"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Control);
    TOwned<THostedControlForm> form = c.Make();
    EXPECT_EQ(form->ClientWidth(), c.Width);
    EXPECT_EQ(form->ClientHeight(), c.Height);
    EXPECT_TRUE(HasClassAttribute<TRZInplaceNonMovableAttribute>(form->ClassType(), false))
        << "a press inside never drags the box";
    TControl* control = nullptr;
    // An ASSERT, since the lines below dereference the control.
    ASSERT_TRUE(form->GetMasterControl(control));
    EXPECT_EQ(control->Name(), c.Control);
    // The class itself is compared, so a control of a derived class would fail here too.
    EXPECT_EQ(control->ClassType(), c.ControlClass);
    EXPECT_EQ(control->Align(), alClient);
    EXPECT_EQ(c.Text(control), c.Expected);
  }
}

// Goes through the registry, unlike the test above, so it covers the whole chain from component
// class to editor to form. Both the editor's and the form's class are compared, which catches a
// form registered for the wrong component.
TEST(HostedControlForms, EveryComponentsPrimaryEditorMakesItsFormInEveryMode) {
  struct TCase {
    TClass Component, Editor, Form;
  };
  const TCase cases[] = {
      {TJQButton::ClassInfo(), TJQButtonHostedPreviewComponentEditor::ClassInfo(),
       TJQButtonHostedPreviewForm::ClassInfo()},
      {TJQCheckBox::ClassInfo(), TJQCheckBoxHostedPreviewComponentEditor::ClassInfo(),
       TJQCheckBoxHostedPreviewForm::ClassInfo()},
      {TJQSlider::ClassInfo(), TJQSliderHostedPreviewComponentEditor::ClassInfo(),
       TJQSliderHostedPreviewForm::ClassInfo()},
      {TJQTextBox::ClassInfo(), TJQTextBoxHostedPreviewComponentEditor::ClassInfo(),
       TJQTextBoxHostedPreviewForm::ClassInfo()},
      {TJQMemo::ClassInfo(), TJQMemoHostedPreviewComponentEditor::ClassInfo(), TJQMemoHostedPreviewForm::ClassInfo()},
      {TJQListBox::ClassInfo(), TJQListBoxHostedPreviewComponentEditor::ClassInfo(),
       TJQListBoxHostedPreviewForm::ClassInfo()},
      {TJQComboBox::ClassInfo(), TJQComboBoxHostedPreviewComponentEditor::ClassInfo(),
       TJQComboBoxHostedPreviewForm::ClassInfo()},
  };
  for (const TCase& c : cases)
    for (const TDesignMode mode : {dmDesign, dmDebug, dmExecute}) {
      SCOPED_TRACE(c.Component->ClassName() + " mode " + std::to_string(int(mode)));
      // The component is made from its class reference, as the table holds classes and not types;
      // the nullptr is the constructor's argument, for no owner.
      TOwned<TComponent> component(static_cast<TComponent*>(c.Component->CreateInstance<TComponent*>(nullptr)));
      TRegisteredPreview preview(component.get(), mode);
      // TPreview's constructor returns early when it finds no editor or gets no window, leaving
      // the later members null. Asserting editor, window and form in that order shows which step
      // failed and guards the dereferences.
      ASSERT_TRUE(preview.Editor) << "a primary editor";
      // Editor is an interface reference, so it is cast across to TObject to ask for its class.
      EXPECT_EQ(dynamic_cast<TObject*>(preview.Editor.Get())->ClassType(), c.Editor);
      ASSERT_TRUE(preview.Window);
      ASSERT_NE(preview.Form, nullptr);
      EXPECT_EQ(preview.Form->ClassType(), c.Form);
      EXPECT_TRUE(preview.Window->CanResize());
      EXPECT_EQ(preview.Window->GetDesignSize().cx, preview.Form->Width()) << "the form's own size";
      EXPECT_EQ(preview.Window->GetDesignSize().cy, preview.Form->Height());
      EXPECT_EQ(preview.Designer->Count, 0) << "showing the component is no edit";
    }
}

TEST(HostedControlForms, RegisterRegistersTheNineComponentUnitsInOrder) {
  std::vector<TClass> seen;
  // The procedure writes to a local by reference, so it must be removed before the test returns;
  // otherwise a later registration would call into a dead stack frame. Removal passes the same
  // value that was added.
  const TComponentRegistrationProc note = [&seen](TClass AClass) { seen.push_back(AClass); };
  AddComponentRegistrationProcedure(note);
  Formixa::Register::Register();
  RemoveComponentRegistrationProcedure(note);
  // The whole vector is compared, so a missing class, a second registration of one or a changed
  // order each fail.
  EXPECT_EQ(seen, (std::vector<TClass>{TJQButton::ClassInfo(), TJQCheckBox::ClassInfo(), TJQTextBox::ClassInfo(),
                                       TJQListBox::ClassInfo(), TJQComboBox::ClassInfo(), TJQMemo::ClassInfo(),
                                       TJQSlider::ClassInfo(), TJQFileOpenDialog::ClassInfo(),
                                       TJQFileSaveDialog::ClassInfo()}));
}

// ---------------------------------------------------------------------------
// The copy

TEST(HostedControlCopy, EveryComponentsStateReachesItsControlWithoutMarkingModified) {
  auto button = Make<TJQButton>();
  button->SetCaption("Go");
  button->SetEnabled(false);
  auto check = Make<TJQCheckBox>();
  check->SetCaption("Armed");
  check->SetChecked(true);
  auto text = Make<TJQTextBox>();
  text->SetText("hello");
  auto memo = Make<TJQMemo>();
  TStringList lines;
  lines.Add("first");
  lines.Add("second");
  memo->SetText(&lines);
  auto list = Make<TJQListBox>();
  list->Items()->SetLines({"x", "y", "z"});
  // The index counts from zero, so 2 is the last entry, "z". A value other than the first entry's
  // shows that the index was really copied and not merely left at a default.
  list->Items()->SetItemIndexs(2);
  auto combo = Make<TJQComboBox>();
  combo->Items()->SetLines({"red", "green"});
  combo->Items()->SetItemIndexs(1);
  struct TCase {
    // A plain pointer: the owning pointers above keep the components alive through all rounds.
    TComponent* Component;
    std::function<void(TControl*)> Check;
  };
  const TCase cases[] = {
      {button.get(),
       [](TControl* C) {
         EXPECT_EQ(C->Caption(), "Go");
         EXPECT_FALSE(C->Enabled());
       }},
      {check.get(),
       [](TControl* C) {
         EXPECT_EQ(C->Caption(), "Armed");
         EXPECT_TRUE(static_cast<TCheckBox*>(C)->Checked());
         EXPECT_TRUE(C->Enabled());
       }},
      {text.get(), [](TControl* C) { EXPECT_EQ(static_cast<TEdit*>(C)->Text(), "hello"); }},
      {memo.get(), [](TControl* C) { EXPECT_EQ(static_cast<TMemo*>(C)->Lines()->Text(), "first\nsecond\n"); }},
      {list.get(),
       [](TControl* C) {
         auto* l = static_cast<TListBox*>(C);
         EXPECT_EQ(l->Items()->Text(), "x\ny\nz\n");
         EXPECT_EQ(l->ItemIndex(), 2);
       }},
      {combo.get(),
       [](TControl* C) {
         auto* b = static_cast<TComboBox*>(C);
         EXPECT_EQ(b->Items()->Text(), "red\ngreen\n");
         EXPECT_EQ(b->ItemIndex(), 1);
       }},
  };
  // Each component is shown twice, so the second round also proves that the first preview left its
  // state as it was: had it written anything back, the same checks would fail on the second
  // preview.
  for (const TCase& c : cases)
    for (const TDesignMode mode : {dmDesign, dmDebug}) {
      SCOPED_TRACE(c.Component->ClassName() + " mode " + std::to_string(int(mode)));
      TRegisteredPreview preview(c.Component, mode);
      ASSERT_NE(preview.Control, nullptr);
      // Shown pumps messages until the control's window is exposed, so the checks see the control
      // after any work that showing it sets off, not just after construction.
      ASSERT_TRUE(preview.Shown());
      c.Check(preview.Control);
      EXPECT_EQ(preview.Designer->Count, 0) << "showing the component is no edit";
    }
  // These read the components after all the previews have closed. A list control that reported its
  // selection while being filled could otherwise have changed the index unnoticed.
  EXPECT_EQ(list->Items()->ItemIndex(), 2) << "the copy writes nothing back";
  EXPECT_EQ(combo->Items()->ItemIndex(), 1);
  EXPECT_TRUE(check->Checked());
}

TEST(HostedControlCopy, AChangeOfTheComponentReachesTheControlAtOnceAndFromAWorker) {
  auto check = Make<TJQCheckBox>();
  TRegisteredPreview preview(check.get(), dmDebug);
  auto* box = static_cast<TCheckBox*>(preview.Control);
  ASSERT_NE(box, nullptr);
  // Set on the main thread, so the control must follow within the call: neither the queue nor the
  // messages are served before the check.
  check->SetChecked(true);
  EXPECT_TRUE(box->Checked()) << "the component's change notification";
  // Joining at once makes the order certain: the component has its new caption by the next line,
  // and only the control's update is still waiting.
  std::thread worker([&] { check->SetCaption("From a worker"); });
  worker.join();
  // "Check Box" with a space is the component's own caption, copied when the preview was made. The
  // form's first text is "CheckBox", so this also shows that the first copy took place.
  EXPECT_EQ(box->Caption(), "Check Box") << "no control is touched off the main thread";
  // Runs the update the worker left for the main thread. Until this call the control keeps its old
  // caption.
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(box->Caption(), "From a worker");
  EXPECT_EQ(preview.Designer->Count, 0);
}

// A worker changes the component again and again while previews of it are
// made and closed: a change handed to the main thread as a preview goes
// never reaches it afterwards (ASan: the update ran on the freed form).
TEST(HostedControlCopy, APreviewClosedWhileAWorkerChangesItsComponentIsNotUpdatedAfterwards) {
  auto check = Make<TJQCheckBox>();
  std::atomic<bool> stop{false};
  // The worker touches only the component and the atomic flag, never a form; forms are made and
  // freed on the main thread alone.
  std::thread worker([&] {
    for (int i = 0; !stop; ++i) check->SetCaption("From a worker " + IntToStr(i));
  });
  // Whether a change falls between a form's creation and its end is a matter of timing, so one
  // round could miss it. Many rounds make the overlap likely.
  for (int round = 0; round < 2000; ++round) {
    // The form is made and freed in one statement, so an update queued during its short life is
    // still waiting when the next line serves the queue. That is the moment at which a stale
    // update would touch freed memory.
    FormFor<TJQCheckBoxHostedPreviewForm>(check.get(), dmDebug).reset();
    ProcessMainThreadExecuteQueueAll();
  }
  stop = true;
  // The worker is joined before the queue is served for the last time, so nothing can be queued
  // after it and the caption set below is not overwritten.
  worker.join();
  ProcessMainThreadExecuteQueueAll();
  auto form = FormFor<TJQCheckBoxHostedPreviewForm>(check.get(), dmDebug);
  check->SetCaption("Last");
  EXPECT_EQ(form->CheckBox->Caption(), "Last") << "a preview still follows its component";
}

// A value a wire hands a component in a run (on the sender's thread) is what
// its shown control shows once the main thread serves its queue; nothing goes
// back on the wire and the design is not marked modified.
TEST(HostedControlCopy, AValueArrivingOnTheWireReachesTheShownControl) {
  auto check = Make<TJQCheckBox>();
  auto text = Make<TJQTextBox>();
  auto memo = Make<TJQMemo>();
  auto list = Make<TJQListBox>();
  list->Items()->SetLines({"x", "y", "z"});
  auto combo = Make<TJQComboBox>();
  combo->Items()->SetLines({"red", "green"});
  auto slider = Make<TJQSlider>();
  Ref<TRZBoolSourcePin> boolSource = TRZBoolSourcePin::Create(nullptr);
  Ref<TRZStringSourcePin> textSource = TRZStringSourcePin::Create(nullptr);
  Ref<TRZStringListSourcePin> linesSource = TRZStringListSourcePin::Create(nullptr);
  Ref<TRZIntegerSourcePin> listSource = TRZIntegerSourcePin::Create(nullptr);
  Ref<TRZIntegerSourcePin> comboSource = TRZIntegerSourcePin::Create(nullptr);
  Ref<TRZRealSourcePin> realSource = TRZRealSourcePin::Create(nullptr);
  // Source and State are the two ends of the wire. Send is kept apart from them because each
  // source pin takes its own value type: bool, string, lines, integer or real.
  struct TCase {
    TComponent* Component;
    TRZBasicPin* Source;
    TRZBasicPin* State;
    std::function<void()> Send;
    std::function<void(TControl*)> Check;
  };
  // The slider's figure comes from its value's share of the bar: 75 in a range of 0 to 100 gives
  // 0.75 * 2147483647 = 1610612735.25, shown as 1610612735.
  const TCase cases[] = {
      {check.get(), boolSource.Get(), check->StatePin(), [&] { boolSource->Send(true); },
       [](TControl* C) { EXPECT_TRUE(static_cast<TCheckBox*>(C)->Checked()); }},
      {text.get(), textSource.Get(), text->StatePin(), [&] { textSource->Send("from the wire"); },
       [](TControl* C) { EXPECT_EQ(static_cast<TEdit*>(C)->Text(), "from the wire"); }},
      {memo.get(), linesSource.Get(), memo->StatePin(), [&] { linesSource->Send({"one", "two"}); },
       [](TControl* C) { EXPECT_EQ(static_cast<TMemo*>(C)->Lines()->Text(), "one\ntwo\n"); }},
      {list.get(), listSource.Get(), list->StatePin(), [&] { listSource->Send(2); },
       [](TControl* C) { EXPECT_EQ(static_cast<TListBox*>(C)->ItemIndex(), 2); }},
      {combo.get(), comboSource.Get(), combo->StatePin(), [&] { comboSource->Send(1); },
       [](TControl* C) { EXPECT_EQ(static_cast<TComboBox*>(C)->ItemIndex(), 1); }},
      {slider.get(), realSource.Get(), slider->StatePin(), [&] { realSource->Send(75); },
       [](TControl* C) { EXPECT_EQ(static_cast<TTrackBar*>(C)->Position(), 1610612735); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Component->ClassName());
    // The wire is connected before the preview is made, so the only value sent while the control
    // is shown is the one under test.
    ASSERT_TRUE(c.Source->Connect(c.State));
    TRegisteredPreview preview(c.Component, dmDebug);
    ASSERT_NE(preview.Control, nullptr);
    ASSERT_TRUE(preview.Shown());
    // The join comes before the queue is served, so the component already holds the value and the
    // control's update is already waiting. Serving first could find an empty queue.
    std::thread worker(c.Send);
    worker.join();
    ProcessMainThreadExecuteQueueAll();
    c.Check(preview.Control);
    EXPECT_EQ(preview.Designer->Count, 0) << "a value from the wire is no edit";
  }
  // The control could show the value while the component had lost it, so the components' own state
  // is read as well, after their previews have closed.
  EXPECT_TRUE(check->Checked());
  EXPECT_EQ(text->Text(), "from the wire");
  EXPECT_EQ(list->Items()->ItemIndex(), 2);
  EXPECT_EQ(combo->Items()->ItemIndex(), 1);
  EXPECT_EQ(slider->GetValue(), 75);
}

// Lines a wire keeps sending on its thread while the memo is shown: every
// copy into the shown memo reads one value whole (all of the long one or
// the short one), never lines a delivery is replacing.
TEST(HostedControlCopy, LinesArrivingWhileTheMemoIsCopiedAreCopiedWhole) {
  auto memo = Make<TJQMemo>();
  Ref<TRZStringListSourcePin> source = TRZStringListSourcePin::Create(nullptr);
  ASSERT_TRUE(source->Connect(memo->StatePin()));
  TRegisteredPreview preview(memo.get(), dmDebug);
  auto* shown = static_cast<TMemo*>(preview.Control);
  ASSERT_NE(shown, nullptr);
  // The two values differ in their number of lines, 200 against 1, so the count alone tells which
  // one was copied. Any other count means a copy mixed two deliveries.
  const TRZStringListValue many(200, String("a line long enough to be kept apart from the list itself"));
  const TRZStringListValue one{"one"};
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread worker([&] {
    // Even rounds send the single line and odd rounds the long value, so each delivery replaces
    // one of the other length. The counter rises after Send returns, so a count of 1 means one
    // delivery is complete.
    for (int i = 0; !stop; ++i, ++sent) source->Send(i % 2 ? many : one);
  });
  while (sent == 0) std::this_thread::yield();
  // At least one delivery has arrived by now. Serving it before counting starts keeps the memo's
  // initial text, whose line count may be neither 1 nor 200, out of the set.
  ProcessMainThreadExecuteQueueAll();
  std::set<int32_t> counts;
  // Runs for at least 2000 rounds and goes on until 200 values were sent, so a slow worker still
  // gets its overlap. The break below bounds the wait: with too few sends the loop ends at i =
  // 20001.
  for (int i = 0; i < 2000 || sent < 200; ++i) {
    ProcessMainThreadExecuteQueueAll();
    counts.insert(shown->Lines()->Count());
    if (i > 20000) break;
  }
  stop = true;
  worker.join();
  // With the worker gone, this serves the last update, after which the shown memo and the
  // component must agree, whichever of the two values came last.
  ProcessMainThreadExecuteQueueAll();
  for (const int32_t n : counts) EXPECT_TRUE(n == 1 || n == 200) << "a copy of " << n << " lines";
  EXPECT_EQ(shown->Lines()->Count(), memo->Text()->Count());
}

// A component with what a copy must pass over and a property whose value the
// control's cannot take.
class TOddComponent : public TComponent {
  KV_CLASS(TOddComponent, TComponent)
public:
  using TComponent::TComponent;
  TAlign FAlign = alBottom;
  String FHint = "hidden";
  String FCaption = "Shown";
  String FLabel = "Mapped";
  // A string where the control's Width is a number, and one that cannot be read as a number
  // either: this is the value that makes the copy fail.
  String FWidth = "wide";
  // True, unlike the button's own value, so a button that still says false proves that the copy
  // never got this far.
  bool FShowHint = true;
};
KV_CLASS_IMPL(TOddComponent)
KV_PUBLISHED(TOddComponent) {
  // The order matters: Caption and Label come before Width, whose write fails, and ShowHint after
  // it. Moving ShowHint ahead of Width would defeat the check that the copy stops there. Attr
  // applies to the property named just before it, so Hint is the hidden one and Label the mapped
  // one.
  Published.Property("Align", &TOddComponent::FAlign)
      .Property("Hint", &TOddComponent::FHint)
      .Attr<HiddenDesignAttribute>()
      .Property("Caption", &TOddComponent::FCaption)
      .Property("Label", &TOddComponent::FLabel)
      .Attr<PropertyNameMapAttribute>("HelpKeyword")
      .Property("Width", &TOddComponent::FWidth)
      .Property("ShowHint", &TOddComponent::FShowHint);
}

// The combo box's pick going, from the inspector while designing (the
// designer's notification) or from the wire in a run: no entry's text is left
// in the edit as if picked, whether the index went or the entries did; a
// text the user typed (no entry's) stays through a later copy.
TEST(HostedControlCopy, AComboBoxWhosePickGoesShowsNoEntrysText) {
  for (const TDesignMode mode : {dmDesign, dmDebug}) {
    SCOPED_TRACE(int(mode));
    auto combo = Make<TJQComboBox>();
    combo->Items()->SetLines({"red", "green"});
    combo->Items()->SetItemIndexs(1);
    Ref<TRZIntegerSourcePin> wire = TRZIntegerSourcePin::Create(nullptr);
    ASSERT_TRUE(wire->Connect(combo->StatePin()));
    TRegisteredPreview preview(combo.get(), mode);
    ASSERT_TRUE(preview.Shown());
    auto* box = static_cast<TComboBox*>(preview.Control);
    // The Qt widget is kept beside the control because the text can differ between the two; both
    // are read after the pick goes.
    auto* widget = static_cast<QComboBox*>(box->Widget());
    ASSERT_EQ(box->Text(), "green");
    // Takes the pick away by the route that belongs to the mode. While designing, the index is set
    // and the designer told; in a run, -1 comes over the wire from another thread and reaches the
    // box when the queue is served.
    const auto noPick = [&] {
      if (mode == dmDesign) {
        combo->Items()->SetItemIndexs(-1);
        preview.Designer->Modified();
      } else {
        std::thread worker([&] { wire->Send(-1); });
        worker.join();
        ProcessMainThreadExecuteQueueAll();
      }
    };
    noPick();
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->Text(), "") << "the index went";
    EXPECT_EQ(widget->currentText().toStdString(), "");
    combo->Items()->SetItemIndexs(1);
    preview.Designer->Modified();
    ASSERT_EQ(box->Text(), "green");
    // Here the entries go while "green" is still picked, a different path from the index going:
    // the text must be cleared although its entry no longer exists to be compared with.
    combo->Items()->SetLines({});
    preview.Designer->Modified();
    EXPECT_EQ(box->Items()->Count(), 0);
    EXPECT_EQ(box->Text(), "") << "the entries went";
    // An entry with no text is placed at index 0 on purpose. Clearing the edit leaves "", which
    // equals that entry, and a lookup by text would then pick 0 instead of leaving -1.
    combo->Items()->SetLines({"", "red"});
    combo->Items()->SetItemIndexs(1);
    preview.Designer->Modified();
    ASSERT_EQ(box->Text(), "red");
    noPick();
    EXPECT_EQ(box->ItemIndex(), -1) << "the clearing picks no entry of no text";
    // The text matches no entry, so typing it must leave the component's index at -1. The next
    // copy therefore carries "no pick" again, just as after noPick, yet must not clear the text
    // this time.
    widget->lineEdit()->setText("blue");
    ASSERT_EQ(combo->Items()->ItemIndex(), -1);
    preview.Designer->Modified();
    EXPECT_EQ(box->Text(), "blue") << "a typed text stays";
    wire->Disconnect();
  }
}

TEST(HostedControlCopy, NameAlignAndHiddenPropertiesNeverReachTheControlAndAnErrorEndsTheCopy) {
  auto odd = Make<TOddComponent>();
  odd->SetName("Odd");
  auto form = FormFor<TJQButtonHostedPreviewForm>(odd.get());
  // Runs the copy directly. No designer or message loop takes part, so the results below come from
  // this call.
  form->UpdateView();
  TButton* button = form->Button;
  EXPECT_EQ(button->Name(), "Button");
  EXPECT_EQ(button->Align(), alClient) << "Align is never copied";
  EXPECT_EQ(button->Hint(), "") << "a hidden property is never copied";
  EXPECT_EQ(button->Caption(), "Shown");
  EXPECT_EQ(button->HelpKeyword(), "Mapped") << "the mapped name";
  // 75 is the width the button's form starts with, so the failed write left the control unchanged.
  EXPECT_EQ(button->Width(), 75) << "the write that failed";
  EXPECT_FALSE(button->ShowHint()) << "the copy ended at the error";
  // Width still fails in this second copy, but Caption is published before it and so arrives. An
  // error ends one copy only and does not switch off later ones.
  odd->FCaption = "Again";
  form->UpdateView();
  EXPECT_EQ(button->Caption(), "Again") << "the next copy runs again";
}

// ---------------------------------------------------------------------------
// What each form writes back

TEST(HostedControlEdits, WhatTheUserDoesInARunReachesTheComponentAndMarksModifiedWhereItShould) {
  // Make returns a plain pointer that the loop takes into an owning one at once. Modified is an
  // exact count, so a form that wrote twice for one action would fail as well.
  struct TCase {
    const char* Name;
    std::function<TComponent*()> Make;
    std::function<void(TControl*)> Act;
    std::function<bool(TComponent*)> Written;
    int Modified;
  };
  // Apart from the check box, which gets a real click, the Qt widgets are driven directly. Picking
  // in the list box is the one action here that reaches its component without marking the design
  // modified; the combo box's pick does mark it.
  const TCase cases[] = {
      {"check box", [] { return TJQCheckBox::Create(nullptr); },
       [](TControl* C) { VCLTest::Click(static_cast<TWinControl*>(C), 5, 8); },
       [](TComponent* A) { return static_cast<TJQCheckBox*>(A)->Checked(); }, 1},
      {"text box", [] { return TJQTextBox::Create(nullptr); },
       [](TControl* C) { static_cast<QLineEdit*>(static_cast<TEdit*>(C)->Inner())->setText("typed"); },
       [](TComponent* A) { return static_cast<TJQTextBox*>(A)->Text() == "typed"; }, 1},
      {"memo", [] { return TJQMemo::Create(nullptr); },
       [](TControl* C) { static_cast<QPlainTextEdit*>(static_cast<TMemo*>(C)->Inner())->setPlainText("one\ntwo"); },
       [](TComponent* A) { return static_cast<TJQMemo*>(A)->Text()->Text() == "one\ntwo\n"; }, 1},
      {"list box",
       [] {
         auto* l = TJQListBox::Create(nullptr);
         l->Items()->SetLines({"a", "b", "c"});
         return l;
       },
       [](TControl* C) { static_cast<QListWidget*>(static_cast<TListBox*>(C)->Inner())->setCurrentRow(1); },
       [](TComponent* A) { return static_cast<TJQListBox*>(A)->Items()->ItemIndex() == 1; }, 0},
      {"combo box",
       [] {
         auto* b = TJQComboBox::Create(nullptr);
         b->Items()->SetLines({"a", "b", "c"});
         return b;
       },
       [](TControl* C) { static_cast<QComboBox*>(static_cast<TComboBox*>(C)->Inner())->setCurrentIndex(2); },
       [](TComponent* A) { return static_cast<TJQComboBox*>(A)->Items()->ItemIndex() == 2; }, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TComponent> component(c.Make());
    TRegisteredPreview preview(component.get(), dmDebug);
    ASSERT_TRUE(preview.Shown());
    c.Act(preview.Control);
    // The write may come only while messages are served, so the test waits for it instead of
    // reading the component straight after the action. The count is read afterwards.
    EXPECT_TRUE(PumpUntil([&] { return c.Written(component.get()); }));
    EXPECT_EQ(preview.Designer->Count, c.Modified);
  }
}

TEST(HostedControlEdits, TheMemosTextFromTheInspectorFillsTheControlAndIsNotWrittenBack) {
  auto memo = Make<TJQMemo>();
  TRegisteredPreview preview(memo.get(), dmDesign);
  ASSERT_TRUE(preview.Shown());
  int changes = 0;
  // The notification counts by reference into a local, so it is removed below before the test
  // ends. It is added after the preview is shown, which keeps the first copy out of the count.
  const TProc<> counting = memo->GetLock()->AddChangeNotification([&changes] { ++changes; });
  // The inspector writes the property, then tells the designer.
  TOwned<TJQStrings> lines(TJQStrings::Create());
  lines->SetLines({"typed", "in the inspector"});
  // Written through the published property, as an inspector that knows only the name "Text" would
  // do it, and not through the setter.
  FindPublishedProperty(TJQMemo::ClassInfo(), "Text")->SetValue(memo.get(), TValue::From<TJQStrings*>(lines.get()));
  preview.Designer->Modified();
  // Gives a delayed write-back its chance to happen. Had filling the control been taken for
  // typing, the counts would be 2 instead of 1.
  Application->ProcessMessages();
  memo->GetLock()->RemoveChangeNotification(counting);
  EXPECT_EQ(static_cast<TMemo*>(preview.Control)->Lines()->Text(), "typed\nin the inspector\n");
  EXPECT_EQ(changes, 1) << "the inspector's write alone";
  EXPECT_EQ(preview.Designer->Count, 1) << "the inspector's alone";
}

TEST(HostedControlEdits, TheButtonsClickInARunIsTheComponentsDoClick) {
  for (const TDesignMode mode : {dmDesign, dmDebug, dmExecute}) {
    SCOPED_TRACE(int(mode));
    auto button = Make<TJQButton>();
    int32_t clocks = 0;
    // The sink stands at the other end of the button's output wire and counts each clock it gets,
    // so a click is measured by its effect on the diagram.
    Ref<TRZClockMultiSinkPin> sink = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) { ++clocks; });
    ASSERT_TRUE(button->OutputPin()->Connect(sink.Get()));
    TRegisteredPreview preview(button.get(), mode);
    ASSERT_TRUE(preview.Shown());
    auto* control = static_cast<TWinControl*>(preview.Control);
    VCLTest::Click(control, 30, 12);
    if (mode == dmDesign) VCLTest::DoubleClick(control, 30, 12);
    Application->ProcessMessages();
    if (mode == dmDesign) {
      EXPECT_EQ(clocks, 0) << "while the diagram is edited the button is never pressed";
      // Guards front() on the next line, which is undefined for an empty vector.
      ASSERT_FALSE(preview.Log->Log.empty());
      EXPECT_EQ(preview.Log->Log.front(), "nomove") << "the press reaches the diagram as one that starts no move";
      // The click is given in the control's coordinates while the log holds the form's, so the
      // point goes through the screen from one to the other.
      const TPoint expected = preview.Form->ScreenToClient(control->ClientToScreen({30, 12}));
      EXPECT_EQ(preview.Log->At.X, expected.X) << "at the form's place of it";
      EXPECT_EQ(preview.Log->At.Y, expected.Y);
      // The single click gives one entry and the double click's first press another. Its second
      // press would make 3 if it were passed on.
      EXPECT_EQ(preview.Log->Count("nomove"), 2)
          << "the double click's second press is dropped";
    } else {
      EXPECT_EQ(clocks, 1) << "the click is the component's DoClick";
      EXPECT_EQ(preview.Log->Log.front(), "nomove") << "the box hears the press too";
    }
    EXPECT_EQ(preview.Designer->Count, 0);
  }
}

TEST(HostedControlEdits, APreviewOutlivingItsComponentCopiesAndForwardsNothing) {
  for (const TDesignMode mode : {dmDesign, dmDebug}) {
    SCOPED_TRACE(int(mode));
    // A plain pointer, as the test frees the component itself while the preview still lives; an
    // owning pointer would free it a second time.
    TComponent* button = TJQButton::Create(nullptr);
    TRegisteredPreview preview(button, mode);
    ASSERT_TRUE(preview.Shown());
    button->Free(); // as the diagram deletes it first
    // The form must have dropped its reference when the component went. The click, the
    // notification and the messages below would each lead it back to freed memory if it had not.
    EXPECT_EQ(preview.Form->HostedControl(), nullptr);
    VCLTest::Click(static_cast<TWinControl*>(preview.Control), 30, 12);
    preview.Designer->Modified();
    Application->ProcessMessages();
    EXPECT_EQ(preview.Control->Caption(), "Button");
  }
}

TEST(HostedControlEdits, WhileDesigningTheControlTakesNeitherTheFocusNorItsCursor) {
  for (const TDesignMode mode : {dmDesign, dmDebug}) {
    SCOPED_TRACE(int(mode));
    auto text = Make<TJQTextBox>();
    TRegisteredPreview preview(text.get(), mode);
    ASSERT_TRUE(preview.Shown());
    auto* edit = static_cast<TEdit*>(preview.Control);
    // A widget gets the keyboard focus only in an active window, so without this the run mode's
    // half of the test could fail for a reason unrelated to the preview.
    preview.Host->Widget()->activateWindow();
    edit->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(edit->Focused(), mode != dmDesign);
    if (mode == dmDesign) {
      // The focus may also be remembered by the form without the edit having it; this rules that
      // out.
      EXPECT_EQ(preview.Form->ActiveControl(), nullptr);
    }
    // The cursor is read after a move over the edit, so a cursor set in answer to the mouse is
    // caught too.
    VCLTest::SendMouse(edit, QEvent::MouseMove, 20, 10);
    Application->ProcessMessages();
    EXPECT_EQ(edit->Inner()->cursor().shape(), mode == dmDesign ? Qt::ArrowCursor : Qt::IBeamCursor);
    // SetFocus above was the program's way to the focus; a click is the user's, and takes a
    // different path through the control.
    VCLTest::Click(edit, 20, 10);
    Application->ProcessMessages();
    EXPECT_EQ(edit->Focused(), mode != dmDesign) << "nor by a click";
  }
}

// ---------------------------------------------------------------------------
// The slider

TEST(HostedSliderPreview, ShowsTheValueOverTheFullRangeAndWritesWhatTheBarSays) {
  struct TCase {
    double Min, Max, Value;
    int32_t Position;  // shown
    int32_t MovedTo;   // the bar moved there
    double Written;    // Value then
  };
  // Position is the value's share of the range times 2147483647, rounded: 25 of 0 to 100 gives
  // 536870911.75, shown as 536870912. The way back is the reverse: 1073741824 / 2147483647 * 100 =
  // 50.0000000232830644, slightly over 50 because the bar's length is odd and has no exact middle.
  const TCase cases[] = {
      {0, 100, 25, 536870912, 1073741824, 50.0000000232830644},
      {0, 100, 0, 0, 2147483647, 100},
      {-1, 1, 0, 1073741824, 0, -1},        // 1073741823.5 rounds to even
      {0, 100, 100, 2147483647, 1, 100.0 / 2147483647},
      {5, 5, 5, 0, 1073741824, 5},          // no range: 0 shown, Min written
      // A range wider than a double holds (Max - Min overflows): the middle
      // is shown in the middle, and the bar's ends write the range's ends.
      {-DBL_MAX, DBL_MAX, 0, 1073741824, 0, -DBL_MAX},
      {-DBL_MAX, DBL_MAX, -DBL_MAX, 0, 2147483647, DBL_MAX},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Min) + ".." + std::to_string(c.Max) + " at " + std::to_string(c.Value));
    auto slider = Make<TJQSlider>();
    slider->SetMax(c.Max);
    slider->SetMin(c.Min);
    slider->SetValue(c.Value);
    // The expected figures hold only for the range in the table, so the test first makes sure that
    // the slider took both limits unchanged.
    ASSERT_EQ(slider->GetMin(), c.Min);
    ASSERT_EQ(slider->GetMax(), c.Max);
    TRegisteredPreview preview(slider.get(), dmDesign);
    auto* bar = static_cast<TTrackBar*>(preview.Control);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Min(), 0);
    // The bar's own range stays the same whatever the slider's limits are; only the conversion
    // between the two depends on Min and Max.
    EXPECT_EQ(bar->Max(), 2147483647);
    EXPECT_EQ(bar->Position(), c.Position);
    EXPECT_EQ(preview.Designer->Count, 0);
    bar->SetPosition(c.MovedTo);
    // Neighbouring doubles near DBL_MAX lie far more than 1e-12 apart, so in the widest range this
    // tolerance accepts only the exact end.
    EXPECT_NEAR(slider->GetValue(), c.Written, 1e-12);
    // The case 5..5 shows this best: the value written is 5, which would be shown at position 0,
    // yet the bar must stay at 1073741824 where it was moved.
    EXPECT_EQ(bar->Position(), c.MovedTo) << "the write does not move the bar again";
    EXPECT_EQ(preview.Designer->Count, 1);
  }
}

TEST(HostedSliderPreview, FollowsEnabledAndTheValueSetElsewhere) {
  auto slider = Make<TJQSlider>();
  TRegisteredPreview preview(slider.get(), dmDebug);
  auto* bar = static_cast<TTrackBar*>(preview.Control);
  ASSERT_NE(bar, nullptr);
  slider->SetEnabled(false);
  slider->SetValue(50);
  preview.Designer->Modified();
  EXPECT_FALSE(bar->Enabled());
  // Half of 0 to 100 gives 1073741823.5, which rounds to the even 1073741824.
  EXPECT_EQ(bar->Position(), 1073741824);
}

} // namespace
} // namespace Korvane
