// A preview form that hands a picture of itself to hosts that draw previews
// themselves (IHostedControlCustomRendering).
//
// BeginRender(background, force): unless the form was painted since the last
// render began and force is false, the form is shown in the background's
// colour and painted into its bitmap (its own size). Its own paint (on the
// screen, not the one into the bitmap) marks it painted once a render began; a resize clears both marks, so the next
// BeginRender paints again. RenderPreview draws that bitmap stretched into
// the target (nothing for a form of no size or before any render).
#pragma once

#include "Korvane.Inplace.BasicInplacePreviewFormUnit.h"

namespace Korvane {

class TBasicInplaceRenderingPreviewForm : public TBasicInplacePreviewForm, public IHostedControlCustomRendering {
  KV_CLASS(TBasicInplaceRenderingPreviewForm, TBasicInplacePreviewForm, IHostedControlCustomRendering)
public:
  TBasicInplaceRenderingPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                                    TDesignMode AMode);
  void BeforeDestruction() override;

  void BeginRender(TAlphaColor ABackground, bool AForce) override;
  void RenderPreview(TPoint APosition, TSize ASize, const CXGraphics& ATarget, TAlphaColor ABackground) override;

  TBitmap* Bitmap() const { return FBitmap; }
  bool Painted() const { return FPainted; }

protected:
  void FormPaint(TObject* ASender);
  // Clears both marks: the next BeginRender paints the form again.
  void ResetRendering() { FPainted = false, FRenderBegin = false; }
  void ManagedFormResize() override;

private:
  TBitmap* FBitmap; // owned
  bool FPainted = false;
  bool FRenderBegin = false;
  bool FInBitmapPaint = false;
};

} // namespace Korvane
