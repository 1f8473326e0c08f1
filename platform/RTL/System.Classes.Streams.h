// The platform's streams: memory, bytes, text, handle and file streams.
//
// Streams
//   Positions and sizes are 64-bit; arithmetic that would leave the int64 range
//   raises instead of wrapping. Seeking before the start raises EStreamError;
//   seeking past the end is allowed, and writing there fills the gap with zero
//   bytes. Shrinking a stream's size moves a position beyond the new end to it.
//
// File sharing (TFileStream)
//   The share flags are kept with advisory locks (flock) on the open file, so
//   they bind every TFileStream, in this process and others, but not programs
//   that ignore the locks:
//   - fmShareExclusive: holds an exclusive lock; every other open of the file
//     through TFileStream fails while it is open.
//   - fmShareDenyWrite: holds a shared lock; others may open the file for
//     reading (with fmShareDenyWrite or fmShareDenyNone), not for writing. A
//     writer asking for fmShareDenyWrite gets it only when no one else holds a
//     lock on the file.
//   - fmShareDenyNone (and no share flag): holds no lock; the open fails when a
//     lock of another stream forbids its access (writing is forbidden by any
//     lock, reading by an exclusive one).
//   fmCreate takes the lock before it truncates, so a refused create leaves the
//   file as it was.
#pragma once

#include "System.h"
#include "System.SysUtils.Exceptions.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Streams

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position. Read and Write transfer up to Count
// bytes and answer how many they moved; ReadBuffer and WriteBuffer insist on
// all of them.
class TStream : public TObject {
  KV_CLASS(TStream, TObject)
public:
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Moves the position and answers the new one.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Value) { Seek(Value, soBeginning); }
  virtual int64_t Size();
  // Raises EStreamError here; streams that can change their size override it.
  virtual void SetSize(int64_t NewSize);

  // Reads exactly Count bytes; EReadError "Stream read error" when the stream
  // ends first (the bytes before the end are in Buffer then).
  void ReadBuffer(void* Buffer, int64_t Count);
  // Writes exactly Count bytes; EWriteError "Stream write error" otherwise.
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source's position into this stream; Count 0 copies
  // the whole of Source from its start. Answers the number of bytes copied.
  int64_t CopyFrom(TStream* Source, int64_t Count);
  // Up to Count bytes from the position (fewer at the end of the stream).
  TBytes ReadBytes(int64_t Count);

  // Typed helpers: the raw bytes of a trivially copyable value.
  template <class T>
    requires std::is_trivially_copyable_v<T>
  void ReadData(T& AValue) {
    ReadBuffer(&AValue, sizeof(T));
  }
  template <class T>
    requires std::is_trivially_copyable_v<T>
  void WriteData(const T& AValue) {
    WriteBuffer(&AValue, sizeof(T));
  }
};

// A stream over one block of memory. Descendants decide where the block comes
// from; SaveToStream and SaveToFile write the whole content, whatever the position.
class TCustomMemoryStream : public TStream {
  KV_CLASS(TCustomMemoryStream, TStream)
public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }
  void* Memory() const { return FMemory; }
  void SaveToStream(TStream* Stream);
  void SaveToFile(const String& FileName);

protected:
  TCustomMemoryStream() = default;
  void SetPointer(void* Ptr, int64_t ASize);
  // The position as stored (Position() is the same through Seek).
  int64_t FPosition = 0;
  int64_t FSize = 0;

private:
  void* FMemory = nullptr;
};

// A growable memory stream. The block is reallocated as it grows, so Memory()
// changes after writes and SetSize.
class TMemoryStream : public TCustomMemoryStream {
  KV_CLASS(TMemoryStream, TCustomMemoryStream)
public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  int64_t Write(const void* Buffer, int64_t Count) override;
  void SetSize(int64_t NewSize) override;
  int64_t Capacity() const { return FCapacity; }
  void SetCapacity(int64_t NewCapacity);
  // Empties the stream and frees its memory.
  void Clear();
  // Replaces the content with the whole of Stream (read from its start); the
  // position is 0 afterwards.
  void LoadFromStream(TStream* Stream);
  void LoadFromFile(const String& FileName);

protected:
  // Resizes the block to at least NewCapacity bytes (0 frees it) and answers
  // it; may raise NewCapacity to the capacity it really allocated. A class that
  // overrides it calls Clear in its destructor, so the block is freed its way.
  virtual void* Realloc(int64_t& NewCapacity);

private:
  int64_t FCapacity = 0;
};

// A memory stream whose block is a TBytes.
class TBytesStream : public TMemoryStream {
  KV_CLASS(TBytesStream, TMemoryStream)
public:
  TBytesStream() = default;
  explicit TBytesStream(TBytes ABytes);
  ~TBytesStream() override;
  // The content, exactly Size() bytes long.
  const TBytes& Bytes();

protected:
  void* Realloc(int64_t& NewCapacity) override;

private:
  TBytes FBytes;
};

// A bytes stream holding UTF-8 text.
class TStringStream : public TBytesStream {
  KV_CLASS(TStringStream, TBytesStream)
public:
  TStringStream() = default;
  explicit TStringStream(const String& AString);
  // The whole content as text.
  String DataString() const;
};

// A stream over an open file descriptor, which it does not close. OS failures
// raise EReadError/EWriteError/EStreamError with the system's error text.
class THandleStream : public TStream {
  KV_CLASS(THandleStream, TStream)
public:
  explicit THandleStream(int AHandle) : FHandle(AHandle) {}
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int Handle() const { return FHandle; }

protected:
  int FHandle;
};

// Open modes of TFileStream: one access mode or fmCreate, combined with one
// share flag (see the top of this file for what the share flags do).
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;

// A stream over a file it opens and closes. fmCreate creates the file or
// truncates an existing one and opens it for reading and writing. Failures:
// EFOpenError "Cannot open file "<path>". <reason>" and EFCreateError
// "Cannot create file "<path>". <reason>" with the expanded path (a relative
// name as given when the current folder has been removed).
class TFileStream : public THandleStream {
  KV_CLASS(TFileStream, THandleStream)
public:
  TFileStream(const String& AFileName, uint16_t Mode);
  ~TFileStream() override;
  const String& FileName() const { return FFileName; }

private:
  String FFileName;
};

} // namespace Korvane
