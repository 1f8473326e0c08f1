// TKRKNearestNeighbor: the k-nearest-neighbours classifier. It keeps every
// training sample unchanged in its store (TKRKNearestNeighborNeurons) and
// classifies a sample by the K stored samples nearest to it (distances of
// KRBasicDistanceNeuronClassifier.h) and a vote over their categories.
//
// Stored samples: real or byte values, each optionally with one weight per
// value (byte weights / 255). A weighted sample trained with more weights
// than values keeps the first ones; with fewer, the missing ones are full
// weight (1.0, byte 255), so a stored sample always has one weight per value.
// New samples take the classifier's DistanceFunction; stored ones keep theirs.
//
// Rules kept here:
// - K is never below 1; a K above the store's count (up to the largest
//   integer) takes the whole store, needing no room beyond it. Training
//   (the array forms clear first without update) and reading the section
//   take the output lock, so they never overlap a prediction on the worker
//   thread. A category that is not a number is refused (KRBasicClassifier.h)
//   before the store changes (an array form refuses the whole set).
// - Prediction: a byte sample on a store holding any real sample is converted
//   to reals (bytes 0..255, byte weights / 255). The search runs in parallel
//   chunks of 1000 stored samples on the executor of Processing when there is
//   one and more than 1000 samples are stored, else on the predicting thread:
//   a heap of at most K candidates (n log K for n stored samples), a later
//   sample at an equal distance ranking nearer. The parallel path sorts without a defined
//   order among equal distances. On every path a distance that is not a
//   number (from a value that is not one) ranks after every number, and
//   only a stored sample at a finite distance is a neighbour: one at none or
//   at infinity takes no place among the K and does not vote. A request at
//   no finite distance from any stored sample (one that is not a number, or
//   an infinite one) has no neighbours to vote: it sends and queues nothing.
// - OpenCL (a context from Processing, no OnCustomDistance handler, one norm
//   for every stored sample, fewer than 2^32 stored values in all, which the
//   kernels' offsets reach; KROpenCL.h): the device computes every distance
//   and sorts them (equal distances in store order), the host keeps the K
//   first. The store goes to the device at the first such request after a
//   change (per data kind: real or byte), bound on every kernel of that
//   kind; a Processing change drops the program and the device copy. In
//   single precision (no "cl_khr_fp64") values go as floats and distances
//   come back widened. A store without any values gives an empty result.
//   A set-up that fails (a program that does not build: EOCLException with
//   the build log) raises once, from the stream start or the request that
//   tried it; the classifier then searches on the processor, building no
//   more, until Processing changes (a device or engine setting).
// - Vote: from the nearest neighbour on, each category counts its members;
//   the first category with the largest count wins (the one whose nearest
//   member is nearer). One pass over the neighbours, so a K of the whole
//   store costs no more than its search. The result lists every neighbour, nearest first; an
//   empty store gives no neighbours and class 0. OnResult (when assigned) gets
//   the result through the result queue, then the class goes on
//   ClassOutputPin. An exception in the search sends and queues nothing.
// - Section: list begin, one record per stored sample, list end. A record:
//   "Weighted" (weighted kinds), category (float), count n (integer), the
//   norm's name, n values (reals as floats; bytes as unsigned integers, so
//   128..255 take the 16-bit form), then n weights likewise. Reading accepts
//   a record without the norm (L1), and the older form: a list of labels,
//   then a list of (label index, n, n floats) read as real samples with the
//   current DistanceFunction. An unknown norm name, a label index outside the
//   list, an empty sample of the older form (it would be saved as a record
//   that does not read back) or a count beyond the bytes left is a read
//   error; a record of an unknown kind fails with "Unknown Neuron Type". A
//   record with no values (nothing to tell its kind by) reads as a real
//   sample, so an empty sample saved reads back. The store is replaced only
//   once the whole section was read.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "KRBasicClassifier.h"
#include "KRBasicDistanceNeuronClassifier.h"
#include "Korvane.ClassManagement.h"
#include "Korvane.Processing.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Stored samples

struct IKRKNearestNeighborNeuron : IInterface {
  KV_GUID(IKRKNearestNeighborNeuron, "{8A3E5592-681F-413F-8EB2-E810FE3C8973}")
  virtual class TKRKNearestNeighborNeuron* GetInstance() = 0;
};

using TKRKNearestNeighborRecord = TKRNeuronRecord;

class TKRKNearestNeighborNeuron : public TKRBasicKnowledgeNeuron, public IKRKNearestNeighborNeuron {
  KV_CLASS(TKRKNearestNeighborNeuron, TKRBasicKnowledgeNeuron, IKRKNearestNeighborNeuron)
public:
  using KV_Constructors = TConstructors<TArgs<const TKRKNearestNeighborRecord*>>;
  using TKRBasicKnowledgeNeuron::TKRBasicKnowledgeNeuron;
  TKRKNearestNeighborNeuron* GetInstance() override { return this; }

