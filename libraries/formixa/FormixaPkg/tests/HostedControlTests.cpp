// The hosted user-interface components on real wires: what a property set
// sends, what a value arriving on the pin changes (and that it is not sent
// back), their stored form and their registration.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "JQButton.h"
#include "JQCheckBox.h"
#include "JQComboBox.h"
#include "JQListBox.h"
#include "JQMemo.h"
#include "JQSlider.h"
#include "JQTextBox.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Filer.h"
#include "Korvane.Json.h"
#include "PinTestSupport.h"
#include "System.Published.h"

namespace Korvane::Testing {
namespace {

template <class T> using TOwned = std::unique_ptr<T, pintest::TFree>;
template <class T> TOwned<T> Make() { return TOwned<T>(T::Create(nullptr)); }

// A peer state pin joined to the component's: records what the component
// sends (not the replay on joining) and sends values to it.
template <class TPin, class T> struct TPeer {
  explicit TPeer(TRZBasicPin* AOther) {
    Pin = TPin::Create(nullptr, nullptr, [this](TRZBasicPin*, const T& AValue, bool AOnConnect) {
      if (!AOnConnect) Seen.push_back(AValue);
    });
    EXPECT_TRUE(Pin->Connect(AOther));
  }
  std::vector<T> Seen;
  Ref<TPin> Pin;
};

TEST(HostedCheckBox, PropertyToPinAndPinToProperty) {
  auto box = Make<TJQCheckBox>();
  EXPECT_EQ(box->Caption(), "Check Box");
  TPeer<TRZBoolStatePin, bool> peer(box->StatePin());
  int32_t changes = 0;
  box->Lock()->AddChangeNotification([&] { ++changes; });
  box->SetChecked(false);
  EXPECT_TRUE(peer.Seen.empty()) << "Checked set to its value sends nothing";
  box->SetChecked(true);
  box->SetChecked(false);
  EXPECT_EQ(peer.Seen, (std::vector<bool>{true, false}));
  box->DoClick(box.get());
  EXPECT_EQ(peer.Seen, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(changes, 3);
  peer.Pin->Send(false);
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(peer.Seen.size(), 3u) << "a value that arrived is not sent back";
  EXPECT_EQ(changes, 4) << "but reported, so a shown control follows";
  box->SetChecked(true);
  EXPECT_EQ(peer.Seen.back(), true) << "the arrived value is the one compared with";
}

// A peer state pin joined to the component's whose owner answers a value it
// receives from another thread (a Modbus server's register, written by its
// client on the link's thread under the server's lock, joined to a control):
// it waits for the answer with a time-out, as that owner's lock would.
template <class TPin, class T> struct TAnsweringPeer {
  TAnsweringPeer(TRZBasicPin* AOther, const T& AAnswer) {
    Answers = TPin::Create(nullptr);
    EXPECT_TRUE(Answers->Connect(AOther));
    Pin = TPin::Create(nullptr, nullptr, [this, AAnswer](TRZBasicPin*, const T&, bool AOnConnect) {
      if (AOnConnect || Answering.valid()) return;
      Answering = std::async(std::launch::async, [this, AAnswer] {
        Answers->Send(AAnswer);
        Answered = true;
      });
      Answering.wait_for(std::chrono::seconds(5));
    });
    EXPECT_TRUE(Pin->Connect(AOther));
  }
  ~TAnsweringPeer() {
    if (Answering.valid()) Answering.wait();
  }
  std::future<void> Answering;
  std::atomic<bool> Answered{false};
  Ref<TPin> Answers, Pin;
};

// A value set on a control (in code or by a click) goes out to a joined pin
// whose owner answers from another thread: the answer gets into the control
// while the value is on its way, and is its value after. (The setter held
// the control's lock over the send, so the two threads waited for each other
// for ever: a frozen panel.)
TEST(HostedControls, AnAnswerFromAnotherThreadWhileTheValueGoesOutIsTaken) {
  for (bool click : {false, true}) {
    SCOPED_TRACE(click ? "DoClick" : "SetChecked");
    auto box = Make<TJQCheckBox>();
    TAnsweringPeer<TRZBoolStatePin, bool> peer(box->StatePin(), false);
    if (click) box->DoClick(box.get());
    else box->SetChecked(true);
    EXPECT_TRUE(peer.Answered) << "the answer got in while the value went out";
    if (peer.Answering.valid()) peer.Answering.wait();
    EXPECT_FALSE(box->Checked());
  }
  auto text = Make<TJQTextBox>();
  TAnsweringPeer<TRZStringStatePin, String> peer(text->StatePin(), "answered");
  text->SetText("typed");
  EXPECT_TRUE(peer.Answered) << "the answer got in while the text went out";
  if (peer.Answering.valid()) peer.Answering.wait();
  EXPECT_EQ(text->Text(), "answered");
}

TEST(HostedButton, EveryClickSendsAClockEnabledOrNot) {
  auto button = Make<TJQButton>();
  EXPECT_EQ(button->Caption(), "Button");
  int32_t clocks = 0;
  Ref<TRZClockMultiSinkPin> sink = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) { ++clocks; });
  ASSERT_TRUE(button->OutputPin()->Connect(sink.Get()));
  button->DoClick(button.get());
  button->SetEnabled(false);
  button->DoClick(button.get());
  button->DoClick(button.get());
  EXPECT_EQ(clocks, 3);
}

TEST(HostedSlider, ValueAndRangeLiveInThePin) {
  auto slider = Make<TJQSlider>();
  EXPECT_EQ(slider->GetMin(), 0);
  EXPECT_EQ(slider->GetMax(), 100);
  EXPECT_EQ(slider->GetValue(), 0);
  std::vector<String> seen;
  Ref<TRZRealAndRangedSinkPin> sink = TRZRealAndRangedSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, double v, double lo, double hi, bool ranged, bool onConnect) {
        if (!onConnect) seen.push_back(Format("%g %g %g %s", {v, lo, hi, String(ranged ? "ranged" : "plain")}));
      });
  ASSERT_TRUE(slider->StatePin()->Connect(sink.Get()));
  slider->SetValue(30);
  slider->SetValue(30);
  slider->SetMax(50);
  EXPECT_EQ(seen, (std::vector<String>{"30 0 100 plain", "30 0 50 ranged"}));

  Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr);
  ASSERT_TRUE(source->Connect(slider->StatePin()));
  source->SubmitValueRange(-2, -5, 5);
  EXPECT_EQ(slider->GetValue(), -2);
  EXPECT_EQ(slider->GetMin(), -5);
  EXPECT_EQ(slider->GetMax(), 5);
  source->SetValue(4);
  EXPECT_EQ(slider->GetValue(), 4);
  EXPECT_EQ(slider->GetMax(), 5) << "a plain value keeps the received range";
}

