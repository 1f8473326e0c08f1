/*
 * Copies training sets and adapts plain real-buffer streams to features inputs. Deep copying runs
 * down one path: the operation copies its set through CreateCopy, the set copies each item, and
 * the item passes its features through CopyOnWrite. Operations entering the converter's input pin
 * go through SinkOperationEvent to its output pin, while the output pin's own handler forwards the
 * other way. A namespace-scope object at the end registers the streams and the converter before
 * they can be looked up.
 */
#include "KRStreamTypes.h"

#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TKRTrainingDataItem)
KV_CLASS_IMPL(TKRTrainingDataArray)
KV_CLASS_IMPL(TRZKRTrainingDataOperation)
KV_CLASS_IMPL(TRZKRRealFeaturesSourcePin)
KV_CLASS_IMPL(TRZKRRealFeaturesSinkPin)
KV_CLASS_IMPL(TRZKRRealTrainingSourcePin)
KV_CLASS_IMPL(TRZKRRealTrainingSinkPin)
KV_CLASS_IMPL(TWYRZRealToRealFeaturesFormatConverter)

KV_PUBLISHED(TRZKRRealFeaturesSourcePin) { Published.Attr<KVRZDataTypeAttribute>(IRZKRRealFeaturesStream::IID); }
KV_PUBLISHED(TRZKRRealFeaturesSinkPin) { Published.Attr<KVRZDataTypeAttribute>(IRZKRRealFeaturesStream::IID); }
KV_PUBLISHED(TRZKRRealTrainingSourcePin) { Published.Attr<KVRZDataTypeAttribute>(IRZKRRealTrainingStream::IID); }
KV_PUBLISHED(TRZKRRealTrainingSinkPin) { Published.Attr<KVRZDataTypeAttribute>(IRZKRRealTrainingStream::IID); }
// The order of the two identifiers is the direction of conversion: the first matches the
// converter's input pin, the second its output pin.
KV_PUBLISHED(TWYRZRealToRealFeaturesFormatConverter) {
  Published.Attr<RZConvertDataTypeAttribute>(IRZWYRealStream::IID, IRZKRRealFeaturesStream::IID);
}

namespace {
// A new buffer object over AFeatures' block (copy on write).
Ref<IWYRealBuffer> CopyOnWrite(const Ref<IWYRealBuffer>& AFeatures) {
  // A null reference becomes a buffer of size 0, so a freshly built item holds a buffer even when
  // it was made without features.
  if (!AFeatures) return Ref<IWYRealBuffer>(TWYRealBuffer::Create(0u));
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateCopy(AFeatures));
}
} // namespace

// ---------------------------------------------------------------------------
// Training item

TKRTrainingDataItem::TKRTrainingDataItem(const Ref<IWYRealBuffer>& AFeatures, double AResponse)
    : TWYData(Ref<IWYData>(AFeatures)), FFeatures(CopyOnWrite(AFeatures)), FRespose(AResponse) {}

// AData must not be null, since both its features and its response are read here. Features that
// SetFeatures had set to null come out of the copy as an empty buffer.
TKRTrainingDataItem::TKRTrainingDataItem(const Ref<IKRTrainingDataItem>& AData)
    : TWYData(Ref<IWYData>(AData)), FFeatures(CopyOnWrite(AData->GetFeatures())), FRespose(AData->GetRespose()) {}

// The cast picks the item interface, and with it the constructor that copies from another item.
TWYData* TKRTrainingDataItem::MakeCopy() {
  return Create(Ref<IKRTrainingDataItem>(static_cast<IKRTrainingDataItem*>(this)));
}

// ---------------------------------------------------------------------------
// Training set

TKRTrainingDataArray::TKRTrainingDataArray(const Ref<IKRTrainingDataArray>& AData) : TWYData(Ref<IWYData>(AData)) {
  const int32_t count = AData->GetCount();
  // GetCount may come from another implementation of the interface. Without the max, a count of -1
  // would turn into a huge size_t and the reserve would fail; with it, the loop below simply runs
  // zero times.
  FList.reserve(size_t(std::max(0, count)));
  for (int32_t i = 0; i < count; ++i)
    FList.emplace_back(TKRTrainingDataItem::CreateCopy(AData->GetItem(i)));
}

TWYData* TKRTrainingDataArray::MakeCopy() { return Create(Intf()); }

void TKRTrainingDataArray::CheckIndex(int32_t AIndex) const {
  // With three items, 0 to 2 pass while 3 and -1 throw. An empty list rejects every index.
  if (AIndex < 0 || size_t(AIndex) >= FList.size())
    throw EArgumentOutOfRangeException("Argument out of range");
}

// The caller gets the stored item and not a copy, so a SetRespose on it changes this set.
Ref<IKRTrainingDataItem> TKRTrainingDataArray::GetItem(int32_t AIndex) {
  CheckIndex(AIndex);
  return FList[size_t(AIndex)];
}

