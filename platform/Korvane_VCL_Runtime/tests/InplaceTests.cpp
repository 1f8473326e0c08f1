// The in-place registry: which hosted editors serve which classes and in what
// order, what an unloaded package leaves, debug-window factories, and the
// hosted window's mouse forwarding and preview rendering.
#include <gtest/gtest.h>

#include "CanvexaTestSupport.h"
#include "Korvane.Controls.h"
#include "Korvane.Inplace.h"
#include "Korvane.PropertyAttributes.h"
#include "PackageTestSupport.h"
#include "VCLTestSupport.h"

namespace Korvane::Testing {
namespace {

using VCLTest::PumpUntil;

// Each test registers its own classes: the registry lives for the process.
#define TEST_COMPONENT(Name, Parent)                                                                                 \
  class Name : public Parent {                                                                                       \
    KV_CLASS(Name, Parent)                                                                                           \
  public:                                                                                                            \
    using Parent::Parent;                                                                                            \
  };                                                                                                                 \
  KV_CLASS_IMPL(Name)
// Editors made this way add nothing to the base. The tests find their names to be the class name
// without its leading T, as in EdA for TEdA.
#define TEST_EDITOR(Name) TEST_COMPONENT(Name, THostedComponentEditor)

// TTabB descends from TTabA to test entries registered for an ancestor, TTabFilter is matched
// through an attribute, and TTabOther matches nothing.
TEST_COMPONENT(TTabA, TComponent)
TEST_COMPONENT(TTabB, TTabA)
TEST_COMPONENT(TTabFilter, TComponent)
KV_PUBLISHED(TTabFilter) { Published.Attr<TGZCommonFilterHostedPreviewAttribute>(); }
// Inherits both ways in which TTabFilter is matched and suppresses just the attribute, so the
// entry made by class must still apply.
TEST_COMPONENT(TTabQuietFilter, TTabFilter)
KV_PUBLISHED(TTabQuietFilter) { Published.Attr<SuppressAttribute>(TGZCommonFilterHostedPreviewAttribute::ClassInfo()); }
TEST_COMPONENT(TTabOther, TComponent)

TEST_EDITOR(TEdA)
TEST_EDITOR(TEdArray)
TEST_EDITOR(TEdPreview)
KV_PUBLISHED(TEdPreview) { Published.Attr<TGZCommonFilterHostedPreviewAttribute>(); }
TEST_EDITOR(TEdB)

std::vector<String> EditorNames(TClass AClass) {
  // Made through the class reference and without an owner, so this function has to free it.
  TComponent* component = static_cast<TComponent*>(AClass->CreateInstance<TComponent*>(nullptr));
  std::vector<String> names;
  {
    // The list lives only in this block, so the editors are gone before the component they refer
    // to is freed. A nil list gives an empty result.
    Ref<IHostedComponentEditors> editors = GetHostedComponentEditors(component, nullptr, false);
    if (editors)
      for (int32_t i = 0; i < editors->GetCount(); ++i) {
        EXPECT_EQ(editors->GetItem(i)->GetComponent(), component);
        names.push_back(editors->GetItem(i)->GetName());
      }
  }
  component->Free();
  return names;
}

// The registrations the registry tests share, made once per process (CTest
// runs each test in a process of its own).
void RegisterTestEditors() {
  // A static initialiser runs once however often tests call this. Registering twice would repeat
  // names in lists that are compared exactly.
  static const bool registered = [] {
    RegisterHostedComponentEditor(TTabA::ClassInfo(), TEdA::ClassInfo());
    // One registration serves two classes. Being second, it places EdArray after EdA for TTabB and
    // ahead of EdPreview for TTabFilter.
    RegisterHostedComponentEditor({TTabB::ClassInfo(), TTabFilter::ClassInfo()}, TEdArray::ClassInfo());
    // No component class is given: the editor is matched to components through the attribute it
    // carries itself.
    RegisterHostedComponentEditor(TEdPreview::ClassInfo());
    RegisterHostedComponentEditor(TTabB::ClassInfo(), TEdB::ClassInfo());
    return true;
  }();
  (void)registered;
}

TEST(HostedEditorRegistry, AnswersMatchingEntriesInRegistrationOrder) {
  RegisterTestEditors();

  const struct {
    TClass Class;
    std::vector<String> Editors;
  } cases[] = {
      {TTabA::ClassInfo(), {"EdA"}},                           // its own class
      {TTabB::ClassInfo(), {"EdA", "EdArray", "EdB"}},         // an ancestor's, an array's, its own, in order
      {TTabFilter::ClassInfo(), {"EdArray", "EdPreview"}},     // the carried attribute serves the editor alone
      {TTabQuietFilter::ClassInfo(), {"EdArray"}},             // inherited array entry; the attribute suppressed
      {TTabOther::ClassInfo(), {}},                            // nothing: nil
  };
  for (const auto& c : cases) EXPECT_EQ(EditorNames(c.Class), c.Editors) << c.Class->ClassName();

  // EditorNames turns nil into an empty vector, so the nil answer itself is checked here.
  TTabOther* other = TTabOther::Create(nullptr);
  EXPECT_FALSE(GetHostedComponentEditors(other, nullptr, false));
  other->Free();
}

TEST(HostedEditorRegistry, EditorsAnswerTheListInterfaces) {
  RegisterTestEditors();
  TTabB* b = TTabB::Create(nullptr);
  Ref<IHostedComponentEditors> editors = GetHostedComponentEditors(b, nullptr, true);
  ASSERT_TRUE(editors);
  std::vector<String> walked;
  for (Ref<IEnumerator<Ref<IHostedComponentEditor>>> e = editors->GetEnumerator(); e->MoveNext();)
    walked.push_back(e->GenericGetCurrent()->GetName());
  // TTabB matches EdA, EdArray and EdB, so three is the least the walk can find. The exact list is
  // checked by the test above.
  EXPECT_GE(walked.size(), 3u);
  Ref<IHostedComponentEditor> first =
      editors->First([](const Ref<IHostedComponentEditor>& AEditor) { return AEditor->GetName() == "EdB"; });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetName(), "EdB");
  EXPECT_FALSE(first->GetWindow(nullptr, dmDesign)); // the base has no window
  // An index past the end raises the list error instead of answering nil.
  EXPECT_THROW(editors->GetItem(99), EListError);
  // The references go before the component that the editors serve.
  editors = nullptr;
  first = nullptr;
  b->Free();
}

// Carries the attribute, so it is served by editors registered for the attribute as well as by
// entries that name it directly.
TEST_COMPONENT(THostOfModule, TComponent)
KV_PUBLISHED(THostOfModule) { Published.Attr<TGZCommonFilterHostedPreviewAttribute>(); }

const TGUID KModuleStream = StringToGUID("{0F4C2E61-8B3D-4A7E-9C15-6D2B8E4F1A01}");

TEST(HostedEditorRegistry, AnUnloadedPackageLeavesNoEntry) {
  // These entries are here to survive: after the unload, TTabA must still answer EdA.
  RegisterTestEditors();
  const String path = TestPackagePath("InplaceTestModule.so");
  HMODULE module = LoadPackage(path);
  ASSERT_NE(module, HMODULE(0));
  // The signature is written by hand and nothing checks it against the module, so a change to the
  // exported function has to be repeated here.
  auto reg = reinterpret_cast<void (*)(TClass, const TGUID*)>(GetProcAddress(module, "InplaceTestModule_Register"));
  auto moduleClass = reinterpret_cast<TClass (*)()>(GetProcAddress(module, "InplaceTestModule_ComponentClass"));
  ASSERT_TRUE(reg && moduleClass);
  // Editors other tests registered for the attribute come first.
  const std::vector<String> before = EditorNames(THostOfModule::ClassInfo());
  // Builds the expected list as what was there before plus the additions. This keeps the test
  // independent of how many attribute editors were registered earlier.
  auto with = [&](std::initializer_list<String> AAdded) {
    std::vector<String> names = before;
    names.insert(names.end(), AAdded);
    return names;
  };
  reg(THostOfModule::ClassInfo(), &KModuleStream);

  EXPECT_EQ(EditorNames(THostOfModule::ClassInfo()),
            with({"HostedComponentEditor", "ModuleEditor", "ModuleAttributeEditor"}));
  EXPECT_EQ(EditorNames(moduleClass()), (std::vector<String>{"HostedComponentEditor", "HostedComponentEditor"}));
  // The factory reference is a temporary that ends with this statement, so none is held when the
  // package is unloaded.
  EXPECT_TRUE(GetDataDebugWindow(KModuleStream));

  // From here on reg, moduleClass and the class it returned must not be used, since they point
  // into the package.
  UnloadPackage(module);
  // If the package stayed mapped, stale entries could still appear to work and the checks below
  // would prove nothing, so the test stops here.
  ASSERT_FALSE(IsPackageMapped(path));
  // Only the array entry's class of the tests' own is left; nothing reaches unmapped code.
  EXPECT_EQ(EditorNames(THostOfModule::ClassInfo()), with({"HostedComponentEditor"}));
  EXPECT_EQ(EditorNames(TTabA::ClassInfo()), std::vector<String>{"EdA"});
  // The stream identifier is the test's own, but the factory registered for it came from the
  // package and has to go with it.
  EXPECT_FALSE(GetDataDebugWindow(KModuleStream));
}

// ---------------------------------------------------------------------------
// Debug windows

int GLiveDebugControls = 0;

// Counts its live instances, which lets the test prove that each call makes a separate control and
// that freeing one leaves the others alive.
class TCountedDebugControl : public TKVCustomControl {
  KV_CLASS(TCountedDebugControl, TKVCustomControl)
public:
  explicit TCountedDebugControl(TComponent* AOwner = nullptr) : TKVCustomControl(AOwner) { ++GLiveDebugControls; }
  ~TCountedDebugControl() override { --GLiveDebugControls; }
  TGUID Stream;
};
KV_CLASS_IMPL(TCountedDebugControl)

class TTestDebugWindow : public TDataDebugWindow {
  KV_CLASS(TTestDebugWindow, TDataDebugWindow)
public:
  TControl* CreateDebugWindow(TRZBasicPin*, const TGUID& AStream, const TDataDebugResizeProc& AOnResize,
                              const TGUID&) override {
    auto* control = TCountedDebugControl::Create(nullptr);
    control->Stream = AStream;
    // Runs before the control is returned, so the caller's size is set once the call is over. The
    // callback may be empty, as in the test's third call.
    if (AOnResize) AOnResize(120, 40);
    return control;
  }
};
KV_CLASS_IMPL(TTestDebugWindow)

TEST(DataDebugWindows, AFactoryForTwoStreamsMakesANewControlPerCall) {
  const TGUID s1 = StringToGUID("{0F4C2E61-8B3D-4A7E-9C15-6D2B8E4F1A11}");
  const TGUID s2 = StringToGUID("{0F4C2E61-8B3D-4A7E-9C15-6D2B8E4F1A12}");
  const TGUID unknown = StringToGUID("{0F4C2E61-8B3D-4A7E-9C15-6D2B8E4F1A13}");
  RegisterDataDebugWindow({s1, s2}, TTestDebugWindow::ClassInfo());
  EXPECT_FALSE(GetDataDebugWindow(unknown));
  for (const TGUID& stream : {s1, s2}) {
    Ref<IDataDebugWindow> factory = GetDataDebugWindow(stream);
    ASSERT_TRUE(factory);
    // Cleared for each stream, so the 120 checked below must come from this round's calls.
    TSize resized{};
    auto onResize = [&](int32_t W, int32_t H) { resized = {W, H}; };
    TControl* first = factory->CreateDebugWindow(nullptr, stream, onResize, s1);
    TControl* second = factory->CreateDebugWindow(nullptr, stream, onResize, s1);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(static_cast<TCountedDebugControl*>(first)->Stream, stream);
    EXPECT_EQ(resized.cx, 120);
    // The caller owns each control; freeing them leaves the factory usable.
    first->Free();
    // Two controls were alive and one was freed. A factory that handed out the same control twice
    // would leave 0 here.
    EXPECT_EQ(GLiveDebugControls, 1);
    second->Free();
    // Made after the first two are gone and without a resize callback, which checks that the
    // factory depends on neither.
    TControl* third = factory->CreateDebugWindow(nullptr, stream, nullptr, s1);
    ASSERT_TRUE(third);
    third->Free();
  }
  EXPECT_EQ(GLiveDebugControls, 0);
}

// ---------------------------------------------------------------------------
// The hosted window

struct TMouseRecord {
  String What;
  int32_t X, Y;
  // The generated comparison goes member by member, so whole logs can be compared with one
  // EXPECT_EQ, order included.
  bool operator==(const TMouseRecord&) const = default;
};

// Several notifies can share one log, which is how the tests see the order between them. The log
// is not owned and must outlive every notify that writes to it.
class TRecordingNotify : public TInterfacedObject, public IHostedWindowNotify {
  KV_CLASS(TRecordingNotify, TInterfacedObject, IHostedWindowNotify)
public:
  TRecordingNotify(std::vector<TMouseRecord>* ALog, String AName) : FLog(ALog), FName(std::move(AName)) {}
  // Enter and leave have no position, so they are logged with 0, 0.
  void MouseEnter() override { FLog->push_back({FName + " enter", 0, 0}); }
  void MouseLeave() override { FLog->push_back({FName + " leave", 0, 0}); }
  void MouseDown(TMouseButton, TShiftState, int32_t X, int32_t Y) override { FLog->push_back({FName + " down", X, Y}); }
  void MouseDownNoMove(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
    FLog->push_back({FName + " down-no-move", X, Y});
  }
  void MouseDownNoCapture(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
    FLog->push_back({FName + " down-no-capture", X, Y});
  }
  void MouseUp(TMouseButton, TShiftState, int32_t X, int32_t Y) override { FLog->push_back({FName + " up", X, Y}); }
  void MouseMove(TShiftState, int32_t X, int32_t Y) override { FLog->push_back({FName + " move", X, Y}); }

private:
  std::vector<TMouseRecord>* FLog;
  String FName;
};
KV_CLASS_IMPL(TRecordingNotify)

// A preview form whose mouse goes to its hosted window, as a preview wires it.
class TPreviewForm : public TForm {
  KV_CLASS(TPreviewForm, TForm)
public:
  using TForm::TForm;
  // A plain pointer that does not keep the window alive. While it is null the form ignores the
  // mouse.
  THostedWindow* Window = nullptr;

protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override {
    // Coordinates are passed on as the form received them, with no offset for its place on the
    // surface.
    if (Window) Window->DoMouseDown(this, AButton, AShift, X, Y);
  }
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override {
    if (Window) Window->DoMouseUp(this, AButton, AShift, X, Y);
  }
  // The background and the diagonal follow the form's size while the ellipse is fixed. The golden
  // picture of the preview test depends on this drawing, so changing it means renewing that
  // picture.
  void Paint() override {
    Canvas()->Brush()->SetColor(clYellow);
    Canvas()->FillRect({0, 0, Width(), Height()});
    Canvas()->Brush()->SetColor(clBlue);
    Canvas()->Ellipse(10, 5, 50, 35);
    Canvas()->Pen()->SetColor(clRed);
    Canvas()->MoveTo(0, 0);
    Canvas()->LineTo(Width(), Height());
  }
};
KV_CLASS_IMPL(TPreviewForm)

TEST(HostedWindow, AClickReachesEveryNotifyInWindowCoordinates) {
  TForm* surface = TForm::Create(nullptr);
  surface->SetBounds(10, 10, 300, 200);
  surface->Show();
  TPreviewForm* form = TPreviewForm::Create(nullptr);
  // Without a border the form's bounds and its client area coincide, so the expected rectangles
  // need no allowance for a frame.
  form->SetBorderStyle(bsNone);
  Ref<THostedWindow> window(THostedWindow::Create(form, true, TSize{80, 50}));
  form->Window = window.Get();
  std::vector<TMouseRecord> log;
  Ref<IHostedWindowNotify> a(TRecordingNotify::Create(&log, "a"));
  Ref<IHostedWindowNotify> b(TRecordingNotify::Create(&log, "b"));
  window->AddNotify(a);
  window->AddNotify(b);
  window->AddNotify(a); // once only
  window->SetRect({40, 30, 120, 80});
  // Asking for the window is what puts the form on the surface; the rectangle set beforehand is
  // then found in its bounds.
  EXPECT_EQ(window->GetWindow(surface), form);
  EXPECT_EQ(form->Parent(), surface);
  EXPECT_EQ(form->BoundsRect(), (TRect{40, 30, 120, 80}));
  window->SetPosition(60, 35);
  // Only the corner moves. The 80 x 50 size is kept, giving 60 + 80 = 140 and 35 + 50 = 85.
  EXPECT_EQ(form->BoundsRect(), (TRect{60, 35, 140, 85}));
  // The click goes to a real widget, so it has to exist and be visible first.
  ASSERT_TRUE(PumpUntil([&] { return form->Widget() && form->Widget()->isVisible(); }));

  VCLTest::Click(form, 7, 9);
  Application->DrainMessages();
  // The position is 7, 9 and not 67, 44, since the form's own place is not added. Notifies answer
  // in the order they were added, and the repeated AddNotify leaves no second record for a.
  EXPECT_EQ(log, (std::vector<TMouseRecord>{{"a down", 7, 9}, {"b down", 7, 9}, {"a up", 7, 9}, {"b up", 7, 9}}));

  log.clear();
  window->RemoveNotify(a);
  // These calls go straight to the window, without the form's handlers. With a removed, only b may
  // answer.
  window->DoMouseMove(form, {}, 3, 4);
  window->DoMouseDownNoMove(form, mbLeft, {}, 1, 2);
  window->DoMouseDownNoCapture(form, mbLeft, {}, 5, 6);
  window->DoMouseEnter(form);
  window->DoMouseLeave(form);
  EXPECT_EQ(log, (std::vector<TMouseRecord>{{"b move", 3, 4},
                                            {"b down-no-move", 1, 2},
                                            {"b down-no-capture", 5, 6},
                                            {"b enter", 0, 0},
                                            {"b leave", 0, 0}}));
  window = nullptr;
  form->Free();
  surface->Free();
  Application->DrainMessages();
}

// The diagram's canvas goes while a box still holds its window (the diagram
// closes): the preview form goes with the canvas, and the box's later calls
// (placing, showing, rendering, the mouse) find a window that shows nothing,
// not the freed form.
TEST(HostedWindow, AFormThatGoesWithItsSurfaceLeavesTheWindowInert) {
  TForm* surface = TForm::Create(nullptr);
  surface->SetBounds(0, 0, 300, 200);
  TPreviewForm* form = TPreviewForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  // Both counters have to stay at 0: the callbacks would draw a form that no longer exists.
  int32_t rendered = 0, begun = 0;
  Ref<THostedWindow> window(THostedWindow::Create(
      form, true, TSize{80, 50}, [&](TPoint, TSize, CXGraphics, TAlphaColor) { ++rendered; },
      [&](TAlphaColor, bool) { ++begun; }));
  form->Window = window.Get();
  std::vector<TMouseRecord> log;
  Ref<IHostedWindowNotify> notify(TRecordingNotify::Create(&log, "box"));
  window->AddNotify(notify);
  ASSERT_EQ(window->GetWindow(surface), form);

  // The form was created without an owner, so it goes here because GetWindow made the surface its
  // parent.
  surface->Free(); // the form goes with it
  EXPECT_EQ(window->Form(), nullptr);
  window->SetRect({10, 10, 90, 60});
  window->SetPosition(20, 20);
  window->SetColor(0xFF000000);
  TForm* other = TForm::Create(nullptr);
  EXPECT_EQ(window->GetWindow(other), nullptr) << "no form to show";
  EXPECT_EQ(other->ControlCount(), 0);
  // The bitmap starts white and is tested with tolerance 0, so the slightest drawing at its centre
  // would show.
  CXBitmap target = CanvexaTest::Render(100, 60, 0xFFFFFFFF, [&](TCXGraphics& G) {
    window->BeginRender(0xFFFFFFFF, true);
    window->RenderPreview({0, 0}, {100, 60}, 0xFFFFFFFF, CXGraphics(&G));
  });
  EXPECT_EQ(begun, 0);
  EXPECT_EQ(rendered, 0) << "the callbacks draw the form that went";
  EXPECT_TRUE(CanvexaTest::ColorNear(target->GetPixel(50, 30), 0xFFFFFFFF, 0));
  EXPECT_EQ(window->GetDesignSize(), (TSize{80, 50})) << "the box keeps its size";
  window->RemoveNotify(notify);
  window = nullptr;
  other->Free();
  Application->DrainMessages();
}

TEST(HostedWindow, DesignSizeKeepsItsMinimum) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 90, 70);
  Ref<THostedWindow> sized(THostedWindow::Create(form, false));
  EXPECT_EQ(sized->GetDesignSize(), (TSize{90, 70})); // no size given: the form's
  EXPECT_FALSE(sized->CanResize());
  sized->SetDesignSize({2, 300});
  // Each side is limited on its own: the width of 2 is raised to the minimum while the height of
  // 300 is kept.
  EXPECT_EQ(sized->GetDesignSize(), (TSize{sized->MinSize().cx, 300}));
  sized = nullptr;
  form->Free();
}

