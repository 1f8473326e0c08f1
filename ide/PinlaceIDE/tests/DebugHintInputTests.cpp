// Debug windows and previews in the IDE, in a virtual X server under
// xdotool's pointer: in the signal chain demo's debug run, resting on either
// wire (generator into filter, filter into logger) shows the signal window, a
// scope, in the control hint, named by the wire's buffer stream; a logic
// source's box shows its check box at once, and only a click on it while
// designing flips the value with one "Modified" step (opening and running add
// none). In a debug run of a diagram with one wire of each stream kind, the
// real buffer's window (counted: the hint frees each control once, the next
// rest makes a new one), the complex one's two channels, a number's value
// window (its label empty: nothing converts numbers to text), the Boolean's
// LED and the clock's LED with "<f> Hz" (off once the clock stops). An
// external real output's trace has its box's editor button only while the
// diagram runs: a click on it shows the output's data on the box, and the
// stop takes button and trace away.
// Positions come from the live objects, every wait is on a condition.
#include <QApplication>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include "DiagramInputSupport.h"
#include "ImageHint.h"
#include "JsonTestSupport.h"
#include "Korvane.Inplace.h"
#include "RZEditorDesigner.h"
#include "RZEditorPersistence.h"
#include "RZEditorToolForm.h"
#include "RZEditorUndo.h"
#include "RealInputTestMain.h"
#include "ShellInputSupport.h"
#include "ShellTestSupport.h"
#include "System.Published.h"
#include "System.SysUtils.h"
#include "Vcl.Buttons.h"
#include "WYScope.h"
#include "WYStreamOperations.h"

