// The LED: its colours, the square body, the value from a wire and its
// stored rule, and a worker's values meeting the glow state.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "CanvexaTestSupport.h"
#include "HangGuardTestSupport.h"
#include "JsonTestSupport.h"
#include "KRLed.h"
#include "KVCanvasImpl.h"
#include "LedStoredTestSupport.h"
#include "Korvane.Controls.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "Korvane.MainThread.h"
#include "OwnedTestSupport.h"
#include "Vcl.Forms.h"

namespace Korvane::Testing {
namespace {

// The bounding box of the pixels an LED leaves not fully transparent.
TRect PaintedBox(TKRBasicLed* ALed, int32_t W, int32_t H) {
  std::vector<uint32_t> pixels(size_t(W) * H, 0);
  ALed->IntRender(0, 0, W, H, pixels.data(), W, H);
  TRect box{W, H, -1, -1};
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (pixels[size_t(y) * W + x] >> 24) {
        box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

TEST(Led, CurrentColourLitAndUnlit) {
  TOwnedNew<TKRLed> led;
  EXPECT_EQ(led->GetCurrentColor(), 0xFF005500u); // AutoColor: a third of 0xFF00FF00
  led->SetColor(0x80FF3306);
  EXPECT_EQ(led->GetCurrentColor(), 0x80551102u); // alpha kept, integer thirds
  led->InactiveColor()->SetAutoColor(false);
  EXPECT_EQ(led->GetCurrentColor(), 0xFF2D2D2Du);
  led->SetValue(true);
  EXPECT_EQ(led->GetCurrentColor(), 0x80FF3306u);
  EXPECT_EQ(led->GetActiveColor(), 0x80FF3306u);
}

TEST(Led, DefaultsAndKeepSquareBody) {
  TOwnedNew<TKRLed> led;
  EXPECT_EQ(led->Width(), 20);
  EXPECT_EQ(led->Height(), 20);
  EXPECT_FLOAT_EQ(led->Border()->CornerSize()->Value(), 0.3f);
  EXPECT_FLOAT_EQ(led->Border()->BevelOuter()->Width()->Value(), 0.1f);
  led->SetBounds(0, 0, 40, 20);
  led->Border()->SetKeepSquare(true);
  // 40 x 20 less one is 39 x 19: the square of 19 centred across.
  const TRect box = PaintedBox(led.Object, 40, 20);
  EXPECT_NEAR(box.Left, 10, 1);
  EXPECT_NEAR(box.Right - box.Left, 19, 1);
  EXPECT_NEAR(box.Top, 0, 1);
  EXPECT_NEAR(box.Bottom - box.Top, 19, 1);
  EXPECT_NEAR(box.Left, 40 - box.Right, 1);
}

// An LED with no body left to draw (too small, or a border as wide as it)
// paints what it can and raises nothing, in each of its forms.
TEST(Led, NoBodyLeftPaintsWithoutRaising) {
  struct Case {
    const char* Name;
    int32_t W, H;
    float BorderWidth, OuterBevelWidth;
  };
  const Case cases[] = {{"1 x 1", 1, 1, 0.1f, 0.1f},
                        {"2 x 1", 2, 1, 0.1f, 0.1f},
                        {"1 x 30", 1, 30, 0.1f, 0.1f},
                        {"a border wider than the body", 40, 40, 0.6f, 0.1f},
                        {"an outer bevel far wider than the body", 40, 40, 0.1f, 1e10f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwnedNew<TKRLed> led;
    led->SetValue(true);
    led->Border()->Width()->SetValue(c.BorderWidth);
    led->Border()->BevelOuter()->Width()->SetValue(c.OuterBevelWidth);
    led->SetBounds(0, 0, c.W, c.H);
    std::vector<uint32_t> pixels(size_t(c.W) * c.H, 0);
    EXPECT_NO_THROW(led->IntRender(0, 0, c.W, c.H, pixels.data(), c.W, c.H));
    EXPECT_NO_THROW(KVPaintControlToImage(led.Object));
    ProcessMainThreadExecuteQueueAll();
  }
}

// Mended: a border whose corner or bevel sizes no picture holds (far too
// large, or not a number, as a stored file may say) raised from every paint
// ("Invalid floating point operation" from the bevel's arcs, "Invalid
// parameter" from the reflection's or the glow's gradient). What cannot be
// drawn is left out; the rest paints.
TEST(Led, ABorderOfSizesNoPictureHoldsPaintsWithoutRaising) {
  const float huge = 1e30f;
  const struct {
    const char* Name;
    TJQBorderShape Shape;
    std::function<void(TJQProportionalControlBorder*)> Set;
  } cases[] = {
      {"a huge corner", bshRoundRectangle, [&](TJQProportionalControlBorder* B) { B->CornerSize()->SetValue(huge); }},
      {"a huge inner bevel", bshRoundDiamond,
       [&](TJQProportionalControlBorder* B) { B->BevelInner()->Width()->SetValue(huge); }},
      {"an outer bevel far below 0", bshEllipse,
       [&](TJQProportionalControlBorder* B) { B->BevelOuter()->Width()->SetValue(-huge); }},
      {"a corner not a number", bshRoundRectangle,
       [](TJQProportionalControlBorder* B) { B->CornerSize()->SetValue(std::numeric_limits<float>::quiet_NaN()); }},
      // Mended also: a round diamond whose border far below 0 made its glow's
      // corner far beyond the body painted without end (Cairo's gradient mesh
      // over it), and one whose sizes are infinite raised 'Invalid parameter'.
      {"a round diamond's border far below 0", bshRoundDiamond,
       [&](TJQProportionalControlBorder* B) { B->Width()->SetValue(-huge); }},
      {"a round diamond's border of minus infinity", bshRoundDiamond,
       [](TJQProportionalControlBorder* B) { B->Width()->SetValue(-std::numeric_limits<float>::infinity()); }},
      {"a round diamond's infinite corner", bshRoundDiamond,
       [](TJQProportionalControlBorder* B) { B->CornerSize()->SetValue(std::numeric_limits<float>::infinity()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THangGuard guard(c.Name);
    TOwnedNew<TKRLed> led;
    led->SetValue(true);
    led->Border()->SetShape(c.Shape);
    c.Set(led->Border());
    led->SetBounds(0, 0, 20, 20);
    std::vector<uint32_t> pixels(size_t(20) * 20, 0);
    EXPECT_NO_THROW(led->IntRender(0, 0, 20, 20, pixels.data(), 20, 20));
    EXPECT_NO_THROW(KVPaintControlToImage(led.Object));
    ProcessMainThreadExecuteQueueAll();
  }
}

// On a shown form the glow of an LED whose border leaves no glow (far wider
// than the LED, as a file may say) is not built: painting raises nothing.
TEST(Led, AGlowWithNoAreaIsNotBuilt) {
  for (float width : {123.456f, 1e30f}) {
    SCOPED_TRACE(width);
    TForm* form = new TForm(nullptr);
    form->SetBounds(0, 0, 200, 200);
    form->Show();
    auto* led = new TKRLed(form);
    led->SetParent(form);
    led->SetBounds(10, 10, 64, 48);
    led->SetValue(true);
    led->Border()->Width()->SetValue(width);
    EXPECT_NO_THROW(KVPaintControlToImage(led));
    form->Free();
    ProcessMainThreadExecuteQueueAll();
  }
}

// Straight-alpha A over B.
uint32_t Over(uint32_t A, uint32_t B) {
  const double a = (A >> 24) / 255.0;
  uint32_t r = 0xFF000000u;
  for (int s = 0; s < 24; s += 8)
    r |= uint32_t(std::lround(((A >> s) & 0xFF) * a + ((B >> s) & 0xFF) * (1 - a))) << s;
  return r;
}

// The five shapes (columns), lit and unlit, with and without reflection
// (rows: lit, unlit with reflection; lit, unlit without), on dark grey; the
// glow drawn in place. Painted as a control and through PaintToCanvas, the
// picture agrees with the rendered one within the golden's tolerance.
TEST(Led, ShapesLitAndUnlitMatchTheirGolden) {
  const int W = 60 * 5, H = 60 * 4;
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFF202020);
  std::vector<uint32_t> painted = pixels, layered = pixels;
  for (int shape = 0; shape < 5; ++shape)
    for (int row = 0; row < 4; ++row) {
      TOwnedNew<TKRLed> led;
      led->SetBounds(0, 0, 40, 40);
      led->Border()->SetShape(TJQBorderShape(shape));
      led->SetValue(row % 2 == 0);
      led->SetShowReflection(row < 2);
      const int x0 = shape * 60 + 10, y0 = row * 60 + 10;
      led->IntRender(x0, y0, 40, 40, pixels.data(), W, H);
      CXBitmap control = KVPaintControlToImage(led.Object);
      TBitmap* bitmap = TBitmap::Create(40, 40);
      bitmap->SetPixelFormat(pf32bit);
      bitmap->Canvas()->Brush()->SetColor(TColor(0x202020));
      bitmap->Canvas()->FillRect({0, 0, 40, 40});
      TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas(), 40, 40);
      led->PaintToCanvas(canvas, 1, 1, true, false);
      canvas->Free();
      CXImage layer = bitmap->AsCXImage()->Clone();
      bitmap->Free();
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
          const size_t at = size_t(y0 + y) * W + x0 + x;
          painted[at] = Over(control->GetPixel(x, y), painted[at]);
          layered[at] = layer->GetPixel(x, y) | 0xFF000000u;
        }
    }
  ProcessMainThreadExecuteQueueAll();
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(W, H, pixels), "led-shapes"));
  for (const auto* other : {&painted, &layered}) {
    int64_t bad = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
      if (CanvexaTest::ColorDistance(pixels[i], (*other)[i]) > 24) ++bad;
    EXPECT_LE(bad, int64_t(pixels.size() / 100)) << (other == &painted ? "as a control" : "through PaintToCanvas");
  }
}

// A repaint lays the glow it drew before over the LED again: after each
// change the picture is the one a fresh LED with the same settings draws.
TEST(Led, ARepaintAfterAChangeDrawsWhatAFreshLedDraws) {
  struct TCase {
    const char* Name;
    void (*Change)(TKRLed*);
    int32_t W, H;
  } cases[] = {
      {"colour", [](TKRLed* L) { L->SetColor(0xFFFF2000); }, 40, 40},
      {"shape", [](TKRLed* L) { L->Border()->SetShape(bshRoundRectangle); }, 40, 40},
      {"corner", [](TKRLed* L) { L->Border()->SetShape(bshRoundRectangle), L->Border()->CornerSize()->SetValue(0.1f); }, 40, 40},
      {"keep square", [](TKRLed* L) { L->Border()->SetKeepSquare(true); }, 50, 40},
      {"size", [](TKRLed* L) { L->SetBounds(0, 0, 30, 36); }, 30, 36},
      {"unlit", [](TKRLed* L) { L->SetValue(false); }, 40, 40},
      {"no anti-aliasing", [](TKRLed* L) { L->SetAntiAlias(false); }, 40, 40},
  };
  auto render = [](TKRLed* ALed, int32_t W, int32_t H) {
    std::vector<uint32_t> pixels(size_t(W) * H, 0xFF202020);
    ALed->IntRender(0, 0, W, H, pixels.data(), W, H);
    return pixels;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwnedNew<TKRLed> led, fresh;
    for (TKRLed* l : {led.Object, fresh.Object}) {
      l->SetBounds(0, 0, 40, 40);
      l->SetValue(true);
    }
    render(led.Object, 40, 40);
    c.Change(led.Object);
    c.Change(fresh.Object);
    const std::vector<uint32_t> again = render(led.Object, c.W, c.H);
    EXPECT_EQ(again, render(fresh.Object, c.W, c.H));
    EXPECT_EQ(again, render(led.Object, c.W, c.H)); // and once more, drawn from what it kept
  }
  ProcessMainThreadExecuteQueueAll();
}

TEST(Led, ValueFromTheWireFiresOnChangeOncePerChange) {
  TOwnedNew<TKRLed> led;
  struct TCounter {
    TObject* Expected = nullptr;
    int Changes = 0;
    void Changed(TObject* ASender) {
      EXPECT_EQ(ASender, Expected);
      ++Changes;
    }
  } counter{led.Object};
  int& changes = counter.Changes;
  led->SetOnChange(TNotifyEvent(&counter, &TCounter::Changed));
  Ref<TRZBoolSourcePin> source = TRZBoolSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(led->InputPin()));
  source->Send(true);
  source->Send(true);
  EXPECT_TRUE(led->Value());
  EXPECT_EQ(changes, 1);
  source->Send(false);
  EXPECT_FALSE(led->Value());
  EXPECT_EQ(changes, 2);
  ProcessMainThreadExecuteQueueAll();
}

TEST(Led, ValueStoredOnlyWhenTrueAndUnconnected) {
  struct Case {
    bool Value, Connected, Stored;
  };
  for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false},
                        Case{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.Value << c.Connected);
    TOwnedNew<TKRLed> led;
    Ref<TRZBoolSourcePin> source = TRZBoolSourcePin::Create(nullptr, nullptr);
    if (c.Connected) {
      ASSERT_TRUE(source->Connect(led->InputPin()));
    }
    led->SetValue(c.Value);
    EXPECT_EQ(FindPublishedProperty(led->ClassType(), "Value")->IsStored(led.Object), c.Stored);
    ProcessMainThreadExecuteQueueAll();
  }
}

