// Short-cuts: a key code plus scShift 0x2000, scCtrl 0x4000 and scAlt 0x8000
// (Ctrl+Q = 0x4051), and their texts in the platform's form ("Ctrl+Q",
// "Shift+Del", "Alt+F4", "Enter"). TextToShortCut reads the modifiers in any
// order and case, "^" standing for "Ctrl+", and answers 0 for unknown text.
#pragma once

#include <cstdint>

#include "System.Classes.h"

namespace Korvane {

using TShortCut = uint16_t;
KV_TYPE_ALIAS(TShortCut)
enum : TShortCut { scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scCommand = 0x1000 };

TShortCut ShortCut(uint16_t AKey, TShiftState AShift);
void ShortCutToKey(TShortCut AShortCut, uint16_t& AKey, TShiftState& AShift);
String ShortCutToText(TShortCut AShortCut);
TShortCut TextToShortCut(const String& AText);

} // namespace Korvane
