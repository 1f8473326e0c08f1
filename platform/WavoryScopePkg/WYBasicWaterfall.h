// The waterfall engine: a control showing rows (one buffer each) as columns
// of a picture that scrolls left as rows arrive, the newest at the right.
//
// Axes: the X axis counts rows, its RowLimit is the history length (the
// picture's width in rows, 1 .. 32767: the picture of a row limit and a row
// size is made whole at the first row, so 2147483648 asked for terabytes);
// the Y axis counts the samples of a row
// (SetSamples), labelled in frequency (0 .. CalcMaxFreq over the samples the
// picture shows, the shortest row's) when the plot is in the frequency
// domain, otherwise in samples. Tick texts: WYGetScaleTickText.
//
// Painting (RefreshView, on the main thread): UpdateIntBuffers moves rows
// from the pins' incoming lists, PopulateDrawBuffers moves held rows on; then
// either the whole picture is populated anew (the rebuild or full-redraw flag,
// or the data view's TestSetNeedsRedraw) or the data view's ScrollLayers
// moves the picture on, or it scrolls by GetNewBuffersCount columns and only
// those are populated (when the rows shown grew by as many; otherwise it is
// populated anew); cursors send their buffers and the
// control repaints. A derived plot's data view paints the columns with
// PopulateOne: one row's samples, level-mapped through a colour function,
// stored or (a later channel) added byte-wise, saturating.
// The pin side only sets the new-data flag; a relaxed main-thread timer runs
// RefreshView at most 30 times a second, and only after new rows or a
// change. A destroyed plot takes its queued steps and its timer with it.
//
// Hold: while Hold is set, or while a mouse drag zooms and ZoomHold is set,
// rows gather in the plot's hold lists and the picture stands. A drag zooms
// into the rectangle dragged over; a double click resets the zoom. A drag
// whose mouse is lost without a release (CM_CANCELMODE) ends unzoomed; a
// new history length (a new picture width) or a new row size (the rows that
// come after a clear aside) resets the zoom.
//
// The virtual answers a derived plot gives (UpdateIntBuffers to
// CreateCursors) are listed in the engine's slot order; the engine's own
// defaults answer an empty plot.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "JQBasicControls.h"
#include "WYDisplayLevelView.h"
#include "WYWaterfallBuffers.h"

