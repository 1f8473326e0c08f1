/*
 * Builds and checks Modbus serial frames. Outgoing messages pass through MakeOutputBuffer;
 * incoming ones through TryExtractBuffer (ASCII) or RTUFrameMessage (RTU), which hand back the
 * bare message without its check bytes. ASCII frames are found by their delimiters in an
 * accumulator the caller keeps between calls, while an RTU block carries no end mark, so the
 * caller must cut it before the check.
 */
#include "Korvane.Modbus.Utils.h"

#include "System.PackageInfo.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {
// The inspector's choice and the stored names (a stored number still reads).
KV_PUBLISHED_TYPE(TMZModbusSerialFormat) { Published.Names({"RTU", "Ascii"}); }
} // namespace Korvane

namespace Korvane::ModbusUtils {

// Works bit by bit without a table: each byte enters the low half, then eight right shifts fold in
// the polynomial whenever a 1 drops out.
uint16_t CRC16_2(const uint8_t* AData, int32_t ASize) {
  uint16_t crc = 0xFFFF;
  for (int32_t i = 0; i < ASize; ++i) {
    crc ^= AData[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

// Subtracting modulo 256 gives the complement directly: 01 03 sums to 04, so the result is FC.
uint8_t CalculateLRC(const uint8_t* AData, int32_t ASize) {
  uint8_t lrc = 0;
  for (int32_t i = 0; i < ASize; ++i) lrc = uint8_t(lrc - AData[i]);
  return lrc;
}

namespace {
uint8_t ToAscii(uint8_t ANibble) { return uint8_t(ANibble < 10 ? '0' + ANibble : 'A' + ANibble - 10); }
// Returns int so that -1 stays distinct from the digits 0 to 15.
int FromAscii(uint8_t AChar) {
  if (AChar >= '0' && AChar <= '9') return AChar - '0';
  if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
  if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
  return -1;
}
} // namespace

void ByteToAscii(uint8_t AValue, uint8_t*& AOutput) {
  *AOutput++ = ToAscii(AValue >> 4);
  *AOutput++ = ToAscii(AValue & 0x0F);
}

void BytesToAscii(const uint8_t*& AInput, uint8_t*& AOutput, int32_t ACount) {
  for (int32_t i = 0; i < ACount; ++i) ByteToAscii(*AInput++, AOutput);
}

// The caller guarantees two readable characters. On failure neither the position nor AValue has
// changed.
bool ByteFromAscii(const uint8_t*& AInput, uint8_t& AValue) {
  const int high = FromAscii(AInput[0]);
  if (high < 0) return false;
  const int low = FromAscii(AInput[1]);
  if (low < 0) return false;
  AValue = uint8_t(high << 4 | low);
  AInput += 2;
  return true;
}

// On failure both positions stay behind the pairs already converted, and those output bytes remain
// written.
bool BytesFromAscii(const uint8_t*& AInput, uint8_t*& AOutput, int32_t ACount) {
  for (int32_t i = 0; i < ACount; ++i) {
    if (!ByteFromAscii(AInput, *AOutput)) return false;
    ++AOutput;
  }
  return true;
}

// A null or empty message still gives a frame: ":00" with CR LF, or the bytes FF FF for RTU.
Ref<IWYBlockBuffer> MakeOutputBuffer(TMZModbusSerialFormat AFormat, const Ref<IWYDataBuffer>& AData) {
  const int32_t n = AData ? int32_t(AData->GetByteSize()) : 0;
  const uint8_t* data = n ? AData->ByteRead() : nullptr;
  if (AFormat == TMZModbusSerialFormat::Ascii) {
    // Two digits per byte plus five: the colon, two LRC digits, CR and LF.
    Ref<IWYBlockBuffer> frame(TWYBlockBuffer::Create(uint32_t(2 * n + 5)));
    uint8_t* out = frame->Write();
    *out++ = ':';
    // A separate cursor, since BytesToAscii advances it and the LRC below needs the start of the
    // message.
    const uint8_t* in = data;
    BytesToAscii(in, out, n);
    ByteToAscii(CalculateLRC(data, n), out);
    *out++ = '\r';
    *out++ = '\n';
    return frame;
  }
  Ref<IWYBlockBuffer> frame(TWYBlockBuffer::Create(uint32_t(n + 2)));
  uint8_t* out = frame->Write();
  if (n) std::copy(data, data + n, out);
  const uint16_t crc = CRC16_2(data, n);
  out[n] = uint8_t(crc & 0xFF);
  out[n + 1] = uint8_t(crc >> 8);
  return frame;
}

// Rescans from the start on each call. Even when it returns false, rejected candidates may have
// been removed from ABuffer.
bool TryExtractBuffer(Ref<IWYBlockBuffer>& ABuffer, Ref<IWYBlockBuffer>& AFrame) {
  AFrame = nullptr;
  if (!ABuffer) return false;
  int32_t i = 0;
  int32_t start = -1;
  while (i < int32_t(ABuffer->GetSize())) {
    const uint8_t* chars = ABuffer->Read();
    const int32_t count = int32_t(ABuffer->GetSize());
    // A later ':' restarts the candidate, so a frame cut short before it is skipped.
    if (chars[i] == ':') {
      start = i;
    } else if (start >= 0 && i + 1 < count && chars[i] == '\r' && chars[i + 1] == '\n') {
      const int32_t length = i - start - 1;
      // Counts the digits between ':' and CR, LRC included: ":0103FC" has 6, so 2 message bytes.
      if (length % 2 == 0 && length >= 2) {
        const int32_t bytes = length / 2 - 1;
        Ref<IWYBlockBuffer> frame(TWYBlockBuffer::Create(uint32_t(bytes)));
        const uint8_t* in = chars + start + 1;
        uint8_t* out = frame->Write();
        uint8_t lrc = 0;
        // The order matters: decoding the message leaves the cursor on the LRC pair.
        if (BytesFromAscii(in, out, bytes) && ByteFromAscii(in, lrc) && CalculateLRC(frame->Read(), bytes) == lrc) {
          ABuffer->Remove(0, i + 2);
          AFrame = frame;
          return true;
        }
      }
      ABuffer->Remove(0, i + 2);
      // The removal shifted the contents, so the old indexes no longer apply.
      i = 0;
      start = -1;
      continue;
    }
    ++i;
  }
  // A final CR whose LF has not come yet also ends here and is kept.
  return false;
}

Ref<IWYBlockBuffer> RTUFrameMessage(const uint8_t* AData, int32_t ASize) {
  if (ASize <= 1) return nullptr;
  // Low byte first: a block ending in C5 CD gives 0xCDC5.
  const uint16_t received = uint16_t(AData[ASize - 2] | AData[ASize - 1] << 8);
  if (CRC16_2(AData, ASize - 2) != received) return nullptr;
  return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(AData, uint32_t(ASize - 2)));
}

} // namespace Korvane::ModbusUtils

namespace Korvane {
namespace KorvaneModbusUtils {
void RegisterPkg() {}
} // namespace KorvaneModbusUtils
KV_REGISTER_PKG(KorvaneModbusUtils::RegisterPkg)
} // namespace Korvane
