// The toolbox under xdotool's pointer in a virtual X server, over the IDE's
// load list, positions from the live tiles and canvas: a drag starts only
// past 5 pixels, a drop on the canvas creates the tile's component at the
// snapped point with one undo step, a drop where nothing accepts creates
// nothing and leaves the tile picked; a box placed by a pick and a canvas
// click leaves the wire drawn next a step of its own; the filter bar's
// buttons take clicks; Ctrl+Z in the filter takes back its typing.
#include "ComponentToolbarUnit.h"
#include "DiagramInputSupport.h"
#include "ImageHint.h"
#include "InspectorInputSupport.h"
#include "MainFormUnit.h"
#include "PLPackages.h"
#include "RZEditorComponent.h"
#include "RZEditorDesigner.h"
#include "RZEditorDrawForm.h"
#include "RZEditorGraph.h"
#include "RZEditorToolForm.h"
#include "RZEditorUndo.h"
#include "ShellInputSupport.h"
#include "ShellTestSupport.h"
#include "ToolboxSetupFormUnit.h"

namespace Korvane {
namespace {

struct ToolboxInput : ::testing::Test {
  TSettingsHome Home;
  TMainForm* Form = nullptr;
  TComponentToolbarHost* Host = nullptr;
  TComponentItem* SignalGen = nullptr;

