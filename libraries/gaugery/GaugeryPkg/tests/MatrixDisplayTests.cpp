// The matrix display: the sub-pixel layout of the cells, the pixels from the
// pins and their bounds, the look of the dots, the compositing of one dot
// against the runtime's lookup and compositing (and those against pixman),
// the forms, the golden and the registration.
#include <gtest/gtest.h>

#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "CanvexaTestSupport.h"
#include "GaugeFormsTestSupport.h"
#include "KRAngularGauge.h"
#include "KRMatrixDisplay.h"
#include "KRSpectrumDisplay.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "MemoryCapTestSupport.h"
#include "OwnedTestSupport.h"
#include "RZValuePins.h"
#include "System.SysUtils.h"
#include "RZPinList.h"
#include "WYBasicDispatcher.h"

namespace Korvane::Testing {
namespace {
using CanvexaTest::New;

TEST(MatrixLayout, VariantsOfTheCells) {
  struct Case {
    float Cell;
    int32_t Twentieths;
    std::vector<int32_t> Sizes;
  };
  const Case cases[] = {{399.0f / 80, 19, {4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
                        {5.0f, 0, {5}},
                        {5.5f, 10, {5, 6}},
                        {4.25f, 5, {4, 4, 4, 5}},
                        {4.96f, 19, {}}};
  for (const Case& c : cases) {
    const TKRMatrixAxis axis = KRMatrixAxis(c.Cell);
    EXPECT_EQ(axis.Twentieths, c.Twentieths) << c.Cell;
    if (!c.Sizes.empty()) {
      EXPECT_EQ(axis.Sizes, c.Sizes) << c.Cell;
    }
    // The variants together are as wide as their cells, within a pixel.
    double total = 0;
    for (int32_t s : axis.Sizes) total += s;
    EXPECT_NEAR(total, c.Cell * double(axis.Sizes.size()), 1.0) << c.Cell;
  }
  TOwned<TKRMatrixDisplay> d;
  d->SetBounds(0, 0, 400, 250);
  KVPaintControlToImage(d.Object);
  EXPECT_EQ(d->ColumnLayout().Sizes.size(), 20u);
  EXPECT_EQ(d->ColumnLayout().Twentieths, 19);
  EXPECT_EQ(d->RowLayout().Twentieths, 19);
  d->SetBounds(0, 0, 401, 251);
  KVPaintControlToImage(d.Object);
  EXPECT_EQ(d->ColumnLayout().Sizes, std::vector<int32_t>{5});
  EXPECT_EQ(d->RowLayout().Sizes, std::vector<int32_t>{5});
}

TEST(MatrixPixels, PinsCursorAndBounds) {
  TOwned<TKRMatrixDisplay> d;
  EXPECT_EQ(d->InputPins()->GetCount(), 4);
  Ref<TRZIntegerSourcePin> row = TRZIntegerSourcePin::Create(nullptr), col = TRZIntegerSourcePin::Create(nullptr);
  std::vector<Ref<TRZIntegerSourcePin>> colour;
  ASSERT_TRUE(row->Connect(d->RowInputPin()));
  ASSERT_TRUE(col->Connect(d->ColInputPin()));
  for (int i = 0; i < 4; ++i) {
    colour.push_back(TRZIntegerSourcePin::Create(nullptr));
    ASSERT_TRUE(colour.back()->Connect(d->InputPins()->GetPin(i)));
  }
  // Row 70 of 50 rows stays below 50.
  row->Send(70);
  EXPECT_EQ(d->Row(), 49u);
  row->Send(3);
  col->Send(5);
  EXPECT_EQ(d->Row(), 3u);
  EXPECT_EQ(d->Col(), 5u);
  colour[0]->Send(0x1C8); // the low byte: 0xC8
  colour[1]->Send(0x10);
  colour[2]->Send(0x20);
  EXPECT_EQ(d->GetPixel(5, 3), 0x00C81020u);
  colour[3]->Send(0x40);
  EXPECT_EQ(d->GetPixel(5, 3), 0x40C81020u);
  // The look does not change with the alpha the pixel holds.
  d->SetBounds(0, 0, 200, 125);
  const CXImage withAlpha = CXImage(KVPaintControlToImage(d.Object));
  colour[3]->Send(0xFF);
  const CXImage opaque = CXImage(KVPaintControlToImage(d.Object));
  EXPECT_EQ(std::memcmp(withAlpha->Scan0(), opaque->Scan0(), size_t(200) * 125 * 4), 0);
  // A change of Color keeps the pixels, one of Rows clears them.
  d->SetColor(0xFF202020);
  EXPECT_EQ(d->GetPixel(5, 3), 0xFFC81020u);
  d->SetRows(60);
  EXPECT_EQ(d->GetPixel(5, 3), 0u);
  // At most 1000 rows and columns, at least 1.
  d->SetRows(100000);
  d->SetCols(0);
  EXPECT_EQ(d->Rows(), 1000u);
  EXPECT_EQ(d->Cols(), 1u);
  row->Send(5000);
  EXPECT_EQ(d->Row(), 999u);
  // Outside the grid: nothing set, black read.
  d->SetPixel(1, 0, 0xFFFFFFFF);
  EXPECT_EQ(d->GetPixel(1, 0), 0xFF000000u);
  for (auto* pin : {&row, &col}) (*pin)->Disconnect();
  for (auto& pin : colour) pin->Disconnect();
}

// A 10 x 6 matrix of 40-pixel cells on a blue panel: where the dots lie and
// what colour their unlit part has.
TEST(MatrixPixels, DotsOfATransparentPixel) {
  TOwned<TKRMatrixDisplay> d;
  d->SetRows(6);
  d->SetCols(10);
  d->SetBounds(0, 0, 401, 241);
  d->SetColor(0xFF0000FF);
  d->Segmnts()->SetShowReflection(false);
  CXImage image = CXImage(KVPaintControlToImage(d.Object));
  EXPECT_EQ(image->GetPixel(20, 20), 0xFF000000u) << "a black dot";
  EXPECT_EQ(image->GetPixel(40, 40), 0xFF0000FFu) << "the panel between the dots";
  d->Segmnts()->SetShowReflection(true);
  image = CXImage(KVPaintControlToImage(d.Object));
  // The right of the dot lies outside the highlight: dark grey.
  EXPECT_TRUE(CanvexaTest::ColorNear(image->GetPixel(32, 21), 0xFF1E1E1E, 1));
  EXPECT_GT((image->GetPixel(14, 14) >> 16) & 0xFF, 60u) << "the highlight";
  // A lit pixel: its dot shows its colour.
  d->Segmnts()->SetShowReflection(false);
  d->SetPixel(1, 0, 0xFFFF8000);
  image = CXImage(KVPaintControlToImage(d.Object));
  EXPECT_EQ(image->GetPixel(60, 20), 0xFFFE7F00u) << "v x component / 256 of a white mask";
}

// Dots too small for their highlight end the paint; the masks that failed are
// not kept, so painting again at that size (and then at a good one) still works.
TEST(MatrixPixels, DotsThatCannotBeDrawnLeaveNoMasksBehind) {
  for (TKRSegmentShape shape : {ssEllipse, ssRectangle, ssRoundRectangle}) {
    SCOPED_TRACE(int(shape));
    TOwned<TKRMatrixDisplay> d;
    d->Segmnts()->SetShape(shape);
    d->SetColor(0xFF0000FF);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<uint32_t> pixels(7 * 3, 0xFF000000);
      d->IntRender(0, 0, 7, 3, pixels.data(), 7, 3);
    }
    d->Segmnts()->SetShowReflection(false);
    d->SetRows(6);
    d->SetCols(10);
    d->SetBounds(0, 0, 401, 241);
    CXImage image = CXImage(KVPaintControlToImage(d.Object));
    EXPECT_EQ(image->GetPixel(20, 20), 0xFF000000u) << "a black dot";
    EXPECT_EQ(image->GetPixel(40, 40), 0xFF0000FFu) << "the panel between the dots";
  }
}

// ---------------------------------------------------------------------------
// Compositing

struct TImage {
  int32_t Width, Height, Step;
  std::vector<uint8_t> Bytes;
  TImage(int32_t W, int32_t H, int32_t APad) : Width(W), Height(H), Step(W * 4 + APad), Bytes(size_t(Step) * H) {}
  uint8_t* At(int32_t X, int32_t Y) { return Bytes.data() + size_t(Y) * Step + X * 4; }
  void Random(std::mt19937& R) {
    for (uint8_t& b : Bytes) b = uint8_t(R() & 0xFF);
    // Whole alpha ends among the random ones.
    for (int32_t x = 0; x < Width; x += 7) At(x, 0)[3] = (x / 7) % 2 ? 255 : 0;
  }
};

// A premultiplied pixman copy (a8r8g8b8) of a straight image.
std::vector<uint32_t> Premultiplied(TImage& AImage) {
  std::vector<uint32_t> out(size_t(AImage.Width) * AImage.Height);
  for (int32_t y = 0; y < AImage.Height; ++y)
    for (int32_t x = 0; x < AImage.Width; ++x) {
      const uint8_t* p = AImage.At(x, y);
      const uint32_t a = p[3];
      auto mul = [&](uint32_t c) { return (c * a + 127) / 255; };
      out[size_t(y) * AImage.Width + x] = a << 24 | mul(p[2]) << 16 | mul(p[1]) << 8 | mul(p[0]);
    }
  return out;
}

TEST(MatrixCompositing, RuntimeRoutinesAgreeWithPixman) {
  std::mt19937 random(7);
  const struct {
    IppiAlphaType Type;
    pixman_op_t Op;
  } ops[] = {{ippAlphaATop, PIXMAN_OP_ATOP}, {ippAlphaOver, PIXMAN_OP_OVER}, {ippAlphaPlus, PIXMAN_OP_ADD}};
  for (const auto& op : ops) {
    for (int32_t width : {1, 37, 65}) {
      SCOPED_TRACE(int(op.Type));
      TImage a(width, 9, 12), b(width, 9, 4), out(width, 9, 8);
      a.Random(random);
      b.Random(random);
      ASSERT_EQ(ippiAlphaComp_8u_AC4R(a.Bytes.data(), a.Step, b.Bytes.data(), b.Step, out.Bytes.data(), out.Step,
                                      {width, 9}, op.Type),
                ippStsNoErr);
      std::vector<uint32_t> src = Premultiplied(a), dst = Premultiplied(b);
      pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, 9, src.data(), width * 4);
      pixman_image_t* t = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, 9, dst.data(), width * 4);
      pixman_image_composite32(op.Op, s, nullptr, t, 0, 0, 0, 0, 0, 0, width, 9);
      pixman_image_unref(s);
      pixman_image_unref(t);
      // The runtime's result is in premultiplied form (as the library it
      // stands in for gives it): equal within one level.
      int worst = 0;
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* o = out.At(x, y);
          const uint32_t p = dst[size_t(y) * width + x];
          const int expected[4] = {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF), int(p >> 24)};
          for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(o[c]) - expected[c]));
        }
      EXPECT_LE(worst, 1) << "width " << width;
    }
  }
}

