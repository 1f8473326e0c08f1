// The k-nearest-neighbour search's stored samples (KRKNearestNeighbor.h):
// the neuron base and its four forms (real or byte features, with or without
// weights), their factory reading a stored sample, and the unit's start-up
// that registers the four forms. The component and its searches are in
// KRKNearestNeighbor.cpp, the OpenCL path in KRKNearestNeighbor.OpenCL.cpp.
#include "KRKNearestNeighbor.h"

#include "System.Modules.h"
#include "System.SysUtils.h"

namespace Korvane {

// Holds each sample's values, and weights if it has them, in buffers filled at construction, and
// serves them to the distance code as raw pointers through StoredVector and to other callers as
// buffer objects. The weighted forms derive from the unweighted ones and add their weights around
// the inherited behaviour. WriteTrainedData and CreateFromReader are two halves of one record
// format, so a change in the order of fields must be made in both. CreateFromReader finds the
// class through the factory, which the static registration object at the end fills at start-up.
KV_CLASS_IMPL(TKRKNearestNeighborNeuron)
KV_CLASS_IMPL(TKRKNearestNeighborTrainRealDataItem)
KV_CLASS_IMPL(TKRKNearestNeighborTrainRealWeightedDataItem)
KV_CLASS_IMPL(TKRKNearestNeighborTrainByteDataItem)
KV_CLASS_IMPL(TKRKNearestNeighborTrainByteWeightedDataItem)

TKRKNearestNeighborTrainRealDataItem::TKRKNearestNeighborTrainRealDataItem(const Ref<IChangeNotifyLock>& ALock,
                                                                           double ACategory,
                                                                           TWYNormType ADistanceFunction,
                                                                           const Ref<IWYRealBuffer>& AFeatures)
    : TKRKNearestNeighborNeuron(ALock, ACategory, ADistanceFunction),
      FTraingData(AFeatures ? TWYRealBuffer::CreateCopy(AFeatures) : TWYRealBuffer::Create(0u)) {}

// The record's category, length and norm must already be read, because KRReadRealValues continues
// at the reader's current position and takes Length values from there.
TKRKNearestNeighborTrainRealDataItem::TKRKNearestNeighborTrainRealDataItem(const TKRKNearestNeighborRecord* ARecord)
    : TKRKNearestNeighborTrainRealDataItem(ARecord->Lock, ARecord->Category, ARecord->DistanceFunction,
                                           KRReadRealValues(ARecord)) {}

// Makes a new buffer object on each call, so FTraingData itself is not handed out.
Ref<IWYRealBuffer> TKRKNearestNeighborTrainRealDataItem::GetRealData() {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(FTraingData->Read(), FTraingData->GetSize()));
}

// The base part goes first because the reader needs the value count before it can read the values.
void TKRKNearestNeighborTrainRealDataItem::WriteTrainedData(TWriter* AWriter) {
  TKRBasicKnowledgeNeuron::WriteTrainedData(AWriter);
  KRWriteRealValues(AWriter, FTraingData);
}

// The pointer belongs to FTraingData and is valid only while this sample lives. Bytes stays null,
// and that is how ComputeOpenCL tells a real sample from a byte one.
TKRStoredVector TKRKNearestNeighborTrainRealDataItem::StoredVector() const {
  TKRStoredVector s;
  s.Reals = FTraingData->Read();
  s.Size = int32_t(FTraingData->GetSize());
  return s;
}

// The weights are fitted to the feature count, so both arrays can be walked with one index: three
// features with the single weight 0.5 get 0.5, 1.0, 1.0. The base class is constructed first, so
// the size of FTraingData is already known here.
TKRKNearestNeighborTrainRealWeightedDataItem::TKRKNearestNeighborTrainRealWeightedDataItem(
    const Ref<IChangeNotifyLock>& ALock, double ACategory, TWYNormType ADistanceFunction,
    const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AWeights)
    : TKRKNearestNeighborTrainRealDataItem(ALock, ACategory, ADistanceFunction, AFeatures),
      FWeights(KRFitWeights(AWeights, FTraingData->GetSize())) {}

// The base constructor takes the features off the reader, then the body takes the weights that
// follow them. Both reads use the record's one Length, so the counts agree without fitting.
TKRKNearestNeighborTrainRealWeightedDataItem::TKRKNearestNeighborTrainRealWeightedDataItem(
    const TKRKNearestNeighborRecord* ARecord)
    : TKRKNearestNeighborTrainRealDataItem(ARecord) {
  FWeights = KRReadRealValues(ARecord);
}

