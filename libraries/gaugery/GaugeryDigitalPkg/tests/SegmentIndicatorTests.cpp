// The segment indicator: the hexagons, the glow outline, the digit's
// drawing, the pins that follow the type, the stored mask, custom symbols,
// the element's placement and the three drawing paths.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <utility>

#include "CanvexaTestSupport.h"
#include "KRSegmentIndicator.h"
#include "KVCanvasImpl.h"
#include "Korvane.Controls.h"
#include "Korvane.Filer.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "OwnedTestSupport.h"
#include "RZPinList.h"
#include "Vcl.Forms.h"

namespace Korvane::Testing {
namespace {
using CanvexaTest::New;

TEST(SegmentShapes, HexagonsAt200By300WithTheDefaults) {
  struct Row {
    TKRSegmentsType Type;
    uint32_t Index;
    const char* Name;
    float Points[6][2];
  };
  const Row rows[] = {
      {stSeven, 0, "a", {{54.725f, 42.835f}, {67.66f, 29.9f}, {151.24f, 29.9f}, {164.175f, 42.835f}, {151.24f, 55.77f},
                         {67.66f, 55.77f}}},
      {stSeven, 6, "g", {{44.775f, 149.5f}, {57.71f, 136.565f}, {141.29f, 136.565f}, {154.225f, 149.5f},
                         {141.29f, 162.435f}, {57.71f, 162.435f}}},
      {stNine, 7, "j", {{151.24f, 57.76f}, {146.724f, 99.102f}, {122.838f, 134.575f}, {92.331f, 134.575f},
                        {92.331f, 134.575f}, {140.837f, 57.76f}}},
      {stFourteen, 8, "h", {{67.66f, 57.76f}, {74.52f, 57.76f}, {90.079f, 98.086f}, {85.967f, 134.575f},
                            {77.715f, 134.575f}, {63.548f, 94.249f}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TOwnedNew<TKRSegmentIndicator> ind;
    ind->SetSegmentsType(row.Type);
    EXPECT_EQ(String(KRSegmentNames[row.Type][row.Index]), String(row.Name));
    ind->Init(200, 300, false);
    const auto points = ind->SegmentPoints(row.Index);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(points[i].X, row.Points[i][0], 0.0015) << "P" << i;
      EXPECT_NEAR(points[i].Y, row.Points[i][1], 0.0015) << "P" << i;
    }
  }
}

TEST(SegmentShapes, NoShearGivesAnUprightDigit) {
  TOwnedNew<TKRSegmentIndicator> ind;
  ind->Shear()->SetValue(0);
  ind->Init(200, 300, false);
  // b, c, e, f: the ends of each vertical segment lie one above the other.
  const struct {
    uint32_t Index, Top, Bottom;
  } verticals[] = {{1, 1, 2}, {2, 1, 2}, {4, 1, 2}, {5, 1, 2}};
  for (const auto& v : verticals) {
    const auto p = ind->SegmentPoints(v.Index);
    EXPECT_NEAR(p[v.Top].X, p[v.Bottom].X, 1e-4) << v.Index;
  }
  // The top bar lies straight above the bottom bar.
  EXPECT_NEAR(ind->SegmentPoints(0)[0].X, ind->SegmentPoints(3)[0].X, 1e-4);
  EXPECT_NEAR(ind->SegmentPoints(0)[3].X, ind->SegmentPoints(3)[3].X, 1e-4);
}

// A digit under a pixel (a clock's digits on a small matrix) with a negative
// segment width, gap or point size typed: the negative side times the
// negative factor gave segments a million pixels wide, whose gradients took
// tens of seconds to paint; they stay within the digit's pixel now.
TEST(SegmentShapes, ADigitUnderAPixelWithNegativeFactorsKeepsItsSegmentsSmall) {
  for (const float side : {0.5f, 0.0f}) {
    SCOPED_TRACE(side);
    TOwnedNew<TKRSegmentIndicator> ind;
    ind->Segments()->Width()->SetValue(-1e6f);
    ind->Segments()->Gap()->SetValue(-1e6f);
    ind->DecimalPoint()->Size()->SetValue(-1e6f);
    ind->Init(side, side, false);
    for (uint32_t i = 0; i <= KRSegmentsHighIndex[stSeven]; ++i)
      for (const TPointF& p : ind->SegmentPoints(i)) {
        EXPECT_LT(std::fabs(p.X), 2.0f) << "segment " << i;
        EXPECT_LT(std::fabs(p.Y), 2.0f) << "segment " << i;
      }
  }
}

// The turning angle at each corner of a polygon listed clockwise on the
// screen (y down), in degrees.
double Turning(TPointF APrev, TPointF AAt, TPointF ANext) {
  const double ax = AAt.X - APrev.X, ay = AAt.Y - APrev.Y, bx = ANext.X - AAt.X, by = ANext.Y - AAt.Y;
  double a = std::atan2(ax * by - ay * bx, ax * bx + ay * by) * 180 / 3.14159265358979323846;
  return a < 0 ? a + 360 : a;
}

TEST(SegmentShapes, ExpandPathArcsSweepTheTurningAnglesAndSkipRepeatedPoints) {
  TOwnedNew<TKRSegmentIndicator> ind;
  ind->Init(200, 300, false);
  const auto hexagon = ind->SegmentPoints(0);
  const std::vector<TKRSegmentArc> arcs = KRSegmentArcs(hexagon);
  ASSERT_EQ(arcs.size(), 6u);
  double total = 0;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(arcs[i].Sweep, Turning(hexagon[(i + 5) % 6], hexagon[i], hexagon[(i + 1) % 6]), 1e-3) << i;
    total += arcs[i].Sweep;
  }
  EXPECT_NEAR(total, 360, 1e-3);
  // A repeated point (the nine-segment j repeats P3) adds no arc.
  ind->SetSegmentsType(stNine);
  ind->Init(200, 300, false);
  const auto j = ind->SegmentPoints(7);
  ASSERT_EQ(j[3].X, j[4].X);
  EXPECT_EQ(KRSegmentArcs(j).size(), 5u);
  // The outline lies one radius outside the polygon: every path point is at
  // least the radius from each corner's centre... and its bounds grow by it.
  const CXGraphicsPath path = TKRBasicSegmentIndicator::ExpandPath(hexagon, 5);
  const TCXRectF bounds = path->GetBounds();
  EXPECT_NEAR(bounds.X, 54.725 - 5, 0.05);
  EXPECT_NEAR(bounds.Y, 29.9 - 5, 0.05);
  EXPECT_NEAR(bounds.X + bounds.Width, 164.175 + 5, 0.05);
  EXPECT_NEAR(bounds.Y + bounds.Height, 55.77 + 5, 0.05);
}

// The digit drawn on transparent pixels at 50 x 80.
std::vector<uint32_t> DigitPixels(TKRSegmentIndicator* AInd, uint32_t AValue, uint32_t AVisibility) {
  CXBitmap bitmap = New<TCXBitmap>(50, 80);
  {
    CXGraphics g = New<TCXGraphics>(CXImage(bitmap));
    g->Clear(0);
    AInd->Init(50, 80, false);
    AInd->DrawDigit(g, AValue, AVisibility);
  }
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 50; ++x) pixels.push_back(bitmap->GetPixel(x, y));
  return pixels;
}

TEST(SegmentDigit, VisibilityZeroDrawsNothingAndDisabledDrawsUnlit) {
  TOwnedNew<TKRSegmentIndicator> ind;
  for (uint32_t p : DigitPixels(ind.Object, 0xFF, 0)) EXPECT_EQ(p >> 24, 0u);
  // Disabled: the lit mask is drawn as the unlit one.
  const auto unlit = DigitPixels(ind.Object, 0, 0xFFFFFF);
  ind->Segments()->SetEnabled(false);
  EXPECT_EQ(DigitPixels(ind.Object, 0xFF, 0xFFFFFF), unlit);
  // A hidden decimal point is not drawn, lit or not.
  ind->DecimalPoint()->SetVisible(false);
  const TCXRectF dot = ind->DotRect();
  const auto hidden = DigitPixels(ind.Object, 0xFF, 0xFFFFFF);
  EXPECT_EQ(hidden[size_t(dot.Y + dot.Height / 2) * 50 + size_t(dot.X + dot.Width / 2)] >> 24, 0u);
}

// A digit of a pixel or two (segments without arcs, so without glow)
// paints what it can and raises nothing, lit or not.
TEST(SegmentDigit, ADigitOfAPixelOrTwoPaintsWithoutRaising) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 2}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    for (bool lit : {false, true}) {
      TOwnedNew<TKRSegmentIndicator> ind;
      ind->SetBounds(0, 0, w, h);
      ind->Segments()->SetShowGlow(true);
      if (lit)
        for (uint32_t i = 0; i < 8; ++i) ind->Value()->SetValue(i, true);
      std::vector<uint32_t> pixels(size_t(w) * h, 0);
      EXPECT_NO_THROW(ind->IntRender(0, 0, w, h, pixels.data(), w, h));
    }
  }
}

