/*
 * Carries buffers, single values and images between connected pins as operation objects, and keeps
 * the process-wide registry that says how to create and measure a buffer for a stream type. A
 * source pin wraps its data in an operation and calls Notify; a handler, chosen by the
 * connection's data type, checks what the receiving side supports and dispatches the operation or
 * a converted value to it. What a pin class implements and declares comes from its published
 * attributes, read in AfterConstruction once the object is complete. A static object at load time
 * fills the registries for stream names, default handlers, buffer types and converters, and hooks
 * module unloading. The remaining code formats the numbers on scale ticks.
 */
#include "WYStreamTypes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "Korvane.Attributes.h"
#include "Korvane.Threads.h"
#include "System.Modules.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TKVBufferPair)
KV_CLASS_IMPL(TRZSuppliedBufferOperation)
KV_CLASS_IMPL(TRZInternalBufferOperation)
KV_CLASS_IMPL(TRZSuppliedBufferPairOperation)
KV_CLASS_IMPL(TRZStartSampleRateOperation)
KV_CLASS_IMPL(TRZStartSpectrumOperation)
KV_CLASS_IMPL(TRZStartIntensityOperation)
KV_CLASS_IMPL(TRZWYPauseOperation)
KV_CLASS_IMPL(TRZWYResumeOperation)
KV_CLASS_IMPL(TRZWYDurationTimeSuppliedStringOperation)
KV_CLASS_IMPL(TRZWYTimeSuppliedStringOperation)
KV_CLASS_IMPL(TRZWYSuppliedBasicMouseOperation)
KV_CLASS_IMPL(TRZWYSuppliedMouseEnterOperation)
KV_CLASS_IMPL(TRZWYSuppliedMouseLeaveOperation)
KV_CLASS_IMPL(TRZWYSuppliedMouseOperation)
KV_CLASS_IMPL(TRZWYSuppliedMouseMoveOperation)
KV_CLASS_IMPL(TRZWYSuppliedMouseWheelUpOperation)
KV_CLASS_IMPL(TRZWYSuppliedMouseWheelDownOperation)
KV_CLASS_IMPL(TRZWYSuppliedMouseButtonOperation)
KV_CLASS_IMPL(TRZWYSuppliedMouseButtonDownOperation)
KV_CLASS_IMPL(TRZWYSuppliedMouseButtonUpOperation)
KV_CLASS_IMPL(TWYRZStreamTypeEntry)
KV_CLASS_IMPL(WYRZImplementsStreamAttribute)

// ---------------------------------------------------------------------------
// Operations

namespace {
// The number of samples an operation announces along with its data. Missing data, or data that is
// no buffer, counts as one sample; an empty buffer counts as 0.
int32_t SampleCountOf(const Ref<IWYData>& AData) {
  if (!AData) return 1;
  // The four typed buffers, nearly every buffer sent, answer by their class:
  // their query gives the object itself as the buffer (no counted query).
  static const TClass typed[] = {ClassOf<TWYRealBuffer>(), ClassOf<TWYComplexBuffer>(), ClassOf<TWYIntegerBuffer>(),
                                 ClassOf<TWYBlockBuffer>()};
  TWYData* object = AData->GetInstance();
  const TClass cls = object->ClassType();
  // The comparison is for the exact class, which is what makes the static_cast valid. An object of
  // a derived class matches none of the four and takes the query below instead.
  for (TClass c : typed)
    if (cls == c) return static_cast<int32_t>(static_cast<TWYGenericBuffer*>(object)->GetSize());
  Ref<IWYDataBuffer> buffer = AData.Query<IWYDataBuffer>();
  return buffer ? static_cast<int32_t>(buffer->GetSize()) : 1;
}
// The pair is measured by its first buffer alone. A missing pair, an empty one, or one whose first
// buffer is nil counts as 1.
int32_t SampleCountOf(const Ref<IKVBufferPair>& APair) {
  if (!APair || APair->GetCount() == 0) return 1;
  Ref<IWYDataBuffer> first = APair->GetBuffer(0);
  return first ? static_cast<int32_t>(first->GetSize()) : 1;
}
} // namespace

TKVBufferPair::TKVBufferPair() : FList(TArrayList<Ref<IWYDataBuffer>>::Create()) {}

// The count is taken once, at construction. Code that puts another buffer into an existing
// operation has to set Count again, as SubmitBuffer does.
TRZSuppliedBufferOperation::TRZSuppliedBufferOperation(const Ref<IWYData>& ABuffer)
    : TRZTypedSuppliedOperation<Ref<IWYData>>(ABuffer, SampleCountOf(ABuffer)) {}

TRZSuppliedBufferPairOperation::TRZSuppliedBufferPairOperation(const Ref<IKVBufferPair>& APair)
    : TRZTypedSuppliedOperation<Ref<IKVBufferPair>>(APair, SampleCountOf(APair)) {}

// Asks through APin for a master pump. The operation carries both question and answer: it goes out
// with Notify, and afterwards MasterPump is read from that same object. APumpPin and AMasterPump
// change together, and only when the answer differs from the pump the caller passed in.
void GKVPinQueryPumpOperation(TRZBasicPin* APin, TRZBasicPin*& APumpPin, const Ref<IRZNotifyOperation>& APumpOperation,
                              TObject*& AMasterPump) {
  APin->Notify(APumpOperation);
  auto* request = RZOperationAs<TRZPumpRequestOperation>(APumpOperation);
  if (!request || request->MasterPump == AMasterPump) return;
  APumpPin = APin;
  AMasterPump = request->MasterPump;
}

// ---------------------------------------------------------------------------
// Stream-type registry

namespace {
// Entries stay in the order of registration, which is also the index order of WYRZGetStreamType.
// An ID appears once, because registering it again updates the entry found. Find is a plain scan
// that takes no lock itself, so the caller must hold Mutex while calling it and while using the
// pointer it returns.
struct TTypeRegistry {
  std::mutex Mutex;
  std::vector<TWYRZStreamTypeEntry*> Entries;
  TWYRZStreamTypeEntry* Find(const TGUID& AID) {
    for (TWYRZStreamTypeEntry* e : Entries)
      if (e->ID == AID) return e;
    return nullptr;
  }
};
// A local static is built on first use, so a registration made by a static initialiser elsewhere
// finds the registry ready whatever the initialisation order. As it is never destroyed, code
// running at process exit can still reach it.
TTypeRegistry& Types() {
  static TTypeRegistry* registry = new TTypeRegistry; // lives as long as the process
  return *registry;
}
// A copy of the entry for AID (functions nil when not registered).
bool FindType(const TGUID& AID, TWYRZStreamTypeEntry& AOut) {
  TTypeRegistry& r = Types();
  // The fields are copied out under the lock and the caller works on the copy. The create and
  // update functions therefore run with the mutex free and may use the registry themselves;
  // std::mutex is not recursive, so calling them under the lock would deadlock in that case. When
  // the ID is unknown, AOut is left untouched.
  std::lock_guard guard(r.Mutex);
  TWYRZStreamTypeEntry* e = r.Find(AID);
  if (!e) return false;
  AOut.ID = e->ID;
  AOut.SampleSize = e->SampleSize;
  AOut.CreateFunction = e->CreateFunction;
  AOut.UpdateFunction = e->UpdateFunction;
  return true;
}
} // namespace

// Adds a buffer type, or replaces the two functions of one already registered. In the second case
// the entry keeps its place in the list and its first sample size; ASampleSize is not looked at.
void WYRZRegisterStreamType(const TGUID& AID, int32_t ASampleSize, TWYRZCreateBufferFunction ABufferCreateFunc,
                            TWYRZUpdateBufferFunction ABufferUpdateFunc) {
  TTypeRegistry& r = Types();
  std::lock_guard guard(r.Mutex);
  if (TWYRZStreamTypeEntry* e = r.Find(AID)) {
    e->CreateFunction = ABufferCreateFunc;
    e->UpdateFunction = ABufferUpdateFunc;
    return;
  }
  auto* e = TWYRZStreamTypeEntry::Create();
  e->ID = AID;
  e->SampleSize = ASampleSize;
  e->CreateFunction = ABufferCreateFunc;
  e->UpdateFunction = ABufferUpdateFunc;
  // The registry owns the entry from here on. It is freed by GModuleUnloadProc when the module
  // holding one of its functions goes away.
  r.Entries.push_back(e);
}

// For types that need no update step: the entry gets the empty default function, so
// WYRZUpdateBuffer finds something to call and the buffer stays as it is.
void WYRZRegisterStreamType(const TGUID& AID, int32_t ASampleSize, TWYRZCreateBufferFunction ABufferCreateFunc) {
  WYRZRegisterStreamType(AID, ASampleSize, ABufferCreateFunc, &WYRZDefaultUpdateContainer);
}

// The lock is released on return, so the number is a snapshot: a registration or a module unload
// may change it before the caller uses it as a limit.
int32_t WYRZGetStreamTypesCount() {
  TTypeRegistry& r = Types();
  std::lock_guard guard(r.Mutex);
  return static_cast<int32_t>(r.Entries.size());
}

TGUID WYRZGetStreamType(int32_t AIndex) {
  TTypeRegistry& r = Types();
  std::lock_guard guard(r.Mutex);
  // Valid indexes run from 0 to the count minus 1. The check and the read happen under one lock,
  // so the list can't shrink between them.
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(r.Entries.size()))
    throw ERangeError(Format("Index out of range = %u", {AIndex}));
  return r.Entries[AIndex]->ID;
}

// Returns nil in three cases: the type is not registered, it has no create function, or that
// function gave no buffer. Callers have to test the result.
Ref<IWYDataBuffer> WYRZCreateBuffer(const TGUID& AID, int32_t ASize) {
  TWYRZStreamTypeEntry e;
  if (!FindType(AID, e) || !e.CreateFunction) return nullptr;
  TWYGenericBuffer* buffer = e.CreateFunction(ASize);
  return buffer ? buffer->GetDataBufferIntf() : nullptr;
}

// Bytes per sample as registered, for example 8 for IRZWYRealStream. An unknown type counts as 1,
// which leaves a maximum taken over several types unaffected.
int32_t WYRZGetSampleSize(const TGUID& AID) {
  TWYRZStreamTypeEntry e;
  return FindType(AID, e) ? e.SampleSize : 1;
}

