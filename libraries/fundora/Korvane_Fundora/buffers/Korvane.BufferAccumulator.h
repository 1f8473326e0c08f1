// A first-in first-out byte queue for components that receive data in
// arbitrary chunks (serial ports, sockets, packet decoders) and cut it into
// messages. Added buffers are kept, not copied; bytes are consumed from the
// front, peeked at, or searched for across buffer boundaries. Positions
// count bytes from the current front of the queue.
//
// The queue holds data buffers (normally byte buffers; any buffer counts by
// its bytes) shared with whoever added them: they are read, never written.
#pragma once

#include "WYSimpleDataBuffer.h"

#include <vector>

namespace Korvane {

struct IBufferAccumulator : IInterface {
  KV_GUID(IBufferAccumulator, "{986F190A-1C6B-49CF-9302-B01DB2F15B20}")
  virtual int64_t GetBytesAvailable() = 0;
  virtual void Clear() = 0;
  virtual void AddBuffer(const Ref<IWYDataBuffer>& ABuffer) = 0;
  // False, consuming nothing, when fewer than ASize bytes are available.
  virtual bool ExtractBytes(int32_t ASize, void* ADest) = 0;
  virtual bool ExtractBytes(int32_t ASize, TBytes& ADest) = 0;
  virtual bool SkipBytes(int32_t ASize) = 0;
  // ASize bytes as an 8-bit string (empty when fewer are available).
  virtual String ExtractString(int32_t ASize) = 0;
  // The first occurrence of the text; ASize becomes the count of bytes up to
  // and including its last byte. A zero byte ends the search with false.
  virtual bool FindString(const String& AText, int32_t& ASize) = 0;
  // Consumes bytes until the pattern is at the front, then the pattern;
  // ASkipped tells whether any byte was passed over.
  virtual bool FindSkipBytes(int32_t ASize, const void* APattern, bool& ASkipped) = 0;
  virtual bool FindBytes(int32_t ASize, const void* APattern, int32_t& APosition) = 0;
  // As above, but the match starts at AStartPosition or later and ends within
  // the ASearchSize bytes that follow it.
  virtual bool FindBytes(int32_t ASize, const void* APattern, int32_t AStartPosition, int32_t ASearchSize,
                         int32_t& APosition) = 0;
  virtual bool PeekBytes(int32_t ASize, void* ADest) = 0;
  virtual bool IsEmpty() = 0;
  // The first byte, or 0 when the queue is empty.
  virtual char PeekFirstByte() = 0;
  // A copy of all available bytes; nothing is consumed.
  virtual Ref<IWYBlockBuffer> GetAsBuffer() = 0;
};

class TBufferAccumulator : public TInterfacedObject, public IBufferAccumulator {
  KV_CLASS(TBufferAccumulator, TInterfacedObject, IBufferAccumulator)
public:
  TBufferAccumulator() = default;
  // Shares the other accumulator's buffers and position.
  explicit TBufferAccumulator(TBufferAccumulator* AOther);
  static TBufferAccumulator* CreateCopy(TBufferAccumulator* AOther) { return Create(AOther); }

  int64_t GetBytesAvailable() override { return FBytesAvailable; }
  int64_t BytesAvailable() const { return FBytesAvailable; }
  void Clear() override;
  void AddBuffer(const Ref<IWYDataBuffer>& ABuffer) override;
  bool ExtractBytes(int32_t ASize, void* ADest) override;
  bool ExtractBytes(int32_t ASize, TBytes& ADest) override;
  bool SkipBytes(int32_t ASize) override;
  String ExtractString(int32_t ASize) override;
  bool FindString(const String& AText, int32_t& ASize) override;
  bool FindSkipBytes(int32_t ASize, const void* APattern, bool& ASkipped) override;
  bool FindBytes(int32_t ASize, const void* APattern, int32_t& APosition) override;
  bool FindBytes(int32_t ASize, const void* APattern, int32_t AStartPosition, int32_t ASearchSize,
                 int32_t& APosition) override;
  bool PeekBytes(int32_t ASize, void* ADest) override;
  bool IsEmpty() override { return FBytesAvailable <= 0; }
  char PeekFirstByte() override;
  Ref<IWYBlockBuffer> GetAsBuffer() override;

private:
  // Copies (ADest set) and/or consumes (AConsume) ASize bytes from the front.
  bool Take(int32_t ASize, uint8_t* ADest, bool AConsume);
  // The first occurrence of the pattern starting at AStart or later and ending
  // before ALimit; APosition counts the bytes examined.
  bool Search(const uint8_t* APattern, size_t ASize, int64_t AStart, int64_t ALimit, bool AStopAtZero,
              int32_t& APosition) const;
  void AssertBuffers() const;

  std::vector<Ref<IWYDataBuffer>> FBuffers;
  int32_t FBufferPos = 0;
  int64_t FBytesAvailable = 0;
};

} // namespace Korvane
