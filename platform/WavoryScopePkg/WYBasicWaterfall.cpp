/*
 * Turns rows of samples into a scrolling picture, one column a row with the newest at the right,
 * and draws it with axes, colour bars, overlays, cursors and a small toolbar. Setters and mouse
 * handlers end in SmallChange, or in InvalidateRecalc when the pixels must be rebuilt; both raise
 * flags that a timer tick turns into one RefreshView. RefreshView takes in the waiting buffers and
 * either repaints the whole picture or scrolls it and paints the new columns. IntDraw then copies
 * that picture to a bitmap and lays the rest over it. Zoom limits are kept in picture columns and
 * samples, while cursors, parts and mouse data count rows from the oldest one shown; PixelToData
 * and ScaleToPixel convert between the two.
 */
#include "WYBasicWaterfall.h"

#include <algorithm>
#include <cmath>

#include "Korvane.MainThread.h"
#include "System.SysUtils.h"
#include "Vcl.Controls.h"
#include "Vcl.ExtCtrls.h"
#include "WYDataPins.h"
#include "WYDisplayToolbar.h"
#include "WYScaleTicks.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Property groups

KV_CLASS_IMPL(TWYViewButtonSettings)
KV_PUBLISHED(TWYViewButtonSettings) {
  Published.Unit("WYBasicWaterfall")
      .Property("Visible", &TWYViewButtonSettings::Visible, &TWYViewButtonSettings::SetVisible)
      .Default(true);
}

KV_CLASS_IMPL(TWYOptionalDisplayCollectionItem)
KV_PUBLISHED(TWYOptionalDisplayCollectionItem) {
  Published.Unit("WYBasicWaterfall")
      .Property("Name", &TWYOptionalDisplayCollectionItem::Name, &TWYOptionalDisplayCollectionItem::SetName)
      .Default(String())
      .Property("Visible", &TWYOptionalDisplayCollectionItem::Visible, &TWYOptionalDisplayCollectionItem::SetVisible)
      .Default(true);
}
void TWYOptionalDisplayCollectionItem::SetVisible(bool AValue) {
  // Passing false reports a change of this one item, not of the whole collection.
  FLock->GetAccess()->Setter(FVisible, AValue, [this] { Changed(false); });
}

KV_CLASS_IMPL(TWYWaterfallAxis)
KV_PUBLISHED(TWYWaterfallAxis) {
  Published.Unit("WYBasicWaterfall")
      .Property("Visible", &TWYWaterfallAxis::Visible, &TWYWaterfallAxis::SetVisible)
      .Default(true);
}
KV_CLASS_IMPL(TWYWaterfallXAxis)
KV_PUBLISHED(TWYWaterfallXAxis) {
  Published.Unit("WYBasicWaterfall")
      .Property("RowLimit", &TWYWaterfallXAxis::RowLimit, &TWYWaterfallXAxis::SetRowLimit)
      .Default(100u)
      .Limits(1u, MaxRowLimit);
}
KV_CLASS_IMPL(TWYWaterfallYAxis)
KV_PUBLISHED(TWYWaterfallYAxis) { Published.Unit("WYBasicWaterfall"); }

KV_CLASS_IMPL(TWYHitPointSettings)
KV_PUBLISHED(TWYHitPointSettings) {
  Published.Unit("WYBasicWaterfall")
      .Property("Visible", &TWYHitPointSettings::Visible, &TWYHitPointSettings::SetVisible)
      .Default(true)
      .Property("ChannelColors", &TWYHitPointSettings::ChannelColors, &TWYHitPointSettings::SetChannelColors)
      .Default(true)
      .Property("Color", &TWYHitPointSettings::Color, &TWYHitPointSettings::SetColor)
      .Default(TColor(clWhite))
      .Alias<TColorAlias>()
      .Property("OutlineColor", &TWYHitPointSettings::OutlineColor, &TWYHitPointSettings::SetOutlineColor)
      .Default(TColor(clBlack))
      .Alias<TColorAlias>()
      .Property("Size", &TWYHitPointSettings::Size, &TWYHitPointSettings::SetSize)
      .Default(4)
      .Property("LabelFormat", &TWYHitPointSettings::LabelFormat, &TWYHitPointSettings::SetLabelFormat)
      .Default(String());
}

// ---------------------------------------------------------------------------
// Data

KV_CLASS_IMPL(TWYBasicWaterfallData)

Ref<IWYRealBuffer> TWYBasicWaterfallData::MakeRow(const uint16_t* AValues, uint32_t ACount) {
  // Each overload picks the buffer factory for its element type. Whatever the source type, the
  // drawing and lookup code below reads the samples back as doubles.
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateWordData(AValues, ACount, 1));
}
Ref<IWYRealBuffer> TWYBasicWaterfallData::MakeRow(const int16_t* AValues, uint32_t ACount) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateSmallIntData(AValues, ACount, 1));
}
Ref<IWYRealBuffer> TWYBasicWaterfallData::MakeRow(const uint32_t* AValues, uint32_t ACount) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateCardinalData(AValues, ACount, 1));
}
Ref<IWYRealBuffer> TWYBasicWaterfallData::MakeRow(const uint64_t* AValues, uint32_t ACount) {
  // Read() hands out doubles, which hold whole numbers exactly up to 2^53; larger 64-bit values
  // can lose their lowest digits.
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateUInt64Data(AValues, ACount, 1));
}
Ref<IWYRealBuffer> TWYBasicWaterfallData::MakeRow(const int64_t* AValues, uint32_t ACount) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateInt64Data(AValues, ACount, 1));
}
Ref<IWYRealBuffer> TWYBasicWaterfallData::MakeRow(const int32_t* AValues, uint32_t ACount) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateIntegerData(AValues, ACount, 1));
}
Ref<IWYRealBuffer> TWYBasicWaterfallData::MakeRow(const float* AValues, uint32_t ACount) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateSingleData(AValues, ACount));
}
Ref<IWYRealBuffer> TWYBasicWaterfallData::MakeRow(const double* AValues, uint32_t ACount) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(AValues, ACount));
}

// ---------------------------------------------------------------------------
// Data view

KV_CLASS_IMPL(TWYBasicWaterfallDataView)
KV_PUBLISHED(TWYBasicWaterfallDataView) { Published.Unit("WYBasicWaterfall"); }

// Changes to the view's own settings reach the engine as a SmallChange: a refresh without a forced
// rebuild. A setting that alters pixels already painted needs Repopulate.
TWYBasicWaterfallDataView::TWYBasicWaterfallDataView(TWYBasicWaterfall* AEngine, const Ref<IChangeNotifyLock>& ALock)
    : TLockPersistent(AEngine, ALock, [AEngine] { AEngine->SmallChange(); }), FEngine(AEngine) {}

// Reads and clears the request in one step, so a request raised by another thread is either seen
// now or kept for the next refresh. Calling this uses the request up.
bool TWYBasicWaterfallDataView::TestSetNeedsRedraw() { return FEngine->FullRedraw.exchange(false); }

void TWYBasicWaterfallDataView::Repopulate() {
  // The flag is raised before SmallChange, so a refresh started by that change finds it.
  FEngine->FullRedraw = true;
  FEngine->SmallChange();
}

// ---------------------------------------------------------------------------
// Cursors

const std::vector<TColor> WYDefaultCursorColors = {clYellow, clAqua, clFuchsia, clLime, clWhite, clRed};

