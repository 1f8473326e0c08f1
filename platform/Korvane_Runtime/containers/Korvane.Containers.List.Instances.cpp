// The second half of the container instantiations that Korvane.Containers.List.h
// declares extern: the items, linked lists and array lists of strings and the
// items and array lists of objects, and the bases of the string and object
// array lists. The rest are in Korvane.Containers.List.cpp.
#include "Korvane.Containers.List.h"

namespace Korvane {

KV_CONTAINERS_STRING_OBJECT_INSTANCES_()

} // namespace Korvane
