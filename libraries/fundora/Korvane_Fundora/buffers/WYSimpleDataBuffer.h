// The data buffers that travel along wires. A buffer is a data object whose
// bytes live in a shared storage block (WYInternalStore.h); passing a buffer,
// or building one from another (CreateEx, CreateCopy, CreateUniversal), copies
// no bytes. Access discipline:
//   Read / ByteRead     the pointer as it is; the caller only reads.
//   Write / ByteWrite   gives the buffer a block of its own first when the
//                       block has other owners, without copying (the caller
//                       overwrites what it needs).
//   Modify / ByteModify the same, copying the contents into the new block.
// GetSize counts items, GetByteSize bytes.
//
// New storage: CreateSize (and Create with a size, the virtual constructor)
// gives zero-filled samples. CreateUninitialised gives samples with whatever
// the heap left; it is for code that overwrites every sample before anyone
// reads one. Write access to a shared block likewise gives fresh storage whose
// samples are unspecified (no copy is made): a processing hook that takes
// Write writes every sample of its output, or takes Modify instead.
//
// Settled behaviours: the complex Mean is the signed mean of the real parts
// and of the imaginary parts; a block buffer's Append takes every byte of the
// appended buffer whatever its item size; a block buffer's Remove of a range
// reaching past the end fails its assertion (callers clip the range first).
//
// The interfaces repeat IWYDataBuffer along several paths (IWYGenericBuffer,
// IWYLinearDataBuffer, the typed buffer interfaces), so each buffer class
// that adds an interface path forwards the inherited methods with
// WY_DATA_BUFFER_FORWARD (and WY_LINEAR_BUFFER_FORWARD) below.
//
// Serialised form (through ISerializable): "Custom" (the attached data), the
// members of InternalSerializationWrite, "SequenceStamp" {"Available",
// "BufferNumber"} and "Data" (the bytes, base64). Reading keeps the size the
// constructor or InternalSerializationRead gave; only an empty linear buffer
// takes the stored item count.
#pragma once

#include <atomic>
#include <vector>

#include "Korvane.BasicDataTypes.h"
#include "Korvane.Elements.h"
#include "IPPPTypes.h"
#include "System.Types.h"
#include "WYInternalStore.h"
#include "Korvane.Sanitizers.h"

namespace Korvane {

class TStream;
class TWYGenericBuffer;

// Live buffer objects.
extern std::atomic<int32_t> _WYCountPasBuffers;

enum TWYThresholdType : uint8_t { ttGreaterThan, ttLessThan };
enum TWYAutoCorrType : uint8_t { actNormal, actBiased, actUnbiased };
enum TWYNormType : uint8_t { ntL1Norm, ntL2Norm, ntCNorm };

// ---------------------------------------------------------------------------
// Interfaces

struct IWYSequenceStamp : IInterface {
  KV_GUID(IWYSequenceStamp, "{8A08EDCF-198E-4D37-897A-4D60E3B90AAD}")
  virtual bool GetAvailable() = 0;
  virtual void SetAvailable(bool AValue) = 0;
  virtual int64_t GetBufferNumber() = 0;
  virtual void SetBufferNumber(int64_t AValue) = 0;
};

struct IWYDataBufferAccess : IInterface {
  KV_GUID(IWYDataBufferAccess, "{DC851CE1-5AFE-40ED-9CCD-B5D71510D957}")
  virtual uint8_t* ByteData() = 0;
  virtual uint32_t GetByteSize() = 0;
};

struct IWYBasicBufferAccess : IWYDataBufferAccess {
  KV_GUID(IWYBasicBufferAccess, "{3330AA2A-35C5-489E-B153-FAE66B83BDE0}")
  virtual uint32_t GetSize() = 0;
};

// A typed access interface: Data returns the first item.
template <class T> struct IWYTypedBufferAccess : IWYBasicBufferAccess {
  using TItem = T;
  virtual T* Data() = 0;
};

struct IWYBlockBufferAccess : IWYTypedBufferAccess<uint8_t> {
  KV_GUID(IWYBlockBufferAccess, "{38E9F9FD-8FB2-4EBB-A5A6-99499855C1DB}")
};
struct IWYRealBufferAccess : IWYTypedBufferAccess<double> {
  KV_GUID(IWYRealBufferAccess, "{81775261-B522-42E6-BD50-C070397D9B19}")
};
struct IWYIntegerBufferAccess : IWYTypedBufferAccess<int32_t> {
  KV_GUID(IWYIntegerBufferAccess, "{67C655BF-8E27-45A7-AADA-96AC94977FF1}")
};
struct IWYComplexBufferAccess : IWYTypedBufferAccess<Ipp64fc> {
  KV_GUID(IWYComplexBufferAccess, "{FB2CC3C6-197F-4931-AD70-84D11AA7A045}")
};
struct IWYRealMatrixBufferAccess : IWYTypedBufferAccess<double> {
  KV_GUID(IWYRealMatrixBufferAccess, "{E57A024B-C450-465C-BB97-0ADC23BC2519}")
  virtual int32_t GetCols() = 0;
  virtual int32_t GetRows() = 0;
};

struct IWYDataBuffer : IWYData {
  KV_GUID(IWYDataBuffer, "{CA519E69-AECD-43D8-89CF-3B55E15541ED}")
  virtual void Assign(const Ref<IWYDataBuffer>& AOther) = 0;
  virtual bool IsEqual(const Ref<IWYDataBuffer>& AOther) = 0;
  virtual Ref<IWYSmartBufferProxy> GetProxy(TWYSmartBufferProxyClass AProxyClass,
                                            const TWYProxyParameters& AParameters) = 0;
  virtual Ref<IWYDataBufferAccess> ByteData(TBufferAccessModes AMode) = 0;
  virtual uint8_t* ByteRead() = 0;
  virtual uint8_t* ByteWrite() = 0;
  virtual uint8_t* ByteModify() = 0;
  virtual TBytes AsBytes() = 0;
  virtual uint32_t GetByteSize() = 0;
  virtual uint32_t GetSize() = 0;
  virtual Ref<IWYSequenceStamp> GetSequenceStamp() = 0;
  virtual void CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
                      uint32_t ACount) = 0;
  virtual void Unique(bool APreserveData) = 0;
  virtual bool MakeUnique(bool APreserveData) = 0;
  virtual void SaveToFile(const String& AFileName) = 0;
  virtual void LoadFromFile(const String& AFileName) = 0;
  virtual void SaveToStream(TStream* AStream) = 0;
  virtual void LoadFromStream(TStream* AStream) = 0;
};

// Its GetInstance is the TWYGenericBuffer behind any buffer interface.
struct IWYGenericBuffer : IWYDataBuffer {
  KV_GUID(IWYGenericBuffer, "{D4612012-7681-404F-ACCB-1086DA16207B}")
};

struct IWYLinearDataBuffer : IWYDataBuffer {
  KV_GUID(IWYLinearDataBuffer, "{4C550C77-77FF-4AF4-A959-C1085B1DE2F4}")
  // Size in items; true when the size changed.
  virtual bool Resize(uint32_t ASize, bool APreserveData) = 0;
};

// ---------------------------------------------------------------------------
// Sequence stamp: the available flag and the number live in the storage
// block, so every buffer on one block sees one stamp value.

class TWYSequenceStamp : public TInterfacedObject, public ISerializable, public IWYSequenceStamp {
  KV_CLASS(TWYSequenceStamp, TInterfacedObject, ISerializable, IWYSequenceStamp)
public:
  explicit TWYSequenceStamp(TWYGenericBuffer* AIntBuffer) : FIntBuffer(AIntBuffer) {}

  bool GetAvailable() override;
  void SetAvailable(bool AValue) override;
  int64_t GetBufferNumber() override;
  void SetBufferNumber(int64_t AValue) override;

  // "Available" (the flag as it stands) and "BufferNumber".
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;

private:
  friend class TWYGenericBuffer;
  TWYGenericBuffer* FIntBuffer; // not counted; cleared when the buffer goes
};

// ---------------------------------------------------------------------------
// Access objects. They call their closures on every use (so write access
// re-checks ownership each time) and do not keep their buffer alive.

class TWYDataBufferAccess : public TInterfacedObject, public IWYBasicBufferAccess {
  KV_CLASS(TWYDataBufferAccess, TInterfacedObject, IWYDataBufferAccess, IWYBasicBufferAccess)
public:
  using TByteDataLambda = TFunc<uint8_t*>;
  TWYDataBufferAccess(TWYGenericBuffer* AOwner, TByteDataLambda AByteDataLambda)
      : FOwner(AOwner), FByteDataLambda(std::move(AByteDataLambda)) {}

  uint8_t* ByteData() override { return FByteDataLambda(); }
  uint32_t GetByteSize() override;
  uint32_t GetSize() override;

protected:
  TWYGenericBuffer* FOwner;
  TByteDataLambda FByteDataLambda;
};

// A typed access class over interface TIntf (one of the typed access interfaces).
template <class TIntf> class TWYTypedBufferAccess : public TWYDataBufferAccess, public TIntf {
  KV_CLASS_INLINE(TWYTypedBufferAccess, TWYDataBufferAccess, TIntf)
public:
  using TItem = typename TIntf::TItem;
  using TDataLambda = TFunc<TItem*>;
  TWYTypedBufferAccess(TWYGenericBuffer* AOwner, TByteDataLambda AByteDataLambda, TDataLambda ADataLambda)
      : TWYDataBufferAccess(AOwner, std::move(AByteDataLambda)), FDataLambda(std::move(ADataLambda)) {}

  uint8_t* ByteData() override { return TWYDataBufferAccess::ByteData(); }
  uint32_t GetByteSize() override { return TWYDataBufferAccess::GetByteSize(); }
  uint32_t GetSize() override { return TWYDataBufferAccess::GetSize(); }
  TItem* Data() override { return FDataLambda(); }

protected:
  TDataLambda FDataLambda;
};

using TWYBlockBufferAccess = TWYTypedBufferAccess<IWYBlockBufferAccess>;
using TWYRealBufferAccess = TWYTypedBufferAccess<IWYRealBufferAccess>;
using TWYIntegerBufferAccess = TWYTypedBufferAccess<IWYIntegerBufferAccess>;
using TWYComplexBufferAccess = TWYTypedBufferAccess<IWYComplexBufferAccess>;

// Which pointer an access object hands out for a mode set: modify for exactly
// {Read, Write}, write for exactly {Write}, read otherwise (the empty set too).
enum class TWYAccessKind : uint8_t { Read, Write, Modify };
TWYAccessKind WYAccessKindOf(TBufferAccessModes AMode);

// ---------------------------------------------------------------------------
// Enumerator over the items of a buffer's storage (valid while the buffer and
// its storage do not change).

