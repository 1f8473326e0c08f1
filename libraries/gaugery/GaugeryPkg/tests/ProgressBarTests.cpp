// The progress bar: its frame at every angle, the colour groups and the
// shaded texture columns (against columns worked out independently), the
// blocks of the value bar, the track, its goldens as a control, a layer and
// pixels, its forms and registration, and values set on other threads while
// it paints.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "CanvexaTestSupport.h"
#include "GaugeFormsTestSupport.h"
#include "KRProgressBar.h"
#include "KVCanvasImpl.h"
#include "MemoryCapTestSupport.h"
#include "Korvane.Controls.h"
#include "Korvane.MainThread.h"
#include "OwnedTestSupport.h"
#include "Vcl.Graphics.h"
#include "Korvane.Sanitizers.h"
#include "ShownPartTestSupport.h"

namespace Korvane::Testing {
namespace {

std::vector<uint32_t> Render(TKRBasicProgressBar* ABar, uint32_t ABack = 0) {
  const int32_t W = ABar->Width(), H = ABar->Height();
  std::vector<uint32_t> pixels(size_t(W) * H, ABack);
  ABar->IntRender(0, 0, W, H, pixels.data(), W, H);
  return pixels;
}

// A bar without bevels, border or gap: the value bar spans the whole inside.
void Plain(TKRBasicProgressBar* ABar) {
  ABar->Border()->BevelOuter()->SetStyle(bvsNone);
  ABar->Border()->BevelInner()->SetStyle(bvsNone);
  ABar->Border()->Width()->SetValue(0);
  ABar->Border()->Gap()->SetValue(0);
  ABar->Border()->CornerRadius()->SetValue(0);
  ABar->Border()->SetColor(0x00000000);
}

TJQColorItem* AddColor(TKRBasicProgressBar* ABar, TAlphaColor AColor, float ARange = 1, bool ADiscrete = false) {
  auto* item = static_cast<TJQColorItem*>(ABar->Gauge()->Colors()->Add());
  item->SetColor(AColor);
  item->SetRange(ARange);
  item->SetDiscrete(ADiscrete);
  return item;
}

// ---------------------------------------------------------------------------
// Frame

// On the axes the bar fills the control; at any other angle its four corners
// lie inside the control and it touches two opposite edges.
TEST(ProgressBarFrame, AxesFillTheControlAndOtherAnglesFitTurned) {
  struct Case {
    int32_t W, H;
    float Angle;
    float T, L, XT, YT; // expected on the axes
  };
  const Case cases[] = {
      {584, 14, 0, 14, 584, 0, 0},     {584, 14, 90, 584, 14, 0, 13},   {584, 14, 180, 14, 584, 583, 13},
      {584, 14, 270, 584, 14, 583, 0}, {150, 20, 0, 20, 150, 0, 0},     {150, 20, 90, 150, 20, 0, 19},
      {150, 20, 180, 20, 150, 149, 19}, {150, 20, 270, 150, 20, 149, 0}, {150, 20, 359.995f, 20, 150, 0, 0},
  };
  for (const Case& c : cases) {
    TOwned<TKRProgressBar> bar;
    bar->SetBounds(0, 0, c.W, c.H);
    bar->Rotation()->SetAngle(c.Angle);
    const auto p = bar->CalculateBarParams(float(c.W - 1), float(c.H - 1));
    EXPECT_FLOAT_EQ(p.T, c.T) << c.W << "x" << c.H << " at " << c.Angle;
    EXPECT_FLOAT_EQ(p.L, c.L) << c.W << "x" << c.H << " at " << c.Angle;
    EXPECT_FLOAT_EQ(p.XT, c.XT) << c.W << "x" << c.H << " at " << c.Angle;
    EXPECT_FLOAT_EQ(p.YT, c.YT) << c.W << "x" << c.H << " at " << c.Angle;
  }
  for (const auto& [W, H] : {std::pair{584, 14}, std::pair{150, 20}, std::pair{150, 150}})
    for (float angle : {30.0f, 60.0f, 120.0f, 200.0f, 300.0f}) {
      TOwned<TKRProgressBar> bar;
      bar->SetBounds(0, 0, W, H);
      bar->Rotation()->SetAngle(angle);
      const auto p = bar->CalculateBarParams(float(W - 1), float(H - 1));
      EXPECT_FLOAT_EQ(p.T, float(H) * 0.7f) << angle;
      const double a = -angle * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
      double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
      for (const auto& [u, v] : {std::pair{0.0, 0.0}, std::pair{double(p.L), 0.0}, std::pair{0.0, double(p.T)},
                                std::pair{double(p.L), double(p.T)}}) {
        const double x = p.XT + u * c - v * s, y = p.YT + u * s + v * c;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
      if (p.L > 0) {
        // Within the half pixel the rounded length may add.
        EXPECT_GE(minX, -1.5) << W << "x" << H << " at " << angle;
        EXPECT_LE(maxX, W + 0.5) << W << "x" << H << " at " << angle;
        EXPECT_GE(minY, -1.5) << W << "x" << H << " at " << angle;
        EXPECT_LE(maxY, H + 0.5) << W << "x" << H << " at " << angle;
        EXPECT_TRUE(maxX - minX > W - 2.5 || maxY - minY > H - 2.5) << "largest bar at " << angle;
      }
    }
}

// ---------------------------------------------------------------------------
// Texture

TEST(ProgressBarTexture, ColourGroupsFollowDiscreteItemsAndRanges) {
  TOwned<TKRProgressBar> bar;
  auto groups = KRProgressBarColorGroups(bar->Gauge()->Colors());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_TRUE(groups[0].Colors.empty());
  EXPECT_EQ(groups[0].Coefficient, 1);

  AddColor(bar.Object, 0xFFFF0000, 1, true);
  AddColor(bar.Object, 0xFF00FF00, 1);
  AddColor(bar.Object, 0xFF0000FF, 2);
  groups = KRProgressBarColorGroups(bar->Gauge()->Colors());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_FLOAT_EQ(groups[0].Coefficient, 0.25f);
  ASSERT_EQ(groups[0].Colors.size(), 1u);
  EXPECT_EQ(groups[0].Colors[0], (std::pair{0.0f, TAlphaColor(0xFFFF0000)}));
  EXPECT_FLOAT_EQ(groups[1].Coefficient, 0.75f);
  ASSERT_EQ(groups[1].Colors.size(), 2u);
  EXPECT_EQ(groups[1].Colors[0].first, 0);
  EXPECT_EQ(groups[1].Colors[1].first, 1);

  // The flat texture: a solid first quarter, then the gradient from green to blue.
  bar->Gauge()->SetKind(bkFlat);
  Plain(bar.Object);
  bar->SetBounds(0, 0, 101, 21);
  Render(bar.Object);
  CXBitmap texture = bar->BrushBitmap();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetWidth(), 102) << "the bar's length 101, plus one";
  EXPECT_EQ(texture->GetPixel(1, 5), 0xFFFF0000u);
  EXPECT_EQ(texture->GetPixel(24, 5), 0xFFFF0000u);
  EXPECT_TRUE(CanvexaTest::ColorNear(texture->GetPixel(26, 5), 0xFF00FF00, 12));
  EXPECT_TRUE(CanvexaTest::ColorNear(texture->GetPixel(100, 5), 0xFF0000FF, 12));

  // Ranges summing to 0: every item takes an equal share.
  for (int i = 0; i < 3; ++i) static_cast<TJQColorItem*>(bar->Gauge()->Colors()->Items(i))->SetRange(0);
  groups = KRProgressBarColorGroups(bar->Gauge()->Colors());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_NEAR(groups[0].Coefficient, 1.0 / 3, 1e-6);
  EXPECT_NEAR(groups[1].Coefficient, 2.0 / 3, 1e-6);

  // One colour: a texture one pixel wide.
  bar->Gauge()->Colors()->Clear();
  AddColor(bar.Object, 0xFF123456);
  Render(bar.Object);
  ASSERT_TRUE(bar->BrushBitmap());
  EXPECT_EQ(bar->BrushBitmap()->GetWidth(), 1);
}

// Columns shaded as the fixture (progress-shading.py) works them out.
TEST(ProgressBarTexture, ShadedColumnsMatchTheWorkedOutFixture) {
  std::ifstream in(std::string(CANVEXA_FIXTURES) + "/progress-shading.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    uint32_t color = 0;
    int32_t height = 0;
    fields >> kind >> std::hex >> color >> std::dec >> height;
    std::vector<uint32_t> expected(height);
    for (auto& e : expected) fields >> std::hex >> e;
    for (bool reversed : {false, true}) {
      CXBitmap b = CanvexaTest::New<TCXBitmap>(3, height);
      KRShadeColumn(*b, color, height, 1, kind == "glass", reversed);
      for (int32_t k = 0; k < height; ++k)
        EXPECT_EQ(b->GetPixel(1, reversed ? height - 1 - k : k), expected[k]) << line << " row " << k;
      EXPECT_EQ(b->GetPixel(0, 0), 0u) << "other columns stay";
    }
    ++checked;
  }
  EXPECT_EQ(checked, 16);
}

TEST(ProgressBarTexture, RainbowAndReversalInsideTheLowerHalfTurnOnly) {
  EXPECT_EQ(TKRBasicProgressBar::ValueToColorRGB(0, 100), 0xFF0000FFu);
  EXPECT_EQ(TKRBasicProgressBar::ValueToColorRGB(25, 100), 0xFF00FFFFu);
  EXPECT_EQ(TKRBasicProgressBar::ValueToColorRGB(50, 100), 0xFF00FF00u);
  EXPECT_EQ(TKRBasicProgressBar::ValueToColorRGB(100, 100), 0xFFFF0000u);
  EXPECT_EQ(TKRBasicProgressBar::ValueToColorRGB(200, 100), 0xFFFF0000u);
  EXPECT_EQ(TKRBasicProgressBar::ValueToColorRGB(std::nan(""), 100), 0xFF0000FFu);
  // A single metal colour: the column as drawn upright and turned.
  auto column = [](float AAngle) {
    TOwned<TKRProgressBar> bar;
    bar->SetBounds(0, 0, 150, 150);
    bar->Gauge()->SetKind(bkMetal);
    AddColor(bar.Object, 0xFF3366CC);
    bar->Rotation()->SetAngle(AAngle);
    Render(bar.Object);
    std::vector<uint32_t> c;
    CXBitmap t = bar->BrushBitmap();
    for (int32_t y = 0; t && y < t->GetHeight(); ++y) c.push_back(t->GetPixel(0, y));
    return c;
  };
  const std::vector<uint32_t> upright = column(134);
  ASSERT_GT(upright.size(), 4u);
  const std::vector<uint32_t> flipped(upright.rbegin(), upright.rend());
  ASSERT_NE(upright, flipped);
  for (const auto& [angle, reversed] : {std::pair{135.0f, false}, std::pair{136.0f, true}, std::pair{314.0f, true},
                                       std::pair{315.0f, false}, std::pair{45.0f, false}})
    EXPECT_EQ(column(angle), reversed ? flipped : upright) << angle;
}

// ---------------------------------------------------------------------------
// Value bar

// A 129 x 21 plain bar, Max 128: the inside is 128 long; blocks of 33 with a
// gap of 4 start at 0, 37, 74, 111.
struct BlockBar {
  TOwned<TKRProgressBar> Bar;
  BlockBar() {
    Plain(Bar.Object);
    Bar->SetBounds(0, 0, 129, 21);
    Bar->SetMax(128);
    Bar->SetColor(0xFFFFFFFF);
    Bar->Gauge()->SetKind(bkFlat);
    AddColor(Bar.Object, 0xFFFF0000);
    Bar->Gauge()->Blocks()->SetEnabled(true);
    Bar->Gauge()->Blocks()->Gap()->SetValue(0.03125f);
    Bar->Gauge()->Blocks()->Size()->SetValue(0.25f);
  }
  // Which of the four block slots show the value colour just after their start.
  std::vector<bool> Lit(double AValue) {
    Bar->SetValue(AValue);
    const std::vector<uint32_t> p = Render(Bar.Object, 0xFF000000);
    std::vector<bool> lit;
    for (int32_t x : {2, 39, 76, 113}) lit.push_back(p[size_t(10) * 129 + x] == 0xFFFF0000u);
    return lit;
  }
};

TEST(ProgressBarValue, BlocksLightOnlyWhenTheyEndBeforeTheValue) {
  BlockBar b;
  using V = std::vector<bool>;
  EXPECT_EQ(b.Lit(0), (V{false, false, false, false}));
  EXPECT_EQ(b.Lit(70), (V{true, false, false, false})) << "a value ending at a block's end leaves it unlit";
  EXPECT_EQ(b.Lit(70.5), (V{true, true, false, false}));
  EXPECT_EQ(b.Lit(128), (V{true, true, true, false})) << "the last slot does not fit whole";
  b.Bar->Gauge()->Blocks()->SetMonolithic(false);
  EXPECT_EQ(b.Lit(70), (V{true, true, false, false})) << "cut blocks: the last one drawn to the value";
  EXPECT_EQ(b.Lit(80), (V{true, true, true, false}));
  EXPECT_EQ(b.Lit(128), (V{true, true, true, true}));
  // The gaps between blocks never light.
  b.Bar->SetValue(128);
  const std::vector<uint32_t> p = Render(b.Bar.Object, 0xFF000000);
  EXPECT_NE(p[size_t(10) * 129 + 35], 0xFFFF0000u);
}

TEST(ProgressBarValue, MonochromeBlocksTakeTheColourAtTheirCentre) {
  BlockBar b;
  b.Bar->Gauge()->Colors()->Clear();
  AddColor(b.Bar.Object, 0xFFFF0000);
  AddColor(b.Bar.Object, 0xFF0000FF);
  b.Bar->SetValue(128);
  auto edges = [&] {
    const std::vector<uint32_t> p = Render(b.Bar.Object, 0xFF000000);
    return std::pair{p[size_t(10) * 129 + 40], p[size_t(10) * 129 + 68]};
  };
  const auto [left, right] = edges();
  EXPECT_GT(CanvexaTest::ColorDistance(left, right), 40) << "the texture runs along a block";
  b.Bar->Gauge()->Blocks()->SetMonochrome(true);
  const auto [l2, r2] = edges();
  EXPECT_EQ(l2, r2);
  // The centre of the second slot (37 + 16.5, rounded half to even: 54).
  EXPECT_EQ(l2, b.Bar->BrushBitmap()->GetPixel(54, 10));
}

TEST(ProgressBarValue, TrackCoversTheRangeAndTheValueBarItsShare) {
  TOwned<TKRProgressBar> bar;
  Plain(bar.Object);
  bar->SetBounds(0, 0, 101, 11);
  bar->Gauge()->SetKind(bkFlat);
  AddColor(bar.Object, 0xFFFF0000);
  bar->Gauge()->Background()->SetColor(0xFF00FF00);
  const auto at = [&](int32_t x) { return Render(bar.Object)[size_t(5) * 101 + x]; };
  struct Case {
    double Min, Max, Value;
    uint32_t At10, At60;
  };
  const Case cases[] = {
      {0, 100, 0, 0xFF00FF00, 0xFF00FF00},   {0, 100, 50, 0xFFFF0000, 0xFF00FF00},
      {0, 100, 100, 0xFFFF0000, 0xFFFF0000}, {0, 100, 250, 0xFFFF0000, 0xFFFF0000},
      {50, 50, 50, 0xFF00FF00, 0xFF00FF00},  {-100, 100, 0, 0xFFFF0000, 0xFF00FF00},
      // A range wider than the largest double (its share overflowed: no value bar).
      {-1e308, 1e308, 0, 0xFFFF0000, 0xFF00FF00}, {-1e308, 1e308, 1e308, 0xFFFF0000, 0xFFFF0000},
  };
  for (const Case& c : cases) {
    bar->SetMin(c.Min);
    bar->SetMax(c.Max);
    bar->SetValue(c.Value);
    EXPECT_EQ(at(10), c.At10) << c.Min << ".." << c.Max << " at " << c.Value;
    EXPECT_EQ(at(60), c.At60) << c.Min << ".." << c.Max << " at " << c.Value;
  }
  // A value change keeps both caches; a range change rebuilds them.
  bar->SetMin(0);
  bar->SetMax(100);
  Render(bar.Object);
  const CXBitmap texture = bar->BrushBitmap(), back = bar->BackgroundBitmap();
  bar->SetValue(30);
  Render(bar.Object);
  EXPECT_EQ(bar->BrushBitmap().Get(), texture.Get());
  EXPECT_EQ(bar->BackgroundBitmap().Get(), back.Get());
  bar->Gauge()->SetKind(bkGlass);
  EXPECT_FALSE(bar->BrushBitmap());
  EXPECT_FALSE(bar->BackgroundBitmap());
}

// The background holds what the target shows: seen through windows a bar
// draws the pixels of its whole rendering, plain and in blocks; one typed
// longer than a bitmap (which drew no background: its picture was refused)
// draws its track, and one of 15,000 x 15,000 (900 MB of background)
// costs the window it is seen through.
TEST(ProgressBarValue, ItsBackgroundHoldsWhatTheTargetShows) {
  for (const bool blocks : {false, true}) {
    SCOPED_TRACE(blocks ? "blocks" : "plain");
    TOwned<TKRProgressBarLayer> bar;
    bar->SetBounds(0, 0, 400, 40);
    bar->Gauge()->Blocks()->SetEnabled(blocks);
    bar->Gauge()->Background()->SetBlockColor(0xFFC0C0C0);
    bar->SetValue(40);
    ExpectWindowsShowTheWholesPixels(bar.Object, {{250, 5, 100, 30}, {0, 0, 30, 40}, {0, 0, 400, 40}});
  }
  {
    TOwned<TKRProgressBarLayer> bar;
    bar->SetBounds(0, 0, 40000, 20);
    bar->Gauge()->Background()->SetColor(0xFF00FF00);
    bar->SetValue(10);
    // Far past the value bar: the track's green, shaded.
    const std::vector<uint32_t> seen = RenderShown(bar.Object, 40000, 20, 30000, 0, 100, 20);
    const uint32_t p = seen[size_t(10) * 100 + 50];
    EXPECT_TRUE((p >> 8 & 0xFF) > 200 && (p >> 16 & 0xFF) < 160) << std::hex << p;
  }
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child under ThreadSanitizer";
  TOwned<TKRProgressBarLayer> bar;
  const int64_t growth = HugeRenderGrowthMiB(bar.Object, 15000, 15000);
  EXPECT_GE(growth, 0);
  EXPECT_LT(growth, 100);
}

// A bar longer than a bitmap (whose texture was refused: no value bar at
// all) draws the value bar where it shows, with the pixels a bar a bitmap
// holds shows there: gradients along the whole bar (flat and metal, plain
// and upright; its texture's row worked out column by column) against a bar
// of 400 at the same share of its length, metal of one colour (a texture of
// one column) exactly as a bar of 30,000 shows it, and a lit block as the
// plain bar shows the same place.
TEST(ProgressBarValue, ABarLongerThanABitmapDrawsItsValueBar) {
  struct Case {
    const char* Name;
    TKRProgressBarGaugeKind Kind;
    int Colours;
    bool Blocks, Upright;
    int32_t Short, Tolerance;
  };
  for (const Case& c : {Case{"metal", bkMetal, 1, false, false, 30000, 0},
                        Case{"metal blocks", bkMetal, 2, true, false, 40000, 0},
                        Case{"metal upright", bkMetal, 2, false, true, 400, 3},
                        Case{"flat gradient", bkFlat, 2, false, false, 400, 3},
                        Case{"metal gradient", bkMetal, 2, false, false, 400, 3},
                        Case{"flat bands", bkFlat, 3, false, false, 400, 3}}) {
    SCOPED_TRACE(c.Name);
    // The window at three quarters of the bar, its value at nine tenths.
    const auto seen = [&c](int32_t ALength, int32_t AAt, bool ABlocks, double AValue = 90) {
      TOwned<TKRProgressBarLayer> bar;
      const int32_t w = c.Upright ? 20 : ALength, h = c.Upright ? ALength : 20;
      bar->SetBounds(0, 0, w, h);
      if (c.Upright) bar->Rotation()->SetAngle(90);
      bar->Gauge()->SetKind(c.Kind);
      bar->Gauge()->Colors()->Clear();
      AddColor(bar.Object, 0xFF3366CC, 1, c.Colours == 3);
      if (c.Colours >= 2) AddColor(bar.Object, 0xFFFF8000);
      if (c.Colours == 3) AddColor(bar.Object, 0xFF20C040);
      bar->Gauge()->Blocks()->SetEnabled(ABlocks);
      bar->Gauge()->Background()->SetColor(0xFF00FF00);
      bar->SetValue(AValue);
      // Upright the bar runs up.
      return c.Upright ? RenderShown(bar.Object, w, h, 0, ALength - AAt - 50, 20, 100)
                       : RenderShown(bar.Object, w, h, AAt - 50, 0, 100, 20);
    };
    // Blocks against the same bar plain: a block shows the texture's columns.
    const std::vector<uint32_t> longer = seen(40000, 30000, c.Blocks);
    const std::vector<uint32_t> shorter = seen(c.Short, c.Short / 4 * 3, false);
    const size_t middle = c.Upright ? size_t(50) * 20 + 10 : size_t(10) * 100 + 50;
    const uint32_t p = longer[middle], q = shorter[middle];
    // Not the track (what the bar shows there at no value): the value bar.
    EXPECT_NE(p, seen(40000, 30000, c.Blocks, 0)[middle]) << std::hex << p;
    if (c.Tolerance == 0 && !c.Blocks) {
      EXPECT_EQ(longer, shorter);
    } else {
      // The middle pixel (inside a block).
      for (int s = 0; s < 32; s += 8)
        EXPECT_NEAR(int(p >> s & 0xFF), int(q >> s & 0xFF), c.Tolerance) << std::hex << p << " " << q;
    }
  }
}

// Blocks of no length would never advance along the bar: nothing is drawn
// and the paint returns.
TEST(ProgressBarValue, BlocksOfNoLengthDrawNoValueBar) {
  BlockBar b;
  b.Bar->Gauge()->Blocks()->Size()->SetValue(0);
  b.Bar->Gauge()->Blocks()->Gap()->SetValue(0);
  EXPECT_EQ(b.Lit(128), (std::vector<bool>{false, false, false, false}));
}

TEST(ProgressBarValue, HeightOneDrawsNoTextureAndNoValueBar) {
  TOwned<TKRProgressBar> bar;
  bar->SetBounds(0, 0, 100, 1);
  bar->SetValue(100);
  Render(bar.Object);
  EXPECT_FALSE(bar->BrushBitmap());
}

// A corner radius far past the bar's half height gives bevel arcs far larger
// than the bar: they cost what the bar shows, and the value bar is still drawn.
TEST(ProgressBarValue, AHugeCornerRadiusStillDrawsTheValueBar) {
  for (const float radius : {0.05f, 600.0f, 800.0f}) {
    SCOPED_TRACE(radius);
    TOwned<TKRProgressBar> bar;
    bar->Gauge()->SetKind(bkFlat);
    AddColor(bar.Object, 0xFFFF0000);
    bar->Border()->CornerRadius()->SetValue(radius);
    bar->SetValue(100);
    const std::vector<uint32_t> p = Render(bar.Object, 0xFF000000);
    EXPECT_EQ(p[size_t(10) * bar->Width() + 75], 0xFFFF0000u) << "the value bar's middle";
  }
}

// A border of a large negative width (a factor a file may hold) would leave
// a texture larger than any bitmap: none is built, and nothing is converted
// out of range on the way.
TEST(ProgressBarValue, BordersOfLargeNegativeWidthBuildNoTexture) {
  for (float width : {-1e30f, -3e9f, -1e6f}) {
    SCOPED_TRACE(width);
    TOwned<TKRProgressBar> bar;
    bar->SetBounds(0, 0, 100, 30);
    bar->SetValue(50);
    bar->Border()->Width()->SetValue(width);
    Render(bar.Object);
    EXPECT_FALSE(bar->BrushBitmap());
  }
}

// A border of negative width (a factor typed into the inspector) makes the
// texture larger than the bar: its bands and shading spread over that size,
// and the bar shows the part of it the bar covers. Rows: flat, metal, glass,
// each continuous, in blocks and in monochrome blocks; columns: straight,
// turned by 30 degrees, upright and turned by 200 degrees (shaded upside
// down), with borders of -8 and -1.5 of the bar's thickness.
CXBitmap NegativeBorderGallery() {
  const int32_t W = 4 * 170, H = 9 * 70;
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFFE8E8E8);
  struct Place {
    int32_t W, H;
    float Angle, Border;
  };
  const Place places[4] = {{150, 20, 0, -8}, {150, 56, 30, -8}, {24, 60, 90, -1.5f}, {150, 56, 200, -1.5f}};
  for (int kind = 0; kind < 3; ++kind)
    for (int blocks = 0; blocks < 3; ++blocks)
      for (int column = 0; column < 4; ++column) {
        const Place& at = places[column];
        TOwned<TKRProgressBar> bar;
        bar->SetBounds(0, 0, at.W, at.H);
        bar->Gauge()->SetKind(TKRProgressBarGaugeKind(kind));
        if (kind == 1) {
          bar->Gauge()->Colors()->Clear();
          AddColor(bar.Object, 0xFF3366CC);
        }
        if (kind == 2) {
          bar->Gauge()->Colors()->Clear();
          AddColor(bar.Object, 0xFF00C000, 3, true);
          AddColor(bar.Object, 0xFFFFC000, 1);
          AddColor(bar.Object, 0xFFFF0000, 1);
        }
        bar->Gauge()->Blocks()->SetEnabled(blocks > 0);
        bar->Gauge()->Blocks()->SetMonochrome(blocks == 2);
        bar->Gauge()->Background()->SetBlockColor(0xFFC0C0C0);
        bar->Rotation()->SetAngle(at.Angle);
        if (at.Angle != 0 && at.Angle != 90) bar->Rotation()->SetWidth(0.25f);
        bar->Border()->Width()->SetValue(at.Border);
        bar->SetValue(60);
        bar->IntRender(column * 170 + 4, (kind * 3 + blocks) * 70 + 4, at.W, at.H, pixels.data(), W, H);
      }
  return TCXBitmap::FromARGB(W, H, pixels);
}

TEST(ProgressBarValue, NegativeBordersShowTheTexturesPartTheBarCovers) {
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*NegativeBorderGallery(), "progress-bars-negative-border", 0, 0));
}

