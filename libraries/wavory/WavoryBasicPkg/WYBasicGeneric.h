// The shared body of the user-event filters: a one-input, one-output filter
// whose processing is a handler (GetHasEvent / DoProcessData, given by the
// variants below and by the registered components). The row units
// (WYBasicGenericReal, WYBasicGenericInt, WYBasicGenericComplex,
// WYBasicGenericFilter, WYBasicGenericRealMatrix) name the classes of their
// data kind; the templates here keep the four levels of a row in one place.
//
// Rules kept here:
// - Every buffer reaches the handler with an output that starts as the input
//   (sharing its memory until written); disabled, or with no handler, the
//   buffer goes on unchanged. The handler runs also when nothing is joined
//   downstream. Clearing Send sends nothing (SendData may send later).
// - SynchronizeType stNone runs the handler at once on the delivering thread,
//   under the output write lock. stSingleBuffer and stQueue hand a copy of the
//   input to the component's main-thread queue (TWYMainThreadQueue) and send
//   nothing now; the main thread then runs the handler under the component's
//   write lock (SyncBuffer) and sends its result. stSingleBuffer keeps a
//   buffer only when none waits; stQueue keeps every one, up to 600 pending
//   deliveries, beyond which the delivering thread waits. That wait gives up
//   every hold of the delivering thread on the component's locks, so the
//   main thread's deliveries (which take them) go on and free the slots; on
//   the main thread itself the queue never waits. A free lets such a waiting
//   delivery go (its buffer dropped) and waits until it has left the queue
//   before it tears anything down. A handler, on the main thread or (stNone)
//   on the delivering thread, may free its own component: nothing of it is
//   touched afterwards, nothing is sent.
//   After a switch to stNone, buffers still waiting are handled on the main
//   thread as before, and a new buffer queues behind them until none is left
//   (then stNone runs the handler at once again): no result overtakes an
//   older one.
// - A stop of a running stream discards the buffers still waiting for the
//   main thread and calls OnStop once; stopping a stream that never ran calls
//   nothing. Deliveries still posted when the component goes are dropped.
// - SendStartCommand / SendStopCommand go upstream through the input when it
//   is joined (its Notify sends whatever the input's IgnoreUpstream says),
//   else downstream through the output.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "WYClockGen.h"
#include "WYCommonTypedFilter.h"
#include "WYGenericFilterTypes.h"

