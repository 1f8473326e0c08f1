// The scope: a control drawing channels of Y data as traces over an X axis
// in seconds (point i of a channel at i / SampleRate).
//
// Channels are named "Channel0", "Channel1", ... and each owns an input sink
// pin of the same name in InputPins (real and integer buffers; the first
// input pin is channel 0's). A buffer arriving on a pin replaces the
// channel's Y data (SetYData); AddYData and AddYPoint append, Clear empties.
// A start on a pin clears the channel and takes the start's rate as the
// scope's SampleRate when it carries one.
//
// Kept points: with MaxPoints above 0 a channel keeps only its newest
// MaxPoints points (a bound lowered drops the older ones at once). X axis:
// automatic (from the first point to one sample past the longest channel's
// last), or fixed (AutoScale off: Min to Max). In offset mode X counts from
// a channel's oldest kept point (the trace scrolls as points are dropped);
// otherwise from the first point the channel ever got. Y axis: automatic
// (the visible data's range, 1 around a constant), or fixed Min to Max.
// Samples that are not finite are left out of the trace; one far outside the
// shown range is drawn towards it, its point held within a million pixels.
// Either axis's range is never empty: a constant too large for 1 to show
// gets a millionth of a millionth of its size around it. A range wider than
// a double holds (samples near +-1e308) is shown whole, measured at half
// scale as the level views measure theirs, so the trace, the labels and the
// positions stay numbers.
//
// Look: the title (top), the axes' ticks and labels and the legend (bottom)
// can each be hidden. The toolbar (hold, zoom reset), shown while the mouse
// is over the scope when ToolbarVisible, and the three zoom inputs (wheel:
// X about the mouse; mouse: dragging a rectangle, double click resets;
// keyboard: "+" and "-" about the centre, Escape or Home resets) can each be
// switched off.
//
// Cursors and markers (main thread). A cursor is a vertical line at X, a
// horizontal one at Y, or both (ckBoth), in axis units, in its colour. A
// marker group holds markers at (X, Y) in axis units drawn as its shape
// (msTriangleDown, msTriangleUp: a triangle with its tip on the point;
// others a square) in its brush and
// pen. A left press on a draggable cursor (within 4 pixels of its line) or a
// draggable marker (the group's hit test: its shape's box, groups in order,
// newest marker first) drags it instead of zooming, keeping the point where
// it was taken under the pointer, the point held on the plot when the
// pointer goes past its edges; on release (or when the mouse is lost
// without one, another window taking the focus) a cursor calls
// its OnMouseUp and a marker its group's OnMarkerDrag with the marker's index
// and final position, once per drag. A zoom drag that loses the mouse ends
// zooming nothing. A dragged cursor or group that is
// deleted, or a dragged marker its group no longer has (cleared, deleted),
// ends the drag without a report. GetAxisValueAt maps a client position to
// axis values (outside the plot too); GetYZoomRange gives the Y range shown.
// The popup menu is the control's own (SetPopupMenu, shown on a right click).
//
// Threads. Pins and the data operations may be called on any thread: they
// store under the scope's data mutex (never waiting for the lock a pin's
// delivery may hold) and ask for one refresh; while a refresh is
// pending further data asks for none (invalidations are coalesced). The
// refresh (RefreshView) and all painting run on the main thread: RefreshView
// copies the channels' data into the picture's own copy unless Hold is set,
// then repaints. A scope that goes takes its queued refresh with it.
#pragma once

#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

#include "JQBasicControls.h"
#include "WYBasicWaterfall.h"
#include "WYFilterTypes.h"

namespace Korvane {

class TRZPinList;
class TWYRZComboRealIntSinkPin;
class TWYScope;

class TWYScopeChannel : public TWYOptionalDisplayCollectionItem {
  KV_CLASS(TWYScopeChannel, TWYOptionalDisplayCollectionItem)
public:
  explicit TWYScopeChannel(TCollection* ACollection = nullptr);
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TWYRZComboRealIntSinkPin* InputPin() const { return FInputPin.Get(); }
  TAlphaColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TAlphaColor AValue);
  TWYScope* Scope() const noexcept { return FScope; }

