// The main window over the shipped packages and Demos/SignalChain.rzx in a
// virtual X server under xdotool's keys and clicks, positions taken from the
// live controls, every wait on a condition: F9 runs (the panels, the Auto
// Arrange button and the rulers go, the logger's file grows), Ctrl+F2 stops
// (all of it back), the Debug button keeps the panels; F9 on a logger that
// cannot open its file says why and leaves the design as it was; Ctrl+F2
// in an inspector field typed while debugging keeps the value; Ctrl+Z (and
// Ctrl+Shift+Z) while debugging into a step that cannot start says why and
// keeps the undo and redo lists and the run as they were; Ctrl+C copies the
// inspector edit's text there and the diagram's components on the canvas;
// digits typed into the zoom box wait for Enter; Esc closes the undo list,
// and so does F9, so that no step is undone into the running diagram;
// Del and Ctrl+X on the canvas take the box off the canvas and the overview;
// Ctrl+A then Del deletes every box (and what they own) and Ctrl+Z undoes it;
// a box made by a toolbox double-click and then a pasted one stay
// two undo steps, also after a debug run; Ctrl+V of clipboard data with an
// item no package knows says what was skipped, and so does the canvas
// menu's Paste; a generator and a logger on a form unit run with the
// diagram and stop with it, and a unit's logger that cannot open its file
// turns the start back; in a run the canvas menu of a unit's Design page
// offers no Cut, Paste or Delete. A click on an entry of the undo or redo
// list gives back the diagram saved at that point; the project view's tabs
// follow the units through undo, redo and New, and a clicked tab is the unit
// edited.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "ComponentToolbarUnit.h"
#include "DiagramInputSupport.h"
#include "Inspector.NodesHost.h"
#include "Inspector.InplaceEdit.h"
#include "MainFormUnit.h"
#include "ObjectInspectorFormUnit.h"
#include "RZEFormDesignViewsFormUnit.h"
#include "RZEFormDesignerFormUnit.h"
#include "RZEditorDesigner.h"
#include "RZEditorDrawForm.h"
#include "RZEditorNavigationForm.h"
#include "RZEditorToolForm.h"
#include "RealInputTestMain.h"
#include "Vcl.Buttons.h"
#include "ShellInputSupport.h"
#include "ShellTestSupport.h"
#include "UndoListFormUnit.h"
#include "Korvane.MainThread.h"
#include "RZBasicPins.h"
#include "System.Published.h"

namespace Korvane {
namespace rundebuginput {

std::string Click(TControl* AControl) {
  return MoveTo(AControl->ClientToScreen(TPoint{AControl->Width() / 2, AControl->Height() / 2})) + " click 1";
}

uintmax_t SizeOf(const fs::path& AFile) {
  std::error_code ec;
  const uintmax_t n = fs::file_size(AFile, ec);
  return ec ? 0 : n;
}

struct RunDebugInput : ::testing::Test {
  TSettingsHome Home;
  TMainForm* Form = nullptr;
  TWorkingFolder InHome{Home.Path}; // the working folder, back after the test
  void SetUp() override {
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    s.Arguments = {String(KV_DEMOS) + "/SignalChain.rzx"};
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 1000, 700);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->RunButton->ClientToScreen(TPoint{0, 0}).Y > 0 && Form->Active(); }));
    ASSERT_NE(Root()->FindComponent("Logger1"), nullptr);
  }
  void TearDown() override {
    if (Form) {
      Form->Graph()->StopExecution();
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
  }
  TComponent* Root() const { return Form->EditorDesigner()->GetRootComponent(); }
  // Another program's clipboard data: LowPass1 copied, with an item of a type
  // no package registers put before it.
  void ClipboardWithAnUnknownItem() {
    Form->EditorDesigner()->SetSelection(TObjectList{Root()->FindComponent("LowPass1")});
    Form->Graph()->RefreshSelection();
    ASSERT_NO_FATAL_FAILURE(CopyOnCanvas());
    std::string text = Xdotool("xclip -selection clipboard -o");
    const size_t items = text.find("\"*\": [");
    ASSERT_NE(items, std::string::npos) << text;
    text.insert(items + 6, "{\"Type\": \"NoSuchBoxType\", \"Name\": \"Ghost1\", \"X\": 0, \"Y\": 0},");
    std::u16string units = ToUTF16(String(text));
    units.push_back(0);
    const fs::path data = Home.Path / "clip.bin";
    {
      std::ofstream out(data, std::ios::binary);
      for (char16_t u : units) out.put(char(u & 0xFF)).put(char(u >> 8));
    }
    Xdotool("xclip -selection clipboard -t application/x-pinlace-ide-data-v2 -i '" + data.string() +
            "' >/dev/null 2>&1");
  }
  void FocusCanvas() {
    Xdotool("xdotool windowfocus --sync " + std::to_string(uint64_t(Form->Widget()->winId())));
    Form->DesignForm()->DrawForm->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return Form->CanvasHasFocus(); }));
  }
  // Ctrl+C with the canvas focused; answers once the clipboard holds the diagram's data.
  void CopyOnCanvas() {
    ASSERT_NO_FATAL_FAILURE(FocusCanvas());
    ASSERT_TRUE(PumpUntil([&] { return Form->CopyAction->ShortCut() != 0; }));
    Xdotool("xdotool key ctrl+c");
    ASSERT_TRUE(PumpUntil([&] {
      return Xdotool("xclip -selection clipboard -t TARGETS -o").find("application/x-pinlace-ide-data-v2") !=
             std::string::npos;
    })) << Xdotool("xclip -selection clipboard -t TARGETS -o");
  }
  bool LoggerWired() const {
    TComponent* logger = Root()->FindComponent("Logger1");
    const TPublishedProperty* input = logger ? FindPublishedProperty(logger->ClassType(), "InputPin") : nullptr;
    auto* pin = input ? dynamic_cast<TRZBasicPin*>(input->GetValue(logger).AsObject()) : nullptr;
    return pin && pin->GetConnectedCount() > 0;
  }
  // The inspector's in-place editor of the row ARow of AComponent, focused
  // with its text selected (ALine; nullptr on a failure).
  void FocusRow(const char* AComponent, const char* ARow, QLineEdit*& ALine) {
    ALine = nullptr;
    Form->EditorDesigner()->SetSelection(TObjectList{Root()->FindComponent(AComponent)});
    Form->Graph()->RefreshSelection();
    ProcessMainThreadExecuteQueueAll();
    TInspectorNodesHost* grid = Form->ObjectInspectorForm()->NodesHost();
    Ref<IInspectorNode> row;
    ASSERT_TRUE(PumpUntil([&] {
      for (const Ref<IInspectorNode>& r : grid->VisibleRows())
        if (r->GetName() == ARow) row = r;
      return row != nullptr;
    })) << ARow;
    grid->MoveToNode(row);
    auto* line = static_cast<QLineEdit*>(grid->InplaceEdit()->Inner());
    ASSERT_NE(line, nullptr);
    Xdotool("xdotool windowfocus --sync " + std::to_string(uint64_t(Form->Widget()->winId())));
    line->setFocus();
    line->selectAll();
    ASSERT_TRUE(PumpUntil([&] { return line->hasFocus() && !Form->CanvasHasFocus(); }));
    ALine = line;
  }
  // Types AText into the inspector row ARow of AComponent and Enter, as a
  // user does: the write is an undo step of its own.
  void TypeIntoRow(const char* AComponent, const char* ARow, const std::string& AText) {
    QLineEdit* line = nullptr;
    ASSERT_NO_FATAL_FAILURE(FocusRow(AComponent, ARow, line));
    Xdotool("xdotool type --delay 5 '" + AText + "'");
    ASSERT_TRUE(PumpUntil([&] { return line->text().toStdString() == AText; })) << line->text().toStdString();
    const int32_t steps = Form->Graph()->GetUndoList()->GetCount();
    Xdotool("xdotool key Return");
    ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetUndoList()->GetCount() == steps + 1; }))
        << "the write made no undo step";
  }
  bool PanelsShown() const {
    return Form->LeftSplitter->Visible() && Form->ObjectInspectorPanel->Visible() && Form->TollboxPanel->Visible() &&
           Form->RightSplitter->Visible();
  }
  bool PanelsHidden() const {
    return !Form->LeftSplitter->Visible() && !Form->ObjectInspectorPanel->Visible() &&
           !Form->TollboxPanel->Visible() && !Form->RightSplitter->Visible();
  }
};

