/*
 * Turns buffers of real samples into a row of coloured bars with falling peak markers. A buffer
 * from the input pin is copied, MapValues picks one sample per bar and raises the peaks, and
 * IntDraw fills the bars with brushes made from one-pixel-wide colour strips. Two timers work
 * beside this: PeakTick lowers the peaks, and RefreshTick repaints when FUpdated says something
 * changed, so fast input does not mean a paint per buffer. The sample, bar and peak arrays are
 * shared between the pin, the timers and the paint, and belong to FLock; ResetBuffers, MapValues
 * and BuildStrips take no lock themselves and expect the caller to hold it. The strips are cached
 * until the colours, the bar count, the height or the offset change.
 */
#include "KRSpectrumDisplay.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "KVDrawLayers.h"
#include "KVGDIPlus3D.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.Timers.h"
#include "RZTypes.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"
#include "WYDataPins.h"
#include "WYSimpleDataBuffer.h"
#include "WYStreamOperations.h"

namespace Korvane {

namespace {

// ARGB, from blue to magenta. The same list is handed to the collection of groups and to the
// colours inside each group.
const std::vector<TAlphaColor> KGroupPalette{0xFF0000FF, 0xFF00FF00, 0xFFFFFF00, 0xFFFF0000, 0xFFFF00FF};

CXBrush Solid(TAlphaColor AColor) { return CXBrush(New<TCXSolidBrush>(AColor)); }

// Round(AHeight + 1) rows; a height beyond a bitmap asks for MaxSide + 1
// rows (refused like any bitmap too large) instead of overflowing the count.
CXBitmap NewStrip(float AHeight) {
  // The sum is half-even rounded, so a height of 99.4 gives 100 rows. A height that is no number
  // fails the test below and gets one row, like a height of 0 or less.
  const double rows = std::min(KRRoundHalfEven(double(AHeight + 1)), double(TCXImage::MaxSide) + 1);
  return New<TCXBitmap>(1, rows >= 1 ? int32_t(rows) : 1);
}

// The block rows of a strip filled with ABrush (the whole strip without blocks).
void FillBlocks(TCXBitmap& AStrip, const TCXBrush& ABrush, float AHeight, bool ABlocks, float ABlockSize,
                float ABlockStep, bool AAntiAlias) {
  // The blocks are laid from the top row down. With a size of 2 and a step of 3, rows 0 and 1 are
  // filled, row 2 keeps what the strip held, rows 3 and 4 are filled, and so on.
  CXGraphics g(New<TCXGraphics>(CXImage(&AStrip)));
  // Pixel centres at halves: the one-pixel column is covered whole, only the
  // block edges are smoothed.
  g->SetPixelOffsetMode(PixelOffsetModeHalf);
  if (AAntiAlias) g->SetSmoothingMode(SmoothingModeAntiAlias);
  // Blocks finer than a sixteenth of a pixel cannot be told apart: the strip
  // is filled whole. (A step too small for the float position to advance by
  // would otherwise never end the loop below.)
  if (!ABlocks || !(ABlockStep >= 1.0f / 16)) {
    // A step that is no number lands here too, because the test above is written as a negated
    // comparison.
    g->FillRectangle(ABrush, 0, 0, 1, float(AStrip.GetHeight()));
    return;
  }
  for (float y = 0; y < AHeight; y += ABlockStep) g->FillRectangle(ABrush, 0, y, 1, ABlockSize);
}

// Ranges of a colour list; when those that weigh the bands sum to 0, all
// weigh the same.
std::vector<float> Weights(const std::vector<TKRSpectrumColor>& AColors) {
  // Between n colours lie n - 1 bands, so the first colour's range weighs no band and is left out
  // of the sum. Ranges 5, 0, 0 give bands of 0 and become 1, 1, 1; negative ranges count as 0.
  // With two or more colours the bands thus sum to more than 0, which the divisions by that sum
  // rely on.
  std::vector<float> w;
  double bands = 0;
  for (size_t j = 0; j < AColors.size(); ++j) {
    w.push_back(std::max(AColors[j].Range, 0.0f));
    if (j > 0) bands += w.back();
  }
  double all = bands + (w.empty() ? 0 : w[0]);
  if (bands <= 0 || all <= 0) std::fill(w.begin(), w.end(), 1.0f);
  return w;
}

// Channel by channel (alpha too) from A at 0 to B at 1, rounded.
TAlphaColor KRBlendColors(TAlphaColor A, TAlphaColor B, double T) {
  // T must lie within 0..1: a channel outside 0..255 would spill into its neighbour when shifted.
  // Halfway from 0x00 to 0xFF is 127.5, which becomes 128.
  TAlphaColor r = 0;
  for (int s = 0; s < 32; s += 8) {
    const double a = (A >> s) & 0xFF, b = (B >> s) & 0xFF;
    r |= TAlphaColor(std::lround(a + (b - a) * T)) << s;
  }
  return r;
}

// One column of the stop table: the colours below and above the stop, and
// the same as the group to the right sees them.
struct TQCell {
  // Below colours the top end of the band under the stop, Above the bottom end of the band over
  // it. They start out equal; a Discrete colour makes them differ, which gives a sharp edge
  // instead of a blend.
  TAlphaColor Below = 0, BelowAsLeft = 0, Above = 0, AboveAsLeft = 0;
};

// A ramp run: its colours with their positions, and its length.
struct TRun {
  // Colors and Weights run in parallel. Length is the run's share of the whole ramp, and the
  // lengths of a group's runs add up to 1.
  std::vector<TAlphaColor> Colors;
  std::vector<float> Weights;
  double Length = 0;
};
} // namespace

// ---------------------------------------------------------------------------
// Property objects

KV_CLASS_IMPL(TKRSpectrumBarsMax)
KV_PUBLISHED(TKRSpectrumBarsMax) {
  // Value is the sample that reaches the full bar height. With AutoSize on, the maximum reported
  // by the pin replaces it as long as that is above 0.
  Published.Unit("KRSpectrumDisplay")
      .Property("Value", &TKRSpectrumBarsMax::Value, &TKRSpectrumBarsMax::SetValue).Default(1000.0)
      .Property("AutoSize", &TKRSpectrumBarsMax::AutoSize, &TKRSpectrumBarsMax::SetAutoSize).Default(true);
}

KV_CLASS_IMPL(TKRSpectrumBarCount)
KV_PUBLISHED(TKRSpectrumBarCount) {
  // With AutoSize on, the bars follow the number of samples in the buffer, and Count serves only
  // while there is no buffer.
  Published.Unit("KRSpectrumDisplay")
      .Property("Count", &TKRSpectrumBarCount::Count, &TKRSpectrumBarCount::SetCount).Default(uint32_t(63))
      .Property("AutoSize", &TKRSpectrumBarCount::AutoSize, &TKRSpectrumBarCount::SetAutoSize).Default(true);
}
// At most KMaxBars, so a file cannot ask for a row that takes the paint's
// time and memory without bound.
void TKRSpectrumBarCount::SetCount(uint32_t AValue) {
  Store(FCount, std::min(AValue, TKRSpectrumDisplay::KMaxBars));
}

KV_CLASS_IMPL(TKRSpectrumBarBlocks)
KV_PUBLISHED(TKRSpectrumBarBlocks) {
  // Discrete rounds bar and peak heights to whole blocks and has an effect only while Enabled is
  // on.
  Published.Unit("KRSpectrumDisplay")
      .Property("Enabled", &TKRSpectrumBarBlocks::Enabled, &TKRSpectrumBarBlocks::SetEnabled).Default(true)
      .Property("Discrete", &TKRSpectrumBarBlocks::Discrete, &TKRSpectrumBarBlocks::SetDiscrete).Default(true)
      .Property("Size", &TKRSpectrumBarBlocks::Size, &TKRSpectrumBarBlocks::SetSize)
      .Property("Gap", &TKRSpectrumBarBlocks::Gap, &TKRSpectrumBarBlocks::SetGap);
}
TKRSpectrumBarBlocks::TKRSpectrumBarBlocks(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                           const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FSize{this, AControl, ChildChange()},
      FGap{this, AControl, ChildChange()} {
  // Both are resolved against the bar height when the strips are built and again when the bars are
  // drawn; the two places must use the same height, or the snapped bar tops would not meet the
  // block edges.
  FSize->SetValueDefault(0.01f);
  FGap->SetValueDefault(0.005f);
}

KV_CLASS_IMPL(TKRSpectrumBarPeaks)
KV_PUBLISHED(TKRSpectrumBarPeaks) {
  // The intervals are in milliseconds, DroppingStep is in units of the samples, not pixels. With
  // the defaults a new peak holds for 500 + 20 ms, then loses 1.0 every 20 ms.
  Published.Unit("KRSpectrumDisplay")
      .Property("Dropping", &TKRSpectrumBarPeaks::Dropping, &TKRSpectrumBarPeaks::SetDropping).Default(true)
      .Property("LiveInterval", &TKRSpectrumBarPeaks::LiveInterval, &TKRSpectrumBarPeaks::SetLiveInterval)
      .Default(uint32_t(500))
      .Property("DroppingInterval", &TKRSpectrumBarPeaks::DroppingInterval,
                &TKRSpectrumBarPeaks::SetDroppingInterval)
      .Default(uint32_t(20))
      .Property("DroppingStep", &TKRSpectrumBarPeaks::DroppingStep, &TKRSpectrumBarPeaks::SetDroppingStep)
      .Default(1.0)
      .Property("Color", &TKRSpectrumBarPeaks::Color, &TKRSpectrumBarPeaks::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFFFFFFF))
      .Property("DroppingColor", &TKRSpectrumBarPeaks::DroppingColor, &TKRSpectrumBarPeaks::SetDroppingColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFFFFF00))
      .Property("Height", &TKRSpectrumBarPeaks::Height, &TKRSpectrumBarPeaks::SetHeight)
      .Property("Blocks", &TKRSpectrumBarPeaks::Blocks, &TKRSpectrumBarPeaks::SetBlocks);
}
TKRSpectrumBarPeaks::TKRSpectrumBarPeaks(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                         const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FHeight{this, AControl, ChildChange()},
      FBlocks{this, AControl, ChildChange()} {
  FHeight->SetValueDefault(0.01f);
}
void TKRSpectrumBarPeaks::Reset() {
  // The control may be absent or of another class; the reset is then ignored.
  if (auto* display = dynamic_cast<TKRSpectrumDisplay*>(Control() ? Control()->GetInstance() : nullptr))
    display->ResetPeaks();
}

namespace {
// Stored colour groups name their item class: found by name when a diagram loads.
const struct TRegisterColorGroupItem {
  TRegisterColorGroupItem() { RegisterClasses({TKRSpectrumBarColorGroup::ClassInfo()}); }
} GRegisterColorGroupItem;
} // namespace

KV_CLASS_IMPL(TKRSpectrumBarColorGroup)
KV_PUBLISHED(TKRSpectrumBarColorGroup) {
  Published.Unit("KRSpectrumDisplay")
      .Property("Colors", &TKRSpectrumBarColorGroup::Colors, &TKRSpectrumBarColorGroup::SetColors);
}
// The group's own colours report to GroupChanged rather than to the bars, as a group knows only
// the collection it sits in.
TKRSpectrumBarColorGroup::TKRSpectrumBarColorGroup(TCollection* ACollection)
    : TJQColorItem(ACollection), FColors{this, FLock, [this] { GroupChanged(); }, KGroupPalette} {}
void TKRSpectrumBarColorGroup::GroupChanged() {
  // Passes the change on to the collection's handler, so editing a colour inside a group has the
  // same effect as editing the list of groups. A group outside such a collection tells nobody.
  if (auto* items = dynamic_cast<TKVGPColorItemsBase*>(Collection()))
    if (items->OnChange()) items->OnChange()();
}
void TKRSpectrumBarColorGroup::Assign(TPersistent* ASource) {
  // The base class copies its part from a source of whatever class; the colour list follows only
  // from another group. Assigning a group to itself leaves its list alone.
  inherited::Assign(ASource);
  if (auto* group = dynamic_cast<TKRSpectrumBarColorGroup*>(ASource); group && group != this)
    FColors->Assign(group->Colors());
}

KV_CLASS_IMPL(TKRSpectrumBarColorGroups)

KV_CLASS_IMPL(TKRSpectrumBars)
KV_PUBLISHED(TKRSpectrumBars) {
  // Color fills the bars only while ColorGroups is empty.
  Published.Unit("KRSpectrumDisplay")
      .Property("Width", &TKRSpectrumBars::Width, &TKRSpectrumBars::SetWidth)
      .Property("Height", &TKRSpectrumBars::Height, &TKRSpectrumBars::SetHeight)
      .Property("Offset", &TKRSpectrumBars::Offset, &TKRSpectrumBars::SetOffset)
      .Property("Max", &TKRSpectrumBars::Max, &TKRSpectrumBars::SetMax)
      .Property("Peaks", &TKRSpectrumBars::Peaks, &TKRSpectrumBars::SetPeaks)
      .Property("Blocks", &TKRSpectrumBars::Blocks, &TKRSpectrumBars::SetBlocks)
      .Property("Count", &TKRSpectrumBars::Count, &TKRSpectrumBars::SetCount)
      .Property("Color", &TKRSpectrumBars::Color, &TKRSpectrumBars::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF00FF00))
      .Property("BackColor", &TKRSpectrumBars::BackColor, &TKRSpectrumBars::SetBackColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF696969))
      .Property("ColorGroups", &TKRSpectrumBars::ColorGroups, &TKRSpectrumBars::SetColorGroups)
      .Stored(&TKRSpectrumBars::IsColorGroupsStored);
}
TKRSpectrumBars::TKRSpectrumBars(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FWidth{this, AControl, ChildChange()},
      FHeight{this, AControl, ChildChange()}, FOffset{this, AControl, ChildChange()},
      FMax{this, AControl, ChildChange()}, FPeaks{this, AControl, ChildChange()},
      FBlocks{this, AControl, ChildChange()}, FCount{this, AControl, ChildChange()},
      FColorGroups{this, FLock, ChildChange(), KGroupPalette} {
  // Width is resolved against the space per bar, Height against what the vertical offset leaves.
  // The offset is a share of the control: at 300 x 200 it is 3 pixels at the sides and 6 at the
  // bottom.
  FWidth->SetValueDefault(0.9f);
  FHeight->SetValueDefault(0.97f);
  FOffset->SetDefault(0.01f, 0.03f);
}

// A view of the display's sample buffer; it holds no samples of its own. The display it points to
// creates and frees it.
KV_CLASS_IMPL(TKRSpectrumValues)
TKRSpectrumValues::TKRSpectrumValues(TKRSpectrumDisplay* ADisplay, IJQBasicControl* AControl)
    : TJQBasicControlProperty(ADisplay, AControl), FDisplay(ADisplay) {}

uint32_t TKRSpectrumValues::Count() const {
  // Without a buffer, ResetBuffers first makes one of zeros, one sample per bar, so the answer is
  // then the configured bar count and not 0.
  Ref<ILockSection> section = FLock->ReadLock();
  if (!FDisplay->FHasBuffer) FDisplay->ResetBuffers();
  return uint32_t(FDisplay->FBuffer.size());
}

// Changes the number of samples and keeps those that still fit: growing from 4 to 6 appends two
// zeros. The very first call makes a buffer of zeros and maps it at once.
void TKRSpectrumValues::SetCount(uint32_t AValue) {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    TKRSpectrumDisplay& d = *FDisplay;
    if (!d.FHasBuffer) {
      d.FBuffer.assign(AValue, 0.0);
      d.FHasBuffer = true;
      d.MapValues();
      return;
    }
    if (d.FBuffer.size() == AValue) return;
    d.FBuffer.resize(AValue, 0.0);
  }
  // Called between the two locked parts because it takes the lock itself and refreshes the
  // elements outside it. It may also reset the bars to 0 when their number changes, so the mapping
  // has to come after it.
  FDisplay->InvalidateRange();
  Ref<ILockSection> section = FLock->WriteLock();
  FDisplay->MapValues();
}

