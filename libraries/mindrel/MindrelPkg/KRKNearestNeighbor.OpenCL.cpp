// The k-nearest-neighbour search's OpenCL path: the kernels' program text,
// the device state of a component (its program and the neighbours' store)
// and the distance pass on the device, for double and byte features; the
// cache flush and the clear that drop the device's copy of the store. The
// component and its searches on the processor are in KRKNearestNeighbor.cpp,
// the stored samples in KRKNearestNeighbor.Samples.cpp.
#include <algorithm>
#include <cstring>

#include "KRKNearestNeighbor.h"
#include "KROpenCL.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// The OpenCL path

namespace {

// Flattens the stored neurons into device buffers, measures each one against a request in one
// kernel run, ranks the distances in a second run and copies the nearest records back.
// SearchesOnDevice decides whether a store qualifies and Device builds the shared TDevice on first
// need. ComputeOpenCL then uploads whatever the TDevice does not hold yet and binds the request's
// features and weights for each search. The uploaded store stays bound between searches, so a
// change to the neurons must be followed by FlushCache or later searches compare against the old
// samples.
enum TKnnKernelsEnum : int32_t {
  keKnnPredictKernel,
  keKnnPredictWeightedFeaturesKernel,
  keKnnPredictWeightedTrainingKernel,
  keKnnPredictWeightedFeaturesWeightedTrainingKernel
};

// AKind indexes the prefixes, so their order must follow TKnnKernelsEnum. The program assembly and
// the TKROpenCLProgram constructor both receive this function, which keeps the names in the text
// and the names looked up the same. The odd spellings are part of those names.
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
    // Not-a-number distances after every number, among themselves in store order.
    if( ( !isnan( o ) && ( isnan( v ) || o < v ) ) || ( ( o == v || ( isnan( o ) && isnan( v ) ) ) && i < g ) ) ++place;
  }
  __global uchar* r = ASRs + place * ( sizeof( <[double]> ) + 12 );
  uint words[3] = { ANIx[g], AClasses[2 * g], AClasses[2 * g + 1] };
  _put( r, ( const uchar* )&v, sizeof( <[double]> ) );
  _put( r + sizeof( <[double]> ), ( const uchar* )words, 12 );
}
)CL";

// These names tie three places together: the parameter lists in KnnPredictTemplate, the generated
// distance text, and the SetArg, SetValue and SetKernelBuffer calls in ComputeOpenCL. Renaming one
// means renaming it in all three.
const TKRDistanceArgNames KnnArgNames{"AKOff", "AKg", "AKWg", "AFeatures", "ANFs", "AWg", "ANWg"};

// The text from KRDistanceText has to leave g and aDistance declared, because the closing lines
// appended here store the result through them.
String KnnKernel(const char* APlaceholder, const char* AParameters, bool AWeightedFeatures, bool AWeightedTraining) {
  return String("__kernel void ") + APlaceholder + "( " + AParameters + " )\n{\n" +
         KRDistanceText(KnnArgNames, AWeightedFeatures, AWeightedTraining) +
         "  AUnsortedResults[g] = aDistance;\n}\n";
}

// The predict template: plain, weighted training, weighted features, both.
const String& KnnPredictTemplate() {
  // Built once, on the first call, and shared afterwards. The parameter lists differ only in the
  // weight arguments AWg, ANWg and AKWg, and ComputeOpenCL sets those only when the chosen kernel
  // has them.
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
  // A byte weight of 255 means full weight, so one factor is divided by 255 and a product of two
  // by 255 * 255. A weight of 51 alone gives 0.2; 51 times 255 is 13005, and divided by 65025 it
  // is 0.2 again.
  texts.CorrectWeight = "aWeight /= 255.0f;";
  texts.DoubleCorrectWeight = "aWeight /= 255.0f * 255.0f;";
  texts.CommonNames = {{"<[SortKernel]>", "sort_double"}};
  // Placeholders are matched to kinds by name here, since the template lists the weighted training
  // kernel before the weighted features kernel while the enum has them the other way round.
  texts.KernelNames = {{"<[PredictKernel]>", keKnnPredictKernel},
                       {"<[PredictWightedFeaturesKernel]>", keKnnPredictWeightedFeaturesKernel},
                       {"<[PredictWightedKnowledgeKernel]>", keKnnPredictWeightedTrainingKernel},
                       {"<[PredictWightedFeaturesWightedKnowledgeKernel]>",
                        keKnnPredictWeightedFeaturesWeightedTrainingKernel}};
  return KRAssembleProgram(texts, ADouble, KnnKernelName);
}

