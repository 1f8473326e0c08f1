/*
 * Shows several channels as one scrolling waterfall picture, each channel painting its rows in its
 * own colour and the colours adding up. A channel's pin handler queues rows in the channel's
 * store. UpdateIntBuffers then moves them to the drawn rows, or to the hold list while the plot is
 * held, and the data view paints them by scrolling or by populating the picture anew. Rate,
 * domains and row sizes are cached and must be invalidated when channels, their order or
 * visibility change. Shared rows are read and changed under the plot's lock followed by its
 * critical section, in that order.
 */
#include "HKMultiWaterfall.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "HKMultiWaterfallPropertiesFormUnit.h"
#include "Korvane.MainThread.h"
#include "RZPinList.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"
#include "WYDataPins.h"
#include "WYStreamTypes.h"

namespace Korvane {

// Red is in the low byte, so the first entry, 0x0000FF, is red. The order matters: LeastUsedColor
// settles ties in favour of the earlier entry.
const std::vector<TColor> HKChannelColors = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xF0FBFF, 0x008080,
                                             0xFFFFFF, 0xC0C0C0, 0x800080, 0xFF00FF, 0xFFFF00, 0x808000, 0x800000};

namespace {


// Shifts of 0, 8 and 16 give red, green and blue of a TColor. For 0x0000FF they give 255, 0 and 0.
uint8_t ByteOf(TColor AColor, int AShift) { return uint8_t((uint32_t(AColor) >> AShift) & 0xFF); }

// The sample count of the oldest drawn row that has samples (0: none has):
// an empty row paints nothing and sizes nothing.
uint32_t RowSize(const TWYWaterfallBuffers& AStore) {
  // Null rows are passed over like empty ones. Draw() is walked from the oldest row, so with row
  // sizes 0, 512, 256 the result is 512.
  for (const Ref<IWYRealBuffer>& row : AStore.Draw())
    if (row && row->GetSize() > 0) return row->GetSize();
  return 0;
}

// The sample count of a channel's drawn rows (0: it draws none, hidden or no
// row with samples yet); such a channel holds no other back.
uint32_t DrawnRowSize(THKMultiWaterfallChannel* AChannel) {
  // Callers hold the plot's section, since the rows and the cached sample count both change under
  // it.
  return AChannel->Visible() && AChannel->Store().DrawCount() > 0 ? AChannel->DrawnRowSamples() : 0;
}

// The plot's lock, then its critical section: the lock order every side
// keeps (a pin's handler runs inside the plot's lock and may take the
// section; the plot's lock is re-entrant, so nested property reads inside the
// section never wait for a handler that waits for the section).
class THKPlotSection {
public:
  // Members are initialised in the order they are declared and destroyed in reverse, so the lock
  // is taken before the section and released after it. Swapping the two declarations would break
  // the lock order.
  explicit THKPlotSection(THKMultiWaterfall* APlot)
      : FLock(APlot->Lock()->ReadLock()), FSection(APlot->CriticalSection()) {}

private:
  Ref<ILockSection> FLock;
  TCriticalSectionLock FSection;
};

} // namespace

// ---------------------------------------------------------------------------
// Channel data

KV_CLASS_IMPL(TWYMultiWaterfallChannelData)

double TWYMultiWaterfallChannelData::GetSampleRate() { return FChannel ? FChannel->SampleRate() : 0; }
// With no channel behind it this object goes quiet: reads give 0 or an empty list and writes do
// nothing. Callers therefore need no test of their own.
void TWYMultiWaterfallChannelData::SetSampleRate(double AValue) {
  if (FChannel) FChannel->SetSampleRate(AValue);
}
// The row takes the same way as one from the input pin: it is queued by AddBuffer and drawn only
// after the next UpdateIntBuffers.
void TWYMultiWaterfallChannelData::IntAddData(const Ref<IWYRealBuffer>& ABuffer) {
  if (FChannel) FChannel->AddBuffer(ABuffer);
}
void TWYMultiWaterfallChannelData::IntSetData(uint32_t AIndex, const Ref<IWYRealBuffer>& ABuffer) {
  if (FChannel) FChannel->SetBuffer(AIndex, ABuffer);
}
std::vector<Ref<IWYRealBuffer>> TWYMultiWaterfallChannelData::IntGetData() {
  return FChannel ? FChannel->GetData() : std::vector<Ref<IWYRealBuffer>>();
}
std::vector<Ref<IWYRealBuffer>> TWYMultiWaterfallChannelData::IntGetDrawData() {
  return FChannel ? FChannel->GetDrawData() : std::vector<Ref<IWYRealBuffer>>();
}
void TWYMultiWaterfallChannelData::Clear() {
  if (FChannel) FChannel->Clear();
}

// ---------------------------------------------------------------------------
// Level view

KV_CLASS_IMPL(TWYChannelDisplayLevelView)
KV_PUBLISHED(TWYChannelDisplayLevelView) {
  Published.Unit("HKMultiWaterfall")
      .Property("LevelLabel", &TWYChannelDisplayLevelView::LevelLabel, &TWYChannelDisplayLevelView::SetLevelLabel);
}

// Its changes repaint the whole picture; no lock is taken (the row store's
// range changes report from inside the plot's critical section).
TWYChannelDisplayLevelView::TWYChannelDisplayLevelView(THKMultiWaterfall* APlot, THKMultiWaterfallChannel* AChannel)
    : TWYAxisDisplayLevelView(
          APlot, AChannel->Lock(),
          [APlot] {
            // The flag is set before SmallChange, so the repaint that follows finds it in
            // TestSetNeedsRedraw. Merely scrolling would leave the old columns in the old colours.
            APlot->FullRedraw = true;
            APlot->SmallChange();
          },
          [AChannel] { return AChannel->GetCurrentMinLevel(); }, [AChannel] { return AChannel->GetCurrentMaxLevel(); }),
      FChannel(AChannel),
      FLevelLabel{this, FLock, [this] { InvalidateDraw(); }} {}

// Hiding a channel hides its level view as well, whatever the view's own setting says.
bool TWYChannelDisplayLevelView::IsVisible() { return FChannel->Visible() && TWYAxisDisplayLevelView::IsVisible(); }

TColor TWYChannelDisplayLevelView::CalculateDefault(double AValue, double AMaxValue) {
  const double r = Ratio(AValue, AMaxValue);
  const TColor c = FChannel->Color();
  return RGB(uint8_t(Round(ByteOf(c, 0) * r)), uint8_t(Round(ByteOf(c, 8) * r)), uint8_t(Round(ByteOf(c, 16) * r)));
}

// The button settings belong to the plot, so all channels share one set.
TWYViewButtonSettings* TWYChannelDisplayLevelView::GetButtonSettings() {
  return FChannel->Plot() ? FChannel->Plot()->ChannelButtons() : nullptr;
}

// Gives a picture word, which has blue in the low byte where a TColor has red. Gray mode goes
// before a colour list, and the list before the channel colour. A red channel, 0x0000FF, at full
// ratio yields 0xFF0000.
uint32_t TWYChannelDisplayLevelView::MapColor(bool AGray, bool AList, TColor AColor, double AValue,
                                              double AMaxValue) const {
  if (AGray) return uint32_t(GrayValueToColor(AValue, AMaxValue));
  // ListColor answers in TColor order, so red and blue are swapped here. A gray has equal red and
  // blue and needs no swap.
  if (AList) return WYSwapRedBlue(uint32_t(ListColor(AValue, AMaxValue)));
  // r within 0..1: the bytes round half to even, as Round does, without its range checks.
  const double r = Ratio(AValue, AMaxValue);
  const auto scaled = [r](uint8_t AByte) { return uint8_t(std::nearbyint(AByte * r)); };
  // Blue, green, red of the channel colour scaled, as red, green, blue bytes.
  return uint32_t(RGB(scaled(ByteOf(AColor, 16)), scaled(ByteOf(AColor, 8)), scaled(ByteOf(AColor, 0))));
}

uint32_t TWYChannelDisplayLevelView::ValueToColorGBR(double AValue, double AMaxValue) {
  return MapColor(GrayMode(), CachedColorCount() > 1, FChannel->Color(), AValue, AMaxValue);
}

