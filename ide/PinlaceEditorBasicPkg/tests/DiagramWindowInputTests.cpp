// The diagram view under real input in a virtual X server: xdotool presses,
// moves, clicks, keys and wheel steps at positions taken from the live
// objects (pin points, boxes and a pin list's resize button, through the
// graph's zoom, the canvas and the screen), each gesture awaited on its
// effect, an undo or redo among them; the resize overlay read back
// from the screen with ImageMagick's import. The executable runs in a virtual
// X server of its own (main starts it again under xvfb-run).
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unistd.h>

#include "QtWaitTestSupport.h"
#include "DiagramTestSupport.h"
#include "DiagramWiresSupport.h"
#include "RZEResizeOverlayWindow.h"
#include "RZEditorPersistence.h"
#include "RZEditorToolForm.h"
#include "Vcl.LayeredWindows.h"
#include "WaitTestSupport.h"
#include "WorkingFolderTestSupport.h"
#include "XServerTestSupport.h"

namespace Korvane {
namespace diagramtest {
void RegisterSignalClasses(bool ARegister);
namespace {

// Serves the event loop until ADone answers true; false after five seconds.
template <class F> bool Pump(F&& ADone) { return KVPumpUntil(static_cast<F&&>(ADone), std::chrono::milliseconds(5000)); }

void XDo(const std::string& ACommand) {
  ASSERT_EQ(std::system(("xdotool " + ACommand).c_str()), 0) << ACommand;
}

// A box with a published pin list of four inputs, shown as a side of its own.
class TInputsComp : public TListComp {
  KV_CLASS_INLINE(TInputsComp, TListComp)
public:
  explicit TInputsComp(TComponent* AOwner) : TListComp(AOwner) {}
  TRZPinListOwner* ShownInputs() const { return Inputs(); }
};
KV_PUBLISHED(TInputsComp) { Published.Property("Inputs", &TInputsComp::ShownInputs); }

struct DiagramInput : ::testing::Test {
  void SetUp() override {
    // The demo's logger writes to a name of the working folder: the test's own.
    Home.emplace("kv-diagram-input");
    RegisterSignalClasses(true);
    Root = TDataModule::Create(nullptr);
    Root->SetName("__PinlaceRootUnit__");
    Root->SetDesigning(true, false);
    Designer = Ref<TTestDesigner>(TTestDesigner::Create(Root));
    Graph = Ref<TRZERootGraph>(TRZERootGraph::Create("RootUnit", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                     nullptr, nullptr, true, true));
    Ref<IRZEGraphPersistance> files(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(Graph.Get())));
    ASSERT_TRUE(files->Load(String(KV_DEMOS) + "/SignalChain.rzx", dmDesign, nullptr));
    View = TRZEditorToolForm::Create(nullptr);
    View->SetBounds(0, 0, 900, 600);
    View->Show();
    View->SetGraphInfo(TRZEGraphViewInfo(Ref<IRZEGraph>(Graph.Get()), nullptr));
    ASSERT_TRUE(Pump([&] { return View->DrawForm->Widget() && View->DrawForm->Widget()->isVisible(); }));
    Application->DrainMessages();
    ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
    Application->DrainMessages();
  }
  void TearDown() override {
    XDo("mouseup 1 keyup shift keyup ctrl");
    // Qt pairs two presses at one spot within the double-click time into a
    // double click, whichever window they reach: the next test's first press
    // must not pair with this test's last.
    QElapsedTimer sinceLastPress;
    sinceLastPress.start();
    Pump([&] { return sinceLastPress.elapsed() > QApplication::doubleClickInterval(); });
    if (View) View->SetGraphInfo(TRZEGraphViewInfo());
    FreeAndNil(View);
    Application->DrainMessages();
    if (Graph) Graph->ClearDiagram();
    Graph = nullptr;
    Designer = nullptr;
    FreeObject(Root);
    RegisterSignalClasses(false);
    Home.reset();
  }
  TRZEComponent* BoxNamed(const String& AName) {
    for (TRZEBasicProxi* b : Graph->FProxiesList)
      if (auto* c = dynamic_cast<TRZEComponent*>(b); c && c->GetComponent()->Name() == AName) return c;
    return nullptr;
  }
  TRZEPinProxyPoint* PinNamed(const String& ABox, const String& APin) {
    TRZEComponent* box = BoxNamed(ABox);
    if (!box) return nullptr;
    for (TRZEPinProxyPoint* p : box->GetAllPins()->Items())
      if (p->GetShortName() == APin) return p;
    return nullptr;
  }
  // A diagram point on the screen.
  TPoint Screen(const TPoint& ADiagram) {
    const float z = Graph->GetZoom();
    return View->DrawForm->ClientToScreen({int32_t(std::lround(ADiagram.X * z)), int32_t(std::lround(ADiagram.Y * z))});
  }
  TPoint ScreenOfPin(TRZEPinProxyPoint* APin) { return Screen({APin->GetAbsoluteX(), APin->GetAbsoluteY()}); }
  TPoint ScreenOfBox(TRZEComponent* ABox) {
    return Screen({ABox->GetPosition().X + ABox->GetSize().cx / 2, ABox->GetPosition().Y + 6});
  }
  static std::string At(const TPoint& P) { return "mousemove " + std::to_string(P.X) + " " + std::to_string(P.Y); }
  int32_t Steps() { return Graph->GetUndoList()->GetCount(); }
  String Wires(bool ARoute = false) { return WiresOf(Graph.Get(), ARoute); }
  // Clicks the item AText of the open popup menu, once it shows that item enabled.
  void ChooseFromMenu(const char* AText) {
    QMenu* menu = nullptr;
    QAction* item = nullptr;
    ASSERT_TRUE(Pump([&] {
      menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      item = nullptr;
      for (QAction* a : menu ? menu->actions() : QList<QAction*>())
        if (a->isVisible() && a->isEnabled() && a->text().remove(QChar('&')).section(QChar('\t'), 0, 0) == AText)
          item = a;
      return item != nullptr;
    })) << "no menu with " << AText;
    const QPoint at = menu->mapToGlobal(menu->actionGeometry(item).center());
    XDo(At({at.x(), at.y()}) + " click 1");
    ASSERT_TRUE(Pump([] { return QApplication::activePopupWidget() == nullptr; }));
  }
  // The routing of the moment done and the loop served.
  void Settle() {
    Application->DrainMessages();
    ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
    Application->DrainMessages();
  }
  String NewestCaption() {
    Ref<IRZEUndoItemsList> undo = Graph->GetUndoList();
    return undo->GetCount() ? undo->GetItem(undo->GetCount() - 1)->GetCaption() : String();
  }

