// The inspector's paint objects: the colour table, the images by index of
// the window's image list, and fonts replaced in place.
#include <gtest/gtest.h>

#include "Inspector.PaintObjects.h"
#include "Vcl.ImgList.h"

using namespace Korvane;

namespace {

// Checks what TPaintObjects hands out: brushes and colours against a table, images by the colour
// of one pixel, fonts before and after an update. Each test creates its own object and passes null
// for the image list or the font callback where it does not need them. Brushes are read back
// through this helper, which returns 0 for a missing brush or one that is not solid. As 0 is fully
// transparent, it cannot pass for one of the opaque colours in the table.
TAlphaColor BrushColor(const Ref<TCXBrush>& ABrush) {
  auto* solid = dynamic_cast<TCXSolidBrush*>(ABrush.Get());
  return solid ? solid->GetColor() : 0;
}

// Image i is one colour, 0xFF000100 + i.
TCustomImageList* NumberedImages(int32_t ACount) {
  // The list gets no owner, so the caller has to free it; the tests do so by wrapping the result
  // in TOwnedObject. The cast gives the null argument its type.
  TCustomImageList* list = TCustomImageList::Create(static_cast<TComponent*>(nullptr));
  TBitmap* bitmap = TBitmap::Create();
  for (int32_t i = 0; i < ACount; ++i) {
    // One bitmap is refilled for each image, and a distinct colour per index lets a test tell
    // which image it was given.
    std::vector<uint32_t> pixels(16 * 16, 0xFF000100u + uint32_t(i));
    bitmap->AssignCXImage(*TCXBitmap::FromARGB(16, 16, pixels));
    list->Add(bitmap, nullptr);
  }
  FreeObject(bitmap);
  return list;
}

// Brushes hold ARGB values while a TColor has blue in the high byte and red in the low one, so the
// same colour looks reversed in the two columns: 0xFFF0F8FF as a brush is 0xFFF8F0 as a TColor.
// The list set follows the system colours, so its unselected and selected rows are computed and
// not written as numbers.
TEST(PaintObjects, ColourSetsFollowTheTable) {
  Ref<Inspector::TPaintObjects> paint = Inspector::TPaintObjects::Create(nullptr, nullptr);
  struct TRow {
    const char* Name;
    Ref<IPaintObjectSet> Set;
    TAlphaColor Font, Dimmed, Background;
    TColor FontColor, BackgroundColor;
  };
  auto none = [](const Ref<IItemObjectSet>& S) { return S->GetNone(); };
  auto sel = [](const Ref<IItemObjectSet>& S) { return S->GetSelected(); };
  auto hi = [](const Ref<IItemObjectSet>& S) { return S->GetHighlighted(); };
  const TAlphaColor same = 1; // the dimmed brush is the font brush
  const TRow rows[] = {
      {"basic none", none(paint->GetBasicSet()), 0xFF000000, 0xFF808080, 0xFFF0F8FF, clBlack, TColor(0xFFF8F0)},
      {"basic selected", sel(paint->GetBasicSet()), 0xFFFFFFFF, 0xFFD3D3D3, 0xFF191970, clWhite, TColor(0x701919)},
      {"basic highlighted", hi(paint->GetBasicSet()), 0xFF000000, 0xFF808080, 0xFFFFFF00, clBlack, clYellow},
      {"public none", none(paint->GetPublicSet()), 0xFF0000FF, same, 0xFFF0F8FF, clBlue, TColor(0xFFF8F0)},
      {"public selected", sel(paint->GetPublicSet()), 0xFFFFFF00, same, 0xFF191970, clYellow, TColor(0x701919)},
      {"public highlighted", hi(paint->GetPublicSet()), 0xFF0000FF, same, 0xFFFFFF00, clBlue, clYellow},
      {"category none", none(paint->GetCategorySet()), 0xFF000000, same, 0xFFDCDCDC, clBlack, TColor(0xDCDCDC)},
      {"category selected", sel(paint->GetCategorySet()), 0xFFFFFFFF, same, 0xFF808080, clWhite, clGray},
      {"category highlighted", hi(paint->GetCategorySet()), 0xFF000000, same, 0xFFFFFF00, clBlack, clYellow},
      {"list none", none(paint->GetListSet()), ColorToAlphaColor(clWindowText), same, ColorToAlphaColor(clWindow),
       clWindowText, clWindow},
      {"list selected", sel(paint->GetListSet()), ColorToAlphaColor(clHighlightText), same,
       ColorToAlphaColor(clHighlight), clHighlightText, clHighlight},
      {"list highlighted", hi(paint->GetListSet()), 0xFF000000, same, 0xFFFFFF00, clBlack, clYellow},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    ASSERT_TRUE(r.Set);
    EXPECT_EQ(BrushColor(r.Set->GetFontBrush()), r.Font);
    // For these sets the dimmed brush must be the very same object as the font brush; an equal
    // colour in a second brush would not pass.
    if (r.Dimmed == same)
      EXPECT_EQ(r.Set->GetDimmedFontBrush(), r.Set->GetFontBrush());
    else
      EXPECT_EQ(BrushColor(r.Set->GetDimmedFontBrush()), r.Dimmed);
    EXPECT_EQ(BrushColor(r.Set->GetBackgroundBrush()), r.Background);
    EXPECT_EQ(r.Set->GetFontColor(), r.FontColor);
    EXPECT_EQ(r.Set->GetBackgroundColor(), r.BackgroundColor);
  }
  EXPECT_EQ(BrushColor(paint->GetSearchBrush()), 0xFF0000FFu);
  EXPECT_EQ(BrushColor(paint->GetGutterBrush()), 0xFFFAF0E6u);
  EXPECT_EQ(paint->GetSeparatorPen()->GetColor(), 0xFF808080u);
  EXPECT_FLOAT_EQ(paint->GetSeparatorPen()->GetWidth(), 1.0f);
}

TEST(PaintObjects, ImagesComeFromTheImageListInIndexOrder) {
  TOwnedObject<TCustomImageList> images(NumberedImages(Inspector::TPaintObjects::ImageCount));
  Ref<Inspector::TPaintObjects> paint = Inspector::TPaintObjects::Create(images.get(), nullptr);
  using P = Inspector::TPaintObjects;
  struct TRow {
    int32_t Index;
    CXBitmap Image;
  };
  std::vector<TRow> rows = {
      {0, paint->GetCollapsedImage()}, {1, paint->GetExpandedImage()}, {2, paint->GetEmptyImage()},
      {3, paint->GetEditImage()}, {4, paint->GetSearchImage()}, {5, paint->GetEditorSelectImage()},
      {6, paint->GetEditorSelectImageHighlight()}, {7, paint->GetDropDownImage()},
      {8, paint->GetDropDownHighlightImage()}, {9, paint->GetDropDownPressedImage()}, {10, paint->GetDialogImage()},
      {11, paint->GetDialogHighlightImage()}, {12, paint->GetDialogPressedImage()}, {13, paint->GetUncheckedImage()},
      {14, paint->GetCheckedImage()}, {15, paint->GetMixedCheckImage()}, {36, paint->GetClearImage()}};
  // Each set takes four images in a row from its first index: grayed, normal, highlighted, down.
  // The reset button's are 37, 38, 39 and 40. The clear image at 36 stands between the state pin's
  // four and these.
  const std::pair<int32_t, Ref<IPinButtonObjectSet>> sets[] = {
      {16, paint->GetAddPinImageSet()}, {20, paint->GetSourcePinImageSet()}, {24, paint->GetSinkPinImageSet()},
      {28, paint->GetMultiSinkPinImageSet()}, {32, paint->GetStatePinImageSet()}, {37, paint->GetResetButtonImageSet()}};
  for (const auto& [first, set] : sets) {
    rows.push_back({first, set->GetImageGrayed()});
    rows.push_back({first + 1, set->GetImage()});
    rows.push_back({first + 2, set->GetImageHighlight()});
    rows.push_back({first + 3, set->GetImageDown()});
  }
  // Seventeen single images and six sets of four make 41, so an image added to the class without a
  // row here fails at this point.
  ASSERT_EQ(rows.size(), size_t(P::ImageCount));
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Index);
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(r.Image->GetWidth(), 16);
    // The colour carries the index, so a getter wired to the wrong image is caught: index 36 must
    // read 0xFF000124.
    EXPECT_EQ(r.Image->GetPixel(7, 7), 0xFF000100u + uint32_t(r.Index));
  }
  // A short list: the missing images are nil.
  TOwnedObject<TCustomImageList> few(NumberedImages(3));
  // Three images fill indexes 0 to 2, so the empty image at 2 is there and the edit image at 3 is
  // not. The reset button's set still exists and can be asked; only its image is nil.
  Ref<Inspector::TPaintObjects> partial = Inspector::TPaintObjects::Create(few.get(), nullptr);
  EXPECT_TRUE(partial->GetEmptyImage());
  EXPECT_FALSE(partial->GetEditImage());
  EXPECT_FALSE(partial->GetResetButtonImageSet()->GetImageDown());
}

