// The radial basis function network's neurons (KRRadialBasisFunctionNetwork.h):
// the neuron base and its four forms (real or byte values, with or without
// weights), their factory reading a stored neuron, and the unit's start-up
// that registers the four forms. The component, its training and its
// classification are in KRRadialBasisFunctionNetwork.cpp, the OpenCL path in
// KRRadialBasisFunctionNetwork.OpenCL.cpp.
#include "KRRadialBasisFunctionNetwork.h"

#include "System.Modules.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TKRRadialBasisFunctionNeuron)
KV_CLASS_IMPL(TKRRadialBasisFunctionRealNeuron)
KV_CLASS_IMPL(TKRRadialBasisFunctionWeightedRealNeuron)
KV_CLASS_IMPL(TKRRadialBasisFunctionByteNeuron)
KV_CLASS_IMPL(TKRRadialBasisFunctionWeightedByteNeuron)

void TKRRadialBasisFunctionNeuron::WriteTrainedData(TWriter* AWriter) {
  // The influence field follows what the base class writes, because CreateFromReader takes it as
  // the last item before the values in its newer layout.
  TKRBasicKnowledgeNeuron::WriteTrainedData(AWriter);
  AWriter->WriteFloat(FInfluenceField);
}

// The neuron keeps its own copy, so later changes to the caller's buffer do not reach it. A null
// buffer becomes an empty one, which lets the other methods use FValues without a null test.
TKRRadialBasisFunctionRealNeuron::TKRRadialBasisFunctionRealNeuron(const Ref<IChangeNotifyLock>& ALock,
                                                                   const Ref<IWYRealBuffer>& AValues,
                                                                   double ACategory, double AInfluenceField,
                                                                   TWYNormType ADistanceFunction)
    : TKRRadialBasisFunctionNeuron(ALock, ACategory, AInfluenceField, ADistanceFunction),
      FValues(AValues ? TWYRealBuffer::CreateCopy(AValues) : TWYRealBuffer::Create(0u)) {}

// CreateFromReader has already taken the category, norm and field from the stream, so the values
// are the only thing read here.
TKRRadialBasisFunctionRealNeuron::TKRRadialBasisFunctionRealNeuron(const TKRNeuronRecord* ARecord)
    : TKRRadialBasisFunctionRealNeuron(ARecord->Lock, KRReadRealValues(ARecord), ARecord->Category,
                                       ARecord->InfluenceField, ARecord->DistanceFunction) {}

void TKRRadialBasisFunctionRealNeuron::WriteTrainedData(TWriter* AWriter) {
  // Header first, then values: the reading constructor finds the values right behind the fields
  // that CreateFromReader consumed.
  TKRRadialBasisFunctionNeuron::WriteTrainedData(AWriter);
  KRWriteRealValues(AWriter, FValues);
}

TKRStoredVector TKRRadialBasisFunctionRealNeuron::StoredVector() const {
  TKRStoredVector s;
  // Passes on the buffer's own pointer without copying here, so the result must not be used after
  // the neuron is gone.
  s.Reals = FValues->Read();
  s.Size = int32_t(FValues->GetSize());
  return s;
}

// The base constructor runs before FWeights is initialised, so FValues already has its final size
// when the weights are fitted to it.
TKRRadialBasisFunctionWeightedRealNeuron::TKRRadialBasisFunctionWeightedRealNeuron(
    const Ref<IChangeNotifyLock>& ALock, const Ref<IWYRealBuffer>& AValues, const Ref<IWYRealBuffer>& AWeights,
    double ACategory, double AInfluenceField, TWYNormType ADistanceFunction)
    : TKRRadialBasisFunctionRealNeuron(ALock, AValues, ACategory, AInfluenceField, ADistanceFunction),
      FWeights(KRFitWeights(AWeights, FValues->GetSize())) {}

TKRRadialBasisFunctionWeightedRealNeuron::TKRRadialBasisFunctionWeightedRealNeuron(const TKRNeuronRecord* ARecord)
    : TKRRadialBasisFunctionRealNeuron(ARecord) {
  // Must stay behind the base constructor, which reads the values: the weights come after them in
  // the stream, and swapping the two reads would exchange values and weights.
  FWeights = KRReadRealValues(ARecord);
}

