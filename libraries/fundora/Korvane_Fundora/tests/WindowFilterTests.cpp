// Windows and filter design against fixtures/design.txt (make_design_fixtures.py:
// scipy's windows and filter designs, and the formulas of our own windows).
#include "CommandTestSupport.h"
#include "FundoraTestSupport.h"
#include "WYWindowFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unistd.h>

using namespace Korvane;
using namespace Korvane::FundoraTest;

namespace {

const std::vector<double>& Design(const std::string& AName) { return Fixture(AName, "design.txt"); }

struct TWindowResult {
  std::vector<double> Factors; // real factors, or the real parts of complex ones
  std::vector<double> Imag;    // imaginary parts of complex factors
  std::vector<double> Freq;    // interleaved bins
  double Gain = -1;
};

TWindowResult Window(bool AComplex, TWYExtendedWindowType AType, int AOrder, double AAlpha = 0, int ATerms = 0) {
  const int N = 1 << AOrder;
  TWindowResult r;
  std::vector<Ipp64fc> Freq(N, {99, 99});
  if (AComplex) {
    std::vector<Ipp64fc> f(N, {7, 7});
    WYWindowCalculator::CalculateWindowForMult(true, AType, ATerms, AAlpha, f.data(), AOrder, r.Gain, Freq.data());
    for (const Ipp64fc& v : f) {
      r.Factors.push_back(v.re);
      r.Imag.push_back(v.im);
    }
  } else {
    r.Factors.assign(N, 7);
    WYWindowCalculator::CalculateWindowForMult(false, AType, ATerms, AAlpha, r.Factors.data(), AOrder, r.Gain,
                                               Freq.data());
  }
  r.Freq = Interleaved(Freq);
  return r;
}

void ExpectWindow(const TWindowResult& r, const std::string& AName, double ATol = 1e-12) {
  EXPECT_TRUE(Near(r.Factors, Design(AName + "_w"), ATol)) << AName;
  if (!r.Imag.empty()) {
    EXPECT_EQ(r.Imag, r.Factors) << AName;
  }
  EXPECT_TRUE(Near(r.Freq, Design(AName + "_f"), ATol)) << AName;
  EXPECT_NEAR(r.Gain, Design(AName + "_g")[0], ATol) << AName;
}

} // namespace

TEST(WindowCalculator, WindowsMatchReferencesOverLengths) {
  const struct {
    const char* Name;
    TWYExtendedWindowType Type;
    double Alpha;
  } Cases[] = {{"bartlett", xwtBartlett, 0},  {"hamming", xwtHamming, 0}, {"hann", xwtHanning, 0},
               {"blackman", xwtBlackman, 0.16}, {"kaiser", xwtKaiser, 3.3}, {"flattop", xwtFlatTop, 0},
               {"welch", xwtWelch, 0}};
  for (const auto& c : Cases)
    for (int Order = 2; Order < 8; ++Order)
      ExpectWindow(Window(false, c.Type, Order, c.Alpha), "win_" + std::string(c.Name) + "_" + std::to_string(Order));
}

TEST(WindowCalculator, ComplexFactorsCarryTheWindowInBothParts) {
  ExpectWindow(Window(true, xwtHanning, 5), "win_hann_c_5");
  ExpectWindow(Window(true, xwtKaiser, 5, 3.3), "win_kaiser_c_5");
  ExpectWindow(Window(true, xwtFlatTop, 5), "win_flattop_c_5");
  // The cosine sum places its real window in both parts too.
  const TWindowResult c = Window(true, xwtCosSum, 5, 0, 6);
  EXPECT_TRUE(Near(c.Factors, Design("win_cossum6_5_w")));
  EXPECT_EQ(c.Imag, c.Factors);
}

TEST(WindowCalculator, CosineSumMatchesItsFormulaForEveryTermCount) {
  for (int K = 4; K <= 11; ++K)
    for (int Order : {5, 7}) {
      const std::string Name = "win_cossum" + std::to_string(K) + "_" + std::to_string(Order);
      const TWindowResult r = Window(false, xwtCosSum, Order, 0, K);
      ExpectWindow(r, Name, 1e-11);
      // A periodic window normalised to mean 1.
      double Sum = 0;
      for (double v : r.Factors) Sum += v;
      EXPECT_NEAR(Sum / r.Factors.size(), 1.0, 1e-12) << Name;
    }
  // Four terms, order 4: w[0] = (a0 - a1 + a2 - a3) / a0.
  const double a[] = {0.3635819267707608, 0.4891774371450171, 0.1365995139786921, 0.01064112210553003};
  EXPECT_NEAR(Window(false, xwtCosSum, 4, 0, 4).Factors[0], (a[0] - a[1] + a[2] - a[3]) / a[0], 1e-13);
}

