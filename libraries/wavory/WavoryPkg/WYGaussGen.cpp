/*
 * Fills each requested block with Gaussian noise from an IPP generator whose state is
 * FRunningSeed, which StartStream sets back to the published seed.
 */
#include "WYGaussGen.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYGaussGen)

KV_PUBLISHED(TWYGaussGen) {
  Published.Unit("WYGaussGen")
      .Attr<CategoryAttribute>(TWavoryGeneratorsToolbarCategory::ClassInfo())
      .Property("Mean", &TWYGaussGen::Mean, &TWYGaussGen::SetMean)
      .Default(0.0)
      .Property("StdDev", &TWYGaussGen::StdDev, &TWYGaussGen::SetStdDev)
      .Default(9000.0)
      .Property("Seed", &TWYGaussGen::Seed, &TWYGaussGen::SetSeed)
      .Default(31192u);
}

void TWYGaussGen::StartStream() {
  FLock->ExecuteWrite([this] { FRunningSeed = FSeed; });
}

void TWYGaussGen::ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool&, bool&) {
  TWriteHold hold(FLock.Get());
  // Without the lock, or for an empty block, the buffer stays as it came and the seed does not
  // advance.
  if (!hold.Granted() || ABuffer->GetSize() == 0) return;
  // The call writes the advanced seed back, so the next block continues the sequence; this is why
  // a write hold is needed.
  ippsRandGauss_Direct_64f(ABuffer->Write(), static_cast<int>(ABuffer->GetSize()), FMean, FStdDev, &FRunningSeed);
}

KV_REGISTER_PKG(WYGaussGen::RegisterPkg)
void WYGaussGen::RegisterPkg() { RegisterComponents({TWYGaussGen::ClassInfo()}); }

} // namespace Korvane
