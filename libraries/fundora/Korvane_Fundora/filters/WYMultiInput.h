// Components that combine several input streams into one output: the queued
// input pins, whose incoming buffers collect in a sample queue, the queue
// logic they share, the output-size property group, and the multi-input
// base with its real and complex output variants.
//
// Rules kept here:
// - The first successful rate calculation starts the output at the largest
//   rate of the connected running inputs, rounded to the nearest integer
//   (halves to even; any rate, however large, starts the output); inputs
//   that start later do not change it, they only get their per-block sample
//   counts. Those counts are formed against the output rate, or against the
//   largest input rate when the output rate rounds to 0.
// - A block is produced only when every connected running input holds the
//   samples it must supply; an input that has not started holds blocks up
//   unless it was answered ignore-stream or marked delayed. After a buffer
//   arrives, blocks are made as long as the queues hold them (each taking
//   samples): one block an arrival left the rest queued when the inputs'
//   blocks differ in length or are longer than a fixed block, so the output
//   fell behind, and the queued samples were dropped at the stop or, past
//   the queue's bound, mid-stream.
// - A stop of an input makes the blocks the other inputs' queued samples
//   can still make (each queue as at an arrival), then the output stops
//   when no input runs any more; the next start calculates the rate again.
//   An input whose stream starts again after its stop starts with an empty
//   queue: what its ended stream left short of a block is dropped.
// - OutputBuffer.Size (the block length while AutoSize is off) is kept
//   within 1 .. WYBufferQueueBound however it is written: an input's queue
//   never holds more, so a larger block (or one of no samples) was never
//   made and the output stayed silent for good.
// - Handlers, the block decision and the take operations run under the
//   component's lock, so inputs delivering from several threads at once are
//   served one at a time.
#pragma once

#include "Korvane.Types.h"
#include "RZPinList.h"
#include "WYDataPins.h"
#include "WYVariantStorages.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Output size

