// Canvexa: the GDI+ wrapper, drawn with Cairo (text through Pango).
//
// Objects are reference counted (TInterfacedObject) and held through
// CXGraphics, CXBrush, CXPen, ... (Ref<T>). GDI+'s semantics are kept:
// bitmaps hold straight-alpha B,G,R,A bytes; angles are degrees clockwise on
// screen; transforms are prepended unless appended is asked for; dash lengths
// are multiples of the pen width; rejected parameters raise ECXException.
// A graphics object belongs to one thread at a time; text may be measured and
// drawn on several threads at once (each thread keeps its own Pango state).
// A NUL inside a text is measured, drawn and outlined as a space.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Canvexa.Types.h"
#include "System.Classes.h"
#include "System.h"

using cairo_t = struct _cairo;
using cairo_surface_t = struct _cairo_surface;
using cairo_pattern_t = struct _cairo_pattern;

namespace Korvane {

class TCXGraphics;

// A new drawing object held from the start: New<TCXPen>(AColor, AWidth).
template <class T, class... A> Ref<T> New(A&&... AArgs) { return Ref<T>(T::Create(std::forward<A>(AArgs)...)); }

// ---------------------------------------------------------------------------
// Images: 32-bit straight-alpha pixels (B, G, R, A bytes, as GDI+ locks them).

struct TCXImageCodecInfo {
  String FormatDescription; // "PNG", "JPEG", "BMP", "GIF", "TIFF"
  String MimeType;          // "image/png", ...
  String FilenameExtension; // "*.PNG"
};

class TCXImage : public TInterfacedObject {
  KV_CLASS(TCXImage, TInterfacedObject)
public:
  // Largest side and pixel count an image may have; larger ones are refused
  // before anything is allocated (a file's declared size is checked right after
  // its header). Decoding raises ECXException on a damaged or truncated file; the
  // JPEG decoder's own working memory is capped as well. Cairo draws images of
  // at most 32767 pixels a side: one of 32768 is kept, read and written, but
  // drawing it, drawing on it or caching it raises ECXException.
  static constexpr int32_t MaxSide = 32768;
  static constexpr int64_t MaxPixels = int64_t(1) << 28;

  TCXImage(int32_t AWidth, int32_t AHeight, TCXPixelFormat AFormat = PixelFormat32bppARGB);
  static Ref<TCXImage> FromFile(const String& AFileName);
  static Ref<TCXImage> FromStream(TStream& AStream);
  static Ref<TCXImage> FromBytes(std::span<const uint8_t> ABytes);

  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  TCXPixelFormat GetPixelFormat() const { return FFormat; }
  // Straight-alpha pixels, row after row, 4 bytes each (B, G, R, A).
  uint8_t* Scan0() {
    if (FClear.load(std::memory_order_relaxed)) FClear.store(false, std::memory_order_relaxed);
    return FPixels.data();
  }
  const uint8_t* Scan0() const { return FPixels.data(); }
  // Whether every pixel is still the transparent black a new 32bppARGB image
  // starts with (nothing reached it through Scan0 or SetPixel since): a
  // drawing session on it then starts from a clear surface, converting nothing.
  bool IsClear() const { return FClear.load(std::memory_order_relaxed); }
  int32_t Stride() const { return FWidth * 4; }

  TAlphaColor GetPixel(int32_t AX, int32_t AY) const;
  void SetPixel(int32_t AX, int32_t AY, TAlphaColor AColor);

  // Save by encoder: a format name ("png", "jpg"/"jpeg", "bmp") or a MIME
  // type ("image/png"); an empty name saves BMP.
  void Save(const String& AFileName, const String& AFormat = "", int32_t AQuality = 90) const;
  void Save(TStream& AStream, const String& AFormat = "", int32_t AQuality = 90) const;
  std::vector<uint8_t> SaveToBytes(const String& AFormat = "", int32_t AQuality = 90) const;

  static std::vector<TCXImageCodecInfo> GetImageEncoders();
  static std::vector<TCXImageCodecInfo> GetImageDecoders();

  Ref<TCXImage> Clone() const;

private:
  friend class TCXGraphics;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TCXPixelFormat FFormat = PixelFormat32bppARGB;
  std::vector<uint8_t> FPixels;
  std::atomic<bool> FClear{false};
};
using CXImage = Ref<TCXImage>;

class TCXBitmap : public TCXImage {
  KV_CLASS(TCXBitmap, TCXImage)
public:
  using TCXImage::TCXImage;
  // From raw 0xAARRGGBB words, row after row.
  static Ref<TCXBitmap> FromARGB(int32_t AWidth, int32_t AHeight, std::span<const uint32_t> AColors);
};
using CXBitmap = Ref<TCXBitmap>;

// A bitmap converted once for drawing (GDI+'s cached bitmap): DrawCachedBitmap
// paints it as DrawImage paints the bitmap at its own size, without the
// conversion each DrawImage makes. Later changes of the bitmap's pixels do
// not reach it. One whose outermost pixels are all clear draws through a
// turning transform as that bitmap sampled with nothing beyond it, which
// differs from DrawImage only by the fraction of a level its clear edge gives.
class TCXCachedBitmap : public TInterfacedObject {
  KV_CLASS(TCXCachedBitmap, TInterfacedObject)
public:
  explicit TCXCachedBitmap(const TCXImage& AImage);
  // The picture drawn so far on a graphics session, taken as it stands on its
  // surface: for a 32bppARGB bitmap the same pixels as a cached bitmap made of
  // it after the next Flush, without converting them there and back.
  explicit TCXCachedBitmap(const TCXGraphics& AGraphics);
  // Adopts a reference to a premultiplied ARGB32 surface that no one draws on any more.
  TCXCachedBitmap(cairo_surface_t* ASurface, std::in_place_t);
  ~TCXCachedBitmap() override;
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  // Its pixels as a new straight-alpha 32bppARGB bitmap: the bitmap a
  // graphics session on a clear one of its size writes back, drawn the same.
  Ref<TCXBitmap> ToBitmap() const;

private:
  friend class TCXGraphics;
  void FindClearBorder();
  cairo_surface_t* FSurface;
  int32_t FWidth, FHeight;
  bool FClearBorder;
};
using CXCachedBitmap = Ref<TCXCachedBitmap>;

// ---------------------------------------------------------------------------
// Paths: points and GDI+ point types (start, line, Bézier; close flag).

enum : uint8_t {
  PathPointTypeStart = 0, PathPointTypeLine = 1, PathPointTypeBezier = 3, PathPointTypePathTypeMask = 7,
  PathPointTypeCloseSubpath = 0x80
};

class TCXFontFamily;
class TCXStringFormat;

class TCXGraphicsPath : public TInterfacedObject {
  KV_CLASS(TCXGraphicsPath, TInterfacedObject)
public:
  explicit TCXGraphicsPath(TCXFillMode AFillMode = FillModeAlternate) : FFillMode(AFillMode) {}

