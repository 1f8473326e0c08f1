// The typed filters: TWYCommonTypedFilter, the shared body of filters with
// one input and one output pin of one stream type, its four rows
// (TWYCommonRealFilter, TWYCommonComplexFilter, TWYCommonIntegerFilter,
// TWYCommonBinaryFilter, instantiated once in WYCommonFilter.cpp), and the
// taps filters (TWYCommonTapsFilter with TWYFilterFrequencyResponse). Their
// untyped bases are in WYThreadedFilter.h.
//
// Rules kept here:
// - A typed filter's hook gets an output sharing the input's memory. Write
//   access gives the output fresh storage whose samples are unspecified (no
//   copy is made), so a hook that takes Write writes every sample; one that
//   changes only some takes Modify.
// - A typed filter makes no object for a buffer its hook leaves alone: the
//   incoming operation goes on as it came. The buffer objects the hook gets and
//   the operation that carries a written output are the filter's own and are
//   used again for the next buffer, unless someone still holds them then (a
//   sink that keeps a buffer, a worker's queue): then they are left to that
//   holder and taken again only once it has let go (as many are kept aside as
//   a whole downstream queue holds); meanwhile new ones are made. A stop lets
//   go of the memory they carry. A received buffer object is never written,
//   but for one handed over to a hook that writes over its input (below): a
//   receiver that writes builds its own object over the storage first.
// - For one delivery the filter's input and output objects borrow the
//   sender's block without counting a hold on it: a write always goes to a
//   block of their own, and an object a hook keeps or sends on counts its
//   hold first, except that:
// - A hook that says it may write over its input (CanWriteOverInput:
//   element-wise, keeping neither buffer) writes over the block in the
//   sender's object itself when the sender handed that object over: the
//   sender is a typed filter or a generator that wrote the block as its own
//   output, keeps nothing of either, nobody else holds the block or made a
//   proxy of it, and it went to this filter's input alone (one wire, no
//   converter, no state dispatcher; a pin joined meanwhile gets the next
//   buffer). A sender sends such an object with NotifyDataPin to that one
//   pin. The receiver sends the object on in the operation it came in,
//   handed over again on the same terms, so a chain of such filters passes
//   one object and one block along, and they go back to the first writer
//   (its spares) once the chain is done with them. An input such a hook keeps
//   keeps its values (the write then takes a block of its own).
// - A filter freed during its own delivery on the delivering thread (by its
//   hook, or by a receiver of its send) sends nothing more; the delivery reads
//   its memory until it has left the filter (kept by the pins: TKeepAlive).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "WYSimpleDataBuffer.h"
#include "WYThreadedFilter.h"
#include "WYVariantStorages.h"

namespace Korvane {

// The shared body of the typed filters: TBuf the buffer interface, TBufClass
// its class, the pins of the stream type. Buffers on the delivering thread and
// on the worker take the same path (ProcessSupplied).
template <class TBuf, class TBufClass, class TOutPin, class TInPin>
class TWYCommonTypedFilter : public TWYCommonFilter {
  KV_CLASS_INLINE(TWYCommonTypedFilter, TWYCommonFilter)
public:
  explicit TWYCommonTypedFilter(TComponent* AOwner = nullptr);
  ~TWYCommonTypedFilter() override;
  TOutPin* OutputPin() const { return FOutputPin.Get(); }
  TInPin* InputPin() const { return FInputPin.Get(); }
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }

  TRZNotifyResult IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>& AOutBuffer) override;

  // A buffer of exactly this filter's buffer class, outside a nested delivery
  // of the same filter: the filter's own input and output objects over the
  // sender's storage; the incoming operation passed on when the hook left the
  // output alone, else the output in the filter's own operation. Any other
  // buffer: as the base does.
  TRZNotifyResult ProcessSupplied(const Ref<IRZNotifyOperation>& AOperation, TRZSuppliedBufferOperation* ASupplied,
                                  TRZNotifyState AState) override;

  // As the common filter's; then the spares let go of the buffers and
  // memory they carry (a stopped stream sends no more).
  void StreamStop() override;

  // From downstream: upstream while the input is connected; otherwise a query
  // for the stream is answered with an ignore-stream downstream, and anything
  // else is handled as if it had come in on the input.
  virtual TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS);
  // The hook when ADoProcess (the output is connected); nothing otherwise.
  virtual void InternalOperation(const Ref<TBuf>& AInBuffer, Ref<TBuf>& AOutBuffer, bool& ASend, bool ADoProcess) {
    if (ADoProcess) FilterInternalOperation(AInBuffer, AOutBuffer, ASend);
  }
  // The processing hook: AOutBuffer shares AInBuffer's memory until written.
  virtual void FilterInternalOperation(const Ref<TBuf>& AInBuffer, Ref<TBuf>& AOutBuffer, bool& ASend) {
    (void)AInBuffer, (void)AOutBuffer, (void)ASend;
  }
  // Whether the filter is being freed (by its hook, say, or by a receiver of
  // its send): what the delivery drove then acts no more. The delivery keeps
  // the filter's memory until it has left it (TKeepAlive, held by the pins).
  bool Going() const { return ComponentState().Contains(csDestroying); }
  // Whether the hook may write over its input: it is element-wise (output
  // sample i is made from input sample i alone, read before it is written),
  // and it keeps neither buffer. Such a hook's output is the sender's object
  // itself, and writes over its block (Write and Modify then give the
  // input's memory, nothing copied), when the sender handed the object over
  // (see the rules above). In every other case the output gets a block of
  // its own as for any hook. No by default.
  virtual bool CanWriteOverInput() { return false; }

protected:
  // ABuffer as TBuf: itself when it is one (every buffer here is a fresh copy
  // of the filter's own), else a new TBufClass over its memory.
  static Ref<TBuf> Typed(const Ref<IWYDataBuffer>& ABuffer);

  Ref<TOutPin> FOutputPin;
  Ref<TInPin> FInputPin;