  // Reads one record (see the unit's opening comment).
  static Ref<IKRKNearestNeighborNeuron> CreateFromReader(const Ref<IChangeNotifyLock>& ALock, TReader* AReader);

  // Class metadata of the factory: whether records of the class start with
  // "Weighted", and the tags their first value may have.
  static constexpr bool KRWeighted = false;
};

class TKRKNearestNeighborTrainRealDataItem : public TKRKNearestNeighborNeuron {
  KV_CLASS(TKRKNearestNeighborTrainRealDataItem, TKRKNearestNeighborNeuron)
public:
  TKRKNearestNeighborTrainRealDataItem(const Ref<IChangeNotifyLock>& ALock, double ACategory,
                                       TWYNormType ADistanceFunction, const Ref<IWYRealBuffer>& AFeatures);
  explicit TKRKNearestNeighborTrainRealDataItem(const TKRKNearestNeighborRecord* ARecord);
  int32_t GetDataSize() override { return int32_t(FTraingData->GetSize()); }
  Ref<IWYRealBuffer> GetRealData() override;
  Ref<IWYBlockBuffer> GetByteData() override { return nullptr; }
  void WriteTrainedData(TWriter* AWriter) override;
  TKRStoredVector StoredVector() const override;
  static constexpr TValueType KRValueTags[] = {vaExtended, vaDouble};

protected:
  Ref<IWYRealBuffer> FTraingData;
};

class TKRKNearestNeighborTrainRealWeightedDataItem : public TKRKNearestNeighborTrainRealDataItem {
  KV_CLASS(TKRKNearestNeighborTrainRealWeightedDataItem, TKRKNearestNeighborTrainRealDataItem)
public:
  TKRKNearestNeighborTrainRealWeightedDataItem(const Ref<IChangeNotifyLock>& ALock, double ACategory,
                                               TWYNormType ADistanceFunction, const Ref<IWYRealBuffer>& AFeatures,
                                               const Ref<IWYRealBuffer>& AWeights);
  explicit TKRKNearestNeighborTrainRealWeightedDataItem(const TKRKNearestNeighborRecord* ARecord);
  Ref<IWYRealBuffer> GetRealWeightsData() override;
  void WriteTrainedData(TWriter* AWriter) override;
  TKRStoredVector StoredVector() const override;
  static constexpr bool KRWeighted = true;

protected:
  Ref<IWYRealBuffer> FWeights;
};

class TKRKNearestNeighborTrainByteDataItem : public TKRKNearestNeighborNeuron {
  KV_CLASS(TKRKNearestNeighborTrainByteDataItem, TKRKNearestNeighborNeuron)
public:
  TKRKNearestNeighborTrainByteDataItem(const Ref<IChangeNotifyLock>& ALock, double ACategory,
                                       TWYNormType ADistanceFunction, const Ref<IWYBlockBuffer>& AFeatures);
  explicit TKRKNearestNeighborTrainByteDataItem(const TKRKNearestNeighborRecord* ARecord);
  int32_t GetDataSize() override { return int32_t(FTraingData->GetSize()); }
  Ref<IWYRealBuffer> GetRealData() override;
  Ref<IWYBlockBuffer> GetByteData() override;
  void WriteTrainedData(TWriter* AWriter) override;
  TKRStoredVector StoredVector() const override;
  static constexpr TValueType KRValueTags[] = {vaInt8, vaInt16};

protected:
  Ref<IWYBlockBuffer> FTraingData;
};

class TKRKNearestNeighborTrainByteWeightedDataItem : public TKRKNearestNeighborTrainByteDataItem {
  KV_CLASS(TKRKNearestNeighborTrainByteWeightedDataItem, TKRKNearestNeighborTrainByteDataItem)
public:
  TKRKNearestNeighborTrainByteWeightedDataItem(const Ref<IChangeNotifyLock>& ALock, double ACategory,
                                               TWYNormType ADistanceFunction, const Ref<IWYBlockBuffer>& AFeatures,
                                               const Ref<IWYBlockBuffer>& AWeights);
  explicit TKRKNearestNeighborTrainByteWeightedDataItem(const TKRKNearestNeighborRecord* ARecord);
  Ref<IWYRealBuffer> GetRealWeightsData() override;
  Ref<IWYBlockBuffer> GetByteWeightsData() override;
  void WriteTrainedData(TWriter* AWriter) override;
  TKRStoredVector StoredVector() const override;
  static constexpr bool KRWeighted = true;

protected:
  Ref<IWYBlockBuffer> FWeights;
};

