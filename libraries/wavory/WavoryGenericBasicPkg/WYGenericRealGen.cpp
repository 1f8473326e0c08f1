/*
 * Publishes and registers the real generator, and fills each block by passing it to the shared
 * handler step under the component's lock.
 */
#include "WYGenericRealGen.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "WYGenericGenerate.h"

namespace Korvane {

KV_CLASS_IMPL(TWYGenericRealGen)

KV_PUBLISHED(TWYGenericRealGen) {
  Published.Unit("WYGenericRealGen")
      .Attr<CategoryAttribute>(TWavoryGeneratorsToolbarCategory::ClassInfo())
      .Attr<CodeComponent>()
      .Property("OnGenerate", &TWYGenericRealGen::OnGenerate, &TWYGenericRealGen::SetOnGenerate)
      .Default(nullptr);
}

void TWYGenericRealGen::ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool& APopulated, bool& AFinished) {
  // Stays held while the handler runs, until this method returns.
  TWriteHold hold(FLock.Get());
  // A refused lock skips the handler and leaves the buffer and flags untouched.
  if (!hold.Granted()) return;
  WYGenerateThroughHandler(this, FOnGenerate, ABuffer, APopulated, AFinished);
}

KV_REGISTER(WYGenericRealGen::Register)
void WYGenericRealGen::Register() { RegisterComponents({TWYGenericRealGen::ClassInfo()}); }

} // namespace Korvane
