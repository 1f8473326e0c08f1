#include "WYGenericGen.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Threads.h"
#include "System.PackageInfo.h"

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
  TWriteHold hold(FLock.Get());
  if (!hold.Granted()) return;
  TWYBlockBufferGenEvent event = FOnGenerate;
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

KV_REGISTER(WYGenericGen::Register)
void WYGenericGen::Register() { RegisterComponents({TWYGenericGen::ClassInfo()}); }

} // namespace Korvane