// Mode and channel colour are read once and captured by value, so painting a row doesn't fetch
// them for each pixel and uses one colour throughout. The function also captures this view, which
// has to outlive it; take a new one after the settings change.
TFunc<double, double, uint32_t> TWYChannelDisplayLevelView::ColorMapper() {
  const bool gray = GrayMode(), list = CachedColorCount() > 1;
  const TColor color = FChannel->Color();
  return [this, gray, list, color](double AValue, double AMaxValue) {
    return MapColor(gray, list, color, AValue, AMaxValue);
  };
}

String TWYChannelDisplayLevelView::GetLabelText() { return FChannel->Name(); }

// ---------------------------------------------------------------------------
// Channel

KV_CLASS_IMPL(THKMultiWaterfallChannel)
KV_PUBLISHED(THKMultiWaterfallChannel) {
  // The name without a default: a channel is made with a name of its own, so
  // an empty one is stored as such (left out, it read back as that name).
  Published.Unit("HKMultiWaterfall")
      .Property("Name", &THKMultiWaterfallChannel::Name, &THKMultiWaterfallChannel::SetName)
      .Property("InputPin", &THKMultiWaterfallChannel::InputPin)
      .Property("Levels", &THKMultiWaterfallChannel::Levels, &THKMultiWaterfallChannel::SetLevels)
      .Property("Color", &THKMultiWaterfallChannel::Color, &THKMultiWaterfallChannel::SetColor)
      .Stored(&THKMultiWaterfallChannel::IsColorStored)
      .Alias<TColorAlias>()
      // After Name: a load renames the pin to the name when it can.
      .Property("PinName", &THKMultiWaterfallChannel::PinName, &THKMultiWaterfallChannel::SetPinName)
      .Stored(&THKMultiWaterfallChannel::IsPinNameStored);
}

// A reader makes the channels in their stored order, each taking the least
// used colour of those before it: the colour is stored unless it is that one
// (the colour given when the channel was made may have been another, as the
// channels before it had other colours then).
bool THKMultiWaterfallChannel::IsColorStored() const {
  // Index() is the number of channels before this one, so just those are counted. With channel 0
  // red, channel 1 would be given green on loading; if it is green its colour is left out, if it
  // is blue it is stored. A channel outside a channel collection stores its colour in any case.
  auto* channels = dynamic_cast<THKMultiWaterfallChannels*>(Collection());
  return !channels || Color() != channels->LeastUsedColor(Index(), nullptr);
}

THKMultiWaterfallChannel::THKMultiWaterfallChannel(TCollection* ACollection)
    : TWYOptionalDisplayCollectionItem(ACollection) {
  // FPlot stays null when the collection is of another kind. Several methods test for that, while
  // those that take the plot's section need a plot.
  if (auto* channels = dynamic_cast<THKMultiWaterfallChannels*>(ACollection)) FPlot = channels->Plot();
  FData = New<TWYMultiWaterfallChannelData>(this);
  FLevels = TWYChannelDisplayLevelView::Create(FPlot, this);
  if (FPlot) {
    auto& views = FPlot->Views();
    // Removing the view before adding it keeps it in the list once, and at the end, where the
    // newest channel belongs.
    views.erase(std::remove(views.begin(), views.end(), FLevels), views.end());
    views.push_back(FLevels);
    FPlot->Rebuild = true;
  }
}

THKMultiWaterfallChannel::~THKMultiWaterfallChannel() {
  // The data object points back at this channel, so it is detached before the channel's members
  // go.
  FData->Detach();
  FreeObject(FLevels);
}

// Null until AfterConstruction has run, and for good when the channel has no plot.
TWYRZComboRealIntMatrixSinkPin* THKMultiWaterfallChannel::InputPin() const { return FInputPin.Get(); }

void THKMultiWaterfallChannel::AfterConstruction() {
  inherited::AfterConstruction();
  if (!FPlot) return;
  // The handler captures this channel, so the pin must be disconnected before the channel is
  // destroyed; BeforeDestruction does that.
  FInputPin = TWYRZComboRealIntMatrixSinkPin::Create(
      FPlot, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin* APin, TRZBasicPin* AOther, IRZDataStream* AHandler, const TGUID& AType,
             const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
        return InputHandler(APin, AOther, AHandler, AType, AOperation, AState);
      });
  FInputPin->SetIgnoreUpstream(true);
  // "Channel" and the pin count; a name a deletion left taken is passed over.
  TRZPinList* pins = FPlot->InputPins();
  // Starting from the count is only a first guess. With Channel0, Channel1 and Channel2, deleting
  // Channel0 leaves two pins; Channel2 is taken, so the new pin becomes Channel3.
  int32_t number = pins->GetCount();
  while (pins->IndexOfName("Channel" + IntToStr(number)) >= 0) ++number;
  FName = "Channel" + IntToStr(number);
  pins->AddNamed(FName, FInputPin.Get());
  // Each cursor has one X and one Y output pin per channel, so a new channel makes the cursors add
  // a pair.
  if (THKMultiWaterfallCursors* cursors = FPlot->Cursors()) cursors->UpdatePins();
}

void THKMultiWaterfallChannel::BeforeDestruction() {
  // Must come before the cursors are updated: the channel may still stand in the collection, and
  // LiveChannelCount leaves it out by this flag alone.
  FLeaving = true;
  if (FPlot) {
    // The pin is cut off first, before the view and the pin list entry go, so that no further rows
    // are delivered to a channel being taken apart.
    if (FInputPin) FInputPin->Disconnect();
    auto& views = FPlot->Views();
    views.erase(std::remove(views.begin(), views.end(), FLevels), views.end());
    FPlot->Rebuild = true;
    // The cursors bring their pins to the channels that stay.
    if (THKMultiWaterfallCursors* cursors = FPlot->Cursors(); cursors && !FPlot->ComponentState().Contains(csDestroying))
      cursors->UpdatePins();
    if (FInputPin && FPlot->InputPins()) FPlot->InputPins()->Remove(FInputPin.Get());
  }
  inherited::BeforeDestruction();
}

String THKMultiWaterfallChannel::PinName() const { return FInputPin ? FInputPin->GetName() : String(); }

// A name held by another pin is refused without notice and the old one stays. The pin's own name
// is allowed through, and an empty name is ignored.
void THKMultiWaterfallChannel::SetPinName(const String& AValue) {
  if (!FPlot || !FInputPin || AValue.empty()) return;
  TRZPinList* pins = FPlot->InputPins();
  const int32_t own = pins->IndexOf(FInputPin.Get());
  const int32_t taken = pins->IndexOfName(AValue);
  if (own >= 0 && (taken < 0 || taken == own)) pins->Rename(own, AValue);
}

void THKMultiWaterfallChannel::SetColor(TColor AValue) {
  // Repainting and the change notice depend on the setter's result, so setting the colour it
  // already has costs nothing.
  if (FLock->GetAccess()->Setter(FColor, AValue)) {
    FLevels->InvalidateDraw();
    Changed(false);
  }
}

// Makes the colour both the current one and the default. Unlike SetColor it reports no change, as
// it is called from the collection's own notification. The lock is released before the view is
// invalidated.
void THKMultiWaterfallChannel::SetColorDefault(TColor AValue) {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    FDefaultColor = FColor = AValue;
  }
  FLevels->InvalidateDraw();
}

void THKMultiWaterfallChannel::SetIndex(int32_t AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  const int32_t old = Index();
  inherited::SetIndex(AValue);
  // The index is read back rather than taken from the argument, so pins and views follow the place
  // the channel really got.
  const int32_t now = Index();
  if (!FPlot || old == now) return;
  // The pin moves as the channel did (the ones between shift a place), so the
  // pins stand in the channel order.
  TRZPinList* pins = FPlot->InputPins();
  // Neighbouring swaps carry the pin along without disturbing the order of the others. Moving 0 to
  // 2 in A B C gives B A C, then B C A. Both places must exist in the pin list, or no pin is
  // moved.
  if (old < pins->GetCount() && now < pins->GetCount())
    for (int32_t i = old, step = now > old ? 1 : -1; i != now; i += step) pins->Swap(i, i + step);
  // The level views follow the channel order.
  auto& views = FPlot->Views();
  views.clear();
  for (int32_t i = 0; i < FPlot->Channels()->Count(); ++i) views.push_back(FPlot->Channels()->GetNoLockItem(i)->Levels());
  // The plot's domain is the first shown channel's that has one: the order counts.
  FPlot->InvalidateFreq();
  FPlot->Rebuild = true;
  FPlot->SmallChange();
}

