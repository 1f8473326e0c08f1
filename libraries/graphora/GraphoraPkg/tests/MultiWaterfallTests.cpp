// The multi-channel waterfall plot: channel input, the history's limits, the
// row store through the plot, hold, colours and names, cursors, the label format, painting.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <thread>
#include <utility>

#include "CanvexaTestSupport.h"
#include "FundoraTestSupport.h"
#include "HKMultiWaterfall.h"
#include "JsonTestSupport.h"
#include "Korvane.Filer.h"
#include "Korvane.Json.h"
#include "Korvane.Sanitizers.h"
#include "Korvane.MainThread.h"
#include "Korvane.Serialization.h"
#include "RZPinList.h"
#include "RZRegistry.h"
#include "System.SysUtils.h"
#include "WritePathTestSupport.h"

namespace Korvane {

// A diagram's feeder: a real output published, so its wires are stored with it.
class TWaterfallFeeder : public TLockComponent {
  KV_CLASS(TWaterfallFeeder, TLockComponent)
public:
  explicit TWaterfallFeeder(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    FOutputPin = TWYRZRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr, nullptr, false);
    FOutputPin->SetName("OutputPin");
  }
  TWYRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }

private:
  Ref<TWYRZRealSourcePin> FOutputPin;
};
KV_CLASS_IMPL(TWaterfallFeeder)
KV_PUBLISHED(TWaterfallFeeder) { Published.Property("OutputPin", &TWaterfallFeeder::OutputPin); }

namespace {

using FundoraTest::MakeComponent;
using FundoraTest::MakeSink;
using FundoraTest::MakeSource;
using FundoraTest::TTestComponent;

struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
using TPlot = std::unique_ptr<THKMultiWaterfall, TFreeObject>;

// A real output as the generators make theirs: the real stream first.
Ref<TWYRZRealSourcePin> RealSource(TTestComponent* AOwner) {
  return Ref<TWYRZRealSourcePin>(TWYRZRealSourcePin::Create(AOwner, AOwner->BasicLock(), nullptr, AOwner->Event(), false));
}
// A real output as the filters make theirs (the power spectrum's): the last
// value for value sinks first, then the real stream.
Ref<TWYRZRealSourcePin> FilterRealSource(TTestComponent* AOwner) {
  return Ref<TWYRZRealSourcePin>(TWYRZRealSourcePin::Create(AOwner, AOwner->BasicLock(), nullptr, AOwner->Event()));
}

TPlot NewPlot(int32_t AChannels = 0, uint32_t AHistory = 100) {
  TPlot plot(THKMultiWaterfall::Create(nullptr));
  plot->XAxis()->SetRowLimit(AHistory);
  for (int32_t i = 0; i < AChannels; ++i) plot->Channels()->Add();
  return plot;
}

THKMultiWaterfallChannel* Channel(const TPlot& APlot, int32_t AIndex) { return APlot->Channels()->GetItem(AIndex); }

// The plot's published properties as a document.
String PlotDocument(const TPlot& APlot) {
  Ref<IWriter> writer = TJson::CreateWriter();
  TSerialize::SerializeProperties(APlot.get(), writer.Get());
  return writer->Element()->ToJson(true);
}

// A new plot read from such a document.
TPlot PlotFromDocument(const String& AJson) {
  TPlot read = NewPlot();
  TSerialize::DeserializeProperties(read.get(), TJson::CreateReader(TJson::Parse(AJson).Get()).Get());
  return read;
}

// A new plot read back from the plot's classic component stream.
TPlot ClassicCopy(const TPlot& APlot) {
  TBytesStream* stream = TBytesStream::Create();
  TWriter* classic = TWriter::Create(stream);
  classic->WriteRootComponent(APlot.get());
  classic->Free();
  stream->SetPosition(0);
  TPlot read = NewPlot();
  TReader* reader = TReader::Create(stream);
  reader->ReadRootComponent(read.get());
  reader->Free();
  stream->Free();
  return read;
}

Ref<IWYRealBuffer> Row(std::vector<double> AValues) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(AValues.data(), uint32_t(AValues.size())));
}

std::vector<std::vector<double>> Values(const std::vector<Ref<IWYRealBuffer>>& ARows) {
  std::vector<std::vector<double>> result;
  for (const auto& row : ARows) result.emplace_back(row->Read(), row->Read() + row->GetSize());
  return result;
}
std::vector<double> Firsts(const std::vector<Ref<IWYRealBuffer>>& ARows) {
  std::vector<double> result;
  for (const auto& row : ARows) result.push_back(row->Read()[0]);
  return result;
}

// ---------------------------------------------------------------------------
// Channel input

// Starts set rate and domain; the plot's rate and maximum frequency follow.
TEST(MultiWaterfallInput, StartsSetRateAndDomain) {
  struct TCase {
    const char* Name;
    std::function<Ref<IRZNotifyOperation>()> Start;
    double Rate, MaxFrequency;
    bool Frequency, Intensity;
  };
  const TCase cases[] = {
      {"plain start", [] { return Ref<IRZNotifyOperation>(TRZStartOperation::Create()); }, 10000, 5, false, false},
      {"44100 Hz", [] { return Ref<IRZNotifyOperation>(TRZStartSampleRateOperation::Create(44100.0)); }, 44100, 22.05,
       false, false},
      {"500 Hz", [] { return Ref<IRZNotifyOperation>(TRZStartRateOperation::Create(500.0)); }, 500, 250, false, false},
      {"spectrum", [] { return Ref<IRZNotifyOperation>(TRZStartSpectrumOperation::Create(8000.0)); }, 8000, 4, true,
       false},
      {"intensity", [] { return Ref<IRZNotifyOperation>(TRZStartIntensityOperation::Create(2000.0)); }, 2000, 1, false,
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPlot plot = NewPlot(2);
    EXPECT_EQ(plot->GetSampleRate(), 10000.0);  // every channel at rate 0
    auto owner = MakeComponent();
    auto source = RealSource(owner.get());
    ASSERT_TRUE(source->Connect(Channel(plot, 1)->InputPin()));
    Channel(plot, 1)->AddBuffer(Row({1, 2}));
    plot->RefreshView();
    source->Notify(c.Start());
    EXPECT_EQ(Channel(plot, 1)->SampleRate(), c.Rate);
    EXPECT_EQ(plot->GetSampleRate(), c.Rate);
    EXPECT_NEAR(plot->CalcMaxFreq(), c.MaxFrequency, 1e-12);
    EXPECT_EQ(plot->IsFrequencyDomain(), c.Frequency);
    EXPECT_EQ(plot->IsIntensityDomain(), c.Intensity);
    EXPECT_TRUE(Channel(plot, 1)->GetData().empty());  // the start emptied the channel
  }
}

// The plot's domain is the first visible channel's that has one: moving a
// channel before the other takes its domain at once (the Y axis is labelled
// by it). The cached domain stayed the old first channel's.
TEST(MultiWaterfallInput, AMovedChannelBringsItsDomain) {
  TPlot plot = NewPlot(2);
  auto owner = MakeComponent();
  auto spectrum = RealSource(owner.get()), intensity = RealSource(owner.get());
  ASSERT_TRUE(spectrum->Connect(Channel(plot, 0)->InputPin()));
  ASSERT_TRUE(intensity->Connect(Channel(plot, 1)->InputPin()));
  spectrum->Notify(TRZStartSpectrumOperation::Create(8000.0));
  intensity->Notify(TRZStartIntensityOperation::Create(2000.0));
  EXPECT_TRUE(plot->IsFrequencyDomain());
  EXPECT_FALSE(plot->IsIntensityDomain());
  Channel(plot, 1)->SetIndex(0);
  EXPECT_FALSE(plot->IsFrequencyDomain());
  EXPECT_TRUE(plot->IsIntensityDomain());
  Channel(plot, 1)->SetIndex(0);
  EXPECT_TRUE(plot->IsFrequencyDomain());
  spectrum->Disconnect();
  intensity->Disconnect();
}

// Spectra of different sizes: the picture shows the shortest row's samples,
// and the Y axis is labelled over them, 0 to the Nyquist frequency at its
// top, whichever channel had a row last. The labels followed the size of the
// last channel's row: half the frequencies when that one was twice as long.
TEST(MultiWaterfallInput, FrequencyLabelsSpanThePictureWhateverChannelCameLast) {
  const auto labels = [](bool ALongLast) {
    TPlot plot = NewPlot(2);
    auto owner = MakeComponent();
    auto a = RealSource(owner.get()), b = RealSource(owner.get());
    EXPECT_TRUE(a->Connect(Channel(plot, 0)->InputPin()));
    EXPECT_TRUE(b->Connect(Channel(plot, 1)->InputPin()));
    a->Notify(TRZStartSpectrumOperation::Create(8000.0));
    b->Notify(TRZStartSpectrumOperation::Create(8000.0));
    const auto rows = [&](int32_t AChannel, uint32_t ASize) {
      Channel(plot, AChannel)->AddBuffer(Row(std::vector<double>(ASize, 1.0)));
    };
    // The channels take their rows in their order: the last one sizes the axis.
    rows(ALongLast ? 0 : 1, 4);
    rows(ALongLast ? 1 : 0, 8);
    plot->RefreshView();
    EXPECT_TRUE(plot->IsFrequencyDomain());
    EXPECT_EQ(plot->PictureSamples(), 4);
    std::vector<String> texts;
    for (double y : {0.0, 2.0, 4.0}) texts.push_back(plot->YTickText(y));
    // The mouse label's Y names the same frequency.
    texts.push_back(plot->GetFormatLabelText(TPoint{0, 2}, 0, 2, "%Y", ""));
    a->Disconnect();
    b->Disconnect();
    return texts;
  };
  const std::vector<String> longLast = labels(true);
  EXPECT_EQ(longLast, labels(false));
  EXPECT_EQ(longLast[2].substr(0, 1), "4");  // 4 kHz, half the 8000 Hz rate
  EXPECT_EQ(longLast[1].substr(0, 1), "2");
}

// A start whose rate is no positive finite number (infinite, not a number,
// zero, negative) leaves the plot at 10000 per second: its maximum frequency
// is 5 (thousands) and it paints; a usable rate of the other channel counts.
TEST(MultiWaterfallInput, AStartWithoutAUsableRateKeepsThePlotsRate) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double rate : {inf, -inf, std::nan(""), 0.0, -500.0}) {
    SCOPED_TRACE(rate);
    TPlot plot = NewPlot(2);
    auto owner = MakeComponent();
    auto source = RealSource(owner.get());
    ASSERT_TRUE(source->Connect(Channel(plot, 1)->InputPin()));
    source->Notify(TRZStartRateOperation::Create(rate));
    source->SubmitBuffer(Row({1, 2, 3}).As<IWYData>());
    EXPECT_EQ(plot->GetSampleRate(), 10000.0);
    EXPECT_NEAR(plot->CalcMaxFreq(), 5, 1e-12);
    std::vector<uint32_t> pixels(200 * 120);
    EXPECT_NO_THROW({
      plot->RefreshView();
      plot->IntRender(0, 0, 200, 120, pixels.data(), 200, 120);
    });
    auto other = RealSource(owner.get());
    ASSERT_TRUE(other->Connect(Channel(plot, 0)->InputPin()));
    other->Notify(TRZStartRateOperation::Create(500.0));
    EXPECT_EQ(plot->GetSampleRate(), 500.0);
    other->Disconnect();
    source->Disconnect();
    ProcessMainThreadExecuteQueueAll();
  }
}

