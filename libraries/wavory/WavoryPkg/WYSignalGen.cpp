#include "WYSignalGen.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYDispatcher.h"

#include <cmath>
#include <limits>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYSignalGen)

KV_PUBLISHED_TYPE(TWYSignalType) {
  Published.Names({"stTone", "stTriangle", "stSquare", "stDc", "stJaehne", "stSawToothUp", "stSawToothDown"});
}

KV_PUBLISHED(TWYSignalGen) {
  Published.Unit("WYSignalGen")
      .Attr<CategoryAttribute>(TWavoryGeneratorsToolbarCategory::ClassInfo())
      .Property("SignalType", &TWYSignalGen::SignalType, &TWYSignalGen::SetSignalType)
      .Default(stTone)
      .Property("Amplitude", &TWYSignalGen::Amplitude, &TWYSignalGen::SetAmplitude)
      .Default(20000.0)
      .Attr<MinValueAttribute>(0.0)
      .Property("Frequency", &TWYSignalGen::Frequency, &TWYSignalGen::SetFrequency)
      .Default(500.0)
      .Limits(0.0, 500000000.0)
      .Property("Phase", &TWYSignalGen::Phase, &TWYSignalGen::SetPhase)
      .Default(0.0)
      .Limits(0.0, 2 * 3.14159265358979323846)
      .Property("Offset", &TWYSignalGen::Offset, &TWYSignalGen::SetOffset)
      .Default(0.0)
      .Property("Asymmetry", &TWYSignalGen::Asymmetry, &TWYSignalGen::SetAsymmetry)
      .Default(0.0)
      .Limits(-3.14159265358979323846, 3.14159265358979323846);
}

void TWYSignalGen::SetPhase(double AValue) {
  double v = std::fmod(AValue, 2 * WYPiPrime);
  if (v < 0) v += 2 * WYPiPrime;
  if (!(v < 2 * WYPiPrime)) v = 0; // rounding of the wrap, and NaN
  FLock->GetAccess()->Setter(FPhase, v, [this] { FCurrentPhase = FPhase; });
}

void TWYSignalGen::StartStream() {
  FLock->ExecuteWrite([this] {
    FCurrentPhase = FPhase;
    FRampError = 0;
  });
}

void TWYSignalGen::SetRate(double AValue) { FLock->GetAccess()->SetterMin(FRate, AValue, 0.0); }

void TWYSignalGen::ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool&, bool&) {
  TWriteHold hold(FLock.Get());
  if (!hold.Granted()) return;
  const int32_t N = static_cast<int32_t>(ABuffer->GetSize());
  if (N <= 0) return;
  double* data = ABuffer->Write();
  const double r = FFrequency / FRate;
  // Samples per cycle, held at WYMaxRampCycle (NaN and negatives count as 0).
  const double inverse = std::nearbyint(1.0 / r); // halves to even
  int64_t S = 0;
  if (inverse >= double(WYMaxRampCycle)) S = WYMaxRampCycle;
  else if (inverse > 0) S = static_cast<int64_t>(inverse);
  const double A = std::fabs(FAmplitude);
  const double startPhase = FCurrentPhase;
  auto Clear = [&] { ippsZero_64f(data, N); };
  switch (FSignalType) {
  case stTone:
    if (ippsTone_Direct_64f(data, N, A, r, &FCurrentPhase, ippAlgHintNone) != ippStsNoErr) Clear();
    break;
  case stTriangle:
    if (ippsTriangle_Direct_64f(data, N, A, r, FAsymmetry, &FCurrentPhase) != ippStsNoErr) Clear();
    break;
  case stSquare:
    WYDispatcher::ippsSquare_Direct_64f(data, N, A, r, FAsymmetry, &FCurrentPhase);
    break;
  case stDc:
    ippsSet_64f(FAmplitude, data, N);
    break;
  case stJaehne:
    ippsVectorJaehne_64f(data, N, A);
    break;
  case stSawToothUp:
  case stSawToothDown:
    if (S >= 1) SawTooth(data, N, FSignalType == stSawToothUp ? A : -A, r, S);
    else Clear();
    break;
  }
  if (!std::isfinite(FCurrentPhase)) FCurrentPhase = startPhase;
  if (FOffset != 0) ippsAddC_64f_I(FOffset, data, N);
}

namespace {
// A ramp of ALength samples from AStart rising by AStep, of a sawtooth of
// peak APeak. Start and step go to the primitive as singles; beyond a
// single's range (an amplitude above 3.4e38) they became infinite and every
// sample infinite or not a number, so the ramps of such a sawtooth are
// formed in doubles.
void Ramp(double* AData, int64_t ALength, double AStart, double AStep, double APeak) {
  constexpr double largest = std::numeric_limits<float>::max();
  if (std::fabs(APeak) <= largest && std::fabs(AStep) <= largest) {
    ippsVectorRamp_64f(AData, static_cast<int>(ALength), static_cast<float>(AStart), static_cast<float>(AStep));
    return;
  }
  // In halves, which round as the whole values do: a ramp of a peak above
  // half the double range spans more than the range.
  for (int64_t i = 0; i < ALength; ++i) AData[i] = (0.5 * AStart + 0.5 * AStep * double(i)) * 2;
}
} // namespace

void TWYSignalGen::SawTooth(double* AData, int32_t N, double P, double r, int64_t S) {
  // 2 P overflows for a peak above half the double range: the step from P / S.
  const double s = std::isfinite(2.0 * P) ? 2.0 * P / double(S) : 2.0 * (P / double(S));
  // A held cycle (WYMaxRampCycle) is no rounding of the true one: the phase
  // counts in it, and there is no rounding error to make up.
  const bool held = !(1.0 / r < double(WYMaxRampCycle));
  // The sample of the cycle the running phase stands at, within 0 .. S.
  const double at = std::nearbyint(held ? 0.5 * FCurrentPhase / WYPiPrime * double(S) : 0.5 * FCurrentPhase / WYPiPrime / r);
  const int64_t k = at >= double(S) ? S : at > 0 ? static_cast<int64_t>(at) : 0;
  int64_t n = S - k;
  const bool partial = n + 1 > N;
  if (partial) n = N - 1;
  if (!held) FRampError += double(S) - 1.0 / r;
  int64_t W = 0;
  if (k > 0 || partial) {
    int64_t m = 0;
    if (std::fabs(FRampError) >= 1) {
      m = static_cast<int64_t>(std::trunc(FRampError));
      FRampError -= double(m);
    }
    const double start = (double(k - m) * (0.5 * s) - 0.5 * P) * 2; // in halves, as Ramp forms it
    if (partial) {
      Ramp(AData, N, start, s, P);
      W = N;
    } else {
      W = std::clamp<int64_t>(n + m + 1, 0, N);
      if (W > 0) {
        Ramp(AData, W, start, s, P);
        AData[W - 1] = P;
      }
    }
  }
  const int64_t cycles = (N - W) / (S + 1);
  for (int64_t c = 0; c < cycles; ++c) {
    Ramp(AData + W, S + 1, -P, s, P);
    W += S + 1;
    AData[W - 1] = P;
  }
  int64_t position;
  if (!partial) {
    position = N - W;
    if (position > 0) Ramp(AData + W, position, -P, s, P);
  } else
    position = k + N;
  FCurrentPhase = 2.0 * WYPiPrime * double(position) / double(S);
}

KV_REGISTER_PKG(WYSignalGen::RegisterPkg)
void WYSignalGen::RegisterPkg() { RegisterComponents({TWYSignalGen::ClassInfo()}); }

} // namespace Korvane
