/*
 * Converts colours to and from text through one constant table of named colours, with a numeric
 * form for everything else. Writing a colour looks for an exact table match and falls back to a
 * dollar sign and eight hex digits; reading tries the names first, then hex or decimal, so
 * whatever the writer produces reads back as the same value. The throwing reader is a thin layer
 * over the one that returns a flag, and the name list comes straight from the same table, so a new
 * row reaches all of them.
 */
#include "Canvexa.Colors.h"

#include <cstdlib>

#include "System.SysUtils.h"

namespace Korvane {

namespace {

// One table row; Color holds alpha in the top byte, then red, green and blue, so 0xFFFF0000 is
// opaque red.
struct TNamedColor {
  const char* Name;
  TAlphaColor Color;
};

// Alphabetical, as the standard names go; aliases (aqua/cyan, fuchsia/magenta)
// keep their order, so the first one names the colour.
constexpr TNamedColor kColors[] = {
    {"aclAliceBlue", 0xFFF0F8FF}, {"aclAntiqueWhite", 0xFFFAEBD7}, {"aclAqua", 0xFF00FFFF},
    {"aclAquamarine", 0xFF7FFFD4}, {"aclAzure", 0xFFF0FFFF}, {"aclBeige", 0xFFF5F5DC},
    {"aclBisque", 0xFFFFE4C4}, {"aclBlack", 0xFF000000}, {"aclBlanchedAlmond", 0xFFFFEBCD},
    {"aclBlue", 0xFF0000FF}, {"aclBlueViolet", 0xFF8A2BE2}, {"aclBrown", 0xFFA52A2A},
    {"aclBurlyWood", 0xFFDEB887}, {"aclCadetBlue", 0xFF5F9EA0}, {"aclChartreuse", 0xFF7FFF00},
    {"aclChocolate", 0xFFD2691E}, {"aclCoral", 0xFFFF7F50}, {"aclCornflowerBlue", 0xFF6495ED},
    {"aclCornsilk", 0xFFFFF8DC}, {"aclCrimson", 0xFFDC143C}, {"aclCyan", 0xFF00FFFF},
    {"aclDarkBlue", 0xFF00008B}, {"aclDarkCyan", 0xFF008B8B}, {"aclDarkGoldenrod", 0xFFB8860B},
    {"aclDarkGray", 0xFFA9A9A9}, {"aclDarkGreen", 0xFF006400}, {"aclDarkKhaki", 0xFFBDB76B},
    {"aclDarkMagenta", 0xFF8B008B}, {"aclDarkOliveGreen", 0xFF556B2F}, {"aclDarkOrange", 0xFFFF8C00},
    {"aclDarkOrchid", 0xFF9932CC}, {"aclDarkRed", 0xFF8B0000}, {"aclDarkSalmon", 0xFFE9967A},
    {"aclDarkSeaGreen", 0xFF8FBC8F}, {"aclDarkSlateBlue", 0xFF483D8B}, {"aclDarkSlateGray", 0xFF2F4F4F},
    {"aclDarkTurquoise", 0xFF00CED1}, {"aclDarkViolet", 0xFF9400D3}, {"aclDeepPink", 0xFFFF1493},
    {"aclDeepSkyBlue", 0xFF00BFFF}, {"aclDimGray", 0xFF696969}, {"aclDodgerBlue", 0xFF1E90FF},
    {"aclFirebrick", 0xFFB22222}, {"aclFloralWhite", 0xFFFFFAF0}, {"aclForestGreen", 0xFF228B22},
    {"aclFuchsia", 0xFFFF00FF}, {"aclGainsboro", 0xFFDCDCDC}, {"aclGhostWhite", 0xFFF8F8FF},
    {"aclGold", 0xFFFFD700}, {"aclGoldenrod", 0xFFDAA520}, {"aclGray", 0xFF808080},
    {"aclGreen", 0xFF008000}, {"aclGreenYellow", 0xFFADFF2F}, {"aclHoneydew", 0xFFF0FFF0},
    {"aclHotPink", 0xFFFF69B4}, {"aclIndianRed", 0xFFCD5C5C}, {"aclIndigo", 0xFF4B0082},
    {"aclIvory", 0xFFFFFFF0}, {"aclKhaki", 0xFFF0E68C}, {"aclLavender", 0xFFE6E6FA},
    {"aclLavenderBlush", 0xFFFFF0F5}, {"aclLawnGreen", 0xFF7CFC00}, {"aclLemonChiffon", 0xFFFFFACD},
    {"aclLightBlue", 0xFFADD8E6}, {"aclLightCoral", 0xFFF08080}, {"aclLightCyan", 0xFFE0FFFF},
    {"aclLightGoldenrodYellow", 0xFFFAFAD2}, {"aclLightGray", 0xFFD3D3D3}, {"aclLightGreen", 0xFF90EE90},
    {"aclLightPink", 0xFFFFB6C1}, {"aclLightSalmon", 0xFFFFA07A}, {"aclLightSeaGreen", 0xFF20B2AA},
    {"aclLightSkyBlue", 0xFF87CEFA}, {"aclLightSlateGray", 0xFF778899}, {"aclLightSteelBlue", 0xFFB0C4DE},
    {"aclLightYellow", 0xFFFFFFE0}, {"aclLime", 0xFF00FF00}, {"aclLimeGreen", 0xFF32CD32},
    {"aclLinen", 0xFFFAF0E6}, {"aclMagenta", 0xFFFF00FF}, {"aclMaroon", 0xFF800000},
    {"aclMediumAquamarine", 0xFF66CDAA}, {"aclMediumBlue", 0xFF0000CD}, {"aclMediumOrchid", 0xFFBA55D3},
    {"aclMediumPurple", 0xFF9370DB}, {"aclMediumSeaGreen", 0xFF3CB371}, {"aclMediumSlateBlue", 0xFF7B68EE},
    {"aclMediumSpringGreen", 0xFF00FA9A}, {"aclMediumTurquoise", 0xFF48D1CC}, {"aclMediumVioletRed", 0xFFC71585},
    {"aclMidnightBlue", 0xFF191970}, {"aclMintCream", 0xFFF5FFFA}, {"aclMistyRose", 0xFFFFE4E1},
    {"aclMoccasin", 0xFFFFE4B5}, {"aclNavajoWhite", 0xFFFFDEAD}, {"aclNavy", 0xFF000080},
    {"aclOldLace", 0xFFFDF5E6}, {"aclOlive", 0xFF808000}, {"aclOliveDrab", 0xFF6B8E23},
    {"aclOrange", 0xFFFFA500}, {"aclOrangeRed", 0xFFFF4500}, {"aclOrchid", 0xFFDA70D6},
    {"aclPaleGoldenrod", 0xFFEEE8AA}, {"aclPaleGreen", 0xFF98FB98}, {"aclPaleTurquoise", 0xFFAFEEEE},
    {"aclPaleVioletRed", 0xFFDB7093}, {"aclPapayaWhip", 0xFFFFEFD5}, {"aclPeachPuff", 0xFFFFDAB9},
    {"aclPeru", 0xFFCD853F}, {"aclPink", 0xFFFFC0CB}, {"aclPlum", 0xFFDDA0DD},
    {"aclPowderBlue", 0xFFB0E0E6}, {"aclPurple", 0xFF800080}, {"aclRed", 0xFFFF0000},
    {"aclRosyBrown", 0xFFBC8F8F}, {"aclRoyalBlue", 0xFF4169E1}, {"aclSaddleBrown", 0xFF8B4513},
    {"aclSalmon", 0xFFFA8072}, {"aclSandyBrown", 0xFFF4A460}, {"aclSeaGreen", 0xFF2E8B57},
    {"aclSeaShell", 0xFFFFF5EE}, {"aclSienna", 0xFFA0522D}, {"aclSilver", 0xFFC0C0C0},
    {"aclSkyBlue", 0xFF87CEEB}, {"aclSlateBlue", 0xFF6A5ACD}, {"aclSlateGray", 0xFF708090},
    {"aclSnow", 0xFFFFFAFA}, {"aclSpringGreen", 0xFF00FF7F}, {"aclSteelBlue", 0xFF4682B4},
    {"aclTan", 0xFFD2B48C}, {"aclTeal", 0xFF008080}, {"aclThistle", 0xFFD8BFD8},
    {"aclTomato", 0xFFFF6347}, {"aclTurquoise", 0xFF40E0D0}, {"aclViolet", 0xFFEE82EE},
    {"aclWheat", 0xFFF5DEB3}, {"aclWhite", 0xFFFFFFFF}, {"aclWhiteSmoke", 0xFFF5F5F5},
    {"aclYellow", 0xFFFFFF00}, {"aclYellowGreen", 0xFF9ACD32}, {"aclTransparent", 0x00FFFFFF},
};
// Adding or dropping a row stops the build until this count is changed to match.
static_assert(std::size(kColors) == 141);

// Returns 0 to 15, or -1 for any other character. Decimal parsing uses it too, so the caller must
// also compare the result with its base.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

} // namespace

// The match covers all 32 bits, alpha included: 0xFFFFFFFF gives aclWhite, but 0x80FFFFFF is in no
// row and gives $80FFFFFF.
String RGBAColorToString(TAlphaColor AColor) {
  for (const TNamedColor& c : kColors)
    if (c.Color == AColor) return c.Name;
  static const char* digits = "0123456789ABCDEF";
  String text = "$";
  // Goes from the highest four bits to the lowest, always eight digits, so leading zeros stay:
  // 0x000000FF becomes $000000FF.
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(AColor >> shift) & 0xF];
  return text;
}

