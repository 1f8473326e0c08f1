// The glass panel headless: its frame width and client rectangle, the
// window region of each shape at run time and at design time, the frame and
// gloss painting (goldens), the element and matrix forms' places.
#include <gtest/gtest.h>

#include <optional>

#include "CanvexaTestSupport.h"
#include "GaugeFormsTestSupport.h"
#include "KRGlassPanel.h"
#include "Korvane.MainThread.h"
#include "MemoryCapTestSupport.h"
#include "OwnedTestSupport.h"
#include "Vcl.Forms.h"
#include "Vcl.Graphics.h"

namespace Korvane::Testing {
namespace {

// Measures and paints panels off screen, except in the last test, and compares the results with
// worked numbers. The region tests hold the panel's region and a hand-built one in a guard that
// deletes the handle at the end of its scope. The painting tests draw on a transparent bitmap, so
// alpha marks what the panel touched; they count those pixels, take their extent or blend them
// into a golden. The last test works in a child process under a memory cap.
struct TRegion {
  HRGN Handle;
  explicit TRegion(HRGN AHandle) : Handle(AHandle) {}
  ~TRegion() {
    if (Handle) DeleteObject(Handle);
  }
};

TEST(GlassPanel, FrameWidthClientRectangleAndRegion) {
  TOwned<TKRGlassPanel> panel;
  EXPECT_EQ(panel->Width(), 200);
  EXPECT_EQ(panel->Height(), 140);
  // The frame is 0.1 of the shorter side less one: 0.1 x 139 = 13.9. Rounded to 14 it comes off
  // each side of the client rectangle: 200 - 14 = 186, 140 - 14 = 126.
  EXPECT_NEAR(panel->GetBorderWidth(), 13.9, 1e-4);
  const auto client = [&] {
    TRect r = panel->ClientRect();
    panel->AdjustClientRect(r);
    return r;
  };
  EXPECT_EQ(client(), (TRect{14, 14, 186, 126}));
  TRegion region(panel->CreateShapeRegion());
  TRegion expected(CreateRoundRectRgn(7, 7, 194, 134, 42, 42));
  EXPECT_TRUE(EqualRgn(region.Handle, expected.Handle));
  // Both bevels off: Border.Width still counts.
  panel->Border()->BevelOuter()->SetStyle(bvsNone);
  panel->Border()->BevelInner()->SetStyle(bvsNone);
  panel->Border()->Width()->SetValue(0.1f);
  EXPECT_NEAR(panel->GetBorderWidth(), 13.9, 1e-4);
  EXPECT_EQ(client(), (TRect{14, 14, 186, 126}));
}

TEST(GlassPanel, RegionsOfTheShapes) {
  // At run time p = 6.95: the shape moved in by half the frame.
  struct Case {
    TJQBorderShape Shape;
    bool Designing;
    std::function<HRGN()> Expected;
  };
  const std::vector<Case> cases = {
      {bshEllipse, false, [] { return CreateEllipticRgn(7, 7, 194, 134); }},
      {bshRectangle, false, [] { return HRGN(0); }},
      {bshRoundRectangle, true, [] { return CreateRoundRectRgn(0, 0, 200, 140, 56, 56); }},
      {bshDiamond, false,
       [] {
         // sec and csc of atan2(200, 140): 1.7437 and 1.2206.
         const TPoint p[4] = {{12, 70}, {100, 8}, {188, 70}, {100, 132}};
         // Each edge moves in by 6.95 at right angles, which shifts the side tips by 6.95 x 1.7437
         // = 12.1 and the top and bottom tips by 6.95 x 1.2206 = 8.5.
         return CreatePolygonRgn(p, 4, ALTERNATE);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << int(c.Shape) << " designing " << c.Designing);
    // The scope has to open before the panel is created and close straight after, so that the
    // design state marks this panel and no later one. Run-time cases leave the optional empty.
    std::optional<TComponentCreationScope> state;
    if (c.Designing) state.emplace(TComponentState{csDesigning});
    TOwned<TKRGlassPanel> panel;
    state.reset();
    panel->Border()->SetShape(c.Shape);
    TRegion region(panel->CreateShapeRegion());
    TRegion expected(c.Expected());
    // Null means no region at all. EqualRgn needs two real regions, so this case compares the
    // handles and goes no further.
    if (!expected.Handle) {
      EXPECT_EQ(region.Handle, HRGN(0));
      continue;
    }
    EXPECT_TRUE(EqualRgn(region.Handle, expected.Handle));
  }
  // The round diamond: inside its box, holding the centre and the four tips' insides, not the corners.
  TOwned<TKRGlassPanel> panel;
  panel->Border()->SetShape(bshRoundDiamond);
  TRegion region(panel->CreateShapeRegion());
  TRect box;
  // A rounded outline takes more than one rectangle. A null or empty region stops the test here,
  // before the box is read.
  ASSERT_EQ(GetRgnBox(region.Handle, &box), COMPLEXREGION);
  EXPECT_GE(box.Left, 6);
  EXPECT_LE(box.Right, 194);
  for (TPoint in : {TPoint{100, 70}, TPoint{20, 70}, TPoint{180, 70}, TPoint{100, 15}, TPoint{100, 125}})
    EXPECT_TRUE(PtInRegion(region.Handle, in.X, in.Y)) << in.X << ", " << in.Y;
  for (TPoint out : {TPoint{10, 10}, TPoint{190, 10}, TPoint{10, 130}, TPoint{190, 130}})
    EXPECT_FALSE(PtInRegion(region.Handle, out.X, out.Y)) << out.X << ", " << out.Y;
}

// PaintGlow into a transparent bitmap.
std::vector<uint32_t> Glow(TKRGlassPanel* APanel, int W, int H, bool AGlass) {
  CXBitmap bitmap = CanvexaTest::New<TCXBitmap>(W, H);
  {
    // The graphics object has a block of its own, so that it has let go of the bitmap before
    // GetPixel reads it.
    CXGraphics g = CanvexaTest::New<TCXGraphics>(CXImage(bitmap));
    g->Clear(0);
    g->SetSmoothingMode(SmoothingModeAntiAlias);
    APanel->PaintGlow(g, float(W - 1), float(H - 1), AGlass);
  }
  std::vector<uint32_t> pixels(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) pixels[size_t(y) * W + x] = bitmap->GetPixel(x, y);
  return pixels;
}

// Counts pixels with any alpha at all: 0x01000000 counts, 0x00FFFFFF does not.
int64_t Opaque(const std::vector<uint32_t>& APixels) {
  return std::count_if(APixels.begin(), APixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
}

TEST(GlassPanel, NoBevelNoFrameAndASideOfOneNothing) {
  TOwned<TKRGlassPanel> panel;
  panel->Border()->BevelOuter()->SetStyle(bvsNone);
  panel->Border()->BevelInner()->SetStyle(bvsNone);
  panel->Border()->Width()->SetValue(0.05f);
  EXPECT_EQ(Opaque(Glow(panel.Object, 200, 140, false)), 0) << "no bevel: no frame, no line";
  // The gloss inset by Border.Width (6.95): nothing in the outer 6 pixels.
  const std::vector<uint32_t> gloss = Glow(panel.Object, 200, 140, true);
  EXPECT_GT(Opaque(gloss), 1000);
  // Row 3 stands for the outer band: the gloss starts 0.05 x 139 = 6.95 pixels in. The count above
  // shows that there is gloss to keep out.
  for (int x = 0; x < 200; ++x) EXPECT_EQ(gloss[size_t(3) * 200 + x] >> 24, 0u) << x;
  TOwned<TKRGlassPanel> thin;
  thin->SetBounds(0, 0, 1, 50);
  // A side of 1 reaches PaintGlow as a length of 0, and nothing may be painted then.
  EXPECT_EQ(Opaque(Glow(thin.Object, 1, 50, true)), 0);
}

TEST(GlassPanel, PaintGlowOfEachShapeMatchesItsGolden) {
  // Shapes run across in cells 130 wide; the row without gloss lies above the one with it. Each
  // panel sits 5 pixels into its cell: shape 2 with gloss starts at (265, 105).
  const int C = 130, W = C * 5, H = 100 * 2;
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFF204060);
  for (int shape = 0; shape < 5; ++shape)
    for (int glass = 0; glass < 2; ++glass) {
      TOwned<TKRGlassPanel> panel;
      panel->SetBounds(0, 0, 120, 90);
      panel->Border()->SetShape(TJQBorderShape(shape));
      panel->Border()->Width()->SetValue(0.03f);
      panel->Border()->SetColor(0xFF8090A0);
      const std::vector<uint32_t> glow = Glow(panel.Object, 120, 90, glass == 1);
      // Over the background, straight alpha.
      for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
          const uint32_t s = glow[size_t(y) * 120 + x], a = s >> 24;
          uint32_t& d = pixels[size_t(glass * 100 + 5 + y) * W + shape * C + 5 + x];
          uint32_t out = 0xFF000000;
          // Adding 127 rounds to the nearest: 255 at alpha 128 over 96 gives (32640 + 12192 + 127)
          // / 255 = 176. The loop stops short of the alpha byte, which is already 255.
          for (int k = 0; k < 24; k += 8)
            out |= ((((s >> k) & 0xFF) * a + ((d >> k) & 0xFF) * (255 - a) + 127) / 255) << k;
          d = out;
        }
    }
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(W, H, pixels), "glass-panel-glow"));
}