// The pin takes the channel's name only when no pin bears it yet. That also covers the pin already
// having it, and a clash leaves the pin's old name in place.
void THKMultiWaterfallChannel::InvalidateItem() {
  if (FPlot && FInputPin) {
    const int32_t index = FPlot->InputPins()->IndexOf(FInputPin.Get());
    if (index >= 0 && FPlot->InputPins()->IndexOfName(Name()) < 0) FPlot->InputPins()->Rename(index, Name());
  }
  Invalidate();
}

void THKMultiWaterfallChannel::SetVisible(bool AValue) {
  inherited::SetVisible(AValue);
  if (FPlot) {
    FPlot->FullRedraw = true;
    // Rate and domain are worked out from visible channels only, so showing or hiding one may
    // change either.
    FPlot->InvalidateFreq();
  }
  FLevels->InvalidateDraw();
}

void THKMultiWaterfallChannel::Invalidate() {
  if (FPlot) FPlot->InvalidateRecalc();
}

// A start operation sets the rate and domains and empties the channel; a supplied buffer is turned
// into one or more rows. Other operations, and a supply without a value, are ignored. The data
// type chooses the conversion.
TRZNotifyResult THKMultiWaterfallChannel::InputHandler(TRZBasicPin*, TRZBasicPin*, IRZDataStream*,
                                                       const TGUID& ADataType,
                                                       const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
  if (RZOperationAs<TRZStartOperation>(AOperation)) {
    auto* rate = RZOperationAs<TRZStartRateOperation>(AOperation);
    // A start that carries no rate gets 10000, the same value CalcSampleRate falls back on when no
    // channel has a usable rate.
    FSampleRate = rate ? rate->Rate : 10000.0;
    FFrequencyDomain = RZOperationAs<TRZStartSpectrumOperation>(AOperation) != nullptr;
    FIntensityDomain = RZOperationAs<TRZStartIntensityOperation>(AOperation) != nullptr;
    // Rows from before the start belong to the earlier rate and domain, so they are dropped before
    // new ones come.
    Clear();
    if (FPlot) FPlot->InvalidateFreq();
    return TRZNotifyResult();
  }
  auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!supplied || !supplied->Value) return TRZNotifyResult();
  const Ref<IWYData>& data = supplied->Value;
  if (ADataType == IRZWYRealStream::IID) {
    AddBuffer(Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(data)));
  } else if (ADataType == IRZWYIntegerStream::IID) {
    if (Ref<IWYDataBuffer> buffer = data.Query<IWYDataBuffer>()) {
      const auto* values = reinterpret_cast<const int32_t*>(buffer->ByteRead());
      // The size is in bytes and a sample is a 32-bit integer, so 4096 bytes make a row of 1024
      // samples.
      AddBuffer(Ref<IWYRealBuffer>(TWYRealBuffer::CreateIntegerData(values, buffer->GetByteSize() / 4, 1)));
    }
  } else if (ADataType == IRZWYRealMatrixStream::IID) {
    if (Ref<IWYRealBufferArray> list = data.Query<IWYRealBufferArray>()) {
      // Each list item becomes a row of its own, added in list order, so the last item ends up as
      // the newest row.
      for (int32_t i = 0; i < list->GetCount(); ++i) AddBuffer(list->GetItem(i));
    } else if (Ref<IWYRealMatrixBuffer> matrix = data.Query<IWYRealMatrixBuffer>()) {
      const int32_t rows = matrix->GetRows(), cols = matrix->GetCols();
      const double* values = matrix->Read();
      // The values lie row after row, so with 512 columns row 3 starts at value 1536. The offset
      // is multiplied as size_t, since a large matrix could overflow 32 bits. A matrix without
      // columns adds nothing.
      for (int32_t r = 0; r < rows && cols > 0; ++r)
        AddBuffer(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(values + size_t(r) * size_t(cols), uint32_t(cols))));
    }
  } else if (dynamic_cast<TWYMemoryBuffer*>(data.Get())) {
    // Other data types are accepted only when the data is a memory buffer; anything else is
    // dropped silently.
    AddBuffer(Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(data)));
  }
  return TRZNotifyResult();
}

// Only queues the row, so the pin's thread does no painting work. NewData is set after the row is
// in the queue, so whoever reacts to the flag finds the row there.
void THKMultiWaterfallChannel::AddBuffer(const Ref<IWYRealBuffer>& ABuffer) {
  if (!ABuffer || !FPlot) return;
  FStore.AddIncoming(ABuffer, FPlot->HistoryLength());
  FPlot->NewData = true;
}

// Moves queued rows on to the drawn rows or the hold list. The plot makes this call for its
// channels, which is why FPlot is used without a test.
void THKMultiWaterfallChannel::UpdateIntBuffers() {
  Ref<ILockSection> section = FLock->WriteLock();
  THKPlotSection plot(FPlot);
  const uint32_t history = FPlot->HistoryLength();
  // A history made shorter takes the oldest rows off at once (the level
  // range then covers the rows shown), not only when the next row comes.
  const size_t drawn = FStore.Draw().size();
  if (FStore.Trim(history)) FLevels->MainViewScrolled(true);
  // Trimming may have removed the very row the cached sample count came from, so the count is
  // worked out again when next asked for.
  if (FStore.Draw().size() != drawn) FDrawnRowSamplesValid = false;
  for (const Ref<IWYRealBuffer>& row : FStore.TakeIncoming()) {
    // While held, rows are set aside and the picture stands still. Otherwise rows set aside
    // earlier are released first; adding the new row ahead of them would put the rows out of their
    // order of arrival.
    if (FPlot->Held()) {
      FStore.AddHold(row, history);
    } else {
      FPlot->PopulateDrawBuffers();
      AddHoldBuffer(row);
    }
  }
}

// The one way a new row joins the drawn rows, used for fresh rows and for rows released from a
// hold. Besides adding the row it keeps the cached sample count and the Y axis in step.
void THKMultiWaterfallChannel::AddHoldBuffer(const Ref<IWYRealBuffer>& ABuffer) {
  THKPlotSection plot(FPlot);
  FPlot->DataChanged = true;
  // Kept only to be compared with the front row later. AddDraw may let go of this row, so the
  // pointer must not be read through after that call.
  const IWYRealBuffer* oldest = FStore.Draw().empty() ? nullptr : FStore.Draw().front().Get();
  if (FStore.AddDraw(ABuffer, FPlot->HistoryLength())) FLevels->MainViewScrolled(true);
  // The row that joins is the oldest with samples only when no row before had
  // any; when the oldest row left (the history full, or a clear made while
  // held emptied the rows), the oldest with samples is looked for again.
  if (FDrawnRowSamplesValid) {
    // A cached 0 means that no drawn row had samples. After two empty rows, one of 512 makes the
    // count 512; a following row of 256 leaves it there while the oldest row stays.
    if (FDrawnRowSamples == 0) {
      if (ABuffer && ABuffer->GetSize() > 0) FDrawnRowSamples = ABuffer->GetSize();
    } else if (FStore.Draw().empty() || FStore.Draw().front().Get() != oldest) {
      FDrawnRowSamplesValid = false;
    }
  }
  // A count of 0 is not passed on, so the axis keeps its last size while the channel has only
  // empty rows.
  if (const uint32_t samples = DrawnRowSamples(); samples > 0) FPlot->YAxis()->SetSamples(samples);
}

// Saves a walk over the rows at each size query. Since 0 is a proper result, a separate flag tells
// whether the value holds. Code that changes the drawn rows must clear the flag or update the
// count, as AddHoldBuffer, SetBuffer, Clear and UpdateIntBuffers do.
uint32_t THKMultiWaterfallChannel::DrawnRowSamples() {
  if (!FDrawnRowSamplesValid) {
    FDrawnRowSamples = RowSize(FStore);
    FDrawnRowSamplesValid = true;
  }
  return FDrawnRowSamples;
}

