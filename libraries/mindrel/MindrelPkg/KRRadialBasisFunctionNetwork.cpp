#include "KRRadialBasisFunctionNetwork.h"

#include <algorithm>
#include <limits>

#include "KROpenCL.h"

#include "Korvane.Categories.Mindrel.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TKRRadialBasisFunctionNeuron)
KV_CLASS_IMPL(TKRRadialBasisFunctionRealNeuron)
KV_CLASS_IMPL(TKRRadialBasisFunctionWeightedRealNeuron)
KV_CLASS_IMPL(TKRRadialBasisFunctionByteNeuron)
KV_CLASS_IMPL(TKRRadialBasisFunctionWeightedByteNeuron)
KV_CLASS_IMPL(TKRRadialBasisFunctionNeuronResult)
KV_CLASS_IMPL(TKRRadialBasisFunctionResult)
KV_CLASS_IMPL(TKRRadialBasisFunctionBackground)
KV_CLASS_IMPL(TKRRadialBasisFunctionNetwork)

KV_PUBLISHED(TKRRadialBasisFunctionBackground) {
  Published.Property("Category", &TKRRadialBasisFunctionBackground::Category,
                     &TKRRadialBasisFunctionBackground::SetCategory)
      .Default(0.0);
}

KV_PUBLISHED(TKRRadialBasisFunctionNetwork) {
  using N = TKRRadialBasisFunctionNetwork;
  Published.Unit("KRRadialBasisFunctionNetwork").Attr<CategoryAttribute>(TMindrelClassifiersToolbarCategory::ClassInfo());
  KRPublishTrainableClassifier(Published);
  Published.Property("MinInfluenceField", &N::MinInfluenceField, &N::SetMinInfluenceField)
      .Default(2.0)
      .Property("MaxInfluenceField", &N::MaxInfluenceField, &N::SetMaxInfluenceField)
      .Default(4000.0)
      .Property("DistanceFunction", &N::DistanceFunction, &N::SetDistanceFunction)
      .Default(ntL1Norm)
      .Property("Background", &N::Background, &N::SetBackground)
      .Property("Processing", &N::Processing, &N::SetProcessing)
      .Property("OnResult", &N::OnResult, &N::SetOnResult)
      .Property("OnCustomDistance", &N::OnCustomDistance, &N::SetOnCustomDistance);
}

namespace {
// The slot of a neuron whose field does not contain the sample.
constexpr double NoHit = std::numeric_limits<double>::max();
} // namespace

// ---------------------------------------------------------------------------
// Neurons

void TKRRadialBasisFunctionNeuron::WriteTrainedData(TWriter* AWriter) {
  TKRBasicKnowledgeNeuron::WriteTrainedData(AWriter);
  AWriter->WriteFloat(FInfluenceField);
}

TKRRadialBasisFunctionRealNeuron::TKRRadialBasisFunctionRealNeuron(const Ref<IChangeNotifyLock>& ALock,
                                                                   const Ref<IWYRealBuffer>& AValues,
                                                                   double ACategory, double AInfluenceField,
                                                                   TWYNormType ADistanceFunction)
    : TKRRadialBasisFunctionNeuron(ALock, ACategory, AInfluenceField, ADistanceFunction),
      FValues(AValues ? TWYRealBuffer::CreateCopy(AValues) : TWYRealBuffer::Create(0u)) {}

TKRRadialBasisFunctionRealNeuron::TKRRadialBasisFunctionRealNeuron(const TKRNeuronRecord* ARecord)
    : TKRRadialBasisFunctionRealNeuron(ARecord->Lock, KRReadRealValues(ARecord), ARecord->Category,
                                       ARecord->InfluenceField, ARecord->DistanceFunction) {}

void TKRRadialBasisFunctionRealNeuron::WriteTrainedData(TWriter* AWriter) {
  TKRRadialBasisFunctionNeuron::WriteTrainedData(AWriter);
  KRWriteRealValues(AWriter, FValues);
}

TKRStoredVector TKRRadialBasisFunctionRealNeuron::StoredVector() const {
  TKRStoredVector s;
  s.Reals = FValues->Read();
  s.Size = int32_t(FValues->GetSize());
  return s;
}

TKRRadialBasisFunctionWeightedRealNeuron::TKRRadialBasisFunctionWeightedRealNeuron(
    const Ref<IChangeNotifyLock>& ALock, const Ref<IWYRealBuffer>& AValues, const Ref<IWYRealBuffer>& AWeights,
    double ACategory, double AInfluenceField, TWYNormType ADistanceFunction)
    : TKRRadialBasisFunctionRealNeuron(ALock, AValues, ACategory, AInfluenceField, ADistanceFunction),
      FWeights(KRFitWeights(AWeights, FValues->GetSize())) {}

