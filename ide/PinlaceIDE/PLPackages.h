// The IDE's package loader: loads package files by name with everything they
// require, and lets every unit of them register (the registration protocol of
// System.PackageInfo.h), once per unit for the whole loader.
//
// Finding a package file (LoadPackage):
// - "X.bpl" (any letter case of the extension) names target X's library
//   file, libX.so; any other name is a file name as it stands.
// - A bare name is looked for only in the program's package folder (the
//   folder of the running program), by absolute path, never through the
//   dynamic loader's own search (current folder, LD_LIBRARY_PATH, run paths).
// - A name with a folder ("/" or "\" in it) is tried in that folder, then by
//   its file name in the package folder, then in each added folder
//   (AddDirectory) in the order added; the first candidate that exists is
//   loaded. There is no system-folder step. The last candidate tried is the
//   name reported when nothing is found.
// - A name holding a NUL or another control character is refused before
//   anything is looked for (the system would see only a part of it).
// - The file found is refused when it, or the folder holding it, may be
//   written by group or others, when a folder above them may be written by
//   others and is not sticky, or when it is no regular file. Its real path
//   (symbolic links followed) is opened once, folder by folder from the root
//   without following links, each checked through its descriptor.
// - Loading goes through the run-time library's LoadPackageFile on that
//   descriptor (the file checked is the file mapped; RTLD_NOLOAD first), so a
//   package the program already maps is never mapped twice.
// - Any failure calls the error procedure with "Can't load %s" (the
//   candidate tried last, or the name given when none was tried) and answers
//   0. A name found nowhere, or refused for its characters, is told so alone;
//   any later failure adds a line break and its cause: "refused: " and the
//   check that refused the file, the run-time library's cause when the
//   library does not load (LoadPackage in System.Modules.h: a truncated
//   file, one for another machine, a library it needs, the dynamic loader's
//   text), or what failed in its proxy (no package information, the text a
//   RegisterPkg routine raised).
//
// Loaded names: the file name without folder, upper case, is entered before
// the proxy is made; a name entered is never loaded again by this loader
// (another letter case or another folder answers 0), also when its proxy
// failed. A package whose proxy failed is unloaded again (its finalisation
// runs).
//
// A proxy (TPLPackageProxy) reads the package's descriptor: each required
// package, in table order and once, is loaded first unless its name without
// extension is on the exclude list (compared without regard to case; the
// stand-ins of this build for the platform's run-time packages count as the
// names they stand for, so "rtl250" on the list excludes RTL); then
// each unit, in table order, whose normalised name (first character upper
// case, the others lower case) this loader has not seen yet is entered
// (before anything is called) and its "@<stem>@Register$qqrv" routine is
// called when the table has one. A failure it raises goes to the error
// procedure as "Can't register %s" (the unit's name), a line break and the
// failure's text; the next unit follows. With the run-time flag its
// "@<stem>@RegisterPkg$qqrv" routine is called as well; a failure raised
// there ends the proxy's creation (the package is reported and unloaded).
//
// Lifetime: the loader holds its proxies in load order (a package after the
// packages it required); releasing the loader, or Clear, releases them in
// reverse order, and releasing a proxy unloads its package (the run-time
// library's UnloadPackage: unload procedures, then finalisation). Clear also
// empties the loaded names and the registered units.
//
// Main thread only: registration routines run inside LoadPackage.
#pragma once

#include <array>
#include <optional>
#include <vector>
#include <utility>

#include "Korvane.Types.h"
#include "System.Classes.h"

namespace Korvane {

using TPLLoadErrorProc = TProc<const String&>;

struct IPLPackageProxy : IInterface {
  KV_GUID(IPLPackageProxy, "{17A9E3B3-B757-4A94-81D4-CE0022D81AA7}")
};

// The array list of the loader's proxies. Its Clear is the loader's (above).
struct IPLPackages : IArrayList<Ref<IPLPackageProxy>> {
  KV_GUID(IPLPackages, "{5DC1BAFF-F2A5-430B-9615-CFDD0AF876C1}")
  virtual void AddDirectory(const String& ADirectory) = 0;
  // The module handle, or 0 when already loaded by this loader or failed.
  virtual HMODULE LoadPackage(const String& AFileName) = 0;
  // The exclude list itself (names without extension; the caller adds).
  virtual TStringList* GetExcludePackages() = 0;
};

class TPLPackages : public TArrayList<Ref<IPLPackageProxy>, IPLPackages> {
  using TBase = TArrayList<Ref<IPLPackageProxy>, IPLPackages>;
  KV_CLASS(TPLPackages, TBase, IPLPackages)
public:
  TPLPackages(const TPLLoadErrorProc& AOnLoadError, bool ARegisterRuntime);
  ~TPLPackages() override;

  TSelf Clear() override;
  void AddDirectory(const String& ADirectory) override;
  HMODULE LoadPackage(const String& AFileName) override;
  TStringList* GetExcludePackages() override { return FExcludePackages; }

  bool IsExcludedPackage(const String& APackageName) const;
  bool GetRegisterRuntime() const { return FRegisterRuntime; }
  // The folder bare names are found in: the running program's folder.
  static String PackageFolder();
  // The library file name "X.bpl" stands for (libX.so); other names as they are.
  static String PackageFileName(const String& AName);

private:
  friend class TPLPackageProxy;
  // Enters a unit's normalised name; false when it was entered before.
  bool EnterUnit(const String& ANormalisedName);
  void ReportError(const String& AText) const;
  void ReleaseProxies();

  bool FRegisterRuntime;
  TStringList* FExcludePackages;
  TStringList* FPackageNames;
  TStringList* FDirectories;
  TStringList* FRegisteredPackageNames;
  TPLLoadErrorProc FOnLoadError;
};

// One loaded package; releasing it unloads the package.
class TPLPackageProxy : public TInterfacedObject, public IPLPackageProxy {
  KV_CLASS(TPLPackageProxy, TInterfacedObject, IPLPackageProxy)
public:
  // Takes over one package reference of AModule: released with the proxy.
  TPLPackageProxy(HMODULE AModule, TPLPackages* APackages);
  ~TPLPackageProxy() override;

  // Loads the required packages and registers the units (see above); raises
  // when the package has no descriptor or a RegisterPkg routine fails.
  void Register();

  HMODULE GetModule() const { return FModule; }
  TStringList* GetModuleNames() const { return FModuleNames; }
  TStringList* GetPackageNames() const { return FPackageNames; }

  // A unit name as the loader compares it: first character upper case, the others lower case.
  static String NormaliseUnitName(const String& AUnitName);
  // The export stem: "." becomes "@" and the character after it is raised.
  static String ExportStem(const String& ANormalisedName);

private:
  TStringList* FModuleNames;
  TStringList* FPackageNames;
  HMODULE FModule;
  TPLPackages* FPackages;
};

// The IDE's lists.
extern const std::array<const char*, 17> PLExcludePackages;
// This build's stand-ins for the platform's run-time packages: (package, the name it stands for).
extern const std::array<std::pair<const char*, const char*>, 3> PLPlatformStandIns;
extern const std::array<const char*, 38> PLLoadPackages;

// Start-up progress: the text to show, the position and the maximum.
using TPLLoadProgressProc = TProc<const String&, int32_t, int32_t>;

// The IDE's start-up loading: adds the exclude list, then for each entry of
// the load list shows "Loading - " and its name at its index of 38 and loads
// it; at the end shows "" at 38 of 38. AProgress may be empty.
void PLLoadIDEPackages(IPLPackages* APackages, const TPLLoadProgressProc& AProgress);
// The same over ALoadList, leaving out without a word every name AShipped
// (when given) does not hold; progress counts only the shipped entries (the
// index among them, of their number).
void PLLoadIDEPackages(IPLPackages* APackages, const TPLLoadProgressProc& AProgress,
                       const std::vector<String>& ALoadList, const std::optional<std::vector<String>>& AShipped);

// The install's manifest: the packages this build ships, one target name a
// line ("#" lines are comments), written by the build beside the program
// (cmake/KVPackage.cmake) as "PinlaceStudio.packages". A package of the load
// list is shipped when its name without folder and ".bpl" is on it (ignoring
// case); without a readable manifest every name counts as shipped.
extern const char* const PLManifestName;
String PLManifestFileName();
std::optional<std::vector<String>> PLReadManifest(const String& AFileName);
std::optional<std::vector<String>> PLShippedPackages();
bool PLIsShipped(const std::vector<String>& AShipped, const String& AName);

} // namespace Korvane
