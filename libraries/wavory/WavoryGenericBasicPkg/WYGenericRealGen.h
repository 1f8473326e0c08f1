// TWYGenericRealGen: a generator of real buffers whose content the user event OnGenerate (TWYRealBufferGenEvent:
// Sender, var OutBuffer, var Populated, var Finished) writes, placed and
// wired from code (CodeComponent). Pumping, clocking, start and stop are the
// generator base's (WYCommonGen.h); on each pump the handler gets a new
// buffer of BufferSize elements, all 0, with Populated true and Finished
// false: Populated false sends nothing, Finished ends the stream after this
// buffer. Without a handler each pump sends zeros. The handler runs on the
// pumping thread, under the component's write lock. A handler that raises
// sends nothing for that pump: its exception goes to the exception hook
// (ReportException) and the generator goes on pumping.
#pragma once

#include "WYCommonGen.h"

namespace Korvane {

using TWYRealBufferGenEvent = TMethodPointer<void(TObject* Sender, Ref<IWYRealBuffer>& OutBuffer, bool& Populated, bool& Finished)>;

class TWYGenericRealGen : public TWYCommonRealGen {
  KV_CLASS(TWYGenericRealGen, TWYCommonRealGen)
public:
  using TWYCommonRealGen::TWYCommonRealGen;
  TWYRealBufferGenEvent OnGenerate() const { return FLock->GetAccess()->Getter(FOnGenerate); }
  void SetOnGenerate(const TWYRealBufferGenEvent& AValue) { FLock->GetAccess()->Setter(FOnGenerate, AValue); }
  void ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool& APopulated, bool& AFinished) override;

protected:
  TWYRealBufferGenEvent FOnGenerate;
};

namespace WYGenericRealGen {
void Register();
}

} // namespace Korvane
