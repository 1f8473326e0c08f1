#include "WYGenericRealGen.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Threads.h"
#include "System.PackageInfo.h"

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
  TWriteHold hold(FLock.Get());
  if (!hold.Granted()) return;
  TWYRealBufferGenEvent event = FOnGenerate;
  if (!event) {
    ABuffer->Zero();
    return;
  }
  try {
    event(this, ABuffer, APopulated, AFinished);
  } catch (...) {
    // Raised on the own clock's thread, it would end that thread and with it
    // the stream: the block is dropped and the exception reported instead.
    APopulated = false;
    ReportException(std::current_exception());
  }
}

KV_REGISTER(WYGenericRealGen::Register)
void WYGenericRealGen::Register() { RegisterComponents({TWYGenericRealGen::ClassInfo()}); }

} // namespace Korvane
