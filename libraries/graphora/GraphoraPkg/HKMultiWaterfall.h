// The multi-channel waterfall plot: every buffer arriving on a channel's input
// pin becomes one row of that channel; the rows of all visible channels are
// painted into one picture of the waterfall engine, each channel in its own
// colour and level range (a later channel adds to the earlier ones).
//
// Channels: named "Channel" + the pin count when made, or the next number
// free after a deletion (a pin list stores its wires by pin name); the name
// is always stored, so one the user emptied reopens empty. A channel's pin
// takes a new name of the channel unless another pin holds it; PinName, the
// pin's name, is stored when it differs from the channel's and read after
// it (a name another pin holds, or an empty one, passed over), so a wire
// comes back to the pin it was stored for; a channel moved to another place
// takes its pin along (the pins stand in the channel order); a new
// channel's colour is the least used of 14 candidates (red first), and a
// colour is stored unless it is the one a reader gives that channel (the
// least used of the channels before it), so every colour reads back. Each
// channel's pin accepts real, integer and real-matrix streams: a start sets
// the channel's rate (10000 without one) and domain and empties it (the
// plot's rate is the highest of its visible channels' rates, one that is no
// positive finite number passed over; 10000 when none is left); a matrix
// adds one row per matrix row, a real-buffer list one per buffer, integers
// become reals; other deliveries are dropped.
//
// Rows: the pin side only appends to the channel's incoming list under the
// store's input lock; the engine's main-thread step moves them on. Locks are
// taken in the order channel (or plot) lock, plot critical section, input
// lock. GetData / SetBuffer address one index space: the draw rows, then the
// held rows (see WYWaterfallBuffers.h); a replacement written while held
// reaches its held row when the hold ends. An index past the end raises
// ERangeError "Index out of range = %u" and stores nothing. The picture shows
// as many rows as the visible channel with the fewest has, channels without
// any row left out (one not wired yet holds no others back); the rows' size
// is the oldest drawn row's that has samples (an empty row paints nothing).
// The picture scrolls by the new rows when every channel shown got as many;
// when their counts differ (one paused, one faster) it is painted anew, so
// no channel's rows stand still or are skipped.
//
// Label format (GetFormatLabelText), read by our own parser: "%<digits>" a
// channel's value (a number naming no channel, or of more than nine digits,
// shows nothing), "%%" a percent sign, "%X" / "%Y" the axes' values, "%Z" all
// channel values joined by " / ", "%D" the default format (not expanded
// again inside it), any other code nothing, a trailing "%" dropped. Letters
// are read in either case. No text reaches printf-style formatting.
//
// Cursors: per channel one X and one Y output pin; the X pin sends the row
// under the cursor's X, the Y pin the samples across the rows at its Y, or
// an empty real buffer when the cursor is outside the rows.
#pragma once

#include <vector>

#include "KRElementForms.h"
#include "WYBasicWaterfall.h"

namespace Korvane {

class THKMultiWaterfall;
class THKMultiWaterfallChannel;
class TRZPinList;
class TWYRZComboRealIntMatrixSinkPin;

class TWYMultiWaterfallChannelData : public TWYBasicWaterfallData {
  KV_CLASS(TWYMultiWaterfallChannelData, TWYBasicWaterfallData)
public:
  explicit TWYMultiWaterfallChannelData(THKMultiWaterfallChannel* AChannel) : FChannel(AChannel) {}
  double GetSampleRate() override;
  void SetSampleRate(double AValue) override;
  void IntAddData(const Ref<IWYRealBuffer>& ABuffer) override;
  void IntSetData(uint32_t AIndex, const Ref<IWYRealBuffer>& ABuffer) override;
  std::vector<Ref<IWYRealBuffer>> IntGetData() override;
  std::vector<Ref<IWYRealBuffer>> IntGetDrawData() override;
  void Clear() override;
  void Detach() { FChannel = nullptr; }

private:
  THKMultiWaterfallChannel* FChannel;
};

class TWYChannelDisplayLevelView : public TWYAxisDisplayLevelView {
  KV_CLASS(TWYChannelDisplayLevelView, TWYAxisDisplayLevelView)
public:
  TWYChannelDisplayLevelView(THKMultiWaterfall* APlot, THKMultiWaterfallChannel* AChannel);
  TWYBasicLevelDisplayLabel* LevelLabel() const { return FLevelLabel; }
  void SetLevelLabel(TWYBasicLevelDisplayLabel* AValue) { FLevelLabel->Assign(AValue); }
  THKMultiWaterfallChannel* Channel() const noexcept { return FChannel; }