// Deliveries by stream kind: reals shared, integers converted, a matrix row
// by row, a buffer list buffer by buffer.
TEST(MultiWaterfallInput, DeliveriesBecomeRows) {
  TPlot plot = NewPlot(4);
  auto owner = MakeComponent();
  auto real = RealSource(owner.get());
  auto filter = FilterRealSource(owner.get());
  auto integer = MakeSource<TWYRZIntegerSourcePin>(owner.get());
  auto matrix = MakeSource<TWYRZRealMatrixSourcePin>(owner.get());
  ASSERT_TRUE(real->Connect(Channel(plot, 0)->InputPin()));
  ASSERT_TRUE(integer->Connect(Channel(plot, 1)->InputPin()));
  ASSERT_TRUE(matrix->Connect(Channel(plot, 2)->InputPin()));
  // A filter's output joins as the real stream: whole rows, and its start.
  ASSERT_TRUE(filter->Connect(Channel(plot, 3)->InputPin()));
  EXPECT_EQ(Channel(plot, 3)->InputPin()->GetConnectedType(0), IRZWYRealStream::IID);
  filter->Notify(TRZStartSampleRateOperation::Create(500));
  filter->SubmitBuffer(Row({4, 5, 6}).As<IWYData>());
  real->SubmitBuffer(Row({0.5, -1.5}).As<IWYData>());
  const int32_t ints[] = {7, -3, 2};
  integer->SubmitBuffer(Ref<IWYIntegerBuffer>(TWYIntegerBuffer::CreateData(ints, 3)).As<IWYData>());
  const double cells[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  matrix->SubmitBuffer(Ref<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateData(cells, 3, 4)).As<IWYData>());
  matrix->SubmitBuffer(Ref<IWYRealBufferArray>(TWYRealBufferList::CreateData({Row({20, 21}), Row({30})})).As<IWYData>());
  plot->RefreshView();
  using TRows = std::vector<std::vector<double>>;
  EXPECT_EQ(Values(Channel(plot, 0)->GetData()), (TRows{{0.5, -1.5}}));
  EXPECT_EQ(Values(Channel(plot, 1)->GetData()), (TRows{{7, -3, 2}}));
  EXPECT_EQ(Values(Channel(plot, 2)->GetData()), (TRows{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {20, 21}, {30}}));
  EXPECT_EQ(Values(Channel(plot, 3)->GetData()), (TRows{{4, 5, 6}}));
  EXPECT_EQ(Channel(plot, 3)->SampleRate(), 500);
}

// History 10: the eleventh row removes the first, in the incoming list and
// in the drawn rows; the level range follows.
TEST(MultiWaterfallInput, HistoryBoundsEveryList) {
  TPlot plot = NewPlot(1, 10);
  THKMultiWaterfallChannel* channel = Channel(plot, 0);
  for (int i = 0; i < 11; ++i) channel->AddBuffer(Row({double(i == 0 ? 100 : i)}));
  plot->RefreshView();
  EXPECT_EQ(Firsts(channel->GetData()), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  for (int i = 0; i < 10; ++i) channel->AddBuffer(Row({double(i == 0 ? 100 : 1)}));
  plot->RefreshView();
  EXPECT_EQ(channel->GetCurrentMaxLevel(), 100);
  channel->AddBuffer(Row({2}));
  plot->RefreshView();
  EXPECT_EQ(channel->GetCurrentMaxLevel(), 2);
  EXPECT_EQ(channel->GetCurrentMinLevel(), 1);
  EXPECT_EQ(plot->GetBuffersCount(), 10u);
  EXPECT_EQ(plot->YAxis()->Samples(), 1u);
}

// A history made shorter while no row comes (the stream paused, the display
// held) takes the oldest rows off at the next paint: the rows kept, the level
// range and the picture are those of the rows shown, held rows as well.
TEST(MultiWaterfallInput, AShorterHistoryTakesTheOldestRowsOffAtOnce) {
  TPlot plot = NewPlot(1, 10);
  THKMultiWaterfallChannel* channel = Channel(plot, 0);
  for (int i = 0; i < 10; ++i) channel->AddBuffer(Row({double(i == 0 ? 100 : i), double(i == 0 ? -100 : i)}));
  plot->RefreshView();
  EXPECT_EQ(channel->GetCurrentMaxLevel(), 100);
  const uint32_t scrolled = channel->Levels()->ScrollCount();
  plot->XAxis()->SetRowLimit(4);
  plot->RefreshView();
  EXPECT_EQ(Firsts(channel->GetData()), (std::vector<double>{6, 7, 8, 9}));
  EXPECT_EQ(channel->GetCurrentMaxLevel(), 9);
  EXPECT_EQ(channel->GetCurrentMinLevel(), 6);
  EXPECT_GT(channel->Levels()->ScrollCount(), scrolled);
  // The newest row is the range's top: full red, the oldest its bottom.
  ASSERT_EQ(plot->PictureWidth(), 4);
  EXPECT_EQ(plot->Picture()[3], 0xFF0000u);
  EXPECT_EQ(plot->Picture()[0], 0u);
  // Held: the held rows are cut to the history too.
  plot->SetHold(true);
  for (int i = 0; i < 4; ++i) channel->AddBuffer(Row({double(20 + i)}));
  plot->RefreshView();
  plot->XAxis()->SetRowLimit(2);
  plot->RefreshView();
  EXPECT_EQ(Firsts(channel->GetData()), (std::vector<double>{8, 9, 22, 23}));
  plot->SetHold(false);
  plot->RefreshView();
  EXPECT_EQ(Firsts(channel->GetData()), (std::vector<double>{22, 23}));
  EXPECT_EQ(channel->GetCurrentMaxLevel(), 23);
}

// The history length set in code, typed or read from a diagram is kept
// within 1 .. MaxRowLimit: the picture, a column per row, is made whole at
// the first row, so a stored 2147483648 asked for 8 TiB there (and wider
// than 32767 it could not be drawn). A plot of the capped history paints.
TEST(MultiWaterfallInput, HistoryIsKeptWithinItsLimitsOnEveryWritePath) {
  constexpr uint32_t max = TWYWaterfallXAxis::MaxRowLimit;
  const std::pair<uint32_t, uint32_t> cases[] = {{0u, 1u},         {100u, 100u},        {max, max},
                                                 {max + 1, max},   {2147483648u, max},  {4294967295u, max}};
  TPlot plot = NewPlot(1);
  ExpectKeptOnEveryWritePath(
      cases, plot->XAxis(), "RowLimit", [&](uint32_t v) { plot->XAxis()->SetRowLimit(v); },
      [&] { return plot->HistoryLength(); }, 7u, plot.get(), "XAxis");
  plot->XAxis()->SetRowLimit(2147483648u);
  Channel(plot, 0)->AddBuffer(Row({1, 2, 3, 4}));
  plot->RefreshView();
  EXPECT_EQ(plot->PictureWidth(), int32_t(max));
  EXPECT_EQ(plot->Picture().size(), size_t(max) * 4);
  std::vector<uint32_t> pixels(200 * 120);
  plot->IntRender(0, 0, 200, 120, pixels.data(), 200, 120);
  ProcessMainThreadExecuteQueueAll();
}

// ---------------------------------------------------------------------------
// Hold and the index space

// While held rows gather apart; GetData lists the drawn rows, then the held
// ones; SetBuffer(i) changes the row GetData()[i] answers; a held row's
// replacement is drawn when the hold ends.
TEST(MultiWaterfallHold, SetBufferAndGetDataShareOneIndexSpace) {
  TPlot plot = NewPlot(1);
  THKMultiWaterfallChannel* channel = Channel(plot, 0);
  for (double v : {1.0, 2.0}) channel->AddBuffer(Row({v}));
  plot->RefreshView();
  plot->SetHold(true);
  for (double v : {10.0, 20.0, 30.0}) channel->AddBuffer(Row({v}));
  plot->RefreshView();
  EXPECT_EQ(Firsts(channel->GetDrawData()), (std::vector<double>{1, 2}));
  EXPECT_EQ(Firsts(channel->GetData()), (std::vector<double>{1, 2, 10, 20, 30}));
  for (uint32_t index : {0u, 3u}) {
    channel->SetBuffer(index, Row({-double(index) - 1}));
    EXPECT_EQ(channel->GetData()[index]->Read()[0], -double(index) - 1);
  }
  EXPECT_EQ(Firsts(channel->GetDrawData()), (std::vector<double>{-1, 2}));
  try {
    channel->SetBuffer(5, Row({99}));
    ADD_FAILURE() << "no error";
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "Index out of range = 5");
  }
  EXPECT_EQ(Firsts(channel->GetData()), (std::vector<double>{-1, 2, 10, -4, 30}));
  plot->SetHold(false);
  plot->RefreshView();
  EXPECT_EQ(Firsts(channel->GetDrawData()), (std::vector<double>{-1, 2, 10, -4, 30}));
  EXPECT_EQ(plot->GetBuffersCount(), 5u);
}

// A clear while held takes effect at the release; rows held after it stay.
TEST(MultiWaterfallHold, ClearWhileHeld) {
  TPlot plot = NewPlot(1);
  THKMultiWaterfallChannel* channel = Channel(plot, 0);
  channel->AddBuffer(Row({1}));
  plot->RefreshView();
  plot->SetHold(true);
  channel->Clear();
  channel->AddBuffer(Row({5}));
  plot->RefreshView();
  EXPECT_EQ(Firsts(channel->GetData()), (std::vector<double>{5}));
  plot->SetHold(false);
  plot->RefreshView();
  EXPECT_EQ(Firsts(channel->GetDrawData()), (std::vector<double>{5}));
}

// The data interface builds rows from every element type.
TEST(MultiWaterfallHold, DataInterfaceTakesEveryElementType) {
  TPlot plot = NewPlot(1);
  Ref<TWYMultiWaterfallChannelData> data = Channel(plot, 0)->Data();
  const uint16_t words[] = {1, 2};
  const int16_t smalls[] = {-1, 2};
  const uint32_t cardinals[] = {3, 4};
  const uint64_t big[] = {5, 6};
  const int64_t signedBig[] = {-7, 8};
  const int32_t ints[] = {9, -10};
  const float singles[] = {0.5f, 1.5f};
  const double reals[] = {2.5, 3.5};
  data->AddData(words, 2);
  data->AddData(smalls, 2);
  data->AddData(cardinals, 2);
  data->AddData(big, 2);
  data->AddData(signedBig, 2);
  data->AddData(ints, 2);
  data->AddData(singles, 2);
  data->AddData(reals, 2);
  plot->RefreshView();
  data->SetData(0, reals, 2);
  using TRows = std::vector<std::vector<double>>;
  EXPECT_EQ(Values(data->IntGetData()),
            (TRows{{2.5, 3.5}, {-1, 2}, {3, 4}, {5, 6}, {-7, 8}, {9, -10}, {0.5, 1.5}, {2.5, 3.5}}));
  data->SetSampleRate(123);
  EXPECT_EQ(data->GetSampleRate(), 123);
  data->Clear();
  plot->RefreshView();
  EXPECT_TRUE(data->IntGetData().empty());
}

// ---------------------------------------------------------------------------
// Channels: colours and names

TEST(MultiWaterfallChannels, ColoursAndNames) {
  TPlot plot = NewPlot(2);
  EXPECT_EQ(Channel(plot, 0)->Color(), TColor(clRed));
  EXPECT_EQ(Channel(plot, 1)->Color(), TColor(clLime));
  EXPECT_EQ(Channel(plot, 0)->Name(), "Channel0");
  EXPECT_EQ(Channel(plot, 1)->Name(), "Channel1");
  EXPECT_EQ(plot->InputPins()->GetPin(1)->GetName(), "Channel1");
  plot->Channels()->Delete(0);
  THKMultiWaterfallChannel* added = plot->Channels()->Add();
  EXPECT_EQ(added->Color(), TColor(clRed));
  // "Channel1" is still taken: the next free number.
  EXPECT_EQ(added->Name(), "Channel2");
  EXPECT_EQ(plot->InputPins()->GetCount(), 2);
  // The candidates in order, aqua (listed twice) passed over while teal and
  // navy are unused; then round again from red.
  TPlot many = NewPlot(15);
  const std::vector<TColor> expected = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xF0FBFF, 0x008080, 0xFFFFFF,
                                        0xC0C0C0, 0x800080, 0xFF00FF, 0x808000, 0x800000, 0x0000FF, 0x00FF00};
  for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(Channel(many, i)->Color(), expected[size_t(i)]) << i;
}

