#include "KRKNearestNeighbor.h"

#include <algorithm>
#include <cstring>

#include "KROpenCL.h"

#include "Korvane.Categories.Mindrel.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TKRKNearestNeighborNeuron)
KV_CLASS_IMPL(TKRKNearestNeighborTrainRealDataItem)
KV_CLASS_IMPL(TKRKNearestNeighborTrainRealWeightedDataItem)
KV_CLASS_IMPL(TKRKNearestNeighborTrainByteDataItem)
KV_CLASS_IMPL(TKRKNearestNeighborTrainByteWeightedDataItem)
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
// Stored samples

TKRKNearestNeighborTrainRealDataItem::TKRKNearestNeighborTrainRealDataItem(const Ref<IChangeNotifyLock>& ALock,
                                                                           double ACategory,
                                                                           TWYNormType ADistanceFunction,
                                                                           const Ref<IWYRealBuffer>& AFeatures)
    : TKRKNearestNeighborNeuron(ALock, ACategory, ADistanceFunction),
      FTraingData(AFeatures ? TWYRealBuffer::CreateCopy(AFeatures) : TWYRealBuffer::Create(0u)) {}

TKRKNearestNeighborTrainRealDataItem::TKRKNearestNeighborTrainRealDataItem(const TKRKNearestNeighborRecord* ARecord)
    : TKRKNearestNeighborTrainRealDataItem(ARecord->Lock, ARecord->Category, ARecord->DistanceFunction,
                                           KRReadRealValues(ARecord)) {}

Ref<IWYRealBuffer> TKRKNearestNeighborTrainRealDataItem::GetRealData() {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(FTraingData->Read(), FTraingData->GetSize()));
}

void TKRKNearestNeighborTrainRealDataItem::WriteTrainedData(TWriter* AWriter) {
  TKRBasicKnowledgeNeuron::WriteTrainedData(AWriter);
  KRWriteRealValues(AWriter, FTraingData);
}

TKRStoredVector TKRKNearestNeighborTrainRealDataItem::StoredVector() const {
  TKRStoredVector s;
  s.Reals = FTraingData->Read();
  s.Size = int32_t(FTraingData->GetSize());
  return s;
}

TKRKNearestNeighborTrainRealWeightedDataItem::TKRKNearestNeighborTrainRealWeightedDataItem(
    const Ref<IChangeNotifyLock>& ALock, double ACategory, TWYNormType ADistanceFunction,
    const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AWeights)
    : TKRKNearestNeighborTrainRealDataItem(ALock, ACategory, ADistanceFunction, AFeatures),
      FWeights(KRFitWeights(AWeights, FTraingData->GetSize())) {}

TKRKNearestNeighborTrainRealWeightedDataItem::TKRKNearestNeighborTrainRealWeightedDataItem(
    const TKRKNearestNeighborRecord* ARecord)
    : TKRKNearestNeighborTrainRealDataItem(ARecord) {
  FWeights = KRReadRealValues(ARecord);
}

Ref<IWYRealBuffer> TKRKNearestNeighborTrainRealWeightedDataItem::GetRealWeightsData() {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(FWeights->Read(), FWeights->GetSize()));
}

void TKRKNearestNeighborTrainRealWeightedDataItem::WriteTrainedData(TWriter* AWriter) {
  AWriter->WriteIdent("Weighted");
  TKRKNearestNeighborTrainRealDataItem::WriteTrainedData(AWriter);
  KRWriteRealValues(AWriter, FWeights);
}

TKRStoredVector TKRKNearestNeighborTrainRealWeightedDataItem::StoredVector() const {
  TKRStoredVector s = TKRKNearestNeighborTrainRealDataItem::StoredVector();
  s.RealWeights = FWeights->Read();
  return s;
}