namespace Korvane {

class TTimer;
class TWYBasicWaterfall;
class TWYRZRealSourcePin;

// A value computed on demand and kept until invalidated.
class TWYDisplayCachedValue {
public:
  explicit TWYDisplayCachedValue(const TFunc<double>& AFunction) : FFunction(AFunction) {}
  double Value() {
    if (!FValid.load(std::memory_order_acquire)) {
      FValue = FFunction();
      FValid.store(true, std::memory_order_release);
    }
    return FValue;
  }
  void Invalidate() { FValid.store(false, std::memory_order_release); }

private:
  TFunc<double> FFunction;
  std::atomic<bool> FValid{false};
  double FValue = 0;
};

// Which buttons a level view shows beside its axis.
class TWYViewButtonSettings : public TLockPersistent {
  KV_CLASS(TWYViewButtonSettings, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  bool Visible() const { return FLock->GetAccess()->Getter(FVisible); }
  void SetVisible(bool AValue) { FLock->GetAccess()->Setter(FVisible, AValue, [this] { NotifyProp(); }); }

private:
  bool FVisible = true;
};

// A named item that can be hidden.
class TWYOptionalDisplayCollectionItem : public TKVNamedCollectionItem {
  KV_CLASS(TWYOptionalDisplayCollectionItem, TKVNamedCollectionItem)
public:
  using TKVNamedCollectionItem::TKVNamedCollectionItem;
  bool Visible() const { return FLock->GetAccess()->Getter(FVisible); }
  virtual void SetVisible(bool AValue);

protected:
  bool FVisible = true;
};

class TWYWaterfallAxis : public TLockPersistent {
  KV_CLASS(TWYWaterfallAxis, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  bool Visible() const { return FLock->GetAccess()->Getter(FVisible); }
  void SetVisible(bool AValue) { FLock->GetAccess()->Setter(FVisible, AValue, [this] { NotifyProp(); }); }

private:
  bool FVisible = true;
};

class TWYWaterfallXAxis : public TWYWaterfallAxis {
  KV_CLASS(TWYWaterfallXAxis, TWYWaterfallAxis)
public:
  using TWYWaterfallAxis::TWYWaterfallAxis;
  // The largest history: the picture is a column per row and no wider than
  // the widest bitmap drawn (32767 pixels a side).
  static constexpr uint32_t MaxRowLimit = 32767;
  // The history length: rows kept and shown, kept within 1 .. MaxRowLimit
  // however it is written (a stored one beyond loads as the cap).
  uint32_t RowLimit() const { return FLock->GetAccess()->Getter(FRowLimit); }
  void SetRowLimit(uint32_t AValue) {
    FLock->GetAccess()->SetterMinMax(FRowLimit, AValue, 1u, MaxRowLimit, [this] { NotifyProp(); });
  }

private:
  uint32_t FRowLimit = 100;
};

class TWYWaterfallYAxis : public TWYWaterfallAxis {
  KV_CLASS(TWYWaterfallYAxis, TWYWaterfallAxis)
public:
  using TWYWaterfallAxis::TWYWaterfallAxis;
  uint32_t Samples() const noexcept { return FSamples.load(std::memory_order_relaxed); }
  void SetSamples(uint32_t AValue) { FSamples.store(AValue, std::memory_order_relaxed); }

private:
  std::atomic<uint32_t> FSamples{0};
};

// The marker at the mouse and the label beside it.
class TWYHitPointSettings : public TLockPersistent {
  KV_CLASS(TWYHitPointSettings, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  bool Visible() const { return FLock->GetAccess()->Getter(FVisible); }
  void SetVisible(bool AValue) { FLock->GetAccess()->Setter(FVisible, AValue, Changed()); }
  // The marker takes the mix of the channels' colours under the mouse.
  bool ChannelColors() const { return FLock->GetAccess()->Getter(FChannelColors); }
  void SetChannelColors(bool AValue) { FLock->GetAccess()->Setter(FChannelColors, AValue, Changed()); }
  TColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TColor AValue) { FLock->GetAccess()->Setter(FColor, AValue, Changed()); }
  TColor OutlineColor() const { return FLock->GetAccess()->Getter(FOutlineColor); }
  void SetOutlineColor(TColor AValue) { FLock->GetAccess()->Setter(FOutlineColor, AValue, Changed()); }
  int32_t Size() const { return FLock->GetAccess()->Getter(FSize); }
  void SetSize(int32_t AValue) { FLock->GetAccess()->SetterMin(FSize, AValue, 1, Changed()); }
  // The label's format ("" for the plot's default).
  String LabelFormat() const { return FLock->GetAccess()->Getter(FLabelFormat); }
  void SetLabelFormat(const String& AValue) { FLock->GetAccess()->Setter(FLabelFormat, AValue, Changed()); }

private:
  TProc<> Changed() { return [this] { NotifyProp(); }; }
  bool FVisible = true;
  bool FChannelColors = true;
  TColor FColor = clWhite;
  TColor FOutlineColor = clBlack;
  int32_t FSize = 4;
  String FLabelFormat;
};

// A channel's data as code components reach it.
class TWYBasicWaterfallData : public TInterfacedObject {
  KV_CLASS(TWYBasicWaterfallData, TInterfacedObject)
public:
  virtual double GetSampleRate() = 0;
  virtual void SetSampleRate(double AValue) = 0;
  virtual void IntAddData(const Ref<IWYRealBuffer>& ABuffer) = 0;
  virtual void IntSetData(uint32_t AIndex, const Ref<IWYRealBuffer>& ABuffer) = 0;
  virtual std::vector<Ref<IWYRealBuffer>> IntGetData() = 0;
  virtual std::vector<Ref<IWYRealBuffer>> IntGetDrawData() = 0;
  virtual void Clear() = 0;
  // Values of the element types a code component has, as one real row.
  template <class T> void AddData(const T* AValues, uint32_t ACount) { IntAddData(MakeRow(AValues, ACount)); }
  template <class T> void SetData(uint32_t AIndex, const T* AValues, uint32_t ACount) {
    IntSetData(AIndex, MakeRow(AValues, ACount));
  }
  static Ref<IWYRealBuffer> MakeRow(const uint16_t* AValues, uint32_t ACount);
  static Ref<IWYRealBuffer> MakeRow(const int16_t* AValues, uint32_t ACount);
  static Ref<IWYRealBuffer> MakeRow(const uint32_t* AValues, uint32_t ACount);
  static Ref<IWYRealBuffer> MakeRow(const uint64_t* AValues, uint32_t ACount);
  static Ref<IWYRealBuffer> MakeRow(const int64_t* AValues, uint32_t ACount);
  static Ref<IWYRealBuffer> MakeRow(const int32_t* AValues, uint32_t ACount);
  static Ref<IWYRealBuffer> MakeRow(const float* AValues, uint32_t ACount);
  static Ref<IWYRealBuffer> MakeRow(const double* AValues, uint32_t ACount);
};

// The picture's painter and the mouse's place in it.
class TWYBasicWaterfallDataView : public TLockPersistent {
  KV_CLASS(TWYBasicWaterfallDataView, TLockPersistent)
public:
  TWYBasicWaterfallDataView(TWYBasicWaterfall* AEngine, const Ref<IChangeNotifyLock>& ALock);
  TWYBasicWaterfall* Engine() const noexcept { return FEngine; }

