// A small package for the module tests. It exports a function and a
// variable, registers its own unload procedure when it is mapped and removes
// it when it is unmapped, and its initialiser switches the rounding mode, so
// a test sees whether a loader keeps the caller's floating-point environment.
// Its RegisterPkg and Register routines tell the observer "registerpkg" and
// "register" when called.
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

namespace Korvane::RtlTestModule {
void RegisterPkg();
void Register();
} // namespace Korvane::RtlTestModule

namespace Korvane {
KV_REGISTER_PKG(RtlTestModule::RegisterPkg)
KV_REGISTER(RtlTestModule::Register)
} // namespace Korvane

void Korvane::RtlTestModule::RegisterPkg() {
  if (gObserver) gObserver("registerpkg", FindHInstance(reinterpret_cast<const void*>(&ModuleUnload)));
}
void Korvane::RtlTestModule::Register() {
  if (gObserver) gObserver("register", FindHInstance(reinterpret_cast<const void*>(&ModuleUnload)));
}

extern "C" {

int32_t RtlTestModule_Value = 42;

int32_t RtlTestModule_Add(int32_t a, int32_t b) { return a + b; }

void RtlTestModule_SetObserver(TRtlTestModuleObserver AObserver) { gObserver = AObserver; }

// Makes the finalisation leave the unload procedure registered (a faulty package).
void RtlTestModule_KeepUnloadProc(bool AKeep) { gKeepUnloadProc = AKeep; }

}
