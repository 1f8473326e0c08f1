#include "WYWindowFilter.h"

#include "WYBasicDispatcher.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Korvane {

KV_CLASS_IMPL(TWYDesignedFilter)
KV_CLASS_IMPL(TWYDesignedIIRbase)
KV_CLASS_IMPL(TWYDesignedIIRbiquad)
KV_CLASS_IMPL(TWYFilterInfo)
KV_CLASS_IMPL(TWYFIRFilterInfo)
KV_CLASS_IMPL(TWYIIRFilterInfo)
KV_CLASS_IMPL(TWYBiquadIIRFilterInfo)

namespace {

// Bessel prototype poles normalised to -3 dB at 1 rad/s, orders 1 to 10; the entries of
// order n start at n * n / 4 and hold the real pole first for odd n.
const TWYComplex BesselPoles[] = {
    {-1.0, 0.0},
    {-1.10160133059, 0.636009824757},
    {-1.32267579991, 0.0},
    {-1.04740916101, 0.999264436281},
    {-1.37006783055, 0.410249717494},
    {-0.99520876435, 1.25710573945},
    {-1.50231627145, 0.0},
    {-1.38087732586, 0.717909587627},
    {-0.957676548563, 1.47112432073},
    {-1.57149040362, 0.320896374221},
    {-1.3818580976, 0.971471890712},
    {-0.930656522947, 1.66186326894},
    {-1.68436817927, 0.0},
    {-1.61203876622, 0.589244506931},
    {-1.3789032168, 1.1915667778},
    {-0.909867780623, 1.83645135304},
    {-1.7574084004, 0.272867575103},
    {-1.63693941813, 0.822795625139},
    {-1.37384121764, 1.38835657588},
    {-0.892869718847, 1.99832584364},
    {-1.85660050123, 0.0},
    {-1.80717053496, 0.512383730575},
    {-1.65239648458, 1.03138956698},
    {-1.36758830979, 1.56773371224},
    {-0.878399276161, 2.14980052431},
    {-1.92761969145, 0.241623471082},
    {-1.84219624443, 0.727257597722},
    {-1.6618102414, 1.22110021857},
    {-1.36069227838, 1.73350574267},
    {-0.865756901707, 2.29260483098}};
constexpr int MaxBesselOrder = 10;

// The coefficients of the product of (z - root), ascending powers.
std::vector<TWYComplex> Expand(const std::vector<TWYComplex>& ARoots) {
  std::vector<TWYComplex> c(ARoots.size() + 1);
  c[0] = 1.0;
  for (size_t i = 0; i < ARoots.size(); ++i) {
    const TWYComplex nw = -ARoots[i];
    for (size_t j = i + 1; j >= 1; --j) c[j] = nw * c[j] + c[j - 1];
    c[0] = nw * c[0];
  }
  return c;
}

TWYComplex Eval(const std::vector<TWYComplex>& ACoeffs, TWYComplex z) {
  TWYComplex Sum = 0.0;
  for (size_t i = ACoeffs.size(); i-- > 0;) Sum = Sum * z + ACoeffs[i];
  return Sum;
}

// 1 / |gain|, or 1 when the gain is 0.
double InverseGain(TWYComplex AGain) {
  const double m = std::abs(AGain);
  return m == 0.0 ? 1.0 : 1.0 / m;
}

// The display frequency i of ACount points from 0 to pi, the ends moved in by
// 0.0001 pi.
double DisplayOmega(int i, int ACount) {
  if (i == 0) return 0.0001 * std::numbers::pi;
  if (i == ACount - 1) return std::numbers::pi - 0.0001 * std::numbers::pi;
  return i * std::numbers::pi / (ACount - 1);
}

// The sums of cos(k w) and sin(k w) weighted by the coefficients k = AFrom .. ATo - 1.
// cos and sin of k w step by a rotation through w, taken exactly again every
// 32 steps (the rounding stays near 1e-15 instead of two library calls a term).
void CosSinSums(const std::vector<double>& ACoeffs, size_t AFrom, size_t ATo, double w, double& C, double& S) {
  C = S = 0.0;
  const double cw = std::cos(w), sw = std::sin(w);
  double ck = 0, sk = 0;
  for (size_t k = AFrom; k < ATo && k < ACoeffs.size(); ++k) {
    if ((k - AFrom) % 32 == 0) {
      ck = std::cos(k * w);
      sk = std::sin(k * w);
    } else {
      const double c = ck * cw - sk * sw;
      sk = sk * cw + ck * sw;
      ck = c;
    }
    C += ACoeffs[k] * ck;
    S += ACoeffs[k] * sk;
  }
}

// The response of coefficients c at w, sum c[k] e^(-jkw), from their cosine
// and sine sums.
TWYComplex ResponseOf(double C, double S) { return {C, -S}; }

int32_t HalfLength(int32_t AOrder) {
  if (AOrder <= 0) return 0;
  return (AOrder % 2) ? (AOrder - 1) / 2 : AOrder / 2;
}

// The negated taps plus 1 at the centre, divided by their gain at half the
// sample rate, |S ± 1| where S is the alternating sum of the negated taps
// (the high-pass and band-stop forms): that gain becomes 1. The centre's 1
// counts with the sign of its place, minus for an odd M; taken as plus
// always, a high pass of 7 taps came out with its pass band at -7 dB.
void Complement(std::vector<double>& h, bool ABandStop) {
  const size_t M = h.size() / 2;
  double S = 0.0;
  for (size_t i = 0; i < h.size(); ++i) {
    h[i] = -h[i];
    S += (i % 2) ? -h[i] : h[i];
  }
  h[M] += 1.0;
  double Divisor = std::fabs(S + ((M % 2) ? -1.0 : 1.0));
  // A band stop whose stop band reaches half the sample rate (a high edge
  // moved just below it) has next to no gain there; scaling that gain to 1
  // raised the pass band at DC a thousandfold. Its pass band is then the
  // one at DC, which is scaled to 1 instead.
  if (ABandStop && Divisor < 0.5) {
    double Dc = 0.0;
    for (double v : h) Dc += v;
    Divisor = std::max(Divisor, std::fabs(Dc));
  }
  // The primitive refuses a zero divisor and leaves the taps undivided. A
  // divisor that is zero but for rounding (cut-off at half the sample rate
  // with M even) counts as zero: dividing by it would blow the rounding
  // residue of the taps up into large values.
  if (Divisor < 1e-12) Divisor = 0.0;
  ippsDivC_64f_I(Divisor, h.data(), static_cast<int>(h.size()));
}

} // namespace

