#include "MZPacket.h"

#include <unordered_set>

#include "Korvane.Categories.LinkoraBasic.h"
#include "Korvane.Design.Components.h"
#include "MZServerSocket.h"
#include "RZPinList.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {
void CopyBinary(TKVBinaryPersistent* ATarget, TKVBinaryPersistent* ASource, const Ref<IChangeNotifyLock>& ALock) {
  if (!ASource || ASource == ATarget) return;
  const TBytes bytes = ASource->GetBytes();
  Ref<ILockSection> hold = ALock->WriteLock();
  if (hold && ATarget->SetBytes(bytes)) ALock->ChangeNotify();
}
TBytes ReadBinary(TKVBinaryPersistent* ASource, const Ref<IChangeNotifyLock>& ALock) {
  Ref<ILockSection> hold = ALock->ReadLock();
  return ASource->GetBytes();
}
void SetBinary(TKVBinaryPersistent* ATarget, const TBytes& AValue, const Ref<IChangeNotifyLock>& ALock) {
  Ref<ILockSection> hold = ALock->WriteLock();
  if (hold && ATarget->SetBytes(AValue)) ALock->ChangeNotify();
}
// Copies the items of ASource (by class and published settings).
void CopyItems(TPersistentCollection* ATarget, TPersistent* ASource) {
  auto* other = dynamic_cast<TPersistentCollection*>(ASource);
  if (!other || other == ATarget) return;
  ATarget->Clear();
  for (int32_t i = 0; i < other->GetCount(); ++i) {
    TLockPersistent* item = other->GetItem(i);
    ATarget->Add(item->ClassType())->Assign(item);
  }
}
// An element's kind: its class name less "TMZ" and ASuffix.
String ElementKind(const TNamedPersistentItem* AItem, const String& ASuffix) {
  String kind = AItem->ClassName();
  if (kind.rfind("TMZ", 0) == 0) kind = kind.substr(3);
  if (kind.size() > ASuffix.size() && kind.compare(kind.size() - ASuffix.size(), ASuffix.size(), ASuffix) == 0)
    kind.resize(kind.size() - ASuffix.size());
  return kind;
}
} // namespace

