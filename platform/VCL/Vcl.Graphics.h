// Colours, fonts, pens, brushes, the canvas, bitmaps, icons, pictures and the
// DIB calls of the control layer.
//
// Colours are the platform's TColor: 0x00BBGGRR, system colours 0xFF0000nn
// (resolved by ColorToRGB through the one system colour table of
// System.UITypes), clNone 0x1FFFFFFF and clDefault 0x20000000.
//
// A TCanvas draws through Canvexa (GDI+ on Cairo) into a Cairo image: the
// paint surface of a windowed control while it paints, or a bitmap's pixels.
// GDI's rules are kept: shapes are not anti-aliased, a rectangle's right and
// bottom edges are exclusive, LineTo leaves the end point out, font heights
// below zero are character heights in pixels (at 96 dpi), a font's
// Orientation (tenths of a degree, counter-clockwise) rotates TextOut. A
// canvas's device context (Handle) takes a GDI region as its clip
// (SelectClipRgn, Winapi.Windows), which Canvexa drawing through Graphics()
// obeys as well. Only the GUI thread draws on a control's canvas; a bitmap's
// canvas may be used by any one thread at a time.
#pragma once

#include <functional>
#include <memory>

#include "Canvexa.h"
#include "System.Classes.h"
#include "System.SysUtils.Exceptions.h"
#include "System.Types.h"
#include "System.UITypes.h"
#include "Winapi.Windows.h"

using cairo_surface_t = struct _cairo_surface;

namespace Korvane {

// ---------------------------------------------------------------------------
// Colours.

enum : TColor {
  clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080, clNavy = 0x800000,
  clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
  clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
  clLtGray = 0xC0C0C0, clDkGray = 0x808080, clWhite = 0xFFFFFF, clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6,
  clCream = 0xF0FBFF, clMedGray = 0xA4A0A0,
  clNone = 0x1FFFFFFF, clDefault = 0x20000000
};

constexpr TColor SysColor(uint32_t AIndex) { return TColor(0xFF000000u | AIndex); }
// The system colours (0xFF0000nn).
enum : TColor {
  clScrollBar = SysColor(0), clBackground = SysColor(1), clActiveCaption = SysColor(2),
  clInactiveCaption = SysColor(3), clMenu = SysColor(4), clWindow = SysColor(5), clWindowFrame = SysColor(6),
  clMenuText = SysColor(7), clWindowText = SysColor(8), clCaptionText = SysColor(9),
  clActiveBorder = SysColor(10), clInactiveBorder = SysColor(11), clAppWorkSpace = SysColor(12),
  clHighlight = SysColor(13), clHighlightText = SysColor(14), clBtnFace = SysColor(15),
  clBtnShadow = SysColor(16), clGrayText = SysColor(17), clBtnText = SysColor(18),
  clInactiveCaptionText = SysColor(19), clBtnHighlight = SysColor(20), cl3DDkShadow = SysColor(21),
  cl3DLight = SysColor(22), clInfoText = SysColor(23), clInfoBk = SysColor(24), clHotLight = SysColor(26),
  clGradientActiveCaption = SysColor(27), clGradientInactiveCaption = SysColor(28),
  clMenuHighlight = SysColor(29), clMenuBar = SysColor(30)
};

// A system colour as its RGB value; other colours unchanged (clNone and
// clDefault too).
TColor ColorToRGB(TColor AColor);
constexpr TColor RGB(uint8_t R, uint8_t G, uint8_t B) { return TColor(R | (G << 8) | (B << 16)); }
constexpr uint8_t GetRValue(TColor C) { return uint8_t(C & 0xFF); }
constexpr uint8_t GetGValue(TColor C) { return uint8_t((C >> 8) & 0xFF); }
constexpr uint8_t GetBValue(TColor C) { return uint8_t((C >> 16) & 0xFF); }
// The colour (system colours resolved) as an opaque Canvexa colour.
TAlphaColor ColorToAlphaColor(TColor AColor);

// Colour identifiers, a stored contract: the platform's names ("clRed",
// "clBtnFace", "clNone", ...), else "$" and 8 upper-case hex digits. Names
// compare without regard to case. StringToColor raises EConvertError for
// text that is neither a name nor a number.
bool ColorToIdent(int32_t AColor, String& AIdent);
bool IdentToColor(const String& AIdent, int32_t& AColor);
String ColorToString(TColor AColor);
TColor StringToColor(const String& AText);
// Calls AProc with every colour name, in the platform's order.
void GetColorValues(const std::function<void(const String&)>& AProc);

// Character-set identifiers ("ANSI_CHARSET" 0, "DEFAULT_CHARSET" 1, ...).
enum : uint8_t {
  ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, MAC_CHARSET = 77, SHIFTJIS_CHARSET = 128,
  HANGEUL_CHARSET = 129, JOHAB_CHARSET = 130, GB2312_CHARSET = 134, CHINESEBIG5_CHARSET = 136,
  GREEK_CHARSET = 161, TURKISH_CHARSET = 162, VIETNAMESE_CHARSET = 163, HEBREW_CHARSET = 177,
  ARABIC_CHARSET = 178, BALTIC_CHARSET = 186, RUSSIAN_CHARSET = 204, THAI_CHARSET = 222,
  EASTEUROPE_CHARSET = 238, OEM_CHARSET = 255
};
bool CharsetToIdent(int32_t ACharset, String& AIdent);
bool IdentToCharset(const String& AIdent, int32_t& ACharset);
void GetCharsetValues(const std::function<void(const String&)>& AProc);

// ---------------------------------------------------------------------------
// Graphics objects.

// Aliases with type information of their own (the property editors tell them apart).
using TFontName = String;
KV_TYPE_ALIAS(TFontName)
using TFontCharset = uint8_t;
KV_TYPE_ALIAS(TFontCharset)
enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle,
                           psAlternate };