TEST(HostedWindow, RenderPreviewDrawsItsFormStretched) {
  TPreviewForm* form = TPreviewForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  Ref<THostedWindow> window(THostedWindow::Create(form, true, TSize{60, 40}));
  // The 60 x 40 form is stretched to 120 x 80, so everything doubles and is then moved by 10, 10.
  CXBitmap target = CanvexaTest::Render(140, 100, 0xFFFFFFFF, [&](TCXGraphics& G) {
    window->BeginRender(0xFFFFFFFF, true);
    window->RenderPreview({10, 10}, {120, 80}, 0xFFFFFFFF, CXGraphics(&G));
  });
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*target, "hosted-render-preview"));
  EXPECT_TRUE(CanvexaTest::ColorNear(target->GetPixel(5, 5), 0xFFFFFFFF, 0));      // outside: untouched
  // Target pixel 126, 14 is form pixel 58, 2, since (126 - 10) / 2 = 58 and (14 - 10) / 2 = 2.
  // That lies right of the ellipse, which ends at 50, and well above the diagonal.
  EXPECT_TRUE(CanvexaTest::ColorNear(target->GetPixel(126, 14), 0xFFFFFF00, 8));  // the form's yellow, scaled
  window = nullptr;
  form->Free();
}

// Draws its own preview: each step is logged, and the given rectangle is filled with a green that
// the hosted window's drawing could not produce by itself.
class TCustomRenderForm : public TForm, public IHostedControlCustomRendering {
  KV_CLASS(TCustomRenderForm, TForm, IHostedControlCustomRendering)
public:
  using TForm::TForm;
  std::vector<String> Log;
  void BeginRender(TAlphaColor, bool AForce) override { Log.push_back(AForce ? "begin forced" : "begin"); }
  void RenderPreview(TPoint APosition, TSize ASize, const CXGraphics& ATarget, TAlphaColor) override {
    Log.push_back("render");
    Ref<TCXSolidBrush> brush(TCXSolidBrush::Create(0xFF00FF00));
    ATarget->FillRectangle(*brush, float(APosition.X), float(APosition.Y), float(ASize.cx), float(ASize.cy));
  }
};
KV_CLASS_IMPL(TCustomRenderForm)