  TDataModule* Root = nullptr;
  Ref<TTestDesigner> Designer;
  Ref<TRZERootGraph> Graph;
  TRZEditorToolForm* View = nullptr;
  std::optional<TOwnWorkingFolder> Home; // the working folder during the test
};

TEST_F(DiagramInput, ADragFromPinToPinAndTwoClicksEachMakeOneLink) {
  TRZEPinProxyPoint* out = PinNamed("SignalGen1", "Output");
  TRZEPinProxyPoint* in = PinNamed("LowPass1", "Input");
  ASSERT_TRUE(out && in);
  for (bool twoClicks : {false, true}) {
    SCOPED_TRACE(twoClicks ? "two clicks" : "drag");
    out->Disconnect();
    ASSERT_TRUE(Pump([&] { return !out->IsConnected(); }));
    Application->DrainMessages();
    const int32_t steps = Steps();
    const TPoint a = ScreenOfPin(out), b = ScreenOfPin(in);
    if (twoClicks) {
      XDo(At(a) + " click 1");
      ASSERT_TRUE(Pump([&] { return Graph->InConnecting(); }));
      XDo(At(b) + " click 1");
    } else {
      XDo(At(a) + " mousedown 1 " + At({(a.X + b.X) / 2, a.Y}) + " " + At(b) + " mouseup 1");
    }
    ASSERT_TRUE(Pump([&] { return out->IsConnectedTo(in) && !Graph->InConnecting(); }));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(NewestCaption(), "Connect");
  }
}

TEST_F(DiagramInput, AReleaseOverARefusingPinLeavesTheWireOpenAndEscEndsIt) {
  TRZEPinProxyPoint* out = PinNamed("SignalGen1", "Output");
  TRZEPinProxyPoint* refusing = PinNamed("LowPass1", "Output"); // a source cannot take a source
  ASSERT_TRUE(out && refusing);
  const int32_t steps = Steps();
  XDo(At(ScreenOfPin(out)) + " mousedown 1 " + At(ScreenOfPin(refusing)) + " mouseup 1");
  ASSERT_TRUE(Pump([&] { return Graph->InConnecting() && Graph->FRealMousePos.X > 0 && !Graph->FMainMouseDown; }));
  EXPECT_EQ(Steps(), steps);
  XDo("key Escape");
  ASSERT_TRUE(Pump([&] { return !Graph->InConnecting(); }));
  EXPECT_EQ(Steps(), steps);
}

TEST_F(DiagramInput, ABoxReleasedThreePixelsOffStaysAndEightPixelsMoveItOneStep) {
  TRZEComponent* box = BoxNamed("LowPass1");
  ASSERT_NE(box, nullptr);
  const TPoint start = box->GetPosition();
  const int32_t steps = Steps();
  TPoint a = ScreenOfBox(box);
  XDo(At(a) + " mousedown 1 " + At({a.X + 3, a.Y}) + " mouseup 1");
  ASSERT_TRUE(Pump([&] { return Steps() == steps + 1; }));
  EXPECT_EQ(NewestCaption(), "Move");
  Application->DrainMessages();
  EXPECT_EQ(box->GetPosition(), start);
  // Pressed 20 px aside, so that the second press is no double click.
  a = ScreenOfBox(box);
  a.X -= 20;
  XDo(At(a) + " mousedown 1 " + At({a.X + 8, a.Y}) + " mouseup 1");
  ASSERT_TRUE(Pump([&] { return box->GetPosition().X == start.X + 16; }));
  EXPECT_EQ(box->GetPosition().Y, start.Y);
}

// The widget holding the keyboard focus, for a key that went elsewhere.
std::string FocusHolder() {
  QWidget* w = QApplication::focusWidget();
  if (!w) return "no focus widget";
  std::string s = w->metaObject()->className();
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) s += std::string(" in ") + p->metaObject()->className();
  return s;
}

// While the diagram runs without debugging, a box dragged or moved by an
// arrow key, or a wire drawn, pushes no step: undo is off then and the stop
// loads the design again, so such a step would hold the running state and
// would have emptied the redo list. While debugging each is a step as in design.
TEST_F(DiagramInput, AnEditWhileRunningPushesNoStepAndKeepsRedoWhileDebuggingItPushesOne) {
  enum TGesture { gDrag, gKey, gWire };
  struct TCase {
    const char* Name;
    bool Debug;
    TGesture Gesture;
  } const cases[] = {{"run, drag", false, gDrag},  {"run, arrow key", false, gKey},  {"run, wire", false, gWire},
                     {"debug, drag", true, gDrag}, {"debug, arrow key", true, gKey}, {"debug, wire", true, gWire}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Gesture == gWire) {
      PinNamed("SignalGen1", "Output")->Disconnect();
      ASSERT_TRUE(Pump([&] { return !PinNamed("SignalGen1", "Output")->IsConnected(); }));
    }
    // A design step taken back: the redo list holds one.
    TRZEComponent* box = BoxNamed("LowPass1");
    ASSERT_NE(box, nullptr);
    Graph->ClearSelection();
    Graph->AddSelection(box);
    Graph->RightKey();
    Graph->Undo();
    Application->DrainMessages();
    ASSERT_EQ(Graph->GetRedoList()->GetCount(), 1);
    Graph->StartExecution(c.Debug);
    Application->DrainMessages();
    ASSERT_EQ(Graph->GetMode(), c.Debug ? dmDebug : dmExecute);
    ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
    const int32_t steps = Steps();
    box = BoxNamed("LowPass1");
    ASSERT_NE(box, nullptr);
    const TPoint start = box->GetPosition();
    const TPoint a = Screen({start.X + 4, start.Y + 6});
    if (c.Gesture == gWire) {
      TRZEPinProxyPoint* out = PinNamed("SignalGen1", "Output");
      TRZEPinProxyPoint* in = PinNamed("LowPass1", "Input");
      ASSERT_TRUE(out && in);
      XDo(At(ScreenOfPin(out)) + " mousedown 1 " + At(ScreenOfPin(in)) + " mouseup 1");
      ASSERT_TRUE(Pump([&] { return out->IsConnectedTo(in) && !Graph->InConnecting(); }));
    } else {
      if (c.Gesture == gKey) {
        XDo(At(a) + " click 1");
        ASSERT_TRUE(Pump([&] { return Graph->FSelectedObjects->Contains(box) && View->Focused(); })) << FocusHolder();
        XDo("key Right");
      } else {
        XDo(At(a) + " mousedown 1 " + At({a.X + 8, a.Y}) + " mouseup 1");
      }
      ASSERT_TRUE(Pump([&] { return box->GetPosition().X == start.X + 16; }));
    }
    Application->DrainMessages();
    EXPECT_EQ(Steps(), c.Debug ? steps + 1 : steps);
    EXPECT_EQ(Graph->GetRedoList()->GetCount(), c.Debug ? 0 : 1);
    Graph->StopExecution();
    Application->DrainMessages();
    // The double-click time apart from the next case's press.
    QElapsedTimer sincePress;
    sincePress.start();
    Pump([&] { return sincePress.elapsed() > QApplication::doubleClickInterval(); });
  }
}