  void SetYData(const double* AValues, uint32_t ACount);
  void SetYData(const int32_t* AValues, uint32_t ACount);
  void AddYData(const double* AValues, uint32_t ACount);
  void AddYPoint(double AValue);
  void Clear();
  // The stored points (a copy, under the lock) and how many were dropped before them.
  std::vector<double> YData() const;
  uint64_t Dropped() const;
  String GetDisplayName() const override { return Name(); }

private:
  friend class TWYScope;
  TRZNotifyResult InputHandler(const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation);
  void Store(const double* AValues, uint32_t ACount, bool AReplace);
  // Under the data mutex: drops the points past the newest ABound (0: none).
  void Keep(uint32_t ABound);
  TWYScope* FScope = nullptr;
  TAlphaColor FColor = 0xFFFF0000;
  // Under the scope's data mutex: the points, the kept ones from FStart on
  // (the dropped ones before it go in one move once they are as many as the
  // kept, so a point costs the same however many are kept).
  std::vector<double> FData;
  size_t FStart = 0;
  uint64_t FDropped = 0;
  Ref<TWYRZComboRealIntSinkPin> FInputPin;
};

class TWYScopeChannels : public TTypedCollection<TWYScopeChannel> {
  KV_CLASS(TWYScopeChannels, TTypedCollection<TWYScopeChannel>)
public:
  explicit TWYScopeChannels(TWYScope* AScope = nullptr);
  TWYScope* Scope() const noexcept { return FScope; }
  TWYScopeChannel* Add() override;
  // The channel of that name, or nil.
  TWYScopeChannel* Find(const String& AName);

protected:
  void Notify(TCollectionItem* AItem, TCollectionNotification AAction) override;
  void Update(TCollectionItem* AItem) override;

private:
  TWYScope* FScope;
};

// A text that can be hidden (the title, an axis label).
class TWYScopeText : public TJQBasicControlProperty {
  KV_CLASS(TWYScopeText, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  bool Visible() const { return Load(FVisible); }
  void SetVisible(bool AValue) { Store(FVisible, AValue); }
  String Text() const { return Load(FText); }
  void SetText(const String& AValue) { Store(FText, AValue); }

private:
  bool FVisible = true;
  String FText;
};

class TWYScopeAxis : public TJQBasicControlProperty {
  KV_CLASS(TWYScopeAxis, TJQBasicControlProperty)
public:
  TWYScopeAxis(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const String& ALabel);
  // The ticks and their texts.
  bool Visible() const { return Load(FVisible); }
  void SetVisible(bool AValue) { Store(FVisible, AValue); }
  TWYScopeText* AxisLabel() const { return FAxisLabel; }
  bool AutoScale() const { return Load(FAutoScale); }
  void SetAutoScale(bool AValue) { Store(FAutoScale, AValue); }
  double Min() const { return Load(FMin); }
  void SetMin(double AValue) { Store(FMin, AValue); }
  double Max() const { return Load(FMax); }
  void SetMax(double AValue) { Store(FMax, AValue); }
  // Fixed from AMin to AMax (AutoScale off).
  void SetRange(double AMin, double AMax);

private:
  bool FVisible = true;
  bool FAutoScale = true;
  double FMin = 0, FMax = 1;
  TOwnedMember<TWYScopeText> FAxisLabel;
};

class TWYScopeXAxis : public TWYScopeAxis {
  KV_CLASS(TWYScopeXAxis, TWYScopeAxis)
public:
  using TWYScopeAxis::TWYScopeAxis;
  bool OffsetMode() const { return Load(FOffsetMode); }
  void SetOffsetMode(bool AValue) { Store(FOffsetMode, AValue); }

private:
  bool FOffsetMode = false;
};

class TWYScopeZooming : public TJQBasicControlProperty {
  KV_CLASS(TWYScopeZooming, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  bool Wheel() const { return Load(FWheel); }
  void SetWheel(bool AValue) { Store(FWheel, AValue); }
  bool Mouse() const { return Load(FMouse); }
  void SetMouse(bool AValue) { Store(FMouse, AValue); }
  bool Keyboard() const { return Load(FKeyboard); }
  void SetKeyboard(bool AValue) { Store(FKeyboard, AValue); }

private:
  bool FWheel = true, FMouse = true, FKeyboard = true;
};

enum TWYScopeCursorKind : uint8_t { ckVertical, ckHorizontal, ckBoth };

// A cursor of the scope (main thread).
class TWYDisplayCursor : public TKVNamedCollectionItem {
  KV_CLASS(TWYDisplayCursor, TKVNamedCollectionItem)
public:
  using TKVNamedCollectionItem::TKVNamedCollectionItem;
  void BeforeDestruction() override;
  double X() const { return FX; }
  void SetX(double AValue);
  double Y() const { return FY; }
  void SetY(double AValue);
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor AValue);
  TWYScopeCursorKind Kind() const { return FKind; }
  void SetKind(TWYScopeCursorKind AValue);
  bool Draggable() const { return FDraggable; }
  void SetDraggable(bool AValue) { FDraggable = AValue; }
  // After a drag of this cursor ends.
  TNotifyEvent OnMouseUp;

private:
  void Changed();
  double FX = 0, FY = 0;
  TAlphaColor FColor = 0xFFFFFF00;
  TWYScopeCursorKind FKind = ckVertical;
  bool FDraggable = true;
};

struct TWYScopeMarker {
  double X = 0, Y = 0;
};

using TWYScopeMarkerDragEvent = TMethodPointer<void(TObject* Sender, int32_t AIndex, double X, double Y)>;

// A named group of markers drawn alike (main thread).
class TWYScopeMarkerGroup : public TKVNamedCollectionItem {
  KV_CLASS(TWYScopeMarkerGroup, TKVNamedCollectionItem)
public:
  using TKVNamedCollectionItem::TKVNamedCollectionItem;
  void BeforeDestruction() override;
  TAlphaColor BrushColor() const { return FBrushColor; }
  void SetBrushColor(TAlphaColor AValue);
  TAlphaColor PenColor() const { return FPenColor; }
  void SetPenColor(TAlphaColor AValue);
  TWYDisplayMarkerShape Shape() const { return FShape; }
  void SetShape(TWYDisplayMarkerShape AValue);
  bool Draggable() const { return FDraggable; }
  void SetDraggable(bool AValue) { FDraggable = AValue; }