TEST(HostedTextBox, ATextThatArrivedIsNotSentBack) {
  auto box = Make<TJQTextBox>();
  TPeer<TRZStringStatePin, String> peer(box->StatePin());
  box->SetText("a");
  box->SetText("a");
  EXPECT_EQ(peer.Seen, (std::vector<String>{"a"}));
  peer.Pin->Send("from the wire");
  EXPECT_EQ(box->Text(), "from the wire");
  EXPECT_EQ(peer.Seen.size(), 1u);
  box->SetText("typed");
  EXPECT_EQ(peer.Seen.back(), "typed");
}

// A change made between a text's store and its send (here by a change
// subscriber, as a binding normalising the text would) is not overtaken by
// the send of the older text: the pin and its peers end with the newer one.
TEST(HostedTextBox, AChangeMadeBeforeTheTextGoesOutIsTheOneSentLast) {
  auto box = Make<TJQTextBox>();
  TPeer<TRZStringStatePin, String> peer(box->StatePin());
  bool once = true;
  box->Lock()->AddChangeNotification([&] {
    if (std::exchange(once, false)) box->SetText("later");
  });
  box->SetText("typed");
  EXPECT_EQ(box->Text(), "later");
  EXPECT_EQ(peer.Seen, (std::vector<String>{"later"}));
  EXPECT_EQ(box->StatePin()->GetValue(), "later");
}

