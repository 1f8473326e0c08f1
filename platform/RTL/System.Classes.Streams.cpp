/*
 * Implements streams over memory, byte vectors, strings and file handles on top of a few
 * primitives: Read, Write, Seek and SetSize. The TStream helpers loop over those primitives, so a
 * subclass may transfer fewer bytes than asked. Memory streams route each capacity change through
 * SetCapacity, which calls Realloc for the block and then stores pointer, size and capacity
 * together; TBytesStream replaces Realloc to keep its bytes in a vector. File streams open the
 * handle, take an advisory lock for the share mode, and only then truncate a file being created.
 */
#include "System.Classes.Streams.h"

#include "System.IOUtils.h"
#include "System.Modules.h"
#include "System.Published.h"
#include "System.SysUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace Korvane {

KV_CLASS_IMPL(TStream)
KV_CLASS_IMPL(TCustomMemoryStream)
KV_CLASS_IMPL(TMemoryStream)
KV_CLASS_IMPL(TBytesStream)
KV_CLASS_IMPL(TStringStream)
KV_CLASS_IMPL(THandleStream)
KV_CLASS_IMPL(TFileStream)

static_assert(sizeof(size_t) >= sizeof(int64_t), "stream sizes are held in size_t");

namespace {

String OSErrorText(int AError) {
  char buf[256];
  // The GNU strerror_r may return a constant text instead of filling buf, so its result is used,
  // and it is copied into the String before buf goes out of scope.
  return strerror_r(AError, buf, sizeof buf);
}

[[noreturn]] void RaisePositionError() { throw EStreamError("Stream position out of range"); }
[[noreturn]] void RaiseOutOfMemory() { throw EStreamError("Out of memory while expanding memory stream"); }

constexpr int64_t CopyBufferSize = 64 * 1024;

} // namespace

// ---------------------------------------------------------------------------
// TStream

int64_t TStream::Size() {
  // Measures by seeking to the end and back, so the stream must be seekable; the caller's position
  // is restored.
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError("A " + ClassName() + " cannot change its size"); }

// All or nothing for the caller: a Read of 6 bytes out of 10 is followed by one for the other 4,
// and a Read that yields nothing before Count is reached raises EReadError. Bytes consumed up to
// then are not put back.
void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count < 0 || (Count > 0 && !Buffer)) throw EReadError();
  auto* p = static_cast<uint8_t*>(Buffer);
  for (int64_t done = 0; done < Count;) {
    const int64_t n = Read(p + done, Count - done);
    if (n <= 0) throw EReadError();
    done += n;
  }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count < 0 || (Count > 0 && !Buffer)) throw EWriteError();
  const auto* p = static_cast<const uint8_t*>(Buffer);
  for (int64_t done = 0; done < Count;) {
    const int64_t n = Write(p + done, Count - done);
    if (n <= 0) throw EWriteError();
    done += n;
  }
}

int64_t TStream::CopyFrom(TStream* Source, int64_t Count) {
  if (!Source) throw EArgumentNilException();
  if (Count < 0) throw EArgumentOutOfRangeException();
  // A Count of zero means the whole source from its start, wherever it stood; any other Count
  // copies from the current position. The return value is the number of bytes copied, not the zero
  // passed in.
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  std::vector<uint8_t> buf(static_cast<size_t>(std::min(Count, CopyBufferSize)));
  for (int64_t left = Count; left > 0;) {
    // 150000 bytes go over as 65536, 65536 and 18928.
    const int64_t n = std::min(left, CopyBufferSize);
    Source->ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= n;
  }
  return Count;
}

// Unlike ReadBuffer, a short stream gives a short result and no exception. With a Count of 1000000
// on 10 bytes, the vector grows to 65536, is cut to 10, and the next Read returns 0 and ends the
// loop.
TBytes TStream::ReadBytes(int64_t Count) {
  TBytes result;
  // Grows with what arrives, so a huge Count on a short stream allocates little.
  while (static_cast<int64_t>(result.size()) < Count) {
    const size_t have = result.size();
    const int64_t want = std::min(Count - static_cast<int64_t>(have), CopyBufferSize);
    result.resize(have + static_cast<size_t>(want));
    const int64_t n = Read(result.data() + have, want);
    result.resize(have + static_cast<size_t>(std::max<int64_t>(n, 0)));
    if (n <= 0) break;
  }
  return result;
}