TEST(HostedWindow, AFormsOwnRenderingAndTheCallbacksComeFirst) {
  TCustomRenderForm* form = TCustomRenderForm::Create(nullptr);
  {
    // The block ends this window before a second one is made for the same form.
    Ref<THostedWindow> window(THostedWindow::Create(form, true, TSize{20, 20}));
    CXBitmap target = CanvexaTest::Render(30, 30, 0xFFFFFFFF, [&](TCXGraphics& G) {
      window->BeginRender(0xFFFFFFFF, false);
      window->RenderPreview({5, 5}, {10, 10}, 0xFFFFFFFF, CXGraphics(&G));
    });
    EXPECT_EQ(form->Log, (std::vector<String>{"begin", "render"}));
    // The rectangle runs from 5 to 15 on both axes, so 10, 10 lies in the middle of the green.
    EXPECT_EQ(target->GetPixel(10, 10), 0xFF00FF00u);
  }
  std::vector<String> calls;
  Ref<THostedWindow> window(THostedWindow::Create(
      form, true, [&](TPoint, TSize, CXGraphics, TAlphaColor) { calls.push_back("renderer"); },
      [&](TAlphaColor, bool) { calls.push_back("begin callback"); }));
  CanvexaTest::Render(30, 30, 0xFFFFFFFF, [&](TCXGraphics& G) {
    window->BeginRender(0xFFFFFFFF, false);
    window->RenderPreview({5, 5}, {10, 10}, 0xFFFFFFFF, CXGraphics(&G));
  });
  EXPECT_EQ(calls, (std::vector<String>{"begin callback", "renderer"}));
  // Still the two entries from the first part: callbacks given to the window are used instead of
  // the form's own rendering, not in addition to it.
  EXPECT_EQ(form->Log.size(), 2u);
  window = nullptr;
  form->Free();
}

