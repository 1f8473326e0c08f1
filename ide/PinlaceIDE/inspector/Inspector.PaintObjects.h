// The inspector's fonts, brushes, colour sets and 16 x 16 images, which the
// rows, the in-place buttons and the property editors' own drawing share.
//
// - Fonts: "Microsoft Sans Serif" regular and bold, 8 pt (16 pt with the
//   large-font option); UpdateFonts rebuilds both from the option's answer,
//   so holders of the interface get the new ones from their next GetFont.
// - String format: no wrapping, trimmed with an ellipsis, centred vertically.
// - Colour sets (none / selected / highlighted; font colour, font brush,
//   dimmed font brush, background colour and brush):
//   basic      black #000000 #808080 on #F0F8FF; white #FFFFFF #D3D3D3 on
//              #191970; black #000000 #808080 on #FFFF00
//   public     blue #0000FF, yellow #FFFF00, blue #0000FF on the basic
//              backgrounds, dimmed brush = font brush
//   category   black on #DCDCDC, white on #808080, black on #FFFF00
//   list       window text on window, highlight text on highlight, black on
//              #FFFF00
// - Separator pen grey #808080, 1 pixel; search brush #0000FF; gutter brush
//   #FAF0E6.
// - Images: the window's image list, by index: 0 collapsed, 1 expanded,
//   2 empty, 3 edit, 4 search, 5-6 editor select (plain, highlighted), 7-9
//   drop-down, 10-12 dialog (plain, highlighted, pressed), 13 unchecked,
//   14 checked, 15 mixed, 16-19 add pin, 20-23 source pin, 24-27 sink pin,
//   28-31 multi-sink pin, 32-35 state pin (grayed, normal, highlighted,
//   pressed), 36 clear, 37-40 reset button. A missing index gives nil.
//
// The framework has paint objects of its own by these names; these are the
// inspector's, in the unit namespace Inspector.
#pragma once

#include "Korvane.Design.h"

namespace Korvane {

class TCustomImageList;

namespace Inspector {

class TPaintObjectSet : public TInterfaced, public IPaintObjectSet {
  KV_CLASS(TPaintObjectSet, TInterfaced, IPaintObjectSet)
public:
  // ADimmedColor 0: the dimmed brush is the font brush.
  TPaintObjectSet(TColor AFontColor, TColor ABkgColor, TAlphaColor AFont, TAlphaColor ADimmed, TAlphaColor ABkg);
  Ref<TCXBrush> GetDimmedFontBrush() override { return FDimmedFontBrush; }
  Ref<TCXBrush> GetFontBrush() override { return FFontBrush; }
  Ref<TCXBrush> GetBackgroundBrush() override { return FBackgroundBrush; }
  TColor GetFontColor() override { return FFontColor; }
  TColor GetBackgroundColor() override { return FBkgColor; }

private:
  Ref<TCXBrush> FDimmedFontBrush, FFontBrush, FBackgroundBrush;
  TColor FFontColor, FBkgColor;
};

class TItemObjectSet : public TInterfaced, public IItemObjectSet {
  KV_CLASS(TItemObjectSet, TInterfaced, IItemObjectSet)
public:
  TItemObjectSet(Ref<IPaintObjectSet> ANone, Ref<IPaintObjectSet> ASelected, Ref<IPaintObjectSet> AHighlighted)
      : FNone(std::move(ANone)), FSelected(std::move(ASelected)), FHighlighted(std::move(AHighlighted)) {}
  Ref<IPaintObjectSet> GetNone() override { return FNone; }
  Ref<IPaintObjectSet> GetSelected() override { return FSelected; }
  Ref<IPaintObjectSet> GetHighlighted() override { return FHighlighted; }

private:
  Ref<IPaintObjectSet> FNone, FSelected, FHighlighted;
};

class TPinButtonObjectSet : public TInterfaced, public IPinButtonObjectSet {
  KV_CLASS(TPinButtonObjectSet, TInterfaced, IPinButtonObjectSet)
public:
  TPinButtonObjectSet(CXBitmap AGrayed, CXBitmap AImage, CXBitmap AHighlight, CXBitmap ADown)
      : FImageGrayed(std::move(AGrayed)), FImage(std::move(AImage)), FImageHighlight(std::move(AHighlight)),
        FImageDown(std::move(ADown)) {}
  CXBitmap GetImageGrayed() override { return FImageGrayed; }
  CXBitmap GetImage() override { return FImage; }
  CXBitmap GetImageHighlight() override { return FImageHighlight; }
  CXBitmap GetImageDown() override { return FImageDown; }

private:
  CXBitmap FImageGrayed, FImage, FImageHighlight, FImageDown;
};

class TPaintObjects : public TInterfaced, public IPaintObjects {
  KV_CLASS(TPaintObjects, TInterfaced, IPaintObjects)
public:
  // From its window it takes the image list and the large-font answer.
  TPaintObjects(TCustomImageList* AImages, TFunc<bool> AGetLargeFont);
  void UpdateFonts();