// A border of -720 of a 150 x 20 bar: a texture of about 14,550 x 14,420
// pixels, close to a gigabyte and seconds a paint were it made whole. The
// bar paints under a cap of a small part of that, with the pixels it showed
// when the texture was whole, straight (glass) and turned (flat).
TEST(ProgressBarValue, AHugeNegativeBorderCostsWhatTheBarShows) {
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child that starts threads cannot run under TSan";
  const std::string answer = RunUnderMemoryCap(size_t(150) << 20, [] {
    const int32_t W = 2 * 170, H = 70;
    std::vector<uint32_t> pixels(size_t(W) * H, 0xFFE8E8E8);
    for (int turned = 0; turned < 2; ++turned) {
      TOwned<TKRProgressBar> bar;
      bar->SetBounds(0, 0, 150, turned ? 56 : 20);
      if (turned) {
        bar->Gauge()->SetKind(bkFlat);
        bar->Rotation()->SetAngle(30);
        bar->Rotation()->SetWidth(0.25f);
      }
      bar->Border()->Width()->SetValue(-720);
      bar->SetValue(60);
      bar->IntRender(turned * 170 + 4, 4, bar->Width(), bar->Height(), pixels.data(), W, H);
      const CXBitmap texture = bar->BrushBitmap();
      if (!texture) throw std::runtime_error("no texture");
      if (int64_t(texture->GetWidth()) * texture->GetHeight() > 100000)
        throw std::runtime_error("a texture of " + std::to_string(texture->GetWidth()) + " x " +
                                 std::to_string(texture->GetHeight()));
    }
    const ::testing::AssertionResult same =
        CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(W, H, pixels), "progress-bars-huge-negative-border", 0, 0);
    if (!same) throw std::runtime_error(same.message());
  });
  EXPECT_EQ(answer, "ok");
}

