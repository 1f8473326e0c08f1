// Loading of the primitive libraries and binding of the entry variables.
#include "FundoraTestSupport.h"
#include "GZImageDefs.h"
#include "KVIPPILoader.h"
#include "KVIPPSLoader.h"
#include "KVPrimitives.h"
#include "System.Modules.h"
#include "WYBasicDispatcher.h"
#include "WYNormDispatcher.h"
#include "WYResizeDispatcher.h"
#include "WYScopeDispatcher.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace Korvane;
using Korvane::FundoraTest::BinFolder;

namespace {

// Stands for an export of a library.
int FakeExport() { return 0; }

struct TUnit {
  const char* Name;
  const TKVIPPEntry* (*Entries)(size_t&);
  size_t Count;
  const char* First;
  const char* Last;
};

const TUnit Units[] = {
  {"WYBasicDispatcher", &WYBasicDispatcher::Entries, 174 + 9 + 1 + 2, "ippsCartToPolar_32f", "ippiMirror_8u_C3R"},
  {"WYScopeDispatcher", &WYScopeDispatcher::Entries, 7, "ippsConvert_64f32f", "ippsThreshold_GT_32s_I"},
  {"WYResizeDispatcher", &WYResizeDispatcher::Entries, 4, "ippiResizeCenter_8u_C3R", "ippiResizeCenter_8u_C4R"},
  {"WYNormDispatcher", &WYNormDispatcher::Entries, 1, "ippsNorm_L2_64fc64f", "ippsNorm_L2_64fc64f"},
};

void* OnlyAdd(const String& AName) { return AName == "ippsAdd_64f" ? reinterpret_cast<void*>(&FakeExport) : nullptr; }
void* Nothing(const String&) { return nullptr; }
void* EverySvd(const String& AName) { return AName == "ippsSVD_64f_D2L" ? reinterpret_cast<void*>(&FakeExport) : nullptr; }

void RestoreBindings() { WYBasicDispatcher::BindEntries(&GetIPPSProcAddress, &GetIPPIProcAddress); }

} // namespace

TEST(FundoraBinding, WithoutLibrariesEveryEntryIsOursExceptSvd) {
  EXPECT_EQ(ippsLIB, 0u);
  EXPECT_FALSE(KVIPPSLoader::CheckIPPSDLLs());
  EXPECT_FALSE(KVIPPILoader::CheckIPPSDLLs());
  for (const TUnit& Unit : Units) {
    SCOPED_TRACE(Unit.Name);
    size_t Count = 0;
    const TKVIPPEntry* Entries = Unit.Entries(Count);
    ASSERT_EQ(Count, Unit.Count);
    EXPECT_STREQ(Entries[0].Name, Unit.First);
    EXPECT_STREQ(Entries[Count - 1].Name, Unit.Last);
    for (size_t i = 0; i < Count; ++i) {
      SCOPED_TRACE(Entries[i].Name);
      EXPECT_EQ(*Entries[i].Variable, Entries[i].Fallback);
      EXPECT_EQ(Entries[i].Fallback == nullptr, std::strcmp(Entries[i].Name, "ippsSVD_64f_D2L") == 0);
    }
  }
  EXPECT_EQ(ippsSVD_64f_D2L, nullptr);
  // The SVD entry sits between the random numbers and the 4-channel mirror.
  size_t Count = 0;
  const TKVIPPEntry* Basic = WYBasicDispatcher::Entries(Count);
  EXPECT_STREQ(Basic[173].Name, "ippsCartToPolar_64f");
  EXPECT_STREQ(Basic[174].Name, "ippiMirror_8u_C3IR");
  EXPECT_STREQ(Basic[183].Name, "ippsSVD_64f_D2L");
  EXPECT_STREQ(Basic[184].Name, "ippiMirror_8u_C4R");
  // ippsConvert_64f32f is two variables.
  EXPECT_NE(reinterpret_cast<void*>(&WYBasicDispatcher::ippsConvert_64f32f), reinterpret_cast<void*>(&WYScopeDispatcher::ippsConvert_64f32f));
  EXPECT_EQ(WYBasicDispatcher::ippsConvert_64f32f, WYScopeDispatcher::ippsConvert_64f32f);
}

