// One input of the unpacket target: byte 0 picks up to 8 element classes
// (its bits choose among the fourteen typed classes with byte 1 as a shift),
// bytes 2.. (low 2 bits of byte 1: 0 to 2 of them) are the head marker, bit 2
// of byte 1 the checksum; the rest is fed to a started unpacket in chunks
// whose sizes come from the data itself. Every delivered packet must have
// the size rule's length; nothing may read past its input. Shared by the
// fuzz target and the test that replays its corpus.
#pragma once

#include <cstdlib>

#include "MZPacket.h"

namespace Korvane::Fuzz {

inline void FuzzUnpacket(const uint8_t* AData, size_t ASize) {
  if (ASize < 2) return;
  static const TClass classes[] = {
      TMZIntegerBinaryUnpacketElement::ClassInfo(),   TMZInteger16BinaryUnpacketElement::ClassInfo(),
      TMZInteger8BinaryUnpacketElement::ClassInfo(),  TMZInt64BinaryUnpacketElement::ClassInfo(),
      TMZUnsignedBinaryUnpacketElement::ClassInfo(),  TMZUnsigned16BinaryUnpacketElement::ClassInfo(),
      TMZUnsigned8BinaryUnpacketElement::ClassInfo(), TMZUInt64BinaryUnpacketElement::ClassInfo(),
      TMZFloatBinaryUnpacketElement::ClassInfo(),     TMZRealBinaryUnpacketElement::ClassInfo(),
      TMZColorBinaryUnpacketElement::ClassInfo(),     TMZAlphaColorBinaryUnpacketElement::ClassInfo(),
      TMZDateTimeBinaryUnpacketElement::ClassInfo(),  TMZBooleanBinaryUnpacketElement::ClassInfo(),
      TMZMarkerBinaryUnpacketElement::ClassInfo()};
  TMZUnpacket* unpacket = TMZUnpacket::Create(nullptr);
  const uint8_t pick = AData[0], config = AData[1];
  for (int32_t bit = 0; bit < 8; ++bit)
    if (pick & (1u << bit)) {
      TLockPersistent* e = unpacket->Elements()->Add(classes[(bit + (config >> 3)) % 15]);
      if (auto* marker = dynamic_cast<TMZMarkerBinaryUnpacketElement*>(e)) marker->SetMarker({0x12});
    }
  const size_t markerLength = std::min<size_t>(config & 3, ASize - 2);
  unpacket->HeadMarker()->SetMarker(TBytes(AData + 2, AData + 2 + markerLength));
  unpacket->Checksum()->SetEnabled(config & 4);
  Ref<TWYRZBinarySourcePin> source(TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr));
  source->Connect(unpacket->InputPin());
  source->Notify(TRZStartOperation::Create());
  for (size_t at = 2 + markerLength; at < ASize;) {
    const size_t n = std::min(ASize - at, size_t(AData[at] % 17) + 1);
    source->SubmitBuffer(TWYBlockBuffer::CreateData(AData + at, uint32_t(n))->GetDataIntf());
    at += n;
  }
  source->Disconnect();
  unpacket->Free();
}

} // namespace Korvane::Fuzz
