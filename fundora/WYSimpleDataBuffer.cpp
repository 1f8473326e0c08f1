/*
 * Implements data buffers that share reference-counted memory blocks and copy them only on a
 * write. A buffer holds a container, a byte size and a cached raw pointer; copying or assigning
 * shares the container, and the write and modify accessors go through Unique before handing out
 * memory. Whenever the container changes, PopulateCahces refreshes the cached pointer and then
 * tells subscribers. The byte and integer buffers at the end build on this with element-wise
 * arithmetic, mostly through IPP primitives, over the items both operands have in common.
 */
#include "WYSimpleDataBuffer.h"

#include "Korvane.ClassManagement.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "WYBasicDispatcher.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Korvane {

// Number of live buffers, raised in the main constructor and lowered in the destructor. The
// copying constructor delegates to the main one, so a copy is counted once. Relaxed order is
// enough because no other data is published through it.
std::atomic<int32_t> _WYCountPasBuffers{0};

// The sets are compared as a whole: read plus write gives Modify, write alone gives Write, and
// everything else, the empty set included, falls back to Read.
TWYAccessKind WYAccessKindOf(TBufferAccessModes AMode) {
  if (AMode == TBufferAccessModes{TBufferAccessMode::Read, TBufferAccessMode::Write}) return TWYAccessKind::Modify;
  if (AMode == TBufferAccessModes{TBufferAccessMode::Write}) return TWYAccessKind::Write;
  return TWYAccessKind::Read;
}

// ---------------------------------------------------------------------------
// TWYSequenceStamp

KV_CLASS_IMPL(TWYSequenceStamp)

bool TWYSequenceStamp::GetAvailable() {
  // The number and its flag live in the container, so buffers sharing a block share them too. The
  // buffer clears FIntBuffer when it dies; a stamp that outlives it reports false and 0 and
  // ignores writes.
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

// A member the reader does not find leaves the current value alone, since each setter runs only
// after a successful read.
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
  // The stamp gets a plain back pointer to this buffer, which the destructor has to clear.
  FSequenceStamp = Ref<IWYSequenceStamp>(static_cast<IWYSequenceStamp*>(TWYSequenceStamp::Create(this)));
  // This reference is given back in the destructor through RemoveReff with the ownership flag the
  // buffer has by then.
  FDataContainer->AddReff(true);
  _WYCountPasBuffers.fetch_add(1, std::memory_order_relaxed);
}

// Shares the other buffer's block instead of copying bytes. The two part when one of them asks for
// writable memory and MakeUnique finds more than one owner.
TWYGenericBuffer::TWYGenericBuffer(TWYGenericBuffer* AOther)
    : TWYGenericBuffer(static_cast<IWYData*>(static_cast<TWYData*>(AOther)), AOther->FDataContainer, AOther->FByteSize) {
  FDataPtr = AOther->FDataPtr;
}

TWYGenericBuffer::~TWYGenericBuffer() {
  // Someone else may still hold a reference to the stamp, so its back pointer is cut before this
  // object's memory goes away.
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

// Gets from an interface to the implementing object, whose protected state the callers need. Null
// and foreign implementations both raise EIntfCastError, so the result is never null.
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
  // A null data pointer is written as an empty binary member, which keeps the member present in
  // the output.
  AWriter->WriteBinary("Data", bytes ? TBytes(bytes, bytes + size) : TBytes());
}

