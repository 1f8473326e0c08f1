// Drawing helpers of the drawn value editors' tests: a fixed text measurer,
// a one-colour paint set, and a sheet on which rows and drop-down entries are
// drawn the way the inspector draws them.
#pragma once

#include <QImage>

#include <cstring>

#include <gtest/gtest.h>

#include "Canvexa.Colors.h"
#include "Canvexa.h"
#include "DesignTestSupport.h"
#include "Vcl.Graphics.h"

namespace Korvane::DesignTest {

// Six pixels per character, 13 high: widths do not depend on the fonts installed.
struct TFixedMeasurer {
  TCXTextMeasurer Old = SetCXTextMeasurer(
      [](const TCXFont&, const String& AText) { return TCXSizeF{6.0f * float(AText.size()), 13.0f}; });
  ~TFixedMeasurer() { SetCXTextMeasurer(Old); }
};

class TPaintSet : public TInterfacedObject, public IPaintObjectSet {
  KV_CLASS_INLINE(TPaintSet, TInterfacedObject, IPaintObjectSet)
public:
  TPaintSet(TColor AFont, TColor ABack) : FFont(AFont), FBack(ABack) {}
  Ref<TCXBrush> GetDimmedFontBrush() override { return Ref<TCXBrush>(TCXSolidBrush::Create(0xFF808080)); }
  Ref<TCXBrush> GetFontBrush() override { return Ref<TCXBrush>(TCXSolidBrush::Create(ColorToAlphaColor(FFont))); }
  Ref<TCXBrush> GetBackgroundBrush() override {
    return Ref<TCXBrush>(TCXSolidBrush::Create(ColorToAlphaColor(FBack)));
  }
  TColor GetFontColor() override { return FFont; }
  TColor GetBackgroundColor() override { return FBack; }

private:
  TColor FFont, FBack;
};

constexpr int32_t kRowWidth = 150, kRowHeight = 17;

inline QImage ToQImage(const CXBitmap& AImage) {
  QImage shot(AImage->GetWidth(), AImage->GetHeight(), QImage::Format_ARGB32);
  for (int32_t y = 0; y < AImage->GetHeight(); ++y)
    std::memcpy(shot.scanLine(y), AImage->Scan0() + y * AImage->Stride(), size_t(AImage->Stride()));
  return shot;
}

// Draws one row per value the way the inspector does: the editor's sample,
// then the display text right of it.
class TRowSheet {
public:
  explicit TRowSheet(int32_t ARows, int32_t AHeight = kRowHeight, int32_t AWidth = kRowWidth)
      : FWidth(AWidth), FHeight(AHeight), FImage(TCXBitmap::Create(AWidth, ARows * AHeight)), FGraphics(FImage) {
    FGraphics.Clear(0xFFFFFFFF);
  }
  void Row(const Ref<IPropertyEditor>& AEditor) {
    const TSample sample = Sample(AEditor);
    if (sample.DefaultPaint) {
      const TCXRect& r = sample.Text;
      TCXSolidBrush black(0xFF000000);
      FGraphics.DrawString(AEditor->GetDisplayValue(), *MakePaintObjects()->GetFont(),
                           TCXRectF{float(r.X), float(r.Y), float(r.Width), float(r.Height)}, nullptr, black);
    }
  }
  // The editor's sample alone in the next row: the place it leaves the text,
  // and whether the inspector then draws the text.
  struct TSample {
    TCXRect Text;
    bool DefaultPaint = true;
  };
  TSample Sample(const Ref<IPropertyEditor>& AEditor) {
    TSample sample{TCXRect{0, FY, FWidth, FHeight}};
    FY += FHeight;
    Ref<IPropertyEditorDraw> draw = AEditor.Query<IPropertyEditorDraw>();
    if (!draw) {
      ADD_FAILURE() << "the editor draws no value";
      return sample;
    }
    draw->DrawValue(FGraphics, MakePaintObjects(), Set(false), sample.Text, sample.DefaultPaint);
    return sample;
  }
  void Entry(const Ref<IPropertyEditor>& AEditor, const String& AText, bool ASelected) {
    Ref<IPropertyEditorListDraw> draw = AEditor.Query<IPropertyEditorListDraw>();
    ASSERT_TRUE(draw);
    TCXSize size{10, FHeight};
    draw->ListGetSize(TValue::From(AText), FGraphics, MakePaintObjects(), Set(ASelected), size);
    draw->ListDrawValue(TValue::From(AText), FGraphics, MakePaintObjects(), Set(ASelected),
                        TCXRect{0, FY, FWidth, FHeight}, ASelected);
    FY += FHeight;
  }
  QImage Shot() {
    FGraphics.Flush();
    return ToQImage(FImage);
  }

private:
  static Ref<IPaintObjectSet> Set(bool ASelected) {
    return Ref<IPaintObjectSet>(ASelected ? TPaintSet::Create(clHighlightText, clHighlight)
                                          : TPaintSet::Create(clWindowText, clWindow));
  }
  int32_t FWidth, FHeight, FY = 0;
  CXBitmap FImage;
  TCXGraphics FGraphics;
};

} // namespace Korvane::DesignTest
