// Real input into the GDI+ value and byte-block editors: xdotool's pointer
// and keys in a virtual X server of the program's own, positions taken from
// the live controls, every wait a bounded wait on a condition.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include <gtest/gtest.h>

#include "DesignTestSupport.h"
#include "KVComponent.h"
#include "Korvane.Design.Inplace.h"
#include "Korvane.VCL.InplaceFormUnits.h"
#include "RealInputTestMain.h"
#include "Vcl.Buttons.h"
#include "Vcl.StdCtrls.h"
#include "WYBytesEditFormUnit.h"
#include "WYGDIPlusPropertyEditors.h"

namespace Korvane {
namespace {

using namespace DesignTest;

// Serves the event loop until ADone answers true; false after ten seconds.
template <class F> bool Pump(F&& ADone) {
  QElapsedTimer t;
  t.start();
  while (!ADone()) {
    if (t.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

bool Shell(const std::string& ACommand) { return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0; }

bool Exposed(TWinControl* AControl) {
  QWindow* w = AControl->Widget()->window()->windowHandle();
  return w && w->isExposed();
}

bool ClickAt(TPoint AScreen) {
  return Shell("xdotool mousemove " + std::to_string(AScreen.X) + " " + std::to_string(AScreen.Y) + " click 1");
}

class TInputComp : public TComponent {
  KV_CLASS(TInputComp, TComponent)
public:
  explicit TInputComp(TComponent* AOwner = nullptr) : TComponent(AOwner), FBytes(TKVBinaryPersistent::Create()) {}
  ~TInputComp() override { FreeObject(FBytes); }
  TCXLineJoin FJoin = LineJoinMiter;
  TKVBinaryPersistent* FBytes;
};
KV_CLASS_IMPL(TInputComp)
KV_PUBLISHED(TInputComp) {
  Published.Property("Join", &TInputComp::FJoin).Default(LineJoinMiter).Property("Bytes", &TInputComp::FBytes);
}

class TEditorInput : public ::testing::Test {
protected:
  // The package's routines, once, as its loader runs them.
  static void SetUpTestSuite() {
    static const bool registered = (WYGDIPlusPropertyEditors::Register(), WYBytesEditFormUnit::Register(), true);
    (void)registered;
  }
  void SetUp() override {
    FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
    FComp = TInputComp::Create(FRoot);
    FComp->SetName("Comp");
    FDesigner = Ref<TDTDesigner>(TDTDesigner::Create(FRoot));
    FDesigner->SetSelection({FComp});
    FRecorder = Ref<TDTRecorder>(TDTRecorder::Create());
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
  }
  void TearDown() override {
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    FDesigner = nullptr;
    FreeObject(FRoot);
  }
  Ref<IPropertyEditor> Row(TClass AEditor, const String& AName) {
    return CreateMemberEditor(AEditor, nullptr, nullptr, Ref<IDesigner>(FDesigner.Get()), nullptr, AName)
        .Query<IPropertyEditor>();
  }
  TComponent* FRoot = nullptr;
  TInputComp* FComp = nullptr;
  Ref<TDTDesigner> FDesigner;
  Ref<TDTRecorder> FRecorder;
};

TEST_F(TEditorInput, AStripClickWritesItsValueAndTheStripFollowsATypedOne) {
  TForm* host = TForm::Create(static_cast<TComponent*>(nullptr));
  host->SetBounds(60, 60, 420, 120);
  host->Show();
  ASSERT_TRUE(Pump([&] { return Exposed(host); }));
  Ref<IPropertyEditor> row = Row(TWYLineJoinPropertyEditor::ClassInfo(), "Join");
  Ref<TDTUIUpdate> ui(TDTUIUpdate::Create());
  Ref<IInplaceForm> shown = row.Query<IPropertyEditorInplace>()->ShowInplace(host, nullptr, TCXRect{0, 0, 400, 17},
                                                                             Ref<IMemberUIUpdate>(ui.Get()));
  auto* strip = dynamic_cast<TEnumCanvasInplaceForm*>(shown->GetForm());
  ASSERT_TRUE(strip);
  ASSERT_EQ(strip->ButtonCount(), 4);
  ASSERT_TRUE(Pump([&] { return strip->Widget()->isVisible(); }));
  TSpeedButton* round = strip->Buttons(2);
  const TPoint at = strip->ClientToScreen({round->Left() + round->Width() / 2, round->Top() + round->Height() / 2});
  ASSERT_TRUE(ClickAt(at));
  ASSERT_TRUE(Pump([&] { return FComp->FJoin == LineJoinRound; })) << "the click did not write LineJoinRound";
  EXPECT_TRUE(round->Down());
  EXPECT_GE(ui->Invalidated, 1);
  row->SetStringValue("LineJoinBevel"); // typed into the row
  EXPECT_TRUE(strip->Buttons(1)->Down());
  EXPECT_FALSE(round->Down());
  shown = nullptr;
  FreeObject(host);
}

TEST_F(TEditorInput, TypedHexDigitsStoreBytesAndOkWritesOnce) {
  bool scripted = false;
  QTimer::singleShot(0, [&] {
    struct TClose {
      TBytesEditForm* Form = nullptr;
      ~TClose() {
        if (Form && Form->ModalResult() == mrNone) Form->SetModalResult(mrCancel);
      }
    } close;
    TBytesEditForm* form = nullptr;
    ASSERT_TRUE(Pump([&] { return (form = ShownDialog<TBytesEditForm>()) != nullptr && Exposed(form); }));
    close.Form = form;
    TDrawGrid* grid = form->DrawGrid;
    const TRect cell = grid->CellRect(1, 1);
    ASSERT_TRUE(ClickAt(grid->ClientToScreen({(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2})));
    ASSERT_TRUE(Pump([&] { return grid->Focused(); }));
    ASSERT_TRUE(Shell("xdotool type --delay 30 41ab"));
    ASSERT_TRUE(Pump([&] { return form->Storage() == TBytes({0x41, 0xAB}); }))
        << "typed 41ab, the copy holds " << form->Storage().size() << " bytes";
    EXPECT_EQ(grid->Col(), 3);
    ASSERT_TRUE(Shell("xdotool key ctrl+End"));
    ASSERT_TRUE(Pump([&] { return grid->Col() == 2 && grid->Row() == 1; }));
    const TPoint ok = form->OKButton->ClientToScreen({form->OKButton->Width() / 2, form->OKButton->Height() / 2});
    ASSERT_TRUE(ClickAt(ok));
    ASSERT_TRUE(Pump([&] { return form->ModalResult() == mrOk; }));
    scripted = true;
  });
  Row(TBytesEditor::ClassInfo(), "Bytes").Query<IPropertyEditorDialog>()->Execute(nullptr);
  EXPECT_TRUE(scripted);
  EXPECT_EQ(FComp->FBytes->GetBytes(), TBytes({0x41, 0xAB}));
  EXPECT_EQ(FRecorder->Modified, 1);
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