class TWYOutputBufferSize : public TLockPersistent {
  KV_CLASS(TWYOutputBufferSize, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  // The largest Size: an input's queue holds at most this many samples, so
  // a block needing more could never be made (the output stalled for good).
  static constexpr int32_t MaxSize = int32_t(WYBufferQueueBound);
  int32_t Size() const { return FLock->GetAccess()->Getter(FSize); }
  // Kept within 1 .. MaxSize (its published limits): a block of 0 samples is
  // never made either.
  void SetSize(int32_t AValue) { FLock->GetAccess()->SetterMinMax(FSize, AValue, 1, MaxSize); }
  bool AutoSize() const { return FLock->GetAccess()->Getter(FAutoSize); }
  void SetAutoSize(bool AValue) { FLock->GetAccess()->Setter(FAutoSize, AValue); }

protected:
  int32_t FSize = 1024;
  bool FAutoSize = true;
};

// ---------------------------------------------------------------------------
// Queue logic of a queued input pin

struct IRZWYQueuedPin : IInterface {
  KV_GUID(IRZWYQueuedPin, "{AEE73535-9267-4CB2-ABF7-905245E0EB46}")
  // The input started at AValue samples per second.
  virtual void StartRate(double AValue) = 0;
  virtual void AddBuffer(const Ref<IWYDataBuffer>& ABuffer) = 0;
  // Left out of the blocks (delayed and ignored); still counted as running.
  virtual void Stop() = 0;
  virtual void ClearStopping() = 0;
  // Stop, and no longer running.
  virtual void StopFull() = 0;
  virtual bool IsRunning() = 0;
  // Holds at least the samples needed for the next block.
  virtual bool IsReady() = 0;
  virtual double GetRate() = 0;
  virtual void SetIsIgnored(bool AValue) = 0;
  virtual void SetIsDelayed(bool AValue) = 0;
  virtual bool IsIgnored() = 0;
  virtual bool IsDelayed() = 0;
  virtual bool IsEnabled() = 0;
  virtual bool IsStartReady() = 0;
  // Needed samples := round(ABufferSize * rate / ACalculatedRate) (ties to
  // even; 0 for a size or rates that give no positive count); answers it.
  // The rates are doubles: a rate beyond a single's range (3.4e38) became
  // infinite, so no samples were needed and every block was zeros.
  virtual uint32_t CalculateSampleCount(int32_t ABufferSize, double ACalculatedRate) = 0;
  virtual uint32_t GetSizeForRate(double ARate) = 0;
  virtual uint32_t GetFirstBufferSizeForRate(double ARate) = 0;
  // The samples queued now.
  virtual uint32_t QueuedSamples() = 0;
};

namespace detail {
// Zeroes the samples of ABuffer from AFrom on (keeping those before it).
void WYZeroSamples(const Ref<IWYDataBuffer>& ABuffer, uint32_t AFrom);
// Sample i of ATarget (M samples) := sample min(N - 1, round(pos)) of
// ASource (N samples), pos accumulated from 0 by AStep (ties to even).
void WYStretchSamples(const Ref<IWYDataBuffer>& ASource, const Ref<IWYDataBuffer>& ATarget, double AStep);
// The first ACount samples of ASource into ATarget (same item size).
void WYCopySamples(const Ref<IWYDataBuffer>& ASource, const Ref<IWYDataBuffer>& ATarget, uint32_t ACount);
// The needed-sample count of CalculateSampleCount.
uint32_t WYSampleCount(double ASize, double AInputRate, double AOutputRate);
} // namespace detail

// T: the buffer interface of the queue. Called under the owning component's
// lock (the pins' deliveries hold it).
template <class T> class TWYRZQueuedPinImpl : public TInterfacedObject, public IRZWYQueuedPin {
  KV_CLASS_INLINE(TWYRZQueuedPinImpl, TInterfacedObject, IRZWYQueuedPin)
public:
  explicit TWYRZQueuedPinImpl(TRZBasicPin* APin) : FPin(APin) {}

  // A start after a stop is a new stream: what the ended one left short of
  // a block is dropped (it came out at the head of the new stream's first block).
  void StartRate(double AValue) override {
    if (FEnded) FBufferQueue->Clear();
    FRate = AValue;
    FRunning = true;
    FStopping = FDelayed = FIgnored = FEnded = false;
  }
  // An empty buffer adds no samples and is not queued: at the head of the
  // queue it would make the automatic block size 0, and nothing would ever
  // take it away (the inputs would stall).
  void AddBuffer(const Ref<IWYDataBuffer>& ABuffer) override {
    if (ABuffer && ABuffer->GetSize() > 0) FBufferQueue->Push(ABuffer.template As<T>());
  }
  void ClearBuffers() { FBufferQueue->Clear(); }
  void Stop() override {
    FDelayed = FIgnored = FEnded = true;
    FStreaming = FStopping = false;
  }
  void StopFull() override {
    Stop();
    FRunning = false;
  }
  void ClearStopping() override {
    FStopping = FDelayed = FIgnored = false;
    FBufferQueue->Clear();
  }
  void PrepareStop() {
    if (FRunning) FStopping = true;
  }
  bool IsRunning() override { return FRunning; }
  bool IsStopping() const { return FStopping; }
  bool IsIgnored() override { return FIgnored; }
  bool IsDelayed() override { return FDelayed; }
  bool IsEnabled() override { return FEnabled; }
  double GetRate() override { return FRate; }
  void SetIsIgnored(bool AValue) override { FIgnored = AValue; }
  void SetIsDelayed(bool AValue) override { FDelayed = AValue; }
  bool IsReady() override { return GetCollectedSamples() >= FNeddedSamples; }
  bool IsStartReady() override {
    if (FRunning || !FPin->IsConnected() || !FEnabled) return true;
    // Asks the source whether a stream will come; it answers ignore-stream
    // (arriving here through SetIsIgnored) when none will.
    FIgnored = false;
    FPin->Notify(TRZQueryStreamOperation::Create());
    return FIgnored;
  }
  bool IsActive() { return FIgnored || (FPin->IsConnected() && FStreaming); }
  uint32_t CalculateSampleCount(int32_t ABufferSize, double ACalculatedRate) override {
    FNeddedSamples = detail::WYSampleCount(ABufferSize, FRate, ACalculatedRate);
    return FNeddedSamples;
  }
  uint32_t GetSizeForRate(double ARate) override {
    return CalculateSampleCount(static_cast<int32_t>(GetCollectedSamples()), ARate);
  }
  // From what is left of the first buffer: its whole size, once partly
  // taken, asked for more than was queued, and the remains never made a
  // block when no further buffer came (at the other input's stop).
  uint32_t GetFirstBufferSizeForRate(double ARate) override {
    return CalculateSampleCount(static_cast<int32_t>(FBufferQueue->FirstBufferLeft()), ARate);
  }
  uint32_t QueuedSamples() override { return GetCollectedSamples(); }
  uint32_t GetFirstBufferSize() { return FBufferQueue->GetFirstBufferSize(); }
  Ref<T> GetFirstBuffer() { return FBufferQueue->GetFirstBuffer(); }
  uint32_t GetCollectedSamples() const { return FBufferQueue->CollectedSamples(); }
  uint32_t CollectedSamples() const { return GetCollectedSamples(); }
  uint32_t NeededSamples() const { return FNeddedSamples; }
  TWYBufferQueue<T>* BufferQueue() const { return FBufferQueue; }

  // The take step shared by the queued pins. N = the needed samples, M =
  // ATarget's size. N 0: ATarget is zeroed. M = N: N samples are popped into
  // it. Otherwise N samples are popped into a new buffer (AMake(N)) and
  // stretched into ATarget with step (N - 1) / M, or N / M when AWholeStep.
  // With fewer than N queued, what is queued is taken and the rest is zero.
  template <class F> void StretchLoad(const Ref<T>& ATarget, bool AWholeStep, F&& AMake) {
    const uint32_t n = FNeddedSamples;
    const uint32_t m = ATarget->GetSize();
    if (n == 0) {
      detail::WYZeroSamples(ATarget, 0);
    } else if (m == n) {
      TakeInto(ATarget, AMake);
    } else {
      Ref<T> temporary = AMake(n);
      TakeInto(temporary, AMake);
      if (m > 0) detail::WYStretchSamples(temporary, ATarget, (AWholeStep ? double(n) : double(n) - 1.0) / m);
    }
  }

public:
  bool FServed = false; // for derived components
  double FRate = 0;

protected:
  // Pops ATarget's size; with fewer queued, the queued samples and zeros after them.
  template <class F> void TakeInto(const Ref<T>& ATarget, F&& AMake) {
    Ref<T> target = ATarget;
    if (FBufferQueue->Pop(target)) return;
    uint32_t have = GetCollectedSamples();
    if (have > 0) {
      Ref<T> part = AMake(have);
      if (FBufferQueue->Pop(part))
        detail::WYCopySamples(part, ATarget, have);
      else
        have = 0;
    }
    detail::WYZeroSamples(ATarget, have);
  }
  TRZBasicPin* FPin;
  uint32_t FNeddedSamples = 0;
  TOwnedMember<TWYBufferQueue<T>> FBufferQueue;
  bool FRunning = false;
  bool FDelayed = false;
  bool FIgnored = false;
  bool FStreaming = false;
  bool FEnabled = false;
  bool FStopping = false;
  bool FEnded = false; // stopped since the last start
};

// ---------------------------------------------------------------------------
// Queued input pins: each keeps its queue object (Queue) and answers
// IRZWYQueuedPin with it (ImplementQueue).

// CreateLock (owner, owner lock, operation event): the sink pin's, with no
// connect callbacks; then the queue object for the pin.
#define WY_RZ_QUEUED_PIN_MEMBERS(Name, T)                                                                              \
public:                                                                                                                \
  using TQueue = TWYRZQueuedPinImpl<T>;                                                                                \
  Name(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TRZNotifyEvent& AOperationEvent,                   \
       const TRZPinEvent& AOnConnect = nullptr, const TRZPinEvent& AOnDisconnect = nullptr);                           \
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;                                                       \
  TQueue* Queue() const { return FQueue; }                                                                             \
  const Ref<IRZWYQueuedPin>& ImplementQueue() const { return FQueueIntf; }                                             \
                                                                                                                       \
private:                                                                                                               \
  TQueue* FQueue;                                                                                                      \
  Ref<IRZWYQueuedPin> FQueueIntf;                                                                                      \
                                                                                                                       \
public:

class TWYRZQueuedRealSinkPin : public TWYRZRealSinkPin {
  KV_CLASS(TWYRZQueuedRealSinkPin, TWYRZRealSinkPin)
  WY_RZ_QUEUED_PIN_MEMBERS(TWYRZQueuedRealSinkPin, IWYRealBuffer)
  void StretchLoadBuffer(Ref<IWYRealBuffer>& ABuffer);
};

class TWYRZQueuedComplexSinkPin : public TWYRZComplexSinkPin {
  KV_CLASS(TWYRZQueuedComplexSinkPin, TWYRZComplexSinkPin)
  WY_RZ_QUEUED_PIN_MEMBERS(TWYRZQueuedComplexSinkPin, IWYComplexBuffer)
  void StretchLoadBuffer(Ref<IWYComplexBuffer>& ABuffer);
};

class TWYRZQueuedIntegerSinkPin : public TWYRZIntegerSinkPin {
  KV_CLASS(TWYRZQueuedIntegerSinkPin, TWYRZIntegerSinkPin)
  WY_RZ_QUEUED_PIN_MEMBERS(TWYRZQueuedIntegerSinkPin, IWYIntegerBuffer)
  // Stretches with step N / M.
  void StretchLoadBuffer(Ref<IWYIntegerBuffer>& ABuffer);
};

class TWYRZQueuedIntegerRealSinkPin : public TWYRZComboRealIntSinkPin {
  KV_CLASS(TWYRZQueuedIntegerRealSinkPin, TWYRZComboRealIntSinkPin)
  WY_RZ_QUEUED_PIN_MEMBERS(TWYRZQueuedIntegerRealSinkPin, IWYDataBuffer)
  // A new buffer of ASize samples of the connected stream's kind (real or
  // integer); nil on any other stream.
  Ref<IWYDataBuffer> StretchLoadBufferSize(uint32_t ASize);
};

class TWYRZQueuedIntegerRealComplexSinkPin : public TWYRZIntegerRealComplexSinkPin {
  KV_CLASS(TWYRZQueuedIntegerRealComplexSinkPin, TWYRZIntegerRealComplexSinkPin)
  WY_RZ_QUEUED_PIN_MEMBERS(TWYRZQueuedIntegerRealComplexSinkPin, IWYDataBuffer)
  // As the integer-real pin, complex streams too.
  Ref<IWYDataBuffer> StretchLoadBufferSize(uint32_t ASize);
};

class TWYRZComboRealIntComplexPairedQueuedSinkPin : public TWYRZComboRealIntComplexPairedSinkPin {
  KV_CLASS(TWYRZComboRealIntComplexPairedQueuedSinkPin, TWYRZComboRealIntComplexPairedSinkPin)
  WY_RZ_QUEUED_PIN_MEMBERS(TWYRZComboRealIntComplexPairedQueuedSinkPin, IWYDataBuffer)
};
#undef WY_RZ_QUEUED_PIN_MEMBERS

// ---------------------------------------------------------------------------
// Multi-input components

class TWYMultiInput : public TLockComponent {
  KV_CLASS(TWYMultiInput, TLockComponent)
public:
  explicit TWYMultiInput(TComponent* AOwner = nullptr);
  ~TWYMultiInput() override;
  // Lets go of every input pin, then as TLockComponent.
  void BeforeDestruction() override;

