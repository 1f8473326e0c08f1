// The radial basis function network's OpenCL steps: the kernels' program
// text, the device state of a network (its program and buffers) and the
// distance passes on the device, for double and byte features; the cache
// flush that drops the device's copy of the neurons. The component is in
// KRRadialBasisFunctionNetwork.cpp, the neurons in
// KRRadialBasisFunctionNetwork.Neurons.cpp.
#include <algorithm>
#include <limits>

#include "KROpenCL.h"
#include "KRRadialBasisFunctionNetwork.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// The OpenCL steps

namespace {

// The values are used in arithmetic: 1 adds weighted features, 2 adds weighted training and 4
// turns training into prediction. RbfKernelName and ComputeOpenCL both depend on this, and TDevice
// passes the count of 8.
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
  // The table follows the order of the enumeration's lower four values. Byte data, kind 6 and L2
  // give "predict_", "byte", middles[2] and "L2": "predict_byte_weighted_training_L2".
  static const char* const middles[] = {"_", "_weighted_features_", "_weighted_training_",
                                        "_weighted_features_weighted_training_"};
  return String(AKind >= kePredictKernel ? "predict_" : "train_") + KRDataWord(AData) + middles[AKind % 4] +
         KRNormWord(ANorm);
}

// These spellings must match the parameter lists in RbfKernelTemplate and the names bound in
// ComputeOpenCL, character by character.
const TKRDistanceArgNames RbfArgNames{"AKnowledgeOffsets", "AKnowledge", "AKnowledgeWeighs", "AFeatures",
                                      "ANumFeatures",      "AWeighs",    "ANumWeighs"};

// The comparison is strict, so a sample exactly on the edge of the field does not fire. A distance
// that is not a number fails it as well and yields AMaxDouble.
const char* const PredictEnding = "  if( aDistance < AInfluenceFields[g] ) ADistance[g] = aDistance;\n"
                                  "  else ADistance[g] = AMaxDouble;\n";
// Inside the field, a neuron of another class shrinks its field to the distance, while one of the
// same class reports AMaxInfluenceField. With field 5 and distance 3 the wrong neuron's field
// becomes 3, and the same sample no longer fires it, as 3 < 3 is false. Classes may be compared
// for equality because both sides were converted to the same real type.
const char* const TrainEnding = "  if( aDistance < AInfluenceFields[g] ) {\n"
                                "    if( AClasses[g] != AClass ) { AInfluenceFields[g] = aDistance; ADistance[g] = aDistance; }\n"
                                "    else ADistance[g] = AMaxInfluenceField;\n"
                                "  }\n"
                                "  else ADistance[g] = AMaxDouble;\n";

// The flags must agree with AParameters, since the distance text names the weight arguments
// whenever its flag is set. ComputeOpenCL binds by name, so the order of the parameters is free.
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
  // Fields and distances are "<[doublefix]>" and stay real in the byte variants, where the feature
  // and knowledge arrays become uchar.
  const String fields = "__global <[doublefix]>* AInfluenceFields, __global <[doublefix]>* ADistance, "
                        "<[doublefix]> AMaxDouble";
  const String train = ", __global <[doublefix]>* AClasses, <[doublefix]> AClass, <[doublefix]> AMaxInfluenceField";
  const String knowledgeWeights = ", __global <[double]>* AKnowledgeWeighs";
  // Built on the first call and kept, so the returned reference stays valid.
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

// The largest finite float, written as a double; it converts to float and back without change,
// which the largest double would not.
constexpr double MaxFloat = 3.4028234663852886e38;

} // namespace

