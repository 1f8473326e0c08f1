// TQBGenericLogic: a user event computes the output for every value arriving
// on its logic binary input. Without a handler, or disabled, values pass
// unchanged. With a handler the value is handed to the component's
// main-thread queue (SynchronizeType; stNone by default runs the handler at
// once in the delivering thread): the queue gets a copy of the input's value
// taken as the arrival is handled, so a queued delivery sees that value even
// when the input changes meanwhile. The handler gets (component, input, var output = input, var
// send = true) under the component's lock; send false sends nothing, and a
// handler that frees the component ends it (nothing is sent).
// SetValue sends a value from code at any time. What reaches the input while
// the component goes (a stop from its own output's parting wire) is dropped.
// A free lets a sender that waits for one of the queue's slots (having given
// up its holds on the lock) go first, its value dropped, and waits until it
// has left the queue before it tears anything down.
#pragma once

#include "QBStreamTypes.h"
#include "WYClockGen.h"
#include "WYThreadedFilter.h"

namespace Korvane {

using TQBProcessBoolNotify =
    TMethodPointer<void(TObject* Sender, const Ref<IKVBits>& InData, Ref<IKVBits>& OutData, bool& SendOutputData)>;

class TQBGenericLogic : public TWYBasicEnableFilter {
  KV_CLASS(TQBGenericLogic, TWYBasicEnableFilter)
public:
  explicit TQBGenericLogic(TComponent* AOwner = nullptr);
  TQBRZBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  TQBRZBinarySourcePin* OutputPin() const { return FOutputPin.Get(); }
  TQBProcessBoolNotify OnProcessData() const { return FLock->GetAccess()->Getter(FOnProcessData); }
  void SetOnProcessData(const TQBProcessBoolNotify& AValue) { FLock->GetAccess()->Setter(FOnProcessData, AValue); }
  TWYSynchronizeType SynchronizeType() const { return FSyncQueue->GetSynchronizeType(); }
  void SetSynchronizeType(TWYSynchronizeType AValue) { FSyncQueue->SetSynchronizeType(AValue); }
  void SetValue(const Ref<IKVBits>& AValue) { FOutputPin->SetValue(AValue); }
  // Closes the queue (waiting for a sender inside it) before the base's stop section.
  void BeginDestruction() override;

private:
  void DoChangeValue(const Ref<IKVBits>& AValue);
  void Deliver(const Ref<IKVBits>& AValue);
  Ref<TQBRZBinarySinkPin> FInputPin;
  Ref<TQBRZBinarySourcePin> FOutputPin;
  Ref<IWYMainThreadQueue<Ref<IKVBits>>> FSyncQueue;
  TQBProcessBoolNotify FOnProcessData;
};
namespace QBGenericLogic {
void RegisterPkg();
}

} // namespace Korvane
