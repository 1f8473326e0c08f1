// TKRBasicKnowledgeNeuron: a stored feature vector with the category (class
// value) it stands for and the norm it measures distances with; the base of
// the k-nearest-neighbours samples and the radial-basis-function neurons.
// Category and DistanceFunction are read under the owning classifier's lock.
// The default weights are a new buffer of GetDataSize values 1.0 on every
// call; the byte data and byte weights default to none. WriteTrainedData
// writes the first fields of every record: the category (float), the value
// count (integer) and the norm's name (identifier "ntL1Norm", "ntL2Norm" or
// "ntCNorm").
//
// Distances (CalculateDistance, the same code for every stored kind and
// request shape): n = the smaller of the sample's and the stored length, m =
// the smaller of the sample weights' count and n; feature i weighs the stored
// weight (1 without, byte weights / 255) times the sample weight for i < m.
// L1 sums |d| w, L2 is the root of the sum of (d w)^2, C the largest |d| w
// (from 0); a feature of weight 0 is left out, and a term that is not a
// number makes each of them not a number. A custom handler replaces the
// norm: it is called per feature with the stored sample as sender, the
// stored value, the sample value and the weight, and the result is the sum
// of the squares of what it answers (no root). n = 0 gives 0 (the handler is
// not called).
#pragma once

#include <vector>

#include "Korvane.Executors.h"
#include "Korvane.Filer.h"
#include "Korvane.Types.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

using TKRCustomDistanceEvent = TMethodPointer<void(TObject* ASender, double AFeature, double ATraining,
                                                   double AWeight, double& ADistance)>;

// The identifier a norm is stored as, and back (false for an unknown name).
String KRNormTypeName(TWYNormType AValue);
bool KRNormTypeFromName(const String& AName, TWYNormType& AValue);

// The stored vector a distance is measured from: values and weights as
// reals or as bytes (weights absent for the unweighted kinds).
struct TKRStoredVector {
  const double* Reals = nullptr;
  const uint8_t* Bytes = nullptr;
  const double* RealWeights = nullptr;
  const uint8_t* ByteWeights = nullptr;
  int32_t Size = 0;
};

class TKRBasicKnowledgeNeuron : public TInterfacedObject {
  KV_CLASS(TKRBasicKnowledgeNeuron, TInterfacedObject)
public:
  TKRBasicKnowledgeNeuron(const Ref<IChangeNotifyLock>& ALock, double ACategory, TWYNormType ADistanceFunction)
      : FLock(ALock), FCategory(ACategory), FDistanceFunction(ADistanceFunction) {}

  double Category() const { return FLock ? FLock->GetAccess()->Getter(FCategory) : FCategory; }
  TWYNormType DistanceFunction() const {
    return FLock ? FLock->GetAccess()->Getter(FDistanceFunction) : FDistanceFunction;
  }
  // The same without the lock: both are fixed at construction.
  double StoredCategory() const { return FCategory; }
  TWYNormType StoredNorm() const { return FDistanceFunction; }
  Ref<IWYRealBuffer> Values() { return GetRealData(); }
  Ref<IWYRealBuffer> Weights() { return GetRealWeightsData(); }

  // The four request shapes, all over StoredVector.
  virtual double CalculateDistance(const double* AFeatures, int32_t AFeaturesSize, const double* AWeights,
                                   int32_t AWeightsSize, const TKRCustomDistanceEvent& AOnCustomDistance);
  virtual double CalculateDistance(const uint8_t* AFeatures, int32_t AFeaturesSize, const uint8_t* AWeights,
                                   int32_t AWeightsSize, const TKRCustomDistanceEvent& AOnCustomDistance);
  virtual double CalculateDistance(const double* AFeatures, int32_t AFeaturesSize,
                                   const TKRCustomDistanceEvent& AOnCustomDistance);
  virtual double CalculateDistance(const uint8_t* AFeatures, int32_t AFeaturesSize,
                                   const TKRCustomDistanceEvent& AOnCustomDistance);
  virtual int32_t GetDataSize();
  virtual Ref<IWYRealBuffer> GetRealData() = 0;
  virtual Ref<IWYRealBuffer> GetRealWeightsData();
  virtual Ref<IWYBlockBuffer> GetByteData() { return nullptr; }
  virtual Ref<IWYBlockBuffer> GetByteWeightsData() { return nullptr; }
  virtual void WriteTrainedData(TWriter* AWriter);
  // What the distances read; never changes after construction.
  virtual TKRStoredVector StoredVector() const = 0;

protected:
  Ref<IChangeNotifyLock> FLock;
  double FCategory = 0;
  TWYNormType FDistanceFunction;
};

enum TNeuronsType : uint8_t { ntUnknown, ntByte, ntDouble };
enum TNeuronsBooleanState : uint8_t { nbsUnknown, nbsFalse, nbsTrue };