template <class T> class TBufferEnumerator : public TBasicEnumerator<T> {
  KV_CLASS_INLINE(TBufferEnumerator, TBasicEnumerator<T>)
public:
  TBufferEnumerator(T* AStartPtr, int32_t ASize) : FStartPtr(AStartPtr), FCount(ASize) {}
  void Reset() override { FIndex = -1; }
  bool MoveNext() override {
    if (FIndex >= FCount - 1) return false;
    ++FIndex;
    return true;
  }
  T GenericGetCurrent() override { return FStartPtr[FIndex]; }

private:
  T* FStartPtr;
  int32_t FCount;
  int32_t FIndex = -1; // the current item; -1 before the first
};

// ---------------------------------------------------------------------------
// TWYGenericBuffer

class TWYGenericBuffer : public TWYData, public IWYGenericBuffer {
  KV_CLASS(TWYGenericBuffer, TWYData, IWYDataBuffer, IWYGenericBuffer)
public:
  // Create: on ADataContainer with AByteSize bytes, custom data copied from
  // AOther (may be nil). The data pointer is left nil (the memory buffer sets it).
  // AOther is not counted (an object no reference holds yet may be passed).
  TWYGenericBuffer(IWYData* AOther, TWYSmartBuffer* ADataContainer, uint32_t AByteSize);
  // CreateEx: shares AOther's block, byte size and data pointer; custom data copied.
  explicit TWYGenericBuffer(TWYGenericBuffer* AOther);
  ~TWYGenericBuffer() override;
  void AfterConstruction() override;

  static TWYGenericBuffer* CreateEx(TWYGenericBuffer* AOther);
  static TWYGenericBuffer* CreateCopy(const Ref<IWYGenericBuffer>& AOther);
  static TWYGenericBuffer* CreateUniversal(const Ref<IWYData>& AOther);

  // The buffer object behind AData; EIntfCastError when AData is no buffer (or nil).
  static TWYGenericBuffer* BufferOf(const Ref<IWYData>& AData);
  template <class I> static TWYGenericBuffer* BufferOf(const Ref<I>& AData) {
    return BufferOf(Ref<IWYData>(static_cast<IWYData*>(AData.Get())));
  }

  // The data object part: the "Custom" array, then the buffer's own members.
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;
  TWYData* MakeCopy() override { return inherited::MakeCopy(); }
  // Hooks for buffers of other libraries to write and read their own fields.
  virtual void InternalSerializationRead(IReader* AReader);
  // Sizes an empty buffer for AByteCount stored bytes before they are read (nothing by default).
  virtual void SizeForStoredBytes(size_t AByteCount);
  virtual void InternalSerializationWrite(IWriter* AWriter);

  // Bytes here; the real and integer buffers count items. Raises ERangeError
  // when a range reaches outside its buffer.
  void CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
              uint32_t ACount) override;
  // Shares AOther's storage (custom data copied).
  void Assign(const Ref<IWYDataBuffer>& AOther) override;
  // Assign from a buffer object at hand (no look-up of the object behind an
  // interface; custom data copied only when either side has some), for the
  // objects a filter uses again from buffer to buffer.
  void ShareStorage(TWYGenericBuffer* AOther);
  // Lets go of the block, of any custom data and (unless AKeepSpare) of a
  // spare block kept aside: the buffer is then empty and
  // on no block until ShareStorage gives it one (a borrowed one rests on the
  // block it borrowed, without a count, until BorrowStorage or ShareStorage
  // moves it). Only for such kept objects while nobody else holds them (no
  // other method may be called meanwhile).
  // With AKeepSpare a block nobody else holds or sees is kept aside, and the
  // next copy-on-write of a block of its kind and size (Write, Modify) takes
  // it instead of making one, so a filter that writes every buffer makes no
  // storage per buffer.
  void ReleaseStorage(bool AKeepSpare = false) {
    // Resting on a borrowed block with nothing else to let go of (the common
    // case between buffers): nothing changes.
    if (FBorrowed && (AKeepSpare || !FSpare) && !FCustom) return;
    ReleaseStorageFully(AKeepSpare);
  }
  // As ShareStorage for such a kept object resting on no block, but without
  // counting a hold on the block: for the length of a delivery, while the
  // sender's hold keeps it alive. Writing (Write, Modify, Unique and every
  // in-place change) then always takes a block of its own, never AOther's;
  // AdoptStorage counts the hold once the object may outlive the delivery.
  // With custom data on either side it is ShareStorage.
  void BorrowStorage(TWYGenericBuffer* AOther) {
    // Resting where it borrowed last and given the same bytes again: nothing changes.
    if (FBorrowed && FDataContainer == AOther->FDataContainer && FDataPtr == AOther->FDataPtr &&
        FByteSize == AOther->FByteSize && !FCustom && AOther->NoCustom())
      return;
    BorrowStorageFully(AOther);
  }
  void AdoptStorage();
  // For a delivery whose receiver writes over this very object (it came
  // handed over with its block, see TWYCommonTypedFilter): AGuard is the
  // receiver's input, an object borrowing the block. A write in place starts
  // the block's sequence stamp afresh, as a copy's would; a write while
  // someone else holds AGuard (the hook kept its input) first makes AGuard
  // count its hold, so the write takes a block of its own and the kept input
  // keeps its values. Nil ends it.
  void GuardWriteOver(TWYGenericBuffer* AGuard) { FWriteGuard = AGuard; }
  // FDataContainer is borrowed (not counted).
  bool Borrowed() const { return FBorrowed; }
  // Whether the block may be handed over with this object: the object owns
  // a block of its own (not borrowed) that nobody else holds or sees, and
  // carries no custom data. The caller makes sure nobody else holds the object.
  bool CanHandOver() const {
    return !FBorrowed && FOwnsData && NoCustom() && FDataContainer && FDataContainer->OnlyHolder(true);
  }
  // Whether the buffer is AOther's block unchanged: the same bytes of it and
  // no custom data on either.
  bool SameStorageAs(const TWYGenericBuffer* AOther) const {
    return FDataContainer == AOther->FDataContainer && FDataPtr == AOther->FDataPtr &&
           FByteSize == AOther->FByteSize && NoCustom() && AOther->NoCustom();
  }
  bool IsEqual(const Ref<IWYDataBuffer>& AOther) override;
  void Unique(bool APreserveData) override { MakeUnique(APreserveData); }
  // The copy-on-write step: true when the buffer got a block of its own.
  bool MakeUnique(bool APreserveData) override;
  uint32_t GetByteSize() override { return FByteSize; }
  uint32_t GetSize() override { return FByteSize; }
  uint8_t* ByteRead() override { return static_cast<uint8_t*>(FDataPtr); }
  uint8_t* ByteWrite() override;
  uint8_t* ByteModify() override;
  // The hook that tells derived classes of a new block.
  virtual void SetDataContainer(TWYSmartBuffer* ADataContainer) { FDataContainer = ADataContainer; }
  // The buffer stops counting as an owner (it still keeps the block alive).
  virtual void RemoveOwnerShip();

  Ref<IWYSmartBufferProxy> GetProxy(TWYSmartBufferProxyClass AProxyClass,
                                    const TWYProxyParameters& AParameters) override;
  Ref<IWYDataBufferAccess> ByteData(TBufferAccessModes AMode) override;
  TBytes AsBytes() override;
  // Made on first use (most buffers never show theirs).
  Ref<IWYSequenceStamp> GetSequenceStamp() override;
  // Raw bytes, no header; loading reads exactly GetByteSize bytes (EReadError when fewer).
  void SaveToFile(const String& AFileName) override;
  void LoadFromFile(const String& AFileName) override;
  void SaveToStream(TStream* AStream) override;
  void LoadFromStream(TStream* AStream) override;

  bool OwnsData() const { return FOwnsData; }
  TWYSmartBuffer* DataContainer() const { return FDataContainer; }
  Ref<IWYDataBuffer> GetDataBufferIntf() { return Ref<IWYDataBuffer>(static_cast<IWYGenericBuffer*>(this)); }
  // Refreshes the cached pointer (IntPopulateCahces), then calls every change
  // subscriber; run after every change of block or byte size.
  void PopulateCahces();
  // The subscribers PopulateCahces calls.
  TMultiProc<>& ChangeNotify() { return FChangeNotify; }

  // Forwarders for the IWYData path through IWYGenericBuffer.
  TWYData* GetInstance() override { return this; }
  void AddCustom(const Ref<IWYData>& AData) override { inherited::AddCustom(AData); }
  int32_t GetCustomCount() override { return inherited::GetCustomCount(); }
  Ref<IWYData> GetCustom(int32_t AIndex) override { return inherited::GetCustom(AIndex); }

protected:
  virtual void IntPopulateCahces() {}
  // Whether AOther's object is a T (or a descendant).
  template <class T> static T* ObjectAs(const Ref<IWYDataBuffer>& AOther) {
    return AOther ? dynamic_cast<T*>(AOther->GetInstance()) : nullptr;
  }

  std::atomic<TWYSequenceStamp*> FSequenceStamp{nullptr}; // counted once, released by the destructor
  void* FDataPtr = nullptr;
  uint32_t FByteSize = 0;
  TMultiProc<> FChangeNotify;
  TWYSmartBuffer* FDataContainer = nullptr;
  TWYSmartBuffer* FSpare = nullptr; // counted as FDataContainer is (see ReleaseStorage)
  bool FOwnsData = true;
  bool FBorrowed = false; // FDataContainer is not counted (BorrowStorage)
  TWYGenericBuffer* FWriteGuard = nullptr; // see GuardWriteOver, not counted
  // Whether nobody else owns the block, so it may be changed in place.
  bool SoleOwner() const { return !FBorrowed && FDataContainer->SingleOwner(); }
  // ReleaseStorage and BorrowStorage beyond their quick cases.
  void ReleaseStorageFully(bool AKeepSpare);
  void BorrowStorageFully(TWYGenericBuffer* AOther);
  // Lets go of FDataContainer as it was taken (no count to give back when
  // borrowed).
  void LeaveContainer(TWYSmartBuffer* AOld) {
    if (std::exchange(FBorrowed, false)) return;
    AOld->RemoveReff(FOwnsData);
  }

private:
  friend class TWYSequenceStamp;
};

// Whether AObject is held by exactly AOurs references, all the caller's (then
// nobody else can start to): for the buffer objects and operations a sender
// uses again once their last other holder, maybe on another thread, has let
// go of them; what that holder did before it let go is seen afterwards.
inline bool WYOnlyHeldBy(const TInterfacedObject* AObject, int32_t AOurs = 1) {
  if (AObject->RefCount() != AOurs) return false;
#if defined(KV_TSAN)
  // The thread sanitizer does not model fences: an acquiring count change instead.
  auto* object = const_cast<TInterfacedObject*>(AObject);
  object->_AddRef();
  object->_Release();
#else
  std::atomic_thread_fence(std::memory_order_acquire); // the last holder's release is seen
#endif
  return true;
}

