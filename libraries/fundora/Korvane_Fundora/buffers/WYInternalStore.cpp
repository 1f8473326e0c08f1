#include "WYInternalStore.h"

#include "WYBasicDispatcher.h"
#include "Korvane.Sanitizers.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Korvane {

std::atomic<int32_t> _WYCountStores{0};

namespace {
const char* const InternalStoreUnit = "WYInternalStore";

// Guards the links between blocks and their proxies (see the header).
std::recursive_mutex& ProxyLinks() {
  static std::recursive_mutex m;
  return m;
}

// The memory of the last few blocks freed on a thread, kept for the next
// blocks of the same sizes made on it: a stream of blocks of one size through
// a chain of workers then takes no heap lock per block (a block is freed on
// another thread than the one that made it) and each worker writes into
// memory it has just read. At most four blocks of at most 64 KiB per thread,
// given back to the heap when the thread ends. Not under the address
// sanitizer, which should see every block freed and made.
class TKeptMemory {
public:
  ~TKeptMemory() {
    for (int i = 0; i < FCount; ++i) WYBufferDeallocate(FData[i], FSize[i]);
    FCount = -1; // thread-local objects destroyed after this one give theirs to the heap
  }
  void* Take(uint32_t ASize) {
    for (int i = FCount - 1; i >= 0; --i)
      if (FSize[i] == ASize) {
        void* data = FData[i];
        --FCount;
        FData[i] = FData[FCount];
        FSize[i] = FSize[FCount];
        return data;
      }
    return nullptr;
  }
  bool Keep(void* AData, uint32_t ASize) {
    if (FCount < 0 || FCount == Slots || ASize > Largest) return false;
    FData[FCount] = AData;
    FSize[FCount] = ASize;
    ++FCount;
    return true;
  }

private:
  static constexpr int Slots = 4;
  static constexpr uint32_t Largest = 64 * 1024;
  void* FData[Slots]{};
  uint32_t FSize[Slots]{};
  int FCount = 0;
};

#if defined(KV_ASAN)
void* AllocateBlock(uint32_t ASize) { return WYBufferAllocate(ASize); }
void DeallocateBlock(void* AData, uint32_t ASize) { WYBufferDeallocate(AData, ASize); }
#else
thread_local TKeptMemory GKeptMemory;
void* AllocateBlock(uint32_t ASize) {
  if (void* data = GKeptMemory.Take(ASize)) return data;
  return WYBufferAllocate(ASize);
}
void DeallocateBlock(void* AData, uint32_t ASize) {
  if (!GKeptMemory.Keep(AData, ASize)) WYBufferDeallocate(AData, ASize);
}
#endif
} // namespace

void* WYBufferAllocate(uint32_t ASize) {
  // The aligned allocator takes a signed size: larger requests are refused
  // as the heap would refuse them, never passed on as negative numbers.
  if (ASize == 0 || ASize > static_cast<uint32_t>(INT_MAX)) return nullptr;
  return _ippMalloc(static_cast<int>(ASize));
}

void WYBufferDeallocate(void* APtr, uint32_t /*ASize*/) { _ippFree(APtr); }

void WYPasFastCopy(const void* ASource, void* ADestination, int32_t ACount) {
  if (ACount > 0) std::memmove(ADestination, ASource, static_cast<size_t>(ACount));
}

void WYMemoryCleanUp() {}

// ---------------------------------------------------------------------------
// TWYSmartBuffer

KV_CLASS_IMPL(TWYSmartBuffer)

TWYSmartBuffer::TWYSmartBuffer() { _WYCountStores.fetch_add(1, std::memory_order_relaxed); }

TWYSmartBuffer::TWYSmartBuffer(TWYSmartBuffer* /*AOther*/, bool /*APreserve*/) : TWYSmartBuffer() {}

TWYSmartBuffer::~TWYSmartBuffer() {
  {
    std::lock_guard guard(ProxyLinks());
    for (TWYSmartBufferProxy* proxy : FProxies) proxy->FOwner = nullptr;
    FProxies.clear();
  }
  if (ICriticalSection* section = FCriticalSection.load(std::memory_order_acquire)) section->_Release();
  _WYCountStores.fetch_sub(1, std::memory_order_relaxed);
}