int32_t TWYDesignedFilter::GetOrder() {
  if ((FFilterType == fdftBandPass || FFilterType == fdftBandStop) && (FIntOrder % 2)) return FIntOrder + 1;
  return FIntOrder;
}

// ---------------------------------------------------------------------------
// Direct form

TWYDesignedIIRbase::TWYDesignedIIRbase() {
  FIntOrder = 8;
  FFreq1 = 10000;
  FFreq2 = -1;
}

void TWYDesignedIIRbase::ChoosePole(TWYComplex z) {
  if (z.real() < 0.0) {
    if (polemask & 1u) FSplane.Poles.push_back(z);
    polemask >>= 1;
  }
}

void TWYDesignedIIRbase::Compute_s() {
  FSplane = {};
  const int32_t n = GetOrder();
  if (n <= 0) return;
  if (FWindow == iirBessel) {
    // Orders beyond the table have no prototype: the design passes through.
    if (n > MaxBesselOrder) return;
    int p = n * n / 4;
    if (n % 2) ChoosePole(BesselPoles[p++]);
    for (int i = 0; i < n / 2; ++i) {
      ChoosePole(BesselPoles[p]);
      ChoosePole(std::conj(BesselPoles[p]));
      ++p;
    }
    return;
  }
  for (int i = 0; i < 2 * n; ++i) {
    const double theta = (n % 2) ? i * std::numbers::pi / n : (i + 0.5) * std::numbers::pi / n;
    ChoosePole(std::polar(1.0, theta));
  }
  if (FWindow == iirChebyshev) {
    if (FRipple >= 0.0f) FRipple = -1.0f;
    const double rip = std::pow(10.0, -FRipple / 10.0);
    const double eps = std::sqrt(rip - 1.0);
    const double y = std::asinh(1.0 / eps) / n;
    for (TWYComplex& p : FSplane.Poles) p = {p.real() * std::sinh(y), p.imag() * std::cosh(y)};
  }
}