// A window of fewer than 2K points is the periodic cosine sum all the same:
// its high terms fold onto the bins a transform of N samples gives them (it
// was all zeros, so an 8-point transform with 5 terms showed nothing). An
// unknown term count stays all zeros. Nothing is written beyond the N bins
// (the guard values of a larger array survive).
TEST(WindowCalculator, CosineSumOfAnyShortLengthIsItsWindowAndUnknownTermsAreZero) {
  for (const auto& [Order, Terms] :
       std::vector<std::pair<int, int>>{{2, 4}, {3, 5}, {3, 11}, {1, 4}, {1, 11}, {0, 4}, {5, 3}, {5, 12}}) {
    SCOPED_TRACE(std::to_string(Order) + " " + std::to_string(Terms));
    const int N = 1 << Order;
    const bool Known = Terms >= 4 && Terms <= 11;
    std::vector<double> Factors(N + 16, 7.0);
    std::vector<Ipp64fc> Freq(N + 16, {5, 5});
    double Gain = -1;
    WYWindowCalculator::CalculateWindowForMult(false, xwtCosSum, Terms, 0, Factors.data(), Order, Gain, Freq.data());
    const std::vector<double> w(Factors.begin(), Factors.begin() + N);
    const std::vector<Ipp64fc> Bins(Freq.begin(), Freq.begin() + N);
    if (Known) {
      EXPECT_TRUE(Near(w, Design("anylen_cossum" + std::to_string(Terms) + "_" + std::to_string(N) + "_w"), 1e-12));
      // The bins are the transform of the window, / N; the gain their norm.
      std::vector<double> Expected;
      double Norm = 0;
      for (int k = 0; k < N; ++k) {
        std::complex<double> b = 0;
        for (int n = 0; n < N; ++n) b += w[n] * std::polar(1.0, -2 * std::numbers::pi * k * n / N) / double(N);
        Expected.insert(Expected.end(), {b.real(), b.imag()});
        Norm += std::norm(b);
      }
      EXPECT_TRUE(Near(Interleaved(Bins), Expected, 1e-12));
      EXPECT_NEAR(Gain, std::sqrt(Norm), 1e-12);
    } else {
      EXPECT_EQ(Gain, 0.0);
      EXPECT_EQ(w, std::vector<double>(N, 0.0));
      EXPECT_EQ(Interleaved(Bins), std::vector<double>(2 * N, 0.0));
    }
    for (int i = N; i < N + 16; ++i) {
      EXPECT_EQ(Factors[i], 7.0);
      EXPECT_EQ(Freq[i].re, 5.0);
    }
  }
}

// Every window through the length form at short, odd, even and long lengths
// against scipy's windows (the own formulas where the window is ours); at a
// power of two the transform form gives the same; at two other lengths the
// frequency form and the gain too. Length 0 writes nothing.
TEST(WindowCalculator, EveryWindowOfAnyLengthMatchesItsReference) {
  struct TCase {
    std::string Name;
    TWYExtendedWindowType Type;
    double Alpha;
    int Terms;
  };
  std::vector<TCase> Cases = {{"bartlett", xwtBartlett, 0, 0}, {"hamming", xwtHamming, 0, 0},
                              {"hann", xwtHanning, 0, 0},      {"blackman", xwtBlackman, 0.16, 0},
                              {"kaiser", xwtKaiser, 0.3, 0},    {"flattop", xwtFlatTop, 0, 0},
                              {"welch", xwtWelch, 0, 0}};
  for (int K = 4; K <= 11; ++K) Cases.push_back({"cossum" + std::to_string(K), xwtCosSum, 0, K});
  for (const TCase& c : Cases) {
    std::vector<int> Lengths = {1, 2, 3, 4, 5, 7, 8, 9, 12, 33};
    if (c.Name == "hann" || c.Name == "kaiser" || c.Name == "cossum11") Lengths.insert(Lengths.end(), {1000, 1024});
    for (int N : Lengths) {
      const std::string Name = "anylen_" + c.Name + "_" + std::to_string(N);
      SCOPED_TRACE(Name);
      std::vector<double> w(N, 7.0);
      std::vector<Ipp64fc> Freq(N, {9, 9});
      double Gain = -1;
      WYWindowCalculator::CalculateWindowForLength(false, c.Type, c.Terms, c.Alpha, w.data(), N, Gain, Freq.data());
      EXPECT_TRUE(Near(w, Design(Name + "_w"), 1e-11));
      if (N == 12 || N == 33) {
        EXPECT_TRUE(Near(Interleaved(Freq), Design(Name + "_f"), 1e-11));
        EXPECT_NEAR(Gain, Design(Name + "_g")[0], 1e-11);
      }
      // The complex factors carry the same window in both parts.
      std::vector<Ipp64fc> Cw(N, {7, 7});
      double CGain = -1;
      WYWindowCalculator::CalculateWindowForLength(true, c.Type, c.Terms, c.Alpha, Cw.data(), N, CGain, Freq.data());
      std::vector<double> Re, Im;
      for (const Ipp64fc& v : Cw) Re.push_back(v.re), Im.push_back(v.im);
      EXPECT_TRUE(Near(Re, Design(Name + "_w"), 1e-11));
      EXPECT_EQ(Im, Re);
      if ((N & (N - 1)) == 0) {
        int Order = 0;
        while ((1 << Order) < N) ++Order;
        std::vector<double> m(N, 7.0);
        double MGain = -1;
        WYWindowCalculator::CalculateWindowForMult(false, c.Type, c.Terms, c.Alpha, m.data(), Order, MGain,
                                                   Freq.data());
        EXPECT_TRUE(Near(m, Design(Name + "_w"), 1e-11));
      }
    }
    double Gain = 42;
    double Untouched = 7;
    Ipp64fc Bin{9, 9};
    WYWindowCalculator::CalculateWindowForLength(false, c.Type, c.Terms, c.Alpha, &Untouched, 0, Gain, &Bin);
    EXPECT_EQ(Untouched, 7);
    EXPECT_EQ(Gain, 42);
    EXPECT_EQ(Bin.re, 9);
  }
}