// ---------------------------------------------------------------------------
// Goldens

// Rows: flat, metal, glass; columns: continuous, then blocks (the track's
// block colour under the unlit ones), each at 85 of 100, 584 x 14; on the
// right a 150 x 56 bar turned by 30 degrees (a quarter of its height thick,
// a lowered outer bevel) at 75.
CXBitmap Gallery() {
  const int32_t W = 760, H = 3 * 60;
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFFE8E8E8);
  for (int kind = 0; kind < 3; ++kind) {
    for (int blocks = 0; blocks < 2; ++blocks) {
      TOwned<TKRProgressBar> bar;
      bar->SetBounds(0, 0, 584, 14);
      bar->Gauge()->SetKind(TKRProgressBarGaugeKind(kind));
      if (kind == 1) AddColor(bar.Object, 0xFF3366CC);
      if (kind == 2) {
        AddColor(bar.Object, 0xFF00C000, 3, true);
        AddColor(bar.Object, 0xFFFFC000, 1);
        AddColor(bar.Object, 0xFFFF0000, 1);
      }
      bar->Gauge()->Blocks()->SetEnabled(blocks == 1);
      bar->Gauge()->Background()->SetBlockColor(0xFFC0C0C0);
      bar->SetValue(85);
      bar->IntRender(4, kind * 60 + 4 + blocks * 20, 584, 14, pixels.data(), W, H);
    }
    TOwned<TKRProgressBar> turned;
    turned->SetBounds(0, 0, 150, 56);
    turned->Gauge()->SetKind(TKRProgressBarGaugeKind(kind));
    turned->Rotation()->SetAngle(30);
    turned->Rotation()->SetWidth(0.25f);
    turned->Border()->BevelOuter()->SetStyle(bvsLowered);
    turned->SetValue(75);
    turned->IntRender(600, kind * 60 + 2, 150, 56, pixels.data(), W, H);
  }
  return TCXBitmap::FromARGB(W, H, pixels);
}

