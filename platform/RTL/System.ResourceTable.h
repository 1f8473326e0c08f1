// A module's table of embedded resources, as the unit generated from its
// resource folder defines it (cmake/KVEmbedResources.cmake); System.Resources.h
// holds the rules and the look-ups. Kept apart and light because every
// package with resources compiles one such unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Korvane {

// One resource of a module's table (generated).
struct TResourceEntry {
  const char* Type;
  const char* Name;
  const uint8_t* Data;
  size_t Size;
};

// Registers a module's generated table for the lifetime of the object; the
// module is the one that holds the table.
class TModuleResources {
public:
  explicit TModuleResources(std::span<const TResourceEntry> AEntries);
  ~TModuleResources();
  TModuleResources(const TModuleResources&) = delete;
  TModuleResources& operator=(const TModuleResources&) = delete;

private:
  uintptr_t FModule; // the HMODULE
  const TResourceEntry* FEntries;
};

} // namespace Korvane