// The stored samples or neurons of a classifier, held through their
// interface I (whose GetInstance answers the neuron), in the order they were
// added, with cached summaries reset by Add, Clear and FlushCache. TReal is
// the real kind (the weighted real kind derives from it), TWeightedReal and
// TWeightedByte the weighted kinds. It walks forwards, backwards and through
// a container query (forwards or backwards) over the neuron objects. It takes
// no lock: the classifier decides who may change it.
template <class I, class TReal, class TWeightedReal, class TWeightedByte> class TKRKnowledgeNeurons {
public:
  using TNeuron = std::remove_pointer_t<decltype(std::declval<I&>().GetInstance())>;
  using TQueryType = IContainerQuery<TKRKnowledgeNeurons*, IArrayList<TNeuron*>, TNeuron*>;
  int32_t Count() const { return int32_t(FList.size()); }
  TNeuron* Items(int32_t AIndex) const { return FList.at(size_t(AIndex))->GetInstance(); }
  const Ref<I>& Item(int32_t AIndex) const { return FList[size_t(AIndex)]; }
  // Walks by index, reading Count and the neuron at each step.
  Ref<IEnumerator<TNeuron*>> GetEnumerator() { return TBasicListEnumerator<TNeuron*>::Create(CountFunc(), ItemFunc()); }
  Ref<IReverseEnumeratorHost<TNeuron*>> GetReverse() {
    return TAutoReverseEnumeratorHost<TNeuron*>::Create(CountFunc(), ItemFunc());
  }
  Ref<IEnumerator<TNeuron*>> GetReverseEnumerator() { return GetReverse()->GetEnumerator(); }
  Ref<TQueryType> Query(bool AReverse = false) {
    return TArrayList<TNeuron*>::template CreateQuery<TKRKnowledgeNeurons*>(
        this, [this, AReverse]() -> Ref<IEnumerator<TNeuron*>> {
          return AReverse ? GetReverseEnumerator() : GetEnumerator();
        });
  }
  void Add(const Ref<I>& ANeuron) {
    FList.push_back(ANeuron);
    FlushCache();
  }
  void Clear() {
    FList.clear();
    FlushCache();
  }
  void FlushCache() {
    FNeuronsType = ntUnknown;
    FNeuronsWeighted = nbsUnknown;
    FNeuronsMixedDistance = nbsUnknown;
  }
  // ntDouble when any neuron is real (an empty list is ntByte).
  TNeuronsType GetNeuronsType() {
    if (FNeuronsType == ntUnknown) FNeuronsType = Any([](TNeuron* N) { return Is<TReal>(N); }) ? ntDouble : ntByte;
    return FNeuronsType;
  }
  bool GetIsWeighted() {
    if (FNeuronsWeighted == nbsUnknown)
      FNeuronsWeighted =
          Any([](TNeuron* N) { return Is<TWeightedReal>(N) || Is<TWeightedByte>(N); }) ? nbsTrue : nbsFalse;
    return FNeuronsWeighted == nbsTrue;
  }
  // The first neuron's norm (L1 for an empty list).
  TWYNormType GetDistanceFunction() const { return FList.empty() ? ntL1Norm : FList.front()->GetInstance()->StoredNorm(); }
  // Whether any neuron's norm differs from the first one's.
  bool GetHasMixedDistance() {
    if (FList.empty()) return false;
    if (FNeuronsMixedDistance == nbsUnknown) {
      const TWYNormType first = GetDistanceFunction();
      FNeuronsMixedDistance = Any([first](TNeuron* N) { return N->StoredNorm() != first; }) ? nbsTrue : nbsFalse;
    }
    return FNeuronsMixedDistance == nbsTrue;
  }

private:
  TCountFunc CountFunc() {
    return [this] { return Count(); };
  }
  TGetItemFunc<TNeuron*> ItemFunc() {
    return [this](int32_t AIndex) { return Items(AIndex); };
  }
  template <class T> static bool Is(TNeuron* ANeuron) { return ANeuron->InheritsFrom(T::ClassInfo()); }
  template <class F> bool Any(F&& APred) const {
    for (const Ref<I>& n : FList)
      if (APred(n->GetInstance())) return true;
    return false;
  }

  std::vector<Ref<I>> FList;
  TNeuronsType FNeuronsType = ntUnknown;
  TNeuronsBooleanState FNeuronsWeighted = nbsUnknown;
  TNeuronsBooleanState FNeuronsMixedDistance = nbsUnknown;
};

// What the record constructors of the neuron classes get: the record's
// fields read so far (the influence field only for the network's neurons).
struct TKRNeuronRecord {
  Ref<IChangeNotifyLock> Lock;
  TReader* Reader;
  int32_t Length;
  double Category;
  TWYNormType DistanceFunction;
  double InfluenceField;
};

// The values of a record: ALength floats, or integers kept as their low byte;
// the count is checked against the bytes left first.
Ref<IWYRealBuffer> KRReadRealValues(const TKRNeuronRecord* ARecord);
Ref<IWYBlockBuffer> KRReadByteValues(const TKRNeuronRecord* ARecord);
// Weights of ASize values: the first ones given, the rest full weight (1.0, byte 255).
Ref<IWYRealBuffer> KRFitWeights(const Ref<IWYRealBuffer>& AWeights, uint32_t ASize);
Ref<IWYBlockBuffer> KRFitWeights(const Ref<IWYBlockBuffer>& AWeights, uint32_t ASize);
void KRWriteRealValues(TWriter* AWriter, const Ref<IWYRealBuffer>& AValues);
// Each byte as AOffset + its value read as ASigned (the network writes them signed, the kNN store unsigned).
void KRWriteByteValues(TWriter* AWriter, const Ref<IWYBlockBuffer>& AValues, bool ASigned);
// AStep(start, end) for consecutive ranges of at most AChunk of 0 .. ACount - 1,
// each one task on AExecutor; waits for all and raises the first failure.
void KRExecuteChunks(const Ref<IExecutor>& AExecutor, int32_t ACount, int32_t AChunk,
                     const TProc<int32_t, int32_t>& AStep);
// The norm identifier of a record when one follows (L1 otherwise); a name that is no norm's is a read error.
TWYNormType KRReadNorm(TReader* AReader);

} // namespace Korvane
