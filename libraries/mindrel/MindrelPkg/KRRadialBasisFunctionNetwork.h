// TKRRadialBasisFunctionNetwork: the radial-basis-function classifier. It
// learns by committing prototype neurons, each a stored sample (real or byte
// values, optionally weighted) with its category, its norm and an influence
// field, the radius within which it fires.
//
// Training one sample of category c: on an empty network a neuron with
// MaxInfluenceField is committed (none for the background category when
// Background is enabled). Otherwise every neuron whose field contains the
// sample (distance below the field; the border, and a distance that is not
// a number, count as outside) and whose
// category differs from c shrinks its field to the distance; a background
// sample stops there. When no field contains the sample a neuron with
// MaxInfluenceField is committed; when one of another category did, a neuron
// with max(MinInfluenceField, min(MaxInfluenceField, the smallest distance));
// when only fields of c did, nothing. Categories compare as exact doubles;
// one that is not a number is refused (KRBasicClassifier.h) before anything
// changes, the whole set for the array forms.
//
// Classification: the neurons whose fields contain the sample at exactly the
// smallest distance form the result, in commit order; the first one's
// category goes on ClassOutputPin. A sample in no field gives an empty result
// and sends nothing. OnResult (when assigned) gets every result through the
// result queue.
//
// Rules kept here:
// - Byte samples run on bytes while every neuron is a byte neuron; once a
//   real neuron exists they are converted (bytes 0..255, byte weights / 255).
// - Weighted neurons keep one weight per value: the first ones given, the
//   rest full weight (1.0, byte 255). Unweighted byte neurons report byte
//   weights of 255.
// - The distances run on the executor of Processing (or from upstream) in
//   groups of at most 1001 neurons, on the calling thread when no engine
//   answers. Training, classification and reading the section take the
//   output lock, so they never overlap.
// - OpenCL (a context from Processing, every neuron with one norm, no
//   OnCustomDistance, fewer than 2^32 stored values in all, which the
//   kernels' offsets reach; KROpenCL.h): the device computes every slot
//   and, in training, shrinks the fields there; the step copies all fields
//   back. A training pass on the processor drops the device's copy (the
//   fields it shrank are not the device's). The neurons go to
//   the device at the first step after a change of the neurons (their
//   values once per data kind, bound on every kernel of that kind); a
//   Processing change drops the program and the device copy. In single
//   precision (no "cl_khr_fp64") values go as floats, slots and fields come
//   back widened, and a neuron that does not fire reports the largest float
//   (3.4028234663852886e38) instead of the largest double. Neurons without
//   any values run no kernel: every slot is the no-hit value. A set-up that
//   fails (a program that does not build: EOCLException with the build log)
//   raises once, from the stream start, the step or the request that tried
//   it; the network then passes on the processor, building no more, until
//   Processing changes (a device or engine setting).
// - Section: list begin, one record per neuron, list end. A record:
//   "Weighted" (weighted kinds), category (float), count n (integer), the
//   norm's name, the influence field (float), n values (reals as floats;
//   bytes as signed 8-bit integers, so 200 is written -56), then n weights
//   likewise. Reading also takes the older layout (category, influence field,
//   norm, count) and a record without a norm (L1). An unknown norm name or a
//   count beyond the bytes left is a read error; a record of an unknown kind
//   fails with "Unknown Neuron Type"; a record with no values (nothing to
//   tell its kind by) reads as a real neuron, so an empty neuron saved reads
//   back. The neurons are replaced only once the whole section was read.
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
// Neurons

struct IKRRadialBasisFunctionNeuron : IInterface {
  KV_GUID(IKRRadialBasisFunctionNeuron, "{1636A776-6DBD-4836-A04F-8BD8F3CB5763}")
  virtual class TKRRadialBasisFunctionNeuron* GetInstance() = 0;
};

