// Graphics read and written through codecs: the file calls of every graphic,
// icons, JPEG images, pictures and the DIB calls. Canvexa decodes BMP, PNG
// and JPEG; Qt's image readers decode GIF, TIFF and ICO and write ICO, and
// its writers the formats a picture is saved in by extension.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "Korvane.SafeFile.h"
#include "System.Classes.Streams.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "Vcl.Graphics.h"
#include "Vcl.Imaging.jpeg.h"

namespace Korvane {

KV_CLASS_IMPL(TIcon)
KV_CLASS_IMPL(TPicture)
KV_CLASS_IMPL(TJPEGImage)

namespace {

// Reads from the stream's current position until Read gives nothing more, so a graphic takes up
// the whole rest of its stream and no other data can follow it there.
std::vector<uint8_t> ReadAll(TStream& AStream) {
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  for (int64_t n; (n = AStream.Read(buf, sizeof buf)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  return bytes;
}

// The first image Qt's readers find in the bytes (AFormat: only that format),
// as straight-alpha pixels; PixelFormat32bppRGB when it has no alpha.
CXImage DecodeWithQt(const std::vector<uint8_t>& ABytes, const char* AFormat) {
  QImage image = QImage::fromData(ABytes.data(), int(ABytes.size()), AFormat);
  if (image.isNull()) throw EInvalidGraphic("Unsupported image format");
  // Checked per side before the pixel copy is made, so an oversized file ends here and not in a
  // huge allocation.
  if (image.width() > TCXImage::MaxSide || image.height() > TCXImage::MaxSide)
    throw EInvalidGraphic("Image too large");
  const bool alpha = image.hasAlphaChannel();
  // Format_ARGB32 is Qt's 4-byte layout without premultiplied alpha, which is what lets the rows
  // below be copied as they are. The alpha flag has to be read before this line, because the
  // converted image has an alpha channel in every case.
  image = image.convertToFormat(QImage::Format_ARGB32);
  CXImage res(TCXImage::Create(image.width(), image.height(), alpha ? PixelFormat32bppARGB : PixelFormat32bppRGB));
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(res->Scan0() + size_t(y) * size_t(res->Stride()), image.constScanLine(y), size_t(res->Stride()));
  return res;
}

// GIF and ICO through Qt's readers, the rest through Canvexa's (whose
// errors tell what is wrong with a damaged file).
CXImage Decode(const std::vector<uint8_t>& ABytes) {
  // The length is compared first, so input shorter than the signature, even an empty one, is a
  // plain mismatch and is not read past its end.
  const auto starts = [&](std::initializer_list<uint8_t> AMagic) {
    return ABytes.size() >= AMagic.size() && std::equal(AMagic.begin(), AMagic.end(), ABytes.begin());
  };
  if (starts({'G', 'I', 'F', '8'})) return DecodeWithQt(ABytes, "gif");
  // A TIFF file names its byte order in its first two bytes, and the number 42 follows in that
  // order: 42, 0 after II and 0, 42 after MM.
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return DecodeWithQt(ABytes, "tiff");
  if (starts({0, 0, 1, 0})) return DecodeWithQt(ABytes, "ico");
  return TCXImage::FromBytes(ABytes);
}

// The way back from DecodeWithQt: the QImage gets its own copy of the pixels, so it does not
// depend on AImage afterwards.
QImage ToQImage(const TCXImage& AImage) {
  QImage image(AImage.GetWidth(), AImage.GetHeight(), QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), AImage.Scan0() + size_t(y) * size_t(AImage.Stride()), size_t(AImage.Stride()));
  return image;
}

// Opens the file for the length of one call of AUse. The stream is freed on both ways out, and an
// exception from AUse goes on to the caller once the file is closed.
template <class F> void WithFile(const String& AFileName, uint16_t AMode, F&& AUse) {
  TFileStream* f = TFileStream::Create(AFileName, AMode);
  try {
    AUse(*f);
  } catch (...) {
    f->Free();
    throw;
  }
  f->Free();
}

// Writes what AWrite puts in a stream as the whole file, or nothing: a save
// that fails part way (a full disk) leaves the file that was there.
template <class F> void SaveWhole(const String& AFileName, F&& AWrite) {
  // Everything is encoded into memory first, so an AWrite that throws ends the save before the
  // file is touched.
  TBytesStream stream;
  AWrite(static_cast<TStream&>(stream));
  const TBytes& bytes = stream.Bytes();
  WriteFileAtomically(AFileName, String(bytes.begin(), bytes.end()));
}

} // namespace

// ---------------------------------------------------------------------------

void TGraphic::LoadFromFile(const String& AFileName) {
  WithFile(AFileName, fmOpenRead, [this](TStream& S) { LoadFromStream(S); });
}

// SaveToStream is the graphic's own, so the format written depends on the class and not on the
// file's extension. TPicture::SaveToFile is the call that looks at the extension.
void TGraphic::SaveToFile(const String& AFileName) {
  SaveWhole(AFileName, [this](TStream& S) { SaveToStream(S); });
}

void TBitmap::LoadFromStream(TStream& AStream) {
  // Decoding comes before any change to the bitmap: damaged input throws here and the old pixels
  // stay.
  CXImage image = Decode(ReadAll(AStream));
  const bool rgb = image->GetPixelFormat() == PixelFormat32bppRGB;
  AssignCXImage(*image);
  // An image without alpha becomes a 24-bit bitmap. This has to follow AssignCXImage, which brings
  // in the 32-bit pixels to convert.
  if (rgb) SetPixelFormat(pf24bit);
}

// ---------------------------------------------------------------------------

void TIcon::LoadFromStream(TStream& AStream) {
  // Only ICO data is accepted, whatever else Decode could read. When decoding throws, FImage keeps
  // the former icon and Changed is not called.
  FImage = DecodeWithQt(ReadAll(AStream), "ico");
  Changed();
}

void TIcon::SaveToStream(TStream& AStream) {
  if (!FImage) throw EInvalidGraphic("Cannot save an empty icon");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "ico");
  if (!writer.write(ToQImage(*FImage))) throw EInvalidGraphic("Cannot write the icon: " + writer.errorString().toStdString());
  // The icon is written to a buffer first, so AStream receives either the complete icon or nothing
  // from the encoder.
  AStream.WriteBuffer(bytes.constData(), bytes.size());
}

// Icons and bitmaps are taken by their pixels; every other source, other graphics included, is
// left to the inherited Assign.
void TIcon::Assign(TPersistent* ASource) {
  if (auto* g = dynamic_cast<TGraphic*>(ASource); g && (dynamic_cast<TIcon*>(g) || dynamic_cast<TBitmap*>(g))) {
    if (g == this) return;
    CXImage image = g->AsCXImage();
    // A clone keeps the two graphics apart, so drawing on the source bitmap later does not alter
    // the icon. A source without pixels leaves this icon empty.
    FImage = image ? image->Clone() : nullptr;
    Changed();
    return;
  }
  TGraphic::Assign(ASource);
}

// ---------------------------------------------------------------------------

void TJPEGImage::TakePixels(const TCXImage& AImage) {
  FImage = CXImage(TCXImage::Create(AImage.GetWidth(), AImage.GetHeight(), PixelFormat32bppRGB));
  // One block copy is enough because source and target have the same size and 4 bytes a pixel. A
  // caller must therefore pass an image in a 32-bit format.
  std::memcpy(FImage->Scan0(), AImage.Scan0(), size_t(AImage.Stride()) * size_t(AImage.GetHeight()));
  // Alpha is the fourth byte of each pixel, so the loop sets bytes 3, 7, 11 and so on to 255. The
  // colours of transparent pixels stay as they were; they are not blended with a background.
  for (size_t i = 3; i < size_t(FImage->Stride()) * size_t(FImage->GetHeight()); i += 4) FImage->Scan0()[i] = 255;
}

void TJPEGImage::LoadFromStream(TStream& AStream) {
  const std::vector<uint8_t> bytes = ReadAll(AStream);
  // FF D8 is the marker that starts a JPEG stream. Without this test FromBytes would also accept
  // the other formats it decodes, such as PNG.
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) throw EInvalidGraphic("JPEG error #42: not a JPEG file");
  TakePixels(*TCXImage::FromBytes(bytes));
  Changed();
}

