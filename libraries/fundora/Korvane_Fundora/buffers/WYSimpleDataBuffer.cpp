/*
 * Implements reference-counted data buffers that share one memory block until somebody writes, and
 * a vector of doubles that does much of its arithmetic through the ipps primitives. A buffer pairs
 * a counted container with a byte size and a cached data pointer. Copying or assigning shares the
 * container; write access leads to MakeUnique, which clones a shared block first. After a new
 * block is installed, PopulateCahces has to run, because it refreshes the cached pointer and then
 * notifies subscribers. Pointers are therefore short-lived: operands are read before write access
 * is taken, and a second holder keeps the old block when an operand may be the target.
 */
#include "WYSimpleDataBuffer.h"

#include "Korvane.ClassManagement.h"
#include "Korvane.SafeFile.h"
#include "System.Classes.Streams.h"
#include "System.Classes.h"
#include "System.Published.h"
#include "System.SysUtils.h"
#include "WYBasicDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Korvane {

KV_PUBLISHED_TYPE(TWYNormType) { Published.Names({"ntL1Norm", "ntL2Norm", "ntCNorm"}); }


// A plain tally, raised in the buffer constructor and lowered in the destructor. No other data is
// published through it, so relaxed ordering is enough.
std::atomic<int32_t> _WYCountPasBuffers{0};

// Compares whole sets, so the result depends on the exact combination: Read with Write gives
// Modify, Write alone gives Write, and anything else, including the empty set, falls through to
// Read.
TWYAccessKind WYAccessKindOf(TBufferAccessModes AMode) {
  if (AMode == TBufferAccessModes{TBufferAccessMode::Read, TBufferAccessMode::Write}) return TWYAccessKind::Modify;
  if (AMode == TBufferAccessModes{TBufferAccessMode::Write}) return TWYAccessKind::Write;
  return TWYAccessKind::Read;
}

// ---------------------------------------------------------------------------
// TWYSequenceStamp

KV_CLASS_IMPL(TWYSequenceStamp)

bool TWYSequenceStamp::GetAvailable() {
  // FIntBuffer becomes null when the buffer is destroyed while somebody still holds the stamp. The
  // stamp then reports "not available" instead of reaching into a dead object.
  return FIntBuffer && FIntBuffer->FDataContainer->GetBufferNumberAvailable();
}

// The flag lives in the data container, not in the stamp, so buffers that share a block also share
// it. On a stamp whose buffer is gone the call does nothing.
void TWYSequenceStamp::SetAvailable(bool AValue) {
  if (FIntBuffer) FIntBuffer->FDataContainer->SetBufferNumberAvailable(AValue);
}

// A detached stamp answers 0, so 0 alone does not tell a real number from a missing one;
// GetAvailable has to be asked as well.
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

// A member absent from the stream leaves the container's present value alone, since each setter
// runs only if its read succeeded.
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
  // The constructor takes this buffer's count on the block, so a caller passing in a fresh
  // container does not add one for it.
  FDataContainer->AddReff(true);
  _WYCountPasBuffers.fetch_add(1, std::memory_order_relaxed);
}

// Shares the other buffer's block instead of copying bytes. The data pointer is taken over as
// well, because the base constructor knows the container but not where in it the data starts.
TWYGenericBuffer::TWYGenericBuffer(TWYGenericBuffer* AOther)
    : TWYGenericBuffer(static_cast<IWYData*>(static_cast<TWYData*>(AOther)), AOther->FDataContainer, AOther->FByteSize) {
  FDataPtr = AOther->FDataPtr;
}

TWYGenericBuffer* TWYGenericBuffer::CreateEx(TWYGenericBuffer* AOther) { return Create(AOther); }
TWYGenericBuffer* TWYGenericBuffer::CreateCopy(const Ref<IWYGenericBuffer>& AOther) { return Create(BufferOf(AOther)); }
TWYGenericBuffer* TWYGenericBuffer::CreateUniversal(const Ref<IWYData>& AOther) { return Create(BufferOf(AOther)); }

TWYGenericBuffer::~TWYGenericBuffer() {
  // Nobody else can ask for the stamp now: a plain load will do.
  if (TWYSequenceStamp* stamp = FSequenceStamp.load(std::memory_order_acquire)) {
    // Callers may hold the stamp longer than the buffer lives. Clearing the back pointer before
    // giving up the buffer's count is what lets the stamp's methods notice that.
    stamp->FIntBuffer = nullptr;
    static_cast<IWYSequenceStamp*>(stamp)->_Release();
  }
  // The container can already be null here, after ReleaseStorageFully.
  if (FDataContainer) {
    LeaveContainer(FDataContainer);
    FDataContainer = nullptr;
  }
  if (FSpare) std::exchange(FSpare, nullptr)->RemoveReff(FOwnsData);
  _WYCountPasBuffers.fetch_sub(1, std::memory_order_relaxed);
}

// Creates the stamp on first request, without a lock. Several threads may each build one, but a
// single pointer is installed and they all return that one.
Ref<IWYSequenceStamp> TWYGenericBuffer::GetSequenceStamp() {
  TWYSequenceStamp* stamp = FSequenceStamp.load(std::memory_order_acquire);
  if (!stamp) {
    TWYSequenceStamp* created = TWYSequenceStamp::Create(this);
    Ref<IWYSequenceStamp> made(static_cast<IWYSequenceStamp*>(created));
    // On failure the exchange loads the winner's pointer into `stamp`, so the return below is
    // right on both paths.
    if (FSequenceStamp.compare_exchange_strong(stamp, created, std::memory_order_acq_rel, std::memory_order_acquire)) {
      made.Detach(); // now the buffer's count
      stamp = created;
    } // else another thread's stamp won; ours goes with `made`
  }
  return Ref<IWYSequenceStamp>(static_cast<IWYSequenceStamp*>(stamp));
}

void TWYGenericBuffer::AfterConstruction() {
  inherited::AfterConstruction();
  // Passes the stored container to SetDataContainer once the derived constructors have run. No
  // count is added, as the constructor already took it.
  SetDataContainer(FDataContainer);
}

// The checked way from an interface to the implementing object. A nil interface and an object of a
// foreign class both raise EIntfCastError, so callers need no null test on the result.
TWYGenericBuffer* TWYGenericBuffer::BufferOf(const Ref<IWYData>& AData) {
  auto* buffer = AData ? dynamic_cast<TWYGenericBuffer*>(AData->GetInstance()) : nullptr;
  if (!buffer) throw EIntfCastError();
  return buffer;
}

