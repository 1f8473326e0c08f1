// The two shapes shared by the multi-input arithmetic components (WYAdd,
// WYSubtract, ... and their complex forms), on the multi-input base
// (WYMultiInput.h), which decides when a block of N samples can be made.
//
// - Pin-list members (InputPins: 2 to 10000 queued inputs, initially 2, in
//   the order their samples are combined): the sum takes the connected
//   inputs that run or still hold samples sent before their stop (dropped
//   otherwise when the stop came before the other inputs' matching
//   samples), the product every connected input. Each input that takes
//   part gives N samples (its queue's stretch load: an input that stopped
//   gives what it still holds, then zeros). A block that no input fed is all
//   zeros; a block is sent on every call.
// - Two fixed inputs (positive and negative, or divisible and divider), made
//   in that order: both connected, first op second (the real division's zero
//   dividers as the buffer's Divide gives them: 1e15 for a positive quotient,
//   else -1e14); only the first, its samples; only the second, its samples
//   negated (subtraction) or zeros (division); neither, nothing is sent.
// - Stop: the base's stop, then every input's queue is emptied and its stop
//   marks cleared, so a new start holds no sample of the previous run.
// - Two real inputs to one complex output (TWYRealPairToComplex, the base of
//   WYRealToComplex and WYPolarToCart): a block is combined (Combine) and
//   sent only while both inputs are connected. Its stop is as above and the
//   rate is calculated afresh at the next start.
// The block is assembled under the component's lock (re-entrant; the base's
// send attempt already holds it) on the thread whose buffer completed it.
#pragma once

#include "WYMultiInput.h"

namespace Korvane {

namespace WYArithmetic {

// N samples of the queued input APin (TPin), as its queue's stretch load gives them.
template <class TBuf, class TBufClass, class TPin> Ref<TBuf> Load(TRZBasicPin* APin, uint32_t N) {
  Ref<TBuf> buffer(TBufClass::CreateUninitialised(N));
  static_cast<TPin*>(APin)->StretchLoadBuffer(buffer);
  return buffer;
}

// Empties every input queue of AInputs and clears its stop marks.
void ClearInputs(TRZPinList* AInputs);

} // namespace WYArithmetic

// TBase: TWYRealMultiInput or TWYComplexMultiInput; AProduct: multiply
// instead of add (and stopped inputs take part after their samples too).
template <class TBase, class TBuf, class TBufClass, class TPin, bool AProduct>
class TWYPinListArithmetic : public TBase {
  KV_CLASS_INLINE(TWYPinListArithmetic, TBase)
public:
  explicit TWYPinListArithmetic(TComponent* AOwner = nullptr) : TBase(AOwner) {
    FInputPins = TRZPinListOwner::Create(this, Ref<IBasicLock>(this->FLock.Get()), 2, 2, 10000,
                                         TRZPinCategories{pcSink}, this->QueuedPinCreator(),
                                         this->QueuedPinDestroyer());
  }
  TRZPinListOwner* InputPins() const { return FInputPins.Get(); }
  TPin* Input(int32_t AIndex) const { return static_cast<TPin*>(FInputPins->GetPin(AIndex)); }

  void CalculateSendOutput(int32_t ABlockSize) override {
    const uint32_t n = static_cast<uint32_t>(ABlockSize);
    Ref<TBuf> result;
    this->FLock->GetAccess()->Execute([&] {
      for (int32_t i = 0; i < FInputPins->GetCount(); ++i) {
        TRZBasicPin* pin = FInputPins->GetPin(i);
        if (!pin || !pin->IsConnected()) continue;
        Ref<IRZWYQueuedPin> queue = this->QueueOf(pin);
        // A stopped input still adds the samples it sent before its stop.
        if (!queue || (!AProduct && !queue->IsRunning() && queue->QueuedSamples() == 0)) continue;
        Ref<TBuf> part = WYArithmetic::Load<TBuf, TBufClass, TPin>(pin, n);
        if (!result) result = part;
        else if constexpr (AProduct) result->Multiply(part);
        else result->Add(part);
      }
    });
    if (!result) result = Ref<TBuf>(TBufClass::CreateSize(n));
    this->FOutputPin->SubmitBuffer(Ref<IWYData>(result));
  }
  void Stop() override {
    TBase::Stop();
    WYArithmetic::ClearInputs(this->FAllInputPins.Get());
  }

protected:
  Ref<TRZPinListOwner> FInputPins;
};

// ADivide: divide instead of subtract.
template <class TBase, class TBuf, class TBufClass, class TPin, bool ADivide>
class TWYTwoInputArithmetic : public TBase {
  KV_CLASS_INLINE(TWYTwoInputArithmetic, TBase)
public:
  explicit TWYTwoInputArithmetic(TComponent* AOwner = nullptr) : TBase(AOwner) {
    FFirst = this->QueuedPinCreateFunction(nullptr);
    FSecond = this->QueuedPinCreateFunction(nullptr);
  }
  TPin* First() const { return static_cast<TPin*>(FFirst.Get()); }
  TPin* Second() const { return static_cast<TPin*>(FSecond.Get()); }

