// Shared by the tests that protect stored secrets: a key folder of their own,
// so no test touches the user's real key.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "ReportTestSupport.h"

namespace Korvane {

// A fresh temporary folder; PINLACE_KEY_DIR points at its "keys" subfolder
// (not created yet) while the scope lives.
class TKeyFolderScope {
public:
  TKeyFolderScope() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-keys-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    FRoot = made;
    if (const char* old = std::getenv("PINLACE_KEY_DIR")) FOld = old, FHadOld = true;
    Use("keys");
  }
  ~TKeyFolderScope() {
    if (FHadOld) ::setenv("PINLACE_KEY_DIR", FOld.c_str(), 1);
    else ::unsetenv("PINLACE_KEY_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(FRoot, ignored);
  }
  TKeyFolderScope(const TKeyFolderScope&) = delete;
  TKeyFolderScope& operator=(const TKeyFolderScope&) = delete;

  // Points PINLACE_KEY_DIR at the subfolder AName (another key).
  void Use(const std::string& AName) {
    FFolder = FRoot / AName;
    ::setenv("PINLACE_KEY_DIR", FFolder.c_str(), 1);
  }
  const std::filesystem::path& Folder() const { return FFolder; }
  std::filesystem::path KeyFile() const { return FFolder / "protection.key"; }

private:
  std::filesystem::path FRoot;
  std::filesystem::path FFolder;
  std::string FOld;
  bool FHadOld = false;
};

} // namespace Korvane