// An unregistered type, or one without an update function, is passed over without an error.
void WYRZUpdateBuffer(const TGUID& AID, TWYGenericBuffer* ABuffer, const Ref<IRZNotifyOperation>& AOperation) {
  TWYRZStreamTypeEntry e;
  if (FindType(AID, e) && e.UpdateFunction) e.UpdateFunction(ABuffer, AOperation);
}

// The size is clamped while still signed. Cast directly, -1 would become 4294967295 samples; here
// it gives an empty buffer. The three functions below do the same for their own buffer classes.
TWYGenericBuffer* WYRZCreateChannelContainer(int32_t ASize) {
  return TWYBlockBuffer::Create(static_cast<uint32_t>(std::max(ASize, 0)));
}
TWYGenericBuffer* WYRZCreateRealContainer(int32_t ASize) {
  return TWYRealBuffer::Create(static_cast<uint32_t>(std::max(ASize, 0)));
}
TWYGenericBuffer* WYRZCreateIntegerContainer(int32_t ASize) {
  return TWYIntegerBuffer::Create(static_cast<uint32_t>(std::max(ASize, 0)));
}
TWYGenericBuffer* WYRZCreateComplexContainer(int32_t ASize) {
  return TWYComplexBuffer::Create(static_cast<uint32_t>(std::max(ASize, 0)));
}
// Both update functions are deliberately usable as fillers for the registry: they are called like
// others and leave buffer and operation alone.
void WYRZUpdateChannelContainer(TWYGenericBuffer*, const Ref<IRZNotifyOperation>&) {}
void WYRZDefaultUpdateContainer(TWYGenericBuffer*, const Ref<IRZNotifyOperation>&) {}

// Runs when a module is unloaded and drops the types whose create or update function lies in that
// module. If such an entry stayed, the next WYRZCreateBuffer or WYRZUpdateBuffer for it would call
// into code that is no longer mapped. One matching function is enough to remove the entry.
void GModuleUnloadProc(HMODULE AModule) {
  std::vector<TWYRZStreamTypeEntry*> gone;
  {
    TTypeRegistry& r = Types();
    std::lock_guard guard(r.Mutex);
    // The walk goes from the back so that erasing does not skip an entry. With A, B, C and B
    // erased at index 1, C moves down to 1, but it has been checked already and the loop goes on
    // with A at 0.
    for (size_t i = r.Entries.size(); i-- > 0;) {
      TWYRZStreamTypeEntry* e = r.Entries[i];
      const bool inModule =
          (e->CreateFunction && FindHInstance(reinterpret_cast<const void*>(e->CreateFunction)) == AModule) ||
          (e->UpdateFunction && FindHInstance(reinterpret_cast<const void*>(e->UpdateFunction)) == AModule);
      if (!inModule) continue;
      gone.push_back(e);
      r.Entries.erase(r.Entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // The entries are out of the list by now, so no other thread can find them, and freeing them
  // needs no lock.
  for (TWYRZStreamTypeEntry* e : gone) e->Free();
}

// ---------------------------------------------------------------------------
// Default channel handler

TRZNotifyResult DefaultWYChannelNotificationHandler(TRZBasicPin* APin, TRZBasicPin*, IRZDataStream* AHandler,
                                                    const TGUID& ADataTypeID, const Ref<IRZNotifyOperation>& AOperation,
                                                    TRZNotifyState AState) {
  // A query asks the sender for its current value. This handler keeps none, so it has nothing to
  // answer with.
  if (AState.Contains(nsQuery)) return false;
  // The divisors 8 and 4 equal the sample sizes registered below for real and integer buffers, so
  // the rate of a raw stream becomes a rate in samples: 8000 reaches a real sink as 1000 and an
  // integer sink as 2000. A sink that supports both gets the real rate. A new operation is created
  // because the original may still go to other sinks with its own rate.
  if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
    double divider = 0;
    if (RZSupportsStream(AHandler, IRZWYRealStream::IID)) divider = 8;
    else if (RZSupportsStream(AHandler, IRZWYIntegerStream::IID)) divider = 4;
    if (divider != 0)
      return AHandler->DispatchData(APin, ADataTypeID, TRZStartSampleRateOperation::Create(start->SampleRate / divider),
                                    AState);
  }
  // Other operations, and start rates for sinks that are neither real nor integer, go on unchanged
  // if the sink takes generic streams. Otherwise nothing is sent.
  if (RZSupportsStream(AHandler, IRZWYGenericStream::IID))
    return AHandler->DispatchData(APin, ADataTypeID, AOperation, AState);
  return false;
}

// ---------------------------------------------------------------------------
// Data pins

namespace detail {
// Collects the stream interfaces that the class publishes as implemented, for the pin's
// QueryInterface to look up. Clearing first makes a second call replace the list instead of
// extending it, and an interface named twice is kept once.
void TWYRZImplemented::Load(TClass AClass) {
  FStreams.clear();
  ForEachClassAttribute<WYRZImplementsStreamAttribute>(AClass, [&](WYRZImplementsStreamAttribute* a) {
    if (!Has(a->Stream())) FStreams.push_back(a->Stream());
    return true;
  });
  // The generic stream first: every delivery from a data source asks for it.
  auto generic = std::find(FStreams.begin(), FStreams.end(), IRZWYGenericStream::IID);
  // The rotation moves the generic stream to the front and keeps the others in order: Integer,
  // Real, Generic becomes Generic, Integer, Real.
  if (generic != FStreams.end()) std::rotate(FStreams.begin(), generic, generic + 1);
}

// Gives the pin the data types its class declares, minus those the class excludes. It takes two
// passes because an exclusion may come after the type it concerns, so the whole list of exclusions
// must be known before the first type is added.
void WYRZAddDeclaredTypes(TRZBasicPin* APin, TClass AClass, const TRZNotifyEvent& AHandler) {
  std::vector<TGUID> excluded;
  ForEachClassAttribute<RZExcludeStreamType>(AClass, [&](RZExcludeStreamType* a) {
    excluded.push_back(a->DataType());
    return true;
  });
  ForEachClassAttribute<RZDataTypeAttribute>(AClass, [&](RZDataTypeAttribute* a) {
    // An exclusion is itself a kind of data type attribute and turns up in this walk too. Without
    // this test the excluded type would be added by the very attribute that rules it out.
    if (a->InheritsFrom(ClassOf<RZExcludeStreamType>())) return true;
    for (const TGUID& g : excluded)
      if (g == a->DataType()) return true;
    // A type the constructor has already added keeps the handler it got there. This lets a pin
    // class give special handlers to some types and leave the rest to its attributes.
    if (!APin->HasType(a->DataType())) APin->AddType(a->DataType(), AHandler);
    return true;
  });
}
} // namespace detail

namespace {

// The short name of a data pin called APlain or ARaw: the text of its class's
// NameAttribute, "Raw" in front for ARaw; empty when neither applies.
String NamedPinShortName(TRZBasicPin* APin, const char* APlain, const char* ARaw) {
  // Only the two exact names count. A pin with another name, or a class without a NameAttribute,
  // yields an empty string, which tells the caller to use the inherited short name.
  const String& name = APin->GetName();
  const bool raw = name == ARaw;
  if (!raw && name != APlain) return String();
  auto* attr = static_cast<NameAttribute*>(GetClassAttribute(APin->ClassType(), ClassOf<NameAttribute>(), true));
  if (!attr) return String();
  // With the attribute text "Audio", a pin named OutputPin is shown as "Audio" and one named
  // RawOutputPin as "RawAudio".
  return raw ? "Raw" + attr->Name() : attr->Name();
}

} // namespace

String TWYRZSourcePin::MakeShortName() {
  String s = NamedPinShortName(this, "OutputPin", "RawOutputPin");
  return s.empty() ? TRZDispatchSourcePin::MakeShortName() : s;
}

String TWYRZSinkPin::MakeShortName() {
  String s = NamedPinShortName(this, "InputPin", "RawInputPin");
  return s.empty() ? TRZDispatchSinkPin::MakeShortName() : s;
}

String TWYRZMultiSinkPin::MakeShortName() {
  String s = NamedPinShortName(this, "InputPin", "RawInputPin");
  return s.empty() ? TRZDispatchMultiSinkPin::MakeShortName() : s;
}

namespace {
// The pin's stream interface for AIID when the class implements it.
bool AnswerImplemented(const detail::TWYRZImplemented& AImplements, TRZBasicPin* APin, const TGUID& AIID, void** Obj) {
  // Whichever listed interface is asked for, the caller gets the pin's IRZDataStream pointer, so
  // only the methods of IRZDataStream may be called through it. The reference added below belongs
  // to the caller, as usual for QueryInterface.
  if (!AImplements.Has(AIID)) return false;
  *Obj = static_cast<IRZDataStream*>(APin);
  APin->_AddRef();
  return true;
}

// The event is copied under the data lock and called by the caller after the lock is released. The
// handler may therefore set the event anew or use the pin without running into a lock its own
// caller holds.
TRZPinEvent ReadCallback(TRZBasicPin* APin, const TRZPinEvent& ACallback) {
  APin->LockData();
  TRZPinEvent proc = ACallback;
  APin->UnlockData();
  return proc;
}
} // namespace

KV_CLASS_IMPL(TWYRZSourcePin)
KV_PUBLISHED(TWYRZSourcePin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZWYGenericStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZWYUniversalStream::IID);
}

TWYRZSourcePin::TWYRZSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                               const Ref<IBasicLock>& AInputOwnerLock, bool ACanClock,
                               const TRZNotifyEvent& AOperationEvent, int32_t AMaxConnections,
                               const TRZPinEvent& AOnConnect, const TRZPinEvent& AOnDisconnect)
    : TRZDispatchSourcePin(AOwner, AOwnerLock, AOperationEvent, AMaxConnections), FOnConnect(AOnConnect),
      FOnDisconnect(AOnDisconnect) {
  // The lock is set only when the owner passes one, so that a nil argument does not overwrite what
  // the base class has set up.
  if (AInputOwnerLock) SetInputOwnerLock(AInputOwnerLock);
  if (ACanClock) AddType(IRZClockStream::IID, Handler(&TWYRZSourcePin::ClockNotification));
  AddType(IRZWYUniversalStream::IID, Handler(&TWYRZSourcePin::NotificationHandler));
}

