#include "Vcl.Graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TGraphicsObject)
KV_CLASS_IMPL(TFont)
KV_CLASS_IMPL(TPen)
KV_CLASS_IMPL(TBrush)
KV_CLASS_IMPL(TGraphic)
KV_CLASS_IMPL(TCanvas)

TColor ColorToRGB(TColor AColor) {
  if (AColor < 0) return SysColorRGB(uint32_t(AColor) & 0xFF);
  return AColor;
}

TAlphaColor ColorToAlphaColor(TColor AColor) {
  const TColor c = ColorToRGB(AColor);
  return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

void TGraphicsObject::Changed() {
  if (FOnChange) FOnChange(this);
}

void TGraphic::Changed() {
  if (FOnChange) FOnChange(this);
}

// ---------------------------------------------------------------------------

int32_t TFont::Size() const {
  return int32_t(std::lround(-double(FHeight) * 72.0 / 96.0));
}

void TFont::SetSize(int32_t AValue) { SetHeight(-int32_t(std::lround(double(AValue) * 96.0 / 72.0))); }

void TFont::Assign(TPersistent* ASource) {
  if (auto* f = dynamic_cast<TFont*>(ASource)) {
    if (f == this) return;
    FName = f->FName;
    FHeight = f->FHeight;
    FColor = f->FColor;
    FStyle = f->FStyle;
    FCharset = f->FCharset;
    FPitch = f->FPitch;
    FOrientation = f->FOrientation;
    Changed();
    return;
  }
  TGraphicsObject::Assign(ASource);
}

float TFont::EmPixels() const {
  if (FHeight < 0) return float(-FHeight);
  if (FHeight == 0) return 11.0f;
  // A cell height: the em that gives this line spacing.
  TCXFont probe(FName, 100.0f, int32_t(FStyle.ToInt()), UnitPixel);
  const float spacing = probe.GetHeight();
  return spacing > 0 ? float(FHeight) * 100.0f / spacing : float(FHeight);
}

CXFont TFont::MakeCXFont() const {
  return CXFont(new TCXFont(FName, EmPixels(), int32_t(FStyle.ToInt()), UnitPixel));
}

void TPen::Assign(TPersistent* ASource) {
  if (auto* p = dynamic_cast<TPen*>(ASource)) {
    FColor = p->FColor;
    FStyle = p->FStyle;
    FWidth = p->FWidth;
    FMode = p->FMode;
    Changed();
    return;
  }
  TGraphicsObject::Assign(ASource);
}

void TBrush::SetColor(TColor AValue) {
  if (FColor == AValue && FStyle != bsClear) return;
  FColor = AValue;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}

void TBrush::Assign(TPersistent* ASource) {
  if (auto* b = dynamic_cast<TBrush*>(ASource)) {
    FColor = b->FColor;
    FStyle = b->FStyle;
    Changed();
    return;
  }
  TGraphicsObject::Assign(ASource);
}

// ---------------------------------------------------------------------------

TCanvas::TCanvas() : FFont(TFont::Create()), FPen(TPen::Create()), FBrush(TBrush::Create()) {
  FFont->SetColor(clBlack);
}

TCanvas::~TCanvas() {
  FGraphics = nullptr;
  FreeAndNil(FFont);
  FreeAndNil(FPen);
  FreeAndNil(FBrush);
}

void TCanvas::Bind(cairo_surface_t* ASurface, TPoint AOrigin, const TRect& AClip) {
  FBindings.push_back({ASurface, AOrigin, AClip});
  MakeGraphics();
}

void TCanvas::Unbind() {
  if (FBindings.empty()) return;
  FBindings.pop_back();
  FGraphics = nullptr;
  if (!FBindings.empty()) MakeGraphics();
}

bool TCanvas::Binding(cairo_surface_t*& ASurface, TPoint& AOrigin, TRect& AClip) const {
  if (FBindings.empty()) return false;
  ASurface = FBindings.back().Surface;
  AOrigin = FBindings.back().Origin;
  AClip = FBindings.back().Clip;
  return true;
}

void TCanvas::MakeGraphics() {
  if (FGraphics) FGraphics->Flush();
  const TBinding& b = FBindings.back();
  FGraphics = CXGraphics(new TCXGraphics(b.Surface));
  FGraphics->TranslateTransform(float(b.Origin.X), float(b.Origin.Y));
  FGraphics->SetClip(TCXRectF{float(b.Clip.Left), float(b.Clip.Top), float(b.Clip.Width()), float(b.Clip.Height())});
  // GDI draws shapes without anti-aliasing.
  FGraphics->SetSmoothingMode(SmoothingModeNone);
  FGraphics->SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
}

TCXGraphics* TCanvas::Graphics() {
  RequireGraphics();
  return FGraphics.Get();
}

void TCanvas::RequireGraphics() {
  if (!FGraphics) throw EInvalidOperation("Canvas does not allow drawing");
}

void TCanvas::Changed() {
  if (FOnChange) FOnChange(this);
}

bool TCanvas::StrokeVisible() const { return FPen->Style() != psClear; }

CXPen TCanvas::MakePen() const {
  CXPen pen(new TCXPen(ColorToAlphaColor(FPen->Color()), float(FPen->Width())));
  switch (FPen->Style()) {
  case psDash: pen->SetDashStyle(DashStyleDash); break;
  case psDot:
  case psAlternate: pen->SetDashStyle(DashStyleDot); break;
  case psDashDot: pen->SetDashStyle(DashStyleDashDot); break;
  case psDashDotDot: pen->SetDashStyle(DashStyleDashDotDot); break;
  default: break;
  }
  return pen;
}

namespace {
TCXRectF RectF(const TRect& R) { return {float(R.Left), float(R.Top), float(R.Width()), float(R.Height())}; }
} // namespace

void TCanvas::FillRect(const TRect& ARect) {
  RequireGraphics();
  if (FBrush->Style() == bsClear) return;
  TCXSolidBrush brush(ColorToAlphaColor(FBrush->Color()));
  FGraphics->FillRectangle(brush, RectF(ARect));
  Changed();
}

void TCanvas::FrameRect(const TRect& ARect) {
  RequireGraphics();
  TCXSolidBrush brush(ColorToAlphaColor(FBrush->Color()));
  const float l = float(ARect.Left), t = float(ARect.Top), w = float(ARect.Width()), h = float(ARect.Height());
  if (w <= 0 || h <= 0) return;
  FGraphics->FillRectangle(brush, l, t, w, 1);
  FGraphics->FillRectangle(brush, l, t + h - 1, w, 1);
  FGraphics->FillRectangle(brush, l, t, 1, h);
  FGraphics->FillRectangle(brush, l + w - 1, t, 1, h);
  Changed();
}

void TCanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  RequireGraphics();
  const float pw = StrokeVisible() ? float(FPen->Width()) : 0.0f;
  if (FBrush->Style() != bsClear) {
    TCXSolidBrush brush(ColorToAlphaColor(FBrush->Color()));
    FGraphics->FillRectangle(brush, float(X1), float(Y1), float(X2 - X1), float(Y2 - Y1));
  }
  if (pw > 0) {
    // The pen runs inside the rectangle: its outer edge on the bounds.
    const float h = pw / 2;
    FGraphics->DrawRectangle(*MakePen(), X1 + h, Y1 + h, float(X2 - X1) - pw, float(Y2 - Y1) - pw);
  }
  Changed();
}

void TCanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  RequireGraphics();
  const float pw = StrokeVisible() ? float(FPen->Width()) : 0.0f;
  if (FBrush->Style() != bsClear) {
    TCXSolidBrush brush(ColorToAlphaColor(FBrush->Color()));
    FGraphics->FillEllipse(brush, float(X1), float(Y1), float(X2 - X1), float(Y2 - Y1));
  }
  if (pw > 0) {
    const float h = pw / 2;
    FGraphics->DrawEllipse(*MakePen(), X1 + h, Y1 + h, float(X2 - X1) - pw, float(Y2 - Y1) - pw);
  }
  Changed();
}

void TCanvas::LineTo(int32_t X, int32_t Y) {
  RequireGraphics();
  if (StrokeVisible()) {
    // Pixel centres; the end point itself is left out, as GDI leaves it.
    float x0 = FPenPos.X + 0.5f, y0 = FPenPos.Y + 0.5f, x1 = X + 0.5f, y1 = Y + 0.5f;
    const float dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    if (len > 0) {
      x0 -= dx / len * 0.5f;
      y0 -= dy / len * 0.5f;
      x1 -= dx / len * 0.5f;
      y1 -= dy / len * 0.5f;
      FGraphics->DrawLine(*MakePen(), x0, y0, x1, y1);
    }
  }
  FPenPos = {X, Y};
  Changed();
}

void TCanvas::Polyline(std::span<const TPoint> APoints) {
  RequireGraphics();
  if (APoints.size() < 2 || !StrokeVisible()) return;
  std::vector<TPointF> pts;
  for (const TPoint& p : APoints) pts.push_back({p.X + 0.5f, p.Y + 0.5f});
  FGraphics->DrawLines(*MakePen(), pts);
  Changed();
}

void TCanvas::Polygon(std::span<const TPoint> APoints) {
  RequireGraphics();
  if (APoints.size() < 2) return;
  std::vector<TPointF> pts;
  for (const TPoint& p : APoints) pts.push_back({p.X + 0.5f, p.Y + 0.5f});
  if (FBrush->Style() != bsClear) {
    TCXSolidBrush brush(ColorToAlphaColor(FBrush->Color()));
    FGraphics->FillPolygon(brush, pts);
  }
  if (StrokeVisible()) FGraphics->DrawPolygon(*MakePen(), pts);
  Changed();
}

