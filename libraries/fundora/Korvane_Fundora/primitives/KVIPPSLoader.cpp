/*
 * Probes a list of folders for two shared libraries and keeps their handles in two globals, which
 * the export look-up and the loaded check read without locking. Initialize has to run first: until
 * then both handles are 0, so look-ups give nullptr and the check gives false.
 */
#include "KVIPPSLoader.h"

#include "System.Modules.h"

#include <mutex>
#include <unistd.h>

namespace Korvane {

namespace {

constexpr uint32_t SEM_NOOPENFILEERRORBOX = 0x8000;

struct TSignalLibraries {
  ~TSignalLibraries() {
    // Core first, then the signal library: the reverse of loading.
    if (KVIPPSLoader::ippcoreLIB) FreeLibrary(KVIPPSLoader::ippcoreLIB);
    if (KVIPPSLoader::ippsLIB) FreeLibrary(KVIPPSLoader::ippsLIB);
    // Cleared so that a look-up made later during shutdown gets nullptr instead of using a
    // released handle.
    KVIPPSLoader::ippcoreLIB = 0;
    KVIPPSLoader::ippsLIB = 0;
  }
};

} // namespace

const std::vector<String>& KVIPPSystemLibraryFolders() {
  static const std::vector<String> Folders = {
#ifdef KV_LIBRARY_ARCHITECTURE
    "/usr/local/lib/" KV_LIBRARY_ARCHITECTURE, "/usr/lib/" KV_LIBRARY_ARCHITECTURE, "/lib/" KV_LIBRARY_ARCHITECTURE,
#endif
    "/usr/local/lib", "/usr/lib64", "/lib64", "/usr/lib", "/lib"};
  return Folders;
}

HMODULE KVLoadIPPLibrary(const String& AFileName, const std::vector<String>& AFolders) {
  for (const String& Folder : AFolders) {
    // The empty test comes first so that the first character is read only when there is one.
    if (Folder.empty() || Folder[0] != '/') continue;
    const String Path = Folder + "/" + AFileName;
    if (access(Path.c_str(), R_OK) != 0) continue;
    // A readable file that fails to load does not end the search; the next folder is tried.
    if (HMODULE Module = SafeLoadLibrary(Path, SEM_NOOPENFILEERRORBOX)) return Module;
  }
  return 0;
}

namespace KVIPPSLoader {

HMODULE ippsLIB = 0;
HMODULE ippcoreLIB = 0;

void Initialize() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    ippsLIB = KVLoadIPPLibrary("libipps.so", KVIPPSystemLibraryFolders());
    ippcoreLIB = KVLoadIPPLibrary("libippcore.so", KVIPPSystemLibraryFolders());
    // Constructed only once Initialize has run, so its destructor is what releases the handles at
    // exit.
    static TSignalLibraries Release;
  });
}

void* GetIPPSProcAddress(const String& AName) {
  if (!ippsLIB) return nullptr;
  return GetProcAddress(ippsLIB, AName);
}

bool CheckIPPSDLLs() { return ippsLIB != 0; }

} // namespace KVIPPSLoader

} // namespace Korvane