TEST_F(DiagramInput, ArrowKeysMoveTheSelectedBoxOneGridStepWithTheViewFocused) {
  TRZEComponent* box = BoxNamed("LowPass1");
  ASSERT_NE(box, nullptr);
  // A click on the box selects it and gives the view the focus (near its
  // left edge: a press where another case presses could make a double click).
  XDo(At(Screen({box->GetPosition().X + 4, box->GetPosition().Y + 6})) + " click 1");
  ASSERT_TRUE(Pump([&] { return Graph->FSelectedObjects->GetCount() == 1 && Graph->FSelectedObjects->Contains(box); }));
  ASSERT_TRUE(Pump([&] { return View->Focused(); })) << FocusHolder();
  struct TCase {
    const char* Key;
    TPoint Step;
  } const cases[] = {{"Right", {16, 0}}, {"Down", {0, 16}}, {"Left", {-16, 0}}, {"Up", {0, -16}}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Key);
    const TPoint before = box->GetPosition();
    XDo(std::string("key ") + k.Key);
    const TPoint want{before.X + k.Step.X, before.Y + k.Step.Y};
    ASSERT_TRUE(Pump([&] { return box->GetPosition() == want; }))
        << box->GetPosition().X << "," << box->GetPosition().Y << "; focus: " << FocusHolder();
    EXPECT_TRUE(View->Focused()) << FocusHolder();
  }
}

