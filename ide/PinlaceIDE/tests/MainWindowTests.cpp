// The main window on Qt's offscreen platform, every dialog scripted: start-up
// over fixture packages, the layout, the caption and the command line, the
// file commands and the close question; and the recent-files list against the
// settings file. Each test has settings of its own (XDG_CONFIG_HOME and HOME in
// a temporary folder).
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "Korvane.SafeFile.h"
#include "Korvane.TypeInfo.h"
#include "ImageHint.h"
#include "MainFormUnit.h"
#include "CommandTestSupport.h"
#include "ShellTestSupport.h"
#include "PLFixtureJournal.h"
#include "PLPackages.h"
#include "RZDesignTypes.h"
#include "RZBasicPins.h"
#include "RZEditorComponent.h"
#include "RZEditorDesigner.h"
#include "RZEditorGraph.h"
#include "RZEditorNavigationForm.h"
#include "RZEditorToolForm.h"
#include "System.Win.Registry.h"
#include "Korvane.Design.Components.h"
#include "Vcl.ComCtrls.h"
#include "adpMRU.h"
#include "JsonTestSupport.h"
#include "RZEFormDesignViewsFormUnit.h"
#include "RZEFormDesignerFormUnit.h"
#include "Vcl.Printers.h"
#include "ObjectInspectorFormUnit.h"
#include "Korvane.MainThread.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace Korvane {
namespace {


void WriteSetting(const String& AKey, const String& AName, const String& AValue) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(AKey, true));
  reg.WriteString(AName, AValue);
}

std::vector<String> ValueNames(const String& AKey) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(AKey)) return {};
  return reg.GetValueNames();
}

const std::string EmptyDiagram = ReadText(fs::path(KV_DEMOS) / "Empty.rzx");
// A diagram with an item whose class no package registered: the load skips it.
const std::string PartialDiagram = R"({
  "Units": [ { "Type": "Diagram", "Name": "__PinlaceRootUnit__", "*": [
    { "Type": "Component", "Name": "Ghost1", "X": 16, "Y": 16, "Instance": { "TNoSuchThing": {} }, "*": [] } ] } ],
  "Content": "Pinlace Diagram", "Product": "Pinlace Studio", "Version": "2"
}
)";

const String Product = "Pinlace Studio - Graphical Programming";

struct MainWindow : ::testing::Test {
  TSettingsHome Home;
  std::optional<TScriptedDialogs> Dialogs{std::in_place};
  TMainForm* Form = nullptr;

  void Open(TMainFormStartup AStartup = NoPackages()) {
    Form = TMainForm::Create(nullptr, AStartup);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 918, 645);
    Form->Show();
    Application->DrainMessages();
  }
  static TMainFormStartup NoPackages() {
    TMainFormStartup s;
    s.UseManifest = false;
    return s;
  }
  void TearDown() override {
    if (Form) Form->Free();
    Application->DrainMessages();
    if (Dialogs) {
      EXPECT_EQ(Dialogs->Pending(), 0u) << "answers left unasked";
    }
  }
  // The texts of the message boxes asked so far.
  std::vector<String> Messages() const {
    std::vector<String> out;
    for (const TDialogRequest& r : Dialogs->Requests())
      if (r.Kind == dkMessage) out.push_back(r.Text);
    return out;
  }
  size_t Asked() const { return Dialogs->Requests().size(); }
  void Answer(TModalResult AResult) { Dialogs->Answer(dkMessage, TDialogAnswer::Button(AResult)); }
  String Diagram(const std::string& AName, const std::string& AText = EmptyDiagram) {
    WriteText(Home.File(AName), AText);
    return Home.File(AName).string();
  }
};

// ---------------------------------------------------------------------------
// Start-up

TEST_F(MainWindow, StartUpLoadsTheShippedPackagesInOrderSkipsTheOthersAndReportsAFailureOnce) {
  PLJournalClear();
  TMainFormStartup s = NoPackages();
  s.LoadList = {"PLFixtureLinked.bpl", "PLNotShipped.bpl", "PLShippedMissing.bpl", "PLFixtureB.bpl"};
  s.Shipped = std::vector<String>{"PLFixtureB", "PLShippedMissing", "plfixturelinked"};
  Answer(mrOk);
  Open(s);
  EXPECT_EQ(Messages(), std::vector<String>{"Can't load " + TPLPackages::PackageFolder() + "/libPLShippedMissing.so"});
  const std::vector<std::string> journal = PLJournal();
  std::vector<std::string> registered;
  for (const std::string& line : journal)
    if (line.find(".Register") != std::string::npos || line == "Linked:Register") registered.push_back(line);
  ASSERT_GE(registered.size(), 2u);
  EXPECT_EQ(registered.front(), "Linked:Register");
  EXPECT_EQ(registered[1], "B:PersistentCollectionEditor.Register");
  EXPECT_EQ(Form->Packages()->GetCount(), 2);
  EXPECT_TRUE(Form->Visible());
  EXPECT_EQ(Form->Caption(), Product);
}

TEST_F(MainWindow, TheShippedLoadListRegistersTheLibrariesSoTheSignalChainShowsItsThreeBoxes) {
  // The IDE's own start-up: its load list over the packages this build ships.
  TMainFormStartup s;
  s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
  s.Arguments = {String(KV_DEMOS) + "/SignalChain.rzx"};
  Open(s);
  EXPECT_EQ(Messages(), std::vector<String>{}) << "the start-up says nothing";
  // The stand-ins and the motion package put every library's components in the toolbox's registry.
  std::vector<String> roots;
  for (const Ref<IClassCategory>& c : GetRegisteredComponentCategories()) roots.push_back(c->GetName());
  std::string all;
  for (const String& r : roots) all += r + ";";
  for (const char* root : {"WavoryGenerators", "WavoryFilters", "WavoryLoggers", "Pulsary", "Boolvane", "Kinemo"})
    EXPECT_NE(std::find(roots.begin(), roots.end(), String(root)), roots.end()) << root << " not in " << all;
  TComponent* root = Form->EditorDesigner()->GetRootComponent();
  ASSERT_NE(root, nullptr);
  const std::pair<const char*, const char*> boxes[] = {
      {"SignalGen1", "TWYSignalGen"}, {"LowPass1", "TWYLowPass"}, {"Logger1", "TWYLogger"}};
  for (const auto& [name, type] : boxes) {
    TComponent* c = root->FindComponent(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->ClassName(), type);
  }
  // Their wires are joined, at run time and on the canvas.
  auto pin = [&](const char* AName, const char* APin) -> TRZBasicPin* {
    TComponent* c = root->FindComponent(AName);
    const TPublishedProperty* p = FindPublishedProperty(c->ClassType(), APin);
    return p ? dynamic_cast<TRZBasicPin*>(p->GetValue(c).AsObject()) : nullptr;
  };
  for (const char* from : {"SignalGen1", "LowPass1"}) {
    TRZBasicPin* out = pin(from, "OutputPin");
    ASSERT_NE(out, nullptr) << from;
    EXPECT_EQ(out->GetConnectedCount(), 1) << from;
  }
  auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
  ASSERT_NE(graph, nullptr);
  EXPECT_GE(graph->FLinksList->GetCount(), 2) << "the chain's two wires on the canvas";
  EXPECT_EQ(Form->Caption(), Product + " (SignalChain)");
  EXPECT_FALSE(Form->Graph()->IsModified());
  const std::vector<TClass> toolbox = GetRegisteredComponents();
  std::vector<String> kinemo;
  for (TClass c : toolbox)
    if (String n = c->ClassName(); n == "TNRTimeLine" || n == "TNRMass" || n == "TNRDrag") kinemo.push_back(n);
  EXPECT_EQ(kinemo, (std::vector<String>{"TNRTimeLine", "TNRMass", "TNRDrag"}));
  // One of each other stand-in's run-time packages; the text library's only
  // component is made by code: registered by name, never offered.
  EXPECT_NE(GetClass("TPXGenericTextFilter"), nullptr);
  EXPECT_EQ(std::find_if(toolbox.begin(), toolbox.end(), [](TClass c) { return c->ClassName() == "TPXGenericTextFilter"; }),
            toolbox.end());
  for (const char* one : {"TQBAnd", "TPXClockGen", "TWYExternalRealInput"})
    EXPECT_NE(std::find_if(toolbox.begin(), toolbox.end(), [&](TClass c) { return c->ClassName() == one; }),
              toolbox.end())
        << one;
  // The logic library's and the trigger stream's wires have their colours.
  const std::tuple<const char*, TColor, float> wires[] = {
      {"{61A4FC36-3F84-42D5-BB10-74D883214F90}", TColor(0x00008000), 1.0f},  // "Logic Binary"
      {"{449D861E-3D0C-4816-B8DA-3C05865F88B4}", TColor(0x000080FF), 1.0f}}; // "WY Trigger Data"
  for (const auto& [id, color, thickness] : wires) {
    TColor c = clNone;
    float t = 0;
    EXPECT_TRUE(RZGetStreamThicknessColorFromID(StringToGUID(id), c, t)) << id;
    EXPECT_EQ(c, color) << id;
    EXPECT_EQ(t, thickness) << id;
  }
  // Closing the window releases the packages: what they registered goes with them.
  FreeAndNil(Form);
  Application->DrainMessages();
  for (const char* gone : {"TWYSignalGen", "TWYLowPass", "TNRMass", "TQBAnd", "TPXClockGen", "TPXGenericTextFilter"}) {
    EXPECT_EQ(GetClass(gone), nullptr) << gone;
    for (TClass c : GetRegisteredComponents()) EXPECT_NE(c->ClassName(), gone);
  }
  for (const Ref<IClassCategory>& c : GetRegisteredComponentCategories())
    for (const char* root : {"WavoryGenerators", "Pulsary", "Boolvane", "Kinemo"}) EXPECT_NE(c->GetName(), root);
}

