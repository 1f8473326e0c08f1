// The plot's properties dialog, offscreen: opened on every start page with
// and without marker groups; screenshots written for looking at, the channel
// and axes pages against their goldens.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "GoldenImageTestSupport.h"
#include "HKMultiWaterfall.h"
#include "HKMultiWaterfallChannelFormUnit.h"
#include "HKMultiWaterfallPropertiesFormUnit.h"
#include "Vcl.Buttons.h"
#include "Vcl.CheckLst.h"
#include "Vcl.ExtCtrls.h"

namespace Korvane {
namespace {

template <class F> bool PumpFor(F&& ADone) {
  QElapsedTimer t;
  t.start();
  while (!ADone()) {
    if (t.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

struct TFreeIt {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

TEST(MultiWaterfallDialog, OpensOnEveryStartPage) {
  const char* names[] = {"channels", "marker-groups", "cursors", "cursor-links", "zones", "ellipses", "labels", "axes"};
  for (bool markers : {true, false}) {
    std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
    for (int i = 0; i < 3; ++i) plot->Channels()->Add();
    plot->Cursors()->Add();
    if (markers) plot->MarkerGroups()->Add();
    for (int32_t start = 0; start <= int32_t(mwpspAxis); ++start) {
      SCOPED_TRACE(testing::Message() << names[start] << (markers ? " with" : " without") << " marker groups");
      std::unique_ptr<THKMultiWaterfallPropertiesForm, TFreeIt> dialog(
          THKMultiWaterfallPropertiesForm::CreateEx(plot.get(), TWYMultiWaterfallPropertiesStartPage(start), 2));
      EXPECT_EQ(dialog->PageControl->PageCount(), markers ? 8 : 7);
      // Without marker groups a later start page is one tab earlier.
      const int32_t expected = !markers && start > int32_t(mwpspMarkerGroups) ? start - 1 : start;
      EXPECT_EQ(dialog->PageControl->ActivePageIndex(), expected);
      if (!markers && start == int32_t(mwpspAxis)) {
        EXPECT_EQ(expected, 6);
        EXPECT_EQ(dialog->PageControl->ActivePage()->Caption(), "Axes");
      }
      if (start == int32_t(mwpspChannels)) {
        auto* page = dynamic_cast<THKMultiWaterfallChannelForm*>(dialog->PageControl->ActivePage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->ChannelsListBox->ItemIndex(), 2);  // the item asked for
        EXPECT_EQ(page->NameEdit->Text(), "Channel2");
      }
      dialog->Show();
      ASSERT_TRUE(PumpFor([&] { return dialog->Widget()->windowHandle() && dialog->Widget()->windowHandle()->isExposed(); }));
      Application->DrainMessages();
      const QImage shot = dialog->Widget()->grab().toImage();
      const std::string file = std::string("waterfall-dialog-") + names[start] + (markers ? "" : "-no-markers") + ".png";
      if ((start == int32_t(mwpspChannels) && markers) || (start == int32_t(mwpspAxis) && !markers))
        EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, CANVEXA_FIXTURES, file, 300));
      else
        shot.save(QString::fromStdString((std::filesystem::path(getenv("KV_VCL_OUTPUT") ? getenv("KV_VCL_OUTPUT") : ".") / file).string()));
      dialog->Hide();
    }
  }
}

// The channel page works on the plot at once: visibility both ways, the axis
// and label switches, the scale mode, the colour through the colour dialog.
TEST(MultiWaterfallDialog, ChannelPageEditsThePlot) {
  std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
  for (int i = 0; i < 2; ++i) plot->Channels()->Add();
  std::unique_ptr<THKMultiWaterfallPropertiesForm, TFreeIt> dialog(
      THKMultiWaterfallPropertiesForm::CreateEx(plot.get(), mwpspChannels, 1));
  auto* page = dynamic_cast<THKMultiWaterfallChannelForm*>(dialog->PageControl->ActivePage());
  ASSERT_NE(page, nullptr);
  THKMultiWaterfallChannel* channel = plot->Channels()->GetItem(1);
  page->VisibleCheckBox->SetChecked(false);
  EXPECT_FALSE(channel->Visible());
  EXPECT_FALSE(page->ChannelsListBox->Checked(1));
  page->ChannelsListBox->SetChecked(1, true);
  page->ChannelsListBoxClickCheck(page->ChannelsListBox);
  EXPECT_TRUE(channel->Visible());
  EXPECT_TRUE(page->VisibleCheckBox->Checked());
  page->AxisVisibleCheckBox->SetChecked(false);
  EXPECT_FALSE(channel->Levels()->LevelAxis()->Visible());
  page->LabelVisibleCheckBox->SetChecked(true);
  EXPECT_TRUE(channel->Levels()->LevelLabel()->Visible());
  page->ScaleModeComboBox->SetItemIndex(2);
  page->ScaleModeComboBoxChange(page->ScaleModeComboBox);
  EXPECT_EQ(channel->Levels()->LevelAxis()->ScaleMode(), smLogarithmicDecades);
  TScriptedDialogs dialogs;
  TDialogAnswer answer;
  answer.Result = mrOk;
  answer.Color = RGB(1, 2, 3);
  dialogs.Answer(dkColor, answer);
  page->ColorButtonClick(page->ColorButton);
  EXPECT_EQ(channel->Color(), RGB(1, 2, 3));
  EXPECT_EQ(page->ColorPaintBox->Color(), RGB(1, 2, 3));
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].Color, TColor(clLime));  // it started from the channel's colour
  // Typing disables OK until the name is taken.
  page->NameEdit->SetText("Bass");
  EXPECT_FALSE(dialog->OKButton->Enabled());
  page->NameEditExit(page->NameEdit);
  EXPECT_TRUE(dialog->OKButton->Enabled());
  EXPECT_EQ(channel->Name(), "Bass");
  EXPECT_EQ(page->ChannelsListBox->Items()->Strings(1), "Bass");
  EXPECT_EQ(plot->InputPins()->GetPin(1)->GetName(), "Bass");
}

} // namespace
} // namespace Korvane
