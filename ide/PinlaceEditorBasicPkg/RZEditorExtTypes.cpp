/*
 * Keeps component icons per package, composes the button pictures pixel by pixel and draws the
 * resize grip. A lookup goes from the component name through the store's dictionary to a package
 * entry and an index into that entry's images. The dictionary holds plain pointers, so a package
 * entry takes its names out again in its destructor. The button makers share one path: a
 * transparent canvas, tinted silhouettes blended at offsets around the centre, then the picture
 * itself at (1, 1). RZELoadButtonPictures sends two of its three pictures down that path into the
 * graph's draw resources.
 */
#include "RZEditorExtTypes.h"

#include "Korvane.Resources.h"
#include "System.Modules.h"

namespace Korvane {

KV_CLASS_IMPL(TQMABasicComponentImages)
KV_CLASS_IMPL(TQMAPackageComponents)
KV_CLASS_IMPL(TQMABasicPackageComponentImages)
KV_CLASS_IMPL(TRZEResizePoint)

TRZEResizePoint::TRZEResizePoint(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 7, 7);
  SetTabStop(false);
  SetCursor(crSizeNWSE);
}

void TRZEResizePoint::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(clBlue);
  c->FillRect({0, 0, 7, 7});
  c->Pen()->SetColor(clBtnHighlight);
  c->MoveTo(0, 6);
  c->LineTo(0, 0);
  c->LineTo(7, 0);
  c->Pen()->SetColor(clBtnShadow);
  c->MoveTo(6, 1);
  c->LineTo(6, 6);
  c->LineTo(0, 6);
}

void TRZEResizePoint::WMNCHitTest(TMessage& M) { M.Result = HTTRANSPARENT; }

TQMAPackageComponents::~TQMAPackageComponents() {
  if (FOwner)
    for (const String& name : FComponentNames) {
      // An exception that left a destructor would end the process, so a failing name is skipped
      // and the rest still go. The pointer test keeps a name that another package has registered
      // since.
      try {
        auto it = FOwner->FComponents.find(name);
        if (it != FOwner->FComponents.end() && it->second.first == this) FOwner->FComponents.erase(it);
      } catch (...) {
      }
    }
}

// The index is taken after the append, so the first icon gets 0. A name registered again points to
// the newest icon; without an owner the icon is just collected.
void TQMAPackageComponents::AddComponent(const String& AComponentName, const CXBitmap& AIcon) {
  FImages.push_back(AIcon);
  FComponentNames.push_back(AComponentName);
  if (FOwner) FOwner->FComponents[AComponentName] = {this, static_cast<int32_t>(FImages.size()) - 1};
}

// Cleared in the body, while FComponents still exists: the package destructors erase from that
// map, and it is declared after FPackageList, so it would be destroyed before it.
TQMABasicPackageComponentImages::~TQMABasicPackageComponentImages() { Clear(); }

Ref<TQMAPackageComponents> TQMABasicPackageComponentImages::AddPackage(const String& AModuleName) {
  Ref<TQMAPackageComponents> package(TQMAPackageComponents::Create(this, AModuleName));
  FPackageList.push_back(package);
  return package;
}

void TQMABasicPackageComponentImages::RemovePackage(const Ref<TQMAPackageComponents>& APackage) {
  auto it = std::find(FPackageList.begin(), FPackageList.end(), APackage);
  if (it != FPackageList.end()) FPackageList.erase(it);
}

void TQMABasicPackageComponentImages::Clear() { FPackageList.clear(); }

bool TQMABasicPackageComponentImages::GetSmallComponentIcon(const String& AComponentName, CXBitmap& AIcon) {
  auto it = FComponents.find(AComponentName);
  if (it == FComponents.end()) return false;
  // The stored index relies on the image list growing at its end; at() raises if the list has
  // become shorter.
  AIcon = it->second.first->GetImages().at(static_cast<size_t>(it->second.second));
  return true;
}