// Mended: a size typed or stored far out (an indent of -1e30) made a glow
// or a lit segment reach beyond Cairo's coordinates, over which Cairo's
// gradient mesh recursed until the stack ran out: every paint crashed the
// program. Such a glow is left out and such a lit shape filled in Color.
TEST(SegmentDigit, SizesFarOutPaintWithoutCrashing) {
  using TSize = TJQElementSize* (*)(TKRSegmentIndicator*);
  const std::pair<TSize, float> cases[] = {
      {[](TKRSegmentIndicator* I) { return I->Indents()->Left(); }, -1e30f},
      {[](TKRSegmentIndicator* I) { return I->Indents()->Right(); }, 1e30f},
      {[](TKRSegmentIndicator* I) { return I->Indents()->Top(); }, -1e30f},
      {[](TKRSegmentIndicator* I) { return I->Segments()->Width(); }, 1e30f},
      {[](TKRSegmentIndicator* I) { return I->DecimalPoint()->Size(); }, 1e30f},
      {[](TKRSegmentIndicator* I) { return I->DecimalPoint()->Offset()->Right(); }, -1e30f},
  };
  for (const auto& [size, value] : cases)
    for (int type = 0; type < 4; ++type) {
      SCOPED_TRACE(testing::Message() << value << " type " << type);
      TOwnedNew<TKRSegmentIndicator> ind;
      ind->SetSegmentsType(TKRSegmentsType(type));
      ind->DecimalPoint()->SetVisible(true);
      size(ind.Object)->SetValue(value);
      ind->SetIntValue(0xFFFFFFFF);
      std::vector<uint32_t> pixels(size_t(50) * 80, 0);
      EXPECT_NO_THROW(ind->IntRender(0, 0, 50, 80, pixels.data(), 50, 80));
    }
}

