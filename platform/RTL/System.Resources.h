// Resources of a module: named byte blocks of a type, built into a program or
// package and looked up by module handle, type and name.
//
// A target's resource folder is turned into byte arrays at build time
// (kv_add_package and kv_add_test_module, cmake/KVPackage.cmake). The
// generated unit defines one TModuleResources object: it registers the
// module's table when the module's static start-up code runs, under the
// module handle of the table itself (FindHInstance), and withdraws it when the
// module's static destructors run. The table is also withdrawn by the module
// unload procedure of UnloadPackage, while the module is still mapped, so
// nothing points into a module once it is unloaded, and a package loaded
// again registers its table again.
//
// Types: a ".png" file is a PNG resource, a ".bmp" file a BITMAP resource,
// any other file RCDATA. The name is the file name without its extension;
// look-ups compare names and types without regard to case
// ("resources/TWYLOWPASS16.bmp" is the BITMAP "TWYLOWPASS16", found as
// "twylowpass16" too). Look-ups never touch the file system.
//
// The bytes answered stay valid while their module is loaded; they are the
// module's own read-only data, never copied. All entries are thread-safe.
#pragma once

#include <span>

#include "System.ResourceTable.h"
#include "System.h"

namespace Korvane {

inline constexpr const char* RT_BITMAP = "BITMAP";
inline constexpr const char* RT_PNG = "PNG";
inline constexpr const char* RT_RCDATA = "RCDATA";

// The bytes of a module's resource; false when the module has none of that
// type and name.
bool FindResource(HMODULE AModule, const String& AType, const String& AName, std::span<const uint8_t>& AData);

// The names of a module's resources of a type, in the order of its table.
std::vector<String> GetResourceNames(HMODULE AModule, const String& AType);

} // namespace Korvane