TKRKNearestNeighborTrainByteDataItem::TKRKNearestNeighborTrainByteDataItem(const Ref<IChangeNotifyLock>& ALock,
                                                                           double ACategory,
                                                                           TWYNormType ADistanceFunction,
                                                                           const Ref<IWYBlockBuffer>& AFeatures)
    : TKRKNearestNeighborNeuron(ALock, ACategory, ADistanceFunction),
      FTraingData(AFeatures ? TWYBlockBuffer::CreateCopy(AFeatures) : TWYBlockBuffer::Create(0u)) {}

TKRKNearestNeighborTrainByteDataItem::TKRKNearestNeighborTrainByteDataItem(const TKRKNearestNeighborRecord* ARecord)
    : TKRKNearestNeighborTrainByteDataItem(ARecord->Lock, ARecord->Category, ARecord->DistanceFunction,
                                           KRReadByteValues(ARecord)) {}

Ref<IWYRealBuffer> TKRKNearestNeighborTrainByteDataItem::GetRealData() { return KRBytesAsReals(FTraingData, 1.0); }

Ref<IWYBlockBuffer> TKRKNearestNeighborTrainByteDataItem::GetByteData() {
  return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(FTraingData->Read(), FTraingData->GetSize()));
}

void TKRKNearestNeighborTrainByteDataItem::WriteTrainedData(TWriter* AWriter) {
  TKRBasicKnowledgeNeuron::WriteTrainedData(AWriter);
  KRWriteByteValues(AWriter, FTraingData, false);
}

TKRStoredVector TKRKNearestNeighborTrainByteDataItem::StoredVector() const {
  TKRStoredVector s;
  s.Bytes = FTraingData->Read();
  s.Size = int32_t(FTraingData->GetSize());
  return s;
}

TKRKNearestNeighborTrainByteWeightedDataItem::TKRKNearestNeighborTrainByteWeightedDataItem(
    const Ref<IChangeNotifyLock>& ALock, double ACategory, TWYNormType ADistanceFunction,
    const Ref<IWYBlockBuffer>& AFeatures, const Ref<IWYBlockBuffer>& AWeights)
    : TKRKNearestNeighborTrainByteDataItem(ALock, ACategory, ADistanceFunction, AFeatures),
      FWeights(KRFitWeights(AWeights, FTraingData->GetSize())) {}

TKRKNearestNeighborTrainByteWeightedDataItem::TKRKNearestNeighborTrainByteWeightedDataItem(
    const TKRKNearestNeighborRecord* ARecord)
    : TKRKNearestNeighborTrainByteDataItem(ARecord) {
  FWeights = KRReadByteValues(ARecord);
}

Ref<IWYRealBuffer> TKRKNearestNeighborTrainByteWeightedDataItem::GetRealWeightsData() {
  return KRBytesAsReals(FWeights, 255.0);
}

Ref<IWYBlockBuffer> TKRKNearestNeighborTrainByteWeightedDataItem::GetByteWeightsData() {
  return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(FWeights->Read(), FWeights->GetSize()));
}

void TKRKNearestNeighborTrainByteWeightedDataItem::WriteTrainedData(TWriter* AWriter) {
  AWriter->WriteIdent("Weighted");
  TKRKNearestNeighborTrainByteDataItem::WriteTrainedData(AWriter);
  KRWriteByteValues(AWriter, FWeights, false);
}

TKRStoredVector TKRKNearestNeighborTrainByteWeightedDataItem::StoredVector() const {
  TKRStoredVector s = TKRKNearestNeighborTrainByteDataItem::StoredVector();
  s.ByteWeights = FWeights->Read();
  return s;
}

