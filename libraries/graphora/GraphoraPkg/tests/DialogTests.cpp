// The plot's properties dialog, offscreen: opened on every start page with
// and without marker groups; screenshots written for looking at, the channel
// and axes pages against their goldens.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "QtWaitTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "HKMultiWaterfall.h"
#include "HKMultiWaterfallChannelFormUnit.h"
#include "HKMultiWaterfallPropertiesFormUnit.h"
#include "Vcl.Buttons.h"
#include "Vcl.CheckLst.h"
#include "Vcl.ExtCtrls.h"
#include "WYPropertyPages.h"

namespace Korvane {
namespace {

template <class F> bool PumpFor(F&& ADone) { return KVPumpUntil(static_cast<F&&>(ADone)); }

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
        shot.save(QString::fromStdString((KVTest::ShotFolder() / file).string()));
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

// The engine's pages edit each part's own fields: typed numbers (and a label's
// text) go to the selected item when the edit is left or Enter is pressed, a
// number that does not read leaves the field as it was, the colour comes
// from the colour dialog; a second item selected shows its own values.
TEST(MultiWaterfallDialog, EnginePagesEditPositionsAndColours) {
  struct TCase {
    TWYMultiWaterfallPropertiesStartPage Page;
    std::vector<const char*> Typed;  // the number fields' texts, in order
    TFunc<TCollectionItem*, std::vector<double>> Read;
  };
  const auto cursor = [](TCollectionItem* I) {
    auto* c = static_cast<TWYBasicWaterfallCursor*>(I);
    return std::vector<double>{c->XPosition(), c->YPosition(), double(c->Color())};
  };
  const auto zone = [](TCollectionItem* I) {
    auto* z = static_cast<TWYWaterfallZone*>(I);
    return std::vector<double>{z->XFrom(), z->XTo(), z->YFrom(), z->YTo(), double(z->Color())};
  };
  const auto ellipse = [](TCollectionItem* I) {
    auto* e = static_cast<TWYWaterfallEllipse*>(I);
    return std::vector<double>{e->XPosition(), e->YPosition(), e->XRadius(), e->YRadius(), double(e->Color())};
  };
  const auto label = [](TCollectionItem* I) {
    auto* l = static_cast<TWYDisplayLabel*>(I);
    return std::vector<double>{l->XPosition(), l->YPosition(), double(l->Color())};
  };
  const auto group = [](TCollectionItem* I) {
    auto* g = static_cast<TWYWaterfallMarkerGroup*>(I);
    return std::vector<double>{double(g->Size()), double(g->Color())};
  };
  const TCase cases[] = {
      {mwpspMarkerGroups, {"12.4"}, group},
      {mwpspCursors, {"3.5", "-2"}, cursor},
      {mwpspZoneGroups, {"1", "4.25", "10", "20"}, zone},
      {mwpspEllipseGroups, {"5", "6", "2.5", "0.5"}, ellipse},
      {mwpspLabels, {"7", "8.75"}, label},
  };
  const std::vector<std::vector<double>> expected = {
      {12, double(RGB(10, 20, 30))},
      {3.5, -2, double(RGB(10, 20, 30))},
      {1, 4.25, 10, 20, double(RGB(10, 20, 30))},
      {5, 6, 2.5, 0.5, double(RGB(10, 20, 30))},
      {7, 8.75, double(RGB(10, 20, 30))},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const TCase& c = cases[k];
    SCOPED_TRACE(testing::Message() << "start page " << int(c.Page));
    std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
    plot->Channels()->Add();
    TLockCollection* items = c.Page == mwpspMarkerGroups ? plot->MarkerGroups()
                             : c.Page == mwpspCursors    ? static_cast<TLockCollection*>(plot->Cursors())
                             : c.Page == mwpspZoneGroups ? plot->Zones()
                             : c.Page == mwpspEllipseGroups ? plot->Ellipses()
                                                            : plot->Labels();
    for (int i = 0; i < 2; ++i) {
      Ref<ILockSection> section = items->Lock()->WriteLock();
      items->Add();
    }
    const std::vector<double> untouched = c.Read(items->Items(0));
    std::unique_ptr<THKMultiWaterfallPropertiesForm, TFreeIt> dialog(
        THKMultiWaterfallPropertiesForm::CreateEx(plot.get(), c.Page, 1));
    auto* page = dynamic_cast<TWYCollectionPageForm*>(dialog->PageControl->ActivePage());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->ItemsListBox->ItemIndex(), 1);
    ASSERT_EQ(page->FieldEdits.size(), c.Typed.size());
    ASSERT_NE(page->ColorButton, nullptr);
    for (size_t i = 0; i < c.Typed.size(); ++i) page->FieldEdits[i]->SetText(c.Typed[i]);
    if (page->TextEdit) page->TextEdit->SetText("Peak");
    // Enter in the first edit takes them all.
    char16_t enter = 13;
    page->FieldEdits[0]->OnKeyPress(page->FieldEdits[0], enter);
    EXPECT_EQ(enter, 0) << "Enter is swallowed";
    TScriptedDialogs dialogs;
    TDialogAnswer answer;
    answer.Result = mrOk;
    answer.Color = RGB(10, 20, 30);
    dialogs.Answer(dkColor, answer);
    page->ColorButtonClick(page->ColorButton);
    EXPECT_EQ(page->ColorPanel->Color(), RGB(10, 20, 30));
    EXPECT_EQ(c.Read(items->Items(1)), expected[k]);
    if (c.Page == mwpspMarkerGroups) {
      EXPECT_EQ(page->FieldEdits[0]->Text(), "12") << "the size the group took";
    }
    if (page->TextEdit) {
      EXPECT_EQ(static_cast<TWYDisplayLabel*>(items->Items(1))->Text(), "Peak");
    }
    // A text that reads as no number leaves the item as it was.
    page->FieldEdits[0]->SetText("abc");
    page->ApplyFields();
    EXPECT_EQ(c.Read(items->Items(1)), expected[k]);
    EXPECT_NE(page->FieldEdits[0]->Text(), "abc") << "the edit shows the item's value again";
    // The first item was not touched, and selecting it shows its values.
    EXPECT_EQ(c.Read(items->Items(0)), untouched);
    page->ItemsListBox->SetItemIndex(0);
    page->ItemsListBox->OnClick(page->ItemsListBox);
    EXPECT_EQ(page->FieldEdits[0]->Text(), FloatToStr(untouched[0]));
  }
}

} // namespace
} // namespace Korvane
