#include "RZBasicPins.h"

#include "Korvane.MainThread.h"
#include "System.KeepAlive.h"
#include "System.Modules.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <span>
#include <thread>
#include <tuple>

#include "RZPinList.h"
#include "RZRegistry.h"
#include "RZStateDispatchers.h"

namespace Korvane {

KV_CLASS_IMPL(TRZObject)
KV_CLASS_IMPL(TRZBasicPin)
KV_CLASS_IMPL(TRZPin)
KV_CLASS_IMPL(TRZSourcePin)
KV_CLASS_IMPL(TRZBasicDispatchSourcePin)
KV_CLASS_IMPL(TRZDispatchSourcePin)
KV_CLASS_IMPL(TRZManagedDispatchSourcePin)
KV_CLASS_IMPL(TRZStreamPersistSourcePin)
KV_CLASS_IMPL(TRZSinkPin)
KV_CLASS_IMPL(TRZDispatchSinkPin)
KV_CLASS_IMPL(TRZMultiSinkPin)
KV_CLASS_IMPL(TRZStdMultiSinkPin)
KV_CLASS_IMPL(TRZDispatchMultiSinkPin)
KV_CLASS_IMPL(TRZStatePin)
KV_CLASS_IMPL(TRZFormatConverter)
KV_CLASS_IMPL(TRZBasicFormatConverter)

namespace {

// Serialises connecting and disconnecting; never held while handlers or hooks run.
std::recursive_mutex& StructureLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

struct TConverterRegistry {
  std::mutex Mutex;
  std::vector<TClass> Classes;
};
void WithdrawConverters(HMODULE AModule);
TConverterRegistry& Converters() {
  static TConverterRegistry* registry = [] {
    // A converter class goes with the module it lives in.
    AddModuleUnloadProc(&WithdrawConverters);
    return new TConverterRegistry;
  }();
  return *registry;
}
void WithdrawConverters(HMODULE AModule) {
  TConverterRegistry& r = Converters();
  std::lock_guard guard(r.Mutex);
  // Asked by address, never read: a library can be unmapped with a package
  // without being named here (the dynamic loader also counts references made
  // by symbol binding), and a class of one such is dropped too.
  std::erase_if(r.Classes, [&](TClass AClass) {
    const HMODULE home = FindHInstance(AClass);
    return home == 0 || home == AModule;
  });
}
std::vector<TClass> ConverterSnapshot() {
  TConverterRegistry& r = Converters();
  std::lock_guard guard(r.Mutex);
  return r.Classes;
}

// In-flight marks. Every thread that sends or delivers keeps a stack of
// marks other threads can read (see TFrame): the pins its sends and
// deliveries involve. A pin is in flight while a mark names it; a pin's memory
// and its retired route lists wait for that, not for a shared counter, so a
// walk writes only its own thread's marks. A send marks its pin "reading"
// (bit 0) while it takes a peer from the list: that store is sequentially
// consistent, as are the route list's exchange and the scans, so a change of
// the list either is seen by the walk or sees its mark; the peer's mark is
// written before the reading bit is cleared.
constexpr uintptr_t MarkReading = 1;
// A chunk of marks: its last slot links the next chunk (aligned to its size,
// so a mark's address tells when the chunk is full).
constexpr int32_t ChunkSlots = 64;
constexpr uintptr_t ChunkBytes = ChunkSlots * sizeof(uintptr_t);

struct alignas(ChunkBytes) TMarkChunk {
  std::atomic<uintptr_t> Slots[ChunkSlots - 1] = {};
  std::atomic<TMarkChunk*> Next{nullptr};
};
static_assert(sizeof(TMarkChunk) == ChunkBytes);

// Whether AMark is the link slot of its chunk (the chunk is full).
inline bool AtChunkEnd(const std::atomic<uintptr_t>* AMark) {
  return (reinterpret_cast<uintptr_t>(AMark) & (ChunkBytes - 1)) == ChunkBytes - sizeof(uintptr_t);
}
inline TMarkChunk* ChunkOf(const void* AMark) {
  return reinterpret_cast<TMarkChunk*>(reinterpret_cast<uintptr_t>(AMark) & ~(ChunkBytes - 1));
}

// One thread's marks; in the registry while the thread lives.
struct TThreadMarks {
  TMarkChunk First;
  // The end of the marks ever used in the last chunk reached (the scans look
  // no further), raised by the thread itself before it writes a mark there.
  std::atomic<const std::atomic<uintptr_t>*> High{nullptr};
  TThreadMarks* Prev = nullptr;
  TThreadMarks* Next = nullptr;
  ~TThreadMarks() {
    for (TMarkChunk* c = First.Next.load(std::memory_order_relaxed); c;)
      delete std::exchange(c, c->Next.load(std::memory_order_relaxed));
  }
};

struct TMarkRegistry {
  std::mutex Mutex;
  std::condition_variable Ended; // a mark was cleared while someone waits
  TThreadMarks* Head = nullptr;
};
TMarkRegistry& Marks() {
  static TMarkRegistry* registry = new TMarkRegistry;
  return *registry;
}
// Threads waiting for a pin's marks to go (see WaitUntilUnmarked).
std::atomic<int32_t> GMarkWaiters{0};

// One frame per send in progress on this thread (Receiver: the peer being
// delivered to, else nullptr), or per delivery made outside a send. A send's
// frame has two marks, its pin's and its present peer's; a delivery's one. A
// pin freed by a handler marks its frames so nobody touches it afterwards (and
// clears their marks of it).
struct TFrame {
  TRZBasicPin* Sender;
  TRZBasicPin* Receiver;
  bool SenderFreed;
  bool ReceiverFreed;
  TFrame* Prev;
  std::atomic<uintptr_t>* SenderMark = nullptr; // a send's own mark (nullptr: a delivery's frame)
  std::atomic<uintptr_t>* ReceiverMark = nullptr;
};

// What a pin freed during a delivery into it on this thread leaves behind: its
// handler and locks may still be in use up the stack, so they stay alive until
// the outermost frame of the thread ends.
struct TLeftOver {
  TRZNotifyEvent Handler;
  Ref<IBasicLock> Lock;
  Ref<IBasicLock> InputLock;
  // The route lists of a pin freed during its own send (a route's handler runs up the stack).
  std::unique_ptr<void, void (*)(void*)> Routes{nullptr, nullptr};
};
// Plain pointers only, so the thread's state needs no initialisation on access.
struct TThreadFrames {
  TFrame* Top;
  std::vector<TLeftOver>* LeftOvers;    // made when first needed, gone with the outermost frame
  std::atomic<uintptr_t>* NextMark;     // where the next frame's mark goes (nullptr: no marks yet)
  const std::atomic<uintptr_t>* High;   // the thread's own copy of its marks' High
  TThreadMarks* Marks;                  // made at the first frame, gone with the thread
};
// Initial-exec: one access per frame, without a call to find the block (the
// library's few bytes fit the static TLS room glibc keeps for loaded libraries).
thread_local TThreadFrames GFrames __attribute__((tls_model("initial-exec"))){nullptr, nullptr, nullptr, nullptr,
                                                                              nullptr};

// Set while a connection replaces the present source of a sink: the
// disconnection is reported as part of the new connection.
thread_local bool GFromConnect = false;

// Set once the thread's marks went at its end (later frames make marks that stay).
thread_local bool GMarksGone __attribute__((tls_model("initial-exec"))) = false;

// Takes the thread's marks out of the registry when the thread ends.
struct TMarksOwner {
  TThreadMarks* Own = nullptr;
  ~TMarksOwner() {
    if (!Own) return;
    TMarkRegistry& r = Marks();
    {
      std::lock_guard guard(r.Mutex);
      (Own->Prev ? Own->Prev->Next : r.Head) = Own->Next;
      if (Own->Next) Own->Next->Prev = Own->Prev;
    }
    delete Own;
    GMarksGone = true;
    TThreadFrames& t = GFrames;
    if (t.Marks == Own) t = {t.Top, t.LeftOvers, nullptr, nullptr, nullptr};
  }
};

// The thread's first mark: makes and registers its marks.
[[gnu::noinline]] std::atomic<uintptr_t>* MakeThreadMarks(TThreadFrames& t) {
  auto* own = new TThreadMarks;
  {
    TMarkRegistry& r = Marks();
    std::lock_guard guard(r.Mutex);
    own->Next = r.Head;
    if (r.Head) r.Head->Prev = own;
    r.Head = own;
  }
  if (!GMarksGone) {
    static thread_local TMarksOwner owner;
    owner.Own = own;
  }
  t.Marks = own;
  t.High = &own->First.Slots[0];
  return &own->First.Slots[0];
}

// The first mark of the chunk after the full one ALink ends.
[[gnu::noinline]] std::atomic<uintptr_t>* NextChunk(TThreadFrames& t, std::atomic<uintptr_t>* ALink) {
  TMarkChunk* chunk = ChunkOf(ALink);
  TMarkChunk* next = chunk->Next.load(std::memory_order_relaxed);
  if (!next) {
    next = new TMarkChunk;
    chunk->Next.store(next, std::memory_order_release);
  }
  // Scans now read every earlier chunk whole.
  t.High = &next->Slots[0];
  t.Marks->High.store(t.High, std::memory_order_seq_cst);
  return &next->Slots[0];
}

// Calls AProc with every mark of every thread but ASkip's (the registry's mutex held).
template <class F> void ForEachMark(F&& AProc, const TThreadMarks* ASkip = nullptr) {
  for (TThreadMarks* m = Marks().Head; m; m = m->Next) {
    const std::atomic<uintptr_t>* high = m->High.load(std::memory_order_seq_cst);
    if (!high || m == ASkip) continue;
    const TMarkChunk* last = ChunkOf(high);
    for (const TMarkChunk* c = &m->First; c; c = c->Next.load(std::memory_order_acquire)) {
      const std::atomic<uintptr_t>* end = c == last ? high : c->Slots + (ChunkSlots - 1);
      for (const std::atomic<uintptr_t>* slot = c->Slots; slot < end; ++slot) AProc(slot->load(std::memory_order_seq_cst));
      if (c == last) break;
    }
  }
}

// How many marks of all threads name APin (reading or not).
int32_t CountMarks(const void* APin) {
  const uintptr_t pin = reinterpret_cast<uintptr_t>(APin);
  std::lock_guard guard(Marks().Mutex);
  int32_t n = 0;
  ForEachMark([&](uintptr_t AMark) { n += (AMark & ~MarkReading) == pin; });
  return n;
}

// Whether a thread takes a peer from APin's route list right now.
bool IsBeingRead(const void* APin) {
  const uintptr_t reading = reinterpret_cast<uintptr_t>(APin) | MarkReading;
  std::lock_guard guard(Marks().Mutex);
  bool found = false;
  ForEachMark([&](uintptr_t AMark) { found |= AMark == reading; });
  return found;
}

// Waits until no thread's mark names APin. A thread that clears a mark
// while someone waits wakes the waiters; the wait also looks again now and
// then, as a clear may pass the waiter's count unseen.
// AOthersOnly: the calling thread's own marks are left out (its frames up
// the stack end after the wait).
void WaitUntilUnmarked(const void* APin, bool AOthersOnly = false) {
  const uintptr_t pin = reinterpret_cast<uintptr_t>(APin);
  TMarkRegistry& r = Marks();
  const TThreadMarks* skip = AOthersOnly ? GFrames.Marks : nullptr;
  auto marked = [&] {
    bool found = false;
    ForEachMark([&](uintptr_t AMark) { found |= (AMark & ~MarkReading) == pin; }, skip);
    return found;
  };
  std::unique_lock lock(r.Mutex);
  if (!marked()) return;
  GMarkWaiters.fetch_add(1, std::memory_order_seq_cst);
  while (marked()) r.Ended.wait_for(lock, std::chrono::milliseconds(1));
  GMarkWaiters.fetch_sub(1, std::memory_order_seq_cst);
}

[[gnu::noinline]] void WakeMarkWaiters() {
  TMarkRegistry& r = Marks();
  std::lock_guard guard(r.Mutex);
  r.Ended.notify_all();
}

// The thread's next mark (High raised first: marks after it are not scanned;
// below another chunk's High it may drop to this chunk, as the later chunks
// hold no marks then).
[[gnu::always_inline]] inline std::atomic<uintptr_t>* TakeMark(TThreadFrames& t) {
  std::atomic<uintptr_t>* mark = t.NextMark;
  if (!mark) [[unlikely]]
    mark = MakeThreadMarks(t);
  else if (AtChunkEnd(mark)) [[unlikely]]
    mark = NextChunk(t, mark);
  if (reinterpret_cast<uintptr_t>(mark) >= reinterpret_cast<uintptr_t>(t.High)) [[unlikely]] {
    t.High = mark + 1;
    t.Marks->High.store(t.High, std::memory_order_seq_cst);
  }
  t.NextMark = mark + 1;
  return mark;
}

// Pops AFrame once its marks are cleared: wakes whoever waits on marks, gives
// the thread's marks back from AFirst on, and frees the left-overs once the
// thread's last frame ended.
[[gnu::always_inline]] inline void PopFrame(TFrame& AFrame, std::atomic<uintptr_t>* AFirst) {
  TThreadFrames& t = GFrames;
  if (GMarkWaiters.load(std::memory_order_relaxed) > 0) [[unlikely]]
    WakeMarkWaiters();
  t.Top = AFrame.Prev;
  t.NextMark = AFirst;
  if (!t.Top && t.LeftOvers) [[unlikely]] {
    std::unique_ptr<std::vector<TLeftOver>> gone(std::exchange(t.LeftOvers, nullptr));
  }
}

uintptr_t MarkOf(const TRZBasicPin* APin, uintptr_t ABits = 0) { return reinterpret_cast<uintptr_t>(APin) | ABits; }

// Pushes a send's frame: its pin marked reading (sequentially consistent), a
// second mark kept for the peers.
struct TSendFrame {
  [[gnu::always_inline]] explicit TSendFrame(TFrame& AFrame) : Frame(AFrame) {
    TThreadFrames& t = GFrames;
    Frame.SenderMark = TakeMark(t);
    Frame.ReceiverMark = TakeMark(t);
    Frame.SenderMark->store(MarkOf(Frame.Sender, MarkReading), std::memory_order_seq_cst);
    Frame.Prev = t.Top;
    t.Top = &Frame;
  }
  [[gnu::always_inline]] ~TSendFrame() {
    Frame.SenderMark->store(0, std::memory_order_release);
    Frame.ReceiverMark->store(0, std::memory_order_release);
    PopFrame(Frame, Frame.SenderMark);
  }
  TFrame& Frame;
};

// Pushes a delivery's frame (a delivery made outside a send), its receiver marked.
struct TDeliveryFrame {
  explicit TDeliveryFrame(TFrame& AFrame) : Frame(AFrame) {
    TThreadFrames& t = GFrames;
    Frame.ReceiverMark = TakeMark(t);
    Frame.ReceiverMark->store(MarkOf(Frame.Receiver), std::memory_order_seq_cst);
    Frame.Prev = t.Top;
    t.Top = &Frame;
  }
  ~TDeliveryFrame() {
    Frame.ReceiverMark->store(0, std::memory_order_release);
    PopFrame(Frame, Frame.ReceiverMark);
  }
  TFrame& Frame;
};

// InOwnArrival for this unit's own calls (inlined; the exported one is a call through the PLT).
inline bool OwnArrival(const void* APin) {
  const TFrame* top = GFrames.Top;
  return top && top->Receiver == APin && !top->ReceiverFreed;
}

} // namespace

TComponent* TRZObject::GetRoot() const {
  TComponent* c = GetOwnerComponent();
  if (!c) return nullptr;
  while (c->Owner()) c = c->Owner();
  return c;
}

String TRZObject::GetRootName() const {
  TComponent* root = GetRoot();
  return root ? root->Name() : String();
}

TRZBasicPin* TRZBasicPin::CurrentSender() {
  for (TFrame* f = GFrames.Top; f; f = f->Prev)
    if (f->Receiver) return f->SenderFreed ? nullptr : f->Sender;
  return nullptr;
}

TRZBasicPin::TRZBasicPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TRZNotifyEvent& AHandler)
    : FOwner(AOwner), FOwnerLock(AOwnerLock), FHandler(AHandler) {}

