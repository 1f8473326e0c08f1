#include "KRKNearestNeighbor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "KROpenCL.h"

#include "Korvane.Categories.Mindrel.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TKRKNearestNeighborResultItem)
KV_CLASS_IMPL(TKRKNearestNeighborResult)
KV_CLASS_IMPL(TKRKNearestNeighbor)

KV_PUBLISHED(TKRKNearestNeighbor) {
  Published.Unit("KRKNearestNeighbor").Attr<CategoryAttribute>(TMindrelClassifiersToolbarCategory::ClassInfo());
  KRPublishTrainableClassifier(Published);
  Published.Property("K", &TKRKNearestNeighbor::K, &TKRKNearestNeighbor::SetK)
      .Default(10)
      .Property("Processing", &TKRKNearestNeighbor::Processing, &TKRKNearestNeighbor::SetProcessing)
      .Property("DistanceFunction", &TKRKNearestNeighbor::DistanceFunction, &TKRKNearestNeighbor::SetDistanceFunction)
      .Default(ntL1Norm)
      .Property("OnResult", &TKRKNearestNeighbor::OnResult, &TKRKNearestNeighbor::SetOnResult)
      .Property("OnCustomDistance", &TKRKNearestNeighbor::OnCustomDistance, &TKRKNearestNeighbor::SetOnCustomDistance);
}

// ---------------------------------------------------------------------------
// The component

TKRKNearestNeighbor::TKRKNearestNeighbor(TComponent* AOwner) : TBase(AOwner) {
  FProcessing->ProcessingPin()->SetName("Processing.ProcessingPin");
}

void TKRKNearestNeighbor::ProcessingChanged() {
  std::lock_guard guard(FEngineMutex);
  ++FEngineChanges;
  FExecutor = nullptr;
  FContext = nullptr;
  FPlatform = nullptr;
  FDevice = nullptr;
  FDeviceFailed = false;
}

void TKRKNearestNeighbor::PopupateExecutors() {
  uint64_t changes = 0;
  {
    std::lock_guard guard(FEngineMutex);
    if (FExecutor || FContext) return;
    changes = FEngineChanges;
  }
  Ref<IExecutor> executor;
  Ref<IOCLContext> context;
  Ref<IOCLPlatform> platform;
  int32_t stride = 0;
  if (!FProcessing->GetEngines(this, executor, stride, context, platform)) return;
  {
    std::lock_guard guard(FEngineMutex);
    if (FExecutor || FContext) return;
    // The settings changed while the engines answered: the answer is of
    // settings that are gone, and the next request asks again.
    if (FEngineChanges != changes) return;
    FExecutor = executor;
    FContext = context;
    FPlatform = platform ? platform : context ? context->GetPlatform() : nullptr;
  }
  Device();
}

Ref<IExecutor> TKRKNearestNeighbor::Executor() {
  std::lock_guard guard(FEngineMutex);
  return FExecutor;
}

bool TKRKNearestNeighbor::SearchesInParallel() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  PopupateExecutors();
  return Executor() && FNeurons.Count() > 1000;
}

void TKRKNearestNeighbor::StreamStart() {
  TBase::StreamStart();
  PopupateExecutors();
}

bool TKRKNearestNeighbor::HasTraining() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  return FNeurons.Count() > 0;
}

void TKRKNearestNeighbor::Append(const Ref<IKRKNearestNeighborNeuron>& ANeuron) { FNeurons.Add(ANeuron); }

// Training: under the output lock, so no prediction on the worker runs meanwhile.

void TKRKNearestNeighbor::Train(const Ref<IWYRealBufferArray>& ATraingFeatures, const Ref<IWYRealBuffer>& AResposes,
                                bool AUpdate) {
  Train(ATraingFeatures, nullptr, AResposes, AUpdate);
}

