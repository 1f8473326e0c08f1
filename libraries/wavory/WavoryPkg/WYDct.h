// The discrete cosine transform of each block, as real filters: TWYDct the
// orthonormal type II, TWYInverseDct its inverse (type III). The state is
// made for the block length on the first block and kept while the blocks
// keep that length; a stop frees it, so a new stream starts afresh.
#pragma once

#include "WYCommonTypedFilter.h"
#include "WYDispatcher.h"

namespace Korvane {

class TWYBasicDct : public TWYCommonRealFilter {
  KV_CLASS(TWYBasicDct, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  void BeforeDestruction() override;
  void StreamStop() override;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;

protected:
  virtual bool Inverse() const = 0;
  void FreeState();
  IppsDCTFwdSpec_64f* FFwd = nullptr;
  IppsDCTInvSpec_64f* FInv = nullptr;
  int32_t FBufferSize = 0;
};

class TWYDct : public TWYBasicDct {
  KV_CLASS(TWYDct, TWYBasicDct)
public:
  using TWYBasicDct::TWYBasicDct;
  ~TWYDct() override { FreeState(); }

protected:
  bool Inverse() const override { return false; }
};

class TWYInverseDct : public TWYBasicDct {
  KV_CLASS(TWYInverseDct, TWYBasicDct)
public:
  using TWYBasicDct::TWYBasicDct;
  ~TWYInverseDct() override { FreeState(); }

protected:
  bool Inverse() const override { return true; }
};

namespace WYDct {
void RegisterPkg();
}

} // namespace Korvane