// The frequency form at lengths that are no power of two (short, prime, a
// second at 4.8 kHz plus one) and one that is, against numpy's FFT of the
// same factors, / N: the real and the complex factors (the window in both
// parts, so the bins are (1 + i) times the real ones) and the gain, the
// bins' norm. The windows numpy has are checked against numpy's too (flat
// below 3 points, as ours). The form was a direct transform, seconds long
// at a few thousand points; now it is the transform of any length.
TEST(WindowCalculator, FrequencyFormOfAnyLengthIsNumpysTransform) {
  const struct {
    const char* Name;
    TWYExtendedWindowType Type;
    double Alpha;
    int Terms;
  } Types[] = {{"hann", xwtHanning, 0, 0},       {"hamming", xwtHamming, 0, 0}, {"bartlett", xwtBartlett, 0, 0},
               {"blackman", xwtBlackman, 0.16, 0}, {"kaiser", xwtKaiser, 0.3, 0}, {"flattop", xwtFlatTop, 0, 0},
               {"welch", xwtWelch, 0, 0},         {"cossum11", xwtCosSum, 0, 11}};
  const int Lengths[] = {1, 2, 3, 5, 7, 12, 33, 97, 1000, 1009, 1024, 2003, 4801};
  struct TResult {
    std::vector<double> Window, Bins, ComplexBins;
    double Gain = -1, ComplexGain = -1;
  };
  std::vector<TResult> Results;
  const std::filesystem::path Input =
      std::filesystem::temp_directory_path() / ("window-forms-" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream Out(Input);
    Out.precision(17);
    for (const auto& t : Types)
      for (int N : Lengths) {
        TResult r;
        r.Window.assign(N, 7.0);
        std::vector<Ipp64fc> Freq(N, {9, 9}), Cw(N, {7, 7}), CFreq(N, {9, 9});
        WYWindowCalculator::CalculateWindowForLength(false, t.Type, t.Terms, t.Alpha, r.Window.data(), N, r.Gain,
                                                     Freq.data());
        WYWindowCalculator::CalculateWindowForLength(true, t.Type, t.Terms, t.Alpha, Cw.data(), N, r.ComplexGain,
                                                     CFreq.data());
        r.Bins = Interleaved(Freq);
        r.ComplexBins = Interleaved(CFreq);
        Out << t.Name;
        for (double v : r.Window) Out << ' ' << v;
        Out << '\n';
        Results.push_back(std::move(r));
      }
  }
  const std::string Script = "import sys, numpy as np\n"
                             "F = {\"hann\": np.hanning, \"hamming\": np.hamming, \"bartlett\": np.bartlett,"
                             " \"blackman\": np.blackman}\n"
                             "for line in open(sys.argv[1]):\n"
                             "  t = line.split(); w = np.array([float(v) for v in t[1:]]); n = len(w)\n"
                             "  r = (F[t[0]](n) if n >= 3 else np.ones(n)) if t[0] in F else w\n"
                             "  print(\" \".join(repr(float(v)) for v in r))\n"
                             "  print(\" \".join(repr(float(v)) for z in np.fft.fft(w) / n for v in (z.real, z.imag)))\n";
  std::istringstream Reply(KVShell("/usr/bin/python3 -c '" + Script + "' " + Input.string()));
  std::filesystem::remove(Input);
  auto Row = [&Reply] {
    std::string Line;
    std::getline(Reply, Line);
    std::istringstream In(Line);
    std::vector<double> Values;
    for (double v; In >> v;) Values.push_back(v);
    return Values;
  };
  size_t i = 0;
  for (const auto& t : Types)
    for (int N : Lengths) {
      SCOPED_TRACE(std::string(t.Name) + " " + std::to_string(N));
      const TResult& r = Results[i++];
      const std::vector<double> Window = Row(), Bins = Row();
      ASSERT_EQ(Bins.size(), size_t(2 * N)) << "numpy (python3-numpy) answered no transform";
      EXPECT_TRUE(Near(r.Window, Window, 1e-12));
      EXPECT_TRUE(Near(r.Bins, Bins, 1e-12));
      // The cosine sum gives its real window's bins for complex factors too.
      const bool Own = t.Type == xwtCosSum;
      std::vector<double> ComplexBins(2 * N);
      double Norm = 0;
      for (int k = 0; k < N; ++k) {
        const double re = Bins[2 * k], im = Bins[2 * k + 1];
        ComplexBins[2 * k] = Own ? re : re - im;
        ComplexBins[2 * k + 1] = Own ? im : re + im;
        Norm += re * re + im * im;
      }
      EXPECT_TRUE(Near(r.ComplexBins, ComplexBins, 1e-12));
      EXPECT_NEAR(r.Gain, std::sqrt(Norm), 1e-12);
      EXPECT_NEAR(r.ComplexGain, std::sqrt(Own ? Norm : 2 * Norm), 1e-12);
    }
}

TEST(WindowCalculator, RectAndNoneGiveOnesAndUnitBinZero) {
  for (TWYExtendedWindowType t : {xwtRect, xwtNone})
    for (bool Complex : {false, true}) {
      const TWindowResult r = Window(Complex, t, 4);
      EXPECT_EQ(r.Factors, std::vector<double>(16, 1.0));
      std::vector<double> Bins(32, 0.0);
      Bins[0] = 1.0;
      if (Complex) Bins[1] = t == xwtNone ? 1.0 : 0.0; // (1 + 1i) in bin 0 when transformed
      EXPECT_TRUE(Near(r.Freq, Bins, 1e-15)) << int(t) << Complex;
      EXPECT_NEAR(r.Gain, Complex && t == xwtNone ? std::sqrt(2.0) : 1.0, 1e-15);
    }
}

