/*
 * Publishes and registers the byte generator, and fills each block by passing it to the shared
 * handler step under the component's lock.
 */
#include "WYGenericGen.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "WYGenericGenerate.h"

namespace Korvane {

KV_CLASS_IMPL(TWYGenericGen)

KV_PUBLISHED(TWYGenericGen) {
  Published.Unit("WYGenericGen")
      .Attr<CategoryAttribute>(TWavoryGeneratorsToolbarCategory::ClassInfo())
      .Attr<CodeComponent>()
      .Property("OnGenerate", &TWYGenericGen::OnGenerate, &TWYGenericGen::SetOnGenerate)
      .Default(nullptr);
}

void TWYGenericGen::ProduceBuffer(Ref<IWYBlockBuffer>& ABuffer, bool& APopulated, bool& AFinished) {
  // Held until return, so the handler call is covered too.
  TWriteHold hold(FLock.Get());
  // Without the lock, the buffer and both flags stay as the caller passed them.
  if (!hold.Granted()) return;
  WYGenerateThroughHandler(this, FOnGenerate, ABuffer, APopulated, AFinished);
}

KV_REGISTER(WYGenericGen::Register)
void WYGenericGen::Register() { RegisterComponents({TWYGenericGen::ClassInfo()}); }

} // namespace Korvane