  TCXFillMode GetFillMode() const { return FFillMode; }
  void SetFillMode(TCXFillMode AMode) { FFillMode = AMode; }
  void Reset();
  void StartFigure() { FNewFigure = true; }
  void CloseFigure();
  void CloseAllFigures();

  // Open shapes join the current figure with a line from its last point.
  void AddLine(float X1, float Y1, float X2, float Y2);
  void AddLines(std::span<const TPointF> APoints);
  void AddArc(float X, float Y, float W, float H, float AStartAngle, float ASweepAngle);
  void AddBezier(TPointF P1, TPointF P2, TPointF P3, TPointF P4);
  void AddBeziers(std::span<const TPointF> APoints);
  void AddCurve(std::span<const TPointF> APoints, float ATension = 0.5f);
  // Closed shapes make figures of their own.
  void AddClosedCurve(std::span<const TPointF> APoints, float ATension = 0.5f);
  void AddRectangle(const TCXRectF& ARect);
  void AddEllipse(float X, float Y, float W, float H);
  void AddPolygon(std::span<const TPointF> APoints);
  void AddPie(float X, float Y, float W, float H, float AStartAngle, float ASweepAngle);
  void AddPath(const TCXGraphicsPath& APath, bool AConnect);
  // Outline text; AEmSize in world units, the layout from the origin. Each
  // glyph's points are where they are, however far out or long the text is
  // (within what a float holds there), but in an underlined or struck-out
  // text longer than 2^21 pixels (outlined whole, as Pango places it).
  void AddString(const String& AText, const String& AFamily, int32_t AStyle, float AEmSize, TPointF AOrigin,
                 const TCXStringFormat* AFormat = nullptr);
  void AddString(const String& AText, const String& AFamily, int32_t AStyle, float AEmSize,
                 const TCXRectF& ALayout, const TCXStringFormat* AFormat = nullptr);
  // As AddString, outlining only the glyphs within an em of AShown (path
  // coordinates; a drawing's clip there), at the places they have in the
  // whole outline: a long text seen through a small clip costs the glyphs
  // that show. Underlined or struck-out text is outlined whole (its lines
  // span it).
  void AddStringShown(const String& AText, const String& AFamily, int32_t AStyle, float AEmSize,
                      const TCXRectF& ALayout, const TCXStringFormat* AFormat, const TCXRectF& AShown);

  void Transform(const TCXMatrix& AMatrix);
  void Flatten(const TCXMatrix* AMatrix = nullptr, float AFlatness = 0.25f);
  TCXRectF GetBounds(const TCXMatrix* AMatrix = nullptr) const;
  bool IsVisible(float X, float Y) const;
  bool IsOutlineVisible(float X, float Y, const class TCXPen& APen) const;

  int32_t GetPointCount() const { return int32_t(FPoints.size()); }
  const std::vector<TPointF>& Points() const { return FPoints; }
  const std::vector<uint8_t>& Types() const { return FTypes; }
  Ref<TCXGraphicsPath> Clone() const;

  // How a path beyond Cairo's coordinate range is replayed: not at all, as
  // the area it covers, or as what a stroke of it shows.
  enum TReplay { ReplayExact, ReplayArea, ReplayStroke };

