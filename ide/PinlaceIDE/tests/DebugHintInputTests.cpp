// Debug windows and previews in the IDE, in a virtual X server under
// xdotool's pointer: in the signal chain demo's debug run, resting on either
// wire (generator into filter, filter into logger) shows the signal window, a
// scope, in the control hint, named by the wire's buffer stream; a logic
// source's box shows its check box at once, and only a click on it while
// designing flips the value with one "Modified" step (opening and running add
// none). Positions come from the live objects, every wait is on a condition.
#include <QApplication>
#include <QElapsedTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "ImageHint.h"
#include "MainFormUnit.h"
#include "RZEditorComponent.h"
#include "RZEditorDesigner.h"
#include "RZEditorDrawForm.h"
#include "RZEditorGraph.h"
#include "RZEditorToolForm.h"
#include "RZEditorUndo.h"
#include "RealInputTestMain.h"
#include "ShellInputSupport.h"
#include "ShellTestSupport.h"
#include "System.Published.h"
#include "Vcl.Buttons.h"

namespace Korvane {
namespace debughintinput {

TMainForm* gIdleForm = nullptr;

template <class F> bool Pump(F&& ADone, double ASeconds = 20.0) {
  QElapsedTimer t;
  t.start();
  while (!ADone()) {
    if (t.elapsed() > ASeconds * 1000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    Application->ProcessMessages();
    if (gIdleForm) gIdleForm->ActionList->UpdateActions();
  }
  return true;
}

std::string RunXdotool(const std::string& ACommand) {
  return KVRunServing(ACommand, [](const std::function<bool()>& ADone) { return Pump(ADone); });
}

// The first control of the class inside AControl (itself included).
TControl* FindControl(TControl* AControl, const String& AClass) {
  if (!AControl) return nullptr;
  if (AControl->ClassName() == AClass) return AControl;
  if (auto* w = dynamic_cast<TWinControl*>(AControl))
    for (int32_t i = 0; i < w->ControlCount(); ++i)
      if (TControl* c = FindControl(w->Controls(i), AClass)) return c;
  return nullptr;
}

struct DebugHintInput : ::testing::Test {
  TSettingsHome Home;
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
    gIdleForm = Form;
    ASSERT_TRUE(Pump([&] { return Form->RunButton->ClientToScreen(TPoint{0, 0}).Y > 0 && Form->Active(); }));
  }
  void TearDown() override {
    gIdleForm = nullptr;
    if (Form) {
      Form->Graph()->StopExecution();
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
    fs::current_path(OldDir);
  }
  TRZEGraph* Graph() { return dynamic_cast<TRZEGraph*>(Form->Graph().Get()); }
  TRZEPinProxyPoint* Pin(const String& ABox, const String& APin) {
    TComponent* c = Form->RootComponent()->FindComponent(ABox);
    TRZEComponent* box = c ? Graph()->GetProxiesList()->GetComponentProxy(c, false) : nullptr;
    if (!box) return nullptr;
    for (TRZEPinProxyPoint* p : box->GetAllPins()->Items())
      if (p->GetShortName() == APin) return p;
    return nullptr;
  }
  TPoint Screen(const TPoint& ADiagram) {
    const float z = Graph()->GetZoom();
    return Form->DesignForm()->DrawForm->ClientToScreen(
        {int32_t(std::lround(ADiagram.X * z)), int32_t(std::lround(ADiagram.Y * z))});
  }
  // A point on the routed path of the wire into ASink that the graph answers with that wire alone.
  std::optional<TPoint> OnWire(TRZEPinProxyPoint* ASink) {
    TRZELink* link = ASink && ASink->GetLinksCount() ? ASink->GetLinks(0) : nullptr;
    if (!link || !link->GetPathUpdated()) return std::nullopt;
    const TCXRectF r = link->GetPathBounds();
    const int32_t y = int32_t(std::lround(r.Y + r.Height / 2));
    for (int32_t x = int32_t(r.X + r.Width / 3); x < int32_t(r.X + r.Width); ++x)
      for (int32_t dy = -int32_t(r.Height / 2); dy <= int32_t(r.Height / 2); ++dy)
        if (const TPoint p{x, y + dy}; link->HitTest(p) && Graph()->LinkHitTest(p) == link && !Graph()->ProxiHitTest(p))
          return p;
    return std::nullopt;
  }
  bool HintShown() {
    TAlphaControlHostHintWindow* w = Form->DebugHintWindow()->HintWindow();
    return w && w->Visible() && w->HostedControl();
  }
};

TEST_F(DebugHintInput, BothWiresOfTheSignalChainShowTheSignalWindow) {
  ASSERT_NO_FATAL_FAILURE(Open(String(KV_DEMOS) + "/SignalChain.rzx"));
  // The whole chain inside the canvas between the side panels of the virtual screen.
  Graph()->SetZoom(0.6f);
  ASSERT_TRUE(Graph()->WaitForRouting(20000));
  RunXdotool(MoveTo(Form->DebugButton->ClientToScreen(
                 TPoint{Form->DebugButton->Width() / 2, Form->DebugButton->Height() / 2})) +
             " click 1");
  ASSERT_TRUE(Pump([&] { return Graph()->GetMode() == dmDebug; })) << "no debug run";
  for (const char* sink : {"LowPass1", "Logger1"}) {
    SCOPED_TRACE(sink);
    ASSERT_TRUE(Pump([&] { return OnWire(Pin(sink, "Input")).has_value(); })) << "the wire is not routed";
    // Away from every wire first, so that the rest is a new one.
    RunXdotool(MoveTo(Screen({8, 8})));
    ASSERT_TRUE(Pump([&] { return !HintShown(); })) << "a hint stays";
    RunXdotool(MoveTo(Screen(*OnWire(Pin(sink, "Input")))));
    RunXdotool("xdotool mousemove_relative --sync 0 1");
    ASSERT_TRUE(Pump([&] { return HintShown(); })) << "no hint on the wire";
    TAlphaControlHostHintWindow* hint = Form->DebugHintWindow()->HintWindow();
    EXPECT_NE(FindControl(hint->HostedControl(), "TWYScope"), nullptr)
        << hint->HostedControl()->ClassName() << " " << hint->Text();
    EXPECT_EQ(hint->Text(), "Real Buffer");
    // The pointer rests on: the hint goes by itself (5000 ms and the fade).
    ASSERT_TRUE(Pump([&] { return !HintShown(); }, 30)) << "the hint stays";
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
  ASSERT_TRUE(Pump([&] {
    check = Form->DesignForm() ? FindControl(Form->DesignForm()->DrawForm, "TCheckBox") : nullptr;
    return check && check->Visible() && check->Width() > 0 && check->ClientToScreen(TPoint{0, 0}).Y > 0;
  })) << "no check box on the box";
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), 0) << "opening the file made a step";
  EXPECT_FALSE(Form->Graph()->IsModified());
  const bool before = valueOf();
  const TPoint at = check->ClientToScreen(TPoint{check->Width() / 2, check->Height() / 2});
  RunXdotool(MoveTo(at) + " click 1");
  ASSERT_TRUE(Pump([&] { return valueOf() != before; })) << "the click did not flip the value";
  ASSERT_TRUE(Pump([&] { return Form->Graph()->GetUndoList()->GetCount() == 1; }));
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetItem(0)->GetCaption(), "Modified");
  EXPECT_TRUE(Form->Graph()->IsModified());
  // Running shows the value and adds no step.
  Form->Graph()->ClearModified();
  RunXdotool(MoveTo(Form->RunButton->ClientToScreen(
                 TPoint{Form->RunButton->Width() / 2, Form->RunButton->Height() / 2})) +
             " click 1");
  ASSERT_TRUE(Pump([&] { return Graph()->GetMode() == dmExecute; })) << "no run";
  Form->Graph()->StopExecution();
  ASSERT_TRUE(Pump([&] { return Graph()->GetMode() == dmDesign; }));
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), 1);
  EXPECT_FALSE(Form->Graph()->IsModified());
  EXPECT_EQ(valueOf(), !before) << "the run lost the value";
}

} // namespace debughintinput
} // namespace Korvane
