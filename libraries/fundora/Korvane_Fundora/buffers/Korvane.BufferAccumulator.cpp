/*
 * Hands out the bytes of a list of shared buffers, front to back, as if they were one block.
 * Extracting, skipping and peeking run through Take, FindString and FindBytes run through Search,
 * which changes no member, and FindSkipBytes is built from PeekBytes and SkipBytes. FBufferPos
 * counts the bytes of the front buffer already consumed; it stays below that buffer's size, and is
 * 0 when the list is empty. There is no locking here, so threads that share a queue must take
 * turns.
 */
#include "Korvane.BufferAccumulator.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Korvane {

KV_CLASS_IMPL(TBufferAccumulator)

TBufferAccumulator::TBufferAccumulator(TBufferAccumulator* AOther)
    : FBuffers(AOther->FBuffers), FBufferPos(AOther->FBufferPos), FBytesAvailable(AOther->FBytesAvailable) {}

// Sums the buffers' current sizes, so a buffer that changes size while queued fails this check at
// the next change to the queue.
void TBufferAccumulator::AssertBuffers() const {
  int64_t Size = -FBufferPos;
  for (const Ref<IWYDataBuffer>& b : FBuffers) Size += static_cast<int64_t>(b->GetByteSize());
  Assert(Size == FBytesAvailable, "Korvane.BufferAccumulator", __LINE__);
}

void TBufferAccumulator::Clear() {
  FBuffers.clear();
  FBufferPos = 0;
  FBytesAvailable = 0;
  AssertBuffers();
}

void TBufferAccumulator::AddBuffer(const Ref<IWYDataBuffer>& ABuffer) {
  // An empty buffer adds nothing; keeping it would leave a front buffer
  // without a first byte.
  if (!ABuffer || ABuffer->GetByteSize() == 0) return;
  FBuffers.push_back(ABuffer);
  FBytesAvailable += static_cast<int64_t>(ABuffer->GetByteSize());
  AssertBuffers();
}

// Refuses before touching anything, so the loops below cannot run out of buffers. Consuming 3
// bytes from buffers of 4 and 6 with FBufferPos 3 takes 1 byte, drops the first buffer, then takes
// 2 and leaves FBufferPos at 2, with 4 bytes available.
bool TBufferAccumulator::Take(int32_t ASize, uint8_t* ADest, bool AConsume) {
  if (ASize < 0 || ASize > FBytesAvailable) return false;
  size_t Wanted = static_cast<size_t>(ASize);
  if (!AConsume) {
    size_t Pos = static_cast<size_t>(FBufferPos);
    // Only the first buffer is read from an offset; later ones start at 0.
    for (size_t i = 0; Wanted > 0; ++i, Pos = 0) {
      const size_t n = std::min(Wanted, size_t(FBuffers[i]->GetByteSize()) - Pos);
      if (n > 0) std::memcpy(ADest, FBuffers[i]->ByteRead() + Pos, n);
      ADest += n;
      Wanted -= n;
    }
    return true;
  }
  FBytesAvailable -= ASize;
  while (Wanted > 0) {
    IWYDataBuffer* Front = FBuffers.front().Get();
    const size_t Rest = Front->GetByteSize() - static_cast<size_t>(FBufferPos);
    const size_t n = std::min(Wanted, Rest);
    if (ADest && n > 0) {
      std::memcpy(ADest, Front->ByteRead() + FBufferPos, n);
      ADest += n;
    }
    Wanted -= n;
    // A buffer used up exactly must go at once, or FBufferPos would point past its last byte.
    if (Rest > n) {
      FBufferPos += static_cast<int32_t>(n);
    } else {
      FBuffers.erase(FBuffers.begin());
      FBufferPos = 0;
    }
  }
  AssertBuffers();
  return true;
}

bool TBufferAccumulator::ExtractBytes(int32_t ASize, void* ADest) {
  return Take(ASize, static_cast<uint8_t*>(ADest), true);
}

bool TBufferAccumulator::ExtractBytes(int32_t ASize, TBytes& ADest) {
  // ADest gets its new length before the check, so after a failure it holds ASize zero bytes, not
  // its former content.
  ADest.assign(static_cast<size_t>(std::max(ASize, 0)), 0);
  return Take(ASize, ADest.data(), true);
}

bool TBufferAccumulator::SkipBytes(int32_t ASize) { return Take(ASize, nullptr, true); }

String TBufferAccumulator::ExtractString(int32_t ASize) {
  String Text(static_cast<size_t>(std::max(ASize, 0)), '\0');
  if (!Take(ASize, reinterpret_cast<uint8_t*>(Text.data()), true)) return String();
  return Text;
}