TEST_F(MainWindow, TheInspectorShowsTheSelectedBoxAndATypedValueIsOneModifiedStep) {
  TMainFormStartup s;
  s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
  s.Arguments = {String(KV_DEMOS) + "/SignalChain.rzx"};
  Open(s);
  TObjectInspectorForm* inspector = Form->ObjectInspectorForm();
  ASSERT_NE(inspector, nullptr);
  EXPECT_EQ(inspector->Parent(), Form->ObjectInspectorPanel);
  EXPECT_EQ(inspector->Align(), alClient);
  EXPECT_TRUE(inspector->Visible());
  // All three views and the public members: not restricted to published ones.
  EXPECT_EQ(inspector->TabControl->Tabs()->Count(), 3);
  EXPECT_TRUE(inspector->PublicSpeedButton->Visible());
  TComponent* lowPass = Form->EditorDesigner()->GetRootComponent()->FindComponent("LowPass1");
  ASSERT_NE(lowPass, nullptr);
  Form->EditorDesigner()->SetSelection(TObjectList{lowPass});
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  TInspectorNodesHost* grid = inspector->NodesHost();
  Ref<IInspectorNode> frequency, threading;
  std::vector<String> names;
  for (const Ref<IInspectorNode>& row : grid->VisibleRows()) {
    names.push_back(row->GetName());
    if (row->GetName() == "Frequency") frequency = row;
    if (row->GetName() == "Threading") threading = row;
  }
  for (const char* shown : {"Enabled", "Frequency", "FilterType", "Threading"})
    EXPECT_NE(std::find(names.begin(), names.end(), shown), names.end()) << shown;
  EXPECT_EQ(std::find(names.begin(), names.end(), "Tag"), names.end());
  ASSERT_TRUE(frequency && threading);
  EXPECT_TRUE(threading->GetIsExpandable());
  EXPECT_EQ(inspector->SelectedComponentTypePanel->Caption(), InspectorClassDisplayName(lowPass->ClassType()));
  // Typing 500 and Enter: the value, one "Modified" step, Save enabled.
  const int32_t steps = Form->Graph()->GetUndoList()->GetCount();
  grid->MoveToNode(frequency);
  auto* line = static_cast<QLineEdit*>(grid->InplaceEdit()->Inner());
  ASSERT_NE(line, nullptr);
  line->setFocus();
  line->selectAll();
  auto key = [&](int AKey, const QString& AText) {
    QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
    QApplication::sendEvent(line, &press);
    QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier, AText);
    QApplication::sendEvent(line, &release);
  };
  for (char c : std::string("500")) key(c, QString(QChar(c)));
  key(Qt::Key_Return, "\r");
  Application->DrainMessages();
  EXPECT_DOUBLE_EQ(FindPublishedProperty(lowPass->ClassType(), "Frequency")->GetValue(lowPass).AsExtended(), 500.0);
  ASSERT_EQ(Form->Graph()->GetUndoList()->GetCount(), steps + 1);
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetItem(steps)->GetCaption(), "Modified");
  EXPECT_TRUE(Form->SaveAction->Enabled());
}

TEST_F(MainWindow, TheReadmeNamesExactlyTheLoadListPackagesTheManifestLacks) {
  Dialogs.reset();
  const std::optional<std::vector<String>> shipped = PLShippedPackages();
  ASSERT_TRUE(shipped) << PLManifestFileName();
  const std::string readme = ReadText(fs::path(KV_SOURCE_DIR) / "README.md");
  const size_t at = readme.find("Of the IDE's load list this build does not ship");
  ASSERT_NE(at, std::string::npos);
  std::string sentence = readme.substr(at, readme.find(", so no component", at) - at);
  for (char& c : sentence)
    if (c == '\n') c = ' ';
  for (const char* name : PLLoadPackages) {
    const std::string stem = std::string(name).substr(0, std::string(name).size() - 4);
    const bool listed = sentence.find(" " + stem + ",") != std::string::npos ||
                        sentence.find(" " + stem + " ") != std::string::npos ||
                        sentence.find(" " + stem + "\n") != std::string::npos ||
                        (sentence.size() >= stem.size() &&
                         sentence.compare(sentence.size() - stem.size(), stem.size(), stem) == 0);
    EXPECT_EQ(listed, !PLIsShipped(*shipped, name)) << stem;
  }
}

TEST_F(MainWindow, TheLayoutHasItsPanelsToolsAndTheMainTab) {
  const bool releaseContext = std::exchange(GReleaseContxtOnShutdown, false);
  Open();
  EXPECT_TRUE(GReleaseContxtOnShutdown) << "the window asks for the type context's release at shutdown";
  GReleaseContxtOnShutdown = releaseContext;
  EXPECT_EQ(Form->ToolbarPanel->Height(), 25);
  EXPECT_EQ(Form->ObjectInspectorPanel->Width(), 241);
  EXPECT_EQ(Form->PinlacePreviewPanel->Height(), 225);
  EXPECT_EQ(Form->TollboxPanel->Width(), 262);
  EXPECT_FALSE(Form->DockPanel->Visible());
  EXPECT_EQ(Form->NavigationForm()->Parent(), Form->PinlacePreviewPanel);
  EXPECT_EQ(Form->ZoomComboBox->Text(), "100%");
  EXPECT_FALSE(Form->ZoomOffButton->Enabled());
  EXPECT_FALSE(Form->ProjectMenu->Visible());
  EXPECT_TRUE(Form->PrintItem->Enabled());
  EXPECT_TRUE(Form->PrintSetupItem->Enabled());
  std::vector<String> hints;
  int32_t left = -1;
  for (TControl* c : Form->ToolbarControls()) {
    EXPECT_GT(c->Left(), left) << c->Hint();
    left = c->Left();
    if (dynamic_cast<TSpeedButton*>(c)) {
      EXPECT_EQ(c->Width(), c == Form->ReopenButton || c == Form->UndoListButton || c == Form->RedoListButton ? 8 : 23);
      hints.push_back(c->Hint());
    }
  }
  EXPECT_EQ(hints, (std::vector<String>{"New Project", "Open File", "", "Save", "Show/Hide Rulers", "Show/Hide Grid",
                                        "Undo", "Show Undo List", "Redo", "Show Redo List", "Zoom In", "Zoom Out",
                                        "Zoom Off", "Auto Arrange", "Delete selection", "Run in debug mode", "Run",
                                        "Stop execution"}));
  EXPECT_TRUE(Form->RulersButton->Down());
  EXPECT_TRUE(Form->GridButton->Down());
  // The View menu names the rulers action under a caption of its own.
  ASSERT_EQ(Form->ViewMenu->Count(), 2);
  EXPECT_EQ(Form->ViewMenu->Items(1)->Action(), Form->RulersAction);
  EXPECT_EQ(Form->ViewMenu->Items(1)->Caption(), "&Rulers");
  EXPECT_EQ(Form->ViewMenu->Items(0)->Caption(), Form->GridAction->Caption());
  TPageControl* pages = Form->ProjectViewForm()->PageControl;
  ASSERT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(pages->Pages(0)->Caption(), "Main");
  EXPECT_EQ(pages->Pages(0)->Controls(0), Form->DesignerHostForm());
  EXPECT_EQ(Form->DesignForm()->Parent(), Form->DesignerHostForm());
  EXPECT_EQ(Form->DesignForm()->Graph().Get(), static_cast<IRZEGraph*>(Form->Graph().Get()));
  EXPECT_EQ(Form->NavigationForm()->GetGraph().Get(), static_cast<IRZEGraph*>(Form->Graph().Get()));
}

TEST_F(MainWindow, TheCaptionTakesTheVersionAndTheFileWithoutFolderAndExtension) {
  WriteSetting("Software\\Korvane\\PinlaceStudio", "Version", "2.0");
  TMainFormStartup s = NoPackages();
  s.Arguments = {Diagram("Filter.rzx")};
  Open(s);
  EXPECT_EQ(Form->Caption(), Product + " 2.0 (Filter)");
  Form->NewCommand(nullptr);
  EXPECT_EQ(Form->Caption(), Product + " 2.0");
  EXPECT_EQ(Asked(), 0u);
}

// Settings of another kind than the window reads (a hand-edited file, another
// program's values): each is left out and the window starts with its default,
// the values beside it still read.
TEST_F(MainWindow, SettingsOfAnotherKindAreLeftOutAndTheWindowStarts) {
  struct TCase {
    const char* Name;
    std::string Lines;
  };
  const TCase cases[] = {
      {"version as a number", "[Software\\Korvane\\PinlaceStudio]\n\"Version\"=dword:00000003\n"},
      {"recent file as a number", "[Software\\Korvane\\PinlaceStudio\\MRU]\n\"MRU1\"=dword:00000001\n"},
      {"inspector font as a text", "[Software\\Korvane\\PinlaceStudio\\Inspector]\n\"LargeFont\"=\"1\"\n"},
      {"hint values as texts", "[Software\\Korvane\\PinlaceStudio\\Hint]\n\"AutoHide\"=\"0\"\n"
                               "\"LargeFont\"=\"1\"\n\"AutoHideInterval\"=\"9000\"\n"},
  };
  const fs::path file = Home.Path / "config" / "Korvane" / "PinlaceStudio.conf";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::create_directories(file.parent_path());
    WriteText(file, c.Lines + "[Software\\Korvane\\PinlaceStudio\\MRU]\n\"MRU2\"=\"/d/kept.rzx\"\n");
    ASSERT_NO_THROW(Open());
    EXPECT_EQ(Form->Caption(), Product);
    ASSERT_EQ(Form->MRU()->Items()->Count(), 1);
    EXPECT_EQ(Form->MRU()->Items()->Strings(0), "/d/kept.rzx");
    EXPECT_FALSE(Form->ObjectInspectorForm()->LargeFont());
    // The hint window's defaults, as a fresh one has them.
    TImageHint* fresh = TImageHint::Create(nullptr);
    EXPECT_EQ(Form->HintWindow()->HideTimerEnabled(), fresh->HideTimerEnabled());
    EXPECT_EQ(Form->HintWindow()->LargeFont(), fresh->LargeFont());
    EXPECT_EQ(Form->HintWindow()->Interval(), fresh->Interval());
    fresh->Free();
    Form->Free();
    Form = nullptr;
  }
}

// A settings store that cannot be written (a folder in the file's place, a
// full disk) costs the settings only: the window starts, opens a file and
// closes, and the stored recent files stay as they were.
TEST_F(MainWindow, ASettingsStoreThatCannotBeWrittenCostsOnlyTheSettings) {
  const fs::path file = Home.Path / "config" / "Korvane" / "PinlaceStudio.conf";
  fs::create_directories(file);
  ASSERT_NO_THROW(Open());
  Form->LoadFile(Diagram("First.rzx"));
  EXPECT_EQ(Form->DiagramFileName(), Home.File("First.rzx").string());
  ASSERT_NO_THROW(Form->Free());
  Form = nullptr;
  EXPECT_TRUE(fs::is_directory(file));
  fs::remove_all(file);
  // A store whose writes fail once the window runs.
  WriteSetting("Software\\Korvane\\PinlaceStudio\\MRU", "MRU1", "/d/kept.rzx");
  Open();
  Form->LoadFile(Diagram("Second.rzx"));
  const std::string before = Home.Settings();
  detail::SetAtomicWriteFault([] { throw EWriteError("disk full"); });
  EXPECT_NO_THROW(Form->Free());
  Form = nullptr;
  detail::SetAtomicWriteFault(nullptr);
  EXPECT_EQ(Home.Settings(), before);
}

