// The user-interface components' previews on their boxes in the IDE's main
// window, under xdotool's pointer in a virtual X server, positions from the
// live boxes and preview windows: the grip at a preview's corner, reached in
// steps from the preview's middle or from outside the box, resizes the
// preview by the drag, and each resize is one step of its own to undo.
#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <filesystem>
#include <fstream>

#include "DiagramInputSupport.h"
#include "PLPackages.h"
#include "RZEditorExtTypes.h"
#include "RZEFormDesignViewsFormUnit.h"
#include "RZEFormDesignerFormUnit.h"
#include "RZEditorToolForm.h"
#include "JsonTestSupport.h"
#include "ShellTestSupport.h"

namespace Korvane {
namespace hostedpreviewinput {
namespace fs = std::filesystem;

struct HostedPreviewInput : ::testing::Test {
  TSettingsHome Home;
  TWatchedDialogs Dialogs;
  TMainForm* Form = nullptr;

  // A button above a check box, each with its preview, both in view.
  void SetUp() override {
    const fs::path file = Home.Path / "controls.rzx";
    std::ofstream(file) << R"({"Units":[{"Type":"Diagram","Name":"__PinlaceRootUnit__","*":[)"
                           R"({"Type":"Component","Name":"Button1","X":256,"Y":256,"Instance":{"TJQButton":{}},"*":[]},)"
                           R"({"Type":"Component","Name":"CheckBox1","X":256,"Y":336,"Instance":{"TJQCheckBox":{}},"*":[]}]}],)"
                           R"("Content":"Pinlace Diagram","Product":"Pinlace Studio","Version":"2"})";
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    s.Arguments = {String(file.string())};
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 1000, 700);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Canvas()->ClientToScreen(TPoint{0, 0}).Y > 0 && Form->Active(); }));
    Application->DrainMessages();
  }
  void TearDown() override {
    if (Form) {
      Xdotool("xdotool mouseup 1");
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
  }
  // The form unit whose Design page the gestures are made on (nil: the Main page's diagram).
  TRZEFormDesignViewsForm* UnitView() {
    if (!InUnit) return nullptr;
    TPageControl* pages = Form->ProjectViewForm()->PageControl;
    return pages->PageCount() > 1 ? dynamic_cast<TRZEFormDesignViewsForm*>(pages->Pages(1)->Controls(0)) : nullptr;
  }
  TRZEGraph* Graph() {
    TRZEFormDesignViewsForm* unit = UnitView();
    return unit ? dynamic_cast<TRZEGraph*>(unit->Graph().Get()) : DiagramGraph(Form);
  }
  TRZDrawForm* Canvas() {
    TRZEFormDesignViewsForm* unit = UnitView();
    return unit ? unit->GetDesignForm()->DrawForm : Form->DesignForm()->DrawForm;
  }
  TRZEComponent* Box(const char* AName) {
    TRZEFormDesignViewsForm* unit = UnitView();
    TComponent* c = (unit ? static_cast<TComponent*>(unit->DesignerForm()) : Form->RootComponent())->FindComponent(AName);
    return c ? Graph()->GetProxiesList()->GetComponentProxy(c, false) : nullptr;
  }
  // The preview's bottom-right corner, where the grip sits, on the screen.
  TPoint Corner(TRZEComponent* ABox) {
    const TPoint p = ABox->GetPosition(), h = ABox->GetHostedPosition();
    const TSize s = ABox->GetHostedSize();
    const float z = Graph()->GetZoom();
    return Canvas()->ClientToScreen({int32_t(std::lround((p.X + h.X + s.cx) * z)), int32_t(std::lround((p.Y + h.Y + s.cy) * z))});
  }
  bool InUnit = false;
  // Moves the pointer to AScreen and waits for the canvas to hear it there.
  bool MoveHeard(TPoint AScreen) {
    Xdotool(MoveTo(AScreen));
    const TPoint at = Canvas()->ScreenToClient(AScreen);
    return PumpUntil([&] { return Graph()->FRealMousePos == at; });
  }
  // Reaches the grip of ABox's preview in a hand's steps (from the preview's
  // middle, or from below the box), presses it, drags it by ADrag and
  // releases it; the preview then has its size grown by ADrag.
  void DragGrip(const char* ABox, bool AFromInside, TPoint ADrag) {
    TRZEComponent* box = Box(ABox);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->GetHostedWindow());
    TControl* window = box->GetHostedWindow()->GetWindow(Canvas());
    ASSERT_NE(window, nullptr);
    const TPoint corner = Corner(box);
    const TSize before = box->GetHostedSize();
    const TPoint from = AFromInside ? window->ClientToScreen(TPoint{window->Width() / 2, window->Height() / 2})
                                    : TPoint{corner.X - 20, corner.Y + 40};
    for (int i = 0; i < 10; ++i) {
      const TPoint step{from.X + (corner.X - from.X) * i / 10, from.Y + (corner.Y - from.Y) * i / 10};
      // The grip takes the moves over it (3 pixels about the corner).
      if (std::abs(step.X - corner.X) <= 4 && std::abs(step.Y - corner.Y) <= 4) break;
      ASSERT_TRUE(MoveHeard(step)) << "step " << i;
    }
    TRZEResizePoint* grip = Graph()->GetResizePoint();
    ASSERT_NE(grip, nullptr);
    Xdotool(MoveTo(corner));
    ASSERT_TRUE(PumpUntil([&] {
      return grip->Visible() && QApplication::widgetAt(QCursor::pos()) == grip->Widget();
    })) << "no grip under the pointer at the corner";
    Xdotool("xdotool mousedown 1");
    ASSERT_TRUE(PumpUntil([&] { return Graph()->FMainMouseDown && Graph()->FMouseDownHitInfo == TRZEHitInfo::Size; }))
        << "the press took no grip";
    ASSERT_TRUE(MoveHeard({corner.X + ADrag.X / 2, corner.Y + ADrag.Y / 2}));
    ASSERT_TRUE(MoveHeard({corner.X + ADrag.X, corner.Y + ADrag.Y})) << "the drag's moves reach no window";
    Xdotool("xdotool mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return !Graph()->FMainMouseDown; })) << "no release";
    // The drag in diagram units; the window shows the preview at the zoom.
    const float z = Graph()->GetZoom();
    const TSize after{before.cx + int32_t(std::lround(ADrag.X / z)), before.cy + int32_t(std::lround(ADrag.Y / z))};
    auto shows = [&](int32_t AShown, int32_t ASize) { return std::abs(AShown - ASize * z) <= 1.0f; };
    ASSERT_TRUE(PumpUntil([&] { return Size(ABox) == after && shows(window->Width(), after.cx) && shows(window->Height(), after.cy); }))
        << "the preview has " << Size(ABox).cx << " x " << Size(ABox).cy << ", shows " << window->Width() << " x "
        << window->Height();
  }
  TSize Size(const char* ABox) { return Box(ABox)->GetHostedSize(); }
};


