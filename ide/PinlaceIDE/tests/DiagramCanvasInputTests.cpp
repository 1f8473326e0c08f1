// The diagram canvas in the IDE's main window under xdotool's pointer and
// keys in a virtual X server, positions from the live boxes: a command that
// reads the diagram anew while a box is dragged (Ctrl+Z, F9, Ctrl+F2) ends
// the drag, so the release moves no box (neither the dragged one nor the
// selection the diagram read gives back) and pushes no step. On a form
// unit's form, moves, resizes and deletes undo and redo to exactly what was.
// What the diagram reports during an edit outside the commands (a drag, an
// inspector edit, a tile's double click, Add Form, the canvas menu's Delete
// Selected) is shown in one box. Edit > Cut, Copy and Paste on a unit's form
// take and give back its controls. A control or a box placed on a unit by a
// picked tile and a click is a step of its own, apart from the next edit's;
// the Delete key deletes on a unit's Design page as on the Main page.
// Arrange Filters, Select All and the zoom controls act on the unit whose
// Design page is shown; its arrangement is one step of the diagram. View >
// Grid and Rulers reach the units' Design pages. A box deleted or cut with
// its wires gets them back by Ctrl+Z on their routes; wires drawn by drags
// are kept by a save and a reopen.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "DiagramInputSupport.h"
#include "DiagramWiresSupport.h"
#include "InspectorInputSupport.h"
#include "JsonTestSupport.h"
#include "Korvane.Filer.h"
#include "Inspector.Buttons.h"
#include "RZEditorUndo.h"
#include "RZPinBindingManager.h"
#include "RZEFormDesignViewsFormUnit.h"
#include "RZEFormDesignerFormUnit.h"
#include "UndoListFormUnit.h"
#include "Vcl.Clipbrd.h"
#include "Korvane.Pinlace.Clipboard.h"

namespace Korvane {
namespace {

struct DiagramCanvasInput : TInspectorInputFixture {
  // Packages a test loads beside the window's go after the window, whose
  // diagram holds their components (the IDE unloads none while it runs).
  Ref<IPLPackages> Packages;
  void TearDown() override {
    CloseWindow();
    Packages = nullptr;
    TInspectorInputFixture::TearDown();
  }
  // The form library's package loaded beside the window's.
  void LoadFormPackage() {
    Packages = Ref<IPLPackages>(TPLPackages::Create([](const String& AText) { ADD_FAILURE() << AText; }, true));
    PLLoadIDEPackages(Packages.Get(), nullptr, {"FormixaBasicPkg.bpl"}, std::nullopt);
  }
  // The form designer of the unit Add Form made (the second page), or nullptr.
  TFormDesignerForm* UnitDesigner() {
    TPageControl* tabs = Form->ProjectViewForm()->PageControl;
    auto* view = tabs->PageCount() > 1 ? dynamic_cast<TRZEFormDesignViewsForm*>(tabs->Pages(1)->Controls(0)) : nullptr;
    return view ? view->DesignerForm() : nullptr;
  }
  // Project > Add Form, its page shown, until its form is.
  void AddAndShowUnitForm() {
    TPageControl* tabs = Form->ProjectViewForm()->PageControl;
    Form->AddFormCommand(nullptr);
    ASSERT_EQ(tabs->PageCount(), 2);
    tabs->SetActivePage(tabs->Pages(1));
    Form->ProjectViewForm()->PageControlChange(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return UnitDesigner() && UnitDesigner()->SelectOverlayWindow() != nullptr; }))
        << "the form is not shown";
  }
  // A new unit's Design page shown, until its canvas is: that canvas, or
  // nullptr (the failure reported).
  TRZDrawForm* ShowUnitDesignPage() {
    AddAndShowUnitForm();
    if (::testing::Test::HasFatalFailure()) return nullptr;
    TPageControl* tabs = Form->ProjectViewForm()->PageControl;
    auto* view = dynamic_cast<TRZEFormDesignViewsForm*>(tabs->Pages(1)->Controls(0));
    if (!view) {
      ADD_FAILURE() << "no Design page";
      return nullptr;
    }
    view->PageControl->SetActivePage(view->DesignTabSheet);
    TRZDrawForm* canvas = view->GetDesignForm()->DrawForm;
    if (PumpUntil([&] { return canvas->ClientToScreen(TPoint{0, 0}).Y > 0 && canvas->ClientWidth() > 300; }))
      return canvas;
    ADD_FAILURE() << "the Design page is not shown";
    return nullptr;
  }
  // The unit's graph of the moment (an undo or an open reads the units anew).
  TRZEGraph* UnitGraph() {
    return UnitDesigner() ? dynamic_cast<TRZEGraph*>(UnitDesigner()->Graph().Get()) : nullptr;
  }
  TRZEGraph* Graph() { return DiagramGraph(Form); }
  TRZEComponent* Box(const char* AName) {
    TComponent* c = Component(AName);
    return c ? Graph()->GetProxiesList()->GetComponentProxy(c, false) : nullptr;
  }
  // A point in the box's caption band, AX diagram units from its left, on the screen.
  TPoint Caption(TRZEComponent* ABox, int32_t AX) {
    return DiagramToScreen(Form, {ABox->GetPosition().X + AX, ABox->GetPosition().Y + 6});
  }
  // Every box's name and place: "SignalGen1:256,256 ...".
  String Places() {
    String text;
    for (TRZEBasicProxi* b : Graph()->FProxiesList)
      if (auto* c = dynamic_cast<TRZEComponent*>(b))
        text += c->GetComponent()->Name() + ":" + IntToStr(c->GetPosition().X) + "," + IntToStr(c->GetPosition().Y) + " ";
    return text;
  }
  int32_t RedoSteps() { return Form->Graph()->GetRedoList()->GetCount(); }
  // The double-click time let pass, so that the next press where one was
  // (this test's next, or the next test's) is a press of its own.
  void AwaitDoubleClickTime() {
    QElapsedTimer since;
    since.start();
    PumpUntil([&] { return since.elapsed() > Mouse->DoubleClickTime() + 50; });
  }
  // The menu ATitle opened by keys: Alt takes the menu bar to File, each
  // Right to the next shown menu (ARights of them), Down opens it.
  void OpenMenu(const char* ATitle, int32_t ARights) {
    Xdotool("xdotool windowfocus --sync " + std::to_string(FormWindow()) + " key --clearmodifiers alt");
    ASSERT_TRUE(PumpUntil([&] {
      QMenuBar* bar = Form->Widget()->window()->findChild<QMenuBar*>();
      return bar && bar->activeAction();
    })) << "Alt took no menu";
    std::string keys = "xdotool key";
    for (int32_t i = 0; i < ARights; ++i) keys += " Right";
    Xdotool(keys + " Down");
    ASSERT_TRUE(PumpUntil([&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      return menu && menu->title().remove(QChar('&')) == ATitle;
    })) << "the " << ATitle << " menu did not open";
  }
  void OpenEditMenu() { OpenMenu("Edit", 1); }
  // The message queue and the main thread's queue run until both are empty.
  void Settle() {
    Application->DrainMessages();
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
  }
  // Every wire has its route (a diagram just opened is routed a little later).
  bool Routed() { return Graph()->WaitForRouting(0) && WiresOf(Graph(), true).find("@0,0,0,0") == String::npos; }
  // The diagram saved to a file of its own, its selections left out (jq).
  std::string SavedWithoutSelections() {
    const String file = Home.File("saved-" + std::to_string(FSaves++) + ".rzx").string();
    Form->Graph()->SetModified();
    EXPECT_TRUE(Form->SaveDiaram(file, false));
    return Jq(ReadText(file), "del(.. | objects | .Selection)");
  }
  int FSaves = 0;
  // The ways to run Arrange Filters: the Edit menu, the Auto Arrange button,
  // and the menu AOpenCanvasMenu opens on the canvas shown.
  struct TArrangeWay {
    const char* How;
    std::function<void()> Do;
  };
  std::vector<TArrangeWay> ArrangeWays(const char* ACanvasMenu, const std::function<void()>& AOpenCanvasMenu) {
    return {{"Edit > Arrange Filters",
             [this] {
               ASSERT_NO_FATAL_FAILURE(OpenEditMenu());
               ASSERT_NO_FATAL_FAILURE(ClickMenuItem("Arrange Filters"));
             }},
            {"the Auto Arrange button",
             [this] {
               TSpeedButton* b = Form->ArrangeButton;
               Xdotool(MoveTo(b->ClientToScreen(TPoint{b->Width() / 2, b->Height() / 2})) + " click 1");
             }},
            {ACanvasMenu, [this, AOpenCanvasMenu] {
               ASSERT_NO_FATAL_FAILURE(AOpenCanvasMenu());
               ASSERT_NO_FATAL_FAILURE(ClickMenuItem("Arrange Filters"));
             }}};
  }
  // Runs AWay, which must change the places APlaces tells as one step of
  // the diagram that offers Save; AArranged looks at the result; then
  // Ctrl+Z must give the places back.
  void ExpectArrangedAsOneStep(const TArrangeWay& AWay, const std::function<String()>& APlaces,
                               const std::function<void()>& AArranged) {
    const String places = APlaces();
    const int32_t steps = UndoSteps();
    ASSERT_NO_FATAL_FAILURE(AWay.Do());
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_TRUE(PumpUntil([&] { return APlaces() != places; })) << "nothing arranged: " << places;
    Settle();
    EXPECT_EQ(UndoSteps(), steps + 1) << "not one step of the diagram";
    EXPECT_TRUE(Form->Graph()->IsModified()) << "Save is not offered";
    EXPECT_TRUE(PumpUntil([&] { return Form->SaveAction->Enabled(); }, 5));
    if (AArranged) AArranged();
    Xdotool("xdotool key --clearmodifiers ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps; })) << "nothing undone";
    Settle();
    EXPECT_EQ(APlaces(), places);
  }
  // The canvas of the unit Add Form made (an undo reads the units anew), or nullptr.
  TRZDrawForm* UnitCanvas() {
    TPageControl* pages = Form->ProjectViewForm()->PageControl;
    auto* v = pages->PageCount() > 1 ? dynamic_cast<TRZEFormDesignViewsForm*>(pages->Pages(1)->Controls(0)) : nullptr;
    return v ? v->GetDesignForm()->DrawForm : nullptr;
  }
  // A right click on the unit's canvas below its boxes: its menu opens.
  void RightClickBelowTheUnitsBoxes() {
    ASSERT_TRUE(PumpUntil([&] { return UnitCanvas() && UnitCanvas()->ClientToScreen(TPoint{0, 0}).Y > 0; }));
    int32_t bottom = 0;
    for (TRZEBasicProxi* b : UnitGraph()->FProxiesList)
      bottom = std::max(bottom, b->GetPosition().Y + b->GetOutsideHeight());
    const float z = UnitGraph()->GetZoom();
    Xdotool(MoveTo(UnitCanvas()->ClientToScreen(TPoint{int32_t(24 * z), int32_t(std::lround((bottom + 24) * z))})) +
            " click 3");
  }
  // The low-passes of the unit's diagram and their places: "LowPass1:0,0 ...".
  String UnitPlaces() {
    String text;
    if (!UnitGraph()) return text;
    for (TRZEBasicProxi* b : UnitGraph()->FProxiesList)
      if (auto* c = dynamic_cast<TRZEComponent*>(b); c && c->GetComponent()->ClassName() == "TWYLowPass")
        text += c->GetComponent()->Name() + ":" + IntToStr(c->GetPosition().X) + "," + IntToStr(c->GetPosition().Y) + " ";
    return text;
  }
  // Clicks the item AText of the open popup menu, once ABeforeClick (when
  // given) has looked at the state the menu opened in.
  void ClickMenuItem(const char* AText, const std::function<void()>& ABeforeClick = nullptr) {
    QMenu* menu = nullptr;
    QAction* item = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      item = nullptr;
      for (QAction* a : menu ? menu->actions() : QList<QAction*>())
        if (a->text().remove(QChar('&')).section(QChar('\t'), 0, 0) == AText && a->isEnabled()) item = a;
      return item != nullptr;
    })) << "no menu with " << AText;
    if (ABeforeClick) ABeforeClick();
    if (::testing::Test::HasFatalFailure()) return;
    const QPoint at = menu->mapToGlobal(menu->actionGeometry(item).center());
    Xdotool(MoveTo(TPoint{at.x(), at.y()}) + " click 1");
  }
  // ASteps undo steps made by keys: the low-pass selected by a click on its
  // caption, then moved a grid step right per Right key.
  void MoveLowPassByKeys(int32_t ASteps) {
    TRZEComponent* low = Box("LowPass1");
    ASSERT_NE(low, nullptr);
    Xdotool(MoveTo(Caption(low, 6)) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Graph()->FSelectedObjects->Contains(low); }));
    const int32_t start = UndoSteps();
    for (int32_t i = 1; i <= ASteps; ++i) {
      Xdotool("xdotool key Right");
      ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == start + i; })) << i;
    }
  }
  // Opens the undo list by a click on its arrow; ANewest: where its newest
  // step shows (the first node, or its group's first child), on the screen.
  void OpenUndoList(TPoint& ANewest) {
    // The arrow takes a click once the steps have enabled its action (the actions update when the window is idle).
    ASSERT_TRUE(PumpUntil([&] { return Form->UndoListAction->Enabled(); }));
    const TPoint arrow = Form->UndoListButton->ClientToScreen(
        TPoint{Form->UndoListButton->Width() / 2, Form->UndoListButton->Height() / 2});
    Xdotool(MoveTo(arrow) + " click 1");
    TUndoListForm* list = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (list = Form->UndoListForm()) && list->Visible(); })) << "no list";
    TTreeNode* top = list->TreeView->Items()->GetFirstNode();
    ASSERT_NE(top, nullptr);
    if (top->HasChildren()) top = top->GetFirstChild();
    const TRect r = top->DisplayRect(true);
    ANewest = list->TreeView->ClientToScreen(TPoint{r.Left + 4, (r.Top + r.Bottom) / 2});
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TInspectorInputFixture::SetUp());
    // Every box of the demo in view.
    Graph()->SetZoom(0.5f);
    Application->DrainMessages();
    ASSERT_TRUE(PumpUntil([&] { return Graph()->WaitForRouting(0); }));
  }
  // Presses on the logger, carries it aside, presses AKey with the button
  // held and waits for ADone; the release then changes nothing.
  template <class F> void DragAcross(const char* AKey, F&& ADone) {
    TRZEComponent* logger = Box("Logger1");
    ASSERT_NE(logger, nullptr);
    const TPoint from = Caption(logger, 6), to{from.X + 40, from.Y + 40};
    Xdotool(MoveTo(from) + " mousedown 1; " + MoveTo({from.X + 20, from.Y + 20}) + "; " + MoveTo(to));
    const TPoint canvasTo = Form->DesignForm()->DrawForm->ScreenToClient(to);
    ASSERT_TRUE(PumpUntil([&] { return Graph()->FRealMousePos == canvasTo; })) << "the drag did not reach its end";
    Xdotool(std::string("xdotool key ") + AKey);
    ASSERT_TRUE(PumpUntil(ADone)) << AKey << " did not run";
    Application->DrainMessages();
    const String places = Places();
    const int32_t undo = UndoSteps(), redo = RedoSteps();
    Xdotool("xdotool mouseup 1");
    ASSERT_TRUE(PumpUntil([] { return !TRZEButton::LeftButtonDown; })) << "no release";
    Application->DrainMessages();
    EXPECT_EQ(Places(), places);
    EXPECT_EQ(UndoSteps(), undo);
    EXPECT_EQ(RedoSteps(), redo);
  }
};