TEST(MatrixCompositing, OneDotEqualsTheRuntimesLookupAndCompositions) {
  std::mt19937 random(11);
  for (int32_t width : {1, 5, 9, 33}) {
    const int32_t height = 7, stride = width + 3;
    std::vector<uint32_t> mask(size_t(stride) * height), light(size_t(stride) * height),
        panel(size_t(width + 5) * height);
    for (uint32_t& m : mask) {
      const uint32_t a = random() & 0xFF;
      m = a << 24 | 0xFFFFFF;
      if (random() % 5 == 0) m = 0;
    }
    for (uint32_t& l : light) l = random();
    for (uint32_t& p : panel) p = random() | (random() % 3 ? 0xFF000000 : 0);
    const TAlphaColor colour = random();
    std::vector<uint32_t> ours = panel, theirs = panel;
    KRMatrixColorDot(mask.data(), light.data(), stride, width, height, colour, ours.data() + 2, width + 5);

    // The runtime's lookup with levels 0 and 256, then ATop, then Plus.
    std::vector<uint32_t> scratch(size_t(stride) * height);
    const Ipp32s V[3][2] = {{0, Ipp32s(colour & 0xFF)}, {0, Ipp32s((colour >> 8) & 0xFF)},
                            {0, Ipp32s((colour >> 16) & 0xFF)}};
    const Ipp32s VA[2] = {0, 256}, L[2] = {0, 256};
    const Ipp32s* values[4] = {V[0], V[1], V[2], VA};
    const Ipp32s* levels[4] = {L, L, L, L};
    int counts[4] = {2, 2, 2, 2};
    const int step = (width + 5) * 4;
    ASSERT_EQ(ippiLUT_Linear_8u_C4R(reinterpret_cast<const Ipp8u*>(mask.data()), stride * 4,
                                    reinterpret_cast<Ipp8u*>(scratch.data()), stride * 4, {width, height}, values,
                                    levels, counts),
              ippStsNoErr);
    Ipp8u* target = reinterpret_cast<Ipp8u*>(theirs.data() + 2);
    ippiAlphaComp_8u_AC4R(reinterpret_cast<const Ipp8u*>(scratch.data()), stride * 4, target, step, target, step,
                          {width, height}, ippAlphaATop);
    ippiAlphaComp_8u_AC4R(reinterpret_cast<const Ipp8u*>(light.data()), stride * 4, target, step, target, step,
                          {width, height}, ippAlphaPlus);
    EXPECT_EQ(ours, theirs) << "width " << width;
  }
  // The lookup alone: v x component / 256, channel by channel.
  const struct {
    uint32_t Mask;
    TAlphaColor Colour;
    uint32_t Expected;
  } cases[] = {{0xFFFFFFFF, 0xFFFF8000, 0xFFFE7F00}, {0xFF808080, 0xFFFF8000, 0xFF7F4000},
               {0xFFFFFFFF, 0x001E1E1E, 0xFF1D1D1D}, {0xFF000000, 0xFFFFFFFF, 0xFF000000}};
  for (const auto& c : cases) {
    uint32_t panel = 0xFF000000;
    KRMatrixColorDot(&c.Mask, nullptr, 1, 1, 1, c.Colour, &panel, 1);
    EXPECT_EQ(panel, c.Expected) << std::hex << c.Mask << " " << c.Colour;
  }
}

