/*
 * Draws a bar gauge whose length follows a value between a minimum and a maximum, at a free
 * rotation, as one piece or as a row of blocks. A paint works out the bar's own frame (thickness
 * T, length L and origin), then under the cache mutex builds or reuses a texture description, the
 * bitmap of its visible part and a bitmap of bevels and background. It copies those references out
 * and draws face, border line, embedded elements, background and value bar in that order. The
 * texture step stores the frame that the background step reads, so it has to run first. ClearCache
 * is what makes the next paint build anew. The remaining classes are property objects and forms
 * that host the same bar as a control, layer or element.
 */
#include "KRProgressBar.h"

#include <algorithm>
#include <cmath>

#include "KRInstrumentFace.h"
#include "KVDrawLayers.h"
#include "KVGDIPlus3D.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {
// Angles are in degrees throughout, so each trigonometric call multiplies by this factor first.
constexpr double KDegree = 3.14159265358979323846 / 180;
double Cos(double A) { return std::cos(A * KDegree); }
double Tan(double A) { return std::tan(A * KDegree); }
// True for a colour that shows at all, not just for a solid one: 0x01FFFFFF passes, 0x00FFFFFF
// does not.
bool Opaque(TAlphaColor C) { return (C >> 24) != 0; }

// The texture's gradient when there are no colours.
const TAlphaColor KDefaultColors[] = {0xFF0000FF, 0xFF00FFFF, 0xFF008000, 0xFFFFFF00, 0xFFFF0000};
// One position for each default colour; a gradient's stops have to begin at 0 and end at 1.
const float KDefaultPositions[] = {0, 0.25f, 0.55f, 0.75f, 1};

// Expects stops already placed in 0..1 by KRProgressBarColorGroups. Callers pass a rectangle of
// positive width and fill a group of one colour solid instead of coming here; a group without
// colours takes the default gradient.
Ref<TCXLinearGradientBrush> GroupGradientBrush(const TKRProgressBarColorGroup& AGroup, const TCXRectF& ARect) {
  std::vector<TAlphaColor> colors;
  std::vector<float> positions;
  for (const auto& [p, c] : AGroup.Colors) positions.push_back(p), colors.push_back(c);
  if (colors.empty()) {
    colors.assign(std::begin(KDefaultColors), std::end(KDefaultColors));
    positions.assign(std::begin(KDefaultPositions), std::end(KDefaultPositions));
  }
  // The two end colours are needed only to construct the brush; the stops set next take their
  // place.
  Ref<TCXLinearGradientBrush> brush =
      New<TCXLinearGradientBrush>(ARect, colors.front(), colors.back(), LinearGradientModeHorizontal);
  brush->SetInterpolationColors(colors, positions);
  return brush;
}

CXBrush GroupGradient(const TKRProgressBarColorGroup& AGroup, const TCXRectF& ARect) {
  return CXBrush(GroupGradientBrush(AGroup, ARect));
}

// The colour of column AColumn of a gradient brush over ARect, worked out
// from its stops at the pixel's centre: a row longer than a bitmap is made
// so (no bitmap holds it, and Cairo's gradient spread over a span that
// long, drawn in pieces, comes out shifted).
TAlphaColor GradientColumn(const TCXGradientBrush& ABrush, const TCXRectF& ARect, int64_t AColumn) {
  // The half pixel asks for the colour at the column's centre: over X = 0 and Width = 4, column 0
  // gives 0.125 and column 3 gives 0.875. The clamp below serves columns that the rectangle covers
  // only in part, whose centre may lie outside it.
  const double t = (double(AColumn) + 0.5 - ARect.X) / ARect.Width;
  return ABrush.ColorAt(float(std::clamp(t, 0.0, 1.0)));
}

// ACover of AColor laid over AUnder (straight ARGB).
TAlphaColor Over(TAlphaColor AUnder, TAlphaColor AColor, double ACover) {
  // The new colour weighs its alpha times its cover, and the old one fills what is left. Opaque
  // red with a cover of 0.25 over opaque blue gives a = 0.25, b = 0.75 and the result 0xFF4000BF.
  const double a = (AColor >> 24) / 255.0 * ACover, b = (AUnder >> 24) / 255.0 * (1 - a);
  const double out = a + b;
  // With both colours fully transparent the division below would be by zero.
  if (!(out > 0)) return 0;
  uint32_t c = uint32_t(std::lround(out * 255)) << 24;
  // The channels are not premultiplied, so their weighted sum is divided by the resulting alpha.
  for (int s = 0; s < 24; s += 8)
    c |= uint32_t(std::lround(((AColor >> s & 0xFF) * a + (AUnder >> s & 0xFF) * b) / out)) << s;
  return c;
}
} // namespace

KV_PUBLISHED_TYPE(TKRProgressBarGaugeKind) { Published.Names({"bkFlat", "bkMetal", "bkGlass"}); }

// ---------------------------------------------------------------------------
// Property objects

KV_CLASS_IMPL(TKRProgressBarBlock)
KV_PUBLISHED(TKRProgressBarBlock) {
  Published.Unit("KRProgressBar")
      .Property("Enabled", &TKRProgressBarBlock::Enabled, &TKRProgressBarBlock::SetEnabled).Default(false)
      .Property("Size", &TKRProgressBarBlock::Size, &TKRProgressBarBlock::SetSize)
      .Property("Gap", &TKRProgressBarBlock::Gap, &TKRProgressBarBlock::SetGap)
      .Property("EdgeRadius", &TKRProgressBarBlock::EdgeRadius, &TKRProgressBarBlock::SetEdgeRadius)
      .Property("Monolithic", &TKRProgressBarBlock::Monolithic, &TKRProgressBarBlock::SetMonolithic).Default(true)
      .Property("Monochrome", &TKRProgressBarBlock::Monochrome, &TKRProgressBarBlock::SetMonochrome).Default(false);
}
TKRProgressBarBlock::TKRProgressBarBlock(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                         const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FSize{this, AControl, ChildChange()},
      FGap{this, AControl, ChildChange()}, FEdgeRadius{this, AControl, ChildChange()} {
  // DrawBars resolves Gap against the bar's inner length, Size against that length plus the gap,
  // and the radius against the shorter side.
  FSize->SetValueDefault(0.03f);
  FGap->SetValueDefault(0.01f);
  FEdgeRadius->SetValueDefault(0);
}

KV_CLASS_IMPL(TKRProgressBarGaugeBackground)
KV_PUBLISHED(TKRProgressBarGaugeBackground) {
  // The published defaults are fully transparent, for which DrawBackgroundInt returns without
  // drawing.
  Published.Unit("KRProgressBar")
      .Property("Color", &TKRProgressBarGaugeBackground::Color, &TKRProgressBarGaugeBackground::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0))
      .Property("BlockColor", &TKRProgressBarGaugeBackground::BlockColor,
                &TKRProgressBarGaugeBackground::SetBlockColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0));
}