void TWYDesignedIIRbase::Normalize() {
  const double w1 = 2.0 * std::numbers::pi * FWarped_alpha1, w2 = 2.0 * std::numbers::pi * FWarped_alpha2;
  std::vector<TWYComplex>& Poles = FSplane.Poles;
  std::vector<TWYComplex>& Zeros = FSplane.Zeros;
  const size_t n = Poles.size();
  switch (FFilterType) {
  case fdftLowPass:
    for (TWYComplex& p : Poles) p *= w1;
    break;
  case fdftHighPass:
    for (TWYComplex& p : Poles) p = w1 / p;
    Zeros.assign(n, 0.0);
    break;
  case fdftBandPass:
  case fdftBandStop: {
    const double w0 = std::sqrt(w1 * w2), bw = w2 - w1;
    std::vector<TWYComplex> Second(n);
    for (size_t i = 0; i < n; ++i) {
      const TWYComplex hba = FFilterType == fdftBandPass ? 0.5 * Poles[i] * bw : 0.5 * bw / Poles[i];
      const TWYComplex t = std::sqrt(1.0 - (w0 / hba) * (w0 / hba));
      Second[i] = hba * (1.0 - t);
      Poles[i] = hba * (1.0 + t);
    }
    Poles.insert(Poles.end(), Second.begin(), Second.end());
    if (FFilterType == fdftBandPass) {
      Zeros.assign(n, 0.0);
    } else {
      Zeros.assign(n, TWYComplex(0.0, w0));
      Zeros.insert(Zeros.end(), n, TWYComplex(0.0, -w0));
    }
    break;
  }
  }
}

void TWYDesignedIIRbase::Compute_z_blt() {
  auto Blt = [](TWYComplex z) { return (2.0 + z) / (2.0 - z); };
  FZplane = {};
  for (const TWYComplex& p : FSplane.Poles) FZplane.Poles.push_back(Blt(p));
  for (const TWYComplex& z : FSplane.Zeros) FZplane.Zeros.push_back(Blt(z));
  while (FZplane.Zeros.size() < FZplane.Poles.size()) FZplane.Zeros.push_back(-1.0);
}

TWYComplex TWYDesignedIIRbase::CentreZ() const { return std::polar(1.0, std::numbers::pi * (FFreq1 + FFreq2)); }

TWYComplex TWYDesignedIIRbase::BandCentreZ() const {
  // s = 2 (z - 1) / (z + 1) maps the analogue w to the digital 2 atan(w / 2).
  const double w0 = 2.0 * std::numbers::pi * std::sqrt(FWarped_alpha1 * FWarped_alpha2);
  return std::polar(1.0, 2.0 * std::atan(w0 / 2.0));
}

double TWYDesignedIIRbase::PrototypeGain() {
  if (FWindow != iirChebyshev || GetOrder() % 2) return 1.0;
  return std::pow(10.0, FRipple / 20.0); // Compute_s made the ripple negative
}

void TWYDesignedIIRbase::Expandpoly() {
  const std::vector<TWYComplex> Top = Expand(FZplane.Zeros), Bot = Expand(FZplane.Poles);
  Fdc_gain = Eval(Top, 1.0) / Eval(Bot, 1.0);
  Ffc_gain = Eval(Top, BandCentreZ()) / Eval(Bot, BandCentreZ());
  Fhf_gain = Eval(Top, -1.0) / Eval(Bot, -1.0);
  const size_t P = FZplane.Poles.size();
  const int32_t Order = GetOrder();
  FNumTaps = (FFilterType == fdftLowPass || FFilterType == fdftHighPass) ? Order + 1 : 2 * Order + 1;
  FNumTaps = std::max<int32_t>(FNumTaps, 1);
  Fxcoeffs.assign(FNumTaps, 0.0);
  Fycoeffs.assign(FNumTaps, 0.0);
  const double Lead = Bot[P].real();
  for (size_t i = 0; i <= FZplane.Zeros.size() && i < Fxcoeffs.size(); ++i) Fxcoeffs[i] = Top[i].real() / Lead;
  for (size_t i = 0; i <= P && i < Fycoeffs.size(); ++i) Fycoeffs[i] = -Bot[i].real() / Lead;
  std::reverse(Fxcoeffs.begin(), Fxcoeffs.end());
  std::reverse(Fycoeffs.begin(), Fycoeffs.end());
}