// ---------------------------------------------------------------------------
// Forms and golden

TEST(MatrixForms, ElementPlacementAndMatrixLayer) {
  TOwned<TKRExternalMatrixDisplayElement> element;
  EXPECT_FLOAT_EQ(element->Size()->Width(), 0.3f);
  EXPECT_FLOAT_EQ(element->Size()->Height(), 0.15f);
  EXPECT_FLOAT_EQ(element->Position()->Y(), 0.6f);
  TOwned<TKRExternalMatrixDisplayMatrixLayer> layer;
  EXPECT_FLOAT_EQ(layer->Size()->Width(), 0.6f);
  EXPECT_FLOAT_EQ(layer->Position()->Y(), 0);
  // As a layer of another matrix: its picture lies in the top-left 0.6.
  TOwned<TKRMatrixDisplay> host;
  host->SetBounds(0, 0, 400, 250);
  layer->SetColor(0xFFFF0000);
  layer->SetRows(1);
  layer->SetCols(1);
  layer->SetPixel(0, 0, 0xFFFF0000);
  host->Layers()->AddItem(static_cast<IKVMatrixComponentElement*>(layer.Object));
  KVPaintControlToImage(host.Object);
  EXPECT_TRUE(CanvexaTest::ColorNear(host->GetDisplayPixel(10, 10) | 0xFF000000, 0xFFFF0000, 24));
  EXPECT_EQ(host->GetDisplayPixel(70, 40) & 0xFFFFFF, 0u);
  EXPECT_EQ(host->GetPixel(10, 10), 0u) << "the pixels themselves are not touched";
  layer->SetVisible(false);
  KVPaintControlToImage(host.Object);
  EXPECT_EQ(host->GetDisplayPixel(10, 10), 0u);
  host->Layers()->Clear(false);
}