private:
  // The objects used again from buffer to buffer (under the output write
  // lock); between buffers they rest on no block, so the sender's storage is
  // not held, and during a buffer they borrow the sender's block without
  // counting a hold (BorrowStorage): the sender holds it until the delivery
  // ends, and an object someone else may keep past it counts its hold first. The input object is held by FInData alone, the output object
  // by FOutCache and FOutData (which the hook gets, and may replace), so
  // passing them to the hook changes no count.
  Ref<TBuf> FInData;
  TBufClass* FInObject = nullptr;
  Ref<TBufClass> FOutCache;
  Ref<TBuf> FOutData;
  Ref<TRZSuppliedBufferOperation> FOpCache;
  bool FProcessing = false;
  // For the buffer being processed: whether the output went on with its
  // block handed over (its receiver may change it meanwhile: the filter then
  // only holds it).
  bool FOutHandedOn = false;
  static TClass BufClass() {
    static const TClass cls = ClassOf<TBufClass>();
    return cls;
  }
  // Outputs and operations still held downstream (a worker's queue) when the
  // next buffer comes (see TWYSpares): what their spares carry is let go one
  // by one as they come free (an output keeps one block aside that nobody
  // else holds or sees, so the next buffer written into it makes none: the
  // block that travelled back from a chain of writers over their input), and
  // all of it at a stop.
  TWYSpares<TBufClass> FOutSpares;
  TWYSpares<TRZSuppliedBufferOperation> FOpSpares;
  // Every spare nothing else holds lets go of what it carries, under the
  // output side (a worker still running takes it for each buffer); not
  // while the filter is being freed (the pins' last stop comes after the
  // spares have gone).
  void RestSpares() {
    if (ComponentState().Contains(csDestroying)) return;
    TWriteHold hold(FOutputLock.Get());
    if (!hold.Granted() || FProcessing) return;
    FOpSpares.RestAll([](TRZSuppliedBufferOperation* ASpare) { ASpare->Value = nullptr; });
    FOutSpares.RestAll([](TBufClass* ASpare) { ASpare->ReleaseStorage(); });
  }

  // Whether only the filter holds AObject, by its AOurs references (then
  // nothing else can start to).
  static bool OnlyOurs(const TInterfacedObject* AObject, int32_t AOurs = 1) { return WYOnlyHeldBy(AObject, AOurs); }
  // The input object set to share ASource's storage (a new one when someone else holds the kept one).
  void BorrowIn(TBufClass* ASource) {
    if (FInObject && OnlyOurs(FInObject)) {
      FInObject->BorrowStorage(ASource);
      return;
    }
    FInObject = TBufClass::CreateEx(ASource);
    FInData = Ref<TBuf>(static_cast<TBuf*>(FInObject));
    Borrowing(FInObject, ASource);
  }
  // A new object made over ASource's block borrows it as a kept one would,
  // so it counts no hold there (the block may be handed over).
  static void Borrowing(TBufClass* AObject, TBufClass* ASource) {
    AObject->ReleaseStorage();
    AObject->BorrowStorage(ASource);
  }
  // The output object for ASource: the kept one, else a free spare, else a new one.
  void BorrowOut(TBufClass* ASource) {
    if (!FOutCache || !OnlyOurs(FOutCache.Get(), 2)) {
      if (FOutCache) {
        FOutData = nullptr;
        FOutSpares.Keep(std::move(FOutCache));
      }
      // A free operation still carries an output it sent: let that go first.
      FOpSpares.RestOldest([](TRZSuppliedBufferOperation* ASpare) { ASpare->Value = nullptr; });
      FOutCache = FOutSpares.Take();
      if (FOutCache) FOutData = Ref<TBuf>(static_cast<TBuf*>(FOutCache.Get()));
    }
    if (FOutCache) FOutCache->BorrowStorage(ASource);
    else {
      FOutCache = Ref<TBufClass>(TBufClass::CreateEx(ASource));
      FOutData = Ref<TBuf>(static_cast<TBuf*>(FOutCache.Get()));
      Borrowing(FOutCache.Get(), ASource);
    }
  }
  // After a buffer: the input object rests on no block, or is let go of
  // when someone else holds it (the hook kept it: it counted its hold).
  void RestIn() {
    if (!FInObject) return;
    if (OnlyOurs(FInObject)) FInObject->ReleaseStorage(true);
    else {
      FInObject->AdoptStorage();
      FInObject = nullptr;
      FInData = nullptr;
    }
  }
  // What a hook left in its output's place, sent on in the filter's own
  // operation (nil as it is); the input object sent on counts its hold first.
  TRZNotifyResult SendOutput(const Ref<TBuf>& AData) {
    if (!AData) return FOutputPin->SubmitBuffer(Ref<IWYData>());
    if (AData.Get() == FInData.Get()) FInObject->AdoptStorage();
    return SendOwn(static_cast<IWYData*>(AData.Get()), static_cast<int32_t>(AData->GetSize()));
  }
  // Marks the caches in use; afterwards rests them on no block, or lets go
  // of those someone else holds (the output becomes a spare).
  struct TCacheUse {
    TWYCommonTypedFilter& F;
    explicit TCacheUse(TWYCommonTypedFilter& AFilter) : F(AFilter) { F.FProcessing = true; }
    ~TCacheUse() {
      F.FProcessing = false;
      // A hook that put another buffer in its output's place gets the kept one again.
      if (F.FOutCache && F.FOutData.Get() != static_cast<TBuf*>(F.FOutCache.Get()))
        F.FOutData = Ref<TBuf>(static_cast<TBuf*>(F.FOutCache.Get()));
      F.RestIn();
      if (F.FOutCache) {
        if (OnlyOurs(F.FOutCache.Get(), 2)) F.FOutCache->ReleaseStorage(true);
        else {
          if (!F.FOutHandedOn) F.FOutCache->AdoptStorage(); // else counted when sent
          F.FOutData = nullptr;
          F.FOutSpares.Keep(std::move(F.FOutCache));
        }
      }
      F.FOutHandedOn = false;
      F.FOutSpares.RestOldest([](TBufClass* ASpare) { ASpare->ReleaseStorage(true); });
    }
  };
  // A buffer whose sender handed its object over with its block (see
  // CanWriteOverInput) to a hook that may write over its input: the hook
  // writes in that object itself (its input, the filter's own object, borrows
  // the block and guards the write: see TWYGenericBuffer::GuardWriteOver),
  // and the object goes on in the incoming operation, handed over again while
  // nobody else holds or sees its block. So a chain of such filters passes one
  // object and one block along, as it passes an unchanged buffer on; the
  // object goes back to the first writer's spares once the chain is done.
  TRZNotifyResult WriteOverHandedObject(const Ref<IRZNotifyOperation>& AOperation,
                                        TRZSuppliedBufferOperation* ASupplied, TBufClass* AObject) {
    ASupplied->HandedTo = nullptr; // used once
    struct TUse {
      TWYCommonTypedFilter& F;
      TBufClass* Guarded = nullptr; // until the hook is done (the object is not touched once sent on)
      explicit TUse(TWYCommonTypedFilter& AFilter) : F(AFilter) { F.FProcessing = true; }
      ~TUse() {
        F.FProcessing = false;
        if (Guarded) Guarded->GuardWriteOver(nullptr);
        F.RestIn();
      }
    } use(*this);
    BorrowIn(AObject);
    AObject->GuardWriteOver(FInObject);
    use.Guarded = AObject;
    Ref<TBuf> outData(static_cast<TBuf*>(AObject));
    bool send = true;
    InternalOperation(FInData, outData, send, true);
    AObject->GuardWriteOver(nullptr);
    use.Guarded = nullptr;
    // Freed by its hook: nothing goes on.
    if (Going()) return false;
    // An input the hook kept counts its hold now, before the block can travel on.
    if (!OnlyOurs(FInObject)) FInObject->AdoptStorage();
    if (!send) return false;
    if (outData.Get() == static_cast<TBuf*>(AObject)) {
      outData = nullptr;
      const auto count = static_cast<int32_t>(AObject->GetSize());
      if (ASupplied->Count != count) ASupplied->Count = count;
      TRZBasicPin* handTo = ASupplied->ClassType() == SuppliedClass() && AObject->CanHandOver()
                                ? FOutputPin->SoleDirectPeer()
                                : nullptr;
      if (!handTo) return PassOn(AOperation, ASupplied);
      ASupplied->HandedTo = handTo;
      try {
        // A block handed over goes to its one receiver only (not to a pin joined meanwhile).
        return FOutputPin->NotifyDataPin(AOperation, handTo);
      } catch (...) {
        WYReportFailedSend(); // as SubmitBuffer
        return false;
      }
    }
    return SendOutput(outData);
  }
  // The pin to hand AData's block over to along with it, or nil: AData is the
  // filter's own output object that nobody else holds, on a block of its own
  // that nobody else holds or sees, and the output has one wire to a pin
  // joined directly.
  TRZBasicPin* HandOverTarget(IWYData* AData) {
    TBufClass* out = FOutCache.Get();
    if (!out || static_cast<IWYData*>(static_cast<TBuf*>(out)) != AData || FOutData.Get() != static_cast<TBuf*>(out) ||
        !OnlyOurs(out, 2) || !out->CanHandOver())
      return nullptr;
    return FOutputPin->SoleDirectPeer();
  }
  // The incoming buffer on unchanged: the operation itself when it is a plain supplied buffer.
  TRZNotifyResult PassOn(const Ref<IRZNotifyOperation>& AOperation, TRZSuppliedBufferOperation* ASupplied) {
    if (ASupplied->ClassType() != SuppliedClass()) return FOutputPin->SubmitBuffer(ASupplied->Value);
    try {
      return FOutputPin->Notify(AOperation);
    } catch (...) {
      WYReportFailedSend(); // as SubmitBuffer
      return false;
    }
  }
  static TClass SuppliedClass() {
    static const TClass cls = ClassOf<TRZSuppliedBufferOperation>();
    return cls;
  }
  // AData (ACount samples) sent in the filter's own operation (a new one
  // while someone else holds it).
  TRZNotifyResult SendOwn(IWYData* AData, int32_t ACount) {
    FOpSpares.Renew(FOpCache);
    TRZBasicPin* handTo = HandOverTarget(AData);
    if (FOpCache) {
      FOpCache->Value = Ref<IWYData>(AData);
      FOpCache->Count = ACount;
    } else FOpCache = Ref<TRZSuppliedBufferOperation>(TRZSuppliedBufferOperation::Create(Ref<IWYData>(AData)));
    FOpCache->HandedTo = handTo;
    FOutHandedOn = handTo != nullptr;
    TRZNotifyResult result = false;
    {
      // FOpCache holds the operation all through the delivery (only this
      // changes it, and a nested delivery of this filter does not come
      // here), so it goes without a count of its own; a receiver that keeps
      // it counts its hold.
      const TRZLentOperation sent(FOpCache.Get());
      try {
        // A block handed over goes to its one receiver only (not to a pin joined meanwhile).
        if (handTo) result = FOutputPin->NotifyDataPin(sent.Operation, handTo);
        else result = FOutputPin->Notify(sent.Operation);
      } catch (...) {
        WYReportFailedSend(); // as SubmitBuffer
      }
    }
    FOpSpares.Sent(FOpCache, [](TRZSuppliedBufferOperation* ASpare) { ASpare->Value = nullptr; });
    return result;
  }
};

