// Images: straight-alpha pixels, conversions to Cairo, and the PNG, JPEG and
// BMP codecs (libpng, libjpeg; BMP is ours); GIF and TIFF are in
// Canvexa.GifTiff.cpp.
#include <array>
#include <cstdio>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "Canvexa.Cairo.h"
#include "Korvane.SafeFile.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TCXImage)
KV_CLASS_IMPL(TCXBitmap)
KV_CLASS_IMPL(TCXCachedBitmap)

TCXCachedBitmap::TCXCachedBitmap(const TCXImage& AImage)
    : FSurface(CXDetail::SurfaceOf(AImage)), FWidth(AImage.GetWidth()), FHeight(AImage.GetHeight()) {
  FindClearBorder();
}

TCXCachedBitmap::TCXCachedBitmap(const TCXGraphics& AGraphics) {
  cairo_surface_t* target = cairo_get_target(AGraphics.GetContext());
  cairo_surface_flush(target);
  FWidth = cairo_image_surface_get_width(target);
  FHeight = cairo_image_surface_get_height(target);
  FSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FWidth, FHeight);
  const int from = cairo_image_surface_get_stride(target), to = cairo_image_surface_get_stride(FSurface);
  const uint8_t* s = cairo_image_surface_get_data(target);
  uint8_t* d = cairo_image_surface_get_data(FSurface);
  for (int32_t y = 0; y < FHeight; ++y) std::memcpy(d + size_t(y) * to, s + size_t(y) * from, size_t(FWidth) * 4);
  cairo_surface_mark_dirty(FSurface);
  FindClearBorder();
}

TCXCachedBitmap::TCXCachedBitmap(cairo_surface_t* ASurface, std::in_place_t)
    : FSurface(cairo_surface_reference(ASurface)), FWidth(cairo_image_surface_get_width(ASurface)),
      FHeight(cairo_image_surface_get_height(ASurface)) {
  FindClearBorder();
}

void TCXCachedBitmap::FindClearBorder() {
  cairo_surface_flush(FSurface);
  const uint8_t* data = cairo_image_surface_get_data(FSurface);
  const int stride = cairo_image_surface_get_stride(FSurface);
  auto clear = [&](int32_t x, int32_t y) { return reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x] == 0; };
  FClearBorder = FWidth > 0 && FHeight > 0;
  for (int32_t x = 0; FClearBorder && x < FWidth; ++x) FClearBorder = clear(x, 0) && clear(x, FHeight - 1);
  for (int32_t y = 0; FClearBorder && y < FHeight; ++y) FClearBorder = clear(0, y) && clear(FWidth - 1, y);
}
TCXCachedBitmap::~TCXCachedBitmap() { cairo_surface_destroy(FSurface); }

Ref<TCXBitmap> TCXCachedBitmap::ToBitmap() const {
  Ref<TCXBitmap> result(TCXBitmap::Create(FWidth, FHeight));
  cairo_surface_flush(FSurface);
  const uint8_t* base = cairo_image_surface_get_data(FSurface);
  const int stride = cairo_image_surface_get_stride(FSurface);
  // Clear rows keep the new bitmap's clear bytes (and its clear mark when all are).
  for (int32_t y = 0; y < FHeight; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(base + size_t(y) * stride);
    uint32_t any = 0;
    for (int32_t x = 0; x < FWidth; ++x) any |= row[x];
    if (any != 0) CXDetail::PremultipliedRowToStraight(row, result->Scan0() + size_t(y) * FWidth * 4, FWidth, nullptr);
  }
  return result;
}

namespace CXDetail {

void StraightToPremultiplied(const uint8_t* S, int32_t W, int32_t H, cairo_surface_t* D) {
  cairo_surface_flush(D);
  uint8_t* base = cairo_image_surface_get_data(D);
  const int stride = cairo_image_surface_get_stride(D);
  for (int32_t y = 0; y < H; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(base + size_t(y) * stride);
    const uint8_t* s = S + size_t(y) * W * 4;
    for (int32_t x = 0; x < W; ++x, s += 4) {
      // B, G, R, A bytes: on a little-endian machine the pixel's own word.
      // Opaque and clear pixels, most of any picture, need no arithmetic;
      // four of them are taken at once.
#if defined(__SSE2__)
      if (x + 4 <= W) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i alpha = _mm_srli_epi32(v, 24);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))) == 0xFFFF) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
          x += 3, s += 12;
          continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_setzero_si128());
          x += 3, s += 12;
          continue;
        }
      }