// The grip holds the pointer from the press to the release: the refresh at
// the press hid and showed it again, and the pointer leaving the box in the
// drag hid it, and either way the drag's moves and release reached no window.
TEST_F(HostedPreviewInput, TheGripReachedFromInsideOrOutsideThePreviewResizesItByTheDrag) {
  struct TCase {
    const char* Box;
    bool FromInside;
    TPoint Drag;
  } cases[] = {{"Button1", true, {20, 12}},
               {"CheckBox1", true, {20, 12}},
               {"Button1", false, {-10, -6}},
               {"CheckBox1", false, {-10, -6}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Box) + (c.FromInside ? " from inside" : " from outside"));
    ASSERT_NO_FATAL_FAILURE(DragGrip(c.Box, c.FromInside, c.Drag));
  }
}

// Each resize is a step of its own: the second one's step held the size
// before the first (the diagram was not read again after a resize), equalled
// the first's and was dropped, so Ctrl+Z took both back.
TEST_F(HostedPreviewInput, CtrlZAfterTwoResizesTakesBackOnlyTheSecond) {
  const TSize original = Size("Button1");
  const int32_t steps = Form->Graph()->GetUndoList()->GetCount();
  ASSERT_NO_FATAL_FAILURE(DragGrip("Button1", true, {20, 12}));
  const TSize first = Size("Button1");
  ASSERT_NO_FATAL_FAILURE(DragGrip("Button1", true, {-10, -6}));
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), steps + 2);
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetUndoList()->GetCount() < steps + 2 && Box("Button1"); }));
  EXPECT_TRUE(PumpUntil([&] { return Size("Button1") == first; }))
      << Size("Button1").cx << " x " << Size("Button1").cy << ", the first resize gave " << first.cx << " x " << first.cy;
  Xdotool("xdotool key ctrl+z");
  EXPECT_TRUE(PumpUntil([&] { return Size("Button1") == original; }));
}