TEST(MatrixGolden, ShapesWithReflectionAndLayers) {
  const TKRSegmentShape shapes[] = {ssEllipse, ssRectangle, ssRoundRectangle};
  const char* names[] = {"matrix-ellipse", "matrix-rectangle", "matrix-round-rectangle"};
  for (int k = 0; k < 3; ++k) {
    TOwned<TKRMatrixDisplay> d;
    d->SetBounds(0, 0, 400, 250);
    d->Segmnts()->SetShape(shapes[k]);
    for (uint32_t r = 0; r < 50; ++r)
      for (uint32_t c = 0; c < 80; ++c)
        if ((c / 8 + r / 5) % 3 == 0) d->SetPixel(c, r, 0xFF000000 | (c * 3) << 16 | (r * 5) << 8 | 0x40);
    TKRExternalSpectrumDisplayMatrixLayer* spectrum = TKRExternalSpectrumDisplayMatrixLayer::Create(d.Object);
    spectrum->Size()->SetWidth(0.5f);
    spectrum->Size()->SetHeight(0.5f);
    spectrum->Position()->SetX(0.5f);
    spectrum->Position()->SetY(0.5f);
    spectrum->Bars()->Count()->SetAutoSize(false);
    spectrum->Bars()->Count()->SetCount(10);
    spectrum->Bars()->Blocks()->SetEnabled(false);
    spectrum->SetColor(0xFF000000);
    spectrum->Values()->SetCount(10);
    for (int32_t i = 0; i < 10; ++i) spectrum->Values()->SetItem(i, 100.0 * i);
    d->Layers()->AddItem(static_cast<IKVMatrixComponentElement*>(spectrum));
    EXPECT_TRUE(CanvexaTest::MatchesGolden(*CXImage(KVPaintControlToImage(d.Object)), names[k])) << names[k];
    ExpectFormsAgree(d.Object);
  }
}