void TJPEGImage::SaveToStream(TStream& AStream) {
  if (!FImage) throw EInvalidGraphic("Cannot save an empty JPEG image");
  // The quality acts here, at each save, on the decoded pixels; changing it in between does not
  // alter FImage.
  const std::vector<uint8_t> bytes = FImage->SaveToBytes("jpg", FQuality);
  AStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

void TJPEGImage::Assign(TPersistent* ASource) {
  if (auto* j = dynamic_cast<TJPEGImage*>(ASource)) {
    if (j == this) return;
    FImage = j->FImage ? j->FImage->Clone() : nullptr;
    // Only another JPEG image hands over its quality. With any other graphic as the source, below,
    // this image keeps the quality it had.
    FQuality = j->FQuality;
    Changed();
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(ASource)) {
    CXImage image = g->AsCXImage();
    if (image)
      TakePixels(*image);
    else
      FImage = nullptr;
    Changed();
    return;
  }
  TGraphic::Assign(ASource);
}

// ---------------------------------------------------------------------------

TPicture::~TPicture() { FreeAndNil(FGraphic); }

// Replace connects this to the held graphic's change event, so a change inside the graphic arrives
// as a change of the picture. The handler gets the picture as its sender, not the graphic.
void TPicture::Changed(TObject*) {
  if (FOnChange) FOnChange(this);
}

// Takes ownership of AGraphic, which may be nil, and frees the graphic held before; pointers to
// that one are invalid afterwards. FGraphic already names the new graphic when the old one is
// freed, and the handler runs last, when the picture is complete again.
void TPicture::Replace(TGraphic* AGraphic) {
  TGraphic* old = FGraphic;
  FGraphic = AGraphic;
  if (old) old->Free();
  if (FGraphic) FGraphic->SetOnChange(TNotifyEvent(this, &TPicture::Changed));
  Changed(this);
}

// The picture keeps a copy and the caller still owns AGraphic. Giving the picture its own graphic
// back does nothing.
void TPicture::SetGraphic(TGraphic* AGraphic) {
  if (AGraphic == FGraphic) return;
  if (!AGraphic) {
    Replace(nullptr);
    return;
  }
  // The copy is made from the class of the object at run time, so a TJPEGImage stays a JPEG image
  // although the parameter is a TGraphic. If Assign throws, the copy is freed and the picture
  // keeps its present graphic.
  auto* copy = static_cast<TGraphic*>(AGraphic->ClassType()->CreateInstance<>());
  try {
    copy->Assign(AGraphic);
  } catch (...) {
    copy->Free();
    throw;
  }
  Replace(copy);
}

// More than a getter: when the picture holds another kind of graphic, or none, that is replaced by
// a bitmap and OnChange runs. The picture owns the result. HasNonEmptyBitmap asks without
// converting.
TBitmap* TPicture::Bitmap() {
  if (auto* b = dynamic_cast<TBitmap*>(FGraphic)) return b;
  TBitmap* b = TBitmap::Create();
  // The pixels must be taken before Replace, which frees the graphic they come from.
  if (FGraphic && !FGraphic->Empty()) b->Assign(FGraphic);
  Replace(b);
  return b;
}

// Unlike Bitmap, this does not carry the content over: a picture that holds no icon ends up with a
// new, empty one.
TIcon* TPicture::Icon() {
  if (auto* i = dynamic_cast<TIcon*>(FGraphic)) return i;
  TIcon* i = TIcon::Create();
  Replace(i);
  return i;
}

bool TPicture::HasNonEmptyBitmap() const {
  auto* b = dynamic_cast<TBitmap*>(FGraphic);
  return b && !b->Empty();
}

// The extension chooses the class, and the class then reads the content. A TBitmap goes by the
// first bytes, so a PNG file named .bmp still loads, while TJPEGImage and TIcon refuse data that
// is not theirs.
void TPicture::LoadFromFile(const String& AFileName) {
  const String ext = LowerCase(ExtractFileExt(AFileName));
  TGraphic* g = nullptr;
  if (ext == ".bmp" || ext == ".png" || ext == ".gif" || ext == ".tif" || ext == ".tiff")
    g = TBitmap::Create();
  else if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe")
    g = TJPEGImage::Create();
  else if (ext == ".ico")
    g = TIcon::Create();
  else
    throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
  try {
    g->LoadFromFile(AFileName);
  } catch (...) {
    g->Free();
    throw;
  }
  // Reached only after a complete load, so a missing or damaged file leaves the picture as it was.
  Replace(g);
}

void TPicture::SaveToFile(const String& AFileName) {
  if (!FGraphic) throw EInvalidGraphic("The picture holds no graphic");
  const String ext = LowerCase(ExtractFileExt(AFileName));
  const char* format = ext == ".png"                    ? "png"
                       : ext == ".jpg" || ext == ".jpeg" ? "jpeg"
                       : ext == ".tif" || ext == ".tiff" ? "tiff"
                       : ext == ".gif"                   ? "gif"
                                                         : nullptr;
  CXImage pixels = format ? FGraphic->AsCXImage() : CXImage();
  // No pixels means either an extension without an entry above, such as .bmp or .ico, or a graphic
  // that has none to give. Both leave the writing to the graphic itself.
  if (!pixels) {
    FGraphic->SaveToFile(AFileName);
    return;
  }
  std::vector<uint8_t> bytes;
  if (String(format) == "gif") {
    bytes = pixels->SaveToBytes("gif"); // Qt has no GIF writer
  } else {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(ToQImage(*pixels)))
      throw EInvalidGraphic("Cannot write the picture: " + writer.errorString().toStdString());
    bytes.assign(out.constData(), out.constData() + out.size());
  }
  // The file is written once the encoding has succeeded, so a failed writer leaves an existing
  // file untouched.
  WriteFileAtomically(AFileName, String(bytes.begin(), bytes.end()));
}

