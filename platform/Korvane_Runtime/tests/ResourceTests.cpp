// Resources embedded in a package and looked up by module, type and name;
// the images are those written by fixtures/make_resources.py.
#include <gtest/gtest.h>

#include "Korvane.Resources.h"
#include "PackageTestSupport.h"
#include "System.Modules.h"
#include "System.Resources.h"

using namespace Korvane;

namespace {

struct TPixelCase {
  int32_t X, Y;
  TAlphaColor Color;
};

struct TImageCase {
  const char* Name; // as asked: look-ups ignore case
  bool Png;         // PNG resource, else BITMAP
  int32_t Width, Height;
  std::vector<TPixelCase> Pixels;
};

const std::vector<TImageCase>& ImageCases() {
  static const std::vector<TImageCase> cases = {
      {"TWYLOWPASS16", false, 3, 2,
       {{0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {2, 0, 0xFF0000FF},
        {0, 1, 0xFF102030}, {1, 1, 0xFFFFFFFF}, {2, 1, 0xFF000000}}},
      {"twyLowPass16", false, 3, 2, {{0, 0, 0xFFFF0000}}},
      {"TestModuleArrow", true, 2, 2,
       {{0, 0, 0xFFFF0000}, {1, 0, 0x8000FF00}, {0, 1, 0x000000FF}, {1, 1, 0x400A141E}}},
      {"TESTMODULEARROW", true, 2, 2, {{1, 1, 0x400A141E}}},
  };
  return cases;
}

bool LoadImage(HMODULE AModule, const TImageCase& ACase, CXBitmap& ABitmap) {
  return ACase.Png ? GetPNGResImageByName(AModule, ACase.Name, ABitmap)
                   : GetBMPResImageByName(AModule, ACase.Name, ABitmap);
}

// Every picture of the test package, checked pixel by pixel, and the names
// it does not have.
void ExpectPackageResources(HMODULE AModule) {
  for (const TImageCase& c : ImageCases()) {
    SCOPED_TRACE(c.Name);
    CXBitmap bitmap;
    ASSERT_TRUE(LoadImage(AModule, c, bitmap));
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->GetWidth(), c.Width);
    ASSERT_EQ(bitmap->GetHeight(), c.Height);
    for (const TPixelCase& p : c.Pixels) EXPECT_EQ(bitmap->GetPixel(p.X, p.Y), p.Color) << p.X << "," << p.Y;
  }
  struct TMissing {
    const char* Name;
    bool Png;
  };
  // A name under the other type, an unknown name, a name with its extension.
  for (const TMissing& m : {TMissing{"TWYLOWPASS16", true}, TMissing{"TestModuleArrow", false},
                            TMissing{"NOSUCHIMAGE", true}, TMissing{"TWYLOWPASS16.bmp", false},
                            TMissing{"notes", true}}) {
    SCOPED_TRACE(m.Name);
    CXBitmap kept = TCXBitmap::Create(1, 1);
    CXBitmap bitmap = kept;
    EXPECT_FALSE(m.Png ? GetPNGResImageByName(AModule, m.Name, bitmap) : GetBMPResImageByName(AModule, m.Name, bitmap));
    EXPECT_EQ(bitmap.Get(), kept.Get()) << "a failed look-up changed the bitmap";
  }
  // Any other file is an RCDATA resource of the same module.
  std::span<const uint8_t> bytes;
  ASSERT_TRUE(FindResource(AModule, RT_RCDATA, "NOTES", bytes));
  EXPECT_EQ(String(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "embedded notes\n");
  EXPECT_EQ(GetResourceNames(AModule, RT_PNG), std::vector<String>{"TestModuleArrow"});
  EXPECT_EQ(GetResourceNames(AModule, RT_BITMAP), std::vector<String>{"TWYLOWPASS16"});
}

} // namespace

// Loaded, unloaded and loaded again: each load registers the package's
// resources under its own handle, which is the module of its classes; an
// unloaded package has none, and no other module has them.
TEST(Resources, PackageResourcesFollowItsLoadAndUnload) {
  const String path = TestPackagePath("RuntimeTestResources.so");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    HMODULE h = LoadPackage(path);
    auto cls = reinterpret_cast<TClass (*)()>(GetProcAddress(h, "RuntimeTestResources_Class"));
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls()->Module(), h);
    ExpectPackageResources(cls()->Module());

    CXBitmap bitmap;
    EXPECT_FALSE(GetBMPResImageByName(MainInstance(), "TWYLOWPASS16", bitmap));
    EXPECT_FALSE(GetBMPResImageByName(TCXImage::ClassInfo()->Module(), "TWYLOWPASS16", bitmap));
    EXPECT_FALSE(bitmap);

    UnloadPackage(h);
    EXPECT_FALSE(IsPackageMapped(path)) << "the unloaded package stays mapped";
    EXPECT_FALSE(GetBMPResImageByName(h, "TWYLOWPASS16", bitmap));
    EXPECT_TRUE(GetResourceNames(h, RT_PNG).empty());
  }
}

// Each look-up gives a bitmap of its own: drawing on one leaves the next
// look-up's picture as the resource has it.
TEST(Resources, EachLookUpDecodesAFreshBitmap) {
  HMODULE h = LoadPackage(TestPackagePath("RuntimeTestResources.so"));
  CXBitmap first, second;
  ASSERT_TRUE(GetPNGResImageByName(h, "TestModuleArrow", first));
  first->SetPixel(0, 0, 0xFF123456);
  ASSERT_TRUE(GetPNGResImageByName(h, "TestModuleArrow", second));
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(second->GetPixel(0, 0), 0xFFFF0000u);
  UnloadPackage(h);
}