TEST(MatrixThreads, FeedersWhileItPaints) {
  TOwned<TKRMatrixDisplay> d;
  d->SetBounds(0, 0, 200, 125);
  std::atomic<bool> stop{false};
  std::vector<std::thread> feeders;
  for (int k = 0; k < 4; ++k)
    feeders.emplace_back([&, k] {
      for (uint32_t n = 0; n < 2000 && !stop; ++n) d->SetPixel(n % 80, (n / 80 + k) % 50, 0xFF000000 | n * 977);
    });
  for (int n = 0; n < 20; ++n) {
    d->SetRows(20 + n);
    d->SetCols(30 + n);
    KVPaintControlToImage(d.Object);
  }
  stop = true;
  for (std::thread& t : feeders) t.join();
  EXPECT_EQ(d->Rows(), 39u);
}

// ---------------------------------------------------------------------------
// Text layer

// Every character 10 pixels wide and 12 high.
struct TFixedMeasurer {
  TCXTextMeasurer Previous = SetCXTextMeasurer([](const TCXFont&, const String& AText) {
    return TCXSizeF{10.0f * float(ToUTF16(AText).size()), 12.0f};
  });
  ~TFixedMeasurer() { SetCXTextMeasurer(Previous); }
};

// Where red shows in an 80 x 50 matrix: the columns from, to (-1, -1: none).
std::pair<int32_t, int32_t> RedColumns(const std::vector<uint32_t>& APixels) {
  int32_t from = -1, to = -1;
  for (int32_t x = 0; x < 80; ++x)
    for (int32_t y = 0; y < 50; ++y)
      if (((APixels[size_t(y) * 80 + x] >> 16) & 0xFF) > 100) {
        if (from < 0) from = x;
        to = x;
      }
  return {from, to};
}

// The text layer draws without anti-aliasing unless told: that is its stored
// default, so either setting comes back from the document form.
TEST(TextMatrixLayer, AntiAliasRoundTripsThroughTheDocumentForm) {
  for (bool antiAlias : {false, true}) {
    SCOPED_TRACE(antiAlias);
    TOwned<TKRTextMatrixLayer> layer;
    EXPECT_FALSE(layer->AntiAlias());
    layer->SetAntiAlias(antiAlias);
    const String json = TJsonSerialize::ToJson(layer.Object)->ToJson(false);
    EXPECT_EQ(json.find("AntiAlias") != String::npos, antiAlias) << json;
    TOwned<TKRTextMatrixLayer> copy;
    TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy.Object);
    EXPECT_EQ(copy->AntiAlias(), antiAlias);
  }
}