TWYComplex TWYDesignedIIRbase::ReferenceGain(TWYComplex ADc, TWYComplex AFc, TWYComplex AHf) const {
  switch (FFilterType) {
  case fdftLowPass: return ADc;
  case fdftHighPass: return AHf;
  case fdftBandPass: return AFc;
  case fdftBandStop: return std::sqrt(ADc * AHf);
  }
  return ADc;
}

void TWYDesignedIIRbase::CalcFreqResponse() {
  const double Scale = PrototypeGain() * InverseGain(ReferenceGain(Fdc_gain, Ffc_gain, Fhf_gain));
  for (double& x : Fxcoeffs) x *= Scale;
}

void TWYDesignedIIRbase::Calculate() {
  polemask = 0xFFFFFFFFu;
  if (FFilterType == fdftLowPass || FFilterType == fdftHighPass) FFreq2 = FFreq1;
  Compute_s();
  if (FOptions.Contains(fdoNoPrewrap) || FOptions.Contains(fdoUseMatchedZTransform)) {
    FWarped_alpha1 = FFreq1;
    FWarped_alpha2 = FFreq2;
  } else {
    FWarped_alpha1 = std::tan(std::numbers::pi * FFreq1) / std::numbers::pi;
    FWarped_alpha2 = std::tan(std::numbers::pi * FFreq2) / std::numbers::pi;
  }
  Normalize();
  Compute_z_blt();
  Expandpoly();
  MapToTaps();
  CalcFreqResponse();
}

// ---------------------------------------------------------------------------
// Second-order sections

int32_t TWYDesignedIIRbiquad::GetOrder() {
  const int32_t n = FIntOrder + (FIntOrder % 2 ? 1 : 0);
  return std::max(n, 2);
}