// Returns false for text it cannot read and then leaves AColor as it was. Surrounding blanks are
// ignored and names match in any letter case.
bool TryStringToRGBAColor(const String& AText, TAlphaColor& AColor) {
  const String text = Trim(AText);
  for (const TNamedColor& c : kColors)
    if (SameText(text, c.Name)) {
      AColor = c.Color;
      return true;
    }
  size_t start = 0;
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    start = 1;
    // Hex digits are taken as the whole value, with no alpha filled in: $FF0000 is 0x00FF0000,
    // which has alpha 0.
    base = 16;
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    start = 2;
    base = 16;
  }
  const size_t count = text.size() - start;
  // Rejects empty text and a lone $, and limits the length so that the 64-bit sum below cannot
  // overflow. Leading zeros count towards the limit, so nine hex digits fail even if the first is
  // 0.
  if (count == 0 || (base == 16 && count > 8) || (base == 10 && count > 10)) return false;
  uint64_t value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const int d = HexDigit(text[i]);
    // Signs, inner blanks and, in decimal, the letters a to f all end here.
    if (d < 0 || d >= base) return false;
    value = value * uint64_t(base) + uint64_t(d);
  }
  // Ten decimal digits can exceed 32 bits: 4294967295 passes, 4294967296 does not.
  if (value > 0xFFFFFFFFu) return false;
  AColor = TAlphaColor(value);
  return true;
}

// Raises EConvertError, quoting the text as given before trimming, where the Try form returns
// false.
TAlphaColor StringToRGBAColor(const String& AText) {
  TAlphaColor color = 0;
  if (!TryStringToRGBAColor(AText, color))
    throw EConvertError(Format("'%s' is not a valid colour value", {AText}));
  return color;
}

// Returns a new list in table order, with both names of an alias pair and aclTransparent last.
std::vector<String> GetStandardRGBAColorNames() {
  std::vector<String> names;
  names.reserve(std::size(kColors));
  for (const TNamedColor& c : kColors) names.push_back(c.Name);
  return names;
}

} // namespace Korvane