ICriticalSection* TWYSmartBuffer::Section() {
  ICriticalSection* section = FCriticalSection.load(std::memory_order_acquire);
  if (section) return section;
  Ref<ICriticalSection> made(TCriticalSection::Create());
  if (FCriticalSection.compare_exchange_strong(section, made.Get(), std::memory_order_acq_rel,
                                               std::memory_order_acquire))
    return made.Detach();
  return section; // another thread made it first; ours goes with `made`
}

namespace {
constexpr uint64_t OneOwner = uint64_t{1} << 32, OneHolder = 1;
constexpr uint32_t Owners(uint64_t ACounts) { return static_cast<uint32_t>(ACounts >> 32); }
constexpr uint32_t Holders(uint64_t ACounts) { return static_cast<uint32_t>(ACounts); }
} // namespace

void TWYSmartBuffer::AddReff(bool AOwnsData) {
  FCounts.fetch_add(AOwnsData ? OneOwner + OneHolder : OneHolder, std::memory_order_relaxed);
}

void TWYSmartBuffer::RemoveReff(bool AOwnsData) {
  // Each count is taken down by one unless it is 0 already.
  uint64_t counts = FCounts.load(std::memory_order_relaxed);
  for (;;) {
    uint64_t next = counts;
    if (AOwnsData && Owners(next) > 0) next -= OneOwner;
    if (Holders(next) > 0) next -= OneHolder;
    if (next == counts) return;
    if (FCounts.compare_exchange_weak(counts, next, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      // The holder that takes the last count destroys the block.
      if (Holders(counts) > 0 && Holders(next) == 0) Free();
      return;
    }
  }
}

void TWYSmartBuffer::RemoveOwnerShip() {
  uint64_t counts = FCounts.load(std::memory_order_relaxed);
  while (Owners(counts) > 0)
    if (FCounts.compare_exchange_weak(counts, counts - OneOwner, std::memory_order_acq_rel, std::memory_order_relaxed))
      return;
}

bool TWYSmartBuffer::SingleOwner() { return Owners(FCounts.load(std::memory_order_acquire)) < 2; }

TWYSmartBuffer* TWYSmartBuffer::Clone(bool /*APreserve*/) {
  Assert(false, "Cloning is not implemented for " + ClassName(), InternalStoreUnit, 0);
  return nullptr;
}

bool TWYSmartBuffer::CloneInto(TWYSmartBuffer*, bool) { return false; }

int32_t TWYSmartBuffer::CountOwners() { return static_cast<int32_t>(Owners(FCounts.load(std::memory_order_acquire))); }

int32_t TWYSmartBuffer::CountTransports() {
  return static_cast<int32_t>(Holders(FCounts.load(std::memory_order_acquire)));
}

int32_t TWYSmartBuffer::CountProxies() {
  std::lock_guard guard(ProxyLinks());
  return static_cast<int32_t>(FProxies.size());
}

Ref<IWYSmartBufferProxy> TWYSmartBuffer::GetProxy(TWYSmartBufferProxyClass AProxyClass,
                                                  const TWYProxyParameters& AParameters) {
  const TWYProxyParameters parameters(AParameters);
  std::lock_guard guard(ProxyLinks());
  for (TWYSmartBufferProxy* proxy : FProxies)
    if (proxy->ClassType() == AProxyClass && proxy->MatchesParameters(parameters))
      return Ref<IWYSmartBufferProxy>(static_cast<IWYSmartBufferProxy*>(proxy));
  TObject* created = AProxyClass->CreateInstance<TWYSmartBuffer*, TWYProxyParameters>(this, parameters);
  auto* proxy = dynamic_cast<TWYSmartBufferProxy*>(created);
  if (!proxy) {
    FreeObject(created);
    throw EInvalidCast();
  }
  // The constructor registered it in FProxies.
  return Ref<IWYSmartBufferProxy>(static_cast<IWYSmartBufferProxy*>(proxy));
}

// ---------------------------------------------------------------------------
// TWYSmartMemoryBuffer

KV_CLASS_IMPL(TWYSmartMemoryBuffer)

TWYSmartMemoryBuffer::TWYSmartMemoryBuffer(uint32_t ASize) : FDataPtr(AllocateBlock(ASize)), FSize(ASize) {
  if (ASize > 0 && !FDataPtr) throw EOutOfMemory();
}

TWYSmartMemoryBuffer::TWYSmartMemoryBuffer(const void* AData, uint32_t ASize) : TWYSmartMemoryBuffer(ASize) {
  if (AData && FDataPtr) std::memcpy(FDataPtr, AData, ASize);
}

TWYSmartMemoryBuffer::TWYSmartMemoryBuffer(TWYSmartMemoryBuffer* AOther, bool APreserve)
    : TWYSmartMemoryBuffer(AOther->FSize) {
  if (APreserve && FDataPtr) std::memcpy(FDataPtr, AOther->FDataPtr, FSize);
}

TWYSmartMemoryBuffer::~TWYSmartMemoryBuffer() {
  if (FDataPtr) {
    DeallocateBlock(FDataPtr, FSize);
    FDataPtr = nullptr;
  }
}

void TWYSmartMemoryBuffer::CopyFrom(TWYSmartMemoryBuffer* AOther) {
  const uint32_t n = std::min(FSize, AOther->FSize);
  if (n > 0) std::memmove(FDataPtr, AOther->FDataPtr, n);
}

TWYSmartBuffer* TWYSmartMemoryBuffer::Clone(bool APreserve) { return CreateEx(this, APreserve); }

bool TWYSmartMemoryBuffer::CloneInto(TWYSmartBuffer* AFrom, bool APreserve) {
  if (AFrom->ClassType() != ClassType()) return false;
  auto* from = static_cast<TWYSmartMemoryBuffer*>(AFrom);
  if (from->FSize != FSize) return false;
  if (APreserve && FDataPtr && from != this) std::memcpy(FDataPtr, from->FDataPtr, FSize);
  RestartBufferNumber();
  return true;
}

// ---------------------------------------------------------------------------
// TWYSmartBufferProxy

KV_CLASS_IMPL(TWYSmartBufferProxy)

TWYSmartBufferProxy::TWYSmartBufferProxy(TWYSmartBuffer* AOwner, TWYProxyParameters /*AParameters*/)
    : FOwner(AOwner) {
  if (FOwner) {
    std::lock_guard guard(ProxyLinks());
    FOwner->FProxies.push_back(this);
    FOwner->FProxied.store(true, std::memory_order_release);
  }
}

TWYSmartBufferProxy::~TWYSmartBufferProxy() {
  std::lock_guard guard(ProxyLinks());
  if (FOwner) std::erase(FOwner->FProxies, this);
  FOwner = nullptr;
}

int32_t TWYSmartBufferProxy::_Release() {
  std::lock_guard guard(ProxyLinks());
  return inherited::_Release();
}

bool TWYSmartBufferProxy::MatchesParameters(const TWYProxyParameters& /*AParameters*/) { return true; }

void TWYSmartBufferProxy::Syncronize(TBufferAccessModes /*AModes*/) {}

void TWYSmartBufferProxy::Lock(TObject* AHolder, TBufferAccessModes AModes) {
  std::lock_guard guard(FLockTable);
  const auto key = reinterpret_cast<uintptr_t>(AHolder);
  auto it = std::find_if(FLocks.begin(), FLocks.end(), [&](const auto& e) { return e.first == key; });
  if (it != FLocks.end()) it->second = AModes;
  else FLocks.emplace_back(key, AModes);
  FModes = FModes + AModes;
}

void TWYSmartBufferProxy::Unlock(TObject* AHolder) {
  TBufferAccessModes modes;
  {
    std::lock_guard guard(FLockTable);
    const auto key = reinterpret_cast<uintptr_t>(AHolder);
    auto it = std::find_if(FLocks.begin(), FLocks.end(), [&](const auto& e) { return e.first == key; });
    if (it == FLocks.end()) return;
    FLocks.erase(it);
    if (!FLocks.empty()) return;
    modes = FModes;
  }
  Syncronize(modes);
}

TWYSmartBuffer* TWYSmartBufferProxy::Owner() {
  std::lock_guard guard(ProxyLinks());
  return FOwner;
}

TBufferAccessModes TWYSmartBufferProxy::Modes() {
  std::lock_guard guard(FLockTable);
  return FModes;
}

} // namespace Korvane
