/*
 * Shows a clock stream as a lit LED, a frequency text and a pulse trace. Watched clocks enter one
 * filter, which passes them to the watchdog behind the LED and to the frequency meter, and whose
 * process handler raises an atomic flag. A separate drawing clock polls that flag and adds points
 * to the scope, so the drawing rate does not depend on the watched rate. BeforeDestruction unhooks
 * the handlers before the base frees the components they use.
 */
#include "Korvane.Debug.PinlaceClockDebugWindowFormUnit.h"

#include "JQLabel.h"
#include "KRLed.h"
#include "Korvane.MainThread.h"
#include "PXClockGen.h"
#include "PXEvents.h"
#include "PXMeasurement.h"
#include "RZTypes.h"
#include "System.SysUtils.h"
#include "Vcl.ExtCtrls.h"
#include "WYScope.h"

namespace Korvane {

KV_CLASS_IMPL(TPinlaceClockDebugWindowForm)
KV_CLASS_IMPL(TRZPXClockStreamDataDebugWindow)

TPinlaceClockDebugWindowForm::TPinlaceClockDebugWindowForm(TComponent* AOwner) : TBasicSignalDebugWindowForm(AOwner) {
  // Only the height changes; the base's width of 269 stays and is filled by the LED's 25 and the
  // label's 244.
  SetClientHeight(78);
  TopPanel = TPanel::Create(this);
  TopPanel->SetParent(this);
  TopPanel->SetAlign(alTop);
  TopPanel->SetHeight(25);
  TopPanel->SetBevelOuter(bvNone);
  KRLed1 = TKRLed::Create(this);
  KRLed1->SetName("KRLed1");
  KRLed1->SetParent(TopPanel);
  KRLed1->SetBounds(0, 0, 25, 25);
  FrequencyLabel = TJQLabel::Create(this);
  FrequencyLabel->SetName("FrequencyLabel");
  FrequencyLabel->SetParent(TopPanel);
  FrequencyLabel->SetBounds(25, 0, 244, 25);
  FrequencyLabel->SetText("");
  Scope->SetAlign(alNone);
  Scope->SetBounds(0, 25, 269, 53);
  Scope->SetAlign(alClient);
  Scope->SetToolbarVisible(true);
  Scope->Zooming()->SetWheel(true);
  Scope->Zooming()->SetMouse(true);
  Scope->Zooming()->SetKeyboard(true);
  Scope->XAxis()->SetVisible(false);
  Scope->YAxis()->SetVisible(false);
  Scope->YAxis()->SetRange(0, 1.1);
  Scope->XAxis()->SetOffsetMode(true);
  Scope->XAxis()->SetRange(0, 500);
  // X from 0 to 500 holds 501 points. At two points a tick and 100 ticks a second that is about
  // 2.5 seconds of history.
  Scope->SetMaxPoints(501);

  GenericFilter = TPXGenericFilter::Create(this);
  GenericFilter->SetName("GenericFilter");
  GenericFilter->SetOnProcessData(TPXProcessNotify(this, &TPinlaceClockDebugWindowForm::GenericFilterProcessData));
  PXWatchDogTimer1 = TPXWatchDogTimer::Create(this);
  PXWatchDogTimer1->SetName("PXWatchDogTimer1");
  PXWatchDogTimer1->SetInterval(50);
  PXFrequencyMeter1 = TPXFrequencyMeter::Create(this);
  PXFrequencyMeter1->SetName("PXFrequencyMeter1");
  PXFrequencyMeter1->SetOnResult(TWYRealNotifyEvent(this, &TPinlaceClockDebugWindowForm::FrequencyResult));
  PXClockGen1 = TPXClockGen::Create(this);
  PXClockGen1->SetName("PXClockGen1");
  PXClockGen1->SetRate(100);
  PXClockGen1->SetOnClock(TNotifyEvent(this, &TPinlaceClockDebugWindowForm::DrawingClock));
  {
    TRZIgnorePinChangeNotificationsScope quiet;
    // Both consumers hang on the filter's output, so one join to the filter's input feeds the
    // whole window.
    GenericFilter->ClockOutputPin()->Connect(PXWatchDogTimer1->ClockInputPin());
    GenericFilter->ClockOutputPin()->Connect(PXFrequencyMeter1->ClockInputPin());
    PXWatchDogTimer1->ActiveOutputPin()->Connect(KRLed1->InputPin());
  }
  // Started last, when the scope and the handler it drives are set up.
  PXClockGen1->Start();
}

void TPinlaceClockDebugWindowForm::BeforeDestruction() {
  GenericFilter->SetOnProcessData(nullptr);
  PXClockGen1->SetOnClock(nullptr);
  PXClockGen1->Stop();
  PXFrequencyMeter1->SetOnResult(nullptr);
  // Comes after the meter's handler is cleared, since a later result would queue a new label
  // update.
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

// Only marks that a clock passed: three clocks between two drawing ticks still give one pulse.
void TPinlaceClockDebugWindowForm::GenericFilterProcessData(TObject*, bool&) { FValue = true; }

void TPinlaceClockDebugWindowForm::DrawingClock(TObject*) {
  // Reads and clears in one atomic step; with a separate read and write, a clock landing between
  // them would be lost.
  const bool clocked = FValue.exchange(false);
  // The closing 0 brings the trace back to the baseline, so two clocked ticks in a row draw 1, 0,
  // 1, 0 and not a flat line.
  const double points[2] = {clocked ? 1.0 : 0.0, 0.0};
  Scope->Channels()->GetItem(0)->AddYData(points, 2);
}

void TPinlaceClockDebugWindowForm::FrequencyResult(TObject*, double AValue) {
  // The value is captured by copy because the update may run after this call has returned.
  MainThreadExecute(this, false, [this, AValue] { FrequencyLabel->SetText(FloatToStr(AValue) + " Hz"); }, true);
}

TControl* TRZPXClockStreamDataDebugWindow::CreateDebugWindow(TRZBasicPin* APin, const TGUID&,
                                                             const TDataDebugResizeProc&, const TGUID&) {
  auto* form = TPinlaceClockDebugWindowForm::Create(nullptr);
  TBasicDebugWindowForm::DebugConnect(form->GenericFilter->ClockInputPin(), APin);
  // The window joins a stream that is running already: its start went by, so
  // the window's own chain is started here (else the meter never measures).
  form->GenericFilter->ClockOutputPin()->Notify(TRZStartOperation::Create());
  return form;
}

} // namespace Korvane
