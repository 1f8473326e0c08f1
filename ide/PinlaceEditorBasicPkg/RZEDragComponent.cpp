#include "RZEDragComponent.h"

#include <unordered_set>

#include "Vcl.Graphics.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEDragComponent)

TAlphaColor TRZEDragComponent::KeyColor(const TCXImage& APicture) {
  // One pass over the pixels into a set, then the first value the set lacks.
  std::unordered_set<TAlphaColor> used;
  for (int32_t y = 0; y < APicture.GetHeight(); ++y)
    for (int32_t x = 0; x < APicture.GetWidth(); ++x) used.insert(APicture.GetPixel(x, y));
  TAlphaColor key = 0xFF000000;
  while (used.count(key)) ++key;
  return key;
}

TRZEDragComponent::TRZEDragComponent(TControl* AControl, const Ref<IClassTypeInfo>& AComponentTypeInfo,
                                     const CXBitmap& ABitmap)
    : TDragControlObjectEx(AControl), FDragImage(TImageList::Create(nullptr)), FComponentTypeInfo(AComponentTypeInfo) {
  if (!ABitmap || ABitmap->GetWidth() <= 0 || ABitmap->GetHeight() <= 0) return;
  const int32_t w = ABitmap->GetWidth(), h = ABitmap->GetHeight();
  int32_t width = w, height = h;
  if (h < w && w > 255) {
    width = 255;
    height = h * 255 / w;
  } else if (h >= w && h > 255) {
    width = w * 255 / h;
    height = 255;
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
  const TAlphaColor key = KeyColor(*ABitmap);
  CXBitmap image(TCXBitmap::Create(width, height, PixelFormat32bppARGB));
  {
    CXGraphics g(TCXGraphics::Create(CXImage(image.Get())));
    g->Clear(key);
    // Nearest pixels: scaling makes no colour the picture lacks, so none turns into the key.
    g->SetInterpolationMode(InterpolationModeNearestNeighbor);
    g->DrawImage(*ABitmap, TCXRectF{0, 0, float(width), float(height)});
  }
  TBitmap bitmap;
  bitmap.AssignCXImage(*image);
  FDragImage->SetSize(width, height);
  // TColor keeps red in its low byte.
  const TColor mask = TColor((key >> 16 & 0xFF) | (key & 0xFF00) | (key & 0xFF) << 16);
  const int32_t index = FDragImage->AddMasked(&bitmap, mask);
  FDragImage->SetDragImage(index, 0, 0);
}

TRZEDragComponent::~TRZEDragComponent() { FreeObject(FDragImage); }

} // namespace Korvane