TEST(WindowCalculator, HanningOfEightPointsIsConjugateSymmetricWithTheMeanInBinZero) {
  const TWindowResult r = Window(false, xwtHanning, 3);
  EXPECT_EQ(r.Factors.front(), 0.0);
  EXPECT_NEAR(r.Factors.back(), 0.0, 1e-16);
  double Mean = 0;
  for (double v : r.Factors) Mean += v / 8;
  EXPECT_NEAR(r.Freq[0], Mean, 1e-15);
  for (int k = 1; k < 8; ++k) {
    EXPECT_NEAR(r.Freq[2 * k], r.Freq[2 * (8 - k)], 1e-15);
    EXPECT_NEAR(r.Freq[2 * k + 1], -r.Freq[2 * (8 - k) + 1], 1e-15);
  }
}

TEST(WindowCalculator, OneAndTwoPointWindowsAreFlat) {
  for (TWYExtendedWindowType t : {xwtBartlett, xwtBlackman, xwtHamming, xwtHanning, xwtKaiser, xwtFlatTop, xwtWelch})
    for (int Order : {0, 1})
      for (bool Complex : {false, true}) {
        const TWindowResult r = Window(Complex, t, Order, 3.0);
        EXPECT_EQ(r.Factors, std::vector<double>(1u << Order, 1.0)) << int(t) << " " << Order;
        EXPECT_NEAR(r.Freq[0], 1.0, 1e-15);
        EXPECT_NEAR(r.Gain, Complex ? std::sqrt(2.0) : 1.0, 1e-15);
      }
}

TEST(WindowCalculator, OldWindowTypesMapToTheExtendedOnes) {
  std::vector<double> a(16), b(16);
  std::vector<Ipp64fc> fa(16), fb(16);
  double ga = 0, gb = 0;
  WYWindowCalculator::CalculateOldWindow(false, wtKaiser, 2.5, a.data(), 4, ga, fa.data());
  WYWindowCalculator::CalculateWindowForMult(false, xwtKaiser, 0, 2.5, b.data(), 4, gb, fb.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(ga, gb);
  a.assign(16, 3.0);
  ga = 42;
  WYWindowCalculator::CalculateOldWindow(false, static_cast<TWYWindowType>(6), 0, a.data(), 4, ga, fa.data());
  EXPECT_EQ(a, std::vector<double>(16, 3.0));
  EXPECT_EQ(ga, 42);
}

// ---------------------------------------------------------------------------

TEST(FilterTypes, EnumerationTexts) {
  const TTypeInfo* Window = TypeInfo<TWYWindowType>();
  EXPECT_EQ(WYEnumTypeToStrings(Window, true, false),
            (std::vector<String>{"Rect", "Bartlett", "Blackman", "Hamming", "Hanning", "Kaiser"}));
  EXPECT_EQ(WYEnumTypeToStrings(TypeInfo<TWYExtendedWindowType>(), true, true)[7], "Cos Sum");
  EXPECT_EQ(WYEnumTypeToStrings(TypeInfo<TWYFilterType>(), true, true),
            (std::vector<String>{"F I R", "I I R", "Biquad I I R"}));
  EXPECT_EQ(WYEnumTypeToStrings(TypeInfo<TWYFilterType>(), false, false)[0], "ftFIR");
  EXPECT_EQ(WYEnumValueToString(Window, 4), "wtHanning");
  EXPECT_EQ(WYEnumIndexFromIdent(Window, "wtHanning"), 4);
  EXPECT_EQ(WYEnumIndexFromIdent(Window, "wtUnknown"), 0);
  EXPECT_EQ(WYEnumIndexFromIdent(Window, "Hanning"), 0);
}

TEST(FilterTypes, OrderFromSize) {
  const std::pair<int32_t, int32_t> Cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 1},
                                               {4, 2}, {1024, 10}, {1500, 10}, {2048, 11}};
  for (const auto& [Size, Order] : Cases) EXPECT_EQ(WYGetOrderFromSize(Size), Order) << Size;
}

TEST(FilterTypes, PropertyGroups) {
  Ref<IChangeNotifyLock> Lock = TChangeNotifyLock::Create();
  int Changes = 0;
  Lock->AddChangeNotification([&] { ++Changes; });
  TWYDelayValue* Delay = TWYDelayValue::Create(nullptr, Lock, nullptr);
  EXPECT_EQ(Delay->Value(), 100);
  EXPECT_EQ(Delay->Mode(), dmMilliseconds);
  Delay->SetValue(-20);
  EXPECT_EQ(Delay->Value(), 0);
  Delay->SetValue(0);
  EXPECT_EQ(Changes, 1);
  Delay->Free();
  TWYCoordinateOffset* Offset = TWYCoordinateOffset::Create();
  EXPECT_EQ(Offset->CoordinateMode(), cmLeftTop);
  Offset->SetCX(-3);
  EXPECT_EQ(Offset->CX(), -3);
  Offset->Free();
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
}

// ---------------------------------------------------------------------------
// IIR design