// A channel moved any number of places takes its pin along: the input pins
// stand in the channel order, as they do when the plot is read again.
TEST(MultiWaterfallChannels, AMovedChannelTakesItsPinAlong) {
  for (const auto& [from, to] : std::initializer_list<std::pair<int32_t, int32_t>>{{0, 3}, {3, 0}, {1, 2}, {2, 1}, {0, 1}, {3, 1}}) {
    SCOPED_TRACE(testing::Message() << from << " to " << to);
    TPlot plot = NewPlot(4);
    Channel(plot, from)->SetIndex(to);
    const auto inOrder = [](const TPlot& APlot) {
      int32_t same = 0;
      for (int32_t i = 0; i < APlot->Channels()->Count(); ++i)
        same += APlot->InputPins()->GetPin(i) == Channel(APlot, i)->InputPin();
      return same;
    };
    EXPECT_EQ(inOrder(plot), 4);
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerialize::SerializeProperties(plot.get(), writer.Get());
    TPlot read = NewPlot();
    TSerialize::DeserializeProperties(read.get(), TJson::CreateReader(TJson::Parse(writer->Element()->ToJson(false)).Get()).Get());
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(read->InputPins()->GetPin(i)->GetName(), plot->InputPins()->GetPin(i)->GetName()) << i;
  }
}

// The single-colour mapping gives blue, green and red of the channel colour
// scaled, in the picture's byte order.
TEST(MultiWaterfallChannels, ValueToColorGBRSwapsTheBytes) {
  TPlot plot = NewPlot(1);
  THKMultiWaterfallChannel* channel = Channel(plot, 0);
  channel->SetColor(RGB(0x10, 0x80, 0xF0));
  TWYChannelDisplayLevelView* levels = channel->Levels();
  EXPECT_EQ(levels->ValueToColorGBR(1, 1), 0x001080F0u);
  EXPECT_EQ(levels->ValueToColorGBR(0.5, 1), uint32_t(Round(0x10 * 0.5) << 16 | Round(0x80 * 0.5) << 8 | Round(0xF0 * 0.5)));
  EXPECT_EQ(levels->ValueToColor(1, 1), RGB(0x10, 0x80, 0xF0));
  EXPECT_EQ(levels->CalculateDefault(1, 2), RGB(8, 64, 120));
  EXPECT_EQ(levels->GetLabelText(), "Channel0");
  EXPECT_EQ(plot->GetColorChannelIndex(levels), 0);
}

// ---------------------------------------------------------------------------
// Cursors

TEST(MultiWaterfallCursors, PinsFollowTheChannels) {
  TPlot plot = NewPlot(3);
  THKMultiWaterfallCursor* cursor = plot->Cursors()->Add();
  EXPECT_EQ(cursor->XOutputPins()->GetCount(), 3);
  EXPECT_EQ(cursor->YOutputPins()->GetCount(), 3);
  plot->Channels()->Add();
  EXPECT_EQ(cursor->XOutputPins()->GetCount(), 4);
  TRZBasicPin* second = cursor->XOutputPins()->GetPin(1);
  plot->Channels()->Delete(0);
  EXPECT_EQ(cursor->XOutputPins()->GetCount(), 3);
  EXPECT_EQ(cursor->YOutputPins()->GetCount(), 3);
  EXPECT_EQ(cursor->XOutputPins()->GetPin(1), second);  // the last pin went
}

// A cursor cuts the row at its X and the samples at its Y; outside the rows
// it sends empty buffers.
TEST(MultiWaterfallCursors, CursorsCutBuffers) {
  TPlot plot = NewPlot(1);
  THKMultiWaterfallCursor* cursor = plot->Cursors()->Add();
  auto xOwner = MakeComponent(), yOwner = MakeComponent();
  auto xs = MakeSink<TWYRZRealSinkPin>(xOwner.get());
  auto ys = MakeSink<TWYRZRealSinkPin>(yOwner.get());
  ASSERT_TRUE(cursor->XOutputPins()->GetPin(0)->Connect(xs.Get()));
  ASSERT_TRUE(cursor->YOutputPins()->GetPin(0)->Connect(ys.Get()));
  for (double v : {1.0, 2.0, 3.0}) Channel(plot, 0)->AddBuffer(Row({v, v * 10, v * 100}));
  cursor->SetXPosition(1.2);
  cursor->SetYPosition(2);
  plot->RefreshView();
  auto values = [](TTestComponent* AOwner) {
    Ref<IWYRealBuffer> b = AOwner->Last.As<IWYRealBuffer>();
    return std::vector<double>(b->Read(), b->Read() + b->GetSize());
  };
  EXPECT_EQ(values(xOwner.get()), (std::vector<double>{2, 20, 200}));
  EXPECT_EQ(values(yOwner.get()), (std::vector<double>{100, 200, 300}));
  cursor->SetXPosition(7);
  cursor->SetYPosition(-1);
  EXPECT_TRUE(values(xOwner.get()).empty());
  EXPECT_TRUE(values(yOwner.get()).empty());
}

// A cursor placed far outside the rows (typed into the cursors page, read
// from a diagram), beyond the 32-bit range of a sample index too, sends
// empty buffers; moved back it cuts again.
TEST(MultiWaterfallCursors, AFarCursorSendsEmptyBuffers) {
  TPlot plot = NewPlot(1);
  THKMultiWaterfallCursor* cursor = plot->Cursors()->Add();
  auto xOwner = MakeComponent(), yOwner = MakeComponent();
  auto xs = MakeSink<TWYRZRealSinkPin>(xOwner.get());
  auto ys = MakeSink<TWYRZRealSinkPin>(yOwner.get());
  ASSERT_TRUE(cursor->XOutputPins()->GetPin(0)->Connect(xs.Get()));
  ASSERT_TRUE(cursor->YOutputPins()->GetPin(0)->Connect(ys.Get()));
  for (double v : {1.0, 2.0}) Channel(plot, 0)->AddBuffer(Row({v, v * 10}));
  plot->RefreshView();
  const auto size = [](TTestComponent* AOwner) { return AOwner->Last.As<IWYRealBuffer>()->GetSize(); };
  for (const double far : {4294967295.0, 4294967296.0, 1e10, 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(far);
    cursor->SetXPosition(far);
    cursor->SetYPosition(far);
    plot->RefreshView();
    EXPECT_EQ(size(xOwner.get()), 0u);
    EXPECT_EQ(size(yOwner.get()), 0u);
    cursor->SetXPosition(1);
    cursor->SetYPosition(1);
    EXPECT_EQ(size(xOwner.get()), 2u);
    EXPECT_EQ(size(yOwner.get()), 2u);
  }
}

// ---------------------------------------------------------------------------
// The label

TEST(MultiWaterfallLabel, FormatCodes) {
  TPlot plot = NewPlot(2);
  Channel(plot, 0)->AddBuffer(Row({1.5, 2}));
  Channel(plot, 1)->AddBuffer(Row({-3, 4}));
  plot->RefreshView();
  auto text = [&](const String& AFormat, const String& ADefault = THKMultiWaterfall::DefaultLabelFormat) {
    return plot->GetFormatLabelText(TPoint{0, 0}, 0, 0, AFormat, ADefault);
  };
  const String v0 = Channel(plot, 0)->Levels()->GetTickText(1.5), v1 = Channel(plot, 1)->Levels()->GetTickText(-3);
  const String x = plot->XTickText(0), y = plot->YTickText(0);
  struct TCase {
    String Format, Expected;
  };
  const TCase cases[] = {
      {"a %1 b", "a " + v1 + " b"},
      {"[%12]", "[]"},
      {"100%%", "100%"},
      {"%q!", "!"},
      {"end %", "end "},
      {"%d", x + " : " + y + " : " + v0 + " / " + v1},
      {"%99999999999", ""},
      {"%0000000001", ""},
      {"%000000001", v1},
      {"%s%n", ""},
      {"%x|%Y", x + "|" + y},
      {"", x + " : " + y + " : " + v0 + " / " + v1},
  };
  for (const TCase& c : cases) EXPECT_EQ(text(c.Format), c.Expected) << c.Format;
  // "%D" inside the default format is not expanded again.
  EXPECT_EQ(text("<%D>", "%D%0"), "<" + v0 + ">");
  EXPECT_EQ(plot->GetToolTipZValue(1), -3);
  EXPECT_EQ(plot->GetToolTipZValue(5), 0);
}

// A "%" and the character after it that is no code go together, the whole
// character however many bytes it takes; text around the codes stays as it
// is, in any script.
TEST(MultiWaterfallLabel, AnUnknownCodeDropsItsWholeCharacter) {
  TPlot plot = NewPlot(1);
  Channel(plot, 0)->AddBuffer(Row({1.5, 2}));
  plot->RefreshView();
  const String v0 = Channel(plot, 0)->Levels()->GetTickText(1.5), y = plot->YTickText(0);
  const struct {
    String Format, Expected;
  } cases[] = {
      {"F\u00FCllstand %\u00DC%0 \u00B0C", "F\u00FCllstand " + v0 + " \u00B0C"},
      {"%\u00E9", ""},
      {"%\u4E2D\u6587|%y", "\u6587|" + y},
      {"%\U0001F600!", "!"},
      {"\u0416 %0 \u05E9", "\u0416 " + v0 + " \u05E9"},
  };
  for (const auto& c : cases) EXPECT_EQ(plot->GetFormatLabelText(TPoint{0, 0}, 0, 0, c.Format, ""), c.Expected) << c.Format;
}

// ---------------------------------------------------------------------------
// Painting

// No visible channel: Populate paints nothing, the redraw test follows the
// full-redraw flag alone.
TEST(MultiWaterfallPaint, NoVisibleChannel) {
  TPlot plot = NewPlot(1);
  Channel(plot, 0)->AddBuffer(Row({1, 2}));
  plot->RefreshView();
  Channel(plot, 0)->SetVisible(false);
  EXPECT_EQ(plot->GetBuffersCount(), 0u);
  EXPECT_EQ(plot->GetBufferSize(), 0u);
  EXPECT_EQ(plot->GetNewBuffersCount(), 0u);
  plot->FullRedraw = false;
  EXPECT_FALSE(plot->DataView()->TestSetNeedsRedraw());
  plot->FullRedraw = true;
  EXPECT_TRUE(plot->DataView()->TestSetNeedsRedraw());
  EXPECT_FALSE(plot->FullRedraw.load());
  const std::vector<uint32_t> before = plot->Picture();
  plot->DataView()->Populate(0);
  EXPECT_EQ(plot->Picture(), before);
}

// A change between the logarithmic modes alone repaints the picture, as a
// plot drawn in the new mode from the start shows it.
TEST(MultiWaterfallPaint, ScaleModeChangeRepaints) {
  auto draw = [](TWYDisplayScaleMode AFirst, TWYDisplayScaleMode ALater) {
    TPlot plot = NewPlot(1, 2);
    TWYDisplayLevelAxis* axis = Channel(plot, 0)->Levels()->LevelAxis();
    axis->SetAutoRange(false);
    axis->SetMin(3);
    axis->SetMax(4500);
    axis->SetScaleMode(AFirst);
    Channel(plot, 0)->AddBuffer(Row({3, 100, 4500}));
    plot->RefreshView();
    axis->SetScaleMode(ALater);
    plot->RefreshView();
    return plot->Picture();
  };
  const std::vector<uint32_t> decades = draw(smLogarithmicDecades, smLogarithmicDecades);
  EXPECT_NE(draw(smLogarithmic, smLogarithmic), decades);
  EXPECT_EQ(draw(smLogarithmic, smLogarithmicDecades), decades);
}

// A fixed level range set the other way round (Max below Min) paints its
// Min dark and its Max bright, a range of no width paints the values above
// its level in the channel's colour; both painted the whole picture black.
TEST(MultiWaterfallPaint, AReversedOrEmptyFixedRangeStillPaintsTheRows) {
  struct TCase {
    const char* Name;
    double Min, Max;
    std::vector<double> Row;
    std::vector<uint32_t> Red;  // sample by sample
  };
  for (const TCase& c : {TCase{"reversed", 10, 0, {0, 2.5, 5, 10, 12, -1}, {255, 191, 128, 0, 0, 255}},
                         TCase{"reversed across zero", 5, -5, {-5, 0, 5}, {255, 128, 0}},
                         TCase{"no width", 5, 5, {4, 5, 6, 1e9}, {0, 0, 255, 255}},
                         TCase{"in order", 0, 10, {0, 5, 10}, {0, 128, 255}}}) {
    SCOPED_TRACE(c.Name);
    TPlot plot = NewPlot(1, 1);
    TWYDisplayLevelAxis* axis = Channel(plot, 0)->Levels()->LevelAxis();
    axis->SetAutoRange(false);
    axis->SetMin(c.Min);
    axis->SetMax(c.Max);
    Channel(plot, 0)->AddBuffer(Row(c.Row));
    plot->RefreshView();
    ASSERT_EQ(plot->PictureHeight(), int32_t(c.Row.size()));
    std::vector<uint32_t> red;
    for (size_t s = 0; s < c.Row.size(); ++s) red.push_back(plot->Picture()[c.Row.size() - 1 - s] >> 16);
    EXPECT_EQ(red, c.Red);
  }
}

// A colour list paints a row at any magnitude as the same row at 1: a fixed
// range wider than a single holds (past 3.4e38) or finer than its smallest
// step (1e-45) gives the picture of the range 0..1. The values went through
// a single first: past 3.4e38 they all painted the list's last colour, below
// 1e-45 its first.
TEST(MultiWaterfallPaint, AColourListPaintsRowsOfAnyMagnitudeAlike) {
  const std::vector<double> places = {0, 0.1, 0.25, 0.5, 0.77, 1};
  const auto picture = [&](double AScale) {
    TPlot plot = NewPlot(1, 1);
    TWYChannelDisplayLevelView* levels = Channel(plot, 0)->Levels();
    for (TAlphaColor c : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}) levels->Colors()->Add()->SetColor(c);
    levels->LevelAxis()->SetAutoRange(false);
    levels->LevelAxis()->SetMin(0);
    levels->LevelAxis()->SetMax(AScale);
    std::vector<double> row;
    for (double place : places) row.push_back(place * AScale);
    Channel(plot, 0)->AddBuffer(Row(row));
    plot->RefreshView();
    return plot->Picture();
  };
  const std::vector<uint32_t> unit = picture(1);
  ASSERT_EQ(unit.size(), places.size());
  EXPECT_EQ(std::set<uint32_t>(unit.begin(), unit.end()).size(), places.size());
  for (double scale : {1e39, 1e300, 1e-40, 1e-300}) {
    SCOPED_TRACE(scale);
    EXPECT_EQ(picture(scale), unit);
  }
}