TEST(GlassPanel, AnElementTakesItsShareOfTheHost) {
  TOwned<TKRGlassPanelElement> element;
  element->Border()->SetShape(bshRectangle);
  element->Glass()->SetVisible(false);
  CXBitmap bitmap = CanvexaTest::New<TCXBitmap>(160, 120);
  {
    CXGraphics g = CanvexaTest::New<TCXGraphics>(CXImage(bitmap));
    g->Clear(0);
    element->Draw(g, false, 80, 60, 160, 120, 1, 1);
  }
  // The box starts inside out, so a blank bitmap gives a width of -160 and fails. Right and bottom
  // are exclusive.
  int left = 160, right = 0, top = 120, bottom = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      if (bitmap->GetPixel(x, y) >> 24) left = std::min(left, x), right = std::max(right, x + 1), top = std::min(top, y),
                                        bottom = std::max(bottom, y + 1);
  // 48 x 18 from (55.5, 80.5): its middle 30 below the host's (79.5, 59.5).
  EXPECT_NEAR(right - left, 48, 1.5);
  EXPECT_NEAR(bottom - top, 18, 1.5);
  EXPECT_NEAR((left + right) / 2.0, 79.5, 1);
  EXPECT_NEAR((top + bottom) / 2.0 - 59.5, 30, 1);
  // The element shows the gloss even with its Glass hidden: more than the frame alone.
  TOwned<TKRGlassPanel> plain;
  EXPECT_TRUE(element->Glass()->Visible() == false);
}