// A control painting its left half red and its right half blue.
class TTwoColours : public TKVCustomControl {
  KV_CLASS_INLINE(TTwoColours, TKVCustomControl)
public:
  using TKVCustomControl::TKVCustomControl;

protected:
  // The split is taken from the current width, so the colours meet in the middle at any size and a
  // stretched picture can be checked with one pixel per half.
  void Paint() override {
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect({0, 0, Width() / 2, Height()});
    Canvas()->Brush()->SetColor(clBlue);
    Canvas()->FillRect({Width() / 2, 0, Width(), Height()});
  }
};

// The drawing hook replaced: a green picture.
class TGreenPreview : public THostedControlPreviewComponentEditor {
  KV_CLASS_INLINE(TGreenPreview, THostedControlPreviewComponentEditor)
public:
  using THostedControlPreviewComponentEditor::THostedControlPreviewComponentEditor;

protected:
  // Covers the whole bitmap without calling the inherited drawing, so no red or blue of the
  // control can remain.
  void DrawPreview(TBitmap* ABitmap) override {
    ABitmap->Canvas()->Brush()->SetColor(clLime);
    ABitmap->Canvas()->FillRect({0, 0, ABitmap->Width(), ABitmap->Height()});
  }
};

TEST(ControlPreviewEditor, ShowsTheComponentsOwnControlAndGivesItBack) {
  TForm* home = TForm::Create(nullptr);
  home->SetBounds(0, 0, 300, 200);
  TTwoColours* control = TTwoColours::Create(home);
  control->SetBounds(12, 14, 40, 20);
  control->SetParent(home);
  TForm* surface = TForm::Create(nullptr);
  surface->SetBounds(0, 0, 300, 200);
  Ref<THostedControlPreviewComponentEditor> editor(THostedControlPreviewComponentEditor::Create(control, nullptr));

  // Moves the control itself, not a copy, from its home to the window's form. Until the release
  // its parent and alignment are the preview's.
  Ref<IHostedWindow> window = editor->GetWindow(surface, dmDesign);
  ASSERT_TRUE(window);
  // Asking with another mode does not make a second window, which could not hold the same control.
  EXPECT_EQ(editor->GetWindow(surface, dmDebug), window) << "one window until released";
  EXPECT_EQ(window->GetDesignSize(), (TSize{40, 20}));
  EXPECT_NE(control->Parent(), home);
  // Client alignment makes the control fill the hosted form, so resizing the window resizes the
  // control.
  EXPECT_EQ(control->Align(), alClient);
  TControl* shown = window->GetWindow(surface);
  EXPECT_EQ(control->Parent(), shown);
  EXPECT_EQ(shown->Parent(), surface);

  // The preview: the control's picture, stretched to the target rectangle.
  CXBitmap target = CanvexaTest::Render(100, 60, 0xFFFFFFFF, [&](TCXGraphics& G) {
    window->BeginRender(0xFFFFFFFF, true);
    window->RenderPreview({10, 10}, {80, 40}, 0xFFFFFFFF, CXGraphics(&G));
  });
  EXPECT_TRUE(CanvexaTest::ColorNear(target->GetPixel(5, 5), 0xFFFFFFFF, 0));
  // The target spans 10 to 90 across and the halves meet at 10 + 80 / 2 = 50, so x = 20 must be
  // red and x = 80 blue.
  EXPECT_TRUE(CanvexaTest::ColorNear(target->GetPixel(20, 30), 0xFFFF0000, 8));
  EXPECT_TRUE(CanvexaTest::ColorNear(target->GetPixel(80, 30), 0xFF0000FF, 8));
  EXPECT_TRUE(CanvexaTest::ColorNear(target->GetPixel(95, 55), 0xFFFFFFFF, 0));

  // Resized on the diagram, then released: back home with its bounds and alignment.
  window->SetRect({0, 0, 90, 70});
  // The test's own reference goes first, then the editor gives up its own.
  window = nullptr;
  editor->ReleaseWindow();
  editor->ReleaseWindow(); // twice is harmless
  EXPECT_EQ(control->Parent(), home);
  // The bounds are those from before the preview, 12 + 40 = 52 and 14 + 20 = 34, not the 90 x 70
  // set on the window.
  EXPECT_EQ(control->BoundsRect(), (TRect{12, 14, 52, 34}));
  EXPECT_EQ(control->Align(), alNone);
  Application->DrainMessages();

  // A component that is no control has no window.
  TComponent* plain = TComponent::Create(nullptr);
  Ref<THostedControlPreviewComponentEditor> none(THostedControlPreviewComponentEditor::Create(plain, nullptr));
  EXPECT_FALSE(none->GetWindow(surface, dmDesign));
  none = nullptr;
  plain->Free();
  editor = nullptr;
  surface->Free();
  home->Free();
}

