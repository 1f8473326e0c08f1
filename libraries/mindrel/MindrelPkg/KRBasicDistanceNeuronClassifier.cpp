#include "KRBasicDistanceNeuronClassifier.h"

#include <algorithm>
#include <cmath>

#include "WYBasicDispatcher.h"

namespace Korvane {

KV_CLASS_IMPL(TKRBasicKnowledgeNeuron)

namespace {
const char* const NormNames[] = {"ntL1Norm", "ntL2Norm", "ntCNorm"};
}

String KRNormTypeName(TWYNormType AValue) { return AValue <= ntCNorm ? NormNames[AValue] : ""; }

bool KRNormTypeFromName(const String& AName, TWYNormType& AValue) {
  for (uint8_t i = 0; i <= ntCNorm; ++i)
    if (AName == NormNames[i]) {
      AValue = TWYNormType(i);
      return true;
    }
  return false;
}

namespace {

inline double WeightOf(double AValue) { return AValue; }
inline double WeightOf(uint8_t AValue) { return AValue / 255.0; }

// The distance of the stored vector (values AStored, weights AStoredWeights
// or none) to the sample AFeatures with the weights AWeights (or none).
template <class TS, class TV>
double Distance(TObject* ASender, TWYNormType ANorm, const TS* AStored, const TS* AStoredWeights, int32_t AStoredSize,
                const TV* AFeatures, int32_t AFeaturesSize, const TV* AWeights, int32_t AWeightsSize,
                const TKRCustomDistanceEvent& AOnCustomDistance) {
  const int32_t n = std::max(0, std::min(AFeaturesSize, AStoredSize));
  const int32_t m = AWeights ? std::clamp(AWeightsSize, 0, n) : 0;
  if (n == 0) return 0;
  auto weight = [&](int32_t i) {
    double w = AStoredWeights ? WeightOf(AStoredWeights[i]) : 1.0;
    if (i < m) w *= WeightOf(AWeights[i]);
    return w;
  };
  if (AOnCustomDistance) {
    double result = 0;
    for (int32_t i = 0; i < n; ++i) {
      double d = 0;
      AOnCustomDistance(ASender, double(AStored[i]), double(AFeatures[i]), weight(i), d);
      result += d * d;
    }
    return result;
  }
  if constexpr (std::is_same_v<TS, TV>) {
    if (!AStoredWeights && m == 0) {
      double result = 0;
      if constexpr (std::is_same_v<TS, double>) {
        switch (ANorm) {
        case ntL1Norm: ippsNormDiff_L1_64f(AStored, AFeatures, n, &result); break;
        case ntL2Norm: ippsNormDiff_L2_64f(AStored, AFeatures, n, &result); break;
        default: ippsNormDiff_Inf_64f(AStored, AFeatures, n, &result); break;
        }
      } else {
        const IppiSize roi{n, 1};
        switch (ANorm) {
        case ntL1Norm: ippiNormDiff_L1_8u_C1R(AFeatures, n, AStored, n, roi, &result); break;
        case ntL2Norm: ippiNormDiff_L2_8u_C1R(AFeatures, n, AStored, n, roi, &result); break;
        default: ippiNormDiff_Inf_8u_C1R(AFeatures, n, AStored, n, roi, &result); break;
        }
      }
      return result;
    }
  }
  double result = 0;
  switch (ANorm) {
  case ntL1Norm:
    for (int32_t i = 0; i < n; ++i) result += std::abs(double(AStored[i]) - double(AFeatures[i])) * weight(i);
    return result;
  case ntL2Norm:
    for (int32_t i = 0; i < n; ++i) {
      const double d = (double(AStored[i]) - double(AFeatures[i])) * weight(i);
      result += d * d;
    }
    return std::sqrt(result);
  default:
    for (int32_t i = 0; i < n; ++i) result = std::max(result, std::abs(double(AStored[i]) - double(AFeatures[i])) * weight(i));
    return result;
  }
}

template <class TV>
double StoredDistance(TKRBasicKnowledgeNeuron* ANeuron, const TV* AFeatures, int32_t AFeaturesSize, const TV* AWeights,
                      int32_t AWeightsSize, const TKRCustomDistanceEvent& AOnCustomDistance) {
  const TKRStoredVector s = ANeuron->StoredVector();
  const TWYNormType norm = ANeuron->StoredNorm();
  if (s.Bytes)
    return Distance(ANeuron, norm, s.Bytes, s.ByteWeights, s.Size, AFeatures, AFeaturesSize, AWeights, AWeightsSize,
                    AOnCustomDistance);
  return Distance(ANeuron, norm, s.Reals, s.RealWeights, s.Reals ? s.Size : 0, AFeatures, AFeaturesSize, AWeights,
                  AWeightsSize, AOnCustomDistance);
}

} // namespace

double TKRBasicKnowledgeNeuron::CalculateDistance(const double* AFeatures, int32_t AFeaturesSize,
                                                  const double* AWeights, int32_t AWeightsSize,
                                                  const TKRCustomDistanceEvent& AOnCustomDistance) {
  return StoredDistance(this, AFeatures, AFeaturesSize, AWeights, AWeightsSize, AOnCustomDistance);
}

double TKRBasicKnowledgeNeuron::CalculateDistance(const uint8_t* AFeatures, int32_t AFeaturesSize,
                                                  const uint8_t* AWeights, int32_t AWeightsSize,
                                                  const TKRCustomDistanceEvent& AOnCustomDistance) {
  return StoredDistance(this, AFeatures, AFeaturesSize, AWeights, AWeightsSize, AOnCustomDistance);
}

double TKRBasicKnowledgeNeuron::CalculateDistance(const double* AFeatures, int32_t AFeaturesSize,
                                                  const TKRCustomDistanceEvent& AOnCustomDistance) {
  return StoredDistance<double>(this, AFeatures, AFeaturesSize, nullptr, 0, AOnCustomDistance);
}

double TKRBasicKnowledgeNeuron::CalculateDistance(const uint8_t* AFeatures, int32_t AFeaturesSize,
                                                  const TKRCustomDistanceEvent& AOnCustomDistance) {
  return StoredDistance<uint8_t>(this, AFeatures, AFeaturesSize, nullptr, 0, AOnCustomDistance);
}

int32_t TKRBasicKnowledgeNeuron::GetDataSize() {
  Ref<IWYRealBuffer> data = GetRealData();
  return data ? int32_t(data->GetSize()) : 0;
}

Ref<IWYRealBuffer> TKRBasicKnowledgeNeuron::GetRealWeightsData() {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateValue(1.0, uint32_t(std::max(0, GetDataSize()))));
}

void TKRBasicKnowledgeNeuron::WriteTrainedData(TWriter* AWriter) {
  AWriter->WriteFloat(FCategory);
  AWriter->WriteInteger(GetDataSize());
  AWriter->WriteIdent(KRNormTypeName(FDistanceFunction));
}

} // namespace Korvane