// At this point the object is fully built, so ClassType() names the final class and the attributes
// of a derived pin count as well. The constructors have also run, which is why the types they
// added take precedence over the declared ones.
void TWYRZSourcePin::AfterConstruction() {
  FImplements.Load(ClassType());
  detail::WYRZAddDeclaredTypes(this, ClassType(), Handler(&TWYRZSourcePin::NotificationHandler));
  inherited::AfterConstruction();
}

// The published interfaces are tried first; the inherited lookup answers the rest.
HRESULT TWYRZSourcePin::QueryInterface(const TGUID& IID, void** Obj) {
  if (AnswerImplemented(FImplements, this, IID, Obj)) return S_OK;
  return inherited::QueryInterface(IID, Obj);
}

namespace {
// AValue back in ASlot, unless another sender put its own there meanwhile
// (then AValue goes).
template <class T> void PutBack(std::atomic<T*>& ASlot, std::unique_ptr<T>& AValue) {
  // The slot is filled only if it is still empty. On success it owns the object and the unique_ptr
  // lets go; on failure the unique_ptr keeps it and deletes it at the end of the caller's scope.
  // The release order pairs with the acquire of the exchange that takes the object out, so the
  // next sender sees what this one wrote to it.
  T* none = nullptr;
  if (ASlot.compare_exchange_strong(none, AValue.get(), std::memory_order_release, std::memory_order_relaxed))
    AValue.release();
}
} // namespace

// The operation SubmitBuffer sends in (nil or resting without a buffer
// between sends), and those still held downstream when it came back.
struct TWYRZSourcePin::TSubmitOperations {
  Ref<TRZSuppliedBufferOperation> Current;
  TWYSpares<TRZSuppliedBufferOperation> Spares;
};

namespace {
// The sends from source pins running on this thread, innermost first. A pin
// freed during its own send (a handler downstream freeing its owner) is
// marked here, and that send touches nothing of it afterwards.
class TSourceSend {
public:
  // Puts this send at the head of the thread's chain. The objects live on the stack and end in
  // reverse order, so the destructor only has to restore the previous head. They can't be copied,
  // since the chain holds their addresses.
  explicit TSourceSend(const TWYRZSourcePin* APin) : FPin(APin), FOuter(GSending) { GSending = this; }
  ~TSourceSend() { GSending = FOuter; }
  TSourceSend(const TSourceSend&) = delete;
  TSourceSend& operator=(const TSourceSend&) = delete;
  bool PinFreed() const { return FFreed; }
  // Goes through the whole chain, because a pin may be in it more than once: a handler downstream
  // can make the same pin send again before the first send has returned.
  static void Freeing(const TWYRZSourcePin* APin) {
    for (TSourceSend* s = GSending; s; s = s->FOuter)
      if (s->FPin == APin) s->FFreed = true;
  }

private:
  const TWYRZSourcePin* FPin;
  bool FFreed = false;
  TSourceSend* FOuter;
  // One chain per thread, so linking and walking it needs no lock.
  static thread_local TSourceSend* GSending;
};
thread_local TSourceSend* TSourceSend::GSending = nullptr;
} // namespace

// The marking comes first, so that sends of this pin further up the stack learn that it is gone.
// The slot may be empty here, as a send in progress has taken the operations out and deletes them
// itself.
TWYRZSourcePin::~TWYRZSourcePin() {
  TSourceSend::Freeing(this);
  delete FSubmitOperations.exchange(nullptr, std::memory_order_acquire);
}

// Must be called from within a catch block: the bare throw raises the current exception again in
// order to sort it by type, and without one it would end the program. EAbort is the silent
// exception and is dropped; others are reported.
void WYReportFailedSend() {
  try {
    throw;
  } catch (const EAbort&) {
  } catch (...) {
    ReportException(std::current_exception());
  }
}

// Sends one buffer to the connected pins, reusing the operation object of earlier sends instead of
// creating one per buffer. An exception from the delivery ends here: it is reported and the result
// is false.
TRZNotifyResult TWYRZSourcePin::SubmitBuffer(const Ref<IWYData>& ABuffer) {
  const TSourceSend send(this);
  try {
    // Taking the set out leaves nil in the slot, so this send has it alone. A second send at the
    // same time, from another thread or from a handler downstream, finds the slot empty and makes
    // a set of its own; PutBack later keeps one and drops the other.
    std::unique_ptr<TSubmitOperations> operations(FSubmitOperations.exchange(nullptr, std::memory_order_acquire));
    if (!operations) operations = std::make_unique<TSubmitOperations>();
    Ref<TRZSuppliedBufferOperation>& own = operations->Current;
    operations->Spares.Renew(own);
    // A reused operation still carries the values of its last trip, so the buffer, the count and
    // HandedTo all have to be set again. The constructor covers the first two for a new one.
    if (own) {
      own->Value = ABuffer;
      own->Count = SampleCountOf(ABuffer);
      own->HandedTo = nullptr;
    } else own = Ref<TRZSuppliedBufferOperation>(TRZSuppliedBufferOperation::Create(ABuffer));
    TRZNotifyResult result;
    {
      // Held by own all through the delivery: sent without a count of its own.
      const TRZLentOperation sent(own.Get());
      result = Notify(sent.Operation);
    }
    // Nobody kept it: it rests here without the buffer until the next one
    // (else it waits among the spares).
    operations->Spares.Sent(own, [](TRZSuppliedBufferOperation* ASpare) { ASpare->Value = nullptr; });
    // Freed meanwhile: the operations go with this send.
    if (send.PinFreed()) return result;
    // FSubmitOperations is a member of the pin, so this may only run after the check above. When
    // the pin is gone, the local unique_ptr deletes the set.
    PutBack(FSubmitOperations, operations);
    return result;
  } catch (...) {
    // The set was still held by the local pointer when the exception came, so it has been freed
    // and the slot is empty. The next send starts with a new set.
    WYReportFailedSend();
    return false;
  }
}

// Lets go of the buffers held by resting operations, so that a stopped pin does not keep large
// data alive. The set is taken out and put back as in SubmitBuffer; an empty slot means nothing
// was sent yet or a send has the set at the moment.
void TWYRZSourcePin::RestSubmitOperations() {
  std::unique_ptr<TSubmitOperations> operations(FSubmitOperations.exchange(nullptr, std::memory_order_acquire));
  if (!operations) return;
  operations->Spares.RestAll([](TRZSuppliedBufferOperation* ASpare) { ASpare->Value = nullptr; });
  PutBack(FSubmitOperations, operations);
}

TRZNotifyResult TWYRZSourcePin::Stop() {
  const TSourceSend send(this);
  const TRZNotifyResult result = Notify(TRZStopOperation::Create());
  // The stop itself may lead a handler to free the pin's owner. RestSubmitOperations uses members,
  // hence the test; result is a local and can be returned either way.
  if (!send.PinFreed()) RestSubmitOperations();
  return result;
}
// This and FileEndNoStop just send their operation. The set kept for SubmitBuffer is left as it
// is, unlike in Stop.
TRZNotifyResult TWYRZSourcePin::EndStop() { return Notify(TRZEndStopOperation::Create()); }
TRZNotifyResult TWYRZSourcePin::FileEndNoStop() { return Notify(TRZFileEndNoStopOperation::Create()); }

// Sinks that take generic streams, or accept anything, get the operation itself. For other sinks
// IntNotificationHandler decides, which is the place for a derived pin to convert the data.
TRZNotifyResult TWYRZSourcePin::NotificationHandler(WY_RZ_HANDLER_ARGS) {
  if (AState.Contains(nsQuery)) return false;
  if (RZSupportsStream(AHandler, IRZWYGenericStream::IID) || RZSupportsStream(AHandler, IRZAnyStream::IID))
    return AHandler->DispatchData(APin, ADataType, AOperation, AState);
  return IntNotificationHandler(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

// Clock sinks are told, but their result is dropped: the answer is false whether or not the sink
// took the operation.
TRZNotifyResult TWYRZSourcePin::ClockNotification(WY_RZ_HANDLER_ARGS) {
  (void)AOtherPin;
  if (RZSupportsStream(AHandler, IRZClockStream::IID)) AHandler->DispatchData(APin, ADataType, AOperation, AState);
  return false;
}

// The default for sinks without generic support: nothing is sent. TWYRZComboRealSourcePin
// overrides it to send single values.
TRZNotifyResult TWYRZSourcePin::IntNotificationHandler(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AOperation, (void)AState;
  return false;
}

void TWYRZSourcePin::IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) {
  inherited::IntConnect(AOtherPin, ADataType);
  // The inherited part comes first, so the handler finds the connection already made.
  if (TRZPinEvent proc = ReadCallback(this, FOnConnect)) proc(this);
}

void TWYRZSourcePin::IntConnectAfter(TRZBasicPin* AOtherPin, TRZBasicPin* ANotifyAfter, const TGUID& ADataType) {
  inherited::IntConnectAfter(AOtherPin, ANotifyAfter, ADataType);
  // A pin that joins while the stream is running has missed the start. The kept start operation,
  // if there is one, is sent to this pin alone, so the pins connected earlier don't see a second
  // start.
  if (Ref<IRZNotifyOperation> start = GetStartOperation()) NotifyPin(start, AOtherPin);
}

void TWYRZSourcePin::IntDisconnect(TRZBasicPin* AOtherPin, bool ADesignFormClosing) {
  // The stop has to go out before the inherited call takes the connection down; afterwards the
  // other pin could no longer be reached through it. Only the leaving pin is told.
  NotifyPin(TRZStopOperation::Create(), AOtherPin);
  inherited::IntDisconnect(AOtherPin, ADesignFormClosing);
}

KV_CLASS_IMPL(TWYRZClockableSourcePin)

KV_CLASS_IMPL(TWYRZSinkPin)
KV_PUBLISHED(TWYRZSinkPin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZWYGenericStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZWYUniversalStream::IID);
}

namespace {
// What the sink pins use to send towards their source. It holds no state, so one free function
// serves the single and the multi sink alike, both as a registered handler and behind their
// NotificationHandler methods.
TRZNotifyResult UpstreamHandler(WY_RZ_HANDLER_ARGS) {
  (void)AOtherPin;
  if (AState.Contains(nsQuery) || !RZSupportsStream(AHandler, IRZWYGenericStream::IID)) return false;
  return AHandler->DispatchData(APin, ADataType, AOperation, AState);
}
} // namespace