// Rows holding NaN and infinities: an automatic level range is that of the
// finite samples (it stays a number), the finite samples paint by it, a NaN
// paints black, an infinity the range's end it lies past; in a fixed, a
// logarithmic and a second channel's range alike.
TEST(MultiWaterfallPaint, NaNAndInfinitiesInTheRowsLeaveTheLevelRangeFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct TCase {
    const char* Name;
    bool Auto;
    TWYDisplayScaleMode Mode;
    std::vector<double> Row;
    double Min, Max;            // the level range shown
    std::vector<uint32_t> Red;  // sample by sample
  };
  const TCase cases[] = {
      {"automatic", true, smLinear, {0, nan, 5, inf, 10, -inf}, 0, 10, {0, 0, 128, 255, 255, 0}},
      {"automatic, the extremes beside infinities", true, smLinear, {inf, 2, -inf, 6, nan}, 2, 6, {255, 0, 0, 255, 0}},
      {"fixed", false, smLinear, {nan, 10, inf, -inf, 5}, 0, 10, {0, 255, 255, 0, 128}},
      {"logarithmic", false, smLogarithmic, {nan, 100, inf, 1, -inf}, 1, 100, {0, 255, 255, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPlot plot = NewPlot(2, 1);
    for (int32_t i = 0; i < 2; ++i) {
      TWYDisplayLevelAxis* axis = Channel(plot, i)->Levels()->LevelAxis();
      axis->SetAutoRange(c.Auto);
      axis->SetScaleMode(c.Mode);
      axis->SetMin(c.Auto ? 0 : c.Min);
      axis->SetMax(c.Auto ? 1 : c.Max);
    }
    Channel(plot, 1)->SetColor(clLime);
    Channel(plot, 0)->AddBuffer(Row(c.Row));
    Channel(plot, 1)->AddBuffer(Row(c.Row));
    plot->RefreshView();
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(Channel(plot, i)->GetCurrentMinLevel(), c.Min) << i;
      EXPECT_EQ(Channel(plot, i)->GetCurrentMaxLevel(), c.Max) << i;
    }
    ASSERT_EQ(plot->PictureHeight(), int32_t(c.Row.size()));
    std::vector<uint32_t> red, green;
    for (size_t s = 0; s < c.Row.size(); ++s) {
      red.push_back(plot->Picture()[c.Row.size() - 1 - s] >> 16 & 0xFF);
      green.push_back(plot->Picture()[c.Row.size() - 1 - s] >> 8 & 0xFF);
    }
    EXPECT_EQ(red, c.Red);
    EXPECT_EQ(green, c.Red) << "the second channel's";
  }
}

// Rows arrive one by one: the picture scrolls, a later channel adds
// saturating; the repaint counts only steps that had something to do.
TEST(MultiWaterfallPaint, PictureScrollsAndAdds) {
  TPlot plot = NewPlot(2, 4);
  Channel(plot, 0)->Levels()->LevelAxis()->SetAutoRange(false);
  Channel(plot, 1)->Levels()->LevelAxis()->SetAutoRange(false);
  Channel(plot, 0)->Levels()->LevelAxis()->SetMax(1);
  Channel(plot, 1)->Levels()->LevelAxis()->SetMax(1);
  for (double v : {1.0, 0.0, 1.0}) {
    Channel(plot, 0)->AddBuffer(Row({v, 0}));
    Channel(plot, 1)->AddBuffer(Row({1, v}));
    plot->RefreshView();
  }
  ASSERT_EQ(plot->PictureWidth(), 4);
  ASSERT_EQ(plot->PictureHeight(), 2);
  const auto& p = plot->Picture();
  // Bottom line: sample 0 (red + lime = yellow, or lime); top: sample 1.
  EXPECT_EQ(p[4 + 1], 0x00FFFF00u);
  EXPECT_EQ(p[4 + 2], 0x0000FF00u);
  EXPECT_EQ(p[4 + 3], 0x00FFFF00u);
  EXPECT_EQ(p[0 + 2], 0x00000000u);
  EXPECT_EQ(p[0 + 3], 0x0000FF00u);
  EXPECT_EQ(p[0], 0u);  // no row there yet
}

// Channels whose rows come at different rates: the picture painted paint by
// paint is the one painted anew from the rows (each channel's newest row in
// the last column). A channel that paused (its source stopped) held the
// others still: the picture scrolled by the fewest new rows, none, and the
// rows arriving on the other channel never showed; one twice as fast had
// every other row skipped.
TEST(MultiWaterfallPaint, ChannelsAtDifferentRatesPaintTheirOwnRows) {
  struct TCase {
    const char* Name;
    int Rows[2];  // per paint
  };
  for (const TCase& c : {TCase{"the second paused", {1, 0}}, TCase{"the first paused", {0, 1}},
                         TCase{"the first twice as fast", {2, 1}}, TCase{"both alike", {1, 1}}}) {
    SCOPED_TRACE(c.Name);
    TPlot plot = NewPlot(2, 6);
    for (int32_t i = 0; i < 2; ++i) {
      Channel(plot, i)->Levels()->LevelAxis()->SetAutoRange(false);
      Channel(plot, i)->Levels()->LevelAxis()->SetMax(10);
    }
    // Every row holds 0 and 10: the level range stays, the picture scrolls.
    double next[2] = {0, 0};
    const auto add = [&](int32_t AChannel) {
      Channel(plot, AChannel)->AddBuffer(Row({0, 10, next[AChannel]}));
      next[AChannel] = std::fmod(next[AChannel] + 3, 10);
    };
    for (int i = 0; i < 6; ++i) {
      add(0);
      add(1);
      plot->RefreshView();
    }
    for (int paint = 0; paint < 4; ++paint) {
      for (int32_t ch = 0; ch < 2; ++ch)
        for (int r = 0; r < c.Rows[ch]; ++r) add(ch);
      plot->RefreshView();
    }
    const std::vector<uint32_t> painted = plot->Picture();
    plot->FullRedraw = true;
    plot->RefreshView();
    EXPECT_EQ(painted, plot->Picture());
    // The top line, the newest column: the third sample of each channel's newest row.
    const auto level = [](double AValue) { return uint32_t(std::nearbyint(255 * AValue / 10)); };
    const double newest0 = Channel(plot, 0)->GetData().back()->Read()[2];
    const double newest1 = Channel(plot, 1)->GetData().back()->Read()[2];
    EXPECT_EQ(painted[5], level(newest0) << 16 | level(newest1) << 8);
  }
}

// Channels at different rates move the picture on without painting it anew
// (each channel's layer scrolls by its own rows): paint by paint, from an
// empty history through a full one, with a channel that pauses, one hidden
// and shown again, one emptied and rows let through after a hold, the picture
// is the one a plot painting anew at every paint shows from the same rows.
TEST(MultiWaterfallPaint, ChannelsAtDifferentRatesScrollToThePictureAPaintAnewShows) {
  constexpr uint32_t history = 7;
  TPlot plot = NewPlot(3, history), anew = NewPlot(3, history);
  for (THKMultiWaterfall* p : {plot.get(), anew.get()})
    for (int32_t i = 0; i < 3; ++i) {
      p->Channels()->GetItem(i)->Levels()->LevelAxis()->SetAutoRange(false);
      p->Channels()->GetItem(i)->Levels()->LevelAxis()->SetMax(10);
      // The third channel's colour overlaps the others': the sums saturate.
      if (i == 2) p->Channels()->GetItem(i)->SetColor(TColor(0x80C0FF));
    }
  struct TStep {
    int Rows[3];
    std::function<void(THKMultiWaterfall*)> Before;
  };
  const auto hide = [](bool AVisible) {
    return [AVisible](THKMultiWaterfall* APlot) { APlot->Channels()->GetItem(1)->SetVisible(AVisible); };
  };
  const auto hold = [](bool AHold) { return [AHold](THKMultiWaterfall* APlot) { APlot->SetHold(AHold); }; };
  const std::vector<TStep> steps = {
      {{1, 1, 1}, nullptr}, {{2, 1, 1}, nullptr}, {{1, 0, 3}, nullptr}, {{0, 0, 0}, nullptr}, {{1, 2, 1}, nullptr},
      {{3, 1, 2}, nullptr}, {{1, 1, 1}, nullptr}, {{2, 1, 1}, hide(false)}, {{1, 0, 2}, nullptr},
      {{1, 1, 1}, hide(true)}, {{2, 1, 0}, nullptr}, {{9, 1, 1}, nullptr}, {{1, 2, 1}, hold(true)},
      {{2, 1, 1}, nullptr}, {{1, 1, 3}, hold(false)}, {{1, 2, 1}, nullptr},
      {{2, 1, 1}, [](THKMultiWaterfall* APlot) { APlot->Channels()->GetItem(2)->Clear(); }}, {{1, 2, 1}, nullptr},
      {{1, 3, 1}, nullptr}, {{2, 2, 1}, nullptr}};
  // A second's frames at one rate (the layers go), then different rates again.
  std::vector<TStep> all = steps;
  for (int i = 0; i < 33; ++i) all.push_back({{1, 1, 1}, nullptr});
  for (int i = 0; i < 3; ++i) all.push_back({{1, 2, 1}, nullptr});
  int next = 0;
  for (size_t n = 0; n < all.size(); ++n) {
    SCOPED_TRACE("paint " + std::to_string(n));
    const TStep& step = all[n];
    for (THKMultiWaterfall* p : {plot.get(), anew.get()})
      if (step.Before) step.Before(p);
    for (int32_t ch = 0; ch < 3; ++ch)
      for (int r = 0; r < step.Rows[ch]; ++r, ++next) {
        const double v = double((next * 7) % 11);
        for (THKMultiWaterfall* p : {plot.get(), anew.get()})
          p->Channels()->GetItem(ch)->AddBuffer(Row({0, 10, v, 10 - v}));
      }
    plot->RefreshView();
    anew->FullRedraw = true;
    anew->RefreshView();
    ASSERT_EQ(plot->PictureWidth(), anew->PictureWidth());
    ASSERT_EQ(plot->PictureHeight(), anew->PictureHeight());
    EXPECT_EQ(plot->Picture(), anew->Picture());
  }
  // Painted anew only at the first rows, the hide, the show and the clear.
  EXPECT_EQ(plot->PopulateAllCount(), 4u);
}

// A channel whose first row comes after the others' (a source started
// later) shortens the rows the plot shows to its own: the picture is the one
// a plot painting anew shows, whether or not that row moves its level range
// (one of zeros does not). The older columns of the others stayed.
TEST(MultiWaterfallPaint, AChannelJoiningLaterShowsThePictureAPaintAnewShows) {
  for (double late : {0.0, 5.0}) {
    SCOPED_TRACE("late row of " + std::to_string(late));
    TPlot plot = NewPlot(2, 5), anew = NewPlot(2, 5);
    for (THKMultiWaterfall* p : {plot.get(), anew.get()})
      for (int32_t i = 0; i < 2; ++i) {
        p->Channels()->GetItem(i)->Levels()->LevelAxis()->SetAutoRange(false);
        p->Channels()->GetItem(i)->Levels()->LevelAxis()->SetMax(10);
      }
    for (int n = 0; n < 6; ++n) {
      SCOPED_TRACE("paint " + std::to_string(n));
      for (THKMultiWaterfall* p : {plot.get(), anew.get()}) {
        p->Channels()->GetItem(0)->AddBuffer(Row({10, double(n), 3}));
        if (n >= 3) p->Channels()->GetItem(1)->AddBuffer(Row({late, late, late}));
      }
      plot->RefreshView();
      anew->FullRedraw = true;
      anew->RefreshView();
      EXPECT_EQ(plot->Picture(), anew->Picture());
    }
  }
}

// Rows longer than a drawable bitmap holds (40000 samples: more than 32767
// lines; 16384 samples in a history of 32767: more pixels than one bitmap
// takes) paint, in fewer lines, each the largest sample of its band; every
// paint raised "Out of memory" and the plot showed nothing. The mouse, the
// ticks and the zoom still count samples.
TEST(MultiWaterfallPaint, RowsLongerThanABitmapHoldsPaint) {
  struct TCase {
    uint32_t History, Samples;
  };
  for (const TCase& c : {TCase{100, 40000}, TCase{32767, 16384}, TCase{4, 5}}) {
#if defined(KV_TSAN)
    // The full bitmap takes some 3 GB here and five times that under TSan,
    // more than a machine running the other programs beside it can spare;
    // the paint has no threads for TSan to watch.
    if (int64_t(c.History) * c.Samples > TCXImage::MaxPixels) continue;
#endif
    SCOPED_TRACE(std::to_string(c.History) + " x " + std::to_string(c.Samples));
    TPlot plot = NewPlot(1, c.History);
    plot->SetBounds(0, 0, 320, 200);
    THKMultiWaterfallChannel* channel = Channel(plot, 0);
    channel->Levels()->LevelAxis()->SetAutoRange(false);
    channel->Levels()->LevelAxis()->SetMax(1);
    // Zero but for a lone peak in the top sample and one in the first sample
    // of the band the top line stands for.
    std::vector<double> row(c.Samples, 0.0);
    row.back() = 1;
    channel->AddBuffer(Row(row));
    plot->RefreshView();
    const int32_t lines = plot->PictureHeight();
    ASSERT_GT(lines, 0);
    EXPECT_LE(lines, 32767);
    EXPECT_LE(int64_t(lines) * plot->PictureWidth(), TCXImage::MaxPixels);
    EXPECT_EQ(plot->PictureSamples(), int32_t(c.Samples));
    EXPECT_EQ(int64_t(lines), std::min<int64_t>({c.Samples, 32767, TCXImage::MaxPixels / c.History}));
    const auto& p = plot->Picture();
    const size_t last = size_t(plot->PictureWidth() - 1);
    EXPECT_EQ(p[last], 0x00FF0000u);  // top line, the newest column: red
    EXPECT_EQ(p[size_t(lines - 1) * size_t(plot->PictureWidth()) + last], 0u);  // bottom line
    std::vector<uint32_t> pixels(320 * 200);
    EXPECT_NO_THROW(plot->IntRender(0, 0, 320, 200, pixels.data(), 320, 200));
    // The top pixel of the picture lies over the last samples.
    const TRect r = plot->PictureRect();
    plot->SetMousePoint(r.Right - 1, r.Top);
    EXPECT_LT(plot->DataView()->MouseDataY, int32_t(c.Samples));
    EXPECT_GE(plot->DataView()->MouseDataY, int32_t(c.Samples) - int32_t(c.Samples) / r.Height() - 1);
  }
}

// An empty row (an empty block delivered, as a source's first one may be)
// paints nothing in its column and leaves the others painted: the picture
// and the Y axis take their size from the first row that has samples, and a
// channel whose rows are all empty holds no other back. The picture had no
// lines while an empty row was the oldest drawn, so the plot stayed blank
// for a whole history.
TEST(MultiWaterfallPaint, AnEmptyRowLeavesTheOthersPainted) {
  TPlot plot = NewPlot(2, 4);
  THKMultiWaterfallChannel* channel = Channel(plot, 0);
  channel->Levels()->LevelAxis()->SetAutoRange(false);
  channel->Levels()->LevelAxis()->SetMax(1);
  channel->AddBuffer(Row({}));
  for (int i = 0; i < 2; ++i) channel->AddBuffer(Row({1, 1, 1}));
  Channel(plot, 1)->AddBuffer(Row({}));  // a channel of empty rows only
  plot->RefreshView();
  ASSERT_EQ(plot->GetBufferSize(), 3u);
  EXPECT_EQ(plot->YAxis()->Samples(), 3u);
  ASSERT_EQ(plot->PictureHeight(), 3);
  const auto& p = plot->Picture();
  // Columns 1 (the empty row), 2 and 3 (red) of every line.
  for (int32_t line = 0; line < 3; ++line) {
    SCOPED_TRACE(line);
    EXPECT_EQ(p[size_t(line) * 4 + 1], 0u);
    EXPECT_EQ(p[size_t(line) * 4 + 2], 0x00FF0000u);
    EXPECT_EQ(p[size_t(line) * 4 + 3], 0x00FF0000u);
  }
  EXPECT_EQ(channel->GetData().size(), 3u);  // the empty row is kept
}

// The rows' size (the oldest drawn row's that has samples), which a channel
// keeps until its drawn rows change, follows every change of them: rows that
// join behind empty ones or after them, the oldest leaving the history (or a
// shorter history taking the rows with samples off), a row replaced, a clear
// while held and while not. (The paints ask it for every row they populate;
// walked anew each time past a history of empty rows, a full repaint took
// the square of the history.)
TEST(MultiWaterfallPaint, TheRowSizeFollowsEveryChangeOfTheDrawnRows) {
  TPlot plot = NewPlot(1, 4);
  THKMultiWaterfallChannel* channel = Channel(plot, 0);
  const auto size = [&] {
    plot->RefreshView();
    return plot->GetBufferSize();
  };
  channel->AddBuffer(Row({}));
  EXPECT_EQ(size(), 0u) << "empty rows only";
  channel->AddBuffer(Row({1, 2}));
  channel->AddBuffer(Row({1, 2, 3}));
  EXPECT_EQ(size(), 2u) << "the first row with samples, behind an empty one";
  EXPECT_EQ(plot->YAxis()->Samples(), 2u);
  channel->AddBuffer(Row({}));
  channel->AddBuffer(Row({}));  // the history full: the first empty row leaves
  EXPECT_EQ(size(), 2u);
  channel->AddBuffer(Row({}));  // the two-sample row leaves
  EXPECT_EQ(size(), 3u);
  EXPECT_EQ(plot->YAxis()->Samples(), 3u);
  plot->XAxis()->SetRowLimit(2);  // only the two newest, empty, rows stay
  EXPECT_EQ(size(), 0u);
  channel->SetBuffer(1, Row({5, 6, 7, 8, 9}));
  EXPECT_EQ(size(), 5u) << "a replaced row";
  channel->SetBuffer(1, Row({}));
  EXPECT_EQ(size(), 0u);
  channel->SetBuffer(0, Row({4}));
  EXPECT_EQ(size(), 1u);
  // Cleared while held: the rows go when the hold ends, and those held come.
  plot->SetHold(true);
  channel->Clear();
  channel->AddBuffer(Row({}));
  channel->AddBuffer(Row({1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(size(), 0u) << "nothing drawn while the clear waits";
  plot->SetHold(false);
  EXPECT_EQ(size(), 6u);
  channel->Clear();
  EXPECT_EQ(size(), 0u);
  channel->AddBuffer(Row({1, 1, 1}));
  EXPECT_EQ(size(), 3u);
}

// A visible channel that has no rows yet (its pin not wired, its source not
// started) leaves the others' rows drawn: whole, scrolling one by one, and
// when it is the first channel or the last; a channel whose rows were
// cleared likewise. Red channel 0 at level 1 paints its sample red.
TEST(MultiWaterfallPaint, AChannelWithoutRowsLeavesTheOthersDrawn) {
  struct TCase {
    const char* Name;
    int32_t Fed;  // the channel that gets rows
    bool OneByOne, ClearOther;
  };
  for (const TCase& c : std::vector<TCase>{{"empty last, whole", 0, false, false},
                                           {"empty last, scrolling", 0, true, false},
                                           {"empty first, scrolling", 1, true, false},
                                           {"other cleared", 0, true, true}}) {
    SCOPED_TRACE(c.Name);
    TPlot plot = NewPlot(2, 4);
    for (int32_t i = 0; i < 2; ++i) {
      Channel(plot, i)->Levels()->LevelAxis()->SetAutoRange(false);
      Channel(plot, i)->Levels()->LevelAxis()->SetMax(1);
    }
    const int32_t other = 1 - c.Fed;
    if (c.ClearOther) {
      Channel(plot, other)->AddBuffer(Row({0}));
      plot->RefreshView();
      Channel(plot, other)->Clear();
    }
    for (int i = 0; i < 3; ++i) {
      Channel(plot, c.Fed)->AddBuffer(Row({1}));
      if (c.OneByOne) plot->RefreshView();
    }
    plot->RefreshView();
    EXPECT_EQ(plot->GetBuffersCount(), 3u);
    ASSERT_EQ(plot->PictureWidth(), 4);
    ASSERT_EQ(plot->PictureHeight(), 1);
    const uint32_t lit = Channel(plot, c.Fed)->Levels()->ValueToColorGBR(1, 1);
    EXPECT_NE(lit, 0u);
    EXPECT_EQ(plot->Picture(), (std::vector<uint32_t>{0, lit, lit, lit}));
  }
}

// Three channels fed by a real, an integer and a matrix source; linear and
// logarithmic levels; held and released; a cursor and the hit point.
void FeedGoldenPlot(THKMultiWaterfall* APlot) {
  APlot->XAxis()->SetRowLimit(64);
  for (int32_t i = 0; i < 3; ++i) APlot->Channels()->Add();
  auto owner = MakeComponent();
  auto real = RealSource(owner.get());
  auto integer = MakeSource<TWYRZIntegerSourcePin>(owner.get());
  auto matrix = MakeSource<TWYRZRealMatrixSourcePin>(owner.get());
  ASSERT_TRUE(real->Connect(APlot->Channels()->GetItem(0)->InputPin()));
  ASSERT_TRUE(integer->Connect(APlot->Channels()->GetItem(1)->InputPin()));
  ASSERT_TRUE(matrix->Connect(APlot->Channels()->GetItem(2)->InputPin()));
  APlot->Channels()->GetItem(2)->Levels()->LevelAxis()->SetScaleMode(smLogarithmic);
  auto feed = [&](int32_t AFrom, int32_t ATo) {
    for (int32_t t = AFrom; t < ATo; ++t) {
      std::vector<double> wave(48);
      std::vector<int32_t> ints(48);
      for (int32_t s = 0; s < 48; ++s) {
        const double d = s - 24 - 14 * std::sin(t * 0.15);
        wave[size_t(s)] = std::exp(-0.02 * d * d);
        ints[size_t(s)] = (s + t) % 16 < 3 ? 100 : 0;
      }
      real->SubmitBuffer(Row(wave).As<IWYData>());
      integer->SubmitBuffer(Ref<IWYIntegerBuffer>(TWYIntegerBuffer::CreateData(ints.data(), 48)).As<IWYData>());
      if (t % 2 == 0) {
        std::vector<double> cells(96);
        for (int32_t s = 0; s < 96; ++s) cells[size_t(s)] = std::pow(10.0, ((s % 48) + t % 7) / 12.0);
        matrix->SubmitBuffer(Ref<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateData(cells.data(), 2, 48)).As<IWYData>());
      }
      APlot->RefreshView();
    }
  };
  feed(0, 40);
  APlot->SetHold(true);
  feed(40, 50);
  EXPECT_EQ(APlot->GetBuffersCount(), 40u);  // held: the picture stands
  THKMultiWaterfallCursor* cursor = APlot->Cursors()->Add();
  cursor->SetXPosition(30);
  cursor->SetYPosition(20);
  APlot->SetHold(false);
  APlot->RefreshView();
  EXPECT_EQ(APlot->GetBuffersCount(), 50u);
  const TRect r = APlot->PictureRect();
  APlot->SetMousePoint(r.Left + 150, r.Top + 60);
  EXPECT_TRUE(APlot->DataView()->MouseInView);
}

// Drawn into pixels, as an element on a host's graphics and as a matrix
// layer, the same picture.
TEST(MultiWaterfallPaint, Golden) {
  TPlot plot = NewPlot();
  plot->SetBounds(0, 0, 320, 200);
  FeedGoldenPlot(plot.get());
  std::vector<uint32_t> pixels(320 * 200, 0);
  plot->IntRender(0, 0, 320, 200, pixels.data(), 320, 200);
  CXBitmap rendered = TCXBitmap::FromARGB(320, 200, pixels);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*rendered, "waterfall_three_channels"));

  std::unique_ptr<THKExternalMultiWaterfallElement, TFreeObject> element(THKExternalMultiWaterfallElement::Create(nullptr));
  element->SetBounds(0, 0, 320, 200);
  element->Size()->SetWidth(1);
  element->Size()->SetHeight(1);
  element->Position()->SetY(0);
  FeedGoldenPlot(element.get());
  CXBitmap drawn = CanvexaTest::New<TCXBitmap>(320, 200);
  {
    CXGraphics g = CanvexaTest::New<TCXGraphics>(CXImage(drawn));
    element->Draw(g, false, 160, 100, 321, 201, 1, 1);
  }
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*drawn, "waterfall_three_channels"));

  std::unique_ptr<THKExternalMultiWaterfallMatrixLayer, TFreeObject> layer(THKExternalMultiWaterfallMatrixLayer::Create(nullptr));
  layer->SetBounds(0, 0, 320, 200);
  layer->Size()->SetWidth(1);
  layer->Size()->SetHeight(1);
  FeedGoldenPlot(layer.get());
  std::vector<uint32_t> matrix(320 * 200, 0);
  layer->Render(matrix.data(), 320, 200);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(320, 200, matrix), "waterfall_three_channels"));
}

