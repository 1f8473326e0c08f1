// The GIF and TIFF codecs of Canvexa's images (giflib, libtiff), on memory
// buffers. Reading checks the declared sizes (TCXImage::MaxSide, MaxPixels)
// before it allocates and raises ECXException on a damaged file; libtiff's
// messages go to the exception, never to standard error.
#include <algorithm>
#include <cstring>
#include <map>

#include <gif_lib.h>
#include <tiffio.h>

#include "Canvexa.Cairo.h"

namespace Korvane::CXDetail {

namespace {

void CheckDeclared(int64_t W, int64_t H) {
  if (W <= 0 || H <= 0) throw ECXException("Invalid image size");
  if (W > TCXImage::MaxSide || H > TCXImage::MaxSide || W * H > TCXImage::MaxPixels) throw ECXException("Out of memory");
}

// --- GIF

struct TGifSource {
  std::span<const uint8_t> Bytes;
  size_t Pos = 0;
};

int GifRead(GifFileType* F, GifByteType* ABuffer, int ACount) {
  auto* s = static_cast<TGifSource*>(F->UserData);
  const size_t n = std::min(size_t(std::max(ACount, 0)), s->Bytes.size() - s->Pos);
  std::memcpy(ABuffer, s->Bytes.data() + s->Pos, n);
  s->Pos += n;
  return int(n);
}

int GifWrite(GifFileType* F, const GifByteType* ABuffer, int ACount) {
  static_cast<std::vector<uint8_t>*>(F->UserData)->insert(static_cast<std::vector<uint8_t>*>(F->UserData)->end(),
                                                          ABuffer, ABuffer + ACount);
  return ACount;
}

struct TGifCloser {
  GifFileType* F;
  bool Decoder;
  ~TGifCloser() {
    int error = 0;
    if (F) Decoder ? DGifCloseFile(F, &error) : EGifCloseFile(F, &error);
  }
};

// --- TIFF on memory

struct TTiffMemory {
  std::vector<uint8_t> Bytes;
  const uint8_t* Data = nullptr; // reading: the caller's bytes
  size_t Size = 0;
  size_t Pos = 0;
  bool Writing = false;
  std::string Error;
};

tmsize_t TiffRead(thandle_t H, void* ABuffer, tmsize_t ACount) {
  auto* m = static_cast<TTiffMemory*>(H);
  const size_t n = std::min(size_t(std::max<tmsize_t>(ACount, 0)), m->Pos < m->Size ? m->Size - m->Pos : 0);
  std::memcpy(ABuffer, m->Data + m->Pos, n);
  m->Pos += n;
  return tmsize_t(n);
}

tmsize_t TiffWrite(thandle_t H, void* ABuffer, tmsize_t ACount) {
  auto* m = static_cast<TTiffMemory*>(H);
  if (!m->Writing || ACount < 0) return 0;
  const size_t end = m->Pos + size_t(ACount);
  if (end > m->Bytes.size()) m->Bytes.resize(end);
  std::memcpy(m->Bytes.data() + m->Pos, ABuffer, size_t(ACount));
  m->Pos = end;
  return ACount;
}

toff_t TiffSeek(thandle_t H, toff_t AOffset, int AWhence) {
  auto* m = static_cast<TTiffMemory*>(H);
  const size_t size = m->Writing ? m->Bytes.size() : m->Size;
  int64_t base = AWhence == SEEK_CUR ? int64_t(m->Pos) : AWhence == SEEK_END ? int64_t(size) : 0;
  const int64_t to = base + int64_t(AOffset);
  if (to < 0) return toff_t(-1);
  m->Pos = size_t(to);
  return toff_t(to);
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t H) {
  auto* m = static_cast<TTiffMemory*>(H);
  return m->Writing ? m->Bytes.size() : m->Size;
}
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffError(TIFF*, void* AData, const char* AModule, const char* AFormat, va_list AArgs) {
  char text[512];
  std::vsnprintf(text, sizeof text, AFormat, AArgs);
  auto* m = static_cast<TTiffMemory*>(AData);
  if (m->Error.empty()) m->Error = std::string(AModule ? AModule : "TIFF") + ": " + text;
  return 1;
}
int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; } // warnings are not failures

TIFF* OpenTiff(TTiffMemory& AMemory, const char* AMode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, &AMemory);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, &AMemory);
  TIFF* t = TIFFClientOpenExt("memory", AMode, &AMemory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                              TiffUnmap, options);
  TIFFOpenOptionsFree(options);
  return t;
}

} // namespace

