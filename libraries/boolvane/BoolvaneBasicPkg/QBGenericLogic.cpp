#include "QBGenericLogic.h"

#include "Korvane.Categories.BoolvaneBasic.h"
#include "Korvane.Design.Components.h"
#include "System.KeepAlive.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TQBGenericLogic)

KV_PUBLISHED(TQBGenericLogic) {
  Published.Unit("QBGenericLogic")
      .Attr<CategoryAttribute>(TBoolvaneToolbarCategory::ClassInfo())
      .Property("InputPin", &TQBGenericLogic::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TQBGenericLogic::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OnProcessData", &TQBGenericLogic::OnProcessData, &TQBGenericLogic::SetOnProcessData)
      .Default(nullptr)
      .Property("SynchronizeType", &TQBGenericLogic::SynchronizeType, &TQBGenericLogic::SetSynchronizeType)
      .Default(stNone);
}

TQBGenericLogic::TQBGenericLogic(TComponent* AOwner)
    : TWYBasicEnableFilter(AOwner), FSyncQueue(TWYMainThreadQueue<Ref<IKVBits>>::Create(FLock)) {
  Ref<IBasicLock> lock(FLock.Get());
  FOutputPin = TQBRZBinarySourcePin::Create(this, lock);
  FOutputPin->SetName("OutputPin");
  FInputPin = TQBRZBinarySinkPin::Create(this, lock,
                                         [this](TRZBasicPin*, const Ref<IKVBits>& AValue) { DoChangeValue(AValue); });
  FInputPin->SetName("InputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
}

// A sender waiting for a slot gave up its holds, so the stop section would
// not wait for it: the queue lets it go and waits until it has left.
void TQBGenericLogic::BeginDestruction() {
  FSyncQueue->Close();
  inherited::BeginDestruction();
}

void TQBGenericLogic::DoChangeValue(const Ref<IKVBits>& AValue) {
  Ref<ILockSection> hold = FLock->WriteLock();
  // While the component goes (its output wired to its own input sends a stop
  // there as the wire parts, after the output went) there is nothing to send to.
  if (!hold || !FOutputPin || ComponentState().Contains(csDestroying)) return;
  if (FEnabled && FOnProcessData) {
    // A copy: the handler may change the value it is given, never the input's own.
    FSyncQueue->Add(AValue->GetCopy(), [this](Ref<IKVBits> AData) { Deliver(AData); });
  } else {
    FOutputPin->SetValue(AValue);
  }
}

void TQBGenericLogic::Deliver(const Ref<IKVBits>& AValue) {
  // A handler that frees the component ends it: nothing is sent then.
  const TKeepAlive alive(this);
  Ref<IKVBits> out = AValue;
  bool send = true;
  if (TQBProcessBoolNotify event = FOnProcessData) event(this, AValue, out, send);
  if (send && !alive.Freed()) FOutputPin->SetValue(out);
}

KV_REGISTER_PKG(QBGenericLogic::RegisterPkg)
void QBGenericLogic::RegisterPkg() { RegisterComponents({TQBGenericLogic::ClassInfo()}); }

} // namespace Korvane