TKRRadialBasisFunctionWeightedRealNeuron::TKRRadialBasisFunctionWeightedRealNeuron(const TKRNeuronRecord* ARecord)
    : TKRRadialBasisFunctionRealNeuron(ARecord) {
  FWeights = KRReadRealValues(ARecord);
}

void TKRRadialBasisFunctionWeightedRealNeuron::WriteTrainedData(TWriter* AWriter) {
  AWriter->WriteIdent("Weighted");
  TKRRadialBasisFunctionRealNeuron::WriteTrainedData(AWriter);
  KRWriteRealValues(AWriter, FWeights);
}

TKRStoredVector TKRRadialBasisFunctionWeightedRealNeuron::StoredVector() const {
  TKRStoredVector s = TKRRadialBasisFunctionRealNeuron::StoredVector();
  s.RealWeights = FWeights->Read();
  return s;
}

TKRRadialBasisFunctionByteNeuron::TKRRadialBasisFunctionByteNeuron(const Ref<IChangeNotifyLock>& ALock,
                                                                   const Ref<IWYBlockBuffer>& AValues,
                                                                   double ACategory, double AInfluenceField,
                                                                   TWYNormType ADistanceFunction)
    : TKRRadialBasisFunctionNeuron(ALock, ACategory, AInfluenceField, ADistanceFunction),
      FValues(AValues ? TWYBlockBuffer::CreateCopy(AValues) : TWYBlockBuffer::Create(0u)) {}

TKRRadialBasisFunctionByteNeuron::TKRRadialBasisFunctionByteNeuron(const TKRNeuronRecord* ARecord)
    : TKRRadialBasisFunctionByteNeuron(ARecord->Lock, KRReadByteValues(ARecord), ARecord->Category,
                                       ARecord->InfluenceField, ARecord->DistanceFunction) {}

Ref<IWYBlockBuffer> TKRRadialBasisFunctionByteNeuron::GetByteWeightsData() {
  return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateValue(FValues->GetSize(), 255));
}

void TKRRadialBasisFunctionByteNeuron::WriteTrainedData(TWriter* AWriter) {
  TKRRadialBasisFunctionNeuron::WriteTrainedData(AWriter);
  KRWriteByteValues(AWriter, FValues, true);
}

TKRStoredVector TKRRadialBasisFunctionByteNeuron::StoredVector() const {
  TKRStoredVector s;
  s.Bytes = FValues->Read();
  s.Size = int32_t(FValues->GetSize());
  return s;
}

TKRRadialBasisFunctionWeightedByteNeuron::TKRRadialBasisFunctionWeightedByteNeuron(
    const Ref<IChangeNotifyLock>& ALock, const Ref<IWYBlockBuffer>& AValues, const Ref<IWYBlockBuffer>& AWeights,
    double ACategory, double AInfluenceField, TWYNormType ADistanceFunction)
    : TKRRadialBasisFunctionByteNeuron(ALock, AValues, ACategory, AInfluenceField, ADistanceFunction),
      FWeights(KRFitWeights(AWeights, FValues->GetSize())) {}

TKRRadialBasisFunctionWeightedByteNeuron::TKRRadialBasisFunctionWeightedByteNeuron(const TKRNeuronRecord* ARecord)
    : TKRRadialBasisFunctionByteNeuron(ARecord) {
  FWeights = KRReadByteValues(ARecord);
}

void TKRRadialBasisFunctionWeightedByteNeuron::WriteTrainedData(TWriter* AWriter) {
  AWriter->WriteIdent("Weighted");
  TKRRadialBasisFunctionByteNeuron::WriteTrainedData(AWriter);
  KRWriteByteValues(AWriter, FWeights, true);
}

TKRStoredVector TKRRadialBasisFunctionWeightedByteNeuron::StoredVector() const {
  TKRStoredVector s = TKRRadialBasisFunctionByteNeuron::StoredVector();
  s.ByteWeights = FWeights->Read();
  return s;
}

Ref<IKRRadialBasisFunctionNeuron> TKRRadialBasisFunctionNeuron::CreateFromReader(const Ref<IChangeNotifyLock>& ALock,
                                                                                 TReader* AReader) {
  TKRNeuronRecord record{ALock, AReader, 0, 0, ntL1Norm, 0};
  bool weighted = false;
  if (AReader->NextValue() == vaIdent) {
    AReader->ReadIdent();
    weighted = true;
  }
  record.Category = KRReadFloat(AReader);
  const TValueType next = AReader->NextValue();
  const bool older = next == vaExtended || next == vaDouble; // a count is never a float
  if (older) record.InfluenceField = KRReadFloat(AReader);
  else record.Length = KRReadInteger(AReader);
  record.DistanceFunction = KRReadNorm(AReader);
  if (older) record.Length = KRReadInteger(AReader);
  else record.InfluenceField = KRReadFloat(AReader);
  TClass cls = nullptr;
  if (!TKRRadialBasisFunctionNeuronFactory::GetClass(KRRadialBasisFunctionNeuronKey(weighted, AReader->NextValue()), cls))
    throw EAssertionFailed("Unknown Neuron Type", "KRRadialBasisFunctionNetwork", __LINE__);
  return Ref<IKRRadialBasisFunctionNeuron>(
      static_cast<TKRRadialBasisFunctionNeuron*>(cls->CreateInstance<const TKRNeuronRecord*>(&record)));
}

