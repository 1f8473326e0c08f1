/*
 * Implements the text helpers byte by byte with ASCII-only case rules, so results do not depend on
 * the process locale and UTF-8 sequences pass through case mapping intact.
 */
#include "System.SysUtils.h"

#include <algorithm>

namespace Korvane {

const TFormatSettings& TFormatSettings::Invariant() {
  static const TFormatSettings invariant;
  return invariant;
}

TFormatSettings& FormatSettings() {
  // A copy, so changing the process-wide settings leaves the invariant ones untouched.
  static TFormatSettings settings = TFormatSettings::Invariant();
  return settings;
}

namespace {
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
} // namespace

int32_t CompareStr(const String& S1, const String& S2) {
  int c = S1.compare(S2);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t CompareText(const String& S1, const String& S2) {
  size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so UTF-8 lead and continuation bytes sort after ASCII: 0xC3 counts as
    // 195, where a signed char would make it -61.
    auto a = static_cast<unsigned char>(AsciiUpper(S1[i]));
    auto b = static_cast<unsigned char>(AsciiUpper(S2[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter sorts first.
  return S1.size() == S2.size() ? 0 : (S1.size() < S2.size() ? -1 : 1);
}

bool SameStr(const String& S1, const String& S2) { return S1 == S2; }
bool SameText(const String& S1, const String& S2) { return S1.size() == S2.size() && CompareText(S1, S2) == 0; }

String UpperCase(const String& S) {
  String r(S);
  std::transform(r.begin(), r.end(), r.begin(), AsciiUpper);
  return r;
}

String LowerCase(const String& S) {
  String r(S);
  std::transform(r.begin(), r.end(), r.begin(), AsciiLower);
  return r;
}

namespace {
// Without the cast, bytes from 0x80 up would be negative where char is signed, and trimming would
// eat non-ASCII letters.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
} // namespace

String TrimLeft(const String& S) {
  size_t i = 0;
  while (i < S.size() && IsBlank(S[i])) ++i;
  return S.substr(i);
}

String TrimRight(const String& S) {
  size_t n = S.size();
  while (n > 0 && IsBlank(S[n - 1])) --n;
  return S.substr(0, n);
}

String Trim(const String& S) { return TrimRight(TrimLeft(S)); }

String IntToStr(int64_t AValue) { return std::to_string(AValue); }
String UIntToStr(uint64_t AValue) { return std::to_string(AValue); }

} // namespace Korvane