// The stored parts over the picture: a zone filled translucent, an ellipse's
// outline, a marker group's triangles pointing at their positions, a label;
// a hidden zone is not drawn; the parts follow the zoom and stay inside the
// picture.
TEST(MultiWaterfallPaint, PartsDrawnOverThePicture) {
  TPlot plot = NewPlot(1, 40);
  plot->SetBounds(0, 0, 320, 200);
  Channel(plot, 0)->SetColor(clBlue);
  for (int32_t t = 0; t < 40; ++t) {
    std::vector<double> row(48);
    for (int32_t s = 0; s < 48; ++s) row[size_t(s)] = (s + t) % 12 == 0 ? 1.0 : 0.2;
    Channel(plot, 0)->AddBuffer(Row(row));
  }
  plot->RefreshView();
  auto* zone = static_cast<TWYWaterfallZone*>(plot->Zones()->Add());
  zone->SetColor(clRed);
  zone->SetXFrom(4), zone->SetXTo(14), zone->SetYFrom(6), zone->SetYTo(16);
  auto* hidden = static_cast<TWYWaterfallZone*>(plot->Zones()->Add());
  hidden->SetColor(clWhite);
  hidden->SetXFrom(30), hidden->SetXTo(38), hidden->SetYFrom(2), hidden->SetYTo(8);
  hidden->SetVisible(false);
  auto* ellipse = static_cast<TWYWaterfallEllipse*>(plot->Ellipses()->Add());
  ellipse->SetColor(clLime);
  ellipse->SetXPosition(26), ellipse->SetYPosition(12), ellipse->SetXRadius(5), ellipse->SetYRadius(6);
  auto* group = static_cast<TWYWaterfallMarkerGroup*>(plot->MarkerGroups()->Add());
  group->SetColor(clYellow);
  for (double x : {8.0, 20.0, 60.0}) {  // the last lies outside the picture
    auto* marker = static_cast<TWYWaterfallMarker*>(group->Markers()->Add());
    marker->SetXPosition(x), marker->SetYPosition(32);
  }
  auto* label = static_cast<TWYDisplayLabel*>(plot->Labels()->Add());
  label->SetColor(clAqua);
  label->SetText("Peak");
  label->SetXPosition(18), label->SetYPosition(44);

  std::vector<uint32_t> pixels(320 * 200, 0);
  const auto render = [&] {
    std::fill(pixels.begin(), pixels.end(), 0u);
    plot->IntRender(0, 0, 320, 200, pixels.data(), 320, 200);
  };
  const auto at = [&](TPointF APoint, float ADx = 0, float ADy = 0) {
    return pixels[size_t(std::lround(APoint.Y + ADy)) * 320 + size_t(std::lround(APoint.X + ADx))];
  };
  const auto red = [](uint32_t APixel) { return (APixel >> 16) & 0xFF; };
  const auto green = [](uint32_t APixel) { return (APixel >> 8) & 0xFF; };
  render();
  const uint32_t inZone = at(plot->ScaleToPixel(9, 11));
  EXPECT_GE(red(inZone), 0x40u);
  EXPECT_LT(green(inZone), 0x20u);
  EXPECT_EQ(red(at(plot->ScaleToPixel(34, 5))), 0u) << "a hidden zone is not drawn";
  EXPECT_GE(green(at(plot->ScaleToPixel(31, 12))), 0xC0u) << "the ellipse's right edge";
  EXPECT_LT(green(at(plot->ScaleToPixel(26, 12))), 0x20u) << "an outline only";
  for (double x : {8.0, 20.0}) {
    const uint32_t tip = at(plot->ScaleToPixel(x, 32), 0, -2);
    EXPECT_GE(red(tip), 0xC0u);
    EXPECT_GE(green(tip), 0xC0u);
  }
  int32_t ink = 0;
  const TPointF origin = plot->ScaleToPixel(18, 44);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 30; ++x) ink += green(at(origin, float(x), float(y))) > 0x80 && red(at(origin, float(x), float(y))) < 0x40;
  EXPECT_GE(ink, 10) << "the label's text";
  CXBitmap rendered = TCXBitmap::FromARGB(320, 200, pixels);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*rendered, "waterfall_parts"));

  // Zoomed to columns and samples 4 to 12: the zone covers the view's top
  // right, its fill stops at the picture's edge (the face beside stays grey).
  plot->ZoomTo(4, 12, 4, 12);
  render();
  const TRect r = plot->PictureRect();
  EXPECT_GE(red(pixels[size_t(r.Top + 5) * 320 + size_t(r.Right - 5)]), 0x40u);
  EXPECT_LT(red(pixels[size_t(r.Bottom - 5) * 320 + size_t(r.Right - 5)]), 0x20u);
  const uint32_t face = pixels[size_t(r.Top + 5) * 320 + size_t(r.Right + 1)];
  EXPECT_EQ(red(face), green(face));
}

