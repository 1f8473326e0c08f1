// The instrument bases: one instrument drawn as a control, as a draw layer
// and into pixels agrees with itself and with its golden; setters on workers
// while it paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

#include "CanvexaTestSupport.h"
#include "KVCanvasImpl.h"
#include "Korvane.Json.h"
#include "MemoryCapTestSupport.h"
#include "TestInstrument.h"
#include "VCLTestSupport.h"

namespace Korvane::Testing {

// ---------------------------------------------------------------------------
// The test instrument

KV_CLASS_IMPL(TTestGauge)
KV_PUBLISHED(TTestGauge) {
  Published.Property("Border", &TTestGauge::Border)
      .Property("Background", &TTestGauge::Background)
      .Property("Caption", &TTestGauge::Caption)
      .Property("Elements", &TTestGauge::Elements)
      .Property("Value", &TTestGauge::Value, &TTestGauge::SetValue).Default(0.25);
}

TTestGauge::TTestGauge(TComponent* AOwner)
    : TJQBasicColorControl(AOwner), FBorder{this, this}, FBackground{this, this}, FCaption{this, this},
      FElements(TKVComponentElements::Create(this, FLock, [this] { Invalidate(); }, [this] { UpdateEmbeddedValues(); })) {
  SetBounds(0, 0, 120, 140);
}

void TTestGauge::BeforeDestruction() {
  FElements->Clear(true);
  inherited::BeforeDestruction();
}

TTestGauge::~TTestGauge() {
  FreeObject(FElements);
  delete FNeedle;
}

void TTestGauge::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FElements->GetChildren(AProc, ARoot);
}

void TTestGauge::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

void TTestGauge::ClearCache() {
  ++Clears;
  delete FNeedle;
  FNeedle = nullptr;
}

void TTestGauge::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  FElements->MouseDown(AButton, AShift, float(X), float(Y), {});
}

void TTestGauge::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  FElements->MouseUp(AButton, AShift, float(X), float(Y), {});
}

