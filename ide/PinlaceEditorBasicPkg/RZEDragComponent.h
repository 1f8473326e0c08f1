// The drag object a toolbox tile's drag carries to a diagram canvas: the
// component class to create and a drag image made from the component's
// preview picture. A canvas accepts exactly this class of drag object.
//
// Rules kept here:
// - The image's longer side is at most 255 pixels (a longer picture is scaled
//   down, the other side by w x 255 div h or h x 255 div w); a smaller one
//   keeps its size. Without a picture the image list stays empty.
// - The picture is drawn over the key colour, the first ARGB value counting up
//   from opaque black FF000000 that no pixel of the picture has (so its black
//   stays visible), and added masked by that colour; the drag image is that
//   image with its hot spot at (0, 0).
// - The layer frees the object when the drag ends; it frees its image list.
#pragma once

#include "Canvexa.h"
#include "Korvane.TypeInfo.h"
#include "Vcl.Controls.h"
#include "Vcl.ImgList.h"

namespace Korvane {

class TRZEDragComponent : public TDragControlObjectEx {
  KV_CLASS(TRZEDragComponent, TDragControlObjectEx)
public:
  TRZEDragComponent(TControl* AControl, const Ref<IClassTypeInfo>& AComponentTypeInfo, const CXBitmap& ABitmap);
  ~TRZEDragComponent() override;
  TDragImageList* GetDragImages() override { return FDragImage; }
  const Ref<IClassTypeInfo>& ComponentTypeInfo() const { return FComponentTypeInfo; }

  // The key colour of a picture: the first ARGB value from FF000000 up that no pixel has.
  static TAlphaColor KeyColor(const TCXImage& APicture);

private:
  TImageList* FDragImage;
  Ref<IClassTypeInfo> FComponentTypeInfo;
};

} // namespace Korvane