  // Replays the path on a Cairo context. A path with a point that is not
  // finite is not replayed at all; nor is one with a point beyond Cairo's
  // coordinate range (2^23 device pixels): Cairo cannot hold it, and its
  // curves flattened from such points ran its recursion out of stack. With
  // ReplayArea (the path is filled, clipped to or excluded, or a region's
  // shape) such a path is replayed flattened in device space and cut to 2^22
  // pixels about the origin, the area it covers there unchanged. With
  // ReplayStroke (the context holds the pen: width, miter limit, dashes) it
  // is replayed flattened in device space, its runs outside a box about the
  // clip, past the pen's reach, laid along the box's edge and lengthened
  // there by what keeps the dashes in phase: the stroke shows as before
  // inside the box. Paths within the range are replayed as they are.
  // With AReach (user units, 0 or more) a figure is left out whose points,
  // grown by the reach, lie wholly outside the clip: what it fills or
  // strokes draws nothing there (a closed figure winds 0 times round a point
  // outside its box; Cairo's smoothing of a row may move by up to a
  // sixteenth of coverage), so a path far larger than the target costs what
  // the target shows. The whole path's box is tested first: a path wholly
  // inside the clip is replayed at no cost beyond that test, one wholly
  // outside not at all. Returns whether the path (its points all finite)
  // reaches beyond the range.
  bool Emit(cairo_t* ACr, double AReach = -1, TReplay AAs = ReplayExact) const;

private:
  // The ReplayArea and ReplayStroke replays of a path beyond Cairo's range.
  void EmitCut(cairo_t* ACr) const;
  void EmitStrokeCut(cairo_t* ACr) const;
  // Replays the path on a scratch context for a hit test at (X, Y): as it
  // is, or, the path or the point beyond Cairo's range, as AAs replays it
  // about the point (the context's origin moved there).
  void EmitQuery(cairo_t* ACr, float X, float Y, TReplay AAs) const;
  void AddPoint(TPointF APoint, uint8_t AType);
  void BeginOpen(TPointF AFirst); // joins or starts a figure at AFirst
  void AppendArcBeziers(float X, float Y, float W, float H, float AStart, float ASweep, bool AJoin);
  void AppendFromCairo(cairo_t* ACr);
  // The outline of a text (AShown: only the glyphs near it).
  void OutlineString(const String& AText, const String& AFamily, int32_t AStyle, float AEmSize, const TCXRectF& R,
                     const TCXStringFormat* AFormat, const TCXRectF* AShown);

  TCXFillMode FFillMode;
  std::vector<TPointF> FPoints;
  std::vector<uint8_t> FTypes;
  bool FNewFigure = true;
};
using CXGraphicsPath = Ref<TCXGraphicsPath>;

// A region: the infinite plane, a rectangle or a path, combined with further
// shapes by GDI+'s combine modes. The shapes are kept as given (in world
// units) and evaluated per point by IsVisible, or per pixel (not anti-aliased)
// when a graphics fills or clips with the region.
class TCXRegion : public TInterfacedObject {
  KV_CLASS(TCXRegion, TInterfacedObject)
public:
  // One combination: the operand is a path, a region, or (neither) the plane.
  struct TStep {
    TCXCombineMode Mode;
    Ref<TCXGraphicsPath> Path;
    Ref<TCXRegion> Region;
  };

  TCXRegion() { MakeInfinite(); }
  explicit TCXRegion(const TCXRectF& ARect);
  explicit TCXRegion(const TCXGraphicsPath& APath);
  Ref<TCXRegion> Clone() const;

  void MakeInfinite();
  void MakeEmpty();
  void Combine(const TCXRectF& ARect, TCXCombineMode AMode);
  void Combine(const TCXGraphicsPath& APath, TCXCombineMode AMode);
  void Combine(const TCXRegion& ARegion, TCXCombineMode AMode);
  void Intersect(const TCXRectF& ARect) { Combine(ARect, CombineModeIntersect); }
  void Intersect(const TCXGraphicsPath& APath) { Combine(APath, CombineModeIntersect); }
  void Intersect(const TCXRegion& ARegion) { Combine(ARegion, CombineModeIntersect); }
  void Union(const TCXRectF& ARect) { Combine(ARect, CombineModeUnion); }
  void Union(const TCXGraphicsPath& APath) { Combine(APath, CombineModeUnion); }
  void Union(const TCXRegion& ARegion) { Combine(ARegion, CombineModeUnion); }
  void Xor(const TCXRectF& ARect) { Combine(ARect, CombineModeXor); }
  void Xor(const TCXGraphicsPath& APath) { Combine(APath, CombineModeXor); }
  void Xor(const TCXRegion& ARegion) { Combine(ARegion, CombineModeXor); }
  void Exclude(const TCXRectF& ARect) { Combine(ARect, CombineModeExclude); }
  void Exclude(const TCXGraphicsPath& APath) { Combine(APath, CombineModeExclude); }
  void Exclude(const TCXRegion& ARegion) { Combine(ARegion, CombineModeExclude); }
  // The operand without this region.
  void Complement(const TCXRectF& ARect) { Combine(ARect, CombineModeComplement); }
  void Complement(const TCXGraphicsPath& APath) { Combine(APath, CombineModeComplement); }
  void Complement(const TCXRegion& ARegion) { Combine(ARegion, CombineModeComplement); }
  void Transform(const TCXMatrix& AMatrix);

