// The typed value elements of the packet component (MZPacket.h): the class
// information and published members of the writer element of each value
// type. Their reader elements are in MZPacket.UnpacketElements.cpp; the
// components, their head marker, checksum and marker elements and the
// registration in MZPacket.cpp.
#include "MZPacket.h"

#include "Korvane.Design.Components.h"
#include "RZPinList.h"

namespace Korvane {

// The published block of a writer element of one type.
#define KV_MZ_PACKET_ELEMENT_IMPL(Stem, Display, Group)                                                              \
  KV_CLASS_IMPL(TMZ##Stem##BinaryPacketElement)                                                                      \
  KV_PUBLISHED(TMZ##Stem##BinaryPacketElement) {                                                                     \
    Published.Unit("MZPacket")                                                                                       \
        .Attr<NameAttribute>(Display)                                                                                \
        .Property("InputPin", &TMZ##Stem##BinaryPacketElement::InputPin,                                             \
                  &TMZ##Stem##BinaryPacketElement::SetInputPin)                                                      \
        .Attr<RZPinGroupAttribute>(TMZ##Group##BinaryPacketElement::ClassInfo());                                    \
  }

KV_CLASS_IMPL(TMZBooleanBinaryPacketElementBase)
KV_PUBLISHED(TMZBooleanBinaryPacketElementBase) { Published.Unit("MZPacket"); }

KV_MZ_ELEMENT_NAMES(KV_MZ_PACKET_ELEMENT_IMPL)

} // namespace Korvane