TEST_F(MainWindow, OfTheArgumentsOnlyTheFirstOpensAndAMissingOneSaysSo) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Arguments;
    String Caption;
    std::vector<String> Messages;
  };
  const TCase cases[] = {
      {"missing", {"x.rzx"}, Product, {"File \"x.rzx\" does not exist!"}},
      {"two", {"First.rzx", "Second.rzx"}, Product + " (First)", {}},
      {"none", {}, Product, {}},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TMainFormStartup s = NoPackages();
    for (const std::string& a : k.Arguments) s.Arguments.push_back(a == "x.rzx" ? a : Diagram(a));
    Dialogs.emplace();
    for (size_t i = 0; i < k.Messages.size(); ++i) Answer(mrOk);
    Open(s);
    EXPECT_EQ(Form->Caption(), k.Caption);
    EXPECT_EQ(Messages(), k.Messages);
    EXPECT_FALSE(Form->Graph()->IsModified());
    FreeAndNil(Form);
  }
}

// A folder given as the file (on the command line, from the recent files)
// is said to be a folder, not a missing file; nothing changes.
TEST_F(MainWindow, AFolderGivenAsTheDiagramIsSaidToBeAFolder) {
  fs::create_directories(Home.File("Folder.rzx"));
  const String folder = Home.File("Folder.rzx").string();
  TMainFormStartup s = NoPackages();
  s.Arguments = {folder};
  Answer(mrOk);
  Open(s);
  EXPECT_EQ(Messages(), (std::vector<String>{"\"" + folder + "\" is a folder, not a diagram file!"}));
  EXPECT_EQ(Form->Caption(), Product);
  EXPECT_EQ(Form->MRU()->Items()->Count(), 0);
  EXPECT_FALSE(Form->Graph()->IsModified());
}

// A file named relative to the folder the IDE started in is opened and
// remembered under its full name: the recent files still reach it from
// another folder.
TEST_F(MainWindow, ARelativeArgumentIsOpenedAndRememberedUnderItsFullName) {
  const String full = Diagram("Relative.rzx");
  fs::create_directories(Home.File("sub"));
  {
    const TWorkingFolder in(Home.Path);
    TMainFormStartup s = NoPackages();
    s.Arguments = {"sub/../Relative.rzx"};
    Open(s);
  }
  EXPECT_EQ(Messages(), std::vector<String>{});
  EXPECT_EQ(Form->Caption(), Product + " (Relative)");
  EXPECT_EQ(Form->DiagramFileName(), full);
  ASSERT_GT(Form->MRU()->Items()->Count(), 0);
  EXPECT_EQ(Form->MRU()->Items()->Strings(0), full);
  Form->Graph()->SetModified();
  EXPECT_TRUE(Form->TrySave());
  EXPECT_EQ(Asked(), 0u);
}

// ---------------------------------------------------------------------------
// File commands

TEST_F(MainWindow, FileCommandsAskWhatTheyMustAndNothingElse) {
  Open();
  const String current = Diagram("Current.rzx");
  Form->LoadFile(current);
  ASSERT_EQ(Form->DiagramFileName(), current);

  // New on an unchanged diagram asks nothing.
  Form->NewCommand(nullptr);
  EXPECT_EQ(Asked(), 0u);
  EXPECT_EQ(Form->DiagramFileName(), "");
  EXPECT_EQ(Form->Caption(), Product);

  // Save on an unchanged diagram writes nothing and succeeds.
  EXPECT_TRUE(Form->TrySave());
  EXPECT_EQ(Asked(), 0u);

  // The stop check answered No: nothing else happens.
  Form->Graph()->StartExecution(false);
  ASSERT_NE(Form->Graph()->GetMode(), dmDesign);
  Answer(mrNo);
  Form->OpenCommand(nullptr);
  ASSERT_EQ(Asked(), 1u);
  EXPECT_EQ(Dialogs->Requests()[0].Text, "Do you want to stop the execution?");
  EXPECT_EQ(Dialogs->Requests()[0].Caption, "Stop execution?");
  EXPECT_EQ(Dialogs->Requests()[0].Buttons, mbYesNo);
  EXPECT_NE(Form->Graph()->GetMode(), dmDesign);
  // Yes stops the run and the command goes on (the open dialog, cancelled).
  Answer(mrYes);
  Dialogs->Answer(dkOpen, TDialogAnswer::Cancel());
  Form->OpenCommand(nullptr);
  EXPECT_EQ(Form->Graph()->GetMode(), dmDesign);
  EXPECT_EQ(Dialogs->Requests().back().DefaultExt, "rzx");
  EXPECT_EQ(Dialogs->Requests().back().Filter, "Diagram files|*.rzx|All files|*.*");

  // A new modified diagram: Save asks for a name; an existing file asks to override.
  Form->Graph()->SetModified();
  const String taken = Diagram("Taken.rzx", "keep");
  Dialogs->Answer(dkSave, TDialogAnswer::File(taken));
  Answer(mrNo);
  EXPECT_FALSE(Form->TrySave());
  EXPECT_EQ(Messages().back(), "Do you want to override " + taken + " ?");
  EXPECT_EQ(Dialogs->Requests().back().Caption, "Override file?");
  EXPECT_EQ(ReadText(taken), "keep");
  Dialogs->Answer(dkSave, TDialogAnswer::File(taken));
  Answer(mrYes);
  EXPECT_TRUE(Form->TrySave());
  EXPECT_EQ(Form->DiagramFileName(), taken);
  EXPECT_NE(ReadText(taken), "keep");
  EXPECT_FALSE(Form->SaveAction->Enabled());

  // Save with a known name overwrites without asking.
  const size_t before = Asked();
  Form->Graph()->SetModified();
  Form->UpdateSaveEnabled();
  EXPECT_TRUE(Form->SaveAction->Enabled());
  EXPECT_TRUE(Form->TrySave());
  EXPECT_EQ(Asked(), before);

  // Save As asks to override even the current file.
  Dialogs->Answer(dkSave, TDialogAnswer::File(taken));
  Answer(mrNo);
  Form->SaveAsCommand(nullptr);
  EXPECT_EQ(Dialogs->Requests()[Asked() - 2].FileName, taken);
  EXPECT_EQ(Messages().back(), "Do you want to override " + taken + " ?");

  // The save question: Cancel ends New, No goes on without saving.
  Form->Graph()->SetModified();
  Answer(mrCancel);
  Form->NewCommand(nullptr);
  EXPECT_EQ(Form->DiagramFileName(), taken);
  EXPECT_EQ(Messages().back(), "Do you want to save the current file ?");
  EXPECT_EQ(Dialogs->Requests().back().Caption, "Save the current file?");
  EXPECT_EQ(Dialogs->Requests().back().Buttons, mbYesNoCancel);
  Answer(mrNo);
  Form->NewCommand(nullptr);
  EXPECT_EQ(Form->DiagramFileName(), "");
}

// New after the save question (its edit saved or dropped) is an unchanged
// diagram: Save is off and closing asks nothing more.
TEST_F(MainWindow, NewLeavesAnUnchangedDiagramSoClosingAsksNothing) {
  Open();
  const String file = Diagram("Edited.rzx");
  for (const TModalResult answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer == mrNo ? "not saved" : "saved");
    Form->LoadFile(file);
    Form->Graph()->SetModified();
    const size_t asked = Asked();
    Answer(answer);
    Form->NewCommand(nullptr);
    ASSERT_EQ(Asked(), asked + 1);
    EXPECT_EQ(Form->DiagramFileName(), "");
    EXPECT_FALSE(Form->Graph()->IsModified());
    Form->UpdateSaveEnabled();
    EXPECT_FALSE(Form->SaveAction->Enabled());
    EXPECT_TRUE(Form->CloseQuery());
    EXPECT_EQ(Asked(), asked + 1) << Dialogs->Requests().back().Text;
  }
}

TEST_F(MainWindow, PrintOffersThePageCountAndPrintsTheRootUnitThroughTheDialog) {
  Open();
  const String pdf = Home.File("print.pdf").string();
  Printer()->SetOutputFileName(pdf);
  // Cancelled: nothing printed.
  Dialogs->Answer(dkPrint, TDialogAnswer::Cancel());
  Form->PrintCommand(nullptr);
  ASSERT_EQ(Asked(), 1u);
  EXPECT_EQ(Dialogs->Requests()[0].MaxPage, Form->Graph()->GetPrinterPagesCount());
  EXPECT_EQ(Dialogs->Requests()[0].MaxPage, 1);
  EXPECT_TRUE(Dialogs->Requests()[0].PrintOptions.Contains(poPageNums));
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // A range of the one page: a one-page job titled with the root unit's module name.
  Dialogs->Answer(dkPrint, TDialogAnswer::PageRange(1, 1));
  Form->PrintCommand(nullptr);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(KVPdfInfo(pdf, "Pages"), "1");
  EXPECT_EQ(KVPdfInfo(pdf, "Title"), "RootUnit");

  // What Print Setup chooses (another file, Letter paper across) is what the
  // next Print starts from and prints on.
  const TPrinterSettings before = Printer()->Settings();
  TPrinterSettings letter = before;
  letter.OutputFileName = Home.File("letter.pdf").string();
  letter.PaperName = "Letter";
  letter.PaperWidth = 612;
  letter.PaperHeight = 792;
  letter.Orientation = poLandscape;
  Dialogs->Answer(dkPrinterSetup, TDialogAnswer::Cancel());
  Form->PrintSetupCommand(nullptr);
  EXPECT_EQ(Dialogs->Requests().back().Kind, dkPrinterSetup);
  EXPECT_TRUE(Dialogs->Requests().back().Printer == before) << "the set-up starts from the printer's settings";
  EXPECT_TRUE(Printer()->Settings() == before) << "a cancelled set-up changes nothing";
  Dialogs->Answer(dkPrinterSetup, TDialogAnswer::PrinterChoice(letter));
  Form->PrintSetupCommand(nullptr);
  EXPECT_TRUE(Printer()->Settings() == letter);
  Dialogs->Answer(dkPrint, TDialogAnswer::Button(mrOk));
  Form->PrintCommand(nullptr);
  EXPECT_TRUE(Dialogs->Requests().back().Printer == letter) << "Print starts from what the set-up chose";
  EXPECT_EQ(KVPdfInfo(letter.OutputFileName, "Page size").substr(0, 9), "792 x 612");
  EXPECT_EQ(KVPdfInfo(pdf, "Pages"), "1") << "the earlier file is left alone";
  Printer()->SetSettings(before);
  Printer()->SetOutputFileName("");
}

