// TWYGenericGen: a generator of byte buffers whose content the user event OnGenerate (TWYBlockBufferGenEvent:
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

using TWYBlockBufferGenEvent = TMethodPointer<void(TObject* Sender, Ref<IWYBlockBuffer>& OutBuffer, bool& Populated, bool& Finished)>;

class TWYGenericGen : public TWYCommonBlockGen {
  KV_CLASS(TWYGenericGen, TWYCommonBlockGen)
public:
  using TWYCommonBlockGen::TWYCommonBlockGen;
  TWYBlockBufferGenEvent OnGenerate() const { return FLock->GetAccess()->Getter(FOnGenerate); }
  void SetOnGenerate(const TWYBlockBufferGenEvent& AValue) { FLock->GetAccess()->Setter(FOnGenerate, AValue); }
  void ProduceBuffer(Ref<IWYBlockBuffer>& ABuffer, bool& APopulated, bool& AFinished) override;

protected:
  TWYBlockBufferGenEvent FOnGenerate;
};

namespace WYGenericGen {
void Register();
}

} // namespace Korvane
