/*
 * Draws shapes, text and images in the manner of GDI on cairo surfaces, through Canvexa graphics
 * objects, and keeps bitmaps as plain pixel rows. A canvas can draw while a surface or image is
 * bound: Bind and BindImage push a binding, MakeGraphics builds the graphics for the top one, and
 * Unbind pops it. Drawing methods turn the current font, pen and brush into Canvexa objects for
 * the one call, and shapes pass through DrawShape, which applies the pen mode. A bitmap's canvas
 * opens on first use over a copy of the rows, and EndCanvas copies the result back before the rows
 * are read.
 */
#include "Vcl.Graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "System.SysUtils.h"
#include "Vcl.Regions.h"

#include "System.Published.h"

namespace Korvane {

// The exceptions of Vcl.Graphics.h.
KV_EXCEPTION_IMPL(EInvalidGraphic)

KV_TYPE_ALIAS_IMPL(TFontName)
KV_TYPE_ALIAS_IMPL(TFontCharset)
KV_PUBLISHED_TYPE(TPenStyle) {
  // The names carry no values of their own, so their order has to match the order of the
  // enumerators. The same holds for the other enum lists below.
  Published.Names({"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame",
                   "psUserStyle", "psAlternate"});
}
KV_PUBLISHED_TYPE(TBrushStyle) {
  Published.Names({"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross",
                   "bsDiagCross"});
}

KV_PUBLISHED_TYPE(TPenMode) {
  Published.Names({"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot", "pmMaskPenNot",
                   "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor",
                   "pmNotXor"});
}
KV_PUBLISHED_TYPE(TFontPitch) { Published.Names({"fpDefault", "fpVariable", "fpFixed"}); }

// Height is what is stored; Size reads and writes the same thing in points.
KV_PUBLISHED(TFont) {
  // Size is left out of storage because it is coarser than Height: heights -10 and -11 both read
  // as 8 points, and writing 8 points back gives -11.
  Published.Unit("Vcl.Graphics")
      .Property("Charset", &TFont::Charset, &TFont::SetCharset).Alias<TFontCharsetAlias>().Default(TFontCharset(1))
      .Property("Color", &TFont::Color, &TFont::SetColor).Alias<TColorAlias>().Default(clWindowText)
      .Property("Height", &TFont::Height, &TFont::SetHeight).Default(-11)
      .Property("Name", &TFont::Name, &TFont::SetName).Alias<TFontNameAlias>().Default(TFontName("Tahoma"))
      .Property("Orientation", &TFont::Orientation, &TFont::SetOrientation).Default(0)
      .Property("Pitch", &TFont::Pitch, &TFont::SetPitch).Default(fpDefault)
      .Property("Size", &TFont::Size, &TFont::SetSize).Stored(false)
      .Property("Style", &TFont::Style, &TFont::SetStyle).Default(TFontStyles{});
}

KV_PUBLISHED(TPen) {
  Published.Unit("Vcl.Graphics")
      .Property("Color", &TPen::Color, &TPen::SetColor).Alias<TColorAlias>().Default(clBlack)
      .Property("Mode", &TPen::Mode, &TPen::SetMode).Default(pmCopy)
      .Property("Style", &TPen::Style, &TPen::SetStyle).Default(psSolid)
      .Property("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

KV_PUBLISHED(TBrush) {
  Published.Unit("Vcl.Graphics")
      .Property("Color", &TBrush::Color, &TBrush::SetColor).Alias<TColorAlias>().Default(clWhite)
      .Property("Style", &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}

KV_CLASS_IMPL(TGraphicsObject)
KV_CLASS_IMPL(TFont)
KV_CLASS_IMPL(TPen)
KV_CLASS_IMPL(TBrush)
KV_CLASS_IMPL(TGraphic)
KV_CLASS_IMPL(TCanvas)

TColor ColorToRGB(TColor AColor) {
  // A negative value marks a system colour: its top bit is set and its low byte is the index to
  // look up. Other values are already RGB and pass through.
  if (AColor < 0) return SysColorRGB(uint32_t(AColor) & 0xFF);
  return AColor;
}

TAlphaColor ColorToAlphaColor(TColor AColor) {
  // System colours are resolved first, since the channel macros would otherwise pick bytes out of
  // an index. TColor holds red in its low byte and the alpha colour holds it in bits 16 to 23, so
  // $0000FF becomes 0xFFFF0000. Alpha is fixed at 255.
  const TColor c = ColorToRGB(AColor);
  return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// ---------------------------------------------------------------------------
// Identifier tables.

namespace {

struct TIdent {
  int32_t Value;
  const char* Name;
};

// The order here is the order in which GetColorValues reports the names. If two entries shared a
// value, ToIdent would return the earlier one.
const TIdent ColorIdents[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"}, {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clBackground, "clBackground"}, {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"}, {clBtnShadow, "clBtnShadow"}, {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"}, {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"}, {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clInfoBk, "clInfoBk"}, {clInfoText, "clInfoText"},
    {clMenu, "clMenu"}, {clMenuBar, "clMenuBar"}, {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"}, {clNone, "clNone"}, {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clWindowText, "clWindowText"},
};

const TIdent CharsetIdents[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"}, {DEFAULT_CHARSET, "DEFAULT_CHARSET"}, {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
    {MAC_CHARSET, "MAC_CHARSET"}, {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"}, {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
    {JOHAB_CHARSET, "JOHAB_CHARSET"}, {GB2312_CHARSET, "GB2312_CHARSET"},
    {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"}, {GREEK_CHARSET, "GREEK_CHARSET"},
    {TURKISH_CHARSET, "TURKISH_CHARSET"}, {VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
    {HEBREW_CHARSET, "HEBREW_CHARSET"}, {ARABIC_CHARSET, "ARABIC_CHARSET"}, {BALTIC_CHARSET, "BALTIC_CHARSET"},
    {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"}, {THAI_CHARSET, "THAI_CHARSET"},
    {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"}, {OEM_CHARSET, "OEM_CHARSET"},
};

// A linear search in table order. AIdent is left as it was when nothing matches, so callers have
// to test the result before using it.
template <size_t N> bool ToIdent(const TIdent (&ATable)[N], int32_t AValue, String& AIdent) {
  for (const TIdent& i : ATable)
    if (i.Value == AValue) {
      AIdent = i.Name;
      return true;
    }
  return false;
}

// The comparison ignores case, so "CLRED" finds clRed. On a miss AValue stays unwritten, which is
// why StringToColor reads its uninitialised variable only after success.
template <size_t N> bool FromIdent(const TIdent (&ATable)[N], const String& AIdent, int32_t& AValue) {
  for (const TIdent& i : ATable)
    if (SameText(AIdent, i.Name)) {
      AValue = i.Value;
      return true;
    }
  return false;
}

} // namespace

bool ColorToIdent(int32_t AColor, String& AIdent) { return ToIdent(ColorIdents, AColor, AIdent); }
bool IdentToColor(const String& AIdent, int32_t& AColor) { return FromIdent(ColorIdents, AIdent, AColor); }

String ColorToString(TColor AColor) {
  String ident;
  if (ColorToIdent(AColor, ident)) return ident;
  // A dollar sign, eight digits and the terminator need 10 of the 16 bytes. The cast to unsigned
  // prints a negative colour as its 32-bit pattern, which StringToColor can read back.
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", uint32_t(AColor));
  return buf;
}

// Tries the names first, then "$" with one to eight hex digits, then a plain number. A lone "$" or
// a longer hex string falls through to StrToInt.
TColor StringToColor(const String& AText) {
  int32_t c;
  if (IdentToColor(AText, c)) return c;
  // Hex numbers take the whole 32 bits (system colours are "negative").
  if (AText.size() > 1 && AText.size() <= 9 && AText[0] == '$') {
    // Unsigned arithmetic lets eight digits fill all 32 bits without signed overflow. "$1F" gives
    // 1 * 16 + 15 = 31, and "$FF000005" ends up as a negative TColor, which ColorToRGB then treats
    // as a system colour.
    uint32_t v = 0;
    for (size_t i = 1; i < AText.size(); ++i) {
      const char ch = AText[i];
      int d;
      if (ch >= '0' && ch <= '9') d = ch - '0';
      else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
      else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
      else throw EConvertError("'" + AText + "' is not a valid integer value");
      v = v * 16 + uint32_t(d);
    }
    return TColor(v);
  }
  return TColor(StrToInt(AText));
}

void GetColorValues(const std::function<void(const String&)>& AProc) {
  for (const TIdent& i : ColorIdents) AProc(i.Name);
}

bool CharsetToIdent(int32_t ACharset, String& AIdent) { return ToIdent(CharsetIdents, ACharset, AIdent); }
bool IdentToCharset(const String& AIdent, int32_t& ACharset) {
  return FromIdent(CharsetIdents, AIdent, ACharset);
}

void GetCharsetValues(const std::function<void(const String&)>& AProc) {
  for (const TIdent& i : CharsetIdents) AProc(i.Name);
}

// ---------------------------------------------------------------------------

void TGraphicsObject::Changed() {
  if (FOnChange) FOnChange(this);
}

void TGraphic::Changed() {
  if (FOnChange) FOnChange(this);
}

// ---------------------------------------------------------------------------

int32_t TFont::Size() const {
  // Uses a fixed 96 dpi, with 72 points to the inch: a height of -11 gives 8.25 and so 8 points.
  // The sign is kept, so a positive cell height of 16 reads as -12.
  return int32_t(std::lround(-double(FHeight) * 72.0 / 96.0));
}

// The inverse of Size, rounded to whole pixels: 8 points give 10.67, stored as -11. A negative
// argument gives a positive height, which EmPixels takes as a cell height.
void TFont::SetSize(int32_t AValue) { SetHeight(-int32_t(std::lround(double(AValue) * 96.0 / 72.0))); }

void TFont::Assign(TPersistent* ASource) {
  if (auto* f = dynamic_cast<TFont*>(ASource)) {
    // Assigning a font to itself returns before Changed, so no notification is sent.
    if (f == this) return;
    FName = f->FName;
    FHeight = f->FHeight;
    FColor = f->FColor;
    FStyle = f->FStyle;
    FCharset = f->FCharset;
    FPitch = f->FPitch;
    FOrientation = f->FOrientation;
    // The fields are copied directly and not through the setters, so listeners get one
    // notification after the whole font is consistent, not one for each property.
    Changed();
    return;
  }
  TGraphicsObject::Assign(ASource);
}

// A negative height is the em size itself and zero stands for 11 pixels. A positive height is the
// full line spacing, so a 100-pixel probe of the same face and style gives the ratio: if its
// spacing is 120, a height of 24 needs an em of 24 * 100 / 120 = 20.
float TFont::EmPixels() const {
  if (FHeight < 0) return float(-FHeight);
  if (FHeight == 0) return 11.0f;
  // A cell height: the em that gives this line spacing.
  TCXFont probe(FName, 100.0f, int32_t(FStyle.ToInt()), UnitPixel);
  const float spacing = probe.GetHeight();
  // A face that reports no spacing would lead to a division by zero, so the height is then used as
  // the em directly.
  return spacing > 0 ? float(FHeight) * 100.0f / spacing : float(FHeight);
}

// Builds a new font object on each call and caches nothing, so changes to the properties take
// effect at the next text call without any invalidation.
CXFont TFont::MakeCXFont() const {
  return CXFont(TCXFont::Create(FName, EmPixels(), int32_t(FStyle.ToInt()), UnitPixel));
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
  // Setting the same colour on a clear brush is not a no-op, because giving a colour also turns
  // bsClear into bsSolid. Code that wants a clear brush therefore has to set the style after the
  // colour.
  if (FColor == AValue && FStyle != bsClear) return;
  FColor = AValue;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}

void TBrush::Assign(TPersistent* ASource) {
  if (auto* b = dynamic_cast<TBrush*>(ASource)) {
    // Colour and style are copied past SetColor, which would turn a clear source brush into a
    // solid one.
    FColor = b->FColor;
    FStyle = b->FStyle;
    Changed();
    return;
  }
  TGraphicsObject::Assign(ASource);
}

// ---------------------------------------------------------------------------

TCanvas::TCanvas() : FFont(TFont::Create()), FPen(TPen::Create()), FBrush(TBrush::Create()) {
  // Canvas text starts out black, whereas the published default of a font's colour is
  // clWindowText.
  FFont->SetColor(clBlack);
}

TCanvas::~TCanvas() {
  // The handle was registered with a pointer to this canvas, so it is withdrawn before the members
  // it could lead to are destroyed.
  if (FHandle) VCLDetail::UnregisterDC(FHandle);
  FGraphics = nullptr;
  FreeAndNil(FFont);
  FreeAndNil(FPen);
  FreeAndNil(FBrush);
}

// Bindings nest: the newest is drawn on until it is unbound. The surface is kept as a bare pointer
// and used again when an inner binding ends, so the caller has to keep it alive until the matching
// Unbind.
void TCanvas::Bind(cairo_surface_t* ASurface, TPoint AOrigin, const TRect& AClip) {
  FBindings.push_back({ASurface, AOrigin, AClip, nullptr});
  MakeGraphics();
}

void TCanvas::BindImage(const CXImage& AImage) {
  // The origin is zero and the clip is the whole image. The binding holds the image itself, which
  // is how MakeGraphics and Pixel tell it from a cairo surface.
  FBindings.push_back({nullptr, {0, 0}, {0, 0, AImage->GetWidth(), AImage->GetHeight()}, AImage});
  MakeGraphics();
}

// Without a binding this does nothing. When an outer binding is left, it gets a new graphics
// object, so a transform or other state set on its earlier one is not carried over. After the last
// one, the clip region is dropped unless KeepsClipRegion says otherwise.
void TCanvas::Unbind() {
  if (FBindings.empty()) return;
  FBindings.pop_back();
  FGraphics = nullptr;
  if (!FBindings.empty())
    MakeGraphics();
  else if (!KeepsClipRegion())
    ResetClipRegion();
}

bool TCanvas::Binding(cairo_surface_t*& ASurface, TPoint& AOrigin, TRect& AClip) const {
  if (FBindings.empty()) return false;
  ASurface = FBindings.back().Surface;
  AOrigin = FBindings.back().Origin;
  AClip = FBindings.back().Clip;
  return true;
}

void TCanvas::MakeGraphics() {
  // Anything still pending on the outer binding has to reach its surface before its graphics
  // object is replaced.
  if (FGraphics) FGraphics->Flush();
  const TBinding& b = FBindings.back();
  FGraphics = b.Image ? CXGraphics(TCXGraphics::Create(b.Image)) : CXGraphics(TCXGraphics::Create(b.Surface));
  // Moves the canvas's (0, 0) to the origin within the surface. Callers then draw in canvas
  // coordinates, while code that touches pixels directly has to add the origin itself.
  FGraphics->TranslateTransform(float(b.Origin.X), float(b.Origin.Y));
  ApplyClip();
  // GDI draws shapes without anti-aliasing.
  FGraphics->SetSmoothingMode(SmoothingModeNone);
  FGraphics->SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
}

// The binding's clip and the clip region, set with the canvas's own transform
// (the origin), whatever transform a Canvexa user set meanwhile.
void TCanvas::ApplyClip() {
  const TBinding& b = FBindings.back();
  // The current transform is put aside and set again at the end, so that applying a clip does not
  // disturb drawing already under way with a transform of its own.
  const TCXMatrix world = FGraphics->GetTransform();
  FGraphics->ResetTransform();
  FGraphics->TranslateTransform(float(b.Origin.X), float(b.Origin.Y));
  if (FClipped && FClipRects.size() == 1) {
    // One rectangle (a grid cell, say): its part of the surface's clip, set at once.
    const TRect& r = FClipRects.front();
    // Intersects by hand: region (10, 10, 50, 50) with clip (0, 0, 40, 100) gives l = 10, t = 10,
    // w = 40 - 10 = 30, h = 50 - 10 = 40. Rectangles that do not meet would give a negative size,
    // which is held at 0.
    const int32_t l = std::max(r.Left, b.Clip.Left), t = std::max(r.Top, b.Clip.Top);
    const int32_t w = std::max(0, std::min(r.Right, b.Clip.Right) - l), h = std::max(0, std::min(r.Bottom, b.Clip.Bottom) - t);
    FGraphics->SetClip(TCXRectF{float(l), float(t), float(w), float(h)});
  } else {
    // This call replaces the earlier clip instead of narrowing it, so a former region leaves
    // nothing behind. The region's rectangles are then gathered into one path and intersected in a
    // single step; intersecting them one after another would leave only their common part.
    FGraphics->SetClip(TCXRectF{float(b.Clip.Left), float(b.Clip.Top), float(b.Clip.Width()), float(b.Clip.Height())});
    if (FClipped) {
      TCXGraphicsPath path;
      for (const TRect& r : FClipRects)
        path.AddRectangle(TCXRectF{float(r.Left), float(r.Top), float(r.Width()), float(r.Height())});
      FGraphics->SetClip(path, CombineModeIntersect);
    }
  }
  FGraphics->SetTransform(world);
}

// The handle is registered on first request and then reused until the destructor withdraws it. It
// stands for the canvas, not for one binding, so it stays the same across Bind and Unbind.
HDC TCanvas::Handle() {
  RequireGraphics();
  if (!FHandle) FHandle = VCLDetail::RegisterDC(this);
  return FHandle;
}

bool TCanvas::ClipRegion(std::vector<TRect>& ARects) const {
  // ARects is written only when a region is set. The result tells an absent region from one that
  // has no rectangles.
  if (FClipped) ARects = FClipRects;
  return FClipped;
}

void TCanvas::SetClipRegion(std::vector<TRect> ARects) {
  // The region is remembered even when nothing is bound; MakeGraphics applies it at the next
  // binding. It replaces an earlier region and is given in canvas coordinates.
  FClipRects = std::move(ARects);
  FClipped = true;
  if (FGraphics) ApplyClip();
}

void TCanvas::ResetClipRegion() {
  FClipRects.clear();
  FClipped = false;
  if (FGraphics) ApplyClip();
}

TRect TCanvas::SurfaceRect() const {
  if (!FBindings.empty()) return FBindings.back().Clip;
  // With nothing bound there is no real extent, so a rectangle of 16777216 units to each side
  // stands in. A float still holds each whole number up to that size.
  constexpr int32_t Far = 1 << 24;
  return {-Far, -Far, Far, Far};
}

// Gives the full bitmap whether or not its canvas is open at the moment, so asking does not start
// a drawing session.
TRect TBitmapCanvas::SurfaceRect() const { return {0, 0, FBitmap->Width(), FBitmap->Height()}; }

// The pointer stays owned by the canvas and goes stale when a binding changes. A transform set
// through it also affects what the canvas draws later.
TCXGraphics* TCanvas::Graphics() {
  RequireGraphics();
  return FGraphics.Get();
}

// Guards the drawing methods, which use FGraphics without further checks. TBitmapCanvas has its
// own version that opens the bitmap first.
void TCanvas::RequireGraphics() {
  if (!FGraphics) throw EInvalidOperation("Canvas does not allow drawing");
}

void TCanvas::Changed() {
  if (FOnChange) FOnChange(this);
}

bool TCanvas::StrokeVisible() const { return FPen->Style() != psClear; }

namespace {
// The pen mode's raster operation on 0x00RRGGBB values.
uint32_t RasterOp(TPenMode AMode, uint32_t P, uint32_t D) {
  // The inverting operations also set the top byte, so the caller masks the result to 24 bits:
  // ~0x00FF00 is 0xFFFF00FF, of which 0xFF00FF remains.
  switch (AMode) {
  case pmBlack: return 0;
  case pmWhite: return 0xFFFFFF;
  case pmNop: return D;
  case pmNot: return ~D;
  case pmCopy: return P;
  case pmNotCopy: return ~P;
  case pmMergePenNot: return P | ~D;
  case pmMaskPenNot: return P & ~D;
  case pmMergeNotPen: return ~P | D;
  case pmMaskNotPen: return ~P & D;
  case pmMerge: return P | D;
  case pmNotMerge: return ~(P | D);
  case pmMask: return P & D;
  case pmNotMask: return ~(P & D);
  case pmXor: return P ^ D;
  case pmNotXor: return ~(P ^ D);
  }
  return P;
}

// The RGB of a premultiplied ARGB32 pixel.
uint32_t Unpremultiplied(uint32_t APixel) {
  // Each channel is divided by alpha with rounding. At alpha 128 a stored 64 becomes (64 * 255 +
  // 64) / 128 = 128. The cap at 255 keeps a channel larger than its alpha from spilling into the
  // next one, and alpha 0 returns black without a division.
  const uint32_t a = APixel >> 24;
  if (a == 255) return APixel & 0xFFFFFF;
  if (a == 0) return 0;
  auto c = [&](int AShift) { return std::min(255u, (((APixel >> AShift) & 0xFF) * 255 + a / 2) / a) << AShift; };
  return c(16) | c(8) | c(0);
}
} // namespace

// Pen modes other than pmCopy combine what a shape draws with what lies
// beneath, pixel by pixel, as the platform's raster operations do: the shape
// is drawn into a mask of its own (same transform and clip), and each pixel
// it covers becomes the operation of its colour and the pixel beneath.
void TCanvas::DrawShape(const std::function<void()>& ADraw) {
  const TPenMode mode = FPen->Mode();
  // The usual mode needs no pixel access and draws straight to the target.
  if (mode == pmCopy) return ADraw();
  FGraphics->Flush();
  cairo_surface_t* target = cairo_get_target(FGraphics->GetContext());
  const cairo_format_t format = cairo_image_surface_get_format(target);
  // The loop below works on 32-bit pixels in memory. A target of another kind has no such pixels
  // to combine with, so the shape is drawn there as under pmCopy.
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24))
    return ADraw();
  // Without alpha every pixel beneath counts as opaque.
  const uint32_t opaque = format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0;
  // Cairo requires a flush before a surface's memory is accessed directly, and the mark_dirty call
  // at the end tells it that the memory was changed.
  cairo_surface_flush(target);
  // The mask covers the binding's clip alone (in the surface's pixels).
  const TBinding& b = FBindings.back();
  // With origin 20 and clip left 5 the mask starts at surface column 25. If the surface is 100
  // wide and the clip ends at 200, the width is min(100, 220) - 25 = 75. Limiting to the surface
  // keeps the loop inside its memory.
  const int ox = std::max(0, b.Origin.X + b.Clip.Left), oy = std::max(0, b.Origin.Y + b.Clip.Top);
  const int w = std::min(cairo_image_surface_get_width(target), b.Origin.X + b.Clip.Right) - ox;
  const int h = std::min(cairo_image_surface_get_height(target), b.Origin.Y + b.Clip.Bottom) - oy;
  if (w <= 0 || h <= 0) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Shifts the mask so that surface pixel (ox, oy) lands on its pixel (0, 0). The shape can then
  // be drawn with the target's own transform.
  cairo_surface_set_device_offset(mask, -ox, -oy);
  // The callbacks draw through FGraphics, so swapping that member is what redirects them into the
  // mask. The original is held here until it is put back.
  CXGraphics saved = FGraphics;
  try {
    FGraphics = CXGraphics(TCXGraphics::Create(mask));
    FGraphics->SetTransform(saved->GetTransform());
    // Has to follow SetTransform, because ApplyClip restores whatever transform it finds.
    ApplyClip();
    FGraphics->SetSmoothingMode(SmoothingModeNone);
    ADraw();
    FGraphics->Flush();
  } catch (...) {
    // Without this a failed callback would leave the canvas drawing on a mask that is destroyed in
    // the next step.
    FGraphics = saved;
    cairo_surface_destroy(mask);
    throw;
  }
  FGraphics = saved;
  cairo_surface_flush(mask);
  // The pointers are fetched after both surfaces are flushed. Each has its own stride, and only
  // the target is offset by ox and oy, as the mask starts at its own corner.
  const uint8_t* src = cairo_image_surface_get_data(mask);
  uint8_t* dst = cairo_image_surface_get_data(target);
  const int srcStride = cairo_image_surface_get_stride(mask), dstStride = cairo_image_surface_get_stride(target);
  for (int y = 0; y < h; ++y) {
    const auto* m = reinterpret_cast<const uint32_t*>(src + size_t(y) * size_t(srcStride));
    auto* d = reinterpret_cast<uint32_t*>(dst + size_t(y + oy) * size_t(dstStride)) + ox;
    // A pixel counts as covered from alpha 128 upward; others stay untouched, and covered ones end
    // up opaque. A red pen under pmXor over white gives 0xFF0000 ^ 0xFFFFFF = 0x00FFFF, and
    // drawing the same shape again brings white back.
    for (int x = 0; x < w; ++x)
      if ((m[x] >> 24) >= 128)
        d[x] = 0xFF000000u | (RasterOp(mode, Unpremultiplied(m[x]), Unpremultiplied(d[x] | opaque)) & 0xFFFFFF);
  }
  cairo_surface_mark_dirty(target);
  cairo_surface_destroy(mask);
}

CXPen TCanvas::MakePen() const {
  CXPen pen(TCXPen::Create(ColorToAlphaColor(FPen->Color()), float(FPen->Width())));
  // Styles without a dash pattern stay solid, and that includes psClear: callers have to ask
  // StrokeVisible before they stroke.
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

// No pen is involved, so this does not go through DrawShape and the pen mode has no effect. A
// clear brush returns without a change notification.
void TCanvas::FillRect(const TRect& ARect) {
  RequireGraphics();
  if (FBrush->Style() == bsClear) return;
  TCXSolidBrush brush(ColorToAlphaColor(FBrush->Color()));
  FGraphics->FillRectangle(brush, RectF(ARect));
  Changed();
}

// Draws a frame one pixel thick in the brush's colour, whatever the brush's style or the pen. All
// four strips lie inside the rectangle: for (0, 0, 10, 5) the bottom one is at y = 4 and the right
// one at x = 9.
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
  DrawShape([&] {
    // A hidden stroke counts as width 0. The fill covers the full bounds first and the stroke then
    // goes over its edge, so no gap shows between them.
    const float pw = StrokeVisible() ? float(FPen->Width()) : 0.0f;
    if (FBrush->Style() != bsClear) {
      TCXSolidBrush brush(ColorToAlphaColor(FBrush->Color()));
      FGraphics->FillRectangle(brush, float(X1), float(Y1), float(X2 - X1), float(Y2 - Y1));
    }
    if (pw > 0) {
      // The pen runs inside the rectangle: its outer edge on the bounds.
      const float h = pw / 2;
      // A stroke is centred on its path, so the path moves in by half the width. For bounds 0 to
      // 10 and a pen of 3 it starts at 1.5 and is 7 long, which puts the outer edges on 0 and 10.
      FGraphics->DrawRectangle(*MakePen(), X1 + h, Y1 + h, float(X2 - X1) - pw, float(Y2 - Y1) - pw);
    }
  });
  Changed();
}

void TCanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  RequireGraphics();
  DrawShape([&] {
    const float pw = StrokeVisible() ? float(FPen->Width()) : 0.0f;
    if (FBrush->Style() != bsClear) {
      TCXSolidBrush brush(ColorToAlphaColor(FBrush->Color()));
      FGraphics->FillEllipse(brush, float(X1), float(Y1), float(X2 - X1), float(Y2 - Y1));
    }
    if (pw > 0) {
      // The same inset as in Rectangle, which keeps the stroke's outer edge on the bounds.
      const float h = pw / 2;
      FGraphics->DrawEllipse(*MakePen(), X1 + h, Y1 + h, float(X2 - X1) - pw, float(Y2 - Y1) - pw);
    }
  });
  Changed();
}

namespace {
// The outline of a rectangle with rounded corners (corner ellipses AW x AH).
void AddRoundRect(TCXGraphicsPath& APath, float X, float Y, float W, float H, float AW, float AH) {
  // AW and AH are the full diameters of the corner ellipse. Limiting them to the sides keeps
  // opposite corners from overlapping: a width of 10 with AW 16 uses 10, and the top edge has no
  // straight part left.
  AW = std::min(AW, W);
  AH = std::min(AH, H);
  if (AW <= 0 || AH <= 0) {
    APath.AddRectangle(TCXRectF{X, Y, W, H});
    return;
  }
  APath.StartFigure();
  // The corners run clockwise from the top right, so each arc starts on the side where the last
  // one ended and the path joins them with the straight edges. Another order would make those
  // joins cross the shape.
  APath.AddArc(X + W - AW, Y, AW, AH, 270, 90);
  APath.AddArc(X + W - AW, Y + H - AH, AW, AH, 0, 90);
  APath.AddArc(X, Y + H - AH, AW, AH, 90, 90);
  APath.AddArc(X, Y, AW, AH, 180, 90);
  APath.CloseFigure();
}
} // namespace

void TCanvas::RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t AX3, int32_t AY3) {
  RequireGraphics();
  DrawShape([&] {
    const float pw = StrokeVisible() ? float(FPen->Width()) : 0.0f;
    if (FBrush->Style() != bsClear) {
      TCXGraphicsPath path;
      AddRoundRect(path, float(X1), float(Y1), float(X2 - X1), float(Y2 - Y1), float(AX3), float(AY3));
      TCXSolidBrush brush(ColorToAlphaColor(FBrush->Color()));
      FGraphics->FillPath(brush, path);
    }
    if (pw > 0) {
      const float h = pw / 2;
      TCXGraphicsPath path;
      // The corner diameters shrink by the pen width along with the rectangle, which keeps the
      // stroke's outer curve close to the filled outline. With corners of 10 and a pen of 2 the
      // path uses 8; corners no larger than the pen become square.
      AddRoundRect(path, X1 + h, Y1 + h, float(X2 - X1) - pw, float(Y2 - Y1) - pw, AX3 - pw, AY3 - pw);
      FGraphics->DrawPath(*MakePen(), path);
    }
  });
  Changed();
}

namespace {
// The angle (degrees, clockwise on the screen as Canvexa counts) of the ray
// from the ellipse's centre through (X, Y).
float RayAngle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X, int32_t Y) {
  // Y grows downward, so atan2 already counts clockwise. In bounds (0, 0, 10, 10) the centre is
  // (5, 5), and the point (5, 0) straight above it gives -90. Halving as a double keeps the centre
  // exact for odd sizes.
  const double cx = (X1 + X2) / 2.0, cy = (Y1 + Y2) / 2.0;
  return float(std::atan2(Y - cy, X - cx) * 180.0 / M_PI);
}

// The counter-clockwise sweep (negative degrees) from AStart to AEnd: the
// whole turn when they agree.
float CounterClockwiseSweep(float AStart, float AEnd) {
  // From 0 to -90 the difference is 90 and the sweep -90, a quarter turn up from the right. From
  // -90 to 0 the difference is -90, raised to 270, so the sweep is -270. Equal angles give 0,
  // which becomes the whole turn.
  float sweep = std::fmod(AStart - AEnd, 360.0f);
  if (sweep <= 0) sweep += 360.0f;
  return -sweep;
}

// ArcShape takes these values as a plain int and casts them back, since the enum is local to this
// source.
enum class TArcShape { Arc, Pie, Chord };
} // namespace

void TCanvas::ArcShape(int AShape, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3,
                       int32_t X4, int32_t Y4) {
  RequireGraphics();
  // Empty or reversed bounds draw nothing and send no change notification.
  if (X2 - X1 <= 0 || Y2 - Y1 <= 0) return;
  const auto shape = TArcShape(AShape);
  // Both angles are taken from the uninset bounds, so the fill and the stroke share the same
  // directions from the centre.
  const float start = RayAngle(X1, Y1, X2, Y2, X3, Y3);
  const float sweep = CounterClockwiseSweep(start, RayAngle(X1, Y1, X2, Y2, X4, Y4));
  DrawShape([&] {
    const float pw = StrokeVisible() ? float(FPen->Width()) : 0.0f;
    // Builds the path for both passes: the fill with no inset and the stroke with half the pen
    // width. It returns false when the inset leaves no area, so a pen as thick as the shape
    // strokes nothing.
    auto outline = [&](TCXGraphicsPath& APath, float AInset) {
      const float x = X1 + AInset, y = Y1 + AInset, w = float(X2 - X1) - 2 * AInset, h = float(Y2 - Y1) - 2 * AInset;
      if (w <= 0 || h <= 0) return false;
      if (shape == TArcShape::Pie) {
        APath.StartFigure();
        // A line of zero length puts the path's start at the centre. The arc is then joined to it,
        // and closing the figure adds the second radius. A chord has no such start, so closing
        // joins its two ends directly.
        APath.AddLine(x + w / 2, y + h / 2, x + w / 2, y + h / 2);
      }
      APath.AddArc(x, y, w, h, start, sweep);
      if (shape != TArcShape::Arc) APath.CloseFigure();
      return true;
    };
    // A plain arc encloses nothing and is never filled, whatever the brush.
    if (shape != TArcShape::Arc && FBrush->Style() != bsClear) {
      TCXGraphicsPath path;
      TCXSolidBrush brush(ColorToAlphaColor(FBrush->Color()));
      if (outline(path, 0)) FGraphics->FillPath(brush, path);
    }
    TCXGraphicsPath path;
    if (pw > 0 && outline(path, pw / 2)) FGraphics->DrawPath(*MakePen(), path);
  });
  Changed();
}

void TCanvas::Arc(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4) {
  ArcShape(int(TArcShape::Arc), X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Pie(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4) {
  ArcShape(int(TArcShape::Pie), X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Chord(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4) {
  ArcShape(int(TArcShape::Chord), X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::CopyRect(const TRect& ADest, TCanvas* ASource, const TRect& ASourceRect) {
  RequireGraphics();
  if (!ASource) return;
  // A source bitmap whose canvas is not open yet is opened by this call, so there are bindings and
  // a surface to read from.
  ASource->RequireGraphics();
  const int32_t w = ASourceRect.Width(), h = ASourceRect.Height();
  if (w <= 0 || h <= 0 || ADest.Width() <= 0 || ADest.Height() <= 0) return;
  // The source's pixels as they stand, read off its surface.
  ASource->FGraphics->Flush();
  cairo_surface_t* surface = cairo_get_target(ASource->FGraphics->GetContext());
  cairo_surface_flush(surface);
  const TBinding& b = ASource->FBindings.back();
  const int sw = cairo_image_surface_get_width(surface), sh = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
  const uint8_t* data = cairo_image_surface_get_data(surface);
  // The pixels go into a separate image first, so source and destination may be the same canvas
  // with overlapping rectangles.
  CXImage image(TCXImage::Create(w, h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Reads by surface position and does not consult the source's clip. Positions outside the
      // surface stay 0, which is a transparent pixel, so a source rectangle may reach over the
      // edge.
      const int sx = b.Origin.X + ASourceRect.Left + x, sy = b.Origin.Y + ASourceRect.Top + y;
      uint32_t p = 0;
      if (sx >= 0 && sy >= 0 && sx < sw && sy < sh) {
        p = reinterpret_cast<const uint32_t*>(data + size_t(sy) * size_t(stride))[sx];
        if (opaque) p |= 0xFF000000u;
        // The surface stores colours multiplied by alpha, so the multiplication is undone before
        // the pixel goes into the image, while alpha itself is kept.
        p = (p & 0xFF000000u) | Unpremultiplied(p);
      }
      std::memcpy(image->Scan0() + size_t(y) * size_t(image->Stride()) + size_t(x) * 4, &p, 4);
    }
  const TCXGraphicsState state = FGraphics->Save();
  // Nearest neighbour copies source pixels without blending when the sizes differ. The saved state
  // is restored afterwards, so these modes do not leak into later drawing.
  FGraphics->SetInterpolationMode(InterpolationModeNearestNeighbor);
  FGraphics->SetPixelOffsetMode(PixelOffsetModeHalf);
  FGraphics->DrawImage(*image, RectF(ADest));
  FGraphics->Restore(state);
  Changed();
}

void TCanvas::LineTo(int32_t X, int32_t Y) {
  RequireGraphics();
  DrawShape([&] {
    if (StrokeVisible()) {
      // Pixel centres; the end point itself is left out, as GDI leaves it.
      float x0 = FPenPos.X + 0.5f, y0 = FPenPos.Y + 0.5f, x1 = X + 0.5f, y1 = Y + 0.5f;
      // Moves both ends back by half a pixel along the line. From (0, 0) to (10, 0) the stroke
      // runs from x = 0 to 10 instead of 0.5 to 10.5, covering pixels 0 to 9. A line of no length
      // is skipped, as it has no direction to divide by.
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
  });
  Changed();
}

void TCanvas::Polyline(std::span<const TPoint> APoints) {
  RequireGraphics();
  // Too few points or a clear pen end the call without a change notification. The pen position is
  // neither used nor moved here, unlike in LineTo.
  if (APoints.size() < 2 || !StrokeVisible()) return;
  DrawShape([&] {
    std::vector<TPointF> pts;
    for (const TPoint& p : APoints) pts.push_back({p.X + 0.5f, p.Y + 0.5f});
    FGraphics->DrawLines(*MakePen(), pts);
  });
  Changed();
}

void TCanvas::Polygon(std::span<const TPoint> APoints) {
  RequireGraphics();
  if (APoints.size() < 2) return;
  DrawShape([&] {
    std::vector<TPointF> pts;
    // Shifted to pixel centres for the fill as well as the outline, so both follow the same edges.
    for (const TPoint& p : APoints) pts.push_back({p.X + 0.5f, p.Y + 0.5f});
    // Two points enclose nothing: the outline runs to the second and back.
    if (pts.size() == 2) pts.push_back(pts[0]);
    if (FBrush->Style() != bsClear) {
      TCXSolidBrush brush(ColorToAlphaColor(FBrush->Color()));
      FGraphics->FillPolygon(brush, pts);
    }
    if (StrokeVisible()) FGraphics->DrawPolygon(*MakePen(), pts);
  });
  Changed();
}

// Measures with the font alone and needs no binding, so text can be sized before the canvas can
// draw. Both sides are rounded up: a width of 10.2 takes 11 pixels.
TSize TCanvas::TextExtent(const String& AText) {
  CXFont font = FFont->MakeCXFont();
  const TCXSizeF s = CXMeasureText(*font, AText);
  return {int32_t(std::ceil(s.Width)), int32_t(std::ceil(s.Height))};
}

int32_t TCanvas::TextWidth(const String& AText) { return TextExtent(AText).cx; }
int32_t TCanvas::TextHeight(const String& AText) { return TextExtent(AText).cy; }

void TCanvas::TextOut(int32_t X, int32_t Y, const String& AText) {
  RequireGraphics();
  const int32_t width = DrawText(X, Y, AText, FBrush->Style() != bsClear, true);
  // The pen moves to the end of the text by its measured width, with Y unchanged, so a following
  // LineTo starts there. Orientation is not taken into account.
  FPenPos = {X + width, Y};
  Changed();
}

int32_t TCanvas::DrawText(int32_t X, int32_t Y, const String& AText, bool ABackground, bool AMeasure) {
  CXFont font = FFont->MakeCXFont();
  // The size only where something needs it: a text drawn in a rectangle
  // leaves the pen alone and has its background filled already.
  const TCXSizeF size = ABackground || AMeasure ? CXMeasureText(*font, AText) : TCXSizeF{};
  // DrawString pads the text by 1/6 em on the left; TextOut starts at X.
  const float pad = font->GetEmPixels() / 6.0f;
  const TCXGraphicsState state = FGraphics->Save();
  // Moving the origin to the text's start makes the rotation turn around that point. Orientation
  // counts tenths of a degree counter-clockwise and RotateTransform turns clockwise, so 900
  // becomes -90 and the text runs upward. The background is filled under the same transform and
  // turns with it.
  FGraphics->TranslateTransform(float(X), float(Y));
  if (FFont->Orientation() != 0) FGraphics->RotateTransform(-float(FFont->Orientation()) / 10.0f);
  if (ABackground) {
    TCXSolidBrush back(ColorToAlphaColor(FBrush->Color()));
    FGraphics->FillRectangle(back, 0, 0, std::ceil(size.Width), std::ceil(size.Height));
  }
  TCXSolidBrush fore(ColorToAlphaColor(FFont->Color()));
  FGraphics->DrawString(AText, *font, TPointF{-pad, 0}, nullptr, fore);
  FGraphics->Restore(state);
  return AMeasure ? int32_t(std::ceil(size.Width)) : 0;
}

void TCanvas::TextRect(const TRect& ARect, int32_t X, int32_t Y, const String& AText) {
  RequireGraphics();
  const TCXGraphicsState state = FGraphics->Save();
  // Narrows the clip within the saved state, so the Restore below brings the former clip back.
  FGraphics->IntersectClip(RectF(ARect));
  if (FBrush->Style() != bsClear) {
    TCXSolidBrush back(ColorToAlphaColor(FBrush->Color()));
    FGraphics->FillRectangle(back, RectF(ARect));
  }
  // The whole rectangle has been filled already, so the text brings no background of its own. No
  // width is asked for either, and the pen position stays where it was.
  DrawText(X, Y, AText, false, false);
  FGraphics->Restore(state);
  Changed();
}

void TCanvas::Draw(int32_t X, int32_t Y, TGraphic* AGraphic) {
  // Checked here as well as in StretchDraw because the size is read from the graphic before that
  // call.
  if (!AGraphic || AGraphic->Empty()) return;
  StretchDraw({X, Y, X + AGraphic->Width(), Y + AGraphic->Height()}, AGraphic);
}

void TCanvas::StretchDraw(const TRect& ARect, TGraphic* AGraphic) {
  RequireGraphics();
  if (!AGraphic || AGraphic->Empty()) return;
  // A graphic that is not empty may still yield no image, in which case nothing is drawn.
  CXImage image = AGraphic->AsCXImage();
  if (!image) return;
  const TCXGraphicsState state = FGraphics->Save();
  FGraphics->SetInterpolationMode(InterpolationModeHighQualityBicubic);
  FGraphics->SetPixelOffsetMode(PixelOffsetModeHalf);
  // An image of the right size is placed by its corner alone, without a target size to scale to.
  if (ARect.Width() == image->GetWidth() && ARect.Height() == image->GetHeight())
    FGraphics->DrawImage(*image, float(ARect.Left), float(ARect.Top));
  else
    FGraphics->DrawImage(*image, RectF(ARect));
  FGraphics->Restore(state);
  Changed();
}

TRect TCanvas::ClipRect() {
  RequireGraphics();
  // Starts as an empty rectangle, so that is the result if the call sets nothing.
  TRect res{0, 0, 0, 0};
  GetClipBox(Handle(), &res);
  return res;
}

TColor TCanvas::Pixel(int32_t X, int32_t Y) {
  RequireGraphics();
  // Pending drawing has to reach the pixels before they are read. The position is then shifted by
  // the origin, and the clip plays no part, so hidden pixels of the surface can be read too.
  FGraphics->Flush();
  const TBinding& b = FBindings.back();
  const int32_t px = X + b.Origin.X, py = Y + b.Origin.Y;
  if (b.Image) {
    // A position outside gives clNone in both branches, so a caller can tell it from black.
    if (px < 0 || py < 0 || px >= b.Image->GetWidth() || py >= b.Image->GetHeight()) return clNone;
    const TAlphaColor c = b.Image->GetPixel(px, py);
    return RGB(uint8_t(KVGetRed(c)), uint8_t(KVGetGreen(c)), uint8_t(KVGetBlue(c)));
  }
  cairo_surface_flush(b.Surface);
  if (px < 0 || py < 0 || px >= cairo_image_surface_get_width(b.Surface) ||
      py >= cairo_image_surface_get_height(b.Surface))
    return clNone;
  const auto* row = cairo_image_surface_get_data(b.Surface) + size_t(py) * size_t(cairo_image_surface_get_stride(b.Surface));
  uint32_t v;
  std::memcpy(&v, row + size_t(px) * 4, 4);
  const uint32_t a = v >> 24;
  // Surface pixels carry colours multiplied by alpha and are divided back here, with alpha 0
  // reading as black. The image branch above takes its channels from GetPixel without this step.
  auto un = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
  return RGB(uint8_t(un((v >> 16) & 0xFF)), uint8_t(un((v >> 8) & 0xFF)), uint8_t(un(v & 0xFF)));
}

void TCanvas::SetPixel(int32_t X, int32_t Y, TColor AColor) {
  RequireGraphics();
  TCXSolidBrush brush(ColorToAlphaColor(AColor));
  // Drawn as a filled square of one unit, so the clip and the transform apply as they do for
  // shapes. The canvas's own brush is not touched.
  FGraphics->FillRectangle(brush, float(X), float(Y), 1, 1);
  Changed();
}

// ---------------------------------------------------------------------------
// TBitmap

KV_CLASS_IMPL(TBitmapCanvas)
KV_CLASS_IMPL(TBitmap)

void TBitmapCanvas::RequireGraphics() {
  // Opens the bitmap for drawing on first use, so users of a bitmap need no explicit begin call.
  // BeginCanvas throws for a bitmap without pixels.
  if (!HandleAllocated()) FBitmap->BeginCanvas();
  TCanvas::RequireGraphics();
}

TBitmap::TBitmap() : FCanvas(TBitmapCanvas::Create(this)) {}

TBitmap::TBitmap(int32_t AWidth, int32_t AHeight) : TBitmap() { SetSize(AWidth, AHeight); }

TBitmap::~TBitmap() {
  // Has to come before the canvas is freed, since it unbinds the image through FCanvas.
  EndCanvas();
  FreeAndNil(FCanvas);
}

int32_t TBitmap::RowBytes() const {
  // Rows of 24-bit pixels are padded to a multiple of four bytes: a width of 5 takes 15 bytes and
  // is stored as 16. BmpBytes relies on this when it writes the rows unchanged.
  return FPixelFormat == pf24bit ? ((FWidth * 3 + 3) & ~3) : FWidth * 4;
}

void TBitmap::Reallocate(int32_t AWidth, int32_t AHeight, TPixelFormat AFormat) {
  // The product is taken in 64 bits so that large sides cannot wrap past the limit. The check
  // comes before anything is altered, so a refused size leaves the bitmap as it was.
  if (AWidth < 0 || AHeight < 0 || int64_t(AWidth) * AHeight > TCXImage::MaxPixels || AWidth > TCXImage::MaxSide ||
      AHeight > TCXImage::MaxSide)
    throw EInvalidOperation("Invalid bitmap size");
  // Writes canvas drawing back into the rows first; it would be lost if the rows were moved away
  // before this. The old stride and pixel size must likewise be read before the new width and
  // format are stored, as both are computed from them.
  EndCanvas();
  const std::vector<uint8_t> old = std::move(FRows);
  const int32_t oldW = FWidth, oldH = FHeight, oldStride = RowBytes(), oldBpp = BytesPerPixel();
  FWidth = AWidth;
  FHeight = AHeight;
  FPixelFormat = AFormat;
  // Zero-fills, so an area gained by growing is black, with alpha 0 in the four-byte formats.
  FRows.assign(size_t(RowBytes()) * size_t(FHeight), 0);
  const int32_t bpp = BytesPerPixel();
  // Keeps the top left part that both sizes share and converts between three and four bytes on the
  // way. Pixels that had no alpha byte get 255.
  for (int32_t y = 0; y < std::min(oldH, FHeight); ++y)
    for (int32_t x = 0; x < std::min(oldW, FWidth); ++x) {
      const uint8_t* s = &old[size_t(y) * size_t(oldStride) + size_t(x) * size_t(oldBpp)];
      uint8_t* d = &FRows[size_t(y) * size_t(RowBytes()) + size_t(x) * size_t(bpp)];
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      if (bpp == 4) d[3] = oldBpp == 4 ? s[3] : 255;
    }
  Changed();
}

void TBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  Reallocate(AWidth, AHeight, FPixelFormat);
}

void TBitmap::SetPixelFormat(TPixelFormat AValue) {
  // Checked before the comparison, so an unsupported format throws and never reaches the stored
  // field.
  if (AValue != pfDevice && AValue != pf24bit && AValue != pf32bit) throw EInvalidOperation("Unsupported pixel format");
  if (AValue == FPixelFormat) return;
  Reallocate(FWidth, FHeight, AValue);
}

uint8_t* TBitmap::ScanLine(int32_t ARow) {
  if (ARow < 0 || ARow >= FHeight) throw EInvalidOperation("Scan line index out of range");
  // Brings the rows up to date and closes the canvas, so the caller sees what was drawn. The
  // pointer lasts until the rows are reallocated. Writes made through it after the canvas has
  // opened again are overwritten by the next EndCanvas.
  EndCanvas();
  return &FRows[size_t(ARow) * size_t(RowBytes())];
}

void TBitmap::BeginCanvas() {
  if (FDrawing || FWidth == 0 || FHeight == 0) {
    if (FWidth == 0 || FHeight == 0) throw EInvalidOperation("Canvas does not allow drawing");
    return;
  }
  // The canvas draws on a 32-bit copy whatever the bitmap's format. Until EndCanvas runs, FRows
  // holds the older content.
  FDrawing = CXImage(ToCXBitmap().Get());
  FCanvas->BindImage(FDrawing);
}

// Ends the drawing session, if there is one, and brings FRows up to date. It is const because
// const readers such as BmpBytes need it first, hence the const_cast below. It sends no
// notification.
void TBitmap::EndCanvas() const {
  if (!FDrawing) return;
  FCanvas->Unbind(); // writes the drawn pixels back into the image
  CXImage image = std::move(FDrawing);
  FDrawing = nullptr;
  auto& rows = const_cast<std::vector<uint8_t>&>(FRows);
  const int32_t bpp = BytesPerPixel(), stride = RowBytes();
  for (int32_t y = 0; y < FHeight; ++y) {
    const uint8_t* s = image->Scan0() + size_t(y) * size_t(image->Stride());
    uint8_t* d = &rows[size_t(y) * size_t(stride)];
    if (bpp == 4) std::memcpy(d, s, size_t(FWidth) * 4); // the image's own layout
    else
      for (int32_t x = 0; x < FWidth; ++x)
        for (int32_t k = 0; k < bpp; ++k) d[x * bpp + k] = s[x * 4 + k];
  }
}

CXBitmap TBitmap::ToCXBitmap() const {
  EndCanvas();
  // A bitmap without pixels yields null, which callers have to handle.
  if (FWidth == 0 || FHeight == 0) return nullptr;
  CXBitmap b(TCXBitmap::Create(FWidth, FHeight));
  const int32_t bpp = BytesPerPixel(), stride = RowBytes();
  for (int32_t y = 0; y < FHeight; ++y) {
    const uint8_t* s = &FRows[size_t(y) * size_t(stride)];
    uint8_t* d = b->Scan0() + size_t(y) * size_t(b->Stride());
    if (bpp == 4) {
      std::memcpy(d, s, size_t(FWidth) * 4);
      continue;
    }
    for (int32_t x = 0; x < FWidth; ++x) {
      d[x * 4 + 0] = s[x * 3 + 0];
      d[x * 4 + 1] = s[x * 3 + 1];
      d[x * 4 + 2] = s[x * 3 + 2];
      d[x * 4 + 3] = 255;
    }
  }
  return b;
}

CXImage TBitmap::AsCXImage() const {
  CXBitmap b = ToCXBitmap();
  // Without alpha: drawn opaque.
  if (b && FPixelFormat != pf32bit)
    for (size_t i = 3; i < size_t(FWidth) * size_t(FHeight) * 4; i += 4) b->Scan0()[i] = 255;
  return CXImage(b.Get());
}

void TBitmap::AssignCXImage(const TCXImage& AImage) {
  // Shrinking to nothing first leaves the second call no old pixels to copy over. Both calls
  // notify as well as the one at the end, so a listener also sees the bitmap at size 0 x 0 and
  // then blank.
  Reallocate(0, 0, pf32bit);
  Reallocate(AImage.GetWidth(), AImage.GetHeight(), pf32bit);
  for (int32_t y = 0; y < FHeight; ++y)
    std::memcpy(&FRows[size_t(y) * size_t(RowBytes())], AImage.Scan0() + size_t(y) * size_t(AImage.Stride()),
                size_t(FWidth) * 4);
  Changed();
}

void TBitmap::Assign(TPersistent* ASource) {
  if (auto* b = dynamic_cast<TBitmap*>(ASource)) {
    if (b == this) return;
    // The source's latest drawing may still be only in its canvas image, so it is written back
    // before the rows are copied. This bitmap's own session is ended too, because its image has
    // the old size.
    b->EndCanvas();
    EndCanvas();
    FWidth = b->FWidth;
    FHeight = b->FHeight;
    FPixelFormat = b->FPixelFormat;
    FAlphaFormat = b->FAlphaFormat;
    FRows = b->FRows;
    Changed();
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(ASource)) {
    CXImage image = g->AsCXImage();
    if (!image) {
      SetSize(0, 0);
      return;
    }
    // Read off the image before conversion, because AssignCXImage always produces pf32bit. An
    // image without alpha is then reduced to 24 bits, so its meaningless fourth byte is not kept
    // as transparency.
    const bool opaque = image->GetPixelFormat() == PixelFormat32bppRGB;
    AssignCXImage(*image);
    if (opaque) SetPixelFormat(pf24bit);
    return;
  }
  TGraphic::Assign(ASource);
}

namespace {
void Put32(std::vector<uint8_t>& V, uint32_t X) {
  // Low byte first, as the BMP format requires: 3780 is 0x0EC4 and is written as C4 0E 00 00.
  for (int i = 0; i < 4; ++i) V.push_back(uint8_t(X >> (8 * i)));
}
void Put16(std::vector<uint8_t>& V, uint16_t X) {
  V.push_back(uint8_t(X));
  V.push_back(uint8_t(X >> 8));
}
} // namespace

std::vector<uint8_t> TBitmap::BmpBytes() const {
  EndCanvas();
  // The 54 bytes before the pixels are a file header of 14 and an info header of 40. A 2 x 2
  // bitmap of 24 bits has a stride of 8, so 16 bytes of pixels and 70 in all. An empty bitmap
  // gives the headers alone.
  const uint32_t stride = uint32_t(RowBytes()), dataSize = stride * uint32_t(FHeight);
  std::vector<uint8_t> v;
  v.reserve(54 + dataSize);
  v.push_back('B');
  v.push_back('M');
  Put32(v, 54 + dataSize);
  Put32(v, 0);
  Put32(v, 54);
  Put32(v, 40);
  Put32(v, uint32_t(FWidth));
  Put32(v, uint32_t(FHeight)); // bottom-up, as the platform writes
  Put16(v, 1);
  Put16(v, uint16_t(BytesPerPixel() * 8));
  Put32(v, 0);
  Put32(v, dataSize);
  Put32(v, 3780); // 96 dpi
  Put32(v, 3780);
  Put32(v, 0);
  Put32(v, 0);
  // A positive height in the header means that the last row comes first, so the rows are written
  // from the bottom up. They already have the padding the format asks for.
  for (int32_t y = FHeight; y-- > 0;) {
    const uint8_t* s = &FRows[size_t(y) * stride];
    v.insert(v.end(), s, s + stride);
  }
  return v;
}

std::vector<uint8_t> TBitmap::Encode(const String& AFormat) const {
  String f = LowerCase(AFormat);
  // An empty format name means BMP. This path also accepts a bitmap without pixels, while other
  // formats throw for one below.
  if (f.empty() || f == "bmp" || f == "image/bmp") return BmpBytes();
  CXBitmap b = ToCXBitmap();
  if (!b) throw EInvalidOperation("Cannot save an empty bitmap");
  if (FPixelFormat == pf24bit)
    for (size_t i = 3; i < size_t(FWidth) * size_t(FHeight) * 4; i += 4) b->Scan0()[i] = 255;
  return b->SaveToBytes(f);
}

void TBitmap::SaveToStream(TStream& AStream) {
  // The stream always receives BMP, whatever other formats Encode offers. The bytes are complete
  // before the first write, so a failure while building them leaves the stream untouched.
  const std::vector<uint8_t> bytes = BmpBytes();
  AStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

} // namespace Korvane