  int32_t Count() const { return int32_t(FMarkers.size()); }
  TWYScopeMarker Marker(int32_t AIndex) const { return FMarkers.at(size_t(AIndex)); }
  void SetMarker(int32_t AIndex, double X, double Y);
  // Appends a marker; its index.
  int32_t Add(double X, double Y);
  void Delete(int32_t AIndex);
  void Clear();
  // The index of the marker whose shape covers the client position (the newest first), or -1.
  int32_t HitTest(int32_t X, int32_t Y) const;
  // After a drag of one of the group's markers ends (sender: the group).
  TWYScopeMarkerDragEvent OnMarkerDrag;

private:
  void Changed();
  TAlphaColor FBrushColor = 0xFFFF0000, FPenColor = 0xFFFF0000;
  TWYDisplayMarkerShape FShape = msTriangleDown;
  bool FDraggable = true;
  std::vector<TWYScopeMarker> FMarkers;
};

class TWYScope : public TJQBasicControl {
  KV_CLASS(TWYScope, TJQBasicControl)
public:
  explicit TWYScope(TComponent* AOwner = nullptr);
  ~TWYScope() override;
  void BeforeDestruction() override;

  TWYScopeChannels* Channels() const { return FChannels; }
  TRZPinList* InputPins() const { return FInputPins.Get(); }
  TWYScopeText* Title() const { return FTitle; }
  TWYScopeXAxis* XAxis() const { return FXAxis; }
  TWYScopeAxis* YAxis() const { return FYAxis; }
  TWYScopeZooming* Zooming() const { return FZooming; }
  TTypedCollection<TWYDisplayCursor>* Cursors() const { return FCursors; }
  TTypedCollection<TWYScopeMarkerGroup>* MarkerGroups() const { return FMarkerGroups; }
  TWYDisplayCursor* AddCursor(const String& AName);
  TWYScopeMarkerGroup* AddMarkerGroup(const String& AName);
  // The group of that name, or nil.
  TWYScopeMarkerGroup* MarkerGroup(const String& AName) const;
  // Axis values at a client position (outside the plot as well).
  void GetAxisValueAt(int32_t X, int32_t Y, double& AX, double& AY);
  // The client position of axis values.
  TPoint GetPositionOf(double AX, double AY);
  // The Y range shown now (zoomed or automatic).
  void GetYZoomRange(double& AMin, double& AMax);
  bool LegendVisible() const { return FLock->GetAccess()->Getter(FLegendVisible); }
  void SetLegendVisible(bool AValue) { FLock->GetAccess()->Setter(FLegendVisible, AValue, [this] { NotifyProp(); }); }
  bool ToolbarVisible() const { return FLock->GetAccess()->Getter(FToolbarVisible); }
  void SetToolbarVisible(bool AValue) { FLock->GetAccess()->Setter(FToolbarVisible, AValue, [this] { NotifyProp(); }); }
  // Points a channel keeps (0: all).
  uint32_t MaxPoints() const { return FMaxPoints.load(); }
  void SetMaxPoints(uint32_t AValue);
  double SampleRate() const { return FSampleRate.load(); }
  void SetSampleRate(double AValue);
  TAlphaColor BackgroundColor() const { return FLock->GetAccess()->Getter(FBackground); }
  void SetBackgroundColor(TAlphaColor AValue) { FLock->GetAccess()->Setter(FBackground, AValue, [this] { NotifyProp(); }); }
  bool Hold() const { return FHold.load(); }
  void SetHold(bool AValue);

