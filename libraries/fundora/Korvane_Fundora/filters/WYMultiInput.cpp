/*
 * Combines the sample streams of several queued input pins into blocks at one output rate.
 * Operations arriving at an input go through SinkDispatch: a start stores the rate in that pin's
 * queue, and once the inputs are ready CalculateRate starts the output at the largest rate.
 * Supplied buffers go into the queue, and TrySend then has SendBlock make blocks for as long as
 * the running queues shrink. A stop first sends what can still go out, and the output stops when
 * no input is running. The state flags, the rates and the input list are shared by these steps and
 * used under the component's lock, which is taken again in nested calls and so must be reentrant.
 */
#include "WYMultiInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Korvane {

KV_CLASS_IMPL(TWYOutputBufferSize)
KV_PUBLISHED(TWYOutputBufferSize) {
  // Size gives the block length only while AutoSize is off; with AutoSize on, SendBlock derives
  // the length from the queued buffers. SetInputSampleCounts uses Size in both cases, as a first
  // value until SendBlock sets the counts for the real block.
  Published.Unit("WYMultiInput")
      .Property("Size", &TWYOutputBufferSize::FSize, &TWYOutputBufferSize::SetSize)
      .Default(1024)
      .Limits(1, TWYOutputBufferSize::MaxSize)
      .Property("AutoSize", &TWYOutputBufferSize::FAutoSize, &TWYOutputBufferSize::SetAutoSize)
      .Default(true);
}

KV_CLASS_IMPL(TWYMultiInput)
KV_PUBLISHED(TWYMultiInput) {
  Published.Unit("WYMultiInput")
      .Property("OutputBuffer", &TWYMultiInput::OutputBuffer, &TWYMultiInput::SetOutputBuffer);
}
KV_CLASS_IMPL(TWYRealMultiInput)
KV_PUBLISHED(TWYRealMultiInput) {
  Published.Unit("WYMultiInput").Property("OutputPin", &TWYRealMultiInput::OutputPin).Attr<RZPrimaryPinAttribute>();
}
KV_CLASS_IMPL(TWYComplexMultiInput)
KV_PUBLISHED(TWYComplexMultiInput) {
  Published.Unit("WYMultiInput").Property("OutputPin", &TWYComplexMultiInput::OutputPin).Attr<RZPrimaryPinAttribute>();
}

// ---------------------------------------------------------------------------
// Sample helpers