enum TPenMode : uint8_t { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                          pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };
enum TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
                             bsDiagCross };

// Base of fonts, pens and brushes: OnChange after every change.
class TGraphicsObject : public TPersistent {
  KV_CLASS(TGraphicsObject, TPersistent)
public:
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& AValue) { FOnChange = AValue; }

protected:
  virtual void Changed();
  template <class T> void Store(T& AField, const T& AValue) {
    if (AField == AValue) return;
    AField = AValue;
    Changed();
  }

private:
  TNotifyEvent FOnChange;
};

class TFont : public TGraphicsObject {
  KV_CLASS(TFont, TGraphicsObject)
public:
  TFontName Name() const { return FName; }
  void SetName(const TFontName& AValue) { Store(FName, AValue); }
  // Below zero: the character height in pixels; above: the cell height.
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t AValue) { Store(FHeight, AValue); }
  // Points at 96 dpi: -Height * 72 / 96, rounded.
  int32_t Size() const;
  void SetSize(int32_t AValue);
  TColor Color() const { return FColor; }
  void SetColor(TColor AValue) { Store(FColor, AValue); }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles AValue) { Store(FStyle, AValue); }
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset AValue) { Store(FCharset, AValue); }
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch AValue) { Store(FPitch, AValue); }
  // Escapement of drawn text in tenths of a degree, counter-clockwise.
  int32_t Orientation() const { return FOrientation; }
  void SetOrientation(int32_t AValue) { Store(FOrientation, AValue); }
  void Assign(TPersistent* ASource) override;
  // The em size in pixels this font draws with.
  float EmPixels() const;
  // The Canvexa font it draws with.
  CXFont MakeCXFont() const;

private:
  TFontName FName = "Tahoma";
  int32_t FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  TFontCharset FCharset = 1; // DEFAULT_CHARSET
  TFontPitch FPitch = fpDefault;
  int32_t FOrientation = 0;
};

class TPen : public TGraphicsObject {
  KV_CLASS(TPen, TGraphicsObject)
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor AValue) { Store(FColor, AValue); }
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle AValue) { Store(FStyle, AValue); }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t AValue) { Store(FWidth, AValue < 1 ? 1 : AValue); }
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode AValue) { Store(FMode, AValue); }
  void Assign(TPersistent* ASource) override;