// The undone step gives back the low-pass where it stood, selected: the
// release moved it by the drag, pushing a step over the redo.
TEST_F(DiagramCanvasInput, CtrlZInABoxDragEndsTheDrag) {
  TRZEComponent* low = Box("LowPass1");
  ASSERT_NE(low, nullptr);
  const TPoint lowAt = low->GetPosition();
  // One step to undo: the low-pass clicked and moved a grid step with the arrow key.
  Xdotool(MoveTo(Caption(low, 6)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Graph()->FSelectedObjects->GetCount() == 1 && Graph()->FSelectedObjects->Contains(low); }));
  Xdotool("xdotool key Right");
  ASSERT_TRUE(PumpUntil([&] { return low->GetPosition().X == lowAt.X + 16; }));
  const int32_t steps = UndoSteps();
  ASSERT_NO_FATAL_FAILURE(DragAcross("ctrl+z", [&] {
    low = Box("LowPass1");
    return UndoSteps() == steps - 1 && low && Graph()->FSelectedObjects->Contains(low);
  }));
  EXPECT_EQ(low->GetPosition(), lowAt);
  EXPECT_EQ(RedoSteps(), 1);
}

// Run strips the panels beside the canvas and Stop brings them back, so the
// canvas moves under the pointer: the release moved the box by that too.
TEST_F(DiagramCanvasInput, RunAndStopInABoxDragEndTheDrag) {
  ASSERT_NO_FATAL_FAILURE(DragAcross("F9", [&] { return Form->Graph()->GetMode() == dmExecute; }));
  ASSERT_NO_FATAL_FAILURE(DragAcross("ctrl+F2", [&] { return Form->Graph()->GetMode() == dmDesign; }));
}

// Ctrl+Z (Ctrl+Shift+Z) while the undo (redo) list is open takes the step
// the list shows on top: the list closes without a choice, so a click where
// that step was undoes (redoes) nothing more. It stayed open, and the step
// it still offered was in no list any more: choosing it went through the
// whole history.
TEST_F(DiagramCanvasInput, UndoOrRedoByKeyClosesAnOpenStepListSoNoStaleStepIsChosen) {
  ASSERT_NE(Box("LowPass1"), nullptr);
  const TPoint lowAt = Box("LowPass1")->GetPosition();
  const int32_t start = UndoSteps();
  ASSERT_NO_FATAL_FAILURE(MoveLowPassByKeys(3));
  struct TCase {
    const char* Key;
    TSpeedButton* Arrow;
    TAction* List;
    int32_t UndoAfter; // the undo steps after the key
  };
  const TCase cases[] = {{"ctrl+z", Form->UndoListButton, Form->UndoListAction, start + 2},
                         {"ctrl+shift+z", Form->RedoListButton, Form->RedoListAction, start + 3}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    // The canvas keeps the keys: the list never takes the focus.
    Xdotool(MoveTo(Caption(Box("LowPass1"), 6)) + " click 1");
    // The arrow takes a click once the steps have enabled its action (the actions update when the window is idle).
    ASSERT_TRUE(PumpUntil([&] { return c.List->Enabled(); }));
    const TPoint arrow = c.Arrow->ClientToScreen(TPoint{c.Arrow->Width() / 2, c.Arrow->Height() / 2});
    Xdotool(MoveTo(arrow) + " click 1");
    TUndoListForm* list = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (list = Form->UndoListForm()) && list->Visible(); })) << "no list";
    TTreeNode* top = list->TreeView->Items()->GetFirstNode();
    ASSERT_NE(top, nullptr);
    // The newest step: the first node, or its group's first child.
    if (top->HasChildren()) top = top->GetFirstChild();
    const TRect r = top->DisplayRect(true);
    const TPoint newest = list->TreeView->ClientToScreen(TPoint{r.Left + 4, (r.Top + r.Bottom) / 2});
    Xdotool(std::string("xdotool key ") + c.Key);
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == c.UndoAfter; })) << "the key took no step";
    EXPECT_TRUE(PumpUntil([&] { return !Form->UndoListForm(); }, 5)) << "the list stayed open";
    Xdotool(MoveTo(newest) + " click 1");
    Application->DrainMessages();
    EXPECT_TRUE(PumpUntil([&] { return !Form->UndoListForm(); }, 5));
    Application->DrainMessages();
    EXPECT_EQ(UndoSteps(), c.UndoAfter);
    EXPECT_EQ(UndoSteps() + RedoSteps(), start + 3);
    for (TSpeedButton* b : {Form->UndoButton, Form->UndoListButton, Form->RedoButton, Form->RedoListButton})
      EXPECT_FALSE(b->Down());
  }
  EXPECT_EQ(Box("LowPass1")->GetPosition().X, lowAt.X + 48);
}

// Ctrl+O with the undo list open, the file dialog answered by keys (nothing
// pressed outside the list), reads another diagram: the list closes without
// a choice, as it does for Undo, Redo and Run. It stayed open over the new
// diagram, offering the old diagram's steps: one chosen walks through the
// new diagram's whole history (it is in none of its lists).
TEST_F(DiagramCanvasInput, OpeningAFileByKeysClosesAnOpenStepListSoNoStepOfTheOldDiagramIsChosen) {
  ASSERT_NE(Box("LowPass1"), nullptr);
  const TPoint lowAt = Box("LowPass1")->GetPosition();
  ASSERT_NO_FATAL_FAILURE(MoveLowPassByKeys(2));
  // As if saved: Ctrl+O goes straight to the file dialog.
  Form->Graph()->ClearModified();
  TPoint newest;
  ASSERT_NO_FATAL_FAILURE(OpenUndoList(newest));
  const std::string demo = std::string(KV_DEMOS) + "/SignalChain.rzx";
  const std::string asked = Xdotool(
      "xdotool windowfocus --sync " + std::to_string(FormWindow()) +
          " key --clearmodifiers ctrl+o && d=$(timeout 30 xdotool search --sync --onlyvisible --name '^Open$' | "
          "head -1) && [ -n \"$d\" ] && xdotool windowfocus --sync \"$d\" type --delay 10 '" + demo +
          "' && xdotool key Return && echo opened",
      nullptr, 60);
  ASSERT_EQ(asked, "opened\n") << "no open dialog";
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == 0 && Box("LowPass1"); })) << "the file was not read";
  EXPECT_TRUE(PumpUntil([&] { return !Form->UndoListForm(); }, 5)) << "the list stayed open over the new diagram";
  // A click where the old list's newest step was changes nothing.
  Xdotool(MoveTo(newest) + " click 1");
  Application->DrainMessages();
  EXPECT_TRUE(PumpUntil([&] { return !Form->UndoListForm(); }, 5));
  Application->DrainMessages();
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(RedoSteps(), 0);
  EXPECT_EQ(Box("LowPass1")->GetPosition(), lowAt);
  for (TSpeedButton* b : {Form->UndoButton, Form->UndoListButton, Form->RedoButton, Form->RedoListButton})
    EXPECT_FALSE(b->Down());
}

// File > New by keys (Alt, Down, N: the menu bar's first menu, its item
// without a short-cut) with the undo list open empties the diagram: the
// list closes without a choice, as for a file read. It stayed open over the
// new diagram offering the old one's steps, which are in none of the new
// diagram's lists: one chosen walks through its whole history.
TEST_F(DiagramCanvasInput, NewByKeysClosesAnOpenStepListSoNoStepOfTheOldDiagramIsChosen) {
  ASSERT_NE(Box("LowPass1"), nullptr);
  ASSERT_NO_FATAL_FAILURE(MoveLowPassByKeys(2));
  // As if saved: New asks nothing.
  Form->Graph()->ClearModified();
  TPoint newest;
  ASSERT_NO_FATAL_FAILURE(OpenUndoList(newest));
  // Alt alone takes the menu bar to its first menu (File), Down opens it.
  Xdotool("xdotool windowfocus --sync " + std::to_string(FormWindow()) + " key --clearmodifiers alt");
  ASSERT_TRUE(PumpUntil([&] {
    QMenuBar* bar = Form->Widget()->window()->findChild<QMenuBar*>();
    return bar && bar->activeAction();
  })) << "Alt took no menu";
  Xdotool("xdotool key Down");
  ASSERT_TRUE(PumpUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }))
      << "the File menu did not open";
  Xdotool("xdotool key n");
  ASSERT_TRUE(PumpUntil([&] { return !Box("LowPass1") && UndoSteps() == 0; })) << "New did not run";
  EXPECT_TRUE(PumpUntil([&] { return !Form->UndoListForm(); }, 5)) << "the list stayed open over the new diagram";
  Xdotool(MoveTo(newest) + " click 1");
  Application->DrainMessages();
  EXPECT_TRUE(PumpUntil([&] { return !Form->UndoListForm(); }, 5));
  Application->DrainMessages();
  EXPECT_EQ(Places(), "");
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(RedoSteps(), 0);
  for (TSpeedButton* b : {Form->UndoButton, Form->UndoListButton, Form->RedoButton, Form->RedoListButton})
    EXPECT_FALSE(b->Down());
}