Ref<IKRKNearestNeighborNeuron> TKRKNearestNeighborNeuron::CreateFromReader(const Ref<IChangeNotifyLock>& ALock,
                                                                           TReader* AReader) {
  TKRKNearestNeighborRecord record{ALock, AReader, 0, 0, ntL1Norm, 0};
  bool weighted = false;
  if (AReader->NextValue() == vaIdent) {
    AReader->ReadIdent();
    weighted = true;
  }
  record.Category = KRReadFloat(AReader);
  record.Length = KRReadInteger(AReader);
  record.DistanceFunction = KRReadNorm(AReader);
  TClass cls = nullptr;
  if (!TKRKNearestNeighborNeuronFactory::GetClass(KRKNearestNeighborNeuronKey(weighted, AReader->NextValue()), cls))
    throw EAssertionFailed("Unknown Neuron Type", "KRKNearestNeighbor", __LINE__);
  auto* neuron = static_cast<TKRKNearestNeighborNeuron*>(
      cls->CreateInstance<const TKRKNearestNeighborRecord*>(&record));
  return Ref<IKRKNearestNeighborNeuron>(neuron);
}

// ---------------------------------------------------------------------------
// The component

TKRKNearestNeighbor::TKRKNearestNeighbor(TComponent* AOwner) : TBase(AOwner) {
  FProcessing->ProcessingPin()->SetName("Processing.ProcessingPin");
}

void TKRKNearestNeighbor::ProcessingChanged() {
  std::lock_guard guard(FEngineMutex);
  FExecutor = nullptr;
  FContext = nullptr;
  FPlatform = nullptr;
  FDevice = nullptr;
}

void TKRKNearestNeighbor::PopupateExecutors() {
  {
    std::lock_guard guard(FEngineMutex);
    if (FExecutor || FContext) return;
  }
  Ref<IExecutor> executor;
  Ref<IOCLContext> context;
  Ref<IOCLPlatform> platform;
  int32_t stride = 0;
  if (!FProcessing->GetEngines(this, executor, stride, context, platform)) return;
  {
    std::lock_guard guard(FEngineMutex);
    if (FExecutor || FContext) return;
    FExecutor = executor;
    FContext = context;
    FPlatform = platform ? platform : context ? context->GetPlatform() : nullptr;
  }
  Device();
}

// ---------------------------------------------------------------------------
// The OpenCL path

struct TKRKNearestNeighbor::TDistanceItem {
  double Distance;
  double Result;
  int32_t Index;
};

namespace {

enum TKnnKernelsEnum : int32_t {
  kePredictKernel,
  kePredictWeightedFeaturesKernel,
  kePredictWeightedTrainingKernel,
  kePredictWeightedFeaturesWeightedTrainingKernel
};

String KnnKernelName(TKernelsDataEnum AData, int32_t AKind, TWYNormType ANorm) {
  static const char* const prefixes[] = {"predict_", "predict_wighted_", "predict_wighted_knoledge_",
                                         "predict_wighted_wighted_knoledge_"};
  return String(prefixes[AKind]) + KRDataWord(AData) + "_" + KRNormWord(ANorm);
}

// The common template: the square and the sort. Each work item counts the
// distances below its own and the equal ones before it, and writes its
// record (distance, store position, category as two words) at that place.
const char* const KnnCommonTemplate = R"CL(<[double]> _sqr( <[double]> x ) { return x * x; }

void _put( __global uchar* ATo, const uchar* AFrom, uint ASize ) {
  for( uint i = 0; i < ASize; ++i ) ATo[i] = AFrom[i];
}

__kernel void <[SortKernel]>( __global uint* AClasses, __global uint* ANIx, __global <[double]>* AUnsortedResults, __global uchar* ASRs )
{
  uint g = get_global_id( 0 );
  uint n = get_global_size( 0 );
  <[double]> v = AUnsortedResults[g];
  uint place = 0;
  for( uint i = 0; i < n; ++i ) {
    <[double]> o = AUnsortedResults[i];
    if( o < v || ( o == v && i < g ) ) ++place;
  }
  __global uchar* r = ASRs + place * ( sizeof( <[double]> ) + 12 );
  uint words[3] = { ANIx[g], AClasses[2 * g], AClasses[2 * g + 1] };
  _put( r, ( const uchar* )&v, sizeof( <[double]> ) );
  _put( r + sizeof( <[double]> ), ( const uchar* )words, 12 );
}
)CL";

