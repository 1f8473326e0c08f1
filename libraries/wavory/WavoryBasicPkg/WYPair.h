// TWYPair joins several integer, real or complex streams into one stream of
// buffer pairs. Its inputs (InputPins, 2 at first, 2 to 10000) queue what
// arrives; whenever the multi-input base has aligned a block, one buffer of
// the block's size is taken from every joined, running input, in pin order,
// each in the format of its own stream, and the lot goes out as one pair.
// Unjoined, not yet started and ended inputs add nothing (no gap is left).
// A stop of the output clears the rate, so the next start calculates it
// again, and lets every input start again.
#pragma once

#include "WYMultiInput.h"

namespace Korvane {

class TWYPair : public TWYMultiInput {
  KV_CLASS(TWYPair, TWYMultiInput)
public:
  explicit TWYPair(TComponent* AOwner = nullptr);
  TRZPinListOwner* InputPins() const { return FInputPins.Get(); }
  TWYRZPairedSourcePin* OutputPin() const { return FOutputPin.Get(); }

  // Under the stop lock: the output stopped and the rate cleared, then the
  // inputs' stopping marks cleared.
  void Stop() override;
  void CalculateSendOutput(int32_t ABufferSize) override;
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }
  TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS) override;
  // A queued integer, real or complex input, also a function source of the output.
  Ref<TRZBasicPin> QueuedPinCreateFunction(TRZBasicPinList* AList) override;

private:
  Ref<TWYRZPairedSourcePin> FOutputPin;
  Ref<TRZPinListOwner> FInputPins;
};

namespace WYPair {
void RegisterPkg();
}

} // namespace Korvane
