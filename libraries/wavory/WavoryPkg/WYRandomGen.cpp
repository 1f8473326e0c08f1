/*
 * Fills blocks with uniform noise from a seed that runs on from block to block. FSeed keeps the
 * published value, while FRunningSeed is the generator's state, reset from FSeed in StartStream
 * and advanced by ProduceBuffer.
 */
#include "WYRandomGen.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYRandomGen)

KV_PUBLISHED(TWYRandomGen) {
  Published.Unit("WYRandomGen")
      .Attr<CategoryAttribute>(TWavoryGeneratorsToolbarCategory::ClassInfo())
      .Property("Low", &TWYRandomGen::Low, &TWYRandomGen::SetLow)
      .Default(-20000.0)
      .Property("High", &TWYRandomGen::High, &TWYRandomGen::SetHigh)
      .Default(20000.0)
      .Property("Seed", &TWYRandomGen::Seed, &TWYRandomGen::SetSeed)
      .Default(31192u);
}

void TWYRandomGen::SetLow(double AValue) {
  // The bounds are adjusted within the same locked access: setting Low to 30000 with High at 20000
  // makes both 30000.
  FLock->GetAccess()->Setter(FLow, AValue, [this] {
    if (FLow > FHigh) FHigh = FLow;
  });
}

void TWYRandomGen::SetHigh(double AValue) {
  FLock->GetAccess()->Setter(FHigh, AValue, [this] {
    if (FHigh < FLow) FLow = FHigh;
  });
}

void TWYRandomGen::StartStream() {
  FLock->ExecuteWrite([this] { FRunningSeed = FSeed; });
}

void TWYRandomGen::ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool&, bool&) {
  // A write hold is needed because the primitive updates FRunningSeed in place. Without the hold,
  // or with an empty block, the seed does not advance.
  TWriteHold hold(FLock.Get());
  if (!hold.Granted() || ABuffer->GetSize() == 0) return;
  ippsRandUniform_Direct_64f(ABuffer->Write(), static_cast<int>(ABuffer->GetSize()), FLow, FHigh, &FRunningSeed);
}

KV_REGISTER_PKG(WYRandomGen::RegisterPkg)
void WYRandomGen::RegisterPkg() { RegisterComponents({TWYRandomGen::ClassInfo()}); }

} // namespace Korvane