TEST_F(RunDebugInput, F9RunsWithoutThePanelsAndCtrlF2StopsAndBringsThemBack) {
  // The rulers off by the user first: a stop keeps that choice.
  Xdotool(Click(Form->RulersButton));
  ASSERT_TRUE(PumpUntil([&] { return !Form->DesignForm()->ShowRulers(); }));
  Xdotool(Click(Form->RulersButton));
  ASSERT_TRUE(PumpUntil([&] { return Form->DesignForm()->ShowRulers(); }));
  FocusCanvas();
  Xdotool("xdotool key F9");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmExecute; })) << "F9 did not run";
  ASSERT_TRUE(PumpUntil([&] { return PanelsHidden(); }));
  EXPECT_FALSE(Form->ArrangeButton->Enabled());
  EXPECT_FALSE(Form->DesignForm()->ShowRulers());
  ASSERT_TRUE(PumpUntil([&] { return !Form->GridAction->Enabled() && !Form->RulersAction->Enabled(); }));
  EXPECT_FALSE(Form->RunAction->Enabled());
  EXPECT_TRUE(Form->StopAction->Enabled());
  // The logger writes while the diagram runs: the load joined its wires.
  ASSERT_TRUE(LoggerWired()) << "the loaded diagram's wires are not joined";
  // The run's file grows to the logger's ceiling (the demo's takes a quarter
  // of a second of the run: a slow pass may first find it there already).
  const fs::path log = Home.Path / "SignalChain.bin";
  ASSERT_TRUE(PumpUntil([&] { return SizeOf(log) > 0; })) << "no log file";
  TComponent* logger = Root()->FindComponent("Logger1");
  const int64_t ceiling = FindPublishedProperty(logger->ClassType(), "Ceiling")->GetValue(logger).AsInt64();
  ASSERT_GT(ceiling, 0);
  ASSERT_TRUE(PumpUntil([&] { return SizeOf(log) == uintmax_t(ceiling); })) << "the log does not grow to " << ceiling;
  Xdotool("xdotool key ctrl+F2");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign; })) << "Ctrl+F2 did not stop";
  EXPECT_TRUE(PanelsShown());
  EXPECT_TRUE(Form->ArrangeButton->Enabled());
  EXPECT_TRUE(Form->DesignForm()->ShowRulers());
  ASSERT_TRUE(PumpUntil([&] { return Form->GridAction->Enabled() && Form->RunAction->Enabled(); }));
  // The Debug button: the panels stay.
  Xdotool(Click(Form->DebugButton));
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDebug; }));
  EXPECT_TRUE(PanelsShown());
  EXPECT_TRUE(Form->DesignForm()->ShowRulers());
  ASSERT_TRUE(PumpUntil([&] { return Form->StopAction->Enabled() && Form->GridAction->Enabled(); }));
  Xdotool(Click(Form->StopButton));
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign; }));
}

TEST_F(RunDebugInput, CtrlCCopiesTheInspectorTextThereAndTheComponentsOnTheCanvas) {
  QLineEdit* line = nullptr;
  ASSERT_NO_FATAL_FAILURE(FocusRow("LowPass1", "Frequency", line));
  const std::string text = line->text().toStdString();
  ASSERT_FALSE(text.empty());
  Xdotool("xdotool key ctrl+c");
  ASSERT_TRUE(PumpUntil([&] { return Xdotool("xclip -selection clipboard -o") == text; }))
      << Xdotool("xclip -selection clipboard -o");
  EXPECT_EQ(Xdotool("xclip -selection clipboard -t TARGETS -o").find("application/x-pinlace-ide-data-v2"),
            std::string::npos);
  // On the canvas the same keys copy the selected box.
  CopyOnCanvas();
}

// A run whose logger cannot open its file (its folder is missing) is turned
// back to design by the graph: F9 shows why in a message box, and the
// window stays as in design (panels, Auto Arrange, rulers, Run on, Stop
// off); with the folder there the next F9 runs.
TEST_F(RunDebugInput, F9WhoseLoggerCannotOpenItsFileSaysWhyAndKeepsTheDesignPanels) {
  TComponent* logger = Root()->FindComponent("Logger1");
  const TPublishedProperty* file = FindPublishedProperty(logger->ClassType(), "FileName");
  file->SetValue(logger, TValue::From<String>("missing/SignalChain.bin"));
  const bool modified = Form->Graph()->IsModified();
  const int32_t undo = Form->Graph()->GetUndoList()->GetCount(), redo = Form->Graph()->GetRedoList()->GetCount();
  TScriptedDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  FocusCanvas();
  Xdotool("xdotool key F9");
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.Requests().empty(); })) << "the failed start showed nothing";
  EXPECT_EQ(Form->Graph()->IsModified(), modified);
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), undo);
  EXPECT_EQ(Form->Graph()->GetRedoList()->GetCount(), redo);
  const TDialogRequest asked = dialogs.Requests().front();
  EXPECT_NE(asked.Text.find("could not start running"), String::npos) << asked.Text;
  EXPECT_NE(asked.Text.find("missing/SignalChain.bin"), String::npos) << asked.Text;
  EXPECT_EQ(Form->Graph()->GetMode(), dmDesign);
  EXPECT_TRUE(PanelsShown()) << "the design lost its inspector and toolbox";
  EXPECT_TRUE(Form->ArrangeButton->Enabled());
  EXPECT_TRUE(Form->DesignForm()->ShowRulers());
  ASSERT_TRUE(PumpUntil([&] { return Form->RunAction->Enabled() && !Form->StopAction->Enabled(); }));
  EXPECT_EQ(FindPublishedProperty(Root()->FindComponent("Logger1")->ClassType(), "FileName")
                ->GetValue(Root()->FindComponent("Logger1"))
                .AsString(),
            "missing/SignalChain.bin");
  // The folder made, the same diagram runs.
  fs::create_directory(Home.Path / "missing");
  Xdotool("xdotool key F9");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmExecute && PanelsHidden(); }));
  ASSERT_TRUE(PumpUntil([&] { return SizeOf(Home.Path / "missing" / "SignalChain.bin") > 0; }));
  Xdotool("xdotool key ctrl+F2");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign && PanelsShown(); }));
  EXPECT_EQ(dialogs.Requests().size(), 1u);
  // The design the stop takes keeps every box and wire, none left loading.
  EXPECT_TRUE(LoggerWired());
  EXPECT_NE(Root()->FindComponent("LowPass1"), nullptr);
  EXPECT_NE(Root()->FindComponent("SignalGen1"), nullptr);
  for (int i = 0; i < Root()->ComponentCount(); ++i)
    EXPECT_FALSE(Root()->Components(i)->ComponentState().Contains(csLoading)) << Root()->Components(i)->Name();
}