bool IsGif(std::span<const uint8_t> B) { return B.size() >= 6 && std::memcmp(B.data(), "GIF8", 4) == 0; }

bool IsTiff(std::span<const uint8_t> B) {
  return B.size() >= 4 && ((B[0] == 'I' && B[1] == 'I' && B[2] == 42 && B[3] == 0) ||
                           (B[0] == 'M' && B[1] == 'M' && B[2] == 0 && B[3] == 42));
}

// The first image of a GIF on its logical screen (clear where it does not
// reach), or alone where the screen is far larger than the file could fill.
Ref<TCXImage> ReadGif(std::span<const uint8_t> B) {
  TGifSource source{B};
  int error = 0;
  TGifCloser file{DGifOpen(&source, GifRead, &error), true};
  if (!file.F) throw ECXException("Invalid GIF image");
  CheckDeclared(file.F->SWidth, file.F->SHeight);
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(file.F, &record) == GIF_ERROR) throw ECXException("Invalid GIF image");
    if (record == TERMINATE_RECORD_TYPE) throw ECXException("Invalid GIF image: no picture");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(file.F, &code, &ext) == GIF_ERROR) throw ECXException("Invalid GIF image");
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext)
        if (DGifGetExtensionNext(file.F, &ext) == GIF_ERROR) throw ECXException("Invalid GIF image");
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(file.F) == GIF_ERROR) throw ECXException("Invalid GIF image");
    const GifImageDesc& d = file.F->Image;
    CheckDeclared(d.Width, d.Height);
    // An LZW code takes at least 2 bits and stands for at most 4096 pixels:
    // a file too short for the pixels its image declares is cut or damaged,
    // refused before the picture is made.
    const uint64_t mostPixels = (uint64_t(B.size()) * 4 + 1) * 4096;
    if (uint64_t(d.Width) * uint64_t(d.Height) > mostPixels) throw ECXException("Invalid GIF image");
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : file.F->SColorMap;
    if (!map) throw ECXException("Invalid GIF image: no colour map");
    // The picture is the logical screen, clear where the image does not
    // reach. A screen of more pixels than the file's data could stand for
    // holds little but that clear margin (a few bytes may declare a gigabyte
    // of it): the picture is then the image's own rectangle on the screen.
    int left = 0, top = 0, width = file.F->SWidth, height = file.F->SHeight;
    if (uint64_t(width) * uint64_t(height) > mostPixels) {
      left = std::clamp(d.Left, 0, width);
      top = std::clamp(d.Top, 0, height);
      width = std::clamp(d.Left + d.Width, 0, width) - left;
      height = std::clamp(d.Top + d.Height, 0, height) - top;
      if (width <= 0 || height <= 0) throw ECXException("Invalid GIF image: no picture");
    }
    Ref<TCXImage> r = TCXImage::Create(width, height, PixelFormat32bppARGB);
    std::vector<GifPixelType> line(size_t(d.Width));
    // Interlaced rows come in four passes.
    std::vector<int> rows;
    if (d.Interlace) {
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < d.Height; y += step) rows.push_back(y);
    } else {
      for (int y = 0; y < d.Height; ++y) rows.push_back(y);
    }
    for (int y : rows) {
      if (DGifGetLine(file.F, line.data(), d.Width) == GIF_ERROR) throw ECXException("Invalid GIF image");
      const int sy = d.Top + y - top;
      if (sy < 0 || sy >= r->GetHeight()) continue;
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x - left, index = line[size_t(x)];
        if (sx < 0 || sx >= r->GetWidth() || index == transparent || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        uint8_t* p = r->Scan0() + size_t(sy) * r->Stride() + size_t(sx) * 4;
        p[0] = c.Blue;
        p[1] = c.Green;
        p[2] = c.Red;
        p[3] = 255;
      }
    }
    return r;
  }
}