struct TKRKNearestNeighbor::TDevice {
  TDevice(const Ref<IOCLContext>& AContext, bool ADouble)
      : Program(AContext, ADouble, KRKnnProgramText(ADouble), 4, KnnKernelName),
        SortDoubleKernel(Program.Program()->CreateKernel("sort_double")) {}
  // Drops the bindings but keeps the built program and kernels, so the next search only uploads
  // the store again.
  void Flush() {
    SortedGPUBuffer = nullptr;
    Populated[kdeDouble] = Populated[kdeByte] = false;
  }
  TKROpenCLProgram Program;
  // Must stay declared after Program: members are initialised in declaration order and this kernel
  // is created from that program.
  Ref<IOCLKernel> SortDoubleKernel;
  // Its presence: offsets, categories and the result buffers are bound.
  Ref<IOCLBuffer> SortedGPUBuffer;
  // The knowledge of a data kind is bound on its kernels.
  bool Populated[2] = {false, false};
};

// Answers null when there is no context, a custom distance handler is set or an earlier build
// failed. The handler is read before FEngineMutex is taken, so that getter does not run under the
// mutex. The shared pointer keeps the device state alive for a running search even if FDevice is
// replaced meanwhile.
std::shared_ptr<TKRKNearestNeighbor::TDevice> TKRKNearestNeighbor::Device() {
  const bool custom = bool(OnCustomDistance());
  std::lock_guard guard(FEngineMutex);
  if (!FContext || custom || FDeviceFailed) return nullptr;
  if (!FDevice) {
    try {
      FDevice = std::make_shared<TDevice>(FContext, KRDoublePresission(FPlatform));
    } catch (...) {
      // Raised once: these engines search on the processor from now on, and
      // only a change of Processing builds again.
      FDeviceFailed = true;
      throw;
    }
  }
  return FDevice;
}

// The write lock is needed because GetHasMixedDistance may fill its cached answer. Mixed norms are
// turned away since one kernel, and so one norm, serves the whole store. Device() comes last so
// that the program is built only once every other condition holds.
bool TKRKNearestNeighbor::SearchesOnDevice() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  PopupateExecutors();
  return !OnCustomDistance() && !FNeurons.GetHasMixedDistance() && KRFitsDeviceOffsets(KRStoredValueCount(FNeurons)) &&
         Device() != nullptr;
}

