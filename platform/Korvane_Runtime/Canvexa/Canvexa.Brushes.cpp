// Brushes and pens: how each GDI+ brush becomes a Cairo pattern, and the
// checks with which GDI+ refuses parameters.
#include <array>
#include <cmath>

#include "Canvexa.Bounds.h"
#include "Canvexa.Cairo.h"

namespace Korvane {

KV_CLASS_IMPL(TCXBrush)
KV_CLASS_IMPL(TCXSolidBrush)
KV_CLASS_IMPL(TCXHatchBrush)
KV_CLASS_IMPL(TCXTransformedBrush)
KV_CLASS_IMPL(TCXTextureBrush)
KV_CLASS_IMPL(TCXGradientBrush)
KV_CLASS_IMPL(TCXLinearGradientBrush)
KV_CLASS_IMPL(TCXPathGradientBrush)
KV_CLASS_IMPL(TCXPen)

namespace CXDetail {

void ApplyWrap(cairo_pattern_t* P, TCXWrapMode AMode) {
  switch (AMode) {
  case WrapModeClamp: cairo_pattern_set_extend(P, CAIRO_EXTEND_NONE); break;
  case WrapModeTileFlipXY: cairo_pattern_set_extend(P, CAIRO_EXTEND_REFLECT); break;
  default: cairo_pattern_set_extend(P, CAIRO_EXTEND_REPEAT); break;
  }
}

void SetBrushMatrix(cairo_pattern_t* P, const TCXMatrix& ABrushToWorld) {
  TCXMatrix inv = ABrushToWorld;
  if (!inv.IsInvertible()) {
    // The pattern was made to be returned: it goes with the failure, or each
    // fill of such a brush (a gradient over a rectangle of no width) kept one.
    cairo_pattern_destroy(P);
    throw ECXException();
  }
  inv.Invert();
  const cairo_matrix_t m = ToCairo(inv);
  cairo_pattern_set_matrix(P, &m);
}

} // namespace CXDetail

using namespace CXDetail;

namespace {

// Hatch styles as 8x8 bit patterns (bit 7 = leftmost pixel). The percentage
// styles are ordered dithers with the named share of foreground pixels.
using THatchTable = std::array<std::array<uint8_t, 8>, CXHatchStyleCount>;

uint8_t Rotr(uint8_t V, int N) { return uint8_t((V >> N) | (V << (8 - N))); }
uint8_t Rotl(uint8_t V, int N) { return uint8_t((V << N) | (V >> (8 - N))); }

THatchTable MakeHatchTable() {
  THatchTable t{};
  auto rows = [&](TCXHatchStyle S, std::array<uint8_t, 8> R) { t[S] = R; };
  auto each = [&](TCXHatchStyle S, auto F) {
    for (int i = 0; i < 8; ++i) t[S][i] = uint8_t(F(i));
  };
  each(HatchStyleHorizontal, [](int i) { return i == 0 ? 0xFF : 0; });
  each(HatchStyleVertical, [](int) { return 0x80; });
  each(HatchStyleForwardDiagonal, [](int i) { return 0x80 >> i; });
  each(HatchStyleBackwardDiagonal, [](int i) { return 0x01 << i; });
  each(HatchStyleCross, [](int i) { return i == 0 ? 0xFF : 0x80; });
  each(HatchStyleDiagonalCross, [](int i) { return (0x80 >> i) | (0x01 << i); });
  // Ordered dither: a Bayer 8x8 matrix of thresholds 0..63.
  int bayer[8][8] = {{0}};
  for (int n = 1; n < 8; n *= 2) // each step doubles the matrix: [4M, 4M+2; 4M+3, 4M+1]
    for (int y = n - 1; y >= 0; --y)
      for (int x = n - 1; x >= 0; --x) {
        const int v = 4 * bayer[y][x];
        bayer[y][x] = v;
        bayer[y][x + n] = v + 2;
        bayer[y + n][x] = v + 3;
        bayer[y + n][x + n] = v + 1;
      }
  const std::pair<TCXHatchStyle, int> percents[] = {
      {HatchStyle05Percent, 5}, {HatchStyle10Percent, 10}, {HatchStyle20Percent, 20}, {HatchStyle25Percent, 25},
      {HatchStyle30Percent, 30}, {HatchStyle40Percent, 40}, {HatchStyle50Percent, 50}, {HatchStyle60Percent, 60},
      {HatchStyle70Percent, 70}, {HatchStyle75Percent, 75}, {HatchStyle80Percent, 80}, {HatchStyle90Percent, 90}};
  for (auto [style, pct] : percents) {
    const int n = (64 * pct + 50) / 100;
    for (int y = 0; y < 8; ++y) {
      uint8_t r = 0;
      for (int x = 0; x < 8; ++x)
        if (bayer[y][x] < n) r |= uint8_t(0x80 >> x);
      t[style][y] = r;
    }
  }
  each(HatchStyleLightDownwardDiagonal, [](int i) { return Rotr(0x88, i % 4); });
  each(HatchStyleLightUpwardDiagonal, [](int i) { return Rotl(0x11, i % 4); });
  each(HatchStyleDarkDownwardDiagonal, [](int i) { return Rotr(0xCC, i % 4); });
  each(HatchStyleDarkUpwardDiagonal, [](int i) { return Rotl(0x33, i % 4); });
  each(HatchStyleWideDownwardDiagonal, [](int i) { return Rotr(0xE0, i); });
  each(HatchStyleWideUpwardDiagonal, [](int i) { return Rotl(0x07, i); });
  each(HatchStyleLightVertical, [](int) { return 0x88; });
  each(HatchStyleLightHorizontal, [](int i) { return i % 4 == 0 ? 0xFF : 0; });
  each(HatchStyleNarrowVertical, [](int) { return 0xAA; });
  each(HatchStyleNarrowHorizontal, [](int i) { return i % 2 == 0 ? 0xFF : 0; });
  each(HatchStyleDarkVertical, [](int) { return 0xCC; });
  each(HatchStyleDarkHorizontal, [](int i) { return i % 4 < 2 ? 0xFF : 0; });
  rows(HatchStyleDashedDownwardDiagonal, {0x00, 0x00, 0x88, 0x44, 0x22, 0x11, 0x00, 0x00});
  rows(HatchStyleDashedUpwardDiagonal, {0x00, 0x00, 0x11, 0x22, 0x44, 0x88, 0x00, 0x00});
  rows(HatchStyleDashedHorizontal, {0xF0, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00});
  rows(HatchStyleDashedVertical, {0x80, 0x80, 0x80, 0x80, 0x08, 0x08, 0x08, 0x08});
  rows(HatchStyleSmallConfetti, {0x80, 0x08, 0x40, 0x02, 0x10, 0x01, 0x20, 0x04});
  rows(HatchStyleLargeConfetti, {0xB1, 0x30, 0x03, 0x1B, 0xD8, 0xC0, 0x0C, 0x8D});
  rows(HatchStyleZigZag, {0x81, 0x42, 0x24, 0x18, 0x81, 0x42, 0x24, 0x18});
  rows(HatchStyleWave, {0x00, 0x18, 0xA4, 0x03, 0x00, 0x18, 0xA4, 0x03});
  rows(HatchStyleDiagonalBrick, {0x01, 0x02, 0x04, 0x08, 0x18, 0x24, 0x42, 0x81});
  rows(HatchStyleHorizontalBrick, {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08});
  rows(HatchStyleWeave, {0x88, 0x54, 0x22, 0x45, 0x88, 0x14, 0x22, 0x51});
  rows(HatchStylePlaid, {0xAA, 0x55, 0xAA, 0x55, 0xF0, 0xF0, 0xF0, 0xF0});
  rows(HatchStyleDivot, {0x00, 0x08, 0x04, 0x08, 0x00, 0x80, 0x40, 0x80});
  rows(HatchStyleDottedGrid, {0xAA, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00});
  rows(HatchStyleDottedDiamond, {0x80, 0x00, 0x22, 0x00, 0x08, 0x00, 0x22, 0x00});
  rows(HatchStyleShingle, {0x03, 0x84, 0x48, 0x30, 0x0C, 0x02, 0x01, 0x01});
  rows(HatchStyleTrellis, {0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99});
  rows(HatchStyleSphere, {0x77, 0x89, 0x8F, 0x8F, 0x77, 0x98, 0xF8, 0xF8});
  rows(HatchStyleSmallGrid, {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88});
  rows(HatchStyleSmallCheckerBoard, {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33});
  rows(HatchStyleLargeCheckerBoard, {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F});
  rows(HatchStyleOutlinedDiamond, {0x82, 0x44, 0x28, 0x10, 0x28, 0x44, 0x82, 0x01});
  rows(HatchStyleSolidDiamond, {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0x00});
  return t;
}

const THatchTable& HatchTable() {
  static const THatchTable table = MakeHatchTable();
  return table;
}

TAlphaColor Lerp(TAlphaColor A, TAlphaColor B, double T) {
  auto ch = [&](int s) {
    const double a = (A >> s) & 0xFF, b = (B >> s) & 0xFF;
    return uint32_t(std::lround(a + (b - a) * T)) << s;
  };
  return ch(24) | ch(16) | ch(8) | ch(0);
}

// Linear interpolation in linear light (gamma 2.2), alpha linearly.
TAlphaColor LerpGamma(TAlphaColor A, TAlphaColor B, double T) {
  auto ch = [&](int s) {
    const double a = std::pow(((A >> s) & 0xFF) / 255.0, 2.2), b = std::pow(((B >> s) & 0xFF) / 255.0, 2.2);
    return uint32_t(std::lround(std::pow(a + (b - a) * T, 1 / 2.2) * 255)) << s;
  };
  const uint32_t alpha = Lerp(A, B, T) & 0xFF000000u;
  return alpha | ch(16) | ch(8) | ch(0);
}

// GDI+'s list rules: at least two entries, positions from 0 to 1, ascending.
void CheckPositions(std::span<const float> P, size_t ACount) {
  if (ACount < 2 || P.size() != ACount) throw ECXException();
  if (P.front() != 0.0f || P.back() != 1.0f) throw ECXException();
  for (size_t i = 1; i < P.size(); ++i)
    if (!(P[i] >= P[i - 1])) throw ECXException();
}

// A pattern of the surface's texels laid on device pixels, texel (0, 0) on the
// pixel at (AX, AY), each pixel taking one texel; it takes over the surface.
cairo_pattern_t* DevicePixelPattern(cairo_surface_t* ASurface, cairo_extend_t AExtend,
                                    const cairo_matrix_t& ADeviceFromUser, double AX, double AY) {
  cairo_surface_mark_dirty(ASurface);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(ASurface);
  cairo_surface_destroy(ASurface);
  cairo_pattern_set_extend(p, AExtend);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m = ADeviceFromUser;
  m.x0 -= AX, m.y0 -= AY;
  cairo_pattern_set_matrix(p, &m);
  return p;
}

TPointF Centroid(std::span<const TPointF> P) {
  double a = 0, cx = 0, cy = 0;
  for (size_t i = 0; i < P.size(); ++i) {
    const TPointF p = P[i], q = P[(i + 1) % P.size()];
    const double c = double(p.X) * q.Y - double(q.X) * p.Y;
    a += c;
    cx += (p.X + q.X) * c;
    cy += (p.Y + q.Y) * c;
  }
  if (std::fabs(a) < 1e-9) {
    double sx = 0, sy = 0;
    for (const TPointF& p : P) {
      sx += p.X;
      sy += p.Y;
    }
    return {float(sx / double(P.size())), float(sy / double(P.size()))};
  }
  return {float(cx / (3 * a)), float(cy / (3 * a))};
}

// A path gradient over a convex polygon (brush space) with one surround colour
// and no focus outline, drawn at one texel per device pixel over the polygon's
// device box, transparent outside it; nil where it does not apply. Ring T is
// the outline scaled by 1 - T about the centre, so a point lies on the ring of
// 1 - max_i f_i, f_i being 0 at the centre and 1 on the line of side i. The
// mesh fills each band between two rings with the straight colours of its
// rings mixed along T: the same picture sampled at the pixel centres, for a
// fraction of what Cairo takes to rasterize the mesh. Pixels up to half a
// pixel beyond a side take the boundary's colour, as the mesh gives the
// outline's edge pixels, which the fill's coverage then thins.
cairo_pattern_t* ConvexGradientPattern(std::span<const TPointF> AOutline, TPointF ACentre,
                                       std::span<const std::pair<double, TAlphaColor>> ARings,
                                       const cairo_matrix_t& ABrushToDevice, const cairo_matrix_t& AWorld) {
  const size_t n = AOutline.size();
  if (n < 3 || ARings.size() < 2) return nullptr;
  std::vector<std::array<double, 2>> v(n);
  for (size_t i = 0; i < n; ++i) {
    v[i] = {AOutline[i].X, AOutline[i].Y};
    cairo_matrix_transform_point(&ABrushToDevice, &v[i][0], &v[i][1]);
  }
  double cx = ACentre.X, cy = ACentre.Y;
  cairo_matrix_transform_point(&ABrushToDevice, &cx, &cy);
  // Each side's f as a X + b Y + c; the centre strictly inside every side and
  // the outline turning one way only.
  struct TSide {
    double A, B, C, Reach; // Reach: f_i half a pixel beyond the side
  };
  std::vector<TSide> sides;
  double turn = 0, side = 0, left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  for (size_t i = 0; i < n; ++i) {
    const auto& p = v[i];
    const auto& q = v[(i + 1) % n];
    const auto& r = v[(i + 2) % n];
    left = std::min(left, p[0]), right = std::max(right, p[0]);
    top = std::min(top, p[1]), bottom = std::max(bottom, p[1]);
    const double dx = q[0] - p[0], dy = q[1] - p[1], len = std::hypot(dx, dy);
    const double cross = dx * (r[1] - q[1]) - dy * (r[0] - q[0]);
    if (std::fabs(cross) > 1e-9 * (len * std::hypot(r[0] - q[0], r[1] - q[1]) + 1)) {
      if (turn * cross < 0) return nullptr;
      turn = cross;
    }
    // The normal (dy, -dx) against the centre: the same sign for every side.
    const double h = dy * (p[0] - cx) - dx * (p[1] - cy);
    if (!(std::fabs(h) > 1e-6 * (len + 1) * (len + 1)) || side * h < 0) return nullptr;
    side = h;
    sides.push_back({dy / h, -dx / h, -(dy * cx - dx * cy) / h, 1 + 0.5 * len / std::fabs(h)});
  }
  left = std::floor(left) - 1, top = std::floor(top) - 1;
  const double w = std::ceil(right) + 1 - left, h = std::ceil(bottom) + 1 - top;
  if (!(w >= 1 && h >= 1 && w * h <= double(1 << 20))) return nullptr;
  // The ramp over T (straight colours mixed, then premultiplied), about a
  // step a pixel: T changes by at most 1 from the centre to a side.
  const int N = int(std::clamp(std::max(w, h) + 2, 2.0, 1024.0));
  std::array<uint32_t, 1024> ramp;
  for (int i = 0, j = 0; i < N; ++i) {
    const double at = double(i) / (N - 1);
    while (j + 2 < int(ARings.size()) && ARings[size_t(j) + 1].first < at) ++j;
    const auto& [t0, c0] = ARings[size_t(j)];
    const auto& [t1, c1] = ARings[size_t(j) + 1];
    const double u = t1 > t0 ? std::clamp((at - t0) / (t1 - t0), 0.0, 1.0) : (at >= t1 ? 1.0 : 0.0);
    auto ch = [a = c0, b = c1, u](int S) {
      return ((a >> S) & 0xFF) + (double((b >> S) & 0xFF) - double((a >> S) & 0xFF)) * u;
    };
    const double alpha = ch(24) / 255;
    auto pm = [&](int S) { return uint32_t(ch(S) * alpha + 0.5); };
    ramp[size_t(i)] = (uint32_t(alpha * 255 + 0.5) << 24) | (pm(16) << 16) | (pm(8) << 8) | pm(0);
  }
  const int iw = int(w), ih = int(h);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Each row is written only where it lies within half a pixel of every side
  // (f_i <= Reach).
  for (int y = 0; y < ih; ++y) {
    const double py = top + y + 0.5;
    double from = 0, to = iw - 1;
    for (const TSide& s : sides) {
      const double b = s.B * py + s.C; // f_i = A (left + x + 0.5) + b
      if (s.A == 0) {
        if (b > s.Reach) from = 1, to = 0;
        continue;
      }
      const double edge = (s.Reach - b) / s.A - left - 0.5;
      if (s.A > 0) to = std::min(to, std::floor(edge));
      else from = std::max(from, std::ceil(edge));
    }
    if (from > to) continue;
    uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = int(from); x <= int(to); ++x) {
      const double px = left + x + 0.5;
      double f = 0;
      for (const TSide& s : sides) f = std::max(f, s.A * px + s.B * py + s.C);
      row[x] = ramp[size_t(std::clamp(1 - f, 0.0, 1.0) * (N - 1) + 0.5)];
    }
  }
  return DevicePixelPattern(surface, CAIRO_EXTEND_NONE, AWorld, left, top);
}

// How far about the origin (device pixels) a gradient mesh is handed to
// Cairo: over patches reaching far beyond it (1e20 pixels, say) Cairo's mesh
// rasterizer recursed until the stack ran out or took without end; within
// it a mesh is drawn in a few milliseconds.
constexpr double MeshShown = 1073741824.0;

} // namespace