void TKRKNearestNeighbor::Train(const Ref<IWYRealBufferArray>& ATraingFeatures,
                                const Ref<IWYRealBufferArray>& AFeatureWeights, const Ref<IWYRealBuffer>& AResposes,
                                bool AUpdate) {
  const int32_t n = std::min(ATraingFeatures ? ATraingFeatures->GetCount() : 0,
                             AResposes ? int32_t(AResposes->GetSize()) : 0);
  KRCheckLabels(AResposes, n);
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  if (!AUpdate) FNeurons.Clear();
  FlushCache();
  const int32_t w = std::min(n, AFeatureWeights ? AFeatureWeights->GetCount() : 0);
  const TWYNormType norm = DistanceFunction();
  for (int32_t i = 0; i < n; ++i) {
    const double category = AResposes->GetItem(i);
    if (i < w)
      Append(Ref<IKRKNearestNeighborNeuron>(TKRKNearestNeighborTrainRealWeightedDataItem::Create(
          FLock, category, norm, ATraingFeatures->GetItem(i), AFeatureWeights->GetItem(i))));
    else
      Append(Ref<IKRKNearestNeighborNeuron>(
          TKRKNearestNeighborTrainRealDataItem::Create(FLock, category, norm, ATraingFeatures->GetItem(i))));
  }
}

void TKRKNearestNeighbor::Train(const Ref<IWYRealBuffer>& ATraingFeatures, double ACategory) {
  KRCheckLabel(ACategory);
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FlushCache();
  Append(Ref<IKRKNearestNeighborNeuron>(
      TKRKNearestNeighborTrainRealDataItem::Create(FLock, ACategory, DistanceFunction(), ATraingFeatures)));
}

void TKRKNearestNeighbor::Train(const Ref<IWYRealBuffer>& ATraingFeatures, const Ref<IWYRealBuffer>& AFeatureWeights,
                                double ACategory) {
  KRCheckLabel(ACategory);
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FlushCache();
  Append(Ref<IKRKNearestNeighborNeuron>(TKRKNearestNeighborTrainRealWeightedDataItem::Create(
      FLock, ACategory, DistanceFunction(), ATraingFeatures, AFeatureWeights)));
}

void TKRKNearestNeighbor::Train(const Ref<IWYBlockBuffer>& ATraingFeatures, double ACategory) {
  KRCheckLabel(ACategory);
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FlushCache();
  Append(Ref<IKRKNearestNeighborNeuron>(
      TKRKNearestNeighborTrainByteDataItem::Create(FLock, ACategory, DistanceFunction(), ATraingFeatures)));
}

void TKRKNearestNeighbor::Train(const Ref<IWYBlockBuffer>& ATraingFeatures, const Ref<IWYBlockBuffer>& AFeatureWeights,
                                double ACategory) {
  KRCheckLabel(ACategory);
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FlushCache();
  Append(Ref<IKRKNearestNeighborNeuron>(TKRKNearestNeighborTrainByteWeightedDataItem::Create(
      FLock, ACategory, DistanceFunction(), ATraingFeatures, AFeatureWeights)));
}

// Prediction entry points

void TKRKNearestNeighbor::Predict(const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AFeatureWeights) {
  PredictSampleForm(AFeatures, AFeatureWeights);
}

void TKRKNearestNeighbor::Predict(const Ref<IWYBlockBuffer>& AFeatures) { PredictSampleForm(AFeatures); }

void TKRKNearestNeighbor::Predict(const Ref<IWYBlockBuffer>& AFeatures, const Ref<IWYBlockBuffer>& AFeatureWeights) {
  PredictSampleForm(AFeatures, AFeatureWeights);
}

bool TKRKNearestNeighbor::HoldsByteSamples() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  return FNeurons.GetNeuronsType() == ntByte;
}

void TKRKNearestNeighbor::FilterPump(const Ref<IRZNotifyOperation>& AOperation) { PumpSampleForms(AOperation); }

void TKRKNearestNeighbor::IntProcess(const Ref<IWYRealBuffer>& AFeatures) {
  Process<double>(AFeatures->Read(), int32_t(AFeatures->GetSize()), nullptr, 0, AFeatures);
}

void TKRKNearestNeighbor::IntProcessRealWeights(const Ref<IWYRealBuffer>& AFeatures,
                                                const Ref<IWYRealBuffer>& AFeatureWeights) {
  static const double none = 0;
  const double* weights = AFeatureWeights ? AFeatureWeights->Read() : &none;
  Process<double>(AFeatures->Read(), int32_t(AFeatures->GetSize()), weights,
                  AFeatureWeights ? int32_t(AFeatureWeights->GetSize()) : 0, AFeatures);
}

void TKRKNearestNeighbor::IntProcessByte(const Ref<IWYBlockBuffer>& AFeatures) {
  Process<uint8_t>(AFeatures->Read(), int32_t(AFeatures->GetSize()), nullptr, 0, KRBytesAsReals(AFeatures, 1.0));
}

