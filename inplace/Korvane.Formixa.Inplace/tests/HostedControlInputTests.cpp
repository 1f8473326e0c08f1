// The user-interface components' previews under real input: xdotool clicks
// the button preview while the diagram is edited and in a run, drags the
// slider's thumb, types inside the text box's text and picks a list entry in
// a run, types and pastes (xclip) into the memo in a run, turns the wheel
// over the combo box and slider previews while designing, presses keys on the
// button, check box and list box in a run, steps the slider with its keys and
// the wheel in a run and disables it in the middle of a drag, and ends a run
// or frees a component from what its control sends, at places on the screen
// taken from the live controls. The executable runs in a virtual X server of
// its own.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "JQButton.h"
#include "JQCheckBox.h"
#include "JQComboBox.h"
#include "JQListBox.h"
#include "JQMemo.h"
#include "JQSlider.h"
#include "JQTextBox.h"
#include "Korvane.Inplace.Formixa.Button.h"
#include "Korvane.Inplace.Formixa.CheckBox.h"
#include "Korvane.Inplace.Formixa.ComboBox.h"
#include "Korvane.Inplace.Formixa.ListBox.h"
#include "Korvane.Inplace.Formixa.Memo.h"
#include "Korvane.Inplace.Formixa.Slider.h"
#include "Korvane.Inplace.Formixa.TextBox.h"
#include "RZValuePins.h"
#include "RealInputTestMain.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"
// Qt last: its macros (slots) clash with names of the runtime headers.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPointer>
#include <QEvent>
#include <QLineEdit>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "HostedPreviewTestSupport.h"
#include "VCLTestSupport.h"

namespace Korvane {
namespace {

using namespace HostedPreviewTest;
using VCLTest::At;
using VCLTest::Xdotool;

// Serves the event loop until ADone answers true; false after ten seconds.
bool Pump(const std::function<bool()>& ADone) { return VCLTest::PumpUntil(ADone, 10); }

// A preview made by an editor of class E, each mode's host elsewhere (clicks
// in a row at one place would make a double click).
template <class E> struct TPreviewBy : TPreview {
  TPreviewBy(TComponent* AComponent, TDesignMode AMode)
      : TPreview(AComponent, AMode, E::ClassInfo(), 60 + 150 * int32_t(AMode)) {}
};

TEST(HostedControlInput, AClickOnTheButtonPreviewIsTheDiagramsWhileDesigningAndDoClickInARun) {
  for (const TDesignMode mode : {dmDesign, dmDebug, dmExecute}) {
    SCOPED_TRACE(int(mode));
    TOwned<TJQButton> button(TJQButton::Create(nullptr));
    int32_t clocks = 0;
    Ref<TRZClockMultiSinkPin> sink = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) { ++clocks; });
    ASSERT_TRUE(button->OutputPin()->Connect(sink.Get()));
    TPreviewBy<TJQButtonHostedPreviewComponentEditor> preview(button.get(), mode);
    ASSERT_TRUE(preview.Shown());
    const TRect r = preview.Control->ClientRect();
    ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(r.Width() / 2, r.Height() / 2)) + " click 1"));
    ASSERT_TRUE(Pump([&] { return preview.Log->Count("up") > 0; })) << "the release reaches the box";
    Pump([&] { return mode == dmDesign || clocks > 0; });
    EXPECT_EQ(preview.Log->Count("nomove"), 1) << "a press that starts no move";
    EXPECT_EQ(preview.Log->Count("down") + preview.Log->Count("nocapture"), 0);
    EXPECT_EQ(clocks, mode == dmDesign ? 0 : 1);
    EXPECT_FALSE(static_cast<TWinControl*>(preview.Control)->Focused() && mode == dmDesign);
    EXPECT_EQ(preview.Designer->Count, 0);
  }
}