  TWYOutputBufferSize* OutputBuffer() const { return FOutputBuffer; }
  void SetOutputBuffer(TWYOutputBufferSize* AValue) { FOutputBuffer->Assign(AValue); }
  // Every queued input pin, in the order made.
  TRZPinList* AllInputPins() const { return FAllInputPins.Get(); }
  double CalculatedRate() const { return FLock->GetAccess()->Getter(FCalculatedRate); }
  bool OutputRunning() const { return FLock->GetAccess()->Getter(FRunning); }

  // The handler of every input pin.
  virtual TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS);
  // The handler of the output pin (operations from downstream); nothing here.
  virtual TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS);
  // Whether a stopped input stops fully (no longer running).
  virtual bool GetStopOnNoStreams() { return true; }
  // Stops the output stream.
  virtual void Stop();
  // The block decision, after every buffer that arrives: blocks as long as
  // the queues hold them.
  virtual void TrySend();
  // The output rate, on every start of an input.
  virtual void CalculateRate();
  // Produces one block of ABlockSize samples (derived components).
  virtual void CalculateSendOutput(int32_t ABlockSize) { (void)ABlockSize; }
  virtual void AdjustBufferSiize(int32_t& ABlockSize) { (void)ABlockSize; }
  virtual TRZBasicPin* GetOutputPin() = 0;
  // A new queued input pin for AList; a derived component gives this and
  // QueuedPinDestroyFunction to the pin list it publishes for its inputs.
  virtual Ref<TRZBasicPin> QueuedPinCreateFunction(TRZBasicPinList* AList);
  virtual void QueuedPinDestroyFunction(TRZBasicPinList* AList, TRZBasicPin* APin);

  // The member functions above as closures for pins and pin lists.
  TRZNotifyEvent SinkHandler();
  TRZNotifyEvent SourceHandler();
  TRZPinCreateFunc QueuedPinCreator();
  TRZPinDestroyProc QueuedPinDestroyer();

