// The drawing surface: GDI+ graphics state, transforms, clipping, fills,
// outlines and images over a Cairo context.
#include <cmath>
#include <cstring>

#include "Canvexa.Cairo.h"

namespace Korvane {

// Draws shapes and images through one Cairo context over a surface that is either built from an
// image or supplied by the caller. The settings and the world matrix are held in FSettings and
// FWorld, and every change must be pushed into the context through ApplyMatrix or ApplyAntialias
// before the next drawing call. Most shapes are first built as a TCXGraphicsPath and end in
// FillCurrent or StrokePath, while images placed by rectangle end in PaintImage. For an image
// target, finished drawing is written to the image's own pixels in Flush, which the destructor
// also calls.
KV_CLASS_IMPL(TCXGraphics)

using namespace CXDetail;

namespace {
// Far outside any surface: the complement of a shape for excluding clips.
constexpr double Huge = 1 << 22;
} // namespace

// The snapshot is taken before anything is drawn, so the first Flush can hand the conversion the
// surface as it stood at the start.
TCXGraphics::TCXGraphics(const CXImage& AImage) : FImage(AImage) {
  if (!AImage) throw ECXException();
  cairo_surface_t* s = SurfaceOf(*AImage);
  TakeSnapshot(s);
  Init(s);
  // Init has taken its own reference, so releasing this one leaves the surface alive until the
  // destructor.
  cairo_surface_destroy(s);
}

// The caller keeps its own reference to the surface. FImage stays empty here, so Flush stops after
// flushing Cairo, and no snapshot is kept.
TCXGraphics::TCXGraphics(cairo_surface_t* ASurface) {
  if (!ASurface || cairo_surface_status(ASurface) != CAIRO_STATUS_SUCCESS) throw ECXException();
  Init(ASurface);
}

// A new Cairo context starts with an identity matrix and default antialiasing, so both are set at
// once; even an untouched world transform needs the half-pixel shift.
void TCXGraphics::Init(cairo_surface_t* ASurface) {
  FSurface = cairo_surface_reference(ASurface);
  FCr = cairo_create(FSurface);
  ApplyMatrix();
  ApplyAntialias();
}

// Flush comes first because it still needs the surface. Both constructors reject bad input before
// Init acquires anything, so a throw there leaves nothing to release.
TCXGraphics::~TCXGraphics() {
  Flush();
  cairo_destroy(FCr);
  cairo_surface_destroy(FSurface);
}

void TCXGraphics::Flush() {
  cairo_surface_flush(FSurface);
  if (!FImage) return;
  PremultipliedToStraight(FSurface, FImage->Scan0(), FImage->GetWidth(), FImage->GetHeight(), FSnapshot.data());
  // Formats other than 32bppARGB are stored with four bytes per pixel too, so the alpha byte, at
  // index 3, 7, 11 and so on, is forced to opaque after blending may have changed it.
  if (FImage->GetPixelFormat() != PixelFormat32bppARGB)
    for (size_t i = 3; i < FImage->FPixels.size(); i += 4) FImage->FPixels[i] = 255;
  // The pixels just written out become the baseline for the next Flush, so repeated calls work
  // from the latest state.
  TakeSnapshot(FSurface);
}

// Copies row by row because the surface's stride may exceed width times 4, while the snapshot is
// packed with one element per pixel. The surface must have four bytes per pixel and be flushed
// before its data is read.
void TCXGraphics::TakeSnapshot(cairo_surface_t* ASurface) {
  const int32_t w = cairo_image_surface_get_width(ASurface), h = cairo_image_surface_get_height(ASurface);
  const int stride = cairo_image_surface_get_stride(ASurface);
  const uint8_t* data = cairo_image_surface_get_data(ASurface);
  FSnapshot.resize(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(&FSnapshot[size_t(y) * w], data + size_t(y) * stride, size_t(w) * 4);
}

// --- State.

TCXGraphicsState TCXGraphics::Save() {
  // Cairo's stack keeps the clip, but it knows nothing of FSettings and FWorld, so these are
  // pushed beside it. The two stacks must stay equally deep.
  cairo_save(FCr);
  FStates.push_back({FNextToken, FSettings, FWorld});
  return FNextToken++;
}

void TCXGraphics::Restore(TCXGraphicsState AState) {
  // Searches from the top, leaving i as the one-based position of the match. With tokens 5, 6, 7
  // and a request for 6, i is 2, and the loop below pops 7 and then 6, leaving one entry.
  size_t i = FStates.size();
  while (i > 0 && FStates[i - 1].Token != AState) --i;
  if (i == 0) return; // unknown or already restored: GDI+ ignores it
  while (FStates.size() >= i) {
    // One cairo_restore per entry keeps the stacks in step. The entry popped last is the requested
    // one, so its settings and matrix are those that remain.
    cairo_restore(FCr);
    FSettings = FStates.back().Settings;
    FWorld = FStates.back().World;
    FStates.pop_back();
  }
  ApplyMatrix();
  ApplyAntialias();
}

// --- Transform. Pixel centres sit on integer world coordinates (GDI+'s
// default pixel offset), so Cairo gets the world transform shifted by half a
// pixel unless the half-pixel offset mode is chosen.

TCXMatrix TCXGraphics::DeviceFromWorld() const {
  // The shift is appended, so it is half a device pixel whatever the scale: at scale 2, world x 3
  // becomes 6.5, not 7. In the two half-pixel modes it stays at 6.
  TCXMatrix m = FWorld;
  if (FSettings.PixelOffset != PixelOffsetModeHalf && FSettings.PixelOffset != PixelOffsetModeHighQuality)
    m.Translate(0.5f, 0.5f, MatrixOrderAppend);
  return m;
}

// Must follow any change to FWorld or to the pixel offset. Path points already given to Cairo are
// unaffected, since Cairo stores them in device space.
void TCXGraphics::ApplyMatrix() {
  const cairo_matrix_t m = ToCairo(DeviceFromWorld());
  cairo_set_matrix(FCr, &m);
}

void TCXGraphics::ApplyAntialias() {
  const bool aa = FSettings.Smoothing == SmoothingModeAntiAlias || FSettings.Smoothing == SmoothingModeHighQuality;
  cairo_set_antialias(FCr, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
}

// A singular matrix would put the Cairo context into a lasting error state, so it is refused while
// FWorld is still unchanged. Scaling and multiplying can produce one and therefore go through
// here; translating and rotating cannot make an invertible matrix singular.
void TCXGraphics::SetTransform(const TCXMatrix& AMatrix) {
  if (!AMatrix.IsInvertible()) throw ECXException();
  FWorld = AMatrix;
  ApplyMatrix();
}

void TCXGraphics::TranslateTransform(float DX, float DY, TCXMatrixOrder AOrder) {
  FWorld.Translate(DX, DY, AOrder);
  ApplyMatrix();
}

void TCXGraphics::ScaleTransform(float SX, float SY, TCXMatrixOrder AOrder) {
  // Works on a copy, so a zero factor throws in SetTransform and leaves the current transform as
  // it was.
  TCXMatrix m = FWorld;
  m.Scale(SX, SY, AOrder);
  SetTransform(m);
}

void TCXGraphics::RotateTransform(float ADegrees, TCXMatrixOrder AOrder) {
  FWorld.Rotate(ADegrees, AOrder);
  ApplyMatrix();
}

void TCXGraphics::MultiplyTransform(const TCXMatrix& AMatrix, TCXMatrixOrder AOrder) {
  TCXMatrix m = FWorld;
  m.Multiply(AMatrix, AOrder);
  SetTransform(m);
}

void TCXGraphics::SetSmoothingMode(TCXSmoothingMode AMode) {
  if (AMode > SmoothingModeAntiAlias) throw ECXException();
  FSettings.Smoothing = AMode;
  ApplyAntialias();
}

// The pixel offset is part of the device matrix, not a Cairo setting, so changing it means
// rebuilding that matrix.
void TCXGraphics::SetPixelOffsetMode(TCXPixelOffsetMode AMode) {
  if (AMode > PixelOffsetModeHalf) throw ECXException();
  FSettings.PixelOffset = AMode;
  ApplyMatrix();
}

// --- Clipping.

void TCXGraphics::ClipPath(const TCXGraphicsPath* APath, TCXCombineMode AMode) {
  // Drops any leftover path, which would otherwise become part of the new clip.
  cairo_new_path(FCr);
  switch (AMode) {
  case CombineModeReplace:
    cairo_reset_clip(FCr);
    [[fallthrough]];
  case CombineModeIntersect:
    // A null path stands for the infinite region. Intersecting with it changes nothing, and for
    // Replace the reset above has already opened the clip fully.
    if (!APath) return;
    APath->Emit(FCr);
    cairo_set_fill_rule(FCr, APath->GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                     : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(FCr);
    return;
  case CombineModeExclude: {
    if (!APath) {
      // Everything excluded: an empty clip.
      cairo_rectangle(FCr, 0, 0, 0, 0);
      cairo_clip(FCr);
      return;
    }
    // The shape with the whole plane around it, even-odd: its complement.
    APath->Emit(FCr);
    // The shape's points are already in device space, so switching to identity affects the
    // rectangle alone, which then covers -4194304 to 4194304 in device pixels under any world
    // transform. A point inside a simple shape is enclosed twice and drops out by even-odd; one
    // outside is enclosed once and stays.
    cairo_identity_matrix(FCr);
    cairo_rectangle(FCr, -Huge, -Huge, 2 * Huge, 2 * Huge);
    // Puts the world transform back, because the identity matrix would otherwise stay in force for
    // later drawing.
    ApplyMatrix();
    cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(FCr);
    return;
  }
  // A Cairo clip can be narrowed or reset but not widened, so the remaining modes have no direct
  // counterpart.
  default: throw ENotSupportedException("Clip combine mode not supported");
  }
}

void TCXGraphics::SetClip(const TCXRectF& R, TCXCombineMode AMode) {
  TCXGraphicsPath p;
  p.AddRectangle(R);
  if (p.GetPointCount() == 0) {
    // An empty rectangle clips everything away (or, excluded, nothing).
    if (AMode == CombineModeExclude) return;
    if (AMode == CombineModeReplace) cairo_reset_clip(FCr);
    cairo_new_path(FCr);
    cairo_rectangle(FCr, 0, 0, 0, 0);
    cairo_clip(FCr);
    return;
  }
  ClipPath(&p, AMode);
}

void TCXGraphics::SetClip(const TCXGraphicsPath& APath, TCXCombineMode AMode) { ClipPath(&APath, AMode); }

void TCXGraphics::SetClip(const TCXRegion& ARegion, TCXCombineMode AMode) {
  // An infinite region has no outline to emit, so it is passed as null, which ClipPath reads as
  // the whole plane.
  ClipPath(ARegion.IsInfinite() ? nullptr : &ARegion.Path(), AMode);
}

// Opens the clip to the whole surface. A clip stored by an earlier Save still comes back with
// Restore.
void TCXGraphics::ResetClip() { cairo_reset_clip(FCr); }

TCXRectF TCXGraphics::GetClipBounds() const {
  // In world coordinates, as GDI+ reports them.
  cairo_save(FCr);
  // Uses the world matrix without the half-pixel shift, so an unclipped 100 by 50 surface reports
  // 0, 0, 100, 50 and not -0.5, -0.5. Under rotation the result is the bounding box in world
  // space.
  TCXMatrix w = FWorld;
  const cairo_matrix_t m = ToCairo(w);
  cairo_set_matrix(FCr, &m);
  double x1, y1, x2, y2;
  cairo_clip_extents(FCr, &x1, &y1, &x2, &y2);
  cairo_restore(FCr);
  return {float(x1), float(y1), float(x2 - x1), float(y2 - y1)};
}

// The point passes through the shifted matrix, so by default integer coordinates test the centre
// of a pixel.
bool TCXGraphics::IsVisible(float X, float Y) const { return cairo_in_clip(FCr, X, Y); }

// --- Fills.

void TCXGraphics::Clear(TAlphaColor C) {
  cairo_save(FCr);
  // SOURCE replaces colour and alpha together, so a transparent colour erases instead of blending
  // to no effect. The clip still limits the area.
  cairo_set_operator(FCr, CAIRO_OPERATOR_SOURCE);
  cairo_pattern_t* p = SolidPattern(C);
  cairo_set_source(FCr, p);
  // The context holds its own reference to the pattern once it is the source, so this one can go
  // at once.
  cairo_pattern_destroy(p);
  cairo_paint(FCr);
  cairo_restore(FCr);
}

// Fills the path the caller has already laid on the context and consumes it. The source and fill
// rule stay set afterwards, so each drawing method must set its own.
void TCXGraphics::FillCurrent(const TCXBrush& ABrush, TCXFillMode AMode) {
  const TCXMatrix device = CurrentMatrix(FCr);
  cairo_pattern_t* p = ABrush.MakePattern(device, FSettings.Origin);
  if (ABrush.GetType() == BrushTypeTextureFill && !(device == FWorld)) {
    // Texels are sampled at pixel centres, which sit on integer world points.
    cairo_matrix_t m, half;
    cairo_pattern_get_matrix(p, &m);
    cairo_matrix_init_translate(&half, 0.5, 0.5);
    // The pattern matrix maps user space to texels, and the shift is applied after it. A sample
    // that fell on 3.0, the edge between two texels, moves to 3.5, the centre of texel 3.
    cairo_matrix_multiply(&m, &m, &half);
    cairo_pattern_set_matrix(p, &m);
  }
  cairo_set_source(FCr, p);
  cairo_set_fill_rule(FCr, AMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(FCr);
  cairo_pattern_destroy(p);
}

void TCXGraphics::FillRectangle(const TCXBrush& ABrush, const TCXRectF& R) {
  FillRectangle(ABrush, R.X, R.Y, R.Width, R.Height);
}

void TCXGraphics::FillRectangle(const TCXBrush& ABrush, float X, float Y, float W, float H) {
  cairo_new_path(FCr);
  // Empty or negative sizes draw nothing; the old path has already been dropped.
  if (W <= 0 || H <= 0) return;
  cairo_rectangle(FCr, X, Y, W, H);
  FillCurrent(ABrush, FillModeAlternate);
}

void TCXGraphics::FillPath(const TCXBrush& ABrush, const TCXGraphicsPath& APath) {
  cairo_new_path(FCr);
  APath.Emit(FCr);
  FillCurrent(ABrush, APath.GetFillMode());
}

void TCXGraphics::FillEllipse(const TCXBrush& ABrush, float X, float Y, float W, float H) {
  TCXGraphicsPath p;
  p.AddEllipse(X, Y, W, H);
  FillPath(ABrush, p);
}

void TCXGraphics::FillPolygon(const TCXBrush& ABrush, std::span<const TPointF> P, TCXFillMode AMode) {
  // The mode travels inside the path, and FillPath reads it back. A five-pointed star drawn in one
  // stroke keeps a hole in the middle with Alternate and is solid with Winding.
  TCXGraphicsPath p(AMode);
  p.AddPolygon(P);
  FillPath(ABrush, p);
}

void TCXGraphics::FillPie(const TCXBrush& ABrush, float X, float Y, float W, float H, float AStart, float ASweep) {
  TCXGraphicsPath p;
  p.AddPie(X, Y, W, H, AStart, ASweep);
  FillPath(ABrush, p);
}

void TCXGraphics::FillClosedCurve(const TCXBrush& ABrush, std::span<const TPointF> P, float T) {
  TCXGraphicsPath p;
  p.AddClosedCurve(P, T);
  FillPath(ABrush, p);
}

void TCXGraphics::FillRegion(const TCXBrush& ABrush, const TCXRegion& ARegion) {
  if (ARegion.IsInfinite()) {
    cairo_pattern_t* pat = ABrush.MakePattern(CurrentMatrix(FCr), FSettings.Origin);
    cairo_set_source(FCr, pat);
    // There is no outline to fill, so the brush is painted over everything the current clip
    // allows.
    cairo_paint(FCr);
    cairo_pattern_destroy(pat);
    return;
  }
  FillPath(ABrush, ARegion.Path());
}

// --- Outlines.

void TCXGraphics::StrokePath(const TCXPen& APen, const TCXGraphicsPath& APath) {
  cairo_save(FCr);
  // Widths below one device pixel draw one pixel wide, as in GDI+.
  double w = APen.GetWidth(), wy = 0;
  // Transforms the width as a horizontal distance, so translation and the half-pixel shift play no
  // part.
  cairo_user_to_device_distance(FCr, &w, &wy);
  double width = APen.GetWidth();
  if (std::hypot(w, wy) < 1.0) {
    double dx = 1, dy = 0;
    cairo_device_to_user_distance(FCr, &dx, &dy);
    // One device pixel expressed in user units. At scale 4, a pen of 0.2 covers 0.8 pixels, so the
    // width becomes 0.25; a zero-width pen ends up the same.
    width = std::hypot(dx, dy);
  }
  cairo_pattern_t* source;
  if (APen.GetBrush()) source = APen.GetBrush()->MakePattern(CurrentMatrix(FCr), FSettings.Origin);
  else
    source = SolidPattern(APen.GetColor());
  cairo_new_path(FCr);
  if (APen.GetAlignment() == PenAlignmentInset) {
    // Inset: the stroke of double width, kept inside the shape.
    APath.Emit(FCr);
    cairo_set_fill_rule(FCr, APath.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                    : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(FCr);
    // A pen of width 4 strokes 8 units around the outline; the clip removes the outer 4 and leaves
    // 4 inside. The clip also consumed the path, so it is emitted again below.
    width *= 2;
  }
  const std::vector<float>& bands = APen.GetCompoundArray();
  if (bands.empty()) {
    APen.ApplyStroke(FCr, float(width));
    APath.Emit(FCr);
    cairo_set_source(FCr, source);
    cairo_stroke(FCr);
  } else {
    // Each band as a ring between two distances from the centre line; bands
    // are taken symmetric about the centre line.
    for (size_t i = 0; i + 1 < bands.size(); i += 2) {
      // Entries are fractions of the pen width, read in pairs. With width 8, the pair 0 and 0.25
      // gives -4 and -2, so hi is 4 and lo is 2: a stroke 8 wide with its middle 4 removed.
      const double d1 = (bands[i] - 0.5) * width, d2 = (bands[i + 1] - 0.5) * width;
      const double hi = std::max(std::fabs(d1), std::fabs(d2));
      // A band that spans the centre line has no hole: 0.25 to 0.75 at width 8 runs from -2 to 2
      // and becomes a plain stroke 4 wide.
      const double lo = (d1 <= 0 && d2 >= 0) ? 0.0 : std::min(std::fabs(d1), std::fabs(d2));
      if (hi <= lo) continue;
      // The band is built in a separate group so that DEST_OUT cuts into this band alone and not
      // into what is already on the surface.
      cairo_push_group(FCr);
      APen.ApplyStroke(FCr, float(2 * hi));
      APath.Emit(FCr);
      cairo_set_source(FCr, source);
      cairo_stroke(FCr);
      if (lo > 0) {
        cairo_set_operator(FCr, CAIRO_OPERATOR_DEST_OUT);
        cairo_set_line_width(FCr, 2 * lo);
        APath.Emit(FCr);
        // DEST_OUT removes in proportion to source alpha, so the source must be opaque; its colour
        // has no effect.
        cairo_set_source_rgba(FCr, 0, 0, 0, 1);
        cairo_stroke(FCr);
      }
      // Popping restores the operator and line width from before the push, so the paint blends
      // normally. It also replaces the source, which is why each band sets the pen's source again.
      cairo_pop_group_to_source(FCr);
      cairo_paint(FCr);
    }
  }
  cairo_pattern_destroy(source);
  cairo_restore(FCr);
}

void TCXGraphics::DrawPath(const TCXPen& APen, const TCXGraphicsPath& APath) { StrokePath(APen, APath); }

void TCXGraphics::DrawLine(const TCXPen& APen, float X1, float Y1, float X2, float Y2) {
  TCXGraphicsPath p;
  p.AddLine(X1, Y1, X2, Y2);
  StrokePath(APen, p);
}

void TCXGraphics::DrawLines(const TCXPen& APen, std::span<const TPointF> P) {
  if (P.size() < 2) throw ECXException();
  TCXGraphicsPath p;
  p.AddLines(P);
  StrokePath(APen, p);
}

void TCXGraphics::DrawRectangle(const TCXPen& APen, float X, float Y, float W, float H) {
  TCXGraphicsPath p;
  p.AddRectangle({X, Y, W, H});
  StrokePath(APen, p);
}

void TCXGraphics::DrawEllipse(const TCXPen& APen, float X, float Y, float W, float H) {
  TCXGraphicsPath p;
  p.AddEllipse(X, Y, W, H);
  StrokePath(APen, p);
}

void TCXGraphics::DrawArc(const TCXPen& APen, float X, float Y, float W, float H, float AStart, float ASweep) {
  TCXGraphicsPath p;
  p.AddArc(X, Y, W, H, AStart, ASweep);
  StrokePath(APen, p);
}

void TCXGraphics::DrawPie(const TCXPen& APen, float X, float Y, float W, float H, float AStart, float ASweep) {
  TCXGraphicsPath p;
  p.AddPie(X, Y, W, H, AStart, ASweep);
  StrokePath(APen, p);
}

void TCXGraphics::DrawPolygon(const TCXPen& APen, std::span<const TPointF> P) {
  TCXGraphicsPath p;
  p.AddPolygon(P);
  StrokePath(APen, p);
}

void TCXGraphics::DrawBezier(const TCXPen& APen, TPointF P1, TPointF P2, TPointF P3, TPointF P4) {
  TCXGraphicsPath p;
  p.AddBezier(P1, P2, P3, P4);
  StrokePath(APen, p);
}

void TCXGraphics::DrawCurve(const TCXPen& APen, std::span<const TPointF> P, float T) {
  TCXGraphicsPath p;
  p.AddCurve(P, T);
  StrokePath(APen, p);
}

void TCXGraphics::DrawClosedCurve(const TCXPen& APen, std::span<const TPointF> P, float T) {
  TCXGraphicsPath p;
  p.AddClosedCurve(P, T);
  StrokePath(APen, p);
}

// --- Images: drawn on the world grid (pixel edges on integer coordinates).

void TCXGraphics::DrawImage(const TCXImage& AImage, float X, float Y) {
  DrawImage(AImage, TCXRectF{X, Y, float(AImage.GetWidth()), float(AImage.GetHeight())});
}

void TCXGraphics::DrawImage(const TCXImage& AImage, const TCXRectF& ADest) {
  DrawImage(AImage, ADest, TCXRectF{0, 0, float(AImage.GetWidth()), float(AImage.GetHeight())});
}

void TCXGraphics::DrawImage(const TCXImage& AImage, std::span<const TPointF> ADestPoints) {
  if (ADestPoints.size() != 3) throw ECXException();
  const TCXRectF src{0, 0, float(AImage.GetWidth()), float(AImage.GetHeight())};
  const TCXMatrix m = TCXMatrix::FromRectPoints(src, ADestPoints.data());
  cairo_save(FCr);
  TCXMatrix w = m;
  // Appending the world matrix takes image pixels to the parallelogram first and then to the
  // device. FWorld is used without the half-pixel shift, so image edges fall on integer
  // coordinates.
  w.Multiply(FWorld, MatrixOrderAppend);
  const cairo_matrix_t cm = ToCairo(w);
  cairo_set_matrix(FCr, &cm);
  cairo_surface_t* s = SurfaceOf(AImage);
  cairo_set_source_surface(FCr, s, 0, 0);
  cairo_rectangle(FCr, 0, 0, AImage.GetWidth(), AImage.GetHeight());
  cairo_fill(FCr);
  cairo_surface_destroy(s);
  cairo_restore(FCr);
}

namespace {

// The image recoloured by a 5x5 colour matrix (row vector [r g b a 1] times M).
Ref<TCXImage> Recolored(const TCXImage& AImage, const TCXGraphics::TColorMatrix& M) {
  // Works on a clone, so the caller's image keeps its colours.
  Ref<TCXImage> r = AImage.Clone();
  uint8_t* p = r->Scan0();
  const size_t n = size_t(r->GetWidth()) * size_t(r->GetHeight());
  for (size_t i = 0; i < n; ++i, p += 4) {
    // Pixels are stored as blue, green, red, alpha, so they are reordered to match the matrix
    // rows.
    const float in[5] = {p[2] / 255.f, p[1] / 255.f, p[0] / 255.f, p[3] / 255.f, 1.f};
    float out[4];
    for (int c = 0; c < 4; ++c) {
      float v = 0;
      // The fifth input is 1, so row 4 is a plain offset. With an identity matrix and 0.2 in
      // M[4][0], a red byte of 51 is 0.2, becomes 0.4 and is stored as 102.
      for (int k = 0; k < 5; ++k) v += in[k] * M[k][c];
      // Without the clamp, 1.2 would scale to 306 and wrap to 50 as a byte.
      out[c] = std::clamp(v, 0.f, 1.f);
    }
    p[2] = uint8_t(std::lround(out[0] * 255));
    p[1] = uint8_t(std::lround(out[1] * 255));
    p[0] = uint8_t(std::lround(out[2] * 255));
    p[3] = uint8_t(std::lround(out[3] * 255));
  }
  return r;
}

} // namespace

void TCXGraphics::PaintImage(const TCXImage& AImage, const TCXRectF& D, const TCXRectF& S, double AOpacity) {
  if (S.Width <= 0 || S.Height <= 0) throw ECXException();
  // Negative sizes are let through and mirror the image: with X 100, width -50 and a source 50
  // wide, source x 0 lands on 100 and x 50 on 50.
  if (D.Width == 0 || D.Height == 0) return;
  cairo_save(FCr);
  const cairo_matrix_t world = ToCairo(FWorld);
  cairo_set_matrix(FCr, &world);
  cairo_new_path(FCr);
  cairo_rectangle(FCr, D.X, D.Y, D.Width, D.Height);
  // The padded source below has no outer bounds, so this clip is what confines the paint to the
  // destination.
  cairo_clip(FCr);
  // Cairo applies the last of these calls to a point first. With a source at x 10, width 20, and a
  // destination at x 100, width 40, source x 20 becomes 10, then 20, then 120.
  cairo_translate(FCr, D.X, D.Y);
  cairo_scale(FCr, D.Width / S.Width, D.Height / S.Height);
  cairo_translate(FCr, -S.X, -S.Y);
  cairo_surface_t* s = SurfaceOf(AImage);
  // Cairo ties a source to the matrix in force when it is set, so this must follow the three
  // transforms above.
  cairo_set_source_surface(FCr, s, 0, 0);
  cairo_pattern_t* p = cairo_get_source(FCr);
  // Edge pixels stretch to the destination's border rather than fading out.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  switch (FSettings.Interpolation) {
  case InterpolationModeNearestNeighbor: cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST); break;
  case InterpolationModeHighQuality:
  case InterpolationModeHighQualityBicubic:
  case InterpolationModeHighQualityBilinear: cairo_pattern_set_filter(p, CAIRO_FILTER_BEST); break;
  default: cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD); break;
  }
  if (AOpacity >= 1.0) cairo_paint(FCr);
  else
    cairo_paint_with_alpha(FCr, std::max(0.0, AOpacity));
  cairo_surface_destroy(s);
  cairo_restore(FCr);
}

void TCXGraphics::DrawImage(const TCXImage& AImage, const TCXRectF& ADest, const TCXRectF& ASource,
                            const TColorMatrix* AColorMatrix) {
  // The whole image is cloned and recoloured on each such call, however small the source
  // rectangle. The temporary lives until PaintImage returns.
  if (AColorMatrix) PaintImage(*Recolored(AImage, *AColorMatrix), ADest, ASource, 1.0);
  else
    PaintImage(AImage, ADest, ASource, 1.0);
}

void TCXGraphics::DrawImageWithOpacity(const TCXImage& AImage, const TCXRectF& ADest, float AOpacity) {
  PaintImage(AImage, ADest, TCXRectF{0, 0, float(AImage.GetWidth()), float(AImage.GetHeight())}, AOpacity);
}

} // namespace Korvane
