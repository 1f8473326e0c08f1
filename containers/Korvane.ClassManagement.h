// Class factories: registries that map keys to classes (class references or
// creating function objects), used at class level, that forget the entries a
// module registered when that module is unloaded.
//
// How unloading reaches a factory: every factory instantiation hands its
// class-level ModuleUnloaded to TBasicClassFactory, which keeps them in one
// registry per process (Korvane.ClassManagement.cpp) and installs one module
// unload procedure with the RTL. Before a package is unmapped that procedure
// calls, for each factory instantiation, one ModuleUnloaded with the package's
// handle.
//
// A template's code exists once in every module that uses it, so each
// module's copy of ModuleUnloaded is registered. The registry calls a copy
// that lives outside the module being unloaded when there is one, and drops
// the copies inside it afterwards, so nothing calls into unmapped code.
#pragma once

#include <typeinfo>

#include "System.h"

namespace Korvane {

class TBasicClassFactory {
public:
  // Class-level virtual: called for every module being unloaded, before it
  // goes. The base has nothing of its own to forget.
  static void ModuleUnloaded(HMODULE AHInstance);

protected:
  using TModuleUnloadedProc = void (*)(HMODULE AHInstance);

  // The class-level state of one factory instantiation, one per process.
  struct TFactoryState {
    Ref<IInterface> Dictionary;
    Ref<IInterface> Comparer;
    // The module whose code made Dictionary (its code must stay mapped).
    HMODULE CodeModule = 0;
  };

  // The state of the factory instantiation AFactory (made empty on first
  // use; its address never changes).
  static TFactoryState& FactoryState(const std::type_info& AFactory);
  // Makes AProc (this module's copy of the instantiation's ModuleUnloaded)
  // known for AFactory; registering the same procedure again does nothing.
  static void AddModuleUnloaded(const std::type_info& AFactory, TModuleUnloadedProc AProc);

private:
  struct TRegistry;
};

} // namespace Korvane