protected:
  // The queue object of an input pin (nil for a pin without one).
  static Ref<IRZWYQueuedPin> QueueOf(TRZBasicPin* APin);
  // The queue objects of every input pin, in order, with whether the pin is connected.
  struct TInput {
    Ref<TRZBasicPin> Pin;
    Ref<IRZWYQueuedPin> Queue;
    bool Connected;
  };
  std::vector<TInput> Inputs() const;
  // Stops the output when no input runs any more.
  void AttemptStop();
  // One block decision: whether a block was made.
  bool SendBlock();
  // Each connected running input's count for one block of OutputBuffer.Size;
  // every other input is marked delayed.
  void SetInputSampleCounts();
  // Computes FCalculatedRate; false when an input is not ready to start.
  bool RateCalculation();
  // The output rate the inputs' shares of a block are formed against: the
  // calculated rate, or the largest input rate when that rounds to 0 (inputs
  // below half a sample per second, whose shares were otherwise none).
  double CountRate() const { return FCalculatedRate > 0 ? FCalculatedRate : FLargestRate; }
  // Adds a new input pin to the list of all inputs.
  void AddInputPin(const Ref<TRZBasicPin>& APin);
  // The two output variants: the output pin's handler and stop.
  TRZNotifyResult OutputSourceDispatch(TRZBasicPin* AOutputPin, const Ref<IRZNotifyOperation>& AOperation);
  void OutputStop(TWYRZSourcePin* AOutputPin);

  Ref<TRZPinList> FAllInputPins;
  double FCalculatedRate = 0;
  double FLargestRate = 0; // FCalculatedRate before it was rounded
  TOwnedMember<TWYOutputBufferSize> FOutputBuffer{this, FLock};
  bool FRunning = false;
  bool FPumpStarted = false;
  bool FInCalculateRate = false;
  bool FRateCalculated = false;
};