String KRRbfProgramText(bool ADouble) {
  TKRProgramTexts texts;
  // In the common text the placeholder is R for byte kernels too, so an integer difference is
  // converted before it is squared: 200 - 250 = -50 gives 2500.
  texts.Common = "<[double]> _sqr( <[double]> x ) { return x * x; }\n";
  texts.Kernels = RbfKernelTemplate();
  texts.PragmaEnd = "\r\n";
  texts.PragmaOnKernels = false;
  // aWeight is real, so this is no integer division. Weights of 255 and 51 multiply to 13005, and
  // 13005 / 65025 = 0.2, the same as 1 * 0.2.
  texts.CorrectWeight = "aWeight /= 255;";
  texts.DoubleCorrectWeight = "aWeight /= 255 * 255;";
  // Pairs each placeholder of the template with its kind; a kernel added to the template needs an
  // entry here, or its placeholder stays in the source and the build fails. "WeightedKnowledge" in
  // the template is "WeightedTraining" in the kinds.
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

// The built program together with the device's copy of the neurons. The copy can be dropped and
// loaded again while the program stays built.
struct TKRRadialBasisFunctionNetwork::TDevice {
  TDevice(const Ref<IOCLContext>& AContext, bool ADouble)
      : Program(AContext, ADouble, KRRbfProgramText(ADouble), 8, RbfKernelName) {}
  void Flush() {
    // A null fields buffer is the sign by which ComputeOpenCL loads the list-wide buffers again.
    InfluenceFieldsBuffer = nullptr;
    DistancesBuffer = nullptr;
    DoublePopulated = BytePopulated = false;
    KnowledgeSize = 0;
  }
  TKROpenCLProgram Program;
  // Its presence: offsets, classes, fields and distances are bound everywhere.
  Ref<IOCLBuffer> InfluenceFieldsBuffer;
  Ref<IOCLBuffer> DistancesBuffer;
  // Kept apart for each data kind, because a byte network can be asked with doubles as well as
  // bytes and then holds both forms on the device.
  bool DoublePopulated = false;
  bool BytePopulated = false;
  uint64_t KnowledgeSize = 0;
};

std::shared_ptr<TKRRadialBasisFunctionNetwork::TDevice> TKRRadialBasisFunctionNetwork::Device() {
  // Held during the build as well, so two threads cannot both build the program.
  std::lock_guard guard(FEngineMutex);
  // Null tells the caller to pass on the processor. The shared pointer returned otherwise keeps
  // the device state alive for the caller even if FDevice is replaced meanwhile.
  if (!FContext || FDeviceFailed) return nullptr;
  if (!FDevice) {
    try {
      FDevice = std::make_shared<TDevice>(FContext, KRDoublePresission(FPlatform));
    } catch (...) {
      // Raised once: these engines pass on the processor from now on, and
      // only a change of Processing builds again.
      FDeviceFailed = true;
      throw;
    }
  }
  return FDevice;
}

bool TKRRadialBasisFunctionNetwork::PassesOnDevice() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  PopupateExecutors();
  // The kernels know only the three norms, and a pass runs one kernel with one norm over all
  // neurons, so custom and mixed distances are excluded. Device() stands last because it may build
  // the program, which is pointless if an earlier test fails.
  return !OnCustomDistance() && !FNeurons.GetHasMixedDistance() && KRFitsDeviceOffsets(KRStoredValueCount(FNeurons)) &&
         Device() != nullptr;
}

