#include "KVIPPILoader.h"

#include "System.Modules.h"

#include <mutex>

namespace Korvane {

namespace {

struct TImageLibraries {
  ~TImageLibraries() {
    // Vision, colour, image: the reverse of loading.
    for (HMODULE* Module : {&KVIPPILoader::ippcvLIB, &KVIPPILoader::ippccLIB, &KVIPPILoader::ippiLIB}) {
      if (*Module) FreeLibrary(*Module);
      *Module = 0;
    }
  }
};

} // namespace

namespace KVIPPILoader {

HMODULE ippiLIB = 0;
HMODULE ippccLIB = 0;
HMODULE ippcvLIB = 0;

void Initialize() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    ippiLIB = KVLoadIPPLibrary("libippi.so", KVIPPSystemLibraryFolders());
    ippccLIB = KVLoadIPPLibrary("libippcc.so", KVIPPSystemLibraryFolders());
    ippcvLIB = KVLoadIPPLibrary("libippcv.so", KVIPPSystemLibraryFolders());
    static TImageLibraries Release;
  });
}

void* GetIPPIProcAddress(const String& AName) {
  for (HMODULE Module : {ippiLIB, ippccLIB, ippcvLIB}) {
    if (!Module) continue;
    if (void* Address = GetProcAddress(Module, AName)) return Address;
  }
  return nullptr;
}

bool CheckIPPSDLLs() { return ippiLIB != 0 && ippccLIB != 0; }

} // namespace KVIPPILoader

} // namespace Korvane