TEST(ProgressBarGolden, FlatMetalAndGlassWithAndWithoutBlocks) {
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*Gallery(), "progress-bars"));
}

TEST(ProgressBarGolden, ControlLayerAndPixelsAgree) {
  TOwned<TKRProgressBar> bar;
  bar->SetBounds(0, 0, 584, 14);
  bar->SetColor(0xFFF2F9FF);
  bar->Gauge()->Blocks()->SetEnabled(true);
  bar->SetValue(45);
  ExpectFormsAgree(bar.Object);
}

// ---------------------------------------------------------------------------
// Forms

TEST(ProgressBarForms, DefaultsElementMatrixLayerAndPins) {
  TOwned<TKRProgressBar> bar;
  EXPECT_EQ(bar->Width(), 150);
  EXPECT_EQ(bar->Height(), 20);
  EXPECT_EQ(bar->Color(), 0xFFFFFFFFu);
  EXPECT_EQ(bar->Gauge()->Kind(), bkGlass);
  EXPECT_TRUE(bar->Gauge()->Blocks()->Monolithic());
  EXPECT_FLOAT_EQ(bar->Border()->BevelOuter()->Width()->Value(), 0.05f);
  EXPECT_FLOAT_EQ(bar->Border()->BevelInner()->Width()->Value(), 0.05f);
  EXPECT_EQ(bar->Border()->BevelInner()->Style(), bvsLowered);
  // A new colour takes the first palette colour.
  EXPECT_EQ(static_cast<TJQColorItem*>(bar->Gauge()->Colors()->Add())->Color(), 0xFF00FF00u);

  // A pin value with a range sets Min, Max, then Value.
  bar->OnSetValueEvent(nullptr, 30, 10, 50, true, false);
  EXPECT_EQ(bar->Min(), 10);
  EXPECT_EQ(bar->Max(), 50);
  EXPECT_EQ(bar->Value(), 30);

  TOwned<TKRExternalProgressBarMatrixLayer> layer;
  EXPECT_FLOAT_EQ(layer->Size()->Width(), 0.6f);
  EXPECT_FLOAT_EQ(layer->Size()->Height(), 0.2f);
  EXPECT_FLOAT_EQ(layer->Position()->X(), 0);
  EXPECT_FLOAT_EQ(layer->Position()->Y(), 0);
  layer->SetValue(100);
  std::vector<uint32_t> matrix(32 * 16, 0);
  layer->Render(matrix.data(), 32, 16);
  int32_t right = 0, bottom = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x)
      if (matrix[size_t(y) * 32 + x] >> 24) right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
  EXPECT_EQ(right, 19) << "0.6 of 32";
  EXPECT_EQ(bottom, 3) << "0.2 of 16";
  layer->SetVisible(false);
  std::vector<uint32_t> hidden(32 * 16, 0);
  layer->Render(hidden.data(), 32, 16);
  EXPECT_EQ(hidden, std::vector<uint32_t>(32 * 16, 0));

  TOwned<TKRProgressBarElement> element;
  EXPECT_FLOAT_EQ(element->Size()->Width(), 0.3f);
  EXPECT_FLOAT_EQ(element->Size()->Height(), 0.05f);
  EXPECT_FLOAT_EQ(element->Position()->Y(), 0.5f);
  element->SetMinMaxValue(-5, 5, 2);
  EXPECT_EQ(element->Min(), -5);
  EXPECT_EQ(element->Max(), 5);
  EXPECT_EQ(element->Value(), 2);
}

