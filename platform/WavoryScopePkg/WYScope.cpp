/*
 * Channels store samples that arrive from their input pins or from direct calls, guarded by a data
 * mutex, and each change asks for one refresh on the main thread. The refresh copies the samples
 * into traces and takes their extents, unless the scope is on hold, and then repaints. Painting,
 * cursors, marker hit tests and mouse zooming share one plot rectangle and one shown range, so
 * pixels and values convert alike in each of them. A zoom overrides the automatic or fixed range
 * until it is reset. Cursors and marker groups are read live when painting, and the scope
 * remembers which of them is being dragged until the button goes up, the capture is lost or the
 * item goes.
 */
#include "WYScope.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "Korvane.MainThread.h"
#include "RZPinList.h"
#include "System.SysUtils.h"
#include "WYDataPins.h"
#include "WYDisplayToolbar.h"
#include "WYScaleTicks.h"
#include "WYStreamOperations.h"
#include "WYStreamTypes.h"
#include "Winapi.Windows.h"

namespace Korvane {

namespace {

// The traces' colours, channel after channel.
constexpr TAlphaColor KChannelColors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0080FF, 0xFFFFFF00,
                                          0xFFFF00FF, 0xFF00FFFF, 0xFFFF8000, 0xFFFFFFFF};
// Pixel sizes of the bands around the plot. PlotRect subtracts them and IntDraw places texts by
// them, so a change here moves both together.
constexpr int32_t KLeftMargin = 44, KTickHeight = 16, KTitleHeight = 16, KLegendHeight = 14, KEdge = 6;
constexpr int32_t KLabelHeight = 12, KRightMargin = 18;
} // namespace

KV_CLASS_IMPL(TWYScopeChannel)
KV_PUBLISHED(TWYScopeChannel) { Published.Unit("WYScope"); }
KV_CLASS_IMPL(TWYScopeChannels)
KV_CLASS_IMPL(TWYScopeText)
KV_PUBLISHED(TWYScopeText) {
  Published.Unit("WYScope");
  Published.Property("Visible", &TWYScopeText::Visible, &TWYScopeText::SetVisible).Default(true);
  Published.Property("Text", &TWYScopeText::Text, &TWYScopeText::SetText);
}
KV_CLASS_IMPL(TWYScopeAxis)
KV_PUBLISHED(TWYScopeAxis) {
  Published.Unit("WYScope");
  Published.Property("Visible", &TWYScopeAxis::Visible, &TWYScopeAxis::SetVisible).Default(true);
  Published.Property("AutoScale", &TWYScopeAxis::AutoScale, &TWYScopeAxis::SetAutoScale).Default(true);
  Published.Property("Min", &TWYScopeAxis::Min, &TWYScopeAxis::SetMin);
  Published.Property("Max", &TWYScopeAxis::Max, &TWYScopeAxis::SetMax);
}
KV_CLASS_IMPL(TWYScopeXAxis)
KV_PUBLISHED(TWYScopeXAxis) {
  Published.Unit("WYScope");
  Published.Property("OffsetMode", &TWYScopeXAxis::OffsetMode, &TWYScopeXAxis::SetOffsetMode).Default(false);
}
KV_CLASS_IMPL(TWYScopeZooming)
KV_PUBLISHED(TWYScopeZooming) {
  Published.Unit("WYScope");
  Published.Property("Wheel", &TWYScopeZooming::Wheel, &TWYScopeZooming::SetWheel).Default(true);
  Published.Property("Mouse", &TWYScopeZooming::Mouse, &TWYScopeZooming::SetMouse).Default(true);
  Published.Property("Keyboard", &TWYScopeZooming::Keyboard, &TWYScopeZooming::SetKeyboard).Default(true);
}
KV_CLASS_IMPL(TWYDisplayCursor)
KV_PUBLISHED(TWYDisplayCursor) { Published.Unit("WYScope"); }
KV_CLASS_IMPL(TWYScopeMarkerGroup)
KV_PUBLISHED(TWYScopeMarkerGroup) { Published.Unit("WYScope"); }
KV_CLASS_IMPL(TWYScope)
KV_PUBLISHED(TWYScope) {
  Published.Unit("WYScope");
  Published.Property("Hold", &TWYScope::Hold, &TWYScope::SetHold).Default(false);
  Published.Property("SampleRate", &TWYScope::SampleRate, &TWYScope::SetSampleRate);
  Published.Property("MaxPoints", &TWYScope::MaxPoints, &TWYScope::SetMaxPoints).Default(0u);
  Published.Property("LegendVisible", &TWYScope::LegendVisible, &TWYScope::SetLegendVisible).Default(true);
  Published.Property("ToolbarVisible", &TWYScope::ToolbarVisible, &TWYScope::SetToolbarVisible).Default(true);
}

// ---------------------------------------------------------------------------
// Channels

TWYScopeChannel::TWYScopeChannel(TCollection* ACollection) : TWYOptionalDisplayCollectionItem(ACollection) {
  // Only a TWYScopeChannels collection gives the channel a scope, so the methods below test FScope
  // before they use it.
  if (auto* channels = dynamic_cast<TWYScopeChannels*>(ACollection)) FScope = channels->Scope();
}

void TWYScopeChannel::AfterConstruction() {
  inherited::AfterConstruction();
  if (!FScope) return;
  // The handler holds a bare pointer to this channel, so the pin must be disconnected before the
  // channel goes; BeforeDestruction does that.
  FInputPin = TWYRZComboRealIntSinkPin::Create(
      FScope, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID& AType, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState) { return InputHandler(AType, AOperation); });
  FInputPin->SetIgnoreUpstream(true);
  // "Channel" and the pin count; a name a deletion left taken is passed over.
  TRZPinList* pins = FScope->InputPins();
  // With Channel0 and Channel2 left in the list, the count gives 2, which is taken, so the new
  // channel becomes Channel3.
  int32_t number = pins->GetCount();
  while (pins->IndexOfName("Channel" + IntToStr(number)) >= 0) ++number;
  FName = "Channel" + IntToStr(number);
  // The colour follows the number in the name, not the position in the collection, and wraps after
  // eight: Channel8 has the colour of Channel0 again.
  FColor = KChannelColors[size_t(number) % std::size(KChannelColors)];
  pins->AddNamed(FName, FInputPin.Get());
}

void TWYScopeChannel::BeforeDestruction() {
  if (FScope && FInputPin) {
    FInputPin->Disconnect();
    // The scope may already have lost its pin list here, hence the test before the removal.
    if (FScope->InputPins()) FScope->InputPins()->Remove(FInputPin.Get());
  }
  inherited::BeforeDestruction();
}

