// Shared by the Regulo tests: an owning pointer that frees a component, byte
// helpers (hexadecimal text both ways, buffers), and a command runner.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Korvane.Types.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane::ReguloTest {

struct TFree {
  void operator()(TObject* AObject) const {
    if (AObject) AObject->Free();
  }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;

using TBytesV = std::vector<uint8_t>;

inline TBytesV Hex(const std::string& AText) {
  TBytesV out;
  std::string digits;
  for (char c : AText)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ToHex(const uint8_t* AData, size_t ACount) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < ACount; ++i) {
    if (i) out += ' ';
    out += digits[AData[i] >> 4];
    out += digits[AData[i] & 15];
  }
  return out;
}
inline std::string ToHex(const TBytesV& ABytes) { return ToHex(ABytes.data(), ABytes.size()); }
inline std::string ToHex(const Ref<IWYDataBuffer>& ABuffer) {
  return ABuffer ? ToHex(ABuffer->ByteRead(), ABuffer->GetByteSize()) : "<nil>";
}

inline Ref<IWYBlockBuffer> Block(const TBytesV& ABytes) {
  return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(ABytes.data(), uint32_t(ABytes.size())));
}
inline Ref<IWYBlockBuffer> Block(const std::string& AText) {
  return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(AText.data(), uint32_t(AText.size())));
}
inline std::string Text(const Ref<IWYDataBuffer>& ABuffer) {
  return ABuffer ? std::string(reinterpret_cast<const char*>(ABuffer->ByteRead()), ABuffer->GetByteSize()) : "";
}

inline std::string RunCommand(const std::string& ACommand) {
  std::string out;
  FILE* p = ::popen(ACommand.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buffer;
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) out.append(buffer.data(), n);
  ::pclose(p);
  return out;
}

} // namespace Korvane::ReguloTest
