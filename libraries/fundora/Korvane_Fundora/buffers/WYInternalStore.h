// The raw memory behind every data buffer: shared storage blocks with owner
// and holder counts (copy on write is decided on them), the 32-byte-aligned
// allocation entry points of all buffer memory, and proxies that mirror a
// block in another memory (found again by class and parameters).
//
// Counting: AddReff(owns) counts a holder, and an owner when owns is true;
// RemoveReff(owns) undoes it, and the holder that brings the holder count to
// zero destroys the block. SingleOwner is true for 0 or 1 owners. The two
// counts share one atomic word, so a holder comes and goes with one atomic
// change (never below 0); the block's recursive lock, made on first use,
// is there for callers that want to hold the block.
//
// Memory blocks: the memory of a destroyed block may be kept by its thread
// (a few blocks of at most 64 KiB) and given to the next block of that size
// made there; a live block's memory is never another's. The entry points
// WYBufferAllocate and WYBufferDeallocate always go to the heap.
//
// Proxies: the block keeps a non-owning list of its proxies. A proxy leaves
// the list when it goes, and a block that goes first cuts its proxies loose
// (their Owner becomes nullptr), so neither ever calls into the other after it
// is gone. One process-wide lock guards these links; the proxy's last release
// takes it too, so GetProxy never hands out a proxy that is being destroyed.
#pragma once

#include "Korvane.Threading.h"
#include "System.Rtti.h"

#include <atomic>
#include <vector>

namespace Korvane {

enum class TBufferAccessMode : uint8_t { Read, Write };
using TBufferAccessModes = TSet<TBufferAccessMode, 8>;

// Live storage blocks (every block constructor adds one, every destructor takes one).
extern std::atomic<int32_t> _WYCountStores;

// Buffer memory: 32-byte aligned, nullptr for 0 bytes and when the heap refuses.
void* WYBufferAllocate(uint32_t ASize);
// Frees memory from WYBufferAllocate; the size is not used.
void WYBufferDeallocate(void* APtr, uint32_t ASize);
// Copies ACount bytes; the ranges may overlap. A count of 0 or less copies nothing.
void WYPasFastCopy(const void* ASource, void* ADestination, int32_t ACount);
// Kept for callers of the allocator; does nothing.
void WYMemoryCleanUp();

class TWYSmartBuffer;
class TWYSmartBufferProxy;

// The parameters a proxy is made for and matched by.
using TWYProxyParameters = std::vector<TValue>;
// Class reference of TWYSmartBufferProxy and its descendants.
using TWYSmartBufferProxyClass = TClass;

struct IWYSmartBufferProxy : IInterface {
  KV_GUID(IWYSmartBufferProxy, "{144E7F44-DE45-463D-A94F-73ACEB80BC6F}")
  virtual TWYSmartBufferProxy* GetInstance() = 0;
  virtual void Invalidate() = 0;
};

// A shared storage block (abstract: the memory block below supplies the bytes).
class TWYSmartBuffer : public TObject {
  KV_CLASS(TWYSmartBuffer, TObject)
public:
  TWYSmartBuffer();
  // CreateEx: the base uses neither argument.
  TWYSmartBuffer(TWYSmartBuffer* AOther, bool APreserve);
  ~TWYSmartBuffer() override;

  // The block's one recursive lock: readers exclude each other as well.
  void EnterRead() { Section()->Enter(); }
  void LeaveRead() { Section()->Leave(); }
  void EnterWrite() { Section()->Enter(); }
  void LeaveWrite() { Section()->Leave(); }

  virtual void AddReff(bool AOwnsData);
  // May destroy the block: the caller does not touch it afterwards.
  virtual void RemoveReff(bool AOwnsData);
  virtual void RemoveOwnerShip();
  virtual bool SingleOwner();
  virtual uint32_t GetSize() = 0;
  virtual void* GetData() = 0;
  // A new block of the same kind and size (the bytes copied when APreserve),
  // with counts 0: the caller registers itself with AddReff. The base raises.
  virtual TWYSmartBuffer* Clone(bool APreserve);
  // Makes this block what Clone(APreserve) of AFrom would be, in place (its
  // counts kept, the sequence stamp cleared); false when it cannot (another
  // kind or size: then the caller clones). For a block only the caller
  // holds. The base cannot.
  virtual bool CloneInto(TWYSmartBuffer* AFrom, bool APreserve);
  // Whether the caller's hold (an owner's when AOwner) is the only one, and
  // no proxy ever mirrored the block: nobody else can see its bytes.
  bool OnlyHolder(bool AOwner) const {
    const uint64_t counts = FCounts.load(std::memory_order_acquire);
    return static_cast<uint32_t>(counts) == 1 && static_cast<uint32_t>(counts >> 32) == (AOwner ? 1u : 0u) &&
           !FProxied.load(std::memory_order_acquire);
  }

