#include <gtest/gtest.h>

#include "System.Modules.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <ostream>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

using namespace Korvane;

namespace {

using TAddFunc = int32_t (*)(int32_t, int32_t);
using TObserver = void (*)(const char*, HMODULE);

struct TEvent {
  String Name;
  HMODULE Module;
  bool operator==(const TEvent&) const = default;
};
std::vector<TEvent> gEvents;

void PrintTo(const TEvent& AEvent, std::ostream* AOut) { *AOut << AEvent.Name << "@" << std::hex << AEvent.Module; }

void Observe(const char* AEvent, HMODULE AModule) { gEvents.push_back({AEvent, AModule}); }

// Code of the test program itself.
void Modules_ProgramFunction() { gEvents.clear(); }

String TestModulePath() {
  return (std::filesystem::path(ParamStr(0)).parent_path() / "RtlTestModule.so").string();
}

// Whether the dynamic loader has the library mapped right now.
bool IsMapped(const String& APath) {
  void* h = dlopen(APath.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

template <class T> T Proc(HMODULE AModule, const char* AName) {
  return reinterpret_cast<T>(GetProcAddress(AModule, AName));
}

std::vector<HMODULE> ListModules() {
  std::vector<HMODULE> list;
  EnumModules([&](HMODULE m) {
    list.push_back(m);
    return true;
  });
  return list;
}

// The end of the last loaded segment of a library's image: cutting the file
// below it truncates what the dynamic loader maps.
uint64_t LoadedEnd(const std::string& AImage) {
  ElfW(Ehdr) header{};
  if (AImage.size() < sizeof header) return 0;
  std::memcpy(&header, AImage.data(), sizeof header);
  uint64_t end = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) ph{};
    std::memcpy(&ph, AImage.data() + header.e_phoff + size_t(i) * sizeof ph, sizeof ph);
    if (ph.p_type == PT_LOAD) end = std::max<uint64_t>(end, ph.p_offset + ph.p_filesz);
  }
  return end;
}

class Modules : public ::testing::Test {
protected:
  void SetUp() override {
    gEvents.clear();
    Path = TestModulePath();
    ASSERT_TRUE(std::filesystem::exists(Path)) << Path;
    ASSERT_FALSE(IsMapped(Path)) << "a previous test left the test module loaded";
  }
  void TearDown() override { std::fesetround(FE_TONEAREST); }

  // Loads the test module as a package and tells it to report to Observe.
  HMODULE LoadTestPackage() {
    HMODULE h = LoadPackage(Path);
    Proc<void (*)(TObserver)>(h, "RtlTestModule_SetObserver")(&Observe);
    return h;
  }

  String Path;
};

TEST_F(Modules, PackageExportsResolveAndItsCodeBelongsToItsHandle) {
  HMODULE h = LoadPackage(Path);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(IsMapped(Path));

  auto add = Proc<TAddFunc>(h, "RtlTestModule_Add");
  auto value = Proc<int32_t*>(h, "RtlTestModule_Value");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(*value, 42);
  EXPECT_EQ(FindHInstance(reinterpret_cast<const void*>(add)), h);
  EXPECT_EQ(FindHInstance(value), h);
  EXPECT_TRUE(std::filesystem::equivalent(GetModuleFileName(h), Path));

  EXPECT_EQ(GetProcAddress(h, "RtlTestModule_Missing"), nullptr);
  EXPECT_NE(GetLastModuleError().find("RtlTestModule_Missing"), String::npos) << GetLastModuleError();

  // A second load takes a second reference to the same mapping; the package is listed once.
  EXPECT_EQ(LoadPackage(Path), h);
  std::vector<HMODULE> listed = ListModules();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), h), 1);
  UnloadPackage(h);
  EXPECT_TRUE(IsMapped(Path));
  EXPECT_EQ(ListModules().front(), h);
  UnloadPackage(h);
  EXPECT_FALSE(IsMapped(Path));
  EXPECT_EQ(ListModules(), std::vector<HMODULE>{MainInstance()});
  EXPECT_THROW(UnloadPackage(h), EPackageError);
}

// A package told gone and held mapped (a library reference here) is not
// registered again by name: nothing tells it again when it goes, so what its
// routines registered would outlive it.
TEST_F(Modules, RegisterPkgRoutinesOfAPackageHeldPastItsUnloadingAreNotCalled) {
  const HMODULE lib = LoadLibrary(Path);
  ASSERT_NE(lib, 0u);
  UnloadPackage(LoadTestPackage());
  gEvents.clear();
  EXPECT_THROW(CallRegisterPkgRoutines("RtlTestModule"), EPackageError);
  EXPECT_EQ(gEvents, std::vector<TEvent>{});
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_FALSE(IsMapped(Path));
}

