#include "Korvane.SafeFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace Korvane {

TNoSigFileSize::TNoSigFileSize() {
  sigemptyset(&FSet);
  sigaddset(&FSet, SIGXFSZ);
  sigset_t pending;
  sigpending(&pending);
  FWasPending = sigismember(&pending, SIGXFSZ) == 1;
  pthread_sigmask(SIG_BLOCK, &FSet, &FOld);
}

TNoSigFileSize::~TNoSigFileSize() {
  if (!FWasPending) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGXFSZ) == 1) {
      const timespec none{0, 0};
      sigtimedwait(&FSet, nullptr, &none);
    }
  }
  pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
}

namespace {

std::mutex gFaultLock;

std::function<void()> gWriteFault;

String OSText(const String& AWhat, const String& AFileName) {
  return AWhat + " '" + AFileName + "': " + std::strerror(errno);
}

void WriteAll(int AFd, const char* AData, size_t ACount, const String& AFileName) {
  while (ACount > 0) {
    ssize_t n = ::write(AFd, AData, ACount);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteError(OSText("Cannot write", AFileName));
    }
    AData += n;
    ACount -= static_cast<size_t>(n);
  }
}

// The temporary file: the target's name with ".tmp<pid>" after it (with
// "-<n>" after that for the n-th other try), the target's part cut (at a
// character's start) so the whole name stays within the folder's limit, so a
// file of the longest name allowed can be written.
String TemporaryName(const String& AFileName, const String& ADir, int ATry) {
  String suffix = ".tmp" + IntToStr(static_cast<int64_t>(::getpid()));
  if (ATry > 0) suffix += "-" + IntToStr(ATry);
  const String name = ExtractFileName(AFileName);
  long limit = ::pathconf(ADir.empty() ? "." : ADir.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = 255;
  size_t keep = name.size();
  if (keep + suffix.size() > size_t(limit)) {
    keep = size_t(limit) > suffix.size() ? size_t(limit) - suffix.size() : 0;
    while (keep > 0 && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  return AFileName.substr(0, AFileName.size() - name.size()) + name.substr(0, keep) + suffix;
}

} // namespace

void detail::SetAtomicWriteFault(std::function<void()> AFault) {
  std::lock_guard lock(gFaultLock);
  gWriteFault = std::move(AFault);
}

String SymbolicLinkTarget(const String& AFileName) {
  String path = AFileName;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) throw EWriteError("its symbolic link cannot be read");
    target.resize(static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (target[0] != '/' && slash != String::npos) target = path.substr(0, slash + 1) + target;
    path = target;
  }
  throw EWriteError("its symbolic links form a loop");
}

void WriteFileAtomically(const String& AFileName, const String& AText, mode_t ANewMode) {
  // A name that is a symbolic link stays a link: the file it names is written.
  const String file = SymbolicLinkTarget(AFileName);
  String dir = ExtractFileDir(file);
  if (!dir.empty() && !ForceDirectories(dir)) throw EFCreateError(OSText("Cannot create the folder of", file));
  // The file replaced keeps its permissions (a shared diagram stays shared).
  struct stat replaced {};
  const bool exists = ::stat(file.c_str(), &replaced) == 0;
  const bool replacing = exists && S_ISREG(replaced.st_mode);
  // A device, a pipe or a socket is never swapped for a plain file (the
  // rename would put the text in its place); a folder fails at the rename.
  if (exists && !replacing && !S_ISDIR(replaced.st_mode))
    throw EWriteError("Cannot replace '" + file + "': it is not a regular file");
  // The temporary file is always a new one (O_EXCL): a name in use (a write
  // of the same file under way in this process, one a crash left behind) is
  // passed by, so no other writer's text mixes into it and it takes the mode
  // asked for, not that of a file left there.
  String temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = TemporaryName(file, dir, attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : ANewMode);
    if (fd < 0 && (errno != EEXIST || attempt >= 1000)) throw EFCreateError(OSText("Cannot create", temp));
  }
  TNoSigFileSize noSignal;
  try {
    if (replacing && ::fchmod(fd, replaced.st_mode & 07777) != 0)
      throw EWriteError(OSText("Cannot set the permissions of", temp));
    size_t half = AText.size() / 2;
    WriteAll(fd, AText.data(), half, temp);
    std::function<void()> fault;
    {
      std::lock_guard lock(gFaultLock);
      fault = gWriteFault;
    }
    if (fault) fault();
    WriteAll(fd, AText.data() + half, AText.size() - half, temp);
    if (::fsync(fd) != 0) throw EWriteError(OSText("Cannot flush", temp));
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    String text = OSText("Cannot write", temp);
    ::unlink(temp.c_str());
    throw EWriteError(text);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    String text = OSText("Cannot replace", file);
    ::unlink(temp.c_str());
    throw EWriteError(text);
  }
  int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

} // namespace Korvane
