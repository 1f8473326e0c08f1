// Shared libraries and packages: loading and unloading, module handles,
// exported symbols, the procedures run before a package is unloaded, the
// list of loaded modules and the command line.
//
// A module handle (HMODULE) is the load address of the shared object
// (dladdr's dli_fbase), so FindHInstance() of any of its code or data
// addresses gives the same handle that LoadLibrary/LoadPackage returned.
// The unit keeps a table HMODULE -> dlopen handle with the references it
// took, under one mutex.
//
// Packages are loaded with LoadPackage and released with UnloadPackage:
// - LoadPackage tries RTLD_NOLOAD first, so a library the program already
//   maps (linked or loaded before) is not mapped again, then RTLD_NOW.
//   Each call takes one reference; the package list (EnumModules) holds a
//   package once, in the order it was first loaded. The libraries a package
//   brings in (those its file checks below find outside the system's
//   folders) are mapped before it, one by one, each after the ones it needs:
//   so none binds to a symbol of the package (inline code both define), which
//   would keep the package mapped past its unloading and make its next load
//   that old mapping, none of its start-up code run again. When the package
//   then fails to load, what was mapped for it goes again, its unload
//   procedures called first, as for an unloaded package's libraries.
// - UnloadPackage drops one reference. When the last package reference goes,
//   the library is closed (its static destructors, the unit finalisations,
//   run then). Before that, for each module the close will unmap, every
//   registered unload procedure is called with its handle, in registration
//   order, while it is still mapped: the package itself, then the libraries
//   it needs that nothing else holds, each before the ones it needs. What
//   stays mapped is told nothing and keeps its registrations: a package the
//   program links (or another mapped library needs), one another package
//   reference holds, and whatever those need. A LoadLibrary reference keeps
//   the library mapped but not its registrations. Which
//   modules go is read from the dynamic loader's list and each object's
//   needed libraries; a reference taken by a plain dlopen outside this unit
//   on a library the package needs is not seen (that library is taken to go
//   with the package). A package told gone that stays mapped (a library
//   bound to one of its symbols, a LoadLibrary or a plain dlopen reference
//   holds it) holds nothing from then on: a library it needs is told at its
//   own last package reference, while it is mapped. Its start-up code does
//   not run again for that mapping, so LoadPackage refuses it ("it is still
//   mapped from its last load ...") until it goes. Once it goes, a library
//   mapped where it lay is told as any other.
// - A plain FreeLibrary never runs unload procedures: it releases one
//   reference taken by LoadLibrary/SafeLoadLibrary, nothing else.
//
// Unload procedures are plain functions compared by address (the callers are
// unit-level procedures registered at start-up and removed at finalisation).
// Registering one twice keeps one entry. During a walk a procedure may remove
// itself or others: a removed procedure is not called any more, every other
// one is called once; procedures added during the walk wait for the next one.
// A procedure whose code lies in the library just unmapped and that was not
// removed by the library's finalisation is dropped from the list, so it is
// never called into unmapped code.
//
// Packages are built without unique symbols (-fno-gnu-unique, set for the
// whole tree in cmake/Toolchain.cmake). Otherwise the statics of inline
// functions and templates (TypeInfo<T>(), class information of templates)
// are STB_GNU_UNIQUE, glibc never unmaps a library that defines one, and a
// package loaded again after UnloadPackage would be the old mapping, with
// none of its start-up code (registrations) run again. The price: such a
// static is one per library that instantiates it, unless the program or a
// library it links already defines it; so state that must be one per
// process lives in a .cpp of its owning library, and type information is
// compared with SameType.
//
// Loading keeps the floating-point environment of the caller (rounding mode,
// exception masks) in LoadPackage and SafeLoadLibrary: a library's static
// initialisers may change it.
//
// Package information comes from the package's descriptor
// (System.PackageInfo.h): GetPackageInfo enumerates its requires, then its
// units; GetPackageRoutine finds a registration routine by its export name
// in the table (never through dlsym). A module without a descriptor has no
// package information.
#pragma once

#include "System.PackageInfo.h"
#include "System.h"

namespace Korvane {

// Called with the handle of the package being unloaded.
using TModuleUnloadProc = void (*)(HMODULE AModule);

// Called for each module; answers true to go on with the next one.
using TEnumModuleFunc = TFunc<HMODULE, bool>;

// Loads a shared library (RTLD_NOW). Answers 0 on failure; the loader's text
// is then kept for GetLastModuleError (per thread).
HMODULE LoadLibrary(const String& AFileName);
// LoadLibrary that restores the caller's floating-point environment after
// the load. AErrorMode is the platform's error-dialog mode, accepted for the
// callers' sake; there are no such dialogs here.
HMODULE SafeLoadLibrary(const String& AFileName, uint32_t AErrorMode = 0);
// Releases one reference taken by LoadLibrary/SafeLoadLibrary; false for a
// handle without such a reference. Runs no unload procedure.
bool FreeLibrary(HMODULE AModule);
// The address of an exported symbol of any mapped module (the program, a
// linked library, a loaded one), or nullptr (GetLastModuleError says why).
void* GetProcAddress(HMODULE AModule, const String& AProcName);
// The file of a mapped module: the program's absolute path for
// MainInstance(), the library's path otherwise; empty for a value that is no
// module's handle.
String GetModuleFileName(HMODULE AModule);

// The object mapped where an address lies: its module and file (empty when
// nothing is). A library unmapped without its unload procedures running can
// leave its range to one loaded since, so a registry that keeps addresses
// keeps this mark too and takes an entry as gone once the mark differs.
struct TAddressHome {
  HMODULE Module = 0;
  String File;
  bool operator==(const TAddressHome&) const = default;
};
TAddressHome AddressHome(const void* AAddress);

// The text of this thread's last failed load or symbol look-up.
String GetLastModuleError();

// Loads a package. Raises EPackageError "Can't load package %s.\n%s" (file
// name, cause) on failure. The file a name with a folder (also a
// descriptor's) names is checked before the dynamic loader opens it, which
// would kill the process on a truncated file and wait on a FIFO: a file that
// is no regular file, has no ELF header, is built for another machine (ELF
// class, byte order or machine other than this library's) or whose program
// headers or segments reach beyond its end is refused with that cause. So is
// a library it needs that nothing maps yet, found as the dynamic loader
// would find it (a name with a folder as it stands, else the first file of
// that name in its DT_RPATH when it has no DT_RUNPATH, LD_LIBRARY_PATH, its
// DT_RUNPATH; $ORIGIN the folder of the name given), and the ones that needs:
// "the library <path> it needs: <cause>". A library found only in the
// system's folders is not checked. Otherwise the cause is the dynamic
// loader's text.
HMODULE LoadPackage(const String& AName);
// Loads the package file open on AFile (read access), as LoadPackage does,
// through the descriptor ("/proc/self/fd/N", spelt as no load of a module
// still mapped spelt it), so the file mapped is that very file and no name is
// resolved again; AName is the name failures report, also where the dynamic
// loader's text names the file ("<AName>: undefined symbol: ..."). The caller keeps and
// closes AFile. GetModuleFileName answers the file's path. $ORIGIN in the package's
// run path names the folder of the file open on AFile (not /proc/self/fd, as
// the dynamic loader would take it): the libraries found there are checked
// and mapped before the package, so one installed beside its own libraries
// loads.
HMODULE LoadPackageFile(int AFile, const String& AName);
// Releases one package reference (see above). Raises EPackageError for a
// handle that is no loaded package.
void UnloadPackage(HMODULE AModule);

// The descriptor table of a module, or nullptr when the module exports none
// of its own (an entry found in one of its dependencies does not count).
const TPackageInfoTable* GetPackageInfoTable(HMODULE AModule);

enum TNameType : uint8_t { ntContainsUnit, ntRequiresPackage };
using TPackageInfoProc = TProc<const String&, TNameType>; // name, kind

// Calls AInfoProc for each package the module requires, in table order, then
// for each unit it contains. Raises EPackageError "Package %s has no package
// information" (its file name) for a module without a descriptor.
void GetPackageInfo(HMODULE AModule, const TPackageInfoProc& AInfoProc);
// The routine of the module's table under AExportName (compared exactly), or
// nullptr.
TPackageRoutine GetPackageRoutine(HMODULE AModule, const String& AExportName);
// (CallRegisterPkgRoutines, declared in System.PackageInfo.h, is defined here.)

void AddModuleUnloadProc(TModuleUnloadProc AProc);
void RemoveModuleUnloadProc(TModuleUnloadProc AProc);

// Calls ACallback for each loaded package, the most recently loaded first,
// then for the program, until it answers false.
void EnumModules(const TEnumModuleFunc& ACallback);

// The number of arguments after the program name.
int32_t ParamCount();
// Argument AIndex of the command line; 0 is the program's absolute path.
// Empty for an index out of range.
String ParamStr(int32_t AIndex);

} // namespace Korvane