TWYRZSinkPin::TWYRZSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TRZNotifyEvent& AOperationEvent,
                           const TRZPinEvent& AOnConnect, const TRZPinEvent& AOnDisconnect)
    : TRZDispatchSinkPin(AOwner, AOwnerLock, AOperationEvent), FOnConnect(AOnConnect), FOnDisconnect(AOnDisconnect) {
  // This pin also sends against the direction of the data: MasterPump passes its operation to the
  // connected source through the handler added on the next line.
  SetIgnoreUpstream(false);
  AddType(IRZWYUniversalStream::IID, TRZNotifyEvent(&UpstreamHandler));
}

// The same two steps as in the source pin; here the declared types get the upstream handler, since
// what a sink sends goes to its source.
void TWYRZSinkPin::AfterConstruction() {
  FImplements.Load(ClassType());
  detail::WYRZAddDeclaredTypes(this, ClassType(), TRZNotifyEvent(&UpstreamHandler));
  inherited::AfterConstruction();
}

HRESULT TWYRZSinkPin::QueryInterface(const TGUID& IID, void** Obj) {
  if (AnswerImplemented(FImplements, this, IID, Obj)) return S_OK;
  return inherited::QueryInterface(IID, Obj);
}

TRZNotifyResult TWYRZSinkPin::MasterPump(TObject* ASender) { return Notify(TRZMasterPumpOperation::Create(ASender)); }

TRZNotifyResult TWYRZSinkPin::NotificationHandler(WY_RZ_HANDLER_ARGS) {
  return UpstreamHandler(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

void TWYRZSinkPin::IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) {
  inherited::IntConnect(AOtherPin, ADataType);
  if (TRZPinEvent proc = ReadCallback(this, FOnConnect)) proc(this);
}

// Chooses the data type when the caller leaves it open with RZNULLID. The source's types are tried
// in the source's own order, and the first that is both registered as a buffer type and supported
// here is taken. If the source lists Float, Real and IRZWYRealStream and this sink takes Float and
// IRZWYRealStream, the buffer type is chosen although Float comes first. Without a match, or with
// a type given, the inherited rule applies.
bool TWYRZSinkPin::IntConnectSourcePin(TRZBasicPin* ASourcePin, const TGUID& ADataType) {
  if (ADataType == RZNULLID && ASourcePin)
    for (int32_t i = 0, n = ASourcePin->GetDataTypesCount(); i < n; ++i) {
      const TGUID type = ASourcePin->GetDataType(i);
      bool buffer = false;
      // The scan over the registry stops at the first hit. Types absent from the registry, such as
      // the universal one, leave buffer false and are not preferred.
      for (int32_t k = 0, m = WYRZGetStreamTypesCount(); k < m && !buffer; ++k) buffer = WYRZGetStreamType(k) == type;
      if (buffer && SupportsType(type)) return inherited::IntConnectSourcePin(ASourcePin, type);
    }
  return inherited::IntConnectSourcePin(ASourcePin, ADataType);
}

void TWYRZSinkPin::BeforeDisconnect(TRZBasicPin* AOtherPin) {
  inherited::BeforeDisconnect(AOtherPin);
  if (TRZPinEvent proc = ReadCallback(this, FOnDisconnect)) proc(this);
}

KV_CLASS_IMPL(TWYRZMultiSinkPin)
KV_PUBLISHED(TWYRZMultiSinkPin) {
  // Publishing IRZAnyStream as well means that a source pin's NotificationHandler finds a taker
  // here even where it looks for that interface alone.
  Published.Attr<WYRZImplementsStreamAttribute>(IRZWYGenericStream::IID)
      .Attr<WYRZImplementsStreamAttribute>(IRZAnyStream::IID);
}

TWYRZMultiSinkPin::TWYRZMultiSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                     const TRZNotifyEvent& AOperationEvent)
    : TRZDispatchMultiSinkPin(AOwner, AOwnerLock, AOperationEvent) {
  SetIgnoreUpstream(false);
}

void TWYRZMultiSinkPin::AfterConstruction() {
  FImplements.Load(ClassType());
  detail::WYRZAddDeclaredTypes(this, ClassType(), TRZNotifyEvent(&UpstreamHandler));
  inherited::AfterConstruction();
}

HRESULT TWYRZMultiSinkPin::QueryInterface(const TGUID& IID, void** Obj) {
  if (AnswerImplemented(FImplements, this, IID, Obj)) return S_OK;
  return inherited::QueryInterface(IID, Obj);
}