TEST_F(MainWindow, AFormUnitOpensAsATabOfTwoPagesSavesTheSameBytesAndAddFormAddsAFormSubGraph) {
  Open();
  TPageControl* pages = Form->ProjectViewForm()->PageControl;
  const String demo = String(KV_DEMOS) + "/FormUnit.rzx";
  Form->LoadFile(demo);
  EXPECT_EQ(Messages(), std::vector<String>{});
  ASSERT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->Pages(1)->Caption(), "Form");
  EXPECT_EQ(pages->Pages(1)->ImageIndex(), 1);
  auto* view = dynamic_cast<TRZEFormDesignViewsForm*>(pages->Pages(1)->Controls(0));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->PageControl->PageCount(), 2);
  EXPECT_EQ(view->FormTabSheet->Caption(), "Form");
  EXPECT_EQ(view->FormTabSheet->ImageIndex(), 1);
  EXPECT_EQ(view->DesignTabSheet->Caption(), "Design");
  EXPECT_EQ(view->DesignTabSheet->ImageIndex(), 0);
  EXPECT_EQ(view->PageControl->ActivePage(), view->FormTabSheet);
  ASSERT_EQ(Form->Graph()->GetSubGraphs()->GetCount(), 1);
  EXPECT_EQ(Form->Graph()->GetSubGraphs()->GetItem(0).Get(), view->Graph().Get());
  EXPECT_EQ(view->Graph()->GetModuleName(), "Form1");
  EXPECT_EQ(view->GetDesignForm()->Graph().Get(), view->Graph().Get());
  // Its tab is the current unit: the form is the designer's root; switching
  // to the "Design" page activates nothing.
  pages->SetActivePage(pages->Pages(1));
  Form->ProjectViewForm()->PageControlChange(nullptr);
  EXPECT_EQ(Form->EditorDesigner()->GetRootComponent(), static_cast<TComponent*>(view->DesignerForm()));
  Form->EditorDesigner()->SetRootComponent(Form->RootComponent());
  view->PageControl->SetActivePage(view->DesignTabSheet);
  Application->DrainMessages();
  EXPECT_EQ(Form->EditorDesigner()->GetRootComponent(), Form->RootComponent());
  // Saved again: the same bytes but for the product the IDE names.
  const String again = Home.File("again.rzx").string();
  Form->Graph()->SetModified();
  ASSERT_TRUE(Form->SaveDiaram(again, false)) << (Messages().empty() ? String() : Messages().back());
  std::string expected = ReadText(demo);
  const std::string product = "\"Product\": \"Pinlace Studio\"";
  ASSERT_NE(expected.find(product), std::string::npos);
  expected.replace(expected.find(product), product.size(), "\"Product\": \"" + Product + "\"");
  EXPECT_EQ(ReadText(again), expected);
  // One more unit: a second "Form" sub-graph and its tab.
  Ref<IRZEGraph> added = Form->AddForm();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(pages->PageCount(), 3);
  EXPECT_EQ(pages->ActivePage(), pages->Pages(2));
  EXPECT_FALSE(Form->ProjectMenu->Visible());
  const String two = Home.File("two.rzx").string();
  Form->Graph()->SetModified();
  ASSERT_TRUE(Form->SaveDiaram(two, false));
  EXPECT_EQ(Jq(ReadText(two), "[.Units[0][\"Sub Graphs\"][].Type]"), "[\"Form\",\"Form\"]");
  // A new diagram removes the units and their tabs.
  Form->Graph()->ClearModified();
  Form->NewCommand(nullptr);
  EXPECT_EQ(pages->PageCount(), 1);
}

// A form unit's form has a box of its own on the unit's "Design" page, made
// when the unit is added and saved with its place. Read back, that item was
// skipped (the form's class keeps no "Instance" of its own): the box was gone
// and every later save dropped it.
TEST_F(MainWindow, AFormUnitsOwnBoxComesBackFromTheFileInItsPlaceAndStaysInLaterSaves) {
  Open();
  TPageControl* pages = Form->ProjectViewForm()->PageControl;
  auto formBox = [&]() -> TRZEComponent* {
    auto* view = dynamic_cast<TRZEFormDesignViewsForm*>(pages->Pages(pages->PageCount() - 1)->Controls(0));
    auto* graph = view ? dynamic_cast<TRZEGraph*>(view->Graph().Get()) : nullptr;
    return graph ? graph->GetProxiesList()->GetComponentProxy(view->DesignerForm(), false) : nullptr;
  };
  ASSERT_NE(Form->AddForm(), nullptr);
  ASSERT_EQ(pages->PageCount(), 2);
  TRZEComponent* box = formBox();
  ASSERT_NE(box, nullptr) << "a new unit's form has no box";
  box->SetPosition(TPoint{208, 144});
  const TPoint at = box->GetPosition();
  // Its one item: the form's name and its place in the document.
  const std::string query = "[.Units[0][\"Sub Graphs\"][0][\"*\"][] | select(.Type == \"Component\") | [.Name, .X, .Y]]";
  String file = Home.File("unit-box.rzx").string();
  Form->Graph()->SetModified();
  ASSERT_TRUE(Form->SaveDiaram(file, false));
  const std::string stored = Jq(ReadText(file), query);
  ASSERT_EQ(Jq(stored, "[.[] | .[0]]"), "[\"Form1\"]") << stored;
  for (const char* next : {"again.rzx", "third.rzx"}) {
    SCOPED_TRACE(next);
    Form->Graph()->ClearModified();
    Form->LoadFile(file);
    EXPECT_EQ(Messages(), std::vector<String>{});
    ASSERT_EQ(pages->PageCount(), 2);
    box = formBox();
    ASSERT_NE(box, nullptr) << "the form's box is gone";
    EXPECT_EQ(box->GetPosition(), at);
    file = Home.File(next).string();
    Form->Graph()->SetModified();
    ASSERT_TRUE(Form->SaveDiaram(file, false));
    EXPECT_EQ(Jq(ReadText(file), query), stored) << "a later save dropped the box";
  }
}

// A form unit stored under another name than the one its reading makes
// (Form1, Form2, ... in file order: the user renamed the form, or the file's
// first unit is gone) comes back under its own name, its own box in its
// place, and later saves keep both; so it does through Run and Stop, which
// read the diagram anew. The form kept the made name, so its box's item
// matched nothing: the box was gone, and the next save wrote neither.
TEST_F(MainWindow, AFormUnitStoredUnderAnotherNameComesBackUnderItWithItsBoxInPlace) {
  Open();
  TPageControl* pages = Form->ProjectViewForm()->PageControl;
  auto unit = [&]() -> TRZEFormDesignViewsForm* {
    return dynamic_cast<TRZEFormDesignViewsForm*>(pages->Pages(pages->PageCount() - 1)->Controls(0));
  };
  auto formBox = [&]() -> TRZEComponent* {
    TRZEFormDesignViewsForm* view = unit();
    auto* graph = view ? dynamic_cast<TRZEGraph*>(view->Graph().Get()) : nullptr;
    return graph ? graph->GetProxiesList()->GetComponentProxy(view->DesignerForm(), false) : nullptr;
  };
  const std::string query = "[.Units[0][\"Sub Graphs\"][0] | .Name, (.[\"*\"][] | select(.Type == \"Component\") | [.Name, .X, .Y])]";
  for (const char* name : {"Settings", "Form2"}) {
    SCOPED_TRACE(name);
    Form->NewCommand(nullptr);
    ASSERT_NE(Form->AddForm(), nullptr);
    ASSERT_EQ(pages->PageCount(), 2);
    // Renamed as the inspector does; its box moved off the default place.
    unit()->DesignerForm()->SetName(name);
    TRZEComponent* box = formBox();
    ASSERT_NE(box, nullptr);
    box->SetPosition(TPoint{208, 144});
    // Run and Stop read the diagram anew, the unit too.
    Form->RunCommand(nullptr);
    Form->StopCommand(nullptr);
    ASSERT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(unit()->DesignerForm()->Name(), name);
    box = formBox();
    ASSERT_NE(box, nullptr) << "Run and Stop lost the form's box";
    EXPECT_EQ(box->GetPosition(), (TPoint{208, 144}));
    String file = Home.File(std::string(name) + ".rzx").string();
    Form->Graph()->SetModified();
    ASSERT_TRUE(Form->SaveDiaram(file, false));
    const std::string stored = Jq(ReadText(file), query);
    ASSERT_EQ(Jq(stored, "[.[0], .[1][0]]"), "[\"" + std::string(name) + "\",\"" + name + "\"]") << stored;
    for (const char* next : {"again", "third"}) {
      SCOPED_TRACE(next);
      Form->Graph()->ClearModified();
      Form->LoadFile(file);
      EXPECT_EQ(Messages(), std::vector<String>{});
      ASSERT_EQ(pages->PageCount(), 2);
      EXPECT_EQ(unit()->DesignerForm()->Name(), name);
      box = formBox();
      ASSERT_NE(box, nullptr) << "the form's box is gone";
      EXPECT_EQ(box->GetPosition(), (TPoint{208, 144}));
      file = Home.File(std::string(name) + "-" + next + ".rzx").string();
      Form->Graph()->SetModified();
      ASSERT_TRUE(Form->SaveDiaram(file, false));
      EXPECT_EQ(Jq(ReadText(file), query), stored) << "a later save lost the name or the box";
    }
  }
  // A stored name the form cannot take is reported; the unit keeps its own.
  std::string text = ReadText(Home.File("Form2.rzx"));
  for (size_t at; (at = text.find("\"Form2\"")) != std::string::npos;) text.replace(at, 7, "\"no name!\"");
  const String bad = Diagram("bad-name.rzx", text);
  Form->Graph()->ClearModified();
  Answer(mrOk);
  Form->LoadFile(bad);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("'no name!' keeps the name 'Form1'"), String::npos) << Messages()[0];
  ASSERT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(unit()->DesignerForm()->Name(), "Form1");
  Form->Graph()->ClearModified();
}

// Project > Add Form names the new unit past the names the units have: a
// unit stored (or renamed) as Form2, then one added, gave two units named
// Form2, so stored; the file is read back with each unit under its own name.
TEST_F(MainWindow, AddFormNamesTheNewUnitPastTheNamesTheUnitsHave) {
  Open();
  TPageControl* pages = Form->ProjectViewForm()->PageControl;
  auto names = [&] {
    std::vector<String> out;
    for (int32_t i = 1; i < pages->PageCount(); ++i)
      if (auto* view = dynamic_cast<TRZEFormDesignViewsForm*>(pages->Pages(i)->Controls(0)))
        out.push_back(view->DesignerForm()->Name());
    return out;
  };
  const std::string query = "[.Units[0][\"Sub Graphs\"][] | .Name]";
  struct TCase {
    std::vector<const char*> Stored;
    std::string Saved;
  };
  // The units as stored (the first renamed as the inspector does), then the
  // names in the file after one Add Form.
  const TCase cases[] = {
      {{"Form2"}, "[\"Form2\",\"Form3\"]"},
      {{"form2"}, "[\"form2\",\"Form3\"]"},
      {{"Form1", "Form3"}, "[\"Form1\",\"Form3\",\"Form4\"]"},
      {{"Settings", "Form3"}, "[\"Settings\",\"Form3\",\"Form4\"]"},
      {{"Settings"}, "[\"Settings\",\"Form2\"]"},
  };
  int round = 0;
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Saved);
    Form->Graph()->ClearModified();
    Form->NewCommand(nullptr);
    for (const char* name : k.Stored) {
      ASSERT_NE(Form->AddForm(), nullptr);
      auto* view = dynamic_cast<TRZEFormDesignViewsForm*>(pages->Pages(pages->PageCount() - 1)->Controls(0));
      ASSERT_NE(view, nullptr);
      view->DesignerForm()->SetName(name);
    }
    const String stored = Home.File("stored" + std::to_string(round) + ".rzx").string();
    Form->Graph()->SetModified();
    ASSERT_TRUE(Form->SaveDiaram(stored, false));
    Form->Graph()->ClearModified();
    Form->LoadFile(stored);
    EXPECT_EQ(Messages(), std::vector<String>{});
    Form->AddFormCommand(nullptr);
    ASSERT_EQ(pages->PageCount(), int32_t(k.Stored.size()) + 2);
    const String saved = Home.File("saved" + std::to_string(round++) + ".rzx").string();
    Form->Graph()->SetModified();
    ASSERT_TRUE(Form->SaveDiaram(saved, false));
    EXPECT_EQ(Jq(ReadText(saved), query), k.Saved);
    // Read back: every unit under its own name.
    const std::vector<String> made = names();
    Form->Graph()->ClearModified();
    Form->LoadFile(saved);
    EXPECT_EQ(Messages(), std::vector<String>{});
    EXPECT_EQ(names(), made);
  }
  Form->Graph()->ClearModified();
}