  bool IsVisible() override;
  TColor CalculateDefault(double AValue, double AMaxValue) override;
  TWYViewButtonSettings* GetButtonSettings();
  uint32_t ValueToColorGBR(double AValue, double AMaxValue) override;
  TFunc<double, double, uint32_t> ColorMapper() override;
  String GetLabelText() override;

private:
  uint32_t MapColor(bool AGray, bool AList, TColor AColor, double AValue, double AMaxValue) const;
  THKMultiWaterfallChannel* FChannel;
  TOwnedMember<TWYBasicLevelDisplayLabel> FLevelLabel;
};

class THKMultiWaterfallChannel : public TWYOptionalDisplayCollectionItem {
  KV_CLASS(THKMultiWaterfallChannel, TWYOptionalDisplayCollectionItem)
public:
  explicit THKMultiWaterfallChannel(TCollection* ACollection = nullptr);
  ~THKMultiWaterfallChannel() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TWYRZComboRealIntMatrixSinkPin* InputPin() const;
  TWYChannelDisplayLevelView* Levels() const { return FLevels; }
  void SetLevels(TWYChannelDisplayLevelView* AValue) { FLevels->Assign(AValue); }
  TColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TColor AValue);
  void SetColorDefault(TColor AValue);
  TColor DefaultColor() const { return FDefaultColor; }
  Ref<TWYMultiWaterfallChannelData> Data() const { return FData; }
  THKMultiWaterfall* Plot() const noexcept { return FPlot; }

  String GetDisplayName() const override { return Name(); }
  String PinName() const;
  void SetPinName(const String& AValue);
  void SetIndex(int32_t AValue) override;
  void InvalidateItem() override;
  void SetVisible(bool AValue) override;

  void Clear();
  void AddBuffer(const Ref<IWYRealBuffer>& ABuffer);
  void SetBuffer(uint32_t AIndex, const Ref<IWYRealBuffer>& ABuffer);
  std::vector<Ref<IWYRealBuffer>> GetData();
  std::vector<Ref<IWYRealBuffer>> GetDrawData();
  void AddHoldBuffer(const Ref<IWYRealBuffer>& ABuffer);
  void UpdateIntBuffers();
  double GetCurrentMinLevel();
  double GetCurrentMaxLevel();
  bool GetValueAt(int32_t X, int32_t Y, double& AValue);
  void Invalidate();

  TWYWaterfallBuffers& Store() noexcept { return FStore; }
  // The sample count of the oldest drawn row that has samples (0: none has),
  // kept until the drawn rows change (under the plot's critical section).
  uint32_t DrawnRowSamples();
  double SampleRate() const noexcept { return FSampleRate.load(); }
  void SetSampleRate(double AValue) { FSampleRate = AValue; }
  bool FrequencyDomain() const noexcept { return FFrequencyDomain.load(); }
  bool IntensityDomain() const noexcept { return FIntensityDomain.load(); }
  double MouseValue = 0;

private:
  friend class THKMultiWaterfall;
  TRZNotifyResult InputHandler(TRZBasicPin* APin, TRZBasicPin* AOtherPin, IRZDataStream* AHandler,
                               const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                               TRZNotifyState AState);
  bool IsColorStored() const;
  bool IsPinNameStored() const { return FInputPin && PinName() != Name(); }
  THKMultiWaterfall* FPlot = nullptr;
  bool FLeaving = false;
  TColor FColor = clRed;
  TColor FDefaultColor = clRed;
  TWYWaterfallBuffers FStore;
  // DrawnRowSamples's answer while FDrawnRowSamplesValid (under the plot's
  // critical section): the paints ask it for every row they populate, and
  // the oldest rows may be empty ones to walk past.
  uint32_t FDrawnRowSamples = 0;
  bool FDrawnRowSamplesValid = false;
  std::atomic<double> FSampleRate{0};
  std::atomic<bool> FFrequencyDomain{false}, FIntensityDomain{false};
  Ref<TWYMultiWaterfallChannelData> FData;
  TWYChannelDisplayLevelView* FLevels = nullptr;
  Ref<TWYRZComboRealIntMatrixSinkPin> FInputPin;
};