TEST(PaintObjects, UpdateFontsReplacesTheFontsForEveryHolder) {
  // The callback captures this flag by reference, so the flag is declared before the paint object
  // and outlives it.
  bool large = false;
  Ref<Inspector::TPaintObjects> paint = Inspector::TPaintObjects::Create(nullptr, [&] { return large; });
  // Taken before the update and kept across it: the second interface must see the new fonts
  // without being fetched again.
  Ref<IPaintObjects> holder(paint);
  EXPECT_EQ(holder->GetFont()->GetFamily(), "Microsoft Sans Serif");
  EXPECT_FLOAT_EQ(holder->GetFont()->GetSize(), 8.0f);
  EXPECT_EQ(holder->GetFont()->GetStyle(), FontStyleRegular);
  EXPECT_EQ(holder->GetModifiedFont()->GetStyle(), FontStyleBold);
  large = true;
  // Asks for the fonts again now that the callback answers true: both sizes go from 8 to 16, and
  // the modified font stays bold.
  paint->UpdateFonts();
  EXPECT_FLOAT_EQ(holder->GetFont()->GetSize(), 16.0f);
  EXPECT_FLOAT_EQ(holder->GetModifiedFont()->GetSize(), 16.0f);
  EXPECT_EQ(holder->GetModifiedFont()->GetStyle(), FontStyleBold);
}

} // namespace