// A unit of a type no package makes is kept as read, under its stored name:
// Project > Add Form passes that name too. The new unit took Form1 beside a
// kept Form1, and the file then held two units of that name.
TEST_F(MainWindow, AddFormPassesTheNameOfAUnitKeptAsRead) {
  Open();
  const String stored = Diagram("kept.rzx", R"({
  "Units": [ { "Type": "Diagram", "Name": "__PinlaceRootUnit__", "*": [],
    "Sub Graphs": [ { "Type": "NoSuchUnitType", "Name": "Form1", "*": [] } ] } ],
  "Content": "Pinlace Diagram", "Product": "Pinlace Studio", "Version": "2"
}
)");
  Answer(mrOk);
  Form->LoadFile(stored);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("kept as read"), String::npos) << Messages()[0];
  Form->AddFormCommand(nullptr);
  Application->DrainMessages();
  const String saved = Home.File("kept-saved.rzx").string();
  ASSERT_TRUE(Form->SaveDiaram(saved, false));
  EXPECT_EQ(Jq(ReadText(saved), "[.Units[0][\"Sub Graphs\"][] | [.Type, .Name]]"),
            "[[\"Form\",\"Form2\"],[\"NoSuchUnitType\",\"Form1\"]]");
  EXPECT_EQ(Messages().size(), 1u);
  Form->Graph()->ClearModified();
}

// Project > Add Form is an edit: Save is offered and closing asks, and Yes
// writes the unit. The diagram stayed unmodified, so closing asked nothing
// and the new unit was lost; an undo of it is offered for saving as well.
TEST_F(MainWindow, AddFormMarksTheDiagramModifiedSoClosingAsksAndYesSavesTheUnit) {
  Open();
  const String file = Home.File("added.rzx").string();
  ASSERT_FALSE(Form->Graph()->IsModified());
  Form->AddFormCommand(nullptr);
  Application->DrainMessages();
  EXPECT_TRUE(Form->Graph()->IsModified());
  EXPECT_TRUE(Form->SaveAction->Enabled());
  Answer(mrYes);
  Dialogs->Answer(dkSave, TDialogAnswer::File(file));
  EXPECT_TRUE(Form->CloseQuery());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Do you want to save the current file ?");
  ASSERT_TRUE(fs::exists(fs::path(file)));
  EXPECT_EQ(Jq(ReadText(fs::path(file)), "[.Units[0][\"Sub Graphs\"][] | [.Type, .Name]]"), "[[\"Form\",\"Form1\"]]");
  EXPECT_FALSE(Form->Graph()->IsModified());
  // Undone after the save: the file holds the unit, the diagram does not.
  Form->UndoCommand(nullptr);
  EXPECT_EQ(Form->Graph()->GetSubGraphs()->GetCount(), 0);
  EXPECT_TRUE(Form->Graph()->IsModified());
  EXPECT_TRUE(Form->SaveAction->Enabled());
  Form->Graph()->ClearModified();
}

// What a form unit reports while a command reads it comes in the command's
// one box: opening a file whose root and unit each hold an item of a type no
// package knows showed the root's report, then the unit's in a second box.
// A file whose unit alone skips an item opens with that report shown once.
TEST_F(MainWindow, WhatAFormUnitReportsWhileAFileIsReadIsInTheCommandsOneBox) {
  Open();
  auto ghost = [](const char* AName) {
    return std::string(R"({ "Type": "Component", "Name": ")") + AName +
           R"(", "X": 16, "Y": 16, "Instance": { "TNoSuchThing": {} }, "*": [] })";
  };
  auto file = [&](bool ARootGhost) {
    return std::string(R"({ "Units": [ { "Type": "Diagram", "Name": "__PinlaceRootUnit__", "*": [ )") +
           (ARootGhost ? ghost("RootGhost") : std::string()) +
           R"( ], "Sub Graphs": [ { "Type": "Form", "Name": "Form1", "*": [ )" + ghost("UnitGhost") +
           R"( ] } ] } ], "Content": "Pinlace Diagram", "Product": "Pinlace Studio", "Version": "2" })";
  };
  for (bool rootGhost : {true, false}) {
    SCOPED_TRACE(rootGhost ? "root and unit" : "unit only");
    Dialogs.emplace();
    const String name = Diagram(rootGhost ? "both.rzx" : "unit.rzx", file(rootGhost));
    Form->Graph()->ClearModified();
    Answer(mrOk);
    Form->LoadFile(name);
    Application->DrainMessages();
    ASSERT_EQ(Messages().size(), 1u) << "one box for the command";
    const String shown = Messages()[0];
    EXPECT_EQ(shown.find("'RootGhost' of class TNoSuchThing was skipped") != String::npos, rootGhost) << shown;
    EXPECT_NE(shown.find("'UnitGhost' of class TNoSuchThing was skipped"), String::npos) << shown;
    EXPECT_EQ(shown.find("not loaded completely") != String::npos, rootGhost) << shown;
    EXPECT_EQ(Form->Graph()->GetSubGraphs()->GetCount(), 1);
  }
  Form->Graph()->ClearModified();
}

TEST_F(MainWindow, OpenDemoStartsInTheDemosFolderAndRestoresTheDialogsFolder) {
  Open();
  for (bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "opened" : "cancelled");
    Form->OpenDialog->SetInitialDir("/somewhere/else");
    const String demo = TMainForm::DemoFolder() + "/Empty.rzx";
    Dialogs->Answer(dkOpen, opened ? TDialogAnswer::File(demo) : TDialogAnswer::Cancel());
    Form->OpenDemoCommand(nullptr);
    EXPECT_EQ(Dialogs->Requests().back().InitialDir, TMainForm::DemoFolder());
    EXPECT_EQ(Form->OpenDialog->InitialDir(), "/somewhere/else");
    EXPECT_EQ(Form->DiagramFileName(), opened ? demo : String());
  }
  EXPECT_TRUE(fs::exists(fs::path(TMainForm::DemoFolder()) / "SignalChain.rzx"));
}

TEST_F(MainWindow, APartialLoadIsReportedKeepsTheOldNameOnTopAndSaveAsksForAFile) {
  Open();
  const String good = Diagram("Good.rzx");
  const String partial = Diagram("Partial.rzx", PartialDiagram);
  Form->LoadFile(good);
  Answer(mrOk);
  Form->LoadFile(partial);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("Partial.rzx"), String::npos);
  EXPECT_NE(Messages()[0].find("Ghost1"), String::npos) << Messages()[0];
  EXPECT_EQ(Form->DiagramFileName(), good);
  EXPECT_EQ(Form->Caption(), Product + " (Good)");
  EXPECT_TRUE(Form->Graph()->IsModified());
  EXPECT_TRUE(Form->SaveAction->Enabled());
  ASSERT_GE(Form->MRU()->Items()->Count(), 1);
  EXPECT_EQ(Form->MRU()->Items()->Strings(0), good);
  EXPECT_EQ(Form->MRU()->Items()->IndexOf(partial), -1);
  // Save asks for a file, offering the one that failed: the good file is not
  // written over by what the failed load left, and the partial one is not
  // written over without the override question.
  const std::string goodText = ReadText(fs::path(good));
  struct TCase {
    const char* Name;
    std::vector<TDialogAnswer> Answers;
    bool Saved;
  };
  const TCase cases[] = {
      {"dialog cancelled", {TDialogAnswer::Cancel()}, false},
      {"override refused", {TDialogAnswer::File(partial), TDialogAnswer::Button(mrNo)}, false},
      {"override taken", {TDialogAnswer::File(partial), TDialogAnswer::Button(mrYes)}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const size_t asked = Asked();
    Dialogs->Answer(dkSave, c.Answers[0]);
    if (c.Answers.size() > 1) Answer(c.Answers[1].Result);
    Form->SaveCommand(nullptr);
    EXPECT_EQ(ReadText(fs::path(good)), goodText);
    ASSERT_GT(Asked(), asked);
    EXPECT_EQ(Dialogs->Requests()[asked].Kind, dkSave);
    EXPECT_EQ(Dialogs->Requests()[asked].FileName, partial);
    EXPECT_EQ(Form->DiagramFileName(), c.Saved ? partial : good);
    EXPECT_EQ(Form->Graph()->IsModified(), !c.Saved);
  }
  EXPECT_EQ(ReadText(fs::path(partial)).find("Ghost1"), std::string::npos);
}

// A file the reader refuses whole changes nothing: an edited diagram saves to
// its own file without a dialog, and after a partial load Save goes on
// offering the file that load came from, not the refused one.
TEST_F(MainWindow, ARefusedFileLeavesTheDiagramSavingWhereItDid) {
  Open();
  std::string newer = EmptyDiagram;
  newer.replace(newer.find("\"Version\": \"2\""), 14, "\"Version\": \"9\"");
  const std::pair<const char*, std::string> refused[] = {
      {"Empty.rzx", ""},
      {"Text.rzx", "not a diagram\n"},
      {"Other.rzx", "{\"a\": 1}\n"},
      {"Truncated.rzx", EmptyDiagram.substr(0, EmptyDiagram.size() / 2)},
      {"Newer.rzx", newer},
  };
  const String own = Diagram("Own.rzx");
  const String partial = Diagram("Partial.rzx", PartialDiagram);
  for (const auto& [name, text] : refused) {
    SCOPED_TRACE(name);
    const String bad = Diagram(name, text);
    // An edited diagram with a file of its own.
    Form->LoadFile(own);
    Form->Graph()->SetModified();
    size_t asked = Asked();
    Answer(mrOk);
    Form->LoadFile(bad);
    ASSERT_EQ(Asked(), asked + 1);
    EXPECT_NE(Messages().back().find(name), String::npos) << Messages().back();
    EXPECT_EQ(Form->DiagramFileName(), own);
    EXPECT_TRUE(Form->Graph()->IsModified());
    asked = Asked();
    EXPECT_TRUE(Form->TrySave());
    EXPECT_EQ(Asked(), asked) << "Save asked " << Dialogs->Requests().back().Text;
    EXPECT_FALSE(Form->Graph()->IsModified());
    EXPECT_EQ(ReadText(fs::path(bad)), text);
    // What a partial load left, then a refused file: Save offers the partial one.
    Answer(mrOk);
    Form->LoadFile(partial);
    Answer(mrOk);
    Form->LoadFile(bad);
    asked = Asked();
    Dialogs->Answer(dkSave, TDialogAnswer::Cancel());
    EXPECT_FALSE(Form->TrySave());
    ASSERT_EQ(Asked(), asked + 1);
    EXPECT_EQ(Dialogs->Requests()[asked].Kind, dkSave);
    EXPECT_EQ(Dialogs->Requests()[asked].FileName, partial);
    EXPECT_EQ(ReadText(fs::path(bad)), text);
    Form->Graph()->ClearModified();
  }
}

