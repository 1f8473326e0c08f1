// A user's walk through the IDE: the real main window in this process over
// the real load list, settings and files in a home of the test's own, a
// virtual X server without a window manager and only xdotool's keys and
// clicks, at positions taken from the live objects (tiles, pin points through
// the graph, the canvas and the screen, inspector rows). The user builds a
// signal chain from the toolbox, wires it, sets the filter and the log file,
// debugs it (the filter's wire shows its signal window with a trace), runs it, saves it, reopens it and leaves; the log equals the
// reference filter of the live settings. Every wait is on a condition; a
// shot of the screen is kept after each step (walk-shots/ in the build tree).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "ComponentToolbarUnit.h"
#include "DiagramInputSupport.h"
#include "Inspector.InplaceEdit.h"
#include "Inspector.NodesHost.h"
#include "MainFormUnit.h"
#include "ObjectInspectorFormUnit.h"
#include "PLPackages.h"
#include "RZEditorComponent.h"
#include "RZEditorDesigner.h"
#include "RZEditorDrawForm.h"
#include "RZEditorGraph.h"
#include "RZEditorToolForm.h"
#include "RZEditorUndo.h"
#include "ImageHint.h"
#include "RealInputTestMain.h"
#include "ShellTestSupport.h"
#include "System.Published.h"
#include "Vcl.Dialogs.h"
#include "adpMRU.h"

