// Thread-safe containers that hand work from one thread to another: the
// queue of wire operations, the list of data copies behind the main-thread
// buffer queue, and the sample FIFO from which fixed-size blocks are cut.
// Each holds its own critical section for the whole of every call and takes
// no other lock inside.
#pragma once

#include <cstring>

#include "Korvane.BasicDataTypes.h"
#include "Korvane.Threading.h"
#include "RZTypes.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Operation list

struct IWYOperationList : IInterface {
  KV_GUID(IWYOperationList, "{8F72DB4A-F371-4468-B4A7-E19AC60202F0}")
  // Puts AValue at the front (taken next); the count afterwards.
  virtual int32_t PushBack(const Ref<IRZNotifyOperation>& AValue) = 0;
  // Appends AValue, after removing everything queued when ASingleItem; the count afterwards.
  virtual int32_t Push(const Ref<IRZNotifyOperation>& AValue, bool ASingleItem) = 0;
  // Appends AValue only while fewer than ACount are queued (else it is dropped);
  // the count afterwards, so ACount or more means the queue was full.
  virtual int32_t PushLimit(const Ref<IRZNotifyOperation>& AValue, int32_t ACount) = 0;
  // Takes the front operation off; false and nil when empty.
  virtual bool Pop(Ref<IRZNotifyOperation>& AOperation) = 0;
  // The front operation, left queued; false and nil when empty.
  virtual bool Peek(Ref<IRZNotifyOperation>& AOperation) = 0;
  virtual int32_t ItemsCount() = 0;
  virtual void Clear() = 0;
};

class TWYOperationList : public TInterfacedObject, public IWYOperationList {
  KV_CLASS(TWYOperationList, TInterfacedObject, IWYOperationList)
public:
  TWYOperationList();
  int32_t PushBack(const Ref<IRZNotifyOperation>& AValue) override;
  int32_t Push(const Ref<IRZNotifyOperation>& AValue, bool ASingleItem) override;
  int32_t PushLimit(const Ref<IRZNotifyOperation>& AValue, int32_t ACount) override;
  bool Pop(Ref<IRZNotifyOperation>& AOperation) override;
  bool Peek(Ref<IRZNotifyOperation>& AOperation) override;
  int32_t ItemsCount() override;
  void Clear() override;

private:
  Ref<ILinkedList<Ref<IRZNotifyOperation>>> FList;
  Ref<ICriticalSection> FSection;
};

// ---------------------------------------------------------------------------
// Buffer list: copies of data objects, never the caller's own object.

template <class T> struct IWYBufferList : IInterface {
  // Appends a copy of AValue; when AQueue is false and an item is already
  // held, the newer data is dropped.
  virtual void Add(const Ref<T>& AValue, bool AQueue) = 0;
  // The list's range error outside the list.
  virtual void Delete(int32_t AIndex) = 0;
  // Take the last (first) item off; false, AValue untouched, when empty.
  virtual bool PopLast(Ref<T>& AValue) = 0;
  virtual bool PopFirst(Ref<T>& AValue) = 0;
  virtual void Clear() = 0;
};

template <class T> class TWYBufferList : public TInterfacedObject, public IWYBufferList<T> {
  KV_CLASS_INLINE(TWYBufferList, TInterfacedObject, IWYBufferList<T>)
public:
  TWYBufferList() : FList(TArrayList<Ref<T>>::Create()), FSection(TCriticalSection::Create()) {}

  void Add(const Ref<T>& AValue, bool AQueue) override {
    TCriticalSectionLock lock(FSection);
    if (!AQueue && FList->GetCount() > 0) return;
    Ref<IWYData> copy(AValue->MakeCopy());
    FList->Add(copy.template As<T>());
  }
  void Delete(int32_t AIndex) override {
    TCriticalSectionLock lock(FSection);
    FList->Delete(AIndex);
  }
  bool PopLast(Ref<T>& AValue) override { return PopAt(true, AValue); }
  bool PopFirst(Ref<T>& AValue) override { return PopAt(false, AValue); }
  void Clear() override {
    TCriticalSectionLock lock(FSection);
    FList->Clear();
  }
  int32_t Count() {
    TCriticalSectionLock lock(FSection);
    return FList->GetCount();
  }

private:
  bool PopAt(bool ALast, Ref<T>& AValue) {
    TCriticalSectionLock lock(FSection);
    const int32_t count = FList->GetCount();
    if (count == 0) return false;
    const int32_t index = ALast ? count - 1 : 0;
    AValue = FList->GetItem(index);
    FList->Delete(index);
    return true;
  }

  Ref<IArrayList<Ref<T>>> FList;
  Ref<ICriticalSection> FSection;
};

// ---------------------------------------------------------------------------
// Buffer queue: a FIFO of samples over the producers' buffers (held, not
// copied), from which Pop cuts blocks of the size the caller asks for.
// T is a buffer interface (IWYRealBuffer, IWYDataBuffer, ...); a sample is
// one item of the buffer, GetByteSize / GetSize bytes.
//
// Invariant while the queue is read only with Pop: CollectedSamples equals
// the samples of the queued buffers minus ExtractOffset (the part of the
// first buffer already taken). Above the bound the oldest buffers are
// dropped, each with what remained of it. An empty buffer holds no sample:
// Pop passes over it.