// A value typed into the inspector while debugging and not yet written is
// an edit: Ctrl+F2 in the field writes it before the stop, so the design
// keeps it (modified, Save on), as Run or a save would have.
TEST_F(RunDebugInput, CtrlF2InAnInspectorFieldTypedWhileDebuggingKeepsTheValue) {
  Xdotool(Click(Form->DebugButton));
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDebug; }));
  ASSERT_FALSE(Form->Graph()->IsModified());
  QLineEdit* line = nullptr;
  ASSERT_NO_FATAL_FAILURE(FocusRow("LowPass1", "Frequency", line));
  Xdotool("xdotool type 2500");
  ASSERT_TRUE(PumpUntil([&] { return line->text() == "2500"; })) << line->text().toStdString();
  Xdotool("xdotool key ctrl+F2");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign; })) << "Ctrl+F2 did not stop";
  TComponent* lowPass = Root()->FindComponent("LowPass1");
  ASSERT_NE(lowPass, nullptr);
  EXPECT_DOUBLE_EQ(FindPublishedProperty(lowPass->ClassType(), "Frequency")->GetValue(lowPass).AsExtended(), 2500.0)
      << "the typed value was lost at the stop";
  EXPECT_TRUE(Form->Graph()->IsModified());
  ASSERT_TRUE(PumpUntil([&] { return Form->SaveAction->Enabled(); }));
}

// Ctrl+Z while debugging into a step whose logger cannot open its file:
// the reload's failure is shown in the error box and the IDE goes on (the
// failure raised out of the short-cut's handler ended the program), and
// Ctrl+F2 stops the run.
TEST_F(RunDebugInput, CtrlZWhileDebuggingIntoAStepWhoseLoggerCannotStartShowsWhyAndTheIdeGoesOn) {
  ASSERT_NO_FATAL_FAILURE(TypeIntoRow("Logger1", "FileName", "missing/SignalChain.bin"));
  ASSERT_NO_FATAL_FAILURE(TypeIntoRow("Logger1", "FileName", "SignalChain.bin"));
  Xdotool(Click(Form->DebugButton));
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDebug; }));
  TScriptedDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  ASSERT_NO_FATAL_FAILURE(FocusCanvas());
  ASSERT_TRUE(PumpUntil([&] { return Form->UndoAction->Enabled(); }));
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.Requests().empty(); })) << "the failed undo showed nothing";
  EXPECT_NE(dialogs.Requests().front().Text.find("missing/SignalChain.bin"), String::npos)
      << dialogs.Requests().front().Text;
  Xdotool("xdotool key ctrl+F2");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign && PanelsShown(); }));
  EXPECT_EQ(dialogs.Requests().size(), 1u);
  // The design the stop takes keeps every box and wire, none left loading.
  EXPECT_TRUE(LoggerWired());
  EXPECT_NE(Root()->FindComponent("LowPass1"), nullptr);
  EXPECT_NE(Root()->FindComponent("SignalGen1"), nullptr);
  for (int i = 0; i < Root()->ComponentCount(); ++i)
    EXPECT_FALSE(Root()->Components(i)->ComponentState().Contains(csLoading)) << Root()->Components(i)->Name();
}

// Counts the paints a widget gets once AAfter holds.
struct TPaintCount : QObject {
  QWidget* Watched;
  std::function<bool()> After;
  int Paints = 0;
  TPaintCount(QWidget* AWidget, std::function<bool()> AAfter) : Watched(AWidget), After(std::move(AAfter)) {
    Watched->installEventFilter(this);
  }
  ~TPaintCount() override { Watched->removeEventFilter(this); }
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    if (AObject == Watched && AEvent->type() == QEvent::Paint && After()) ++Paints;
    return false;
  }
};

// Ctrl+Z (Ctrl+Shift+Z) while debugging into a step whose logger cannot open
// its file takes no step: the undo and redo lists, the modified flag and the
// debugged diagram stay as they were (the logger runs on, writing its own
// file), one box says why, and Ctrl+F2 stops.
TEST_F(RunDebugInput, AnUndoOrRedoWhileDebuggingIntoAStepThatCannotStartKeepsTheListsAndTheRun) {
  struct TCase {
    bool Redo;
    const char* Keys;
  };
  for (const TCase& c : {TCase{false, "ctrl+z"}, TCase{true, "ctrl+shift+z"}}) {
    SCOPED_TRACE(c.Keys);
    ASSERT_NO_FATAL_FAILURE(TearDown());
    ASSERT_NO_FATAL_FAILURE(SetUp());
    ASSERT_NO_FATAL_FAILURE(TypeIntoRow("Logger1", "FileName", "missing/SignalChain.bin"));
    if (c.Redo) {
      // Undone in design: the step with the missing folder waits on the redo list.
      ASSERT_NO_FATAL_FAILURE(FocusCanvas());
      Xdotool("xdotool key ctrl+z");
      ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetRedoList()->GetCount() == 1; }));
    } else {
      ASSERT_NO_FATAL_FAILURE(TypeIntoRow("Logger1", "FileName", "SignalChain.bin"));
    }
    Xdotool(Click(Form->DebugButton));
    ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDebug; }));
    const fs::path log = Home.Path / "SignalChain.bin";
    ASSERT_TRUE(PumpUntil([&] { return SizeOf(log) > 0; })) << "the debug run wrote no log";
    // As after a save: the failed step must not mark the diagram modified, nor its next paint.
    Form->Graph()->ClearModified();
    const bool modified = Form->Graph()->IsModified();
    const int32_t undo = Form->Graph()->GetUndoList()->GetCount(), redo = Form->Graph()->GetRedoList()->GetCount();
    const String document = Form->Graph()->GetJsonStorage()->ToJson(false);
    // The run's logger, started again as it stood, writes its file anew.
    fs::remove(log);
    TScriptedDialogs dialogs;
    dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
    ASSERT_NO_FATAL_FAILURE(FocusCanvas());
    ASSERT_TRUE(PumpUntil([&] { return (c.Redo ? Form->RedoAction : Form->UndoAction)->Enabled(); }));
    TPaintCount paints(Form->DesignForm()->DrawForm->Widget(), [&] { return !dialogs.Requests().empty(); });
    Xdotool("xdotool key " + std::string(c.Keys));
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.Requests().empty(); })) << "the failed step showed nothing";
    ASSERT_TRUE(PumpUntil([&] { return paints.Paints > 0; })) << "the canvas was not painted after the failed step";
    EXPECT_NE(dialogs.Requests().front().Text.find("missing/SignalChain.bin"), String::npos)
        << dialogs.Requests().front().Text;
    EXPECT_EQ(Form->Graph()->GetMode(), dmDebug);
    EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), undo);
    EXPECT_EQ(Form->Graph()->GetRedoList()->GetCount(), redo);
    EXPECT_EQ(Form->Graph()->IsModified(), modified);
    EXPECT_EQ(Form->Graph()->GetJsonStorage()->ToJson(false), document);
    EXPECT_TRUE(LoggerWired());
    for (int i = 0; i < Root()->ComponentCount(); ++i)
      EXPECT_FALSE(Root()->Components(i)->ComponentState().Contains(csLoading)) << Root()->Components(i)->Name();
    EXPECT_TRUE(PumpUntil([&] { return SizeOf(log) > 0; })) << "the logger does not run on";
    Xdotool("xdotool key ctrl+F2");
    ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign && PanelsShown(); }));
    EXPECT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_TRUE(LoggerWired());
    EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), undo);
    EXPECT_EQ(Form->Graph()->GetRedoList()->GetCount(), redo);
  }
}

