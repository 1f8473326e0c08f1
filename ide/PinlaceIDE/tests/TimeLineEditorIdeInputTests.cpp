// The time-line editor in the IDE over its load list, under xdotool in a
// virtual X server: a double-click on a time line's box opens
// "TimeLine - TimeLine1" docked in the main window's bottom dock area; the
// box's position comes from the live canvas.
#include <QWidget>

#include "ComponentToolbarUnit.h"
#include "MainFormUnit.h"
#include "PLPackages.h"
#include "RZEditorComponent.h"
#include "RZEditorDesigner.h"
#include "RZEditorDrawForm.h"
#include "RZEditorGraph.h"
#include "RZEditorToolForm.h"
#include "ShellInputSupport.h"
#include "ShellTestSupport.h"

namespace Korvane {
namespace {

struct TimeLineEditorIdeInput : ::testing::Test {
  TSettingsHome Home;
  TMainForm* Form = nullptr;

  void SetUp() override {
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 1000, 700);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->ComponentToolbarForm()->Host()->ClientToScreen(TPoint{0, 0}).Y > 0; }));
  }
  void TearDown() override {
    if (Form) {
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
  }
  // The open window of that caption (nil when none).
  TCustomForm* WindowCaptioned(const String& ACaption) {
    for (int32_t i = 0; i < Screen->FormCount(); ++i)
      if (Screen->Forms(i)->Caption() == ACaption) return Screen->Forms(i);
    return nullptr;
  }
};

TEST_F(TimeLineEditorIdeInput, ADoubleClickOnATimeLineBoxOpensItsEditorDockedAtTheBottom) {
  // A time line from the toolbox (its tile's double-click, as the toolbox tests do).
  TComponentToolbarHost* host = Form->ComponentToolbarForm()->Host();
  TComponentItem* tile = nullptr;
  for (const Ref<IBasicComponentItem>& item : host->Items().GetFilteredItems())
    if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get())) {
      c->Expand();
      for (const Ref<IBasicComponentItem>& t : c->GetItems().GetFilteredItems())
        if (t->GetName() == "TimeLine") tile = dynamic_cast<TComponentItem*>(t.Get());
    }
  ASSERT_NE(tile, nullptr);
  TComponent* root = Form->RootComponent();
  const int32_t before = root->ComponentCount();
  tile->SelectSelf();
  host->DoubleClick();
  ASSERT_TRUE(PumpUntil([&] { return root->ComponentCount() == before + 1; }));
  TComponent* line = root->Components(before);
  ASSERT_EQ(line->ClassName(), "TNRTimeLine");
  // The IDE names it after the tile.
  ASSERT_EQ(line->Name(), "TimeLine1");
  auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
  ASSERT_NE(graph, nullptr);
  TRZEComponent* box = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (box = graph->GetProxiesList()->GetComponentProxy(line, false)) != nullptr; }));
  Form->ComponentToolbarForm()->ClearSelection();
  Application->DrainMessages();

  // The middle of the view's points that fall on the box.
  TRZDrawForm* view = Form->DesignForm()->DrawForm;
  const TPoint at = box->GetPosition();
  const TSize size = box->GetSize();
  int64_t sx = 0, sy = 0, n = 0;
  for (int32_t y = 0; y < view->ClientHeight(); y += 2)
    for (int32_t x = 0; x < view->ClientWidth(); x += 2) {
      const TPoint d = graph->RecalculateZoomPoint({x, y});
      if (d.X > at.X + 4 && d.X < at.X + size.cx - 4 && d.Y > at.Y + 4 && d.Y < at.Y + size.cy - 4) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  ASSERT_GT(n, 0) << "the box is not in view";
  const TPoint screen = view->ClientToScreen(TPoint{int32_t(sx / n), int32_t(sy / n)});
  Xdotool(MoveTo(screen) + " click --repeat 2 --delay 80 1");
  TCustomForm* editor = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (editor = WindowCaptioned("TimeLine - TimeLine1")) != nullptr; }))
      << "no editor window";
  // Docked: inside the main window's bottom dock area, which shows.
  ASSERT_TRUE(PumpUntil([&] { return Form->DockPanel->Visible() && editor->Visible(); }));
  EXPECT_EQ(Form->DockPanel->Align(), alBottom);
  bool inside = false;
  for (TWinControl* p = editor->Parent(); p; p = p->Parent()) inside = inside || p == Form->DockPanel;
  EXPECT_TRUE(inside);

  // Delete on the canvas, Undo, then Run and Stop: each empties the window
  // (what it showed is freed) and nothing reads the old objects.
  auto focusCanvas = [&] {
    Xdotool("xdotool windowfocus --sync " + std::to_string(uint64_t(Form->Widget()->winId())));
    Form->DesignForm()->DrawForm->SetFocus();
    const bool focused = PumpUntil([&] { return Form->CanvasHasFocus(); });
    // The idle pass that sets the commands' short-cuts.
    Form->ActionList->UpdateActions();
    return focused;
  };
  Form->EditorDesigner()->SetSelection({line});
  ASSERT_TRUE(focusCanvas());
  Xdotool("xdotool key Delete");
  ASSERT_TRUE(PumpUntil([&] { return root->ComponentCount() == before; })) << "not deleted";
  EXPECT_TRUE(PumpUntil([&] { return editor->Caption() == "TimeLine - (No selection)"; }));
  Form->ActionList->UpdateActions();
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return root->ComponentCount() == before + 1; })) << "not undone";
  line = root->Components(before);
  ASSERT_TRUE(PumpUntil([&] { return (box = graph->GetProxiesList()->GetComponentProxy(line, false)) != nullptr; }));
  Form->EditorDesigner()->SetSelection({line});
  ASSERT_TRUE(PumpUntil([&] { return editor->Caption() == "TimeLine - TimeLine1"; }));
  ASSERT_TRUE(focusCanvas());
  Xdotool("xdotool key F9");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmExecute; })) << "F9 did not run";
  Form->ActionList->UpdateActions();
  Xdotool("xdotool key ctrl+F2");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() != dmExecute; })) << "not stopped";
  Application->DrainMessages();
  // The stop brings the design back as new objects: the window is empty, or
  // it follows the selection to the time line there now (the old one may
  // have had the same address only by the allocator's reuse).
  EXPECT_TRUE(PumpUntil([&] {
    TComponent* now = root->FindComponent("TimeLine1");
    const TObjectList selection = Form->EditorDesigner()->GetSelection();
    return editor->Caption() == "TimeLine - (No selection)" ||
           (now && selection.size() == 1 && selection.front() == now && editor->Caption() == "TimeLine - TimeLine1");
  }));
}

} // namespace
} // namespace Korvane