class TWYRealMultiInput : public TWYMultiInput {
  KV_CLASS(TWYRealMultiInput, TWYMultiInput)
public:
  explicit TWYRealMultiInput(TComponent* AOwner = nullptr);
  TWYRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }
  // Upstream operations go to the inputs (as function sources of the output
  // pin); with no input connected, a start first sends a pump request down,
  // then the operation itself goes back down through the output pin.
  TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS) override;
  // Under the write lock, when running: stops the output stream and clears
  // the calculated rate.
  void Stop() override;
  TRZBasicPin* GetOutputPin() override;
  // A queued real pin, also a function source of the output pin.
  Ref<TRZBasicPin> QueuedPinCreateFunction(TRZBasicPinList* AList) override;

protected:
  Ref<TWYRZRealSourcePin> FOutputPin;
};

class TWYComplexMultiInput : public TWYMultiInput {
  KV_CLASS(TWYComplexMultiInput, TWYMultiInput)
public:
  explicit TWYComplexMultiInput(TComponent* AOwner = nullptr);
  TWYRZComplexSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS) override;
  void Stop() override;
  TRZBasicPin* GetOutputPin() override;
  // A queued complex pin, also a function source of the output pin.
  Ref<TRZBasicPin> QueuedPinCreateFunction(TRZBasicPinList* AList) override;

protected:
  Ref<TWYRZComplexSourcePin> FOutputPin;
};

} // namespace Korvane