// Undo, redo, Run and Stop read the whole diagram anew, its form units too,
// each of which gets a new tab: the project view stays on the tab (and the
// form unit's page) it showed. It went to the last form unit's "Form" page,
// whatever the user was editing, and that form became the designer's root.
TEST_F(DiagramCanvasInput, UndoRedoRunAndStopLeaveTheProjectViewOnItsTabAndPage) {
  ASSERT_NE(Form->AddForm(), nullptr);
  TPageControl* tabs = Form->ProjectViewForm()->PageControl;
  ASSERT_EQ(tabs->PageCount(), 2);
  auto clickTab = [&](TPageControl* APages, int32_t AIndex) {
    const TRect r = APages->TabRect(AIndex);
    Xdotool(MoveTo(APages->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2})) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return APages->ActivePageIndex() == AIndex; })) << "tab " << AIndex;
  };
  auto unitPages = [&] {
    auto* view = dynamic_cast<TRZEFormDesignViewsForm*>(tabs->Pages(1)->Controls(0));
    return view ? view->PageControl : nullptr;
  };
  ASSERT_NO_FATAL_FAILURE(clickTab(tabs, 0));
  TRZEComponent* low = Box("LowPass1");
  ASSERT_NE(low, nullptr);
  Xdotool(MoveTo(Caption(low, 6)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Graph()->FSelectedObjects->Contains(low); }));
  const int32_t steps = UndoSteps();
  Xdotool("xdotool key Right");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps + 1; }));
  struct TCase {
    const char* Key;
    std::function<bool()> Done;
  };
  const TCase onDiagram[] = {{"ctrl+z", [&] { return UndoSteps() == steps; }},
                             {"F9", [&] { return Form->Graph()->GetMode() == dmExecute; }},
                             {"ctrl+F2", [&] { return Form->Graph()->GetMode() == dmDesign; }}};
  for (const TCase& c : onDiagram) {
    SCOPED_TRACE(c.Key);
    Xdotool(std::string("xdotool key ") + c.Key);
    ASSERT_TRUE(PumpUntil(c.Done)) << "the key did nothing";
    Application->DrainMessages();
    EXPECT_EQ(tabs->ActivePageIndex(), 0);
    EXPECT_EQ(Form->EditorDesigner()->GetRootComponent(), static_cast<TComponent*>(Form->RootComponent()));
  }
  // On the form unit's "Design" page.
  ASSERT_NO_FATAL_FAILURE(clickTab(tabs, 1));
  ASSERT_NE(unitPages(), nullptr);
  ASSERT_NO_FATAL_FAILURE(clickTab(unitPages(), 1));
  Xdotool("xdotool key ctrl+shift+z");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps + 1; })) << "nothing redone";
  Application->DrainMessages();
  EXPECT_EQ(tabs->ActivePageIndex(), 1);
  ASSERT_NE(unitPages(), nullptr);
  EXPECT_EQ(unitPages()->ActivePageIndex(), 1);
}

// Project > Add Form is a step, and the next step is taken after it: a
// rename then undone by Ctrl+Z gives back the old name and leaves the unit.
// The command made no step and left the diagram's last snapshot as it stood
// before the unit, so the rename's step held the diagram without it and
// undoing the rename took the whole unit away.
TEST_F(DiagramCanvasInput, AddFormIsAStepAndUndoingTheNextEditKeepsTheUnit) {
  TPageControl* tabs = Form->ProjectViewForm()->PageControl;
  const int32_t before = UndoSteps();
  Form->AddFormCommand(nullptr);
  ASSERT_EQ(tabs->PageCount(), 2);
  auto designer = [&]() -> TFormDesignerForm* {
    auto* view = tabs->PageCount() > 1 ? dynamic_cast<TRZEFormDesignViewsForm*>(tabs->Pages(1)->Controls(0)) : nullptr;
    return view ? view->DesignerForm() : nullptr;
  };
  ASSERT_NE(designer(), nullptr);
  EXPECT_EQ(UndoSteps(), before + 1) << "Add Form made no step";
  ASSERT_TRUE(PumpUntil([&] { return designer()->SelectOverlayWindow() != nullptr; })) << "the form is not shown";
  // Renamed as the inspector does: the name set, the designer told.
  designer()->SetName("Settings");
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  ASSERT_EQ(UndoSteps(), before + 2);
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == before + 1; })) << "nothing undone";
  Application->DrainMessages();
  ASSERT_NE(designer(), nullptr) << "undoing the rename took the unit away";
  EXPECT_EQ(designer()->Name(), "Form1");
  EXPECT_EQ(tabs->PageCount(), 2);
  // Undone once more, the unit goes; redone, it comes back.
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == before; })) << "nothing undone";
  Application->DrainMessages();
  EXPECT_EQ(tabs->PageCount(), 1);
  Xdotool("xdotool key ctrl+shift+z");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == before + 1; })) << "nothing redone";
  Application->DrainMessages();
  EXPECT_EQ(tabs->PageCount(), 2);
  ASSERT_NE(designer(), nullptr);
  EXPECT_EQ(designer()->Name(), "Form1");
}


// The Delete key takes the selected box with its wires as one step; Ctrl+Z
// gives back the box and every wire on its pins and route, Ctrl+Shift+Z takes
// them again.
TEST_F(DiagramCanvasInput, TheDeleteKeyTakesABoxWithItsWiresAndUndoGivesThemBackOnTheirRoutes) {
  TRZEComponent* low = Box("LowPass1");
  ASSERT_NE(low, nullptr);
  Settle();
  ASSERT_TRUE(PumpUntil([&] { return Routed(); })) << "the opened diagram's wires were never routed";
  const String before = WiresOf(Graph(), true);
  const int32_t steps = UndoSteps();
  Xdotool(MoveTo(Caption(low, 6)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == std::vector<TObject*>{Component("LowPass1")}; }));
  Settle();
  Xdotool("xdotool key Delete");
  ASSERT_TRUE(PumpUntil([&] { return !Component("LowPass1"); })) << "the Delete key deleted nothing";
  ASSERT_TRUE(PumpUntil([&] { return Graph()->WaitForRouting(0); }));
  Settle();
  const String after = WiresOf(Graph());
  EXPECT_EQ(after, "Logger1.Progress>Progress. ");
  EXPECT_EQ(UndoSteps(), steps + 1);
  Xdotool("xdotool key --clearmodifiers ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return Box("LowPass1") != nullptr; })) << "nothing undone";
  // The wires given back are routed again after the undo: wait for their routes.
  PumpUntil([&] { return Graph()->WaitForRouting(0) && WiresOf(Graph(), true) == before; });
  EXPECT_EQ(WiresOf(Graph(), true), before);
  Xdotool("xdotool key --clearmodifiers ctrl+shift+z");
  ASSERT_TRUE(PumpUntil([&] { return !Component("LowPass1"); })) << "nothing redone";
  Settle();
  EXPECT_EQ(WiresOf(Graph()), after);
  AwaitDoubleClickTime();
}

// Boxes cut by Ctrl+X and pasted by Ctrl+V: a wire between two of them comes
// back between the pasted boxes; a wire to a box left behind goes with the
// cut and does not come back. Ctrl+Z twice gives back every wire on its pins
// and route.
TEST_F(DiagramCanvasInput, BoxesCutAndPastedByKeysKeepTheWiresBetweenThemAndUndoGivesBackEveryWire) {
  struct TCase {
    const char* Name;
    bool WithLogger;
    const char *Cut, *Pasted;
  } const cases[] = {
      {"the low-pass and the logger", true, "", "LowPass1.Output>Logger1.Input "},
      {"the low-pass alone", false, "Logger1.Progress>Progress. ", "Logger1.Progress>Progress. "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(PumpUntil([&] { return Graph()->WaitForRouting(0) && Routed(); }));
    Settle();
    const String before = WiresOf(Graph(), true);
    TRZEComponent* low = Box("LowPass1");
    TRZEComponent* log = Box("Logger1");
    ASSERT_TRUE(low && log);
    Graph()->ClearSelection();
    Form->EditorDesigner()->ClearSelection();
    Graph()->RefreshSelection();
    AwaitDoubleClickTime();
    Xdotool(MoveTo(Caption(low, 6)) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == std::vector<TObject*>{Component("LowPass1")}; }));
    if (c.WithLogger) {
      Xdotool("xdotool keydown shift; " + MoveTo(Caption(log, 6)) + " click 1; xdotool keyup shift");
      ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection().size() == 2; }));
    }
    Settle();
    const int32_t steps = UndoSteps();
    Xdotool("xdotool key --clearmodifiers ctrl+x");
    ASSERT_TRUE(PumpUntil([&] { return !Component("LowPass1"); })) << "nothing cut";
    Settle();
    EXPECT_EQ(WiresOf(Graph()), c.Cut);
    Xdotool("xdotool key --clearmodifiers ctrl+v");
    ASSERT_TRUE(PumpUntil([&] { return Box("LowPass1") && Box("Logger1"); })) << "nothing pasted";
    ASSERT_TRUE(PumpUntil([&] { return Graph()->WaitForRouting(0); }));
    Settle();
    EXPECT_EQ(WiresOf(Graph()), c.Pasted);
    EXPECT_EQ(UndoSteps(), steps + 2);
    Xdotool("xdotool key --clearmodifiers ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps + 1; }));
    Xdotool("xdotool key --clearmodifiers ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps; }));
    // The wires given back are routed again after the undo (a routing run may
    // start only once the restored diagram is shown): wait for their routes.
    PumpUntil([&] { return Graph()->WaitForRouting(0) && WiresOf(Graph(), true) == before; });
    EXPECT_EQ(WiresOf(Graph(), true), before);
  }
  AwaitDoubleClickTime();
}

// Wires drawn by drags (one replacing a wire into an input that takes one)
// are kept by a save and a reopen of the file.
TEST_F(DiagramCanvasInput, WiresDrawnByDragsAreKeptByASaveAndAReopen) {
  struct TDrag {
    const char *FromBox, *FromPin, *ToBox, *ToPin;
  } const drags[] = {{"SignalGen1", "Output", "Logger1", "Input"}, {"LowPass1", "Output", "LowPass1", "Input"}};
  for (const TDrag& d : drags) {
    SCOPED_TRACE(std::string(d.FromBox) + "." + d.FromPin + " to " + d.ToBox + "." + d.ToPin);
    TRZEPinProxyPoint* from = BoxPin(Form, d.FromBox, d.FromPin);
    TRZEPinProxyPoint* to = BoxPin(Form, d.ToBox, d.ToPin);
    ASSERT_TRUE(from && to);
    const TPoint a = DiagramToScreen(Form, {from->GetAbsoluteX(), from->GetAbsoluteY()});
    const TPoint b = DiagramToScreen(Form, {to->GetAbsoluteX(), to->GetAbsoluteY()});
    AwaitDoubleClickTime();
    Xdotool(MoveTo(a) + " mousedown 1; " + MoveTo({a.X, a.Y + 30}) + "; " + MoveTo(b) + "; xdotool mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return from->IsConnectedTo(to) && !Graph()->InConnecting(); }))
        << WiresOf(Graph()) << (Graph()->InConnecting() ? " (the wire is open)" : "");
  }
  Settle();
  const String drawn = WiresOf(Graph());
  EXPECT_EQ(drawn, "Logger1.Progress>Progress. LowPass1.Output>LowPass1.Input SignalGen1.Output>Logger1.Input ");
  const String file = Home.File("wires.rzx").string();
  ASSERT_TRUE(Form->SaveDiaram(file, false));
  CloseWindow();
  ASSERT_NO_FATAL_FAILURE(OpenFile(file));
  ASSERT_TRUE(PumpUntil([&] { return Box("LowPass1") && Graph()->WaitForRouting(0); }));
  Settle();
  EXPECT_EQ(WiresOf(Graph()), drawn);
  AwaitDoubleClickTime();
}


// A wire let go past the canvas's visible part, over the panel beside it
// under which a pin of the canvas lies, joins nothing: the wire stays open
// on the pointer as over the empty canvas, and Esc ends it. It joined that
// pin, which the user could not see, replacing the wire it held.
TEST_F(DiagramCanvasInput, AWireLetGoOverThePanelBesideTheCanvasJoinsNoPinHiddenThere) {
  // At full size the logger lies past the canvas's right edge, under the inspector.
  Graph()->SetZoom(1.0f);
  ASSERT_TRUE(PumpUntil([&] { return Graph()->WaitForRouting(0); }));
  Settle();
  TRZEPinProxyPoint* out = BoxPin(Form, "SignalGen1", "Output");
  TRZEPinProxyPoint* hidden = BoxPin(Form, "Logger1", "Input");
  ASSERT_TRUE(out && hidden);
  TRZDrawForm* canvas = Form->DesignForm()->DrawForm;
  ASSERT_NE(canvas->Parent(), nullptr);
  const TPoint a = DiagramToScreen(Form, {out->GetAbsoluteX(), out->GetAbsoluteY()});
  const TPoint b = DiagramToScreen(Form, {hidden->GetAbsoluteX(), hidden->GetAbsoluteY()});
  ASSERT_GT(b.X, canvas->Parent()->ClientToScreen(TPoint{canvas->Parent()->ClientWidth(), 0}).X) << "the pin is in view";
  const String before = WiresOf(Graph());
  const int32_t steps = UndoSteps();
  Xdotool(MoveTo(a) + " mousedown 1; " + MoveTo({a.X, a.Y + 30}) + "; " + MoveTo(b) + "; xdotool mouseup 1");
  // The button is up before the press has come too: the wait is for the wire
  // left open after the release (and a wire ended by it fails the wait).
  EXPECT_TRUE(PumpUntil([&] { return Graph()->InConnecting() && !TRZEButton::LeftButtonDown; })) << "no release";
  Settle();
  EXPECT_EQ(WiresOf(Graph()), before);
  EXPECT_EQ(UndoSteps(), steps);
  EXPECT_TRUE(Graph()->InConnecting());
  Xdotool(MoveTo(a) + "; xdotool key Escape");
  ASSERT_TRUE(PumpUntil([&] { return !Graph()->InConnecting(); }));
  EXPECT_EQ(WiresOf(Graph()), before);
  AwaitDoubleClickTime();
}

} // namespace
} // namespace Korvane