// An element in an LED's list keeps its own colour and its membership through
// the document form; the list link is stored once (jq reads every occurrence).
TEST(Led, AnElementsColourAndListRoundTripThroughTheDocumentForm) {
  TOwnedNew<TKRLed> led;
  led->SetColor(TAlphaColor(0xFFFF0000));
  auto* element = TKRExternalLedElement::Create(led.Object);
  element->SetName("Element1");
  element->SetParentComponent(led.Object);
  element->SetColor(TAlphaColor(0xFF0000FF));
  ASSERT_EQ(led->Elements()->GetCount(), 1);
  TSerializeOptions options;
  options.Include(Children);
  Ref<IJsonElement> doc = TJson::NewObject();
  TSerialize::Serialize(led.Object, TJson::CreateWriter(doc.Get()).Get(), nullptr, options);
  const String text = doc->ToJson(false);

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("led-element-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << text;
  const auto jq = [&](const std::string& AFilter, const char* AFlags = "-e") {
    return std::system(("jq " + std::string(AFlags) + " '" + AFilter + "' '" + file.string() + "' > /dev/null").c_str());
  };
  EXPECT_EQ(jq(R"(.TKRLed | has("Color") and (.Children[0].TKRExternalLedElement | has("Color")))"), 0) << text;
  EXPECT_EQ(jq(R"([inputs | select(length == 2 and .[0][-1] == "_OwnerCollection")] | length == 1)", "-n -e --stream"), 0)
      << text;
  std::filesystem::remove(file);

  // Reading finds the classes by name: registered for the read, as they were after it.
  std::vector<TClass> added;
  for (TClass cls : {TKRLed::ClassInfo(), TKRExternalLedElement::ClassInfo()})
    if (!GetClass(cls->ClassName())) {
      RegisterClasses({cls});
      added.push_back(cls);
    }
  struct TUnregister {
    std::vector<TClass>& Classes;
    ~TUnregister() {
      for (TClass cls : Classes) UnRegisterClass(cls);
    }
  } unregister{added};
  auto* copy = static_cast<TKRLed*>(
      TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(text).Get()).Get(), TKRLed::ClassInfo()));
  EXPECT_EQ(copy->Color(), TAlphaColor(0xFFFF0000));
  ASSERT_EQ(copy->Elements()->GetCount(), 1);
  auto* read = dynamic_cast<TKRExternalLedElement*>(copy->Elements()->GetItem(0)->GetComponentInstance());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Name(), "Element1");
  EXPECT_EQ(read->Color(), TAlphaColor(0xFF0000FF));
  copy->Free();
  ProcessMainThreadExecuteQueueAll();
}

