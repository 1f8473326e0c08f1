// Image copy, set, mirror, alpha composition, lookup, norms and resize.
#include "FundoraTestSupport.h"
#include "WYBasicDispatcher.h"
#include "WYResizeDispatcher.h"

#include <numeric>

using namespace Korvane;
using FundoraTest::Fixture;
using FundoraTest::Near;

namespace {

// A W × H image with C bytes per pixel, rows padded to Step bytes.
struct TImage {
  int W, H, C, Step;
  std::vector<Ipp8u> Bytes;
  TImage(int AW, int AH, int AC, int APad = 3) : W(AW), H(AH), C(AC), Step(AW * AC + APad), Bytes(static_cast<size_t>(Step) * AH, 0xEE) {}
  Ipp8u* At(int x, int y) { return Bytes.data() + y * Step + x * C; }
  IppiSize Size() const { return {W, H}; }
  void Fill() {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        for (int c = 0; c < C; ++c) At(x, y)[c] = static_cast<Ipp8u>(y * 40 + x * 7 + c);
  }
};

} // namespace

TEST(FundoraImage, CopySetAndMirror) {
  TImage Src(5, 3, 4), Dst(5, 3, 4, 7);
  Src.Fill();
  ASSERT_EQ(ippiCopy_8u_C4R(Src.Bytes.data(), Src.Step, Dst.Bytes.data(), Dst.Step, Src.Size()), ippStsNoErr);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(0, std::memcmp(Src.At(0, y), Dst.At(0, y), 20));
  EXPECT_EQ(Dst.Bytes[20], 0xEE);  // padding untouched
  const Ipp8u Value[4] = {1, 2, 3, 4};
  ippiSet_8u_C4R(Value, Dst.At(1, 1), Dst.Step, {2, 2});
  EXPECT_EQ(Dst.At(2, 2)[3], 4);
  EXPECT_EQ(Dst.At(0, 1)[0], Src.At(0, 1)[0]);
  EXPECT_EQ(Dst.At(3, 1)[0], Src.At(3, 1)[0]);
  const Ipp32s Ints[] = {1, 2, 3, 4, 5, 6};
  Ipp32s IntsOut[6] = {};
  ippiCopy_32s_C1R(Ints, 12, IntsOut, 12, {2, 2});  // rows of 3, region 2 × 2
  EXPECT_EQ(std::vector<Ipp32s>(IntsOut, IntsOut + 6), (std::vector<Ipp32s>{1, 2, 0, 4, 5, 0}));
  // Mirrors: horizontal axis reverses rows, vertical axis columns.
  struct {
    IppiAxis Axis;
    bool Rows, Cols;
  } const Cases[] = {{ippAxsHorizontal, true, false}, {ippAxsVertical, false, true}, {ippAxsBoth, true, true}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Axis);
    for (int Channels : {3, 4}) {
      TImage S(5, 3, Channels), D(5, 3, Channels), I(5, 3, Channels);
      S.Fill();
      I.Fill();
      if (Channels == 3) {
        ippiMirror_8u_C3R(S.Bytes.data(), S.Step, D.Bytes.data(), D.Step, S.Size(), c.Axis);
        ippiMirror_8u_C3IR(I.Bytes.data(), I.Step, I.Size(), c.Axis);
      } else {
        ippiMirror_8u_C4R(S.Bytes.data(), S.Step, D.Bytes.data(), D.Step, S.Size(), c.Axis);
      }
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
          const Ipp8u* From = S.At(c.Cols ? 4 - x : x, c.Rows ? 2 - y : y);
          EXPECT_EQ(0, std::memcmp(D.At(x, y), From, static_cast<size_t>(Channels))) << x << "," << y;
          if (Channels == 3) {
            EXPECT_EQ(0, std::memcmp(I.At(x, y), From, 3)) << "in place " << x << "," << y;
          }
        }
    }
  }
  EXPECT_EQ(ippiCopy_8u_C4R(Src.Bytes.data(), Src.Step, Dst.Bytes.data(), Dst.Step, {0, 3}), ippStsSizeErr);
}

