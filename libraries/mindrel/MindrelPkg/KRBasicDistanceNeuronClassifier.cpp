/*
 * Computes how far a stored sample lies from an incoming one, and reads, writes and fits the
 * values and weights of such samples. The CalculateDistance overloads go through StoredDistance,
 * which picks the byte or real form of the stored vector, to Distance, which chooses between a
 * custom event, a library norm and a weighted loop. The two vectors may differ in type and length;
 * the common leading part counts. The record readers check a count before memory is taken for it,
 * and the norm is stored by name, not by number.
 */
#include "KRBasicDistanceNeuronClassifier.h"

#include <algorithm>
#include <cmath>

#include "KRBasicClassifier.h"
#include "System.SysUtils.h"
#include "WYBasicDispatcher.h"

namespace Korvane {

KV_CLASS_IMPL(TKRBasicKnowledgeNeuron)

namespace {
const char* const NormNames[] = {"ntL1Norm", "ntL2Norm", "ntCNorm"};
}

// The enumerator indexes NormNames, so the table must keep the enumeration's order. A value above
// ntCNorm gives an empty name instead of reading past the table.
String KRNormTypeName(TWYNormType AValue) { return AValue <= ntCNorm ? NormNames[AValue] : ""; }

// AValue is written only on a match; on false it keeps what the caller put there.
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
// Byte weights span 0 to 1: 255 counts fully, 51 gives 0.2.
inline double WeightOf(uint8_t AValue) { return AValue / 255.0; }

// The distance of the stored vector (values AStored, weights AStoredWeights
// or none) to the sample AFeatures with the weights AWeights (or none).
template <class TS, class TV>
double Distance(TObject* ASender, TWYNormType ANorm, const TS* AStored, const TS* AStoredWeights, int32_t AStoredSize,
                const TV* AFeatures, int32_t AFeaturesSize, const TV* AWeights, int32_t AWeightsSize,
                const TKRCustomDistanceEvent& AOnCustomDistance) {
  // Surplus values on either side are ignored: 5 features against 3 stored values compare the
  // first 3.
  const int32_t n = std::max(0, std::min(AFeaturesSize, AStoredSize));
  // Features beyond the given weights keep a request weight of 1, and surplus weights are ignored.
  const int32_t m = AWeights ? std::clamp(AWeightsSize, 0, n) : 0;
  // With nothing in common the distance is 0, and the custom event is not called.
  if (n == 0) return 0;
  auto weight = [&](int32_t i) {
    double w = AStoredWeights ? WeightOf(AStoredWeights[i]) : 1.0;
    if (i < m) w *= WeightOf(AWeights[i]);
    return w;
  };
  // The event replaces the norm: ANorm is not consulted and the result is the sum of squares
  // without a root, so answers of 3 and 4 give 25. Features of weight 0 are still passed to it,
  // and d starts at 0, so a handler that leaves it alone adds nothing.
  if (AOnCustomDistance) {
    double result = 0;
    for (int32_t i = 0; i < n; ++i) {
      double d = 0;
      AOnCustomDistance(ASender, double(AStored[i]), double(AFeatures[i]), weight(i), d);
      result += d * d;
    }
    return result;
  }
  // The library norms need both vectors in one element type and take no weights; mixed types and
  // weighted requests fall through to the loop below.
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
        // The byte norms work on images, so the vector is passed as a single row n wide, with n
        // bytes as its step.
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
  // A zero weight leaves its feature out, as on the device, so a value that
  // is not a number there counts for nothing. In C a term that is not a
  // number makes the largest one none, as in the unweighted norm (std::max
  // would drop it).
  double result = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double w = weight(i);
    if (w == 0) continue;
    // The weight scales the difference before any squaring, so under ntL2Norm it counts squared: a
    // difference of 3 with weight 0.5 gives 1.5 and adds 2.25.
    const double v = std::abs(double(AStored[i]) - double(AFeatures[i])) * w;
    switch (ANorm) {
    case ntL1Norm: result += v; break;
    case ntL2Norm: result += v * v; break;
    default:
      // Once result is not a number, v > result is false for every later v, so no later term
      // replaces it with a number.
      if (std::isnan(v) || v > result) result = v;
    }
  }
  return ANorm == ntL2Norm ? std::sqrt(result) : result;
}