namespace detail {
void MZNameIndex::List(Entry& AEntry, const String& AName) {
  AEntry.In = this;
  AEntry.Name = AName;
  ++FCount;
  if (!AName.empty()) ++FNames[AName];
}
void MZNameIndex::Unlist(Entry& AEntry) {
  const String name = std::move(AEntry.Name);
  AEntry.In = nullptr;
  AEntry.Name.clear();
  --FCount;
  if (name.empty()) return;
  if (auto at = FNames.find(name); at != FNames.end() && --at->second <= 0) FNames.erase(at);
  // A freed "<kind><n>" makes n the lowest candidate of its kind again.
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  if (digits == name.size() || name.size() - digits > 9) return;
  if (auto next = FNext.find(name.substr(0, digits)); next != FNext.end())
    next->second = std::min(next->second, int32_t(std::stol(name.substr(digits))));
}
bool MZNameIndex::Holds(const Entry* AExcept, const String& AName) const {
  if (AName.empty()) return false;
  auto at = FNames.find(AName);
  if (at == FNames.end()) return false;
  const bool self = AExcept && AExcept->In == this && SameText(AExcept->Name, AName);
  return at->second > (self ? 1 : 0);
}
String MZNameIndex::FreeName(const String& AKind) {
  int32_t& next = FNext.try_emplace(AKind, 1).first->second;
  while (Holds(nullptr, AKind + IntToStr(next))) ++next;
  return AKind + IntToStr(next);
}

// The elements' and collections' index members, for the steps both kinds share.
struct MZNameAccess {
  // Lists an element joining ACollection in its index and names it, when it
  // has no name, after its kind with the first free number. The index answers
  // while it lists every item; an item put in place without a report (SetItem)
  // leaves it short, and the names are then gathered from the items.
  template <class TCollection, class TElement>
  static void Joined(TCollection* ACollection, detail::MZNameIndex& AIndex, TElement* AItem, const String& ASuffix) {
    if (!AItem || AItem->FListed.In == &AIndex) return;
    if (AItem->FListed.In) AItem->FListed.In->Unlist(AItem->FListed);
    AIndex.List(AItem->FListed, AItem->FName);
    if (!AItem->FName.empty()) return;
    const String kind = ElementKind(AItem, ASuffix);
    if (AIndex.Count() == ACollection->GetCount()) {
      AItem->SetName(AIndex.FreeName(kind));
      return;
    }
    std::unordered_set<String, TSameTextHash, TSameTextEqual> taken;
    for (int32_t i = 0; i < ACollection->GetCount(); ++i)
      if (auto* other = dynamic_cast<TNamedPersistentItem*>(ACollection->GetItem(i)); other && other != AItem)
        taken.insert(other->Name());
    String name;
    for (int32_t n = 1; name.empty(); ++n)
      if (!taken.count(kind + IntToStr(n))) name = kind + IntToStr(n);
    AItem->SetName(name);
  }
  template <class TCollection, class TElement>
  static bool Taken(const TElement* AItem, TPersistent* AOwner, const String& AName) {
    if (auto* collection = dynamic_cast<TCollection*>(AOwner);
        collection && collection->FNames.Count() == collection->GetCount())
      return collection->FNames.Holds(&AItem->FListed, AName);
    return TNamedPersistentItem::NameTaken(dynamic_cast<TPersistentCollection*>(AOwner), AItem, AName);
  }
  template <class TElement> static void Renamed(TElement* AItem) {
    if (detail::MZNameIndex* index = AItem->FListed.In) {
      index->Unlist(AItem->FListed);
      index->List(AItem->FListed, AItem->FName);
    }
    if (TRZBasicPin* pin = AItem->GetPin()) pin->SetName(AItem->FName);
  }
  template <class TCollection> static void Released(TCollection* ACollection) {
    for (int32_t i = 0; i < ACollection->GetCount(); ++i) ACollection->GetItem(i)->FListed.In = nullptr;
  }
};
} // namespace detail

TMZBasicPacketElement::~TMZBasicPacketElement() {
  if (FListed.In) FListed.In->Unlist(FListed);
}
void TMZBasicPacketElement::NameChanged() { detail::MZNameAccess::Renamed(this); }
bool TMZBasicPacketElement::NameTakenInCollection(const String& AName) const {
  return detail::MZNameAccess::Taken<TMZPacketElements>(this, FOwnerProperty, AName);
}
// The base frees the elements once this collection's index is gone.
TMZPacketElements::~TMZPacketElements() { detail::MZNameAccess::Released(this); }
void TMZPacketElements::DoNotify(TItem AItem1, TItem AItem2, TPeristentOperation AAction) {
  if (AAction == poAdded)
    detail::MZNameAccess::Joined(this, FNames, dynamic_cast<TMZBasicPacketElement*>(AItem1), "BinaryPacketElement");
  inherited::DoNotify(AItem1, AItem2, AAction);
}

TMZBasicUnpacketElement::~TMZBasicUnpacketElement() {
  if (FListed.In) FListed.In->Unlist(FListed);
}
void TMZBasicUnpacketElement::NameChanged() { detail::MZNameAccess::Renamed(this); }
bool TMZBasicUnpacketElement::NameTakenInCollection(const String& AName) const {
  return detail::MZNameAccess::Taken<TMZUnpacketElements>(this, FOwnerProperty, AName);
}
TMZUnpacketElements::~TMZUnpacketElements() { detail::MZNameAccess::Released(this); }
void TMZUnpacketElements::DoNotify(TItem AItem1, TItem AItem2, TPeristentOperation AAction) {
  if (AAction == poAdded)
    detail::MZNameAccess::Joined(this, FNames, dynamic_cast<TMZBasicUnpacketElement*>(AItem1), "BinaryUnpacketElement");
  inherited::DoNotify(AItem1, AItem2, AAction);
}