void THKMultiWaterfallChannel::SetBuffer(uint32_t AIndex, const Ref<IWYRealBuffer>& ABuffer) {
  THKPlotSection plot(FPlot);
  const bool changed = FStore.SetRow(AIndex, ABuffer, FPlot->Held());
  FDrawnRowSamplesValid = false;
  if (changed) FLevels->MainViewScrolled(true);
  // The replaced row may lie anywhere in the picture, where scrolling would never repaint it, so
  // the whole picture is asked for.
  FPlot->FullRedraw = true;
  FPlot->SmallChange();
}

// The list is gathered under the plot's section and returned by value, so the caller may walk it
// afterwards without a lock. The rows themselves are shared, not copied.
std::vector<Ref<IWYRealBuffer>> THKMultiWaterfallChannel::GetData() {
  THKPlotSection plot(FPlot);
  return FStore.Rows();
}

std::vector<Ref<IWYRealBuffer>> THKMultiWaterfallChannel::GetDrawData() {
  THKPlotSection plot(FPlot);
  return FStore.DrawRows();
}

// Empties the rows and sets the fill position back to 0. The inner block releases the plot's
// section before SmallChange is called. Without a plot nothing happens.
void THKMultiWaterfallChannel::Clear() {
  if (!FPlot) return;
  {
    THKPlotSection plot(FPlot);
    FStore.Clear(FPlot->Held());
    FDrawnRowSamplesValid = false;
    FPlot->DataView()->FillPosition = 0;
    FPlot->FullRedraw = true;
  }
  FPlot->SmallChange();
}

// The running extremes change under the plot's critical section (a start on
// the pin's thread clears them): read under it too, the axis settings before
// it (the lock order: plot lock, then the section).
double THKMultiWaterfallChannel::GetCurrentMaxLevel() {
  TWYDisplayLevelAxis* axis = FLevels->LevelAxis();
  const double fixed = axis->Max();
  if (!axis->AutoRange()) return fixed;
  std::optional<TCriticalSectionLock> section;
  if (FPlot) section.emplace(FPlot->CriticalSection());
  // With automatic range the largest value of the rows counts. An empty queue means there are no
  // values yet, so the axis setting stands in. The section is optional because a channel may have
  // no plot.
  return !FStore.MaxQueue.Empty() ? FStore.Maximum : fixed;
}

double THKMultiWaterfallChannel::GetCurrentMinLevel() {
  TWYDisplayLevelAxis* axis = FLevels->LevelAxis();
  const double fixed = axis->Min();
  if (!axis->AutoRange()) return fixed;
  std::optional<TCriticalSectionLock> section;
  if (FPlot) section.emplace(FPlot->CriticalSection());
  return !FStore.MinQueue.Empty() ? FStore.Minimum : fixed;
}

// GetCurrentMinLevel enters the critical section a second time on this thread, which a critical
// section permits.
bool THKMultiWaterfallChannel::GetValueAt(int32_t X, int32_t Y, double& AValue) {
  THKPlotSection plot(FPlot);
  return FPlot->GetValueAtInt(FStore, GetCurrentMinLevel(), X, Y, AValue);
}

// ---------------------------------------------------------------------------
// Channels

KV_CLASS_IMPL(THKMultiWaterfallChannels)

THKMultiWaterfallChannels::THKMultiWaterfallChannels(THKMultiWaterfall* APlot)
    : TTypedCollection<THKMultiWaterfallChannel>(APlot, APlot ? APlot->Lock() : nullptr), FPlot(APlot) {}

void THKMultiWaterfallChannels::Update(TCollectionItem* AItem) {
  TTypedCollection<THKMultiWaterfallChannel>::Update(AItem);
  // While the plot is being destroyed no recalculation is started, as the parts it would use are
  // going away.
  if (FPlot && !FPlot->ComponentState().Contains(csDestroying)) FPlot->InvalidateRecalc();
}

// The first of the least used candidates among the first ACount channels
// but AExcept (the search starts from red).
TColor THKMultiWaterfallChannels::LeastUsedColor(int32_t ACount, TCollectionItem* AExcept) const {
  // Only a strictly lower count replaces the best, so the first of equals wins. With no channels
  // the answer is red; with one red and one green it is 0xFF0000, blue.
  TColor best = HKChannelColors[0];
  int32_t bestCount = 22000;
  for (TColor candidate : HKChannelColors) {
    int32_t count = 0;
    // The second test lets ACount exceed the number of channels without reading past the end.
    for (int32_t i = 0; i < ACount && i < Count(); ++i)
      if (Items(i) != AExcept && static_cast<THKMultiWaterfallChannel*>(Items(i))->Color() == candidate) ++count;
    if (count < bestCount) {
      bestCount = count;
      best = candidate;
    }
  }
  return best;
}

void THKMultiWaterfallChannels::Notify(TCollectionItem* AItem, TCollectionNotification AAction) {
  TTypedCollection<THKMultiWaterfallChannel>::Notify(AItem, AAction);
  if (!FPlot) return;
  if (AAction == cnAdded) {
    // The new channel is in the list already and has some colour, so it is passed as the
    // exception; counting it would distort the choice.
    static_cast<THKMultiWaterfallChannel*>(AItem)->SetColorDefault(LeastUsedColor(Count(), AItem));
    FPlot->InvalidateRecalc();
  } else if (AAction == cnDeleting || AAction == cnExtracting) {
    // The departing channel may have supplied the plot's rate or domain, and its colour is still
    // mixed into the picture, so both are marked for renewal.
    FPlot->InvalidateFreq();
    FPlot->FullRedraw = true;
  }
}

// ---------------------------------------------------------------------------
// Cursors

KV_CLASS_IMPL(THKMultiWaterfallCursor)
KV_PUBLISHED(THKMultiWaterfallCursor) {
  Published.Unit("HKMultiWaterfall")
      .Property("XOutputPins", &THKMultiWaterfallCursor::XOutputPins)
      .Property("YOutputPins", &THKMultiWaterfallCursor::YOutputPins);
}

THKMultiWaterfallCursor::THKMultiWaterfallCursor(TCollection* ACollection) : TWYBasicWaterfallCursor(ACollection) {
  TComponent* owner = nullptr;
  // With another kind of collection the owner stays null and the pin lists are created without
  // one.
  if (auto* cursors = dynamic_cast<TWYBasicDisplayCursors*>(ACollection)) owner = cursors->Engine();
  FXOutputPins = TRZPinList::Create(owner, Ref<IBasicLock>(FLock.Get()), TRZPinCategories{pcSource}, true);
  FYOutputPins = TRZPinList::Create(owner, Ref<IBasicLock>(FLock.Get()), TRZPinCategories{pcSource}, true);
  FXOutputPins->SetListName("XOutputPins");
  FYOutputPins->SetListName("YOutputPins");
}

THKMultiWaterfallCursor::~THKMultiWaterfallCursor() {
  // The pins' handlers capture this cursor, so connections are cut before it goes and can no
  // longer call into it.
  FXOutputPins->DisconnectAll();
  FYOutputPins->DisconnectAll();
}

void THKMultiWaterfallCursor::AfterConstruction() {
  inherited::AfterConstruction();
  // A cursor added later gets pins at once for the channels already present.
  UpdatePins();
}

THKMultiWaterfall* THKMultiWaterfallCursor::Plot() const { return dynamic_cast<THKMultiWaterfall*>(Engine()); }