// A click on a control's preview is the box's as a click on a filter's box:
// with Shift it adds the box to the selection or takes it out (Shift was
// dropped on the way from the preview, so each such click chose its box
// alone), and the keys go to the canvas after it (the preview let go of the
// focus and no one took it, so Ctrl+A selected nothing).
TEST_F(HostedPreviewInput, ShiftClickOnAPreviewTogglesItsBoxAndTheKeysThenReachTheCanvas) {
  auto middle = [&](const char* ABox) {
    TControl* window = Box(ABox)->GetHostedWindow()->GetWindow(Canvas());
    return window->ClientToScreen(TPoint{window->Width() / 3, window->Height() / 2});
  };
  auto selected = [&](bool AButton, bool ACheck) -> ::testing::AssertionResult {
    if (PumpUntil([&] { return Box("Button1")->IsSelected() == AButton && Box("CheckBox1")->IsSelected() == ACheck; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Button1 " << (Box("Button1")->IsSelected() ? "chosen" : "not chosen")
                                         << ", CheckBox1 " << (Box("CheckBox1")->IsSelected() ? "chosen" : "not chosen");
  };
  ASSERT_TRUE(Box("Button1")->GetHostedWindow() && Box("CheckBox1")->GetHostedWindow());
  const TPoint button = Box("Button1")->GetPosition(), check = Box("CheckBox1")->GetPosition();
  auto shiftClick = [&](const char* ABox) { Xdotool(MoveTo(middle(ABox)) + " keydown shift click 1 keyup shift"); };
  Xdotool(MoveTo(middle("CheckBox1")) + " click 1");
  ASSERT_TRUE(selected(false, true)) << "a plain click chooses its box alone";
  Xdotool("xdotool key ctrl+a");
  EXPECT_TRUE(selected(true, true)) << "Ctrl+A after a click on a preview";
  shiftClick("Button1");
  EXPECT_TRUE(selected(false, true)) << "Shift+click on a chosen box takes it out";
  shiftClick("CheckBox1");
  EXPECT_TRUE(selected(false, false));
  shiftClick("Button1");
  EXPECT_TRUE(selected(true, false)) << "Shift+click adds the box";
  shiftClick("CheckBox1");
  EXPECT_TRUE(selected(true, true));
  EXPECT_EQ(Box("Button1")->GetPosition(), button) << "no click moved a box";
  EXPECT_EQ(Box("CheckBox1")->GetPosition(), check);
  EXPECT_FALSE(Form->Graph()->IsModified());
}

// The previews through the lifetimes a user gives their components: the
// button's preview clicked and Del pressed, Ctrl+Z, Ctrl+Shift+Z, Ctrl+Z
// again, F9, Ctrl+F2 and New. After each step the canvas shows exactly the
// previews of the boxes there are, each of its own live component (none of a
// freed one, none left behind), and the window then goes (ASan: nothing
// freed is touched, no window is left).
TEST_F(HostedPreviewInput, PreviewsFollowTheirComponentsThroughDeleteUndoRedoRunAndStop) {
  auto shown = [&] { return PreviewsShownAreTheBoxes(Canvas(), {Box("Button1"), Box("CheckBox1")}); };
  auto settled = [&](const char* AWhat, bool AButton) {
    EXPECT_TRUE(PumpUntil([&] { return (Box("Button1") != nullptr) == AButton && Box("CheckBox1") && shown(); }))
        << AWhat << ": " << shown().message();
  };
  ASSERT_TRUE(shown());
  TControl* window = Box("Button1")->GetHostedWindow()->GetWindow(Canvas());
  Xdotool(MoveTo(window->ClientToScreen(TPoint{window->Width() / 3, window->Height() / 2})) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Box("Button1")->IsSelected(); }));
  Xdotool("xdotool key Delete");
  settled("deleted", false);
  Xdotool("xdotool key ctrl+z");
  settled("undone", true);
  Xdotool("xdotool key ctrl+shift+z");
  settled("redone", false);
  Xdotool("xdotool key ctrl+z");
  settled("undone again", true);
  Xdotool("xdotool key F9");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmExecute; })) << "no run";
  settled("running", true);
  Xdotool("xdotool key ctrl+F2");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign; })) << "no stop";
  settled("stopped", true);
  // The diagram closed (New): no preview stays on the canvas.
  Form->Graph()->ClearModified();
  Form->NewCommand(nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !Box("Button1") && !Box("CheckBox1") && shown(); })) << shown().message();
}