// ---------------------------------------------------------------------------
// Head marker and checksum

KV_CLASS_IMPL(TMZBasicUnpacketPersistent)
KV_PUBLISHED(TMZBasicUnpacketPersistent) { Published.Unit("MZPacket"); }
KV_CLASS_IMPL(TMZBasicPacketUnpacketPersistent)
KV_PUBLISHED(TMZBasicPacketUnpacketPersistent) { Published.Unit("MZPacket"); }

KV_CLASS_IMPL(TMZHeadMarkerBinaryPacketUnpacketElement)
KV_PUBLISHED(TMZHeadMarkerBinaryPacketUnpacketElement) {
  Published.Unit("MZPacket").Property("Bytes", &TMZHeadMarkerBinaryPacketUnpacketElement::Bytes,
                                      &TMZHeadMarkerBinaryPacketUnpacketElement::SetBytes);
}

void TMZHeadMarkerBinaryPacketUnpacketElement::SetBytes(TKVBinaryPersistent* AValue) {
  CopyBinary(FBytes.Get(), AValue, FLock);
}
TBytes TMZHeadMarkerBinaryPacketUnpacketElement::Marker() const { return ReadBinary(FBytes.Get(), FLock); }
void TMZHeadMarkerBinaryPacketUnpacketElement::SetMarker(const TBytes& AValue) { SetBinary(FBytes.Get(), AValue, FLock); }
void TMZHeadMarkerBinaryPacketUnpacketElement::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TMZHeadMarkerBinaryPacketUnpacketElement*>(Source)) SetMarker(other->Marker());
  else inherited::Assign(Source);
}

uint32_t TMZHeadMarkerBinaryPacketUnpacketElement::GetSize(bool& AAligned) {
  AAligned = true;
  return uint32_t(FBytes->Count()) * 16;
}
void TMZHeadMarkerBinaryPacketUnpacketElement::GetData(MZBitWriter& AWriter) {
  const TBytes& m = FBytes->GetBytes();
  AWriter.WriteBytes(m.data(), m.size());
  AWriter.WriteBytes(m.data(), m.size());
}
bool TMZHeadMarkerBinaryPacketUnpacketElement::Expand(const uint8_t* AIn, uint8_t* AOut, int32_t& ACount) {
  const TBytes& m = FBytes->GetBytes();
  if (m.empty()) return false;
  const std::vector<uint8_t> folded = MZStuffPacket(AIn, size_t(ACount), m);
  std::copy(folded.begin(), folded.end(), AOut); // never longer than the packet
  ACount = int32_t(folded.size());
  return true;
}
uint32_t TMZHeadMarkerBinaryPacketUnpacketElement::Start(const Ref<IRZNotifyOperation>&, bool& AAligned) {
  return GetSize(AAligned);
}
bool TMZHeadMarkerBinaryPacketUnpacketElement::Process(MZBitReader& AReader) {
  AReader.Align();
  return AReader.Skip(2 * size_t(FBytes->Count()));
}
void TMZHeadMarkerBinaryPacketUnpacketElement::CheckPacket(MZBitReader& AReader, bool& ACorrupted) {
  if (!Process(AReader)) ACorrupted = true;
}

KV_CLASS_IMPL(TMZChecksumPacketUnpacketElement)
KV_PUBLISHED(TMZChecksumPacketUnpacketElement) {
  Published.Unit("MZPacket")
      .Property("Enabled", &TMZChecksumPacketUnpacketElement::Enabled, &TMZChecksumPacketUnpacketElement::SetEnabled)
      .Default(true);
}

