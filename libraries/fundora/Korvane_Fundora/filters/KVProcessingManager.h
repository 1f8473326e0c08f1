// A component that gives the processing components wired to its pin their
// engines (a shared thread-pool setting, an OpenCL platform) from its own
// engine list, asking further upstream when none of its engines answers.
#pragma once

#include "Korvane.Processing.h"

namespace Korvane {

class TKVProcessingManager : public TLockComponent {
  KV_CLASS(TKVProcessingManager, TLockComponent)
public:
  explicit TKVProcessingManager(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  TRZKVProcessingSourcePin* ProcessingPin() const { return FProcessingPin.Get(); }
  TKVProcessing* Processing() const { return FProcessing.Get(); }
  void SetProcessing(TKVProcessing* AValue) { FProcessing->Assign(AValue); }

private:
  TOwnedMember<TKVProcessing> FProcessing{this, FLock, [this] { NotifyProp(); }};
  Ref<TRZKVProcessingSourcePin> FProcessingPin;
};

// Enters the manager on the component palette.
void RegisterKVProcessingManager();

} // namespace Korvane