void TWYGenericBuffer::SerializationRead(IReader* AReader) {
  Ref<IWYDataBufferAccess> access = ByteData(TBufferAccessModes{TBufferAccessMode::Write});
  // Runs before the size is taken below, so a size set by a derived class here is the one that
  // limits the copy.
  InternalSerializationRead(AReader);
  TBytes data;
  if (AReader->ReadBinary("Data", data)) {
    const uint32_t size = GetByteSize();
    // Data longer than the buffer is cut off. With a buffer of 8 bytes, 12 stored bytes give n = 8
    // and a plain write access, as everything is replaced; 5 stored bytes give n = 5 and
    // ByteModify, which preserves the last 3.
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
  // The sums are made in 64 bits because a 32-bit sum could wrap: offset 4294967295 plus count 2
  // would become 1 and pass the test.
  if (uint64_t(ASourceOffset) + ACount > GetByteSize() || uint64_t(ATargetOffset) + ACount > ATarget->GetByteSize())
    throw ERangeError();
  if (ACount == 0) return;
  const uint8_t* source = ByteRead() + ASourceOffset;
  uint8_t* target = ATarget->ByteModify() + ATargetOffset;
  // Source and target can be the same buffer or share a block, so the ranges may overlap and
  // memcpy would not do.
  std::memmove(target, source, ACount);
}

// Takes over the other buffer's block by reference, without copying bytes. If both already use the
// same container, just the size and pointer are taken over and subscribers are not called.
void TWYGenericBuffer::Assign(const Ref<IWYDataBuffer>& AOther) {
  AssignData(AOther);
  TWYGenericBuffer* other = BufferOf(AOther);
  const bool newBlock = other != this && other->FDataContainer != FDataContainer;
  if (newBlock) {
    TWYSmartBuffer* old = FDataContainer;
    // The new block is referenced before the old one is released, so this buffer is never left
    // pointing at a container it has no claim on.
    other->FDataContainer->AddReff(FOwnsData);
    SetDataContainer(other->FDataContainer);
    if (old) old->RemoveReff(FOwnsData);
  }
  FByteSize = other->FByteSize;
  FDataPtr = other->FDataPtr;
  // Comes after the size is set, so subscribers called from here see the new size together with
  // the new block.
  if (newBlock) PopulateCahces();
}

bool TWYGenericBuffer::IsEqual(const Ref<IWYDataBuffer>& AOther) {
  // A null buffer is unequal to everything, and different sizes settle the answer without touching
  // the data. Two empty buffers are equal, and memcmp is then skipped because their pointers may
  // be null.
  if (!AOther || AOther->GetByteSize() != GetByteSize()) return false;
  const uint32_t size = GetByteSize();
  return size == 0 || std::memcmp(ByteRead(), AOther->ByteRead(), size) == 0;
}

// The copy step of copy-on-write. A sole owner keeps its block and gets false; otherwise the
// buffer moves to a clone, leaves the old block to the other holders and returns true. Pointers
// obtained from this buffer earlier still refer to the old block after that.
bool TWYGenericBuffer::MakeUnique(bool APreserveData) {
  if (FDataContainer->SingleOwner()) return false;
  TWYSmartBuffer* old = FDataContainer;
  TWYSmartBuffer* clone = old->Clone(APreserveData);
  clone->AddReff(FOwnsData);
  SetDataContainer(clone);
  old->RemoveReff(FOwnsData);
  // Without this, FDataPtr would still name the shared block and the next write would change the
  // other holders' data.
  PopulateCahces();
  return true;
}

// For callers that replace the contents: passing false means the old bytes need not survive if the
// block has to be cloned. Use ByteModify when any old byte still matters. In both, the pointer is
// fetched after Unique, because that call can change it.
uint8_t* TWYGenericBuffer::ByteWrite() {
  Unique(false);
  return static_cast<uint8_t*>(FDataPtr);
}

uint8_t* TWYGenericBuffer::ByteModify() {
  Unique(true);
  return static_cast<uint8_t*>(FDataPtr);
}

// A second call does nothing. The flag is cleared after the container is told, and from then on it
// goes into every AddReff and RemoveReff this buffer makes, so the container's bookkeeping stays
// matched.
void TWYGenericBuffer::RemoveOwnerShip() {
  if (!FOwnsData) return;
  FDataContainer->RemoveOwnerShip();
  FOwnsData = false;
}

Ref<IWYSmartBufferProxy> TWYGenericBuffer::GetProxy(TWYSmartBufferProxyClass AProxyClass,
                                                    const TWYProxyParameters& AParameters) {
  return FDataContainer->GetProxy(AProxyClass, AParameters);
}

// The access object receives a function, not a pointer, so a shared block is detached when that
// function runs and not when the access is requested. The functions capture this buffer by plain
// pointer.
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

// The buffer's size decides how much is requested; it is not adjusted to the length of the stream.
// Resize first if the stream holds a different amount.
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

// The caches are refreshed first so that a subscriber reading the buffer in its callback gets the
// current pointer. This also runs when a write detaches a shared block, not just on a resize.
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

// Allocates a block with room for ACount items and copies nothing into it; ResizeItems does the
// copying when the data is to be preserved.
TWYSmartMemoryBuffer* TWYMemoryBuffer::MakeCopySize(uint32_t ACount) {
  return TWYSmartMemoryBuffer::Create(ByteCount(ACount, ItemSize()));
}

// Multiplies in 64 bits and refuses results that a 32-bit size cannot hold. With 4-byte items,
// 1073741823 items give 4294967292 bytes and pass, while one more gives 4294967296 and raises
// ERangeError.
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
  // Emptying the buffer keeps its block, so a later preserving resize can reuse the space. Zero is
  // tested before the comparison below, so an already empty buffer still returns true and
  // notifies.
  if (ASize == 0) {
    FByteSize = 0;
    PopulateCahces();
    return true;
  }
  if (ASize == GetSize()) return false;
  ResizeItems(ASize, APreserveData);
  return true;
}