  // Main thread: takes the channels' data (unless held) and repaints.
  void RefreshView();
  // Any thread: asks for one refresh on the main thread (none while one is pending).
  void DataChanged();
  uint32_t RefreshCount() const noexcept { return FRefreshCount; }

  // Zoom in data units (X in seconds); ResetZoom shows everything.
  void ZoomTo(double AX0, double AX1, double AY0, double AY1);
  void ResetZoom();
  bool Zoomed() const noexcept { return FZoomed; }
  // The shown ranges and the plot's rectangle at the last drawn size.
  void ShownRange(double& AX0, double& AX1, double& AY0, double& AY1);
  TRect PlotRect() const;
  // The toolbar's buttons: 0 hold, 1 zoom reset.
  TRect ToolbarButtonRect(int32_t AIndex) const;
  bool ToolbarShown() const noexcept { return FToolbarShown; }

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void DblClick() override;
  bool DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) override;
  void KeyDown(uint16_t& AKey, TShiftState AShift) override;
  void CMMouseLeave(TMessage& M) override;
  // The mouse lost without a release (another window took the focus): a
  // zoom drag ends zooming nothing, a cursor or marker drag ends as released.
  void CMCancelMode(TMessage& M) override;

private:
  friend class TWYScopeChannel;
  friend class TWYDisplayCursor;
  friend class TWYScopeMarkerGroup;
  // A cursor or group that goes is dragged no more.
  void DragItemGoes(TCollectionItem* AItem);
  // Whether the drag still has its cursor or marker (the group's markers may
  // have been cleared or deleted meanwhile); ends it otherwise.
  bool DragTargetStays();
  // Ends a cursor or marker drag that still has its target, reporting it.
  void EndItemDrag();
  struct TTrace {
    std::vector<double> Y;
    uint64_t First = 0; // the X index of Y[0]
    TAlphaColor Color = 0;
    String Name;
    bool Visible = true;
  };
  // What the automatic range needs of the visible traces, taken when they
  // are copied (a cursor or marker placed asks for the range each time).
  struct TExtents {
    bool Any = false;
    double First = 0, Last = 0;  // X indexes: the first point, one past the last
    double OffsetLast = 0;       // the same in offset mode (the first is 0)
    double Low = std::numeric_limits<double>::infinity();  // the finite samples' range
    double High = -std::numeric_limits<double>::infinity();
  };
  void TakeExtents();
  void AutoRange(double& AX0, double& AX1, double& AY0, double& AY1);
  void ZoomAbout(double AFactor, double AXCentre, bool AYToo);
  bool PixelToData(int32_t X, int32_t Y, double& AX, double& AY);
  void DrawCursorsAndMarkers(const CXGraphics& AGraphics, const TRect& APlot);

  TWYScopeChannels* FChannels = nullptr;
  Ref<TRZPinList> FInputPins;
  TOwnedMember<TWYScopeText> FTitle;
  TOwnedMember<TWYScopeXAxis> FXAxis;
  TOwnedMember<TWYScopeAxis> FYAxis;
  TOwnedMember<TWYScopeZooming> FZooming;
  TTypedCollection<TWYDisplayCursor>* FCursors = nullptr;
  TTypedCollection<TWYScopeMarkerGroup>* FMarkerGroups = nullptr;
  // What a left press took: a cursor or a marker of a group (nil: neither).
  TWYDisplayCursor* FDragCursor = nullptr;
  TWYScopeMarkerGroup* FDragGroup = nullptr;
  int32_t FDragMarker = -1;
  // Where the press was from the dragged point (kept while it moves).
  TPoint FDragOffset{0, 0};
  bool FLegendVisible = true;
  bool FToolbarVisible = true;
  TAlphaColor FBackground = 0xFF000000;
  std::atomic<uint32_t> FMaxPoints{0};
  std::atomic<double> FSampleRate{1.0};
  std::atomic<bool> FHold{false};
  std::atomic<bool> FRefreshPending{false};
  // The channels' data: stored by the pins' threads, copied by RefreshView.
  std::mutex FDataMutex;
  // The main thread's copy that is drawn.
  std::vector<TTrace> FTraces;
  TExtents FExtents;
  uint32_t FRefreshCount = 0;
  bool FZoomed = false;
  double FZoomX0 = 0, FZoomX1 = 1, FZoomY0 = 0, FZoomY1 = 1;
  bool FDragging = false;
  TPoint FDragStart{0, 0}, FDragEnd{0, 0};
  bool FToolbarShown = false;
  float FDrawWidth = 0, FDrawHeight = 0;
};

} // namespace Korvane