TEST_F(RunDebugInput, DelAndCtrlXOnTheCanvasRepaintTheCanvasAndTheOverviewWithoutTheBox) {
  struct TCase {
    const char* Keys;
    const char* Name;
  };
  for (const TCase& k : {TCase{"ctrl+x", "Logger1"}, TCase{"Delete", "LowPass1"}}) {
    SCOPED_TRACE(k.Keys);
    TComponent* box = Root()->FindComponent(k.Name);
    ASSERT_NE(box, nullptr);
    Form->EditorDesigner()->SetSelection(TObjectList{box});
    Form->Graph()->RefreshSelection();
    FocusCanvas();
    ASSERT_TRUE(PumpUntil([&] { return Form->DeleteAction->ShortCut() != 0 && Form->CutAction->ShortCut() != 0; }));
    auto gone = [&] { return !Root()->FindComponent(k.Name); };
    TPaintCount canvas(Form->DesignForm()->DrawForm->Widget(), gone), overview(Form->NavigationForm()->Widget(), gone);
    Xdotool("xdotool key " + std::string(k.Keys));
    ASSERT_TRUE(PumpUntil(gone)) << "not deleted";
    // Nothing else moves on the screen: only the command itself has the views repainted.
    EXPECT_TRUE(PumpUntil([&] { return canvas.Paints > 0 && overview.Paints > 0; }, 5))
        << "the canvas and the overview still show the box: " << canvas.Paints << " " << overview.Paints;
  }
}

TEST_F(RunDebugInput, CtrlAThenDelDeletesEveryBoxAndWhatTheyOwnWithoutACrash) {
  FocusCanvas();
  // Ctrl+A is the menu item's once the commands have seen the canvas focused.
  ASSERT_TRUE(PumpUntil([&] { return Form->SelectAllItem->ShortCut() != 0; }));
  Xdotool("xdotool key ctrl+a");
  ASSERT_TRUE(PumpUntil([&] { return Form->DeleteAction->ShortCut() != 0; }));
  // Beside the boxes' components the selection holds objects they own (the
  // generator's clock dispatcher): those go with their owner.
  const std::vector<TObject*> selected = Form->EditorDesigner()->GetSelection();
  size_t others = 0;
  for (TObject* o : selected) {
    bool root = false;
    for (int32_t i = 0; i < Root()->ComponentCount(); ++i) root = root || Root()->Components(i) == o;
    others += !root;
  }
  EXPECT_EQ(selected.size(), 4u);
  EXPECT_EQ(others, 1u) << "the clock dispatcher";
  Xdotool("xdotool key Delete");
  ASSERT_TRUE(PumpUntil([&] {
    return !Root()->FindComponent("SignalGen1") && !Root()->FindComponent("LowPass1") &&
           !Root()->FindComponent("Logger1");
  }));
  Application->DrainMessages();
  EXPECT_TRUE(Form->EditorDesigner()->GetSelection().empty());
  // Undo brings the diagram back.
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return Root()->FindComponent("SignalGen1") && Root()->FindComponent("Logger1"); }));
}

TEST_F(RunDebugInput, DigitsTypedIntoTheZoomBoxWaitForEnter) {
  Xdotool(Click(Form->ZoomComboBox));
  ASSERT_TRUE(PumpUntil([&] {
    QWidget* focus = QApplication::focusWidget();
    QWidget* box = Form->ZoomComboBox->Widget();
    return focus && box && (focus == box || box->isAncestorOf(focus));
  }));
  // The text selected, so the digits replace it.
  Xdotool("xdotool key Home shift+End");
  Xdotool("xdotool type --delay 50 75");
  // (The box may complete "75" to its item "75%".)
  ASSERT_TRUE(PumpUntil([&] { return Form->ZoomComboBox->Text().rfind("75", 0) == 0; })) << Form->ZoomComboBox->Text();
  EXPECT_FLOAT_EQ(Form->Graph()->GetZoom(), 1.0f);
  Xdotool("xdotool key Return");
  ASSERT_TRUE(PumpUntil([&] { return std::abs(Form->Graph()->GetZoom() - 0.75f) < 1e-5; })) << Form->Graph()->GetZoom();
  EXPECT_EQ(Form->ZoomComboBox->Text(), "75%");
  EXPECT_TRUE(Form->ZoomOffButton->Enabled());
  Xdotool(Click(Form->ZoomOffButton));
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetZoom() == 1.0f; }));
  EXPECT_FALSE(Form->ZoomOffButton->Enabled());
}