TEST(LedDetectors, LevelDetectorLitAsItsModeSays) {
  struct Case {
    TWYLevelDetectMode Mode;
    double Value;
    bool Lit;
  };
  const Case cases[] = {{dmBelowEqual, 5, true},  {dmBelowEqual, 5.0001, false}, {dmBelow, 5, false},
                        {dmAbove, 5, false},      {dmAbove, 5.0001, true},       {dmAboveEqual, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Mode) << " " << c.Value);
    TOwnedNew<TKRLevelDetectLedElement> led;
    EXPECT_EQ(led->Color(), 0xFFFF0000u);
    led->SetMode(c.Mode);
    led->SetLevel(5);
    led->SetMinMaxValue(0, 10, c.Value);
    CXBitmap bitmap(TCXBitmap::Create(100, 100));
    CXGraphics graphics(TCXGraphics::Create(CXImage(bitmap)));
    led->AnalogDraw(graphics, false, 50, 50, 100, 100, 1, 1);
    EXPECT_EQ(led->GetIsOn(), c.Lit);
  }
}

// Only the time of day counts: two days later at the same hour answers alike.
TEST(LedDetectors, TimeDetectorComparesTheTimeOfDay) {
  TOwnedNew<TKRTimeDetectLedElement> led;
  led->SetMode(dmAboveEqual);
  led->SetThresholdTime(TDateTime(0.5)); // noon
  CXBitmap bitmap(TCXBitmap::Create(100, 100));
  CXGraphics graphics(TCXGraphics::Create(CXImage(bitmap)));
  for (const double day : {45000.0, 45002.0}) {
    SCOPED_TRACE(day);
    led->SetTime(TDateTime(day + 0.75));
    led->TimeDraw(graphics, false, 0, 0, 50, 50, 100, 100, 100, 100, 1, 1);
    EXPECT_TRUE(led->GetIsOn());
    led->SetTime(TDateTime(day + 0.25));
    led->TimeDraw(graphics, false, 0, 0, 50, 50, 100, 100, 100, 100, 1, 1);
    EXPECT_FALSE(led->GetIsOn());
  }
}

