// The package loader against real fixture packages (tests/fixtures, built as
// shared libraries beside the tests): required, registration once per unit,
// failures, name resolution and refusal, unloading; and the descriptors the
// build generates for them and for a real package.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "Korvane.Design.Components.h"
#include "Korvane.Design.h"
#include "Korvane.DesignEditors.h"
#include "RZDesignTypes.h"
#include "WYLogger.h"
#include "PLFixtureJournal.h"
#include "PLPackages.h"
#include "QBBasicLogic.h"
#include "System.Modules.h"
#include "System.Resources.h"
#include "WorkingFolderTestSupport.h"

extern "C" int PLFixtureLinkedMarker();

namespace Korvane {
namespace {

namespace fs = std::filesystem;

struct TLoader {
  std::vector<String> Errors;
  Ref<IPLPackages> Packages;

  explicit TLoader(bool ARegisterRuntime = false, bool AExcludeList = true) {
    Packages = Ref<IPLPackages>(
        TPLPackages::Create([this](const String& AText) { Errors.push_back(AText); }, ARegisterRuntime));
    if (AExcludeList)
      for (const char* name : PLExcludePackages) Packages->GetExcludePackages()->Add(name);
  }
};

String InPackageFolder(const String& AFile) { return (fs::path(TPLPackages::PackageFolder()) / AFile).string(); }

// The journal's lines that contain AWhat.
std::vector<std::string> JournalOf(const std::string& AWhat) {
  std::vector<std::string> lines;
  for (const std::string& line : PLJournal())
    if (line.find(AWhat) != std::string::npos) lines.push_back(line);
  return lines;
}

bool Mapped(const String& APath) {
  void* h = dlopen(APath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// A folder of its own under the temporary folder, removed at the end.
struct TTempFolder {
  fs::path Path;
  TTempFolder() : Path(fs::temp_directory_path() / ("pl-loader-" + std::to_string(getpid()))) {
    fs::remove_all(Path);
    fs::create_directories(Path);
    fs::permissions(Path, fs::perms(0755));
  }
  ~TTempFolder() { fs::remove_all(Path); }
};

class PackageLoader : public ::testing::Test {
protected:
  void SetUp() override { PLJournalClear(); }
};

// Requires load first (B before A's units), a unit both hold is registered
// once (when B loads), the dotted unit's export is found under its mangled name, a
// failing Register is reported and the next unit still registers, a missing
// required package is reported by its package-folder path, and "rtl250" and
// the excluded run-time packages are never loaded.
TEST_F(PackageLoader, RequiresLoadFirstAndEachUnitRegistersOnce) {
  TLoader loader;
  ASSERT_NE(loader.Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
  EXPECT_EQ(JournalOf(".Register"),
            (std::vector<std::string>{"B:PersistentCollectionEditor.Register", "Shared.Register",
                                      "A:Components.Register", "A:Raise.Register", "A:Late.Register"}));
  EXPECT_EQ(loader.Errors, (std::vector<String>{"Can't load " + InPackageFolder("libPLMissing.so"),
                                                "Can't register PLFixtureRaise\nthe fixture's registration failed"}));
  EXPECT_EQ(loader.Packages->GetCount(), 2); // B, then A
  EXPECT_FALSE(Mapped("librtl250.so"));
}

// The design package through the loader with the IDE's flags: each of its
// four routines runs once for the loader (each registration it makes is
// there once more than before: the logger's pin gets one more hiding entry,
// its file name one more file-name editor; the wire colours are there), and a
// second load answers 0 and runs none.
TEST_F(PackageLoader, TheDesignPackagesRoutinesRunOnceThroughTheLoader) {
  TOwnedObject<TWYLogger> logger(TWYLogger::Create(nullptr));
  auto entries = [&](const char* AName, TClass AEditor) {
    TMemberEditorEntries found;
    GetMemberEditorEntries(GetClassTypeInfo(TWYLogger::ClassInfo())->GetProperty(AName), logger.get(), found);
    return std::count_if(found.begin(), found.end(), [&](const Ref<IMemberEditorItem>& E) {
      return E->GetInstance()->EditorClass == AEditor;
    });
  };
  const auto pin = entries("InputPin", THiddenEditor::ClassInfo());
  const auto file = entries("FileName", TAttributedFileNameEdit::ClassInfo());
  TLoader loader;
  const HMODULE design = loader.Packages->LoadPackage("Korvane.Wavory.Basic.Design.bpl");
  EXPECT_EQ(design, FindHInstance(reinterpret_cast<const void*>(&DesignEditors::Register)));
  EXPECT_EQ(loader.Errors, std::vector<String>{});
  EXPECT_EQ(entries("InputPin", THiddenEditor::ClassInfo()), pin + 1);
  EXPECT_EQ(entries("FileName", TAttributedFileNameEdit::ClassInfo()), file + 1);
  TColor color = 0;
  float thickness = 0;
  EXPECT_TRUE(RZGetStreamThicknessColorFromID(IRZClockStream::IID, color, thickness));
  EXPECT_EQ(loader.Packages->LoadPackage("Korvane.Wavory.Basic.Design.bpl"), HMODULE(0));
  EXPECT_EQ(entries("InputPin", THiddenEditor::ClassInfo()), pin + 1);
  EXPECT_EQ(entries("FileName", TAttributedFileNameEdit::ClassInfo()), file + 1);
}

// RegisterPkg routines are called by the loader only with its run-time flag.
TEST_F(PackageLoader, RegisterPkgIsCalledOnlyWithTheRunTimeFlag) {
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    PLJournalClear();
    TLoader loader(flag);
    ASSERT_NE(loader.Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
    const std::vector<std::string> expected =
        flag ? std::vector<std::string>{"B:PersistentCollectionEditor.RegisterPkg", "A:Late.RegisterPkg"}
             : std::vector<std::string>{};
    EXPECT_EQ(JournalOf("RegisterPkg"), expected);
  }
}

// A name is loaded once per loader: another letter case or another folder
// answers 0 and registers nothing; a name with a folder that does not hold it
// is found in the package folder; a name found nowhere is reported as the
// last candidate tried (the package folder's, else the last added folder's);
// a name with a NUL or another control character is refused as it stands
// (those characters shown as "?"), never cut at the NUL.
TEST_F(PackageLoader, NamesAreLoadedOnceAndResolvedInThePackageFolder) {
  {
    TLoader loader;
    EXPECT_NE(loader.Packages->LoadPackage("PLFixtureB.bpl"), HMODULE(0));
    for (const char* again : {"plfixtureb.BPL", "/nowhere/PLFixtureB.bpl", "PLFIXTUREB.bpl"})
      EXPECT_EQ(loader.Packages->LoadPackage(again), HMODULE(0)) << again;
    EXPECT_EQ(JournalOf("B:PersistentCollectionEditor.Register").size(), 1u);
    EXPECT_TRUE(loader.Errors.empty());
  }
  struct TCase {
    String Name;
    const char* Directory; // added folder, or none
    String Reported;       // empty: loads
  };
  const String cut = InPackageFolder("libPLFixtureB.so") + String(1, '\0') + "/PLFixtureIcons.bpl";
  for (const TCase& c : {TCase{"/nowhere/PLFixtureB.bpl", nullptr, ""},
                         TCase{"C:\\Missing\\PLFixtureB.bpl", nullptr, ""},
                         TCase{"/nowhere/PLNothing.bpl", nullptr, InPackageFolder("libPLNothing.so")},
                         TCase{"/nowhere/PLNothing.bpl", "/also/not", "/also/not/libPLNothing.so"},
                         TCase{"PLNothing.bpl", "/also/not", InPackageFolder("libPLNothing.so")},
                         TCase{cut, nullptr, InPackageFolder("libPLFixtureB.so") + "?/PLFixtureIcons.bpl"},
                         TCase{"PLFixture\nB.bpl", nullptr, "PLFixture?B.bpl"},
                         TCase{"PLFixtureB.bpl\x7F", nullptr, "PLFixtureB.bpl?"}}) {
    SCOPED_TRACE(c.Reported.empty() ? c.Name : c.Reported);
    PLJournalClear();
    TLoader loader;
    if (c.Directory) loader.Packages->AddDirectory(c.Directory);
    const HMODULE module = loader.Packages->LoadPackage(c.Name);
    if (c.Reported.empty()) {
      EXPECT_NE(module, HMODULE(0));
      EXPECT_TRUE(loader.Errors.empty());
    } else {
      EXPECT_EQ(module, HMODULE(0));
      EXPECT_EQ(loader.Errors, std::vector<String>{"Can't load " + c.Reported});
      EXPECT_TRUE(JournalOf(".Register").empty()) << "nothing registered";
      EXPECT_EQ(loader.Packages->GetCount(), 0);
    }
  }
}

// A bare name never goes through the dynamic loader's search: a package in
// the current folder is not found. A package file, or the folder holding it,
// that group or others may write is refused, and so is one below a folder
// that others may write without its sticky bit; the same file is loaded once
// only its owner may write it and every folder above is safe.
TEST_F(PackageLoader, OnlyTheInstallsOwnPackagesAreLoaded) {
  TTempFolder temp;
  const fs::path folder = temp.Path / "packages";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0755));
  const fs::path copy = folder / "libPLCopied.so";
  fs::copy_file(InPackageFolder("libPLFixtureIcons.so"), copy);
  fs::permissions(copy, fs::perms(0644));
  {
    const TWorkingFolder in(folder);
    TLoader loader;
    EXPECT_EQ(loader.Packages->LoadPackage("PLCopied.bpl"), HMODULE(0));
    EXPECT_EQ(loader.Errors, std::vector<String>{"Can't load " + InPackageFolder("libPLCopied.so")});
  }

  struct TCase {
    const char* Name;
    fs::perms Ancestor, Folder, File;
    bool Loads;
    const char* Cause; // the reported refusal
  };
  const fs::perms safe = fs::perms(0755);
  const char* folderCause = "its folder may be written by others";
  const char* fileCause = "the file may be written by others";
  const char* aboveCause = "a folder above it may be written by others";
  for (const TCase& c : {TCase{"others may write the folder", safe, fs::perms(0777), fs::perms(0644), false, folderCause},
                         TCase{"the group may write the folder", safe, fs::perms(0775), fs::perms(0644), false, folderCause},
                         TCase{"others may write the file", safe, safe, fs::perms(0646), false, fileCause},
                         TCase{"the group may write the file", safe, safe, fs::perms(0664), false, fileCause},
                         TCase{"others may write a folder above", fs::perms(0777), safe, fs::perms(0644), false, aboveCause},
                         TCase{"others may write a sticky folder above", fs::perms(01777), safe, fs::perms(0644), true, ""},
                         TCase{"the group may write a folder above", fs::perms(0775), safe, fs::perms(0644), true, ""},
                         TCase{"only the owner writes", safe, safe, fs::perms(0644), true, ""}}) {
    SCOPED_TRACE(c.Name);
    fs::permissions(temp.Path, c.Ancestor);
    fs::permissions(folder, c.Folder);
    fs::permissions(copy, c.File);
    TLoader loader;
    const HMODULE module = loader.Packages->LoadPackage((folder / "PLCopied.bpl").string());
    EXPECT_EQ(module != 0, c.Loads);
    if (c.Loads) {
      EXPECT_EQ(GetModuleFileName(module), copy.string()) << "the module names its file, not a descriptor";
    } else {
      EXPECT_EQ(loader.Errors, std::vector<String>{"Can't load " + copy.string() + "\nrefused: " + c.Cause});
    }
  }
  fs::permissions(temp.Path, safe);
  fs::permissions(folder, safe);
}

// A packages folder out of order: each broken file is reported once by its
// path and registers nothing, and the process goes on (a truncated package
// was mapped as it stood and killed it); a package in a folder whose name has
// spaces and non-ASCII letters loads, once also under a second name (a
// symbolic link), its units registering once; the sound packages still load.
TEST_F(PackageLoader, BrokenPackageFilesAreReportedAndTheSoundOnesStillLoad) {
  TTempFolder temp;
  const fs::path folder = temp.Path / "my packages \xC3\xBC";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0755));
  std::ifstream in(InPackageFolder("libPLFixtureB.so"), std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct TCase {
    const char* Name; // "<name>.bpl", its file written in the folder
    std::string Bytes;
    const char* Cause; // the start of the reported cause
  };
  for (const TCase& c : {TCase{"PLEmpty", "", "file too short"},
                         TCase{"PLText", std::string(200, 'x'), "not a shared library"},
                         TCase{"PLTruncated", image.substr(0, image.size() / 3), "the file is truncated"},
                         TCase{"PLHeadersOnly", image.substr(0, 300), "the file is truncated"}}) {
    SCOPED_TRACE(c.Name);
    const fs::path file = folder / ("lib" + std::string(c.Name) + ".so");
    std::ofstream(file, std::ios::binary) << c.Bytes;
    fs::permissions(file, fs::perms(0644));
    PLJournalClear();
    TLoader loader;
    EXPECT_EQ(loader.Packages->LoadPackage((folder / (std::string(c.Name) + ".bpl")).string()), HMODULE(0));
    ASSERT_EQ(loader.Errors.size(), 1u);
    EXPECT_EQ(loader.Errors[0].rfind("Can't load " + file.string() + "\n" + c.Cause, 0), 0u) << loader.Errors[0];
    EXPECT_EQ(loader.Packages->GetCount(), 0);
    EXPECT_TRUE(JournalOf(".Register").empty());
    EXPECT_NE(loader.Packages->LoadPackage("PLFixtureB.bpl"), HMODULE(0)) << "a sound package still loads";
    EXPECT_EQ(JournalOf("B:PersistentCollectionEditor.Register").size(), 1u);
  }

  const fs::path copy = folder / "libPLCopied.so";
  fs::copy_file(InPackageFolder("libPLFixtureB.so"), copy);
  fs::permissions(copy, fs::perms(0644));
  fs::create_symlink(copy, folder / "libPLLinked.so");
  PLJournalClear();
  TLoader loader;
  const HMODULE module = loader.Packages->LoadPackage((folder / "PLCopied.bpl").string());
  ASSERT_NE(module, HMODULE(0));
  EXPECT_EQ(GetModuleFileName(module), copy.string());
  EXPECT_EQ(loader.Packages->LoadPackage((folder / "PLLinked.bpl").string()), module) << "the same file, one mapping";
  EXPECT_EQ(JournalOf("B:PersistentCollectionEditor.Register").size(), 1u);
  EXPECT_TRUE(loader.Errors.empty());
}

// A package the program links is not mapped a second time: the loader's
// module is the linked library's, and its units register.
TEST_F(PackageLoader, APackageTheProgramLinksIsNotMappedTwice) {
  ASSERT_EQ(PLFixtureLinkedMarker(), 42);
  TLoader loader;
  const HMODULE module = loader.Packages->LoadPackage("PLFixtureLinked.bpl");
  EXPECT_EQ(module, FindHInstance(reinterpret_cast<const void*>(&PLFixtureLinkedMarker)));
  EXPECT_EQ(JournalOf("Linked:Register").size(), 1u);
}

// Releasing the loader unloads only what goes: a package the program links
// stays mapped and keeps its registrations (its unload procedures do not
// run), while a package required by one the loader loaded, excluded from
// loading and linked by nothing else, goes with it and is told first.
TEST_F(PackageLoader, UnloadingTellsExactlyTheModulesThatGo) {
  {
    TLoader loader;
    ASSERT_NE(loader.Packages->LoadPackage("PLFixtureLinked.bpl"), HMODULE(0));
  }
  EXPECT_TRUE(JournalOf(":unload").empty()) << JournalOf(":unload")[0];
  EXPECT_EQ(PLFixtureLinkedMarker(), 42);

  PLJournalClear();
  {
    TLoader loader;
    loader.Packages->GetExcludePackages()->Add("PLFixtureB");
    ASSERT_NE(loader.Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
    EXPECT_TRUE(Mapped(InPackageFolder("libPLFixtureB.so"))) << "mapped as A's library";
    EXPECT_TRUE(JournalOf("B:PersistentCollectionEditor.Register").empty()) << "excluded: not registered";
  }
  EXPECT_FALSE(Mapped(InPackageFolder("libPLFixtureB.so")));
  std::vector<std::string> order;
  for (const std::string& line : PLJournal())
    if (line.find(":unload") != std::string::npos || line.find("finalised") != std::string::npos) order.push_back(line);
  EXPECT_EQ(order, (std::vector<std::string>{"A:unload", "B:unload", "A:Components.finalised",
                                             "B:PersistentCollectionEditor.finalised"}));
}

// A package whose proxy fails (its RegisterPkg raises, with the run-time
// flag) is reported, unloaded again (its finalisation runs) and, its name
// kept, not retried.
TEST_F(PackageLoader, AFailingPackageIsUnloadedAndNotRetried) {
  TLoader loader(true);
  EXPECT_EQ(loader.Packages->LoadPackage("PLFixtureBadPkg.bpl"), HMODULE(0));
  EXPECT_EQ(loader.Errors, std::vector<String>{"Can't load " + InPackageFolder("libPLFixtureBadPkg.so") +
                                               "\nthe fixture's run-time registration failed"});
  EXPECT_EQ(JournalOf("BadPkg:BadPkg.finalised").size(), 1u);
  EXPECT_FALSE(Mapped(InPackageFolder("libPLFixtureBadPkg.so")));
  EXPECT_EQ(loader.Packages->LoadPackage("PLFixtureBadPkg.bpl"), HMODULE(0));
  EXPECT_EQ(loader.Errors.size(), 1u);
  EXPECT_EQ(loader.Packages->GetCount(), 0);

  TLoader plain; // without the flag nothing raises
  EXPECT_NE(plain.Packages->LoadPackage("PLFixtureBadPkg.bpl"), HMODULE(0));
}

// Clear (and releasing the loader) releases the proxies in reverse load
// order, each unloading its package, which withdraws what it registered;
// afterwards the names and units may be loaded and registered again.
TEST_F(PackageLoader, ReleasingUnloadsInReverseOrderAndWithdrawsRegistrations) {
  TLoader loader;
  ASSERT_NE(loader.Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
  ASSERT_NE(GetClass("TPLIconComponent"), nullptr);
  loader.Packages->Clear();
  EXPECT_EQ(loader.Packages->GetCount(), 0);
  EXPECT_EQ(JournalOf("finalised"),
            (std::vector<std::string>{"A:Components.finalised", "B:PersistentCollectionEditor.finalised"}));
  EXPECT_EQ(GetClass("TPLIconComponent"), nullptr);
  const std::vector<TClass> registered = GetRegisteredComponents();
  EXPECT_TRUE(std::none_of(registered.begin(), registered.end(),
                           [](TClass c) { return c->ClassName() == "TPLIconComponent"; }));
  EXPECT_FALSE(Mapped(InPackageFolder("libPLFixtureA.so")));

  PLJournalClear();
  ASSERT_NE(loader.Packages->LoadPackage("PLFixtureA.bpl"), HMODULE(0));
  EXPECT_EQ(JournalOf("A:Components.Register").size(), 1u);
  EXPECT_NE(GetClass("TPLIconComponent"), nullptr);
  loader.Packages = nullptr;
  EXPECT_EQ(JournalOf("finalised").size(), 2u);
}

// A package unloaded while the package it requires stays (another loader
// holds it) and loaded again is whole in its second life: its first went
// with the unloading (finalised once), and the second is mapped afresh, so
// what its start-up code registers (its icons) is there again and its units
// register again. The two share a unit's inline code: mapped in one go, the
// required package bound to the package's copy and kept it mapped, told gone.
TEST_F(PackageLoader, APackageLoadedAgainWhileItsRequiredPackageStaysIsWhole) {
  const String fileA = InPackageFolder("libPLFixtureA.so");
  TLoader holder;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    PLJournalClear();
    {
      TLoader loader;
      const HMODULE a = loader.Packages->LoadPackage("PLFixtureA.bpl");
      ASSERT_NE(a, HMODULE(0));
      if (round == 1) {
        ASSERT_NE(holder.Packages->LoadPackage("PLFixtureB.bpl"), HMODULE(0));
      }
      EXPECT_EQ(JournalOf("A:Components.Register").size(), 1u);
      EXPECT_NE(GetClass("TPLIconComponent"), nullptr);
      std::vector<String> icons = GetResourceNames(a, RT_PNG);
      std::sort(icons.begin(), icons.end());
      EXPECT_EQ(icons, (std::vector<String>{"TPLICONCOMPONENT16", "TPLPNGCOMPONENT"}));
    }
    EXPECT_FALSE(Mapped(fileA)) << "the unloaded package stays mapped";
    EXPECT_EQ(JournalOf("A:Components.finalised").size(), 1u);
    EXPECT_TRUE(JournalOf("B:PersistentCollectionEditor.finalised").empty()) << "the held package went";
    EXPECT_EQ(GetClass("TPLIconComponent"), nullptr);
  }
}

// The start-up loop: the exclude list, then each of the 38 entries with its
// progress text and position, then "" at 38 of 38; every entry that is not
// built yet is reported and skipped.
TEST_F(PackageLoader, StartUpLoadsTheListWithProgress) {
  TLoader loader(false, false);
  struct TStep {
    String Text;
    int32_t Position, Max;
  };
  std::vector<TStep> steps;
  PLLoadIDEPackages(loader.Packages.Get(), [&](const String& AText, int32_t APosition, int32_t AMax) {
    steps.push_back({AText, APosition, AMax});
  });
  ASSERT_EQ(steps.size(), 39u);
  for (int32_t i = 0; i < 38; ++i) {
    EXPECT_EQ(steps[size_t(i)].Text, String("Loading - ") + PLLoadPackages[size_t(i)]);
    EXPECT_EQ(steps[size_t(i)].Position, i);
    EXPECT_EQ(steps[size_t(i)].Max, 38);
  }
  EXPECT_EQ(steps.back().Text, "");
  EXPECT_EQ(steps.back().Position, 38);
  EXPECT_EQ(steps.back().Max, 38);
  EXPECT_EQ(loader.Packages->GetExcludePackages()->Count(), 17);
  for (const String& error : loader.Errors) EXPECT_EQ(error.rfind("Can't load " + TPLPackages::PackageFolder(), 0), 0u) << error;
  for (size_t i = 0; i < PLLoadPackages.size(); ++i) {
    const String file = InPackageFolder(TPLPackages::PackageFileName(PLLoadPackages[i]));
    const bool reported = std::count(loader.Errors.begin(), loader.Errors.end(), "Can't load " + file) == 1;
    EXPECT_NE(reported, fs::exists(file)) << PLLoadPackages[i];
  }
}

// The descriptors the build writes: a fixture's required (link list, then
// its own), units in source order, routines under their export names, and
// its resources as the module's resource store holds them; a real package's
// table names its units' routines (several units in one source) at their
// real addresses.
TEST(PackageDescriptor, ListsRequiresUnitsRoutinesAndResources) {
  TLoader loader;
  const HMODULE a = loader.Packages->LoadPackage("PLFixtureA.bpl");
  ASSERT_NE(a, HMODULE(0));
  std::vector<String> required, units;
  GetPackageInfo(a, [&](const String& AName, TNameType AType) {
    (AType == ntRequiresPackage ? required : units).push_back(AName);
  });
  EXPECT_EQ(required, (std::vector<String>{"PLFixtureB.bpl", "Korvane_Runtime.bpl", "PLMissing.bpl", "rtl250.bpl"}));
  EXPECT_EQ(units, (std::vector<String>{"PLFixtureShared", "PLFixtureComponents", "PLFixtureRaise", "PLFixtureLate"}));
  const TPackageInfoTable* table = GetPackageInfoTable(a);
  ASSERT_NE(table, nullptr);
  std::vector<String> exports;
  for (uint32_t i = 0; i < table->RoutineCount; ++i) exports.push_back(table->Routines[i].ExportName);
  EXPECT_EQ(exports, (std::vector<String>{"@Plfixtureshared@Register$qqrv", "@Plfixturecomponents@Register$qqrv",
                                          "@Plfixtureraise@Register$qqrv", "@Plfixturelate@Register$qqrv",
                                          "@Plfixturelate@RegisterPkg$qqrv"}));
  std::vector<String> listed;
  for (uint32_t i = 0; i < table->ResourceCount; ++i)
    listed.push_back(String(table->Resources[i].Type) + " " + table->Resources[i].Name);
  std::vector<String> held;
  for (const char* type : {RT_BITMAP, RT_PNG, RT_RCDATA})
    for (const String& name : GetResourceNames(a, type)) held.push_back(String(type) + " " + name);
  std::sort(listed.begin(), listed.end());
  std::sort(held.begin(), held.end());
  EXPECT_EQ(listed, held);
  EXPECT_EQ(listed, (std::vector<String>{"PNG TPLICONCOMPONENT16", "PNG TPLPNGCOMPONENT"}));

  void* handleB = dlopen(InPackageFolder("libPLFixtureB.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handleB, nullptr);
  const HMODULE b = FindHInstance(dlsym(handleB, PackageInfoEntryName));
  dlclose(handleB);
  EXPECT_NE(GetPackageRoutine(b, "@Korvane@Vcl@Persistentcollectioneditor@Register$qqrv"), nullptr);
  EXPECT_EQ(GetPackageInfoTable(FindHInstance(reinterpret_cast<const void*>(&PLJournalAdd))), nullptr); // no package

  const HMODULE boolvane = FindHInstance(reinterpret_cast<const void*>(&QBInverter::RegisterPkg));
  EXPECT_EQ(GetPackageRoutine(boolvane, "@Qbinverter@RegisterPkg$qqrv"), &QBInverter::RegisterPkg);
  EXPECT_EQ(GetPackageRoutine(boolvane, "@Qbsink@RegisterPkg$qqrv"), &QBSink::RegisterPkg);
  EXPECT_EQ(GetPackageRoutine(boolvane, "@Qbbasiclogic@RegisterPkg$qqrv"), nullptr);
  std::vector<String> boolvaneUnits;
  GetPackageInfo(boolvane, [&](const String& AName, TNameType AType) {
    if (AType == ntContainsUnit) boolvaneUnits.push_back(AName);
  });
  const auto at = std::find(boolvaneUnits.begin(), boolvaneUnits.end(), "QBBasicLogic");
  ASSERT_NE(at, boolvaneUnits.end());
  EXPECT_EQ(std::vector<String>(at, at + 4),
            (std::vector<String>{"QBBasicLogic", "QBInverter", "QBSource", "QBSink"}));
}

} // namespace
} // namespace Korvane
