// The channel page under real keys and clicks (xdotool) in a virtual X
// server of its own: Escape in the name edit restores the name, Enter renames
// the channel and its list item, "&Color..." with the scripted colour dialog
// sets the channel's colour. Positions come from the live controls; every
// wait is on a condition.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include <gtest/gtest.h>

#include "HKMultiWaterfall.h"
#include "HKMultiWaterfallChannelFormUnit.h"
#include "HKMultiWaterfallPropertiesFormUnit.h"
#include "RealInputTestMain.h"
#include "Vcl.Buttons.h"
#include "RZPinList.h"
#include "Vcl.CheckLst.h"
#include "Vcl.ExtCtrls.h"

namespace Korvane {
namespace {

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

bool ClickOn(TControl* AControl) {
  const TPoint at = AControl->ClientToScreen({AControl->Width() / 2, AControl->Height() / 2});
  return Shell("xdotool mousemove " + std::to_string(at.X) + " " + std::to_string(at.Y) + " click 1");
}

struct TFreeIt {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

// Opens the dialog on channel 1 and runs AScript with its channel page once it shows.
void WithDialog(THKMultiWaterfall* APlot, const std::function<void(THKMultiWaterfallPropertiesForm*,
                                                                   THKMultiWaterfallChannelForm*)>& AScript) {
  std::unique_ptr<THKMultiWaterfallPropertiesForm, TFreeIt> dialog(
      THKMultiWaterfallPropertiesForm::CreateEx(APlot, mwpspChannels, 1));
  dialog->SetBounds(60, 60, dialog->Width(), dialog->Height());
  auto* page = dynamic_cast<THKMultiWaterfallChannelForm*>(dialog->PageControl->ActivePage());
  ASSERT_NE(page, nullptr);
  bool ran = false;
  QTimer::singleShot(0, [&] {
    struct TClose {
      THKMultiWaterfallPropertiesForm* Form;
      ~TClose() {
        if (Form->Visible()) Form->SetModalResult(mrCancel);
      }
    } close{dialog.get()};
    ASSERT_TRUE(Pump([&] { return dialog->Widget()->windowHandle() && dialog->Widget()->windowHandle()->isExposed(); }));
    AScript(dialog.get(), page);
    ran = true;
  });
  dialog->ShowModal();
  EXPECT_TRUE(ran);
}

TEST(MultiWaterfallDialogInput, EscapeRestoresEnterRenamesColourSets) {
  std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
  for (int i = 0; i < 2; ++i) plot->Channels()->Add();
  THKMultiWaterfallChannel* channel = plot->Channels()->GetItem(1);

  // Escape: the typed name goes, the channel keeps its own.
  WithDialog(plot.get(), [&](THKMultiWaterfallPropertiesForm* ADialog, THKMultiWaterfallChannelForm* APage) {
    ASSERT_TRUE(ClickOn(APage->NameEdit));
    ASSERT_TRUE(Pump([&] { return APage->NameEdit->Focused(); }));
    ASSERT_TRUE(Shell("xdotool key ctrl+a type Typed"));
    ASSERT_TRUE(Pump([&] { return APage->NameEdit->Text() == "Typed"; }));
    EXPECT_FALSE(ADialog->OKButton->Enabled());
    ASSERT_TRUE(Shell("xdotool key Escape"));
    ASSERT_TRUE(Pump([&] { return APage->NameEdit->Text() == "Channel1"; }));
    EXPECT_EQ(channel->Name(), "Channel1");
    EXPECT_TRUE(ADialog->OKButton->Enabled());
  });
  EXPECT_EQ(channel->Name(), "Channel1");

  // Enter: channel and list item renamed.
  WithDialog(plot.get(), [&](THKMultiWaterfallPropertiesForm*, THKMultiWaterfallChannelForm* APage) {
    ASSERT_TRUE(ClickOn(APage->NameEdit));
    ASSERT_TRUE(Pump([&] { return APage->NameEdit->Focused(); }));
    ASSERT_TRUE(Shell("xdotool key ctrl+a type Bass"));
    ASSERT_TRUE(Pump([&] { return APage->NameEdit->Text() == "Bass"; }));
    ASSERT_TRUE(Shell("xdotool key Return"));
    ASSERT_TRUE(Pump([&] { return channel->Name() == "Bass"; }));
    EXPECT_EQ(APage->ChannelsListBox->Items()->Strings(1), "Bass");
  });
  EXPECT_EQ(channel->Name(), "Bass");
  EXPECT_EQ(plot->InputPins()->GetPin(1)->GetName(), "Bass");

  // "&Color...": the scripted colour dialog's choice becomes the channel's colour.
  TScriptedDialogs dialogs;
  TDialogAnswer answer;
  answer.Result = mrOk;
  answer.Color = RGB(0x12, 0x34, 0x56);
  dialogs.Answer(dkColor, answer);
  WithDialog(plot.get(), [&](THKMultiWaterfallPropertiesForm*, THKMultiWaterfallChannelForm* APage) {
    ASSERT_TRUE(ClickOn(APage->ColorButton));
    ASSERT_TRUE(Pump([&] { return channel->Color() == RGB(0x12, 0x34, 0x56); }));
    EXPECT_EQ(APage->ColorPaintBox->Color(), RGB(0x12, 0x34, 0x56));
  });
  EXPECT_EQ(dialogs.Pending(), 0u);
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
