// Bit sets as text in the logic package's tests: bit 0 first ("101" = bits 0 and 2 set).
#pragma once

#include "QBStreamTypes.h"

namespace Korvane::Testing {

inline String Str(const Ref<IKVBits>& ABits) {
  String res;
  for (int32_t i = 0; i < ABits->GetCount(); ++i) res += ABits->GetBit(i) ? '1' : '0';
  return res;
}

inline Ref<IKVBits> Bits(const String& AText) {
  Ref<IKVBits> res = TKVBits::CreateSize(int32_t(AText.size()))->Intf();
  for (size_t i = 0; i < AText.size(); ++i) res->SetBit(int32_t(i), AText[i] == '1');
  return res;
}

} // namespace Korvane::Testing