namespace Korvane {
namespace debughintinput {

String CaptionOf(TControl* AControl, const String& AClass);

// The counted debug windows of real buffers: made, and freed (below).
int gMade = 0, gFreed = 0;

struct DebugHintInput : ::testing::Test {
  TSettingsHome Home;
  TWatchedDialogs Dialogs;
  TMainForm* Form = nullptr;
  TWorkingFolder InHome{Home.Path}; // the working folder, back after the test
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
  // AControl still in the hint (the hint frees it when it goes).
  bool Hosts(TControl* AControl) {
    return HintShown() && Form->DebugHintWindow()->HintWindow()->HostedControl() == AControl;
  }
  // An empty place of the canvas: above and left of the first box.
  TPoint Away() {
    TComponent* c = Form->RootComponent()->FindComponent("SignalGen1");
    TRZEComponent* box = c ? Graph()->GetProxiesList()->GetComponentProxy(c, false) : nullptr;
    return box ? Screen({box->GetPosition().X - 24, box->GetPosition().Y - 24}) : Screen({8, 8});
  }
  // The running component AName (a stop brings the design back with new components).
  TComponent* Running(const String& AName) {
    return Form->RootComponent() ? Form->RootComponent()->FindComponent(AName) : nullptr;
  }
};

// A published property of AObject (nil object: an empty value).
TValue PublishedValue(TObject* AObject, const String& AName) {
  const TPublishedProperty* p = AObject ? FindPublishedProperty(AObject->ClassType(), AName) : nullptr;
  return p ? p->GetValue(AObject) : TValue();
}
void SetPublished(TObject* AObject, const String& AName, const TValue& AValue) {
  const TPublishedProperty* p = AObject ? FindPublishedProperty(AObject->ClassType(), AName) : nullptr;
  ASSERT_NE(p, nullptr) << AName;
  p->SetValue(AObject, AValue);
}
String CaptionOf(TControl* AControl, const String& AClass) {
  TControl* c = FindControl(AControl, AClass);
  return c ? PublishedValue(c, "Caption").AsString() : String("(no " + AClass + ")");
}

// The real buffer's debug window counted: the registered factory's controls,
// each carrying a component that goes with it.

class TFreedWithControl : public TComponent {
  KV_CLASS_INLINE(TFreedWithControl, TComponent)
public:
  using TComponent::TComponent;
  ~TFreedWithControl() override { ++gFreed; }
};

class TCountingDebugWindow : public TDataDebugWindow {
  KV_CLASS_INLINE(TCountingDebugWindow, TDataDebugWindow)
public:
  using KV_Constructors = TConstructors<TArgs<>>;
  TControl* CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin, const TDataDebugResizeProc& AOnResize,
                              const TGUID& AStreamAtOtherEnd) override {
    TControl* c = Inner ? Inner->CreateDebugWindow(APin, AStreamAtPin, AOnResize, AStreamAtOtherEnd) : nullptr;
    if (c) {
      TFreedWithControl::Create(c);
      ++gMade;
    }
    return c;
  }
  static inline Ref<IDataDebugWindow> Inner;
};

// Puts the counting factory in place of the real buffer's and gives the
// registration back (before the packages go with the main window).
struct TCountedRealBuffers {
  TClass Previous = nullptr;
  TCountedRealBuffers() {
    gMade = gFreed = 0;
    TCountingDebugWindow::Inner = GetDataDebugWindow(IRZWYRealStream::IID);
    if (auto* f = dynamic_cast<TDataDebugWindow*>(TCountingDebugWindow::Inner.Get()))
      Previous = static_cast<TObject*>(f)->ClassType();
    RegisterDataDebugWindow(IRZWYRealStream::IID, TCountingDebugWindow::ClassInfo());
  }
  ~TCountedRealBuffers() {
    if (Previous)
      RegisterDataDebugWindow(IRZWYRealStream::IID, Previous);
    else
      UnregisterDataDebugWindow(IRZWYRealStream::IID);
    TCountingDebugWindow::Inner = nullptr;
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

// A component of the test diagram: its name, class, place and links ("<pin>": "<box>.<pin>").
struct TBoxSpec {
  const char* Name;
  const char* Class;
  int32_t X, Y;
  std::vector<std::pair<const char*, const char*>> Links;
};

// One wire of each stream kind of the landed windows (real and complex
// buffers, a real value, a Boolean, a clock).
void WriteDiagram(const fs::path& AFile) {
  const TBoxSpec boxes[] = {
      {"SignalGen1", "TWYSignalGen", 48, 48,
       {{"OutputPin", "Fourier1.InputPin"}, {"OutputPin", "MinMax1.InputPin"}}},
      {"Fourier1", "TWYFourier", 256, 48, {{"OutputPin", "PowerSpectrum1.InputPin"}}},
      {"PowerSpectrum1", "TWYPowerSpectrum", 464, 48, {}},
      {"MinMax1", "TWYMinMax", 256, 176, {{"MaxOutputPin", "ExternalRealValueOutput1.InputPin"}}},
      {"ExternalRealValueOutput1", "TWYExternalRealValueOutput", 464, 176, {}},
      {"Source1", "TQBSource", 48, 304, {{"OutputPin", "Sink1.InputPin"}}},
      {"Sink1", "TQBSink", 256, 304, {}},
      {"ClockGen1", "TPXClockGen", 48, 432, {{"OutputPin", "TFlipFlop1.ClockPin"}}},
      {"TFlipFlop1", "TQBTFlipFlop", 256, 432, {}},
  };
  std::string items;
  for (const TBoxSpec& b : boxes) {
    std::map<std::string, std::vector<std::string>> pins;
    for (const auto& [pin, to] : b.Links) pins[pin].push_back(to);
    std::string instance;
    for (const auto& [pin, to] : pins) {
      std::string links;
      for (const std::string& t : to) links += (links.empty() ? "\"" : ",\"") + t + "\"";
      instance += (instance.empty() ? "" : ",") + ("\"" + pin + "\":{\"Links\":[" + links + "]}");
    }
    items += std::string(items.empty() ? "" : ",") + "{\"Type\":\"Component\",\"Name\":\"" + b.Name +
             "\",\"X\":" + std::to_string(b.X) + ",\"Y\":" + std::to_string(b.Y) + ",\"Instance\":{\"" + b.Class +
             "\":{" + instance + "}},\"*\":[]}";
  }
  std::ofstream(AFile) << "{\"Units\":[{\"Type\":\"Diagram\",\"Name\":\"__PinlaceRootUnit__\",\"*\":[" + items +
                              "]}],\"Content\":\"Pinlace Diagram\",\"Product\":\"Pinlace Studio\",\"Version\":\"2\"}";
}

TEST_F(DebugHintInput, EachStreamKindShowsItsWindowAndTheHintFreesEachControlOnce) {
  const fs::path file = Home.Path / "kinds.rzx";
  WriteDiagram(file);
  ASSERT_NO_FATAL_FAILURE(Open(String(file.string())));
  // After the load list's packages registered theirs, before the first rest asks for it.
  TCountedRealBuffers counted;
  ASSERT_TRUE(TCountingDebugWindow::Inner) << "no debug window for real buffers";
  for (const char* name : {"SignalGen1", "Fourier1", "PowerSpectrum1", "MinMax1", "ExternalRealValueOutput1", "Source1",
                           "Sink1", "ClockGen1", "TFlipFlop1"})
    ASSERT_NE(Form->RootComponent()->FindComponent(name), nullptr) << name << " not loaded";
  Graph()->SetZoom(0.6f);
  ASSERT_TRUE(Graph()->WaitForRouting(20000));
  ASSERT_NO_FATAL_FAILURE(ClickDebug());

  {
    SCOPED_TRACE("real buffer: counted, freed once by the hint, a new one on the next rest");
    for (int round = 1; round <= 2; ++round) {
      TControl* control = RestOnWire("Fourier1", "Input");
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(Form->DebugHintWindow()->HintWindow()->Text(), "Real Buffer");
      TControl* scope = FindControl(control, "TWYScope");
      ASSERT_NE(scope, nullptr) << control->ClassName();
      EXPECT_TRUE(PumpUntil([&] { return Hosts(control) && TracePixels(scope) > 20; })) << "no trace in the scope";
      EXPECT_EQ(gMade, round);
      ASSERT_TRUE(PumpUntil([&] { return !HintShown(); }, 30)) << "the hint stays";
      EXPECT_TRUE(PumpUntil([&] { return gFreed == round; })) << "made " << gMade << ", freed " << gFreed;
    }
  }
  {
    SCOPED_TRACE("complex buffer: real and imaginary parts on two channels");
    TControl* control = RestOnWire("PowerSpectrum1", "Input");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Form->DebugHintWindow()->HintWindow()->Text(), "Complex Buffer");
    auto* scope = dynamic_cast<TWYScope*>(FindControl(control, "TWYScope"));
    ASSERT_NE(scope, nullptr) << control->ClassName();
    ASSERT_EQ(scope->Channels()->Count(), 2);
    EXPECT_TRUE(PumpUntil([&] {
      if (!Hosts(control)) return false;
      const std::vector<double> re = scope->Channels()->GetItem(0)->YData();
      const std::vector<double> im = scope->Channels()->GetItem(1)->YData();
      return !re.empty() && re.size() == im.size() &&
             std::any_of(im.begin(), im.end(), [](double v) { return std::abs(v) > 1e-9; });
    })) << "the channels got no parts";
  }
  // Everything a window shows is read while the hint holds it: the hint
  // frees the control when it goes.
  {
    SCOPED_TRACE("real value: the value window, its label empty (no converter of numbers to text), no LED");
    TControl* control = RestOnWire("ExternalRealValueOutput1", "Input");
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(Hosts(control));
    EXPECT_EQ(control->ClassName(), "TPinlaceValueDebugWindowForm");
    EXPECT_EQ(FindControl(control, "TKRLed"), nullptr) << "an LED for a number";
    EXPECT_EQ(CaptionOf(control, "TJQLabel"), "");
  }
  {
    SCOPED_TRACE("Boolean: the LED follows the value (the label stays empty: no converter to text)");
    TControl* control = RestOnWire("Sink1", "Input");
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(Hosts(control));
    TControl* led = FindControl(control, "TKRLed");
    ASSERT_NE(led, nullptr) << control->ClassName();
    auto shows = [&](bool AValue) { return Hosts(control) && PublishedValue(led, "Value").AsBoolean() == AValue; };
    EXPECT_TRUE(PumpUntil([&] { return !Hosts(control) || shows(false); }) && Hosts(control));
    ASSERT_NO_FATAL_FAILURE(SetPublished(Running("Source1"), "Value", TValue::From(true)));
    EXPECT_TRUE(PumpUntil([&] { return !Hosts(control) || shows(true); }) && Hosts(control)) << "the LED stays off";
    EXPECT_EQ(Hosts(control) ? CaptionOf(control, "TJQLabel") : String(), "");
  }
  {
    SCOPED_TRACE("clock: the LED lit and \"<f> Hz\" while it ticks, off once it stops");
    TControl* control = RestOnWire("TFlipFlop1", "Clock");
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(Hosts(control));
    TControl* led = FindControl(control, "TKRLed");
    ASSERT_NE(led, nullptr) << control->ClassName();
    const std::regex hertz(R"(([0-9]+([.,][0-9]+)?(E[-+]?[0-9]+)?) Hz)");
    std::string text;
    EXPECT_TRUE(PumpUntil([&] {
      if (!Hosts(control)) return true;
      text = CaptionOf(control, "TJQLabel");
      return PublishedValue(led, "Value").AsBoolean() && std::regex_match(text, hertz);
    }) && Hosts(control)) << "\"" << text << "\"";
    std::smatch m;
    if (std::regex_match(text, m, hertz)) {
      double f = 0;
      EXPECT_TRUE(TryStrToFloat(String(m[1].str()), f));
      EXPECT_NEAR(f, PublishedValue(Running("ClockGen1"), "Rate").AsType<float>(), 10) << "the generator's rate";
    }
    ASSERT_NO_FATAL_FAILURE(SetPublished(Running("ClockGen1"), "Enabled", TValue::From(false)));
    EXPECT_TRUE(PumpUntil([&] { return !Hosts(control) || !PublishedValue(led, "Value").AsBoolean(); }) &&
                Hosts(control))
        << "the LED stays lit";
  }
  Xdotool(MoveTo(Away()));
  ASSERT_TRUE(PumpUntil([&] { return !HintShown(); }));
  EXPECT_EQ(gFreed, gMade);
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

// The screen's pixels inside AControl's client rectangle AClient near the colour ARGB (each channel within 12).
int32_t PixelsNear(TControl* AControl, const TRect& AClient, uint32_t ARGB) {
  const int want[3] = {int(ARGB >> 16 & 0xFF), int(ARGB >> 8 & 0xFF), int(ARGB & 0xFF)};
  return ScreenPixels(AControl, AClient, [&](int r, int g, int b) {
    return std::abs(r - want[0]) <= 12 && std::abs(g - want[1]) <= 12 && std::abs(b - want[2]) <= 12;
  });
}

TEST_F(DebugHintInput, AnExternalRealOutputShowsItsTraceOnlyWhileRunning) {
  const fs::path file = Home.Path / "external.rzx";
  std::ofstream(file)
      << R"({"Units":[{"Type":"Diagram","Name":"__PinlaceRootUnit__","*":[)"
         R"({"Type":"Component","Name":"SignalGen1","X":48,"Y":48,"Instance":{"TWYSignalGen":)"
         R"({"OutputPin":{"Links":["ExternalRealOutput1.InputPin"]}}},"*":[]},)"
         R"({"Type":"Component","Name":"ExternalRealOutput1","X":48,"Y":176,)"
         R"("Instance":{"TWYExternalRealOutput":{}},"*":[]}]}],)"
         R"("Content":"Pinlace Diagram","Product":"Pinlace Studio","Version":"2"})";
  ASSERT_NO_FATAL_FAILURE(Open(String(file.string())));
  // The box of the output as it stands (a run and a stop make new boxes).
  auto box = [&]() -> TRZEComponent* {
    TComponent* c = Running("ExternalRealOutput1");
    return c ? Graph()->GetProxiesList()->GetComponentProxy(c, false) : nullptr;
  };
  auto canvasScope = [&] { return dynamic_cast<TWYScope*>(FindControl(Form->DesignForm()->DrawForm, "TWYScope")); };
  ASSERT_NE(box(), nullptr);
  ASSERT_TRUE(box()->GetHostedEditors() && box()->GetHostedEditors()->GetCount() == 1) << "no trace editor";
  const String editor = box()->GetHostedEditors()->GetItem(0)->GetName();
  EXPECT_TRUE(EditorButtons(box()).empty()) << "a trace button while designing";
  EXPECT_FALSE(box()->GetHostedWindow());

  ASSERT_NO_FATAL_FAILURE(ClickDebug());
  std::vector<TRZEButton*> buttons;
  ASSERT_TRUE(PumpUntil([&] { return !(buttons = EditorButtons(box())).empty(); })) << "no trace button in the run";
  ASSERT_EQ(buttons.size(), 1u);
  TRZEButton* button = buttons.front();
  EXPECT_EQ(button->GetNameBase(), editor);
  EXPECT_FALSE(box()->GetHostedWindow()) << "the trace opened by itself";
  // Drawn: the picture's dark screen shows on the canvas where the button is.
  const TPoint corner = button->GetAbsolutePosition();
  const TSize size = button->GetButtonSize();
  const TRect onCanvas{corner.X, corner.Y, corner.X + size.cx, corner.Y + size.cy};
  TWinControl* canvas = Form->DesignForm()->DrawForm;
  ASSERT_TRUE(onCanvas.Right <= canvas->ClientWidth() && onCanvas.Bottom <= canvas->ClientHeight())
      << "the button lies outside the canvas";
  EXPECT_TRUE(PumpUntil([&] { return PixelsNear(canvas, onCanvas, 0xFF14241C) > 40; }))
      << "the button is not drawn";
  const int32_t steps = Graph()->GetUndoList()->GetCount();
  Xdotool(MoveTo(Screen({corner.X + size.cx / 2, corner.Y + size.cy / 2})) + " click 1");
  TWYScope* scope = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    scope = canvasScope();
    return box()->GetHostedWindow() && scope && scope->Visible() && scope->Width() > 0;
  })) << "the click opened no trace";
  EXPECT_EQ(box()->GetCurrentHostedEditor()->GetName(), editor);
  // Over the box, at the layout's place for it.
  TControl* window = box()->GetHostedWindow()->GetWindow(canvas);
  ASSERT_NE(window, nullptr);
  const TPoint place{box()->GetPosition().X + box()->GetHostedPosition().X,
                     box()->GetPosition().Y + box()->GetHostedPosition().Y};
  EXPECT_TRUE(PumpUntil([&] { return window->ClientToScreen(TPoint{0, 0}) == Screen(place); }))
      << "the trace at " << window->Left() << ", " << window->Top() << " in " << window->Parent()->ClassName()
      << ", the box's place for it " << place.X << ", " << place.Y;
  EXPECT_EQ(Graph()->GetUndoList()->GetCount(), steps + 1);
  EXPECT_EQ(Graph()->GetUndoList()->GetItem(Graph()->GetUndoList()->GetCount() - 1)->GetCaption(), "Modified");
  // The output's data: a varying signal in channel 0, its trace on the screen.
  std::vector<double> y;
  EXPECT_TRUE(PumpUntil([&] {
    y = scope->Channels()->GetItem(0)->YData();
    return y.size() > 1 && *std::max_element(y.begin(), y.end()) - *std::min_element(y.begin(), y.end()) > 0.1;
  })) << y.size() << " samples";
  EXPECT_TRUE(PumpUntil([&] { return TracePixels(scope) > 20; })) << "no trace on the box";