TEST_F(RunDebugInput, TheUndoListOpensUnderItsArrowAndEscOrAClickOutsideClosesIt) {
  Form->EditorDesigner()->SetSelection(TObjectList{Root()->FindComponent("LowPass1")});
  Form->Graph()->RefreshSelection();
  Form->Graph()->AddSelectionUndo(TRZEUndoKind::Move, "Move");
  ASSERT_TRUE(PumpUntil([&] { return Form->UndoListAction->Enabled(); }));
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way ? "click outside" : "Esc");
    Xdotool(Click(Form->UndoListButton));
    ASSERT_TRUE(PumpUntil([&] { return Form->UndoListForm() && Form->UndoListForm()->Visible(); }));
    TUndoListForm* list = Form->UndoListForm();
    const TPoint corner = Form->UndoListButton->ClientToScreen(TPoint{0, Form->UndoListButton->Height()});
    EXPECT_EQ(list->Left(), corner.X);
    EXPECT_EQ(list->Top(), corner.Y);
    EXPECT_TRUE(Form->UndoButton->Down());
    if (way == 0)
      Xdotool("xdotool key Escape");
    else
      Xdotool(Click(Form->TollboxPanel));
    ASSERT_TRUE(PumpUntil(
        [&] { return !Form->UndoListForm() && !Form->UndoButton->Down() && !Form->UndoListButton->Down(); }));
    EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), 1) << "nothing undone";
  }
  // A click on the arrow of the open list closes it and opens no second one.
  Xdotool(Click(Form->UndoListButton));
  ASSERT_TRUE(PumpUntil([&] { return Form->UndoListForm() != nullptr; }));
  Xdotool(Click(Form->UndoListButton));
  ASSERT_TRUE(PumpUntil([&] { return !Form->UndoListForm() && !Form->UndoListButton->Down(); }));
  Application->DrainMessages();
  EXPECT_EQ(Form->UndoListForm(), nullptr);
}

// A run started by F9 while the undo list is open closes the list without a
// choice: no step can be undone into the running diagram (the stop would put
// the design back and the step would be gone from the history).
TEST_F(RunDebugInput, F9WithTheUndoListOpenClosesItAndTheStepStaysForAfterTheRun) {
  Form->EditorDesigner()->SetSelection(TObjectList{Root()->FindComponent("LowPass1")});
  Form->Graph()->RefreshSelection();
  Form->DeleteCommand(nullptr);
  ASSERT_EQ(Root()->FindComponent("LowPass1"), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Form->UndoListAction->Enabled(); }));
  Xdotool(Click(Form->UndoListButton));
  ASSERT_TRUE(PumpUntil([&] { return Form->UndoListForm() && Form->UndoListForm()->Visible(); }));
  // The pointer on the list's step selects it: Enter would choose it.
  TUndoListForm* list = Form->UndoListForm();
  Xdotool(MoveTo(list->ClientToScreen(TPoint{40, 12})));
  Xdotool("xdotool mousemove_relative --sync 1 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->UndoListForm() && Form->UndoListForm()->GetSelectedItem(); }));
  Xdotool("xdotool key F9");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmExecute; })) << "F9 did not run";
  EXPECT_TRUE(PumpUntil([&] { return !Form->UndoListForm() && !Form->UndoButton->Down() && !Form->UndoListButton->Down(); }))
      << "the list stays open over the run";
  Xdotool("xdotool key Return");
  Application->DrainMessages();
  EXPECT_EQ(Root()->FindComponent("LowPass1"), nullptr) << "a step was undone into the running diagram";
  Xdotool("xdotool key ctrl+F2");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign; })) << "Ctrl+F2 did not stop";
  ASSERT_EQ(Form->Graph()->GetUndoList()->GetCount(), 1);
  EXPECT_EQ(Form->Graph()->GetRedoList()->GetCount(), 0);
  Form->UndoCommand(nullptr);
  EXPECT_NE(Root()->FindComponent("LowPass1"), nullptr) << "the deletion can no longer be undone";
}

// Each entry of the undo list is a point of the diagram's history: a click on
// it gives back the diagram as it stood before that step, and a click on an
// entry of the redo list the diagram as it stood after it. Saved then, the
// file equals (jq, keys sorted) the one saved at that point; a save keeps
// both lists, and so do a run and its stop.
TEST_F(RunDebugInput, AClickOnAnEntryOfTheUndoOrRedoListSavesTheFileSavedAtThatPoint) {
  int saves = 0;
  auto save = [&] {
    const fs::path file = Home.Path / ("point" + std::to_string(saves++) + ".rzx");
    EXPECT_TRUE(Form->SaveDiaram(String(file.string()), false));
    return Xdotool("jq -S -c . '" + file.string() + "'");
  };
  // The selection is part of the file (and of each step).
  Form->EditorDesigner()->SetSelection(TObjectList{Root()->FindComponent("LowPass1")});
  Form->Graph()->RefreshSelection();
  Form->Graph()->GetUndoList()->Clear();
  const std::string opened = save();
  ASSERT_FALSE(opened.empty());
  ASSERT_NO_FATAL_FAILURE(FocusCanvas());
  Xdotool("xdotool key Right");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetUndoList()->GetCount() == 1; })) << "the key moved nothing";
  const std::string moved = save();
  ASSERT_TRUE(PumpUntil([&] { return Form->DeleteAction->ShortCut() != 0; }));
  Xdotool("xdotool key Delete");
  ASSERT_TRUE(PumpUntil([&] { return !Root()->FindComponent("LowPass1"); })) << "the key deleted nothing";
  const std::string deleted = save();
  ASSERT_NE(opened, moved);
  ASSERT_NE(moved, deleted);
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), 2) << "a save is no step";
  // Opens the list under its arrow, clicks its entry AEntry (top first), and
  // answers the diagram saved once the list is gone.
  auto pick = [&](TSpeedButton* AArrow, int32_t AEntry, std::vector<String> ATexts) -> std::string {
    Xdotool(Click(AArrow));
    if (!PumpUntil([&] { return Form->UndoListForm() && Form->UndoListForm()->Visible(); })) {
      ADD_FAILURE() << "the list did not open";
      return {};
    }
    TTreeView* tree = Form->UndoListForm()->TreeView;
    std::vector<String> texts;
    for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext()) texts.push_back(n->Text());
    EXPECT_EQ(texts, ATexts);
    if (AEntry >= int32_t(texts.size())) return {};
    const TRect r = tree->Items()->Item(AEntry)->DisplayRect(true);
    Xdotool(MoveTo(tree->ClientToScreen(TPoint{r.Left + 4, (r.Top + r.Bottom) / 2})));
    Xdotool("xdotool mousemove_relative --sync 1 0 click 1");
    if (!PumpUntil([&] { return !Form->UndoListForm() && !AArrow->Down(); })) {
      ADD_FAILURE() << "the click chose nothing";
      return {};
    }
    Application->DrainMessages();
    return save();
  };
  struct TCase {
    const char* Name;
    bool Redo;
    int32_t Entry;
    std::vector<String> Texts;
    const std::string* Expected;
    int32_t Undo, RedoCount;
  };
  const TCase cases[] = {{"undo both", false, 1, {"Delete", "Move"}, &opened, 0, 2},
                         {"redo the move", true, 0, {"Move", "Delete"}, &moved, 1, 1},
                         {"redo the delete", true, 0, {"Delete"}, &deleted, 2, 0},
                         {"undo the delete", false, 0, {"Delete", "Move"}, &moved, 1, 1},
                         {"undo the move", false, 0, {"Move"}, &opened, 0, 2},
                         {"redo both", true, 1, {"Move", "Delete"}, &deleted, 2, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(pick(c.Redo ? Form->RedoListButton : Form->UndoListButton, c.Entry, c.Texts), *c.Expected);
    EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), c.Undo);
    EXPECT_EQ(Form->Graph()->GetRedoList()->GetCount(), c.RedoCount);
  }
  // A run and its stop keep the history: the list offers the same entries.
  Xdotool("xdotool key F9");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmExecute; })) << "F9 did not run";
  Xdotool("xdotool key ctrl+F2");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign; })) << "Ctrl+F2 did not stop";
  ASSERT_TRUE(PumpUntil([&] { return Form->UndoListAction->Enabled(); }));
  EXPECT_EQ(pick(Form->UndoListButton, 1, {"Delete", "Move"}), opened);
}