  bool IsInfinite() const;
  // The region's only shape when it is one path, else nullptr.
  const TCXGraphicsPath* SinglePath() const;
  bool IsVisible(float X, float Y) const;
  const std::vector<TStep>& Steps() const { return FSteps; }

private:
  void Append(TStep AStep);
  std::vector<TStep> FSteps; // the first one replaces
};
using CXRegion = Ref<TCXRegion>;

// ---------------------------------------------------------------------------
// Brushes.

class TCXBrush : public TInterfacedObject {
  KV_CLASS(TCXBrush, TInterfacedObject)
public:
  virtual TCXBrushType GetType() const = 0;
  // A new Cairo pattern in world space; ADeviceFromWorld is the graphics'
  // transform, ARenderingOrigin the device-space origin of hatches.
  virtual cairo_pattern_t* MakePattern(const TCXMatrix& ADeviceFromWorld, TPoint ARenderingOrigin) const = 0;
};
using CXBrush = Ref<TCXBrush>;

class TCXSolidBrush : public TCXBrush {
  KV_CLASS(TCXSolidBrush, TCXBrush)
public:
  explicit TCXSolidBrush(TAlphaColor AColor) : FColor(AColor) {}
  TCXBrushType GetType() const override { return BrushTypeSolidColor; }
  TAlphaColor GetColor() const { return FColor; }
  void SetColor(TAlphaColor AColor) { FColor = AColor; }
  cairo_pattern_t* MakePattern(const TCXMatrix&, TPoint) const override;

private:
  TAlphaColor FColor;
};

class TCXHatchBrush : public TCXBrush {
  KV_CLASS(TCXHatchBrush, TCXBrush)
public:
  TCXHatchBrush(TCXHatchStyle AStyle, TAlphaColor AFore, TAlphaColor ABack = 0xFF000000);
  TCXBrushType GetType() const override { return BrushTypeHatchFill; }
  TCXHatchStyle GetHatchStyle() const { return FStyle; }
  TAlphaColor GetForegroundColor() const { return FFore; }
  TAlphaColor GetBackgroundColor() const { return FBack; }
  // The 8 rows of a style's 8x8 pattern; bit 7 of a row is its leftmost pixel.
  static const uint8_t* PatternOf(TCXHatchStyle AStyle);
  cairo_pattern_t* MakePattern(const TCXMatrix&, TPoint ARenderingOrigin) const override;

private:
  TCXHatchStyle FStyle;
  TAlphaColor FFore, FBack;
};

// Shared by the brushes that carry a transform and a wrap mode.
class TCXTransformedBrush : public TCXBrush {
  KV_CLASS(TCXTransformedBrush, TCXBrush)
public:
  const TCXMatrix& GetTransform() const { return FTransform; }
  void SetTransform(const TCXMatrix& AMatrix) { FTransform = AMatrix; }
  void ResetTransform() { FTransform.Reset(); }
  void TranslateTransform(float DX, float DY, TCXMatrixOrder AOrder = MatrixOrderPrepend) {
    FTransform.Translate(DX, DY, AOrder);
  }
  void ScaleTransform(float SX, float SY, TCXMatrixOrder AOrder = MatrixOrderPrepend) {
    FTransform.Scale(SX, SY, AOrder);
  }
  void RotateTransform(float ADegrees, TCXMatrixOrder AOrder = MatrixOrderPrepend) {
    FTransform.Rotate(ADegrees, AOrder);
  }
  void MultiplyTransform(const TCXMatrix& AMatrix, TCXMatrixOrder AOrder = MatrixOrderPrepend) {
    FTransform.Multiply(AMatrix, AOrder);
  }
  TCXWrapMode GetWrapMode() const { return FWrapMode; }
  virtual void SetWrapMode(TCXWrapMode AMode);

protected:
  TCXMatrix FTransform;
  TCXWrapMode FWrapMode = WrapModeTile;
};

class TCXTextureBrush : public TCXTransformedBrush {
  KV_CLASS(TCXTextureBrush, TCXTransformedBrush)
public:
  explicit TCXTextureBrush(const CXImage& AImage, TCXWrapMode AWrapMode = WrapModeTile);
  TCXBrushType GetType() const override { return BrushTypeTextureFill; }
  const CXImage& GetImage() const { return FImage; }
  cairo_pattern_t* MakePattern(const TCXMatrix&, TPoint) const override;

private:
  CXImage FImage;
};

// What linear and path gradients share: blend, interpolation colours, gamma.
class TCXGradientBrush : public TCXTransformedBrush {
  KV_CLASS(TCXGradientBrush, TCXTransformedBrush)
public:
  // Positions from 0 to 1, first 0, last 1, at least two; factors in [0, 1].
  void SetBlend(std::span<const float> AFactors, std::span<const float> APositions);
  TCXBlend GetBlend() const { return FBlend; }
  void SetInterpolationColors(std::span<const TAlphaColor> AColors, std::span<const float> APositions);
  std::vector<TCXInterpolationColor> GetInterpolationColors() const { return FPresets; }
  void SetBlendBellShape(float AFocus, float AScale = 1.0f);
  void SetBlendTriangularShape(float AFocus, float AScale = 1.0f);
  bool GetGammaCorrection() const { return FGamma; }
  void SetGammaCorrection(bool AValue) { FGamma = AValue; }
  // The colour at t in [0, 1] from the start colour to the end colour.
  TAlphaColor ColorAt(float T) const;

protected:
  virtual TAlphaColor StartColor() const = 0;
  virtual TAlphaColor EndColor() const = 0;
  // Colour stops (offset 0..1, straight colour) over the whole ramp.
  std::vector<std::pair<double, TAlphaColor>> Stops() const;