  // The engine's calls, in slot order.
  virtual bool GetCurrentMouseValue() { return false; }
  virtual void Populate(int32_t) {}
  virtual bool TestSetNeedsRedraw();
  // The picture moves on without being populated anew: a view that keeps a
  // layer per source (whose rows may come at different counts) scrolls and
  // paints its layers, composes the picture from them and answers true; false
  // leaves it to the engine (one scroll by GetNewBuffersCount).
  virtual bool ScrollLayers() { return false; }
  void Repopulate();
  bool IsZooming() const noexcept { return FZooming; }

  // The mouse: data point (row, sample), scale values, pixel point.
  int32_t MouseDataX = -1, MouseDataY = -1;
  double MouseXScale = 0, MouseYScale = 0;
  TPoint MousePoint{0, 0};
  bool MouseInView = false;
  std::vector<double> Values;
  int32_t FillPosition = 0;

protected:
  friend class TWYBasicWaterfall;
  TWYBasicWaterfall* FEngine;
  bool FZooming = false;
};

// A cursor: a row (X) and a sample (Y) position in scale units.
class TWYBasicWaterfallCursor : public TWYOptionalDisplayCollectionItem {
  KV_CLASS(TWYBasicWaterfallCursor, TWYOptionalDisplayCollectionItem)
public:
  using TWYOptionalDisplayCollectionItem::TWYOptionalDisplayCollectionItem;
  double XPosition() const { return FLock->GetAccess()->Getter(FXPosition); }
  void SetXPosition(double AValue);
  double YPosition() const { return FLock->GetAccess()->Getter(FYPosition); }
  void SetYPosition(double AValue);
  TColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TColor AValue);
  void SetColorDefault(TColor AValue);
  TWYBasicWaterfall* Engine() const;