TRZNotifyResult TWYRZMultiSinkPin::NotificationHandler(WY_RZ_HANDLER_ARGS) {
  return UpstreamHandler(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

KV_CLASS_IMPL(TWYRZUniversalSinkPin)
KV_PUBLISHED(TWYRZUniversalSinkPin) { Published.Attr<WYRZImplementsStreamAttribute>(IRZAnyStream::IID); }

HRESULT TWYRZUniversalSinkPin::QueryInterface(const TGUID& IID, void** Obj) {
  // The normal answer has precedence. Beyond it, a pin that is not yet connected claims to support
  // any core stream except the clock, so a source of whatever type can be joined to it. Once
  // connected it answers only for what it really publishes.
  if (inherited::QueryInterface(IID, Obj) == S_OK) return S_OK;
  if (IsConnected() || IID == IRZClockStream::IID || !RZGetStreamIsCoreInterface(IID)) return E_NOINTERFACE;
  *Obj = static_cast<IRZDataStream*>(this);
  _AddRef();
  return S_OK;
}

KV_CLASS_IMPL(TWYRZUniversalSourcePin)

// The typed pins: what each implements and declares.
#define WY_RZ_IMPL(Class) Attr<WYRZImplementsStreamAttribute>(Class::IID)
#define WY_RZ_DECL(Class) Attr<KVRZDataTypeAttribute>(Class::IID)

KV_CLASS_IMPL(TWYRZBinarySourcePin)
KV_PUBLISHED(TWYRZBinarySourcePin) { Published.WY_RZ_IMPL(IRZWYBinaryStream).WY_RZ_DECL(IRZWYBinaryStream); }
// In these blocks WY_RZ_IMPL names an interface that QueryInterface will answer for, and
// WY_RZ_DECL a data type offered when connecting. The two lists are independent, and a class may
// implement more than it declares.
KV_CLASS_IMPL(TWYRZIntegerSourcePin)
KV_PUBLISHED(TWYRZIntegerSourcePin) { Published.WY_RZ_IMPL(IRZWYIntegerStream).WY_RZ_DECL(IRZWYIntegerStream); }
KV_CLASS_IMPL(TWYRZPairedSourcePin)
KV_PUBLISHED(TWYRZPairedSourcePin) { Published.WY_RZ_IMPL(IRZWYPairedStream).WY_RZ_DECL(IRZWYPairedStream); }
KV_CLASS_IMPL(TWYRZComplexSourcePin)
KV_PUBLISHED(TWYRZComplexSourcePin) { Published.WY_RZ_IMPL(IRZWYComplexStream).WY_RZ_DECL(IRZWYComplexStream); }
KV_CLASS_IMPL(TWYRZIntegerRealComplexSourcePin)
KV_PUBLISHED(TWYRZIntegerRealComplexSourcePin) {
  Published.WY_RZ_IMPL(IRZWYIntegerStream)
      .WY_RZ_IMPL(IRZWYRealStream)
      .WY_RZ_IMPL(IRZWYComplexStream)
      .WY_RZ_DECL(IRZWYIntegerStream)
      .WY_RZ_DECL(IRZWYRealStream)
      .WY_RZ_DECL(IRZWYComplexStream);
}
KV_CLASS_IMPL(TWYRZIntegerRealComplexBinarySourcePin)
KV_PUBLISHED(TWYRZIntegerRealComplexBinarySourcePin) {
  Published.WY_RZ_IMPL(IRZWYBinaryStream)
      .WY_RZ_IMPL(IRZWYIntegerStream)
      .WY_RZ_IMPL(IRZWYRealStream)
      .WY_RZ_IMPL(IRZWYComplexStream)
      .WY_RZ_DECL(IRZWYIntegerStream)
      .WY_RZ_DECL(IRZWYRealStream)
      .WY_RZ_DECL(IRZWYComplexStream)
      .WY_RZ_DECL(IRZWYBinaryStream);
}
KV_CLASS_IMPL(TWYRZRealMatrixSourcePin)
KV_PUBLISHED(TWYRZRealMatrixSourcePin) {
  Published.WY_RZ_IMPL(IRZWYRealMatrixStream).WY_RZ_DECL(IRZWYRealMatrixStream);
}
KV_CLASS_IMPL(TWYRZUserControlSourcePin)
KV_PUBLISHED(TWYRZUserControlSourcePin) {
  Published.WY_RZ_IMPL(IRZWYUserControlStream).WY_RZ_DECL(IRZWYUserControlStream);
}

KV_CLASS_IMPL(TWYRZBinarySinkPin)
KV_PUBLISHED(TWYRZBinarySinkPin) { Published.WY_RZ_IMPL(IRZWYBinaryStream).WY_RZ_DECL(IRZWYBinaryStream); }
KV_CLASS_IMPL(TWYRZBinaryMultiSinkPin)
KV_PUBLISHED(TWYRZBinaryMultiSinkPin) { Published.WY_RZ_IMPL(IRZWYBinaryStream).WY_RZ_DECL(IRZWYBinaryStream); }
KV_CLASS_IMPL(TWYRZIntegerSinkPin)
KV_PUBLISHED(TWYRZIntegerSinkPin) { Published.WY_RZ_IMPL(IRZWYIntegerStream).WY_RZ_DECL(IRZWYIntegerStream); }
KV_CLASS_IMPL(TWYRZPairedSinkPin)
KV_PUBLISHED(TWYRZPairedSinkPin) { Published.WY_RZ_IMPL(IRZWYPairedStream).WY_RZ_DECL(IRZWYPairedStream); }
KV_CLASS_IMPL(TWYRZRealSinkPin)
KV_PUBLISHED(TWYRZRealSinkPin) { Published.WY_RZ_IMPL(IRZWYRealStream).WY_RZ_DECL(IRZWYRealStream); }
KV_CLASS_IMPL(TWYRZRealRangedSinkPin)
KV_PUBLISHED(TWYRZRealRangedSinkPin) { Published.WY_RZ_IMPL(IRZWYRealRangedStream); }
KV_CLASS_IMPL(TWYRZComboRealSinkPin)
KV_PUBLISHED(TWYRZComboRealSinkPin) {
  // This sink answers for double and float values alike. The real source pins ask for
  // IRZRealStream first, so when they send single values it receives doubles.
  Published.WY_RZ_IMPL(IRZWYRealStream)
      .WY_RZ_IMPL(IRZRealStream)
      .WY_RZ_IMPL(IRZFloatStream)
      .WY_RZ_DECL(IRZFloatStream)
      .WY_RZ_DECL(IRZRealStream);
}
KV_CLASS_IMPL(TWYRZComboRealIntSinkPin)
KV_PUBLISHED(TWYRZComboRealIntSinkPin) {
  Published.WY_RZ_IMPL(IRZWYRealStream)
      .WY_RZ_IMPL(IRZIntegerStream)
      .WY_RZ_IMPL(IRZWYIntegerStream)
      .WY_RZ_DECL(IRZWYIntegerStream)
      .WY_RZ_DECL(IRZIntegerStream);
}
KV_CLASS_IMPL(TWYRZComboRealIntMatrixSinkPin)
KV_PUBLISHED(TWYRZComboRealIntMatrixSinkPin) {
  Published.WY_RZ_IMPL(IRZWYRealStream).WY_RZ_IMPL(IRZWYRealMatrixStream).WY_RZ_DECL(IRZWYRealMatrixStream);
}
KV_CLASS_IMPL(TWYRZComboRealAndMatrixSinkPin)
KV_PUBLISHED(TWYRZComboRealAndMatrixSinkPin) {
  Published.WY_RZ_IMPL(IRZWYRealMatrixStream).WY_RZ_DECL(IRZWYRealMatrixStream);
}
KV_CLASS_IMPL(TWYRZComboRealIntComplexPairedSinkPin)
KV_PUBLISHED(TWYRZComboRealIntComplexPairedSinkPin) {
  // The real buffer and IRZRealComplexStream are implemented but not declared in this block: a
  // sender that asks for them gets an answer, while the types added from here for connecting are
  // the paired and the complex one.
  Published.WY_RZ_IMPL(IRZWYRealStream)
      .WY_RZ_IMPL(IRZRealComplexStream)
      .WY_RZ_IMPL(IRZWYPairedStream)
      .WY_RZ_IMPL(IRZWYComplexStream)
      .WY_RZ_DECL(IRZWYPairedStream)
      .WY_RZ_DECL(IRZWYComplexStream);
}
KV_CLASS_IMPL(TWYRZComplexSinkPin)
KV_PUBLISHED(TWYRZComplexSinkPin) { Published.WY_RZ_IMPL(IRZWYComplexStream).WY_RZ_DECL(IRZWYComplexStream); }
KV_CLASS_IMPL(TWYRZRealComplexSinkPin)
KV_PUBLISHED(TWYRZRealComplexSinkPin) {
  Published.WY_RZ_IMPL(IRZWYRealStream)
      .WY_RZ_IMPL(IRZWYComplexStream)
      .WY_RZ_DECL(IRZWYRealStream)
      .WY_RZ_DECL(IRZWYComplexStream);
}
KV_CLASS_IMPL(TWYRZIntegerRealComplexSinkPin)
KV_PUBLISHED(TWYRZIntegerRealComplexSinkPin) {
  Published.WY_RZ_IMPL(IRZWYIntegerStream)
      .WY_RZ_IMPL(IRZWYRealStream)
      .WY_RZ_IMPL(IRZWYComplexStream)
      .WY_RZ_DECL(IRZWYIntegerStream)
      .WY_RZ_DECL(IRZWYRealStream)
      .WY_RZ_DECL(IRZWYComplexStream);
}
KV_CLASS_IMPL(TWYRZIntegerRealComplexBinarySinkPin)
KV_PUBLISHED(TWYRZIntegerRealComplexBinarySinkPin) {
  Published.WY_RZ_IMPL(IRZWYBinaryStream)
      .WY_RZ_IMPL(IRZWYIntegerStream)
      .WY_RZ_IMPL(IRZWYRealStream)
      .WY_RZ_IMPL(IRZWYComplexStream)
      .WY_RZ_DECL(IRZWYIntegerStream)
      .WY_RZ_DECL(IRZWYRealStream)
      .WY_RZ_DECL(IRZWYComplexStream)
      .WY_RZ_DECL(IRZWYBinaryStream);
}
KV_CLASS_IMPL(TWYRZStringSinkPin)
KV_PUBLISHED(TWYRZStringSinkPin) { Published.WY_RZ_IMPL(IRZStringStream).WY_RZ_DECL(IRZStringStream); }
KV_CLASS_IMPL(TWYRZRealMatrixSinkPin)
KV_PUBLISHED(TWYRZRealMatrixSinkPin) {
  Published.WY_RZ_IMPL(IRZWYRealMatrixStream).WY_RZ_DECL(IRZWYRealMatrixStream);
}
KV_CLASS_IMPL(TWYRZUserControlSinkPin)
KV_PUBLISHED(TWYRZUserControlSinkPin) {
  Published.WY_RZ_IMPL(IRZWYUserControlStream).WY_RZ_DECL(IRZWYUserControlStream);
}
KV_CLASS_IMPL(TWYRZUserControlMultiSinkPin)
KV_PUBLISHED(TWYRZUserControlMultiSinkPin) {
  Published.WY_RZ_IMPL(IRZWYUserControlStream).WY_RZ_DECL(IRZWYUserControlStream);
}

// Paired source

TRZNotifyResult TWYRZPairedSourcePin::SubmitPair(const Ref<IKVBufferPair>& APair) {
  // As in SubmitBuffer, a failing delivery is reported and gives false instead of an exception. A
  // pair gets a new operation for every send.
  try {
    return Notify(TRZSuppliedBufferPairOperation::Create(APair));
  } catch (...) {
    WYReportFailedSend();
    return false;
  }
}

// Real source

KV_CLASS_IMPL(TWYRZRealSourcePin)
KV_PUBLISHED(TWYRZRealSourcePin) {
  // Float and Real are declared without being implemented here: the pin can be connected as a
  // source of single values, which its handler takes from the buffers.
  Published.WY_RZ_IMPL(IRZWYRealStream)
      .WY_RZ_DECL(IRZFloatStream)
      .WY_RZ_DECL(IRZRealStream)
      .WY_RZ_DECL(IRZWYRealStream);
}

TWYRZRealSourcePin::TWYRZRealSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                       const Ref<IBasicLock>& AInputOwnerLock, const TRZNotifyEvent& AOperationEvent,
                                       const TRZPinEvent& AOnConnect, const TRZPinEvent& AOnDisconnect)
    : TWYRZClockableSourcePin(AOwner, AOwnerLock, AInputOwnerLock, AOperationEvent, AOnConnect, AOnDisconnect) {
  // These two types get the handler that sends single values, the buffer type the one that sends
  // whole operations. Because they are added here, the declared types processed in
  // AfterConstruction leave these handlers in place.
  AddType(IRZFloatStream::IID, Handler(&TWYRZRealSourcePin::NotificationSingle));
  AddType(IRZRealStream::IID, Handler(&TWYRZRealSourcePin::NotificationSingle));
  AddType(IRZWYRealStream::IID, Handler(&TWYRZSourcePin::NotificationHandler));
}

TWYRZRealSourcePin::TWYRZRealSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                       const Ref<IBasicLock>& AInputOwnerLock, const TRZNotifyEvent& AOperationEvent,
                                       bool AUseFloat, const TRZPinEvent& AOnConnect, const TRZPinEvent& AOnDisconnect)
    : TWYRZClockableSourcePin(AOwner, AOwnerLock, AInputOwnerLock, AOperationEvent, AOnConnect, AOnDisconnect) {
  // The declared types first, as the base handler gives them.
  detail::WYRZAddDeclaredTypes(this, ClassOf<TWYRZRealSourcePin>(), Handler(&TWYRZSourcePin::NotificationHandler));
  // Without AUseFloat the Float and Real types have the base handler: a sink with generic support
  // gets the whole operation, and one that only takes single values gets nothing unless a derived
  // pin overrides IntNotificationHandler.
  if (AUseFloat) {
    AddType(IRZRealStream::IID, Handler(&TWYRZRealSourcePin::NotificationSingle));
    AddType(IRZFloatStream::IID, Handler(&TWYRZRealSourcePin::NotificationSingle));
  }
}

// Serves connections made for a single value: of every buffer only the last sample is sent, so
// {0.1, 0.2, 0.7} arrives as 0.7. Operations without a buffer, such as start and stop, are not
// passed on, and the sink's result is not returned.
TRZNotifyResult TWYRZRealSourcePin::NotificationSingle(WY_RZ_HANDLER_ARGS) {
  (void)AOtherPin;
  if (AState.Contains(nsQuery)) return false;
  auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!supplied || !supplied->Value) return false;
  Ref<IWYRealBuffer> buffer = supplied->Value.As<IWYRealBuffer>();
  const uint32_t size = buffer->GetSize();
  if (size == 0) return false;
  // The test for an empty buffer must come before this: the size is unsigned, and 0 - 1 would
  // index sample 4294967295.
  const double last = buffer->Read()[size - 1];
  // Double is preferred, so a sink that supports both types gets the value without loss. Only a
  // pure float sink gets the narrowed one.
  if (RZSupportsStream(AHandler, IRZRealStream::IID))
    AHandler->DispatchData(APin, ADataType, TRZTypedSuppliedOperation<double>::Create(last), AState);
  else if (RZSupportsStream(AHandler, IRZFloatStream::IID))
    AHandler->DispatchData(APin, ADataType, TRZTypedSuppliedOperation<float>::Create(static_cast<float>(last)),
                           AState);
  return false;
}

// Ranged real source

KV_CLASS_IMPL(TWYRZRealRangedSourcePin)
KV_PUBLISHED(TWYRZRealRangedSourcePin) { Published.WY_RZ_DECL(IRZWYRealRangedStream); }