TEST(ControlPreviewEditor, TheDrawingHookPaintsThePreview) {
  TTwoColours* control = TTwoColours::Create(nullptr);
  control->SetBounds(0, 0, 30, 30);
  Ref<THostedControlPreviewComponentEditor> editor(TGreenPreview::Create(control, nullptr));
  // A window can be had without a surface, which is enough for rendering a preview.
  Ref<IHostedWindow> window = editor->GetWindow(nullptr, dmExecute);
  ASSERT_TRUE(window);
  CXBitmap target = CanvexaTest::Render(30, 30, 0xFFFFFFFF, [&](TCXGraphics& G) {
    window->RenderPreview({0, 0}, {30, 30}, 0xFFFFFFFF, CXGraphics(&G));
  });
  EXPECT_TRUE(CanvexaTest::ColorNear(target->GetPixel(15, 15), 0xFF00FF00, 8));
  window = nullptr;
  editor = nullptr; // the editor's end releases the window
  // The control had no parent before the preview, so it gets none back and the test has to free
  // it.
  EXPECT_EQ(control->Parent(), nullptr);
  control->Free();
}

TEST(ControlPreviewEditor, AControlOrHomeFreedWhileShownIsLeftAlone) {
  // The control goes while its preview is up.
  {
    TForm* home = TForm::Create(nullptr);
    TTwoColours* control = TTwoColours::Create(nullptr);
    control->SetBounds(0, 0, 20, 20);
    control->SetParent(home);
    Ref<THostedControlPreviewComponentEditor> editor(THostedControlPreviewComponentEditor::Create(control, nullptr));
    Ref<IHostedWindow> window = editor->GetWindow(nullptr, dmDesign);
    // The window and the editor still exist and both had the control. The rendering and release
    // that follow must cope with its absence.
    control->Free();
    CXBitmap target = CanvexaTest::Render(20, 20, 0xFFFFFFFF, [&](TCXGraphics& G) {
      window->RenderPreview({0, 0}, {20, 20}, 0xFFFFFFFF, CXGraphics(&G));
    });
    window = nullptr;
    editor->ReleaseWindow();
    // Releasing must not put the freed control back into its former parent.
    EXPECT_EQ(home->ControlCount(), 0);
    editor = nullptr;
    home->Free();
  }
  // Its former parent goes: the control stays parentless when released.
  {
    TForm* home = TForm::Create(nullptr);
    TTwoColours* control = TTwoColours::Create(nullptr);
    control->SetParent(home);
    Ref<THostedControlPreviewComponentEditor> editor(THostedControlPreviewComponentEditor::Create(control, nullptr));
    Ref<IHostedWindow> window = editor->GetWindow(nullptr, dmDesign);
    // The control is in the preview's form at this point, so freeing its home does not take it
    // along. Its way back is gone, though.
    home->Free();
    window = nullptr;
    editor = nullptr;
    EXPECT_EQ(control->Parent(), nullptr);
    control->Free();
  }
  Application->DrainMessages();
}

