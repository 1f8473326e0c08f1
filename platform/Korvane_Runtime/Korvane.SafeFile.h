// Writing a whole file so that a failure or a crash at any point leaves the old
// content: the text goes to a temporary file in the same folder (the name with
// ".tmp<pid>" after it, the name's part shortened where the whole would pass
// the folder's length limit), which is made new (O_EXCL: a name in use, by a
// write of the same file under way or left by a crash, is passed by for
// ".tmp<pid>-<n>", so two writes never share one), is
// flushed to disk (fsync) and renamed over the target; the folder is flushed
// after the rename. A failure removes the temporary file and raises
// EWriteError (or EFCreateError when the temporary file cannot be made).
// A name that is a symbolic link is written where the links lead
// (SymbolicLinkTarget: the temporary file beside that file, the links stay).
// A name that is a device, a pipe or a socket is not replaced (EWriteError,
// nothing written). The file keeps the permissions of the one it replaces; a new file gets
// ANewMode less the process's umask (0666: as any editor makes a file; the
// settings store asks for 0600). A write past the process's file-size limit
// (or onto a full disk) fails like any other: EWriteError, the old file whole;
// the limit's SIGXFSZ, which would end the program, is held back meanwhile.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>

#include "System.h"

namespace Korvane {

// While one lives, this thread holds back SIGXFSZ (a write past the process's
// file-size limit raises it, and its default ends the program with the unsaved
// work): the write fails with EFBIG and is reported instead, and a SIGXFSZ the
// write raised is taken away at the end.
class TNoSigFileSize {
public:
  TNoSigFileSize();
  ~TNoSigFileSize();
  TNoSigFileSize(const TNoSigFileSize&) = delete;
  TNoSigFileSize& operator=(const TNoSigFileSize&) = delete;

private:
  sigset_t FSet, FOld;
  bool FWasPending = false;
};

void WriteFileAtomically(const String& AFileName, const String& AText, mode_t ANewMode = 0666);

// The file a write of AFileName replaces so that a symbolic link stays a
// link: the links followed one by one (a relative target from the link's
// folder; the last need not exist), the name itself when it is no link.
// EWriteError when a link cannot be read or the links form a loop.
String SymbolicLinkTarget(const String& AFileName);

namespace detail {
// For tests: called while the temporary file is half written; an exception
// from it stands for a crash in the middle of a write.
void SetAtomicWriteFault(std::function<void()> AFault);
} // namespace detail

} // namespace Korvane
