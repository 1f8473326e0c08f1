// The bases of components that produce a stream of data buffers by
// themselves (signal generators, players, capture and test sources).
//
// A generator decides at start who drives it:
// - its own clock: a TWYClockGen firing at the block rate (sample rate divided
//   by buffer size), several blocks per callback above 1000 blocks per second;
// - an external clock: ticks arriving on ClockPin (ClockSource csExternal, or
//   csAuto with ClockPin connected); Pump produces a block on demand then;
// - a master pump downstream, elected by the pump request it sends at start;
//   the generator then produces one block per new master-pump operation.
//
// The hook a concrete generator overrides is ProduceBuffer (other components
// may call it "Generate": it is the same hook). It receives a new buffer of
// BufferSize samples, all 0, so a hook whose primitive fails sends zeros,
// never old memory.
//
// Rules kept here:
// - Production (IntPump) always runs under the component's write lock, and
//   produces nothing while a stop is pending or Enabled is false.
// - StreamStop runs under the stop lock and leaves the component with Enabled
//   false. The own clock is detached at once (its later ticks produce nothing)
//   and released on the main thread, so a generator stopping itself from its
//   own clock callback never waits for its own thread.
// - A start asks ClockPin's source for the clock (a clock-needed operation)
//   with every hold of the component's lock given up, last: the source
//   answers under its own lock, which its ticking thread holds while the tick
//   waits for the generator's lock (an edit of Enabled while the clock runs).
//   What else reaches ClockPin (a start, a stop) is answered upstream so too,
//   with a clock-needed operation carrying Enabled.
// - ClockPin has no owner lock: a tick and the operations it answers take the
//   component's write lock inside its handlers (a refused section drops
//   them), and a block arriving on it (a stream on the clock pin: no tick) is
//   ignored without the lock. So two generators on each other's clock pins,
//   each producing under its own lock, never wait for each other.
// - A sample rate that rounds below 1 drives the own clock as 1 sample per
//   second; one above 10^9 as 10^9 (the start sample rate sent downstream
//   stays the stored one).
// - BufferSize is kept within 1 .. MaxBufferSize (10,000, its published
//   limits) however it is written: each pump makes a block of that many
//   samples, so a stored 2147483647 asked for 16 GiB at the first block.
// - OnStart receives the buffer size in its SampleRate argument (the stored
//   contract generator components rely on). An OnStart that frees the
//   generator ends the start: nothing is started or sent after it.
// - A receiver may free the generator during its send (a pump, a tick, a
//   master pump, its own clock, a start or its stop): the free happens at once
//   (its stop goes out, its handlers end), and the send that drove it sends
//   nothing more and calls no handler; its memory stays until that send has
//   left the generator (TKeepAlive), so nothing of it is read after it went.
// - A receiver that raises in a block's send loses that block: the failure
//   goes to the exception hook (WYReportFailedSend) and the generator goes
//   on. A production that raises on the own clock's thread loses its block
//   the same way: nothing ends the own clock's thread.
#pragma once

#include <atomic>

#include "Korvane.Types.h"
#include "RZValuePins.h"
#include "WYClockGen.h"
#include "WYGenericFilterTypes.h"
#include "WYSimpleDataBuffer.h"
#include "WYDataPins.h"
#include "WYTypes.h"

namespace Korvane {

class TWYBasicCommonGen : public TLockComponent {
  KV_CLASS(TWYBasicCommonGen, TLockComponent)
public:
  explicit TWYBasicCommonGen(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  TRZClockMultiSinkPin* ClockPin() const { return FClockPin.Get(); }
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  // A change starts the stream (outside the designer) or stops it.
  void SetEnabled(bool AValue);
  uint32_t PumpPriority() const { return FLock->GetAccess()->Getter(FPumpPriority); }
  void SetPumpPriority(uint32_t AValue) { FLock->GetAccess()->Setter(FPumpPriority, AValue); }
  TWYClockSource ClockSource() const { return FLock->GetAccess()->Getter(FClockSource); }
  // While running, the pump is negotiated and started again.
  void SetClockSource(TWYClockSource AValue);
  TNotifyEvent OnStop() const { return FLock->GetAccess()->Getter(FOnStop); }
  void SetOnStop(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnStop, AValue); }