#endif
      const uint32_t a = s[3];
      if (a == 255) row[x] = KVMakeColor(255, s[2], s[1], s[0]);
      else if (a == 0) row[x] = 0;
      else row[x] = Premultiplied(KVMakeColor(uint8_t(a), s[2], s[1], s[0]));
    }
  }
  cairo_surface_mark_dirty(D);
}

namespace {
// Straight channel c * 255 / a (rounded, at most 255) for every alpha and
// premultiplied channel: a look-up instead of three divisions a pixel.
using TUnpremultiplyTable = std::array<std::array<uint8_t, 256>, 256>;
const TUnpremultiplyTable& Unpremultiplied() {
  static const TUnpremultiplyTable table = [] {
    TUnpremultiplyTable t{};
    for (uint32_t a = 1; a < 256; ++a)
      for (uint32_t c = 0; c < 256; ++c) t[a][c] = uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    return t;
  }();
  return table;
}
} // namespace

void PremultipliedRowToStraight(const uint32_t* S, uint8_t* D, int32_t W, const uint32_t* AUnchanged) {
  for (int32_t x = 0; x < W; ++x, D += 4) {
#if defined(__SSE2__)
    // Four unchanged pixels are left, four opaque ones copied as they stand.
    if (x + 4 <= W) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + x));
      if (AUnchanged &&
          _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(AUnchanged + x)))) ==
              0xFFFF) {
        x += 3, D += 12;
        continue;
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(v, 24), _mm_set1_epi32(255))) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(D), v);
        x += 3, D += 12;
        continue;
      }
    }
#endif
    const uint32_t p = S[x], a = p >> 24;
    if (AUnchanged && AUnchanged[x] == p) continue;
    if (a == 255) {
      // Opaque: premultiplied and straight are the same bytes.
      D[0] = uint8_t(p);
      D[1] = uint8_t(p >> 8);
      D[2] = uint8_t(p >> 16);
      D[3] = 255;
      continue;
    }
    if (a == 0) {
      std::memset(D, 0, 4);
      continue;
    }
    const uint8_t* un = Unpremultiplied()[a].data();
    D[0] = un[p & 0xFF];
    D[1] = un[(p >> 8) & 0xFF];
    D[2] = un[(p >> 16) & 0xFF];
    D[3] = uint8_t(a);
  }
}

void PremultipliedToStraight(cairo_surface_t* S, uint8_t* D, int32_t W, int32_t H, const uint32_t* AUnchanged) {
  cairo_surface_flush(S);
  const uint8_t* base = cairo_image_surface_get_data(S);
  const int stride = cairo_image_surface_get_stride(S);
  for (int32_t y = 0; y < H; ++y)
    PremultipliedRowToStraight(reinterpret_cast<const uint32_t*>(base + size_t(y) * stride), D + size_t(y) * W * 4, W,
                               AUnchanged ? AUnchanged + size_t(y) * W : nullptr);
}

void CheckSurface(cairo_surface_t* ASurface) {
  if (cairo_surface_status(ASurface) == CAIRO_STATUS_SUCCESS) return;
  // Cairo's images are at most 32767 pixels a side (a bitmap may have 32768).
  const bool large = cairo_surface_status(ASurface) == CAIRO_STATUS_INVALID_SIZE;
  cairo_surface_destroy(ASurface);
  throw ECXException(large ? "The image is too large to draw" : "Out of memory");
}

cairo_surface_t* SurfaceOf(const TCXImage& AImage) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, AImage.GetWidth(), AImage.GetHeight());
  CheckSurface(s);
  // A new surface is clear: a clear image needs no conversion.
  if (!AImage.IsClear()) StraightToPremultiplied(AImage.Scan0(), AImage.GetWidth(), AImage.GetHeight(), s);
  return s;
}

} // namespace CXDetail

using namespace CXDetail;

