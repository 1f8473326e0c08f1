// The components editor under xdotool's pointer and keys in a virtual X
// server of the program's own: a row's name edited in place with F2 and
// Enter. Positions come from the live rows.
#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "FormInputSupport.h"
#include "KVDrawLayers.h"
#include "Korvane.MainThread.h"
#include "RealInputTestMain.h"
#include "WYComponentCollectionEditorFormUnit.h"

namespace Korvane::DesignTest {
namespace {

class TWYInputLayers : public TKVDrawLayers {
  KV_CLASS(TWYInputLayers, TKVDrawLayers)
public:
  using TKVDrawLayers::TKVDrawLayers;
};
KV_CLASS_IMPL(TWYInputLayers)

class TWYInputLayer : public TKVDrawLayer {
  KV_CLASS(TWYInputLayer, TKVDrawLayer)
public:
  using TKVDrawLayer::TKVDrawLayer;
};
KV_CLASS_IMPL(TWYInputLayer)

class TWYInputDisplay : public TComponent {
  KV_CLASS(TWYInputDisplay, TComponent)
public:
  explicit TWYInputDisplay(TComponent* AOwner = nullptr) : TComponent(AOwner), FLayers(TWYInputLayers::Create(this)) {}
  ~TWYInputDisplay() override { FreeObject(FLayers); }
  TWYInputLayers* FLayers;
};
KV_CLASS_IMPL(TWYInputDisplay)
KV_PUBLISHED(TWYInputDisplay) { Published.Property("Layers", &TWYInputDisplay::FLayers); }

// F2 on a chosen row and Enter with the name as it was is no rename: the
// designer hears nothing, so the diagram is not marked modified and gets no
// undo step that changes nothing; a name typed in its place is one change.
TEST(TComponentsEditorInput, F2AndEnterWithTheNameAsItWasTellsTheDesignerNothing) {
  TComponent* root = TComponent::Create(static_cast<TComponent*>(nullptr));
  root->SetName("Root");
  auto* display = TWYInputDisplay::Create(root);
  display->SetName("Display");
  for (const char* name : {"Back", "Middle", "Front"}) {
    auto* layer = TWYInputLayer::Create(root);
    layer->SetName(name);
    Ref<IWYComponentItem> item;
    ASSERT_TRUE(Supports(static_cast<TObject*>(layer), item));
    item->SetList(display->FLayers);
  }
  Ref<TDTDesigner> designer(TDTDesigner::Create(root));
  Ref<TDTRecorder> recorder(TDTRecorder::Create());
  designer->AddSelectionChangeNotify(Ref<ISelectionChange>(recorder.Get()));
  TWYComponentCollectionEditorForm* form = ComponentCollectionEditor();
  form->SetItems(Ref<IDesigner>(designer.Get()), display->FLayers);
  form->SetBounds(60, 60, 463, 258);
  form->Show();
  TListView* list = form->ListView;
  ASSERT_TRUE(Pump([&] { return Exposed(form); }));
  const auto names = [&] {
    String text;
    for (int32_t i = 0; i < display->FLayers->GetCount(); ++i)
      text += (text.empty() ? "" : " ") + display->FLayers->TWYComponentItems::GetItem(i)->GetComponentInstance()->Name();
    return text;
  };
  const TRect label = list->Items()->Item(1)->DisplayRect(drLabel);
  ASSERT_GT(label.Width(), 0);
  ASSERT_TRUE(ClickAt(list->ClientToScreen({label.Left + 4, (label.Top + label.Bottom) / 2})));
  ASSERT_TRUE(Pump([&] { return list->Selected() == list->Items()->Item(1) && list->Focused(); }));
  const struct {
    const char* Typed; // over the name, which the open editor shows chosen
    const char* Names;
    int Told;
  } cases[] = {
      {"", "Back Middle Front", 0},
      {"Centre", "Back Centre Front", 1},
      {"", "Back Centre Front", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    const int before = recorder->Modified;
    ASSERT_TRUE(Shell("xdotool key F2"));
    ASSERT_TRUE(Pump([&] { return list->IsEditing(); }));
    if (*c.Typed) ASSERT_TRUE(Shell(std::string("xdotool type ") + c.Typed));
    ASSERT_TRUE(Shell("xdotool key Return"));
    ASSERT_TRUE(Pump([&] { return !list->IsEditing(); }));
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(names(), c.Names);
    EXPECT_EQ(list->Items()->Item(1)->Caption(), display->FLayers->TWYComponentItems::GetItem(1)->GetComponentInstance()->Name());
    EXPECT_EQ(recorder->Modified - before, c.Told);
    EXPECT_TRUE(form->Visible()) << "Enter belongs to the edit, not to OK";
  }
  designer->RemoveSelectionChangeNotify(Ref<ISelectionChange>(recorder.Get()));
  // The shared window goes (the next use makes a new one): under Xvfb
  // without a window manager a window shown a second time is never made
  // active, and typed keys would reach no control.
  FreeObject(form);
  EXPECT_EQ(ComponentCollectionEditorIfAny(), nullptr);
  designer->SetSelection(TObjectList());
  FreeObject(root);
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane::DesignTest

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