uint32_t TMZChecksumPacketUnpacketElement::GetSize(bool& AAligned) {
  AAligned = FEnabled;
  return FEnabled ? 8 : 0;
}
void TMZChecksumPacketUnpacketElement::GetData(MZBitWriter& AWriter) {
  if (!FEnabled) return;
  const size_t used = AWriter.Used();
  uint8_t sum = 0;
  for (size_t i = 0; i < used; ++i) sum ^= AWriter.Begin()[i];
  AWriter.WriteBytes(&sum, 1);
}
uint32_t TMZChecksumPacketUnpacketElement::Start(const Ref<IRZNotifyOperation>&, bool& AAligned) {
  return GetSize(AAligned);
}
bool TMZChecksumPacketUnpacketElement::Process(MZBitReader& AReader) {
  if (!FEnabled) return true;
  AReader.Align();
  return AReader.Skip(1);
}
void TMZChecksumPacketUnpacketElement::CheckPacket(MZBitReader& AReader, bool& ACorrupted) {
  if (!FEnabled) return;
  AReader.Align();
  if (!AReader.Has(1)) {
    ACorrupted = true;
    return;
  }
  const size_t end = AReader.Position() + 1;
  const uint8_t* begin = AReader.At() - AReader.Position();
  uint8_t sum = 0;
  for (size_t i = 0; i < end; ++i) sum ^= begin[i];
  if (sum != 0) ACorrupted = true;
  AReader.Skip(1);
}

KV_CLASS_IMPL(TMZBasicPpacketUnpacket)
KV_PUBLISHED(TMZBasicPpacketUnpacket) {
  Published.Unit("MZPacket")
      .Property("HeadMarker", &TMZBasicPpacketUnpacket::HeadMarker, &TMZBasicPpacketUnpacket::SetHeadMarker)
      .Property("Checksum", &TMZBasicPpacketUnpacket::Checksum, &TMZBasicPpacketUnpacket::SetChecksum);
}

// ---------------------------------------------------------------------------
// Packet elements

KV_CLASS_IMPL(TMZBasicPacketElement)
KV_PUBLISHED(TMZBasicPacketElement) {
  Published.Unit("MZPacket").Attr<PersistentCollectionAttribute>(TMZPacketElements::ClassInfo());
}
TMZPacket* TMZBasicPacketElement::Packet() { return dynamic_cast<TMZPacket*>(GetOwnerComponent()); }

KV_CLASS_IMPL(TMZPacketElements)
KV_PUBLISHED(TMZPacketElements) { Published.Unit("MZPacket"); }
void TMZPacketElements::Assign(TPersistent* Source) {
  if (dynamic_cast<TPersistentCollection*>(Source)) CopyItems(this, Source);
  else inherited::Assign(Source);
}

KV_CLASS_IMPL(TMZMarkerBinaryPacketElement)
KV_PUBLISHED(TMZMarkerBinaryPacketElement) {
  Published.Unit("MZPacket")
      .Attr<NameAttribute>("Binary Marker")
      .Property("Bytes", &TMZMarkerBinaryPacketElement::Bytes, &TMZMarkerBinaryPacketElement::SetBytes);
}
void TMZMarkerBinaryPacketElement::SetBytes(TKVBinaryPersistent* AValue) { CopyBinary(FBytes.Get(), AValue, FLock); }
TBytes TMZMarkerBinaryPacketElement::Marker() const { return ReadBinary(FBytes.Get(), FLock); }
void TMZMarkerBinaryPacketElement::SetMarker(const TBytes& AValue) { SetBinary(FBytes.Get(), AValue, FLock); }
uint32_t TMZMarkerBinaryPacketElement::GetSize(bool& AAligned) {
  AAligned = true;
  return uint32_t(FBytes->Count()) * 8;
}
void TMZMarkerBinaryPacketElement::GetData(MZBitWriter& AWriter) {
  const TBytes& m = FBytes->GetBytes();
  AWriter.WriteBytes(m.data(), m.size());
}

KV_CLASS_IMPL(TMZBasicDataPacketElement)
KV_PUBLISHED(TMZBasicDataPacketElement) { Published.Unit("MZPacket"); }

