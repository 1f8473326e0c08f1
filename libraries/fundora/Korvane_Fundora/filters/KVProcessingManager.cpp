#include "KVProcessingManager.h"

#include "Korvane.Design.Components.h"
#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TKVProcessingManager)
KV_PUBLISHED(TKVProcessingManager) {
  Published.Unit("KVProcessingManager")
      .Property("ProcessingPin", &TKVProcessingManager::ProcessingPin)
      .Property("Processing", &TKVProcessingManager::Processing, &TKVProcessingManager::SetProcessing);
}

TKVProcessingManager::TKVProcessingManager(TComponent* AOwner) : TLockComponent(AOwner) {
  const Ref<IBasicLock> lock(FLock.Get());
  // Answers requests from downstream out of the manager's own engine list;
  // never reports having handled anything.
  FProcessingPin = Ref<TRZKVProcessingSourcePin>(TRZKVProcessingSourcePin::Create(
      this, lock, lock, -1, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) -> TRZNotifyResult {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
        if (auto* request = RZOperationAs<TRZProcessingEngineRequestOperation>(AOperation))
          Processing()->GetEngines(this, request->Executor, request->StrideSize, request->Context,
                                   request->Platform);
        return false;
      })));
  FProcessingPin->SetName("ProcessingPin");
  // The group's own pin, named by its path from the component, as a stored wire names it.
  FProcessing->ProcessingPin()->SetName("Processing.ProcessingPin");
}

void TKVProcessingManager::BeforeDestruction() {
  FProcessingPin = nullptr;
  inherited::BeforeDestruction();
}

void RegisterKVProcessingManager() { RegisterComponents({TKVProcessingManager::ClassInfo()}); }

} // namespace Korvane
