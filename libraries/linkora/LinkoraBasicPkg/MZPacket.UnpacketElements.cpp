// The typed value elements of the unpacket component (MZPacket.h): the class
// information and published members of the reader element of each value
// type. Their writer elements are in MZPacket.Elements.cpp; the components,
// their head marker, checksum and marker elements and the registration in
// MZPacket.cpp.
#include "MZPacket.h"

#include "Korvane.Design.Components.h"
#include "RZPinList.h"

namespace Korvane {

// The published block of a reader element of one type.
#define KV_MZ_UNPACKET_ELEMENT_IMPL(Stem, Display, Group)                                                            \
  KV_CLASS_IMPL(TMZ##Stem##BinaryUnpacketElement)                                                                    \
  KV_PUBLISHED(TMZ##Stem##BinaryUnpacketElement) {                                                                   \
    Published.Unit("MZPacket")                                                                                       \
        .Attr<NameAttribute>(Display)                                                                                \
        .Property("OutputPin", &TMZ##Stem##BinaryUnpacketElement::OutputPin,                                         \
                  &TMZ##Stem##BinaryUnpacketElement::SetOutputPin)                                                   \
        .Attr<RZPinGroupAttribute>(TMZ##Group##BinaryUnpacketElement::ClassInfo())                                   \
        .Property("OnValueReceived", &TMZ##Stem##BinaryUnpacketElement::OnValueReceived,                             \
                  &TMZ##Stem##BinaryUnpacketElement::SetOnValueReceived);                                            \
  }

KV_CLASS_IMPL(TMZBooleanBinaryUnpacketElementBase)
KV_PUBLISHED(TMZBooleanBinaryUnpacketElementBase) { Published.Unit("MZPacket"); }

KV_MZ_ELEMENT_NAMES(KV_MZ_UNPACKET_ELEMENT_IMPL)

} // namespace Korvane