TEST_F(MainWindow, AFailedSaveIsReportedAndKeepsNameCaptionAndRecentFiles) {
  Open();
  const String good = Diagram("Kept.rzx");
  Form->LoadFile(good);
  Form->Graph()->SetModified();
  // A folder that is a plain file: nothing can be written below it.
  WriteText(Home.File("plain"), "x");
  const String bad = Home.File("plain/Lost.rzx").string();
  Dialogs->Answer(dkSave, TDialogAnswer::File(bad));
  Answer(mrOk);
  Form->SaveAsCommand(nullptr);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("Lost.rzx"), String::npos);
  EXPECT_EQ(Form->DiagramFileName(), good);
  EXPECT_EQ(Form->Caption(), Product + " (Kept)");
  EXPECT_EQ(Form->MRU()->Items()->Strings(0), good);
  EXPECT_EQ(Form->MRU()->Items()->IndexOf(bad), -1);
  EXPECT_TRUE(Form->Graph()->IsModified());
  Form->Graph()->ClearModified();
}

// A read-only file is not written over, by Save to the diagram's own file or
// by Save As onto it: one message, the file as it was (bytes and mode), the
// edit still there under the name it had.
TEST_F(MainWindow, AReadOnlyFileIsNotWrittenOverAndTheEditStays) {
  Open();
  const String own = Diagram("Own.rzx");
  const String locked = Diagram("Locked.rzx", "locked text");
  struct TCase {
    const char* Name;
    String Target;
    bool SaveAs;
  };
  const TCase cases[] = {{"save to its own file", own, false}, {"save as onto it", locked, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Form->LoadFile(own);
    ASSERT_EQ(::chmod(c.Target.c_str(), 0444), 0);
    const std::string bytes = ReadText(fs::path(c.Target));
    Form->Graph()->SetModified();
    const size_t messages = Messages().size();
    if (c.SaveAs) Dialogs->Answer(dkSave, TDialogAnswer::File(c.Target));
    Answer(mrOk);
    if (c.SaveAs)
      Form->SaveAsCommand(nullptr);
    else
      EXPECT_FALSE(Form->TrySave());
    // Only that message: no override question first.
    ASSERT_EQ(Messages().size(), messages + 1);
    EXPECT_EQ(Messages().back(), "The file \"" + c.Target + "\" is read-only: it was not saved.");
    EXPECT_EQ(ReadText(fs::path(c.Target)), bytes);
    EXPECT_EQ(fs::status(fs::path(c.Target)).permissions() & fs::perms::all, fs::perms(0444));
    EXPECT_TRUE(Form->Graph()->IsModified());
    EXPECT_EQ(Form->DiagramFileName(), own);
    ASSERT_EQ(::chmod(c.Target.c_str(), 0644), 0);
    Form->Graph()->ClearModified();
  }
}

// A save onto a full disk (the file-size limit stands in for it) to a name
// with spaces and non-ASCII: reported, the IDE goes on, the old file whole
// and still a diagram, no temporary file left, the edit still there and
// offered for saving; with room again the same Save writes it.
TEST_F(MainWindow, ASaveOntoAFullDiskIsReportedAndTheOldFileStaysWhole) {
  Open();
  const String own = Diagram("Mein Diagramm \xC3\xA9t\xC3\xA9.rzx");
  Form->LoadFile(own);
  const std::string bytes = ReadText(fs::path(own));
  Form->Graph()->SetModified();
  Form->UpdateSaveEnabled();
  struct TFull {
    rlimit Old{};
    void (*OldHandler)(int) = std::signal(SIGXFSZ, SIG_DFL);
    TFull() {
      ::getrlimit(RLIMIT_FSIZE, &Old);
      rlimit full = Old;
      full.rlim_cur = 64;
      ::setrlimit(RLIMIT_FSIZE, &full);
    }
    ~TFull() {
      ::setrlimit(RLIMIT_FSIZE, &Old);
      std::signal(SIGXFSZ, OldHandler);
    }
  };
  Answer(mrOk);
  {
    TFull full;
    EXPECT_FALSE(Form->TrySave());
  }
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("The file \"" + own + "\" was not saved.", 0), 0u) << Messages()[0];
  EXPECT_EQ(ReadText(fs::path(own)), bytes);
  EXPECT_EQ(Jq(ReadText(fs::path(own)), ".Content"), "\"Pinlace Diagram\"");
  for (const auto& entry : fs::directory_iterator(fs::path(own).parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  EXPECT_TRUE(Form->Graph()->IsModified());
  EXPECT_TRUE(Form->SaveAction->Enabled());
  EXPECT_EQ(Form->DiagramFileName(), own);
  EXPECT_EQ(Form->Caption(), Product + " (Mein Diagramm \xC3\xA9t\xC3\xA9)");
  EXPECT_TRUE(Form->TrySave());
  EXPECT_FALSE(Form->Graph()->IsModified());
  EXPECT_EQ(Jq(ReadText(fs::path(own)), ".Product"), "\"" + Product + "\"");
}

// An undo after a save gives back a diagram the file does not hold: Save is
// offered and closing asks, and Yes writes the undone state.
TEST_F(MainWindow, AnUndoAfterASaveIsOfferedForSavingAndClosingAsks) {
  TMainFormStartup s;
  s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
  Open(s);
  const String file = Diagram("Chain.rzx", ReadText(fs::path(KV_DEMOS) / "SignalChain.rzx"));
  Form->LoadFile(file);
  ASSERT_EQ(Messages(), std::vector<String>{});
  auto frequency = [&] {
    TComponent* lowPass = Form->RootComponent()->FindComponent("LowPass1");
    return lowPass ? FindPublishedProperty(lowPass->ClassType(), "Frequency")->GetValue(lowPass).AsExtended() : -1.0;
  };
  const double before = frequency();
  TComponent* lowPass = Form->RootComponent()->FindComponent("LowPass1");
  ASSERT_NE(lowPass, nullptr);
  FindPublishedProperty(lowPass->ClassType(), "Frequency")->SetValue(lowPass, TValue::From<double>(before + 100.0));
  Form->ItemModified();
  ASSERT_TRUE(Form->Graph()->HasUndo());
  ASSERT_TRUE(Form->TrySave());
  ASSERT_FALSE(Form->SaveAction->Enabled());
  Form->UndoCommand(nullptr);
  EXPECT_DOUBLE_EQ(frequency(), before);
  EXPECT_TRUE(Form->SaveAction->Enabled());
  Answer(mrCancel);
  EXPECT_FALSE(Form->CloseQuery());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages().back(), "Do you want to save the current file ?");
  Answer(mrYes);
  EXPECT_TRUE(Form->CloseQuery());
  EXPECT_FALSE(Form->Graph()->IsModified());
  Form->LoadFile(file);
  EXPECT_DOUBLE_EQ(frequency(), before);
}

// A save while the diagram runs without debugging writes the design it
// started from: the values the run changed go at the stop, so the file holds
// what the editor shows after it, and the stop leaves the diagram saved. It
// wrote the running values, which the stop then dropped from the editor, and
// the stop gave back the modified flag of the start. While debugging, the
// changes stay at the stop, and the save writes them.
TEST_F(MainWindow, ASaveWhileRunningWritesTheDesignAndTheStopLeavesItSaved) {
  TMainFormStartup s;
  s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
  Open(s);
  const std::string filter = R"({ "Units": [ { "Type": "Diagram", "Name": "__PinlaceRootUnit__", "*": [
    { "Type": "Component", "Name": "LowPass1", "X": 48, "Y": 48,
      "Instance": { "TWYLowPass": { "Frequency": 1000.0 } }, "*": [] } ] } ],
  "Content": "Pinlace Diagram", "Product": "Pinlace Studio", "Version": "2" }
)";
  auto setFrequency = [&](double AValue) {
    TComponent* lowPass = Form->RootComponent()->FindComponent("LowPass1");
    ASSERT_NE(lowPass, nullptr);
    FindPublishedProperty(lowPass->ClassType(), "Frequency")->SetValue(lowPass, TValue::From<double>(AValue));
    Form->ItemModified();
  };
  auto frequency = [&] {
    TComponent* lowPass = Form->RootComponent()->FindComponent("LowPass1");
    return lowPass ? FindPublishedProperty(lowPass->ClassType(), "Frequency")->GetValue(lowPass).AsExtended() : -1.0;
  };
  const std::string stored = ".Units[0][\"*\"][] | select(.Name == \"LowPass1\") | .Instance.TWYLowPass.Frequency";
  struct TCase {
    const char* How;
    std::function<void()> Start;
    TDesignMode Mode;
    double Saved; // the frequency in the file and after the stop
    const char* Stored;
  };
  const TCase cases[] = {{"run", [&] { Form->RunCommand(nullptr); }, dmExecute, 500.0, "500"},
                         {"debug", [&] { Form->DebugCommand(nullptr); }, dmDebug, 900.0, "900"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.How);
    const String file = Diagram("Filter.rzx", filter);
    Form->LoadFile(file);
    ASSERT_EQ(Messages(), std::vector<String>{});
    ASSERT_NO_FATAL_FAILURE(setFrequency(500.0)); // designed, not yet saved
    ASSERT_TRUE(Form->Graph()->IsModified());
    c.Start();
    ASSERT_EQ(Form->Graph()->GetMode(), c.Mode);
    ASSERT_NO_FATAL_FAILURE(setFrequency(900.0)); // as the running diagram's own controls change it
    Form->SaveCommand(nullptr);
    EXPECT_EQ(Jq(ReadText(fs::path(file)), stored), c.Stored);
    Form->StopCommand(nullptr);
    ASSERT_EQ(Form->Graph()->GetMode(), dmDesign);
    EXPECT_DOUBLE_EQ(frequency(), c.Saved);
    EXPECT_FALSE(Form->Graph()->IsModified()) << "the stop left a saved diagram modified";
    EXPECT_FALSE(Form->SaveAction->Enabled());
    EXPECT_TRUE(Form->CloseQuery()); // nothing asked
    EXPECT_EQ(Messages(), std::vector<String>{});
  }
}

