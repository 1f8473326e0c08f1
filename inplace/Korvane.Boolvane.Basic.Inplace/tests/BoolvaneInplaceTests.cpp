// The logic source's preview (what marks the design modified, in which mode)
// and the bit window (one bit, a bit set, its LEDs, label and size).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DesignerTestSupport.h"
#include "CanvexaTestSupport.h"
#include "FundoraTestSupport.h"
#include "JQLabel.h"
#include "KRLed.h"
#include "Korvane.Controls.h"
#include "Korvane.Debug.BoolvaneBooleanDebugWindowFormUnit.h"
#include "Korvane.Debug.BoolvaneMultiBooleanNestedFormUnit.h"
#include "Korvane.Debug.BoolvaneSingleBooleanNestedFormUnit.h"
#include "Korvane.Inplace.Boolvane.Source.h"
#include "Korvane.MainThread.h"
#include "QBBasicLogic.h"
#include "QBStreamTypes.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.StdCtrls.h"
// Qt last: its macros (slots) clash with names of the runtime headers.
#include "VCLTestSupport.h"

namespace Korvane {
namespace {

using VCLTest::PumpUntil;

struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

// F19: only a click while designing marks the design modified; showing the
// value (on creation, on a change while running) never does.
TEST(SourcePreview, OnlyAClickWhileDesigningMarksTheDesignModified) {
  Inplace::Boolvane::Source::Register();
  for (const TDesignMode mode : {dmDesign, dmDebug, dmExecute}) {
    SCOPED_TRACE(int(mode));
    std::unique_ptr<TQBSource, TFreeObject> source(TQBSource::Create(nullptr));
    source->SetValue(true);
    Ref<TCountingDesigner> designer(TCountingDesigner::Create());
    std::unique_ptr<TForm, TFreeObject> surface(TForm::Create(nullptr));
    surface->SetBounds(0, 0, 200, 100);
    surface->Show();
    Ref<IHostedComponentEditors> editors =
        GetHostedComponentEditors(source.get(), Ref<IBasicDesigner>(designer.Get()), false);
    ASSERT_TRUE(editors);
    Ref<IHostedComponentEditor> editor =
        editors->First([](const Ref<IHostedComponentEditor>& E) { return bool(E.Query<IPrimaryHostedComponentEditor>()); });
    ASSERT_TRUE(editor) << "the source's preview is primary";
    Ref<IHostedWindow> window = editor->GetWindow(surface.get(), mode);
    ASSERT_TRUE(window) << "in every mode";
    EXPECT_FALSE(window->CanResize());
    auto* form = static_cast<TQBSourceHostedPreviewForm*>(static_cast<TBasicHostedPreviewComponentEditor*>(
                                                              dynamic_cast<TBasicHostedPreviewComponentEditor*>(editor.Get()))
                                                              ->HostedForm());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ClientWidth(), 50);
    EXPECT_EQ(form->ClientHeight(), 17);
    EXPECT_EQ(form->CheckBox->Caption(), "Value");
    EXPECT_TRUE(form->CheckBox->Checked()) << "the value at once";
    source->SetValue(false); // a change while the diagram runs, or as a file is read
    EXPECT_FALSE(form->CheckBox->Checked());
    EXPECT_EQ(designer->Count, 0);

    window->GetWindow(surface.get());
    ASSERT_TRUE(PumpUntil([&] { return form->CheckBox->Widget() && form->CheckBox->Widget()->isVisible(); }));
    VCLTest::Click(form->CheckBox, 5, 8);
    ASSERT_TRUE(PumpUntil([&] { return source->Value(); })) << "the click sets the value";
    EXPECT_TRUE(form->CheckBox->Checked());
    EXPECT_EQ(designer->Count, mode == dmDesign ? 1 : 0);
    editor->ReleaseWindow();
    editor = nullptr;
    editors = nullptr;
    ProcessMainThreadExecuteQueueAll();
  }
}

// A value a worker sets (a wire's thread in a run) reaches the box on the main
// thread, once its queue is served; previews closed while a worker changes the
// value are never updated afterwards (ASan: the update ran on the freed form).
TEST(SourcePreview, AValueSetOnAWorkerReachesTheBoxOnTheMainThreadOnly) {
  std::unique_ptr<TQBSource, TFreeObject> source(TQBSource::Create(nullptr));
  auto make = [&] {
    return std::unique_ptr<TQBSourceHostedPreviewForm, TFreeObject>(
        TQBSourceHostedPreviewForm::Create(source.get(), Ref<IDesigner>(), nullptr, dmDebug));
  };
  {
    auto form = make();
    EXPECT_FALSE(form->CheckBox->Checked());
    std::thread([&] { source->SetValue(true); }).join();
    EXPECT_FALSE(form->CheckBox->Checked()) << "not touched from the worker";
    ProcessMainThreadExecuteQueueAll();
    EXPECT_TRUE(form->CheckBox->Checked());
  }
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int i = 0; !stop; ++i) source->SetValue(i % 2 == 0);
  });
  for (int round = 0; round < 500; ++round) {
    make().reset();
    ProcessMainThreadExecuteQueueAll();
  }
  stop = true;
  worker.join();
  ProcessMainThreadExecuteQueueAll();
  auto form = make();
  source->SetValue(!source->Value());
  EXPECT_EQ(form->CheckBox->Checked(), source->Value()) << "a preview still follows its source";
}