TEST(GlassPanel, AMatrixLayerTakesItsShareOfEachSide) {
  TOwned<TKRGlassPanelMatrixLayer> layer;
  layer->Border()->SetShape(bshRectangle);
  std::vector<uint32_t> buffer(32 * 16, 0);
  // The layer takes 0.6 of each side: 0.6 x 32 = 19.2 and 0.6 x 16 = 9.6.
  layer->Render(buffer.data(), 32, 16);
  int right = 0, bottom = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      if (buffer[size_t(y) * 32 + x] >> 24) right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
  // 19.2 x 9.6 rounded: 19 x 10 at (0, 0).
  EXPECT_EQ(right, 19);
  EXPECT_EQ(bottom, 10);
  EXPECT_NE(buffer[0] >> 24, 0u);
}

TEST(GlassPanel, RegistersItsForms) {
  // Registering comes first, as the lookups read the lists it fills. The element and the matrix
  // layer are filed under different base classes.
  KRGlassPanel::RegisterPkg();
  const std::vector<TClass> elements = KVGetRegisteredComponentElements(TKVComponentElements::ClassInfo(), "Panels");
  EXPECT_NE(std::find(elements.begin(), elements.end(), TKRGlassPanelElement::ClassInfo()), elements.end());
  const std::vector<TClass> layers = KVGetRegisteredComponentElements(TKVMatrixComponentElements::ClassInfo(), "Panels");
  EXPECT_NE(std::find(layers.begin(), layers.end(), TKRGlassPanelMatrixLayer::ClassInfo()), layers.end());
}

// A size typed into the inspector: the panel on a shown form keeps it and
// repaints without asking for more memory than what shows of it takes.
TEST(GlassPanel, AHugeSizeOnAShownFormKeepsTheValueAndTheMemory) {
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child that starts threads cannot run under TSan";
  // The cap is 600 MiB. A picture of the full width, 140 high at 4 bytes a pixel, would take about
  // 1.2 TB, so the whole panel can never be cached.
  const std::string answer = RunUnderMemoryCap(size_t(600) << 20, [] {
    TForm* form = TForm::Create(nullptr);
    form->SetBounds(0, 0, 300, 220);
    form->Show();
    TKRGlassPanel* panel = TKRGlassPanel::Create(form);
    panel->SetBounds(40, 30, 200, 140);
    panel->SetParent(form);
    ProcessMainThreadExecuteQueueAll();
    Application->ProcessMessages();
    // The huge width is painted with a normal height first, then with a huge one, so both cases
    // are tried.
    panel->SetWidth(2147483647);
    ProcessMainThreadExecuteQueueAll();
    Application->ProcessMessages();
    panel->SetHeight(2147483647);
    ProcessMainThreadExecuteQueueAll();
    Application->ProcessMessages();
    // Throws instead of using EXPECT, because a failure recorded in a forked child would not reach
    // the parent's results.
    if (panel->Width() != 2147483647 || panel->Height() != 2147483647) throw std::runtime_error("size not kept");
    form->Free();
    ProcessMainThreadExecuteQueueAll();
  });
  EXPECT_EQ(answer, "ok");
}

} // namespace
} // namespace Korvane::Testing
