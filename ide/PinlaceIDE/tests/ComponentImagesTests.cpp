// The IDE's registration hooks filling the component icon store from the
// fixture packages' resources: one package entry per registration call, the
// icon search over the loaded modules, white squares, and the bitmap depths.
#include <gtest/gtest.h>

#include "Korvane.Resources.h"
#include "PLComponentImages.h"
#include "PLFixtureJournal.h"
#include "PLPackages.h"
#include "System.Modules.h"

namespace Korvane {
namespace {

// The component images, recording each call as the store receives it.
class TRecordingImages : public TQMAComponentImages {
  KV_CLASS_INLINE(TRecordingImages, TQMAComponentImages)
public:
  struct TCall {
    std::vector<String> Names;
    TPLSmallImageList Images;
  };
  std::vector<TCall> Calls;

  void AddComponents(const std::vector<String>& ANames, const TPLSmallImageList& AImages) override {
    Calls.push_back({ANames, AImages});
    TQMAComponentImages::AddComponents(ANames, AImages);
  }
  const TPLSmallImage& Icon(const String& AName) {
    for (auto call = Calls.rbegin(); call != Calls.rend(); ++call)
      for (size_t i = 0; i < call->Names.size(); ++i)
        if (call->Names[i] == AName) return call->Images[i];
    throw Exception("no icon for " + AName);
  }
};

// Every pixel of a 16x16 icon has one colour.
::testing::AssertionResult Solid(const TPLSmallImage& AIcon, TAlphaColor AColor) {
  if (AIcon.Image->GetWidth() != 16 || AIcon.Image->GetHeight() != 16)
    return ::testing::AssertionFailure() << AIcon.Image->GetWidth() << "x" << AIcon.Image->GetHeight();
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      if (AIcon.Image->GetPixel(x, y) != AColor)
        return ::testing::AssertionFailure() << std::hex << AIcon.Image->GetPixel(x, y) << " at " << std::dec << x
                                             << "," << y;
  return ::testing::AssertionSuccess();
}

// The store's icon of a class: its pixels as registered, the transparent
// colour's pixels fully transparent.
::testing::AssertionResult StoreHolds(TQMAComponentImages* AImages, const String& AName, TAlphaColor AColor,
                                      TAlphaColor ATransparent) {
  CXBitmap icon;
  if (!AImages->GetSmallComponentIcon(AName, icon)) return ::testing::AssertionFailure() << "no icon";
  const TAlphaColor expected = AColor == ATransparent ? (AColor & 0x00FFFFFF) : AColor;
  return Solid(TPLSmallImage{icon, 0}, expected);
}

class ComponentImages : public ::testing::Test {
protected:
  TRecordingImages* Images = TRecordingImages::Create();
  TComponentRegistrationHooksScope Hooks{PLComponentRegistrationHooks()};
  std::vector<String> Errors;
  Ref<IPLPackages> Packages{TPLPackages::Create([this](const String& AText) { Errors.push_back(AText); }, false)};