namespace Korvane {
namespace {

// Edit > Cut, Copy and Paste by keys on a form unit's form: a cut label is on
// the clipboard (jq) and gone, pasted it comes back onto the form in its
// place, and a copy pasted beside stands on the form too; each is one step of
// the diagram that Ctrl+Z takes back. Copy and Cut took the root diagram's
// selection, which holds nothing of a unit: the cut deleted the label and the
// clipboard held no item, and Paste went into the root diagram.
TEST_F(DiagramCanvasInput, CutCopyAndPasteOnAUnitsFormTakeAndGiveBackItsControls) {
  LoadFormPackage();
  ASSERT_NO_FATAL_FAILURE(AddAndShowUnitForm());
  auto designer = [&] { return UnitDesigner(); };
  auto type = GetClass("TJQLabel");
  ASSERT_NE(type, nullptr);
  std::vector<String> names;
  for (const TRect r : {TRect{100, 100, 160, 140}, TRect{200, 100, 260, 140}}) {
    auto* c = dynamic_cast<TControl*>(Form->EditorDesigner()->CreateComponent(GetClassTypeInfo(type), false));
    ASSERT_NE(c, nullptr);
    c->SetParent(designer());
    c->SetBoundsRect(r);
    designer()->AddComponentHook(c);
    names.push_back(c->Name());
  }
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  auto label = [&](const String& AName) {
    return designer() ? dynamic_cast<TControl*>(designer()->FindComponent(AName)) : nullptr;
  };
  auto select = [&](size_t AIndex) {
    TControl* c = label(names[AIndex]);
    Xdotool(MoveTo(designer()->ClientToScreen(TPoint{c->Left() + 20, c->Top() + 20})) + " click 1");
    ASSERT_TRUE(PumpUntil([&] {
      return designer()->ControlFrames().size() == 1 && designer()->ControlFrames()[0]->GetControl() == c;
    }));
    Application->DrainMessages();
  };
  // Edit (the menu bar's second shown menu), then the item of AKey.
  auto edit = [&](const char* AKey) {
    ASSERT_NO_FATAL_FAILURE(OpenEditMenu());
    Xdotool(std::string("xdotool key ") + AKey);
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    Application->DrainMessages();
  };
  auto onForm = [&](const String& AName) {
    TControl* c = label(AName);
    return c && c->Parent() == designer();
  };
  // Labels in the saved file: the unit's and the root diagram's.
  int saves = 0;
  auto stored = [&](int AUnit) {
    const String file = Home.File("cut-" + std::to_string(saves++) + ".rzx").string();
    Form->Graph()->SetModified();
    EXPECT_TRUE(Form->SaveDiaram(file, false));
    const std::string where = AUnit ? "[.Units[0][\"Sub Graphs\"][0][\"*\"][]" : "[.Units[0][\"*\"][]";
    return Jq(ReadText(file), where + " | select(.Instance.TJQLabel) | "
                                      "\"\\(.Name) \\(.Instance.TJQLabel.Left),\\(.Instance.TJQLabel.Top)\"]");
  };
  const int32_t first = UndoSteps();
  ASSERT_NO_FATAL_FAILURE(select(0));
  ASSERT_NO_FATAL_FAILURE(edit("t"));
  ASSERT_TRUE(PumpUntil([&] { return !label(names[0]); })) << "the cut did not delete the label";
  EXPECT_EQ(Jq(Clipboard()->AsText(), "[.[\"*\"][] | .Name]"), "[\"" + names[0] + "\"]")
      << "the clipboard holds the cut label";
  EXPECT_EQ(UndoSteps(), first + 1);
  ASSERT_NO_FATAL_FAILURE(edit("p"));
  ASSERT_TRUE(PumpUntil([&] { return label(names[0]) != nullptr; })) << "nothing was pasted onto the form";
  EXPECT_TRUE(onForm(names[0]));
  EXPECT_EQ(label(names[0])->BoundsRect(), (TRect{100, 100, 160, 140}));
  EXPECT_EQ(UndoSteps(), first + 2);
  EXPECT_EQ(stored(1), "[\"" + names[1] + " 200,100\",\"" + names[0] + " 100,100\"]");
  EXPECT_EQ(stored(0), "[]") << "pasted into the root diagram";
  // A copy of the second pasted beside it: a third label on the form.
  ASSERT_NO_FATAL_FAILURE(select(1));
  ASSERT_NO_FATAL_FAILURE(edit("c"));
  EXPECT_EQ(Jq(Clipboard()->AsText(), "[.[\"*\"][] | .Name]"), "[\"" + names[1] + "\"]");
  ASSERT_NO_FATAL_FAILURE(edit("p"));
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == first + 3; })) << "the paste made no step";
  std::vector<String> copies;
  for (int32_t i = 0; i < designer()->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(designer()->Components(i));
        c && c->ClassType() == type && std::find(names.begin(), names.end(), c->Name()) == names.end())
      copies.push_back(c->Name());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(onForm(copies[0]));
  // Ctrl+Z takes the two pastes and the cut back, one by one.
  for (int32_t i = 2; i >= 0; --i) {
    Xdotool("xdotool key ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == first + i; })) << "undo to " << i;
    Application->DrainMessages();
  }
  EXPECT_TRUE(onForm(names[0]));
  EXPECT_TRUE(onForm(names[1]));
  EXPECT_FALSE(label(copies[0]));
  EXPECT_EQ(stored(1), "[\"" + names[0] + " 100,100\",\"" + names[1] + " 200,100\"]");
  // The form itself selected (a click on the empty form), copied and pasted:
  // the unit keeps its one form and its labels, and nothing is reported.
  Xdotool(MoveTo(designer()->ClientToScreen(TPoint{400, 300})) + " click 1");
  ASSERT_TRUE(PumpUntil([&] {
    Ref<IObjectArrayList> sel = Form->EditorDesigner()->GetSelectedComponents();
    return sel && sel->GetCount() == 1 && sel->GetItem(0) == designer();
  })) << "the form was not selected";
  TScriptedDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  ASSERT_NO_FATAL_FAILURE(edit("c"));
  const int32_t count = designer()->ComponentCount();
  ASSERT_NO_FATAL_FAILURE(edit("p"));
  Application->DrainMessages();
  EXPECT_EQ(designer()->ComponentCount(), count);
  EXPECT_EQ(Form->Graph()->GetSubGraphs()->GetCount(), 1);
  EXPECT_EQ(dialogs.Requests().size(), 0u);
  EXPECT_EQ(dialogs.Pending(), 1u);
}

// Moves, a resize and a delete made on a form unit's form with real drags
// and keys: each Ctrl+Z gives back exactly the places and sizes there were,
// each Ctrl+Shift+Z what the gesture made, on the live controls and in the
// saved file (jq).
TEST_F(DiagramCanvasInput, UndoAndRedoOnAUnitsFormGiveBackExactlyWhatWas) {
  LoadFormPackage();
  ASSERT_NO_FATAL_FAILURE(AddAndShowUnitForm());
  auto designer = [&] { return UnitDesigner(); };
  // Two labels put on the form as a creation puts them, one step.
  auto type = GetClass("TJQLabel");
  ASSERT_NE(type, nullptr);
  std::vector<String> names;
  for (const TRect r : {TRect{100, 100, 160, 140}, TRect{200, 100, 260, 140}}) {
    auto* c = dynamic_cast<TControl*>(Form->EditorDesigner()->CreateComponent(GetClassTypeInfo(type), false));
    ASSERT_NE(c, nullptr);
    c->SetParent(designer());
    c->SetBoundsRect(r);
    designer()->AddComponentHook(c);
    names.push_back(c->Name());
  }
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  // "L,T,W,H" of each label (or "none"), live and in a saved file.
  auto live = [&] {
    std::string out;
    for (const String& n : names) {
      auto* c = designer() ? dynamic_cast<TControl*>(designer()->FindComponent(n)) : nullptr;
      out += c ? std::to_string(c->Left()) + "," + std::to_string(c->Top()) + "," + std::to_string(c->Width()) + "," +
                     std::to_string(c->Height()) + " "
               : "none ";
    }
    return out;
  };
  int saves = 0;
  auto stored = [&] {
    const String file = Home.File("unit-" + std::to_string(saves++) + ".rzx").string();
    Form->Graph()->SetModified();
    EXPECT_TRUE(Form->SaveDiaram(file, false));
    const std::string text = ReadText(file);
    std::string out;
    for (const String& n : names) {
      const std::string b = Jq(text, "[.Units[0][\"Sub Graphs\"][0][\"*\"][] | select(.Name == \"" + n +
                                         "\") | .Instance.TJQLabel | \"\\(.Left),\\(.Top),\\(.Width),\\(.Height)\"]");
      out += b == "[]" ? "none " : b.substr(2, b.size() - 4) + " ";
    }
    return out;
  };
  auto at = [&](TPoint AClient) { return designer()->ClientToScreen(AClient); };
  std::vector<std::string> states{live()};
  ASSERT_EQ(states[0], "100,100,60,40 200,100,60,40 ");
  ASSERT_EQ(stored(), states[0]);
  const int32_t first = UndoSteps();
  auto settle = [&](int32_t ASteps) {
    EXPECT_TRUE(PumpUntil([&] { return UndoSteps() == ASteps; })) << UndoSteps() << " steps, not " << ASteps;
    Application->DrainMessages();
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
  };
  // A press is never the second of a double click (which the form swallows).
  QElapsedTimer lastPress;
  auto pressApart = [&] {
    if (lastPress.isValid()) PumpUntil([&] { return lastPress.elapsed() > Mouse->DoubleClickTime() + 50; });
    lastPress.start();
  };
  auto click = [&](TPoint AClient) {
    pressApart();
    Xdotool(MoveTo(at(AClient)) + " click 1");
  };
  auto drag = [&](TPoint AFrom, TPoint ATo) {
    pressApart();
    Xdotool(MoveTo(at(AFrom)) + " mousedown 1 && " + MoveTo(at({(AFrom.X + ATo.X) / 2, (AFrom.Y + ATo.Y) / 2})) +
            " && " + MoveTo(at(ATo)) + " mouseup 1");
  };
  // A click on the label names[AIndex] at AAt, until it alone is selected.
  auto select = [&](TPoint AAt, size_t AIndex) {
    click(AAt);
    ASSERT_TRUE(PumpUntil([&] {
      return designer()->ControlFrames().size() == 1 &&
             designer()->ControlFrames()[0]->GetControl() == designer()->FindComponent(names[AIndex]);
    }));
    Application->DrainMessages();
  };
  // A move of the first by (30, 20).
  ASSERT_NO_FATAL_FAILURE(select({120, 120}, 0));
  drag({120, 120}, {150, 140});
  settle(first + 1);
  states.push_back(live());
  EXPECT_EQ(states.back(), "130,120,60,40 200,100,60,40 ");
  // The second sized by its right handle to 100 wide.
  ASSERT_NO_FATAL_FAILURE(select({220, 120}, 1));
  drag({261, 119}, {300, 119});
  settle(first + 2);
  states.push_back(live());
  EXPECT_EQ(states.back(), "130,120,60,40 200,100,100,40 ");
  // The first deleted (Edit > Delete).
  ASSERT_NO_FATAL_FAILURE(select({150, 140}, 0));
  Form->UpdateCommands();
  ASSERT_TRUE(Form->DeleteAction->Enabled());
  Form->DeleteAction->Execute();
  settle(first + 3);
  states.push_back(live());
  EXPECT_EQ(states.back(), "none 200,100,100,40 ");
  EXPECT_EQ(stored(), states.back());
  // Undone one by one, then redone.
  for (int32_t i = int32_t(states.size()) - 2; i >= 0; --i) {
    SCOPED_TRACE("undone to " + std::to_string(i));
    Xdotool("xdotool key ctrl+z");
    settle(first + i);
    EXPECT_EQ(live(), states[size_t(i)]);
    EXPECT_EQ(stored(), states[size_t(i)]);
  }
  for (size_t i = 1; i < states.size(); ++i) {
    SCOPED_TRACE("redone to " + std::to_string(i));
    Xdotool("xdotool key ctrl+shift+z");
    settle(first + int32_t(i));
    EXPECT_EQ(live(), states[i]);
    EXPECT_EQ(stored(), states[i]);
  }
  // Ctrl+Z with a move under way: the release moves nothing and makes no step.
  Xdotool("xdotool key ctrl+z");
  settle(first + 2);
  ASSERT_EQ(live(), states[2]);
  click({150, 140});
  ASSERT_TRUE(PumpUntil([&] {
    return designer()->ControlFrames().size() == 1 &&
           designer()->ControlFrames()[0]->GetControl() == designer()->FindComponent(names[0]);
  }));
  pressApart();
  Xdotool(MoveTo(at({150, 140})) + " mousedown 1 && " + MoveTo(at({160, 150})) + " && " + MoveTo(at({170, 160})));
  ASSERT_TRUE(PumpUntil([&] { return designer()->InComponentMove(); }));
  Xdotool("xdotool key ctrl+z");
  settle(first + 1);
  Xdotool("xdotool mouseup 1");
  Application->DrainMessages();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  EXPECT_EQ(UndoSteps(), first + 1);
  EXPECT_EQ(Form->Graph()->GetRedoList()->GetCount(), 2);
  EXPECT_EQ(live(), states[1]);
  EXPECT_EQ(stored(), states[1]);
  CloseWindow();
}

