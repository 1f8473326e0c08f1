// The colour wheels: the colour functions against Python's colorsys, the
// setters and their pins (values handed to the main thread, a stream as one
// step per pin), the square
// bounds, what a press and a drag pick, the pictures (nothing outside the
// wheel's rectangle), and pins driven from
// workers while the wheels, a label and a text box paint.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "CanvexaTestSupport.h"
#include "FreeOnceTestSupport.h"
#include "JQLabel.h"
#include "JQTextBox.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.Huebly.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "MZHSVWheel.h"
#include "MZHueSaturationWheel.h"
#include "MZHueWheel.h"
#include "MemoryCapTestSupport.h"
#include "PinTestSupport.h"

namespace Korvane::Testing {
namespace {

template <class T> using TOwned = std::unique_ptr<T, pintest::TFree>;
template <class T> TOwned<T> Make() { return TOwned<T>(T::Create(nullptr)); }

uint32_t Channel(TAlphaColor C, int AShift) { return (C >> AShift) & 0xFF; }

TEST(ColorFunctions, HSLToRGBMatchesColorsysOnAGrid) {
  const char* script =
      "import colorsys\n"
      "for i in range(17):\n"
      " for j in range(17):\n"
      "  for k in range(17):\n"
      "   r,g,b=colorsys.hls_to_rgb(i/16,k/16,j/16)\n"
      "   print(i,j,k,round(r*255),round(g*255),round(b*255))\n";
  FILE* pipe = popen(("/usr/bin/python3 -c '" + String(script) + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  int32_t rows = 0;
  for (int i, j, k, r, g, b; fscanf(pipe, "%d %d %d %d %d %d", &i, &j, &k, &r, &g, &b) == 6; ++rows) {
    const TAlphaColor c = MZHSLToRGB(i * 360.0 / 16, j / 16.0, k / 16.0);
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_NEAR(int(Channel(c, 16)), r, 1) << i << " " << j << " " << k;
    EXPECT_NEAR(int(Channel(c, 8)), g, 1) << i << " " << j << " " << k;
    EXPECT_NEAR(int(Channel(c, 0)), b, 1) << i << " " << j << " " << k;
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(rows, 17 * 17 * 17);
  EXPECT_EQ(MZHSLToRGB(0, 1, 0.5), 0xFFFF0000u);
  EXPECT_EQ(MZHSLToRGB(120, 1, 0.5), 0xFF00FF00u);
  EXPECT_EQ(MZHSLToRGB(240, 1, 0.5), 0xFF0000FFu);
  EXPECT_EQ(MZHSLToRGB(77, 0, 0.5), 0xFF808080u) << "round(127.5) is 128";
}

// The rows Python prints for AScript, each a list of numbers.
std::vector<std::vector<double>> PythonRows(const char* AScript) {
  std::vector<std::vector<double>> rows;
  FILE* pipe = popen(("/usr/bin/python3 -c '" + String(AScript) + "'").c_str(), "r");
  if (!pipe) return rows;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    std::istringstream in(line);
    std::vector<double> row;
    for (double v; in >> v;) row.push_back(v);
    rows.push_back(row);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return rows;
}

// A hue is an angle: one beyond a turn, or below 0, gives the colour of the
// same angle within the turn (colorsys reads the hue modulo 1 too); a hue
// that is no number is hue 0.
TEST(ColorFunctions, HSLToRGBReadsAnyHueAsItsAngle) {
  const std::vector<std::vector<double>> rows = PythonRows(
      "import colorsys\n"
      "for h in [360,361,480,600,719.5,720,725,840,1080.5,1e6,-1,-30,-200,-240.5,-360,-400,-725,-1e6]:\n"
      " for s in [0.25,0.5,1]:\n"
      "  for l in [0.25,0.5,0.75]:\n"
      "   r,g,b=colorsys.hls_to_rgb((h/360)%1.0,l,s)\n"
      "   print(h,s,l,round(r*255),round(g*255),round(b*255))\n");
  ASSERT_EQ(rows.size(), 18u * 9);
  for (const std::vector<double>& r : rows) {
    ASSERT_EQ(r.size(), 6u);
    const TAlphaColor c = MZHSLToRGB(r[0], r[1], r[2]);
    SCOPED_TRACE(testing::Message() << "H " << r[0] << " S " << r[1] << " L " << r[2]);
    EXPECT_NEAR(int(Channel(c, 16)), r[3], 1);
    EXPECT_NEAR(int(Channel(c, 8)), r[4], 1);
    EXPECT_NEAR(int(Channel(c, 0)), r[5], 1);
  }
  for (const double h : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()})
    EXPECT_EQ(MZHSLToRGB(h, 1, 0.5), 0xFFFF0000u) << h << " is hue 0";
}

// Saturation and lightness outside 0..1 are brought to it, as the wheels
// clamp their own, and a NaN counts as 0: a channel is never wrapped past its
// range (lightness 1.2 was a dark grey, -0.2 a light one).
TEST(ColorFunctions, HSLToRGBClampsSaturationAndLightness) {
  const std::vector<std::vector<double>> rows = PythonRows(
      "import colorsys\n"
      "c=lambda x:min(max(x,0.0),1.0)\n"
      "for h in [0,50,120,200,300]:\n"
      " for s in [-0.5,-1e-9,0,0.5,1,1.2,3]:\n"
      "  for l in [-0.2,-1e-9,0,0.3,0.7,1,1.2,1e9]:\n"
      "   r,g,b=colorsys.hls_to_rgb(h/360,c(l),c(s))\n"
      "   print(h,s,l,round(r*255),round(g*255),round(b*255))\n");
  ASSERT_EQ(rows.size(), 5u * 7 * 8);
  for (const std::vector<double>& r : rows) {
    ASSERT_EQ(r.size(), 6u);
    const TAlphaColor c = MZHSLToRGB(r[0], r[1], r[2]);
    SCOPED_TRACE(testing::Message() << "H " << r[0] << " S " << r[1] << " L " << r[2]);
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_NEAR(int(Channel(c, 16)), r[3], 1);
    EXPECT_NEAR(int(Channel(c, 8)), r[4], 1);
    EXPECT_NEAR(int(Channel(c, 0)), r[5], 1);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct TRow {
    double H, S, L;
    TAlphaColor Color;
  };
  for (const TRow& r : {TRow{120, nan, 0.5, 0xFF808080}, TRow{120, 1, nan, 0xFF000000},
                        TRow{120, inf, 0.5, 0xFF00FF00}, TRow{120, 1, -inf, 0xFF000000}})
    EXPECT_EQ(MZHSLToRGB(r.H, r.S, r.L), r.Color) << r.H << " " << r.S << " " << r.L;
}

TEST(ColorFunctions, TheWheelsLightnessGivesTheTrianglesCorners) {
  struct TRow {
    double S, V, L;
    TAlphaColor Color;
  };
  for (const TRow& r : {TRow{0, 1, 1, 0xFFFFFFFF}, TRow{1, 0, 0.5, 0xFF00FF00}, TRow{0, 0, 0, 0xFF000000},
                        TRow{1, 1, 1, 0xFFFFFFFF}}) {
    double l = -1;
    MZHSVToHSL(120, r.S, r.V, l);
    EXPECT_DOUBLE_EQ(l, r.L) << r.S << " " << r.V;
    EXPECT_EQ(MZHSLToRGB(120, r.S, l), r.Color) << r.S << " " << r.V;
  }
}

// Saturation and value outside 0..1 are brought to it as the HSV wheel
// clamps its own (a NaN is 0): the lightness stays within 0..1 and is that
// of the clamped pair (saturation -1 gave an infinite lightness).
TEST(ColorFunctions, TheWheelsLightnessClampsSaturationAndValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TRow {
    double S, V, ClampedS, ClampedV;
  };
  for (const TRow& r : {TRow{-1, 0.5, 0, 0.5}, TRow{-3, 0.5, 0, 0.5}, TRow{2, 1, 1, 1}, TRow{0.5, 2, 0.5, 1},
                        TRow{0.5, -1, 0.5, 0}, TRow{nan, 0.5, 0, 0.5}, TRow{0.5, nan, 0.5, 0}}) {
    double l = -1, clamped = -1;
    MZHSVToHSL(0, r.S, r.V, l);
    MZHSVToHSL(0, r.ClampedS, r.ClampedV, clamped);
    EXPECT_EQ(l, clamped) << r.S << " " << r.V;
    EXPECT_TRUE(l >= 0 && l <= 1) << r.S << " " << r.V << ": " << l;
  }
}

struct TChanges {
  int32_t Count = 0;
  void Changed(TObject*) { ++Count; }
};

TEST(Wheels, HueIsClampedAndAnUnchangedHueCallsNoOnChange) {
  auto wheel = Make<TMZHSVWheel>();
  TChanges changes;
  wheel->SetOnChange(TNotifyEvent(&changes, &TChanges::Changed));
  std::vector<double> sent;
  Ref<TRZRealAndRangedSinkPin> sink = TRZRealAndRangedSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, double v, double, double, bool, bool onConnect) {
        if (!onConnect) sent.push_back(v);
      });
  ASSERT_TRUE(wheel->HuePin()->Connect(sink.Get()));
  wheel->SetHue(1.5f);
  EXPECT_EQ(wheel->Hue(), 1.0f);
  EXPECT_EQ(changes.Count, 1);
  wheel->SetHue(1.0f);
  EXPECT_EQ(changes.Count, 1);
  wheel->SetHue(-3);
  EXPECT_EQ(wheel->Hue(), 0.0f);
  EXPECT_EQ(sent, (std::vector<double>{1, 0}));
}

// The ring's shares of every wheel: NaN leaves a share as it was, so the
// wheel draws as before and its stored form holds the value.
TEST(Wheels, ANaNShareLeavesTheShareAsItWas) {
  struct TCase {
    const char* Name;
    std::function<TOwned<TMZBasicHueWheel>()> Make;
    std::function<void(TMZBasicHueWheel*, float)> Set;
    std::function<float(TMZBasicHueWheel*)> Get;
  };
  const auto hsv = [] { return TOwned<TMZBasicHueWheel>(TMZHSVWheel::Create(nullptr)); };
  const auto ring = [] { return TOwned<TMZBasicHueWheel>(TMZHueWheel::Create(nullptr)); };
  const auto asHsv = [](TMZBasicHueWheel* W) { return static_cast<TMZHSVWheel*>(W); };
  const auto asRing = [](TMZBasicHueWheel* W) { return static_cast<TMZHueWheel*>(W); };
  const TCase cases[] = {
      {"HSV Thickness", hsv, [&](TMZBasicHueWheel* W, float V) { asHsv(W)->SetThickness(V); },
       [&](TMZBasicHueWheel* W) { return asHsv(W)->Thickness(); }},
      {"HSV PointerSize", hsv, [&](TMZBasicHueWheel* W, float V) { asHsv(W)->SetPointerSize(V); },
       [&](TMZBasicHueWheel* W) { return asHsv(W)->PointerSize(); }},
      {"hue Thickness", ring, [&](TMZBasicHueWheel* W, float V) { asRing(W)->SetThickness(V); },
       [&](TMZBasicHueWheel* W) { return asRing(W)->Thickness(); }},
      {"hue PointerSize", ring, [&](TMZBasicHueWheel* W, float V) { asRing(W)->SetPointerSize(V); },
       [&](TMZBasicHueWheel* W) { return asRing(W)->PointerSize(); }},
  };
  const auto picture = [](TMZBasicHueWheel* AWheel) {
    CXBitmap surface = CanvexaTest::New<TCXBitmap>(120, 120);
    {
      CXGraphics graphics = CanvexaTest::New<TCXGraphics>(CXImage(surface));
      graphics->Clear(0xFF606060);
      AWheel->Draw(graphics);
    }
    std::vector<TAlphaColor> pixels;
    for (int32_t y = 0; y < 120; ++y)
      for (int32_t x = 0; x < 120; ++x) pixels.push_back(surface->GetPixel(x, y));
    return pixels;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto wheel = c.Make();
    c.Set(wheel.get(), 0.1f);
    auto untouched = c.Make();
    c.Set(untouched.get(), 0.1f);
    c.Set(wheel.get(), std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(c.Get(wheel.get()), 0.1f);
    EXPECT_TRUE(picture(wheel.get()) == picture(untouched.get())) << "drawn as before";
    const String stored = TJsonSerialize::ToJson(wheel.get())->ToJson(false);
    EXPECT_EQ(stored.find("NaN"), String::npos) << stored;
  }
}

// The three wheels, each with its colours and markers set off the defaults.
std::vector<TOwned<TMZBasicHueWheel>> ThreeWheels() {
  std::vector<TOwned<TMZBasicHueWheel>> wheels;
  auto* ring = TMZHueWheel::Create(nullptr);
  ring->SetHue(0.3f);
  ring->SetLevel(0.6f);
  wheels.emplace_back(ring);
  auto* hsv = TMZHSVWheel::Create(nullptr);
  hsv->SetHue(0.1f);
  hsv->SetSaturation(0.7f);
  hsv->SetValue(0.3f);
  wheels.emplace_back(hsv);
  auto* disc = TMZHueSaturationWheel::Create(nullptr);
  disc->SetHue(0.6f);
  disc->SetSaturation(0.5f);
  wheels.emplace_back(disc);
  return wheels;
}

// AWheel drawn on a W x H target whose origin lies at (X, Y) of the wheel,
// over grey; ACoef scales it as a draw layer does.
CXBitmap DrawSeen(TMZBasicHueWheel* AWheel, int32_t W, int32_t H, float X, float Y, float ACoef = 1) {
  CXBitmap surface = CanvexaTest::New<TCXBitmap>(W, H);
  {
    CXGraphics graphics = CanvexaTest::New<TCXGraphics>(CXImage(surface));
    graphics->Clear(0xFF606060);
    graphics->TranslateTransform(-X, -Y);
    AWheel->Draw(graphics, ACoef, ACoef);
  }
  return surface;
}

// A wheel seen through a smaller target (a window onto part of it) draws
// there the pixels the whole picture has, and so after the target
// moved on or showed the whole wheel: the pictures cover only what shows,
// and are made anew when more of the wheel comes into view.
TEST(Wheels, AWheelSeenInPartDrawsThePixelsOfTheWhole) {
  struct TWindow {
    int32_t X, Y, W, H;
  } const windows[] = {{170, 120, 90, 70}, {0, 0, 40, 300}, {263, 5, 37, 41}, {150, 150, 1, 1}, {0, 0, 300, 300}};
  for (const float coef : {1.0f, 0.5f}) {
    for (TOwned<TMZBasicHueWheel>& wheel : ThreeWheels()) {
      SCOPED_TRACE(String(wheel->ClassName()) + " at " + std::to_string(coef));
      wheel->SetBounds(0, 0, 300, 300);
      const bool scales = dynamic_cast<TMZHueWheel*>(wheel.get()) == nullptr;
      const float k = scales ? coef : 1;
      const int32_t side = int32_t(300 * k);
      TOwned<TMZBasicHueWheel> whole = std::move(ThreeWheels()[0]);
      CXBitmap all;
      {
        std::vector<TOwned<TMZBasicHueWheel>> fresh = ThreeWheels();
        for (TOwned<TMZBasicHueWheel>& f : fresh)
          if (String(f->ClassName()) == String(wheel->ClassName())) whole = std::move(f);
        whole->SetBounds(0, 0, 300, 300);
        all = DrawSeen(whole.get(), side, side, 0, 0, coef);
      }
      for (const TWindow& w : windows) {
        SCOPED_TRACE(std::to_string(w.X) + "," + std::to_string(w.Y) + " " + std::to_string(w.W) + "x" +
                     std::to_string(w.H));
        const int32_t x = int32_t(w.X * k), y = int32_t(w.Y * k);
        const int32_t ww = std::max(1, int32_t(w.W * k)), hh = std::max(1, int32_t(w.H * k));
        CXBitmap seen = DrawSeen(wheel.get(), ww, hh, float(x), float(y), coef);
        // The gradient's rounding, placed elsewhere on its picture, may
        // move a channel by one level; nothing more.
        int32_t most = 0;
        for (int32_t py = 0; py < hh; ++py)
          for (int32_t px = 0; px < ww; ++px)
            most = std::max(most, CanvexaTest::ColorDistance(seen->GetPixel(px, py), all->GetPixel(x + px, y + py)));
        EXPECT_LE(most, 1);
      }
    }
  }
}

// A wheel far larger than a bitmap (16,384 pixels and more drew nothing:
// its double-size picture was refused; past 4,194,304 its ring, twice that
// in the picture, reached past Cairo's coordinates and was not filled) draws
// the part of it the target shows: the ring's hue 0 at its right, a quarter
// turn on at its top.
TEST(Wheels, AWheelLargerThanABitmapDrawsThePartThatShows) {
  for (const int32_t side : {20000, 70000, 1000000, 4000000, 5000000, 30000000, 1000000000}) {
    SCOPED_TRACE(side);
    for (TOwned<TMZBasicHueWheel>& wheel : ThreeWheels()) {
      SCOPED_TRACE(wheel->ClassName());
      wheel->SetBounds(0, 0, side, side);
      wheel->SetHue(0.5f); // the pointers and markers away from the right and the top
      const float r = (side - 1) / 2.0f;
      // Just inside the ring's (and the disc's) right edge, on its middle row.
      CXBitmap right = DrawSeen(wheel.get(), 64, 64, float(side) * 0.97f - 32, r - 32);
      EXPECT_TRUE(CanvexaTest::ColorNear(right->GetPixel(32, 32), 0xFFFF0000, 60))
          << std::hex << right->GetPixel(32, 32);
      CXBitmap top = DrawSeen(wheel.get(), 64, 64, r - 32, float(side) * 0.03f - 32);
      const bool ring = dynamic_cast<TMZHueSaturationWheel*>(wheel.get()) == nullptr;
      // The disc's edge at a quarter turn: level 0.5; the rings' too.
      EXPECT_TRUE(CanvexaTest::ColorNear(top->GetPixel(32, 32), MZHSLToRGB(90, 1, ring ? 0.5 : 0.5), 60))
          << std::hex << top->GetPixel(32, 32);
      // The corner, outside the wheel, stays as it was.
      CXBitmap corner = DrawSeen(wheel.get(), 16, 16, 0, 0);
      EXPECT_EQ(corner->GetPixel(8, 8), 0xFF606060u);
    }
  }
}

// A huge wheel in a window of 200 x 200 pixels costs that window's
// pictures: a wheel of 10,000 pixels asked for two pictures of 20,000 a
// side (1.6 GB each).
TEST(Wheels, AHugeWheelSeenThroughAWindowCostsTheWindowsPixels) {
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child under ThreadSanitizer";
  for (TOwned<TMZBasicHueWheel>& wheel : ThreeWheels()) {
    SCOPED_TRACE(wheel->ClassName());
    // Drawn once here, so the child starts nothing the drawing sets up once.
    DrawSeen(wheel.get(), 200, 200, 0, 0);
    wheel->SetBounds(0, 0, 10000, 10000);
    const int64_t growth = PeakGrowthMiB(size_t(1600) << 20, [&] {
      DrawSeen(wheel.get(), 200, 200, 9800, 4900);
      DrawSeen(wheel.get(), 200, 200, 4900, 0);
    });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 100);
  }
}

// Drawn 20 pixels in on a larger surface, a wheel leaves everything around
// its rectangle as it was: the hue wheel's pointers of a large PointerSize
// (turned, or past half the width) and the markers of the smallest wheels
// would reach beyond it.
TEST(Wheels, AWheelDrawsNothingOutsideItsRectangle) {
  struct TCase {
    const char* Name;
    std::function<TOwned<TMZBasicHueWheel>()> Make;
  } cases[] = {
      {"hue wheel, PointerSize 0.4 turned", [] {
         TOwned<TMZBasicHueWheel> w(TMZHueWheel::Create(nullptr));
         static_cast<TMZHueWheel*>(w.get())->SetPointerSize(0.4f);
         w->SetHue(0.125f);
         return w;
       }},
      {"hue wheel, PointerSize 1", [] {
         TOwned<TMZBasicHueWheel> w(TMZHueWheel::Create(nullptr));
         static_cast<TMZHueWheel*>(w.get())->SetPointerSize(1);
         return w;
       }},
      {"HSV wheel of 5 x 5", [] {
         TOwned<TMZBasicHueWheel> w(TMZHSVWheel::Create(nullptr));
         w->SetBounds(0, 0, 5, 5);
         return w;
       }},
      {"hue and saturation wheel of 5 x 5", [] {
         TOwned<TMZBasicHueWheel> w(TMZHueSaturationWheel::Create(nullptr));
         w->SetBounds(0, 0, 5, 5);
         return w;
       }},
  };
  constexpr TAlphaColor Ground = 0xFF123456;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TMZBasicHueWheel> wheel = c.Make();
    const int32_t W = wheel->Width(), H = wheel->Height();
    CXBitmap surface = CanvexaTest::New<TCXBitmap>(W + 40, H + 40);
    {
      CXGraphics graphics = CanvexaTest::New<TCXGraphics>(CXImage(surface));
      graphics->Clear(Ground);
      graphics->TranslateTransform(20, 20);
      wheel->Draw(graphics);
    }
    int32_t outside = 0, inside = 0;
    for (int32_t y = 0; y < H + 40; ++y)
      for (int32_t x = 0; x < W + 40; ++x) {
        const bool in = x >= 20 && y >= 20 && x < 20 + W && y < 20 + H;
        if (surface->GetPixel(x, y) != Ground) ++(in ? inside : outside);
      }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0) << "the wheel is drawn";
  }
}

TEST(Wheels, BoundsStaySquareAndAtLeastFive) {
  auto wheel = Make<TMZHueWheel>();
  EXPECT_EQ(wheel->Width(), 120);
  EXPECT_EQ(wheel->Height(), 120);
  wheel->SetBounds(0, 0, 200, 150);
  EXPECT_EQ(wheel->Width(), 200);
  EXPECT_EQ(wheel->Height(), 200);
  wheel->SetBounds(0, 0, 200, 90);
  EXPECT_EQ(wheel->Width(), 90) << "a new height alone sets the width";
  wheel->SetBounds(0, 0, 3, 3);
  EXPECT_EQ(wheel->Width(), 5);
  EXPECT_EQ(wheel->Height(), 5);
}

// Every pin of the wheels: a ranged value is normalised, an empty range gives
// 0, a NaN or infinite value is refused; all take effect on the main thread.
TEST(Wheels, PinValuesAreNormalisedOnTheMainThread) {
  auto hsv = Make<TMZHSVWheel>();
  auto disc = Make<TMZHueSaturationWheel>();
  auto ring = Make<TMZHueWheel>();
  struct TRow {
    const char* Name;
    TRZBasicPin* Pin;
    std::function<float()> Get;
  };
  const std::vector<TRow> rows = {
      {"HSV hue", hsv->HuePin(), [&] { return hsv->Hue(); }},
      {"HSV saturation", hsv->SaturationPin(), [&] { return hsv->Saturation(); }},
      {"HSV value", hsv->ValuePin(), [&] { return hsv->Value(); }},
      {"disc saturation", disc->SaturationPin(), [&] { return disc->Saturation(); }},
      {"ring level", ring->LevelPin(), [&] { return ring->Level(); }},
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (const TRow& r : rows) {
    Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr);
    ASSERT_TRUE(source->Connect(r.Pin)) << r.Name;
    ProcessMainThreadExecuteQueueAll();
    source->SubmitValueRange(7, 0, 10);
    EXPECT_NE(r.Get(), 0.7f) << r.Name << ": not before the main thread runs it";
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(r.Get(), 0.7f) << r.Name;
    source->SubmitValueRange(nan, 0, 1);
    source->SubmitValueRange(inf, 0, 1);
    source->SubmitValueRange(1, 0, nan);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(r.Get(), 0.7f) << r.Name << ": NaN and infinities are refused";
    source->SubmitValueRange(3, 3, 3);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(r.Get(), 0.0f) << r.Name << ": an empty range gives 0";
  }
}

// A fast stream into the pins while the main thread is busy leaves one step
// per pin, which sets the newest value (each value queued a step of its own).
TEST(Wheels, AStreamIntoAPinWaitsAsOneStepSettingTheNewest) {
  auto hsv = Make<TMZHSVWheel>();
  TChanges changes;
  hsv->SetOnChange(TNotifyEvent(&changes, &TChanges::Changed));
  Ref<TRZRealRangedSourcePin> hue = TRZRealRangedSourcePin::Create(nullptr);
  Ref<TRZRealRangedSourcePin> value = TRZRealRangedSourcePin::Create(nullptr);
  ASSERT_TRUE(hue->Connect(hsv->HuePin()));
  ASSERT_TRUE(value->Connect(hsv->ValuePin()));
  ProcessMainThreadExecuteQueueAll();
  const size_t before = MainThreadExecutePending();
  std::thread worker([&] {
    for (int32_t i = 1; i <= 5000; ++i) {
      hue->SubmitValueRange(i % 1000, 0, 1000);
      value->SubmitValueRange(i % 100, 0, 100);
    }
  });
  worker.join();
  EXPECT_EQ(MainThreadExecutePending() - before, 2u) << "one step for each pin";
  ProcessMainThreadExecuteQueueAll();
  EXPECT_FLOAT_EQ(hsv->Hue(), 0.0f) << "5000 % 1000";
  hue->SubmitValueRange(250, 0, 1000);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_FLOAT_EQ(hsv->Hue(), 0.25f) << "a value after the step ran has a step of its own";
  EXPECT_FLOAT_EQ(hsv->Value(), 0.0f);
  EXPECT_EQ(changes.Count, 2) << "the value's step and the second hue step (the first hue was 0 already)";
}

TEST(Wheels, QueuedPinValuesGoWithTheWheel) {
  Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr);
  {
    auto wheel = Make<TMZHSVWheel>();
    ASSERT_TRUE(source->Connect(wheel->HuePin()));
    ProcessMainThreadExecuteQueueAll();
    source->SubmitValueRange(0.25, 0, 1);
  }
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 0u);
}