TEST(HostedMemo, LinesAreSentEveryTimeAndArrivedLinesStay) {
  auto memo = Make<TJQMemo>();
  TPeer<TRZStringListStatePin, TRZStringListValue> peer(memo->StatePin());
  TOwned<TStringList> lines(TStringList::Create());
  lines->Add("one");
  lines->Add("two");
  memo->SetText(lines.get());
  memo->SetText(lines.get());
  memo->SetText(memo->Text());
  const TRZStringListValue both{"one", "two"};
  EXPECT_EQ(peer.Seen, (std::vector<TRZStringListValue>{both, both, both}));
  peer.Pin->Send({"x", "y", "z"});
  EXPECT_EQ(memo->Text()->Lines(), (TRZStringListValue{"x", "y", "z"}));
  EXPECT_EQ(peer.Seen.size(), 3u);
}

// Lines arriving on a worker's wire while the diagram is saved (both stored
// forms) and the lines are read: every save and read holds all of one value
// the worker sent (three lines, the first naming it), never a list half
// replaced.
TEST(HostedMemo, LinesFromAWireWhileSavedAreSavedWhole) {
  auto memo = Make<TJQMemo>();
  memo->Text()->SetLines({"line 0", "x", "y"});
  TPeer<TRZStringListStatePin, TRZStringListValue> peer(memo->StatePin());
  constexpr int32_t Sends = 2000;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int32_t i = 1; i <= Sends; ++i) peer.Pin->Send({"line " + std::to_string(i), "x", "y"});
    done = true;
  });
  const auto whole = [](const TRZStringListValue& ALines) {
    return ALines.size() == 3 && ALines[0].rfind("line ", 0) == 0 && ALines[1] == "x" && ALines[2] == "y";
  };
  int32_t torn = 0, rounds = 0;
  while (!done.load() || rounds == 0) {
    ++rounds;
    if (!whole(memo->Text()->Lines())) ++torn;
    const Ref<IJsonElement> document = TJsonSerialize::ToJson(memo.get());
    auto copy = Make<TJQMemo>();
    TJsonSerialize::FromJson(document.Get(), copy.get());
    if (!whole(copy->Text()->Lines())) ++torn;
    TBytesStream* stream = TBytesStream::Create();
    TWriter* writer = TWriter::Create(stream);
    writer->WriteRootComponent(memo.get());
    writer->Free();
    stream->SetPosition(0);
    auto streamed = Make<TJQMemo>();
    TReader* reader = TReader::Create(stream);
    reader->ReadRootComponent(streamed.get());
    reader->Free();
    stream->Free();
    if (!whole(streamed->Text()->Lines())) ++torn;
  }
  worker.join();
  EXPECT_EQ(torn, 0) << "of " << rounds << " rounds";
  EXPECT_EQ(memo->Text()->Lines(), (TRZStringListValue{"line " + std::to_string(Sends), "x", "y"}));
}

template <class TBox> void CheckItemsBox() {
  auto box = Make<TBox>();
  TPeer<TRZIntegerStatePin, int32_t> peer(box->StatePin());
  box->Items()->SetLines({"a", "b", "c"});
  box->Items()->SetItemIndexs(2);
  box->Items()->SetItemIndexs(2);
  EXPECT_EQ(peer.Seen, (std::vector<int32_t>{2})) << "the same item again sends nothing";
  TOwned<TJQItems> other(TJQItems::Create());
  other->SetLines({"p", "q", "r", "s"});
  box->SetItems(other.get());
  EXPECT_EQ(box->Items()->Lines(), other->Lines());
  EXPECT_EQ(box->Items()->ItemIndex(), 2) << "new items keep the index";
  EXPECT_EQ(box->StatePin()->GetValue(), 2);
  peer.Pin->Send(3);
  EXPECT_EQ(box->Items()->ItemIndex(), 3);
  EXPECT_EQ(peer.Seen, (std::vector<int32_t>{2})) << "an index that arrived is not sent back";
  box->Items()->SetItemIndexs(0);
  EXPECT_EQ(peer.Seen, (std::vector<int32_t>{2, 0}));
}

