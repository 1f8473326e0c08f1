// The inspector in the IDE's main window over the signal chain demo, under
// xdotool's pointer and keys in a virtual X server, positions from the live
// boxes, rows and buttons: the inspector has the panel below the preview, a
// click on a box fills Properties, a click on a
// value, typed digits and Enter write it as one "Modified" step; a row's list
// button opens its values under the row, the arrow keys and Enter write the
// next one, and the main window keeps the keyboard focus throughout.
#include <QLineEdit>

#include <cstdio>

#include "Inspector.Buttons.h"
#include "Inspector.InplaceEdit.h"
#include "Inspector.NodesHost.h"
#include "MainFormUnit.h"
#include "ObjectInspectorFormUnit.h"
#include "PLPackages.h"
#include "RZEditorComponent.h"
#include "RZEditorDrawForm.h"
#include "RZEditorGraph.h"
#include "RZEditorToolForm.h"
#include "RZEditorUndo.h"
#include "ShellInputSupport.h"
#include "ShellTestSupport.h"
#include "System.Published.h"

namespace Korvane {
namespace {

struct InspectorInput : ::testing::Test {
  TSettingsHome Home;
  TMainForm* Form = nullptr;

  void SetUp() override {
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    s.Arguments = {String(KV_DEMOS) + "/SignalChain.rzx"};
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 1000, 740);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Host()->ClientToScreen(TPoint{0, 0}).Y > 0; }));
  }
  void TearDown() override {
    if (Form) {
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
  }
  TInspectorNodesHost* Host() { return Form->ObjectInspectorForm()->NodesHost(); }
  TComponent* Component(const char* AName) { return Form->RootComponent()->FindComponent(AName); }
  // Clicks the middle of AName's box on the canvas and waits for the inspector
  // to show ARow of it.
  void ClickBox(const char* AName, const char* ARow) {
    TComponent* c = Component(AName);
    ASSERT_NE(c, nullptr) << AName;
    auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
    TRZEComponent* box = graph->GetProxiesList()->GetComponentProxy(c, false);
    ASSERT_NE(box, nullptr);
    // At three quarters the chain's three boxes fit the canvas of this window.
    graph->SetZoom(0.75f);
    Application->DrainMessages();
    const float zoom = graph->GetZoom();
    const TPoint p = box->GetPosition();
    const TSize size = box->GetSize();
    TRZDrawForm* view = Form->DesignForm()->DrawForm;
    const TPoint screen = view->ClientToScreen(
        TPoint{int32_t((p.X + size.cx / 2) * zoom), int32_t((p.Y + size.cy / 2) * zoom)});
    TWinControl* frame = view->MainFrame;
    const TPoint topLeft = frame->ClientToScreen(TPoint{0, 0});
    ASSERT_TRUE(screen.X > topLeft.X && screen.X < topLeft.X + frame->ClientWidth() && screen.Y > topLeft.Y &&
                screen.Y < topLeft.Y + frame->ClientHeight())
        << AName << "'s box is out of view";
    Xdotool(MoveTo(screen) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Row(ARow) != nullptr; })) << AName << " not shown";
  }
  Ref<IInspectorNode> Row(const String& AName) {
    for (const Ref<IInspectorNode>& row : Host()->VisibleRows())
      if (row->GetName() == AName) return row;
    return nullptr;
  }
  // A point inside the row's value, left of its buttons.
  TPoint ValuePoint(const String& AName) {
    Ref<IInspectorNode> row = Row(AName);
    EXPECT_TRUE(row) << AName;
    if (!row) return {};
    // Scrolled into the grid's box first, as a user scrolls to a row below.
    if (TScrollBox* box = Host()->ScrollBox()) {
      const int32_t top = Host()->GetNodeTop(row);
      const int32_t shown = box->VertScrollBar()->Position();
      if (top < shown || top + row->GetHeight() > shown + box->ClientHeight()) {
        Host()->ScrollTo(top);
        Application->DrainMessages();
      }
    }
    const TCXRect value = row.Query<IPropertyInspectorNode>()->GetValueRectangle();
    return Host()->ClientToScreen(TPoint{int32_t(value.X) + 12, Host()->GetNodeTop(row) + row->GetHeight() / 2});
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
};