// A label cut by keys from one form unit's form and pasted on another's:
// it stands on the second form in its place, a real control of it (a click
// selects it, its frame shows), stored under the second unit only (jq);
// Ctrl+Z takes the paste and the cut back, one step each.
TEST_F(DiagramCanvasInput, ACutLabelPastedOnAnotherUnitsFormStandsThere) {
  LoadFormPackage();
  TPageControl* tabs = Form->ProjectViewForm()->PageControl;
  Form->AddFormCommand(nullptr);
  Form->AddFormCommand(nullptr);
  ASSERT_EQ(tabs->PageCount(), 3);
  auto designer = [&](int32_t AUnit) {
    auto* view = dynamic_cast<TRZEFormDesignViewsForm*>(tabs->Pages(AUnit)->Controls(0));
    return view ? view->DesignerForm() : nullptr;
  };
  auto show = [&](int32_t AUnit) {
    tabs->SetActivePage(tabs->Pages(AUnit));
    Form->ProjectViewForm()->PageControlChange(nullptr);
    ASSERT_TRUE(PumpUntil([&] {
      return designer(AUnit)->SelectOverlayWindow() != nullptr && designer(AUnit)->ClientToScreen({0, 0}).Y > 0;
    }));
    Settle();
  };
  ASSERT_NO_FATAL_FAILURE(show(1));
  auto* c =
      dynamic_cast<TControl*>(Form->EditorDesigner()->CreateComponent(GetClassTypeInfo(GetClass("TJQLabel")), false));
  ASSERT_NE(c, nullptr);
  c->SetParent(designer(1));
  c->SetBoundsRect({120, 90, 180, 130});
  designer(1)->AddComponentHook(c);
  const String name = c->Name();
  Form->EditorDesigner()->Modified();
  Settle();
  auto edit = [&](const char* AKey) {
    ASSERT_NO_FATAL_FAILURE(OpenEditMenu());
    Xdotool(std::string("xdotool key ") + AKey);
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    Settle();
  };
  auto clickOn = [&](int32_t AUnit, TPoint AClient) {
    Xdotool(MoveTo(designer(AUnit)->ClientToScreen(AClient)) + " click 1");
  };
  int saves = 0;
  auto stored = [&] {
    const String file = Home.File("units-" + std::to_string(saves++) + ".rzx").string();
    Form->Graph()->SetModified();
    EXPECT_TRUE(Form->SaveDiaram(file, false));
    return Jq(ReadText(file), "[.Units[0][\"Sub Graphs\"][] | [.[\"*\"][] | select(.Instance.TJQLabel) | "
                              "\"\\(.Name) \\(.Instance.TJQLabel.Left),\\(.Instance.TJQLabel.Top)\"]]");
  };
  const std::string before = stored();
  EXPECT_EQ(before, "[[\"" + name + " 120,90\"],[]]");
  const int32_t first = UndoSteps();
  clickOn(1, {140, 110});
  ASSERT_TRUE(PumpUntil([&] { return designer(1)->ControlFrames().size() == 1; }));
  ASSERT_NO_FATAL_FAILURE(edit("t"));
  ASSERT_TRUE(PumpUntil([&] { return !designer(1)->FindComponent(name); })) << "not cut";
  ASSERT_NO_FATAL_FAILURE(show(2));
  ASSERT_NO_FATAL_FAILURE(edit("p"));
  ASSERT_TRUE(PumpUntil([&] { return designer(2)->FindComponent(name) != nullptr; })) << "not pasted on the second";
  auto* pasted = dynamic_cast<TControl*>(designer(2)->FindComponent(name));
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->Parent(), designer(2));
  EXPECT_EQ(pasted->BoundsRect(), (TRect{120, 90, 180, 130}));
  EXPECT_EQ(UndoSteps(), first + 2);
  EXPECT_EQ(stored(), "[[],[\"" + name + " 120,90\"]]");
  Xdotool(MoveTo(designer(2)->ClientToScreen({400, 300})) + " click 1");
  Settle();
  QElapsedTimer apart;
  apart.start();
  PumpUntil([&] { return apart.elapsed() > Mouse->DoubleClickTime() + 50; });
  clickOn(2, {140, 110});
  ASSERT_TRUE(PumpUntil([&] {
    return designer(2)->ControlFrames().size() == 1 && designer(2)->ControlFrames()[0]->GetControl() == pasted;
  })) << "a click does not select the pasted label";
  for (int32_t i = 1; i >= 0; --i) {
    Xdotool("xdotool key ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == first + i; })) << "undo to " << i;
    Settle();
  }
  EXPECT_EQ(stored(), before);
  auto* back = dynamic_cast<TControl*>(designer(1)->FindComponent(name));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Parent(), designer(1));
  EXPECT_EQ(designer(2)->FindComponent(name), nullptr);
  CloseWindow();
}

} // namespace
} // namespace Korvane
namespace Korvane {
namespace {

// A double click on a control's tile while a form unit's form is current
// puts the control on that form, selected with its frame; one Ctrl+Z takes it
// back and Ctrl+Shift+Z gives it again, on the form, its box where it was
// placed. The placement of its box on the unit's Design page, made when the
// views next painted, was a step of its own, which the first Ctrl+Z undid
// while the form showed no change. The control was made owned
// by the form but with no parent: it did not show, took no clicks, and was
// stored in the file all the same.
TEST_F(DiagramCanvasInput, ADoubleClickedControlTileGoesOnTheCurrentUnitsForm) {
  // The toolbox lists the packages loaded before the window.
  CloseWindow();
  LoadFormPackage();
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(AddAndShowUnitForm());
  auto designer = [&] { return UnitDesigner(); };
  TComponentItem* tile = ShowToolboxTile(Form, "Formixa", "Label");
  ASSERT_NE(tile, nullptr);
  const int32_t steps = UndoSteps();
  Xdotool(MoveTo(ToolboxTilePoint(Form, tile)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->ComponentToolbarForm()->SelectedItem() == tile; })) << "not picked";
  Xdotool("xdotool click --repeat 2 --delay 80 1");
  auto label = [&]() -> TControl* {
    return designer() ? dynamic_cast<TControl*>(designer()->FindComponent("Label1")) : nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return label() != nullptr; })) << "no label";
  Application->DrainMessages();
  EXPECT_EQ(label()->Parent(), designer()) << "the label is not on the form";
  EXPECT_EQ(designer()->ComponentHooks().size(), 1u);
  EXPECT_EQ(Form->EditorDesigner()->GetSelection(), std::vector<TObject*>{label()});
  ASSERT_EQ(designer()->ControlFrames().size(), 1u);
  EXPECT_EQ(designer()->ControlFrames()[0]->GetControl(), label());
  const TRect at = label()->BoundsRect();
  // Its box on the unit's Design page is placed by the time the views have
  // painted it (the navigation view paints the current diagram): the
  // placement is no step of its own, which the first Ctrl+Z would undo while
  // the form showed no change.
  auto graph = [&]() -> TRZEGraph* {
    return designer() ? dynamic_cast<TRZEGraph*>(designer()->Graph().Get()) : nullptr;
  };
  auto box = [&]() -> TRZEComponent* {
    return label() && graph() ? graph()->FProxiesList.GetComponentProxy(label(), false) : nullptr;
  };
  ASSERT_NE(box(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !graph()->FUnarrangedFilters.ContainsItem(box()); })) << "the box is not placed";
  Application->DrainMessages();
  const TPoint placed = box()->GetPosition();
  const int32_t made = UndoSteps();
  EXPECT_EQ(made, steps + 1) << "the creation is not one step";
  // Undone, it goes; redone, it is on the form again where it was.
  for (int32_t i = made; i > steps; --i) {
    Xdotool("xdotool key ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == i - 1; })) << "nothing undone";
  }
  Application->DrainMessages();
  EXPECT_EQ(label(), nullptr);
  for (int32_t i = steps; i < made; ++i) {
    Xdotool("xdotool key ctrl+shift+z");
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == i + 1; })) << "nothing redone";
  }
  Application->DrainMessages();
  ASSERT_NE(label(), nullptr);
  EXPECT_EQ(label()->Parent(), designer());
  EXPECT_EQ(label()->BoundsRect(), at);
  ASSERT_NE(box(), nullptr);
  EXPECT_EQ(box()->GetPosition(), placed) << "the box came back elsewhere";
  EXPECT_EQ(UndoSteps(), made);
  CloseWindow();
}

// A control placed on a unit's form by a picked tile and a click is a step
// of its own and the base of the next: a move of it right after is a step
// too, one Ctrl+Z takes only the move back and leaves the control where it
// was made, a second takes the control, and redoing both gives the moved one.
TEST_F(DiagramCanvasInput, AControlPlacedByAPickAndAClickKeepsTheNextMovesUndoStepItsOwn) {
  CloseWindow();
  LoadFormPackage();
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(AddAndShowUnitForm());
  auto designer = [&] { return UnitDesigner(); };
  TComponentItem* tile = ShowToolboxTile(Form, "Formixa", "Label");
  ASSERT_NE(tile, nullptr);
  const int32_t steps = UndoSteps();
  Xdotool(MoveTo(ToolboxTilePoint(Form, tile)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->ComponentToolbarForm()->SelectedItem() == tile; })) << "not picked";
  QElapsedTimer lastPress;
  lastPress.start();
  auto pressApart = [&] {
    PumpUntil([&] { return lastPress.elapsed() > Mouse->DoubleClickTime() + 50; });
    lastPress.start();
  };
  auto at = [&](TPoint AClient) { return designer()->ClientToScreen(AClient); };
  pressApart();
  Xdotool(MoveTo(at({100, 100})) + " click 1");
  auto label = [&]() -> TControl* {
    return designer() ? dynamic_cast<TControl*>(designer()->FindComponent("Label1")) : nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return label() != nullptr; })) << "no label";
  ASSERT_TRUE(PumpUntil([&] { return designer()->ControlFrames().size() == 1; })) << "the label is not selected";
  auto graph = [&]() -> TRZEGraph* {
    return designer() ? dynamic_cast<TRZEGraph*>(designer()->Graph().Get()) : nullptr;
  };
  auto box = [&]() -> TRZEComponent* {
    return label() && graph() ? graph()->FProxiesList.GetComponentProxy(label(), false) : nullptr;
  };
  ASSERT_NE(box(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !graph()->FUnarrangedFilters.ContainsItem(box()); })) << "the box is not placed";
  Application->DrainMessages();
  const int32_t made = UndoSteps();
  ASSERT_EQ(made, steps + 1) << "the creation is not one step";
  const TRect placed = label()->BoundsRect();
  // The label moved by (30, 20) with the mouse.
  const TPoint from{(placed.Left + placed.Right) / 2, (placed.Top + placed.Bottom) / 2};
  pressApart();
  Xdotool(MoveTo(at(from)) + " mousedown 1 && " + MoveTo(at({from.X + 15, from.Y + 10})) + " && " +
          MoveTo(at({from.X + 30, from.Y + 20})) + " mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return label() && label()->Left() == placed.Left + 30; })) << "not moved";
  Application->DrainMessages();
  const TRect moved = label()->BoundsRect();
  EXPECT_EQ(moved, (TRect{placed.Left + 30, placed.Top + 20, placed.Right + 30, placed.Bottom + 20}));
  EXPECT_EQ(UndoSteps(), made + 1) << "the move is no step of its own";
  // One Ctrl+Z: the label is back where it was made, still on the form.
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == made; })) << "nothing undone";
  Application->DrainMessages();
  ASSERT_NE(label(), nullptr) << "the creation went with the move";
  EXPECT_EQ(label()->Parent(), designer());
  EXPECT_EQ(label()->BoundsRect(), placed);
  // A second takes the creation; the redo of both gives the moved label.
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps; })) << "nothing undone";
  Application->DrainMessages();
  EXPECT_EQ(label(), nullptr);
  for (int32_t i = steps; i < made + 1; ++i) {
    Xdotool("xdotool key ctrl+shift+z");
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == i + 1; })) << "nothing redone";
  }
  Application->DrainMessages();
  ASSERT_NE(label(), nullptr);
  EXPECT_EQ(label()->BoundsRect(), moved);
  CloseWindow();
}