void TWYDesignedIIRbiquad::Expandpoly() {
  // Conjugates stand together: each pole not yet taken takes, of the free
  // poles that mirror it, the one nearest its conjugate; poles without a
  // sibling follow in index order. A narrow band crowds many poles within
  // the tolerance of each other: the first of them need not be the
  // conjugate, and a section of two unrelated poles has coefficients that
  // are not real.
  std::vector<TWYComplex>& Poles = FZplane.Poles;
  const size_t n = Poles.size();
  auto Near = [](double a, double b) { return std::fabs(a - b) < 1e-7; };
  std::vector<bool> Taken(n, false);
  std::vector<size_t> Order;
  for (size_t i = 0; i < n; ++i) {
    if (Taken[i]) continue;
    size_t best = n;
    for (size_t j = 0; j < n; ++j) {
      if (j == i || Taken[j]) continue;
      if (std::signbit(Poles[i].real()) == std::signbit(Poles[j].real()) &&
          Near(std::fabs(Poles[i].real()), std::fabs(Poles[j].real())) &&
          Near(std::fabs(Poles[i].imag()), std::fabs(Poles[j].imag())) &&
          (best == n || std::abs(Poles[j] - std::conj(Poles[i])) < std::abs(Poles[best] - std::conj(Poles[i]))))
        best = j;
    }
    if (best == n) continue;
    Order.push_back(i);
    Order.push_back(best);
    Taken[i] = Taken[best] = true;
  }
  for (size_t i = 0; i < n; ++i)
    if (!Taken[i]) Order.push_back(i);
  std::vector<TWYComplex> NewPoles, NewZeros;
  for (size_t i : Order) {
    NewPoles.push_back(Poles[i]);
    if (i < FZplane.Zeros.size()) NewZeros.push_back(FZplane.Zeros[i]);
  }
  Poles = NewPoles;
  if (FFilterType != fdftBandPass) FZplane.Zeros = NewZeros;

  const int32_t Order2 = GetOrder();
  FNumTaps = (FFilterType == fdftLowPass || FFilterType == fdftHighPass) ? 3 * Order2 / 2 : 3 * Order2;
  const size_t Sections = n / 2;
  std::vector<double> X, Y;
  // A band pass has as many zeros at DC as at Nyquist: the half of the
  // sections whose poles lie lowest take two at DC (high-pass sections), the
  // others two at Nyquist (low-pass sections). A zero at each end in every
  // section made each a narrow resonance far from the band's centre, where
  // it is scaled to 1: on a wide band their gains reached 1e10 and the
  // rounding they amplified grew the output without bound (order 16, 10 to
  // 30000 Hz at 100000 samples a second: 3.7e7 for an input of 0.5).
  std::vector<size_t> byAngle(Sections);
  for (size_t k = 0; k < Sections; ++k) byAngle[k] = k;
  std::stable_sort(byAngle.begin(), byAngle.end(), [&](size_t a, size_t b) {
    return std::fabs(std::arg(Poles[2 * a])) < std::fabs(std::arg(Poles[2 * b]));
  });
  std::vector<bool> lowHalf(Sections, false);
  for (size_t r = 0; r < Sections / 2; ++r) lowHalf[byAngle[r]] = true;
  for (size_t k = 0; k < Sections; ++k) {
    const TWYComplex p1 = Poles[2 * k], p2 = Poles[2 * k + 1];
    const TWYComplex z0 = 2 * k < FZplane.Zeros.size() ? FZplane.Zeros[2 * k] : TWYComplex(-1.0);
    double b1 = 0.0, b2 = 1.0;
    switch (FFilterType) {
    case fdftLowPass: b1 = 2.0; break;
    case fdftHighPass: b1 = -2.0; break;
    case fdftBandPass: b1 = lowHalf[k] ? -2.0 : 2.0; break;
    case fdftBandStop:
      b1 = -2.0 * z0.real();
      if (std::fabs(b1) < 1e-15) b1 = 0.0;
      break;
    }
    X.insert(X.end(), {1.0, b1, b2});
    Y.insert(Y.end(), {1.0, -(p1 + p2).real(), (p1 * p2).real()});
  }
  // The section of the last pole pair comes first.
  Fxcoeffs.clear();
  Fycoeffs.clear();
  for (size_t k = Sections; k-- > 0;) {
    Fxcoeffs.insert(Fxcoeffs.end(), X.begin() + 3 * k, X.begin() + 3 * k + 3);
    Fycoeffs.insert(Fycoeffs.end(), Y.begin() + 3 * k, Y.begin() + 3 * k + 3);
  }
}

void TWYDesignedIIRbiquad::MapToTaps() {
  auto Section = [](const double* b, const double* a, TWYComplex z) {
    const TWYComplex zi = 1.0 / z;
    return (b[0] + b[1] * zi + b[2] * zi * zi) / (a[0] + a[1] * zi + a[2] * zi * zi);
  };
  for (size_t k = 0; k + 2 < Fxcoeffs.size(); k += 3) {
    const double* b = &Fxcoeffs[k];
    const double* a = &Fycoeffs[k];
    const double Scale = InverseGain(ReferenceGain(Section(b, a, 1.0), Section(b, a, CentreZ()), Section(b, a, -1.0)));
    for (size_t j = k; j < k + 3; ++j) Fxcoeffs[j] *= Scale;
  }
}

// ---------------------------------------------------------------------------
// Responses

void TWYFIRFilterInfo::GetResponse(std::vector<double>& AMagnitude, std::vector<double>& APhase) {
  size_t S = 512;
  while (S < FCoef.size()) S *= 2;
  const int Count = static_cast<int>(S / 2 + 1);
  AMagnitude.assign(Count, 0.0);
  APhase.assign(Count, 0.0);
  for (int i = 0; i < Count; ++i) {
    double C, D;
    CosSinSums(FCoef, 0, FCoef.size(), DisplayOmega(i, Count), C, D);
    AMagnitude[i] = C * C + D * D;
    APhase[i] = std::arg(ResponseOf(C, D));
  }
}