double TKRSpectrumValues::Item(int32_t AIndex) const {
  Ref<ILockSection> section = FLock->ReadLock();
  const std::vector<double>& buffer = FDisplay->FBuffer;
  // Unlike Count, reading an item creates no buffer: without one each index is out of range.
  if (!FDisplay->FHasBuffer) WYRaiseRangeError("Index out of range = %u", AIndex);
  return WYCheckedItem(buffer.data(), AIndex, uint32_t(buffer.size()));
}

void TKRSpectrumValues::SetItem(int32_t AIndex, double AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  std::vector<double>& buffer = FDisplay->FBuffer;
  if (!FDisplay->FHasBuffer) WYRaiseRangeError("Index out of range = %u", AIndex);
  double& item = WYCheckedItem(buffer.data(), AIndex, uint32_t(buffer.size()));
  // An unchanged value ends here, so it neither marks the display for a repaint nor restarts a
  // peak's hold time.
  if (item == AValue) return;
  item = AValue;
  FDisplay->ResetBuffers();
  FDisplay->MapValues();
}

// ---------------------------------------------------------------------------
// The strips

CXBitmap KRSpectrumPlainStrip(TAlphaColor AColor, float AHeight, bool ABlocks, float ABlockSize, float ABlockStep,
                              bool AAntiAlias) {
  // Also serves for the background and both peak colours, so that their blocks line up with those
  // of the bars.
  CXBitmap strip = NewStrip(AHeight);
  FillBlocks(*strip, *Solid(AColor), AHeight, ABlocks, ABlockSize, ABlockStep, AAntiAlias);
  return strip;
}