namespace detail {

namespace {
// Derives the bytes of one sample from the totals, so the helpers need not know the sample type:
// 8192 bytes in 1024 samples give 8. An empty buffer answers 1, which avoids dividing by zero but
// says nothing about its type.
uint32_t ItemBytes(const Ref<IWYDataBuffer>& ABuffer) {
  const uint32_t count = ABuffer->GetSize();
  return count ? ABuffer->GetByteSize() / count : 1;
}
} // namespace

void WYZeroSamples(const Ref<IWYDataBuffer>& ABuffer, uint32_t AFrom) {
  const uint32_t count = ABuffer->GetSize();
  // Nothing is left to clear from here on, and the unsigned count - AFrom below would wrap around
  // if AFrom were larger.
  if (AFrom >= count) return;
  const size_t item = ItemBytes(ABuffer);
  // Write access when everything is overwritten (no copy of shared data).
  uint8_t* bytes = AFrom == 0 ? ABuffer->ByteWrite() : ABuffer->ByteModify();
  // With 10 samples of 8 bytes and AFrom 3, this clears 56 bytes starting at byte 24.
  std::memset(bytes + AFrom * item, 0, (count - AFrom) * item);
}

// Copies the first ACount samples. ACount must not exceed the size of either buffer, since only
// the sample widths are compared.
void WYCopySamples(const Ref<IWYDataBuffer>& ASource, const Ref<IWYDataBuffer>& ATarget, uint32_t ACount) {
  const size_t item = ItemBytes(ATarget);
  // The check is on width alone: two sample types of the same width pass, and their bytes are
  // copied without conversion.
  if (ItemBytes(ASource) != item) throw EInvalidCast();
  const uint8_t* from = ASource->ByteRead();
  // ByteModify rather than ByteWrite, because target samples past ACount must keep their values.
  std::memcpy(ATarget->ByteModify(), from, ACount * item);
}

// Fills the whole target by picking the nearest source sample, without interpolating. AStep is the
// distance in source samples between two target samples: below 1 repeats samples, above 1 skips
// some. With 4 source samples, 8 target samples and a step of 0.5, the indices are 0, 0, 1, 2, 2,
// 2, 3, 3, as halves round to even.
void WYStretchSamples(const Ref<IWYDataBuffer>& ASource, const Ref<IWYDataBuffer>& ATarget, double AStep) {
  const uint32_t n = ASource->GetSize();
  const uint32_t m = ATarget->GetSize();
  if (n == 0 || m == 0) return;
  const size_t item = ItemBytes(ATarget);
  if (ItemBytes(ASource) != item) throw EInvalidCast();
  const uint8_t* from = ASource->ByteRead();
  uint8_t* to = ATarget->ByteWrite();
  double position = 0;
  for (uint32_t i = 0; i < m; ++i) {
    // The limit n - 1 is applied while the value is still a double, so a position that rounds past
    // the end (3.5 to 4 in a source of 4) repeats the last sample. The lower end has no limit, so
    // AStep must not be negative.
    const uint32_t index = static_cast<uint32_t>(std::min<double>(n - 1, std::nearbyint(position)));
    std::memcpy(to + i * item, from + index * item, item);
    position += AStep;
  }
}

// Tells how many samples at the input rate last as long as ASize samples at the output rate: 1024
// at 48000 need 1024 * 44100 / 48000 = 940.8, so 941, from an input at 44100.
uint32_t WYSampleCount(double ASize, double AInputRate, double AOutputRate) {
  double count = ASize * AInputRate / AOutputRate;
  // A product past the double range (rates near it) is formed from the ratio.
  if (std::isinf(count) && std::isfinite(AInputRate)) count = ASize * (AInputRate / AOutputRate);
  // A rate of 0 (no output rate yet) or a negative size needs nothing.
  if (!std::isfinite(count) || count <= 0) return 0;
  // The limit comes before the cast because converting a double outside the range of uint32_t is
  // undefined.
  return count >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(std::nearbyint(count));
}

} // namespace detail

// ---------------------------------------------------------------------------
// Queued input pins

namespace {
// A queued pin answers IRZWYQueuedPin with its queue object.
bool AnswerQueue(const Ref<IRZWYQueuedPin>& AQueue, const TGUID& IID, void** Obj) {
  if (IID != IRZWYQueuedPin::IID || !AQueue) return false;
  // The pointer handed out carries its own reference, which the caller has to release, as
  // QueryInterface requires.
  AQueue->_AddRef();
  *Obj = static_cast<void*>(AQueue.Get());
  return true;
}

// A buffer of ASize samples for the stream a pin is joined with (nil for
// another stream); AComplex: complex streams are taken too. Not cleared: the
// stretch load writes every sample of its target and of its temporaries.
Ref<IWYDataBuffer> StreamBuffer(const TGUID& AStream, uint32_t ASize, bool AComplex) {
  TWYGenericBuffer* buffer = nullptr;
  // Real and integer streams are accepted whatever AComplex says; the flag decides on complex
  // streams alone.
  if (AStream == IRZWYRealStream::IID)
    buffer = TWYRealBuffer::CreateUninitialised(ASize);
  else if (AStream == IRZWYIntegerStream::IID)
    buffer = TWYIntegerBuffer::CreateUninitialised(ASize);
  else if (AComplex && AStream == IRZWYComplexStream::IID)
    buffer = TWYComplexBuffer::CreateUninitialised(ASize);
  return buffer ? buffer->GetDataIntf().As<IWYDataBuffer>() : nullptr;
}

// Looks at the first connected pin only. Without a connection the result is RZNULLID, for which
// StreamBuffer makes no buffer.
TGUID ConnectedStream(TRZBasicPin* APin) {
  TRZBasicPin* other = APin->GetConnectedCount() > 0 ? APin->GetConnectedPin(0) : nullptr;
  return other ? APin->GetConnectionID(other) : RZNULLID;
}

// StretchLoadBufferSize of the two data-buffer pins.
Ref<IWYDataBuffer> StretchLoadSize(TRZBasicPin* APin, TWYRZQueuedPinImpl<IWYDataBuffer>* AQueue, uint32_t ASize,
                                   bool AComplex) {
  // The stream is looked up once and kept for the lambda, so that the result and the temporaries
  // made during the load have the same sample type. For a stream that is not taken, the result is
  // null and the queue is left untouched, so callers must test for null.
  const TGUID stream = ConnectedStream(APin);
  Ref<IWYDataBuffer> result = StreamBuffer(stream, ASize, AComplex);
  if (result)
    AQueue->StretchLoad(result, false, [&](uint32_t ACount) { return StreamBuffer(stream, ACount, AComplex); });
  return result;
}
} // namespace