// Objects a sender uses again (buffer objects, operations) that are still
// held downstream (a worker's queue) when the next one is needed: kept in the
// order they went and taken again, the oldest first, once their holders let
// go, so a threaded chain makes no objects per buffer. The ring grows by one
// whenever its oldest spare is still held when another is kept, so it comes
// to hold a whole downstream queue (up to SpareMax, beyond Queue.Size's
// limit). Used by one thread at a time.
template <class T> struct TWYSpares {
  static constexpr size_t SpareStart = 8;
  static constexpr size_t SpareMax = 1024;
  // How many of the oldest a look for a free spare tests (each test reads a
  // count that another thread may have written last).
  static constexpr size_t SpareLook = 8;
  std::vector<Ref<T>> Items; // a ring, the oldest at Next (a slot may be empty)
  size_t Next = 0;
  // Keeps AItem (held elsewhere now) as the newest spare: in the oldest's
  // place when that one is gone (taken), else in a new place before it
  // while the ring may grow, else in place of the oldest.
  void Keep(Ref<T>&& AItem) {
    if (Items.empty()) Items.resize(SpareStart);
    if (Items[Next] && Items.size() < SpareMax) Items.insert(Items.begin() + static_cast<ptrdiff_t>(Next), nullptr);
    Items[Next] = std::move(AItem);
    Next = (Next + 1) % Items.size();
  }
  // The oldest spare there is let go of what it carries (ARest) once
  // nothing else holds it, so spares keep no sample memory alive for long.
  template <class F> void RestOldest(F ARest) {
    for (size_t n = 0; n < Items.size(); ++n)
      if (T* item = Items[(Next + n) % Items.size()].Get()) {
        if (WYOnlyHeldBy(item)) ARest(item);
        return;
      }
  }
  // Every spare nothing else holds lets go of what it carries (ARest).
  template <class F> void RestAll(F ARest) {
    for (Ref<T>& item : Items)
      if (item && WYOnlyHeldBy(item.Get())) ARest(item.Get());
  }
  // The sender's current object before a send: used again when nothing else
  // holds it, else kept aside and a free spare (nil when none) in its place.
  void Renew(Ref<T>& ACurrent) {
    if (ACurrent && WYOnlyHeldBy(ACurrent.Get())) return;
    if (ACurrent) Keep(std::move(ACurrent));
    ACurrent = Take();
  }
  // After the send: the current object lets go of what it carries (ARest)
  // when nothing else kept it, else it is kept aside (ACurrent nil); then
  // the oldest spare rests.
  template <class F> void Sent(Ref<T>& ACurrent, F ARest) {
    if (WYOnlyHeldBy(ACurrent.Get())) ARest(ACurrent.Get());
    else Keep(std::move(ACurrent));
    RestOldest(ARest);
  }
  // A spare nothing else holds, the oldest first, moved out (nil when
  // none); its place stays empty until the next Keep fills it.
  Ref<T> Take() {
    const size_t size = Items.size();
    for (size_t n = 0, tested = 0; n < size && tested < SpareLook; ++n) {
      Ref<T>& item = Items[(Next + n) % size];
      if (!item) continue;
      if (WYOnlyHeldBy(item.Get())) {
        // The oldest place is emptied, so the next Keep fills it and the ring keeps its order.
        if (n != 0) std::swap(item, Items[Next]);
        return std::move(Items[Next]);
      }
      ++tested;
    }
    return nullptr;
  }
};

// Re-declares, in a buffer class that adds an interface path to IWYDataBuffer,
// the inherited methods the class does not override itself (every one except
// MakeCopy, CopyTo, IsEqual and GetSize, which each typed buffer defines).
#define WY_DATA_BUFFER_FORWARD()                                                                       \
  ::Korvane::TWYData* GetInstance() override { return inherited::GetInstance(); }                      \
  void AddCustom(const ::Korvane::Ref<::Korvane::IWYData>& AData) override { inherited::AddCustom(AData); } \
  int32_t GetCustomCount() override { return inherited::GetCustomCount(); }                            \
  ::Korvane::Ref<::Korvane::IWYData> GetCustom(int32_t AIndex) override { return inherited::GetCustom(AIndex); } \
  void Assign(const ::Korvane::Ref<::Korvane::IWYDataBuffer>& AOther) override { inherited::Assign(AOther); } \
  ::Korvane::Ref<::Korvane::IWYSmartBufferProxy> GetProxy(::Korvane::TWYSmartBufferProxyClass AClass,  \
                                                          const ::Korvane::TWYProxyParameters& AParams) override { \
    return inherited::GetProxy(AClass, AParams);                                                       \
  }                                                                                                    \
  ::Korvane::Ref<::Korvane::IWYDataBufferAccess> ByteData(::Korvane::TBufferAccessModes AMode) override { \
    return inherited::ByteData(AMode);                                                                 \
  }                                                                                                    \
  uint8_t* ByteRead() override { return inherited::ByteRead(); }                                       \
  uint8_t* ByteWrite() override { return inherited::ByteWrite(); }                                     \
  uint8_t* ByteModify() override { return inherited::ByteModify(); }                                   \
  ::Korvane::TBytes AsBytes() override { return inherited::AsBytes(); }                               \
  uint32_t GetByteSize() override { return inherited::GetByteSize(); }                                 \
  ::Korvane::Ref<::Korvane::IWYSequenceStamp> GetSequenceStamp() override { return inherited::GetSequenceStamp(); } \
  void Unique(bool APreserveData) override { inherited::Unique(APreserveData); }                       \
  bool MakeUnique(bool APreserveData) override { return inherited::MakeUnique(APreserveData); }        \
  void SaveToFile(const ::Korvane::String& AFileName) override { inherited::SaveToFile(AFileName); }   \
  void LoadFromFile(const ::Korvane::String& AFileName) override { inherited::LoadFromFile(AFileName); } \
  void SaveToStream(::Korvane::TStream* AStream) override { inherited::SaveToStream(AStream); }        \
  void LoadFromStream(::Korvane::TStream* AStream) override { inherited::LoadFromStream(AStream); }

// The same, with Resize, for buffers below TWYLinearMemoryBuffer.
#define WY_LINEAR_BUFFER_FORWARD()                                                                     \
  WY_DATA_BUFFER_FORWARD()                                                                             \
  bool Resize(uint32_t ASize, bool APreserveData) override { return inherited::Resize(ASize, APreserveData); }

// ---------------------------------------------------------------------------
// Memory buffers: the block is a TWYSmartMemoryBuffer.

// Tag of the constructors that leave a new block's samples as the heap left
// them (CreateUninitialised): the caller overwrites every sample.
struct TWYUninitialised {};

class TWYMemoryBuffer : public TWYGenericBuffer {
  KV_CLASS(TWYMemoryBuffer, TWYGenericBuffer)
public:
  // The virtual constructor CreateSize (the class's own item count).
  using KV_Constructors = TConstructors<TArgs<>, TArgs<uint32_t>>;

  TWYMemoryBuffer() : TWYMemoryBuffer(0u) {}
  // CreateSize: a new block of ASize bytes, zero-filled, no custom data.
  explicit TWYMemoryBuffer(uint32_t ASize);
  // CreateUninitialised: the same, the bytes not cleared.
  TWYMemoryBuffer(TWYUninitialised, uint32_t ASize);
  // Create: on ADataContainer with ASize bytes, custom data copied from AOther.
  TWYMemoryBuffer(IWYData* AOther, TWYSmartMemoryBuffer* ADataContainer, uint32_t ASize);
  // CreateEx: shares AOther's block and byte size; custom data copied.
  // EIntfCastError when AOther's storage is no memory block.
  explicit TWYMemoryBuffer(TWYGenericBuffer* AOther);

  static TWYMemoryBuffer* CreateSize(uint32_t ASize);
  static TWYMemoryBuffer* CreateUninitialised(uint32_t ASize);
  static TWYMemoryBuffer* CreateEx(TWYMemoryBuffer* AOther);

  // A new block for ACount items of this class (contents not cleared).
  virtual TWYSmartMemoryBuffer* MakeCopySize(uint32_t ACount);
  virtual uint32_t ItemSize() { return 1; }
  virtual uint32_t GetCharSize() { return FByteSize; }
  TWYSmartMemoryBuffer* GetCharBuffer() const { return static_cast<TWYSmartMemoryBuffer*>(FDataContainer); }
  void SetCharBuffer(TWYSmartMemoryBuffer* AValue) { SetDataContainer(AValue); }

  // ACount items of AItemSize bytes in bytes; ERangeError beyond 32 bits.
  static uint32_t ByteCount(uint64_t ACount, uint32_t AItemSize);

protected:
  void IntPopulateCahces() override;
  // Gives the buffer ASize items (ItemSize each): in place when shrinking with
  // APreserveData, or growing with it while the block has one owner and room;
  // otherwise a new block (the old items copied when APreserveData).
  void ResizeItems(uint32_t ASize, bool APreserveData);
};

// A memory buffer of equally sized items that can change its item count.
class TWYLinearMemoryBuffer : public TWYMemoryBuffer, public IWYLinearDataBuffer {
  KV_CLASS(TWYLinearMemoryBuffer, TWYMemoryBuffer, IWYLinearDataBuffer)
public:
  using TWYMemoryBuffer::TWYMemoryBuffer;

  // Size in items. Shrinking with APreserveData keeps the block; growing with
  // it stays in place while the block has one owner and room; every other
  // change takes a new block (the old items copied when APreserveData).
  bool Resize(uint32_t ASize, bool APreserveData) override;

protected:
  // As many whole items as the stored bytes hold.
  void SizeForStoredBytes(size_t AByteCount) override;

public:
  WY_DATA_BUFFER_FORWARD()
  TWYData* MakeCopy() override { return inherited::MakeCopy(); }
  void CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
              uint32_t ACount) override {
    inherited::CopyTo(ASourceOffset, ATarget, ATargetOffset, ACount);
  }
  bool IsEqual(const Ref<IWYDataBuffer>& AOther) override { return inherited::IsEqual(AOther); }
  uint32_t GetSize() override { return inherited::GetSize(); }
};

// The access object of a typed buffer: closures over its Modify/Write/Read
// pointers and ByteModify/ByteWrite/ByteRead, chosen by AMode.
template <class TIntf, class TBuffer, class TAccess = TWYTypedBufferAccess<TIntf>>
Ref<TIntf> WYMakeTypedAccess(TBuffer* ABuffer, TBufferAccessModes AMode) {
  using TData = typename TAccess::TDataLambda;
  using TBytesFn = typename TAccess::TByteDataLambda;
  TAccess* access = nullptr;
  switch (WYAccessKindOf(AMode)) {
  case TWYAccessKind::Modify:
    access = TAccess::Create(ABuffer, TBytesFn([ABuffer] { return ABuffer->ByteModify(); }),
                             TData([ABuffer] { return ABuffer->Modify(); }));
    break;
  case TWYAccessKind::Write:
    access = TAccess::Create(ABuffer, TBytesFn([ABuffer] { return ABuffer->ByteWrite(); }),
                             TData([ABuffer] { return ABuffer->Write(); }));
    break;
  case TWYAccessKind::Read:
    access = TAccess::Create(ABuffer, TBytesFn([ABuffer] { return ABuffer->ByteRead(); }),
                             TData([ABuffer] { return ABuffer->Read(); }));
    break;
  }
  return Ref<TIntf>(static_cast<TIntf*>(access));
}

