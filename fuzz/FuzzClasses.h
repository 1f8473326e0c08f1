// Classes the reader targets read into: a component with a property of every
// stored kind (values, a group, a collection whose items refer to components,
// a reference, a read-only reference, one whose setter raises, and a defined
// list and binary block, and a removed property whose stored values are
// skipped), registered once. Every input is read as a tree of
// these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "System.Classes.h"

namespace Korvane::Fuzz {

// Registers the classes (once).
void RegisterFuzzClasses();

// Runs ARead and accepts the errors a reader is allowed to raise on bad input
// (any Exception); anything else escapes and stops the fuzzer.
template <class F> void ReadGuarded(F&& ARead) {
  try {
    ARead();
  } catch (const Exception&) {
  }
}

} // namespace Korvane::Fuzz