  void SetUp() override {
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 918, 645);
    Form->Show();
    Host = Form->ComponentToolbarForm()->Host();
    ASSERT_TRUE(PumpUntil([&] { return Host->ClientToScreen(TPoint{0, 0}).Y > 0; }));
    // The generators' category open, its first row in view.
    SignalGen = ShowToolboxTile(Form, "WavoryGenerators", "SignalGen");
    ASSERT_NE(SignalGen, nullptr);
  }
  void TearDown() override {
    if (Form) {
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
  }
  TPoint TileCentre() { return ToolboxTilePoint(Form, SignalGen); }
  TWinControl* Canvas() { return Form->DesignForm()->DrawForm->MainFrame; }
  // Presses on the tile and moves by ADelta; answers once the host saw the move.
  void PressAndMove(int32_t ADelta) {
    const TPoint c = TileCentre();
    Xdotool(MoveTo(c) + " mousedown 1");
    const TPoint to{c.X + ADelta, c.Y};
    Xdotool(MoveTo(to));
    const TPoint client = Host->ScreenToClient(to);
    ASSERT_TRUE(PumpUntil([&] { return Host->LastMovePos() == client || Host->DragItem(); })) << "no move seen";
  }
};

TEST_F(ToolboxInput, FivePixelsStartNoDragSixDoAndTheDropCreatesAtTheSnappedPoint) {
  auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
  ASSERT_NE(graph, nullptr);
  // A box first, at the drawing's top-left margin: the canvas then keeps a
  // later box where it is dropped (it moves boxes only to keep that margin).
  SignalGen->SelectSelf();
  Host->DoubleClick();
  TComponent* anchor = Form->RootComponent()->Components(Form->RootComponent()->ComponentCount() - 1);
  ASSERT_TRUE(PumpUntil([&] {
    TRZEComponent* b = graph->GetProxiesList()->GetComponentProxy(anchor, false);
    return b && b->GetPosition() == TPoint{256, 256};
  })) << "the first box is not at the margin";
  Form->ComponentToolbarForm()->ClearSelection();
  PressAndMove(5);
  EXPECT_EQ(Host->DragItem(), nullptr);
  Xdotool("xdotool mousemove_relative --sync 1 0");
  ASSERT_TRUE(PumpUntil([&] { return Host->DragItem() == SignalGen; })) << "no drag at 6 pixels";
  TComponent* root = Form->RootComponent();
  const int32_t before = root->ComponentCount();
  const int32_t undo = Form->Graph()->GetUndoList()->GetCount();
  TWinControl* canvas = Canvas();
  const TPoint client{canvas->ClientWidth() - 60 + 3, canvas->ClientHeight() - 60 + 5};
  const TPoint screen = canvas->ClientToScreen(client);
  Xdotool(MoveTo(screen));
  // Released once the drag is over the canvas at that point.
  ASSERT_TRUE(PumpUntil([&] {
    TDragObject* drag = Host->DragObject();
    return drag && drag->DragTarget() && drag->DragPos() == screen;
  })) << "the drag did not reach the canvas";
  Xdotool("xdotool mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return root->ComponentCount() == before + 1 && !Host->DragItem(); })) << "nothing made";
  TComponent* made = root->Components(before);
  EXPECT_EQ(made->ClassName(), "TWYSignalGen");
  TRZEComponent* box = graph->GetProxiesList()->GetComponentProxy(made, false);
  ASSERT_NE(box, nullptr);
  // The box lies at the snapped drop point.
  TRZDrawForm* view = Form->DesignForm()->DrawForm;
  auto snapped = [&] { return FixToGrid(graph->RecalculateZoomPoint(view->ScreenToClient(screen))); };
  EXPECT_TRUE(PumpUntil([&] { return box->GetPosition() == snapped(); }, 5))
      << box->GetPosition().X << "," << box->GetPosition().Y << " vs " << snapped().X << "," << snapped().Y;
  ASSERT_EQ(Form->Graph()->GetUndoList()->GetCount(), undo + 1);
  EXPECT_EQ(RZEUndoKindFormat(Form->Graph()->GetUndoList()->GetItem(undo)->GetKind()), "%d Components Created");
  // The drop ended on a target: the pick went up to the category.
  EXPECT_FALSE(Form->ComponentToolbarForm()->IsComponentSelected());
}

TEST_F(ToolboxInput, ADropWhereNothingAcceptsCreatesNothingAndLeavesTheTilePicked) {
  SignalGen->SelectSelf();
  PressAndMove(12);
  ASSERT_TRUE(PumpUntil([&] { return Host->DragItem() == SignalGen; })) << "no drag";
  TComponent* root = Form->RootComponent();
  const int32_t before = root->ComponentCount();
  // The tool bar's panel takes no drop.
  TWinControl* bar = Form->ToolbarPanel;
  Xdotool(MoveTo(bar->ClientToScreen(TPoint{bar->ClientWidth() - 40, bar->ClientHeight() / 2})) + " mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return !Host->DragItem(); })) << "the drag did not end";
  EXPECT_EQ(root->ComponentCount(), before);
  EXPECT_TRUE(Form->ComponentToolbarForm()->IsComponentSelected());
  EXPECT_EQ(Form->ComponentToolbarForm()->SelectedItem(), static_cast<IBasicComponentItem*>(SignalGen));
}

TEST_F(ToolboxInput, APressAndReleaseSelectsTheTileAndADoubleClickCreatesIt) {
  TComponent* root = Form->RootComponent();
  const int32_t before = root->ComponentCount();
  Xdotool(MoveTo(TileCentre()) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->ComponentToolbarForm()->SelectedItem() == SignalGen; })) << "not picked";
  EXPECT_EQ(root->ComponentCount(), before);
  Xdotool("xdotool click --repeat 2 --delay 80 1");
  ASSERT_TRUE(PumpUntil([&] { return root->ComponentCount() == before + 1; })) << "no component";
  EXPECT_EQ(root->Components(before)->ClassName(), "TWYSignalGen");
}

// The filter bar's buttons take real clicks where they are shown: "Expand
// All" opens every category, "Collapse All" closes them, "Auto Hide" stays
// down.
TEST_F(ToolboxInput, TheFilterBarsButtonsTakeClicksWhereTheyAreShown) {
  TComponentToolbarForm* box = Form->ComponentToolbarForm();
  auto centre = [](TControl* AButton) {
    return AButton->ClientToScreen(TPoint{AButton->Width() / 2, AButton->Height() / 2});
  };
  auto categories = [&](bool AExpanded) {
    size_t n = 0, all = 0;
    for (const Ref<IBasicComponentItem>& item : Host->Items().GetFilteredItems())
      if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get())) {
        ++all;
        n += c->GetIsExpanded() == AExpanded;
      }
    return all > 0 && n == all;
  };
  Xdotool(MoveTo(centre(box->ExpandSpeedButton)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return categories(true); })) << "Expand All";
  Xdotool(MoveTo(centre(box->CollapseSpeedButton)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return categories(false); })) << "Collapse All";
  ASSERT_FALSE(box->AutoCollapseSpeedButton->Down());
  Xdotool(MoveTo(centre(box->AutoCollapseSpeedButton)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return box->AutoCollapseSpeedButton->Down(); })) << "Auto Hide";
}