// ---------------------------------------------------------------------------
// The component

TKRRadialBasisFunctionNetwork::TKRRadialBasisFunctionNetwork(TComponent* AOwner) : TBase(AOwner) {
  FProcessing->ProcessingPin()->SetName("Processing.ProcessingPin");
}

void TKRRadialBasisFunctionNetwork::ProcessingChanged() {
  std::lock_guard guard(FEngineMutex);
  FExecutor = nullptr;
  FContext = nullptr;
  FPlatform = nullptr;
  FDevice = nullptr;
}

void TKRRadialBasisFunctionNetwork::PopupateExecutors() {
  {
    std::lock_guard guard(FEngineMutex);
    if (FExecutor || FContext) return;
  }
  Ref<IExecutor> executor;
  Ref<IOCLContext> context;
  Ref<IOCLPlatform> platform;
  int32_t stride = 0;
  if (!FProcessing->GetEngines(this, executor, stride, context, platform))
    executor = Ref<IExecutor>(TDirectExecutor::Create());
  // Mixed norms cannot run on the device.
  if (context && FNeurons.GetHasMixedDistance()) {
    context = nullptr;
    platform = nullptr;
    if (!executor) executor = Ref<IExecutor>(TDirectExecutor::Create());
  }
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
// The OpenCL steps

namespace {

enum TRbfKernelsEnum : int32_t {
  keTrainKernel,
  keTrainWeightedFeaturesKernel,
  keTrainWeightedTrainingKernel,
  keTrainWeightedFeaturesWeightedTrainingKernel,
  kePredictKernel,
  kePredictWeightedFeaturesKernel,
  kePredictWeightedTrainingKernel,
  kePredictWeightedFeaturesWeightedTrainingKernel
};

String RbfKernelName(TKernelsDataEnum AData, int32_t AKind, TWYNormType ANorm) {
  static const char* const middles[] = {"_", "_weighted_features_", "_weighted_training_",
                                        "_weighted_features_weighted_training_"};
  return String(AKind >= kePredictKernel ? "predict_" : "train_") + KRDataWord(AData) + middles[AKind % 4] +
         KRNormWord(ANorm);
}

const TKRDistanceArgNames RbfArgNames{"AKnowledgeOffsets", "AKnowledge", "AKnowledgeWeighs", "AFeatures",
                                      "ANumFeatures",      "AWeighs",    "ANumWeighs"};

const char* const PredictEnding = "  if( aDistance < AInfluenceFields[g] ) ADistance[g] = aDistance;\n"
                                  "  else ADistance[g] = AMaxDouble;\n";
const char* const TrainEnding = "  if( aDistance < AInfluenceFields[g] ) {\n"
                                "    if( AClasses[g] != AClass ) { AInfluenceFields[g] = aDistance; ADistance[g] = aDistance; }\n"
                                "    else ADistance[g] = AMaxInfluenceField;\n"
                                "  }\n"
                                "  else ADistance[g] = AMaxDouble;\n";

String RbfKernel(const char* APlaceholder, const String& AParameters, bool AWeightedFeatures, bool AWeightedTraining,
                 bool ATrain) {
  return String("__kernel void ") + APlaceholder + "( " + AParameters + " )\n{\n" +
         KRDistanceText(RbfArgNames, AWeightedFeatures, AWeightedTraining) + (ATrain ? TrainEnding : PredictEnding) +
         "}\n";
}

// The kernel template: predict, train, predict and train weighted training,
// predict and train weighted features, predict and train both.
const String& RbfKernelTemplate() {
  const String features = "__global <[double]>* AFeatures, uint ANumFeatures, ";
  const String knowledge = "__global <[double]>* AKnowledge, __global uint* AKnowledgeOffsets, ";
  const String weights = "__global <[double]>* AWeighs, uint ANumWeighs, ";
  const String fields = "__global <[doublefix]>* AInfluenceFields, __global <[doublefix]>* ADistance, "
                        "<[doublefix]> AMaxDouble";
  const String train = ", __global <[doublefix]>* AClasses, <[doublefix]> AClass, <[doublefix]> AMaxInfluenceField";
  const String knowledgeWeights = ", __global <[double]>* AKnowledgeWeighs";
  static const String text =
      RbfKernel("<[PredictKernel]>", features + knowledge + fields, false, false, false) +
      RbfKernel("<[TrainKernel]>", features + knowledge + fields + train, false, false, true) +
      RbfKernel("<[PredictWeightedKnowledgeKernel]>", features + knowledge + fields + knowledgeWeights, false, true,
                false) +
      RbfKernel("<[TrainWeightedKnowledgeKernel]>", features + knowledge + fields + train + knowledgeWeights, false,
                true, true) +
      RbfKernel("<[PredictWeightedFeaturesKernel]>", features + weights + knowledge + fields, true, false, false) +
      RbfKernel("<[TrainWeightedFeaturesKernel]>", features + knowledge + weights + fields + train, true, false, true) +
      RbfKernel("<[PredictWeightedKnowledgeWeightedFeaturesKernel]>",
                features + weights + knowledge + fields + knowledgeWeights, true, true, false) +
      RbfKernel("<[TrainWeightedKnowledgeWeightedFeaturesKernel]>",
                features + weights + knowledge + fields + train + knowledgeWeights, true, true, true);
  return text;
}

constexpr double MaxFloat = 3.4028234663852886e38;

} // namespace

String KRRbfProgramText(bool ADouble) {
  TKRProgramTexts texts;
  texts.Common = "<[double]> _sqr( <[double]> x ) { return x * x; }\n";
  texts.Kernels = RbfKernelTemplate();
  texts.PragmaEnd = "\r\n";
  texts.PragmaOnKernels = false;
  texts.CorrectWeight = "aWeight /= 255;";
  texts.DoubleCorrectWeight = "aWeight /= 255 * 255;";
  texts.KernelNames = {{"<[TrainKernel]>", keTrainKernel},
                       {"<[TrainWeightedFeaturesKernel]>", keTrainWeightedFeaturesKernel},
                       {"<[TrainWeightedKnowledgeKernel]>", keTrainWeightedTrainingKernel},
                       {"<[TrainWeightedKnowledgeWeightedFeaturesKernel]>",
                        keTrainWeightedFeaturesWeightedTrainingKernel},
                       {"<[PredictKernel]>", kePredictKernel},
                       {"<[PredictWeightedFeaturesKernel]>", kePredictWeightedFeaturesKernel},
                       {"<[PredictWeightedKnowledgeKernel]>", kePredictWeightedTrainingKernel},
                       {"<[PredictWeightedKnowledgeWeightedFeaturesKernel]>",
                        kePredictWeightedFeaturesWeightedTrainingKernel}};
  return KRAssembleProgram(texts, ADouble, RbfKernelName);
}

struct TKRRadialBasisFunctionNetwork::TDevice {
  TDevice(const Ref<IOCLContext>& AContext, bool ADouble)
      : Program(AContext, ADouble, KRRbfProgramText(ADouble), 8, RbfKernelName) {}
  void Flush() {
    InfluenceFieldsBuffer = nullptr;
    DistancesBuffer = nullptr;
    DoublePopulated = BytePopulated = false;
    KnowledgeSize = 0;
  }
  TKROpenCLProgram Program;
  // Its presence: offsets, classes, fields and distances are bound everywhere.
  Ref<IOCLBuffer> InfluenceFieldsBuffer;
  Ref<IOCLBuffer> DistancesBuffer;
  bool DoublePopulated = false;
  bool BytePopulated = false;
  uint64_t KnowledgeSize = 0;
};

std::shared_ptr<TKRRadialBasisFunctionNetwork::TDevice> TKRRadialBasisFunctionNetwork::Device() {
  std::lock_guard guard(FEngineMutex);
  if (!FContext) return nullptr;
  if (!FDevice) {
    try {
      FDevice = std::make_shared<TDevice>(FContext, KRDoublePresission(FPlatform));
    } catch (...) {
      // Nothing half-built is kept: the next step asks the engines again.
      FContext = nullptr;
      FPlatform = nullptr;
      throw;
    }
  }
  return FDevice;
}

bool TKRRadialBasisFunctionNetwork::PassesOnDevice() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  PopupateExecutors();
  return !FNeurons.GetHasMixedDistance() && Device() != nullptr;
}