// A box placed on a unit's Design page by a picked tile and a click is the
// base of the next step of the root diagram (whose lists Ctrl+Z walks): a
// move of the box right after (a step of the unit's own list too, which
// nothing walks) is one step of its own there: one Ctrl+Z takes only the move
// back, Ctrl+Shift+Z gives it again, and the file saved then holds the moved
// box and opens with it there.
TEST_F(DiagramCanvasInput, ABoxPlacedOnAUnitsDesignPageByAPickAndAClickKeepsTheNextMovesStepItsOwn) {
  TRZDrawForm* canvas = ShowUnitDesignPage();
  ASSERT_NE(canvas, nullptr);
  ASSERT_NE(UnitGraph(), nullptr);
  // The drawing's margin and the box in view.
  UnitGraph()->SetZoom(0.5f);
  Application->DrainMessages();
  TComponentItem* lowPass = PickToolboxTile(Form, "LowPass");
  ASSERT_NE(lowPass, nullptr) << "not picked";
  const int32_t steps = UndoSteps();
  auto toScreen = [&](TPoint ADiagram) {
    const float z = UnitGraph()->GetZoom();
    return canvas->ClientToScreen({int32_t(std::lround(ADiagram.X * z)), int32_t(std::lround(ADiagram.Y * z))});
  };
  Xdotool(MoveTo(toScreen({96, 96})) + " click 1");
  auto box = [&]() -> TRZEComponent* {
    TComponent* c = UnitDesigner() ? UnitDesigner()->FindComponent("LowPass1") : nullptr;
    return c ? UnitGraph()->GetProxiesList()->GetComponentProxy(c, false) : nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return box() != nullptr; })) << "nothing made";
  ASSERT_TRUE(PumpUntil([&] { return !Form->ComponentToolbarForm()->IsComponentSelected(); }));
  Application->DrainMessages();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  const int32_t made = UndoSteps();
  ASSERT_EQ(made, steps + 1) << "the creation is not one step";
  // Where the box stands against the form's box (the drawing keeps its
  // top-left box at its margin, so a move of that box shifts the others).
  auto formBox = [&]() -> TRZEComponent* {
    return UnitDesigner() ? UnitGraph()->GetProxiesList()->GetComponentProxy(UnitDesigner(), false) : nullptr;
  };
  ASSERT_NE(formBox(), nullptr);
  auto standing = [&] {
    return TPoint{box()->GetPosition().X - formBox()->GetPosition().X,
                  box()->GetPosition().Y - formBox()->GetPosition().Y};
  };
  const TPoint placed = standing();
  // The box dragged by its caption a few grid steps right and down.
  const TPoint from = toScreen({box()->GetPosition().X + 20, box()->GetPosition().Y + 6});
  QElapsedTimer sincePress;
  sincePress.start();
  PumpUntil([&] { return sincePress.elapsed() > Mouse->DoubleClickTime() + 50; });
  Xdotool(MoveTo(from) + " mousedown 1; " + MoveTo({from.X + 20, from.Y + 20}) + "; " +
          MoveTo({from.X + 40, from.Y + 40}));
  const TPoint canvasTo = canvas->ScreenToClient({from.X + 40, from.Y + 40});
  ASSERT_TRUE(PumpUntil([&] { return UnitGraph()->FRealMousePos == canvasTo; })) << "the drag did not reach its end";
  Xdotool("xdotool mouseup 1");
  ASSERT_TRUE(PumpUntil([] { return !TRZEButton::LeftButtonDown; })) << "no release";
  ASSERT_TRUE(PumpUntil([&] { return box() && standing() != placed; })) << "not moved";
  Application->DrainMessages();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  const TPoint moved = standing();
  EXPECT_EQ(moved, (TPoint{placed.X + 80, placed.Y + 80}));
  ASSERT_EQ(UndoSteps(), made + 1) << "the move is no step of its own";
  // One Ctrl+Z: the box is back where it was placed.
  Xdotool("xdotool key --clearmodifiers ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == made; })) << "nothing undone";
  Application->DrainMessages();
  ASSERT_NE(box(), nullptr) << "the creation went with the move";
  EXPECT_EQ(standing(), placed);
  // Ctrl+Shift+Z: moved again.
  Xdotool("xdotool key --clearmodifiers ctrl+shift+z");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == made + 1; })) << "nothing redone";
  Application->DrainMessages();
  ASSERT_NE(box(), nullptr);
  EXPECT_EQ(standing(), moved);
  // Saved, the file holds the box where it was moved to; opened again, so is the diagram.
  const String file = Home.File("moved.rzx").string();
  ASSERT_TRUE(Form->SaveDiaram(file, false));
  const std::string places = Jq(ReadText(file), "[.Units[0][\"Sub Graphs\"][0][\"*\"][] | select(.Name == "
                                                "\"LowPass1\" or .Name == \"Form1\") | {(.Name): [.X, .Y]}] | add | "
                                                "[.LowPass1[0] - .Form1[0], .LowPass1[1] - .Form1[1]]");
  EXPECT_EQ(places, "[" + std::to_string(moved.X) + "," + std::to_string(moved.Y) + "]");
  CloseWindow();
  ASSERT_NO_FATAL_FAILURE(OpenFile(file));
  ASSERT_TRUE(PumpUntil([&] { return UnitDesigner() != nullptr; })) << "no unit";
  ASSERT_NE(box(), nullptr);
  ASSERT_NE(formBox(), nullptr);
  EXPECT_EQ(standing(), moved);
  CloseWindow();
}

// The Delete key deletes what is selected on a unit's Design page, as on the
// Main page's canvas, as one step that Ctrl+Z takes back: the key had its
// command only while the Main page's canvas had the focus, so on a unit's
// canvas it did nothing.
TEST_F(DiagramCanvasInput, TheDeleteKeyOnAUnitsDesignPageDeletesTheSelectedBox) {
  TRZDrawForm* canvas = ShowUnitDesignPage();
  ASSERT_NE(canvas, nullptr);
  ASSERT_NE(UnitGraph(), nullptr);
  UnitGraph()->SetZoom(0.5f);
  Application->DrainMessages();
  TComponentItem* lowPass = PickToolboxTile(Form, "LowPass");
  ASSERT_NE(lowPass, nullptr) << "not picked";
  // The unit's canvas of the moment (an undo reads the units anew).
  auto unitCanvas = [&]() -> TRZDrawForm* {
    TPageControl* pages = Form->ProjectViewForm()->PageControl;
    auto* v = pages->PageCount() > 1 ? dynamic_cast<TRZEFormDesignViewsForm*>(pages->Pages(1)->Controls(0)) : nullptr;
    return v ? v->GetDesignForm()->DrawForm : nullptr;
  };
  auto toScreen = [&](TPoint ADiagram) {
    const float z = UnitGraph()->GetZoom();
    return unitCanvas()->ClientToScreen({int32_t(std::lround(ADiagram.X * z)), int32_t(std::lround(ADiagram.Y * z))});
  };
  Xdotool(MoveTo(toScreen({96, 96})) + " click 1");
  auto lowPass1 = [&]() -> TComponent* { return UnitDesigner() ? UnitDesigner()->FindComponent("LowPass1") : nullptr; };
  ASSERT_TRUE(PumpUntil([&] { return lowPass1() && UnitGraph()->GetProxiesList()->GetComponentProxy(lowPass1(), false); }))
      << "nothing made";
  ASSERT_TRUE(PumpUntil([&] { return !Form->ComponentToolbarForm()->IsComponentSelected(); }));
  TRZEComponent* box = UnitGraph()->GetProxiesList()->GetComponentProxy(lowPass1(), false);
  // A click on its caption: selected, the canvas has the keys.
  QElapsedTimer sincePress;
  sincePress.start();
  PumpUntil([&] { return sincePress.elapsed() > Mouse->DoubleClickTime() + 50; });
  Xdotool(MoveTo(toScreen({box->GetPosition().X + 20, box->GetPosition().Y + 6})) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == std::vector<TObject*>{lowPass1()}; }));
  Application->DrainMessages();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  const int32_t steps = UndoSteps();
  Xdotool("xdotool key Delete");
  ASSERT_TRUE(PumpUntil([&] { return lowPass1() == nullptr; })) << "the Delete key deleted nothing";
  Application->DrainMessages();
  EXPECT_EQ(UndoSteps(), steps + 1);
  Xdotool("xdotool key --clearmodifiers ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps; })) << "nothing undone";
  Application->DrainMessages();
  ASSERT_NE(lowPass1(), nullptr);
  // Ctrl+C and Ctrl+V there: a copy of the box in the unit, one step.
  ASSERT_TRUE(PumpUntil([&] { return unitCanvas() && unitCanvas()->ClientToScreen(TPoint{0, 0}).Y > 0; }));
  box = UnitGraph()->GetProxiesList()->GetComponentProxy(lowPass1(), false);
  ASSERT_NE(box, nullptr);
  sincePress.start();
  PumpUntil([&] { return sincePress.elapsed() > Mouse->DoubleClickTime() + 50; });
  Xdotool(MoveTo(toScreen({box->GetPosition().X + 20, box->GetPosition().Y + 6})) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == std::vector<TObject*>{lowPass1()}; }));
  Application->DrainMessages();
  Xdotool("xdotool key --clearmodifiers ctrl+c");
  ASSERT_TRUE(PumpUntil([] { return TPinlaceClipboatd::CanPaste(); })) << "nothing copied";
  Application->DrainMessages();
  Xdotool("xdotool key --clearmodifiers ctrl+v");
  ASSERT_TRUE(PumpUntil([&] { return UnitDesigner() && UnitDesigner()->FindComponent("LowPass2"); })) << "nothing pasted";
  Application->DrainMessages();
  EXPECT_EQ(UndoSteps(), steps + 1);
  CloseWindow();
}

// The menu of a form unit's Design page: Delete Selected (of two boxes), Cut
// and Paste are each one step of the diagram, which Ctrl+Z takes back to the
// document saved before it and Ctrl+Shift+Z forward to the one after (jq).
// Their steps went on the unit's own list, which nothing walks: the diagram
// took none, so Ctrl+Z took back the edit before them as well (the box made
// last went with the deleted ones coming back) and the diagram as it stood
// before the deletion was never given back.
TEST_F(DiagramCanvasInput, TheMenuOfAUnitsDesignPageDeletesCutsAndPastesAsStepsOfTheDiagram) {
  ASSERT_NE(ShowUnitDesignPage(), nullptr);
  ASSERT_NE(UnitGraph(), nullptr);
  UnitGraph()->SetZoom(0.5f);
  // The unit's canvas of the moment (an undo reads the units anew).
  auto unitCanvas = [&]() -> TRZDrawForm* {
    TPageControl* pages = Form->ProjectViewForm()->PageControl;
    auto* v = pages->PageCount() > 1 ? dynamic_cast<TRZEFormDesignViewsForm*>(pages->Pages(1)->Controls(0)) : nullptr;
    return v ? v->GetDesignForm()->DrawForm : nullptr;
  };
  auto settle = [&] {
    Application->DrainMessages();
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
  };
  auto lowPasses = [&] {
    int32_t n = 0;
    for (int32_t i = 0; UnitDesigner() && i < UnitDesigner()->ComponentCount(); ++i)
      n += UnitDesigner()->Components(i)->ClassName() == "TWYLowPass";
    return n;
  };
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_NE(UnitGraph()->CreateComponentAt(GetClassTypeInfo(GetClass("TWYLowPass")), 96 + 256 * i, 96, false),
              nullptr);
  ASSERT_TRUE(PumpUntil([&] { return unitCanvas() && unitCanvas()->ClientToScreen(TPoint{0, 0}).Y > 0; }));
  settle();
  auto stored = [&] {
    settle();
    return SavedWithoutSelections();
  };
  auto select = [&](std::initializer_list<const char*> ANames) {
    Ref<IObjectArrayList> list(TObjectArrayList::Create());
    for (const char* name : ANames) {
      TComponent* c = UnitDesigner()->FindComponent(name);
      ASSERT_NE(c, nullptr) << name;
      list->Add(c);
    }
    Form->EditorDesigner()->SelectComponents(list);
    UnitGraph()->RefreshSelection();
    settle();
  };
  // A right click on the canvas below the boxes, then the menu's AItem.
  auto menu = [&](const char* AItem) {
    ASSERT_NO_FATAL_FAILURE(RightClickBelowTheUnitsBoxes());
    ASSERT_NO_FATAL_FAILURE(ClickMenuItem(AItem));
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  };
  struct TCase {
    const char* Item;
    std::function<void()> Select;
    int32_t LowPassesAfter;
  };
  const TCase cases[] = {
      {"Delete Selected", [&] { select({"LowPass1", "LowPass2"}); }, 1},
      {"Cut", [&] { select({"LowPass3"}); }, 0},
      {"Paste", [] {}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    ASSERT_NO_FATAL_FAILURE(c.Select());
    const std::string before = stored();
    const int32_t steps = UndoSteps();
    ASSERT_NO_FATAL_FAILURE(menu(c.Item));
    ASSERT_TRUE(PumpUntil([&] { return lowPasses() == c.LowPassesAfter; })) << lowPasses() << " low-passes";
    const std::string after = stored();
    EXPECT_EQ(UndoSteps(), steps + 1) << "not one step of the diagram";
    Xdotool("xdotool key --clearmodifiers ctrl+z");
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps; })) << "nothing undone";
    EXPECT_EQ(stored(), before) << "undone";
    Xdotool("xdotool key --clearmodifiers ctrl+shift+z");
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps + 1; })) << "nothing redone";
    EXPECT_EQ(stored(), after) << "redone";
    ASSERT_TRUE(PumpUntil([&] { return unitCanvas() && unitCanvas()->ClientToScreen(TPoint{0, 0}).Y > 0; }));
  }
  CloseWindow();
}

