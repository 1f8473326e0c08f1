// Shared by the tests that write JSON documents.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

// jq's compact output (-c) of AFilter over AJson, without the last line end.
inline std::string Jq(const std::string& AJson, const std::string& AFilter) {
  auto file = std::filesystem::temp_directory_path() / ("kv-jq-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << AJson;
  const std::string command = "jq -c '" + AFilter + "' '" + file.string() + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  std::filesystem::remove(file);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

} // namespace Korvane
