/*
 * Binds the three Hilbert entries and supplies the built-in versions of them. Init builds a spec
 * that owns a double-precision DFT plan, each transform call reads length and plan from it, and
 * free gives both back.
 */
#include "WYHilbertDispatcher.h"

#include "KVIPPSLoader.h"
#include "WYDispatcher.h"

#include <vector>

namespace Korvane {

namespace WYHilbertDispatcher {

KV_IPP_DISPATCHER_UNIT(WY_HILBERT_ENTRIES, KVIPPSLoader, &GetIPPSProcAddress)

} // namespace WYHilbertDispatcher

struct IppsHilbertSpec_32f32fc {
  int N = 0;
  IppsDFTSpec_C_64fc* Dft = nullptr; // unscaled both ways
  ~IppsHilbertSpec_32f32fc() {
    if (Dft) KVPrimitives::ippsDFTFree_C_64fc(Dft);
  }
};

namespace KVPrimitives {

IppStatus ippsHilbertInitAlloc_32f32fc(IppsHilbertSpec_32f32fc** pSpec, int length, IppHintAlgorithm) {
  if (!pSpec) return ippStsNullPtrErr;
  if (length < 1) return ippStsSizeErr;
  auto* S = new IppsHilbertSpec_32f32fc;
  S->N = length;
  // If the plan fails, the half-built spec is deleted and the caller's pointer stays as it was.
  if (IppStatus st = ippsDFTInitAlloc_C_64fc(&S->Dft, length, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate)) {
    delete S;
    return st;
  }
  *pSpec = S;
  return ippStsNoErr;
}

IppStatus ippsHilbertFree_32f32fc(IppsHilbertSpec_32f32fc* pSpec) {
  if (!pSpec) return ippStsNullPtrErr;
  delete pSpec;
  return ippStsNoErr;
}

IppStatus ippsHilbert_32f32fc(const Ipp32f* pSrc, Ipp32fc* pDst, IppsHilbertSpec_32f32fc* pSpec) {
  if (!pSrc || !pDst || !pSpec) return ippStsNullPtrErr;
  const int N = pSpec->N;
  std::vector<Ipp64fc> x(N), X(N);
  for (int n = 0; n < N; ++n) x[n] = {pSrc[n], 0.0};
  ippsDFTFwd_CToC_64fc(x.data(), X.data(), pSpec->Dft, nullptr);
  for (int k = 1; k < N; ++k) {
    // For N = 8, bins 1 to 3 are doubled, 4 is kept and 5 to 7 are cleared. For N = 5, bins 1 and
    // 2 are doubled, 3 and 4 cleared.
    const double h = (2 * k < N) ? 2.0 : (2 * k == N ? 1.0 : 0.0);
    X[k] = {X[k].re * h, X[k].im * h};
  }
  ippsDFTInv_CToC_64fc(X.data(), x.data(), pSpec->Dft, nullptr);
  // Neither transform divides, so the round trip has scaled everything by N.
  for (int n = 0; n < N; ++n) pDst[n] = {static_cast<float>(x[n].re / N), static_cast<float>(x[n].im / N)};
  return ippStsNoErr;
}

} // namespace KVPrimitives

} // namespace Korvane