void TWYGenericBuffer::InternalSerializationRead(IReader*) {}

// By default a buffer keeps its size whatever the stream holds; the linear memory buffer overrides
// this.
void TWYGenericBuffer::SizeForStoredBytes(size_t) {}

void TWYLinearMemoryBuffer::SizeForStoredBytes(size_t AByteCount) {
  // Whole items only: 20 stored bytes with 8-byte items give 2 items, and the 4 left over are not
  // loaded. Fewer bytes than one item leave the buffer empty.
  const uint64_t items = AByteCount / ItemSize();
  if (items > 0 && items <= UINT32_MAX) Resize(uint32_t(items), false);
}

void TWYGenericBuffer::InternalSerializationWrite(IWriter*) {}

void TWYGenericBuffer::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions,
                                          IObjectArrayList* ASelectedObjects) {
  inherited::SerializationWrite(AWriter, AOptions, ASelectedObjects);
  InternalSerializationWrite(AWriter);
  AWriter->WriteObject("SequenceStamp", [&](IWriter* AStamp) {
    if (ISerializable* stamp = GetSerializable(InterfaceToObject(GetSequenceStamp().Get())))
      stamp->SerializationWrite(AStamp, AOptions, ASelectedObjects);
  });
  // Read access, so saving does not split a shared block.
  Ref<IWYDataBufferAccess> access = ByteData(TBufferAccessModes{TBufferAccessMode::Read});
  const uint8_t* bytes = access->ByteData();
  const uint32_t size = access->GetByteSize();
  AWriter->WriteBinary("Data", bytes ? TBytes(bytes, bytes + size) : TBytes());
}

void TWYGenericBuffer::SerializationRead(IReader* AReader) {
  // Comes first so that a derived class can restore fields its size depends on before the byte
  // size is examined below.
  InternalSerializationRead(AReader);
  TBytes data;
  const bool hasData = AReader->ReadBinary("Data", data);
  // An empty buffer (one the reader has just made, e.g. stored custom data)
  // takes the stored item count, so its bytes are not lost; a sized buffer
  // keeps its size.
  if (hasData && !data.empty() && GetByteSize() == 0) SizeForStoredBytes(data.size());
  Ref<IWYDataBufferAccess> access = ByteData(TBufferAccessModes{TBufferAccessMode::Write});
  if (hasData) {
    const uint32_t size = GetByteSize();
    // The smaller size wins. For an 80-byte buffer, 24 stored bytes fill the first 24 and 100
    // stored bytes are cut to 80.
    const size_t n = std::min<size_t>(data.size(), size);
    // A shorter member fills the first bytes; the rest keep their values.
    uint8_t* target = n < size ? ByteModify() : access->ByteData();
    if (n > 0) std::memcpy(target, data.data(), n);
  }
  // Read after the data on purpose: the write access above may replace the block or restart its
  // number, which would wipe out a stamp restored earlier.
  AReader->ReadObject("SequenceStamp", [&](IReader* AStamp) {
    if (ISerializable* stamp = GetSerializable(InterfaceToObject(GetSequenceStamp().Get())))
      stamp->SerializationRead(AStamp);
  });
  inherited::SerializationRead(AReader);
}

void TWYGenericBuffer::CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
                              uint32_t ACount) {
  // The sums are made in 64 bits so they cannot wrap: offset 4294967295 plus count 2 gives
  // 4294967297 and is refused, where 32-bit arithmetic would give 1 and pass.
  if (uint64_t(ASourceOffset) + ACount > GetByteSize() || uint64_t(ATargetOffset) + ACount > ATarget->GetByteSize())
    throw ERangeError();
  if (ACount == 0) return;
  const uint8_t* source = ByteRead() + ASourceOffset;
  // ByteModify rather than ByteWrite, because the target's bytes outside the copied range must
  // survive. The move allows for overlapping ranges when both buffers use the same block.
  uint8_t* target = ATarget->ByteModify() + ATargetOffset;
  std::memmove(target, source, ACount);
}

// Takes over the other buffer's block, size and data pointer without copying bytes. If both
// already use one block, a borrower merely turns its loan into a real count; assigning a buffer to
// itself leaves the storage as it is.
void TWYGenericBuffer::Assign(const Ref<IWYDataBuffer>& AOther) {
  AssignData(AOther);
  TWYGenericBuffer* other = BufferOf(AOther);
  const bool newBlock = other != this && other->FDataContainer != FDataContainer;
  if (newBlock) {
    TWYSmartBuffer* old = FDataContainer;
    // The new block is counted before the old one is left, and SetDataContainer does no counting
    // of its own. The same sequence appears in ShareStorage.
    other->FDataContainer->AddReff(FOwnsData);
    SetDataContainer(other->FDataContainer);
    if (old) LeaveContainer(old);
  } else if (other != this)
    AdoptStorage();
  FByteSize = other->FByteSize;
  FDataPtr = other->FDataPtr;
  // Size and pointer are set by now, so subscribers told from here see the new state. Without a
  // new block nobody is notified.
  if (newBlock) PopulateCahces();
}

// Does the storage half of Assign and skips AssignData. That is enough only when neither buffer
// carries custom data; otherwise the full Assign runs.
void TWYGenericBuffer::ShareStorage(TWYGenericBuffer* AOther) {
  if (AOther == this) return;
  if (!NoCustom() || !AOther->NoCustom()) {
    Assign(AOther->GetDataBufferIntf());
    return;
  }
  const bool newBlock = AOther->FDataContainer != FDataContainer;
  if (newBlock) {
    TWYSmartBuffer* old = FDataContainer;
    AOther->FDataContainer->AddReff(FOwnsData);
    SetDataContainer(AOther->FDataContainer);
    if (old) LeaveContainer(old);
  } else if (FBorrowed) {
    // The block stays the same but the loan ends: from here on this buffer holds a count and has
    // to give it back.
    FDataContainer->AddReff(FOwnsData);
    FBorrowed = false;
  }
  FByteSize = AOther->FByteSize;
  FDataPtr = AOther->FDataPtr;
  if (newBlock) PopulateCahces();
}