// ---------------------------------------------------------------------------
// Real buffer: doubles, sample i at byte 8·i.
//
// Unless said otherwise n is the smaller of this buffer's size and the
// argument buffer's size. In-place operations take this buffer with Modify
// and change all its samples; "From" operations take it with Write and set
// samples 0 .. n - 1 only. Sources are read before this buffer's storage is
// taken, so a buffer may be its own source.

struct IWYRealBuffer : IWYLinearDataBuffer {
  KV_GUID(IWYRealBuffer, "{032C61EC-364E-4739-A2FE-E7DA0BA64939}")
  using TSelf = Ref<IWYRealBuffer>;
  virtual Ref<IWYRealBufferAccess> Data(TBufferAccessModes AMode) = 0;
  virtual double* Read() = 0;
  virtual double* Write() = 0;
  virtual double* Modify() = 0;
  virtual double GetItem(int32_t Index) = 0;
  virtual void SetItem(int32_t Index, double Value) = 0;
  virtual void VectorJaehne(double AMagnitude) = 0;
  virtual void Add(const TSelf& Right) = 0;
  virtual void Subtract(const TSelf& Right) = 0;
  virtual void Multiply(const TSelf& Right) = 0;
  virtual void Divide(const TSelf& Right) = 0;
  virtual void SetValue(double AValue) = 0;
  virtual void AddValue(double AValue) = 0;
  virtual void SubtractValue(double AValue) = 0;
  virtual void MultiplyValue(double AValue) = 0;
  virtual void DivideValue(double AValue) = 0;
  virtual void Zero() = 0;
  virtual void ToInt(int32_t* OutBuffer, bool ARound) = 0;
  virtual void ToShort(int16_t* OutBuffer, bool ARound) = 0;
  virtual void ToSingle(float* OutBuffer) = 0;
  virtual void FromInt(const int32_t* InBuffer) = 0;
  virtual void FromShort(const int16_t* InBuffer) = 0;
  virtual void FromSingle(const float* InBuffer) = 0;
  virtual void NormalizeFrom(const TSelf& Src, double Offset, double Factor) = 0;
  virtual void Normalize(double Offset, double Factor) = 0;
  virtual double Dot(const TSelf& Right) = 0;
  virtual void Threshold(double AThreshold, TWYThresholdType AType) = 0;
  virtual void ThresholdFrom(const TSelf& Src, double AThreshold, TWYThresholdType AType) = 0;
  virtual void Sqr() = 0;
  virtual void SqrFrom(const TSelf& Src) = 0;
  virtual void Sqrt() = 0;
  virtual void SqrtFrom(const TSelf& Src) = 0;
  virtual void AutoCorr(const TSelf& Src, TWYAutoCorrType AType) = 0;
  virtual void CrossCorr(const TSelf& Src1, const TSelf& Src2, int32_t LoLag) = 0;
  virtual void Abs() = 0;
  virtual void AbsFrom(const TSelf& Src) = 0;
  virtual void Exp() = 0;
  virtual void ExpFrom(const TSelf& Src) = 0;
  virtual void Ln() = 0;
  virtual void LnFrom(const TSelf& Src) = 0;
  virtual double Mean() = 0;
  virtual double StdDev() = 0;
  virtual void Convolve(const TSelf& Src, const TSelf& H) = 0;
  virtual double Norm(const TSelf& Src, TWYNormType AType) = 0;
  virtual double GetMinValue() = 0;
  virtual double GetMaxValue() = 0;
  virtual double GetMinIndex(int32_t& AIndex) = 0;
  virtual double GetMaxIndex(int32_t& AIndex) = 0;
  virtual double GetMin(int32_t IndexBegin, int32_t IndexEnd) = 0;
  virtual double GetMax(int32_t IndexBegin, int32_t IndexEnd) = 0;
  virtual double GetMinRestricted(int32_t IndexBegin, int32_t IndexEnd) = 0;
  virtual double GetMaxRestricted(int32_t IndexBegin, int32_t IndexEnd) = 0;
  virtual bool IsEqualToValue(double AValue) = 0;
  virtual Ref<IEnumerator<double>> GetEnumerator() = 0;
};

// Raises ERangeError with AFormat (one %u) and AIndex.
[[noreturn]] void WYRaiseRangeError(const char* AFormat, int64_t AIndex);
// Raises ERangeError "Index out of range = %u" unless 0 <= AIndex < ASize.
inline void WYCheckIndex(int32_t AIndex, uint32_t ASize) {
  if (AIndex < 0 || static_cast<uint32_t>(AIndex) >= ASize) WYRaiseRangeError("Index out of range = %u", AIndex);
}
// Item AIndex of the ASize items at AData, after WYCheckIndex.
template <class T> T& WYCheckedItem(T* AData, int32_t AIndex, uint32_t ASize) {
  WYCheckIndex(AIndex, ASize);
  return AData[AIndex];
}

// The members every typed linear buffer class has in the same form: the
// sharing constructors, the copy, typed access, the kind check of IsEqual,
// the item size, and the forwarders of its extra interface path. The
// constructors and the typed access are defined in the class's source
// (WY_TYPED_BUFFER_DATA): inline, every unit including this header would
// instantiate the object construction of each buffer class.
#define WY_TYPED_BUFFER_COMMON(Cls, Intf, Item, AccessIntf)                                             \
  static Cls* CreateSize(uint32_t ASize);                                                                \
  static Cls* CreateUninitialised(uint32_t ASize);                                                       \
  static Cls* CreateEx(Cls* AOther);                                                                     \
  static Cls* CreateCopy(const ::Korvane::Ref<Intf>& AOther);                                            \
  ::Korvane::TWYData* MakeCopy() override;                                                               \
  ::Korvane::Ref<AccessIntf> Data(::Korvane::TBufferAccessModes AMode) override;                         \
  Item* Read() override { return static_cast<Item*>(FDataPtr); }                                         \
  Item* Write() override { return reinterpret_cast<Item*>(ByteWrite()); }                                \
  Item* Modify() override { return reinterpret_cast<Item*>(ByteModify()); }                              \
  /* False unless AOther is of this class (or derived); then equal bytes. */                             \
  bool IsEqual(const ::Korvane::Ref<::Korvane::IWYDataBuffer>& AOther) override {                        \
    return ObjectAs<Cls>(AOther) && inherited::IsEqual(AOther);                                          \
  }                                                                                                      \
  uint32_t ItemSize() override { return sizeof(Item); }                                                  \
  uint32_t GetSize() override { return FByteSize / sizeof(Item); }                                       \
  WY_LINEAR_BUFFER_FORWARD()

// The constructors and typed access of a buffer class made with WY_TYPED_BUFFER_COMMON, in its source.
#define WY_TYPED_BUFFER_DATA(Cls, Intf, AccessIntf)                                                     \
  Cls* Cls::CreateSize(uint32_t ASize) { return Create(ASize); }                                         \
  Cls* Cls::CreateUninitialised(uint32_t ASize) { return Create(::Korvane::TWYUninitialised{}, ASize); } \
  Cls* Cls::CreateEx(Cls* AOther) { return Create(static_cast<::Korvane::TWYGenericBuffer*>(AOther)); }   \
  Cls* Cls::CreateCopy(const ::Korvane::Ref<Intf>& AOther) { return Create(BufferOf(AOther)); }          \
  ::Korvane::TWYData* Cls::MakeCopy() { return CreateEx(this); }                                         \
  ::Korvane::Ref<AccessIntf> Cls::Data(::Korvane::TBufferAccessModes AMode) {                            \
    return ::Korvane::WYMakeTypedAccess<AccessIntf>(this, AMode);                                        \
  }

// AData[i] := AData[i] / ADivisors[i] for i < ACount; where a divisor is 0 the
// quotient becomes 1e15 when positive, -1e14 otherwise, and 0 for 0 / 0.
void WYDivideReal(const double* ADivisors, double* AData, uint32_t ACount);

// Tag of the constructors that fill a new buffer inside its construction
// (while the creator still holds it); the fill writes every sample.
struct TWYFill {};

class TWYRealBuffer : public TWYLinearMemoryBuffer, public IEnumerable<double>, public IWYRealBuffer {
  KV_CLASS(TWYRealBuffer, TWYLinearMemoryBuffer, IEnumerable<double>, IWYRealBuffer)
public:
  using TSelf = Ref<IWYRealBuffer>;

  TWYRealBuffer() : TWYRealBuffer(0u) {}
  // CreateSize: ASize samples, all 0 (the virtual constructor).
  explicit TWYRealBuffer(uint32_t ASize);
  // CreateUninitialised: ASize samples, not cleared.
  TWYRealBuffer(TWYUninitialised, uint32_t ASize);
  // CreateEx / CreateCopy / CreateUniversal: shares AOther's block and byte size.
  explicit TWYRealBuffer(TWYGenericBuffer* AOther) : TWYLinearMemoryBuffer(AOther) {}
  // ASize samples, not cleared, then AFill(this), which writes every one.
  template <class F> TWYRealBuffer(TWYFill, uint32_t ASize, F&& AFill) : TWYRealBuffer(TWYUninitialised{}, ASize) {
    AFill(this);
  }