// The options window under the pointer and the keyboard: "Auto Hide" cleared
// with a click, 7 typed as the interval, "Large Font" ticked; closed, the
// hint window takes them, the settings hold them, and the IDE started again
// reads them back.
TEST_F(ToolboxInput, TheOptionsTakenByClicksAndKeysAreStoredAndReadBackAfterARestart) {
  TComponentToolbarForm* box = Form->ComponentToolbarForm();
  TImageHint* hint = Form->HintWindow();
  ASSERT_TRUE(hint->HideTimerEnabled());
  ASSERT_FALSE(hint->LargeFont());
  TToolboxSetupForm* options = nullptr;
  auto middle = [](TControl* AControl) {
    return AControl->ClientToScreen(TPoint{AControl->Width() / 2, AControl->Height() / 2});
  };
  TWhenShown step(
      [&] {
        options = TInspectorInputFixture::ShownForm<TToolboxSetupForm>();
        return options && options->LargeFontCheckBox->Width() > 0 &&
               options->IntervalSpinEdit->ClientToScreen(TPoint{0, 0}).Y > 0;
      },
      [&] {
        EXPECT_EQ(options->IntervalSpinEdit->Value(), 2);
        Xdotool(MoveTo(middle(options->CheckBoxAutoHide)) + " click 1");
        EXPECT_TRUE(PumpUntil([&] { return !options->CheckBoxAutoHide->Checked(); })) << "Auto Hide not cleared";
        Xdotool(MoveTo(middle(options->IntervalSpinEdit)) + " click 1 key ctrl+a type 7");
        EXPECT_TRUE(PumpUntil([&] { return options->IntervalSpinEdit->Value() == 7; })) << "7 not taken";
        Xdotool(MoveTo(middle(options->LargeFontCheckBox)) + " click 1");
        EXPECT_TRUE(PumpUntil([&] { return options->LargeFontCheckBox->Checked(); })) << "Large Font not ticked";
        // The virtual server has no window manager, so no close box: closed as the box closes it.
        options->Close();
      });
  Xdotool(MoveTo(middle(box->SetupButton)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return step.Ran() && !TInspectorInputFixture::ShownForm<TToolboxSetupForm>(); }))
      << "the options did not show or close";
  EXPECT_FALSE(hint->HideTimerEnabled());
  EXPECT_EQ(hint->Interval(), 7000u);
  EXPECT_TRUE(hint->LargeFont());
  const std::string settings = Home.Settings();
  const size_t key = settings.find("[Software\\Korvane\\PinlaceStudio\\Hint]");
  ASSERT_NE(key, std::string::npos) << settings;
  EXPECT_NE(settings.find("\"AutoHide\"=dword:00000000", key), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"AutoHideInterval\"=dword:00001b58", key), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"LargeFont\"=dword:00000001", key), std::string::npos) << settings;
  // The IDE started again.
  Form->Graph()->ClearModified();
  Form->Free();
  Form = nullptr;
  Application->DrainMessages();
  TMainFormStartup s;
  s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
  Form = TMainForm::Create(nullptr, s);
  hint = Form->HintWindow();
  EXPECT_FALSE(hint->HideTimerEnabled());
  EXPECT_EQ(hint->Interval(), 7000u);
  EXPECT_TRUE(hint->LargeFont());
}