class THKMultiWaterfallChannels : public TTypedCollection<THKMultiWaterfallChannel> {
  KV_CLASS(THKMultiWaterfallChannels, TTypedCollection<THKMultiWaterfallChannel>)
public:
  explicit THKMultiWaterfallChannels(THKMultiWaterfall* APlot = nullptr);
  THKMultiWaterfall* Plot() const noexcept { return FPlot; }
  // The colour a new channel takes after the first ACount channels (AExcept
  // not counted): the first of the least used candidates.
  TColor LeastUsedColor(int32_t ACount, TCollectionItem* AExcept) const;

protected:
  void Update(TCollectionItem* AItem) override;
  void Notify(TCollectionItem* AItem, TCollectionNotification AAction) override;

private:
  THKMultiWaterfall* FPlot;
};

// The 14 candidate colours of a new channel, in order.
extern const std::vector<TColor> HKChannelColors;

class THKMultiWaterfallCursor : public TWYBasicWaterfallCursor {
  KV_CLASS(THKMultiWaterfallCursor, TWYBasicWaterfallCursor)
public:
  explicit THKMultiWaterfallCursor(TCollection* ACollection = nullptr);
  ~THKMultiWaterfallCursor() override;
  void AfterConstruction() override;
  TRZPinList* XOutputPins() const { return FXOutputPins.Get(); }
  TRZPinList* YOutputPins() const { return FYOutputPins.Get(); }
  void UpdatePins() override;
  void UpdateCursorsData() override;
  THKMultiWaterfall* Plot() const;

private:
  Ref<TRZPinList> FXOutputPins, FYOutputPins;
};

using THKMultiWaterfallCursors = TWYDisplayCursors<THKMultiWaterfallCursor>;

class THKMultiWaterfallDataView : public TWYBasicWaterfallDataView {
  KV_CLASS(THKMultiWaterfallDataView, TWYBasicWaterfallDataView)
public:
  explicit THKMultiWaterfallDataView(THKMultiWaterfall* APlot);
  THKMultiWaterfall* Plot() const noexcept { return FPlot; }
  bool GetCurrentMouseValue() override;
  void Populate(int32_t AIndex) override;
  bool TestSetNeedsRedraw() override;
  // Channels that got different numbers of new rows cannot share one scroll
  // of the picture: each visible channel then gets a layer of its own, which
  // scrolls by its own new rows and paints only those, and the picture is
  // their sum. The layers stay in use until the picture is populated anew or
  // the rows have come at one count for 30 frames.
  bool ScrollLayers() override;

private:
  // Layers for these channels of a picture populated this often, showing
  // this many rows; none while the channels share the scroll.
  bool LayersFit() const;
  THKMultiWaterfall* FPlot;
  std::vector<std::vector<uint32_t>> FLayers;
  std::vector<THKMultiWaterfallChannel*> FLayerChannels;
  uint32_t FLayerPopulation = 0;
  int32_t FLayerRows = 0, FLayerWidth = 0, FLayerHeight = 0;
  int32_t FSharedScrolls = 0;  // frames since the rows last came at different counts
};

class THKMultiWaterfall : public TWYBasicWaterfall {
  KV_CLASS(THKMultiWaterfall, TWYBasicWaterfall)
public:
  explicit THKMultiWaterfall(TComponent* AOwner = nullptr);
  ~THKMultiWaterfall() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TRZPinList* InputPins() const { return FInputPins.Get(); }
  THKMultiWaterfallChannels* Channels() const { return FChannels; }
  void SetChannels(THKMultiWaterfallChannels* AValue) { FChannels->Assign(AValue); }
  THKMultiWaterfallCursors* Cursors() const { return static_cast<THKMultiWaterfallCursors*>(FEngineCursors); }
  void SetCursors(THKMultiWaterfallCursors* AValue) { Cursors()->Assign(AValue); }
  TWYViewButtonSettings* ChannelButtons() const { return FChannelButtons; }
  void SetChannelButtons(TWYViewButtonSettings* AValue) { FChannelButtons->Assign(AValue); }
  THKMultiWaterfallDataView* DataView() const { return FDataView; }
  void SetDataView(THKMultiWaterfallDataView* AValue) { FDataView->Assign(AValue); }

  // The engine's questions, in slot order.
  bool GetSetupEnabled() override;
  double GetSampleRate() override;
  double CalcMinFreq() override { return 0; }
  double CalcMaxFreq() override { return FMaxFrequency.Value(); }
  void HitTestDataView() override {}
  void DrawHitPoint(const CXGraphics& AGraphics) override;
  void UpdateIntBuffers() override;
  uint32_t GetBufferSize() override;
  uint32_t GetBuffersCount() override;
  uint32_t GetNewBuffersCount() override;
  void ResetNewBuffersCount() override;
  void MainViewScrolled(bool AFlag) override;
  bool IsFrequencyDomain() override;
  bool IsIntensityDomain() override;
  void UpdateCursorsData() override;
  TWYBasicDisplayCursors* CreateCursors(TWYBasicWaterfall* AEngine) override;