  ASSERT_NO_FATAL_FAILURE(ClickWhenEnabled(Form->StopButton));
  ASSERT_TRUE(PumpUntil([&] { return Graph()->GetMode() == dmDesign; })) << "no stop";
  ASSERT_TRUE(PumpUntil([&] { return box() && !canvasScope(); })) << "the trace stays after the stop";
  EXPECT_TRUE(EditorButtons(box()).empty()) << "a trace button after the stop";
  EXPECT_FALSE(box()->GetHostedWindow());
}

// The generator's preview opened in a debug run watches the running output
// through a private pin of its own: that pin is no wire of the diagram. The
// run's document named it among the generator's wires
// (":Scope.InputPins.Channel0", a pin of no component, read back as the pin
// of that name in the diagram), so Ctrl+S wrote it into the file, and the
// preview's undo step and the design the stop brings back carried it too.
TEST_F(DebugHintInput, APreviewOpenedInADebugRunIsNoWireOfTheSavedFileNorOfTheDesignAfterTheStop) {
  const fs::path file = Home.Path / "preview.rzx";
  std::ofstream(file) << R"({"Units":[{"Type":"Diagram","Name":"__PinlaceRootUnit__","*":[)"
                         R"({"Type":"Component","Name":"SignalGen1","X":48,"Y":48,"Instance":{"TWYSignalGen":)"
                         R"({"OutputPin":{"Links":["LowPass1.InputPin"]}}},"*":[]},)"
                         R"({"Type":"Component","Name":"LowPass1","X":464,"Y":48,"Instance":{"TWYLowPass":{}},"*":[]}]}],)"
                         R"("Content":"Pinlace Diagram","Product":"Pinlace Studio","Version":"2"})";
  ASSERT_NO_FATAL_FAILURE(Open(String(file.string())));
  auto box = [&]() -> TRZEComponent* {
    TComponent* c = Running("SignalGen1");
    return c ? Graph()->GetProxiesList()->GetComponentProxy(c, false) : nullptr;
  };
  const std::string links = R"(.Units[0]["*"][] | select(.Name == "SignalGen1") | .Instance.TWYSignalGen.OutputPin.Links)";
  auto document = [&] { return std::string(TRZEJsonGraphPersistance::SaveToText("P", Graph()->GetJsonStorage().Get())); };
  ASSERT_NO_FATAL_FAILURE(ClickDebug());
  std::vector<TRZEButton*> buttons;
  ASSERT_TRUE(PumpUntil([&] { return !(buttons = EditorButtons(box())).empty(); })) << "no preview button in the run";
  const TPoint corner = buttons.front()->GetAbsolutePosition();
  const TSize size = buttons.front()->GetButtonSize();
  Xdotool(MoveTo(Screen({corner.X + size.cx / 2, corner.Y + size.cy / 2})) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return box()->GetHostedWindow() && FindControl(Form->DesignForm()->DrawForm, "TWYScope"); }))
      << "the click opened no preview";
  ASSERT_TRUE(Graph()->IsModified());
  EXPECT_EQ(Jq(document(), links), R"(["LowPass1.InputPin"])") << "the run's document";

  Xdotool("xdotool key ctrl+s");
  ASSERT_TRUE(PumpUntil([&] { return !Graph()->IsModified(); })) << "Ctrl+S saved nothing";
  std::ifstream in(file);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Jq(saved, links), R"(["LowPass1.InputPin"])") << "the saved file";

  ASSERT_NO_FATAL_FAILURE(ClickWhenEnabled(Form->StopButton));
  ASSERT_TRUE(PumpUntil([&] { return Graph()->GetMode() == dmDesign; })) << "no stop";
  EXPECT_EQ(Jq(document(), links), R"(["LowPass1.InputPin"])") << "the design after the stop";
}

