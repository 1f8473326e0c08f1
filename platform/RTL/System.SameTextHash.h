// Hashing and equality of String keys as SameText compares them (ASCII letters
// ignoring case), for hash containers keyed by component or link names.
//
// TSameTextHash is deliberately not noexcept: libstdc++ keeps each node's hash
// code only for a hasher that may throw or is not "fast", and without it every
// probe hashes again the key of each node it passes (to see where the bucket
// ends) and every rehash hashes every key, a walk over the text each time. The
// static_assert below keeps it that way.
#pragma once

#include <cstddef>
#include <unordered_map>

#include "System.SysUtils.h"

namespace Korvane {

// FNV-1a over the bytes with ASCII letters folded to upper case.
struct TSameTextHash {
  size_t operator()(const String& AText) const {
    size_t h = 14695981039346656037ull;
    for (char c : AText) {
      const auto u = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
      h = (h ^ u) * 1099511628211ull;
    }
    return h;
  }
};

struct TSameTextEqual {
  bool operator()(const String& A, const String& B) const noexcept { return SameText(A, B); }
};

} // namespace Korvane

#if defined(__GLIBCXX__)
static_assert(std::__cache_default<Korvane::String, Korvane::TSameTextHash>::value,
              "hash containers keyed by text keep their nodes' hash codes");
#endif