TSize TCanvas::TextExtent(const String& AText) {
  CXFont font = FFont->MakeCXFont();
  const TCXSizeF s = CXMeasureText(*font, AText);
  return {int32_t(std::ceil(s.Width)), int32_t(std::ceil(s.Height))};
}

int32_t TCanvas::TextWidth(const String& AText) { return TextExtent(AText).cx; }
int32_t TCanvas::TextHeight(const String& AText) { return TextExtent(AText).cy; }

void TCanvas::TextOut(int32_t X, int32_t Y, const String& AText) {
  RequireGraphics();
  CXFont font = FFont->MakeCXFont();
  const TCXSizeF size = CXMeasureText(*font, AText);
  // DrawString pads the text by 1/6 em on the left; TextOut starts at X.
  const float pad = font->GetEmPixels() / 6.0f;
  const TCXGraphicsState state = FGraphics->Save();
  FGraphics->TranslateTransform(float(X), float(Y));
  if (FFont->Orientation() != 0) FGraphics->RotateTransform(-float(FFont->Orientation()) / 10.0f);
  if (FBrush->Style() != bsClear) {
    TCXSolidBrush back(ColorToAlphaColor(FBrush->Color()));
    FGraphics->FillRectangle(back, 0, 0, std::ceil(size.Width), std::ceil(size.Height));
  }
  TCXSolidBrush fore(ColorToAlphaColor(FFont->Color()));
  FGraphics->DrawString(AText, *font, TPointF{-pad, 0}, nullptr, fore);
  FGraphics->Restore(state);
  FPenPos = {X + int32_t(std::ceil(size.Width)), Y};
  Changed();
}

void TCanvas::TextRect(const TRect& ARect, int32_t X, int32_t Y, const String& AText) {
  RequireGraphics();
  const TCXGraphicsState state = FGraphics->Save();
  FGraphics->IntersectClip(RectF(ARect));
  if (FBrush->Style() != bsClear) {
    TCXSolidBrush back(ColorToAlphaColor(FBrush->Color()));
    FGraphics->FillRectangle(back, RectF(ARect));
  }
  const TBrushStyle style = FBrush->Style();
  FBrush->SetStyle(bsClear);
  TextOut(X, Y, AText);
  FBrush->SetStyle(style);
  FGraphics->Restore(state);
}

void TCanvas::Draw(int32_t X, int32_t Y, TGraphic* AGraphic) {
  if (!AGraphic || AGraphic->Empty()) return;
  StretchDraw({X, Y, X + AGraphic->Width(), Y + AGraphic->Height()}, AGraphic);
}

void TCanvas::StretchDraw(const TRect& ARect, TGraphic* AGraphic) {
  RequireGraphics();
  if (!AGraphic || AGraphic->Empty()) return;
  CXImage image = AGraphic->AsCXImage();
  if (!image) return;
  const TCXGraphicsState state = FGraphics->Save();
  FGraphics->SetInterpolationMode(InterpolationModeHighQualityBicubic);
  FGraphics->SetPixelOffsetMode(PixelOffsetModeHalf);
  if (ARect.Width() == image->GetWidth() && ARect.Height() == image->GetHeight())
    FGraphics->DrawImage(*image, float(ARect.Left), float(ARect.Top));
  else
    FGraphics->DrawImage(*image, RectF(ARect));
  FGraphics->Restore(state);
  Changed();
}

TRect TCanvas::ClipRect() {
  RequireGraphics();
  return FBindings.back().Clip;
}

TColor TCanvas::Pixel(int32_t X, int32_t Y) {
  RequireGraphics();
  FGraphics->Flush();
  const TBinding& b = FBindings.back();
  const int32_t px = X + b.Origin.X, py = Y + b.Origin.Y;
  cairo_surface_flush(b.Surface);
  if (px < 0 || py < 0 || px >= cairo_image_surface_get_width(b.Surface) ||
      py >= cairo_image_surface_get_height(b.Surface))
    return clNone;
  const auto* row = cairo_image_surface_get_data(b.Surface) + size_t(py) * size_t(cairo_image_surface_get_stride(b.Surface));
  uint32_t v;
  std::memcpy(&v, row + size_t(px) * 4, 4);
  const uint32_t a = v >> 24;
  auto un = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
  return RGB(uint8_t(un((v >> 16) & 0xFF)), uint8_t(un((v >> 8) & 0xFF)), uint8_t(un(v & 0xFF)));
}

void TCanvas::SetPixel(int32_t X, int32_t Y, TColor AColor) {
  RequireGraphics();
  TCXSolidBrush brush(ColorToAlphaColor(AColor));
  FGraphics->FillRectangle(brush, float(X), float(Y), 1, 1);
  Changed();
}

} // namespace Korvane