// A control at home at (12, 14, 40 x 20) whose preview is shown on a surface.
struct THomedPreview {
  // Members are initialised in the order they are declared, so Home exists before Control takes it
  // as owner. There is no destructor for the forms: each test frees them, in the order it wants to
  // examine.
  TForm* Home = TForm::Create(nullptr);
  TTwoColours* Control = TTwoColours::Create(Home);
  TForm* Surface = TForm::Create(nullptr);
  Ref<THostedControlPreviewComponentEditor> Editor;
  Ref<IHostedWindow> Window;
  THomedPreview() {
    Control->SetBounds(12, 14, 40, 20);
    Control->SetParent(Home);
    Editor = Ref<THostedControlPreviewComponentEditor>(THostedControlPreviewComponentEditor::Create(Control, nullptr));
    Window = Editor->GetWindow(Surface, dmDesign);
  }
  // Not a mere query: GetWindow places the form on the surface, so this call is what shows the
  // preview.
  bool Shown() { return Window && Window->GetWindow(Surface); }
};

// The surface a preview is shown on goes first (the diagram closes): the
// control is given back to its home, not freed with the preview's form, and
// releasing the window later frees nothing twice.
TEST(ControlPreviewEditor, ASurfaceThatGoesFirstLeavesTheControlAtHome) {
  THomedPreview p;
  ASSERT_TRUE(p.Shown());
  // The names refer to the members of p, so setting window to nullptr clears the fixture's own
  // reference. They are bound by position and must follow the declaration order.
  auto& [home, control, surface, editor, window] = p;
  window = nullptr;
  surface->Free();
  // Stops the test if the control is lost, because the lines below would use a freed object.
  ASSERT_EQ(home->ControlCount(), 1) << "the control went with the surface";
  EXPECT_EQ(control->Parent(), home);
  EXPECT_EQ(control->BoundsRect(), (TRect{12, 14, 52, 34}));
  editor->ReleaseWindow();
  // The release leaves the editor usable, and this second window borrows the control again.
  EXPECT_FALSE(editor->GetWindow(nullptr, dmDesign) == nullptr) << "a new window can be made";
  // Ending the editor gives the control back a second time, so its parent is home again before
  // home is freed.
  editor = nullptr;
  EXPECT_EQ(control->Parent(), home);
  home->Free();
  Application->DrainMessages();
}

