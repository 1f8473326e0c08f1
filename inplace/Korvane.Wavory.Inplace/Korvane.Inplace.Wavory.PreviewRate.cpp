/*
 * Carries the sample rate of a stream's start to a preview's scope and form. The sink's callback
 * runs on the stream's thread, sets the rate there and leaves the redraw to the main thread; the
 * destructor shuts that path down.
 */
#include "Korvane.Inplace.Wavory.PreviewRate.h"

#include "Korvane.Debug.BasicDebugWindowFormUnit.h"
#include "Korvane.Inplace.BasicInplacePreviewFormUnit.h"
#include "Korvane.MainThread.h"
#include "RZTypes.h"
#include "WYDataPins.h"
#include "WYScope.h"

namespace Korvane {

TWYPreviewRateFollower::TWYPreviewRateFollower(TBasicInplacePreviewForm* AForm, TWYScope* AScope)
    : FForm(AForm), FScope(AScope) {
  FSink = TWYRZRealSinkPin::Create(
      AForm, nullptr, [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                             const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
        if (auto* rate = RZOperationAs<TRZStartRateOperation>(AOperation); rate && rate->Rate > 0) {
          FScope->SetSampleRate(rate->Rate);
          TBasicInplacePreviewForm* form = FForm;
          // The test and the queuing share one hold of the lock: a redraw is either queued before
          // FGone is set, and then removed by the destructor, or not queued at all.
          std::lock_guard guard(FRedrawLock);
          if (!FGone) MainThreadExecute(this, true, [form] { form->UpdateView(); }, true);
        }
        return TRZNotifyResult();
      });
}

TWYPreviewRateFollower::~TWYPreviewRateFollower() {
  // A start being delivered goes on after the disconnection (the pin's end
  // waits for it): it queues nothing once the follower is gone.
  {
    std::lock_guard guard(FRedrawLock);
    FGone = true;
  }
  TBasicDebugWindowForm::DebugDisconnect(FSink.Get());
  RemoveMainThreadExecute(this);
  FSink = nullptr;
}

bool TWYPreviewRateFollower::Follow(TRZBasicPin* ASource) {
  return TBasicDebugWindowForm::DebugConnect(FSink.Get(), ASource);
}

} // namespace Korvane
