#include "KRBasicDistanceNeuronClassifier.h"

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
