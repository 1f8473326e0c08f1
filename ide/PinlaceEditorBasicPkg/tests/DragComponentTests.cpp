// The toolbox's drag object: its image's size, key colour and hot spot.
#include <gtest/gtest.h>

#include "RZEDragComponent.h"
#include "Vcl.Graphics.h"

namespace Korvane {
namespace {

// A w x h picture: opaque black on the left half, transparent on the right, one white pixel at (0, 0).
CXBitmap Picture(int32_t AWidth, int32_t AHeight) {
  CXBitmap b(TCXBitmap::Create(AWidth, AHeight, PixelFormat32bppARGB));
  // Integer division gives an odd width's middle column to the transparent half: at width 255,
  // columns 0 to 126 are black and 127 to 254 transparent.
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) b->SetPixel(x, y, x < AWidth / 2 ? 0xFF000000 : 0x00000000);
  // Must follow the fill, which would otherwise paint this pixel black again.
  b->SetPixel(0, 0, 0xFFFFFFFF);
  return b;
}

TEST(DragComponent, TheImageFitsIn255AndKeepsThePicturesBlackVisible) {
  struct TCase {
    int32_t W, H, ImageW, ImageH;
  };
  // The longer side is brought down to 255 and the other keeps the proportion: 510 x 100 halves to
  // 255 x 50, and 100 x 300 shrinks by 0.85 to 85 x 255. Pictures already within 255 keep their
  // size; 255 and 256 test both sides of the limit.
  const TCase cases[] = {{510, 100, 255, 50}, {100, 100, 100, 100}, {100, 300, 85, 255}, {255, 255, 255, 255},
                         {256, 256, 255, 255}};
  Ref<IClassTypeInfo> info = GetClassTypeInfo(TComponent::ClassInfo());
  for (const TCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.W << " x " << k.H);
    TRZEDragComponent* drag = TRZEDragComponent::Create(nullptr, info, Picture(k.W, k.H));
    EXPECT_TRUE(drag->AutoFree());
    EXPECT_EQ(drag->ComponentTypeInfo(), info);
    TDragImageList* images = drag->GetDragImages();
    ASSERT_TRUE(images);
    ASSERT_EQ(images->Count(), 1);
    EXPECT_EQ(images->Width(), k.ImageW);
    EXPECT_EQ(images->Height(), k.ImageH);
    EXPECT_EQ(images->DragImageIndex(), 0);
    EXPECT_EQ(images->DragHotspot(), (TPoint{0, 0}));
    CXImage image = images->DragImage();
    ASSERT_TRUE(image);
    // The black half stays opaque black, the transparent half is see-through.
    EXPECT_EQ(image->GetPixel(k.ImageW / 4, k.ImageH / 2), 0xFF000000u);
    // Only the alpha byte is compared, so the colour stored under a see-through pixel doesn't
    // matter. The quarter points keep both samples away from the edge between the halves, where
    // scaling could blend them.
    EXPECT_EQ(image->GetPixel(k.ImageW * 3 / 4, k.ImageH / 2) >> 24, 0u);
    FreeObject(drag);
  }
}

TEST(DragComponent, TheKeyIsTheFirstColourFromOpaqueBlackThatNoPixelHas) {
  CXBitmap b(TCXBitmap::Create(3, 1, PixelFormat32bppARGB));
  b->SetPixel(0, 0, 0xFF000000);
  b->SetPixel(1, 0, 0xFF000001);
  b->SetPixel(2, 0, 0xFF000003);
  // Offsets 0, 1 and 3 are taken, so the gap at 2 is the answer; counting on from the highest
  // colour would give 4.
  EXPECT_EQ(TRZEDragComponent::KeyColor(*b), 0xFF000002u);
  CXBitmap white(TCXBitmap::Create(2, 2, PixelFormat32bppARGB));
  for (int32_t i = 0; i < 4; ++i) white->SetPixel(i % 2, i / 2, 0xFFFFFFFF);
  // No pixel is opaque black here, so the first candidate is already free.
  EXPECT_EQ(TRZEDragComponent::KeyColor(*white), 0xFF000000u);
}

TEST(DragComponent, WithoutAPictureTheDragShowsNoImage) {
  TRZEDragComponent* drag = TRZEDragComponent::Create(nullptr, GetClassTypeInfo(TComponent::ClassInfo()), nullptr);
  // The list exists even without a picture; the missing image shows as a zero count and a null
  // image.
  ASSERT_TRUE(drag->GetDragImages());
  EXPECT_EQ(drag->GetDragImages()->Count(), 0);
  EXPECT_EQ(drag->GetDragImages()->DragImage(), nullptr);
  FreeObject(drag);
}

} // namespace
} // namespace Korvane
