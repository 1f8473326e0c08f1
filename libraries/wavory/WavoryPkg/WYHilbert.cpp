/*
 * Turns a stream of real samples into blocks of its complex analytic signal, using IPP's
 * single-precision Hilbert transform. A sample-rate start calls Reset, which allocates the work
 * buffers and the transform state. Supplied data then goes to TakeIn, which gathers it into
 * fixed-size blocks and has ProcessHilbert transform and send each full one. Stop frees
 * everything, and a null FIntState means that incoming samples are dropped. A block still unfilled
 * at a stop or a new start is discarded.
 */
#include "WYHilbert.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"

#include <cstring>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYHilbert)

KV_PUBLISHED(TWYHilbert) {
  Published.Unit("WYHilbert")
      .Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo())
      .Property("InputPin", &TWYHilbert::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TWYHilbert::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ShiftedOutputPin", &TWYHilbert::ShiftedOutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("BufferSize", &TWYHilbert::BufferSize, &TWYHilbert::SetBufferSize)
      .Default(1024)
      .Limits(1, MaxBufferSize);
}

TWYHilbert::TWYHilbert(TComponent* AOwner) : TLockComponent(AOwner) {
  const TRZNotifyEvent source([this](WY_RZ_HANDLER_ARGS) {
    return SourceDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
  });
  FInputPin = TWYRZRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                         return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
                                       }));
  FInputPin->SetName("InputPin");
  FOutputPin = TWYRZComplexSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), Ref<IBasicLock>(), source);
  FOutputPin->SetName("OutputPin");
  FShiftedOutputPin = TWYRZRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), Ref<IBasicLock>(), source);
  FShiftedOutputPin->SetName("ShiftedOutputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
  FShiftedOutputPin->AddFunctionSource(FInputPin.Get());
}

// Stop may already have run from BeforeDestruction; it leaves null pointers behind, so a second
// call has nothing to free.
TWYHilbert::~TWYHilbert() { Stop(); }

void TWYHilbert::BeforeDestruction() {
  Stop();
  inherited::BeforeDestruction();
}

TRZNotifyResult TWYHilbert::SinkDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                         const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
  if (ComponentState().Contains(csDestroying)) return false;
  if (RZIsOperation<TRZStartSampleRateOperation>(AOperation)) {
    Reset();
    if (FShiftedOutputPin->IsConnected()) FShiftedOutputPin->Notify(AOperation);
    return FOutputPin->Notify(AOperation);
  }
  if (RZIsOperation<TRZStopOperation>(AOperation)) {
    Stop();
    FShiftedOutputPin->Notify(AOperation);
    return FOutputPin->Notify(AOperation);
  }
  if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    Ref<IWYDataBuffer> buffer;
    if (supplied->Value && Supports(supplied->Value, buffer))
      TakeIn(reinterpret_cast<const double*>(buffer->ByteRead()), buffer->GetByteSize() / sizeof(double));
    // Input data is never forwarded: the outputs get only the blocks that ProcessHilbert submits.
    return false;
  }
  FShiftedOutputPin->Notify(AOperation);
  return FOutputPin->Notify(AOperation);
}

TRZNotifyResult TWYHilbert::SourceDispatch(WY_RZ_HANDLER_ARGS) {
  if (FInputPin->IsConnected()) return FInputPin->Notify(AOperation);
  return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

void TWYHilbert::Reset() {
  FLock->ExecuteWrite([this] {
    // Releases what an earlier start allocated, so two starts without a stop between them do not
    // leak. Stop enters FLock again inside this write, so the lock must allow nesting on one
    // thread.
    Stop();
    const int32_t N = FBufferSize;
    // The factors are bytes per real and per complex single-precision value: N = 1024 takes 4096
    // and 8192 bytes.
    FF32Buffer = static_cast<Ipp32f*>(ippMalloc(4 * N));
    FFC32Buffer = static_cast<Ipp32fc*>(ippMalloc(8 * N));
    // TakeIn and ProcessHilbert take the block length from this vector's size, not from
    // FBufferSize, which keeps it in step with the buffers allocated here.
    FConvertionBuffer.assign(static_cast<size_t>(N), 0.0);
    FBufferLastEndPos = 0;
    if (!FF32Buffer || !FFC32Buffer || ippsHilbertInitAlloc_32f32fc(&FIntState, N, ippAlgHintAccurate) != ippStsNoErr) {
      // Cleared first so that Stop does not free a state the failed initialisation never
      // completed; Stop then releases whichever buffers were obtained.
      FIntState = nullptr;
      Stop();
    }
  });
}

void TWYHilbert::Stop() {
  FLock->ExecuteWrite([this] {
    if (FIntState) ippsHilbertFree_32f32fc(FIntState);
    ippFree(FF32Buffer);
    ippFree(FFC32Buffer);
    FIntState = nullptr;
    FF32Buffer = nullptr;
    FFC32Buffer = nullptr;
    FConvertionBuffer.clear();
    FBufferLastEndPos = 0;
  });
}

void TWYHilbert::TakeIn(const double* AData, uint32_t M) {
  FLock->ExecuteWrite([&] {
    if (!FIntState || FConvertionBuffer.empty()) return;
    const uint32_t N = static_cast<uint32_t>(FConvertionBuffer.size());
    uint32_t pos = 0;
    // With N = 1024, 1000 samples held and M = 100, the first pass takes 24 and sends a block; the
    // other 76 are kept for the next call. One large input can send several blocks.
    while (M - pos >= N - FBufferLastEndPos) {
      const uint32_t take = N - FBufferLastEndPos;
      std::memcpy(&FConvertionBuffer[FBufferLastEndPos], AData + pos, take * sizeof(double));
      pos += take;
      ProcessHilbert();
      FBufferLastEndPos = 0;
      // Sending a block can lead back into Stop on this thread, which empties the vector, so the
      // state is checked again before more samples are copied.
      if (!FIntState) return;
    }
    std::memcpy(&FConvertionBuffer[FBufferLastEndPos], AData + pos, (M - pos) * sizeof(double));
    FBufferLastEndPos += M - pos;
  });
}

void TWYHilbert::ProcessHilbert() {
  const int N = static_cast<int>(FConvertionBuffer.size());
  Ref<IWYComplexBuffer> out(TWYComplexBuffer::CreateUninitialised(static_cast<uint32_t>(N)));
  ippsConvert_64f32f(FConvertionBuffer.data(), FF32Buffer, N);
  ippsHilbert_32f32fc(FF32Buffer, FFC32Buffer, FIntState);
  // A complex value is a real part followed by an imaginary part, so N of them convert as 2 * N
  // plain reals.
  ippsConvert_32f64f(reinterpret_cast<const Ipp32f*>(FFC32Buffer), reinterpret_cast<double*>(out->Write()), 2 * N);
  if (FShiftedOutputPin->IsConnected()) {
    Ref<IWYRealBuffer> shifted(TWYRealBuffer::CreateUninitialised(static_cast<uint32_t>(N)));
    // The imaginary part of the analytic signal is the input shifted by 90 degrees. It is
    // extracted before out is handed to the complex output.
    ippsImag_64fc(out->Read(), shifted->Write(), N);
    FShiftedOutputPin->SubmitBuffer(Ref<IWYData>(shifted));
  }
  FOutputPin->SubmitBuffer(Ref<IWYData>(out));
}

KV_REGISTER_PKG(WYHilbert::RegisterPkg)
void WYHilbert::RegisterPkg() { RegisterComponents({TWYHilbert::ClassInfo()}); }

} // namespace Korvane