namespace {

// Every expected root has its own actual root within ATol relative.
::testing::AssertionResult SameRoots(const std::vector<TWYComplex>& AActual, const std::vector<Ipp64fc>& AExpected,
                                     double ATol = 1e-9) {
  if (AActual.size() != AExpected.size())
    return ::testing::AssertionFailure() << "count " << AActual.size() << " != " << AExpected.size();
  std::vector<bool> Used(AActual.size(), false);
  for (const Ipp64fc& e : AExpected) {
    const TWYComplex ev(e.re, e.im);
    size_t Best = AActual.size();
    for (size_t i = 0; i < AActual.size(); ++i)
      if (!Used[i] && (Best == AActual.size() || std::abs(AActual[i] - ev) < std::abs(AActual[Best] - ev))) Best = i;
    if (std::abs(AActual[Best] - ev) > ATol * std::max(1.0, std::abs(ev)))
      return ::testing::AssertionFailure() << "root (" << e.re << ", " << e.im << ") nearest (" << AActual[Best].real()
                                           << ", " << AActual[Best].imag() << ")";
    Used[Best] = true;
  }
  return ::testing::AssertionSuccess();
}

struct TIIRCase {
  TWYIIRFilterType Proto;
  TWYDesignFilterType Type;
  int Order;
  double F1, F2;
  std::string Name;
};

std::vector<TIIRCase> IIRCases() {
  static const char* Protos[] = {"bessel", "butter", "cheby1"};
  static const char* Types[] = {"lowpass", "highpass", "bandpass", "bandstop"};
  const std::vector<double>& c = Design("iir_cases");
  std::vector<TIIRCase> r;
  for (size_t i = 0; i + 4 < c.size(); i += 5) {
    const int Order = static_cast<int>(c[i + 2]);
    r.push_back({static_cast<TWYIIRFilterType>(c[i]), static_cast<TWYDesignFilterType>(c[i + 1]), Order, c[i + 3],
                 c[i + 4],
                 std::string("iir_") + Protos[int(c[i])] + "_" + Types[int(c[i + 1])] + "_" + std::to_string(Order)});
  }
  return r;
}

constexpr double SR = 1000.0;

} // namespace

TEST(FilterDesign, PolesZerosAndTapsMatchScipy) {
  const std::vector<TIIRCase> Cases = IIRCases();
  ASSERT_EQ(Cases.size(), 21u);
  for (const TIIRCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    TWYDesignedIIRbase* d = TWYDesignedIIRbase::Create();
    d->SetOrder(c.Order);
    d->SetWindow(c.Proto);
    d->SetFreq1(c.F1 / SR);
    d->SetFreq2(c.F2 / SR);
    d->SetDesignFilterType(c.Type);
    d->Calculate();
    EXPECT_TRUE(SameRoots(d->Zplane().Poles, Complex(Design(c.Name + "_poles"))));
    EXPECT_TRUE(SameRoots(d->Zplane().Zeros, Complex(Design(c.Name + "_zeros"))));
    // Polynomials: relative to the largest coefficient (high orders are ill-conditioned).
    const std::vector<double>& y = Design(c.Name + "_y");
    double Scale = 0;
    for (double v : y) Scale = std::max(Scale, std::fabs(v));
    EXPECT_EQ(d->NumTaps(), static_cast<int32_t>(y.size()));
    EXPECT_TRUE(Near(d->Ycoeffs(), y, 1e-9 * Scale));
    EXPECT_TRUE(Near(d->Xcoeffs(), Design(c.Name + "_x"), 1e-9 * Scale));
    d->Free();
  }
}

// The direct form keeps scipy's gain (band-pass centre and even-order Chebyshev included).
TEST(FilterDesign, DirectFormResponseIsTheScipyResponse) {
  for (const TIIRCase& c : IIRCases()) {
    SCOPED_TRACE(c.Name);
    Ref<IWYFilterInfo> Info = WYFilterCalc(ftIIR, c.Type, c.Order, c.F1, c.F2, SR, wtRect, c.Proto, 0);
    std::vector<double> Mag, Phase;
    Info->GetResponse(Mag, Phase);
    EXPECT_EQ(Phase.size(), 129u);
    EXPECT_TRUE(Near(Mag, Design(c.Name + "_mag"), 1e-8));
    // The taps are the x coefficients followed by the y coefficients.
    const std::vector<double> Taps = Info->GetTaps();
    const std::vector<double>& y = Design(c.Name + "_y");
    ASSERT_EQ(Taps.size(), 2 * y.size());
    EXPECT_EQ(Taps[y.size()], -1.0);
  }
}