TRZBasicPin::~TRZBasicPin() {
  // Every walk has ended (BeforeDestruction waited for them).
  delete FRoutes.exchange(nullptr, std::memory_order_acquire);
  FreeRouteLists(FRetiredRoutes);
}

void TRZBasicPin::FreeRouteLists(void* AList) {
  for (auto* list = static_cast<TRouteList*>(AList); list;) delete std::exchange(list, list->Retired);
}

void TRZBasicPin::AfterConstruction() {
  TRZObject::AfterConstruction();
  if (!RZCreatingPrivatePins()) {
    FRegistered = true;
    RZRegisterPin(this);
  }
}

namespace {
// Counts every pin name change, so a pin list knows when its index of names is out of date.
std::atomic<uint64_t> GPinNameEpoch{0};
} // namespace

uint64_t RZPinNameEpoch() { return GPinNameEpoch.load(std::memory_order_acquire); }

void TRZBasicPin::SetName(const String& AName) {
  FName = AName;
  GPinNameEpoch.fetch_add(1, std::memory_order_acq_rel);
  if (!FRegistered) return;
  RZPinLinkNameChanged(this);
  RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->ChangePin(this); });
}

void TRZBasicPin::SetOwnerPinList(TRZBasicPinList* AList) {
  FPinList.store(AList, std::memory_order_release);
  if (FRegistered) RZPinLinkNameChanged(this);
}

namespace {
// Pins handed to the main thread and not freed yet.
std::atomic<int32_t> GHandedOver{0};
// The queue's key of the pins of AOwner handed over: the component's address
// plus one, which no owner of other jobs is.
const void* HandOverKey(const TComponent* AOwner) {
  return AOwner ? reinterpret_cast<const char*>(AOwner) + 1 : nullptr;
}

// Whether a delivery into APin, or a send from it, runs on this thread.
bool InOwnDelivery(const TRZBasicPin* APin) {
  for (TFrame* f = GFrames.Top; f; f = f->Prev)
    if ((f->Receiver == APin && !f->ReceiverFreed) || (f->Sender == APin && !f->SenderFreed)) return true;
  return false;
}
} // namespace

