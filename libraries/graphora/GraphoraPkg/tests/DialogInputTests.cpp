// The channel page under real keys and clicks (xdotool) in a virtual X
// server of its own: Escape in the name edit restores the name, Enter renames
// the channel and its list item, "&Color..." with the scripted colour dialog
// sets the channel's colour; the axes page's history edit shows what the
// plot kept of a typed length; the cursors page's fields tabbed through
// leave the positions unrounded, by Cancel and by OK; a channel's check in
// the list shows or hides that channel, selected or not. The plot under the mouse: a drag zooms into the
// dragged rectangle and holds the rows meanwhile, a double click resets the
// zoom, a click whose pointer moves less than the drag threshold between press
// and release zooms nothing, the toolbar's first button toggles Hold.
// Positions come from the live
// controls; every wait is on a condition.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QListWidget>

#include <cstdlib>

#include <gtest/gtest.h>

#include "QtWaitTestSupport.h"
#include "HKMultiWaterfall.h"
#include "HKMultiWaterfallChannelFormUnit.h"
#include "HKMultiWaterfallPropertiesFormUnit.h"
#include "RealInputTestMain.h"
#include "System.SysUtils.h"
#include "WYPropertyPages.h"
#include "Vcl.Buttons.h"
#include "RZPinList.h"
#include "WYDataPins.h"
#include "Vcl.CheckLst.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"

