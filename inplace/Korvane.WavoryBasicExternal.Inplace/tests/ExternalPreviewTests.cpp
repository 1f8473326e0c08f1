// The external outputs' previews: the three editors and what they serve, the
// trace (two channels for complex data from the start), the hexadecimal dump
// (copied and laid out on the main thread) and the text line.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "CanvexaTestSupport.h"
#include "FundoraTestSupport.h"
#include "JQLabel.h"
#include "Korvane.Controls.h"
#include "Korvane.Inplace.Fundora.ExternalStringOutput.Preview.h"
#include "Korvane.Inplace.WavoryBasic.ExternalOutput.Preview.h"
#include "Korvane.Inplace.WavoryBasic.ExternalRawOutput.Preview.h"
#include "Korvane.MainThread.h"
#include "System.DateUtils.h"
#include "WYExternalComponents.h"
#include "WYScope.h"
#include "WYStreamOperations.h"

namespace Korvane {
namespace {

// Lets a unique_ptr own objects made without an owner, ending them through Free.
struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

void RegisterAll() {
  // The tests call this one after another in one process; the static's initialiser runs on the
  // first call only, so each editor is registered once whichever test comes first.
  static const bool done = [] {
    Inplace::WavoryBasic::ExternalOutput::Preview::Register();
    Inplace::WavoryBasic::ExternalRawOutput::Preview::Register();
    Inplace::Fundora::ExternalStringOutput::Preview::Register();
    return true;
  }();
  (void)done;
}

// The editor of AComponent's class, made through the registry.
Ref<TBasicHostedPreviewComponentEditor> EditorOf(TComponent* AComponent) {
  Ref<IHostedComponentEditors> editors = GetHostedComponentEditors(AComponent, nullptr, false);
  // Exactly one editor has to serve the class. None or several give null, which fails the caller's
  // assertion.
  if (!editors || editors->GetCount() != 1) return nullptr;
  return Ref<TBasicHostedPreviewComponentEditor>(
      dynamic_cast<TBasicHostedPreviewComponentEditor*>(editors->GetItem(0).Get()));
}

// AComponent's preview form opened for a debug run, as a TForm (nullptr
// where there is none); AEditor holds its editor.
template <class TForm>
TForm* DebugPreviewForm(TComponent* AComponent, Ref<TBasicHostedPreviewComponentEditor>& AEditor) {
  // The caller keeps the editor because the form lasts no longer than it does: dropping AEditor is
  // how the tests close a preview.
  AEditor = EditorOf(AComponent);
  // The window is asked for first, since that is what opens the form that HostedForm returns.
  if (!AEditor || !AEditor->GetWindow(nullptr, dmDebug)) return nullptr;
  // A form of another class gives null as well, so a caller's null check also proves that the
  // right form was opened.
  return dynamic_cast<TForm*>(AEditor->HostedForm());
}

// The table lists 3 trace, 1 dump and 13 text line classes, 17 in all, with the editor and the
// size expected for each.
TEST(ExternalPreviewEditors, ThreeEditorsServeTheirSeventeenClassesWhileRunning) {
  RegisterAll();
  const struct {
    std::vector<TClass> Components;
    TClass Editor;
    TSize Size;
  } cases[] = {
      {{TWYExternalRealOutput::ClassInfo(), TWYExternalIntegerOutput::ClassInfo(), TWYExternalComplexOutput::ClassInfo()},
       TWYBasicExternalOutputHostedPreviewComponentEditor::ClassInfo(), {300, 210}},
      {{TWYExternalRawOutput::ClassInfo()}, TWYExternalRawOutputHostedPreviewComponentEditor::ClassInfo(), {450, 220}},
      {{TWYExternalStringValueOutput::ClassInfo(), TWYExternalRealValueOutput::ClassInfo(),
        TWYExternalFloatValueOutput::ClassInfo(), TWYExternalIntegerValueOutput::ClassInfo(),
        TWYExternalInt64ValueOutput::ClassInfo(), TWYExternalUnsignedValueOutput::ClassInfo(),
        TWYExternalUInt64ValueOutput::ClassInfo(), TWYExternalComplexValueOutput::ClassInfo(),
        TWYExternalColorValueOutput::ClassInfo(), TWYExternalAlphaColorValueOutput::ClassInfo(),
        TWYExternalDateTimeValueOutput::ClassInfo(), TWYExternalDateValueOutput::ClassInfo(),
        TWYExternalTimeValueOutput::ClassInfo()},
       TXNExternalStringOutputHostedPreviewComponentEditor::ClassInfo(), {280, 25}},
  };
  for (const auto& c : cases)
    for (TClass cls : c.Components) {
      SCOPED_TRACE(cls->ClassName());
      // Made through the class reference with no owner, so the pointer here has to free it.
      std::unique_ptr<TComponent, TFreeObject> component(
          static_cast<TComponent*>(cls->CreateInstance<TComponent*>(nullptr)));
      Ref<TBasicHostedPreviewComponentEditor> editor = EditorOf(component.get());
      ASSERT_TRUE(editor);
      EXPECT_EQ(editor->ClassType(), c.Editor);
      EXPECT_FALSE(editor->GetWindow(nullptr, dmDesign)) << "no trace while designing";
      Ref<IHostedWindow> window = editor->GetWindow(nullptr, dmDebug);
      ASSERT_TRUE(window);
      EXPECT_EQ(window->GetDesignSize(), c.Size);
      // A second request, in the other running mode, gets the window already open and not a new
      // one.
      EXPECT_EQ(editor->GetWindow(nullptr, dmExecute), window);
      // The window and the editor go while the component is still alive, and the queue is run
      // afterwards so that nothing is left over for the next class.
      editor->ReleaseWindow();
      editor = nullptr;
      ProcessMainThreadExecuteQueueAll();
    }
}

// An external output deleted while its preview is shown: the preview, which
// goes afterwards, lets go of it then and never reaches it freed (ASan).
TEST(ExternalPreviewEditors, AnOutputDeletedWhileItsPreviewIsShownIsNotReachedAfterwards) {
  RegisterAll();
  // One class for each of the three preview forms: trace, dump and text line.
  for (TClass cls : {TWYExternalRealOutput::ClassInfo(), TWYExternalRawOutput::ClassInfo(),
                     TWYExternalIntegerValueOutput::ClassInfo()}) {
    SCOPED_TRACE(cls->ClassName());
    // A plain pointer, because the test itself frees the component in the middle of the run.
    auto* output = static_cast<TComponent*>(cls->CreateInstance<TComponent*>(nullptr));
    Ref<TBasicHostedPreviewComponentEditor> editor = EditorOf(output);
    ASSERT_TRUE(editor && editor->GetWindow(nullptr, dmDebug));
    ASSERT_NE(editor->HostedForm(), nullptr);
    output->Free();
    // The form outlives its component and has already forgotten it. BeforeDestruction therefore
    // finds no filter to leave when the window is released below.
    EXPECT_EQ(editor->HostedForm()->Component(), nullptr);
    editor->ReleaseWindow();
    editor = nullptr;
    ProcessMainThreadExecuteQueueAll();
  }
}

TEST(ExternalTracePreview, BuffersBecomeTracesAndComplexHasTwoFromTheStart) {
  RegisterAll();
  // Owns the source pins of both blocks, so it is declared outside them.
  auto owner = FundoraTest::MakeComponent();
  {
    std::unique_ptr<TWYExternalComplexOutput, TFreeObject> output(TWYExternalComplexOutput::Create(nullptr));
    Ref<TBasicHostedPreviewComponentEditor> editor;
    auto* form = DebugPreviewForm<TWYExternalOutputHostedPreviewForm>(output.get(), editor);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->PreviewScope->Channels()->Count(), 2) << "before any data";
    EXPECT_FALSE(form->PreviewScope->Title()->Visible());
    EXPECT_FALSE(form->PreviewScope->LegendVisible());
    auto source = FundoraTest::MakeSource<TWYRZComplexSourcePin>(owner.get());
    ASSERT_TRUE(source->Connect(output->InputPin()));
    source->Notify(TRZStartSampleRateOperation::Create(1000));
    const TComplex values[] = {{1, 4}, {2, 5}, {3, 6}};
    source->SubmitBuffer(Ref<IWYComplexBuffer>(TWYComplexBuffer::CreateData(values, 3)).As<IWYData>());
    // Read straight after the delivery, without running the main-thread queue: the trace form
    // fills its channels inside the callback.
    EXPECT_EQ(form->PreviewScope->Channels()->GetItem(0)->YData(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(form->PreviewScope->Channels()->GetItem(1)->YData(), (std::vector<double>{4, 5, 6}));
    source->Disconnect();
    // Closes the form before the output is freed at the end of the block.
    editor = nullptr;
  }
  {
    std::unique_ptr<TWYExternalRealOutput, TFreeObject> output(TWYExternalRealOutput::Create(nullptr));
    Ref<TBasicHostedPreviewComponentEditor> editor = EditorOf(output.get());
    // Opened with dmExecute, where the block above used dmDebug, so the trace is tried in both
    // running modes.
    ASSERT_TRUE(editor && editor->GetWindow(nullptr, dmExecute));
    auto* form = dynamic_cast<TWYExternalOutputHostedPreviewForm*>(editor->HostedForm());
    // Only a complex output gets the second channel.
    ASSERT_EQ(form->PreviewScope->Channels()->Count(), 1);
    auto source = FundoraTest::MakeSource<TWYRZRealSourcePin>(owner.get());
    ASSERT_TRUE(source->ConnectByType(output->InputPin(), IRZWYRealStream::IID));
    const double reals[] = {0.5, -0.5};
    source->SubmitBuffer(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(reals, 2)).As<IWYData>());
    EXPECT_EQ(form->PreviewScope->Channels()->GetItem(0)->YData(), (std::vector<double>{0.5, -0.5}));
    source->Disconnect();
    // The output itself lives on, which lets the next delivery go through it with no preview
    // attached.
    editor = nullptr; // the form leaves the component's callbacks
    source = FundoraTest::MakeSource<TWYRZRealSourcePin>(owner.get());
    ASSERT_TRUE(source->ConnectByType(output->InputPin(), IRZWYRealStream::IID));
    source->SubmitBuffer(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(reals, 2)).As<IWYData>()); // no freed form reached (ASan)
    source->Disconnect();
  }
  ProcessMainThreadExecuteQueueAll();
}

// 17 bytes is the smallest size that needs a second row of bytes, so the picture holds a full row
// and one with a single byte.
TEST(ExternalHexDumpPreview, SeventeenBytesOnTheMainThreadGolden) {
  RegisterAll();
  auto owner = FundoraTest::MakeComponent();
  std::unique_ptr<TWYExternalRawOutput, TFreeObject> output(TWYExternalRawOutput::Create(nullptr));
  Ref<TBasicHostedPreviewComponentEditor> editor;
  auto* form = DebugPreviewForm<TWYExternalRawOutputHostedPreviewForm>(output.get(), editor);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->DrawGrid->ColCount(), 17);
  auto source = FundoraTest::MakeSource<TWYRZBinarySourcePin>(owner.get());
  ASSERT_TRUE(source->Connect(output->InputPin()));
  uint8_t bytes[17];
  // The sum is cut to one byte: F0, F7 and FE are followed by 05. The picture thus also has bytes
  // whose leading zero must be drawn.
  for (int i = 0; i < 17; ++i) bytes[i] = uint8_t(0xF0 + i * 7);
  // Delivered on a data thread: the dump changes only when the main thread runs.
  std::thread([&] { source->SubmitBuffer(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(bytes, 17)).As<IWYData>()); })
      .join();
  // Still the row count the constructor set; the delivery has only queued the buffer.
  EXPECT_EQ(form->DrawGrid->RowCount(), 2) << "nothing before the main thread runs";
  ProcessMainThreadExecuteQueueAll();
  // (17 - 1) / 16 + 2 = 3: the header and two rows of bytes.
  EXPECT_EQ(form->DrawGrid->RowCount(), 3);
  EXPECT_EQ(form->AddressDigits(), 2);
  const int32_t zero = form->DrawGrid->Canvas()->TextWidth("0");
  // Two address digits and one more width as a gap.
  EXPECT_EQ(form->DrawGrid->ColWidths(0), 3 * zero);
  EXPECT_EQ(form->DrawGrid->DefaultColWidth(), 3 * zero);
  // The golden image has a fixed size, so the form is given its bounds before it is painted.
  form->SetBounds(0, 0, 450, 90);
  CXBitmap picture = KVPaintControlToImage(form);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*picture, "hex_dump_17_bytes"));

  // An empty buffer: two rows, no address digits.
  source->SubmitBuffer(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(bytes, 0)).As<IWYData>());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(form->DrawGrid->RowCount(), 2);
  // The digit count falls back from 2 to 0, so ShowBuffer works it out anew and keeps nothing of
  // the larger buffer.
  EXPECT_EQ(form->AddressDigits(), 0);
  source->Disconnect();
  editor = nullptr;
  ProcessMainThreadExecuteQueueAll();
}