private:
  TColor FColor = clBlack;
  TPenStyle FStyle = psSolid;
  int32_t FWidth = 1;
  TPenMode FMode = pmCopy;
};

class TBrush : public TGraphicsObject {
  KV_CLASS(TBrush, TGraphicsObject)
public:
  TColor Color() const { return FColor; }
  // A brush given a colour while clear becomes solid.
  void SetColor(TColor AValue);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle AValue) { Store(FStyle, AValue); }
  void Assign(TPersistent* ASource) override;

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

class TCanvas;

// A picture that can draw itself on a canvas (bitmaps, icons, images).
class TGraphic : public TPersistent {
  KV_CLASS(TGraphic, TPersistent)
public:
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  // Whether drawing blends by the pixels' alpha.
  virtual bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool AValue) { FTransparent = AValue; }
  // The pixels as a Canvexa image (straight alpha), nil when empty. Opaque
  // graphics answer an image of format PixelFormat32bppRGB.
  virtual CXImage AsCXImage() const = 0;
  // The graphic's own file format (a bitmap writes BMP, an icon ICO, ...).
  virtual void LoadFromStream(TStream& AStream) = 0;
  virtual void SaveToStream(TStream& AStream) = 0;
  void LoadFromFile(const String& AFileName);
  void SaveToFile(const String& AFileName);
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& AValue) { FOnChange = AValue; }

protected:
  virtual void Changed();

private:
  bool FTransparent = false;
  TNotifyEvent FOnChange;
};

// ---------------------------------------------------------------------------
// The canvas.

class TCanvas : public TPersistent {
  KV_CLASS(TCanvas, TPersistent)
public:
  TCanvas();
  ~TCanvas() override;

  TFont* Font() const { return FFont; }
  TPen* Pen() const { return FPen; }
  TBrush* Brush() const { return FBrush; }
  void SetFont(TFont* AValue) { FFont->Assign(AValue); }
  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(TPoint AValue) { FPenPos = AValue; }

  // Whether a surface is bound (drawing on an unbound canvas raises
  // EInvalidOperation "Canvas does not allow drawing").
  bool HandleAllocated() const { return FGraphics.Get() != nullptr; }
  // The device context: the Canvexa surface drawing into the same pixels,
  // with the canvas's origin and clip. Valid while the canvas is bound.
  TCXGraphics* Graphics();