// A second click on a preview's button takes the preview off the canvas: the
// released preview's form stayed shown where it was (its editor keeps it for
// the next opening), over the box and, once the box moved, over the canvas.
TEST_F(DebugHintInput, ASecondClickOnThePreviewButtonTakesThePreviewOffTheCanvas) {
  const fs::path file = Home.Path / "toggle.rzx";
  std::ofstream(file) << R"({"Units":[{"Type":"Diagram","Name":"__PinlaceRootUnit__","*":[)"
                         R"({"Type":"Component","Name":"SignalGen1","X":48,"Y":48,"Instance":{"TWYSignalGen":{}},"*":[]}]}],)"
                         R"("Content":"Pinlace Diagram","Product":"Pinlace Studio","Version":"2"})";
  ASSERT_NO_FATAL_FAILURE(Open(String(file.string())));
  // The box with its preview inside the canvas between the side panels.
  Graph()->SetZoom(0.6f);
  TWinControl* canvas = Form->DesignForm()->DrawForm;
  TRZEComponent* box = Graph()->GetProxiesList()->GetComponentProxy(Running("SignalGen1"), false);
  ASSERT_NE(box, nullptr);
  // A preview form shown on the canvas.
  auto shownPreviews = [&] {
    int32_t shown = 0;
    for (int32_t i = 0; i < canvas->ControlCount(); ++i)
      if (TControl* c = canvas->Controls(i); c->Visible() && FindControl(c, "TWYScope")) ++shown;
    return shown;
  };
  auto clickButton = [&] {
    std::vector<TRZEButton*> buttons;
    ASSERT_TRUE(PumpUntil([&] { return !(buttons = EditorButtons(box)).empty(); })) << "no preview button";
    const TPoint corner = buttons.front()->GetAbsolutePosition();
    const TSize size = buttons.front()->GetButtonSize();
    Xdotool(MoveTo(Screen({corner.X + size.cx / 2, corner.Y + size.cy / 2})) + " click 1");
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first opening" : "opened again");
    ASSERT_NO_FATAL_FAILURE(clickButton());
    ASSERT_TRUE(PumpUntil([&] { return box->GetHostedWindow() && shownPreviews() == 1; })) << "the click opened no preview";
    Xdotool(MoveTo(Away()));
    ASSERT_TRUE(PumpUntil([&] { return !Graph()->FHighlightedComponent; }));
    ASSERT_NO_FATAL_FAILURE(clickButton());
    ASSERT_TRUE(PumpUntil([&] { return !box->GetHostedWindow(); })) << "the second click closed nothing";
    EXPECT_TRUE(PumpUntil([&] { return shownPreviews() == 0; })) << "the closed preview stays on the canvas";
    Xdotool(MoveTo(Away()));
    ASSERT_TRUE(PumpUntil([&] { return !Graph()->FHighlightedComponent; }));
  }
}

} // namespace debughintinput
} // namespace Korvane