TEST(HostedControlInput, TheSliderThumbDraggedToTheMiddleWritesTheValueOfItsPosition) {
  TOwned<TJQSlider> slider(TJQSlider::Create(nullptr));
  slider->SetValue(25);
  TPreviewBy<TJQSliderHostedPreviewComponentEditor> preview(slider.get(), dmDebug);
  ASSERT_TRUE(preview.Shown());
  auto* bar = static_cast<TTrackBar*>(preview.Control);
  EXPECT_EQ(bar->Position(), 536870912);
  ASSERT_TRUE(Pump([&] { return bar->ChannelRect().Width() > 100; }));
  const TRect thumb = bar->ThumbRect(), channel = bar->ChannelRect();
  const TPoint from{(thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2};
  const TPoint to{(channel.Left + channel.Right) / 2, from.Y};
  ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(from.X, from.Y)) + " mousedown 1 mousemove " +
                      At(preview.Screen(from.X + 3, from.Y)) + " mousemove " + At(preview.Screen(to.X, to.Y)) +
                      " mouseup 1"));
  ASSERT_TRUE(Pump([&] { return std::abs(bar->Position() - 1073741824) < 2147483647 / channel.Width() * 3; }))
      << bar->Position();
  ASSERT_TRUE(Pump([&] { return QApplication::mouseButtons() == Qt::NoButton; }));
  Application->ProcessMessages();
  EXPECT_DOUBLE_EQ(slider->GetValue(), 100.0 * bar->Position() / 2147483647) << "no snapping";
  EXPECT_GE(preview.Designer->Count, 1);
}

// A slider over [AMin, AMax] at the middle of it, with the values it sends
// from its preview in a run.
struct TSliderInARun {
  TSliderInARun(double AMin, double AMax) : Slider(TJQSlider::Create(nullptr)) {
    Slider->SetMax(AMax);
    Slider->SetMin(AMin);
    Slider->SetValue(AMin + (AMax - AMin) / 2);
    Sink = TRZRealAndRangedSinkPin::Create(nullptr, nullptr, [this](TRZBasicPin*, double AValue, double, double, bool,
                                                                    bool) { Sent.push_back(AValue); });
    EXPECT_TRUE(Slider->StatePin()->Connect(Sink.Get()));
    Sent.clear();
    Preview = std::make_unique<TPreviewBy<TJQSliderHostedPreviewComponentEditor>>(Slider.get(), dmDebug);
    Bar = static_cast<TTrackBar*>(Preview->Control);
  }
  // Shown, then focused by a click on the thumb.
  bool Focus() {
    if (!Preview->Shown() || !Pump([&] { return Bar->ChannelRect().Width() > 100; })) return false;
    const TRect thumb = Bar->ThumbRect();
    return Xdotool("mousemove " +
                   At(Preview->Screen((thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2)) + " click 1") &&
           Pump([&] { return Bar->Focused(); });
  }
  TOwned<TJQSlider> Slider;
  std::vector<double> Sent;
  Ref<TRZRealAndRangedSinkPin> Sink;
  std::unique_ptr<TPreviewBy<TJQSliderHostedPreviewComponentEditor>> Preview;
  TTrackBar* Bar = nullptr;
};

// End and Home on the slider in a run: the bar's ends write and send Max and
// Min themselves, whatever the rounding of the range (a reversed one too).
TEST(HostedControlInput, EndAndHomeOnTheSliderInARunSendMaxAndMinThemselves) {
  const std::pair<double, double> ranges[] = {{-5.3, 7.1}, {3, 0.1}, {0, 100}};
  for (const auto& [min, max] : ranges) {
    SCOPED_TRACE(std::to_string(min) + ".." + std::to_string(max));
    TSliderInARun s(min, max);
    ASSERT_TRUE(s.Focus());
    ASSERT_TRUE(Xdotool("key End"));
    ASSERT_TRUE(Pump([&] { return s.Bar->Position() == 2147483647 && !s.Sent.empty(); }));
    EXPECT_EQ(s.Slider->GetValue(), max);
    EXPECT_EQ(s.Sent.back(), max);
    ASSERT_TRUE(Xdotool("key Home"));
    ASSERT_TRUE(Pump([&] { return s.Bar->Position() == 0; }));
    EXPECT_EQ(s.Slider->GetValue(), min);
    EXPECT_EQ(s.Sent.back(), min);
  }
}

// Typing into the text box's preview in a run: every key reaches the
// component's Text, and the caret stays where the user typed (Home, then
// two characters go before the text).
TEST(HostedControlInput, TextTypedIntoTheTextBoxInARunGoesWhereTheCaretIs) {
  TOwned<TJQTextBox> text(TJQTextBox::Create(nullptr));
  text->SetText("");
  TPreviewBy<TJQTextBoxHostedPreviewComponentEditor> preview(text.get(), dmDebug);
  ASSERT_TRUE(preview.Shown());
  auto* edit = static_cast<TEdit*>(preview.Control);
  const TRect r = edit->ClientRect();
  ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(r.Width() / 2, r.Height() / 2)) + " click 1"));
  ASSERT_TRUE(Pump([&] { return edit->Focused(); }));
  ASSERT_TRUE(Xdotool("type --delay 20 abc"));
  ASSERT_TRUE(Pump([&] { return text->Text() == "abc"; })) << text->Text();
  ASSERT_TRUE(Xdotool("key Home"));
  ASSERT_TRUE(Pump([&] { return static_cast<QLineEdit*>(edit->Inner())->cursorPosition() == 0; }));
  ASSERT_TRUE(Xdotool("type --delay 20 XY"));
  Pump([&] { return text->Text().size() == 5; });
  EXPECT_EQ(text->Text(), "XYabc");
  EXPECT_EQ(edit->Text(), "XYabc");
}