  void FillRect(const TRect& ARect);
  void FrameRect(const TRect& ARect);
  void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  void Rectangle(const TRect& ARect) { Rectangle(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom); }
  void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  void Ellipse(const TRect& ARect) { Ellipse(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom); }
  // A rectangle with corners rounded by ellipses AX3 wide and AY3 high.
  void RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t AX3, int32_t AY3);
  // Part of the ellipse in (X1, Y1, X2, Y2), counter-clockwise from where
  // the ray from its centre through (X3, Y3) meets it to where the ray
  // through (X4, Y4) does (the whole ellipse when the rays agree): Arc draws
  // the curve with the pen; Pie closes it with two lines to the centre and
  // Chord with the line between its ends, and both fill with the brush.
  void Arc(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4);
  void Pie(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4);
  void Chord(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4);
  // Copies ASource's pixels in ASourceRect to ADest of this canvas,
  // stretched to fit (pixel by pixel, no smoothing); the source may be this canvas.
  void CopyRect(const TRect& ADest, TCanvas* ASource, const TRect& ASourceRect);
  void MoveTo(int32_t X, int32_t Y) { FPenPos = {X, Y}; }
  void LineTo(int32_t X, int32_t Y);
  void Polyline(std::span<const TPoint> APoints);
  // Filled with the brush, outlined with the pen; of two points, the outline
  // runs to the second and back (nothing to fill); of fewer, nothing.
  void Polygon(std::span<const TPoint> APoints);
  // Text at (X, Y) on the brush (unless clear); the pen moves to its right end.
  void TextOut(int32_t X, int32_t Y, const String& AText);
  // Text at (X, Y) clipped to ARect, the rectangle filled first unless the
  // brush is clear; the pen stays where it is (as the platform's).
  void TextRect(const TRect& ARect, int32_t X, int32_t Y, const String& AText);
  int32_t TextWidth(const String& AText);
  int32_t TextHeight(const String& AText);
  TSize TextExtent(const String& AText);
  // The graphic's pixels at (X, Y), unscaled, blended by their alpha.
  void Draw(int32_t X, int32_t Y, TGraphic* AGraphic);
  // The graphic scaled into ARect.
  void StretchDraw(const TRect& ARect, TGraphic* AGraphic);
  TColor Pixel(int32_t X, int32_t Y);
  void SetPixel(int32_t X, int32_t Y, TColor AColor);
  // The bounding box of the clip (the surface's clip and the selected clip
  // region) in canvas coordinates.
  TRect ClipRect();

  // The device context naming this canvas for the window-system calls
  // (SelectClipRgn, GetClipBox, ...; FindCanvas maps it back); one number for
  // the canvas's life. Canvexa draws through Graphics(), into the same pixels
  // as the canvas, in call order.
  HDC Handle();
  // The selected clip region as rectangles in canvas coordinates (false: no
  // region selected). A canvas's region ends with its last drawing session
  // (a bitmap's canvas keeps it).
  bool ClipRegion(std::vector<TRect>& ARects) const;
  void SetClipRegion(std::vector<TRect> ARects);
  void ResetClipRegion();
  // The rectangle drawing may reach without a clip region: the binding's clip
  // (unbound: unlimited).
  virtual TRect SurfaceRect() const;

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& AValue) { FOnChange = AValue; }

  // Binds the canvas to a Cairo image surface (owned by the caller) with the
  // canvas origin at AOrigin of the surface, drawing clipped to AClip (in
  // canvas coordinates). Unbind ends the session (nests: the surface a
  // previous Bind gave is restored).
  void Bind(cairo_surface_t* ASurface, TPoint AOrigin, const TRect& AClip);
  void Unbind();
  // The surface, origin and clip of the current binding (false: unbound).
  bool Binding(cairo_surface_t*& ASurface, TPoint& AOrigin, TRect& AClip) const;

  // Binds the canvas to a Canvexa image (its straight pixels are updated
  // when the session ends; pixels not drawn keep their bytes).
  void BindImage(const CXImage& AImage);

protected:
  // Called before drawing: raises when the canvas is unbound (a bitmap's
  // canvas binds itself here).
  virtual void RequireGraphics();
  void Changed();

private:
  struct TBinding {
    cairo_surface_t* Surface;
    TPoint Origin;
    TRect Clip;
    CXImage Image;
  };
  void MakeGraphics();
  void ApplyClip();
  // Draws AText at (X, Y) in the font (rotated by its orientation), on the
  // brush when ABackground; answers its width when AMeasure (else 0).
  int32_t DrawText(int32_t X, int32_t Y, const String& AText, bool ABackground, bool AMeasure);
  bool StrokeVisible() const;
  CXPen MakePen() const;
  // Runs ADraw (Canvexa calls drawing a shape) under the pen's mode.
  void DrawShape(const std::function<void()>& ADraw);
  void ArcShape(int AShape, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4,
                int32_t Y4);

  TFont* FFont;
  TPen* FPen;
  TBrush* FBrush;
  TPoint FPenPos;
  CXGraphics FGraphics;
  std::vector<TBinding> FBindings;
  TNotifyEvent FOnChange;
  HDC FHandle = 0;
  bool FClipped = false;
  std::vector<TRect> FClipRects;

protected:
  // Whether the clip region outlives the drawing sessions.
  virtual bool KeepsClipRegion() const { return false; }
};

// The canvas a device context names (nil: none).
TCanvas* FindCanvas(HDC ADC);

// ---------------------------------------------------------------------------
// Bitmaps.

enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TAlphaFormat : uint8_t { afIgnored, afDefined, afPremultiplied };

class TBitmap;