TEST_F(Modules, RegisterPkgRoutinesOfAPackageAreCalledByItsNameLoadedOrOnlyMapped) {
  HMODULE h = LoadTestPackage();
  CallRegisterPkgRoutines("RtlTestModule");
  EXPECT_EQ(gEvents, (std::vector<TEvent>{{"registerpkg", h}})) << "its RegisterPkg only, not its Register";
  UnloadPackage(h);

  // Mapped as a plain library (as another library's dependency would be): found by its file name.
  void* plain = dlopen(Path.c_str(), RTLD_NOW);
  ASSERT_NE(plain, nullptr) << dlerror();
  Proc<void (*)(TObserver)>(FindHInstance(dlsym(plain, "RtlTestModule_Add")), "RtlTestModule_SetObserver")(&Observe);
  gEvents.clear();
  CallRegisterPkgRoutines("RtlTestModule");
  EXPECT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents.empty() ? String() : gEvents[0].Name, "registerpkg");
  dlclose(plain);

  try {
    CallRegisterPkgRoutines("RtlNoSuchPackage");
    ADD_FAILURE() << "no error for a package that is not there";
  } catch (const EPackageError& e) {
    EXPECT_EQ(String(e.what()), "Package RtlNoSuchPackage has no package information");
  }
}

// Unload procedures of the test, registered around the module's own one.
TAddFunc gAdd = nullptr;
bool gCodeStillMapped = false;
void RemovedProc(HMODULE);
void SelfRemovingProc(HMODULE AModule) {
  gEvents.push_back({"self-removing", AModule});
  RemoveModuleUnloadProc(&SelfRemovingProc);
  RemoveModuleUnloadProc(&RemovedProc);
}
void RemovedProc(HMODULE AModule) { gEvents.push_back({"removed", AModule}); }
void CallingProc(HMODULE AModule) {
  // Calls into the package: it must still be mapped and be the module named.
  gCodeStillMapped = gAdd && gAdd(20, 22) == 42 && FindHInstance(reinterpret_cast<const void*>(gAdd)) == AModule;
  gEvents.push_back({"calling", AModule});
}

TEST_F(Modules, UnloadProceduresRunInOrderWhileThePackageIsStillMapped) {
  AddModuleUnloadProc(&SelfRemovingProc);
  AddModuleUnloadProc(&RemovedProc);
  AddModuleUnloadProc(&CallingProc);
  AddModuleUnloadProc(&CallingProc); // registered once
  HMODULE h = LoadTestPackage();     // its initialiser adds the module's own procedure last
  gAdd = Proc<TAddFunc>(h, "RtlTestModule_Add");
  gCodeStillMapped = false;

  UnloadPackage(h);
  RemoveModuleUnloadProc(&CallingProc);

  EXPECT_TRUE(gCodeStillMapped);
  // The procedure removed during the walk is skipped; the finalisation comes after all procedures.
  EXPECT_EQ(gEvents, (std::vector<TEvent>{{"self-removing", h}, {"calling", h}, {"unload", h}, {"finalize", h}}));
  EXPECT_FALSE(IsMapped(Path));
  EXPECT_NE(FindHInstance(reinterpret_cast<const void*>(gAdd)), h);

  // The two removed procedures stay removed, and the module took its own one away.
  gEvents.clear();
  UnloadPackage(LoadPackage("libm.so.6"));
  EXPECT_TRUE(gEvents.empty());
}

// The modules the unload procedures were called for, and whether each was
// mapped then.
std::vector<std::pair<HMODULE, bool>> gBoundUnloads;
void RecordBoundUnload(HMODULE AModule) { gBoundUnloads.emplace_back(AModule, FindHInstance(reinterpret_cast<const void*>(AModule)) == AModule); }

// A package and the library it needs, whose call binds to the package (as
// packages built from common inline code bind when mapped in one go, here by
// a plain dlopen), the library also loaded as a package of its own: the
// dynamic loader keeps the package released first as long as the library
// stays, and unmaps the two together. The unload procedures are called for
// each once, while it is mapped: the library's were never called (its
// registrations outlived it; a later walk over them read its freed classes).
TEST_F(Modules, ALibraryBoundToThePackageThatNeedsItHasItsUnloadProceduresCalledBeforeBothGo) {
  const String folder = std::filesystem::path(Path).parent_path().string();
  const String a = folder + "/RtlTestBoundA.so", b = folder + "/RtlTestBoundB.so";
  gBoundUnloads.clear();
  AddModuleUnloadProc(&RecordBoundUnload);
  void* together = dlopen(a.c_str(), RTLD_NOW);
  ASSERT_NE(together, nullptr) << dlerror();
  const HMODULE ha = LoadPackage(a);
  const HMODULE hb = LoadPackage(b);
  dlclose(together);
  ASSERT_NE(ha, hb);
  ASSERT_EQ(Proc<int (*)()>(ha, "RtlTestBoundA_Value")(), 1) << "the library's call is not bound to the package";
  UnloadPackage(ha);
  const bool kept = IsMapped(a);
  UnloadPackage(hb);
  RemoveModuleUnloadProc(&RecordBoundUnload);
  EXPECT_TRUE(kept) << "the loader let the package go before the library bound to it";
  EXPECT_FALSE(IsMapped(a));
  EXPECT_FALSE(IsMapped(b));
  std::sort(gBoundUnloads.begin(), gBoundUnloads.end());
  std::vector<std::pair<HMODULE, bool>> expected{{ha, true}, {hb, true}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(gBoundUnloads, expected);
}

// Loaded as a package, the same pair binds apart: the library is mapped
// first, on its own, and its call keeps to its own definition, so the package
// goes at its unloading while the library stays (and would be mapped afresh,
// its start-up code run, when loaded again).
TEST_F(Modules, ALibraryAPackageBringsInIsMappedFirstAndNeverHoldsThePackage) {
  const String folder = std::filesystem::path(Path).parent_path().string();
  const String a = folder + "/RtlTestBoundA.so", b = folder + "/RtlTestBoundB.so";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    const HMODULE ha = LoadPackage(a);
    const HMODULE hb = LoadPackage(b);
    EXPECT_EQ(Proc<int (*)()>(ha, "RtlTestBoundA_Value")(), 2) << "the library's call is bound to the package";
    UnloadPackage(ha);
    EXPECT_FALSE(IsMapped(a)) << "the library holds the package unloaded";
    EXPECT_TRUE(IsMapped(b));
    UnloadPackage(hb);
    EXPECT_FALSE(IsMapped(b));
  }
}