// Brings both pin lists to one pin per live channel. Pins are added and removed at the end only,
// so pin i serves whichever channel now has index i. If channel 1 of three is deleted, XOutputPin2
// goes and XOutputPin1 carries the former channel 2. The X list's count drives both loops, so the
// two lists must stay equally long.
void THKMultiWaterfallCursor::UpdatePins() {
  THKMultiWaterfall* plot = Plot();
  if (!plot || !plot->Channels()) return;
  const int32_t channels = plot->LiveChannelCount();
  auto make = [&] {
    return TWYRZRealSourcePin::Create(
        plot, Ref<IBasicLock>(FLock.Get()), Ref<IBasicLock>(),
        [this](TRZBasicPin* APin, TRZBasicPin* AOther, IRZDataStream* AHandler, const TGUID& AType,
               const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
          return SourceDispatch(APin, AOther, AHandler, AType, AOperation, AState);
        },
        true, [this](TRZBasicPin* APin) { DoConnect(APin); }, TRZPinEvent());
  };
  while (FXOutputPins->GetCount() < channels) {
    const String number = IntToStr(FXOutputPins->GetCount());
    FXOutputPins->AddNamed("XOutputPin" + number, make());
    FYOutputPins->AddNamed("YOutputPin" + number, make());
  }
  while (channels < FXOutputPins->GetCount()) {
    FXOutputPins->Delete(FXOutputPins->GetCount() - 1);
    FYOutputPins->Delete(FYOutputPins->GetCount() - 1);
  }
}

// Sends each channel's cut at the cursor: pass 0 fills the X pins at the X position, pass 1 the Y
// pins at the Y position. Sending comes after the section is released, so receivers don't run
// while this thread holds the plot's section.
void THKMultiWaterfallCursor::UpdateCursorsData() {
  THKMultiWaterfall* plot = Plot();
  if (!plot) return;
  // The buffers cut under the plot's section, sent after it.
  std::vector<std::pair<TRZBasicPin*, Ref<IWYRealBuffer>>> sends;
  // These references keep the pins alive between leaving the section and sending, when the
  // channels, and with them the pins, may change.
  std::vector<Ref<TRZBasicPin>> keep;
  {
    THKPlotSection section(plot);
    // Channel and pin counts can differ for a while when a channel comes or goes, so only indexes
    // present in both are used.
    const int32_t channels = std::min(plot->Channels()->Count(), FXOutputPins->GetCount());
    for (int pass = 0; pass < 2; ++pass) {
      TRZPinList* pins = pass == 0 ? FXOutputPins.Get() : FYOutputPins.Get();
      for (int32_t i = 0; i < channels && i < pins->GetCount(); ++i) {
        THKMultiWaterfallChannel* channel = plot->Channels()->GetNoLockItem(i);
        Ref<IWYRealBuffer> buffer = pass == 0 ? plot->GetBufferAtXScale(channel->Store(), XPosition())
                                              : plot->GetBufferAtYScale(channel->Store(), YPosition());
        // An empty buffer is sent when there is no data at the cursor, so the receiver learns of
        // it instead of keeping the previous cut.
        if (!buffer) buffer = Ref<IWYRealBuffer>(TWYRealBuffer::Create());
        keep.emplace_back(pins->GetPin(i));
        sends.emplace_back(pins->GetPin(i), buffer);
      }
    }
  }
  for (auto& [pin, buffer] : sends)
    if (auto* real = dynamic_cast<TWYRZRealSourcePin*>(pin)) real->SubmitBuffer(buffer);
}

// ---------------------------------------------------------------------------
// Data view

KV_CLASS_IMPL(THKMultiWaterfallDataView)
KV_PUBLISHED(THKMultiWaterfallDataView) { Published.Unit("HKMultiWaterfall"); }

THKMultiWaterfallDataView::THKMultiWaterfallDataView(THKMultiWaterfall* APlot)
    : TWYBasicWaterfallDataView(APlot, APlot->Lock()), FPlot(APlot) {}

bool THKMultiWaterfallDataView::GetCurrentMouseValue() {
  bool found = false;
  for (int32_t i = 0; i < FPlot->Channels()->Count(); ++i) {
    THKMultiWaterfallChannel* channel = FPlot->Channels()->GetItem(i);
    double value = 0;
    THKPlotSection lock(FPlot);
    found = FPlot->GetValueAtInt(channel->Store(), channel->GetCurrentMinLevel(), MouseDataX, MouseDataY, value);
    // DrawHitPoint mixes its colour from these values. A channel with nothing under the mouse gets
    // 0, so no value from an earlier position remains.
    channel->MouseValue = found ? value : 0;
  }
  return found;
}

// Paints one row index for the visible channels. The first writes over what was there and the
// later ones add to it; if the first added too, the old picture would shine through.
void THKMultiWaterfallDataView::Populate(int32_t AIndex) {
  if (FPlot->GetBuffersCount() == 0) return;
  bool add = false;
  for (int32_t i = 0; i < FPlot->Channels()->Count(); ++i) {
    THKMultiWaterfallChannel* channel = FPlot->Channels()->GetItem(i);
    if (!channel->Visible()) continue;
    TWYChannelDisplayLevelView* levels = channel->Levels();
    THKPlotSection lock(FPlot);
    FPlot->PopulateOne(AIndex, levels->LevelScale(), channel->Store().Draw(),
                       levels->ColorMapper(), add);
    add = true;
  }
}

namespace {
// The most pixels the layers of all channels may hold together (256 MB);
// beyond, rows at different counts have the picture populated anew.
constexpr uint64_t KLayerPixels = uint64_t(1) << 26;
// The frames of rows at one count after which the layers go.
constexpr int32_t KLayerFrames = 30;
} // namespace

// The product is taken in 64 bits, and negative sizes count as 0 so they cannot turn into huge
// unsigned numbers. At 1920 by 1080 a layer has 2073600 pixels, so 32 visible channels fit within
// 67108864 and 33 do not.
bool THKMultiWaterfallDataView::LayersFit() const {
  int32_t visible = 0;
  for (int32_t i = 0; i < FPlot->Channels()->Count(); ++i)
    if (FPlot->Channels()->GetItem(i)->Visible()) ++visible;
  return uint64_t(visible) * uint64_t(std::max(FPlot->PictureWidth(), 0)) *
             uint64_t(std::max(FPlot->PictureHeight(), 0)) <= KLayerPixels;
}

