/*
 * Builds three windows around one scope: a plain one, one that splits complex data and one with a
 * range label. The components are created with the form as owner, so the base's teardown frees
 * them. In the ranged window a sink pin's callback stores the newest range under a critical
 * section and queues a refresh, which later reads it back and sets the label. Teardown follows the
 * same path: the pin leaves the stream, waiting refreshes are cleared, and then the base frees the
 * controls.
 */
#include "Korvane.Debug.BasicSignalDebugWindowFormUnit.h"

#include "Korvane.MainThread.h"
#include "RZPinList.h"
#include "RZRegistry.h"
#include "System.SysUtils.h"
#include "Vcl.StdCtrls.h"
#include "WYComplexToReal.h"
#include "WYDataPins.h"
#include "WYScope.h"
#include "WYStreamOperations.h"

namespace Korvane {

KV_CLASS_IMPL(TBasicSignalDebugWindowForm)
KV_CLASS_IMPL(TComplexSignalDebugWindowForm)
KV_CLASS_IMPL(TRealRangedSignalDebugWindowForm)

TBasicSignalDebugWindowForm::TBasicSignalDebugWindowForm(TComponent* AOwner) : TBasicDebugWindowForm(AOwner) {
  Scope = TWYScope::Create(this);
  Scope->SetName("Scope");
  Scope->SetParent(this);
  Scope->SetAlign(alClient);
  Scope->Title()->SetVisible(false);
  Scope->XAxis()->AxisLabel()->SetVisible(false);
  Scope->YAxis()->AxisLabel()->SetVisible(false);
  Scope->SetLegendVisible(false);
  // The complex window takes this channel as item 0, so it has to be added before any other.
  Scope->Channels()->Add();
}

TComplexSignalDebugWindowForm::TComplexSignalDebugWindowForm(TComponent* AOwner)
    : TBasicSignalDebugWindowForm(AOwner) {
  ComplexToReal = TWYComplexToReal::Create(this);
  ComplexToReal->SetName("ComplexToReal");
  TWYScopeChannel* imaginary = Scope->Channels()->Add();
  TRZIgnorePinChangeNotificationsScope quiet;
  // By the buffer stream: the channels' pins take scalar reals too.
  ComplexToReal->RealOutputPin()->ConnectByType(Scope->Channels()->GetItem(0)->InputPin(), IRZWYRealStream::IID);
  ComplexToReal->ImagOutputPin()->ConnectByType(imaginary->InputPin(), IRZWYRealStream::IID);
}

TRealRangedSignalDebugWindowForm::TRealRangedSignalDebugWindowForm(TComponent* AOwner)
    : TBasicSignalDebugWindowForm(AOwner), FCriticalSection(TCriticalSection::Create()),
      FRefreshNotify(TMainThreadExecute::Create()) {
  MinMaxLabel = TLabel::Create(this);
  MinMaxLabel->SetName("MinMaxLabel");
  MinMaxLabel->SetParent(this);
  MinMaxLabel->SetAutoSize(false);
  MinMaxLabel->SetAlign(alBottom);
  MinMaxLabel->SetHeight(13);
  MinMaxLabel->SetCaption("");
  // The callback captures the form, so the pin must be off the stream before the form's fields go.
  // Only the operation is passed on.
  FInputPin = TWYRZRealRangedSinkPin::Create(
      this, nullptr, [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                            const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) { return SinkDispatch(AOperation); });
}

void TRealRangedSignalDebugWindowForm::BeforeDestruction() {
  {
    TRZIgnorePinChangeNotificationsScope quiet;
    try {
      if (FInputPin) FInputPin->Disconnect();
      FCriticalSection->Execute([this] { FMin = FMax = 0; });
    } catch (...) {
    }
  }
  // Cleared after the disconnect: the other way round, a range arriving in between could queue
  // another refresh for a label about to be freed.
  FRefreshNotify->Clear();
  inherited::BeforeDestruction();
}

TRealRangedSignalDebugWindowForm::~TRealRangedSignalDebugWindowForm() { FInputPin = nullptr; }

// Touches no control itself, it only stores and queues. Operations other than a range or a stop
// change nothing.
TRZNotifyResult TRealRangedSignalDebugWindowForm::SinkDispatch(const Ref<IRZNotifyOperation>& AOperation) {
  if (auto* range = RZOperationAs<TRZTypedSuppliedRangeOperation<double>>(AOperation)) {
    // Both bounds change under one lock: going from -1 .. 1 to 5 .. 9, a reader could otherwise
    // pair 5 with 1.
    FCriticalSection->Execute([&] {
      FMin = range->Min;
      FMax = range->Max;
    });
    // One refresh waits at a time: it shows the newest range whenever it runs.
    FRefreshNotify->Execute(true, [this] { RefreshView(); }, true);
  } else if (RZOperationAs<TRZStopOperation>(AOperation)) {
    FCriticalSection->Execute([this] { FMin = FMax = 0; });
    // The label shows the zeroed range, not the stopped run's last one.
    FRefreshNotify->Execute(true, [this] { RefreshView(); }, true);
  }
  return TRZNotifyResult();
}

// Copies the pair under the lock and formats it outside, so a thread delivering ranges never waits
// for the caption.
void TRealRangedSignalDebugWindowForm::RefreshView() {
  double low = 0, high = 0;
  FCriticalSection->Execute([&] {
    low = FMin;
    high = FMax;
  });
  MinMaxLabel->SetCaption("Range: " + FloatToStr(low) + " .. " + FloatToStr(high));
}

} // namespace Korvane