Ref<IKVBits> Bits(int32_t ACount, int32_t AValue) {
  Ref<IKVBits> bits = TKVBits::CreateSize(ACount)->Intf();
  bits->FromInteger(AValue, false);
  return bits;
}

TEST(BitDebugWindow, SixteenBitsHoldingFiveThenFourThenOneThenFourAgain) {
  Debug::BoolvaneBooleanDebugWindowFormUnit::Register();
  auto owner = FundoraTest::MakeComponent();
  auto source = FundoraTest::MakeSource<TQBRZBinarySourcePin>(owner.get());
  std::vector<std::pair<int32_t, int32_t>> sizes;
  Ref<IDataDebugWindow> factory = GetDataDebugWindow(IRZQBBinaryStream::IID);
  ASSERT_TRUE(factory);
  std::unique_ptr<TControl, TFreeObject> control(factory->CreateDebugWindow(
      source.Get(), IRZQBBinaryStream::IID,
      [&](int32_t W, int32_t H) { sizes.emplace_back(W, H); }, IRZQBBinaryStream::IID));
  auto* form = dynamic_cast<TBoolvaneBooleanDebugWindowForm*>(control.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ClientWidth(), 205);
  EXPECT_EQ(form->ClientHeight(), 22);
  EXPECT_TRUE(source->IsConnectedTo(form->InputPin()));

  source->SendValue(Bits(16, 5));
  ProcessMainThreadExecuteQueueAll();
  TBoolvaneBooleanMultiNestedForm* multi = form->MultiBooleanForm();
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->Leds().size(), 16u);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(multi->Leds()[i]->Value(), i == 15 || i == 13) << i;
  EXPECT_EQ(multi->DataLabel->Text(), "05");
  const int32_t side = multi->LedPanel->ClientHeight();
  EXPECT_EQ(multi->ClientWidth(), std::max(70, 16 * side));
  EXPECT_EQ(form->ClientWidth(), multi->Width());
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back(), std::make_pair(form->Width(), form->Height())) << "the hint follows the form";
  CXBitmap picture = KVPaintControlToImage(form);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*picture, "bit_window_16_holding_5"));

  source->SendValue(Bits(4, 9));
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(form->MultiBooleanForm(), multi) << "reused";
  ASSERT_EQ(multi->Leds().size(), 4u);
  EXPECT_EQ(multi->ClientWidth(), std::max(70, 4 * side));
  EXPECT_EQ(multi->DataLabel->Text(), "9");
  EXPECT_TRUE(multi->Leds()[0]->Value());
  EXPECT_TRUE(multi->Leds()[3]->Value());

  source->SendValue(Bits(1, 1));
  ProcessMainThreadExecuteQueueAll();
  ASSERT_NE(form->SingleBooleanForm(), nullptr);
  EXPECT_TRUE(form->SingleBooleanForm()->Led->Value());
  EXPECT_EQ(form->SingleBooleanForm()->DataLabel->Text(), "True");
  EXPECT_EQ(form->ClientWidth(), 75);
  source->SendValue(Bits(1, 0));
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(form->SingleBooleanForm()->DataLabel->Text(), "False");
  // Back to the four bits the row still holds: the window takes the row's size again.
  source->SendValue(Bits(4, 9));
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(multi->Leds().size(), 4u);
  EXPECT_EQ(form->ClientWidth(), multi->Width());
  EXPECT_EQ(form->ClientHeight(), multi->Height());
  EXPECT_EQ(sizes.back(), std::make_pair(form->Width(), form->Height()));
  // A burst on the stream's thread while the main thread is busy: one
  // refresh waits, and shows the newest value.
  const size_t pending = MainThreadExecutePending();
  std::thread([&] {
    for (int32_t i = 0; i < 500; ++i) source->SendValue(Bits(8, i % 256));
    source->SendValue(Bits(8, 0x5A));
  }).join();
  EXPECT_EQ(MainThreadExecutePending(), pending + 1);
  ProcessMainThreadExecuteQueueAll();
  ASSERT_NE(form->MultiBooleanForm(), nullptr);
  EXPECT_EQ(form->MultiBooleanForm()->DataLabel->Text(), "5A");
  control.reset();
  UnregisterDataDebugWindow(IRZQBBinaryStream::IID);
  ProcessMainThreadExecuteQueueAll();
}

