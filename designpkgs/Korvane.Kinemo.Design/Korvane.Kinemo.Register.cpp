#include "Korvane.Kinemo.Register.h"

#include "NRDrag.h"
#include "NRMass.h"
#include "NRTimeLine.h"
#include "System.PackageInfo.h"

namespace Korvane::KinemoRegister {

KV_REGISTER(KinemoRegister::Register)
void Register() {
  NRTimeLine::RegisterPkg();
  NRMass::RegisterPkg();
  NRDrag::RegisterPkg();
}

} // namespace Korvane::KinemoRegister