class TKRRadialBasisFunctionNeuron : public TKRBasicKnowledgeNeuron, public IKRRadialBasisFunctionNeuron {
  KV_CLASS(TKRRadialBasisFunctionNeuron, TKRBasicKnowledgeNeuron, IKRRadialBasisFunctionNeuron)
public:
  using KV_Constructors = TConstructors<TArgs<const TKRNeuronRecord*>>;
  TKRRadialBasisFunctionNeuron(const Ref<IChangeNotifyLock>& ALock, double ACategory, double AInfluenceField,
                               TWYNormType ADistanceFunction)
      : TKRBasicKnowledgeNeuron(ALock, ACategory, ADistanceFunction), FInfluenceField(AInfluenceField) {}
  TKRRadialBasisFunctionNeuron* GetInstance() override { return this; }

  double InfluenceField() const { return FLock ? FLock->GetAccess()->Getter(FInfluenceField) : FInfluenceField; }
  // The field as the training pass reads and writes it (the network's output lock held).
  double& Field() { return FInfluenceField; }
  void WriteTrainedData(TWriter* AWriter) override;

  // Reads one record (see the unit's opening comment).
  static Ref<IKRRadialBasisFunctionNeuron> CreateFromReader(const Ref<IChangeNotifyLock>& ALock, TReader* AReader);
  static constexpr bool KRWeighted = false;

protected:
  double FInfluenceField;
};

class TKRRadialBasisFunctionRealNeuron : public TKRRadialBasisFunctionNeuron {
  KV_CLASS(TKRRadialBasisFunctionRealNeuron, TKRRadialBasisFunctionNeuron)
public:
  TKRRadialBasisFunctionRealNeuron(const Ref<IChangeNotifyLock>& ALock, const Ref<IWYRealBuffer>& AValues,
                                   double ACategory, double AInfluenceField, TWYNormType ADistanceFunction);
  explicit TKRRadialBasisFunctionRealNeuron(const TKRNeuronRecord* ARecord);
  int32_t GetDataSize() override { return int32_t(FValues->GetSize()); }
  Ref<IWYRealBuffer> GetRealData() override { return FValues; }
  void WriteTrainedData(TWriter* AWriter) override;
  TKRStoredVector StoredVector() const override;
  static constexpr TValueType KRValueTags[] = {vaExtended, vaDouble};

protected:
  Ref<IWYRealBuffer> FValues;
};

class TKRRadialBasisFunctionWeightedRealNeuron : public TKRRadialBasisFunctionRealNeuron {
  KV_CLASS(TKRRadialBasisFunctionWeightedRealNeuron, TKRRadialBasisFunctionRealNeuron)
public:
  TKRRadialBasisFunctionWeightedRealNeuron(const Ref<IChangeNotifyLock>& ALock, const Ref<IWYRealBuffer>& AValues,
                                           const Ref<IWYRealBuffer>& AWeights, double ACategory,
                                           double AInfluenceField, TWYNormType ADistanceFunction);
  explicit TKRRadialBasisFunctionWeightedRealNeuron(const TKRNeuronRecord* ARecord);
  Ref<IWYRealBuffer> GetRealWeightsData() override { return FWeights; }
  void WriteTrainedData(TWriter* AWriter) override;
  TKRStoredVector StoredVector() const override;
  static constexpr bool KRWeighted = true;

protected:
  Ref<IWYRealBuffer> FWeights;
};

class TKRRadialBasisFunctionByteNeuron : public TKRRadialBasisFunctionNeuron {
  KV_CLASS(TKRRadialBasisFunctionByteNeuron, TKRRadialBasisFunctionNeuron)
public:
  TKRRadialBasisFunctionByteNeuron(const Ref<IChangeNotifyLock>& ALock, const Ref<IWYBlockBuffer>& AValues,
                                   double ACategory, double AInfluenceField, TWYNormType ADistanceFunction);
  explicit TKRRadialBasisFunctionByteNeuron(const TKRNeuronRecord* ARecord);
  int32_t GetDataSize() override { return int32_t(FValues->GetSize()); }
  Ref<IWYRealBuffer> GetRealData() override { return KRBytesAsReals(FValues, 1.0); }
  Ref<IWYBlockBuffer> GetByteData() override { return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateCopy(FValues)); }
  Ref<IWYBlockBuffer> GetByteWeightsData() override;
  void WriteTrainedData(TWriter* AWriter) override;
  TKRStoredVector StoredVector() const override;
  static constexpr TValueType KRValueTags[] = {vaInt8, vaInt16};