TEST(FundoraImage, AlphaComposition) {
  // One pixel per case: A over B etc. with straight alpha; results rounded.
  struct {
    IppiAlphaType Type;
    Ipp8u A[4], B[4], Expected[4];
  } const Cases[] = {
    {ippAlphaOver, {200, 100, 0, 255}, {10, 20, 30, 255}, {200, 100, 0, 255}},  // opaque front wins
    {ippAlphaOver, {200, 100, 0, 0}, {10, 20, 30, 255}, {10, 20, 30, 255}},     // transparent front: back shows
    {ippAlphaOver, {255, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 255}},    // half over opaque
    {ippAlphaIn, {255, 255, 255, 255}, {0, 0, 0, 51}, {51, 51, 51, 51}},
    {ippAlphaOut, {255, 255, 255, 255}, {0, 0, 0, 51}, {204, 204, 204, 204}},
    {ippAlphaATop, {255, 0, 0, 255}, {0, 255, 0, 102}, {102, 0, 0, 102}},
    {ippAlphaXor, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 0}},
    {ippAlphaPlus, {200, 10, 0, 255}, {100, 10, 0, 255}, {255, 20, 0, 255}},
    {ippAlphaOverPremul, {100, 0, 0, 128}, {0, 0, 200, 255}, {100, 0, 100, 255}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Type);
    Ipp8u Out[4] = {};
    ASSERT_EQ(ippiAlphaComp_8u_AC4R(c.A, 4, c.B, 4, Out, 4, {1, 1}, c.Type), ippStsNoErr);
    EXPECT_EQ(std::vector<int>(Out, Out + 4), std::vector<int>(c.Expected, c.Expected + 4));
  }
  // In place over the second source, over a region.
  TImage Front(3, 2, 4), Back(3, 2, 4);
  Front.Fill();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) Front.At(x, y)[3] = 255;
  Back.Fill();
  ippiAlphaComp_8u_AC4R(Front.Bytes.data(), Front.Step, Back.Bytes.data(), Back.Step, Back.Bytes.data(), Back.Step, {3, 2}, ippAlphaOver);
  EXPECT_EQ(0, std::memcmp(Back.At(0, 1), Front.At(0, 1), 12));
  Ipp8u Out[4];
  EXPECT_EQ(ippiAlphaComp_8u_AC4R(Out, 4, Out, 4, Out, 4, {1, 1}, static_cast<IppiAlphaType>(99)), ippStsBadArgErr);
}

TEST(FundoraImage, LinearLookup) {
  // Channel 0: the caller's two-level ramp v · 100 / 256; channel 1: a
  // three-level table; channel 2: levels covering only 50 … 150;
  // channel 3: identity.
  const Ipp32s V0[] = {0, 100}, L0[] = {0, 256};
  const Ipp32s V1[] = {255, 0, 255}, L1[] = {0, 128, 256};
  const Ipp32s V2[] = {0, 1000}, L2[] = {50, 150};
  const Ipp32s V3[] = {0, 256}, L3[] = {0, 256};
  const Ipp32s* Values[4] = {V0, V1, V2, V3};
  const Ipp32s* Levels[4] = {L0, L1, L2, L3};
  int Counts[4] = {2, 3, 2, 2};
  struct {
    Ipp8u In, Expected[4];
  } const Cases[] = {
    {0, {0, 255, 0, 0}}, {40, {15, 176, 40, 40}}, {64, {25, 128, 140, 64}}, {128, {50, 0, 255, 128}}, {255, {99, 253, 255, 255}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(int(c.In));
    const Ipp8u Pixel[4] = {c.In, c.In, c.In, c.In};
    Ipp8u Out[4];
    ASSERT_EQ(ippiLUT_Linear_8u_C4R(Pixel, 4, Out, 4, {1, 1}, Values, Levels, Counts), ippStsNoErr);
    EXPECT_EQ(std::vector<int>(Out, Out + 4), std::vector<int>(c.Expected, c.Expected + 4));
  }
}

TEST(FundoraImage, DifferenceNorms) {
  TImage a(4, 3, 1), b(4, 3, 1, 5);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      *a.At(x, y) = static_cast<Ipp8u>(10 * x + y);
      *b.At(x, y) = static_cast<Ipp8u>(10 * x + 2 * y + (x == 3 && y == 2 ? 250 - 36 : 0));
    }
  // Differences: y for each pixel, except the last pixel at 250 − 36 + 2 more.
  double L1, L2, LInf;
  ippiNormDiff_L1_8u_C1R(a.Bytes.data(), a.Step, b.Bytes.data(), b.Step, {4, 3}, &L1);
  ippiNormDiff_L2_8u_C1R(a.Bytes.data(), a.Step, b.Bytes.data(), b.Step, {4, 3}, &L2);
  ippiNormDiff_Inf_8u_C1R(a.Bytes.data(), a.Step, b.Bytes.data(), b.Step, {4, 3}, &LInf);
  const double Last = 250 - 36 + 2;
  EXPECT_EQ(L1, 4 * 1 + 3 * 2 + Last);
  EXPECT_DOUBLE_EQ(L2, std::sqrt(4 * 1 + 3 * 4 + Last * Last));
  EXPECT_EQ(LInf, Last);
}