void TWYMemoryBuffer::ResizeItems(uint32_t ASize, bool APreserveData) {
  const uint32_t itemSize = ItemSize();
  const uint32_t bytes = ByteCount(ASize, itemSize);
  // Shrinking with preserved data changes just the size, which is harmless even for a shared
  // block. Growing in place also needs sole ownership, since another holder may use the bytes past
  // this buffer's end. With 4-byte items, a 40-byte block cut to 6 items can grow back to 10 in
  // place, but 11 needs a new block. Without preserving, a new block is made even when shrinking.
  if (APreserveData && (ASize < GetSize() ||
                        (FDataContainer->SingleOwner() && GetCharBuffer()->AllocatedSize() / itemSize >= ASize))) {
    FByteSize = bytes;
    PopulateCahces();
    return;
  }
  TWYSmartMemoryBuffer* old = GetCharBuffer();
  TWYSmartMemoryBuffer* block = MakeCopySize(ASize);
  block->AddReff(FOwnsData);
  SetCharBuffer(block);
  if (APreserveData) block->CopyFrom(old);
  // The old block is released last because CopyFrom above still reads from it.
  old->RemoveReff(FOwnsData);
  FByteSize = bytes;
  PopulateCahces();
}

// ---------------------------------------------------------------------------
// Change subscription

TProc<> KVSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, void* AInstance, TCallback ACallback) {
  // The handler stores the bare instance pointer, so the instance must live until it unsubscribes.
  // Keep the returned procedure, as it is the key KVUnSubscribeBufferNodify needs to remove the
  // entry.
  TProc<> proc([AInstance, ACallback] { ACallback(AInstance); });
  return TWYGenericBuffer::BufferOf(ABuffer)->ChangeNotify().Add(proc);
}

void KVUnSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, const TProc<>& AProc) {
  TWYGenericBuffer::BufferOf(ABuffer)->ChangeNotify().Remove(AProc);
}

} // namespace Korvane

namespace Korvane {

// ===========================================================================
// Block, integer and complex buffers, the real matrix buffer, the real matrix
// and the real buffer list.

void WYRaiseRangeError(const char* AFormat, int64_t AIndex) {
  // The index is formatted as an unsigned 32-bit number, so -1 reaches the message as 4294967295.
  throw ERangeError(Format(AFormat, {static_cast<uint32_t>(AIndex)}));
}

namespace {

// The smaller of two sizes as a primitive's length.
int CommonLength(uint32_t ASize1, uint32_t ASize2) { return static_cast<int>(std::min(ASize1, ASize2)); }

// Whether every one of ACount items at AData equals AValue (true for none).
template <class T> bool AllEqual(const T* AData, uint32_t ACount, const T& AValue) {
  for (uint32_t i = 0; i < ACount; ++i)
    if (!(AData[i] == AValue)) return false;
  return true;
}

} // namespace

// ---------------------------------------------------------------------------
// TWYBlockBuffer

KV_CLASS_IMPL(TWYBlockBuffer)

TWYBlockBuffer* TWYBlockBuffer::CreateData(const void* AData, uint32_t ASize) {
  TWYBlockBuffer* result = Create(ASize);
  // With a null AData the buffer still gets its size, but nothing is copied into it.
  if (AData && ASize > 0) std::memcpy(result->FDataPtr, AData, ASize);
  return result;
}

TWYBlockBuffer* TWYBlockBuffer::CreateValue(uint32_t ASize, uint8_t AValue) {
  TWYBlockBuffer* result = Create(ASize);
  result->SetValue(AValue);
  return result;
}

TWYBlockBuffer* TWYBlockBuffer::CreateArrayList(const Ref<IArrayList<uint8_t>>& AOther) {
  const std::vector<uint8_t> values = AOther->ToArray();
  return CreateData(values.data(), static_cast<uint32_t>(values.size()));
}

// Another block buffer is shared by reference. Other data buffers are copied byte by byte into a
// new block, so an integer buffer of 3 items becomes 12 bytes here. Data that offers no buffer
// interface raises EIntfCastError.
TWYBlockBuffer* TWYBlockBuffer::CreateUniversal(const Ref<IWYData>& AOther) {
  if (auto* block = AOther ? dynamic_cast<TWYBlockBuffer*>(AOther->GetInstance()) : nullptr) return Create(block);
  Ref<IWYDataBuffer> other = AOther.As<IWYDataBuffer>();
  if (!other) throw EIntfCastError();
  const uint32_t size = other->GetByteSize();
  auto* block = TWYSmartMemoryBuffer::CreateData(other->ByteRead(), size);
  return Create(AOther.Get(), block, size);
}

bool TWYBlockBuffer::IsEqual(const Ref<IWYDataBuffer>& AOther) {
  // The type has to match as well: an integer buffer with identical bytes is not equal to a block
  // buffer.
  return ObjectAs<TWYBlockBuffer>(AOther) && inherited::IsEqual(AOther);
}

// Works on the common length; bytes beyond the shorter operand stay as they are. Results are
// saturated rather than wrapped, so 200 + 100 gives 255. Subtract and Multiply act alike: 5 - 9
// gives 0 and 20 * 20 gives 255.
void TWYBlockBuffer::Add(const Ref<IWYBlockBuffer>& Right) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n > 0) ippsAdd_8u_ISfs(Right->Read(), Modify(), n, 0);
}