TEST(HostedControlInput, PickingAListEntryInARunSetsTheIndexWithoutMarkingModified) {
  TOwned<TJQListBox> list(TJQListBox::Create(nullptr));
  list->Items()->SetLines({"alpha", "beta", "gamma"});
  TPreviewBy<TJQListBoxHostedPreviewComponentEditor> preview(list.get(), dmDebug);
  ASSERT_TRUE(preview.Shown());
  auto* box = static_cast<TListBox*>(preview.Control);
  ASSERT_TRUE(Pump([&] { return box->ItemRect(2).Height() > 0; }));
  const TRect item = box->ItemRect(2);
  ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(item.Left + 10, (item.Top + item.Bottom) / 2)) + " click 1"));
  ASSERT_TRUE(Pump([&] { return list->Items()->ItemIndex() == 2; }));
  EXPECT_EQ(box->ItemIndex(), 2);
  EXPECT_EQ(preview.Designer->Count, 0);
}

// A click below the list box preview's entries in a run is no choice: the
// entry chosen stays, in the control and on the component's wire; the entry
// clicked next is the one the wire gets.
TEST(HostedControlInput, AClickBelowTheListEntriesInARunKeepsTheChosenEntry) {
  TOwned<TJQListBox> list(TJQListBox::Create(nullptr));
  list->Items()->SetLines({"alpha", "beta", "gamma"});
  list->Items()->SetItemIndexs(1);
  std::vector<int32_t> sent;
  Ref<TRZIntegerSinkPin> wire(
      TRZIntegerSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const int32_t& AValue, bool AOnConnect) {
        if (!AOnConnect) sent.push_back(AValue);
      }));
  ASSERT_TRUE(list->StatePin()->Connect(wire.Get()));
  TPreviewBy<TJQListBoxHostedPreviewComponentEditor> preview(list.get(), dmDebug);
  ASSERT_TRUE(preview.Shown());
  auto* box = static_cast<TListBox*>(preview.Control);
  ASSERT_TRUE(Pump([&] { return box->ItemRect(2).Height() > 0; }));
  ASSERT_EQ(box->ItemIndex(), 1);
  const TRect r = box->ClientRect(), last = box->ItemRect(2), first = box->ItemRect(0);
  ASSERT_LT(last.Bottom + 20, r.Bottom) << "room below the entries";
  ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(r.Width() / 2, r.Bottom - 10)) + " click 1 mousemove " +
                      At(preview.Screen(first.Left + 10, (first.Top + first.Bottom) / 2)) + " click 1"));
  ASSERT_TRUE(Pump([&] { return list->Items()->ItemIndex() == 0; })) << list->Items()->ItemIndex();
  EXPECT_EQ(sent, std::vector<int32_t>{0}) << "nothing chosen by the click below the entries";
  EXPECT_EQ(box->ItemIndex(), 0);
  list->StatePin()->Disconnect();
}