// ---------------------------------------------------------------------------
// TCustomMemoryStream

void TCustomMemoryStream::SetPointer(void* Ptr, int64_t ASize) {
  // FPosition is left alone and may now lie past the end, which Read treats as no more data.
  FMemory = Ptr;
  FSize = ASize;
}

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, static_cast<const uint8_t*>(FMemory) + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = 0;
  switch (Origin) {
  case soBeginning:
    base = 0;
    break;
  case soCurrent:
    base = FPosition;
    break;
  case soEnd:
    base = FSize;
    break;
  default:
    RaisePositionError();
  }
  int64_t pos = 0;
  // A position past the end is allowed: with 10 bytes, an Offset of 5 from soEnd gives 15.
  // Overflow or a negative result raises before FPosition changes.
  if (__builtin_add_overflow(base, Offset, &pos) || pos < 0) RaisePositionError();
  FPosition = pos;
  return pos;
}

void TCustomMemoryStream::SaveToStream(TStream* Stream) {
  if (!Stream) throw EArgumentNilException();
  // Writes the whole content whatever the current position, and does not move it.
  if (FSize > 0) Stream->WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const String& FileName) {
  TOwnedObject<TFileStream> file(Construct<TFileStream>(FileName, fmCreate));
  SaveToStream(file.get());
}

// ---------------------------------------------------------------------------
// TMemoryStream

TMemoryStream::~TMemoryStream() { Clear(); }

// NewCapacity is in and out: growth may round it up, and SetCapacity records the rounded value.
// From 8192, a request for 8193 becomes 12288, half again and already whole pages; from 0, a
// request for 100 becomes 4096. Shrinking uses the exact figure.
void* TMemoryStream::Realloc(int64_t& NewCapacity) {
  if (NewCapacity == 0) {
    std::free(Memory());
    return nullptr;
  }
  if (NewCapacity > FCapacity) {
    // Grow by half again, in whole pages, so that appending costs amortised O(1).
    constexpr int64_t Page = 4096;
    // The comparison keeps the half-again sum from overflowing int64_t.
    const int64_t grown = FCapacity <= INT64_MAX / 3 * 2 ? FCapacity + FCapacity / 2 : INT64_MAX;
    NewCapacity = std::max(NewCapacity, grown);
    if (NewCapacity <= INT64_MAX - (Page - 1)) NewCapacity = (NewCapacity + Page - 1) & ~(Page - 1);
  }
  void* p = std::realloc(Memory(), static_cast<size_t>(NewCapacity));
  // A failed realloc leaves the old block valid, and SetCapacity has not yet changed its fields,
  // so the stream keeps its content.
  if (!p) RaiseOutOfMemory();
  return p;
}

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  if (NewCapacity < 0) RaisePositionError();
  if (NewCapacity == FCapacity) return;
  void* p = Realloc(NewCapacity);
  FCapacity = NewCapacity;
  // A capacity below the current size cuts the content off there.
  SetPointer(p, std::min(FSize, NewCapacity));
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  int64_t end = 0;
  if (__builtin_add_overflow(FPosition, Count, &end)) RaisePositionError();
  if (end > FSize) {
    const int64_t oldSize = FSize;
    if (end > FCapacity) SetCapacity(end);
    // Bytes between the old end and a position beyond it read as zero.
    if (FPosition > oldSize)
      std::memset(static_cast<uint8_t*>(Memory()) + oldSize, 0, static_cast<size_t>(FPosition - oldSize));
    // Set only after the allocation has succeeded. With size 10 and position 15, writing 4 bytes
    // zeroes bytes 10 to 14 and makes the size 19.
    FSize = end;
  }
  std::memcpy(static_cast<uint8_t*>(Memory()) + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  return Count;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) RaisePositionError();
  const int64_t oldSize = FSize;
  if (NewSize > FCapacity) SetCapacity(NewSize);
  // Spare capacity can still hold bytes from before an earlier shrink, so the added range is
  // cleared even when nothing was allocated.
  if (NewSize > oldSize)
    std::memset(static_cast<uint8_t*>(Memory()) + oldSize, 0, static_cast<size_t>(NewSize - oldSize));
  FSize = NewSize;
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FSize = 0;
  FPosition = 0;
  SetCapacity(0);
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  if (!Stream) throw EArgumentNilException();
  Stream->SetPosition(0);
  // Loading a stream from itself only rewinds it.
  if (Stream != this) {
    const int64_t count = Stream->Size();
    SetSize(count);
    if (count > 0) Stream->ReadBuffer(Memory(), count);
  }
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& FileName) {
  TOwnedObject<TFileStream> file(Construct<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite));
  LoadFromStream(file.get());
}

