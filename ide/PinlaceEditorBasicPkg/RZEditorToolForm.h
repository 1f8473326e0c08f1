// The diagram view: the canvas (TRZDrawForm) in a scroll box, framed by two
// rulers that follow the scroll position and the zoom, and a status bar with
// the pointer's canvas position ("X:Y") and the text of the object under it.
//
// Rules kept here:
// - Rulers count grid steps of zoom x 16 pixels (16 without a graph). The
//   first tick of the top ruler lies at the strip's left plus (canvas left
//   mod round(step)), numbered -(canvas left div round(step)) (both
//   truncating), so a canvas scrolled by 40 at zoom 1 starts with tick 2,
//   8 pixels before the strip; ticks follow every step (rounded each). A
//   number that is a multiple of 10 gets a 7 px tick and its text, a multiple
//   of 5 a 5 px one, any other 3 px. The left ruler is the same downwards.
//   With the pointer over the canvas the object's edges under it are marked
//   dotted (blue on the 16-unit grid, red off it), the pointer solid (blue on
//   a tick, red between).
// - The wheel: Ctrl (other modifiers allowed) zooms by 0.1 a step (down
//   smaller), exactly Shift scrolls a line (16 px) sideways, no modifier and
//   no button scrolls a line up or down; anything else is left alone.
// - GraphInfo hands the notifier the scroll position of the graph shown so
//   far, links the canvas to the new graph at (0, 0) and then scrolls to the
//   record's position (failures of scrolling are swallowed).
// - Every scroll and resize of the visible part calls the notify event the
//   overview pane sets (SetInvalidate). GUI thread only.
#pragma once

#include <vector>

#include "RZEditorDrawForm.h"
#include "Vcl.ComCtrls.h"

namespace Korvane {

struct TRZEViewInfo {
  TPoint ScrollPos{0, 0};
};

// Keeps the scroll position of the graphs a view stops showing; the base does nothing.
class TRZEBasicNotifier : public TInterfacedObject {
  KV_CLASS(TRZEBasicNotifier, TInterfacedObject)
public:
  virtual void SetViewInfo(const TRZEViewInfo& AInfo) { (void)AInfo; }
};

struct TRZEGraphViewInfo {
  TRZEGraphViewInfo() = default;
  TRZEGraphViewInfo(const Ref<IRZEGraph>& AGraph, const Ref<TRZEBasicNotifier>& ANotifier)
      : Graph(AGraph), Notifier(ANotifier) {}
  void Clear() {
    Graph = nullptr;
    Notifier = nullptr;
    ViewInfo = {};
  }
  Ref<IRZEGraph> Graph;
  Ref<TRZEBasicNotifier> Notifier;
  TRZEViewInfo ViewInfo;
};

// What the overview pane asks of the view.
struct IRZEditorDesignForm : IInterface {
  KV_GUID(IRZEditorDesignForm, "{3B3DDE69-7223-4B02-8C00-C563E53D6CAA}")
  // The visible part of the canvas in canvas pixels.
  virtual TCXRectF GetRect() = 0;
  virtual void MoveTo(int32_t X, int32_t Y) = 0;
  virtual void SetInvalidate(const TNotifyEvent& AEvent) = 0;
};

class TRZEditorScrollBox : public TScrollBox {
  KV_CLASS(TRZEditorScrollBox, TScrollBox)
public:
  using TScrollBox::TScrollBox;
  TNotifyEvent FVScrollEvent, FHScrollEvent;

protected:
  void WMHScroll(TMessage& M) override;
  void WMVScroll(TMessage& M) override;
};

// One tick of a ruler: its position along the ruler, its number and length.
struct TRZERulerTick {
  int32_t Pos;
  int32_t Number;
  int32_t Length;
  friend bool operator==(const TRZERulerTick&, const TRZERulerTick&) = default;
};
// The ticks of a strip from AStripStart to AStripEnd for a canvas offset
// (canvas left or top, zero or negative) at AZoom (0: no graph, step 16).
std::vector<TRZERulerTick> RZERulerTicks(int32_t ACanvasOffset, float AZoom, int32_t AStripStart, int32_t AStripEnd);
// The colour of a ruler mark for an edge at AUnits (diagram units): blue on the grid, red off it.
TColor RZERulerEdgeColor(int32_t AUnits);

class TRZEditorToolForm : public TForm, public IRZEditorDesignForm {
  KV_CLASS(TRZEditorToolForm, TForm, IRZEditorDesignForm)
public:
  explicit TRZEditorToolForm(TComponent* AOwner = nullptr);
  ~TRZEditorToolForm() override;

  TCXRectF GetRect() override;
  void MoveTo(int32_t X, int32_t Y) override;
  void SetInvalidate(const TNotifyEvent& AEvent) override { FInvaidateNotify = AEvent; }

  void SetGraphInfo(const TRZEGraphViewInfo& AInfo);
  const Ref<IRZEGraph>& Graph() const { return FGraph; }
  bool ShowRulers() const { return RulerTopPaintBox->Visible(); }
  void SetShowRulers(bool AValue);
  bool ShowGrid() { return DrawForm->GetShowGrid(); }
  void SetShowGrid(bool AValue) { DrawForm->SetShowGrid(AValue); }
  TRZEditorScrollBox* ScrollBox() const { return FScrollBox; }

  // The handlers the canvas and the scroll box call.
  void DrawMouseMove(TObject* ASender, int32_t X, int32_t Y, const String& AText);
  void DrawMouseLeave(TObject* ASender);
  void DrawFormRulerPaint(TObject* ASender);
  void ScrollBoxResize(TObject* ASender);
  // The wheel rule (true when handled); WheelDelta > 0 a step up.
  bool HandleWheel(TShiftState AShift, int32_t AWheelDelta);

  TPaintBox* RulerTopPaintBox;
  TPaintBox* RulerLeftPaintBox;
  TStatusBar* StatusBar;
  TRZDrawForm* DrawForm;
  TNotifyEvent OnZoomChange;

protected:
  void KeyDown(uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  bool DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) override;
  void Resize() override;
  void WMEraseBkgnd(TMessage& M) override { M.Result = 1; }
  void WMGetDlgCode(TMessage& M) override;
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;

private:
  void PaintTopRuler(TObject* ASender);
  void PaintLeftRuler(TObject* ASender);
  float Zoom() const;

  TBitmap* FTopRulerBmp;
  TBitmap* FLeftRulerBmp;
  bool FMouseIsIn = false;
  TPoint FMousePos{0, 0};
  Ref<TRZEBasicNotifier> FNotifier;
  Ref<IRZEGraph> FGraph;
  TNotifyEvent FInvaidateNotify;
  TRZEditorScrollBox* FScrollBox;
};

} // namespace Korvane