// Items of the same text in a run: the entry the user moves to with the
// arrows is the index sent, the second "alpha" included, whether or not the
// shown text changes with the move.
TEST(HostedControlInput, MovingThroughItemsOfTheSameTextInARunSendsTheIndexMovedTo) {
  TOwned<TJQComboBox> combo(TJQComboBox::Create(nullptr));
  combo->Items()->SetLines({"alpha", "alpha", "beta", "alpha"});
  std::vector<int32_t> sent;
  Ref<TRZIntegerSinkPin> sink =
      TRZIntegerSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const int32_t& AValue, bool) { sent.push_back(AValue); });
  ASSERT_TRUE(combo->StatePin()->Connect(sink.Get()));
  sent.clear();
  TPreviewBy<TJQComboBoxHostedPreviewComponentEditor> preview(combo.get(), dmDebug);
  ASSERT_TRUE(preview.Shown());
  auto* box = static_cast<TComboBox*>(preview.Control);
  ASSERT_EQ(box->ItemIndex(), 0);
  const TRect r = box->ClientRect();
  ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(r.Width() / 3, r.Height() / 2)) + " click 1"));
  ASSERT_TRUE(Pump([&] { return box->Focused(); }));
  for (const int32_t expected : {1, 2, 3}) {
    ASSERT_TRUE(Xdotool("key Down"));
    ASSERT_TRUE(Pump([&] { return combo->Items()->ItemIndex() == expected; }))
        << "moved to " << expected << ", the component holds " << combo->Items()->ItemIndex();
    EXPECT_EQ(box->ItemIndex(), expected);
  }
  EXPECT_EQ(sent, (std::vector<int32_t>{1, 2, 3}));
}

// Typing inside the combo box's text in a run: the keys land where the
// caret is, also after the first key made the text no item's (the index the
// component then sends changes).
TEST(HostedControlInput, TextTypedIntoTheComboBoxInARunGoesWhereTheCaretIs) {
  TOwned<TJQComboBox> combo(TJQComboBox::Create(nullptr));
  combo->Items()->SetLines({"alpha", "beta"});
  TPreviewBy<TJQComboBoxHostedPreviewComponentEditor> preview(combo.get(), dmDebug);
  ASSERT_TRUE(preview.Shown());
  auto* box = static_cast<TComboBox*>(preview.Control);
  ASSERT_EQ(box->Text(), "alpha");
  const TRect r = box->ClientRect();
  ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(r.Width() / 3, r.Height() / 2)) + " click 1"));
  ASSERT_TRUE(Pump([&] { return box->Focused(); }));
  ASSERT_TRUE(Xdotool("key Home"));
  auto* line = static_cast<QComboBox*>(box->Inner())->lineEdit();
  ASSERT_TRUE(Pump([&] { return line->cursorPosition() == 0; }));
  ASSERT_TRUE(Xdotool("type X"));
  ASSERT_TRUE(Pump([&] { return combo->Items()->ItemIndex() == -1; })) << "a text of no item";
  Application->ProcessMessages();
  ASSERT_TRUE(Xdotool("type Y"));
  ASSERT_TRUE(Pump([&] { return box->Text().size() == 7; })) << box->Text();
  Application->ProcessMessages();
  EXPECT_EQ(box->Text(), "XYalpha");
  EXPECT_EQ(line->cursorPosition(), 2);
}

// While the diagram is edited a click on any preview is the diagram's whole:
// the box hears the press (one that starts no move) and its release, so
// nothing it began on the press (a capture, a drag of the box) is left
// waiting.
TEST(HostedControlInput, AClickOnAPreviewWhileDesigningReachesTheBoxWithItsRelease) {
  TOwned<TJQCheckBox> check(TJQCheckBox::Create(nullptr));
  TOwned<TJQTextBox> text(TJQTextBox::Create(nullptr));
  TOwned<TJQMemo> memo(TJQMemo::Create(nullptr));
  TOwned<TJQListBox> list(TJQListBox::Create(nullptr));
  list->Items()->SetLines({"alpha", "beta"});
  TOwned<TJQComboBox> combo(TJQComboBox::Create(nullptr));
  TOwned<TJQSlider> slider(TJQSlider::Create(nullptr));
  const struct {
    TComponent* Component;
    TClass Editor;
  } cases[] = {
      {check.get(), TJQCheckBoxHostedPreviewComponentEditor::ClassInfo()},
      {text.get(), TJQTextBoxHostedPreviewComponentEditor::ClassInfo()},
      {memo.get(), TJQMemoHostedPreviewComponentEditor::ClassInfo()},
      {list.get(), TJQListBoxHostedPreviewComponentEditor::ClassInfo()},
      {combo.get(), TJQComboBoxHostedPreviewComponentEditor::ClassInfo()},
      {slider.get(), TJQSliderHostedPreviewComponentEditor::ClassInfo()},
  };
  int32_t left = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Component->ClassName());
    // Each host elsewhere: clicks in a row at one place would make a double click.
    TPreview preview(c.Component, dmDesign, c.Editor, left += 40);
    ASSERT_TRUE(preview.Shown());
    const TRect r = preview.Control->ClientRect();
    ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(r.Width() / 3, r.Height() / 2)) + " click 1"));
    EXPECT_TRUE(Pump([&] { return preview.Log->Count("up") > 0; })) << "the release reaches the box";
    EXPECT_EQ(preview.Log->Count("nomove"), 1);
    EXPECT_EQ(preview.Log->Count("up"), 1);
    EXPECT_FALSE(static_cast<TWinControl*>(preview.Control)->Focused());
    EXPECT_EQ(preview.Designer->Count, 0);
  }
  EXPECT_FALSE(check->Checked()) << "the control itself had no click";
}

