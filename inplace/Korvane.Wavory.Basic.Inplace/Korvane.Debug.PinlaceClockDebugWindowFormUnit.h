// The clock stream's debug window (269 x 78): an LED lit while clocks arrive
// (a watchdog of 50 ms over them) and their frequency ("<f> Hz") in a top
// panel 25 high; below it a scope of the clocks: a 100 Hz drawing clock adds
// two points a tick, 1 then 0 when a clock passed since the last tick, else
// 0 and 0 (Y fixed 0 to 1.1, X to 500 in offset mode, 501 points kept; both
// axes hidden, toolbar and zooming on).
#pragma once

#include <atomic>

#include "Korvane.Debug.BasicSignalDebugWindowFormUnit.h"
#include "Korvane.Inplace.h"

namespace Korvane {

class TJQLabel;
class TKRLed;
class TPanel;
class TPXClockGen;
class TPXFrequencyMeter;
class TPXGenericFilter;
class TPXWatchDogTimer;

class TPinlaceClockDebugWindowForm : public TBasicSignalDebugWindowForm {
  KV_CLASS(TPinlaceClockDebugWindowForm, TBasicSignalDebugWindowForm)
public:
  explicit TPinlaceClockDebugWindowForm(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;
  TPanel* TopPanel = nullptr;
  TKRLed* KRLed1 = nullptr;
  TJQLabel* FrequencyLabel = nullptr;
  TPXGenericFilter* GenericFilter = nullptr;
  TPXWatchDogTimer* PXWatchDogTimer1 = nullptr;
  TPXFrequencyMeter* PXFrequencyMeter1 = nullptr;
  TPXClockGen* PXClockGen1 = nullptr;

private:
  void GenericFilterProcessData(TObject* ASender, bool& ASendOutputData);
  void DrawingClock(TObject* ASender);
  void FrequencyResult(TObject* ASender, double AValue);
  std::atomic<bool> FValue{false};
};

class TRZPXClockStreamDataDebugWindow : public TDataDebugWindow {
  KV_CLASS(TRZPXClockStreamDataDebugWindow, TDataDebugWindow)
public:
  TControl* CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin, const TDataDebugResizeProc& AOnResize,
                              const TGUID& AStreamAtOtherEnd) override;
};

} // namespace Korvane