void TKRRadialBasisFunctionWeightedRealNeuron::WriteTrainedData(TWriter* AWriter) {
  // The identifier has to come before everything else, even the category, since its presence at
  // the start of the record is what makes CreateFromReader choose a weighted class.
  AWriter->WriteIdent("Weighted");
  TKRRadialBasisFunctionRealNeuron::WriteTrainedData(AWriter);
  KRWriteRealValues(AWriter, FWeights);
}

TKRStoredVector TKRRadialBasisFunctionWeightedRealNeuron::StoredVector() const {
  // Extends the unweighted view with the weights' pointer; Size stays the number of values and
  // also serves for the weights.
  TKRStoredVector s = TKRRadialBasisFunctionRealNeuron::StoredVector();
  s.RealWeights = FWeights->Read();
  return s;
}

// Copies the bytes and turns null into an empty buffer, as the real neuron does with its values.
TKRRadialBasisFunctionByteNeuron::TKRRadialBasisFunctionByteNeuron(const Ref<IChangeNotifyLock>& ALock,
                                                                   const Ref<IWYBlockBuffer>& AValues,
                                                                   double ACategory, double AInfluenceField,
                                                                   TWYNormType ADistanceFunction)
    : TKRRadialBasisFunctionNeuron(ALock, ACategory, AInfluenceField, ADistanceFunction),
      FValues(AValues ? TWYBlockBuffer::CreateCopy(AValues) : TWYBlockBuffer::Create(0u)) {}

// Reads the byte values and hands them to the constructor above, which copies them once more into
// the neuron's own buffer.
TKRRadialBasisFunctionByteNeuron::TKRRadialBasisFunctionByteNeuron(const TKRNeuronRecord* ARecord)
    : TKRRadialBasisFunctionByteNeuron(ARecord->Lock, KRReadByteValues(ARecord), ARecord->Category,
                                       ARecord->InfluenceField, ARecord->DistanceFunction) {}

Ref<IWYBlockBuffer> TKRRadialBasisFunctionByteNeuron::GetByteWeightsData() {
  // A weight byte of 255 stands for 1, because the byte kernels divide weights by 255. In a
  // weighted list ComputeOpenCL asks every neuron for weights, and this answer keeps an unweighted
  // neuron's distance as it was: a difference of 7 gives 7 * 255 / 255 = 7. Each call makes a new
  // buffer.
  return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateValue(FValues->GetSize(), 255));
}

void TKRRadialBasisFunctionByteNeuron::WriteTrainedData(TWriter* AWriter) {
  TKRRadialBasisFunctionNeuron::WriteTrainedData(AWriter);
  KRWriteByteValues(AWriter, FValues, true);
}

TKRStoredVector TKRRadialBasisFunctionByteNeuron::StoredVector() const {
  TKRStoredVector s;
  s.Bytes = FValues->Read();
  s.Size = int32_t(FValues->GetSize());
  return s;
}

TKRRadialBasisFunctionWeightedByteNeuron::TKRRadialBasisFunctionWeightedByteNeuron(
    const Ref<IChangeNotifyLock>& ALock, const Ref<IWYBlockBuffer>& AValues, const Ref<IWYBlockBuffer>& AWeights,
    double ACategory, double AInfluenceField, TWYNormType ADistanceFunction)
    : TKRRadialBasisFunctionByteNeuron(ALock, AValues, ACategory, AInfluenceField, ADistanceFunction),
      FWeights(KRFitWeights(AWeights, FValues->GetSize())) {}

TKRRadialBasisFunctionWeightedByteNeuron::TKRRadialBasisFunctionWeightedByteNeuron(const TKRNeuronRecord* ARecord)
    : TKRRadialBasisFunctionByteNeuron(ARecord) {
  // The second block of bytes in the record; the base constructor has consumed the first one as
  // values.
  FWeights = KRReadByteValues(ARecord);
}

void TKRRadialBasisFunctionWeightedByteNeuron::WriteTrainedData(TWriter* AWriter) {
  AWriter->WriteIdent("Weighted");
  TKRRadialBasisFunctionByteNeuron::WriteTrainedData(AWriter);
  // Weights go last, matching the order in which the reading constructor takes them.
  KRWriteByteValues(AWriter, FWeights, true);
}