void TTestGauge::IntDraw(const CXGraphics& G, float AXCoef, float AYCoef, float AWidth, float AHeight,
                         float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) {
  inherited::IntDraw(G, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  ++Paints;
  TCXRectF r{0, 0, AWidth, AHeight};
  TPointF offsets, scales;
  FBorder->Draw(G, r, offsets, scales);
  const float m = std::min(r.Width, r.Height);
  FBackground->Fill(G, *FBorder->ShapePath(r, FBorder->CornerSize()->Get(m)), r);
  const TJQCaptionGeometry geometry{AWidth / 2, AHeight / 2, r.Width / 2, r.Height / 2,
                                    r.Width / 2, std::min(r.Width, r.Height) / 2 * 0.001f, r};
  std::vector<TJQCaptionPath> paths;
  FCaption->Draw(G, geometry, paths);
  FElements->Draw(G, AContoursOnly, r.Width / 2, r.Height / 2, r.Width + 2 * r.X, r.Height + 2 * r.Y, AXCoef, AYCoef);
  TJQCaption::DrawPaths(G, geometry, paths);
  if (!FNeedle) {
    const double angle = KVGetRadian(KVNormalizeAngle(FValue * 360.0 - 90.0));
    const float cx = r.X + r.Width / 2, cy = r.Y + r.Height / 2;
    FNeedle = new std::vector<TPointF>{{cx, cy},
                                       {cx + float(std::cos(angle)) * m * 0.45f, cy + float(std::sin(angle)) * m * 0.45f}};
  }
  Ref<TCXPen> pen(TCXPen::Create(0xFFC02020, std::max(m / 30, 1.0f)));
  G->DrawLine(*pen, (*FNeedle)[0].X, (*FNeedle)[0].Y, (*FNeedle)[1].X, (*FNeedle)[1].Y);
}

KV_CLASS_IMPL(TTestDot)

void TTestDot::IntDraw(const CXGraphics& G, float AXCoef, float AYCoef, float AWidth, float AHeight, float AHostWidth,
                       float AHostHeight, bool AInPlace, bool AContoursOnly) {
  inherited::IntDraw(G, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  Ref<TCXSolidBrush> brush(TCXSolidBrush::Create(Fill));
  G->FillEllipse(*brush, 0, 0, AWidth, AHeight);
}

namespace {

using VCLTest::PumpUntil;

const struct TRegister {
  TRegister() { RegisterClasses({TTestGauge::ClassInfo(), TTestDot::ClassInfo()}); }
} GRegister;

TTestDot* AddDot(TTestGauge* AGauge, const String& AName, TAlphaColor AFill, float AX, float AY, float ASize) {
  TTestDot* dot = TTestDot::Create(AGauge);
  dot->SetName(AName);
  dot->Fill = AFill;
  dot->Position()->SetX(AX);
  dot->Position()->SetY(AY);
  dot->Size()->SetWidth(ASize);
  dot->Size()->SetHeight(ASize);
  dot->SetList(AGauge->Elements());
  return dot;
}

TTestGauge* MakeGauge(TJQBorderShape AShape) {
  TTestGauge* gauge = TTestGauge::Create(nullptr);
  gauge->SetColor(0xFFFAF0C8);
  gauge->Border()->SetShape(AShape);
  gauge->Border()->SetColor(0xFF3050A0);
  gauge->Border()->BevelOuter()->SetStyle(bvsRaised);
  gauge->Border()->BevelInner()->SetStyle(bvsLowered);
  gauge->Border()->CornerSize()->SetValue(0.25f);
  gauge->Background()->Brush()->SetColor(0xFFFFFFFF);
  gauge->Caption()->SetText("Gauge");
  gauge->Caption()->Position()->SetY(-0.6f);
  AddDot(gauge, "a", 0xFF20A040, -0.3f, 0.3f, 0.3f);
  AddDot(gauge, "b", 0xC0E08020, 0.0f, 0.3f, 0.3f);
  return gauge;
}

// The three drawings of one instrument, same size, same ground.
struct TThreeWays {
  CXImage Control, Layer, Pixels;
};

TThreeWays DrawThreeWays(TTestGauge* AGauge) {
  const int32_t w = AGauge->Width(), h = AGauge->Height();
  const TAlphaColor ground = AGauge->Color();
  TThreeWays result;
  result.Control = CXImage(KVPaintControlToImage(AGauge)); // the window's paint: erase, then Paint
  {
    TBitmap* bitmap = TBitmap::Create(w, h);
    bitmap->SetPixelFormat(pf32bit);
    bitmap->Canvas()->Brush()->SetColor(RGB(uint8_t(ground >> 16), uint8_t(ground >> 8), uint8_t(ground)));
    bitmap->Canvas()->FillRect({0, 0, w, h});
    TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas(), w, h);
    AGauge->PaintToCanvas(canvas, 1, 1, true, false);
    canvas->Free();
    result.Layer = bitmap->AsCXImage()->Clone();
    bitmap->Free();
  }
  {
    std::vector<uint32_t> buffer(size_t(w) * h, ground);
    AGauge->IntRender(0, 0, w, h, buffer.data(), uint32_t(w), uint32_t(h));
    result.Pixels = CXImage(TCXBitmap::FromARGB(w, h, buffer));
  }
  return result;
}

std::filesystem::path OutputDir() {
  const char* dir = std::getenv("KV_VCL_OUTPUT");
  return dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

// Pixels ImageMagick counts as different beyond its fuzz (the golden's tolerance).
double ImageMagickDiff(const std::filesystem::path& A, const std::filesystem::path& B) {
  const std::string cmd = "compare -metric AE -fuzz 12% '" + A.string() + "' '" + B.string() + "' null: 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 1e9;
  char buf[128] = {0};
  const bool read = fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  return read ? std::atof(buf) : 1e9;
}

// The five shapes side by side.
CXBitmap Strip(const std::vector<CXImage>& AImages) {
  const int32_t w = AImages[0]->GetWidth(), h = AImages[0]->GetHeight();
  return CanvexaTest::Render(w * int32_t(AImages.size()), h, 0, [&](TCXGraphics& G) {
    G.SetCompositingQuality(CompositingQualityDefault);
    for (size_t i = 0; i < AImages.size(); ++i) G.DrawImage(*AImages[i], float(i * w), 0);
  });
}

TEST(InstrumentPaths, ControlLayerAndPixelsAgreeAndMatchTheGolden) {
  const std::filesystem::path out = OutputDir();
  std::vector<CXImage> controls;
  for (TJQBorderShape shape : {bshEllipse, bshRectangle, bshRoundRectangle, bshDiamond, bshRoundDiamond}) {
    TTestGauge* gauge = MakeGauge(shape);
    const TThreeWays drawn = DrawThreeWays(gauge);
    gauge->Free();
    const String tag = "gauge-" + IntToStr(int(shape));
    const auto control = out / (tag + "-control.png"), layer = out / (tag + "-layer.png"),
               pixels = out / (tag + "-pixels.png");
    drawn.Control->Save(control.string(), "png");
    drawn.Layer->Save(layer.string(), "png");
    drawn.Pixels->Save(pixels.string(), "png");
    EXPECT_LE(ImageMagickDiff(control, layer), 20.0) << tag << ": control and draw layer";
    EXPECT_LE(ImageMagickDiff(control, pixels), 20.0) << tag << ": control and pixels";
    controls.push_back(drawn.Control);
  }
  CXBitmap strip = Strip(controls);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*strip, "instrument-shapes"));
  strip->Save((out / "instrument-shapes.png").string(), "png");
  const auto golden = std::filesystem::path(CANVEXA_FIXTURES) / "instrument-shapes.png";
  if (std::filesystem::exists(golden)) {
    EXPECT_LE(ImageMagickDiff(golden, out / "instrument-shapes.png"), 40.0);
  }
}

// A file saved while the bevels were stored as "OuterBevel" and "InnerBevel"
// reads them back.
TEST(InstrumentPaths, BevelsStoredUnderTheirOlderNamesReadBack) {
  TTestGauge* gauge = MakeGauge(bshEllipse);
  gauge->Border()->BevelOuter()->SetStyle(bvsLowered);
  gauge->Border()->BevelInner()->SetStyle(bvsNone);
  String json = TJsonSerialize::ToJson(gauge)->ToJson(false);
  for (auto [now, before] : {std::pair{"\"BevelOuter\"", "\"OuterBevel\""}, {"\"BevelInner\"", "\"InnerBevel\""}}) {
    const size_t at = json.find(now);
    ASSERT_NE(at, String::npos) << now;
    json.replace(at, std::strlen(now), before);
  }
  TTestGauge* copy = TTestGauge::Create(nullptr);
  TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy);
  EXPECT_EQ(copy->Border()->BevelOuter()->Style(), bvsLowered);
  EXPECT_EQ(copy->Border()->BevelInner()->Style(), bvsNone);
  copy->Free();
  gauge->Free();
}

