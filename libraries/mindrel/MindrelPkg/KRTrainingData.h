// TKRTrainingData: collects feature vectors (FeaturesInputPin) and response
// values (ResponseInputPin) and, on Train, sends them paired by arrival
// position (vector i with response i, as many pairs as the shorter side has)
// as one training operation on OutputPin. Each vector is kept as a new buffer
// over the block it came in (a sender writing its buffer afterwards gets a
// block of its own); responses go into storage of 1024 values that doubles
// whenever it is full. Train keeps what was collected; Clear forgets it.
#pragma once

#include <vector>

#include "KRStreamTypes.h"
#include "Korvane.Types.h"

namespace Korvane {

class TKRTrainingData : public TLockComponent {
  KV_CLASS(TKRTrainingData, TLockComponent)
public:
  explicit TKRTrainingData(TComponent* AOwner = nullptr);

  TRZKRRealFeaturesSinkPin* FeaturesInputPin() const { return FFeaturesInputPin.Get(); }
  TRZRealSinkPin* ResponseInputPin() const { return FResponseInputPin.Get(); }
  TRZKRRealTrainingSourcePin* OutputPin() const { return FOutputPin.Get(); }

  void Clear();
  void Train(bool AUpdate);
  // What was collected: the vectors, the responses and the responses' storage size.
  int32_t FeatureCount() const;
  std::vector<double> Responses() const;
  uint32_t ResponsesCapacity() const;

private:
  void ResponseArrived(double AValue);

  Ref<TRZKRRealTrainingSourcePin> FOutputPin;
  Ref<TRZKRRealFeaturesSinkPin> FFeaturesInputPin;
  Ref<TRZRealSinkPin> FResponseInputPin;
  mutable std::mutex FDataMutex;
  std::vector<Ref<IWYRealBuffer>> FFeatures;
  Ref<IWYRealBuffer> FResponses;
  uint32_t FCountResponses = 0;
};

namespace KRTrainingData {
void RegisterPkg();
}

} // namespace Korvane