TEST(HostedItemsBox, ListAndComboSendANewIndexOnly) {
  CheckItemsBox<TJQListBox>();
  CheckItemsBox<TJQComboBox>();
}

// An index the user picks goes out to a joined pin whose owner answers from
// another thread (as the check box's value does): the answer gets in while
// the index goes out. (The change procedure sending the index ran under the
// items' lock, which the answer takes on its way in: the two threads waited
// for each other for ever.)
template <class TBox> void CheckItemsBoxAnswered() {
  auto box = Make<TBox>();
  box->Items()->SetLines({"a", "b", "c"});
  TAnsweringPeer<TRZIntegerStatePin, int32_t> peer(box->StatePin(), 1);
  box->Items()->SetItemIndexs(2);
  EXPECT_TRUE(peer.Answered) << "the answer got in while the index went out";
  if (peer.Answering.valid()) peer.Answering.wait();
  EXPECT_EQ(box->Items()->ItemIndex(), 1);
}

TEST(HostedItemsBox, AnAnswerFromAnotherThreadWhileTheIndexGoesOutIsTaken) {
  CheckItemsBoxAnswered<TJQListBox>();
  CheckItemsBoxAnswered<TJQComboBox>();
}

TEST(HostedStoredForm, PropertiesReadBackAndTheMemoReadsOldLines) {
  auto memo = Make<TJQMemo>();
  memo->Text()->SetLines({"first", "second"});
  auto list = Make<TJQListBox>();
  list->Items()->SetLines({"a", "b"});
  list->Items()->SetItemIndexs(1);
  list->SetEnabled(false);
  auto slider = Make<TJQSlider>();
  slider->SetMax(10);
  slider->SetValue(2.5);
  auto check = Make<TJQCheckBox>();
  check->SetChecked(true);
  check->SetCaption("Go");

  auto copyMemo = Make<TJQMemo>();
  TJsonSerialize::FromJson(TJsonSerialize::ToJson(memo.get()).Get(), copyMemo.get());
  EXPECT_EQ(copyMemo->Text()->Lines(), memo->Text()->Lines());
  auto copyList = Make<TJQListBox>();
  TJsonSerialize::FromJson(TJsonSerialize::ToJson(list.get()).Get(), copyList.get());
  EXPECT_EQ(copyList->Items()->Lines(), list->Items()->Lines());
  EXPECT_EQ(copyList->Items()->ItemIndex(), 1);
  EXPECT_FALSE(copyList->Enabled());
  auto copySlider = Make<TJQSlider>();
  TJsonSerialize::FromJson(TJsonSerialize::ToJson(slider.get()).Get(), copySlider.get());
  EXPECT_EQ(copySlider->GetMax(), 10);
  EXPECT_EQ(copySlider->GetValue(), 2.5);
  auto copyCheck = Make<TJQCheckBox>();
  TJsonSerialize::FromJson(TJsonSerialize::ToJson(check.get()).Get(), copyCheck.get());
  EXPECT_TRUE(copyCheck->Checked());
  EXPECT_EQ(copyCheck->Caption(), "Go");

  const String defaults = TJsonSerialize::ToJsonText(Make<TJQButton>().get());
  EXPECT_EQ(defaults.find("Caption"), String::npos) << defaults;

  auto old = Make<TJQMemo>();
  TJsonSerialize::FromJson(TJson::Parse(R"({"TJQMemo":{"Lines":{"Strings":["old 1","old 2"]}}})").Get(), old.get());
  EXPECT_EQ(old->Text()->Lines(), (TRZStringListValue{"old 1", "old 2"}));
}