KV_CLASS_IMPL(TKRProgressBarGauge)
KV_PUBLISHED(TKRProgressBarGauge) {
  Published.Unit("KRProgressBar")
      .Property("Kind", &TKRProgressBarGauge::Kind, &TKRProgressBarGauge::SetKind).Default(bkGlass)
      .Property("Blocks", &TKRProgressBarGauge::Blocks, &TKRProgressBarGauge::SetBlocks)
      .Property("EdgeRadius", &TKRProgressBarGauge::EdgeRadius, &TKRProgressBarGauge::SetEdgeRadius)
      .Property("Colors", &TKRProgressBarGauge::Colors, &TKRProgressBarGauge::SetColors)
      .Stored(&TKRProgressBarGauge::IsColorsStored)
      .Property("Background", &TKRProgressBarGauge::Background, &TKRProgressBarGauge::SetBackground);
}
TKRProgressBarGauge::TKRProgressBarGauge(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                         const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FBlocks{this, AControl, ChildChange()},
      FEdgeRadius{this, AControl, ChildChange()},
      FColors{this, FLock, ChildChange(),
              std::vector<TAlphaColor>{0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 0xFF008000, 0xFFFFFF00, 0xFF00FFFF,
                                       0xFFFF00FF}},
      FBackground{this, AControl, ChildChange()} {
  FEdgeRadius->SetValueDefault(0);
}

KV_CLASS_IMPL(TKRProgressBarBorder)
KV_PUBLISHED(TKRProgressBarBorder) {
  Published.Unit("KRProgressBar")
      .Property("Gap", &TKRProgressBarBorder::Gap, &TKRProgressBarBorder::SetGap)
      .Property("CornerRadius", &TKRProgressBarBorder::CornerRadius, &TKRProgressBarBorder::SetCornerRadius);
}
TKRProgressBarBorder::TKRProgressBarBorder(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                           const TProc<>& AOnChange)
    : TJQBasicControlBorder(AOwnerProperty, AControl, AOnChange), FGap{this, AControl, ChildChange()},
      FCornerRadius{this, AControl, ChildChange()} {
  // Inset adds Gap and the widths of the enabled bevels to the border width to find where the
  // value bar begins. CornerRadius takes no part in that sum.
  FGap->SetValueDefault(0.05f);
  FCornerRadius->SetValueDefault(0.05f);
  BevelOuter()->Width()->SetValueDefault(0.05f);
  BevelInner()->Width()->SetValueDefault(0.05f);
}

// ---------------------------------------------------------------------------
// Texture

std::vector<TKRProgressBarColorGroup> KRProgressBarColorGroups(TJQColorItems* AColors) {
  // Cuts the list into groups, a discrete item being the last of its group. Coefficient becomes
  // the group's share of the texture's length, and each colour gets its position within the group.
  // Red with range 1, a discrete green with 1 and blue with 2 give the group red at 0, green at 1
  // with share 0.5, and the group blue with share 0.5.
  struct TItem {
    TAlphaColor Color;
    bool Discrete;
    float Range;
  };
  std::vector<TItem> items;
  for (int32_t i = 0; i < AColors->Count(); ++i) {
    auto* item = static_cast<TJQColorItem*>(AColors->Items(i));
    // A negative range counts as 0, so that it can't make a share negative.
    items.push_back({item->Color(), item->Discrete(), std::max(item->Range(), 0.0f)});
  }
  // A single group without colours stands for the empty list: flat bars then use the default
  // gradient, shaded ones ValueToColorRGB.
  if (items.empty()) return {TKRProgressBarColorGroup{{}, 1}};
  // One colour fills the whole texture, whatever its range, even 0.
  if (items.size() == 1) return {TKRProgressBarColorGroup{{{0.0f, items[0].Color}}, 1}};
  double S = 0;
  for (const TItem& item : items) S += item.Range;
  // Ranges that sum to 0: every item counts alike.
  if (S <= 0) {
    for (TItem& item : items) item.Range = 1;
    S = double(items.size());
  }
  std::vector<TKRProgressBarColorGroup> groups(1);
  std::vector<std::vector<float>> ranges(1);
  for (const TItem& item : items) {
    // The first member holds the raw range only for now; the second pass below replaces it by the
    // stop's position.
    groups.back().Colors.push_back({item.Range, item.Color});
    ranges.back().push_back(item.Range);
    groups.back().Coefficient += float(item.Range / S);
    if (item.Discrete) groups.emplace_back(), ranges.emplace_back();
  }
  // The last group is dropped when it adds no length: it is empty after a closing discrete item,
  // or its ranges are all 0. As S is above 0, at least one other group remains in that case.
  if (groups.back().Coefficient == 0) groups.pop_back(), ranges.pop_back();
  double total = 0;
  for (const auto& g : groups) total += g.Coefficient;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    TKRProgressBarColorGroup& g = groups[gi];
    // Dividing by the sum again brings the shares back to 1 after the float rounding and the
    // dropped group.
    g.Coefficient = total > 0 ? float(g.Coefficient / total) : 1.0f / float(groups.size());
    const size_t n = g.Colors.size();
    if (n < 2) {
      if (n == 1) g.Colors[0].first = 0;
      continue;
    }
    double R = 0;
    // A stop lies at the sum of the ranges before it, so the last range is left out here and
    // counts only in the group's share. Ranges 1, 3 and 5 give R = 4 and the stops 0, 0.25 and 1.
    for (size_t j = 0; j + 1 < n; ++j) R += ranges[gi][j];
    double run = 0;
    for (size_t j = 0; j < n; ++j) {
      // Stops whose Ranges before the last sum to 0 are spread evenly.
      g.Colors[j].first = R > 0 ? float(run / R) : float(j) / float(n - 1);
      if (j + 1 < n) run += ranges[gi][j];
    }
    // Rounding may leave the last stop just short of 1, where a gradient has to end.
    g.Colors.back().first = 1;
  }
  return groups;
}

namespace {
// A colour's integer 0..240 HLS, shaded row by row by KRShadeColumn.
struct TShade {
  // Lightness, hue and saturation. The hue runs round a circle with red at 0, green at 80 and blue
  // at 160.
  int32_t Lc, H, S;
};

// Integer conversion with rounding; the alpha is ignored, and ShadeAt returns opaque pixels
// whatever it was. Pure red gives Lc = (255 * 240 + 255) / 510 = 120, S = 240 and H = 0.
TShade ShadeOf(TAlphaColor AColor) {
  const int32_t r = (AColor >> 16) & 0xFF, g = (AColor >> 8) & 0xFF, b = AColor & 0xFF;
  const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const int32_t Lc = ((mx + mn) * 240 + 255) / 510;
  // A grey has no hue; 160 is a placeholder, which ShadeAt doesn't use when S is 0.
  int32_t H = 160, S = 0;
  if (mx != mn) {
    const int32_t D = mx - mn;
    // Neither divisor can be 0 here: the sum is 0 only for black and 510 only for white, and both
    // have mx equal to mn.
    S = Lc <= 120 ? (D * 240 + (mx + mn) / 2) / (mx + mn) : (D * 240 + (510 - mx - mn) / 2) / (510 - mx - mn);
    const int32_t Rd = ((mx - r) * 40 + D / 2) / D, Gd = ((mx - g) * 40 + D / 2) / D, Bd = ((mx - b) * 40 + D / 2) / D;
    H = r == mx ? Bd - Gd : g == mx ? 80 + Rd - Bd : 160 + Gd - Rd;
    // A red that leans to blue comes out negative: 0xFF0080 gives Bd = 20 and Gd = 40, so H = -20,
    // which becomes 220.
    if (H < 0) H += 240;
    if (H > 240) H -= 240;
  }
  return {Lc, H, S};
}

// Row k of AHeight shaded from A (not turned upside down).
uint32_t ShadeAt(const TShade& A, int32_t k, int32_t AHeight, bool AGlass) {
  // AHeight must be above 0. Only the lightness changes from row to row; hue and saturation stay
  // those of the base colour.
  const int32_t H = A.H, S = A.S;
  const double x = double(k) / AHeight;
  // The lightness curve over the bar's thickness, with x from 0 up to just below 1. It is about
  // 202 at a quarter of the height, the bright band, and about 147 at three quarters, the dark
  // one.
  const double P = -4342.9 * std::pow(x, 5) + 10543 * std::pow(x, 4) - 8216 * std::pow(x, 3) + 2018.1 * x * x +
                   11.096 * x + 164.6;
  // Glass subtracts 100 and metal 212, so at a quarter of the height glass is 102 lighter than the
  // base and metal 10 darker; at three quarters it is 47 lighter and 65 darker. The clamp keeps
  // very light and very dark colours in 0..240.
  const int32_t Lk = std::clamp(A.Lc - (AGlass ? 100 : 212) + int32_t(std::trunc(P)), 0, 240);
  int32_t red, green, blue;
  if (S == 0) {
    red = green = blue = Lk * 255 / 240;
  } else {
    // m2 and m1 are the highest and lowest channel values for this lightness and saturation; each
    // channel then lies between them according to its distance from the hue.
    const int32_t m2 = Lk <= 120 ? (Lk * (240 + S) + 120) / 240 : Lk + S - (Lk * S + 120) / 240;
    const int32_t m1 = 2 * Lk - m2;
    auto channel = [&](int32_t h) {
      // The shifts by 80 can leave the circle. For red (H = 0) the blue channel asks for -80,
      // which becomes 160 and yields m1, while the red channel asks for 80 and yields m2.
      if (h < 0) h += 240;
      if (h > 240) h -= 240;
      const int32_t f = h < 40    ? m1 + ((m2 - m1) * h + 20) / 40
                        : h < 120 ? m2
                        : h < 160 ? m1 + ((m2 - m1) * (160 - h) + 20) / 40
                                  : m1;
      return std::clamp((f * 255 + 120) / 240, 0, 255);
    };
    red = channel(H + 80), green = channel(H), blue = channel(H - 80);
  }
  return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}

// The longest row of a texture's source drawn as a bitmap; a longer one is
// worked out column by column.
constexpr int32_t kRowPiece = TCXImage::MaxSide - 1;

// A mod B for B > 0, never negative.
int32_t Wrap(int64_t A, int32_t B) {
  // The remainder takes the sign of A in C++: -3 by 10 leaves -3, which becomes 7.
  const int64_t r = A % B;
  return int32_t(r < 0 ? r + B : r);
}
} // namespace