template <class TV>
bool TKRRadialBasisFunctionNetwork::ComputeOpenCL(TDevice& ADevice, const TV* AFeatures, int32_t ASize,
                                                  const TV* AWeights, int32_t AWeightsSize, bool ATraining,
                                                  double ACategory, std::vector<double>& ASlots, double& ANoHit) {
  constexpr bool bytes = std::is_same_v<TV, uint8_t>;
  constexpr TKernelsDataEnum data = bytes ? kdeByte : kdeDouble;
  if (bytes && FNeurons.GetNeuronsType() != ntByte) return false;
  TKROpenCLProgram& program = ADevice.Program;
  const size_t count = size_t(FNeurons.Count());
  const bool weighted = FNeurons.GetIsWeighted();
  if (!program.DoublePresission()) ANoHit = MaxFloat;
  // CheckParams: the list-wide buffers.
  if (!ADevice.InfluenceFieldsBuffer) {
    std::vector<uint32_t> offsets(count + 1);
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
      offsets[i] = uint32_t(total);
      total += uint64_t(std::max(0, FNeurons.Items(int32_t(i))->StoredVector().Size));
    }
    // No values at all: no kernel runs, no neuron fires.
    if (total == 0) {
      ASlots.assign(count, ANoHit);
      return true;
    }
    offsets[count] = uint32_t(total);
    std::vector<double> fields(count), classes(count);
    for (size_t i = 0; i < count; ++i) {
      fields[i] = FNeurons.Items(int32_t(i))->Field();
      classes[i] = FNeurons.Items(int32_t(i))->StoredCategory();
    }
    std::vector<uint8_t> fieldBlock = program.RealBlock(fields.data(), count);
    const std::vector<uint8_t> classBlock = program.RealBlock(classes.data(), count);
    ADevice.KnowledgeSize = total;
    ADevice.InfluenceFieldsBuffer =
        program.Context()->CreateBuffer({omfReadWrite, omfCopyHostPtr}, fieldBlock.size(), fieldBlock.data());
    program.SetKernelReal({kdeDouble, kdeByte}, "AMaxDouble",
                          program.DoublePresission() ? std::numeric_limits<double>::max() : MaxFloat);
    ADevice.DistancesBuffer = program.Context()->CreateBuffer({omfWriteOnly}, count * program.RealSize());
    program.SetKernelBuffer({kdeDouble, kdeByte}, "AInfluenceFields", ADevice.InfluenceFieldsBuffer);
    program.SetKernelBuffer({kdeDouble, kdeByte}, "ADistance", ADevice.DistancesBuffer);
    program.SetKernelBuffer({kdeDouble, kdeByte}, "AClasses", program.ReadOnly(classBlock.data(), classBlock.size()));
    program.SetKernelBuffer({kdeDouble, kdeByte}, "AKnowledgeOffsets",
                            program.ReadOnly(offsets.data(), offsets.size() * 4));
    ADevice.DoublePopulated = ADevice.BytePopulated = false;
  }
  // CheckDoubleParams or CheckByteParams: the knowledge of the data kind.
  bool& populated = bytes ? ADevice.BytePopulated : ADevice.DoublePopulated;
  if (!populated) {
    std::vector<uint8_t> knowledge, knowledgeWeights;
    std::vector<double> values, weights;
    for (size_t n = 0; n < count; ++n) {
      TKRRadialBasisFunctionNeuron* neuron = FNeurons.Items(int32_t(n));
      if constexpr (bytes) {
        const TKRStoredVector s = neuron->StoredVector();
        knowledge.insert(knowledge.end(), s.Bytes, s.Bytes + s.Size);
        if (weighted) {
          const Ref<IWYBlockBuffer> w = neuron->GetByteWeightsData();
          knowledgeWeights.insert(knowledgeWeights.end(), w->Read(), w->Read() + w->GetSize());
        }
      } else {
        const Ref<IWYRealBuffer> v = neuron->GetRealData();
        values.insert(values.end(), v->Read(), v->Read() + v->GetSize());
        if (weighted) {
          const Ref<IWYRealBuffer> w = neuron->GetRealWeightsData();
          weights.insert(weights.end(), w->Read(), w->Read() + w->GetSize());
        }
      }
    }
    if constexpr (!bytes) {
      knowledge = program.RealBlock(values.data(), values.size());
      knowledgeWeights = program.RealBlock(weights.data(), weights.size());
    }
    program.SetKernelBuffer({data}, "AKnowledge", program.ReadOnly(knowledge.data(), knowledge.size()));
    if (weighted)
      program.SetKernelBuffer({data}, "AKnowledgeWeighs",
                              program.ReadOnly(knowledgeWeights.data(), knowledgeWeights.size()));
    populated = true;
  }
  const int32_t kind = (ATraining ? keTrainKernel : kePredictKernel) + (AWeights ? 1 : 0) + (weighted ? 2 : 0);
  const Ref<IOCLKernel>& kernel = program.Kernel(data, kind, FNeurons.GetDistanceFunction());
  auto block = [&](const TV* AValues, int32_t ACount) {
    if constexpr (bytes) return std::vector<uint8_t>(AValues, AValues + std::max(0, ACount));
    else return program.RealBlock(AValues, size_t(std::max(0, ACount)));
  };
  const std::vector<uint8_t> features = block(AFeatures, ASize);
  kernel->SetArg("AFeatures", program.ReadOnly(features.data(), features.size()));
  kernel->SetValue("ANumFeatures", uint32_t(std::max(0, ASize)));
  if (AWeights) {
    const std::vector<uint8_t> featureWeights = block(AWeights, AWeightsSize);
    kernel->SetArg("AWeighs", program.ReadOnly(featureWeights.data(), featureWeights.size()));
    kernel->SetValue("ANumWeighs", uint32_t(std::max(0, AWeightsSize)));
  }
  if (ATraining) {
    program.SetReal(kernel, "AClass", ACategory);
    program.SetReal(kernel, "AMaxInfluenceField", MaxInfluenceField());
  }
  program.Queue()->EnqueueKernel(kernel, {count});
  ASlots.resize(count);
  program.ReadReals(ADevice.DistancesBuffer, count, ASlots.data());
  if (ATraining) {
    std::vector<double> fields(count);
    program.ReadReals(ADevice.InfluenceFieldsBuffer, count, fields.data());
    for (size_t i = 0; i < count; ++i) FNeurons.Items(int32_t(i))->Field() = fields[i];
  }
  return true;
}

