/*
 * Keeps a picture of the form in a bitmap, which BeginRender fills and RenderPreview stretches
 * into a host's target, while the paint and resize handlers decide whether the next BeginRender
 * has to paint again.
 */
#include "Korvane.Inplace.BasicInplaceRenderingPreviewFormUnit.h"

namespace Korvane {

KV_CLASS_IMPL(TBasicInplaceRenderingPreviewForm)

TBasicInplaceRenderingPreviewForm::TBasicInplaceRenderingPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                                     TWinControl* AParent, TDesignMode AMode)
    : TBasicInplacePreviewForm(AComponent, std::move(ADesigner), AParent, AMode), FBitmap(TBitmap::Create()) {
  OnPaint = TNotifyEvent(this, &TBasicInplaceRenderingPreviewForm::FormPaint);
}

void TBasicInplaceRenderingPreviewForm::BeforeDestruction() {
  // Set to nil as well as freed, since RenderPreview tests the pointer.
  FreeAndNil(FBitmap);
  inherited::BeforeDestruction();
}

// The alpha of the background is dropped: 0xFF112233 gives the window colour 0x00332211. A forced
// call paints even when the form is marked painted.
void TBasicInplaceRenderingPreviewForm::BeginRender(TAlphaColor ABackground, bool AForce) {
  if (!AForce && FPainted) return;
  FRenderBegin = true;
  SetVisible(true);
  // 0xAARRGGBB to the window colour 0x00BBGGRR.
  SetColor(TColor(((ABackground & 0xFF) << 16) | (ABackground & 0xFF00) | ((ABackground >> 16) & 0xFF)));
  FBitmap->SetSize(Width(), Height());
  // The paint into the bitmap is not the form's own paint: it marks nothing.
  FInBitmapPaint = true;
  // The mark must be cleared on an exception too, or later paints on the screen would no longer
  // count.
  try {
    if (Width() > 0 && Height() > 0) PaintTo(FBitmap->Canvas(), 0, 0);
  } catch (...) {
    FInBitmapPaint = false;
    throw;
  }
  FInBitmapPaint = false;
}

void TBasicInplaceRenderingPreviewForm::FormPaint(TObject*) {
  if (FRenderBegin && !FInBitmapPaint) FPainted = true;
}

void TBasicInplaceRenderingPreviewForm::ManagedFormResize() {
  FPainted = false;
  FRenderBegin = false;
}

void TBasicInplaceRenderingPreviewForm::RenderPreview(TPoint APosition, TSize ASize, const CXGraphics& ATarget,
                                                      TAlphaColor) {
  if (Width() == 0 || Height() == 0 || !FBitmap || FBitmap->Width() == 0 || !ATarget) return;
  CXImage image = FBitmap->AsCXImage();
  if (image)
    ATarget->DrawImage(*image, TCXRectF{float(APosition.X), float(APosition.Y), float(ASize.cx), float(ASize.cy)});
}

} // namespace Korvane