TEST_F(InspectorInput, AClickedBoxFillsPropertiesAndATypedValueIsOneModifiedStep) {
  // The inspector takes the panel below the preview and its 3-pixel splitter.
  EXPECT_EQ(Form->PreviewSplitter->Height(), 3);
  EXPECT_EQ(Form->ObjectInspectorForm()->Height(), Form->ObjectInspectorPanel->ClientHeight() -
                                                       Form->PinlacePreviewPanel->Height() - 3);
  ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Frequency"));
  std::vector<String> names;
  for (const Ref<IInspectorNode>& row : Host()->VisibleRows()) names.push_back(row->GetName());
  for (const char* shown : {"Enabled", "Frequency", "FilterType", "Threading"})
    EXPECT_NE(std::find(names.begin(), names.end(), shown), names.end()) << shown;
  for (const char* hidden : {"Tag", "InputPin", "OutputPin"})
    EXPECT_EQ(std::find(names.begin(), names.end(), hidden), names.end()) << hidden;
  ASSERT_TRUE(Row("Threading")->GetIsExpandable());

  TComponent* lowPass = Component("LowPass1");
  const int32_t steps = Form->Graph()->GetUndoList()->GetCount();
  Xdotool(MoveTo(ValuePoint("Frequency")) + " click 1");
  auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
  ASSERT_TRUE(PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) << "the value's edit";
  Xdotool("xdotool key --clearmodifiers End shift+Home type 500");
  ASSERT_TRUE(PumpUntil([&] { return line->text() == "500"; })) << line->text().toStdString();
  Xdotool("xdotool key --clearmodifiers Return");
  ASSERT_TRUE(PumpUntil([&] {
    return FindPublishedProperty(lowPass->ClassType(), "Frequency")->GetValue(lowPass).AsExtended() == 500.0;
  })) << "Frequency not written";
  ASSERT_EQ(Form->Graph()->GetUndoList()->GetCount(), steps + 1);
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetItem(steps)->GetCaption(), "Modified");
  EXPECT_TRUE(Form->SaveAction->Enabled());
}

TEST_F(InspectorInput, TheSignalTypesListOpensUnderItsRowAndEnterWritesTheNextWithTheFocusKept) {
  ASSERT_NO_FATAL_FAILURE(ClickBox("SignalGen1", "SignalType"));
  TComponent* gen = Component("SignalGen1");
  const TPublishedProperty* type = FindPublishedProperty(gen->ClassType(), "SignalType");
  ASSERT_NE(type, nullptr);
  const int64_t before = type->GetValue(gen).AsOrdinal();
  Xdotool(MoveTo(ValuePoint("SignalType")) + " click 1");
  TPrpoertyInplaceListButton* button = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (TInplaceButton* b : Host()->EditorButtons())
      if (auto* l = dynamic_cast<TPrpoertyInplaceListButton*>(b); l && l->Visible()) button = l;
    return button != nullptr;
  })) << "SignalType has no list button";
  const unsigned long focus = FocusedWindow();
  EXPECT_EQ(focus, FormWindow()) << "the main window has the keyboard focus";
  Xdotool(MoveTo(button->ClientToScreen(TPoint{button->Width() / 2, button->Height() / 2})) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return button->ActiveList() && button->ActiveList()->Window()->Visible(); }))
      << "no list";
  TBasicInplacePopupList* list = button->ActiveList();
  EXPECT_EQ(list->Items()->Count(), 7) << "the seven signal types";
  EXPECT_LE(list->Window()->Height(), 8 * list->ItemHeight() + 2);
  EXPECT_GE(list->Window()->Top(), Host()->ClientToScreen(TPoint{0, Host()->GetNodeTop(Row("SignalType"))}).Y)
      << "under the row";
  EXPECT_EQ(FocusedWindow(), focus) << "the list took the focus";
  // The list and its button go once the value is written: neither is read after.
  Xdotool("xdotool key --clearmodifiers Down Return");
  EXPECT_TRUE(PumpUntil([&] { return type->GetValue(gen).AsOrdinal() == before + 1; })) << "the next signal type";
  EXPECT_TRUE(PumpUntil([&] { return !Host()->InPopup(); })) << "the list stays open";
  EXPECT_EQ(FocusedWindow(), focus);
}

} // namespace
} // namespace Korvane