  void CalculateSendOutput(int32_t ABlockSize) override {
    const uint32_t n = static_cast<uint32_t>(ABlockSize);
    Ref<TBuf> result;
    this->FLock->GetAccess()->Execute([&] {
      const bool first = FFirst->IsConnected(), second = FSecond->IsConnected();
      if (first) {
        result = WYArithmetic::Load<TBuf, TBufClass, TPin>(FFirst.Get(), n);
        if (second) {
          Ref<TBuf> right = WYArithmetic::Load<TBuf, TBufClass, TPin>(FSecond.Get(), n);
          if constexpr (ADivide) result->Divide(right);
          else result->Subtract(right);
        }
      } else if (second) {
        if constexpr (ADivide) {
          result = Ref<TBuf>(TBufClass::CreateSize(n));
        } else {
          result = WYArithmetic::Load<TBuf, TBufClass, TPin>(FSecond.Get(), n);
          Negate(result);
        }
      }
    });
    if (result) this->FOutputPin->SubmitBuffer(Ref<IWYData>(result));
  }
  void Stop() override {
    TBase::Stop();
    WYArithmetic::ClearInputs(this->FAllInputPins.Get());
  }

protected:
  static void Negate(const Ref<IWYRealBuffer>& ABuffer) { ABuffer->MultiplyValue(-1.0); }
  static void Negate(const Ref<IWYComplexBuffer>& ABuffer) { ABuffer->MultiplyValue(-1.0, 0.0); }

  Ref<TRZBasicPin> FFirst;
  Ref<TRZBasicPin> FSecond;
};

using TWYRealPinListSum =
    TWYPinListArithmetic<TWYRealMultiInput, IWYRealBuffer, TWYRealBuffer, TWYRZQueuedRealSinkPin, false>;
using TWYRealPinListProduct =
    TWYPinListArithmetic<TWYRealMultiInput, IWYRealBuffer, TWYRealBuffer, TWYRZQueuedRealSinkPin, true>;
using TWYComplexPinListSum =
    TWYPinListArithmetic<TWYComplexMultiInput, IWYComplexBuffer, TWYComplexBuffer, TWYRZQueuedComplexSinkPin, false>;
using TWYComplexPinListProduct =
    TWYPinListArithmetic<TWYComplexMultiInput, IWYComplexBuffer, TWYComplexBuffer, TWYRZQueuedComplexSinkPin, true>;
using TWYRealDifference =
    TWYTwoInputArithmetic<TWYRealMultiInput, IWYRealBuffer, TWYRealBuffer, TWYRZQueuedRealSinkPin, false>;
using TWYRealQuotient =
    TWYTwoInputArithmetic<TWYRealMultiInput, IWYRealBuffer, TWYRealBuffer, TWYRZQueuedRealSinkPin, true>;
using TWYComplexDifference =
    TWYTwoInputArithmetic<TWYComplexMultiInput, IWYComplexBuffer, TWYComplexBuffer, TWYRZQueuedComplexSinkPin, false>;
using TWYComplexQuotient =
    TWYTwoInputArithmetic<TWYComplexMultiInput, IWYComplexBuffer, TWYComplexBuffer, TWYRZQueuedComplexSinkPin, true>;

class TWYRealPairToComplex : public TWYMultiInput {
  KV_CLASS(TWYRealPairToComplex, TWYMultiInput)
public:
  explicit TWYRealPairToComplex(TComponent* AOwner = nullptr);
  TWYRZComplexSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TWYRZQueuedRealSinkPin* First() const { return static_cast<TWYRZQueuedRealSinkPin*>(FFirst.Get()); }
  TWYRZQueuedRealSinkPin* Second() const { return static_cast<TWYRZQueuedRealSinkPin*>(FSecond.Get()); }
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }
  Ref<TRZBasicPin> QueuedPinCreateFunction(TRZBasicPinList* AList) override;
  void CalculateSendOutput(int32_t ABlockSize) override;
  void Stop() override;

protected:
  // N complex samples of AOut from the first and second inputs' samples.
  virtual void Combine(const double* AFirst, const double* ASecond, Ipp64fc* AOut, int N) = 0;

  Ref<TWYRZComplexSourcePin> FOutputPin;
  Ref<TRZBasicPin> FFirst;
  Ref<TRZBasicPin> FSecond;
};

} // namespace Korvane