protected:
  Ref<IWYBlockBuffer> FValues;
};

class TKRRadialBasisFunctionWeightedByteNeuron : public TKRRadialBasisFunctionByteNeuron {
  KV_CLASS(TKRRadialBasisFunctionWeightedByteNeuron, TKRRadialBasisFunctionByteNeuron)
public:
  TKRRadialBasisFunctionWeightedByteNeuron(const Ref<IChangeNotifyLock>& ALock, const Ref<IWYBlockBuffer>& AValues,
                                           const Ref<IWYBlockBuffer>& AWeights, double ACategory,
                                           double AInfluenceField, TWYNormType ADistanceFunction);
  explicit TKRRadialBasisFunctionWeightedByteNeuron(const TKRNeuronRecord* ARecord);
  Ref<IWYRealBuffer> GetRealWeightsData() override { return KRBytesAsReals(FWeights, 255.0); }
  Ref<IWYBlockBuffer> GetByteWeightsData() override {
    return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateCopy(FWeights));
  }
  void WriteTrainedData(TWriter* AWriter) override;
  TKRStoredVector StoredVector() const override;
  static constexpr bool KRWeighted = true;

protected:
  Ref<IWYBlockBuffer> FWeights;
};

using TKRRadialBasisFunctionNeuronClass = TClass;

// Neuron classes by (weighted, tag of the record's first value), as the key
// weighted * 256 + tag (a key type of its own, apart from the kNN factory's).
enum TKRRadialBasisFunctionNeuronKey : int32_t {};
inline TKRRadialBasisFunctionNeuronKey KRRadialBasisFunctionNeuronKey(bool AWeighted, TValueType ATag) {
  return TKRRadialBasisFunctionNeuronKey(int32_t(AWeighted) * 256 + ATag);
}
class TKRRadialBasisFunctionNeuronFactory
    : public TTypedKeyClassFactory<TKRRadialBasisFunctionNeuronKey, TClass> {};

template <class T> void RegisterRadialBasisFunctionNeuronType() {
  for (TValueType tag : T::KRValueTags)
    TKRRadialBasisFunctionNeuronFactory::Register(KRRadialBasisFunctionNeuronKey(T::KRWeighted, tag),
                                                  T::ClassInfo());
}

using TKRRadialBasisFunctionNeurons =
    TKRKnowledgeNeurons<IKRRadialBasisFunctionNeuron, TKRRadialBasisFunctionRealNeuron,
                        TKRRadialBasisFunctionWeightedRealNeuron, TKRRadialBasisFunctionWeightedByteNeuron>;

// ---------------------------------------------------------------------------
// Results

struct IKRRadialBasisFunctionNeuronResult : IInterface {
  KV_GUID(IKRRadialBasisFunctionNeuronResult, "{90902518-76BD-4913-8A24-2C36BD309757}")
  virtual class TKRRadialBasisFunctionNeuronResult* GetInstance() = 0;
};

class TKRRadialBasisFunctionNeuronResult : public TInterfacedObject, public IKRRadialBasisFunctionNeuronResult {
  KV_CLASS(TKRRadialBasisFunctionNeuronResult, TInterfacedObject, IKRRadialBasisFunctionNeuronResult)
public:
  TKRRadialBasisFunctionNeuronResult(const Ref<IKRRadialBasisFunctionNeuron>& ANeuron, double ADistance)
      : FNeuron(ANeuron), FDistance(ADistance) {}
  TKRRadialBasisFunctionNeuronResult* GetInstance() override { return this; }
  TKRRadialBasisFunctionNeuron* Neuron() const { return FNeuron->GetInstance(); }
  double Distance() const { return FDistance; }

private:
  Ref<IKRRadialBasisFunctionNeuron> FNeuron;
  double FDistance;
};