Ref<IWYRealBuffer> TKRKNearestNeighborTrainRealWeightedDataItem::GetRealWeightsData() {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(FWeights->Read(), FWeights->GetSize()));
}

// The identifier must come before the category: an unweighted record starts with a float, and
// CreateFromReader tells the two apart by the type of the first value.
void TKRKNearestNeighborTrainRealWeightedDataItem::WriteTrainedData(TWriter* AWriter) {
  AWriter->WriteIdent("Weighted");
  TKRKNearestNeighborTrainRealDataItem::WriteTrainedData(AWriter);
  KRWriteRealValues(AWriter, FWeights);
}

// Size is the feature count from the base and also covers the weights, which have the same length.
TKRStoredVector TKRKNearestNeighborTrainRealWeightedDataItem::StoredVector() const {
  TKRStoredVector s = TKRKNearestNeighborTrainRealDataItem::StoredVector();
  s.RealWeights = FWeights->Read();
  return s;
}

// Without features the sample gets an empty buffer instead of a null reference, so the methods
// below can call Read and GetSize unconditionally.
TKRKNearestNeighborTrainByteDataItem::TKRKNearestNeighborTrainByteDataItem(const Ref<IChangeNotifyLock>& ALock,
                                                                           double ACategory,
                                                                           TWYNormType ADistanceFunction,
                                                                           const Ref<IWYBlockBuffer>& AFeatures)
    : TKRKNearestNeighborNeuron(ALock, ACategory, ADistanceFunction),
      FTraingData(AFeatures ? TWYBlockBuffer::CreateCopy(AFeatures) : TWYBlockBuffer::Create(0u)) {}

TKRKNearestNeighborTrainByteDataItem::TKRKNearestNeighborTrainByteDataItem(const TKRKNearestNeighborRecord* ARecord)
    : TKRKNearestNeighborTrainByteDataItem(ARecord->Lock, ARecord->Category, ARecord->DistanceFunction,
                                           KRReadByteValues(ARecord)) {}

Ref<IWYRealBuffer> TKRKNearestNeighborTrainByteDataItem::GetRealData() { return KRBytesAsReals(FTraingData, 1.0); }

Ref<IWYBlockBuffer> TKRKNearestNeighborTrainByteDataItem::GetByteData() {
  return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(FTraingData->Read(), FTraingData->GetSize()));
}

// Written unsigned, so a stored 200 goes out as 200 and not as -56. The values are integers, which
// is what later leads the reader to a byte class.
void TKRKNearestNeighborTrainByteDataItem::WriteTrainedData(TWriter* AWriter) {
  TKRBasicKnowledgeNeuron::WriteTrainedData(AWriter);
  KRWriteByteValues(AWriter, FTraingData, false);
}

// Reals stays null here, which marks the vector as bytes. The pointer is borrowed from
// FTraingData.
TKRStoredVector TKRKNearestNeighborTrainByteDataItem::StoredVector() const {
  TKRStoredVector s;
  s.Bytes = FTraingData->Read();
  s.Size = int32_t(FTraingData->GetSize());
  return s;
}

TKRKNearestNeighborTrainByteWeightedDataItem::TKRKNearestNeighborTrainByteWeightedDataItem(
    const Ref<IChangeNotifyLock>& ALock, double ACategory, TWYNormType ADistanceFunction,
    const Ref<IWYBlockBuffer>& AFeatures, const Ref<IWYBlockBuffer>& AWeights)
    : TKRKNearestNeighborTrainByteDataItem(ALock, ACategory, ADistanceFunction, AFeatures),
      FWeights(KRFitWeights(AWeights, FTraingData->GetSize())) {}

// As in the real form, the features are read by the base constructor before the weights are read
// here; swapping the two would exchange their contents.
TKRKNearestNeighborTrainByteWeightedDataItem::TKRKNearestNeighborTrainByteWeightedDataItem(
    const TKRKNearestNeighborRecord* ARecord)
    : TKRKNearestNeighborTrainByteDataItem(ARecord) {
  FWeights = KRReadByteValues(ARecord);
}

