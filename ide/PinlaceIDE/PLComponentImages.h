// The IDE's component-registration hooks and the 16x16 icons they take from
// the loaded packages' resources for the component image store.
//
// PLRegisterComponents (page, classes) ignores the page and passes the
// classes to PLRegisterNoIcon. PLRegisterNoIcon, for one call: one 16x16 work
// bitmap, one image list and one name list; for each class in order it
// registers the class for streaming (RegisterClass), starts the work bitmap
// as a white square, runs the icon search with the class name in upper case,
// adds a copy of the work bitmap to the list with its bottom-left pixel as
// the transparent colour and the class name to the names; then hands names
// and images to the component images in force (PLSetComponentImages; none:
// the icons are dropped) as one package entry.
//
// Icon search (PLEnumModulesFunc16), over the loaded modules in the run-time
// library's order (EnumModules: the most recently loaded package first, the
// program last), until a module answers false:
// 1. a BITMAP "<NAME>16": its pixels replace the work bitmap's (a bitmap of
//    another size is copied from its top-left corner); one that does not
//    decode gives a white square; stop;
// 2. else a BITMAP "<NAME>": drawn stretched over the 16x16 square; stop;
// 3. else a PNG "<NAME>16", or else "<NAME>": drawn scaled over the square;
//    go on (an older module's bitmap or PNG of the name then replaces or
//    overdraws it);
// 4. else go on.
// Every module searched is one the package loader accepted from the
// install's own package folder (PLPackages.h).
//
// TQMAComponentImages (the diagram package's component icon store,
// RZEditorExtTypes.h) gains AddComponents: one package entry named
// "Packages" per call, holding a copy of each image, the pixels of its
// transparent colour made fully transparent, under the name at the same
// index; a name entered before now names this entry's image (both images stay
// in their entries).
//
// Main thread only (the hooks run inside package registration).
#pragma once

#include "Canvexa.h"
#include "Korvane.Design.Components.h"
#include "RZEditorExtTypes.h"

namespace Korvane {

// One icon of an image list and the colour drawn transparent.
struct TPLSmallImage {
  CXBitmap Image;
  TAlphaColor TransparentColor = 0;
};
using TPLSmallImageList = std::vector<TPLSmallImage>;

// The record handed to the icon search for one class.
struct TKVComponentLoadingHelper {
  CXBitmap Bitmap;     // the 16x16 work bitmap
  String ResourceName; // the class name in upper case
};

class TQMAComponentImages : public TQMABasicPackageComponentImages {
  KV_CLASS(TQMAComponentImages, TQMABasicPackageComponentImages)
public:
  virtual void AddComponents(const std::vector<String>& AComponentNames, const TPLSmallImageList& ASmallComponentImages);
};

// The component images the hooks fill (the main window's; tests set their own). Not owned.
void PLSetComponentImages(TQMAComponentImages* AImages);
TQMAComponentImages* PLGetComponentImages();

bool PLEnumModulesFunc16(HMODULE AModule, TKVComponentLoadingHelper& AHelper);
void PLRegisterComponents(const String& APage, const std::vector<TClass>& AClasses);
void PLRegisterNoIcon(const std::vector<TClass>& AClasses);
// The two hooks, as InstallComponentRegistrationHooks takes them.
TComponentRegistrationHooks PLComponentRegistrationHooks();

} // namespace Korvane