// The members that derived classes reach, defined outside the class: for the four
// rows below they are compiled once, in WYCommonFilter.cpp (an inline body is
// compiled again in every unit that makes a filter of a row or derives from one).
template <class TBuf, class TBufClass, class TOutPin, class TInPin>
TWYCommonTypedFilter<TBuf, TBufClass, TOutPin, TInPin>::TWYCommonTypedFilter(TComponent* AOwner)
    : TWYCommonFilter(AOwner) {
  FOutputPin = TOutPin::Create(this, Ref<IBasicLock>(FOutputLock.Get()), Ref<IBasicLock>(FInputLock.Get()),
                               TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                 return SourceDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
                               }));
  FOutputPin->SetName("OutputPin");
  FInputPin = TInPin::Create(this, Ref<IBasicLock>(FInputLock.Get()), SinkHandler());
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
  FOutputPin->AddFunctionSource(FInputPin.Get());
}

template <class TBuf, class TBufClass, class TOutPin, class TInPin>
TWYCommonTypedFilter<TBuf, TBufClass, TOutPin, TInPin>::~TWYCommonTypedFilter() = default;

template <class TBuf, class TBufClass, class TOutPin, class TInPin>
TRZNotifyResult TWYCommonTypedFilter<TBuf, TBufClass, TOutPin, TInPin>::IntBufferOperation(
    const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>& AOutBuffer) {
  bool send = true;
  Ref<TBuf> outData = Typed(AOutBuffer);
  if (ProcessingEnabled()) {
    Ref<TBuf> inData = Typed(AInBuffer);
    InternalOperation(inData, outData, send, FOutputPin->IsConnected());
  } else
    AOutBuffer->Assign(AInBuffer);
  if (!send || Going()) return false;
  return FOutputPin->SubmitBuffer(Ref<IWYData>(outData));
}

