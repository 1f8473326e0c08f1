// The main window's commands on Qt's offscreen platform over the shipped
// packages and Demos/SignalChain.rzx: run, debug and stop with the panels
// and the enabling by mode, the debug hints on the hint timers' test clock
// with a data debug window of the test's own, the edit commands, the zoom
// box and buttons, the undo list window and the dock area.
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "GoldenImageTestSupport.h"
#include "ImageHint.h"
#include "JsonTestSupport.h"
#include "Korvane.DesignDockableForm.h"
#include "Korvane.Inplace.h"
#include "Korvane.Json.h"
#include "Korvane.TypeInfo.h"
#include "System.Published.h"
#include "Korvane.MainThread.h"
#include "Korvane.Pinlace.Clipboard.h"
#include "MainFormUnit.h"
#include "RZBasicPins.h"
#include "RZEDragComponent.h"
#include "RZEditorDesigner.h"
#include "RZEditorComponent.h"
#include "RZEditorGraph.h"
#include "RZEditorToolForm.h"
#include "RZEditorUndo.h"
#include "RZTypes.h"
#include "ShellTestSupport.h"
#include "UndoListFormUnit.h"
#include "RZESplashFormUnit.h"
#include "RZEFormDesignViewsFormUnit.h"
#include "RZEFormDesignerFormUnit.h"
#include "RZEProjectViewFormUnit.h"
#include "Vcl.ComCtrls.h"
#include "PLPackages.h"
#include "Vcl.Graphics.h"
#include "Vcl.Buttons.h"
#include "Vcl.Dialogs.h"
#include "Winapi.Messages.h"

namespace Korvane {
namespace {

// ---------------------------------------------------------------------------
// A data debug window of the test's own: each request a new counted panel
// that asks for 120 x 70.

int gControlsMade = 0, gControlsFreed = 0, gFactoriesMade = 0;
TRZBasicPin* gLastPin = nullptr;

class TDebugPanel : public TPanel {
  KV_CLASS_INLINE(TDebugPanel, TPanel)
public:
  using TPanel::TPanel;
  ~TDebugPanel() override { ++gControlsFreed; }
};

class TTestDebugWindow : public TDataDebugWindow {
  KV_CLASS_INLINE(TTestDebugWindow, TDataDebugWindow)
public:
  using KV_Constructors = TConstructors<TArgs<>>;
  TTestDebugWindow() { ++gFactoriesMade; }
  TControl* CreateDebugWindow(TRZBasicPin* APin, const TGUID&, const TDataDebugResizeProc& AOnResize,
                              const TGUID&) override {
    ++gControlsMade;
    gLastPin = APin;
    auto* p = TDebugPanel::Create(nullptr);
    p->SetBounds(0, 0, 40, 30);
    Resize = AOnResize;
    return p;
  }
  static inline TDataDebugResizeProc Resize;
};

// A component of the test's own: a source "Out" and a sink "In" of its own
// stream type.
KV_RZ_STREAM(IW7TestStream, "{7E57D0C1-5A3B-4C2D-9E8F-0A1B2C3D4E5F}")

class TW7Node : public TLockComponent {
  KV_CLASS_INLINE(TW7Node, TLockComponent)
public:
  explicit TW7Node(TComponent* AOwner) : TLockComponent(AOwner) {
    FOut = MakePin<TRZSourcePin>("OutputPin");
    FIn = MakePin<TRZSinkPin>("InputPin");
  }
  TRZSourcePin* Out() const { return FOut.Get(); }
  TRZSinkPin* In() const { return FIn.Get(); }

protected:
  template <class TPin> Ref<TPin> MakePin(const char* AName) {
    Ref<TPin> pin(TPin::Create(this, Ref<IBasicLock>(FLock.Get())));
    pin->AddType(IW7TestStream::IID);
    pin->SetName(AName);
    return pin;
  }

private:
  Ref<TRZSourcePin> FOut;
  Ref<TRZSinkPin> FIn;
};
KV_PUBLISHED(TW7Node) {
  Published.Property("InputPin", &TW7Node::In).Property("OutputPin", &TW7Node::Out);
}

// The graph's wires of the test's stream type (A -> B first), and a pin
// point of a type at one of their ends.
std::vector<TRZELink*> Links(IRZEGraph* AGraph) {
  std::vector<TRZELink*> out;
  auto* graph = dynamic_cast<TRZEGraph*>(AGraph);
  for (int32_t i = 0; graph && i < graph->FLinksList->GetCount(); ++i)
    if (TRZELink* l = graph->FLinksList->GetItem(i); l->GetBeginConnectionID() == IW7TestStream::IID) out.push_back(l);
  std::sort(out.begin(), out.end(), [](TRZELink* L, TRZELink* R) {
    return L->GetBeginPoint()->GetPin()->GetOwnerComponent()->Name() < R->GetBeginPoint()->GetPin()->GetOwnerComponent()->Name();
  });
  return out;
}

TRZEPinProxyPoint* PinPoint(IRZEGraph* AGraph, TRZPinType AType) {
  for (TRZELink* link : Links(AGraph))
    for (TRZEPinProxyPoint* p : {link->GetBeginPoint(), link->GetEndPoint()})
      if (p && p->GetPin() && p->GetPinType() == AType) return p;
  return nullptr;
}

struct MainWindowCommands : ::testing::Test {
  TSettingsHome Home;
  std::optional<THintTestClock> Clock{std::in_place};
  TScriptedDialogs Dialogs;
  TMainForm* Form = nullptr;
  TWorkingFolder InHome{Home.Path}; // the working folder, back after the test