TEST_F(MainWindow, ClosingAsksAboutAModifiedDiagramAndOnlyStopsARunningOne) {
  Open();
  EXPECT_TRUE(Form->CloseQuery()); // unchanged: nothing asked
  EXPECT_EQ(Asked(), 0u);
  Form->Graph()->SetModified();
  Answer(mrCancel);
  EXPECT_FALSE(Form->CloseQuery());
  EXPECT_EQ(Messages().back(), "Do you want to save the current file ?");
  Answer(mrNo);
  EXPECT_TRUE(Form->CloseQuery());
  Form->Graph()->StartExecution(false);
  EXPECT_FALSE(Form->CloseQuery());
  EXPECT_EQ(Form->Graph()->GetMode(), dmDesign);
  EXPECT_EQ(Asked(), 2u);
  Form->Graph()->ClearModified();
}

// ---------------------------------------------------------------------------
// Recent files

TEST_F(MainWindow, RecentFilesLoadWithGapsAndSavingLeavesNoStaleValue) {
  Dialogs.reset();
  const String key = "Software\\Korvane\\PinlaceStudio\\MRU";
  WriteSetting(key, "MRU1", "/d/one.rzx");
  WriteSetting(key, "MRU2", "/d/two.rzx");
  WriteSetting(key, "MRU4", "/d/four.rzx");
  {
    auto* mru = TadpMRU::Create(nullptr);
    mru->SetMaxItems(10);
    mru->SetRegistryPath(key);
    EXPECT_EQ(mru->Items()->Count(), 3);
    mru->RemoveItem("/d/two.rzx");
    mru->Free();
  }
  EXPECT_EQ(ValueNames(key), (std::vector<String>{"MRU1", "MRU2"}));
  EXPECT_NE(Home.Settings().find("\"MRU2\"=\"/d/four.rzx\""), std::string::npos) << Home.Settings();
}

// The list goes to the settings in one change of the file: a crash or a full
// disk at whichever write leaves the stored list whole, the old one or the
// new. Deleted and written entry by entry, a failure part way lost the
// entries deleted so far, or left the new list's first entries over the rest
// of the old.
TEST_F(MainWindow, RecentFilesAreStoredWholeWhicheverWriteFails) {
  Dialogs.reset();
  const String key = "Software\\Korvane\\PinlaceStudio\\MRU";
  const std::vector<String> old = {"/d/one.rzx", "/d/two.rzx", "/d/three.rzx"};
  const std::vector<String> fresh = {"/d/five.rzx", "/d/four.rzx", "/d/one.rzx", "/d/two.rzx", "/d/three.rzx"};
  auto stored = [&] {
    std::vector<String> out;
    TRegistry reg;
    if (reg.OpenKeyReadOnly(key))
      for (int n = 1; n <= 10; ++n)
        if (reg.ValueExists("MRU" + IntToStr(n))) out.push_back(reg.ReadString("MRU" + IntToStr(n)));
    return out;
  };
  struct TFaultGuard {
    ~TFaultGuard() { detail::SetAtomicWriteFault(nullptr); }
  } guard;
  // One failing write after another: the old list made three deletes and five writes.
  for (int failing = 1; failing <= 8; ++failing) {
    SCOPED_TRACE(failing);
    TRegistry().DeleteKey("\\" + key);
    for (size_t i = 0; i < old.size(); ++i) WriteSetting(key, "MRU" + IntToStr(int64_t(i) + 1), old[i]);
    auto* mru = TadpMRU::Create(nullptr);
    mru->SetMaxItems(10);
    mru->SetRegistryPath(key);
    mru->AddItem("/d/four.rzx");
    mru->AddItem("/d/five.rzx");
    int writes = 0;
    detail::SetAtomicWriteFault([&] {
      if (++writes == failing) throw EWriteError("No space left on device");
    });
    mru->Free();
    detail::SetAtomicWriteFault(nullptr);
    const std::vector<String> now = stored();
    EXPECT_TRUE(now == (failing == 1 ? old : fresh)) << Home.Settings();
  }
}

// A file the settings list twice (a hand-edited file, an older list) is one
// entry, where it came first, and one menu entry; the list saved holds it once.
TEST_F(MainWindow, RecentFilesLoadAFileListedTwiceOnce) {
  Dialogs.reset();
  const String key = "Software\\Korvane\\PinlaceStudio\\MRU";
  WriteSetting(key, "MRU1", "/d/one.rzx");
  WriteSetting(key, "MRU2", "/d/two.rzx");
  WriteSetting(key, "MRU3", "/d/one.rzx");
  WriteSetting(key, "MRU4", "/d/two.rzx");
  auto* menu = TMenuItem::Create(nullptr);
  auto* mru = TadpMRU::Create(nullptr);
  mru->SetMaxItems(10);
  mru->SetParentMenuItem(menu);
  mru->SetRegistryPath(key);
  ASSERT_EQ(mru->Items()->Count(), 2);
  EXPECT_EQ(mru->Items()->Strings(0), "/d/one.rzx");
  EXPECT_EQ(mru->Items()->Strings(1), "/d/two.rzx");
  EXPECT_EQ(menu->Count(), 2);
  mru->Free();
  menu->Free();
  EXPECT_EQ(ValueNames(key), (std::vector<String>{"MRU1", "MRU2"}));
}

// An empty text in the settings (a hand-edited or damaged file) names no
// file: it is no entry, so the menu offers no nameless "1 " whose click
// said 'File "" does not exist!', and the list saved leaves it out.
TEST_F(MainWindow, RecentFilesLoadNoEntryForAnEmptyName) {
  Dialogs.reset();
  const String key = "Software\\Korvane\\PinlaceStudio\\MRU";
  WriteSetting(key, "MRU1", "/d/one.rzx");
  WriteSetting(key, "MRU2", "");
  WriteSetting(key, "MRU3", "/d/three.rzx");
  auto* menu = TMenuItem::Create(nullptr);
  auto* mru = TadpMRU::Create(nullptr);
  mru->SetMaxItems(10);
  mru->SetParentMenuItem(menu);
  mru->SetRegistryPath(key);
  ASSERT_EQ(mru->Items()->Count(), 2);
  EXPECT_EQ(mru->Items()->Strings(1), "/d/three.rzx");
  ASSERT_EQ(menu->Count(), 2);
  EXPECT_EQ(menu->Items(1)->Caption(), "1 /d/three.rzx");
  mru->Free();
  menu->Free();
  EXPECT_EQ(ValueNames(key), (std::vector<String>{"MRU1", "MRU2"}));
  EXPECT_NE(Home.Settings().find("\"MRU2\"=\"/d/three.rzx\""), std::string::npos) << Home.Settings();
}

// Which stored values are entries: texts named "MRU" and a number from 1 to
// MaxItems (the name in any letter case), in the order of their numbers;
// a number stored, or a number written with a leading zero, is none.
TEST_F(MainWindow, RecentFilesLoadTheNumberedTextsUpToMaxItems) {
  Dialogs.reset();
  const String key = "Software\\Korvane\\PinlaceStudio\\MRU";
  WriteSetting(key, "mru5", "/d/five.rzx");
  WriteSetting(key, "MRU1", "/d/one.rzx");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteInteger("MRU2", 2);
  }
  WriteSetting(key, "MRU03", "/d/three.rzx");
  WriteSetting(key, "MRU4", "/d/four.rzx");
  const std::pair<uint32_t, std::vector<String>> cases[] = {
      {1, {"/d/one.rzx"}},
      {3, {"/d/one.rzx"}},
      {4, {"/d/one.rzx", "/d/four.rzx"}},
      {10, {"/d/one.rzx", "/d/four.rzx", "/d/five.rzx"}},
  };
  for (const auto& [max, expected] : cases) {
    SCOPED_TRACE(max);
    auto* mru = TadpMRU::Create(nullptr);
    mru->SetMaxItems(max);
    mru->SetRegistryPath(key);
    std::vector<String> items;
    for (int32_t i = 0; i < mru->Items()->Count(); ++i) items.push_back(mru->Items()->Strings(i));
    EXPECT_EQ(items, expected);
    mru->SetRegistryPath(""); // nothing saved back
    mru->Free();
  }
}

// An IDE that starts while another one saves its list reads one list whole,
// the old or the new. Read entry by entry, each entry a read of the settings
// file of its own, a save landing between two reads gave the first entries
// of one list and the rest of the other.
TEST_F(MainWindow, RecentFilesLoadedWhileAnotherIDESavesAreOneListWhole) {
  Dialogs.reset();
  const String key = "Software\\Korvane\\PinlaceStudio\\MRU";
  auto list = [](const String& ATag) {
    std::vector<String> files;
    for (int n = 1; n <= 10; ++n) files.push_back("/d/" + ATag + IntToStr(n) + ".rzx");
    return files;
  };
  const std::vector<String> first = list("first"), second = list("second");
  // What the other IDE's save does: the whole list in one change of the file.
  auto save = [&](const std::vector<String>& AFiles) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    std::vector<std::pair<String, String>> values;
    for (size_t i = 0; i < AFiles.size(); ++i) values.emplace_back("MRU" + IntToStr(int64_t(i) + 1), AFiles[i]);
    reg.ReplaceStrings([](const String& AName) { return AName.starts_with("MRU"); }, values);
  };
  save(first);
  std::atomic<bool> done{false};
  std::atomic<int> saves{0};
  std::thread other([&] {
    for (int n = 0; !done; ++n) {
      save(n % 2 ? first : second);
      ++saves;
    }
  });
  int loads = 0, mixed = 0;
  std::vector<String> seen;
  // Loads go on until the other IDE saved a good many times during them
  // (read entry by entry, the first of them mixed the lists).
  while (!mixed && loads < 1000000 && (saves < 20 || loads < 100)) {
    auto* mru = TadpMRU::Create(nullptr);
    mru->SetMaxItems(10);
    mru->SetRegistryPath(key);
    std::vector<String> items;
    for (int32_t i = 0; i < mru->Items()->Count(); ++i) items.push_back(mru->Items()->Strings(i));
    mru->SetRegistryPath(""); // nothing saved back
    mru->Free();
    ++loads;
    if (items != first && items != second) {
      ++mixed;
      seen = items;
    }
  }
  done = true;
  other.join();
  if (!mixed) {
    EXPECT_GE(saves, 20) << "the other IDE saved too seldom to show anything";
  }
  EXPECT_EQ(mixed, 0) << "after " << loads << " loads and " << saves << " saves, a list of "
                      << (seen.empty() ? String() : seen.front()) << " ... " << (seen.empty() ? String() : seen.back())
                      << " (" << seen.size() << " entries)";
}