// The canvas of a bitmap: binds itself to the pixels when drawn on, and
// hands them back when the bitmap's pixels are read or changed otherwise.
class TBitmapCanvas : public TCanvas {
  KV_CLASS(TBitmapCanvas, TCanvas)
public:
  explicit TBitmapCanvas(TBitmap* ABitmap) : FBitmap(ABitmap) {}
  TRect SurfaceRect() const override;

protected:
  void RequireGraphics() override;
  bool KeepsClipRegion() const override { return true; }

private:
  TBitmap* FBitmap;
};

// A device-independent bitmap (Assign takes bitmaps and any other graphic's
// pixels: opaque ones as pf24bit): pf24bit (rows of B, G, R, each row padded to
// 4 bytes) or pf32bit (B, G, R, A straight alpha); pfDevice is kept as
// pf32bit. ScanLine rows are top-down. Drawing on the canvas changes only
// the pixels drawn. A pf32bit bitmap draws onto a canvas blended by its
// alpha; a pf24bit one draws opaque. SaveToFile writes BMP (24 or 32 bits
// per pixel as the format is); LoadFromFile reads BMP, PNG and JPEG.
class TBitmap : public TGraphic {
  KV_CLASS(TBitmap, TGraphic)
public:
  TBitmap();
  TBitmap(int32_t AWidth, int32_t AHeight);
  ~TBitmap() override;

  int32_t Width() const override { return FWidth; }
  int32_t Height() const override { return FHeight; }
  void SetWidth(int32_t AValue) { SetSize(AValue, FHeight); }
  void SetHeight(int32_t AValue) { SetSize(FWidth, AValue); }
  // Resizes; pixels in both sizes keep their values, new ones are 0.
  void SetSize(int32_t AWidth, int32_t AHeight);
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels (24 to 32 bits gives alpha 255).
  void SetPixelFormat(TPixelFormat AValue);
  TAlphaFormat AlphaFormat() const { return FAlphaFormat; }
  void SetAlphaFormat(TAlphaFormat AValue) { FAlphaFormat = AValue; }
  // The first byte of row ARow (top-down); EInvalidGraphicOperation
  // "Scan line index out of range" outside the rows.
  uint8_t* ScanLine(int32_t ARow);
  int32_t RowBytes() const;
  TCanvas* Canvas() const { return FCanvas; }
  void Assign(TPersistent* ASource) override;

  CXImage AsCXImage() const override;
  // A 32-bit Canvexa bitmap of the pixels (pf24bit: alpha 255).
  CXBitmap ToCXBitmap() const;
  // Takes the pixels and size of a Canvexa image as pf32bit.
  void AssignCXImage(const TCXImage& AImage);

  // Writes BMP. Reads BMP, PNG and JPEG (Canvexa), GIF and ICO (Qt; the
  // first image); a damaged file raises.
  void SaveToStream(TStream& AStream) override;
  void LoadFromStream(TStream& AStream) override;
  // The encoded bytes of the pixels in a Canvexa format ("png", "bmp", "jpg").
  std::vector<uint8_t> Encode(const String& AFormat) const;

  // Layer use: the canvas's drawing session begins and ends.
  void BeginCanvas();
  void EndCanvas() const;

private:
  void Reallocate(int32_t AWidth, int32_t AHeight, TPixelFormat AFormat);
  std::vector<uint8_t> BmpBytes() const;
  int32_t BytesPerPixel() const { return FPixelFormat == pf24bit ? 3 : 4; }

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  TAlphaFormat FAlphaFormat = afIgnored;
  std::vector<uint8_t> FRows; // top-down
  TBitmapCanvas* FCanvas;
  // While the canvas draws: the pixels as a 32-bit image (pf32bit: moved in).
  mutable CXImage FDrawing;
};

// ---------------------------------------------------------------------------
// Icons and pictures.

// An icon: 32-bit pixels with alpha, read from and written as ICO (the first
// image of a file holding several).
class TIcon : public TGraphic {
  KV_CLASS(TIcon, TGraphic)
public:
  int32_t Width() const override { return FImage ? FImage->GetWidth() : 0; }
  int32_t Height() const override { return FImage ? FImage->GetHeight() : 0; }
  bool Transparent() const override { return true; }
  CXImage AsCXImage() const override { return FImage; }
  void LoadFromStream(TStream& AStream) override;
  void SaveToStream(TStream& AStream) override;
  // Takes another icon, or a bitmap's pixels.
  void Assign(TPersistent* ASource) override;

private:
  CXImage FImage;
};