// Counts the wheel turns the application delivers (to whichever widget: the
// one under the pointer may hand it to its parents, each delivery of one turn
// bearing the turn's time).
class TWheelCounter : public QObject {
public:
  std::set<quint64> Turns;
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Wheel) Turns.insert(static_cast<QWheelEvent*>(AEvent)->timestamp());
    return false;
  }
};

// Typing into the memo's preview in a run: the lines the component keeps and
// sends are the memo's characters as they stand, no-break spaces and line
// separators included, and what is pasted (xclip) arrives with its line
// breaks (CR LF too) as lines of its own.
TEST(HostedControlInput, KeysAndAPasteInTheMemoInARunSendEveryCharacterOfTheLines) {
  TOwned<TJQMemo> memo(TJQMemo::Create(nullptr));
  std::vector<TRZStringListValue> sent;
  Ref<TRZStringListSinkPin> sink =
      TRZStringListSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const TRZStringListValue& A, bool) {
        sent.push_back(A);
      });
  ASSERT_TRUE(memo->StatePin()->Connect(sink.Get()));
  // A no-break space, a narrow one, a line separator inside a line, umlauts.
  const String first = "a\xC2\xA0" "b\xE2\x80\xAF" "c", second = "d\xE2\x80\xA8" "e\xC3\xA4";
  TOwned<TJQStrings> lines(TJQStrings::Create());
  lines->SetLines({first, second});
  memo->SetText(lines.get());
  sent.clear();
  TPreviewBy<TJQMemoHostedPreviewComponentEditor> preview(memo.get(), dmDebug);
  ASSERT_TRUE(preview.Shown());
  auto* shown = static_cast<TMemo*>(preview.Control);
  const TRect r = shown->ClientRect();
  ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(r.Width() / 2, r.Height() - 10)) + " click 1"));
  ASSERT_TRUE(Pump([&] { return shown->Focused(); }));
  ASSERT_TRUE(Xdotool("key --delay 20 ctrl+End x"));
  ASSERT_TRUE(Pump([&] { return !sent.empty(); }));
  EXPECT_EQ(memo->Text()->Lines(), (std::vector<String>{first, second + "x"}));
  EXPECT_EQ(sent.back(), (TRZStringListValue{first, second + "x"}));

  ASSERT_EQ(std::system("printf 'one\\r\\ntw\\303\\266\\r\\n' | xclip -selection clipboard -i"), 0);
  ASSERT_TRUE(Pump([&] { return QGuiApplication::clipboard()->text() == QString::fromUtf8("one\r\ntw\xC3\xB6\r\n"); }));
  sent.clear();
  ASSERT_TRUE(Xdotool("key --delay 20 ctrl+End Return ctrl+v"));
  ASSERT_TRUE(Pump([&] { return memo->Text()->Count() >= 4 && sent.size() >= 2; }));
  Application->ProcessMessages();
  EXPECT_EQ(memo->Text()->Lines(), (std::vector<String>{first, second + "x", "one", "tw\xC3\xB6"}));
  EXPECT_EQ(sent.back(), memo->Text()->Lines());
}

