// Helpers for Canvexa's tests: surfaces, colour comparison and golden images.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "Canvexa.h"

namespace CanvexaTest {

using namespace Korvane;

// The plain colours the drawing tests paint and compare with (a test file takes
// them with `using namespace CanvexaTest::Colors`).
namespace Colors {
constexpr TAlphaColor White = 0xFFFFFFFF, Black = 0xFF000000, Red = 0xFFFF0000, Green = 0xFF00FF00,
                      Blue = 0xFF0000FF, Yellow = 0xFFFFFF00;
} // namespace Colors


// APng's bytes declaring AWidth x AHeight pixels (the header's check sum
// made anew), cut to their first 300 bytes: too few for any such rows.
inline std::vector<uint8_t> PngDeclaring(std::vector<uint8_t> APng, uint32_t AWidth, uint32_t AHeight) {
  for (int i = 0; i < 4; ++i) {
    APng[16 + i] = uint8_t(AWidth >> (24 - 8 * i));
    APng[20 + i] = uint8_t(AHeight >> (24 - 8 * i));
  }
  uint32_t crc = 0xFFFFFFFF; // over the chunk's type and data, bytes 12 to 28
  for (size_t i = 12; i < 29; ++i) {
    crc ^= APng[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  crc = ~crc;
  for (int i = 0; i < 4; ++i) APng[29 + i] = uint8_t(crc >> (24 - 8 * i));
  if (APng.size() > 300) APng.resize(300);
  return APng;
}

// A bitmap filled with ABack, drawn on by ADraw through a graphics session.
inline CXBitmap Render(int32_t W, int32_t H, TAlphaColor ABack, const std::function<void(TCXGraphics&)>& ADraw) {
  CXBitmap b = New<TCXBitmap>(W, H);
  CXGraphics g = New<TCXGraphics>(CXImage(b));
  g->Clear(ABack);
  ADraw(*g);
  g->Flush();
  return b;
}

// Largest channel difference between two colours.
inline int ColorDistance(TAlphaColor A, TAlphaColor B) {
  int d = 0;
  for (int s = 0; s < 32; s += 8) d = std::max(d, std::abs(int((A >> s) & 0xFF) - int((B >> s) & 0xFF)));
  return d;
}

inline ::testing::AssertionResult ColorNear(TAlphaColor AActual, TAlphaColor AExpected, int ATolerance) {
  if (ColorDistance(AActual, AExpected) <= ATolerance) return ::testing::AssertionSuccess();
  char buf[80];
  std::snprintf(buf, sizeof buf, "got %08X, expected %08X (tolerance %d)", AActual, AExpected, ATolerance);
  return ::testing::AssertionFailure() << buf;
}

inline TAlphaColor Mix(TAlphaColor A, TAlphaColor B, double T) {
  TAlphaColor r = 0;
  for (int s = 0; s < 32; s += 8) {
    const double a = (A >> s) & 0xFF, b = (B >> s) & 0xFF;
    r |= uint32_t(std::lround(a + (b - a) * T)) << s;
  }
  return r;
}

// Compares with fixtures/<name>.png: each pixel within AChannelTolerance,
// except at most AOutlierShare of them (anti-aliased edges move slightly
// between library versions). With CANVEXA_UPDATE_GOLDENS=1 the golden is
// written instead.
inline ::testing::AssertionResult MatchesGolden(const TCXImage& AImage, const String& AName,
                                                int AChannelTolerance = 24, double AOutlierShare = 0.01) {
  const std::filesystem::path file = std::filesystem::path(CANVEXA_FIXTURES) / (AName + ".png");
  if (const char* u = std::getenv("CANVEXA_UPDATE_GOLDENS"); u && String(u) == "1") {
    AImage.Save(file.string(), "png");
    // A 4x enlargement beside the temporary files, for looking at it.
    CXBitmap big = New<TCXBitmap>(AImage.GetWidth() * 4, AImage.GetHeight() * 4);
    {
      CXGraphics g = New<TCXGraphics>(CXImage(big));
      g->SetInterpolationMode(InterpolationModeNearestNeighbor);
      g->DrawImage(AImage, TCXRectF{0, 0, float(big->GetWidth()), float(big->GetHeight())});
    }
    big->Save((std::filesystem::temp_directory_path() / (AName + "_x4.png")).string(), "png");
    return ::testing::AssertionSuccess() << "golden written";
  }
  if (!std::filesystem::exists(file)) return ::testing::AssertionFailure() << "no golden " << file;
  CXImage g = TCXImage::FromFile(file.string());
  if (g->GetWidth() != AImage.GetWidth() || g->GetHeight() != AImage.GetHeight())
    return ::testing::AssertionFailure() << "size differs from golden " << AName;
  int64_t bad = 0;
  for (int32_t y = 0; y < g->GetHeight(); ++y)
    for (int32_t x = 0; x < g->GetWidth(); ++x)
      if (ColorDistance(g->GetPixel(x, y), AImage.GetPixel(x, y)) > AChannelTolerance) ++bad;
  const int64_t allowed = int64_t(AOutlierShare * g->GetWidth() * g->GetHeight());
  if (bad <= allowed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels differ from golden " << AName << " (allowed " << allowed
                                       << ")";
}

} // namespace CanvexaTest
