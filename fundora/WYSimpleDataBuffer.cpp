#include "WYSimpleDataBuffer.h"

#include "Korvane.ClassManagement.h"
#include "System.Classes.h"

#include <cstring>
#include <memory>

namespace Korvane {

std::atomic<int32_t> _WYCountPasBuffers{0};

TWYAccessKind WYAccessKindOf(TBufferAccessModes AMode) {
  if (AMode == TBufferAccessModes{TBufferAccessMode::Read, TBufferAccessMode::Write}) return TWYAccessKind::Modify;
  if (AMode == TBufferAccessModes{TBufferAccessMode::Write}) return TWYAccessKind::Write;
  return TWYAccessKind::Read;
}

// ---------------------------------------------------------------------------
// TWYSequenceStamp

KV_CLASS_IMPL(TWYSequenceStamp)

bool TWYSequenceStamp::GetAvailable() {
  return FIntBuffer && FIntBuffer->FDataContainer->GetBufferNumberAvailable();
}

void TWYSequenceStamp::SetAvailable(bool AValue) {
  if (FIntBuffer) FIntBuffer->FDataContainer->SetBufferNumberAvailable(AValue);
}

int64_t TWYSequenceStamp::GetBufferNumber() {
  return FIntBuffer ? FIntBuffer->FDataContainer->GetBufferNumber() : 0;
}

void TWYSequenceStamp::SetBufferNumber(int64_t AValue) {
  if (FIntBuffer) FIntBuffer->FDataContainer->SetBufferNumber(AValue);
}

void TWYSequenceStamp::SerializationWrite(IWriter* AWriter, TSerializeOptions, IObjectArrayList*) {
  // The flag as it stands: a stamp without a number must not read back as having one.
  AWriter->WriteBoolean("Available", GetAvailable());
  AWriter->WriteInteger("BufferNumber", GetBufferNumber());
}

void TWYSequenceStamp::SerializationRead(IReader* AReader) {
  bool available = false;
  if (AReader->ReadBoolean("Available", available)) SetAvailable(available);
  int64_t number = 0;
  if (AReader->ReadInteger("BufferNumber", number)) SetBufferNumber(number);
}

// ---------------------------------------------------------------------------
// Access objects

KV_CLASS_IMPL(TWYDataBufferAccess)

uint32_t TWYDataBufferAccess::GetByteSize() { return FOwner->GetByteSize(); }

uint32_t TWYDataBufferAccess::GetSize() { return FOwner->GetSize(); }

// ---------------------------------------------------------------------------
// TWYGenericBuffer

KV_CLASS_IMPL(TWYGenericBuffer)

TWYGenericBuffer::TWYGenericBuffer(IWYData* AOther, TWYSmartBuffer* ADataContainer, uint32_t AByteSize)
    : TWYData(AOther), FByteSize(AByteSize), FDataContainer(ADataContainer) {
  Assert(ADataContainer != nullptr, "WYSimpleDataBuffer", 0);
  FSequenceStamp = Ref<IWYSequenceStamp>(static_cast<IWYSequenceStamp*>(TWYSequenceStamp::Create(this)));
  FDataContainer->AddReff(true);
  _WYCountPasBuffers.fetch_add(1, std::memory_order_relaxed);
}

TWYGenericBuffer::TWYGenericBuffer(TWYGenericBuffer* AOther)
    : TWYGenericBuffer(static_cast<IWYData*>(static_cast<TWYData*>(AOther)), AOther->FDataContainer, AOther->FByteSize) {
  FDataPtr = AOther->FDataPtr;
}

TWYGenericBuffer::~TWYGenericBuffer() {
  if (auto* stamp = dynamic_cast<TWYSequenceStamp*>(FSequenceStamp.Get())) stamp->FIntBuffer = nullptr;
  if (FDataContainer) {
    FDataContainer->RemoveReff(FOwnsData);
    FDataContainer = nullptr;
  }
  _WYCountPasBuffers.fetch_sub(1, std::memory_order_relaxed);
}

void TWYGenericBuffer::AfterConstruction() {
  inherited::AfterConstruction();
  SetDataContainer(FDataContainer);
}

TWYGenericBuffer* TWYGenericBuffer::BufferOf(const Ref<IWYData>& AData) {
  auto* buffer = AData ? dynamic_cast<TWYGenericBuffer*>(AData->GetInstance()) : nullptr;
  if (!buffer) throw EIntfCastError();
  return buffer;
}

void TWYGenericBuffer::InternalSerializationRead(IReader*) {}

void TWYGenericBuffer::InternalSerializationWrite(IWriter*) {}

void TWYGenericBuffer::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions,
                                          IObjectArrayList* ASelectedObjects) {
  inherited::SerializationWrite(AWriter, AOptions, ASelectedObjects);
  InternalSerializationWrite(AWriter);
  AWriter->WriteObject("SequenceStamp", [&](IWriter* AStamp) {
    if (ISerializable* stamp = GetSerializable(InterfaceToObject(FSequenceStamp.Get())))
      stamp->SerializationWrite(AStamp, AOptions, ASelectedObjects);
  });
  Ref<IWYDataBufferAccess> access = ByteData(TBufferAccessModes{TBufferAccessMode::Read});
  const uint8_t* bytes = access->ByteData();
  const uint32_t size = access->GetByteSize();
  AWriter->WriteBinary("Data", bytes ? TBytes(bytes, bytes + size) : TBytes());
}

