// TWYDelayLine: the stream delayed by S samples, any of the four stream
// kinds; the first S output samples of a stream are zeros and every output
// block has the kind and length of its input block. S = DelayValue.Value
// (dmSamples) or round(Value × sample rate / 1000) (dmMilliseconds), kept
// within 0 .. MaxDelay (16,777,216 samples, as the comb filter's delay: a
// line of 256 MiB for complex samples) whatever the value and the rate;
// computed at each start and, while a stream runs, whenever
// DelayValue changes: the line then keeps its oldest samples when it
// shrinks and repeats its newest sample when it grows. Before the first
// start there is no line and blocks pass unchanged, as they do with S = 0
// and while the component is disabled (disabling clears the line to
// zeros). The line is processed only while OutputPin is connected.
#pragma once

#include "WYAnyStreamFilter.h"
#include "WYFilterTypes.h"

namespace Korvane {

class TWYDelayLine : public TWYAnyStreamFilter {
  KV_CLASS(TWYDelayLine, TWYAnyStreamFilter)
public:
  using TWYAnyStreamFilter::TWYAnyStreamFilter;
  TWYDelayValue* DelayValue() const { return FDelayValue; }
  void SetDelayValue(TWYDelayValue* AValue) { FDelayValue->Assign(AValue); }
  // The largest S: the line holds S samples, so a Value of 2147483647 (or
  // any value at a high rate) would ask for terabytes.
  static constexpr int64_t MaxDelay = 16777216;
  // S of the running stream.
  int64_t DelaySamples() const { return FLock->GetAccess()->Getter(FDelay); }
  void SetEnabled(bool AValue) override;
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  void StreamStart() override;
  TRZNotifyResult IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>& AOutBuffer) override;

protected:
  // S for the current DelayValue and sample rate (0 .. MaxDelay).
  int64_t ComputeDelay() const;
  // The line's size in bytes.
  size_t LineBytes() const;

  int64_t FDelay = 0;
  std::vector<uint8_t> FLine; // S samples, oldest first
  bool FHasLine = false;
  bool FResize = false;
  TOwnedMember<TWYDelayValue> FDelayValue{this, FLock};
};

namespace WYDelayLine {
void RegisterPkg();
}

} // namespace Korvane