TEST_F(Modules, FreeLibraryReleasesItsOwnReferenceAndRunsNoUnloadProcedure) {
  HMODULE h = LoadLibrary(Path);
  ASSERT_NE(h, 0u);
  Proc<void (*)(TObserver)>(h, "RtlTestModule_SetObserver")(&Observe);
  EXPECT_EQ(ListModules(), std::vector<HMODULE>{MainInstance()}) << "a plain library is no package";
  EXPECT_THROW(UnloadPackage(h), EPackageError);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(gEvents, (std::vector<TEvent>{{"finalize", h}}));
  EXPECT_FALSE(IsMapped(Path));
  EXPECT_FALSE(FreeLibrary(h));
  EXPECT_FALSE(FreeLibrary(MainInstance()));
  EXPECT_FALSE(FreeLibrary(0));
}

TEST_F(Modules, PackageLoadedAlsoAsLibraryStaysUntilBothAreReleased) {
  HMODULE lib = LoadLibrary(Path);
  HMODULE h = LoadTestPackage();
  EXPECT_EQ(lib, h);
  UnloadPackage(h);
  // The last package reference ran the procedures; the library reference keeps it mapped.
  EXPECT_EQ(gEvents, (std::vector<TEvent>{{"unload", h}}));
  EXPECT_TRUE(IsMapped(Path));
  EXPECT_NE(GetProcAddress(lib, "RtlTestModule_Add"), nullptr);
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_FALSE(IsMapped(Path));
}

// A package that stays mapped after its unloading (a library reference, or
// one the dynamic loader or a plain dlopen keeps) holds no registrations: the
// package it needs is told when its own last reference goes, while it is still
// mapped, not left to go later with the other one and be told nothing (its
// registrations then pointed into unmapped memory).
TEST_F(Modules, APackageNeededOnlyByOneUnloadedAlreadyIsToldWhenItsLastReferenceGoes) {
  const String needing = (std::filesystem::path(ParamStr(0)).parent_path() / "RtlTestNeedsModule.so").string();
  struct THold {
    const char* Name;
    std::function<void*()> Take;
    std::function<void(void*)> Release;
  };
  const THold holds[] = {
      {"library reference", [&] { return reinterpret_cast<void*>(LoadLibrary(needing)); },
       [](void* AHold) { EXPECT_TRUE(FreeLibrary(reinterpret_cast<HMODULE>(AHold))); }},
      {"plain dlopen", [&] { return dlopen(needing.c_str(), RTLD_NOW); }, [](void* AHold) { dlclose(AHold); }},
  };
  for (const THold& hold : holds) {
    SCOPED_TRACE(hold.Name);
    gEvents.clear();
    const HMODULE needed = LoadTestPackage();
    void* held = hold.Take();
    ASSERT_NE(held, nullptr);
    const HMODULE h = LoadPackage(needing);
    UnloadPackage(h);
    EXPECT_EQ(gEvents, (std::vector<TEvent>{{"unload", h}}));
    UnloadPackage(needed);
    // Still mapped (the held package needs it), but told now: nothing tells it later.
    EXPECT_EQ(gEvents, (std::vector<TEvent>{{"unload", h}, {"unload", needed}}));
    EXPECT_TRUE(IsMapped(Path));
    hold.Release(held);
    EXPECT_EQ(gEvents, (std::vector<TEvent>{{"unload", h}, {"unload", needed}, {"finalize", needed}}));
    EXPECT_FALSE(IsMapped(Path));
    EXPECT_FALSE(IsMapped(needing));
  }
}