// Gives each pin class a queue and makes it reachable through QueryInterface, which is how QueueOf
// finds it. FQueue is the typed pointer the load methods use, and FQueueIntf is the interface
// given to others. FQueueIntf is initialised from FQueue, so FQueue must be declared first in the
// class. The two unnamed pin events are accepted and dropped.
#define WY_RZ_QUEUED_PIN_IMPL(Name)                                                                                    \
  KV_CLASS_IMPL(Name)                                                                                                  \
  Name::Name(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TRZNotifyEvent& AOperationEvent,             \
             const TRZPinEvent&, const TRZPinEvent&)                                                                   \
      : inherited(AOwner, AOwnerLock, AOperationEvent), FQueue(TQueue::Create(this)), FQueueIntf(FQueue) {}            \
  HRESULT Name::QueryInterface(const TGUID& IID, void** Obj) {                                                         \
    return AnswerQueue(FQueueIntf, IID, Obj) ? S_OK : inherited::QueryInterface(IID, Obj);                             \
  }

WY_RZ_QUEUED_PIN_IMPL(TWYRZQueuedRealSinkPin)
WY_RZ_QUEUED_PIN_IMPL(TWYRZQueuedComplexSinkPin)
WY_RZ_QUEUED_PIN_IMPL(TWYRZQueuedIntegerSinkPin)
WY_RZ_QUEUED_PIN_IMPL(TWYRZQueuedIntegerRealSinkPin)
WY_RZ_QUEUED_PIN_IMPL(TWYRZQueuedIntegerRealComplexSinkPin)
WY_RZ_QUEUED_PIN_IMPL(TWYRZComboRealIntComplexPairedQueuedSinkPin)
#undef WY_RZ_QUEUED_PIN_IMPL

void TWYRZQueuedRealSinkPin::StretchLoadBuffer(Ref<IWYRealBuffer>& ABuffer) {
  FQueue->StretchLoad(ABuffer, false,
                      [](uint32_t ACount) { return Ref<IWYRealBuffer>(TWYRealBuffer::CreateUninitialised(ACount)); });
}

void TWYRZQueuedComplexSinkPin::StretchLoadBuffer(Ref<IWYComplexBuffer>& ABuffer) {
  FQueue->StretchLoad(ABuffer, false,
                      [](uint32_t ACount) { return Ref<IWYComplexBuffer>(TWYComplexBuffer::CreateUninitialised(ACount)); });
}

void TWYRZQueuedIntegerSinkPin::StretchLoadBuffer(Ref<IWYIntegerBuffer>& ABuffer) {
  FQueue->StretchLoad(ABuffer, true,
                      [](uint32_t ACount) { return Ref<IWYIntegerBuffer>(TWYIntegerBuffer::CreateUninitialised(ACount)); });
}

// This pin takes more than one sample type, so the caller passes a size and gets a buffer of the
// connected stream's type, instead of supplying one as with the single-type pins. The result is
// null when the pin is not joined to a real or integer stream.
Ref<IWYDataBuffer> TWYRZQueuedIntegerRealSinkPin::StretchLoadBufferSize(uint32_t ASize) {
  return StretchLoadSize(this, FQueue, ASize, false);
}