namespace Korvane {
namespace {

template <class F> bool Pump(F&& ADone) { return KVPumpUntil(static_cast<F&&>(ADone)); }

bool Shell(const std::string& ACommand) { return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0; }

std::string At(const TPoint& APoint) { return std::to_string(APoint.X) + " " + std::to_string(APoint.Y); }

bool ClickOn(TControl* AControl) {
  return Shell("xdotool mousemove " + At(AControl->ClientToScreen({AControl->Width() / 2, AControl->Height() / 2})) +
               " click 1");
}

struct TFreeIt {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

// Opens the dialog on the page AStart (channel or item AIndex) and runs
// AScript with that page once it shows; closed by Cancel where the script
// left it open.
template <class TPage>
void WithDialogPage(THKMultiWaterfall* APlot, decltype(mwpspChannels) AStart, int32_t AIndex,
                    const std::function<void(THKMultiWaterfallPropertiesForm*, TPage*)>& AScript) {
  std::unique_ptr<THKMultiWaterfallPropertiesForm, TFreeIt> dialog(
      THKMultiWaterfallPropertiesForm::CreateEx(APlot, AStart, AIndex));
  dialog->SetBounds(60, 60, dialog->Width(), dialog->Height());
  auto* page = dynamic_cast<TPage*>(dialog->PageControl->ActivePage());
  ASSERT_NE(page, nullptr);
  bool ran = false;
  QTimer::singleShot(0, [&] {
    struct TClose {
      THKMultiWaterfallPropertiesForm* Form;
      ~TClose() {
        if (Form->Visible() && Form->ModalResult() == mrNone) Form->SetModalResult(mrCancel);
      }
    } close{dialog.get()};
    ASSERT_TRUE(Pump([&] { return dialog->Widget()->windowHandle() && dialog->Widget()->windowHandle()->isExposed(); }));
    AScript(dialog.get(), page);
    ran = true;
  });
  dialog->ShowModal();
  EXPECT_TRUE(ran);
}

// The dialog on channel 1's page.
void WithDialog(THKMultiWaterfall* APlot, const std::function<void(THKMultiWaterfallPropertiesForm*,
                                                                   THKMultiWaterfallChannelForm*)>& AScript) {
  WithDialogPage<THKMultiWaterfallChannelForm>(APlot, mwpspChannels, 1, AScript);
}

// The channel page's name edit clicked and AName typed over its text; true once it shows.
bool TypeName(THKMultiWaterfallChannelForm* APage, const std::string& AName) {
  return ClickOn(APage->NameEdit) && Pump([&] { return APage->NameEdit->Focused(); }) &&
         Shell("xdotool key ctrl+a type " + AName) && Pump([&] { return APage->NameEdit->Text() == AName; });
}

TEST(MultiWaterfallDialogInput, EscapeRestoresEnterRenamesColourSets) {
  std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
  for (int i = 0; i < 2; ++i) plot->Channels()->Add();
  THKMultiWaterfallChannel* channel = plot->Channels()->GetItem(1);

  // Escape: the typed name goes, the channel keeps its own.
  WithDialog(plot.get(), [&](THKMultiWaterfallPropertiesForm* ADialog, THKMultiWaterfallChannelForm* APage) {
    ASSERT_TRUE(TypeName(APage, "Typed"));
    EXPECT_FALSE(ADialog->OKButton->Enabled());
    ASSERT_TRUE(Shell("xdotool key Escape"));
    ASSERT_TRUE(Pump([&] { return APage->NameEdit->Text() == "Channel1"; }));
    EXPECT_EQ(channel->Name(), "Channel1");
    EXPECT_TRUE(ADialog->OKButton->Enabled());
  });
  EXPECT_EQ(channel->Name(), "Channel1");

  // Enter: channel and list item renamed.
  WithDialog(plot.get(), [&](THKMultiWaterfallPropertiesForm*, THKMultiWaterfallChannelForm* APage) {
    ASSERT_TRUE(TypeName(APage, "Bass"));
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

// Tab and Shift+Tab leave the name edit while a name is typed, as from any
// field: the channel and its list item take the name and OK is enabled
// again. The edit kept every key while a name was typed, so Tab did
// nothing: the focus stayed, the name was not set and OK stayed disabled.
TEST(MultiWaterfallDialogInput, TabLeavesTheNameEditAndRenames) {
  std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
  for (int i = 0; i < 2; ++i) plot->Channels()->Add();
  THKMultiWaterfallChannel* channel = plot->Channels()->GetItem(1);
  for (const char* key : {"Tab", "shift+Tab"}) {
    SCOPED_TRACE(key);
    const std::string name = std::string("Left") + (key[0] == 's' ? "Back" : "On");
    WithDialog(plot.get(), [&](THKMultiWaterfallPropertiesForm* ADialog, THKMultiWaterfallChannelForm* APage) {
      ASSERT_TRUE(ClickOn(APage->NameEdit));
      ASSERT_TRUE(Pump([&] { return APage->NameEdit->Focused(); }));
      ASSERT_TRUE(Shell("xdotool key ctrl+a type " + name));
      ASSERT_TRUE(Pump([&] { return APage->NameEdit->Text() == name; }));
      EXPECT_FALSE(ADialog->OKButton->Enabled());
      ASSERT_TRUE(Shell(std::string("xdotool key ") + key));
      ASSERT_TRUE(Pump([&] { return !APage->NameEdit->Focused(); }));
      EXPECT_EQ(channel->Name(), name);
      EXPECT_EQ(APage->ChannelsListBox->Items()->Strings(1), name);
      EXPECT_TRUE(ADialog->OKButton->Enabled());
    });
    EXPECT_EQ(channel->Name(), name);
  }
  // Enter and Escape still stay with the edit while a name is typed.
  WithDialog(plot.get(), [&](THKMultiWaterfallPropertiesForm* ADialog, THKMultiWaterfallChannelForm* APage) {
    ASSERT_TRUE(TypeName(APage, "Kept"));
    ASSERT_TRUE(Shell("xdotool key Escape"));
    ASSERT_TRUE(Pump([&] { return APage->NameEdit->Text() == "LeftBack"; }));
    EXPECT_TRUE(ADialog->Visible());
    ASSERT_TRUE(Shell("xdotool key ctrl+a type Entered"));
    ASSERT_TRUE(Pump([&] { return APage->NameEdit->Text() == "Entered"; }));
    ASSERT_TRUE(Shell("xdotool key Return"));
    ASSERT_TRUE(Pump([&] { return channel->Name() == "Entered"; }));
    EXPECT_TRUE(ADialog->Visible());
  });
}

// A name typed and not yet set (neither Enter nor the edit left) goes with
// Cancel: clicking Cancel takes the focus from the edit, and the name was
// set as the edit was left, so Cancel applied it. A click elsewhere on the
// page still sets it, and OK (enabled again once it is set) keeps it.
TEST(MultiWaterfallDialogInput, ANameTypedWhenCancelIsClickedIsNotSet) {
  std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
  for (int i = 0; i < 2; ++i) plot->Channels()->Add();
  THKMultiWaterfallChannel* channel = plot->Channels()->GetItem(1);
  WithDialog(plot.get(), [&](THKMultiWaterfallPropertiesForm* ADialog, THKMultiWaterfallChannelForm* APage) {
    ASSERT_TRUE(TypeName(APage, "Dropped"));
    ASSERT_TRUE(ClickOn(ADialog->CancelButton));
    ASSERT_TRUE(Pump([&] { return ADialog->ModalResult() == mrCancel; }));
  });
  EXPECT_EQ(channel->Name(), "Channel1");
  EXPECT_EQ(plot->InputPins()->GetPin(1)->GetName(), "Channel1");
  WithDialog(plot.get(), [&](THKMultiWaterfallPropertiesForm* ADialog, THKMultiWaterfallChannelForm* APage) {
    ASSERT_TRUE(TypeName(APage, "Kept"));
    ASSERT_TRUE(ClickOn(APage->AxisVisibleCheckBox));
    ASSERT_TRUE(Pump([&] { return channel->Name() == "Kept"; }));
    ASSERT_TRUE(Pump([&] { return ADialog->OKButton->Enabled(); }));
    ASSERT_TRUE(ClickOn(ADialog->OKButton));
    ASSERT_TRUE(Pump([&] { return ADialog->ModalResult() == mrOk; }));
  });
  EXPECT_EQ(channel->Name(), "Kept");
  EXPECT_EQ(plot->InputPins()->GetPin(1)->GetName(), "Kept");
}

// The engine's pages: a value typed into a field (a number, a label's text,
// an item's name, the history length) and the dialog closed by a click on
// Cancel, or by Escape, sets nothing; typed and left for another field it is
// set. Clicking Cancel took the focus from the field, and leaving it set the
// value, so Cancel applied what it was meant to drop; Escape closed the
// dialog, the focus went back to the plot's window and the field, left then,
// set its value as well.
TEST(MultiWaterfallDialogInput, AValueTypedInAnEnginePageGoesWithCancel) {
  std::unique_ptr<TForm, TFreeIt> form(TForm::Create(nullptr));
  form->SetBounds(420, 60, 300, 200);
  THKMultiWaterfall* plot = THKMultiWaterfall::Create(form.get());
  plot->SetParent(form.get());
  plot->SetBounds(0, 0, 300, 200);
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  plot->Channels()->Add();
  plot->XAxis()->SetRowLimit(100);
  TWYBasicWaterfallCursor* cursor = plot->Cursors()->Add();
  cursor->SetName("Trigger");
  cursor->SetXPosition(3);
  auto* zone = static_cast<TWYWaterfallZone*>(plot->Zones()->Add());
  zone->SetXFrom(4);
  auto* label = static_cast<TWYDisplayLabel*>(plot->Labels()->Add());
  label->SetText("Peak");
  struct TCase {
    const char* Name;
    std::function<TEdit*(THKMultiWaterfallPropertiesForm*)> Field;
    std::function<std::string()> Value;
    std::string Set;  // the value once "42" is set
  };
  const auto page = [](THKMultiWaterfallPropertiesForm* ADialog) {
    return dynamic_cast<TWYCollectionPageForm*>(ADialog->PageControl->ActivePage());
  };
  const auto number = [](double AValue) { return std::to_string(AValue); };
  const std::vector<std::pair<TCase, decltype(mwpspChannels)>> cases = {
      {{"cursor X", [&](auto* ADialog) { return page(ADialog)->FieldEdits[0]; },
        [&] { return number(cursor->XPosition()); }, number(42)}, mwpspCursors},
      {{"cursor name", [&](auto* ADialog) { return page(ADialog)->NameEdit; }, [&] { return cursor->Name(); }, "42"},
       mwpspCursors},
      {{"zone X from", [&](auto* ADialog) { return page(ADialog)->FieldEdits[0]; },
        [&] { return number(zone->XFrom()); }, number(42)}, mwpspZoneGroups},
      {{"label text", [&](auto* ADialog) { return page(ADialog)->TextEdit; }, [&] { return label->Text(); }, "42"},
       mwpspLabels},
      {{"history length",
        [&](auto* ADialog) {
          return dynamic_cast<TWYWaterfallAxesForm*>(ADialog->PageControl->ActivePage())->HistoryEdit;
        },
        [&] { return std::to_string(plot->HistoryLength()); }, "42"}, mwpspAxis}};
  for (const auto& [c, start] : cases) {
    for (const char* close : {"Cancel clicked", "Escape", "another field, then Cancel"}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + close);
      const std::string before = c.Value();
      const bool kept = std::string(close) == "another field, then Cancel";
      WithDialogPage<TWYPropertyPageForm>(plot, start, 0, [&](THKMultiWaterfallPropertiesForm* ADialog,
                                                                  TWYPropertyPageForm*) {
        TEdit* field = c.Field(ADialog);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(ClickOn(field));
        ASSERT_TRUE(Pump([&] { return field->Focused(); }));
        ASSERT_TRUE(Shell("xdotool key ctrl+a type 42"));
        ASSERT_TRUE(Pump([&] { return field->Text() == "42"; }));
        if (kept) {
          ASSERT_TRUE(Shell("xdotool key Tab"));
          ASSERT_TRUE(Pump([&] { return !field->Focused(); }));
        }
        ASSERT_TRUE(std::string(close) == "Escape" ? Shell("xdotool key Escape") : ClickOn(ADialog->CancelButton));
        ASSERT_TRUE(Pump([&] { return ADialog->ModalResult() == mrCancel; }));
      });
      EXPECT_EQ(c.Value(), kept ? c.Set : before);
    }
    // Back as it was for the next case's "before".
    cursor->SetName("Trigger");
    cursor->SetXPosition(3);
    zone->SetXFrom(4);
    label->SetText("Peak");
    plot->XAxis()->SetRowLimit(100);
  }
  form->Hide();
}

// Many channels: the list scrolled by the wheel to its end, a click on the
// last item chooses the last channel, and its check and name go to it alone.
TEST(MultiWaterfallDialogInput, ManyChannelsTheLastItemScrolledToIsTheLastChannel) {
  std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
  constexpr int32_t count = 40;
  for (int i = 0; i < count; ++i) plot->Channels()->Add();
  WithDialogPage<THKMultiWaterfallChannelForm>(plot.get(), mwpspChannels, 0, [&](THKMultiWaterfallPropertiesForm*,
                                                                                  THKMultiWaterfallChannelForm* APage) {
    auto* list = qobject_cast<QListWidget*>(APage->ChannelsListBox->Inner());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), count);
    const QPoint middle = list->viewport()->mapToGlobal(list->viewport()->rect().center());
    ASSERT_TRUE(Shell("xdotool mousemove --sync " + std::to_string(middle.x()) + " " + std::to_string(middle.y()) +
                      " click --repeat 20 --delay 10 5"));
    QListWidgetItem* last = list->item(count - 1);
    ASSERT_TRUE(Pump([&] { return list->viewport()->rect().contains(list->visualItemRect(last)); }));
    const QRect item = list->visualItemRect(last);
    const QPoint label = list->viewport()->mapToGlobal(QPoint(item.center().x(), item.center().y()));
    ASSERT_TRUE(Shell("xdotool mousemove --sync " + std::to_string(label.x()) + " " + std::to_string(label.y()) +
                      " click 1"));
    ASSERT_TRUE(Pump([&] { return APage->ChannelsListBox->ItemIndex() == count - 1; }));
    EXPECT_EQ(APage->NameEdit->Text(), plot->Channels()->GetItem(count - 1)->Name());
    const QPoint check = list->viewport()->mapToGlobal(QPoint(item.left() + 8, item.center().y()));
    ASSERT_TRUE(Shell("xdotool mousemove --sync " + std::to_string(check.x()) + " " + std::to_string(check.y()) +
                      " click 1"));
    ASSERT_TRUE(Pump([&] { return !plot->Channels()->GetItem(count - 1)->Visible(); }));
    ASSERT_TRUE(ClickOn(APage->NameEdit));
    ASSERT_TRUE(Pump([&] { return APage->NameEdit->Focused(); }));
    ASSERT_TRUE(Shell("xdotool key ctrl+a type Last && xdotool key Return"));
    ASSERT_TRUE(Pump([&] { return plot->Channels()->GetItem(count - 1)->Name() == "Last"; }));
    EXPECT_EQ(APage->ChannelsListBox->Items()->Strings(count - 1), "Last");
  });
  for (int32_t i = 0; i < count - 1; ++i) {
    EXPECT_TRUE(plot->Channels()->GetItem(i)->Visible()) << i;
    EXPECT_EQ(plot->Channels()->GetItem(i)->Name(), "Channel" + IntToStr(i));
  }
  EXPECT_EQ(plot->InputPins()->GetPin(count - 1)->GetName(), "Last");
}

// Cursors added and deleted with the cursors page's buttons (the dialog then
// cancelled: every change went to the plot at once) each have one X and one
// Y output per channel; a wire into a cursor that stays keeps its pin, and
// a channel deleted afterwards takes its pins from every cursor.
TEST(MultiWaterfallDialogInput, CursorsAddedAndDeletedInTheDialogHaveAPinPerChannel) {
  std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
  for (int i = 0; i < 3; ++i) plot->Channels()->Add();
  // The wire's other end: a channel of another plot.
  std::unique_ptr<THKMultiWaterfall, TFreeIt> other(THKMultiWaterfall::Create(nullptr));
  TRZBasicPin* sink = other->Channels()->Add()->InputPin();
  WithDialogPage<TWYDisplayCursorsForm>(plot.get(), mwpspCursors, 0, [&](THKMultiWaterfallPropertiesForm* ADialog,
                                                                         TWYDisplayCursorsForm* APage) {
    for (int32_t n = 1; n <= 3; ++n) {
      ASSERT_TRUE(ClickOn(APage->AddButton));
      ASSERT_TRUE(Pump([&] { return plot->Cursors()->Count() == n; }));
      ASSERT_TRUE(Pump([&] { return APage->ItemsListBox->ItemIndex() == n - 1; }));
      // The pointer leaves the button between clicks (two in one spot are a double click).
      ASSERT_TRUE(Shell("xdotool mousemove_relative 0 40"));
    }
    // The third cursor's first X output wired; the second cursor deleted.
    ASSERT_TRUE(plot->Cursors()->GetItem(2)->XOutputPins()->GetPin(0)->Connect(sink));
    auto* list = qobject_cast<QListWidget*>(APage->ItemsListBox->Inner());
    ASSERT_NE(list, nullptr);
    const QRect item = list->visualItemRect(list->item(1));
    const QPoint at = list->viewport()->mapToGlobal(item.center());
    ASSERT_TRUE(Shell("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1"));
    ASSERT_TRUE(Pump([&] { return APage->ItemsListBox->ItemIndex() == 1; }));
    ASSERT_TRUE(ClickOn(APage->DeleteButton));
    ASSERT_TRUE(Pump([&] { return plot->Cursors()->Count() == 2; }));
    ASSERT_TRUE(ClickOn(ADialog->CancelButton));
    ASSERT_TRUE(Pump([&] { return ADialog->ModalResult() == mrCancel; }));
  });
  ASSERT_EQ(plot->Cursors()->Count(), 2);
  for (int32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    THKMultiWaterfallCursor* cursor = plot->Cursors()->GetItem(k);
    ASSERT_EQ(cursor->XOutputPins()->GetCount(), 3);
    ASSERT_EQ(cursor->YOutputPins()->GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(cursor->XOutputPins()->GetPin(i)->GetName(), "XOutputPin" + IntToStr(i));
      EXPECT_EQ(cursor->YOutputPins()->GetPin(i)->GetName(), "YOutputPin" + IntToStr(i));
    }
  }
  EXPECT_TRUE(plot->Cursors()->GetItem(1)->XOutputPins()->GetPin(0)->IsConnectedTo(sink))
      << "the wired cursor, now the second, keeps its wire";
  plot->Channels()->Delete(0);
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(plot->Cursors()->GetItem(k)->XOutputPins()->GetCount(), 2) << k;
    EXPECT_EQ(plot->Cursors()->GetItem(k)->YOutputPins()->GetCount(), 2) << k;
  }
}

// The channel list by keys: Up and Down choose the channel the page shows
// (its name, visibility, axis and label), Space toggles the chosen one's
// check and so its visibility; the scale mode chosen by keys in its box
// goes to the channel shown.
TEST(MultiWaterfallDialogInput, TheListsKeysChooseTheChannelThePageShows) {
  std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
  for (int i = 0; i < 3; ++i) plot->Channels()->Add();
  plot->Channels()->GetItem(2)->Levels()->LevelAxis()->SetVisible(false);
  plot->Channels()->GetItem(2)->Levels()->LevelLabel()->SetVisible(true);
  plot->Channels()->GetItem(2)->Levels()->LevelAxis()->SetScaleMode(smLogarithmic);
  WithDialogPage<THKMultiWaterfallChannelForm>(plot.get(), mwpspChannels, 0, [&](THKMultiWaterfallPropertiesForm*,
                                                                                  THKMultiWaterfallChannelForm* APage) {
    auto* list = qobject_cast<QListWidget*>(APage->ChannelsListBox->Inner());
    ASSERT_NE(list, nullptr);
    const QRect first = list->visualItemRect(list->item(0));
    const QPoint at = list->viewport()->mapToGlobal(first.center());
    ASSERT_TRUE(Shell("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1"));
    ASSERT_TRUE(Pump([&] { return APage->ChannelsListBox->Focused(); }));
    for (int32_t index : {1, 2}) {
      SCOPED_TRACE(index);
      ASSERT_TRUE(Shell("xdotool key Down"));
      ASSERT_TRUE(Pump([&] { return APage->ChannelsListBox->ItemIndex() == index; }));
      THKMultiWaterfallChannel* channel = plot->Channels()->GetItem(index);
      EXPECT_TRUE(Pump([&] { return APage->NameEdit->Text() == channel->Name(); })) << APage->NameEdit->Text();
      EXPECT_EQ(APage->AxisVisibleCheckBox->Checked(), channel->Levels()->LevelAxis()->Visible());
      EXPECT_EQ(APage->LabelVisibleCheckBox->Checked(), channel->Levels()->LevelLabel()->Visible());
      EXPECT_EQ(APage->ScaleModeComboBox->ItemIndex(), int32_t(channel->Levels()->LevelAxis()->ScaleMode()));
    }
    ASSERT_TRUE(Shell("xdotool key Up"));
    ASSERT_TRUE(Pump([&] { return APage->ChannelsListBox->ItemIndex() == 1; }));
    ASSERT_TRUE(Pump([&] { return APage->NameEdit->Text() == "Channel1"; }));
    ASSERT_TRUE(Shell("xdotool key space"));
    ASSERT_TRUE(Pump([&] { return !plot->Channels()->GetItem(1)->Visible(); }));
    EXPECT_FALSE(APage->VisibleCheckBox->Checked());
    EXPECT_TRUE(plot->Channels()->GetItem(0)->Visible());
    EXPECT_TRUE(plot->Channels()->GetItem(2)->Visible());
    // The scale mode box, reached by its label's accelerator, set by keys.
    ASSERT_TRUE(Shell("xdotool key alt+s"));
    ASSERT_TRUE(Pump([&] { return APage->ScaleModeComboBox->Focused(); }));
    ASSERT_TRUE(Shell("xdotool key Down"));
    ASSERT_TRUE(Pump([&] { return plot->Channels()->GetItem(1)->Levels()->LevelAxis()->ScaleMode() == smLogarithmic; }));
    EXPECT_EQ(plot->Channels()->GetItem(0)->Levels()->LevelAxis()->ScaleMode(), smLinear);
  });
}

// The axes page: a history length typed and the field left with Tab is set
// at once; one that is no usable length (0, a word, below 0) leaves the
// plot's, and the field shows again what the plot kept.
TEST(MultiWaterfallDialogInput, HistoryEditShowsWhatThePlotKept) {
  std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
  plot->Channels()->Add();
  plot->XAxis()->SetRowLimit(100);
  WithDialogPage<TWYWaterfallAxesForm>(plot.get(), mwpspAxis, 0, [&](THKMultiWaterfallPropertiesForm*,
                                                                     TWYWaterfallAxesForm* APage) {
    ASSERT_TRUE(ClickOn(APage->HistoryEdit));
    ASSERT_TRUE(Pump([&] { return APage->HistoryEdit->Focused(); }));
    struct TCase {
      const char* Typed;
      uint32_t Kept;
    };
    for (const TCase& c : {TCase{"40", 40}, TCase{"0", 40}, TCase{"many", 40}, TCase{"-3", 40}, TCase{"7", 7}}) {
      SCOPED_TRACE(c.Typed);
      ASSERT_TRUE(Shell(std::string("xdotool key ctrl+a type -- ") + c.Typed));
      ASSERT_TRUE(Pump([&] { return APage->HistoryEdit->Text() == c.Typed; }));
      ASSERT_TRUE(Shell("xdotool key Tab"));
      ASSERT_TRUE(Pump([&] { return !APage->HistoryEdit->Focused(); }));
      EXPECT_EQ(APage->HistoryEdit->Text(), IntToStr(int32_t(c.Kept)));
      EXPECT_EQ(plot->HistoryLength(), c.Kept);
      ASSERT_TRUE(ClickOn(APage->HistoryEdit));
      ASSERT_TRUE(Pump([&] { return APage->HistoryEdit->Focused(); }));
    }
  });
}

// The cursors page: fields tabbed through and left by Cancel, or by OK,
// leave the cursor's positions as they were, to the last bit (the fields
// show 15 digits, and leaving one read them back: 1/3 became
// 0.333333333333333); a number typed into one field and the dialog closed
// by Enter (OK) sets that one only.
TEST(MultiWaterfallDialogInput, UntouchedFieldsLeaveTheValuesAsTheyWere) {
  std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
  plot->Channels()->Add();
  TWYBasicWaterfallCursor* cursor = plot->Cursors()->Add();
  const double x = 1.0 / 3, y = 0.1 + 0.2;
  cursor->SetXPosition(x);
  cursor->SetYPosition(y);
  for (const char* close : {"Cancel", "OK"}) {
    SCOPED_TRACE(close);
    WithDialogPage<TWYDisplayCursorsForm>(plot.get(), mwpspCursors, 0, [&](THKMultiWaterfallPropertiesForm* ADialog,
                                                                         TWYDisplayCursorsForm* APage) {
      ASSERT_EQ(APage->FieldEdits.size(), 2u);
      ASSERT_TRUE(ClickOn(APage->FieldEdits[0]));
      ASSERT_TRUE(Pump([&] { return APage->FieldEdits[0]->Focused(); }));
      ASSERT_TRUE(Shell("xdotool key Tab"));
      ASSERT_TRUE(Pump([&] { return APage->FieldEdits[1]->Focused(); }));
      ASSERT_TRUE(ClickOn(std::string(close) == "OK" ? ADialog->OKButton : ADialog->CancelButton));
      ASSERT_TRUE(Pump([&] { return ADialog->ModalResult() != mrNone; }));
    });
    EXPECT_EQ(cursor->XPosition(), x);
    EXPECT_EQ(cursor->YPosition(), y);
  }
  WithDialogPage<TWYDisplayCursorsForm>(plot.get(), mwpspCursors, 0, [&](THKMultiWaterfallPropertiesForm* ADialog,
                                                                       TWYDisplayCursorsForm* APage) {
    ASSERT_TRUE(ClickOn(APage->FieldEdits[0]));
    ASSERT_TRUE(Pump([&] { return APage->FieldEdits[0]->Focused(); }));
    ASSERT_TRUE(Shell("xdotool key ctrl+a type 2.5"));
    ASSERT_TRUE(Pump([&] { return APage->FieldEdits[0]->Text() == "2.5"; }));
    ASSERT_TRUE(Shell("xdotool key Return"));  // the dialog's default button: OK
    ASSERT_TRUE(Pump([&] { return ADialog->ModalResult() == mrOk; }));
  });
  EXPECT_EQ(cursor->XPosition(), 2.5);
  EXPECT_EQ(cursor->YPosition(), y);
}

// The channel list's check boxes: a click on the check of an item that is
// not selected chooses it and shows or hides that item's channel and no
// other, the Visible box following. The check of another item changed
// nothing: the selection stayed, the selected channel took its own unchanged
// check, so the channel stayed drawn while its list item showed it hidden.
TEST(MultiWaterfallDialogInput, EachChecksClickShowsOrHidesItsOwnChannel) {
  std::unique_ptr<THKMultiWaterfall, TFreeIt> plot(THKMultiWaterfall::Create(nullptr));
  for (int i = 0; i < 3; ++i) plot->Channels()->Add();
  const auto visible = [&](int32_t AIndex) { return plot->Channels()->GetItem(AIndex)->Visible(); };
  WithDialog(plot.get(), [&](THKMultiWaterfallPropertiesForm*, THKMultiWaterfallChannelForm* APage) {
    auto* list = qobject_cast<QListWidget*>(APage->ChannelsListBox->Inner());
    ASSERT_NE(list, nullptr);
    // The check box sits at the left of the item; the pointer comes from
    // outside the list each time (a move to where it is would wait).
    const auto clickCheck = [&](int32_t AIndex) {
      const QRect item = list->visualItemRect(list->item(AIndex));
      const QPoint at = list->viewport()->mapToGlobal(QPoint(item.left() + 8, item.center().y()));
      const TPoint away = APage->NameEdit->ClientToScreen({4, 4});
      return Shell("xdotool mousemove --sync " + At(away) + " mousemove --sync " + std::to_string(at.x()) + " " +
                   std::to_string(at.y()) + " click 1");
    };
    ASSERT_EQ(APage->ChannelsListBox->ItemIndex(), 1);
    ASSERT_TRUE(clickCheck(0));
    ASSERT_TRUE(Pump([&] { return !APage->ChannelsListBox->Checked(0); }));
    ASSERT_TRUE(Pump([&] { return !visible(0); }));
    EXPECT_TRUE(visible(1));
    EXPECT_TRUE(visible(2));
    // The clicked check's channel is the one chosen, and the page shows it.
    EXPECT_EQ(APage->ChannelsListBox->ItemIndex(), 0);
    EXPECT_FALSE(APage->VisibleCheckBox->Checked());
    // Another check (one spot clicked twice in a row would be a double click).
    ASSERT_TRUE(clickCheck(2));
    ASSERT_TRUE(Pump([&] { return !visible(2); }));
    EXPECT_TRUE(visible(1));
    EXPECT_EQ(APage->ChannelsListBox->ItemIndex(), 2);
    ASSERT_TRUE(clickCheck(1));
    ASSERT_TRUE(Pump([&] { return !visible(1); }));
    EXPECT_FALSE(APage->VisibleCheckBox->Checked());
    EXPECT_FALSE(visible(0));
    EXPECT_FALSE(visible(2));
    // The Visible box shows the selected channel again, its check follows.
    ASSERT_TRUE(ClickOn(APage->VisibleCheckBox));
    ASSERT_TRUE(Pump([&] { return visible(1); }));
    EXPECT_TRUE(APage->ChannelsListBox->Checked(1));
    EXPECT_FALSE(visible(0));
  });
  EXPECT_FALSE(visible(0));
  EXPECT_TRUE(visible(1));
  EXPECT_FALSE(visible(2));
}

TEST(MultiWaterfallMouseInput, DragZoomsDoubleClickResetsToolbarHolds) {
  std::unique_ptr<TForm, TFreeIt> form(TForm::Create(nullptr));
  form->SetBounds(80, 80, 400, 300);
  THKMultiWaterfall* plot = THKMultiWaterfall::Create(form.get());
  plot->SetParent(form.get());
  plot->SetBounds(0, 0, 400, 300);
  plot->XAxis()->SetRowLimit(50);
  THKMultiWaterfallChannel* channel = plot->Channels()->Add();
  auto feed = [&](int32_t ARows) {
    for (int32_t t = 0; t < ARows; ++t) {
      std::vector<double> row(64);
      for (size_t s = 0; s < row.size(); ++s) row[s] = double((s + size_t(t)) % 10);
      channel->AddBuffer(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(row.data(), uint32_t(row.size()))));
    }
  };
  feed(50);
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  ASSERT_TRUE(Pump([&] { return plot->GetBuffersCount() == 50 && plot->PictureRect().Width() > 100; }));
  const TRect r = plot->PictureRect();
  const auto screen = [&](int32_t X, int32_t Y) { return At(plot->ClientToScreen({X, Y})); };