// A bit window on a source pin of a component, as the IDE opens one on a wire
// in a debug run; the window's registration is taken back afterwards.
class BitWindowOnAWire : public ::testing::Test {
protected:
  void SetUp() override {
    Debug::BoolvaneBooleanDebugWindowFormUnit::Register();
    factory = GetDataDebugWindow(IRZQBBinaryStream::IID);
    ASSERT_TRUE(factory);
  }
  void TearDown() override {
    UnregisterDataDebugWindow(IRZQBBinaryStream::IID);
    ProcessMainThreadExecuteQueueAll();
  }
  std::unique_ptr<TControl, TFreeObject> Open() {
    return std::unique_ptr<TControl, TFreeObject>(
        factory->CreateDebugWindow(source.Get(), IRZQBBinaryStream::IID, nullptr, IRZQBBinaryStream::IID));
  }
  static TBoolvaneBooleanDebugWindowForm* Form(const std::unique_ptr<TControl, TFreeObject>& AControl) {
    return dynamic_cast<TBoolvaneBooleanDebugWindowForm*>(AControl.get());
  }
  decltype(FundoraTest::MakeComponent()) owner = FundoraTest::MakeComponent();
  Ref<TQBRZBinarySourcePin> source = FundoraTest::MakeSource<TQBRZBinarySourcePin>(owner.get());
  Ref<IDataDebugWindow> factory;
};

// Values arrive on the diagram's threads while the window is painted and
// closed, round after round: a value that is being taken in as the window
// goes never reaches the freed window (ASan, TSan: the arrival ran on into the
// freed form, or its refresh ran after it), and the window shown at the end
// still shows the newest value.
TEST_F(BitWindowOnAWire, ValuesFromSeveralThreadsWhileTheWindowIsPaintedAndClosed) {
  std::atomic<bool> stop{false};
  std::atomic<int> ended{0};
  constexpr int Senders = 3;
  std::vector<std::thread> senders;
  for (int t = 0; t < Senders; ++t)
    senders.emplace_back([&, t] {
      // Every width the window shows: one bit, a few, a wide set.
      const int32_t widths[] = {1, 4, 8, 40};
      for (int32_t i = 0; !stop; ++i) source->SendValue(Bits(widths[(i + t) % 4], i & 0xFF));
      ++ended;
    });
  int shown = 0;
  for (int round = 0; round < 200; ++round) {
    auto control = Open();
    auto* form = Form(control);
    ASSERT_NE(form, nullptr);
    // Some rounds wait for a value, so the window is closed with a view shown too.
    if (round % 4 == 0) PumpUntil([&] {
        ProcessMainThreadExecuteQueueAll();
        return form->MultiBooleanForm() || form->SingleBooleanForm();
      }, 1.0);
    ProcessMainThreadExecuteQueueAll();
    if (form->MultiBooleanForm() || form->SingleBooleanForm()) ++shown;
    if (round % 10 == 0) KVPaintControlToImage(form);
    control.reset();
    if (round % 3 == 0) ProcessMainThreadExecuteQueueAll();
  }
  EXPECT_GE(shown, 50) << "values reached the windows";
  stop = true;
  // The senders never wait for the main thread; its queue is served meanwhile all the same.
  ASSERT_TRUE(PumpUntil([&] {
    ProcessMainThreadExecuteQueueAll();
    return ended == Senders;
  }));
  for (auto& s : senders) s.join();
  ProcessMainThreadExecuteQueueAll();
  auto control = Open();
  auto* form = Form(control);
  source->SendValue(Bits(8, 0xC3));
  ProcessMainThreadExecuteQueueAll();
  ASSERT_NE(form->MultiBooleanForm(), nullptr);
  EXPECT_EQ(form->MultiBooleanForm()->DataLabel->Text(), "C3");
  control.reset();
}