TEST(FilterDesign, BiquadSectionsCascadeToTheScipyResponse) {
  for (const TIIRCase& c : IIRCases()) {
    if (c.Proto == iirBessel || c.Order % 2) continue;
    SCOPED_TRACE(c.Name);
    Ref<IWYFilterInfo> Info = WYFilterCalc(ftBiquadIIR, c.Type, c.Order, c.F1, c.F2, SR, wtRect, c.Proto, 0);
    const std::vector<double> Taps = Info->GetTaps();
    const size_t Sections = (c.Type >= fdftBandPass) ? c.Order : c.Order / 2;
    ASSERT_EQ(Taps.size(), 6 * Sections);
    // A band pass: high-pass sections (zeros at DC) for the lower half of the
    // poles, low-pass sections (zeros at Nyquist) for the upper half.
    double highestOfHighPass = -1, lowestOfLowPass = 4;
    size_t highPass = 0;
    for (size_t k = 0; k < Sections; ++k) {
      const double* s = &Taps[6 * k];
      EXPECT_EQ(s[3], 1.0);
      if (c.Type == fdftBandPass) {
        EXPECT_EQ(s[2], s[0]);
        EXPECT_DOUBLE_EQ(std::fabs(s[1]), 2 * s[0]);
        const double angle = std::fabs(std::arg((-s[4] + std::sqrt(TWYComplex(s[4] * s[4] - 4 * s[5]))) / 2.0));
        if (s[1] < 0) highPass++, highestOfHighPass = std::max(highestOfHighPass, angle);
        else lowestOfLowPass = std::min(lowestOfLowPass, angle);
      } else if (c.Type == fdftLowPass) {
        EXPECT_DOUBLE_EQ(s[1], 2 * s[0]);
      }
    }
    if (c.Type == fdftBandPass) {
      EXPECT_EQ(highPass, Sections / 2);
      EXPECT_LE(highestOfHighPass, lowestOfLowPass);
    }
    std::vector<double> Mag, Phase;
    Info->GetResponse(Mag, Phase);
    EXPECT_TRUE(Near(Mag, Design(c.Name + "_smag"), 1e-8));
  }
}

TEST(FilterDesign, EdgeCases) {
  // Order 0 passes through: one tap in each array.
  TWYDesignedIIRbase* d = TWYDesignedIIRbase::Create();
  d->SetOrder(0);
  d->SetFreq1(0.1);
  d->Calculate();
  EXPECT_EQ(d->Xcoeffs(), std::vector<double>{1.0});
  EXPECT_EQ(d->Ycoeffs(), std::vector<double>{-1.0});
  // Band-pass of order 3 is designed as order 4: 9 taps per array.
  d->SetOrder(3);
  d->SetDesignFilterType(fdftBandPass);
  d->SetFreq2(0.2);
  d->Calculate();
  EXPECT_EQ(d->NumTaps(), 9);
  EXPECT_EQ(d->Zplane().Poles.size(), 8u);
  // A ripple of 0.5 dB (or 0) designs with -1 dB.
  d->SetOrder(4);
  d->SetDesignFilterType(fdftLowPass);
  d->SetWindow(iirChebyshev);
  d->SetRipple(0.5f);
  d->Calculate();
  EXPECT_EQ(d->Ripple(), -1.0f);
  const std::vector<double> Half = d->Xcoeffs();
  d->SetRipple(-1.0f);
  d->Calculate();
  EXPECT_EQ(d->Xcoeffs(), Half);
  // A Bessel order beyond the table has no prototype poles (pass-through).
  d->SetWindow(iirBessel);
  d->SetOrder(12);
  d->Calculate();
  EXPECT_TRUE(d->Zplane().Poles.empty());
  EXPECT_EQ(d->NumTaps(), 13);
  EXPECT_EQ(d->Xcoeffs().back(), 1.0);
  d->Free();

  // Biquad: order 1 and 20 design as 2 and 16; Bessel comes out as Butterworth.
  const std::pair<int, size_t> Orders[] = {{1, 1}, {20, 8}, {5, 3}};
  for (const auto& [Order, Sections] : Orders)
    EXPECT_EQ(WYFilterCalc(ftBiquadIIR, fdftLowPass, Order, 100, 0, SR, wtRect, iirButterworth, 0)->GetTaps().size(),
              6 * Sections);
  EXPECT_EQ(WYFilterCalc(ftBiquadIIR, fdftHighPass, 6, 100, 0, SR, wtRect, iirBessel, 0)->GetTaps(),
            WYFilterCalc(ftBiquadIIR, fdftHighPass, 6, 100, 0, SR, wtRect, iirButterworth, 0)->GetTaps());
  // A Butterworth direct-form low-pass of order 2: 3 taps each, unit gain at DC.
  Ref<IWYFilterInfo> Two = WYFilterCalc(ftIIR, fdftLowPass, 2, 50, 0, SR, wtRect, iirButterworth, 0);
  const std::vector<double> t = Two->GetTaps();
  ASSERT_EQ(t.size(), 6u);
  EXPECT_NEAR((t[0] + t[1] + t[2]) / -(t[3] + t[4] + t[5]), 1.0, 1e-12);

  try {
    WYFilterCalc(static_cast<TWYFilterType>(3), fdftLowPass, 2, 50, 0, SR, wtRect, iirBessel, 0);
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(String(e.what()).rfind("Unkonwn filter type (WYWindowFilter, line ", 0), 0u) << e.what();
  }
}

// ---------------------------------------------------------------------------
// FIR design

TEST(FilterDesign, FIRTapsAndResponseMatchTheFormulas) {
  const std::vector<double>& c = Design("fir_cases");
  ASSERT_EQ(c.size(), 14u * 6);
  for (size_t i = 0; i < c.size() / 6; ++i) {
    const double* r = &c[6 * i];
    SCOPED_TRACE("fir case " + std::to_string(i));
    Ref<IWYFilterInfo> Info =
        WYFilterCalc(ftFIR, static_cast<TWYDesignFilterType>(r[0]), static_cast<int32_t>(r[1]), r[2], r[3], SR,
                     static_cast<TWYWindowType>(r[4]), iirBessel, r[5]);
    const std::string Name = "fir_" + std::to_string(i);
    EXPECT_TRUE(Near(Info->GetTaps(), Design(Name + "_taps"), 1e-12));
    std::vector<double> Mag, Phase;
    Info->GetResponse(Mag, Phase);
    EXPECT_TRUE(Near(Mag, Design(Name + "_mag"), 1e-10));
  }
}