void TWYBlockBuffer::Subtract(const Ref<IWYBlockBuffer>& Right) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n > 0) ippsSub_8u_ISfs(Right->Read(), Modify(), n, 0);
}

void TWYBlockBuffer::Multiply(const Ref<IWYBlockBuffer>& Right) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n > 0) ippsMul_8u_ISfs(Right->Read(), Modify(), n, 0);
}

void TWYBlockBuffer::Divide(const Ref<IWYBlockBuffer>& Right) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n == 0) return;
  const uint8_t* divisor = Right->Read();
  uint8_t* data = Modify();
  for (int i = 0; i < n; ++i) data[i] = Div<uint8_t>(data[i], divisor[i]);
}

void TWYBlockBuffer::SetValue(uint8_t AValue) {
  if (GetSize() > 0) ippsSet_8u(AValue, Write(), static_cast<int>(GetSize()));
}

void TWYBlockBuffer::Append(const Ref<IWYDataBuffer>& AValue) {
  // All bytes of the other buffer, whatever its item size.
  const uint32_t count = AValue->GetByteSize();
  if (count == 0) return;
  // Size and count are both taken before the resize, which lets a buffer be appended to itself: 3
  // bytes grow to 6, and the first 3 are copied to offset 3. A combined size above 32 bits raises
  // ERangeError in ByteCount.
  const uint32_t size = GetSize();
  Resize(ByteCount(uint64_t(size) + count, 1), true);
  std::memmove(ByteModify() + size, AValue->ByteRead(), count);
}

void TWYBlockBuffer::Remove(int32_t AIndex, int32_t ALength) {
  const int64_t size = GetSize();
  Assert(AIndex >= 0, "WYSimpleDataBuffer", 4910);
  Assert(ALength >= 0 && AIndex + int64_t(ALength) <= size, "WYSimpleDataBuffer", 4911);
  // A second buffer on the same block keeps the old bytes reachable while this one moves to other
  // memory, so the copies below never overlap.
  Ref<TWYBlockBuffer> old = CreateEx(this);
  Resize(static_cast<uint32_t>(size - ALength), false);
  const uint8_t* source = old->Read();
  uint8_t* target = Write();
  if (AIndex > 0) std::memcpy(target, source, AIndex);
  // Length of the tail behind the gap. Removing 4 bytes at index 3 from 10 leaves a size of 6: 3
  // bytes are copied from the front, then rest = 3 bytes go from offset 7 to offset 3.
  const int64_t rest = size - AIndex - ALength;
  if (rest > 0) std::memcpy(target + AIndex, source + AIndex + ALength, rest);
}

bool TWYBlockBuffer::IsEqualToValue(uint8_t AValue) { return AllEqual(Read(), GetSize(), AValue); }

uint8_t TWYBlockBuffer::GetItem(int32_t Index) {
  WYCheckIndex(Index, GetSize());
  return Read()[Index];
}