// Stored and read back: the channels, a cursor and the engine's parts come
// back (their collections name their item classes, which the packages
// register).
TEST(MultiWaterfallPublished, ChannelsCursorsAndPartsReadBack) {
  TPlot plot = NewPlot(2);
  Channel(plot, 1)->SetName("Noise");
  plot->Cursors()->Add()->SetXPosition(3);
  auto* zone = static_cast<TWYWaterfallZone*>(plot->Zones()->Add());
  zone->SetXTo(7);
  auto* group = static_cast<TWYWaterfallMarkerGroup*>(plot->MarkerGroups()->Add());
  static_cast<TWYWaterfallMarker*>(group->Markers()->Add())->SetYPosition(5);
  static_cast<TWYWaterfallEllipse*>(plot->Ellipses()->Add())->SetXRadius(4);
  static_cast<TWYDisplayLabel*>(plot->Labels()->Add())->SetText("Peak");
  Ref<IWriter> writer = TJson::CreateWriter();
  TSerialize::SerializeProperties(plot.get(), writer.Get());
  const String json = writer->Element()->ToJson(true);
  TPlot read = NewPlot();
  TSerialize::DeserializeProperties(read.get(), TJson::CreateReader(TJson::Parse(json).Get()).Get());
  ASSERT_EQ(read->Channels()->Count(), 2);
  EXPECT_EQ(Channel(read, 1)->Name(), "Noise");
  ASSERT_EQ(read->Cursors()->Count(), 1);
  EXPECT_EQ(read->Cursors()->GetItem(0)->XPosition(), 3);
  ASSERT_EQ(read->Zones()->Count(), 1);
  EXPECT_EQ(static_cast<TWYWaterfallZone*>(read->Zones()->Items(0))->XTo(), 7);
  ASSERT_EQ(read->MarkerGroups()->Count(), 1);
  TLockCollection* markers = static_cast<TWYWaterfallMarkerGroup*>(read->MarkerGroups()->Items(0))->Markers();
  ASSERT_EQ(markers->Count(), 1);
  EXPECT_EQ(static_cast<TWYWaterfallMarker*>(markers->Items(0))->YPosition(), 5);
  ASSERT_EQ(read->Ellipses()->Count(), 1);
  EXPECT_EQ(static_cast<TWYWaterfallEllipse*>(read->Ellipses()->Items(0))->XRadius(), 4);
  ASSERT_EQ(read->Labels()->Count(), 1);
  EXPECT_EQ(static_cast<TWYDisplayLabel*>(read->Labels()->Items(0))->Text(), "Peak");
}