TEST(TextMatrixLayer, DefaultsCropPositionOutlineAndNothing) {
  TOwned<TKRTextMatrixLayer> layer;
  EXPECT_FLOAT_EQ(layer->Font()->Size(), 0.2f);
  EXPECT_EQ(layer->Font()->Brush()->Color(), 0xFFFF0000u);
  const auto render = [&](uint32_t AFill = 0xFF00FF00) {
    std::vector<uint32_t> pixels(80 * 50, AFill);
    layer->Render(pixels.data(), 80, 50);
    return pixels;
  };
  // Nothing for an empty text.
  EXPECT_EQ(render(), std::vector<uint32_t>(80 * 50, 0xFF00FF00));
  layer->SetText("Hi");
  std::vector<uint32_t> hi = render();
  const auto [from, to] = RedColumns(hi);
  EXPECT_GE(from, 0);
  EXPECT_LT(from, 4) << "at the left";
  EXPECT_LT(to, 30);
  EXPECT_EQ(hi[size_t(45) * 80 + 70], 0xFF00FF00u) << "the pixels beyond the text stay";
  // 10 points over 50 rows: the letters reach at most 14 rows down.
  for (int32_t y = 16; y < 50; ++y)
    for (int32_t x = 0; x < 80; ++x) ASSERT_EQ(hi[size_t(y) * 80 + x], 0xFF00FF00u) << x << "," << y;

  // Half the matrix to the left: the right part only, shifted by 40 columns.
  layer->SetText("WWWWWWWWWWWW");
  const std::vector<uint32_t> whole = render();
  layer->Position()->SetX(-0.5f);
  const std::vector<uint32_t> shifted = render();
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x + 40 < 80; ++x) ASSERT_EQ(shifted[size_t(y) * 80 + x], whole[size_t(y) * 80 + x + 40]);
  layer->Position()->SetX(0);

  // Invisible: nothing.
  layer->SetVisible(false);
  EXPECT_EQ(render(), std::vector<uint32_t>(80 * 50, 0xFF00FF00));
  layer->SetVisible(true);
}

TEST(TextMatrixLayer, CropKeepsTheLongestFittingPrefix) {
  TFixedMeasurer measurer;
  CXFont font = New<TCXFont>("Sans", 10.0f, 0, UnitPoint);
  struct Case {
    const char* Text;
    int32_t Available, Count;
  };
  // A character beyond 16 bits (two UTF-16 units) is kept whole or not at
  // all: the first half of one alone showed as a replacement glyph.
  const Case cases[] = {{"ABCDEFGHIJ", 200, 10}, {"ABC", 5, 1}, {"A", 0, 1}, {"ABCDEFGHIJ", -40, 1},
                        {"A\U0001F600B", 25, 1}, {"A\U0001F600B", 35, 3}, {"A\U0001F600B", 200, 4},
                        {"\U0001F600B", 0, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(KRTextMatrixCropCount(c.Text, *font, c.Available), c.Count) << c.Text << " " << c.Available;
  // Otherwise the longest prefix whose measured width (the surface's
  // measuring, its padding included) fits.
  CXBitmap probe = New<TCXBitmap>(1, 1);
  CXGraphics g(New<TCXGraphics>(CXImage(probe)));
  const auto width = [&](int32_t n) {
    return std::lround(g->MeasureString(String("ABCDEFGHIJ").substr(0, size_t(n)), *font, TCXSizeF{10000, 10000}).Width);
  };
  for (int32_t available = 20; available <= 100; available += 7) {
    const int32_t n = KRTextMatrixCropCount("ABCDEFGHIJ", *font, available);
    EXPECT_LE(width(n), available) << available;
    if (n < 10) {
      EXPECT_GT(width(n + 1), available) << available;
    }
  }

  // The layer's bitmap is as wide as the kept prefix: nothing red beyond it,
  // also for the outlined font, which draws the whole text.
  TOwned<TKRTextMatrixLayer> layer;
  layer->SetText("WWWWWWWWWWWWWWWW");
  layer->SetCrop(true);
  layer->Position()->SetX(0.5f);
  for (bool outline : {false, true}) {
    layer->Font()->Pen()->SetEnabled(outline);
    std::vector<uint32_t> pixels(80 * 50, 0xFF000000);
    layer->Render(pixels.data(), 80, 50);
    const auto [from, to] = RedColumns(pixels);
    EXPECT_GE(from, 40) << outline;
    // 4 characters of 10 (40 columns available): a bitmap of 41 columns.
    EXPECT_LE(to, 80) << outline;
    EXPECT_GT(to, 45) << outline;
  }
  layer->Position()->SetX(0.9f);
  layer->Font()->Pen()->SetEnabled(false);
  std::vector<uint32_t> pixels(80 * 50, 0xFF000000);
  layer->Render(pixels.data(), 80, 50);
  EXPECT_GE(RedColumns(pixels).first, 72) << "at least one character";
}

// Text layers side by side, each on an 80 x 50 matrix of its own, set up
// by ALayers.
CXBitmap TextLayerStrip(const std::vector<std::function<void(TKRTextMatrixLayer*)>>& ALayers) {
  const int32_t C = 80, R = 50, W = C * int32_t(ALayers.size());
  std::vector<uint32_t> strip(size_t(W) * R);
  for (size_t i = 0; i < ALayers.size(); ++i) {
    TOwned<TKRTextMatrixLayer> layer;
    ALayers[i](layer.Object);
    std::vector<uint32_t> pixels(size_t(C) * R, 0xFF000000);
    layer->Render(pixels.data(), C, R);
    for (int32_t y = 0; y < R; ++y)
      std::copy_n(pixels.begin() + ptrdiff_t(y) * C, C, strip.begin() + ptrdiff_t(y) * W + ptrdiff_t(i) * C);
  }
  return TCXBitmap::FromARGB(W, R, strip);
}

// Plain and outlined, smoothed or not, placed inside, across the left and
// top edges, and a font larger than the matrix showing a part of a glyph.
TEST(TextMatrixLayer, TheTextShowsAtItsPlaceCutToTheMatrix) {
  const auto setUp = [](const char* AText, float AX, float AY, float ASize, bool AOutline, bool ASmooth) {
    return [=](TKRTextMatrixLayer* L) {
      L->SetText(AText);
      L->Position()->SetX(AX);
      L->Position()->SetY(AY);
      L->Font()->SetSize(ASize);
      L->Font()->Pen()->SetEnabled(AOutline);
      L->SetAntiAlias(ASmooth);
    };
  };
  const CXBitmap strip = TextLayerStrip({setUp("Hi", 0, 0, 0.2f, false, false), setUp("WWWWWW", -0.5f, 0.1f, 0.3f, false, true),
                                         setUp("Go", 0.2f, -0.2f, 0.4f, true, false), setUp("Go", -0.1f, 0.3f, 0.4f, true, true),
                                         setUp("8", -0.4f, -0.9f, 1.6f, false, true), setUp("8", -0.4f, -0.9f, 1.6f, true, true)});
  // Made before only the matrix's part of the text's picture was: the same
  // pixels, but for Cairo's smoothing of a glyph whose edges the matrix cuts
  // (at most one level of a channel).
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*strip, "text-matrix-layers", 1, 0));
}