// --- Solid.

cairo_pattern_t* TCXSolidBrush::MakePattern(const TCXMatrix&, TPoint) const { return SolidPattern(FColor); }

// --- Hatch.

TCXHatchBrush::TCXHatchBrush(TCXHatchStyle AStyle, TAlphaColor AFore, TAlphaColor ABack)
    : FStyle(AStyle), FFore(AFore), FBack(ABack) {
  if (AStyle >= CXHatchStyleCount) throw ECXException();
}

const uint8_t* TCXHatchBrush::PatternOf(TCXHatchStyle AStyle) {
  if (AStyle >= CXHatchStyleCount) throw ECXException();
  return HatchTable()[AStyle].data();
}

cairo_pattern_t* TCXHatchBrush::MakePattern(const TCXMatrix& ADeviceFromWorld, TPoint AOrigin) const {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  const uint8_t* bits = PatternOf(FStyle);
  uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint32_t fore = Premultiplied(FFore), back = Premultiplied(FBack);
  for (int y = 0; y < 8; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < 8; ++x) row[x] = (bits[y] & (0x80 >> x)) ? fore : back;
  }
  // Hatches are fixed to device pixels, tiled from the rendering origin.
  return DevicePixelPattern(s, CAIRO_EXTEND_REPEAT, ToCairo(ADeviceFromWorld), AOrigin.X, AOrigin.Y);
}