void TRZBasicPin::LastReleased() {
  // Unwired and registered, its owner not going on this thread: a pin a list
  // let go, held last by a worker's snapshot. Its end is the main thread's,
  // unless it is in a delivery of this thread (the main thread would wait for
  // it, which may wait for the main thread): it ends here then, as ever.
  if (FRegistered.load(std::memory_order_relaxed) && !IsMainThread() && !IsConnected() && !InOwnDelivery(this) &&
      (!FOwner || RZPinOwnerGone(this) || !FOwner->ComponentState().Contains(csDestroying))) {
    GHandedOver.fetch_add(1);
    MainThreadExecute(HandOverKey(FOwner), true, [this] {
      Free();
      // Counted until its end has ended: the owner's end waits for it.
      GHandedOver.fetch_sub(1);
    });
    return;
  }
  Free();
}

void RZFreeHandedOverPins(TComponent* AOwner) {
  if (GHandedOver.load() == 0) return;
  // The queued ones end here; one the main thread is ending still reads its
  // owner, which waits for it (a withdrawal waits for a running job), unless
  // this thread is inside a delivery, which that pin's end may wait for.
  ProcessMainThreadExecuteQueue(HandOverKey(AOwner));
  if (!GFrames.Top) RemoveMainThreadExecute(HandOverKey(AOwner));
}

void TRZBasicPin::BeforeDestruction() {
  TRZObject::BeforeDestruction();
  // A designed component being destroyed takes its pins with it: the form
  // closes. An unwired pin may have outlived its owner: nothing to part then.
  const bool closing = IsConnected() && FOwner && FOwner->ComponentState().Contains(csDestroying) &&
                       FOwner->ComponentState().Contains(csDesigning);
  DisconnectAll(closing);
  if (FRegistered) {
    RZUnregisterPin(this);
    FRegistered = false;
  }
  // Deliveries into this pin and sends from it on this thread are ours (their
  // marks go now); the others must end before the memory goes.
  bool receiving = false, sending = false;
  for (TFrame* f = GFrames.Top; f; f = f->Prev) {
    if (f->Receiver == this && !f->ReceiverFreed) {
      f->ReceiverFreed = true;
      f->ReceiverMark->store(0, std::memory_order_release);
      receiving = true;
    }
    if (f->Sender == this && !f->SenderFreed) {
      f->SenderFreed = true;
      if (f->SenderMark) {
        f->SenderMark->store(0, std::memory_order_release);
        sending = true;
      }
    }
  }
  WaitUntilUnmarked(this);
  // Freed by a handler of its own delivery: the handler and the lock it runs
  // under are in use up the stack.
  if (receiving || sending) {
    TThreadFrames& t = GFrames;
    if (!t.LeftOvers) t.LeftOvers = new std::vector<TLeftOver>;
    TLeftOver left;
    if (receiving) left = {std::move(FHandler), std::move(FOwnerLock), std::move(FInputOwnerLock)};
    if (sending) {
      // The routes' handlers may be running up the stack: the lists stay until the outermost frame ends.
      std::lock_guard guard(FDataLock);
      if (TRouteList* list = FRoutes.exchange(nullptr, std::memory_order_relaxed)) {
        list->Retired = FRetiredRoutes;
        FRetiredRoutes = list;
      }
      left.Routes = {std::exchange(FRetiredRoutes, nullptr), &FreeRouteLists};
    }
    t.LeftOvers->push_back(std::move(left));
  }
}

bool TRZBasicPin::InOwnArrival() const { return OwnArrival(this); }

HRESULT TRZBasicPin::QueryInterface(const TGUID& IID, void** Obj) {
  if (TRZObject::QueryInterface(IID, Obj) == S_OK) return S_OK;
  if (HasType(IID)) {
    *Obj = static_cast<IRZDataStream*>(this);
    _AddRef();
    return S_OK;
  }
  *Obj = nullptr;
  return E_NOINTERFACE;
}

// ---------------------------------------------------------------------------
// Stored wires

namespace {

const char* const StateRenamePrefix = "State:";

// ALinkName with the reader's rename of its first component applied.
String RenamedLinkName(const String& ALinkName, const TRenameMap& ARenames) {
  if (ALinkName.find(':') != String::npos) return ALinkName; // another root's pin
  const size_t dot = ALinkName.find('.');
  if (dot == String::npos) return ALinkName;
  const size_t at = ARenames.Find(ALinkName.substr(0, dot));
  return at == TRenameMap::npos ? ALinkName : ARenames[at].second + ALinkName.substr(dot);
}

TRZBasicStateDispatcher* LiveDispatcher(const String& AName) {
  for (int32_t i = 0; i < RZStateDispatcherCount(); ++i)
    if (TRZBasicStateDispatcher* d = RZStateDispatcherAt(i))
      if (!d->IsPreviewDispatcher() && d->GetName() == AName) return d;
  return nullptr;
}

void JoinStoredState(TRZBasicPin* APin, const String& AStoredName, TRenameMap& ARenames) {
  const String key = StateRenamePrefix + AStoredName;
  const size_t at = ARenames.FindLast(key);
  const String name = at == TRenameMap::npos ? String() : ARenames[at].second;
  // Joined already (its component joins that group itself): that group is the one meant.
  for (int32_t i = 0; i < APin->GetStateDispatcherCount(); ++i)
    if (TRZBasicStateDispatcher* d = APin->GetStateDispatcher(i))
      if (d->GetName() == (name.empty() ? AStoredName : name)) {
        if (name.empty()) ARenames.emplace_back(key, AStoredName);
        return;
      }
  Ref<TRZBasicStateDispatcher> dispatcher;
  if (!name.empty()) {
    dispatcher = LiveDispatcher(name);
    if (!dispatcher) dispatcher = TRZBasicStateDispatcher::Create(name);
  } else {
    // A group of that name from before this read belongs to someone else.
    dispatcher = TRZBasicStateDispatcher::Create(LiveDispatcher(AStoredName) ? String() : AStoredName);
    ARenames.emplace_back(key, dispatcher->GetName());
  }
  APin->ConnectToState(dispatcher.Get());
}

} // namespace

void TRZBasicPin::GetStoredWires(IObjectArrayList* ASelectedObjects, std::vector<String>& ALinks,
                                 std::vector<String>& AStates) {
  ALinks.clear();
  AStates.clear();
  // With selected objects (a selection being copied) only the wires within
  // the selection are kept: a pasted copy never takes a sink away from a
  // component that was not copied, nor joins a group whose dispatcher was not.
  const bool copying = ASelectedObjects && ASelectedObjects->GetCount() > 0;
  auto listed = [ASelectedObjects](TObject* AObject) {
    for (int32_t i = 0; i < ASelectedObjects->GetCount(); ++i)
      if (ASelectedObjects->GetItem(i) == AObject) return true;
    return false;
  };
  if (copying) {
    auto selected = [&](TComponent* AComponent) {
      for (TComponent* c = AComponent; c; c = c->Owner())
        if (listed(c)) return true;
      return false;
    };
    if (GetPinType() == ptSource || GetPinType() == ptState) {
      TComponent* root = RZGetRootComponent(GetOwner());
      for (int32_t i = 0; i < GetConnectedCount(); ++i)
        if (TRZBasicPin* peer = GetConnectedPin(i); peer && selected(peer->GetOwner()))
          ALinks.push_back(RZGetPinLinkName(peer, root));
    }
  } else {
    ALinks = RZGetPinLinkNames(this);
  }
  for (int32_t i = 0; i < GetStateDispatcherCount(); ++i)
    if (TRZBasicStateDispatcher* d = GetStateDispatcher(i))
      if (!d->IsPreviewDispatcher() && (!copying || listed(d))) AStates.push_back(d->GetName());
}

void TRZBasicPin::SerializationWrite(IWriter* AWriter, TSerializeOptions, IObjectArrayList* ASelectedObjects) {
  std::vector<String> links, states;
  GetStoredWires(ASelectedObjects, links, states);
  if (!links.empty())
    AWriter->WriteArray("Links", [&](IArrayWriter* A) {
      for (const String& link : links) A->AddString(link);
    });
  if (!states.empty())
    AWriter->WriteArray("States", [&](IArrayWriter* A) {
      for (const String& state : states) A->AddString(state);
    });
}

namespace {

// The pin a name with an empty pin part ("Component.") stands for, seen from
// APin: the first registered pin of that component, outside pin lists, that
// APin can be joined to (nullptr: none, or the component is not there yet).
Ref<TRZBasicPin> PinOfUnnamedLink(TRZBasicPin* APin, const String& ALinkName) {
  TComponent* root = RZGetRootComponent(APin->GetOwner());
  std::vector<Ref<TRZBasicPin>> candidates;
  RZGlobalLock();
  try {
    for (int32_t i = 0; i < RZGetPinCount(); ++i) {
      TRZBasicPin* p = RZGetPin(i);
      if (p == APin || !p->GetOwner() || p->IsPreviewPin() || p->GetOwnerPinList()) continue;
      if (SameText(RZGetPinLinkName(p, root), ALinkName + p->GetName())) candidates.emplace_back(p);
    }
  } catch (...) {
    RZGlobalUnlock();
    throw;
  }
  RZGlobalUnlock();
  for (const Ref<TRZBasicPin>& p : candidates)
    if (APin->IsConnectedTo(p.Get()) || APin->CanConnectTo(p.Get())) return p;
  return nullptr;
}

} // namespace