  void SetUp() override {
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    s.Arguments = {String(KV_DEMOS) + "/SignalChain.rzx"};
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 918, 645);
    Form->Show();
    Application->DrainMessages();
    ASSERT_EQ(Form->EditorDesigner()->GetRootComponent()->ComponentCount() >= 3, true);
  }
  void TearDown() override {
    if (Form) {
      Form->Graph()->StopExecution();
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
    Clock.reset();
  }
  IRZERootGraph* Graph() const { return Form->Graph().Get(); }
  TComponent* Find(const char* AName) const { return Form->EditorDesigner()->GetRootComponent()->FindComponent(AName); }
  void Update() { Form->UpdateCommands(); }
  void Select(const char* AName) {
    Form->EditorDesigner()->SelectComponent(Find(AName));
    Graph()->RefreshSelection();
  }
};

// ---------------------------------------------------------------------------
// Run, debug, stop

TEST_F(MainWindowCommands, RunStripsThePanelsDebugKeepsThemAndStopBringsThemBackWithTheRulersAsChosen) {
  struct TCase {
    bool Debug;
    bool RulersBefore;
  };
  for (const TCase c : {TCase{false, true}, TCase{false, false}, TCase{true, true}}) {
    SCOPED_TRACE(c.Debug ? "debug" : c.RulersBefore ? "run, rulers on" : "run, rulers off");
    if (Form->RulersAction->Checked() != c.RulersBefore) Form->RulersAction->Execute();
    ASSERT_EQ(Form->DesignForm()->ShowRulers(), c.RulersBefore);
    if (c.Debug)
      Form->DebugAction->Execute();
    else
      Form->RunAction->Execute();
    EXPECT_EQ(Graph()->GetMode(), c.Debug ? dmDebug : dmExecute);
    for (TControl* panel : std::initializer_list<TControl*>{Form->LeftSplitter, Form->ObjectInspectorPanel,
                                                            Form->TollboxPanel, Form->RightSplitter})
      EXPECT_EQ(panel->Visible(), c.Debug) << panel->Name();
    EXPECT_EQ(Form->ArrangeButton->Enabled(), c.Debug);
    EXPECT_EQ(Form->DesignForm()->ShowRulers(), c.Debug && c.RulersBefore);
    Form->StopAction->Execute();
    EXPECT_EQ(Graph()->GetMode(), dmDesign);
    for (TControl* panel : std::initializer_list<TControl*>{Form->LeftSplitter, Form->ObjectInspectorPanel,
                                                            Form->TollboxPanel, Form->RightSplitter})
      EXPECT_TRUE(panel->Visible()) << panel->Name();
    // The splitters stay beside their panels.
    EXPECT_GE(Form->LeftSplitter->Left(), Form->ObjectInspectorPanel->Left() + Form->ObjectInspectorPanel->Width());
    EXPECT_LE(Form->RightSplitter->Left() + Form->RightSplitter->Width(), Form->TollboxPanel->Left());
    EXPECT_TRUE(Form->ArrangeButton->Enabled());
    EXPECT_EQ(Form->DesignForm()->ShowRulers(), c.RulersBefore);
  }
}

TEST_F(MainWindowCommands, TheCommandsAreEnabledByModeAndUndoSteps) {
  struct TRow {
    TDesignMode Mode;
    bool Run, Stop, GridRulers, Undo;
  };
  // An undo step: a component moved.
  Select("LowPass1");
  Graph()->AddSelectionUndo(TRZEUndoKind::Move, "Move");
  ASSERT_TRUE(Graph()->HasUndo());
  for (const TRow r : {TRow{dmDesign, true, false, true, true}, TRow{dmDebug, false, true, true, true},
                       TRow{dmExecute, false, true, false, false}}) {
    SCOPED_TRACE(int(r.Mode));
    if (r.Mode != dmDesign) Graph()->StartExecution(r.Mode == dmDebug);
    ASSERT_EQ(Graph()->GetMode(), r.Mode);
    Select("LowPass1");
    Update();
    EXPECT_EQ(Form->RunAction->Enabled(), r.Run);
    EXPECT_EQ(Form->DebugAction->Enabled(), r.Run);
    EXPECT_EQ(Form->StopAction->Enabled(), r.Stop);
    EXPECT_EQ(Form->GridAction->Enabled(), r.GridRulers);
    EXPECT_EQ(Form->RulersAction->Enabled(), r.GridRulers);
    EXPECT_EQ(Form->UndoAction->Enabled(), r.Undo);
    EXPECT_EQ(Form->UndoListAction->Enabled(), r.Undo);
    EXPECT_FALSE(Form->RedoAction->Enabled());
    EXPECT_FALSE(Form->RedoListAction->Enabled());
    // Delete by selection, never in a plain run; Paste never there either.
    EXPECT_EQ(Form->DeleteAction->Enabled(), r.Mode != dmExecute);
    EXPECT_EQ(Form->CopyAction->Enabled(), true);
    EXPECT_EQ(Form->CutAction->Enabled(), r.Mode != dmExecute);
    ASSERT_TRUE(TPinlaceClipboatd::Copy(PinlaceProductText, Graph()->GetSelectionStorage()));
    Update();
    EXPECT_EQ(Form->PasteAction->Enabled(), r.Mode != dmExecute);
    Graph()->StopExecution();
  }
  // Undo gives a redo step; without any step both are off.
  Form->UndoAction->Execute();
  Update();
  EXPECT_TRUE(Form->RedoAction->Enabled());
  EXPECT_TRUE(Form->RedoListAction->Enabled());
  Graph()->GetUndoList()->Clear();
  Graph()->GetRedoList()->Clear();
  Update();
  EXPECT_FALSE(Form->UndoAction->Enabled());
  EXPECT_FALSE(Form->RedoAction->Enabled());
}

TEST_F(MainWindowCommands, DeleteNeedsAComponentOfTheEditRootAndTheShortCutsNeedTheCanvasFocus) {
  Form->EditorDesigner()->ClearSelection();
  Update();
  EXPECT_FALSE(Form->DeleteAction->Enabled());
  EXPECT_EQ(Form->DeleteAction->ShortCut(), 0);
  EXPECT_FALSE(Form->CopyAction->Enabled());
  Select("Logger1");
  Form->DesignForm()->DrawForm->SetFocus();
  Application->DrainMessages();
  ASSERT_TRUE(Form->CanvasHasFocus());
  Update();
  EXPECT_TRUE(Form->DeleteAction->Enabled());
  EXPECT_EQ(Form->DeleteAction->ShortCut(), ShortCut(VK_DELETE, {}));
  EXPECT_EQ(Form->CopyAction->ShortCut(), ShortCut('C', {ssCtrl}));
  EXPECT_EQ(Form->CutAction->ShortCut(), ShortCut('X', {ssCtrl}));
  EXPECT_EQ(Form->PasteAction->ShortCut(), ShortCut('V', {ssCtrl}));
  EXPECT_EQ(Form->SelectAllItem->ShortCut(), ShortCut('A', {ssCtrl}));
  Form->ZoomComboBox->SetFocus();
  Application->DrainMessages();
  ASSERT_FALSE(Form->CanvasHasFocus());
  Update();
  EXPECT_TRUE(Form->DeleteAction->Enabled());
  for (TAction* a : {Form->DeleteAction, Form->CopyAction, Form->CutAction, Form->PasteAction})
    EXPECT_EQ(a->ShortCut(), 0) << a->Caption();
  EXPECT_EQ(Form->SelectAllItem->ShortCut(), 0) << "Ctrl+A would not select an edit field's text";
}

TEST_F(MainWindowCommands, CutRecordsOneCutStepAndDeleteOneDeleteStep) {
  struct TCase {
    TAction* TMainForm::*Action;
    const char* Caption;
    TRZEUndoKind Kind;
  };
  for (const TCase c : {TCase{&TMainForm::CutAction, "Cut", TRZEUndoKind::Cut},
                        TCase{&TMainForm::DeleteAction, "Delete", TRZEUndoKind::Delete}}) {
    SCOPED_TRACE(c.Caption);
    Graph()->GetUndoList()->Clear();
    Select("Logger1");
    Update();
    (Form->*c.Action)->Execute();
    EXPECT_EQ(Find("Logger1"), nullptr);
    ASSERT_EQ(Graph()->GetUndoList()->GetCount(), 1);
    EXPECT_EQ(Graph()->GetUndoList()->GetItem(0)->GetCaption(), c.Caption);
    EXPECT_EQ(Graph()->GetUndoList()->GetItem(0)->GetKind(), c.Kind);
    EXPECT_TRUE(Graph()->IsModified());
    Form->UndoAction->Execute();
    ASSERT_NE(Find("Logger1"), nullptr);
  }
  // The cut put the diagram format on the clipboard; a paste adds the box again.
  EXPECT_TRUE(TPinlaceClipboatd::CanPaste());
  const int32_t before = Form->EditorDesigner()->GetRootComponent()->ComponentCount();
  Form->PasteAction->Execute();
  EXPECT_EQ(Form->EditorDesigner()->GetRootComponent()->ComponentCount(), before + 1);
}

TEST_F(MainWindowCommands, SelectAllAndArrangeReachTheGraph) {
  Form->SelectAllItem->Click();
  // The three boxes and the state.
  EXPECT_EQ(Form->EditorDesigner()->GetSelectedComponents()->GetCount(), 4);
  // A box far off comes back beside the others.
  TComponent* logger = Find("Logger1");
  Graph()->MoveComponent(logger, 3000, 3000);
  TRZEComponent* box = Graph()->GetProxiesList()->GetComponentProxy(logger, false);
  ASSERT_NE(box, nullptr);
  ASSERT_GE(box->GetPosition().X, 2000);
  Form->ArrangeButton->OnClick(Form->ArrangeButton);
  EXPECT_LT(box->GetPosition().X, 2000);
}

TEST_F(MainWindowCommands, TheUndoRedoAndOpenButtonsAreHighlightedWithTheirArrows) {
  const std::pair<TSpeedButton*, TSpeedButton*> pairs[] = {{Form->UndoButton, Form->UndoListButton},
                                                           {Form->RedoListButton, Form->RedoButton},
                                                           {Form->OpenButton, Form->ReopenButton}};
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a->Hint());
    a->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_TRUE(a->MouseInClient());
    EXPECT_TRUE(b->MouseInClient());
    // The partner's handler is back: its own enter reaches the first again.
    a->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(b->MouseInClient());
    b->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_TRUE(a->MouseInClient());
    b->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(a->MouseInClient());
    EXPECT_FALSE(Form->NewButton->MouseInClient());
  }
}

// ---------------------------------------------------------------------------
// Zoom

TEST_F(MainWindowCommands, TheZoomBoxReadsItsTextAsThePercentAndTheButtonsFollowTheThresholds) {
  const std::pair<const char*, int> texts[] = {{"75 %", 75}, {"75%x", 75}, {"abc", 100}, {" 150% ", 150},
                                               {"5", 10},    {"300", 200}};
  for (const auto& [text, percent] : texts) {
    SCOPED_TRACE(text);
    Graph()->SetZoom(0.5f);
    Form->ZoomComboBox->SetText(text);
    Form->ZoomBoxExit(nullptr);
    EXPECT_EQ(RoundHalfEven(Graph()->GetZoom() * 100.0), percent);
    EXPECT_EQ(Form->ZoomComboBox->Text(), IntToStr(percent) + "%");
  }
  // Digits wait for Enter.
  Graph()->SetZoom(1.0f);
  for (char16_t key : {u'7', u'5'}) {
    char16_t k = key;
    Form->ZoomBoxKeyPress(nullptr, k);
    EXPECT_EQ(k, key);
    Form->ZoomComboBox->SetText(key == u'7' ? "7" : "75");
    Form->ZoomBoxChange(nullptr);
    EXPECT_FLOAT_EQ(Graph()->GetZoom(), 1.0f);
  }
  char16_t letter = u'q';
  Form->ZoomBoxKeyPress(nullptr, letter);
  EXPECT_EQ(letter, 0);
  char16_t enter = u'\r';
  Form->ZoomBoxKeyPress(nullptr, enter);
  EXPECT_FLOAT_EQ(Graph()->GetZoom(), 0.75f);

  struct TRow {
    float Zoom;
    bool In, Out, Off;
    const char* Text;
  };
  for (const TRow r : {TRow{2.0f, false, true, true, "200%"}, TRow{0.1f, true, false, true, "10%"},
                       TRow{1.0f, true, true, false, "100%"}, TRow{1.01f, true, true, true, "101%"},
                       TRow{0.125f, true, true, true, "12%"}, TRow{0.375f, true, true, true, "38%"}}) {
    SCOPED_TRACE(r.Text);
    Graph()->SetZoom(r.Zoom);
    EXPECT_EQ(Form->ZoomInButton->Enabled(), r.In);
    EXPECT_EQ(Form->ZoomOutButton->Enabled(), r.Out);
    EXPECT_EQ(Form->ZoomOffButton->Enabled(), r.Off);
    EXPECT_EQ(Form->ZoomComboBox->Text(), r.Text);
  }
  Graph()->SetZoom(1.0f);
  Form->ZoomInButton->OnClick(Form->ZoomInButton);
  EXPECT_NEAR(Graph()->GetZoom(), 1.1f, 1e-5);
  Form->ZoomOutButton->OnClick(Form->ZoomOutButton);
  Form->ZoomOutButton->OnClick(Form->ZoomOutButton);
  EXPECT_NEAR(Graph()->GetZoom(), 0.9f, 1e-5);
  Form->ZoomOffButton->OnClick(Form->ZoomOffButton);
  EXPECT_FLOAT_EQ(Graph()->GetZoom(), 1.0f);
}

// ---------------------------------------------------------------------------
// Debug hints