// A package held mapped past its unloading (a library reference, a plain
// dlopen) is not loaded again while it is: what it registered went, and its
// start-up code does not run again for that mapping, so the load is refused
// rather than answering a package with nothing registered. Once the hold
// goes it loads afresh.
TEST_F(Modules, APackageHeldPastItsUnloadingIsRefusedUntilTheHoldGoes) {
  struct THold {
    const char* Name;
    std::function<void*(const String&)> Take;
    std::function<void(void*)> Release;
  };
  const THold holds[] = {
      {"library reference", [](const String& AFile) { return reinterpret_cast<void*>(LoadLibrary(AFile)); },
       [](void* AHold) { EXPECT_TRUE(FreeLibrary(reinterpret_cast<HMODULE>(AHold))); }},
      {"plain dlopen", [](const String& AFile) { return dlopen(AFile.c_str(), RTLD_NOW); }, [](void* AHold) { dlclose(AHold); }},
  };
  for (const THold& hold : holds) {
    SCOPED_TRACE(hold.Name);
    gEvents.clear();
    void* held = hold.Take(Path);
    ASSERT_NE(held, nullptr);
    UnloadPackage(LoadTestPackage());
    try {
      LoadPackage(Path);
      ADD_FAILURE() << "a package told gone loaded again in the same mapping";
    } catch (const EPackageError& e) {
      EXPECT_EQ(String(e.what()).rfind("Can't load package " + Path + ".\nit is still mapped from its last load", 0), 0u)
          << e.what();
    }
    EXPECT_EQ(ListModules(), std::vector<HMODULE>{MainInstance()});
    hold.Release(held);
    EXPECT_FALSE(IsMapped(Path));
    const HMODULE again = LoadTestPackage();
    CallRegisterPkgRoutines("RtlTestModule");
    UnloadPackage(again);
    std::vector<String> names;
    for (const TEvent& event : gEvents) names.push_back(event.Name);
    EXPECT_EQ(names, (std::vector<String>{"unload", "finalize", "registerpkg", "unload", "finalize"}));
    EXPECT_FALSE(IsMapped(Path));
  }
}

// A package held past its unloading by a library reference goes when that
// reference is freed. The test module then mapped again where it lay, now as
// the library another package needs, is a library like any other: told when
// it goes with that package (its registrations were left pointing into
// unmapped memory otherwise).
TEST_F(Modules, ALibraryMappedWhereAHeldPackageLayIsToldWhenItGoes) {
  const String needing = (std::filesystem::path(Path).parent_path() / "RtlTestNeedsModule.so").string();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    gEvents.clear();
    const HMODULE lib = LoadLibrary(Path);
    ASSERT_NE(lib, 0u);
    UnloadPackage(LoadTestPackage());
    EXPECT_TRUE(FreeLibrary(lib));
    ASSERT_FALSE(IsMapped(Path));
    const HMODULE h = LoadPackage(needing);
    void* plain = dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(plain, nullptr) << "the needed library is not mapped";
    const HMODULE module = FindHInstance(dlsym(plain, "RtlTestModule_Add"));
    dlclose(plain);
    Proc<void (*)(TObserver)>(module, "RtlTestModule_SetObserver")(&Observe);
    gEvents.clear();
    UnloadPackage(h);
    EXPECT_EQ(gEvents, (std::vector<TEvent>{{"unload", h}, {"unload", module}, {"finalize", module}}))
        << (module == lib ? "mapped where the held package lay" : "mapped elsewhere");
    EXPECT_FALSE(IsMapped(Path));
  }
}

// The files of the modules the unload procedures were called for, read while
// they were called.
std::vector<String> gToldFiles;
void RecordToldFile(HMODULE AModule) { gToldFiles.push_back(GetModuleFileName(AModule)); }

// A package that fails to load after the library it needs was mapped for it
// and ran its start-up code (its registrations made): the library goes again,
// told first, while it is mapped, as the libraries of an unloaded package are.
TEST_F(Modules, ALibraryMappedForAPackageThatFailsToLoadIsToldBeforeItGoes) {
  const String unresolved = (std::filesystem::path(Path).parent_path() / "RtlTestNeedsModuleUnresolved.so").string();
  gToldFiles.clear();
  AddModuleUnloadProc(&RecordToldFile);
  try {
    LoadPackage(unresolved);
    ADD_FAILURE() << "a package with an undefined function loaded";
  } catch (const EPackageError& e) {
    EXPECT_NE(String(e.what()).find("RtlTestUndefinedFunction"), String::npos) << e.what();
  }
  RemoveModuleUnloadProc(&RecordToldFile);
  EXPECT_FALSE(IsMapped(Path));
  EXPECT_FALSE(IsMapped(unresolved));
  EXPECT_EQ(std::count_if(gToldFiles.begin(), gToldFiles.end(),
                          [&](const String& AFile) { return !AFile.empty() && std::filesystem::equivalent(AFile, Path); }),
            1)
      << "the library was not told once while mapped";
  EXPECT_EQ(ListModules(), std::vector<HMODULE>{MainInstance()});

  // Through its descriptor the same, and the cause names the file, not the descriptor.
  const int fd = ::open(unresolved.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  try {
    LoadPackageFile(fd, unresolved);
    ADD_FAILURE() << "a package with an undefined function loaded through its descriptor";
  } catch (const EPackageError& e) {
    EXPECT_NE(e.Message().find("\n" + unresolved + ": undefined symbol: "), String::npos) << e.Message();
    EXPECT_EQ(e.Message().find("/proc/"), String::npos) << e.Message();
  }
  ::close(fd);
  EXPECT_FALSE(IsMapped(Path));
  EXPECT_FALSE(IsMapped(unresolved));
  EXPECT_EQ(ListModules(), std::vector<HMODULE>{MainInstance()});
}

TEST_F(Modules, SafeLoadersKeepTheCallersFloatingPointEnvironment) {
  struct TCase {
    const char* Loader;
    HMODULE (*Load)(const String&);
    void (*Release)(HMODULE);
    int RoundingAfterLoad;
  };
  const TCase cases[] = {
      // The plain loader shows that the module's initialiser really changes the rounding mode.
      {"LoadLibrary", [](const String& p) { return LoadLibrary(p); }, [](HMODULE h) { FreeLibrary(h); }, FE_TOWARDZERO},
      {"SafeLoadLibrary", [](const String& p) { return SafeLoadLibrary(p, 7); }, [](HMODULE h) { FreeLibrary(h); },
       FE_TONEAREST},
      {"LoadPackage", &LoadPackage, &UnloadPackage, FE_TONEAREST},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Loader);
    ASSERT_FALSE(IsMapped(Path));
    std::fesetround(FE_TONEAREST);
    HMODULE h = c.Load(Path);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(std::fegetround(), c.RoundingAfterLoad);
    std::fesetround(FE_TONEAREST);
    c.Release(h);
  }
}