void TPicture::Assign(TPersistent* ASource) {
  if (!ASource) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* p = dynamic_cast<TPicture*>(ASource)) {
    // SetGraphic copies, so the two pictures never share a graphic; a source picture without one
    // clears this picture.
    if (p != this) SetGraphic(p->FGraphic);
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(ASource)) {
    SetGraphic(g);
    return;
  }
  TPersistent::Assign(ASource);
}

// ---------------------------------------------------------------------------
// DIBs.

namespace {

// The header's layout, or false for what the calls do not handle.
bool DibLayout(const BITMAPINFOHEADER& H, int32_t& ABytesPerPixel, int32_t& AStride, bool& ATopDown) {
  // Handled are uncompressed rows of 24 or 32 bits. A negative height is valid and means rows
  // stored from the top down, so callers take its absolute value.
  if (H.biCompression != BI_RGB || (H.biBitCount != 24 && H.biBitCount != 32) || H.biWidth <= 0 || H.biHeight == 0)
    return false;
  ABytesPerPixel = H.biBitCount / 8;
  // Rows are padded to a multiple of 4 bytes. A 24-bit row 5 pixels wide has 120 bits; 120 + 31 =
  // 151 is cut to 128, which is 16 bytes for 15 bytes of pixels.
  AStride = ((H.biWidth * H.biBitCount + 31) & ~31) / 8;
  ATopDown = H.biHeight < 0;
  return true;
}

} // namespace