  // A drag over the middle of the picture zooms into it; rows that arrive
  // while the button is down wait in the hold list.
  const int32_t x0 = r.Left + r.Width() / 4, x1 = r.Left + r.Width() * 3 / 4;
  const int32_t y0 = r.Top + r.Height() / 4, y1 = r.Top + r.Height() * 3 / 4;
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(x0, y0) + " mousedown 1"));
  ASSERT_TRUE(Pump([&] { return plot->DataView()->IsZooming(); }));
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen((x0 + x1) / 2, (y0 + y1) / 2) + " mousemove --sync " +
                    screen(x1, y1)));
  EXPECT_TRUE(plot->Held());
  feed(3);
  ASSERT_TRUE(Pump([&] { return channel->Store().HoldCount() == 3; }));
  EXPECT_EQ(plot->GetBuffersCount(), 50u);
  ASSERT_TRUE(Shell("xdotool mouseup 1"));
  ASSERT_TRUE(Pump([&] { return plot->Zoomed() && !plot->DataView()->IsZooming(); }));
  EXPECT_FALSE(plot->Held());
  ASSERT_TRUE(Pump([&] { return channel->Store().HoldCount() == 0; }));

  // A double click shows everything again.
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(r.Left + r.Width() / 2, r.Top + r.Height() / 2) +
                    " click --repeat 2 --delay 80 1"));
  ASSERT_TRUE(Pump([&] { return !plot->Zoomed(); }));

  // The toolbar shows while the mouse is over the plot; its first button holds and releases.
  ASSERT_TRUE(Pump([&] { return plot->ToolbarVisible(); }));
  const TRect hold = plot->ToolbarButtonRect(0);
  ASSERT_EQ(plot->ToolbarButtonAt((hold.Left + hold.Right) / 2, (hold.Top + hold.Bottom) / 2), 0);
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen((hold.Left + hold.Right) / 2, (hold.Top + hold.Bottom) / 2)));
  ASSERT_TRUE(Pump([&] { return plot->ToolbarVisible(); }));
  ASSERT_TRUE(Shell("xdotool click 1"));
  ASSERT_TRUE(Pump([&] { return plot->Hold(); }));
  EXPECT_FALSE(plot->Zoomed());
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen((hold.Left + hold.Right) / 2 + 1, (hold.Top + hold.Bottom) / 2) +
                    " click 1"));
  ASSERT_TRUE(Pump([&] { return !plot->Hold(); }));
  form->Hide();
}

