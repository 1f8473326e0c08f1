/*
 * Gathers one block from each active input queue and submits the lot as a single pair. Pins made
 * by QueuedPinCreateFunction feed the queues, and CalculateSendOutput empties them a block at a
 * time. Output, input list and inputs all share FLock.
 */
#include "WYPair.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYPair)

KV_PUBLISHED(TWYPair) {
  Published.Unit("WYPair")
      .Attr<CategoryAttribute>(TWavoryConvertersToolbarCategory::ClassInfo())
      .Property("InputPins", &TWYPair::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Attr<RZPinListPrimaryPinTypeAttribute>(TWYRZIntegerRealComplexSinkPin::ClassInfo())
      .Property("OutputPin", &TWYPair::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

TWYPair::TWYPair(TComponent* AOwner) : TWYMultiInput(AOwner) {
  // The output first: every new input becomes one of its function sources.
  FOutputPin = TWYRZPairedSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr, SourceHandler());
  FOutputPin->SetName("OutputPin");
  FInputPins = TRZPinListOwner::Create(this, Ref<IBasicLock>(FLock.Get()), 2, 2, 10000, TRZPinCategories{pcSink},
                                       QueuedPinCreator(), QueuedPinDestroyer());
}

TRZNotifyResult TWYPair::SourceDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
  return OutputSourceDispatch(FOutputPin.Get(), AOperation);
}

Ref<TRZBasicPin> TWYPair::QueuedPinCreateFunction(TRZBasicPinList*) {
  Ref<TRZBasicPin> pin(TWYRZQueuedIntegerRealComplexSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), SinkHandler()));
  AddInputPin(pin);
  FOutputPin->AddFunctionSource(pin.Get());
  return pin;
}

void TWYPair::CalculateSendOutput(int32_t ABufferSize) {
  // The Ref taken next keeps the object alive while buffers are added through the raw pointer.
  TKVBufferPair* pairObject = TKVBufferPair::Create();
  Ref<IKVBufferPair> pair(pairObject);
  for (int32_t i = 0; FInputPins && i < FInputPins->GetCount(); ++i) {
    // The cast holds only while the list contains nothing but the pin type QueuedPinCreateFunction
    // makes.
    auto* pin = static_cast<TWYRZQueuedIntegerRealComplexSinkPin*>(FInputPins->GetPin(i));
    // Position in the pair is not the pin index: with pins 0 and 2 running and pin 1 unjoined, pin
    // 2's buffer comes second.
    if (!pin->IsConnected() || !pin->Queue()->IsRunning()) continue;
    if (Ref<IWYDataBuffer> buffer = pin->StretchLoadBufferSize(static_cast<uint32_t>(ABufferSize)))
      pairObject->AddBuffer(buffer);
  }
  // Submitted even when no input gave a buffer, so a pair can be empty.
  FOutputPin->SubmitPair(pair);
}

void TWYPair::Stop() {
  // Both steps share one stop section, and the marks are cleared only after OutputStop has
  // returned.
  FLock->ExecuteStop([this] {
    OutputStop(FOutputPin.Get());
    for (const TInput& input : Inputs()) input.Queue->ClearStopping();
  });
}

KV_REGISTER_PKG(WYPair::RegisterPkg)
void WYPair::RegisterPkg() { RegisterComponents({TWYPair::ClassInfo()}); }

} // namespace Korvane