void TWYScopeChannel::SetColor(TAlphaColor AValue) {
  if (FLock->GetAccess()->Setter(FColor, AValue) && FScope) FScope->DataChanged();
}

// Shared end of the setters and adders: replaces or appends under the data mutex, then trims to
// the scope's bound. The refresh is requested after the mutex is released, because RefreshView
// takes the same mutex.
void TWYScopeChannel::Store(const double* AValues, uint32_t ACount, bool AReplace) {
  if (!FScope) return;
  {
    std::lock_guard guard(FScope->FDataMutex);
    if (AReplace) {
      // Replaced samples count as dropped, so the sample numbering runs on. After 100 samples are
      // replaced by 100 others, the new ones start at number 100 and the trace moves along X,
      // unless the X axis is in offset mode.
      FDropped += FData.size() - FStart;
      FData.clear();
      FStart = 0;
    }
    FData.insert(FData.end(), AValues, AValues + ACount);
    Keep(FScope->MaxPoints());
  }
  FScope->DataChanged();
}

// The caller must hold FDataMutex. A bound of 0 means no limit. Samples before FStart are dead,
// and FDropped counts what has gone since the last Clear, which makes it the number of the first
// live sample.
void TWYScopeChannel::Keep(uint32_t ABound) {
  if (ABound > 0 && FData.size() - FStart > ABound) {
    // With 10 live samples and a bound of 8, drop is 2: FStart and FDropped each grow by 2 and
    // nothing is moved yet.
    const size_t drop = FData.size() - FStart - ABound;
    FStart += drop;
    FDropped += drop;
  }
  // The dead front is erased only once it is at least as long as the live part. With 8 live
  // samples that happens when FStart reaches 8, so adding point by point doesn't shift the whole
  // vector each time.
  if (FStart > 0 && FStart >= FData.size() - FStart) {
    FData.erase(FData.begin(), FData.begin() + ptrdiff_t(FStart));
    FStart = 0;
  }
}

void TWYScopeChannel::SetYData(const double* AValues, uint32_t ACount) { Store(AValues, ACount, true); }

void TWYScopeChannel::SetYData(const int32_t* AValues, uint32_t ACount) {
  // An int32_t fits a double exactly, so the widening loses nothing.
  std::vector<double> values(AValues, AValues + ACount);
  Store(values.data(), ACount, true);
}

void TWYScopeChannel::AddYData(const double* AValues, uint32_t ACount) { Store(AValues, ACount, false); }

void TWYScopeChannel::AddYPoint(double AValue) { Store(&AValue, 1, false); }

void TWYScopeChannel::Clear() {
  if (!FScope) return;
  {
    std::lock_guard guard(FScope->FDataMutex);
    FData.clear();
    FStart = 0;
    // Unlike a replacement in Store, clearing restarts the numbering, so the next sample lies at X
    // 0 again.
    FDropped = 0;
  }
  FScope->DataChanged();
}

std::vector<double> TWYScopeChannel::YData() const {
  if (!FScope) return {};
  std::lock_guard guard(FScope->FDataMutex);
  // The caller gets a copy of the live part only, which later stores don't touch.
  return std::vector<double>(FData.begin() + ptrdiff_t(FStart), FData.end());
}

uint64_t TWYScopeChannel::Dropped() const {
  if (!FScope) return 0;
  std::lock_guard guard(FScope->FDataMutex);
  return FDropped;
}

// A start operation empties the channel, while a supplied buffer replaces its samples. Other
// operations, and supplied ones without a value, are ignored.
TRZNotifyResult TWYScopeChannel::InputHandler(const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation) {
  if (RZOperationAs<TRZStartOperation>(AOperation)) {
    // The rate belongs to the whole scope, so a start that carries one changes the time scale of
    // the other channels too.
    if (auto* rate = RZOperationAs<TRZStartRateOperation>(AOperation); rate && FScope && rate->Rate > 0)
      FScope->SetSampleRate(rate->Rate);
    Clear();
    return TRZNotifyResult();
  }
  auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!supplied || !supplied->Value) return TRZNotifyResult();
  const Ref<IWYData>& data = supplied->Value;
  // The integer path needs both the integer stream type and a buffer that answers as integer; if
  // either is missing, the data goes on to the real path below.
  if (ADataType == IRZWYIntegerStream::IID) {
    if (Ref<IWYIntegerBuffer> ints = data.Query<IWYIntegerBuffer>()) {
      SetYData(ints->Read(), ints->GetSize());
      return TRZNotifyResult();
    }
  }
  Ref<IWYRealBuffer> real = data.Query<IWYRealBuffer>();
  // Data that isn't a real buffer itself is read through a universal one; if that gives nothing
  // either, the channel keeps its old samples.
  if (!real) real = Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(data));
  if (real) SetYData(real->Read(), real->GetSize());
  return TRZNotifyResult();
}

// The collection is handed the scope's own lock, the one RefreshView and SetMaxPoints hold for
// reading while they walk the channels.
TWYScopeChannels::TWYScopeChannels(TWYScope* AScope)
    : TTypedCollection<TWYScopeChannel>(AScope, AScope ? AScope->Lock() : nullptr), FScope(AScope) {}

TWYScopeChannel* TWYScopeChannels::Add() {
  Ref<ILockSection> section = FLock->WriteLock();
  return static_cast<TWYScopeChannel*>(TCollection::Add());
}

// Takes no lock itself and returns the first exact match, or null if there is none.
TWYScopeChannel* TWYScopeChannels::Find(const String& AName) {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetNoLockItem(i)->Name() == AName) return GetNoLockItem(i);
  return nullptr;
}

void TWYScopeChannels::Notify(TCollectionItem* AItem, TCollectionNotification AAction) {
  TTypedCollection<TWYScopeChannel>::Notify(AItem, AAction);
  // While the scope is being destroyed its channels are freed and notify from here; a refresh
  // queued at that point could run after the scope is gone.
  if (FScope && !FScope->ComponentState().Contains(csDestroying)) FScope->DataChanged();
}

void TWYScopeChannels::Update(TCollectionItem* AItem) {
  TTypedCollection<TWYScopeChannel>::Update(AItem);
  if (FScope && !FScope->ComponentState().Contains(csDestroying)) FScope->DataChanged();
}

// ---------------------------------------------------------------------------
// Property objects

TWYScopeAxis::TWYScopeAxis(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const String& ALabel)
    : TJQBasicControlProperty(AOwnerProperty, AControl), FAxisLabel{this, AControl, ChildChange()} {
  FAxisLabel->SetText(ALabel);
}

void TWYScopeAxis::SetRange(double AMin, double AMax) {
  {
    // Both ends and the switch to a fixed range change under one lock with a single notification.
    // The order of the ends isn't checked here; AutoRange widens a range whose maximum isn't above
    // its minimum.
    Ref<ILockSection> section = FLock->WriteLock();
    FMin = AMin;
    FMax = AMax;
    FAutoScale = false;
  }
  NotifyProp();
}