// The classic stream: a root written and read back into a new one.
template <class T> TOwned<T> ThroughClassicStream(T* AComponent) {
  TBytesStream* stream = TBytesStream::Create();
  TWriter* writer = TWriter::Create(stream);
  writer->WriteRootComponent(AComponent);
  writer->Free();
  stream->SetPosition(0);
  auto copy = Make<T>();
  TReader* reader = TReader::Create(stream);
  reader->ReadRootComponent(copy.get());
  reader->Free();
  stream->Free();
  return copy;
}

// The lines of the memo and of the list and combo boxes (with the index)
// read back from the classic stream as from the document form: any text, an
// empty line, an emptied list; older streams name the memo's lines "Lines".
TEST(HostedStoredForm, LinesReadBackFromTheClassicStream) {
  const std::vector<TRZStringListValue> cases = {
      {"a", "", "quote ' and \" \\ tab\t", String(70000, 'q'), "\xc3\xbc\xe2\x82\xac"}, {"last empty", ""}, {""}, {}};
  for (const TRZStringListValue& lines : cases) {
    SCOPED_TRACE(testing::Message() << lines.size() << " lines");
    auto memo = Make<TJQMemo>();
    TStringList* text = TStringList::Create();
    for (const String& line : lines) text->Add(line);
    memo->SetText(text);
    text->Free();
    EXPECT_EQ(ThroughClassicStream(memo.get())->Text()->Lines(), lines);
    auto list = Make<TJQListBox>();
    list->Items()->SetLines(lines);
    list->Items()->SetItemIndexs(1);
    auto copyList = ThroughClassicStream(list.get());
    EXPECT_EQ(copyList->Items()->Lines(), lines);
    EXPECT_EQ(copyList->Items()->ItemIndex(), 1);
    auto combo = Make<TJQComboBox>();
    combo->Items()->SetLines(lines);
    EXPECT_EQ(ThroughClassicStream(combo.get())->Items()->Lines(), lines);
  }
  // An older memo: class, name, its lines under the older name, no children.
  TBytesStream* stream = TBytesStream::Create();
  TWriter* writer = TWriter::Create(stream);
  writer->WriteSignature();
  writer->WriteStr("TJQMemo");
  writer->WriteStr("M");
  writer->WritePropName("Lines.Strings");
  writer->WriteListBegin();
  writer->WriteString("old 1");
  writer->WriteString("old 2");
  writer->WriteListEnd();
  writer->WriteListEnd();
  writer->WriteListEnd();
  writer->Free();
  stream->SetPosition(0);
  auto old = Make<TJQMemo>();
  TReader* reader = TReader::Create(stream);
  reader->ReadRootComponent(old.get());
  reader->Free();
  stream->Free();
  EXPECT_EQ(old->Text()->Lines(), (TRZStringListValue{"old 1", "old 2"}));
}

TEST(HostedRegistration, CategoriesAndDisplayNames) {
  struct TRow {
    TClass Class;
    const char* Name;
  };
  for (const TRow& r : std::initializer_list<TRow>{{TJQButton::ClassInfo(), nullptr},
                                                    {TJQCheckBox::ClassInfo(), nullptr},
                                                    {TJQSlider::ClassInfo(), "Slider (TrackBar)"},
                                                    {TJQTextBox::ClassInfo(), "Text Box"},
                                                    {TJQMemo::ClassInfo(), nullptr},
                                                    {TJQListBox::ClassInfo(), nullptr},
                                                    {TJQComboBox::ClassInfo(), nullptr}}) {
    const auto* category = GetClassAttribute<CategoryAttribute>(r.Class, true);
    ASSERT_NE(category, nullptr) << r.Class->ClassName();
    EXPECT_EQ(category->Categories(), (std::vector<TClassCategoryClass>{TFormixaToolbarCategory::ClassInfo()}));
    const auto* name = GetClassAttribute<NameAttribute>(r.Class, false);
    if (r.Name) {
      ASSERT_NE(name, nullptr) << r.Class->ClassName();
      EXPECT_EQ(name->Name(), r.Name);
    } else {
      EXPECT_EQ(name, nullptr) << r.Class->ClassName();
    }
  }
}

} // namespace
} // namespace Korvane::Testing