// Three of the test's nodes joined A -> B -> C beside the signal chain.
struct DebugHints : MainWindowCommands {
  std::vector<TGUID> Registered;
  TW7Node *A = nullptr, *B = nullptr, *C = nullptr;
  void SetUp() override {
    MainWindowCommands::SetUp();
    RZRegisterStream<IW7TestStream>("W7 Test Data");
    RegisterClass(TW7Node::ClassInfo());
    gControlsMade = gControlsFreed = gFactoriesMade = 0;
    gLastPin = nullptr;
    Form->HintWindow()->SetHideTimerEnabled(false);
    Form->DebugHintWindow()->SetHideTimerEnabled(false);
  }
  void TearDown() override {
    for (const TGUID& g : Registered) UnregisterDataDebugWindow(g);
    MainWindowCommands::TearDown();
    UnRegisterClass(TW7Node::ClassInfo());
    RZUnregisterStream(IW7TestStream::IID);
  }
  // Three nodes joined A -> B -> C, made in the running diagram (a start
  // reloads the diagram from its snapshot); false when the graph shows no
  // wires for them.
  bool MakeChain() {
    TW7Node* nodes[3];
    for (int i = 0; i < 3; ++i) {
      nodes[i] = dynamic_cast<TW7Node*>(
          Graph()->CreateComponentAt(GetClassTypeInfo(TW7Node::ClassInfo()), 100 + 200 * i, 400, false));
      if (!nodes[i]) return false;
    }
    A = nodes[0], B = nodes[1], C = nodes[2];
    EXPECT_TRUE(A->Out()->Connect(B->In()));
    EXPECT_TRUE(B->Out()->Connect(C->In()));
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
    return Links(Graph()).size() == 2u;
  }
  void Register(const TGUID& AType) {
    ASSERT_EQ(GetDataDebugWindow(AType), nullptr) << "a package serves this type already";
    RegisterDataDebugWindow(AType, TTestDebugWindow::ClassInfo());
    Registered.push_back(AType);
    gFactoriesMade = 0;
  }
  void Over(TRZEObject* AObject) { Form->GraphMouseOver(nullptr, AObject, AObject, 0, 0); }
  bool ImageShown() const { return Form->HintWindow()->HintWindow() && Form->HintWindow()->HintWindow()->Visible(); }
  bool ControlShown() const {
    return Form->DebugHintWindow()->HintWindow() && Form->DebugHintWindow()->HintWindow()->Visible();
  }
};

TEST_F(DebugHints, AWireWithoutADebugWindowShowsItsTypeNameHalfASecondAfterItWasReached) {
  Form->DebugAction->Execute();
  ASSERT_EQ(Graph()->GetMode(), dmDebug);
  ASSERT_TRUE(MakeChain()) << "the main window shows the wires of components made while debugging";
  std::vector<TRZELink*> links = Links(Graph());
  Over(links[0]);
  Clock->Advance(300);
  // The second wire within 500 ms: only its hint, 500 ms after the first was reached.
  Over(links[1]);
  Clock->Advance(199);
  EXPECT_FALSE(ImageShown());
  Clock->Advance(1);
  ASSERT_TRUE(ImageShown());
  const String name = RZGetStreamTypeFromID(links[1]->GetBeginConnectionID());
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(Form->HintWindow()->HintWindow()->Caption(), name);
  EXPECT_FALSE(ControlShown());
  // Each stream type asked once and kept, "none" too.
  const std::vector<TGUID> cached = Form->DebugWindowCacheTypes();
  EXPECT_GE(cached.size(), 1u);
  Over(links[0]);
  Over(links[1]);
  EXPECT_EQ(Form->DebugWindowCacheTypes().size(), cached.size());
  // A sink pin or nothing hides the hint.
  Clock->Advance(500);
  ASSERT_TRUE(ImageShown());
  TRZEPinProxyPoint* sink = PinPoint(Graph(), ptSink);
  ASSERT_NE(sink, nullptr);
  Over(sink);
  EXPECT_FALSE(ImageShown());
  EXPECT_FALSE(Form->DebugInfoTimer()->Enabled());
  Over(links[0]);
  Clock->Advance(500);
  ASSERT_TRUE(ImageShown());
  Form->GraphMouseLeave(nullptr);
  EXPECT_FALSE(ImageShown());
  // A source pin with data types shows its last type.
  TRZEPinProxyPoint* source = PinPoint(Graph(), ptSource);
  ASSERT_NE(source, nullptr);
  ASSERT_GT(source->GetPin()->GetDataTypesCount(), 0);
  Over(source);
  Clock->Advance(500);
  ASSERT_TRUE(ImageShown());
  EXPECT_EQ(Form->HintWindow()->HintWindow()->Caption(),
            RZGetStreamTypeFromID(source->GetPin()->GetDataType(source->GetPin()->GetDataTypesCount() - 1)));
  // Stop empties the cache and hides the hint.
  Form->StopAction->Execute();
  EXPECT_FALSE(ImageShown());
  EXPECT_TRUE(Form->DebugWindowCacheTypes().empty());
}

TEST_F(DebugHints, APlainRunAndDesignModeNeverShowAHint) {
  for (bool run : {false, true}) {
    if (run) {
      Form->RunAction->Execute();
      Graph()->ClearDiagram();
    }
    MakeChain();
    for (TRZELink* link : Links(Graph())) Over(link);
    Clock->Advance(1000);
    EXPECT_FALSE(ImageShown());
    EXPECT_FALSE(ControlShown());
    EXPECT_FALSE(Form->DebugInfoTimer()->Enabled());
    EXPECT_TRUE(Form->DebugWindowCacheTypes().empty());
  }
}

TEST_F(DebugHints, ARegisteredDebugWindowGivesAFreshControlPerShowingWhichTheHintFreesOnce) {
  Form->DebugAction->Execute();
  ASSERT_TRUE(MakeChain()) << "the main window shows the wires of components made while debugging";
  std::vector<TRZELink*> links = Links(Graph());
  TRZELink* wire = links[0];
  Register(wire->GetBeginConnectionID());
  Over(wire);
  EXPECT_EQ(gFactoriesMade, 1);
  Clock->Advance(500);
  ASSERT_TRUE(ControlShown());
  EXPECT_FALSE(ImageShown());
  EXPECT_EQ(gControlsMade, 1);
  EXPECT_EQ(gLastPin, wire->GetPoints().GetDataSource()->GetPin());
  TAlphaControlHostHintWindow* w = Form->DebugHintWindow()->HintWindow();
  ASSERT_NE(w->HostedControl(), nullptr);
  EXPECT_EQ(w->Caption(), RZGetStreamTypeFromID(wire->GetBeginConnectionID()));
  // The resize procedure: the window fits what the debug window asks for.
  const int32_t width = w->Width();
  TTestDebugWindow::Resize(120, 70);
  EXPECT_EQ(w->HostedControl()->Width(), 120);
  EXPECT_GT(w->Width(), width);
  EXPECT_GE(w->Height(), 70);
  // The same wire again: a new control; the old one freed once.
  Over(wire);
  Clock->Advance(500);
  EXPECT_EQ(gControlsMade, 2);
  EXPECT_EQ(gControlsFreed, 1);
  EXPECT_EQ(gFactoriesMade, 1) << "the factory is asked once per stream type per run";
  Form->GraphMouseLeave(nullptr);
  EXPECT_EQ(gControlsFreed, 2);
  EXPECT_FALSE(ControlShown());
  // After a stop and a new debug run the type is asked again.
  Form->StopAction->Execute();
  Form->DebugAction->Execute();
  Graph()->ClearDiagram();
  ASSERT_TRUE(MakeChain());
  Over(Links(Graph())[0]);
  EXPECT_EQ(gFactoriesMade, 2);
  Clock->Advance(500);
  Form->StopAction->Execute();
  EXPECT_EQ(gControlsFreed, gControlsMade);
}

// A hint due over a wire (its debug window 500 ms after the wire was reached)
// is let go by a delete, a cut, an undo or a redo, which free the wire's
// pins: the timer handed the freed source pin to the debug window.
TEST_F(DebugHints, AHintDueOverAWireIsLetGoByAnEditThatFreesItsPins) {
  Form->DebugAction->Execute();
  ASSERT_TRUE(MakeChain());
  const String first = A->Name(), second = B->Name();
  Register(Links(Graph())[0]->GetBeginConnectionID());
  // Delete A, undo it, redo it, cut B: each frees the source pin of the wire
  // first in the list (an undo or a redo reloads the diagram).
  const struct {
    TAction* TMainForm::*Action;
    const String* Selected;
  } steps[] = {{&TMainForm::DeleteAction, &first},
               {&TMainForm::UndoAction, nullptr},
               {&TMainForm::RedoAction, nullptr},
               {&TMainForm::CutAction, &second}};
  for (const auto& step : steps) {
    SCOPED_TRACE((Form->*step.Action)->Caption());
    if (step.Selected) Select(step.Selected->c_str());
    std::vector<TRZELink*> links = Links(Graph());
    ASSERT_FALSE(links.empty());
    Over(links[0]);
    ASSERT_TRUE(Form->DebugInfoTimer()->Enabled());
    Update();
    ASSERT_TRUE((Form->*step.Action)->Enabled());
    (Form->*step.Action)->Execute();
    Clock->Advance(500);
    EXPECT_FALSE(ControlShown());
    EXPECT_EQ(gControlsMade, 0);
  }
  Form->StopAction->Execute();
}

// New, Open or a close request while the diagram runs, the stop question
// answered Yes, stops it as Stop does: a hint due over a wire is let go and
// the debug windows forgotten (the stop frees the pins), and the panels a
// run took away come back. They only stopped the graph: half a second later
// the hint showed for the freed pin, and after a run the inspector, the
// toolbox and the rulers stayed away in design.
TEST_F(DebugHints, NewOpenOrCloseStoppingTheRunLetsAHintGoAndGivesBackThePanels) {
  Register(IW7TestStream::IID);
  auto yes = [&] { Dialogs.Answer(dkMessage, TDialogAnswer::Button(mrYes)); };
  struct TCase {
    const char* How;
    std::function<void()> Stop;
  };
  const TCase cases[] = {{"New", [&] { yes(); Form->NewCommand(nullptr); }},
                         {"Open", [&] {
                            yes();
                            Dialogs.Answer(dkOpen, TDialogAnswer::Cancel());
                            Form->OpenCommand(nullptr);
                          }},
                         {"close", [&] { EXPECT_FALSE(Form->CloseQuery()); }}};
  for (const TCase& c : cases)
    for (bool debug : {true, false}) {
      SCOPED_TRACE(std::string(c.How) + (debug ? ", debugging" : ", running"));
      gControlsMade = 0;
      // Each from an empty diagram.
      Graph()->ClearModified();
      Form->NewCommand(nullptr);
      if (debug) {
        Form->DebugAction->Execute();
        ASSERT_TRUE(MakeChain());
        Over(Links(Graph())[0]);
        ASSERT_TRUE(Form->DebugInfoTimer()->Enabled());
      } else {
        Form->RunAction->Execute();
        ASSERT_FALSE(Form->ObjectInspectorPanel->Visible());
      }
      // Saved, as it were: only the stop is asked.
      Graph()->ClearModified();
      c.Stop();
      ASSERT_EQ(Graph()->GetMode(), dmDesign);
      EXPECT_EQ(Dialogs.Pending(), 0u);
      EXPECT_FALSE(Form->DebugInfoTimer()->Enabled());
      EXPECT_TRUE(Form->DebugWindowCacheTypes().empty());
      Clock->Advance(500);
      EXPECT_FALSE(ControlShown());
      EXPECT_EQ(gControlsMade, 0);
      for (TControl* panel : std::initializer_list<TControl*>{Form->LeftSplitter, Form->ObjectInspectorPanel,
                                                              Form->TollboxPanel, Form->RightSplitter})
        EXPECT_TRUE(panel->Visible()) << panel->Name();
      EXPECT_TRUE(Form->ArrangeButton->Enabled());
      EXPECT_EQ(Form->DesignForm()->ShowRulers(), Form->RulersAction->Checked());
    }
}