// Counts how often each candidate is in use and takes the lowest count. With yellow and aqua used
// the default list gives fuchsia; with all six used once it starts again at yellow. An empty
// candidate list gives clRed.
TColor WYLeastUsedColor(const std::vector<TColor>& ACandidates, const std::vector<TColor>& AUsed) {
  TColor best = ACandidates.empty() ? clRed : ACandidates.front();
  size_t bestCount = SIZE_MAX;
  for (TColor candidate : ACandidates) {
    const auto count = size_t(std::count(AUsed.begin(), AUsed.end(), candidate));
    // A strict comparison keeps the earlier candidate on a tie, which makes the order of the list
    // the order of preference.
    if (count < bestCount) {
      bestCount = count;
      best = candidate;
    }
  }
  return best;
}

KV_CLASS_IMPL(TWYBasicWaterfallCursor)
KV_PUBLISHED(TWYBasicWaterfallCursor) {
  Published.Unit("WYBasicWaterfall")
      .Property("XPosition", &TWYBasicWaterfallCursor::XPosition, &TWYBasicWaterfallCursor::SetXPosition)
      .Default(0.0)
      .Property("YPosition", &TWYBasicWaterfallCursor::YPosition, &TWYBasicWaterfallCursor::SetYPosition)
      .Default(0.0)
      .Property("Color", &TWYBasicWaterfallCursor::Color, &TWYBasicWaterfallCursor::SetColor)
      .Stored(&TWYBasicWaterfallCursor::IsColorStored)
      .Alias<TColorAlias>();
}

// Gives null when the item is not in a cursor collection, or when that collection was made without
// an engine.
TWYBasicWaterfall* TWYBasicWaterfallCursor::Engine() const {
  auto* cursors = dynamic_cast<TWYBasicDisplayCursors*>(Collection());
  return cursors ? cursors->Engine() : nullptr;
}
// The colour is stored just when it differs from what the cursors before this one lead to. If the
// first cursor is yellow, an aqua second one is left out, since adding the items in order picks
// aqua again. ColorAfter and Notify must therefore choose colours the same way.
bool TWYBasicWaterfallCursor::IsColorStored() const {
  auto* cursors = dynamic_cast<TWYBasicDisplayCursors*>(Collection());
  return !cursors || Color() != cursors->ColorAfter(Index());
}
// Changed leads through the collection's Update to a repaint; the cursor's data is then refreshed
// for the new position.
void TWYBasicWaterfallCursor::Moved() {
  Changed(false);
  UpdateCursorsData();
}
void TWYBasicWaterfallCursor::SetXPosition(double AValue) {
  if (FLock->GetAccess()->Setter(FXPosition, AValue)) Moved();
}
void TWYBasicWaterfallCursor::SetYPosition(double AValue) {
  if (FLock->GetAccess()->Setter(FYPosition, AValue)) Moved();
}
void TWYBasicWaterfallCursor::SetColor(TColor AValue) {
  if (FLock->GetAccess()->Setter(FColor, AValue)) Changed(false);
}
void TWYBasicWaterfallCursor::SetColorDefault(TColor AValue) {
  // Both fields change under one write lock, so code that reads under the lock does not see the
  // colour and its default disagree. No change is reported here; Notify, which calls this for a
  // new cursor, asks for a rebuild itself.
  Ref<ILockSection> section = FLock->WriteLock();
  FColor = FColorDefault = AValue;
}

TRZNotifyResult TWYBasicWaterfallCursor::SourceDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                        const Ref<IRZNotifyOperation>&, TRZNotifyState) {
  return TRZNotifyResult();
}

// Refreshes the cursor's data as soon as a pin connects, without waiting for the next move or
// refresh.
void TWYBasicWaterfallCursor::DoConnect(TRZBasicPin*) { UpdateCursorsData(); }

KV_CLASS_IMPL(TWYBasicDisplayCursors)

TWYBasicDisplayCursors::TWYBasicDisplayCursors(TWYBasicWaterfall* AEngine, TClass AItemClass)
    : TLockCollection(AEngine, AEngine ? AEngine->Lock() : nullptr, AItemClass), FEngine(AEngine) {}

TColor TWYBasicDisplayCursors::ColorAfter(int32_t ACount) const {
  std::vector<TColor> used;
  // ACount may exceed the number of items; the second test stops the loop at the end of the
  // collection.
  for (int32_t i = 0; i < ACount && i < Count(); ++i)
    used.push_back(static_cast<TWYBasicWaterfallCursor*>(Items(i))->Color());
  return WYLeastUsedColor(WYDefaultCursorColors, used);
}
void TWYBasicDisplayCursors::UpdatePins() {
  for (int32_t i = 0; i < Count(); ++i) static_cast<TWYBasicWaterfallCursor*>(Items(i))->UpdatePins();
}
void TWYBasicDisplayCursors::UpdateCursorsData() {
  for (int32_t i = 0; i < Count(); ++i) static_cast<TWYBasicWaterfallCursor*>(Items(i))->UpdateCursorsData();
}
void TWYBasicDisplayCursors::Update(TCollectionItem* AItem) {
  TLockCollection::Update(AItem);
  // The constructor accepts a null engine, so the collection can stand alone.
  if (FEngine) FEngine->SmallChange();
}
void TWYBasicDisplayCursors::Notify(TCollectionItem* AItem, TCollectionNotification AAction) {
  TLockCollection::Notify(AItem, AAction);
  // Just additions need a colour; removals and other actions end here.
  if (AAction != cnAdded) return;
  std::vector<TColor> used;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i) != AItem) used.push_back(static_cast<TWYBasicWaterfallCursor*>(Items(i))->Color());
  auto* cursor = static_cast<TWYBasicWaterfallCursor*>(AItem);
  // The new item's own colour was left out of the count above, as it has not been chosen yet and
  // would skew the choice.
  cursor->SetColorDefault(WYLeastUsedColor(WYDefaultCursorColors, used));
  if (FEngine) FEngine->InvalidateRecalc();
}

// ---------------------------------------------------------------------------
// The engine

KV_CLASS_IMPL(TWYWaterfallMarker)
KV_PUBLISHED(TWYWaterfallMarker) {
  Published.Unit("WYBasicWaterfall")
      .Property("XPosition", &TWYWaterfallMarker::XPosition, &TWYWaterfallMarker::SetXPosition)
      .Default(0.0)
      .Property("YPosition", &TWYWaterfallMarker::YPosition, &TWYWaterfallMarker::SetYPosition)
      .Default(0.0);
}
KV_CLASS_IMPL(TWYColoredDisplayCollectionItem)
KV_PUBLISHED(TWYColoredDisplayCollectionItem) {
  Published.Unit("WYBasicWaterfall")
      .Property("Color", &TWYColoredDisplayCollectionItem::Color, &TWYColoredDisplayCollectionItem::SetColor)
      .Default(TColor(clWhite))
      .Alias<TColorAlias>();
}
KV_CLASS_IMPL(TWYWaterfallMarkerGroup)
KV_PUBLISHED(TWYWaterfallMarkerGroup) {
  Published.Unit("WYBasicWaterfall")
      .Property("Size", &TWYWaterfallMarkerGroup::Size, &TWYWaterfallMarkerGroup::SetSize)
      .Default(8)
      .Property("Markers", &TWYWaterfallMarkerGroup::Markers, &TWYWaterfallMarkerGroup::SetMarkers)
      .Stored(&TWYWaterfallMarkerGroup::AreMarkersStored);
}
// The markers get the group's own lock, so changes to a group and to its markers are serialised
// together.
TWYWaterfallMarkerGroup::TWYWaterfallMarkerGroup(TCollection* ACollection)
    : TWYColoredDisplayCollectionItem(ACollection), FMarkers{this, FLock, TWYWaterfallMarker::ClassInfo()} {}