// One image with a 256-entry palette: the image's own colours when they are
// few enough, else giflib's median cut; pixels under half alpha are clear.
std::vector<uint8_t> WriteGif(const TCXImage& I) {
  const int32_t w = I.GetWidth(), h = I.GetHeight();
  const size_t n = size_t(w) * size_t(h);
  std::vector<GifByteType> indexes(n);
  bool anyClear = false;
  for (size_t i = 0; i < n && !anyClear; ++i) anyClear = I.Scan0()[i * 4 + 3] < 128;
  const int opaqueSlots = anyClear ? 255 : 256;
  GifColorType palette[256] = {};
  std::map<uint32_t, int> exact;
  for (size_t i = 0; i < n && int(exact.size()) <= opaqueSlots; ++i) {
    const uint8_t* p = I.Scan0() + i * 4;
    if (p[3] < 128) continue;
    exact.emplace(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0], 0);
  }
  if (int(exact.size()) <= opaqueSlots) {
    int next = 0;
    for (auto& [rgb, index] : exact) {
      index = next;
      palette[next++] = GifColorType{GifByteType(rgb >> 16), GifByteType(rgb >> 8), GifByteType(rgb)};
    }
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = I.Scan0() + i * 4;
      indexes[i] = p[3] < 128 ? GifByteType(255) : GifByteType(exact[uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]]);
    }
  } else {
    std::vector<GifByteType> red(n), green(n), blue(n);
    for (size_t i = 0; i < n; ++i) {
      blue[i] = I.Scan0()[i * 4];
      green[i] = I.Scan0()[i * 4 + 1];
      red[i] = I.Scan0()[i * 4 + 2];
    }
    int size = opaqueSlots;
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &size, red.data(), green.data(), blue.data(), indexes.data(),
                          palette) == GIF_ERROR)
      throw ECXException("Cannot encode GIF image");
    if (anyClear)
      for (size_t i = 0; i < n; ++i)
        if (I.Scan0()[i * 4 + 3] < 128) indexes[i] = 255;
  }
  std::vector<uint8_t> out;
  int error = 0;
  TGifCloser file{EGifOpen(&out, GifWrite, &error), false};
  if (!file.F) throw ECXException("Cannot encode GIF image");
  ColorMapObject* map = GifMakeMapObject(256, palette);
  if (!map) throw ECXException("Out of memory");
  EGifSetGifVersion(file.F, true);
  const bool ok = [&] {
    if (EGifPutScreenDesc(file.F, w, h, 8, 0, map) == GIF_ERROR) return false;
    if (anyClear) {
      GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, 255};
      GifByteType ext[4];
      const size_t len = EGifGCBToExtension(&gcb, ext);
      if (EGifPutExtension(file.F, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_ERROR) return false;
    }
    if (EGifPutImageDesc(file.F, 0, 0, w, h, false, nullptr) == GIF_ERROR) return false;
    for (int32_t y = 0; y < h; ++y)
      if (EGifPutLine(file.F, indexes.data() + size_t(y) * size_t(w), w) == GIF_ERROR) return false;
    return true;
  }();
  GifFreeMapObject(map);
  const int closed = EGifCloseFile(file.F, &error);
  file.F = nullptr;
  if (!ok || closed == GIF_ERROR) throw ECXException("Cannot encode GIF image");
  return out;
}