const TKRDistanceArgNames KnnArgNames{"AKOff", "AKg", "AKWg", "AFeatures", "ANFs", "AWg", "ANWg"};

String KnnKernel(const char* APlaceholder, const char* AParameters, bool AWeightedFeatures, bool AWeightedTraining) {
  return String("__kernel void ") + APlaceholder + "( " + AParameters + " )\n{\n" +
         KRDistanceText(KnnArgNames, AWeightedFeatures, AWeightedTraining) +
         "  AUnsortedResults[g] = aDistance;\n}\n";
}

// The predict template: plain, weighted training, weighted features, both.
const String& KnnPredictTemplate() {
  static const String text =
      KnnKernel("<[PredictKernel]>",
                "__global <[double]>* AFeatures, uint ANFs, __global <[double]>* AKg, __global uint* AKOff, "
                "__global <[doublefix]>* AUnsortedResults",
                false, false) +
      KnnKernel("<[PredictWightedKnowledgeKernel]>",
                "__global <[double]>* AFeatures, uint ANFs, __global <[double]>* AKg, __global uint* AKOff, "
                "__global <[double]>* AKWg, __global <[doublefix]>* AUnsortedResults",
                false, true) +
      KnnKernel("<[PredictWightedFeaturesKernel]>",
                "__global <[double]>* AFeatures, uint ANFs, __global <[double]>* AWg, uint ANWg, "
                "__global <[double]>* AKg, __global uint* AKOff, __global <[doublefix]>* AUnsortedResults",
                true, false) +
      KnnKernel("<[PredictWightedFeaturesWightedKnowledgeKernel]>",
                "__global <[double]>* AFeatures, uint ANFs, __global <[double]>* AWg, uint ANWg, "
                "__global <[double]>* AKg, __global uint* AKOff, __global <[double]>* AKWg, "
                "__global <[doublefix]>* AUnsortedResults",
                true, true);
  return text;
}

} // namespace

String KRKnnProgramText(bool ADouble) {
  TKRProgramTexts texts;
  texts.Common = KnnCommonTemplate;
  texts.Kernels = KnnPredictTemplate();
  texts.PragmaEnd = "\r";
  texts.PragmaOnKernels = true;
  texts.CorrectWeight = "aWeight /= 255.0f;";
  texts.DoubleCorrectWeight = "aWeight /= 255.0f * 255.0f;";
  texts.CommonNames = {{"<[SortKernel]>", "sort_double"}};
  texts.KernelNames = {{"<[PredictKernel]>", kePredictKernel},
                       {"<[PredictWightedFeaturesKernel]>", kePredictWeightedFeaturesKernel},
                       {"<[PredictWightedKnowledgeKernel]>", kePredictWeightedTrainingKernel},
                       {"<[PredictWightedFeaturesWightedKnowledgeKernel]>",
                        kePredictWeightedFeaturesWeightedTrainingKernel}};
  return KRAssembleProgram(texts, ADouble, KnnKernelName);
}

struct TKRKNearestNeighbor::TDevice {
  TDevice(const Ref<IOCLContext>& AContext, bool ADouble)
      : Program(AContext, ADouble, KRKnnProgramText(ADouble), 4, KnnKernelName),
        SortDoubleKernel(Program.Program()->CreateKernel("sort_double")) {}
  void Flush() {
    SortedGPUBuffer = nullptr;
    Populated[kdeDouble] = Populated[kdeByte] = false;
  }
  TKROpenCLProgram Program;
  Ref<IOCLKernel> SortDoubleKernel;
  // Its presence: offsets, categories and the result buffers are bound.
  Ref<IOCLBuffer> SortedGPUBuffer;
  // The knowledge of a data kind is bound on its kernels.
  bool Populated[2] = {false, false};
};