TEST(InstrumentPaths, PixelsCompositeOverTheBufferClipped) {
  TTestGauge* gauge = MakeGauge(bshEllipse);
  gauge->Background()->Brush()->SetColor(0x80FF0000); // half-transparent red inside the border
  std::vector<uint32_t> buffer(40 * 30, 0xFF0000FF);
  gauge->IntRender(-30, -30, 120, 140, buffer.data(), 40, 30); // only a corner lands
  // Inside the border, clear of needle and elements (15, 15 of the buffer is 45, 45 of the
  // instrument): red over blue, straight alpha, source over.
  const uint32_t p = buffer[size_t(15) * 40 + 15];
  EXPECT_EQ(p >> 24, 0xFFu);
  EXPECT_NEAR(int((p >> 16) & 0xFF), 128, 3);
  EXPECT_NEAR(int(p & 0xFF), 127, 3);
  // Nothing was written outside (a 1x1 buffer row would overflow otherwise: ASan).
  std::vector<uint32_t> tiny(1, 0xFF000000);
  gauge->IntRender(-60, -70, 120, 140, tiny.data(), 1, 1);
  gauge->IntRender(5, 5, 120, 140, tiny.data(), 1, 1);
  EXPECT_EQ(tiny[0] >> 24, 0xFFu);
  gauge->Free();
}