  Ref<TCXFont> GetFont() override { return FFont; }
  Ref<TCXFont> GetModifiedFont() override { return FModifiedFont; }
  Ref<TCXStringFormat> GetStringFormat() override { return FStringFormat; }
  Ref<TCXPen> GetSeparatorPen() override { return FSeparatorPen; }
  Ref<IItemObjectSet> GetBasicSet() override { return FBasicSet; }
  Ref<IItemObjectSet> GetPublicSet() override { return FPublicSet; }
  Ref<IItemObjectSet> GetCategorySet() override { return FCategorySet; }
  Ref<IItemObjectSet> GetListSet() override { return FListSet; }
  Ref<TCXBrush> GetSearchBrush() override { return FSearchBrush; }
  Ref<TCXBrush> GetGutterBrush() override { return FGutterBrush; }
  CXBitmap GetCollapsedImage() override { return FImages[0]; }
  CXBitmap GetExpandedImage() override { return FImages[1]; }
  CXBitmap GetEmptyImage() override { return FImages[2]; }
  CXBitmap GetEditImage() override { return FImages[3]; }
  CXBitmap GetSearchImage() override { return FImages[4]; }
  CXBitmap GetEditorSelectImage() override { return FImages[5]; }
  CXBitmap GetEditorSelectImageHighlight() override { return FImages[6]; }
  CXBitmap GetDropDownImage() override { return FImages[7]; }
  CXBitmap GetDropDownHighlightImage() override { return FImages[8]; }
  CXBitmap GetDropDownPressedImage() override { return FImages[9]; }
  CXBitmap GetDialogImage() override { return FImages[10]; }
  CXBitmap GetDialogHighlightImage() override { return FImages[11]; }
  CXBitmap GetDialogPressedImage() override { return FImages[12]; }
  CXBitmap GetCheckedImage() override { return FImages[14]; }
  CXBitmap GetUncheckedImage() override { return FImages[13]; }
  CXBitmap GetMixedCheckImage() override { return FImages[15]; }
  Ref<IPinButtonObjectSet> GetAddPinImageSet() override { return FAddPinImageSet; }
  Ref<IPinButtonObjectSet> GetSourcePinImageSet() override { return FSourcePinImageSet; }
  Ref<IPinButtonObjectSet> GetSinkPinImageSet() override { return FSinkPinImageSet; }
  Ref<IPinButtonObjectSet> GetMultiSinkPinImageSet() override { return FMultiSinkPinImageSet; }
  Ref<IPinButtonObjectSet> GetStatePinImageSet() override { return FStatePinImageSet; }
  Ref<IPinButtonObjectSet> GetResetButtonImageSet() override { return FResetButtonImageSet; }
  CXBitmap GetClearImage() override { return FImages[36]; }

  static constexpr int32_t ImageCount = 41;

private:
  TFunc<bool> FGetLargeFont;
  Ref<TCXFont> FFont, FModifiedFont;
  Ref<TCXStringFormat> FStringFormat;
  Ref<TCXPen> FSeparatorPen;
  Ref<IItemObjectSet> FBasicSet, FPublicSet, FCategorySet, FListSet;
  Ref<TCXBrush> FSearchBrush, FGutterBrush;
  std::vector<CXBitmap> FImages;
  Ref<IPinButtonObjectSet> FAddPinImageSet, FSourcePinImageSet, FSinkPinImageSet, FMultiSinkPinImageSet,
      FStatePinImageSet, FResetButtonImageSet;
};

} // namespace Inspector
} // namespace Korvane