// The watched component deleted with the window open (its refresh still
// waiting): the window keeps showing the last value, off the stream, and
// closing it afterwards is safe.
TEST_F(BitWindowOnAWire, TheWindowOutlivesTheWatchedComponent) {
  auto control = Open();
  auto* form = Form(control);
  ASSERT_NE(form, nullptr);
  std::thread([&] { source->SendValue(Bits(8, 0x81)); }).join(); // its refresh waits
  source = nullptr;
  owner.reset();
  ProcessMainThreadExecuteQueueAll();
  ASSERT_NE(form->MultiBooleanForm(), nullptr);
  EXPECT_EQ(form->MultiBooleanForm()->DataLabel->Text(), "81");
  EXPECT_FALSE(form->InputPin()->IsConnected());
  control.reset();
}

// Two values on the wire from two threads, the first a wide set whose copy
// takes a while: the window ends showing the value the wire holds last. Each
// arrival copied the value it had read, then stored the copy; the later,
// narrow value's copy was stored first and the wide, older one over it, so
// the window showed a value the wire no longer held.
TEST_F(BitWindowOnAWire, TheWindowShowsTheLastValueOfTwoArrivingOnDifferentThreads) {
  auto control = Open();
  auto* form = Form(control);
  ASSERT_NE(form, nullptr);
  constexpr int32_t Wide = 1 << 25;
  Ref<IKVBits> wide = TKVBits::CreateSize(Wide)->Intf();
  std::atomic<bool> wideSent{false};
  std::thread first([&] {
    source->SendValue(wide);
    wideSent = true;
  });
  // The second value once the wide one is stored at the window's input.
  while (!wideSent && form->InputPin()->Value()->GetCount() != Wide) std::this_thread::yield();
  std::thread([&] { source->SendValue(Bits(8, 0xA5)); }).join();
  // The senders never wait for the main thread; its queue stays unserved, so
  // a wide view is never built.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!wideSent && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(wideSent);
  first.join();
  ASSERT_EQ(form->InputPin()->Value()->GetCount(), 8) << "the wire holds the narrow value last";
  const bool newest = form->CurrentValue() && form->CurrentValue()->GetCount() == 8;
  EXPECT_TRUE(newest) << "the window is to show the wide, older value";
  if (newest) {
    ProcessMainThreadExecuteQueueAll();
    ASSERT_NE(form->MultiBooleanForm(), nullptr);
    EXPECT_EQ(form->MultiBooleanForm()->Leds().size(), 8u);
    EXPECT_EQ(form->MultiBooleanForm()->DataLabel->Text(), "A5");
  }
  control.reset();
}

// The row of LEDs is laid out once per change of the bit count; it comes out
// as one LED at a time lays it out: each LED as wide as the row is high, the
// first at the left, for a growth and for a shrink, and the form freed with
// a wide row leaves nothing behind.
TEST(BitDebugWindow, TheLedRowComesOutAsOneLedAtATimeLaysItOut) {
  std::unique_ptr<TBoolvaneBooleanMultiNestedForm, TFreeObject> direct(TBoolvaneBooleanMultiNestedForm::Create());
  std::unique_ptr<TBoolvaneBooleanMultiNestedForm, TFreeObject> stepped(TBoolvaneBooleanMultiNestedForm::Create());
  const int32_t side = direct->LedPanel->ClientHeight();
  ASSERT_GT(side, 0);
  // Takes what the LEDs leave of the row, so each layout pass of the row
  // that follows a change of the LEDs resizes it.
  struct TPassCounter {
    int N = 0;
    void Resized(TObject*) { ++N; }
  } counter;
  int& passes = counter.N;
  TShape* rest = TShape::Create(nullptr);
  rest->SetParent(direct->LedPanel);
  rest->SetAlign(alClient);
  rest->OnResize = TNotifyEvent(&counter, &TPassCounter::Resized);
  for (int32_t count : {1, 8, 33, 1000, 33, 8, 1, 0}) {
    SCOPED_TRACE(std::to_string(count) + " bits");
    passes = 0;
    EXPECT_TRUE(direct->SetBitCount(count));
    EXPECT_LE(passes, 2) << "the row laid out once for the LEDs and once for the form's new width";
    EXPECT_FALSE(direct->SetBitCount(count));
    // The LEDs' queued glow steps run between changes, as the window's value arrives in a job of its own.
    ProcessMainThreadExecuteQueueAll();
    while (int32_t(stepped->Leds().size()) != count) {
      stepped->SetBitCount(int32_t(stepped->Leds().size()) + (int32_t(stepped->Leds().size()) < count ? 1 : -1));
      ProcessMainThreadExecuteQueueAll();
    }
    EXPECT_FALSE(direct->LedPanel->AlignDisabled());
    EXPECT_EQ(direct->ClientWidth(), std::max(70, count * side));
    EXPECT_EQ(direct->LedPanel->BoundsRect(), stepped->LedPanel->BoundsRect());
    ASSERT_EQ(direct->Leds().size(), size_t(count));
    ASSERT_EQ(stepped->Leds().size(), size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      const TRect bounds = direct->Leds()[size_t(i)]->BoundsRect();
      EXPECT_EQ(bounds, stepped->Leds()[size_t(i)]->BoundsRect()) << "LED " << i;
      EXPECT_EQ(bounds, (TRect{i * side, 0, (i + 1) * side, side})) << "LED " << i;
      EXPECT_EQ(direct->Leds()[size_t(i)]->Parent(), direct->LedPanel);
    }
    EXPECT_EQ(direct->LedPanel->ControlCount(), count + 1);
    EXPECT_EQ(direct->ComponentCount(), 2 + count) << "the label, the panel and the LEDs";
  }
  direct->SetBitCount(1000);
  passes = 0;
  direct.reset(); // freed with its LEDs and the rest of the row
  EXPECT_LE(passes, 2) << "the row laid out once as its LEDs go";
  stepped->SetBitCount(1000);
  stepped->Show();
  ASSERT_TRUE(stepped->LedPanel->HandleAllocated());
  stepped->SetBitCount(33);
  EXPECT_EQ(stepped->Leds()[32]->BoundsRect(), (TRect{32 * side, 0, 33 * side, side}));
  stepped.reset(); // freed while shown
  Application->DrainMessages();
}