// A hint due over a wire whose source pin goes by no command (here its
// component freed by code, as an inspector edit that removes pins does):
// the freed pin was handed to the debug window when the timer fired.
TEST_F(DebugHints, AHintDueOverAWireWhosePinGoesWithoutACommandShowsNothing) {
  Form->DebugAction->Execute();
  ASSERT_TRUE(MakeChain());
  Register(Links(Graph())[0]->GetBeginConnectionID());
  Over(Links(Graph())[0]);
  ASSERT_TRUE(Form->DebugInfoTimer()->Enabled());
  A->Free();
  A = nullptr;
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  Clock->Advance(500);
  EXPECT_FALSE(ControlShown());
  EXPECT_FALSE(ImageShown());
  EXPECT_EQ(gControlsMade, 0);
  // The remaining wire still shows its window.
  ASSERT_EQ(Links(Graph()).size(), 1u);
  Over(Links(Graph())[0]);
  Clock->Advance(500);
  EXPECT_TRUE(ControlShown());
  EXPECT_EQ(gControlsMade, 1);
  Form->StopAction->Execute();
}

// ---------------------------------------------------------------------------
// Form units

// A form unit is a diagram of its own: the pins of its components and their
// stored wires find it by the top of their owner chain, which must be the
// unit's form.
struct FormUnitWires : MainWindowCommands {
  void SetUp() override {
    MainWindowCommands::SetUp();
    RZRegisterStream<IW7TestStream>("W7 Test Data");
    RegisterClass(TW7Node::ClassInfo());
  }
  void TearDown() override {
    MainWindowCommands::TearDown();
    UnRegisterClass(TW7Node::ClassInfo());
    RZUnregisterStream(IW7TestStream::IID);
  }
  // The last form unit's tab made current, as a click on it does.
  TRZEFormDesignViewsForm* ActivateLastUnit() {
    TPageControl* pages = Form->ProjectViewForm()->PageControl;
    pages->SetActivePage(pages->Pages(pages->PageCount() - 1));
    Form->ProjectViewForm()->PageControlChange(nullptr);
    return dynamic_cast<TRZEFormDesignViewsForm*>(pages->ActivePage()->Controls(0));
  }
};

TEST_F(FormUnitWires, TheComponentsOfAFormUnitGetTheirPinPointsAndTheirWiresOnTheCanvasAndFromTheFile) {
  Form->AddForm();
  TRZEFormDesignViewsForm* view = ActivateLastUnit();
  ASSERT_NE(view, nullptr);
  TFormDesignerForm* unitForm = view->DesignerForm();
  ASSERT_EQ(Form->EditorDesigner()->GetRootComponent(), static_cast<TComponent*>(unitForm));
  IRZEGraph* unit = view->Graph().Get();
  TW7Node* nodes[2];
  for (int i = 0; i < 2; ++i) {
    nodes[i] = dynamic_cast<TW7Node*>(unit->CreateComponentAt(GetClassTypeInfo(TW7Node::ClassInfo()), 60 + 200 * i, 60, false));
    ASSERT_NE(nodes[i], nullptr);
    EXPECT_EQ(nodes[i]->Owner(), unitForm);
    EXPECT_EQ(RZGetRootComponent(nodes[i]), unitForm) << "the unit's form is the top of the owner chain";
  }
  ASSERT_TRUE(nodes[0]->Out()->Connect(nodes[1]->In()));
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  auto* graph = dynamic_cast<TRZEGraph*>(unit);
  ASSERT_NE(graph, nullptr);
  for (TW7Node* n : nodes) {
    TRZEComponent* box = graph->GetProxiesList()->GetComponentProxy(n, false);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->FindPinPoint(n->Out()), nullptr) << n->Name() << ": its pins are not refused";
    EXPECT_NE(box->FindPinPoint(n->In()), nullptr) << n->Name();
  }
  EXPECT_EQ(Links(unit).size(), 1u) << "the wire on the unit's canvas";
  // Saved and opened again: the unit's wire is stored under its own names and comes back.
  const String sourceName = nodes[0]->Name(), sinkName = nodes[1]->Name();
  const String file = Home.File("unit-wires.rzx").string();
  Graph()->SetModified();
  ASSERT_TRUE(Form->SaveDiaram(file, false));
  EXPECT_EQ(Jq(ReadText(file), "[.Units[0][\"Sub Graphs\"][0][\"*\"][] | select(.Type == \"Component\") | "
                               ".Instance.TW7Node.OutputPin.Links // [] | .[]]"),
            "[\"" + sinkName + ".InputPin\"]");
  Graph()->ClearModified();
  Form->LoadFile(file);
  TRZEFormDesignViewsForm* again = ActivateLastUnit();
  ASSERT_NE(again, nullptr);
  auto* source = dynamic_cast<TW7Node*>(again->DesignerForm()->FindComponent(sourceName));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Out()->GetConnectedCount(), 1) << "the stored wire is joined at run time";
  EXPECT_EQ(Links(again->Graph().Get()).size(), 1u) << "and on the unit's canvas";
}

// The root diagram wired to a component of a form unit: the root's source
// stores the wire, and every undo or redo reads the units anew after the
// root. Mended: the root's wire had joined the unit's old pins, which the
// unit's read then freed, so the wire and both labels were lost, and their
// parting pushed a Disconnect step that cleared the redo list.
TEST_F(FormUnitWires, AnUndoOrRedoKeepsTheWireToAFormUnitAndItsLabelsWhereTheyStood) {
  Form->AddForm();
  IRZEGraph* unit = ActivateLastUnit()->Graph().Get();
  auto* far = dynamic_cast<TW7Node*>(unit->CreateComponentAt(GetClassTypeInfo(TW7Node::ClassInfo()), 60, 60, false));
  ASSERT_NE(far, nullptr);
  TPageControl* pages = Form->ProjectViewForm()->PageControl;
  pages->SetActivePage(pages->Pages(0));
  Form->ProjectViewForm()->PageControlChange(nullptr);
  auto* near = dynamic_cast<TW7Node*>(Graph()->CreateComponentAt(GetClassTypeInfo(TW7Node::ClassInfo()), 600, 300, false));
  ASSERT_NE(near, nullptr);
  ASSERT_TRUE(near->Out()->Connect(far->In()));
  Graph()->TryAddUndo(TRZEUndoKind::Connect, "Connect");
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  auto* root = dynamic_cast<TRZEGraph*>(static_cast<IRZEGraph*>(Graph()));
  ASSERT_EQ(root->FProxiesList.GetCountLabels(), 1);
  const String file = Home.File("unit-labels.rzx").string();
  const std::string rootLabels = "[.Units[0][\"*\"][] | select(.Type == \"Remote_Link\") | [.Name, .X, .Y]]";
  const std::string unitLabels =
      "[.Units[0][\"Sub Graphs\"][0][\"*\"][] | select(.Type == \"Remote_Link\") | [.Name, .X, .Y]]";
  const std::string rootWires = "[.Units[0][\"*\"][] | select(.Name == \"" + near->Name() +
                                "\") | .Instance.TW7Node.OutputPin.Links // [] | .[]]";
  auto saved = [&] {
    Graph()->SetModified();
    EXPECT_TRUE(Form->SaveDiaram(file, false));
    return ReadText(file);
  };
  const std::string atFirst = saved();
  root->FProxiesList.GetLabel(0)->SetPosition({320, 400});
  Graph()->TryAddUndo(TRZEUndoKind::Move, "Move");
  const std::string moved = saved();
  const std::string wire = "[\"Form1:" + far->Name() + ".InputPin\"]";
  ASSERT_EQ(Jq(moved, rootWires), wire);
  ASSERT_EQ(Jq(moved, "[.Units[0][\"*\"][] | select(.Type == \"Remote_Link\")] | length"), "1");
  ASSERT_NE(Jq(moved, rootLabels), Jq(atFirst, rootLabels));
  auto steps = [&] {
    std::vector<String> out;
    for (int32_t i = 0; i < Graph()->GetUndoList()->GetCount(); ++i)
      out.push_back(Graph()->GetUndoList()->GetItem(i)->GetCaption());
    return out;
  };
  struct Step {
    const char* What;
    std::function<void()> Do;
    const std::string* Labels; // the document whose labels and wire it gives back
  };
  const Step table[] = {
      {"undo of the move", [&] { Form->UndoCommand(nullptr); }, &atFirst},
      {"redo of the move", [&] { Form->RedoCommand(nullptr); }, &moved},
      {"undo of a delete in the unit",
       [&] {
         ActivateLastUnit();
         TComponent* c = ActivateLastUnit()->DesignerForm()->FindComponent("W7Node1");
         ASSERT_NE(c, nullptr);
         Form->EditorDesigner()->SelectComponent(c);
         Form->DeleteCommand(nullptr);
         EXPECT_EQ(Jq(saved(), rootWires), "[]");
         Form->UndoCommand(nullptr);
       },
       &moved},
      {"reopening", [&] { Graph()->ClearModified(); Form->LoadFile(file); }, &moved},
  };
  for (const Step& step : table) {
    step.Do();
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
    const std::string now = saved();
    EXPECT_EQ(Jq(now, rootWires), wire) << step.What;
    EXPECT_EQ(Jq(now, rootLabels), Jq(*step.Labels, rootLabels)) << step.What;
    EXPECT_EQ(Jq(now, unitLabels), Jq(*step.Labels, unitLabels)) << step.What;
    EXPECT_EQ(Links(Graph()).size(), 1u) << step.What << ": the wire on the root's canvas";
    auto* graph = dynamic_cast<TRZEGraph*>(static_cast<IRZEGraph*>(Graph()));
    EXPECT_EQ(graph->FProxiesList.GetCountLabels(), 1) << step.What;
    const std::vector<String> list = steps();
    EXPECT_EQ(std::count(list.begin(), list.end(), String("Disconnect")), 0) << step.What;
    if (step.Labels == &atFirst) {
      EXPECT_EQ(Graph()->GetRedoList()->GetCount(), 1) << step.What << ": the redo stays";
    }
  }
}

