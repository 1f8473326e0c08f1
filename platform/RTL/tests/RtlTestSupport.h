// Helpers shared by the run-time library's tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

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

} // namespace Korvane