// Has two uses. Without ABits it only fills in the header and returns the bitmap's height; with
// ABits it copies rows in the layout the header asks for and returns how many. 0 means refused or
// nothing copied.
int32_t GetDIBits(TBitmap* ABitmap, uint32_t AStart, uint32_t ALines, void* ABits, BITMAPINFO* AInfo, uint32_t AUsage) {
  if (!ABitmap || !AInfo || AUsage != DIB_RGB_COLORS || ABitmap->Empty()) return 0;
  BITMAPINFOHEADER& h = AInfo->bmiHeader;
  if (!ABits) {
    // The caller's sign of biHeight chooses the row order and must be read before the header is
    // cleared on the next line.
    const bool topDown = h.biHeight < 0;
    h = BITMAPINFOHEADER{};
    h.biWidth = ABitmap->Width();
    h.biHeight = topDown ? -ABitmap->Height() : ABitmap->Height();
    h.biBitCount = ABitmap->PixelFormat() == pf24bit ? 24 : 32;
    h.biSizeImage = uint32_t(((h.biWidth * h.biBitCount + 31) & ~31) / 8) * uint32_t(ABitmap->Height());
    return ABitmap->Height();
  }
  int32_t bpp, stride;
  bool topDown;
  // The size must match the bitmap's exactly, since nothing is clipped or scaled here; the bit
  // count may differ and is converted below.
  if (!DibLayout(h, bpp, stride, topDown) || h.biWidth != ABitmap->Width() || std::abs(h.biHeight) != ABitmap->Height())
    return 0;
  const int32_t height = ABitmap->Height(), width = ABitmap->Width();
  const int32_t srcBpp = ABitmap->PixelFormat() == pf24bit ? 3 : 4;
  int32_t copied = 0;
  for (uint32_t line = AStart; line < AStart + ALines && line < uint32_t(height); ++line, ++copied) {
    // DIB row `line` counts from the top for top-down rows, else from the bottom.
    const int32_t row = topDown ? int32_t(line) : height - 1 - int32_t(line);
    const uint8_t* s = ABitmap->ScanLine(row);
    // The buffer starts with row AStart, not with row 0, so it needs room for the requested rows
    // only.
    uint8_t* d = static_cast<uint8_t*>(ABits) + size_t(line - AStart) * size_t(stride);
    // Clears the padding at the row's end too, which the pixel loop does not reach.
    std::memset(d, 0, size_t(stride));
    for (int32_t x = 0; x < width; ++x) {
      std::memcpy(d + x * bpp, s + x * srcBpp, 3);
      if (bpp == 4) d[x * 4 + 3] = srcBpp == 4 ? s[x * 4 + 3] : 0;
    }
  }
  return copied;
}