  void SetListOwner(TComponent* AOwner) override;
  // The properties dialog on page APageBefore + 1 with item AItemIndex selected.
  void DoAxisClick(int32_t AIndex) { DoLegendClick(6, AIndex); }
  void ShowSetupDialog() override { DoLegendClick(-1, 0); }
  void DoColorChannelClick(int32_t AIndex) { DoLegendClick(-1, AIndex); }
  virtual void DoLegendClick(int32_t APageBefore, int32_t AItemIndex);
  TWYBasicWaterfallDataView* GetDataView() override { return FDataView; }
  void InvalidateRecalc() override;
  bool PopulateDrawBuffers() override;
  String GetFormatedLabelText() override;
  String GetFormatLabelText(TPoint APoint, double X, double Y, const String& AFormat, const String& ADefaultFormat);
  int32_t GetColorChannelIndex(TWYAxisDisplayLevelView* AView);
  double GetToolTipZValue(int32_t AIndex);
  void InvalidateFreq();
  double GetCurrentMinLevel(int32_t AIndex);
  double GetCurrentMaxLevel(int32_t AIndex);
  // Channels not being destroyed.
  int32_t LiveChannelCount();
  // The channels counted in GetNewBuffersCount got different numbers of new
  // rows since the last paint (the picture is then painted anew).
  bool NewRowsDiffer();

  static constexpr const char* DefaultLabelFormat = "%X : %Y : %Z";

private:
  friend class THKMultiWaterfallChannel;
  double CalcSampleRate();
  void UpdateDomains();
  bool AreChannelsStored() const { return FChannels->Count() > 0; }
  bool AreCursorsStored() const { return FEngineCursors && FEngineCursors->Count() > 0; }
  THKMultiWaterfallChannels* FChannels = nullptr;
  Ref<TRZPinList> FInputPins;
  TWYViewButtonSettings* FChannelButtons = nullptr;
  THKMultiWaterfallDataView* FDataView = nullptr;
  TWYDisplayCachedValue FMaxFrequency;
  std::atomic<bool> FDomainsValid{false};
  bool FFrequencyDomain = false, FIntensityDomain = false;
  std::atomic<bool> FSampleRateValid{false};
  double FSampleRate = 0;
};

// The plot as a draw layer of another control.
class THKMultiWaterfallLayer : public THKMultiWaterfall {
  KV_CLASS(THKMultiWaterfallLayer, THKMultiWaterfall)
public:
  using THKMultiWaterfall::THKMultiWaterfall;
};

// The plot drawn by a host control (centred on the host, moved by Position
// in host radii, sized by Size in host diameters).
class THKExternalMultiWaterfallElement : public THKMultiWaterfall, public IKVDrawComponentElement {
  KV_CLASS(THKExternalMultiWaterfallElement, THKMultiWaterfall, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit THKExternalMultiWaterfallElement(TComponent* AOwner = nullptr, float AWidth = 0.6f, float AHeight = 0.3f,
                                            float AY = 0.5f);
  KR_ELEMENT_FORM(THKMultiWaterfall)

private:
  TKRElementPlacement FPlacement;
};

// The plot rendered into a host's pixels.
class THKExternalMultiWaterfallMatrixLayer : public THKExternalMultiWaterfallElement, public IKVMatrixComponentElement {
  KV_CLASS(THKExternalMultiWaterfallMatrixLayer, THKExternalMultiWaterfallElement, IKVMatrixComponentElement)
public:
  explicit THKExternalMultiWaterfallMatrixLayer(TComponent* AOwner = nullptr)
      : THKExternalMultiWaterfallElement(AOwner, 0.6f, 0.6f, 0) {}
  KR_MATRIX_FORM(THKMultiWaterfall)
};

class THKExternalMultiWaterfallMatrixElement : public THKExternalMultiWaterfallMatrixLayer {
  KV_CLASS(THKExternalMultiWaterfallMatrixElement, THKExternalMultiWaterfallMatrixLayer)
public:
  using THKExternalMultiWaterfallMatrixLayer::THKExternalMultiWaterfallMatrixLayer;
};

namespace HKMultiWaterfall {
void RegisterPkg();
}

} // namespace Korvane