TEST_F(Modules, FailedLoadsNameTheFile) {
  const String missing = "/nonexistent/NoSuchPackage.so";
  try {
    LoadPackage(missing);
    FAIL() << "no exception";
  } catch (const EPackageError& e) {
    const String head = "Can't load package " + missing + ".\n";
    EXPECT_EQ(e.Message().substr(0, head.size()), head);
    EXPECT_NE(e.Message().find("No such file"), String::npos) << e.Message();
  }
  EXPECT_THROW(LoadPackage(""), EPackageError);

  EXPECT_EQ(LoadLibrary(missing), 0u);
  EXPECT_NE(GetLastModuleError().find(missing), String::npos) << GetLastModuleError();
  EXPECT_EQ(SafeLoadLibrary(""), 0u);

  EXPECT_THROW(UnloadPackage(0), EPackageError);
  EXPECT_EQ(GetProcAddress(0, "cos"), nullptr);
  EXPECT_EQ(GetModuleFileName(0), "");
  EXPECT_EQ(GetModuleFileName(MainInstance() + 1), "");
}

// A package loaded through a descriptor is the file open on it, whatever its
// name names by then; a descriptor number that loaded another package before
// answers the new one; the module names its file, not the descriptor.
TEST_F(Modules, APackageLoadedThroughItsDescriptorIsTheFileOpenOnIt) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kv-modules-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path first = folder / "first.so", second = folder / "second.so", other = folder / "other.so";
  fs::copy_file(Path, first);
  fs::copy_file(fs::path(Path).parent_path() / "RtlTestPublished.so", second);
  fs::copy_file(second, other);

  const int firstFd = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(firstFd, 0);
  fs::rename(other, first); // the name now names another file
  const HMODULE a = LoadPackageFile(firstFd, first.string());
  EXPECT_NE(GetProcAddress(a, "RtlTestModule_Add"), nullptr) << "the file open on the descriptor";
  EXPECT_FALSE(GetModuleFileName(a).starts_with("/proc/")) << GetModuleFileName(a);
  ::close(firstFd);

  // The lowest free number again: the name the first load used.
  const int secondFd = ::open(second.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(secondFd, firstFd);
  const HMODULE b = LoadPackageFile(secondFd, second.string());
  ::close(secondFd);
  EXPECT_NE(b, a);
  EXPECT_EQ(GetProcAddress(b, "RtlTestModule_Add"), nullptr);
  EXPECT_EQ(GetModuleFileName(b), second.string());

  const int missingFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  try {
    LoadPackageFile(missingFd, "nothing.so");
    FAIL() << "no exception";
  } catch (const EPackageError& e) {
    EXPECT_EQ(e.Message().rfind("Can't load package nothing.so.\n", 0), 0u) << e.Message();
  }
  ::close(missingFd);
  UnloadPackage(b);
  UnloadPackage(a);
  fs::remove_all(folder);
}