// Returns ABars strips. Heights are stops from 0 at the bottom to 1 at the top, and the table Q
// holds each group's colours at those stops. A bar lies between two neighbouring groups of the
// table, mixes their colours by its position, and draws one vertical gradient per pair of stops.
std::vector<CXBitmap> KRSpectrumStrips(const std::vector<TKRSpectrumGroup>& AGroups, TAlphaColor APlainColor,
                                       uint32_t ABars, float AHeight, bool ABlocks, float ABlockSize,
                                       float ABlockStep, bool AAntiAlias) {
  const size_t K = AGroups.size();
  const bool gradient = K >= 2 || (K == 1 && AGroups[0].Colors.size() >= 2);
  std::vector<CXBitmap> strips;
  strips.reserve(ABars);
  if (!gradient) {
    const TAlphaColor color = K == 0 ? APlainColor : AGroups[0].Color;
    // Every bar alike: one strip shared.
    CXBitmap strip = KRSpectrumPlainStrip(color, AHeight, ABlocks, ABlockSize, ABlockStep, AAntiAlias);
    // The caller recognises the repeated pointer and makes a single brush for all the bars.
    strips.assign(ABars, strip);
    return strips;
  }

  // The stops: the band edges of every group's colours.
  std::vector<double> S{0.0};
  // Ranges 1, 1, 2 give T = 3 and add the stops 1/3 and 1; the first range plays no part. The list
  // stays sorted and holds a stop shared by several groups once, so that bands can be drawn
  // between neighbours.
  std::vector<std::vector<float>> weights(K);
  for (size_t g = 0; g < K; ++g) {
    weights[g] = Weights(AGroups[g].Colors);
    const std::vector<float>& w = weights[g];
    double T = 0;
    for (size_t j = 1; j < w.size(); ++j) T += w[j];
    double a = 0;
    for (size_t j = 1; j < w.size(); ++j) {
      a += w[j] / T;
      auto at = std::lower_bound(S.begin(), S.end(), a);
      if (at == S.end() || *at != a) S.insert(at, a);
    }
  }

  // The table: one entry per stop, K + 1 columns (column g + 1 is group g).
  std::vector<std::vector<TQCell>> Q(S.size(), std::vector<TQCell>(K + 1));
  // The stop below entry i, with 0 standing in for the one below the first.
  auto prev = [&](size_t i) { return i == 0 ? 0.0 : S[i - 1]; };
  for (size_t g = 0; g < K; ++g) {
    const TKRSpectrumGroup& group = AGroups[g];
    const std::vector<float>& w = weights[g];
    // Runs: a Discrete colour ends its run.
    std::vector<TRun> runs;
    const size_t n = group.Colors.size();
    if (n == 0) runs.push_back({{group.Color}, {1}, 1});
    else if (n == 1) runs.push_back({{group.Colors[0].Color}, {1}, 1});
    else {
      // Here the first colour's weight counts too, unlike in the stops. Three colours of range 1
      // with the first Discrete give two runs: the first colour alone with length 1/3, the other
      // two with 2/3.
      double total = std::accumulate(w.begin(), w.end(), 0.0);
      runs.emplace_back();
      for (size_t j = 0; j < n; ++j) {
        runs.back().Colors.push_back(group.Colors[j].Color);
        runs.back().Weights.push_back(w[j]);
        runs.back().Length += w[j] / total;
        // The flag on the last colour opens no run, since no colour follows to fill it.
        if (group.Colors[j].Discrete && j + 1 < n) runs.emplace_back();
      }
      if (runs.back().Colors.empty()) runs.pop_back();
      double sum = 0;
      for (const TRun& r : runs) sum += r.Length;
      // Brings the lengths to a sum of 1 after the rounding of the additions.
      for (TRun& r : runs) r.Length = sum > 0 ? r.Length / sum : 1.0 / double(runs.size());
    }
    // The ramp, 1000 columns left to right: each run covers 1000 x its
    // length, solid or a gradient through its colours; sampled at the
    // centre of column Round(stop x 999).
    std::vector<std::vector<float>> positions;
    // A colour sits where the weights before it end, and the last weight is not used: 1, 3, 2
    // gives 0, 0.25, 1. When all but the last are 0 there is nothing to divide by, and the colours
    // are spaced evenly: three at 0, 0.5 and 1.
    for (const TRun& r : runs) {
      const size_t m = r.Colors.size();
      double denominator = 0;
      for (size_t k = 0; k + 1 < m; ++k) denominator += r.Weights[k];
      std::vector<float> p(m);
      double a = 0;
      for (size_t k = 0; k < m; ++k) {
        p[k] = m < 2 ? 0.0f : denominator > 0 ? float(std::min(1.0, a / denominator)) : float(k) / float(m - 1);
        a += r.Weights[k];
      }
      // Pins the last colour to the end, so that no rounding leaves a piece of the run past it.
      if (m >= 2) p.back() = 1;
      positions.push_back(std::move(p));
    }
    // Finds the run under the column, then the two colours around it. With runs of 1/3 and 2/3,
    // column 250 has its centre at 250.5, inside the first run, which ends at 333.3. The last run
    // takes whatever is left, so rounding cannot push a column past the end.
    auto rampAt = [&](double AColumn) -> TAlphaColor {
      const double x = AColumn + 0.5;
      double left = 0;
      for (size_t k = 0; k < runs.size(); ++k) {
        const TRun& r = runs[k];
        const double width = 1000 * r.Length;
        if (x >= left + width && k + 1 < runs.size()) {
          left += width;
          continue;
        }
        if (r.Colors.empty()) return APlainColor;
        if (r.Colors.size() == 1) return r.Colors[0];
        const std::vector<float>& p = positions[k];
        const double u = std::clamp(width > 0 ? (x - left) / width : 0.0, 0.0, 1.0);
        size_t j = 0;
        while (j + 2 < p.size() && u > p[j + 1]) ++j;
        const double span = p[j + 1] - p[j];
        // Two colours at the same position leave no span to divide by; the later one wins.
        return KRBlendColors(r.Colors[j], r.Colors[j + 1], span > 0 ? (u - p[j]) / span : 1.0);
      }
      return APlainColor;
    };
    // Sampled at the stops.
    for (size_t i = 0; i < S.size(); ++i) {
      // All four colours start out the same, which means smooth transitions both ways. The two
      // steps below then replace some of them to make sharp edges.
      const TAlphaColor c = rampAt(std::clamp(KRRoundInt(S[i] * 999), 0, 999));
      Q[i][g + 1] = {c, c, c, c};
    }
    // The left neighbour now offers this group's own colours, so a bar between the two mixes equal
    // colours: after a Discrete group the next one starts without a horizontal blend.
    if (g > 0 && AGroups[g - 1].Discrete)
      for (size_t i = 0; i < S.size(); ++i) {
        Q[i][g].BelowAsLeft = Q[i][g + 1].Below;
        Q[i][g].AboveAsLeft = Q[i][g + 1].Above;
      }
    // A Discrete colour whose band ends at a stop: the band above starts sharply.
    double T = 0;
    // Three colours of range 1 give T = 2 and stops 0, 0.5, 1. If the first is Discrete, its sum
    // 0.5 equals the stop below entry 2, so Above at 0.5 takes the colour at 1 and the upper band
    // becomes solid.
    for (size_t j = 1; j < w.size(); ++j) T += w[j];
    for (size_t i = 1; i < S.size() && T > 0; ++i) {
      double a = 0;
      for (size_t j = 0; j < n; ++j) {
        a += w[j] / T;
        if (a > prev(i)) break;
        if (group.Colors[j].Discrete && a == prev(i)) {
          Q[i - 1][g + 1].Above = Q[i][g + 1].Below;
          Q[i - 1][g + 1].AboveAsLeft = Q[i][g + 1].BelowAsLeft;
          break;
        }
      }
    }
  }
  // Column 0 has no group. It passes on the first group's colours, so the bars before that group's
  // column show it unmixed.
  for (auto& entry : Q) {
    entry[0].Below = entry[0].Above = 0xFFFFFFFF;
    entry[0].BelowAsLeft = entry[1].Below;
    entry[0].AboveAsLeft = entry[1].Above;
  }
  // No group has two colours, so the only stop is 0. Repeating it at 1 gives one band over the
  // full height; otherwise there would be no band to draw.
  if (S.size() == 1) {
    Q.push_back(Q[0]);
    S = {0.0, 1.0};
  }

  const float H = AHeight;
  // One work bitmap serves all the bars: the gradient is drawn there and then copied through the
  // block pattern. Without blocks the gradient goes straight into the strip.
  CXBitmap work = ABlocks ? NewStrip(H) : CXBitmap();
  for (uint32_t b = 0; b < ABars; ++b) {
    CXBitmap strip = NewStrip(H);
    CXBitmap target = ABlocks ? work : strip;
    {
      // The graphics lives only inside this block, so the drawing is over before the bitmap is
      // used as a texture. The Clear is needed because the work bitmap still holds the previous
      // bar.
      CXGraphics tg(New<TCXGraphics>(CXImage(target)));
      tg->SetPixelOffsetMode(PixelOffsetModeHalf);
      tg->Clear(0);
      // With K = 2 and 8 bars, bars 0 to 3 get g = 0 and show the first group alone; bar 4 gets g
      // = 1, f = 0, and bar 7 g = 1, f = 0.75, well on the way to the second group.
      const size_t g = (K * b) / ABars;
      const double f = double(K) * b / ABars - double(g);
      // Bands from the top down. Stops count upwards but rows count downwards, hence 1 - S[i + 1]:
      // at H = 200 the band from 0.5 to 1 covers rows 0 to 100. The index is unsigned, so it is
      // tested before it is lowered.
      for (size_t i = S.size() - 1; i-- > 0;) {
        const TAlphaColor bottom = KVInterpolateColorF(Q[i][g].AboveAsLeft, Q[i][g + 1].Above, f);
        const TAlphaColor top = KVInterpolateColorF(Q[i + 1][g].BelowAsLeft, Q[i + 1][g + 1].Below, f);
        const TCXRectF rect{0, float(H * (1 - S[i + 1])), 10, float(H * (S[i + 1] - S[i]))};
        // A gradient brush cannot be made from a rectangle without height.
        if (rect.Height <= 0) continue;
        // A gradient repeats outside its rectangle. Starting it slightly above the band keeps the
        // first row from picking up the colour of the opposite end.
        Ref<TCXLinearGradientBrush> brush = New<TCXLinearGradientBrush>(
            TCXRectF{rect.X, rect.Y - 0.01f, rect.Width, rect.Height}, top, bottom, LinearGradientModeVertical);
        tg->FillRectangle(*brush, rect);
      }
    }
    if (ABlocks) FillBlocks(*strip, *CXBrush(New<TCXTextureBrush>(CXImage(work))), H, true, ABlockSize, ABlockStep,
                            AAntiAlias);
    strips.push_back(strip);
  }
  return strips;
}

