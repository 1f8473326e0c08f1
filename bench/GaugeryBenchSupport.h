// What the instrument benchmarks share: a cached bitmap as a premultiplied
// Cairo surface, for the references that paint the same layers directly, and
// a closed polygon path for those references.
#pragma once

#include <cairo.h>

#include <initializer_list>
#include <utility>

#include "Canvexa.h"

namespace GaugeryBench {

inline cairo_surface_t* SurfaceOf(const Korvane::CXBitmap& ABitmap) {
  const int w = ABitmap->GetWidth(), h = ABitmap->GetHeight();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(s);
  uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = ABitmap->GetPixel(x, y), a = p >> 24;
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      reinterpret_cast<uint32_t*>(data + y * stride)[x] =
          a << 24 | pre(p >> 16 & 0xFF) << 16 | pre(p >> 8 & 0xFF) << 8 | pre(p & 0xFF);
    }
  cairo_surface_mark_dirty(s);
  return s;
}

// A closed path through APoints.
inline void Polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> APoints) {
  bool first = true;
  for (auto [x, y] : APoints) {
    if (first) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
    first = false;
  }
  cairo_close_path(cr);
}

} // namespace GaugeryBench