Ref<IExecutor> TKRRadialBasisFunctionNetwork::CurrentExecutor() {
  std::lock_guard guard(FEngineMutex);
  return FExecutor;
}

void TKRRadialBasisFunctionNetwork::StreamStart() {
  TBase::StreamStart();
  PopupateExecutors();
}

void TKRRadialBasisFunctionNetwork::FlushCache() {
  FNeurons.FlushCache();
  std::lock_guard guard(FEngineMutex);
  if (FDevice) FDevice->Flush();
}

void TKRRadialBasisFunctionNetwork::Clear() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FNeurons.Clear();
  FlushCache();
}

bool TKRRadialBasisFunctionNetwork::HasTraining() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  return FNeurons.Count() > 0;
}

bool TKRRadialBasisFunctionNetwork::HoldsByteSamples() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  return FNeurons.GetNeuronsType() == ntByte;
}

template <class TV>
std::vector<double> TKRRadialBasisFunctionNetwork::Pass(const TV* AFeatures, int32_t ASize, const TV* AWeights,
                                                        int32_t AWeightsSize, bool ATraining, double ACategory,
                                                        double& ANoHit) {
  const int32_t count = FNeurons.Count();
  ANoHit = NoHit;
  std::vector<double> slots(size_t(count), NoHit);
  PopupateExecutors();
  if (!FNeurons.GetHasMixedDistance())
    if (std::shared_ptr<TDevice> device = Device())
      if (ComputeOpenCL<TV>(*device, AFeatures, ASize, AWeights, AWeightsSize, ATraining, ACategory, slots, ANoHit))
        return slots;
  Ref<IExecutor> executor = CurrentExecutor();
  if (!executor) executor = Ref<IExecutor>(TDirectExecutor::Create());
  const TKRCustomDistanceEvent custom = OnCustomDistance();
  const double maxField = MaxInfluenceField();
  KRExecuteChunks(executor, count, 1001, TProc<int32_t, int32_t>([&](int32_t AStart, int32_t AEnd) {
                    for (int32_t i = AStart; i < AEnd; ++i) {
                      TKRRadialBasisFunctionNeuron* n = FNeurons.Item(i)->GetInstance();
                      const double d = AWeights ? n->CalculateDistance(AFeatures, ASize, AWeights, AWeightsSize, custom)
                                                : n->CalculateDistance(AFeatures, ASize, custom);
                      double& field = n->Field();
                      if (d >= field) continue;
                      if (!ATraining) slots[size_t(i)] = d;
                      else if (n->StoredCategory() == ACategory) slots[size_t(i)] = maxField;
                      else slots[size_t(i)] = field = d;
                    }
                  }));
  return slots;
}