// The box still holds the window when its form goes: with the surface (the
// diagram closes) or with the editor (the box drops its editors first). The
// box's later calls place, show and render nothing, and the control is home.
TEST(ControlPreviewEditor, AWindowHeldPastItsFormShowsNothing) {
  for (const bool surfaceGoes : {true, false}) {
    SCOPED_TRACE(surfaceGoes ? "the surface goes" : "the editor goes");
    THomedPreview p;
    ASSERT_TRUE(p.Shown());
    auto& [home, control, surface, editor, window] = p;
    if (surfaceGoes) {
      surface->Free();
      // A fresh surface takes the place of the freed one, so the calls below have a live parent to
      // ask about in both rounds.
      surface = TForm::Create(nullptr);
    } else {
      editor = nullptr;
    }
    // The control must already be home although the test still holds the window; its return does
    // not wait for the last reference.
    EXPECT_EQ(control->Parent(), home);
    window->SetRect({0, 0, 80, 40});
    window->SetPosition(5, 5);
    EXPECT_EQ(window->GetWindow(surface), nullptr);
    EXPECT_EQ(surface->ControlCount(), 0);
    CXBitmap target = CanvexaTest::Render(40, 20, 0xFFFFFFFF, [&](TCXGraphics& G) {
      window->BeginRender(0xFFFFFFFF, true);
      window->RenderPreview({0, 0}, {40, 20}, 0xFFFFFFFF, CXGraphics(&G));
    });
    // Pixel 5, 10 would be red if the control's left half were drawn, so exact white shows that
    // the picture was left alone.
    EXPECT_TRUE(CanvexaTest::ColorNear(target->GetPixel(5, 10), 0xFFFFFFFF, 0)) << "nothing drawn";
    window = nullptr;
    // Already nil in the second round, where this does nothing. In the first it ends the editor
    // after its form has gone, and the control must stay where it is.
    editor = nullptr;
    EXPECT_EQ(control->Parent(), home);
    EXPECT_EQ(control->BoundsRect(), (TRect{12, 14, 52, 34}));
    surface->Free();
    home->Free();
    Application->DrainMessages();
  }
}

} // namespace
} // namespace Korvane::Testing