// A drag that loses the mouse (another window takes the focus while the
// button is down: a message a component shows, the user switching windows)
// ends: the plot is no longer held, rows move on, the band goes, and the
// release that follows elsewhere zooms nothing. The drag stayed on: the
// picture stood still until the next press and release on the plot, which
// then zoomed from the old press.
TEST(MultiWaterfallMouseInput, ADragThatLosesTheMouseEndsAndReleasesTheHold) {
  std::unique_ptr<TForm, TFreeIt> form(TForm::Create(nullptr));
  form->SetBounds(80, 80, 400, 300);
  THKMultiWaterfall* plot = THKMultiWaterfall::Create(form.get());
  plot->SetParent(form.get());
  plot->SetBounds(0, 0, 400, 300);
  plot->XAxis()->SetRowLimit(50);
  THKMultiWaterfallChannel* channel = plot->Channels()->Add();
  auto feed = [&](int32_t ARows) {
    for (int32_t t = 0; t < ARows; ++t) {
      std::vector<double> row(64);
      for (size_t s = 0; s < row.size(); ++s) row[s] = double((s + size_t(t)) % 10);
      channel->AddBuffer(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(row.data(), uint32_t(row.size()))));
    }
  };
  feed(50);
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  ASSERT_TRUE(Pump([&] { return plot->GetBuffersCount() == 50 && plot->PictureRect().Width() > 100; }));
  std::unique_ptr<TForm, TFreeIt> other(TForm::Create(nullptr));
  other->SetBounds(520, 80, 200, 150);
  other->Show();
  ASSERT_TRUE(Pump([&] { return other->Widget()->windowHandle() && other->Widget()->windowHandle()->isExposed(); }));
  const auto focus = [](TForm* AForm) {
    return Shell("xdotool windowfocus --sync " + std::to_string(AForm->Widget()->winId()));
  };
  ASSERT_TRUE(focus(form.get()));
  ASSERT_TRUE(Pump([&] { return form->Active(); }));
  const TRect r = plot->PictureRect();
  const auto screen = [&](int32_t X, int32_t Y) { return At(plot->ClientToScreen({X, Y})); };
  const int32_t x0 = r.Left + r.Width() / 4, x1 = r.Left + r.Width() * 3 / 4;
  const int32_t y0 = r.Top + r.Height() / 4, y1 = r.Top + r.Height() * 3 / 4;
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(x0, y0) + " mousedown 1"));
  ASSERT_TRUE(Pump([&] { return plot->DataView()->IsZooming(); }));
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(x1, y1)));
  ASSERT_TRUE(Pump([&] { return plot->Held(); }));
  // The other window takes the focus with the button still down.
  ASSERT_TRUE(focus(other.get()));
  ASSERT_TRUE(Pump([&] { return !form->Active(); }));
  ASSERT_TRUE(Pump([&] { return !plot->DataView()->IsZooming(); }));
  EXPECT_FALSE(plot->Held());
  feed(3);
  ASSERT_TRUE(Pump([&] { return channel->Store().HoldCount() == 0 && channel->Store().IncomingCount() == 0; }));
  // The release over the other window, then a click on the plot: no zoom.
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + At(other->ClientToScreen({50, 50})) + " mouseup 1"));
  ASSERT_TRUE(focus(form.get()));
  ASSERT_TRUE(Pump([&] { return form->Active(); }));
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(x1 + 10, y1 + 10) + " click 1"));
  KVPumpUntil([&] { return plot->Zoomed(); }, std::chrono::milliseconds(300));
  EXPECT_FALSE(plot->Zoomed());
  EXPECT_FALSE(plot->DataView()->IsZooming());
  other->Hide();
  form->Hide();
}