void TWYIIRFilterInfo::GetResponse(std::vector<double>& AMagnitude, std::vector<double>& APhase) {
  constexpr int Count = 129;
  AMagnitude.assign(Count, 0.0);
  APhase.assign(Count, 0.0);
  for (int i = 0; i < Count; ++i) {
    const double w = DisplayOmega(i, Count);
    double Tc, Ts, Uc, Us;
    CosSinSums(Fxcoeffs, 0, Fxcoeffs.size(), w, Tc, Ts);
    CosSinSums(Fycoeffs, 0, Fycoeffs.size(), w, Uc, Us);
    AMagnitude[i] = (Tc * Tc + Ts * Ts) / (Uc * Uc + Us * Us);
    // The denominator is the negated y coefficients.
    APhase[i] = std::arg(ResponseOf(Tc, Ts) / -ResponseOf(Uc, Us));
  }
}

void TWYBiquadIIRFilterInfo::GetResponse(std::vector<double>& AMagnitude, std::vector<double>& APhase) {
  constexpr int Count = 129;
  AMagnitude.assign(Count, 0.0);
  APhase.assign(Count, 0.0);
  for (int i = 0; i < Count; ++i) {
    const double w = DisplayOmega(i, Count);
    double Magnitude = 1.0;
    TWYComplex Product = 1.0;
    for (size_t k = 0; k + 2 < Fxcoeffs.size(); k += 3) {
      double Sac, Sas, Sbc, Sbs;
      CosSinSums(Fxcoeffs, k, k + 3, w, Sac, Sas);
      CosSinSums(Fycoeffs, k, k + 3, w, Sbc, Sbs);
      Magnitude *= (Sac * Sac + Sas * Sas) / (Sbc * Sbc + Sbs * Sbs);
      Product *= ResponseOf(Sac, Sas) / ResponseOf(Sbc, Sbs);
    }
    AMagnitude[i] = Magnitude;
    APhase[i] = std::arg(Product);
  }
}

// ---------------------------------------------------------------------------
// FIR design

void WYApplyTapsWindow(std::vector<double>& ATaps, TWYWindowType AWindow, double AAlpha) {
  double* p = ATaps.data();
  const int n = static_cast<int>(ATaps.size());
  if (n < 3) return;
  switch (AWindow) {
  case wtRect: break;
  case wtBartlett: ippsWinBartlett_64f_I(p, n); break;
  case wtHamming: ippsWinHamming_64f_I(p, n); break;
  case wtHanning: ippsWinHann_64f_I(p, n); break;
  case wtBlackman: ippsWinBlackman_64f_I(p, n, -AAlpha); break;
  case wtKaiser: ippsWinKaiser_64f_I(p, n, static_cast<float>(AAlpha)); break;
  }
}

std::vector<double> WYRealLowPassCalc(int32_t AOrder, double AFreq, double ASampleRate, TWYWindowType AWindow,
                                      double AAlpha) {
  const int32_t M = HalfLength(AOrder);
  const double f = 2.0 * AFreq / ASampleRate;
  std::vector<double> h(2 * M + 1);
  h[M] = f;
  for (int32_t k = 1; k <= M; ++k) h[M + k] = h[M - k] = std::sin(f * k * std::numbers::pi) / (k * std::numbers::pi);
  WYApplyTapsWindow(h, AWindow, AAlpha);
  return h;
}

std::vector<double> WYRealHighPassCalc(int32_t AOrder, double AFreq, double ASampleRate, TWYWindowType AWindow,
                                       double AAlpha) {
  std::vector<double> h = WYRealLowPassCalc(AOrder, AFreq, ASampleRate, AWindow, AAlpha);
  Complement(h, false);
  return h;
}