TEST(ProgressBarForms, HostPassesItsValuesToItsElements) {
  TOwned<TKRProgressBar> host;
  TKRProgressBarElement* element = TKRProgressBarElement::Create(host.Object);
  host->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(element));
  host->SetMax(200);
  host->SetValue(120);
  EXPECT_EQ(element->Max(), 200);
  EXPECT_EQ(element->Value(), 120);
}

TEST(ProgressBarRegistration, ClassesUnderGauges) {
  KRProgressBar::RegisterPkg();
  auto has = [](TClass AList, TClass AClass) {
    const auto v = KVGetRegisteredComponentElements(AList, "Gauges");
    return std::find(v.begin(), v.end(), AClass) != v.end();
  };
  EXPECT_TRUE(has(TKVGaugeComponentElements::ClassInfo(), TKRProgressBarElement::ClassInfo()));
  EXPECT_TRUE(has(TKVComponentElements::ClassInfo(), TKRExternalProgressBarElement::ClassInfo()));
  EXPECT_TRUE(has(TKVMatrixComponentElements::ClassInfo(), TKRExternalProgressBarMatrixLayer::ClassInfo()));
  EXPECT_EQ(GetClass("TKRExternalProgressBarMatrixElement"), TKRExternalProgressBarMatrixElement::ClassInfo());
}