Ref<IWYRealBuffer> TKRKNearestNeighborTrainByteWeightedDataItem::GetRealWeightsData() {
  return KRBytesAsReals(FWeights, 255.0);
}

// Replaces the inherited answer of no byte weights.
Ref<IWYBlockBuffer> TKRKNearestNeighborTrainByteWeightedDataItem::GetByteWeightsData() {
  return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(FWeights->Read(), FWeights->GetSize()));
}

// The marker leads the record and the weights close it, after the inherited features.
void TKRKNearestNeighborTrainByteWeightedDataItem::WriteTrainedData(TWriter* AWriter) {
  AWriter->WriteIdent("Weighted");
  TKRKNearestNeighborTrainByteDataItem::WriteTrainedData(AWriter);
  KRWriteByteValues(AWriter, FWeights, false);
}

// Sets only ByteWeights and leaves RealWeights null, so a reader of the vector knows to scale
// these by 255.
TKRStoredVector TKRKNearestNeighborTrainByteWeightedDataItem::StoredVector() const {
  TKRStoredVector s = TKRKNearestNeighborTrainByteDataItem::StoredVector();
  s.ByteWeights = FWeights->Read();
  return s;
}

// Reads the leading fields itself, picks the class from them and lets that class's record
// constructor read the values. The reader then stands behind the whole record, ready for the next
// one.
Ref<IKRKNearestNeighborNeuron> TKRKNearestNeighborNeuron::CreateFromReader(const Ref<IChangeNotifyLock>& ALock,
                                                                           TReader* AReader) {
  // Lives on the stack and is passed by address, so the constructors may use it only while they
  // run. The influence field stays 0 because these records carry none.
  TKRKNearestNeighborRecord record{ALock, AReader, 0, 0, ntL1Norm, 0};
  bool weighted = false;
  // The presence of an identifier alone marks a weighted record; its text is not compared. It has
  // to be consumed so that the category comes next.
  if (AReader->NextValue() == vaIdent) {
    AReader->ReadIdent();
    weighted = true;
  }
  record.Category = KRReadFloat(AReader);
  record.Length = KRReadInteger(AReader);
  // When no norm identifier follows, this gives L1, so a record without one still loads.
  record.DistanceFunction = KRReadNorm(AReader);
  // A sample without values has no value to tell its kind by (what follows
  // is the next record or the list end): it reads as a real sample.
  const TValueType tag = record.Length == 0 ? vaDouble : AReader->NextValue();
  TClass cls = nullptr;
  // The key joins the weighted flag with the type of the first value, which is only peeked at and
  // left for the constructor to read. An unregistered combination raises before any sample is
  // created.
  if (!TKRKNearestNeighborNeuronFactory::GetClass(KRKNearestNeighborNeuronKey(weighted, tag), cls))
    throw EAssertionFailed("Unknown Neuron Type", "KRKNearestNeighbor", __LINE__);
  // The cast relies on the factory holding only classes derived from TKRKNearestNeighborNeuron.
  auto* neuron = static_cast<TKRKNearestNeighborNeuron*>(
      cls->CreateInstance<const TKRKNearestNeighborRecord*>(&record));
  return Ref<IKRKNearestNeighborNeuron>(neuron);
}

namespace {

// The unit's start-up registers the stored-sample classes; its finalisation
// forgets what this module registered.
struct TKRKNearestNeighborSamplesRegistration {
  // Each form needs its own registration, the weighted ones too; without it CreateFromReader
  // raises on records of that form.
  TKRKNearestNeighborSamplesRegistration() {
    RegisterKNNNeuronType<TKRKNearestNeighborTrainRealDataItem>();
    RegisterKNNNeuronType<TKRKNearestNeighborTrainByteDataItem>();
    RegisterKNNNeuronType<TKRKNearestNeighborTrainRealWeightedDataItem>();
    RegisterKNNNeuronType<TKRKNearestNeighborTrainByteWeightedDataItem>();
  }
  ~TKRKNearestNeighborSamplesRegistration() {
    // RegisterPkg is not called here; its address only serves to find the handle of the module it
    // lies in.
    TKRKNearestNeighborNeuronFactory::ModuleUnloaded(
        FindHInstance(reinterpret_cast<const void*>(&KRKNearestNeighbor::RegisterPkg)));
  }
} GKRKNearestNeighborSamplesRegistration;

} // namespace

} // namespace Korvane
