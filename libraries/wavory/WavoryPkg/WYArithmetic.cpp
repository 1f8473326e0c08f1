/*
 * Holds the queue clearing shared by the arithmetic components and the base that turns two queued
 * real inputs into one complex output. A block takes n samples from each queue, passes them to the
 * derived class's Combine and goes out through FOutputPin.
 */
#include "WYArithmetic.h"

namespace Korvane {

void WYArithmetic::ClearInputs(TRZPinList* AInputs) {
  for (const Ref<TRZBasicPin>& pin : AInputs->GetPins()) {
    Ref<IRZWYQueuedPin> queue;
    // Pins that do not offer the queue interface are skipped.
    if (Supports(pin.Get(), queue)) queue->ClearStopping();
  }
}

KV_CLASS_IMPL(TWYRealPairToComplex)
KV_PUBLISHED(TWYRealPairToComplex) {
  Published.Unit("WYArithmetic").Property("OutputPin", &TWYRealPairToComplex::OutputPin).Attr<RZPrimaryPinAttribute>();
}

TWYRealPairToComplex::TWYRealPairToComplex(TComponent* AOwner) : TWYMultiInput(AOwner) {
  // The output must exist before the inputs: QueuedPinCreateFunction links each new pin to it.
  FOutputPin = TWYRZComplexSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr, SourceHandler());
  FOutputPin->SetName("OutputPin");
  FFirst = QueuedPinCreateFunction(nullptr);
  FSecond = QueuedPinCreateFunction(nullptr);
}

Ref<TRZBasicPin> TWYRealPairToComplex::QueuedPinCreateFunction(TRZBasicPinList* AList) {
  Ref<TRZBasicPin> pin = TWYMultiInput::QueuedPinCreateFunction(AList);
  FOutputPin->AddFunctionSource(pin.Get());
  return pin;
}

void TWYRealPairToComplex::CalculateSendOutput(int32_t ABlockSize) {
  const uint32_t n = static_cast<uint32_t>(ABlockSize);
  Ref<IWYComplexBuffer> result;
  FLock->GetAccess()->Execute([&] {
    // Returning here loads nothing from either queue and leaves result null, so nothing is sent
    // below.
    if (!FFirst->IsConnected() || !FSecond->IsConnected()) return;
    Ref<IWYRealBuffer> a = WYArithmetic::Load<IWYRealBuffer, TWYRealBuffer, TWYRZQueuedRealSinkPin>(FFirst.Get(), n);
    Ref<IWYRealBuffer> b = WYArithmetic::Load<IWYRealBuffer, TWYRealBuffer, TWYRZQueuedRealSinkPin>(FSecond.Get(), n);
    // The storage starts uninitialised, so Combine must write all n samples.
    result = Ref<IWYComplexBuffer>(TWYComplexBuffer::CreateUninitialised(n));
    if (n > 0) Combine(a->Read(), b->Read(), result->Write(), static_cast<int>(n));
  });
  if (result) FOutputPin->SubmitBuffer(Ref<IWYData>(result));
}

void TWYRealPairToComplex::Stop() {
  OutputStop(FOutputPin.Get());
  WYArithmetic::ClearInputs(FAllInputPins.Get());
}

} // namespace Korvane
