// Filter design for the filter components: windowed-sinc FIR filters,
// direct-form IIR filters and IIR filters split into second-order sections,
// each as low-pass, high-pass, band-pass or band-stop. The IIR design places
// the poles of an analogue prototype (Bessel, Butterworth, Chebyshev) in the
// s-plane, transforms them to the filter type, prewarps, maps them to the
// z-plane with the bilinear transform and expands the polynomials.
#pragma once

#include "WYFilterTypes.h"

#include <complex>
#include <vector>

namespace Korvane {

enum TWYDesignFilterType : uint8_t { fdftLowPass, fdftHighPass, fdftBandPass, fdftBandStop };
enum TFDOption : uint8_t { fdoAlpha, fdoNoPrewrap, fdoUseMatchedZTransform };
using TFDOptions = TSet<TFDOption, 3>;

using TWYComplex = std::complex<double>;

// Poles and zeros of one plane.
struct TZRep {
  std::vector<TWYComplex> Poles;
  std::vector<TWYComplex> Zeros;
};

class TWYDesignedFilter : public TObject {
  KV_CLASS(TWYDesignedFilter, TObject)
public:
  virtual void SetOrder(int32_t AValue) { FIntOrder = AValue; }
  // The order; band-pass and band-stop round it up to even.
  virtual int32_t GetOrder();
  double Freq1() const { return FFreq1; }
  double Freq2() const { return FFreq2; }
  TWYDesignFilterType DesignFilterType() const { return FFilterType; }
  void SetFreq1(double AValue) { FFreq1 = AValue; }
  void SetFreq2(double AValue) { FFreq2 = AValue; }
  void SetDesignFilterType(TWYDesignFilterType AValue) { FFilterType = AValue; }

protected:
  // Edge frequencies as fractions of the sample rate.
  double FFreq1 = 0;
  double FFreq2 = 0;
  int32_t FIntOrder = 0;
  TWYDesignFilterType FFilterType = fdftLowPass;
};

// The direct-form IIR design. Fxcoeffs and Fycoeffs (FNumTaps each): index k
// belongs to delay k; Fycoeffs[0] is -1 and
// y[n] = sum Fxcoeffs[k] x[n-k] + sum(k >= 1) Fycoeffs[k] y[n-k], so the
// denominator polynomial in z^-1 is -Fycoeffs (a filter primitive that
// normalises by the first denominator coefficient needs it negated).
// The gain is the analogue prototype's: its DC gain lands at z = 1 (low
// pass, band stop), at z = -1 (high pass) and, for the band pass, at the
// image of the band's geometric centre sqrt(w1 w2); it is 1 there, except for
// an even-order Chebyshev prototype, whose DC gain is the bottom of its
// ripple (10^(ripple / 20)). Band edges are prewarped.
class TWYDesignedIIRbase : public TWYDesignedFilter {
  KV_CLASS(TWYDesignedIIRbase, TWYDesignedFilter)
public:
  TWYDesignedIIRbase();

  TWYIIRFilterType Window() const { return FWindow; }
  void SetWindow(TWYIIRFilterType AValue) { FWindow = AValue; }
  // Chebyshev pass-band ripple in dB (negative); 0 or above designs with -1.
  float Ripple() const { return FRipple; }
  void SetRipple(float AValue) { FRipple = AValue; }
  TFDOptions Options() const { return FOptions; }
  void SetOptions(TFDOptions AValue) { FOptions = AValue; }
  int32_t NumTaps() const { return FNumTaps; }
  const std::vector<double>& Xcoeffs() const { return Fxcoeffs; }
  const std::vector<double>& Ycoeffs() const { return Fycoeffs; }
  const TZRep& Splane() const { return FSplane; }
  const TZRep& Zplane() const { return FZplane; }

  void Calculate();

protected:
  virtual void Normalize();
  virtual void Compute_z_blt();
  virtual void Expandpoly();
  virtual void CalcFreqResponse();
  virtual void MapToTaps() {}

  void Compute_s();
  void ChoosePole(TWYComplex z);
  // The gain chosen by the design type: DC, Nyquist, centre, or the geometric
  // mean of DC and Nyquist (band-stop).
  TWYComplex ReferenceGain(TWYComplex ADc, TWYComplex AFc, TWYComplex AHf) const;
  TWYComplex CentreZ() const;
  // Where the bilinear transform puts the analogue band centre sqrt(w1 w2).
  TWYComplex BandCentreZ() const;
  // The analogue prototype's gain at DC (below 1 only for an even-order Chebyshev).
  double PrototypeGain();

