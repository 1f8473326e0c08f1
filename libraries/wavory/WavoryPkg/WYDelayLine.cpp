/*
 * Delays a stream by passing its bytes through a line that holds the last S samples. StreamStart
 * sizes and zeroes the line, and IntBufferOperation then puts each block behind it, sends the
 * front and keeps the rest. The work is done on bytes, with FSampleSize as the unit, so one path
 * serves every sample kind.
 */
#include "WYDelayLine.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYDelayLine)
KV_PUBLISHED(TWYDelayLine) {
  Published.Unit("WYDelayLine")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("DelayValue", &TWYDelayLine::DelayValue, &TWYDelayLine::SetDelayValue);
}

int64_t TWYDelayLine::ComputeDelay() const {
  const int64_t value = FDelayValue->Value();
  // For example, 10 ms at 44100 Hz gives 441 samples.
  const double samples = FDelayValue->Mode() == dmSamples ? double(value) : std::nearbyint(value * FSampleRate / 1000.0);
  // Compared as a double first: a product beyond int64_t (or NaN) is never converted.
  if (!(samples > 0)) return 0;
  return samples < double(MaxDelay) ? static_cast<int64_t>(samples) : MaxDelay;
}

size_t TWYDelayLine::LineBytes() const { return static_cast<size_t>(FDelay) * FSampleSize; }

void TWYDelayLine::SetEnabled(bool AValue) {
  inherited::SetEnabled(AValue);
  // The line keeps its length, so the delay is unchanged when the component is enabled again; what
  // comes out first is silence, not old samples.
  if (!AValue) FLock->ExecuteWrite([this] { std::fill(FLine.begin(), FLine.end(), uint8_t(0)); });
}

TRZNotifyResult TWYDelayLine::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  // The kind is chosen before the base class handles the start, as the line's byte size depends on
  // the sample size.
  if (RZIsOperation<TRZStartSampleRateOperation>(AOperation)) FLock->ExecuteWrite([&] { ChooseKind(ADataType); });
  return inherited::SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

void TWYDelayLine::StreamStart() {
  FLock->ExecuteWrite([this] {
    inherited::StreamStart();
    FDelay = ComputeDelay();
    FLine.assign(LineBytes(), 0);
    FHasLine = true;
    FResize = false;
  });
}

TRZNotifyResult TWYDelayLine::IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer,
                                                 const Ref<IWYDataBuffer>& AOutBuffer) {
  if (ProcessingEnabled() && FOutputPin->IsConnected() && FHasLine) {
    // A change of DelayValue takes effect between blocks.
    if (const int64_t delay = ComputeDelay(); delay != FDelay) {
      FDelay = delay;
      FResize = true;
    }
    if (FResize) {
      const size_t bytes = LineBytes();
      // A line that was empty (S = 0) has no newest sample to repeat, so it grows with zeros.
      if (FLine.size() < FSampleSize) {
        FLine.assign(bytes, 0);
      } else {
        // Copied out before the resize, which may move the storage or cut this sample off. Growing
        // a, b, c to 5 gives a, b, c, c, c; shrinking it to 2 gives a, b.
        std::vector<uint8_t> last(FLine.end() - FSampleSize, FLine.end());
        const size_t old = FLine.size();
        FLine.resize(bytes);
        for (size_t at = old; at + FSampleSize <= bytes; at += FSampleSize)
          std::memcpy(FLine.data() + at, last.data(), FSampleSize);
      }
      FResize = false;
    }
    if (!FLine.empty()) {
      const size_t n = AInBuffer->GetByteSize();
      // With a line of 3 samples and a block of 5, the output is the 3 old samples and the first 2
      // new ones, and the last 3 new ones become the line. With a block of 2, one old sample stays
      // at the front of the line.
      std::vector<uint8_t> joined(FLine.size() + n);
      std::memcpy(joined.data(), FLine.data(), FLine.size());
      if (n > 0) {
        std::memcpy(joined.data() + FLine.size(), AInBuffer->ByteRead(), n);
        std::memcpy(AOutBuffer->ByteWrite(), joined.data(), n);
      }
      FLine.assign(joined.begin() + static_cast<std::ptrdiff_t>(n), joined.end());
    }
  }
  return FOutputPin->SubmitBuffer(Ref<IWYData>(AOutBuffer));
}

KV_REGISTER_PKG(WYDelayLine::RegisterPkg)
void WYDelayLine::RegisterPkg() { RegisterComponents({TWYDelayLine::ClassInfo()}); }

} // namespace Korvane
