// The Modbus checks and serial frames: the standard's examples, a table of
// messages checked against an independent implementation (fixtures/
// modbus_reference.py), the ASCII digit reader, and the ASCII frame cutter's
// resynchronisation cases.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "Korvane.Modbus.Utils.h"
#include "MZModbus.h"
#include "ReguloTestSupport.h"

namespace Korvane::ReguloTest {
namespace {

// Builds a whole serial frame around the message and returns it as spaced hex, so a test sees the
// check bytes and delimiters as well as the payload.
std::string Frame(TMZModbusSerialFormat AFormat, const TBytesV& AMessage) {
  return ToHex(MakeOutputBuffer(AFormat, Block(AMessage).As<IWYDataBuffer>()).As<IWYDataBuffer>());
}

TEST(ModbusFraming, ChecksAndFramesOfTheStandardsExamples) {
  const std::string digits = "123456789";
  // The CRC is compared as a number here; the RTU frame below shows the order its bytes take on
  // the wire.
  EXPECT_EQ(CRC16_2(reinterpret_cast<const uint8_t*>(digits.data()), 9), 0x4B37);
  EXPECT_EQ(CRC16_2(nullptr, 0), 0xFFFF);
  // A negative length must behave like an empty message: no byte is read and the start value
  // 0xFFFF comes back.
  EXPECT_EQ(CRC16_2(reinterpret_cast<const uint8_t*>(digits.data()), -3), 0xFFFF);
  const TBytesV example = Hex("11 03 00 6B 00 03");
  EXPECT_EQ(Frame(TMZModbusSerialFormat::RTU, example), "11 03 00 6B 00 03 76 87");
  // The LRC is the two's complement of the byte sum: 11+03+00+6B+00+03 is 0x82, and 0x100 - 0x82 =
  // 0x7E.
  EXPECT_EQ(CalculateLRC(example.data(), 6), 0x7E);
  EXPECT_EQ(CalculateLRC(Hex("01 03 00 00 00 0A").data(), 6), 0xF2);
  EXPECT_EQ(CalculateLRC(nullptr, 0), 0);
  EXPECT_EQ(Text(MakeOutputBuffer(TMZModbusSerialFormat::Ascii, Block(example).As<IWYDataBuffer>()).As<IWYDataBuffer>()),
            ":1103006B00037E\r\n");
  // An empty message still gets a frame: its sum is 0, so the LRC digits are "00" between the
  // colon and the line end.
  EXPECT_EQ(Text(MakeOutputBuffer(TMZModbusSerialFormat::Ascii, Block(TBytesV{}).As<IWYDataBuffer>()).As<IWYDataBuffer>()),
            ":00\r\n");
  EXPECT_EQ(Frame(TMZModbusSerialFormat::RTU, {}), "FF FF");
  EXPECT_EQ(Swap16(0x1234), 0x3412);
}

TEST(ModbusFraming, AgreesWithAnIndependentImplementation) {
  // The fixed seed yields the same messages on every run, so a failure can be repeated.
  std::mt19937 random(71);
  std::vector<TBytesV> messages = {{}, {0}, {0xFF}, Hex("01 10 00 01 00 02 04 00 0A 01 02")};
  for (int i = 0; i < 40; ++i) {
    // Lengths run from 0 to 59, so further empty messages may turn up besides the one listed.
    TBytesV m(size_t(random() % 60));
    for (auto& b : m) b = uint8_t(random());
    messages.push_back(m);
  }
  std::string command = "/usr/bin/python3 " KV_FIXTURES "/modbus_reference.py";
  for (const auto& m : messages) {
    std::string hex;
    for (char c : ToHex(m))
      if (c != ' ') hex += c;
    // An empty message goes as "-", because an empty word would vanish from the command line and
    // shift every later result by one message.
    command += " " + (hex.empty() ? std::string("-") : hex);
  }
  std::istringstream lines(RunCommand(command));
  // The answers are read in the order the arguments were appended, three words per message, so
  // both loops must walk the same unchanged vector.
  for (const auto& m : messages) {
    std::string crc, lrc, ascii;
    ASSERT_TRUE(lines >> crc >> lrc >> ascii) << "the reference script gave too few lines";
    EXPECT_EQ(CRC16_2(m.data(), int32_t(m.size())), std::stoi(crc, nullptr, 16)) << ToHex(m);
    EXPECT_EQ(CalculateLRC(m.data(), int32_t(m.size())), std::stoi(lrc, nullptr, 16)) << ToHex(m);
    std::string frame;
    // The ASCII frame is compared as the hex of its characters, line end included: the empty
    // message's ":00\r\n" becomes 3A30300D0A. Only the spaces of ToHex are taken out.
    for (char c : Frame(TMZModbusSerialFormat::Ascii, m))
      if (c != ' ') frame += c;
    EXPECT_EQ(frame, ascii) << ToHex(m);
    // The RTU frame ends in the CRC, low byte first, and checks back.
    Ref<IWYBlockBuffer> rtu = MakeOutputBuffer(TMZModbusSerialFormat::RTU, Block(m).As<IWYDataBuffer>());
    Ref<IWYBlockBuffer> back = RTUFrameMessage(rtu->Read(), int32_t(rtu->GetSize()));
    // This must hold for the empty message too: its frame FF FF gives back a buffer of size zero,
    // not a null reference. The assertion also guards the use of the result below.
    ASSERT_TRUE(back);
    EXPECT_EQ(ToHex(back.As<IWYDataBuffer>()), ToHex(m));
  }
}

TEST(ModbusFraming, AsciiDigitsInEitherCase) {
  const struct {
    const char* Text;
    bool Ok;
    uint8_t Value;
  } cases[] = {{"7e", true, 0x7E}, {"7E", true, 0x7E}, {"7G", false, 0}, {"G7", false, 0}, {"00", true, 0}, {"fF", true, 0xFF}};
  for (const auto& c : cases) {
    const uint8_t* in = reinterpret_cast<const uint8_t*>(c.Text);
    uint8_t value = 0;
    // The call moves the pointer it is given, so each case starts with a fresh one. On success it
    // has passed exactly two digits; after a failure neither the value nor the position is
    // checked.
    EXPECT_EQ(ByteFromAscii(in, value), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(value, c.Value) << c.Text;
      EXPECT_EQ(in, reinterpret_cast<const uint8_t*>(c.Text) + 2);
    }
  }
  uint8_t out[3];
  uint8_t* o = out;
  const uint8_t* in = reinterpret_cast<const uint8_t*>("0A1bXX");
  // Three bytes are asked for and the third pair, "XX", is no number. The call fails as a whole,
  // yet the two bytes decoded before it are already in the output, so a caller can't take the
  // output as untouched after false.
  EXPECT_FALSE(BytesFromAscii(in, o, 3));
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0x1B);
}

TEST(ModbusFraming, AsciiCutterResynchronises) {
  const struct {
    const char* Input;
    // An empty string differs from nullptr: ":00\r\n" is a valid frame with an empty message, so
    // it must be found.
    const char* Frame; // nullptr: none
    const char* Left;
  } cases[] = {
      {"xx:1103006B00037E\r\n:01", "11 03 00 6B 00 03", ":01"},
      {":01", nullptr, ":01"},
      {":1103006B000300\r\n:1103006B00037E\r\n", "11 03 00 6B 00 03", ""},
      {":\r\n", nullptr, ""},
      {":1\r\n", nullptr, ""},
      {":00\r\n", "", ""},
      {":0103\r\n", nullptr, ""},                         // odd: one byte and a wrong LRC
      {":zz03\r\n:0103FC\r\nab", "01 03", "ab"},        // a non-digit candidate dropped
      {"::0103FC\r\n", "01 03", ""},                      // a later ':' starts the frame
      {":0103fc\r\n", "01 03", ""},
  };
  for (const auto& c : cases) {
    // Each case needs its own accumulator, since the cutter takes consumed input out of it.
    Ref<IWYBlockBuffer> accumulator = Block(std::string(c.Input));
    Ref<IWYBlockBuffer> frame;
    const bool found = TryExtractBuffer(accumulator, frame);
    EXPECT_EQ(found, c.Frame != nullptr) << c.Input;
    if (c.Frame) {
      EXPECT_EQ(ToHex(frame.As<IWYDataBuffer>()), c.Frame) << c.Input;
    }
    // The rest is checked even when no frame was found. A finished but invalid candidate such as
    // ":1\r\n" is used up, while ":01" without its line end stays to be completed by later input.
    EXPECT_EQ(Text(accumulator.As<IWYDataBuffer>()), c.Left) << c.Input;
  }
  // A second call on what is left finds nothing and keeps it.
  Ref<IWYBlockBuffer> accumulator = Block(std::string("xx:1103006B00037E\r\n:01"));
  Ref<IWYBlockBuffer> frame;
  ASSERT_TRUE(TryExtractBuffer(accumulator, frame));
  EXPECT_FALSE(TryExtractBuffer(accumulator, frame));
  EXPECT_EQ(Text(accumulator.As<IWYDataBuffer>()), ":01");
  // Two frames in one accumulator come out one per call.
  accumulator = Block(std::string(":0103FC\r\n:0203FB\r\n"));
  ASSERT_TRUE(TryExtractBuffer(accumulator, frame));
  EXPECT_EQ(ToHex(frame.As<IWYDataBuffer>()), "01 03");
  // This call works on what the previous one left, ":0203FB\r\n", where 02+03 = 5 and the LRC is
  // 0x100 - 5 = 0xFB.
  ASSERT_TRUE(TryExtractBuffer(accumulator, frame));
  EXPECT_EQ(ToHex(frame.As<IWYDataBuffer>()), "02 03");
}

TEST(ModbusFraming, RecordsReadWireOrder) {
  const TBytesV request = Hex("11 10 00 6B 00 03 06");
  // The record is laid straight over the request's bytes without a copy, so the vector must
  // outlive the pointer. The seven bytes cover just the fields read here; no register data
  // follows.
  auto* header = reinterpret_cast<const TModWriteMultipleRegistersHeader*>(request.data());
  EXPECT_EQ(header->Header.DeviceID, 0x11);
  EXPECT_EQ(header->Header.FunctionCode, 0x10);
  // The address travels high byte first: 00 6B must read as 0x6B, where a plain little-endian load
  // would give 0x6B00.
  EXPECT_EQ(header->GetRegisterAddress(), 0x6B);
  EXPECT_EQ(header->GetCountItems(), 3);
  EXPECT_EQ(header->CountBytes, 6);
  // The right CRC bytes for this message are 76 87; only the last one is changed here.
  const TBytesV rtuBad = Hex("11 03 00 6B 00 03 76 88");
  EXPECT_FALSE(RTUFrameMessage(rtuBad.data(), int32_t(rtuBad.size())));
  // One byte is too short to hold even the two CRC bytes, so the length has to be refused.
  EXPECT_FALSE(RTUFrameMessage(rtuBad.data(), 1));
}

} // namespace
} // namespace Korvane::ReguloTest