// The colour is converted once for the whole column. Reversing changes the row a shade is written
// to, not the shade, so a reversed column is the exact mirror image. A height of 0 or less writes
// nothing.
void KRShadeColumn(TCXBitmap& ABitmap, TAlphaColor AColor, int32_t AHeight, int32_t AX, bool AGlass, bool AReversed) {
  const TShade shade = ShadeOf(AColor);
  for (int32_t k = 0; k < AHeight; ++k)
    ABitmap.SetPixel(AX, AReversed ? AHeight - 1 - k : k, ShadeAt(shade, k, AHeight, AGlass));
}

// What the texture is made from: its size, and the colour groups (flat) or
// the colour each column is shaded from (metal and glass). Its pixels are
// made for the part a paint can show only.
struct TKRBasicProgressBar::TTexture {
  int32_t W = 0, H = 0;
  TKRProgressBarGaugeKind Kind = bkFlat;
  bool Reversed = false;
  // Filled for flat textures only; DrawBands and LongBands are the ones that read it.
  std::vector<TKRProgressBarColorGroup> Groups;
  std::vector<TAlphaColor> Columns; // flat: the pixels of a row (every row alike)
  std::vector<uint8_t> Shaded;      // 0: no group shades the column (it stays clear)

  // The flat bands drawn into ABitmap from its left edge (the whole texture's drawing).
  void DrawBands(const CXBitmap& ABitmap) const {
    // The bands are measured against W and not against the bitmap's width, while their height is
    // the bitmap's. InitBrush relies on this to draw a single row with the same colours as the
    // full texture.
    CXGraphics G = New<TCXGraphics>(CXImage(ABitmap));
    float x0 = 0;
    for (const TKRProgressBarColorGroup& group : Groups) {
      const float span = float(W) * group.Coefficient;
      const TCXRectF r{x0, 0, span, float(ABitmap->GetHeight())};
      // A group with share 0 has no width and can't carry a gradient; it is skipped and the next
      // band starts at the same place.
      if (span > 0) {
        if (group.Colors.size() == 1) G->FillRectangle(*New<TCXSolidBrush>(group.Colors[0].second), r);
        else G->FillRectangle(*GroupGradient(group, r), r);
      }
      x0 += span;
    }
  }

  // The pixels of a row longer than a bitmap, column by column, into
  // Columns: the bands DrawBands draws, an edge covering its column in part.
  void LongBands() {
    // Columns must already hold W clear entries, since Over lays each band on what is there.
    float x0 = 0;
    for (const TKRProgressBarColorGroup& group : Groups) {
      const float span = float(W) * group.Coefficient;
      if (span > 0) {
        const TCXRectF r{x0, 0, span, 1};
        Ref<TCXLinearGradientBrush> gradient;
        if (group.Colors.size() != 1) gradient = GroupGradientBrush(group, r);
        // The band's ends are held in double, as the cover of a far column is a small difference
        // between large numbers.
        const double a = x0, b = double(x0) + span;
        const int64_t first = std::max<int64_t>(0, int64_t(std::floor(a)));
        const int64_t last = std::min<int64_t>(W, int64_t(std::ceil(b)));
        for (int64_t c = first; c < last; ++c) {
          // A band from 2.25 to 5.5 covers column 2 by 0.75, columns 3 and 4 fully and column 5 by
          // 0.5. The next band then covers the other half of column 5, and the two colours mix
          // there.
          const double cover = std::min(b, double(c) + 1) - std::max(a, double(c));
          const TAlphaColor colour = gradient ? GradientColumn(*gradient, r, c) : group.Colors[0].second;
          Columns[size_t(c)] = Over(Columns[size_t(c)], colour, cover);
        }
      }
      x0 += span;
    }
  }

  // Fills ABitmap with the texture's pixels from column AX and row AY on,
  // the texture repeated along both sides.
  void Paint(const CXBitmap& ABitmap, int64_t AX, int64_t AY) const {
    const int32_t bw = ABitmap->GetWidth(), bh = ABitmap->GetHeight();
    if (Kind == bkFlat) {
      // Only the complete texture is drawn as bands; a part, even one that starts at 0, is copied
      // from the prepared columns.
      if (AX == 0 && AY == 0 && bw == W && bh == H) {
        DrawBands(ABitmap);
        return;
      }
      // A part: the pixels of the row, every row alike.
      for (int32_t i = 0; i < bw; ++i) {
        // With AX = -2 and W = 100 the bitmap begins with columns 98, 99 and 0, as the repeated
        // texture would show them.
        const TAlphaColor c = Columns[size_t(Wrap(AX + i, W))];
        // A clear column is left as the bitmap has it.
        if (c)
          for (int32_t j = 0; j < bh; ++j) ABitmap->SetPixel(i, j, c);
      }
      return;
    }
    const bool glass = Kind == bkGlass;
    for (int32_t i = 0; i < bw; ++i) {
      const int32_t column = Wrap(AX + i, W);
      if (!Shaded[size_t(column)]) continue;
      // One conversion serves the whole column; only the lightness has to be worked out again for
      // each row.
      const TShade shade = ShadeOf(Columns[size_t(column)]);
      for (int32_t j = 0; j < bh; ++j) {
        const int32_t row = Wrap(AY + j, H);
        // The shade depends on the row in the whole texture and on its full height H, so a part
        // shows the same pixels as the whole does at that place.
        ABitmap->SetPixel(i, j, ShadeAt(shade, Reversed ? H - 1 - row : row, H, glass));
      }
    }
  }
};

