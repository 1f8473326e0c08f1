/*
 * Runs a cosine transform on each real block, forward or inverse as Inverse answers.
 * FilterInternalOperation makes the matching state when a first block or another length arrives,
 * and FreeState drops it at a stop or at destruction. At most one of FFwd and FInv is set, so the
 * set pointer also tells which transform to run.
 */
#include "WYDct.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYBasicDct)
KV_CLASS_IMPL(TWYDct)
KV_CLASS_IMPL(TWYInverseDct)

KV_PUBLISHED(TWYDct) {
  Published.Unit("WYDct").Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TWYInverseDct) {
  Published.Unit("WYDct").Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo());
}

void TWYBasicDct::BeforeDestruction() {
  inherited::BeforeDestruction();
  FLock->ExecuteWrite([this] { FreeState(); });
}

void TWYBasicDct::FreeState() {
  if (FFwd) ippsDCTFwdFree_64f(FFwd);
  if (FInv) ippsDCTInvFree_64f(FInv);
  // Nulled so that the destructor's call, coming after BeforeDestruction, does not free the state
  // twice.
  FFwd = nullptr;
  FInv = nullptr;
  FBufferSize = 0;
}

void TWYBasicDct::StreamStop() {
  inherited::StreamStop();
  FLock->ExecuteWrite([this] { FreeState(); });
}

void TWYBasicDct::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool&) {
  const int32_t n = static_cast<int32_t>(AInBuffer->GetSize());
  if (n <= 0) return;
  // After a failed init both pointers are null, so the next block tries again even at the same
  // length.
  if ((!FFwd && !FInv) || FBufferSize != n) {
    FreeState();
    FBufferSize = n;
    if (Inverse()) {
      if (ippsDCTInvInitAlloc_64f(&FInv, n, ippAlgHintAccurate) != ippStsNoErr) FInv = nullptr;
    } else if (ippsDCTFwdInitAlloc_64f(&FFwd, n, ippAlgHintAccurate) != ippStsNoErr)
      FFwd = nullptr;
  }
  if (!FFwd && !FInv) return;
  const double* in = AInBuffer->Read();
  double* out = AOutBuffer->Write();
  if (FInv) ippsDCTInv_64f(in, out, FInv, nullptr);
  else ippsDCTFwd_64f(in, out, FFwd, nullptr);
}

KV_REGISTER_PKG(WYDct::RegisterPkg)
void WYDct::RegisterPkg() { RegisterComponents({TWYDct::ClassInfo(), TWYInverseDct::ClassInfo()}); }

} // namespace Korvane