void TRZBasicPin::SerializationRead(IReader* AReader) {
  std::vector<String> links, states;
  AReader->ReadArray({"Links"}, [&](IArrayReader* A) {
    while (A->HasMore()) links.push_back(A->ReadString());
  });
  AReader->ReadArray({"States"}, [&](IArrayReader* A) {
    while (A->HasMore()) states.push_back(A->ReadString());
  });
  for (const String& link : links) {
    String name = RenamedLinkName(link, AReader->RenameMap());
    TRZBasicPin* peer = nullptr;
    Ref<TRZBasicPin> unnamed;
    if (!name.empty() && name.back() == '.') {
      unnamed = PinOfUnnamedLink(this, name);
      peer = unnamed.Get();
    } else {
      peer = RZFindPinByLinkName(name, RZGetRootComponent(GetOwner()));
    }
    // A far pin the reading's link scope refuses (one a paste did not make) is never joined.
    if (peer && !RZLinkPeerAllowed(peer)) continue;
    // A single sink already joined to another pin keeps its wire (a pasted source never takes it).
    if (peer && peer != this && peer->GetPinType() == ptSink && peer->IsConnected() && !peer->IsConnectedTo(this))
      continue;
    if (unnamed) {
      if (!IsConnectedTo(peer)) Connect(peer);
      continue;
    }
    RZLinkPinByName(this, name);
  }
  for (const String& state : states) JoinStoredState(this, state, AReader->RenameMap());
}

// ---------------------------------------------------------------------------
// Types

void TRZBasicPin::AddType(const TGUID& AID, const TRZNotifyEvent& AHandler) {
  std::lock_guard guard(FDataLock);
  for (TTypeEntry& t : FTypes)
    if (t.ID == AID) {
      t.Handler = AHandler;
      return;
    }
  FTypes.push_back({AID, AHandler});
}

void TRZBasicPin::ClearTypes() {
  std::lock_guard guard(FDataLock);
  FTypes.clear();
}

void TRZBasicPin::PopulateTypes() {
  std::vector<TGUID> excluded;
  ForEachClassAttribute<RZExcludeStreamType>(ClassType(), [&](RZExcludeStreamType* a) {
    excluded.push_back(a->DataType());
    return true;
  });
  ForEachClassAttribute<RZDataTypeAttribute>(ClassType(), [&](RZDataTypeAttribute* a) {
    if (a->InheritsFrom(ClassOf<RZExcludeStreamType>())) return true;
    for (const TGUID& g : excluded)
      if (g == a->DataType()) return true;
    if (!HasType(a->DataType())) AddType(a->DataType());
    return true;
  });
}

int32_t TRZBasicPin::GetDataTypesCount() const {
  std::lock_guard guard(FDataLock);
  return static_cast<int32_t>(FTypes.size());
}

TGUID TRZBasicPin::GetDataType(int32_t AIndex) const {
  std::lock_guard guard(FDataLock);
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FTypes.size())) throw EArgumentOutOfRangeException();
  return FTypes[AIndex].ID;
}

bool TRZBasicPin::HasType(const TGUID& AID) const {
  std::lock_guard guard(FDataLock);
  for (const TTypeEntry& t : FTypes)
    if (t.ID == AID) return true;
  return false;
}

bool TRZBasicPin::SupportsType(const TGUID& AID) {
  // Asked of peers while delivering to them, on any thread: answered without
  // a counted reference where the pin's own query would answer (its class's
  // interfaces, its types). Such a reference can be the last one when the
  // owner lets the pin go meanwhile; its release would then free the pin on
  // the delivering thread, under the delivery, and the owner's release, no
  // longer the last, would not wait for the delivery to end.
  if (AID == ObjCastGUID || ClassType()->FindInterface(AID) || HasType(AID)) return true;
  // What a derived query adds.
  void* p = nullptr;
  if (QueryInterface(AID, &p) != S_OK) return false;
  static_cast<IInterface*>(p)->_Release();
  return true;
}