void TKRKNearestNeighbor::IntProcessByteWeights(const Ref<IWYBlockBuffer>& AFeatures,
                                                const Ref<IWYBlockBuffer>& AFeatureWeights) {
  static const uint8_t none = 0;
  const uint8_t* weights = AFeatureWeights ? AFeatureWeights->Read() : &none;
  Process<uint8_t>(AFeatures->Read(), int32_t(AFeatures->GetSize()), weights,
                   AFeatureWeights ? int32_t(AFeatureWeights->GetSize()) : 0, KRBytesAsReals(AFeatures, 1.0));
}

namespace {

using TDistanceItem = TKRKNearestNeighbor::TDistanceItem;

// The vote over the neighbours in distance order: the first category with
// the largest count wins. One pass with a count per category in order of its
// nearest member, so a K of the whole store costs no more than its search.
void Vote(const std::vector<TDistanceItem>& AItems, TKRKNearestNeighborResult* AResult) {
  std::vector<std::pair<double, int32_t>> counts; // category, members
  std::unordered_map<double, size_t> slots;
  for (const TDistanceItem& item : AItems) {
    // A category that is not a number (a stored section may hold one) equals
    // no other: it counts alone.
    if (std::isnan(item.Result)) {
      counts.emplace_back(item.Result, 1);
      continue;
    }
    auto [at, added] = slots.try_emplace(item.Result, counts.size());
    if (added)
      counts.emplace_back(item.Result, 1);
    else
      ++counts[at->second].second;
  }
  double best = 0;
  int32_t bestCount = 0;
  for (const auto& [category, count] : counts)
    if (count > bestCount) {
      best = category;
      bestCount = count;
    }
  AResult->SetVote(best, bestCount);
}

} // namespace

namespace {

// The order of the searches: by distance, a distance that is not a number
// (a sample or a stored value that is not one) after every number, so it
// never displaces a real neighbour and the sort's order stays strict.
inline bool Nearer(double A, double B) { return A < B || (std::isnan(B) && !std::isnan(A)); }

} // namespace

template <class TV>
void TKRKNearestNeighbor::Process(const TV* AFeatures, int32_t ASize, const TV* AWeights, int32_t AWeightsSize,
                                  const Ref<IWYRealBuffer>& AReported) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  if (!hold) return;
  Ref<TKRKNearestNeighborResult> result(TKRKNearestNeighborResult::Create());
  PopupateExecutors();
  const TKRCustomDistanceEvent custom = OnCustomDistance();
  const int32_t k = K();
  const int32_t count = FNeurons.Count();
  auto distance = [&](int32_t AIndex) {
    TKRKNearestNeighborNeuron* neuron = FNeurons.Item(AIndex)->GetInstance();
    return AWeights ? neuron->CalculateDistance(AFeatures, ASize, AWeights, AWeightsSize, custom)
                    : neuron->CalculateDistance(AFeatures, ASize, custom);
  };
  auto item = [&](int32_t AIndex, double ADistance) {
    return TDistanceItem{ADistance, FNeurons.Item(AIndex)->GetInstance()->StoredCategory(), AIndex};
  };
  std::vector<TDistanceItem> nearest;
  Ref<IExecutor> executor = Executor();
  std::shared_ptr<TDevice> device = custom || FNeurons.GetHasMixedDistance() ? nullptr : Device();
  if (device && ComputeOpenCL<TV>(*device, AFeatures, ASize, AWeights, AWeightsSize, nearest)) {
    // On the device.
  } else if (executor && count > 1000) {
    // Chunks of 1000 on the executor; each writes its own index range.
    std::vector<TDistanceItem> all(size_t(count), TDistanceItem{0, 0, 0});
    KRExecuteChunks(executor, count, 1000, TProc<int32_t, int32_t>([&](int32_t AStart, int32_t AEnd) {
                      for (int32_t i = AStart; i < AEnd; ++i) all[size_t(i)] = item(i, distance(i));
                    }));
    std::sort(all.begin(), all.end(),
              [](const TDistanceItem& A, const TDistanceItem& B) { return Nearer(A.Distance, B.Distance); });
    if (all.size() > size_t(k)) all.resize(size_t(k));
    nearest = std::move(all);
  } else {
    // The K nearest in a heap of at most K (never more than the store holds,
    // however large K is): the farthest on top, where a candidate not farther
    // replaces it, since a later sample at an equal distance ranks nearer.
    auto before = [](const TDistanceItem& A, const TDistanceItem& B) {
      return Nearer(A.Distance, B.Distance) || (!Nearer(B.Distance, A.Distance) && A.Index > B.Index);
    };
    nearest.reserve(size_t(std::min(k, count)));
    for (int32_t i = 0; i < count; ++i) {
      const double d = distance(i);
      if (int32_t(nearest.size()) < k) {
        nearest.push_back(item(i, d));
        std::push_heap(nearest.begin(), nearest.end(), before);
      } else if (!Nearer(nearest.front().Distance, d)) {
        // Not farther than the farthest kept, and later than every kept one.
        std::pop_heap(nearest.begin(), nearest.end(), before);
        nearest.back() = item(i, d);
        std::push_heap(nearest.begin(), nearest.end(), before);
      }
    }
    std::sort_heap(nearest.begin(), nearest.end(), before);
  }
  // Only a stored sample at a finite distance is a neighbour: one at none (a
  // value that is not a number) or at infinity takes no place and does not
  // vote. Such items rank last. A search that found none at a finite
  // distance (a request that is not a number, or an infinite one) has no
  // category nearer: nothing is sent or queued.
  const bool searched = !nearest.empty();
  while (!nearest.empty() && !std::isfinite(nearest.back().Distance)) nearest.pop_back();
  if (searched && nearest.empty()) return;
  for (const TDistanceItem& n : nearest)
    result->Add(Ref<IKRKNearestNeighborResultItem>(
        TKRKNearestNeighborResultItem::Create(n.Distance, FNeurons.Item(n.Index))));
  Vote(nearest, result.Get());
  if (OnResult() && !QueueResult(Ref<IKRClassifierResult<TKRKNearestNeighborResult>>(result.Get()), AReported,
                                 TProc<TResultPair>([this](TResultPair APair) {
                                   if (TKRKNearestNeighborResultEvent event = OnResult())
                                     event(this, APair->GetFeatures(), APair->GetResult()->GetInstance());
                                 })))
    return;
  FClassOutputPin->Send(result->ResultClass());
}

