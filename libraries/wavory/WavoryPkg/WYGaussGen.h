// TWYGaussGen: normally distributed noise of mean Mean and standard
// deviation StdDev, one block of BufferSize samples per pump from a running
// 32-bit seed. A stream start or a new Seed restarts the sequence from Seed,
// so two generators with one seed, started together, give identical blocks.
#pragma once

#include "WYCommonGen.h"

namespace Korvane {

class TWYGaussGen : public TWYCommonRealGen {
  KV_CLASS(TWYGaussGen, TWYCommonRealGen)
public:
  using TWYCommonRealGen::TWYCommonRealGen;

  double Mean() const { return FLock->GetAccess()->Getter(FMean); }
  void SetMean(double AValue) { FLock->GetAccess()->Setter(FMean, AValue); }
  double StdDev() const { return FLock->GetAccess()->Getter(FStdDev); }
  void SetStdDev(double AValue) { FLock->GetAccess()->Setter(FStdDev, AValue); }
  uint32_t Seed() const { return FLock->GetAccess()->Getter(FSeed); }
  void SetSeed(uint32_t AValue) { FLock->GetAccess()->Setter(FSeed, AValue, [this] { FRunningSeed = FSeed; }); }

  void ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool& APopulated, bool& AFinished) override;

protected:
  void StartStream() override;

  double FMean = 0;
  double FStdDev = 9000;
  uint32_t FSeed = 31192;
  uint32_t FRunningSeed = 31192;
};

namespace WYGaussGen {
void RegisterPkg();
}

} // namespace Korvane