// ---------------------------------------------------------------------------
// The bar

KV_CLASS_IMPL(TKRBasicProgressBar)
KV_PUBLISHED(TKRBasicProgressBar) {
  Published.Unit("KRProgressBar")
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("Color", &TKRBasicProgressBar::Color, &TKRBasicProgressBar::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFFFFFFF))
      .Property("Border", &TKRBasicProgressBar::Border, &TKRBasicProgressBar::SetBorder)
      .Property("Gauge", &TKRBasicProgressBar::Gauge, &TKRBasicProgressBar::SetGauge)
      .Property("Rotation", &TKRBasicProgressBar::Rotation, &TKRBasicProgressBar::SetRotation)
      .Property("Elements", &TKRBasicProgressBar::Elements, &TKRBasicProgressBar::SetElements)
      .Attr<ComponentEditorEntryDesignAttribute>("Add E&lements ...", false);
}

TKRBasicProgressBar::TKRBasicProgressBar(TComponent* AOwner)
    : TKRBasicMinMaxInstrument(AOwner), FBorder{this, this}, FGauge{this, this}, FRotation{this, this} {
  // The first callback asks for a repaint, the second passes range and value on to the elements.
  FElements = TKVGaugeComponentElements::Create(this, FLock, [this] { Invalidate(); },
                                                [this] { UpdateEmbeddedValues(); });
  // Set only once the element list exists: InvalidateRange, UpdateEmbeddedValues and SetBounds use
  // the list when this is true.
  FReady = true;
  // The qualified call goes past this class's own SetBounds, so the starting size doesn't touch
  // the elements.
  TControl::SetBounds(Left(), Top(), 150, 20);
}

TKRBasicProgressBar::~TKRBasicProgressBar() { FreeObject(FElements); }

// Runs while the element list still exists; the destructor frees the list afterwards.
void TKRBasicProgressBar::BeforeDestruction() {
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

// InitBrush and DrawBack check only whether something is cached and covers the part shown. They
// don't compare size, angle, colours or widths, so a change to one of these shows only after this
// call. A paint that has already copied its references out keeps them and finishes with the old
// pictures.
void TKRBasicProgressBar::ClearCache() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  FTexture = nullptr;
  FBrushBitmap = nullptr;
  FBrushPart = {};
  FBackgroundBitmap = nullptr;
  FBackgroundLayer = nullptr;
}

// The bitmap may hold only a part of the texture. It is null before a first paint, after
// ClearCache and when the part was too large for a bitmap.
CXBitmap TKRBasicProgressBar::BrushBitmap() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  return FBrushBitmap;
}
CXBitmap TKRBasicProgressBar::BackgroundBitmap() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  return FBackgroundBitmap;
}
TCXRect TKRBasicProgressBar::BackgroundPart() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  return FBackPart;
}

void TKRBasicProgressBar::InvalidateRange() {
  inherited::InvalidateRange();
  // Before FReady there is no element list to update, and during destruction the elements are left
  // alone.
  if (ComponentState().Contains(csDestroying) || !FReady) return;
  KRInvalidateElementSizes(FElements);
  UpdateEmbeddedValues();
}

void TKRBasicProgressBar::InvalidateValue() {
  inherited::InvalidateValue();
  UpdateEmbeddedValues();
}

void TKRBasicProgressBar::UpdateEmbeddedValues() {
  inherited::UpdateEmbeddedValues();
  if (!FReady) return;
  // Read once before the loop, so that the elements receive the same three numbers.
  const double mn = Min(), mx = Max(), v = Value();
  for (int32_t i = 0; i < FElements->Count(); ++i) {
    Ref<IKVAnalogValueElement> element;
    // Elements without an analog value, such as pure decoration, are passed over.
    if (Supports<IKVAnalogValueElement>(FElements->TWYComponentItems::GetItem(i), element))
      element->SetMinMaxValue(mn, mx, v);
  }
}

void TKRBasicProgressBar::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FReady) KRInvalidateElementSizes(FElements);
}

void TKRBasicProgressBar::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FElements->GetChildren(AProc, ARoot);
}

void TKRBasicProgressBar::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

TKRBasicProgressBar::TBarParams TKRBasicProgressBar::CalculateBarParams(float AWidth, float AHeight) const {
  // Finds the thickness T, the length L and the place of the bar's top left corner; callers move
  // there and rotate by minus the angle. AWidth and AHeight are one less than the sides. For 149
  // by 19, angle 0 gives T = 20, L = 150 and the origin (0, 0), while angle 90 gives T = 150, L =
  // 20 and the origin (0, 19), with the bar running upwards.
  const double W1 = double(AWidth) + 1, H1 = double(AHeight) + 1, a = FRotation->Angle();
  // The right angles are handled apart, within 0.01 degrees: the bar fills the whole box there,
  // and the divisions further down would go by a sine or cosine near 0.
  if (a > 89.99 && a < 90.01) return {float(W1), float(H1), 0, AHeight};
  if (a > 269.99 && a < 270.01) return {float(W1), float(H1), AWidth, 0};
  if (a < 0.01 || a > 359.99) return {float(H1), float(W1), 0, 0};
  if (a > 179.99 && a < 180.01) return {float(H1), float(W1), AWidth, AHeight};
  // At other angles the thickness is a share of the control's height, set by Rotation's Width.
  const double T = double(Height()) * FRotation->Width();
  // A tilted bar takes L * |cos a| + T * |sin a| of the width; solved for L this is the longest
  // bar the width allows, and B is the same for the height. With W1 = H1 = 100, a = 45 and T = 20
  // both are 121.4, so L = 121.
  const double A = std::fabs(W1 / Cos(a)) - std::fabs(Tan(a)) * T;
  const double B = std::fabs(H1 / Cos(90 - a)) - std::fabs(Tan(90 - a)) * T;
  const double L = KRRoundHalfEven(std::min(A, B));
  // The angle between the bar's long side and its diagonal. The origins below are chosen so that
  // this diagonal runs through the middle of the box, which centres the bar.
  const double phi = std::atan2(T, L) / KDegree;
  const bool byWidth = A < B;
  double XT, YT;
  if (a < 90) {
    // When the width is the limit, the bar touches the left and right sides and is centred
    // vertically; otherwise it touches top and bottom and is centred horizontally. The other three
    // quadrants follow the same scheme from their own starting corner.
    if (byWidth) XT = 0, YT = H1 / 2 + W1 * Tan(a - phi) / 2;
    else XT = W1 / 2 - T * Cos(90 - a) - H1 * Tan(90 - a - phi) / 2, YT = AHeight - T * Cos(a);
  } else if (a < 180) {
    if (byWidth) XT = AWidth + T * Cos(90 + a), YT = H1 / 2 - T * Cos(a) + W1 * Tan(180 - a - phi) / 2;
    else XT = W1 / 2 + H1 * Tan(90 + a - phi) / 2, YT = AHeight;
  } else if (a < 270) {
    if (byWidth) XT = AWidth, YT = H1 / 2 - W1 * Tan(a - phi) / 2;
    else XT = W1 / 2 - T * Cos(90 - a) + H1 * Tan(90 - a - phi) / 2, YT = -T * Cos(a) - 1;
  } else {
    if (byWidth) XT = -T * std::sin(a * KDegree) - 1, YT = H1 / 2 - T * Cos(a) - W1 * Tan(180 - a - phi) / 2;
    else XT = W1 / 2 - H1 * Tan(a + 90 - phi) / 2, YT = 0;
  }
  return {float(T), float(L), float(XT), float(YT)};
}