// An OnChange that frees its own wheel, run by a pin's value on the main
// thread: the change is the last the wheel makes. The setter went on to
// invalidate the freed wheel (ASan).
TEST(Wheels, AnOnChangeHandlerMayFreeItsOwnWheel) {
  const struct {
    const char* Name;
    std::function<TMZBasicHueWheel*()> Make;
    std::function<TRZBasicPin*(TMZBasicHueWheel*)> Pin;
  } rows[] = {
      {"HSV hue", [] { return TMZHSVWheel::Create(nullptr); }, [](TMZBasicHueWheel* W) { return W->HuePin(); }},
      {"HSV saturation", [] { return TMZHSVWheel::Create(nullptr); },
       [](TMZBasicHueWheel* W) { return static_cast<TMZHSVWheel*>(W)->SaturationPin(); }},
      {"HSV value", [] { return TMZHSVWheel::Create(nullptr); },
       [](TMZBasicHueWheel* W) { return static_cast<TMZHSVWheel*>(W)->ValuePin(); }},
      {"disc hue", [] { return TMZHueSaturationWheel::Create(nullptr); },
       [](TMZBasicHueWheel* W) { return W->HuePin(); }},
      {"ring hue", [] { return TMZHueWheel::Create(nullptr); }, [](TMZBasicHueWheel* W) { return W->HuePin(); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TKVFreeOnce<TMZBasicHueWheel> handler;
    TMZBasicHueWheel* wheel = r.Make();
    handler.Owned = wheel;
    Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr);
    ASSERT_TRUE(source->Connect(r.Pin(wheel)));
    ProcessMainThreadExecuteQueueAll();
    wheel->SetOnChange(TNotifyEvent(&handler, &TKVFreeOnce<TMZBasicHueWheel>::Notify));
    source->SubmitValueRange(3, 0, 10);
    ProcessMainThreadExecuteQueueAll();
    TOwned<TMZBasicHueWheel> left(handler.Owned.load()); // when its handler never ran
    EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by its handler";
    EXPECT_EQ(handler.Calls.load(), 1);
    EXPECT_FALSE(source->IsConnected());
  }
}

TEST(Wheels, APressOutsideTheBandAnswersFalseADragFollowsTheAngle) {
  auto ring = Make<TMZHueWheel>();
  ring->SetBounds(0, 0, 201, 201);
  // Centre 100, 100; outer radius (1 - 0.04) x 200 / 2 = 96, band 19.2 wide.
  EXPECT_FALSE(ring->PositionAt(100 + 40, 100, false, true)) << "inside the ring";
  EXPECT_FALSE(ring->PositionAt(100 + 99, 100, false, true)) << "outside the ring";
  EXPECT_TRUE(ring->PositionAt(100, 100 - 90, false, true));
  EXPECT_FLOAT_EQ(ring->Hue(), 0.25f) << "up is a quarter turn counter-clockwise";
  EXPECT_TRUE(ring->PositionAt(100 - 20, 100, true, false)) << "a drag leaves the band";
  EXPECT_FLOAT_EQ(ring->Hue(), 0.5f);
  EXPECT_TRUE(ring->PositionAt(100, 100 + 3, true, false));
  EXPECT_FLOAT_EQ(ring->Hue(), 0.75f);

  auto hsv = Make<TMZHSVWheel>();
  hsv->SetBounds(0, 0, 201, 201);
  EXPECT_FALSE(hsv->PositionAt(100 + 99, 100, false, true));
  EXPECT_TRUE(hsv->PositionAt(100 + 90, 100, false, true));
  EXPECT_FLOAT_EQ(hsv->Hue(), 0.0f);
}

TEST(Wheels, TheHSVTrianglesCornersPickValueAndSaturation) {
  auto hsv = Make<TMZHSVWheel>();
  hsv->SetBounds(0, 0, 201, 201);
  // R = 96 - 19.2 = 76.8 at hue 0: the hue corner right, black up-left,
  // white down-left; each pressed a little towards the centre.
  const double R = 76.8, k = 0.9;
  const double c30 = std::cos(M_PI / 6);
  auto press = [&](double AX, double AY) {
    return hsv->PositionAt(int32_t(std::lround(100 + k * AX)), int32_t(std::lround(100 + k * AY)), false, true);
  };
  ASSERT_TRUE(press(-R / 2, R * c30));
  EXPECT_GT(hsv->Value(), 0.85f) << "white corner";
  ASSERT_TRUE(press(-R / 2, -R * c30));
  EXPECT_LT(hsv->Value(), 0.15f) << "black corner";
  EXPECT_LT(hsv->Saturation(), 0.15f);
  ASSERT_TRUE(press(R, 0));
  EXPECT_LT(hsv->Value(), 0.15f) << "hue corner";
  EXPECT_GT(hsv->Saturation(), 0.85f);
  // A drag that leaves the triangle stays on its circle.
  EXPECT_TRUE(hsv->PositionAt(200, 100, true, false));
  EXPECT_NEAR(hsv->Saturation(), 1.0f, 0.05f);
  EXPECT_FLOAT_EQ(hsv->Hue(), 0.0f) << "the triangle's drag leaves the hue";
}

TEST(Wheels, RegisteredOnTheirPageTheHueWheelSwapped) {
  struct TRow {
    TClass Class;
    bool OnPage;
  };
  for (const TRow& r : {TRow{TMZHSVWheel::ClassInfo(), true}, TRow{TMZHueSaturationWheel::ClassInfo(), true},
                        TRow{TMZHueWheelLayer::ClassInfo(), true}, TRow{TMZHueWheel::ClassInfo(), false}}) {
    const auto* category = GetClassAttribute<CategoryAttribute>(r.Class, false);
    EXPECT_EQ(category != nullptr, r.OnPage) << r.Class->ClassName();
    if (category) {
      EXPECT_EQ(category->Categories(), (std::vector<TClassCategoryClass>{THueblyToolbarCategory::ClassInfo()}));
    }
  }
}

// The three wheels side by side, each 120 x 120 on grey.
TEST(WheelPictures, TheThreeWheels) {
  CXBitmap surface = CanvexaTest::New<TCXBitmap>(360, 120);
  auto hsv = Make<TMZHSVWheel>();
  hsv->SetHue(0.1f);
  hsv->SetSaturation(0.7f);
  hsv->SetValue(0.3f);
  auto disc = Make<TMZHueSaturationWheel>();
  disc->SetHue(0.6f);
  disc->SetSaturation(0.5f);
  auto ring = Make<TMZHueWheel>();
  ring->SetHue(0.3f);
  ring->SetColorMode(hcmHLV);
  ring->SetLevel(0.8f);
  {
    CXGraphics graphics = CanvexaTest::New<TCXGraphics>(CXImage(surface));
    graphics->Clear(0xFF606060);
    int32_t x = 0;
    for (TMZBasicHueWheel* wheel : std::initializer_list<TMZBasicHueWheel*>{hsv.get(), disc.get(), ring.get()}) {
      graphics->ResetTransform();
      graphics->TranslateTransform(float(x), 0);
      wheel->Draw(graphics);
      x += 120;
    }
  }
  // The HSV ring's hue 0 at the right, a quarter turn on at the top.
  EXPECT_TRUE(CanvexaTest::ColorNear(surface->GetPixel(113, 60), 0xFFFF0000, 40));
  EXPECT_TRUE(CanvexaTest::ColorNear(surface->GetPixel(60, 7), MZHSLToRGB(90, 1, 0.5), 40));
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*surface, "wheels"));
}

