// Image lists: numbered pictures of one size, drawn by index.
//
// Every image is kept as 32-bit straight-alpha pixels of the list's Width x
// Height (16 x 16 unless set; SetSize, SetWidth and SetHeight with another
// size clear the list, as the platform's lists do). Adding a bitmap cuts it
// into Width-wide images from the left (a bitmap narrower than Width gives
// one image); pixels an image gets from outside the bitmap are transparent.
// Where an image is transparent:
// - Add(image, nil): a pf32bit bitmap's alpha (a PNG's alpha kept), a pf24bit
//   bitmap is opaque;
// - Add(image, mask): the mask alone: a mask pixel other than black makes the
//   image pixel transparent, every other pixel is opaque;
// - AddMasked(image, colour): the colour key alone: pixels whose RGB equals
//   the colour are transparent, all others opaque, whatever their alpha
//   (clDefault: the bitmap's bottom-left pixel is the key; clNone: as Add
//   without a mask);
// - AddIcon: the icon's alpha.
// Each add answers the index of its first image (-1 for a nil or empty
// picture, nothing added). Delete, Replace and GetIcon raise
// EInvalidOperation "Invalid ImageList Index" outside 0 .. Count - 1; Draw
// draws nothing and GetBitmap answers false there. GetBitmap gives a pf32bit
// bitmap of the list's size holding the image with its alpha; GetIcon an icon
// of the same pixels. Draw blends the image by its alpha at (X, Y); disabled,
// it draws the image greyed. OnChange follows every change of the images.
//
// TDragImageList adds the drag image: the index of the image the drag
// manager shows under the pointer while dragging and its hot spot (the
// image's point that sits at the pointer). A list belongs to one thread at a
// time.
#pragma once

#include <vector>

#include "Vcl.Graphics.h"

namespace Korvane {

class TCustomImageList : public TComponent {
  KV_CLASS(TCustomImageList, TComponent)
public:
  explicit TCustomImageList(TComponent* AOwner = nullptr);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetWidth(int32_t AValue) { SetSize(AValue, FHeight); }
  void SetHeight(int32_t AValue) { SetSize(FWidth, AValue); }
  // A size other than the current one (each side at least 1) clears the list.
  void SetSize(int32_t AWidth, int32_t AHeight);
  int32_t Count() const { return int32_t(FImages.size()); }

  int32_t Add(TBitmap* AImage, TBitmap* AMask);
  int32_t AddMasked(TBitmap* AImage, TColor AMaskColor);
  int32_t AddIcon(TIcon* AIcon);
  // A copy of image AIndex of another list (resized to this list's size when
  // the sizes differ); -1 for a bad index.
  int32_t AddImage(TCustomImageList* AList, int32_t AIndex);
  // Copies of all images of another list, in order.
  void AddImages(TCustomImageList* AList);
  void Replace(int32_t AIndex, TBitmap* AImage, TBitmap* AMask);
  void Delete(int32_t AIndex);
  void Clear();

  bool GetBitmap(int32_t AIndex, TBitmap* AImage) const;
  void GetIcon(int32_t AIndex, TIcon* AIcon) const;
  void Draw(TCanvas* ACanvas, int32_t X, int32_t Y, int32_t AIndex, bool AEnabled = true) const;
  // The pixels of image AIndex (nil for a bad index); layer use (menus, lists, the drag manager).
  CXImage Image(int32_t AIndex) const;

  // Takes another list's size and copies of its images.
  void Assign(TPersistent* ASource) override;

  TNotifyEvent OnChange;

protected:
  virtual void Change();

private:
  int32_t AddPixels(const TCXImage& APixels);
  std::vector<CXImage> Slices(const TCXImage& APixels) const;
  void CheckIndex(int32_t AIndex) const;

  int32_t FWidth = 16;
  int32_t FHeight = 16;
  std::vector<CXImage> FImages;
};

class TDragImageList : public TCustomImageList {
  KV_CLASS(TDragImageList, TCustomImageList)
public:
  using TCustomImageList::TCustomImageList;
  // Chooses the drag image and its hot spot; false for a bad index.
  bool SetDragImage(int32_t AIndex, int32_t AHotSpotX, int32_t AHotSpotY);
  // -1 while none is chosen.
  int32_t DragImageIndex() const { return FDragIndex; }
  TPoint DragHotspot() const { return FHotSpot; }
  // The drag image's pixels (nil when none is chosen or it is gone).
  CXImage DragImage() const { return Image(FDragIndex); }

private:
  int32_t FDragIndex = -1;
  TPoint FHotSpot{0, 0};
};

class TImageList : public TDragImageList {
  KV_CLASS(TImageList, TDragImageList)
public:
  using TDragImageList::TDragImageList;
};

} // namespace Korvane