// A layer reaching past the buffer is drawn only where it lands: the same
// pixels as the whole layer cut there (within a level of an edge's rounding),
// and a layer wider than any surface
// (the matrix layer of a large Size) is drawn all the same.
TEST(InstrumentPaths, ALayerPastTheBufferIsDrawnOnlyWhereItLands) {
  TTestGauge* gauge = MakeGauge(bshRoundRectangle);
  std::vector<uint32_t> whole(120 * 140, 0xFF0000FF);
  gauge->IntRender(0, 0, 120, 140, whole.data(), 120, 140);
  const struct {
    int32_t X, Y, BufferWidth, BufferHeight;
  } cases[] = {{-30, -30, 40, 30}, {50, 60, 200, 200}, {-100, 0, 30, 140}, {0, -130, 120, 20}};
  for (const auto& c : cases) {
    std::vector<uint32_t> buffer(size_t(c.BufferWidth) * c.BufferHeight, 0xFF0000FF);
    gauge->IntRender(c.X, c.Y, 120, 140, buffer.data(), uint32_t(c.BufferWidth), uint32_t(c.BufferHeight));
    int32_t differing = 0;
    for (int32_t y = 0; y < c.BufferHeight; ++y)
      for (int32_t x = 0; x < c.BufferWidth; ++x) {
        const int32_t lx = x - c.X, ly = y - c.Y;
        const bool inside = lx >= 0 && ly >= 0 && lx < 120 && ly < 140;
        const uint32_t expected = inside ? whole[size_t(ly) * 120 + size_t(lx)] : 0xFF0000FFu;
        const uint32_t got = buffer[size_t(y) * size_t(c.BufferWidth) + size_t(x)];
        for (int shift = 0; shift < 32; shift += 8) // an edge's coverage may round a level apart
          differing += std::abs(int((got >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 1;
      }
    EXPECT_EQ(differing, 0) << c.X << ", " << c.Y;
  }
  // 40000 wide, its left end on the buffer: the square border covers it.
  gauge->Border()->SetShape(bshRectangle);
  std::vector<uint32_t> buffer(40 * 30, 0xFF0000FF);
  EXPECT_NO_THROW(gauge->IntRender(0, -5, 40000, 40, buffer.data(), 40, 30));
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xFF0000FFu), 0);
  gauge->Free();
}

// A border's corner, bevel and ring widths are read at the shorter side: a
// factor past 1 draws as 1 and one that is no number as 0, in every shape,
// where a large one ran out of memory, took seconds or raised out of the
// paint, and an endless ring (or one past the numbers a surface takes) drew
// no ring or a torn one.
TEST(Borders, ACornerOrBevelPastTheShapeDrawsAsTheWholeSide) {
  enum TPart { Corner, Outer, Inner, Ring };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    TJQBorderShape Shape;
    TPart Part;
    float Value, DrawsAs;
  } cases[] = {{bshRoundRectangle, Corner, 100, 1}, {bshRoundDiamond, Corner, 1e30f, 1},
               {bshRoundRectangle, Corner, nan, 0}, {bshEllipse, Outer, inf, 1},
               {bshRoundDiamond, Outer, 1e30f, 1},  {bshRoundRectangle, Outer, nan, 0},
               {bshEllipse, Inner, 1e30f, 1},       {bshDiamond, Inner, nan, 0},
               {bshEllipse, Ring, inf, 1},          {bshDiamond, Ring, inf, 1},
               {bshRoundDiamond, Ring, 1e30f, 1},   {bshEllipse, Ring, 1e6f, 1},
               {bshRoundRectangle, Ring, nan, 0}};
  auto render = [](TJQBorderShape AShape, TPart APart, float AValue) {
    TTestGauge* gauge = MakeGauge(AShape);
    gauge->Background()->SetVisible(false);
    TJQProportionalControlBorder* border = gauge->Border();
    TJQElementSize* const sizes[] = {border->CornerSize(), border->BevelOuter()->Width(),
                                     border->BevelInner()->Width(), border->Width()};
    sizes[APart]->SetValue(AValue);
    std::vector<uint32_t> buffer(120 * 140, 0xFF0000FF);
    EXPECT_NO_THROW(gauge->IntRender(0, 0, 120, 140, buffer.data(), 120, 140)) << AValue;
    gauge->Free();
    return buffer;
  };
  for (const auto& c : cases)
    EXPECT_TRUE(render(c.Shape, c.Part, c.Value) == render(c.Shape, c.Part, c.DrawsAs))
        << "shape " << int(c.Shape) << ", part " << int(c.Part) << ": " << c.Value;
}