  // The output pins' handler (answers nothing) and connect handler (the new
  // wire gets the cursor's buffers).
  TRZNotifyResult SourceDispatch(TRZBasicPin* APin, TRZBasicPin* AOtherPin, IRZDataStream* AHandler,
                                 const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                                 TRZNotifyState AState);
  void DoConnect(TRZBasicPin* APin);
  virtual void UpdateCursorsData() {}
  virtual void UpdatePins() {}

protected:
  // Stored unless it is the colour a reader gives this cursor (see
  // TWYBasicDisplayCursors::ColorAfter): so every cursor's colour reads back.
  bool IsColorStored() const;
  void Moved();
  double FXPosition = 0;
  double FYPosition = 0;
  TColor FColor = clYellow;
  TColor FColorDefault = clYellow;
};

// The engine's default cursor colours.
extern const std::vector<TColor> WYDefaultCursorColors;
TColor WYLeastUsedColor(const std::vector<TColor>& ACandidates, const std::vector<TColor>& AUsed);

class TWYBasicDisplayCursors : public TLockCollection {
  KV_CLASS(TWYBasicDisplayCursors, TLockCollection)
public:
  TWYBasicDisplayCursors(TWYBasicWaterfall* AEngine, TClass AItemClass);
  TWYBasicWaterfall* Engine() const noexcept { return FEngine; }
  // The colour a new cursor takes after the first ACount cursors: the least
  // used default colour among them (a reader makes the cursors in order).
  TColor ColorAfter(int32_t ACount) const;
  void UpdatePins();
  void UpdateCursorsData();

protected:
  void Update(TCollectionItem* AItem) override;
  void Notify(TCollectionItem* AItem, TCollectionNotification AAction) override;
  TWYBasicWaterfall* FEngine;
};

template <class T> class TWYDisplayCursors : public TWYBasicDisplayCursors {
  KV_CLASS_INLINE(TWYDisplayCursors, TWYBasicDisplayCursors)
public:
  explicit TWYDisplayCursors(TWYBasicWaterfall* AEngine) : TWYBasicDisplayCursors(AEngine, T::ClassInfo()) {}
  T* GetItem(int32_t AIndex) { return static_cast<T*>(Items(AIndex)); }
  T* Add() {
    Ref<ILockSection> section = FLock->WriteLock();
    return static_cast<T*>(TCollection::Add());
  }
};

// The stored parts a user adds in the properties dialog: marker groups,
// zones, ellipses, labels and cursor links, each a named item that can be
// hidden. Positions are in the cursors' units: X counts the rows shown (0 the
// oldest), Y the samples of a row; a position names its cell's centre. The
// parts are drawn plainly over the picture, clipped to it, in the order
// zones, ellipses, marker groups, labels (a part's own Color; a zone filled
// translucent and outlined).
class TWYWaterfallMarker : public TLockCollectionItem {
  KV_CLASS(TWYWaterfallMarker, TLockCollectionItem)
public:
  using TLockCollectionItem::TLockCollectionItem;
  double XPosition() const { return FLock->GetAccess()->Getter(FXPosition); }
  void SetXPosition(double AValue) { FLock->GetAccess()->Setter(FXPosition, AValue, [this] { Changed(false); }); }
  double YPosition() const { return FLock->GetAccess()->Getter(FYPosition); }
  void SetYPosition(double AValue) { FLock->GetAccess()->Setter(FYPosition, AValue, [this] { Changed(false); }); }

private:
  double FXPosition = 0;
  double FYPosition = 0;
};

// An optional part with a colour (its outline and ink).
class TWYColoredDisplayCollectionItem : public TWYOptionalDisplayCollectionItem {
  KV_CLASS(TWYColoredDisplayCollectionItem, TWYOptionalDisplayCollectionItem)
public:
  using TWYOptionalDisplayCollectionItem::TWYOptionalDisplayCollectionItem;
  TColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TColor AValue) { FLock->GetAccess()->Setter(FColor, AValue, [this] { Changed(false); }); }

protected:
  TColor FColor = clWhite;
};

// Markers of one colour: a small triangle pointing down at each position.
class TWYWaterfallMarkerGroup : public TWYColoredDisplayCollectionItem {
  KV_CLASS(TWYWaterfallMarkerGroup, TWYColoredDisplayCollectionItem)
public:
  explicit TWYWaterfallMarkerGroup(TCollection* ACollection = nullptr);
  TLockCollection* Markers() const { return FMarkers; }
  void SetMarkers(TLockCollection* AValue) { FMarkers->Assign(AValue); }
  // The triangle's height in pixels (at least 1).
  int32_t Size() const { return FLock->GetAccess()->Getter(FSize); }
  void SetSize(int32_t AValue) { FLock->GetAccess()->SetterMin(FSize, AValue, 1, [this] { Changed(false); }); }

private:
  bool AreMarkersStored() const { return FMarkers->Count() > 0; }
  TOwnedMember<TLockCollection> FMarkers;
  int32_t FSize = 8;
};

// A rectangle from (XFrom, YFrom) to (XTo, YTo).
class TWYWaterfallZone : public TWYColoredDisplayCollectionItem {
  KV_CLASS(TWYWaterfallZone, TWYColoredDisplayCollectionItem)
public:
  using TWYColoredDisplayCollectionItem::TWYColoredDisplayCollectionItem;
  double XFrom() const { return FLock->GetAccess()->Getter(FXFrom); }
  void SetXFrom(double AValue) { FLock->GetAccess()->Setter(FXFrom, AValue, [this] { Changed(false); }); }
  double XTo() const { return FLock->GetAccess()->Getter(FXTo); }
  void SetXTo(double AValue) { FLock->GetAccess()->Setter(FXTo, AValue, [this] { Changed(false); }); }
  double YFrom() const { return FLock->GetAccess()->Getter(FYFrom); }
  void SetYFrom(double AValue) { FLock->GetAccess()->Setter(FYFrom, AValue, [this] { Changed(false); }); }
  double YTo() const { return FLock->GetAccess()->Getter(FYTo); }
  void SetYTo(double AValue) { FLock->GetAccess()->Setter(FYTo, AValue, [this] { Changed(false); }); }

private:
  double FXFrom = 0, FXTo = 0, FYFrom = 0, FYTo = 0;
};

// An ellipse outline around (XPosition, YPosition) with the two radii.
class TWYWaterfallEllipse : public TWYColoredDisplayCollectionItem {
  KV_CLASS(TWYWaterfallEllipse, TWYColoredDisplayCollectionItem)
public:
  using TWYColoredDisplayCollectionItem::TWYColoredDisplayCollectionItem;
  double XPosition() const { return FLock->GetAccess()->Getter(FXPosition); }
  void SetXPosition(double AValue) { FLock->GetAccess()->Setter(FXPosition, AValue, [this] { Changed(false); }); }
  double YPosition() const { return FLock->GetAccess()->Getter(FYPosition); }
  void SetYPosition(double AValue) { FLock->GetAccess()->Setter(FYPosition, AValue, [this] { Changed(false); }); }
  double XRadius() const { return FLock->GetAccess()->Getter(FXRadius); }
  void SetXRadius(double AValue) { FLock->GetAccess()->Setter(FXRadius, AValue, [this] { Changed(false); }); }
  double YRadius() const { return FLock->GetAccess()->Getter(FYRadius); }
  void SetYRadius(double AValue) { FLock->GetAccess()->Setter(FYRadius, AValue, [this] { Changed(false); }); }

private:
  double FXPosition = 0, FYPosition = 0, FXRadius = 1, FYRadius = 1;
};

// A text whose top left corner sits at (XPosition, YPosition).
class TWYDisplayLabel : public TWYColoredDisplayCollectionItem {
  KV_CLASS(TWYDisplayLabel, TWYColoredDisplayCollectionItem)
public:
  using TWYColoredDisplayCollectionItem::TWYColoredDisplayCollectionItem;
  String Text() const { return FLock->GetAccess()->Getter(FText); }
  void SetText(const String& AValue) { FLock->GetAccess()->Setter(FText, AValue, [this] { Changed(false); }); }
  double XPosition() const { return FLock->GetAccess()->Getter(FXPosition); }
  void SetXPosition(double AValue) { FLock->GetAccess()->Setter(FXPosition, AValue, [this] { Changed(false); }); }
  double YPosition() const { return FLock->GetAccess()->Getter(FYPosition); }
  void SetYPosition(double AValue) { FLock->GetAccess()->Setter(FYPosition, AValue, [this] { Changed(false); }); }

private:
  String FText;
  double FXPosition = 0, FYPosition = 0;
};
class TWYScopeCursorLink : public TWYOptionalDisplayCollectionItem {
  KV_CLASS(TWYScopeCursorLink, TWYOptionalDisplayCollectionItem)
public:
  using TWYOptionalDisplayCollectionItem::TWYOptionalDisplayCollectionItem;
};

class TWYBasicWaterfall : public TJQBasicControl {
  KV_CLASS(TWYBasicWaterfall, TJQBasicControl)
public:
  explicit TWYBasicWaterfall(TComponent* AOwner = nullptr);
  ~TWYBasicWaterfall() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TWYWaterfallXAxis* XAxis() const { return FXAxis; }
  void SetXAxis(TWYWaterfallXAxis* AValue) { FXAxis->Assign(AValue); }
  TWYWaterfallYAxis* YAxis() const { return FYAxis; }
  void SetYAxis(TWYWaterfallYAxis* AValue) { FYAxis->Assign(AValue); }
  TWYHitPointSettings* HitPoint() const { return FHitPoint; }
  void SetHitPoint(TWYHitPointSettings* AValue) { FHitPoint->Assign(AValue); }
  bool Hold() const { return FHold.load(); }
  void SetHold(bool AValue);
  bool ZoomHold() const { return FLock->GetAccess()->Getter(FZoomHold); }
  void SetZoomHold(bool AValue) { FLock->GetAccess()->Setter(FZoomHold, AValue); }
  TColor BackgroundColor() const { return FLock->GetAccess()->Getter(FBackgroundColor); }
  void SetBackgroundColor(TColor AValue) { FLock->GetAccess()->Setter(FBackgroundColor, AValue, [this] { SmallChange(); }); }