using TKRRadialBasisFunctionResultList =
    TKVObjectListThread<TKRRadialBasisFunctionNeuronResult, IKRRadialBasisFunctionNeuronResult>;

class TKRRadialBasisFunctionResult : public TKRRadialBasisFunctionResultList,
                                     public IKRClassifierResult<TKRRadialBasisFunctionResult> {
  KV_CLASS(TKRRadialBasisFunctionResult, TKRRadialBasisFunctionResultList,
           IKRClassifierResult<TKRRadialBasisFunctionResult>)
public:
  TKRRadialBasisFunctionResult* GetInstance() override { return this; }
};

using TKRRadialBasisFunctionResultEvent = TMethodPointer<void(TObject* ASender, const Ref<IWYRealBuffer>& AFeatures,
                                                              TKRRadialBasisFunctionResult* AResult)>;

// ---------------------------------------------------------------------------
// The component

class TKRRadialBasisFunctionBackground : public TDisabledPersistent {
  KV_CLASS(TKRRadialBasisFunctionBackground, TDisabledPersistent)
public:
  using TDisabledPersistent::TDisabledPersistent;
  double Category() const { return FLock->GetAccess()->Getter(FCategory); }
  void SetCategory(double AValue) { FLock->GetAccess()->Setter(FCategory, AValue, TProc<>([this] { NotifyProp(); })); }

private:
  double FCategory = 0;
};

class TKRRadialBasisFunctionNetwork : public TKRTrainableBasicClassifier<TKRRadialBasisFunctionResult> {
  using TBase = TKRTrainableBasicClassifier<TKRRadialBasisFunctionResult>;
  KV_CLASS(TKRRadialBasisFunctionNetwork, TBase)
public:
  explicit TKRRadialBasisFunctionNetwork(TComponent* AOwner = nullptr);

  double MinInfluenceField() const { return FLock->GetAccess()->Getter(FMinInfluenceField); }
  void SetMinInfluenceField(double AValue) { FLock->GetAccess()->Setter(FMinInfluenceField, AValue); }
  double MaxInfluenceField() const { return FLock->GetAccess()->Getter(FMaxInfluenceField); }
  void SetMaxInfluenceField(double AValue) { FLock->GetAccess()->Setter(FMaxInfluenceField, AValue); }
  TWYNormType DistanceFunction() const { return FLock->GetAccess()->Getter(FDistanceFunction); }
  void SetDistanceFunction(TWYNormType AValue) { FLock->GetAccess()->Setter(FDistanceFunction, AValue); }
  TKRRadialBasisFunctionBackground* Background() const { return FBackground.Get(); }
  void SetBackground(TKRRadialBasisFunctionBackground* AValue) { FBackground->Assign(AValue); }
  TKVProcessing* Processing() const { return FProcessing.Get(); }
  void SetProcessing(TKVProcessing* AValue) { FProcessing->Assign(AValue); }
  TKRRadialBasisFunctionResultEvent OnResult() const { return FLock->GetAccess()->Getter(FOnResult); }
  void SetOnResult(const TKRRadialBasisFunctionResultEvent& AValue) { FLock->GetAccess()->Setter(FOnResult, AValue); }
  TKRCustomDistanceEvent OnCustomDistance() const { return FLock->GetAccess()->Getter(FOnCustomDistance); }
  void SetOnCustomDistance(const TKRCustomDistanceEvent& AValue) {
    FLock->GetAccess()->Setter(FOnCustomDistance, AValue);
  }
  // The neurons in commit order (change them only through the network).
  TKRRadialBasisFunctionNeurons* Neurons() { return &FNeurons; }

  void Clear() override;
  void FlushCache();
  bool HasTraining() override;