int32_t SetDIBits(TBitmap* ABitmap, uint32_t AStart, uint32_t ALines, const void* ABits, const BITMAPINFO* AInfo,
                  uint32_t AUsage) {
  if (!ABitmap || !AInfo || !ABits || AUsage != DIB_RGB_COLORS || ABitmap->Empty()) return 0;
  const BITMAPINFOHEADER& h = AInfo->bmiHeader;
  int32_t bpp, stride;
  bool topDown;
  if (!DibLayout(h, bpp, stride, topDown)) return 0;
  // Here the DIB may differ in size from the bitmap: the common part is copied, and bitmap pixels
  // outside it keep their values.
  const int32_t height = ABitmap->Height(), width = std::min(ABitmap->Width(), h.biWidth);
  const int32_t rows = std::min(height, std::abs(h.biHeight));
  const int32_t dstBpp = ABitmap->PixelFormat() == pf24bit ? 3 : 4;
  int32_t copied = 0;
  for (uint32_t line = AStart; line < AStart + ALines && line < uint32_t(rows); ++line, ++copied) {
    // Bottom-up rows are counted from the bitmap's own lower edge. A DIB of 4 rows put in a bitmap
    // of 10 fills rows 9 to 6.
    const int32_t row = topDown ? int32_t(line) : height - 1 - int32_t(line);
    uint8_t* d = ABitmap->ScanLine(row);
    const uint8_t* s = static_cast<const uint8_t*>(ABits) + size_t(line - AStart) * size_t(stride);
    for (int32_t x = 0; x < width; ++x) {
      std::memcpy(d + x * dstBpp, s + x * bpp, 3);
      // A 32-bit bitmap takes its alpha from a 32-bit DIB; 24-bit rows have none, so their pixels
      // become opaque.
      if (dstBpp == 4) d[x * 4 + 3] = bpp == 4 ? s[x * 4 + 3] : 255;
    }
  }
  return copied;
}