TEST_F(DiagramInput, ARubberBandSelectsTwoBoxesAndShiftClickTogglesOne) {
  TRZEComponent* gen = BoxNamed("SignalGen1");
  TRZEComponent* low = BoxNamed("LowPass1");
  ASSERT_TRUE(gen && low);
  const TPoint from = Screen({gen->GetPosition().X - 20, gen->GetPosition().Y - 20});
  const TPoint to = Screen({low->GetPosition().X + low->GetSize().cx + 20, low->GetPosition().Y + low->GetSize().cy + 20});
  XDo(At(from) + " mousedown 1 " + At({(from.X + to.X) / 2, (from.Y + to.Y) / 2}) + " " + At(to) + " mouseup 1");
  auto selected = [&] {
    Ref<IObjectArrayList> s = Designer->GetSelectedComponents();
    return s ? s->GetCount() : 0;
  };
  auto holds = [&](TRZEComponent* ABox) {
    Ref<IObjectArrayList> s = Designer->GetSelectedComponents();
    for (int32_t i = 0; s && i < s->GetCount(); ++i)
      if (s->GetItem(i) == ABox->GetComponent()) return true;
    return false;
  };
  ASSERT_TRUE(Pump([&] { return holds(gen) && holds(low); })) << selected();
  EXPECT_TRUE(Graph->FSelectedObjects->Contains(gen));
  EXPECT_TRUE(Graph->FSelectedObjects->Contains(low));
  const int32_t count = selected();
  // 20 px aside: a press where another case presses first could make a double click.
  TPoint aside = ScreenOfBox(low);
  aside.X += 20;
  XDo("keydown shift " + At(aside) + " click 1 keyup shift");
  ASSERT_TRUE(Pump([&] { return selected() == count - 1; }));
  EXPECT_FALSE(holds(low));
  EXPECT_TRUE(holds(gen));
}

TEST_F(DiagramInput, CtrlAndTheWheelZoomAndAStepWithAButtonHeldDoesNothing) {
  const TPoint over = Screen({100, 100});
  XDo(At(over) + " keydown ctrl click 4 keyup ctrl");
  ASSERT_TRUE(Pump([&] { return std::fabs(Graph->GetZoom() - 1.1f) < 1e-4; })) << Graph->GetZoom();
  XDo(At(over) + " click 5");
  TControlScrollBar* v = View->ScrollBox()->VertScrollBar();
  ASSERT_TRUE(Pump([&] { return v->Position() == 16; })) << v->Position() << " of " << v->MaxPosition();
  // With the left button held neither scrolls nor zooms; a plain step afterwards does.
  XDo("mousedown 1 click 5 mouseup 1 click 4");
  ASSERT_TRUE(Pump([&] { return v->Position() == 0; })) << v->Position();
  EXPECT_NEAR(Graph->GetZoom(), 1.1f, 1e-4);
}