// --- Transformed brushes and textures.

void TCXTransformedBrush::SetWrapMode(TCXWrapMode AMode) {
  if (AMode > WrapModeClamp) throw ECXException();
  FWrapMode = AMode;
}

TCXTextureBrush::TCXTextureBrush(const CXImage& AImage, TCXWrapMode AWrapMode) : FImage(AImage) {
  if (!AImage) throw ECXException();
  SetWrapMode(AWrapMode);
}

cairo_pattern_t* TCXTextureBrush::MakePattern(const TCXMatrix&, TPoint) const {
  const int32_t w = FImage->GetWidth(), h = FImage->GetHeight();
  cairo_surface_t* s;
  if (FWrapMode == WrapModeTileFlipX || FWrapMode == WrapModeTileFlipY) {
    // One mirrored copy beside (or below) the image, then plain tiling.
    const bool fx = FWrapMode == WrapModeTileFlipX;
    const int32_t W = fx ? 2 * w : w, H = fx ? h : 2 * h;
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    CheckSurface(s);
    cairo_surface_t* one;
    try {
      one = SurfaceOf(*FImage);
    } catch (...) {
      cairo_surface_destroy(s);
      throw;
    }
    cairo_t* cr = cairo_create(s);
    cairo_set_source_surface(cr, one, 0, 0);
    cairo_paint(cr);
    cairo_matrix_t m;
    if (fx) cairo_matrix_init(&m, -1, 0, 0, 1, 2 * w, 0);
    else
      cairo_matrix_init(&m, 1, 0, 0, -1, 0, 2 * h);
    cairo_set_matrix(cr, &m);
    cairo_set_source_surface(cr, one, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(one);
  } else {
    s = SurfaceOf(*FImage);
  }
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
  cairo_surface_destroy(s);
  ApplyWrap(p, FWrapMode == WrapModeTileFlipX || FWrapMode == WrapModeTileFlipY ? WrapModeTile : FWrapMode);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  SetBrushMatrix(p, FTransform);
  return p;
}

// --- Gradients: blends, interpolation colours, gamma.

void TCXGradientBrush::SetBlend(std::span<const float> F, std::span<const float> P) {
  CheckPositions(P, F.size());
  FBlend.Factors.assign(F.begin(), F.end());
  FBlend.Positions.assign(P.begin(), P.end());
  FPresets.clear();
}

void TCXGradientBrush::SetInterpolationColors(std::span<const TAlphaColor> C, std::span<const float> P) {
  CheckPositions(P, C.size());
  FPresets.clear();
  for (size_t i = 0; i < C.size(); ++i) FPresets.push_back({C[i], P[i]});
  FBlend = {};
}

void TCXGradientBrush::SetBlendTriangularShape(float AFocus, float AScale) {
  if (!(AFocus >= 0 && AFocus <= 1 && AScale >= 0 && AScale <= 1)) throw ECXException();
  std::vector<float> f, p;
  if (AFocus > 0) {
    f.push_back(0);
    p.push_back(0);
  }
  f.push_back(AScale);
  p.push_back(AFocus);
  if (AFocus < 1) {
    f.push_back(0);
    p.push_back(1);
  }
  if (p.front() != 0) {
    f.insert(f.begin(), AScale);
    p.insert(p.begin(), 0);
  }
  if (p.back() != 1) {
    f.push_back(AScale);
    p.push_back(1);
  }
  SetBlend(f, p);
}

void TCXGradientBrush::SetBlendBellShape(float AFocus, float AScale) {
  if (!(AFocus >= 0 && AFocus <= 1 && AScale >= 0 && AScale <= 1)) throw ECXException();
  // A normal-distribution S-curve rising from 0 to the scale at the focus and
  // falling back to 0 at the far end.
  constexpr int N = 16;
  const double k = 2.0;
  auto s = [k](double t) { return (std::erf((t - 0.5) * 2 * k) - std::erf(-k)) / (std::erf(k) - std::erf(-k)); };
  std::vector<float> f, p;
  if (AFocus > 0)
    for (int i = 0; i < N; ++i) {
      p.push_back(float(AFocus * i / N));
      f.push_back(float(AScale * s(double(i) / N)));
    }
  p.push_back(AFocus);
  f.push_back(AScale);
  if (AFocus < 1)
    for (int i = 1; i <= N; ++i) {
      p.push_back(float(AFocus + (1 - AFocus) * i / N));
      f.push_back(float(AScale * s(1.0 - double(i) / N)));
    }
  if (p.front() != 0) {
    p.insert(p.begin(), 0);
    f.insert(f.begin(), AScale);
  }
  p.back() = 1;
  SetBlend(f, p);
}

std::vector<std::pair<double, TAlphaColor>> TCXGradientBrush::Stops() const {
  std::vector<std::pair<double, TAlphaColor>> s;
  if (!FPresets.empty())
    for (const auto& c : FPresets) s.push_back({c.Position, c.Color});
  else if (!FBlend.Factors.empty())
    for (size_t i = 0; i < FBlend.Factors.size(); ++i)
      s.push_back({FBlend.Positions[i], Lerp(StartColor(), EndColor(), std::clamp(FBlend.Factors[i], 0.f, 1.f))});
  else
    s = {{0.0, StartColor()}, {1.0, EndColor()}};
  if (FGamma) {
    // Gamma-corrected ramps are sampled finely between the stops.
    std::vector<std::pair<double, TAlphaColor>> g;
    for (size_t i = 0; i + 1 < s.size(); ++i)
      for (int k = 0; k < 8; ++k)
        g.push_back({s[i].first + (s[i + 1].first - s[i].first) * k / 8.0,
                     LerpGamma(s[i].second, s[i + 1].second, k / 8.0)});
    g.push_back(s.back());
    s = std::move(g);
  }
  return s;
}

TAlphaColor TCXGradientBrush::ColorAt(float T) const {
  const auto s = Stops();
  if (T <= s.front().first) return s.front().second;
  for (size_t i = 1; i < s.size(); ++i)
    if (T <= s[i].first) {
      const double span = s[i].first - s[i - 1].first;
      return Lerp(s[i - 1].second, s[i].second, span > 0 ? (T - s[i - 1].first) / span : 1.0);
    }
  return s.back().second;
}

// --- Linear gradient.

TCXLinearGradientBrush::TCXLinearGradientBrush(TPointF A, TPointF B, TAlphaColor C1, TAlphaColor C2)
    : FColor1(C1), FColor2(C2) {
  if (A == B) throw ECXException();
  FRect = {std::min(A.X, B.X), std::min(A.Y, B.Y), std::fabs(B.X - A.X), std::fabs(B.Y - A.Y)};
  FBase = TCXMatrix(B.X - A.X, B.Y - A.Y, -(B.Y - A.Y), B.X - A.X, A.X, A.Y);
}

TCXLinearGradientBrush::TCXLinearGradientBrush(const TCXRectF& R, TAlphaColor C1, TAlphaColor C2,
                                               TCXLinearGradientMode AMode)
    : FRect(R), FColor1(C1), FColor2(C2) {
  static constexpr float angles[] = {0, 90, 45, 135};
  if (AMode > LinearGradientModeBackwardDiagonal) throw ECXException();
  SetupAngle(angles[AMode], true);
}

TCXLinearGradientBrush::TCXLinearGradientBrush(const TCXRectF& R, TAlphaColor C1, TAlphaColor C2, float AAngle,
                                               bool AIsAngleScalable)
    : FRect(R), FColor1(C1), FColor2(C2) {
  SetupAngle(AAngle, AIsAngleScalable);
}

void TCXLinearGradientBrush::SetupAngle(float AAngle, bool AScalable) {
  if (FRect.Width == 0 || FRect.Height == 0) throw ECXException();
  const double a = double(AAngle) * std::numbers::pi / 180.0;
  const double dx = std::cos(a), dy = std::sin(a);
  // The ramp runs from the rectangle's corner lowest along the direction to
  // the highest one; a scalable angle is taken in the unit square and
  // stretched with the rectangle.
  const double w = AScalable ? 1.0 : FRect.Width, h = AScalable ? 1.0 : FRect.Height;
  const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  double lo = 1e300, hi = -1e300;
  for (auto& c : corners) {
    const double d = c[0] * dx + c[1] * dy;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  const double len = hi - lo;
  TCXMatrix m(float(dx * len), float(dy * len), float(-dy * len), float(dx * len), float(dx * lo),
              float(dy * lo));
  if (AScalable) m.Scale(FRect.Width, FRect.Height, MatrixOrderAppend);
  m.Translate(FRect.X, FRect.Y, MatrixOrderAppend);
  FBase = m;
}

void TCXLinearGradientBrush::SetWrapMode(TCXWrapMode AMode) {
  if (AMode == WrapModeClamp) throw ECXException();
  TCXTransformedBrush::SetWrapMode(AMode);
}

cairo_pattern_t* TCXLinearGradientBrush::MakePattern(const TCXMatrix&, TPoint) const {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 1, 0);
  for (const auto& [pos, color] : Stops()) AddColorStop(p, pos, color);
  cairo_pattern_set_extend(p, FWrapMode == WrapModeTileFlipX || FWrapMode == WrapModeTileFlipXY
                                  ? CAIRO_EXTEND_REFLECT
                                  : CAIRO_EXTEND_REPEAT);
  TCXMatrix m = FBase;
  m.Multiply(FTransform, MatrixOrderAppend);
  SetBrushMatrix(p, m);
  return p;
}

// --- Path gradient: a mesh of patches from the boundary in to the centre.

TCXPathGradientBrush::TCXPathGradientBrush(std::span<const TPointF> P, TCXWrapMode AWrapMode) {
  if (P.size() < 2) throw ECXException();
  FBoundary.assign(P.begin(), P.end());
  FCenter = Centroid(FBoundary);
  FPointCount = P.size();
  for (size_t i = 0; i < P.size(); ++i) {
    const size_t j = (i + 1) % P.size();
    FSegments.push_back(LineSegment(P[i], P[j], i, j));
  }
  FWrapMode = WrapModeClamp;
  SetWrapMode(AWrapMode);
}

TCXPathGradientBrush::TCXPathGradientBrush(const TCXGraphicsPath& APath) {
  Ref<TCXGraphicsPath> flat = APath.Clone();
  flat->Flatten();
  if (flat->GetPointCount() < 2) throw ECXException();
  FBoundary = flat->Points();
  FCenter = Centroid(FBoundary);
  // The sides of each figure, closed back to its start.
  const std::vector<TPointF>& pts = APath.Points();
  const std::vector<uint8_t>& types = APath.Types();
  FPointCount = pts.size();
  auto kind = [&](size_t K) { return types[K] & PathPointTypePathTypeMask; };
  for (size_t start = 0; start < pts.size();) {
    size_t end = start;
    while (end + 1 < pts.size() && kind(end + 1) != PathPointTypeStart) ++end;
    for (size_t k = start; k < end;) {
      if (kind(k + 1) == PathPointTypeBezier && k + 3 <= end) {
        FSegments.push_back({pts[k], pts[k + 1], pts[k + 2], pts[k + 3], k, k + 3});
        k += 3;
      } else {
        FSegments.push_back(LineSegment(pts[k], pts[k + 1], k, k + 1));
        k += 1;
      }
    }
    if (pts[end] != pts[start]) FSegments.push_back(LineSegment(pts[end], pts[start], end, start));
    start = end + 1;
  }
  FWrapMode = WrapModeClamp;
  // A lone ellipse as AddEllipse makes it (four quarter Béziers from its right
  // end, closed by a line when rounding left its end off its start) is kept as
  // its box: its gradient is a radial one.
  if (pts.size() == 13) {
    const float x0 = pts[6].X, x1 = pts[0].X, y0 = pts[9].Y, y1 = pts[3].Y;
    if (x1 > x0 && y1 > y0) {
      TCXGraphicsPath e;
      e.AddEllipse(x0, y0, x1 - x0, y1 - y0);
      const float tolerance = 1e-4f * std::max(x1 - x0, y1 - y0);
      bool same = e.Points().size() == pts.size() && e.Types() == types;
      for (size_t k = 0; same && k < pts.size(); ++k)
        same = std::fabs(e.Points()[k].X - pts[k].X) <= tolerance && std::fabs(e.Points()[k].Y - pts[k].Y) <= tolerance;
      if (same) FEllipse = {x0, y0, x1 - x0, y1 - y0};
    }
  }
}

void TCXPathGradientBrush::SetSurroundColors(std::span<const TAlphaColor> C) {
  if (C.empty() || C.size() > FPointCount) throw ECXException();
  FSurround.assign(C.begin(), C.end());
}

// A straight side as a Bézier with its controls at the thirds, so the patch
// parameter runs evenly along it.
TCXPathGradientBrush::TSegment TCXPathGradientBrush::LineSegment(TPointF P, TPointF Q, size_t AFrom, size_t ATo) {
  const TPointF c1{P.X + (Q.X - P.X) / 3, P.Y + (Q.Y - P.Y) / 3}, c2{P.X + 2 * (Q.X - P.X) / 3, P.Y + 2 * (Q.Y - P.Y) / 3};
  return {P, c1, c2, Q, AFrom, ATo};
}

TAlphaColor TCXPathGradientBrush::SurroundAt(size_t I) const {
  return I < FSurround.size() ? FSurround[I] : FSurround.back();
}

TCXRectF TCXPathGradientBrush::GetRectangle() const { return CXBoundsOf(FBoundary); }

std::vector<double> TCXPathGradientBrush::RingPositions() const {
  // Ring positions from the boundary (0) to the focus outline (1).
  std::vector<double> ts;
  if (!FPresets.empty())
    for (const auto& c : FPresets) ts.push_back(c.Position);
  else if (!FBlend.Positions.empty())
    ts.assign(FBlend.Positions.begin(), FBlend.Positions.end());
  else
    ts = {0.0, 1.0};
  if (FGamma) {
    std::vector<double> g;
    for (size_t i = 0; i + 1 < ts.size(); ++i)
      for (int k = 0; k < 8; ++k) g.push_back(ts[i] + (ts[i + 1] - ts[i]) * k / 8.0);
    g.push_back(ts.back());
    ts = std::move(g);
  }
  return ts;
}

TAlphaColor TCXPathGradientBrush::RingColor(size_t I, double T) const {
  if (!FPresets.empty()) return ColorAt(float(T));
  double f = T;
  if (!FBlend.Factors.empty()) {
    f = FBlend.Factors.back();
    for (size_t k = 1; k < FBlend.Positions.size(); ++k)
      if (T <= FBlend.Positions[k]) {
        const double span = FBlend.Positions[k] - FBlend.Positions[k - 1];
        const double u = span > 0 ? (T - FBlend.Positions[k - 1]) / span : 1.0;
        f = FBlend.Factors[k - 1] + (FBlend.Factors[k] - FBlend.Factors[k - 1]) * u;
        break;
      }
  }
  return FGamma ? LerpGamma(SurroundAt(I), FCenterColor, f) : Lerp(SurroundAt(I), FCenterColor, f);
}

cairo_pattern_t* TCXPathGradientBrush::MakeRadial(const TCXMatrix& ADeviceFromWorld) const {
  if (!FEllipse || FFocusX != 0 || FFocusY != 0) return nullptr;
  for (TAlphaColor c : FSurround)
    if (c != FSurround[0]) return nullptr;
  // In the ellipse's unit circle the centre point is c, and ring t (the
  // outline scaled by 1 - t about it) is the circle about t c of radius 1 - t:
  // the radial gradient from the circle (c, 0) to (0, 1), at offset s = 1 - t.
  const TCXRectF& e = *FEllipse;
  const double a = e.Width / 2.0, b = e.Height / 2.0;
  const double cx = (FCenter.X - (e.X + a)) / a, cy = (FCenter.Y - (e.Y + b)) / b;
  const double k = 1 - (cx * cx + cy * cy);
  if (k <= 1e-6) return nullptr;
  // The ramp over s, from the centre (the last ring) out to the boundary.
  std::vector<std::pair<double, TAlphaColor>> stops;
  const std::vector<double> ts = RingPositions();
  for (size_t r = ts.size(); r-- > 0;) stops.push_back({1 - ts[r], RingColor(0, ts[r])});
  cairo_matrix_t toDevice, brush = ToCairo(FTransform), world = ToCairo(ADeviceFromWorld);
  cairo_matrix_init(&toDevice, a, 0, 0, b, e.X + a, e.Y + b);
  cairo_matrix_multiply(&toDevice, &toDevice, &brush);
  cairo_matrix_multiply(&toDevice, &toDevice, &world); // unit circle to device pixels
  cairo_matrix_t fromDevice = toDevice;
  if (cairo_matrix_invert(&fromDevice) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Drawn here at one texel per device pixel over the ellipse's device box
  // (transparent outside it), as pixman would sample the same gradient at the
  // pixel centres: straight colours mixed between the stops, then
  // premultiplied. Pixman's own radial gradient costs several times more.
  const double hx = std::hypot(toDevice.xx, toDevice.xy), hy = std::hypot(toDevice.yx, toDevice.yy);
  // Sampled at pixel centres, an ellipse only a few pixels across would lose
  // what the mesh's covered edges give it: one whose smaller half axis (at
  // least the product of the two over a bound of the larger) is under eight
  // pixels keeps the mesh.
  if (std::fabs(toDevice.xx * toDevice.yy - toDevice.xy * toDevice.yx) / std::hypot(hx, hy) < 8) return nullptr;
  const double left = std::floor(toDevice.x0 - hx), top = std::floor(toDevice.y0 - hy);
  const double w = std::ceil(toDevice.x0 + hx) - left, h = std::ceil(toDevice.y0 + hy) - top;
  if (!(w >= 1 && h >= 1 && w * h <= double(1 << 20))) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, 0, 0, 1);
    for (const auto& [offset, color] : stops) AddColorStop(p, offset, color);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
    TCXMatrix m(float(a), 0, 0, float(b), float(e.X + a), float(e.Y + b));
    m.Multiply(FTransform, MatrixOrderAppend);
    SetBrushMatrix(p, m);
    return p;
  }
  constexpr int N = 1024;
  std::array<uint32_t, N> ramp;
  for (int i = 0, j = 0; i < N; ++i) {
    const double at = double(i) / (N - 1);
    while (j + 1 < int(stops.size()) && stops[size_t(j) + 1].first < at) ++j;
    const auto& [o0, c0] = stops[size_t(j)];
    const auto& [o1, c1] = stops[std::min(size_t(j) + 1, stops.size() - 1)];
    const double u = o1 > o0 ? std::clamp((at - o0) / (o1 - o0), 0.0, 1.0) : (at >= o1 ? 1.0 : 0.0);
    auto ch = [a = c0, b = c1, u](int S) {
      return ((a >> S) & 0xFF) + (double((b >> S) & 0xFF) - double((a >> S) & 0xFF)) * u;
    };
    const double alpha = ch(24) / 255;
    auto pm = [&](int S) { return uint32_t(std::lround(ch(S) * alpha)); };
    ramp[size_t(i)] = (uint32_t(std::lround(alpha * 255)) << 24) | (pm(16) << 16) | (pm(8) << 8) | pm(0);
  }
  const int iw = int(w), ih = int(h);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih);
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The surface starts clear: each row is written only where it crosses the
  // unit circle, |p0 + x d| <= 1.
  const double dx = fromDevice.xx, dy = fromDevice.yx, dd = dx * dx + dy * dy;
  for (int y = 0; y < ih; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    double px = left + 0.5, py = top + y + 0.5;
    cairo_matrix_transform_point(&fromDevice, &px, &py);
    const double half = px * dx + py * dy, disc = half * half - dd * (px * px + py * py - 1);
    if (dd <= 0 || disc < 0) continue;
    const double root = std::sqrt(disc);
    const int x0 = std::max(int(std::ceil((-half - root) / dd)), 0);
    const int x1 = std::min(int(std::floor((-half + root) / dd)), iw - 1);
    for (int x = x0; x <= x1; ++x) {
      // |q + c s| = s with q = p - c: (1 - |c|^2) s^2 - 2 (q.c) s - |q|^2 = 0.
      const double ux = px + x * dx, uy = py + x * dy;
      const double qx = ux - cx, qy = uy - cy, qc = qx * cx + qy * cy;
      const double at = (qc + std::sqrt(std::max(qc * qc + k * (qx * qx + qy * qy), 0.0))) / k;
      row[x] = ramp[size_t(std::clamp(at, 0.0, 1.0) * (N - 1) + 0.5)];
    }
  }
  return DevicePixelPattern(surface, CAIRO_EXTEND_NONE, world, left, top);
}