// ---------------------------------------------------------------------------
// Cursors and marker groups

namespace {
// The grip counts on both sides of a cursor line, so a press within 4 pixels either way, a strip 9
// pixels wide, takes hold of it.
constexpr int32_t KMarkerSize = 9, KCursorGrip = 4;

// Does nothing for an item without a collection, or whose collection belongs to something other
// than a scope.
void RepaintOwner(TCollectionItem* AItem) {
  TCollection* collection = AItem->Collection();
  if (auto* scope = collection ? dynamic_cast<TWYScope*>(collection->GetOwner()) : nullptr)
    if (!scope->ComponentState().Contains(csDestroying)) scope->Invalidate();
}

TWYScope* OwnerScope(const TCollectionItem* AItem) {
  TCollection* collection = AItem->Collection();
  return collection ? dynamic_cast<TWYScope*>(collection->GetOwner()) : nullptr;
}

// The box a marker's shape covers around its point's pixel.
TRect MarkerBox(TWYDisplayMarkerShape AShape, TPoint APoint) {
  // Right and bottom are exclusive. For a point at 100, 50 the default box is 96..105 by 46..55,
  // nine pixels square; the down triangle's is 41..51 in height, with its tip on the point, and
  // the up triangle's 50..60.
  const int32_t half = KMarkerSize / 2;
  switch (AShape) {
    case msTriangleDown: return TRect{APoint.X - half, APoint.Y - KMarkerSize, APoint.X + half + 1, APoint.Y + 1};
    case msTriangleUp: return TRect{APoint.X - half, APoint.Y, APoint.X + half + 1, APoint.Y + KMarkerSize + 1};
    default: return TRect{APoint.X - half, APoint.Y - half, APoint.X + half + 1, APoint.Y + half + 1};
  }
}
} // namespace

void TWYDisplayCursor::BeforeDestruction() {
  // The scope keeps a bare pointer to the item being dragged, so it must forget it before the item
  // goes. This runs while the item still has its collection, through which the scope is found.
  if (TWYScope* scope = OwnerScope(this)) scope->DragItemGoes(this);
  inherited::BeforeDestruction();
}
void TWYScopeMarkerGroup::BeforeDestruction() {
  if (TWYScope* scope = OwnerScope(this)) scope->DragItemGoes(this);
  inherited::BeforeDestruction();
}

// A repaint is enough, without DataChanged: cursors aren't part of the copied traces, so they move
// even while the scope is on hold.
void TWYDisplayCursor::Changed() { RepaintOwner(this); }
void TWYDisplayCursor::SetX(double AValue) { FX = AValue, Changed(); }
void TWYDisplayCursor::SetY(double AValue) { FY = AValue, Changed(); }
void TWYDisplayCursor::SetColor(TAlphaColor AValue) { FColor = AValue, Changed(); }
void TWYDisplayCursor::SetKind(TWYScopeCursorKind AValue) { FKind = AValue, Changed(); }

void TWYScopeMarkerGroup::Changed() { RepaintOwner(this); }
void TWYScopeMarkerGroup::SetBrushColor(TAlphaColor AValue) { FBrushColor = AValue, Changed(); }
void TWYScopeMarkerGroup::SetPenColor(TAlphaColor AValue) { FPenColor = AValue, Changed(); }
void TWYScopeMarkerGroup::SetShape(TWYDisplayMarkerShape AValue) { FShape = AValue, Changed(); }

void TWYScopeMarkerGroup::SetMarker(int32_t AIndex, double X, double Y) {
  // A bad index makes at() throw std::out_of_range; a negative one turns into a huge size_t and
  // throws too.
  FMarkers.at(size_t(AIndex)) = TWYScopeMarker{X, Y};
  Changed();
}

int32_t TWYScopeMarkerGroup::Add(double X, double Y) {
  FMarkers.push_back(TWYScopeMarker{X, Y});
  Changed();
  // The index holds until a marker before it is deleted, or the group is cleared.
  return int32_t(FMarkers.size()) - 1;
}