// A picture: owns at most one graphic of whichever class a file needs
// (.bmp, .png, .gif, .tif, .tiff: TBitmap; .jpg, .jpeg: TJPEGImage; .ico:
// TIcon). OnChange follows every change of the picture or its graphic.
class TPicture : public TPersistent {
  KV_CLASS(TPicture, TPersistent)
public:
  TPicture() = default;
  ~TPicture() override;

  TGraphic* Graphic() const { return FGraphic; }
  // Holds a copy of AGraphic (nil: none).
  void SetGraphic(TGraphic* AGraphic);
  // The graphic as a bitmap: one replaces a graphic of another class (its
  // pixels drawn in), so asking changes the picture; HasNonEmptyBitmap asks
  // without changing anything.
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* AValue) { SetGraphic(AValue); }
  TIcon* Icon();
  bool HasNonEmptyBitmap() const;
  int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }
  bool Empty() const { return !FGraphic || FGraphic->Empty(); }

  // EInvalidGraphic "Unknown picture file extension (.xyz)" for others; a
  // file that fails to read leaves the picture as it was.
  void LoadFromFile(const String& AFileName);
  // By extension (.png .jpg .jpeg .tif .tiff .gif), else as the graphic's own; none: EInvalidGraphic.
  void SaveToFile(const String& AFileName);
  // Takes a picture's or a graphic's copy (nil clears).
  void Assign(TPersistent* ASource) override;

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& AValue) { FOnChange = AValue; }

private:
  void Replace(TGraphic* AGraphic);
  void Changed(TObject* ASender);

  TGraphic* FGraphic = nullptr;
  TNotifyEvent FOnChange;
};

KV_EXCEPTION(EInvalidGraphic, Exception, "Invalid graphic")

// ---------------------------------------------------------------------------
// Device-independent bitmaps: the header of the platform's DIB calls.

struct BITMAPINFOHEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0; // below zero: rows top-down
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
struct RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
enum : uint32_t { BI_RGB = 0, DIB_RGB_COLORS = 0, SRCCOPY = 0x00CC0020 };

// The bitmap's rows AStart .. AStart + ALines - 1 (counted from the bottom
// for a bottom-up header, from the top for a top-down one) into ABits, as
// the header's 24 or 32 bits per pixel (rows padded to 4 bytes; 32 bits
// carry the alpha). Nil ABits fills in the header (size, 32 bits, image
// size) only. Answers the rows copied, 0 on failure (other bit counts, a
// compression).
int32_t GetDIBits(TBitmap* ABitmap, uint32_t AStart, uint32_t ALines, void* ABits, BITMAPINFO* AInfo,
                  uint32_t AUsage = DIB_RGB_COLORS);
// The reverse: rows of ABits into the bitmap (24-bit rows give alpha 255 in
// a pf32bit bitmap).
int32_t SetDIBits(TBitmap* ABitmap, uint32_t AStart, uint32_t ALines, const void* ABits, const BITMAPINFO* AInfo,
                  uint32_t AUsage = DIB_RGB_COLORS);
// Draws the source rectangle of a 24- or 32-bit DIB (source Y counted from
// the bottom for bottom-up rows, as the platform counts) stretched into the
// destination rectangle of the device context's canvas, opaque. Answers the
// rows drawn, 0 on failure.
int32_t StretchDIBits(HDC ADC, int32_t XDest, int32_t YDest, int32_t ADestWidth, int32_t ADestHeight, int32_t XSrc,
                      int32_t YSrc, int32_t ASrcWidth, int32_t ASrcHeight, const void* ABits,
                      const BITMAPINFO* AInfo, uint32_t AUsage = DIB_RGB_COLORS, uint32_t ARop = SRCCOPY);

} // namespace Korvane
