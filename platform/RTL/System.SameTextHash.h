// Hashing and equality of String keys as SameText compares them (ASCII letters
// ignoring case), for hash containers keyed by component or link names.
#pragma once

#include <cstddef>

#include "System.SysUtils.h"

namespace Korvane {

// FNV-1a over the bytes with ASCII letters folded to upper case.
struct TSameTextHash {
  size_t operator()(const String& AText) const noexcept {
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