TEST_F(MainWindow, RecentFilesMenuEntries) {
  Dialogs.reset();
  auto* menu = TMenuItem::Create(nullptr);
  auto* own = TMenuItem::Create(menu);
  own->SetCaption("Not the list's");
  menu->Add(own);
  auto* mru = TadpMRU::Create(nullptr);
  mru->SetMaxItems(10);
  mru->SetParentMenuItem(menu);
  for (int i = 1; i <= 11; ++i) mru->AddItem("/d/f" + IntToStr(i) + ".rzx");
  EXPECT_EQ(mru->Items()->Count(), 10);
  EXPECT_EQ(mru->Items()->Strings(0), "/d/f11.rzx");
  EXPECT_EQ(mru->Items()->IndexOf("/d/f1.rzx"), -1); // the oldest went
  mru->AddItem("/D/F5.RZX");
  EXPECT_EQ(mru->Items()->Strings(0), "/D/F5.RZX");
  EXPECT_EQ(mru->Items()->Count(), 10);
  mru->AddItem("/d/a&b.rzx");
  mru->SetCurrentFile("/d/f5.rzx");
  std::vector<String> captions;
  for (int32_t i = 0; i < menu->Count(); ++i) captions.push_back(menu->Items(i)->Caption());
  ASSERT_EQ(captions.size(), 10u);
  EXPECT_EQ(captions[0], "Not the list's");
  EXPECT_EQ(captions[1], "0 /d/a&&b.rzx");
  EXPECT_EQ(captions[2], "2 /d/f11.rzx"); // the current file (1) is left out, the numbers stay
  EXPECT_EQ(captions[9], "9 /d/f3.rzx"); // f2 went when a&b came
  String clicked;
  struct TSink : TObject {
    String* Out;
    void Click(TObject*, const String& AName) { *Out = AName; }
  } sink;
  sink.Out = &clicked;
  mru->OnClick = TMRUClickEvent(&sink, &TSink::Click);
  menu->Items(2)->Click();
  EXPECT_EQ(clicked, "/d/f11.rzx");
  mru->SetShowFullPath(false);
  EXPECT_EQ(menu->Items(1)->Caption(), "0 a&&b.rzx");
  mru->SetRegistryPath("");
  mru->Free();
  ASSERT_EQ(menu->Count(), 1);
  EXPECT_EQ(menu->Items(0), own);
  menu->Free();
}

// A save under a new name (Save As, or the first save of a new diagram) makes
// that name the current recent file: Reopen offers the file left, not the
// one now open.
TEST_F(MainWindow, ASaveUnderANewNameBecomesTheCurrentRecentFile) {
  Open();
  const String a = Diagram("A.rzx");
  const std::vector<std::pair<const char*, std::function<void(const String&)>>> saves = {
      {"Save As", [&](const String& AName) {
         Dialogs->Answer(dkSave, TDialogAnswer::File(AName));
         Form->SaveAsCommand(nullptr);
       }},
      {"the first save", [&](const String& AName) {
         Form->NewCommand(nullptr);
         Form->Graph()->SetModified();
         Dialogs->Answer(dkSave, TDialogAnswer::File(AName));
         EXPECT_TRUE(Form->TrySave());
       }}};
  for (const auto& [how, save] : saves) {
    SCOPED_TRACE(how);
    Form->LoadFile(a);
    const String b = Home.File(std::string("B ") + how + ".rzx").string();
    save(b);
    ASSERT_EQ(Form->DiagramFileName(), b);
    EXPECT_EQ(Form->MRU()->CurrentFile(), b);
    std::vector<String> offered;
    for (int32_t i = 0; i < Form->ReopenItem->Count(); ++i) offered.push_back(Form->ReopenItem->Items(i)->Caption());
    EXPECT_NE(std::find(offered.begin(), offered.end(), "1 " + a), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), "0 " + b), offered.end());
  }
}

// The Reopen item and its arrow are on exactly while they offer a file: the
// first save of a new diagram with no other recent file leaves them off, as
// the saved file, now current, is not offered. They stayed on, and the arrow
// showed an empty menu.
TEST_F(MainWindow, TheReopenArrowIsOffWhileItOffersNoFile) {
  Open();
  ASSERT_FALSE(Form->ReopenListAction->Enabled());
  Form->Graph()->SetModified();
  const String first = Home.File("First.rzx").string();
  Dialogs->Answer(dkSave, TDialogAnswer::File(first));
  ASSERT_TRUE(Form->TrySave());
  ASSERT_EQ(Form->MRU()->Items()->Count(), 1);
  EXPECT_EQ(Form->ReopenItem->Count(), 0);
  EXPECT_FALSE(Form->ReopenItem->Enabled());
  EXPECT_FALSE(Form->ReopenListAction->Enabled());
  // A Save As under another name offers the first file.
  const String second = Home.File("Second.rzx").string();
  Dialogs->Answer(dkSave, TDialogAnswer::File(second));
  Form->SaveAsCommand(nullptr);
  ASSERT_EQ(Form->DiagramFileName(), second);
  EXPECT_EQ(Form->ReopenItem->Count(), 1);
  EXPECT_TRUE(Form->ReopenListAction->Enabled());
}

TEST_F(MainWindow, TheReopenArrowListsTheRecentFilesAndAClickReopens) {
  Open();
  const String a = Diagram("A.rzx"), b = Diagram("B.rzx");
  Form->LoadFile(a);
  Form->LoadFile(b);
  EXPECT_TRUE(Form->ReopenListAction->Enabled());
  EXPECT_EQ(Form->ReopenItem->Count(), 1); // B is current
  Form->ReopenListCommand(nullptr);
  TMenuItem* popup = Form->ReopenPopupMenu->Items();
  ASSERT_EQ(popup->Count(), 1);
  EXPECT_EQ(popup->Items(0)->Caption(), "1 " + a);
  const TPoint corner = Form->ReopenButton->ClientToScreen(TPoint{0, Form->ReopenButton->Height()});
  EXPECT_EQ(Form->ReopenPopupMenu->PopupPoint(), corner);
  popup->Items(0)->Click();
  EXPECT_EQ(Form->DiagramFileName(), a);
}


// ---------------------------------------------------------------------------
// The demos as a new user opens them

// The sorted form (jq -S) of a diagram file, its product set to AProduct.
std::string SortedDiagram(const String& AFile, const String& AProduct) {
  const std::string command = "jq -S --arg p '" + AProduct + "' '.Product = $p' '" + AFile + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  return out;
}

// Each demo over the IDE's own load list. One whose every class registers in
// the IDE opens without a word, runs and stops unchanged, is saved under a
// new name to the same document (but for the product the IDE names), debugs
// and stops without a word and closes asking nothing; any other is reported
// as read in part.
TEST_F(MainWindow, EachDemoOpensRunsDebugsStopsAndSavesUnderANewNameUnchanged) {
  TMainFormStartup s;
  s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
  Open(s);
  ASSERT_EQ(Messages(), std::vector<String>{});
  // The demos' loggers write to names of the working folder: the test's own.
  const TWorkingFolder folder(Home.Path);
  std::vector<fs::path> demos;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(KV_DEMOS)))
    if (e.path().extension() == ".rzx") demos.push_back(e.path());
  std::sort(demos.begin(), demos.end());
  std::vector<std::string> whole;
  for (const fs::path& demo : demos) {
    SCOPED_TRACE(demo.filename().string());
    Dialogs.emplace();
    Answer(mrOk);
    Form->LoadFile(demo.string());
    if (Dialogs->Pending() == 0) {
      EXPECT_EQ(Messages().back().rfind("The file \"" + demo.string() + "\" was not loaded completely.", 0), 0u);
      Form->Graph()->ClearModified();
      continue;
    }
    whole.push_back(demo.filename().string());
    Dialogs.emplace();
    EXPECT_FALSE(Form->Graph()->IsModified());
    // AAsked: the dialogs answered before (the save's).
    auto runAndStop = [&](bool ADebug, size_t AAsked) {
      (ADebug ? Form->DebugAction : Form->RunAction)->Execute();
      EXPECT_EQ(Form->Graph()->GetMode(), ADebug ? dmDebug : dmExecute);
      for (int i = 0; i < 5; ++i) Application->DrainMessages();
      Form->StopAction->Execute();
      Application->DrainMessages();
      EXPECT_EQ(Form->Graph()->GetMode(), dmDesign);
      EXPECT_EQ(Asked(), AAsked) << (Messages().empty() ? String() : Messages().back());
      EXPECT_FALSE(Form->Graph()->IsModified()) << "a run changed the diagram";
    };
    runAndStop(false, 0);
    const String copy = Home.File("Copy of " + demo.filename().string()).string();
    Dialogs->Answer(dkSave, TDialogAnswer::File(copy));
    Form->SaveAsCommand(nullptr);
    ASSERT_EQ(Form->DiagramFileName(), copy);
    EXPECT_EQ(SortedDiagram(copy, "Pinlace Studio"), SortedDiagram(demo.string(), "Pinlace Studio"));
    // A debug run keeps what its components took in (a clock's tick reaching
    // a display), so it comes after the comparison.
    runAndStop(true, 1);
    EXPECT_TRUE(Form->CloseQuery());
    EXPECT_EQ(Asked(), 1u) << "only the save dialog";
  }
  // The demos of the libraries the IDE registers.
  for (const char* demo : {"Empty.rzx", "FormUnit.rzx", "SignalChain.rzx"})
    EXPECT_NE(std::find(whole.begin(), whole.end(), demo), whole.end()) << demo;
}

// A form unit's tab goes when the window closes (File > Exit): the unit goes
// from the diagram with it, so that the window's teardown reaches no freed
// form. It crashed, run or not.
TEST_F(MainWindow, ClosingTheWindowOverTheFormUnitDemoTakesTheUnitAlongAndFreesCleanly) {
  TMainFormStartup s;
  s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
  for (const bool run : {false, true}) {
    SCOPED_TRACE(run ? "after a run" : "as opened");
    Open(s);
    Form->LoadFile(String(KV_DEMOS) + "/FormUnit.rzx");
    ASSERT_EQ(Messages(), std::vector<String>{});
    ASSERT_EQ(Form->Graph()->GetSubGraphs()->GetCount(), 1);
    if (run) {
      Form->RunAction->Execute();
      Application->DrainMessages();
      Form->StopAction->Execute();
      Application->DrainMessages();
      ASSERT_EQ(Form->Graph()->GetMode(), dmDesign);
    }
    Form->Close();
    Application->DrainMessages();
    EXPECT_EQ(Form->ProjectViewForm()->PageControl->PageCount(), 1) << "the unit's tab stays";
    EXPECT_EQ(Form->Graph()->GetSubGraphs()->GetCount(), 0) << "the unit outlives its tab";
    Form->Free();
    Form = nullptr;
    Application->DrainMessages();
  }
}

} // namespace
} // namespace Korvane