// While the diagram is edited the wheel over a preview is the diagram's, as
// the mouse buttons are: the combo box's index and the slider's value stay.
TEST(HostedControlInput, TheWheelOverAPreviewWhileDesigningChangesNothing) {
  TOwned<TJQComboBox> combo(TJQComboBox::Create(nullptr));
  combo->Items()->SetLines({"alpha", "beta", "gamma"});
  TOwned<TJQSlider> slider(TJQSlider::Create(nullptr));
  slider->SetValue(50);
  struct TCase {
    TComponent* Component;
    TClass Editor;
    std::function<bool()> Unchanged;
  } cases[] = {
      {combo.get(), TJQComboBoxHostedPreviewComponentEditor::ClassInfo(),
       [&] { return combo->Items()->ItemIndex() == 0; }},
      {slider.get(), TJQSliderHostedPreviewComponentEditor::ClassInfo(), [&] { return slider->GetValue() == 50; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Component->ClassName());
    TPreview preview(c.Component, dmDesign, c.Editor, 60);
    ASSERT_TRUE(preview.Shown());
    auto* control = static_cast<TWinControl*>(preview.Control);
    TWheelCounter counter;
    qApp->installEventFilter(&counter);
    const TRect r = control->ClientRect();
    ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(r.Width() / 3, r.Height() / 2)) + " click 5 click 5"));
    const bool turned = Pump([&] { return counter.Turns.size() >= 2; });
    qApp->removeEventFilter(&counter);
    ASSERT_TRUE(turned);
    EXPECT_TRUE(c.Unchanged());
    EXPECT_EQ(preview.Designer->Count, 0) << "nothing is marked modified";
  }
}

// The keys and the wheel on the slider in a run step it by shares of its
// range that a user sees: an arrow a hundredth, Page Up and Page Down a
// tenth, a turn of the wheel three hundredths; each step is sent.
TEST(HostedControlInput, KeysAndTheWheelOnTheSliderInARunStepItByAShareOfItsRange) {
  const std::pair<double, double> ranges[] = {{0, 100}, {-5.3, 7.1}};
  for (const auto& [min, max] : ranges) {
    SCOPED_TRACE(std::to_string(min) + ".." + std::to_string(max));
    TSliderInARun s(min, max);
    ASSERT_TRUE(s.Focus());
    const struct {
      const char* Input;
      double Share; // of the range, from the middle
    } steps[] = {{"key Right", 0.51}, {"key Left", 0.5}, {"key Up", 0.51}, {"key Down", 0.5},
                 {"key Prior", 0.6},  {"key Next", 0.5}, {"click 4", 0.53}, {"click 5", 0.5}};
    for (const auto& step : steps) {
      SCOPED_TRACE(step.Input);
      const double expected = min + (max - min) * step.Share, near = (max - min) * 1e-6;
      s.Sent.clear();
      ASSERT_TRUE(Xdotool(step.Input));
      EXPECT_TRUE(Pump([&] { return std::abs(s.Slider->GetValue() - expected) < near; })) << s.Slider->GetValue();
      ASSERT_FALSE(s.Sent.empty());
      EXPECT_NEAR(s.Sent.back(), expected, near);
    }
  }
}

// The slider disabled while the user drags its thumb in a run (its Enabled
// written elsewhere): the drag ends there. The release while disabled and a
// move with no button held once enabled again leave the value and send
// nothing.
TEST(HostedControlInput, TheSliderDisabledWhileItsThumbIsDraggedEndsTheDrag) {
  TOwned<TJQSlider> slider(TJQSlider::Create(nullptr));
  slider->SetValue(25);
  std::vector<double> sent;
  Ref<TRZRealAndRangedSinkPin> sink = TRZRealAndRangedSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, double AValue, double, double, bool, bool) { sent.push_back(AValue); });
  ASSERT_TRUE(slider->StatePin()->Connect(sink.Get()));
  TPreviewBy<TJQSliderHostedPreviewComponentEditor> preview(slider.get(), dmDebug);
  ASSERT_TRUE(preview.Shown());
  auto* bar = static_cast<TTrackBar*>(preview.Control);
  ASSERT_TRUE(Pump([&] { return bar->ChannelRect().Width() > 100; }));
  const TRect thumb = bar->ThumbRect(), channel = bar->ChannelRect();
  const TPoint from{(thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2};
  ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(from.X, from.Y)) + " mousedown 1 mousemove " +
                      At(preview.Screen(from.X + 3, from.Y)) + " mousemove " + At(preview.Screen(from.X + 20, from.Y))));
  ASSERT_TRUE(Pump([&] { return slider->GetValue() > 26; })) << "the drag moves the value";
  slider->SetEnabled(false);
  ASSERT_TRUE(Pump([&] { return !bar->Inner()->isEnabled(); }));
  const double reached = slider->GetValue();
  sent.clear();
  ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(from.X + 60, from.Y)) + " mouseup 1"));
  ASSERT_TRUE(Pump([&] { return QApplication::mouseButtons() == Qt::NoButton; }));
  slider->SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return bar->Inner()->isEnabled(); }));
  // Moves with no button held, each seen by the bar, up to its far end.
  struct TMoves : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* AEvent) override {
      if (AEvent->type() == QEvent::MouseMove) ++Count;
      return false;
    }
  } moves;
  bar->Inner()->installEventFilter(&moves);
  for (const int32_t x : {from.X + 80, channel.Right - 5}) {
    const int seen = moves.Count;
    ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(x, from.Y))));
    EXPECT_TRUE(Pump([&] { return moves.Count > seen; }));
  }
  bar->Inner()->removeEventFilter(&moves);
  Application->ProcessMessages();
  EXPECT_EQ(slider->GetValue(), reached);
  EXPECT_TRUE(sent.empty()) << sent.size() << " sent";
  slider->StatePin()->Disconnect();
}

