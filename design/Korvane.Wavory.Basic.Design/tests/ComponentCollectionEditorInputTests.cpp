// The components editor under xdotool's pointer and keys in a virtual X
// server of the program's own: a row's name edited in place with F2, Enter
// and Esc, a name pasted in another script, and the window's state kept in
// its idle time. Positions come from the live rows.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "FormInputSupport.h"
#include "KVDrawLayers.h"
#include "Korvane.MainThread.h"
#include "RealInputTestMain.h"
#include "XServerTestSupport.h"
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

// Three layers Back, Middle and Front in the shown window, the designer's
// modifications counted.
class TComponentsEditorInput : public ::testing::Test {
protected:
  void SetUp() override {
    FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
    FRoot->SetName("Root");
    FDisplay = TWYInputDisplay::Create(FRoot);
    FDisplay->SetName("Display");
    for (const char* name : {"Back", "Middle", "Front"}) {
      auto* layer = TWYInputLayer::Create(FRoot);
      layer->SetName(name);
      Ref<IWYComponentItem> item;
      ASSERT_TRUE(Supports(static_cast<TObject*>(layer), item));
      item->SetList(FDisplay->FLayers);
    }
    FDesigner = Ref<TDTDesigner>(TDTDesigner::Create(FRoot));
    FRecorder = Ref<TDTRecorder>(TDTRecorder::Create());
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    ShowNewWindow();
  }
  // The shared window made anew (see TearDown) on the layers and shown.
  void ShowNewWindow() {
    FreeObject(FForm);
    FForm = ComponentCollectionEditor();
    FForm->SetItems(Ref<IDesigner>(FDesigner.Get()), FDisplay->FLayers);
    FForm->SetBounds(60, 60, 463, 258);
    FForm->Show();
    FList = FForm->ListView;
    ASSERT_TRUE(Pump([&] { return Exposed(FForm); }));
  }
  void TearDown() override {
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    // The shared window goes (the next use makes a new one): under Xvfb
    // without a window manager a window shown a second time is never made
    // active, and typed keys would reach no control.
    FreeObject(FForm);
    EXPECT_EQ(ComponentCollectionEditorIfAny(), nullptr);
    FDesigner->SetSelection(TObjectList());
    FreeObject(FRoot);
    ProcessMainThreadExecuteQueueAll();
  }
  TComponent* Layer(int32_t AIndex) {
    return FDisplay->FLayers->TWYComponentItems::GetItem(AIndex)->GetComponentInstance();
  }
  String Names() {
    String text;
    for (int32_t i = 0; i < FDisplay->FLayers->GetCount(); ++i) text += (text.empty() ? "" : " ") + Layer(i)->Name();
    return text;
  }
  // A click on the row's name; true once the row is chosen and the list has the keyboard.
  bool ChooseRow(int32_t ARow) {
    const TRect label = FList->Items()->Item(ARow)->DisplayRect(drLabel);
    return label.Width() > 0 && ClickAt(FList->ClientToScreen({label.Left + 4, (label.Top + label.Bottom) / 2})) &&
           Pump([&] { return FList->Selected() == FList->Items()->Item(ARow) && FList->Focused(); });
  }
  // Runs the application's loop (its idle work included) until ADone answers true.
  template <class P> bool IdleUntil(P&& ADone) {
    for (int i = 0; i < 100 && !ADone(); ++i) {
      QTimer::singleShot(5, [] {});
      Application->HandleMessage();
    }
    return ADone();
  }

  TComponent* FRoot = nullptr;
  TWYInputDisplay* FDisplay = nullptr;
  Ref<TDTDesigner> FDesigner;
  Ref<TDTRecorder> FRecorder;
  TWYComponentCollectionEditorForm* FForm = nullptr;
  TListView* FList = nullptr;
};