TEST(SegmentIndicator, PinsFollowTheTypeAndTheLastStaysTheDecimalPoint) {
  TOwnedNew<TKRSegmentIndicator> ind;
  EXPECT_EQ(ind->Width(), 50);
  EXPECT_EQ(ind->Height(), 80);
  EXPECT_EQ(ind->Color(), 0xFF000000u);
  EXPECT_EQ(ind->IntValue(), 0u);
  auto names = [&] {
    std::vector<String> result;
    for (int32_t i = 0; i < ind->InputPins()->GetCount(); ++i) result.push_back(ind->InputPins()->GetPin(i)->GetName());
    return result;
  };
  EXPECT_EQ(names(), (std::vector<String>{"a", "b", "c", "d", "e", "f", "g", "dp"}));
  ind->SetSegmentsType(stSixteen);
  EXPECT_EQ(names(), (std::vector<String>{"a1", "a2", "b", "c", "d1", "d2", "e", "f", "g1", "g2", "h", "i", "j", "m",
                                          "l", "k", "dp"}));
  TRZBasicPin* dp = ind->InputPins()->GetPin(16);
  Ref<TRZBoolSourcePin> source = TRZBoolSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(dp));
  ind->SetSegmentsType(stSeven);
  EXPECT_EQ(names(), (std::vector<String>{"a", "b", "c", "d", "e", "f", "g", "dp"}));
  EXPECT_EQ(ind->InputPins()->GetPin(7), dp);
  EXPECT_TRUE(dp->IsConnected());
  source->Send(true);
  EXPECT_EQ(ind->IntValue(), 1u << 7);
  source->Disconnect();
  // Pin "c" sets and clears bit 2.
  ASSERT_TRUE(source->Connect(ind->InputPins()->GetPin(ind->InputPins()->IndexOfName("c"))));
  source->Send(true);
  EXPECT_EQ(ind->IntValue(), (1u << 7) | (1u << 2));
  EXPECT_TRUE(ind->Value()->Value(2));
  // Mended: an index past the 32 bits read a bit of the mask (the shift
  // wrapped: 32 read bit 0) where it is off, as setting it changes nothing.
  ind->Value()->SetValue(0, true);
  for (const uint32_t past : {32u, 33u, 34u, UINT32_MAX}) {
    ind->Value()->SetValue(past, true);
    EXPECT_FALSE(ind->Value()->Value(past)) << past;
  }
  ind->Value()->SetValue(0, false);
  source->Send(false);
  EXPECT_EQ(ind->IntValue(), 1u << 7);
  source->Disconnect();
  ProcessMainThreadExecuteQueueAll();
}