namespace {

void CheckSize(int64_t W, int64_t H) {
  if (W <= 0 || H <= 0) throw ECXException();
  if (W > TCXImage::MaxSide || H > TCXImage::MaxSide || W * H > TCXImage::MaxPixels)
    throw ECXException("Out of memory");
}

String Lower(String S) {
  for (char& c : S) c = char(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

enum class TFormat { Bmp, Png, Jpeg, Gif, Tiff };

TFormat FormatOf(const String& AName) {
  const String n = Lower(AName);
  if (n.empty() || n == "bmp" || n == "image/bmp") return TFormat::Bmp;
  if (n == "png" || n == "image/png") return TFormat::Png;
  if (n == "jpg" || n == "jpeg" || n == "image/jpeg") return TFormat::Jpeg;
  if (n == "gif" || n == "image/gif") return TFormat::Gif;
  if (n == "tif" || n == "tiff" || n == "image/tiff") return TFormat::Tiff;
  throw ECXException("Unknown image format: " + AName);
}

// --- PNG (straight alpha both ways, through libpng's simplified interface).

// Whether B, whose header libpng has read, is long enough to hold the
// filtered rows its header declares (at its own bit depth and channels,
// not interlaced, the fewest bytes it may have), however well compressed.
bool PngCanHoldRows(std::span<const uint8_t> B, uint64_t W, uint64_t H) {
  const uint8_t depth = B[24], colorType = B[25]; // IHDR, right after the signature
  const uint64_t channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  const uint64_t row = 1 + (W * depth * channels + 7) / 8;
  return H * row <= uint64_t(B.size()) * DeflateMaxRatio;
}

Ref<TCXImage> ReadPng(std::span<const uint8_t> B) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, B.data(), B.size())) throw ECXException("Invalid PNG image");
  img.format = PNG_FORMAT_BGRA;
  // 16-bit samples without a gamma or sRGB chunk are sRGB, as every other
  // reader takes them; libpng would take them as linear and show them far
  // too light.
  img.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  try {
    CheckSize(img.width, img.height);
    // A file too short for the rows it declares is cut or damaged: refused
    // before the image is made at the size it only declares.
    if (B.size() < 26 || !PngCanHoldRows(B, img.width, img.height)) throw ECXException("Invalid PNG image");
  } catch (...) {
    png_image_free(&img);
    throw;
  }
  Ref<TCXImage> r = TCXImage::Create(int32_t(img.width), int32_t(img.height));
  if (!png_image_finish_read(&img, nullptr, r->Scan0(), r->Stride(), nullptr)) {
    png_image_free(&img);
    throw ECXException("Invalid PNG image");
  }
  return r;
}

std::vector<uint8_t> WritePng(const TCXImage& I) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = uint32_t(I.GetWidth());
  img.height = uint32_t(I.GetHeight());
  img.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, I.Scan0(), I.Stride(), nullptr))
    throw ECXException("PNG encoding failed");
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, I.Scan0(), I.Stride(), nullptr))
    throw ECXException("PNG encoding failed");
  out.resize(size);
  return out;
}

// --- JPEG.

struct TJpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
  bool Truncated = false;
};
void JpegFail(j_common_ptr C) { std::longjmp(reinterpret_cast<TJpegError*>(C->err)->Jump, 1); }
// Warnings are ignored, but for data that ends before its end marker or a
// data segment that ends before its rows do: libjpeg would fill what is missing
// with grey, so the image is refused instead (the decoder reads ahead, so a
// file cut just before the end marker looks the same).
void JpegMessage(j_common_ptr C, int ALevel) {
  auto* err = reinterpret_cast<TJpegError*>(C->err);
  if (ALevel < 0 && (err->Mgr.msg_code == JWRN_JPEG_EOF || err->Mgr.msg_code == JWRN_HIT_MARKER)) {
    err->Truncated = true;
    std::longjmp(err->Jump, 1);
  }
}

// The decoder's working memory is capped (coefficient buffers of progressive
// images, colour conversion tables) well beyond what the largest admitted
// image needs in rows, so a file cannot make it allocate more.
constexpr long JpegMemoryLimit = 512L << 20;