// The norms sum each row in 32 bits a stretch at a time: rows long enough to
// overflow 32 bits at the largest differences, and widths on either side of
// the vector and stretch lengths, come out as a plain 64-bit sum does.
TEST(FundoraImage, DifferenceNormsOfLongRowsAreExact) {
  uint32_t Seed = 12345;
  auto Next = [&Seed] { return static_cast<Ipp8u>((Seed = Seed * 1664525u + 1013904223u) >> 24); };
  for (const int W : {1, 15, 16, 17, 63, 64, 65, 32767, 32768, 32769, 70000})
    for (const bool Extreme : {false, true}) {
      SCOPED_TRACE(testing::Message() << W << (Extreme ? " extreme" : " random"));
      const int H = W > 1000 ? 2 : 3;
      TImage a(W, H, 1), b(W, H, 1, 9);
      uint64_t L1 = 0, L2 = 0, LInf = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const Ipp8u u = Extreme ? ((x + y) % 2 ? 255 : 0) : Next();
          const Ipp8u v = Extreme ? 255 - u : Next();
          *a.At(x, y) = u;
          *b.At(x, y) = v;
          const uint64_t d = u > v ? u - v : v - u;
          L1 += d;
          L2 += d * d;
          LInf = std::max(LInf, d);
        }
      double G1 = -1, G2 = -1, GInf = -1;
      ASSERT_EQ(ippiNormDiff_L1_8u_C1R(a.Bytes.data(), a.Step, b.Bytes.data(), b.Step, {W, H}, &G1), ippStsNoErr);
      ASSERT_EQ(ippiNormDiff_L2_8u_C1R(a.Bytes.data(), a.Step, b.Bytes.data(), b.Step, {W, H}, &G2), ippStsNoErr);
      ASSERT_EQ(ippiNormDiff_Inf_8u_C1R(a.Bytes.data(), a.Step, b.Bytes.data(), b.Step, {W, H}, &GInf), ippStsNoErr);
      EXPECT_EQ(G1, double(L1));
      EXPECT_EQ(G2, std::sqrt(double(L2)));
      EXPECT_EQ(GInf, double(LInf));
    }
  double Untouched = -1;
  EXPECT_EQ(ippiNormDiff_L1_8u_C1R(nullptr, 1, nullptr, 1, {1, 1}, &Untouched), ippStsNullPtrErr);
  const Ipp8u One = 1;
  EXPECT_EQ(ippiNormDiff_L2_8u_C1R(&One, 1, &One, 1, {0, 1}, &Untouched), ippStsSizeErr);
  EXPECT_EQ(Untouched, -1);
}

