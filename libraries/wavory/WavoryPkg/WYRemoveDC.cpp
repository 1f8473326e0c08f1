/*
 * Filters out the constant part of a real stream with a recursive filter whose state lasts from
 * block to block. SetSampleRate builds that state, FilterInternalOperation runs it and FreeState
 * releases it; FPole is nonzero only while a state exists.
 */
#include "WYRemoveDC.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

#include <cmath>

namespace Korvane {

KV_CLASS_IMPL(TWYRemoveDC)

KV_PUBLISHED(TWYRemoveDC) {
  Published.Unit("WYRemoveDC").Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo());
}

TWYRemoveDC::~TWYRemoveDC() { FreeState(); }

void TWYRemoveDC::BeforeDestruction() {
  FLock->ExecuteWrite([this] { FreeState(); });
  inherited::BeforeDestruction();
}

void TWYRemoveDC::FreeState() {
  if (FState) ippsIIRFree_64f(FState);
  FState = nullptr;
  FPole = 0;
}

void TWYRemoveDC::SetSampleRate(double AValue) {
  FLock->ExecuteWrite([this, AValue] {
    inherited::SetSampleRate(AValue);
    // The old state goes before any check, so a rejected rate cannot leave a filter built for the
    // previous one.
    FreeState();
    if (!(AValue > 0)) return;
    const double r = 1 - 125.66370614359172 / AValue;
    // At 20π Hz or below the pole leaves the unit circle: no state, as for
    // any unstable design, rather than an output that grows without bound.
    if (!(std::fabs(r) < 1)) return;
    // The taps are b0, b1, b2, a0, a1, a2, and dividing by a0 = -1 flips the signs into the
    // header's equation. At 48000 Hz r is about 0.99738; a constant input cancels in the
    // difference, and what is left fades by r per sample.
    const double taps[6] = {0, -1, 1, -1, r, 0};
    if (ippsIIRInitAlloc_64f(&FState, taps, 2, nullptr) != ippStsNoErr) FreeState();
    else FPole = r;
  });
}

void TWYRemoveDC::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool&) {
  const int N = static_cast<int>(AInBuffer->GetSize());
  if (N <= 0 || !FState) return;
  const double* in = AInBuffer->Read();
  double* out = AOutBuffer->Write();
  if (ippsIIR_64f(in, out, N, FState) != ippStsNoErr) std::copy(in, in + N, out);
}

KV_REGISTER_PKG(WYRemoveDC::RegisterPkg)
void WYRemoveDC::RegisterPkg() { RegisterComponents({TWYRemoveDC::ClassInfo()}); }

} // namespace Korvane