TEST_F(DiagramInput, TheOverlayShowsRedOnTheScreenAndLetsTheClickThroughToTheCanvas) {
  auto* overlay = static_cast<TRZEResizeOverlayWindow*>(Graph->GetResizeOverlayWindow());
  ASSERT_NE(overlay, nullptr);
  const TPoint at = Screen({96, 96});
  overlay->Show(at.X, at.Y, 60, 40);
  ASSERT_TRUE(Pump([&] { return overlay->GetWindow()->Visible(); }));
  Application->DrainMessages();
  // The screen's pixels: red over the grid inside, the canvas's own just outside.
  const String shot = ::testing::TempDir() + "kv_overlay_" + IntToStr(int64_t(::getpid())) + ".txt";
  bool red = false;
  String last;
  const String crop = std::to_string(1) + "x1+" + std::to_string(at.X + 30) + "+" + std::to_string(at.Y + 20);
  ASSERT_TRUE(Pump([&] {
    QApplication::processEvents();
    const String cmd = "import -window root -crop " + crop + " txt:- > '" + shot + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    FILE* f = std::fopen(shot.c_str(), "r");
    if (!f) return false;
    char line[256] = {0};
    String all;
    while (std::fgets(line, sizeof line, f)) all += line;
    std::fclose(f);
    // The overlay's own pixels (no compositor under the virtual server): red at alpha 100, no green or blue.
    const size_t at = all.find("srgb(", all.find('\n'));
    if (at == String::npos) return false;
    int32_t r = -1, g = -1, b = -1;
    if (std::sscanf(all.c_str() + at, "srgb(%d,%d,%d)", &r, &g, &b) != 3) return false;
    red = r >= 90 && g == 0 && b == 0;
    last = all;
    return red;
  })) << last;
  std::remove(shot.c_str());
  EXPECT_TRUE(red);
  // A click inside it reaches the canvas (empty canvas: the selection is cleared).
  Graph->FSelectedObjects->Add(BoxNamed("SignalGen1"));
  XDo(At({at.X + 30, at.Y + 20}) + " click 1");
  ASSERT_TRUE(Pump([&] { return Graph->FSelectedObjects->GetCount() == 0; }));
  overlay->Hide();
}

// An undo or a redo while the pin list's resize button is dragged (the IDE's Ctrl+Z, Ctrl+Y with the button
// held) ends the drag: the list, kept through the step, shows its own pins again, and the release changes
// nothing. (A diagram of the list's box and one more: a state box, as the demo's, would have every box made
// again by the step.)
TEST_F(DiagramInput, AnUndoOrRedoDuringAPinListResizeDragLeavesTheListAsItWas) {
  RegisterClasses({ClassOf<TInputsComp>(), ClassOf<TPinComp>()});
  for (bool redo : {false, true}) {
    SCOPED_TRACE(redo ? "redo" : "undo");
    Graph->ClearDiagram();
    Application->DrainMessages();
    const String name = Designer->Add([](TComponent* R) { return TInputsComp::Create(R); }, "Mixer")->Name();
    TRZEComponent* box = BoxNamed(name);
    ASSERT_NE(box, nullptr);
    box->TestCalculateSize();
    box->SetPosition({256, 400});
    Graph->ItemModified();
    Application->DrainMessages();
    // The step the key takes back (or brings again): a second box.
    const String other = Designer->Add([](TComponent* R) { return TPinComp::Create(R); }, "Src")->Name();
    BoxNamed(other)->TestCalculateSize();
    BoxNamed(other)->SetPosition({640, 400});
    Graph->ItemModified();
    Application->DrainMessages();
    if (redo) {
      Graph->Undo();
      Application->DrainMessages();
      ASSERT_EQ(BoxNamed(other), nullptr);
    }
    // The list's side, found again through the box of that name.
    auto sideOf = [&]() -> TRZEPinListProxySide* {
      if (TRZEComponent* b = BoxNamed(name))
        for (TRZEPinProxyPoint* p : b->GetAllPins()->Items())
          if (p->GetPinListSide()) return p->GetPinListSide();
      return nullptr;
    };
    box = BoxNamed(name);
    TRZEPinListProxySide* side = sideOf();
    ASSERT_NE(side, nullptr);
    side->GetButton()->UpdatePosition();
    const TRect band = side->GetRectangle();
    const TPoint at = Screen({box->GetAbsolutePosition().X + side->GetButton()->FPosition.X + 8,
                              box->GetAbsolutePosition().Y + side->GetButton()->FPosition.Y + 8});
    // Pressed on the button and dragged three rows down: the band previews seven pins.
    XDo(At(at) + " mousedown 1 " + At({at.X, at.Y + 24}) + " " + At({at.X, at.Y + 48}));
    ASSERT_TRUE(Pump([&] { return side->GetInResizing() && side->GetNewSize() == 7; }));
    if (redo) Graph->Redo();
    else Graph->Undo();
    Application->DrainMessages();
    ASSERT_EQ(BoxNamed(other) != nullptr, redo);
    ASSERT_NE(sideOf(), nullptr);
    EXPECT_FALSE(sideOf()->GetInResizing());
    EXPECT_EQ(sideOf()->GetRectangle(), band);
    XDo(At({at.X, at.Y + 64}) + " mouseup 1");
    ASSERT_TRUE(Pump([&] { return !TRZEButton::LeftButtonDown; }));
    Application->DrainMessages();
    EXPECT_FALSE(sideOf()->GetInResizing());
    EXPECT_EQ(sideOf()->GetRectangle(), band);
    EXPECT_EQ(static_cast<TInputsComp*>(Root->FindComponent(name))->Inputs()->GetCount(), 4);
  }
  UnRegisterClass(ClassOf<TInputsComp>());
  UnRegisterClass(ClassOf<TPinComp>());
}