TEST(FundoraBinding, ALibraryWithoutOneNameLeavesOnlyThatEntryOurs) {
  // A signal library that exports only ippsAdd_64f: that entry is the
  // export, every other one falls back; then a library with the SVD.
  WYBasicDispatcher::BindEntries(&OnlyAdd, &Nothing);
  EXPECT_EQ(reinterpret_cast<void*>(ippsAdd_64f), reinterpret_cast<void*>(&FakeExport));
  EXPECT_EQ(ippsAdd_64f_I, &KVPrimitives::ippsAdd_64f_I);
  EXPECT_EQ(ippsMul_64f, &KVPrimitives::ippsMul_64f);
  EXPECT_EQ(ippsSVD_64f_D2L, nullptr);
  WYBasicDispatcher::BindEntries(&Nothing, &EverySvd);
  EXPECT_EQ(reinterpret_cast<void*>(ippsSVD_64f_D2L), reinterpret_cast<void*>(&FakeExport));
  EXPECT_EQ(ippsAdd_64f, &KVPrimitives::ippsAdd_64f);
  RestoreBindings();
  EXPECT_EQ(ippsSVD_64f_D2L, nullptr);
}

TEST(FundoraBinding, ImageLookupSearchesImageThenColourThenVision) {
  const String Bin = BinFolder();
  const HMODULE A = KVLoadIPPLibrary("libFundoraFakeLibA.so", {Bin});
  const HMODULE B = KVLoadIPPLibrary("libFundoraFakeLibB.so", {Bin});
  ASSERT_NE(A, 0u);
  ASSERT_NE(B, 0u);
  using TFake = int (*)();
  ippccLIB = B;
  EXPECT_EQ(reinterpret_cast<TFake>(GetIPPIProcAddress("ippiShared"))(), 2);  // image library absent: colour answers
  ippiLIB = A;
  EXPECT_EQ(reinterpret_cast<TFake>(GetIPPIProcAddress("ippiShared"))(), 1);  // both export it: the image library wins
  EXPECT_EQ(reinterpret_cast<TFake>(GetIPPIProcAddress("ippccOnly"))(), 20);
  EXPECT_EQ(GetIPPIProcAddress("ippiNowhere"), nullptr);
  EXPECT_TRUE(KVIPPILoader::CheckIPPSDLLs());
  EXPECT_EQ(GetIPPSProcAddress("ippiShared"), nullptr);  // the signal library is not loaded
  ippiLIB = 0;
  ippccLIB = 0;
  FreeLibrary(A);
  FreeLibrary(B);
}

TEST(FundoraBinding, LibrariesLoadOnlyFromAbsoluteFolders) {
  const String Bin = BinFolder();
  // The tests run in the bin folder: a relative folder (the working
  // directory) is never searched, an absolute one is.
  EXPECT_EQ(KVLoadIPPLibrary("libFundoraFakeLibA.so", {".", "", "bin"}), 0u);
  EXPECT_EQ(KVLoadIPPLibrary("libFundoraFakeLibA.so", {}), 0u);
  EXPECT_EQ(KVLoadIPPLibrary("libNoSuchLibrary.so", {Bin}), 0u);
  const HMODULE A = KVLoadIPPLibrary("libFundoraFakeLibA.so", {"/nonexistent", Bin});
  EXPECT_NE(A, 0u);
  FreeLibrary(A);
  for (const String& Folder : KVIPPSystemLibraryFolders()) EXPECT_EQ(Folder[0], '/') << Folder;
}

TEST(FundoraBinding, LoadingDisablesThreadAffinity) {
  const char* Value = std::getenv("KMP_AFFINITY");
  ASSERT_NE(Value, nullptr);
  EXPECT_STREQ(Value, "disabled");
}

TEST(FundoraBinding, ImageRectFromRectAndSize) {
  const TGZImageRect FromRect(TRect{2, 3, 12, 8});
  EXPECT_EQ(FromRect.X, 2);
  EXPECT_EQ(FromRect.Y, 3);
  EXPECT_EQ(FromRect.Width, 10);
  EXPECT_EQ(FromRect.Height, 5);
  const TGZImageRect FromSize(TSize{7, 9});
  const IppiRect r = FromSize;
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.width, 7);
  EXPECT_EQ(r.height, 9);
}

// The routines that are always our own.
TEST(FundoraOwnRoutines, BesselIsTheNineTermSum) {
  using FundoraTest::Fixture;
  EXPECT_EQ(Bessel(0.0), 1.0);
  const auto& In = Fixture("bessel_in");
  const auto& I0 = Fixture("bessel_i0");
  for (size_t i = 0; i < In.size(); ++i) EXPECT_NEAR(Bessel(In[i]), I0[i], 1e-12 * I0[i]) << In[i];
  const auto& In9 = Fixture("bessel9_in");
  const auto& Sum9 = Fixture("bessel9");
  for (size_t i = 0; i < In9.size(); ++i) EXPECT_NEAR(Bessel(In9[i]), Sum9[i], 1e-13 * Sum9[i]) << In9[i];
}