// The project view lists the diagram and a tab per form unit; a click on a
// tab makes its unit the one edited (the designer's root, the overview's
// graph). Undoing the unit's addition takes its tab and leaves the edited
// unit one that is still listed; redoing brings the tab back; a new diagram
// lists the diagram alone and edits it.
TEST_F(RunDebugInput, TheProjectViewListsTheUnitsThroughUndoRedoAndNewAndAClickedTabIsTheUnitEdited) {
  TPageControl* tabs = Form->ProjectViewForm()->PageControl;
  Form->AddFormCommand(nullptr);
  Form->AddFormCommand(nullptr);
  ASSERT_EQ(tabs->PageCount(), 3);
  auto unitForm = [&](int32_t ATab) -> TComponent* {
    auto* view = ATab < tabs->PageCount() ? dynamic_cast<TRZEFormDesignViewsForm*>(tabs->Pages(ATab)->Controls(0))
                                           : nullptr;
    return view ? view->DesignerForm() : nullptr;
  };
  auto edited = [&](int32_t ATab) -> TComponent* {
    return ATab == 0 ? static_cast<TComponent*>(Form->RootComponent()) : unitForm(ATab);
  };
  auto captions = [&] {
    std::vector<String> out;
    for (int32_t i = 0; i < tabs->PageCount(); ++i) out.push_back(tabs->Pages(i)->Caption());
    return out;
  };
  auto clickTab = [&](int32_t AIndex) {
    // A press within the double-click time of the last one on the row would
    // be its second click, which chooses no tab.
    QElapsedTimer since;
    since.start();
    PumpUntil([&] { return since.elapsed() > QApplication::doubleClickInterval() + 50; });
    const TRect r = tabs->TabRect(AIndex);
    Xdotool(MoveTo(tabs->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2})) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return tabs->ActivePageIndex() == AIndex; })) << "tab " << AIndex;
    Application->DrainMessages();
  };
  for (const int32_t tab : {0, 2, 1, 0, 1}) {
    SCOPED_TRACE(tab);
    ASSERT_NO_FATAL_FAILURE(clickTab(tab));
    EXPECT_EQ(Form->EditorDesigner()->GetRootComponent(), edited(tab));
  }
  ASSERT_NE(unitForm(1), nullptr);
  ASSERT_NE(unitForm(2), nullptr);
  EXPECT_EQ(unitForm(1)->Name(), "Form1");
  EXPECT_EQ(unitForm(2)->Name(), "Form2");
  // On the second unit's tab, its addition undone: its tab goes.
  ASSERT_NO_FATAL_FAILURE(clickTab(2));
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return tabs->PageCount() == 2; })) << "nothing undone";
  Application->DrainMessages();
  const int32_t now = tabs->ActivePageIndex();
  ASSERT_GE(now, 0);
  EXPECT_EQ(Form->EditorDesigner()->GetRootComponent(), edited(now)) << "the unit edited is not the one shown";
  EXPECT_EQ(captions(), (std::vector<String>{"Main", "Form"}));
  Xdotool("xdotool key ctrl+shift+z");
  ASSERT_TRUE(PumpUntil([&] { return tabs->PageCount() == 3; })) << "nothing redone";
  Application->DrainMessages();
  ASSERT_NE(unitForm(2), nullptr);
  EXPECT_EQ(unitForm(2)->Name(), "Form2");
  EXPECT_EQ(Form->EditorDesigner()->GetRootComponent(), edited(tabs->ActivePageIndex()));
  ASSERT_NO_FATAL_FAILURE(clickTab(2));
  Form->Graph()->ClearModified();
  Form->NewCommand(nullptr);
  Application->DrainMessages();
  EXPECT_EQ(tabs->PageCount(), 1);
  EXPECT_EQ(tabs->ActivePageIndex(), 0);
  EXPECT_EQ(Form->EditorDesigner()->GetRootComponent(), edited(0));
}

// A box made by a double-click on a toolbox tile and then a pasted one are
// two undo steps, in design as while debugging (after the stop): each undo
// takes one of them away.
TEST_F(RunDebugInput, ADoubleClickedAndThenAPastedBoxAreTwoUndoStepsAlsoAfterADebugRun) {
  // The generators' category open, the signal generator's tile in view.
  TComponentItem* tile = ShowToolboxTile(Form, "WavoryGenerators", "SignalGen");
  ASSERT_NE(tile, nullptr);
  // The low-pass box copied first.
  Form->EditorDesigner()->SetSelection(TObjectList{Root()->FindComponent("LowPass1")});
  Form->Graph()->RefreshSelection();
  ASSERT_NO_FATAL_FAILURE(CopyOnCanvas());
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debugging" : "design");
    if (debug) {
      Xdotool(Click(Form->DebugButton));
      ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDebug; }));
    }
    const int32_t before = Root()->ComponentCount();
    const int32_t steps = Form->Graph()->GetUndoList()->GetCount();
    Xdotool(MoveTo(ToolboxTilePoint(Form, tile)) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Form->ComponentToolbarForm()->SelectedItem() == tile; })) << "not picked";
    Xdotool("xdotool click --repeat 2 --delay 80 1");
    ASSERT_TRUE(PumpUntil([&] { return Root()->ComponentCount() == before + 1; })) << "no component made";
    const String made = Root()->Components(before)->Name();
    FocusCanvas();
    ASSERT_TRUE(PumpUntil([&] { return Form->PasteAction->Enabled() && Form->PasteAction->ShortCut() != 0; }));
    Xdotool("xdotool key ctrl+v");
    ASSERT_TRUE(PumpUntil([&] { return Root()->ComponentCount() == before + 2; })) << "nothing pasted";
    const String pasted = Root()->Components(before + 1)->Name();
    if (debug) {
      ASSERT_NO_FATAL_FAILURE(ClickWhenEnabled(Form->StopButton));
      ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign; }));
    }
    ASSERT_NE(Root()->FindComponent(made), nullptr);
    ASSERT_NE(Root()->FindComponent(pasted), nullptr);
    ASSERT_EQ(Form->Graph()->GetUndoList()->GetCount(), steps + 2) << "the two edits are not two steps";
    Form->UndoCommand(nullptr);
    EXPECT_EQ(Root()->FindComponent(pasted), nullptr) << "the first undo left the pasted box";
    EXPECT_NE(Root()->FindComponent(made), nullptr) << "the first undo took the double-clicked box away too";
    Form->UndoCommand(nullptr);
    EXPECT_EQ(Root()->FindComponent(made), nullptr) << "the second undo left the double-clicked box";
    EXPECT_EQ(Root()->ComponentCount(), before);
  }
}