template <class TV>
double StoredDistance(TKRBasicKnowledgeNeuron* ANeuron, const TV* AFeatures, int32_t AFeaturesSize, const TV* AWeights,
                      int32_t AWeightsSize, const TKRCustomDistanceEvent& AOnCustomDistance) {
  // Bytes take precedence over reals. With neither present the size is passed as 0, which makes
  // the distance 0.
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
  // The type is named because TV cannot be deduced from a bare nullptr.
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

// ---------------------------------------------------------------------------
// Records

namespace {
// The smallest a stored value takes: an integer 2 bytes, a float 9.
constexpr int64_t MinIntBytes = 2, MinFloatBytes = 9;
} // namespace

Ref<IWYRealBuffer> KRReadRealValues(const TKRNeuronRecord* ARecord) {
  // Checked before the buffer is made: 1000 values need at least 9000 bytes left in the stream,
  // else EReadError is raised. The cap also keeps the cast to uint32_t exact.
  KRCheckCount(ARecord->Reader, ARecord->Length, KRMaxValues, MinFloatBytes, "value");
  Ref<IWYRealBuffer> values(TWYRealBuffer::Create(uint32_t(ARecord->Length)));
  double* out = values->Write();
  for (int32_t i = 0; i < ARecord->Length; ++i) out[i] = KRReadFloat(ARecord->Reader);
  return values;
}

Ref<IWYBlockBuffer> KRReadByteValues(const TKRNeuronRecord* ARecord) {
  KRCheckCount(ARecord->Reader, ARecord->Length, KRMaxValues, MinIntBytes, "value");
  Ref<IWYBlockBuffer> values(TWYBlockBuffer::Create(uint32_t(ARecord->Length)));
  uint8_t* out = values->Write();
  // Masking accepts signed and unsigned forms alike: -56 and 200 both become 200.
  for (int32_t i = 0; i < ARecord->Length; ++i) out[i] = uint8_t(KRReadInteger(ARecord->Reader) & 0xFF);
  return values;
}

Ref<IWYRealBuffer> KRFitWeights(const Ref<IWYRealBuffer>& AWeights, uint32_t ASize) {
  const uint32_t given = AWeights ? AWeights->GetSize() : 0;
  if (given == ASize) return Ref<IWYRealBuffer>(TWYRealBuffer::CreateCopy(AWeights));
  // Missing weights become 1 and surplus ones are cut: 0.5 and 2 fitted to 4 give 0.5, 2, 1, 1.
  Ref<IWYRealBuffer> fitted(TWYRealBuffer::CreateValue(1.0, ASize));
  if (given > 0) std::copy_n(AWeights->Read(), std::min(given, ASize), fitted->Write());
  return fitted;
}

Ref<IWYBlockBuffer> KRFitWeights(const Ref<IWYBlockBuffer>& AWeights, uint32_t ASize) {
  const uint32_t given = AWeights ? AWeights->GetSize() : 0;
  if (given == ASize) return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateCopy(AWeights));
  // 255 is the byte form of weight 1, see WeightOf.
  Ref<IWYBlockBuffer> fitted(TWYBlockBuffer::CreateValue(ASize, 255));
  if (given > 0) std::copy_n(AWeights->Read(), std::min(given, ASize), fitted->Write());
  return fitted;
}

void KRWriteRealValues(TWriter* AWriter, const Ref<IWYRealBuffer>& AValues) {
  const double* v = AValues->Read();
  for (uint32_t i = 0; i < AValues->GetSize(); ++i) AWriter->WriteFloat(v[i]);
}

// With ASigned, bytes from 128 up are written as negative numbers, 200 as -56; KRReadByteValues
// turns them back.
void KRWriteByteValues(TWriter* AWriter, const Ref<IWYBlockBuffer>& AValues, bool ASigned) {
  const uint8_t* v = AValues->Read();
  for (uint32_t i = 0; i < AValues->GetSize(); ++i) AWriter->WriteInteger(ASigned ? int64_t(int8_t(v[i])) : v[i]);
}

Ref<IWYRealBuffer> KRBytesAsReals(const Ref<IWYBlockBuffer>& ABytes, double ADivider) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateByteData(ABytes->Read(), ABytes->GetSize(), ADivider));
}

// Splits 0 to ACount into half-open ranges: 10 items in chunks of 4 give 0-4, 4-8 and 8-10. AChunk
// must be positive, or start never advances. AStep has to cope with ranges running at the same
// time.
void KRExecuteChunks(const Ref<IExecutor>& AExecutor, int32_t ACount, int32_t AChunk,
                     const TProc<int32_t, int32_t>& AStep) {
  TExecutionTask task;
  for (int32_t start = 0; start < ACount; start += AChunk) {
    const int32_t end = std::min(ACount, start + AChunk);
    task.Add(AExecutor->Execute(TProc<>([&AStep, start, end] { AStep(start, end); })));
  }
  // The queued steps hold AStep by reference, so returning before they finish would leave them
  // with a dangling one.
  task.WaitFor();
}

TWYNormType KRReadNorm(TReader* AReader) {
  TWYNormType norm = ntL1Norm;
  // A section without a norm name yields ntL1Norm, and the value found instead is left for the
  // caller to read.
  if (AReader->NextValue() != vaIdent) return norm;
  const String name = AReader->ReadIdent();
  if (!KRNormTypeFromName(name, norm))
    throw EReadError(Format("Unknown norm %s at offset %d", {name, AReader->Offset()}));
  return norm;
}

// Writes the category, the value count and the norm name, in that order; the values and weights
// themselves are not written here.
void TKRBasicKnowledgeNeuron::WriteTrainedData(TWriter* AWriter) {
  AWriter->WriteFloat(FCategory);
  AWriter->WriteInteger(GetDataSize());
  AWriter->WriteIdent(KRNormTypeName(FDistanceFunction));
}

} // namespace Korvane