// Lets the double-click time pass, so that the next press at a spot pressed
// before is a press of its own.
void AwaitDoubleClickTime() {
  QElapsedTimer since;
  since.start();
  Pump([&] { return since.elapsed() > QApplication::doubleClickInterval(); });
}

// A wire drawn from an input to an output is the wire drawn the other way
// round. Let go over the empty canvas the wire stays on the pointer, nothing
// joined and no step, until Esc ends it; Esc with the button still held ends
// it too, so that the release over a pin joins nothing.
TEST_F(DiagramInput, AWireFromAnInputJoinsAsFromItsOutputAndLetGoOverNothingStaysOpenTillEsc) {
  const String all = Wires();
  TRZEPinProxyPoint* out = PinNamed("SignalGen1", "Output");
  TRZEPinProxyPoint* in = PinNamed("LowPass1", "Input");
  ASSERT_TRUE(out && in);
  out->Disconnect();
  ASSERT_TRUE(Pump([&] { return !out->IsConnected(); }));
  ASSERT_NO_FATAL_FAILURE(Settle());
  const String without = Wires();
  const int32_t steps = Steps();
  const TPoint a = ScreenOfPin(in), b = ScreenOfPin(out), empty = Screen({160, 320});
  XDo(At(a) + " mousedown 1 " + At({a.X, (a.Y + empty.Y) / 2}) + " " + At(empty) + " mouseup 1");
  // The button is up before the press has come too: the wait is for the wire
  // left open after the release (and a wire ended by it fails the wait).
  EXPECT_TRUE(Pump([&] { return Graph->InConnecting() && !TRZEButton::LeftButtonDown; }));
  Application->DrainMessages();
  EXPECT_TRUE(Graph->InConnecting());
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(Wires(), without);
  XDo("key Escape");
  ASSERT_TRUE(Pump([&] { return !Graph->InConnecting(); }));
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(Wires(), without);
  // Esc with the button held over the output: the release there joins nothing.
  AwaitDoubleClickTime();
  XDo(At(a) + " mousedown 1 " + At({(a.X + b.X) / 2, a.Y}) + " " + At(b));
  ASSERT_TRUE(Pump([&] { return Graph->InConnecting() && Graph->FRealMousePos == View->DrawForm->ScreenToClient(b); }));
  XDo("key Escape");
  ASSERT_TRUE(Pump([&] { return !Graph->InConnecting(); }));
  XDo("mouseup 1");
  ASSERT_TRUE(Pump([&] { return !TRZEButton::LeftButtonDown; }));
  Application->DrainMessages();
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(Wires(), without);
  AwaitDoubleClickTime();
  XDo(At(a) + " mousedown 1 " + At({(a.X + b.X) / 2, a.Y}) + " " + At(b) + " mouseup 1");
  ASSERT_TRUE(Pump([&] { return out->IsConnectedTo(in) && !Graph->InConnecting(); }));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(NewestCaption(), "Connect");
  EXPECT_EQ(Wires(), all);
}

