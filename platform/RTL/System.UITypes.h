// User-interface value types shared by drawing and input code that does not
// depend on a user-interface framework.
#pragma once

#include <cstdint>

#include "System.UITypes.Color.h"
#include "System.h"

namespace Korvane {

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

KV_TYPE_ALIAS(TColor)

// The style bits of a font, shared by the control layer's fonts and the
// GDI+ font properties.
enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle, 4>;

// The RGB value (0x00BBGGRR) of system colour index AIndex (the low byte of
// a system colour 0xFF0000nn), from the one fixed table of system colours;
// 0 for an index outside it.
TColor SysColorRGB(uint32_t AIndex);

} // namespace Korvane