// Runs its action once, at the first change the main thread begins (inside
// that setter's hold of its lock).
class TOnMainThreadModify : public TInterfacedObject, public IPropertyChangeNotify {
  KV_CLASS_INLINE(TOnMainThreadModify, TInterfacedObject, IPropertyChangeNotify)
public:
  std::function<void()> Action;
  void BeginModify() override {
    if (IsMainThread() && Action) std::exchange(Action, nullptr)();
  }
  void EndModify() override {}
};

// A change of type removes a pin while a delivery to it waits for the
// indicator's lock, which the setter holds: the pin goes once the lock is
// let go, and the delivery then finds it gone and changes nothing (it waited
// for the lock while the pin waited for it: a hang).
TEST(SegmentIndicator, ATypeChangeRemovesAPinWhoseDeliveryWaitsForTheLock) {
  TOwnedNew<TKRSegmentIndicator> ind;
  ind->SetSegmentsType(stSixteen);
  Ref<TRZBoolSourcePin> source = TRZBoolSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(ind->InputPins()->GetPin(15))); // "k", which seven segments lack
  std::thread worker;
  Ref<TOnMainThreadModify> hook(TOnMainThreadModify::Create());
  hook->Action = [&] {
    worker = std::thread([&] { source->Send(true); });
    while (!ind->GetLock()->GetAccess()->HasWaiters()) std::this_thread::yield();
  };
  RegisterPropertyChangeNotify(Ref<IPropertyChangeNotify>(hook));
  ind->SetSegmentsType(stSeven);
  UnregisterPropertyChangeNotify(Ref<IPropertyChangeNotify>(hook));
  ASSERT_TRUE(worker.joinable());
  worker.join();
  EXPECT_EQ(ind->InputPins()->GetCount(), 8);
  EXPECT_EQ(ind->IntValue(), 0u);
  source->Disconnect();
  ProcessMainThreadExecuteQueueAll();
}