TRZNotifyEvent TRZBasicPin::HandlerFor(const TGUID& AID) const {
  std::lock_guard guard(FDataLock);
  for (const TTypeEntry& t : FTypes)
    if (t.ID == AID) return t.Handler;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Connections: what the user sees

int32_t TRZBasicPin::ConnectionCount() const { return FConnectionCount.load(std::memory_order_acquire); }

bool TRZBasicPin::IsConnected() const { return ConnectionCount() > 0; }

int32_t TRZBasicPin::GetConnectedCount() const {
  std::lock_guard guard(FDataLock);
  int32_t n = 0;
  for (const TConnection& c : FConnections)
    if (!c.Dispatcher) ++n;
  return n;
}

const TRZBasicPin::TConnection* TRZBasicPin::VisibleEntry(int32_t AIndex) const {
  if (AIndex >= 0)
    for (const TConnection& c : FConnections)
      if (!c.Dispatcher && AIndex-- == 0) return &c;
  throw EArgumentOutOfRangeException();
}

TRZBasicPin* TRZBasicPin::GetConnectedPin(int32_t AIndex) const {
  std::lock_guard guard(FDataLock);
  return VisibleEntry(AIndex)->Logical;
}

TGUID TRZBasicPin::GetConnectedType(int32_t AIndex) const {
  std::lock_guard guard(FDataLock);
  return VisibleEntry(AIndex)->DataType;
}

bool TRZBasicPin::FindEntry(const TRZBasicPin* ALogical, TConnection* AOut) const {
  std::lock_guard guard(FDataLock);
  for (const TConnection& c : FConnections)
    if (c.Logical == ALogical) {
      if (AOut) *AOut = c;
      return true;
    }
  return false;
}

bool TRZBasicPin::IsConnectedTo(const TRZBasicPin* APin) const { return APin && FindEntry(APin, nullptr); }

bool TRZBasicPin::IsConnectedByConverterTo(const TRZBasicPin* APin) const { return GetConverter(APin) != nullptr; }

TRZFormatConverter* TRZBasicPin::GetConverter(const TRZBasicPin* APin) const {
  std::lock_guard guard(FDataLock);
  for (const TConnection& c : FConnections)
    if (c.Logical == APin) return c.Converter.Get();
  return nullptr;
}

TGUID TRZBasicPin::GetConnectionID(const TRZBasicPin* APin) const {
  TConnection c;
  return APin && FindEntry(APin, &c) ? c.DataType : RZNULLID;
}

// ---------------------------------------------------------------------------
// Connecting

bool TRZBasicPin::Orient(TRZBasicPin* A, TRZBasicPin* B, TRZBasicPin*& ASource, TRZBasicPin*& ASink) {
  if (!A || !B || A == B) return false;
  const TRZPinType a = A->GetPinType(), b = B->GetPinType();
  auto takes = [](TRZPinType t) { return t == ptSink || t == ptMultiSink || t == ptState; };
  if ((a == ptSource || a == ptState) && takes(b)) {
    ASource = A;
    ASink = B;
    return true;
  }
  if (takes(a) && (b == ptSource || b == ptState)) {
    ASource = B;
    ASink = A;
    return true;
  }
  return false;
}

bool TRZBasicPin::PlanConnection(TRZBasicPin* ASource, TRZBasicPin* ASink, bool AUseConverters, TPlan& APlan) {
  std::vector<TGUID> types;
  {
    std::lock_guard guard(ASource->FDataLock);
    for (const TTypeEntry& t : ASource->FTypes) types.push_back(t.ID);
  }
  for (const TGUID& t : types)
    if (t != IRZWYUniversalStream::IID && ASink->SupportsType(t)) {
      APlan = {t, t, nullptr};
      return true;
    }
  if (AUseConverters)
    for (TClass cls : ConverterSnapshot()) {
      auto* a = GetClassAttribute<RZConvertDataTypeAttribute>(cls, true);
      if (!a) continue;
      for (const TGUID& t : types)
        if (t == a->From && ASink->SupportsType(a->To)) {
          APlan = {a->From, a->To, cls};
          return true;
        }
    }
  const TGUID u = IRZWYUniversalStream::IID;
  bool sourceHas = false;
  for (const TGUID& t : types) sourceHas = sourceHas || t == u;
  if (sourceHas && ASink->SupportsType(u) &&
      (types.size() == 1 || (ASink->GetDataTypesCount() == 1 && ASink->HasType(u)))) {
    APlan = {u, u, nullptr};
    return true;
  }
  return false;
}

bool TRZBasicPin::PlanByType(TRZBasicPin* ASource, TRZBasicPin* ASink, const TGUID& AID, TPlan& APlan) {
  if (!ASource->HasType(AID)) {
    // AID names the sink's end: a converter from one of the source's types.
    if (!ASink->SupportsType(AID)) return false;
    for (TClass cls : ConverterSnapshot()) {
      auto* a = GetClassAttribute<RZConvertDataTypeAttribute>(cls, true);
      if (a && a->To == AID && ASource->HasType(a->From)) {
        APlan = {a->From, AID, cls};
        return true;
      }
    }
    return false;
  }
  if (ASink->SupportsType(AID)) {
    APlan = {AID, AID, nullptr};
    return true;
  }
  for (TClass cls : ConverterSnapshot()) {
    auto* a = GetClassAttribute<RZConvertDataTypeAttribute>(cls, true);
    if (a && a->From == AID && ASink->SupportsType(a->To)) {
      APlan = {AID, a->To, cls};
      return true;
    }
  }
  return false;
}

bool TRZBasicPin::CanConnectTo(TRZBasicPin* APin, bool AUseConverters) {
  TRZBasicPin *src, *snk;
  if (!Orient(this, APin, src, snk) || src->IsConnectedTo(snk)) return false;
  if (src->MaxConnections() >= 0 && src->ConnectionCount() >= src->MaxConnections()) return false;
  if (!snk->ReplacesConnection() && snk->MaxConnections() >= 0 && snk->ConnectionCount() >= snk->MaxConnections())
    return false;
  TPlan plan;
  return PlanConnection(src, snk, AUseConverters, plan);
}

bool TRZBasicPin::CanConnectByType(const TGUID& AID, bool AUseConverters) {
  if (SupportsType(AID)) return true;
  if (!AUseConverters) return false;
  for (TClass cls : ConverterSnapshot()) {
    auto* a = GetClassAttribute<RZConvertDataTypeAttribute>(cls, true);
    if (!a) continue;
    if (IsSourceSide() ? (HasType(a->From) && a->To == AID) : (a->From == AID && SupportsType(a->To))) return true;
  }
  return false;
}

bool TRZBasicPin::Connect(TRZBasicPin* APin) {
  TRZBasicPin *src, *snk;
  if (!Orient(this, APin, src, snk)) return false;
  return snk->IntConnectSourcePin(src, RZNULLID);
}

bool TRZBasicPin::ConnectByType(TRZBasicPin* APin, const TGUID& AID) {
  TRZBasicPin *src, *snk;
  if (!Orient(this, APin, src, snk) || AID == RZNULLID) return false;
  return snk->IntConnectSourcePin(src, AID);
}

bool TRZBasicPin::IntConnectSourcePin(TRZBasicPin* ASourcePin, const TGUID& ADataType) {
  TPlan plan;
  const bool planned = ADataType == RZNULLID ? PlanConnection(ASourcePin, this, true, plan)
                                             : PlanByType(ASourcePin, this, ADataType, plan);
  return planned && DoConnect(ASourcePin, this, plan);
}

TRZNotifyEvent TRZBasicPin::SendingHandler(TRZBasicPin* AFrom, const TGUID& AType, bool AFromSource) {
  // A source without a handler of its own for the type uses the stream's default.
  TRZNotifyEvent h = AFrom->HandlerFor(AType);
  if (!h && AFromSource) h = RZGetDefaultHandler(AType);
  return h;
}

bool TRZBasicPin::SetDataTypeFor(TRZBasicPin* AOtherPin, const TGUID& ADataType) {
  TRZBasicPin *src, *snk;
  TConnection mine;
  if (!AOtherPin || !Orient(this, AOtherPin, src, snk) || !FindEntry(AOtherPin, &mine) || mine.Converter ||
      mine.Dispatcher)
    return false;
  if (mine.DataType == ADataType) return true;
  if (!src->HasType(ADataType) || !snk->SupportsType(ADataType)) return false;
  TRZNotifyEvent down = SendingHandler(src, ADataType, true), up = SendingHandler(snk, ADataType, false);
  std::lock_guard guard(StructureLock());
  for (auto [pin, peer, handler] : {std::tuple{src, snk, &down}, std::tuple{snk, src, &up}}) {
    std::lock_guard data(pin->FDataLock);
    for (TConnection& c : pin->FConnections)
      if (c.Logical == peer) {
        c.DataType = ADataType;
        c.Handler = *handler;
      }
    pin->PublishRoutes();
  }
  return true;
}

bool TRZBasicPin::ChainReconnect() {
  std::vector<TRZBasicPin*> peers;
  {
    std::lock_guard guard(FDataLock);
    for (const TConnection& c : FConnections)
      if (!c.Converter && !c.Dispatcher) peers.push_back(c.Logical);
  }
  Ref<TRZBasicPin> hold(this);
  bool all = true;
  for (TRZBasicPin* peer : peers) {
    TRZBasicPin *src, *snk;
    TPlan plan;
    TConnection entry;
    if (!FindEntry(peer, &entry) || !Orient(this, peer, src, snk)) continue;
    if (!PlanConnection(src, snk, false, plan) || plan.Converter) {
      all = false;
      continue;
    }
    if (plan.SourceType != entry.DataType && !snk->SetDataTypeFor(src, plan.SourceType)) all = false;
  }
  return all;
}

void TRZBasicPin::Join(TRZBasicPin* ASource, TRZBasicPin* ASink, TRZBasicPin* ALogicalSource,
                       TRZBasicPin* ALogicalSink, const TGUID& AType, const Ref<TRZFormatConverter>& AConverter) {
  static std::atomic<uint64_t> serial{0};
  TRZNotifyEvent sending = SendingHandler(ASource, AType, true);
  TRZNotifyEvent upstream = SendingHandler(ASink, AType, false);
  {
    std::lock_guard guard(ASource->FDataLock);
    ASource->FConnections.push_back({ASink, ALogicalSink, AType, sending, AConverter, ++serial, nullptr});
    ASource->PublishRoutes();
    ASource->FConnectionCount.store(static_cast<int32_t>(ASource->FConnections.size()), std::memory_order_release);
  }
  {
    std::lock_guard guard(ASink->FDataLock);
    ASink->FConnections.push_back({ASource, ALogicalSource, AType, upstream, AConverter, ++serial, nullptr});
    ASink->PublishRoutes();
    ASink->FConnectionCount.store(static_cast<int32_t>(ASink->FConnections.size()), std::memory_order_release);
  }
}

bool TRZBasicPin::DoConnect(TRZBasicPin* ASource, TRZBasicPin* ASink, const TPlan& APlan,
                            const Ref<TRZObject>& ADispatcher) {
  Ref<TRZBasicPin> holdSource(ASource), holdSink(ASink);
  auto full = [](const TRZBasicPin* APin) {
    return APin->MaxConnections() >= 0 && APin->ConnectionCount() >= APin->MaxConnections();
  };
  if (ASource->IsConnectedTo(ASink) || full(ASource)) return false;
  if (full(ASink) && !ASink->ReplacesConnection()) return false;
  Ref<TRZFormatConverter> converter;
  if (APlan.Converter) {
    // The converter's pins belong to the wire, not to the diagram.
    TRZPrivatePinScope hidden;
    converter = static_cast<TRZFormatConverter*>(APlan.Converter->CreateInstance<>());
    converter->FInputType = APlan.SourceType;
    converter->FOutputType = APlan.SinkType;
    // A type the converter's pins carry already keeps the handler they gave it.
    if (!converter->FInputPin->HasType(APlan.SourceType)) converter->FInputPin->AddType(APlan.SourceType);
    if (!converter->FOutputPin->HasType(APlan.SinkType)) converter->FOutputPin->AddType(APlan.SinkType);
  }
  for (;;) {
    if (full(ASink)) {
      // A single-source sink leaves its present source for the new one.
      // (Its upstream may be a state dispatcher's hub.)
      const bool outer = GFromConnect;
      GFromConnect = true;
      struct TRestore {
        bool Value;
        ~TRestore() { GFromConnect = Value; }
      } restore{outer};
      for (;;) {
        TRZBasicPin* old;
        {
          std::lock_guard guard(ASink->FDataLock);
          if (ASink->FConnections.empty()) break;
          old = ASink->FConnections.front().Logical;
        }
        if (!ASink->DisconnectFrom(old)) return false;
      }
    }
    // The limits again where the wire is made: another thread may have joined
    // either end meanwhile (a sink it joined is left again for this source).
    std::lock_guard guard(StructureLock());
    if (ASource->IsConnectedTo(ASink) || full(ASource)) return false;
    if (full(ASink)) {
      if (!ASink->ReplacesConnection()) return false;
      continue;
    }
    if (converter) {
      Join(ASource, converter->FInputPin.Get(), ASource, ASink, APlan.SourceType, converter);
      Join(converter->FOutputPin.Get(), ASink, ASource, ASink, APlan.SinkType, converter);
      // The converter's own pins see each other's far end as their peer.
    } else {
      Join(ASource, ASink, ASource, ASink, APlan.SourceType, nullptr);
      if (ADispatcher) {
        // The member's entry for the hub keeps the dispatcher alive.
        TRZBasicPin* member = ASource->GetPinType() == ptDispatcher ? ASink : ASource;
        std::lock_guard memberGuard(member->FDataLock);
        member->FConnections.back().Dispatcher = ADispatcher;
      }
    }
    break;
  }
  TRZBasicPin* sourceAfter = converter ? converter->FInputPin.Get() : ASink;
  TRZBasicPin* sinkAfter = converter ? converter->FOutputPin.Get() : ASource;
  ASource->IntConnect(ASink, APlan.SourceType);
  ASink->IntConnect(ASource, APlan.SinkType);
  ASource->IntConnectAfter(ASink, sourceAfter, APlan.SourceType);
  ASink->IntConnectAfter(ASource, sinkAfter, APlan.SinkType);
  if (ADispatcher) {
    // A pin joining a state dispatcher: reported with the dispatcher, never its hub.
    TRZBasicPin* member = ASource->GetPinType() == ptDispatcher ? ASink : ASource;
    if (member->FRegistered)
      RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->Connected(member, ADispatcher.Get()); });
  } else if (ASource->FRegistered && ASink->FRegistered) {
    RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->Connected(ASource, ASink); });
  }
  return true;
}