// Every channel's colour comes back as it was, in the document form and the
// classic stream: after an earlier channel's colour changed, after a
// deletion and a new channel, after a move. A reader makes the channels in
// order, each with the least used colour of those before it, so a colour is
// stored unless it is that one (a fresh plot's channels store none).
TEST(MultiWaterfallPublished, ChannelColoursComeBackAsTheyWere) {
  struct TCase {
    const char* Name;
    std::function<void(const TPlot&)> Edit;
    std::vector<TColor> Colors;
    std::string Stored;  // which channels store a Color, as jq lists them
  };
  const TCase cases[] = {
      {"fresh channels", [](const TPlot&) {}, {clRed, clLime, clBlue}, "[false,false,false]"},
      {"the first made blue", [](const TPlot& APlot) { Channel(APlot, 0)->SetColor(clBlue); },
       {clBlue, clLime, clBlue}, "[true,true,true]"},
      {"the first deleted, one added",
       [](const TPlot& APlot) {
         APlot->Channels()->Delete(0);
         APlot->Channels()->Add();
       },
       {clLime, clBlue, clRed}, "[true,true,false]"},
      {"the last moved first", [](const TPlot& APlot) { Channel(APlot, 2)->SetIndex(0); }, {clBlue, clRed, clLime},
       "[true,false,false]"},
      {"the last made aqua", [](const TPlot& APlot) { Channel(APlot, 2)->SetColor(clAqua); },
       {clRed, clLime, clAqua}, "[false,false,true]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPlot plot = NewPlot(3);
    plot->SetName("Plot");
    c.Edit(plot);
    const auto colorsOf = [](const TPlot& APlot) {
      std::vector<TColor> result;
      for (int32_t i = 0; i < APlot->Channels()->Count(); ++i) result.push_back(Channel(APlot, i)->Color());
      return result;
    };
    ASSERT_EQ(colorsOf(plot), c.Colors);
    const String json = PlotDocument(plot);
    EXPECT_EQ(Jq(json, "[.Channels[].THKMultiWaterfallChannel | has(\"Color\")]"), c.Stored);
    EXPECT_EQ(colorsOf(PlotFromDocument(json)), c.Colors) << "document form";
    EXPECT_EQ(colorsOf(ClassicCopy(plot)), c.Colors) << "classic stream";
  }
}

// Every property of a channel comes back, in the document form and the
// classic stream: a copy written again is the same document, and jq reads
// the values changed in the file.
TEST(MultiWaterfallPublished, EveryChannelPropertyComesBack) {
  TPlot plot = NewPlot(3);
  plot->SetName("Plot");
  THKMultiWaterfallChannel* c = Channel(plot, 1);
  c->SetName("Bass");
  c->SetPinName("BassIn");
  c->SetVisible(false);
  c->SetColor(RGB(0x12, 0x34, 0x56));
  TWYDisplayLevelAxis* axis = c->Levels()->LevelAxis();
  axis->SetVisible(!axis->Visible());
  axis->SetScaleMode(smLogarithmicDecades);
  axis->SetAutoRange(!axis->AutoRange());
  axis->SetMin(-2.5);
  axis->SetMax(1e6);
  c->Levels()->SetGrayMode(true);
  static_cast<TKVGPColorItem*>(c->Levels()->Colors()->Add())->SetColor(0xFF102030);
  static_cast<TKVGPColorItem*>(c->Levels()->Colors()->Add())->SetColor(0xFFA0B0C0);
  TWYBasicLevelDisplayLabel* label = c->Levels()->LevelLabel();
  label->SetVisible(!label->Visible());
  label->Font()->SetName("Courier");
  label->Font()->SetSize(17);
  label->Font()->SetColor(RGB(1, 2, 3));
  label->Font()->SetStyle(TFontStyles{fsBold, fsItalic});
  Channel(plot, 2)->SetIndex(0); // the last moved first
  const String json = PlotDocument(plot);
  EXPECT_EQ(Jq(json, "[.Channels[].THKMultiWaterfallChannel.Name]"), "[\"Channel2\",\"Channel0\",\"Bass\"]");
  EXPECT_EQ(Jq(json, ".Channels[2].THKMultiWaterfallChannel | [.PinName, .Visible, .Levels.LevelAxis.Min, "
                     ".Levels.LevelAxis.Max, .Levels.LevelLabel.Font.Size]"),
            "[\"BassIn\",false,-2.5,1000000,17]");
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "classic stream" : "document form");
    TPlot read = classic ? ClassicCopy(plot) : PlotFromDocument(json);
    EXPECT_EQ(PlotDocument(read), json);
    ASSERT_EQ(read->Channels()->Count(), 3);
    THKMultiWaterfallChannel* r = Channel(read, 2);
    EXPECT_EQ(r->Name(), "Bass");
    EXPECT_EQ(r->PinName(), "BassIn");
    EXPECT_EQ(read->InputPins()->GetPin(2), r->InputPin()) << "the pins stand in the channel order";
    EXPECT_FALSE(r->Visible());
    EXPECT_EQ(r->Color(), RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(r->Levels()->LevelAxis()->Visible(), axis->Visible());
    EXPECT_EQ(r->Levels()->LevelAxis()->ScaleMode(), smLogarithmicDecades);
    EXPECT_EQ(r->Levels()->LevelAxis()->AutoRange(), axis->AutoRange());
    EXPECT_EQ(r->Levels()->LevelAxis()->Min(), -2.5);
    EXPECT_EQ(r->Levels()->LevelAxis()->Max(), 1e6);
    EXPECT_TRUE(r->Levels()->GrayMode());
    ASSERT_EQ(r->Levels()->Colors()->Count(), 2);
    EXPECT_EQ(static_cast<TKVGPColorItem*>(r->Levels()->Colors()->Items(1))->Color(), 0xFFA0B0C0u);
    EXPECT_EQ(r->Levels()->LevelLabel()->Visible(), label->Visible());
    EXPECT_EQ(r->Levels()->LevelLabel()->Font()->Name(), "Courier");
    EXPECT_EQ(r->Levels()->LevelLabel()->Font()->Size(), 17);
    EXPECT_EQ(r->Levels()->LevelLabel()->Font()->Color(), RGB(1, 2, 3));
    EXPECT_EQ(r->Levels()->LevelLabel()->Font()->Style(), (TFontStyles{fsBold, fsItalic}));
  }
}

// The same for the cursors: a cursor's colour is stored unless it is the one
// a reader gives it (the least used default colour of the cursors before
// it). The second cursor of three, aqua when made, reopened yellow once the
// first was made aqua.
TEST(MultiWaterfallPublished, CursorColoursComeBackAsTheyWere) {
  struct TCase {
    const char* Name;
    std::function<void(const TPlot&)> Edit;
    std::string Stored;
  };
  const TCase cases[] = {
      {"fresh cursors", [](const TPlot&) {}, "[false,false,false]"},
      {"the first made aqua", [](const TPlot& APlot) { APlot->Cursors()->GetItem(0)->SetColor(clAqua); },
       "[true,true,true]"},
      {"the first deleted, one added",
       [](const TPlot& APlot) {
         APlot->Cursors()->Delete(0);
         APlot->Cursors()->Add();
       },
       "[true,true,false]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPlot plot = NewPlot(1);
    plot->SetName("Plot");
    for (int i = 0; i < 3; ++i) plot->Cursors()->Add();
    c.Edit(plot);
    const auto colorsOf = [](const TPlot& APlot) {
      std::vector<TColor> result;
      for (int32_t i = 0; i < APlot->Cursors()->Count(); ++i) result.push_back(APlot->Cursors()->GetItem(i)->Color());
      return result;
    };
    const String json = PlotDocument(plot);
    EXPECT_EQ(Jq(json, "[.Cursors[].THKMultiWaterfallCursor | has(\"Color\")]"), c.Stored);
    EXPECT_EQ(colorsOf(PlotFromDocument(json)), colorsOf(plot)) << "document form";
    EXPECT_EQ(colorsOf(ClassicCopy(plot)), colorsOf(plot)) << "classic stream";
  }
}

// A channel's name comes back as stored and a name the user emptied comes
// back empty (not as the name the channel is made with), in the document
// form and in the classic stream.
TEST(MultiWaterfallPublished, AnEmptiedChannelNameReopensEmptyInBothStoredForms) {
  TPlot plot = NewPlot(3);
  plot->SetName("Plot");
  Channel(plot, 0)->SetName("");
  Channel(plot, 1)->SetName("Noise");
  const std::vector<String> names = {"", "Noise", "Channel2"};
  auto namesOf = [](const TPlot& APlot) {
    std::vector<String> result;
    for (int32_t i = 0; i < APlot->Channels()->Count(); ++i) result.push_back(Channel(APlot, i)->Name());
    return result;
  };
  EXPECT_EQ(namesOf(PlotFromDocument(PlotDocument(plot))), names) << "document form";
  EXPECT_EQ(namesOf(ClassicCopy(plot)), names) << "classic stream";
}

// A wire into a channel whose pin could not take the channel's name (another
// pin held it then) comes back to that channel, in either reading order and
// in the classic stream as in the document form; so does one into a channel
// left with the next free number after a deletion, its name emptied.
TEST(MultiWaterfallPublished, AWireIntoAChannelComesBackToThatChannel) {
  using TRoot = std::unique_ptr<TComponent, TFreeObject>;
  struct TCase {
    const char* Name;
    std::function<void(THKMultiWaterfall*)> Edit;
    int32_t Wired;
  };
  const TCase cases[] = {
      {"a name another pin held",
       [](THKMultiWaterfall* APlot) {
         APlot->Channels()->GetItem(1)->SetName("Channel2");
         APlot->Channels()->GetItem(2)->SetName("Noise");
       },
       1},
      {"emptied names after a deletion",
       [](THKMultiWaterfall* APlot) {
         APlot->Channels()->Delete(1);
         APlot->Channels()->GetItem(0)->SetName("");
         APlot->Channels()->GetItem(1)->SetName("");
       },
       1},
  };
  const auto makeRoot = [] {
    TRoot root(TComponent::Create(nullptr));
    root->SetName("Form1");
    return root;
  };
  const auto make = [](TRoot& ARoot, THKMultiWaterfall*& APlot, TWaterfallFeeder*& AFeeder) {
    APlot = THKMultiWaterfall::Create(ARoot.get());
    APlot->SetName("Plot");
    AFeeder = TWaterfallFeeder::Create(ARoot.get());
    AFeeder->SetName("Feeder");
  };
  for (const TCase& c : cases) {
    for (const bool classic : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Name << (classic ? ", classic stream" : ", document form"));
      String storedPlot, storedFeeder;
      TBytes streamedPlot;
      std::vector<String> pinNames;
      {
        TRoot root = makeRoot();
        THKMultiWaterfall* plot;
        TWaterfallFeeder* feeder;
        make(root, plot, feeder);
        for (int32_t i = 0; i < 3; ++i) plot->Channels()->Add();
        c.Edit(plot);
        ASSERT_TRUE(feeder->OutputPin()->Connect(plot->Channels()->GetItem(c.Wired)->InputPin()));
        for (int32_t i = 0; i < plot->InputPins()->GetCount(); ++i)
          pinNames.push_back(plot->InputPins()->GetPin(i)->GetName());
        if (classic) {
          TBytesStream* stream = TBytesStream::Create();
          TWriter* writer = TWriter::Create(stream);
          writer->WriteRootComponent(plot);
          writer->Free();
          streamedPlot = stream->Bytes();
          streamedPlot.resize(size_t(stream->Size()));
          stream->Free();
        } else {
          Ref<IWriter> writer = TJson::CreateWriter();
          TSerialize::SerializeProperties(plot, writer.Get());
          storedPlot = writer->Element()->ToJson(false);
        }
        Ref<IWriter> writer = TJson::CreateWriter();
        TSerializeOptions options;
        options.Include(ComponentType);
        TSerialize::Serialize(feeder, writer.Get(), nullptr, options);
        storedFeeder = writer->Element()->ToJson(false);
      }
      for (const bool plotFirst : {false, true}) {
        SCOPED_TRACE(plotFirst ? "the plot read first" : "the feeder read first");
        TRoot root = makeRoot();
        THKMultiWaterfall* plot;
        TWaterfallFeeder* feeder;
        make(root, plot, feeder);
        const auto readPlot = [&] {
          if (classic) {
            TBytesStream* stream = TBytesStream::Create(streamedPlot);
            TReader* reader = TReader::Create(stream);
            reader->ReadRootComponent(plot);
            reader->Free();
            stream->Free();
          } else {
            TSerialize::DeserializeProperties(plot, TJson::CreateReader(TJson::Parse(storedPlot).Get()).Get());
          }
        };
        const auto readFeeder = [&] {
          TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(storedFeeder).Get()).Get(), ClassOf<TComponent>(),
                                  feeder, root.get());
        };
        if (plotFirst) readPlot(), readFeeder();
        else readFeeder(), readPlot();
        RZCheckUnloadedLinks();
        EXPECT_EQ(RZGetPendingLinkCount(), 0);
        RZClearPendingLinks();
        ASSERT_EQ(plot->Channels()->Count(), int32_t(pinNames.size()));
        std::vector<String> names;
        for (int32_t i = 0; i < plot->InputPins()->GetCount(); ++i) names.push_back(plot->InputPins()->GetPin(i)->GetName());
        EXPECT_EQ(names, pinNames);
        EXPECT_TRUE(feeder->OutputPin()->IsConnectedTo(plot->Channels()->GetItem(c.Wired)->InputPin()));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Threads

// Three threads feed 1024-value rows as fast as they can (starting a new
// stream now and then) while the main thread paints, holds, releases, sets
// rows and clears.
TEST(MultiWaterfallThreads, FeedersWhileThePlotPaints) {
  TPlot plot = NewPlot(3, 50);
  std::atomic<bool> stop{false};
  std::atomic<int32_t> sent{0};
  std::vector<std::thread> feeders;
  for (int32_t c = 0; c < 3; ++c)
    feeders.emplace_back([&, c] {
      auto owner = MakeComponent();
      auto source = RealSource(owner.get());
      source->Connect(Channel(plot, c)->InputPin());
      std::vector<double> values(1024);
      for (int32_t i = 0; !stop.load() && i < 4000; ++i) {
        // Now and then a new stream: the channel empties from the pin's thread.
        if (i % 64 == 0) source->Notify(TRZStartSampleRateOperation::Create(1000.0 * (c + 1)));
        for (size_t s = 0; s < values.size(); ++s) values[s] = double((s + size_t(i)) % 97);
        source->SubmitBuffer(Row(values).As<IWYData>());
        ++sent;
      }
      source->Disconnect();
    });
  struct TJoin {
    std::atomic<bool>& Stop;
    std::vector<std::thread>& Threads;
    ~TJoin() {
      Stop = true;
      for (std::thread& t : Threads)
        if (t.joinable()) t.join();
    }
  } join{stop, feeders};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int32_t step = 0; std::chrono::steady_clock::now() < deadline; ++step) {
    plot->RefreshView();
    std::vector<uint32_t> pixels(200 * 120);
    plot->IntRender(0, 0, 200, 120, pixels.data(), 200, 120);
    THKMultiWaterfallChannel* channel = Channel(plot, step % 3);
    if (step % 7 == 0) plot->SetHold(!plot->Hold());
    // A new stream on the pin's thread may have emptied the channel meanwhile.
    if (step % 5 == 0 && !channel->GetData().empty()) {
      try {
        channel->SetBuffer(0, Row({1, 2, 3}));
      } catch (const ERangeError&) {
      }
    }
    if (step % 11 == 0) channel->Clear();
    ProcessMainThreadExecuteQueueAll();
  }
  stop = true;
  for (std::thread& t : feeders) t.join();
  plot->SetHold(false);
  plot->RefreshView();
  EXPECT_GT(sent.load(), 0);
  for (int32_t c = 0; c < 3; ++c) EXPECT_LE(Channel(plot, c)->GetData().size(), 50u);
}

// A plot destroyed while rows arrive and its steps are queued goes cleanly.
TEST(MultiWaterfallThreads, DestroyedWhileRowsArrive) {
  for (int32_t round = 0; round < 3; ++round) {
    TPlot plot = NewPlot(2, 20);
    auto owner = MakeComponent();
    auto source = RealSource(owner.get());
    ASSERT_TRUE(source->Connect(Channel(plot, 0)->InputPin()));
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
      for (int32_t i = 0; !stop.load() && i < 2000; ++i) source->SubmitBuffer(Row({double(i)}).As<IWYData>());
    });
    plot->RefreshView();
    plot->Channels()->Delete(1);  // queues a cursor step
    stop = true;
    feeder.join();
    source->Disconnect();
    plot.reset();
    ProcessMainThreadExecuteQueueAll();
  }
}

