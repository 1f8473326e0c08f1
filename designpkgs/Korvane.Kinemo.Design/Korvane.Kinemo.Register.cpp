/*
 * The design package's registration entry, which does nothing itself but call three library units'
 * RegisterPkg routines in turn.
 */
#include "Korvane.Kinemo.Register.h"

#include "NRDrag.h"
#include "NRMass.h"
#include "NRTimeLine.h"
#include "System.PackageInfo.h"

namespace Korvane::Kinemo::Register {

KV_REGISTER(Kinemo::Register::Register)
void Register() {
  NRTimeLine::RegisterPkg();
  NRMass::RegisterPkg();
  NRDrag::RegisterPkg();
}

} // namespace Korvane::Kinemo::Register