// Sends as usual and then remembers the latest range operation, so that IntConnect can hand it to
// pins that join later. A stop clears it, and pins joining after that get no outdated range.
TRZNotifyResult TWYRZRealRangedSourcePin::Notify(const Ref<IRZNotifyOperation>& AOperation) {
  const TSourceSend send(this);
  TRZNotifyResult r = inherited::Notify(AOperation);
  // The delivery may have freed this pin. From here on members are used, the mutex included, so
  // nothing may be placed above this check that touches them.
  if (send.PinFreed()) return r;
  if (RZIsOperation<TRZTypedSuppliedRangeOperation<double>>(AOperation)) {
    std::lock_guard guard(DataMutex());
    FRangeOperation = AOperation;
  } else if (RZIsOperation<TRZStopOperation>(AOperation)) {
    std::lock_guard guard(DataMutex());
    FRangeOperation = nullptr;
  }
  return r;
}

void TWYRZRealRangedSourcePin::IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) {
  inherited::IntConnect(AOtherPin, ADataType);
  Ref<IRZNotifyOperation> range;
  {
    // The reference is copied under the mutex and sent after it is released. NotifyPin runs
    // foreign handlers, and one that makes this pin send a range would otherwise wait for a mutex
    // its own thread holds.
    std::lock_guard guard(DataMutex());
    range = FRangeOperation;
  }
  if (range) NotifyPin(range, AOtherPin);
}

// Combo real source

KV_CLASS_IMPL(TWYRZComboRealSourcePin)
KV_PUBLISHED(TWYRZComboRealSourcePin) {
  Published.WY_RZ_IMPL(IRZRealStream)
      .WY_RZ_IMPL(IRZFloatStream)
      .WY_RZ_DECL(IRZClockStream)
      .WY_RZ_DECL(IRZWYUniversalStream)
      .WY_RZ_DECL(IRZFloatStream)
      .WY_RZ_DECL(IRZRealStream)
      .WY_RZ_DECL(IRZWYRealStream);
}

TWYRZComboRealSourcePin::TWYRZComboRealSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                                 const Ref<IBasicLock>& AInputOwnerLock,
                                                 const TRZNotifyEvent& AOperationEvent, const TRZPinEvent& AOnConnect,
                                                 const TRZPinEvent& AOnDisconnect)
    : TWYRZRealSourcePin(AOwner, AOwnerLock, AInputOwnerLock, AOperationEvent, AOnConnect, AOnDisconnect) {
  // The base constructors have added Float and Real with the handler for single values. They are
  // cleared so that all types here go through NotificationHandler, which sends whole operations
  // where the sink allows it and leaves the rest to IntNotificationHandler.
  ClearTypes();
  AddType(IRZClockStream::IID, Handler(&TWYRZSourcePin::ClockNotification));
  const TRZNotifyEvent handler = Handler(&TWYRZSourcePin::NotificationHandler);
  AddType(IRZWYUniversalStream::IID, handler);
  AddType(IRZFloatStream::IID, handler);
  AddType(IRZRealStream::IID, handler);
  AddType(IRZWYRealStream::IID, handler);
}

// Sends one value in an operation of its own type. There is no catch here as in SubmitBuffer: an
// exception that leaves Notify reaches the caller.
TRZNotifyResult TWYRZComboRealSourcePin::SubmitFloat(float AValue) {
  return Notify(TRZTypedSuppliedOperation<float>::Create(AValue));
}
TRZNotifyResult TWYRZComboRealSourcePin::SubmitReal(double AValue) {
  return Notify(TRZTypedSuppliedOperation<double>::Create(AValue));
}

// Called by NotificationHandler for sinks with neither generic nor any-stream support, and never
// for a query. A buffer is reduced to its last sample, as double if the sink takes that and
// otherwise as float; other operations, such as start and stop, go on unchanged. Unlike
// NotificationSingle, it returns the sink's result.
TRZNotifyResult TWYRZComboRealSourcePin::IntNotificationHandler(WY_RZ_HANDLER_ARGS) {
  (void)AOtherPin;
  const bool toReal = RZSupportsStream(AHandler, IRZRealStream::IID);
  const bool toFloat = !toReal && RZSupportsStream(AHandler, IRZFloatStream::IID);
  if (!toReal && !toFloat) return false;
  if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    // An operation without data is dropped. It must not fall through to the last line, which would
    // hand a buffer operation to a sink that takes single values.
    if (!supplied->Value) return false;
    Ref<IWYRealBuffer> buffer = supplied->Value.As<IWYRealBuffer>();
    const uint32_t size = buffer->GetSize();
    if (size == 0) return false;
    const double last = buffer->Read()[size - 1];
    if (toReal) return AHandler->DispatchData(APin, ADataType, TRZTypedSuppliedOperation<double>::Create(last), AState);
    return AHandler->DispatchData(APin, ADataType,
                                  TRZTypedSuppliedOperation<float>::Create(static_cast<float>(last)), AState);
  }
  return AHandler->DispatchData(APin, ADataType, AOperation, AState);
}

// Channel source

KV_CLASS_IMPL(TWYRZChannelSourcePin)
KV_PUBLISHED(TWYRZChannelSourcePin) {
  Published.WY_RZ_IMPL(IRZWYComplexStream)
      .WY_RZ_IMPL(IRZWYRealStream)
      .WY_RZ_IMPL(IRZWYIntegerStream)
      .WY_RZ_IMPL(IRZWYBinaryStream)
      .WY_RZ_DECL(IRZWYIntegerStream)
      .WY_RZ_DECL(IRZWYBinaryStream)
      .WY_RZ_DECL(IRZWYChannelStream)
      .WY_RZ_DECL(IRZWYComplexStream)
      .WY_RZ_DECL(IRZWYRealStream);
}

TWYRZChannelSourcePin::TWYRZChannelSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                             const Ref<IBasicLock>& AInputOwnerLock,
                                             const TRZNotifyEvent& AOperationEvent,
                                             const TWYDispatchEvent& ADispatchEvent)
    : TWYRZClockableSourcePin(AOwner, AOwnerLock, AInputOwnerLock, AOperationEvent), FDispatchEvent(ADispatchEvent) {
  const TRZNotifyEvent handler = Handler(&TWYRZChannelSourcePin::DispatchSend);
  // The five types share one handler, so a dispatch event set by the owner sees the sends for each
  // of them and can tell them apart by ADataType.
  for (const TGUID& g : {IRZWYIntegerStream::IID, IRZWYBinaryStream::IID, IRZWYChannelStream::IID,
                         IRZWYComplexStream::IID, IRZWYRealStream::IID})
    AddType(g, handler);
}