// Clipboard data from another program holding a box of a type no package
// registers beside a copied one: Ctrl+V pastes the known box as one step and
// shows why the other was skipped (the graph's report reached no one).
TEST_F(RunDebugInput, CtrlVOfDataWithAnUnknownItemPastesTheRestAndSaysWhatWasSkipped) {
  ASSERT_NO_FATAL_FAILURE(ClipboardWithAnUnknownItem());
  const int32_t before = Root()->ComponentCount();
  const int32_t steps = Form->Graph()->GetUndoList()->GetCount();
  TScriptedDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  ASSERT_NO_FATAL_FAILURE(FocusCanvas());
  ASSERT_TRUE(PumpUntil([&] { return Form->PasteAction->Enabled() && Form->PasteAction->ShortCut() != 0; }));
  Xdotool("xdotool key ctrl+v");
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.Requests().empty(); })) << "the skipped item was not shown";
  const String shown = dialogs.Requests().front().Text;
  EXPECT_NE(shown.find("NoSuchBoxType"), String::npos) << shown;
  EXPECT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(Root()->ComponentCount(), before + 1) << "the known box was not pasted";
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), steps + 1);
  Form->UndoCommand(nullptr);
  EXPECT_EQ(Root()->ComponentCount(), before);
}

// The same data pasted by the canvas's context menu (right click on an empty
// spot, its Paste entry clicked): the known box comes where the menu was
// opened and the message says what was skipped.
TEST_F(RunDebugInput, TheCanvasMenusPasteOfDataWithAnUnknownItemSaysWhatWasSkipped) {
  ASSERT_NO_FATAL_FAILURE(ClipboardWithAnUnknownItem());
  const int32_t before = Root()->ComponentCount();
  const int32_t steps = Form->Graph()->GetUndoList()->GetCount();
  TScriptedDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  ASSERT_NO_FATAL_FAILURE(FocusCanvas());
  TControl* canvas = Form->DesignForm()->DrawForm;
  Xdotool(MoveTo(canvas->ClientToScreen(TPoint{12, 12})) + " click 3");
  QAction* paste = nullptr;
  QMenu* menu = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
    if (!menu) return false;
    for (QAction* a : menu->actions())
      if (a->text().remove(QChar('&')).section(QChar('\t'), 0, 0) == "Paste" && a->isEnabled()) paste = a;
    return paste != nullptr;
  })) << "no context menu with Paste enabled";
  const QRect at = menu->actionGeometry(paste);
  const QPoint point = menu->mapToGlobal(at.center());
  Xdotool(MoveTo(TPoint{point.x(), point.y()}) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.Requests().empty(); })) << "the skipped item was not shown";
  const String shown = dialogs.Requests().front().Text;
  EXPECT_NE(shown.find("NoSuchBoxType"), String::npos) << shown;
  EXPECT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(Root()->ComponentCount(), before + 1) << "the known box was not pasted";
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), steps + 1);
}


// Data under the diagram's own clipboard format that another program put
// there and that is no diagram selection (broken or hostile JSON, another
// document, bytes that are no UTF-16 text): Paste is offered, and Ctrl+V on
// the canvas says why nothing was pasted, creating nothing and taking no step.
TEST_F(RunDebugInput, CtrlVOfPrivateDataThatIsNoDiagramSaysWhyAndChangesNothing) {
  auto utf16 = [](const std::string& AText) {
    std::string bytes;
    for (char16_t u : ToUTF16(String(AText))) bytes.append({char(u & 0xFF), char(u >> 8)});
    return bytes + std::string(2, '\0');
  };
  std::string items;
  for (int i = 0; i < 200000; ++i) items += i ? ",{}" : "{}";
  const std::string envelope = "\"Content\": \"Pinlace Diagram\", \"Version\": \"2\"";
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Why; // part of the message
  };
  const TCase cases[] = {
      {"broken JSON", utf16("{\"*\": [{\"Type\": "), "was not pasted"},
      {"nesting far too deep", utf16("{\"*\": " + std::string(100000, '[')), "was not pasted"},
      {"a JSON array", utf16("[1, 2, 3]"), "it is not a diagram document"},
      {"another program's document", utf16("{\"Content\": \"Notes\", \"Version\": \"2\", \"*\": []}"),
       "it is not a Pinlace diagram"},
      {"far too many items", utf16("{\"*\": [" + items + "], " + envelope + "}"), "was not pasted"},
      {"an odd number of bytes", utf16("{}") + "x", "odd number of bytes"},
      {"nothing before the null unit", utf16(""), "it is empty"},
  };
  const fs::path data = Home.Path / "clip.bin";
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    // Plain text first, so that Paste is offered again only for this case's data.
    Xdotool("printf x | xclip -selection clipboard -i >/dev/null 2>&1");
    ASSERT_TRUE(PumpUntil([&] { return !Form->PasteAction->Enabled(); }));
    {
      std::ofstream out(data, std::ios::binary);
      out << k.Bytes;
    }
    Xdotool("xclip -selection clipboard -t application/x-pinlace-ide-data-v2 -i '" + data.string() +
            "' >/dev/null 2>&1");
    const int32_t before = Root()->ComponentCount();
    const int32_t steps = Form->Graph()->GetUndoList()->GetCount();
    Form->Graph()->ClearModified();
    TScriptedDialogs dialogs;
    dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
    ASSERT_NO_FATAL_FAILURE(FocusCanvas());
    ASSERT_TRUE(PumpUntil([&] { return Form->PasteAction->Enabled() && Form->PasteAction->ShortCut() != 0; }));
    Xdotool("xdotool key ctrl+v");
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.Requests().empty(); })) << "the refusal was not shown";
    const String shown = dialogs.Requests().front().Text;
    EXPECT_NE(shown.find("The clipboard's data was not pasted: "), String::npos) << shown;
    EXPECT_NE(shown.find(k.Why), String::npos) << shown;
    EXPECT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(Root()->ComponentCount(), before);
    EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), steps);
    EXPECT_FALSE(Form->Graph()->IsModified());
  }
}