void detail::MZPacketTryStartFromInputs(TMZPacket* APacket) { APacket->TryStartFromInputs(); }
void detail::MZPacketDataReceived(TMZPacket* APacket) { APacket->DataReceived(); }

// ---------------------------------------------------------------------------
// The packet component

KV_CLASS_IMPL(TMZPacket)
KV_PUBLISHED(TMZPacket) {
  Published.Unit("MZPacket")
      .Attr<CategoryAttribute>(TLinkoraToolbarCategory::ClassInfo())
      .Property("OutputPin", &TMZPacket::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ClockInputPin", &TMZPacket::ClockInputPin)
      .Property("Elements", &TMZPacket::Elements, &TMZPacket::SetElements)
      .Property("OnlyModified", &TMZPacket::OnlyModified, &TMZPacket::SetOnlyModified)
      .Default(false);
}

TMZPacket::TMZPacket(TComponent* AOwner) : TMZBasicPpacketUnpacket(AOwner) {
  const Ref<IBasicLock> lock(FLock.Get());
  FOutputPin = TWYRZBinarySourcePin::Create(this, lock, Ref<IBasicLock>(),
                                            TRZNotifyEvent([](WY_RZ_HANDLER_ARGS) {
                                              (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType,
                                                  (void)AOperation, (void)AState;
                                              return TRZNotifyResult(false);
                                            }));
  FOutputPin->SetName("OutputPin");
  FClockInputPin = TRZClockMultiSinkPin::Create(
      this, lock, [this](TRZBasicPin*) { TrySend(); },
      TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
        if (auto* start = RZOperationAs<TRZStartRateOperation>(AOperation)) Start(start->Rate);
        return TRZNotifyResult(false);
      }));
  FClockInputPin->SetName("ClockInputPin");
}

TMZPacket::~TMZPacket() {
  FLock->ExecuteStop([this] {
    FList.clear();
    FLayout.clear();
  });
}

std::vector<TPersistent*> TMZPacket::CurrentLayout(int32_t& ASize) {
  std::vector<TPersistent*> layout{FHeadMarker.Get()};
  for (int32_t i = 0; i < FElements->GetCount(); ++i) layout.push_back(FElements->GetItem(i));
  layout.push_back(FChecksum.Get());
  std::vector<TMZPacketItemSize> sizes;
  for (TPersistent* item : layout) {
    bool aligned = true;
    const uint32_t bits = dynamic_cast<IMZPacketElement*>(item)->GetSize(aligned);
    sizes.push_back({bits, aligned});
  }
  ASize = MZPacketSize(sizes);
  return layout;
}

void TMZPacket::Start(double ARate) {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  int32_t size = 0;
  FLayout = CurrentLayout(size);
  FList.clear();
  for (TPersistent* item : FLayout) FList.push_back(dynamic_cast<IMZPacketElement*>(item));
  FPacketSize = size;
  for (auto& buffer : FBuffers) buffer.assign(size_t(size) * 2, 0);
  FRate = ARate;
  FOutputPin->Notify(TRZStartRateOperation::Create(ARate));
  FStarted = true;
}

void TMZPacket::TryStartFromInputs() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold || FClockInputPin->IsConnected()) return;
  double highest = 0;
  for (int32_t i = 0; i < FElements->GetCount(); ++i)
    if (!FElements->GetItem(i)->HasRate(highest)) return;
  if (highest > 0) Start(highest);
}

void TMZPacket::DataReceived() {
  if (!FClockInputPin->IsConnected()) TrySend();
}

void TMZPacket::TrySend() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold || !FStarted) return;
  int32_t size = 0;
  if (CurrentLayout(size) != FLayout || size != FPacketSize) Start(FRate);
  const bool onlyModified = FOnlyModified;
  for (IMZPacketElement* element : FList)
    if (onlyModified ? !element->GetIsModified() : !element->GetIsPopulated()) return;
  std::fill(FBuffers[0].begin(), FBuffers[0].end(), 0);
  MZBitWriter writer(FBuffers[0].data(), size_t(FPacketSize));
  for (IMZPacketElement* element : FList) element->GetData(writer);
  int32_t count = FPacketSize;
  size_t index = 0;
  for (IMZPacketElement* element : FList) {
    if (element->Expand(FBuffers[index % 2].data(), FBuffers[(index + 1) % 2].data(), count)) ++index;
    element->ClearModified();
  }
  FOutputPin->SubmitBuffer(TWYBlockBuffer::CreateData(FBuffers[index % 2].data(), uint32_t(count))->GetDataIntf());
}

