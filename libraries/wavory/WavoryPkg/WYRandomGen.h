// TWYRandomGen: uniformly distributed noise between Low and High, one block
// of BufferSize samples per pump from a running 32-bit seed. A stream start
// or a new Seed restarts the sequence from Seed, so equal seeds give equal
// streams. Low above High moves High to it, High below Low moves Low.
#pragma once

#include "WYCommonGen.h"

namespace Korvane {

class TWYRandomGen : public TWYCommonRealGen {
  KV_CLASS(TWYRandomGen, TWYCommonRealGen)
public:
  using TWYCommonRealGen::TWYCommonRealGen;

  double Low() const { return FLock->GetAccess()->Getter(FLow); }
  void SetLow(double AValue);
  double High() const { return FLock->GetAccess()->Getter(FHigh); }
  void SetHigh(double AValue);
  uint32_t Seed() const { return FLock->GetAccess()->Getter(FSeed); }
  void SetSeed(uint32_t AValue) { FLock->GetAccess()->Setter(FSeed, AValue, [this] { FRunningSeed = FSeed; }); }

  void ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool& APopulated, bool& AFinished) override;

protected:
  void StartStream() override;

  double FLow = -20000;
  double FHigh = 20000;
  uint32_t FSeed = 31192;
  uint32_t FRunningSeed = 31192;
};

namespace WYRandomGen {
void RegisterPkg();
}

} // namespace Korvane