inline constexpr uint32_t WYBufferQueueBound = 1024000;

template <class T> class TWYBufferQueue : public TObject {
  KV_CLASS_INLINE(TWYBufferQueue, TObject)
public:
  TWYBufferQueue() : FList(TLinkedList<Ref<T>>::Create()), FSection(TCriticalSection::Create()) {}

  // Read without the lock.
  uint32_t CollectedSamples() const { return FCollectedSamples.load(std::memory_order_relaxed); }
  int32_t Count() {
    TCriticalSectionLock lock(FSection);
    return FList->GetCount();
  }
  uint32_t ExtractOffset() {
    TCriticalSectionLock lock(FSection);
    return FExtractOffset;
  }

  // EInvalidCast, nothing queued, for a buffer of another item size than the
  // samples queued (Pop cuts blocks across buffers of one item type).
  void Push(const Ref<T>& AValue) {
    TCriticalSectionLock lock(FSection);
    if (AValue->GetSize() > 0) {
      const uint32_t itemSize = ItemSize(AValue);
      if (CollectedSamples() > 0 && itemSize != FItemSize) throw EInvalidCast();
      FItemSize = itemSize;
    }
    Add(AValue->GetSize());
    FList->Add(AValue);
    // Holding the bound: drop the oldest buffers, each with what was not yet
    // taken of it, and start the next one from its beginning.
    while (CollectedSamples() > WYBufferQueueBound) {
      Ref<T> oldest = FList->PopFirst();
      Add(-int64_t(oldest->GetSize() - FExtractOffset));
      FExtractOffset = 0;
    }
  }

  // AValue is sized by the caller; its sample count is the number wanted.
  // False (nothing taken) while fewer samples are queued.
  bool Pop(Ref<T>& AValue) {
    TCriticalSectionLock lock(FSection);
    const uint32_t wanted = AValue->GetSize();
    if (CollectedSamples() < wanted) return false;
    const uint32_t itemSize = ItemSize(AValue);
    uint8_t* target = wanted ? AValue->ByteModify() : nullptr;
    uint32_t needed = wanted;
    uint32_t targetOffset = 0;
    while (needed != 0) {
      Ref<T> first;
      FList->Query()->First(first);
      // An empty buffer holds no sample (and no item size to check).
      if (first->GetSize() == 0) {
        FList->PopFirst();
        continue;
      }
      const uint32_t remain = first->GetSize() - FExtractOffset;
      const uint32_t take = needed < remain ? needed : remain;
      // One queue carries one item type (Push holds it), so a block of another
      // type is refused here at the first buffer, before anything is taken.
      if (ItemSize(first) != itemSize) throw EInvalidCast();
      std::memmove(target + size_t(targetOffset) * itemSize, first->ByteRead() + size_t(FExtractOffset) * itemSize,
                   size_t(take) * itemSize);
      if (needed < remain) {
        FExtractOffset += needed;
        break;
      }
      FList->PopFirst();
      needed -= remain;
      targetOffset += remain;
      FExtractOffset = 0;
    }
    Add(-int64_t(wanted));
    return true;
  }

  void Clear() {
    TCriticalSectionLock lock(FSection);
    FExtractOffset = 0;
    FCollectedSamples.store(0, std::memory_order_relaxed);
    FList->Clear();
  }

  // Samples of the oldest buffer, whole (0 when empty).
  uint32_t GetFirstBufferSize() {
    TCriticalSectionLock lock(FSection);
    Ref<T> first;
    return FList->Query()->First(first) ? first->GetSize() : 0;
  }

  // Samples of the oldest buffer not yet taken by Pop (0 when empty).
  uint32_t FirstBufferLeft() {
    TCriticalSectionLock lock(FSection);
    Ref<T> first;
    return FList->Query()->First(first) ? first->GetSize() - FExtractOffset : 0;
  }

  // Takes the oldest buffer off whole (nil when empty). Not for a queue that
  // is also read with Pop: a partly taken first buffer is not accounted for.
  Ref<T> GetFirstBuffer() {
    TCriticalSectionLock lock(FSection);
    Ref<T> first;
    if (!FList->IfPopFirst(first)) return nullptr;
    Add(-int64_t(first->GetSize()));
    return first;
  }

private:
  static uint32_t ItemSize(const Ref<T>& ABuffer) {
    const uint32_t count = ABuffer->GetSize();
    return count ? ABuffer->GetByteSize() / count : 1;
  }
  void Add(int64_t ADelta) {
    FCollectedSamples.store(uint32_t(int64_t(CollectedSamples()) + ADelta), std::memory_order_relaxed);
  }

  Ref<ILinkedList<Ref<T>>> FList;
  std::atomic<uint32_t> FCollectedSamples{0};
  uint32_t FExtractOffset = 0;
  uint32_t FItemSize = 0; // of the samples queued, while there are any
  Ref<ICriticalSection> FSection;
};

} // namespace Korvane