// Runs one pass over all neurons and fills ASlots with one result per neuron, in list order. False
// means nothing was computed and ANoHit is as the caller gave it; true means ANoHit is the value
// that marks a neuron that did not fire.
template <class TV>
bool TKRRadialBasisFunctionNetwork::ComputeOpenCL(TDevice& ADevice, const TV* AFeatures, int32_t ASize,
                                                  const TV* AWeights, int32_t AWeightsSize, bool ATraining,
                                                  double ACategory, std::vector<double>& ASlots, double& ANoHit) {
  constexpr bool bytes = std::is_same_v<TV, uint8_t>;
  constexpr TKernelsDataEnum data = bytes ? kdeByte : kdeDouble;
  // The byte kernels need stored bytes. The double path has no such test, as it asks the neurons
  // for their values as reals.
  if (bytes && FNeurons.GetNeuronsType() != ntByte) return false;
  TKROpenCLProgram& program = ADevice.Program;
  const size_t count = size_t(FNeurons.Count());
  const bool weighted = FNeurons.GetIsWeighted();
  const double processorNoHit = ANoHit;
  // Single-precision kernels can only report MaxFloat, so the caller's mark must change with them
  // or no slot would equal it.
  if (!program.DoublePresission()) ANoHit = MaxFloat;
  // CheckParams: the list-wide buffers.
  if (!ADevice.InfluenceFieldsBuffer) {
    std::vector<uint32_t> offsets(count + 1);
    uint64_t total = 0;
    // Sizes 3, 0 and 2 give offsets 0, 3, 3 and, after the loop, 5. The sum is kept in 64 bits, so
    // the test below sees the true total even where an offset was cut to 32 bits.
    for (size_t i = 0; i < count; ++i) {
      offsets[i] = uint32_t(total);
      total += uint64_t(std::max(0, FNeurons.Items(int32_t(i))->StoredVector().Size));
    }
    // No values at all: no kernel runs, no neuron fires.
    if (total == 0) {
      // Covers an empty list too, where ASlots becomes empty. No buffer is created, so the next
      // pass comes through here again.
      ASlots.assign(count, ANoHit);
      return true;
    }
    if (!KRFitsDeviceOffsets(total)) {
      // Undoes the change to MaxFloat before the pass goes back to the processor.
      ANoHit = processorNoHit;
      return false;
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
    // Read and write, because training kernels shrink the fields in place; the next pass on the
    // device then starts from the shrunk values.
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
    // The offsets index the knowledge buffers, so new offsets make both kinds load again.
    ADevice.DoublePopulated = ADevice.BytePopulated = false;
  }
  // CheckDoubleParams or CheckByteParams: the knowledge of the data kind.
  bool& populated = bytes ? ADevice.BytePopulated : ADevice.DoublePopulated;
  // Loaded at the first pass of this data kind and reused until a flush.
  if (!populated) {
    std::vector<uint8_t> knowledge, knowledgeWeights;
    std::vector<double> values, weights;
    for (size_t n = 0; n < count; ++n) {
      TKRRadialBasisFunctionNeuron* neuron = FNeurons.Items(int32_t(n));
      if constexpr (bytes) {
        const TKRStoredVector s = neuron->StoredVector();
        knowledge.insert(knowledge.end(), s.Bytes, s.Bytes + s.Size);
        if (weighted) {
          // In a weighted list every neuron must add as many weights as it has values, since the
          // kernel uses one offset for both arrays; a shorter block would shift the weights of all
          // later neurons.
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
    // Set only after binding, so a failure above leaves the kind unloaded and the next pass tries
    // again.
    populated = true;
  }
  // Prediction with feature weights on a weighted list gives 4 + 1 + 2 = 7,
  // kePredictWeightedFeaturesWeightedTrainingKernel.
  const int32_t kind = (ATraining ? keTrainKernel : kePredictKernel) + (AWeights ? 1 : 0) + (weighted ? 2 : 0);
  const Ref<IOCLKernel>& kernel = program.Kernel(data, kind, FNeurons.GetDistanceFunction());
  auto block = [&](const TV* AValues, int32_t ACount) {
    if constexpr (bytes) return std::vector<uint8_t>(AValues, AValues + std::max(0, ACount));
    else return program.RealBlock(AValues, size_t(std::max(0, ACount)));
  };
  // A negative size counts as 0. The buffer then holds a single unused byte, and ANumFeatures = 0
  // keeps the kernel from reading it.
  const std::vector<uint8_t> features = block(AFeatures, ASize);
  kernel->SetArg("AFeatures", program.ReadOnly(features.data(), features.size()));
  kernel->SetValue("ANumFeatures", uint32_t(std::max(0, ASize)));
  // A null pointer has already selected a kernel without these two arguments.
  if (AWeights) {
    const std::vector<uint8_t> featureWeights = block(AWeights, AWeightsSize);
    kernel->SetArg("AWeighs", program.ReadOnly(featureWeights.data(), featureWeights.size()));
    kernel->SetValue("ANumWeighs", uint32_t(std::max(0, AWeightsSize)));
  }
  // Only the training kernels declare these arguments.
  if (ATraining) {
    program.SetReal(kernel, "AClass", ACategory);
    program.SetReal(kernel, "AMaxInfluenceField", MaxInfluenceField());
  }
  // One work item per neuron, so slot i belongs to neuron i.
  program.Queue()->EnqueueKernel(kernel, {count});
  ASlots.resize(count);
  program.ReadReals(ADevice.DistancesBuffer, count, ASlots.data());
  if (ATraining) {
    std::vector<double> fields(count);
    program.ReadReals(ADevice.InfluenceFieldsBuffer, count, fields.data());
    // Brings the host's fields in line with the device. In single precision they come back
    // rounded, also where nothing shrank: 0.1 returns as about 0.1000000015.
    for (size_t i = 0; i < count; ++i) FNeurons.Items(int32_t(i))->Field() = fields[i];
  }
  return true;
}

void TKRRadialBasisFunctionNetwork::FlushCache() {
  FNeurons.FlushCache();
  // Needed after a change to the neurons: as long as the fields buffer exists, passes go on using
  // the loaded copy.
  DropDeviceCopy();
}

void TKRRadialBasisFunctionNetwork::DropDeviceCopy() {
  std::lock_guard guard(FEngineMutex);
  // Without a device there is nothing to drop, and none is built for it.
  if (FDevice) FDevice->Flush();
}

// The two feature types the passes take (KRRadialBasisFunctionNetwork.cpp calls them).
template bool TKRRadialBasisFunctionNetwork::ComputeOpenCL<double>(TDevice&, const double*, int32_t, const double*,
                                                                   int32_t, bool, double, std::vector<double>&,
                                                                   double&);
template bool TKRRadialBasisFunctionNetwork::ComputeOpenCL<uint8_t>(TDevice&, const uint8_t*, int32_t, const uint8_t*,
                                                                    int32_t, bool, double, std::vector<double>&,
                                                                    double&);

} // namespace Korvane