void TWYScopeMarkerGroup::Delete(int32_t AIndex) {
  if (AIndex < 0 || size_t(AIndex) >= FMarkers.size()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  // Later markers move down by one, so indices kept elsewhere for them no longer fit.
  FMarkers.erase(FMarkers.begin() + AIndex);
  Changed();
}

void TWYScopeMarkerGroup::Clear() {
  FMarkers.clear();
  Changed();
}

int32_t TWYScopeMarkerGroup::HitTest(int32_t X, int32_t Y) const {
  TWYScope* scope = OwnerScope(this);
  if (!scope) return -1;
  // Goes from the last marker back, because later markers are painted over earlier ones and the
  // topmost should be hit.
  for (size_t i = FMarkers.size(); i-- > 0;) {
    // The test uses the whole box, so a press beside a triangle's slanted edge but inside its box
    // counts as a hit.
    const TRect box = MarkerBox(FShape, scope->GetPositionOf(FMarkers[i].X, FMarkers[i].Y));
    if (X >= box.Left && X < box.Right && Y >= box.Top && Y < box.Bottom) return int32_t(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// The scope

TWYScope::TWYScope(TComponent* AOwner)
    : TJQBasicControl(AOwner), FTitle{this, static_cast<IJQBasicControl*>(this)},
      FXAxis{this, static_cast<IJQBasicControl*>(this), String("Time")},
      FYAxis{this, static_cast<IJQBasicControl*>(this), String("Amplitude")},
      FZooming{this, static_cast<IJQBasicControl*>(this)} {
  FTitle->SetText("Scope");
  // The pin list must exist before a channel is added, since each channel puts its pin into it
  // when constructed.
  FInputPins = TRZPinList::Create(this, Ref<IBasicLock>(FLock.Get()), TRZPinCategories{pcSink}, true);
  FInputPins->SetListName("InputPins");
  FChannels = TWYScopeChannels::Create(this);
  FCursors = TTypedCollection<TWYDisplayCursor>::Create(this);
  FMarkerGroups = TTypedCollection<TWYScopeMarkerGroup>::Create(this);
  // With the mouse captured, a drag goes on getting moves and the release when the pointer leaves
  // the control.
  SetControlStyle(ControlStyle().Include(csCaptureMouse));
  SetBounds(0, 0, 300, 200);
}

void TWYScope::BeforeDestruction() {
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

TWYScope::~TWYScope() {
  // Repeated from BeforeDestruction, so that a refresh queued in between can't run on a scope
  // already gone.
  RemoveMainThreadExecute(this);
  // The channels (and their pins) first, while the pin list still holds them.
  FreeObject(FChannels);
  // RefreshView and SetMaxPoints test this pointer, so nulling it keeps them off the freed
  // collection.
  FChannels = nullptr;
  FreeObject(FCursors);
  FreeObject(FMarkerGroups);
  if (FInputPins) FInputPins->DisconnectAll();
}

void TWYScope::SetMaxPoints(uint32_t AValue) {
  // Going to 0 lifts the limit and leaves nothing to trim; samples already dropped don't come
  // back.
  if (FMaxPoints.exchange(AValue) == AValue || AValue == 0 || !FChannels) return;
  // A lower bound takes the oldest points off at once, not at each
  // channel's next point (a stopped diagram kept showing them all).
  {
    // The scope's lock is taken before the data mutex, as in RefreshView. Taking them the other
    // way round in one place could leave two threads waiting for each other.
    Ref<ILockSection> section = FLock->ReadLock();
    std::lock_guard guard(FDataMutex);
    for (int32_t i = 0; i < FChannels->Count(); ++i) FChannels->GetNoLockItem(i)->Keep(AValue);
  }
  DataChanged();
}

void TWYScope::SetSampleRate(double AValue) {
  // Written as a negation so that NaN is refused along with zero and negatives; the X positions
  // are divided by this rate.
  if (!(AValue > 0) || !std::isfinite(AValue)) return;
  if (FSampleRate.exchange(AValue) != AValue) DataChanged();
}

void TWYScope::SetHold(bool AValue) {
  // Channels go on storing while on hold, so the refresh asked for on release brings in what came
  // meanwhile.
  if (FHold.exchange(AValue) != AValue) DataChanged();
}

void TWYScope::DataChanged() {
  // Only the caller that turns the flag on queues a refresh. A thousand stores before the main
  // thread gets to run lead to one RefreshView, which copies the latest state.
  if (FRefreshPending.exchange(true)) return;
  MainThreadExecute(this, true, [this] { RefreshView(); });
}

void TWYScope::RefreshView() {
  // Cleared before the copy: samples that arrive during or after it queue another refresh. Cleared
  // afterwards, such a request could be swallowed and the last samples never shown.
  FRefreshPending = false;
  if (!FHold.load() && FChannels) {
    Ref<ILockSection> section = FLock->ReadLock();
    std::lock_guard guard(FDataMutex);
    // Traces match channels by index, and shrinking drops those of removed channels. On hold this
    // is skipped, so a removed channel's trace stays visible until release.
    FTraces.resize(size_t(FChannels->Count()));
    for (int32_t i = 0; i < FChannels->Count(); ++i) {
      TWYScopeChannel* channel = FChannels->GetNoLockItem(i);
      TTrace& t = FTraces[size_t(i)];
      // Only live samples are copied. Painting then works on the copy and doesn't hold up threads
      // that store data.
      t.Y.assign(channel->FData.begin() + ptrdiff_t(channel->FStart), channel->FData.end());
      t.First = channel->FDropped;
      t.Color = channel->Color();
      t.Name = channel->Name();
      t.Visible = channel->Visible();
    }
    // Taken once per refresh, because the shown range is asked for many times in one paint, for
    // instance for each marker, and scanning the samples each time would be costly.
    TakeExtents();
  }
  ++FRefreshCount;
  if (!ComponentState().Contains(csDestroying)) Invalidate();
}

namespace {
// A range still empty after the 1 added around it (a value too large for 1
// to show) gets a millionth of a millionth of its size around it.
void KeepNotEmpty(double& A0, double& A1) {
  // Infinite or NaN ends are left as they are, since no padding could make a range of them.
  if (!std::isfinite(A0) || !std::isfinite(A1) || A1 > A0) return;
  // Near 1e17 neighbouring doubles lie 16 apart, so adding 1 changes nothing; the pad of 1e5 does.
  const double pad = std::abs(A0) * 1e-12;
  // The upper end is set first because both ends are computed from the old A0. The limits keep the
  // padded ends finite.
  A1 = std::min(A0 + pad, DBL_MAX);
  A0 = std::max(A0 - pad, -DBL_MAX);
}

// Where AValue lies in A0..A1 (0 at A0, 1 at A1), and the value AOffset of
// ALength pixels into it. A span wider than a double holds (-1e308..1e308) is
// measured at half scale, as the level views measure theirs, so the ratio
// stays finite; a value whose offset times the span would overflow is
// weighed between the ends instead, finite within them.
double FractionOf(double AValue, double A0, double A1) {
  // For 0 in -1e308..1e308 the span overflows, and the halves give 5e307 / 1e308 = 0.5.
  const double span = A1 - A0;
  return std::isfinite(span) ? (AValue - A0) / span : (AValue / 2 - A0 / 2) / (A1 / 2 - A0 / 2);
}
double ValueAtPixel(double AOffset, double ALength, double A0, double A1) {
  // Offset 119 of 238 in 0..10 gives 5. With an infinite span even offset 0 lands in the weighing
  // below, as 0 times infinity is NaN, and yields A0.
  if (const double product = AOffset * (A1 - A0); std::isfinite(product)) return A0 + product / ALength;
  const double f = AOffset / ALength;
  return A0 * (1 - f) + A1 * f;
}
} // namespace

void TWYScope::TakeExtents() {
  TExtents e;
  for (const TTrace& t : FTraces) {
    if (!t.Visible || t.Y.empty()) continue;
    // Last is one past the final sample: 250 samples from number 500 on span 500..750. OffsetLast
    // is the length of the longest visible trace, for the mode in which each trace starts at 0.
    const double start = double(t.First), size = double(t.Y.size());
    e.First = e.Any ? std::min(e.First, start) : start;
    e.Last = e.Any ? std::max(e.Last, start + size) : start + size;
    e.OffsetLast = std::max(e.OffsetLast, size);
    e.Any = true;
    // One infinite or NaN sample would otherwise spoil the automatic Y range.
    for (double v : t.Y)
      if (std::isfinite(v)) e.Low = std::min(e.Low, v), e.High = std::max(e.High, v);
  }
  FExtents = e;
}

// Works out the range without a zoom: each axis takes either the extents of the visible traces or
// its fixed ends. On return each range has its maximum above its minimum, as long as the ends are
// finite.
void TWYScope::AutoRange(double& AX0, double& AX1, double& AY0, double& AY1) {
  const double rate = SampleRate();
  const bool offset = XAxis()->OffsetMode();
  const double first = offset || !FExtents.Any ? 0 : FExtents.First;
  const double last = !FExtents.Any ? 0 : offset ? FExtents.OffsetLast : FExtents.Last;
  double low = FExtents.Low, high = FExtents.High;
  if (XAxis()->AutoScale()) {
    AX0 = first / rate;
    // At a rate of 1000, samples 500..750 give 0.5..0.75. The range is at least one sample wide,
    // so without data it runs from 0 to 1 / rate.
    AX1 = std::max(last, first + 1) / rate;
  } else {
    AX0 = XAxis()->Min();
    AX1 = XAxis()->Max();
  }
  if (YAxis()->AutoScale()) {
    // Low stays above high when no finite sample was seen; -1..1 is shown then.
    if (!(low <= high)) low = -1, high = 1;
    // A flat trace has no height to scale by, so one at 3 is shown in 2.5..3.5.
    if (high - low < 1e-12) low -= 0.5, high += 0.5;
    AY0 = low;
    AY1 = high;
  } else {
    AY0 = YAxis()->Min();
    AY1 = YAxis()->Max();
  }
  // Meant for fixed ends that are equal or reversed: 5 and 2 become 5..6. For very large values
  // adding 1 is lost to rounding, which is why KeepNotEmpty follows.
  if (!(AX1 > AX0)) AX1 = AX0 + 1;
  if (!(AY1 > AY0)) AY1 = AY0 + 1;
  KeepNotEmpty(AX0, AX1);
  KeepNotEmpty(AY0, AY1);
}

void TWYScope::ShownRange(double& AX0, double& AX1, double& AY0, double& AY1) {
  // A zoom wins over automatic and fixed ranges alike, so new samples don't move the view while it
  // lasts.
  if (FZoomed) {
    AX0 = FZoomX0, AX1 = FZoomX1, AY0 = FZoomY0, AY1 = FZoomY1;
    return;
  }
  AutoRange(AX0, AX1, AY0, AY1);
}

TRect TWYScope::PlotRect() const {
  // After the first paint the size drawn last counts rather than the control's, so that hit tests
  // agree with what is on screen.
  const int32_t width = FDrawWidth > 0 ? int32_t(FDrawWidth) : Width();
  const int32_t height = FDrawHeight > 0 ? int32_t(FDrawHeight) : Height();
  int32_t top = KEdge, bottom = height - KEdge, left = KEdge;
  if (FTitle->Visible()) top += KTitleHeight;
  if (FYAxis->AxisLabel()->Visible()) top += KLabelHeight;
  if (FLegendVisible) bottom -= KLegendHeight;
  if (FXAxis->AxisLabel()->Visible()) bottom -= KLabelHeight;
  if (FXAxis->Visible()) bottom -= KTickHeight;
  if (FYAxis->Visible()) left = KLeftMargin;
  // Room on the right for half the last X tick's text.
  const int32_t right = width - (FXAxis->Visible() ? KRightMargin : KEdge);
  // With all parts visible at 300 by 200 the plot is 44..282 by 34..152. It is kept at least one
  // pixel wide and high, because the conversions divide by its size.
  return TRect{left, top, std::max(left + 1, right), std::max(top + 1, bottom)};
}

TRect TWYScope::ToolbarButtonRect(int32_t AIndex) const {
  // The width and the top of 2 must match those MouseDown passes to WYToolbarButtonAt, or presses
  // would miss the painted buttons.
  return WYToolbarButtonRect(FDrawWidth > 0 ? int32_t(FDrawWidth) : Width(), 2, AIndex);
}

void TWYScope::IntDraw(const CXGraphics& AGraphics, float, float, float AWidth, float AHeight, float, float, bool,
                       bool AContoursOnly) {
  // Stored before PlotRect is called, which reads them.
  FDrawWidth = AWidth;
  FDrawHeight = AHeight;
  const TRect r = PlotRect();
  double x0, x1, y0, y1;
  ShownRange(x0, x1, y0, y1);
  AGraphics->FillRectangle(*New<TCXSolidBrush>(0xFFF0F0F0), 0, 0, AWidth, AHeight);
  auto font = New<TCXFont>("Sans", 7);
  auto ink = New<TCXSolidBrush>(0xFF000000);
  CXStringFormat right = New<TCXStringFormat>(), centre = New<TCXStringFormat>(), left = New<TCXStringFormat>();
  right->SetAlignment(StringAlignmentFar);
  centre->SetAlignment(StringAlignmentCenter);
  if (FTitle->Visible())
    AGraphics->DrawString(FTitle->Text(), *New<TCXFont>("Sans", 9), TCXRectF{0, float(KEdge), AWidth, float(KTitleHeight)},
                          centre.Get(), *ink);
  if (FYAxis->AxisLabel()->Visible())
    AGraphics->DrawString(FYAxis->AxisLabel()->Text(), *font,
                          TCXRectF{float(r.Left), float(r.Top - KLabelHeight), AWidth, float(KLabelHeight)}, left.Get(),
                          *ink);
  // Ticks: five along each visible axis, with the shared tick texts.
  auto frame = New<TCXPen>(0xFF404040);
  // The tick number serves as the offset and 4 as the length, so tick 1 of a 0..10 axis reads 2.5.
  // Y ticks go up from the bottom.
  for (int i = 0; i <= 4; ++i) {
    if (FYAxis->Visible()) {
      const float y = float(r.Bottom) - float(i) * float(r.Height()) / 4;
      AGraphics->DrawLine(*frame, float(r.Left - 3), y, float(r.Left), y);
      AGraphics->DrawString(WYGetScaleTickText(ValueAtPixel(i, 4, y0, y1), y0, y1, false, 3, false), *font,
                            TCXRectF{0, y - 6, float(r.Left - 4), 12}, right.Get(), *ink);
    }
    if (FXAxis->Visible()) {
      const float x = float(r.Left) + float(i) * float(r.Width()) / 4;
      AGraphics->DrawLine(*frame, x, float(r.Bottom), x, float(r.Bottom + 3));
      AGraphics->DrawString(WYGetScaleTickText(ValueAtPixel(i, 4, x0, x1), x0, x1, false, 3, false), *font,
                            TCXRectF{x - 30, float(r.Bottom + 3), 60, 12}, centre.Get(), *ink);
    }
  }
  // Running height of the next text row under the plot. It moves down past the parts that are
  // visible, the same ones PlotRect made room for.
  float below = float(r.Bottom) + (FXAxis->Visible() ? KTickHeight : 0);
  if (FXAxis->AxisLabel()->Visible()) {
    AGraphics->DrawString(FXAxis->AxisLabel()->Text(), *font, TCXRectF{float(r.Left), below, float(r.Width()), 12},
                          centre.Get(), *ink);
    below += KLabelHeight;
  }
  AGraphics->FillRectangle(*New<TCXSolidBrush>(BackgroundColor()), float(r.Left), float(r.Top), float(r.Width()),
                           float(r.Height()));
  // Contours only leaves out the grid, traces, cursors, markers and toolbar; the axes, frame and
  // legend are still painted.
  if (!AContoursOnly) {
    // The grid, then the traces clipped to the plot.
    auto grid = New<TCXPen>(0xFF404040);
    for (int i = 1; i < 4; ++i) {
      const float gx = float(r.Left) + float(i) * float(r.Width()) / 4;
      const float gy = float(r.Top) + float(i) * float(r.Height()) / 4;
      AGraphics->DrawLine(*grid, gx, float(r.Top), gx, float(r.Bottom - 1));
      AGraphics->DrawLine(*grid, float(r.Left), gy, float(r.Right - 1), gy);
    }
    const TCXGraphicsState state = AGraphics->Save();
    AGraphics->IntersectClip(TCXRectF{float(r.Left), float(r.Top), float(r.Width()), float(r.Height())});
    const double rate = SampleRate();
    const bool offset = XAxis()->OffsetMode();
    // Pixels per unit, worked out once for the loops. For a span that overflows they come out as
    // 0, and FractionOf is used instead.
    const double sx = r.Width() / (x1 - x0), sy = r.Height() / (y1 - y0);
    const bool wideX = !std::isfinite(x1 - x0), wideY = !std::isfinite(y1 - y0);
    for (const TTrace& t : FTraces) {
      if (!t.Visible || t.Y.empty()) continue;
      const double start = offset ? 0 : double(t.First);
      std::vector<TPointF> points;
      points.reserve(t.Y.size());
      for (size_t i = 0; i < t.Y.size(); ++i) {
        // A skipped sample still uses up its index, so the later ones keep their place in time;
        // the line joins the neighbours on either side.
        if (!std::isfinite(t.Y[i])) continue;
        const double x = (start + double(i)) / rate;
        // Held at the pixel range the cursors use: a sample far outside the
        // shown range keeps its direction and stays within a float.
        const double dx = wideX ? FractionOf(x, x0, x1) * r.Width() : (x - x0) * sx;
        const double dy = wideY ? FractionOf(t.Y[i], y0, y1) * r.Height() : (t.Y[i] - y0) * sy;
        const double px = std::clamp(r.Left + dx, -1e6, 1e6);
        const double py = std::clamp(r.Bottom - dy, -1e6, 1e6);
        // std::clamp passes NaN through, so it has to be caught here.
        if (std::isnan(px) || std::isnan(py)) continue;
        points.push_back({float(px), float(py)});
      }
      auto pen = New<TCXPen>(t.Color);
      // A lone point would draw no line, so it is stretched by one pixel to be seen.
      if (points.size() == 1) points.push_back({points[0].X + 1, points[0].Y});
      if (points.size() > 1) AGraphics->DrawLines(*pen, points);
    }
    AGraphics->Restore(state);
  }
  if (!AContoursOnly) {
    const TCXGraphicsState state = AGraphics->Save();
    AGraphics->IntersectClip(TCXRectF{float(r.Left), float(r.Top), float(r.Width()), float(r.Height())});
    DrawCursorsAndMarkers(AGraphics, r);
    AGraphics->Restore(state);
  }
  // Painted after the traces so they don't cover the border; less one because the right and bottom
  // edges are exclusive.
  AGraphics->DrawRectangle(*frame, float(r.Left), float(r.Top), float(r.Width() - 1), float(r.Height() - 1));
  if (FLegendVisible) {
    // A short line in the trace's colour and its name, 90 pixels a channel.
    float x = float(r.Left);
    for (const TTrace& t : FTraces) {
      // Hidden channels take no room, so the legend entries after them close up.
      if (!t.Visible) continue;
      AGraphics->DrawLine(*New<TCXPen>(t.Color, 2.0f), x, below + 7, x + 14, below + 7);
      AGraphics->DrawString(t.Name, *font, TCXRectF{x + 18, below + 1, 70, 12}, left.Get(), *ink);
      x += 90;
    }
  }
  if (FToolbarShown && FToolbarVisible && !AContoursOnly) {
    WYDrawToolbarButton(AGraphics, ToolbarButtonRect(0), tgHold, Hold(), true);
    WYDrawToolbarButton(AGraphics, ToolbarButtonRect(1), tgZoomReset, FZoomed, true);
  }
  if (FDragging) {
    auto band = New<TCXPen>(0xFFFFFFFF);
    // The drag may go in any direction, so the corner and size are worked out from both points.
    AGraphics->DrawRectangle(*band, float(std::min(FDragStart.X, FDragEnd.X)), float(std::min(FDragStart.Y, FDragEnd.Y)),
                             float(std::abs(FDragEnd.X - FDragStart.X)), float(std::abs(FDragEnd.Y - FDragStart.Y)));
  }
}

void TWYScope::DrawCursorsAndMarkers(const CXGraphics& AGraphics, const TRect& APlot) {
  for (int32_t i = 0; i < FCursors->Count(); ++i) {
    TWYDisplayCursor* cursor = FCursors->GetNoLockItem(i);
    const TPoint p = GetPositionOf(cursor->X(), cursor->Y());
    auto pen = New<TCXPen>(cursor->Color());
    // A kind that is neither horizontal nor vertical gets both lines. A line outside the plot is
    // left out rather than held at its edge.
    if (cursor->Kind() != ckHorizontal && p.X >= APlot.Left && p.X < APlot.Right)
      AGraphics->DrawLine(*pen, float(p.X), float(APlot.Top), float(p.X), float(APlot.Bottom - 1));
    if (cursor->Kind() != ckVertical && p.Y >= APlot.Top && p.Y < APlot.Bottom)
      AGraphics->DrawLine(*pen, float(APlot.Left), float(p.Y), float(APlot.Right - 1), float(p.Y));
  }
  for (int32_t g = 0; g < FMarkerGroups->Count(); ++g) {
    TWYScopeMarkerGroup* group = FMarkerGroups->GetNoLockItem(g);
    auto brush = New<TCXSolidBrush>(group->BrushColor());
    auto pen = New<TCXPen>(group->PenColor());
    for (int32_t i = 0; i < group->Count(); ++i) {
      const TWYScopeMarker m = group->Marker(i);
      const TPoint p = GetPositionOf(m.X, m.Y);
      const TRect box = MarkerBox(group->Shape(), p);
      // The box's exclusive edges become the last pixels covered, so the outline stays inside the
      // box that HitTest checks.
      const float l = float(box.Left), r = float(box.Right - 1), t = float(box.Top), b = float(box.Bottom - 1);
      std::vector<TPointF> shape;
      if (group->Shape() == msTriangleDown) shape = {{l, t}, {r, t}, {float(p.X), float(p.Y)}};
      else if (group->Shape() == msTriangleUp) shape = {{l, b}, {r, b}, {float(p.X), float(p.Y)}};
      else shape = {{l, t}, {r, t}, {r, b}, {l, b}};
      AGraphics->FillPolygon(*brush, shape);
      AGraphics->DrawPolygon(*pen, shape);
    }
  }
}

// Accepts pixels outside the plot and extends the scale to them, where PixelToData refuses. With
// the plot at 44..282 and X shown as 0..10, pixel 163 is 119 of 238 and gives 5.
void TWYScope::GetAxisValueAt(int32_t X, int32_t Y, double& AX, double& AY) {
  const TRect r = PlotRect();
  double x0, x1, y0, y1;
  ShownRange(x0, x1, y0, y1);
  AX = ValueAtPixel(X - r.Left, r.Width(), x0, x1);
  // Measured up from the bottom edge, since pixel rows grow downwards and values upwards.
  AY = ValueAtPixel(r.Bottom - Y, r.Height(), y0, y1);
}

TPoint TWYScope::GetPositionOf(double AX, double AY) {
  const TRect r = PlotRect();
  double x0, x1, y0, y1;
  ShownRange(x0, x1, y0, y1);
  const double px = r.Left + FractionOf(AX, x0, x1) * r.Width(), py = r.Bottom - FractionOf(AY, y0, y1) * r.Height();
  // Clamped before rounding, because a value far outside the shown range could exceed what an
  // int32_t holds.
  auto clampPixel = [](double v) { return int32_t(std::lround(std::clamp(v, -1e6, 1e6))); };
  return TPoint{clampPixel(px), clampPixel(py)};
}

void TWYScope::GetYZoomRange(double& AMin, double& AMax) {
  double x0, x1;
  ShownRange(x0, x1, AMin, AMax);
}

TWYDisplayCursor* TWYScope::AddCursor(const String& AName) {
  auto* cursor = FCursors->Add();
  cursor->SetName(AName);
  return cursor;
}

TWYScopeMarkerGroup* TWYScope::AddMarkerGroup(const String& AName) {
  auto* group = FMarkerGroups->Add();
  // Names aren't checked for duplicates; MarkerGroup returns the first group that bears one.
  group->SetName(AName);
  return group;
}

TWYScopeMarkerGroup* TWYScope::MarkerGroup(const String& AName) const {
  for (int32_t i = 0; i < FMarkerGroups->Count(); ++i)
    if (FMarkerGroups->GetNoLockItem(i)->Name() == AName) return FMarkerGroups->GetNoLockItem(i);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Zoom and the toolbar

void TWYScope::ZoomTo(double AX0, double AX1, double AY0, double AY1) {
  // The ends may come in either order, so a band dragged leftwards or upwards works the same.
  if (AX1 < AX0) std::swap(AX0, AX1);
  if (AY1 < AY0) std::swap(AY0, AY1);
  // An empty range, a NaN or a span too wide for a double leaves the present view as it was.
  if (!(AX1 - AX0 > 0) || !(AY1 - AY0 > 0) || !std::isfinite(AX1 - AX0) || !std::isfinite(AY1 - AY0)) return;
  FZoomed = true;
  FZoomX0 = AX0, FZoomX1 = AX1, FZoomY0 = AY0, FZoomY1 = AY1;
  Invalidate();
}

void TWYScope::ResetZoom() {
  FZoomed = false;
  Invalidate();
}

// Scales the distances from the centre to both ends, so the value at the centre keeps its pixel. A
// factor below 1 zooms in: 0..10 about 4 by 0.5 becomes 2..7.
void TWYScope::ZoomAbout(double AFactor, double AXCentre, bool AYToo) {
  double x0, x1, y0, y1;
  ShownRange(x0, x1, y0, y1);
  // Halved before adding, so that two huge ends don't overflow.
  const double yc = y0 / 2 + y1 / 2;
  ZoomTo(AXCentre - (AXCentre - x0) * AFactor, AXCentre + (x1 - AXCentre) * AFactor,
         AYToo ? yc - (yc - y0) * AFactor : y0, AYToo ? yc + (y1 - yc) * AFactor : y1);
}

bool TWYScope::PixelToData(int32_t X, int32_t Y, double& AX, double& AY) {
  const TRect r = PlotRect();
  // Outside the plot AX and AY are left unset, so callers must look at the result first.
  if (X < r.Left || X >= r.Right || Y < r.Top || Y >= r.Bottom) return false;
  double x0, x1, y0, y1;
  ShownRange(x0, x1, y0, y1);
  AX = ValueAtPixel(X - r.Left, r.Width(), x0, x1);
  AY = ValueAtPixel(r.Bottom - Y, r.Height(), y0, y1);
  return true;
}

// A left press is offered in turn to the toolbar, the draggable markers, the draggable cursors and
// last the zoom band; the first to take it ends the search.
void TWYScope::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  inherited::MouseDown(AButton, AShift, X, Y);
  if (CanFocus()) SetFocus();
  if (AButton != mbLeft) return;
  if (FToolbarShown && ToolbarVisible())
    switch (WYToolbarButtonAt(FDrawWidth > 0 ? int32_t(FDrawWidth) : Width(), 2, X, Y)) {
      case 0: SetHold(!Hold()); return;
      case 1: ResetZoom(); return;
      default: break;
    }
  // The second press of a double click starts no drag, but it has already been offered to the
  // toolbar, so quick clicks on a button all count.
  if (AShift.Contains(ssDouble)) return;
  // A marker, then a cursor, under the press is dragged rather than zoomed.
  for (int32_t g = 0; g < FMarkerGroups->Count(); ++g) {
    TWYScopeMarkerGroup* group = FMarkerGroups->GetNoLockItem(g);
    if (!group->Draggable()) continue;
    if (const int32_t hit = group->HitTest(X, Y); hit >= 0) {
      FDragGroup = group, FDragMarker = hit;
      const TWYScopeMarker m = group->Marker(hit);
      const TPoint p = GetPositionOf(m.X, m.Y);
      // The distance from the pointer to the marker's point is kept through the drag; without it
      // the marker would jump to the pointer on the first move.
      FDragOffset = TPoint{X - p.X, Y - p.Y};
      return;
    }
  }
  // Backwards, as the cursor painted last lies on top.
  for (int32_t i = FCursors->Count(); i-- > 0;) {
    TWYDisplayCursor* cursor = FCursors->GetNoLockItem(i);
    if (!cursor->Draggable()) continue;
    const TPoint p = GetPositionOf(cursor->X(), cursor->Y());
    if ((cursor->Kind() != ckHorizontal && std::abs(X - p.X) <= KCursorGrip) ||
        (cursor->Kind() != ckVertical && std::abs(Y - p.Y) <= KCursorGrip)) {
      FDragCursor = cursor;
      // The offset is 0 along a direction the cursor has no line for, where its position plays no
      // part.
      FDragOffset = TPoint{cursor->Kind() != ckHorizontal ? X - p.X : 0, cursor->Kind() != ckVertical ? Y - p.Y : 0};
      return;
    }
  }
  double dx, dy;
  // The converted values aren't used; the call only tells whether the press lies inside the plot.
  if (!FZooming->Mouse() || !PixelToData(X, Y, dx, dy)) return;
  FDragging = true;
  FDragStart = FDragEnd = TPoint{X, Y};
}

void TWYScope::DragItemGoes(TCollectionItem* AItem) {
  // Forgets the item without calling its drag handlers, as it is about to be destroyed.
  if (AItem == FDragCursor) FDragCursor = nullptr;
  if (AItem == FDragGroup) FDragGroup = nullptr, FDragMarker = -1;
}

bool TWYScope::DragTargetStays() {
  // The group may have lost markers since the press. An index past its end stops the drag here,
  // before SetMarker would throw on it.
  if (FDragGroup && (FDragMarker < 0 || FDragMarker >= FDragGroup->Count())) FDragGroup = nullptr, FDragMarker = -1;
  return FDragCursor || FDragGroup;
}

void TWYScope::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  inherited::MouseMove(AShift, X, Y);
  const bool shown = FToolbarShown;
  // A move over the scope brings up the toolbar, which CMMouseLeave hides again.
  FToolbarShown = true;
  if (FDragging) FDragEnd = TPoint{X, Y};
  if (DragTargetStays()) {
    // The dragged point stays on the plot, where it is seen and can be taken
    // again, however far past its edges the pointer goes.
    const TRect r = PlotRect();
    double ax, ay;
    // Both conversions use right and bottom less one, the last pixels inside the plot.
    GetAxisValueAt(std::clamp(X - FDragOffset.X, r.Left, r.Right - 1), std::clamp(Y - FDragOffset.Y, r.Top, r.Bottom - 1),
                   ax, ay);
    if (FDragGroup) FDragGroup->SetMarker(FDragMarker, ax, ay);
    if (FDragCursor) {
      if (FDragCursor->Kind() != ckHorizontal) FDragCursor->SetX(ax);
      if (FDragCursor->Kind() != ckVertical) FDragCursor->SetY(ay);
    }
  }
  // Item drags have already repainted through their setters, so this is needed only for the band
  // or for a toolbar that has just appeared.
  if (FDragging || !shown) Invalidate();
}

void TWYScope::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  inherited::MouseUp(AButton, AShift, X, Y);
  if (AButton == mbLeft && DragTargetStays()) {
    // Takes the item to the release position first, so that the handlers report the final place.
    MouseMove(AShift, X, Y);
    EndItemDrag();
    return;
  }
  if (!FDragging || AButton != mbLeft) return;
  FDragging = false;
  const TRect r = PlotRect();
  double ax, ay, bx, by;
  // More than 2 pixels in both directions are needed; a click, or a drag along one axis only, just
  // removes the band.
  if (std::abs(X - FDragStart.X) > 2 && std::abs(Y - FDragStart.Y) > 2 &&
      PixelToData(std::clamp(FDragStart.X, r.Left, r.Right - 1), std::clamp(FDragStart.Y, r.Top, r.Bottom - 1), ax, ay) &&
      PixelToData(std::clamp(X, r.Left, r.Right - 1), std::clamp(Y, r.Top, r.Bottom - 1), bx, by))
    ZoomTo(ax, bx, ay, by);
  // Needed even when ZoomTo did nothing, or the band would stay on screen.
  Invalidate();
}

void TWYScope::EndItemDrag() {
  if (!DragTargetStays()) return;
  // The drag state is emptied before the handlers run, so one that deletes the item or calls back
  // into the scope finds no drag in progress.
  TWYDisplayCursor* cursor = std::exchange(FDragCursor, nullptr);
  TWYScopeMarkerGroup* group = std::exchange(FDragGroup, nullptr);
  const int32_t index = std::exchange(FDragMarker, -1);
  // The handlers may edit the groups and cursors (or free them).
  if (cursor && cursor->OnMouseUp) cursor->OnMouseUp(cursor);
  if (group && group->OnMarkerDrag) {
    const TWYScopeMarker m = group->Marker(index);
    group->OnMarkerDrag(group, index, m.X, m.Y);
  }
}

void TWYScope::CMCancelMode(TMessage& M) {
  inherited::CMCancelMode(M);
  // The mouse lost without a release: the band goes, zooming nothing; a
  // dragged cursor or marker stays where it was taken to and reports as on
  // a release. Either drag held on and went on following the bare pointer.
  FDragging = false;
  EndItemDrag();
  if (!ComponentState().Contains(csDestroying)) Invalidate();
}

void TWYScope::DblClick() {
  inherited::DblClick();
  // Ends a band before the reset, so that a release afterwards can't zoom again.
  FDragging = false;
  if (FZooming->Mouse()) ResetZoom();
}

bool TWYScope::DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) {
  if (inherited::DoMouseWheel(AShift, AWheelDelta, AMousePos)) return true;
  if (!FZooming->Wheel() || AWheelDelta == 0) return false;
  const TPoint p = ScreenToClient(AMousePos);
  double x, y;
  // With the pointer outside the plot the zoom goes about the middle of the X range.
  if (!PixelToData(p.X, p.Y, x, y)) {
    double x0, x1, y0, y1;
    ShownRange(x0, x1, y0, y1);
    x = (x0 + x1) / 2;
  }
  // Only the sign of the delta counts. The factors are reciprocal, so one step in and one out
  // about the same point lead back to the old range, apart from rounding. The Y range stays.
  ZoomAbout(AWheelDelta > 0 ? 0.8 : 1.25, x, false);
  return true;
}

void TWYScope::KeyDown(uint16_t& AKey, TShiftState AShift) {
  inherited::KeyDown(AKey, AShift);
  if (!FZooming->Keyboard()) return;
  double x0, x1, y0, y1;
  ShownRange(x0, x1, y0, y1);
  switch (AKey) {
    case VK_ADD:
    case VK_OEM_PLUS: ZoomAbout(0.5, (x0 + x1) / 2, true); break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: ZoomAbout(2.0, (x0 + x1) / 2, true); break;
    case VK_ESCAPE:
    case VK_HOME: ResetZoom(); break;
    default: return;
  }
  // Marks the key as used; keys that match no case return above with their value intact.
  AKey = 0;
}

void TWYScope::CMMouseLeave(TMessage& M) {
  inherited::CMMouseLeave(M);
  FToolbarShown = false;
  Invalidate();
}

} // namespace Korvane