  static TWYRealBuffer* CreateValue(double AValue, uint32_t ASize);
  // A copy of ASize samples at AData (all 0 when AData is nil; so for the
  // other data constructors).
  static TWYRealBuffer* CreateData(const double* AData, uint32_t ASize);
  static TWYRealBuffer* CreateSingleData(const float* AData, uint32_t ASize);
  // Sample i = value i / ADivider (value i itself when ADivider is exactly 1).
  static TWYRealBuffer* CreateByteData(const uint8_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateWordData(const uint16_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateSmallIntData(const int16_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateCardinalData(const uint32_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateIntegerData(const int32_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateInt64Data(const int64_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateUInt64Data(const uint64_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateArrayList(const Ref<IArrayList<double>>& AOther);
  // GetMaxSize x GetCount samples, all 0; AOther's custom data copied.
  static TWYRealBuffer* CreateBufferArray(const Ref<struct IWYRealBufferArray>& AOther);
  // Shares the storage of any memory buffer (a 16-byte block becomes 2 samples).
  static TWYRealBuffer* CreateUniversal(const Ref<IWYData>& AOther);

  // CreateSize, CreateEx, CreateCopy (sharing), MakeCopy, Data, Read, Write,
  // Modify, IsEqual (false unless AOther is a real buffer; then bit-wise equal
  // bytes), ItemSize, GetSize.
  WY_TYPED_BUFFER_COMMON(TWYRealBuffer, IWYRealBuffer, double, IWYRealBufferAccess)
  // Samples when the target is a real buffer, bytes otherwise; ERangeError
  // when a range reaches outside its buffer.
  void CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
              uint32_t ACount) override;
  // ERangeError "Index out of range = %u" outside 0 .. size - 1.
  double GetItem(int32_t Index) override;
  void SetItem(int32_t Index, double Value) override;
  // A negative magnitude changes nothing.
  void VectorJaehne(double AMagnitude) override;
  void Add(const TSelf& Right) override;
  void Subtract(const TSelf& Right) override;
  void Multiply(const TSelf& Right) override;
  // A zero divisor gives 1e15 for a positive quotient, -1e14 for a zero or
  // negative one and 0.0 for 0 / 0 (the values stored results rely on).
  void Divide(const TSelf& Right) override;
  void SetValue(double AValue) override;
  void AddValue(double AValue) override;
  void SubtractValue(double AValue) override;
  void MultiplyValue(double AValue) override;
  void DivideValue(double AValue) override;
  void Zero() override;
  // The conversions read or write GetSize values at the caller's pointer; a
  // nil pointer into the buffer changes nothing.
  void ToInt(int32_t* OutBuffer, bool ARound) override;
  // Rounded (ties to even) or truncated, then the low 16 bits: wraps around.
  void ToShort(int16_t* OutBuffer, bool ARound) override;
  void ToSingle(float* OutBuffer) override;
  void FromInt(const int32_t* InBuffer) override;
  void FromShort(const int16_t* InBuffer) override;
  void FromSingle(const float* InBuffer) override;
  // Operations "from" a source change nothing when the source is empty.
  // (value - Offset) / Factor; a Factor of 0 changes nothing.
  void NormalizeFrom(const TSelf& Src, double Offset, double Factor) override;
  void Normalize(double Offset, double Factor) override;
  double Dot(const TSelf& Right) override;
  void Threshold(double AThreshold, TWYThresholdType AType) override;
  void ThresholdFrom(const TSelf& Src, double AThreshold, TWYThresholdType AType) override;
  void Sqr() override;
  void SqrFrom(const TSelf& Src) override;
  void Sqrt() override;
  void SqrtFrom(const TSelf& Src) override;
  // Lags below the common length; an empty source changes nothing.
  void AutoCorr(const TSelf& Src, TWYAutoCorrType AType) override;
  void CrossCorr(const TSelf& Src1, const TSelf& Src2, int32_t LoLag) override;
  void Abs() override;
  void AbsFrom(const TSelf& Src) override;
  void Exp() override;
  void ExpFrom(const TSelf& Src) override;
  void Ln() override;
  void LnFrom(const TSelf& Src) override;
  // 0.0 for an empty buffer; StdDev of one sample is 0.0.
  double Mean() override;
  double StdDev() override;
  // Full linear convolution; an empty operand gives an empty buffer.
  void Convolve(const TSelf& Src, const TSelf& H) override;
  double Norm(const TSelf& Src, TWYNormType AType) override;
  double GetMinValue() override;
  double GetMaxValue() override;
  double GetMinIndex(int32_t& AIndex) override;
  double GetMaxIndex(int32_t& AIndex) override;
  // Samples IndexBegin .. IndexEnd - 1 after clamping; 0.0 when none remain.
  double GetMin(int32_t IndexBegin, int32_t IndexEnd) override;
  double GetMax(int32_t IndexBegin, int32_t IndexEnd) override;
  // Samples IndexBegin .. IndexEnd (inclusive) after clamping, passing over
  // the two extreme finite doubles (missing values); 0.0 when none remain.
  double GetMinRestricted(int32_t IndexBegin, int32_t IndexEnd) override;
  double GetMaxRestricted(int32_t IndexBegin, int32_t IndexEnd) override;
  bool IsEqualToValue(double AValue) override;
  Ref<IEnumerator<double>> GetEnumerator() override;

private:
  // The size and pointer of a source buffer, read before this buffer's storage is taken.
  struct TSource {
    const double* Data;
    uint32_t Size;
  };
  static TSource SourceOf(const TSelf& ASource);
  // A holder of this buffer's block while it is the source of an operation
  // whose output may not overlap its input (so write access copies first).
  TSelf KeepIfSource(const TSelf& ASource);
  template <class T> static TWYRealBuffer* FromValues(const T* AData, uint32_t ASize, double ADivider);
  template <class FPrimitive> void InPlace(const TSelf& ARight, FPrimitive APrimitive);
  template <class FPrimitive> void From(const TSelf& ASource, FPrimitive APrimitive);
  double Extreme(int32_t IndexBegin, int32_t IndexEnd, bool AMax);
  double ExtremeRestricted(int32_t IndexBegin, int32_t IndexEnd, bool AMax);
};

// ---------------------------------------------------------------------------
// Change subscription

using TCallback = void (*)(void* AInstance);
// Calls ACallback(AInstance) after every change of ABuffer's storage; the
// result is the handle for KVUnSubscribeBufferNodify.
TProc<> KVSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, void* AInstance, TCallback ACallback);
void KVUnSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, const TProc<>& AProc);

} // namespace Korvane

namespace Korvane {

// ===========================================================================
// Block, integer and complex buffers, the real matrix buffer, the real matrix
// and the real buffer list.
//
// Sizes a caller passes are never trusted: element-wise operations use the
// smaller of the two sizes, and element access outside 0 .. size - 1 raises
// ERangeError ("Index out of range = %u", for the matrix "Row ..." and
// "Column ...") on every buffer kind.

// ---------------------------------------------------------------------------
// Block buffer: raw bytes.

struct IWYBlockBuffer : IWYLinearDataBuffer {
  KV_GUID(IWYBlockBuffer, "{1D7F6725-9466-43E9-9B6C-164FAB691FEA}")
  virtual Ref<IWYBlockBufferAccess> Data(TBufferAccessModes AMode) = 0;
  virtual uint8_t* Read() = 0;
  virtual uint8_t* Write() = 0;
  virtual uint8_t* Modify() = 0;
  virtual void Add(const Ref<IWYBlockBuffer>& Right) = 0;
  virtual void Subtract(const Ref<IWYBlockBuffer>& Right) = 0;
  virtual void Multiply(const Ref<IWYBlockBuffer>& Right) = 0;
  virtual void Divide(const Ref<IWYBlockBuffer>& Right) = 0;
  virtual void SetValue(uint8_t AValue) = 0;
  virtual void Zero() = 0;
  virtual void Append(const Ref<IWYDataBuffer>& AValue) = 0;
  virtual void Remove(int32_t AIndex, int32_t ALength) = 0;
  virtual bool IsEqualToValue(uint8_t AValue) = 0;
  virtual uint8_t GetItem(int32_t Index) = 0;
  virtual void SetItem(int32_t Index, uint8_t Value) = 0;
  virtual Ref<IEnumerator<uint8_t>> GetEnumerator() = 0;
};

class TWYBlockBuffer : public TWYLinearMemoryBuffer, public IWYBlockBuffer, public IEnumerable<uint8_t> {
  KV_CLASS(TWYBlockBuffer, TWYLinearMemoryBuffer, IEnumerable<uint8_t>, IWYBlockBuffer)
public:
  TWYBlockBuffer() : TWYBlockBuffer(0u) {}
  // CreateSize: ASize bytes, all 0.
  explicit TWYBlockBuffer(uint32_t ASize) : TWYLinearMemoryBuffer(ASize) {}
  // CreateUninitialised: ASize bytes, not cleared.
  TWYBlockBuffer(TWYUninitialised ATag, uint32_t ASize) : TWYLinearMemoryBuffer(ATag, ASize) {}
  // CreateEx / CreateCopy: shares AOther's block and size; custom data copied.
  explicit TWYBlockBuffer(TWYGenericBuffer* AOther) : TWYLinearMemoryBuffer(AOther) {}
  // On a given block (custom data copied from AOther).
  TWYBlockBuffer(IWYData* AOther, TWYSmartMemoryBuffer* ADataContainer, uint32_t ASize)
      : TWYLinearMemoryBuffer(AOther, ADataContainer, ASize) {}

  // A copy of ASize bytes at AData (all 0 when AData is nil).
  static TWYBlockBuffer* CreateData(const void* AData, uint32_t ASize);
  static TWYBlockBuffer* CreateValue(uint32_t ASize, uint8_t AValue);
  static TWYBlockBuffer* CreateArray(const TBytes& ABytes) { return CreateData(ABytes.data(), static_cast<uint32_t>(ABytes.size())); }
  static TWYBlockBuffer* CreateArrayList(const Ref<IArrayList<uint8_t>>& AOther);
  // A block buffer shares the block; any other buffer's bytes are copied.
  static TWYBlockBuffer* CreateUniversal(const Ref<IWYData>& AOther);

  WY_TYPED_BUFFER_COMMON(TWYBlockBuffer, IWYBlockBuffer, uint8_t, IWYBlockBufferAccess)
  void CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
              uint32_t ACount) override {
    inherited::CopyTo(ASourceOffset, ATarget, ATargetOffset, ACount);
  }

  // Saturating unsigned byte arithmetic over the common length.
  void Add(const Ref<IWYBlockBuffer>& Right) override;
  void Subtract(const Ref<IWYBlockBuffer>& Right) override;
  void Multiply(const Ref<IWYBlockBuffer>& Right) override;
  // Unsigned quotient rounded towards zero; a zero divisor raises EDivByZero
  // at that byte (the bytes before it are divided).
  void Divide(const Ref<IWYBlockBuffer>& Right) override;
  void SetValue(uint8_t AValue) override;
  void Zero() override { SetValue(0); }
  // Appends all bytes of AValue, whatever its item size.
  void Append(const Ref<IWYDataBuffer>& AValue) override;
  // Removes ALength bytes from AIndex; a negative index or length, or a range
  // past the end, raises EAssertionFailed (callers clip first).
  void Remove(int32_t AIndex, int32_t ALength) override;
  bool IsEqualToValue(uint8_t AValue) override;
  uint8_t GetItem(int32_t Index) override;
  void SetItem(int32_t Index, uint8_t Value) override;
  Ref<IEnumerator<uint8_t>> GetEnumerator() override;
};

// ---------------------------------------------------------------------------
// Integer buffer: 32-bit signed integers.

struct IWYIntegerBuffer : IWYLinearDataBuffer {
  KV_GUID(IWYIntegerBuffer, "{51D45274-AF18-4746-BBF1-94C82F07139B}")
  virtual Ref<IWYIntegerBufferAccess> Data(TBufferAccessModes AMode) = 0;
  virtual int32_t* Read() = 0;
  virtual int32_t* Write() = 0;
  virtual int32_t* Modify() = 0;
  virtual int32_t GetItem(int32_t Index) = 0;
  virtual void SetItem(int32_t Index, int32_t Value) = 0;
  virtual void Add(const Ref<IWYIntegerBuffer>& Right) = 0;
  virtual void Subtract(const Ref<IWYIntegerBuffer>& Right) = 0;
  virtual void Multiply(const Ref<IWYIntegerBuffer>& Right) = 0;
  virtual void Divide(const Ref<IWYIntegerBuffer>& Right) = 0;
  virtual void ModBuffer(const Ref<IWYIntegerBuffer>& Right) = 0;
  virtual void AndBuffer(const Ref<IWYIntegerBuffer>& Right) = 0;
  virtual void OrBuffer(const Ref<IWYIntegerBuffer>& Right) = 0;
  virtual void XorBuffer(const Ref<IWYIntegerBuffer>& Right) = 0;
  virtual void LShift(const Ref<IWYIntegerBuffer>& Right) = 0;
  virtual void RShift(const Ref<IWYIntegerBuffer>& Right) = 0;
  virtual void SetValue(int32_t AValue) = 0;
  virtual void AddValue(int32_t AValue) = 0;
  virtual void SubtractValue(int32_t AValue) = 0;
  virtual void MultiplyValue(int32_t AValue) = 0;
  virtual void DivideValue(int32_t AValue) = 0;
  virtual void ModValue(int32_t AValue) = 0;
  virtual void AndValue(int32_t AValue) = 0;
  virtual void OrValue(int32_t AValue) = 0;
  virtual void XorValue(int32_t AValue) = 0;
  virtual void LShiftValue(int32_t AValue) = 0;
  virtual void RShiftValue(int32_t AValue) = 0;
  virtual void Zero() = 0;
  virtual int32_t Dot(const Ref<IWYIntegerBuffer>& Right) = 0;
  virtual bool IsEqualToValue(int32_t AValue) = 0;
  virtual int32_t GetMinValue() = 0;
  virtual int32_t GetMaxValue() = 0;
  virtual Ref<IEnumerator<int32_t>> GetEnumerator() = 0;
};

class TWYIntegerBuffer : public TWYLinearMemoryBuffer, public IWYIntegerBuffer, public IEnumerable<int32_t> {
  KV_CLASS(TWYIntegerBuffer, TWYLinearMemoryBuffer, IEnumerable<int32_t>, IWYIntegerBuffer)
public:
  TWYIntegerBuffer() : TWYIntegerBuffer(0u) {}
  // CreateSize: ASize integers, all 0.
  explicit TWYIntegerBuffer(uint32_t ASize) : TWYLinearMemoryBuffer(ByteCount(ASize, 4)) {}
  // CreateUninitialised: ASize integers, not cleared.
  TWYIntegerBuffer(TWYUninitialised ATag, uint32_t ASize) : TWYLinearMemoryBuffer(ATag, ByteCount(ASize, 4)) {}
  explicit TWYIntegerBuffer(TWYGenericBuffer* AOther) : TWYLinearMemoryBuffer(AOther) {}

  static TWYIntegerBuffer* CreateValue(int32_t AValue, uint32_t ASize);
  static TWYIntegerBuffer* CreateData(const int32_t* AData, uint32_t ASize);
  static TWYIntegerBuffer* CreateArrayList(const Ref<IArrayList<int32_t>>& AOther);
  // Shares the block and byte size of any memory buffer (no check of its kind).
  static TWYIntegerBuffer* CreateUniversal(const Ref<IWYData>& AOther);

  WY_TYPED_BUFFER_COMMON(TWYIntegerBuffer, IWYIntegerBuffer, int32_t, IWYIntegerBufferAccess)
  // Into an integer buffer offsets and count are integers; otherwise bytes.
  void CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
              uint32_t ACount) override;

  int32_t GetItem(int32_t Index) override;
  void SetItem(int32_t Index, int32_t Value) override;
  // Saturating 32-bit arithmetic over the common length (quotients rounded
  // to nearest; a zero divisor gives the saturated value of the dividend's sign).
  void Add(const Ref<IWYIntegerBuffer>& Right) override;
  void Subtract(const Ref<IWYIntegerBuffer>& Right) override;
  void Multiply(const Ref<IWYIntegerBuffer>& Right) override;
  void Divide(const Ref<IWYIntegerBuffer>& Right) override;
  // Remainder with the dividend's sign; a zero divisor raises EDivByZero.
  void ModBuffer(const Ref<IWYIntegerBuffer>& Right) override;
  void AndBuffer(const Ref<IWYIntegerBuffer>& Right) override;
  void OrBuffer(const Ref<IWYIntegerBuffer>& Right) override;
  void XorBuffer(const Ref<IWYIntegerBuffer>& Right) override;
  // Shift counts are taken modulo 32; RShift is logical.
  void LShift(const Ref<IWYIntegerBuffer>& Right) override;
  void RShift(const Ref<IWYIntegerBuffer>& Right) override;
  void SetValue(int32_t AValue) override;
  void AddValue(int32_t AValue) override;
  void SubtractValue(int32_t AValue) override;
  void MultiplyValue(int32_t AValue) override;
  // Truncating; nothing for 0 and 1.
  void DivideValue(int32_t AValue) override;
  void ModValue(int32_t AValue) override;
  void AndValue(int32_t AValue) override;
  void OrValue(int32_t AValue) override;
  void XorValue(int32_t AValue) override;
  void LShiftValue(int32_t AValue) override;
  // Arithmetic: the sign bit comes in from the left.
  void RShiftValue(int32_t AValue) override;
  void Zero() override;
  // Saturated to the 32-bit range; 0 over no values.
  int32_t Dot(const Ref<IWYIntegerBuffer>& Right) override;
  bool IsEqualToValue(int32_t AValue) override;
  // 0 for an empty buffer.
  int32_t GetMinValue() override;
  int32_t GetMaxValue() override;
  Ref<IEnumerator<int32_t>> GetEnumerator() override;

private:
  // this[i] := AOp(this[i], Right[i]) for i below the common length, in place.
  template <class F> void Combine(const Ref<IWYIntegerBuffer>& Right, F AOp);
};


// ---------------------------------------------------------------------------
// Complex buffer: pairs of doubles, real part first.

struct IWYComplexBuffer : IWYLinearDataBuffer {
  KV_GUID(IWYComplexBuffer, "{FA61019A-FF10-4472-9F8C-89DC48D5C792}")
  virtual Ref<IWYComplexBufferAccess> Data(TBufferAccessModes AMode) = 0;
  virtual Ipp64fc* Read() = 0;
  virtual Ipp64fc* Write() = 0;
  virtual Ipp64fc* Modify() = 0;
  virtual TComplex GetItem(int32_t Index) = 0;
  virtual void SetItem(int32_t Index, const TComplex& Value) = 0;
  virtual void GetItemProc(int32_t Index, TComplex& AResult) = 0;
  virtual Ref<IWYRealBuffer> GetReal() = 0;
  virtual Ref<IWYRealBuffer> GetImaginary() = 0;
  virtual void Add(const Ref<IWYComplexBuffer>& Right) = 0;
  virtual void Subtract(const Ref<IWYComplexBuffer>& Right) = 0;
  virtual void Multiply(const Ref<IWYComplexBuffer>& Right) = 0;
  virtual void Divide(const Ref<IWYComplexBuffer>& Right) = 0;
  virtual void AddValue(double AReal, double AImag) = 0;
  virtual void SubtractValue(double AReal, double AImag) = 0;
  virtual void MultiplyValue(double AReal, double AImag) = 0;
  virtual void DivideValue(double AReal, double AImag) = 0;
  virtual void SetBuffer(const Ref<IWYRealBuffer>& AReal, const Ref<IWYRealBuffer>& AImag) = 0;
  virtual void SetValue(double AReal, double AImag) = 0;
  virtual void SetValue(const TComplex& AValue) = 0;
  virtual void Zero() = 0;
  virtual void NormalizeFrom(const Ref<IWYComplexBuffer>& Src, const TComplex& Offset, double Factor) = 0;
  virtual void Normalize(const TComplex& Offset, double Factor) = 0;
  virtual TComplex Dot(const Ref<IWYComplexBuffer>& Src) = 0;
  virtual void Threshold(double AThreshold, TWYThresholdType AType) = 0;
  virtual void ThresholdFrom(const Ref<IWYComplexBuffer>& Src, double AThreshold, TWYThresholdType AType) = 0;
  virtual void Sqr() = 0;
  virtual void SqrFrom(const Ref<IWYComplexBuffer>& Src) = 0;
  virtual void Sqrt() = 0;
  virtual TComplex Mean() = 0;
  virtual void SqrtFrom(const Ref<IWYComplexBuffer>& Src) = 0;
  virtual void AutoCorr(const Ref<IWYComplexBuffer>& Src, TWYAutoCorrType AType) = 0;
  virtual void CrossCorr(const Ref<IWYComplexBuffer>& Src1, const Ref<IWYComplexBuffer>& Src2, int32_t LoLag) = 0;
  virtual Ref<IWYRealBuffer> Phase() = 0;
  virtual Ref<IWYRealBuffer> Magnitude() = 0;
  virtual Ref<IWYRealBuffer> PowerSpectrum() = 0;
  virtual bool IsEqualToValue(const TComplex& AValue) = 0;
  virtual Ref<IEnumerator<TComplex>> GetEnumerator() = 0;
};

class TWYComplexBuffer : public TWYLinearMemoryBuffer, public IWYComplexBuffer, public IEnumerable<TComplex> {
  KV_CLASS(TWYComplexBuffer, TWYLinearMemoryBuffer, IEnumerable<TComplex>, IWYComplexBuffer)
public:
  TWYComplexBuffer() : TWYComplexBuffer(0u) {}
  // CreateSize: ASize values, all (0, 0).
  explicit TWYComplexBuffer(uint32_t ASize) : TWYLinearMemoryBuffer(ByteCount(ASize, 16)) {}
  // CreateUninitialised: ASize values, not cleared.
  TWYComplexBuffer(TWYUninitialised ATag, uint32_t ASize) : TWYLinearMemoryBuffer(ATag, ByteCount(ASize, 16)) {}
  explicit TWYComplexBuffer(TWYGenericBuffer* AOther) : TWYLinearMemoryBuffer(AOther) {}

  static TWYComplexBuffer* CreateData(const TComplex* AData, uint32_t ASize);
  static TWYComplexBuffer* CreateValue(const TComplex& AValue, uint32_t ASize);
  static TWYComplexBuffer* CreateValue(double AReal, double AImag, uint32_t ASize) {
    return CreateValue(TComplex{AReal, AImag}, ASize);
  }
  static TWYComplexBuffer* CreateArrayList(const Ref<IArrayList<TComplex>>& AOther);
  // Values from a real and an imaginary part of the longer length; past the
  // shorter part the missing one is 0. No custom data.
  static TWYComplexBuffer* CreateBuffers(const Ref<IWYRealBuffer>& AReal, const Ref<IWYRealBuffer>& AImaginary);
  static TWYComplexBuffer* CreateBufferObjects(TWYRealBuffer* AReal, TWYRealBuffer* AImaginary);
  static TWYComplexBuffer* CreateUniversal(const Ref<IWYData>& AOther);

  WY_TYPED_BUFFER_COMMON(TWYComplexBuffer, IWYComplexBuffer, Ipp64fc, IWYComplexBufferAccess)
  // Offsets and count in bytes (16 per value).
  void CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
              uint32_t ACount) override {
    inherited::CopyTo(ASourceOffset, ATarget, ATargetOffset, ACount);
  }

  TComplex GetItem(int32_t Index) override;
  void SetItem(int32_t Index, const TComplex& Value) override;
  void GetItemProc(int32_t Index, TComplex& AResult) override { AResult = GetItem(Index); }
  Ref<IWYRealBuffer> GetReal() override;
  Ref<IWYRealBuffer> GetImaginary() override;
  void Add(const Ref<IWYComplexBuffer>& Right) override;
  void Subtract(const Ref<IWYComplexBuffer>& Right) override;
  void Multiply(const Ref<IWYComplexBuffer>& Right) override;
  void Divide(const Ref<IWYComplexBuffer>& Right) override;
  void AddValue(double AReal, double AImag) override;
  void SubtractValue(double AReal, double AImag) override;
  void MultiplyValue(double AReal, double AImag) override;
  void DivideValue(double AReal, double AImag) override;
  // Keeps the common length of the two parts.
  void SetBuffer(const Ref<IWYRealBuffer>& AReal, const Ref<IWYRealBuffer>& AImag) override;
  void SetValue(double AReal, double AImag) override { SetValue(TComplex{AReal, AImag}); }
  void SetValue(const TComplex& AValue) override;
  void Zero() override;
  // (value - Offset) / Factor; a Factor of 0 changes nothing.
  void NormalizeFrom(const Ref<IWYComplexBuffer>& Src, const TComplex& Offset, double Factor) override;
  void Normalize(const TComplex& Offset, double Factor) override;
  // Σ Src[i] · this[i] without conjugation; (0, 0) over no values.
  TComplex Dot(const Ref<IWYComplexBuffer>& Src) override;
  // Values whose magnitude is beyond AThreshold are scaled to it.
  void Threshold(double AThreshold, TWYThresholdType AType) override;
  // Over the common length; a negative level changes nothing.
  void ThresholdFrom(const Ref<IWYComplexBuffer>& Src, double AThreshold, TWYThresholdType AType) override;
  void Sqr() override;
  void SqrFrom(const Ref<IWYComplexBuffer>& Src) override;
  void Sqrt() override;
  // The signed arithmetic mean (of re and of im); (0, 0) for an empty buffer.
  TComplex Mean() override;
  void SqrtFrom(const Ref<IWYComplexBuffer>& Src) override;
  // Lags 0 .. size - 1 of Src's first min(size, Src size) values; lags
  // beyond the values present are 0.
  void AutoCorr(const Ref<IWYComplexBuffer>& Src, TWYAutoCorrType AType) override;
  void CrossCorr(const Ref<IWYComplexBuffer>& Src1, const Ref<IWYComplexBuffer>& Src2, int32_t LoLag) override;
  Ref<IWYRealBuffer> Phase() override;
  Ref<IWYRealBuffer> Magnitude() override;
  Ref<IWYRealBuffer> PowerSpectrum() override;
  bool IsEqualToValue(const TComplex& AValue) override;
  Ref<IEnumerator<TComplex>> GetEnumerator() override;

private:
  // APrimitive(Right, this, n) over the common length: Right read first, then
  // this buffer taken with modify access.
  template <class F> void InPlace(const Ref<IWYComplexBuffer>& Right, F APrimitive);
  // The same into this buffer taken with write access.
  template <class F> void From(const Ref<IWYComplexBuffer>& Src, F APrimitive);
  // A holder of this buffer's block while it is the source of an operation
  // whose output may not overlap its input (so write access copies first).
  Ref<IWYComplexBuffer> KeepIfSource(const Ref<IWYComplexBuffer>& ASource);
  // A new real buffer of this buffer's size filled by AFill(source, target, n).
  template <class F> Ref<IWYRealBuffer> ToReal(F AFill);
};

// destination[i] := (source[i] - offset) / divisor for i < ACount.
void WYComplexNormalizeFrom(const TComplex* ASource, TComplex* ADestination, int32_t ACount, const TComplex* AOffset,
                            double ADivisor);

// ---------------------------------------------------------------------------
// Two-dimensional real data: rows of real buffers.

struct IWYRealBufferArray : IWYData {
  KV_GUID(IWYRealBufferArray, "{7917F92D-A6A1-4209-9491-F36F589B1006}")
  virtual void Assign(const Ref<IWYRealBufferArray>& AOther) = 0;
  virtual bool IsEqualArray(const Ref<IWYRealBufferArray>& AOther) = 0;
  virtual int32_t GetMaxSize() = 0;
  virtual int32_t GetCount() = 0;
  virtual int32_t GetColCount(int32_t ARow) = 0;
  virtual Ref<IWYRealBuffer> GetItem(int32_t AIndex) = 0;
  virtual void SetItem(int32_t AIndex, const Ref<IWYRealBuffer>& AValue) = 0;
  virtual double GetCell(int32_t ARow, int32_t ACol) = 0;
  virtual void SetCell(int32_t ARow, int32_t ACol, double AValue) = 0;
  virtual void Add(const Ref<IWYRealBufferArray>& Right) = 0;
  virtual void Subtract(const Ref<IWYRealBufferArray>& Right) = 0;
  virtual void Multiply(const Ref<IWYRealBufferArray>& Right) = 0;
  virtual void Divide(const Ref<IWYRealBufferArray>& Right) = 0;
  virtual void SetValue(double AValue) = 0;
  virtual void AddValue(double AValue) = 0;
  virtual void SubtractValue(double AValue) = 0;
  virtual void MultiplyValue(double AValue) = 0;
  virtual void DivideValue(double AValue) = 0;
  virtual void Zero() = 0;
  virtual bool Resize(int32_t ARows, int32_t ACols, bool PreserveData) = 0;
  virtual Ref<IEnumerator<Ref<IWYRealBuffer>>> GetEnumerator() = 0;
};

struct IWYRealBufferDynamicArray : IWYRealBufferArray {
  KV_GUID(IWYRealBufferDynamicArray, "{65819F32-AF42-44B6-ADC8-281838466FB8}")
  virtual void Append(const Ref<IWYRealBuffer>& AValue) = 0;
};

struct IWYRealMatrixBuffer : IWYRealBufferArray {
  KV_GUID(IWYRealMatrixBuffer, "{F3CA41F1-2B7E-49F4-8E08-7B78E6031B57}")
  virtual Ref<IWYRealMatrixBufferAccess> Data(TBufferAccessModes AMode) = 0;
  virtual double* Read() = 0;
  virtual double* Write() = 0;
  virtual double* Modify() = 0;
  virtual int32_t GetCols() = 0;
  virtual int32_t GetRows() = 0;
  virtual double GetItem(int32_t ARow, int32_t ACol) = 0;
  virtual void SetItem(int32_t ARow, int32_t ACol, double AValue) = 0;
  virtual Ref<IWYRealBuffer> GetRow(int32_t ARow) = 0;
  virtual void SetRow(int32_t ARow, const Ref<IWYRealBuffer>& AValue) = 0;
  using IWYRealBufferArray::GetItem;
  using IWYRealBufferArray::SetItem;
};

// The access object of a matrix buffer adds its shape.
class TWYRealMatrixBufferAccess : public TWYTypedBufferAccess<IWYRealMatrixBufferAccess> {
  KV_CLASS(TWYRealMatrixBufferAccess, TWYTypedBufferAccess<IWYRealMatrixBufferAccess>)
public:
  using TWYTypedBufferAccess<IWYRealMatrixBufferAccess>::TWYTypedBufferAccess;
  int32_t GetCols() override;
  int32_t GetRows() override;
};

// A rows x columns matrix of doubles in one copy-on-write block, row after row.
class TWYRealMatrixBuffer : public TWYMemoryBuffer, public IWYRealMatrixBuffer, public IEnumerable<Ref<IWYRealBuffer>> {
  KV_CLASS(TWYRealMatrixBuffer, TWYMemoryBuffer, IEnumerable<Ref<IWYRealBuffer>>, IWYRealBufferArray,
           IWYRealMatrixBuffer)
public:
  TWYRealMatrixBuffer() : TWYRealMatrixBuffer(0u) {}
  // The virtual constructor CreateSize: one row of ASize values.
  explicit TWYRealMatrixBuffer(uint32_t ASize) : TWYRealMatrixBuffer(1u, ASize) {}
  // CreateSize (rows, columns): all 0.
  TWYRealMatrixBuffer(uint32_t ARows, uint32_t ACols);
  // CreateUninitialised (rows, columns): not cleared.
  TWYRealMatrixBuffer(TWYUninitialised, uint32_t ARows, uint32_t ACols);
  // CreateEx / CreateCopy: shares AOther's block and shape; custom data copied.
  explicit TWYRealMatrixBuffer(TWYRealMatrixBuffer* AOther);
  // ARows x ACols over AOther's memory block (custom data copied).
  TWYRealMatrixBuffer(TWYGenericBuffer* AOther, uint32_t ARows, uint32_t ACols);

