/*
 * Turns events at the set, reset and clock pins into a new pair of opposite outputs. Events pass
 * through virtual handlers that end in CalculateOutput, which gets the pin that caused the call.
 * The edge class filters clock levels before that point, and the T flip-flop supplies the
 * calculation. The pins share the component's lock.
 */
#include "QBFlipFlops.h"

#include "Korvane.Categories.BoolvaneBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TQBBasicFlipFlop)
KV_CLASS_IMPL(TQBBasicEdgeFlipFlop)
KV_CLASS_IMPL(TQBTFlipFlop)

KV_PUBLISHED_TYPE(TQBClockMode) { Published.Names({"cmRising", "cmFalling"}); }

KV_PUBLISHED(TQBBasicFlipFlop) {
  Published.Unit("QBBasicFlipFlop")
      .Property("SetPin", &TQBBasicFlipFlop::SetPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ResetPin", &TQBBasicFlipFlop::ResetPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TQBBasicFlipFlop::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("InvertedOutputPin", &TQBBasicFlipFlop::InvertedOutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ClockPin", &TQBBasicFlipFlop::ClockPin);
}
KV_PUBLISHED(TQBBasicEdgeFlipFlop) {
  Published.Unit("QBBasicFlipFlop")
      .Property("ClockMode", &TQBBasicEdgeFlipFlop::ClockMode, &TQBBasicEdgeFlipFlop::SetClockMode)
      .Default(cmRising);
}
KV_PUBLISHED(TQBTFlipFlop) {
  Published.Unit("QBTFlipFlop")
      .Attr<CategoryAttribute>(TBoolvaneFlipFlopsToolbarCategory::ClassInfo())
      .Property("TInputPin", &TQBTFlipFlop::TInputPin);
}

TQBBasicFlipFlop::TQBBasicFlipFlop(TComponent* AOwner) : TLockComponent(AOwner) {
  Ref<IBasicLock> lock(FLock.Get());
  // One handler serves both pins; passing the pin on lets the calculation tell a level change from
  // a clock event.
  auto onSet = [this](TRZBasicPin* APin, const bool&, bool) { OnSetEvent(APin); };
  FSetPin = TRZBoolClockSinkPin::Create(this, lock, onSet, nullptr);
  FSetPin->SetName("SetPin");
  FResetPin = TRZBoolClockSinkPin::Create(this, lock, onSet, nullptr);
  FResetPin->SetName("ResetPin");
  FOutputPin = TQBRZBinarySourcePin::Create(this, lock);
  FOutputPin->SetName("OutputPin");
  FInvertedOutputPin = TQBRZBinarySourcePin::Create(this, lock);
  FInvertedOutputPin->SetName("InvertedOutputPin");
  FInvertedOutputPin->StoreValue(KVBit(true));
  // Levels and ticks have separate callbacks, so a derived class can filter levels and still let
  // every tick through.
  FClockPin = TRZBoolClockSinkPin::Create(
      this, lock, [this](TRZBasicPin*, const bool& AValue, bool) { OnClockDataChange(AValue); },
      [this](TRZBasicPin*) { OnClockEvent(); });
  FClockPin->SetName("ClockPin");
}

void TQBBasicFlipFlop::Loaded() {
  inherited::Loaded();
  if (ComponentState().Contains(csDesigning)) return;
  FOutputPin->SendValue(FOutputPin->Value());
  FInvertedOutputPin->SendValue(FInvertedOutputPin->Value());
}

void TQBBasicFlipFlop::OnSetEvent(TRZBasicPin* APin) { CalculateOutput(APin); }
// Passing the clock pin is what marks the calculation as a clock event.
void TQBBasicFlipFlop::OnClockDataChange(bool) { CalculateOutput(FClockPin.Get()); }
void TQBBasicFlipFlop::OnClockEvent() { CalculateOutput(FClockPin.Get()); }

void TQBBasicEdgeFlipFlop::OnClockDataChange(bool AValue) {
  if (AValue == FOldClockValue) return;
  // Stored before the mode is checked, so the edge that does not trigger is remembered too. With
  // cmRising, the levels 0, 1, 1, 0, 1 trigger twice; without storing the 0, the last 1 would look
  // like a repeat.
  FOldClockValue = AValue;
  if (AValue == (FClockMode == cmRising)) OnClockEvent();
}

TQBTFlipFlop::TQBTFlipFlop(TComponent* AOwner) : TQBBasicEdgeFlipFlop(AOwner) {
  // Created without a handler: a new T value changes nothing until the next clock, Set or Reset
  // event reads it.
  FTInputPin = TQBRZBinarySinkPin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FTInputPin->SetName("TInputPin");
}

void TQBTFlipFlop::CalculateOutput(TRZBasicPin* APin) {
  const Ref<IKVBits> before = FOutputPin->Value();
  const Ref<IKVBits> t = FTInputPin->Value();
  Ref<IKVBits> w = before->GetCopy();
  // A 0-bit T leaves the output as wide as it is.
  if (t->GetCount() > 0) w->Resize(t->GetCount());
  // Only a clock event toggles. With output 0011 and T 0101 the result is 0110; a Set or Reset
  // event skips this and only applies the levels below.
  if (APin == FClockPin.Get()) {
    if (!FTInputPin->IsConnected()) {
      w->Invert();
    } else if (t->GetCount() > 0) {
      Ref<IKVBits> mask = t->GetCopySize(w->GetCount());
      w->XorBy(mask);
    }
  }
  // Set and Reset as wide as the result, so a level forces every bit.
  Ref<IKVBits> set = TKVBits::CreateSize(w->GetCount())->Intf();
  set->SetValue(FSetPin->GetValue());
  w->OrBy(set);
  Ref<IKVBits> reset = TKVBits::CreateSize(w->GetCount())->Intf();
  reset->SetValue(FResetPin->GetValue());
  // Inverted to serve as an AND mask: an inactive Reset keeps every bit, an active one clears
  // them. It comes after the OR, so with both levels active 0110 becomes 1111 and then 0000.
  reset->Invert();
  w->AndBy(reset);
  FOutputPin->SetValue(w);
  w->Invert();
  FInvertedOutputPin->SetValue(w);
}

KV_REGISTER_PKG(QBTFlipFlop::RegisterPkg)
void QBTFlipFlop::RegisterPkg() { RegisterComponents({TQBTFlipFlop::ClassInfo()}); }

} // namespace Korvane
