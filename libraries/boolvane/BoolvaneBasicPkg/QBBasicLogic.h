// The inverter, the constant Boolean source and the Boolean sink.
// - TQBInverter: every operation at its input sends the input value with every
//   byte inverted; a new inverter already holds a 1-bit True on its output,
//   and sends the output it holds when its diagram starts (Loaded, outside
//   the designer), so what it drives shows it before any input arrives; what
//   reaches its input while it is freed (a source's parting stop) is dropped.
// - TQBSource: Value is the output pin's level; setting a different one sends
//   it and reports the change; the same one does nothing. It sends its level
//   again when its diagram starts (Loaded, outside the designer): the level
//   read with the source went out before the wires of the items read after
//   it were read, so what those items drive would not show it.
// - TQBSink: every Boolean arriving is its Value; with OnChange assigned the
//   Value (read under the component's lock, so the last one reported is the
//   one held when levels arrive on several threads) is handed to the
//   component's main-thread queue (SynchronizeType, stNone by
//   default: at once, in the delivering thread, under the component's lock).
//   A free lets a sender that waits for one of the queue's slots (having
//   given up its holds on the lock) go first, its value dropped, and waits
//   until it has left the queue before it tears anything down.
// Each unit registers its class with its own RegisterPkg.
#pragma once

#include "QBStreamTypes.h"
#include "WYClockGen.h"

namespace Korvane {

class TQBInverter : public TLockComponent {
  KV_CLASS(TQBInverter, TLockComponent)
public:
  explicit TQBInverter(TComponent* AOwner = nullptr);
  // A diagram that starts (loaded, not designing) sends the stored output.
  void Loaded() override;
  TQBRZBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  TQBRZBinarySourcePin* OutputPin() const { return FOutputPin.Get(); }

private:
  void InputChanged(const Ref<IKVBits>& AValue);
  Ref<TQBRZBinarySinkPin> FInputPin;
  Ref<TQBRZBinarySourcePin> FOutputPin;
};
namespace QBInverter {
void RegisterPkg();
}

class TQBSource : public TLockComponent {
  KV_CLASS(TQBSource, TLockComponent)
public:
  explicit TQBSource(TComponent* AOwner = nullptr);
  // A diagram that starts (loaded, not designing) sends the level.
  void Loaded() override;
  TRZBoolSourcePin* OutputPin() const { return FOutputPin.Get(); }
  bool Value() const { return FOutputPin->GetValue(); }
  void SetValue(bool AValue);

private:
  Ref<TRZBoolSourcePin> FOutputPin;
};
namespace QBSource {
void RegisterPkg();
}

class TQBSink : public TLockComponent {
  KV_CLASS(TQBSink, TLockComponent)
public:
  explicit TQBSink(TComponent* AOwner = nullptr);
  TRZBoolSinkPin* InputPin() const { return FInputPin.Get(); }
  bool Value() const { return FInputPin->GetValue(); }
  TKVBooleanNotify OnChange() const { return FLock->GetAccess()->Getter(FOnChange); }
  void SetOnChange(const TKVBooleanNotify& AValue) { FLock->GetAccess()->Setter(FOnChange, AValue); }
  TWYSynchronizeType SynchronizeType() const { return FSyncQueue->GetSynchronizeType(); }
  void SetSynchronizeType(TWYSynchronizeType AValue) { FSyncQueue->SetSynchronizeType(AValue); }
  // Closes the queue (waiting for a sender inside it) before the base's stop section.
  void BeginDestruction() override;

private:
  void DoChangeValue(bool AValue);
  Ref<TRZBoolSinkPin> FInputPin;
  Ref<IWYMainThreadQueue<bool>> FSyncQueue;
  TKVBooleanNotify FOnChange;
};
namespace QBSink {
void RegisterPkg();
}

} // namespace Korvane
