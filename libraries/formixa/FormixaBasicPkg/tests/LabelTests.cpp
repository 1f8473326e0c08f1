// The label: a string from a worker becomes the caption on the main thread
// and OnTextChanged follows once; a burst waiting as one step that shows the
// newest; the fitting across by the measured width;
// four workers sending while it paints; pending steps going with it; the
// pictures at 0 and 30 degrees, plain and outlined; a long outlined text
// squeezed across the label, and squeezed far, kept to its glyphs' rows; a
// host's drawing after
// an element at any angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "CanvexaTestSupport.h"
#include "JQLabel.h"
#include "Korvane.MainThread.h"
#include "KVDrawLayers.h"
#include "MemoryCapTestSupport.h"
#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Design.Components.h"
#include "OwnedTestSupport.h"
#include "WYComponentCollection.h"
#include "WYStreamOperations.h"
#include "System.DateUtils.h"

namespace Korvane::Testing {
namespace {

// Sends strings to a label's pin.
struct TSender {
  Ref<TWYRZStringSourcePin> Pin = TWYRZStringSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
  void Send(const String& AText) { Pin->Notify(TRZTypedSuppliedOperation<String>::Create(AText)); }
};

struct TChanges {
  std::vector<std::pair<String, bool>> Seen; // caption, on the main thread
  TJQLabel* Label = nullptr;
  void Changed(TObject* ASender) {
    EXPECT_EQ(ASender, Label);
    Seen.emplace_back(Label->Caption(), IsMainThread());
  }
};

TEST(Label, AStringFromAWorkerBecomesTheCaptionOnTheMainThread) {
  TOwnedNew<TJQLabel> label;
  EXPECT_EQ(label->Width(), 125);
  EXPECT_EQ(label->Height(), 25);
  TChanges changes{{}, label.Object};
  label->SetOnTextChanged(TNotifyEvent(&changes, &TChanges::Changed));
  TSender sender;
  ASSERT_TRUE(sender.Pin->Connect(label->InputPin()));
  std::thread worker([&] { sender.Send("42"); });
  worker.join();
  EXPECT_EQ(label->Caption(), ""); // not before the main thread runs its steps
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(label->Caption(), "42");
  EXPECT_TRUE(changes.Seen.empty()); // in a step of its own
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(changes.Seen.size(), 1u);
  EXPECT_EQ(changes.Seen[0], (std::pair<String, bool>{"42", true}));
  // Other operations change nothing.
  sender.Pin->Notify(TRZStartOperation::Create());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(changes.Seen.size(), 1u);
  sender.Pin->Disconnect();
}

// A burst from a worker while the main thread is busy leaves one text step,
// which shows the newest string; the OnTextChanged step of the string shown
// before still runs first, and each shown string has its own.
TEST(Label, ABurstFromAWorkerWaitsAsOneStepShowingTheNewest) {
  TOwnedNew<TJQLabel> label;
  TChanges changes{{}, label.Object};
  label->SetOnTextChanged(TNotifyEvent(&changes, &TChanges::Changed));
  TSender sender;
  ASSERT_TRUE(sender.Pin->Connect(label->InputPin()));
  std::thread([&] { sender.Send("first"); }).join();
  ProcessMainThreadExecuteQueueAll(); // "first" shown, its OnTextChanged queued
  EXPECT_EQ(label->Caption(), "first");
  const size_t pending = MainThreadExecutePending();
  std::thread([&] {
    for (int32_t i = 0; i < 1000; ++i) sender.Send(String(1000, char('a' + i % 26)));
    sender.Send("last");
  }).join();
  EXPECT_EQ(MainThreadExecutePending(), pending + 1);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(label->Caption(), "last");
  ProcessMainThreadExecuteQueueAll();
  const std::vector<std::pair<String, bool>> expected{{"first", true}, {"last", true}};
  EXPECT_EQ(changes.Seen, expected);
  EXPECT_EQ(MainThreadExecutePending(), 0u);
  // A string after the step ran queues a new one.
  std::thread([&] { sender.Send("again"); }).join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(label->Caption(), "again");
  sender.Pin->Disconnect();
  ProcessMainThreadExecuteQueueAll();
}

TEST(Label, StretchModesFitTheMeasuredWidth) {
  const TCXTextMeasurer previous = SetCXTextMeasurer([](const TCXFont&, const String& AText) {
    return TCXSizeF{AText == "wide" ? 250.0f : 50.0f, 10.0f};
  });
  struct TCase {
    TJQTextStretchMode Mode;
    const char* Text;
    float Scale;
  } cases[] = {{smSqueeze, "wide", 0.5f}, {smSqueeze, "narrow", 1}, {smStretch, "narrow", 2.5f},
               {smStretch, "wide", 0.5f}, {smNone, "wide", 1},      {smNone, "narrow", 1}};
  CXBitmap surface = CanvexaTest::New<TCXBitmap>(125, 25);
  CXGraphics graphics = CanvexaTest::New<TCXGraphics>(CXImage(surface));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TOwnedNew<TJQLabel> label;
    label->SetCaption(c.Text);
    label->SetStretchMode(c.Mode);
    EXPECT_FLOAT_EQ(label->TextScale(graphics, 125, 25), c.Scale) << int(c.Mode);
  }
  SetCXTextMeasurer(previous);
  ProcessMainThreadExecuteQueueAll();
}

// A long outlined text squeezed to the label is drawn across it as the plain
// one is: its outline holds every glyph (it held some ten em about the
// centre, squeezed into a narrow column).
TEST(Label, ALongOutlinedTextSqueezedSpansTheLabel) {
  String text;
  for (int i = 0; i < 100; ++i) text += "ab ";
  for (const bool outlined : {false, true}) {
    SCOPED_TRACE(outlined ? "outlined" : "plain");
    TOwnedNew<TJQLabel> label;
    label->SetCaption(text);
    label->SetStretchMode(smSqueeze);
    label->Font()->Pen()->SetEnabled(outlined);
    label->SetBounds(0, 0, 400, 60);
    std::vector<uint32_t> pixels(400 * 60, 0xFF202020);
    label->IntRender(0, 0, 400, 60, pixels.data(), 400, 60);
    int32_t left = 400, right = -1;
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 400; ++x)
        if (pixels[size_t(y) * 400 + x] != 0xFF202020) left = std::min(left, x), right = std::max(right, x);
    EXPECT_LT(left, 40);
    EXPECT_GT(right, 360);
  }
  ProcessMainThreadExecuteQueueAll();
}