KV_CLASS_IMPL(TWYWaterfallZone)
KV_PUBLISHED(TWYWaterfallZone) {
  Published.Unit("WYBasicWaterfall")
      .Property("XFrom", &TWYWaterfallZone::XFrom, &TWYWaterfallZone::SetXFrom)
      .Default(0.0)
      .Property("XTo", &TWYWaterfallZone::XTo, &TWYWaterfallZone::SetXTo)
      .Default(0.0)
      .Property("YFrom", &TWYWaterfallZone::YFrom, &TWYWaterfallZone::SetYFrom)
      .Default(0.0)
      .Property("YTo", &TWYWaterfallZone::YTo, &TWYWaterfallZone::SetYTo)
      .Default(0.0);
}
KV_CLASS_IMPL(TWYWaterfallEllipse)
KV_PUBLISHED(TWYWaterfallEllipse) {
  Published.Unit("WYBasicWaterfall")
      .Property("XPosition", &TWYWaterfallEllipse::XPosition, &TWYWaterfallEllipse::SetXPosition)
      .Default(0.0)
      .Property("YPosition", &TWYWaterfallEllipse::YPosition, &TWYWaterfallEllipse::SetYPosition)
      .Default(0.0)
      .Property("XRadius", &TWYWaterfallEllipse::XRadius, &TWYWaterfallEllipse::SetXRadius)
      .Default(1.0)
      .Property("YRadius", &TWYWaterfallEllipse::YRadius, &TWYWaterfallEllipse::SetYRadius)
      .Default(1.0);
}
KV_CLASS_IMPL(TWYDisplayLabel)
KV_PUBLISHED(TWYDisplayLabel) {
  Published.Unit("WYBasicWaterfall")
      .Property("Text", &TWYDisplayLabel::Text, &TWYDisplayLabel::SetText)
      .Default(String())
      .Property("XPosition", &TWYDisplayLabel::XPosition, &TWYDisplayLabel::SetXPosition)
      .Default(0.0)
      .Property("YPosition", &TWYDisplayLabel::YPosition, &TWYDisplayLabel::SetYPosition)
      .Default(0.0);
}
KV_CLASS_IMPL(TWYScopeCursorLink)
KV_PUBLISHED(TWYScopeCursorLink) { Published.Unit("WYBasicWaterfall"); }

namespace {
// The stored collections name their item classes: an engine read from a file finds them.
struct TRegisterItems {
  // Runs while static objects are being initialised, so it must not rely on anything set up later.
  TRegisterItems() {
    RegisterClasses({TWYWaterfallMarkerGroup::ClassInfo(), TWYWaterfallMarker::ClassInfo(),
                     TWYWaterfallZone::ClassInfo(), TWYWaterfallEllipse::ClassInfo(), TWYDisplayLabel::ClassInfo(),
                     TWYScopeCursorLink::ClassInfo()});
  }
} RegisterItems;
} // namespace

KV_CLASS_IMPL(TWYBasicWaterfall)
KV_PUBLISHED(TWYBasicWaterfall) {
  Published.Unit("WYBasicWaterfall")
      .Property("MarkerGroups", &TWYBasicWaterfall::MarkerGroups, &TWYBasicWaterfall::SetMarkerGroups)
      .Stored(&TWYBasicWaterfall::AreMarkerGroupsStored)
      .Property("Zones", &TWYBasicWaterfall::Zones, &TWYBasicWaterfall::SetZones)
      .Stored(&TWYBasicWaterfall::AreZonesStored)
      .Property("Ellipses", &TWYBasicWaterfall::Ellipses, &TWYBasicWaterfall::SetEllipses)
      .Stored(&TWYBasicWaterfall::AreEllipsesStored)
      .Property("Labels", &TWYBasicWaterfall::Labels, &TWYBasicWaterfall::SetLabels)
      .Stored(&TWYBasicWaterfall::AreLabelsStored)
      .Property("CursorLinks", &TWYBasicWaterfall::CursorLinks, &TWYBasicWaterfall::SetCursorLinks)
      .Stored(&TWYBasicWaterfall::AreCursorLinksStored)
      .Property("XAxis", &TWYBasicWaterfall::XAxis, &TWYBasicWaterfall::SetXAxis)
      .Property("YAxis", &TWYBasicWaterfall::YAxis, &TWYBasicWaterfall::SetYAxis)
      .Property("HitPoint", &TWYBasicWaterfall::HitPoint, &TWYBasicWaterfall::SetHitPoint)
      .Property("Hold", &TWYBasicWaterfall::Hold, &TWYBasicWaterfall::SetHold)
      .Default(false)
      .Property("ZoomHold", &TWYBasicWaterfall::ZoomHold, &TWYBasicWaterfall::SetZoomHold)
      .Default(true)
      .Property("BackgroundColor", &TWYBasicWaterfall::BackgroundColor, &TWYBasicWaterfall::SetBackgroundColor)
      .Default(TColor(clBlack))
      .Alias<TColorAlias>();
}

// A change of the X axis rebuilds the picture, while the Y axis and the hit point just ask for a
// refresh. The engine's collections and axes all share its lock.
TWYBasicWaterfall::TWYBasicWaterfall(TComponent* AOwner)
    : TJQBasicControl(AOwner),
      FXAxis{this, FLock, [this] { InvalidateRecalc(); }},
      FYAxis{this, FLock, [this] { SmallChange(); }},
      FHitPoint{this, FLock, [this] { SmallChange(); }},
      FMarkerGroups{this, FLock, TWYWaterfallMarkerGroup::ClassInfo()},
      FZones{this, FLock, TWYWaterfallZone::ClassInfo()},
      FEllipses{this, FLock, TWYWaterfallEllipse::ClassInfo()},
      FLabels{this, FLock, TWYDisplayLabel::ClassInfo()},
      FCursorLinks{this, FLock, TWYScopeCursorLink::ClassInfo()},
      FCriticalSection(TCriticalSection::Create()) {
  SetBounds(0, 0, 300, 200);
}

void TWYBasicWaterfall::AfterConstruction() {
  inherited::AfterConstruction();
  // The cursor collection does not exist while the constructor runs; code reached from there must
  // not count on it. The destructor frees it.
  FEngineCursors = CreateCursors(this);
  // A relaxed repaint timer on the main thread (see the opening comment).
  FTimer = TTimer::Create(nullptr);
  // 33 ms allows about 30 refreshes a second, however fast rows arrive. The timer has no owner, so
  // BeforeDestruction must free it.
  FTimer->SetInterval(33);
  FTimer->SetOnTimer(TNotifyEvent(this, &TWYBasicWaterfall::OnTick));
}