// What a control sends in a run may end the run or free the component
// before the control's own event is over: the IDE then takes each box's
// preview back and makes the design one (the run's form goes), or frees the
// component with its preview. The form goes once the click is over, and the
// click still counts.
TEST(HostedControlInput, ARunStoppedOrTheComponentFreedByWhatAControlSendsEndsItsClickSafely) {
  for (const bool stop : {true, false}) {
    for (const bool button : {true, false}) {
      SCOPED_TRACE(std::string(stop ? "stopped" : "freed") + (button ? ", the button" : ", the check box"));
      TComponent* component =
          button ? static_cast<TComponent*>(TJQButton::Create(nullptr)) : TJQCheckBox::Create(nullptr);
      TOwned<TComponent> owned(component);
      const TClass editor = button ? TJQButtonHostedPreviewComponentEditor::ClassInfo()
                                   : TJQCheckBoxHostedPreviewComponentEditor::ClassInfo();
      // Each case's host elsewhere: clicks in a row at one place would make a double click.
      auto preview =
          std::make_unique<TPreview>(component, dmDebug, editor, 60 + 100 * int32_t(stop) + 50 * int32_t(button));
      ASSERT_TRUE(preview->Shown());
      const QPointer<QWidget> runForm(preview->Form->Widget());
      int32_t heard = 0;
      const std::function<void()> act = [&] {
        if (++heard > 1) return;
        preview->Window->RemoveNotify(Ref<IHostedWindowNotify>(preview->Log.Get()));
        preview->Window = nullptr;
        preview->Editor->ReleaseWindow();
        preview->Form = nullptr;
        preview->Control = nullptr;
        if (!stop) {
          // The box deleted: its editor goes, then the component.
          preview->Editor = nullptr;
          owned.reset();
          return;
        }
        preview->Window = preview->Editor->GetWindow(preview->Host.get(), dmDesign);
        preview->Window->AddNotify(Ref<IHostedWindowNotify>(preview->Log.Get()));
      };
      Ref<TRZClockMultiSinkPin> clocks = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) { act(); });
      Ref<TRZBoolSinkPin> states =
          TRZBoolSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const bool&, bool AOnConnect) {
            if (!AOnConnect) act();
          });
      if (button) ASSERT_TRUE(static_cast<TJQButton*>(component)->OutputPin()->Connect(clocks.Get()));
      else ASSERT_TRUE(static_cast<TJQCheckBox*>(component)->StatePin()->Connect(states.Get()));
      const TRect r = preview->Control->ClientRect();
      const TPoint at = preview->Screen(button ? r.Width() / 2 : 8, r.Height() / 2);
      ASSERT_TRUE(Xdotool("mousemove " + At(at) + " click 1"));
      ASSERT_TRUE(Pump([&] { return heard > 0; }));
      EXPECT_TRUE(Pump([&] { return runForm.isNull(); })) << "the run's form goes";
      Application->ProcessMessages();
      EXPECT_EQ(heard, 1);
      if (stop) {
        ASSERT_TRUE(preview->Window);
        auto* form = dynamic_cast<THostedControlForm*>(
            static_cast<TBasicHostedPreviewComponentEditor*>(preview->Editor.Get())->HostedForm());
        ASSERT_TRUE(form);
        EXPECT_EQ(form->Mode(), dmDesign);
        if (!button) {
          EXPECT_TRUE(static_cast<TJQCheckBox*>(component)->Checked());
        }
      }
      clocks->Disconnect();
      states->Disconnect();
    }
  }
}

