// The GUID alone (TGUID: its 16 bytes, parsed from the registry form,
// compared whole), for headers that name a stream or interface identifier
// without the object model; System.h includes it and adds the text
// conversions, the interfaces and everything built on them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>

namespace Korvane {

namespace detail {
// Raises EConvertError("Invalid GUID string"); not constexpr, so a bad text
// in a constant expression fails to compile.
[[noreturn]] void RaiseInvalidGUIDText();

constexpr uint8_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  RaiseInvalidGUIDText();
}
constexpr uint64_t HexField(const char* s, int digits) {
  uint64_t v = 0;
  for (int i = 0; i < digits; ++i) v = (v << 4) | HexDigit(s[i]);
  return v;
}
} // namespace detail

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};

  constexpr TGUID() = default;
  // From the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; a bad text
  // fails at compile time in a constant expression and raises EConvertError otherwise.
  constexpr TGUID(const char* s) { Parse(s); }

  // The 16 bytes as two words (stream and interface look-ups compare GUIDs on every delivery).
  constexpr bool operator==(const TGUID& o) const {
    const auto a = std::bit_cast<std::array<uint64_t, 2>>(*this), b = std::bit_cast<std::array<uint64_t, 2>>(o);
    return a[0] == b[0] && a[1] == b[1];
  }
  constexpr bool IsEmpty() const { return *this == TGUID(); }
  // Byte-wise ordering of the 16 bytes as they lie in memory.
  int Compare(const TGUID& o) const { return std::memcmp(this, &o, sizeof(TGUID)); }
  std::string ToString() const;

private:
  constexpr void Parse(const char* s) {
    if (s == nullptr || s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' ||
        s[37] != '}' || s[38] != '\0')
      detail::RaiseInvalidGUIDText();
    D1 = static_cast<uint32_t>(detail::HexField(s + 1, 8));
    D2 = static_cast<uint16_t>(detail::HexField(s + 10, 4));
    D3 = static_cast<uint16_t>(detail::HexField(s + 15, 4));
    D4[0] = static_cast<uint8_t>(detail::HexField(s + 20, 2));
    D4[1] = static_cast<uint8_t>(detail::HexField(s + 22, 2));
    for (int i = 0; i < 6; ++i) D4[2 + i] = static_cast<uint8_t>(detail::HexField(s + 25 + 2 * i, 2));
  }
};
static_assert(sizeof(TGUID) == 16);

} // namespace Korvane