void TWYBasicWaterfall::BeforeDestruction() {
  // The timer goes first, so no tick can reach an engine that is being taken apart. The test
  // covers an engine whose AfterConstruction did not get as far as creating it.
  if (FTimer) {
    FTimer->SetEnabled(false);
    FreeObject(FTimer);
  }
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

TWYBasicWaterfall::~TWYBasicWaterfall() {
  // Repeated from BeforeDestruction to drop calls queued for this object since then.
  RemoveMainThreadExecute(this);
  FreeObject(FEngineCursors);
}

void TWYBasicWaterfall::OnTick(TObject*) {
  // Changes made between two ticks collapse into one refresh, and an idle engine does no work
  // here.
  if (NewData.load() || FChanged.load()) RefreshView();
}

void TWYBasicWaterfall::SetHold(bool AValue) {
  // The exchange stores the new value and returns the old one in a single step, so setting the
  // value it already has ends here without a repaint.
  if (FHold.exchange(AValue) == AValue) return;
  if (!AValue) FChanged = true;
  SmallChange();
}

bool TWYBasicWaterfall::Held() {
  TWYBasicWaterfallDataView* view = GetDataView();
  // A zoom drag counts as a hold while ZoomHold is on, so the picture can stay still under the
  // mouse. Without a view just the Hold property decides.
  return Hold() || (view && view->IsZooming() && ZoomHold());
}

void TWYBasicWaterfall::SmallChange() {
  // The flag makes the next tick run RefreshView; Invalidate asks for a repaint at once with the
  // picture as it stands.
  FChanged = true;
  if (!ComponentState().Contains(csDestroying)) Invalidate();
}

void TWYBasicWaterfall::InvalidateRecalc() {
  // Raised before SmallChange sets FChanged, so that a tick acting on FChanged also finds the
  // request for a full redraw.
  FullRedraw = true;
  SmallChange();
}

namespace {
// Picture lines for rows of ASamples samples in a picture AWidth columns
// wide: one a sample, but no more than a bitmap that can be drawn holds (at
// most 32767 a side and TCXImage::MaxPixels in all).
int32_t PictureLines(uint32_t ASamples, int32_t AWidth) {
  // A width of 0 counts as 1, which avoids a division by zero. With 100000 samples and a picture
  // narrow enough for the area limit, the side limit decides and gives 32767 lines.
  const int64_t byArea = TCXImage::MaxPixels / std::max<int64_t>(AWidth, 1);
  return int32_t(std::min<int64_t>({int64_t(ASamples), int64_t(TCXImage::MaxSide - 1), byArea}));
}
} // namespace

// Sizes the picture afresh, clears it and lets the view paint the rows one by one. FPictureSamples
// is kept beside the height because a tall row gets fewer lines than samples, and zoom and labels
// count samples. Without a view the picture stays cleared.
void TWYBasicWaterfall::PopulateAll() {
  const uint32_t samples = GetBufferSize();
  FPictureWidth = int32_t(HistoryLength());
  FPictureSamples = int32_t(samples);
  FPictureHeight = PictureLines(samples, FPictureWidth);
  FPicture.assign(size_t(FPictureWidth) * size_t(FPictureHeight), 0);
  ++FPopulateAllCount;
  if (TWYBasicWaterfallDataView* view = GetDataView()) {
    const int32_t count = int32_t(GetBuffersCount());
    for (int32_t i = 0; i < count; ++i) view->Populate(i);
  }
}

bool TWYBasicWaterfall::RefreshView() {
  // Both flags are cleared before the buffers are read. A row or change that arrives during the
  // refresh raises them again and gets a tick of its own, where clearing them at the end would
  // lose it.
  NewData = false;
  FChanged = false;
  UpdateIntBuffers();
  PopulateDrawBuffers();
  TWYBasicWaterfallDataView* view = GetDataView();
  // Taken on its own line so that the flag is cleared every time. Placed after the || it would be
  // skipped when a full redraw is due anyway, and would force a second one at the next refresh.
  const bool rebuild = Rebuild.exchange(false);
  const bool full = (view ? view->TestSetNeedsRedraw() : FullRedraw.exchange(false)) || rebuild;
  const uint32_t samples = GetBufferSize();
  if (full || int32_t(samples) != FPictureSamples || int32_t(HistoryLength()) != FPictureWidth) {
    // The zoom counts the old picture's columns and samples: a new history
    // width or row size (rows again after a clear aside) shows everything.
    if (int32_t(HistoryLength()) != FPictureWidth || (samples > 0 && int32_t(samples) != FZoomSamples)) FZoomed = false;
    // PopulateAll takes over the new width and sample count, so the comparisons above match again
    // at the next refresh.
    PopulateAll();
  } else if (view && view->ScrollLayers()) {
    // The view moved its layers on and composed the picture.
  } else if (const int32_t fresh = std::min<int32_t>(int32_t(GetNewBuffersCount()), FPictureWidth),
             count = int32_t(GetBuffersCount());
             count != std::min(FPictureRows + fresh, FPictureWidth)) {
    // The rows shown did not move on by the new ones (a source whose first
    // row came after the others' shows fewer): a scroll would keep columns
    // no longer shown.
    PopulateAll();
  } else if (fresh > 0) {
    // Scroll left by the new rows, then paint them at the right.
    for (int32_t y = 0; y < FPictureHeight; ++y) {
      uint32_t* line = FPicture.data() + size_t(y) * size_t(FPictureWidth);
      // Moving to a lower address is well defined for std::move although the ranges overlap. With
      // a width of 100 and 3 new rows, columns 3 to 99 go to 0 to 96 and columns 97 to 99 are
      // cleared. The limit on fresh above keeps the pointers within the line.
      std::move(line + fresh, line + FPictureWidth, line);
      std::fill(line + FPictureWidth - fresh, line + FPictureWidth, 0u);
    }
    if (view)
      for (int32_t i = std::max(0, count - fresh); i < count; ++i) view->Populate(i);
  }
  // Remembered for the scroll test of the next refresh. With 40 rows shown in a picture 100 wide,
  // 3 new ones must make 43; a picture already holding 100 must stay at 100. Any other count
  // repaints everything.
  FPictureRows = int32_t(GetBuffersCount());
  // Reset after painting, because the scroll above still needed the number of new rows.
  ResetNewBuffersCount();
  DataChanged = false;
  UpdateCursorsData();
  // The rows move under a resting mouse, so its value is looked up again without a mouse move.
  if (view) view->GetCurrentMouseValue();
  ++FRefreshCount;
  if (!ComponentState().Contains(csDestroying)) Invalidate();
  return true;
}

void TWYBasicWaterfall::PopulateOne(int32_t AIndex, const TWYLevelScale& AScale,
                                    const std::deque<Ref<IWYRealBuffer>>& ARows,
                                    const TFunc<double, double, uint32_t>& AColor, bool AAdd) {
  // Paints into the engine's own picture; the other overload lets the caller supply a target.
  PopulateOne(AIndex, AScale, ARows, AColor, AAdd, FPicture.data());
}

// Paints one row as one column. AIndex counts the rows shown from the oldest, and ATarget must
// hold FPictureWidth by FPictureHeight words. A bad index, a missing row or too few stored rows
// leaves the target as it was.
void TWYBasicWaterfall::PopulateOne(int32_t AIndex, const TWYLevelScale& AScale,
                                    const std::deque<Ref<IWYRealBuffer>>& ARows,
                                    const TFunc<double, double, uint32_t>& AColor, bool AAdd, uint32_t* ATarget) {
  const int32_t count = int32_t(GetBuffersCount());
  if (AIndex < 0 || AIndex >= count || FPictureHeight <= 0 || ARows.size() < size_t(count)) return;
  // The store can hold more rows than are shown, so the index counts from its end: with 120 rows
  // stored and 100 shown, index 0 is ARows[20].
  const Ref<IWYRealBuffer>& row = ARows[ARows.size() - size_t(count) + size_t(AIndex)];
  // Rows sit against the right edge. In a picture 200 wide with 100 rows, index 0 goes to column
  // 100 and index 99 to column 199.
  const int32_t column = FPictureWidth - count + AIndex;
  if (!row || column < 0 || column >= FPictureWidth) return;
  const double range = AScale.Range();
  const double* data = row->Read();
  const uint64_t size = row->GetSize(), samples = uint64_t(std::max(FPictureSamples, FPictureHeight));
  // Line s shows samples [s * samples / lines, (s + 1) * samples / lines):
  // one sample each, or in a picture of fewer lines than samples the band's
  // largest (a peak stays in sight).
  for (int32_t s = 0; s < FPictureHeight; ++s) {
    const uint64_t begin = uint64_t(s) * samples / uint64_t(FPictureHeight);
    const uint64_t end = std::min(uint64_t(s + 1) * samples / uint64_t(FPictureHeight), size);
    // A row shorter than the picture ends here; the lines above its last sample keep what the
    // target held.
    if (begin >= end) break;
    double value = data[begin];
    // A NaN at the start gives way to the next sample, and a later NaN loses because comparisons
    // with it are false. The band becomes NaN just when all its samples are.
    for (uint64_t i = begin + 1; i < end; ++i)
      if (data[i] > value || std::isnan(value)) value = data[i];
    const uint32_t color = AColor(AScale.Offset(value), range) & 0xFFFFFF;
    uint32_t& pixel = ATarget[size_t(FPictureHeight - 1 - s) * size_t(FPictureWidth) + size_t(column)];
    if (!AAdd) {
      pixel = color;
      continue;
    }
    // Each 8-bit channel is added and capped by itself: 0x90 + 0x90 = 288 becomes 255 and does not
    // carry into the next colour.
    uint32_t sum = 0;
    for (int shift : {0, 8, 16}) sum |= std::min<uint32_t>(((pixel >> shift) & 0xFF) + ((color >> shift) & 0xFF), 255) << shift;
    pixel = sum;
  }
}

bool TWYBasicWaterfall::GetValueAtInt(const TWYWaterfallBuffers& AStore, double, int32_t AX, int32_t AY,
                                      double& AValue) {
  const uint32_t count = GetBuffersCount();
  const auto& rows = AStore.Draw();
  // AX counts the rows shown from the oldest, as PixelToData delivers it, so a point over the
  // empty columns is negative and fails here. A waiting clear also answers false, and AValue stays
  // untouched.
  if (AX < 0 || AY < 0 || uint32_t(AX) >= count || rows.size() < count || AStore.ClearPending) return false;
  const Ref<IWYRealBuffer>& row = rows[rows.size() - count + uint32_t(AX)];
  if (!row || uint32_t(AY) >= row->GetSize()) return false;
  AValue = row->Read()[AY];
  return true;
}

Ref<IWYRealBuffer> TWYBasicWaterfall::GetBufferAtXScale(const TWYWaterfallBuffers& AStore, double AX) {
  const uint32_t count = GetBuffersCount();
  const auto& rows = AStore.Draw();
  // The range is tested before the conversion, because turning a negative, infinite or too large
  // double into an unsigned integer is undefined. Fractions are cut off: 3.9 reads row 3.
  if (!std::isfinite(AX) || AX < 0 || AX >= double(count) || rows.size() < count || AStore.ClearPending) return {};
  const Ref<IWYRealBuffer>& row = rows[rows.size() - count + uint32_t(AX)];
  // The caller gets a copy, so changing it does not touch the stored row.
  return row ? Ref<IWYRealBuffer>(TWYRealBuffer::CreateCopy(row)) : Ref<IWYRealBuffer>();
}

Ref<IWYRealBuffer> TWYBasicWaterfall::GetBufferAtYScale(const TWYWaterfallBuffers& AStore, double AY) {
  const uint32_t count = GetBuffersCount();
  const auto& rows = AStore.Draw();
  // A position past every row's samples (one beyond the 32-bit range too,
  // which no sample index holds) answers nil.
  if (!std::isfinite(AY) || AY < 0 || AY >= 4294967296.0 || count == 0 || rows.size() < count ||
      AStore.ClearPending)
    return {};
  const auto sample = uint32_t(AY);
  std::vector<double> values;
  // Collects one value from each row shown, oldest first. A missing or too short row gives up the
  // whole result, since leaving it out would shift the later values against their rows.
  for (size_t i = rows.size() - count; i < rows.size(); ++i) {
    if (!rows[i] || sample >= rows[i]->GetSize()) return {};
    values.push_back(rows[i]->Read()[sample]);
  }
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(values.data(), uint32_t(values.size())));
}

