/*
 * Keeps a list of images of one common size, each a separate block of 32-bit pixels whose alpha
 * says what is transparent. Bitmaps and icons are first turned into pixels, masks and mask colours
 * become alpha 0, and AddPixels then cuts the result into images of the list's size. Images from
 * another list are copied one by one and stretched if the sizes differ. To draw, an image is
 * wrapped for a moment in a graphic that a canvas can stretch and blend. Calls that alter the
 * images end in Change, which tells the owner's handler.
 */
#include "Vcl.ImgList.h"

#include "System.Published.h"

#include <algorithm>
#include <cstring>

namespace Korvane {

KV_CLASS_IMPL(TCustomImageList)
KV_CLASS_IMPL(TDragImageList)
KV_CLASS_IMPL(TImageList)

KV_PUBLISHED(TCustomImageList) {
  Published.Unit("Vcl.ImgList")
      .Property("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight).Default(16)
      .Property("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth).Default(16)
      .Property("OnChange", &TCustomImageList::OnChange);
}

namespace {

// One image of a list as a graphic, so a canvas draws it by its alpha.
class TImageListPicture : public TGraphic {
  KV_CLASS_INLINE(TImageListPicture, TGraphic)
public:
  // The image must not be nil: Width and Height read it without a test. Draw and AddImage check
  // before they come here.
  explicit TImageListPicture(CXImage AImage) : FImage(std::move(AImage)) {}
  int32_t Width() const override { return FImage->GetWidth(); }
  int32_t Height() const override { return FImage->GetHeight(); }
  bool Transparent() const override { return true; }
  CXImage AsCXImage() const override { return FImage; }
  void LoadFromStream(TStream&) override { throw EInvalidGraphic("An image-list picture cannot be read"); }
  void SaveToStream(TStream&) override { throw EInvalidGraphic("An image-list picture cannot be written"); }

private:
  CXImage FImage;
};

// The image's pixels, opaque (alpha 255) unless it holds its own alpha.
CXImage PixelsOf(TGraphic* AGraphic, bool AKeepAlpha) {
  CXImage src = AGraphic->AsCXImage();
  if (!src) return nullptr;
  // Works on a clone, because the callers go on to change alpha bytes and the source graphic must
  // not see that.
  CXImage img = src->Clone();
  if (!AKeepAlpha) {
    uint8_t* p = img->Scan0();
    for (size_t i = 3; i < size_t(img->Stride()) * size_t(img->GetHeight()); i += 4) p[i] = 255;
  }
  return img;
}

// The pixels stretched into ARect of the canvas, blended by their alpha.
void DrawPixels(TCanvas* ACanvas, const TRect& ARect, CXImage AImage) {
  // The graphic lives for this one draw and is freed whether StretchDraw returns or throws.
  auto* pic = TImageListPicture::Create(std::move(AImage));
  try {
    ACanvas->StretchDraw(ARect, pic);
  } catch (...) {
    pic->Free();
    throw;
  }
  pic->Free();
}

CXImage Greyed(const TCXImage& AImage) {
  CXImage img = AImage.Clone();
  uint8_t* p = img->Scan0();
  for (size_t i = 0; i < size_t(img->Stride()) * size_t(img->GetHeight()); i += 4) {
    // The bytes are blue, green, red. The weights 29 + 150 + 77 add up to 256, so the shift by 8
    // brings the sum back to 0 to 255.
    const int lum = (p[i] * 29 + p[i + 1] * 150 + p[i + 2] * 77) >> 8;
    // Squeezes the brightness into the upper half, which gives the pale look: black becomes 128,
    // pure red (lum 76) 166 and white 255. Alpha is left alone, so the shape stays.
    const uint8_t g = uint8_t(128 + lum / 2);
    p[i] = p[i + 1] = p[i + 2] = g;
  }
  return img;
}

} // namespace

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

void TCustomImageList::Change() {
  if (OnChange) OnChange(this);
}

// A new size empties the list, since the stored images have the old one; setting the same size
// again keeps them. The minimum of 1 also keeps Slices from dividing by zero.
void TCustomImageList::SetSize(int32_t AWidth, int32_t AHeight) {
  AWidth = std::max(AWidth, 1);
  AHeight = std::max(AHeight, 1);
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  FImages.clear();
  Change();
}

void TCustomImageList::CheckIndex(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EInvalidOperation("Invalid ImageList Index");
}

std::vector<CXImage> TCustomImageList::Slices(const TCXImage& APixels) const {
  std::vector<CXImage> res;
  // Only whole widths count: a strip of 50 pixels at width 16 gives 3 images and its last 2
  // columns are dropped. A source narrower than one image still gives one, with the rest
  // transparent.
  const int32_t n = std::max(1, APixels.GetWidth() / FWidth);
  for (int32_t k = 0; k < n; ++k) {
    CXImage img(TCXImage::Create(FWidth, FHeight)); // transparent black
    const int32_t x0 = k * FWidth;
    const int32_t w = std::min(FWidth, APixels.GetWidth() - x0);
    const int32_t h = std::min(FHeight, APixels.GetHeight());
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(img->Scan0() + size_t(y) * size_t(img->Stride()),
                  APixels.Scan0() + size_t(y) * size_t(APixels.Stride()) + size_t(x0) * 4, size_t(w) * 4);
    res.push_back(img);
  }
  return res;
}

// Returns the index of the first image added, or -1 for a source without pixels. A strip of
// several images causes a single Change.
int32_t TCustomImageList::AddPixels(const TCXImage& APixels) {
  if (APixels.GetWidth() == 0 || APixels.GetHeight() == 0) return -1;
  const int32_t first = Count();
  for (CXImage& img : Slices(APixels)) FImages.push_back(img);
  Change();
  return first;
}

int32_t TCustomImageList::Add(TBitmap* AImage, TBitmap* AMask) {
  if (!AImage || AImage->Empty()) return -1;
  // The bitmap's own alpha counts only when it is 32-bit and no mask is passed; otherwise every
  // pixel starts opaque.
  CXImage img = PixelsOf(AImage, !AMask && AImage->PixelFormat() == pf32bit);
  if (AMask && !AMask->Empty()) {
    CXImage mask = PixelsOf(AMask, false);
    // Mask pixels of any colour but black make the image transparent there. Where the mask is
    // smaller than the image, the rest stays opaque.
    for (int32_t y = 0; y < std::min(img->GetHeight(), mask->GetHeight()); ++y)
      for (int32_t x = 0; x < std::min(img->GetWidth(), mask->GetWidth()); ++x)
        if ((mask->GetPixel(x, y) & 0xFFFFFFu) != 0) img->Scan0()[size_t(y) * size_t(img->Stride()) + size_t(x) * 4 + 3] = 0;
  }
  return AddPixels(*img);
}

int32_t TCustomImageList::AddMasked(TBitmap* AImage, TColor AMaskColor) {
  if (!AImage || AImage->Empty()) return -1;
  if (AMaskColor == clNone) return Add(AImage, nullptr);
  CXImage img = PixelsOf(AImage, false);
  uint32_t key;
  if (AMaskColor == clDefault) {
    // clDefault takes the colour of the bottom left pixel as the transparent one.
    key = img->GetPixel(0, img->GetHeight() - 1) & 0xFFFFFFu;
  } else {
    const TColor c = ColorToRGB(AMaskColor);
    // A TColor holds red in its lowest byte while the key has it in the highest, so pure red,
    // 0x0000FF, becomes 0xFF0000. The match below is exact: a shade one step off stays opaque.
    key = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
  }
  uint8_t* p = img->Scan0();
  for (size_t i = 0; i < size_t(img->Stride()) * size_t(img->GetHeight()); i += 4)
    if ((uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 1]) << 8 | p[i]) == key) p[i + 3] = 0;
  return AddPixels(*img);
}

int32_t TCustomImageList::AddIcon(TIcon* AIcon) {
  if (!AIcon || AIcon->Empty()) return -1;
  return AddPixels(*PixelsOf(AIcon, true));
}

// Appends a copy of one image of AList, which may be this list. Returns its index, or -1 for no
// list or an index out of range.
int32_t TCustomImageList::AddImage(TCustomImageList* AList, int32_t AIndex) {
  CXImage img = AList ? AList->Image(AIndex) : nullptr;
  if (!img) return -1;
  if (img->GetWidth() != FWidth || img->GetHeight() != FHeight) {
    // An image of another size is stretched to this list's size, without keeping its proportions,
    // on a 32-bit bitmap that can hold its alpha.
    TBitmap* b = TBitmap::Create();
    try {
      b->SetPixelFormat(pf32bit);
      b->SetSize(FWidth, FHeight);
      DrawPixels(b->Canvas(), {0, 0, FWidth, FHeight}, img);
      // The clone has to be made before the bitmap is freed below.
      img = b->AsCXImage()->Clone();
    } catch (...) {
      b->Free();
      throw;
    }
    b->Free();
  } else {
    // Equal sizes need no drawing, but still a clone, so that the two lists do not share pixels.
    img = img->Clone();
  }
  FImages.push_back(img);
  Change();
  return Count() - 1;
}

void TCustomImageList::AddImages(TCustomImageList* AList) {
  if (!AList || AList == this) {
    if (AList) {
      // The count is taken once, because every AddImage makes this list longer and a loop up to
      // Count() would not end.
      const int32_t n = Count();
      for (int32_t i = 0; i < n; ++i) AddImage(this, i);
    }
    return;
  }
  for (int32_t i = 0; i < AList->Count(); ++i) AddImage(AList, i);
}

void TCustomImageList::Replace(int32_t AIndex, TBitmap* AImage, TBitmap* AMask) {
  CheckIndex(AIndex);
  // A temporary list of the same size lets Add do the masking and cutting. Of a wide strip only
  // the first image is used, and an empty AImage leaves the old entry in place without a Change.
  TCustomImageList* one = TCustomImageList::Create();
  try {
    one->SetSize(FWidth, FHeight);
    if (one->Add(AImage, AMask) >= 0) {
      FImages[size_t(AIndex)] = one->FImages[0];
      Change();
    }
  } catch (...) {
    one->Free();
    throw;
  }
  one->Free();
}

void TCustomImageList::Delete(int32_t AIndex) {
  CheckIndex(AIndex);
  // Later images move down by one, so indexes kept elsewhere then name other images.
  FImages.erase(FImages.begin() + AIndex);
  Change();
}

void TCustomImageList::Clear() {
  if (FImages.empty()) return;
  FImages.clear();
  Change();
}

// Answers nil for a bad index, where CheckIndex throws. The result is the stored image and not a
// copy: clone it before changing pixels.
CXImage TCustomImageList::Image(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return nullptr;
  return FImages[size_t(AIndex)];
}

bool TCustomImageList::GetBitmap(int32_t AIndex, TBitmap* AImage) const {
  CXImage img = Image(AIndex);
  if (!img || !AImage) return false;
  AImage->AssignCXImage(*img);
  return true;
}

void TCustomImageList::GetIcon(int32_t AIndex, TIcon* AIcon) const {
  CheckIndex(AIndex);
  if (!AIcon) return;
  TBitmap* b = TBitmap::Create();
  try {
    b->AssignCXImage(*FImages[size_t(AIndex)]);
    // Goes through a bitmap because TIcon::Assign takes icons and bitmaps; the icon makes its own
    // copy of the pixels, so the bitmap can go.
    AIcon->Assign(b);
  } catch (...) {
    b->Free();
    throw;
  }
  b->Free();
}

// Draws at the image's own size with its corner at X, Y. A bad index or a missing canvas draws
// nothing and raises no error. The disabled look is computed afresh at each call and not stored.
void TCustomImageList::Draw(TCanvas* ACanvas, int32_t X, int32_t Y, int32_t AIndex, bool AEnabled) const {
  CXImage img = Image(AIndex);
  if (!img || !ACanvas) return;
  DrawPixels(ACanvas, {X, Y, X + img->GetWidth(), Y + img->GetHeight()}, AEnabled ? img : Greyed(*img));
}

void TCustomImageList::Assign(TPersistent* ASource) {
  if (auto* l = dynamic_cast<TCustomImageList*>(ASource)) {
    if (l == this) return;
    // The size is set directly and not through SetSize, so the handler runs once, when the images
    // are in place too. The handler itself is not copied.
    FWidth = l->FWidth;
    FHeight = l->FHeight;
    FImages.clear();
    for (const CXImage& img : l->FImages) FImages.push_back(img->Clone());
    Change();
    return;
  }
  TComponent::Assign(ASource);
}

// Only records which image is dragged and its hot spot. A bad index returns false and leaves the
// earlier choice standing.
bool TDragImageList::SetDragImage(int32_t AIndex, int32_t AHotSpotX, int32_t AHotSpotY) {
  if (AIndex < 0 || AIndex >= Count()) return false;
  FDragIndex = AIndex;
  FHotSpot = {AHotSpotX, AHotSpotY};
  return true;
}

} // namespace Korvane