// The label shows the whole set: a set wider than 32 bits showed only its low
// 32 (ToInteger's), so 40 bits holding AB12345678 read "12345678" beside LEDs
// lit for AB.
TEST(BitDebugWindow, ASetWiderThan32BitsShowsItsWholeValue) {
  Debug::BoolvaneBooleanDebugWindowFormUnit::Register();
  auto owner = FundoraTest::MakeComponent();
  auto source = FundoraTest::MakeSource<TQBRZBinarySourcePin>(owner.get());
  Ref<IDataDebugWindow> factory = GetDataDebugWindow(IRZQBBinaryStream::IID);
  ASSERT_TRUE(factory);
  std::unique_ptr<TControl, TFreeObject> control(
      factory->CreateDebugWindow(source.Get(), IRZQBBinaryStream::IID, nullptr, IRZQBBinaryStream::IID));
  auto* form = dynamic_cast<TBoolvaneBooleanDebugWindowForm*>(control.get());
  ASSERT_NE(form, nullptr);
  // The set's bits from the hexadecimal digits, the last digit the lowest four bits.
  auto bits = [](int32_t ACount, const std::string& AHex) {
    Ref<IKVBits> value = TKVBits::CreateSize(ACount)->Intf();
    for (size_t d = 0; d < AHex.size(); ++d) {
      const int32_t nibble = std::stoi(AHex.substr(AHex.size() - 1 - d, 1), nullptr, 16);
      for (int32_t b = 0; b < 4; ++b)
        if (nibble & (1 << b)) value->SetBit(int32_t(d) * 4 + b, true);
    }
    return value;
  };
  const struct {
    int32_t Count;
    const char* Value;
    const char* Label;
  } cases[] = {{40, "AB12345678", "AB12345678"},      {64, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"},
               {33, "100000000", "100000000"},        {40, "0000000001", "00001"},
               {12, "00A", "0A"},                     {32, "80000000", "80000000"},
               {16, "0005", "05"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Count) + " bits holding " + c.Value);
    source->SendValue(bits(c.Count, c.Value));
    ProcessMainThreadExecuteQueueAll();
    TBoolvaneBooleanMultiNestedForm* multi = form->MultiBooleanForm();
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(multi->Leds().size(), size_t(c.Count));
    EXPECT_EQ(multi->DataLabel->Text(), c.Label);
    // The first LED the highest bit.
    const int32_t top = std::stoi(std::string(c.Value).substr(0, 1), nullptr, 16);
    EXPECT_EQ(multi->Leds()[0]->Value(), ((top >> ((c.Count - 1) % 4)) & 1) != 0);
  }
  control.reset();
  UnregisterDataDebugWindow(IRZQBBinaryStream::IID);
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane
