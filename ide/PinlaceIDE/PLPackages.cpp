/*
 * Loads the design packages into the process, runs the registration routines of their units and
 * unloads them in reverse order. PLLoadIDEPackages fills the exclusion list, narrows the load list
 * to what is shipped and calls LoadPackage for each name. LoadPackage finds and checks the file,
 * maps it and hands the module to a proxy, whose Register calls back into LoadPackage for required
 * packages. The name lists in TPLPackages are shared by all levels of this recursion and keep a
 * package or unit from being taken twice.
 */
#include "PLPackages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "System.Modules.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TPLPackages)
KV_CLASS_IMPL(TPLPackageProxy)

const char* const PLManifestName = "PinlaceStudio.packages";

// Applies to packages reached as requirements of another one. LoadPackage does not consult it, so
// a name can stand both here and in PLLoadPackages and is then loaded at its own turn.
const std::array<const char*, 17> PLExcludePackages = {
    "rtl250", "vcl250", "fmx250", "vclx250", "vclimg250", "vclactnband250", "IndySystem250", "HueblyPkg",
    "WavoryBasicPkg", "PinlacePkg", "PinlaceBindingPkg", "Korvane_Runtime", "Korvane_VCL_Runtime",
    "Korvane_Fundora", "Korvane_VCL_Fundora", "Korvane.Wavory.Basic.Design", "Korvane.Wavory.Basic.Inplace"};

// Loaded in the order written. An entry that an earlier package already pulled in under the same
// file name is passed over when its turn comes.
const std::array<const char*, 38> PLLoadPackages = {
    "Korvane.Wavory.Basic.Design.bpl",        "Korvane.Wavory.Basic.Inplace.bpl",
    "Korvane.Wavory.Fundora.Design.bpl",      "Korvane.Kinemo.Design.bpl",
    "Korvane.Pulsary.Basic.Design.bpl",       "Korvane.Sonetra.Basic.Design.bpl",
    "Korvane.Wordery.Basic.Design.bpl",       "Korvane.Streamor.Basic.Design.bpl",
    "Korvane.Streamor.Design.bpl",            "Korvane.Framory.Basic.Design.bpl",
    "Korvane.Framory.Additional.Design.bpl",  "Korvane.Framory.Design.bpl",
    "Korvane.Mindrel.Basic.Design.bpl",       "Korvane.Eyvora.Design.bpl",
    "Korvane.Graphora.Basic.Design.bpl",      "Korvane.Graphora.Design.bpl",
    "Korvane.Wavory.Additional.Design.bpl",   "Korvane.Wavory.FilterDesign.Design.bpl",
    "Korvane.Wavory.Design.bpl",              "Korvane.Sonetra.Essential.Design.bpl",
    "Korvane.Sonetra.Design.bpl",             "Korvane.Formixa.Basic.Design.bpl",
    "Korvane.Formixa.Inplace.bpl",            "Korvane.Gaugery.Digital.Design.bpl",
    "Korvane.Gaugery.Design.bpl",             "Korvane.Mindrel.Design.bpl",
    "Korvane.Boolvane.Basic.Design.bpl",      "Korvane.Boolvane.Design.bpl",
    "Korvane.Linkora.Basic.Design.bpl",       "Korvane.Linkora.Design.bpl",
    "Korvane.Regulo.Design.bpl",              "Korvane.WavoryBasicExternal.Design.bpl",
    "Korvane.SonetraBasicExternal.Design.bpl", "Korvane.FramoryBasicExternal.Design.bpl",
    "Korvane.PinlaceStudioHost.Design.bpl",   "Korvane.PinlaceStudioAudioHost.Design.bpl",
    "Korvane.PinlaceStudioVideoHost.Design.bpl", "Korvane.LoaderInitialization.bpl"};

// Each pair holds a name a package may require and the excluded package it counts as: a required
// "Indy" is skipped as long as "IndySystem250" is on the exclusion list.
const std::array<std::pair<const char*, const char*>, 3> PLPlatformStandIns = {
    {{"RTL", "rtl250"}, {"VCL", "vcl250"}, {"Indy", "IndySystem250"}}};

namespace {

namespace fs = std::filesystem;

// Names from the lists and the tables may use either separator.
String WithSlashes(String AName) {
  for (char& c : AName)
    if (c == '\\') c = '/';
  return AName;
}

String FileNameOf(const String& AName) {
  const String name = WithSlashes(AName);
  const size_t slash = name.rfind('/');
  return slash == String::npos ? name : name.substr(slash + 1);
}

// Cuts at the last dot, so the dots inside a package name survive: "Korvane.Eyvora.Design.bpl"
// gives "Korvane.Eyvora.Design". A leading dot is not taken for an extension.
String WithoutExtension(const String& AName) {
  const size_t dot = AName.rfind('.');
  return dot == String::npos || dot == 0 ? AName : AName.substr(0, dot);
}

// The error_code form answers false when the path cannot be examined, instead of throwing.
bool Exists(const String& APath) {
  std::error_code ec;
  return fs::exists(fs::path(APath), ec);
}

// Mode 0644 passes; 0664 and 0646 do not.
bool WritableByOthers(const struct stat& AInfo) { return (AInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A folder above the package's own that others may write may have its
// entries replaced, unless the sticky bit keeps them to their owners.
bool UnsafeAncestor(const struct stat& AInfo) { return (AInfo.st_mode & S_IWOTH) != 0 && (AInfo.st_mode & S_ISVTX) == 0; }

// Names from outside and from the tables: a NUL or another control character
// would make the name the system sees differ from the one checked.
bool HasControlCharacter(const String& AName) {
  // Without the cast, bytes of 0x80 and above would be negative where char is signed and would
  // count as control characters.
  return std::any_of(AName.begin(), AName.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

String Printable(String AName) {
  for (char& c : AName)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return AName;
}

// Owns one file descriptor and closes it on destruction; -1 means it holds none.
class TFd {
public:
  explicit TFd(int AFd = -1) : FFd(AFd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  // Swapping leaves the old descriptor in the source, whose destructor closes it. In the folder
  // walk of OpenSafePackage each parent is thus closed as its child takes over.
  TFd& operator=(TFd&& AOther) noexcept {
    std::swap(FFd, AOther.FFd);
    return *this;
  }
  int Get() const { return FFd; }

private:
  int FFd;
};

// Opens the package file that may be loaded, or answers -1 when it is
// refused (ACause says why): it, or its folder, may be written by group or
// others; a folder above them may be written by others and is not sticky;
// or it is no regular file. The folders are opened one by one from the root
// without following links, each checked through its descriptor, so what was
// checked is what the descriptor answered holds.
int OpenSafePackage(const String& APath, String& ACause) {
  std::error_code ec;
  // Links are resolved here, once, because the opens below refuse them: a path that legitimately
  // contains links still works.
  const fs::path real = fs::canonical(fs::path(APath), ec);
  // Set in advance, so that each bare return of -1 below carries a cause; the more specific
  // refusals overwrite it.
  ACause = "refused: the file cannot be opened";
  if (ec || !real.has_parent_path() || !real.has_filename()) return -1;
  TFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return -1;
  const fs::path parent = real.parent_path();
  struct stat info{};
  // The first element of the path is the root, which is already open. For /opt/ide/libX.so the
  // turns check "/" and open "opt", then check "opt" and open "ide"; "ide" leaves the loop
  // unchecked and gets the stricter test for the package's own folder.
  for (auto it = std::next(parent.begin()); it != parent.end(); ++it) {
    if (::fstat(folder.Get(), &info) != 0) return -1;
    if (UnsafeAncestor(info)) {
      ACause = "refused: a folder above it may be written by others";
      return -1;
    }
    // O_PATH suffices for fstat and openat and needs no read permission on the folder.
    TFd next(::openat(folder.Get(), it->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0) return -1;
    folder = std::move(next);
  }
  if (::fstat(folder.Get(), &info) != 0) return -1;
  if (WritableByOthers(info)) {
    ACause = "refused: its folder may be written by others";
    return -1;
  }
  // Non-blocking, so that a FIFO put there never holds the loader.
  const int file = ::openat(folder.Get(), real.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return -1;
  if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || WritableByOthers(info)) {
    ACause = S_ISREG(info.st_mode) ? "refused: the file may be written by others" : "refused: not a regular file";
    ::close(file);
    return -1;
  }
  // The caller owns the descriptor from here and has to close it.
  return file;
}

// Rethrowing is the way to reach the object behind an exception_ptr; anything not derived from
// std::exception gets the fixed text.
String FailureText(const std::exception_ptr& AFailure) {
  try {
    std::rethrow_exception(AFailure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

} // namespace

// ---------------------------------------------------------------------------
// TPLPackages

TPLPackages::TPLPackages(const TPLLoadErrorProc& AOnLoadError, bool ARegisterRuntime)
    : FRegisterRuntime(ARegisterRuntime), FExcludePackages(TStringList::Create()),
      FPackageNames(TStringList::Create()), FDirectories(TStringList::Create()),
      FRegisteredPackageNames(TStringList::Create()), FOnLoadError(AOnLoadError) {
  FRegisteredPackageNames->SetCaseSensitive(true); // names are normalised before they are compared
}

// The proxies go first and explicitly, so that the packages unload in the order ReleaseProxies
// sets.
TPLPackages::~TPLPackages() {
  ReleaseProxies();
  FRegisteredPackageNames->Free();
  FDirectories->Free();
  FPackageNames->Free();
  FExcludePackages->Free();
}

void TPLPackages::ReleaseProxies() {
  // The last loaded first: a package goes before the packages it required.
  while (GetCount() > 0) Delete(GetCount() - 1);
}

// Forgetting the package and unit names lets the same packages be loaded and registered again. The
// exclusion list and the directories stay.
TPLPackages::TSelf TPLPackages::Clear() {
  ReleaseProxies();
  FPackageNames->Clear();
  FRegisteredPackageNames->Clear();
  return TSelf(static_cast<IArrayList<Ref<IPLPackageProxy>>*>(this));
}

void TPLPackages::AddDirectory(const String& ADirectory) { FDirectories->Add(ADirectory); }

bool TPLPackages::IsExcludedPackage(const String& APackageName) const {
  const String name = WithoutExtension(FileNameOf(APackageName));
  if (FExcludePackages->IndexOf(name) >= 0) return true;
  for (const auto& [standIn, standsFor] : PLPlatformStandIns)
    if (UpperCase(name) == UpperCase(standIn) && FExcludePackages->IndexOf(standsFor) >= 0) return true;
  return false;
}

String TPLPackages::PackageFolder() {
  return fs::path(GetModuleFileName(MainInstance())).parent_path().string();
}

// "Korvane.Eyvora.Design.bpl" becomes "libKorvane.Eyvora.Design.so". A name with another ending,
// or none, keeps its file name as it is.
String TPLPackages::PackageFileName(const String& AName) {
  const String file = FileNameOf(AName);
  const size_t dot = file.rfind('.');
  if (dot != String::npos && dot > 0 && UpperCase(file.substr(dot)) == ".BPL") return "lib" + file.substr(0, dot) + ".so";
  return file;
}

// Answers true to the first caller for a name, so a unit contained in several packages is
// registered once. The name is entered before the unit's routine runs, so a routine that failed is
// not tried again by a later package.
bool TPLPackages::EnterUnit(const String& ANormalisedName) {
  if (FRegisteredPackageNames->IndexOf(ANormalisedName) >= 0) return false;
  FRegisteredPackageNames->Add(ANormalisedName);
  return true;
}

void TPLPackages::ReportError(const String& AText) const {
  if (FOnLoadError) FOnLoadError(AText);
}

// Answers the module, or 0 both for a failure and for a package already taken. Failures are
// reported through ReportError; a repeat is silent.
HMODULE TPLPackages::LoadPackage(const String& AFileName) {
  if (HasControlCharacter(AFileName)) {
    ReportError(Format("Can't load %s", {Printable(AFileName)}));
    return 0;
  }
  // The folder is not part of the key: "sub\Foo.bpl" and "foo.BPL" both give "FOO.BPL" and count
  // as one package.
  const String key = UpperCase(FileNameOf(AFileName));
  if (FPackageNames->IndexOf(key) >= 0) return 0;

  String tried = AFileName;
  try {
    const String file = PackageFileName(AFileName);
    const String name = WithSlashes(AFileName);
    std::vector<String> candidates;
    // A name with a folder is looked for there, then in the program's folder, then in the added
    // directories. A bare name is looked for in the program's folder alone.
    if (name.find('/') != String::npos) candidates.push_back((fs::path(name).parent_path() / file).string());
    candidates.push_back((fs::path(PackageFolder()) / file).string());
    if (name.find('/') != String::npos)
      for (int32_t i = 0; i < FDirectories->Count(); ++i)
        candidates.push_back((fs::path(FDirectories->Strings(i)) / file).string());
    bool found = false;
    for (const String& candidate : candidates) {
      // When no candidate exists, this keeps the last one for the report.
      tried = candidate;
      if ((found = Exists(candidate))) break;
    }
    if (!found) {
      ReportError(Format("Can't load %s", {tried}));
      return 0;
    }
    String cause;
    // The descriptor is closed on each way out of this block, after a successful load too.
    const TFd package(OpenSafePackage(tried, cause));
    if (package.Get() < 0) throw EPackageError(cause);

    HMODULE module = 0;
    try {
      // The file checked is the file mapped: loaded through its descriptor.
      module = LoadPackageFile(package.Get(), tried);
    } catch (const EPackageError& e) {
      // Its text is "Can't load package <file>.\n<cause>": the cause goes on.
      const String text = e.Message();
      const size_t lineEnd = text.find('\n');
      // The outer handler writes its own "Can't load" line, which would otherwise appear twice.
      throw EPackageError(lineEnd == String::npos ? text : text.substr(lineEnd + 1));
    }
    // Entered before Register, which loads the required packages: if two packages require each
    // other, the inner request finds the key and returns instead of recursing without end.
    FPackageNames->Add(key);
    // The proxy owns the package reference from here on: releasing it unloads.
    Ref<TPLPackageProxy> proxy(TPLPackageProxy::Create(module, this));
    // Register comes before Add so that required packages take the earlier places. If A requires
    // B, B lands at 0 and A at 1, and ReleaseProxies, going from the end, unloads A first.
    proxy->Register();
    Add(Ref<IPLPackageProxy>(proxy.Get()));
    return module;
  } catch (...) {
    ReportError(Format("Can't load %s", {tried}) + "\n" + FailureText(std::current_exception()));
    return 0;
  }
}

// ---------------------------------------------------------------------------
// TPLPackageProxy

TPLPackageProxy::TPLPackageProxy(HMODULE AModule, TPLPackages* APackages)
    : FModuleNames(TStringList::Create()), FPackageNames(TStringList::Create()), FModule(AModule),
      FPackages(APackages) {}

// The handler also matters because an exception leaving a destructor ends the program.
TPLPackageProxy::~TPLPackageProxy() {
  try {
    UnloadPackage(FModule);
  } catch (const EPackageError&) {
    // Not a loaded package any more: nothing to release.
  }
  FPackageNames->Free();
  FModuleNames->Free();
}

// Gives different spellings of a unit one form: "SYSTEM.Classes" and "system.classes" both become
// "System.classes". An empty name stays empty.
String TPLPackageProxy::NormaliseUnitName(const String& AUnitName) {
  String name = LowerCase(AUnitName);
  if (!name.empty()) name[0] = UpperCase(name.substr(0, 1))[0];
  return name;
}

// Builds the middle part of the exported routine names: "System.classes" becomes "System@Classes",
// so Register looks up "@System@Classes@Register$qqrv". The bound check covers a name that ends in
// a dot.
String TPLPackageProxy::ExportStem(const String& ANormalisedName) {
  String stem = ANormalisedName;
  for (size_t i = 0; i < stem.size(); ++i)
    if (stem[i] == '.') {
      stem[i] = '@';
      if (i + 1 < stem.size()) stem[i + 1] = UpperCase(stem.substr(i + 1, 1))[0];
    }
  return stem;
}

void TPLPackageProxy::Register() {
  // Requirements are only collected during the enumeration and loaded once it has ended;
  // FPackageNames filters out duplicates.
  std::vector<String> required;
  GetPackageInfo(FModule, [&](const String& AName, TNameType AType) {
    if (AType == ntRequiresPackage) {
      if (FPackageNames->IndexOf(AName) < 0) {
        FPackageNames->Add(AName);
        required.push_back(AName);
      }
    } else {
      FModuleNames->Add(AName);
    }
  });
  // Required packages load first, so their units are registered before this package's own. The
  // result is not tested: LoadPackage reports a failure and this package carries on.
  for (const String& name : required)
    if (!FPackages->IsExcludedPackage(name)) FPackages->LoadPackage(name);

  for (int32_t i = 0; i < FModuleNames->Count(); ++i) {
    const String unit = FModuleNames->Strings(i);
    const String normalised = NormaliseUnitName(unit);
    // A unit that an earlier package entered skips both routines below.
    if (!FPackages->EnterUnit(normalised)) continue;
    const String stem = ExportStem(normalised);
    if (TPackageRoutine reg = GetPackageRoutine(FModule, "@" + stem + "@Register$qqrv")) {
      // One unit's failure is reported under its name, and the remaining units still get their
      // turn.
      try {
        reg();
      } catch (...) {
        FPackages->ReportError(Format("Can't register %s", {unit}) + "\n" + FailureText(std::current_exception()));
      }
    }
    // Depends on the flag given to the constructor, not on whether the unit has a Register routine
    // or whether that one succeeded.
    if (FPackages->GetRegisterRuntime())
      if (TPackageRoutine reg = GetPackageRoutine(FModule, "@" + stem + "@RegisterPkg$qqrv")) reg();
  }
}

// ---------------------------------------------------------------------------
// Start-up

void PLLoadIDEPackages(IPLPackages* APackages, const TPLLoadProgressProc& AProgress) {
  // With nullopt as the shipped list nothing is filtered, so each name in PLLoadPackages is tried.
  PLLoadIDEPackages(APackages, AProgress, std::vector<String>(PLLoadPackages.begin(), PLLoadPackages.end()),
                    std::nullopt);
}

void PLLoadIDEPackages(IPLPackages* APackages, const TPLLoadProgressProc& AProgress,
                       const std::vector<String>& ALoadList, const std::optional<std::vector<String>>& AShipped) {
  // Has to come before the first LoadPackage, because Register consults the exclusions while that
  // call is running.
  for (const char* name : PLExcludePackages) APackages->GetExcludePackages()->Add(name);
  // Progress counts the packages the install ships, the ones loaded.
  std::vector<String> shipped;
  // Filtering first fixes the total: with 38 names listed and 30 shipped, progress runs from 0 to
  // 29 of 30 and closes with 30 of 30.
  for (const String& name : ALoadList)
    if (!AShipped || PLIsShipped(*AShipped, name)) shipped.push_back(name);
  const int32_t count = static_cast<int32_t>(shipped.size());
  for (int32_t i = 0; i < count; ++i) {
    const String& name = shipped[static_cast<size_t>(i)];
    if (AProgress) AProgress(String("Loading - ") + name, i, count);
    APackages->LoadPackage(name);
  }
  if (AProgress) AProgress("", count, count);
}

String PLManifestFileName() { return TPLPackages::PackageFolder() + "/" + PLManifestName; }

// Nullopt means the file could not be opened; an empty list means it was opened but names nothing.
// PLLoadIDEPackages treats the first as no filter and the second as nothing shipped.
std::optional<std::vector<String>> PLReadManifest(const String& AFileName) {
  std::ifstream in(AFileName);
  if (!in) return std::nullopt;
  std::vector<String> names;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // A '#' starts a comment only in the first column, since leading spaces are not trimmed.
    if (!line.empty() && line[0] != '#') names.push_back(line);
  }
  return names;
}

std::optional<std::vector<String>> PLShippedPackages() { return PLReadManifest(PLManifestFileName()); }

// Manifest entries are compared as they stand, apart from case, so they are written without folder
// or extension: "Korvane.Eyvora.Design" matches the load list's "Korvane.Eyvora.Design.bpl".
bool PLIsShipped(const std::vector<String>& AShipped, const String& AName) {
  const String target = UpperCase(WithoutExtension(FileNameOf(AName)));
  return std::any_of(AShipped.begin(), AShipped.end(), [&](const String& S) { return UpperCase(S) == target; });
}

} // namespace Korvane
