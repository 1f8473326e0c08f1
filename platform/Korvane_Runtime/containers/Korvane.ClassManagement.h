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
#include <vector>

#include "Korvane.Containers.Dictionary.h"
#include "Korvane.Elements.h"
#include "System.Classes.h"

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
    // The module whose code made Dictionary (that code must stay mapped while
    // the dictionary lives).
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

// A registry of classes by key, one per instantiation, used at class level.
// Users derive a named factory class from an instantiation; every class
// derived from one instantiation shares its entries. Each entry remembers the
// module of the code that registered it; when that module is unloaded, its
// entries go. Keys are compared by the dictionary (default equality of TKey),
// classes by the default ordering of TClass (the same when it returns 0).
template <class TKey, class TClass> class TTypedKeyClassFactory : public TBasicClassFactory {
public:
  using inherited = TBasicClassFactory;
  using TEntry = Ref<ITuple<HMODULE, TClass>>;
  using TRegistryDictionary = IDictionary<TKey, TEntry>;

  // Stores AClass under AKey (replacing an earlier registration), tagged with
  // the module of the code that called Register.
  [[gnu::noinline]] static void Register(const TKey& AKey, const TClass& AClass) {
    Register(AKey, AClass, FindHInstance(__builtin_return_address(0)));
  }
  // Same, tagged with the module AHInstance.
  static void Register(const TKey& AKey, const TClass& AClass, HMODULE AHInstance) {
    AddModuleUnloaded(typeid(TTypedKeyClassFactory), &TTypedKeyClassFactory::ModuleUnloaded);
    TFactoryState& state = State();
    if (!state.Dictionary) {
      state.Dictionary = Ref<IInterface>(MakeDictionary<TKey, TEntry>().Get());
      state.CodeModule = CodeModule();
    }
    Dictionary()->Add(AKey, MakeTuple<HMODULE, TClass>(AHInstance, AClass));
  }

  // Removes every key registered with AClass.
  static void UnRegister(const TClass& AClass) {
    RemoveWhere([&AClass](const TEntry& AEntry) { return SameClass(AEntry->GetItem2(), AClass); });
  }

  // AClass receives the class of AKey (the default when not registered).
  static bool GetClass(const TKey& AKey, TClass& AClass) {
    AClass = TClass{};
    Ref<TRegistryDictionary> dictionary = Dictionary();
    TEntry entry;
    if (!dictionary || !dictionary->GetValue(AKey, entry)) return false;
    AClass = entry->GetItem2();
    return true;
  }
  // Calls AProc (required) with the class of AKey when it is registered.
  static bool GetClass(const TKey& AKey, const TProc<const TClass&>& AProc) {
    return CallWithFound<TClass>([&AKey](TClass& AFound) { return GetClass(AKey, AFound); }, AProc);
  }

  // AKey receives a key registered with AClass (the default when none is);
  // which one, when there are several, is not fixed.
  static bool GetKey(const TClass& AClass, TKey& AKey) {
    AKey = TKey{};
    Ref<TRegistryDictionary> dictionary = Dictionary();
    if (!dictionary) return false;
    Ref<IEnumerator<TPair<TKey, TEntry>>> walk = dictionary->GetEnumerator();
    while (walk->MoveNext()) {
      const TPair<TKey, TEntry> pair = walk->GenericGetCurrent();
      if (SameClass(pair.Value->GetItem2(), AClass)) {
        AKey = pair.Key;
        return true;
      }
    }
    return false;
  }
  // Calls AProc (required) with the key found.
  static bool GetKey(const TClass& AClass, const TProc<const TKey&>& AProc) {
    return CallWithFound<TKey>([&AClass](TKey& AFound) { return GetKey(AClass, AFound); }, AProc);
  }

  // Forgets the entries the module AHInstance registered.
  static void ModuleUnloaded(HMODULE AHInstance) {
    inherited::ModuleUnloaded(AHInstance);
    TFactoryState& state = State();
    if (!state.Dictionary) return;
    if (state.CodeModule == AHInstance) {
      // The dictionary's own code goes with the module: keep the other
      // modules' entries in a new dictionary made by this copy's code, or
      // forget everything when this copy goes too.
      Ref<TRegistryDictionary> old = Dictionary();
      state.Dictionary = nullptr;
      state.CodeModule = 0;
      if (CodeModule() == AHInstance) return;
      Ref<TRegistryDictionary> kept = MakeDictionary<TKey, TEntry>();
      Ref<IEnumerator<TPair<TKey, TEntry>>> walk = old->GetEnumerator();
      while (walk->MoveNext()) {
        const TPair<TKey, TEntry> pair = walk->GenericGetCurrent();
        if (pair.Value->GetItem1() != AHInstance) kept->Add(pair.Key, pair.Value);
      }
      state.Dictionary = Ref<IInterface>(kept.Get());
      state.CodeModule = CodeModule();
      return;
    }
    RemoveWhere([AHInstance](const TEntry& AEntry) { return AEntry->GetItem1() == AHInstance; });
  }

private:
  static TFactoryState& State() {
    static TFactoryState* const state = &FactoryState(typeid(TTypedKeyClassFactory));
    return *state;
  }
  static Ref<TRegistryDictionary> Dictionary() {
    return Ref<TRegistryDictionary>(static_cast<TRegistryDictionary*>(State().Dictionary.Get()));
  }
  // The module holding this copy of the factory's code.
  static HMODULE CodeModule() {
    return FindHInstance(reinterpret_cast<const void*>(&TTypedKeyClassFactory::ModuleUnloaded));
  }
  static bool SameClass(const TClass& A, const TClass& B) { return DefaultCompare<TClass>(A, B) == 0; }

  // Calls AProc with what ALookup finds; whether it found something.
  template <class X, class F> static bool CallWithFound(F&& ALookup, const TProc<const X&>& AProc) {
    X found{};
    if (!ALookup(found)) return false;
    AProc(found);
    return true;
  }

  // Collects the matching keys first, then removes them in that order, so the
  // registry never changes while it is walked.
  template <class F> static void RemoveWhere(F&& AMatch) {
    Ref<TRegistryDictionary> dictionary = Dictionary();
    if (!dictionary) return;
    std::vector<TKey> keys;
    Ref<IEnumerator<TPair<TKey, TEntry>>> walk = dictionary->GetEnumerator();
    while (walk->MoveNext()) {
      const TPair<TKey, TEntry> pair = walk->GenericGetCurrent();
      if (AMatch(pair.Value)) keys.push_back(pair.Key);
    }
    walk = nullptr;
    for (const TKey& key : keys) dictionary->Remove(key);
  }
};

// ---------------------------------------------------------------------------
// Class registration and class groups

// The class registry's runtime face.
struct TClassManagement {
  // Registers the classes by name (FindClass/GetClass find them).
  static void RegisterClasses(std::initializer_list<TClass> AClasses);
  static void RegisterClasses(std::span<const TClass> AClasses);
  static TClass FindClass(const String& AClassName) { return Korvane::FindClass(AClassName); }
  static TClass GetClass(const String& AClassName) { return Korvane::GetClass(AClassName); }
};

// Class groups are recorded only: the active group and the grouping asked for.
void StartClassGroup(TClass AClass);
// Makes AClass's group the active one and answers the one active before
// (which the caller restores when its work fails).
TClass ActivateClassGroup(TClass AClass);
TClass ActiveClassGroup();
void GroupDescendentsWith(TClass AClass, TClass AAncestor);
// The group a class was grouped with, or nullptr.
TClass ClassGroupOf(TClass AClass);

} // namespace Korvane