// ---------------------------------------------------------------------------
// The section

void TKRKNearestNeighbor::WriteTrainedData(TWriter* AWriter) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  AWriter->WriteListBegin();
  for (int32_t i = 0; i < FNeurons.Count(); ++i) FNeurons.Items(i)->WriteTrainedData(AWriter);
  AWriter->WriteListEnd();
}

void TKRKNearestNeighbor::ReadTrainedData(TReader* AReader) {
  TKRKNearestNeighborNeurons read;
  AReader->ReadListBegin();
  if (AReader->NextValue() == vaList) {
    // The older form: the labels, then (label index, count, values) per sample.
    const TWYNormType norm = DistanceFunction();
    std::vector<double> labels;
    AReader->ReadListBegin();
    while (!AReader->EndOfList()) labels.push_back(KRReadFloat(AReader));
    AReader->ReadListEnd();
    AReader->ReadListBegin();
    while (!AReader->EndOfList()) {
      const int32_t label = KRReadInteger(AReader);
      if (label < 0 || size_t(label) >= labels.size())
        throw EReadError(Format("Label index %d outside the labels at offset %d", {label, AReader->Offset()}));
      const TKRKNearestNeighborRecord record{FLock, AReader, KRReadInteger(AReader), labels[size_t(label)], norm, 0};
      // An empty sample has no record of the current form that reads back as one.
      if (record.Length == 0) throw EReadError(Format("Empty sample at offset %d", {AReader->Offset()}));
      read.Add(Ref<IKRKNearestNeighborNeuron>(TKRKNearestNeighborTrainRealDataItem::Create(&record)));
    }
    AReader->ReadListEnd();
  } else {
    while (!AReader->EndOfList()) read.Add(TKRKNearestNeighborNeuron::CreateFromReader(FLock, AReader));
  }
  AReader->ReadListEnd();
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FNeurons = std::move(read);
  FlushCache();
}

// ---------------------------------------------------------------------------
// Registration

KV_REGISTER_PKG(KRKNearestNeighbor::RegisterPkg)
void KRKNearestNeighbor::RegisterPkg() { RegisterComponents({TKRKNearestNeighbor::ClassInfo()}); }

} // namespace Korvane
