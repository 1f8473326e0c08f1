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

KV_MZ_PACKET_ELEMENT_IMPL(Integer, "Binary Integer", Integer)
KV_MZ_PACKET_ELEMENT_IMPL(Integer16, "Binary Integer 16bit", Integer)
KV_MZ_PACKET_ELEMENT_IMPL(Integer8, "Binary Integer 8bit", Integer)
KV_MZ_PACKET_ELEMENT_IMPL(Int64, "Binary Int64", Int64)
KV_MZ_PACKET_ELEMENT_IMPL(Unsigned, "Binary Unsigned", Unsigned)
KV_MZ_PACKET_ELEMENT_IMPL(Unsigned16, "Binary Unsigned 16bit", Unsigned)
KV_MZ_PACKET_ELEMENT_IMPL(Unsigned8, "Binary Unsigned 8bit", Unsigned)
KV_MZ_PACKET_ELEMENT_IMPL(UInt64, "Binary UInt64", UInt64)
KV_MZ_PACKET_ELEMENT_IMPL(Float, "Binary Float", Float)
KV_MZ_PACKET_ELEMENT_IMPL(Real, "Binary Real", Real)
KV_MZ_PACKET_ELEMENT_IMPL(Color, "Binary Color", Color)
KV_MZ_PACKET_ELEMENT_IMPL(AlphaColor, "Binary Alpha Color", AlphaColor)
KV_MZ_PACKET_ELEMENT_IMPL(DateTime, "Binary Date/Time", DateTime)
KV_MZ_PACKET_ELEMENT_IMPL(Boolean, "Binary Boolean", Boolean)

} // namespace Korvane