// ---------------------------------------------------------------------------
// Threads

// Four threads set Value, Min and Max while the bar paints: a range change
// drops the caches only between paints (run under TSan and ASan).
TEST(ProgressBarThreads, FourThreadsSetValuesAndRangeWhileItPaints) {
  TOwned<TKRProgressBar> bar;
  bar->SetBounds(0, 0, 120, 16);
  bar->Gauge()->Blocks()->SetEnabled(true);
#if defined(KV_TSAN) || defined(KV_ASAN)
  const int sets = 3000;
#else
  const int sets = 100000;
#endif
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < sets && std::chrono::steady_clock::now() < deadline; ++i) {
        switch ((i + t) % 3) {
        case 0: bar->SetValue(double((i * 7 + t * 13) % 101)); break;
        case 1: bar->SetMin(double(i % 10)); break;
        default: bar->SetMax(double(100 + i % 10)); break;
        }
      }
      --running;
    });
  int frames = 0;
  while (running > 0) {
    Render(bar.Object);
    ProcessMainThreadExecuteQueueAll();
    ++frames;
  }
  for (auto& w : workers) w.join();
  EXPECT_GT(frames, 0);
  Render(bar.Object);
  EXPECT_TRUE(bar->BrushBitmap());
}

} // namespace
} // namespace Korvane::Testing