  // The sequence number shared by every buffer on this block.
  bool GetBufferNumberAvailable() const { return FBufferNumberAvailable.load(std::memory_order_relaxed); }
  void SetBufferNumberAvailable(bool AValue) { FBufferNumberAvailable.store(AValue, std::memory_order_relaxed); }
  int64_t GetBufferNumber() const { return FBufferNumber.load(std::memory_order_relaxed); }
  void SetBufferNumber(int64_t AValue) { FBufferNumber.store(AValue, std::memory_order_relaxed); }
  // No number, as a fresh copy has (written only when it had one).
  void RestartBufferNumber() {
    if (GetBufferNumberAvailable()) SetBufferNumberAvailable(false);
    if (GetBufferNumber() != 0) SetBufferNumber(0);
  }

  // The first proxy of exactly AProxyClass that accepts AParameters, or a new
  // one made through the class's virtual constructor.
  Ref<IWYSmartBufferProxy> GetProxy(TWYSmartBufferProxyClass AProxyClass, const TWYProxyParameters& AParameters);

  // Counts as they stand (for diagnostics and tests).
  int32_t CountOwners();
  int32_t CountTransports();
  int32_t CountProxies();

private:
  friend class TWYSmartBufferProxy;
  // The lock, made when first entered (most blocks never are).
  ICriticalSection* Section();
  // Owners in the high half, holders (transports) in the low half.
  std::atomic<uint64_t> FCounts{0};
  std::atomic<bool> FProxied{false}; // a proxy was made for the block
  std::atomic<ICriticalSection*> FCriticalSection{nullptr}; // counted once, released by the destructor
  std::atomic<bool> FBufferNumberAvailable{false};
  std::atomic<int64_t> FBufferNumber{0};
  std::vector<TWYSmartBufferProxy*> FProxies; // not counted; see the unit comment
};

// A block of FSize bytes from WYBufferAllocate (nullptr for 0 bytes).
class TWYSmartMemoryBuffer : public TWYSmartBuffer {
  KV_CLASS(TWYSmartMemoryBuffer, TWYSmartBuffer)
public:
  // Create: ASize bytes, not cleared. Raises EOutOfMemory when the heap refuses
  // a size above 0 (a block never claims bytes it does not have).
  explicit TWYSmartMemoryBuffer(uint32_t ASize);
  // CreateData: as above, then ASize bytes copied from AData when it is given.
  TWYSmartMemoryBuffer(const void* AData, uint32_t ASize);
  // CreateEx: AOther's size, new memory, AOther's bytes copied when APreserve.
  TWYSmartMemoryBuffer(TWYSmartMemoryBuffer* AOther, bool APreserve);
  ~TWYSmartMemoryBuffer() override;

  static TWYSmartMemoryBuffer* CreateData(const void* AData, uint32_t ASize) { return Create(AData, ASize); }
  static TWYSmartMemoryBuffer* CreateEx(TWYSmartMemoryBuffer* AOther, bool APreserve) {
    return Create(AOther, APreserve);
  }

  uint32_t AllocatedSize() const { return FSize; }
  void* GetRawData() const { return FDataPtr; }
  void* RawData() const { return FDataPtr; }

  // Copies the smaller of the two sizes from AOther.
  void CopyFrom(TWYSmartMemoryBuffer* AOther);

  uint32_t GetSize() override { return FSize; }
  void* GetData() override { return FDataPtr; }
  TWYSmartBuffer* Clone(bool APreserve) override;
  // Another memory block of the same size: its bytes (when APreserve) into this one.
  bool CloneInto(TWYSmartBuffer* AFrom, bool APreserve) override;

private:
  void* FDataPtr = nullptr;
  uint32_t FSize = 0;
};

// Mirrors a block in another memory; made through its class reference.
class TWYSmartBufferProxy : public TInterfacedObject, public IWYSmartBufferProxy {
  KV_CLASS_CUSTOM_IINTERFACE(TWYSmartBufferProxy, TInterfacedObject, IWYSmartBufferProxy)
public:
  using KV_Constructors = TConstructors<TArgs<>, TArgs<TWYSmartBuffer*, TWYProxyParameters>>;

  TWYSmartBufferProxy(TWYSmartBuffer* AOwner, TWYProxyParameters AParameters);
  ~TWYSmartBufferProxy() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return inherited::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return inherited::_AddRef(); }
  // The last release and the destruction run under the proxy-link lock.
  int32_t _Release() override;

  TWYSmartBufferProxy* GetInstance() override { return this; }
  void Invalidate() override {}

  // The base accepts any parameters.
  virtual bool MatchesParameters(const TWYProxyParameters& AParameters);
  // Called when the last holder unlocks, with every mode used so far; the base does nothing.
  virtual void Syncronize(TBufferAccessModes AModes);
  // Records that AHolder holds the proxy in AModes (replacing its earlier entry).
  virtual void Lock(TObject* AHolder, TBufferAccessModes AModes);
  // Drops AHolder's entry; when none is left, Syncronize with all modes used.
  virtual void Unlock(TObject* AHolder);

  // The block mirrored, or nullptr once the block is gone.
  TWYSmartBuffer* Owner();
  TBufferAccessModes Modes();

protected:
  TWYSmartBuffer* FOwner;

private:
  friend class TWYSmartBuffer;
  std::mutex FLockTable;
  std::vector<std::pair<uintptr_t, TBufferAccessModes>> FLocks;
  TBufferAccessModes FModes;
};

} // namespace Korvane