bool TBufferAccumulator::PeekBytes(int32_t ASize, void* ADest) {
  return Take(ASize, static_cast<uint8_t*>(ADest), false);
}

char TBufferAccumulator::PeekFirstByte() {
  if (FBytesAvailable <= 0) return '\0';
  return static_cast<char>(FBuffers.front()->ByteRead()[FBufferPos]);
}

Ref<IWYBlockBuffer> TBufferAccumulator::GetAsBuffer() {
  const int32_t Size = static_cast<int32_t>(std::min<int64_t>(FBytesAvailable, std::numeric_limits<int32_t>::max()));
  Ref<IWYBlockBuffer> Result(TWYBlockBuffer::Create(static_cast<uint32_t>(Size)));
  if (Size > 0) Take(Size, Result->Write(), false);
  return Result;
}

// Bytes before AStart are still counted and stored, but no match may begin there. For "AAB" in
// "AAAB" the ring holds B, A, A at i = 3; Start is 1, so slots 1, 2, 0 are compared and APosition
// becomes 4. After false, APosition is the number of bytes looked at, not a match.
bool TBufferAccumulator::Search(const uint8_t* APattern, size_t ASize, int64_t AStart, int64_t ALimit,
                                bool AStopAtZero, int32_t& APosition) const {
  // The last ASize bytes seen, as a ring: a match ending at byte i is
  // checked at i, so overlapping partial matches never hide an occurrence.
  std::vector<uint8_t> Ring(ASize);
  int64_t i = 0;
  size_t Pos = static_cast<size_t>(FBufferPos);
  for (const Ref<IWYDataBuffer>& b : FBuffers) {
    const uint8_t* Bytes = b->ByteRead();
    const size_t Size = b->GetByteSize();
    for (; Pos < Size; ++Pos, ++i) {
      if (i >= ALimit) return false;
      const uint8_t c = Bytes[Pos];
      APosition = static_cast<int32_t>(i + 1);
      if (AStopAtZero && c == 0) return false;
      Ring[static_cast<size_t>(i) % ASize] = c;
      const int64_t Start = i + 1 - static_cast<int64_t>(ASize);
      if (Start < AStart) continue;
      bool Match = true;
      for (size_t j = 0; j < ASize && Match; ++j) Match = Ring[static_cast<size_t>(Start + j) % ASize] == APattern[j];
      if (Match) return true;
    }
    Pos = 0;
  }
  return false;
}

bool TBufferAccumulator::FindString(const String& AText, int32_t& ASize) {
  ASize = 0;
  // Search divides by the pattern length, so an empty text must be answered here.
  if (AText.empty()) return true;
  return Search(reinterpret_cast<const uint8_t*>(AText.data()), AText.size(), 0, FBytesAvailable, true, ASize);
}

bool TBufferAccumulator::FindBytes(int32_t ASize, const void* APattern, int32_t& APosition) {
  APosition = 0;
  if (ASize == 0) return true;
  if (ASize < 0 || FBytesAvailable <= 0) return false;
  return Search(static_cast<const uint8_t*>(APattern), static_cast<size_t>(ASize), 0, FBytesAvailable, false,
                APosition);
}

bool TBufferAccumulator::FindBytes(int32_t ASize, const void* APattern, int32_t AStartPosition, int32_t ASearchSize,
                                   int32_t& APosition) {
  APosition = 0;
  if (ASearchSize <= 0) return false;
  if (ASize == 0) return true;
  if (ASize < 0 || FBytesAvailable <= 0) return false;
  const int64_t Start = std::max(AStartPosition, 0);
  // Start 2 with a search size of 5 gives limit 7: a match must lie within bytes 2 to 6.
  return Search(static_cast<const uint8_t*>(APattern), static_cast<size_t>(ASize), Start, Start + ASearchSize, false,
                APosition);
}

bool TBufferAccumulator::FindSkipBytes(int32_t ASize, const void* APattern, bool& ASkipped) {
  ASkipped = false;
  if (ASize < 0) return false;
  std::vector<uint8_t> Front(static_cast<size_t>(ASize));
  // On failure up to ASize - 1 bytes stay queued, since they may begin a pattern completed by the
  // next buffer: looking for "AB" in "xyA" drops x and y and keeps A.
  while (FBytesAvailable >= ASize) {
    PeekBytes(ASize, Front.data());
    if (ASize == 0 || std::memcmp(Front.data(), APattern, Front.size()) == 0) {
      SkipBytes(ASize);
      return true;
    }
    ASkipped = true;
    SkipBytes(1);
  }
  return false;
}

} // namespace Korvane