// The keys on a focused control in a run send what a click would: Space and
// Return on the button one clock each, Space on the check box its new state,
// the arrows, Home, End and Page Down on the list box the entry moved to.
TEST(HostedControlInput, KeysOnTheButtonCheckBoxAndListBoxInARunSendWhatAClickWould) {
  TOwned<TJQButton> button(TJQButton::Create(nullptr));
  int32_t clocks = 0;
  Ref<TRZClockMultiSinkPin> clockSink = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) { ++clocks; });
  ASSERT_TRUE(button->OutputPin()->Connect(clockSink.Get()));
  {
    TPreviewBy<TJQButtonHostedPreviewComponentEditor> preview(button.get(), dmDebug);
    ASSERT_TRUE(preview.Shown());
    const TRect r = preview.Control->ClientRect();
    ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(r.Width() / 2, r.Height() / 2)) + " click 1"));
    ASSERT_TRUE(Pump([&] { return clocks == 1 && static_cast<TWinControl*>(preview.Control)->Focused(); }));
    for (const char* key : {"space", "Return"}) {
      SCOPED_TRACE(key);
      const int32_t before = clocks;
      ASSERT_TRUE(Xdotool(std::string("key ") + key));
      EXPECT_TRUE(Pump([&] { return clocks == before + 1; })) << clocks;
    }
  }

  TOwned<TJQCheckBox> check(TJQCheckBox::Create(nullptr));
  std::vector<bool> states;
  Ref<TRZBoolSinkPin> stateSink =
      TRZBoolSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const bool& AValue, bool AOnConnect) {
        if (!AOnConnect) states.push_back(AValue);
      });
  ASSERT_TRUE(check->StatePin()->Connect(stateSink.Get()));
  {
    TPreviewBy<TJQCheckBoxHostedPreviewComponentEditor> preview(check.get(), dmDebug);
    ASSERT_TRUE(preview.Shown());
    const TRect r = preview.Control->ClientRect();
    ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(8, r.Height() / 2)) + " click 1"));
    ASSERT_TRUE(Pump([&] { return check->Checked() && static_cast<TWinControl*>(preview.Control)->Focused(); }));
    ASSERT_TRUE(Xdotool("key space"));
    EXPECT_TRUE(Pump([&] { return !check->Checked(); }));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
  }

  TOwned<TJQListBox> list(TJQListBox::Create(nullptr));
  std::vector<String> items;
  for (int32_t i = 0; i < 40; ++i) items.push_back("item " + std::to_string(i));
  list->Items()->SetLines(items);
  std::vector<int32_t> indices;
  Ref<TRZIntegerSinkPin> indexSink =
      TRZIntegerSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const int32_t& AValue, bool AOnConnect) {
        if (!AOnConnect) indices.push_back(AValue);
      });
  ASSERT_TRUE(list->StatePin()->Connect(indexSink.Get()));
  {
    TPreviewBy<TJQListBoxHostedPreviewComponentEditor> preview(list.get(), dmDebug);
    ASSERT_TRUE(preview.Shown());
    auto* box = static_cast<TListBox*>(preview.Control);
    ASSERT_TRUE(Pump([&] { return box->ItemRect(1).Height() > 0; }));
    const TRect second = box->ItemRect(1);
    ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(second.Left + 10, (second.Top + second.Bottom) / 2)) +
                        " click 1"));
    ASSERT_TRUE(Pump([&] { return list->Items()->ItemIndex() == 1; }));
    const std::pair<const char*, int32_t> moves[] = {{"Down", 2}, {"End", 39}, {"Home", 0}};
    for (const auto& [key, expected] : moves) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(Xdotool(std::string("key ") + key));
      EXPECT_TRUE(Pump([&] { return list->Items()->ItemIndex() == expected; })) << list->Items()->ItemIndex();
      EXPECT_EQ(indices.back(), expected);
      EXPECT_EQ(box->ItemIndex(), expected);
    }
    ASSERT_TRUE(Xdotool("key Next"));
    EXPECT_TRUE(Pump([&] { return list->Items()->ItemIndex() > 1; })) << "a page down";
    EXPECT_EQ(indices.back(), list->Items()->ItemIndex());
  }
  list->StatePin()->Disconnect();
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