  // Enabled := true / false through the setter.
  void Start() { SetEnabled(true); }
  void Stop() { SetEnabled(false); }
  // One block when externally clocked; nothing otherwise.
  void Pump();
  // csExternal: true; csInternal: false; csAuto: whether ClockPin is connected.
  bool ClockIsExternal();
  // A master-pump operation from ASender: one block when ASender is the
  // elected master and the identifier is new (or none was seen since the start).
  void MasterPump(TObject* ASender, uint64_t AOperationID);
  // Ends the stream from the producing side: no block is produced from now on.
  void PostStop();

  // State, read under the lock.
  bool IsRunning() const { return FLock->GetAccess()->Getter(FIsRunning); }
  bool IsPump() const { return FLock->GetAccess()->Getter(FIsPump); }
  TObject* GetMasterPump() const { return FLock->GetAccess()->Getter(FMasterPump); }
  double PumpRate() const { return FLock->GetAccess()->Getter(FPumpRate); }
  // The own clock generator while one runs.
  Ref<TWYClockGen> ClockGen() const { return FLock->GetAccess()->Getter(FClockGen); }

protected:
  void CreateStart(bool AFromConstructor) override;

  // Sends AOperation through every output pin.
  virtual TRZNotifyResult NotifyOutputPins(const Ref<IRZNotifyOperation>& AOperation) = 0;
  virtual void RequestPump();
  virtual void IntStartStream() = 0;
  virtual void IntStart();
  virtual void StreamStop();
  virtual void StartPump() = 0;
  virtual void TryStart();
  virtual int32_t GetBufferSize() { return 1; }
  virtual double GetSampleRate() = 0;
  virtual bool GetCanStart() { return true; }
  // Produces one block.
  virtual void IntPump() = 0;
  // Whether the component is being freed (by a receiver of its own send, say):
  // what the send drove then acts no more. Every entry that sends holds the
  // component alive on its thread meanwhile (TKeepAlive), so what follows the
  // send may still read it.
  bool Going() const;
  // The output pins' handler, under the write lock; always the empty result.
  virtual TRZNotifyResult DispatchOperation(WY_RZ_HANDLER_ARGS);
  virtual void SetRate(double) {}
  virtual void NotifyIgnoreOutputPin();

  // Detaches the own clock generator (the caller holds the lock) and hands
  // its release to the main thread: at once when called there, unless
  // AAlwaysQueue (the caller holds only a write section, which the clock
  // thread may be waiting for).
  void StopPump(bool AAlwaysQueue);
  // An output pin of class P on the component's lock, with DispatchOperation
  // as its handler and ClockPin as its function source, named "OutputPin"
  // after the property that publishes it.
  template <class P> Ref<P> CreateOutputPin() {
    Ref<P> pin(P::Create(this, Ref<IBasicLock>(FLock.Get()), Ref<IBasicLock>(), DispatchHandler()));
    pin->SetName("OutputPin");
    pin->AddFunctionSource(FClockPin.Get());
    return pin;
  }

  Ref<TRZClockMultiSinkPin> FClockPin;
  bool FIsRunning = false;
  uint64_t FLastOperationID = 0;
  bool FFirstRequest = true;
  bool FIsPump = false;
  TObject* FMasterPump = nullptr; // never owned
  std::atomic<bool> FInStopping{false};
  double FPumpRate = 0;
  bool FEnabled = true;
  uint32_t FPumpPriority = 0;
  TNotifyEvent FOnStop;
  Ref<TWYClockGen> FClockGen;
  TWYClockSource FClockSource = csAuto;

private:
  TRZNotifyEvent DispatchHandler();
  void EnabledChange();
  void ClockTick();
  TRZNotifyResult ClockPinNotification(const Ref<IRZNotifyOperation>& AOperation);
};

class TWYCommonGen : public TWYBasicCommonGen {
  KV_CLASS(TWYCommonGen, TWYBasicCommonGen)
public:
  using TWYBasicCommonGen::TWYBasicCommonGen;

