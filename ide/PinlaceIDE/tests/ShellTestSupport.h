// What the shell's tests share: files read and written whole, and settings of
// the test's own (XDG_CONFIG_HOME and HOME in a temporary folder while a
// TSettingsHome lives).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "WorkingFolderTestSupport.h"

namespace Korvane {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const fs::path& APath, const std::string& AText) {
  std::ofstream out(APath, std::ios::binary);
  out << AText;
}

// XDG_CONFIG_HOME and HOME in a folder of the test's own, restored after.
struct TSettingsHome {
  fs::path Path;
  std::optional<std::string> OldConfig, OldHome;
  TSettingsHome() {
    Path = fs::temp_directory_path() /
           ("pinlace-shell-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Path);
    fs::create_directories(Path / "config");
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) OldConfig = v;
    if (const char* v = std::getenv("HOME")) OldHome = v;
    ::setenv("XDG_CONFIG_HOME", (Path / "config").c_str(), 1);
    ::setenv("HOME", Path.c_str(), 1);
  }
  ~TSettingsHome() {
    if (OldConfig) ::setenv("XDG_CONFIG_HOME", OldConfig->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    if (OldHome) ::setenv("HOME", OldHome->c_str(), 1);
    else ::unsetenv("HOME");
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  std::string Settings() const { return ReadText(Path / "config" / "Korvane" / "PinlaceStudio.conf"); }
  fs::path File(const std::string& AName) const { return Path / AName; }
};

} // namespace Korvane