// Every source alpha with colours up to it, over backdrops of every colour and
// of clear, faint, half, nearly and fully opaque alpha, in rows of four (the
// vector paths) mixed with single pixels: each word is source over rounded to
// the nearest, o = 255 a + b (255 - a), colour (s 65025 + d b (255 - a)) / o.
TEST(InstrumentPaths, RowCompositingIsSourceOverRoundedToTheNearest) {
  auto expected = [](uint32_t s, uint32_t d) {
    const uint32_t sa = s >> 24;
    if (sa == 0) return d;
    const uint32_t db = (d >> 24) * (255 - sa), o = sa * 255 + db;
    uint32_t out = ((o + 127) / 255) << 24;
    for (int shift = 0; shift < 24; shift += 8)
      out |= std::min<uint32_t>((((s >> shift) & 0xFF) * 65025 + ((d >> shift) & 0xFF) * db + o / 2) / o, 255)
             << shift;
    return out;
  };
  int failures = 0;
  for (uint32_t da : {0u, 1u, 128u, 254u, 255u})
    for (uint32_t sa = 0; sa < 256; ++sa) {
      std::vector<uint32_t> src, dst;
      for (uint32_t cd = 0; cd < 256; ++cd) {
        const uint32_t cs = (cd * 7 + sa) % (sa + 1); // any colour up to the alpha
        src.push_back(sa << 24 | cs << 16 | (sa - cs) << 8 | (cs / 2));
        dst.push_back(da << 24 | cd << 16 | (255 - cd) << 8 | (cd * 3 % 256));
      }
      // An opaque or clear pixel in some rows: four of a kind are taken whole, a mixed four pixel by pixel.
      if (sa % 3 == 0) src[5] = 0xFF123456, src[9] = 0;
      // Runs of sixteen opaque and of sixteen clear pixels.
      if (sa % 5 == 0)
        for (size_t i = 32; i < 112; ++i) src[i] = i < 64 ? 0xFF000000 | uint32_t(i) : 0;
      std::vector<uint32_t> out = dst;
      for (size_t at = 0; at < src.size();) {
        const int32_t n = int32_t(std::min<size_t>(at % 3 == 0 ? 4 : at % 5 == 0 ? 64 : 7, src.size() - at));
        JQBlendRowOver(src.data() + at, out.data() + at, n);
        at += size_t(n);
      }
      for (size_t i = 0; i < src.size() && failures < 10; ++i)
        if (out[i] != expected(src[i], dst[i])) {
          ++failures;
          ADD_FAILURE() << std::hex << "source " << src[i] << " over " << dst[i] << " gave " << out[i] << ", not "
                        << expected(src[i], dst[i]);
        }
    }
}

TEST(InstrumentPaths, AChangeDropsTheCacheAndRepaints) {
  TTestGauge* gauge = MakeGauge(bshRectangle);
  const TThreeWays before = DrawThreeWays(gauge);
  gauge->SetValue(0.5);
  const TThreeWays after = DrawThreeWays(gauge);
  int64_t differing = 0;
  for (int32_t y = 0; y < before.Control->GetHeight(); ++y)
    for (int32_t x = 0; x < before.Control->GetWidth(); ++x)
      differing += before.Control->GetPixel(x, y) != after.Control->GetPixel(x, y);
  EXPECT_GT(differing, 20) << "the needle moved";
  gauge->Free();
}

// Four workers set the value, or the background colour (which the window's
// erase reads: it raced with the set under the thread sanitizer), while the
// window paints.
TEST(InstrumentPaths, FourWorkersSetTheValueWhileItPaints) {
  const struct {
    const char* Name;
    std::function<void(TTestGauge*, int, int)> Set;
  } cases[] = {
      {"value", [](TTestGauge* G, int T, int I) { G->SetValue(double(I % 1000) / 1000.0 + T); }},
      {"colour", [](TTestGauge* G, int T, int I) { G->SetColor(0xFF000000u | uint32_t(I % 256) << 8 | uint32_t(T)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm* form = TForm::Create(nullptr);
    form->SetBounds(0, 0, 200, 200);
    TTestGauge* gauge = MakeGauge(bshRoundRectangle);
    gauge->SetParent(form);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return gauge->Paints > 0; }));
    // Bounded in time as well: on a quiet machine the painting loop holds the
    // lock nearly all the time and the sets go slowly (minutes under TSan).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::atomic<int> running{4};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back([&, t] {
        for (int i = 0; i < 100000 && std::chrono::steady_clock::now() < deadline; ++i) c.Set(gauge, t, i);
        --running;
      });
    int paints = 0;
    while (running > 0) {
      gauge->Repaint();
      Application->ProcessMessages();
      ++paints;
    }
    for (std::thread& w : workers) w.join();
    EXPECT_GT(paints, 0);
    EXPECT_TRUE(PumpUntil([&] { return !gauge->Invalidated(); })); // the last request painted
    form->Free();
    Application->DrainMessages();
  }
}

} // namespace
} // namespace Korvane::Testing

