// Multi-input gates over bit sets (Or, And, Xor): 2 to 10 000 logic binary
// inputs, one output. Any operation arriving at any input and every edit of
// the input list (SetInputCount, the list's own count or edits, a stored
// "Count") recompute the output; an input that leaves is no longer a function
// or data-type source of the output. The output is the first input's
// value combined with every further one in list order (the output is as wide
// as the widest input), sent on the output pin. Each gate unit registers its
// class with its own RegisterPkg ("Gates").
// Or, And and Xor keep, per bit, how many inputs hold a one there (a bit an
// input is too narrow for counts as zero), so one input's change costs that
// input's width, not every input: the output is the same as the fold's.
// A gate of another kind (its own InternalOperation) folds every input.
#pragma once

#include <memory>

#include "QBStreamTypes.h"
#include "RZPinList.h"

namespace Korvane {

class TQBMultiInputLogic : public TLockComponent {
  KV_CLASS(TQBMultiInputLogic, TLockComponent)
public:
  explicit TQBMultiInputLogic(TComponent* AOwner = nullptr);
  ~TQBMultiInputLogic() override;
  // The first output, once the gate is whole.
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TRZPinListOwner* InputPins() const { return FInputPins.Get(); }
  TQBRZBinarySourcePin* OutputPin() const { return FOutputPin.Get(); }
  TQBRZBinarySinkPin* Input(int32_t AIndex) const;
  // A new number of inputs (kept within 2 .. 10 000), as InputPins()->SetCount.
  void SetInputCount(int32_t ACount);

  virtual void CalculateOutput();

protected:
  // Combines one input value into the accumulated one.
  virtual void InternalOperation(const Ref<IKVBits>& AAccumulator, const Ref<IKVBits>& AInput) = 0;
  // What InternalOperation makes of one bit over all inputs, when it is a
  // count: 1 where any input holds a one (Or), all do (And), an odd number
  // do (Xor). grFold: the inputs are folded with InternalOperation.
  enum TGateRule { grFold, grAny, grAll, grOdd };
  virtual TGateRule Rule() const { return grFold; }

private:
  struct TTally;
  // An input's new value: the counts follow it and the output is sent.
  void InputChanged(TRZBasicPin* APin);
  void Send(const Ref<IKVBits>& AValue);
  std::unique_ptr<TTally> FTally;
  Ref<TQBRZBinarySourcePin> FOutputPin;
  Ref<TRZPinListOwner> FInputPins;
  std::atomic<bool> FDestroying{false};
  std::atomic<bool> FWhole{false};
};

#define KV_QB_GATE(Cls, Unit)                                                                                     \
  class Cls : public TQBMultiInputLogic {                                                                          \
    KV_CLASS(Cls, TQBMultiInputLogic)                                                                              \
  public:                                                                                                          \
    using TQBMultiInputLogic::TQBMultiInputLogic;                                                                  \
                                                                                                                   \
  protected:                                                                                                       \
    void InternalOperation(const Ref<IKVBits>& AAccumulator, const Ref<IKVBits>& AInput) override;                 \
    TGateRule Rule() const override;                                                                               \
  };                                                                                                               \
  namespace Unit {                                                                                                 \
  void RegisterPkg();                                                                                              \
  }
KV_QB_GATE(TQBOr, QBOr)
KV_QB_GATE(TQBAnd, QBAnd)
KV_QB_GATE(TQBXor, QBXor)
#undef KV_QB_GATE

} // namespace Korvane