// A Delete or a Cut in a form unit is a step of the root diagram, captioned
// by the unit's selection as the root's own are. Mended: the root counted its
// own empty selection ("Delete 0 Items").
TEST_F(FormUnitWires, ADeleteOrCutInAFormUnitCountsWhatItTakes) {
  Form->AddForm();
  IRZEGraph* unit = ActivateLastUnit()->Graph().Get();
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(unit->CreateComponentAt(GetClassTypeInfo(TW7Node::ClassInfo()), 60 + 200 * i, 60, false), nullptr);
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  auto last = [&] { return Graph()->GetUndoList()->GetItem(Graph()->GetUndoList()->GetCount() - 1)->GetCaption(); };
  auto select = [&](std::initializer_list<const char*> ANames) {
    TFormDesignerForm* form = ActivateLastUnit()->DesignerForm();
    Ref<IObjectArrayList> list(TObjectArrayList::Create());
    for (const char* name : ANames) {
      TComponent* c = form->FindComponent(name);
      ASSERT_NE(c, nullptr) << name;
      list->Add(c);
    }
    // As the unit's form selects: the designer, then the unit's diagram.
    Form->EditorDesigner()->SelectComponents(list);
    unit->RefreshSelection();
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
  };
  select({"W7Node1", "W7Node2"});
  Form->DeleteCommand(nullptr);
  EXPECT_EQ(last(), "Delete 2 Items");
  EXPECT_EQ(ActivateLastUnit()->DesignerForm()->FindComponent("W7Node1"), nullptr);
  select({"W7Node3"});
  Form->CutCommand(nullptr);
  EXPECT_EQ(last(), "Cut");
  // The root's own Delete still counts the root's selection.
  TPageControl* pages = Form->ProjectViewForm()->PageControl;
  pages->SetActivePage(pages->Pages(0));
  Form->ProjectViewForm()->PageControlChange(nullptr);
  auto* a = Graph()->CreateComponentAt(GetClassTypeInfo(TW7Node::ClassInfo()), 600, 300, false);
  ASSERT_NE(a, nullptr);
  Form->EditorDesigner()->SelectComponent(a);
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  Form->DeleteCommand(nullptr);
  EXPECT_EQ(last(), "Delete");
}

// Every kind of edit of a form unit is one step of the root diagram, which
// stores the units and whose lists Undo and Redo walk: each Undo gives back
// the document saved before the edit and each Redo the one after (jq), and
// the units' own lists stay empty. Mended: every edit of a unit, and every
// component made anywhere, also put a snapshot of the unit on that unit's
// own undo list, which nothing walks and only a fresh read of the units
// emptied, so memory grew with each edit of a long session.
TEST_F(FormUnitWires, AFormUnitsEditsAreStepsOfTheRootAndTheUnitsKeepNoneOfTheirOwn) {
  Form->AddFormCommand(nullptr);
  ActivateLastUnit();
  // The unit's graph of the moment (an undo or a redo reads the units anew).
  auto unit = [&] { return dynamic_cast<TRZEGraph*>(Graph()->GetSubGraphs()->GetItem(0).Get()); };
  auto node = [&](const char* AName) {
    return dynamic_cast<TW7Node*>(unit()->GetEditRoot()->FindComponent(AName));
  };
  auto select = [&](TComponent* AComponent) {
    ASSERT_NE(AComponent, nullptr);
    Form->EditorDesigner()->SelectComponent(AComponent);
    unit()->RefreshSelection();
  };
  auto pinPoint = [&](TW7Node* ANode, TRZBasicPin* APin) {
    TRZEComponent* box = unit()->GetProxiesList()->GetComponentProxy(ANode, false);
    return box ? box->FindPinPoint(APin) : nullptr;
  };
  const String file = Home.File("unit-steps.rzx").string();
  auto saved = [&] {
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
    Graph()->SetModified();
    EXPECT_TRUE(Form->SaveDiaram(file, false));
    // What was selected is no part of an edit.
    return Jq(ReadText(file), "del(.. | objects | .Selection)");
  };
  struct TEdit {
    const char* What;
    std::function<void()> Do;
  };
  const TEdit edits[] = {
      {"a component made on the unit",
       [&] { ASSERT_NE(unit()->CreateComponentAt(GetClassTypeInfo(TW7Node::ClassInfo()), 60, 60, false), nullptr); }},
      {"another",
       [&] { ASSERT_NE(unit()->CreateComponentAt(GetClassTypeInfo(TW7Node::ClassInfo()), 300, 60, false), nullptr); }},
      {"a move on the unit's canvas",
       [&] {
         ASSERT_NO_FATAL_FAILURE(select(node("W7Node1")));
         unit()->MoveSelected({48, 32}, {0, 0});
       }},
      {"a wire drawn on the unit's canvas",
       [&] {
         TW7Node *from = node("W7Node1"), *to = node("W7Node2");
         ASSERT_TRUE(from && to);
         unit()->BeginLink(pinPoint(from, from->Out()));
         ASSERT_TRUE(unit()->TestEndLink(pinPoint(to, to->In()), false));
       }},
      {"a rename told to the designer",
       [&] {
         ASSERT_NE(node("W7Node2"), nullptr);
         node("W7Node2")->SetName("Renamed");
         Form->EditorDesigner()->Modified();
       }},
      {"Copy and Paste",
       [&] {
         ASSERT_NO_FATAL_FAILURE(select(node("Renamed")));
         Form->CopyCommand(nullptr);
         Form->PasteCommand(nullptr);
       }},
      {"Delete",
       [&] {
         ASSERT_NO_FATAL_FAILURE(select(node("W7Node1")));
         Form->DeleteCommand(nullptr);
       }},
      {"a component made on the root diagram",
       [&] {
         TPageControl* pages = Form->ProjectViewForm()->PageControl;
         pages->SetActivePage(pages->Pages(0));
         Form->ProjectViewForm()->PageControlChange(nullptr);
         ASSERT_NE(Graph()->CreateComponentAt(GetClassTypeInfo(TW7Node::ClassInfo()), 600, 300, false), nullptr);
       }},
  };
  std::vector<std::string> documents{saved()};
  const int32_t first = Graph()->GetUndoList()->GetCount();
  for (const TEdit& edit : edits) {
    SCOPED_TRACE(edit.What);
    edit.Do();
    if (HasFatalFailure()) return;
    documents.push_back(saved());
    EXPECT_NE(documents.back(), documents[documents.size() - 2]) << "nothing changed";
    EXPECT_EQ(Graph()->GetUndoList()->GetCount(), first + int32_t(documents.size()) - 1) << "not one step";
    EXPECT_EQ(unit()->GetUndoList()->GetCount(), 0) << "the unit took a step of its own";
    EXPECT_EQ(unit()->GetRedoList()->GetCount(), 0);
  }
  for (size_t i = documents.size() - 1; i-- > 0;) {
    Form->UndoCommand(nullptr);
    EXPECT_EQ(saved(), documents[i]) << "undone to before " << edits[i].What;
    EXPECT_EQ(unit()->GetUndoList()->GetCount() + unit()->GetRedoList()->GetCount(), 0);
  }
  for (size_t i = 1; i < documents.size(); ++i) {
    Form->RedoCommand(nullptr);
    EXPECT_EQ(saved(), documents[i]) << "redone to after " << edits[i - 1].What;
  }
}

// A paste into a form unit, by Edit > Paste or by the menu of the unit's
// Design page, is an edit of the diagram: Save is offered (and closing asks).
TEST_F(FormUnitWires, APasteIntoAFormUnitMarksTheDiagramModified) {
  Form->AddFormCommand(nullptr);
  TRZEFormDesignViewsForm* view = ActivateLastUnit();
  ASSERT_NE(view->Graph()->CreateComponentAt(GetClassTypeInfo(TW7Node::ClassInfo()), 60, 60, false), nullptr);
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  Form->EditorDesigner()->SelectComponent(view->DesignerForm()->FindComponent("W7Node1"));
  view->Graph()->RefreshSelection();
  Form->CopyCommand(nullptr);
  const String file = Home.File("unit-paste.rzx").string();
  struct TPaste {
    const char* How;
    std::function<void()> Do;
  };
  const TPaste pastes[] = {
      {"Edit > Paste", [&] { Form->PasteCommand(nullptr); }},
      {"the Design page's menu", [&] { ActivateLastUnit()->GetDesignForm()->DrawForm->PasteItem->Click(); }},
  };
  for (const TPaste& paste : pastes) {
    SCOPED_TRACE(paste.How);
    ASSERT_TRUE(Form->SaveDiaram(file, false));
    ASSERT_FALSE(Graph()->IsModified());
    const int32_t components = ActivateLastUnit()->DesignerForm()->ComponentCount();
    paste.Do();
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
    ASSERT_EQ(ActivateLastUnit()->DesignerForm()->ComponentCount(), components + 1) << "nothing pasted";
    EXPECT_TRUE(Graph()->IsModified()) << "Save is not offered";
    Form->UpdateCommands();
    EXPECT_TRUE(Form->SaveAction->Enabled());
  }
}

// A node with a state pin too, for groups shared by the root and a unit.
class TW7StateNode : public TW7Node {
  KV_CLASS_INLINE(TW7StateNode, TW7Node)
public:
  explicit TW7StateNode(TComponent* AOwner) : TW7Node(AOwner) { FState = MakePin<TRZStatePin>("StatePin"); }
  TRZStatePin* State() const { return FState.Get(); }

private:
  Ref<TRZStatePin> FState;
};
KV_PUBLISHED(TW7StateNode) { Published.Property("StatePin", &TW7StateNode::State); }