// A tile picked and a click on the canvas (the way a box is placed without a
// drag) make the component as a step of its own: the wire drawn to it next
// is a step too, and Ctrl+Z takes only the wire away.
TEST_F(ToolboxInput, ABoxPlacedByAPickAndAClickKeepsTheNextWiresUndoStepItsOwn) {
  TRZEGraph* graph = DiagramGraph(Form);
  ASSERT_NE(graph, nullptr);
  // Wide enough for the canvas to show the generator's output pin.
  Form->SetBounds(0, 0, 1024, 700);
  TWinControl* view = Form->DesignForm()->DrawForm->Parent();
  ASSERT_TRUE(PumpUntil([&] { return view->ClientWidth() > 460; })) << "the canvas did not widen";
  // The wire's source: a generator made by the tile's double click.
  SignalGen->SelectSelf();
  Host->DoubleClick();
  TComponent* root = Form->RootComponent();
  ASSERT_TRUE(PumpUntil([&] { return BoxPin(Form, "SignalGen1", "Output") != nullptr; })) << "no generator";
  Form->ComponentToolbarForm()->ClearSelection();
  TComponentItem* lowPass = PickToolboxTile(Form, "LowPass");
  ASSERT_NE(lowPass, nullptr) << "not picked";
  const int32_t before = root->ComponentCount();
  const int32_t created = graph->GetUndoList()->GetCount();
  // Below the generator, clear of it: both boxes and the wire in view.
  TComponent* source = root->FindComponent("SignalGen1");
  const TPoint at = graph->GetProxiesList()->GetComponentProxy(source, false)->GetPosition();
  Xdotool(MoveTo(DiagramToScreen(Form, {at.X + 8, at.Y + 120})) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return root->ComponentCount() == before + 1; })) << "nothing made";
  ASSERT_EQ(root->Components(before)->Name(), "LowPass1");
  ASSERT_EQ(graph->GetUndoList()->GetCount(), created + 1) << "the creation is no step";
  // The wire from pin to pin, as the user draws it.
  TRZEPinProxyPoint* input = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (input = BoxPin(Form, "LowPass1", "Input")) != nullptr; }));
  TRZEPinProxyPoint* output = BoxPin(Form, "SignalGen1", "Output");
  ASSERT_NE(output, nullptr);
  const TPoint a = DiagramToScreen(Form, {output->GetAbsoluteX(), output->GetAbsoluteY()});
  const TPoint b = DiagramToScreen(Form, {input->GetAbsoluteX(), input->GetAbsoluteY()});
  Xdotool(MoveTo(a) + " mousedown 1; " + MoveTo({(a.X + b.X) / 2, a.Y}) + "; " + MoveTo(b) + " mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return input->GetLinksCount() == 1; })) << "no wire";
  ASSERT_EQ(graph->GetUndoList()->GetCount(), created + 2) << "the wire's step was dropped";
  EXPECT_EQ(graph->GetUndoList()->GetItem(created + 1)->GetKind(), TRZEUndoKind::Connect);
  // Ctrl+Z on the canvas: the wire goes, the low pass stays.
  Xdotool("xdotool key --clearmodifiers ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return graph->GetUndoList()->GetCount() == created + 1; })) << "no undo";
  ASSERT_NE(root->FindComponent("LowPass1"), nullptr) << "the undo took the component with the wire";
  TRZEPinProxyPoint* after = BoxPin(Form, "LowPass1", "Input");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->GetLinksCount(), 0);
}

// A picked tile the toolbox stops showing is picked no more: a filter typed
// that leaves it out, or "Collapse All" folding its category, gives the pick
// to the category still shown (or to nothing), and a click on an empty spot
// of the canvas then makes no component. A filter that keeps the tile keeps
// the pick. (The hidden tile stayed picked, and the click made it.)
TEST_F(ToolboxInput, APickTheToolboxStopsShowingMakesNothingOnTheCanvas) {
  TComponentToolbarForm* box = Form->ComponentToolbarForm();
  TComponentCategoryItem* generators = nullptr;
  for (const Ref<IBasicComponentItem>& item : Host->Items().GetAllItems())
    if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get()); c && c->GetCaption() == "WavoryGenerators")
      generators = c;
  ASSERT_NE(generators, nullptr);
  auto middle = [](TControl* AControl) {
    return AControl->ClientToScreen(TPoint{AControl->Width() / 2, AControl->Height() / 2});
  };
  TEdit* filter = box->FilterEdit;
  auto type = [&](const char* AText) {
    Xdotool(MoveTo(middle(filter)) + " click 1 key --clearmodifiers ctrl+a BackSpace type '" + AText + "'");
    ASSERT_TRUE(PumpUntil([&] { return filter->Text() == String(AText); })) << AText;
  };
  const struct {
    const char* Filter;   // typed after the pick (nullptr: "Collapse All" clicked)
    bool Picked;          // the tile stays picked
    bool CategoryPicked;  // else the pick went to the category
  } cases[] = {{"sig", true, false}, {"low pass", false, false}, {nullptr, false, true}};
  TComponent* root = Form->RootComponent();
  for (const auto& c : cases) {
    const std::string name = c.Filter ? c.Filter : "Collapse All";
    SignalGen = ShowToolboxTile(Form, "WavoryGenerators", "SignalGen");
    ASSERT_NE(SignalGen, nullptr) << name;
    Xdotool(MoveTo(TileCentre()) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return box->SelectedItem() == SignalGen; })) << name << ": not picked";
    if (c.Filter) {
      ASSERT_NO_FATAL_FAILURE(type(c.Filter));
    } else {
      Xdotool(MoveTo(middle(box->CollapseSpeedButton)) + " click 1");
      ASSERT_TRUE(PumpUntil([&] { return !generators->GetIsExpanded(); })) << name;
    }
    EXPECT_EQ(box->IsComponentSelected(), c.Picked) << name;
    EXPECT_EQ(box->SelectedItem() == static_cast<IBasicComponentItem*>(generators), c.CategoryPicked) << name;
    const int32_t before = root->ComponentCount();
    TWinControl* canvas = Canvas();
    Xdotool(MoveTo(canvas->ClientToScreen(TPoint{canvas->ClientWidth() - 40, canvas->ClientHeight() - 40})) +
            " click 1");
    if (c.Picked) {
      EXPECT_TRUE(PumpUntil([&] { return root->ComponentCount() == before + 1; })) << name << ": nothing made";
    } else {
      // The click reached the canvas: it took the focus.
      ASSERT_TRUE(PumpUntil([&] { return !Host->Focused() && !filter->Focused(); })) << name;
      Application->DrainMessages();
      EXPECT_EQ(root->ComponentCount(), before) << name << ": a tile no longer shown was made";
    }
    // Cleared for the next case.
    Xdotool(MoveTo(middle(filter)) + " click 1 key Escape");
    ASSERT_TRUE(PumpUntil([&] { return filter->Text().empty(); })) << name;
  }
}