std::shared_ptr<TKRKNearestNeighbor::TDevice> TKRKNearestNeighbor::Device() {
  const bool custom = bool(OnCustomDistance());
  std::lock_guard guard(FEngineMutex);
  if (!FContext || custom) return nullptr;
  if (!FDevice) {
    try {
      FDevice = std::make_shared<TDevice>(FContext, KRDoublePresission(FPlatform));
    } catch (...) {
      // Nothing half-built is kept: the next request asks the engines again.
      FContext = nullptr;
      FPlatform = nullptr;
      throw;
    }
  }
  return FDevice;
}

bool TKRKNearestNeighbor::SearchesOnDevice() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  PopupateExecutors();
  return !OnCustomDistance() && !FNeurons.GetHasMixedDistance() && Device() != nullptr;
}

template <class TV>
bool TKRKNearestNeighbor::ComputeOpenCL(TDevice& ADevice, const TV* AFeatures, int32_t ASize, const TV* AWeights,
                                        int32_t AWeightsSize, std::vector<TDistanceItem>& ANearest) {
  constexpr bool bytes = std::is_same_v<TV, uint8_t>;
  constexpr TKernelsDataEnum data = bytes ? kdeByte : kdeDouble;
  if (bytes && FNeurons.GetNeuronsType() != ntByte) return false;
  TKROpenCLProgram& program = ADevice.Program;
  const size_t count = size_t(FNeurons.Count());
  const bool weighted = FNeurons.GetIsWeighted();
  const size_t real = program.RealSize();
  const size_t record = real + 12;
  if (count == 0) return true;
  std::vector<uint32_t> offsets(count + 1);
  uint64_t total = 0;
  for (size_t p = 0; p < count; ++p) {
    offsets[p] = uint32_t(total);
    total += uint64_t(std::max(0, FNeurons.Items(int32_t(p))->StoredVector().Size));
  }
  // No values at all: nothing to compare, no neighbours.
  if (total == 0) return true;
  offsets[count] = uint32_t(total);
  if (!ADevice.SortedGPUBuffer) {
    std::vector<uint32_t> classes(2 * count), index(count);
    for (size_t p = 0; p < count; ++p) {
      const double category = FNeurons.Items(int32_t(p))->StoredCategory();
      std::memcpy(&classes[2 * p], &category, 8);
      index[p] = uint32_t(p);
    }
    Ref<IOCLBuffer> offsetsBuffer = program.ReadOnly(offsets.data(), offsets.size() * 4);
    Ref<IOCLBuffer> unsorted = program.Context()->CreateBuffer({omfReadWrite}, count * real);
    Ref<IOCLBuffer> sorted = program.Context()->CreateBuffer({omfWriteOnly}, count * record);
    program.SetKernelBuffer({kdeDouble, kdeByte}, "AKOff", offsetsBuffer);
    program.SetKernelBuffer({kdeDouble, kdeByte}, "AUnsortedResults", unsorted);
    ADevice.SortDoubleKernel->SetArg("AClasses", program.ReadOnly(classes.data(), classes.size() * 4));
    ADevice.SortDoubleKernel->SetArg("ANIx", program.ReadOnly(index.data(), index.size() * 4));
    ADevice.SortDoubleKernel->SetArg("AUnsortedResults", unsorted);
    ADevice.SortDoubleKernel->SetArg("ASRs", sorted);
    ADevice.SortedGPUBuffer = sorted;
    ADevice.Populated[kdeDouble] = ADevice.Populated[kdeByte] = false;
  }
  if (!ADevice.Populated[data]) {
    // Every sample's values (and weights) in store order; unweighted samples
    // of a weighted store weigh fully.
    std::vector<uint8_t> knowledge, knowledgeWeights;
    std::vector<double> values, weights;
    for (size_t p = 0; p < count; ++p) {
      const TKRStoredVector s = FNeurons.Items(int32_t(p))->StoredVector();
      for (int32_t i = 0; i < s.Size; ++i) {
        if constexpr (bytes) {
          knowledge.push_back(s.Bytes[i]);
          if (weighted) knowledgeWeights.push_back(s.ByteWeights ? s.ByteWeights[i] : 255);
        } else {
          values.push_back(s.Reals ? s.Reals[i] : double(s.Bytes[i]));
          if (weighted)
            weights.push_back(s.RealWeights ? s.RealWeights[i] : s.ByteWeights ? s.ByteWeights[i] / 255.0 : 1.0);
        }
      }
    }
    if constexpr (!bytes) {
      knowledge = program.RealBlock(values.data(), values.size());
      knowledgeWeights = program.RealBlock(weights.data(), weights.size());
    }
    program.SetKernelBuffer({data}, "AKg", program.ReadOnly(knowledge.data(), knowledge.size()));
    if (weighted) program.SetKernelBuffer({data}, "AKWg", program.ReadOnly(knowledgeWeights.data(), knowledgeWeights.size()));
    ADevice.Populated[data] = true;
  }
  const int32_t kind = (AWeights ? kePredictWeightedFeaturesKernel : kePredictKernel) +
                       (weighted ? kePredictWeightedTrainingKernel : 0);
  const Ref<IOCLKernel>& kernel = program.Kernel(data, kind, FNeurons.GetDistanceFunction());
  auto block = [&](const TV* AValues, int32_t ACount) {
    if constexpr (bytes) return std::vector<uint8_t>(AValues, AValues + std::max(0, ACount));
    else return program.RealBlock(AValues, size_t(std::max(0, ACount)));
  };
  const std::vector<uint8_t> features = block(AFeatures, ASize);
  kernel->SetArg("AFeatures", program.ReadOnly(features.data(), features.size()));
  kernel->SetValue("ANFs", uint32_t(std::max(0, ASize)));
  if (AWeights) {
    const std::vector<uint8_t> featureWeights = block(AWeights, AWeightsSize);
    kernel->SetArg("AWg", program.ReadOnly(featureWeights.data(), featureWeights.size()));
    kernel->SetValue("ANWg", uint32_t(std::max(0, AWeightsSize)));
  }
  program.Queue()->EnqueueKernel(kernel, {count});
  program.Queue()->Finish();
  program.Queue()->EnqueueKernel(ADevice.SortDoubleKernel, {count});
  std::vector<uint8_t> records(count * record);
  program.Queue()->ReadBuffer(ADevice.SortedGPUBuffer, true, 0, records.size(), records.data());
  const size_t keep = std::min(count, size_t(K()));
  ANearest.resize(keep);
  for (size_t r = 0; r < keep; ++r) {
    const uint8_t* at = records.data() + r * record;
    TDistanceItem& item = ANearest[r];
    if (real == 8) std::memcpy(&item.Distance, at, 8);
    else {
      float single;
      std::memcpy(&single, at, 4);
      item.Distance = single;
    }
    uint32_t index;
    std::memcpy(&index, at + real, 4);
    std::memcpy(&item.Result, at + real + 4, 8);
    item.Index = int32_t(index);
  }
  return true;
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

void TKRKNearestNeighbor::FlushCache() {
  FNeurons.FlushCache();
  std::lock_guard guard(FEngineMutex);
  if (FDevice) FDevice->Flush();
}

void TKRKNearestNeighbor::Clear() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FNeurons.Clear();
  FlushCache();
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
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  if (!AUpdate) FNeurons.Clear();
  FlushCache();
  const int32_t n = std::min(ATraingFeatures ? ATraingFeatures->GetCount() : 0,
                             AResposes ? int32_t(AResposes->GetSize()) : 0);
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
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FlushCache();
  Append(Ref<IKRKNearestNeighborNeuron>(
      TKRKNearestNeighborTrainRealDataItem::Create(FLock, ACategory, DistanceFunction(), ATraingFeatures)));
}