template <class TV>
void TKRRadialBasisFunctionNetwork::TrainSample(const TV* AFeatures, int32_t ASize, double ACategory,
                                                const TProc<double>& ACommit) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  const bool background = FBackground->Enabled() && FBackground->Category() == ACategory;
  const double maxField = MaxInfluenceField();
  // Every new neuron changes the neurons: the device copy goes.
  auto commit = [&](double AField) {
    ACommit(AField);
    FlushCache();
  };
  if (FNeurons.Count() == 0) {
    if (!background) commit(maxField);
    return;
  }
  double noHit = NoHit;
  const std::vector<double> slots = Pass<TV>(AFeatures, ASize, nullptr, 0, true, ACategory, noHit);
  if (background) return;
  const double m = *std::min_element(slots.begin(), slots.end());
  if (m == noHit) {
    commit(maxField);
    return;
  }
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] < noHit && FNeurons.Item(int32_t(i))->GetInstance()->StoredCategory() != ACategory) {
      commit(std::max(MinInfluenceField(), std::min(maxField, m)));
      return;
    }
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYRealBuffer>& AFeatures, double ACategory) {
  TrainSample<double>(AFeatures->Read(), int32_t(AFeatures->GetSize()), ACategory,
                      TProc<double>([&](double AField) {
                        FNeurons.Add(Ref<IKRRadialBasisFunctionNeuron>(TKRRadialBasisFunctionRealNeuron::Create(
                            FLock, AFeatures, ACategory, AField, DistanceFunction())));
                      }));
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AFeatureWeights,
                                          double ACategory) {
  TrainSample<double>(AFeatures->Read(), int32_t(AFeatures->GetSize()), ACategory,
                      TProc<double>([&](double AField) {
                        FNeurons.Add(Ref<IKRRadialBasisFunctionNeuron>(TKRRadialBasisFunctionWeightedRealNeuron::Create(
                            FLock, AFeatures, AFeatureWeights, ACategory, AField, DistanceFunction())));
                      }));
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYBlockBuffer>& AFeatures, double ACategory) {
  if (!HoldsByteSamples()) {
    Train(KRBytesAsReals(AFeatures, 1.0), ACategory);
    return;
  }
  TrainSample<uint8_t>(AFeatures->Read(), int32_t(AFeatures->GetSize()), ACategory,
                       TProc<double>([&](double AField) {
                         FNeurons.Add(Ref<IKRRadialBasisFunctionNeuron>(TKRRadialBasisFunctionByteNeuron::Create(
                             FLock, AFeatures, ACategory, AField, DistanceFunction())));
                       }));
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYBlockBuffer>& AFeatures,
                                          const Ref<IWYBlockBuffer>& AFeatureWeights, double ACategory) {
  if (!HoldsByteSamples()) {
    Train(KRBytesAsReals(AFeatures, 1.0), KRBytesAsReals(AFeatureWeights, 255.0), ACategory);
    return;
  }
  TrainSample<uint8_t>(AFeatures->Read(), int32_t(AFeatures->GetSize()), ACategory,
                       TProc<double>([&](double AField) {
                         FNeurons.Add(Ref<IKRRadialBasisFunctionNeuron>(TKRRadialBasisFunctionWeightedByteNeuron::Create(
                             FLock, AFeatures, AFeatureWeights, ACategory, AField, DistanceFunction())));
                       }));
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYRealBufferArray>& ATraingFeatures,
                                          const Ref<IWYRealBuffer>& AResposes, bool AUpdate) {
  Train(ATraingFeatures, nullptr, AResposes, AUpdate);
}