// Which segments (and whether the point) a rendered indicator shows lit:
// OpenCV's mean of the green channel over each segment's hexagon and over
// the point's ellipse, shrunk by two pixels against the anti-aliased edge.
// Lit is green 255 (Color to CenterColor), unlit Color dimmed to 56.
uint32_t LitInPicture(TKRSegmentIndicator* AInd, int32_t W, int32_t H) {
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFF000000);
  AInd->IntRender(0, 0, W, H, pixels.data(), W, H);
  const cv::Mat picture(H, W, CV_8UC4, pixels.data());
  auto lit = [&](const std::function<void(cv::Mat&)>& AShape) {
    cv::Mat mask = cv::Mat::zeros(H, W, CV_8U);
    AShape(mask);
    cv::erode(mask, mask, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
    EXPECT_GT(cv::countNonZero(mask), 0);
    return cv::mean(picture, mask)[1] > 150;
  };
  const uint32_t n = AInd->GetCountSegments();
  uint32_t result = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const std::array<TPointF, 6> points = AInd->SegmentPoints(i);
    std::vector<cv::Point> polygon;
    for (const TPointF& p : points) polygon.emplace_back(int(std::lround(p.X)), int(std::lround(p.Y)));
    if (lit([&](cv::Mat& AMask) { cv::fillPoly(AMask, std::vector{polygon}, 255); })) result |= 1u << i;
  }
  const TCXRectF dot = AInd->DotRect();
  if (lit([&](cv::Mat& AMask) {
        cv::ellipse(AMask,
                    cv::RotatedRect({dot.X + dot.Width / 2, dot.Y + dot.Height / 2}, {dot.Width, dot.Height}, 0),
                    255, cv::FILLED);
      }))
    result |= 1u << n;
  return result;
}

// Mended: a change of type moved the pins (the point's stays last with its
// wires, the pins past the kept segments go or come) but not the mask, so
// the bit of the point's old place lit whatever segment now sat there and
// the point went dark while its wire said on, and a removed pin's segment
// came back lit with no wire once the type offered it again. Each kept pin
// now keeps its bit, the point's bit follows its pin, the others are clear.
TEST(SegmentIndicator, ATypeChangeLightsWhatThePinsSaid) {
  TOwnedNew<TKRSegmentIndicator> ind;
  ind->SetBounds(0, 0, 120, 190);
  ind->Segments()->SetShowGlow(false);
  ind->DecimalPoint()->SetVisible(true);
  std::vector<Ref<TRZBoolSourcePin>> sources;
  auto wire = [&](int32_t AIndex) {
    sources.push_back(TRZBoolSourcePin::Create(nullptr, nullptr));
    ASSERT_TRUE(sources.back()->Connect(ind->InputPins()->GetPin(AIndex)));
    sources.back()->Send(true);
  };
  wire(2); // "c"
  wire(7); // "dp"
  struct Step {
    TKRSegmentsType Type;
    uint32_t Lit; // pin 2's segment and the point, in the new type's layout
  };
  for (const Step& step : {Step{stNine, 0x204}, Step{stSixteen, 0x10004}, Step{stFourteen, 0x4004},
                           Step{stSeven, 0x84}, Step{stSixteen, 0x10004}}) {
    SCOPED_TRACE(testing::Message() << "type " << int(step.Type));
    ind->SetSegmentsType(step.Type);
    EXPECT_EQ(ind->IntValue(), step.Lit);
    EXPECT_EQ(LitInPicture(ind.Object, 120, 190), step.Lit);
  }
  // "k" of sixteen segments lit, then gone with its pin: not lit when it comes back.
  wire(15);
  EXPECT_EQ(LitInPicture(ind.Object, 120, 190), 0x18004u);
  ind->SetSegmentsType(stSeven);
  EXPECT_EQ(LitInPicture(ind.Object, 120, 190), 0x84u);
  ind->SetSegmentsType(stSixteen);
  EXPECT_EQ(ind->IntValue(), 0x10004u);
  EXPECT_EQ(LitInPicture(ind.Object, 120, 190), 0x10004u);
  for (auto& source : sources) source->Disconnect();
  // A stored mask is read before its type in the document form: it comes
  // back as stored, and the next change of type moves it as the pins move.
  Ref<IWriter> writer = TJson::CreateWriter();
  TSerialize::SerializeProperties(ind.Object, writer.Get());
  TOwnedNew<TKRSegmentIndicator> copy;
  TSerialize::DeserializeProperties(copy.Object, TJson::CreateReader(writer->Element().Get()).Get());
  EXPECT_EQ(copy->SegmentsType(), stSixteen);
  EXPECT_EQ(copy->IntValue(), 0x10004u);
  copy->SetSegmentsType(stNine);
  EXPECT_EQ(copy->IntValue(), 0x204u);
  ProcessMainThreadExecuteQueueAll();
}