namespace {
// A drawn size in whole pixels: AOwn when none is given (0, negative or not
// a number), held at the integer range's end (a plot or element drawn at a
// size beyond it) instead of converting out of the range.
int32_t DrawnExtent(float ADrawn, int32_t AOwn) {
  if (!(ADrawn > 0)) return AOwn;
  // The limit is 2^31 because a float holds it exactly, which it cannot do for INT32_MAX. Below it
  // the fraction is dropped: 199.9 gives 199.
  return ADrawn >= 2147483648.0f ? INT32_MAX : int32_t(ADrawn);
}
constexpr int32_t KWaterfallLeft = 44, KWaterfallBottom = 18, KWaterfallTop = 6, KWaterfallRight = 6, KLevelWidth = 16;
}

// Each visible level view takes 16 pixels off the right side. At 300 by 200 with one such view the
// result is 44, 6, 278, 182. The lower bounds keep at least one pixel each way, so the divisions
// by width and height elsewhere hold. The size last drawn counts before the control's own.
TRect TWYBasicWaterfall::PictureRect() const {
  const int32_t width = DrawnExtent(FDrawWidth, Width());
  const int32_t height = DrawnExtent(FDrawHeight, Height());
  int32_t levels = 0;
  for (TWYAxisDisplayLevelView* view : FViews)
    if (view->IsVisible()) ++levels;
  return TRect{KWaterfallLeft, KWaterfallTop, std::max(KWaterfallLeft + 1, width - KWaterfallRight - levels * KLevelWidth),
               std::max(KWaterfallTop + 1, height - KWaterfallBottom)};
}

// Maps a pixel to a row and sample. With 100 columns over 250 pixels and 40 rows shown, the last
// pixel gives column 99.8 and so row position 39.8. A point over the empty columns still answers
// true, with a negative row. On false the results are left unset.
bool TWYBasicWaterfall::PixelToData(int32_t X, int32_t Y, int32_t& ADataX, int32_t& ADataY, double& AXScale,
                                    double& AYScale) {
  const TRect r = PictureRect();
  if (X < r.Left || X >= r.Right || Y < r.Top || Y >= r.Bottom || FPictureWidth <= 0 || FPictureHeight <= 0)
    return false;
  const double x0 = FZoomed ? FZoomX0 : 0, x1 = FZoomed ? FZoomX1 : FPictureWidth;
  const double y0 = FZoomed ? FZoomY0 : 0, y1 = FZoomed ? FZoomY1 : FPictureSamples;
  // The 0.5 takes the middle of the pixel, so the first and last pixels lie inside the range and
  // not on its ends.
  const double column = x0 + (X - r.Left + 0.5) * (x1 - x0) / r.Width();
  const double sample = y0 + (r.Bottom - Y - 0.5) * (y1 - y0) / r.Height();
  // Columns left of the rows drawn so far are empty: the data point counts rows.
  const int32_t count = int32_t(GetBuffersCount());
  AXScale = column - (FPictureWidth - count);
  AYScale = sample;
  // Rounds down before converting, as a plain cast goes towards zero and would make -0.4 row 0.
  ADataX = int32_t(std::floor(AXScale));
  ADataY = int32_t(std::floor(sample));
  return true;
}

String TWYBasicWaterfall::XTickText(double AValue) {
  return WYGetScaleTickText(AValue, 0, double(HistoryLength()), false, 3, false);
}

String TWYBasicWaterfall::YTickText(double AValue) {
  // The samples the picture's height stands for: with rows of different
  // sizes the Y axis holds the size of the channel that had a row last.
  const double samples = std::max<double>(1, FPictureSamples > 0 ? uint32_t(FPictureSamples) : YAxis()->Samples());
  if (IsFrequencyDomain()) {
    const double low = CalcMinFreq(), high = CalcMaxFreq();
    // The sample position is spread evenly over the band: with 512 samples from 0 to 1000,
    // position 128 reads 250.
    return WYGetScaleTickText(low + AValue * (high - low) / samples, low, high, false, 3, false);
  }
  return WYGetScaleTickText(AValue, 0, samples, false, 3, false);
}