  static TWYRealMatrixBuffer* CreateSize(uint32_t ARows, uint32_t ACols);
  static TWYRealMatrixBuffer* CreateUninitialised(uint32_t ARows, uint32_t ACols);
  static TWYRealMatrixBuffer* CreateData(const double* AData, uint32_t ARows, uint32_t ACols);
  static TWYRealMatrixBuffer* CreateValue(double AValue, uint32_t ARows, uint32_t ACols);
  static TWYRealMatrixBuffer* CreateEx(TWYRealMatrixBuffer* AOther);
  static TWYRealMatrixBuffer* CreateCopy(const Ref<IWYRealMatrixBuffer>& AOther);
  // A matrix buffer is shared; any other row array is copied into a
  // rows x widest-row matrix padded with 0; any other buffer becomes one
  // row over its block.
  static TWYRealMatrixBuffer* CreateUniversal(const Ref<IWYData>& AOther);

  TWYData* MakeCopy() override { return CreateEx(this); }
  Ref<IWYRealMatrixBufferAccess> Data(TBufferAccessModes AMode) override;
  double* Read() override { return static_cast<double*>(FDataPtr); }
  double* Write() override { return reinterpret_cast<double*>(ByteWrite()); }
  double* Modify() override { return reinterpret_cast<double*>(ByteModify()); }
  // Another matrix buffer with equal bytes (the shapes are not compared).
  bool IsEqual(const Ref<IWYDataBuffer>& AOther) override;
  uint32_t GetSize() override { return FByteSize / 8; }
  uint32_t ItemSize() override { return 8; }
  Ref<IWYRealBufferArray> GetMatArrayIntf() { return Ref<IWYRealBufferArray>(static_cast<IWYRealMatrixBuffer*>(this)); }