Ref<IWYDataBuffer> TWYRZQueuedIntegerRealComplexSinkPin::StretchLoadBufferSize(uint32_t ASize) {
  return StretchLoadSize(this, FQueue, ASize, true);
}

// ---------------------------------------------------------------------------
// Multi-input base

TWYMultiInput::TWYMultiInput(TComponent* AOwner)
    : TLockComponent(AOwner),
      FAllInputPins(TRZPinList::Create(nullptr, Ref<IBasicLock>(FLock.Get()), TRZPinCategories{pcSink}, false)) {}

TWYMultiInput::~TWYMultiInput() = default;

void TWYMultiInput::BeforeDestruction() {
  // The output no longer passes anything to inputs that are about to go.
  TRZBasicPin* output = GetOutputPin();
  // This has to happen before the destructor: GetOutputPin is virtual, and the derived part that
  // holds the output pin is gone by the time the base destructor runs.
  for (const Ref<TRZBasicPin>& pin : FAllInputPins->GetPins()) {
    // Unlink from the output first, because removal from the list may release the last counted
    // reference to the pin.
    if (output) output->RemoveFunctionSource(pin.Get());
    FAllInputPins->Remove(pin.Get());
  }
  inherited::BeforeDestruction();
}

// The handler holds a plain this, so a pin must not call it after the component is gone.
TRZNotifyEvent TWYMultiInput::SinkHandler() {
  return [this](WY_RZ_HANDLER_ARGS) { return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState); };
}

TRZNotifyEvent TWYMultiInput::SourceHandler() {
  return
      [this](WY_RZ_HANDLER_ARGS) { return SourceDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState); };
}

TRZPinCreateFunc TWYMultiInput::QueuedPinCreator() {
  return [this](TRZBasicPinList* AList) { return QueuedPinCreateFunction(AList); };
}

TRZPinDestroyProc TWYMultiInput::QueuedPinDestroyer() {
  return [this](TRZBasicPinList* AList, TRZBasicPin* APin) { QueuedPinDestroyFunction(AList, APin); };
}

// Answers null for a pin without a queue; callers have to test the result.
Ref<IRZWYQueuedPin> TWYMultiInput::QueueOf(TRZBasicPin* APin) {
  Ref<IRZWYQueuedPin> queue;
  Supports(APin, queue);
  return queue;
}

// Builds a new list on every call and leaves out pins without a queue. Connected is the state at
// the time of the call, so a list should not be kept across changes to the connections.
std::vector<TWYMultiInput::TInput> TWYMultiInput::Inputs() const {
  std::vector<TInput> inputs;
  for (const Ref<TRZBasicPin>& pin : FAllInputPins->GetPins())
    if (Ref<IRZWYQueuedPin> queue = QueueOf(pin.Get())) inputs.push_back({pin, queue, pin->IsConnected()});
  return inputs;
}

void TWYMultiInput::AddInputPin(const Ref<TRZBasicPin>& APin) { FAllInputPins->Add(APin.Get()); }

Ref<TRZBasicPin> TWYMultiInput::QueuedPinCreateFunction(TRZBasicPinList*) {
  // The base creates a real pin and only lists it. The output variants also register their pins as
  // function sources of the output.
  Ref<TRZBasicPin> pin(TWYRZQueuedRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), SinkHandler()));
  AddInputPin(pin);
  return pin;
}

void TWYMultiInput::QueuedPinDestroyFunction(TRZBasicPinList*, TRZBasicPin* APin) {
  // Also out of the output's function sources, which hold the pin uncounted.
  if (TRZBasicPin* output = GetOutputPin()) output->RemoveFunctionSource(APin);
  FAllInputPins->Remove(APin);
}

