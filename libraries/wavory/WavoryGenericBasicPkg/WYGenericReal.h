// TWYGenericReal: the registered user-event filter of real buffers, placed and wired from code
// (CodeComponent: the toolbox does not offer it). Its handler is the
// published event OnProcessData (TWYProcessRealNotify: Sender, InBuffer, var OutBuffer, var
// SendOutputData); the rules are those of WYBasicGeneric.h.
#pragma once

#include "WYBasicGenericReal.h"

namespace Korvane {

using TWYProcessRealNotify = TMethodPointer<void(TObject* Sender, const Ref<IWYRealBuffer>& InBuffer, Ref<IWYRealBuffer>& OutBuffer, bool& SendOutputData)>;

class TWYGenericReal : public TWYGenericEventT<TWYBasicHostsideGenericReal, TWYProcessRealNotify> {
  using TKVParent = TWYGenericEventT<TWYBasicHostsideGenericReal, TWYProcessRealNotify>;
  KV_CLASS(TWYGenericReal, TKVParent)
public:
  // Defined in its unit: a unit that makes one compiles none of the bases' members.
  explicit TWYGenericReal(TComponent* AOwner = nullptr);
};

namespace WYGenericReal {
void Register();
}

} // namespace Korvane