void TKRKNearestNeighbor::Train(const Ref<IWYRealBuffer>& ATraingFeatures, const Ref<IWYRealBuffer>& AFeatureWeights,
                                double ACategory) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FlushCache();
  Append(Ref<IKRKNearestNeighborNeuron>(TKRKNearestNeighborTrainRealWeightedDataItem::Create(
      FLock, ACategory, DistanceFunction(), ATraingFeatures, AFeatureWeights)));
}

void TKRKNearestNeighbor::Train(const Ref<IWYBlockBuffer>& ATraingFeatures, double ACategory) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FlushCache();
  Append(Ref<IKRKNearestNeighborNeuron>(
      TKRKNearestNeighborTrainByteDataItem::Create(FLock, ACategory, DistanceFunction(), ATraingFeatures)));
}

void TKRKNearestNeighbor::Train(const Ref<IWYBlockBuffer>& ATraingFeatures, const Ref<IWYBlockBuffer>& AFeatureWeights,
                                double ACategory) {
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
// the largest count wins.
void Vote(std::vector<TDistanceItem> AItems, TKRKNearestNeighborResult* AResult) {
  double best = 0;
  int32_t bestCount = 0;
  for (size_t i = 0; i < AItems.size(); ++i) {
    const double c = AItems[i].Result;
    int32_t count = 1;
    for (size_t j = AItems.size() - 1; j > i; --j)
      if (AItems[j].Result == c) {
        AItems.erase(AItems.begin() + std::ptrdiff_t(j));
        ++count;
      }
    if (count > bestCount) {
      best = c;
      bestCount = count;
    }
  }
  AResult->SetVote(best, bestCount);
}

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
              [](const TDistanceItem& A, const TDistanceItem& B) { return A.Distance < B.Distance; });
    if (all.size() > size_t(k)) all.resize(size_t(k));
    nearest = std::move(all);
  } else {
    // At most K + 1 candidates; a candidate goes before every item not nearer.
    nearest.reserve(size_t(k) + 1);
    for (int32_t i = 0; i < count; ++i) {
      const double d = distance(i);
      if (int32_t(nearest.size()) == k && nearest.back().Distance < d) continue;
      auto at = std::lower_bound(nearest.begin(), nearest.end(), d,
                                 [](const TDistanceItem& A, double D) { return A.Distance < D; });
      nearest.insert(at, item(i, d));
      if (int32_t(nearest.size()) > k) nearest.pop_back();
    }
  }
  for (const TDistanceItem& n : nearest)
    result->Add(Ref<IKRKNearestNeighborResultItem>(
        TKRKNearestNeighborResultItem::Create(n.Distance, FNeurons.Item(n.Index))));
  Vote(std::move(nearest), result.Get());
  if (OnResult())
    QueueResult(Ref<IKRClassifierResult<TKRKNearestNeighborResult>>(result.Get()), AReported,
                TProc<TResultPair>([this](TResultPair APair) {
                  if (TKRKNearestNeighborResultEvent event = OnResult())
                    event(this, APair->GetFeatures(), APair->GetResult()->GetInstance());
                }));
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

namespace {

// The unit's start-up registers the stored-sample classes; its finalisation
// forgets what this module registered.
struct TUnitRegistration {
  TUnitRegistration() {
    RegisterKNNNeuronType<TKRKNearestNeighborTrainRealDataItem>();
    RegisterKNNNeuronType<TKRKNearestNeighborTrainByteDataItem>();
    RegisterKNNNeuronType<TKRKNearestNeighborTrainRealWeightedDataItem>();
    RegisterKNNNeuronType<TKRKNearestNeighborTrainByteWeightedDataItem>();
  }
  ~TUnitRegistration() {
    TKRKNearestNeighborNeuronFactory::ModuleUnloaded(
        FindHInstance(reinterpret_cast<const void*>(&KRKNearestNeighbor::RegisterPkg)));
  }
} GUnitRegistration;

} // namespace

KV_REGISTER_PKG(KRKNearestNeighbor::RegisterPkg)
void KRKNearestNeighbor::RegisterPkg() { RegisterComponents({TKRKNearestNeighbor::ClassInfo()}); }

} // namespace Korvane
