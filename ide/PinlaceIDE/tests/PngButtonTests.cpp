// The glyph buttons: the grey and hot looks against the two matrices worked
// out by hand, the layout of glyph and caption, and the speed buttons' groups.
#include <gtest/gtest.h>

#include "JQPngButton.h"
#include "Vcl.ExtCtrls.h"
#include "Winapi.Messages.h"

namespace Korvane {
namespace {

// Wraps a single pixel of AColor (ARGB, alpha in the top byte) as an image, so that a look can be
// checked by reading back pixel (0, 0).
CXImage OnePixel(TAlphaColor AColor) {
  CXBitmap b(TCXBitmap::Create(1, 1));
  b->SetPixel(0, 0, AColor);
  return CXImage(b);
}

TEST(PngButtonGlyph, GreyAndHotLooksAreTheMatricesAppliedToTheUpImage) {
  // (13, 57, 250): grey 0.3*13 + 0.59*57 + 0.11*250 + 0.2*255 = 116.03; hot
  // 1.1*c + 25.5 = 39.8, 88.2, 300.5 (clamped to 255); alpha stays.
  auto* glyph = TKVGPGlyph::Create();
  glyph->SetUp(OnePixel(0x800D39FA));
  EXPECT_EQ(glyph->ImageFor(bsDisabled, false)->GetPixel(0, 0), 0x80747474u);
  // The channels are rounded, not cut off: 39.8 becomes 0x28 (40) and 88.2 becomes 0x58 (88).
  EXPECT_EQ(glyph->ImageFor(bsUp, true)->GetPixel(0, 0), 0x802858FFu);
  EXPECT_EQ(glyph->ImageFor(bsUp, false)->GetPixel(0, 0), 0x800D39FAu);
  // Without auto highlight the hot flag changes nothing and the Up image comes back as it was set.
  glyph->SetAutoHighlight(false);
  EXPECT_EQ(glyph->ImageFor(bsUp, true)->GetPixel(0, 0), 0x800D39FAu);
  EXPECT_EQ(glyph->ImageFor(bsDown, false)->GetPixel(0, 0), 0x800D39FAu); // no Down image: Up
  // An image set for a state is returned untouched in place of the derived one: 0x111111 does not
  // go through the grey matrix. bsExclusive shares the Down image.
  glyph->SetDown(OnePixel(0xFF000000));
  glyph->SetDisabled(OnePixel(0xFF111111));
  EXPECT_EQ(glyph->ImageFor(bsExclusive, false)->GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(glyph->ImageFor(bsDisabled, false)->GetPixel(0, 0), 0xFF111111u);
  glyph->Free();
}

TEST(PngButtonGlyph, LayoutPlacesGlyphAndCaption) {
  struct TCase {
    const char* Name;
    TSize Client, Glyph, Text;
    TKVGPButtonLayout Layout;
    // -1 asks for a computed value: a Margin of -1 centres glyph and caption together, a Spacing
    // of -1 shares out the free room.
    int32_t Margin, Spacing;
    TPoint GlyphPos, TextPos;
  };
  // Across the layout's direction each part is centred by itself: in a height of 24 the glyph of
  // 16 lands at 4 and the text of 12 at 6. Along it, spacing 4 gives 16 + 4 + 30 = 50, so the
  // glyph starts at (100 - 50) / 2 = 25 and the text at 45. With margin 10 and spread spacing, 74
  // remain after the glyph and the text is centred in them: 26 + (74 - 30) / 2 = 48. An empty
  // caption drops the spacing, hence 42 + 16 = 58.
  const TCase cases[] = {
      // (100 - 46) / 3 = 18 before, between and after.
      {"equal gaps", {100, 24}, {16, 16}, {30, 12}, blGlyphLeft, -1, -1, {18, 4}, {52, 6}},
      {"empty caption centres the glyph", {100, 24}, {16, 16}, {0, 0}, blGlyphLeft, -1, 4, {42, 4}, {58, 12}},
      {"centred with spacing 4", {100, 24}, {16, 16}, {30, 12}, blGlyphLeft, -1, 4, {25, 4}, {45, 6}},
      {"glyph right", {100, 24}, {16, 16}, {30, 12}, blGlyphRight, 5, 4, {79, 4}, {45, 6}},
      {"margin given, spacing spread", {100, 24}, {16, 16}, {30, 12}, blGlyphLeft, 10, -1, {10, 4}, {48, 6}},
      {"glyph top", {40, 60}, {16, 16}, {20, 12}, blGlyphTop, -1, 4, {12, 14}, {10, 34}},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    const TKVGPButtonLayoutResult r = KVGPCalcButtonLayout(k.Client, k.Glyph, k.Text, k.Layout, k.Margin, k.Spacing);
    EXPECT_EQ(r.GlyphPos, k.GlyphPos);
    EXPECT_EQ(r.TextPos, k.TextPos);
  }
  // Right to left swaps the sides.
  EXPECT_EQ(KVGPCalcButtonLayout({100, 24}, {16, 16}, {30, 12}, blGlyphLeft, 5, 4, true).GlyphPos.X, 79);
}

TEST(PngSpeedButton, GroupsKeepOneDownAndGroupZeroNeverGoesDown) {
  auto* panel = TPanel::Create(nullptr);
  auto* a = TJQPngSpeedButton::Create(panel);
  auto* b = TJQPngSpeedButton::Create(panel);
  a->SetParent(panel);
  b->SetParent(panel);
  // Both buttons still have group index 0 here, so the call has no effect.
  a->SetDown(true);
  EXPECT_FALSE(a->Down()); // group 0
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  a->SetDown(true);
  EXPECT_TRUE(a->Down());
  // Both buttons share a parent and group 1, so b going down releases a.
  b->SetDown(true);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  // AllowAllUp off: pressing the down button again keeps it down.
  b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(5, 5));
  b->Perform(WM_LBUTTONUP, 0, PointToLParam(5, 5));
  EXPECT_TRUE(b->Down());
  // The rule holds for code as well as for the mouse: the group's only down button cannot be
  // released by a call either.
  b->SetDown(false);
  EXPECT_TRUE(b->Down());
  // With AllowAllUp (handed to the whole group) it comes up.
  a->SetAllowAllUp(true);
  EXPECT_TRUE(b->AllowAllUp());
  b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(5, 5));
  b->Perform(WM_LBUTTONUP, 0, PointToLParam(5, 5));
  EXPECT_FALSE(b->Down());
  // Values below -1 are raised to -1, the one negative margin the layout gives a meaning to.
  a->SetMargin(-5);
  EXPECT_EQ(a->Margin(), -1);
  // The panel owns both buttons, so freeing it frees them too.
  panel->Free();
}

} // namespace
} // namespace Korvane

