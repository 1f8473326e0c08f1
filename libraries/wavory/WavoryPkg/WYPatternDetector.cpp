#include "WYPatternDetector.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYFilterTaps.h"

#include <cmath>
#include "System.PackageInfo.h"

namespace Korvane {

namespace {
// Stored patterns name their class: the item class is found by name when read.
const struct TRegisterPatternItemClass {
  TRegisterPatternItemClass() { RegisterClasses({TWYPatternItem::ClassInfo()}); }
} GRegisterPatternItemClass;
} // namespace

KV_CLASS_IMPL(TWYPatternItem)
KV_PUBLISHED(TWYPatternItem) {
  Published.Unit("WYPatternDetector")
      .Property("Sample", &TWYPatternItem::Sample, &TWYPatternItem::SetSample)
      .Default(0.0)
      .Property("Min", &TWYPatternItem::Min, &TWYPatternItem::SetMin)
      .Default(0.0)
      .Property("Max", &TWYPatternItem::Max, &TWYPatternItem::SetMax)
      .Default(0.0);
}
KV_CLASS_IMPL(TWYPatterns)
KV_CLASS_IMPL(TWYDetectedPatternItem)
KV_CLASS_IMPL(TWYDetectedPattern)
KV_CLASS_IMPL(TWYPatternDetector)
KV_PUBLISHED(TWYPatternDetector) {
  Published.Unit("WYPatternDetector")
      .Attr<ComponentEditorEntriesDesignAttribute>()
      .Attr<CategoryAttribute>(TWavoryMeasurementToolbarCategory::ClassInfo())
      .Property("RejectedOutputPin", &TWYPatternDetector::RejectedOutputPin)
      .Property("Patterns", &TWYPatternDetector::Patterns, &TWYPatternDetector::SetPatterns)
      .Stored(&TWYPatternDetector::PatternsStored)
      .Attr<ComponentEditorEntryDesignAttribute>("Add Pa&tterns ...")
      .Property("OnPatternDetected", &TWYPatternDetector::OnPatternDetected, &TWYPatternDetector::SetOnPatternDetected)
      .Default(nullptr);
}

void TWYPatternItem::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TWYPatternItem*>(Source)) {
    SetSample(other->Sample());
    SetMin(other->Min());
    SetMax(other->Max());
    return;
  }
  inherited::Assign(Source);
}

TWYPatternDetector::TWYPatternDetector(TComponent* AOwner) : TWYCommonRealFilter(AOwner) {
  FRejectedOutputPin = TWYRZRealSourcePin::Create(this, Ref<IBasicLock>(FOutputLock.Get()),
                                                  Ref<IBasicLock>(FInputLock.Get()),
                                                  TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                                    return SourceDispatch(APin, AOtherPin, AHandler, ADataType,
                                                                          AOperation, AState);
                                                  }));
  FRejectedOutputPin->SetName("RejectedOutputPin");
  FRejectedOutputPin->AddFunctionSource(FInputPin.Get());
}

TRZNotifyResult TWYPatternDetector::ProcessSupplied(const Ref<IRZNotifyOperation>& AOperation,
                                                    TRZSuppliedBufferOperation* ASupplied, TRZNotifyState AState) {
  if (!ProcessingEnabled()) return inherited::ProcessSupplied(AOperation, ASupplied, AState);
  return TWYBasicCommonFilter::ProcessSupplied(AOperation, ASupplied, AState);
}

TRZNotifyResult TWYPatternDetector::IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer,
                                                       const Ref<IWYDataBuffer>& AOutBuffer) {
  if (!ProcessingEnabled()) return FOutputPin->SubmitBuffer(Ref<IWYData>(AOutBuffer));
  Ref<IWYRealBuffer> block(TWYRealBuffer::CreateUniversal(Ref<IWYData>(AInBuffer)));
  const int64_t n = block->GetSize();
  const double* x = block->Read();
  Ref<TWYDetectedPattern> pattern(TWYDetectedPattern::Create());
  // The check points as they stand, taken under the lock: an edit on another
  // thread (the debug preview's) frees and adds items while blocks arrive.
  struct TCheck {
    double Sample, Min, Max;
  };
  std::vector<TCheck> checks;
  {
    Ref<ILockSection> section = FLock->ReadLock();
    checks.reserve(size_t(FPatterns->Count()));
    for (int32_t i = 0; i < FPatterns->Count(); ++i) {
      TWYPatternItem* item = FPatterns->GetNoLockItem(i);
      checks.push_back({item->Sample(), item->Min(), item->Max()});
    }
  }
  const int32_t count = int32_t(checks.size());
  bool match = count > 0;
  for (const TCheck& c : checks)
    pattern->Add(Ref<IWYDetectedPatternItem>(TWYDetectedPatternItem::Create(c.Sample, c.Min, c.Max)));
  for (int32_t i = 0; i < count && match; ++i) {
    const TCheck* item = &checks[size_t(i)];
    const double s = item->Sample;
    if (!(s >= 0) || !(double(n) > s)) {
      match = false;
      break;
    }
    const double rounded = std::nearbyint(s);
    if (rounded < 0 || rounded >= double(n)) {
      match = false;
      break;
    }
    const int64_t k = static_cast<int64_t>(rounded);
    const double a = x[k];
    const double b = k + 1 < n ? x[k + 1] : a;
    // At a whole position the sample itself: an infinite neighbour times 0 is no value.
    const double fraction = s - double(k);
    const double v = fraction == 0 ? a : a + (b - a) * fraction;
    // A value that is no number lies in no range.
    if (!(v >= item->Min && v <= item->Max)) match = false;
  }
  if (!match) return FRejectedOutputPin->SubmitBuffer(Ref<IWYData>(AInBuffer));
  const TRZNotifyResult result = FOutputPin->SubmitBuffer(Ref<IWYData>(AInBuffer));
  if (const TWYPatternDetectedEvent handler = FOnPatternDetected) {
    // The handler may set properties: it runs under the main lock, taken as a
    // setter takes it (input side, then output side), the output side this
    // thread holds (the worker's) given up first and taken back after. Its
    // setter asked for the input side with the output side held, and waited
    // for ever for a setter on another thread that held the input side and
    // waited for the output side.
    const Ref<ILockSection> outputSide = FOutputLock->UnlockAll();
    FLock->ExecuteWrite([&] { handler(this, pattern.Get()); });
  }
  return result;
}

KV_REGISTER_PKG(WYPatternDetector::RegisterPkg)
void WYPatternDetector::RegisterPkg() { RegisterComponents({TWYPatternDetector::ClassInfo()}); }

} // namespace Korvane