void TKRTrainingDataArray::SetItem(int32_t AIndex, const Ref<IKRTrainingDataItem>& AValue) {
  CheckIndex(AIndex);
  // Only the reference is replaced: the caller and the set share AValue afterwards, and the former
  // item itself is not altered.
  FList[size_t(AIndex)] = AValue;
}

void TKRTrainingDataArray::Add(const Ref<IWYRealBuffer>& AFeatures, double AResponse) {
  // Going through CreateData gives the set its own buffer object, and a null AFeatures is stored
  // as an empty vector.
  FList.emplace_back(TKRTrainingDataItem::CreateData(AFeatures, AResponse));
}

Ref<IWYRealBufferArray> TKRTrainingDataArray::GetFeatures() {
  TWYRealBufferList* list = TWYRealBufferList::Create();
  // The reference is taken before the loop, so the list has an owner if making or appending a copy
  // throws.
  Ref<IWYRealBufferArray> result(static_cast<IWYRealBufferArray*>(list));
  for (const Ref<IKRTrainingDataItem>& item : FList) list->Append(CopyOnWrite(item->GetFeatures()));
  return result;
}

// Values follow list order, as the vectors in GetFeatures do, so entry i of both results belongs
// to item i. An empty set gives a buffer of size 0 and never asks for a write pointer.
Ref<IWYRealBuffer> TKRTrainingDataArray::GetResposes() {
  Ref<IWYRealBuffer> result(TWYRealBuffer::Create(uint32_t(FList.size())));
  if (!FList.empty()) {
    double* out = result->Write();
    for (size_t i = 0; i < FList.size(); ++i) out[i] = FList[i]->GetRespose();
  }
  return result;
}

// ---------------------------------------------------------------------------
// Training operation

TRZKRTrainingDataOperation::TRZKRTrainingDataOperation(const Ref<IKRTrainingDataArray>& AData, bool AUpdate)
    : TRZSuppliedOperation(1),
      Data(AData ? TKRTrainingDataArray::CreateCopy(AData)->Intf() : TKRTrainingDataArray::Create()->Intf()),
      Update(AUpdate) {}

// ---------------------------------------------------------------------------
// Converter

TWYRZRealToRealFeaturesFormatConverter::TWYRZRealToRealFeaturesFormatConverter() {
  // Both handlers capture this, and the input side's handler uses FOutputPin, which is why the
  // output pin is made first. The two pins share the converter's FLock.
  FOutputPin = TRZKRRealFeaturesSourcePin::Create(
      nullptr, Ref<IBasicLock>(FLock), nullptr,
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return GetInputPin()->NotifyState(AOperation, AState); });
  Ref<TRZBasicPin> in(TWYRZRealSinkPin::Create(
      nullptr, Ref<IBasicLock>(FLock), [this](WY_RZ_HANDLER_ARGS) {
        return SinkOperationEvent(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
      }));
  // The input pin is held only by a local reference up to here; this call hands it to the base
  // class, from which the output handler fetches it with GetInputPin.
  SetPins(in.Get(), FOutputPin.Get());
}

TRZNotifyResult TWYRZRealToRealFeaturesFormatConverter::SinkOperationEvent(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  // The cast yields null for other kinds of operation, which then take the last line.
  if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    Ref<IWYRealBuffer> buffer(TWYRealBuffer::CreateUniversal(supplied->Value));
    // The new buffer travels in a new operation, so the sender's AOperation keeps its own value.
    // AState is passed on as it came, and the receiver's answer goes back to the sender.
    return FOutputPin->NotifyState(TRZSuppliedBufferOperation::Create(Ref<IWYData>(buffer)), AState);
  }
  return FOutputPin->NotifyState(AOperation, AState);
}

// ---------------------------------------------------------------------------
// Loading the unit

namespace {
struct TKRStreamTypesRegistration {
  TKRStreamTypesRegistration() {
    RZRegisterStream(IRZKRRealFeaturesStream::IID, "Real Features", "IRZKRRealFeaturesStream");
    RZRegisterStream(IRZKRRealTrainingStream::IID, "Real Training", "IRZKRRealTrainingStream");
    RZRegisterTypeConverter(ClassOf<TWYRZRealToRealFeaturesFormatConverter>());
  }
  // Their type information goes with the package (the converter leaves with its module).
  ~TKRStreamTypesRegistration() {
    RZUnregisterStream(IRZKRRealFeaturesStream::IID);
    RZUnregisterStream(IRZKRRealTrainingStream::IID);
  }
};
// Nothing refers to this object by name; its constructor and destructor do the work. Standing
// last, it is initialised after the other namespace-scope objects defined above it in this unit.
const TKRStreamTypesRegistration GKRStreamTypesRegistration;
} // namespace

} // namespace Korvane
