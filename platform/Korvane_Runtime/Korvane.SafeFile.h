// Writing a whole file so that a failure or a crash at any point leaves the old
// content: the text goes to a temporary file in the same folder, which is
// flushed to disk (fsync) and renamed over the target; the folder is flushed
// after the rename. A failure removes the temporary file and raises
// EWriteError (or EFCreateError when the temporary file cannot be made).
#pragma once

#include <functional>

#include "System.h"

namespace Korvane {

void WriteFileAtomically(const String& AFileName, const String& AText);

namespace detail {
// For tests: called while the temporary file is half written; an exception
// from it stands for a crash in the middle of a write.
void SetAtomicWriteFault(std::function<void()> AFault);
} // namespace detail

} // namespace Korvane