// An input that takes one wire and holds one, given another by a drag: the
// new wire takes its place as one step, and the undo gives the old wire back
// on its pins and route.
TEST_F(DiagramInput, AWireOntoAOneWireInputThatHoldsOneTakesItsPlaceAndUndoGivesTheOldBack) {
  TRZEPinProxyPoint* out = PinNamed("SignalGen1", "Output");
  TRZEPinProxyPoint* in = PinNamed("Logger1", "Input");
  ASSERT_TRUE(out && in);
  ASSERT_EQ(in->GetLinksCount(), 1);
  // A diagram just shown is routed a little later: every wire has its route first.
  ASSERT_TRUE(Pump([&] { return Graph->WaitForRouting(0) && Wires(true).find("@0,0,0,0") == String::npos; }))
      << Wires(true);
  const String before = Wires(true);
  const int32_t steps = Steps();
  const TPoint a = ScreenOfPin(out), b = ScreenOfPin(in);
  XDo(At(a) + " mousedown 1 " + At({(a.X + b.X) / 2, a.Y + 40}) + " " + At(b) + " mouseup 1");
  ASSERT_TRUE(Pump([&] { return out->IsConnectedTo(in) && !Graph->InConnecting(); })) << Wires();
  ASSERT_NO_FATAL_FAILURE(Settle());
  EXPECT_EQ(Wires(), "Logger1.Progress>Progress. SignalGen1.Output>Logger1.Input SignalGen1.Output>LowPass1.Input ");
  EXPECT_EQ(Steps(), steps + 1);
  Graph->Undo();
  ASSERT_NO_FATAL_FAILURE(Settle());
  // Routing the wires given back may start after the undo has been shown.
  Pump([&] { return Graph->WaitForRouting(0) && Wires(true) == before; });
  EXPECT_EQ(Wires(true), before);
}

// A wire taken off by the menu of a right click on it: one step, the undo
// gives back that wire on the same pins and route, the redo takes it off again.
TEST_F(DiagramInput, AWireTakenOffByItsMenuComesBackByUndoOnItsPinsAndRouteAndGoesByRedo) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  TRZEPinProxyPoint* in = PinNamed("Logger1", "Input");
  ASSERT_TRUE(in && in->GetLinksCount() == 1);
  TRZELink* link = in->GetLinks(0);
  // A diagram just shown is routed a little later: every wire has its route
  // first (the point below is found on the routed path).
  ASSERT_TRUE(Pump([&] { return Graph->WaitForRouting(0) && Wires(true).find("@0,0,0,0") == String::npos; }))
      << Wires(true);
  // A point of the wire that the graph answers with that wire alone.
  std::optional<TPoint> on;
  const TCXRectF r = link->GetPathBounds();
  for (int32_t x = int32_t(r.X + r.Width / 3); !on && x < int32_t(r.X + r.Width); ++x)
    for (int32_t y = int32_t(r.Y); !on && y <= int32_t(r.Y + r.Height); ++y)
      if (Graph->LinkHitTest({x, y}) == link && !Graph->ProxiHitTest({x, y}) && !Graph->PinHitTest({x, y}))
        on = TPoint{x, y};
  ASSERT_TRUE(on);
  const String before = Wires(true);
  const int32_t steps = Steps();
  XDo(At(Screen(*on)) + " click 3");
  ASSERT_NO_FATAL_FAILURE(ChooseFromMenu("Disconnect link"));
  ASSERT_TRUE(Pump([&] { return !in->IsConnected() && !QApplication::activePopupWidget(); }));
  ASSERT_NO_FATAL_FAILURE(Settle());
  const String after = Wires();
  EXPECT_EQ(after, "Logger1.Progress>Progress. SignalGen1.Output>LowPass1.Input ");
  EXPECT_EQ(Steps(), steps + 1);
  Graph->Undo();
  ASSERT_NO_FATAL_FAILURE(Settle());
  // Routing the wires given back may start after the undo has been shown.
  Pump([&] { return Graph->WaitForRouting(0) && Wires(true) == before; });
  EXPECT_EQ(Wires(true), before);
  Graph->Redo();
  ASSERT_NO_FATAL_FAILURE(Settle());
  EXPECT_EQ(Wires(), after);
}

