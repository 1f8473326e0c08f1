/*
 * Gathers samples that arrive on two independent pins and sends them only when Train is called.
 * The pin handlers append under FDataMutex, which Clear, Train and the reading methods take as
 * well. FResponses is storage with spare room and FCountResponses tells how much of it is filled,
 * so readers must go by the count and not by the buffer's size.
 */
#include "KRTrainingData.h"

#include "Korvane.Categories.Mindrel.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TKRTrainingData)

KV_PUBLISHED(TKRTrainingData) {
  Published.Unit("KRTrainingData")
      .Attr<CategoryAttribute>(TMindrelTrainingToolbarCategory::ClassInfo())
      .Property("FeaturesInputPin", &TKRTrainingData::FeaturesInputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ResponseInputPin", &TKRTrainingData::ResponseInputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TKRTrainingData::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

namespace {
constexpr uint32_t InitialResponses = 1024;
}

TKRTrainingData::TKRTrainingData(TComponent* AOwner) : TLockComponent(AOwner) {
  // The three pins share the component's lock; the collected data has its own mutex.
  const Ref<IBasicLock> lock(FLock.Get());
  // This handler ignores whatever it is given and answers false.
  FOutputPin = TRZKRRealTrainingSourcePin::Create(this, lock, nullptr, [](WY_RZ_HANDLER_ARGS) {
    (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AOperation, (void)AState;
    return TRZNotifyResult(false);
  });
  FOutputPin->SetName("OutputPin");
  FFeaturesInputPin = TRZKRRealFeaturesSinkPin::Create(this, lock, [this](WY_RZ_HANDLER_ARGS) {
    (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
    // A query must not store anything, so it is answered before the operation is looked at.
    if (AState.Contains(nsQuery)) return TRZNotifyResult(false);
    if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
      // The copy is made before the mutex is taken, which keeps the locked part down to the
      // append.
      Ref<IWYRealBuffer> copy(TWYRealBuffer::CreateUniversal(supplied->Value));
      std::lock_guard guard(FDataMutex);
      FFeatures.push_back(copy);
    }
    return TRZNotifyResult(false);
  });
  FFeaturesInputPin->SetName("FeaturesInputPin");
  FResponseInputPin = TRZRealSinkPin::Create(
      this, lock, [this](TRZBasicPin*, const double& AValue, bool) { ResponseArrived(AValue); });
  FResponseInputPin->SetName("ResponseInputPin");
  FOutputPin->AddFunctionSource(FFeaturesInputPin.Get());
  FOutputPin->AddFunctionSource(FResponseInputPin.Get());
  // ResponseArrived uses this buffer without a null check, so it has to exist before the first
  // response comes in.
  FResponses = TWYRealBuffer::Create(InitialResponses);
}

void TKRTrainingData::ResponseArrived(double AValue) {
  std::lock_guard guard(FDataMutex);
  // The 1025th response finds 1024 of 1024 used and grows the storage to 2048; passing true keeps
  // the values already there. Doubling relies on the size never being 0.
  if (FCountResponses == FResponses->GetSize()) FResponses->Resize(FCountResponses * 2, true);
  FResponses->SetItem(FCountResponses, AValue);
  ++FCountResponses;
}

void TKRTrainingData::Clear() {
  std::lock_guard guard(FDataMutex);
  FFeatures.clear();
  // The old values need not survive, hence false. Storage that had grown goes back to its first
  // size.
  FResponses->Resize(InitialResponses, false);
  FCountResponses = 0;
}

int32_t TKRTrainingData::FeatureCount() const {
  std::lock_guard guard(FDataMutex);
  return int32_t(FFeatures.size());
}

std::vector<double> TKRTrainingData::Responses() const {
  std::lock_guard guard(FDataMutex);
  const double* data = FResponses->Read();
  // Only the filled part is copied, and the copy is complete before the guard is released.
  return std::vector<double>(data, data + FCountResponses);
}

uint32_t TKRTrainingData::ResponsesCapacity() const {
  std::lock_guard guard(FDataMutex);
  return FResponses->GetSize();
}

void TKRTrainingData::Train(bool AUpdate) {
  Ref<IKRTrainingDataArray> set = TKRTrainingDataArray::Create()->Intf();
  {
    std::lock_guard guard(FDataMutex);
    // Five vectors and three responses give three pairs. The other two vectors stay and pair up
    // with later responses, and the next Train sends the first three pairs again.
    const size_t count = std::min<size_t>(FFeatures.size(), FCountResponses);
    for (size_t i = 0; i < count; ++i) set->Add(FFeatures[i], FResponses->GetItem(uint32_t(i)));
  }
  // Sent after the mutex is released: a receiver that calls Clear or feeds a new sample from
  // within the notification would otherwise block on a mutex its own thread holds. With no pairs,
  // an empty set still goes out.
  FOutputPin->Notify(TRZKRTrainingDataOperation::Create(set, AUpdate));
}

KV_REGISTER_PKG(KRTrainingData::RegisterPkg)
void KRTrainingData::RegisterPkg() { RegisterComponents({TKRTrainingData::ClassInfo()}); }

} // namespace Korvane