void TKRRadialBasisFunctionNetwork::Train(const Ref<IWYRealBufferArray>& ATraingFeatures,
                                          const Ref<IWYRealBufferArray>& AFeatureWeights,
                                          const Ref<IWYRealBuffer>& AResposes, bool AUpdate) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  if (!AUpdate) Clear();
  const int32_t n = std::min(ATraingFeatures ? ATraingFeatures->GetCount() : 0,
                             AResposes ? int32_t(AResposes->GetSize()) : 0);
  const int32_t w = AFeatureWeights ? AFeatureWeights->GetCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i < w) Train(ATraingFeatures->GetItem(i), AFeatureWeights->GetItem(i), AResposes->GetItem(i));
    else Train(ATraingFeatures->GetItem(i), AResposes->GetItem(i));
  }
}

// ---------------------------------------------------------------------------
// Classification

void TKRRadialBasisFunctionNetwork::Predict(const Ref<IWYRealBuffer>& AFeatures,
                                            const Ref<IWYRealBuffer>& AFeatureWeights) {
  PredictSampleForm(AFeatures, AFeatureWeights);
}

void TKRRadialBasisFunctionNetwork::Predict(const Ref<IWYBlockBuffer>& AFeatures) { PredictSampleForm(AFeatures); }

void TKRRadialBasisFunctionNetwork::Predict(const Ref<IWYBlockBuffer>& AFeatures,
                                            const Ref<IWYBlockBuffer>& AFeatureWeights) {
  PredictSampleForm(AFeatures, AFeatureWeights);
}

void TKRRadialBasisFunctionNetwork::FilterPump(const Ref<IRZNotifyOperation>& AOperation) {
  PumpSampleForms(AOperation);
}

void TKRRadialBasisFunctionNetwork::IntProcess(const Ref<IWYRealBuffer>& AFeatures) {
  Classify<double>(AFeatures->Read(), int32_t(AFeatures->GetSize()), nullptr, 0, AFeatures);
}

