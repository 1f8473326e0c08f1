// Pieces the diagram editor shares with the IDE shell: the store of small
// component icons (filled per package by the shell; a package's icons go with
// its entry), the button pictures in their three states, and the resize grip
// of a primary surface.
//
// Rules kept here:
// - A lookup of a component name answers the icon at its entry's index in its
//   package's image list; unknown names answer false and leave the icon alone.
// - Freeing a package's entry removes all of its component names.
// - Button pictures are 2 pixels larger than the image in each direction, 32-bit
//   ARGB, transparent where nothing is drawn; a glow image keeps AColor where
//   the image's alpha is above the threshold and is transparent elsewhere.
// - The resize grip is a 7 x 7 control with the north-west to south-east
//   sizing cursor, not a tab stop, painted blue with highlight top and left
//   edges and shadow right and bottom edges. Every non-client hit test answers
//   HTTRANSPARENT, so the pointer goes to the window below. MoveTo centres it.
#pragma once

#include <map>

#include "RZEditorGraph.h"

namespace Korvane {

class TQMABasicComponentImages : public TObject {
  KV_CLASS(TQMABasicComponentImages, TObject)
public:
  virtual bool GetSmallComponentIcon(const String& AComponentName, CXBitmap& AIcon) {
    static_cast<void>(AComponentName), static_cast<void>(AIcon);
    return false;
  }
};

class TQMABasicPackageComponentImages;

// One package's icons and the names it registered.
class TQMAPackageComponents : public TInterfacedObject {
  KV_CLASS(TQMAPackageComponents, TInterfacedObject)
public:
  TQMAPackageComponents(TQMABasicPackageComponentImages* AOwner, const String& AModuleName)
      : FOwner(AOwner), FModuleName(AModuleName) {}
  ~TQMAPackageComponents() override;
  const String& GetModuleName() const { return FModuleName; }
  std::vector<CXBitmap>& GetImages() { return FImages; }
  std::vector<String>& GetComponentNames() { return FComponentNames; }
  // Appends the icon and enters the name in the owner's dictionary.
  void AddComponent(const String& AComponentName, const CXBitmap& AIcon);
  void ForgetOwner() { FOwner = nullptr; }

private:
  TQMABasicPackageComponentImages* FOwner;
  String FModuleName;
  std::vector<CXBitmap> FImages;
  std::vector<String> FComponentNames;
};

class TQMABasicPackageComponentImages : public TQMABasicComponentImages {
  KV_CLASS(TQMABasicPackageComponentImages, TQMABasicComponentImages)
public:
  ~TQMABasicPackageComponentImages() override;
  Ref<TQMAPackageComponents> AddPackage(const String& AModuleName);
  // Drops the package entry (its names leave the dictionary once it goes).
  void RemovePackage(const Ref<TQMAPackageComponents>& APackage);
  void Clear();
  void DeleteComponent(const String& AComponentName) { FComponents.erase(AComponentName); }
  bool GetSmallComponentIcon(const String& AComponentName, CXBitmap& AIcon) override;

private:
  friend class TQMAPackageComponents;
  std::vector<Ref<TQMAPackageComponents>> FPackageList;
  std::map<String, std::pair<TQMAPackageComponents*, int32_t>> FComponents;
};

class TRZEResizePoint : public TCustomControl {
  KV_CLASS(TRZEResizePoint, TCustomControl)
public:
  explicit TRZEResizePoint(TComponent* AOwner = nullptr);
  // Centres the grip on (X, Y): left X - 3, top Y - 3.
  void MoveTo(int32_t X, int32_t Y) { SetBounds(X - 3, Y - 3, 7, 7); }

protected:
  void Paint() override;
  void WMNCHitTest(TMessage& M) override;
};

// Button pictures (images are 16 x 16).
CXBitmap MakeGlowImage(const CXBitmap& AButtonImage, uint8_t AThreshold, uint32_t AColor);
CXBitmap MakeButton(const CXBitmap& AButtonImage);
CXBitmap MakeGlowButton(const CXBitmap& AButtonImage);
CXBitmap MakePressedButton(const CXBitmap& AButtonImage);
// The graph's pictures from this package's "AUTOSIZE_PINLIST_BUTTON",
// "SETTINGS_BUTTON" and "DROP_DOWN_BUTTON" resources (empty pictures when missing).
void RZELoadButtonPictures(TRZEDrawResources& AResources);

} // namespace Korvane
