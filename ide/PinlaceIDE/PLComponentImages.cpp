/*
 * Gives the component image store one 16x16 icon for each class that a package registers. A hook
 * call lands in PLRegisterNoIcon, which lets PLEnumModulesFunc16 paint a work bitmap shared by the
 * classes of that call, snapshots it after each class and passes the whole batch to AddComponents.
 * The store is a plain global pointer, so PLSetComponentImages has to run before the packages load
 * if their icons are to be kept.
 */
#include "PLComponentImages.h"

#include <cstring>

#include "Korvane.Resources.h"
#include "System.Modules.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TQMAComponentImages)

namespace {

constexpr int32_t IconSize = 16;
constexpr TAlphaColor White = 0xFFFFFFFF;

TQMAComponentImages* gComponentImages = nullptr;

// The single block copy relies on both bitmaps having the same row length, which is why the copy
// is created with the source's width, height and pixel format.
CXBitmap CopyOf(const TCXImage& AImage) {
  CXBitmap copy(TCXBitmap::Create(AImage.GetWidth(), AImage.GetHeight(), AImage.GetPixelFormat()));
  std::memcpy(copy->Scan0(), AImage.Scan0(), size_t(AImage.Stride()) * size_t(AImage.GetHeight()));
  return copy;
}

void FillWhite(const CXBitmap& ABitmap) {
  for (int32_t y = 0; y < ABitmap->GetHeight(); ++y)
    for (int32_t x = 0; x < ABitmap->GetWidth(); ++x) ABitmap->SetPixel(x, y, White);
}

// The top-left 16x16 pixels of ASource replace the work bitmap's (outside
// the source: white).
void CopyInto(const CXBitmap& AWork, const TCXImage& ASource) {
  FillWhite(AWork);
  // A 24x24 source is cut to its top-left 16x16; a 12x10 source leaves white to its right and
  // below.
  const int32_t w = std::min(IconSize, ASource.GetWidth()), h = std::min(IconSize, ASource.GetHeight());
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(AWork->Scan0() + size_t(y) * size_t(AWork->Stride()), ASource.Scan0() + size_t(y) * size_t(ASource.Stride()),
                size_t(w) * 4);
}

void DrawScaled(const CXBitmap& AWork, const TCXImage& ASource) {
  TCXGraphics g(CXImage(AWork.Get()));
  g.DrawImage(ASource, TCXRectF{0, 0, float(IconSize), float(IconSize)});
}

} // namespace

void TQMAComponentImages::AddComponents(const std::vector<String>& AComponentNames,
                                        const TPLSmallImageList& ASmallComponentImages) {
  Ref<TQMAPackageComponents> package = AddPackage("Packages");
  const size_t n = std::min(AComponentNames.size(), ASmallComponentImages.size());
  for (size_t i = 0; i < n; ++i) {
    const TPLSmallImage& image = ASmallComponentImages[i];
    CXBitmap icon = CopyOf(*image.Image);
    // Clears the alpha byte and keeps the colour: 0xFFFFFFFF becomes 0x00FFFFFF. A class for which
    // no picture was found has a white corner, so its whole square turns transparent.
    for (int32_t y = 0; y < icon->GetHeight(); ++y)
      for (int32_t x = 0; x < icon->GetWidth(); ++x)
        if (icon->GetPixel(x, y) == image.TransparentColor) icon->SetPixel(x, y, image.TransparentColor & 0x00FFFFFF);
    package->AddComponent(AComponentNames[i], icon);
  }
}

void PLSetComponentImages(TQMAComponentImages* AImages) { gComponentImages = AImages; }
TQMAComponentImages* PLGetComponentImages() { return gComponentImages; }

bool PLEnumModulesFunc16(HMODULE AModule, TKVComponentLoadingHelper& AHelper) {
  CXBitmap found;
  bool have = false;
  try {
    // A missing resource answers false and lets the search try the plain name, while a damaged one
    // throws and ends it.
    have = GetBMPResImageByName(AModule, AHelper.ResourceName + "16", found);
  } catch (const std::exception&) {
    FillWhite(AHelper.Bitmap); // the resource exists but does not decode
    return false;
  }
  if (have) {
    CopyInto(AHelper.Bitmap, *found);
    return false;
  }
  try {
    if (GetBMPResImageByName(AModule, AHelper.ResourceName, found)) {
      DrawScaled(AHelper.Bitmap, *found);
      return false;
    }
    if (GetPNGResImageByName(AModule, AHelper.ResourceName + "16", found) ||
        GetPNGResImageByName(AModule, AHelper.ResourceName, found))
      DrawScaled(AHelper.Bitmap, *found);
  } catch (const std::exception&) {
    // A damaged picture draws nothing; the search goes on.
  }
  return true;
}

void PLRegisterNoIcon(const std::vector<TClass>& AClasses) {
  TKVComponentLoadingHelper helper{CXBitmap(TCXBitmap::Create(IconSize, IconSize)), String()};
  TPLSmallImageList images;
  std::vector<String> names;
  for (TClass cls : AClasses) {
    RegisterClass(cls);
    // The bitmap still holds the previous class's icon, which a class without a picture would
    // otherwise inherit.
    FillWhite(helper.Bitmap);
    helper.ResourceName = UpperCase(cls->ClassName());
    EnumModules([&helper](HMODULE AModule) { return PLEnumModulesFunc16(AModule, helper); });
    // The list needs its own copy, since the next turn paints over the work bitmap.
    images.push_back({CopyOf(*helper.Bitmap), helper.Bitmap->GetPixel(0, IconSize - 1)});
    names.push_back(cls->ClassName());
  }
  if (TQMAComponentImages* store = PLGetComponentImages()) store->AddComponents(names, images);
}

void PLRegisterComponents(const String& /*APage*/, const std::vector<TClass>& AClasses) { PLRegisterNoIcon(AClasses); }

TComponentRegistrationHooks PLComponentRegistrationHooks() {
  return {TRegisterComponentsHook(PLRegisterComponents), TRegisterNoIconHook(PLRegisterNoIcon)};
}

} // namespace Korvane