namespace Korvane {
namespace {

// A shell command's standard output without its last line ends (its status
// in AStatus), run while the GUI thread keeps serving.
std::string Shell(const std::string& ACommand, int* AStatus = nullptr) {
  std::string out = Xdotool(ACommand, AStatus, 60);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

struct TBoxState {
  TPoint Place;
  std::vector<String> Links;
};

struct PinlaceIDEWalk : ::testing::Test {
  TSettingsHome Home;
  TWatchedDialogs Dialogs;
  TMainForm* Form = nullptr;
  TWorkingFolder InHome{Home.Path}; // the working folder, back after the test
  int Shot = 0;

  void TearDown() override {
    if (Form) {
      Form->Graph()->StopExecution();
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
  }

  void Keys(const std::string& AKeys) {
    Xdotool("xdotool windowfocus --sync " + std::to_string(uint64_t(Form->Widget()->winId())) +
            " key --clearmodifiers " + AKeys);
  }
  // The screen kept under walk-shots/ (PNG, checked by identify).
  void KeepShot(const std::string& AStep) {
    Application->DrainMessages();
    QApplication::processEvents();
    fs::create_directories(KV_SHOTS);
    const std::string file = std::string(KV_SHOTS) + "/" + std::to_string(Shot++) + "-" + AStep + ".png";
    int rc = -1;
    Shell("import -window root '" + file + "' && identify -format '%m' '" + file + "'", &rc);
    EXPECT_EQ(rc, 0) << "no shot " << file;
  }

  TRZEGraph* Graph() { return DiagramGraph(Form); }
  TComponent* Root() { return Form->RootComponent(); }
  TComponent* Component(const String& AName) { return Root()->FindComponent(AName); }
  TRZEComponent* Box(const String& AName) {
    TComponent* c = Component(AName);
    return c ? Graph()->GetProxiesList()->GetComponentProxy(c, false) : nullptr;
  }
  TRZEPinProxyPoint* Pin(const String& ABox, const String& APin) { return BoxPin(Form, ABox, APin); }
  TPoint Screen(const TPoint& ADiagram) { return DiagramToScreen(Form, ADiagram); }
  TPoint ScreenOfPin(TRZEPinProxyPoint* APin) { return Screen({APin->GetAbsoluteX(), APin->GetAbsoluteY()}); }
  static std::string At(const TPoint& P) { return "mousemove --sync " + std::to_string(P.X) + " " + std::to_string(P.Y); }
  int32_t Steps() { return Form->Graph()->GetUndoList()->GetCount(); }
  String Caption(int32_t AIndex) { return Form->Graph()->GetUndoList()->GetItem(AIndex)->GetCaption(); }
  TValue Property(const String& AComponent, const String& AName) {
    TComponent* c = Component(AComponent);
    const TPublishedProperty* p = c ? FindPublishedProperty(c->ClassType(), AName) : nullptr;
    return p ? p->GetValue(c) : TValue();
  }

  // The toolbox's tile AName among the filtered items (categories opened by the filter).
  TComponentItem* Tile(const String& AName) {
    TComponentItem* found = nullptr;
    std::function<void(TFilteredComponentItems&)> walk = [&](TFilteredComponentItems& AItems) {
      for (const Ref<IBasicComponentItem>& item : AItems.GetFilteredItems()) {
        if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get())) walk(c->GetItems());
        else if (item->GetName() == AName && !found) found = dynamic_cast<TComponentItem*>(item.Get());
      }
    };
    walk(Form->ComponentToolbarForm()->Host()->Items());
    return found;
  }
  std::string TileNames() {
    std::string names;
    std::function<void(TFilteredComponentItems&)> walk = [&](TFilteredComponentItems& AItems) {
      for (const Ref<IBasicComponentItem>& item : AItems.GetFilteredItems()) {
        if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get())) walk(c->GetItems());
        else names += item->GetName() + "/" + item->GetCaption() + " ";
      }
    };
    walk(Form->ComponentToolbarForm()->Host()->Items());
    return names;
  }
  // Types AFilter into the toolbox's filter (the old text replaced) and
  // drags the tile ATile onto the diagram point ADrop; answers the new component.
  TComponent* DropFromToolbox(const std::string& AFilter, const String& ATile, TPoint ADrop) {
    TComponentToolbarForm* box = Form->ComponentToolbarForm();
    TComponentToolbarHost* host = box->Host();
    TEdit* filter = box->FilterEdit;
    Xdotool("xdotool " + At(filter->ClientToScreen(TPoint{filter->Width() / 2, filter->Height() / 2})) + " click 1");
    EXPECT_TRUE(PumpUntil([&] { return filter->Focused(); })) << "the filter has no focus";
    Xdotool("xdotool key --clearmodifiers ctrl+a BackSpace type --delay 30 '" + AFilter + "'");
    EXPECT_TRUE(PumpUntil([&] { return filter->Text() == String(AFilter) && Tile(ATile); }))
        << "the filter \"" << filter->Text() << "\" shows no " << ATile << " but " << TileNames();
    TComponentItem* tile = Tile(ATile);
    if (!tile) return nullptr;
    host->UpdatePositions();
    tile->ScrollToView();
    Application->DrainMessages();
    const TPoint p = tile->GetAbsPosition();
    const TPoint centre = host->ClientToScreen(TPoint{p.X + 20, p.Y + 20});
    const int32_t before = Root()->ComponentCount();
    Xdotool("xdotool " + At(centre) + " mousedown 1");
    Xdotool("xdotool " + At({centre.X + 12, centre.Y}));
    EXPECT_TRUE(PumpUntil([&] { return host->DragItem() == tile; })) << "no drag of " << ATile;
    const TPoint screen = Screen(ADrop);
    Xdotool("xdotool " + At(screen));
    EXPECT_TRUE(PumpUntil([&] {
      TDragObject* drag = host->DragObject();
      return drag && drag->DragTarget() && drag->DragPos() == screen;
    })) << "the drag did not reach the canvas";
    Xdotool("xdotool mouseup 1");
    EXPECT_TRUE(PumpUntil([&] { return Root()->ComponentCount() == before + 1 && !host->DragItem(); }))
        << ATile << " not made";
    return Root()->ComponentCount() > before ? Root()->Components(before) : nullptr;
  }
  // Presses on the source pin, moves over the sink pin and releases there.
  void Connect(TRZEPinProxyPoint* AFrom, TRZEPinProxyPoint* ATo) {
    const TPoint a = ScreenOfPin(AFrom), b = ScreenOfPin(ATo);
    Xdotool("xdotool " + At(a) + " mousedown 1 " + At({(a.X + b.X) / 2, a.Y}) + " " + At(b) + " mouseup 1");
  }
  std::optional<TPoint> OnWire(TRZEPinProxyPoint* ASink) { return Korvane::OnWire(Form, ASink); }

