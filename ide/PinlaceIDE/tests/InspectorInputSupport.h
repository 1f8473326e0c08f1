// What the inspector's real-input tests in the IDE share: the main window
// over a demo diagram, clicks on boxes, rows, values and buttons at positions
// taken from the live controls, the X window that has the keyboard focus, and
// a step run from inside a modal dialog's own loop once the dialog shows.
#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

#include "Inspector.Buttons.h"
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
#include "ShellInputSupport.h"
#include "ShellTestSupport.h"
#include "System.Published.h"

namespace Korvane {

// Runs AStep once ACondition holds, from whichever event loop runs then (a
// modal dialog's own, which the test cannot wait in). Ran() tells after.
class TWhenShown {
public:
  TWhenShown(std::function<bool()> ACondition, std::function<void()> AStep)
      : FCondition(std::move(ACondition)), FStep(std::move(AStep)) {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (FRan || !FCondition()) return;
      FRan = true;
      FTimer.stop();
      FStep();
    });
    FTimer.start();
  }
  bool Ran() const { return FRan; }

private:
  QTimer FTimer;
  std::function<bool()> FCondition;
  std::function<void()> FStep;
  bool FRan = false;
};

struct TInspectorInputFixture : ::testing::Test {
  TSettingsHome Home;
  // The demo's logger writes to a name of the working folder: the test's own.
  TWorkingFolder Folder{Home.Path};
  TMainForm* Form = nullptr;

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenWindow()); }
  void TearDown() override {
    CloseWindow();
    Application->DrainMessages();
  }
  void OpenWindow(const char* ADemo = "SignalChain.rzx") { OpenFile(String(KV_DEMOS) + "/" + ADemo); }
  void OpenFile(const String& APath) {
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    s.Arguments = {APath};
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 1000, 740);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Host()->ClientToScreen(TPoint{0, 0}).Y > 0; }));
  }
  void CloseWindow() {
    if (!Form) return;
    Form->Graph()->ClearModified();
    Form->Free();
    Form = nullptr;
  }
  TObjectInspectorForm* Inspector() { return Form->ObjectInspectorForm(); }
  TInspectorNodesHost* Host() { return Inspector()->NodesHost(); }
  TComponent* Component(const char* AName) { return Form->RootComponent()->FindComponent(AName); }
  int32_t UndoSteps() { return Form->Graph()->GetUndoList()->GetCount(); }
  // Ctrl+Up on the first row and Ctrl+Down on ALast, each with the plain
  // arrow after it that shows the key was handled (the row beside it is
  // chosen), are no edit: the order stays, no undo step, the diagram not
  // modified. AClickRow chooses a row, AItem is the object a row shows.
  void ExpectMovesPastTheEndsAreNoEdit(int32_t ALast, const std::function<void(int32_t)>& AClickRow,
                                       const std::function<TObject*(int32_t)>& AItem,
                                       const std::function<String()>& AOrder) {
    const String order = AOrder();
    const struct {
      int32_t Row;
      const char* Keys;
      int32_t Then;
    } cases[] = {
        {0, "ctrl+Up Down", 1},
        {ALast, "ctrl+Down Up", ALast - 1},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Keys);
      AClickRow(c.Row);
      if (::testing::Test::HasFatalFailure()) return;
      Form->Graph()->ClearModified();
      const int32_t steps = UndoSteps();
      Xdotool(std::string("xdotool key --clearmodifiers ") + c.Keys);
      ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == TObjectList{AItem(c.Then)}; }))
          << "the arrow after the move did not choose the next row";
      Application->DrainMessages();
      EXPECT_EQ(AOrder(), order);
      EXPECT_EQ(UndoSteps(), steps);
      EXPECT_FALSE(Form->Graph()->IsModified()) << "a move of nothing marked the diagram modified";
    }
  }
  // Clicks the middle of AComponent's box on the canvas and waits for the
  // inspector to show ARow of it.
  void ClickBox(TComponent* AComponent, const char* ARow) {
    ASSERT_NE(AComponent, nullptr);
    auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
    TRZEComponent* box = graph->GetProxiesList()->GetComponentProxy(AComponent, false);
    ASSERT_NE(box, nullptr) << AComponent->Name();
    TRZDrawForm* view = Form->DesignForm()->DrawForm;
    TWinControl* frame = view->MainFrame;
    // A loaded machine can take a click before the window it lands in is
    // where its position was read: the box is looked for again and clicked
    // once more while the inspector does not show it.
    for (int attempt = 0; attempt < 3; ++attempt) {
      // The largest of these zooms at which the box's middle shows on the canvas.
      TPoint screen;
      bool inView = false;
      for (float zoom : {0.75f, 0.5f, 0.33f, 0.25f}) {
        graph->SetZoom(zoom);
        Application->DrainMessages();
        const float z = graph->GetZoom();
        const TPoint p = box->GetPosition();
        const TSize size = box->GetSize();
        screen = view->ClientToScreen(TPoint{int32_t((p.X + size.cx / 2) * z), int32_t((p.Y + size.cy / 2) * z)});
        const TPoint topLeft = frame->ClientToScreen(TPoint{0, 0});
        inView = screen.X > topLeft.X && screen.X < topLeft.X + frame->ClientWidth() && screen.Y > topLeft.Y &&
                 screen.Y < topLeft.Y + frame->ClientHeight();
        if (inView) break;
      }
      ASSERT_TRUE(inView) << AComponent->Name() << "'s box is out of view";
      Xdotool(MoveTo(screen) + " click 1");
      if (PumpUntil([&] { return Row(ARow) != nullptr; })) return;
    }
    FAIL() << AComponent->Name() << " not shown";
  }
  void ClickBox(const char* AName, const char* ARow) { ClickBox(Component(AName), ARow); }
  Ref<IInspectorNode> Row(const String& AName) {
    for (const Ref<IInspectorNode>& row : Host()->VisibleRows())
      if (row->GetName() == AName) return row;
    return nullptr;
  }
  // Scrolls ARow into the grid's box, as a user scrolls to a row below.
  void Reveal(const Ref<IInspectorNode>& ARow) {
    if (TScrollBox* box = Host()->ScrollBox()) {
      const int32_t top = Host()->GetNodeTop(ARow);
      const int32_t shown = box->VertScrollBar()->Position();
      if (top < shown || top + ARow->GetHeight() > shown + box->ClientHeight()) {
        Host()->ScrollTo(top);
        Application->DrainMessages();
      }
    }
  }
  // A point inside the row's value, left of its buttons.
  TPoint ValuePoint(const String& AName) {
    Ref<IInspectorNode> row = Row(AName);
    EXPECT_TRUE(row) << AName;
    if (!row) return {};
    Reveal(row);
    const TCXRect value = row.Query<IPropertyInspectorNode>()->GetValueRectangle();
    return Host()->ClientToScreen(TPoint{int32_t(value.X) + 12, Host()->GetNodeTop(row) + row->GetHeight() / 2});
  }
  // Clicks the row's value and waits for the row to be the active one.
  void ActivateValue(const String& AName) {
    Xdotool(MoveTo(ValuePoint(AName)) + " click 1");
    ASSERT_TRUE(PumpUntil([&] {
      Ref<IInspectorNode> active = Host()->GetCurrentView()->GetActiveNode();
      return active && active->GetName() == AName;
    })) << AName << " not active";
  }
  // The shown value-column button of the active row of class T (nil when none shows).
  template <class T> T* EditorButton() {
    T* found = nullptr;
    for (TInplaceButton* b : Host()->EditorButtons())
      if (auto* t = dynamic_cast<T*>(b); t && t->Visible()) found = t;
    return found;
  }
  template <class T> T* WaitEditorButton() {
    T* found = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return (found = EditorButton<T>()) != nullptr; })) << "no such button";
    return found;
  }
  static TPoint Middle(TControl* AControl) {
    return AControl->ClientToScreen(TPoint{AControl->Width() / 2, AControl->Height() / 2});
  }
  static void Click(TControl* AControl) { Xdotool(MoveTo(Middle(AControl)) + " click 1"); }
  // The middle of a list's item, on the screen.
  static TPoint ItemPoint(TListBox* AList, int32_t AIndex) {
    const TRect r = AList->ItemRect(AIndex);
    return AList->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }
  static int32_t IndexOf(TListBox* AList, const String& AText) {
    for (int32_t i = 0; i < AList->Items()->Count(); ++i)
      if (AList->Items()->Strings(i) == AText) return i;
    return -1;
  }
  // The X window that has the keyboard focus.
  static unsigned long FocusedWindow() {
    unsigned long id = 0;
    if (FILE* p = popen("xdotool getwindowfocus", "r")) {
      if (fscanf(p, "%lu", &id) != 1) id = 0;
      pclose(p);
    }
    return id;
  }
  unsigned long FormWindow() { return (unsigned long)Form->Widget()->window()->winId(); }
  // The first shown form of class T on the screen (nil when none).
  template <class T> static T* ShownForm() {
    for (int32_t i = 0; i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<T*>(Screen->Forms(i)); f && f->Visible()) return f;
    return nullptr;
  }
};

} // namespace Korvane
