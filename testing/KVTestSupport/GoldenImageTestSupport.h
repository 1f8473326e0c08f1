// Golden pictures of visual tests: the shot is written to ShotFolder()
// ($KV_VCL_OUTPUT, else the system's temporary folder: never the working
// folder, which may be the checkout) for looking at, then compared with the
// committed golden by ImageMagick's compare: pixels differing beyond a 12 %
// fuzz (anti-aliasing and font hinting) are counted, at most AMaxPixels may.
// InkedPixels counts the pixels of a rectangle of a shot that stand out from
// a background colour (a picture drawn there, not a blank face).
#pragma once

#include <QColor>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace KVTest {

// The pixels of [ALeft, ARight) x [ATop, ABottom) of AShot whose red, green
// and blue differ from ABack's by more than AThreshold together.
inline int InkedPixels(const QImage& AShot, int ALeft, int ATop, int ARight, int ABottom, const QColor& ABack,
                       int AThreshold = 60) {
  int inked = 0;
  for (int y = ATop; y < ABottom; ++y)
    for (int x = ALeft; x < ARight; ++x) {
      const QColor c(AShot.pixel(x, y));
      if (std::abs(c.red() - ABack.red()) + std::abs(c.green() - ABack.green()) + std::abs(c.blue() - ABack.blue()) >
          AThreshold)
        ++inked;
    }
  return inked;
}

inline std::filesystem::path ShotFolder() {
  const char* dir = std::getenv("KV_VCL_OUTPUT");
  return dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

inline ::testing::AssertionResult MatchesGoldenPng(const QImage& AShot, const std::string& AFixtures,
                                                   const std::string& AName, double AMaxPixels = 40.0) {
  const auto out = ShotFolder() / AName;
  if (!AShot.save(QString::fromStdString(out.string()))) return ::testing::AssertionFailure() << "cannot write " << out;
  const std::string golden = (std::filesystem::path(AFixtures) / AName).string();
  if (!std::filesystem::exists(golden))
    return ::testing::AssertionFailure() << "no golden image; this run wrote " << out;
  const std::string cmd = "compare -metric AE -fuzz 12% '" + golden + "' '" + out.string() + "' null: 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return ::testing::AssertionFailure() << "cannot run compare";
  char buf[128] = {0};
  const bool read = fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  if (!read) return ::testing::AssertionFailure() << "compare printed nothing";
  if (std::atof(buf) <= AMaxPixels) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixels differing from " << golden << ": " << buf;
}

} // namespace KVTest