// Runs AStep (libjpeg calls only, nothing to destroy) under libjpeg's error
// handling; false when libjpeg failed.
template <class F> bool JpegCall(TJpegError& AErr, F&& AStep) {
  if (setjmp(AErr.Jump)) return false;
  AStep();
  return true;
}

Ref<TCXImage> ReadJpeg(std::span<const uint8_t> B) {
  jpeg_decompress_struct d{};
  TJpegError err{};
  d.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = JpegFail;
  err.Mgr.emit_message = JpegMessage;
  auto fail = [&](const char* AText) {
    jpeg_destroy_decompress(&d);
    const int code = err.Mgr.msg_code;
    throw ECXException(err.Truncated                                               ? "Truncated JPEG image"
                       : code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? "Out of memory"
                                                                                     : AText);
  };
  if (!JpegCall(err, [&] {
        jpeg_create_decompress(&d);
        d.mem->max_memory_to_use = JpegMemoryLimit;
        jpeg_mem_src(&d, B.data(), static_cast<unsigned long>(B.size()));
        jpeg_read_header(&d, TRUE);
      }))
    fail("Invalid JPEG image");
  // The declared size is checked before the decoder allocates for it.
  const int64_t w = d.image_width, h = d.image_height;
  if (w <= 0 || h <= 0) fail("Invalid JPEG image");
  if (w > TCXImage::MaxSide || h > TCXImage::MaxSide || w * h > TCXImage::MaxPixels) fail("Out of memory");
  // CMYK (and YCCK) pictures, as print software writes them, come out as
  // CMYK with inverted values (the Adobe convention other readers follow
  // too), each channel then C * K of full.
  const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  const int components = cmyk ? 4 : 3;
  d.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  if (!JpegCall(err, [&] { jpeg_start_decompress(&d); })) fail("Invalid JPEG image");
  if (int64_t(d.output_width) != w || int64_t(d.output_height) != h || d.output_components != components)
    fail("Invalid JPEG image");
  // The image is made once its first row has decoded: a file that ends before
  // that fails without allocating for the size it declares.
  Ref<TCXImage> r;
  std::vector<uint8_t> line;
  try {
    line.resize(size_t(w) * size_t(components));
  } catch (...) {
    jpeg_destroy_decompress(&d);
    throw;
  }
  while (d.output_scanline < d.output_height) {
    const int32_t y = int32_t(d.output_scanline);
    JSAMPROW row = line.data();
    JDIMENSION got = 0;
    if (!JpegCall(err, [&] { got = jpeg_read_scanlines(&d, &row, 1); }) || got != 1) fail("Invalid JPEG image");
    if (!r) {
      try {
        r = TCXImage::Create(int32_t(w), int32_t(h), PixelFormat32bppRGB);
      } catch (...) {
        jpeg_destroy_decompress(&d);
        throw;
      }
    }
    uint8_t* dst = r->Scan0() + size_t(y) * r->Stride();
    for (int64_t x = 0; x < w; ++x) {
      if (cmyk) {
        const uint8_t* p = &line[size_t(x) * 4];
        const auto times = [k = uint32_t(p[3])](uint32_t C) { return uint8_t((C * k + 127) / 255); };
        dst[x * 4 + 0] = times(p[2]);
        dst[x * 4 + 1] = times(p[1]);
        dst[x * 4 + 2] = times(p[0]);
      } else {
        dst[x * 4 + 0] = line[x * 3 + 2];
        dst[x * 4 + 1] = line[x * 3 + 1];
        dst[x * 4 + 2] = line[x * 3 + 0];
      }
      dst[x * 4 + 3] = 255;
    }
  }
  if (!JpegCall(err, [&] { jpeg_finish_decompress(&d); })) fail("Invalid JPEG image");
  jpeg_destroy_decompress(&d);
  return r;
}