// ---------------------------------------------------------------------------
// TBytesStream, TStringStream

TBytesStream::TBytesStream(TBytes ABytes) : FBytes(std::move(ABytes)) {
  const auto size = static_cast<int64_t>(FBytes.size());
  // FSize is still 0 here, so SetCapacity records a size of 0 along with the vector's pointer; the
  // real size has to be set afterwards.
  SetCapacity(size);
  FSize = size;
}

// Must clear here, while calls still reach this class's Realloc. The base destructor then finds a
// capacity of 0 and does not pass the vector's memory to free.
TBytesStream::~TBytesStream() { Clear(); }

void* TBytesStream::Realloc(int64_t& NewCapacity) {
  // The vector grows geometrically by itself, so the capacity stays exact.
  try {
    FBytes.resize(static_cast<size_t>(NewCapacity));
  } catch (const std::exception&) {
    RaiseOutOfMemory();
  }
  return FBytes.empty() ? nullptr : FBytes.data();
}

const TBytes& TBytesStream::Bytes() {
  // The vector's length is the capacity, so it is trimmed to the content first. The reference is
  // to the stream's live buffer: later writes change it.
  SetCapacity(FSize);
  return FBytes;
}

TStringStream::TStringStream(const String& AString) : TBytesStream(TBytes(AString.begin(), AString.end())) {}

String TStringStream::DataString() const {
  return FSize > 0 ? String(static_cast<const char*>(Memory()), static_cast<size_t>(FSize)) : String();
}

// ---------------------------------------------------------------------------
// THandleStream, TFileStream

namespace {
// One system call moves at most this much (the kernel's own limit).
constexpr int64_t MaxTransfer = 0x7FFFF000;
} // namespace

int64_t THandleStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  ssize_t n;
  // A signal that interrupts the call before any data moves is no error, so the call is repeated.
  // A result of 0 means end of file.
  do n = ::read(FHandle, Buffer, static_cast<size_t>(std::min(Count, MaxTransfer)));
  while (n < 0 && errno == EINTR);
  if (n < 0) throw EReadError("Stream read error. " + OSErrorText(errno));
  return n;
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  ssize_t n;
  do n = ::write(FHandle, Buffer, static_cast<size_t>(std::min(Count, MaxTransfer)));
  while (n < 0 && errno == EINTR);
  if (n < 0) throw EWriteError("Stream write error. " + OSErrorText(errno));
  // May be less than Count; WriteBuffer sends the rest.
  return n;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int whence = SEEK_SET;
  switch (Origin) {
  case soBeginning:
    whence = SEEK_SET;
    break;
  case soCurrent:
    whence = SEEK_CUR;
    break;
  case soEnd:
    whence = SEEK_END;
    break;
  default:
    RaisePositionError();
  }
  const off_t pos = ::lseek(FHandle, Offset, whence);
  if (pos < 0) throw EStreamError("Stream seek error. " + OSErrorText(errno));
  return pos;
}

void THandleStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) RaisePositionError();
  const int64_t pos = Position();
  if (::ftruncate(FHandle, NewSize) != 0) throw EStreamError("Stream size error. " + OSErrorText(errno));
  // ftruncate does not move the file offset, so a position past the new end is pulled back, as the
  // memory stream does.
  if (pos > NewSize) SetPosition(NewSize);
}

namespace {
constexpr uint16_t AccessMask = 0x0003;
constexpr uint16_t ShareMask = 0x00F0;
const char* const SharingViolation = "The process cannot access the file because it is being used by another process";

// Takes the advisory lock for the share mode (see the header); false when a
// lock of another open refuses the access. File systems without flock are
// treated as having no locks.
bool LockForShare(int AHandle, uint16_t AShare, bool AWrites) {
  // LOCK_NB makes a conflicting lock fail at once instead of waiting. flock locks belong to the
  // open file, so two streams on one file conflict even within one process.
  auto tryLock = [AHandle](int op) { return ::flock(AHandle, op | LOCK_NB) == 0 || errno != EWOULDBLOCK; };
  // A reader with fmShareDenyWrite keeps a shared lock: further readers get theirs, while a
  // writer's try for an exclusive one is refused.
  switch (AShare) {
  case fmShareExclusive:
    return tryLock(LOCK_EX);
  case fmShareDenyWrite:
    // A writer first makes sure no one else holds a lock, then keeps a shared one.
    return (!AWrites || tryLock(LOCK_EX)) && tryLock(LOCK_SH);
  default:
    // No lock held: only test that nobody's lock refuses this access.
    if (!tryLock(AWrites ? LOCK_EX : LOCK_SH)) return false;
    ::flock(AHandle, LOCK_UN);
    return true;
  }
}
} // namespace

TFileStream::TFileStream(const String& AFileName, uint16_t Mode) : THandleStream(-1), FFileName(AFileName) {
  const bool create = (Mode & fmCreate) == fmCreate;
  const uint16_t access = Mode & AccessMask;
  auto fail = [&](const String& reason) {
    // Without a current folder (removed meanwhile) a relative name stays as given.
    String path = FFileName;
    // A failure to expand the name is swallowed so that the caller sees the original reason.
    try {
      path = ExpandFileName(FFileName);
    } catch (const EOSError&) {
    }
    if (create) throw EFCreateError("Cannot create file \"" + path + "\". " + reason);
    throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
  };
  int flags = O_CLOEXEC;
  if (create) flags |= O_RDWR | O_CREAT; // truncated below, once the lock is held
  else if (access == fmOpenRead) flags |= O_RDONLY;
  else if (access == fmOpenWrite) flags |= O_WRONLY;
  else if (access == fmOpenReadWrite) flags |= O_RDWR;
  else fail(OSErrorText(EINVAL));

  int fd;
  do fd = ::open(FFileName.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(OSErrorText(errno));
  // FHandle is not set until the end, so the descriptor must be closed here on each failure after
  // open. The reason text is built before close can change errno.
  auto closeAndFail = [&](const String& reason) {
    ::close(fd);
    fail(reason);
  };
  struct stat st{};
  if (::fstat(fd, &st) != 0) closeAndFail(OSErrorText(errno));
  // Opening a folder for reading succeeds on Linux, so it is refused explicitly.
  if (S_ISDIR(st.st_mode)) closeAndFail(OSErrorText(EISDIR));
  if (!LockForShare(fd, Mode & ShareMask, create || access != fmOpenRead)) closeAndFail(SharingViolation);
  // Truncating after the lock means a refused create leaves the other user's content intact.
  // Devices and pipes are skipped, as ftruncate applies to regular files.
  if (create && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) closeAndFail(OSErrorText(errno));
  FHandle = fd;
}

TFileStream::~TFileStream() {
  // Closing the handle also releases a lock kept for the share mode.
  if (FHandle >= 0) ::close(FHandle);
}

} // namespace Korvane