// ---------------------------------------------------------------------------
// The display

KV_CLASS_IMPL(TKRSpectrumDisplay)
KV_PUBLISHED(TKRSpectrumDisplay) {
  Published.Unit("KRSpectrumDisplay")
      .Attr<CategoryAttribute>(TGaugeryDisplaysToolbarCategory::ClassInfo())
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("InputPin", &TKRSpectrumDisplay::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Bars", &TKRSpectrumDisplay::Bars, &TKRSpectrumDisplay::SetBars)
      .Property("ExcludeDC", &TKRSpectrumDisplay::ExcludeDC, &TKRSpectrumDisplay::SetExcludeDC)
      .Default(true)
      .Property("Mirror", &TKRSpectrumDisplay::Mirror, &TKRSpectrumDisplay::SetMirror)
      .Default(false)
      .Property("RefreshInterval", &TKRSpectrumDisplay::RefreshInterval, &TKRSpectrumDisplay::SetRefreshInterval)
      .Default(uint32_t(100))
      .Property("Elements", &TKRSpectrumDisplay::Elements, &TKRSpectrumDisplay::SetElements)
      .Attr<ComponentEditorEntryDesignAttribute>("Add &Elements ...", false);
}

TKRSpectrumDisplay::TKRSpectrumDisplay(TComponent* AOwner) : TKRBasicRotatableControl(AOwner) {
  // The pin reports through the lambda, so InputOperation may run on the thread that delivers the
  // data.
  FInputPin = TWYRZRealRangedSinkPin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState) -> TRZNotifyResult { return InputOperation(AOperation); });
  FInputPin->SetName("InputPin");
  FValues = TKRSpectrumValues::Create(this, static_cast<IJQBasicControl*>(this));
  FBars = TKRSpectrumBars::Create(this, static_cast<IJQBasicControl*>(this));
  FElements = TKVComponentElements::Create(this, FLock, [this] { Invalidate(); }, [this] { UpdateEmbeddedValues(); });
  FCountdowns.assign(FCountBars, int32_t(FBars->Peaks()->LiveInterval()));
  // There is no peak timer at design time: peaks do not fall there, and PeakTimerInterval reports
  // 0. The 50 ms are replaced by the computed interval at once.
  if (!ComponentState().Contains(csDesigning)) {
    FTimer = Ref<IRelaxedTimer>(TRelaxedTimer::Create(50, [this] { PeakTick(); }));
    FTimer->SetInterval(PeakInterval());
  }
  FRefreshTimer = Ref<IRelaxedTimer>(TRelaxedTimer::Create(FRefreshInterval, [this] { RefreshTick(); }));
}