std::vector<uint8_t> WriteJpeg(const TCXImage& I, int32_t AQuality) {
  jpeg_compress_struct c{};
  TJpegError err{};
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> line(size_t(I.GetWidth()) * 3);
  c.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = JpegFail;
  if (setjmp(err.Jump)) {
    jpeg_destroy_compress(&c);
    std::free(mem);
    throw ECXException("JPEG encoding failed");
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(I.GetWidth());
  c.image_height = JDIMENSION(I.GetHeight());
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, std::clamp(AQuality, 0, 100), TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    const uint8_t* s = I.Scan0() + size_t(c.next_scanline) * I.Stride();
    for (int32_t x = 0; x < I.GetWidth(); ++x) {
      line[x * 3 + 0] = s[x * 4 + 2];
      line[x * 3 + 1] = s[x * 4 + 1];
      line[x * 3 + 2] = s[x * 4 + 0];
    }
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// --- BMP: 16, 24 and 32 bits per pixel, and 1, 4 or 8 through a colour table
// (icons are 16-colour files), uncompressed, either row order. 16-bit pixels
// are 5-5-5, or as the file's three colour masks say (BI_BITFIELDS, 565).

uint32_t Le32(const uint8_t* P) { return P[0] | (P[1] << 8) | (P[2] << 16) | (uint32_t(P[3]) << 24); }
uint16_t Le16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }
void Put32(std::vector<uint8_t>& V, uint32_t X) {
  for (int i = 0; i < 4; ++i) V.push_back(uint8_t(X >> (8 * i)));
}
void Put16(std::vector<uint8_t>& V, uint16_t X) {
  V.push_back(uint8_t(X));
  V.push_back(uint8_t(X >> 8));
}

Ref<TCXImage> ReadBmp(std::span<const uint8_t> B) {
  if (B.size() < 54 || B[0] != 'B' || B[1] != 'M') throw ECXException("Invalid BMP image");
  const uint32_t offset = Le32(&B[10]);
  const int32_t w = int32_t(Le32(&B[18]));
  const int32_t hRaw = int32_t(Le32(&B[22]));
  const uint16_t bpp = Le16(&B[28]);
  const uint32_t compression = Le32(&B[30]);
  const bool indexed = bpp == 1 || bpp == 4 || bpp == 8;
  if ((bpp != 16 && bpp != 24 && bpp != 32 && !indexed) || (compression != 0 && (compression != 3 || indexed)))
    throw ECXException("Unsupported BMP image");
  // 16-bit channels: mask, shift and largest value of red, green and blue.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bpp == 16 && compression == 3) {
    if (B.size() < 66) throw ECXException("Invalid BMP image");
    for (int c = 0; c < 3; ++c) masks[c] = Le32(&B[54 + 4 * c]) & 0xFFFF;
  }
  uint32_t shifts[3] = {0, 0, 0}, maxima[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    if (masks[c] == 0) continue;
    while (!((masks[c] >> shifts[c]) & 1)) ++shifts[c];
    maxima[c] = masks[c] >> shifts[c];
  }
  const bool topDown = hRaw < 0;
  const int64_t h = topDown ? -int64_t(hRaw) : hRaw;
  CheckSize(w, h);
  const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  if (offset > B.size() || (B.size() - offset) / stride < size_t(h)) throw ECXException("Invalid BMP image");
  // The colour table follows the info header: B, G, R, unused per entry.
  std::span<const uint8_t> table;
  if (indexed) {
    const uint64_t tableAt = 14 + uint64_t(Le32(&B[14]));
    uint64_t entries = Le32(&B[46]);
    if (entries == 0 || entries > (1u << bpp)) entries = 1u << bpp;
    if (tableAt > offset || (offset - tableAt) / 4 < entries) throw ECXException("Invalid BMP image");
    table = B.subspan(size_t(tableAt), size_t(entries) * 4);
  }
  Ref<TCXImage> r = TCXImage::Create(w, int32_t(h), bpp == 32 ? PixelFormat32bppARGB : PixelFormat32bppRGB);
  bool anyAlpha = false;
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* s = &B[offset + stride * size_t(topDown ? y : h - 1 - y)];
    uint8_t* d = r->Scan0() + size_t(y) * r->Stride();
    for (int32_t x = 0; x < w; ++x) {
      if (indexed) {
        const size_t bit = size_t(x) * bpp;
        const size_t index = (s[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (index * 4 >= table.size()) throw ECXException("Invalid BMP image");
        d[x * 4 + 0] = table[index * 4 + 0];
        d[x * 4 + 1] = table[index * 4 + 1];
        d[x * 4 + 2] = table[index * 4 + 2];
        d[x * 4 + 3] = 255;
        continue;
      }
      const uint8_t* p = s + size_t(x) * (bpp / 8);
      if (bpp == 16) {
        const uint32_t v = Le16(p);
        for (int c = 0; c < 3; ++c) // red, green, blue into bytes 2, 1, 0
          d[x * 4 + 2 - c] = maxima[c] ? uint8_t((((v & masks[c]) >> shifts[c]) * 255 + maxima[c] / 2) / maxima[c]) : 0;
        d[x * 4 + 3] = 255;
        continue;
      }
      d[x * 4 + 0] = p[0];
      d[x * 4 + 1] = p[1];
      d[x * 4 + 2] = p[2];
      d[x * 4 + 3] = bpp == 32 ? p[3] : 255;
      anyAlpha |= bpp == 32 && p[3] != 0;
    }
  }
  // A 32-bit file with no alpha at all is an RGB picture.
  if (bpp == 32 && !anyAlpha)
    for (size_t i = 3; i < size_t(w) * size_t(h) * 4; i += 4) r->Scan0()[i] = 255;
  return r;
}

std::vector<uint8_t> WriteBmp(const TCXImage& I) {
  const uint32_t w = uint32_t(I.GetWidth()), h = uint32_t(I.GetHeight());
  const uint32_t dataSize = w * h * 4;
  std::vector<uint8_t> v;
  v.reserve(54 + dataSize);
  v.push_back('B');
  v.push_back('M');
  Put32(v, 54 + dataSize);
  Put32(v, 0);
  Put32(v, 54);
  Put32(v, 40);
  Put32(v, w);
  Put32(v, h);
  Put16(v, 1);
  Put16(v, 32);
  Put32(v, 0);
  Put32(v, dataSize);
  Put32(v, 3780); // 96 dpi
  Put32(v, 3780);
  Put32(v, 0);
  Put32(v, 0);
  for (uint32_t y = h; y-- > 0;) {
    const uint8_t* s = I.Scan0() + size_t(y) * I.Stride();
    v.insert(v.end(), s, s + size_t(w) * 4);
  }
  return v;
}

} // namespace

