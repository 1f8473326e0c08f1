// Helpers shared by Canvexa's sources: matrices, colours and pixel
// conversions between GDI+'s straight alpha and Cairo's premultiplied form.
#pragma once

#include <cairo.h>

#include "Canvexa.h"

namespace Korvane::CXDetail {

inline cairo_matrix_t ToCairo(const TCXMatrix& M) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, M.M11, M.M12, M.M21, M.M22, M.DX, M.DY);
  return m;
}

inline TCXMatrix FromCairo(const cairo_matrix_t& M) {
  return TCXMatrix(float(M.xx), float(M.yx), float(M.xy), float(M.yy), float(M.x0), float(M.y0));
}

// The context's current user-to-device matrix.
inline TCXMatrix CurrentMatrix(cairo_t* ACr) {
  cairo_matrix_t m;
  cairo_get_matrix(ACr, &m);
  return FromCairo(m);
}

inline cairo_pattern_t* SolidPattern(TAlphaColor C) {
  return cairo_pattern_create_rgba(KVGetRed(C) / 255.0, KVGetGreen(C) / 255.0, KVGetBlue(C) / 255.0,
                                   KVGetAlpha(C) / 255.0);
}

inline void AddColorStop(cairo_pattern_t* P, double AOffset, TAlphaColor C) {
  cairo_pattern_add_color_stop_rgba(P, AOffset, KVGetRed(C) / 255.0, KVGetGreen(C) / 255.0, KVGetBlue(C) / 255.0,
                                    KVGetAlpha(C) / 255.0);
}

// A straight colour as one premultiplied Cairo ARGB32 pixel.
inline uint32_t Premultiplied(TAlphaColor C) {
  const uint32_t a = KVGetAlpha(C);
  auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (pm(KVGetRed(C)) << 16) | (pm(KVGetGreen(C)) << 8) | pm(KVGetBlue(C));
}

// Straight B,G,R,A rows into a premultiplied Cairo ARGB32 surface of the same size.
void StraightToPremultiplied(const uint8_t* ASrc, int32_t AWidth, int32_t AHeight, cairo_surface_t* ADest);
// The reverse; pixels of alpha 0 become 0. With AUnchanged (the surface's
// pixels as they were made from ADest), pixels still equal to it keep their
// straight bytes, so colours under alpha 0 survive a drawing session.
void PremultipliedToStraight(cairo_surface_t* ASrc, uint8_t* ADest, int32_t AWidth, int32_t AHeight,
                             const uint32_t* AUnchanged = nullptr);
// One row of it (AUnchanged: that row's pixels as they were made, or nil).
void PremultipliedRowToStraight(const uint32_t* ASrc, uint8_t* ADest, int32_t AWidth, const uint32_t* AUnchanged);
// Raises ECXException for a surface Cairo could not make (destroying it): a
// side beyond Cairo's 32767 pixels, or no memory.
void CheckSurface(cairo_surface_t* ASurface);
// A new premultiplied surface holding the image (the caller destroys it);
// ECXException for an image Cairo cannot hold (a side of 32768 pixels).
cairo_surface_t* SurfaceOf(const TCXImage& AImage);
// A pattern repeating or reflecting as the wrap mode asks.
void ApplyWrap(cairo_pattern_t* P, TCXWrapMode AMode);
// A pattern whose matrix maps world space to brush space through the brush
// transform; for a transform that is not invertible, ECXException, P destroyed.
void SetBrushMatrix(cairo_pattern_t* P, const TCXMatrix& ABrushToWorld);

// The region as a new A8 mask of the given size (opaque inside, not
// anti-aliased), its shapes mapped to pixels by AMatrix.
cairo_surface_t* RegionMask(const TCXRegion& ARegion, int32_t AWidth, int32_t AHeight, const cairo_matrix_t& AMatrix);

// Deflate codes at most 258 bytes in 2 bits: no stream holds more than 1032
// times its own size.
constexpr uint64_t DeflateMaxRatio = 1032;

// The GIF and TIFF codecs (Canvexa.GifTiff.cpp): the signature checks, the
// first picture of a file, and one picture written.
bool IsGif(std::span<const uint8_t> ABytes);
bool IsTiff(std::span<const uint8_t> ABytes);
Ref<TCXImage> ReadGif(std::span<const uint8_t> ABytes);
Ref<TCXImage> ReadTiff(std::span<const uint8_t> ABytes);
std::vector<uint8_t> WriteGif(const TCXImage& AImage);
std::vector<uint8_t> WriteTiff(const TCXImage& AImage);

} // namespace Korvane::CXDetail

namespace Korvane {

template <class F> void TCXGraphics::ThroughClip(F&& ADraw) {
  if (!FMask) {
    ADraw();
    return;
  }
  cairo_push_group(FCr);
  ADraw();
  cairo_pop_group_to_source(FCr);
  cairo_save(FCr);
  cairo_identity_matrix(FCr);
  cairo_mask_surface(FCr, FMask.get(), 0, 0);
  cairo_restore(FCr);
}

} // namespace Korvane