TEST(FilterDesign, FIREdgeCases) {
  // Orders 4 and 5 both give 5 taps; orders 0 and 1 give the single tap f.
  const std::pair<int, size_t> Lengths[] = {{4, 5}, {5, 5}, {0, 1}, {1, 1}, {-3, 1}};
  for (const auto& [Order, Taps] : Lengths) {
    const std::vector<double> h = WYRealLowPassCalc(Order, 100, SR, wtHamming, 0);
    ASSERT_EQ(h.size(), Taps) << Order;
    if (Taps == 1) {
      EXPECT_EQ(h[0], 0.2);
    }
  }
  // Cut-off at half the sample rate: the centre tap 1, the others 0 up to rounding.
  const std::vector<double> Nyquist = WYRealLowPassCalc(10, 500, SR, wtRect, 0);
  for (size_t i = 0; i < Nyquist.size(); ++i) EXPECT_NEAR(Nyquist[i], i == 5 ? 1.0 : 0.0, 1e-15);
  // Frequencies above half the sample rate are not clamped.
  EXPECT_EQ(WYRealLowPassCalc(0, 600, SR, wtRect, 0)[0], 1.2);
  // High-pass with cut-off 0: a single centre tap 1.
  const std::vector<double> Through = WYRealHighPassCalc(8, 0, SR, wtHamming, 0);
  for (size_t i = 0; i < Through.size(); ++i) EXPECT_EQ(Through[i], i == 4 ? 1.0 : 0.0);
  // A zero normalising value leaves the taps undivided, also when rounding
  // leaves it a hair above zero (cut-off at half the sample rate, M even):
  // the taps stay the rounding residue instead of being blown up.
  EXPECT_EQ(WYRealHighPassCalc(0, 500, SR, wtRect, 0), std::vector<double>{0.0});
  for (int Order : {4, 8, 20})
    for (TWYWindowType Window : {wtRect, wtHamming, wtKaiser})
      for (double v : WYRealHighPassCalc(Order, 500, SR, Window, 3.0)) EXPECT_NEAR(v, 0.0, 1e-15) << Order;
  for (double v : WYRealBandStopCalc(8, 0, 500, SR, wtRect, 0)) EXPECT_NEAR(v, 0.0, 1e-15);
}

// A high pass or band stop of order 1 is the single tap 1: it passes the
// input on, with phase 0. Its phase came out 0 / 0, NaN at every point, and
// the preview's phase page stayed empty (the taps base's response gives 0).
TEST(FilterDesign, ASingleTapOfOneHasPhaseZeroAtEveryPoint) {
  for (TWYDesignFilterType Type : {fdftHighPass, fdftBandStop}) {
    Ref<IWYFilterInfo> Info = WYFilterCalc(ftFIR, Type, 1, 100, 200, SR, wtHamming, iirButterworth, 0);
    ASSERT_EQ(Info->GetTaps(), std::vector<double>{1.0});
    std::vector<double> Mag, Phase;
    Info->GetResponse(Mag, Phase);
    ASSERT_EQ(Phase.size(), 257u);
    for (size_t i = 0; i < Phase.size(); ++i) {
      ASSERT_EQ(Phase[i], 0.0) << i;
      ASSERT_EQ(Mag[i], 1.0) << i;
    }
  }
}

// The high pass and the band stop have a gain of 1 at half the sample rate
// for every length. With an odd half length M the centre's 1 was counted
// with the wrong sign: a high pass of order 7 at 400 Hz had a pass band at
// -7 dB, one of order 10 at -2.7 dB.
TEST(FilterDesign, HighPassAndBandStopHaveAGainOfOneAtHalfTheRateForEveryLength) {
  auto NyquistGain = [](const std::vector<double>& h) {
    double g = 0;
    for (size_t i = 0; i < h.size(); ++i) g += (i % 2) ? -h[i] : h[i];
    return std::fabs(g);
  };
  for (int32_t Order = 2; Order <= 24; ++Order)
    for (TWYWindowType Window : {wtRect, wtHamming, wtHanning, wtKaiser}) {
      SCOPED_TRACE("order " + std::to_string(Order) + ", window " + std::to_string(int(Window)));
      for (double Cutoff : {100.0, 250.0, 400.0})
        EXPECT_NEAR(NyquistGain(WYRealHighPassCalc(Order, Cutoff, SR, Window, 3.0)), 1.0, 1e-12) << Cutoff;
      EXPECT_NEAR(NyquistGain(WYRealBandStopCalc(Order, 100, 250, SR, Window, 3.0)), 1.0, 1e-12);
    }
}