  // Inspector rows.
  TInspectorNodesHost* Inspector() { return Form->ObjectInspectorForm()->NodesHost(); }
  Ref<IInspectorNode> Row(const String& AName) {
    for (const Ref<IInspectorNode>& row : Inspector()->VisibleRows())
      if (row->GetName() == AName) return row;
    return nullptr;
  }
  std::vector<String> RowNames() {
    std::vector<String> names;
    for (const Ref<IInspectorNode>& row : Inspector()->VisibleRows()) names.push_back(row->GetName());
    return names;
  }
  // Clicks the box's caption band and waits for the inspector to show ARow.
  void ClickBox(const String& AName, const String& ARow) {
    TRZEComponent* box = Box(AName);
    ASSERT_NE(box, nullptr) << AName;
    const TPoint screen = Screen({box->GetPosition().X + box->GetSize().cx / 2, box->GetPosition().Y + 6});
    Xdotool("xdotool " + At(screen) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Row(ARow) != nullptr; })) << AName << "'s " << ARow << " not shown";
  }
  // Clicks into the row's value, replaces the text by AText and presses Enter.
  void TypeIntoRow(const String& ARow, const std::string& AText) {
    Ref<IInspectorNode> row = Row(ARow);
    ASSERT_TRUE(row) << ARow;
    if (TScrollBox* box = Inspector()->ScrollBox()) {
      const int32_t top = Inspector()->GetNodeTop(row);
      const int32_t shown = box->VertScrollBar()->Position();
      if (top < shown || top + row->GetHeight() > shown + box->ClientHeight()) {
        Inspector()->ScrollTo(top);
        Application->DrainMessages();
      }
    }
    const TCXRect value = row.Query<IPropertyInspectorNode>()->GetValueRectangle();
    const TPoint at =
        Inspector()->ClientToScreen(TPoint{int32_t(value.X) + 12, Inspector()->GetNodeTop(row) + row->GetHeight() / 2});
    Xdotool("xdotool " + At(at) + " click 1");
    auto* line = static_cast<QLineEdit*>(Inspector()->InplaceEdit()->Inner());
    ASSERT_TRUE(PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) << ARow << "'s edit";
    Xdotool("xdotool key --clearmodifiers End shift+Home type '" + AText + "'");
    ASSERT_TRUE(PumpUntil([&] { return line->text().toStdString() == AText; })) << line->text().toStdString();
    Xdotool("xdotool key --clearmodifiers Return");
  }
  // Opens the File menu by its keys (Alt takes the menu bar, Down opens its
  // first menu) and picks the item by its letter.
  void FileMenu(const char* ALetter) {
    Keys("--delay 100 alt Down");
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activePopupWidget() != nullptr; })) << "File did not open";
    Xdotool(std::string("xdotool key --clearmodifiers ") + ALetter);
  }

  // What reopening must bring back: places and links of every box.
  std::map<String, TBoxState> Boxes() {
    std::map<String, TBoxState> all;
    for (int32_t i = 0; i < Root()->ComponentCount(); ++i) {
      TComponent* c = Root()->Components(i);
      TRZEComponent* box = Graph()->GetProxiesList()->GetComponentProxy(c, false);
      if (!box) continue;
      TBoxState& s = all[c->Name()];
      s.Place = box->GetPosition();
      for (TRZEPinProxyPoint* p : box->GetAllPins()->Items())
        for (int32_t k = 0; k < p->GetLinksCount(); ++k)
          if (TRZELink* l = p->GetLinks(k); l->GetBeginPoint() == p) {
            auto* owner = dynamic_cast<TComponent*>(l->GetEndPoint()->GetOwnerComponent());
            s.Links.push_back(p->GetShortName() + "->" + (owner ? owner->Name() : String("(state)")) + "." +
                              l->GetEndPoint()->GetShortName());
          }
    }
    return all;
  }
  int32_t RoutedLinks() {
    int32_t n = 0;
    for (const auto& [name, s] : Boxes()) n += int32_t(s.Links.size());
    return n;
  }
};

uintmax_t SizeOf(const fs::path& AFile) {
  std::error_code ec;
  const uintmax_t n = fs::file_size(AFile, ec);
  return ec ? 0 : n;
}