TAlphaColor TKRBasicProgressBar::ValueToColorRGB(double AValue, double AMax) {
  // Spreads 0..AMax over 1024 steps. AMax counts as at least 1, which also covers a texture one
  // column wide, where it is 0.
  const double q = AValue / std::max(1.0, AMax) * 1023;
  // A result that isn't finite takes step 0, blue, since it can't be converted to an integer.
  const int32_t c = std::isfinite(q) ? int32_t(std::clamp(KRRoundHalfEven(q), 0.0, 1023.0)) : 0;
  uint32_t r, g, b;
  // Four ramps of 256 steps: blue to cyan, to green, to yellow, to red. 50 of 100 gives 511.5,
  // rounded to 512, which is pure green.
  if (c < 256) r = 0, g = c, b = 255;
  else if (c < 512) r = 0, g = 255, b = 255 - (c - 256);
  else if (c < 768) r = c - 512, g = 255, b = 0;
  else r = 255, g = 255 - (c - 768), b = 0;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

bool TKRBasicProgressBar::Reversed() const {
  const float a = FRotation->Angle();
  // Between these angles row 0 of the bar faces downwards, so the shading is turned over to keep
  // its bright band on the upper side. Exactly 135 and 315 are not reversed.
  return a > 135 && a < 315;
}

// The distance from the bar's edge to the value bar, or without the gap to the inner edge of the
// border. Border 2, gap 5 and an outer bevel of 5 with the inner one disabled give 12, or 7
// without the gap.
float TKRBasicProgressBar::Inset(float AExtent, bool AWithGap) const {
  float e = FBorder->Width()->Get(AExtent);
  if (AWithGap) e += FBorder->Gap()->Get(AExtent);
  if (FBorder->BevelOuter()->Enabled()) e += FBorder->BevelOuter()->Width()->Get(AExtent);
  if (FBorder->BevelInner()->Enabled()) e += FBorder->BevelInner()->Width()->Get(AExtent);
  return e;
}

void TKRBasicProgressBar::InitBrush(float AWidth, float AHeight, const TCXRect& AShown) {
  // IntDraw works out FBar itself for this height, since nothing below runs.
  if (AHeight == 0) return;
  if (!FTexture) {
    // Must be called with the cache mutex held. The frame is stored together with the texture and
    // is then used by DrawBack and DrawBars.
    FBar = CalculateBarParams(AWidth, AHeight);
    const float T = FBar.T, L = FBar.L;
    const float e = Inset(std::min(L, T), true);
    const std::vector<TKRProgressBarColorGroup> groups = KRProgressBarColorGroups(FGauge->Colors());
    // A single colour needs one column only, as the texture brush repeats it along the bar.
    const bool single = groups.size() == 1 && groups[0].Colors.size() == 1;
    // The sides compared before they become integers: a border of a huge
    // negative width gives sides no integer holds.
    const float wf = single ? 1.0f : KRRoundFloat(std::max(L - e + 1, 1.0f));
    const float hf = single ? KRRoundFloat(T - e + 1) : KRRoundFloat(std::max(T - e + 1, 1.0f));
    // A texture no longer than the bar itself may pass the largest bitmap
    // (a bar that long): its row is worked out column by column, and only
    // the part shown becomes pixels.
    const float longest = std::max(float(TCXImage::MaxSide), KRRoundFloat(L + 1));
    const float thickest = std::max(float(TCXImage::MaxSide), KRRoundFloat(T + 1));
    // Written as a condition that must hold, so a NaN, for which each comparison is false, also
    // ends here. The conversions to integers below depend on this check.
    if (!(wf >= 1 && hf >= 1 && wf <= longest && hf <= thickest)) return;
    auto texture = std::make_shared<TTexture>();
    const int32_t Wb = int32_t(wf), Hb = int32_t(hf);
    texture->W = Wb, texture->H = Hb;
    texture->Kind = FGauge->Kind();
    texture->Reversed = Reversed();
    if (texture->Kind == bkFlat) {
      texture->Groups = groups;
      // One row drawn as the whole texture's rows are: the pixels of every row.
      texture->Columns.resize(size_t(Wb));
      if (Wb <= kRowPiece) {
        CXBitmap row = New<TCXBitmap>(Wb, 1);
        texture->DrawBands(row);
        for (int32_t i = 0; i < Wb; ++i) texture->Columns[size_t(i)] = row->GetPixel(i, 0);
      } else {
        texture->LongBands();
      }
    } else {
      // The colour each column is shaded from; a later group's column replaces an earlier one's.
      texture->Columns.assign(size_t(Wb), 0);
      texture->Shaded.assign(size_t(Wb), 0);
      auto shade = [&](int32_t AColumn, TAlphaColor AColor) {
        texture->Columns[size_t(AColumn)] = AColor;
        texture->Shaded[size_t(AColumn)] = 1;
      };
      float x0 = 0;
      for (size_t gi = 0; gi < groups.size(); ++gi) {
        const TKRProgressBarColorGroup& group = groups[gi];
        const float span = float(Wb) * group.Coefficient;
        // The last group runs to the texture's end, so no column stays unshaded.
        const int32_t n = gi + 1 == groups.size() ? Wb - int32_t(std::trunc(x0)) : int32_t(KRRoundFloat(span));
        // Rounding may carry a group one column past the end; the limit keeps the index inside the
        // arrays.
        auto column = [&](int32_t AIndex) { return std::min(int32_t(std::trunc(x0 + float(AIndex))), Wb - 1); };
        // A column the group's gradient only partly covers takes its nearest whole one.
        const int32_t first = std::min(int32_t(std::ceil(x0)), Wb - 1);
        const int32_t last = std::max(first, std::min(int32_t(std::floor(x0 + span)) - 1, Wb - 1));
        auto sample = [&](int32_t AColumn) { return std::clamp(AColumn, first, last); };
        if (group.Colors.size() == 1) {
          for (int32_t i = 0; i < n; ++i) shade(column(i), group.Colors[0].second);
        } else if (!group.Colors.empty() && span > 0) {
          const TCXRectF r{x0, 0, span, 1};
          if (Wb <= kRowPiece) {
            // Each gradient is drawn into a row of its own, so that the neighbouring group's
            // colours can't mix into the pixels sampled.
            CXBitmap row = New<TCXBitmap>(Wb, 1);
            {
              CXGraphics G = New<TCXGraphics>(CXImage(row));
              G->FillRectangle(*GroupGradient(group, r), r);
            }
            for (int32_t i = 0; i < n; ++i) shade(column(i), row->GetPixel(sample(column(i)), 0));
          } else {
            // A row longer than a bitmap: each sample's colour worked out.
            const Ref<TCXLinearGradientBrush> gradient = GroupGradientBrush(group, r);
            for (int32_t i = 0; i < n; ++i) shade(column(i), GradientColumn(*gradient, r, sample(column(i))));
          }
        } else if (group.Colors.empty()) {
          // Only an empty colour list leads here, as its one group has no colours; the columns
          // then run from blue on the left to red on the right.
          for (int32_t i = 0; i < Wb; ++i) shade(i, ValueToColorRGB(i, Wb - 1));
        }
        x0 += span;
      }
    }
    // Stored only when complete, and not changed afterwards, so a paint can go on using it after
    // the mutex is released.
    FTexture = texture;
  }
  // The pixels: the whole texture, or along a side longer than what the
  // target can show, only that part (with the place of its first pixel).
  const TTexture& t = *FTexture;
  // A negative side of AShown means that everything may show. An axis is also taken whole when the
  // part shown is at least as long as the texture.
  const bool wholeX = AShown.Width < 0 || AShown.Width >= t.W, wholeY = AShown.Height < 0 || AShown.Height >= t.H;
  const TCXRect want{wholeX ? 0 : AShown.X, wholeY ? 0 : AShown.Y, wholeX ? t.W : AShown.Width,
                     wholeY ? t.H : AShown.Height};
  if (FBrushBitmap) {
    const TCXRect& have = FBrushPart;
    // A bitmap that holds the whole axis serves any place, since the brush repeats it. Otherwise
    // the wanted part must lie inside the one held, and a wanted whole is not served by a part.
    // The sums are made in 64 bits so that they can't overflow.
    const bool coversX = have.Width == t.W && have.X == 0 ? true
                         : !wholeX && have.X <= want.X && int64_t(want.X) + want.Width <= int64_t(have.X) + have.Width;
    const bool coversY = have.Height == t.H && have.Y == 0 ? true
                         : !wholeY && have.Y <= want.Y && int64_t(want.Y) + want.Height <= int64_t(have.Y) + have.Height;
    if (coversX && coversY) return;
  }
  // A part no bitmap holds (a bar that long, shown whole): no value bar.
  if (want.Width >= TCXImage::MaxSide || want.Height >= TCXImage::MaxSide) {
    FBrushBitmap = nullptr;
    return;
  }
  CXBitmap bitmap = New<TCXBitmap>(want.Width, want.Height);
  t.Paint(bitmap, want.X, want.Y);
  FBrushBitmap = bitmap;
  FBrushPart = want;
}

void TKRBasicProgressBar::DrawBackgroundInt(const CXGraphics& AGraphics, TAlphaColor AColor, float AInset,
                                            bool AContinuous) {
  // Nothing to fill, so no brush or bitmap is made.
  if (!Opaque(AColor)) return;
  CXBrush brush;
  if (FGauge->Kind() == bkFlat) {
    brush = New<TCXSolidBrush>(AColor);
  } else {
    // Metal and glass need a column as high as the bar within its border; with no height left
    // there is nothing to shade.
    const int32_t h = int32_t(KRRoundFloat(FBar.T - AInset + 0.5f));
    if (h <= 0) return;
    // One pixel wide is enough, as the texture brush repeats the column along the bar.
    CXBitmap column = New<TCXBitmap>(1, h);
    KRShadeColumn(*column, AColor, h, 0, FGauge->Kind() == bkGlass, Reversed());
    brush = New<TCXTextureBrush>(CXImage(column));
  }
  // Filling up to Max gives the full length, and the last argument keeps it full when Min and Max
  // are equal.
  DrawBars(false, AGraphics, brush, Max(), AContinuous, true);
}

// Needs FBar of the current size, and the cache mutex held.
void TKRBasicProgressBar::DrawBack(float AWidth, float AHeight, const CXGraphics& ATarget) {
  const auto pixels = [](float ASide) {
    // The sides arrive one less than the pixel count. A NaN or a negative side gives 0, and a huge
    // one is limited before the cast, which could not represent it.
    const double v = KRRoundFloat(ASide + 1);
    return !(v > 0) ? 0 : int32_t(std::min<double>(v, INT32_MAX));
  };
  const int32_t bw0 = pixels(AWidth), bh0 = pixels(AHeight);
  if (bw0 <= 0 || bh0 <= 0) return;
  const TCXRect part = ATarget->ShownPart(bw0, bh0);
  if (FBackgroundBitmap && TCXGraphics::Covers(FBackPart, part)) return;
  // Cleared before the size check, so a part that no bitmap can hold leaves no background rather
  // than one for another place.
  FBackgroundBitmap = nullptr;
  FBackgroundLayer = nullptr;
  if (part.Width >= TCXImage::MaxSide || part.Height >= TCXImage::MaxSide) return;
  CXBitmap bitmap = New<TCXBitmap>(part.Width, part.Height);
  {
    CXGraphics G = New<TCXGraphics>(CXImage(bitmap));
    if (AntiAlias()) G->SetSmoothingMode(SmoothingModeAntiAlias);
    // Shifts the drawing so that the part's first pixel becomes the bitmap's pixel (0, 0); the
    // steps below can then use the coordinates of the whole control.
    G->TranslateTransform(-float(part.X), -float(part.Y));
    G->TranslateTransform(FBar.XT, FBar.YT);
    G->RotateTransform(-FRotation->Angle());
    const float T = FBar.T, L = FBar.L, m = std::min(T - 1, L - 1);
    TJQControlBevel *outer = FBorder->BevelOuter(), *inner = FBorder->BevelInner();
    const float ob = outer->Width()->Get(m), ib = inner->Width()->Get(m), bw = FBorder->Width()->Get(m);
    const float cr = FBorder->CornerRadius()->Get(m);
    if (outer->Enabled()) {
      const auto [c1, c2] = KRBevelColors(outer, FBorder->Color());
      // The rectangle is the middle line of the bevel, hence the half width. With ob = 4 and L =
      // 100 it starts at 2 and is 95 long, so the bevel itself covers 0 to 99.
      KVDrawRoundRectangle3DF(G, c1, c2, {ob / 2, ob / 2, L - 1 - ob, T - 1 - ob}, {cr, cr}, ob);
    }
    if (inner->Enabled()) {
      const auto [c1, c2] = KRBevelColors(inner, FBorder->Color());
      // The inner bevel starts inside the outer bevel, if there is one, and the border line. Its
      // corner radius shrinks by the same distance, down to square corners.
      const float o = outer->Enabled() ? ob : 0, c = std::max(cr - o - bw, 0.0f);
      KVDrawRoundRectangle3DF(G, c1, c2,
                              {o + bw + ib / 2, o + bw + ib / 2, L - 1 - 2 * (o + bw) - ib, T - 1 - 2 * (o + bw) - ib},
                              {c, c}, ib);
    }
    const float q = Inset(m, false);
    TKRProgressBarGaugeBackground* back = FGauge->Background();
    if (FGauge->Blocks()->Enabled()) {
      // The continuous strip goes first, because the blocks are laid over it; without blocks only
      // Color is used.
      if (Opaque(back->Color())) DrawBackgroundInt(G, back->Color(), q, true);
      DrawBackgroundInt(G, back->BlockColor(), q, false);
    } else {
      DrawBackgroundInt(G, back->Color(), q, false);
    }
  }
  FBackgroundBitmap = bitmap;
  FBackgroundLayer = New<TCXCachedBitmap>(*bitmap);
  FBackPart = part;
  // The height of the whole control, not of the part: DrawBars makes its one-colour columns this
  // high, whichever part is cached.
  FBackHeight = bh0;
}

// Draws in the bar's own frame, so the caller has to set translation and rotation first.
// AColumnColours marks the value bar, where each block may take one colour; AContinuous ignores
// the blocks. ACut is given when the brush holds only a part of the texture.
void TKRBasicProgressBar::DrawBars(bool AColumnColours, const CXGraphics& AGraphics, const CXBrush& ABrush,
                                   double AValue, bool AContinuous, bool AFullWhenNoRange, const TTexture* ACut) {
  const float T = FBar.T, L = FBar.L, m2 = std::min(T - 1, L - 1);
  const float d = Inset(m2, true);
  // The area inside border, bevels and gap: L = 150, T = 20 and d = 4 give {4, 4, 141, 11}. The
  // value shortens its width only.
  TCXRectF R{d, d, L - 1 - 2 * d, T - 1 - 2 * d};
  const double mn = Min(), mx = Max();
  double v = AValue < mn ? mn : AValue;
  if (v > mx) v = mx;
  if (mx != mn) R.Width = float(KRValueShare(v, mn, mx) * R.Width);
  else if (!AFullWhenNoRange) R.Width = 0;
  // The negated comparisons also stop a NaN before it reaches a path.
  if (!(R.Width > 0) || !(R.Height > 0)) return;
  TKRProgressBarBlock* blocks = FGauge->Blocks();
  if (!blocks->Enabled() || AContinuous) {
    AGraphics->FillPath(*ABrush, *KRRoundRectPath(R, FGauge->EdgeRadius()->Get(m2)));
    return;
  }
  // F is the full inner length and not the part the value fills, so the blocks keep their size and
  // place while the value moves.
  const float F = L - 1 - 2 * d, gap = blocks->Gap()->Get(F), size = blocks->Size()->Get(F + gap);
  const float er = blocks->EdgeRadius()->Get(m2), end = R.X + R.Width;
  // A block pattern that would not advance along the bar draws nothing.
  if (!(size > 0) || !(size + gap >= 0.1f)) return;
  // Backgrounds pass false for AColumnColours, so only the value bar is drawn with one colour for
  // each block.
  const bool monochrome = AColumnColours && blocks->Monochrome();
  const int32_t columnHeight = FBackgroundBitmap ? FBackHeight : int32_t(KRRoundFloat(T));
  auto fill = [&](float X, float W) {
    CXBrush brush = ABrush;
    if (monochrome && columnHeight > 0) {
      // The column at the block's middle gives its colour. The full block size counts even for a
      // shortened last block, so its colour doesn't shift while it grows.
      const float cx = KRRoundFloat(X + size / 2);
      CXBitmap column = New<TCXBitmap>(1, columnHeight);
      if (ACut) {
        // The brush holds a part of the texture: the column is made from the texture itself.
        if (!(std::fabs(cx) < 1e9f)) return;
        ACut->Paint(column, int64_t(cx), 0);
      } else {
        CXGraphics G = New<TCXGraphics>(CXImage(column));
        // Moves the column at cx to the bitmap's single column, while the brush keeps its own
        // origin; the rows stay those of the texture.
        G->TranslateTransform(-cx, 0);
        G->FillRectangle(*ABrush, cx, 0, 1, float(columnHeight));
      }
      brush = New<TCXTextureBrush>(CXImage(column));
    }
    AGraphics->FillPath(*brush, *KRRoundRectPath({X, R.Y, W, R.Height}, er));
  };
  float x = d;
  // With d = 4, size 4, gap 1 and end 20 the blocks start at 4, 9 and 14; the next, at 19, would
  // reach 23 and ends the loop.
  while (x + size < end) {
    fill(x, size);
    x += size + gap;
  }
  // Only when Monolithic is off is the rest filled with a shortened block, in that example the
  // piece from 19 to 20.
  if (!blocks->Monolithic() && end > x) fill(x, end - x);
}

void TKRBasicProgressBar::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                                  float AHeight, float AHostWidth, float AHostHeight, bool AInPlace,
                                  bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  // These settings are read before anything changes them and put back at the end, also after an
  // exception.
  const TCXSmoothingMode smoothing = AGraphics->GetSmoothingMode();
  const TCXTextRenderingHint hint = AGraphics->GetTextRenderingHint();
  const TCXCompositingQuality quality = AGraphics->GetCompositingQuality();
  const TCXGraphicsState state = AGraphics->Save();
  try {
    // One less than the pixel sizes, as CalculateBarParams and DrawBack expect: both add 1 again.
    const float w = AWidth - 1, h = AHeight - 1;
    const bool aa = AntiAlias();
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    // What of the bar's frame the target can show: the box of the clip
    // there, with two pixels for the texture's smoothing (nothing beyond it
    // shows; the control's box joined to it made a huge bar's whole texture).
    TCXRect shown{0, 0, -1, -1};
    {
      // Worked out apart from FBar, which belongs to the cache and is read or set only under its
      // mutex here.
      const TBarParams frame = CalculateBarParams(w, h);
      const TCXMatrix outside = AGraphics->GetTransform();
      AGraphics->TranslateTransform(frame.XT, frame.YT);
      AGraphics->RotateTransform(-FRotation->Angle());
      // Taken with the bar's transform in place, so the box is in the bar's own coordinates.
      const TCXRectF clip = AGraphics->GetClipBounds();
      const bool invertible = AGraphics->GetTransform().IsInvertible();
      AGraphics->SetTransform(outside);
      // Without an inverse, or with a clip too far out, shown keeps its negative sides and the
      // whole texture is asked for.
      if (invertible) {
        const double x1 = clip.X, y1 = clip.Y, x2 = double(clip.X) + clip.Width, y2 = double(clip.Y) + clip.Height;
        // Within this the part's sides stay integers (a texture is at most
        // as long as the bar, or MaxSide).
        constexpr double Far = 1 << 29;
        if (x1 > -Far && y1 > -Far && x2 < Far && y2 < Far) {
          // A clip from 10.4 to 50.2 gives l = 8 and the right side 53, a width of 45.
          const int32_t l = int32_t(std::floor(x1)) - 2, t = int32_t(std::floor(y1)) - 2;
          shown = {l, t, int32_t(std::ceil(x2)) + 2 - l, int32_t(std::ceil(y2)) + 2 - t};
        }
      }
    }
    CXBitmap texture;
    TCXRect part;
    std::shared_ptr<const TTexture> source;
    CXCachedBitmap background;
    TCXRect backPart;
    TBarParams bar;
    {
      // The caches are built and their references copied under one lock, so that the pictures and
      // the frame belong together. The drawing further down uses these copies, and a ClearCache in
      // between can't take the bitmaps away from it.
      std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
      if (h != 0) InitBrush(w, h, shown);
      // InitBrush returns at once for a height of 0, but DrawBack still needs the frame.
      if (h == 0) FBar = CalculateBarParams(w, h);
      DrawBack(w, h, AGraphics);
      texture = FBrushBitmap;
      part = FBrushPart;
      source = FTexture;
      background = FBackgroundLayer;
      backPart = FBackPart;
      bar = FBar;
    }
    const float T = bar.T, L = bar.L, m = std::min(L, T);
    const float cr = FBorder->CornerRadius()->Get(m), bw = FBorder->Width()->Get(m);
    const bool outer = FBorder->BevelOuter()->Enabled();
    const float ob = FBorder->BevelOuter()->Width()->Get(m);
    float G = bw;
    if (outer) G += ob;
    if (FBorder->BevelInner()->Enabled()) G += FBorder->BevelInner()->Width()->Get(m);
    // Two transforms are kept: the control's for the finished background bitmap, and the bar's for
    // what is drawn as paths.
    const TCXMatrix saved = AGraphics->GetTransform();
    AGraphics->TranslateTransform(bar.XT, bar.YT);
    AGraphics->RotateTransform(-FRotation->Angle());
    const TCXMatrix frame = AGraphics->GetTransform();
    // With an outer bevel the face is half a pixel smaller on each side, so that it doesn't show
    // beyond the bevel's edge.
    const TCXRectF face = outer ? TCXRectF{0.5f, 0.5f, L - 2, T - 2} : TCXRectF{0, 0, L - 1, T - 1};
    AGraphics->FillPath(*New<TCXSolidBrush>(Color()), *KRRoundRectPath(face, std::max(cr + ob / 2, 0.0f)));
    const TCXRectF inside{G / 2, G / 2, L - 1 - G, T - 1 - G};
    CXGraphicsPath line = KRRoundRectPath(inside, std::max(cr - ob - bw / 2, 0.0f));
    AGraphics->DrawPath(*New<TCXPen>(FBorder->Color(), bw + 0.7f), *line);
    if (FElements->Count() > 0) {
      const TCXGraphicsState clip = AGraphics->Save();
      // The elements are cut at the border's line and drawn before background and value bar, which
      // therefore cover them. The saved state removes the clip again.
      AGraphics->SetClip(*line, CombineModeIntersect);
      KRDrawElements(AGraphics, FElements, aa, AContoursOnly, L - G, T - G, AXCoef, AYCoef);
      AGraphics->Restore(clip);
    }
    // Set again in case the elements have drawn with another smoothing mode.
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    if (background) {
      // The bitmap already contains the bar's rotation, so drawing it in the bar's frame would
      // rotate it twice.
      AGraphics->SetTransform(saved);
      AGraphics->DrawCachedBitmap(*background, float(backPart.X), float(backPart.Y));
      AGraphics->SetTransform(frame);
    }
    if (texture) {
      // A part of the texture lies where it lies in the whole one.
      Ref<TCXTextureBrush> brush = New<TCXTextureBrush>(CXImage(texture));
      // A bitmap of the whole texture can simply repeat; a part can't, so DrawBars then takes its
      // single columns from the description.
      const bool cut = source && (part.Width != source->W || part.Height != source->H);
      if (part.X != 0 || part.Y != 0) brush->TranslateTransform(float(part.X), float(part.Y));
      DrawBars(true, AGraphics, CXBrush(brush), Value(), false, false, cut ? source.get() : nullptr);
    }
  } catch (...) {
    // The rest of the bar is not drawn.
  }
  // Reached after a failure as well, so the transform and clip of the host are as they were before
  // the paint.
  AGraphics->Restore(state);
  AGraphics->SetSmoothingMode(smoothing);
  AGraphics->SetTextRenderingHint(hint);
  AGraphics->SetCompositingQuality(quality);
}