// A click whose pointer moves a few pixels between press and release (a
// shaky hand, the first click of a double click) does not zoom into the
// cells under it; a dragged rectangle does. Each pixel here spans more than
// half a row and a sample, so the few pixels span whole cells.
TEST(MultiWaterfallMouseInput, AClickWithinTheDragThresholdDoesNotZoom) {
  std::unique_ptr<TForm, TFreeIt> form(TForm::Create(nullptr));
  form->SetBounds(80, 80, 400, 300);
  THKMultiWaterfall* plot = THKMultiWaterfall::Create(form.get());
  plot->SetParent(form.get());
  plot->SetBounds(0, 0, 400, 300);
  plot->XAxis()->SetRowLimit(400);
  THKMultiWaterfallChannel* channel = plot->Channels()->Add();
  for (int32_t t = 0; t < 400; ++t) {
    std::vector<double> row(512);
    for (size_t s = 0; s < row.size(); ++s) row[s] = double((s + size_t(t)) % 10);
    channel->AddBuffer(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(row.data(), uint32_t(row.size()))));
  }
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  ASSERT_TRUE(Pump([&] { return plot->GetBuffersCount() == 400 && plot->PictureRect().Width() > 100; }));
  const TRect r = plot->PictureRect();
  ASSERT_LT(r.Width(), 400);
  ASSERT_LT(r.Height(), 512);
  const auto screen = [&](int32_t X, int32_t Y) { return At(plot->ClientToScreen({X, Y})); };
  const int32_t x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
  const int32_t jitter = Mouse->DragThreshold() - 1;
  ASSERT_GE(jitter, 2);
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(x, y) + " mousedown 1"));
  ASSERT_TRUE(Pump([&] { return plot->DataView()->IsZooming(); }));
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(x + jitter, y + jitter) + " mouseup 1"));
  ASSERT_TRUE(Pump([&] { return !plot->DataView()->IsZooming(); }));
  EXPECT_FALSE(plot->Zoomed());

  // A drag from elsewhere (a press there is no double click) zooms.
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(x - 60, y - 60) + " mousedown 1"));
  ASSERT_TRUE(Pump([&] { return plot->DataView()->IsZooming(); }));
  ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(x - 20, y - 20) + " mouseup 1"));
  ASSERT_TRUE(Pump([&] { return plot->Zoomed(); }));
  form->Hide();
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