  using TBase::Train;
  void Train(const Ref<IWYRealBuffer>& AFeatures, double ACategory);
  void Train(const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AFeatureWeights, double ACategory);
  void Train(const Ref<IWYBlockBuffer>& AFeatures, double ACategory);
  void Train(const Ref<IWYBlockBuffer>& AFeatures, const Ref<IWYBlockBuffer>& AFeatureWeights, double ACategory);
  void Train(const Ref<IWYRealBufferArray>& ATraingFeatures, const Ref<IWYRealBuffer>& AResposes,
             bool AUpdate) override;
  void Train(const Ref<IWYRealBufferArray>& ATraingFeatures, const Ref<IWYRealBufferArray>& AFeatureWeights,
             const Ref<IWYRealBuffer>& AResposes, bool AUpdate);

  using TBase::Predict;
  void Predict(const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AFeatureWeights);
  void Predict(const Ref<IWYBlockBuffer>& AFeatures);
  void Predict(const Ref<IWYBlockBuffer>& AFeatures, const Ref<IWYBlockBuffer>& AFeatureWeights);

  void FilterPump(const Ref<IRZNotifyOperation>& AOperation) override;
  void StreamStart() override;
  void IntProcess(const Ref<IWYRealBuffer>& AFeatures) override;
  void IntProcessByte(const Ref<IWYBlockBuffer>& AFeatures) override;
  void IntProcessRealWeights(const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AFeatureWeights) override;
  void IntProcessByteWeights(const Ref<IWYBlockBuffer>& AFeatures, const Ref<IWYBlockBuffer>& AFeatureWeights) override;
  // Whether every neuron is a byte neuron (an empty network is).
  bool HoldsByteSamples() override;
  void ReadTrainedData(TReader* AReader) override;
  void WriteTrainedData(TWriter* AWriter) override;

  // Obtains the executor of Processing (or from upstream), else a direct one.
  void PopupateExecutors();
  // The executor the distance passes run on now (none before the first pass).
  Ref<IExecutor> CurrentExecutor();
  // Whether the next pass would run on the OpenCL device.
  // Whether the next pass would run on the OpenCL device.
  bool PassesOnDevice();

private:
  struct TDevice;
  std::shared_ptr<TDevice> Device();
  // Drops the device's copy of the neurons: the next device pass uploads them.
  void DropDeviceCopy();
  template <class TV> bool ComputeOpenCL(TDevice& ADevice, const TV* AFeatures, int32_t ASize, const TV* AWeights,
                                         int32_t AWeightsSize, bool ATraining, double ACategory,
                                         std::vector<double>& ASlots, double& ANoHit);
  template <class TV> void TrainSample(const TV* AFeatures, int32_t ASize, double ACategory,
                                       const TProc<double>& ACommit);
  template <class TV> void Classify(const TV* AFeatures, int32_t ASize, const TV* AWeights, int32_t AWeightsSize,
                                    const Ref<IWYRealBuffer>& AReported);
  // The distance pass: slot i of neuron i (see the unit's opening comment);
  // ANoHit is the slot of a neuron that does not fire.
  template <class TV> std::vector<double> Pass(const TV* AFeatures, int32_t ASize, const TV* AWeights,
                                               int32_t AWeightsSize, bool ATraining, double ACategory,
                                               double& ANoHit);
  void ProcessingChanged();

  double FMinInfluenceField = 2;
  double FMaxInfluenceField = 4000;
  TWYNormType FDistanceFunction = ntL1Norm;
  TOwnedMember<TKRRadialBasisFunctionBackground> FBackground{this, FLock};
  TOwnedMember<TKVProcessing> FProcessing{this, FLock, [this] { ProcessingChanged(); }};
  TKRRadialBasisFunctionResultEvent FOnResult;
  TKRCustomDistanceEvent FOnCustomDistance;
  TKRRadialBasisFunctionNeurons FNeurons;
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

// The program of the network's OpenCL steps, in double or single precision.
String KRRbfProgramText(bool ADouble);

namespace KRRadialBasisFunctionNetwork {
void RegisterPkg();
}

} // namespace Korvane