cairo_pattern_t* TCXPathGradientBrush::MakeMesh() const {
  const std::vector<double> ts = RingPositions();
  auto colorAt = [&](size_t I, double T) { return RingColor(I, T); };
  // A point of ring T: the boundary point moved towards the focus outline,
  // an affine map, so Bézier sides map through their control points.
  auto ring = [&](TPointF B, double T) {
    const TPointF inner{FCenter.X + (B.X - FCenter.X) * FFocusX, FCenter.Y + (B.Y - FCenter.Y) * FFocusY};
    return TPointF{float(B.X + (inner.X - B.X) * T), float(B.Y + (inner.Y - B.Y) * T)};
  };
  auto corner = [](cairo_pattern_t* P, int K, TAlphaColor C) {
    cairo_mesh_pattern_set_corner_color_rgba(P, unsigned(K), KVGetRed(C) / 255.0, KVGetGreen(C) / 255.0,
                                             KVGetBlue(C) / 255.0, KVGetAlpha(C) / 255.0);
  };
  cairo_pattern_t* p = cairo_pattern_create_mesh();
  for (size_t r = 0; r + 1 < ts.size(); ++r) {
    if (ts[r + 1] <= ts[r]) continue;
    for (const TSegment& s : FSegments) {
      const double t0 = ts[r], t1 = ts[r + 1];
      const TPointF a = ring(s.P, t0), a1 = ring(s.C1, t0), a2 = ring(s.C2, t0), b = ring(s.Q, t0);
      const TPointF c = ring(s.Q, t1), c1 = ring(s.C2, t1), c2 = ring(s.C1, t1), d = ring(s.P, t1);
      cairo_mesh_pattern_begin_patch(p);
      cairo_mesh_pattern_move_to(p, a.X, a.Y);
      cairo_mesh_pattern_curve_to(p, a1.X, a1.Y, a2.X, a2.Y, b.X, b.Y);
      cairo_mesh_pattern_line_to(p, c.X, c.Y);
      cairo_mesh_pattern_curve_to(p, c1.X, c1.Y, c2.X, c2.Y, d.X, d.Y);
      cairo_mesh_pattern_line_to(p, a.X, a.Y);
      corner(p, 0, colorAt(s.From, t0));
      corner(p, 1, colorAt(s.To, t0));
      corner(p, 2, colorAt(s.To, t1));
      corner(p, 3, colorAt(s.From, t1));
      cairo_mesh_pattern_end_patch(p);
    }
  }
  // Inside the focus outline: the colour at the end of the ramp.
  if (FFocusX > 0 || FFocusY > 0)
    for (const TSegment& s : FSegments) {
      const TPointF a = ring(s.P, 1), a1 = ring(s.C1, 1), a2 = ring(s.C2, 1), b = ring(s.Q, 1);
      cairo_mesh_pattern_begin_patch(p);
      cairo_mesh_pattern_move_to(p, FCenter.X, FCenter.Y);
      cairo_mesh_pattern_line_to(p, a.X, a.Y);
      cairo_mesh_pattern_curve_to(p, a1.X, a1.Y, a2.X, a2.Y, b.X, b.Y);
      cairo_mesh_pattern_line_to(p, FCenter.X, FCenter.Y);
      corner(p, 0, colorAt(s.From, 1));
      corner(p, 1, colorAt(s.From, 1));
      corner(p, 2, colorAt(s.To, 1));
      corner(p, 3, colorAt(s.To, 1));
      cairo_mesh_pattern_end_patch(p);
    }
  return p;
}