  TCXBlend FBlend;
  std::vector<TCXInterpolationColor> FPresets;
  bool FGamma = false;
};

class TCXLinearGradientBrush : public TCXGradientBrush {
  KV_CLASS(TCXLinearGradientBrush, TCXGradientBrush)
public:
  TCXLinearGradientBrush(TPointF AP1, TPointF AP2, TAlphaColor AColor1, TAlphaColor AColor2);
  TCXLinearGradientBrush(const TCXRectF& ARect, TAlphaColor AColor1, TAlphaColor AColor2,
                         TCXLinearGradientMode AMode);
  TCXLinearGradientBrush(const TCXRectF& ARect, TAlphaColor AColor1, TAlphaColor AColor2, float AAngle,
                         bool AIsAngleScalable = false);
  TCXBrushType GetType() const override { return BrushTypeLinearGradient; }
  void SetLinearColors(TAlphaColor AColor1, TAlphaColor AColor2) { FColor1 = AColor1; FColor2 = AColor2; }
  TAlphaColor GetColor1() const { return FColor1; }
  TAlphaColor GetColor2() const { return FColor2; }
  const TCXRectF& GetRectangle() const { return FRect; }
  void SetWrapMode(TCXWrapMode AMode) override; // clamp is refused, as GDI+ refuses it
  cairo_pattern_t* MakePattern(const TCXMatrix&, TPoint) const override;

protected:
  TAlphaColor StartColor() const override { return FColor1; }
  TAlphaColor EndColor() const override { return FColor2; }

private:
  void SetupAngle(float AAngle, bool AScalable);
  TCXRectF FRect;
  TAlphaColor FColor1, FColor2;
  TCXMatrix FBase; // maps the gradient's unit ramp (x from 0 to 1) into world space
};

class TCXPathGradientBrush : public TCXGradientBrush {
  KV_CLASS(TCXPathGradientBrush, TCXGradientBrush)
public:
  explicit TCXPathGradientBrush(std::span<const TPointF> APoints, TCXWrapMode AWrapMode = WrapModeClamp);
  explicit TCXPathGradientBrush(const TCXGraphicsPath& APath);
  TCXBrushType GetType() const override { return BrushTypePathGradient; }
  TAlphaColor GetCenterColor() const { return FCenterColor; }
  void SetCenterColor(TAlphaColor AColor) { FCenterColor = AColor; }
  // One colour per boundary point; fewer repeat the last. More than points is refused.
  void SetSurroundColors(std::span<const TAlphaColor> AColors);
  std::vector<TAlphaColor> GetSurroundColors() const { return FSurround; }
  TPointF GetCenterPoint() const { return FCenter; }
  void SetCenterPoint(TPointF APoint) { FCenter = APoint; }
  void SetFocusScales(float SX, float SY) { FFocusX = SX; FFocusY = SY; }
  TCXRectF GetRectangle() const;
  const std::vector<TPointF>& Boundary() const { return FBoundary; }
  cairo_pattern_t* MakePattern(const TCXMatrix&, TPoint) const override;

protected:
  // For a path gradient the ramp runs from the boundary (0) to the centre (1).
  TAlphaColor StartColor() const override { return FSurround.empty() ? 0xFFFFFFFF : FSurround[0]; }
  TAlphaColor EndColor() const override { return FCenterColor; }

private:
  TAlphaColor SurroundAt(size_t AIndex) const;
  // Where the rings lie from the boundary (0) to the focus outline (1), and
  // the colour of ring T at boundary point AIndex.
  std::vector<double> RingPositions() const;
  TAlphaColor RingColor(size_t AIndex, double T) const;
  // The gradient as a Cairo mesh in brush space, nothing outside the boundary.
  cairo_pattern_t* MakeMesh() const;
  // The same as a radial gradient, for an ellipse with one surround colour and
  // no focus outline, at the device pixels ADeviceFromWorld gives; nil for any other.
  cairo_pattern_t* MakeRadial(const TCXMatrix& ADeviceFromWorld) const;
  // One side of the boundary: a line or a Bézier from point index From to To.
  struct TSegment {
    TPointF P, C1, C2, Q;
    size_t From, To;
  };
  static TSegment LineSegment(TPointF P, TPointF Q, size_t AFrom, size_t ATo);
  std::vector<TPointF> FBoundary;  // the flattened outline (centroid, rectangle)
  std::vector<TSegment> FSegments; // the outline as given (the mesh)
  size_t FPointCount = 0;          // points that surround colours belong to
  std::vector<TAlphaColor> FSurround{0xFFFFFFFF};
  TAlphaColor FCenterColor = 0xFF000000;
  TPointF FCenter;
  float FFocusX = 0, FFocusY = 0;
  std::optional<TCXRectF> FEllipse; // the box of an outline that is one ellipse
};

// ---------------------------------------------------------------------------
// Pens.

class TCXPen : public TInterfacedObject {
  KV_CLASS(TCXPen, TInterfacedObject)
public:
  explicit TCXPen(TAlphaColor AColor, float AWidth = 1.0f);
  explicit TCXPen(const CXBrush& ABrush, float AWidth = 1.0f);
  Ref<TCXPen> Clone() const;

  TAlphaColor GetColor() const { return FColor; }
  void SetColor(TAlphaColor AColor);
  CXBrush GetBrush() const { return FBrush; }
  void SetBrush(const CXBrush& ABrush);
  float GetWidth() const { return FWidth; }
  void SetWidth(float AWidth);
  TCXDashStyle GetDashStyle() const { return FDashStyle; }
  void SetDashStyle(TCXDashStyle AStyle);
  // Lengths in multiples of the pen width, dash and gap alternating; each > 0.
  void SetDashPattern(std::span<const float> ADashes);
  std::vector<float> GetDashPattern() const;
  float GetDashOffset() const { return FDashOffset; }
  void SetDashOffset(float AOffset) { FDashOffset = AOffset; }
  TCXLineJoin GetLineJoin() const { return FLineJoin; }
  void SetLineJoin(TCXLineJoin AJoin) { FLineJoin = AJoin; }
  float GetMiterLimit() const { return FMiterLimit; }
  void SetMiterLimit(float ALimit) { FMiterLimit = ALimit < 1.0f ? 1.0f : ALimit; }
  TCXPenAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TCXPenAlignment AAlignment) { FAlignment = AAlignment; }
  // Bands across the pen as fractions of its width: pairs of (start, end),
  // ascending, within [0, 1].
  void SetCompoundArray(std::span<const float> AValues);
  const std::vector<float>& GetCompoundArray() const { return FCompound; }