// F2 on a chosen row and Enter with the name as it was is no rename: the
// designer hears nothing, so the diagram is not marked modified and gets no
// undo step that changes nothing; a name typed in its place is one change.
TEST_F(TComponentsEditorInput, F2AndEnterWithTheNameAsItWasTellsTheDesignerNothing) {
  ASSERT_TRUE(ChooseRow(1));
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
    const int before = FRecorder->Modified;
    ASSERT_TRUE(Shell("xdotool key F2"));
    ASSERT_TRUE(Pump([&] { return FList->IsEditing(); }));
    if (*c.Typed) {
      ASSERT_TRUE(Shell(std::string("xdotool type ") + c.Typed));
    }
    ASSERT_TRUE(Shell("xdotool key Return"));
    ASSERT_TRUE(Pump([&] { return !FList->IsEditing(); }));
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(Names(), c.Names);
    EXPECT_EQ(FList->Items()->Item(1)->Caption(), Layer(1)->Name());
    EXPECT_EQ(FRecorder->Modified - before, c.Told);
    EXPECT_TRUE(FForm->Visible()) << "Enter belongs to the edit, not to OK";
  }
}

// The application's idle work keeps the window's own state: after an edit
// that Esc ended, Enter and Esc are OK's again (they stayed the edit's, so
// neither closed the window any more); and the chosen row follows its layer
// renamed or switched off elsewhere (the inspector).
TEST_F(TComponentsEditorInput, IdleTimeGivesEnterAndEscBackToOKAndTheChosenRowFollowsItsLayer) {
  for (const char* key : {"Return", "Escape"}) {
    SCOPED_TRACE(key);
    if (!FForm->Visible()) ShowNewWindow();
    ASSERT_TRUE(ChooseRow(1));
    ASSERT_TRUE(Shell("xdotool key F2"));
    ASSERT_TRUE(Pump([&] { return FList->IsEditing(); }));
    ASSERT_TRUE(Shell("xdotool key Escape"));
    ASSERT_TRUE(Pump([&] { return !FList->IsEditing(); }));
    EXPECT_TRUE(FForm->Visible()) << "Esc belongs to the edit";
    EXPECT_EQ(Names(), "Back Middle Front");
    IdleUntil([&] { return FForm->CloseButton->Default(); });
    ASSERT_TRUE(Shell(std::string("xdotool key ") + key));
    EXPECT_TRUE(Pump([&] { return !FForm->Visible(); })) << "the window stayed";
  }
  ShowNewWindow();
  ASSERT_TRUE(ChooseRow(2));
  Layer(2)->SetName("Top");
  static_cast<TKVDrawLayer*>(Layer(2))->SetIsEnabled(false);
  EXPECT_TRUE(IdleUntil([&] { return FList->Items()->Item(2)->Caption() == "Top"; }));
  EXPECT_EQ(FList->Items()->Item(2)->StateIndex(), 0) << "switched off";
}

// A name pasted into the name box from the clipboard (another X client
// holding it) in another script keeps its letters whole and loses the rest:
// the box kept some bytes of each character and dropped others.
TEST_F(TComponentsEditorInput, ANamePastedInAnotherScriptKeepsItsLettersWhole) {
  const char* pasted = "\u0416\u0443\u043A-2 \U0001F600\u4E2D";
  ASSERT_TRUE(Shell(std::string("printf '%s' '") + pasted + "' | xclip -selection clipboard -i"));
  ASSERT_TRUE(Pump([&] { return QGuiApplication::clipboard()->text() == QString::fromUtf8(pasted); }));
  ASSERT_TRUE(ClickOn(FForm->NameEdit));
  ASSERT_TRUE(Pump([&] { return FForm->NameEdit->Focused(); }));
  ASSERT_TRUE(Shell("xdotool key ctrl+v"));
  EXPECT_TRUE(Pump([&] { return !FForm->NameEdit->Text().empty(); }));
  EXPECT_EQ(FForm->NameEdit->Text(), "\u0416\u0443\u043A2\u4E2D");
  // The clipboard taken back: the other client lets go of it and ends (the
  // window answers xclip's request meanwhile).
  QGuiApplication::clipboard()->setText("done");
  EXPECT_EQ(KVRunServing("xclip -selection clipboard -o", [](const std::function<bool()>& ADone) { return Pump(ADone); }),
            "done");
}

} // namespace
} // namespace Korvane::DesignTest

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