// Keeps one picture layer per visible channel so that each can scroll by its own number of new
// rows, then adds the layers into the picture. True means the picture is up to date; false means
// it was not touched and the caller has to bring it up to date another way.
bool THKMultiWaterfallDataView::ScrollLayers() {
  THKPlotSection lock(FPlot);
  std::vector<THKMultiWaterfallChannel*> channels;
  for (int32_t i = 0; i < FPlot->Channels()->Count(); ++i)
    if (THKMultiWaterfallChannel* c = FPlot->Channels()->GetItem(i); c->Visible()) channels.push_back(c);
  const int32_t width = FPlot->PictureWidth(), height = FPlot->PictureHeight();
  const int32_t rows = int32_t(FPlot->GetBuffersCount());
  // Old layers are usable only for the same channels in the same order, at the same size, with no
  // full population since and no fewer rows. Otherwise their columns would no longer match the
  // rows.
  const bool valid = !FLayers.empty() && FLayerChannels == channels && FLayerPopulation == FPlot->PopulateAllCount() &&
                     FLayerWidth == width && FLayerHeight == height && rows >= FLayerRows;
  const bool differ = FPlot->NewRowsDiffer();
  const bool anyNew =
      std::any_of(channels.begin(), channels.end(), [](THKMultiWaterfallChannel* c) { return c->Store().NewRowCount > 0; });
  // Frames in which channels got the same number of new rows are counted, frames with no new rows
  // leave the count alone, and a difference starts it again.
  if (differ) FSharedScrolls = 0;
  else if (anyNew) ++FSharedScrolls;
  // Rows that came at one count for a second's frames: the picture scrolls
  // whole again (it is the layers' sum), the layers go.
  if (!valid || FSharedScrolls > KLayerFrames) {
    FLayers.clear();
    FLayerChannels.clear();
    // Sharing one scroll, the picture needs no layers (nor when it has no rows).
    if (!differ || channels.empty() || width <= 0 || height <= 0 || !LayersFit()) return false;
  }
  if (valid && rows == FLayerRows && !anyNew) return true;  // nothing new: the picture stands
  const size_t pixels = size_t(width) * size_t(height);
  if (!valid) FLayers.assign(channels.size(), std::vector<uint32_t>(pixels, 0u));
  for (size_t k = 0; k < channels.size(); ++k) {
    THKMultiWaterfallChannel* channel = channels[k];
    TWYChannelDisplayLevelView* levels = channel->Levels();
    const TWYLevelScale scale = levels->LevelScale();
    const TFunc<double, double, uint32_t> color = levels->ColorMapper();
    uint32_t* layer = FLayers[k].data();
    // The range is clipped to existing rows, so callers may pass empty or negative ranges.
    // Painting overwrites within the layer; the adding is done later, when the layers are summed.
    const auto paint = [&](int32_t AFrom, int32_t ATo) {
      for (int32_t i = std::max(AFrom, 0); i < std::min(ATo, rows); ++i)
        FPlot->PopulateOne(i, scale, channel->Store().Draw(), color, false, layer);
    };
    if (!valid) {
      // New layers have nothing to scroll, so all rows are painted once.
      paint(0, rows);
      continue;
    }
    // A row's column counts from the channel's newest row: the layer moves
    // left by this channel's new rows; the columns left of the rows shown
    // are empty, and those of rows not shown before are painted.
    const int32_t fresh = std::clamp(channel->Store().NewRowCount, 0, width);
    const int32_t shownFrom = width - rows;
    for (int32_t y = 0; y < height; ++y) {
      uint32_t* line = layer + size_t(y) * size_t(width);
      std::move(line + fresh, line + width, line);
      std::fill(line + width - fresh, line + width, 0u);
      std::fill(line, line + std::max(shownFrom, 0), 0u);
    }
    // Rows shown before now sit in columns [width - FLayerRows - fresh, width - fresh).
    const int32_t keptFrom = width - FLayerRows - fresh;
    for (int32_t y = 0; y < height; ++y) {
      uint32_t* line = layer + size_t(y) * size_t(width);
      if (keptFrom > shownFrom) std::fill(line + shownFrom, line + keptFrom, 0u);
    }
    paint(0, keptFrom - shownFrom);
    paint(rows - fresh, rows);
  }
  // The picture: the first layer, the others added byte-wise, saturating.
  uint32_t* picture = FPlot->PictureWords();
  std::copy(FLayers[0].begin(), FLayers[0].end(), picture);
  for (size_t k = 1; k < FLayers.size(); ++k) {
    const uint32_t* layer = FLayers[k].data();
    for (size_t i = 0; i < pixels; ++i) {
      // Four byte sums in one word: each byte's carry out sets it to 255.
      const uint32_t a = picture[i], b = layer[i];
      // The low seven bits are added without spilling into the next byte and the top bits joined
      // by exclusive or. For bytes 0xC0 and 0x80 the sum is 0x40 with a carry, which becomes 0xFF
      // below; 0x40 and 0x50 give 0x90 without one.
      const uint32_t sum = ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
      const uint32_t carry = ((a & b) | ((a | b) & ~sum)) & 0x80808080u;
      picture[i] = sum | ((carry >> 7) * 0xFFu);
    }
  }
  // This is the state the next call compares with. It is recorded only after the layers and
  // picture are finished, so it describes what they really show.
  FLayerChannels = std::move(channels);
  FLayerPopulation = FPlot->PopulateAllCount();
  FLayerWidth = width;
  FLayerHeight = height;
  FLayerRows = rows;
  return true;
}

bool THKMultiWaterfallDataView::TestSetNeedsRedraw() {
  // Channels that got different numbers of new rows cannot share one scroll
  // of the picture (one that paused would hold the others still): their
  // layers scroll each (ScrollLayers), or, when the layers would not fit in
  // memory, the picture is populated anew.
  bool needed = FPlot->FullRedraw.load() || (FPlot->NewRowsDiffer() && !LayersFit());
  auto visible = [this] {
    std::vector<THKMultiWaterfallChannel*> list;
    for (int32_t i = 0; i < FPlot->Channels()->Count(); ++i)
      if (THKMultiWaterfallChannel* c = FPlot->Channels()->GetItem(i); c->Visible()) list.push_back(c);
    return list;
  }();
  for (THKMultiWaterfallChannel* c : visible) {
    // The picture holds finished colours, so a change of range or scale makes the columns already
    // painted wrong, not only the new ones. That is why each visible channel's last settings are
    // compared.
    const TWYWaterfallBuffers& store = c->Store();
    needed = needed || store.LastLogarithmic != c->Levels()->LevelAxis()->Logarithmic() ||
             store.LastScaleMode != c->Levels()->LevelAxis()->ScaleMode() ||
             store.LastMaximum != c->GetCurrentMaxLevel() || store.LastMinimum != c->GetCurrentMinLevel();
  }
  if (!needed) return false;
  // Asking also consumes the request: the flag is cleared and the settings recorded, so a second
  // call without changes answers false. The caller must therefore act on a true result.
  FPlot->FullRedraw = false;
  for (THKMultiWaterfallChannel* c : visible) {
    c->Store().LastMaximum = c->GetCurrentMaxLevel();
    c->Store().LastMinimum = c->GetCurrentMinLevel();
    c->Store().LastLogarithmic = c->Levels()->LevelAxis()->Logarithmic();
    c->Store().LastScaleMode = c->Levels()->LevelAxis()->ScaleMode();
  }
  return true;
}

// ---------------------------------------------------------------------------
// The plot