  // Sets width, joins and dashes on a Cairo context (not the source).
  void ApplyStroke(cairo_t* ACr, float AWidth) const;

private:
  TAlphaColor FColor = 0xFF000000;
  CXBrush FBrush;
  float FWidth = 1;
  TCXDashStyle FDashStyle = DashStyleSolid;
  std::vector<float> FDashes;
  float FDashOffset = 0;
  TCXLineJoin FLineJoin = LineJoinMiter;
  float FMiterLimit = 10;
  TCXPenAlignment FAlignment = PenAlignmentCenter;
  std::vector<float> FCompound;
};
using CXPen = Ref<TCXPen>;

// ---------------------------------------------------------------------------
// Fonts and text.

// A font's size is any finite one above 0; text is laid out, drawn and
// outlined through Pango with an em of 1/1024 to 65535 pixels (the largest
// FreeType sizes a face to), a smaller or larger one drawn at that bound.
class TCXFont : public TInterfacedObject {
  KV_CLASS(TCXFont, TInterfacedObject)
public:
  TCXFont(const String& AFamily, float AEmSize, int32_t AStyle = FontStyleRegular, TCXUnit AUnit = UnitPoint);
  const String& GetFamily() const { return FFamily; }
  float GetSize() const { return FSize; }
  int32_t GetStyle() const { return FStyle; }
  TCXUnit GetUnit() const { return FUnit; }
  // The em size in pixels at 96 dpi.
  float GetEmPixels() const;
  // Line spacing in pixels (font ascent plus descent plus gap).
  float GetHeight() const;

private:
  String FFamily;
  float FSize;
  int32_t FStyle;
  TCXUnit FUnit;
};
using CXFont = Ref<TCXFont>;

class TCXStringFormat : public TInterfacedObject {
  KV_CLASS(TCXStringFormat, TInterfacedObject)
public:
  explicit TCXStringFormat(int32_t AFlags = 0, int32_t ALanguage = 0) : FFlags(AFlags), FLanguage(ALanguage) {}
  int32_t GetFormatFlags() const { return FFlags; }
  void SetFormatFlags(int32_t AFlags) { FFlags = AFlags; }
  TCXStringAlignment GetAlignment() const { return FAlign; }
  void SetAlignment(TCXStringAlignment A) { FAlign = A; }
  TCXStringAlignment GetLineAlignment() const { return FLineAlign; }
  void SetLineAlignment(TCXStringAlignment A) { FLineAlign = A; }
  TCXStringTrimming GetTrimming() const { return FTrimming; }
  void SetTrimming(TCXStringTrimming T) { FTrimming = T; }
  int32_t GetLanguage() const { return FLanguage; }

private:
  int32_t FFlags;
  int32_t FLanguage;
  TCXStringAlignment FAlign = StringAlignmentNear;
  TCXStringAlignment FLineAlign = StringAlignmentNear;
  TCXStringTrimming FTrimming = StringTrimmingCharacter;
};
using CXStringFormat = Ref<TCXStringFormat>;

// Measures one line of text in pixels: advance width and line height, without
// padding. Replaceable so tests do not depend on font rendering.
using TCXTextMeasurer = std::function<TCXSizeF(const TCXFont& AFont, const String& AText)>;
// Installs a measurer (an empty one restores Pango's); returns the previous one.
TCXTextMeasurer SetCXTextMeasurer(TCXTextMeasurer AMeasurer);
TCXSizeF CXMeasureText(const TCXFont& AFont, const String& AText);

// ---------------------------------------------------------------------------
// The drawing surface.

using TCXGraphicsState = uint32_t;

class TCXGraphics : public TInterfacedObject {
  KV_CLASS(TCXGraphics, TInterfacedObject)
public:
  // Draws on a bitmap; its straight pixels are updated by Flush and at the end
  // (pixels left untouched keep their bytes, colour under alpha 0 included).
  explicit TCXGraphics(const CXImage& AImage);
  // Draws on a Cairo image surface owned by the caller (a canvas).
  explicit TCXGraphics(cairo_surface_t* ASurface);
  // Draws on a clear AWidth x AHeight surface of its own, for a cached bitmap
  // taken by Detach (no straight pixels are kept or written).
  TCXGraphics(int32_t AWidth, int32_t AHeight);
  ~TCXGraphics() override;

  void Flush();
  // Ends the session: writes the drawing back to the bitmap (unless
  // AWriteBack is false, when the bitmap keeps what it held) and hands the
  // surface over as a cached bitmap, without copying it. What is drawn after
  // it reaches neither.
  Ref<TCXCachedBitmap> Detach(bool AWriteBack = true);
  cairo_t* GetContext() const { return FCr; } // the device-context stand-in

  // State.
  TCXGraphicsState Save();
  void Restore(TCXGraphicsState AState);
  int32_t StateDepth() const { return int32_t(FStates.size()); }

  // Transform. SetTransform, ScaleTransform and MultiplyTransform raise
  // ECXException for a result that is singular or not finite; a translation
  // or rotation whose result is not finite (a NaN or infinite amount) is
  // ignored. Either way the world transform stays the last good one.
  TCXMatrix GetTransform() const { return FWorld; }
  void SetTransform(const TCXMatrix& AMatrix);
  void ResetTransform() { SetTransform(TCXMatrix()); }
  void TranslateTransform(float DX, float DY, TCXMatrixOrder AOrder = MatrixOrderPrepend);
  void ScaleTransform(float SX, float SY, TCXMatrixOrder AOrder = MatrixOrderPrepend);
  void RotateTransform(float ADegrees, TCXMatrixOrder AOrder = MatrixOrderPrepend);
  void MultiplyTransform(const TCXMatrix& AMatrix, TCXMatrixOrder AOrder = MatrixOrderPrepend);