// Arrange Filters with a form unit's Design page shown, from the Edit menu,
// the Auto Arrange button or the menu of that page, arranges the unit's
// boxes and leaves the root diagram's where they stand; it is one step of
// the diagram (which stores the unit), Ctrl+Z gives back the document saved
// before it (jq), and Save is offered. The Edit menu and the button arranged
// the root diagram, out of sight; the page's menu arranged the unit without
// a step of the diagram (the unit takes none of its own) and without Save.
TEST_F(DiagramCanvasInput, ArrangeWithAUnitsDesignPageShownArrangesThatUnitAsOneStepOfTheDiagram) {
  ASSERT_NE(ShowUnitDesignPage(), nullptr);
  UnitGraph()->SetZoom(0.5f);
  for (const TPoint at : {TPoint{640, 96}, TPoint{96, 320}, TPoint{800, 256}})
    ASSERT_NE(UnitGraph()->CreateComponentAt(GetClassTypeInfo(GetClass("TWYLowPass")), at.X, at.Y, false), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return UnitCanvas() && UnitCanvas()->ClientToScreen(TPoint{0, 0}).Y > 0; }));
  Settle();
  // The root diagram's boxes out of their arranged places, so an arrange of the root shows.
  Graph()->MoveComponent(Component("LowPass1"), 2400, 1600);
  Graph()->TryAddUndo(TRZEUndoKind::Move, "Move");
  Settle();
  const String rootPlaces = Places();
  auto stored = [&] {
    Settle();
    return SavedWithoutSelections();
  };
  for (const TArrangeWay& c : ArrangeWays("the Design page's menu", [this] { RightClickBelowTheUnitsBoxes(); })) {
    SCOPED_TRACE(c.How);
    const std::string before = stored();
    ASSERT_FALSE(Form->Graph()->IsModified());
    ExpectArrangedAsOneStep(c, [this] { return UnitPlaces(); },
                            [&] { EXPECT_EQ(Places(), rootPlaces) << "the root diagram's boxes moved"; });
    EXPECT_EQ(stored(), before) << "undone";
  }
  CloseWindow();
}

// Arrange Filters on the Main page, from the Edit menu, the Auto Arrange
// button or the canvas menu, brings a box moved far off back beside the
// others as one step that Ctrl+Z takes back, and offers Save (the menu and
// the button go through the canvas the page shows).
TEST_F(DiagramCanvasInput, ArrangeOnTheMainPageIsAStepOfTheDiagramAndOffersSave) {
  TRZEComponent* low = Box("LowPass1");
  ASSERT_NE(low, nullptr);
  // The canvas menu opened at its top left corner, left of and above every box.
  for (const TArrangeWay& c :
       ArrangeWays("the canvas menu", [this] { Xdotool(MoveTo(DiagramToScreen(Form, {16, 16})) + " click 3"); })) {
    SCOPED_TRACE(c.How);
    low = Box("LowPass1");
    ASSERT_NE(low, nullptr);
    Graph()->MoveComponent(low->GetComponent(), 800, 480);
    Graph()->TryAddUndo(TRZEUndoKind::Move, "Move");
    Settle();
    Form->Graph()->ClearModified();
    ExpectArrangedAsOneStep(c, [this] { return Places(); }, nullptr);
  }
  CloseWindow();
}

// Edit > Select All with a form unit's Design page shown selects that
// unit's boxes, none of the root diagram's. It selected the root diagram's,
// out of sight, which the inspector then showed.
TEST_F(DiagramCanvasInput, SelectAllOfTheEditMenuWithAUnitsDesignPageShownSelectsThatUnitsBoxes) {
  ASSERT_NE(ShowUnitDesignPage(), nullptr);
  UnitGraph()->SetZoom(0.5f);
  for (const TPoint at : {TPoint{96, 96}, TPoint{480, 96}})
    ASSERT_NE(UnitGraph()->CreateComponentAt(GetClassTypeInfo(GetClass("TWYLowPass")), at.X, at.Y, false), nullptr);
  Application->DrainMessages();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  Form->EditorDesigner()->ClearSelection();
  auto selected = [&] {
    std::vector<String> names;
    for (TObject* o : Form->EditorDesigner()->GetSelection())
      if (auto* c = dynamic_cast<TComponent*>(o)) names.push_back((RZGetRootComponent(c) == UnitDesigner() ? "unit " : "other ") + c->Name());
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_NO_FATAL_FAILURE(OpenEditMenu());
  ASSERT_NO_FATAL_FAILURE(ClickMenuItem("Select All"));
  ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  // The unit's boxes, its form's among them, and nothing else.
  auto unitsOnly = [&] {
    const std::vector<String> names = selected();
    auto has = [&](const char* AName) { return std::find(names.begin(), names.end(), String(AName)) != names.end(); };
    return has("unit LowPass1") && has("unit LowPass2") &&
           std::none_of(names.begin(), names.end(), [](const String& AName) { return AName.rfind("other ", 0) == 0; });
  };
  EXPECT_TRUE(PumpUntil(unitsOnly)) << ::testing::PrintToString(selected());
  EXPECT_EQ(UnitGraph()->FSelectedObjects->GetCount(), int32_t(selected().size()));
  CloseWindow();
}

// The zoom buttons and the zoom box with a form unit's Design page shown
// zoom that unit's canvas and show its zoom, Ctrl+wheel on the canvas too;
// the Main tab shows the root diagram's again. They zoomed the root
// diagram, out of sight, and showed its zoom whatever the unit's was.
TEST_F(DiagramCanvasInput, TheZoomControlsWithAUnitsDesignPageShownZoomThatUnitsCanvas) {
  TRZDrawForm* canvas = ShowUnitDesignPage();
  ASSERT_NE(canvas, nullptr);
  const float root = Graph()->GetZoom();
  ASSERT_FLOAT_EQ(root, 0.5f);
  auto shows = [&](const char* AText) {
    return PumpUntil([&] { return Form->ZoomComboBox->Text() == AText; }, 5);
  };
  auto near = [](float A, float B) { return std::fabs(A - B) < 0.001f; };
  UnitGraph()->SetZoom(0.3f);
  EXPECT_TRUE(shows("30%")) << "the box shows " << Form->ZoomComboBox->Text();
  TSpeedButton* in = Form->ZoomInButton;
  Xdotool(MoveTo(in->ClientToScreen(TPoint{in->Width() / 2, in->Height() / 2})) + " click 1");
  EXPECT_TRUE(PumpUntil([&] { return near(UnitGraph()->GetZoom(), 0.4f); })) << UnitGraph()->GetZoom();
  EXPECT_TRUE(shows("40%")) << "the box shows " << Form->ZoomComboBox->Text();
  // 75 typed into the box and Enter.
  TComboBox* box = Form->ZoomComboBox;
  Xdotool(MoveTo(box->ClientToScreen(TPoint{box->Width() / 3, box->Height() / 2})) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return box->Focused(); })) << "the zoom box took no focus";
  Xdotool("xdotool key --clearmodifiers ctrl+a BackSpace type 75");
  Xdotool("xdotool key Return");
  EXPECT_TRUE(PumpUntil([&] { return near(UnitGraph()->GetZoom(), 0.75f); })) << UnitGraph()->GetZoom();
  // Ctrl+wheel up on the unit's canvas.
  Xdotool(MoveTo(canvas->ClientToScreen(TPoint{40, 40})) + " keydown ctrl click 4 keyup ctrl");
  EXPECT_TRUE(PumpUntil([&] { return near(UnitGraph()->GetZoom(), 0.85f); })) << UnitGraph()->GetZoom();
  EXPECT_TRUE(shows("85%")) << "the box shows " << Form->ZoomComboBox->Text();
  EXPECT_FLOAT_EQ(Graph()->GetZoom(), root) << "the root diagram was zoomed";
  // The Main tab: the root diagram's zoom.
  TPageControl* tabs = Form->ProjectViewForm()->PageControl;
  const TRect r = tabs->TabRect(0);
  Xdotool(MoveTo(tabs->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2})) + " click 1");
  QElapsedTimer sinceClick;
  sinceClick.start();
  ASSERT_TRUE(PumpUntil([&] { return tabs->ActivePageIndex() == 0; }));
  EXPECT_TRUE(shows("50%")) << "the box shows " << Form->ZoomComboBox->Text();
  // The next test's first click, where the tab was, is no second click of a double click.
  PumpUntil([&] { return sinceClick.elapsed() > Mouse->DoubleClickTime() + 50; });
  CloseWindow();
}