  TLockCollection* MarkerGroups() const { return FMarkerGroups; }
  void SetMarkerGroups(TLockCollection* AValue) { FMarkerGroups->Assign(AValue); }
  TLockCollection* Zones() const { return FZones; }
  void SetZones(TLockCollection* AValue) { FZones->Assign(AValue); }
  TLockCollection* Ellipses() const { return FEllipses; }
  void SetEllipses(TLockCollection* AValue) { FEllipses->Assign(AValue); }
  TLockCollection* Labels() const { return FLabels; }
  void SetLabels(TLockCollection* AValue) { FLabels->Assign(AValue); }
  TLockCollection* CursorLinks() const { return FCursorLinks; }
  void SetCursorLinks(TLockCollection* AValue) { FCursorLinks->Assign(AValue); }

  uint32_t HistoryLength() const { return XAxis()->RowLimit(); }
  // The plot's critical section (see the row store's lock order).
  const Ref<ICriticalSection>& CriticalSection() const noexcept { return FCriticalSection; }

  // The engine's flags.
  std::atomic<bool> DataChanged{false};
  std::atomic<bool> NewData{false};
  std::atomic<bool> FullRedraw{true};
  std::atomic<bool> Rebuild{true};
  // The level views beside the picture, in drawing order.
  std::vector<TWYAxisDisplayLevelView*>& Views() noexcept { return FViews; }