// ---------------------------------------------------------------------------
// Unpacket elements

KV_CLASS_IMPL(TMZBasicUnpacketElement)
KV_PUBLISHED(TMZBasicUnpacketElement) {
  Published.Unit("MZPacket").Attr<PersistentCollectionAttribute>(TMZUnpacketElements::ClassInfo());
}

KV_CLASS_IMPL(TMZUnpacketElements)
KV_PUBLISHED(TMZUnpacketElements) { Published.Unit("MZPacket"); }
void TMZUnpacketElements::Assign(TPersistent* Source) {
  if (dynamic_cast<TPersistentCollection*>(Source)) CopyItems(this, Source);
  else inherited::Assign(Source);
}

KV_CLASS_IMPL(TMZMarkerBinaryUnpacketElement)
KV_PUBLISHED(TMZMarkerBinaryUnpacketElement) {
  Published.Unit("MZPacket")
      .Attr<NameAttribute>("Binary Marker")
      .Property("Bytes", &TMZMarkerBinaryUnpacketElement::Bytes, &TMZMarkerBinaryUnpacketElement::SetBytes);
}
void TMZMarkerBinaryUnpacketElement::SetBytes(TKVBinaryPersistent* AValue) { CopyBinary(FBytes.Get(), AValue, FLock); }
TBytes TMZMarkerBinaryUnpacketElement::Marker() const { return ReadBinary(FBytes.Get(), FLock); }
void TMZMarkerBinaryUnpacketElement::SetMarker(const TBytes& AValue) { SetBinary(FBytes.Get(), AValue, FLock); }
uint32_t TMZMarkerBinaryUnpacketElement::Start(const Ref<IRZNotifyOperation>&, bool& AAligned) {
  FStarted = FBytes->GetBytes();
  AAligned = true;
  return uint32_t(FStarted.size()) * 8;
}
bool TMZMarkerBinaryUnpacketElement::Process(MZBitReader& AReader) {
  AReader.Align();
  return AReader.Skip(FStarted.size());
}
void TMZMarkerBinaryUnpacketElement::CheckPacket(MZBitReader& AReader, bool& ACorrupted) {
  AReader.Align();
  if (!AReader.Has(FStarted.size()) ||
      !std::equal(FStarted.begin(), FStarted.end(), AReader.At()))
    ACorrupted = true;
  else
    AReader.Skip(FStarted.size());
}

// ---------------------------------------------------------------------------
// The unpacket component

KV_CLASS_IMPL(TMZUnpacket)
KV_PUBLISHED(TMZUnpacket) {
  Published.Unit("MZPacket")
      .Attr<CategoryAttribute>(TLinkoraToolbarCategory::ClassInfo())
      .Property("InputPin", &TMZUnpacket::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Elements", &TMZUnpacket::Elements, &TMZUnpacket::SetElements);
}

TMZUnpacket::TMZUnpacket(TComponent* AOwner) : TMZBasicPpacketUnpacket(AOwner) {
  FInputPin = TWYRZBinarySinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                           return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation,
                                                               AState);
                                         }));
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
}

TMZUnpacket::~TMZUnpacket() {
  FLock->ExecuteStop([this] {
    FInputPin->Disconnect();
    FList.clear();
    FLayout.clear();
  });
}