// A fast stream while the main thread is busy (a resize, a paint): only the
// newest buffer waits for the main thread, not every buffer since its last
// turn with a copy to make of each.
TEST(ExternalHexDumpPreview, ABurstOnADataThreadLeavesOnlyTheNewestBufferQueued) {
  RegisterAll();
  auto owner = FundoraTest::MakeComponent();
  std::unique_ptr<TWYExternalRawOutput, TFreeObject> output(TWYExternalRawOutput::Create(nullptr));
  Ref<TBasicHostedPreviewComponentEditor> editor;
  auto* form = DebugPreviewForm<TWYExternalRawOutputHostedPreviewForm>(output.get(), editor);
  ASSERT_NE(form, nullptr);
  auto source = FundoraTest::MakeSource<TWYRZBinarySourcePin>(owner.get());
  ASSERT_TRUE(source->Connect(output->InputPin()));
  // Emptied beforehand so that the pending count below is that of the burst alone.
  ProcessMainThreadExecuteQueueAll();
  // Larger than the longest buffer sent. The contents are all alike, so the buffers can be told
  // apart by their size only.
  std::vector<uint8_t> bytes(4096, 0xAB);
  // Joined before anything is checked: the main thread cannot take a buffer while the burst is
  // running.
  std::thread([&] {
    for (uint32_t size = 1; size <= 300; ++size)
      source->SubmitBuffer(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(bytes.data(), size)).As<IWYData>());
  }).join();
  // 300 deliveries leave one entry, because each replaces the one still waiting.
  EXPECT_EQ(MainThreadExecutePending(), 1u);
  ProcessMainThreadExecuteQueueAll();
  // 299 / 16 is 18, and 2 more make 20 rows; an older buffer such as the first, of 1 byte, would
  // give 2.
  EXPECT_EQ(form->DrawGrid->RowCount(), 299 / 16 + 2) << "the newest, 300 bytes";
  // 300 is 0x12C, three hexadecimal digits.
  EXPECT_EQ(form->AddressDigits(), 3);
  source->Disconnect();
  editor = nullptr;
  ProcessMainThreadExecuteQueueAll();
}

