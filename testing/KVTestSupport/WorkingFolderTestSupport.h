// The working folder of a test: programs the tests run (a demo's logger, a
// player) write relative names there, so a test that runs one switches to a
// folder of its own and back.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace Korvane {

// AFolder is the working folder while this lives; the previous one comes back
// after, also when the test ends early.
struct TWorkingFolder {
  std::filesystem::path Old = std::filesystem::current_path();
  explicit TWorkingFolder(const std::filesystem::path& AFolder) { std::filesystem::current_path(AFolder); }
  ~TWorkingFolder() {
    std::error_code ec;
    std::filesystem::current_path(Old, ec);
  }
  TWorkingFolder(const TWorkingFolder&) = delete;
  TWorkingFolder& operator=(const TWorkingFolder&) = delete;
};

// A new folder of the temporary folder, named after APrefix and the process,
// the working folder while this lives; the previous one back and the folder,
// with what was written there, removed after.
struct TOwnWorkingFolder {
  std::filesystem::path Path;
  explicit TOwnWorkingFolder(const std::string& APrefix)
      : Path(Made(std::filesystem::temp_directory_path() / (APrefix + "-" + std::to_string(::getpid())))),
        FSwitch(Path) {}
  ~TOwnWorkingFolder() {
    std::error_code ec;
    std::filesystem::current_path(FSwitch.Old, ec);
    std::filesystem::remove_all(Path, ec);
  }
  TOwnWorkingFolder(const TOwnWorkingFolder&) = delete;
  TOwnWorkingFolder& operator=(const TOwnWorkingFolder&) = delete;

private:
  static std::filesystem::path Made(const std::filesystem::path& APath) {
    std::filesystem::create_directories(APath);
    return APath;
  }
  TWorkingFolder FSwitch;
};

} // namespace Korvane