#include <QImage>

#include "GoldenImageTestSupport.h"

namespace Korvane {
namespace {

// A 16 x 16 glyph: an orange disc with a soft edge on transparency.
CXImage Disc() {
  // The centre is 7.5 because the 16 pixels run from 0 to 15. Alpha falls linearly from 255 to 0
  // between radius 6.5 and 7.5: pixel (1, 7) lies 6.52 away and gets 250, pixel (0, 7) lies 7.52
  // away and gets 0.
  CXBitmap b(TCXBitmap::Create(16, 16));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const float d = std::hypot(x - 7.5f, y - 7.5f);
      const uint32_t a = d < 6.5f ? 255u : d < 7.5f ? uint32_t((7.5f - d) * 255) : 0u;
      b->SetPixel(x, y, (a << 24) | 0x00E07020u);
    }
  return CXImage(b);
}

TEST(PngButtonGolden, UpHotDisabledDownAndAPushButton) {
  auto* panel = TPanel::Create(nullptr);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(clBtnFace);
  panel->SetBounds(0, 0, 150, 30);
  struct TSpec {
    int X;
    bool Enabled, Down;
  };
  const TSpec specs[] = {{4, true, false}, {30, false, false}, {56, true, true}};
  for (const TSpec& s : specs) {
    auto* b = TJQPngSpeedButton::Create(panel);
    b->SetParent(panel);
    b->SetBounds(s.X, 4, 23, 22);
    // Just the Up image is set, so the disabled button shows the derived grey and the pressed one
    // the same disc.
    b->Glyph()->SetUp(Disc());
    b->SetEnabled(s.Enabled);
    if (s.Down) {
      // The group has to come before SetDown, which group 0 ignores.
      b->SetGroupIndex(1);
      b->SetDown(true);
    }
  }
  auto* push = TJQPngButton::Create(panel);
  push->SetParent(panel);
  push->SetBounds(84, 2, 60, 26);
  push->Glyph()->SetUp(Disc());
  const CXBitmap shot = KVPaintControlToImage(panel);
  // This QImage only borrows the pixels of shot, which must outlive it; copy() hands the
  // comparison an image with its own memory.
  const QImage image(shot->Scan0(), shot->GetWidth(), shot->GetHeight(), shot->Stride(), QImage::Format_ARGB32);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(image.copy(), KV_FIXTURES, "png-buttons.png"));
  panel->Free();
}

} // namespace
} // namespace Korvane