  void SetUp() override {
    PLSetComponentImages(Images);
    for (const char* name : PLExcludePackages) Packages->GetExcludePackages()->Add(name);
  }
  void TearDown() override {
    Packages = nullptr;
    PLSetComponentImages(nullptr);
    Images->Free();
  }
};

// One call registers the fixture's four classes for streaming and adds one
// package entry: the bitmap of the older icon package overdraws the newer
// PNG of the same name; a PNG alone is drawn scaled; a bitmap without "16"
// is drawn stretched; a class with no icon, after one with an icon, and a
// class whose bitmap does not decode get white squares. Without the older
// package the PNG stays.
TEST_F(ComponentImages, TheHooksTakeEachClassIconFromTheLoadedModules) {
  constexpr TAlphaColor White = 0xFFFFFFFF, Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF00FF00,
                        Yellow = 0xFFFFFF00;
  for (bool older : {true, false}) {
    SCOPED_TRACE(older);
    Images->Calls.clear();
    Packages->Clear();
    if (older) {
      ASSERT_NE(Packages->LoadPackage("PLFixtureIcons.bpl"), HMODULE(0));
    }
    ASSERT_NE(Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
    ASSERT_EQ(Images->Calls.size(), 1u);
    EXPECT_EQ(Images->Calls[0].Names, (std::vector<String>{"TPLIconComponent", "TPLNoIconComponent",
                                                            "TPLPngComponent", "TPLStretchComponent",
                                                            "TPLBrokenComponent"}));
    EXPECT_TRUE(Solid(Images->Icon("TPLIconComponent"), older ? Red : Blue));
    EXPECT_TRUE(Solid(Images->Icon("TPLNoIconComponent"), White));
    EXPECT_EQ(Images->Icon("TPLNoIconComponent").TransparentColor, White);
    EXPECT_EQ(Images->Icon("TPLIconComponent").TransparentColor, older ? Red : Blue);
    EXPECT_TRUE(Solid(Images->Icon("TPLPngComponent"), Green));
    EXPECT_TRUE(Solid(Images->Icon("TPLStretchComponent"), older ? Yellow : White));
    EXPECT_TRUE(Solid(Images->Icon("TPLBrokenComponent"), White));
    for (const String& name : Images->Calls[0].Names) EXPECT_NE(GetClass(name), nullptr) << name;
    EXPECT_TRUE(StoreHolds(Images, "TPLIconComponent", older ? Red : Blue, older ? Red : Blue));
    EXPECT_TRUE(StoreHolds(Images, "TPLNoIconComponent", White, White));
  }
}

// A class registered again (its package loaded again after Clear, now
// without the older icon package) is looked up in the newer entry.
TEST_F(ComponentImages, ARegisteredNameIsLookedUpInItsNewestEntry) {
  ASSERT_NE(Packages->LoadPackage("PLFixtureIcons.bpl"), HMODULE(0));
  ASSERT_NE(Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
  EXPECT_TRUE(StoreHolds(Images, "TPLIconComponent", 0xFFFF0000, 0xFFFF0000));
  Packages->Clear();
  ASSERT_NE(Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
  EXPECT_EQ(Images->Calls.size(), 2u);
  EXPECT_TRUE(StoreHolds(Images, "TPLIconComponent", 0xFF0000FF, 0xFF0000FF));
}

// While the headless-loading package is loaded through the loader, a
// package's registration registers its classes for streaming only: the store
// gets no entry. Once the loader has unloaded it, the same package's classes
// get their icons again.
TEST_F(ComponentImages, WhileTheHeadlessLoadingPackageIsLoadedClassesGetNoIcons) {
  ASSERT_NE(Packages->LoadPackage("Korvane.LoaderInitialization.bpl"), HMODULE(0))
      << (Errors.empty() ? String() : Errors[0]);
  const size_t calls = Images->Calls.size();
  ASSERT_NE(Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
  EXPECT_NE(GetClass("TPLIconComponent"), nullptr) << "registered for streaming";
  EXPECT_EQ(Images->Calls.size(), calls) << "no icons while it is loaded";
  CXBitmap icon;
  EXPECT_FALSE(Images->GetSmallComponentIcon("TPLIconComponent", icon));

  Packages->Clear();
  Images->Calls.clear();
  ASSERT_NE(Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
  ASSERT_EQ(Images->Calls.size(), 1u);
  EXPECT_TRUE(Solid(Images->Icon("TPLIconComponent"), 0xFF0000FF));
  EXPECT_TRUE(StoreHolds(Images, "TPLIconComponent", 0xFF0000FF, 0xFF0000FF));
}

// The icon package's bitmaps of 1, 4, 8, 16, 24 and 32 bits per pixel (as
// ImageMagick wrote them) read from its resource store.
TEST_F(ComponentImages, BitmapsOfOneToThirtyTwoBitsPerPixelRead) {
  const HMODULE icons = Packages->LoadPackage("PLFixtureIcons.bpl");
  ASSERT_NE(icons, HMODULE(0));
  struct TCase {
    const char* Name;
    TAlphaColor Colour;
  };
  for (const TCase& c : {TCase{"DEPTH1", 0xFF000000}, TCase{"DEPTH4", 0xFFFF0000}, TCase{"DEPTH8", 0xFFFF0000},
                         TCase{"DEPTH16", 0xFFFF0000}, TCase{"DEPTH24", 0xFFFF0000}, TCase{"DEPTH32", 0x7FFF0000}}) {
    SCOPED_TRACE(c.Name);
    CXBitmap bitmap;
    ASSERT_TRUE(GetBMPResImageByName(icons, c.Name, bitmap));
    EXPECT_EQ(bitmap->GetWidth(), 16);
    EXPECT_EQ(bitmap->GetPixel(0, 0), c.Colour);
  }
}

} // namespace
} // namespace Korvane
