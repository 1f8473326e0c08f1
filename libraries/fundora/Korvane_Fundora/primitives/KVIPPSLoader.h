// Loading of the primitive libraries and look-up of their exports by name.
//
// The libraries are searched by their Linux names (libipps.so and the like)
// only in the system library folders (KVIPPSystemLibraryFolders), by absolute
// path: never in the working directory, never through LD_LIBRARY_PATH. A
// library that is missing leaves its handle 0 and nothing is reported. This
// unit loads the signal library, then the core library (which is loaded but
// never searched); they are released in the reverse order at unload.
#pragma once

#include "System.h"

#include <vector>

namespace Korvane {

// The folders searched, in order.
const std::vector<String>& KVIPPSystemLibraryFolders();
// Loads AFileName from the first of AFolders that holds it; relative
// folders are skipped. 0 when no folder has a library that loads.
HMODULE KVLoadIPPLibrary(const String& AFileName, const std::vector<String>& AFolders);

namespace KVIPPSLoader {

extern HMODULE ippsLIB;
extern HMODULE ippcoreLIB;

// Loads the libraries once per process (the unit's initialisation).
void Initialize();
// The named export of the signal library, or nullptr when that library is
// not loaded or lacks the name.
void* GetIPPSProcAddress(const String& AName);
// True when the signal library is loaded.
bool CheckIPPSDLLs();

} // namespace KVIPPSLoader

using KVIPPSLoader::ippsLIB;
using KVIPPSLoader::ippcoreLIB;
using KVIPPSLoader::GetIPPSProcAddress;

} // namespace Korvane
