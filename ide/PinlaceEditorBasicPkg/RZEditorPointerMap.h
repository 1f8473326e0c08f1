// Maps and sets keyed by object address, for the element lists of a diagram
// that look their members up (the boxes, the selection, the pin points): an
// open-addressing table of (key, value) pairs, linearly probed, kept at most
// half full, the address spread by a multiplicative hash. A diagram of tens
// of thousands of boxes fills such tables as it loads: here a member costs
// no allocation of its own, and growing reads the old table in order, so the
// time per member stays the same as the diagram grows (the node tables of
// std::unordered_map chase a pointer per member).
//
// Rules kept here:
// - The subset of std::unordered_map's interface the lists use: find / end,
//   count, try_emplace, emplace, operator[], erase (by key or position),
//   clear, size, empty. Erasing moves later entries back into the hole
//   (no tombstones): a position or reference is valid only until the table
//   next changes. No iteration over the members.
// - A nil key is a key like any other (kept beside the table).
// - clear keeps the table's room, as std::unordered_map keeps its buckets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace Korvane {

template <class K, class V> class TRZEPointerMap {
  static_assert(std::is_pointer_v<K>, "keyed by address");

public:
  struct value_type {
    K first;
    V second;
  };
  using iterator = value_type*;

  iterator end() { return nullptr; }
  size_t size() const { return FCount + (FHasNil ? 1 : 0); }
  bool empty() const { return size() == 0; }

  iterator find(K AKey) {
    if (!AKey) return FHasNil ? &FNil : nullptr;
    if (FCount == 0) return nullptr;
    for (size_t i = Home(AKey);; i = (i + 1) & Mask()) {
      if (FSlots[i].first == AKey) return &FSlots[i];
      if (!FSlots[i].first) return nullptr;
    }
  }
  size_t count(K AKey) const { return const_cast<TRZEPointerMap*>(this)->find(AKey) ? 1 : 0; }

  // The entry of AKey, made with AValue when absent; whether it was made.
  template <class... A> std::pair<iterator, bool> try_emplace(K AKey, A&&... AValue) {
    if (!AKey) {
      if (FHasNil) return {&FNil, false};
      FHasNil = true;
      FNil = value_type{nullptr, V(std::forward<A>(AValue)...)};
      return {&FNil, true};
    }
    if ((FCount + 1) * 2 > FSlots.size()) Grow();
    size_t i = Home(AKey);
    for (; FSlots[i].first; i = (i + 1) & Mask())
      if (FSlots[i].first == AKey) return {&FSlots[i], false};
    FSlots[i] = value_type{AKey, V(std::forward<A>(AValue)...)};
    ++FCount;
    return {&FSlots[i], true};
  }
  template <class... A> std::pair<iterator, bool> emplace(K AKey, A&&... AValue) {
    return try_emplace(AKey, std::forward<A>(AValue)...);
  }
  V& operator[](K AKey) { return try_emplace(AKey).first->second; }

  size_t erase(K AKey) {
    iterator it = find(AKey);
    if (!it) return 0;
    erase(it);
    return 1;
  }
  void erase(iterator AAt) {
    if (AAt == &FNil) {
      FHasNil = false;
      FNil = value_type{};
      return;
    }
    const size_t mask = Mask();
    size_t hole = static_cast<size_t>(AAt - FSlots.data());
    // Backward shift: every entry after the hole that may move into it does.
    for (size_t j = (hole + 1) & mask; FSlots[j].first; j = (j + 1) & mask) {
      const size_t home = Home(FSlots[j].first);
      if (((j - home) & mask) >= ((j - hole) & mask)) {
        FSlots[hole] = std::move(FSlots[j]);
        hole = j;
      }
    }
    FSlots[hole] = value_type{};
    --FCount;
  }
  void clear() {
    if (FCount > 0)
      for (value_type& s : FSlots) s = value_type{};
    FCount = 0;
    FHasNil = false;
    FNil = value_type{};
  }

private:
  size_t Mask() const { return FSlots.size() - 1; }
  size_t Home(K AKey) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(AKey) * UINT64_C(0x9E3779B97F4A7C15)) >> FShift);
  }
  void Grow() {
    std::vector<value_type> old;
    old.swap(FSlots);
    const size_t size = old.empty() ? 16 : old.size() * 2;
    FShift = 64;
    for (size_t s = size; s > 1; s >>= 1) --FShift;
    FSlots.assign(size, value_type{});
    for (value_type& e : old)
      if (e.first) {
        size_t i = Home(e.first);
        while (FSlots[i].first) i = (i + 1) & Mask();
        FSlots[i] = std::move(e);
      }
  }

  std::vector<value_type> FSlots; // a power of two in size, or empty
  size_t FCount = 0;              // keys in FSlots
  unsigned FShift = 64;           // 64 - log2 of the table's size
  bool FHasNil = false;
  value_type FNil{};
};

// A set keyed by address, on the same table.
template <class K> class TRZEPointerSet {
public:
  std::pair<typename TRZEPointerMap<K, bool>::iterator, bool> insert(K AKey) { return FMap.try_emplace(AKey, true); }
  size_t erase(K AKey) { return FMap.erase(AKey); }
  size_t count(K AKey) const { return FMap.count(AKey); }
  void clear() { FMap.clear(); }
  size_t size() const { return FMap.size(); }
  bool empty() const { return FMap.empty(); }

private:
  TRZEPointerMap<K, bool> FMap;
};

} // namespace Korvane
