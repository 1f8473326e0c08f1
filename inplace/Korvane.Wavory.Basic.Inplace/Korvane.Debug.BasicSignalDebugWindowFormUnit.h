// The signal debug windows: a scope filling the form (title, axis labels and
// legend hidden, one channel "Channel0"); the complex window adds a complex
// splitter whose real part feeds "Channel0" and imaginary part "Channel1";
// the real-ranged window adds the range label at the bottom (13 high) and
// keeps the last range (Min, Max) under its own section: a ranged buffer
// stores it and asks the main thread for one refresh, a stop zeroes it and
// asks for one too; one refresh waits at a time, however fast ranges come.
// RefreshView (main thread) shows "Range: <min> .. <max>".
#pragma once

#include "Korvane.Debug.BasicDebugWindowFormUnit.h"
#include "Korvane.Threading.h"
#include "RZTypes.h"

namespace Korvane {

class TLabel;
class TWYScope;
class TWYComplexToReal;
class TWYRZRealRangedSinkPin;
struct IMainThreadExecute;

class TBasicSignalDebugWindowForm : public TBasicDebugWindowForm {
  KV_CLASS(TBasicSignalDebugWindowForm, TBasicDebugWindowForm)
public:
  explicit TBasicSignalDebugWindowForm(TComponent* AOwner = nullptr);
  TWYScope* Scope = nullptr;
};

class TComplexSignalDebugWindowForm : public TBasicSignalDebugWindowForm {
  KV_CLASS(TComplexSignalDebugWindowForm, TBasicSignalDebugWindowForm)
public:
  explicit TComplexSignalDebugWindowForm(TComponent* AOwner = nullptr);
  TWYComplexToReal* ComplexToReal = nullptr;
};

class TRealRangedSignalDebugWindowForm : public TBasicSignalDebugWindowForm {
  KV_CLASS(TRealRangedSignalDebugWindowForm, TBasicSignalDebugWindowForm)
public:
  explicit TRealRangedSignalDebugWindowForm(TComponent* AOwner = nullptr);
  ~TRealRangedSignalDebugWindowForm() override;
  void BeforeDestruction() override;
  void RefreshView();
  TWYRZRealRangedSinkPin* InputPin() const { return FInputPin.Get(); }
  TLabel* MinMaxLabel = nullptr;

private:
  TRZNotifyResult SinkDispatch(const Ref<IRZNotifyOperation>& AOperation);
  Ref<ICriticalSection> FCriticalSection;
  Ref<IMainThreadExecute> FRefreshNotify;
  double FMin = 0, FMax = 0; // under FCriticalSection
  Ref<TWYRZRealRangedSinkPin> FInputPin;
};

} // namespace Korvane
