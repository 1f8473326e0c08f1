/*
 * Builds the brushes, fonts, string format, pen and image sets for painting, all held by one
 * TPaintObjects. Its constructor makes everything once, and afterwards only UpdateFonts replaces
 * anything here, namely the two fonts. Each colour set keeps its colours both as TColor values and
 * as brushes made from ARGB values, so the two forms have to describe the same colour. The image
 * sets are cut from FImages, which therefore has to be filled first.
 */
#include "Inspector.PaintObjects.h"

#include "Vcl.ImgList.h"

namespace Korvane {
namespace Inspector {

KV_CLASS_IMPL(TPaintObjectSet)
KV_CLASS_IMPL(TItemObjectSet)
KV_CLASS_IMPL(TPinButtonObjectSet)
KV_CLASS_IMPL(TPaintObjects)

namespace {
// Window colour values of the ARGB colours (TColor is blue-green-red).
constexpr TColor Win(TAlphaColor A) {
  // Swaps red and blue and drops the alpha: kAliceBlue 0xFFF0F8FF becomes 0x00FFF8F0.
  return TColor(((A & 0xFF) << 16) | (A & 0xFF00) | ((A >> 16) & 0xFF));
}
constexpr TAlphaColor kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kGrey = 0xFF808080, kLightGrey = 0xFFD3D3D3,
                      kAliceBlue = 0xFFF0F8FF, kMidnightBlue = 0xFF191970, kYellow = 0xFFFFFF00,
                      kBlue = 0xFF0000FF, kGainsboro = 0xFFDCDCDC, kLinen = 0xFFFAF0E6;

Ref<IPaintObjectSet> Set(TAlphaColor AFont, TAlphaColor ADimmed, TAlphaColor ABkg) {
  return TPaintObjectSet::Create(Win(AFont), Win(ABkg), AFont, ADimmed, ABkg);
}
Ref<IPaintObjectSet> SystemSet(TColor AFont, TColor ABkg) {
  return TPaintObjectSet::Create(AFont, ABkg, ColorToAlphaColor(AFont), 0, ColorToAlphaColor(ABkg));
}
} // namespace

TPaintObjectSet::TPaintObjectSet(TColor AFontColor, TColor ABkgColor, TAlphaColor AFont, TAlphaColor ADimmed,
                                 TAlphaColor ABkg)
    : FFontBrush(TCXSolidBrush::Create(AFont)), FBackgroundBrush(TCXSolidBrush::Create(ABkg)),
      FFontColor(AFontColor), FBkgColor(ABkgColor) {
  // A dimmed colour of 0 means none: dimmed text then shares the font brush, so a fully
  // transparent black cannot be asked for.
  FDimmedFontBrush = ADimmed ? Ref<TCXBrush>(TCXSolidBrush::Create(ADimmed)) : FFontBrush;
}

TPaintObjects::TPaintObjects(TCustomImageList* AImages, TFunc<bool> AGetLargeFont)
    : FGetLargeFont(std::move(AGetLargeFont)) {
  UpdateFonts();
  FStringFormat = TCXStringFormat::Create(StringFormatFlagsNoWrap, 0);
  FStringFormat->SetTrimming(StringTrimmingEllipsisCharacter);
  FStringFormat->SetLineAlignment(StringAlignmentCenter);
  FBasicSet = TItemObjectSet::Create(Set(kBlack, kGrey, kAliceBlue), Set(kWhite, kLightGrey, kMidnightBlue),
                                     Set(kBlack, kGrey, kYellow));
  FPublicSet = TItemObjectSet::Create(Set(kBlue, 0, kAliceBlue), Set(kYellow, 0, kMidnightBlue),
                                      Set(kBlue, 0, kYellow));
  FCategorySet = TItemObjectSet::Create(Set(kBlack, 0, kGainsboro), Set(kWhite, 0, kGrey), Set(kBlack, 0, kYellow));
  FListSet = TItemObjectSet::Create(SystemSet(clWindowText, clWindow), SystemSet(clHighlightText, clHighlight),
                                    Set(kBlack, 0, kYellow));
  FGutterBrush = TCXSolidBrush::Create(kLinen);
  FSearchBrush = TCXSolidBrush::Create(kBlue);
  // Sized before loading, so the indices below exist even without an image list; the highest one
  // used is 40, so ImageCount must be at least 41.
  FImages.resize(ImageCount);
  if (AImages) {
    TBitmap* bitmap = TBitmap::Create();
    // A shorter list or a bitmap that cannot be fetched leaves its entries as resize made them.
    for (int32_t i = 0; i < ImageCount && i < AImages->Count(); ++i)
      if (AImages->GetBitmap(i, bitmap)) FImages[size_t(i)] = bitmap->ToCXBitmap();
    FreeObject(bitmap);
  }
  // Takes four consecutive images from AFirst, so pins(37) uses 37 to 40; image 36 belongs to no
  // set.
  auto pins = [this](size_t AFirst) {
    return TPinButtonObjectSet::Create(FImages[AFirst], FImages[AFirst + 1], FImages[AFirst + 2], FImages[AFirst + 3]);
  };
  FAddPinImageSet = pins(16);
  FSourcePinImageSet = pins(20);
  FSinkPinImageSet = pins(24);
  FMultiSinkPinImageSet = pins(28);
  FStatePinImageSet = pins(32);
  FResetButtonImageSet = pins(37);
  FSeparatorPen = TCXPen::Create(kGrey, 1.0f);
}

void TPaintObjects::UpdateFonts() {
  // Asks the callback on every call, so a changed setting takes effect only when this runs again;
  // without a callback the size is 8 points.
  const float size = FGetLargeFont && FGetLargeFont() ? 16.0f : 8.0f;
  FFont = TCXFont::Create("Microsoft Sans Serif", size, FontStyleRegular, UnitPoint);
  FModifiedFont = TCXFont::Create("Microsoft Sans Serif", size, FontStyleBold, UnitPoint);
}

} // namespace Inspector
} // namespace Korvane