void TWYBlockBuffer::SetItem(int32_t Index, uint8_t Value) {
  // Read returns a writable pointer without detaching, so the block must be made unique first or
  // the store would show up in every buffer sharing it.
  Unique(true);
  WYCheckIndex(Index, GetSize());
  Read()[Index] = Value;
}

// ---------------------------------------------------------------------------
// TWYIntegerBuffer

KV_CLASS_IMPL(TWYIntegerBuffer)

TWYIntegerBuffer* TWYIntegerBuffer::CreateValue(int32_t AValue, uint32_t ASize) {
  TWYIntegerBuffer* result = Create(ASize);
  result->SetValue(AValue);
  return result;
}

TWYIntegerBuffer* TWYIntegerBuffer::CreateData(const int32_t* AData, uint32_t ASize) {
  TWYIntegerBuffer* result = Create(ASize);
  if (AData && ASize > 0) std::memcpy(result->FDataPtr, AData, result->FByteSize);
  return result;
}

TWYIntegerBuffer* TWYIntegerBuffer::CreateArrayList(const Ref<IArrayList<int32_t>>& AOther) {
  const std::vector<int32_t> values = AOther->ToArray();
  return CreateData(values.data(), static_cast<uint32_t>(values.size()));
}

bool TWYIntegerBuffer::IsEqual(const Ref<IWYDataBuffer>& AOther) {
  return ObjectAs<TWYIntegerBuffer>(AOther) && inherited::IsEqual(AOther);
}

// The unit depends on the target: items if it is an integer buffer too, bytes otherwise. Between
// integer buffers, offsets 2 and 1 with a count of 3 become 8, 4 and 12 bytes.
void TWYIntegerBuffer::CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
                              uint32_t ACount) {
  if (!ObjectAs<TWYIntegerBuffer>(ATarget)) return inherited::CopyTo(ASourceOffset, ATarget, ATargetOffset, ACount);
  inherited::CopyTo(ByteCount(ASourceOffset, 4), ATarget, ByteCount(ATargetOffset, 4), ByteCount(ACount, 4));
}

int32_t TWYIntegerBuffer::GetItem(int32_t Index) {
  WYCheckIndex(Index, GetSize());
  return Read()[Index];
}

void TWYIntegerBuffer::SetItem(int32_t Index, int32_t Value) {
  Unique(true);
  WYCheckIndex(Index, GetSize());
  Read()[Index] = Value;
}

// Shared frame of the two-operand methods: AOp gets the right operand, this buffer's items as both
// input and output, and the common length. Nothing in common means an early return, so a shared
// block is not copied for no work.
template <class F> void TWYIntegerBuffer::Combine(const Ref<IWYIntegerBuffer>& Right, F AOp) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n == 0) return;
  const int32_t* right = Right->Read();
  int32_t* data = Modify();
  AOp(right, data, n);
}

// Saturates like the byte version: 2147483647 + 1 stays 2147483647.
void TWYIntegerBuffer::Add(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsAdd_32s_ISfs(r, d, n, 0); });
}

void TWYIntegerBuffer::Subtract(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsSub_32s_ISfs(r, d, n, 0); });
}

void TWYIntegerBuffer::Multiply(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsMul_32s_ISfs(r, d, n, 0); });
}

void TWYIntegerBuffer::Divide(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsDiv_32s_ISfs(r, d, n, 0); });
}

void TWYIntegerBuffer::ModBuffer(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = Mod(d[i], r[i]);
  });
}

void TWYIntegerBuffer::AndBuffer(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    // Only the bits matter here, so viewing the signed items as unsigned changes nothing in the
    // result.
    ippsAnd_32u_I(reinterpret_cast<const Ipp32u*>(r), reinterpret_cast<Ipp32u*>(d), n);
  });
}

void TWYIntegerBuffer::OrBuffer(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    ippsOr_32u_I(reinterpret_cast<const Ipp32u*>(r), reinterpret_cast<Ipp32u*>(d), n);
  });
}

void TWYIntegerBuffer::XorBuffer(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    ippsXor_32u_I(reinterpret_cast<const Ipp32u*>(r), reinterpret_cast<Ipp32u*>(d), n);
  });
}

void TWYIntegerBuffer::LShift(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    // The mask limits the count to 0..31, since shifting by 32 or more is undefined in C++; a
    // count of 33 shifts by 1. The detour through unsigned drops high bits without signed
    // overflow.
    for (int i = 0; i < n; ++i) d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) << (r[i] & 31));
  });
}