TCXImage::TCXImage(int32_t AWidth, int32_t AHeight, TCXPixelFormat AFormat) : FFormat(AFormat) {
  CheckSize(AWidth, AHeight);
  if (AFormat != PixelFormat32bppARGB && AFormat != PixelFormat32bppRGB && AFormat != PixelFormat1bppIndexed)
    throw ECXException();
  FWidth = AWidth;
  FHeight = AHeight;
  FPixels.assign(size_t(AWidth) * size_t(AHeight) * 4, 0);
  if (AFormat != PixelFormat32bppARGB)
    for (size_t i = 3; i < FPixels.size(); i += 4) FPixels[i] = 255;
  FClear.store(AFormat == PixelFormat32bppARGB, std::memory_order_relaxed);
}

namespace {
// The reader of the format B's first bytes name, or nil.
using TImageReader = Ref<TCXImage> (*)(std::span<const uint8_t>);
TImageReader ReaderOf(std::span<const uint8_t> B) {
  if (B.size() >= 8 && std::memcmp(B.data(), "\x89PNG", 4) == 0) return ReadPng;
  if (B.size() >= 3 && B[0] == 0xFF && B[1] == 0xD8 && B[2] == 0xFF) return ReadJpeg;
  if (B.size() >= 2 && B[0] == 'B' && B[1] == 'M') return ReadBmp;
  if (IsGif(B)) return ReadGif;
  if (IsTiff(B)) return ReadTiff;
  return nullptr;
}
// Enough of a file to name its format.
constexpr size_t SignatureBytes = 8;
} // namespace

Ref<TCXImage> TCXImage::FromBytes(std::span<const uint8_t> B) {
  if (const TImageReader read = ReaderOf(B)) return read(B);
  throw ECXException("Unsupported image format");
}

