// The binding mechanism shared by every dispatcher unit.
//
// A dispatcher unit lists its entries once, in binding order, as an X-macro
// list of (result, name, parameters). From that one list come the exported
// entry variables (in the unit's namespace), the declarations of our
// portable implementations (namespace KVPrimitives, same name and
// signature) and the binding table. Binding sets each variable, in list
// order, to the export of the same name found by the unit's look-up, or to
// the portable implementation when the look-up answers nullptr.
//
// A later unit adds entries the same way: a list macro in its header,
// KV_IPP_DECLARE_ENTRY over it in its namespace, the portable routines in
// namespace KVPrimitives, KV_IPP_DEFINE_ENTRY and KV_IPP_TABLE_ENTRY in its
// source and one KVBindIPPEntries call from its unit initialisation.
#pragma once

#include "System.h"
#include "IPPPTypes.h"

#include <cstddef>
#include <iterator>
#include <mutex>

namespace Korvane {

struct TKVIPPEntry {
  const char* Name;
  void** Variable;   // the entry variable
  void* Fallback;    // our portable implementation, or nullptr (stays unbound)
};

using TKVIPPLookup = void* (*)(const String& AName);

// Binds ACount entries in order with ALookup.
void KVBindIPPEntries(const TKVIPPEntry* AEntries, size_t ACount, TKVIPPLookup ALookup);

} // namespace Korvane

#define KV_IPP_DECLARE_ENTRY(R, N, P) extern R (*N) P;
#define KV_IPP_DECLARE_PORTABLE(R, N, P) R N P;
#define KV_IPP_DEFINE_ENTRY(R, N, P) R (*N) P = nullptr;
#define KV_IPP_TABLE_ENTRY(R, N, P) \
  ::Korvane::TKVIPPEntry{#N, reinterpret_cast<void**>(&N), reinterpret_cast<void*>(&::Korvane::KVPrimitives::N)},
#define KV_IPP_TABLE_ENTRY_UNBOUND(R, N, P) ::Korvane::TKVIPPEntry{#N, reinterpret_cast<void**>(&N), nullptr},

// The body of a dispatcher unit with one entry list, inside the unit's namespace:
// the entry variables, their table, BindEntries, Entries, and Initialize, which
// loads the unit's libraries (LOADER) and binds through LOOKUP once, when the
// library is loaded.
#define KV_IPP_DISPATCHER_UNIT(ENTRIES, LOADER, LOOKUP)                                                \
  ENTRIES(KV_IPP_DEFINE_ENTRY)                                                                        \
  namespace {                                                                                         \
  const ::Korvane::TKVIPPEntry Table[] = {ENTRIES(KV_IPP_TABLE_ENTRY)};                               \
  }                                                                                                   \
  void BindEntries(::Korvane::TKVIPPLookup ALookup) {                                                 \
    ::Korvane::KVBindIPPEntries(Table, std::size(Table), ALookup);                                    \
  }                                                                                                   \
  const ::Korvane::TKVIPPEntry* Entries(size_t& ACount) {                                             \
    ACount = std::size(Table);                                                                        \
    return Table;                                                                                     \
  }                                                                                                   \
  void Initialize() {                                                                                 \
    static std::once_flag Once;                                                                       \
    std::call_once(Once, [] {                                                                         \
      LOADER::Initialize();                                                                           \
      BindEntries(LOOKUP);                                                                            \
    });                                                                                               \
  }                                                                                                   \
  namespace {                                                                                         \
  const bool Initialized = (Initialize(), true);                                                      \
  }
