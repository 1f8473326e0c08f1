// Modbus framing helpers (plain routines, no state).
// - Swap16 exchanges the bytes of a word (host order is little-endian, Modbus
//   fields are big-endian).
// - CRC16_2: CRC-16/MODBUS (0xFFFF start, reflected 0xA001, no final XOR);
//   0xFFFF for a size of 0 or less. An RTU frame carries it low byte first.
// - CalculateLRC: the two's complement of the 8-bit sum of the message bytes.
// - ByteToAscii/BytesToAscii write upper-case hexadecimal pairs;
//   ByteFromAscii/BytesFromAscii read pairs in either case and fail at the
//   first character that is no hexadecimal digit. All advance the positions
//   they are given past what they read or wrote.
// - MakeOutputBuffer: an RTU frame (message, CRC low byte first) or an ASCII
//   frame (':', hexadecimal message, hexadecimal LRC, CR LF).
// - TryExtractBuffer cuts the next valid ASCII frame out of an accumulator of
//   received characters: everything up to the frame's CR LF goes; a candidate
//   that is malformed or has a wrong LRC is dropped with what precedes it and
//   the scan starts again; an unfinished frame stays for more input.
// - RTUFrameMessage answers the message of a received RTU block (its check
//   bytes matching), or nil.
// - TMZModbusSerialFormat: RTU (0) and Ascii (1), registered under those
//   names: the inspector offers them, stored forms write the name and read
//   the name or the number; another number is out of the type's range.
#pragma once

#include <cstdint>

#include "Korvane.Types.h"

namespace Korvane {

struct IWYDataBuffer;
struct IWYBlockBuffer;

enum class TMZModbusSerialFormat : uint8_t { RTU = 0, Ascii = 1 };

namespace ModbusUtils {

constexpr uint16_t Swap16(uint16_t AValue) { return uint16_t((AValue >> 8) | (AValue << 8)); }
uint16_t CRC16_2(const uint8_t* AData, int32_t ASize);
uint8_t CalculateLRC(const uint8_t* AData, int32_t ASize);
void ByteToAscii(uint8_t AValue, uint8_t*& AOutput);
void BytesToAscii(const uint8_t*& AInput, uint8_t*& AOutput, int32_t ACount);
bool ByteFromAscii(const uint8_t*& AInput, uint8_t& AValue);
bool BytesFromAscii(const uint8_t*& AInput, uint8_t*& AOutput, int32_t ACount);
Ref<IWYBlockBuffer> MakeOutputBuffer(TMZModbusSerialFormat AFormat, const Ref<IWYDataBuffer>& AData);
bool TryExtractBuffer(Ref<IWYBlockBuffer>& ABuffer, Ref<IWYBlockBuffer>& AFrame);
Ref<IWYBlockBuffer> RTUFrameMessage(const uint8_t* AData, int32_t ASize);

} // namespace ModbusUtils

using namespace ModbusUtils;

} // namespace Korvane
