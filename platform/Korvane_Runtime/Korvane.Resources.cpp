/*
 * Finds a module's picture by type and name, decodes it and copies its pixels into a new bitmap
 * for the caller.
 */
#include "Korvane.Resources.h"

#include <cstring>

#include "System.Resources.h"

namespace Korvane {

namespace {

bool LoadImageResource(HMODULE AModule, const char* AType, const String& AName, CXBitmap& ABitmap) {
  std::span<const uint8_t> bytes;
  if (!FindResource(AModule, AType, AName, bytes)) return false;
  Ref<TCXImage> image = TCXImage::FromBytes(bytes);
  CXBitmap bitmap = TCXBitmap::Create(image->GetWidth(), image->GetHeight(), image->GetPixelFormat());
  // One copy for all rows relies on both strides being equal, row padding included.
  std::memcpy(bitmap->Scan0(), image->Scan0(), size_t(image->Stride()) * size_t(image->GetHeight()));
  // Assigned last, so an exception while decoding or creating leaves the caller's bitmap
  // untouched.
  ABitmap = std::move(bitmap);
  return true;
}

} // namespace

bool GetPNGResImageByName(HMODULE AModule, const String& AName, CXBitmap& ABitmap) {
  return LoadImageResource(AModule, RT_PNG, AName, ABitmap);
}

bool GetBMPResImageByName(HMODULE AModule, const String& AName, CXBitmap& ABitmap) {
  return LoadImageResource(AModule, RT_BITMAP, AName, ABitmap);
}

} // namespace Korvane
