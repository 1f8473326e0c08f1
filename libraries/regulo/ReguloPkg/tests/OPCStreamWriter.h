// Writes OPC DA 1.0 data-stream blocks as a server does (the fake server's
// advice and the decoder tests use it): group header, item headers, then each
// value's VARIANT, a string's characters right after its VARIANT.
#pragma once

#include <cstring>
#include <vector>

#include "MZOPCTypes.h"

namespace Korvane::OPCTest {

struct TStreamValue {
  OPCHANDLE Client = 0;
  WORD Quality = OPC_QUALITY_GOOD;
  uint64_t TimeStamp = 0; // UTC file time
  VARIANT Value{};        // plain values as they stand; VT_BSTR: Text
  std::u16string Text;
};

inline TStreamValue StreamValue(OPCHANDLE AClient, WORD AQuality, uint64_t ATime, const OleVariant& AValue) {
  TStreamValue v{AClient, AQuality, ATime, {}, {}};
  if (AValue.VarType() == VT_BSTR) {
    v.Value.vt = VT_BSTR;
    v.Text = ToUTF16(AValue.ToString());
  } else {
    std::memcpy(&v.Value, &AValue.Raw(), sizeof(VARIANT)); // plain: nothing owned
  }
  return v;
}

inline std::vector<uint8_t> WriteDataStream(const std::vector<TStreamValue>& AItems, bool AWithTime,
                                            HRESULT AStatus = S_OK) {
  const size_t headerSize = AWithTime ? sizeof(OPCITEMHEADER1) : sizeof(OPCITEMHEADER2);
  std::vector<uint8_t> out(sizeof(OPCGROUPHEADER) + AItems.size() * headerSize);
  for (size_t i = 0; i < AItems.size(); ++i) {
    const TStreamValue& it = AItems[i];
    OPCITEMHEADER1 h{it.Client, static_cast<DWORD>(out.size()), it.Quality, 0, {}};
    h.ftTimeStampItem = FILETIME{static_cast<DWORD>(it.TimeStamp), static_cast<DWORD>(it.TimeStamp >> 32)};
    std::memcpy(out.data() + sizeof(OPCGROUPHEADER) + i * headerSize, &h, headerSize);
    VARIANT v = it.Value;
    if (v.vt == VT_BSTR) v.bstrVal = nullptr; // a pointer means nothing inside a block
    const size_t at = out.size();
    out.resize(at + sizeof(VARIANT));
    std::memcpy(out.data() + at, &v, sizeof(VARIANT));
    if (v.vt == VT_BSTR) {
      const uint32_t bytes = static_cast<uint32_t>(it.Text.size() * 2);
      const size_t s = out.size();
      out.resize(s + 4 + bytes + 2, 0);
      std::memcpy(out.data() + s, &bytes, 4);
      std::memcpy(out.data() + s + 4, it.Text.data(), bytes);
    }
  }
  const OPCGROUPHEADER g{static_cast<DWORD>(out.size()), static_cast<DWORD>(AItems.size()), 0, 0, AStatus};
  std::memcpy(out.data(), &g, sizeof g);
  return out;
}

} // namespace Korvane::OPCTest