// A box dragged with its wires: the wires stay on its pins and are routed to
// where the pins went; the undo puts the box and the routes back.
TEST_F(DiagramInput, ABoxDraggedWithItsWiresTakesThemAlongAndUndoPutsTheRoutesBack) {
  ASSERT_NO_FATAL_FAILURE(Settle());
  // A diagram just shown is routed a little later: every wire has its route first.
  ASSERT_TRUE(Pump([&] { return Graph->WaitForRouting(0) && Wires(true).find("@0,0,0,0") == String::npos; }))
      << Wires(true);
  const String wires = Wires(), before = Wires(true);
  TRZEComponent* box = BoxNamed("LowPass1");
  ASSERT_NE(box, nullptr);
  const TPoint start = box->GetPosition();
  const TPoint a = Screen({start.X + 4, start.Y + 6});
  const float z = Graph->GetZoom();
  const int32_t down = int32_t(std::lround(96 * z));
  XDo(At(a) + " mousedown 1 " + At({a.X, a.Y + down / 2}) + " " + At({a.X, a.Y + down}) + " mouseup 1");
  ASSERT_TRUE(Pump([&] { return box->GetPosition().Y == start.Y + 96; })) << box->GetPosition().Y;
  ASSERT_NO_FATAL_FAILURE(Settle());
  EXPECT_EQ(Wires(), wires);
  EXPECT_NE(Wires(true), before);
  // Each wire of the box reaches its pin where the pin is now.
  for (TRZEPinProxyPoint* pin : {PinNamed("LowPass1", "Input"), PinNamed("LowPass1", "Output")}) {
    ASSERT_TRUE(pin && pin->GetLinksCount() == 1);
    const TCXRectF r = pin->GetLinks(0)->GetPathBounds();
    const float px = float(pin->GetAbsoluteX()), py = float(pin->GetAbsoluteY());
    EXPECT_TRUE(px >= r.X - 2 && px <= r.X + r.Width + 2 && py >= r.Y - 2 && py <= r.Y + r.Height + 2)
        << pin->GetShortName() << " at " << px << "," << py << " route " << r.X << "," << r.Y << " " << r.Width << "x"
        << r.Height;
  }
  Graph->Undo();
  ASSERT_NO_FATAL_FAILURE(Settle());
  ASSERT_NE(BoxNamed("LowPass1"), nullptr);
  EXPECT_EQ(BoxNamed("LowPass1")->GetPosition(), start);
  // Routing the wires given back may start after the undo has been shown.
  Pump([&] { return Graph->WaitForRouting(0) && Wires(true) == before; });
  EXPECT_EQ(Wires(true), before);
}


// Wires drawn by drags onto a box's own pins (its output back to its input,
// a generator's output to its own clock) and onto a clock input that holds
// one: each is one step, and a save and a reopen give every wire back.
TEST_F(DiagramInput, WiresDrawnOntoABoxsOwnPinsAreStepsAndASavedDiagramReopensWithEveryWire) {
  struct TCase {
    const char *FromBox, *FromPin, *ToBox, *ToPin;
  } const cases[] = {{"LowPass1", "Output", "LowPass1", "Input"},
                     {"SignalGen1", "Output", "SignalGen1", "Clock"},
                     {"LowPass1", "Output", "SignalGen1", "Clock"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.FromBox) + "." + c.FromPin + " to " + c.ToBox + "." + c.ToPin);
    TRZEPinProxyPoint* from = PinNamed(c.FromBox, c.FromPin);
    TRZEPinProxyPoint* to = PinNamed(c.ToBox, c.ToPin);
    ASSERT_TRUE(from && to);
    const int32_t steps = Steps();
    const TPoint a = ScreenOfPin(from), b = ScreenOfPin(to);
    XDo(At(a) + " mousedown 1 " + At({a.X, a.Y + 60}) + " " + At(b) + " mouseup 1");
    ASSERT_TRUE(Pump([&] { return from->IsConnectedTo(to) && !Graph->InConnecting(); })) << Wires();
    EXPECT_EQ(Steps(), steps + 1);
    AwaitDoubleClickTime();
  }
  ASSERT_NO_FATAL_FAILURE(Settle());
  const String drawn = Wires();
  EXPECT_EQ(drawn, "Logger1.Progress>Progress. LowPass1.Output>Logger1.Input LowPass1.Output>LowPass1.Input "
                   "LowPass1.Output>SignalGen1.Clock SignalGen1.Output>SignalGen1.Clock ");
  const String file = ::testing::TempDir() + "kv_wires_" + IntToStr(int64_t(::getpid())) + ".rzx";
  Ref<IRZEGraphPersistance> files(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(Graph.Get())));
  ASSERT_TRUE(files->Save("Pinlace Studio", file));
  ASSERT_TRUE(files->Load(file, dmDesign, nullptr));
  std::remove(file.c_str());
  ASSERT_NO_FATAL_FAILURE(Settle());
  EXPECT_EQ(Wires(), drawn);
}


} // namespace
} // namespace diagramtest
} // namespace Korvane

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Korvane::KVUseVirtualXServer(argc, argv, "1024x768x24");
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  Korvane::Application->Initialize();
  const int rc = RUN_ALL_TESTS();
  Korvane::Application->Finalize();
  return rc;
}