bool TRZBasicPin::RemoveEntry(const TRZBasicPin* ALogical, TConnection& ARemoved) {
  {
    std::lock_guard guard(FDataLock);
    auto it = FConnections.begin();
    while (it != FConnections.end() && it->Logical != ALogical) ++it;
    if (it == FConnections.end()) return false;
    ARemoved = std::move(*it);
    FConnections.erase(it);
    FConnectionCount.store(static_cast<int32_t>(FConnections.size()), std::memory_order_release);
    PublishRoutes();
  }
  // A walk that took the removed peer from the old list marks it before this
  // returns, so the peer's own wait sees it (the window holds no lock and
  // calls nothing: it ends within a few instructions unless preempted).
  while (IsBeingRead(this)) std::this_thread::yield();
  return true;
}

void TRZBasicPin::ReorderConnections(const std::vector<TRZBasicPin*>& AOrder) {
  std::lock_guard guard(FDataLock);
  auto rank = [&](const TConnection& C) {
    auto at = std::find(AOrder.begin(), AOrder.end(), C.Logical);
    return at - AOrder.begin();
  };
  std::vector<size_t> direct;
  for (size_t i = 0; i < FConnections.size(); ++i)
    if (!FConnections[i].Dispatcher) direct.push_back(i);
  std::vector<TConnection> sorted;
  sorted.reserve(direct.size());
  for (size_t i : direct) sorted.push_back(FConnections[i]);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const TConnection& A, const TConnection& B) { return rank(A) < rank(B); });
  bool moved = false;
  for (size_t k = 0; k < direct.size(); ++k)
    if (FConnections[direct[k]].Logical != sorted[k].Logical) {
      moved = true;
      FConnections[direct[k]] = std::move(sorted[k]);
    }
  if (moved) PublishRoutes();
}

void TRZBasicPin::PublishRoutes() {
  auto* list = new TRouteList;
  list->Routes.reserve(FConnections.size());
  for (const TConnection& c : FConnections) list->Routes.push_back({c.Peer, c.Logical, c.DataType, c.Handler, c.Serial});
  const bool sole = FConnections.size() == 1 && !FConnections[0].Converter && !FConnections[0].Dispatcher &&
                    FConnections[0].Peer == FConnections[0].Logical;
  FSolePeer.store(sole ? FConnections[0].Logical : nullptr, std::memory_order_release);
  if (TRouteList* old = FRoutes.exchange(list, std::memory_order_seq_cst)) {
    old->Retired = FRetiredRoutes;
    FRetiredRoutes = old;
    FHasRetired.store(true, std::memory_order_relaxed);
  }
  ReclaimRoutes(0);
}

void TRZBasicPin::ReclaimRoutes(int32_t AOwn) {
  // A walk marks its pin before it reads the list: with no other mark left
  // after the list was replaced, every later walk reads the new one.
  if (!FRetiredRoutes || CountMarks(this) != AOwn) return;
  FreeRouteLists(std::exchange(FRetiredRoutes, nullptr));
  FHasRetired.store(false, std::memory_order_relaxed);
}

bool TRZBasicPin::DisconnectFrom(TRZBasicPin* APin) { return Part(APin, false); }

bool TRZBasicPin::Part(TRZBasicPin* APin, bool ADesignFormClosing) {
  if (!APin || !IsConnectedTo(APin)) return false;
  Ref<TRZBasicPin> holdThis(this), holdOther(APin);
  const bool fromConnect = GFromConnect;
  // Reported from this pin's side; a state dispatcher's hub stands for its dispatcher.
  TRZBasicPin* near = GetPinType() == ptDispatcher ? APin : this;
  TRZBasicPin* far = near == this ? APin : this;
  TObject* farObject = far;
  Ref<TRZObject> dispatcher;
  bool report = near->FRegistered && far->FRegistered;
  if (!report && near->FRegistered && far->GetPinType() == ptDispatcher) {
    TConnection c;
    if (near->FindEntry(far, &c) && c.Dispatcher) {
      dispatcher = c.Dispatcher;
      farObject = dispatcher.Get();
      report = true;
    }
  }
  if (report) RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->Disconnecting(near, farObject, fromConnect); });
  BeforeDisconnect(APin);
  APin->BeforeDisconnect(this);
  IntDisconnect(APin, ADesignFormClosing);
  APin->IntDisconnect(this, ADesignFormClosing);
  TConnection mine, theirs;
  bool removed;
  {
    std::lock_guard guard(StructureLock());
    removed = RemoveEntry(APin, mine);
    APin->RemoveEntry(this, theirs);
    if (removed && mine.Converter) {
      TConnection dummy;
      TRZFormatConverter* c = mine.Converter.Get();
      TRZBasicPin* in = c->FInputPin.Get();
      TRZBasicPin* out = c->FOutputPin.Get();
      // The converter's pins list the far ends as their logical peers.
      while (in->FindEntry(this, nullptr) || in->FindEntry(APin, nullptr)) {
        if (!in->RemoveEntry(this, dummy)) in->RemoveEntry(APin, dummy);
      }
      while (out->FindEntry(this, nullptr) || out->FindEntry(APin, nullptr)) {
        if (!out->RemoveEntry(this, dummy)) out->RemoveEntry(APin, dummy);
      }
    }
  }
  if (report) RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->Disconnected(near, fromConnect); });
  return removed;
}

void TRZBasicPin::Disconnect() { DisconnectAll(false); }

void TRZBasicPin::DisconnectAll(bool ADesignFormClosing) {
  for (;;) {
    TRZBasicPin* peer;
    {
      std::lock_guard guard(FDataLock);
      if (FConnections.empty()) return;
      peer = FConnections.front().Logical;
    }
    if (!Part(peer, ADesignFormClosing)) {
      // A peer that no longer lists us: drop our side alone.
      TConnection dummy;
      std::lock_guard guard(StructureLock());
      RemoveEntry(peer, dummy);
    }
  }
}

void TRZBasicPin::IntConnect(TRZBasicPin* AOtherPin, const TGUID&) {
  TRZPinEvent proc;
  {
    std::lock_guard guard(FDataLock);
    proc = FOnConnect;
  }
  (void)AOtherPin;
  if (proc) proc(this);
}

void TRZBasicPin::IntConnectAfter(TRZBasicPin*, TRZBasicPin*, const TGUID&) {}

void TRZBasicPin::BeforeDisconnect(TRZBasicPin*) {}

void TRZBasicPin::IntDisconnect(TRZBasicPin*, bool) {
  TRZPinEvent proc;
  {
    std::lock_guard guard(FDataLock);
    proc = FOnDisconnect;
  }
  if (proc) proc(this);
}

void TRZBasicPin::SetOnConnect(const TRZPinEvent& AProc) {
  std::lock_guard guard(FDataLock);
  FOnConnect = AProc;
}
void TRZBasicPin::SetOnDisconnect(const TRZPinEvent& AProc) {
  std::lock_guard guard(FDataLock);
  FOnDisconnect = AProc;
}
void TRZBasicPin::SetHandler(const TRZNotifyEvent& AHandler) { FHandler = AHandler; }

void TRZBasicPin::AddFunctionSource(TRZBasicPin* APin) {
  std::lock_guard guard(FDataLock);
  FFunctionSources.push_back(APin);
}
void TRZBasicPin::RemoveFunctionSource(TRZBasicPin* APin) {
  std::lock_guard guard(FDataLock);
  std::erase(FFunctionSources, APin);
}
void TRZBasicPin::AddDataTypeSource(TRZBasicPin* APin) {
  std::lock_guard guard(FDataLock);
  if (std::find(FDataTypeSources.begin(), FDataTypeSources.end(), APin) == FDataTypeSources.end())
    FDataTypeSources.push_back(APin);
}
void TRZBasicPin::RemoveDataTypeSource(TRZBasicPin* APin) {
  std::lock_guard guard(FDataLock);
  std::erase(FDataTypeSources, APin);
}
std::vector<TRZBasicPin*> TRZBasicPin::FunctionSources() const {
  std::lock_guard guard(FDataLock);
  return FFunctionSources;
}
std::vector<TRZBasicPin*> TRZBasicPin::DataTypeSources() const {
  std::lock_guard guard(FDataLock);
  return FDataTypeSources;
}

String TRZBasicPin::GetFullName(bool AFull) const {
  String name = FName;
  if (TRZBasicPinList* list = GetOwnerPinList())
    if (!list->GetListName().empty()) name = list->GetListName() + "." + name;
  if (!FOwner) return name;
  String owner = AFull ? FOwner->GetNamePath() : FOwner->Name();
  return owner.empty() ? name : owner + "." + name;
}

Ref<IRZPinImage> TRZBasicPin::GetImage() {
  TGUID type = RZNULLID;
  {
    std::lock_guard guard(FDataLock);
    if (!FConnections.empty()) type = FConnections.front().DataType;
    else
      for (const TTypeEntry& t : FTypes)
        if (t.ID != IRZWYUniversalStream::IID) {
          type = t.ID;
          break;
        }
    if (type == RZNULLID && !FTypes.empty()) type = FTypes.front().ID;
  }
  if (type == RZNULLID) return nullptr;
  const String name = RZGetStreamTypeNameFromID(type);
  return name.empty() ? nullptr : IntGetPNGResImageByName(UpperCase(name));
}