// A state group "Pitch" joined by a node of the root and a node of a form
// unit, both with their dispatcher boxes, and the steps that read the
// diagram anew: an undo and a redo of a creation in the root, an undo
// again, and reopening the file.
struct SharedStates : FormUnitWires {
  String NearName, FarName;
  String File;

  void SetUp() override {
    FormUnitWires::SetUp();
    RegisterClass(TW7StateNode::ClassInfo());
    File = Home.File("shared-state.rzx").string();
    Form->AddForm();
    IRZEGraph* unit = ActivateLastUnit()->Graph().Get();
    auto* far = dynamic_cast<TW7StateNode*>(
        unit->CreateComponentAt(GetClassTypeInfo(TW7StateNode::ClassInfo()), 60, 60, false));
    ASSERT_NE(far, nullptr);
    TPageControl* pages = Form->ProjectViewForm()->PageControl;
    pages->SetActivePage(pages->Pages(0));
    Form->ProjectViewForm()->PageControlChange(nullptr);
    auto* near = dynamic_cast<TW7StateNode*>(
        Graph()->CreateComponentAt(GetClassTypeInfo(TW7StateNode::ClassInfo()), 600, 300, false));
    ASSERT_NE(near, nullptr);
    NearName = near->Name();
    FarName = far->Name();
    Ref<TRZBasicStateDispatcher> pitch(TRZBasicStateDispatcher::Create("Pitch"));
    ASSERT_TRUE(near->State()->ConnectToState(pitch.Get()));
    ASSERT_TRUE(far->State()->ConnectToState(pitch.Get()));
    ASSERT_EQ(UnitGraph()->FProxiesList.GetCountDispatchers(), 1);
    UnitGraph()->FProxiesList.GetDispatcher(0)->SetPosition({420, 180}); // the file keeps where it stands
    Graph()->TryAddUndo(TRZEUndoKind::Connect, "Connect");
    Settle();
  }
  void TearDown() override {
    FormUnitWires::TearDown();
    UnRegisterClass(TW7StateNode::ClassInfo());
  }
  void Settle() {
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
  }
  TRZEGraph* UnitGraph() const { return dynamic_cast<TRZEGraph*>(Graph()->GetSubGraphs()->GetItem(0).Get()); }
  TW7StateNode* Near() const { return dynamic_cast<TW7StateNode*>(Find(NearName.c_str())); }
  TW7StateNode* FarNode() const {
    return dynamic_cast<TW7StateNode*>(UnitGraph()->GetEditRoot()->FindComponent(FarName));
  }
  std::string Saved() {
    Graph()->SetModified();
    EXPECT_TRUE(Form->SaveDiaram(File, false));
    return ReadText(File);
  }
  struct Step {
    const char* What;
    std::function<void()> Do;
  };
  std::vector<Step> Steps() {
    return {
        {"undo of a creation in the root",
         [this] {
           ASSERT_NE(Graph()->CreateComponentAt(GetClassTypeInfo(TW7Node::ClassInfo()), 300, 300, false), nullptr);
           Settle();
           Form->UndoCommand(nullptr);
         }},
        {"redo of it", [this] { Form->RedoCommand(nullptr); }},
        {"undo again", [this] { Form->UndoCommand(nullptr); }},
        {"reopening",
         [this] {
           Saved();
           Graph()->ClearModified();
           Form->LoadFile(File);
         }},
    };
  }
};

// Mended: the root was read while the unit's pins were still in "Pitch", so
// the root's pins took that group for someone else's and made "State1",
// which the unit's pins then joined and the file stored.
TEST_F(SharedStates, AGroupSharedWithAFormUnitKeepsItsNameThroughUndoRedoAndReopening) {
  const std::string states = "[.Units[0][\"*\"][], .Units[0][\"Sub Graphs\"][0][\"*\"][] | "
                             "select(.Type == \"Component\" and (.Name == \"" + NearName + "\" or .Name == \"" +
                             FarName + "\")) | .Instance.TW7StateNode.StatePin.States]";
  ASSERT_EQ(Jq(Saved(), states), "[[\"Pitch\"],[\"Pitch\"]]");
  for (const Step& step : Steps()) {
    step.Do();
    Settle();
    const std::string now = Saved();
    EXPECT_EQ(Jq(now, states), "[[\"Pitch\"],[\"Pitch\"]]") << step.What;
    EXPECT_EQ(Jq(now, "[.Units[0][\"*\"][] | select(.Type == \"State\") | .Name] | index(\"Pitch\") != null"), "true")
        << step.What;
    TW7StateNode *near = Near(), *far = FarNode();
    ASSERT_TRUE(near && far) << step.What;
    ASSERT_EQ(near->State()->GetStateDispatcherCount(), 1) << step.What;
    ASSERT_EQ(far->State()->GetStateDispatcherCount(), 1) << step.What;
    EXPECT_EQ(near->State()->GetStateDispatcher(0), far->State()->GetStateDispatcher(0)) << step.What << ": one group";
    EXPECT_EQ(near->State()->GetStateDispatcher(0)->GetName(), "Pitch") << step.What;
    std::vector<String> steps;
    for (int32_t i = 0; i < Graph()->GetUndoList()->GetCount(); ++i)
      steps.push_back(Graph()->GetUndoList()->GetItem(i)->GetCaption());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), String("Disconnect")), 0) << step.What;
  }
}

// Mended: a group is made by the read of the root, its boxes with it; the
// unit, read after, joined it with no report that would make the unit's box,
// so its stored box was dropped and the file lost it.
TEST_F(SharedStates, TheFormUnitsDispatcherBoxStaysWhereItStoodThroughUndoRedoAndReopening) {
  const std::string boxes = "[.Units[0][\"Sub Graphs\"][0][\"*\"][] | select(.Type == \"State\") | [.Name, .X, .Y]]";
  const std::string atFirst = Jq(Saved(), boxes);
  ASSERT_EQ(Jq(atFirst, "length"), "1");
  ASSERT_NE(Jq(atFirst, ".[0][1:]"), "[0,0]");
  for (const Step& step : Steps()) {
    step.Do();
    Settle();
    EXPECT_EQ(Jq(Saved(), boxes), atFirst) << step.What;
    TRZEGraph* unit = UnitGraph();
    ASSERT_EQ(unit->FProxiesList.GetCountDispatchers(), 1) << step.What;
    TRZEDispatcherProxi* box = unit->FProxiesList.GetDispatcher(0);
    ASSERT_NE(box->GetDispatcherPin(), nullptr);
    EXPECT_EQ(box->GetDispatcherPin()->GetStateDispatcher(), FarNode()->State()->GetStateDispatcher(0)) << step.What;
  }
}

// ---------------------------------------------------------------------------
// Undo list

// A list of steps of the given kinds (oldest first), captions "Step <i>".
Ref<IRZEUndoItemsList> Steps(std::initializer_list<int> AKinds) {
  Ref<IRZEUndoItemsList> list(TRZEUndoItemsList::Create());
  int i = 0;
  for (int kind : AKinds) {
    Ref<IJsonElement> doc = TJson::Parse("{\"Step\": " + IntToStr(i) + "}");
    auto snapshot = CXBitmap(TCXBitmap::Create(30, 20));
    list->Add(Ref<IRZEUndoStorageItem>(TRZEUndoStorageItem::Create(TRZEUndoKind(kind), CXBitmap(TCXBitmap::Create(16, 16)),
                                                                   "Step " + IntToStr(i), doc, snapshot)));
    ++i;
  }
  return list;
}

struct UndoList : MainWindowCommands {
  int Calls = 0;
  bool Picked = false;
  TUndoListForm* Open(const Ref<IRZEUndoItemsList>& AList) {
    auto* f = TUndoListForm::CreateEx(Form, AList, Form->HintWindow(), [this](bool APicked) {
      ++Calls;
      Picked = APicked;
    });
    f->Show();
    return f;
  }
  std::vector<String> Texts(TUndoListForm* AList) {
    std::vector<String> out;
    for (TTreeNode* n = AList->TreeView->Items()->GetFirstNode(); n; n = n->GetNext())
      out.push_back(String(n->Level() ? "  " : "") + n->Text());
    return out;
  }
};

TEST_F(UndoList, RunsOfOneKindAreGroupedNewestFirst) {
  using K = TRZEUndoKind;
  TUndoListForm* f = Open(Steps({int(K::Create), int(K::Create), int(K::Move), int(K::Create)}));
  EXPECT_EQ(Texts(f), (std::vector<String>{"Step 3", "Step 2", "2 Components Created", "  Step 1", "  Step 0"}));
  f->CloseSelection(false);
  f = Open(Steps({40, 40, 9, 9, 9}));
  EXPECT_EQ(Texts(f), (std::vector<String>{"3 Modifications", "  Step 4", "  Step 3", "  Step 2", "2 Steps",
                                           "  Step 1", "  Step 0"}));
  f->CloseSelection(false);
  EXPECT_EQ(TUndoListForm::GroupCaption(40), "%d Steps");
  EXPECT_EQ(TUndoListForm::GroupCaption(11), "%d Bindings Removed");
  EXPECT_EQ(TUndoListForm::GroupCaption(-1), "%d Steps");
  f = Open(Steps({}));
  EXPECT_TRUE(Texts(f).empty());
  EXPECT_EQ(f->InfoPanel->Caption(), "0 Items selected");
  EXPECT_EQ(f->GetSelectedItem(), nullptr);
  f->TreeMouseDown(10, 10);
  EXPECT_EQ(Calls, 2) << "a click on an empty list chooses nothing";
  f->CloseSelection(false);
  Application->DrainMessages();
  EXPECT_EQ(Calls, 3);
}