Ref<TCXImage> TCXImage::FromFile(const String& AFileName) {
  std::ifstream f(AFileName, std::ios::binary | std::ios::ate);
  const std::streamoff size = f ? std::streamoff(f.tellg()) : -1;
  if (size < 0) throw ECXException("Cannot open image file " + AFileName);
  // A file whose first bytes name no format is refused before the rest is
  // read: a large file named by mistake cost its size in memory (twice,
  // while it grew) and seconds before it was found no picture.
  std::vector<uint8_t> bytes(size_t(std::min<std::streamoff>(size, SignatureBytes)));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  const size_t head = size_t(f.gcount());
  bytes.resize(head);
  if (head < size_t(size)) {
    if (!ReaderOf(bytes)) throw ECXException("Unsupported image format");
    // The rest in one piece, as far as it goes.
    bytes.resize(size_t(size));
    f.read(reinterpret_cast<char*>(bytes.data() + head), std::streamsize(bytes.size() - head));
    bytes.resize(head + size_t(f.gcount()));
  }
  return FromBytes(bytes);
}

Ref<TCXImage> TCXImage::FromStream(TStream& AStream) {
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  for (int64_t n; (n = AStream.Read(buf, sizeof buf)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  return FromBytes(bytes);
}

TAlphaColor TCXImage::GetPixel(int32_t X, int32_t Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) throw ECXException();
  const uint8_t* p = &FPixels[(size_t(Y) * FWidth + X) * 4];
  return KVMakeColor(p[3], p[2], p[1], p[0]);
}

void TCXImage::SetPixel(int32_t X, int32_t Y, TAlphaColor C) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) throw ECXException();
  FClear.store(false, std::memory_order_relaxed);
  uint8_t* p = &FPixels[(size_t(Y) * FWidth + X) * 4];
  p[0] = KVGetBlue(C);
  p[1] = KVGetGreen(C);
  p[2] = KVGetRed(C);
  p[3] = FFormat == PixelFormat32bppARGB ? KVGetAlpha(C) : 255;
}

std::vector<uint8_t> TCXImage::SaveToBytes(const String& AFormat, int32_t AQuality) const {
  switch (FormatOf(AFormat)) {
  case TFormat::Bmp: return WriteBmp(*this);
  case TFormat::Png: return WritePng(*this);
  case TFormat::Jpeg: return WriteJpeg(*this, AQuality);
  case TFormat::Gif: return WriteGif(*this);
  case TFormat::Tiff: return WriteTiff(*this);
  }
  throw ECXException("No encoder for " + AFormat);
}

void TCXImage::Save(const String& AFileName, const String& AFormat, int32_t AQuality) const {
  const std::vector<uint8_t> bytes = SaveToBytes(AFormat, AQuality);
  // Whole or not at all, and every failure reported: the file stream cut the
  // file first, and a write that failed when its buffer was flushed at the
  // close (a full disk) went unnoticed.
  try {
    WriteFileAtomically(AFileName, String(bytes.begin(), bytes.end()));
  } catch (const Exception& e) {
    throw ECXException("Cannot write image file " + AFileName + ": " + e.Message());
  }
}

void TCXImage::Save(TStream& AStream, const String& AFormat, int32_t AQuality) const {
  const std::vector<uint8_t> bytes = SaveToBytes(AFormat, AQuality);
  AStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

std::vector<TCXImageCodecInfo> TCXImage::GetImageEncoders() {
  return {{"BMP", "image/bmp", "*.BMP;*.DIB;*.RLE"},
          {"JPEG", "image/jpeg", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
          {"GIF", "image/gif", "*.GIF"},
          {"TIFF", "image/tiff", "*.TIF;*.TIFF"},
          {"PNG", "image/png", "*.PNG"}};
}

std::vector<TCXImageCodecInfo> TCXImage::GetImageDecoders() { return GetImageEncoders(); }

Ref<TCXImage> TCXImage::Clone() const {
  Ref<TCXImage> r = TCXImage::Create(FWidth, FHeight, FFormat);
  r->FPixels = FPixels;
  r->FClear.store(IsClear(), std::memory_order_relaxed);
  return r;
}

Ref<TCXBitmap> TCXBitmap::FromARGB(int32_t W, int32_t H, std::span<const uint32_t> AColors) {
  CheckSize(W, H);
  if (AColors.size() < size_t(W) * size_t(H)) throw ECXException();
  Ref<TCXBitmap> r = TCXBitmap::Create(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) r->SetPixel(x, y, AColors[size_t(y) * W + x]);
  return r;
}

} // namespace Korvane