TRZNotifyResult TWYMultiInput::SinkDispatch(TRZBasicPin* APin, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                            const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
  Ref<IRZWYQueuedPin> queue = QueueOf(APin);
  if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
    // The rate must be in the queue before CalculateRate runs, because the output waits until
    // every queue is ready to start.
    if (queue) queue->StartRate(start->SampleRate);
    CalculateRate();
    return false;
  }
  // The order matters: this queue is stopped first so that it no longer holds back a block, then
  // the remaining blocks are sent, and only then may the output stop.
  if (RZIsOperation<TRZStopOperation>(AOperation)) {
    if (queue) {
      if (GetStopOnNoStreams())
        queue->StopFull();
      else
        queue->Stop();
    }
    // What the other inputs still hold no longer waits for this one's samples.
    FLock->GetAccess()->Execute([this] {
      // One running input is enough, and the return leaves the loop after a single TrySend, which
      // sends repeatedly by itself.
      for (const TInput& input : Inputs())
        if (input.Queue->IsRunning()) return TrySend();
    });
    AttemptStop();
    return false;
  }
  if (RZIsOperation<TRZStartPumpOperation>(AOperation)) {
    FLock->GetAccess()->Execute([this] {
      // Before the output runs, the request is only remembered. CalculateRate passes it on once
      // after the start, however many inputs have sent it.
      if (!FRunning) FPumpStarted = true;
    });
    return false;
  }
  if (RZIsOperation<TRZIgnoreStreamOperation>(AOperation)) {
    if (queue) queue->SetIsIgnored(true);
    return false;
  }
  if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    Ref<IWYDataBuffer> buffer;
    if (queue && Supports(supplied->Value, buffer)) queue->AddBuffer(buffer);
    TrySend();
    return false;
  }
  // A pump request reaching an input is dropped here so that it is not forwarded to the output
  // like the operations below.
  if (RZIsOperation<TRZPumpRequestOperation>(AOperation)) return false;
  TRZBasicPin* output = GetOutputPin();
  return output ? output->Notify(AOperation) : false;
}

TRZNotifyResult TWYMultiInput::SourceDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                              const Ref<IRZNotifyOperation>&, TRZNotifyState) {
  return false;
}

// Clears the running flag only; the output variants also stop their output pin and discard the
// calculated rate.
void TWYMultiInput::Stop() {
  FLock->GetAccess()->Execute([this] { FRunning = false; });
}

void TWYMultiInput::AttemptStop() {
  FLock->GetAccess()->Execute([this] {
    // The return leaves just the lambda, skipping Stop while an input is still running, whether or
    // not it is connected.
    for (const TInput& input : Inputs())
      if (input.Queue->IsRunning()) return;
    Stop();
  });
}

void TWYMultiInput::SetInputSampleCounts() {
  FLock->GetAccess()->Execute([this] {
    // Counts are set here for a block of the configured Size; SendBlock sets them again for the
    // block it is about to make. Inputs that are unconnected or stopped are marked delayed, so
    // SendBlock does not wait for them.
    const int32_t size = FOutputBuffer->Size();
    for (const TInput& input : Inputs()) {
      if (input.Connected && input.Queue->IsRunning())
        input.Queue->CalculateSampleCount(size, CountRate());
      else
        input.Queue->SetIsDelayed(true);
    }
  });
}

// Returns false, with nothing marked as calculated, until every queue is ready to start. The
// result is the largest rate of the connected running inputs: 44100 and 48000 give 48000, and none
// gives 0.
bool TWYMultiInput::RateCalculation() {
  bool done = false;
  FLock->GetAccess()->Execute([&] {
    if (!FRateCalculated) {
      FCalculatedRate = FLargestRate = 0;
      const std::vector<TInput> inputs = Inputs();
      for (const TInput& input : inputs)
        if (!input.Queue->IsStartReady()) return;
      for (const TInput& input : inputs)
        if (input.Connected && input.Queue->IsRunning())
          FCalculatedRate = std::max(FCalculatedRate, input.Queue->GetRate());
      // Keeps the largest rate as measured, as CalculateRate afterwards rounds FCalculatedRate
      // only.
      FLargestRate = FCalculatedRate;
      FRateCalculated = true;
    }
    // Also needed when the rate was already calculated, since the set of running inputs may have
    // changed.
    SetInputSampleCounts();
    done = true;
  });
  return done;
}

