// The package's primitive entries: each built-in against numpy/scipy values
// (fixtures/make_fixtures.py) or small hand cases, and the binding rule: one
// look-up per entry, built-in where the library lacks the export, bound once.
#include "WavoryTestSupport.h"

#include "KVIPPSLoader.h"
#include "KVPrimitives.h"
#include "WYDispatcher.h"
#include "WYHilbertDispatcher.h"

#include <cmath>

namespace Korvane::WavoryTest {
namespace {

namespace D = WYDispatcher;

std::vector<Ipp64fc> Cx(const std::vector<double>& v) { return Complex(v); }

// ---------------------------------------------------------------------------
// Binding

const char* GMissing = "";
// Supplies a distinct address for each table position. The bytes are never read or called; the
// test just compares addresses. A table may have at most 64 entries, and the larger one here has
// 31.
char GFakeExports[64];
// The lookup handed to Bind is a plain function pointer that receives just a name, so the table it
// searches has to be reachable through globals. GEntries, GCount and GMissing must be set before
// Bind is called.
const TKVIPPEntry* GEntries = nullptr;
size_t GCount = 0;
// Plays the library: entry i of the current table resolves to the address of GFakeExports[i]. The
// name in GMissing, and a name outside the table, resolve to null.
void* FakeLookup(const String& AName) {
  if (AName == GMissing) return nullptr;
  for (size_t i = 0; i < GCount; ++i)
    if (AName == GEntries[i].Name) return &GFakeExports[i];
  return nullptr;
}

// Describes one dispatcher through its own functions, with the names it is expected to bind listed
// in order.
struct TUnit {
  const char* Name;
  // Returns the first entry of the table and writes the number of entries through the reference.
  const TKVIPPEntry* (*Entries)(size_t&);
  void (*Bind)(TKVIPPLookup);
  void (*Initialize)();
  std::vector<String> Names;
  // Has to be one of Names, otherwise the test would never see an entry fall back to its built-in.
  const char* Missing;
};

TEST(Dispatchers, AFakeLibraryLackingOneExportBindsThatEntryToTheBuiltInAndASecondInitialisationBindsNothing) {
  const std::vector<TUnit> units = {
      {"WYDispatcher", &D::Entries, &D::BindEntries, &D::Initialize,
       {"ippsCartToPolar_64fc", "ippsRandGauss_Direct_64f", "ippsCplxToReal_64fc", "ippsTone_Direct_64f",
        "ippsTriangle_Direct_64f", "ippsThreshold_LTValGTVal_64f_I", "ippsPolarToCart_64fc", "ippsConj_64fc",
        "ippsConjFlip_64fc", "ippsWTHaarFwd_64f", "ippsWTHaarInv_64f", "ippsFilterMedian_64f", "ippsCopy_64fc",
        "ippsMove_64fc", "ippsDFTFwd_CToC_64fc", "ippsDFTFwd_RToCCS_64f", "ippsDFTInitAlloc_C_64fc",
        "ippsDFTInitAlloc_R_64f", "ippsDFTFree_C_64fc", "ippsDFTFree_R_64f", "ippsDFTInv_CCSToR_64f",
        "ippsDFTInv_CToC_64fc", "ippsDCTFwdFree_64f", "ippsDCTFwdInitAlloc_64f", "ippsDCTFwd_64f",
        "ippsDCTInvFree_64f", "ippsDCTInvInitAlloc_64f", "ippsDCTInv_64f", "ippsGoertz_64fc", "ippsAbs_64f",
        "ippsVectorRamp_64f"},
       "ippsGoertz_64fc"},
      {"WYHilbertDispatcher", &WYHilbertDispatcher::Entries, &WYHilbertDispatcher::BindEntries,
       &WYHilbertDispatcher::Initialize,
       {"ippsHilbert_32f32fc", "ippsHilbertInitAlloc_32f32fc", "ippsHilbertFree_32f32fc"},
       "ippsHilbertInitAlloc_32f32fc"}};
  for (const TUnit& unit : units) {
    SCOPED_TRACE(unit.Name);
    // Fills GCount as well as GEntries, which FakeLookup reads during the Bind below.
    GEntries = unit.Entries(GCount);
    // Stops here on a different count, because the loops below index Names with positions up to
    // GCount.
    ASSERT_EQ(GCount, unit.Names.size());
    for (size_t i = 0; i < GCount; ++i) {
      EXPECT_EQ(String(GEntries[i].Name), unit.Names[i]) << "binding order";
      EXPECT_NE(GEntries[i].Fallback, nullptr) << "every entry has a built-in";
    }
    GMissing = unit.Missing;
    unit.Bind(&FakeLookup);
    // Had this bound again, the variables would have lost the addresses from FakeLookup, and the
    // comparison that follows would fail.
    unit.Initialize(); // the package initialised again: binds nothing
    for (size_t i = 0; i < GCount; ++i) {
      const bool missing = unit.Names[i] == unit.Missing;
      // Variable points to the function pointer that callers go through. With ippsGoertz_64fc
      // withheld, position 28 must hold its built-in while position 29, ippsAbs_64f, holds the
      // address of GFakeExports[29].
      EXPECT_EQ(*GEntries[i].Variable, missing ? GEntries[i].Fallback : static_cast<void*>(&GFakeExports[i]))
          << GEntries[i].Name;
    }
    // Puts usable routines back. Later tests in the same process call through these variables,
    // which would otherwise still point into a char array.
    unit.Bind(&GetIPPSProcAddress);
    // Without the libraries each look-up has to end at the built-in. With them the addresses are
    // unknown here, so nothing is compared.
    if (!KVIPPSLoader::CheckIPPSDLLs()) {
      for (size_t i = 0; i < GCount; ++i) EXPECT_EQ(*GEntries[i].Variable, GEntries[i].Fallback);
    }
  }
  size_t n = 0;
  const TKVIPPEntry* e = D::Entries(n);
  // Position 29 is ippsAbs_64f in the name list above; a change in binding order moves this index
  // too.
  EXPECT_EQ(e[29].Fallback, reinterpret_cast<void*>(&KVPrimitives::ippsAbs_64f)) << "the runtime's routine";
}

// ---------------------------------------------------------------------------
// Built-ins against numpy / scipy

TEST(BuiltIns, DftOfAnyLengthAgainstNumpyInBothFormsAndEveryScaling) {
  // Covers the trivial length, a small even one, an odd prime, a composite that is no power of
  // two, and a power of two.
  for (int n : {1, 2, 7, 1000, 1024}) {
    SCOPED_TRACE(n);
    const std::vector<Ipp64fc> x = Cx(Fx("dft_c_in_" + std::to_string(n)));
    const std::vector<double> X = Fx("dft_c_out_" + std::to_string(n));
    struct TScale {
      int Flag;
      double Fwd, Inv;
    };
    // Each row gives the factor a flag applies in either direction. For n = 1000, dividing the
    // forward transform by n means 0.001 and then 1; dividing by the square root means about
    // 0.0316 both ways.
    for (TScale s : {TScale{IPP_FFT_NODIV_BY_ANY, 1, 1}, TScale{IPP_FFT_DIV_FWD_BY_N, 1.0 / n, 1},
                     TScale{IPP_FFT_DIV_INV_BY_N, 1, 1.0 / n},
                     TScale{IPP_FFT_DIV_BY_SQRTN, 1 / std::sqrt(double(n)), 1 / std::sqrt(double(n))}}) {
      SCOPED_TRACE(s.Flag);
      IppsDFTSpec_C_64fc* setup = nullptr;
      ASSERT_EQ(D::ippsDFTInitAlloc_C_64fc(&setup, n, s.Flag, ippAlgHintNone), ippStsNoErr);
      std::vector<Ipp64fc> y(n), back(n);
      ASSERT_EQ(D::ippsDFTFwd_CToC_64fc(x.data(), y.data(), setup, nullptr), ippStsNoErr);
      std::vector<double> expected = X;
      // The stored spectrum is unscaled, so the expected values take on the flag's forward factor
      // here.
      for (double& v : expected) v *= s.Fwd;
      EXPECT_TRUE(Near(Interleaved(y), expected, 1e-10));
      ASSERT_EQ(D::ippsDFTInv_CToC_64fc(y.data(), back.data(), setup, nullptr), ippStsNoErr);
      std::vector<double> original = Interleaved(x);
      // An unscaled forward and inverse pair multiplies the input by n. For n = 7 without division
      // the result is 7 times x; with any of the other three flags the factors cancel to 1.
      for (double& v : original) v *= n * s.Fwd * s.Inv;
      EXPECT_TRUE(Near(Interleaved(back), original, 1e-10));
      D::ippsDFTFree_C_64fc(setup);
    }
    // Real input, CCS output: bins 0 .. n div 2.
    const std::vector<double> r = Fx("dft_r_in_" + std::to_string(n));
    IppsDFTSpec_R_64f* rsetup = nullptr;
    // Dividing on the inverse leaves the forward result comparable with the unscaled fixture and
    // brings the inverse back to r itself.
    ASSERT_EQ(D::ippsDFTInitAlloc_R_64f(&rsetup, n, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNoErr);
    // CCS holds n div 2 + 1 complex bins as pairs of doubles: 8 values for n = 7, 1002 for n =
    // 1000, and 2 for n = 1.
    std::vector<double> ccs(2 * (n / 2 + 1)), rback(n);
    ASSERT_EQ(D::ippsDFTFwd_RToCCS_64f(r.data(), ccs.data(), rsetup, nullptr), ippStsNoErr);
    EXPECT_TRUE(Near(ccs, Fx("dft_r_out_" + std::to_string(n)), 1e-10));
    ASSERT_EQ(D::ippsDFTInv_CCSToR_64f(ccs.data(), rback.data(), rsetup, nullptr), ippStsNoErr);
    EXPECT_TRUE(Near(rback, r, 1e-10));
    D::ippsDFTFree_R_64f(rsetup);
  }
  IppsDFTSpec_C_64fc* setup = nullptr;
  EXPECT_EQ(D::ippsDFTInitAlloc_C_64fc(&setup, 0, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsSizeErr);
  EXPECT_EQ(D::ippsDFTInitAlloc_C_64fc(&setup, 8, 3, ippAlgHintNone), ippStsFftFlagErr);
}

// A length the transforms cannot take is a size error at once, in both forms,
// and leaves the caller's set-up record pointer as it was.
TEST(BuiltIns, DftLongerThanTheTransformsTakeIsASizeErrorAtOnce) {
  // Lengths run from 67108865 to 2147483647. From (1 << 30) + 1 upwards twice the length no longer
  // fits a 32-bit int, so a size computed that way must not slip past the check.
  for (int n : {(1 << 26) + 1, (1 << 27) + 1, 1 << 28, (1 << 30) + 1, INT32_MAX}) {
    SCOPED_TRACE(n);
    IppsDFTSpec_C_64fc* setup = nullptr;
    ASSERT_EQ(D::ippsDFTInitAlloc_C_64fc(&setup, n, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsSizeErr);
    EXPECT_EQ(setup, nullptr);
    IppsDFTSpec_R_64f* rsetup = nullptr;
    ASSERT_EQ(D::ippsDFTInitAlloc_R_64f(&rsetup, n, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsSizeErr);
    EXPECT_EQ(rsetup, nullptr);
  }
}

TEST(BuiltIns, OrthonormalDctAndItsInverseAgainstScipy) {
  for (int n : {1, 7, 8, 1000}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = Fx("dct_in_" + std::to_string(n));
    IppsDCTFwdSpec_64f* fwd = nullptr;
    IppsDCTInvSpec_64f* inv = nullptr;
    ASSERT_EQ(D::ippsDCTFwdInitAlloc_64f(&fwd, n, ippAlgHintNone), ippStsNoErr);
    ASSERT_EQ(D::ippsDCTInvInitAlloc_64f(&inv, n, ippAlgHintNone), ippStsNoErr);
    std::vector<double> y(n), z(n);
    D::ippsDCTFwd_64f(x.data(), y.data(), fwd, nullptr);
    EXPECT_TRUE(Near(y, Fx("dct_out_" + std::to_string(n)), 1e-10));
    // The inverse is fed x and not y, and has its own fixture, so a scaling error shared by both
    // directions cannot cancel out.
    D::ippsDCTInv_64f(x.data(), z.data(), inv, nullptr);
    EXPECT_TRUE(Near(z, Fx("idct_out_" + std::to_string(n)), 1e-10));
    D::ippsDCTFwdFree_64f(fwd);
    D::ippsDCTInvFree_64f(inv);
  }
}

TEST(BuiltIns, AnalyticSignalInSinglePrecisionAgainstScipyHilbert) {
  for (int n : {7, 1000, 1024}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = Fx("hilbert_in_" + std::to_string(n));
    // The routine works in single precision, so the input is rounded to float first. That is why
    // the tolerance below is 1e-5 where the double precision tests use 1e-10.
    std::vector<float> in(x.begin(), x.end());
    std::vector<Ipp32fc> out(n);
    IppsHilbertSpec_32f32fc* setup = nullptr;
    ASSERT_EQ(ippsHilbertInitAlloc_32f32fc(&setup, n, ippAlgHintNone), ippStsNoErr);
    ASSERT_EQ(ippsHilbert_32f32fc(in.data(), out.data(), setup), ippStsNoErr);
    ippsHilbertFree_32f32fc(setup);
    std::vector<double> got;
    // Flattens each value to real part, then imaginary part, the order in which the fixture stores
    // them.
    for (const Ipp32fc& v : out) got.insert(got.end(), {double(v.re), double(v.im)});
    EXPECT_TRUE(Near(got, Fx("hilbert_out_" + std::to_string(n)), 1e-5));
  }
}

TEST(BuiltIns, MedianOfACentredWindowWithTheEdgesRepeatedAgainstScipy) {
  const std::vector<double> x = Fx("median_in");
  struct TCase {
    int Mask;
    const char* Expected;
  };
  // Mask 4 is compared with the result for 3: an even window is taken as the next smaller odd one,
  // so that it has a centre.
  for (TCase c : {TCase{1, "median_out_1"}, TCase{3, "median_out_3"}, TCase{4, "median_out_3"},
                  TCase{5, "median_out_5"}, TCase{9, "median_out_9"}}) {
    SCOPED_TRACE(c.Mask);
    std::vector<double> y(x.size());
    ASSERT_EQ(D::ippsFilterMedian_64f(x.data(), y.data(), int(x.size()), c.Mask), ippStsNoErr);
    // Exact equality holds because a median over an odd window picks one of the input values and
    // does no arithmetic.
    EXPECT_EQ(y, Fx(c.Expected));
  }
}

TEST(BuiltIns, GoertzelGivesOneDftBinAtARelativeFrequencyInZeroToOne) {
  const std::vector<Ipp64fc> x = Cx(Fx("goertz_in"));
  // Kept as text because the same characters name the fixture; std::to_string(0.1) would give
  // 0.100000 and a different name.
  for (const char* f : {"0.0", "0.1", "0.37", "0.99"}) {
    SCOPED_TRACE(f);
    Ipp64fc v{};
    // With 100 samples a relative frequency of 0.37 is bin 37, so the bins tested are 0, 10, 37
    // and 99.
    ASSERT_EQ(D::ippsGoertz_64fc(x.data(), 100, &v, std::stod(f)), ippStsNoErr);
    EXPECT_TRUE(Near({v.re, v.im}, Fx(std::string("goertz_out_") + f), 1e-10));
  }
  Ipp64fc v{};
  // The range includes 0, accepted above, but excludes 1.
  EXPECT_EQ(D::ippsGoertz_64fc(x.data(), 100, &v, 1.0), ippStsRelFreqErr);
  EXPECT_EQ(D::ippsGoertz_64fc(x.data(), 100, &v, -0.1), ippStsRelFreqErr);
}

// ---------------------------------------------------------------------------
// Built-ins by hand

TEST(BuiltIns, ToneIsACosineOfTheRunningPhaseAndFailsOutsideItsDomain) {
  std::vector<double> y(4);
  double phase = 0;
  // A quarter cycle per sample puts the angles at 0, 90, 180 and 270 degrees, giving 2, 0, -2, 0.
  // The phase is passed by address and comes back advanced by the samples written, wrapped after a
  // full turn.
  ASSERT_EQ(D::ippsTone_Direct_64f(y.data(), 4, 2.0, 0.25, &phase, ippAlgHintNone), ippStsNoErr);
  EXPECT_TRUE(Near(y, {2, 0, -2, 0}, 1e-12));
  EXPECT_NEAR(phase, 0.0, 1e-12) << "a whole cycle";
  phase = 3.14159265358979323846 / 2;
  // Starts at 90 degrees and moves 45 per sample: the cosines are 0 and -sqrt(0.5), and two steps
  // leave the phase at 180 degrees.
  D::ippsTone_Direct_64f(y.data(), 2, 1.0, 0.125, &phase, ippAlgHintNone);
  EXPECT_TRUE(Near({y[0], y[1]}, {0, -std::sqrt(0.5)}, 1e-12)) << "phase relative to the cosine";
  EXPECT_NEAR(phase, 3.14159265358979323846, 1e-12);
  struct TCase {
    double Magn, Freq;
    IppStatus Status;
  };
  // Magnitude must be above zero, and the relative frequency must be at least 0 and below 0.5. The
  // tone and the triangle share these limits and their status codes.
  for (TCase c : {TCase{0, 0.1, ippStsToneMagnErr}, TCase{1, 0.5, ippStsToneFreqErr}, TCase{1, -0.1, ippStsToneFreqErr}}) {
    phase = 0;
    EXPECT_EQ(D::ippsTone_Direct_64f(y.data(), 4, c.Magn, c.Freq, &phase, ippAlgHintNone), c.Status);
    EXPECT_EQ(D::ippsTriangle_Direct_64f(y.data(), 4, c.Magn, c.Freq, 0, &phase), c.Status);
  }
}

TEST(BuiltIns, TriangleSquareRampThresholdAndHaar) {
  std::vector<double> y(8);
  double phase = 0;
  // One cycle takes 8 samples, so the wave falls from 4 to -4 in four steps of 2 and climbs back
  // the same way.
  ASSERT_EQ(D::ippsTriangle_Direct_64f(y.data(), 8, 4.0, 0.125, 0.0, &phase), ippStsNoErr);
  EXPECT_TRUE(Near(y, {4, 2, 0, -2, -4, -2, 0, 2}, 1e-12)) << "peak at phase 0, symmetric";
  phase = 0;
  // A cycle of 4 samples with no asymmetry splits evenly into two low and two high.
  D::ippsSquare_Direct_64f(y.data(), 8, 3.0, 0.25, 0.0, &phase);
  EXPECT_EQ(y, (std::vector<double>{-3, -3, 3, 3, -3, -3, 3, 3})) << "each cycle starts low";
  phase = 0;
  D::ippsSquare_Direct_64f(y.data(), 8, 3.0, 0.25, 2.0, &phase);
  EXPECT_EQ(y, std::vector<double>(8, -3.0)) << "an asymmetry of 2 or more is all low";

  // The arguments are floats, and double(0.1f) differs from 0.1, so the expected values are built
  // from the same singles and compared exactly.
  ASSERT_EQ(D::ippsVectorRamp_64f(y.data(), 3, 0.1f, 0.3f), ippStsNoErr);
  EXPECT_EQ(std::vector<double>(y.begin(), y.begin() + 3),
            (std::vector<double>{double(0.1f), double(0.1f) + double(0.3f), double(0.1f) + 2 * double(0.3f)}))
      << "start and slope as singles";

  std::vector<double> t = {-5, -1, 0, 1, 5};
  // Values strictly below -1 become -9 and those strictly above 1 become 9; -1 and 1 themselves
  // stay.
  D::ippsThreshold_LTValGTVal_64f_I(t.data(), 5, -1, -9, 1, 9);
  EXPECT_EQ(t, (std::vector<double>{-9, -1, 0, 1, 9}));

  // Odd length: (n + 1) div 2 low values; nothing beyond them is written.
  const std::vector<double> x = {1, 2, 3, 4, 5};
  // The 99s mark slots that must stay untouched. Pairs give their mean and half their difference,
  // so 1 and 2 become 1.5 and -0.5; the unpaired 5 goes into low unchanged, which makes 3 low and
  // 2 high values.
  std::vector<double> low(4, 99), high(3, 99), back(5);
  ASSERT_EQ(D::ippsWTHaarFwd_64f(x.data(), 5, low.data(), high.data()), ippStsNoErr);
  EXPECT_EQ(low, (std::vector<double>{1.5, 3.5, 5, 99}));
  EXPECT_EQ(high, (std::vector<double>{-0.5, -0.5, 99}));
  // Rebuilds each pair as low + high and low - high: 1.5 - 0.5 is 1 and 1.5 + 0.5 is 2. Halves are
  // exact in binary, so the result can be compared without a tolerance.
  ASSERT_EQ(D::ippsWTHaarInv_64f(low.data(), high.data(), back.data(), 5), ippStsNoErr);
  EXPECT_EQ(back, x);
}

TEST(BuiltIns, ComplexHelpers) {
  const std::vector<Ipp64fc> x = {{3, 4}, {-1, 0}, {0, -2}};
  std::vector<double> m(3), p(3), re(3), im(3);
  D::ippsCartToPolar_64fc(x.data(), m.data(), p.data(), 3);
  EXPECT_TRUE(Near(m, {5, 1, 2}));
  // The second and third points fix the angle convention: the negative real axis is +pi, and the
  // negative imaginary axis is -pi / 2.
  EXPECT_TRUE(Near(p, {std::atan2(4.0, 3.0), 3.14159265358979323846, -3.14159265358979323846 / 2}));
  std::vector<Ipp64fc> c(3);
  D::ippsPolarToCart_64fc(m.data(), p.data(), c.data(), 3);
  EXPECT_TRUE(Near(Interleaved(c), Interleaved(x), 1e-12));
  D::ippsCplxToReal_64fc(x.data(), re.data(), im.data(), 3);
  EXPECT_EQ(re, (std::vector<double>{3, -1, 0}));
  EXPECT_EQ(im, (std::vector<double>{4, 0, -2}));
  D::ippsConjFlip_64fc(x.data(), c.data(), 3);
  // The order is reversed and each imaginary part negated, so the last input, 0 - 2i, comes out
  // first as 0 + 2i. Since -0.0 equals 0.0, the sign of the zero is not tested.
  EXPECT_EQ(Interleaved(c), (std::vector<double>{0, 2, -1, -0.0, 3, -4}));
}

TEST(BuiltIns, GaussianNumbersRestartFromTheSeedAndContinueAcrossCalls) {
  std::vector<double> one(10), a(5), b(5);
  unsigned int s1 = 31192, s2 = 31192;
  D::ippsRandGauss_Direct_64f(one.data(), 10, 1.0, 2.0, &s1);
  D::ippsRandGauss_Direct_64f(a.data(), 5, 1.0, 2.0, &s2);
  // Carries on from the seed the previous call left in s2. Splitting ten numbers into two odd
  // halves would also expose a generator that makes them in pairs and drops the spare at the end
  // of a call.
  D::ippsRandGauss_Direct_64f(b.data(), 5, 1.0, 2.0, &s2);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(a, one);
  // Equal seeds after ten numbers mean that a further call would continue identically on both
  // sides.
  EXPECT_EQ(s1, s2);
}

} // namespace
} // namespace Korvane::WavoryTest