TEST_F(UndoList, SelectingHighlightsFromTheNewestDownAndCountsTheSteps) {
  using K = TRZEUndoKind;
  // Newest first: Step 4 (Move), group of Step 3, 2, 1 (Created), Step 0 (Move).
  TUndoListForm* f = Open(Steps({int(K::Move), int(K::Create), int(K::Create), int(K::Create), int(K::Move)}));
  TTreeNodes* nodes = f->TreeView->Items();
  ASSERT_EQ(nodes->Count(), 6);
  TTreeNode* group = nodes->Item(1);
  ASSERT_EQ(group->Text(), "3 Components Created");
  struct TCase {
    int Selected;
    std::vector<bool> Highlighted;
    int Count;
    const char* Chosen;
  };
  const TCase cases[] = {
      {2, {true, false, false, false, false, false}, 2, "Step 3"},  // first child: not the group
      {4, {true, true, true, true, false, false}, 4, "Step 1"},     // last child: the group too
      {1, {true, false, true, true, true, false}, 4, "Step 1"},     // the group: its steps
      {5, {true, true, true, true, true, false}, 5, "Step 0"},
      {0, {false, false, false, false, false, false}, 1, "Step 4"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Selected);
    const TRect r = nodes->Item(c.Selected)->DisplayRect(true);
    f->TreeMouseMove(r.Left + 2, (r.Top + r.Bottom) / 2);
    ASSERT_EQ(f->TreeView->Selected(), nodes->Item(c.Selected));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f->IsHighlighted(nodes->Item(i)), c.Highlighted[size_t(i)]) << i;
    EXPECT_EQ(f->InfoPanel->Caption(), IntToStr(c.Count) + " Items selected");
    EXPECT_EQ(f->GetSelectedItem()->GetCaption(), c.Chosen);
    // The thumbnail of the step (a group's oldest) in the image hint.
    TAlphaHintWindow* hint = Form->HintWindow()->HintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->Visible());
  }
  f->TreeMouseLeave();
  EXPECT_TRUE(!Form->HintWindow()->HintWindow() || !Form->HintWindow()->HintWindow()->Visible());
  f->CloseSelection(false);
}

TEST_F(UndoList, EveryWayOfClosingCallsTheCallbackOnceAndOnlyAChoiceChooses) {
  using K = TRZEUndoKind;
  struct TCase {
    const char* Name;
    std::function<void(TUndoListForm*)> Close;
    bool Picked;
  };
  const TCase cases[] = {
      {"Esc", [](TUndoListForm* f) { uint16_t k = VK_ESCAPE; f->ListKeyDown(k); EXPECT_EQ(k, 0); }, false},
      {"Enter", [](TUndoListForm* f) { uint16_t k = VK_RETURN; f->ListKeyDown(k); EXPECT_EQ(k, 0); }, true},
      {"press outside", [](TUndoListForm* f) { f->OnPressOutside(f); }, false},
      {"click", [](TUndoListForm* f) {
         const TRect r = f->TreeView->Items()->Item(0)->DisplayRect(true);
         f->TreeMouseDown(r.Left + 2, (r.Top + r.Bottom) / 2);
       }, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Calls = 0;
    TUndoListForm* f = Open(Steps({int(K::Move), int(K::Create)}));
    f->TreeView->SetSelected(f->TreeView->Items()->Item(0));
    c.Close(f);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Picked, c.Picked);
    f->CloseSelection(true);
    EXPECT_EQ(Calls, 1) << "closed once";
    Application->DrainMessages();
  }
}

// A component that counts its Loaded calls (a generator starts there).
class TDropLoadedComp : public TComponent {
  KV_CLASS_INLINE(TDropLoadedComp, TComponent)
public:
  using TComponent::TComponent;
  void Loaded() override {
    TComponent::Loaded();
    ++LoadedCalls;
  }
  int LoadedCalls = 0;
};

// A tile dropped on a diagram that runs makes its component as a double click
// on the tile does, loaded: a generator the drop made in a debug run waited
// for a start that never came. In design nothing is loaded.
TEST_F(MainWindowCommands, AComponentDroppedIntoADebugRunIsLoadedAndInDesignIsNot) {
  RegisterClass(TDropLoadedComp::ClassInfo());
  auto drop = [&](int32_t X) -> TDropLoadedComp* {
    TRZEDragComponent* drag = TRZEDragComponent::Create(nullptr, GetClassTypeInfo(TDropLoadedComp::ClassInfo()), nullptr);
    TComponent* root = Form->EditorDesigner()->GetEditRoot();
    const int32_t before = root->ComponentCount();
    Form->DesignForm()->DrawForm->DragDrop(drag, X, 200);
    FreeObject(drag);
    return root->ComponentCount() == before + 1 ? dynamic_cast<TDropLoadedComp*>(root->Components(before)) : nullptr;
  };
  TDropLoadedComp* designed = drop(200);
  ASSERT_NE(designed, nullptr);
  EXPECT_EQ(designed->LoadedCalls, 0);
  Form->DebugAction->Execute();
  TDropLoadedComp* running = drop(400);
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(running->LoadedCalls, 1);
  EXPECT_FALSE(running->ComponentState().Contains(csLoading));
  Form->StopAction->Execute();
  UnRegisterClass(TDropLoadedComp::ClassInfo());
}

TEST_F(UndoList, ChoosingTheThirdCreationUndoesToItAndTheMessageReleasesTheFourButtons) {
  Graph()->GetUndoList()->Clear();
  const Ref<IJsonElement> before = Graph()->GetJsonStorage();
  TClass gen = GetClass("TWYSignalGen");
  ASSERT_NE(gen, nullptr);
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(Graph()->CreateComponentAt(Ref<IClassTypeInfo>(GetClassTypeInfo(gen)), 600 + 80 * i, 300, false), nullptr);
  ASSERT_EQ(Graph()->GetUndoList()->GetCount(), 3);
  Form->UndoListAction->Execute();
  TUndoListForm* f = Form->UndoListForm();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(Form->UndoListButton->Down());
  EXPECT_TRUE(Form->UndoButton->Down());
  EXPECT_EQ(Form->UndoListButton->GroupIndex(), 111);
  EXPECT_EQ(Form->UndoButton->GroupIndex(), 112);
  const TPoint corner = Form->UndoListButton->ClientToScreen(TPoint{0, Form->UndoListButton->Height()});
  EXPECT_EQ(f->Left(), corner.X);
  EXPECT_EQ(f->Top(), corner.Y);
  TTreeNodes* nodes = f->TreeView->Items();
  ASSERT_EQ(nodes->Count(), 4);
  EXPECT_EQ(nodes->Item(0)->Text(), "3 Components Created");
  // A second click on the open list's arrow opens nothing more.
  Form->UndoListButton->OnMouseDown(Form->UndoListButton, mbLeft, {}, 1, 1);
  Form->UndoListAction->Execute();
  EXPECT_EQ(Form->UndoListForm(), f);
  f->TreeView->SetSelected(nodes->Item(3));
  uint16_t enter = VK_RETURN;
  Form->KeyDown(enter, {});
  EXPECT_EQ(Form->UndoListForm(), nullptr);
  Application->DrainMessages();
  EXPECT_TRUE(Graph()->GetJsonStorage()->Equals(before.Get()));
  EXPECT_EQ(Graph()->GetUndoList()->GetCount(), 0);
  EXPECT_EQ(Graph()->GetRedoList()->GetCount(), 3);
  for (TSpeedButton* b : {Form->UndoButton, Form->UndoListButton, Form->RedoButton, Form->RedoListButton}) {
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(b->GroupIndex(), 0);
  }
  // The redo list the same way, left by Esc: nothing redone.
  Form->RedoListButton->OnMouseDown(Form->RedoListButton, mbLeft, {}, 1, 1);
  Form->RedoListAction->Execute();
  ASSERT_NE(Form->UndoListForm(), nullptr);
  EXPECT_TRUE(Form->RedoButton->Down());
  uint16_t esc = VK_ESCAPE;
  Form->KeyDown(esc, {});
  Application->DrainMessages();
  EXPECT_EQ(Graph()->GetRedoList()->GetCount(), 3);
  EXPECT_FALSE(Form->RedoButton->Down());
  EXPECT_FALSE(Form->RedoListButton->Down());
}

// ---------------------------------------------------------------------------
// Docking

class TTestDockable : public TKorvaneDesignDockableForm {
  KV_CLASS_INLINE(TTestDockable, TKorvaneDesignDockableForm)
public:
  using TKorvaneDesignDockableForm::TKorvaneDesignDockableForm;
};

TEST_F(MainWindowCommands, TheDockAreaShowsExactlyWhileADockedWindowHasAView) {
  ASSERT_FALSE(Form->DockPanel->Visible());
  auto* a = TTestDockable::Create(nullptr);
  auto* b = TTestDockable::Create(nullptr);
  ASSERT_EQ(Form->DockedItems().size(), 2u);
  EXPECT_TRUE(a->Docked());
  EXPECT_FALSE(Form->DockPanel->Visible());
  EXPECT_FALSE(Form->DockSplitter->Visible());
  a->SetHasView(true);
  EXPECT_TRUE(Form->DockPanel->Visible());
  EXPECT_TRUE(Form->DockSplitter->Visible());
  EXPECT_TRUE(Form->DockPanel->ContainsControl(a));
  b->SetHasView(true);
  a->Free();
  EXPECT_EQ(Form->DockedItems().size(), 1u);
  EXPECT_TRUE(Form->DockPanel->Visible()) << "b still has a view";
  b->SetHasView(false);
  EXPECT_FALSE(Form->DockPanel->Visible());
  b->SetHasView(true);
  // Closing the main window undocks it.
  Form->Graph()->ClearModified();
  Form->Free();
  Form = nullptr;
  EXPECT_FALSE(b->Docked());
  EXPECT_EQ(b->Parent(), nullptr);
  b->Free();
}

// ---------------------------------------------------------------------------
// Splash window

// Notes, for every message box, whether the splash showed meanwhile.
struct TSplashWatchingDialogs : TScriptedDialogs {
  std::vector<bool> SplashShown;
  TDialogAnswer Run(const TDialogRequest& ARequest) override {
    SplashShown.push_back(RZESplashForm && RZESplashForm->Visible());
    return TScriptedDialogs::Run(ARequest);
  }
};