TEST_F(PinlaceIDEWalk, AUserBuildsDebugsRunsSavesAndReopensASignalChain) {
  const fs::path log = Home.File("chain.bin"), diagram = Home.File("chain.rzx");

  // 0: start. The window maps with the load list's categories and no box.
  {
    SCOPED_TRACE("step 0: start");
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 1600, 1000);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->RunButton->ClientToScreen(TPoint{0, 0}).Y > 0 && Form->Active(); }))
        << "the window is not mapped";
    EXPECT_EQ(Dialogs.Messages(), 0u);
    std::vector<String> categories;
    for (const Ref<IBasicComponentItem>& item : Form->ComponentToolbarForm()->Host()->Items().GetFilteredItems())
      categories.push_back(item->GetCaption());
    std::string all;
    for (const String& c : categories) all += c + " ";
    EXPECT_GE(categories.size(), 5u) << all;
    EXPECT_NE(std::find(categories.begin(), categories.end(), "WavoryGenerators"), categories.end()) << all;
    KeepShot("start");
  }

  // 1: the generator from the filtered toolbox onto (160, 160).
  {
    SCOPED_TRACE("step 1: signal gen");
    const int32_t steps = Steps();
    const TPoint drop{160, 160};
    TComponent* gen = DropFromToolbox("signal gen", "SignalGen", drop);
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(gen->Name(), "SignalGen1");
    TRZEComponent* box = Box("SignalGen1");
    ASSERT_NE(box, nullptr);
    // Snapped to the grid; the drawing's first box stands at its top-left zones.
    EXPECT_TRUE(PumpUntil([&] { return box->GetPosition() == TPoint{256, 256}; }))
        << box->GetPosition().X << "," << box->GetPosition().Y;
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_EQ(Caption(steps), "Create component");
    // Resting on a tile shows its hint.
    TComponentItem* tile = Tile("SignalGen");
    ASSERT_NE(tile, nullptr);
    const TPoint p = tile->GetAbsPosition();
    TComponentToolbarHost* host = Form->ComponentToolbarForm()->Host();
    Xdotool("xdotool " + At(host->ClientToScreen(TPoint{p.X + 18, p.Y + 18})));
    Xdotool("xdotool mousemove_relative --sync 1 1");
    EXPECT_TRUE(PumpUntil([&] {
      TAlphaHintWindow* w = Form->HintWindow()->HintWindow();
      return w && w->Visible();
    })) << "no tile hint";
    KeepShot("signal-gen");
  }

  // 2: the low pass and the logger; with the logger selected, "Recommend"
  // dims the tiles that could not take its pins.
  {
    SCOPED_TRACE("step 2: low pass, logger");
    ASSERT_NE(DropFromToolbox("low pass", "LowPass", {400, 160}), nullptr);
    ASSERT_NE(DropFromToolbox("logger", "Logger", {640, 160}), nullptr);
    EXPECT_NE(Box("LowPass1"), nullptr);
    EXPECT_NE(Box("Logger1"), nullptr);
    // Esc in the filter clears it.
    TEdit* filter = Form->ComponentToolbarForm()->FilterEdit;
    Xdotool("xdotool " + At(filter->ClientToScreen(TPoint{filter->Width() / 2, filter->Height() / 2})) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return filter->Focused(); }));
    Xdotool("xdotool key --clearmodifiers Escape");
    ASSERT_TRUE(PumpUntil([&] { return filter->Text().empty(); }));
    EXPECT_TRUE(Form->ComponentToolbarForm()->OnlyCompatibleSpeedButton->Down());
    ASSERT_TRUE(PumpUntil([&] { return Tile("SignalGen") != nullptr; }));
    int32_t dimmed = 0, shown = 0;
    std::function<void(TFilteredComponentItems&)> walk = [&](TFilteredComponentItems& AItems) {
      for (const Ref<IBasicComponentItem>& item : AItems.GetFilteredItems()) {
        if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get())) walk(c->GetItems());
        else (item->GetIsDimmed() ? dimmed : shown)++;
      }
    };
    walk(Form->ComponentToolbarForm()->Host()->Items());
    EXPECT_GT(dimmed, 0) << "nothing dimmed";
    EXPECT_GT(shown, 0);
    KeepShot("three-boxes");
  }

  // 3: two wires, each one "Connect" step.
  {
    SCOPED_TRACE("step 3: wires");
    const int32_t steps = Steps();
    Connect(Pin("SignalGen1", "Output"), Pin("LowPass1", "Input"));
    ASSERT_TRUE(PumpUntil([&] { return Pin("LowPass1", "Input")->GetLinksCount() == 1 && !Graph()->InConnecting(); }));
    Connect(Pin("LowPass1", "Output"), Pin("Logger1", "Input"));
    ASSERT_TRUE(PumpUntil([&] { return Pin("Logger1", "Input")->GetLinksCount() == 1 && !Graph()->InConnecting(); }));
    ASSERT_TRUE(Graph()->WaitForRouting(20000));
    EXPECT_TRUE(PumpUntil([&] { return OnWire(Pin("LowPass1", "Input")) && OnWire(Pin("Logger1", "Input")); }))
        << "the links are not routed";
    EXPECT_EQ(RoutedLinks(), 2);
    std::string captions;
    for (int32_t i = 0; i < Steps(); ++i) captions += Caption(i) + "; ";
    ASSERT_EQ(Steps(), steps + 2) << captions;
    EXPECT_EQ(Caption(steps), "Connect");
    EXPECT_EQ(Caption(steps + 1), "Connect");
    EXPECT_TRUE(PumpUntil([&] { return Form->UndoAction->Enabled(); }));
    KeepShot("wires");
  }

  // 4: the filter's cutoff and the log's file name, each one "Modified" step.
  {
    SCOPED_TRACE("step 4: inspector");
    ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Frequency"));
    int32_t steps = Steps();
    ASSERT_NO_FATAL_FAILURE(TypeIntoRow("Frequency", "500"));
    ASSERT_TRUE(PumpUntil([&] { return Property("LowPass1", "Frequency").AsExtended() == 500.0; })) << "not written";
    const int32_t now = Steps();
    std::string captions;
    for (int32_t i = 0; i < now; ++i) captions += Caption(i) + "; ";
    ASSERT_EQ(now, steps + 1) << captions;
    EXPECT_EQ(Caption(steps), "Modified");
    EXPECT_TRUE(PumpUntil([&] { return Form->SaveAction->Enabled(); }));
    ASSERT_NO_FATAL_FAILURE(ClickBox("Logger1", "FileName"));
    const std::vector<String> rows = RowNames();
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "Frequency"), rows.end()) << "the filter's rows shown";
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Ceiling"), rows.end());
    steps = Steps();
    ASSERT_NO_FATAL_FAILURE(TypeIntoRow("FileName", log.string()));
    ASSERT_TRUE(PumpUntil([&] { return Property("Logger1", "FileName").ToString() == String(log.string()); }))
        << Property("Logger1", "FileName").ToString();
    std::string typed;
    for (int32_t i = steps; i < Steps() && i < steps + 4; ++i) typed += Caption(i) + "; ";
    ASSERT_EQ(Steps(), steps + 1) << typed;
    EXPECT_EQ(Caption(steps), "Modified");
    KeepShot("inspector");
  }

  // 5: a debug run; resting on the filter's wire into the logger shows what travels on it.
  {
    SCOPED_TRACE("step 5: debug");
    Xdotool("xdotool " + At(Form->DebugButton->ClientToScreen(
                            TPoint{Form->DebugButton->Width() / 2, Form->DebugButton->Height() / 2})) +
            " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDebug; })) << "no debug run";
    ASSERT_TRUE(PumpUntil([&] { return SizeOf(log) > 0; })) << "no log file";
    const uintmax_t first = SizeOf(log);
    std::optional<TPoint> wire = OnWire(Pin("Logger1", "Input"));
    ASSERT_TRUE(wire);
    Xdotool("xdotool " + At(Screen(*wire)));
    Xdotool("xdotool mousemove_relative --sync 0 1");
    // The signal window in the control hint at its opacity, a trace drawn in its scope.
    TAlphaControlHostHintWindow* hint = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      hint = Form->DebugHintWindow()->HintWindow();
      return hint && hint->Visible() && hint->HostedControl();
    })) << "no signal window on the wire";
    EXPECT_EQ(hint->Alpha(), TAlphaControlHostHintWindow::Opacity);
    TControl* scope = FindControl(hint->HostedControl(), "TWYScope");
    ASSERT_NE(scope, nullptr) << hint->HostedControl()->ClassName();
    ASSERT_TRUE(PumpUntil([&] { return TracePixels(scope) > 20; }, 30)) << "no trace in the scope";
    ASSERT_TRUE(PumpUntil([&] { return SizeOf(log) > first; })) << "the log does not grow";
    KeepShot("debug");
  }

  // 6: Ctrl+F2 stops; F9 runs without the panels until 8 blocks are logged; Ctrl+F2 brings them back.
  {
    SCOPED_TRACE("step 6: run");
    const int32_t steps = Steps();
    Keys("ctrl+F2");
    ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign; })) << "Ctrl+F2 did not stop";
    Form->DesignForm()->DrawForm->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return Form->CanvasHasFocus(); }));
    Keys("F9");
    ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmExecute; })) << "F9 did not run";
    EXPECT_FALSE(Form->ObjectInspectorPanel->Visible());
    EXPECT_FALSE(Form->TollboxPanel->Visible());
    const uintmax_t blocks8 = uintmax_t(8) * Property("SignalGen1", "BufferSize").AsOrdinal() * sizeof(double);
    ASSERT_TRUE(PumpUntil([&] { return SizeOf(log) >= blocks8; }, 60)) << SizeOf(log) << " of " << blocks8 << " bytes";
    KeepShot("running");
    Keys("ctrl+F2");
    ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign; })) << "Ctrl+F2 did not stop";
    EXPECT_TRUE(Form->ObjectInspectorPanel->Visible());
    EXPECT_TRUE(Form->TollboxPanel->Visible());
    EXPECT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(RoutedLinks(), 2);
    EXPECT_EQ(Property("LowPass1", "Frequency").AsExtended(), 500.0);
    EXPECT_EQ(Steps(), steps);
  }

  // 7: Ctrl+S asks for the name in the save dialog.
  {
    SCOPED_TRACE("step 7: save");
    // The keys, then the dialog found and answered while the window serves its modal loop.
    Form->DesignForm()->DrawForm->SetFocus();
    const std::string dialog =
        Shell("xdotool windowfocus --sync " + std::to_string(uint64_t(Form->Widget()->winId())) +
              " key --clearmodifiers ctrl+s && d=$(timeout 30 xdotool search --sync --onlyvisible --name '^Save' | "
              "head -1) && [ -n \"$d\" ] && xdotool windowfocus --sync \"$d\" type --delay 10 '" +
              diagram.string() + "' && xdotool key Return && echo \"$d\"");
    const bool saved = PumpUntil([&] { return Form->DiagramFileName() == String(diagram.string()); }, 40);
    ASSERT_FALSE(dialog.empty()) << "no save dialog";
    ASSERT_TRUE(saved) << Form->DiagramFileName();
    int rc = -1;
    const std::string jq = "jq -e '.Content == \"Pinlace Diagram\" and .Version == \"2\" and "
                           "(.Product | startswith(\"Pinlace Studio\")) and "
                           "([.Units[0][\"*\"][] | select(.Type == \"Component\")] | length) == 3 and "
                           "([.. | .Links? // empty | .[]] | length) == 2 and "
                           "([.. | .TWYLowPass? // empty | .Frequency] == [500.0])' '" +
                           diagram.string() + "'";
    Shell(jq, &rc);
    EXPECT_EQ(rc, 0) << ReadText(diagram);
    EXPECT_TRUE(PumpUntil([&] { return Form->Caption().find(" (chain)") != String::npos; })) << Form->Caption();
    EXPECT_EQ(Form->MRU()->Items()->Strings(0), String(diagram.string()));
    EXPECT_TRUE(PumpUntil([&] { return !Form->SaveAction->Enabled(); }));
    KeepShot("saved");
  }

  // 8: File > New asks nothing; the Reopen arrow's entry brings the same diagram back.
  {
    SCOPED_TRACE("step 8: reopen");
    const std::map<String, TBoxState> before = Boxes();
    ASSERT_NO_FATAL_FAILURE(FileMenu("n"));
    ASSERT_TRUE(PumpUntil([&] { return Boxes().empty() && Form->DiagramFileName().empty(); }))
        << "File > New did not empty the diagram";
    EXPECT_EQ(Dialogs.Messages(), 0u);
    TSpeedButton* arrow = Form->ReopenButton;
    Xdotool("xdotool " + At(arrow->ClientToScreen(TPoint{arrow->Width() / 2, arrow->Height() / 2})) + " click 1");
    QMenu* menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      menu = static_cast<QMenu*>(Form->ReopenPopupMenu->PopupWidget());
      return menu && menu->isVisible() && !menu->actions().empty();
    })) << "no recent files";
    const QPoint item = menu->mapToGlobal(menu->actionGeometry(menu->actions()[0]).center());
    Xdotool("xdotool " + At({item.x(), item.y()}) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Form->DiagramFileName() == String(diagram.string()) && Boxes().size() == 3; }))
        << Form->DiagramFileName();
    ASSERT_TRUE(Graph()->WaitForRouting(20000));
    const std::map<String, TBoxState> after = Boxes();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, s] : before) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(after.count(name));
      EXPECT_EQ(after.at(name).Place, s.Place);
      EXPECT_EQ(after.at(name).Links, s.Links);
    }
    EXPECT_TRUE(PumpUntil([&] { return !Form->SaveAction->Enabled(); })) << "reopened modified";
    KeepShot("reopened");
  }

  // 9: the log equals the reference filter of the live (reopened) settings.
  {
    SCOPED_TRACE("step 9: log");
    const std::string rendered = ReadText(log);
    const size_t count = rendered.size() / sizeof(double);
    ASSERT_GE(count, size_t(8 * Property("SignalGen1", "BufferSize").AsOrdinal()));
    EXPECT_EQ(Property("SignalGen1", "SignalType").ToString(), "stTone");
    EXPECT_EQ(Property("SignalGen1", "Phase").AsExtended(), 0.0);
    EXPECT_EQ(Property("SignalGen1", "Offset").AsExtended(), 0.0);
    EXPECT_EQ(Property("LowPass1", "FilterType").ToString(), "ftFIR");
    EXPECT_EQ(Property("LowPass1", "WindowType").ToString(), "wtHamming");
    auto number = [](double v) {
      char b[64];
      std::snprintf(b, sizeof b, "%.17g", v);
      return std::string(b);
    };
    int rc = -1;
    const std::string reference = Shell(
        "/usr/bin/python3 '" + std::string(KV_SOURCE_DIR) +
            "/hosting/Korvane.LoaderInitialization/tests/fixtures/make_chain_reference.py' --out - --samples " +
            std::to_string(count) + " --rate " + number(Property("SignalGen1", "SampleRate").AsExtended()) +
            " --amplitude " + number(Property("SignalGen1", "Amplitude").AsExtended()) + " --tone " +
            number(Property("SignalGen1", "Frequency").AsExtended()) + " --cutoff " +
            number(Property("LowPass1", "Frequency").AsExtended()) + " --order " +
            std::to_string(Property("LowPass1", "Order").AsOrdinal()),
        &rc);
    ASSERT_EQ(rc, 0) << reference;
    std::vector<double> logged(count);
    std::memcpy(logged.data(), rendered.data(), count * sizeof(double));
    std::vector<double> expected;
    std::istringstream in(reference);
    for (double v; in >> v;) expected.push_back(v);
    ASSERT_EQ(expected.size(), count);
    double scale = 0, worst = 0;
    for (size_t i = 0; i < count; ++i) {
      scale = std::max(scale, std::fabs(expected[i]));
      worst = std::max(worst, std::fabs(expected[i] - logged[i]));
    }
    EXPECT_GT(scale, 0.0);
    EXPECT_LT(worst, 1e-9 * scale) << "worst " << worst << " of " << scale;
  }

  // 10: File > Exit closes without a question.
  {
    SCOPED_TRACE("step 10: exit");
    ASSERT_NO_FATAL_FAILURE(FileMenu("x"));
    ASSERT_TRUE(PumpUntil([&] { return !Form->Visible(); })) << "the window stays";
    EXPECT_EQ(Dialogs.Messages(), 0u);
    Form->Free();
    Form = nullptr;
    Application->DrainMessages();
    EXPECT_NE(Home.Settings().find("\"MRU1\"=\"" + diagram.string() + "\""), std::string::npos) << Home.Settings();
  }
}