  // Quality settings.
  TCXSmoothingMode GetSmoothingMode() const { return FSettings.Smoothing; }
  void SetSmoothingMode(TCXSmoothingMode AMode);
  TCXTextRenderingHint GetTextRenderingHint() const { return FSettings.TextHint; }
  void SetTextRenderingHint(TCXTextRenderingHint AHint) { FSettings.TextHint = AHint; }
  TCXInterpolationMode GetInterpolationMode() const { return FSettings.Interpolation; }
  void SetInterpolationMode(TCXInterpolationMode AMode) { FSettings.Interpolation = AMode; }
  TCXPixelOffsetMode GetPixelOffsetMode() const { return FSettings.PixelOffset; }
  void SetPixelOffsetMode(TCXPixelOffsetMode AMode);
  // Source copy: what is drawn replaces the pixels it covers (blended with
  // them only by its edge's coverage) instead of being laid over them.
  TCXCompositingMode GetCompositingMode() const { return FSettings.Mode; }
  void SetCompositingMode(TCXCompositingMode AMode);
  TCXCompositingQuality GetCompositingQuality() const { return FSettings.Compositing; }
  void SetCompositingQuality(TCXCompositingQuality AQuality) { FSettings.Compositing = AQuality; }
  TPoint GetRenderingOrigin() const { return FSettings.Origin; }
  void SetRenderingOrigin(int32_t X, int32_t Y) { FSettings.Origin = {X, Y}; }

  // Clipping (kept in device space, as GDI+ keeps it).
  void SetClip(const TCXRectF& ARect, TCXCombineMode AMode = CombineModeReplace);
  void SetClip(const TCXGraphicsPath& APath, TCXCombineMode AMode = CombineModeReplace);
  void SetClip(const TCXRegion& ARegion, TCXCombineMode AMode = CombineModeReplace);
  void IntersectClip(const TCXRectF& ARect) { SetClip(ARect, CombineModeIntersect); }
  void ExcludeClip(const TCXRectF& ARect) { SetClip(ARect, CombineModeExclude); }
  void ResetClip();
  TCXRectF GetClipBounds() const;
  // The part of a picture of AWidth x AHeight pixels, laid with its corner
  // at the origin of the present transform, that the clip can show: whole
  // pixels and APad more around, within the picture, at least one pixel of
  // a picture that has any. A control's cached picture holds only this part
  // (a huge control costs what shows of it) and is made anew when a later
  // paint shows more than it holds (Covers).
  TCXRect ShownPart(int32_t AWidth, int32_t AHeight, int32_t APad = 2) const;
  static bool Covers(const TCXRect& AHave, const TCXRect& AWant) {
    return AHave.Width > 0 && AHave.Height > 0 && AWant.X >= AHave.X && AWant.Y >= AHave.Y &&
           int64_t(AWant.X) + AWant.Width <= int64_t(AHave.X) + AHave.Width &&
           int64_t(AWant.Y) + AWant.Height <= int64_t(AHave.Y) + AHave.Height;
  }
  bool IsVisible(float X, float Y) const;

  // Fills. A rectangle whose corner is not finite fills nothing, as a path
  // with such a point does (see TCXGraphicsPath::Emit).
  void Clear(TAlphaColor AColor);
  void FillRectangle(const TCXBrush& ABrush, const TCXRectF& ARect);
  void FillRectangle(const TCXBrush& ABrush, float X, float Y, float W, float H);
  void FillEllipse(const TCXBrush& ABrush, float X, float Y, float W, float H);
  void FillPolygon(const TCXBrush& ABrush, std::span<const TPointF> APoints, TCXFillMode AMode = FillModeAlternate);
  void FillPie(const TCXBrush& ABrush, float X, float Y, float W, float H, float AStart, float ASweep);
  void FillClosedCurve(const TCXBrush& ABrush, std::span<const TPointF> APoints, float ATension = 0.5f);
  void FillPath(const TCXBrush& ABrush, const TCXGraphicsPath& APath);
  void FillRegion(const TCXBrush& ABrush, const TCXRegion& ARegion);

  // Outlines.
  void DrawLine(const TCXPen& APen, float X1, float Y1, float X2, float Y2);
  void DrawLines(const TCXPen& APen, std::span<const TPointF> APoints);
  void DrawRectangle(const TCXPen& APen, float X, float Y, float W, float H);
  void DrawEllipse(const TCXPen& APen, float X, float Y, float W, float H);
  void DrawArc(const TCXPen& APen, float X, float Y, float W, float H, float AStart, float ASweep);
  void DrawPie(const TCXPen& APen, float X, float Y, float W, float H, float AStart, float ASweep);
  void DrawPolygon(const TCXPen& APen, std::span<const TPointF> APoints);
  void DrawBezier(const TCXPen& APen, TPointF P1, TPointF P2, TPointF P3, TPointF P4);
  void DrawCurve(const TCXPen& APen, std::span<const TPointF> APoints, float ATension = 0.5f);
  void DrawClosedCurve(const TCXPen& APen, std::span<const TPointF> APoints, float ATension = 0.5f);
  void DrawPath(const TCXPen& APen, const TCXGraphicsPath& APath);