TRZNotifyResult TWYRZChannelSourcePin::DispatchSend(WY_RZ_HANDLER_ARGS) {
  // The owner's event replaces the default handling completely: it also receives queries, and its
  // result is the result of the send.
  if (FDispatchEvent) return FDispatchEvent(AHandler, ADataType, AState, AOperation);
  return DefaultWYChannelNotificationHandler(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

// The largest sample size among the types listed by the connected sinks, in bytes. With one sink
// for integer buffers (4) and one for complex buffers (16) the result is 16. Without sinks, or
// with unregistered types only, it is 1, so the result can be used as a divisor.
int32_t TWYRZChannelSourcePin::GetMaxSampleSize() {
  int32_t result = 1;
  for (int32_t i = 0, n = GetConnectedCount(); i < n; ++i) {
    TRZBasicPin* sink = GetConnectedPin(i);
    if (!sink || sink->GetPinType() != ptSink) continue;
    // A sink counts with everything it lists, not just the type it was connected with. A sink
    // listing real and complex buffers therefore counts as 16 even if it receives reals.
    for (int32_t t = 0, m = sink->GetDataTypesCount(); t < m; ++t)
      result = std::max(result, WYRZGetSampleSize(sink->GetDataType(t)));
  }
  return result;
}

// String source

KV_CLASS_IMPL(TWYRZStringSourcePin)
KV_PUBLISHED(TWYRZStringSourcePin) { Published.WY_RZ_IMPL(IRZStringStream).WY_RZ_DECL(IRZStringStream); }

TWYRZStringSourcePin::TWYRZStringSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                           const Ref<IBasicLock>& AInputOwnerLock,
                                           const TRZNotifyEvent& AOperationEvent, const TRZPinEvent& AOnConnect,
                                           const TRZPinEvent& AOnDisconnect)
    : TWYRZClockableSourcePin(AOwner, AOwnerLock, AInputOwnerLock, AOperationEvent, AOnConnect, AOnDisconnect) {
  AddType(IRZStringStream::IID, Handler(&TWYRZStringSourcePin::NotificationString));
}

TRZNotifyResult TWYRZStringSourcePin::NotificationString(WY_RZ_HANDLER_ARGS) {
  (void)AOtherPin;
  // Only data, start and stop operations go to a string sink; others and queries are ignored. The
  // result is false in either case.
  const bool passed = RZIsOperation<TRZSuppliedOperation>(AOperation) || RZIsOperation<TRZStartOperation>(AOperation) ||
                      RZIsOperation<TRZStopOperation>(AOperation);
  if (!AState.Contains(nsQuery) && passed && RZSupportsStream(AHandler, IRZStringStream::IID))
    AHandler->DispatchData(APin, ADataType, AOperation, AState);
  return false;
}

// Pass-through handlers

TRZNotifyEvent GRZPassTroughDispatch(TRZBasicPin* APin) {
  // The handler holds APin as a plain pointer, so the pin must live at least as long as the
  // handler is in use. Only the operation is passed on; the sender, type and state of the first
  // delivery play no part in the new one.
  return TRZNotifyEvent([APin](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                               const Ref<IRZNotifyOperation>& AOperation,
                               TRZNotifyState) { return APin->Notify(AOperation); });
}

TRZNotifyEvent GRZPassTroughDispatch(TRZBasicPin* APin, const TRZNotifyEvent& ANextDispatch) {
  return TRZNotifyEvent([APin, ANextDispatch](TRZBasicPin*, TRZBasicPin*, IRZDataStream* AHandler, const TGUID& ADataType,
                                              const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
    // The connection is tested at every call, so the path switches as APin is joined or released.
    // While it is unconnected, the next handler gets APin in place of both original pins.
    if (APin->IsConnected()) return APin->Notify(AOperation);
    return ANextDispatch(APin, APin, AHandler, ADataType, AOperation, AState);
  });
}

// ---------------------------------------------------------------------------
// Format converters

#define WY_RZ_CONVERTS(Class, From, To)                                                                            \
  KV_CLASS_IMPL(Class)                                                                                             \
  KV_PUBLISHED(Class) { Published.Attr<RZConvertDataTypeAttribute>(From::IID, To::IID); }

// Each line gives a converter class its source and target type. For the converter to be offered,
// the class must also be in the list passed to RZRegisterTypeConverters further down.
WY_RZ_CONVERTS(TWYRZIntToBinaryFormatConverter, IRZWYIntegerStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TWYRZRealToBinaryFormatConverter, IRZWYRealStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TWYRZComplexToBinaryFormatConverter, IRZWYComplexStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TWYRZIntToRealFormatConverter, IRZWYIntegerStream, IRZWYRealStream)
WY_RZ_CONVERTS(TWYRZRealToRealMatrixFormatConverter, IRZWYRealStream, IRZWYRealMatrixStream)
WY_RZ_CONVERTS(TRZRealListToRealBufferFormatConverter, IRZRealListStream, IRZWYRealStream)
WY_RZ_CONVERTS(TRZIntegerListToIntegerBufferFormatConverter, IRZIntegerListStream, IRZWYIntegerStream)
WY_RZ_CONVERTS(TRZFloatToBinaryFormatConverter, IRZFloatStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZRealToBinaryFormatConverter, IRZRealStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZIntegerToBinaryFormatConverter, IRZIntegerStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZInt64ToBinaryFormatConverter, IRZInt64Stream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZUnsignedToBinaryFormatConverter, IRZCardinalStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZUInt64ToBinaryFormatConverter, IRZUInt64Stream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZRealComplexToBinaryFormatConverter, IRZRealComplexStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZByteToBinaryFormatConverter, IRZByteStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZCharToBinaryFormatConverter, IRZCharStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZColorToBinaryFormatConverter, IRZColorStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZAlphaColorToBinaryFormatConverter, IRZAlphaColorStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZDateTimeToBinaryFormatConverter, IRZDateTimeStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZDateToBinaryFormatConverter, IRZDateStream, IRZWYBinaryStream)
WY_RZ_CONVERTS(TRZTimeToBinaryFormatConverter, IRZTimeStream, IRZWYBinaryStream)

// Converters 1 to 3: a block buffer of the buffer's bytes (shared when the
// data is a block buffer already).
Ref<IWYData> TWYRZIntToBinaryFormatConverter::Convert(const Ref<IWYData>& AData) {
  return TWYBlockBuffer::CreateUniversal(AData)->GetDataIntf();
}
Ref<IWYData> TWYRZRealToBinaryFormatConverter::Convert(const Ref<IWYData>& AData) {
  return TWYBlockBuffer::CreateUniversal(AData)->GetDataIntf();
}
Ref<IWYData> TWYRZComplexToBinaryFormatConverter::Convert(const Ref<IWYData>& AData) {
  return TWYBlockBuffer::CreateUniversal(AData)->GetDataIntf();
}
Ref<IWYData> TWYRZIntToRealFormatConverter::Convert(const Ref<IWYData>& AData) {
  // The converter is published for integer streams, so AData has to be an integer buffer. The
  // result is a new real buffer; the source is only read.
  Ref<IWYIntegerBuffer> ints = AData.As<IWYIntegerBuffer>();
  return TWYRealBuffer::CreateIntegerData(ints->Read(), ints->GetSize(), 1.0)->GetDataIntf();
}
Ref<IWYData> TWYRZRealToRealMatrixFormatConverter::Convert(const Ref<IWYData>& AData) {
  return TWYRealMatrixBuffer::CreateUniversal(AData)->GetDataIntf();
}

// ---------------------------------------------------------------------------
// Loading the unit

namespace {
// Does the unit's registrations in its constructor, which the static object below runs while the
// module is loaded, and takes back the unload hook in its destructor.
struct TWYStreamTypesRegistration {
  TWYStreamTypesRegistration() {
    RZRegisterStreams({{IRZWYBinaryStream::IID, "Binary"},
                       {IRZWYRealStream::IID, "Real Buffer"},
                       {IRZWYRealRangedStream::IID, "Real Ranged Buffer"},
                       {IRZWYIntegerStream::IID, "Integer Buffer"},
                       {IRZWYComplexStream::IID, "Complex Buffer"},
                       {IRZWYUniversalStream::IID, "Universal"},
                       {IRZWYChannelStream::IID, "Channel"},
                       {IRZWYPairedStream::IID, "Paired Buffer"},
                       {IRZWYRealMatrixStream::IID, "Real Matrix"},
                       {IRZWYUserControlStream::IID, "User Control"},
                       {IRZGDIPlusImageStream::IID, "GDI+ Image"}});
    const TRZNotifyEvent handler(&DefaultWYChannelNotificationHandler);
    // The universal, user control and image streams are named above but get no default handler
    // here; their pins bring their own.
    for (const TGUID& g : {IRZWYBinaryStream::IID, IRZWYRealStream::IID, IRZWYRealRangedStream::IID,
                           IRZWYIntegerStream::IID, IRZWYComplexStream::IID, IRZWYChannelStream::IID,
                           IRZWYPairedStream::IID, IRZWYRealMatrixStream::IID})
      RZRegisterDefaultHandler(g, handler);
    // The second argument is the size of one sample in bytes: 8 for a double, 4 for an integer, 16
    // for a complex number of two doubles, and 1 for raw bytes. The divisors in
    // DefaultWYChannelNotificationHandler rely on the values for real and integer, so they must be
    // changed together. Channel and binary streams share the block buffer.
    WYRZRegisterStreamType(IRZWYChannelStream::IID, 1, &WYRZCreateChannelContainer, &WYRZUpdateChannelContainer);
    WYRZRegisterStreamType(IRZWYBinaryStream::IID, 1, &WYRZCreateChannelContainer, &WYRZUpdateChannelContainer);
    WYRZRegisterStreamType(IRZWYRealStream::IID, 8, &WYRZCreateRealContainer, &WYRZUpdateChannelContainer);
    WYRZRegisterStreamType(IRZWYIntegerStream::IID, 4, &WYRZCreateIntegerContainer, &WYRZUpdateChannelContainer);
    WYRZRegisterStreamType(IRZWYComplexStream::IID, 16, &WYRZCreateComplexContainer, &WYRZUpdateChannelContainer);
    RZRegisterTypeConverters({ClassOf<TWYRZIntToBinaryFormatConverter>(),
                              ClassOf<TWYRZRealToBinaryFormatConverter>(),
                              ClassOf<TWYRZComplexToBinaryFormatConverter>(),
                              ClassOf<TWYRZIntToRealFormatConverter>(),
                              ClassOf<TWYRZRealToRealMatrixFormatConverter>(),
                              ClassOf<TRZRealListToRealBufferFormatConverter>(),
                              ClassOf<TRZIntegerListToIntegerBufferFormatConverter>(),
                              ClassOf<TRZFloatToBinaryFormatConverter>(),
                              ClassOf<TRZRealToBinaryFormatConverter>(),
                              ClassOf<TRZIntegerToBinaryFormatConverter>(),
                              ClassOf<TRZInt64ToBinaryFormatConverter>(),
                              ClassOf<TRZUnsignedToBinaryFormatConverter>(),
                              ClassOf<TRZUInt64ToBinaryFormatConverter>(),
                              ClassOf<TRZRealComplexToBinaryFormatConverter>(),
                              ClassOf<TRZByteToBinaryFormatConverter>(),
                              ClassOf<TRZCharToBinaryFormatConverter>(),
                              ClassOf<TRZColorToBinaryFormatConverter>(),
                              ClassOf<TRZAlphaColorToBinaryFormatConverter>(),
                              ClassOf<TRZDateTimeToBinaryFormatConverter>(),
                              ClassOf<TRZDateToBinaryFormatConverter>(),
                              ClassOf<TRZTimeToBinaryFormatConverter>()});
    AddModuleUnloadProc(&GModuleUnloadProc);
  }
  // The hook has to go before this code does, or a later module unload would call a function that
  // is no longer there.
  ~TWYStreamTypesRegistration() { RemoveModuleUnloadProc(&GModuleUnloadProc); }
};
const TWYStreamTypesRegistration GWYStreamTypesRegistration;
} // namespace

// ---------------------------------------------------------------------------
// Scale tick texts

int32_t WYGetDecimalPoints(double AMin, double AMax, int32_t APrecision, bool ASignificantOnly) {
  // Number of decimals for a scale from AMin to AMax so that about APrecision digits of the range
  // are shown. With ASignificantOnly the precision is returned as it is, without looking at the
  // range.
  if (ASignificantOnly) return APrecision;
  if (APrecision <= 0) return 0;
  const double Range = std::fabs(AMax - AMin);
  // A range past the largest double (or not a number) has no digits to count.
  if (!std::isfinite(Range)) return 0;
  int32_t D = 0;
  // The digits in front of the decimal point are taken off the precision. For a range of 250 and
  // precision 6, log10 is 2.39, so there are 3 such digits and 3 decimals remain. A range of 0 is
  // skipped, as its logarithm is not finite and could not be converted to an integer.
  if (Range != 0.0) D = APrecision - (static_cast<int32_t>(std::trunc(std::log10(Range))) + 1);
  // Below 1 one decimal is added: for a range of 0.05 and precision 3, log10 is -1.3, which
  // truncates to -1, and 3 - 0 + 1 gives 4. A range of 0 ends with 1 decimal.
  if (Range < 1.0) ++D;
  // Wide ranges use up the precision and go negative, for example 3 - 5 for a range of 50000; no
  // decimals are shown then.
  return std::max(D, 0);
}

// Shortens the mantissa of a number in exponent form to FPrecision decimals by cutting, without
// rounding. With precision 3, "1.234567E+005" becomes "1.234E+005". Text without an exponent or
// decimal separator keeps its digits.
String WYReduceExponentPrecision(String AValue, int32_t FPrecision) {
  const int32_t E = Pos("E", AValue);
  const int32_t S = Pos(String(1, FormatSettings().DecimalSeparator), AValue);
  if (E > 0 && S > 0 && FPrecision < E - S) {
    // 1-based: delete E - S - FPrecision - 1 characters from S + FPrecision + 1.
    const int32_t From = std::max(S + FPrecision + 1, S + 1);
    const int32_t Count = E - From;
    if (Count > 0) AValue.erase(static_cast<size_t>(From - 1), static_cast<size_t>(Count));
  }
  // Takes out zeros that directly follow the E, one per turn, so "1.5E007" becomes "1.5E7". After
  // a sign they stay, because "E+0" does not match.
  for (size_t p = AValue.find("E0"); p != String::npos; p = AValue.find("E0")) AValue.erase(p + 1, 1);
  return AValue;
}

String WYGetScaleTickText(double AValue, double AMin, double AMax, bool AFixedPrecision, uint32_t ANumDigits,
                          bool AIsScientific) {
  // The formatter shows at most 18 decimals; a digit count past int32 made
  // the format itself invalid.
  constexpr uint32_t MostDecimals = 18;
  ANumDigits = std::min(ANumDigits, MostDecimals);
  String Text;
  if (!AIsScientific) {
    // With AFixedPrecision the digit count is used directly as the number of decimals; otherwise
    // it is fitted to the range. A range of 5e-17 with 3 digits asks for 19 decimals, which is
    // past the limit and leads to the fallback below.
    const int32_t Decimals = WYGetDecimalPoints(AMin, AMax, static_cast<int32_t>(ANumDigits), AFixedPrecision);
    Text = Trim(Format("%." + IntToStr(Decimals) + "f", {AValue}));
    // A range too narrow for 18 decimals read 0 at every tick, and a value
    // too large for fixed point came out with 18 digits, the last ones noise:
    // both take the value's own 15 significant digits.
    if (!AFixedPrecision && (Decimals > int32_t(MostDecimals) || Pos("E", Text) > 0))
      Text = Format("%.15g", {AValue});
  } else if (AFixedPrecision) {
    Text = Trim(Format("%." + IntToStr(static_cast<int64_t>(ANumDigits)) + "e", {AValue}));
  } else {
    Text = Trim(Format("%e", {AValue}));
  }
  // Fixed-point formatting can still produce an exponent for a very large value. With fixed
  // precision the mantissa is then cut to the wanted digits here; the other case was dealt with
  // above.
  if (AFixedPrecision && !AIsScientific && Pos("E", Text) > 0)
    Text = WYReduceExponentPrecision(Text, static_cast<int32_t>(ANumDigits));
  return Text;
}

// ---------------------------------------------------------------------------
// GDI+ image pins

KV_CLASS_IMPL(TRZGDIPlusSuppliedImageOperation)
KV_CLASS_IMPL(TRZGDIPlusImageSourcePin)
KV_CLASS_IMPL(TRZGDIPlusImageSinkPin)
KV_CLASS_IMPL(TRZGDIPlusImageMultiSinkPin)
KV_CLASS_IMPL(TRZGDIPlusImageStatePin)
KV_PUBLISHED(TRZGDIPlusImageSourcePin) { Published.Attr<RZDataTypeAttribute>(IRZGDIPlusImageStream::IID); }
KV_PUBLISHED(TRZGDIPlusImageStatePin) { Published.Attr<RZDataTypeAttribute>(IRZGDIPlusImageStream::IID); }

namespace {

// The sending step of the source and state pins for one joined pin: the
// pin's own event when set; otherwise the operation itself, or the current
// image when the runtime asks with nsQuery. The result stays empty.
TRZNotifyResult ImageNotification(const TRZGDIPlusImagePinNotificationEvent& AEvent, const CXImage& AValue,
                                  TRZBasicPin* ASender, IRZDataStream* AHandler, const TGUID& ADataType,
                                  const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  // No counted reference to the peer: the delivery's own marks keep it, and
  // its owner's release must stay the last one (it waits for the delivery).
  IRZDataStream* stream = RZSupportsStream(AHandler, IRZGDIPlusImageStream::IID) ? AHandler : nullptr;
  // The peer does not take images, so neither the event nor a dispatch is tried.
  if (!stream) return false;
  if (AEvent) return AEvent(stream, ADataType, AOperation, AState);
  if (AState.Contains(nsQuery))
    stream->DispatchData(ASender, ADataType, TRZGDIPlusSuppliedImageOperation::Create(AValue), AState);
  else
    stream->DispatchData(ASender, ADataType, AOperation, AState);
  return false;
}

// The arrival step of the receiving pins: the change callback for an image,
// everything else ignored; the result is always empty.
void ImageArrived(TRZBasicPin* APin, const TRZGDIPlusImageChangeEvent& AOnDataChange,
                  const Ref<IRZNotifyOperation>& AOperation) {
  if (!AOnDataChange) return;
  // The callback gets the image from the operation; start, stop and other operations have none and
  // end here.
  if (auto* op = RZOperationAs<TRZGDIPlusSuppliedImageOperation>(AOperation)) AOnDataChange(APin, op->Value);
}

} // namespace

TRZGDIPlusImageSourcePin::TRZGDIPlusImageSourcePin(TComponent* AOwner,
                                                   const TRZGDIPlusImagePinNotificationEvent& APinNotificationEvent)
    : TRZGDIPlusImageSourcePin(AOwner, nullptr, nullptr, APinNotificationEvent) {}

TRZGDIPlusImageSourcePin::TRZGDIPlusImageSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                                   const Ref<IBasicLock>& AInputOwnerLock,
                                                   const TRZGDIPlusImagePinNotificationEvent& APinNotificationEvent)
    : TRZClockSourcePin(AOwner, AOwnerLock), FPinNotificationEvent(APinNotificationEvent) {
  if (AInputOwnerLock) SetInputOwnerLock(AInputOwnerLock);
  // The handler captures this pin and forwards to Notification, where the owner's event and the
  // stored image are at hand.
  AddType(IRZGDIPlusImageStream::IID, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
            return Notification(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
          }));
}