// Four workers drive the pins of a wheel, a label and a text box while the
// main thread paints them and runs what the pins hand it.
TEST(WheelThreads, FourWorkersDrivePinsWhileThePicturesPaint) {
  auto hsv = Make<TMZHSVWheel>();
  auto label = Make<TJQLabel>();
  auto box = Make<TJQTextBox>();
  Ref<TRZRealRangedSourcePin> hue = TRZRealRangedSourcePin::Create(nullptr);
  Ref<TRZRealRangedSourcePin> value = TRZRealRangedSourcePin::Create(nullptr);
  Ref<TRZStringSourcePin> text = TRZStringSourcePin::Create(nullptr);
  Ref<TRZStringSourcePin> typed = TRZStringSourcePin::Create(nullptr);
  ASSERT_TRUE(hue->Connect(hsv->HuePin()));
  ASSERT_TRUE(value->Connect(hsv->ValuePin()));
  ASSERT_TRUE(text->Connect(label->InputPin()));
  ASSERT_TRUE(typed->Connect(box->StatePin()));
  std::atomic<int32_t> running{4};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  auto work = [&](std::function<void(int32_t)> ASend) {
    for (int32_t i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i) ASend(i);
    --running;
  };
  std::vector<std::thread> workers;
  workers.emplace_back(work, [&](int32_t i) { hue->SubmitValueRange(i % 100, 0, 100); });
  workers.emplace_back(work, [&](int32_t i) { value->SubmitValueRange(i % 10, 0, 10); });
  workers.emplace_back(work, [&](int32_t i) { text->SetValue(IntToStr(i)); });
  workers.emplace_back(work, [&](int32_t i) { typed->SetValue("t" + IntToStr(i)); });
  CXBitmap surface = CanvexaTest::New<TCXBitmap>(130, 130);
  CXGraphics graphics = CanvexaTest::New<TCXGraphics>(CXImage(surface));
  std::vector<uint32_t> pixels(125 * 25);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (running > 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the workers did not finish";
    hsv->Draw(graphics);
    label->IntRender(0, 0, 125, 25, pixels.data(), 125, 25);
    (void)box->Text();
    ProcessMainThreadExecuteQueueAll();
  }
  for (std::thread& t : workers) t.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(box->Text(), typed->GetValue());
  EXPECT_EQ(label->Caption(), text->GetValue());
}

} // namespace
} // namespace Korvane::Testing