  // Images. A 5x5 colour matrix (rows: R, G, B, A, offset) may recolour the
  // source. A source rectangle that is empty or not finite raises
  // ECXException; a destination that is empty, not finite or (three points) on
  // one line draws nothing.
  using TColorMatrix = float[5][5];
  void DrawImage(const TCXImage& AImage, float X, float Y);
  void DrawImage(const TCXImage& AImage, const TCXRectF& ADest);
  void DrawImage(const TCXImage& AImage, const TCXRectF& ADest, const TCXRectF& ASource,
                 const TColorMatrix* AColorMatrix = nullptr);
  // Three points: upper-left, upper-right and lower-left of the destination.
  void DrawImage(const TCXImage& AImage, std::span<const TPointF> ADestPoints);
  void DrawImageWithOpacity(const TCXImage& AImage, const TCXRectF& ADest, float AOpacity);
  // The cached bitmap at (X, Y), through the world transform and the clip.
  void DrawCachedBitmap(const TCXCachedBitmap& ABitmap, float X, float Y);

  // Text. A line placed at no finite point is not drawn. One whose start
  // lies beyond Cairo's coordinate range (2^23 device pixels), or longer
  // than Pango's units reach (2^21 pixels), draws its glyphs within an em of
  // the clip where they are.
  void DrawString(const String& AText, const TCXFont& AFont, TPointF AOrigin, const TCXStringFormat* AFormat,
                  const TCXBrush& ABrush);
  void DrawString(const String& AText, const TCXFont& AFont, const TCXRectF& ALayout,
                  const TCXStringFormat* AFormat, const TCXBrush& ABrush);
  // The box GDI+ reports: the laid-out lines (wrapped in the box unless the
  // format says no wrap, cut to the lines the box shows, the last one trimmed
  // as the format says) plus 1/6 em padding each side; their width is the
  // widest line's without trailing white space. ACodepointsFitted receives
  // the code points laid out (line breaks included), ALinesFilled the lines.
  TCXRectF MeasureString(const String& AText, const TCXFont& AFont, const TCXRectF& ALayout,
                         const TCXStringFormat* AFormat = nullptr, int32_t* ACodepointsFitted = nullptr,
                         int32_t* ALinesFilled = nullptr) const;
  TCXSizeF MeasureString(const String& AText, const TCXFont& AFont, TCXSizeF ALayoutSize = {1000, 1000},
                         const TCXStringFormat* AFormat = nullptr) const;
  // The box of the characters [AFirst, AFirst + ALength) (counted in code
  // points) of the text laid out in ALayout, as it is drawn.
  TCXRectF MeasureCharacterRange(const String& AText, const TCXFont& AFont, const TCXRectF& ALayout,
                                 const TCXStringFormat* AFormat, int32_t AFirst, int32_t ALength) const;

private:
  struct TSettings {
    TCXSmoothingMode Smoothing = SmoothingModeDefault;
    TCXTextRenderingHint TextHint = TextRenderingHintSystemDefault;
    TCXInterpolationMode Interpolation = InterpolationModeDefault;
    TCXPixelOffsetMode PixelOffset = PixelOffsetModeDefault;
    TCXCompositingQuality Compositing = CompositingQualityDefault;
    TCXCompositingMode Mode = CompositingModeSourceOver;
    TPoint Origin;
  };
  struct TSaved {
    TCXGraphicsState Token;
    TSettings Settings;
    TCXMatrix World;
    Ref<TCXRegion> Clip;
    std::shared_ptr<cairo_surface_t> Mask;
  };
  void Init(cairo_surface_t* ASurface);
  void TakeSnapshot(cairo_surface_t* ASurface);
  // Flush's work; the last one (AFinal) takes no snapshot for later ones.
  void WriteBack(bool AFinal);
  void ApplyMatrix();
  void ApplyAntialias();
  TCXMatrix DeviceFromWorld() const;
  void FillCurrent(const TCXBrush& ABrush, TCXFillMode AMode);
  void StrokePath(const TCXPen& APen, const TCXGraphicsPath& APath);
  void StrokeUnmasked(const TCXPen& APen, const TCXGraphicsPath& APath);
  void CombineClip(const TCXRegion& AShape, TCXCombineMode AMode);
  void CairoClip(const TCXGraphicsPath* APath, TCXCombineMode AMode);
  // Runs ADraw so that it paints through the clip mask, when there is one.
  template <class F> void ThroughClip(F&& ADraw);
  void PaintImage(const TCXImage& AImage, const TCXRectF& ADest, const TCXRectF& ASource, double AOpacity);
  void PaintSurface(cairo_surface_t* ASurface, const TCXRectF& ADest, const TCXRectF& ASource, double AOpacity);
  void LayoutText(const String& AText, const TCXFont& AFont, const TCXRectF& ALayout, bool AHasBox,
                  const TCXStringFormat* AFormat, const TCXBrush& ABrush);
  // Where the text starts (top left) within ALayout, after padding and alignment.
  TPointF TextOrigin(const TCXFont& AFont, TCXSizeF ATextSize, const TCXRectF& ALayout, bool AHasBox,
                     const TCXStringFormat* AFormat) const;

  CXImage FImage;
  std::vector<uint32_t> FSnapshot; // the premultiplied pixels as last written back
  bool FFresh = false;             // no write-back yet on a clear image: the snapshot is all clear
  cairo_surface_t* FSurface = nullptr;
  cairo_t* FCr = nullptr;
  TCXMatrix FWorld;
  TSettings FSettings;
  std::vector<TSaved> FStates;
  TCXGraphicsState FNextToken = 1;
  // The clip in device space (nullptr: none). Replace, intersect and exclude
  // are also Cairo's clip; after a union, xor or complement the whole clip is
  // an A8 mask the drawing is painted through (and Cairo's clip holds the
  // intersections and exclusions made since).
  Ref<TCXRegion> FClip;
  std::shared_ptr<cairo_surface_t> FMask;
};
using CXGraphics = Ref<TCXGraphics>;

} // namespace Korvane