TEST(FundoraOwnRoutines, KaiserWindow) {
  std::vector<double> w(9, 1.0);
  ASSERT_EQ(ippsWinKaiser_64f_I(w.data(), 9, 0.5f), ippStsNoErr);
  EXPECT_TRUE(FundoraTest::Near(w, FundoraTest::Fixture("win_kaiser_9_alpha05"), 1e-12));
  std::vector<double> Src(9, 2.0), Dst(9);
  ippsWinKaiser_64f(Src.data(), Dst.data(), 9, 0.5f);
  for (size_t i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(Dst[i], 2.0 * w[i]);
  std::vector<Ipp64fc> c(9, Ipp64fc{3.0, -1.0});
  ippsWinKaiser_64fc_I(c.data(), 9, 0.5f);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_DOUBLE_EQ(c[i].re, 3.0 * w[i]);
    EXPECT_DOUBLE_EQ(c[i].im, -w[i]);
  }
  double One = 5.0;  // length 1: the single factor 1
  ippsWinKaiser_64f_I(&One, 1, 3.0f);
  EXPECT_EQ(One, 5.0);
  double Untouched = 7.0;  // length 0 touches nothing
  EXPECT_EQ(ippsWinKaiser_64f_I(&Untouched, 0, 3.0f), ippStsNoErr);
  EXPECT_EQ(Untouched, 7.0);
}

TEST(FundoraOwnRoutines, IntegerDivisionByConstant) {
  struct {
    Ipp32s Value, Divisor, Expected;
  } const Cases[] = {
    {-3, 2, -1}, {3, 2, 1}, {7, -2, -3}, {-7, -2, 3}, {0, 5, 0},
    {INT32_MIN, -1, INT32_MAX}, {INT32_MIN, 1, INT32_MIN}, {INT32_MAX, -1, -INT32_MAX},
  };
  for (const auto& c : Cases) {
    Ipp32s v = c.Value, Out = 0;
    EXPECT_EQ(ippsDivC_32s_ISfs(c.Divisor, &v, 1, 0), ippStsNoErr);
    EXPECT_EQ(v, c.Expected) << c.Value << " / " << c.Divisor;
    ippsDivC_32s_Sfs(&c.Value, c.Divisor, &Out, 1, 3);  // the scale factor is not applied
    EXPECT_EQ(Out, c.Expected);
  }
  // A zero divisor reports the error and leaves the data alone.
  Ipp32s Data[2] = {4, -4};
  EXPECT_EQ(ippsDivC_32s_ISfs(0, Data, 2, 0), ippStsDivByZeroErr);
  EXPECT_EQ(Data[0], 4);
  EXPECT_EQ(Data[1], -4);
}

TEST(FundoraOwnRoutines, SixtyFourBitConversions) {
  // With the top bit set, values just past a tie round up once, as numpy's
  // conversion does (a signed conversion plus 2^64 rounded them down).
  const Ipp64u U[] = {0, 1, (1ull << 53) + 1, 1ull << 63, UINT64_MAX, (1ull << 63) + 1025, (3ull << 62) + 1025};
  const double UExpected[] = {0.0, 1.0, 9007199254740992.0, 9223372036854775808.0, 18446744073709551616.0,
                              9223372036854777856.0, 13835058055282165760.0};
  double Out[7];
  ASSERT_EQ(ippsConvert_64u64f(U, Out, 7), ippStsNoErr);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Out[i], UExpected[i]) << i;
  const Ipp64s S[] = {INT64_MIN, -1, INT64_MAX};
  ippsConvert_64s64f(S, Out, 3);
  EXPECT_EQ(Out[0], -9223372036854775808.0);
  EXPECT_EQ(Out[1], -1.0);
  EXPECT_EQ(Out[2], 9223372036854775808.0);
}

TEST(FundoraOwnRoutines, AlignedAllocation) {
  EXPECT_EQ(_ippMalloc(0), nullptr);
  EXPECT_EQ(_ippMalloc(-5), nullptr);
  EXPECT_EQ(ippMalloc(0), nullptr);
  _ippFree(nullptr);  // ignored
  ippFree(nullptr);
  // The library's own names reach the same allocator: a block from one frees through the other.
  auto* q = static_cast<unsigned char*>(ippMalloc(100));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 32, 0u);
  _ippFree(q);
  // Every size gets a 32-byte-aligned block that can be written whole and freed
  // (ASan checks the bounds and the free).
  for (int Size : {1, 3, 31, 32, 33, 4096, 1 << 20}) {
    auto* p = static_cast<unsigned char*>(_ippMalloc(Size));
    ASSERT_NE(p, nullptr) << Size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << Size;
    std::memset(p, 0xA5, static_cast<size_t>(Size));
    _ippFree(p);
  }
}