// A plain caption squeezed or stretched to its label spans the label with
// every glyph apart: thirty bars (some 16 em, wider than 200 pixels at this
// size in any font) show as thirty. Its glyphs kept their unscaled places,
// so a squeezed caption ran off the label's right side and a stretched one
// piled up at its left.
TEST(Label, APlainCaptionSqueezedOrStretchedSpansTheLabel) {
  String bars = "I";
  for (int i = 1; i < 30; ++i) bars += " I";
  const struct {
    TJQTextStretchMode Mode;
    int32_t Width;
  } cases[] = {{smSqueeze, 200}, {smStretch, 200}, {smStretch, 900}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Mode) << " into " << c.Width);
    TOwnedNew<TJQLabel> label;
    label->SetCaption(bars);
    label->Font()->Pen()->SetEnabled(false);
    label->SetStretchMode(c.Mode);
    label->SetBounds(0, 0, c.Width, 40);
    std::vector<uint32_t> pixels(size_t(c.Width) * 40, 0xFF202020);
    label->IntRender(0, 0, c.Width, 40, pixels.data(), c.Width, 40);
    std::vector<bool> inked(size_t(c.Width), false);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < c.Width; ++x)
        if (pixels[size_t(y) * c.Width + x] != 0xFF202020) inked[size_t(x)] = true;
    int32_t runs = 0, first = -1, last = -1;
    for (int32_t x = 0; x < c.Width; ++x)
      if (inked[size_t(x)]) {
        if (x == 0 || !inked[size_t(x - 1)]) ++runs;
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_EQ(runs, 30);
    EXPECT_LT(first, c.Width / 20);
    EXPECT_GT(last, c.Width - c.Width / 20);
  }
  ProcessMainThreadExecuteQueueAll();
}

// Squeezed far, an outlined caption keeps to the rows of its glyphs, as the
// plain one does: its pen, thinner than a pixel, was widened across the
// squeezed direction in the label's own space and so stood as many pixels
// tall as the squeeze, smearing the outline over the whole label.
TEST(Label, AFarSqueezedOutlinedCaptionKeepsToTheRowsOfItsGlyphs) {
  const auto rows = [](bool AOutlined) {
    TOwnedNew<TJQLabel> label;
    label->SetCaption(String(400, '8'));
    label->SetStretchMode(smSqueeze);
    label->Font()->Pen()->SetEnabled(AOutlined);
    label->SetBounds(0, 0, 400, 80);
    std::vector<uint32_t> pixels(400 * 80, 0xFF202020);
    label->IntRender(0, 0, 400, 80, pixels.data(), 400, 80);
    int32_t top = 80, bottom = -1;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 400; ++x)
        if (pixels[size_t(y) * 400 + x] != 0xFF202020) top = std::min(top, y), bottom = std::max(bottom, y);
    return std::pair{top, bottom};
  };
  const auto [plainTop, plainBottom] = rows(false);
  const auto [top, bottom] = rows(true);
  ASSERT_LE(plainTop, plainBottom) << "the plain caption shows";
  EXPECT_GT(plainTop, 5);
  EXPECT_GE(top, plainTop - 3);
  EXPECT_LE(bottom, plainBottom + 3);
  ProcessMainThreadExecuteQueueAll();
}