cairo_pattern_t* TCXPathGradientBrush::MakePattern(const TCXMatrix& ADeviceFromWorld, TPoint) const {
  if (FWrapMode == WrapModeClamp) {
    if (cairo_pattern_t* radial = MakeRadial(ADeviceFromWorld)) return radial;
    // A convex outline of straight sides with one surround colour and no focus
    // outline: drawn directly at the device pixels.
    auto convex = [&]() -> cairo_pattern_t* {
      if (FFocusX != 0 || FFocusY != 0 || FSegments.size() < 3) return nullptr;
      for (TAlphaColor c : FSurround)
        if (c != FSurround[0]) return nullptr;
      // One closed figure of straight sides (a Bézier whose controls lie on its
      // chord traces the chord).
      std::vector<TPointF> outline;
      for (size_t k = 0; k < FSegments.size(); ++k) {
        const TSegment& s = FSegments[k];
        if (!(s.P == FSegments[(k + FSegments.size() - 1) % FSegments.size()].Q)) return nullptr;
        const double dx = double(s.Q.X) - s.P.X, dy = double(s.Q.Y) - s.P.Y, dd = dx * dx + dy * dy;
        for (const TPointF& c : {s.C1, s.C2}) {
          const double cx = double(c.X) - s.P.X, cy = double(c.Y) - s.P.Y, along = cx * dx + cy * dy;
          if (std::fabs(cx * dy - cy * dx) > 1e-4 * (dd + 1) || along < 0 || along > dd) return nullptr;
        }
        if (dd > 0) outline.push_back(s.P);
      }
      std::vector<std::pair<double, TAlphaColor>> rings;
      for (double t : RingPositions()) rings.push_back({t, RingColor(0, t)});
      cairo_matrix_t toDevice = ToCairo(FTransform), world = ToCairo(ADeviceFromWorld);
      cairo_matrix_multiply(&toDevice, &toDevice, &world);
      return ConvexGradientPattern(outline, FCenter, rings, toDevice, world);
    };
    if (cairo_pattern_t* p = convex()) return p;
  }
  cairo_pattern_t* mesh = MakeMesh();
  const TCXRectF r = GetRectangle();
  if (FWrapMode == WrapModeClamp || !(r.Width > 0 && r.Height > 0)) {
    cairo_matrix_t toDevice = ToCairo(FTransform), world = ToCairo(ADeviceFromWorld);
    cairo_matrix_multiply(&toDevice, &toDevice, &world);
    // Every ring's point lies between a boundary point and its place on the
    // focus outline, so those points (and the centre) bound the mesh.
    auto shown = [&](TPointF B) {
      double x = B.X, y = B.Y;
      cairo_matrix_transform_point(&toDevice, &x, &y);
      return std::fabs(x) <= MeshShown && std::fabs(y) <= MeshShown;
    };
    bool within = shown(FCenter);
    for (size_t k = 0; within && k < FSegments.size(); ++k)
      for (const TPointF& b : {FSegments[k].P, FSegments[k].C1, FSegments[k].C2, FSegments[k].Q})
        within = within && shown(b) &&
                 shown({FCenter.X + (b.X - FCenter.X) * FFocusX, FCenter.Y + (b.Y - FCenter.Y) * FFocusY});
    if (!within) {
      // A mesh beyond that is drawn in one colour: the gradient's at the point
      // of the largest picture nearest the centre (the ring through it found
      // along the ray from the centre, the focus outline left out), as the
      // pictures a control draws lie about the origin.
      cairo_pattern_destroy(mesh);
      auto device = [&](TPointF P) {
        double x = P.X, y = P.Y;
        cairo_matrix_transform_point(&toDevice, &x, &y);
        return std::array<double, 2>{x, y};
      };
      const auto c = device(FCenter);
      if (!std::isfinite(c[0]) || !std::isfinite(c[1])) return SolidPattern(0);
      const double side = TCXImage::MaxSide;
      const double dx = std::clamp(c[0], 0.0, side) - c[0], dy = std::clamp(c[1], 0.0, side) - c[1];
      // Where the ray meets each side's chord, as a multiple of (dx, dy), and
      // the colour of ring T there; the nearest meeting at or past the point
      // (none: the point is outside the boundary, where nothing is drawn).
      double best = HUGE_VAL;
      TAlphaColor color = RingColor(0, 1);
      if (dx != 0 || dy != 0) {
        color = 0;
        for (const TSegment& g : FSegments) {
          const auto p = device(g.P), q = device(g.Q);
          const double ex = q[0] - p[0], ey = q[1] - p[1], den = dx * ey - dy * ex;
          if (!(std::fabs(den) > 0)) continue;
          const double k = ((p[0] - c[0]) * ey - (p[1] - c[1]) * ex) / den,
                       u = ((p[0] - c[0]) * dy - (p[1] - c[1]) * dx) / den;
          if (!(k >= 1 && k < best) || !(u >= 0 && u <= 1)) continue;
          best = k;
          const double t = 1 - 1 / k;
          color = Lerp(RingColor(g.From, t), RingColor(g.To, t), u);
        }
      }
      return SolidPattern(color);
    }
    SetBrushMatrix(mesh, FTransform);
    return mesh;
  }
  // Other wrap modes repeat the gradient in tiles the size of the path's
  // bounds, every other column (row) mirrored for the flips; outside the path
  // a tile is empty. One period of that (two tiles along a flipped axis) is
  // drawn into a surface at about one texel per device pixel, texel centres
  // on pixel centres, and repeated.
  const bool fx = FWrapMode == WrapModeTileFlipX || FWrapMode == WrapModeTileFlipXY;
  const bool fy = FWrapMode == WrapModeTileFlipY || FWrapMode == WrapModeTileFlipXY;
  const double pw = r.Width * (fx ? 2 : 1), ph = r.Height * (fy ? 2 : 1);
  cairo_matrix_t toDevice = ToCairo(FTransform), world = ToCairo(ADeviceFromWorld);
  cairo_matrix_multiply(&toDevice, &toDevice, &world); // brush space to device pixels
  double nx = std::max(1.0, std::round(pw * std::hypot(toDevice.xx, toDevice.yx)));
  double ny = std::max(1.0, std::round(ph * std::hypot(toDevice.xy, toDevice.yy)));
  constexpr double MaxTexels = 1 << 22;
  if (nx * ny > MaxTexels) {
    const double k = std::sqrt(MaxTexels / (nx * ny));
    nx = std::max(1.0, std::floor(nx * k)), ny = std::max(1.0, std::floor(ny * k));
  }
  const double ax = nx / pw, ay = ny / ph; // texels per brush unit
  // Where texel (0, 0) begins in brush space: near the bounds' corner, moved
  // so that its centre lands on a pixel centre.
  double cx = r.X + 0.5 / ax, cy = r.Y + 0.5 / ay;
  cairo_matrix_transform_point(&toDevice, &cx, &cy);
  double ox = std::floor(cx) + 0.5, oy = std::floor(cy) + 0.5;
  cairo_matrix_t fromDevice = toDevice;
  if (cairo_matrix_invert(&fromDevice) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(mesh);
    throw ECXException();
  }
  cairo_matrix_transform_point(&fromDevice, &ox, &oy);
  ox -= 0.5 / ax, oy -= 0.5 / ay;

  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(nx), int(ny));
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, ax, ay);
  cairo_translate(cr, -ox, -oy);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE); // each texel from the one tile holding its centre
  auto first = [](double AFrom, double AOrigin, double ASize) {
    return int(std::floor((AFrom - AOrigin) / ASize));
  };
  for (int j = first(oy, r.Y, r.Height); j <= first(oy + ph, r.Y, r.Height); ++j)
    for (int i = first(ox, r.X, r.Width); i <= first(ox + pw, r.X, r.Width); ++i) {
      // Tile (i, j) shows the path's bounds moved there, mirrored in odd columns (rows) of a flip.
      const bool mx = fx && i % 2 != 0, my = fy && j % 2 != 0;
      const double dx = mx ? 2.0 * r.X + (i + 1) * double(r.Width) : i * double(r.Width);
      const double dy = my ? 2.0 * r.Y + (j + 1) * double(r.Height) : j * double(r.Height);
      cairo_matrix_t tile;
      cairo_matrix_init(&tile, mx ? -1 : 1, 0, 0, my ? -1 : 1, dx, dy);
      cairo_save(cr);
      cairo_transform(cr, &tile);
      cairo_set_source(cr, mesh);
      cairo_rectangle(cr, r.X, r.Y, r.Width, r.Height);
      cairo_fill(cr);
      cairo_restore(cr);
    }
  cairo_destroy(cr);
  cairo_pattern_destroy(mesh);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
  cairo_surface_destroy(s);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
  TCXMatrix texelToWorld(float(1 / ax), 0, 0, float(1 / ay), float(ox), float(oy));
  texelToWorld.Multiply(FTransform, MatrixOrderAppend);
  SetBrushMatrix(p, texelToWorld);
  return p;
}