// The most bytes ACount bytes of a strip or tile compressed by AScheme
// decode to; 0 for a scheme without such a bound.
uint64_t TiffMostDecoded(uint16_t AScheme, uint64_t ACount) {
  switch (AScheme) {
  case COMPRESSION_NONE: return ACount;
  // Codes of at least 9 bits, each standing for at most 4096 bytes.
  case COMPRESSION_LZW: return ACount * 4096;
  case COMPRESSION_ADOBE_DEFLATE:
  case COMPRESSION_DEFLATE: return ACount * DeflateMaxRatio;
  // Two bytes repeat one byte at most 128 times.
  case COMPRESSION_PACKBITS: return ACount * 64;
  default: return 0;
  }
}

// Whether every strip or tile of T lies within the file of ASize bytes and
// they can hold all the rows H declares: uncompressed, or compressed by a
// scheme whose best ratio is known, at that ratio (other schemes may hold
// any number of rows).
bool TiffDataPresent(TIFF* T, uint64_t ASize, uint32_t H) {
  const bool tiled = TIFFIsTiled(T);
  const uint32_t n = tiled ? TIFFNumberOfTiles(T) : TIFFNumberOfStrips(T);
  uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(T, TIFFTAG_COMPRESSION, &compression);
  uint64_t total = 0;
  for (uint32_t i = 0; i < n; ++i) {
    int error = 0;
    const uint64_t at = TIFFGetStrileOffsetWithErr(T, i, &error);
    const uint64_t count = TIFFGetStrileByteCountWithErr(T, i, &error);
    if (error || at > ASize || count > ASize - at) return false;
    total += TiffMostDecoded(compression, count);
  }
  if (TiffMostDecoded(compression, 1) == 0) return true;
  TIFFGetFieldDefaulted(T, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(T, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
  return total >= (tiled ? TIFFTileSize64(T) * n : TIFFScanlineSize64(T) * H * planes);
}

// Whether every row of T's strips decodes, taken one row at a time so that
// the memory it takes is the file's data and one row, whatever T declares,
// or every tile, one at a time (the memory of one tile): for schemes (JPEG,
// LZMA, ZSTD, fax ...) whose best ratio gives no bound.
bool TiffPixelsDecode(TIFF* T, const TTiffMemory& AMemory, uint32_t H) {
  uint16_t compression = COMPRESSION_NONE, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG,
           samples = 1;
  TIFFGetFieldDefaulted(T, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(T, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(T, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(T, TIFFTAG_SAMPLESPERPIXEL, &samples);
  // As the RGBA reading will take them: JPEG's YCbCr as RGB, whole rows.
  if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR && planar == PLANARCONFIG_CONTIG)
    TIFFSetField(T, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  if (TIFFIsTiled(T)) {
    std::vector<uint8_t> tile(size_t(TIFFTileSize64(T)));
    for (uint32_t i = 0, n = TIFFNumberOfTiles(T); i < n; ++i)
      if (TIFFReadEncodedTile(T, i, tile.data(), tmsize_t(tile.size())) < 0 || !AMemory.Error.empty()) return false;
    return true;
  }
  const uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
  std::vector<uint8_t> row(size_t(TIFFScanlineSize64(T)));
  for (uint16_t plane = 0; plane < planes; ++plane)
    for (uint32_t y = 0; y < H; ++y)
      if (TIFFReadScanline(T, row.data(), y, plane) < 0 || !AMemory.Error.empty()) return false;
  return true;
}

// The first directory of a TIFF, any photometric kind libtiff reads as RGBA.
Ref<TCXImage> ReadTiff(std::span<const uint8_t> B) {
  TTiffMemory m;
  m.Data = B.data();
  m.Size = B.size();
  TIFF* t = OpenTiff(m, "rm");
  if (!t) throw ECXException("Invalid TIFF image" + (m.Error.empty() ? String() : ": " + m.Error));
  uint32_t w = 0, h = 0;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
  try {
    CheckDeclared(w, h);
    // Pixels in a scheme libtiff has no codec for never decode: refused
    // before the picture is made.
    if (!TIFFIsCODECConfigured(compression)) throw ECXException("Invalid TIFF image: unsupported compression");
    // A file cut or damaged before its pixels is refused before the picture
    // is made for the size it declares.
    if (!TiffDataPresent(t, m.Size, h)) throw ECXException("Invalid TIFF image: the file ends before its pixels");
    // Where the compressed size bounds nothing, the pixels are decoded first.
    if (TiffMostDecoded(compression, 1) == 0 && !TiffPixelsDecode(t, m, h))
      throw ECXException("Invalid TIFF image: " + (m.Error.empty() ? String("its pixels do not decode") : m.Error));
  } catch (...) {
    TIFFClose(t);
    throw;
  }
  // An RGB file of four samples whose fourth is of no stated kind (OpenCV
  // writes one with alpha naming no extra sample, which libtiff reads as
  // one of no stated kind): straight alpha, as ImageMagick and OpenCV take
  // it. libtiff takes it as premultiplied, and the colours came out too
  // light wherever the picture is not opaque.
  uint16_t photometric = PHOTOMETRIC_MINISBLACK, samples = 1, extras = 0;
  const uint16_t* extraKinds = nullptr;
  TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extras, &extraKinds);
  if (photometric == PHOTOMETRIC_RGB && samples == 4 &&
      (extras == 0 || (extras == 1 && extraKinds && extraKinds[0] == EXTRASAMPLE_UNSPECIFIED))) {
    const uint16_t straight[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, straight);
  }
  Ref<TCXImage> r = TCXImage::Create(int32_t(w), int32_t(h), PixelFormat32bppARGB);
  std::vector<uint32_t> raster(size_t(w) * h);
  // A strip or tile that fails to decode stops the reading: the picture is
  // refused rather than shown with the rows it lacks.
  const int ok = TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 1);
  TIFFClose(t);
  if (!ok) throw ECXException("Invalid TIFF image" + (m.Error.empty() ? String() : ": " + m.Error));
  // libtiff answers premultiplied R, G, B, A (low byte first); ours are straight B, G, R, A.
  for (size_t i = 0; i < raster.size(); ++i) {
    const uint32_t v = raster[i];
    const uint8_t a = uint8_t(TIFFGetA(v));
    auto straight = [a](uint32_t C) { return uint8_t(a == 0 ? 0 : a == 255 ? C : std::min<uint32_t>(255, (C * 255 + a / 2) / a)); };
    uint8_t* p = r->Scan0() + i * 4;
    p[0] = straight(TIFFGetB(v));
    p[1] = straight(TIFFGetG(v));
    p[2] = straight(TIFFGetR(v));
    p[3] = a;
  }
  return r;
}

// RGBA, 8 bits a sample, unassociated alpha, LZW.
std::vector<uint8_t> WriteTiff(const TCXImage& I) {
  TTiffMemory m;
  m.Writing = true;
  TIFF* t = OpenTiff(m, "w");
  if (!t) throw ECXException("Cannot encode TIFF image");
  const uint32_t w = uint32_t(I.GetWidth()), h = uint32_t(I.GetHeight());
  const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  std::vector<uint8_t> row(size_t(w) * 4);
  bool ok = true;
  for (uint32_t y = 0; y < h && ok; ++y) {
    const uint8_t* s = I.Scan0() + size_t(y) * I.Stride();
    for (uint32_t x = 0; x < w; ++x) {
      row[x * 4] = s[x * 4 + 2];
      row[x * 4 + 1] = s[x * 4 + 1];
      row[x * 4 + 2] = s[x * 4];
      row[x * 4 + 3] = s[x * 4 + 3];
    }
    ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
  }
  TIFFClose(t); // writes the directory
  if (!ok || !m.Error.empty()) throw ECXException("Cannot encode TIFF image" + (m.Error.empty() ? String() : ": " + m.Error));
  return std::move(m.Bytes);
}

} // namespace Korvane::CXDetail