template <class TBuf, class TBufClass, class TOutPin, class TInPin>
TRZNotifyResult TWYCommonTypedFilter<TBuf, TBufClass, TOutPin, TInPin>::ProcessSupplied(
    const Ref<IRZNotifyOperation>& AOperation, TRZSuppliedBufferOperation* ASupplied, TRZNotifyState AState) {
  TObject* object = ASupplied->Value->GetInstance();
  if (FProcessing || object->ClassType() != BufClass() || (AState.Contains(nsConnect) && CanInline()))
    return TWYCommonFilter::ProcessSupplied(AOperation, ASupplied, AState);
  auto* source = static_cast<TBufClass*>(object);
  if (!ProcessingEnabled() || !FOutputPin->IsConnected()) return PassOn(AOperation, ASupplied);
  if (ASupplied->HandedTo == FInputPin.Get()) {
    if (CanWriteOverInput()) return WriteOverHandedObject(AOperation, ASupplied, source);
    ASupplied->HandedTo = nullptr; // used once
  }
  TCacheUse use(*this);
  BorrowIn(source);
  BorrowOut(source);
  TBufClass* out = FOutCache.Get();
  bool send = true;
  InternalOperation(FInData, FOutData, send, true);
  // Freed by its hook: nothing goes on.
  if (Going()) return false;
  // An input the hook kept counts its hold now, before the block can travel on.
  if (!OnlyOurs(FInObject)) FInObject->AdoptStorage();
  if (!send) return false;
  if (FOutData.Get() == static_cast<TBuf*>(out) && out->SameStorageAs(source)) return PassOn(AOperation, ASupplied);
  // A borrowed object sent on may be kept downstream: it counts its hold first.
  if (FOutData.Get() == static_cast<TBuf*>(out)) out->AdoptStorage();
  return SendOutput(FOutData);
}

