// TWYSignalGen: periodic waveforms on a real output, one block of BufferSize
// samples per pump: tone (a cosine of the running phase), triangle, square,
// constant, Jaehne chirp, rising and falling sawtooth; Offset is added to
// every sample. Consecutive blocks continue one another through the running
// phase (CurrentPhase), which a stream start and a new Phase reset.
//
// Rules kept here:
// - Phase is wrapped into [0, 2π′) and Asymmetry clamped to [−π′, π′], with
//   π′ = 3.141592621 (WYPiPrime); the sawtooth uses π′ too, the square wave
//   the exact π.
// - A tone or triangle whose primitive fails (relative frequency outside
//   [0, 0.5), magnitude 0) gives zeros plus Offset.
// - A sawtooth whose samples per cycle round below 1 (frequency at or above
//   the rate, or rate 0) gives zeros plus Offset, never infinities. Samples
//   per cycle above 2^62 (WYMaxRampCycle: a frequency below about 2·10^-19 of
//   the rate) are held at 2^62, so the ramp's sample counts stay within
//   64 bits: such a ramp stays where its phase starts it (−Amplitude from
//   phase 0) for any run one can make.
// - Amplitude and Frequency store a NaN as their bound (0, and 1), and the
//   running phase stays a number: a block that would leave it none (an
//   infinite Frequency, or rate 0, makes the square wave's step NaN) keeps the
//   phase it started from, so the waveform goes on once the frequency does.
// - Every setter and the production run under the component's lock: a change
//   takes effect between blocks; CurrentPhase is read through the lock.
#pragma once

#include "WYCommonGen.h"

#include <cmath>

namespace Korvane {

// The package's π constant.
inline constexpr double WYPiPrime = 3.141592621;
// The most samples per cycle a sawtooth counts (2^62).
inline constexpr int64_t WYMaxRampCycle = int64_t(1) << 62;

enum TWYSignalType : uint8_t { stTone, stTriangle, stSquare, stDc, stJaehne, stSawToothUp, stSawToothDown };

class TWYSignalGen : public TWYCommonRealGen {
  KV_CLASS(TWYSignalGen, TWYCommonRealGen)
public:
  using TWYCommonRealGen::TWYCommonRealGen;

  TWYSignalType SignalType() const { return FLock->GetAccess()->Getter(FSignalType); }
  void SetSignalType(TWYSignalType AValue) { FLock->GetAccess()->Setter(FSignalType, AValue); }
  double Amplitude() const { return FLock->GetAccess()->Getter(FAmplitude); }
  // Kept at 0 or above; a NaN is stored as 0.
  void SetAmplitude(double AValue) {
    FLock->GetAccess()->SetterMin(FAmplitude, std::isnan(AValue) ? 0.0 : AValue, 0.0);
  }
  double Frequency() const { return FLock->GetAccess()->Getter(FFrequency); }
  // 0 or less, and NaN, becomes 1.
  void SetFrequency(double AValue) {
    FLock->GetAccess()->SetterMinExlude(FFrequency, std::isnan(AValue) ? 0.0 : AValue, 0.0, 1.0);
  }
  double Phase() const { return FLock->GetAccess()->Getter(FPhase); }
  // Wrapped into [0, 2π′); the next block starts at the new phase.
  void SetPhase(double AValue);
  double Offset() const { return FLock->GetAccess()->Getter(FOffset); }
  void SetOffset(double AValue) { FLock->GetAccess()->Setter(FOffset, AValue); }
  double Asymmetry() const { return FLock->GetAccess()->Getter(FAsymmetry); }
  // Clamped to [−π′, π′].
  void SetAsymmetry(double AValue) { FLock->GetAccess()->SetterMinMax(FAsymmetry, AValue, -WYPiPrime, WYPiPrime); }

  // The running phase (radians).
  double CurrentPhase() const { return FLock->GetAccess()->Getter(FCurrentPhase); }

  void ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool& APopulated, bool& AFinished) override;

protected:
  void StartStream() override;
  void SetRate(double AValue) override;
  void SawTooth(double* AData, int32_t N, double APeak, double r, int64_t S);

  TWYSignalType FSignalType = stTone;
  double FAmplitude = 20000;
  double FFrequency = 500;
  double FPhase = 0;
  double FOffset = 0;
  double FAsymmetry = 0;
  double FCurrentPhase = 0;
  double FRate = 0;
  double FRampError = 0;
};

namespace WYSignalGen {
void RegisterPkg();
}

} // namespace Korvane
