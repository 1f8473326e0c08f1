#include "KVCanvasImpl.h"

#include "WYDisplayProperties.h"

namespace Korvane {

namespace {

class TCanvasPenImpl : public TKVCanvasPen {
  KV_CLASS_INLINE(TCanvasPenImpl, TKVCanvasPen)
public:
  explicit TCanvasPenImpl(TPen* APen) : FPen(APen) {}
  TColor GetColor() override { return FPen->Color(); }
  void SetColor(TColor AValue) override { FPen->SetColor(AValue); }
  int32_t GetWidth() override { return FPen->Width(); }
  void SetWidth(int32_t AValue) override { FPen->SetWidth(AValue); }
  TKVPenStyle GetStyle() override { return FPen->Style() == psClear ? kpsClear : kpsSolid; }
  void SetStyle(TKVPenStyle AValue) override { FPen->SetStyle(AValue == kpsClear ? psClear : psSolid); }

private:
  TPen* FPen;
};

class TCanvasBrushImpl : public TKVCanvasBrush {
  KV_CLASS_INLINE(TCanvasBrushImpl, TKVCanvasBrush)
public:
  explicit TCanvasBrushImpl(TBrush* ABrush) : FBrush(ABrush) {}
  TColor GetColor() override { return FBrush->Color(); }
  void SetColor(TColor AValue) override { FBrush->SetColor(AValue); }
  TKVBrushStyle GetStyle() override { return FBrush->Style() == bsClear ? kbsClear : kbsSolid; }
  void SetStyle(TKVBrushStyle AValue) override { FBrush->SetStyle(AValue == kbsClear ? bsClear : bsSolid); }

private:
  TBrush* FBrush;
};

class TCanvasFontImpl : public TKVCanvasFont {
  KV_CLASS_INLINE(TCanvasFontImpl, TKVCanvasFont)
public:
  explicit TCanvasFontImpl(TFont* AFont) : FFont(AFont) {}
  String GetName() override { return FFont->Name(); }
  void SetName(const String& AValue) override { FFont->SetName(AValue); }
  int32_t GetSize() override { return FFont->Size(); }
  void SetSize(int32_t AValue) override { FFont->SetSize(AValue); }
  TColor GetColor() override { return FFont->Color(); }
  void SetColor(TColor AValue) override { FFont->SetColor(AValue); }
  int32_t GetStyle() override { return int32_t(FFont->Style().ToInt()); }
  void SetStyle(int32_t AValue) override { FFont->SetStyle(TFontStyles::FromInt(uint32_t(AValue))); }

private:
  TFont* FFont;
};

} // namespace

KV_CLASS_IMPL(TKVCanvasImpl)

TKVCanvasImpl::TKVCanvasImpl(TCanvas* ACanvas, int32_t AWidth, int32_t AHeight)
    : FCanvas(ACanvas), FWidth(AWidth), FHeight(AHeight), FPen(TCanvasPenImpl::Create(ACanvas->Pen())),
      FBrush(TCanvasBrushImpl::Create(ACanvas->Brush())), FFont(TCanvasFontImpl::Create(ACanvas->Font())) {}

TKVCanvasImpl::~TKVCanvasImpl() {
  FreeObject(FPen);
  FreeObject(FBrush);
  FreeObject(FFont);
}

void TKVCanvasImpl::SetStrokeDash(TKVStrokeDash AValue) {
  FDash = AValue;
  static constexpr TPenStyle styles[] = {psSolid, psDash, psDot, psDashDot, psDashDotDot, psSolid};
  if (FCanvas->Pen()->Style() != psClear) FCanvas->Pen()->SetStyle(styles[AValue]);
}

void TKVCanvasImpl::DrawFocusRect(const TRect& ARect) {
  // A dotted frame in the inverse of what lies beneath.
  TPen* pen = FCanvas->Pen();
  const TPenStyle style = pen->Style();
  const TPenMode mode = pen->Mode();
  const TBrushStyle brush = FCanvas->Brush()->Style();
  pen->SetStyle(psDot);
  pen->SetMode(pmNot);
  FCanvas->Brush()->SetStyle(bsClear);
  FCanvas->Rectangle(ARect);
  pen->SetStyle(style);
  pen->SetMode(mode);
  FCanvas->Brush()->SetStyle(brush);
}

void TKVCanvasImpl::ExcludeClipRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  Korvane::ExcludeClipRect(FCanvas->Handle(), X1, Y1, X2, Y2);
}

void TKVCanvasImpl::SelectClipRgn(uint32_t ARegion) { Korvane::SelectClipRgn(FCanvas->Handle(), HRGN(ARegion)); }

void TKVCanvasImpl::SetFromDisplayPen(TWYDisplayPen* APen) {
  if (!APen) return;
  APen->AssignToPen(FCanvas->Pen());
  switch (FCanvas->Pen()->Style()) {
  case psDash: FDash = sdDashDash; break;
  case psDot: FDash = sdDashDot; break;
  case psDashDot: FDash = sdDashDashDot; break;
  case psDashDotDot: FDash = sdDashDashDotDot; break;
  default: FDash = sdDashSolid; break;
  }
}

void TKVCanvasImpl::SetFromDisplayBrush(TWYDisplayBrush* ABrush) {
  if (ABrush) ABrush->AssignToBrush(FCanvas->Brush());
}

void TKVCanvasImpl::SetFromDisplayFont(TWYDisplayFont* AFont) {
  if (AFont) AFont->AssignToFont(FCanvas->Font());
}

} // namespace Korvane