void TWYMultiInput::CalculateRate() {
  FLock->GetAccess()->Execute([this] {
    // An input that starts while the output runs gets its sample counts but does not change the
    // output rate.
    if (FRunning) {
      SetInputSampleCounts();
      return;
    }
    FInCalculateRate = true;
    // Clears the flag on each way out, including the early returns below and an exception.
    struct TLeave {
      bool& Flag;
      ~TLeave() { Flag = false; }
    } leave{FInCalculateRate};
    if (!RateCalculation()) return;
    // To the nearest integer, halves to even; a rate past the 64-bit range
    // (already whole) or infinite stays as it is, where Round raised.
    FCalculatedRate = std::nearbyint(FCalculatedRate);
    // Tested again so that the output is not started twice if it came to run during the
    // calculation.
    if (FRunning) return;
    TRZBasicPin* output = GetOutputPin();
    // The start has to reach the output before the pump request, which may bring samples at once;
    // by then FRunning is set.
    if (output) output->Notify(TRZStartSampleRateOperation::Create(FCalculatedRate));
    FRunning = true;
    if (FPumpStarted && output) output->Notify(TRZPumpRequestOperation::Create());
    FPumpStarted = false;
  });
}

void TWYMultiInput::TrySend() {
  // Again while a block took samples from the running inputs' queues: a
  // block that took none (all their needed counts 0, or a component that
  // sends nothing without both its inputs joined) would be made again from
  // the same queues, and blocks made of stopped inputs' remains alone would
  // end in one of zeros.
  FLock->GetAccess()->Execute([this] {
    const auto queued = [this] {
      uint64_t total = 0;
      for (const TInput& input : Inputs())
        if (input.Queue->IsRunning()) total += input.Queue->QueuedSamples();
      return total;
    };
    // With one input at the output rate, 2500 queued samples and blocks of 1024, the total falls
    // to 1476 and then 452, and the next SendBlock finds too few.
    for (uint64_t before = queued(); SendBlock();) {
      const uint64_t after = queued();
      // This also ends the loop when samples queued during the block outnumber those taken;
      // SinkDispatch calls TrySend for each supplied buffer anyway.
      if (after >= before) break;
      before = after;
    }
  });
}

// Makes at most one block. Each return inside the lambda leaves sent false, which ends the loop in
// TrySend.
bool TWYMultiInput::SendBlock() {
  bool sent = false;
  FLock->GetAccess()->Execute([&] {
    const std::vector<TInput> inputs = Inputs();
    int32_t blockSize = 0;
    if (FOutputBuffer->AutoSize()) {
      // The shortest first queued buffer (what is left of it) as a length at
      // the output rate: a buffer of n samples at rate r lasts n * output
      // rate / r output samples, which is what CalculateSampleCount answers
      // when asked at the rate r * (r / output rate) (so formed, r * r
      // overflowed for rates above 1.3e154).
      bool any = false;
      int64_t smallest = 0;
      for (const TInput& input : inputs) {
        if (!input.Connected || !input.Queue->IsRunning()) continue;
        const double rate = input.Queue->GetRate(), output = CountRate();
        // For an input at 44100 and an output at 48000 the rate asked for is 40516.875, so 512
        // samples count as 512 * 44100 / 40516.875, about 557 output samples. Without an output
        // rate the length is 0 and no block is made.
        const int64_t length = output > 0 ? input.Queue->GetFirstBufferSizeForRate(rate * (rate / output)) : 0;
        // The flag any marks the first input, as 0 is a valid length and cannot mean "not set
        // yet". If no input is running, the length stays 0.
        smallest = any ? std::min(smallest, length) : length;
        any = true;
      }
      blockSize = static_cast<int32_t>(std::min<int64_t>(smallest, INT32_MAX));
    } else {
      blockSize = FOutputBuffer->Size();
    }
    // Runs on every attempt, also for a size of 0 or when an input turns out not to be ready, so
    // it must not assume that a block follows.
    AdjustBufferSiize(blockSize);
    // The counts must be renewed before the readiness test below, which depends on how many
    // samples this block needs.
    if (blockSize > 0)
      for (const TInput& input : inputs)
        input.Queue->CalculateSampleCount(blockSize, CountRate());
    for (const TInput& input : inputs) {
      // An unconnected input never holds back a block. A running one must be ready, and a stopped
      // one holds it back unless it is ignored, delayed or enabled.
      if (!input.Connected) continue;
      if (input.Queue->IsRunning()) {
        if (!input.Queue->IsReady()) return;
      } else if (!input.Queue->IsIgnored() && !input.Queue->IsDelayed() && !input.Queue->IsEnabled()) {
        return;
      }
    }
    if (blockSize <= 0) return;
    CalculateSendOutput(blockSize);
    // True means that a block was attempted, not that samples were used, which is why TrySend
    // compares the queue totals as well.
    sent = true;
  });
  return sent;
}

