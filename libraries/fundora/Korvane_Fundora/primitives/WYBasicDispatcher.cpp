#include "WYBasicDispatcher.h"

#include "KVIPPILoader.h"
#include "KVIPPSLoader.h"
#include "KVPrimitives.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace Korvane {

namespace WYBasicDispatcher {

WY_BASIC_SIGNAL_ENTRIES(KV_IPP_DEFINE_ENTRY)
WY_BASIC_IMAGE_ENTRIES_1(KV_IPP_DEFINE_ENTRY)
WY_BASIC_UNBOUND_ENTRIES(KV_IPP_DEFINE_ENTRY)
WY_BASIC_IMAGE_ENTRIES_2(KV_IPP_DEFINE_ENTRY)

namespace {

const TKVIPPEntry SignalEntries[] = {WY_BASIC_SIGNAL_ENTRIES(KV_IPP_TABLE_ENTRY)};
const TKVIPPEntry ImageEntries[] = {
  WY_BASIC_IMAGE_ENTRIES_1(KV_IPP_TABLE_ENTRY)
  WY_BASIC_UNBOUND_ENTRIES(KV_IPP_TABLE_ENTRY_UNBOUND)
  WY_BASIC_IMAGE_ENTRIES_2(KV_IPP_TABLE_ENTRY)};

// Both tables in one, in binding order, for Entries().
struct TAllEntries {
  TKVIPPEntry Items[std::size(SignalEntries) + std::size(ImageEntries)];
  TAllEntries() {
    size_t n = 0;
    for (const auto& Entry : SignalEntries) Items[n++] = Entry;
    for (const auto& Entry : ImageEntries) Items[n++] = Entry;
  }
};

} // namespace

void BindEntries(TKVIPPLookup ASignalLookup, TKVIPPLookup AImageLookup) {
  KVBindIPPEntries(SignalEntries, std::size(SignalEntries), ASignalLookup);
  KVBindIPPEntries(ImageEntries, std::size(ImageEntries), AImageLookup);
}

const TKVIPPEntry* Entries(size_t& ACount) {
  static const TAllEntries All;
  ACount = std::size(All.Items);
  return All.Items;
}

void Initialize() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    KVIPPSLoader::Initialize();
    KVIPPILoader::Initialize();
    // Read by the threading runtime of the primitive libraries.
    setenv("KMP_AFFINITY", "disabled", 1);
    BindEntries(&GetIPPSProcAddress, &GetIPPIProcAddress);
  });
}

namespace {
// The unit initialisation, when the package is loaded.
const bool Initialized = (Initialize(), true);
} // namespace

} // namespace WYBasicDispatcher

double Bessel(double x) {
  double Sum = 1.0;
  double Term = 1.0;  // (x / 2)^i / i!
  for (int i = 1; i <= 9; ++i) {
    Term *= (x / 2.0) / i;
    Sum += Term * Term;
  }
  return Sum;
}

namespace {

double KaiserFactor(int n, int len, double alpha, double Denominator) {
  const double h = (len - 1) / 2.0;
  const double d = n - h;
  return Bessel(alpha * std::sqrt(h * h - d * d)) / Denominator;
}

} // namespace

IppStatus ippsWinKaiser_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len, Ipp32f alpha) {
  if (len <= 0) return ippStsNoErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  const double Denominator = Bessel(alpha * ((len - 1) / 2.0));
  for (int n = 0; n < len; ++n) pDst[n] = pSrc[n] * KaiserFactor(n, len, alpha, Denominator);
  return ippStsNoErr;
}

IppStatus ippsWinKaiser_64f_I(Ipp64f* pSrcDst, int len, Ipp32f alpha) {
  return ippsWinKaiser_64f(pSrcDst, pSrcDst, len, alpha);
}

IppStatus ippsWinKaiser_64fc_I(Ipp64fc* pSrcDst, int len, Ipp32f alpha) {
  if (len <= 0) return ippStsNoErr;
  if (!pSrcDst) return ippStsNullPtrErr;
  const double Denominator = Bessel(alpha * ((len - 1) / 2.0));
  for (int n = 0; n < len; ++n) {
    const double w = KaiserFactor(n, len, alpha, Denominator);
    pSrcDst[n].re *= w;
    pSrcDst[n].im *= w;
  }
  return ippStsNoErr;
}

IppStatus ippsDivC_32s_Sfs(const Ipp32s* pSrc, Ipp32s val, Ipp32s* pDst, int len, int /*scaleFactor*/) {
  if (len <= 0) return ippStsNoErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (val == 0) return ippStsDivByZeroErr;
  if (val == -1) {
    // Negation, with MIN / -1 saturated instead of overflowing.
    for (int i = 0; i < len; ++i)
      pDst[i] = pSrc[i] == std::numeric_limits<Ipp32s>::min() ? std::numeric_limits<Ipp32s>::max() : -pSrc[i];
    return ippStsNoErr;
  }
  for (int i = 0; i < len; ++i) pDst[i] = pSrc[i] / val;
  return ippStsNoErr;
}

IppStatus ippsDivC_32s_ISfs(Ipp32s val, Ipp32s* pSrcDst, int len, int scaleFactor) {
  return ippsDivC_32s_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
}

IppStatus ippsConvert_64s64f(const Ipp64s* pSrc, Ipp64f* pDst, int len) {
  if (len <= 0) return ippStsNoErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  for (int i = 0; i < len; ++i) pDst[i] = static_cast<double>(pSrc[i]);
  return ippStsNoErr;
}

IppStatus ippsConvert_64u64f(const Ipp64u* pSrc, Ipp64f* pDst, int len) {
  if (len <= 0) return ippStsNoErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  for (int i = 0; i < len; ++i) pDst[i] = static_cast<double>(pSrc[i]);
  return ippStsNoErr;
}

void* _ippMalloc(int ASize) {
  if (ASize <= 0) return nullptr;
  constexpr size_t Align = 32;
  constexpr size_t Header = sizeof(void*);
  void* Block = std::malloc(static_cast<size_t>(ASize) + Header + Align - 1);
  if (!Block) return nullptr;
  const uintptr_t Start = reinterpret_cast<uintptr_t>(Block);
  const uintptr_t Result = (Start + Header + Align - 1) & ~static_cast<uintptr_t>(Align - 1);
  std::memcpy(reinterpret_cast<void*>(Result - Header), &Block, Header);
  return reinterpret_cast<void*>(Result);
}

void _ippFree(void* APtr) {
  if (!APtr) return;
  void* Block;
  std::memcpy(&Block, static_cast<char*>(APtr) - sizeof(void*), sizeof(void*));
  std::free(Block);
}

} // namespace Korvane