// The signal chain demo in a debug run: resting on the filter's wire into
// the logger shows the signal window in the control hint (its opacity, a
// trace in its scope); the window's private connection adds no link, no undo
// step and no modification; the hint goes after its 5000 ms and the fade, and
// the next rest on the wire shows a new one.
TEST_F(PinlaceIDEWalk, TheFiltersWireShowsItsSignalWindowUntilTheHintGoes) {
  TMainFormStartup s;
  s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
  s.Arguments = {String(KV_SOURCE_DIR) + "/Demos/SignalChain.rzx"};
  Form = TMainForm::Create(nullptr, s);
  Form->SetWindowState(wsNormal);
  Form->SetBounds(0, 0, 1600, 1000);
  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return Form->RunButton->ClientToScreen(TPoint{0, 0}).Y > 0 && Form->Active(); }));
  ASSERT_TRUE(Graph()->WaitForRouting(20000));
  ASSERT_TRUE(PumpUntil([&] { return OnWire(Pin("Logger1", "Input")).has_value(); })) << "the wire is not routed";
  Xdotool("xdotool " + At(Form->DebugButton->ClientToScreen(
                          TPoint{Form->DebugButton->Width() / 2, Form->DebugButton->Height() / 2})) +
          " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDebug; })) << "no debug run";
  const int32_t steps = Steps(), links = RoutedLinks();
  const bool modified = Form->Graph()->IsModified();
  ASSERT_TRUE(PumpUntil([&] { return OnWire(Pin("Logger1", "Input")).has_value(); })) << "the wire is not routed";
  const TPoint wire = Screen(*OnWire(Pin("Logger1", "Input")));
  TRZEPinProxyPoint* input = Pin("Logger1", "Input");
  const int32_t peers = input->GetLinksCount();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "the next rest" : "the first rest");
    Xdotool("xdotool " + At(wire));
    Xdotool("xdotool mousemove_relative --sync 0 1");
    TAlphaControlHostHintWindow* hint = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      hint = Form->DebugHintWindow()->HintWindow();
      return hint && hint->Visible() && hint->HostedControl();
    })) << "no signal window on the wire";
    QElapsedTimer shown;
    shown.start();
    EXPECT_EQ(hint->Alpha(), TAlphaControlHostHintWindow::Opacity);
    TControl* scope = FindControl(hint->HostedControl(), "TWYScope");
    ASSERT_NE(scope, nullptr) << hint->HostedControl()->ClassName() << " " << hint->Text();
    ASSERT_TRUE(PumpUntil([&] { return TracePixels(scope) > 20; }, 30)) << "no trace in the scope";
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(RoutedLinks(), links);
    EXPECT_EQ(input->GetLinksCount(), peers);
    EXPECT_EQ(Form->Graph()->IsModified(), modified);
    KeepShot(round ? "hint-again" : "hint");
    // The pointer rests on: the hint goes by itself.
    ASSERT_TRUE(PumpUntil([&] {
      TAlphaControlHostHintWindow* w = Form->DebugHintWindow()->HintWindow();
      return !w || !w->Visible();
    }, 30)) << "the hint stays";
    EXPECT_GE(shown.elapsed(), 4000) << "the hint went early (it shows for 5000 ms, then fades)";
    // Away from the wire, so that the next rest is a new one.
    Xdotool("xdotool " + At(Screen({40, 40})));
    ASSERT_TRUE(PumpUntil([&] { return Form->DebugHintWindow()->HintWindow() == nullptr ||
                                  !Form->DebugHintWindow()->HintWindow()->Visible(); }));
  }
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(RoutedLinks(), links);
}

} // namespace
} // namespace Korvane

// A screen wide enough for the three boxes side by side at 100 %.
int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv, "1600x1000x24"); }
