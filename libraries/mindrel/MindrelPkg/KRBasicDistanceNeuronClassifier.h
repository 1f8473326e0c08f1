// TKRBasicKnowledgeNeuron: a stored feature vector with the category (class
// value) it stands for and the norm it measures distances with; the base of
// the k-nearest-neighbours samples and the radial-basis-function neurons.
// Category and DistanceFunction are read under the owning classifier's lock.
// The default weights are a new buffer of GetDataSize values 1.0 on every
// call; the byte data and byte weights default to none. WriteTrainedData
// writes the first fields of every record: the category (float), the value
// count (integer) and the norm's name (identifier "ntL1Norm", "ntL2Norm" or
// "ntCNorm").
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

class TKRBasicKnowledgeNeuron : public TInterfacedObject {
  KV_CLASS(TKRBasicKnowledgeNeuron, TInterfacedObject)
public:
  TKRBasicKnowledgeNeuron(const Ref<IChangeNotifyLock>& ALock, double ACategory, TWYNormType ADistanceFunction)
      : FLock(ALock), FCategory(ACategory), FDistanceFunction(ADistanceFunction) {}

  double Category() const { return FLock ? FLock->GetAccess()->Getter(FCategory) : FCategory; }
  TWYNormType DistanceFunction() const {
    return FLock ? FLock->GetAccess()->Getter(FDistanceFunction) : FDistanceFunction;
  }
  Ref<IWYRealBuffer> Values() { return GetRealData(); }
  Ref<IWYRealBuffer> Weights() { return GetRealWeightsData(); }

  virtual double CalculateDistance(const double* AFeatures, int32_t AFeaturesSize, const double* AWeights,
                                   int32_t AWeightsSize, const TKRCustomDistanceEvent& AOnCustomDistance) = 0;
  virtual double CalculateDistance(const uint8_t* AFeatures, int32_t AFeaturesSize, const uint8_t* AWeights,
                                   int32_t AWeightsSize, const TKRCustomDistanceEvent& AOnCustomDistance) = 0;
  virtual double CalculateDistance(const double* AFeatures, int32_t AFeaturesSize,
                                   const TKRCustomDistanceEvent& AOnCustomDistance) = 0;
  virtual double CalculateDistance(const uint8_t* AFeatures, int32_t AFeaturesSize,
                                   const TKRCustomDistanceEvent& AOnCustomDistance) = 0;
  virtual int32_t GetDataSize();
  virtual Ref<IWYRealBuffer> GetRealData() = 0;
  virtual Ref<IWYRealBuffer> GetRealWeightsData();
  virtual Ref<IWYBlockBuffer> GetByteData() { return nullptr; }
  virtual Ref<IWYBlockBuffer> GetByteWeightsData() { return nullptr; }
  virtual void WriteTrainedData(TWriter* AWriter);

protected:
  Ref<IChangeNotifyLock> FLock;
  double FCategory = 0;
  TWYNormType FDistanceFunction;
};

} // namespace Korvane
