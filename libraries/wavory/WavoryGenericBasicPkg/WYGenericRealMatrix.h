// TWYGenericRealMatrix: the registered user-event filter of real matrices, placed and wired from code
// (CodeComponent: the toolbox does not offer it). Its handler is the
// published event OnProcessData (TWYProcessRealMatrixNotify: Sender, InBuffer, var OutBuffer, var
// SendOutputData); the rules are those of WYBasicGeneric.h.
#pragma once

#include "WYBasicGenericRealMatrix.h"

namespace Korvane {

using TWYProcessRealMatrixNotify = TMethodPointer<void(TObject* Sender, const Ref<IWYRealBufferArray>& InBuffer, Ref<IWYRealBufferArray>& OutBuffer, bool& SendOutputData)>;

class TWYGenericRealMatrix : public TWYGenericEventT<TWYBasicGenericRealMatrix, TWYProcessRealMatrixNotify> {
  using TKVParent = TWYGenericEventT<TWYBasicGenericRealMatrix, TWYProcessRealMatrixNotify>;
  KV_CLASS(TWYGenericRealMatrix, TKVParent)
public:
  // Defined in its unit: a unit that makes one compiles none of the bases' members.
  explicit TWYGenericRealMatrix(TComponent* AOwner = nullptr);
  // Sends a matrix of its own (a handler that withheld or built one).
  TRZNotifyResult SendData(const Ref<IWYRealBufferArray>& AOutBuffer) {
    return FOutputPin->SubmitBuffer(Ref<IWYData>(AOutBuffer));
  }
  TRZNotifyResult SendData(const Ref<IWYRealMatrixBuffer>& AOutBuffer) {
    return FOutputPin->SubmitBuffer(Ref<IWYData>(AOutBuffer));
  }
};

namespace WYGenericRealMatrix {
void Register();
}

} // namespace Korvane