void TWYGenericBuffer::SerializationRead(IReader* AReader) {
  Ref<IWYDataBufferAccess> access = ByteData(TBufferAccessModes{TBufferAccessMode::Write});
  InternalSerializationRead(AReader);
  TBytes data;
  if (AReader->ReadBinary("Data", data)) {
    const uint32_t size = GetByteSize();
    const size_t n = std::min<size_t>(data.size(), size);
    // A shorter member fills the first bytes; the rest keep their values.
    uint8_t* target = n < size ? ByteModify() : access->ByteData();
    if (n > 0) std::memcpy(target, data.data(), n);
  }
  AReader->ReadObject("SequenceStamp", [&](IReader* AStamp) {
    if (ISerializable* stamp = GetSerializable(InterfaceToObject(FSequenceStamp.Get())))
      stamp->SerializationRead(AStamp);
  });
  inherited::SerializationRead(AReader);
}

void TWYGenericBuffer::CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
                              uint32_t ACount) {
  if (uint64_t(ASourceOffset) + ACount > GetByteSize() || uint64_t(ATargetOffset) + ACount > ATarget->GetByteSize())
    throw ERangeError();
  if (ACount == 0) return;
  const uint8_t* source = ByteRead() + ASourceOffset;
  uint8_t* target = ATarget->ByteModify() + ATargetOffset;
  std::memmove(target, source, ACount);
}

void TWYGenericBuffer::Assign(const Ref<IWYDataBuffer>& AOther) {
  AssignData(AOther);
  TWYGenericBuffer* other = BufferOf(AOther);
  const bool newBlock = other != this && other->FDataContainer != FDataContainer;
  if (newBlock) {
    TWYSmartBuffer* old = FDataContainer;
    other->FDataContainer->AddReff(FOwnsData);
    SetDataContainer(other->FDataContainer);
    if (old) old->RemoveReff(FOwnsData);
  }
  FByteSize = other->FByteSize;
  FDataPtr = other->FDataPtr;
  if (newBlock) PopulateCahces();
}

bool TWYGenericBuffer::IsEqual(const Ref<IWYDataBuffer>& AOther) {
  if (!AOther || AOther->GetByteSize() != GetByteSize()) return false;
  const uint32_t size = GetByteSize();
  return size == 0 || std::memcmp(ByteRead(), AOther->ByteRead(), size) == 0;
}

bool TWYGenericBuffer::MakeUnique(bool APreserveData) {
  if (FDataContainer->SingleOwner()) return false;
  TWYSmartBuffer* old = FDataContainer;
  TWYSmartBuffer* clone = old->Clone(APreserveData);
  clone->AddReff(FOwnsData);
  SetDataContainer(clone);
  old->RemoveReff(FOwnsData);
  PopulateCahces();
  return true;
}

uint8_t* TWYGenericBuffer::ByteWrite() {
  Unique(false);
  return static_cast<uint8_t*>(FDataPtr);
}

uint8_t* TWYGenericBuffer::ByteModify() {
  Unique(true);
  return static_cast<uint8_t*>(FDataPtr);
}

void TWYGenericBuffer::RemoveOwnerShip() {
  if (!FOwnsData) return;
  FDataContainer->RemoveOwnerShip();
  FOwnsData = false;
}

Ref<IWYSmartBufferProxy> TWYGenericBuffer::GetProxy(TWYSmartBufferProxyClass AProxyClass,
                                                    const TWYProxyParameters& AParameters) {
  return FDataContainer->GetProxy(AProxyClass, AParameters);
}

Ref<IWYDataBufferAccess> TWYGenericBuffer::ByteData(TBufferAccessModes AMode) {
  TWYDataBufferAccess::TByteDataLambda bytes;
  switch (WYAccessKindOf(AMode)) {
  case TWYAccessKind::Modify: bytes = [this] { return ByteModify(); }; break;
  case TWYAccessKind::Write: bytes = [this] { return ByteWrite(); }; break;
  case TWYAccessKind::Read: bytes = [this] { return ByteRead(); }; break;
  }
  return Ref<IWYDataBufferAccess>(static_cast<IWYBasicBufferAccess*>(TWYDataBufferAccess::Create(this, bytes)));
}

