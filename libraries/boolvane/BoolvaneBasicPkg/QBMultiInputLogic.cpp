#include "QBMultiInputLogic.h"

#include "Korvane.Categories.BoolvaneBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TQBMultiInputLogic)
KV_CLASS_IMPL(TQBOr)
KV_CLASS_IMPL(TQBAnd)
KV_CLASS_IMPL(TQBXor)

KV_PUBLISHED(TQBMultiInputLogic) {
  Published.Unit("QBMultiInputLogic")
      .Property("InputPins", &TQBMultiInputLogic::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TQBMultiInputLogic::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}
KV_PUBLISHED(TQBOr) { Published.Unit("QBOr").Attr<CategoryAttribute>(TBoolvaneGatesToolbarCategory::ClassInfo()); }
KV_PUBLISHED(TQBAnd) { Published.Unit("QBAnd").Attr<CategoryAttribute>(TBoolvaneGatesToolbarCategory::ClassInfo()); }
KV_PUBLISHED(TQBXor) { Published.Unit("QBXor").Attr<CategoryAttribute>(TBoolvaneGatesToolbarCategory::ClassInfo()); }

TQBMultiInputLogic::TQBMultiInputLogic(TComponent* AOwner) : TLockComponent(AOwner) {
  Ref<IBasicLock> lock(FLock.Get());
  FOutputPin = TQBRZBinarySourcePin::Create(this, lock);
  FOutputPin->SetName("OutputPin");
  FInputPins = TRZPinListOwner::Create(
      this, lock, 2, 2, 10000, TRZPinCategories{pcSink},
      [this, lock](TRZBasicPinList*) -> Ref<TRZBasicPin> {
        Ref<TQBRZBinarySinkPin> pin(TQBRZBinarySinkPin::Create(this, lock, [this](TRZBasicPin*, const Ref<IKVBits>&) {
          if (!FDestroying.load(std::memory_order_acquire)) CalculateOutput();
        }));
        FOutputPin->AddFunctionSource(pin.Get());
        FOutputPin->AddDataTypeSource(pin.Get());
        return Ref<TRZBasicPin>(pin.Get());
      },
      [this](TRZBasicPinList*, TRZBasicPin* APin) {
        FOutputPin->RemoveFunctionSource(APin);
        FOutputPin->RemoveDataTypeSource(APin);
      },
      // Every edit of the inputs (a count from the inspector or a stored
      // "Count", an added or deleted pin) recomputes the output.
      [this](TRZBasicPinList*) {
        if (!FDestroying.load(std::memory_order_acquire)) CalculateOutput();
      });
}

void TQBMultiInputLogic::AfterConstruction() {
  FWhole.store(true, std::memory_order_release);
  inherited::AfterConstruction();
  CalculateOutput();
}

void TQBMultiInputLogic::BeforeDestruction() {
  FDestroying.store(true, std::memory_order_release);
  // The inputs go with the gate, before the output (the list does not report
  // them then): they stop being its sources now, so what the output's far end
  // sends upstream as its wires part reaches none of them.
  if (FInputPins && FOutputPin)
    for (const Ref<TRZBasicPin>& pin : FInputPins->GetPins()) {
      FOutputPin->RemoveFunctionSource(pin.Get());
      FOutputPin->RemoveDataTypeSource(pin.Get());
    }
  inherited::BeforeDestruction();
}

TQBRZBinarySinkPin* TQBMultiInputLogic::Input(int32_t AIndex) const {
  return static_cast<TQBRZBinarySinkPin*>(FInputPins->GetPin(AIndex));
}

void TQBMultiInputLogic::SetInputCount(int32_t ACount) { FInputPins->SetCount(ACount); }

void TQBMultiInputLogic::CalculateOutput() {
  if (!FWhole.load(std::memory_order_acquire) || !FInputPins) return; // still being made
  Ref<IKVBits> accumulated;
  for (const Ref<TRZBasicPin>& pin : FInputPins->GetPins()) {
    Ref<IKVBits> value = static_cast<TQBRZBinarySinkPin*>(pin.Get())->Value();
    if (!accumulated) accumulated = value->GetCopy();
    else InternalOperation(accumulated, value);
  }
  if (accumulated) FOutputPin->SetValue(accumulated);
}

void TQBOr::InternalOperation(const Ref<IKVBits>& AAccumulator, const Ref<IKVBits>& AInput) { AAccumulator->OrBy(AInput); }
void TQBAnd::InternalOperation(const Ref<IKVBits>& AAccumulator, const Ref<IKVBits>& AInput) { AAccumulator->AndBy(AInput); }
void TQBXor::InternalOperation(const Ref<IKVBits>& AAccumulator, const Ref<IKVBits>& AInput) { AAccumulator->XorBy(AInput); }

KV_REGISTER_PKG(QBOr::RegisterPkg)
void QBOr::RegisterPkg() { RegisterComponents({TQBOr::ClassInfo()}); }
KV_REGISTER_PKG(QBAnd::RegisterPkg)
void QBAnd::RegisterPkg() { RegisterComponents({TQBAnd::ClassInfo()}); }
KV_REGISTER_PKG(QBXor::RegisterPkg)
void QBXor::RegisterPkg() { RegisterComponents({TQBXor::ClassInfo()}); }

} // namespace Korvane