Ref<IRZPinImage> TRZBasicPin::IntGetPNGResImageByName(const String& AName) { return RZGetPinImage(AName); }

String TRZBasicPin::MakeShortName() {
  String n = FName;
  if (n.size() > 3 && n.compare(n.size() - 3, 3, "Pin") == 0) n.resize(n.size() - 3);
  return n;
}

// ---------------------------------------------------------------------------
// Delivery

// Inlined into Walk, its only caller: AFrame is the walk's.
[[gnu::always_inline]] inline TRZNotifyResult TRZBasicPin::Deliver(const TRoute& AEntry,
                                                                   const Ref<IRZNotifyOperation>& AOperation,
                                                                   TRZNotifyState AState, void* AFrame) {
  TFrame& frame = *static_cast<TFrame*>(AFrame);
  TRZBasicPin* peer = AEntry.Peer;
  frame.Receiver = peer;
  frame.ReceiverFreed = false;
  frame.ReceiverMark->store(MarkOf(peer), std::memory_order_release);
  // The peer is marked: the walk has done reading.
  frame.SenderMark->store(MarkOf(this), std::memory_order_release);
  struct TDone {
    TFrame& Frame;
    ~TDone() {
      Frame.ReceiverMark->store(0, std::memory_order_release);
      Frame.Receiver = nullptr;
      if (GMarkWaiters.load(std::memory_order_relaxed) > 0) [[unlikely]]
        WakeMarkWaiters();
    }
  } done{frame};
  if (AEntry.Handler)
    return AEntry.Handler(this, peer, static_cast<IRZDataStream*>(peer), AEntry.DataType, AOperation, AState);
  return peer->DispatchData(this, AEntry.DataType, AOperation, AState);
}

namespace {
// Start, stop and clock-needed operations pass each pin once per walk: the
// walk is the outermost one of its kind sent on this thread with everything it
// sends meanwhile, whatever operation objects the components make on the way.
// A wire from an output back to an input that passes them on (a generator
// clocking itself, through a filter or not, two clocking each other) so ends
// where it comes round, instead of recursing for ever.
class TOncePerWalk {
public:
  // AData: the sender tells that the operation is none of those.
  TOncePerWalk(const TRZBasicPin* APin, const Ref<IRZNotifyOperation>& AOperation, bool AData) {
    if (AData) return;
    const uintptr_t kind = KindOf(AOperation);
    if (kind == KindOther) return;
    FWalk = &Walks()[kind - KindStart];
    if (std::find(FWalk->Pins.begin(), FWalk->Pins.end(), APin) != FWalk->Pins.end()) {
      FWalk = nullptr;
      FRepeated = true;
      return;
    }
    FWalk->Pins.push_back(APin);
    ++FWalk->Depth;
  }
  ~TOncePerWalk() {
    if (FWalk && --FWalk->Depth == 0) FWalk->Pins.clear();
  }
  TOncePerWalk(const TOncePerWalk&) = delete;
  TOncePerWalk& operator=(const TOncePerWalk&) = delete;
  bool Repeated() const { return FRepeated; }

private:
  struct TWalk {
    int32_t Depth = 0;
    std::vector<const TRZBasicPin*> Pins;
  };
  // Whether an operation is a start, a stop, a clock-needed or none, by its class: every
  // walk asks, and a class's ancestry never changes, so the answer is kept
  // per class in a small table shared by all threads (a class pointer with
  // the kind in its low bits; a slot another class took is asked again).
  // An unloaded package's classes are forgotten with it (ForgetKinds): a class
  // loaded later may take the same address.
  static constexpr uintptr_t KindOther = 1, KindStart = 2, KindStop = 3, KindClockNeeded = 4, KindMask = 7;
  static inline std::atomic<uintptr_t> Kinds[16];
  static void ForgetKinds(HMODULE) {
    for (std::atomic<uintptr_t>& slot : Kinds) slot.store(0, std::memory_order_relaxed);
  }
  struct TForgetOnUnload {
    TForgetOnUnload() { AddModuleUnloadProc(&ForgetKinds); }
    ~TForgetOnUnload() { RemoveModuleUnloadProc(&ForgetKinds); }
  };
  static uintptr_t KindOf(const Ref<IRZNotifyOperation>& AOperation) {
    if (!AOperation) return KindOther;
    static_assert(alignof(TClassInfo) > KindMask);
    static const TForgetOnUnload forget;
    const auto cls = reinterpret_cast<uintptr_t>(AOperation->GetInstance()->ClassType());
    std::atomic<uintptr_t>& slot = Kinds[(cls / alignof(TClassInfo)) % std::size(Kinds)];
    const uintptr_t known = slot.load(std::memory_order_relaxed);
    if ((known & ~KindMask) == cls) return known & KindMask;
    const uintptr_t kind = RZIsOperation<TRZStopOperation>(AOperation)          ? KindStop
                           : RZIsOperation<TRZStartOperation>(AOperation)       ? KindStart
                           : RZIsOperation<TRZClockNeededOperation>(AOperation) ? KindClockNeeded
                                                                                 : KindOther;
    slot.store(cls | kind, std::memory_order_relaxed);
    return kind;
  }
  // [0] starts, [1] stops, [2] clock-needed operations.
  static TWalk* Walks() {
    thread_local TWalk walks[3];
    return walks;
  }
  TWalk* FWalk = nullptr;
  bool FRepeated = false;
};
} // namespace

TRZNotifyResult TRZBasicPin::Walk(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState,
                                  const TRZBasicPin* AOnly, bool AData) {
  TOncePerWalk once(this, AOperation, AData);
  if (once.Repeated()) return false;
  TFrame self{this, nullptr, false, false, nullptr};
  // Marked (the lists this walk reads stay while it is), reading.
  TSendFrame push(self);
  struct TLeave {
    TFrame& Frame;
    ~TLeave() {
      // Still marked: the pin stays meanwhile.
      if (Frame.SenderFreed) return;
      TRZBasicPin* pin = Frame.Sender;
      if (pin->FHasRetired.load(std::memory_order_relaxed)) [[unlikely]] {
        std::lock_guard guard(pin->FDataLock);
        pin->ReclaimRoutes(1);
      }
    }
  } leave{self};
  TRZNotifyResult result = false;
  std::exception_ptr failure;
  const TRouteList* list = nullptr;
  size_t index = 0;
  uint64_t lastSerial = 0;
  for (bool first = true;; first = false) {
    if (!first) {
      // Past the end of an unchanged list: done.
      if (index >= list->Routes.size() && FRoutes.load(std::memory_order_acquire) == list) break;
      self.SenderMark->store(MarkOf(this, MarkReading), std::memory_order_seq_cst);
    }
    const TRouteList* now = FRoutes.load(std::memory_order_seq_cst);
    if (now != list && !first) {
      // The list changed during the last delivery: go on after the last pin served.
      index = 0;
      while (now && index < now->Routes.size() && now->Routes[index].Serial <= lastSerial) ++index;
    }
    list = now;
    const size_t size = list ? list->Routes.size() : 0;
    while (AOnly && index < size && list->Routes[index].Logical != AOnly) ++index;
    if (index >= size) {
      self.SenderMark->store(MarkOf(this), std::memory_order_release);
      break;
    }
    const TRoute& route = list->Routes[index];
    lastSerial = route.Serial;
    ++index;
    try {
      if (Deliver(route, AOperation, AState, &self)) result = true;
    } catch (...) {
      // The receivers after it still get the operation (a block, a stop);
      // the first failure then reaches the sender, later ones the hook.
      if (!failure) failure = std::current_exception();
      else ReportException(std::current_exception());
    }
    if (self.SenderFreed || AOnly) break;
  }
  if (failure) std::rethrow_exception(failure);
  return result;
}

TRZNotifyResult TRZBasicPin::Notify(const Ref<IRZNotifyOperation>& AOperation) { return Walk(AOperation, {}, nullptr); }

TRZNotifyResult TRZBasicPin::NotifyState(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  return Walk(AOperation, AState, nullptr);
}

TRZNotifyResult TRZBasicPin::NotifyPin(const Ref<IRZNotifyOperation>& AOperation, TRZBasicPin* APin,
                                       TRZNotifyState AState) {
  if (!APin) return false;
  return Walk(AOperation, AState, APin);
}

TRZNotifyResult TRZBasicPin::NotifyDataPin(const Ref<IRZNotifyOperation>& AOperation, TRZBasicPin* APin) {
  if (!APin) return false;
  return Walk(AOperation, {}, APin, true);
}

TRZNotifyResult TRZBasicPin::DispatchData(TRZBasicPin* AOtherPin, const TGUID& ADataType,
                                          const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  TRZBasicPin* from = (AOtherPin && AOtherPin != this) ? AOtherPin : CurrentSender();
  if (OwnArrival(this)) return IntDispatch(from, ADataType, AOperation, AState);
  // Called outside a delivery into this pin: it stands as one.
  TFrame frame{from, this, false, false, nullptr};
  TDeliveryFrame push(frame);
  return IntDispatch(from, ADataType, AOperation, AState);
}