// A generator wired to a logger on a form unit runs with the diagram: the
// unit was read for a run as for design (its graph kept the design mode),
// so its components stayed designing and the run logged nothing. The Run
// button starts them, the Stop button gives back the designing unit.
TEST_F(RunDebugInput, TheComponentsOfAFormUnitRunWithTheDiagramAndStopWithIt) {
  TRZEGraph* graph = DiagramGraph(Form);
  Form->AddFormCommand(nullptr);
  ASSERT_EQ(graph->GetSubGraphs()->GetCount(), 1);
  // The unit's graph of the moment (a run and a stop read the units anew).
  auto unit = [&] { return dynamic_cast<TRZEGraph*>(graph->GetSubGraphs()->GetItem(0).Get()); };
  TComponent* gen = unit()->CreateComponentAt(GetClassTypeInfo(FindClass("TWYSignalGen")), 40, 40, false);
  TComponent* logger = unit()->CreateComponentAt(GetClassTypeInfo(FindClass("TWYLogger")), 300, 40, false);
  ASSERT_TRUE(gen && logger);
  const String genName = gen->Name(), loggerName = logger->Name();
  FindPublishedProperty(logger->ClassType(), "FileName")->SetValue(logger, TValue::From<String>("unit.bin"));
  auto pin = [&](TComponent* AComponent, const char* AProperty) {
    TRZEComponent* box = unit()->GetProxiesList()->GetComponentProxy(AComponent, false);
    auto* p = dynamic_cast<TRZBasicPin*>(
        FindPublishedProperty(AComponent->ClassType(), AProperty)->GetValue(AComponent).AsObject());
    return box && p ? box->FindPinPoint(p) : nullptr;
  };
  unit()->BeginLink(pin(gen, "OutputPin"));
  ASSERT_TRUE(unit()->TestEndLink(pin(logger, "InputPin"), false));
  auto designing = [&] {
    TComponent* root = unit()->GetEditRoot();
    TComponent *g = root->FindComponent(genName), *l = root->FindComponent(loggerName);
    return g && l && g->ComponentState().Contains(csDesigning) && l->ComponentState().Contains(csDesigning);
  };
  ASSERT_TRUE(designing());
  const fs::path log = Home.Path / "unit.bin";
  for (TSpeedButton* start : {Form->RunButton, Form->DebugButton}) {
    SCOPED_TRACE(start->Name());
    fs::remove(log);
    Xdotool(Click(start));
    ASSERT_TRUE(PumpUntil([&] { return graph->GetMode() != dmDesign && Form->StopAction->Enabled(); }));
    EXPECT_EQ(unit()->GetMode(), graph->GetMode());
    EXPECT_FALSE(unit()->GetEditRoot()->FindComponent(genName)->ComponentState().Contains(csDesigning));
    ASSERT_TRUE(PumpUntil([&] { return SizeOf(log) > 4096; })) << "the unit's logger wrote " << SizeOf(log);
    Xdotool(Click(Form->StopButton));
    ASSERT_TRUE(PumpUntil([&] { return graph->GetMode() == dmDesign && Form->RunAction->Enabled(); }));
    EXPECT_EQ(unit()->GetMode(), dmDesign);
    EXPECT_TRUE(designing());
  }
  // A unit's logger that cannot open its file turns the start back as the
  // diagram's own would: the box says why and the design stays as it was.
  logger = unit()->GetEditRoot()->FindComponent(loggerName);
  FindPublishedProperty(logger->ClassType(), "FileName")->SetValue(logger, TValue::From<String>("missing/unit.bin"));
  TScriptedDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  Xdotool(Click(Form->RunButton));
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.Requests().empty(); })) << "the failed start showed nothing";
  EXPECT_NE(dialogs.Requests().front().Text.find("could not start running"), String::npos)
      << dialogs.Requests().front().Text;
  EXPECT_EQ(graph->GetMode(), dmDesign);
  EXPECT_TRUE(PanelsShown());
  EXPECT_TRUE(designing());
}

// While the diagram runs without debugging, the canvas menu of a form unit's
// Design page offers no Cut, Paste or Delete, as the diagram's own canvas
// does: the unit's graph kept the design mode, so its menu pasted into the
// running diagram and deleted from it.
TEST_F(RunDebugInput, AFormUnitsCanvasMenuOffersNoCutPasteOrDeleteWhileRunning) {
  TRZEGraph* graph = DiagramGraph(Form);
  // Something to paste: the low-pass box copied.
  Form->EditorDesigner()->SetSelection(TObjectList{Root()->FindComponent("LowPass1")});
  graph->RefreshSelection();
  ASSERT_NO_FATAL_FAILURE(CopyOnCanvas());
  Form->AddFormCommand(nullptr);
  auto unit = [&] { return dynamic_cast<TRZEGraph*>(graph->GetSubGraphs()->GetItem(0).Get()); };
  ASSERT_NE(unit()->CreateComponentAt(GetClassTypeInfo(FindClass("TWYSignalGen")), 40, 40, false), nullptr);
  const int32_t boxes = unit()->GetEditRoot()->ComponentCount();
  Xdotool(Click(Form->RunButton));
  ASSERT_TRUE(PumpUntil([&] { return graph->GetMode() == dmExecute && PanelsHidden(); }));
  // The unit's tab and its Design page, the generator selected there.
  TPageControl* pages = Form->ProjectViewForm()->PageControl;
  ASSERT_EQ(pages->PageCount(), 2);
  pages->SetActivePage(pages->Pages(1));
  Form->ProjectViewForm()->PageControlChange(nullptr);
  auto* view = dynamic_cast<TRZEFormDesignViewsForm*>(pages->Pages(1)->Controls(0));
  ASSERT_NE(view, nullptr);
  view->PageControl->SetActivePage(view->DesignTabSheet);
  TControl* canvas = view->GetDesignForm()->DrawForm;
  ASSERT_TRUE(PumpUntil([&] { return canvas->ClientToScreen(TPoint{0, 0}).Y > 0 && canvas->ClientWidth() > 100; }));
  Form->EditorDesigner()->SelectComponent(unit()->GetEditRoot()->FindComponent("SignalGen1"));
  unit()->RefreshSelection();
  Xdotool(MoveTo(canvas->ClientToScreen(TPoint{12, 12})) + " click 3");
  QMenu* menu = nullptr;
  std::map<QString, bool> enabled;
  ASSERT_TRUE(PumpUntil([&] {
    menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
    if (!menu) return false;
    enabled.clear();
    for (QAction* a : menu->actions()) enabled[a->text().remove(QChar('&')).section(QChar('\t'), 0, 0)] = a->isEnabled();
    return enabled.count("Paste") > 0;
  })) << "no context menu on the unit's canvas";
  EXPECT_FALSE(enabled["Paste"]) << "Paste offered into the running diagram";
  EXPECT_FALSE(enabled["Cut"]);
  EXPECT_FALSE(enabled["Delete Selected"]);
  EXPECT_TRUE(enabled["Copy"]);
  // The menu may be freed once it closes: it is watched through a guard.
  const QPointer<QMenu> shown(menu);
  Xdotool("xdotool key Escape");
  ASSERT_TRUE(PumpUntil([&] { return !shown || !shown->isVisible(); }));
  EXPECT_EQ(unit()->GetEditRoot()->ComponentCount(), boxes);
  ASSERT_NO_FATAL_FAILURE(ClickWhenEnabled(Form->StopButton));
  ASSERT_TRUE(PumpUntil([&] { return graph->GetMode() == dmDesign && PanelsShown(); }));
}

} // namespace rundebuginput
} // namespace Korvane
