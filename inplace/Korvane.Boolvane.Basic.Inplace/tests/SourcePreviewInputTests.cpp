// The logic source's preview under real input: xdotool clicks the check box
// and presses the space bar on it while the diagram is edited, debugged and
// run, at the place on the screen taken from the live box. The executable runs in a virtual X server of its
// own.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "DesignerTestSupport.h"
#include "Korvane.Design.Base.h"
#include "Korvane.Inplace.Boolvane.Source.h"
#include "Korvane.Inplace.h"
#include "Korvane.MainThread.h"
#include "QBBasicLogic.h"
#include "RealInputTestMain.h"
#include "Vcl.StdCtrls.h"
// Qt last: its macros (slots) clash with names of the runtime headers.
#include <QWidget>
#include <QWindow>

#include "VCLTestSupport.h"

namespace Korvane {
namespace {

using VCLTest::At;
using VCLTest::Xdotool;

struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

bool Pump(const std::function<bool()>& ADone) { return VCLTest::PumpUntil(ADone, 10); }

// Clicks and the space bar on the box turn the value, whatever the mode; only
// those made while designing mark the design modified; a value set on another
// thread reaches the shown box.
TEST(SourcePreviewInput, ClicksAndTheSpaceBarTurnTheValueAndOnlyWhileDesigningMarkTheDesign) {
  Inplace::Boolvane::Source::Register();
  for (const TDesignMode mode : {dmDesign, dmDebug, dmExecute}) {
    SCOPED_TRACE(int(mode));
    std::unique_ptr<TQBSource, TFreeObject> source(TQBSource::Create(nullptr));
    Ref<TCountingDesigner> designer(TCountingDesigner::Create());
    std::unique_ptr<TForm, TFreeObject> host(TForm::Create(nullptr));
    // Each mode's host elsewhere: clicks in a row at one place make a double click.
    host->SetBounds(60 + 150 * int32_t(mode), 10, 300, 200);
    host->Show();
    Ref<IHostedComponentEditors> editors =
        GetHostedComponentEditors(source.get(), Ref<IBasicDesigner>(designer.Get()), false);
    ASSERT_TRUE(editors);
    Ref<IHostedComponentEditor> editor =
        editors->First([](const Ref<IHostedComponentEditor>& E) { return bool(E.Query<IPrimaryHostedComponentEditor>()); });
    ASSERT_TRUE(editor);
    Ref<IHostedWindow> window = editor->GetWindow(host.get(), mode);
    ASSERT_TRUE(window);
    window->GetWindow(host.get());
    auto* form = static_cast<TQBSourceHostedPreviewForm*>(
        dynamic_cast<TBasicHostedPreviewComponentEditor*>(editor.Get())->HostedForm());
    ASSERT_NE(form, nullptr);
    TCheckBox* box = form->CheckBox;
    ASSERT_TRUE(Pump([&] {
      QWidget* w = box->Widget();
      return w && w->isVisible() && w->window()->windowHandle() && w->window()->windowHandle()->isExposed();
    }));
    const TPoint at = box->ClientToScreen({box->ClientWidth() / 3, box->ClientHeight() / 2});
    ASSERT_TRUE(Xdotool("mousemove " + At(at) + " click 1"));
    EXPECT_TRUE(Pump([&] { return source->Value(); })) << "the first click turns the value on";
    EXPECT_TRUE(box->Checked());
    // Past the double-click interval, as a user's second click.
    ASSERT_TRUE(Xdotool("sleep 0.6 click 1"));
    EXPECT_TRUE(Pump([&] { return !source->Value(); })) << "the second turns it off";
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(designer->Count, mode == dmDesign ? 2 : 0);
    // The box has the focus now: the space bar turns it as a click does.
    ASSERT_TRUE(Pump([&] { return box->Focused(); }));
    ASSERT_TRUE(Xdotool("key space"));
    EXPECT_TRUE(Pump([&] { return source->Value(); })) << "the space bar turns the value on";
    EXPECT_EQ(designer->Count, mode == dmDesign ? 3 : 0);
    // A value the wire's thread sets in a run reaches the shown box.
    std::thread([&] { source->SetValue(false); }).join();
    EXPECT_TRUE(Pump([&] { return !box->Checked(); }));
    EXPECT_EQ(designer->Count, mode == dmDesign ? 3 : 0) << "showing a value marks nothing";
    editor->ReleaseWindow();
    window = nullptr;
    editor = nullptr;
    editors = nullptr;
    ProcessMainThreadExecuteQueueAll();
  }
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