// One descriptor number loading package after package (an IDE opening and
// closing its packages all day) keeps loading the file open on it, also
// while a package loaded through that number earlier stays mapped: the names
// spelt for the descriptor do not grow without end (past the longest path
// the dynamic loader takes, every load failed).
TEST_F(Modules, ADescriptorNumberLoadsPackageAfterPackageWhileAnEarlierOneStaysMapped) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kv-reload-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path kept = folder / "kept.so", module = folder / "module.so", other = folder / "other.so";
  fs::copy_file(Path, kept);
  fs::copy_file(Path, module);
  fs::copy_file(fs::path(Path).parent_path() / "RtlTestPublished.so", other);

  const int keptFd = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(keptFd, 0);
  const HMODULE a = LoadPackageFile(keptFd, kept.string());
  ::close(keptFd);
  for (int32_t round = 0; round < 2100; ++round) {
    const bool isModule = round % 2 == 0;
    const fs::path& file = isModule ? module : other;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(fd, keptFd) << "the lowest free number";
    HMODULE h = 0;
    try {
      h = LoadPackageFile(fd, file.string());
    } catch (const EPackageError& e) {
      ::close(fd);
      FAIL() << "round " << round << ": " << e.Message().substr(0, 200);
    }
    ::close(fd);
    ASSERT_NE(h, a) << "round " << round;
    ASSERT_EQ(GetProcAddress(h, "RtlTestModule_Add") != nullptr, isModule) << "round " << round;
    UnloadPackage(h);
    ASSERT_FALSE(IsMapped(file.string())) << "round " << round;
  }
  EXPECT_NE(GetProcAddress(a, "RtlTestModule_Add"), nullptr);
  UnloadPackage(a);
  fs::remove_all(folder);
}