TEST(LedForms, MatrixLayerRendersASquareOfItsSmallerSize) {
  TOwnedNew<TKRExternalLedMatrixLayer> led;
  led->Size()->SetWidth(0.5f);
  led->Size()->SetHeight(0.25f);
  led->Position()->SetX(0.25f);
  led->Position()->SetY(0.5f);
  std::vector<uint32_t> pixels(size_t(80) * 40, 0);
  led->Render(pixels.data(), 80, 40);
  // The shorter side 40: a square of 0.25 x 40 = 10 at (20, 20).
  TRect box{80, 40, -1, -1};
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 80; ++x)
      if (pixels[size_t(y) * 80 + x] >> 24) {
        box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
      }
  EXPECT_NEAR(box.Left, 20, 1);
  EXPECT_NEAR(box.Top, 20, 1);
  EXPECT_NEAR(box.Right - box.Left, 10, 1);
  EXPECT_NEAR(box.Bottom - box.Top, 10, 1);
  led->SetVisible(false);
  std::vector<uint32_t> none(size_t(80) * 40, 0);
  led->Render(none.data(), 80, 40);
  EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](uint32_t p) { return p == 0; }));
}

// Values set on workers only queue the glow step; the LED's queued steps go
// with it, so destroying it with steps pending is clean.
TEST(Led, WorkerValuesQueueTheGlowAndDestructionDropsThem) {
  auto* led = new TKRLed(nullptr);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([led, t] {
      for (int i = 0; i < 2000; ++i) led->SetValue(((i + t) & 1) != 0);
    });
  for (std::thread& w : workers) w.join();
  const void* owner = led;
  led->Free();
  EXPECT_EQ(ProcessMainThreadExecuteQueue(owner), 0u);
  ProcessMainThreadExecuteQueueAll();
}