template <class TBuf, class TBufClass, class TOutPin, class TInPin>
void TWYCommonTypedFilter<TBuf, TBufClass, TOutPin, TInPin>::StreamStop() {
  TWYCommonFilter::StreamStop();
  RestSpares();
}

template <class TBuf, class TBufClass, class TOutPin, class TInPin>
TRZNotifyResult TWYCommonTypedFilter<TBuf, TBufClass, TOutPin, TInPin>::SourceDispatch(WY_RZ_HANDLER_ARGS) {
  if (FInputPin->IsConnected()) return FInputPin->Notify(AOperation);
  if (RZIsOperation<TRZQueryStreamOperation>(AOperation))
    return FOutputPin->Notify(TRZIgnoreStreamOperation::Create());
  (void)APin;
  return SinkDispatch(FOutputPin.Get(), AOtherPin, AHandler, ADataType, AOperation, AState);
}

template <class TBuf, class TBufClass, class TOutPin, class TInPin>
Ref<TBuf> TWYCommonTypedFilter<TBuf, TBufClass, TOutPin, TInPin>::Typed(const Ref<IWYDataBuffer>& ABuffer) {
  if (Ref<TBuf> typed = ABuffer.template Query<TBuf>()) return typed;
  return Ref<TBuf>(TBufClass::CreateUniversal(Ref<IWYData>(ABuffer)));
}

using TWYCommonRealFilterBase =
    TWYCommonTypedFilter<IWYRealBuffer, TWYRealBuffer, TWYRZComboRealSourcePin, TWYRZComboRealSinkPin>;
using TWYCommonComplexFilterBase =
    TWYCommonTypedFilter<IWYComplexBuffer, TWYComplexBuffer, TWYRZComplexSourcePin, TWYRZComplexSinkPin>;
using TWYCommonIntegerFilterBase =
    TWYCommonTypedFilter<IWYIntegerBuffer, TWYIntegerBuffer, TWYRZIntegerSourcePin, TWYRZIntegerSinkPin>;
using TWYCommonBinaryFilterBase =
    TWYCommonTypedFilter<IWYBlockBuffer, TWYBlockBuffer, TWYRZBinarySourcePin, TWYRZBinarySinkPin>;
