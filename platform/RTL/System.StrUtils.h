// The platform's string utilities. Positions are 1-based and, like every
// position on String, count bytes of the UTF-8 text (characters for ASCII);
// the "Text" forms ignore the case of ASCII letters, the "Str" forms compare
// exactly.
#pragma once

#include "System.SysUtils.h"

namespace Korvane {

// 1-based position of ASubStr in S from AOffset on; 0 when absent.
int32_t PosEx(const String& ASubStr, const String& S, int32_t AOffset = 1);

// S cut at every character of ADelimiters; empty pieces are kept, an empty S
// gives no pieces.
TStringDynArray SplitString(const String& S, const String& ADelimiters);

bool StartsStr(const String& ASubText, const String& AText);
bool EndsStr(const String& ASubText, const String& AText);
bool ContainsStr(const String& AText, const String& ASubText);
bool StartsText(const String& ASubText, const String& AText);
bool EndsText(const String& ASubText, const String& AText);
bool ContainsText(const String& AText, const String& ASubText);

// The first or last ACount bytes, and ACount bytes from the 1-based AStart;
// counts beyond the text are cut to it, negative ones give "".
String LeftStr(const String& AText, int32_t ACount);
String RightStr(const String& AText, int32_t ACount);
String MidStr(const String& AText, int32_t AStart, int32_t ACount);

String DupeString(const String& AText, int32_t ACount);
// The characters (code points) in reverse order.
String ReverseString(const String& AText);

// Index of AText in AValues (-1 when absent); MatchText/MatchStr tell whether
// it is there.
int32_t IndexText(const String& AText, std::span<const String> AValues);
int32_t IndexText(const String& AText, std::initializer_list<String> AValues);
bool MatchText(const String& AText, std::span<const String> AValues);
bool MatchText(const String& AText, std::initializer_list<String> AValues);
int32_t IndexStr(const String& AText, std::span<const String> AValues);
int32_t IndexStr(const String& AText, std::initializer_list<String> AValues);
bool MatchStr(const String& AText, std::span<const String> AValues);
bool MatchStr(const String& AText, std::initializer_list<String> AValues);

} // namespace Korvane