// The table tries XNExternalValueText by itself, without a form; the part after it sends values
// through real pins to the label.
TEST(ExternalTextLinePreview, ValuesAsTextDatesAsDatesAndOtherKindsLeaveTheLine) {
  // Texts of real numbers and dates are made with the same conversions as the code uses, since
  // their form depends on the platform's settings. Integers have one form and are written out: 1
  // << 40 is 1099511627776, which would not fit 32 bits.
  const struct {
    TGUID Stream;
    Ref<IRZNotifyOperation> Operation;
    bool Shown;
    String Text;
  } cases[] = {
      {IRZStringStream::IID, TRZTypedSuppliedOperation<String>::Create(String("abc")), true, "abc"},
      {IRZRealStream::IID, TRZTypedSuppliedOperation<double>::Create(2.5), true, FloatToStr(2.5)},
      {IRZIntegerStream::IID, TRZTypedSuppliedOperation<int32_t>::Create(-7), true, "-7"},
      {IRZUInt64Stream::IID, TRZTypedSuppliedOperation<uint64_t>::Create(uint64_t(1) << 40), true, "1099511627776"},
      {IRZDateStream::IID, TRZTypedSuppliedOperation<double>::Create(45000.0), true, DateToStr(45000.0)},
      {IRZDateTimeStream::IID, TRZTypedSuppliedOperation<double>::Create(45000.5), true, DateTimeToStr(45000.5)},
      // No date: the number as it is.
      {IRZDateTimeStream::IID, TRZTypedSuppliedOperation<double>::Create(1e10), true, FloatToStr(1e10)},
      {IRZTimeStream::IID, TRZTypedSuppliedOperation<double>::Create(std::nan("")), true, FloatToStr(std::nan(""))},
      {IRZRealComplexStream::IID, TRZTypedSuppliedOperation<TRZComplex>::Create(TRZComplex{1, 2}), false, ""},
      // Colours are integers on the wire: the stream says they are none.
      {IRZColorStream::IID, TRZTypedSuppliedOperation<TRZColor>::Create(TRZColor(0x00112233)), false, ""},
      {IRZAlphaColorStream::IID, TRZTypedSuppliedOperation<TRZAlphaColor>::Create(0xFF112233u), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(GUIDToString(c.Stream));
    String text;
    EXPECT_EQ(XNExternalValueText(c.Stream, c.Operation, text), c.Shown);
    // Where nothing is shown only the false result counts, as the function then promises no text.
    if (c.Shown) {
      EXPECT_EQ(text, c.Text);
    }
  }
  RegisterAll();
  auto owner = FundoraTest::MakeComponent();
  std::unique_ptr<TWYExternalIntegerValueOutput, TFreeObject> output(TWYExternalIntegerValueOutput::Create(nullptr));
  Ref<TBasicHostedPreviewComponentEditor> editor;
  auto* form = DebugPreviewForm<TXNExternalStringOutputHostedPreviewForm>(output.get(), editor);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ClientHeight(), 25);
  Ref<TRZIntegerSourcePin> source(TRZIntegerSourcePin::Create(owner.get()));
  ASSERT_TRUE(source->Connect(output->InputPin()));
  // An int32_t value, taken to the text "42" in the callback; the label follows when the queue
  // runs on the next line.
  source->Send(42);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(form->DebugLabel->Text(), "42");
  source->Disconnect();
  // The first form is closed and its queue run before the same variable takes the editor of the
  // date-time output.
  editor = nullptr;
  ProcessMainThreadExecuteQueueAll();
  // A date-time output's line shows its values as date-times (its pin's
  // stream, the callback being told none), a value that is no date as a number.
  std::unique_ptr<TWYExternalDateTimeValueOutput, TFreeObject> dates(TWYExternalDateTimeValueOutput::Create(nullptr));
  auto* line = DebugPreviewForm<TXNExternalStringOutputHostedPreviewForm>(dates.get(), editor);
  ASSERT_NE(line, nullptr);
  Ref<TRZDateTimeSourcePin> when(TRZDateTimeSourcePin::Create(owner.get()));
  ASSERT_TRUE(when->Connect(dates->InputPin()));
  // The half is half a day, so both the date and the time have to appear in the text. The supplied
  // value is a plain double, and only the pin's stream makes it a date-time.
  when->Send(45000.5);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(line->DebugLabel->Text(), DateTimeToStr(45000.5));
  // 1e10 lies beyond the calendar, so the conversion throws. The exception has to be caught while
  // the text is made, or it would come out of Send on the delivering side.
  EXPECT_NO_THROW(when->Send(1e10));
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(line->DebugLabel->Text(), FloatToStr(1e10));
  when->Disconnect();
  editor = nullptr;
  ProcessMainThreadExecuteQueueAll();
}