namespace {
// The owner's handler AHandler of APin inside ALock's write section (empty
// lock: directly). The handler may free the pin: inside a delivery into it
// the handler and its lock outlive the delivery (see BeforeDestruction);
// elsewhere copies are called and held. It may free the owner too (a
// receiver of the owner's own send freeing it): the owner's memory stays
// until the handler has returned and the section has ended (TKeepAlive), so
// the owner's code after that send reads nothing freed.
// AOwnerKept: the caller keeps the owner alive across the call (a scope of its own).
template <bool AOwnerKept = false>
[[gnu::always_inline]] inline TRZNotifyResult HandleArrival(TRZBasicPin* APin, const TRZNotifyEvent& AHandler,
                                                            const Ref<IBasicLock>& ALock, TRZBasicPin* AFrom,
                                                            const TGUID& ADataType,
                                                            const Ref<IRZNotifyOperation>& AOperation,
                                                            TRZNotifyState AState) {
  if (!AHandler) return false;
  if constexpr (!AOwnerKept) {
    const TKeepAlive owner(APin->GetOwner());
    return HandleArrival<true>(APin, AHandler, ALock, AFrom, ADataType, AOperation, AState);
  }
  if (OwnArrival(APin)) {
    if (!ALock) return AHandler(APin, AFrom, AFrom, ADataType, AOperation, AState);
    TWriteHold hold(ALock.Get());
    if (!hold.Granted()) return false;
    return AHandler(APin, AFrom, AFrom, ADataType, AOperation, AState);
  }
  const TRZNotifyEvent handler(AHandler);
  if (!ALock) return handler(APin, AFrom, AFrom, ADataType, AOperation, AState);
  TWriteHold hold(ALock);
  if (!hold.Granted()) return false;
  return handler(APin, AFrom, AFrom, ADataType, AOperation, AState);
}
} // namespace

TRZNotifyResult TRZBasicPin::CallOwnerHandler(TRZBasicPin* AFrom, const TGUID& ADataType,
                                              const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  const Ref<IBasicLock>& lock = (IsSourceSide() && FInputOwnerLock) ? FInputOwnerLock : FOwnerLock;
  return HandleArrival(this, FHandler, lock, AFrom, ADataType, AOperation, AState);
}

TRZNotifyResult TRZBasicPin::IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType,
                                         const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  // Into a sink (every buffer's hop): its owner lock guards arrivals, so the
  // side is asked once.
  if (!IsSourceSide()) return HandleArrival(this, FHandler, FOwnerLock, AFrom, ADataType, AOperation, AState);
  if (GetPinType() == ptState) return CallOwnerHandler(AFrom, ADataType, AOperation, AState);
  // An owner being freed goes pin by pin: what comes up from downstream as its
  // outputs' wires part reaches neither its handler nor its inputs, which may
  // be gone already.
  if (FOwner && FOwner->ComponentState().Contains(csDestroying)) [[unlikely]]
    return false;
  // From downstream: the owner first, then the inputs this output derives
  // from, except those that ignore upstream (their owner passes it on itself).
  // They are told outside the lock, from a copy: on the stack for the usual
  // few, as every pump's walk up a chain passes here.
  constexpr size_t few = 8;
  TRZBasicPin* onStack[few];
  std::vector<TRZBasicPin*> more;
  std::span<TRZBasicPin* const> sources;
  {
    std::lock_guard guard(FDataLock);
    if (FFunctionSources.size() <= few) {
      std::copy(FFunctionSources.begin(), FFunctionSources.end(), onStack);
      sources = {onStack, FFunctionSources.size()};
    } else {
      more = FFunctionSources;
      sources = more;
    }
  }
  // The owner freed by its handler (or on the way up) takes these pins with
  // it once this delivery has left it; until then they stay, and the rest
  // of the way up is not taken. This scope keeps it across the handler too.
  const TKeepAlive owner(FOwner);
  TRZNotifyResult r = HandleArrival<true>(this, FHandler, FInputOwnerLock ? FInputOwnerLock : FOwnerLock, AFrom,
                                          ADataType, AOperation, AState);
  for (TRZBasicPin* p : sources) {
    if (owner.Freed()) break;
    if (!p->GetIgnoreUpstream() && p->Notify(AOperation)) r = true;
  }
  return r;
}

TRZNotifyResult TRZSourcePin::Stop() { return Notify(TRZStopOperation::Create()); }

TRZNotifyResult TRZBasicDispatchSourcePin::Notify(const Ref<IRZNotifyOperation>& AOperation) {
  // Values stream through here: the class tests are remembered for the last class seen.
  if (!AOperation) return false;
  const uintptr_t cls = reinterpret_cast<uintptr_t>(AOperation->GetInstance()->ClassType());
  uintptr_t kind = FKindCache.load(std::memory_order_relaxed);
  if ((kind & ~uintptr_t{3}) != cls) {
    kind = cls | (RZIsOperation<TRZStartOperation>(AOperation) ? 1 : 0) |
           (RZIsOperation<TRZStopOperation>(AOperation) ? 2 : 0);
    FKindCache.store(kind, std::memory_order_relaxed);
  }
  if (kind & 1) {
    std::lock_guard guard(DataMutex());
    FStartOperation = AOperation;
  } else if (kind & 2) {
    std::lock_guard guard(DataMutex());
    FStartOperation = nullptr;
  }
  return TRZSourcePin::Notify(AOperation);
}

Ref<IRZNotifyOperation> TRZBasicDispatchSourcePin::GetStartOperation() const {
  std::lock_guard guard(DataMutex());
  return FStartOperation;
}

TRZStreamPersistSourcePin::TRZStreamPersistSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                                     const TRZNotifyEvent& AHandler)
    : TRZDispatchSourcePin(AOwner, AOwnerLock, AHandler) {
  AddType(IRZStreamPersistStream::IID);
}

TRZNotifyResult TRZStreamPersistSourcePin::SubmitStream(TStream* AStream) {
  return Notify(TRZSuppliedStreamPersistOperation::Create(AStream));
}

// ---------------------------------------------------------------------------
// Converters

TRZFormatConverter::TRZFormatConverter() : FLock(TChangeNotifyLock::Create()) {}

TRZFormatConverter::TRZFormatConverter(TRZBasicPin* AInputPin, TRZBasicPin* AOutputPin)
    : FLock(TChangeNotifyLock::Create()) {
  SetPins(AInputPin, AOutputPin);
}

void TRZFormatConverter::SetPins(TRZBasicPin* AInputPin, TRZBasicPin* AOutputPin) {
  FInputPin = AInputPin;
  FOutputPin = AOutputPin;
}

TRZFormatConverter::~TRZFormatConverter() = default;

void TRZFormatConverter::BeforeDestruction() {
  TInterfacedObject::BeforeDestruction();
  // The pins go while the converter is whole: a delivery still running in
  // another thread ends before the handlers' object is taken apart. Each
  // pin's handler passes operations on through the other pin, so both stay
  // until no other thread is in either (unwired, no delivery can start
  // there again; one through the other pin runs within the wait for it).
  if (FInputPin) FInputPin->Disconnect();
  if (FOutputPin) FOutputPin->Disconnect();
  for (TRZBasicPin* pin : {FInputPin.Get(), FOutputPin.Get()})
    if (pin) WaitUntilUnmarked(pin, true);
  FInputPin = nullptr;
  FOutputPin = nullptr;
}

TRZBasicFormatConverter::TRZBasicFormatConverter() {
  TRZBasicPin* in = TRZDispatchSinkPin::Create(
      nullptr, FLock,
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID& ADataType,
             const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
        return DoDispatch(ADataType, AOperation, AState);
      });
  Ref<TRZBasicPin> holdIn(in);
  TRZBasicPin* out = TRZDispatchSourcePin::Create(
      nullptr, FLock,
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return SourceOperationEvent(AOperation, AState); });
  SetPins(in, out);
}

TRZNotifyResult TRZBasicFormatConverter::DoDispatch(const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
                                                    TRZNotifyState AState) {
  if (AState.Contains(nsQuery)) return false;
  return GetOutputPin()->NotifyState(AOperation, AState);
}

TRZNotifyResult TRZBasicFormatConverter::SourceOperationEvent(const Ref<IRZNotifyOperation>& AOperation,
                                                              TRZNotifyState AState) {
  if (AState.Contains(nsQuery)) return false;
  return GetInputPin()->NotifyState(AOperation, AState);
}

void RZRegisterTypeConverter(TClass AClass) {
  TConverterRegistry& r = Converters();
  std::lock_guard guard(r.Mutex);
  for (TClass c : r.Classes)
    if (c == AClass) return;
  r.Classes.push_back(AClass);
}

void RZRegisterTypeConverters(std::initializer_list<TClass> AClasses) {
  for (TClass c : AClasses) RZRegisterTypeConverter(c);
}

TClass RZGetConverter(const TGUID& AFrom, const TGUID& ATo) {
  for (TClass cls : ConverterSnapshot()) {
    auto* a = GetClassAttribute<RZConvertDataTypeAttribute>(cls, true);
    if (a && a->From == AFrom && a->To == ATo) return cls;
  }
  return nullptr;
}

} // namespace Korvane
