// Preview hints of windowed controls: a live instance enlarged to the box
// and painted (golden of a TButton), and controls without a size.
#include <QImage>

#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "GoldenImageTestSupport.h"
#include "Korvane.Design.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

// A windowed control that takes no room.
class TNoSizeControl : public TWinControl {
  KV_CLASS_INLINE(TNoSizeControl, TWinControl)
public:
  explicit TNoSizeControl(TComponent* AOwner = nullptr) : TWinControl(AOwner) { SetBounds(0, 0, 0, 0); }
};

// A class name of three letters: it loses its "T" only.
class TAB : public TWinControl {
  KV_CLASS_INLINE(TAB, TWinControl)
public:
  using TWinControl::TWinControl;
};
// A control of a library with a two-letter prefix.
class TKRDialGauge : public TWinControl {
  KV_CLASS_INLINE(TKRDialGauge, TWinControl)
public:
  using TWinControl::TWinControl;
};

QImage ToQImage(const CXImage& AImage) {
  QImage image(AImage->GetWidth(), AImage->GetHeight(), QImage::Format_ARGB32);
  for (int32_t y = 0; y < AImage->GetHeight(); ++y)
    std::memcpy(image.scanLine(y), AImage->Scan0() + size_t(y) * size_t(AImage->Stride()), size_t(AImage->Stride()));
  return image;
}

TEST(WinControlPreviewHint, ASmallControlFillsTheBoxWithItsProportions) {
  Ref<IComponentPreviewHint> hint = GetComponentPreviewHint(GetClassTypeInfo(TButton::ClassInfo()));
  ASSERT_TRUE(hint);
  EXPECT_EQ(InterfaceToObject(hint.Get())->ClassType(), TWinControlPreviewHint::ClassInfo());
  EXPECT_EQ(dynamic_cast<TComponentPreviewHint*>(InterfaceToObject(hint.Get()))->GetDisplayName(), "Button");
  struct TCase {
    int32_t BoxWidth, BoxHeight, Width, Height;
  };
  for (const TCase& c : {TCase{88, 88, 88, 29}, TCase{200, 100, 200, 66}, TCase{60, 60, 75, 25}}) {
    SCOPED_TRACE(testing::Message() << c.BoxWidth << " x " << c.BoxHeight);
    int32_t w = c.BoxWidth, h = c.BoxHeight;
    hint->GetSize(w, h);
    CXImage picture = hint->GetBitmap(c.BoxWidth, c.BoxHeight);
    ASSERT_TRUE(picture);
    if (c.Width <= c.BoxWidth) {
      EXPECT_EQ(w, c.Width);
      EXPECT_EQ(h, c.Height);
      EXPECT_EQ(picture->GetWidth(), c.Width);
      EXPECT_EQ(picture->GetHeight(), c.Height);
    } else {
      // Larger than the box: painted at its own size, then scaled down into it.
      EXPECT_EQ(w, 60);
      EXPECT_EQ(h, 60 * 25 / 75);
      EXPECT_EQ(picture->GetWidth(), 60);
    }
  }
  CXImage toolbox = hint->GetBitmap(88, 88);
  ASSERT_TRUE(toolbox);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(ToQImage(toolbox), KV_FIXTURES, "button-preview-hint.png"));
}

// The name a preview shows: the "T" and a library prefix go (up to three letters, while more than two are left and
// two capitals lead).
TEST(WinControlPreviewHint, TheDisplayNameIsTheClassNameLessItsPrefixes) {
  struct TCase {
    TClass Class;
    const char* Name;
  };
  const TCase cases[] = {{TButton::ClassInfo(), "Button"}, {TKRDialGauge::ClassInfo(), "DialGauge"},
                         {TAB::ClassInfo(), "AB"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Ref<TComponentPreviewHint> hint(TComponentPreviewHint::Create(GetClassTypeInfo(c.Class), HMODULE(0)));
    EXPECT_EQ(hint->GetDisplayName(), c.Name);
  }
}

TEST(WinControlPreviewHint, AControlWithoutASizeGivesNoPicture) {
  // The registry keeps entries for the process: the first run registers.
  static bool registered = false;
  if (!std::exchange(registered, true))
    RegisterComponentPreviewHint(TNoSizeControl::ClassInfo(), TWinControlPreviewHint::ClassInfo());
  Ref<IComponentPreviewHint> hint = GetComponentPreviewHint(GetClassTypeInfo(TNoSizeControl::ClassInfo()));
  ASSERT_TRUE(hint);
  int32_t w = 88, h = 88;
  hint->GetSize(w, h);
  EXPECT_EQ(w, 88);
  EXPECT_EQ(h, 88);
  EXPECT_FALSE(hint->GetBitmap(88, 88));
}

} // namespace
} // namespace Korvane
