// A small package for the module tests. It exports a function and a
// variable, registers its own unload procedure when it is mapped and removes
// it when it is unmapped, and its initialiser switches the rounding mode, so
// a test sees whether a loader keeps the caller's floating-point environment.
#include "System.Modules.h"

#include <cfenv>

using namespace Korvane;

extern "C" {
// Told about "unload" (the package's unload procedure ran) and "finalize"
// (its static destructor ran), with the module handle it was given or finds.
typedef void (*TRtlTestModuleObserver)(const char* AEvent, HMODULE AModule);
}

namespace {

TRtlTestModuleObserver gObserver = nullptr;
bool gKeepUnloadProc = false;

void ModuleUnload(HMODULE AModule) {
  if (gObserver) gObserver("unload", AModule);
}

struct TUnitLifetime {
  TUnitLifetime() {
    AddModuleUnloadProc(&ModuleUnload);
    std::fesetround(FE_TOWARDZERO);
  }
  ~TUnitLifetime() {
    if (!gKeepUnloadProc) RemoveModuleUnloadProc(&ModuleUnload);
    if (gObserver) gObserver("finalize", FindHInstance(reinterpret_cast<const void*>(&ModuleUnload)));
  }
  TUnitLifetime(const TUnitLifetime&) = delete;
  TUnitLifetime& operator=(const TUnitLifetime&) = delete;
} gUnit;

} // namespace

extern "C" {

int32_t RtlTestModule_Value = 42;

int32_t RtlTestModule_Add(int32_t a, int32_t b) { return a + b; }

void RtlTestModule_SetObserver(TRtlTestModuleObserver AObserver) { gObserver = AObserver; }

// Makes the finalisation leave the unload procedure registered (a faulty package).
void RtlTestModule_KeepUnloadProc(bool AKeep) { gKeepUnloadProc = AKeep; }

}
