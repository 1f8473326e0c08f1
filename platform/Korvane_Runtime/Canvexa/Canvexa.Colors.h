// Canvexa's named ARGB colours and their text form, a stored contract.
//
// The table holds the 140 standard web colour names and transparent, each
// with the prefix "acl" ("aclAliceBlue" 0xFFF0F8FF, ..., "aclTransparent"
// 0x00FFFFFF). RGBAColorToString gives the first name of a colour in the
// table, else "$" and eight upper-case hex digits ("$80FF0000");
// StringToRGBAColor reads a name (without regard to case), "$" or "0x" with
// one to eight hex digits, or a decimal number up to 4294967295, so
// StringToRGBAColor(RGBAColorToString(c)) == c for every colour. Any other
// text raises EConvertError. GetStandardRGBAColorNames lists the names in
// table order (alphabetical, transparent last).
#pragma once

#include <vector>

#include "Canvexa.Types.h"
#include "System.h"

namespace Korvane {

String RGBAColorToString(TAlphaColor AColor);
TAlphaColor StringToRGBAColor(const String& AText);
bool TryStringToRGBAColor(const String& AText, TAlphaColor& AColor);
std::vector<String> GetStandardRGBAColorNames();

} // namespace Korvane