  int32_t GetCols() override { return FCols; }
  int32_t GetRows() override { return FRows; }
  int32_t GetCount() override { return FRows; }
  int32_t GetMaxSize() override { return FCols; }
  int32_t GetColCount(int32_t) override { return FCols; }
  // Column checked first ("Column out of range = %u"), then the row.
  double GetItem(int32_t ARow, int32_t ACol) override;
  void SetItem(int32_t ARow, int32_t ACol, double AValue) override;
  double GetCell(int32_t ARow, int32_t ACol) override { return GetItem(ARow, ACol); }
  void SetCell(int32_t ARow, int32_t ACol, double AValue) override { SetItem(ARow, ACol, AValue); }
  // A copy of the row; ERangeError "Row out of range = %u" outside the rows.
  Ref<IWYRealBuffer> GetRow(int32_t ARow) override;
  Ref<IWYRealBuffer> GetItem(int32_t AIndex) override { return GetRow(AIndex); }
  // Copies the first min(AValue size, columns) values into the row.
  void SetRow(int32_t ARow, const Ref<IWYRealBuffer>& AValue) override;
  void SetItem(int32_t AIndex, const Ref<IWYRealBuffer>& AValue) override { SetRow(AIndex, AValue); }
  // Custom data copied, reshaped to AOther's rows x widest row, rows copied.
  void Assign(const Ref<IWYRealBufferArray>& AOther) override;
  void AssignMatrix(const Ref<IWYRealBufferArray>& AOther) { Assign(AOther); }
  bool IsEqualArray(const Ref<IWYRealBufferArray>& AOther) override;
  void Add(const Ref<IWYRealBufferArray>& Right) override;
  void Subtract(const Ref<IWYRealBufferArray>& Right) override;
  void Multiply(const Ref<IWYRealBufferArray>& Right) override;
  void Divide(const Ref<IWYRealBufferArray>& Right) override;
  void SetValue(double AValue) override;
  void AddValue(double AValue) override;
  void SubtractValue(double AValue) override;
  void MultiplyValue(double AValue) override;
  void DivideValue(double AValue) override;
  void Zero() override;
  // Values keep their storage order (not their places) with PreserveData.
  bool Resize(int32_t ARows, int32_t ACols, bool PreserveData) override;
  Ref<IEnumerator<Ref<IWYRealBuffer>>> GetEnumerator() override;