namespace Korvane {

// TFilter: the filter base of the row (it provides OutputPin, InputPin,
// InternalOperation over TBuf and the static Typed view); TBuf its buffer interface.
template <class TFilter, class TBuf> class TWYBasicGenericCore : public TFilter {
  KV_CLASS_INLINE(TWYBasicGenericCore, TFilter)
public:
  using TBuffer = TBuf;
  explicit TWYBasicGenericCore(TComponent* AOwner = nullptr)
      : TFilter(AOwner), FBufferQueue(TWYMainThreadQueue<Ref<IWYData>>::Create(this->FLock)) {}

  TNotifyEvent OnStop() const { return this->FLock->GetAccess()->Getter(FOnStop); }
  void SetOnStop(const TNotifyEvent& AValue) { this->FLock->GetAccess()->Setter(FOnStop, AValue); }
  TWYSynchronizeType SynchronizeType() const { return FBufferQueue->GetSynchronizeType(); }
  void SetSynchronizeType(TWYSynchronizeType AValue) {
    FBufferQueue->SetSynchronizeType(AValue);
    FMode.store(FBufferQueue->GetSynchronizeType(), std::memory_order_release);
  }
  // Buffers not yet delivered to the main thread are discarded.
  void ClearQueue() { FBufferQueue->Clear(); }
  // A stop operation upstream (input joined) or downstream.
  void SendStopCommand() { SendCommand(TRZStopOperation::Create()); }

  // Whether a processing handler is attached.
  virtual bool GetHasEvent() = 0;
  // Runs the handler: AOut starts as a copy of AIn, ASend as true.
  virtual void DoProcessData(const Ref<TBuf>& AIn, Ref<TBuf>& AOut, bool& ASend) = 0;

  void InternalOperation(const Ref<TBuf>& AIn, Ref<TBuf>& AOut, bool& ASend, bool) override {
    // AOut already shares AIn's memory.
    if (!GetHasEvent()) return;
    if (FMode.load(std::memory_order_acquire) == stNone) {
      // In place, unless buffers from before a switch still wait for the main
      // thread: the queue then keeps this one behind them. (A closed queue
      // takes nothing: while the component goes, in place as before.)
      if (!FAlive->load(std::memory_order_acquire) || AddNow(AIn)) DoProcessData(AIn, AOut, ASend);
      else ASend = false;
      return;
    }
    FBufferQueue->Add(Ref<IWYData>(AIn->MakeCopy()), [this](Ref<IWYData> ABuffer) { SyncBuffer(ABuffer); });
    ASend = false;
  }

  // Before the base takes its stop section: a delivery waiting for a
  // main-thread slot is let go (its buffer dropped) and waited for until it
  // has left the queue and taken its holds back, which the stop section then
  // waits for as for any delivery. Once the stop section is held, its taking
  // back of the holds would wait for the free.
  void BeginDestruction() override {
    FAlive->store(false, std::memory_order_release);
    FBufferQueue->Close();
    TFilter::BeginDestruction();
  }

  // A buffer while the output is not joined: through the base's general path,
  // which hands it to InternalOperation (the handler runs all the same).
  TRZNotifyResult ProcessSupplied(const Ref<IRZNotifyOperation>& AOperation, TRZSuppliedBufferOperation* ASupplied,
                                  TRZNotifyState AState) override {
    if (!this->FOutputPin->IsConnected() && this->ProcessingEnabled() && GetHasEvent())
      return TWYBasicCommonFilter::ProcessSupplied(AOperation, ASupplied, AState);
    return TFilter::ProcessSupplied(AOperation, ASupplied, AState);
  }

  void StreamStop() override {
    // On the filter's own worker only the output side may be taken (the base's rule).
    if (this->OnWorkerThread()) {
      StopStream();
      return;
    }
    this->FLock->ExecuteWrite([this] { StopStream(); });
  }

protected:
  void SendCommand(const Ref<IRZNotifyOperation>& AOperation) {
    if (this->FInputPin->IsConnected()) this->FInputPin->Notify(AOperation);
    else this->FOutputPin->Notify(AOperation);
  }
  // Under stNone: hands a copy of AIn to the queue; true when the queue lets
  // it run at once (on this thread, within Add), false when it queued it.
  bool AddNow(const Ref<TBuf>& AIn) {
    struct TNow {
      std::thread::id Thread = std::this_thread::get_id();
      const IWYData* Value = nullptr;
      std::atomic<bool> Open{true}; // until this thread's Add has returned
      bool Ran = false;
    };
    const auto now = std::make_shared<TNow>();
    Ref<IWYData> copy(AIn->MakeCopy());
    now->Value = copy.Get();
    FBufferQueue->Add(copy, [this, now](Ref<IWYData> ABuffer) {
      // A delivery on the main thread is never the call at once: that one
      // comes on the adding thread, with this buffer, before Add returns.
      if (std::this_thread::get_id() == now->Thread && ABuffer.Get() == now->Value && now->Open.exchange(false)) {
        now->Ran = true;
        return;
      }
      SyncBuffer(ABuffer);
    });
    now->Open.store(false, std::memory_order_release);
    return now->Ran;
  }
  // One buffer on the main thread (the queue holds the component's write lock).
  void SyncBuffer(const Ref<IWYData>& ABuffer) {
    Ref<IWYDataBuffer> data;
    if (!ABuffer || !Supports(ABuffer, data)) return;
    Ref<TBuf> in = TFilter::Typed(data);
    Ref<IWYDataBuffer> copy;
    Supports(Ref<IWYData>(in->MakeCopy()), copy);
    Ref<TBuf> out = TFilter::Typed(copy);
    // Held here, as the queue holds its own: the handler may free the
    // component, after which nothing of it is touched and nothing is sent.
    const std::shared_ptr<std::atomic<bool>> alive = FAlive;
    TWriteHold hold(Ref<IBasicLock>(this->FOutputLock.Get()));
    if (!hold.Granted()) return;
    bool send = true;
    if (this->ProcessingEnabled()) DoProcessData(in, out, send);
    if (!alive->load(std::memory_order_acquire)) return;
    if (send) this->FOutputPin->SubmitBuffer(Ref<IWYData>(out));
  }

  TNotifyEvent FOnStop;
  Ref<IWYMainThreadQueue<Ref<IWYData>>> FBufferQueue;
  std::atomic<TWYSynchronizeType> FMode{stNone};
  // Cleared when the component starts to go (a main-thread delivery sees a
  // free made by its own handler).
  std::shared_ptr<std::atomic<bool>> FAlive{std::make_shared<std::atomic<bool>>(true)};

private:
  void StopStream() {
    const bool wasRunning = this->Running();
    TFilter::StreamStop();
    if (!wasRunning) return;
    FBufferQueue->Clear();
    if (TNotifyEvent onStop = FOnStop) onStop(this);
  }
};

// The four sampled rows (real, integer, complex, binary): a start-sample-rate
// start command.
template <class TFilter, class TBuf> class TWYBasicGenericTyped : public TWYBasicGenericCore<TFilter, TBuf> {
  using TKVParent = TWYBasicGenericCore<TFilter, TBuf>;
  KV_CLASS_INLINE(TWYBasicGenericTyped, TKVParent)
public:
  using TWYBasicGenericCore<TFilter, TBuf>::TWYBasicGenericCore;
  // A start-sample-rate operation of ARate upstream (input joined) or downstream.
  void SendStartCommand(double ARate) { this->SendCommand(TRZStartSampleRateOperation::Create(ARate)); }
};

// The start variant: OnStart once per start of a stopped stream, with the new
// rate, before the stream is marked running.
template <class P> class TWYBasicStartGenericT : public P {
  KV_CLASS_INLINE(TWYBasicStartGenericT, P)
public:
  using P::P;
  TWYStartNotify OnStart() const { return this->FLock->GetAccess()->Getter(FOnStart); }
  void SetOnStart(const TWYStartNotify& AValue) { this->FLock->GetAccess()->Setter(FOnStart, AValue); }
  void SetSampleRate(double AValue) override {
    if (!this->Running())
      if (TWYStartNotify onStart = OnStart()) onStart(this, AValue);
    P::SetSampleRate(AValue);
  }

protected:
  TWYStartNotify FOnStart;
};

// The host-side variant: code sends a buffer of its own.
template <class P> class TWYBasicHostsideGenericT : public P {
  KV_CLASS_INLINE(TWYBasicHostsideGenericT, P)
public:
  using P::P;
  TRZNotifyResult SendData(const Ref<typename P::TBuffer>& AOutBuffer) {
    return this->FOutputPin->SubmitBuffer(Ref<IWYData>(AOutBuffer));
  }
};

// The embedded variant: the handler is a procedure set by code.
template <class P> class TWYEmbeddedGenericT : public P {
  KV_CLASS_INLINE(TWYEmbeddedGenericT, P)
public:
  using TBuf = typename P::TBuffer;
  using TProcessNotify = TProc<TObject*, const Ref<TBuf>&, Ref<TBuf>&, bool&>;
  using P::P;
  TProcessNotify OnProcessData() const { return this->FLock->GetAccess()->Getter(FOnProcessData); }
  void SetOnProcessData(const TProcessNotify& AValue) {
    this->FLock->GetAccess()->Execute([&] { FOnProcessData = AValue; });
  }
  bool GetHasEvent() override { return bool(FOnProcessData); }
  void DoProcessData(const Ref<TBuf>& AIn, Ref<TBuf>& AOut, bool& ASend) override {
    if (TProcessNotify proc = FOnProcessData) proc(this, AIn, AOut, ASend);
  }

protected:
  TProcessNotify FOnProcessData;
};

// A registered component's handler: a published event of type E, called as
// (Sender, InBuffer, var OutBuffer, var SendOutputData).
template <class P, class E> class TWYGenericEventT : public P {
  KV_CLASS_INLINE(TWYGenericEventT, P)
public:
  using P::P;
  E OnProcessData() const { return this->FLock->GetAccess()->Getter(FOnProcessData); }
  void SetOnProcessData(const E& AValue) { this->FLock->GetAccess()->Setter(FOnProcessData, AValue); }
  bool GetHasEvent() override { return FOnProcessData.Assigned(); }
  void DoProcessData(const Ref<typename P::TBuffer>& AIn, Ref<typename P::TBuffer>& AOut, bool& ASend) override {
    if (E event = FOnProcessData) event(this, AIn, AOut, ASend);
  }

protected:
  E FOnProcessData;
};

// The classes of one sampled row: Kind names them, TFilter is the row's
// filter base, TBuf its buffer interface, NotifyName the embedded variant's
// procedure type. Their constructors are defined in the row's unit, so a unit
// that makes one compiles none of the templates' members.
#define WY_BASIC_GENERIC_ROW(Kind, TFilter, TBuf, NotifyName)                                                       \
  class TWYBasicGeneric##Kind : public TWYBasicGenericTyped<TFilter, TBuf> {                                        \
    using TKVParent = TWYBasicGenericTyped<TFilter, TBuf>; \
    KV_CLASS(TWYBasicGeneric##Kind, TKVParent)                                            \
  public:                                                                                                            \
    explicit TWYBasicGeneric##Kind(TComponent* AOwner = nullptr);                                                   \
  };                                                                                                                 \
  class TWYBasicStartGeneric##Kind : public TWYBasicStartGenericT<TWYBasicGeneric##Kind> {                          \
    KV_CLASS(TWYBasicStartGeneric##Kind, TWYBasicStartGenericT<TWYBasicGeneric##Kind>)                              \
  public:                                                                                                            \
    explicit TWYBasicStartGeneric##Kind(TComponent* AOwner = nullptr);                                              \
  };                                                                                                                 \
  class TWYBasicHostsideGeneric##Kind : public TWYBasicHostsideGenericT<TWYBasicStartGeneric##Kind> {               \
    KV_CLASS(TWYBasicHostsideGeneric##Kind, TWYBasicHostsideGenericT<TWYBasicStartGeneric##Kind>)                   \
  public:                                                                                                            \
    explicit TWYBasicHostsideGeneric##Kind(TComponent* AOwner = nullptr);                                           \
  };                                                                                                                 \
  class TWYEmbeddedGeneric##Kind : public TWYEmbeddedGenericT<TWYBasicHostsideGeneric##Kind> {                      \
    KV_CLASS(TWYEmbeddedGeneric##Kind, TWYEmbeddedGenericT<TWYBasicHostsideGeneric##Kind>)                          \
  public:                                                                                                            \
    explicit TWYEmbeddedGeneric##Kind(TComponent* AOwner = nullptr);                                                \
    using NotifyName = TProcessNotify;                                                                               \
  };

// Their constructors, class information and published members (in the row's unit).
#define WY_BASIC_GENERIC_ROW_IMPL(Kind, UnitName)                                                                    \
  TWYBasicGeneric##Kind::TWYBasicGeneric##Kind(TComponent* AOwner) : inherited(AOwner) {}                            \
  TWYBasicStartGeneric##Kind::TWYBasicStartGeneric##Kind(TComponent* AOwner) : inherited(AOwner) {}                  \
  TWYBasicHostsideGeneric##Kind::TWYBasicHostsideGeneric##Kind(TComponent* AOwner) : inherited(AOwner) {}            \
  TWYEmbeddedGeneric##Kind::TWYEmbeddedGeneric##Kind(TComponent* AOwner) : inherited(AOwner) {}                      \
  KV_CLASS_IMPL(TWYBasicGeneric##Kind)                                                                               \
  KV_CLASS_IMPL(TWYBasicStartGeneric##Kind)                                                                          \
  KV_CLASS_IMPL(TWYBasicHostsideGeneric##Kind)                                                                       \
  KV_CLASS_IMPL(TWYEmbeddedGeneric##Kind)                                                                            \
  KV_PUBLISHED(TWYBasicGeneric##Kind) {                                                                              \
    Published.Unit(UnitName)                                                                                         \
        .Property("OnStop", &TWYBasicGeneric##Kind::OnStop, &TWYBasicGeneric##Kind::SetOnStop)                       \
        .Default(nullptr)                                                                                            \
        .Property("SynchronizeType", &TWYBasicGeneric##Kind::SynchronizeType,                                        \
                  &TWYBasicGeneric##Kind::SetSynchronizeType)                                                        \
        .Default(stNone);                                                                                            \
  }                                                                                                                  \
  KV_PUBLISHED(TWYBasicStartGeneric##Kind) {                                                                         \
    Published.Unit(UnitName)                                                                                         \
        .Property("OnStart", &TWYBasicStartGeneric##Kind::OnStart, &TWYBasicStartGeneric##Kind::SetOnStart)          \
        .Default(nullptr);                                                                                           \
  }                                                                                                                  \
  KV_PUBLISHED(TWYBasicHostsideGeneric##Kind) { Published.Unit(UnitName); }                                          \
  KV_PUBLISHED(TWYEmbeddedGeneric##Kind) { Published.Unit(UnitName); }

} // namespace Korvane
