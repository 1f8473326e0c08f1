#include "WYGoertzOne.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.KeepAlive.h"
#include "WYDispatcher.h"

#include <cmath>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYGoertzOne)

KV_PUBLISHED(TWYGoertzOne) {
  Published.Unit("WYGoertzOne")
      .Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo())
      .Property("InputPin", &TWYGoertzOne::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TWYGoertzOne::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("SpectrumOutputPin", &TWYGoertzOne::SpectrumOutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Frequency", &TWYGoertzOne::Frequency, &TWYGoertzOne::SetFrequency)
      .Default(500.0)
      .Limits(0.0, 500000000.0)
      .Property("OnCalculate", &TWYGoertzOne::OnCalculate, &TWYGoertzOne::SetOnCalculate)
      .Default(nullptr);
}

TWYGoertzOne::TWYGoertzOne(TComponent* AOwner) : TWYBasicThreadedEnableFilter(AOwner) {
  FInputPin = TWYRZRealComplexSinkPin::Create(this, Ref<IBasicLock>(FInputLock.Get()), SinkHandler());
  FInputPin->SetName("InputPin");
  FOutputPin = TRZComplexSourcePin::Create(this, Ref<IBasicLock>(FOutputLock.Get()));
  FOutputPin->SetName("OutputPin");
  FSpectrumOutputPin = TRZRealSourcePin::Create(this, Ref<IBasicLock>(FOutputLock.Get()));
  FSpectrumOutputPin->SetName("SpectrumOutputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
  FSpectrumOutputPin->AddFunctionSource(FInputPin.Get());
}

TRZNotifyResult TWYGoertzOne::SinkDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID& ADataType,
                                           const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  if (ComponentState().Contains(csDestroying)) return false;
  if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
    StreamStart();
    FLock->ExecuteWrite([&] {
      if (ADataType == IRZWYRealStream::IID) FIsComplex = false;
      else if (ADataType == IRZWYComplexStream::IID) FIsComplex = true;
      FSampleRate = start->SampleRate;
    });
    return FOutputPin->Notify(TRZStartRateOperation::Create(start->SampleRate));
  }
  if (RZIsOperation<TRZStopOperation>(AOperation)) {
    StreamStop();
    return FOutputPin->Notify(AOperation);
  }
  if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation)) return BufferOperation(AOperation, AState);
  return FOutputPin->Notify(AOperation);
}

TRZNotifyResult TWYGoertzOne::IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer) return false;
  const double f = FSampleRate > 0 ? FFrequency / FSampleRate : -1;
  if (!(f >= 0 && f < 1)) return false;
  const Ipp64fc* x;
  int n;
  if (FIsComplex) {
    n = static_cast<int>(ABuffer->GetByteSize() / sizeof(Ipp64fc));
    x = reinterpret_cast<const Ipp64fc*>(ABuffer->ByteRead());
  } else {
    n = static_cast<int>(ABuffer->GetByteSize() / sizeof(double));
    FInternalComplexBuffer.resize(static_cast<size_t>(n));
    if (n > 0)
      ippsRealToCplx_64f(reinterpret_cast<const double*>(ABuffer->ByteRead()), nullptr, FInternalComplexBuffer.data(), n);
    x = FInternalComplexBuffer.data();
  }
  if (n <= 0) return false;
  Ipp64fc X{0, 0};
  if (ippsGoertz_64fc(x, n, &X, f) != ippStsNoErr) return false;
  double S = 0;
  ippsMagnitude_64fc(&X, &S, 1);
  if (const TWYComplexNotifyEvent event = FOnCalculate) {
    // The handler may set properties (a sweep of Frequency): it runs under the
    // main lock, taken as a setter takes it (input side, then output side),
    // the output side this thread holds (the worker's) given up first and
    // taken back after. Its setter asked for the input side with the output
    // side held, and waited for ever for a setter on another thread that held
    // the input side and waited for the output side.
    // A handler that frees the component ends the block: nothing is sent.
    const TKeepAlive alive(this);
    const Ref<ILockSection> outputSide = FOutputLock->UnlockAll();
    FLock->ExecuteWrite([&] { event(this, X.re, X.im, S); });
    if (alive.Freed()) return false;
  }
  FOutputPin->Send(TRZComplex(X.re, X.im));
  FSpectrumOutputPin->Send(S);
  return false;
}

KV_REGISTER_PKG(WYGoertzOne::RegisterPkg)
void WYGoertzOne::RegisterPkg() { RegisterComponents({TWYGoertzOne::ClassInfo()}); }

} // namespace Korvane