using TKRKNearestNeighborTrainBasicDataItemClass = TClass;

// Stored-sample classes by (weighted, tag of the record's first value), as
// the key weighted * 256 + tag (a key type of its own: factories of one key
// and class type share their entries).
enum TKRKNearestNeighborNeuronKey : int32_t {};
inline TKRKNearestNeighborNeuronKey KRKNearestNeighborNeuronKey(bool AWeighted, TValueType ATag) {
  return TKRKNearestNeighborNeuronKey(int32_t(AWeighted) * 256 + ATag);
}
class TKRKNearestNeighborNeuronFactory : public TTypedKeyClassFactory<TKRKNearestNeighborNeuronKey, TClass> {};

// Registers T under (T::KRWeighted, each of T::KRValueTags).
template <class T> void RegisterKNNNeuronType() {
  for (TValueType tag : T::KRValueTags)
    TKRKNearestNeighborNeuronFactory::Register(KRKNearestNeighborNeuronKey(T::KRWeighted, tag), T::ClassInfo());
}

// The training store (see TKRKnowledgeNeurons).
using TKRKNearestNeighborNeurons =
    TKRKnowledgeNeurons<IKRKNearestNeighborNeuron, TKRKNearestNeighborTrainRealDataItem,
                        TKRKNearestNeighborTrainRealWeightedDataItem, TKRKNearestNeighborTrainByteWeightedDataItem>;

// ---------------------------------------------------------------------------
// Results

struct IKRKNearestNeighborResultItem : IInterface {
  KV_GUID(IKRKNearestNeighborResultItem, "{27C6955E-35AE-453C-BF4D-9540B06C2E9C}")
};

class TKRKNearestNeighborResultItem : public TInterfacedObject, public IKRKNearestNeighborResultItem {
  KV_CLASS(TKRKNearestNeighborResultItem, TInterfacedObject, IKRKNearestNeighborResultItem)
public:
  TKRKNearestNeighborResultItem(double ADistance, const Ref<IKRKNearestNeighborNeuron>& ANeuron)
      : FDistance(ADistance), FNeuron(ANeuron) {}
  double Distance() const { return FDistance; }
  TKRKNearestNeighborNeuron* Neuron() const { return FNeuron->GetInstance(); }

private:
  double FDistance;
  Ref<IKRKNearestNeighborNeuron> FNeuron;
};

using TKRKNearestNeighborResultList = TKVObjectListThread<TKRKNearestNeighborResultItem, IKRKNearestNeighborResultItem>;

class TKRKNearestNeighborResult : public TKRKNearestNeighborResultList,
                                  public IKRClassifierResult<TKRKNearestNeighborResult> {
  KV_CLASS(TKRKNearestNeighborResult, TKRKNearestNeighborResultList, IKRClassifierResult<TKRKNearestNeighborResult>)
public:
  TKRKNearestNeighborResult* GetInstance() override { return this; }
  double ResultClass() const { return FResultClass; }
  int32_t MajorityCount() const { return FMajorityCount; }
  void SetVote(double AClass, int32_t ACount) {
    FResultClass = AClass;
    FMajorityCount = ACount;
  }

private:
  double FResultClass = 0;
  int32_t FMajorityCount = 0;
};

using TKRKNearestNeighborResultEvent =
    TMethodPointer<void(TObject* ASender, const Ref<IWYRealBuffer>& AFeatures, TKRKNearestNeighborResult* AResult)>;

// ---------------------------------------------------------------------------
// The component

class TKRKNearestNeighbor : public TKRTrainableBasicClassifier<TKRKNearestNeighborResult> {
  using TBase = TKRTrainableBasicClassifier<TKRKNearestNeighborResult>;
  KV_CLASS(TKRKNearestNeighbor, TBase)
public:
  explicit TKRKNearestNeighbor(TComponent* AOwner = nullptr);

  int32_t K() const { return FLock->GetAccess()->Getter(FK); }
  void SetK(int32_t AValue) { FLock->GetAccess()->SetterMin(FK, AValue, 1); }
  TKVProcessing* Processing() const { return FProcessing.Get(); }
  void SetProcessing(TKVProcessing* AValue) { FProcessing->Assign(AValue); }
  TWYNormType DistanceFunction() const { return FLock->GetAccess()->Getter(FDistanceFunction); }
  void SetDistanceFunction(TWYNormType AValue) { FLock->GetAccess()->Setter(FDistanceFunction, AValue); }
  TKRKNearestNeighborResultEvent OnResult() const { return FLock->GetAccess()->Getter(FOnResult); }
  void SetOnResult(const TKRKNearestNeighborResultEvent& AValue) { FLock->GetAccess()->Setter(FOnResult, AValue); }
  TKRCustomDistanceEvent OnCustomDistance() const { return FLock->GetAccess()->Getter(FOnCustomDistance); }
  void SetOnCustomDistance(const TKRCustomDistanceEvent& AValue) {
    FLock->GetAccess()->Setter(FOnCustomDistance, AValue);
  }
  // The training store (change it only through the classifier).
  TKRKNearestNeighborNeurons* Neurons() { return &FNeurons; }