// Takes picture columns, not row positions, so empty columns count too. The limits may come in
// either order. A range under one column or one sample is ignored and leaves the current zoom in
// place.
void TWYBasicWaterfall::ZoomTo(double AX0, double AX1, double AY0, double AY1) {
  if (AX1 < AX0) std::swap(AX0, AX1);
  if (AY1 < AY0) std::swap(AY0, AY1);
  if (AX1 - AX0 < 1 || AY1 - AY0 < 1) return;
  FZoomed = true;
  FZoomX0 = AX0, FZoomX1 = AX1, FZoomY0 = AY0, FZoomY1 = AY1;
  // Kept so that RefreshView can tell when the row size has changed and the sample limits no
  // longer fit.
  FZoomSamples = FPictureSamples;
  SmallChange();
}

void TWYBasicWaterfall::ResetZoom() {
  FZoomed = false;
  SmallChange();
}

void TWYBasicWaterfall::DrawHitTest(const CXGraphics& AGraphics, TPoint APoint, TColor AFill) {
  const float size = float(HitPoint()->Size());
  // A TColor has red in its lowest byte while the graphics colours have it above green, so the two
  // are swapped; the mask drops the flag bits in the top byte, and full alpha takes their place.
  auto brush = New<TCXSolidBrush>(0xFF000000u | WYSwapRedBlue(uint32_t(AFill) & 0xFFFFFF));
  auto pen = New<TCXPen>(0xFF000000u | WYSwapRedBlue(uint32_t(HitPoint()->OutlineColor()) & 0xFFFFFF));
  // Size acts as a radius: 4 draws a circle 8 pixels across, centred on the point.
  AGraphics->FillEllipse(*brush, APoint.X - size, APoint.Y - size, 2 * size, 2 * size);
  AGraphics->DrawEllipse(*pen, APoint.X - size, APoint.Y - size, 2 * size, 2 * size);
}

void TWYBasicWaterfall::MouseLeaveView() {
  if (TWYBasicWaterfallDataView* view = GetDataView()) view->MouseInView = false;
  SmallChange();
}

TRect TWYBasicWaterfall::ToolbarButtonRect(int32_t AIndex) {
  return WYToolbarButtonRect(DrawnExtent(FDrawWidth, Width()), 3, AIndex);
}

int32_t TWYBasicWaterfall::ToolbarButtonAt(int32_t X, int32_t Y) {
  if (!FToolbarVisible) return -1;
  const int32_t i = WYToolbarButtonAt(DrawnExtent(FDrawWidth, Width()), 3, X, Y);
  // A disabled setup button answers -1 like empty space, so a press on it goes on to the picture
  // below.
  return i == 2 && !GetSetupEnabled() ? -1 : i;
}

void TWYBasicWaterfall::HideToolbar() {
  FToolbarVisible = false;
  SmallChange();
}

// The face, the ticks and their texts: drawn once into a picture kept while
// the size and the texts stay (text is the slow part of a frame).
void TWYBasicWaterfall::DrawAxes(const CXGraphics& AGraphics, float AWidth, float AHeight, const TRect& r) {
  const double x0 = FZoomed ? FZoomX0 : 0, x1 = FZoomed ? FZoomX1 : FPictureWidth;
  const double y0 = FZoomed ? FZoomY0 : 0, y1 = FZoomed ? FZoomY1 : std::max(FPictureSamples, 1);
  std::vector<String> xs, ys;
  // Five ticks stand at the quarters of the visible range. X texts count rows: with 100 columns
  // and 40 rows, unzoomed, they run from -60 at the left to 40 at the right.
  for (int i = 0; i <= 4; ++i) {
    ys.push_back(YAxis()->Visible() ? YTickText(y0 + (y1 - y0) * i / 4) : String());
    xs.push_back(XAxis()->Visible() ? XTickText(x0 + (x1 - x0) * i / 4 - (FPictureWidth - double(GetBuffersCount())))
                                    : String());
  }
  const int32_t width = DrawnExtent(std::ceil(AWidth), 1), height = DrawnExtent(std::ceil(AHeight), 1);
  String key = IntToStr(width) + "x" + IntToStr(height) + (YAxis()->Visible() ? "y" : "") + (XAxis()->Visible() ? "x" : "");
  for (const String& t : ys) key += "|" + t;
  for (const String& t : xs) key += "|" + t;
  // Held until the cached picture has been drawn, so that another thread cannot replace it
  // meanwhile. IntDraw takes the same mutex later, after this call has released it; the mutex is
  // not recursive, so the two must not nest.
  std::lock_guard<std::mutex> guard(FAxesMutex);
  if (key != FAxesKey || !FAxesCache) {
    FAxesCache = New<TCXBitmap>(width, height);
    CXGraphics g = New<TCXGraphics>(CXImage(FAxesCache));
    g->FillRectangle(*New<TCXSolidBrush>(0xFFF0F0F0), 0, 0, float(width), float(height));
    auto frame = New<TCXPen>(0xFF404040);
    auto font = New<TCXFont>("Sans", 7);
    auto ink = New<TCXSolidBrush>(0xFF000000);
    CXStringFormat right = New<TCXStringFormat>(), centre = New<TCXStringFormat>();
    right->SetAlignment(StringAlignmentFar);
    centre->SetAlignment(StringAlignmentCenter);
    for (int i = 0; i <= 4; ++i) {
      if (YAxis()->Visible()) {
        const float y = float(r.Bottom) - float(i) * float(r.Height()) / 4;
        g->DrawLine(*frame, float(r.Left - 3), y, float(r.Left), y);
        // Each text box is 12 pixels high and centred on its tick, and ends short of the tick
        // line.
        g->DrawString(ys[size_t(i)], *font, TCXRectF{0, y - 6, float(r.Left - 4), 12}, right.Get(), *ink);
      }
      if (XAxis()->Visible()) {
        const float x = float(r.Left) + float(i) * float(r.Width()) / 4;
        g->DrawLine(*frame, x, float(r.Bottom), x, float(r.Bottom + 3));
        g->DrawString(xs[size_t(i)], *font, TCXRectF{x - 30, float(r.Bottom + 3), 60, 12}, centre.Get(), *ink);
      }
    }
    FAxesKey = key;
  }
  AGraphics->DrawImage(*FAxesCache, 0, 0);
}

// The inverse of PixelToData, aimed at the middle of a cell. With 100 columns over 250 pixels, 40
// rows shown and the picture starting at 44, row 0 gives (0 + 60 + 0.5) * 2.5 + 44 = 195.25. The
// result can lie outside the picture, so callers clip or test it. The lower limits of 1 avoid
// dividing by zero before the first picture.
TPointF TWYBasicWaterfall::ScaleToPixel(double AX, double AY) {
  const TRect r = PictureRect();
  const double x0 = FZoomed ? FZoomX0 : 0, x1 = FZoomed ? FZoomX1 : std::max(FPictureWidth, 1);
  const double y0 = FZoomed ? FZoomY0 : 0, y1 = FZoomed ? FZoomY1 : std::max(FPictureSamples, 1);
  const double offset = FPictureWidth - double(GetBuffersCount());
  return TPointF{float(r.Left + (AX + offset + 0.5 - x0) * r.Width() / (x1 - x0)),
                 float(r.Bottom - (AY + 0.5 - y0) * r.Height() / (y1 - y0))};
}

namespace {
TAlphaColor PartColor(TColor AColor, uint32_t AAlpha = 0xFF) {
  // clRed with alpha 0x50 becomes 0x50FF0000.
  return (AAlpha << 24) | WYSwapRedBlue(uint32_t(AColor) & 0xFFFFFF);
}
} // namespace