  double SampleRate() const { return FLock->GetAccess()->Getter(FSampleRate); }
  // 0, a negative rate and NaN are stored as 0.000001.
  void SetSampleRate(double AValue);
  // Blocks produced per own-clock callback.
  int32_t BuffersPerGen() const { return FLock->GetAccess()->Getter(FBuffersPerGen); }

  // The own clock for ASampleRate and ABufferSize: the fewest blocks per
  // callback (ABuffersPerGen) that make the interval (100 ns units) at least
  // 1 ms. A rate that rounds below 1 counts as 1; one above the design
  // maximum of 10^9 samples per second (infinity too) counts as 10^9, the
  // fastest the own clock runs (the rounding of a larger one overflowed, and
  // its interval fell to 0).
  static void ClockInterval(double ASampleRate, int32_t ABufferSize, int32_t& ABuffersPerGen, int64_t& AInterval);

protected:
  void RequestPump() override;
  void IntStartStream() override;
  void StartPump() override;
  double GetSampleRate() override { return FSampleRate; }
  virtual void StartStream() {}
  // The own clock's callback, on its thread.
  void Clock(TBasicThread* AThread);

  double FSampleRate = 100000;
  int32_t FBuffersPerGen = 1;
};

class TWYCommonBufferGen : public TWYCommonGen {
  KV_CLASS(TWYCommonBufferGen, TWYCommonGen)
public:
  using TWYCommonGen::TWYCommonGen;

  // The largest BufferSize (the published limit).
  static constexpr int32_t MaxBufferSize = 10000;
  int32_t BufferSize() const { return FLock->GetAccess()->Getter(FBufferSize); }
  // Kept within 1 .. MaxBufferSize.
  void SetBufferSize(int32_t AValue) { FLock->GetAccess()->SetterMinMax(FBufferSize, AValue, 1, MaxBufferSize); }
  TWYStartNotify OnStart() const { return FLock->GetAccess()->Getter(FOnStart); }
  void SetOnStart(const TWYStartNotify& AValue) { FLock->GetAccess()->Setter(FOnStart, AValue); }

protected:
  void IntStart() override;
  int32_t GetBufferSize() override { return FBufferSize; }

  int32_t FBufferSize = 1024;
  TWYStartNotify FOnStart;
};

class TWYCommonBaseRealGen : public TWYCommonBufferGen {
  KV_CLASS(TWYCommonBaseRealGen, TWYCommonBufferGen)
public:
  using TWYCommonBufferGen::TWYCommonBufferGen;

  // Fills ABuffer (BufferSize samples; it may be replaced). Populated false:
  // nothing is sent; Finished true: the stream ends after this block.
  virtual void ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool& APopulated, bool& AFinished) = 0;
  // One value from ProduceBuffer: a one-sample buffer holding AValue goes in,
  // its sample comes back when populated; Finished stops the stream.
  virtual void GenerateFloat(double& AValue);
};

class TWYCommonPinBufferGen : public TWYCommonBufferGen {
  KV_CLASS(TWYCommonPinBufferGen, TWYCommonBufferGen)
public:
  using TWYCommonBufferGen::TWYCommonBufferGen;

protected:
  void IntPump() override;
  // The next block (sent when APopulated stays true).
  virtual Ref<IWYData> IntGenerate(bool& APopulated, bool& AFinished) = 0;
};

// The real generator hands its fresh block over as the typed filters do: the
// buffer object and the operation that carry it are used again from block to
// block while nobody else holds them; ones still held downstream (a worker's
// queue) are kept aside among their spares (TWYSpares) and taken again once
// their holders let go, so a threaded chain makes none per block; an object
// on a block that nobody else holds or sees is handed over to the one pin
// joined directly, whose filter may write over the block in that object and
// hand it on; the object comes back with its block, kept as its spare, so a
// chain of such filters makes no object or block per buffer. The
// hook still gets a block of BufferSize samples, all 0, of its own. A stop
// lets go of them.
class TWYCommonRealGen : public TWYCommonBaseRealGen {
  KV_CLASS(TWYCommonRealGen, TWYCommonBaseRealGen)
public:
  explicit TWYCommonRealGen(TComponent* AOwner = nullptr);
  TWYRZComboRealSourcePin* OutputPin() const { return FOutputPin.Get(); }

protected:
  TRZNotifyResult NotifyOutputPins(const Ref<IRZNotifyOperation>& AOperation) override;
  void IntPump() override;
  void StreamStop() override;

