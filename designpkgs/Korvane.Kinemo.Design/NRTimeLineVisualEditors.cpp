// The channel and period visual editors of the time-line editor and their
// registries (see NRTimeLineEditorFormUnit.h).
#include <algorithm>
#include <cmath>

#include "NRTimeLineEditorFormUnit.h"
#include "System.Modules.h"

namespace Korvane {

namespace {

// Turns a channel of the time line into a row of blocks and answers where the pointer or an arrow
// key lands in that row. A channel editor owns one period editor for each period, in collection
// order, and hands each its rectangle, the value before and after it, and the row's vertical
// scale. Painting runs in two passes, first fills and curves, then with AOverlay the handles and
// names, so that no later block covers them. Hit tests walk the same rectangles as painting, and
// selections go back through the form. The editors keep plain pointers to form, channel and
// period, so they must be dropped when the model changes. Two registries map a model class to the
// function that makes its editor, and a static object at the end fills them when the module loads.
const char* const KUnitName = "NRTimeLineEditorFormUnit";

struct TChannelPair {
  TClass Class;
  TNRTimeLineChannelVisualEditorClass Editor;
};
struct TPeriodPair {
  TClass Class;
  TNRTimeLinePeriodVisualEditorClass Editor;
};
// The list is a function-local static, so it exists from the first registration on, whichever
// unit's initialisers run first. TUnitLife's constructor uses it, so it is also destroyed after
// TUnitLife's destructor has cleared it.
std::vector<TChannelPair>& ChannelRegistry() {
  static std::vector<TChannelPair> list;
  return list;
}
std::vector<TPeriodPair>& PeriodRegistry() {
  static std::vector<TPeriodPair> list;
  return list;
}

// Being noreturn lets NRCreateChannelEditor end on this call without a return value. The message
// carries the runtime class name, which is the one a registration has to match.
[[noreturn]] void RaiseUnregistered(TObject* AObject) {
  throw EAssertionFailed("Register editor for " + String(AObject->ClassName()), KUnitName, 0);
}

// Gives null for an object that is no TPersistent, has no owner or is owned by something other
// than a TPersistentCollection. Both editor constructors turn that null into an exception.
TPersistentCollection* CollectionOf(TObject* AObject) {
  auto* persistent = dynamic_cast<TPersistent*>(AObject);
  return persistent ? dynamic_cast<TPersistentCollection*>(persistent->GetOwner()) : nullptr;
}

// A 6 x 6 marker centred on (X, Y).
void DrawMarker(TNRTimeLineEditorForm* AForm, TCXGraphics& AGraphics, float X, float Y, TEditorPaintMode AMode) {
  // The ellipse is placed by its upper left corner, hence the 3: a marker at (100, 50) spans 97 to
  // 103 and 47 to 53. It therefore reaches 3 px beyond a block's edge, which the hit tests allow
  // for.
  AGraphics.FillEllipse(*AForm->LinesBrush(AMode), X - 3, Y - 3, 6, 6);
  AGraphics.DrawEllipse(*AForm->LinesPen(AMode), X - 3, Y - 3, 6, 6);
}

// Slanted curves and round markers need the high setting; colour bands built of single pixel
// columns need none, or neighbouring columns would blend. Block renderers may leave either setting
// behind, because RenderPeriods restores both after each period.
void SetQuality(TCXGraphics& AGraphics, bool AHigh) {
  AGraphics.SetSmoothingMode(AHigh ? SmoothingModeHighQuality : SmoothingModeNone);
  AGraphics.SetPixelOffsetMode(AHigh ? PixelOffsetModeHighQuality : PixelOffsetModeNone);
}

// A handle lights up only while the pointer is over the value handle itself. PaintModeOf lights
// the block in the opposite case, so the two are not highlighted together.
TEditorPaintMode EndHandleMode(TNRTimeLineEditorForm* AForm, TObject* AObject) {
  return AForm->HighlightedObject() == AObject && AForm->HighlightedValuePoint() ? TEditorPaintMode::Highlighted
                                                                                 : TEditorPaintMode::None;
}

double RealOf(const TValue& AValue) {
  double v = 0;
  return AValue.TryAsType<double>(v) ? v : 0;
}

// Opaque ARGB of a TColor (system colours resolved).
TAlphaColor ArgbOfColor(TColor AColor) {
  // The parts come as red, green and blue, so 255, 128, 0 gives 0xFFFF8000.
  const auto parts = TNRColorKind::Parts(AColor);
  return 0xFF000000u | uint32_t(parts[0]) << 16 | uint32_t(parts[1]) << 8 | uint32_t(parts[2]);
}
// A TAlphaColor is already ARGB and keeps its own alpha; only a TColor has to be converted and
// made opaque.
template <class T> TAlphaColor ArgbOf(const T& AValue) {
  if constexpr (std::is_same_v<T, TColor>) return ArgbOfColor(AValue);
  else return AValue;
}
template <class T> T ColorOf(const TValue& AValue) {
  T v{};
  AValue.TryAsType<T>(v);
  return v;
}

// The colour band: X, round(Y + H / 6), W, round(H * 2 / 3) + 1.
TCXRectF ColorBand(const TCXRectF& R) {
  // With Y = 40 and H = 60 the band starts at 50 and is 41 high. The extra pixel matches the
  // columns of a colour spline, which are drawn from 50 to 90 with both ends.
  return {R.X, float(std::nearbyint(R.Y + R.Height / 6)), R.Width, float(std::nearbyint(R.Height * 2 / 3) + 1)};
}

// The checker pattern lies under translucent colours so that their alpha can be seen.
void FillChecker(TCXGraphics& AGraphics, const TCXRectF& ABand) {
  TCXHatchBrush hatch(HatchStyleLargeCheckerBoard, 0xFFA9A9A9, 0xFFFFFFFF);
  AGraphics.FillRectangle(hatch, ABand);
}

// The visible span of a block in whole pixels from its left edge: [AFrom, ATo).
void VisibleSpan(TCXGraphics& AGraphics, const TCXRectF& ARect, int64_t& AFrom, int64_t& ATo) {
  // Offset 0 is left out because the curve starts there with the previous value and a colour block
  // has its frame there. Limiting the span to the clip keeps a very wide block from being sampled
  // at every pixel it has.
  AFrom = 1;
  ATo = int64_t(std::ceil(double(ARect.Width)));
  const TCXRectF clip = AGraphics.GetClipBounds();
  // An empty or practically unbounded clip is ignored and the whole block is taken. For a block at
  // 100 that is 1000 wide and a clip from 500 to 700, the span is 399 to 602; the margin keeps
  // segments that cross the clip's edge. A block outside the clip gets AFrom >= ATo, and the
  // drawing loops then do nothing.
  if (clip.Width > 0 && clip.Width < 1e7f) {
    AFrom = std::max<int64_t>(AFrom, int64_t(std::floor(double(clip.X) - ARect.X)) - 1);
    ATo = std::min<int64_t>(ATo, int64_t(std::ceil(double(clip.X) + clip.Width - ARect.X)) + 2);
  }
}

} // namespace

float NRClampPixel(double AValue) {
  // NaN has to be caught first, because std::clamp would hand it through unchanged. Infinities are
  // handled by the clamp.
  if (AValue != AValue) return 0;
  // The limit of 4,000,000 lies well beyond the widest paint box, so a clamped edge stays out of
  // sight, and a float still holds every whole pixel up to there.
  constexpr double limit = 4.0 * NRMaxPaintBoxWidth;
  return float(std::clamp(AValue, -limit, limit));
}

float NRValueY(const TCXRectF& ARect, double AValue, double AOffset, double ACoefficient) {
  // The coefficient is applied to each term before they are added, so a large value and a large
  // offset can't overflow in their sum. With Y = 100, height 60, coefficient 20 and offset -2, the
  // value 5 gives 160 - 100 + 40 = 100, the top, and the value 2 gives 160, the bottom.
  return NRClampPixel(double(ARect.Y) + ARect.Height - ACoefficient * AValue - ACoefficient * AOffset);
}

std::vector<double> NRSplinePositions(const std::vector<double>& AIntervals) {
  std::vector<double> positions;
  double remaining = 1.0, position = 0.0;
  for (double interval : AIntervals) {
    // Intervals 0.5 and 0.5 give the positions 0.5 and 0.75, since the second takes half of the
    // half that is left. After an interval of 1 nothing remains, and all later points lie at the
    // same place. With intervals from 0 to 1 the positions never decrease or pass 1.
    const double step = interval * remaining;
    remaining -= step;
    position += step;
    positions.push_back(position);
  }
  return positions;
}

void RegisterTimeLineChannelVisualEditor(TClass AChannelClass, TNRTimeLineChannelVisualEditorClass AEditorClass) {
  ChannelRegistry().push_back({AChannelClass, AEditorClass});
}
void RegisterTimeLinePeriodVisualEditor(TClass APeriodClass, TNRTimeLinePeriodVisualEditorClass AEditorClass) {
  PeriodRegistry().push_back({APeriodClass, AEditorClass});
}
// A class registered twice appears twice. The length of the result is the count that
// TruncateTimeLineVisualEditors expects.
std::vector<TClass> RegisteredTimeLineChannelClasses() {
  std::vector<TClass> out;
  for (auto& p : ChannelRegistry()) out.push_back(p.Class);
  return out;
}
std::vector<TClass> RegisteredTimeLinePeriodClasses() {
  std::vector<TClass> out;
  for (auto& p : PeriodRegistry()) out.push_back(p.Class);
  return out;
}
void TruncateTimeLineVisualEditors(size_t AChannelCount, size_t APeriodCount) {
  // The size check makes this shrink only. Without it a larger count would make resize append
  // pairs with a null class and a null editor function.
  if (ChannelRegistry().size() > AChannelCount) ChannelRegistry().resize(AChannelCount);
  if (PeriodRegistry().size() > APeriodCount) PeriodRegistry().resize(APeriodCount);
}

// The class is compared for identity, so a descendant of a registered channel class doesn't
// inherit its editor and needs its own pair. The header doesn't declare this function, so a unit
// that calls it has to declare it with this signature.
std::shared_ptr<TNRTimeLineChannelVisualEditor> NRCreateChannelEditor(TNRTimeLineEditorForm* AForm,
                                                                      TNRTimeLineChannel* AChannel, int32_t AIndex) {
  for (auto& p : ChannelRegistry())
    if (p.Class == AChannel->ClassType()) return p.Editor(AForm, AChannel, AIndex);
  RaiseUnregistered(AChannel);
}

TNRTimeLine* NRFindTimeLine(TObject* AObject) {
  TObject* current = AObject;
  // Level 0 is the object itself, which leaves six steps upwards. Six are what the nesting point,
  // points, period, periods, channel, channels, time line takes. The walk also ends with null at
  // an owner that is no TPersistent.
  for (int32_t level = 0; level <= 6 && current; ++level) {
    if (auto* timeLine = dynamic_cast<TNRTimeLine*>(current)) return timeLine;
    auto* persistent = dynamic_cast<TPersistent*>(current);
    if (!persistent) return nullptr;
    current = persistent->GetOwner();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Channel editor base

TNRTimeLineChannelVisualEditor::TNRTimeLineChannelVisualEditor(TNRTimeLineEditorForm* AForm,
                                                               TNRTimeLineChannel* AChannel, int32_t AIndex)
    : FIndex(AIndex), FForm(AForm), FChannel(AChannel) {
  // KeyDown steps to neighbouring channels through this collection and IsOverTest compares against
  // it, so a channel outside a collection is refused here rather than checked for at each use.
  FOwnerCollection = CollectionOf(AChannel);
  if (!FOwnerCollection) throw EAssertionFailed("Assertion failure", KUnitName, 0);
}

TNRTimeLineChannelVisualEditor::~TNRTimeLineChannelVisualEditor() = default;

void TNRTimeLineChannelVisualEditor::CreatePeriodEditors() {
  TPersistentCollection* periods = FChannel->GetAllPeriods();
  // A channel without a period collection is valid: it gets no period editors, and its row
  // consists of the end area alone.
  if (!periods) return;
  for (int32_t k = 0; k < periods->GetCount(); ++k) {
    // An item that is no time-line period gives null here, matches no pair and is reported below
    // like an unregistered class.
    auto* period = dynamic_cast<TNRBasicTimeLinePeriod*>(periods->GetItem(k));
    TNRTimeLinePeriodVisualEditorClass make = nullptr;
    for (auto& p : PeriodRegistry())
      if (period && p.Class == period->ClassType()) {
        make = p.Editor;
        break;
      }
    // The exception leaves the channel editor half filled; NRMakeChannelEditor's local pointer
    // then releases it together with the period editors made so far.
    if (!make) RaiseUnregistered(periods->GetItem(k));
    // The index k serves both FPeriods and the collection. KeyDown relies on the two running in
    // step, so no item may be skipped in this loop.
    FPeriods.push_back(make(FForm, this, period, k, FIndex));
  }
}

TCXRectF TNRTimeLineChannelVisualEditor::PeriodRect(int32_t AK, const TNRTimeLineEditorSizes& ASizes,
                                                    int32_t YPos) const {
  // The position is summed in double and clamped only at the end, so rounding doesn't pile up over
  // many periods. With the name column 80 wide, 200 px per second and intervals 1 and 0.5, period
  // 1 lies at 280 and is 100 wide. AK must be a valid index.
  double x = FForm->MaxTextLen();
  for (int32_t i = 0; i < AK; ++i) x += FPeriods[i]->Period()->Interval() * ASizes.TimeUnitSize;
  const double w = FPeriods[AK]->Period()->Interval() * ASizes.TimeUnitSize;
  return {NRClampPixel(x), float(YPos), NRClampPixel(w), float(ASizes.ChannelHight)};
}

// Channels without a numeric scale have no start handle to grab; the typed channel editor
// overrides this.
bool TNRTimeLineChannelVisualEditor::StartChannelValueHitPoint(TPoint, const TNRTimeLineEditorSizes&, double, double,
                                                               int32_t) {
  return false;
}

// These neutral values serve the string, colour and event rows, whose drawing doesn't depend on
// them.
void TNRTimeLineChannelVisualEditor::GetOffsetCoefficient(const TNRTimeLineEditorSizes&, double& AOffset,
                                                          double& ACoefficient) {
  AOffset = 0;
  ACoefficient = 1;
}

void TNRTimeLineChannelVisualEditor::RenderStartHandle(TCXGraphics& AGraphics, const TNRTimeLineEditorSizes& ASizes,
                                                       int32_t YPos, double AValue, double AOffset,
                                                       double ACoefficient) {
  const TCXRectF row{float(FForm->MaxTextLen()), float(YPos), 0, float(ASizes.ChannelHight)};
  // The start value belongs to the channel, so the handle lights up when the channel is the
  // highlighted object. HitTest reports the channel for this handle to match.
  DrawMarker(FForm, AGraphics, row.X, NRValueY(row, AValue, AOffset, ACoefficient), EndHandleMode(FForm, FChannel));
}

void TNRTimeLineChannelVisualEditor::RenderPeriods(TCXGraphics& AGraphics, const TNRTimeLineEditorSizes& ASizes,
                                                   int32_t YPos, bool AOverlay, TRenderBlockFunc AEndArea) {
  double offset, coefficient;
  GetOffsetCoefficient(ASizes, offset, coefficient);
  // ValueChain must return one value more than there are periods: block k runs from values[k] to
  // values[k + 1], and the end area reads the last one. An empty chain would break the call to
  // back() even for a channel without periods.
  const std::vector<TValue> values = ValueChain();
  double x = FForm->MaxTextLen();
  for (size_t k = 0; k < FPeriods.size(); ++k) {
    TNRTimeLinePeriodVisualEditor& editor = *FPeriods[k];
    const double w = editor.Period()->Interval() * ASizes.TimeUnitSize;
    const TCXRectF rect{NRClampPixel(x), float(YPos), NRClampPixel(w), float(ASizes.ChannelHight)};
    const TCXPixelOffsetMode offsetMode = AGraphics.GetPixelOffsetMode();
    const TCXSmoothingMode smoothing = AGraphics.GetSmoothingMode();
    // An exception from one block is dropped here, so the other blocks of the row are still
    // painted and the graphics settings are put back.
    try {
      editor.Render(AGraphics, rect, editor.Period(), values[k], values[k + 1], offset, coefficient, AOverlay);
    } catch (...) {
    }
    AGraphics.SetSmoothingMode(smoothing);
    AGraphics.SetPixelOffsetMode(offsetMode);
    x += w;
  }
  const TValue& last = values.back();
  // The end area is as wide as the whole paint box, so it reaches the right border wherever the
  // last period ends.
  const TCXRectF end{NRClampPixel(x), float(YPos), float(FForm->PaintBox->Width() - 1), float(ASizes.ChannelHight)};
  // No period exists behind the last one, so the renderer gets null and AEndArea set and must not
  // read the period. The last value is passed as both ends, which makes a curve run on flat and a
  // gradient come out as one colour.
  AEndArea(FForm, AGraphics, end, nullptr, last, last, offset, coefficient, AOverlay, true);
}

bool TNRTimeLineChannelVisualEditor::HitTest(TCXGraphics* AGraphics, bool AForHighlight, TPoint APoint,
                                             const TNRTimeLineEditorSizes& ASizes, int32_t YPos, TObject*& AHitObject,
                                             bool& AHitOverEndValue) {
  // The 4 px of slack above and below let a handle be hit when its value lies on the row's border,
  // where half of the marker is outside the row.
  if (APoint.Y < YPos - 4 || APoint.Y > YPos + ASizes.ChannelHight + 4) return false;
  double offset, coefficient;
  GetOffsetCoefficient(ASizes, offset, coefficient);
  // The order decides what wins: the start handle, then the periods from left to right, then the
  // bare row as the channel. The flag is not reset here, so a caller must start with it false; a
  // channel without periods would otherwise leave the old value.
  if (StartChannelValueHitPoint(APoint, ASizes, offset, coefficient, YPos)) {
    AHitObject = FChannel;
    AHitOverEndValue = true;
    return true;
  }
  // Going from left to right gives the shared edge to the earlier period's end handle before the
  // next block's body can claim it.
  for (size_t k = 0; k < FPeriods.size(); ++k)
    if (FPeriods[k]->HitTest(AGraphics, AForHighlight, APoint, PeriodRect(int32_t(k), ASizes, YPos), offset,
                             coefficient, AHitObject, AHitOverEndValue))
      return true;
  if (APoint.Y >= YPos && APoint.Y <= YPos + ASizes.ChannelHight) {
    AHitObject = FChannel;
    return true;
  }
  return false;
}

bool TNRTimeLineChannelVisualEditor::EndPeriodTimeHitTest(TCXGraphics* AGraphics, TPoint APoint,
                                                          const TNRTimeLineEditorSizes& ASizes, int32_t YPos,
                                                          TNRBasicTimeLinePeriod*& AOutPeriod) {
  AOutPeriod = nullptr;
  if (APoint.Y < YPos - 4 || APoint.Y > YPos + ASizes.ChannelHight + 4) return false;
  double offset, coefficient;
  GetOffsetCoefficient(ASizes, offset, coefficient);
  // The slack above is for handles only. An edge can be grabbed just within the row itself.
  if (APoint.Y < YPos || APoint.Y > YPos + ASizes.ChannelHight) return false;
  // The nearest right edge within 3 px. Edges at one place (a zero-length
  // period ends where the one before it does) go to the earlier period when
  // the pointer lies left of them and to the later one from the edge on, so
  // that each can be grabbed.
  double x = FForm->MaxTextLen();
  int32_t best = -1;
  double bestDistance = 3;
  for (size_t k = 0; k < FPeriods.size(); ++k) {
    x += FPeriods[k]->Period()->Interval() * ASizes.TimeUnitSize;
    const double distance = std::fabs(x - APoint.X);
    // Say two periods both end at 180. At 179 both are 1 px away and the tie fails because 179 <
    // 180, so the earlier stays; at 180 the tie goes to the later. Requiring best >= 0 keeps an
    // edge exactly 3 px away from matching the starting distance.
    if (distance < bestDistance || (best >= 0 && distance == bestDistance && APoint.X >= x)) {
      best = int32_t(k);
      bestDistance = distance;
    }
  }
  if (best < 0) return false;
  TObject* hit = nullptr;
  bool overValue = false;
  // A value handle or a collection item, such as a spline point, on the edge takes the press
  // instead of the edge. When the pointer is just right of the block nothing is hit, hit stays
  // null and the edge is still grabbed.
  FPeriods[best]->HitTest(AGraphics, false, APoint, PeriodRect(best, ASizes, YPos), offset, coefficient, hit,
                          overValue);
  if (overValue || dynamic_cast<TCollectionItem*>(hit)) return false;
  AOutPeriod = FPeriods[best]->Period();
  return true;
}

bool TNRTimeLineChannelVisualEditor::IsOverTest(TCXGraphics* AGraphics, TPoint APoint,
                                                const TNRTimeLineEditorSizes& ASizes, int32_t YPos,
                                                TObject* AHitObject, bool& AAfterObject) {
  if (APoint.Y < YPos - 4 || APoint.Y > YPos + ASizes.ChannelHight + 4) return false;
  double offset, coefficient;
  GetOffsetCoefficient(ASizes, offset, coefficient);
  // The blocks are asked first, so the channel itself answers only where no block accepts the
  // object.
  for (size_t k = 0; k < FPeriods.size(); ++k)
    if (FPeriods[k]->IsOverTest(AGraphics, APoint, PeriodRect(int32_t(k), ASizes, YPos), offset, coefficient,
                                AHitObject, AAfterObject))
      return true;
  if (APoint.Y < YPos || APoint.Y > YPos + ASizes.ChannelHight) return false;
  if (AHitObject == FChannel) {
    // Rows are stacked, so the lower half means after. With a row at 40 that is 61 high, the
    // integer half is 30 and after begins at 71.
    AAfterObject = APoint.Y > YPos + ASizes.ChannelHight / 2;
    return true;
  }
  // For a whole collection there is no item to stand before, so the answer is after, both for the
  // channel's periods and for the collection of channels.
  AAfterObject = true;
  if (AHitObject == FChannel->GetAllPeriods()) return true;
  return AHitObject == FOwnerCollection;
}

void TNRTimeLineChannelVisualEditor::Select(TObject* AObject) const { FForm->SelectObject(AObject); }

// The keys are Windows virtual key codes: 13 Enter, 37 Left, 38 Up, 39 Right, 40 Down. True means
// the key was used, which includes Up on the first channel and Down on the last, where the
// selection stays. When the channel isn't selected, the period editors are asked in turn.
bool TNRTimeLineChannelVisualEditor::KeyDown(const TNRTimeLineEditorSizes& ASizes, uint16_t& Key, TShiftState Shift) {
  if (FForm->SelectedObject() == FChannel) {
    switch (Key) {
    case 13:
    case 39:
      if (!FPeriods.empty()) Select(FPeriods.front()->Period());
      return true;
    case 38:
      if (FIndex >= 1) Select(FOwnerCollection->GetItem(FIndex - 1));
      return true;
    case 40:
      if (FIndex < FOwnerCollection->GetCount() - 1) Select(FOwnerCollection->GetItem(FIndex + 1));
      return true;
    default:
      break;
    }
  }
  for (size_t k = 0; k < FPeriods.size(); ++k)
    if (FPeriods[k]->KeyDown(ASizes, PeriodRect(int32_t(k), ASizes, 0).X, Key, Shift)) return true;
  return false;
}

// Selects the period whose centre lies nearest to ALeft, or the channel when it has no periods, so
// that Up and Down always find something to select in the row.
void TNRTimeLineChannelVisualEditor::MoveToPeriodAt(const TNRTimeLineEditorSizes& ASizes, double ALeft) {
  if (FPeriods.empty()) {
    Select(FChannel);
    return;
  }
  TNRBasicTimeLinePeriod* best = FPeriods.front()->Period();
  double bestDistance = 2147483648.0;
  double x = FForm->MaxTextLen();
  for (auto& editor : FPeriods) {
    const double w = editor->Period()->Interval() * ASizes.TimeUnitSize;
    const double d = std::fabs(w / 2 + x - ALeft);
    // Centres move to the right, so once the distance grows no later period can be nearer. With
    // blocks 100 wide from 80 the centres are 130, 230 and 330; for ALeft = 250 the distances are
    // 120, 20 and 80, and the second is chosen. A tie keeps the earlier period.
    if (d > bestDistance) break;
    if (d < bestDistance) {
      best = editor->Period();
      bestDistance = d;
    }
    x += w;
  }
  Select(best);
}

TEditorPaintMode TNRTimeLineChannelVisualEditor::GetPaintMode() const { return FForm->PaintModeOf({FChannel}); }

// ---------------------------------------------------------------------------
// Period editor base

TNRTimeLinePeriodVisualEditor::TNRTimeLinePeriodVisualEditor(TNRTimeLineEditorForm* AForm,
                                                             TNRTimeLineChannelVisualEditor* AChannelEditor,
                                                             TNRBasicTimeLinePeriod* APeriod, int32_t AIndex,
                                                             int32_t AChannelIndex)
    : FIndex(AIndex), FChannelIndex(AChannelIndex), FForm(AForm), FChannelEditor(AChannelEditor), FPeriod(APeriod) {
  // KeyDown walks this collection, and its owner is what Left selects from the first period.
  FOwnerCollection = CollectionOf(APeriod);
  if (!FOwnerCollection) throw EAssertionFailed("Assertion failure", KUnitName, 0);
}

TEditorPaintMode TNRTimeLinePeriodVisualEditor::GetPaintMode() const {
  return FForm->PaintModeOf({FPeriod, FChannelEditor->Channel()});
}

void TNRTimeLinePeriodVisualEditor::Render(TCXGraphics& AGraphics, const TCXRectF& ARect,
                                           TNRBasicTimeLinePeriod* APeriod, const TValue& APrevValue,
                                           const TValue& AValue, double AOffset, double ACoefficient, bool AOverlay) {
  // The background belongs to the first pass only; filled again in the second, it would cover the
  // curve just drawn.
  if (!AOverlay) AGraphics.FillRectangle(*FForm->ChannelBrush(GetPaintMode()), ARect);
  RenderBlock(AGraphics, ARect, APeriod, APrevValue, AValue, AOffset, ACoefficient, AOverlay, false);
  // The name lies above the block's curve: drawn once, in the second pass (a
  // first-pass copy would lie under the same pixels).
  if (AOverlay) AGraphics.DrawString(APeriod->GetDisplayName(), *FForm->Font(), ARect, nullptr, *FForm->FontBrush());
}

bool TNRTimeLinePeriodVisualEditor::HitTest(TCXGraphics*, bool, TPoint APoint, const TCXRectF& ARect, double, double,
                                            TObject*& AHitObject, bool& AHitOverEndValue) {
  AHitOverEndValue = false;
  // The right and bottom borders are excluded, so a pixel on a shared edge belongs to the later
  // block: one at 80 that is 100 wide covers 80 to 179. A zero-width block is therefore never hit
  // by its body, only through its edge or handle. On a miss AHitObject is left as it was.
  if (APoint.X >= ARect.X && APoint.X < double(ARect.X) + ARect.Width && APoint.Y >= ARect.Y &&
      APoint.Y < double(ARect.Y) + ARect.Height) {
    AHitObject = FPeriod;
    return true;
  }
  return false;
}

bool TNRTimeLinePeriodVisualEditor::IsOverTest(TCXGraphics*, TPoint APoint, const TCXRectF& ARect, double, double,
                                               TObject* AHitObject, bool& AAfterObject) {
  if (APoint.X < ARect.X || APoint.X >= double(ARect.X) + ARect.Width || APoint.Y < ARect.Y ||
      APoint.Y >= double(ARect.Y) + ARect.Height)
    return false;
  // Periods run sideways, so the right half means after. A different period under the pointer
  // doesn't match; the caller must ask for that object or for its collection.
  if (AHitObject == FPeriod) {
    AAfterObject = APoint.X > double(ARect.X) + ARect.Width / 2;
    return true;
  }
  AAfterObject = true;
  return AHitObject == FOwnerCollection;
}

void TNRTimeLinePeriodVisualEditor::Select(TObject* AObject) const { FForm->SelectObject(AObject); }

bool TNRTimeLinePeriodVisualEditor::KeyDown(const TNRTimeLineEditorSizes& ASizes, float ALeft, uint16_t& Key,
                                            TShiftState) {
  if (FForm->SelectedObject() != FPeriod) return false;
  switch (Key) {
  case 37:
    // Left from the first period goes up to the owner of the collection. Right on the last one is
    // used up without a move.
    if (FIndex <= 0) Select(FOwnerCollection->GetOwner());
    else Select(FOwnerCollection->GetItem(FIndex - 1));
    return true;
  case 39:
    if (FIndex < FOwnerCollection->GetCount() - 1) Select(FOwnerCollection->GetItem(FIndex + 1));
    return true;
  case 38:
  case 40:
    // The centre of this block is passed on, so the neighbouring row picks the block closest to it
    // in time: left 180, interval 0.5 and 200 px per second give 230. The row index is passed as
    // it is, so it is -1 above the first row.
    FForm->MoveToPeriodAt(FChannelIndex + (Key == 38 ? -1 : 1),
                          double(ALeft) + FPeriod->Interval() * ASizes.TimeUnitSize / 2);
    return true;
  default:
    return false;
  }
}

// ---------------------------------------------------------------------------
// Block renderers

namespace {

// The line belongs to the first pass and the end handle to the second, because half of the handle
// lies over the next block and would be painted over by it. The end area has no period and so no
// handle.
void RenderLinearBlock(TNRTimeLineEditorForm* AForm, TCXGraphics& G, const TCXRectF& R, TNRBasicTimeLinePeriod* APeriod,
                       const TValue& APrev, const TValue& AValue, double AOffset, double ACoef, bool AOverlay,
                       bool AEndArea) {
  SetQuality(G, true);
  const float y0 = NRValueY(R, RealOf(APrev), AOffset, ACoef), y1 = NRValueY(R, RealOf(AValue), AOffset, ACoef);
  if (!AOverlay) G.DrawLine(*AForm->LinesPen(TEditorPaintMode::None), R.X, y0, R.X + R.Width, y1);
  else if (!AEndArea) DrawMarker(AForm, G, R.X + R.Width, y1, EndHandleMode(AForm, APeriod));
}

void RenderValueBlock(TNRTimeLineEditorForm* AForm, TCXGraphics& G, const TCXRectF& R, TNRBasicTimeLinePeriod* APeriod,
                      const TValue& APrev, const TValue& AValue, double AOffset, double ACoef, bool AOverlay,
                      bool AEndArea) {
  SetQuality(G, true);
  const float y0 = NRValueY(R, RealOf(APrev), AOffset, ACoef), y1 = NRValueY(R, RealOf(AValue), AOffset, ACoef);
  if (!AOverlay) {
    // The previous value holds to the right edge and the new one is reached there in a single
    // step, so the handle sits at the lower end of that step or at the upper one.
    const TPointF points[3] = {{R.X, y0}, {R.X + R.Width, y0}, {R.X + R.Width, y1}};
    G.DrawLines(*AForm->LinesPen(TEditorPaintMode::None), points);
  } else if (!AEndArea) {
    DrawMarker(AForm, G, R.X + R.Width, y1, EndHandleMode(AForm, APeriod));
  }
}

void RenderStringBlock(TNRTimeLineEditorForm* AForm, TCXGraphics& G, const TCXRectF& R, TNRBasicTimeLinePeriod*,
                       const TValue& APrev, const TValue&, double, double, bool AOverlay, bool) {
  SetQuality(G, true);
  if (AOverlay) return;
  String text;
  APrev.TryAsType<String>(text);
  // The text is the value in force before the period, since the new one takes effect at its end.
  // It starts 18 px down to leave room for the period's name, which is drawn from the block's top.
  G.DrawString(text, *AForm->Font(), TCXRectF{R.X, R.Y + 18, R.Width, R.Height - 18}, nullptr, *AForm->FontBrush());
}

// An event has no value, so the curve always runs along the top and down the right edge. The
// markers are never highlighted, because the base HitTest these blocks use never reports a value
// handle.
void RenderEventBlock(TNRTimeLineEditorForm* AForm, TCXGraphics& G, const TCXRectF& R, TNRBasicTimeLinePeriod*,
                      const TValue&, const TValue&, double, double, bool AOverlay, bool AEndArea) {
  SetQuality(G, true);
  if (!AOverlay) {
    const TPointF points[3] = {{R.X, R.Y}, {R.X + R.Width, R.Y}, {R.X + R.Width, R.Y + R.Height}};
    G.DrawLines(*AForm->LinesPen(TEditorPaintMode::None), points);
  } else if (!AEndArea) {
    DrawMarker(AForm, G, R.X, R.Y, TEditorPaintMode::None);
    DrawMarker(AForm, G, R.X + R.Width, R.Y + R.Height, TEditorPaintMode::None);
  }
}

// Everything is drawn in the first pass, as a colour has no height to put a handle at. A value
// period shows only the colour before it; its own colour appears as the start of the next block or
// of the end area.
template <class T, bool ALinear>
void RenderColorBlock(TNRTimeLineEditorForm* AForm, TCXGraphics& G, const TCXRectF& R, TNRBasicTimeLinePeriod*,
                      const TValue& APrev, const TValue& AValue, double, double, bool AOverlay, bool) {
  SetQuality(G, false);
  if (AOverlay) return;
  const TCXRectF band = ColorBand(R);
  constexpr bool alpha = std::is_same_v<T, TAlphaColor>;
  if (alpha) FillChecker(G, band);
  const TAlphaColor c0 = ArgbOf(ColorOf<T>(APrev)), c1 = ArgbOf(ColorOf<T>(AValue));
  // A gradient needs two different end points, so a block of no width falls back to the solid
  // brush.
  if (ALinear && band.Width > 0) {
    TCXLinearGradientBrush gradient(TPointF{band.X, band.Y}, TPointF{band.X + band.Width, band.Y}, c0, c1);
    G.FillRectangle(gradient, band);
  } else {
    G.FillRectangle(TCXSolidBrush(c0), band);
  }
  G.DrawRectangle(*AForm->FramePen(), R.X, R.Y, R.Width, R.Height);
}

} // namespace

// The basic linear family: outlined block and an end handle.
class TNRTimeLineBasicLinearPeriodVisualEditor : public TNRTimeLinePeriodVisualEditor {
public:
  using TNRTimeLinePeriodVisualEditor::TNRTimeLinePeriodVisualEditor;
  // False means there is no numeric end value, so HitTest finds no end handle; string periods keep
  // this default.
  virtual bool GetRealEndValue(double&) { return false; }

  void Render(TCXGraphics& AGraphics, const TCXRectF& ARect, TNRBasicTimeLinePeriod* APeriod, const TValue& APrevValue,
              const TValue& AValue, double AOffset, double ACoefficient, bool AOverlay) override {
    if (!AOverlay) {
      AGraphics.FillRectangle(*FForm->ChannelBrush(GetPaintMode()), ARect);
      AGraphics.DrawRectangle(*FForm->FramePen(), ARect.X, ARect.Y, ARect.Width, ARect.Height);
    }
    RenderBlock(AGraphics, ARect, APeriod, APrevValue, AValue, AOffset, ACoefficient, AOverlay, false);
    // The name lies above the block's curve: drawn once, in the second pass (a
  // first-pass copy would lie under the same pixels).
  if (AOverlay) AGraphics.DrawString(APeriod->GetDisplayName(), *FForm->Font(), ARect, nullptr, *FForm->FontBrush());
  }

  bool HitTest(TCXGraphics* AGraphics, bool AForHighlight, TPoint APoint, const TCXRectF& ARect, double AOffset,
               double ACoefficient, TObject*& AHitObject, bool& AHitOverEndValue) override {
    // The base is called first because it resets the flag. The handle is tested afterwards and may
    // be hit outside the block: with the right edge at 280, a pointer at 282 and at the value's
    // height still hits this period.
    const bool base = TNRTimeLinePeriodVisualEditor::HitTest(AGraphics, AForHighlight, APoint, ARect, AOffset,
                                                             ACoefficient, AHitObject, AHitOverEndValue);
    double v;
    if (std::fabs(APoint.X - (double(ARect.X) + ARect.Width)) < 3 && GetRealEndValue(v) &&
        std::fabs(APoint.Y - NRValueY(ARect, v, AOffset, ACoefficient)) < 3) {
      AHitObject = FPeriod;
      AHitOverEndValue = true;
      return true;
    }
    return base;
  }
};

// Real end values of the numeric and boolean periods (value-holding, type T).
template <class T, class TBase> class TNRRealEndPeriodEditor : public TBase {
public:
  using TBase::TBase;
  bool GetRealEndValue(double& AValue) override {
    // A period that holds another value type offers no handle instead of a wrong one. The member
    // is reached through this-> because the base class is a template parameter.
    auto* period = dynamic_cast<TNRTimeLineValueHoldingPeriod<T>*>(this->FPeriod);
    if (!period) return false;
    if constexpr (std::is_same_v<T, bool>) AValue = period->Value() ? 1.0 : 0.0;
    else AValue = double(period->Value());
    return true;
  }
};

// A period editor drawing its blocks with ARender (also handed to the
// channel's own row rendering as RenderBlockOf).
template <class TBase, auto ARender> class TNRRenderingPeriodVisualEditor : public TBase {
public:
  using TBase::TBase;
  // The channel needs the renderer as a plain function for its end area, where there is no period
  // editor to call RenderBlock on.
  static constexpr auto RenderBlockOf = ARender;
  void RenderBlock(TCXGraphics& G, const TCXRectF& R, TNRBasicTimeLinePeriod* P, const TValue& A, const TValue& B,
                   double O, double C, bool AOverlay, bool AEnd) override {
    ARender(this->FForm, G, R, P, A, B, O, C, AOverlay, AEnd);
  }
};
using TNRTimeLineLinearPeriodVisualEditor =
    TNRRenderingPeriodVisualEditor<TNRTimeLineBasicLinearPeriodVisualEditor, &RenderLinearBlock>;
using TNRTimeLineValuePeriodVisualEditor =
    TNRRenderingPeriodVisualEditor<TNRTimeLineBasicLinearPeriodVisualEditor, &RenderValueBlock>;
using TNRTimeLineStringValuePeriodVisualEditor =
    TNRRenderingPeriodVisualEditor<TNRTimeLineBasicLinearPeriodVisualEditor, &RenderStringBlock>;
using TNRTimeLineEventPeriodVisualEditor = TNRRenderingPeriodVisualEditor<TNRTimeLinePeriodVisualEditor, &RenderEventBlock>;
// The colour editors build on the plain base, which has no end handle to hit; the frame that the
// linear family draws in Render comes from RenderColorBlock here.
template <class T, bool ALinear>
using TNRTimeLineColorBarPeriodVisualEditor =
    TNRRenderingPeriodVisualEditor<TNRTimeLinePeriodVisualEditor, &RenderColorBlock<T, ALinear>>;
using TNRTimeLineColorLinearPeriodVisualEditor = TNRTimeLineColorBarPeriodVisualEditor<TColor, true>;
using TNRTimeLineColorValuePeriodVisualEditor = TNRTimeLineColorBarPeriodVisualEditor<TColor, false>;
using TNRTimeLineAlphaColorLinearPeriodVisualEditor = TNRTimeLineColorBarPeriodVisualEditor<TAlphaColor, true>;
using TNRTimeLineAlphaColorValuePeriodVisualEditor = TNRTimeLineColorBarPeriodVisualEditor<TAlphaColor, false>;

// The points of a spline period: positions and values as reals (numeric) or colours.
template <class TPeriod> struct TNRSplinePoints {
  // The three lists run in step: index i means the same point in each. They hold plain pointers
  // and a snapshot of the values, so they are built anew for each paint and hit test and must not
  // be kept.
  std::vector<TObject*> Items;
  std::vector<double> Positions;
  std::vector<typename TPeriod::TValueType> Values;
  explicit TNRSplinePoints(TPeriod* APeriod) {
    std::vector<double> intervals;
    auto* points = APeriod->Points();
    for (int32_t i = 0; i < points->Count(); ++i) {
      auto* point = points->GetItem(i);
      Items.push_back(point);
      intervals.push_back(point->Interval());
      Values.push_back(point->Value());
    }
    Positions = NRSplinePositions(intervals);
  }
};

// Spline editors (numeric: TBase is the basic linear editor; colour: the base editor).
template <class TPeriod, class TBase, bool AColor> class TNRSplinePeriodEditor : public TBase {
  using T = typename TPeriod::TValueType;

public:
  using TBase::TBase;
  TPeriod* Spline() const { return dynamic_cast<TPeriod*>(this->FPeriod); }

  // The centre of point i's marker.
  TPointF PointAt(const TNRSplinePoints<TPeriod>& APoints, size_t i, const TCXRectF& R, double AOffset,
                  double ACoef) const {
    // Position 0.75 in a block at 100 that is 200 wide gives 250. Colours have no height on the
    // scale, so their points lie on the block's middle line.
    const float x = NRClampPixel(double(R.X) + double(R.Width) * APoints.Positions[i]);
    if constexpr (AColor) return {x, R.Y + R.Height / 2};
    else return {x, NRValueY(R, double(APoints.Values[i]), AOffset, ACoef)};
  }

  bool HitTest(TCXGraphics* AGraphics, bool AForHighlight, TPoint APoint, const TCXRectF& ARect, double AOffset,
               double ACoefficient, TObject*& AHitObject, bool& AHitOverEndValue) override {
    const bool base =
        TBase::HitTest(AGraphics, AForHighlight, APoint, ARect, AOffset, ACoefficient, AHitObject, AHitOverEndValue);
    // The end handle wins over a spline point at the same place, so the period's end value stays
    // within reach.
    if (AHitOverEndValue) return true;
    // The right edge is included, unlike in the base test, so that a point at position 1 can be
    // hit.
    if (APoint.X >= ARect.X && APoint.X <= double(ARect.X) + ARect.Width) {
      auto* spline = Spline();
      if (spline) {
        TNRSplinePoints<TPeriod> points(spline);
        for (size_t i = 0; i < points.Items.size(); ++i) {
          const TPointF c = PointAt(points, i, ARect, AOffset, ACoefficient);
          // The box is 1 px larger than the marker on each side. Where points overlap, the first
          // in the collection is taken.
          if (std::fabs(APoint.X - c.X) <= 4 && std::fabs(APoint.Y - c.Y) <= 4) {
            AHitObject = points.Items[i];
            return true;
          }
        }
      }
    }
    return base;
  }

  bool KeyDown(const TNRTimeLineEditorSizes& ASizes, float ALeft, uint16_t& Key, TShiftState Shift) override {
    // The base handles the arrows. Enter is added here and steps from the selected period to its
    // first point; it counts as used even when the spline has no points.
    if (TBase::KeyDown(ASizes, ALeft, Key, Shift)) return true;
    if (Key != 13 || this->FForm->SelectedObject() != this->FPeriod) return false;
    if (auto* spline = Spline(); spline && spline->Points()->Count() > 0) this->Select(spline->Points()->GetItem(0));
    return true;
  }

  void RenderBlock(TCXGraphics& G, const TCXRectF& R, TNRBasicTimeLinePeriod* APeriod, const TValue& APrev,
                   const TValue& AValue, double AOffset, double ACoef, bool AOverlay, bool AEndArea) override {
    auto* spline = dynamic_cast<TPeriod*>(APeriod);
    TNRTimeLineEditorForm* form = this->FForm;
    SetQuality(G, !AColor || AOverlay);
    if (!spline) return;
    int64_t from, to;
    VisibleSpan(G, R, from, to);
    if constexpr (AColor) {
      if (!AOverlay) {
        const TCXRectF band = ColorBand(R);
        if (std::is_same_v<T, TAlphaColor>) FillChecker(G, band);
        const float top = float(std::nearbyint(R.Y + R.Height / 6));
        const float bottom = float(std::nearbyint(top + R.Height * 2 / 3));
        // The start is rounded so that the columns fall on whole pixels and leave no gaps between
        // them.
        const double x0 = std::nearbyint(double(R.X));
        const T prev = ColorOf<T>(APrev);
        // One column is drawn for each visible pixel, sampled at its share of the width: pixel 50
        // of 200 asks for 0.25. The second condition keeps that share below 1 when the width is
        // not whole.
        for (int64_t px = from; px < to && double(px) < R.Width; ++px) {
          TCXPen pen(ArgbOf(spline->GetValueAt(double(px) / R.Width, prev)), 1);
          G.DrawLine(pen, NRClampPixel(x0 + px), top, NRClampPixel(x0 + px), bottom);
        }
        // The frame comes last; its left side covers column 0, which the loop leaves out.
        G.DrawRectangle(*form->FramePen(), R.X, R.Y, R.Width, R.Height);
      } else if (!AEndArea) {
        TNRSplinePoints<TPeriod> points(spline);
        const float mid = R.Y + R.Height / 2;
        // The two end markers only show where the curve begins and ends and never light up. The
        // markers between them follow the selection and the highlight of their points.
        DrawMarker(form, G, R.X, mid, TEditorPaintMode::None);
        for (size_t i = 0; i < points.Items.size(); ++i) {
          const TPointF c = PointAt(points, i, R, AOffset, ACoef);
          DrawMarker(form, G, c.X, c.Y, form->PaintModeOf({points.Items[i]}));
        }
        DrawMarker(form, G, R.X + R.Width, mid, TEditorPaintMode::None);
      }
    } else {
      if (!AOverlay) {
        const double prevReal = RealOf(APrev);
        T prev;
        // The value chain carries doubles, while GetValueAt wants the spline's own type. Rounding
        // instead of truncating keeps an integer start value from dropping by one.
        if constexpr (std::is_integral_v<T>) prev = T(std::nearbyint(prevReal));
        else prev = T(prevReal);
        TPointF last{R.X, NRValueY(R, prevReal, AOffset, ACoef)};
        const TCXPen& pen = *form->LinesPen(TEditorPaintMode::None);
        // When the left part is clipped away, the line has to start from the curve at the pixel
        // before the span, not from the block's edge; otherwise a long false line would run to the
        // first visible point. For from = 399 and width 1000 it starts at 398 / 1000.
        if (from > 1) {
          const double t = double(from - 1) / R.Width;
          last = {NRClampPixel(double(R.X) + from - 1), NRValueY(R, double(spline->GetValueAt(t, prev)), AOffset, ACoef)};
        }
        for (int64_t px = from; px < to && double(px) < R.Width; ++px) {
          const TPointF p{NRClampPixel(double(R.X) + px),
                          NRValueY(R, double(spline->GetValueAt(double(px) / R.Width, prev)), AOffset, ACoef)};
          G.DrawLine(pen, last.X, last.Y, p.X, p.Y);
          last = p;
        }
      } else if (!AEndArea) {
        TNRSplinePoints<TPeriod> points(spline);
        DrawMarker(form, G, R.X, NRValueY(R, RealOf(APrev), AOffset, ACoef), TEditorPaintMode::None);
        for (size_t i = 0; i < points.Items.size(); ++i) {
          const TPointF c = PointAt(points, i, R, AOffset, ACoef);
          DrawMarker(form, G, c.X, c.Y, form->PaintModeOf({points.Items[i]}));
        }
        DrawMarker(form, G, R.X + R.Width, NRValueY(R, RealOf(AValue), AOffset, ACoef),
                   EndHandleMode(form, this->FPeriod));
      }
    }
  }
};

// ---------------------------------------------------------------------------
// Channel editors

template <class T> class TNRTypedTimeLineChannelVisualEditor : public TNRTimeLineChannelVisualEditor {
public:
  using TNRTimeLineChannelVisualEditor::TNRTimeLineChannelVisualEditor;
  // The boolean editor overrides this. Scale, value chain and start handle all go through it, so
  // they agree on where a value lies.
  virtual double GetRealValue(const T& AValue) { return double(AValue); }

  // The cast is unchecked and relies on registration pairing this editor only with channels based
  // on TNRTimeLineBasicTypedChannel<T>. Periods are checked by dynamic_cast instead, since a null
  // there is simply passed over.
  T StartValue() const { return static_cast<TNRTimeLineBasicTypedChannel<T>*>(FChannel)->Value(); }
  TNRTimeLineTypedPeriod<T>* TypedPeriod(size_t k) const {
    return dynamic_cast<TNRTimeLineTypedPeriod<T>*>(FPeriods[k]->Period());
  }

  // Each period's end value is worked out from the one before it. A start of 2 and periods ending
  // at 5 and 3 give 2, 5, 3. A period of another type repeats the previous value, so the count
  // RenderPeriods needs still holds.
  std::vector<TValue> ValueChain() override {
    std::vector<TValue> values;
    T prev = StartValue();
    values.push_back(TValue::From<double>(GetRealValue(prev)));
    for (size_t k = 0; k < FPeriods.size(); ++k) {
      if (auto* period = TypedPeriod(k)) prev = period->GetEndValue(prev);
      values.push_back(TValue::From<double>(GetRealValue(prev)));
    }
    return values;
  }

  // The range is the model's: the editors are rebuilt after every change, so
  // it is taken once (a spline's extremes cost a thousand samples).
  void GetOffsetCoefficient(const TNRTimeLineEditorSizes& ASizes, double& AOffset, double& ACoefficient) override {
    if (!FRangeKnown) {
      T prev = StartValue();
      FLo = FHi = GetRealValue(prev);
      for (size_t k = 0; k < FPeriods.size(); ++k) {
        auto* period = TypedPeriod(k);
        if (!period) continue;
        // The range has to be taken before prev moves on, because it depends on the value the
        // period starts from.
        const auto range = period->GetMinMaxValue(prev);
        prev = period->GetEndValue(prev);
        FLo = std::min(FLo, GetRealValue(range.first));
        FHi = std::max(FHi, GetRealValue(range.second));
      }
      FRangeKnown = true;
    }
    const double lo = FLo;
    double span = FHi - FLo;
    // A channel whose value never changes has no span; 1 avoids a division by zero and puts its
    // line at the bottom of the row.
    if (span == 0) span = 1;
    // Only the value range is cached; the height is applied on each call, so resizing the window
    // needs no new range. Values from 2 to 5 in a row 60 high give the coefficient 20 and the
    // offset -2.
    ACoefficient = ASizes.ChannelHight / span;
    AOffset = -lo;
  }

  bool StartChannelValueHitPoint(TPoint APoint, const TNRTimeLineEditorSizes& ASizes, double AOffset,
                                 double ACoefficient, int32_t YPos) override {
    // Only the height is taken from this rectangle, so its X can be 0; the handle's X is the end
    // of the name column.
    const TCXRectF row{0, float(YPos), 0, float(ASizes.ChannelHight)};
    return std::fabs(APoint.X - FForm->MaxTextLen()) <= 3 &&
           std::fabs(APoint.Y - NRValueY(row, GetRealValue(StartValue()), AOffset, ACoefficient)) <= 3;
  }

  void Render(TCXGraphics& AGraphics, const TNRTimeLineEditorSizes& ASizes, int32_t YPos, bool AOverlay) override {
    double offset, coefficient;
    GetOffsetCoefficient(ASizes, offset, coefficient);
    // The value after the last period runs on as a flat line, drawn by the linear renderer
    // whatever kind the last period is. The start handle follows, so it lies above the first
    // block.
    RenderPeriods(AGraphics, ASizes, YPos, AOverlay, TNRTimeLineLinearPeriodVisualEditor::RenderBlockOf);
    RenderStartHandle(AGraphics, ASizes, YPos, GetRealValue(StartValue()), offset, coefficient);
  }

private:
  bool FRangeKnown = false;
  double FLo = 0, FHi = 0;
};

// The scale is fixed from 0 to 1 instead of taken from the values. A channel that is always true
// thus lies at the top of its row; the inherited scale would put any constant channel at the
// bottom. The end area uses the step renderer to match boolean periods.
class TNRTimeLineBooleanChannelVisualEditor : public TNRTypedTimeLineChannelVisualEditor<bool> {
public:
  using TNRTypedTimeLineChannelVisualEditor<bool>::TNRTypedTimeLineChannelVisualEditor;
  double GetRealValue(const bool& AValue) override { return AValue ? 1.0 : 0.0; }
  void GetOffsetCoefficient(const TNRTimeLineEditorSizes& ASizes, double& AOffset, double& ACoefficient) override {
    AOffset = 0;
    ACoefficient = ASizes.ChannelHight;
  }
  void Render(TCXGraphics& AGraphics, const TNRTimeLineEditorSizes& ASizes, int32_t YPos, bool AOverlay) override {
    RenderPeriods(AGraphics, ASizes, YPos, AOverlay, TNRTimeLineValuePeriodVisualEditor::RenderBlockOf);
    RenderStartHandle(AGraphics, ASizes, YPos, GetRealValue(StartValue()), 0, ASizes.ChannelHight);
  }
};

class TNRTimeLineStringChannelVisualEditor : public TNRTimeLineChannelVisualEditor {
public:
  using TNRTimeLineChannelVisualEditor::TNRTimeLineChannelVisualEditor;
  // Strings are kept as strings, since the block renderer writes them out instead of placing them
  // on a scale. A period of another type carries the previous text on.
  std::vector<TValue> ValueChain() override {
    String prev = static_cast<TNRTimeLineBasicTypedChannel<String>*>(FChannel)->Value();
    std::vector<TValue> values{TValue::From<String>(prev)};
    for (auto& editor : FPeriods) {
      if (auto* period = dynamic_cast<TNRTimeLineTypedPeriod<String>*>(editor->Period()))
        prev = period->GetEndValue(prev);
      values.push_back(TValue::From<String>(prev));
    }
    return values;
  }
  void Render(TCXGraphics& AGraphics, const TNRTimeLineEditorSizes& ASizes, int32_t YPos, bool AOverlay) override {
    RenderPeriods(AGraphics, ASizes, YPos, AOverlay, TNRTimeLineStringValuePeriodVisualEditor::RenderBlockOf);
  }
};

// Used for the colour channels, whose values stay in their own type on the way to the renderer.
// TEndEditor only lends its renderer to the end area.
template <class T, class TEndEditor> class TNRTimeLineTypedChannelVisualEditor : public TNRTimeLineChannelVisualEditor {
public:
  using TNRTimeLineChannelVisualEditor::TNRTimeLineChannelVisualEditor;
  std::vector<TValue> ValueChain() override {
    T prev = static_cast<TNRTimeLineBasicTypedChannel<T>*>(FChannel)->Value();
    std::vector<TValue> values{TValue::From<T>(prev)};
    for (auto& editor : FPeriods) {
      if (auto* period = dynamic_cast<TNRTimeLineTypedPeriod<T>*>(editor->Period())) prev = period->GetEndValue(prev);
      values.push_back(TValue::From<T>(prev));
    }
    return values;
  }
  void Render(TCXGraphics& AGraphics, const TNRTimeLineEditorSizes& ASizes, int32_t YPos, bool AOverlay) override {
    RenderPeriods(AGraphics, ASizes, YPos, AOverlay, TEndEditor::RenderBlockOf);
  }
};

class TNRTimeLineEventChannelVisualEditor : public TNRTimeLineChannelVisualEditor {
public:
  using TNRTimeLineChannelVisualEditor::TNRTimeLineChannelVisualEditor;
  // Events have no values, but RenderPeriods indexes the chain, so it gets placeholders of the
  // required length.
  std::vector<TValue> ValueChain() override { return std::vector<TValue>(FPeriods.size() + 1, TValue::From<double>(0)); }
  void Render(TCXGraphics& AGraphics, const TNRTimeLineEditorSizes& ASizes, int32_t YPos, bool AOverlay) override {
    RenderPeriods(AGraphics, ASizes, YPos, AOverlay, TNRTimeLineEventPeriodVisualEditor::RenderBlockOf);
  }
};

// ---------------------------------------------------------------------------
// The registration tables

namespace {

template <class TPeriod, class T>
using TNumericLinear = TNRRealEndPeriodEditor<T, TNRTimeLineLinearPeriodVisualEditor>;
template <class TPeriod, class T>
using TNumericValue = TNRRealEndPeriodEditor<T, TNRTimeLineValuePeriodVisualEditor>;
// Built on the real-end editor, so a numeric spline has an end handle as well as its points.
template <class TPeriod, class T>
using TNumericSpline =
    TNRSplinePeriodEditor<TPeriod, TNRRealEndPeriodEditor<T, TNRTimeLineBasicLinearPeriodVisualEditor>, false>;

template <class TChannel, class TEditor> void Channel() {
  RegisterTimeLineChannelVisualEditor(TChannel::ClassInfo(), &NRMakeChannelEditor<TEditor>);
}
template <class TPeriod, class TEditor> void Period() {
  RegisterTimeLinePeriodVisualEditor(TPeriod::ClassInfo(), &NRMakePeriodEditor<TEditor>);
}

// X is pasted into the class names: Real with double registers TNRTimeLineRealLinearPeriod, its
// value period and its cubic spline period. SPLINE_FIRST changes only the registration order,
// which RegisteredTimeLinePeriodClasses returns; lookups don't depend on it, as the classes
// differ.
#define KV_NR_NUMERIC_PERIODS(X, T, SPLINE_FIRST)                                                                  \
  Period<TNRTimeLine##X##LinearPeriod, TNumericLinear<TNRTimeLine##X##LinearPeriod, T>>();                        \
  if (SPLINE_FIRST) {                                                                                              \
    Period<TNRTimeLine##X##CubicSplinePeriod, TNumericSpline<TNRTimeLine##X##CubicSplinePeriod, T>>();            \
    Period<TNRTimeLine##X##ValuePeriod, TNumericValue<TNRTimeLine##X##ValuePeriod, T>>();                         \
  } else {                                                                                                         \
    Period<TNRTimeLine##X##ValuePeriod, TNumericValue<TNRTimeLine##X##ValuePeriod, T>>();                         \
    Period<TNRTimeLine##X##CubicSplinePeriod, TNumericSpline<TNRTimeLine##X##CubicSplinePeriod, T>>();            \
  }

// Built on the plain base editor, so a colour spline can be hit at its points and its block but
// has no end handle.
template <class TPeriod, class T>
using TColorSpline = TNRSplinePeriodEditor<TPeriod, TNRTimeLinePeriodVisualEditor, true>;

void RegisterStandardEditors() {
  Channel<TNRTimeLineRealChannel, TNRTypedTimeLineChannelVisualEditor<double>>();
  Channel<TNRTimeLineSingleChannel, TNRTypedTimeLineChannelVisualEditor<float>>();
  // Dates and times are edited as doubles, so these three channel classes must be typed channels
  // of double for the unchecked cast in StartValue.
  Channel<TNRTimeLineDateTimeChannel, TNRTypedTimeLineChannelVisualEditor<double>>();
  Channel<TNRTimeLineTimeChannel, TNRTypedTimeLineChannelVisualEditor<double>>();
  Channel<TNRTimeLineDateChannel, TNRTypedTimeLineChannelVisualEditor<double>>();
  Channel<TNRTimeLineIntegerChannel, TNRTypedTimeLineChannelVisualEditor<int32_t>>();
  Channel<TNRTimeLineBooleanChannel, TNRTimeLineBooleanChannelVisualEditor>();
  Channel<TNRTimeLineStringChannel, TNRTimeLineStringChannelVisualEditor>();
  // The linear colour renderer serves the end area for all kinds of colour periods, because it
  // gets the same colour twice there.
  Channel<TNRTimeLineColorChannel,
          TNRTimeLineTypedChannelVisualEditor<TColor, TNRTimeLineColorLinearPeriodVisualEditor>>();
  Channel<TNRTimeLineAlphaColorChannel,
          TNRTimeLineTypedChannelVisualEditor<TAlphaColor, TNRTimeLineAlphaColorLinearPeriodVisualEditor>>();
  Channel<TNRTimeLineEventChannel, TNRTimeLineEventChannelVisualEditor>();

  KV_NR_NUMERIC_PERIODS(Real, double, true)
  KV_NR_NUMERIC_PERIODS(Single, float, true)
  KV_NR_NUMERIC_PERIODS(DateTime, double, false)
  KV_NR_NUMERIC_PERIODS(Time, double, false)
  KV_NR_NUMERIC_PERIODS(Date, double, false)
  KV_NR_NUMERIC_PERIODS(Integer, int32_t, false)
  Period<TNRTimeLineBooleanValuePeriod, TNRRealEndPeriodEditor<bool, TNRTimeLineValuePeriodVisualEditor>>();
  Period<TNRTimeLineStringValuePeriod, TNRTimeLineStringValuePeriodVisualEditor>();
  Period<TNRTimeLineColorLinearPeriod, TNRTimeLineColorLinearPeriodVisualEditor>();
  Period<TNRTimeLineColorValuePeriod, TNRTimeLineColorValuePeriodVisualEditor>();
  Period<TNRTimeLineColorCubicSplinePeriod, TColorSpline<TNRTimeLineColorCubicSplinePeriod, TColor>>();
  Period<TNRTimeLineAlphaColorLinearPeriod, TNRTimeLineAlphaColorLinearPeriodVisualEditor>();
  Period<TNRTimeLineAlphaColorValuePeriod, TNRTimeLineAlphaColorValuePeriodVisualEditor>();
  Period<TNRTimeLineAlphaColorCubicSplinePeriod, TColorSpline<TNRTimeLineAlphaColorCubicSplinePeriod, TAlphaColor>>();
  Period<TNRTimeLineEventPeriod, TNRTimeLineEventPeriodVisualEditor>();
}

// The window goes while the package is whole: when the package is about
// to be unloaded (its unload procedure), not in the static destruction
// that follows, where the class information of the window and its controls
// is already destroyed.
void PackageUnloading(HMODULE AModule) {
  // The procedure is told about other modules too, so the address of this function is used to find
  // its own; the window must stay when some other package goes.
  if (AModule == FindHInstance(reinterpret_cast<const void*>(&PackageUnloading)))
    TNRTimeLineEditorForm::RemoveDockForm();
}

// The unit's initialisation fills the tables; its finalisation empties them.
// A window still there then (a program that links the package and ends
// with it open: the application is gone too) is left to the process's end.
struct TUnitLife {
  TUnitLife() {
    RegisterStandardEditors();
    AddModuleUnloadProc(&PackageUnloading);
  }
  ~TUnitLife() {
    // The procedure is withdrawn before this module's code goes, so it can't be called afterwards.
    // The lists cleared next are still alive, because they were created during the constructor
    // above.
    RemoveModuleUnloadProc(&PackageUnloading);
    ChannelRegistry().clear();
    PeriodRegistry().clear();
  }
};
// Its construction at load time is what runs the registrations, so the object must stay although
// nothing refers to it.
TUnitLife UnitLife;

} // namespace

} // namespace Korvane
