#include "WYCommonIirFilter.h"

#include "WYBasicDispatcher.h"
#include "WYFir.h"

namespace Korvane {

KV_CLASS_IMPL(TWYCommonIirFilter)

KV_PUBLISHED(TWYCommonIirFilter) { Published.Unit("WYCommonIirFilter"); }

void TWYCommonIirFilter::AfterConstruction() {
  inherited::AfterConstruction();
  Init();
}

void TWYCommonIirFilter::BeforeDestruction() {
  FLock->ExecuteWrite([this] { FreeState(); });
  inherited::BeforeDestruction();
}

void TWYCommonIirFilter::SetSampleRate(double AValue) {
  FLock->ExecuteWrite([this, AValue] {
    inherited::SetSampleRate(AValue);
    Init();
  });
}

bool TWYCommonIirFilter::HasState() const {
  bool has = false;
  FLock->ExecuteRead([&] { has = FState != nullptr; });
  return has;
}

void TWYCommonIirFilter::FreeState() {
  if (FState) ippsIIRFree_64f(FState);
  FState = nullptr;
}

void TWYCommonIirFilter::Init() {
  FLock->ExecuteWrite([this] {
    ++FRebuilds;
    FreeState();
    size_t H = 0;
    IppStatus st = ippStsSizeErr;
    try {
      st = BuildState(&FState, H);
    } catch (...) {
      st = ippStsBadArgErr;
    }
    if (st != ippStsNoErr) FreeState();
    if (!FState) return;
    if (FHistory.Exists()) {
      const std::vector<double> past = FHistory.Oldest();
      ippsIIR_64f(past.data(), FHistory.Scratch.data(), static_cast<int>(past.size()), FState);
    }
    FHistory.Ensure(H);
  });
}

void TWYCommonIirFilter::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer,
                                                 bool&) {
  const int N = static_cast<int>(AInBuffer->GetSize());
  if (N <= 0) return;
  const double* in = AInBuffer->Read();
  FHistory.Push(in, static_cast<size_t>(N));
  if (!FState) return;
  double* out = AOutBuffer->Write();
  if (ippsIIR_64f(in, out, N, FState) != ippStsNoErr) std::copy(in, in + N, out);
}

void TWYCommonIirFilter::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  WYDefineDesignInfo(Filer, this, FLock, FDesignInfo);
}

} // namespace Korvane
