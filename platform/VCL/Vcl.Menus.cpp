#include "Vcl.Menus.h"

#include "System.SysUtils.h"

#include "System.Published.h"

namespace Korvane {

KV_TYPE_ALIAS_IMPL(TShortCut)

TShortCut ShortCut(uint16_t AKey, TShiftState AShift) {
  if (AKey & 0xFF00) return scNone;
  TShortCut s = AKey;
  if (AShift.Contains(ssShift)) s |= scShift;
  if (AShift.Contains(ssCtrl)) s |= scCtrl;
  if (AShift.Contains(ssAlt)) s |= scAlt;
  return s;
}

void ShortCutToKey(TShortCut AShortCut, uint16_t& AKey, TShiftState& AShift) {
  AKey = AShortCut & 0xFF;
  AShift = {};
  if (AShortCut & scShift) AShift.Include(ssShift);
  if (AShortCut & scCtrl) AShift.Include(ssCtrl);
  if (AShortCut & scAlt) AShift.Include(ssAlt);
}

namespace {

// The key's name; empty for keys without one.
String KeyName(uint8_t AKey) {
  static const char* const specials[] = {"Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
  if (AKey == 0x08) return "BkSp";
  if (AKey == 0x09) return "Tab";
  if (AKey == 0x0D) return "Enter";
  if (AKey == 0x1B) return "Esc";
  if (AKey >= 0x20 && AKey <= 0x28) return specials[AKey - 0x20];
  if (AKey == 0x2D) return "Ins";
  if (AKey == 0x2E) return "Del";
  if (AKey >= 0x30 && AKey <= 0x39) return String(1, char(AKey));
  if (AKey >= 0x41 && AKey <= 0x5A) return String(1, char(AKey));
  // The keypad digits read as digits (the text gives the main row's key back).
  if (AKey >= 0x60 && AKey <= 0x69) return String(1, char('0' + AKey - 0x60));
  if (AKey >= 0x70 && AKey <= 0x87) return "F" + IntToStr(AKey - 0x6F);
  return "";
}

bool TakeFront(String& AText, const String& AFront) {
  if (AText.size() < AFront.size() || !SameText(AText.substr(0, AFront.size()), AFront)) return false;
  AText.erase(0, AFront.size());
  return true;
}

} // namespace

String ShortCutToText(TShortCut AShortCut) {
  const String name = KeyName(uint8_t(AShortCut & 0xFF));
  if (name.empty()) return "";
  String out;
  if (AShortCut & scShift) out += "Shift+";
  if (AShortCut & scCtrl) out += "Ctrl+";
  if (AShortCut & scAlt) out += "Alt+";
  return out + name;
}

TShortCut TextToShortCut(const String& AText) {
  String text = AText;
  TShortCut shift = 0;
  for (;;) {
    if (TakeFront(text, "Shift+")) shift |= scShift;
    else if (TakeFront(text, "^")) shift |= scCtrl;
    else if (TakeFront(text, "Ctrl+")) shift |= scCtrl;
    else if (TakeFront(text, "Alt+")) shift |= scAlt;
    else break;
  }
  if (text.empty()) return 0;
  for (uint16_t key = 0x08; key <= 0xFF; ++key) {
    const String name = KeyName(uint8_t(key));
    if (!name.empty() && SameText(text, name)) return TShortCut(key | shift);
  }
  return 0;
}

} // namespace Korvane
