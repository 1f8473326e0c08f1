// TWYGoertzOne: the discrete Fourier transform of each block at one exact
// frequency, X = Σ x[m]·e^(−j2π·f·m) with f = Frequency / sample rate (not
// rounded to a bin). Each block gives one result: OnCalculate (processing
// thread, under the component's lock taken as a setter takes it, the worker
// giving up the output side it holds first, so the handler may set
// properties, also while a setter runs on another thread, or free the
// component: nothing is sent then) with its real and imaginary part and
// magnitude, then X on
// OutputPin and |X| on SpectrumOutputPin. Nothing is sent while f lies
// outside [0, 1): before a start (rate 0) or at or above the sample rate.
#pragma once

#include "WYThreadedFilter.h"

namespace Korvane {

using TWYComplexNotifyEvent =
    TMethodPointer<void(TObject* Sender, double RealValue, double ImaginaryValue, double SpectrumValue)>;

class TWYGoertzOne : public TWYBasicThreadedEnableFilter {
  KV_CLASS(TWYGoertzOne, TWYBasicThreadedEnableFilter)
public:
  explicit TWYGoertzOne(TComponent* AOwner = nullptr);
  TWYRZRealComplexSinkPin* InputPin() const { return FInputPin.Get(); }
  TRZComplexSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZRealSourcePin* SpectrumOutputPin() const { return FSpectrumOutputPin.Get(); }
  double Frequency() const { return FLock->GetAccess()->Getter(FFrequency); }
  // At least 0.
  void SetFrequency(double AValue) { FLock->GetAccess()->SetterMin(FFrequency, AValue, 0.0); }
  TWYComplexNotifyEvent OnCalculate() const { return FLock->GetAccess()->Getter(FOnCalculate); }
  void SetOnCalculate(const TWYComplexNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnCalculate, AValue); }

  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) override;

protected:
  Ref<TWYRZRealComplexSinkPin> FInputPin;
  Ref<TRZComplexSourcePin> FOutputPin;
  Ref<TRZRealSourcePin> FSpectrumOutputPin;
  double FFrequency = 500;
  TWYComplexNotifyEvent FOnCalculate;
  double FSampleRate = 0;
  std::vector<Ipp64fc> FInternalComplexBuffer;
  bool FIsComplex = false;
};

namespace WYGoertzOne {
void RegisterPkg();
}

} // namespace Korvane