TKRSpectrumDisplay::~TKRSpectrumDisplay() {
  FreeObject(FElements);
  FreeObject(FBars);
  FreeObject(FValues);
}

void TKRSpectrumDisplay::BeforeDestruction() {
  // No tick reaches a display on its way out.
  for (Ref<IRelaxedTimer>* timer : {&FTimer, &FRefreshTimer})
    if (*timer) {
      (*timer)->SetEnabled(false);
      (*timer)->SetOnTimer(nullptr);
    }
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

void TKRSpectrumDisplay::SetRefreshInterval(uint32_t AValue) {
  FLock->GetAccess()->Setter(FRefreshInterval, AValue, [this] {
    if (FRefreshTimer) FRefreshTimer->SetInterval(FRefreshInterval);
    InvalidateRange();
  });
}

// Start drops the old samples but leaves the bar and peak arrays, so the last picture stays until
// new data arrives. A range sets only the scale maximum, a buffer supplies the samples, and stop
// drops the maximum again. The answer is false in each case.
bool TKRSpectrumDisplay::InputOperation(const Ref<IRZNotifyOperation>& AOperation) {
  if (RZIsOperation<TRZStartOperation>(AOperation)) {
    InvalidateRange();
    Ref<ILockSection> section = FLock->WriteLock();
    FFirstBuffer = true;
    FHasBuffer = false;
    FBuffer.clear();
    FUpdated.store(true);
  } else if (auto* range = RZOperationAs<TRZTypedSuppliedRangeOperation<double>>(AOperation)) {
    Ref<ILockSection> section = FLock->WriteLock();
    FMax = range->Max;
    FUpdated.store(true);
  } else if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    bool first = false;
    {
      Ref<ILockSection> section = FLock->WriteLock();
      // The samples are copied as doubles while this reference keeps the converted buffer alive;
      // the raw pointer is not used after that.
      Ref<IWYRealBuffer> buffer(TWYRealBuffer::CreateUniversal(supplied->Value));
      const double* data = buffer->Read();
      FBuffer.assign(data, data + buffer->GetSize());
      FHasBuffer = true;
      MapValues();
      first = std::exchange(FFirstBuffer, false);
    }
    // The first buffer after a start is painted at once; later ones wait for the refresh timer.
    // The call stands outside the lock.
    if (first) Invalidate();
  } else if (RZIsOperation<TRZStopOperation>(AOperation)) {
    Ref<ILockSection> section = FLock->WriteLock();
    // A maximum not above 0 means none is known, and the scale falls back to the Max property.
    FMax = -1;
    FUpdated.store(true);
  }
  return false;
}