// --- Pens.

TCXPen::TCXPen(TAlphaColor AColor, float AWidth) : FColor(AColor), FWidth(AWidth) {}
TCXPen::TCXPen(const CXBrush& ABrush, float AWidth) : FWidth(AWidth) { SetBrush(ABrush); }

Ref<TCXPen> TCXPen::Clone() const {
  Ref<TCXPen> r = TCXPen::Create(FColor, FWidth);
  r->FBrush = FBrush;
  r->FDashStyle = FDashStyle;
  r->FDashes = FDashes;
  r->FDashOffset = FDashOffset;
  r->FLineJoin = FLineJoin;
  r->FMiterLimit = FMiterLimit;
  r->FAlignment = FAlignment;
  r->FCompound = FCompound;
  return r;
}

void TCXPen::SetColor(TAlphaColor AColor) {
  FColor = AColor;
  FBrush = nullptr;
}

void TCXPen::SetBrush(const CXBrush& ABrush) {
  if (!ABrush) throw ECXException();
  FBrush = ABrush;
  if (ABrush->GetType() == BrushTypeSolidColor)
    FColor = static_cast<const TCXSolidBrush*>(ABrush.Get())->GetColor();
}

void TCXPen::SetWidth(float AWidth) {
  if (!std::isfinite(AWidth)) throw ECXException();
  FWidth = AWidth;
}