// Broken package files, made from a copy of the test module: each is refused
// with its cause, by path and through a descriptor, and the process goes on
// (a truncated library mapped as it stands kills it with SIGBUS; a FIFO would
// hold the load); the sound module still loads afterwards.
TEST_F(Modules, BrokenPackageFilesAreRefusedWithTheirCause) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kv-broken-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ifstream in(Path, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint64_t loadedEnd = LoadedEnd(image);
  ASSERT_GT(loadedEnd, 0u);
  std::string otherMachine = image;
  const uint16_t aarch64 = EM_AARCH64;
  std::memcpy(otherMachine.data() + offsetof(ElfW(Ehdr), e_machine), &aarch64, sizeof aarch64);
  std::string otherClass = image;
  otherClass[EI_CLASS] = ELFCLASS32;

  struct TCase {
    const char* File;
    std::string Bytes;
    const char* Cause;
  };
  const std::vector<TCase> cases = {
      {"empty.so", "", "file too short"},
      {"text.so", std::string(100, 'x'), "not a shared library"},
      {"headers-only.so", image.substr(0, 200), "truncated"},
      {"half.so", image.substr(0, size_t(loadedEnd / 2)), "truncated"},
      {"last-page-cut.so", image.substr(0, size_t(loadedEnd - 1)), "truncated"},
      {"aarch64.so", otherMachine, "another machine"},
      {"elf32.so", otherClass, "another machine"},
      {"fifo.so", "", "not a regular file"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const fs::path file = folder / c.File;
    if (std::string_view(c.File) == "fifo.so") {
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    } else {
      std::ofstream(file, std::ios::binary) << c.Bytes;
    }
    try {
      LoadPackage(file.string());
      ADD_FAILURE() << "loaded";
    } catch (const EPackageError& e) {
      EXPECT_EQ(e.Message().rfind("Can't load package " + file.string() + ".\n", 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find(c.Cause), String::npos) << e.Message();
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    try {
      LoadPackageFile(fd, c.File);
      ADD_FAILURE() << "loaded through its descriptor";
    } catch (const EPackageError& e) {
      EXPECT_NE(e.Message().find(c.Cause), String::npos) << e.Message();
    }
    ::close(fd);
  }
  EXPECT_EQ(ListModules(), std::vector<HMODULE>{MainInstance()}) << "nothing broken stays listed";
  const HMODULE sound = LoadPackage(Path);
  EXPECT_NE(Proc<TAddFunc>(sound, "RtlTestModule_Add"), nullptr);
  UnloadPackage(sound);
  fs::remove_all(folder);
}

// A package whose needed library, found beside it through $ORIGIN, is
// truncated: the package is refused naming that library (the dynamic loader
// would map it as it stands and the process would die of SIGBUS). The copy of
// the test module needs "libRTX.so" in place of the run-time library's name.
TEST_F(Modules, APackageNeedingATruncatedLibraryIsRefusedNamingIt) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kv-needed-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ifstream in(Path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string from("libRTL.so\0", 10), to("libRTX.so\0", 10);
  size_t renamed = 0;
  for (size_t at = image.find(from); at != std::string::npos; at = image.find(from, at + 1), ++renamed)
    image.replace(at, from.size(), to);
  ASSERT_GT(renamed, 0u);
  std::ofstream(folder / "needs.so", std::ios::binary) << image;
  std::ifstream rtl(fs::path(Path).parent_path() / "libRTL.so", std::ios::binary);
  const std::string library((std::istreambuf_iterator<char>(rtl)), std::istreambuf_iterator<char>());
  std::ofstream(folder / "libRTX.so", std::ios::binary) << library.substr(0, size_t(LoadedEnd(library) / 2));

  const String path = (folder / "needs.so").string();
  try {
    LoadPackage(path);
    ADD_FAILURE() << "loaded";
  } catch (const EPackageError& e) {
    EXPECT_EQ(e.Message().rfind("Can't load package " + path + ".\n", 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("the library " + (folder / "libRTX.so").string() + " it needs: the file is truncated"),
              String::npos)
        << e.Message();
  }
  EXPECT_FALSE(IsMapped(path));
  fs::remove_all(folder);
}

// A library the package needs that the dynamic loader passes over in its
// search (one for another machine in the first folder of the run path)
// is passed over by the check too: the next folder's copy is the one taken,
// and the package loads.
TEST_F(Modules, ALibraryTheLoaderPassesOverInItsSearchLeavesThePackageLoading) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kv-search-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "a");
  fs::create_directories(folder / "b");
  std::ifstream in(Path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // It needs libq.so.6 (libm renamed) and searches $ORIGIN/a, then $ORIGIN/b.
  const std::string from("libm.so.6\0", 10), to("libq.so.6\0", 10);
  size_t renamed = 0;
  for (size_t at = image.find(from); at != std::string::npos; at = image.find(from, at + 1), ++renamed)
    image.replace(at, from.size(), to);
  ASSERT_GT(renamed, 0u);
  const size_t runPath = image.find("$ORIGIN:");
  ASSERT_NE(runPath, std::string::npos);
  const size_t runPathEnd = image.find('\0', runPath);
  const std::string search = "$ORIGIN/a:$ORIGIN/b";
  ASSERT_GE(runPathEnd - runPath, search.size());
  image.replace(runPath, runPathEnd - runPath, search + std::string(runPathEnd - runPath - search.size(), '\0'));
  std::ofstream(folder / "needs.so", std::ios::binary) << image;
  Dl_info libm{};
  ASSERT_NE(dladdr(dlsym(RTLD_DEFAULT, "cos"), &libm), 0);
  std::ifstream m(libm.dli_fname, std::ios::binary);
  std::string other((std::istreambuf_iterator<char>(m)), std::istreambuf_iterator<char>());
  ASSERT_GT(other.size(), sizeof(ElfW(Ehdr)));
  std::ofstream(folder / "b" / "libq.so.6", std::ios::binary) << other;
  const uint16_t arm = EM_ARM; // the same library marked for another machine
  std::memcpy(other.data() + offsetof(ElfW(Ehdr), e_machine), &arm, sizeof arm);
  std::ofstream(folder / "a" / "libq.so.6", std::ios::binary) << other;

  const String path = (folder / "needs.so").string();
  HMODULE h = 0;
  try {
    h = LoadPackage(path);
  } catch (const EPackageError& e) {
    ADD_FAILURE() << e.Message();
  }
  EXPECT_NE(h, 0u);
  if (h) UnloadPackage(h);
  EXPECT_FALSE(IsMapped(path));
  fs::remove_all(folder);
}

// A package installed in a folder of its own beside the library it needs,
// its run path only $ORIGIN, loads through its descriptor as through its
// name: $ORIGIN is the file's folder, not /proc/self/fd (where the needed
// library was looked for, and the sound package refused). Both go with it.
TEST_F(Modules, APackageLoadedThroughItsDescriptorFindsTheLibrariesBesideItsFile) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kv-origin-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ifstream in(fs::path(Path).parent_path() / "RtlTestNeedsModule.so", std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Its run path cut to "$ORIGIN": the build's folder is not searched.
  const size_t runPath = image.find("$ORIGIN:");
  ASSERT_NE(runPath, std::string::npos);
  image[runPath + 7] = '\0';
  std::ofstream(folder / "RtlTestNeedsModule.so", std::ios::binary) << image;
  fs::copy_file(Path, folder / "RtlTestModule.so");
  const String package = (folder / "RtlTestNeedsModule.so").string(), library = (folder / "RtlTestModule.so").string();

  const int fd = ::open(package.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  HMODULE h = 0;
  try {
    h = LoadPackageFile(fd, package);
  } catch (const EPackageError& e) {
    ADD_FAILURE() << e.Message();
  }
  ::close(fd);
  EXPECT_NE(h, 0u);
  EXPECT_TRUE(IsMapped(library)) << "the library beside it is the one taken";
  if (h) UnloadPackage(h);
  EXPECT_FALSE(IsMapped(package));
  EXPECT_FALSE(IsMapped(library));
  fs::remove_all(folder);
}

TEST_F(Modules, AlreadyMappedLibraryLoadsAsPackageWithoutASecondMapping) {
  void* cosAddress = dlsym(RTLD_DEFAULT, "cos");
  ASSERT_NE(cosAddress, nullptr);
  HMODULE libm = FindHInstance(cosAddress);

  EXPECT_EQ(LoadPackage("libm.so.6"), libm);
  EXPECT_EQ(GetProcAddress(libm, "cos"), cosAddress);
  HMODULE h = LoadTestPackage();
  EXPECT_EQ(ListModules(), (std::vector<HMODULE>{h, libm, MainInstance()}));

  // The walk stops when the callback answers false.
  std::vector<HMODULE> seen;
  EnumModules([&](HMODULE m) {
    seen.push_back(m);
    return m != libm;
  });
  EXPECT_EQ(seen, (std::vector<HMODULE>{h, libm}));

  UnloadPackage(libm);
  EXPECT_TRUE(gEvents.empty()) << "a linked library stays mapped: nothing is withdrawn";
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "cos"), cosAddress) << "a linked library stays mapped";
  UnloadPackage(h);
  EXPECT_EQ(ListModules(), std::vector<HMODULE>{MainInstance()});
}

TEST_F(Modules, ProcedureLeftBehindByAnUnmappedPackageIsNeverCalled) {
  HMODULE h = LoadTestPackage();
  Proc<void (*)(bool)>(h, "RtlTestModule_KeepUnloadProc")(true);
  UnloadPackage(h);
  ASSERT_FALSE(IsMapped(Path));
  gEvents.clear();
  // Would jump into unmapped code if the package's procedure were still listed.
  UnloadPackage(LoadPackage("libm.so.6"));
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(Modules, ModulesNotLoadedHereAnswerByTheirHandle) {
  String exe = GetModuleFileName(MainInstance());
  EXPECT_EQ(exe, ParamStr(0));
  EXPECT_TRUE(std::filesystem::path(exe).is_absolute());
  EXPECT_TRUE(std::filesystem::equivalent(exe, "/proc/self/exe"));

  HMODULE rtl = FindHInstance(reinterpret_cast<const void*>(&ParamCount));
  ASSERT_NE(rtl, 0u);
  EXPECT_NE(rtl, MainInstance());
  EXPECT_EQ(std::filesystem::path(GetModuleFileName(rtl)).filename(), "libRTL.so");
  EXPECT_EQ(GetProcAddress(rtl, "_ZN7Korvane10ParamCountEv"), reinterpret_cast<void*>(&ParamCount));
}

// The module of an address and its name are what the dynamic loader's dladdr
// gives, for code and data of the program, of linked libraries and of a
// loaded package, and nothing for memory of no object.
TEST_F(Modules, AnAddressBelongsToTheObjectTheDynamicLoaderNames) {
  HMODULE h = LoadTestPackage();
  static const int programData = 7;
  static int programWritable = 8; // in the program's last segment, past a gap (see CMakeLists.txt)
  const auto heap = std::make_unique<int>(3);
  int stack = 0;
  const std::vector<std::pair<const char*, const void*>> addresses = {
      {"program code", reinterpret_cast<const void*>(&Modules_ProgramFunction)},
      {"program data", &programData},
      {"program writable data", &programWritable},
      {"RTL code", reinterpret_cast<const void*>(&ParamCount)},
      {"libm code", dlsym(RTLD_DEFAULT, "cos")},
      {"libc code", dlsym(RTLD_DEFAULT, "malloc")},
      {"package code", GetProcAddress(h, "RtlTestModule_Add")},
      {"package data", GetProcAddress(h, "RtlTestModule_Value")},
      {"heap", heap.get()},
      {"stack", &stack},
      {"nil", nullptr},
  };
  for (const auto& [what, address] : addresses) {
    Dl_info info{};
    const bool known = address && dladdr(address, &info) && info.dli_fbase;
    const HMODULE module = known ? reinterpret_cast<HMODULE>(info.dli_fbase) : 0;
    EXPECT_EQ(FindHInstance(address), module) << what;
    const TAddressHome home = AddressHome(address);
    EXPECT_EQ(home.Module, module) << what;
    EXPECT_EQ(home.File, known && info.dli_fname ? String(info.dli_fname) : String()) << what;
  }
  EXPECT_EQ(FindHInstance(reinterpret_cast<const void*>(&Modules_ProgramFunction)), MainInstance());
  EXPECT_EQ(FindHInstance(&programWritable), MainInstance());
  EXPECT_EQ(FindHInstance(GetProcAddress(h, "RtlTestModule_Add")), h);
  UnloadPackage(h);
}

// Started again by CommandLineComesFromTheProcess with known arguments: the
// child writes what it sees and ends before any test runs.
const bool gParamStrChild = [] {
  const char* out = std::getenv("KV_PARAMSTR_OUT");
  if (!out) return false;
  {
    std::ofstream f(out, std::ios::binary);
    f << ParamCount() << '\0';
    for (int32_t i = -1; i <= ParamCount() + 1; ++i) f << ParamStr(i) << '\0';
  }
  std::_Exit(0);
}();

TEST_F(Modules, CommandLineComesFromTheProcess) {
  auto outFile = std::filesystem::temp_directory_path() / ("kv_paramstr_" + std::to_string(getpid()));
  std::vector<String> args = {"RTL_tests", "--gtest_list_tests", "two words", "",
                              "\xC3\xBCnicode"};
  std::vector<String> env = {"KV_PARAMSTR_OUT=" + outFile.string()};
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (String& a : args) argv.push_back(a.data());
  for (String& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, ParamStr(0).c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::ifstream f(outFile, std::ios::binary);
  std::vector<String> got;
  for (String item; std::getline(f, item, '\0');) got.push_back(item);
  std::filesystem::remove(outFile);
  // Count, then ParamStr(-1) .. ParamStr(count + 1).
  EXPECT_EQ(got, (std::vector<String>{"4", "", ParamStr(0), "--gtest_list_tests", "two words", "", "\xC3\xBCnicode", ""}));
}

} // namespace