std::string Jq(const std::string& AJson, const std::string& AFilter) {
  const auto file = std::filesystem::temp_directory_path() / ("kr-segment-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << AJson;
  const std::string command = "jq -c '" + AFilter + "' '" + file.string() + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  std::filesystem::remove(file);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(SegmentIndicator, TheMaskIsStoredUnlessZeroOrWhollyWired) {
  struct Case {
    uint32_t Mask;
    bool AllConnected, Stored;
  };
  for (const Case& c : {Case{0x45, false, true}, Case{0, false, false}, Case{0x45, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.Mask << c.AllConnected);
    TOwnedNew<TKRSegmentIndicator> ind;
    std::vector<Ref<TRZBoolSourcePin>> sources;
    if (c.AllConnected)
      for (const Ref<TRZBasicPin>& pin : ind->InputPins()->GetPins()) {
        sources.push_back(TRZBoolSourcePin::Create(nullptr, nullptr));
        ASSERT_TRUE(sources.back()->Connect(pin.Get()));
      }
    ind->SetIntValue(c.Mask);
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerialize::SerializeProperties(ind.Object, writer.Get());
    const std::string json = writer->Element()->ToJson(true);
    EXPECT_EQ(Jq(json, ".Value | has(\"_IntegerValue\")"), c.Stored ? "true" : "false") << json;
    if (c.Stored) {
      TOwnedNew<TKRSegmentIndicator> copy;
      TSerialize::DeserializeProperties(copy.Object, TJson::CreateReader(TJson::Parse(json).Get()).Get());
      EXPECT_EQ(copy->IntValue(), c.Mask);
    }
    for (auto& s : sources) s->Disconnect();
  }
  ProcessMainThreadExecuteQueueAll();
}

// Mended: a mask from bit 31 on was written as an integer the reader
// refused ("Integer out of range"), so the indicator, and the file, did not
// load. Each mask comes back through both forms; the unsigned value earlier
// files held still loads.
TEST(SegmentIndicator, EveryMaskComesBackThroughBothStoredForms) {
  for (const uint32_t mask : {0x1u, 0x1FFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(testing::Message() << std::hex << mask);
    TOwnedNew<TKRSegmentIndicator> ind;
    ind->SetName("Seg");
    ind->SetSegmentsType(stSixteen);
    ind->SetIntValue(mask);
    TBytesStream written;
    TWriter(&written).WriteRootComponent(ind.Object);
    TOwnedNew<TKRSegmentIndicator> classic;
    TBytesStream in(written.Bytes());
    TReader(&in).ReadRootComponent(classic.Object);
    EXPECT_EQ(classic->IntValue(), mask);
    EXPECT_EQ(classic->SegmentsType(), stSixteen);
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerialize::SerializeProperties(ind.Object, writer.Get());
    const std::string json = writer->Element()->ToJson(true);
    TOwnedNew<TKRSegmentIndicator> document;
    TSerialize::DeserializeProperties(document.Object, TJson::CreateReader(TJson::Parse(json).Get()).Get());
    EXPECT_EQ(document->IntValue(), mask);
    EXPECT_EQ(document->SegmentsType(), stSixteen);
  }
  for (const auto& [text, mask] : {std::pair<const char*, uint32_t>{"4294967295", 0xFFFFFFFFu}, {"-1", 0xFFFFFFFFu},
                                   {"2147483648", 0x80000000u}}) {
    SCOPED_TRACE(text);
    TBytesStream stream;
    ObjectTextToBinary(String("object Seg: TKRSegmentIndicator\n  Value._IntegerValue = ") + text + "\nend\n", &stream);
    stream.SetPosition(0);
    TOwnedNew<TKRSegmentIndicator> old;
    TReader(&stream).ReadRootComponent(old.Object);
    EXPECT_EQ(old->IntValue(), mask);
  }
  TBytesStream stream;
  ObjectTextToBinary("object Seg: TKRSegmentIndicator\n  Value._IntegerValue = 4294967296\nend\n", &stream);
  stream.SetPosition(0);
  TOwnedNew<TKRSegmentIndicator> beyond;
  EXPECT_THROW(TReader(&stream).ReadRootComponent(beyond.Object), EReadError) << "beyond 32 bits";
  ProcessMainThreadExecuteQueueAll();
}

TEST(SegmentIndicator, CustomSymbolsAndSegmentSets) {
  TOwnedNew<TKRCustomizableSegmentIndicator> ind;
  uint32_t segments = 0x5B, visibility = 0;
  ind->CheckCustomSymbol(0, 0, u'2', segments, visibility);
  EXPECT_EQ(segments, 0x5Bu);
  EXPECT_EQ(visibility, 0xFFFFFFu);
  struct THandler {
    bool Raise = false;
    void Custom(TObject*, uint32_t, uint32_t, char16_t, TKRCustomSegments* ASegments) {
      EXPECT_EQ(ASegments->Count(), 7u);
      ASegments->Segment(3)->SetVisible(false);
      ASegments->Segment(0)->SetValue(false);
      if (Raise) throw Exception("handler failed");
    }
  } handler;
  ind->SetOnCustomSymbol(TKRCustomSegmentSymbol(&handler, &THandler::Custom));
  ind->CheckCustomSymbol(1, 2, u'2', segments, visibility);
  EXPECT_EQ(visibility, 0xFFFFFFu & ~(1u << 3));
  EXPECT_EQ(segments, 0x5Au);
  handler.Raise = true;
  EXPECT_THROW(ind->CheckCustomSymbol(1, 2, u'2', segments, visibility), Exception);

  TKRCustomSegments* set = TKRCustomSegments::Create(1u << 7, 0xFFFFFFu, 7);
  set->FromCardinal(5);
  EXPECT_EQ(set->Values(), 5u | (1u << 7)); // the decimal point as it was
  EXPECT_TRUE(set->DecimalPoint()->Value());
  EXPECT_THROW(set->Segment(7), ERangeError);
  set->Free();
}

TEST(SegmentIndicatorForms, AnElementAtItsDefaultsSitsBelowTheHostCentre) {
  TOwnedNew<TKRExternalSegmentIndicatorElement> element;
  const int32_t W = 401, H = 501;
  CXBitmap bitmap = New<TCXBitmap>(W, H);
  {
    CXGraphics g = New<TCXGraphics>(CXImage(bitmap));
    g->Clear(0);
    element->Draw(g, false, W / 2.0f, H / 2.0f, float(W), float(H), 1, 1);
  }
  TRect box{W, H, -1, -1};
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (bitmap->GetPixel(x, y) >> 24 == 0xFF) {
        box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
      }
  // 0.125 x 0.2 of the host, centred across, a quarter of the height down.
  EXPECT_NEAR(box.Right - box.Left, 0.125 * W, 1.5);
  EXPECT_NEAR(box.Bottom - box.Top, 0.2 * H, 1.5);
  EXPECT_NEAR((box.Left + box.Right) / 2.0, (W - 1) / 2.0, 1);
  EXPECT_NEAR((box.Top + box.Bottom) / 2.0, (H - 1) / 2.0 + H / 4.0, 1);
  // The matrix layer renders even when not Visible.
  TOwnedNew<TKRExternalSegmentIndicatorMatrixLayer> layer;
  layer->SetVisible(false);
  std::vector<uint32_t> pixels(100 * 100, 0);
  layer->Render(pixels.data(), 100, 100);
  EXPECT_EQ(pixels[size_t(1) * 100 + 1], 0xFF000000u); // inside 30 x 60 at 0, 0: the black face
  EXPECT_EQ(pixels[size_t(70) * 100 + 50], 0u);
}

// "8." lit and unlit for each type (columns), as a control, through
// PaintToCanvas and through IntRender (rows).
// Mended: an element whose size was not a number (as a stored file may
// say) raised from every paint of its host ("The transform is singular or
// not finite"); it draws nothing.
// Mended also: an infinite size, or a place not finite, raised 'The
// transform is singular or not finite' from every paint of the host.
TEST(SegmentIndicatorForms, AnElementOfASizeOrPlaceNotFiniteDrawsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float Width, Height, X, Y;
  };
  for (const Case& c : {Case{nan, 0.2f, 0, 0.5f}, Case{0.125f, nan, 0, 0.5f}, Case{nan, nan, 0, 0.5f},
                        Case{inf, 0.2f, 0, 0.5f}, Case{0.125f, -inf, 0, 0.5f}, Case{0.125f, 0.2f, nan, 0.5f},
                        Case{0.125f, 0.2f, 0, inf}, Case{0.125f, 0.2f, -inf, 0.5f}}) {
    SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height << " at " << c.X << ", " << c.Y);
    TOwnedNew<TKRExternalSegmentIndicatorElement> element;
    element->SetIntValue(0xFFu);
    element->Size()->SetWidth(c.Width);
    element->Size()->SetHeight(c.Height);
    element->Position()->SetX(c.X);
    element->Position()->SetY(c.Y);
    CXBitmap bitmap = New<TCXBitmap>(64, 64);
    {
      CXGraphics g = New<TCXGraphics>(CXImage(bitmap));
      g->Clear(0);
      EXPECT_NO_THROW(element->Draw(g, false, 32, 32, 64, 64, 1, 1));
    }
    bool blank = true;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) blank &= bitmap->GetPixel(x, y) == 0;
    EXPECT_TRUE(blank);
  }
}

TEST(SegmentIndicatorForms, EachTypeAgreesOnThreePathsAndMatchesTheGolden) {
  const int32_t w = 50, h = 80, W = w * 8;
  CXBitmap strips[3] = {New<TCXBitmap>(W, h), New<TCXBitmap>(W, h), New<TCXBitmap>(W, h)};
  for (int type = 0; type < 4; ++type)
    for (int lit = 0; lit < 2; ++lit) {
      TOwnedNew<TKRSegmentIndicator> ind;
      ind->SetSegmentsType(TKRSegmentsType(type));
      ind->SetIntValue(lit ? (1u << (ind->GetCountSegments() + 1)) - 1 : 0);
      const int32_t x0 = (type * 2 + lit) * w;
      CXImage control = CXImage(KVPaintControlToImage(ind.Object));
      CXImage layer;
      {
        TBitmap* bitmap = TBitmap::Create(w, h);
        bitmap->SetPixelFormat(pf32bit);
        bitmap->Canvas()->Brush()->SetColor(clBlack);
        bitmap->Canvas()->FillRect({0, 0, w, h});
        TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas(), w, h);
        ind->PaintToCanvas(canvas, 1, 1, true, false);
        canvas->Free();
        layer = bitmap->AsCXImage()->Clone();
        bitmap->Free();
      }
      std::vector<uint32_t> buffer(size_t(w) * h, 0xFF000000);
      ind->IntRender(0, 0, w, h, buffer.data(), w, h);
      CXImage pixels = CXImage(TCXBitmap::FromARGB(w, h, buffer));
      const CXImage ways[3] = {control, layer, pixels};
      for (int k = 0; k < 3; ++k)
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) strips[k]->SetPixel(x0 + x, y, ways[k]->GetPixel(x, y) | 0xFF000000u);
    }
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*strips[0], "segment-types"));
  for (int k = 1; k < 3; ++k) {
    int64_t bad = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < W; ++x)
        if (CanvexaTest::ColorDistance(strips[0]->GetPixel(x, y), strips[k]->GetPixel(x, y)) > 24) ++bad;
    EXPECT_LE(bad, W * h / 100) << "path " << k;
  }
}

// Four workers set segments while the main thread paints.
TEST(SegmentIndicator, FourWorkersSetWhileItPaints) {
  TOwnedNew<TKRSegmentIndicator> ind;
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 100000; ++i) ind->Value()->SetValue(uint32_t((i + t) % 8), (i & 1) != 0);
      --running;
    });
  std::vector<uint32_t> pixels(size_t(50) * 80, 0);
  while (running > 0) {
    ind->IntRender(0, 0, 50, 80, pixels.data(), 50, 80);
    ind->SetSegmentsType(ind->SegmentsType() == stSeven ? stNine : stSeven);
    ProcessMainThreadExecuteQueueAll();
  }
  for (auto& w : workers) w.join();
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane::Testing