TEST(SplashWindow, ItCountsTheShippedPackagesShowsWhileOneFailsAndGoesWithTheMainWindowsCreation) {
  TSettingsHome home;
  const std::vector<String> list = {"PLFixtureLinked.bpl", "PLNotShipped.bpl", "PLShippedMissing.bpl",
                                    "PLFixtureB.bpl"};
  const std::vector<String> shipped = {"PLFixtureB", "PLShippedMissing", "plfixturelinked"};
  // The progress counts the three shipped packages only.
  {
    std::vector<std::tuple<String, int32_t, int32_t>> steps;
    Ref<IPLPackages> packages(TPLPackages::Create([](const String&) {}, false));
    PLLoadIDEPackages(
        packages.Get(), [&](const String& AText, int32_t APos, int32_t AMax) { steps.emplace_back(AText, APos, AMax); },
        list, shipped);
    using T = std::tuple<String, int32_t, int32_t>;
    EXPECT_EQ(steps, (std::vector<T>{T{"Loading - PLFixtureLinked.bpl", 0, 3}, T{"Loading - PLShippedMissing.bpl", 1, 3},
                                     T{"Loading - PLFixtureB.bpl", 2, 3}, T{"", 3, 3}}));
  }
  Application->DrainMessages();
  // The window itself: the text, the bar, and the picture.
  TSplashWatchingDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  RZESplashForm = TRZESplashForm::Create(Application);
  RZESplashForm->Show();
  RZESplashForm->Repaint();
  TRZESplashForm* splash = RZESplashForm;
  EXPECT_EQ(splash->ClientWidth(), 600);
  EXPECT_EQ(splash->ClientHeight(), 450);
  EXPECT_EQ(splash->ProgressColor(), 0xFFF2F9FFu);
  splash->LoadProgress("Loading - PLFixtureB.bpl", 2, 3);
  EXPECT_EQ(splash->PackageName->Caption(), "Loading - PLFixtureB.bpl");
  EXPECT_EQ(splash->ProgressMax(), 3.0);
  EXPECT_EQ(splash->ProgressValue(), 2.0);
  // Start-up with it: the failing package's box shows over the splash; the
  // main window frees it at the end of its creation.
  TMainFormStartup s;
  s.UseManifest = false;
  s.LoadList = list;
  s.Shipped = shipped;
  TMainForm* form = TMainForm::Create(nullptr, s);
  EXPECT_EQ(RZESplashForm, nullptr);
  EXPECT_EQ(dialogs.SplashShown, std::vector<bool>{true});
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_NE(dialogs.Requests()[0].Text.find("Can't load"), String::npos);
  for (int32_t i = 0; i < Application->ComponentCount(); ++i)
    EXPECT_EQ(dynamic_cast<TRZESplashForm*>(Application->Components(i)), nullptr) << "the splash is freed";
  form->Free();
  Application->DrainMessages();
}

// The splash's bar as the package loading steps it through three shipped
// packages, one picture per step (goldens looked at): empty at 0 of 3, then
// growing by a third, full at 3 of 3.
TEST(SplashWindow, TheBarStepsFromEmptyToFullOnePicturePerPackage) {
  Application->DrainMessages();
  TRZESplashForm* splash = TRZESplashForm::Create(Application);
  splash->Show();
  splash->Repaint();
  // The bar, found among the window's controls by its class.
  TControl* barControl = nullptr;
  for (int32_t i = 0; i < splash->ControlCount(); ++i)
    if (splash->Controls(i)->ClassName() == "TKRProgressBar") barControl = splash->Controls(i);
  ASSERT_NE(barControl, nullptr);
  const TRect bar = barControl->BoundsRect();
  ASSERT_EQ(bar.Width(), 584);
  ASSERT_EQ(bar.Height(), 14);
  std::vector<QImage> shots;
  Ref<IPLPackages> packages(TPLPackages::Create([](const String&) {}, false));
  const std::vector<String> list = {"PLFixtureLinked.bpl", "PLFixtureB.bpl", "PLShippedMissing.bpl"};
  const std::vector<String> shipped = {"PLFixtureB", "PLShippedMissing", "plfixturelinked"};
  PLLoadIDEPackages(
      packages.Get(),
      [&](const String& AText, int32_t APos, int32_t AMax) {
        splash->LoadProgress(AText, APos, AMax);
        shots.push_back(splash->Widget()->grab(QRect(bar.Left, bar.Top, bar.Width(), bar.Height())).toImage());
      },
      list, shipped);
  ASSERT_EQ(shots.size(), 4u);
  // Lit columns along the middle row: those that differ from the empty bar's.
  const QImage& empty = shots[0];
  std::vector<int32_t> lit;
  for (const QImage& shot : shots) {
    ASSERT_EQ(shot.width(), 584);
    int32_t n = 0;
    for (int32_t x = 0; x < shot.width(); ++x) n += shot.pixel(x, 7) != empty.pixel(x, 7);
    lit.push_back(n);
  }
  EXPECT_EQ(lit[0], 0);
  EXPECT_NEAR(lit[1], 584 / 3, 12);
  EXPECT_NEAR(lit[2], 2 * 584 / 3, 12);
  EXPECT_GE(lit[3], 584 - 12) << "full at 3 of 3";
  for (size_t i = 0; i < shots.size(); ++i)
    EXPECT_TRUE(KVTest::MatchesGoldenPng(shots[i], KV_FIXTURES, "splash-bar-" + std::to_string(i) + "-of-3.png", 40));
  splash->Free();
  RZESplashForm = nullptr;
  Application->DrainMessages();
}

} // namespace
} // namespace Korvane
namespace Korvane {
namespace {

// A form unit's picture control read from a file with a picture too large to
// draw (32768 pixels wide): the unit's form opens, its pages shown and
// repainted, with the error reported once; the picture is kept and saved
// again as read. Every paint of the control raised the error (two message
// boxes as the form opened, two more at each return to its page).
TEST(FormUnitPictures, APictureTooLargeToDrawFromTheFileIsReportedOnceAndKept) {
  TSettingsHome home;
  TScriptedDialogs dialogs;
  Ref<IPLPackages> packages(TPLPackages::Create([](const String& AText) { ADD_FAILURE() << AText; }, true));
  PLLoadIDEPackages(packages.Get(), nullptr, {"FormixaBasicPkg.bpl"}, std::nullopt);
  TMainFormStartup startup;
  startup.UseManifest = false;
  TMainForm* form = TMainForm::Create(nullptr, startup);
  form->SetWindowState(wsNormal);
  form->SetBounds(0, 0, 918, 645);
  form->Show();
  Application->DrainMessages();
  auto lastUnit = [&] {
    TPageControl* pages = form->ProjectViewForm()->PageControl;
    pages->SetActivePage(pages->Pages(pages->PageCount() - 1));
    form->ProjectViewForm()->PageControlChange(nullptr);
    return dynamic_cast<TRZEFormDesignViewsForm*>(pages->ActivePage()->Controls(0));
  };
  auto messages = [&] {
    std::vector<String> out;
    for (const TDialogRequest& r : dialogs.Requests())
      if (r.Kind == dkMessage) out.push_back(r.Text);
    return out;
  };
  form->AddForm();
  TRZEFormDesignViewsForm* view = lastUnit();
  ASSERT_NE(view, nullptr);
  auto image = GetClass("TJQImage");
  ASSERT_NE(image, nullptr);
  ASSERT_NE(view->Graph()->CreateComponentAt(GetClassTypeInfo(image), 60, 60, false), nullptr);
  const String plain = home.File("plain.rzx").string();
  form->Graph()->SetModified();
  ASSERT_TRUE(form->SaveDiaram(plain, false));
  // The picture as the file stores it: the binary value (its kind, its
  // length, the bytes) of a PNG written by Qt (ImageMagick's policy here
  // refuses pictures this wide).
  QImage wide(32768, 1, QImage::Format_RGB32);
  wide.fill(Qt::red);
  const String png = home.File("wide.png").string();
  ASSERT_TRUE(wide.save(QString::fromStdString(png), "PNG"));
  const std::string bytes = ReadText(png);
  TBytes value{0x0A};
  const int32_t size = int32_t(bytes.size());
  value.insert(value.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
  value.insert(value.end(), bytes.begin(), bytes.end());
  const std::string data = EncodeBase64(value);
  const std::string item = ".Units[0][\"Sub Graphs\"][0][\"*\"][] | select(.Name == \"Image1\") | .Instance.TJQImage";
  const std::string text = Jq(ReadText(plain), "(" + item + ".Picture) |= {\"Data\": \"" + data + "\"}");
  ASSERT_EQ(Jq(text, "[" + item + ".Picture.Data]"), "[\"" + data + "\"]");
  const String stored = home.File("wide.rzx").string();
  WriteText(stored, text);

  form->Graph()->ClearModified();
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  form->LoadFile(stored);
  view = lastUnit();
  ASSERT_NE(view, nullptr);
  auto* control = dynamic_cast<TControl*>(view->DesignerForm()->FindComponent("Image1"));
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->Visible());
  auto paint = [&] {
    for (int i = 0; i < 3; ++i) {
      view->Repaint();
      Application->DrainMessages();
      ProcessMainThreadExecuteQueueAll();
    }
  };
  paint();
  view->PageControl->SetActivePage(view->DesignTabSheet);
  paint();
  view->PageControl->SetActivePage(view->FormTabSheet);
  paint();
  EXPECT_EQ(messages(), std::vector<String>{"The image is too large to draw."});
  // Saved again: the picture as read (written anew as a PNG of its size).
  const String again = home.File("again.rzx").string();
  form->Graph()->SetModified();
  ASSERT_TRUE(form->SaveDiaram(again, false));
  const std::string saved = Jq(ReadText(again), item + ".Picture.Data");
  ASSERT_GT(saved.size(), 2u);
  const TBytes back = DecodeBase64(saved.substr(1, saved.size() - 2));
  ASSERT_GT(back.size(), 29u);
  const QImage read = QImage::fromData(back.data() + 5, int(back.size() - 5), "PNG");
  EXPECT_EQ(read.width(), 32768);
  EXPECT_EQ(read.height(), 1);
  EXPECT_EQ(read.pixel(32767, 0), QColor(Qt::red).rgb());
  form->Graph()->ClearModified();
  form->Free();
  Application->DrainMessages();
  EXPECT_EQ(dialogs.Pending(), 0u);
}

} // namespace
} // namespace Korvane