// A long outlined caption wider than its label outlines only the glyphs
// that show (which are those of the whole outline, CanvexaText tests): a
// paint of a caption of 15,000 letters costs what shows of it, where its
// whole outline took some 170 MB each time.
TEST(Label, ALongOutlinedCaptionOutlinesOnlyTheGlyphsThatShow) {
  const auto paint = [](TJQLabel* ALabel) {
    std::vector<uint32_t> pixels(400 * 60, 0xFF202020);
    ALabel->IntRender(0, 0, 400, 60, pixels.data(), 400, 60);
    return pixels;
  };
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child under ThreadSanitizer";
  TOwnedNew<TJQLabel> huge;
  huge->Font()->Pen()->SetEnabled(true);
  huge->SetBounds(0, 0, 400, 60);
  huge->SetCaption("W");
  paint(huge.Object); // the fonts set up here, not in the child
  huge->SetCaption(String(15000, '@'));
  const int64_t growth = PeakGrowthMiB(size_t(1000) << 20, [&] { paint(huge.Object); });
  EXPECT_GE(growth, 0);
  EXPECT_LT(growth, 50);
  const std::vector<uint32_t> pixels = paint(huge.Object);
  EXPECT_LT(std::count(pixels.begin(), pixels.end(), 0xFF202020u), int64_t(pixels.size())) << "the glyphs show";
  ProcessMainThreadExecuteQueueAll();
}

TEST(Label, ADestroyedLabelTakesItsPendingStepsWithIt) {
  TSender sender;
  auto* label = TJQLabel::Create(nullptr);
  ASSERT_TRUE(sender.Pin->Connect(label->InputPin()));
  for (int i = 0; i < 10; ++i) sender.Send("pending");
  EXPECT_GT(MainThreadExecutePending(), 0u);
  label->Free();
  ProcessMainThreadExecuteQueueAll(); // nothing left that names the label
  EXPECT_EQ(MainThreadExecutePending(), 0u);
}

TEST(Label, FourWorkersSendWhileItPaints) {
  TOwnedNew<TJQLabel> label;
  TSender senders[4];
  for (TSender& s : senders) ASSERT_TRUE(s.Pin->Connect(label->InputPin()));
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) senders[t].Send(IntToStr(i));
      --running;
    });
  std::vector<uint32_t> pixels(size_t(125) * 25, 0);
  while (running > 0) {
    ProcessMainThreadExecuteQueueAll();
    label->IntRender(0, 0, 125, 25, pixels.data(), 125, 25);
  }
  for (std::thread& w : workers) w.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(label->Caption(), "1999");
  for (TSender& s : senders) s.Pin->Disconnect();
}

// 0 and 30 degrees, plain and outlined, on dark grey.
TEST(Label, PlainAndOutlinedAtTwoAnglesMatchTheirGolden) {
  const int32_t w = 125, h = 50, W = w * 2, H = h * 2;
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFF202020);
  for (int outlined = 0; outlined < 2; ++outlined)
    for (int turned = 0; turned < 2; ++turned) {
      TOwnedNew<TJQLabel> label;
      label->SetBounds(0, 0, w, h);
      label->SetCaption("Pinlace 42");
      label->Font()->Brush()->SetColor(0xFFFFD000);
      label->Font()->SetSize(0.8f);
      label->SetAngle(turned ? 30 : 0);
      label->Font()->Pen()->SetEnabled(outlined != 0);
      label->Font()->Pen()->Brush()->SetColor(0xFF00A0FF);
      label->IntRender(turned * w, outlined * h, w, h, pixels.data(), W, H);
    }
  ProcessMainThreadExecuteQueueAll();
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(W, H, pixels), "label-angles"));
}

