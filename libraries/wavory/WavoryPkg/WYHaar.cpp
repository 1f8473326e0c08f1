/*
 * Runs one Haar level forward and back with IPP primitives. In the forward component, SinkDispatch
 * passes control operations to both outputs and gives data to Process, while SourceDispatch
 * carries requests from an output back to the input. The inverse component builds on the
 * multi-input base and adds the rounding of the block size, the joining of one block and the
 * clearing of its queues after a stop. Both transform and send their blocks inside a write on
 * FLock.
 */
#include "WYHaar.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYHaar)
KV_CLASS_IMPL(TWYInverseHaar)

KV_PUBLISHED(TWYHaar) {
  Published.Unit("WYHaar")
      .Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo())
      .Property("InputPin", &TWYHaar::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("DetailOutputPin", &TWYHaar::DetailOutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("CoarseOutputPin", &TWYHaar::CoarseOutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

KV_PUBLISHED(TWYInverseHaar) {
  Published.Unit("WYHaar")
      .Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo())
      .Property("DetailInputPin", &TWYInverseHaar::DetailInputPin)
      .Property("CoarseInputPin", &TWYInverseHaar::CoarseInputPin);
}

TWYHaar::TWYHaar(TComponent* AOwner) : TLockComponent(AOwner) {
  const TRZNotifyEvent source([this](WY_RZ_HANDLER_ARGS) {
    return SourceDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
  });
  FInputPin = TWYRZRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                         return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
                                       }));
  FInputPin->SetName("InputPin");
  FDetailOutputPin = TWYRZRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), Ref<IBasicLock>(), source);
  FDetailOutputPin->SetName("DetailOutputPin");
  FCoarseOutputPin = TWYRZRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), Ref<IBasicLock>(), source);
  FCoarseOutputPin->SetName("CoarseOutputPin");
  FDetailOutputPin->AddFunctionSource(FInputPin.Get());
  FCoarseOutputPin->AddFunctionSource(FInputPin.Get());
}

TRZNotifyResult TWYHaar::SinkDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                      const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
  if (ComponentState().Contains(csDestroying)) return false;
  if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
    // Each output gets its own start operation. Only the coarse output's result goes back to the
    // caller; the detail output's is dropped, as it is for the operations forwarded at the end.
    FDetailOutputPin->Notify(TRZStartSampleRateOperation::Create(start->SampleRate));
    return FCoarseOutputPin->Notify(TRZStartSampleRateOperation::Create(start->SampleRate));
  }
  if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    Ref<IWYDataBuffer> buffer;
    // Data that does not offer IWYDataBuffer leaves buffer null and is dropped without notifying
    // either output.
    if (supplied->Value) Supports(supplied->Value, buffer);
    if (buffer) Process(buffer);
    return false;
  }
  FDetailOutputPin->Notify(AOperation);
  return FCoarseOutputPin->Notify(AOperation);
}

TRZNotifyResult TWYHaar::SourceDispatch(WY_RZ_HANDLER_ARGS) {
  // With no input connected there is nothing upstream to ask, so the request is treated as if it
  // had arrived at the input.
  if (FInputPin->IsConnected()) return FInputPin->Notify(AOperation);
  return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

void TWYHaar::Process(const Ref<IWYDataBuffer>& ABuffer) {
  FLock->ExecuteWrite([&] {
    const bool detail = FDetailOutputPin->IsConnected(), coarse = FCoarseOutputPin->IsConnected();
    if (!detail && !coarse) return;
    // Whole samples only: leftover bytes shorter than a double are ignored.
    const uint32_t n = ABuffer->GetByteSize() / sizeof(double);
    if (n == 0) return;
    // For n = 5, low gets (5 + 1) / 2 = 3 samples and high gets 5 / 2 = 2. Neither needs clearing,
    // since the transform fills both.
    Ref<IWYRealBuffer> low(TWYRealBuffer::CreateUninitialised((n + 1) / 2));
    Ref<IWYRealBuffer> high(TWYRealBuffer::CreateUninitialised(n / 2));
    // A 1-sample block has an empty detail, whose buffer gives no pointer: the
    // primitive refuses a null destination, so it writes into a spare one.
    double none = 0;
    double* detailOut = n / 2 ? high->Write() : &none;
    ippsWTHaarFwd_64f(reinterpret_cast<const double*>(ABuffer->ByteRead()), static_cast<int>(n), low->Write(),
                      detailOut);
    // The primitive makes both halves in one call, so both are computed even when one output is
    // connected; the unconnected half is simply released.
    if (detail) FDetailOutputPin->SubmitBuffer(Ref<IWYData>(high));
    if (coarse) FCoarseOutputPin->SubmitBuffer(Ref<IWYData>(low));
  });
}

TWYInverseHaar::TWYInverseHaar(TComponent* AOwner) : TWYRealMultiInput(AOwner) {
  // The cast is unchecked: QueuedPinCreateFunction must return a TWYRZQueuedRealSinkPin, or the
  // typed references kept below would be wrong.
  const auto make = [this](const char* AName) {
    Ref<TRZBasicPin> pin = QueuedPinCreateFunction(nullptr);
    pin->SetName(AName);
    return Ref<TWYRZQueuedRealSinkPin>(static_cast<TWYRZQueuedRealSinkPin*>(pin.Get()));
  };
  FDetailInputPin = make("DetailInputPin");
  FCoarseInputPin = make("CoarseInputPin");
}

void TWYInverseHaar::AdjustBufferSiize(int32_t& ABlockSize) {
  // Each coarse and detail pair yields two output samples, so the block must be even: 1023 becomes
  // 1024, and 1024 stays.
  if (ABlockSize % 2 != 0) ++ABlockSize;
}

void TWYInverseHaar::CalculateSendOutput(int32_t ABlockSize) {
  FLock->ExecuteWrite([&] {
    // One connected input is enough to produce a block; with none, nothing is sent.
    if (!FDetailInputPin->IsConnected() && !FCoarseInputPin->IsConnected()) return;
    const uint32_t B = static_cast<uint32_t>(ABlockSize);
    Ref<IWYRealBuffer> detail(TWYRealBuffer::CreateSize(B));
    Ref<IWYRealBuffer> coarse(TWYRealBuffer::CreateSize(B));
    Ref<IWYRealBuffer> result(TWYRealBuffer::CreateUninitialised(B));
    FDetailInputPin->StretchLoadBuffer(detail);
    FCoarseInputPin->StretchLoadBuffer(coarse);
    // The length counts output samples: with B = 8 the primitive reads four samples from each
    // input. The low-pass half comes first in the argument order.
    ippsWTHaarInv_64f(coarse->Read(), detail->Read(), result->Write(), static_cast<int>(B));
    FOutputPin->SubmitBuffer(Ref<IWYData>(result));
  });
}

void TWYInverseHaar::Stop() {
  inherited::Stop();
  // Runs after the inherited stop has returned, so the queues leave that stop with their stopping
  // state cleared. A pin without a queue is skipped.
  for (TRZBasicPin* pin : {static_cast<TRZBasicPin*>(FDetailInputPin.Get()), static_cast<TRZBasicPin*>(FCoarseInputPin.Get())})
    if (Ref<IRZWYQueuedPin> queue = QueueOf(pin)) queue->ClearStopping();
}

KV_REGISTER_PKG(WYHaar::RegisterPkg)
void WYHaar::RegisterPkg() { RegisterComponents({TWYHaar::ClassInfo(), TWYInverseHaar::ClassInfo()}); }

} // namespace Korvane