// Four workers set the value 10,000 times each while the main thread paints
// and runs the queued glow steps (the threaded trees check the races).
TEST(Led, FourWorkersSetWhileItPaints) {
  TForm* form = new TForm(nullptr);
  auto* led = new TKRLed(form);
  led->SetParent(form);
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([led, t, &running] {
      for (int i = 0; i < 10000; ++i) led->SetValue(((i + t) & 1) != 0);
      --running;
    });
  std::vector<uint32_t> pixels(size_t(20) * 20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (running > 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "workers did not finish";
    led->IntRender(0, 0, 20, 20, pixels.data(), 20, 20);
    ProcessMainThreadExecuteQueueAll();
    Application->ProcessMessages(); // the workers' paint requests, as the program's loop takes them
  }
  for (std::thread& w : workers) w.join();
  led->SetValue(!led->Value()); // a glow step pending
  const void* owner = led;
  form->Free();
  EXPECT_EQ(ProcessMainThreadExecuteQueue(owner), 0u); // went with the LED
  ProcessMainThreadExecuteQueueAll();
}


// A worker sends Booleans down a wire while the main thread changes the
// state the glow depends on (enabled, visible, the parent, the glow
// settings, the bounds) and finally frees the LED: the worker's value only
// queues the glow step, which reads that state on the main thread (the
// threaded trees check the races).
TEST(Led, WireValuesWhileTheMainThreadChangesTheGlowState) {
  TForm* first = new TForm(nullptr);
  TForm* second = new TForm(nullptr);
  first->SetBounds(0, 0, 120, 120);
  second->SetBounds(0, 0, 120, 120);
  first->Show();
  auto* led = new TKRLed(first);
  led->SetParent(first);
  Ref<TRZBoolSourcePin> source = TRZBoolSourcePin::Create(nullptr);
  ASSERT_TRUE(source->Connect(led->InputPin()));
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread worker([&] {
    for (bool on = true; !stop; on = !on) {
      source->SetValue(on);
      ++sent;
    }
  });
  auto waitForSends = [&](int ACount) {
    const int target = sent + ACount;
    while (sent < target) ProcessMainThreadExecuteQueueAll();
  };
  waitForSends(1);
  TWinControl* parents[] = {second, nullptr, first};
  for (int i = 0; i < 60; ++i) {
    switch (i % 6) {
    case 0: led->SetEnabled(!led->Enabled()); break;
    case 1: led->SetVisible(!led->Visible()); break;
    case 2: led->SetParent(parents[(i / 6) % 3]); break;
    case 3: led->SetShowGlow(!led->ShowGlow()); break;
    case 4: led->SetColor(led->Color() ^ 0x00FF00FFu); break;
    case 5: led->SetBounds(i % 7, i % 5, 20 + i % 9, 20 + i % 4); break;
    }
    waitForSends(2); // the worker's values meet each state
    Application->ProcessMessages();
  }
  led->SetParent(first);
  const void* owner = led;
  led->Free();
  waitForSends(2); // values sent to the freed LED's pin are refused
  stop = true;
  worker.join();
  EXPECT_EQ(ProcessMainThreadExecuteQueue(owner), 0u); // went with the LED
  first->Free();
  second->Free();
  ProcessMainThreadExecuteQueueAll();
}

// Mended: whether Value is stored was read outside the lock, so saving a
// running diagram (or taking the editor's undo snapshot of it) raced with
// the values its wire delivered (the threaded trees check the race). What
// is stored is as before: nothing while wired, the lit value unwired.
TEST(Led, StoredWhileWireValuesArrive) {
  TOwnedNew<TKRLedLayer> led;
  ExpectStoredWhileWireValuesArrive(led.Object, led->InputPin(), ".Value", [&] { led->SetValue(true); });
}

} // namespace
} // namespace Korvane::Testing
