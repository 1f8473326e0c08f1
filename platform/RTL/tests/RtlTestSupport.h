// Helpers shared by the run-time library's tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <optional>

#include "System.IOUtils.h"
#include "System.SysUtils.Exceptions.h"

namespace Korvane {

// The message of the EConvertError that f raises; nothing when it raises none.
template <class F> std::optional<String> ConvertErrorOf(F&& f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return std::nullopt;
}

// A fresh folder per test, removed afterwards.
class TTempDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    String templ = TempDir() + "/kv_test_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    Dir = templ;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  String Path(const String& AName) const { return Dir + "/" + AName; }

  String Dir;
};

// Runs with a fixed zone: Central European Time with its summer time rule
// (a POSIX rule, so it needs no zone database and holds for every year).
class TFixedZoneTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    FOldTZ = old ? std::optional<String>(old) : std::nullopt;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (FOldTZ) setenv("TZ", FOldTZ->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  std::optional<String> FOldTZ;
};

} // namespace Korvane
