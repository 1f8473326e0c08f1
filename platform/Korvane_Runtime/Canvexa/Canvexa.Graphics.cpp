// The drawing surface: GDI+ graphics state, transforms, clipping, fills,
// outlines and images over a Cairo context.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "Canvexa.Cairo.h"

namespace Korvane {

KV_CLASS_IMPL(TCXGraphics)

using namespace CXDetail;

namespace {
// Far outside any surface: the complement of a shape for excluding clips.
constexpr double Huge = 1 << 22;

// A gradient filled or stroked directly is composited span by span, each
// span setting the gradient up again: the shape's coverage is gathered in an
// alpha mask first (ACover fills or strokes the current path, AStroke tells
// which) and the gradient painted through it once. The mask covers the
// shape's device box only (a pixel beyond it each way): a group is as large
// as the clip, and a small shape on a large surface would otherwise make and
// composite a mask of the whole surface.
bool IsGradient(cairo_pattern_t* APattern) {
  const cairo_pattern_type_t t = cairo_pattern_get_type(APattern);
  return t == CAIRO_PATTERN_TYPE_LINEAR || t == CAIRO_PATTERN_TYPE_RADIAL;
}
// Clips to a rectangle of device space, the current path and matrix kept (the
// path copied and put back in device space, so it comes back exact).
void ClipToDeviceBox(cairo_t* ACr, double AX, double AY, double AW, double AH) {
  cairo_matrix_t user;
  cairo_get_matrix(ACr, &user);
  cairo_identity_matrix(ACr);
  cairo_path_t* path = cairo_copy_path(ACr);
  cairo_new_path(ACr);
  cairo_rectangle(ACr, AX, AY, AW, AH);
  cairo_clip(ACr);
  cairo_append_path(ACr, path);
  cairo_path_destroy(path);
  cairo_set_matrix(ACr, &user);
}
template <class F> void PaintThroughCoverage(cairo_t* ACr, cairo_pattern_t* ASource, bool AStroke, F ACover) {
  double x1, y1, x2, y2;
  if (AStroke) cairo_stroke_extents(ACr, &x1, &y1, &x2, &y2);
  else cairo_fill_extents(ACr, &x1, &y1, &x2, &y2);
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  for (double x : {x1, x2}) {
    for (double y : {y1, y2}) {
      double dx = x, dy = y;
      cairo_user_to_device(ACr, &dx, &dy);
      left = std::min(left, dx), right = std::max(right, dx);
      top = std::min(top, dy), bottom = std::max(bottom, dy);
    }
  }
  // Kept within Cairo's fixed-point range, far beyond any surface.
  const auto bound = [](double v) { return std::clamp(v, -Huge, Huge); };
  left = bound(std::floor(left) - 1), top = bound(std::floor(top) - 1);
  right = bound(std::ceil(right) + 1), bottom = bound(std::ceil(bottom) + 1);
  cairo_save(ACr);
  ClipToDeviceBox(ACr, left, top, right - left, bottom - top);
  cairo_push_group_with_content(ACr, CAIRO_CONTENT_ALPHA);
  cairo_set_operator(ACr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(ACr, 0, 0, 0, 1);
  ACover();
  cairo_pattern_t* cover = cairo_pop_group(ACr);
  cairo_set_source(ACr, ASource);
  cairo_mask(ACr, cover);
  cairo_pattern_destroy(cover);
  cairo_restore(ACr);
}

// Cairo rasterizes a mesh over each patch's whole area, however little of
// it the clip shows, so a huge path gradient (a polygon's, or a curved
// path's) cost seconds a paint. A patch is a bicubic map of its sixteen
// control points, and its colour the bilinear map of its corners' over the
// same parameters; it is cut in halves (de Casteljau, exact), the halves
// whose control points all miss the shown box (the clip's device box, a few
// pixels more; a patch lies in their hull) dropped, until a piece is about
// that box's size. The pieces are the same map, so the colours are the same.
// Answers nullptr when the mesh is kept as it is (a box too large to gain
// from it, a patch of no finite size).
cairo_pattern_t* ShownMesh(cairo_t* ACr, cairo_pattern_t* AMesh) {
  if (cairo_pattern_get_type(AMesh) != CAIRO_PATTERN_TYPE_MESH) return nullptr;
  cairo_matrix_t user, patternToDevice;
  cairo_get_matrix(ACr, &user);
  cairo_pattern_get_matrix(AMesh, &patternToDevice);
  if (cairo_matrix_invert(&patternToDevice) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_matrix_multiply(&patternToDevice, &patternToDevice, &user);
  double bx1, by1, bx2, by2;
  cairo_identity_matrix(ACr);
  cairo_clip_extents(ACr, &bx1, &by1, &bx2, &by2);
  cairo_set_matrix(ACr, &user);
  constexpr double Margin = 4;
  bx1 -= Margin, by1 -= Margin, bx2 += Margin, by2 += Margin;
  const double bw = bx2 - bx1, bh = by2 - by1;
  if (!(bw > 0 && bh > 0)) return nullptr;
  // Control point (I, J): I along side 0 (corner 0 to corner 1), J along
  // side 3 backwards (corner 0 to corner 3); corners 0, 1, 2, 3 at (0, 0),
  // (3, 0), (3, 3), (0, 3), interior point k next to corner k.
  struct TPatch {
    double X[4][4], Y[4][4];
    double C[4][4]; // corner k's red, green, blue, alpha
  };
  static constexpr int InnerI[4] = {1, 2, 2, 1}, InnerJ[4] = {1, 1, 2, 2};
  // The sides' points after the start, in the order the patch's path gives them.
  static constexpr int SideI[12] = {1, 2, 3, 3, 3, 3, 2, 1, 0, 0, 0, 0};
  static constexpr int SideJ[12] = {0, 0, 0, 1, 2, 3, 3, 3, 3, 2, 1, 0};
  const auto box = [&](const TPatch& P, double& L, double& T, double& R, double& B) {
    L = T = HUGE_VAL, R = B = -HUGE_VAL;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double x = P.X[i][j], y = P.Y[i][j];
        cairo_matrix_transform_point(&patternToDevice, &x, &y);
        L = std::min(L, x), R = std::max(R, x), T = std::min(T, y), B = std::max(B, y);
      }
  };
  unsigned count = 0;
  cairo_mesh_pattern_get_patch_count(AMesh, &count);
  std::vector<TPatch> patches(count);
  bool gains = false;
  for (unsigned n = 0; n < count; ++n) {
    cairo_path_t* path = cairo_mesh_pattern_get_path(AMesh, n);
    // move_to and four curve_to: 2 + 4 x 4 data.
    if (path->status != CAIRO_STATUS_SUCCESS || path->num_data != 18) {
      cairo_path_destroy(path);
      return nullptr;
    }
    TPatch& q = patches[n];
    const cairo_path_data_t* d = path->data;
    q.X[0][0] = d[1].point.x, q.Y[0][0] = d[1].point.y;
    for (int k = 0; k < 12; ++k) {
      const cairo_path_data_t& c = d[3 + (k / 3) * 4 + k % 3];
      q.X[SideI[k]][SideJ[k]] = c.point.x, q.Y[SideI[k]][SideJ[k]] = c.point.y;
    }
    cairo_path_destroy(path);
    for (unsigned k = 0; k < 4; ++k) {
      cairo_mesh_pattern_get_control_point(AMesh, n, k, &q.X[InnerI[k]][InnerJ[k]], &q.Y[InnerI[k]][InnerJ[k]]);
      cairo_mesh_pattern_get_corner_color_rgba(AMesh, n, k, &q.C[k][0], &q.C[k][1], &q.C[k][2], &q.C[k][3]);
    }
    double l, t, r, b;
    box(q, l, t, r, b);
    if (r - l > 4 * bw || b - t > 4 * bh) gains = true;
  }
  if (!gains) return nullptr;
  cairo_pattern_t* shown = cairo_pattern_create_mesh();
  const auto emit = [&](const TPatch& q) {
    cairo_mesh_pattern_begin_patch(shown);
    cairo_mesh_pattern_move_to(shown, q.X[0][0], q.Y[0][0]);
    for (int k = 0; k < 12; k += 3)
      cairo_mesh_pattern_curve_to(shown, q.X[SideI[k]][SideJ[k]], q.Y[SideI[k]][SideJ[k]],
                                  q.X[SideI[k + 1]][SideJ[k + 1]], q.Y[SideI[k + 1]][SideJ[k + 1]],
                                  q.X[SideI[k + 2]][SideJ[k + 2]], q.Y[SideI[k + 2]][SideJ[k + 2]]);
    for (unsigned k = 0; k < 4; ++k) {
      cairo_mesh_pattern_set_control_point(shown, k, q.X[InnerI[k]][InnerJ[k]], q.Y[InnerI[k]][InnerJ[k]]);
      cairo_mesh_pattern_set_corner_color_rgba(shown, k, q.C[k][0], q.C[k][1], q.C[k][2], q.C[k][3]);
    }
    cairo_mesh_pattern_end_patch(shown);
  };
  // The halves of a patch across I (AAcrossI) or J: each row (column) of
  // control points split at its middle, the corners' colours mixed there.
  const auto halve = [](const TPatch& q, bool AAcrossI, TPatch& ALow, TPatch& AHigh) {
    for (int m = 0; m < 4; ++m) {
      double px[4], py[4];
      for (int k = 0; k < 4; ++k) {
        px[k] = AAcrossI ? q.X[k][m] : q.X[m][k];
        py[k] = AAcrossI ? q.Y[k][m] : q.Y[m][k];
      }
      const auto half = [](const double* P, double* Lo, double* Hi) {
        const double a = (P[0] + P[1]) / 2, b = (P[1] + P[2]) / 2, c = (P[2] + P[3]) / 2;
        const double e = (a + b) / 2, f = (b + c) / 2, g = (e + f) / 2;
        Lo[0] = P[0], Lo[1] = a, Lo[2] = e, Lo[3] = g;
        Hi[0] = g, Hi[1] = f, Hi[2] = c, Hi[3] = P[3];
      };
      double lx[4], ly[4], hx[4], hy[4];
      half(px, lx, hx);
      half(py, ly, hy);
      for (int k = 0; k < 4; ++k) {
        (AAcrossI ? ALow.X[k][m] : ALow.X[m][k]) = lx[k], (AAcrossI ? ALow.Y[k][m] : ALow.Y[m][k]) = ly[k];
        (AAcrossI ? AHigh.X[k][m] : AHigh.X[m][k]) = hx[k], (AAcrossI ? AHigh.Y[k][m] : AHigh.Y[m][k]) = hy[k];
      }
    }
    // Corners 0 and 1 (3 and 2) share J = 0 (3); corners 0 and 3 (1 and 2) share I = 0 (3).
    static constexpr int PairI[2][2] = {{0, 1}, {3, 2}}, PairJ[2][2] = {{0, 3}, {1, 2}};
    for (const auto& pair : AAcrossI ? PairI : PairJ)
      for (int ch = 0; ch < 4; ++ch) {
        const double mid = (q.C[pair[0]][ch] + q.C[pair[1]][ch]) / 2;
        ALow.C[pair[0]][ch] = q.C[pair[0]][ch], ALow.C[pair[1]][ch] = mid;
        AHigh.C[pair[0]][ch] = mid, AHigh.C[pair[1]][ch] = q.C[pair[1]][ch];
      }
  };
  // Pieces looked at: a few per halving for any shape; past the budget (a
  // patch of no finite size) the whole mesh is drawn as it was.
  int budget = 1 << 14;
  const auto cut = [&](auto& ASelf, const TPatch& q, int ADepth) -> void {
    if (--budget < 0) return;
    double l, t, r, b;
    box(q, l, t, r, b);
    if (r < bx1 || l > bx2 || b < by1 || t > by2) return;
    if (ADepth >= 60 || (r - l <= 2 * bw && b - t <= 2 * bh)) return emit(q);
    // Halved across its longer parametric direction on the device.
    const auto length = [&](int I0, int J0, int I1, int J1) {
      double x0 = q.X[I0][J0], y0 = q.Y[I0][J0], x1 = q.X[I1][J1], y1 = q.Y[I1][J1];
      cairo_matrix_transform_point(&patternToDevice, &x0, &y0);
      cairo_matrix_transform_point(&patternToDevice, &x1, &y1);
      return std::hypot(x1 - x0, y1 - y0);
    };
    double di = 0, dj = 0;
    for (int m = 0; m < 4; m += 3)
      for (int k = 0; k < 3; ++k) di += length(k, m, k + 1, m), dj += length(m, k, m, k + 1);
    TPatch low, high;
    halve(q, di >= dj, low, high);
    ASelf(ASelf, low, ADepth + 1);
    ASelf(ASelf, high, ADepth + 1);
  };
  for (const TPatch& q : patches) cut(cut, q, 0);
  if (budget < 0) {
    cairo_pattern_destroy(shown);
    return nullptr;
  }
  cairo_matrix_t m;
  cairo_pattern_get_matrix(AMesh, &m);
  cairo_pattern_set_matrix(shown, &m);
  cairo_pattern_set_extend(shown, cairo_pattern_get_extend(AMesh));
  cairo_pattern_set_filter(shown, cairo_pattern_get_filter(AMesh));
  return shown;
}
// Sets the source: the part of a mesh the clip shows, or APattern itself.
void SetShownSource(cairo_t* ACr, cairo_pattern_t* APattern) {
  if (cairo_pattern_t* shown = ShownMesh(ACr, APattern)) {
    cairo_set_source(ACr, shown);
    cairo_pattern_destroy(shown);
  } else {
    cairo_set_source(ACr, APattern);
  }
}

// For a pen AWidth wide under a transform that scales one way more than the
// other (twice or more) and draws the pen thinner than a pixel some way: the transform to
// stroke with, scaled in user space along the pen's thin direction (and along
// the other, for a pen thin both ways) so that the pen is one device pixel
// there, and AWidth made the width it is stroked at. False for any other pen
// or transform.
bool ThinPenMatrix(cairo_t* ACr, double& AWidth, cairo_matrix_t& AResult) {
  cairo_matrix_t m;
  cairo_get_matrix(ACr, &m);
  // Columns: the images of the user x and y axes.
  const double p = m.xx * m.xx + m.yx * m.yx, q = m.xy * m.xy + m.yy * m.yy, r = m.xx * m.xy + m.yx * m.yy;
  const double sum = p + q, root = std::sqrt(std::max(0.0, (p - q) * (p - q) + 4 * r * r));
  const double big = std::sqrt((sum + root) / 2), small = std::sqrt(std::max(0.0, (sum - root) / 2));
  // Scales less than twice apart keep the widening in user space (the pen a
  // pixel and a little more across the other way, as drawings rely on).
  if (!(small > 0) || !std::isfinite(big) || big < 2 * small) return false;
  const double width = std::max(AWidth, 1 / big);
  if (!(width * small < 1)) return false;
  // The thin direction in user space: the eigenvector of the smaller
  // eigenvalue of the transform's Gram matrix, the pen scaled along it.
  const double angle = 0.5 * std::atan2(2 * r, p - q) + M_PI / 2;
  const double ux = std::cos(angle), uy = std::sin(angle), k = 1 / (width * small) - 1;
  cairo_matrix_t along;
  cairo_matrix_init(&along, 1 + k * ux * ux, k * ux * uy, k * ux * uy, 1 + k * uy * uy, 0, 0);
  cairo_matrix_multiply(&AResult, &along, &m);
  AWidth = width;
  return true;
}

// A picture laid texel for pixel on the device (a surface pattern with
// nothing beyond its edges, a whole-pixel shift from the device): the device
// box it covers, and its matrix made exact. Turned user spaces leave the
// matrix a rounding error off, which sends Pixman to its transformed fetch.
std::optional<cairo_rectangle_int_t> DevicePixelBox(cairo_t* ACr, cairo_pattern_t* APattern) {
  cairo_surface_t* s = nullptr;
  if (cairo_pattern_get_type(APattern) != CAIRO_PATTERN_TYPE_SURFACE ||
      cairo_pattern_get_extend(APattern) != CAIRO_EXTEND_NONE ||
      cairo_pattern_get_surface(APattern, &s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE)
    return std::nullopt;
  cairo_matrix_t user, ctm, m;
  cairo_pattern_get_matrix(APattern, &user);
  cairo_get_matrix(ACr, &ctm);
  if (cairo_matrix_invert(&ctm) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_matrix_multiply(&m, &ctm, &user); // device to pattern
  constexpr double e = 1e-6;
  const double x = std::round(m.x0), y = std::round(m.y0);
  if (std::fabs(m.xx - 1) > e || std::fabs(m.yy - 1) > e || std::fabs(m.xy) > e || std::fabs(m.yx) > e ||
      std::fabs(m.x0 - x) > e || std::fabs(m.y0 - y) > e || std::fabs(x) > 1 << 30 || std::fabs(y) > 1 << 30)
    return std::nullopt;
  cairo_matrix_init_translate(&m, x, y);
  cairo_pattern_set_matrix(APattern, &m);
  return cairo_rectangle_int_t{int(-x), int(-y), cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
}
} // namespace

TCXGraphics::TCXGraphics(const CXImage& AImage) : FImage(AImage) {
  if (!AImage) throw ECXException();
  cairo_surface_t* s = SurfaceOf(*AImage);
  // A clear image's snapshot would be all clear: none is taken until the first write-back.
  FFresh = AImage->IsClear();
  if (!FFresh) TakeSnapshot(s);
  Init(s);
  cairo_surface_destroy(s);
}

TCXGraphics::TCXGraphics(cairo_surface_t* ASurface) {
  if (!ASurface || cairo_surface_status(ASurface) != CAIRO_STATUS_SUCCESS) throw ECXException();
  Init(ASurface);
}

TCXGraphics::TCXGraphics(int32_t AWidth, int32_t AHeight) {
  if (AWidth <= 0 || AHeight <= 0 || AWidth > TCXImage::MaxSide || AHeight > TCXImage::MaxSide ||
      int64_t(AWidth) * AHeight > TCXImage::MaxPixels)
    throw ECXException();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, AWidth, AHeight);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw ECXException("Out of memory");
  }
  Init(s);
  cairo_surface_destroy(s);
}

void TCXGraphics::Init(cairo_surface_t* ASurface) {
  FSurface = cairo_surface_reference(ASurface);
  FCr = cairo_create(FSurface);
  ApplyMatrix();
  ApplyAntialias();
  SetCompositingMode(FSettings.Mode);
}

TCXGraphics::~TCXGraphics() {
  WriteBack(true);
  cairo_destroy(FCr);
  cairo_surface_destroy(FSurface);
}

void TCXGraphics::Flush() { WriteBack(false); }

CXCachedBitmap TCXGraphics::Detach(bool AWriteBack) {
  if (AWriteBack) WriteBack(true);
  else cairo_surface_flush(FSurface);
  CXCachedBitmap result(TCXCachedBitmap::Create(FSurface, std::in_place));
  // The session goes on over a surface of its own.
  FImage = nullptr;
  cairo_destroy(FCr);
  cairo_surface_destroy(FSurface);
  FSurface = nullptr;
  FCr = nullptr;
  Init(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
  cairo_surface_destroy(FSurface); // Init took a reference of its own
  return result;
}

void TCXGraphics::WriteBack(bool AFinal) {
  cairo_surface_flush(FSurface);
  if (!FImage) return;
  // Only rows drawn on since the last write-back are converted (and within
  // them only changed pixels); the snapshot then takes those rows.
  const int32_t w = FImage->GetWidth(), h = FImage->GetHeight();
  const uint8_t* base = cairo_image_surface_get_data(FSurface);
  const int stride = cairo_image_surface_get_stride(FSurface);
  const bool opaqueFormat = FImage->GetPixelFormat() != PixelFormat32bppARGB;
  if (FFresh) {
    // Against the clear start: rows still clear are left as they are (clear
    // straight bytes), the others converted whole.
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(base + size_t(y) * stride);
      uint32_t any = 0;
      for (int32_t x = 0; x < w; ++x) any |= row[x];
      if (any != 0) PremultipliedRowToStraight(row, FImage->Scan0() + size_t(y) * w * 4, w, nullptr);
    }
    if (!AFinal) {
      TakeSnapshot(FSurface);
      FFresh = false;
    }
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(base + size_t(y) * stride);
    uint32_t* snapshot = &FSnapshot[size_t(y) * w];
    if (std::memcmp(row, snapshot, size_t(w) * 4) == 0) continue;
    uint8_t* d = FImage->Scan0() + size_t(y) * w * 4;
    PremultipliedRowToStraight(row, d, w, snapshot);
    if (opaqueFormat)
      for (int32_t x = 0; x < w; ++x) d[size_t(x) * 4 + 3] = 255;
    std::memcpy(snapshot, row, size_t(w) * 4);
  }
}

void TCXGraphics::TakeSnapshot(cairo_surface_t* ASurface) {
  const int32_t w = cairo_image_surface_get_width(ASurface), h = cairo_image_surface_get_height(ASurface);
  const int stride = cairo_image_surface_get_stride(ASurface);
  const uint8_t* data = cairo_image_surface_get_data(ASurface);
  // Appended row by row: the copy is the only write.
  FSnapshot.clear();
  FSnapshot.reserve(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    FSnapshot.insert(FSnapshot.end(), row, row + w);
  }
}

// --- State.

TCXGraphicsState TCXGraphics::Save() {
  cairo_save(FCr);
  FStates.push_back({FNextToken, FSettings, FWorld, FClip, FMask});
  return FNextToken++;
}

void TCXGraphics::Restore(TCXGraphicsState AState) {
  size_t i = FStates.size();
  while (i > 0 && FStates[i - 1].Token != AState) --i;
  if (i == 0) return; // unknown or already restored: GDI+ ignores it
  while (FStates.size() >= i) {
    cairo_restore(FCr);
    FSettings = FStates.back().Settings;
    FWorld = FStates.back().World;
    FClip = FStates.back().Clip;
    FMask = FStates.back().Mask;
    FStates.pop_back();
  }
  ApplyMatrix();
  ApplyAntialias();
}

// --- Transform. Pixel centres sit on integer world coordinates (GDI+'s
// default pixel offset), so Cairo gets the world transform shifted by half a
// pixel unless the half-pixel offset mode is chosen.

TCXMatrix TCXGraphics::DeviceFromWorld() const {
  TCXMatrix m = FWorld;
  if (FSettings.PixelOffset != PixelOffsetModeHalf && FSettings.PixelOffset != PixelOffsetModeHighQuality)
    m.Translate(0.5f, 0.5f, MatrixOrderAppend);
  return m;
}

void TCXGraphics::ApplyMatrix() {
  const cairo_matrix_t m = ToCairo(DeviceFromWorld());
  cairo_set_matrix(FCr, &m);
}

void TCXGraphics::ApplyAntialias() {
  const bool aa = FSettings.Smoothing == SmoothingModeAntiAlias || FSettings.Smoothing == SmoothingModeHighQuality;
  cairo_set_antialias(FCr, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
}

namespace {
bool IsFinite(const TCXMatrix& M) {
  for (float v : {M.M11, M.M12, M.M21, M.M22, M.DX, M.DY})
    if (!std::isfinite(v)) return false;
  return true;
}
} // namespace

void TCXGraphics::SetTransform(const TCXMatrix& AMatrix) {
  if (!AMatrix.IsInvertible() || !IsFinite(AMatrix)) throw ECXException("The transform is singular or not finite");
  FWorld = AMatrix;
  ApplyMatrix();
}

// A shift or turn that leaves the world transform not finite is refused (the
// last good one kept): Cairo would take the context into its error state for
// good, or draw at a shift it cannot hold.
void TCXGraphics::TranslateTransform(float DX, float DY, TCXMatrixOrder AOrder) {
  TCXMatrix m = FWorld;
  m.Translate(DX, DY, AOrder);
  if (!IsFinite(m)) return;
  FWorld = m;
  ApplyMatrix();
}

void TCXGraphics::ScaleTransform(float SX, float SY, TCXMatrixOrder AOrder) {
  TCXMatrix m = FWorld;
  m.Scale(SX, SY, AOrder);
  SetTransform(m);
}

void TCXGraphics::RotateTransform(float ADegrees, TCXMatrixOrder AOrder) {
  TCXMatrix m = FWorld;
  m.Rotate(ADegrees, AOrder);
  if (!IsFinite(m)) return;
  FWorld = m;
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

void TCXGraphics::SetCompositingMode(TCXCompositingMode AMode) {
  // Cairo's operator is part of its saved state, as the mode is of ours.
  FSettings.Mode = AMode;
  cairo_set_operator(FCr, AMode == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

void TCXGraphics::SetPixelOffsetMode(TCXPixelOffsetMode AMode) {
  if (AMode > PixelOffsetModeHalf) throw ECXException();
  FSettings.PixelOffset = AMode;
  ApplyMatrix();
}

// --- Clipping.

void TCXGraphics::CairoClip(const TCXGraphicsPath* APath, TCXCombineMode AMode) {
  cairo_new_path(FCr);
  if (AMode == CombineModeIntersect) {
    if (!APath) return;
    APath->Emit(FCr, -1, TCXGraphicsPath::ReplayArea);
    cairo_set_fill_rule(FCr, APath->GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                     : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(FCr);
    return;
  }
  if (!APath) {
    // Everything excluded: an empty clip.
    cairo_rectangle(FCr, 0, 0, 0, 0);
    cairo_clip(FCr);
    return;
  }
  // The shape with the whole plane around it, even-odd: its complement.
  APath->Emit(FCr, -1, TCXGraphicsPath::ReplayArea);
  cairo_identity_matrix(FCr);
  cairo_rectangle(FCr, -Huge, -Huge, 2 * Huge, 2 * Huge);
  ApplyMatrix();
  cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(FCr);
}

void TCXGraphics::CombineClip(const TCXRegion& AShape, TCXCombineMode AMode) {
  if (AMode > CombineModeComplement) throw ECXException();
  // GDI+ keeps the clip in device space: the shape is fixed there now.
  Ref<TCXRegion> device = AShape.Clone();
  device->Transform(CurrentMatrix(FCr));
  Ref<TCXRegion> next = FClip ? FClip->Clone() : Ref<TCXRegion>(TCXRegion::Create());
  next->Combine(*device, AMode);
  FClip = next;
  if (AMode == CombineModeReplace) {
    FMask.reset();
    cairo_reset_clip(FCr);
    AMode = CombineModeIntersect;
  }
  const TCXGraphicsPath* single = AShape.SinglePath();
  if ((AMode == CombineModeIntersect || AMode == CombineModeExclude) && (single || AShape.IsInfinite())) {
    CairoClip(single, AMode);
    return;
  }
  // Cairo clips only by intersection: the whole clip becomes a mask.
  const int32_t w = cairo_image_surface_get_width(FSurface), h = cairo_image_surface_get_height(FSurface);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  FMask.reset(RegionMask(*FClip, w, h, identity), cairo_surface_destroy);
  cairo_reset_clip(FCr);
}

void TCXGraphics::SetClip(const TCXRectF& R, TCXCombineMode AMode) { CombineClip(TCXRegion(R), AMode); }

void TCXGraphics::SetClip(const TCXGraphicsPath& APath, TCXCombineMode AMode) {
  CombineClip(TCXRegion(APath), AMode);
}

void TCXGraphics::SetClip(const TCXRegion& ARegion, TCXCombineMode AMode) { CombineClip(ARegion, AMode); }

void TCXGraphics::ResetClip() {
  cairo_reset_clip(FCr);
  FClip = nullptr;
  FMask.reset();
}

TCXRectF TCXGraphics::GetClipBounds() const {
  // In world coordinates, as GDI+ reports them.
  cairo_save(FCr);
  TCXMatrix w = FWorld;
  const cairo_matrix_t m = ToCairo(w);
  if (!FMask) {
    cairo_set_matrix(FCr, &m);
    double x1, y1, x2, y2;
    cairo_clip_extents(FCr, &x1, &y1, &x2, &y2);
    cairo_restore(FCr);
    return {float(x1), float(y1), float(x2 - x1), float(y2 - y1)};
  }
  // The pixels the mask lets through, within Cairo's clip.
  cairo_identity_matrix(FCr);
  double cx1, cy1, cx2, cy2;
  cairo_clip_extents(FCr, &cx1, &cy1, &cx2, &cy2);
  cairo_restore(FCr);
  const int32_t mw = cairo_image_surface_get_width(FMask.get()), mh = cairo_image_surface_get_height(FMask.get());
  const int stride = cairo_image_surface_get_stride(FMask.get());
  const uint8_t* data = cairo_image_surface_get_data(FMask.get());
  int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
  const int32_t left = std::max(0, int32_t(std::floor(cx1))), top = std::max(0, int32_t(std::floor(cy1)));
  const int32_t right = std::min(mw, int32_t(std::ceil(cx2))), bottom = std::min(mh, int32_t(std::ceil(cy2)));
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x)
      if (data[size_t(y) * stride + x]) {
        x1 = std::min(x1, x), x2 = std::max(x2, x + 1);
        y1 = std::min(y1, y), y2 = std::max(y2, y + 1);
      }
  if (x1 > x2 || !FWorld.IsInvertible()) return {0, 0, 0, 0};
  TCXMatrix inv = FWorld;
  inv.Invert();
  const TPointF corners[4] = {inv.TransformPoint({float(x1), float(y1)}), inv.TransformPoint({float(x2), float(y1)}),
                              inv.TransformPoint({float(x1), float(y2)}), inv.TransformPoint({float(x2), float(y2)})};
  float l = corners[0].X, t = corners[0].Y, r = l, b = t;
  for (const TPointF& p : corners) {
    l = std::min(l, p.X), r = std::max(r, p.X);
    t = std::min(t, p.Y), b = std::max(b, p.Y);
  }
  return {l, t, r - l, b - t};
}

TCXRect TCXGraphics::ShownPart(int32_t AWidth, int32_t AHeight, int32_t APad) const {
  if (AWidth <= 0 || AHeight <= 0) return {};
  const TCXRectF clip = GetClipBounds();
  const auto side = [APad](double AFrom, double ATo, int32_t ASize, int32_t& AStart, int32_t& ALength) {
    double a = std::floor(AFrom) - APad, b = std::ceil(ATo) + APad;
    if (!(a == a)) a = 0; // not a number: the whole side
    if (!(b == b)) b = ASize;
    a = std::clamp(a, 0.0, double(ASize));
    b = std::clamp(b, 0.0, double(ASize));
    // Nothing shows: a pixel of it, the nearest, stands for the picture.
    if (!(b > a)) a = std::min(a, double(ASize - 1)), b = a + 1;
    AStart = int32_t(a);
    ALength = int32_t(b) - AStart;
  };
  TCXRect part;
  side(clip.X, double(clip.X) + clip.Width, AWidth, part.X, part.Width);
  side(clip.Y, double(clip.Y) + clip.Height, AHeight, part.Y, part.Height);
  return part;
}

bool TCXGraphics::IsVisible(float X, float Y) const {
  if (!cairo_in_clip(FCr, X, Y)) return false;
  if (!FMask) return true;
  double dx = X, dy = Y;
  cairo_user_to_device(FCr, &dx, &dy);
  const double px = std::floor(dx), py = std::floor(dy);
  if (px < 0 || py < 0 || px >= cairo_image_surface_get_width(FMask.get()) ||
      py >= cairo_image_surface_get_height(FMask.get()))
    return false;
  const uint8_t* data = cairo_image_surface_get_data(FMask.get());
  return data[size_t(py) * cairo_image_surface_get_stride(FMask.get()) + size_t(px)] != 0;
}

// --- Fills.

void TCXGraphics::Clear(TAlphaColor C) {
  cairo_save(FCr);
  cairo_set_operator(FCr, CAIRO_OPERATOR_SOURCE);
  cairo_pattern_t* p = SolidPattern(C);
  cairo_set_source(FCr, p);
  cairo_pattern_destroy(p);
  if (FMask) {
    // Replaced where the mask lets through, as a clip would.
    cairo_identity_matrix(FCr);
    cairo_mask_surface(FCr, FMask.get(), 0, 0);
  } else {
    cairo_paint(FCr);
  }
  cairo_restore(FCr);
}

void TCXGraphics::FillCurrent(const TCXBrush& ABrush, TCXFillMode AMode) {
  const TCXMatrix device = CurrentMatrix(FCr);
  cairo_pattern_t* p = ABrush.MakePattern(device, FSettings.Origin);
  if (ABrush.GetType() == BrushTypeTextureFill && !(device == FWorld)) {
    // Texels are sampled at pixel centres, which sit on integer world points.
    cairo_matrix_t m, half;
    cairo_pattern_get_matrix(p, &m);
    cairo_matrix_init_translate(&half, 0.5, 0.5);
    cairo_matrix_multiply(&m, &m, &half);
    cairo_pattern_set_matrix(p, &m);
  }
  cairo_set_fill_rule(FCr, AMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  if (FMask) {
    cairo_path_t* path = cairo_copy_path(FCr);
    cairo_new_path(FCr);
    ThroughClip([&] {
      cairo_append_path(FCr, path);
      cairo_set_source(FCr, p);
      cairo_fill(FCr);
    });
    cairo_path_destroy(path);
  } else if (IsGradient(p)) {
    PaintThroughCoverage(FCr, p, false, [&] { cairo_fill(FCr); });
  } else if (const auto box = DevicePixelBox(FCr, p)) {
    // The path covers the picture's box in a mask of that box, the picture
    // (its matrix in device space) painted through it in one composite:
    // filled directly, the picture would be composited span by span.
    cairo_save(FCr);
    cairo_identity_matrix(FCr);
    ClipToDeviceBox(FCr, box->x, box->y, box->width, box->height);
    PaintThroughCoverage(FCr, p, false, [&] { cairo_fill(FCr); });
    cairo_restore(FCr);
  } else {
    SetShownSource(FCr, p);
    cairo_fill(FCr);
  }
  cairo_pattern_destroy(p);
}

void TCXGraphics::FillRectangle(const TCXBrush& ABrush, const TCXRectF& R) {
  FillRectangle(ABrush, R.X, R.Y, R.Width, R.Height);
}

void TCXGraphics::FillRectangle(const TCXBrush& ABrush, float X, float Y, float W, float H) {
  cairo_new_path(FCr);
  // A rectangle of no finite place or size fills nothing, as a path of such
  // points does: Cairo took a NaN corner as some place of its own.
  if (W <= 0 || H <= 0 || !std::isfinite(X) || !std::isfinite(Y)) return;
  // One reaching beyond Cairo's coordinates (2^23 device pixels) is filled
  // as a path, cut to the area it covers: given to Cairo as it is, such a
  // rectangle filled some other part of the picture (a band 1e30 wide, half
  // its height).
  constexpr double Limit = 8388608.0;
  const double xs[2] = {X, double(X) + W}, ys[2] = {Y, double(Y) + H};
  for (const double x : xs)
    for (const double y : ys) {
      double dx = x, dy = y;
      cairo_user_to_device(FCr, &dx, &dy);
      if (!(std::fabs(dx) <= Limit && std::fabs(dy) <= Limit)) {
        TCXGraphicsPath p;
        p.AddRectangle({X, Y, W, H});
        FillPath(ABrush, p);
        return;
      }
    }
  cairo_rectangle(FCr, X, Y, W, H);
  FillCurrent(ABrush, FillModeAlternate);
}

void TCXGraphics::FillPath(const TCXBrush& ABrush, const TCXGraphicsPath& APath) {
  cairo_new_path(FCr);
  APath.Emit(FCr, 0, TCXGraphicsPath::ReplayArea);
  FillCurrent(ABrush, APath.GetFillMode());
}

void TCXGraphics::FillEllipse(const TCXBrush& ABrush, float X, float Y, float W, float H) {
  TCXGraphicsPath p;
  p.AddEllipse(X, Y, W, H);
  FillPath(ABrush, p);
}

void TCXGraphics::FillPolygon(const TCXBrush& ABrush, std::span<const TPointF> P, TCXFillMode AMode) {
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
  if (const TCXGraphicsPath* single = ARegion.SinglePath()) {
    FillPath(ABrush, *single);
    return;
  }
  // The plane, or a combination painted through the region's own mask.
  cairo_surface_t* mask = nullptr;
  if (!ARegion.IsInfinite()) {
    const cairo_matrix_t m = ToCairo(CurrentMatrix(FCr));
    mask = RegionMask(ARegion, cairo_image_surface_get_width(FSurface), cairo_image_surface_get_height(FSurface), m);
  }
  cairo_pattern_t* pat = ABrush.MakePattern(CurrentMatrix(FCr), FSettings.Origin);
  ThroughClip([&] {
    cairo_set_source(FCr, pat);
    if (!mask) {
      cairo_paint(FCr);
      return;
    }
    cairo_save(FCr);
    cairo_identity_matrix(FCr);
    cairo_mask_surface(FCr, mask, 0, 0);
    cairo_restore(FCr);
  });
  cairo_pattern_destroy(pat);
  if (mask) cairo_surface_destroy(mask);
}

// --- Outlines.

namespace {

struct TVec {
  double X, Y;
  TVec operator+(TVec B) const { return {X + B.X, Y + B.Y}; }
  TVec operator-(TVec B) const { return {X - B.X, Y - B.Y}; }
  TVec operator*(double K) const { return {X * K, Y * K}; }
  double Dot(TVec B) const { return X * B.X + Y * B.Y; }
  double Cross(TVec B) const { return X * B.Y - Y * B.X; }
  double Length() const { return std::hypot(X, Y); }
};

// The outer wedge of a miter join at V between unit directions D1 (in) and D2
// (out); a miter longer than ALimit half widths is cut square to the bisector
// at that distance from V (GDI+'s clipped miter).
void AddMiterJoin(cairo_t* ACr, TVec V, TVec D1, TVec D2, double AHalf, double ALimit) {
  const double turn = D1.Cross(D2);
  if (std::fabs(turn) < 1e-9) return; // straight on (or reversing): nothing sticks out
  const double side = turn > 0 ? -1.0 : 1.0;
  const TVec n1 = TVec{-D1.Y, D1.X} * side, n2 = TVec{-D2.Y, D2.X} * side;
  const TVec p1 = V + n1 * AHalf, p2 = V + n2 * AHalf;
  const TVec miter = (n1 + n2) * (AHalf / (1 + D1.Dot(D2)));
  cairo_move_to(ACr, V.X, V.Y);
  cairo_line_to(ACr, p1.X, p1.Y);
  if (miter.Length() <= ALimit * AHalf) {
    const TVec tip = V + miter;
    cairo_line_to(ACr, tip.X, tip.Y);
  } else {
    const TVec u = miter * (1 / miter.Length());
    const double reach = ALimit * AHalf;
    const TVec c1 = p1 + D1 * ((reach - (p1 - V).Dot(u)) / D1.Dot(u));
    const TVec c2 = p2 - D2 * ((reach - (p2 - V).Dot(u)) / -D2.Dot(u));
    cairo_line_to(ACr, c1.X, c1.Y);
    cairo_line_to(ACr, c2.X, c2.Y);
  }
  cairo_line_to(ACr, p2.X, p2.Y);
  cairo_close_path(ACr);
}

// Calls AFigure(points, closed) for each figure of a flattened path, with
// repeated points dropped (and a closed figure's repeated start).
template <class F> void ForEachPolyline(const cairo_path_t* APath, F AFigure) {
  std::vector<TVec> pts;
  auto flush = [&](bool AClosed) {
    if (AClosed && pts.size() > 1 && (pts.front() - pts.back()).Length() < 1e-9) pts.pop_back();
    if (!pts.empty()) AFigure(pts, AClosed);
    pts.clear();
  };
  for (int i = 0; i < APath->num_data; i += APath->data[i].header.length) {
    const cairo_path_data_t& d = APath->data[i];
    switch (d.header.type) {
    case CAIRO_PATH_MOVE_TO:
      flush(false);
      [[fallthrough]];
    case CAIRO_PATH_LINE_TO: {
      const TVec p{APath->data[i + 1].point.x, APath->data[i + 1].point.y};
      if (pts.empty() || (p - pts.back()).Length() > 1e-9) pts.push_back(p);
      break;
    }
    case CAIRO_PATH_CLOSE_PATH: {
      const TVec start = pts.empty() ? TVec{0, 0} : pts.front();
      flush(true);
      pts.push_back(start); // Cairo starts the next segment where the figure began
      break;
    }
    default: break;
    }
  }
  flush(false);
}

// One figure of a flattened outline: its points and whether it is closed.
struct TFigure {
  std::vector<TVec> Points;
  bool Closed;
};

// The figure cut into dashes: ADashes alternate on and off lengths, AOffset is
// the distance into the pattern at the figure's start (the pattern restarts
// with each figure, as Cairo's does). On a closed figure a dash running over
// its start joins the one that starts there.
std::vector<TFigure> Dashed(const TFigure& AFigure, const std::vector<double>& ADashes, double AOffset) {
  const std::vector<TVec>& pts = AFigure.Points;
  double period = 0;
  for (double d : ADashes) period += d;
  size_t k = 0;
  double left = std::fmod(AOffset, period);
  if (left < 0) left += period;
  while (left >= ADashes[k]) left -= ADashes[k], k = (k + 1) % ADashes.size();
  left = ADashes[k] - left; // what remains of dash or gap k
  std::vector<TFigure> out;
  std::vector<TVec> piece;
  bool firstAtStart = false; // whether out[0] begins where the figure does
  auto add = [&](TVec P) {
    if (piece.empty() || (P - piece.back()).Length() > 1e-9) piece.push_back(P);
  };
  auto finish = [&] {
    if (piece.size() > 1) {
      if (out.empty()) firstAtStart = (piece.front() - pts.front()).Length() <= 1e-9;
      out.push_back({std::move(piece), false});
    }
    piece.clear();
  };
  if (k % 2 == 0) add(pts.front());
  const size_t n = pts.size(), segs = AFigure.Closed ? n : n - 1;
  for (size_t i = 0; i < segs; ++i) {
    const TVec a = pts[i], b = pts[(i + 1) % n];
    const double len = (b - a).Length();
    double at = 0;
    while (len - at > left) {
      at += left;
      add(a + (b - a) * (at / len));
      if (k % 2 == 0) finish(); // a dash ends here, else one begins
      k = (k + 1) % ADashes.size();
      left = ADashes[k];
    }
    left -= len - at;
    if (k % 2 == 0) add(b);
  }
  if (k % 2 == 0 && piece.size() > 1 && AFigure.Closed) {
    if (out.empty() && (piece.front() - pts.front()).Length() <= 1e-9) return {AFigure}; // no gap anywhere
    if (firstAtStart) {
      // Over the start: this dash continues into the first one.
      piece.insert(piece.end(), out.front().Points.begin() + 1, out.front().Points.end());
      out.front().Points = std::move(piece);
      return out;
    }
  }
  if (k % 2 == 0) finish();
  return out;
}

// The figures of a flattened path (repeated points dropped), cut into the
// pen's dashes when it has any; lengths scale with AWidth.
std::vector<TFigure> StrokeFigures(const cairo_path_t* APath, const TCXPen& APen, double AWidth) {
  std::vector<TFigure> figures;
  ForEachPolyline(APath, [&](const std::vector<TVec>& pts, bool AClosed) {
    if (pts.size() > 1) figures.push_back({pts, AClosed});
  });
  const std::vector<float> pattern = APen.GetDashPattern();
  if (pattern.empty()) return figures;
  std::vector<double> dashes;
  double period = 0, length = 0;
  for (float v : pattern) dashes.push_back(double(v) * AWidth), period += dashes.back();
  if (dashes.size() % 2 != 0) dashes.insert(dashes.end(), dashes.begin(), dashes.end()); // on and off alternate on
  period *= double(dashes.size()) / double(pattern.size());
  for (const TFigure& f : figures)
    for (size_t i = 0; i + 1 < f.Points.size() + (f.Closed ? 1 : 0); ++i)
      length += (f.Points[(i + 1) % f.Points.size()] - f.Points[i]).Length();
  // Dashes far finer than any pixel would be millions of pieces: drawn whole, as Cairo approximates them.
  if (!(period > 0) || length / period > 1e6) return figures;
  std::vector<TFigure> out;
  for (const TFigure& f : figures)
    for (TFigure& d : Dashed(f, dashes, double(APen.GetDashOffset()) * AWidth)) out.push_back(std::move(d));
  return out;
}

// Miter wedges at every corner of a figure (a closed one also at its start).
void AddClippedMiters(cairo_t* ACr, const TFigure& AFigure, double AHalf, double ALimit) {
  const std::vector<TVec>& pts = AFigure.Points;
  const size_t n = pts.size();
  if (n < 3 && !(AFigure.Closed && n >= 2)) return;
  for (size_t i = AFigure.Closed ? 0 : 1; i < (AFigure.Closed ? n : n - 1); ++i) {
    const TVec v = pts[i], a = pts[(i + n - 1) % n], b = pts[(i + 1) % n];
    const TVec d1 = v - a, d2 = b - v;
    AddMiterJoin(ACr, v, d1 * (1 / d1.Length()), d2 * (1 / d2.Length()), AHalf, ALimit);
  }
}

// The polyline APts moved ADist along its left-hand normal (-dy, dx). Corners
// are mitred; a miter reaching further than ALimit * AHalf from the corner on
// its outer side is cut square to the bisector at that distance (AClipped, the
// whole pen's clipped miter shared by its bands) or bevelled, as is an inner
// corner whose miter point lies that far.
std::vector<TVec> OffsetPolyline(const std::vector<TVec>& APts, bool AClosed, double ADist, double AHalf,
                                 double ALimit, bool AClipped) {
  const size_t n = APts.size();
  auto dir = [&](size_t i) { // of the segment from point i to the next
    const TVec d = APts[(i + 1) % n] - APts[i];
    return d * (1 / d.Length());
  };
  std::vector<TVec> out;
  const size_t segs = AClosed ? n : n - 1;
  const double reach = ALimit * AHalf;
  for (size_t i = 0; i < n; ++i) {
    const bool first = !AClosed && i == 0, last = !AClosed && i == n - 1;
    if (first || last) {
      const TVec d = dir(first ? 0 : segs - 1);
      out.push_back(APts[i] + TVec{-d.Y, d.X} * ADist);
      continue;
    }
    const TVec d1 = dir((i + n - 1) % n), d2 = dir(i);
    const TVec n1{-d1.Y, d1.X}, n2{-d2.Y, d2.X};
    const TVec p1 = APts[i] + n1 * ADist, p2 = APts[i] + n2 * ADist;
    const double c = 1 + n1.Dot(n2);
    if (c <= 1e-9) { // turning back on itself
      out.push_back(p1), out.push_back(p2);
      continue;
    }
    const TVec miter = (n1 + n2) * (ADist / c);
    const TVec outward = d1 - d2; // away from the turn
    const double along = outward.Length() > 1e-12 ? miter.Dot(outward) / outward.Length() : 0;
    if (along > reach && AClipped) {
      const TVec u = outward * (1 / outward.Length());
      out.push_back(p1 + d1 * ((reach - (p1 - APts[i]).Dot(u)) / d1.Dot(u)));
      out.push_back(p2 - d2 * ((reach - (p2 - APts[i]).Dot(u)) / -d2.Dot(u)));
    } else if (miter.Length() > reach) {
      out.push_back(p1), out.push_back(p2);
    } else {
      out.push_back(APts[i] + miter);
    }
  }
  return out;
}

// Each compound band (a, b) as the region between the figure moved (a - 0.5) *
// AWidth and (b - 0.5) * AWidth along its left-hand normal, so that position 0
// lies on the left edge when walking along the path.
void AddCompoundBands(cairo_t* ACr, const TFigure& AFigure, const std::vector<float>& ABands, double AWidth,
                      double ALimit, bool AClipped) {
  for (size_t i = 0; i + 1 < ABands.size(); i += 2) {
    const double d1 = (ABands[i] - 0.5) * AWidth, d2 = (ABands[i + 1] - 0.5) * AWidth;
    if (d2 <= d1) continue;
    const std::vector<TVec> near = OffsetPolyline(AFigure.Points, AFigure.Closed, d1, AWidth / 2, ALimit, AClipped);
    const std::vector<TVec> far = OffsetPolyline(AFigure.Points, AFigure.Closed, d2, AWidth / 2, ALimit, AClipped);
    // One outline out along one edge and back along the other; a closed
    // figure gives two loops of opposite turn, whose winding leaves the ring.
    cairo_move_to(ACr, far.front().X, far.front().Y);
    for (const TVec& p : far) cairo_line_to(ACr, p.X, p.Y);
    if (AFigure.Closed) {
      cairo_close_path(ACr);
      cairo_move_to(ACr, near.back().X, near.back().Y);
    }
    for (auto p = near.rbegin(); p != near.rend(); ++p) cairo_line_to(ACr, p->X, p->Y);
    cairo_close_path(ACr);
  }
}

// Whether the bands read the same from either edge (then rings about the
// centre line draw them).
bool SymmetricBands(const std::vector<float>& ABands) {
  for (size_t i = 0, j = ABands.size(); i < j--; ++i)
    if (std::fabs(ABands[i] + ABands[j] - 1) > 1e-6) return false;
  return true;
}

} // namespace

void TCXGraphics::StrokePath(const TCXPen& APen, const TCXGraphicsPath& APath) {
  ThroughClip([&] { StrokeUnmasked(APen, APath); });
}

void TCXGraphics::StrokeUnmasked(const TCXPen& APen, const TCXGraphicsPath& APath) {
  cairo_save(FCr);
  // Widths below one device pixel draw one pixel wide, as in GDI+.
  double w = APen.GetWidth(), wy = 0;
  cairo_user_to_device_distance(FCr, &w, &wy);
  double width = APen.GetWidth();
  const std::vector<float>& bands = APen.GetCompoundArray();
  const bool clipped = APen.GetLineJoin() == LineJoinMiterClipped;
  // Under a transform that scales one way more than the other, a pen made
  // one pixel wide along x in user space grew as many pixels the other way
  // as the scales differ (a text squeezed a hundredfold to a label got
  // outlines a hundred pixels thick, which Cairo took seconds to stroke):
  // a plain solid pen there is widened on the device, only along its thin
  // direction, to one pixel.
  cairo_matrix_t thin;
  const bool widen = bands.empty() && !clipped && APen.GetDashStyle() == DashStyleSolid &&
                     ThinPenMatrix(FCr, width, thin);
  if (!widen && std::hypot(w, wy) < 1.0) {
    double dx = 1, dy = 0;
    cairo_device_to_user_distance(FCr, &dx, &dy);
    width = std::hypot(dx, dy);
  }
  cairo_pattern_t* source;
  if (APen.GetBrush()) source = APen.GetBrush()->MakePattern(CurrentMatrix(FCr), FSettings.Origin);
  else
    source = SolidPattern(APen.GetColor());
  cairo_new_path(FCr);
  if (APen.GetAlignment() == PenAlignmentInset) {
    // Inset: the stroke of double width, kept inside the shape.
    APath.Emit(FCr, -1, TCXGraphicsPath::ReplayArea);
    cairo_set_fill_rule(FCr, APath.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                    : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(FCr);
    width *= 2;
  }
  if (bands.empty() && !clipped) {
    APen.ApplyStroke(FCr, float(width));
    // Butt caps: nothing reaches past half the width, times the miter limit at a join.
    APath.Emit(FCr, width / 2 * std::max(double(APen.GetMiterLimit()), 1.0), TCXGraphicsPath::ReplayStroke);
    // The path is kept in device space: the matrix at the stroke shapes the pen only.
    const auto stroke = [&] {
      cairo_matrix_t user;
      cairo_get_matrix(FCr, &user);
      if (widen) cairo_set_matrix(FCr, &thin);
      cairo_stroke(FCr);
      cairo_set_matrix(FCr, &user);
    };
    if (IsGradient(source)) PaintThroughCoverage(FCr, source, true, stroke);
    else {
      SetShownSource(FCr, source);
      stroke();
    }
  } else if (clipped || !SymmetricBands(bands)) {
    // Outlines of ours: the flattened path cut into the pen's dashes, then
    // each piece as compound bands, or (Cairo has no clipped miter) as a
    // bevel-joined stroke plus our own join wedges. The pen is set first for
    // the replay of a path beyond Cairo's range.
    APen.ApplyStroke(FCr, float(width));
    APath.Emit(FCr, -1, TCXGraphicsPath::ReplayStroke);
    cairo_path_t* flat = cairo_copy_path_flat(FCr);
    cairo_new_path(FCr);
    const std::vector<TFigure> figures = StrokeFigures(flat, APen, width);
    cairo_path_destroy(flat);
    cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_WINDING);
    if (!bands.empty()) {
      for (const TFigure& f : figures) AddCompoundBands(FCr, f, bands, width, APen.GetMiterLimit(), clipped);
      cairo_set_source(FCr, source);
      cairo_fill(FCr);
    } else {
      // Stroke and wedges gathered as one coverage, so overlaps are not painted twice.
      cairo_push_group(FCr);
      cairo_set_source_rgba(FCr, 0, 0, 0, 1);
      APen.ApplyStroke(FCr, float(width));
      cairo_set_dash(FCr, nullptr, 0, 0);
      cairo_set_line_join(FCr, CAIRO_LINE_JOIN_BEVEL);
      for (const TFigure& f : figures) {
        cairo_move_to(FCr, f.Points.front().X, f.Points.front().Y);
        for (const TVec& p : f.Points) cairo_line_to(FCr, p.X, p.Y);
        if (f.Closed) cairo_close_path(FCr);
      }
      cairo_stroke(FCr);
      for (const TFigure& f : figures) AddClippedMiters(FCr, f, width / 2, APen.GetMiterLimit());
      cairo_fill(FCr);
      cairo_pattern_t* cover = cairo_pop_group(FCr);
      cairo_set_source(FCr, source);
      cairo_mask(FCr, cover);
      cairo_pattern_destroy(cover);
    }
  } else {
    // Symmetric bands: each a ring between two distances from the centre line.
    for (size_t i = 0; i + 1 < bands.size(); i += 2) {
      const double d1 = (bands[i] - 0.5) * width, d2 = (bands[i + 1] - 0.5) * width;
      const double hi = std::max(std::fabs(d1), std::fabs(d2));
      const double lo = (d1 <= 0 && d2 >= 0) ? 0.0 : std::min(std::fabs(d1), std::fabs(d2));
      if (hi <= lo) continue;
      cairo_push_group(FCr);
      APen.ApplyStroke(FCr, float(width)); // dashes in pen widths, whatever the band
      cairo_set_line_width(FCr, 2 * hi);
      APath.Emit(FCr, -1, TCXGraphicsPath::ReplayStroke);
      cairo_set_source(FCr, source);
      cairo_stroke(FCr);
      if (lo > 0) {
        cairo_set_operator(FCr, CAIRO_OPERATOR_DEST_OUT);
        cairo_set_line_width(FCr, 2 * lo);
        APath.Emit(FCr, -1, TCXGraphicsPath::ReplayStroke);
        cairo_set_source_rgba(FCr, 0, 0, 0, 1);
        cairo_stroke(FCr);
      }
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
  cairo_surface_t* s = SurfaceOf(AImage);
  cairo_save(FCr);
  TCXMatrix w = m;
  w.Multiply(FWorld, MatrixOrderAppend);
  const cairo_matrix_t cm = ToCairo(w);
  // Points on one line (or not finite) cover nothing: Cairo would take their
  // matrix into its error state, which stops all later drawing on the surface.
  cairo_matrix_t check = cm;
  if (!IsFinite(w) || cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) {
    cairo_restore(FCr);
    cairo_surface_destroy(s);
    return;
  }
  cairo_set_matrix(FCr, &cm);
  ThroughClip([&] {
    cairo_set_source_surface(FCr, s, 0, 0);
    cairo_rectangle(FCr, 0, 0, AImage.GetWidth(), AImage.GetHeight());
    cairo_fill(FCr);
  });
  cairo_surface_destroy(s);
  cairo_restore(FCr);
}

namespace {

// The image recoloured by a 5x5 colour matrix (row vector [r g b a 1] times M).
Ref<TCXImage> Recolored(const TCXImage& AImage, const TCXGraphics::TColorMatrix& M) {
  Ref<TCXImage> r = AImage.Clone();
  uint8_t* p = r->Scan0();
  const size_t n = size_t(r->GetWidth()) * size_t(r->GetHeight());
  for (size_t i = 0; i < n; ++i, p += 4) {
    const float in[5] = {p[2] / 255.f, p[1] / 255.f, p[0] / 255.f, p[3] / 255.f, 1.f};
    float out[4];
    for (int c = 0; c < 4; ++c) {
      float v = 0;
      for (int k = 0; k < 5; ++k) v += in[k] * M[k][c];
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
  const auto finite = [](const TCXRectF& R) {
    return std::isfinite(R.X) && std::isfinite(R.Y) && std::isfinite(R.Width) && std::isfinite(R.Height);
  };
  if (!(S.Width > 0) || !(S.Height > 0) || !finite(S)) throw ECXException();
  // A destination that is not finite covers nothing, as an empty one: Cairo
  // would take its matrix into its error state, which stops all later
  // drawing on the surface.
  if (D.Width == 0 || D.Height == 0 || !finite(D)) return;
  cairo_surface_t* s = SurfaceOf(AImage);
  try {
    PaintSurface(s, D, S, AOpacity);
  } catch (...) {
    cairo_surface_destroy(s);
    throw;
  }
  cairo_surface_destroy(s);
}

namespace {
// The device pixels a turned rectangle reaches, as pixel-aligned boxes, one per
// band of rows: each band from the least to the greatest x of the rectangle
// within the band's rows, a pixel to spare on every side for the filter.
void AddTurnedRectangleBands(cairo_t* ACr, const cairo_matrix_t& AWorld, double X, double Y, double W, double H) {
  double px[4] = {X, X + W, X + W, X}, py[4] = {Y, Y, Y + H, Y + H};
  for (int i = 0; i < 4; ++i) cairo_matrix_transform_point(&AWorld, &px[i], &py[i]);
  double top = py[0], bottom = py[0];
  for (int i = 1; i < 4; ++i) top = std::min(top, py[i]), bottom = std::max(bottom, py[i]);
  constexpr int Band = 8;
  for (double y0 = std::floor(top) - 1; y0 < bottom + 1; y0 += Band) {
    const double y1 = y0 + Band;
    double left = HUGE_VAL, right = -HUGE_VAL;
    // The part of each edge within the band's rows.
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      const double ya = py[i], yb = py[j];
      const double lo = std::max(std::min(ya, yb), y0 - 1), hi = std::min(std::max(ya, yb), y1 + 1);
      if (lo > hi) continue;
      for (const double y : {lo, hi}) {
        const double x = ya == yb ? px[i] : px[i] + (px[j] - px[i]) * (y - ya) / (yb - ya);
        left = std::min(left, ya == yb ? std::min(px[i], px[j]) : x);
        right = std::max(right, ya == yb ? std::max(px[i], px[j]) : x);
      }
    }
    if (left > right) continue;
    const double x0 = std::floor(left) - 1, x1 = std::ceil(right) + 1;
    cairo_rectangle(ACr, x0, y0, x1 - x0, Band);
  }
}
} // namespace

void TCXGraphics::DrawCachedBitmap(const TCXCachedBitmap& ABitmap, float X, float Y) {
  cairo_save(FCr);
  const cairo_matrix_t world = ToCairo(FWorld);
  cairo_set_matrix(FCr, &world);
  cairo_new_path(FCr);
  cairo_set_source_surface(FCr, ABitmap.FSurface, X, Y);
  cairo_pattern_t* p = cairo_get_source(FCr);
  switch (FSettings.Interpolation) {
  case InterpolationModeNearestNeighbor: cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST); break;
  case InterpolationModeHighQuality:
  case InterpolationModeHighQualityBicubic:
  case InterpolationModeHighQualityBilinear: cairo_pattern_set_filter(p, CAIRO_FILTER_BEST); break;
  default: cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD); break;
  }
  if (!ABitmap.FClearBorder || (world.xy == 0 && world.yx == 0)) {
    // The bitmap's rectangle filled with it, its edge pixels padded out.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_rectangle(FCr, X, Y, ABitmap.FWidth, ABitmap.FHeight);
  } else {
    // Turned, with a clear edge: the bitmap with nothing beyond it, through
    // pixel-aligned boxes around the turned rectangle. Filling the turned
    // rectangle itself composites row by row, several times slower.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
    cairo_identity_matrix(FCr);
    AddTurnedRectangleBands(FCr, world, X, Y, ABitmap.FWidth, ABitmap.FHeight);
  }
  ThroughClip([&] { cairo_fill(FCr); });
  cairo_restore(FCr);
}

void TCXGraphics::PaintSurface(cairo_surface_t* s, const TCXRectF& D, const TCXRectF& S, double AOpacity) {
  cairo_save(FCr);
  const cairo_matrix_t world = ToCairo(FWorld);
  cairo_set_matrix(FCr, &world);
  cairo_new_path(FCr);
  cairo_rectangle(FCr, D.X, D.Y, D.Width, D.Height);
  cairo_clip(FCr);
  cairo_translate(FCr, D.X, D.Y);
  cairo_scale(FCr, D.Width / S.Width, D.Height / S.Height);
  cairo_translate(FCr, -S.X, -S.Y);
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
  ThroughClip([&] {
    if (AOpacity >= 1.0) cairo_paint(FCr);
    else
      cairo_paint_with_alpha(FCr, std::max(0.0, AOpacity));
  });
  cairo_restore(FCr);
}

void TCXGraphics::DrawImage(const TCXImage& AImage, const TCXRectF& ADest, const TCXRectF& ASource,
                            const TColorMatrix* AColorMatrix) {
  if (AColorMatrix) PaintImage(*Recolored(AImage, *AColorMatrix), ADest, ASource, 1.0);
  else
    PaintImage(AImage, ADest, ASource, 1.0);
}

void TCXGraphics::DrawImageWithOpacity(const TCXImage& AImage, const TCXRectF& ADest, float AOpacity) {
  PaintImage(AImage, ADest, TCXRectF{0, 0, float(AImage.GetWidth()), float(AImage.GetHeight())}, AOpacity);
}

} // namespace Korvane
