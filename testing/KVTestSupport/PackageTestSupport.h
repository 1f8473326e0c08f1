// Helpers for the tests that load a test package: where it lies (beside the
// test executable) and whether the dynamic loader has it mapped right now.
// A package that stays mapped after its last unload would register nothing
// when it is loaded again, so the reload tests check IsPackageMapped after
// UnloadPackage.
#pragma once

#include <dlfcn.h>

#include <filesystem>

#include "System.Modules.h"

namespace Korvane {

// The file of the test package AName ("RtlTestPublished.so") beside the tests.
inline String TestPackagePath(const char* AName) {
  return (std::filesystem::path(ParamStr(0)).parent_path() / AName).string();
}

// Whether the dynamic loader has the library APath mapped right now.
inline bool IsPackageMapped(const String& APath) {
  void* h = dlopen(APath.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

} // namespace Korvane
