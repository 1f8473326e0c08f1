// The IDE's registration hooks filling a component icon store from the
// fixture packages' resources: one package entry per registration call, the
// icon search over the loaded modules, white squares, and the bitmap depths.
#include <map>

#include <gtest/gtest.h>

#include "Korvane.Resources.h"
#include "PLComponentImages.h"
#include "PLFixtureJournal.h"
#include "PLPackages.h"
#include "System.Modules.h"

namespace Korvane {
namespace {

// A component icon store as the diagram package keeps one: package entries
// and a class-name dictionary.
struct TTestStore : IQMAComponentImageStore {
  struct TPackage {
    String ModuleName;
    TPLSmallImageList Images;
    std::vector<String> Names;
  };
  std::vector<TPackage> Packages;
  std::map<String, std::pair<int32_t, int32_t>> Components;

  int32_t AddPackage(const String& AModuleName) override {
    Packages.push_back({AModuleName, {}, {}});
    return int32_t(Packages.size()) - 1;
  }
  int32_t AddPackageImage(int32_t APackage, const TPLSmallImage& AImage) override {
    Packages[size_t(APackage)].Images.push_back(AImage);
    return int32_t(Packages[size_t(APackage)].Images.size()) - 1;
  }
  void AddPackageComponentName(int32_t APackage, const String& AName) override {
    Packages[size_t(APackage)].Names.push_back(AName);
  }
  void SetComponent(const String& AName, int32_t APackage, int32_t AIndex) override {
    Components[AName] = {APackage, AIndex};
  }
  const TPLSmallImage& Icon(const String& AName) {
    const auto [package, index] = Components.at(AName);
    return Packages[size_t(package)].Images[size_t(index)];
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

class ComponentImages : public ::testing::Test {
protected:
  TTestStore Store;
  TQMAComponentImages* Images = TQMAComponentImages::Create(Store);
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
    Store = TTestStore();
    Packages->Clear();
    if (older) {
      ASSERT_NE(Packages->LoadPackage("PLFixtureIcons.bpl"), HMODULE(0));
    }
    ASSERT_NE(Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
    ASSERT_EQ(Store.Packages.size(), 1u);
    EXPECT_EQ(Store.Packages[0].ModuleName, "Packages");
    EXPECT_EQ(Store.Packages[0].Names, (std::vector<String>{"TPLIconComponent", "TPLNoIconComponent",
                                                            "TPLPngComponent", "TPLStretchComponent",
                                                            "TPLBrokenComponent"}));
    EXPECT_TRUE(Solid(Store.Icon("TPLIconComponent"), older ? Red : Blue));
    EXPECT_TRUE(Solid(Store.Icon("TPLNoIconComponent"), White));
    EXPECT_EQ(Store.Icon("TPLNoIconComponent").TransparentColor, White);
    EXPECT_EQ(Store.Icon("TPLIconComponent").TransparentColor, older ? Red : Blue);
    EXPECT_TRUE(Solid(Store.Icon("TPLPngComponent"), Green));
    EXPECT_TRUE(Solid(Store.Icon("TPLStretchComponent"), older ? Yellow : White));
    EXPECT_TRUE(Solid(Store.Icon("TPLBrokenComponent"), White));
    for (const String& name : Store.Packages[0].Names) EXPECT_NE(GetClass(name), nullptr) << name;
  }
}

// A class registered again (the package loaded again after Clear) adds a
// second package entry; the dictionary names the newer one, both images stay.
TEST_F(ComponentImages, ARegisteredNameIsReplacedAndBothImagesStay) {
  ASSERT_NE(Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
  Packages->Clear();
  ASSERT_NE(Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
  ASSERT_EQ(Store.Packages.size(), 2u);
  EXPECT_EQ(Store.Components.at("TPLIconComponent"), (std::pair<int32_t, int32_t>{1, 0}));
  EXPECT_EQ(Store.Packages[0].Images.size(), 5u);
  EXPECT_EQ(Store.Packages[1].Images.size(), 5u);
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