// Returns false when the device cannot take the request (byte features over a store with real
// samples, or too many values), and true otherwise. With an empty store or no values it returns
// true and leaves ANearest as it was passed. It takes no lock although it changes ADevice, kernel
// arguments and the cached summaries of FNeurons, so the caller must keep other threads off them.
template <class TV>
bool TKRKNearestNeighbor::ComputeOpenCL(TDevice& ADevice, const TV* AFeatures, int32_t ASize, const TV* AWeights,
                                        int32_t AWeightsSize, std::vector<TDistanceItem>& ANearest) {
  constexpr bool bytes = std::is_same_v<TV, uint8_t>;
  constexpr TKernelsDataEnum data = bytes ? kdeByte : kdeDouble;
  // A real sample has a null Bytes pointer, which the byte upload below would read through. The
  // double path takes both kinds.
  if (bytes && FNeurons.GetNeuronsType() != ntByte) return false;
  TKROpenCLProgram& program = ADevice.Program;
  const size_t count = size_t(FNeurons.Count());
  const bool weighted = FNeurons.GetIsWeighted();
  const size_t real = program.RealSize();
  // A record is the distance, a 4-byte store position and an 8-byte category: 20 bytes with 8-byte
  // reals, 16 with 4-byte ones. The sort kernel uses the same stride, so both must change
  // together.
  const size_t record = real + 12;
  if (count == 0) return true;
  // Running starts of the samples in the flattened values, with the total as a closing entry:
  // sizes 3, 0 and 2 give 0, 3, 3, 5. The sum is kept in 64 bits so that it cannot wrap before the
  // range check, and a failed check returns before the narrowed offsets are uploaded.
  std::vector<uint32_t> offsets(count + 1);
  uint64_t total = 0;
  for (size_t p = 0; p < count; ++p) {
    offsets[p] = uint32_t(total);
    total += uint64_t(std::max(0, FNeurons.Items(int32_t(p))->StoredVector().Size));
  }
  // No values at all: nothing to compare, no neighbours.
  if (total == 0) return true;
  if (!KRFitsDeviceOffsets(total)) return false;
  offsets[count] = uint32_t(total);
  if (!ADevice.SortedGPUBuffer) {
    std::vector<uint32_t> classes(2 * count), index(count);
    for (size_t p = 0; p < count; ++p) {
      const double category = FNeurons.Items(int32_t(p))->StoredCategory();
      // The category travels as two 32-bit words holding its exact bits, so it comes back
      // unchanged even when the device computes in 4-byte reals.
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
    // Assigned only after every binding succeeded. If one of them raises, the pointer stays null
    // and the next search starts this block again.
    ADevice.SortedGPUBuffer = sorted;
    ADevice.Populated[kdeDouble] = ADevice.Populated[kdeByte] = false;
  }
  // Byte and double searches have separate kernels and separate copies of the store, each uploaded
  // when its kind is first searched.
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
          // Byte features become reals at their own scale (200 stays 200.0), whereas byte weights
          // are divided by 255 here. The byte path uploads the weights raw.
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
    // Set last, so a failed upload is tried again by the next search.
    ADevice.Populated[data] = true;
  }
  // The enum values add up: 0 is plain, 1 adds request weights, 2 adds stored weights, and 1 + 2 =
  // 3 selects the kernel with both.
  const int32_t kind = (AWeights ? keKnnPredictWeightedFeaturesKernel : keKnnPredictKernel) +
                       (weighted ? keKnnPredictWeightedTrainingKernel : 0);
  // The first neuron's norm stands for all, which holds only because SearchesOnDevice refuses
  // stores with mixed norms.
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
  // One work item per stored sample, so the global id is the sample's store position.
  program.Queue()->EnqueueKernel(kernel, {count});
  // The sort reads what this run writes, so all distances must be finished before it is queued.
  program.Queue()->Finish();
  // Ties are placed by store order, so each record gets a place of its own: distances 5, 2, 5 go
  // to places 1, 0, 2.
  program.Queue()->EnqueueKernel(ADevice.SortDoubleKernel, {count});
  std::vector<uint8_t> records(count * record);
  program.Queue()->ReadBuffer(ADevice.SortedGPUBuffer, true, 0, records.size(), records.data());
  const size_t keep = std::min(count, size_t(K()));
  ANearest.resize(keep);
  for (size_t r = 0; r < keep; ++r) {
    const uint8_t* at = records.data() + r * record;
    TDistanceItem& item = ANearest[r];
    // The fields are copied out bytewise because records are packed: with a 20-byte stride the
    // second distance starts at byte 20, which is not aligned for a double.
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

// Adding to FNeurons resets only the summaries kept there; the device's copy is dropped only
// through this call. FEngineMutex guards FDevice against a concurrent Device().
void TKRKNearestNeighbor::FlushCache() {
  FNeurons.FlushCache();
  std::lock_guard guard(FEngineMutex);
  if (FDevice) FDevice->Flush();
}

// FOutputLock is taken before FEngineMutex, the same order as in SearchesOnDevice. Reversing it in
// one place could deadlock the two.
void TKRKNearestNeighbor::Clear() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FNeurons.Clear();
  FlushCache();
}

// The two feature types the searches take (KRKNearestNeighbor.cpp calls them).
template bool TKRKNearestNeighbor::ComputeOpenCL<double>(TDevice&, const double*, int32_t, const double*, int32_t,
                                                         std::vector<TDistanceItem>&);
template bool TKRKNearestNeighbor::ComputeOpenCL<uint8_t>(TDevice&, const uint8_t*, int32_t, const uint8_t*, int32_t,
                                                          std::vector<TDistanceItem>&);

} // namespace Korvane