std::vector<double> WYRealBandPassCalc(int32_t AOrder, double AFreqLow, double AFreqHigh, double ASampleRate,
                                       TWYWindowType AWindow, double AAlpha) {
  const int32_t M = HalfLength(AOrder);
  const double fL = 2.0 * AFreqLow / ASampleRate, fH = 2.0 * AFreqHigh / ASampleRate;
  std::vector<double> h(2 * M + 1);
  h[M] = fH - fL;
  for (int32_t k = 1; k <= M; ++k)
    h[M + k] = h[M - k] = 2.0 * std::sin((fH - fL) / 2.0 * k * std::numbers::pi) * std::cos((fH + fL) / 2.0 * k * std::numbers::pi) / (k * std::numbers::pi);
  WYApplyTapsWindow(h, AWindow, AAlpha);
  return h;
}

std::vector<double> WYRealBandStopCalc(int32_t AOrder, double AFreqLow, double AFreqHigh, double ASampleRate,
                                       TWYWindowType AWindow, double AAlpha) {
  std::vector<double> h = WYRealBandPassCalc(AOrder, AFreqLow, AFreqHigh, ASampleRate, AWindow, AAlpha);
  Complement(h, true);
  return h;
}

// ---------------------------------------------------------------------------

Ref<IWYFilterInfo> WYFilterCalc(TWYFilterType AFilterType, TWYDesignFilterType ADesignFilterType, int32_t AOrder,
                                double AFreq1, double AFreq2, double ASampleRate, TWYWindowType AWindowType,
                                TWYIIRFilterType AIIRFilterType, double AAlpha) {
  switch (AFilterType) {
  case ftFIR: {
    Ref<TWYFIRFilterInfo> Info = TWYFIRFilterInfo::Create();
    switch (ADesignFilterType) {
    case fdftLowPass: Info->FCoef = WYRealLowPassCalc(AOrder, AFreq1, ASampleRate, AWindowType, AAlpha); break;
    case fdftHighPass: Info->FCoef = WYRealHighPassCalc(AOrder, AFreq1, ASampleRate, AWindowType, AAlpha); break;
    case fdftBandPass:
      Info->FCoef = WYRealBandPassCalc(AOrder, AFreq1, AFreq2, ASampleRate, AWindowType, AAlpha);
      break;
    case fdftBandStop:
      Info->FCoef = WYRealBandStopCalc(AOrder, AFreq1, AFreq2, ASampleRate, AWindowType, AAlpha);
      break;
    }
    return Info;
  }
  case ftIIR:
  case ftBiquadIIR: {
    const bool Biquad = AFilterType == ftBiquadIIR;
    if (Biquad) {
      AOrder = std::clamp(AOrder, 2, 16);
      if (AIIRFilterType == iirBessel) AIIRFilterType = iirButterworth;
    }
    TWYDesignedIIRbase* Design = Biquad ? TWYDesignedIIRbiquad::Create() : TWYDesignedIIRbase::Create();
    Ref<TWYFilterInfo> Info;
    try {
      Design->SetOrder(AOrder);
      Design->SetWindow(AIIRFilterType);
      Design->SetFreq1(AFreq1 / ASampleRate);
      Design->SetFreq2(AFreq2 / ASampleRate);
      Design->SetDesignFilterType(ADesignFilterType);
      Design->Calculate();
      Info = Biquad ? Ref<TWYFilterInfo>(TWYBiquadIIRFilterInfo::Create()) : Ref<TWYFilterInfo>(TWYIIRFilterInfo::Create());
      Info->Fxcoeffs = Design->Xcoeffs();
      Info->Fycoeffs = Design->Ycoeffs();
      if (Biquad) {
        for (size_t k = 0; k + 2 < Info->Fxcoeffs.size(); k += 3) {
          Info->FCoef.insert(Info->FCoef.end(), Info->Fxcoeffs.begin() + k, Info->Fxcoeffs.begin() + k + 3);
          Info->FCoef.insert(Info->FCoef.end(), Info->Fycoeffs.begin() + k, Info->Fycoeffs.begin() + k + 3);
        }
      } else {
        Info->FCoef = Info->Fxcoeffs;
        Info->FCoef.insert(Info->FCoef.end(), Info->Fycoeffs.begin(), Info->Fycoeffs.end());
      }
    } catch (...) {
      Design->Free();
      throw;
    }
    Design->Free();
    return Info;
  }
  }
  Assert(false, "Unkonwn filter type", "WYWindowFilter", __LINE__);
  return nullptr;
}

} // namespace Korvane