// The toolbar shows once the mouse is over the plot; setup is offered only
// while there is something to set up.
TEST(MultiWaterfallPaint, ToolbarButtons) {
  TPlot plot = NewPlot();
  plot->SetBounds(0, 0, 320, 200);
  const TRect hold = plot->ToolbarButtonRect(0), setup = plot->ToolbarButtonRect(2);
  EXPECT_EQ(plot->ToolbarButtonAt(hold.Left + 2, hold.Top + 2), -1);
  plot->SetMousePoint(100, 100);
  EXPECT_TRUE(plot->ToolbarVisible());
  EXPECT_EQ(plot->ToolbarButtonAt(hold.Left + 2, hold.Top + 2), 0);
  EXPECT_EQ(plot->ToolbarButtonAt(setup.Left + 2, setup.Top + 2), -1);
  plot->Channels()->Add();
  EXPECT_EQ(plot->ToolbarButtonAt(setup.Left + 2, setup.Top + 2), 2);
  EXPECT_EQ(plot->ToolbarButtonAt(10, 100), -1);
  plot->HideToolbar();
  EXPECT_FALSE(plot->ToolbarVisible());
}

// A zoom into part of the picture, then a new history length (typed in the
// axes page): the picture shows all its rows again. The zoom kept the old
// picture's columns: a shorter history left it beyond the new picture, which
// showed blank, and a longer one over other rows than were zoomed into.
TEST(MultiWaterfallPaint, ANewHistoryLengthResetsTheZoom) {
  for (const uint32_t history : {10u, 200u}) {
    SCOPED_TRACE(history);
    TPlot plot = NewPlot(1, 100);
    plot->SetBounds(0, 0, 320, 200);
    for (int i = 0; i < 100; ++i) Channel(plot, 0)->AddBuffer(Row({1, 2, 3, 4}));
    plot->RefreshView();
    plot->ZoomTo(50, 75, 0, 4);
    ASSERT_TRUE(plot->Zoomed());
    plot->RefreshView();
    EXPECT_TRUE(plot->Zoomed());  // a paint alone keeps it
    plot->XAxis()->SetRowLimit(history);
    plot->RefreshView();
    EXPECT_FALSE(plot->Zoomed());
    // The mouse over the picture's right edge finds the newest row.
    const TRect r = plot->PictureRect();
    plot->SetMousePoint(r.Right - 1, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(plot->DataView()->MouseDataX, int32_t(plot->GetBuffersCount()) - 1);
  }
}

// A zoom into part of the picture, then rows of another size (a new FFT
// length upstream) once they make the picture: it shows all their samples
// again; rows of the zoomed size after a clear keep the zoom. The zoom kept
// the old rows' samples: shorter rows left it beyond the new picture, which
// showed blank, and longer ones over other samples than were zoomed into.
TEST(MultiWaterfallPaint, ANewRowSizeResetsTheZoom) {
  for (const size_t size : {16u, 256u}) {
    SCOPED_TRACE(size);
    TPlot plot = NewPlot(1, 100);
    plot->SetBounds(0, 0, 320, 200);
    const auto feed = [&](size_t ASamples, int32_t ARows) {
      std::vector<double> row(ASamples);
      for (size_t s = 0; s < ASamples; ++s) row[s] = double(s % 7);
      for (int32_t i = 0; i < ARows; ++i) Channel(plot, 0)->AddBuffer(Row(row));
      plot->RefreshView();
    };
    feed(64, 100);
    plot->ZoomTo(50, 75, 40, 60);
    ASSERT_TRUE(plot->Zoomed());
    Channel(plot, 0)->Clear();
    plot->RefreshView();
    feed(64, 3);
    EXPECT_TRUE(plot->Zoomed());  // the same rows again
    feed(size, 100);
    EXPECT_FALSE(plot->Zoomed());
    EXPECT_EQ(plot->PictureSamples(), int32_t(size));
    // The mouse over the picture's top finds the row's last sample.
    const TRect r = plot->PictureRect();
    plot->SetMousePoint((r.Left + r.Right) / 2, r.Top);
    EXPECT_EQ(plot->DataView()->MouseDataY, int32_t(size) - 1);
  }
}

// A plot without channels that has marker groups (its channels deleted in
// the inspector) still offers the setup button: the marker groups' page is
// reached there. It was offered only while a channel was left.
TEST(MultiWaterfallPaint, SetupIsOfferedForMarkerGroupsWithoutChannels) {
  TPlot plot = NewPlot();
  plot->SetBounds(0, 0, 320, 200);
  plot->SetMousePoint(100, 100);
  const TRect setup = plot->ToolbarButtonRect(2);
  EXPECT_FALSE(plot->GetSetupEnabled());
  EXPECT_EQ(plot->ToolbarButtonAt(setup.Left + 2, setup.Top + 2), -1);
  plot->MarkerGroups()->Add();
  EXPECT_TRUE(plot->GetSetupEnabled());
  EXPECT_EQ(plot->ToolbarButtonAt(setup.Left + 2, setup.Top + 2), 2);
}

// A plot whose size lies at the end of the 32-bit range (typed, stored, or
// an element drawn at a huge scale): the picture rectangle, the toolbar's
// buttons and the mouse come from the drawn size without converting it
// out of the integer range. (The axes' picture of a drawing that large
// cannot be made: the draw may raise, as any picture too large does.)
TEST(MultiWaterfallPaint, ExtremeSizes) {
  const int32_t sizes[][2] = {{INT32_MAX, INT32_MAX}, {INT32_MAX, 200}, {320, INT32_MAX}, {0, 0}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    std::unique_ptr<THKExternalMultiWaterfallElement, TFreeObject> element(THKExternalMultiWaterfallElement::Create(nullptr));
    element->SetBounds(INT32_MAX, INT32_MIN, size[0], size[1]);
    element->Size()->SetWidth(1);
    element->Size()->SetHeight(1);
    element->XAxis()->SetRowLimit(4);
    element->Channels()->Add();
    element->Channels()->GetItem(0)->AddBuffer(Row({1, 2, 3}));
    element->RefreshView();
    CXBitmap drawn = CanvexaTest::New<TCXBitmap>(64, 48);
    try {
      CXGraphics g = CanvexaTest::New<TCXGraphics>(CXImage(drawn));
      // Half sizes as a host at the control's size gives them.
      element->Draw(g, true, float(size[0]) / 2, float(size[1]) / 2, 64, 48, 1, 1);
    } catch (const Exception&) {
    }
    const TRect r = element->PictureRect();
    EXPECT_GT(r.Right, r.Left);
    EXPECT_GT(r.Bottom, r.Top);
    element->SetMousePoint(r.Left + 1, r.Top + 1);
    (void)element->ToolbarButtonAt(r.Right, 4);
    (void)element->ToolbarButtonRect(0);
  }
}

TEST(MultiWaterfallPublished, DefaultsAgreeAndPinsAreNamed) {
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>());
}

} // namespace
} // namespace Korvane