  void Clear() override;
  void FlushCache();
  bool HasTraining() override;

  using TBase::Train;
  void Train(const Ref<IWYRealBufferArray>& ATraingFeatures, const Ref<IWYRealBuffer>& AResposes,
             bool AUpdate) override;
  void Train(const Ref<IWYRealBufferArray>& ATraingFeatures, const Ref<IWYRealBufferArray>& AFeatureWeights,
             const Ref<IWYRealBuffer>& AResposes, bool AUpdate);
  void Train(const Ref<IWYRealBuffer>& ATraingFeatures, double ACategory);
  void Train(const Ref<IWYRealBuffer>& ATraingFeatures, const Ref<IWYRealBuffer>& AFeatureWeights, double ACategory);
  void Train(const Ref<IWYBlockBuffer>& ATraingFeatures, double ACategory);
  void Train(const Ref<IWYBlockBuffer>& ATraingFeatures, const Ref<IWYBlockBuffer>& AFeatureWeights,
             double ACategory);

  using TBase::Predict;
  void Predict(const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AFeatureWeights);
  void Predict(const Ref<IWYBlockBuffer>& AFeatures);
  void Predict(const Ref<IWYBlockBuffer>& AFeatures, const Ref<IWYBlockBuffer>& AFeatureWeights);

  void FilterPump(const Ref<IRZNotifyOperation>& AOperation) override;
  void StreamStart() override;
  void IntProcess(const Ref<IWYRealBuffer>& AFeatures) override;
  void IntProcessRealWeights(const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AFeatureWeights) override;
  void IntProcessByte(const Ref<IWYBlockBuffer>& AFeatures) override;
  void IntProcessByteWeights(const Ref<IWYBlockBuffer>& AFeatures, const Ref<IWYBlockBuffer>& AFeatureWeights) override;
  // Whether every stored sample is a byte sample (an empty store is).
  bool HoldsByteSamples() override;
  void ReadTrainedData(TReader* AReader) override;
  void WriteTrainedData(TWriter* AWriter) override;

  // Obtains the executor of Processing (or from upstream) while there is none.
  void PopupateExecutors();
  // Whether a search of the store as it is now would run in parallel, or on
  // the OpenCL device.
  bool SearchesInParallel();
  bool SearchesOnDevice();
  // A neighbour as the searches find it (the unit's own).
  struct TDistanceItem {
    double Distance;
    double Result;
    int32_t Index;
  };

private:
  struct TDevice;
  template <class TV> void Process(const TV* AFeatures, int32_t ASize, const TV* AWeights, int32_t AWeightsSize,
                                   const Ref<IWYRealBuffer>& AReported);
  Ref<IExecutor> Executor();
  // The device program of the context (built when missing); none without a
  // context or with an OnCustomDistance handler.
  std::shared_ptr<TDevice> Device();
  template <class TV> bool ComputeOpenCL(TDevice& ADevice, const TV* AFeatures, int32_t ASize, const TV* AWeights,
                                         int32_t AWeightsSize, std::vector<TDistanceItem>& ANearest);
  void Append(const Ref<IKRKNearestNeighborNeuron>& ANeuron);
  void ProcessingChanged();

  int32_t FK = 10;
  TOwnedMember<TKVProcessing> FProcessing{this, FLock, [this] { ProcessingChanged(); }};
  TWYNormType FDistanceFunction = ntL1Norm;
  TKRKNearestNeighborResultEvent FOnResult;
  TKRCustomDistanceEvent FOnCustomDistance;
  TKRKNearestNeighborNeurons FNeurons;
  std::mutex FEngineMutex;
  // Counts the Processing changes: an answer of the engines asked before a
  // change is not kept.
  uint64_t FEngineChanges = 0;
  Ref<IExecutor> FExecutor;
  Ref<IOCLContext> FContext;
  Ref<IOCLPlatform> FPlatform;
  std::shared_ptr<TDevice> FDevice;
  // The device's set-up (program build, kernels, queue) failed on these
  // engines: it is not tried again before a change of Processing.
  bool FDeviceFailed = false;
};

// The program of the OpenCL search, in double or single precision.
String KRKnnProgramText(bool ADouble);

namespace KRKNearestNeighbor {
void RegisterPkg();
}

} // namespace Korvane