// An outlined text far wider than the matrix (a ticker moved along it)
// outlines only the glyphs the matrix shows: placed across its left edge,
// inside and past its right edge it shows the pixels its whole outline did
// (the golden was made so), and one of 15,000 letters renders at the cost
// of what shows, where its whole outline took some 60 MB a render.
TEST(TextMatrixLayer, ALongOutlinedTextOutlinesOnlyTheGlyphsTheMatrixShows) {
  const auto setUp = [](float AX, bool ASmooth) {
    return [=](TKRTextMatrixLayer* L) {
      L->SetText("A ticker of news running far past the matrix");
      L->Position()->SetX(AX);
      L->Position()->SetY(0.2f);
      L->Font()->SetSize(0.4f);
      L->Font()->Pen()->SetEnabled(true);
      L->SetAntiAlias(ASmooth);
    };
  };
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TextLayerStrip({setUp(-2.3f, true), setUp(0.1f, false), setUp(-5.1f, true)}),
                                         "text-matrix-layers-long-outlined", 0, 0));
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child that starts threads cannot run under TSan";
  TOwned<TKRTextMatrixLayer> layer;
  layer->Font()->Pen()->SetEnabled(true);
  layer->Position()->SetX(-0.5f);
  std::vector<uint32_t> pixels(80 * 50);
  const auto render = [&] {
    std::fill(pixels.begin(), pixels.end(), 0xFF000000);
    layer->Render(pixels.data(), 80, 50);
  };
  layer->SetText("W");
  render(); // the fonts set up here, not in the child
  layer->SetText(String(15000, 'W'));
  const int64_t growth = PeakGrowthMiB(size_t(1000) << 20, render);
  EXPECT_GE(growth, 0);
#if defined(KV_ASAN)
  // Freed blocks stay held (the quarantine): the text's layout counts
  // again, 67 MB against the whole outline's 157.
  EXPECT_LT(growth, 110);
#else
  EXPECT_LT(growth, 30); // the whole outline: 63 MB
#endif
  render();
  EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0xFF000000u; }), 100)
      << "the glyphs show";
}