  Ref<TWYRZComboRealSourcePin> FOutputPin;

private:
  // The buffer for the next block (ASize samples, all 0, on a block of its own).
  Ref<IWYRealBuffer> FreshBuffer(uint32_t ASize);
  // ABuffer out through the output pin, handed over when it may be.
  void SendBuffer(Ref<IWYRealBuffer>&& ABuffer);

  // Under the write lock.
  Ref<TWYRealBuffer> FOwnBuffer; // the object used again
  TWYSpares<TWYRealBuffer> FBufferSpares;
  Ref<TWYRealBuffer> FZeros; // a block of zeros the next buffer starts on (never written)
  Ref<TRZSuppliedBufferOperation> FOwnOperation;
  TWYSpares<TRZSuppliedBufferOperation> FOperationSpares;
};

// The block, complex and integer generators: a buffer of BufferSize samples of
// TBuffer goes through ProduceBuffer and out through an output pin of class
// TPin (not a class of its own in the system's model; it keeps the three small).
template <class TPin, class TBuffer, class IBuffer> class TWYCommonTypedPinBufferGen : public TWYCommonPinBufferGen {
  KV_CLASS_INLINE(TWYCommonTypedPinBufferGen, TWYCommonPinBufferGen)
public:
  explicit TWYCommonTypedPinBufferGen(TComponent* AOwner = nullptr)
      : TWYCommonPinBufferGen(AOwner), FOutputPin(CreateOutputPin<TPin>()) {}
  TPin* OutputPin() const { return FOutputPin.Get(); }
  virtual void ProduceBuffer(Ref<IBuffer>& ABuffer, bool& APopulated, bool& AFinished) = 0;

protected:
  TRZNotifyResult NotifyOutputPins(const Ref<IRZNotifyOperation>& AOperation) override {
    return FOutputPin->Notify(AOperation);
  }
  Ref<IWYData> IntGenerate(bool& APopulated, bool& AFinished) override {
    Ref<IBuffer> buffer(TBuffer::Create(static_cast<uint32_t>(FBufferSize)));
    ProduceBuffer(buffer, APopulated, AFinished);
    return Ref<IWYData>(buffer);
  }

  Ref<TPin> FOutputPin;
};

using TWYCommonBlockGenBase = TWYCommonTypedPinBufferGen<TWYRZBinarySourcePin, TWYBlockBuffer, IWYBlockBuffer>;
class TWYCommonBlockGen : public TWYCommonBlockGenBase {
  KV_CLASS(TWYCommonBlockGen, TWYCommonBlockGenBase)
public:
  using TWYCommonBlockGenBase::TWYCommonBlockGenBase;
};

using TWYCommonComplexGenBase =
    TWYCommonTypedPinBufferGen<TWYRZComplexSourcePin, TWYComplexBuffer, IWYComplexBuffer>;
class TWYCommonComplexGen : public TWYCommonComplexGenBase {
  KV_CLASS(TWYCommonComplexGen, TWYCommonComplexGenBase)
public:
  using TWYCommonComplexGenBase::TWYCommonComplexGenBase;
};

using TWYCommonIntGenBase = TWYCommonTypedPinBufferGen<TWYRZIntegerSourcePin, TWYIntegerBuffer, IWYIntegerBuffer>;
class TWYCommonIntGen : public TWYCommonIntGenBase {
  KV_CLASS(TWYCommonIntGen, TWYCommonIntGenBase)
public:
  using TWYCommonIntGenBase::TWYCommonIntGenBase;
};

} // namespace Korvane