// Zones, ellipses, marker groups and labels, clipped to the picture.
void TWYBasicWaterfall::DrawParts(const CXGraphics& AGraphics, const TRect& r) {
  // The tests that decide whether a collection is stored serve here to skip the clip work when
  // there are no parts.
  if (!AreZonesStored() && !AreEllipsesStored() && !AreMarkerGroupsStored() && !AreLabelsStored()) return;
  const TCXGraphicsState state = AGraphics->Save();
  AGraphics->IntersectClip(TCXRectF{float(r.Left), float(r.Top), float(r.Width()), float(r.Height())});
  const auto each = [](TLockCollection* AParts, const auto& ADraw) {
    for (int32_t i = 0; i < AParts->Count(); ++i) {
      // The cast is unchecked: a collection passed here must hold descendants of
      // TWYColoredDisplayCollectionItem, which provides the visibility and colour used below.
      auto* part = static_cast<TWYColoredDisplayCollectionItem*>(AParts->Items(i));
      if (part->Visible()) ADraw(part);
    }
  };
  each(FZones, [&](TWYColoredDisplayCollectionItem* APart) {
    auto* zone = static_cast<TWYWaterfallZone*>(APart);
    const TPointF a = ScaleToPixel(zone->XFrom(), zone->YFrom()), b = ScaleToPixel(zone->XTo(), zone->YTo());
    // Y grows upwards in data and downwards in pixels, and a zone may be given from high to low,
    // so the corner and size are worked out from both points.
    const float x = std::min(a.X, b.X), y = std::min(a.Y, b.Y), w = std::abs(b.X - a.X), h = std::abs(b.Y - a.Y);
    AGraphics->FillRectangle(*New<TCXSolidBrush>(PartColor(zone->Color(), 0x50)), x, y, w, h);
    AGraphics->DrawRectangle(*New<TCXPen>(PartColor(zone->Color())), x, y, w, h);
  });
  each(FEllipses, [&](TWYColoredDisplayCollectionItem* APart) {
    auto* ellipse = static_cast<TWYWaterfallEllipse*>(APart);
    const double cx = ellipse->XPosition(), cy = ellipse->YPosition();
    // The radii are in rows and samples, so the ellipse is stretched with the picture and its
    // zoom.
    const TPointF a = ScaleToPixel(cx - ellipse->XRadius(), cy - ellipse->YRadius());
    const TPointF b = ScaleToPixel(cx + ellipse->XRadius(), cy + ellipse->YRadius());
    AGraphics->DrawEllipse(*New<TCXPen>(PartColor(ellipse->Color())), std::min(a.X, b.X), std::min(a.Y, b.Y),
                           std::abs(b.X - a.X), std::abs(b.Y - a.Y));
  });
  each(FMarkerGroups, [&](TWYColoredDisplayCollectionItem* APart) {
    auto* group = static_cast<TWYWaterfallMarkerGroup*>(APart);
    auto brush = New<TCXSolidBrush>(PartColor(group->Color()));
    const float h = float(group->Size()), half = h / 2;
    TLockCollection* markers = group->Markers();
    for (int32_t m = 0; m < markers->Count(); ++m) {
      auto* marker = static_cast<TWYWaterfallMarker*>(markers->Items(m));
      const TPointF p = ScaleToPixel(marker->XPosition(), marker->YPosition());
      // The tip of the triangle marks the position. Size 8 puts the other corners 8 pixels above
      // it and 4 to either side.
      const TPointF triangle[3] = {{p.X - half, p.Y - h}, {p.X + half, p.Y - h}, {p.X, p.Y}};
      AGraphics->FillPolygon(*brush, triangle);
    }
  });
  if (AreLabelsStored()) {
    auto font = New<TCXFont>("Sans", 7);
    each(FLabels, [&](TWYColoredDisplayCollectionItem* APart) {
      auto* label = static_cast<TWYDisplayLabel*>(APart);
      AGraphics->DrawString(label->Text(), *font, ScaleToPixel(label->XPosition(), label->YPosition()), nullptr,
                            *New<TCXSolidBrush>(PartColor(label->Color())));
    });
  }
  // Lifts the clip again, as colour bars, toolbar and frame belong partly outside the picture.
  AGraphics->Restore(state);
}

void TWYBasicWaterfall::IntDraw(const CXGraphics& AGraphics, float, float, float AWidth, float AHeight, float, float,
                                bool, bool AContoursOnly) {
  // Stored before PictureRect is asked, which works from these sizes. Mouse positions are mapped
  // with them too until the next draw.
  FDrawWidth = AWidth;
  FDrawHeight = AHeight;
  const TRect r = PictureRect();
  const TAlphaColor background = 0xFF000000u | WYSwapRedBlue(uint32_t(BackgroundColor()) & 0xFFFFFF);
  // The axes picture covers the whole area, so it has to come before the background and the data.
  DrawAxes(AGraphics, AWidth, AHeight, r);
  auto back = New<TCXSolidBrush>(background);
  AGraphics->FillRectangle(*back, float(r.Left), float(r.Top), float(r.Width()), float(r.Height()));
  if (!AContoursOnly && FPictureWidth > 0 && FPictureHeight > 0) {
    // The picture's words straight into a kept bitmap (B, G, R, A bytes: 0xAARRGGBB words).
    std::lock_guard<std::mutex> guard(FAxesMutex);
    if (!FPictureBitmap || FPictureBitmap->GetWidth() != FPictureWidth || FPictureBitmap->GetHeight() != FPictureHeight)
      FPictureBitmap = New<TCXBitmap>(FPictureWidth, FPictureHeight);
    auto* words = reinterpret_cast<uint32_t*>(FPictureBitmap->Scan0());
    // Stored pixels carry no alpha, so it is set to opaque here. The bitmap and FPicture have the
    // same width and height, so the words match one to one.
    for (size_t i = 0; i < FPicture.size(); ++i) words[i] = 0xFF000000u | FPicture[i];
    // Receives the finished words before they are drawn: whatever it writes shows in this frame
    // and leaves FPicture as it was.
    DirectDataView(words, FPictureWidth, FPictureHeight);
    const CXBitmap& bitmap = FPictureBitmap;
    const double x0 = FZoomed ? FZoomX0 : 0, x1 = FZoomed ? FZoomX1 : FPictureWidth;
    // The zoom is in samples; the picture has a line per sample or fewer.
    const double lines = double(FPictureHeight) / std::max(FPictureSamples, 1);
    const double y0 = (FZoomed ? FZoomY0 : 0) * lines, y1 = (FZoomed ? FZoomY1 : FPictureSamples) * lines;
    // Nearest neighbour keeps the cells sharp and does not blend level colours into ones the scale
    // does not contain.
    AGraphics->SetInterpolationMode(InterpolationModeNearestNeighbor);
    AGraphics->DrawImage(*bitmap, TCXRectF{float(r.Left), float(r.Top), float(r.Width()), float(r.Height())},
                         TCXRectF{float(x0), float(FPictureHeight - y1), float(x1 - x0), float(y1 - y0)});
  }
  auto frame = New<TCXPen>(0xFF404040);
  AGraphics->DrawRectangle(*frame, float(r.Left), float(r.Top), float(r.Width() - 1), float(r.Height() - 1));
  // Level views: a colour bar each, right of the picture.
  float left = float(r.Right) + 4;
  for (TWYAxisDisplayLevelView* view : FViews) {
    if (!view->IsVisible()) continue;
    const int32_t steps = std::max(1, r.Height());
    const TFunc<double, double, uint32_t> color = view->ColorMapper();
    std::vector<uint32_t> bar(static_cast<size_t>(steps));
    // Filled from the last entry backwards, which puts the lowest level at the bottom, as in the
    // picture.
    for (int32_t i = 0; i < steps; ++i)
      bar[size_t(steps - 1 - i)] = 0xFF000000u | (color(double(i), double(steps - 1)) & 0xFFFFFF);
    CXBitmap levels = TCXBitmap::FromARGB(1, steps, bar);
    AGraphics->DrawImage(*levels, TCXRectF{left, float(r.Top), float(KLevelWidth - 6), float(steps)},
                         TCXRectF{0, 0, 1, float(steps)});
    AGraphics->DrawRectangle(*frame, left, float(r.Top), float(KLevelWidth - 6), float(r.Height() - 1));
    // Moves on by the same width that PictureRect reserved for each visible view.
    left += KLevelWidth;
  }
  // From here on each step draws over the one before: parts, markers, cursors, hit point, toolbar
  // and last the drag frame.
  if (!AContoursOnly && FPictureWidth > 0 && FPictureHeight > 0) DrawParts(AGraphics, r);
  DrawMarkers(AGraphics, AContoursOnly);
  // Cursors: a vertical line at X, a horizontal one at Y.
  if (TWYBasicDisplayCursors* cursors = GetCursors(); cursors && FPictureWidth > 0 && FPictureHeight > 0) {
    for (int32_t i = 0; i < cursors->Count(); ++i) {
      auto* cursor = static_cast<TWYBasicWaterfallCursor*>(cursors->Items(i));
      if (!cursor->Visible()) continue;
      auto pen = New<TCXPen>(0xFF000000u | WYSwapRedBlue(uint32_t(cursor->Color()) & 0xFFFFFF));
      const auto [x, y] = ScaleToPixel(cursor->XPosition(), cursor->YPosition());
      // The two lines are tested separately, so a cursor outside the zoomed rows can still show
      // its horizontal line.
      if (x >= r.Left && x < r.Right) AGraphics->DrawLine(*pen, x, float(r.Top), x, float(r.Bottom - 1));
      if (y >= r.Top && y < r.Bottom) AGraphics->DrawLine(*pen, float(r.Left), y, float(r.Right - 1), y);
    }
  }
  DrawHitPoint(AGraphics);
  if (FToolbarVisible && !AContoursOnly) {
    // Hold (lit while held), zoom reset (lit while zoomed), setup.
    WYDrawToolbarButton(AGraphics, ToolbarButtonRect(0), tgHold, Hold(), true);
    WYDrawToolbarButton(AGraphics, ToolbarButtonRect(1), tgZoomReset, FZoomed, true);
    WYDrawToolbarButton(AGraphics, ToolbarButtonRect(2), tgSetup, false, GetSetupEnabled());
  }
  if (FDragging) {
    auto band = New<TCXPen>(0xFFFFFFFF);
    // The drag may run in any direction, so the frame starts at the smaller coordinates.
    const float xa = float(std::min(FDragStart.X, FDragEnd.X)), ya = float(std::min(FDragStart.Y, FDragEnd.Y));
    AGraphics->DrawRectangle(*band, xa, ya, float(std::abs(FDragEnd.X - FDragStart.X)),
                             float(std::abs(FDragEnd.Y - FDragStart.Y)));
  }
}