bool TMZUnpacket::LayoutChanged() const {
  if (FChecksum->Enabled() != FChecksumArmed || FHeadMarker->Bytes()->GetBytes() != FMarker) return true;
  if (FLayout.size() != size_t(FElements->GetCount()) + 2) return true;
  for (int32_t i = 0; i < FElements->GetCount(); ++i)
    if (FLayout[size_t(i) + 1] != FElements->GetItem(i)) return true;
  return false;
}

void TMZUnpacket::Arm(const Ref<IRZNotifyOperation>& AOperation) {
  FPending.clear();
  FFront = 0;
  FLatest = 0;
  FLayout = {FHeadMarker.Get()};
  for (int32_t i = 0; i < FElements->GetCount(); ++i) FLayout.push_back(FElements->GetItem(i));
  FLayout.push_back(FChecksum.Get());
  FList.clear();
  std::vector<TMZPacketItemSize> sizes;
  for (TPersistent* item : FLayout) {
    IMZUnpacketElement* element = dynamic_cast<IMZUnpacketElement*>(item);
    FList.push_back(element);
    bool aligned = false;
    const uint32_t bits = element->Start(AOperation, aligned);
    sizes.push_back({bits, aligned});
  }
  FMarker = FHeadMarker->Bytes()->GetBytes();
  FChecksumArmed = FChecksum->Enabled();
  FMinimumSize = MZPacketSize(sizes);
}

void TMZUnpacket::Disarm(const Ref<IRZNotifyOperation>& AOperation) {
  for (IMZUnpacketElement* element : FList) element->Stop(AOperation);
  FMinimumSize = 0;
  FList.clear();
  FLayout.clear();
  FPending.clear();
  FFront = 0;
  FLatest = 0;
}

TRZNotifyResult TMZUnpacket::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return false;
  if (RZIsOperation<TRZStartOperation>(AOperation)) {
    Arm(AOperation);
    for (IMZUnpacketElement* element : FList) element->NotifyOutputs(AOperation);
  } else if (RZIsOperation<TRZStopOperation>(AOperation)) {
    if (!FList.empty() && LayoutChanged()) Rearm(AOperation);
    Disarm(AOperation);
  } else if (Ref<IWYDataBuffer> data; MZReceivedBytes(AOperation, data)) {
    Take(data, AOperation);
  } else {
    if (!FList.empty() && LayoutChanged()) Rearm(AOperation);
    for (IMZUnpacketElement* element : FList) element->NotifyOutputs(AOperation);
  }
  return false;
}

void TMZUnpacket::Take(const Ref<IWYDataBuffer>& AData, const Ref<IRZNotifyOperation>& AOperation) {
  if (FMinimumSize == 0) return;
  if (LayoutChanged()) Rearm(AOperation);
  if (!AData) return;
  const uint8_t* bytes = AData->ByteRead();
  FLatest = FPending.size();
  FPending.insert(FPending.end(), bytes, bytes + AData->GetByteSize());
  PacketLoop();
}

void TMZUnpacket::Rearm(const Ref<IRZNotifyOperation>& AOperation) {
  // The list as it is now, keeping the bytes not consumed yet.
  const std::vector<uint8_t> kept(FPending.begin() + ptrdiff_t(FFront), FPending.end());
  Arm(AOperation);
  FPending = kept;
}

void TMZUnpacket::Drop(size_t ACount) {
  FFront += std::min(ACount, Pending());
  if (FFront == FPending.size()) {
    FPending.clear();
    FFront = 0;
    FLatest = 0;
  } else if (FFront > 4096 && FFront * 2 > FPending.size()) {
    FPending.erase(FPending.begin(), FPending.begin() + ptrdiff_t(FFront));
    FLatest -= std::min(FLatest, FFront);
    FFront = 0;
  }
}

bool TMZUnpacket::Accept(const uint8_t* APacket) {
  MZBitReader reader(APacket, size_t(FMinimumSize));
  bool corrupted = false;
  for (IMZUnpacketElement* element : FList) {
    element->CheckPacket(reader, corrupted);
    if (corrupted) return false;
  }
  return true;
}