// A host draws a label element, then a square of its own in a corner: with
// any angle (not a number, infinite, beyond a float) the square is there and
// so is the text, plain and outlined; the angle reads back as set.
TEST(LabelElements, AnyAngleLeavesTheHostsDrawingAfterIt) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double angle : {0.0, std::nan(""), inf, -inf, 1e300, -1e300, 750.0}) {
    for (const bool outlined : {false, true}) {
      SCOPED_TRACE(testing::Message() << angle << (outlined ? " outlined" : " plain"));
      TOwnedNew<TJQExternalLabelElement> element;
      element->SetCaption("Hello");
      element->Size()->SetWidth(1);
      element->Size()->SetHeight(0.5f);
      element->Position()->SetY(0);
      element->Font()->Pen()->SetEnabled(outlined);
      element->SetAngle(angle);
      CXBitmap surface = CanvexaTest::New<TCXBitmap>(64, 64);
      {
        CXGraphics graphics = CanvexaTest::New<TCXGraphics>(CXImage(surface));
        graphics->Clear(0xFFFFFFFF);
        element->Draw(graphics, false, 32, 32, 64, 64, 1, 1);
        graphics->ResetTransform();
        graphics->ResetClip();
        graphics->FillRectangle(*CanvexaTest::New<TCXSolidBrush>(0xFFFF0000), 0.0f, 0.0f, 4.0f, 4.0f);
      }
      EXPECT_EQ(surface->GetPixel(1, 1), 0xFFFF0000u) << "the host's square";
      int32_t text = 0;
      for (int32_t y = 8; y < 56; ++y)
        for (int32_t x = 8; x < 56; ++x) text += surface->GetPixel(x, y) != 0xFFFFFFFFu;
      EXPECT_GT(text, 0) << "the text";
      EXPECT_TRUE(std::isnan(angle) ? std::isnan(element->Angle()) : element->Angle() == angle);
    }
  }
  ProcessMainThreadExecuteQueueAll();
}

TEST(LabelElements, TheHostsValueAndTimeAsText) {
  TOwnedNew<TJQAnalogLabelElement> value;
  EXPECT_FLOAT_EQ(value->Position()->X(), 0);
  EXPECT_FLOAT_EQ(value->Position()->Y(), 0.5f);
  EXPECT_FLOAT_EQ(value->Size()->Width(), 0.3f);
  EXPECT_FLOAT_EQ(value->Size()->Height(), 0.15f);
  const String separator(1, FormatSettings().DecimalSeparator);
  struct TCase {
    double Value;
    String Text;
  } values[] = {{12.5, "12" + separator + "5"}, {1.0 / 3, "0" + separator + "333333333333333"}, {-7, "-7"},
                {100, "100"}};
  for (const TCase& c : values) {
    value->SetMinMaxValue(0, 100, c.Value);
    EXPECT_EQ(value->Text(), c.Text);
  }

  TOwnedNew<TJQTimeLabelElement> time;
  const TDateTime midnight = EncodeDate(2026, 12, 27);
  time->SetTime(midnight);
  EXPECT_EQ(time->Text(), DateToStr(midnight));
  const TDateTime later = midnight + EncodeTime(13, 45, 30, 0);
  time->SetTime(later);
  EXPECT_EQ(time->Text(), DateToStr(later) + " " + TimeToStr(later));
  ProcessMainThreadExecuteQueueAll();
}

// Where each text change of a host's value or time label runs.
template <class TBase> class TThreadRecordingLabel : public TBase {
public:
  using TBase::TBase;
  std::atomic<int> OffMain{0}, Changes{0};

protected:
  void CMTextChanged(TMessage& M) override {
    ++Changes;
    if (!IsMainThread()) ++OffMain;
    TBase::CMTextChanged(M);
  }
};

