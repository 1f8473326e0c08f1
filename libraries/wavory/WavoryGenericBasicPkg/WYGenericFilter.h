// TWYGenericFilter: the registered user-event filter of byte buffers, placed and wired from code
// (CodeComponent: the toolbox does not offer it). Its handler is the
// published event OnProcessData (TWYProcessBlockNotify: Sender, InBuffer, var OutBuffer, var
// SendOutputData); the rules are those of WYBasicGeneric.h.
#pragma once

#include "WYBasicGenericFilter.h"

namespace Korvane {

using TWYProcessBlockNotify = TMethodPointer<void(TObject* Sender, const Ref<IWYBlockBuffer>& InBuffer, Ref<IWYBlockBuffer>& OutBuffer, bool& SendOutputData)>;

class TWYGenericFilter : public TWYGenericEventT<TWYBasicHostsideGenericFilter, TWYProcessBlockNotify> {
  using TKVParent = TWYGenericEventT<TWYBasicHostsideGenericFilter, TWYProcessBlockNotify>;
  KV_CLASS(TWYGenericFilter, TKVParent)
public:
  // Defined in its unit: a unit that makes one compiles none of the bases' members.
  explicit TWYGenericFilter(TComponent* AOwner = nullptr);
};

namespace WYGenericFilter {
void Register();
}

} // namespace Korvane