void TCXPen::SetDashStyle(TCXDashStyle AStyle) {
  if (AStyle > DashStyleCustom) throw ECXException();
  if (AStyle == DashStyleCustom && FDashes.empty()) FDashes = {1, 1};
  FDashStyle = AStyle;
}

void TCXPen::SetDashPattern(std::span<const float> D) {
  if (D.empty()) throw ECXException();
  for (float v : D)
    if (!(v > 0) || !std::isfinite(v)) throw ECXException();
  FDashes.assign(D.begin(), D.end());
  FDashStyle = DashStyleCustom;
}

std::vector<float> TCXPen::GetDashPattern() const {
  switch (FDashStyle) {
  case DashStyleDash: return {3, 1};
  case DashStyleDot: return {1, 1};
  case DashStyleDashDot: return {3, 1, 1, 1};
  case DashStyleDashDotDot: return {3, 1, 1, 1, 1, 1};
  case DashStyleCustom: return FDashes;
  default: return {};
  }
}

void TCXPen::SetCompoundArray(std::span<const float> A) {
  if (A.size() < 2 || A.size() % 2 != 0) throw ECXException();
  for (size_t i = 0; i < A.size(); ++i) {
    if (!(A[i] >= 0 && A[i] <= 1)) throw ECXException();
    if (i > 0 && A[i] < A[i - 1]) throw ECXException();
  }
  FCompound.assign(A.begin(), A.end());
}

void TCXPen::ApplyStroke(cairo_t* Cr, float AWidth) const {
  cairo_set_line_width(Cr, AWidth);
  cairo_set_line_cap(Cr, CAIRO_LINE_CAP_BUTT);
  switch (FLineJoin) {
  case LineJoinBevel: cairo_set_line_join(Cr, CAIRO_LINE_JOIN_BEVEL); break;
  case LineJoinRound: cairo_set_line_join(Cr, CAIRO_LINE_JOIN_ROUND); break;
  default: cairo_set_line_join(Cr, CAIRO_LINE_JOIN_MITER); break;
  }
  cairo_set_miter_limit(Cr, FMiterLimit);
  const std::vector<float> pattern = GetDashPattern();
  if (pattern.empty()) {
    cairo_set_dash(Cr, nullptr, 0, 0);
    return;
  }
  // Dash lengths and the offset are in multiples of the pen width.
  std::vector<double> d;
  for (float v : pattern) d.push_back(double(v) * AWidth);
  cairo_set_dash(Cr, d.data(), int(d.size()), double(FDashOffset) * AWidth);
}

} // namespace Korvane