  TZRep FSplane;
  TZRep FZplane;
  TWYIIRFilterType FWindow = iirButterworth;
  float FRipple = -1.0f;
  uint32_t polemask = 0xFFFFFFFFu;
  TFDOptions FOptions;
  double FWarped_alpha1 = 0;
  double FWarped_alpha2 = 0;
  TWYComplex Fdc_gain;
  TWYComplex Ffc_gain;
  TWYComplex Fhf_gain;
  std::vector<double> Fxcoeffs;
  std::vector<double> Fycoeffs;
  int32_t FNumTaps = 0;
};

// The design split into second-order sections: three values per section in
// Fxcoeffs (b0, b1, b2) and Fycoeffs (1, a1, a2), each section
// (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) with pass-band gain 1.
// Each section is a pole and its conjugate; a band pass's sections are
// high-pass ones (both zeros at DC) for the lower half of its poles and
// low-pass ones (both at Nyquist) for the upper half.
class TWYDesignedIIRbiquad : public TWYDesignedIIRbase {
  KV_CLASS(TWYDesignedIIRbiquad, TWYDesignedIIRbase)
public:
  using TWYDesignedIIRbase::TWYDesignedIIRbase;
  // The order rounded up to even, at least 2.
  int32_t GetOrder() override;

protected:
  void Expandpoly() override;
  void CalcFreqResponse() override {}
  void MapToTaps() override;
};

class TWYFilterInfo : public TInterfacedObject, public IWYFilterInfo {
  KV_CLASS(TWYFilterInfo, TInterfacedObject, IWYFilterInfo)
public:
  std::vector<double> GetTaps() override { return FCoef; }
  void GetResponse(std::vector<double>&, std::vector<double>&) override {}

  std::vector<double> FCoef;
  std::vector<double> Fxcoeffs;
  std::vector<double> Fycoeffs;
};

class TWYFIRFilterInfo : public TWYFilterInfo {
  KV_CLASS(TWYFIRFilterInfo, TWYFilterInfo)
public:
  // 512 or more points (a power of two at least the tap count), S/2 + 1 points.
  // Every response's phase is the argument of H(e^jw), in -pi .. pi (0 where
  // H is 0 or a single tap of 1 passes the input on).
  void GetResponse(std::vector<double>& AMagnitude, std::vector<double>& APhase) override;
};

class TWYIIRFilterInfo : public TWYFilterInfo {
  KV_CLASS(TWYIIRFilterInfo, TWYFilterInfo)
public:
  // 129 points from 0 to the Nyquist frequency.
  void GetResponse(std::vector<double>& AMagnitude, std::vector<double>& APhase) override;
};

class TWYBiquadIIRFilterInfo : public TWYFilterInfo {
  KV_CLASS(TWYBiquadIIRFilterInfo, TWYFilterInfo)
public:
  // 129 points; the product of the sections' responses.
  void GetResponse(std::vector<double>& AMagnitude, std::vector<double>& APhase) override;
};

// Windowed-sinc FIR taps: L = 2M + 1 taps, M = (order - 1) / 2 for an odd
// order and order / 2 for an even one; frequencies in Hz. The high pass and
// band stop are the low pass and band pass inverted, scaled to a gain of 1 at
// half the sample rate; a band stop with a gain below 0.5 there (its stop
// band reaches it) is scaled to 1 at DC.
std::vector<double> WYRealLowPassCalc(int32_t AOrder, double AFreq, double ASampleRate, TWYWindowType AWindow,
                                      double AAlpha);
std::vector<double> WYRealHighPassCalc(int32_t AOrder, double AFreq, double ASampleRate, TWYWindowType AWindow,
                                       double AAlpha);
std::vector<double> WYRealBandPassCalc(int32_t AOrder, double AFreqLow, double AFreqHigh, double ASampleRate,
                                       TWYWindowType AWindow, double AAlpha);
std::vector<double> WYRealBandStopCalc(int32_t AOrder, double AFreqLow, double AFreqHigh, double ASampleRate,
                                       TWYWindowType AWindow, double AAlpha);
// Multiplies the taps by the window (Blackman with minus alpha, Kaiser with
// alpha in single precision); fewer than 3 taps stay as they are.
void WYApplyTapsWindow(std::vector<double>& ATaps, TWYWindowType AWindow, double AAlpha);

// Designs a filter; frequencies and sample rate in Hz. The alpha is used by
// the Blackman and Kaiser windows of the FIR design only.
Ref<IWYFilterInfo> WYFilterCalc(TWYFilterType AFilterType, TWYDesignFilterType ADesignFilterType, int32_t AOrder,
                                double AFreq1, double AFreq2, double ASampleRate, TWYWindowType AWindowType,
                                TWYIIRFilterType AIIRFilterType, double AAlpha);

} // namespace Korvane