  // A change that needs a repaint only; InvalidateRecalc: a full repopulation.
  void SmallChange();
  virtual void InvalidateRecalc();
  // The painting step (see the opening comment); answers whether it painted.
  bool RefreshView();
  uint32_t RefreshCount() const noexcept { return FRefreshCount; }

  // Zoom in row and sample units; ResetZoom shows everything.
  void ZoomTo(double AX0, double AX1, double AY0, double AY1);
  void ResetZoom();
  bool Zoomed() const noexcept { return FZoomed; }

  // The picture (history length x samples, 0x00RRGGBB words, row 0 the top).
  // Rows longer than a drawable bitmap holds (32767 lines, TCXImage::MaxPixels
  // in all) get fewer lines, each the largest of its band of samples;
  // positions, zoom and cursors stay in samples.
  int32_t PictureWidth() const noexcept { return FPictureWidth; }
  int32_t PictureHeight() const noexcept { return FPictureHeight; }
  // The samples a row of the picture stands for.
  int32_t PictureSamples() const noexcept { return FPictureSamples; }
  const std::vector<uint32_t>& Picture() const noexcept { return FPicture; }
  // Paints draw row (count - buffers count + AIndex) of ARows into its
  // column; level-mapped by AColor(AScale.Offset(value), AScale.Range()).
  // AAdd adds byte-wise, saturating.
  void PopulateOne(int32_t AIndex, const TWYLevelScale& AScale,
                   const std::deque<Ref<IWYRealBuffer>>& ARows, const TFunc<double, double, uint32_t>& AColor,
                   bool AAdd);
  // The same into ATarget, a layer of the picture's size and order.
  void PopulateOne(int32_t AIndex, const TWYLevelScale& AScale,
                   const std::deque<Ref<IWYRealBuffer>>& ARows, const TFunc<double, double, uint32_t>& AColor,
                   bool AAdd, uint32_t* ATarget);
  // Layer use (ScrollLayers): the picture's words to compose into, and the
  // number of times the whole picture was populated anew (a layer made before
  // the last time is stale).
  uint32_t* PictureWords() noexcept { return FPicture.data(); }
  uint32_t PopulateAllCount() const noexcept { return FPopulateAllCount; }
  // A row store's value at row AX, sample AY (data point); false outside.
  bool GetValueAtInt(const TWYWaterfallBuffers& AStore, double AMinLevel, int32_t AX, int32_t AY, double& AValue);
  // The row under a cursor's X (scale) position, or nil.
  Ref<IWYRealBuffer> GetBufferAtXScale(const TWYWaterfallBuffers& AStore, double AX);
  // Across the rows, the samples at a cursor's Y (scale) position, or nil.
  Ref<IWYRealBuffer> GetBufferAtYScale(const TWYWaterfallBuffers& AStore, double AY);
  // Data point of a pixel of the control; false outside the picture.
  bool PixelToData(int32_t X, int32_t Y, int32_t& ADataX, int32_t& ADataY, double& AXScale, double& AYScale);
  // The picture's rectangle in the size last drawn (the control's before any
  // drawing); a drawn size beyond the integer range counts as its end.
  TRect PictureRect() const;
  // The pixel of a position in the cursors' units (its cell's centre).
  TPointF ScaleToPixel(double AX, double AY);
  // Tick texts of the two axes.
  String XTickText(double AValue);
  String YTickText(double AValue);
  // Draws the hit-point marker at APoint, filled with AFill.
  void DrawHitTest(const CXGraphics& AGraphics, TPoint APoint, TColor AFill);
  // The mouse at (X, Y) of the control: the data view's mouse state.
  void SetMousePoint(int32_t X, int32_t Y);
  void MouseLeaveView();
  bool Held();
  // The toolbar (shown while the mouse is over the plot): hold, zoom reset,
  // setup (while GetSetupEnabled). The button under a point: 0, 1, 2 or -1.
  int32_t ToolbarButtonAt(int32_t X, int32_t Y);
  TRect ToolbarButtonRect(int32_t AIndex);
  bool ToolbarVisible() const noexcept { return FToolbarVisible; }
  void HideToolbar();
  virtual void ShowSetupDialog() {}

