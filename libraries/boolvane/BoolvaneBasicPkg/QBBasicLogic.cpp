#include "QBBasicLogic.h"

#include "Korvane.Categories.BoolvaneBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TQBInverter)
KV_CLASS_IMPL(TQBSource)
KV_CLASS_IMPL(TQBSink)

KV_PUBLISHED(TQBInverter) {
  Published.Unit("QBInverter")
      .Attr<CategoryAttribute>(TBoolvaneGatesToolbarCategory::ClassInfo())
      .Property("InputPin", &TQBInverter::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TQBInverter::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}
KV_PUBLISHED(TQBSource) {
  Published.Unit("QBSource")
      .Attr<CategoryAttribute>(TBoolvaneDataSourcesToolbarCategory::ClassInfo())
      .Property("OutputPin", &TQBSource::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Value", &TQBSource::Value, &TQBSource::SetValue)
      .Default(false);
}
KV_PUBLISHED(TQBSink) {
  Published.Unit("QBSink")
      .Attr<CategoryAttribute>(TBoolvaneToolbarCategory::ClassInfo())
      .Property("InputPin", &TQBSink::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OnChange", &TQBSink::OnChange, &TQBSink::SetOnChange)
      .Default(nullptr)
      .Property("SynchronizeType", &TQBSink::SynchronizeType, &TQBSink::SetSynchronizeType)
      .Default(stNone);
}

// ---------------------------------------------------------------------------

TQBInverter::TQBInverter(TComponent* AOwner) : TLockComponent(AOwner) {
  Ref<IBasicLock> lock(FLock.Get());
  FOutputPin = TQBRZBinarySourcePin::Create(this, lock);
  FOutputPin->SetName("OutputPin");
  FInputPin = TQBRZBinarySinkPin::Create(this, lock,
                                         [this](TRZBasicPin*, const Ref<IKVBits>& AValue) { InputChanged(AValue); });
  FInputPin->SetName("InputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
  FOutputPin->AddDataTypeSource(FInputPin.Get());
  InputChanged(FInputPin->Value());
}

void TQBInverter::Loaded() {
  inherited::Loaded();
  if (!ComponentState().Contains(csDesigning)) FOutputPin->SendValue(FOutputPin->Value());
}

void TQBInverter::InputChanged(const Ref<IKVBits>& AValue) {
  // While the inverter goes (its input's source sends a stop as the wire
  // parts, after the output went) there is nothing to send to.
  if (!FOutputPin || ComponentState().Contains(csDestroying)) return;
  Ref<IKVBits> inverted = AValue->GetCopy();
  inverted->Invert();
  FOutputPin->SetValue(inverted);
}

TQBSource::TQBSource(TComponent* AOwner) : TLockComponent(AOwner) {
  FOutputPin = TRZBoolSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FOutputPin->SetName("OutputPin");
  FOutputPin->SetValue(false);
}

void TQBSource::Loaded() {
  inherited::Loaded();
  if (!ComponentState().Contains(csDesigning)) FOutputPin->Send(FOutputPin->GetValue());
}

void TQBSource::SetValue(bool AValue) {
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold || FOutputPin->GetValue() == AValue) return;
    FOutputPin->SetValue(AValue);
  }
  FLock->ChangeNotify();
}

TQBSink::TQBSink(TComponent* AOwner)
    : TLockComponent(AOwner), FSyncQueue(TWYMainThreadQueue<bool>::Create(FLock)) {
  FInputPin = TRZBoolSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                     [this](TRZBasicPin*, const bool& AValue, bool) { DoChangeValue(AValue); });
  FInputPin->SetName("InputPin");
}

// A sender waiting for a slot gave up its holds, so the stop section would
// not wait for it: the queue lets it go and waits until it has left.
void TQBSink::BeginDestruction() {
  FSyncQueue->Close();
  inherited::BeginDestruction();
}

void TQBSink::DoChangeValue(bool) {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold || !FOnChange) return;
  // The input's level now, not the one this arrival brought: a level that
  // arrived on another thread after it may have been reported already, and
  // the last report has to be the level the sink holds.
  FSyncQueue->Add(FInputPin->GetValue(), [this](bool AValue) {
    if (TKVBooleanNotify event = FOnChange) event(this, AValue);
  });
}

KV_REGISTER_PKG(QBInverter::RegisterPkg)
void QBInverter::RegisterPkg() { RegisterComponents({TQBInverter::ClassInfo()}); }
KV_REGISTER_PKG(QBSource::RegisterPkg)
void QBSource::RegisterPkg() { RegisterComponents({TQBSource::ClassInfo()}); }
KV_REGISTER_PKG(QBSink::RegisterPkg)
void QBSink::RegisterPkg() { RegisterComponents({TQBSink::ClassInfo()}); }

} // namespace Korvane
