// Debug windows and previews in the IDE, in a virtual X server under
// xdotool's pointer: in the signal chain demo's debug run, resting on either
// wire (generator into filter, filter into logger) shows the signal window, a
// scope, in the control hint, named by the wire's buffer stream; a logic
// source's box shows its check box at once, and only a click on it while
// designing flips the value with one "Modified" step (opening and running add
// none). Positions come from the live objects, every wait is on a condition.
#include <QApplication>

#include <filesystem>
#include <fstream>
#include <optional>

#include "DiagramInputSupport.h"
#include "ImageHint.h"
#include "RZEditorDesigner.h"
#include "RZEditorToolForm.h"
#include "RZEditorUndo.h"
#include "RealInputTestMain.h"
#include "ShellTestSupport.h"
#include "System.Published.h"
#include "Vcl.Buttons.h"

namespace Korvane {
namespace debughintinput {

struct DebugHintInput : ::testing::Test {
  TSettingsHome Home;
  TWatchedDialogs Dialogs;
  TMainForm* Form = nullptr;
  fs::path OldDir;
  void SetUp() override {
    OldDir = fs::current_path();
    fs::current_path(Home.Path);
  }
  void Open(const String& AFile) {
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    s.Arguments = {AFile};
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 1000, 700);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->RunButton->ClientToScreen(TPoint{0, 0}).Y > 0 && Form->Active(); }));
  }
  void TearDown() override {
    if (Form) {
      Form->Graph()->StopExecution();
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
    fs::current_path(OldDir);
  }
  TRZEGraph* Graph() { return DiagramGraph(Form); }
  TRZEPinProxyPoint* Pin(const String& ABox, const String& APin) { return BoxPin(Form, ABox, APin); }
  TPoint Screen(const TPoint& ADiagram) { return DiagramToScreen(Form, ADiagram); }
  std::optional<TPoint> OnWire(TRZEPinProxyPoint* ASink) { return Korvane::OnWire(Form, ASink); }
  bool HintShown() {
    TAlphaControlHostHintWindow* w = Form->DebugHintWindow()->HintWindow();
    return w && w->Visible() && w->HostedControl();
  }
  void ClickDebug() {
    Xdotool(MoveTo(Form->DebugButton->ClientToScreen(
                TPoint{Form->DebugButton->Width() / 2, Form->DebugButton->Height() / 2})) +
            " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Graph()->GetMode() == dmDebug; })) << "no debug run";
  }
  // Away from every wire first, until the graph has seen the pointer there
  // (so that the rest is a new one: motions in quick succession come as
  // one), then a rest on the wire into the pin ASink of ABox: answers the
  // hint's control.
  TControl* RestOnWire(const String& ABox, const String& ASink) {
    EXPECT_TRUE(PumpUntil([&] { return OnWire(Pin(ABox, ASink)).has_value(); })) << "the wire is not routed";
    if (!OnWire(Pin(ABox, ASink))) return nullptr;
    Xdotool(MoveTo(Away()));
    EXPECT_TRUE(PumpUntil([&] { return !HintShown() && !Graph()->FHighlightedComponent; })) << "a hint stays";
    Xdotool(MoveTo(Screen(*OnWire(Pin(ABox, ASink)))));
    Xdotool("xdotool mousemove_relative --sync 0 1");
    EXPECT_TRUE(PumpUntil([&] { return HintShown(); })) << "no hint on the wire";
    return HintShown() ? Form->DebugHintWindow()->HintWindow()->HostedControl() : nullptr;
  }
  // An empty place of the canvas: above and left of the first box.
  TPoint Away() {
    TComponent* c = Form->RootComponent()->FindComponent("SignalGen1");
    TRZEComponent* box = c ? Graph()->GetProxiesList()->GetComponentProxy(c, false) : nullptr;
    return box ? Screen({box->GetPosition().X - 24, box->GetPosition().Y - 24}) : Screen({8, 8});
  }
};

TEST_F(DebugHintInput, BothWiresOfTheSignalChainShowTheSignalWindow) {
  ASSERT_NO_FATAL_FAILURE(Open(String(KV_DEMOS) + "/SignalChain.rzx"));
  // The whole chain inside the canvas between the side panels of the virtual screen.
  Graph()->SetZoom(0.6f);
  ASSERT_TRUE(Graph()->WaitForRouting(20000));
  ASSERT_NO_FATAL_FAILURE(ClickDebug());
  for (const char* sink : {"LowPass1", "Logger1"}) {
    SCOPED_TRACE(sink);
    TControl* control = RestOnWire(sink, "Input");
    ASSERT_NE(control, nullptr);
    TAlphaControlHostHintWindow* hint = Form->DebugHintWindow()->HintWindow();
    EXPECT_NE(FindControl(control, "TWYScope"), nullptr) << control->ClassName() << " " << hint->Text();
    EXPECT_EQ(hint->Text(), "Real Buffer");
    // The pointer rests on: the hint goes by itself (5000 ms and the fade).
    ASSERT_TRUE(PumpUntil([&] { return !HintShown(); }, 30)) << "the hint stays";
  }
}

TEST_F(DebugHintInput, ALogicSourceShowsItsCheckBoxAndOnlyAClickWhileDesigningMarksTheDesignModified) {
  const fs::path file = Home.Path / "source.rzx";
  {
    std::ofstream out(file);
    out << R"({"Units":[{"Type":"Diagram","Name":"__PinlaceRootUnit__","*":[{"Type":"Component","Name":"Source1",)"
           R"("X":48,"Y":48,"Instance":{"TQBSource":{}},"*":[]}]}],"Content":"Pinlace Diagram",)"
           R"("Product":"Pinlace Studio","Version":"2"})";
  }
  ASSERT_NO_FATAL_FAILURE(Open(String(file.string())));
  ASSERT_NE(Form->RootComponent(), nullptr);
  TComponent* source = Form->RootComponent()->FindComponent("Source1");
  ASSERT_NE(source, nullptr);
  const TPublishedProperty* value = FindPublishedProperty(source->ClassType(), "Value");
  ASSERT_NE(value, nullptr);
  // Found anew each time: a stop brings the design back with new components.
  auto valueOf = [&] {
    TComponent* now = Form->RootComponent() ? Form->RootComponent()->FindComponent("Source1") : nullptr;
    return now && value->GetValue(now).AsBoolean();
  };
  // Shown at once: the check box on the canvas.
  TControl* check = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    check = Form->DesignForm() ? FindControl(Form->DesignForm()->DrawForm, "TCheckBox") : nullptr;
    return check && check->Visible() && check->Width() > 0 && check->ClientToScreen(TPoint{0, 0}).Y > 0;
  })) << "no check box on the box";
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), 0) << "opening the file made a step";
  EXPECT_FALSE(Form->Graph()->IsModified());
  const bool before = valueOf();
  const TPoint at = check->ClientToScreen(TPoint{check->Width() / 2, check->Height() / 2});
  Xdotool(MoveTo(at) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return valueOf() != before; })) << "the click did not flip the value";
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetUndoList()->GetCount() == 1; }));
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetItem(0)->GetCaption(), "Modified");
  EXPECT_TRUE(Form->Graph()->IsModified());
  // Running shows the value and adds no step.
  Form->Graph()->ClearModified();
  Xdotool(MoveTo(Form->RunButton->ClientToScreen(
                 TPoint{Form->RunButton->Width() / 2, Form->RunButton->Height() / 2})) +
             " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Graph()->GetMode() == dmExecute; })) << "no run";
  Form->Graph()->StopExecution();
  ASSERT_TRUE(PumpUntil([&] { return Graph()->GetMode() == dmDesign; }));
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), 1);
  EXPECT_FALSE(Form->Graph()->IsModified());
  EXPECT_EQ(valueOf(), !before) << "the run lost the value";
}

} // namespace debughintinput
} // namespace Korvane