KV_CLASS_IMPL(THKMultiWaterfall)
KV_PUBLISHED(THKMultiWaterfall) {
  Published.Unit("HKMultiWaterfall")
      .Property("InputPins", &THKMultiWaterfall::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Attr<RZPinListPrimaryPinTypeAttribute>(TWYRZComboRealIntMatrixSinkPin::ClassInfo())
      .Attr<TRZResizePropertyAttribute>("Channels")
      .Property("Channels", &THKMultiWaterfall::Channels, &THKMultiWaterfall::SetChannels)
      .Stored(&THKMultiWaterfall::AreChannelsStored)
      .Property("Cursors", &THKMultiWaterfall::Cursors, &THKMultiWaterfall::SetCursors)
      .Stored(&THKMultiWaterfall::AreCursorsStored)
      .Property("ChannelButtons", &THKMultiWaterfall::ChannelButtons, &THKMultiWaterfall::SetChannelButtons)
      .Property("DataView", &THKMultiWaterfall::DataView, &THKMultiWaterfall::SetDataView);
}

THKMultiWaterfall::THKMultiWaterfall(TComponent* AOwner)
    : TWYBasicWaterfall(AOwner), FMaxFrequency([this] {
        // Half the rate, in steps of a thousand chosen by the rate itself: 44100 gives 22.05, 800
        // gives 400 and 1500 gives 0.75. GetSampleRate never returns 0 or less, so the logarithm
        // is defined.
        const double rate = GetSampleRate();
        return rate / 2 / std::pow(10.0, 3 * double(Trunc(std::log10(rate) / 3)));
      }) {
  FChannels = THKMultiWaterfallChannels::Create(this);
  SetControlStyle(ControlStyle().Include(csCaptureMouse));
  // Must exist before the first channel is added, because a channel puts its input pin into this
  // list as it is constructed.
  FInputPins = TRZPinList::Create(this, Ref<IBasicLock>(FLock.Get()), TRZPinCategories{pcSink}, true);
  FInputPins->SetListName("InputPins");
  FChannelButtons = TWYViewButtonSettings::Create(this, FLock, [this] { SmallChange(); });
  FDataView = THKMultiWaterfallDataView::Create(this);
}

void THKMultiWaterfall::AfterConstruction() { inherited::AfterConstruction(); }

void THKMultiWaterfall::BeforeDestruction() {
  // Calls still waiting for the main thread would otherwise reach the plot after it has gone.
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

THKMultiWaterfall::~THKMultiWaterfall() {
  RemoveMainThreadExecute(this);
  // The channels (and their pins) first, while the pin list still holds them.
  FreeObject(FChannels);
  // Set to null because the cursors, freed next, look at Channels() in UpdatePins and stop when
  // there is none.
  FChannels = nullptr;
  // Repeated in case freeing the channels queued another call.
  RemoveMainThreadExecute(this);
  FreeObject(FEngineCursors);
  FEngineCursors = nullptr;
  FreeObject(FChannelButtons);
  FreeObject(FDataView);
  FDataView = nullptr;
  if (FInputPins) FInputPins->DisconnectAll();
}

TWYBasicDisplayCursors* THKMultiWaterfall::CreateCursors(TWYBasicWaterfall* AEngine) {
  return THKMultiWaterfallCursors::Create(AEngine);
}

int32_t THKMultiWaterfall::LiveChannelCount() {
  int32_t count = 0;
  for (int32_t i = 0; i < Channels()->Count(); ++i)
    if (!Channels()->GetItem(i)->FLeaving) ++count;
  return count;
}

// Something to set up: a channel, or a marker group (its page is in the dialog).
bool THKMultiWaterfall::GetSetupEnabled() { return MarkerGroups()->Count() > 0 || Channels()->Count() > 0; }

double THKMultiWaterfall::CalcSampleRate() {
  // Starting at 0 with a strict comparison lets negative rates and NaN drop out. The highest
  // finite rate of the visible channels wins, so 48000 beside an infinite rate gives 48000.
  double rate = 0;
  // An infinite rate is passed over as one not above 0 is: no axis is made of it.
  for (int32_t i = 0; i < Channels()->Count(); ++i)
    if (THKMultiWaterfallChannel* c = Channels()->GetItem(i);
        c->Visible() && c->SampleRate() > rate && std::isfinite(c->SampleRate()))
      rate = c->SampleRate();
  return rate == 0 ? 10000.0 : rate;
}

double THKMultiWaterfall::GetSampleRate() {
  if (!FSampleRateValid.load()) {
    // The value is stored before the flag, so another thread that sees the flag set also finds the
    // new rate.
    FSampleRate = CalcSampleRate();
    FSampleRateValid = true;
  }
  return FSampleRate;
}

// All three depend on the visible channels and are dropped together. Call this when a channel's
// rate, domain, visibility or place changes, or when one leaves.
void THKMultiWaterfall::InvalidateFreq() {
  FMaxFrequency.Invalidate();
  FDomainsValid = false;
  FSampleRateValid = false;
}

// The first visible channel that has a domain decides for the whole plot, and later ones are not
// looked at. If it reports both, frequency wins, so at most one of the two flags ends up set.
void THKMultiWaterfall::UpdateDomains() {
  if (FDomainsValid.load()) return;
  FFrequencyDomain = FIntensityDomain = false;
  FDomainsValid = true;
  for (int32_t i = 0; i < Channels()->Count(); ++i) {
    THKMultiWaterfallChannel* c = Channels()->GetItem(i);
    if (!c->Visible() || !(c->FrequencyDomain() || c->IntensityDomain())) continue;
    if (c->FrequencyDomain())
      FFrequencyDomain = true;
    else
      FIntensityDomain = true;
    break;
  }
}

bool THKMultiWaterfall::IsFrequencyDomain() {
  UpdateDomains();
  return FFrequencyDomain;
}
bool THKMultiWaterfall::IsIntensityDomain() {
  UpdateDomains();
  return FIntensityDomain;
}

void THKMultiWaterfall::UpdateIntBuffers() {
  for (int32_t i = 0; i < Channels()->Count(); ++i) Channels()->GetItem(i)->UpdateIntBuffers();
}

// The smallest row size among the channels that draw, so a sample index below it lies within the
// rows that set the sizes. 1024 and 512 give 512; with no drawing channel the result is 0.
uint32_t THKMultiWaterfall::GetBufferSize() {
  THKPlotSection lock(this);
  bool any = false;
  uint32_t size = 0;
  for (int32_t i = 0; i < Channels()->Count(); ++i) {
    const uint32_t n = DrawnRowSize(Channels()->GetItem(i));
    if (n == 0) continue;
    size = any ? std::min(size, n) : n;
    any = true;
  }
  return size;
}

// The shortest drawn history decides, so channels with 200 and 80 rows give 80. Hidden channels
// and those without samples are left out, since one of them would pull the count to 0.
uint32_t THKMultiWaterfall::GetBuffersCount() {
  THKPlotSection lock(this);
  bool any = false;
  uint32_t count = 0;
  for (int32_t i = 0; i < Channels()->Count(); ++i) {
    THKMultiWaterfallChannel* c = Channels()->GetItem(i);
    if (DrawnRowSize(c) == 0) continue;
    count = any ? std::min(count, c->Store().DrawCount()) : c->Store().DrawCount();
    any = true;
  }
  return any ? std::min(count, HistoryLength()) : 0;
}

// The smallest number of new rows is how far all drawing channels can scroll together. One paused
// channel makes it 0, which is the case the layers handle.
uint32_t THKMultiWaterfall::GetNewBuffersCount() {
  THKPlotSection lock(this);
  bool any = false;
  int32_t count = 0;
  for (int32_t i = 0; i < Channels()->Count(); ++i) {
    THKMultiWaterfallChannel* c = Channels()->GetItem(i);
    if (DrawnRowSize(c) == 0) continue;
    count = any ? std::min(count, c->Store().NewRowCount) : c->Store().NewRowCount;
    any = true;
  }
  return uint32_t(std::max(count, 0));
}

bool THKMultiWaterfall::NewRowsDiffer() {
  THKPlotSection lock(this);
  bool any = false;
  int32_t count = 0;
  for (int32_t i = 0; i < Channels()->Count(); ++i) {
    THKMultiWaterfallChannel* c = Channels()->GetItem(i);
    if (DrawnRowSize(c) == 0) continue;
    // Comparing with the previous drawing channel is enough: if each equals the one before it, all
    // are equal.
    if (any && c->Store().NewRowCount != count) return true;
    count = c->Store().NewRowCount;
    any = true;
  }
  return false;
}

void THKMultiWaterfall::ResetNewBuffersCount() {
  THKPlotSection lock(this);
  // Hidden channels are reset too, so their counts don't pile up and show as a difference once
  // they are visible again.
  for (int32_t i = 0; i < Channels()->Count(); ++i) Channels()->GetItem(i)->Store().NewRowCount = 0;
}

void THKMultiWaterfall::MainViewScrolled(bool AFlag) {
  for (int32_t i = 0; i < Channels()->Count(); ++i) Channels()->GetItem(i)->Levels()->MainViewScrolled(AFlag);
}

void THKMultiWaterfall::UpdateCursorsData() {
  if (Cursors()) Cursors()->UpdateCursorsData();
}

void THKMultiWaterfall::SetListOwner(TComponent* AOwner) {
  // A plot taken off its list has no owner, so its inputs are cut before the base class handles
  // the change.
  if (!AOwner) FInputPins->DisconnectAll();
  inherited::SetListOwner(AOwner);
}

void THKMultiWaterfall::DoLegendClick(int32_t APageBefore, int32_t AItemIndex) {
  MouseLeaveView();
  HideToolbar();
  // Opens the page after the one given. Past the last page it wraps to 0, and -1 gives page 0 as
  // well.
  const auto page = TWYMultiWaterfallPropertiesStartPage(uint8_t(APageBefore + 1) > mwpspAxis ? 0 : uint8_t(APageBefore + 1));
  TOwnedObject<THKMultiWaterfallPropertiesForm> dialog(THKMultiWaterfallPropertiesForm::CreateEx(this, page, AItemIndex));
  dialog->SetPosition(poDesigned);
  // The dialog's right edge is placed 20 pixels inside the plot's right edge, and its top 20
  // pixels below the plot's top.
  const TPoint left = ClientToScreen(TPoint{Width() - dialog->Width() - 20, 20});
  const TPoint top = ClientToScreen(TPoint{20, 20});
  dialog->SetLeft(left.X);
  dialog->SetTop(top.Y);
  dialog->ShowModal();
}

void THKMultiWaterfall::InvalidateRecalc() {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    // The level views renew their caches before the base class starts the recalculation, which
    // would otherwise use old ones. The write lock is released before that call.
    for (int32_t i = 0; i < Channels()->Count(); ++i) Channels()->GetNoLockItem(i)->Levels()->RefreshCache();
  }
  inherited::InvalidateRecalc();
}

// Passes rows set aside during a hold to the drawn rows, in each channel through AddHoldBuffer.
// While still held it does nothing. True means that rows were released and a rebuild is pending.
bool THKMultiWaterfall::PopulateDrawBuffers() {
  if (Held()) return false;
  Ref<ILockSection> section = FLock->WriteLock();
  THKPlotSection lock(this);
  bool result = false;
  for (int32_t i = 0; i < Channels()->Count(); ++i) {
    THKMultiWaterfallChannel* c = Channels()->GetNoLockItem(i);
    if (c->Store().ReleaseHold([c](const Ref<IWYRealBuffer>& ARow) { c->AddHoldBuffer(ARow); }))
      result = Rebuild.load();
  }
  return result;
}

double THKMultiWaterfall::GetCurrentMinLevel(int32_t AIndex) { return Channels()->GetItem(AIndex)->GetCurrentMinLevel(); }
double THKMultiWaterfall::GetCurrentMaxLevel(int32_t AIndex) { return Channels()->GetItem(AIndex)->GetCurrentMaxLevel(); }

int32_t THKMultiWaterfall::GetColorChannelIndex(TWYAxisDisplayLevelView* AView) {
  for (int32_t i = 0; i < Channels()->Count(); ++i)
    if (Channels()->GetItem(i)->Levels() == AView) return i;
  // An unknown view gives 0, which cannot be told from the first channel.
  return 0;
}

// Reads what the last GetFormatLabelText call left in the data view, so the label has to be built
// first. An index out of range gives 0.
double THKMultiWaterfall::GetToolTipZValue(int32_t AIndex) {
  return AIndex >= 0 && size_t(AIndex) < FDataView->Values.size() ? FDataView->Values[size_t(AIndex)] : 0;
}

String THKMultiWaterfall::GetFormatedLabelText() {
  return GetFormatLabelText(TPoint{FDataView->MouseDataX, FDataView->MouseDataY}, FDataView->MouseXScale,
                            FDataView->MouseYScale, HitPoint()->LabelFormat(), DefaultLabelFormat);
}

// Builds the label from a format in which a percent sign and a number stand for that channel's
// value, %Z for all values, %X and %Y for the axis texts, %D for the default format and %% for a
// percent sign. It also stores the values for GetToolTipZValue, with 0 for a channel that has none
// at the point.
String THKMultiWaterfall::GetFormatLabelText(TPoint APoint, double X, double Y, const String& AFormat,
                                             const String& ADefaultFormat) {
  const int32_t count = Channels()->Count();
  std::vector<double>& values = FDataView->Values;
  values.assign(size_t(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    double value = 0;
    if (Channels()->GetItem(i)->GetValueAt(APoint.X, APoint.Y, value)) values[size_t(i)] = value;
  }
  auto channelText = [&](size_t AIndex) { return Channels()->GetItem(int32_t(AIndex))->Levels()->GetTickText(values[AIndex]); };
  // AText read code by code; "%D" expands once (not again inside itself).
  std::function<String(const String&, bool)> expand = [&](const String& AText, bool AExpandDefault) {
    String result;
    size_t i = 0;
    while (i < AText.size()) {
      const size_t percent = AText.find('%', i);
      if (percent == String::npos) {
        result.append(AText, i, String::npos);
        break;
      }
      result.append(AText, i, percent - i);
      i = percent + 1;
      if (i >= AText.size()) break;  // a trailing "%" is dropped
      const char code = AText[i];
      if (code >= '0' && code <= '9') {
        // All following digits are taken together, so "%12" means channel 12 and not channel 1
        // followed by a 2. The limit of nine digits also keeps stoul within range, so it cannot
        // throw.
        size_t end = i;
        while (end < AText.size() && AText[end] >= '0' && AText[end] <= '9') ++end;
        // More than nine digits name no channel.
        if (end - i <= 9) {
          const size_t n = size_t(std::stoul(AText.substr(i, end - i)));
          // A number beyond the last channel adds no text, so one format can serve plots with
          // fewer channels.
          if (n < values.size()) result += channelText(n);
        }
        i = end;
        continue;
      }
      switch (std::toupper(static_cast<unsigned char>(code))) {
        case '%': result += '%'; break;
        case 'D':
          // The inner call gets false, so a default format that contains %D itself cannot recurse
          // without end.
          if (AExpandDefault) result += expand(ADefaultFormat, false);
          break;
        case 'X': result += XTickText(X); break;
        case 'Y': result += YTickText(Y); break;
        case 'Z':
          for (size_t c = 0; c < values.size(); ++c) result += (c ? " / " : "") + channelText(c);
          break;
        default: break;
      }
      // The whole character after the "%" goes: a byte of it left alone was broken text.
      NextUTF8(AText, i);
    }
    return result;
  };
  return expand(AFormat.empty() ? ADefaultFormat : AFormat, true);
}

// Draws the mark under the mouse, in its own colour or in one mixed from the visible channels.
void THKMultiWaterfall::DrawHitPoint(const CXGraphics& AGraphics) {
  if (!FDataView->MouseInView || !HitPoint()->Visible()) return;
  TColor fill = HitPoint()->Color();
  if (HitPoint()->ChannelColors()) {
    uint8_t r = 0, g = 0, b = 0;
    for (int32_t i = 0; i < Channels()->Count(); ++i) {
      THKMultiWaterfallChannel* c = Channels()->GetItem(i);
      if (!c->Visible()) continue;
      const TWYLevelScale scale = c->Levels()->LevelScale();
      const TColor color = c->Levels()->ValueToColor(scale.Range(), scale.Offset(c->MouseValue));
      // Takes the largest of each colour byte instead of adding them as the picture does. Red 255
      // with green 128 gives 255, 128, 0. With no visible channel the mark is black.
      r = std::max(r, ByteOf(color, 0));
      g = std::max(g, ByteOf(color, 8));
      b = std::max(b, ByteOf(color, 16));
    }
    fill = RGB(r, g, b);
  }
  DrawHitTest(AGraphics, FDataView->MousePoint, fill);
}

// ---------------------------------------------------------------------------

KV_CLASS_IMPL(THKMultiWaterfallLayer)
KV_PUBLISHED(THKMultiWaterfallLayer) { Published.Unit("HKMultiWaterfall"); }

KV_CLASS_IMPL(THKExternalMultiWaterfallElement)
KV_PUBLISHED(THKExternalMultiWaterfallElement) {
  Published.Unit("HKMultiWaterfall")
      KR_PUBLISH_PLACEMENT(THKExternalMultiWaterfallElement);
}
THKExternalMultiWaterfallElement::THKExternalMultiWaterfallElement(TComponent* AOwner, float AWidth, float AHeight,
                                                                   float AY)
    : THKMultiWaterfall(AOwner), FPlacement(this, AWidth, AHeight, 0, AY) {}

void THKExternalMultiWaterfallElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                            float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                            float AYCoef) {
  if (!Visible()) return;
  // KRDrawElement works out the element's place and size from the host's dimensions, and the
  // callback draws the plot in the size it is handed.
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float AWidth, float AHeight) {
                  IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}

KV_CLASS_IMPL(THKExternalMultiWaterfallMatrixLayer)
KV_PUBLISHED(THKExternalMultiWaterfallMatrixLayer) { Published.Unit("HKMultiWaterfall"); }
void THKExternalMultiWaterfallMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  KRRenderMatrixLayer(this, Size(), Position(), ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(THKExternalMultiWaterfallMatrixElement)
KV_PUBLISHED(THKExternalMultiWaterfallMatrixElement) { Published.Unit("HKMultiWaterfall"); }

namespace {
// The stored collections name their item classes: a plot read from a file finds them.
struct TRegisterItems {
  // Runs from the constructor of a static object, so the classes are registered while the program
  // or package is loading, before a stored plot is read.
  TRegisterItems() { RegisterClasses({THKMultiWaterfallChannel::ClassInfo(), THKMultiWaterfallCursor::ClassInfo()}); }
} RegisterItems;
} // namespace

KV_REGISTER_PKG(HKMultiWaterfall::RegisterPkg)
void HKMultiWaterfall::RegisterPkg() {
  // The plot and its layer and element forms are registered together, in one call.
  KRRegisterDisplay(THKMultiWaterfall::ClassInfo(), THKMultiWaterfallLayer::ClassInfo(),
                    THKExternalMultiWaterfallElement::ClassInfo(), THKExternalMultiWaterfallMatrixLayer::ClassInfo(),
                    THKExternalMultiWaterfallMatrixElement::ClassInfo(), "Displays", "Displays");
}

} // namespace Korvane