// A band stop whose high edge lies just below half the sample rate (where the
// filters move an edge past it) has almost no gain there; scaled to 1 at that
// point, its taps were hundreds of times too large and DC came out 60 dB up.
// Its pass band is at DC: the taps are scipy's firwin, which scales there.
TEST(FilterDesign, ABandStopReachingHalfTheRateIsScaledToOneAtDcAsFirwinIs) {
  const std::vector<double>& c = Design("firwin_stop_cases");
  ASSERT_EQ(c.size(), 4u * 4);
  for (size_t i = 0; i < c.size() / 4; ++i) {
    const double* r = &c[4 * i];
    SCOPED_TRACE("case " + std::to_string(i));
    const std::vector<double> h =
        WYRealBandStopCalc(static_cast<int32_t>(r[0]), r[1], r[2], SR, static_cast<TWYWindowType>(r[3]), 0);
    EXPECT_TRUE(Near(h, Design("firwin_stop_" + std::to_string(i)), 1e-12));
    double Dc = 0;
    for (double v : h) Dc += v;
    EXPECT_NEAR(Dc, 1.0, 1e-12);
  }
}

TEST(FilterDesign, BiquadSectionsPairConjugatesLastPairFirstEachWithUnitGain) {
  for (TWYDesignFilterType Type : {fdftLowPass, fdftHighPass, fdftBandPass, fdftBandStop}) {
    SCOPED_TRACE(int(Type));
    TWYDesignedIIRbiquad* d = TWYDesignedIIRbiquad::Create();
    d->SetOrder(6);
    d->SetWindow(iirChebyshev);
    d->SetFreq1(0.1);
    d->SetFreq2(0.2);
    d->SetDesignFilterType(Type);
    d->Calculate();
    const std::vector<TWYComplex>& p = d->Zplane().Poles;
    const size_t Sections = p.size() / 2;
    ASSERT_EQ(d->Xcoeffs().size(), 3 * Sections);
    EXPECT_EQ(d->NumTaps(), static_cast<int32_t>(3 * Sections));
    for (size_t k = 0; k < Sections; ++k) {
      EXPECT_NEAR(std::abs(p[2 * k] - std::conj(p[2 * k + 1])), 0.0, 1e-12) << k;
      // Section k of the list holds pole pair Sections - 1 - k.
      const size_t j = Sections - 1 - k;
      const double* a = &d->Ycoeffs()[3 * k];
      const double* b = &d->Xcoeffs()[3 * k];
      EXPECT_NEAR(a[1], -(p[2 * j] + p[2 * j + 1]).real(), 1e-12);
      EXPECT_NEAR(a[2], (p[2 * j] * p[2 * j + 1]).real(), 1e-12);
      auto H = [&](TWYComplex z) {
        const TWYComplex zi = 1.0 / z;
        return (b[0] + b[1] * zi + b[2] * zi * zi) / (a[0] + a[1] * zi + a[2] * zi * zi);
      };
      const TWYComplex Ref[] = {H(1.0), H(-1.0), H(std::polar(1.0, 3.14159265358979323846 * 0.3)),
                                std::sqrt(H(1.0) * H(-1.0))};
      EXPECT_NEAR(std::abs(Ref[Type]), 1.0, 1e-12);
    }
    d->Free();
  }
}

// A band 0.01 Hz wide at 1000 Hz on a stream of 100000 samples a second
// (FreqLow at or above FreqHigh, corrected to 0.99999 of it) crowds each
// pole within 1e-7 of others: the pole taking the first of those as its
// sibling made sections of two unrelated poles, whose taken real parts put a
// pole outside the unit circle at order 16 (the output grew to 1e124 within
// 4000 samples) and a gain of 1e-14 at the band at order 6. Each section now
// holds a pole and its conjugate, inside the unit circle, and the cascade is
// scipy's design (fixtures: |H|^2 of iirfilter's poles and zeros under the
// sections' gain convention).
TEST(FilterDesign, BiquadSectionsOfABandANarrowAsTheCorrectionMakesAreScipysDesign) {
  const std::vector<double>& w = Design("narrow_w");
  for (const char* proto : {"butter", "cheby1"})
    for (TWYDesignFilterType type : {fdftBandPass, fdftBandStop})
      for (int order : {2, 6, 16}) {
        const std::string name = std::string("narrow_") + proto + (type == fdftBandPass ? "_bandpass_" : "_bandstop_") +
                                 std::to_string(order);
        SCOPED_TRACE(name);
        const TWYIIRFilterType p = std::string(proto) == "butter" ? iirButterworth : iirChebyshev;
        const std::vector<double> taps =
            WYFilterCalc(ftBiquadIIR, type, order, 1000 * 0.99999, 1000, 100000, wtRect, p, 0)->GetTaps();
        ASSERT_EQ(taps.size(), 6u * size_t(order));
        for (size_t q = 0; q < taps.size(); q += 6) {
          // 1 + a1 z^-1 + a2 z^-2 has both roots inside the unit circle.
          const double a1 = taps[q + 4], a2 = taps[q + 5];
          EXPECT_TRUE(std::fabs(a2) < 1 && std::fabs(a1) < 1 + a2) << "section " << q / 6 << ": " << a1 << " " << a2;
        }
        const std::vector<double>& expected = Design(name + "_mag");
        ASSERT_EQ(expected.size(), w.size());
        double worst = 0;
        for (size_t i = 0; i < w.size(); ++i) {
          const TWYComplex zi = std::polar(1.0, -w[i]);
          TWYComplex H = 1.0;
          for (size_t q = 0; q < taps.size(); q += 6)
            H *= (taps[q] + taps[q + 1] * zi + taps[q + 2] * zi * zi) /
                 (taps[q + 3] + taps[q + 4] * zi + taps[q + 5] * zi * zi);
          worst = std::max(worst, std::fabs(std::norm(H) - expected[i]));
        }
        EXPECT_LT(worst, 1e-6);
      }
}