TKRStoredVector TKRRadialBasisFunctionWeightedByteNeuron::StoredVector() const {
  TKRStoredVector s = TKRRadialBasisFunctionByteNeuron::StoredVector();
  s.ByteWeights = FWeights->Read();
  return s;
}

// Reads the header shared by all four forms, chooses the class from it, and leaves the values and
// weights to that class's constructor. The reader must stand at the start of a neuron and ends
// behind its last value or weight.
Ref<IKRRadialBasisFunctionNeuron> TKRRadialBasisFunctionNeuron::CreateFromReader(const Ref<IChangeNotifyLock>& ALock,
                                                                                 TReader* AReader) {
  TKRNeuronRecord record{ALock, AReader, 0, 0, ntL1Norm, 0};
  bool weighted = false;
  if (AReader->NextValue() == vaIdent) {
    // The identifier's text is not compared; its presence alone marks a weighted neuron.
    AReader->ReadIdent();
    weighted = true;
  }
  record.Category = KRReadFloat(AReader);
  const TValueType next = AReader->NextValue();
  // Two layouts differ in what follows the category. The newer one stores count, norm, field, as
  // in 2.0, 3, L1, 0.5; the older one stores field, norm, count, as in 2.0, 0.5, L1, 3. The type
  // of the second item tells them apart, and both branches leave the reader at the first value.
  const bool older = next == vaExtended || next == vaDouble; // a count is never a float
  if (older) record.InfluenceField = KRReadFloat(AReader);
  else record.Length = KRReadInteger(AReader);
  record.DistanceFunction = KRReadNorm(AReader);
  if (older) record.Length = KRReadInteger(AReader);
  else record.InfluenceField = KRReadFloat(AReader);
  // A neuron without values has no value to tell its kind by (what follows
  // is the next record or the list end): it reads as a real neuron.
  const TValueType tag = record.Length == 0 ? vaDouble : AReader->NextValue();
  TClass cls = nullptr;
  // The tag is only peeked at, so the chosen constructor still finds the first value unread.
  if (!TKRRadialBasisFunctionNeuronFactory::GetClass(KRRadialBasisFunctionNeuronKey(weighted, tag), cls))
    throw EAssertionFailed("Unknown Neuron Type", "KRRadialBasisFunctionNetwork", __LINE__);
  // The cast relies on the factory holding only classes derived from TKRRadialBasisFunctionNeuron.
  // The record lives on this stack frame, so a constructor must take what it needs from it and not
  // keep the pointer.
  return Ref<IKRRadialBasisFunctionNeuron>(
      static_cast<TKRRadialBasisFunctionNeuron*>(cls->CreateInstance<const TKRNeuronRecord*>(&record)));
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// The unit's start-up registers the neuron classes; its finalisation forgets
// what this module registered.
struct TKRRadialBasisFunctionNetworkNeuronsRegistration {
  // Runs while the module's static objects are initialised; a stored neuron can be read only once
  // its form is registered, as CreateFromReader raises for an unknown key.
  TKRRadialBasisFunctionNetworkNeuronsRegistration() {
    RegisterRadialBasisFunctionNeuronType<TKRRadialBasisFunctionRealNeuron>();
    RegisterRadialBasisFunctionNeuronType<TKRRadialBasisFunctionByteNeuron>();
    RegisterRadialBasisFunctionNeuronType<TKRRadialBasisFunctionWeightedRealNeuron>();
    RegisterRadialBasisFunctionNeuronType<TKRRadialBasisFunctionWeightedByteNeuron>();
  }
  ~TKRRadialBasisFunctionNetworkNeuronsRegistration() {
    // The address of a function in this module serves to find the module's handle.
    TKRRadialBasisFunctionNeuronFactory::ModuleUnloaded(
        FindHInstance(reinterpret_cast<const void*>(&KRRadialBasisFunctionNetwork::RegisterPkg)));
  }
} GKRRadialBasisFunctionNetworkNeuronsRegistration;

} // namespace

} // namespace Korvane