void TKRSpectrumDisplay::ResetBuffers() {
  // A call that comes before the constructor has made FBars does nothing.
  if (!FBars) return;
  FUpdated.store(true);
  FCountBars = FBars->Count()->Count();
  // A buffer with more samples than KMaxBars is still kept whole; only the number of bars is
  // limited.
  if (FBars->Count()->AutoSize() && FHasBuffer) FCountBars = std::min(uint32_t(FBuffer.size()), KMaxBars);
  if (!FHasBuffer) {
    FBuffer.assign(FCountBars, 0.0);
    FHasBuffer = true;
  }
  // With the same number of bars their values and peaks survive. With another number all start
  // from 0, and the strips must be rebuilt, as there is one per bar.
  if (FScaled.size() == FCountBars) return;
  FColorsValid = false;
  FScaled.assign(FCountBars, 0.0);
  FPeaks.assign(FCountBars, 0.0);
  FCountdowns.assign(FCountBars, int32_t(FBars->Peaks()->LiveInterval()));
}

// Picks the nearest sample for each bar; it does not average or look for the largest. With 8
// samples on 4 bars, samples 0, 2, 4 and 6 are shown and the others are skipped.
void TKRSpectrumDisplay::MapValues() {
  FUpdated.store(true);
  ResetBuffers();
  if (!FHasBuffer) return;
  const size_t N = FBuffer.size(), M = FCountBars;
  // An empty buffer leaves every bar empty: nothing is read.
  if (N == 0) {
    std::fill(FScaled.begin(), FScaled.end(), 0.0);
    return;
  }
  const int32_t restart = int32_t(FBars->Peaks()->LiveInterval() + FBars->Peaks()->DroppingInterval());
  const double step = double(N) / double(M);
  double position = 0;
  for (size_t i = 0; i < M; ++i) {
    // With 4 samples on 8 bars the step is 0.5 and the last position 3.5 rounds to 4, one past the
    // end; hence the limit to N - 1.
    const size_t index = std::min<size_t>(N - 1, size_t(KRRoundHalfEven(position)));
    FScaled[i] = FBuffer[index];
    // An equal value counts as a new peak, so a steady bar keeps restarting the hold time. A
    // sample that is no number fails the test and leaves the old peak.
    if (FPeaks[i] <= FScaled[i]) {
      FPeaks[i] = FScaled[i];
      FCountdowns[i] = restart;
    }
    position += step;
  }
}

void TKRSpectrumDisplay::ResetPeaks() {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    // A sample that is no number leaves no peak: a NaN peak no later value
    // passes, and it was drawn at the top for good.
    FPeaks = FScaled;
    for (double& peak : FPeaks)
      if (std::isnan(peak)) peak = 0;
  }
  Invalidate();
}

// Counts down every peak above its bar and lowers it when the time is up. With intervals of 500
// and 20 ms the countdown starts at 520, so ticks of 20 ms bring the first step at the 26th tick
// and one at each tick after it.
void TKRSpectrumDisplay::PeakTick() {
  Ref<ILockSection> section = FLock->WriteLock();
  if (!section || !FBars || !FTimer || !FBars->Peaks()->Dropping()) return;
  const int32_t interval = int32_t(FTimer->GetInterval());
  const int32_t dropping = int32_t(FBars->Peaks()->DroppingInterval());
  const double stepValue = FBars->Peaks()->DroppingStep();
  for (size_t i = 0; i < FPeaks.size(); ++i) {
    if (!(FPeaks[i] > FScaled[i])) continue;
    // The countdown runs out at this tick: the peak takes its step now, so it
    // falls once every DroppingInterval ms.
    FCountdowns[i] = std::max(0, FCountdowns[i] - interval);
    if (FCountdowns[i] == 0) {
      FPeaks[i] -= stepValue;
      // A peak with no finite height (an infinite sample, a step that is no
      // number) has no place to step from: it falls to its bar, not below 0.
      if (!std::isfinite(FPeaks[i])) FPeaks[i] = std::isfinite(FScaled[i]) && FScaled[i] > 0 ? FScaled[i] : 0;
      else if (FPeaks[i] < FScaled[i]) FPeaks[i] = FScaled[i];
      else if (FPeaks[i] < 0) FPeaks[i] = 0;
      FCountdowns[i] = dropping;
    }
    // Set during the hold time too: the peak changes its colour when the countdown gets down to
    // DroppingInterval, before it has moved.
    FUpdated.store(true);
  }
}

// Both countdowns reach 0 exactly on a tick; at least 1 ms.
uint32_t TKRSpectrumDisplay::PeakInterval() const {
  // Intervals of 500 and 30 give 10 ms. The hold time is the sum of both intervals, so it is a
  // multiple too. Two intervals of 0 have a divisor of 0 and get 1.
  return std::max(1u, std::gcd(FBars->Peaks()->LiveInterval(), FBars->Peaks()->DroppingInterval()));
}

void TKRSpectrumDisplay::RefreshTick() {
  // Reading and clearing the flag is one atomic step, so a change that arrives meanwhile is kept
  // for the next tick. Any number of changes within one interval cost a single repaint.
  if (FUpdated.exchange(false)) Invalidate();
}