// Uses the other buffer's block without taking a count, so the lender has to keep that block alive
// until AdoptStorage is called or the loan is replaced. A buffer that holds a counted block of its
// own, or custom data on either side, falls back to ShareStorage.
void TWYGenericBuffer::BorrowStorageFully(TWYGenericBuffer* AOther) {
  if ((FDataContainer && !FBorrowed) || !NoCustom() || !AOther->NoCustom()) {
    ShareStorage(AOther);
    return;
  }
  // Resting where it borrowed last (see ReleaseStorage) and given the same bytes again: nothing changes.
  if (FBorrowed && FDataContainer == AOther->FDataContainer && FDataPtr == AOther->FDataPtr &&
      FByteSize == AOther->FByteSize)
    return;
  // Nothing needs to be given back first: the earlier container is either null or was itself
  // borrowed.
  SetDataContainer(AOther->FDataContainer);
  FBorrowed = true;
  FByteSize = AOther->FByteSize;
  FDataPtr = AOther->FDataPtr;
  PopulateCahces();
}

// Turns a loan into a counted hold. It does nothing for a buffer that already holds its count, so
// callers need not check first.
void TWYGenericBuffer::AdoptStorage() {
  if (!FBorrowed) return;
  FDataContainer->AddReff(FOwnsData);
  FBorrowed = false;
}

// Detaches the buffer from its storage. With AKeepSpare a block nobody else holds is parked in
// FSpare, together with its count, so that the next MakeUnique can reuse it instead of allocating.
void TWYGenericBuffer::ReleaseStorageFully(bool AKeepSpare) {
  if (FCustom) FCustom->Clear();
  // A borrowed block holds nothing to give back: the object rests where it
  // was, holding no count (its fields are not used until BorrowStorage or
  // ShareStorage gives it a block again, or it goes).
  if (FBorrowed) {
    if (!AKeepSpare && FSpare) std::exchange(FSpare, nullptr)->RemoveReff(FOwnsData);
    return;
  }
  TWYSmartBuffer* old = FDataContainer;
  SetDataContainer(nullptr);
  FByteSize = 0;
  FDataPtr = nullptr;
  if (!AKeepSpare && FSpare) std::exchange(FSpare, nullptr)->RemoveReff(FOwnsData);
  if (!old) return;
  // After the swap `old` is the previous spare, or null if there was none, and the next line
  // releases that one. When the block is shared no swap happens, and this buffer's count on it is
  // dropped instead.
  if (AKeepSpare && old != FSpare && old->OnlyHolder(FOwnsData)) std::swap(old, FSpare);
  if (old) old->RemoveReff(FOwnsData);
}

// Compares raw bytes, not values: for doubles, 0.0 and -0.0 differ while two NaNs with the same
// bits match. Two empty buffers are equal, and nil equals nothing.
bool TWYGenericBuffer::IsEqual(const Ref<IWYDataBuffer>& AOther) {
  if (!AOther || AOther->GetByteSize() != GetByteSize()) return false;
  const uint32_t size = GetByteSize();
  return size == 0 || std::memcmp(ByteRead(), AOther->ByteRead(), size) == 0;
}

// Gives this buffer a block it can write without others seeing it. Returns true if the block was
// replaced, so pointers fetched earlier now refer to the old one, and false if the present block
// can be written in place.
bool TWYGenericBuffer::MakeUnique(bool APreserveData) {
  if (SoleOwner()) {
    // Written in place; written over under a guard, the block starts as a copy would.
    if (!FWriteGuard || FWriteGuard->RefCount() == 1) {
      if (FWriteGuard) FDataContainer->RestartBufferNumber();
      return false;
    }
    std::exchange(FWriteGuard, nullptr)->AdoptStorage(); // now a holder beside this one: copied below
  }
  TWYSmartBuffer* old = FDataContainer;
  // The spare is tried first to save an allocation. If CloneInto refuses it, it is released and a
  // fresh clone made.
  TWYSmartBuffer* clone = std::exchange(FSpare, nullptr);
  if (clone && !clone->CloneInto(old, APreserveData)) {
    clone->RemoveReff(FOwnsData);
    clone = nullptr;
  }
  if (!clone) {
    clone = old->Clone(APreserveData);
    // Only a fresh clone needs a count; a reused spare still carries the one it was parked with.
    clone->AddReff(FOwnsData);
  }
  // The old block is left after the clone is in place, since cloning reads from it and leaving may
  // free it.
  SetDataContainer(clone);
  LeaveContainer(old);
  PopulateCahces();
  return true;
}

// For callers that overwrite everything: if the block has to be replaced, the old bytes are not
// carried over. FDataPtr is read after Unique because that call may change it.
uint8_t* TWYGenericBuffer::ByteWrite() {
  Unique(false);
  return static_cast<uint8_t*>(FDataPtr);
}

// For partial or in-place changes: the bytes are the same as before, even if they now sit in a new
// block.
uint8_t* TWYGenericBuffer::ByteModify() {
  Unique(true);
  return static_cast<uint8_t*>(FDataPtr);
}

void TWYGenericBuffer::RemoveOwnerShip() {
  if (!FOwnsData) return;
  // The order matters. Counts are taken and returned with FOwnsData as an argument, so the loan is
  // settled and the spare released while the flag still matches them; only then does the flag
  // change.
  AdoptStorage();
  if (FSpare) std::exchange(FSpare, nullptr)->RemoveReff(true);
  FDataContainer->RemoveOwnerShip();
  FOwnsData = false;
}

Ref<IWYSmartBufferProxy> TWYGenericBuffer::GetProxy(TWYSmartBufferProxyClass AProxyClass,
                                                    const TWYProxyParameters& AParameters) {
  return FDataContainer->GetProxy(AProxyClass, AParameters);
}