void TKRRadialBasisFunctionNetwork::IntProcessByte(const Ref<IWYBlockBuffer>& AFeatures) {
  Classify<uint8_t>(AFeatures->Read(), int32_t(AFeatures->GetSize()), nullptr, 0, KRBytesAsReals(AFeatures, 1.0));
}

void TKRRadialBasisFunctionNetwork::IntProcessRealWeights(const Ref<IWYRealBuffer>& AFeatures,
                                                          const Ref<IWYRealBuffer>& AFeatureWeights) {
  static const double none = 0;
  Classify<double>(AFeatures->Read(), int32_t(AFeatures->GetSize()), AFeatureWeights ? AFeatureWeights->Read() : &none,
                   AFeatureWeights ? int32_t(AFeatureWeights->GetSize()) : 0, AFeatures);
}

void TKRRadialBasisFunctionNetwork::IntProcessByteWeights(const Ref<IWYBlockBuffer>& AFeatures,
                                                          const Ref<IWYBlockBuffer>& AFeatureWeights) {
  static const uint8_t none = 0;
  Classify<uint8_t>(AFeatures->Read(), int32_t(AFeatures->GetSize()),
                    AFeatureWeights ? AFeatureWeights->Read() : &none,
                    AFeatureWeights ? int32_t(AFeatureWeights->GetSize()) : 0, KRBytesAsReals(AFeatures, 1.0));
}

template <class TV>
void TKRRadialBasisFunctionNetwork::Classify(const TV* AFeatures, int32_t ASize, const TV* AWeights,
                                             int32_t AWeightsSize, const Ref<IWYRealBuffer>& AReported) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  if (!hold) return;
  Ref<TKRRadialBasisFunctionResult> result(TKRRadialBasisFunctionResult::Create());
  if (FNeurons.Count() > 0) {
    double noHit = NoHit;
    const std::vector<double> slots = Pass<TV>(AFeatures, ASize, AWeights, AWeightsSize, false, 0, noHit);
    const double m = *std::min_element(slots.begin(), slots.end());
    if (m < noHit)
      for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == m)
          result->Add(Ref<IKRRadialBasisFunctionNeuronResult>(
              TKRRadialBasisFunctionNeuronResult::Create(FNeurons.Item(int32_t(i)), m)));
  }
  if (OnResult())
    QueueResult(Ref<IKRClassifierResult<TKRRadialBasisFunctionResult>>(result.Get()), AReported,
                TProc<TResultPair>([this](TResultPair APair) {
                  if (TKRRadialBasisFunctionResultEvent event = OnResult())
                    event(this, APair->GetFeatures(), APair->GetResult()->GetInstance());
                }));
  if (result->GetCount() > 0) FClassOutputPin->Send(result->GetItem(0)->Neuron()->Category());
}

// ---------------------------------------------------------------------------
// The section

void TKRRadialBasisFunctionNetwork::WriteTrainedData(TWriter* AWriter) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  AWriter->WriteListBegin();
  for (int32_t i = 0; i < FNeurons.Count(); ++i) FNeurons.Items(i)->WriteTrainedData(AWriter);
  AWriter->WriteListEnd();
}

void TKRRadialBasisFunctionNetwork::ReadTrainedData(TReader* AReader) {
  TKRRadialBasisFunctionNeurons read;
  AReader->ReadListBegin();
  while (!AReader->EndOfList()) read.Add(TKRRadialBasisFunctionNeuron::CreateFromReader(FLock, AReader));
  AReader->ReadListEnd();
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FNeurons = std::move(read);
  FlushCache();
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// The unit's start-up registers the neuron classes; its finalisation forgets
// what this module registered.
struct TUnitRegistration {
  TUnitRegistration() {
    RegisterRadialBasisFunctionNeuronType<TKRRadialBasisFunctionRealNeuron>();
    RegisterRadialBasisFunctionNeuronType<TKRRadialBasisFunctionByteNeuron>();
    RegisterRadialBasisFunctionNeuronType<TKRRadialBasisFunctionWeightedRealNeuron>();
    RegisterRadialBasisFunctionNeuronType<TKRRadialBasisFunctionWeightedByteNeuron>();
  }
  ~TUnitRegistration() {
    TKRRadialBasisFunctionNeuronFactory::ModuleUnloaded(
        FindHInstance(reinterpret_cast<const void*>(&KRRadialBasisFunctionNetwork::RegisterPkg)));
  }
} GUnitRegistration;

} // namespace

KV_REGISTER_PKG(KRRadialBasisFunctionNetwork::RegisterPkg)
void KRRadialBasisFunctionNetwork::RegisterPkg() {
  RegisterComponents({TKRRadialBasisFunctionNetwork::ClassInfo()});
}

} // namespace Korvane