void TKRSpectrumDisplay::InvalidateRange() {
  inherited::InvalidateRange();
  // The base class may call this while the display is being built or taken down; there are no bars
  // to reset then.
  if (ComponentState().Contains(csDestroying) || !FBars) return;
  {
    Ref<ILockSection> section = FLock->WriteLock();
    ResetBuffers();
    FUpdated.store(true);
    FColorsValid = false;
    // The timer is touched only when its interval really changes.
    if (FTimer && FTimer->GetInterval() != PeakInterval()) FTimer->SetInterval(PeakInterval());
  }
  if (FElements) KRInvalidateElementSizes(FElements);
}

void TKRSpectrumDisplay::ClearCache() {
  inherited::ClearCache();
  FColorsValid = false;
}

void TKRSpectrumDisplay::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The strips need no reset here: the next paint compares height and offset with those they were
  // made for.
  if (FElements) KRInvalidateElementSizes(FElements);
}

void TKRSpectrumDisplay::SetListOwner(TComponent* AOwner) {
  // Without an owner the display must not go on receiving data, so the pin is disconnected before
  // the base class lets go.
  if (!AOwner && FInputPin) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
}

void TKRSpectrumDisplay::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FElements->GetChildren(AProc, ARoot);
}

void TKRSpectrumDisplay::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

// Returns a copy taken under the lock, so the caller can walk through it while new buffers arrive.
// The values are in sample units and include bar 0 even when ExcludeDC hides it.
std::vector<double> TKRSpectrumDisplay::BarValues() const {
  Ref<ILockSection> section = FLock->ReadLock();
  return FScaled;
}
std::vector<double> TKRSpectrumDisplay::PeakValues() const {
  Ref<ILockSection> section = FLock->ReadLock();
  return FPeaks;
}
std::vector<int32_t> TKRSpectrumDisplay::PeakCountdowns() const {
  Ref<ILockSection> section = FLock->ReadLock();
  return FCountdowns;
}
uint32_t TKRSpectrumDisplay::BarCount() const {
  Ref<ILockSection> section = FLock->ReadLock();
  return FCountBars;
}
double TKRSpectrumDisplay::RangeMax() const {
  Ref<ILockSection> section = FLock->ReadLock();
  return FMax;
}
uint32_t TKRSpectrumDisplay::PeakTimerInterval() const { return FTimer ? FTimer->GetInterval() : 0; }

// Makes the brushes for bars, background and peaks, or returns at once if nothing changed. FBrushX
// and FBrushY must be set before the call, since the brushes are anchored there.
void TKRSpectrumDisplay::BuildStrips(float AHeight) {
  if (FColorsValid && FStripHeight == AHeight) return;
  FColorsValid = true;
  FStripHeight = AHeight;
  TKRSpectrumBarBlocks* blocks = FBars->Blocks();
  const bool enabled = blocks->Enabled();
  const float size = blocks->Size()->Get(AHeight), step = size + blocks->Gap()->Get(AHeight);
  std::vector<TKRSpectrumGroup> groups;
  // Copies the groups into plain structures, so the strip builder needs neither the property
  // objects nor the lock.
  for (int32_t g = 0; g < FBars->ColorGroups()->Count(); ++g) {
    TKRSpectrumBarColorGroup* item = FBars->ColorGroups()->GetItem(g);
    TKRSpectrumGroup group{item->Color(), item->Discrete(), {}};
    for (int32_t c = 0; c < item->Colors()->Count(); ++c) {
      TJQColorItem* color = item->Colors()->GetItem(c);
      group.Colors.push_back({color->Color(), color->Discrete(), color->Range()});
    }
    groups.push_back(std::move(group));
  }
  const bool aa = AntiAlias();
  const std::vector<CXBitmap> strips =
      KRSpectrumStrips(groups, FBars->Color(), FCountBars, AHeight, enabled, size, step, aa);
  // The texture is anchored to the display, not to the bar, and repeats sideways across the bar's
  // width. A taller bar therefore uncovers more of the same column, and a colour always belongs to
  // a height.
  auto brush = [&](const CXBitmap& AStrip) {
    Ref<TCXTextureBrush> texture = New<TCXTextureBrush>(CXImage(AStrip));
    texture->TranslateTransform(FBrushX, FBrushY);
    return CXBrush(texture);
  };
  FBarBrushes.clear();
  FBarBrushes.reserve(strips.size());
  // Neighbours that share a strip share its brush, so plain bars need only one.
  for (size_t b = 0; b < strips.size(); ++b)
    FBarBrushes.push_back(b > 0 && strips[b].Get() == strips[b - 1].Get() ? FBarBrushes.back() : brush(strips[b]));
  FBkgBrush = brush(KRSpectrumPlainStrip(FBars->BackColor(), AHeight, enabled, size, step, aa));
  FPeakBrush = brush(KRSpectrumPlainStrip(FBars->Peaks()->Color(), AHeight, enabled, size, step, aa));
  FPeakDropBrush = brush(KRSpectrumPlainStrip(FBars->Peaks()->DroppingColor(), AHeight, enabled, size, step, aa));
}