// The colour outputs' values are integers on the wire, of the integer and
// cardinal streams' types: their lines stay as they are, as for complex values.
TEST(ExternalTextLinePreview, ColourOutputsLeaveTheLineAsItIs) {
  RegisterAll();
  auto owner = FundoraTest::MakeComponent();
  // Shared by both blocks and so outliving their outputs: each block sets it to null before its
  // own output is freed.
  Ref<TBasicHostedPreviewComponentEditor> editor;
  {
    std::unique_ptr<TWYExternalColorValueOutput, TFreeObject> output(TWYExternalColorValueOutput::Create(nullptr));
    auto* line = DebugPreviewForm<TXNExternalStringOutputHostedPreviewForm>(output.get(), editor);
    ASSERT_NE(line, nullptr);
    Ref<TRZColorSourcePin> source(TRZColorSourcePin::Create(owner.get()));
    ASSERT_TRUE(source->Connect(output->InputPin()));
    // Taken as an integer this would read 1122867; the colour stream of the pin is what keeps it
    // off the line.
    source->Send(TRZColor(0x00112233));
    ProcessMainThreadExecuteQueueAll();
    // The text is the one set by the constructor, even after the queue has run.
    EXPECT_EQ(line->DebugLabel->Text(), "") << "colour";
    source->Disconnect();
    // Closes this preview while its output is still there; the next block opens one for another
    // class.
    editor = nullptr;
    ProcessMainThreadExecuteQueueAll();
  }
  {
    std::unique_ptr<TWYExternalAlphaColorValueOutput, TFreeObject> output(
        TWYExternalAlphaColorValueOutput::Create(nullptr));
    auto* line = DebugPreviewForm<TXNExternalStringOutputHostedPreviewForm>(output.get(), editor);
    ASSERT_NE(line, nullptr);
    Ref<TRZAlphaColorSourcePin> source(TRZAlphaColorSourcePin::Create(owner.get()));
    ASSERT_TRUE(source->Connect(output->InputPin()));
    // The same for the unsigned type, where the number would be 4279312947. The test in
    // XNExternalValueText names both colour streams, and this block covers the second.
    source->Send(TRZAlphaColor(0xFF112233u));
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(line->DebugLabel->Text(), "") << "alpha colour";
    source->Disconnect();
    editor = nullptr;
    ProcessMainThreadExecuteQueueAll();
  }
}

} // namespace
} // namespace Korvane
