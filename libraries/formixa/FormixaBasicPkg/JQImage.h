// The picture control: Picture drawn at its own size from the top-left
// corner (Stretched off, or AutoSize on; cut to the control unless AutoSize),
// scaled to the control (Stretched), or scaled keeping its aspect ratio,
// anchored at the top-left corner (Stretched and Proportional). An empty
// picture draws a black dashed frame at design time and nothing at run
// time. The unscaled drawing's clip goes back afterwards, so what a host
// draws after the image is not cut. AntiAlias (off by default) asks for
// high-quality interpolation.
//
// A new picture repaints and, with AutoSize, sizes the control anew. A
// picture the drawing refuses (larger than a drawing surface holds) draws as
// an empty one; its error is shown once per picture (the application's
// error message), queued for after the paint. The picture is kept.
//
// CanAutoSize: at design time with a picture of no width or height, true
// and nothing changed; else the width becomes the picture's for the
// alignments none, left and right, the height for none, top and bottom.
//
// Forms: TJQImage (the window control, 240 x 200, Color clWindow with
// ParentColor), TJQImageLayer, TJQImageElement (Position 0, 0.5; Size 0.5 x
// 0.3), TJQImageMatrixLayer (Size 1 x 1, Position 0, 0; renders nothing
// while not Visible), TJQImageMatrixElement (for streaming).
// JQImage::RegisterPkg: the component; the layer under "Objects"; the
// element and the matrix layer under "Images"; the matrix element.
#pragma once

#include <atomic>

#include "JQBasicControls.h"
#include "KRElementForms.h"
#include "KVComponentElements.h"

namespace Korvane {

class TKVGPImage;

class TJQImage : public TJQBasicControl {
  KV_CLASS(TJQImage, TJQBasicControl)
public:
  explicit TJQImage(TComponent* AOwner = nullptr);
  TKVGPImage* Picture() const { return FPicture; }
  void SetPicture(TKVGPImage* AValue);
  bool Stretched() const { return FLock->GetAccess()->Getter(FStretched); }
  void SetStretched(bool AValue);
  bool Proportional() const { return FLock->GetAccess()->Getter(FProportional); }
  void SetProportional(bool AValue);
  bool CanAutoSize(int32_t& ANewWidth, int32_t& ANewHeight) override;

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;

private:
  void PictureChanged();
  TOwnedMember<TKVGPImage> FPicture;
  bool FStretched = false;
  bool FProportional = false;
  // The refusal of drawing the current picture was reported.
  std::atomic<bool> FUndrawnReported{false};
};

class TJQImageLayer : public TJQImage {
  KV_CLASS(TJQImageLayer, TJQImage)
public:
  using TJQImage::TJQImage;
};

class TJQImageElement : public TJQImage, public IKVDrawComponentElement {
  KV_CLASS(TJQImageElement, TJQImage, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TJQImageElement(TComponent* AOwner = nullptr, float AWidth = 0.5f, float AHeight = 0.3f, float AX = 0,
                           float AY = 0.5f);
  KR_ELEMENT_FORM(TJQImage)

private:
  TKRElementPlacement FPlacement;
};

// Rendered into pixels at Position and Size (fractions of the buffer's sides;
// in whole pixels within the 32-bit range, a huge one at its nearer end, one
// not a number as 0).
class TJQImageMatrixLayer : public TJQImageElement, public IKVMatrixComponentElement {
  KV_CLASS(TJQImageMatrixLayer, TJQImageElement, IKVMatrixComponentElement)
public:
  explicit TJQImageMatrixLayer(TComponent* AOwner = nullptr) : TJQImageElement(AOwner, 1, 1, 0, 0) {}
  KR_MATRIX_FORM(TJQImage)
};

class TJQImageMatrixElement : public TJQImageMatrixLayer {
  KV_CLASS(TJQImageMatrixElement, TJQImageMatrixLayer)
public:
  using TJQImageMatrixLayer::TJQImageMatrixLayer;
};

namespace JQImage {
void RegisterPkg();
}

} // namespace Korvane
