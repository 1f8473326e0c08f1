#include "System.UITypes.h"

#include <iterator>

#include "System.Published.h"

namespace Korvane {

KV_TYPE_ALIAS_IMPL(TColor)

KV_PUBLISHED_TYPE(TFontStyle) { Published.Names({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}); }

TColor SysColorRGB(uint32_t AIndex) {
  // The default colours of the system colour indexes 0 (scroll bar) to 30
  // (menu bar), as 0x00BBGGRR.
  static const TColor sys[] = {
      0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
      0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
      0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
      0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
  };
  return AIndex < std::size(sys) ? sys[AIndex] : 0;
}

} // namespace Korvane