TBytes TWYGenericBuffer::AsBytes() {
  const uint8_t* bytes = ByteRead();
  return bytes ? TBytes(bytes, bytes + GetByteSize()) : TBytes();
}

void TWYGenericBuffer::SaveToStream(TStream* AStream) { AStream->WriteBuffer(ByteRead(), GetByteSize()); }

void TWYGenericBuffer::LoadFromStream(TStream* AStream) { AStream->ReadBuffer(ByteWrite(), GetByteSize()); }

namespace {
// Runs AProc on a file stream that is closed in every case.
template <class F> void WithFile(const String& AFileName, uint16_t AMode, F&& AProc) {
  std::unique_ptr<TFileStream, void (*)(TFileStream*)> stream(TFileStream::Create(AFileName, AMode),
                                                              [](TFileStream* s) { s->Free(); });
  AProc(stream.get());
}
} // namespace

void TWYGenericBuffer::SaveToFile(const String& AFileName) {
  WithFile(AFileName, fmCreate, [this](TFileStream* AStream) { SaveToStream(AStream); });
}

void TWYGenericBuffer::LoadFromFile(const String& AFileName) {
  WithFile(AFileName, fmOpenRead, [this](TFileStream* AStream) { LoadFromStream(AStream); });
}

void TWYGenericBuffer::PopulateCahces() {
  IntPopulateCahces();
  FChangeNotify.Notify();
}

// ---------------------------------------------------------------------------
// TWYMemoryBuffer

KV_CLASS_IMPL(TWYMemoryBuffer)

TWYMemoryBuffer::TWYMemoryBuffer(uint32_t ASize) : TWYMemoryBuffer(nullptr, TWYSmartMemoryBuffer::Create(ASize), ASize) {}

TWYMemoryBuffer::TWYMemoryBuffer(IWYData* AOther, TWYSmartMemoryBuffer* ADataContainer, uint32_t ASize)
    : TWYGenericBuffer(AOther, ADataContainer, ASize) {
  FDataPtr = ADataContainer->GetRawData();
}

TWYSmartMemoryBuffer* TWYMemoryBuffer::MakeCopySize(uint32_t ACount) {
  return TWYSmartMemoryBuffer::Create(ByteCount(ACount, ItemSize()));
}

uint32_t TWYMemoryBuffer::ByteCount(uint64_t ACount, uint32_t AItemSize) {
  const uint64_t bytes = ACount * AItemSize;
  if (bytes > UINT32_MAX) throw ERangeError();
  return static_cast<uint32_t>(bytes);
}

void TWYMemoryBuffer::IntPopulateCahces() { FDataPtr = GetCharBuffer()->GetRawData(); }

// ---------------------------------------------------------------------------
// TWYLinearMemoryBuffer

KV_CLASS_IMPL(TWYLinearMemoryBuffer)

bool TWYLinearMemoryBuffer::Resize(uint32_t ASize, bool APreserveData) {
  const uint32_t itemSize = ItemSize();
  if (ASize == 0) {
    FByteSize = 0;
    PopulateCahces();
    return true;
  }
  if (ASize == GetSize()) return false;
  const uint32_t bytes = ByteCount(ASize, itemSize);
  if (APreserveData && (ASize < GetSize() ||
                        (FDataContainer->SingleOwner() && GetCharBuffer()->AllocatedSize() / itemSize >= ASize))) {
    FByteSize = bytes;
    PopulateCahces();
    return true;
  }
  TWYSmartMemoryBuffer* old = GetCharBuffer();
  TWYSmartMemoryBuffer* block = MakeCopySize(ASize);
  block->AddReff(FOwnsData);
  SetCharBuffer(block);
  if (APreserveData) block->CopyFrom(old);
  old->RemoveReff(FOwnsData);
  FByteSize = bytes;
  PopulateCahces();
  return true;
}

// ---------------------------------------------------------------------------
// Change subscription

TProc<> KVSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, void* AInstance, TCallback ACallback) {
  TProc<> proc([AInstance, ACallback] { ACallback(AInstance); });
  return TWYGenericBuffer::BufferOf(ABuffer)->ChangeNotify().Add(proc);
}

void KVUnSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, const TProc<>& AProc) {
  TWYGenericBuffer::BufferOf(ABuffer)->ChangeNotify().Remove(AProc);
}

} // namespace Korvane
