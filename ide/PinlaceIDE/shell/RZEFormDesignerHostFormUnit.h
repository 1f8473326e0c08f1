// The host of a form unit's form designer: rulers along the top and the
// left, the form in a scroll box, the pointer position in a status bar.
//
// Rules kept here:
// - Rulers: Arial 7 pt (medium weight), the left one's text rotated by 90
//   degrees. A tick every GridStep pixels from the form's client origin,
//   counted from there (negative before it): every 10th is 7 pixels long
//   with the label i x GridStep, every 5th 5 pixels, the rest 3. While the
//   pointer is over the scroll box, dotted marker lines show the form's
//   outer edges (blue when the edge's coordinate is a multiple of GridStep,
//   red otherwise) and, when the form designer shows the pointer position,
//   a line at the pointer (blue on a tick, red off it). Corners are grey.
// - The scroll box never scrolls by itself; its ranges leave 100 pixels past
//   the form and one past the current view. Every resize and every scroll
//   (the thumb tracked too) renews the ranges and repaints both rulers.
// - The status bar's first panel shows the pointer as "x:y" (the scroll
//   box's client coordinates) while the pointer is over the scroll box, and
//   is cleared, with the second, when it leaves: a 100 ms timer notices a
//   pointer that left without a mouse event.
// - The form's resize and pointer reports come here (OnDesignResize,
//   OnUpdateMouse).
// - The form has no owner (it goes with the scroll box, its parent): it is
//   the top of its components' owner chain, where their pins and stored
//   wires look for their diagram. Main thread only.
#pragma once

#include "Korvane.Design.Base.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"

namespace Korvane {

class TFormDesignerForm;
class TEditorDesigner;
class TComponentToolbarForm;
class TQMABasicComponentImages;
class TCustomImageList;
class TBitmap;

// The design area's scroll box: the layer's with an event after every
// horizontal and vertical scroll step but the end-of-scroll one.
class TRZEFormDesignScrollBox : public TScrollBox {
  KV_CLASS(TRZEFormDesignScrollBox, TScrollBox)
public:
  using TScrollBox::TScrollBox;
  TNotifyEvent OnHScroll, OnVScroll;

protected:
  void WMHScroll(TMessage& M) override;
  void WMVScroll(TMessage& M) override;
};

class TRZEFormDesignerHostForm : public TForm {
  KV_CLASS(TRZEFormDesignerHostForm, TForm)
public:
  TRZEFormDesignerHostForm(TComponent* AOwner, const Ref<IDesigner>& ADesigner, TEditorDesigner* AEditorDesigner,
                           TQMABasicComponentImages* AComponentImages, TCustomImageList* AUndoImageList,
                           TComponentToolbarForm* AComponentToolbarForm, const TProc<>& AOnDestroy);
  ~TRZEFormDesignerHostForm() override;
  // Drops the form's callbacks into this window while the form still lives
  // (it goes with the window's controls, before the destructor runs).
  void BeforeDestruction() override;

  TFormDesignerForm* DesignerForm() const { return FForm; }
  void UpdateScollBox();
  void UpdateMouseInfo();

  TPaintBox* RulerTopPaintBox;
  TPaintBox* RulerLeftPaintBox;
  TRZEFormDesignScrollBox* DesignScrollBox;
  TStatusBar* StatusBar;
  TTimer* MouseInTimer;

protected:
  void WMEraseBkgnd(TMessage& M) override { M.Result = 1; }
  void DoShow() override;

private:
  void UpdateMousePos();
  void RepaintRulers();
  bool PointerInScrollBox(TPoint& AClient) const;
  void DesignScrollBoxResize(TObject*);
  void MouseInTimerTimer(TObject*);
  void RulerMouseMove(TObject*, TShiftState, int32_t, int32_t);
  void RulerTopPaint(TObject*);
  void RulerLeftPaint(TObject*);
  void PaintRuler(bool ALeft);

  TFormDesignerForm* FForm = nullptr;
  TBitmap* FTopRulerBmp;
  TBitmap* FLeftRulerBmp;
};

} // namespace Korvane
