// Shared by the tests that write JSON documents.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace Korvane {

// Every document a test writes goes through jq as well, when jq is installed.
inline void ExpectJqAccepts(const std::string& AText) {
  if (std::system("command -v jq >/dev/null 2>&1") != 0) return;
  auto file = std::filesystem::temp_directory_path() / ("kv-json-" + std::to_string(::getpid()) + ".json");
  {
    std::ofstream out(file, std::ios::binary);
    out << AText;
  }
  std::string command = "jq -e . '" + file.string() + "' >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << AText;
  std::filesystem::remove(file);
}

} // namespace Korvane