// View > Grid and View > Rulers with a form unit's Design page shown switch
// that page's grid and rulers as the Main page's, and a unit read anew (by
// an undo) has them as chosen. They switched the Main page's alone.
TEST_F(DiagramCanvasInput, TheGridAndRulersOfTheViewMenuReachAUnitsDesignPage) {
  ASSERT_NE(ShowUnitDesignPage(), nullptr);
  // The unit's Design page of the moment (an undo reads the units anew).
  auto unitPage = [&]() -> TRZEditorToolForm* {
    TPageControl* pages = Form->ProjectViewForm()->PageControl;
    auto* v = pages->PageCount() > 1 ? dynamic_cast<TRZEFormDesignViewsForm*>(pages->Pages(1)->Controls(0)) : nullptr;
    return v ? v->GetDesignForm() : nullptr;
  };
  ASSERT_TRUE(Form->DesignForm()->ShowGrid());
  ASSERT_TRUE(Form->DesignForm()->ShowRulers());
  ASSERT_TRUE(unitPage()->ShowGrid());
  ASSERT_TRUE(unitPage()->ShowRulers());
  for (const char* item : {"Grid", "Rulers"}) {
    ASSERT_NO_FATAL_FAILURE(OpenMenu("View", 2));
    ASSERT_NO_FATAL_FAILURE(ClickMenuItem(item));
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  }
  EXPECT_TRUE(PumpUntil([&] { return !unitPage()->ShowGrid() && !unitPage()->ShowRulers(); }, 5))
      << "the unit's page: grid " << unitPage()->ShowGrid() << ", rulers " << unitPage()->ShowRulers();
  EXPECT_FALSE(Form->DesignForm()->ShowGrid());
  EXPECT_FALSE(Form->DesignForm()->ShowRulers());
  // A box made on the unit and its step undone: the unit is read anew.
  ASSERT_NE(UnitGraph()->CreateComponentAt(GetClassTypeInfo(GetClass("TWYLowPass")), 96, 96, false), nullptr);
  Application->DrainMessages();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  const int32_t steps = UndoSteps();
  Xdotool("xdotool key --clearmodifiers ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps - 1 && unitPage(); })) << "nothing undone";
  Application->DrainMessages();
  EXPECT_FALSE(unitPage()->ShowGrid());
  EXPECT_FALSE(unitPage()->ShowRulers());
  CloseWindow();
}

// A box whose stored data cannot be written while Refuse holds (as a
// package's component whose write raises): no snapshot of the diagram can
// then be taken.
class TUnwritableBox : public TComponent {
  KV_CLASS_INLINE(TUnwritableBox, TComponent)
public:
  using TComponent::TComponent;
  static inline bool Refuse = false;
  void DefineProperties(TFiler* AFiler) override {
    TComponent::DefineProperties(AFiler);
    AFiler->DefineProperty(
        "Data", [](TReader*) {},
        [](TWriter*) {
          if (Refuse) throw EWriteError("the box's data cannot be written");
        },
        true);
  }
};

// What the diagram reports while the user edits outside the main window's
// commands (an undo snapshot that could not be taken) is shown, all of one
// gesture in one box, once the gesture is over: a drag on the canvas, a name
// typed into the inspector, a toolbox tile's double click, a wire drawn, a
// binding chosen in the inspector, Add Form and the canvas menu's Delete
// Selected. The reports went to no one.
TEST_F(DiagramCanvasInput, WhatTheDiagramReportsDuringAnEditIsShownInOneBox) {
  RegisterClass(TUnwritableBox::ClassInfo());
  struct TRestore {
    ~TRestore() {
      TUnwritableBox::Refuse = false;
      UnRegisterClass(TUnwritableBox::ClassInfo());
    }
  } restore;
  struct TCase {
    const char* Gesture;
    std::function<void(TComponent*)> Make;
  };
  const TCase cases[] = {
      {"a drag on the canvas",
       [&](TComponent*) {
         const TPoint from = Caption(Box("LowPass1"), 6);
         Xdotool(MoveTo(from) + " mousedown 1; " + MoveTo({from.X + 20, from.Y + 20}) + "; " +
                 MoveTo({from.X + 40, from.Y + 40}) + " mouseup 1");
       }},
      {"a name typed into the inspector",
       [&](TComponent* ABox) {
         ASSERT_NO_FATAL_FAILURE(ClickBox(ABox, "Name"));
         ASSERT_NO_FATAL_FAILURE(ActivateValue("Name"));
         Xdotool("xdotool key ctrl+a type --delay 5 Renamed1");
         Xdotool("xdotool key Return");
       }},
      {"a toolbox tile's double click",
       [&](TComponent*) {
         TComponentItem* tile = ShowToolboxTile(Form, "WavoryGenerators", "SignalGen");
         ASSERT_NE(tile, nullptr);
         Xdotool(MoveTo(ToolboxTilePoint(Form, tile)) + " click 1");
         ASSERT_TRUE(PumpUntil([&] { return Form->ComponentToolbarForm()->SelectedItem() == tile; }));
         Xdotool("xdotool click --repeat 2 --delay 80 1");
       }},
      {"a wire drawn from pin to pin",
       [&](TComponent*) {
         TRZEPinProxyPoint* from = BoxPin(Form, "SignalGen1", "Output");
         TRZEPinProxyPoint* to = BoxPin(Form, "LowPass2", "Input");
         ASSERT_TRUE(from && to);
         const TPoint a = DiagramToScreen(Form, {from->GetAbsoluteX(), from->GetAbsoluteY()});
         const TPoint b = DiagramToScreen(Form, {to->GetAbsoluteX(), to->GetAbsoluteY()});
         Xdotool(MoveTo(a) + " mousedown 1; " + MoveTo({(a.X + b.X) / 2, a.Y}) + "; " + MoveTo(b) + " mouseup 1");
         ASSERT_TRUE(PumpUntil([&] { return to->GetLinksCount() == 1; })) << "no wire";
       }},
      {"a binding chosen in the inspector",
       [&](TComponent*) {
         ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Frequency"));
         ASSERT_NO_FATAL_FAILURE(ActivateValue("Frequency"));
         auto* button = dynamic_cast<TInplaceBindingButton*>(Host()->BindingButton());
         ASSERT_NE(button, nullptr);
         Click(button);
         ASSERT_TRUE(PumpUntil([&] { return button->ActiveList() && button->ActiveList()->Window()->Visible(); }));
         TBasicInplacePopupList* list = button->ActiveList();
         const int32_t at = IndexOf(list, "Real Sink Pin");
         ASSERT_GE(at, 0);
         Xdotool(MoveTo(ItemPoint(list, at)) + " click 1");
         ASSERT_TRUE(PumpUntil([&] { return GetBindings(Component("LowPass1"), "Frequency")->GetCount() == 1; }))
             << "no binding";
       }},
      // The Project menu is hidden: Add Form is called as a program calls it.
      {"Add Form", [&](TComponent*) { Form->AddFormCommand(nullptr); }},
      {"the canvas menu's Delete Selected",
       [&](TComponent*) {
         Xdotool(MoveTo(Caption(Box("LowPass1"), 6)) + " click 1");
         ASSERT_TRUE(PumpUntil([&] { return Graph()->FSelectedObjects->Contains(Box("LowPass1")); }));
         Xdotool("xdotool click 3");
         ASSERT_NO_FATAL_FAILURE(ClickMenuItem("Delete Selected"));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Gesture);
    TUnwritableBox::Refuse = false;
    CloseWindow();
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    Graph()->SetZoom(0.5f);
    Application->DrainMessages();
    TComponent* box =
        Graph()->CreateComponentAt(Ref<IClassTypeInfo>(GetClassTypeInfo(TUnwritableBox::ClassInfo())), 300, 300, false);
    ASSERT_NE(box, nullptr);
    // A low-pass with its input free, for the wire.
    TComponent* free = Graph()->CreateComponentAt(Ref<IClassTypeInfo>(GetClassTypeInfo(GetClass("TWYLowPass"))), 48,
                                                  300, false);
    ASSERT_NE(free, nullptr);
    ASSERT_EQ(free->Name(), "LowPass2");
    ASSERT_TRUE(PumpUntil([&] { return Graph()->WaitForRouting(0); }));
    Application->DrainMessages();
    TUnwritableBox::Refuse = true;
    TScriptedDialogs dialogs;
    dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
    ASSERT_NO_FATAL_FAILURE(c.Make(box));
    if (!PumpUntil([&] { return !dialogs.Requests().empty(); })) {
      ADD_FAILURE() << "nothing was shown";
      continue;
    }
    const String shown = dialogs.Requests().front().Text;
    EXPECT_NE(shown.find("No undo snapshot was taken: the box's data cannot be written"), String::npos) << shown;
    Application->DrainMessages();
    EXPECT_EQ(dialogs.Requests().size(), 1u) << "one box for the gesture";
    TUnwritableBox::Refuse = false;
  }
  CloseWindow();
}

// A box whose next freeing raises once Refuse is set (as a package's
// component that cannot let go of what it holds yet): a deletion of it fails
// part way; freed again, it goes.
class TStubbornBox : public TComponent {
  KV_CLASS_INLINE(TStubbornBox, TComponent)
public:
  using TComponent::TComponent;
  static inline bool Refuse = false;
  void BeforeDestruction() override {
    if (std::exchange(Refuse, false)) throw EInvalidOperation("the box cannot be freed now");
    TComponent::BeforeDestruction();
  }
};

// The Delete key, Ctrl+X and the canvas menu's Delete Selected on the
// low-pass and a box that cannot be freed: the low-pass went, the other
// stayed, and the Delete or Cut step stood on the undo list with the redo
// list emptied, the diagram marked modified (and, for Ctrl+X, the clipboard
// holding what was never cut). The diagram, both lists, the modified flag
// and the clipboard are now as they were, and one box says why; once the box
// can be freed, the same gesture deletes both as one step of the diagram as
// it stood.
TEST_F(DiagramCanvasInput, ADeleteOrCutThatFailsPartWayLeavesTheDiagramTheListsAndTheClipboard) {
  RegisterClass(TStubbornBox::ClassInfo());
  struct TRestore {
    ~TRestore() {
      TStubbornBox::Refuse = false;
      UnRegisterClass(TStubbornBox::ClassInfo());
    }
  } restore;
  struct TCase {
    const char* Gesture;
    TRZEUndoKind Kind;
    std::function<void()> Make;
  };
  auto focusCanvas = [&] {
    Xdotool("xdotool windowfocus --sync " + std::to_string(uint64_t(Form->Widget()->winId())));
    Form->DesignForm()->DrawForm->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return Form->CanvasHasFocus(); }));
    ASSERT_TRUE(PumpUntil([&] { return Form->DeleteAction->ShortCut() != 0 && Form->CutAction->ShortCut() != 0; }));
  };
  const TCase cases[] = {
      {"the Delete key", TRZEUndoKind::Delete,
       [&] {
         ASSERT_NO_FATAL_FAILURE(focusCanvas());
         Xdotool("xdotool key Delete");
       }},
      {"Ctrl+X", TRZEUndoKind::Cut,
       [&] {
         ASSERT_NO_FATAL_FAILURE(focusCanvas());
         Xdotool("xdotool key ctrl+x");
       }},
      {"the canvas menu's Delete Selected", TRZEUndoKind::Delete,
       [&] {
         Xdotool(MoveTo(Caption(Box("LowPass1"), 6)) + " click 3");
         ASSERT_NO_FATAL_FAILURE(ClickMenuItem("Delete Selected", [&] {
           ASSERT_EQ(Graph()->FSelectedObjects->GetCount(), 2) << "the right click changed the selection";
         }));
       }},
  };
  const std::string held = "held before the cut";
  auto itemsOf = [](const Ref<IRZEUndoItemsList>& AList) {
    std::vector<IRZEUndoStorageItem*> items;
    for (int32_t i = 0; i < AList->GetCount(); ++i) items.push_back(AList->GetItem(i).Get());
    return items;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Gesture);
    TStubbornBox::Refuse = false;
    CloseWindow();
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    Graph()->SetZoom(0.5f);
    Application->DrainMessages();
    TComponent* stubborn =
        Graph()->CreateComponentAt(Ref<IClassTypeInfo>(GetClassTypeInfo(TStubbornBox::ClassInfo())), 300, 300, false);
    ASSERT_NE(stubborn, nullptr);
    const std::string stubbornName = stubborn->Name();
    ASSERT_TRUE(PumpUntil([&] { return Graph()->WaitForRouting(0); }));
    Application->DrainMessages();
    // A step to redo, and the diagram saved as it stands.
    Form->EditorDesigner()->SetSelection(TObjectList{Component("LowPass1")});
    Graph()->RefreshSelection();
    Graph()->RightKey();
    Graph()->Undo();
    ASSERT_EQ(RedoSteps(), 1);
    // The undo read the diagram again.
    stubborn = Component(stubbornName.c_str());
    ASSERT_NE(stubborn, nullptr);
    Graph()->ClearModified();
    Xdotool("printf %s '" + held + "' | xclip -selection clipboard -i >/dev/null 2>&1");
    ASSERT_TRUE(PumpUntil([&] { return Xdotool("xclip -selection clipboard -o") == held; }));
    // The low-pass first: it goes before the other box refuses.
    Form->EditorDesigner()->SetSelection(TObjectList{Component("LowPass1"), stubborn});
    Graph()->RefreshSelection();
    Application->DrainMessages();
    const String places = Places();
    const Ref<IJsonElement> document = Graph()->GetJsonStorage();
    const auto undo = itemsOf(Graph()->GetUndoList()), redo = itemsOf(Graph()->GetRedoList());

    ASSERT_FALSE(Graph()->IsModified());
    ASSERT_FALSE(Graph()->FNeedsModify);
    TStubbornBox::Refuse = true;
    {
      TScriptedDialogs dialogs;
      dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
      ASSERT_NO_FATAL_FAILURE(c.Make());
      ASSERT_TRUE(PumpUntil([&] { return !dialogs.Requests().empty(); })) << "nothing was shown";
      Application->DrainMessages();
      const String shown = dialogs.Requests().front().Text;
      EXPECT_NE(shown.find(c.Kind == TRZEUndoKind::Cut ? "The selection was not cut" : "The selection was not deleted"),
                String::npos)
          << shown;
      EXPECT_NE(shown.find("the box cannot be freed now"), String::npos) << shown;
      EXPECT_EQ(shown.find("could not be loaded again"), String::npos) << shown;
      EXPECT_EQ(dialogs.Requests().size(), 1u) << "one box for the gesture";
    }
    ASSERT_NE(Component("LowPass1"), nullptr) << "the diagram was left partly deleted";
    EXPECT_NE(Component(stubbornName.c_str()), nullptr);
    EXPECT_FALSE(TStubbornBox::Refuse) << "the box was not asked to go";
    EXPECT_EQ(Places(), places);
    EXPECT_TRUE(Graph()->GetJsonStorage()->Equals(document.Get())) << "the diagram is not the one before";
    EXPECT_EQ(itemsOf(Graph()->GetUndoList()), undo);
    EXPECT_EQ(itemsOf(Graph()->GetRedoList()), redo);
    EXPECT_FALSE(Graph()->IsModified());
    EXPECT_TRUE(PumpUntil([&] { return !Form->SaveAction->Enabled(); })) << "Save is offered";
    EXPECT_EQ(Xdotool("xclip -selection clipboard -o"), held);
    EXPECT_EQ(Xdotool("xclip -selection clipboard -t TARGETS -o").find("application/x-pinlace-ide-data-v2"),
              std::string::npos);

    // Once the box can be freed, the same gesture deletes both: one step of the diagram as it stood.
    Form->EditorDesigner()->SetSelection(TObjectList{Component("LowPass1"), Component(stubbornName.c_str())});
    Graph()->RefreshSelection();
    Application->DrainMessages();
    {
      TScriptedDialogs dialogs;
      dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
      ASSERT_NO_FATAL_FAILURE(c.Make());
      ASSERT_TRUE(PumpUntil([&] { return !Component("LowPass1") && !Component(stubbornName.c_str()); }))
          << "not deleted";
      Application->DrainMessages();
      EXPECT_TRUE(dialogs.Requests().empty());
    }
    ASSERT_EQ(UndoSteps(), int32_t(undo.size()) + 1);
    EXPECT_EQ(RedoSteps(), 0);
    const Ref<IRZEUndoStorageItem> step = Graph()->GetUndoList()->GetItem(UndoSteps() - 1);
    EXPECT_EQ(step->GetKind(), c.Kind);
    EXPECT_EQ(step->GetCaption(), c.Kind == TRZEUndoKind::Cut ? "Cut 2 Items" : "Delete 2 Items");
    EXPECT_TRUE(step->GetStorage()->Equals(document.Get()));
    EXPECT_TRUE(Graph()->IsModified());
    if (c.Kind == TRZEUndoKind::Cut) {
      EXPECT_TRUE(PumpUntil([&] {
        return Xdotool("xclip -selection clipboard -t TARGETS -o").find("application/x-pinlace-ide-data-v2") !=
               std::string::npos;
      }));
    }
  }
  CloseWindow();
}

} // namespace
} // namespace Korvane
