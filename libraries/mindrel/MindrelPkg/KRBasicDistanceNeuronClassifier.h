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
// (from 0). A custom handler replaces the norm: it is called per feature with
// the stored sample as sender, the stored value, the sample value and the
// weight, and the result is the sum of the squares of what it answers (no
// root). n = 0 gives 0 (the handler is not called).
#pragma once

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

} // namespace Korvane
