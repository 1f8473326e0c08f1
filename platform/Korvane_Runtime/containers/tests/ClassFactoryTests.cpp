/*
 * Exercises the class factories, static registries that map keys to classes or texts and tag each
 * entry with a module. Some tests use made-up module handles to check what an unload forgets; the
 * last two load a real package whose start-up code registers keys. The registries outlive a single
 * test, so the fixture empties F before and after each one by reporting the program's own module
 * as unloaded.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ClassFactoryTestTypes.h"
#include "System.Modules.h"
#include "PackageTestSupport.h"

using namespace Korvane;
using namespace Korvane::Testing;

namespace {

// One factory for these tests. Its code, and so the dictionary it makes, is
// this program's: unloading the program's module forgets the dictionary, so
// every test starts with a factory that holds nothing. (One key type keeps
// the factory's container code compiled once here, not once per test.)
struct TTestKey {
  String Name;
  // Equality goes by Name, so a key built anew from the same text finds the entry.
  friend bool operator==(const TTestKey&, const TTestKey&) = default;
};
using F = TTypedKeyClassFactory<TTestKey, TClass>;

class TAlpha : public TObject {
  KV_CLASS_INLINE(TAlpha, TObject)
};
class TBeta : public TObject {
  KV_CLASS_INLINE(TBeta, TObject)
};
class TGamma : public TObject {
  KV_CLASS_INLINE(TGamma, TObject)
};

// Gives the class registered for AKey, or nullptr when GetClass reports no entry. The result of
// GetClass decides, not what it leaves in cls, which starts as a real class.
template <class F, class K> TClass ClassFor(const K& AKey) {
  TClass cls = ClassOf<TGamma>();
  return F::GetClass(AKey, cls) ? cls : nullptr;
}

// Distinct values that serve as tags on entries; no module is loaded for them here.
constexpr HMODULE M1 = 0x10000;
constexpr HMODULE M2 = 0x20000;

class ClassFactory : public ::testing::Test {
protected:
  void SetUp() override { F::ModuleUnloaded(MainInstance()); }
  void TearDown() override { F::ModuleUnloaded(MainInstance()); }
};

} // namespace

TEST_F(ClassFactory, AnUnusedFactoryFindsNothing) {
  // Starts as a real class, so the null check after the failed lookup shows that GetClass resets
  // its output. The stale key below does the same for GetKey.
  TClass cls = ClassOf<TAlpha>();
  EXPECT_FALSE(F::GetClass({"a"}, cls));
  EXPECT_EQ(cls, nullptr);
  TTestKey key{"stale"};
  EXPECT_FALSE(F::GetKey(ClassOf<TAlpha>(), key));
  EXPECT_EQ(key.Name, "");
  F::UnRegister(ClassOf<TAlpha>());
  F::ModuleUnloaded(M1);
  // The form with a procedure must not call it for an absent key; a call would record a failure.
  EXPECT_FALSE(F::GetClass({"a"}, TProc<const TClass&>([](const TClass&) { ADD_FAILURE(); })));
}

TEST_F(ClassFactory, RegisteringAKeyAgainReplacesItsClass) {
  F::Register({"k"}, ClassOf<TAlpha>());
  // Leaves a single entry, from k to TBeta, which is why the reverse lookup of TAlpha finds no key
  // afterwards.
  F::Register({"k"}, ClassOf<TBeta>());
  EXPECT_EQ(ClassFor<F>(TTestKey{"k"}), ClassOf<TBeta>());
  TTestKey key;
  EXPECT_FALSE(F::GetKey(ClassOf<TAlpha>(), key));
  EXPECT_TRUE(F::GetKey(ClassOf<TBeta>(), TProc<const TTestKey&>([&key](const TTestKey& AKey) { key = AKey; })));
  EXPECT_EQ(key.Name, "k");

  TClass seen = nullptr;
  EXPECT_TRUE(F::GetClass({"k"}, TProc<const TClass&>([&seen](const TClass& AClass) { seen = AClass; })));
  EXPECT_EQ(seen, ClassOf<TBeta>());
  EXPECT_FALSE(F::GetClass({"other"}, TProc<const TClass&>([](const TClass&) { ADD_FAILURE(); })));
}

TEST_F(ClassFactory, UnRegisterRemovesEveryKeyOfTheClass) {
  F::Register({"k1"}, ClassOf<TAlpha>());
  F::Register({"k2"}, ClassOf<TAlpha>());
  F::Register({"k3"}, ClassOf<TBeta>());
  TTestKey key;
  ASSERT_TRUE(F::GetKey(ClassOf<TAlpha>(), key));
  // Two keys lead to TAlpha and the test does not fix which one is found first, so either is
  // accepted.
  EXPECT_TRUE(key.Name == "k1" || key.Name == "k2") << key.Name;
  F::UnRegister(ClassOf<TAlpha>());
  EXPECT_EQ(ClassFor<F>(TTestKey{"k1"}), nullptr);
  EXPECT_EQ(ClassFor<F>(TTestKey{"k2"}), nullptr);
  EXPECT_EQ(ClassFor<F>(TTestKey{"k3"}), ClassOf<TBeta>());
  EXPECT_FALSE(F::GetKey(ClassOf<TAlpha>(), key));
}

TEST_F(ClassFactory, ModuleUnloadedForgetsExactlyThatModulesEntries) {
  F::Register({"one"}, ClassOf<TAlpha>(), M1);
  F::Register({"two"}, ClassOf<TBeta>(), M2);
  F::Register({"three"}, ClassOf<TGamma>(), M1);
  F::Register({"mine"}, ClassOf<TGamma>()); // tagged with the calling code's module: this program
  F::ModuleUnloaded(0x30000);               // registered nothing
  EXPECT_EQ(ClassFor<F>(TTestKey{"one"}), ClassOf<TAlpha>());

  // Drops one and three, both tagged M1. The entry mine has the same class as three but another
  // tag and stays, so the tag decides and not the class.
  F::ModuleUnloaded(M1);
  EXPECT_EQ(ClassFor<F>(TTestKey{"one"}), nullptr);
  EXPECT_EQ(ClassFor<F>(TTestKey{"three"}), nullptr);
  EXPECT_EQ(ClassFor<F>(TTestKey{"two"}), ClassOf<TBeta>());
  EXPECT_EQ(ClassFor<F>(TTestKey{"mine"}), ClassOf<TGamma>());

  F::ModuleUnloaded(M2);
  EXPECT_EQ(ClassFor<F>(TTestKey{"two"}), nullptr);
  EXPECT_EQ(ClassFor<F>(TTestKey{"mine"}), ClassOf<TGamma>());
  F::ModuleUnloaded(MainInstance());
  EXPECT_EQ(ClassFor<F>(TTestKey{"mine"}), nullptr);
}

TEST_F(ClassFactory, UnloadingAPackageRemovesTheKeysItsStartUpCodeRegistered) {
  TNamedClassFactory::Register("Alpha", ClassOf<TAlpha>());
  // The package registers this key too, so loading it turns the entry from TBeta into
  // TModuleGadget, tagged with the package. Unloading then removes the key; TBeta does not come
  // back.
  TNamedClassFactory::Register("Replaced", ClassOf<TBeta>());
  const String path = TestPackagePath("ClassFactoryTestModule.so");
  const HMODULE package = LoadPackage(path);

  TClass widget = nullptr;
  ASSERT_TRUE(TNamedClassFactory::GetClass("ModuleWidget", widget));
  EXPECT_EQ(widget->ClassName(), "TModuleWidget");
  EXPECT_EQ(widget->Module(), package);
  EXPECT_NE(ClassFor<TNamedClassFactory>(String("ModuleGadget")), nullptr);
  ASSERT_NE(ClassFor<TNamedClassFactory>(String("Replaced")), nullptr);
  EXPECT_EQ(ClassFor<TNamedClassFactory>(String("Replaced"))->ClassName(), "TModuleGadget");

  // The package made this factory's registry; the program adds to it.
  String text;
  ASSERT_TRUE(TPackageFirstFactory::GetClass(1, text));
  EXPECT_EQ(text, "one from the package");
  // This entry carries the program's tag, so it must survive the unload that takes entry 1 away,
  // even though the package made the registry.
  TPackageFirstFactory::Register(2, "two from the program");

  UnloadPackage(package);
  EXPECT_FALSE(IsPackageMapped(path)) << "the unloaded package stays mapped";

  EXPECT_EQ(ClassFor<TNamedClassFactory>(String("ModuleWidget")), nullptr);
  EXPECT_EQ(ClassFor<TNamedClassFactory>(String("ModuleGadget")), nullptr);
  EXPECT_EQ(ClassFor<TNamedClassFactory>(String("Replaced")), nullptr) << "the package's registration replaced it";
  EXPECT_EQ(ClassFor<TNamedClassFactory>(String("Alpha")), ClassOf<TAlpha>());
  String key;
  // The class behind widget went with the package. The pointer serves only as a value to search
  // for here and must not be dereferenced any more.
  EXPECT_FALSE(TNamedClassFactory::GetKey(widget, key));

  EXPECT_FALSE(TPackageFirstFactory::GetClass(1, text));
  ASSERT_TRUE(TPackageFirstFactory::GetClass(2, text));
  EXPECT_EQ(text, "two from the program");
  TPackageFirstFactory::Register(3, "three");
  // UnRegister takes the registered value, not the key: in this factory that is the text, so entry
  // 2 goes and entry 3 stays.
  TPackageFirstFactory::UnRegister("two from the program");
  EXPECT_FALSE(TPackageFirstFactory::GetClass(2, text));
  EXPECT_TRUE(TPackageFirstFactory::GetClass(3, text));
}

// Loaded, unloaded and loaded again: the start-up code runs again and
// registers its keys again; they go with each unload.
TEST_F(ClassFactory, APackageLoadedAgainRegistersItsKeysAgain) {
  const String path = TestPackagePath("ClassFactoryTestModule.so");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    const HMODULE package = LoadPackage(path);
    TClass widget = nullptr;
    ASSERT_TRUE(TNamedClassFactory::GetClass("ModuleWidget", widget));
    // Compared with the handle of this round, since a second load need not return the same one.
    EXPECT_EQ(widget->Module(), package);
    EXPECT_NE(ClassFor<TNamedClassFactory>(String("ModuleGadget")), nullptr);
    String text;
    EXPECT_TRUE(TPackageFirstFactory::GetClass(1, text));
    UnloadPackage(package);
    EXPECT_FALSE(IsPackageMapped(path)) << "the unloaded package stays mapped";
    EXPECT_EQ(ClassFor<TNamedClassFactory>(String("ModuleWidget")), nullptr);
    EXPECT_FALSE(TPackageFirstFactory::GetClass(1, text));
  }
}