TEST(FundoraImage, ResizeAboutACentre) {
  // Bilinear, one channel, against scipy's map_coordinates at the mapped points.
  const auto& Src = Fixture("resize_src_6x7");
  const auto& Expected = Fixture("resize_linear_8x9");
  std::vector<Ipp8u> s(Src.begin(), Src.end());
  std::vector<Ipp8u> d(72, 0xAB);
  ASSERT_EQ(ippiResizeCenter_8u_C1R(s.data(), {7, 6}, 7, {0, 0, 7, 6}, d.data(), 9, {9, 8}, 1.7, 1.3, 3.0, 2.5, IPPI_INTER_LINEAR),
            ippStsNoErr);
  for (size_t i = 0; i < d.size(); ++i) EXPECT_EQ(d[i], Expected[i] < 0 ? 0xAB : Expected[i]) << i;  // −1: left unchanged
  // Factor 1 about any centre is a copy, whatever the interpolation and channel count.
  TImage Img(6, 4, 3);
  Img.Fill();
  for (int Interpolation : {IPPI_INTER_NN, IPPI_INTER_LINEAR, IPPI_INTER_CUBIC, IPPI_INTER_SUPER, IPPI_INTER_LANCZOS}) {
    SCOPED_TRACE(Interpolation);
    TImage Out(6, 4, 3);
    ippiResizeCenter_8u_C3R(Img.Bytes.data(), Img.Size(), Img.Step, {0, 0, 6, 4}, Out.Bytes.data(), Out.Step, Out.Size(), 1.0, 1.0, 2.0,
                            1.5, Interpolation);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(0, std::memcmp(Out.At(0, y), Img.At(0, y), 18)) << y;
  }
  // Doubling with nearest neighbours about the origin repeats each pixel.
  TImage Four(3, 2, 4), Big(6, 4, 4);
  Four.Fill();
  ippiResizeCenter_8u_C4R(Four.Bytes.data(), Four.Size(), Four.Step, {0, 0, 3, 2}, Big.Bytes.data(), Big.Step, Big.Size(), 2.0, 2.0, 0.0,
                          0.0, IPPI_INTER_NN);
  EXPECT_EQ(0, std::memcmp(Big.At(2, 2), Four.At(1, 1), 4));
  // Halving with the area average (super) of a 16-bit image.
  const Ipp16u Wide[] = {0, 100, 200, 300, 400, 500, 600, 700};
  Ipp16u Half[2] = {};
  ippiResizeCenter_16u_C1R(Wide, {4, 2}, 8, {0, 0, 4, 2}, Half, 4, {2, 1}, 0.5, 0.5, -0.5, -0.5, IPPI_INTER_SUPER);
  EXPECT_EQ(Half[0], 250);  // (0 + 100 + 400 + 500) / 4
  EXPECT_EQ(Half[1], 450);
  EXPECT_EQ(ippiResizeCenter_8u_C1R(s.data(), {7, 6}, 7, {0, 0, 7, 6}, d.data(), 9, {9, 8}, 0.0, 1.0, 0, 0, IPPI_INTER_NN),
            ippStsResizeFactorErr);
  EXPECT_EQ(ippiResizeCenter_8u_C1R(s.data(), {7, 6}, 7, {0, 0, 7, 6}, d.data(), 9, {9, 8}, 1.0, 1.0, 0, 0, 3), ippStsInterpolationErr);
}

// The area average of a reduction by a tiny factor covers far more than the
// region: what lies beyond an edge counts for the edge pixel, so one pixel of
// a 4 × 4 image reduced about its middle by 1e-10 (or 1e-300) is the mean of
// the four corners, and comes at once.
TEST(FundoraImage, AreaAverageByATinyFactorStaysWithinTheRegion) {
  const Ipp8u Src[16] = {0, 200, 200, 30, 200, 200, 200, 200, 200, 200, 200, 200, 120, 200, 200, 150};
  for (double Factor : {1e-10, 1e-300}) {
    SCOPED_TRACE(Factor);
    Ipp8u Out = 1;
    ASSERT_EQ(ippiResizeCenter_8u_C1R(Src, {4, 4}, 4, {0, 0, 4, 4}, &Out, 1, {1, 1}, Factor, Factor, 0.0, 0.0, IPPI_INTER_SUPER),
              ippStsNoErr);
    EXPECT_EQ(Out, 75);  // (0 + 30 + 120 + 150) / 4
  }
  // A reduction by 1/4 still averages the region evenly.
  Ipp8u Out = 1;
  ippiResizeCenter_8u_C1R(Src, {4, 4}, 4, {0, 0, 4, 4}, &Out, 1, {1, 1}, 0.25, 0.25, -0.5, -0.5, IPPI_INTER_SUPER);
  EXPECT_EQ(Out, 169);  // 2700 / 16 = 168.75
}