// ---------------------------------------------------------------------------
// Forms

KV_CLASS_IMPL(TKRExternalProgressBar)
KV_PUBLISHED(TKRExternalProgressBar) {
  Published.Unit("KRProgressBar")
      KR_PUBLISH_PIN_RANGE(TKRExternalProgressBar);
}
TKRExternalProgressBar::TKRExternalProgressBar(TComponent* AOwner)
    : TKRBasicProgressBar(AOwner), FInputPin(KRCreateInputPin(this)) {}
void TKRExternalProgressBar::SetListOwner(TComponent* AOwner) {
  // The pin is disconnected before the inherited call removes the owner, so a bar taken out of its
  // list receives no further values.
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
}

KV_CLASS_IMPL(TKRProgressBar)
KV_PUBLISHED(TKRProgressBar) {
  Published.Unit("KRProgressBar")
      .Attr<CategoryAttribute>(TGaugeryGaugesToolbarCategory::ClassInfo())
      .Property("Background", &TKRProgressBar::Background, &TKRProgressBar::SetBackground);
}
TKRProgressBar::TKRProgressBar(TComponent* AOwner) : TKRExternalProgressBar(AOwner), FBackground{this, this} {
  // The published bar shows no background box until it is made visible.
  FBackground->SetVisibleDefault(false);
}
void TKRProgressBar::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
                             float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) {
  // The box is filled in the control's own coordinates, unrotated, and before the bar so that it
  // lies behind it.
  if (FBackground->Visible()) {
    CXGraphicsPath box = New<TCXGraphicsPath>();
    box->AddRectangle(TCXRectF{0, 0, AWidth, AHeight});
    FBackground->Fill(AGraphics, *box, TCXRectF{0, 0, AWidth, AHeight});
  }
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
}