// Paints background, elements, bars and peaks in that order. It takes the write lock, not the read
// lock, because a paint may resize the arrays and rebuild the brushes.
void TKRSpectrumDisplay::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                                 float AHeight, float AHostWidth, float AHostHeight, bool AInPlace,
                                 bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  Ref<ILockSection> section = FLock->WriteLock();
  if (!section) return;
  // Mirror, rotation, clip and smoothing are set on the caller's graphics; the Restore at the end
  // takes them back, also after an exception.
  const TCXGraphicsState state = AGraphics->Save();
  try {
    if (FScaled.size() != FCountBars) ResetBuffers();
    // Bar 0 is only left out of the drawing, not of the arrays: 63 bars become 62 that share the
    // full width. The next line keeps the unsigned difference from going below 0.
    const size_t first = ExcludeDC() ? 1 : 0;
    const size_t count = FCountBars > first ? FCountBars - first : 0;
    float W = AWidth, AH = AHeight;
    if (Mirror()) {
      // Together the three steps map x to W - x: at a width of 300, x = 10 lands at 290.
      // Background and elements are drawn later and so are mirrored as well.
      AGraphics->TranslateTransform(W / 2, 0);
      AGraphics->ScaleTransform(-1, 1);
      AGraphics->TranslateTransform(-W / 2, 0);
    }
    TCXMatrix matrix;
    KVCalcTransformParams(Rotation(), W, AH, matrix);
    AGraphics->MultiplyTransform(matrix, MatrixOrderPrepend);

    TKRSpectrumBarBlocks* blocks = FBars->Blocks();
    TKRSpectrumBarPeaks* peaks = FBars->Peaks();
    const float offX = FBars->Offset()->X() * W, offY = FBars->Offset()->Y() * AH;
    const float H = FBars->Height()->Get(AH - offY);
    const bool discrete = blocks->Enabled() && blocks->Discrete();
    const float blockStep = blocks->Size()->Get(H) + blocks->Gap()->Get(H);
    float peakH = peaks->Height()->Get(H);
    // Rounds the marker to whole blocks without the gap after the last one: 5.6 pixels with a step
    // of 3 and a gap of 1 become 2 blocks, 6 - 1 = 5.
    if (discrete && blockStep > 0) peakH = float(KRRoundInt(peakH / blockStep)) * blockStep - blocks->Gap()->Get(H);
    // The offset is built into the brushes, so moving it makes them stale even at the same height.
    if (FBrushX != offX || FBrushY != offY) FColorsValid = false;
    FBrushX = offX;
    FBrushY = offY;
    if (H > 0) BuildStrips(H);

    AGraphics->FillRectangle(*Solid(Color()), 0, 0, W, AH);
    KRDrawElements(AGraphics, FElements, AntiAlias(), AContoursOnly, W, AH, AXCoef, AYCoef);
    // Set after the background and the elements, so only bars and peaks are clipped.
    AGraphics->IntersectClip(TCXRectF{offX, offY, W, H});
    if (AntiAlias()) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);

    // The brush count is checked because the loop below takes a brush by bar index.
    if (count > 0 && H > 0 && FBarBrushes.size() == FCountBars) {
      const float pitch = (W - 2 * offX) / float(count);
      const float barW = FBars->Width()->Get(pitch);
      const float x0 = (pitch - barW) / 2;
      const float bottom = AH - offY;
      const bool design = ComponentState().Contains(csDesigning);
      double scale = FBars->Max()->Value();
      if (FBars->Max()->AutoSize() && FMax > 0) scale = FMax;
      // A scale maximum of 0 or less shows no bars (only their backgrounds).
      const bool shown = design || scale > 0;
      // Pixels for a sample. With H = 200 and a scale of 1000, 250 gives 50; with a block step of
      // 3 that is 16.67 blocks, rounded to 17, so 51. Design time shows half the height and
      // ignores the scale, which is why a scale of 0 is never divided by.
      auto height = [&](double x) {
        double v = design ? H / 2.0 : H * x / scale;
        if (v < 0) v = 0;
        if (discrete && blockStep > 0) v = KRRoundHalfEven(v / blockStep) * blockStep;
        return float(v);
      };
      const int32_t droppingInterval = int32_t(peaks->DroppingInterval());
      const float peakShift = peaks->Height()->Get(H);
      for (size_t i = 0; i < count; ++i) {
        // i is the place on the screen, k the index in the arrays; they differ by one when bar 0
        // is left out.
        const size_t k = i + first;
        const float X = float(i) * pitch + offX + x0;
        AGraphics->FillRectangle(*FBkgBrush, X, bottom - H, barW, H);
        if (!shown) continue;
        const double v = FScaled[k], p = FPeaks[k];
        // A bar stands at most its full height, as the clip shows one above
        // the scale: a sample past single precision (or infinite) made no
        // finite rectangle and its bar was drawn empty.
        const float vh = std::min(height(v), H), ph = height(p);
        AGraphics->FillRectangle(*FBarBrushes[k], X, bottom - vh, barW, vh);
        // The dropping colour starts one interval before the first step. A peak level with its bar
        // or at 0 keeps the normal colour.
        const bool dropping = droppingInterval >= FCountdowns[k] && p != v && p != 0;
        AGraphics->FillRectangle(dropping ? *FPeakDropBrush : *FPeakBrush, X,
                                 float(KRRoundInt(bottom - ph)) + 0.5f - peakShift, barW, peakH);
      }
    }
  } catch (...) {
    // A failure inside the bars ends the paint.
  }
  AGraphics->Restore(state);
}

KV_CLASS_IMPL(TKRSpectrumDisplayLayer)
KV_PUBLISHED(TKRSpectrumDisplayLayer) { Published.Unit("KRSpectrumDisplay"); }

// ---------------------------------------------------------------------------
// The element forms

KV_CLASS_IMPL(TKRExternalSpectrumDisplayElement)
KV_PUBLISHED(TKRExternalSpectrumDisplayElement) {
  Published.Unit("KRSpectrumDisplay")
      KR_PUBLISH_PLACEMENT(TKRExternalSpectrumDisplayElement);
}
// The horizontal position starts at 0; the other values are parameters so that derived forms can
// start with their own size and height.
TKRExternalSpectrumDisplayElement::TKRExternalSpectrumDisplayElement(TComponent* AOwner, float AWidth,
                                                                     float AHeight, float AY)
    : TKRSpectrumDisplay(AOwner), FPlacement(this, AWidth, AHeight, 0, AY) {}
void TKRExternalSpectrumDisplayElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                             float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                             float AYCoef) {
  if (!Visible()) return;
  // The helper works out the element's size on the host and hands it back as w and h; the paint
  // itself is the display's own IntDraw.
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float w, float h) {
                  IntDraw(AGraphics, AXCoef, AYCoef, w, h, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}

KV_CLASS_IMPL(TKRExternalSpectrumDisplayMatrixLayer)
KV_PUBLISHED(TKRExternalSpectrumDisplayMatrixLayer) { Published.Unit("KRSpectrumDisplay"); }
void TKRExternalSpectrumDisplayMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth,
                                                   uint32_t ABufferHeight) {
  KRRenderMatrixLayer(this, Size(), Position(), ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TKRExternalSpectrumDisplayMatrixElement)
KV_PUBLISHED(TKRExternalSpectrumDisplayMatrixElement) { Published.Unit("KRSpectrumDisplay"); }

KV_REGISTER_PKG(KRSpectrumDisplay::RegisterPkg)
void KRSpectrumDisplay::RegisterPkg() {
  // The classes are told apart by their position in the call: control, layer, element, matrix
  // layer, matrix element.
  KRRegisterDisplay(TKRSpectrumDisplay::ClassInfo(), TKRSpectrumDisplayLayer::ClassInfo(),
                    TKRExternalSpectrumDisplayElement::ClassInfo(),
                    TKRExternalSpectrumDisplayMatrixLayer::ClassInfo(),
                    TKRExternalSpectrumDisplayMatrixElement::ClassInfo(), "Displays", "Displays");
}

} // namespace Korvane