// The IDE closed while the diagram runs with its previews shown (the
// fixture's end frees the main window): the run stops, the previews go with
// their boxes (ASan: nothing freed is touched, no window is left).
TEST_F(HostedPreviewInput, TheIDEClosedWhileTheDiagramRunsLetsThePreviewsGo) {
  Xdotool("xdotool key F9");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmExecute; })) << "no run";
  EXPECT_TRUE(PumpUntil([&] { return PreviewsShownAreTheBoxes(Canvas(), {Box("Button1"), Box("CheckBox1")}); }));
  Form->Free();
  Form = nullptr;
  Application->DrainMessages();
}

// A form unit holding the boxes AItems (JSON items beside its form's box),
// opened with its Design page shown (zoomed to a half, so the boxes are in
// view), the gestures made there; the diagram unmodified.
struct UnitPreviewInput : HostedPreviewInput {
  void OpenUnit(const std::string& AItems) {
    const fs::path file = Home.Path / "unit-controls.rzx";
    std::ofstream(file) << R"({"Units":[{"Type":"Diagram","Name":"__PinlaceRootUnit__","*":[],"Sub Graphs":[)"
                           R"({"Type":"Form","Name":"Form1","*":[{"Type":"Component","Name":"Form1","X":48,"Y":160,"*":[]},)"
                        << AItems << R"(]}]}],"Content":"Pinlace Diagram","Product":"Pinlace Studio","Version":"2"})";
    Form->LoadFile(String(file.string()));
    TPageControl* pages = Form->ProjectViewForm()->PageControl;
    ASSERT_EQ(pages->PageCount(), 2);
    pages->SetActivePage(pages->Pages(1));
    Form->ProjectViewForm()->PageControlChange(nullptr);
    InUnit = true;
    ASSERT_NE(UnitView(), nullptr);
    UnitView()->PageControl->SetActivePage(UnitView()->DesignTabSheet);
    ASSERT_TRUE(PumpUntil([&] { return Canvas()->ClientToScreen(TPoint{0, 0}).Y > 0 && Canvas()->ClientWidth() > 300; }))
        << "the unit's Design page is not shown";
    Graph()->SetZoom(0.5f);
    Application->DrainMessages();
    ASSERT_FALSE(Form->Graph()->IsModified());
  }
  // The stored window of the unit's box ABox in a saved file: "[width,height]" or "null".
  std::string StoredWindow(const char* ABox) {
    const String saved = (Home.Path / "unit-saved.rzx").string();
    const bool modified = Form->Graph()->IsModified();
    Form->Graph()->SetModified();
    EXPECT_TRUE(Form->SaveDiaram(saved, false));
    if (modified) Form->Graph()->SetModified();
    return Jq(ReadText(saved), ".Units[0][\"Sub Graphs\"][0][\"*\"][] | select(.Name == \"" + std::string(ABox) +
                                   "\") | .Window | if . then [.Width, .Height] else . end");
  }
  int32_t Steps() { return Form->Graph()->GetUndoList()->GetCount(); }
  // An edit made: Save is offered and it is one step, which Ctrl+Z takes back
  // to what ABox stored before and Ctrl+Shift+Z forward again.
  void ExpectOneStepOfTheDiagram(const char* ABox, int32_t ASteps, const std::string& ABefore) {
    Application->DrainMessages();
    EXPECT_TRUE(Form->Graph()->IsModified()) << "Save is not offered";
    EXPECT_TRUE(Form->SaveAction->Enabled());
    EXPECT_EQ(Steps(), ASteps + 1) << "not one step of the diagram";
    const std::string after = StoredWindow(ABox);
    EXPECT_NE(after, ABefore);
    Xdotool("xdotool key --clearmodifiers ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return Steps() == ASteps && Box(ABox); })) << "nothing undone";
    EXPECT_EQ(StoredWindow(ABox), ABefore) << "undone";
    Xdotool("xdotool key --clearmodifiers ctrl+shift+z");
    ASSERT_TRUE(PumpUntil([&] { return Steps() == ASteps + 1 && Box(ABox); })) << "nothing redone";
    EXPECT_EQ(StoredWindow(ABox), after) << "redone";
  }
};

// A resize of a preview on a form unit's Design page is an edit of the
// diagram: Save is offered, the step is the diagram's, Ctrl+Z gives back the
// size there was and Ctrl+Shift+Z the new one (jq). The step went on the
// unit's own list and only the unit was marked modified.
TEST_F(UnitPreviewInput, AResizeOnAUnitsDesignPageIsAStepOfTheDiagramAndOffersSave) {
  ASSERT_NO_FATAL_FAILURE(OpenUnit(R"({"Type":"Component","Name":"Button2","X":176,"Y":48,"Instance":{"TJQButton":{}},"*":[]})"));
  ASSERT_TRUE(PumpUntil([&] { return Box("Button2") && Box("Button2")->GetHostedWindow(); })) << "no preview";
  const std::string before = StoredWindow("Button2");
  ASSERT_EQ(before, "[" + std::to_string(Size("Button2").cx) + "," + std::to_string(Size("Button2").cy) + "]");
  const int32_t steps = Steps();
  ASSERT_NO_FATAL_FAILURE(DragGrip("Button2", false, {20, 12}));
  ASSERT_NO_FATAL_FAILURE(ExpectOneStepOfTheDiagram("Button2", steps, before));
}

// A click on a box's preview button on a form unit's Design page opens its
// preview as an edit of the diagram, as the resize above.
TEST_F(UnitPreviewInput, APreviewOpenedOnAUnitsDesignPageIsAStepOfTheDiagramAndOffersSave) {
  ASSERT_NO_FATAL_FAILURE(OpenUnit(R"({"Type":"Component","Name":"SignalGen1","X":176,"Y":48,"Instance":{"TWYSignalGen":{}},"*":[]})"));
  std::vector<TRZEButton*> buttons;
  ASSERT_TRUE(PumpUntil([&] { return Box("SignalGen1") && !(buttons = EditorButtons(Box("SignalGen1"))).empty(); }))
      << "no preview button";
  ASSERT_FALSE(Box("SignalGen1")->GetHostedWindow());
  const std::string before = StoredWindow("SignalGen1");
  const int32_t steps = Steps();
  const TPoint corner = buttons.front()->GetAbsolutePosition();
  const TSize size = buttons.front()->GetButtonSize();
  const float z = Graph()->GetZoom();
  Xdotool(MoveTo(Canvas()->ClientToScreen({int32_t(std::lround((corner.X + size.cx / 2) * z)),
                                            int32_t(std::lround((corner.Y + size.cy / 2) * z))})) +
          " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Box("SignalGen1")->GetHostedWindow(); })) << "the click opened no preview";
  ASSERT_NO_FATAL_FAILURE(ExpectOneStepOfTheDiagram("SignalGen1", steps, before));
}

} // namespace hostedpreviewinput
} // namespace Korvane
