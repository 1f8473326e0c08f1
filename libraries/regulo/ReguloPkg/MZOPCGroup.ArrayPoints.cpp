// The write, read and read/write OPC points of the array kinds
// (KV_OPC_ARRAY_KINDS of MZOPCGroup.h); the scalar kinds' points and the
// value conversions are in MZOPCGroup.Points.cpp.
#include "MZOPCGroup.PointImpl.h"

namespace Korvane {

KV_OPC_ARRAY_KINDS(KV_OPC_POINT_IMPL)

} // namespace Korvane