int32_t StretchDIBits(HDC ADC, int32_t XDest, int32_t YDest, int32_t ADestWidth, int32_t ADestHeight, int32_t XSrc,
                      int32_t YSrc, int32_t ASrcWidth, int32_t ASrcHeight, const void* ABits, const BITMAPINFO* AInfo,
                      uint32_t AUsage, uint32_t ARop) {
  TCanvas* canvas = FindCanvas(ADC);
  if (!canvas || !ABits || !AInfo || AUsage != DIB_RGB_COLORS || ARop != SRCCOPY) return 0;
  const BITMAPINFOHEADER& h = AInfo->bmiHeader;
  int32_t bpp, stride;
  bool topDown;
  if (!DibLayout(h, bpp, stride, topDown)) return 0;
  const int32_t height = std::abs(h.biHeight);
  // The source rectangle within the DIB; its Y counts from the bottom for bottom-up rows.
  const int32_t x0 = std::max(0, XSrc), x1 = std::min(h.biWidth, XSrc + ASrcWidth);
  // The rectangle's first row counted from the top of the image. With a bottom-up DIB of 100 rows,
  // YSrc 10 and ASrcHeight 20 give 100 - 30 = 70, so rows 70 to 89 are drawn.
  const int32_t top = topDown ? YSrc : height - (YSrc + ASrcHeight);
  const int32_t y0 = std::max(0, top), y1 = std::min(height, top + ASrcHeight);
  // Nothing of the rectangle lies in the DIB, or its size is not positive. The second test also
  // keeps zero out of the divisions for sx and sy.
  if (x0 >= x1 || y0 >= y1 || ASrcWidth <= 0 || ASrcHeight <= 0) return 0;
  CXImage image(TCXImage::Create(x1 - x0, y1 - y0, PixelFormat32bppRGB));
  for (int32_t y = y0; y < y1; ++y) {
    // Turns the row seen from the top into the row in memory: of 100 bottom-up rows, row 70 is
    // stored as row 29.
    const int32_t dibRow = topDown ? y : height - 1 - y;
    const uint8_t* s = static_cast<const uint8_t*>(ABits) + size_t(dibRow) * size_t(stride);
    uint8_t* d = image->Scan0() + size_t(y - y0) * size_t(image->Stride());
    for (int32_t x = x0; x < x1; ++x) {
      std::memcpy(d + (x - x0) * 4, s + x * bpp, 3);
      // The fourth byte of a 32-bit DIB is ignored; the drawn pixels are opaque.
      d[(x - x0) * 4 + 3] = 255;
    }
  }
  // Clipped source parts map onto the matching parts of the destination.
  const float sx = float(ADestWidth) / float(ASrcWidth), sy = float(ADestHeight) / float(ASrcHeight);
  // With XSrc -10, ASrcWidth 20 and ADestWidth 40, sx is 2 and x0 is 0, so drawing starts 20
  // pixels right of XDest and the part left of the DIB stays unpainted.
  const TCXRectF dest{XDest + (x0 - XSrc) * sx, YDest + (y0 - top) * sy, (x1 - x0) * sx, (y1 - y0) * sy};
  TCXGraphics* g = canvas->Graphics();
  // The two modes set below belong to the canvas's graphics, so they are put back after the draw
  // and later drawing is not affected.
  const TCXGraphicsState state = g->Save();
  g->SetInterpolationMode(InterpolationModeNearestNeighbor);
  // Goes with nearest neighbour: sampling at pixel centres makes enlarged source pixels cover even
  // blocks, without a shift of half a pixel at the edges.
  g->SetPixelOffsetMode(PixelOffsetModeHalf);
  g->DrawImage(*image, dest);
  g->Restore(state);
  return y1 - y0;
}

} // namespace Korvane