namespace {
// Source-over of straight-alpha pixels.
void Blend(TCXBitmap& ADest, const TCXBitmap& ASource, int32_t AX, int32_t AY) {
  for (int32_t y = 0; y < ASource.GetHeight(); ++y)
    for (int32_t x = 0; x < ASource.GetWidth(); ++x) {
      int32_t dx = x + AX, dy = y + AY;
      if (dx < 0 || dy < 0 || dx >= ADest.GetWidth() || dy >= ADest.GetHeight()) continue;
      uint32_t s = ASource.GetPixel(x, y), d = ADest.GetPixel(dx, dy);
      double sa = (s >> 24) / 255.0, da = (d >> 24) / 255.0;
      // Example: 80FF0000 over opaque FF0000FF gives oa = 1, red 128 and blue 127, so FF80007F.
      double oa = sa + da * (1 - sa);
      // Both pixels are fully transparent; the division by oa below would be by zero.
      if (oa <= 0) {
        ADest.SetPixel(dx, dy, 0);
        continue;
      }
      auto channel = [&](int AShift) {
        double sc = (s >> AShift) & 0xFF, dc = (d >> AShift) & 0xFF;
        return static_cast<uint32_t>(std::lround((sc * sa + dc * da * (1 - sa)) / oa)) & 0xFF;
      };
      uint32_t out = (static_cast<uint32_t>(std::lround(oa * 255)) << 24) | (channel(16) << 16) | (channel(8) << 8) |
                     channel(0);
      ADest.SetPixel(dx, dy, out);
    }
}

CXBitmap Canvas(const CXBitmap& AImage) {
  // A missing image counts as 16 x 16 and yields an empty 18 x 18 picture.
  int32_t w = AImage ? AImage->GetWidth() : 16, h = AImage ? AImage->GetHeight() : 16;
  return CXBitmap(TCXBitmap::Create(w + 2, h + 2, PixelFormat32bppARGB));
}
} // namespace

CXBitmap MakeGlowImage(const CXBitmap& AButtonImage, uint8_t AThreshold, uint32_t AColor) {
  CXBitmap out(TCXBitmap::Create(16, 16, PixelFormat32bppARGB));
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      uint32_t p = AButtonImage && x < AButtonImage->GetWidth() && y < AButtonImage->GetHeight()
                       ? AButtonImage->GetPixel(x, y)
                       : 0;
      // The comparison is strict: a threshold of 250 keeps alpha 251 to 255, and 0 keeps every
      // pixel that is not fully transparent.
      out->SetPixel(x, y, (p >> 24) > AThreshold ? AColor : 0);
    }
  return out;
}

CXBitmap MakeButton(const CXBitmap& AButtonImage) {
  CXBitmap out = Canvas(AButtonImage);
  if (AButtonImage) Blend(*out, *AButtonImage, 1, 1);
  return out;
}

CXBitmap MakeGlowButton(const CXBitmap& AButtonImage) {
  CXBitmap out = Canvas(AButtonImage);
  CXBitmap glow = MakeGlowImage(AButtonImage, 250, 0xFFFFFF00);
  // The eight offsets surround (1, 1), where the picture goes last, so a yellow rim one pixel wide
  // remains.
  for (TPoint p : {TPoint{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}) Blend(*out, *glow, p.X, p.Y);
  if (AButtonImage) Blend(*out, *AButtonImage, 1, 1);
  return out;
}

CXBitmap MakePressedButton(const CXBitmap& AButtonImage) {
  CXBitmap out = Canvas(AButtonImage);
  CXBitmap dark = MakeGlowImage(AButtonImage, 100, 0xFF808080);
  for (TPoint p : {TPoint{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}}) Blend(*out, *dark, p.X, p.Y);
  CXBitmap light = MakeGlowImage(AButtonImage, 0, 0xFFFFFFFF);
  // Drawn after the grey, so white wins where both fall: dark at the top left and light at the
  // bottom right look sunken.
  for (TPoint p : {TPoint{2, 1}, {2, 2}, {1, 2}}) Blend(*out, *light, p.X, p.Y);
  if (AButtonImage) Blend(*out, *AButtonImage, 1, 1);
  return out;
}

void RZELoadButtonPictures(TRZEDrawResources& AResources) {
  // The function's own address finds the module that contains it, so the resources come from this
  // package and not from the program.
  HMODULE module = FindHInstance(reinterpret_cast<void*>(&RZELoadButtonPictures));
  auto load = [module](const char* AName) {
    CXBitmap image;
    if (!GetPNGResImageByName(module, AName, image) || !image)
      image = CXBitmap(TCXBitmap::Create(16, 16, PixelFormat32bppARGB));
    return image;
  };
  AResources.FAutoSizePinListBitmap = load("AUTOSIZE_PINLIST_BUTTON");
  CXBitmap settings = load("SETTINGS_BUTTON");
  CXBitmap dropDown = load("DROP_DOWN_BUTTON");
  AResources.FSetupButtonBitmaps = {MakeButton(settings), MakeGlowButton(settings), MakePressedButton(settings)};
  AResources.FDropDownButtonBitmaps = {MakeButton(dropDown), MakeGlowButton(dropDown), MakePressedButton(dropDown)};
}

} // namespace Korvane