void TWYIntegerBuffer::RShift(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    // The unsigned shift fills with zeros and does not carry the sign: -8 shifted by 1 gives
    // 2147483644.
    for (int i = 0; i < n; ++i) d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) >> (r[i] & 31));
  });
}

void TWYIntegerBuffer::SetValue(int32_t AValue) {
  if (GetSize() > 0) ippsSet_32s(AValue, Write(), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::AddValue(int32_t AValue) {
  // A neutral operand leaves before Modify, which would otherwise copy a shared block just to
  // store the same values. The same idea stands behind the tests for 1 when multiplying and 0 for
  // the or, xor and shift methods.
  if (AValue != 0 && GetSize() > 0) ippsAddC_32s_ISfs(AValue, Modify(), static_cast<int>(GetSize()), 0);
}

void TWYIntegerBuffer::SubtractValue(int32_t AValue) {
  if (GetSize() > 0) ippsSubC_32s_ISfs(AValue, Modify(), static_cast<int>(GetSize()), 0);
}

void TWYIntegerBuffer::MultiplyValue(int32_t AValue) {
  if (AValue != 1 && GetSize() > 0) ippsMulC_32s_ISfs(AValue, Modify(), static_cast<int>(GetSize()), 0);
}

void TWYIntegerBuffer::DivideValue(int32_t AValue) {
  // Dividing by zero leaves the buffer unchanged, just as dividing by one does.
  if (AValue == 0 || AValue == 1 || GetSize() == 0) return;
  const uint32_t n = GetSize();
  // With no other holder, the block can be changed in place through Read.
  if (FDataContainer->SingleOwner()) {
    int32_t* data = Read();
    for (uint32_t i = 0; i < n; ++i) data[i] = Div(data[i], AValue);
    return;
  }
  // Shared: the quotients go into a fresh block, read from the old one.
  Ref<TWYIntegerBuffer> old = CreateEx(this);
  const int32_t* source = old->Read();
  // Write does not ask for the old values to be preserved, which spares a copy that the loop would
  // overwrite anyway.
  int32_t* target = Write();
  for (uint32_t i = 0; i < n; ++i) target[i] = Div(source[i], AValue);
}

void TWYIntegerBuffer::ModValue(int32_t AValue) {
  const uint32_t n = GetSize();
  if (n == 0) return;
  int32_t* data = Modify();
  for (uint32_t i = 0; i < n; ++i) data[i] = Mod(data[i], AValue);
}

void TWYIntegerBuffer::AndValue(int32_t AValue) {
  // -1 has all bits set, so the and would change nothing.
  if (AValue != -1 && GetSize() > 0)
    ippsAndC_32u_I(static_cast<Ipp32u>(AValue), reinterpret_cast<Ipp32u*>(Modify()), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::OrValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0)
    ippsOrC_32u_I(static_cast<Ipp32u>(AValue), reinterpret_cast<Ipp32u*>(Modify()), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::XorValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0)
    ippsXorC_32u_I(static_cast<Ipp32u>(AValue), reinterpret_cast<Ipp32u*>(Modify()), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::LShiftValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0) ippsLShiftC_32s_I(AValue, Modify(), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::RShiftValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0) ippsRShiftC_32s_I(AValue, Modify(), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::Zero() {
  if (GetSize() > 0) ippsZero_32s(Write(), static_cast<int>(GetSize()));
}

// Sums over the common length, and gives 0 when there is none. The result is saturated to 32 bits:
// a single pair of 50000 and 50000 gives 2147483647, not 2500000000.
int32_t TWYIntegerBuffer::Dot(const Ref<IWYIntegerBuffer>& Right) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  int32_t result = 0;
  if (n > 0) ippsDotProd_32s_Sfs(Read(), Right->Read(), n, &result, 0);
  return result;
}

bool TWYIntegerBuffer::IsEqualToValue(int32_t AValue) { return AllEqual(Read(), GetSize(), AValue); }

int32_t TWYIntegerBuffer::GetMinValue() {
  const uint32_t n = GetSize();
  // An empty buffer reports 0, which a caller cannot tell from a real minimum of 0 without
  // checking the size. GetMaxValue does the same.
  if (n == 0) return 0;
  const int32_t* data = Read();
  return *std::min_element(data, data + n);
}

int32_t TWYIntegerBuffer::GetMaxValue() {
  const uint32_t n = GetSize();
  if (n == 0) return 0;
  const int32_t* data = Read();
  return *std::max_element(data, data + n);
}

} // namespace Korvane
