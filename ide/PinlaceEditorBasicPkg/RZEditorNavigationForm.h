// The overview pane: the whole diagram scaled to fit, with the part the
// diagram view shows marked in green; dragging the mark scrolls the view.
//
// Rules kept here:
// - The scale s is the smaller of (client height - 1) / drawing height and
//   (client width - 1) / drawing width (diagram units); the view's visible
//   part (canvas pixels) maps to the pane by s / zoom.
// - Only a left press strictly inside the mark starts a drag (one on its edge
//   does not); a move then scrolls the view to the press-time rectangle plus
//   round(zoom x displacement / s) through MoveTo.
// - The pane links as a non-primary view (it never gets the resize overlay).
//   RequestInvalidate, which the routing worker may call, only marks the
//   window; painting happens on the GUI thread. Everything else: GUI thread.
#pragma once

#include "RZEditorToolForm.h"

namespace Korvane {

// The rectangle with X, Y, width and height multiplied by AFactor.
TCXRectF ScaleRectF(const TCXRectF& ARect, float AFactor);

class TRZEditorNavigationForm : public TForm, public IDefignerForm {
  KV_CLASS(TRZEditorNavigationForm, TForm, IDefignerForm)
public:
  explicit TRZEditorNavigationForm(TComponent* AOwner = nullptr);
  ~TRZEditorNavigationForm() override;
  void BeforeDestruction() override;

  void CalculateDrawingSize() override { TForm::Invalidate(); }
  void ComponentEditor(TRZEComponent*) override {}
  void ComponentMenu(TRZEComponent*, const TPoint&) override {}
  void Invalidate() override { TForm::Invalidate(); }
  void RequestInvalidate() override { TForm::Invalidate(); }
  TObject* GetSurface() override { return this; }
  void UnlinkFromGraph() override;

  void LinkToGraph(const Ref<IRZEGraph>& AGraph);
  bool RemoveGraph(const Ref<IRZEGraph>& AGraph);
  void SetMainViewForm(const Ref<IRZEditorDesignForm>& AForm);
  const Ref<IRZEGraph>& GetGraph() const { return FGraph; }
  // The current scale (0 without a graph).
  float Scale();
  bool MouseIsDown() const { return FMouseIsDown; }

protected:
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void WMEraseBkgnd(TMessage& M) override;

private:
  void DoMainViewInvalidate(TObject*) { TForm::Invalidate(); }
  void DoUnlink();
  // The view's visible part in pane pixels.
  TCXRectF MarkRect();

  TBitmap* FDrawBmp;
  Ref<IRZEGraph> FGraph;
  Ref<IRZEditorDesignForm> FMainViewForm;
  TCXRectF FMouseDownRect;
  TPoint FMouseDownPoint{0, 0};
  bool FMouseIsDown = false;
};

} // namespace Korvane