// A font size typed far larger than the matrix (150 of its 50 rows: a glyph
// some 10,000 pixels high): a render costs what the matrix shows, under a
// cap far below what the whole text's picture would take, with the pixels
// it showed when that picture was made whole.
TEST(TextMatrixLayer, AHugeFontCostsWhatTheMatrixShows) {
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child that starts threads cannot run under TSan";
  const auto render = [] {
    const auto huge = [](bool AOutline) {
      return [=](TKRTextMatrixLayer* L) {
        L->SetText("8");
        L->Position()->SetX(-32.5f);
        L->Position()->SetY(-115.2f);
        L->Font()->SetSize(150);
        L->Font()->Pen()->SetEnabled(AOutline);
        L->SetAntiAlias(true);
      };
    };
    const ::testing::AssertionResult same =
        CanvexaTest::MatchesGolden(*TextLayerStrip({huge(false), huge(true)}), "text-matrix-layers-huge-font", 0, 0);
    if (!same) throw std::runtime_error(same.message());
  };
  // Once here first: the text's fonts are found and sorted (Pango does that
  // on a thread of its own, whose stack the child's cap may not hold), so the
  // child draws from what it inherits.
  ASSERT_NO_THROW(render());
  EXPECT_EQ(RunUnderMemoryCap(size_t(150) << 20, render), "ok");
}

TEST(TextMatrixLayer, OnAMatrixDisplay) {
  TOwned<TKRMatrixDisplay> d;
  d->SetBounds(0, 0, 400, 250);
  TKRTextMatrixLayer* text = TKRTextMatrixLayer::Create(d.Object);
  text->SetText("Pinlace");
  text->SetAntiAlias(true);
  text->Position()->SetY(0.1f);
  d->Layers()->AddItem(static_cast<IKVMatrixComponentElement*>(text));
  TKRTextMatrixLayer* outlined = TKRTextMatrixLayer::Create(d.Object);
  outlined->SetText("12:34");
  outlined->Font()->Brush()->SetColor(0xFF40A0FF);
  outlined->Font()->Pen()->SetEnabled(true);
  outlined->Position()->SetY(0.55f);
  outlined->Position()->SetX(0.05f);
  d->Layers()->AddItem(static_cast<IKVMatrixComponentElement*>(outlined));
  // A gauge as a matrix layer at the right.
  TKRExternalAngularGaugeMatrixLayer* gauge = TKRExternalAngularGaugeMatrixLayer::Create(d.Object);
  gauge->Position()->SetX(0.6f);
  gauge->Position()->SetY(0.05f);
  gauge->Size()->SetWidth(0.4f);
  gauge->Size()->SetHeight(0.5f);
  gauge->SetValue(70);
  d->Layers()->AddItem(static_cast<IKVMatrixComponentElement*>(gauge));
  // A layer read from a diagram finds its display's list by its parent.
  TKRTextMatrixLayer* read = TKRTextMatrixLayer::Create(d.Object);
  read->SetParentComponent(d.Object);
  EXPECT_EQ(d->Layers()->Count(), 4);
  std::vector<TComponent*> children;
  d->GetChildren([&](TComponent* C) { children.push_back(C); }, d.Object);
  for (TComponent* layer : {static_cast<TComponent*>(text), static_cast<TComponent*>(outlined),
                            static_cast<TComponent*>(read)})
    EXPECT_NE(std::find(children.begin(), children.end(), layer), children.end());
  for (uint32_t c = 0; c < 80; ++c) d->SetPixel(c, 49, 0xFF606000);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*CXImage(KVPaintControlToImage(d.Object)), "matrix-text"));
  ExpectFormsAgree(d.Object);
  EXPECT_EQ(d->GetPixel(10, 10), 0u) << "the layers draw into the copy only";
}

TEST(MatrixRegistration, FormsUnderDisplays) {
  KRMatrixDisplay::RegisterPkg();
  EXPECT_EQ(GetClass("TKRExternalMatrixDisplayMatrixElement"), TKRExternalMatrixDisplayMatrixElement::ClassInfo());
  EXPECT_EQ(GetClass("TKRTextMatrixElement"), TKRTextMatrixElement::ClassInfo());
  const std::vector<TClass> text = KVGetRegisteredComponentElements(TKVMatrixComponentElements::ClassInfo(), "Text");
  EXPECT_NE(std::find(text.begin(), text.end(), TKRTextMatrixLayer::ClassInfo()), text.end());
}

} // namespace
} // namespace Korvane::Testing