void TMZUnpacket::PacketLoop() {
  const size_t L = FMarker.size();
  const std::function<bool(const uint8_t*)> accept = [this](const uint8_t* APacket) { return Accept(APacket); };
  while (FMinimumSize > 0 && Pending() > 0) {
    if (L > 0) {
      // The doubled head marker; without one only a possible start of it is kept.
      std::vector<uint8_t> doubled(FMarker);
      doubled.insert(doubled.end(), FMarker.begin(), FMarker.end());
      const uint8_t* begin = FPending.data() + FFront;
      const uint8_t* end = begin + Pending();
      const uint8_t* found = std::search(begin, end, doubled.begin(), doubled.end());
      if (found == end) {
        if (Pending() > 2 * L - 1) Drop(Pending() - (2 * L - 1));
        return;
      }
      Drop(size_t(found - begin));
    }
    size_t consumed = 0;
    switch (MZRestorePacket(FPending.data() + FFront, Pending(), FMarker, size_t(FMinimumSize), accept, FPacket,
                            consumed, FFront >= FLatest)) {
    case rrMoreData:
      return;
    case rrCorrupted:
      Drop(2 * L + 1);
      continue;
    case rrPacket:
      break;
    }
    Drop(consumed);
    MZBitReader reader(FPacket.data(), FPacket.size());
    for (IMZUnpacketElement* element : FList)
      if (!element->Process(reader)) break;
  }
}

// ---------------------------------------------------------------------------
// Registration

namespace {
struct TMZPacketRegistration {
  TMZPacketRegistration() {
    RegisterCollectionItemClasses(
        {TMZMarkerBinaryPacketElement::ClassInfo(),       TMZIntegerBinaryPacketElement::ClassInfo(),
         TMZInteger16BinaryPacketElement::ClassInfo(),    TMZInteger8BinaryPacketElement::ClassInfo(),
         TMZInt64BinaryPacketElement::ClassInfo(),        TMZUnsignedBinaryPacketElement::ClassInfo(),
         TMZUnsigned16BinaryPacketElement::ClassInfo(),   TMZUnsigned8BinaryPacketElement::ClassInfo(),
         TMZUInt64BinaryPacketElement::ClassInfo(),       TMZFloatBinaryPacketElement::ClassInfo(),
         TMZRealBinaryPacketElement::ClassInfo(),         TMZColorBinaryPacketElement::ClassInfo(),
         TMZAlphaColorBinaryPacketElement::ClassInfo(),   TMZDateTimeBinaryPacketElement::ClassInfo(),
         TMZBooleanBinaryPacketElement::ClassInfo(),      TMZMarkerBinaryUnpacketElement::ClassInfo(),
         TMZIntegerBinaryUnpacketElement::ClassInfo(),    TMZInteger16BinaryUnpacketElement::ClassInfo(),
         TMZInteger8BinaryUnpacketElement::ClassInfo(),   TMZInt64BinaryUnpacketElement::ClassInfo(),
         TMZUnsignedBinaryUnpacketElement::ClassInfo(),   TMZUnsigned16BinaryUnpacketElement::ClassInfo(),
         TMZUnsigned8BinaryUnpacketElement::ClassInfo(),  TMZUInt64BinaryUnpacketElement::ClassInfo(),
         TMZFloatBinaryUnpacketElement::ClassInfo(),      TMZRealBinaryUnpacketElement::ClassInfo(),
         TMZColorBinaryUnpacketElement::ClassInfo(),      TMZAlphaColorBinaryUnpacketElement::ClassInfo(),
         TMZDateTimeBinaryUnpacketElement::ClassInfo(),   TMZBooleanBinaryUnpacketElement::ClassInfo()});
  }
} GMZPacketRegistration;
} // namespace

KV_REGISTER_PKG(MZPacket::RegisterPkg)
void MZPacket::RegisterPkg() { RegisterComponents({TMZPacket::ClassInfo(), TMZUnpacket::ClassInfo()}); }

} // namespace Korvane