// A host hands its elements values on whichever thread sets its own (a
// clock's time pin, its timer): the value and time labels change their text
// on the main thread only, as one waiting step that shows the newest, while
// the main thread paints them; on the main thread the text changes at once.
TEST(LabelElements, AHostsValueFromAWorkerIsShownOnTheMainThread) {
  TOwnedNew<TThreadRecordingLabel<TJQAnalogLabelElement>> value;
  TOwnedNew<TThreadRecordingLabel<TJQTimeLabelElement>> time;
  const TDateTime day = EncodeDate(2026, 12, 27);
  constexpr int Count = 2000;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 1; i <= Count; ++i) {
      value->SetMinMaxValue(0, Count, i);
      time->SetTime(day + EncodeTime(0, 0, 0, 0) + i / 86400.0);
    }
    done = true;
  });
  std::vector<uint32_t> pixels(size_t(125) * 25, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < until) {
    ProcessMainThreadExecuteQueueAll();
    value->IntRender(0, 0, 125, 25, pixels.data(), 125, 25);
    time->IntRender(0, 0, 125, 25, pixels.data(), 125, 25);
  }
  worker.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(value->OffMain, 0);
  EXPECT_EQ(time->OffMain, 0);
  EXPECT_EQ(value->Text(), IntToStr(Count));
  EXPECT_EQ(time->Text(), DateTimeToStr(day + Count / 86400.0));
  EXPECT_EQ(MainThreadExecutePending(), 0u);
  // A burst while the main thread is busy waits as one step per label.
  std::thread([&] {
    for (int i = 0; i < 100; ++i) value->SetMinMaxValue(0, 1, i), time->SetTime(day);
  }).join();
  EXPECT_EQ(MainThreadExecutePending(), 2u);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(value->Text(), "99");
  EXPECT_EQ(time->Text(), DateToStr(day));
  // On the main thread at once, and a step still waiting shows the same.
  std::thread([&] { value->SetMinMaxValue(0, 1, 5); }).join();
  value->SetMinMaxValue(0, 1, 6);
  EXPECT_EQ(value->Text(), "6");
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(value->Text(), "6");
}

TEST(LabelElements, TheExternalElementTakesItsPinsTextOnTheMainThread) {
  TOwnedNew<TJQExternalLabelElement> element;
  TSender sender;
  ASSERT_TRUE(sender.Pin->Connect(element->InputPin()));
  std::thread worker([&] { sender.Send("from a wire"); });
  worker.join();
  EXPECT_EQ(element->Caption(), "");
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(element->Caption(), "from a wire");
  // Leaving its list disconnects the pin.
  element->SetListOwner(nullptr);
  EXPECT_FALSE(element->InputPin()->IsConnected());

  TOwnedNew<TJQExternalLabelMatrixLayer> layer;
  EXPECT_FLOAT_EQ(layer->Size()->Width(), 1);
  EXPECT_FLOAT_EQ(layer->Size()->Height(), 0.3f);
  EXPECT_FLOAT_EQ(layer->Position()->Y(), 0);
  EXPECT_EQ(layer->Font()->Brush()->Color(), 0xFFFFFF00u);
  layer->SetCaption("8");
  layer->Font()->Pen()->SetEnabled(false);
  std::vector<uint32_t> pixels(size_t(40) * 40, 0xFF000000);
  layer->Render(pixels.data(), 40, 40);
  int32_t lit = 0, below = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x)
      if (pixels[size_t(y) * 40 + x] != 0xFF000000u) (y < 12 ? lit : below)++;
  EXPECT_GT(lit, 0);
  EXPECT_EQ(below, 0); // within its 40 x 12 band
  layer->SetVisible(false);
  std::vector<uint32_t> none(size_t(40) * 40, 0xFF000000);
  layer->Render(none.data(), 40, 40);
  EXPECT_EQ(std::count(none.begin(), none.end(), 0xFF000000u), 40 * 40);
  ProcessMainThreadExecuteQueueAll();
}

TEST(LabelRegistration, TheControlAndTheLayer) {
  JQLabel::RegisterPkg();
  EXPECT_EQ(FindClass("TJQLabel"), TJQLabel::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TJQLabel::ClassInfo()), TFormixaToolbarCategory::ClassInfo());
  bool layer = false;
  for (int32_t i = 0; i < WYGetRegisteredCollectionComponentCount(TKVDrawLayers::ClassInfo()); ++i)
    if (WYGetRegisteredCollectionComponent(TKVDrawLayers::ClassInfo(), i) == TJQLabelLayer::ClassInfo())
      layer = WYGetRegisteredCollectionComponentGroupName(TKVDrawLayers::ClassInfo(), i) == "Labels";
  EXPECT_TRUE(layer);
  auto listed = [](TClass AList, TClass AClass) {
    const std::vector<TClass> classes = KVGetRegisteredComponentElements(AList, "Labels");
    return std::find(classes.begin(), classes.end(), AClass) != classes.end();
  };
  EXPECT_TRUE(listed(TKVComponentElements::ClassInfo(), TJQExternalLabelElement::ClassInfo()));
  EXPECT_TRUE(listed(TKVMatrixComponentElements::ClassInfo(), TJQExternalLabelMatrixLayer::ClassInfo()));
  EXPECT_TRUE(GetClass("TJQExternalLabelMatrixElement"));
}

} // namespace
} // namespace Korvane::Testing