void TWYBasicWaterfall::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  inherited::MouseDown(AButton, AShift, X, Y);
  // The toolbar is asked first and returns on a hit, so a click on a button does not start a zoom
  // drag in the picture beneath it.
  if (AButton == mbLeft)
    switch (ToolbarButtonAt(X, Y)) {
      case 0: SetHold(!Hold()); return;
      case 1: ResetZoom(); return;
      case 2: ShowSetupDialog(); return;
      default: break;
    }
  int32_t dx, dy;
  double sx, sy;
  // The second press of a double click does not start a drag, and neither does a press outside the
  // picture.
  if (AButton != mbLeft || AShift.Contains(ssDouble) || !PixelToData(X, Y, dx, dy, sx, sy)) return;
  FDragging = true;
  FDragStart = FDragEnd = TPoint{X, Y};
  if (TWYBasicWaterfallDataView* view = GetDataView()) view->FZooming = true;
}

void TWYBasicWaterfall::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  inherited::MouseMove(AShift, X, Y);
  if (FDragging) {
    FDragEnd = TPoint{X, Y};
    SmallChange();
  }
  SetMousePoint(X, Y);
}

void TWYBasicWaterfall::SetMousePoint(int32_t X, int32_t Y) {
  FToolbarVisible = true;
  TWYBasicWaterfallDataView* view = GetDataView();
  if (!view) return;
  // These values reach the view when the point is outside the picture, because PixelToData then
  // leaves its results alone.
  int32_t dx = -1, dy = -1;
  double sx = 0, sy = 0;
  view->MouseInView = PixelToData(X, Y, dx, dy, sx, sy);
  view->MouseDataX = dx;
  view->MouseDataY = dy;
  view->MouseXScale = sx;
  view->MouseYScale = sy;
  view->MousePoint = TPoint{X, Y};
  // Needs the position stored above, so it comes after it; the hit test follows in turn.
  view->GetCurrentMouseValue();
  HitTestDataView();
  SmallChange();
}

void TWYBasicWaterfall::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  inherited::MouseUp(AButton, AShift, X, Y);
  // A drag that CMCancelMode or DblClick has already ended does nothing more on release.
  if (!FDragging || AButton != mbLeft) return;
  FDragging = false;
  if (TWYBasicWaterfallDataView* view = GetDataView()) view->FZooming = false;
  int32_t ax, ay, bx, by;
  double asx, asy, bsx, bsy;
  const TRect r = PictureRect();
  // A release outside the picture zooms up to its edge. Right - 1 is the last pixel PixelToData
  // accepts.
  const auto clampX = [&](int32_t v) { return std::clamp(v, r.Left, r.Right - 1); };
  const auto clampY = [&](int32_t v) { return std::clamp(v, r.Top, r.Bottom - 1); };
  // A press and release closer than the drag threshold is a click (the first
  // of a double click, say), not a zoom into the few cells under it.
  const bool dragged = std::abs(X - FDragStart.X) >= Mouse->DragThreshold() ||
                       std::abs(Y - FDragStart.Y) >= Mouse->DragThreshold();
  if (dragged && PixelToData(clampX(FDragStart.X), clampY(FDragStart.Y), ax, ay, asx, asy) &&
      PixelToData(clampX(X), clampY(Y), bx, by, bsx, bsy)) {
    const double offset = FPictureWidth - double(GetBuffersCount());
    // PixelToData counts rows and ZoomTo counts columns, so the empty columns are added back: row
    // 39.8 with 40 of 100 columns filled is column 99.8. Samples need no shift.
    ZoomTo(asx + offset, bsx + offset, asy, bsy);
  }
  FChanged = true;
  SmallChange();
}

void TWYBasicWaterfall::CMMouseLeave(TMessage& M) {
  inherited::CMMouseLeave(M);
  FToolbarVisible = false;
  MouseLeaveView();
}

void TWYBasicWaterfall::CMCancelMode(TMessage& M) {
  inherited::CMCancelMode(M);
  // An interrupted drag ends without zooming. The view's zooming state must be cleared as well, or
  // it would outlast the drag.
  if (!FDragging) return;
  FDragging = false;
  if (TWYBasicWaterfallDataView* view = GetDataView()) view->FZooming = false;
  FChanged = true;
  SmallChange();
}

void TWYBasicWaterfall::DblClick() {
  inherited::DblClick();
  // Clears a drag that may still be open, so that the release which follows cannot zoom in again
  // after the reset.
  FDragging = false;
  if (TWYBasicWaterfallDataView* view = GetDataView()) view->FZooming = false;
  ResetZoom();
}

} // namespace Korvane