  // What a derived plot answers, in slot order.
  virtual bool GetSetupEnabled() { return false; }
  virtual double GetSampleRate() { return 10000.0; }
  virtual double CalcMinFreq() { return 0; }
  virtual double CalcMaxFreq() { return 0; }
  // The picture's pixels (0xAARRGGBB) before they are drawn.
  virtual void DirectDataView(uint32_t*, int32_t, int32_t) {}
  virtual void HitTestDataView() {}
  virtual void DrawHitPoint(const CXGraphics&) {}
  virtual void DrawMarkers(const CXGraphics&, bool) {}
  virtual void UpdateIntBuffers() {}
  virtual uint32_t GetBufferSize() { return 0; }
  virtual uint32_t GetBuffersCount() { return 0; }
  virtual uint32_t GetNewBuffersCount() { return 0; }
  virtual void ResetNewBuffersCount() {}
  virtual void MainViewScrolled(bool) {}
  virtual bool IsFrequencyDomain() { return false; }
  virtual bool IsIntensityDomain() { return false; }
  virtual void UpdateCursorsData() {}
  virtual TWYBasicDisplayCursors* CreateCursors(TWYBasicWaterfall*) { return nullptr; }
  // Further engine operations a plot overrides.
  virtual TWYBasicWaterfallDataView* GetDataView() { return nullptr; }
  virtual bool PopulateDrawBuffers() { return false; }
  virtual String GetFormatedLabelText() { return String(); }
  virtual TWYBasicDisplayCursors* GetCursors() { return FEngineCursors; }

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void DblClick() override;
  void CMMouseLeave(TMessage& M) override;
  // The mouse lost without a release (another window took the focus): a
  // drag ends, zooming nothing, and the rows it held move on.
  void CMCancelMode(TMessage& M) override;
  void OnTick(TObject* ASender);
  void DrawAxes(const CXGraphics& AGraphics, float AWidth, float AHeight, const TRect& ARect);
  void DrawParts(const CXGraphics& AGraphics, const TRect& ARect);
  void PopulateAll();
  TWYBasicDisplayCursors* FEngineCursors = nullptr;

private:
  TOwnedMember<TWYWaterfallXAxis> FXAxis;
  TOwnedMember<TWYWaterfallYAxis> FYAxis;
  TOwnedMember<TWYHitPointSettings> FHitPoint;
  bool AreMarkerGroupsStored() const { return FMarkerGroups->Count() > 0; }
  bool AreZonesStored() const { return FZones->Count() > 0; }
  bool AreEllipsesStored() const { return FEllipses->Count() > 0; }
  bool AreLabelsStored() const { return FLabels->Count() > 0; }
  bool AreCursorLinksStored() const { return FCursorLinks->Count() > 0; }
  TOwnedMember<TLockCollection> FMarkerGroups, FZones, FEllipses, FLabels, FCursorLinks;
  std::atomic<bool> FHold{false};
  bool FZoomHold = true;
  TColor FBackgroundColor = clBlack;
  Ref<ICriticalSection> FCriticalSection;
  std::vector<TWYAxisDisplayLevelView*> FViews;
  TTimer* FTimer = nullptr;
  std::atomic<bool> FChanged{true};
  uint32_t FRefreshCount = 0, FPopulateAllCount = 0;
  std::vector<uint32_t> FPicture;
  int32_t FPictureWidth = 0, FPictureHeight = 0, FPictureSamples = 0;
  // The rows the picture showed when it was last painted.
  int32_t FPictureRows = 0;
  bool FZoomed = false;
  double FZoomX0 = 0, FZoomX1 = 0, FZoomY0 = 0, FZoomY1 = 0;
  // The row size the picture had when the zoom was set.
  int32_t FZoomSamples = 0;
  TPoint FDragStart{0, 0}, FDragEnd{0, 0};
  bool FDragging = false;
  bool FToolbarVisible = false;
  std::mutex FAxesMutex;
  CXBitmap FAxesCache, FPictureBitmap;
  String FAxesKey;
  // The last drawn size (for the mouse's mapping).
  float FDrawWidth = 0, FDrawHeight = 0;
};

} // namespace Korvane