  // The IWYDataBuffer path of the memory buffer, as the generic buffer has it.
  void Assign(const Ref<IWYDataBuffer>& AOther) override;
  TWYData* GetInstance() override { return inherited::GetInstance(); }
  void AddCustom(const Ref<IWYData>& AData) override { inherited::AddCustom(AData); }
  int32_t GetCustomCount() override { return inherited::GetCustomCount(); }
  Ref<IWYData> GetCustom(int32_t AIndex) override { return inherited::GetCustom(AIndex); }

private:
  // Row ARow, or ERangeError.
  void CheckRow(int32_t ARow);
  // AOp(Right's row r, this row r, n) for the rows both have, n the smaller
  // of that row's size and the column count.
  template <class F> void CombineRows(const Ref<IWYRealBufferArray>& Right, F AOp);

  int32_t FCols = 0;
  int32_t FRows = 0;
};

// A growable list of independent real buffers (rows of any length).
class TWYRealBufferList : public TWYData, public IWYRealBufferDynamicArray, public IEnumerable<Ref<IWYRealBuffer>> {
  KV_CLASS(TWYRealBufferList, TWYData, IEnumerable<Ref<IWYRealBuffer>>, IWYRealBufferDynamicArray,
           IWYRealBufferArray)
public:
  TWYRealBufferList();
  // CreateCopy: custom data copied, AOther's rows (the same buffers) appended.
  explicit TWYRealBufferList(const Ref<IWYRealBufferArray>& AOther);

  // Each row is a new real buffer sharing the given one's block.
  static TWYRealBufferList* CreateData(const std::vector<Ref<IWYRealBuffer>>& AData);
  static TWYRealBufferList* CreateCopy(const Ref<IWYRealBufferArray>& AOther) { return Create(AOther); }

  // Custom data copied; each row a new real buffer sharing the row's block.
  TWYData* MakeCopy() override;
  int32_t GetCount() override { return FList->GetCount(); }
  int32_t GetMaxSize() override;
  int32_t GetColCount(int32_t ARow) override { return static_cast<int32_t>(FList->GetItem(ARow)->GetSize()); }
  Ref<IWYRealBuffer> GetItem(int32_t AIndex) override { return FList->GetItem(AIndex); }
  void SetItem(int32_t AIndex, const Ref<IWYRealBuffer>& AValue) override { FList->SetItem(AIndex, AValue); }
  double GetCell(int32_t ARow, int32_t ACol) override { return FList->GetItem(ARow)->GetItem(ACol); }
  void SetCell(int32_t ARow, int32_t ACol, double AValue) override { FList->GetItem(ARow)->SetItem(ACol, AValue); }
  // Adds the buffer itself (not a copy).
  void Append(const Ref<IWYRealBuffer>& AValue) override { FList->Add(AValue); }
  void Delete(int32_t AIndex) { FList->Delete(AIndex); }
  void Assign(const Ref<IWYRealBufferArray>& AOther) override;
  bool IsEqualArray(const Ref<IWYRealBufferArray>& AOther) override;
  // Row i with Right's row i, for every row of this list.
  void Add(const Ref<IWYRealBufferArray>& Right) override;
  void Subtract(const Ref<IWYRealBufferArray>& Right) override;
  void Multiply(const Ref<IWYRealBufferArray>& Right) override;
  void Divide(const Ref<IWYRealBufferArray>& Right) override;
  void SetValue(double AValue) override;
  void AddValue(double AValue) override;
  void SubtractValue(double AValue) override;
  void MultiplyValue(double AValue) override;
  void DivideValue(double AValue) override;
  void Zero() override;
  bool Resize(int32_t ARows, int32_t ACols, bool PreserveData) override;
  Ref<IEnumerator<Ref<IWYRealBuffer>>> GetEnumerator() override { return FList->GetEnumerator(); }

  TWYData* GetInstance() override { return this; }
  void AddCustom(const Ref<IWYData>& AData) override { inherited::AddCustom(AData); }
  int32_t GetCustomCount() override { return inherited::GetCustomCount(); }
  Ref<IWYData> GetCustom(int32_t AIndex) override { return inherited::GetCustom(AIndex); }

private:
  template <class F> void EachRow(F AOp);
  template <class F> void WithRows(const Ref<IWYRealBufferArray>& Right, F AOp);

  Ref<IArrayList<Ref<IWYRealBuffer>>> FList;
};

// A data object that forwards every row-array operation to another array.
class TWYRealMatrix : public TWYData, public IWYRealBufferArray {
  KV_CLASS(TWYRealMatrix, TWYData, IWYRealBufferArray)
public:
  // CreateCopy: custom data copied; forwards to AOther itself.
  explicit TWYRealMatrix(const Ref<IWYRealBufferArray>& AOther);

  static TWYRealMatrix* CreateCopy(const Ref<IWYRealBufferArray>& AOther) { return Create(AOther); }
  // CreateEx: forwards to a new matrix that forwards to AOther.
  static TWYRealMatrix* CreateEx(TWYRealMatrix* AOther);
  // Forwarding to a new matrix buffer.
  static TWYRealMatrix* CreateAsArraySize(uint32_t ARows, uint32_t ACols);
  static TWYRealMatrix* CreateAsArrayData(const double* AData, uint32_t ARows, uint32_t ACols);

  TWYData* MakeCopy() override { return CreateCopy(GetMatArrayIntf()); }
  Ref<IWYRealBufferArray> GetMatArrayIntf() { return Ref<IWYRealBufferArray>(static_cast<IWYRealBufferArray*>(this)); }
  Ref<IWYRealBufferArray> Instance() const { return FInstance; }

  void Assign(const Ref<IWYRealBufferArray>& AOther) override;
  bool IsEqualArray(const Ref<IWYRealBufferArray>& AOther) override;
  bool IsEqualMatrix(TWYRealMatrix* AOther) { return IsEqualArray(AOther->GetMatArrayIntf()); }
  int32_t GetMaxSize() override { return FInstance->GetMaxSize(); }
  int32_t GetCount() override { return FInstance->GetCount(); }
  int32_t GetColCount(int32_t ARow) override { return FInstance->GetColCount(ARow); }
  Ref<IWYRealBuffer> GetItem(int32_t AIndex) override { return FInstance->GetItem(AIndex); }
  void SetItem(int32_t AIndex, const Ref<IWYRealBuffer>& AValue) override { FInstance->SetItem(AIndex, AValue); }
  double GetCell(int32_t ARow, int32_t ACol) override { return FInstance->GetCell(ARow, ACol); }
  void SetCell(int32_t ARow, int32_t ACol, double AValue) override { FInstance->SetCell(ARow, ACol, AValue); }
  void Add(const Ref<IWYRealBufferArray>& Right) override { FInstance->Add(Right); }
  void Subtract(const Ref<IWYRealBufferArray>& Right) override { FInstance->Subtract(Right); }
  void Multiply(const Ref<IWYRealBufferArray>& Right) override { FInstance->Multiply(Right); }
  void Divide(const Ref<IWYRealBufferArray>& Right) override { FInstance->Divide(Right); }
  void SetValue(double AValue) override { FInstance->SetValue(AValue); }
  void AddValue(double AValue) override { FInstance->AddValue(AValue); }
  void SubtractValue(double AValue) override { FInstance->SubtractValue(AValue); }
  void MultiplyValue(double AValue) override { FInstance->MultiplyValue(AValue); }
  void DivideValue(double AValue) override { FInstance->DivideValue(AValue); }
  void Zero() override { FInstance->Zero(); }
  bool Resize(int32_t ARows, int32_t ACols, bool PreserveData) override {
    return FInstance->Resize(ARows, ACols, PreserveData);
  }
  Ref<IEnumerator<Ref<IWYRealBuffer>>> GetEnumerator() override { return FInstance->GetEnumerator(); }

  TWYData* GetInstance() override { return this; }
  void AddCustom(const Ref<IWYData>& AData) override { inherited::AddCustom(AData); }
  int32_t GetCustomCount() override { return inherited::GetCustomCount(); }
  Ref<IWYData> GetCustom(int32_t AIndex) override { return inherited::GetCustom(AIndex); }

private:
  Ref<IWYRealBufferArray> FInstance;
};

// Whether two row arrays have the same row count and equal rows.
bool WYIsEqualArray(IWYRealBufferArray* ALeft, const Ref<IWYRealBufferArray>& ARight);

} // namespace Korvane
