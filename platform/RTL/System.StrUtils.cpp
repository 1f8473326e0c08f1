/*
 * Searches, cuts, repeats and reverses UTF-8 strings and looks texts up in lists, mostly as thin
 * wrappers over std::string and the functions of System.SysUtils. The case-blind forms rest on
 * SameText or UpperCase, so letters outside ASCII must match byte for byte. The list lookups share
 * one template, and the initializer_list overloads pass their list on as a span.
 */
#include "System.StrUtils.h"

#include <algorithm>

namespace Korvane {

int32_t PosEx(const String& ASubStr, const String& S, int32_t AOffset) { return Pos(ASubStr, S, AOffset); }

TStringDynArray SplitString(const String& S, const String& ADelimiters) {
  TStringDynArray pieces;
  if (S.empty()) return pieces;
  size_t start = 0;
  // The text after the last delimiter is a piece too: "a,,b," cut at "," gives "a", "", "b" and
  // "".
  for (size_t found; (found = S.find_first_of(ADelimiters, start)) != String::npos; start = found + 1)
    pieces.push_back(S.substr(start, found - start));
  pieces.push_back(S.substr(start));
  return pieces;
}

bool StartsStr(const String& ASubText, const String& AText) { return AText.starts_with(ASubText); }
bool EndsStr(const String& ASubText, const String& AText) { return AText.ends_with(ASubText); }
// An empty ASubText is found in any text, unlike in Pos and PosEx, which give 0 for it.
bool ContainsStr(const String& AText, const String& ASubText) { return AText.find(ASubText) != String::npos; }

bool StartsText(const String& ASubText, const String& AText) {
  return ASubText.size() <= AText.size() && SameText(AText.substr(0, ASubText.size()), ASubText);
}
bool EndsText(const String& ASubText, const String& AText) {
  // The size test must come first: with a longer ASubText the unsigned subtraction would wrap
  // around and substr would throw.
  return ASubText.size() <= AText.size() && SameText(AText.substr(AText.size() - ASubText.size()), ASubText);
}
bool ContainsText(const String& AText, const String& ASubText) {
  return UpperCase(AText).find(UpperCase(ASubText)) != String::npos;
}

String LeftStr(const String& AText, int32_t ACount) { return AText.substr(0, static_cast<size_t>(std::max(ACount, 0))); }

String RightStr(const String& AText, int32_t ACount) {
  const size_t n = std::min(static_cast<size_t>(std::max(ACount, 0)), AText.size());
  return AText.substr(AText.size() - n);
}

String MidStr(const String& AText, int32_t AStart, int32_t ACount) {
  // A start below 1 counts as 1 without shortening the count: MidStr("abcdef", -2, 3) is "abc".
  const int64_t start = std::max<int64_t>(AStart, 1) - 1;
  if (ACount <= 0 || start >= static_cast<int64_t>(AText.size())) return String();
  return AText.substr(static_cast<size_t>(start), static_cast<size_t>(ACount));
}

String DupeString(const String& AText, int32_t ACount) {
  String out;
  if (ACount <= 0) return out;
  out.reserve(AText.size() * static_cast<size_t>(ACount));
  for (int32_t i = 0; i < ACount; ++i) out += AText;
  return out;
}

String ReverseString(const String& AText) {
  std::vector<char32_t> codes;
  // Malformed bytes come out as U+FFFD, and since single code points are reversed, a combining
  // mark ends up before its base letter.
  for (size_t i = 0; i < AText.size();) codes.push_back(NextUTF8(AText, i));
  String out;
  out.reserve(AText.size());
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) AppendUTF8(out, *it);
  return out;
}

namespace {
// With duplicates in AValues the first match wins.
template <class Same> int32_t IndexOf(const String& AText, std::span<const String> AValues, Same ASame) {
  for (size_t i = 0; i < AValues.size(); ++i)
    if (ASame(AText, AValues[i])) return static_cast<int32_t>(i);
  return -1;
}
// The span borrows the list's array, so it must not be kept after the call it is made for.
std::span<const String> AsSpan(std::initializer_list<String> AValues) { return {AValues.begin(), AValues.size()}; }
} // namespace

int32_t IndexText(const String& AText, std::span<const String> AValues) { return IndexOf(AText, AValues, SameText); }
int32_t IndexText(const String& AText, std::initializer_list<String> AValues) { return IndexText(AText, AsSpan(AValues)); }
bool MatchText(const String& AText, std::span<const String> AValues) { return IndexText(AText, AValues) >= 0; }
bool MatchText(const String& AText, std::initializer_list<String> AValues) { return MatchText(AText, AsSpan(AValues)); }
int32_t IndexStr(const String& AText, std::span<const String> AValues) { return IndexOf(AText, AValues, SameStr); }
int32_t IndexStr(const String& AText, std::initializer_list<String> AValues) { return IndexStr(AText, AsSpan(AValues)); }
bool MatchStr(const String& AText, std::span<const String> AValues) { return IndexStr(AText, AValues) >= 0; }
bool MatchStr(const String& AText, std::initializer_list<String> AValues) { return MatchStr(AText, AsSpan(AValues)); }

} // namespace Korvane
