// One level of the Haar wavelet transform. TWYHaar splits each block of n
// samples into a coarse (low-pass) half of (n + 1) div 2 samples, the last
// one of an odd block being its last sample, and a detail (high-pass) half of
// n div 2 samples (a 1-sample block: its sample, and an empty detail); with
// neither output connected it does no work. Starts go out on both outputs;
// every other operation is passed to both.
//
// TWYInverseHaar joins a coarse and a detail stream on the multi-input base:
// each output block of B samples (an odd B raised by one) is made from the
// first B/2 samples of each input's next block, stretched to B by nearest
// samples when its length differs.
#pragma once

#include "WYMultiInput.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

class TWYHaar : public TLockComponent {
  KV_CLASS(TWYHaar, TLockComponent)
public:
  explicit TWYHaar(TComponent* AOwner = nullptr);
  TWYRZRealSinkPin* InputPin() const { return FInputPin.Get(); }
  TWYRZRealSourcePin* DetailOutputPin() const { return FDetailOutputPin.Get(); }
  TWYRZRealSourcePin* CoarseOutputPin() const { return FCoarseOutputPin.Get(); }

protected:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS);
  TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS);
  void Process(const Ref<IWYDataBuffer>& ABuffer);

  Ref<TWYRZRealSinkPin> FInputPin;
  Ref<TWYRZRealSourcePin> FDetailOutputPin;
  Ref<TWYRZRealSourcePin> FCoarseOutputPin;
};

class TWYInverseHaar : public TWYRealMultiInput {
  KV_CLASS(TWYInverseHaar, TWYRealMultiInput)
public:
  explicit TWYInverseHaar(TComponent* AOwner = nullptr);
  TWYRZQueuedRealSinkPin* DetailInputPin() const { return FDetailInputPin.Get(); }
  TWYRZQueuedRealSinkPin* CoarseInputPin() const { return FCoarseInputPin.Get(); }
  void AdjustBufferSiize(int32_t& ABlockSize) override;
  void CalculateSendOutput(int32_t ABlockSize) override;
  void Stop() override;

protected:
  Ref<TWYRZQueuedRealSinkPin> FDetailInputPin;
  Ref<TWYRZQueuedRealSinkPin> FCoarseInputPin;
};

namespace WYHaar {
void RegisterPkg();
}

} // namespace Korvane