Ref<IWYDataBufferAccess> TWYGenericBuffer::ByteData(TBufferAccessModes AMode) {
  // The mode decides what happens to a shared block: Read leaves it shared, Modify splits it and
  // keeps the bytes, Write splits it without promising the old contents.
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

// Writes the bare bytes with no length or header, so whoever loads them has to know the size
// beforehand.
void TWYGenericBuffer::SaveToStream(TStream* AStream) { AStream->WriteBuffer(ByteRead(), GetByteSize()); }

// Reads exactly as many bytes as the buffer already has; it does not adapt its size to the stream,
// so size it first.
void TWYGenericBuffer::LoadFromStream(TStream* AStream) { AStream->ReadBuffer(ByteWrite(), GetByteSize()); }

namespace {
// Runs AProc on a file stream that is closed in every case.
template <class F> void WithFile(const String& AFileName, uint16_t AMode, F&& AProc) {
  std::unique_ptr<TFileStream, void (*)(TFileStream*)> stream(TFileStream::Create(AFileName, AMode),
                                                              [](TFileStream* s) { s->Free(); });
  AProc(stream.get());
}
} // namespace

// Whole or not at all: a save that fails part way (a full disk) leaves the
// file that was there.
void TWYGenericBuffer::SaveToFile(const String& AFileName) {
  // The complete contents are gathered in memory before the file is touched, which costs extra
  // memory in proportion to the buffer.
  TBytesStream stream;
  SaveToStream(&stream);
  const TBytes& bytes = stream.Bytes();
  WriteFileAtomically(AFileName, String(bytes.begin(), bytes.end()));
}

void TWYGenericBuffer::LoadFromFile(const String& AFileName) {
  WithFile(AFileName, fmOpenRead, [this](TFileStream* AStream) { LoadFromStream(AStream); });
}

// Refreshes the cached pointer first and notifies second, so a subscriber that reads the buffer
// from its callback gets the new block.
void TWYGenericBuffer::PopulateCahces() {
  IntPopulateCahces();
  FChangeNotify.Notify();
}

// ---------------------------------------------------------------------------
// TWYMemoryBuffer

KV_CLASS_IMPL(TWYMemoryBuffer)

TWYMemoryBuffer* TWYMemoryBuffer::CreateSize(uint32_t ASize) { return Create(ASize); }
// The contents are undefined until written, unlike CreateSize, which zeroes them.
TWYMemoryBuffer* TWYMemoryBuffer::CreateUninitialised(uint32_t ASize) { return Create(TWYUninitialised{}, ASize); }
TWYMemoryBuffer* TWYMemoryBuffer::CreateEx(TWYMemoryBuffer* AOther) {
  return Create(static_cast<TWYGenericBuffer*>(AOther));
}

TWYMemoryBuffer::TWYMemoryBuffer(uint32_t ASize) : TWYMemoryBuffer(TWYUninitialised{}, ASize) {
  // The test keeps a possibly null pointer of an empty block away from memset.
  if (ASize > 0) std::memset(FDataPtr, 0, ASize);
}

TWYMemoryBuffer::TWYMemoryBuffer(TWYUninitialised, uint32_t ASize)
    : TWYMemoryBuffer(nullptr, TWYSmartMemoryBuffer::Create(ASize), ASize) {}

TWYMemoryBuffer::TWYMemoryBuffer(IWYData* AOther, TWYSmartMemoryBuffer* ADataContainer, uint32_t ASize)
    : TWYGenericBuffer(AOther, ADataContainer, ASize) {
  FDataPtr = ADataContainer->GetRawData();
}

TWYMemoryBuffer::TWYMemoryBuffer(TWYGenericBuffer* AOther) : TWYGenericBuffer(AOther) {
  // The block must be a memory block, as GetCharBuffer is relied on later. If this throws, the
  // base destructor still runs and returns the count just taken.
  if (!dynamic_cast<TWYSmartMemoryBuffer*>(FDataContainer)) throw EIntfCastError();
}

TWYSmartMemoryBuffer* TWYMemoryBuffer::MakeCopySize(uint32_t ACount) {
  return TWYSmartMemoryBuffer::Create(ByteCount(ACount, ItemSize()));
}

// Converts items to bytes in 64 bits and refuses what the 32-bit size field cannot hold. With
// 8-byte items 536,870,911 fits (4,294,967,288 bytes), while 600,000,000 would need 4,800,000,000
// and raises ERangeError.
uint32_t TWYMemoryBuffer::ByteCount(uint64_t ACount, uint32_t AItemSize) {
  const uint64_t bytes = ACount * AItemSize;
  if (bytes > UINT32_MAX) throw ERangeError();
  return static_cast<uint32_t>(bytes);
}

// Resets the pointer to the start of the current block, which is why it has to run after each
// change of container.
void TWYMemoryBuffer::IntPopulateCahces() { FDataPtr = GetCharBuffer()->GetRawData(); }

// ---------------------------------------------------------------------------
// TWYLinearMemoryBuffer

KV_CLASS_IMPL(TWYLinearMemoryBuffer)

bool TWYLinearMemoryBuffer::Resize(uint32_t ASize, bool APreserveData) {
  // Emptying drops the size but keeps the block. This branch reports a change even if the buffer
  // was empty already.
  if (ASize == 0) {
    FByteSize = 0;
    PopulateCahces();
    return true;
  }
  // An unchanged size does nothing at all: the old values stay even when APreserveData is false.
  if (ASize == GetSize()) return false;
  ResizeItems(ASize, APreserveData);
  return true;
}

void TWYMemoryBuffer::ResizeItems(uint32_t ASize, bool APreserveData) {
  const uint32_t itemSize = ItemSize();
  const uint32_t bytes = ByteCount(ASize, itemSize);
  // Shrinking with preserved data just lowers the size, even on a shared block. Growing in place
  // needs sole ownership and room: an 800-byte block of 8-byte items can go from 60 to 90 items,
  // but 120 needs a new block. Items gained in place are not cleared.
  if (APreserveData && (ASize < GetSize() ||
                        (SoleOwner() && GetCharBuffer()->AllocatedSize() / itemSize >= ASize))) {
    FByteSize = bytes;
    PopulateCahces();
    return;
  }
  TWYSmartMemoryBuffer* old = GetCharBuffer();
  TWYSmartMemoryBuffer* block = MakeCopySize(ASize);
  block->AddReff(FOwnsData);
  SetCharBuffer(block);
  // Has to happen before LeaveContainer, which may free the old block.
  if (APreserveData) block->CopyFrom(old);
  LeaveContainer(old);
  // Set before PopulateCahces so that subscribers see the new size.
  FByteSize = bytes;
  PopulateCahces();
}

// ---------------------------------------------------------------------------
// TWYRealBuffer

KV_CLASS_IMPL(TWYRealBuffer)
WY_TYPED_BUFFER_DATA(TWYRealBuffer, IWYRealBuffer, IWYRealBufferAccess)
TWYRealBuffer* TWYRealBuffer::CreateUniversal(const Ref<IWYData>& AOther) { return Create(BufferOf(AOther)); }

namespace {
constexpr double MissingValue = 1.7976931348623157e308; // the largest finite double
// The ipps primitives take signed 32-bit lengths. ByteCount limits a buffer of doubles to
// 536,870,911 items, so the cast does not overflow for those.
constexpr int32_t Len(uint32_t ACount) { return static_cast<int32_t>(ACount); }
} // namespace

TWYRealBuffer::TWYRealBuffer(uint32_t ASize) : TWYLinearMemoryBuffer(ByteCount(ASize, sizeof(double))) {}

TWYRealBuffer::TWYRealBuffer(TWYUninitialised ATag, uint32_t ASize)
    : TWYLinearMemoryBuffer(ATag, ByteCount(ASize, sizeof(double))) {}

TWYRealBuffer* TWYRealBuffer::CreateValue(double AValue, uint32_t ASize) {
  return Create(TWYFill{}, ASize, [AValue](TWYRealBuffer* B) { B->SetValue(AValue); });
}

// The new buffer's items have no defined value until the lambda sets them, so a null source zeroes
// them rather than returning early.
TWYRealBuffer* TWYRealBuffer::CreateData(const double* AData, uint32_t ASize) {
  return Create(TWYFill{}, ASize, [AData, ASize](TWYRealBuffer* B) {
    if (AData && ASize) std::memcpy(B->Write(), AData, size_t(ASize) * sizeof(double));
    else B->Zero();
  });
}

TWYRealBuffer* TWYRealBuffer::CreateSingleData(const float* AData, uint32_t ASize) {
  return Create(TWYFill{}, ASize, [AData](TWYRealBuffer* B) {
    if (AData) ippsConvert_32f64f(AData, B->Write(), Len(B->GetSize()));
    else B->Zero();
  });
}

// Shared body of the integer creators: converts to double and divides by ADivider, so 512 with a
// divider of 256 becomes 2.0. A null source gives zeros whatever the divider.
template <class T> TWYRealBuffer* TWYRealBuffer::FromValues(const T* AData, uint32_t ASize, double ADivider) {
  return Create(TWYFill{}, ASize, [AData, ADivider](TWYRealBuffer* B) {
    if (!AData) return B->Zero();
    double* out = B->Write();
    const int32_t n = Len(B->GetSize());
    if (ADivider == 1.0) {
      // The last argument is a scale factor exponent; 0 leaves the values unscaled.
      if constexpr (std::is_same_v<T, int16_t>) ippsConvert_16s64f_Sfs(AData, out, n, 0);
      else if constexpr (std::is_same_v<T, int32_t>) ippsConvert_32s64f(AData, out, n);
      else if constexpr (std::is_same_v<T, int64_t>) ippsConvert_64s64f(AData, out, n);
      else if constexpr (std::is_same_v<T, uint64_t>) ippsConvert_64u64f(AData, out, n);
      else for (int32_t i = 0; i < n; ++i) out[i] = static_cast<double>(AData[i]);
    } else {
      // A divider of 0 gives infinities (or NaN for 0 / 0), as IEEE division does.
      for (int32_t i = 0; i < n; ++i) out[i] = static_cast<double>(AData[i]) / ADivider;
    }
  });
}

TWYRealBuffer* TWYRealBuffer::CreateByteData(const uint8_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
TWYRealBuffer* TWYRealBuffer::CreateWordData(const uint16_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
TWYRealBuffer* TWYRealBuffer::CreateSmallIntData(const int16_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
TWYRealBuffer* TWYRealBuffer::CreateCardinalData(const uint32_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
TWYRealBuffer* TWYRealBuffer::CreateIntegerData(const int32_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
// Doubles hold integers exactly up to 2^53. Beyond that the conversion rounds: 9007199254740993
// becomes 9007199254740992. The same goes for the unsigned 64-bit creator.
TWYRealBuffer* TWYRealBuffer::CreateInt64Data(const int64_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
TWYRealBuffer* TWYRealBuffer::CreateUInt64Data(const uint64_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}

// The size is fixed from GetCount before the walk, and the items are stored without a bounds
// check, so the list must not grow meanwhile.
TWYRealBuffer* TWYRealBuffer::CreateArrayList(const Ref<IArrayList<double>>& AOther) {
  return Create(TWYFill{}, uint32_t(AOther->GetCount()), [&AOther](TWYRealBuffer* B) {
    double* out = B->Write();
    int32_t i = 0;
    AOther->Query()->ForEach(TItemProc<double>([&](const double& AValue) { out[i++] = AValue; }));
  });
}

// Offsets and count are in items here, so a count of 4 moves 32 bytes between two real buffers. A
// target of another class goes to the inherited version, which counts in bytes.
void TWYRealBuffer::CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
                           uint32_t ACount) {
  TWYRealBuffer* target = ObjectAs<TWYRealBuffer>(ATarget);
  if (!target) {
    inherited::CopyTo(ASourceOffset, ATarget, ATargetOffset, ACount);
    return;
  }
  if (uint64_t(ASourceOffset) + ACount > GetSize() || uint64_t(ATargetOffset) + ACount > target->GetSize())
    throw ERangeError();
  if (ACount == 0) return;
  const double* source = Read() + ASourceOffset;
  std::memmove(target->Modify() + ATargetOffset, source, size_t(ACount) * sizeof(double));
}

double TWYRealBuffer::GetItem(int32_t Index) { return WYCheckedItem(Read(), Index, GetSize()); }

void TWYRealBuffer::SetItem(int32_t Index, double Value) {
  // Comes before Read so that the pointer refers to a block of this buffer alone; otherwise the
  // assignment would show up in buffers sharing it.
  Unique(true);
  WYCheckedItem(Read(), Index, GetSize()) = Value;
}

TWYRealBuffer::TSource TWYRealBuffer::SourceOf(const TSelf& ASource) { return {ASource->Read(), ASource->GetSize()}; }

// Returns a second holder of the block if the source uses the same one as this buffer, otherwise
// nil. Holding it keeps the input alive and makes the block shared, so Write must move to a new
// block instead of overwriting input still being read. The result has to stay in scope until the
// calculation is done.
TWYRealBuffer::TSelf TWYRealBuffer::KeepIfSource(const TSelf& ASource) {
  if (!ASource || BufferOf(ASource)->DataContainer() != FDataContainer) return nullptr;
  return TSelf(static_cast<IWYRealBuffer*>(CreateEx(this)));
}

// Combines this buffer with the right operand over the shorter length; items past it keep their
// values. Subtracting {1, 2} from {5, 7, 9} gives {4, 5, 9}. The right pointer is fetched before
// Modify, so a block shared with the operand is still read in its old state.
template <class FPrimitive> void TWYRealBuffer::InPlace(const TSelf& ARight, FPrimitive APrimitive) {
  const TSource right = SourceOf(ARight);
  const uint32_t n = std::min(GetSize(), right.Size);
  APrimitive(right.Data, Modify(), Len(n));
}

// Computes this buffer from a source over the shorter length. Write does not preserve contents, so
// items beyond the source's length may be undefined if the block had to be replaced.
template <class FPrimitive> void TWYRealBuffer::From(const TSelf& ASource, FPrimitive APrimitive) {
  const TSource source = SourceOf(ASource);
  const uint32_t n = std::min(GetSize(), source.Size);
  // The primitives refuse a length of 0 and write nothing: take no access
  // either, so a shared block is not replaced by one of undefined values.
  if (n > 0) APrimitive(source.Data, Write(), Len(n));
}

void TWYRealBuffer::VectorJaehne(double AMagnitude) {
  // The primitive refuses a negative magnitude and writes nothing (see From).
  if (AMagnitude < 0.0) return;
  ippsVectorJaehne_64f(Write(), Len(GetSize()), AMagnitude);
}

void TWYRealBuffer::Add(const TSelf& Right) { InPlace(Right, ippsAdd_64f_I); }
void TWYRealBuffer::Subtract(const TSelf& Right) { InPlace(Right, ippsSub_64f_I); }
void TWYRealBuffer::Multiply(const TSelf& Right) { InPlace(Right, ippsMul_64f_I); }

// Divides in place and replaces the infinities and NaNs that zero divisors leave with finite
// values. The second pass runs only when the primitive reports a zero divisor.
void WYDivideReal(const double* ADivisors, double* AData, uint32_t ACount) {
  if (ippsDiv_64f_I(ADivisors, AData, Len(ACount)) != ippStsDivByZero) return;
  for (uint32_t i = 0; i < ACount; ++i) {
    if (ADivisors[i] != 0.0) continue;
    const double q = AData[i];
    // Here q is already the quotient: 6 / 0 is +infinity and becomes 1e15, -6 / 0 is -infinity and
    // becomes -1e14, and 0 / 0 is NaN, which fails both comparisons and becomes 0.
    AData[i] = q > 0.0 ? 1e15 : q <= 0.0 ? -1e14 : 0.0;
  }
}

void TWYRealBuffer::Divide(const TSelf& Right) {
  const TSource right = SourceOf(Right);
  WYDivideReal(right.Data, Modify(), std::min(GetSize(), right.Size));
}

void TWYRealBuffer::SetValue(double AValue) { ippsSet_64f(AValue, Write(), Len(GetSize())); }

void TWYRealBuffer::AddValue(double AValue) {
  // Adding 0 skips the write access too, so a shared block stays shared. The neutral values in the
  // next three methods are treated likewise.
  if (AValue != 0.0) ippsAddC_64f_I(AValue, Modify(), Len(GetSize()));
}

void TWYRealBuffer::SubtractValue(double AValue) {
  if (AValue != 0.0) ippsSubC_64f_I(AValue, Modify(), Len(GetSize()));
}

void TWYRealBuffer::MultiplyValue(double AValue) {
  if (AValue != 1.0) ippsMulC_64f_I(AValue, Modify(), Len(GetSize()));
}

void TWYRealBuffer::DivideValue(double AValue) {
  // Division by 0 leaves the buffer unchanged, in contrast to Divide, which substitutes large
  // values.
  if (AValue != 0.0 && AValue != 1.0) ippsDivC_64f_I(AValue, Modify(), Len(GetSize()));
}

void TWYRealBuffer::Zero() { ippsZero_64f(Write(), Len(GetSize())); }

// OutBuffer needs room for GetSize() items. Values outside the 32-bit range saturate, so 3e9 gives
// 2147483647; ToShort wraps instead.
void TWYRealBuffer::ToInt(int32_t* OutBuffer, bool ARound) {
  ippsConvert_64f32s_Sfs(Read(), OutBuffer, Len(GetSize()), ARound ? ippRndNear : ippRndZero, 0);
}

void TWYRealBuffer::ToShort(int16_t* OutBuffer, bool ARound) {
  const double* data = Read();
  const uint32_t n = GetSize();
  for (uint32_t i = 0; i < n; ++i) {
    const double r = ARound ? std::nearbyint(data[i]) : std::trunc(data[i]);
    // The low 16 bits of the integer (no value for NaN or infinities: 0).
    double low = std::isfinite(r) ? std::fmod(r, 65536.0) : 0.0;
    // Moves a negative remainder into 0..65535 so that the unsigned cast is defined: -1 becomes
    // 65535 and reads back as -1. Large values wrap: 70000 gives 4464 and 40000 gives -25536.
    if (low < 0) low += 65536.0;
    OutBuffer[i] = static_cast<int16_t>(static_cast<uint16_t>(low));
  }
}

void TWYRealBuffer::ToSingle(float* OutBuffer) { ippsConvert_64f32f(Read(), OutBuffer, Len(GetSize())); }

// A nil source is refused by the primitives: these change nothing then.
void TWYRealBuffer::FromInt(const int32_t* InBuffer) {
  if (InBuffer) ippsConvert_32s64f(InBuffer, Write(), Len(GetSize()));
}

void TWYRealBuffer::FromShort(const int16_t* InBuffer) {
  if (InBuffer) ippsConvert_16s64f_Sfs(InBuffer, Write(), Len(GetSize()), 0);
}

void TWYRealBuffer::FromSingle(const float* InBuffer) {
  if (InBuffer) ippsConvert_32f64f(InBuffer, Write(), Len(GetSize()));
}

void TWYRealBuffer::NormalizeFrom(const TSelf& Src, double Offset, double Factor) {
  // The primitive refuses a zero divisor and writes nothing (see From).
  if (Factor == 0.0) return;
  // Each item becomes (s - Offset) / Factor: 10 with offset 4 and factor 2 gives 3.
  From(Src, [=](const double* s, double* d, int32_t n) { ippsNormalize_64f(s, d, n, Offset, Factor); });
}

void TWYRealBuffer::Normalize(double Offset, double Factor) {
  // The copy shares the block, so write access gives this buffer a fresh one
  // and the primitive reads the old.
  TSelf copy(static_cast<IWYRealBuffer*>(CreateEx(this)));
  NormalizeFrom(copy, Offset, Factor);
}

double TWYRealBuffer::Dot(const TSelf& Right) {
  const TSource right = SourceOf(Right);
  double result = 0.0;
  // Covers the shorter of the two lengths. If that is 0, the preset 0.0 is returned.
  ippsDotProd_64f(Read(), right.Data, Len(std::min(GetSize(), right.Size)), &result);
  return result;
}

namespace {
// Names the side that gets replaced by the threshold. With 5 and ttGreaterThan, 7 becomes 5 and 3
// stays; with the other comparison 3 becomes 5 and 7 stays.
IppCmpOp CmpOf(TWYThresholdType AType) { return AType == ttGreaterThan ? ippCmpGreater : ippCmpLess; }
} // namespace

void TWYRealBuffer::Threshold(double AThreshold, TWYThresholdType AType) {
  ippsThreshold_64f_I(Modify(), Len(GetSize()), AThreshold, CmpOf(AType));
}

void TWYRealBuffer::ThresholdFrom(const TSelf& Src, double AThreshold, TWYThresholdType AType) {
  From(Src, [=](const double* s, double* d, int32_t n) { ippsThreshold_64f(s, d, n, AThreshold, CmpOf(AType)); });
}

// The in-place forms use Modify because the old values are their input, while the From forms may
// use Write.
void TWYRealBuffer::Sqr() { ippsSqr_64f_I(Modify(), Len(GetSize())); }
void TWYRealBuffer::SqrFrom(const TSelf& Src) { From(Src, ippsSqr_64f); }
void TWYRealBuffer::Sqrt() { ippsSqrt_64f_I(Modify(), Len(GetSize())); }
void TWYRealBuffer::SqrtFrom(const TSelf& Src) { From(Src, ippsSqrt_64f); }
void TWYRealBuffer::Abs() { ippsAbs_64f_I(Modify(), Len(GetSize())); }
void TWYRealBuffer::AbsFrom(const TSelf& Src) { From(Src, ippsAbs_64f); }
void TWYRealBuffer::Exp() { ippsExp_64f_I(Modify(), Len(GetSize())); }
void TWYRealBuffer::ExpFrom(const TSelf& Src) { From(Src, ippsExp_64f); }
// The primitive's status is not examined: an item of 0 becomes -infinity and a negative one NaN.
void TWYRealBuffer::Ln() { ippsLn_64f_I(Modify(), Len(GetSize())); }
void TWYRealBuffer::LnFrom(const TSelf& Src) { From(Src, ippsLn_64f); }

void TWYRealBuffer::AutoCorr(const TSelf& Src, TWYAutoCorrType AType) {
  // Has to precede Write below, which would otherwise overwrite the samples when the source is
  // this buffer or shares its block.
  TSelf keep = KeepIfSource(Src);
  const TSource source = SourceOf(Src);
  // Lags and terms stop at the shorter of the two buffers.
  const int32_t n = Len(std::min(GetSize(), source.Size));
  // No lags: the primitives would refuse the length (see From).
  if (n == 0) return;
  double* out = Write();
  // The types differ in the divisor. For four items of 1, lag 1 sums three products: normal gives
  // 3, biased divides by 4 for 0.75, unbiased divides by the 3 terms for 1.
  switch (AType) {
  case actNormal: ippsAutoCorr_64f(source.Data, n, out, n); break;
  case actBiased: ippsAutoCorr_NormA_64f(source.Data, n, out, n); break;
  case actUnbiased: ippsAutoCorr_NormB_64f(source.Data, n, out, n); break;
  }
}

// Item k of the result belongs to lag LoLag + k, and this buffer's size sets how many lags are
// computed: five items with LoLag -2 cover lags -2 to 2.
void TWYRealBuffer::CrossCorr(const TSelf& Src1, const TSelf& Src2, int32_t LoLag) {
  TSelf keep1 = KeepIfSource(Src1);
  TSelf keep2 = KeepIfSource(Src2);
  const TSource a = SourceOf(Src1);
  const TSource b = SourceOf(Src2);
  double* out = Write();
  // An empty source leaves nothing to sum: every lag is 0.
  if (a.Size == 0 || b.Size == 0) ippsZero_64f(out, Len(GetSize()));
  else ippsCrossCorr_64f(a.Data, Len(a.Size), b.Data, Len(b.Size), out, Len(GetSize()), LoLag);
}

double TWYRealBuffer::Mean() {
  // The preset is what an empty buffer returns, since the primitive refuses a length of 0 and
  // leaves it untouched. The other statistics below rely on the same.
  double result = 0.0;
  ippsMean_64f(Read(), Len(GetSize()), &result);
  return result;
}

double TWYRealBuffer::StdDev() {
  double result = 0.0;
  ippsStdDev_64f(Read(), Len(GetSize()), &result);
  return result;
}

void TWYRealBuffer::Convolve(const TSelf& Src, const TSelf& H) {
  // The operands keep their storage while this buffer gets its new block.
  TSelf keepSrc = KeepIfSource(Src);
  TSelf keepH = KeepIfSource(H);
  const TSource src = SourceOf(Src);
  const TSource h = SourceOf(H);
  if (src.Size == 0 || h.Size == 0) {
    Resize(0, false);
    return;
  }
  // The full convolution has one item fewer than both lengths together: 5 and 3 items give 7.
  Resize(src.Size + h.Size - 1, false);
  // Resize does nothing if the size already fits, for instance when H has one item and Src is this
  // buffer. The copy held above still makes Write move to a new block then.
  ippsConv_64f(src.Data, Len(src.Size), h.Data, Len(h.Size), Write());
}

// Measures the difference between the two buffers over the shorter length. For {1, 5} and {4, 1}
// the differences are 3 and 4 in size: the L1 norm is 7, the L2 norm 5 and the C norm 4.
double TWYRealBuffer::Norm(const TSelf& Src, TWYNormType AType) {
  const TSource source = SourceOf(Src);
  const int32_t n = Len(std::min(GetSize(), source.Size));
  double result = 0.0;
  switch (AType) {
  case ntL1Norm: ippsNormDiff_L1_64f(source.Data, Read(), n, &result); break;
  case ntL2Norm: ippsNormDiff_L2_64f(source.Data, Read(), n, &result); break;
  case ntCNorm: ippsNormDiff_Inf_64f(source.Data, Read(), n, &result); break;
  }
  return result;
}

double TWYRealBuffer::GetMinValue() {
  double result = 0.0;
  ippsMin_64f(Read(), Len(GetSize()), &result);
  return result;
}

double TWYRealBuffer::GetMaxValue() {
  double result = 0.0;
  ippsMax_64f(Read(), Len(GetSize()), &result);
  return result;
}

double TWYRealBuffer::GetMinIndex(int32_t& AIndex) {
  // An empty buffer gives index 0 as well, so check the size before using it.
  AIndex = 0;
  double result = 0.0;
  ippsMinIndx_64f(Read(), Len(GetSize()), &result, &AIndex);
  return result;
}

double TWYRealBuffer::GetMaxIndex(int32_t& AIndex) {
  AIndex = 0;
  double result = 0.0;
  ippsMaxIndx_64f(Read(), Len(GetSize()), &result, &AIndex);
  return result;
}

// IndexEnd is exclusive: 2 and 5 examine items 2 to 4.
double TWYRealBuffer::Extreme(int32_t IndexBegin, int32_t IndexEnd, bool AMax) {
  const int32_t size = Len(GetSize());
  IndexBegin = std::max(IndexBegin, 0);
  IndexEnd = std::clamp(IndexEnd, 0, size);
  // A start past the end moves to the last item: with 10 items, 12 and 20 examine item 9 alone.
  // With no items it becomes -1, which the size test below catches before use.
  if (IndexBegin >= size) IndexBegin = size - 1;
  // An empty buffer or range has no extreme.
  if (size == 0 || IndexBegin >= IndexEnd) return 0.0;
  double result = 0.0;
  if (AMax) ippsMax_64f(Read() + IndexBegin, IndexEnd - IndexBegin, &result);
  else ippsMin_64f(Read() + IndexBegin, IndexEnd - IndexBegin, &result);
  return result;
}

double TWYRealBuffer::GetMin(int32_t IndexBegin, int32_t IndexEnd) { return Extreme(IndexBegin, IndexEnd, false); }
double TWYRealBuffer::GetMax(int32_t IndexBegin, int32_t IndexEnd) { return Extreme(IndexBegin, IndexEnd, true); }

// Unlike Extreme, IndexEnd is inclusive here: 2 and 5 examine items 2 to 5. A negative end is
// raised to 0, so such a range still examines item 0.
double TWYRealBuffer::ExtremeRestricted(int32_t IndexBegin, int32_t IndexEnd, bool AMax) {
  const int32_t size = Len(GetSize());
  IndexBegin = std::max(IndexBegin, 0);
  IndexEnd = std::max(IndexEnd, 0);
  if (IndexEnd >= size) IndexEnd = size - 1;
  if (IndexBegin >= size) IndexBegin = size - 1;
  if (size == 0 || IndexBegin > IndexEnd) return 0.0;
  const double* data = Read();
  // The largest finite double marks a missing sample with either sign. Left in, it would win a
  // search for the maximum or the minimum.
  const auto missing = [](double x) { return x == MissingValue || x == -MissingValue; };
  // The first sample that is not missing starts the search; 0.0 when all are.
  bool found = false;
  double result = 0.0;
  for (int32_t i = IndexBegin; i <= IndexEnd; ++i) {
    const double x = data[i];
    if (missing(x)) continue;
    if (!found || (AMax ? x > result : x < result)) result = x;
    found = true;
  }
  return result;
}

double TWYRealBuffer::GetMinRestricted(int32_t IndexBegin, int32_t IndexEnd) {
  return ExtremeRestricted(IndexBegin, IndexEnd, false);
}
double TWYRealBuffer::GetMaxRestricted(int32_t IndexBegin, int32_t IndexEnd) {
  return ExtremeRestricted(IndexBegin, IndexEnd, true);
}

// Exact comparison with no tolerance. An empty buffer matches whatever the value, and a NaN on
// either side makes the answer false if there are items.
bool TWYRealBuffer::IsEqualToValue(double AValue) {
  const double* data = Read();
  const uint32_t n = GetSize();
  for (uint32_t i = 0; i < n; ++i)
    if (data[i] != AValue) return false;
  return true;
}

// The enumerator is given a raw pointer and the count as they are now, and nothing that holds the
// block, so keep the buffer alive and unchanged while iterating.
Ref<IEnumerator<double>> TWYRealBuffer::GetEnumerator() {
  return Ref<IEnumerator<double>>(
      static_cast<IEnumerator<double>*>(TBufferEnumerator<double>::Create(Read(), Len(GetSize()))));
}

// ---------------------------------------------------------------------------
// Change subscription

TProc<> KVSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, void* AInstance, TCallback ACallback) {
  // AInstance is captured as a bare pointer, so unsubscribe before that object goes away. The
  // callback fires through PopulateCahces, when a block is replaced or the size changes; writing
  // in place does not raise it.
  TProc<> proc([AInstance, ACallback] { ACallback(AInstance); });
  return TWYGenericBuffer::BufferOf(ABuffer)->ChangeNotify().Add(proc);
}

// Pass the procedure that subscribing returned; the instance and callback alone do not identify
// the subscription here.
void KVUnSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, const TProc<>& AProc) {
  TWYGenericBuffer::BufferOf(ABuffer)->ChangeNotify().Remove(AProc);
}

// ---------------------------------------------------------------------------
// Unit initialisation: the buffer classes the serialisation framework
// recreates by name.

namespace {
// The comma expression turns the registration call into the value of a constant, so it runs during
// static initialisation.
const bool Registered =
    (TClassManagement::RegisterClasses({ClassOf<TWYBlockBuffer>(), ClassOf<TWYRealBuffer>(), ClassOf<TWYComplexBuffer>(),
                                        ClassOf<TWYIntegerBuffer>(), ClassOf<TWYRealMatrixBuffer>(),
                                        ClassOf<TWYRealBufferList>()}),
     true);
} // namespace

} // namespace Korvane