KV_CLASS_IMPL(TKRProgressBarLayer)
KV_PUBLISHED(TKRProgressBarLayer) { Published.Unit("KRProgressBar"); }

KV_CLASS_IMPL(TKRBasicProgressBarElement)
KV_PUBLISHED(TKRBasicProgressBarElement) { Published.Unit("KRProgressBar"); }
TKRBasicProgressBarElement::TKRBasicProgressBarElement(TComponent* AOwner, float AWidth, float AHeight, float AX,
                                                       float AY)
    : TKRBasicProgressBar(AOwner), FPlacement(this, AWidth, AHeight, AX, AY) {}
void TKRBasicProgressBarElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                      float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                      float AYCoef) {
  if (!Visible()) return;
  // The helper is given the element's relative size and position and calls back with W and H; the
  // same IntDraw as for the control then paints, marked as in place.
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float W, float H) {
                  IntDraw(AGraphics, AXCoef, AYCoef, W, H, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}
// The counterpart of UpdateEmbeddedValues: the host's range and value replace the bar's own. The
// range goes first, so that the value arrives together with the limits it belongs to.
void TKRBasicProgressBarElement::SetMinMaxValue(double AMin, double AMax, double AValue) {
  SetMin(AMin);
  SetMax(AMax);
  SetValue(AValue);
}

KV_CLASS_IMPL(TKRProgressBarElement)
KV_PUBLISHED(TKRProgressBarElement) {
  Published.Unit("KRProgressBar")
      KR_PUBLISH_PLACEMENT(TKRProgressBarElement);
}

KV_CLASS_IMPL(TKRExternalProgressBarElement)
KV_PUBLISHED(TKRExternalProgressBarElement) {
  Published.Unit("KRProgressBar")
      KR_PUBLISH_PIN_RANGE(TKRExternalProgressBarElement);
}
TKRExternalProgressBarElement::TKRExternalProgressBarElement(TComponent* AOwner, float AWidth, float AHeight,
                                                             float AX, float AY)
    : TKRProgressBarElement(AOwner, AWidth, AHeight, AX, AY), FInputPin(KRCreateInputPin(this)) {}
void TKRExternalProgressBarElement::SetListOwner(TComponent* AOwner) {
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
  // In a new owner the value is passed on again, which also brings the bar's own embedded elements
  // up to date.
  if (AOwner) InvalidateValue();
}
void TKRExternalProgressBarElement::SetList(TWYComponentItems* AList) {
  // Leaving the list disconnects the pin just as losing the owner does.
  if (!AList) FInputPin->Disconnect();
  inherited::SetList(AList);
}

KV_CLASS_IMPL(TKRExternalProgressBarMatrixLayer)
KV_PUBLISHED(TKRExternalProgressBarMatrixLayer) { Published.Unit("KRProgressBar"); }
void TKRExternalProgressBarMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  // The pixel buffer belongs to the matrix; this form adds only its relative size and place.
  KRRenderMatrixLayer(this, Size(), Position(), ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TKRExternalProgressBarMatrixElement)
KV_PUBLISHED(TKRExternalProgressBarMatrixElement) { Published.Unit("KRProgressBar"); }

KV_REGISTER_PKG(KRProgressBar::RegisterPkg)
void KRProgressBar::RegisterPkg() {
  KRRegisterDisplay(TKRProgressBar::ClassInfo(), TKRProgressBarLayer::ClassInfo(),
                    TKRExternalProgressBarElement::ClassInfo(), TKRExternalProgressBarMatrixLayer::ClassInfo(),
                    TKRExternalProgressBarMatrixElement::ClassInfo(), "Gauges", "Gauges");
  // Registered apart from the display forms: this element publishes a placement but no input pin,
  // and takes its numbers from the gauge that hosts it.
  KVRegisterGaugeComponentElement(TKRProgressBarElement::ClassInfo(), "Gauges");
}

} // namespace Korvane