// The image is stored before it is sent. A sink that queries during the delivery, or joins right
// after it, thus gets the new image and not the one before.
TRZNotifyResult TRZGDIPlusImageSourcePin::Send(const CXImage& AValue) {
  FValue.Set(AValue);
  return Notify(TRZGDIPlusSuppliedImageOperation::Create(AValue));
}

CXImage TRZGDIPlusImageSourcePin::GetValue() const {
  return FValue.Get();
}

TRZNotifyResult TRZGDIPlusImageSourcePin::Notification(WY_RZ_HANDLER_ARGS) {
  (void)AOtherPin;
  return ImageNotification(FPinNotificationEvent, GetValue(), APin, AHandler, ADataType, AOperation, AState);
}

TRZGDIPlusImageSinkPin::TRZGDIPlusImageSinkPin(TComponent* AOwner, const TRZGDIPlusImageChangeEvent& AOnDataChange)
    : TRZGDIPlusImageSinkPin(AOwner, nullptr, AOnDataChange) {}

TRZGDIPlusImageSinkPin::TRZGDIPlusImageSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                               const TRZGDIPlusImageChangeEvent& AOnDataChange)
    : TRZSinkPin(AOwner, AOwnerLock), FOnDataChange(AOnDataChange) {
  AddType(IRZGDIPlusImageStream::IID);
}

TRZNotifyResult TRZGDIPlusImageSinkPin::IntDispatch(TRZBasicPin*, const TGUID&,
                                                    const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
  // The change callback runs inside the arrival lock, so it should be brief: whoever needs that
  // lock waits until it returns.
  UnderArrivalLock([&] { ImageArrived(this, FOnDataChange, AOperation); });
  return false;
}

TRZGDIPlusImageMultiSinkPin::TRZGDIPlusImageMultiSinkPin(TComponent* AOwner,
                                                         const TRZGDIPlusImageChangeEvent& AOnDataChange)
    : TRZGDIPlusImageMultiSinkPin(AOwner, nullptr, AOnDataChange) {}

TRZGDIPlusImageMultiSinkPin::TRZGDIPlusImageMultiSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                                         const TRZGDIPlusImageChangeEvent& AOnDataChange)
    : TRZMultiSinkPin(AOwner, AOwnerLock), FOnDataChange(AOnDataChange) {
  AddType(IRZGDIPlusImageStream::IID);
}

TRZNotifyResult TRZGDIPlusImageMultiSinkPin::IntDispatch(TRZBasicPin*, const TGUID&,
                                                         const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
  UnderArrivalLock([&] { ImageArrived(this, FOnDataChange, AOperation); });
  return false;
}

TRZGDIPlusImageStatePin::TRZGDIPlusImageStatePin(TComponent* AOwner, const TRZGDIPlusImageChangeEvent& AOnDataChange)
    : TRZGDIPlusImageStatePin(AOwner, nullptr, AOnDataChange) {}

TRZGDIPlusImageStatePin::TRZGDIPlusImageStatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                                 const TRZGDIPlusImageChangeEvent& AOnDataChange)
    : TRZStatePin(AOwner, AOwnerLock), FOnDataChange(AOnDataChange) {
  AddType(IRZGDIPlusImageStream::IID, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
            return Notification(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
          }));
}

// Stores first and sends second, like Send on the source pin, so GetValue already returns the new
// image when the receivers are called.
TRZNotifyResult TRZGDIPlusImageStatePin::SetValue(const CXImage& AValue) {
  FValue.Set(AValue);
  return Notify(TRZGDIPlusSuppliedImageOperation::Create(AValue));
}

CXImage TRZGDIPlusImageStatePin::GetValue() const {
  return FValue.Get();
}

TRZNotifyResult TRZGDIPlusImageStatePin::IntDispatch(TRZBasicPin*, const TGUID&,
                                                     const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
  // An arriving image goes to the change callback only. The stored value is set elsewhere, in
  // SetValue and in Notification.
  UnderArrivalLock([&] { ImageArrived(this, FOnDataChange, AOperation); });
  return false;
}

TRZNotifyResult TRZGDIPlusImageStatePin::Notification(WY_RZ_HANDLER_ARGS) {
  (void)AOtherPin;
  // An image that is sent with Notify directly, without SetValue, also becomes the current value
  // here. It is stored before GetValue is called on the next line, so a query that follows is
  // answered with the image last sent.
  if (auto* op = RZOperationAs<TRZGDIPlusSuppliedImageOperation>(AOperation)) FValue.Set(op->Value);
  return ImageNotification(FPinNotificationEvent, GetValue(), APin, AHandler, ADataType, AOperation, AState);
}

} // namespace Korvane