namespace Korvane::Testing {

// The background colour is an alpha colour: what an instrument sets
// (0xFF000000, opaque black) is what the window shows and what is stored.
// The caption shows its own text, else the control's; a change of the
// control's text, of an extra caption or of its font drops the cache.
TEST(Captions, TextIsTheCaptionsOwnElseTheControlsAndEveryChangeRedraws) {
  TTestGauge* gauge = TTestGauge::Create(nullptr);
  TJQCaption* caption = gauge->Caption();
  EXPECT_EQ(caption->GetText(), "");
  const struct {
    const char* Name;
    std::function<void()> Change;
    const char* Text;
  } cases[] = {
      {"the control's text", [&] { gauge->SetText("Dial"); }, "Dial"},
      {"its own text", [&] { caption->SetText("Volts"); }, "Volts"},
      {"the control's text again, hidden", [&] { gauge->SetText("Meter"); }, "Volts"},
      {"an extra caption", [&] { caption->Captions()->Add()->SetText("x10"); }, "Volts"},
      {"the extra caption's text", [&] { caption->Captions()->GetItem(0)->SetText("x100"); }, "Volts"},
      {"the extra caption's font", [&] { caption->Captions()->GetItem(0)->Font()->SetSize(0.1f); }, "Volts"},
      {"the extra caption's place", [&] { caption->Captions()->GetItem(0)->Position()->SetY(0.5f); }, "Volts"},
      {"the angle", [&] { caption->SetAngle(30); }, "Volts"},
  };
  for (const auto& c : cases) {
    const int clears = gauge->Clears;
    c.Change();
    EXPECT_GT(gauge->Clears, clears) << c.Name;
    EXPECT_EQ(caption->GetText(), String(c.Text)) << c.Name;
  }
  gauge->Free();
}

// Pixels of the caption alone: the same gauge with and without it.
int64_t CaptionPixels(const std::function<void(TJQCaption*)>& ASetUp) {
  auto draw = [&](bool AWithCaption) {
    TTestGauge* gauge = TTestGauge::Create(nullptr);
    gauge->SetValue(0.5); // the needle points down, away from the captions
    if (AWithCaption) ASetUp(gauge->Caption());
    auto image = KVPaintControlToImage(gauge);
    gauge->Free();
    return image;
  };
  auto without = draw(false), with = draw(true);
  int64_t differing = 0;
  for (int32_t y = 0; y < with->GetHeight(); ++y)
    for (int32_t x = 0; x < with->GetWidth(); ++x) differing += with->GetPixel(x, y) != without->GetPixel(x, y);
  return differing;
}

TEST(Captions, EmptyCaptionsDrawNothingAndExtraOnesStillDraw) {
  const struct {
    const char* Name;
    std::function<void(TJQCaption*)> SetUp;
    bool Drawn;
  } cases[] = {
      {"empty", [](TJQCaption*) {}, false},
      {"empty with an empty extra", [](TJQCaption* C) { C->Captions()->Add(); }, false},
      {"text", [](TJQCaption* C) { C->SetText("Volts"); }, true},
      {"outlined", [](TJQCaption* C) { C->SetText("Volts"), C->Font()->Pen()->SetEnabled(true); }, true},
      {"empty, then an extra", [](TJQCaption* C) { C->Captions()->Add()->SetText("x10"); }, true},
  };
  for (const auto& c : cases) EXPECT_EQ(CaptionPixels(c.SetUp) > 20, c.Drawn) << c.Name;
}

// A caption placed past the float range (from a file or the inspector) lies
// beyond the face and draws nothing, as one just off the face does, plain,
// outlined or extra; it showed at the instrument's top-left corner, as the
// surface refused the shift.
TEST(Captions, ACaptionPlacedPastTheFloatRangeDrawsNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  auto placed = [](float AX, float AY, bool AOutlined) {
    return [=](TJQCaption* C) {
      C->SetText("Volts");
      C->Font()->Pen()->SetEnabled(AOutlined);
      C->Position()->SetX(AX);
      C->Position()->SetY(AY);
    };
  };
  const struct {
    const char* Name;
    std::function<void(TJQCaption*)> SetUp;
    bool Drawn;
  } cases[] = {
      {"on the face", placed(0, 0, false), true},
      {"on the face, outlined", placed(0, 0, true), true},
      {"just off the face", placed(6, 0, false), false},
      {"past the range", placed(1e38f, 0, false), false},
      {"past the range, outlined", placed(0, -1e38f, true), false},
      {"endless", placed(inf, 0, false), false},
      {"endless, outlined", placed(0, -inf, true), false},
      {"an extra one past the range", [](TJQCaption* C) {
         TJQCaptionItem* item = C->Captions()->Add();
         item->SetText("x10");
         item->Position()->SetX(-1e38f);
       }, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CaptionPixels(c.SetUp) > 20, c.Drawn) << c.Name;
}

// A caption's font size that is no number draws at the least size, as one of
// 0 does, and an infinite one at the largest, plain or outlined, where either
// raised 'Invalid parameter' out of the paint.
TEST(Captions, AFontSizeThatIsNoNumberOrInfiniteStillDraws) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto draw = [](float ASize, bool AOutlined) {
    TTestGauge* gauge = TTestGauge::Create(nullptr);
    gauge->Caption()->SetText("Volts");
    gauge->Caption()->Font()->SetSize(ASize);
    gauge->Caption()->Font()->Pen()->SetEnabled(AOutlined);
    std::vector<uint32_t> buffer(120 * 140, 0xFF000000);
    EXPECT_NO_THROW(gauge->IntRender(0, 0, 120, 140, buffer.data(), 120, 140)) << ASize << " " << AOutlined;
    float em = 0;
    EXPECT_NO_THROW(em = gauge->Caption()->Font()->GetGPFont(100)->GetSize()) << ASize;
    EXPECT_TRUE(em >= 1 && std::isfinite(em)) << ASize << ": " << em;
    gauge->Free();
    return buffer;
  };
  const struct {
    float Size, DrawsAs;
  } cases[] = {{nan, 0}, {inf, inf}};
  for (const auto& c : cases)
    for (bool outlined : {false, true})
      EXPECT_TRUE(draw(c.Size, outlined) == draw(c.DrawsAs, outlined)) << c.Size << " " << outlined;
}

// A caption font whose Name was cleared draws in the default Arial, plain
// or outlined, where the plain text and GetGPFont raised 'Invalid parameter'.
TEST(Captions, AFontWithoutANameDrawsInTheDefaultFamily) {
  auto draw = [](const String& AName, bool AOutlined) {
    TTestGauge* gauge = TTestGauge::Create(nullptr);
    gauge->Caption()->SetText("Volts");
    gauge->Caption()->Font()->SetName(AName);
    gauge->Caption()->Font()->Pen()->SetEnabled(AOutlined);
    std::vector<uint32_t> buffer(120 * 140, 0xFF000000);
    EXPECT_NO_THROW(gauge->IntRender(0, 0, 120, 140, buffer.data(), 120, 140)) << AOutlined;
    String family;
    EXPECT_NO_THROW(family = gauge->Caption()->Font()->GetGPFont(100)->GetFamily());
    EXPECT_EQ(family, "Arial");
    gauge->Free();
    return buffer;
  };
  for (bool outlined : {false, true}) EXPECT_TRUE(draw("", outlined) == draw("Arial", outlined)) << outlined;
}

// An outlined caption outlines only the glyphs its clip shows: captions
// wider than the gauge, straight and turned, draw the pixels their whole
// outlines drew (the golden was made so), and one of 15,000 letters paints
// at the cost of what shows of it, where its whole outline took some 160 MB
// a paint.
TEST(Captions, ALongOutlinedCaptionOutlinesOnlyTheGlyphsThatShow) {
  {
    TTestGauge* gauge = TTestGauge::Create(nullptr);
    gauge->SetBounds(0, 0, 160, 120);
    gauge->SetValue(0.5);
    TJQCaption* caption = gauge->Caption();
    caption->SetText("Volts across the load, amperes through it");
    caption->Font()->Pen()->SetEnabled(true);
    caption->Font()->SetSize(0.3f);
    TJQCaptionItem* turned = caption->Captions()->Add();
    turned->SetText("Turned extra caption wider than the face");
    turned->Font()->Pen()->SetEnabled(true);
    turned->Font()->SetSize(0.25f);
    turned->Position()->SetY(0.5f);
    turned->SetAngle(20);
    EXPECT_TRUE(CanvexaTest::MatchesGolden(*KVPaintControlToImage(gauge), "captions-long-outlined", 0, 0));
    gauge->Free();
  }
  if (!Korvane::Testing::MemoryCapRuns) GTEST_SKIP() << "a forked child under ThreadSanitizer";
  TTestGauge* gauge = TTestGauge::Create(nullptr);
  gauge->Caption()->Font()->Pen()->SetEnabled(true);
  std::vector<uint32_t> buffer(120 * 140, 0xFF000000);
  const auto paint = [&] {
    std::fill(buffer.begin(), buffer.end(), 0xFF000000);
    gauge->IntRender(0, 0, 120, 140, buffer.data(), 120, 140);
  };
  gauge->Caption()->SetText("W");
  paint(); // the fonts set up here, not in the child
  gauge->Caption()->SetText(String(15000, '@'));
  const int64_t growth = Korvane::Testing::PeakGrowthMiB(size_t(1000) << 20, paint);
  EXPECT_GE(growth, 0);
  EXPECT_LT(growth, 50);
  paint();
  const std::vector<uint32_t> empty = [&] {
    gauge->Caption()->SetText("");
    paint();
    return buffer;
  }();
  gauge->Caption()->SetText(String(15000, '@'));
  paint();
  EXPECT_NE(buffer, empty) << "the glyphs show";
  gauge->Free();
}

TEST(ColorControl, TheBackgroundIsAnAlphaColour) {
  const struct {
    TAlphaColor Color;
    TColor Shown; // the window's erase colour
  } rows[] = {{0xFF000000, clBlack}, {0xFFFFFFFF, clWhite}, {0xFF3050A0, RGB(0x30, 0x50, 0xA0)}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Color);
    TJQBasicColorControl* c = TJQBasicColorControl::Create(nullptr);
    c->SetBounds(0, 0, 20, 10);
    c->SetColor(row.Color);
    EXPECT_EQ(c->Color(), row.Color);
    EXPECT_EQ(static_cast<TControl*>(c)->Color(), row.Shown);
    CXBitmap image = KVPaintControlToImage(c);
    EXPECT_EQ(image->GetPixel(10, 5) | 0xFF000000u, row.Color);
    const TPublishedProperty* p = FindPublishedProperty(c->ClassType(), "Color");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PropType()->Name(), "TAlphaColor");
    TJQBasicColorControl* copy = TJQBasicColorControl::Create(nullptr);
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerialize::SerializeProperties(c, writer.Get());
    EXPECT_NE(writer->Element()->Find("Color").Get(), nullptr);
    TSerialize::DeserializeProperties(copy, TJson::CreateReader(writer->Element().Get()).Get());
    EXPECT_EQ(copy->Color(), row.Color);
    copy->Free();
    c->Free();
  }
}

// A basic control erases nothing: where it draws nothing its parent shows;
// a colour control on the same parent shows its own colour.
TEST(ColorControl, ABasicControlLetsItsParentShow) {
  TJQBasicColorControl* parent = TJQBasicColorControl::Create(nullptr);
  parent->SetBounds(0, 0, 40, 20);
  parent->SetColor(0xFFC02020);
  TJQBasicControl* plain = TJQBasicControl::Create(nullptr);
  plain->SetBounds(2, 2, 10, 10);
  plain->SetParent(parent);
  TJQBasicColorControl* coloured = TJQBasicColorControl::Create(nullptr);
  coloured->SetBounds(20, 2, 10, 10);
  coloured->SetColor(0xFF2040C0);
  coloured->SetParent(parent);
  EXPECT_FALSE(plain->ControlStyle().Contains(csOpaque));
  CXBitmap image = KVPaintControlToImage(parent);
  EXPECT_EQ(image->GetPixel(6, 6), 0xFFC02020u);
  EXPECT_EQ(image->GetPixel(25, 6), 0xFF2040C0u);
  parent->Free();
}

} // namespace Korvane::Testing