// The output variants

TRZNotifyResult TWYMultiInput::OutputSourceDispatch(TRZBasicPin* AOutputPin,
                                                    const Ref<IRZNotifyOperation>& AOperation) {
  TRZNotifyResult result = false;
  FLock->GetAccess()->Execute([&] {
    // With inputs joined the runtime passes the operation up through them
    // (they are the output pin's function sources) once this handler returns.
    for (const TInput& input : Inputs())
      if (input.Connected) return;
    // With no input connected, the component answers for its output itself: a start first triggers
    // a pump request, and then the operation goes back out through the same pin.
    if (RZIsOperation<TRZStartOperation>(AOperation)) AOutputPin->Notify(TRZPumpRequestOperation::Create());
    result = AOutputPin->Notify(AOperation);
  });
  return result;
}

void TWYMultiInput::OutputStop(TWYRZSourcePin* AOutputPin) {
  FLock->GetAccess()->Execute([&] {
    // Repeated stops reach the output pin once. FRunning is cleared before the pin is stopped, so
    // a nested call returns here, and clearing FRateCalculated makes the next start determine the
    // rate again.
    if (!FRunning) return;
    FRunning = false;
    FRateCalculated = false;
    AOutputPin->Stop();
  });
}

// Supplies what the base leaves open: the output pin, its stop and the type of the input pins.
// Each new input is put in the list before it becomes a function source, because the list holds
// the counted reference and the output does not.
#define WY_MULTI_INPUT_VARIANT_IMPL(Name, TOutPin, TInPin)                                                             \
  Name::Name(TComponent* AOwner) : TWYMultiInput(AOwner) {                                                             \
    FOutputPin = Ref<TOutPin>(TOutPin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr, SourceHandler()));          \
    FOutputPin->SetName("OutputPin");                                                                                  \
  }                                                                                                                    \
  TRZNotifyResult Name::SourceDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,                       \
                                       const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {                    \
    return OutputSourceDispatch(FOutputPin.Get(), AOperation);                                                         \
  }                                                                                                                    \
  void Name::Stop() { OutputStop(FOutputPin.Get()); }                                                                  \
  TRZBasicPin* Name::GetOutputPin() { return FLock->GetAccess()->Getter(FOutputPin).Get(); }                           \
  Ref<TRZBasicPin> Name::QueuedPinCreateFunction(TRZBasicPinList*) {                                                   \
    Ref<TRZBasicPin> pin(TInPin::Create(this, Ref<IBasicLock>(FLock.Get()), SinkHandler()));                           \
    AddInputPin(pin);                                                                                                  \
    FOutputPin->AddFunctionSource(pin.Get());                                                                          \
    return pin;                                                                                                        \
  }

WY_MULTI_INPUT_VARIANT_IMPL(TWYRealMultiInput, TWYRZRealSourcePin, TWYRZQueuedRealSinkPin)
WY_MULTI_INPUT_VARIANT_IMPL(TWYComplexMultiInput, TWYRZComplexSourcePin, TWYRZQueuedComplexSinkPin)
#undef WY_MULTI_INPUT_VARIANT_IMPL

} // namespace Korvane