// Instantiated once, in WYCommonFilter.cpp.
extern template class TWYCommonTypedFilter<IWYRealBuffer, TWYRealBuffer, TWYRZComboRealSourcePin, TWYRZComboRealSinkPin>;
extern template class TWYCommonTypedFilter<IWYComplexBuffer, TWYComplexBuffer, TWYRZComplexSourcePin, TWYRZComplexSinkPin>;
extern template class TWYCommonTypedFilter<IWYIntegerBuffer, TWYIntegerBuffer, TWYRZIntegerSourcePin, TWYRZIntegerSinkPin>;
extern template class TWYCommonTypedFilter<IWYBlockBuffer, TWYBlockBuffer, TWYRZBinarySourcePin, TWYRZBinarySinkPin>;

// Real filters also take single values (float or double), one sample each.
class TWYCommonRealFilter : public TWYCommonRealFilterBase {
  KV_CLASS(TWYCommonRealFilter, TWYCommonRealFilterBase)
public:
  using TWYCommonRealFilterBase::TWYCommonRealFilterBase;
  // As the common filter's, plus a plain start (start only) and single
  // values: processed one by one and sent on in single precision, or the
  // incoming value operation passed on when the hook clears Send.
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  // Enabled: AIn as a one-sample buffer through InternalOperation, AOut its
  // result (the input value when the hook did not write); disabled: AIn.
  virtual void InternalFloatOperation(double AIn, double& AOut, bool& ASend);
};

class TWYCommonComplexFilter : public TWYCommonComplexFilterBase {
  KV_CLASS(TWYCommonComplexFilter, TWYCommonComplexFilterBase)
public:
  using TWYCommonComplexFilterBase::TWYCommonComplexFilterBase;
};

class TWYCommonIntegerFilter : public TWYCommonIntegerFilterBase {
  KV_CLASS(TWYCommonIntegerFilter, TWYCommonIntegerFilterBase)
public:
  using TWYCommonIntegerFilterBase::TWYCommonIntegerFilterBase;
};

class TWYCommonBinaryFilter : public TWYCommonBinaryFilterBase {
  KV_CLASS(TWYCommonBinaryFilter, TWYCommonBinaryFilterBase)
public:
  using TWYCommonBinaryFilterBase::TWYCommonBinaryFilterBase;
};

// The response of a set of taps at n points from 0 to pi (n the length of
// the array filled): the squared magnitude and arctan(sas / (1 - sac)); where
// 1 - sac is exactly 0 the phase is that of atan2: +pi/2 or -pi/2 by the sign
// of sas, 0 when sas is 0 too.
class TWYFilterFrequencyResponse : public TLockPersistent {
  KV_CLASS(TWYFilterFrequencyResponse, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  void Clear();
  // Keeps a copy of ATaps.
  void SetTaps(const std::vector<double>& ATaps);
  std::vector<double> Taps() const { return FLock->GetAccess()->Getter(FTaps); }
  void GetMagnitudes(std::span<double> AValues) { Compute(AValues, true); }
  void GetPhases(std::span<double> AValues) { Compute(AValues, false); }

private:
  void Compute(std::span<double> AValues, bool AMagnitudes);
  std::vector<double> FTaps;
};

// A real filter defined by taps: Init computes them (from SampleRate and the
// filter's own settings) and hands them to IntInit.
class TWYCommonTapsFilter : public TWYCommonRealFilter {
  KV_CLASS(TWYCommonTapsFilter, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  TWYFilterFrequencyResponse* FrequencyResponse() const { return FFrequencyResponse; }
  // The stream's rate: Init in every case (under the write lock).
  void SetSampleRate(double AValue) override;
  // The property's setter: Init only when the value changed.
  void SetSampleRateProp(double AValue);
  virtual void Init() {}
  virtual void IntInit(std::vector<double>& ATaps);

protected:
  TOwnedMember<TWYFilterFrequencyResponse> FFrequencyResponse{this, nullptr};
};

} // namespace Korvane