// Ctrl+Z and Ctrl+Shift+Z typed in the filter take back and give again what
// was typed there, as in any edit field; the diagram keeps its steps. On
// the canvas the keys undo the diagram's step again. (They undid the box
// made last, with the filter's text left as typed.)
TEST_F(ToolboxInput, CtrlZInTheFilterTakesBackTheTypingNotADiagramStep) {
  SignalGen->SelectSelf();
  Host->DoubleClick();
  TComponent* root = Form->RootComponent();
  ASSERT_TRUE(PumpUntil([&] { return root->FindComponent("SignalGen1") != nullptr; })) << "no box";
  // Nothing picked: the click on the canvas below makes nothing.
  Form->ComponentToolbarForm()->ClearSelection();
  Application->DrainMessages();
  IRZEUndoItemsList* undo = Form->Graph()->GetUndoList().Get();
  IRZEUndoItemsList* redo = Form->Graph()->GetRedoList().Get();
  const int32_t steps = undo->GetCount();
  ASSERT_GT(steps, 0);
  TEdit* filter = Form->ComponentToolbarForm()->FilterEdit;
  Xdotool(MoveTo(filter->ClientToScreen(TPoint{filter->Width() / 2, filter->Height() / 2})) + " click 1 type sig");
  ASSERT_TRUE(PumpUntil([&] { return filter->Text() == "sig"; })) << "not typed";
  // Until the window has seen the focus in the field (its commands update when idle).
  PumpUntil([&] { return Form->UndoAction->ShortCut() == 0; }, 2);
  Xdotool("xdotool key --clearmodifiers ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return filter->Text() != "sig"; }, 5)) << "the typing was not taken back";
  // The typing went as one; the toolbox shows every category again.
  EXPECT_EQ(filter->Text(), "");
  EXPECT_FALSE(Form->ComponentToolbarForm()->FilterSpeedButton->Enabled());
  EXPECT_EQ(Host->Items().GetFilteredItems().size(), Host->Items().GetAllItems().size());
  Xdotool("xdotool key --clearmodifiers ctrl+shift+z");
  ASSERT_TRUE(PumpUntil([&] { return filter->Text() == "sig"; }, 5)) << "the typing was not given again";
  EXPECT_TRUE(Form->ComponentToolbarForm()->FilterSpeedButton->Enabled());
  Application->DrainMessages();
  EXPECT_EQ(undo->GetCount(), steps);
  EXPECT_EQ(redo->GetCount(), 0);
  EXPECT_NE(root->FindComponent("SignalGen1"), nullptr);
  // On the canvas Ctrl+Z is the diagram's.
  TWinControl* canvas = Canvas();
  Xdotool(MoveTo(canvas->ClientToScreen(TPoint{canvas->ClientWidth() - 40, canvas->ClientHeight() - 40})) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->UndoAction->ShortCut() == ShortCut('Z', {ssCtrl}); }, 5))
      << "the canvas did not take the focus";
  Xdotool("xdotool key --clearmodifiers ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return undo->GetCount() == steps - 1; })) << "no undo on the canvas";
  EXPECT_EQ(root->FindComponent("SignalGen1"), nullptr);
  EXPECT_EQ(filter->Text(), "sig");
}

} // namespace
} // namespace Korvane
