/*
 * Implements the less trivial operation methods and the process-wide registry of stream types,
 * with their default handlers, extensions and image getters. The registry functions reach one
 * shared object through StreamRegistry() and lock its mutex for each access. Handlers and getters
 * are handed out as copies, so they run without that lock. The runtime's value streams are entered
 * by a static initialiser, while RZSupportsStream and RZQueryStream ask the pin itself and do not
 * consult the registry.
 */
#include "RZTypes.h"

#include <unordered_map>
#include <memory>
#include <mutex>

#include "RZBasicPins.h"

namespace Korvane {

std::atomic<int32_t> _RZCountOperations{0};

// Each class declared with KV_CLASS in the header needs its line here; the operation templates use
// KV_CLASS_INLINE instead.
KV_CLASS_IMPL(TRZNotifyOperation)
KV_CLASS_IMPL(TRZClockOperation)
KV_CLASS_IMPL(TRZSuppliedOperation)
KV_CLASS_IMPL(TRZStartOperation)
KV_CLASS_IMPL(TRZStartRateOperation)
KV_CLASS_IMPL(TRZStopOperation)
KV_CLASS_IMPL(TRZEndStopOperation)
KV_CLASS_IMPL(TRZFileEndNoStopOperation)
KV_CLASS_IMPL(TRZFlushStreamOperation)
KV_CLASS_IMPL(TRZActivateStreamOperation)
KV_CLASS_IMPL(TRZClockNeededOperation)
KV_CLASS_IMPL(TRZClockQueryOperation)
KV_CLASS_IMPL(TRZQueryStreamOperation)
KV_CLASS_IMPL(TRZIgnoreStreamOperation)
KV_CLASS_IMPL(TRZPumpRequestOperation)
KV_CLASS_IMPL(TRZStartPumpOperation)
KV_CLASS_IMPL(TRZMasterPumpOperation)
KV_CLASS_IMPL(TRZSuppliedStreamPersistOperation)
KV_CLASS_IMPL(TRZGetPinNameOperation)
KV_CLASS_IMPL(TRZGetNamedPortOperation)
KV_CLASS_IMPL(TRZGetTypeNamedPortOperation)
KV_CLASS_IMPL(TRZStreamInfoExtention)
KV_CLASS_IMPL(RZDataTypeAttribute)
KV_CLASS_IMPL(KVRZDataTypeAttribute)
KV_CLASS_IMPL(RZExcludeStreamType)
KV_CLASS_IMPL(RZConvertDataTypeAttribute)
KV_CLASS_IMPL(RZPrimaryPinAttribute)
KV_CLASS_IMPL(RZSecondaryPinAttribute)
KV_CLASS_IMPL(RZRequiredPinAttribute)

bool TRZPumpRequestOperation::Claim(TObject* AMaster, int32_t APriority, double ARate) {
  // Priority counts only between hardware claims. A ptMaster request of priority 10 yields to a
  // claim of 3; after that another 3 is refused and a 4 wins.
  if (PumpType == ptHardware && Priority >= APriority) return false;
  MasterPump = AMaster;
  Priority = APriority;
  PumpType = ptHardware;
  // A winner that passes 0 keeps the rate already in the request, which may come from an earlier
  // claimer.
  if (ARate != 0) Rate = ARate;
  return true;
}

namespace {
// Relaxed order is enough, because only the distinctness of the numbers matters. fetch_add returns
// the old value, so the constructor adds 1 and the first operation gets 1.
std::atomic<uint64_t> GMasterPumpCounter{0};
} // namespace

TRZSuppliedStreamPersistOperation::TRZSuppliedStreamPersistOperation()
    : TRZSuppliedOperation(1), Stream(nullptr), FOwnStream(TMemoryStream::Create()) {
  // Stream is declared before FOwnStream and so is initialised first; it can take the new stream
  // only here in the body.
  Stream = FOwnStream;
}

// Frees only the stream made by the default constructor. A caller's stream is held in Stream alone
// and stays with its owner.
TRZSuppliedStreamPersistOperation::~TRZSuppliedStreamPersistOperation() { FreeObject(FOwnStream); }

TRZMasterPumpOperation::TRZMasterPumpOperation(TObject* APump)
    : Pump(APump), OperationID(GMasterPumpCounter.fetch_add(1, std::memory_order_relaxed) + 1) {}

// ---------------------------------------------------------------------------
// Stream registry: registration order kept; registration happens while
// packages load, look-ups may come from any thread, so one mutex guards it.

namespace {
struct TStreamEntry {
  TGUID ID;
  String Name;
  String TypeName;
};

struct TStreamRegistry {
  std::mutex Mutex;
  std::vector<TStreamEntry> Streams;
  std::unordered_map<TGUID, TRZNotifyEvent> DefaultHandlers;
  // The deleter is a function pointer because extensions are released through FreeObject, not
  // delete.
  std::unordered_map<TGUID, std::unique_ptr<TRZStreamInfoExtention, void (*)(TRZStreamInfoExtention*)>> Extentions;
  std::vector<std::pair<String, TRZPinImageGetter>> ImageGetters;

  // The caller must hold Mutex. The pointer is good only until Streams changes, so callers copy
  // the strings out before unlocking.
  TStreamEntry* Find(const TGUID& AID) {
    for (TStreamEntry& e : Streams)
      if (e.ID == AID) return &e;
    return nullptr;
  }
};

TStreamRegistry& StreamRegistry() {
  // Made on the first call, so static initialisers can register streams in whatever order they
  // run. It is never deleted, so calls during process exit still find it.
  static TStreamRegistry* registry = new TStreamRegistry; // lives as long as the process
  return *registry;
}
} // namespace

void RZRegisterStream(const TGUID& AID, const String& AName, const String& ATypeName) {
  TStreamRegistry& r = StreamRegistry();
  std::lock_guard guard(r.Mutex);
  // A repeated registration is dropped whole, including a type name that the first one lacked.
  if (r.Find(AID)) return;
  r.Streams.push_back({AID, AName, ATypeName});
}

void RZUnregisterStream(const TGUID& AID) {
  TStreamRegistry& r = StreamRegistry();
  std::lock_guard guard(r.Mutex);
  // Only the names are forgotten: a default handler or extension for the same GUID stays. An
  // unknown GUID changes nothing.
  std::erase_if(r.Streams, [&](const TStreamEntry& AEntry) { return AEntry.ID == AID; });
}

void RZRegisterStreams(std::initializer_list<TRZStreamDecl> AStreams) {
  // The lock is taken anew for each entry, so another thread may see part of the list registered.
  for (const TRZStreamDecl& s : AStreams) RZRegisterStream(s.ID, s.Name, s.TypeName);
}

String RZGetStreamTypeNameFromID(const TGUID& AID) {
  TStreamRegistry& r = StreamRegistry();
  std::lock_guard guard(r.Mutex);
  const TStreamEntry* e = r.Find(AID);
  if (!e) return String();
  // For the Boolean stream this gives "IRZBoolStream", where RZGetStreamTypeFromID gives
  // "Boolean".
  return e->TypeName.empty() ? e->Name : e->TypeName;
}

String RZGetStreamTypeFromID(const TGUID& AID) {
  TStreamRegistry& r = StreamRegistry();
  std::lock_guard guard(r.Mutex);
  const TStreamEntry* e = r.Find(AID);
  return e ? e->Name : String();
}

bool RZGetStreamIsCoreInterface(const TGUID& AID) {
  TStreamRegistry& r = StreamRegistry();
  std::lock_guard guard(r.Mutex);
  return r.Find(AID) != nullptr;
}

void RZRegisterDefaultHandler(const TGUID& AID, const TRZNotifyEvent& AHandler) {
  TStreamRegistry& r = StreamRegistry();
  std::lock_guard guard(r.Mutex);
  // Unlike a stream name, a later handler replaces the earlier one. The stream type need not be
  // registered.
  r.DefaultHandlers[AID] = AHandler;
}

TRZNotifyEvent RZGetDefaultHandler(const TGUID& AID) {
  TStreamRegistry& r = StreamRegistry();
  std::lock_guard guard(r.Mutex);
  auto it = r.DefaultHandlers.find(AID);
  // An empty event means no handler; callers must test it before calling.
  return it == r.DefaultHandlers.end() ? TRZNotifyEvent() : it->second;
}

void RZRegisterStreamExtention(const TGUID& AID, TRZStreamInfoExtention* AExtention) {
  TStreamRegistry& r = StreamRegistry();
  // Declared outside the locked block, so a replaced extension is freed after the mutex is
  // released and its destructor may use the registry.
  std::unique_ptr<TRZStreamInfoExtention, void (*)(TRZStreamInfoExtention*)> old{nullptr, nullptr};
  {
    std::lock_guard guard(r.Mutex);
    auto it = r.Extentions.find(AID);
    std::unique_ptr<TRZStreamInfoExtention, void (*)(TRZStreamInfoExtention*)> fresh{
        AExtention, [](TRZStreamInfoExtention* e) { FreeObject(e); }};
    if (it == r.Extentions.end()) {
      r.Extentions.emplace(AID, std::move(fresh));
    } else {
      old = std::move(it->second);
      it->second = std::move(fresh);
    }
  }
}

TRZStreamInfoExtention* RZGetStreamExtentionFromID(const TGUID& AID) {
  TStreamRegistry& r = StreamRegistry();
  std::lock_guard guard(r.Mutex);
  auto it = r.Extentions.find(AID);
  // The registry keeps ownership. The pointer is valid until another extension is registered for
  // the same GUID.
  return it == r.Extentions.end() ? nullptr : it->second.get();
}

void RZRegisterPinImageGetter(const String& AStreamTypeName, const TRZPinImageGetter& AGetter) {
  TStreamRegistry& r = StreamRegistry();
  std::lock_guard guard(r.Mutex);
  // Names match without regard to case, which a linear search with SameText allows; a match is
  // overwritten, so a name has at most one getter.
  for (auto& g : r.ImageGetters)
    if (SameText(g.first, AStreamTypeName)) {
      g.second = AGetter;
      return;
    }
  r.ImageGetters.emplace_back(AStreamTypeName, AGetter);
}

Ref<IRZPinImage> RZGetPinImage(const String& AStreamTypeName) {
  // The getter is copied under the lock and called after it. It may then use the registry itself,
  // which would otherwise deadlock on the non-recursive mutex.
  TRZPinImageGetter getter;
  {
    TStreamRegistry& r = StreamRegistry();
    std::lock_guard guard(r.Mutex);
    for (auto& g : r.ImageGetters)
      if (SameText(g.first, AStreamTypeName)) getter = g.second;
  }
  return getter ? getter(AStreamTypeName) : nullptr;
}

namespace {
// The value streams of the runtime are known from the moment the library is loaded.
const bool GValueStreamsRegistered = [] {
// Takes the GUID and type name from the marker itself: IRZBoolStream with "Boolean" becomes its
// IID, "Boolean" and "IRZBoolStream".
#define KV_RZ_VALUE_STREAM(I, Name) {I::IID, Name, I::StreamTypeName}
  // IRZWYUniversalStream is not in this list, so it has no name here until something registers it.
  RZRegisterStreams({KV_RZ_VALUE_STREAM(IRZClockStream, "Clock"),
                     KV_RZ_VALUE_STREAM(IRZBoolStream, "Boolean"),
                     KV_RZ_VALUE_STREAM(IRZIntegerStream, "Integer"),
                     KV_RZ_VALUE_STREAM(IRZCardinalStream, "Cardinal"),
                     KV_RZ_VALUE_STREAM(IRZInt64Stream, "Int64"),
                     KV_RZ_VALUE_STREAM(IRZUInt64Stream, "UInt64"),
                     KV_RZ_VALUE_STREAM(IRZFloatStream, "Float"),
                     KV_RZ_VALUE_STREAM(IRZRealStream, "Real"),
                     KV_RZ_VALUE_STREAM(IRZRealComplexStream, "Complex"),
                     KV_RZ_VALUE_STREAM(IRZByteStream, "Byte"),
                     KV_RZ_VALUE_STREAM(IRZCharStream, "Char"),
                     KV_RZ_VALUE_STREAM(IRZStringStream, "String"),
                     KV_RZ_VALUE_STREAM(IRZColorStream, "Color"),
                     KV_RZ_VALUE_STREAM(IRZAlphaColorStream, "Alpha Color"),
                     KV_RZ_VALUE_STREAM(IRZDateTimeStream, "Date Time"),
                     KV_RZ_VALUE_STREAM(IRZDateStream, "Date"),
                     KV_RZ_VALUE_STREAM(IRZTimeStream, "Time"),
                     KV_RZ_VALUE_STREAM(IRZRealListStream, "Real List"),
                     KV_RZ_VALUE_STREAM(IRZIntegerListStream, "Integer List"),
                     KV_RZ_VALUE_STREAM(IRZStringListStream, "String List"),
                     KV_RZ_VALUE_STREAM(IRZSmallIntStream, "Small Integer"),
                     KV_RZ_VALUE_STREAM(IRZShortIntStream, "Short Integer"),
                     KV_RZ_VALUE_STREAM(IRZExtendedStream, "Extended"),
                     KV_RZ_VALUE_STREAM(IRZTimeSpanStream, "Time Span"),
                     KV_RZ_VALUE_STREAM(IRZInt64ListStream, "Int64 List"),
                     KV_RZ_VALUE_STREAM(IRZFloatListStream, "Float List"),
                     KV_RZ_VALUE_STREAM(IRZStreamPersistStream, "Stream")});
#undef KV_RZ_VALUE_STREAM
  // The value carries no information; the constant exists so that its initialiser runs.
  return true;
}();
} // namespace

bool RZSupportsStream(IRZDataStream* AHandler, const TGUID& AStream) {
  // Asks the pin behind the handler, so a type can be supported without being registered. A null
  // handler supports nothing.
  return AHandler && AHandler->GetPin()->SupportsType(AStream);
}

Ref<IRZDataStream> RZQueryStream(IRZDataStream* AHandler, const TGUID& AStream) {
  if (!RZSupportsStream(AHandler, AStream)) return nullptr;
  // Returns the same handler, now counted, and not a marker interface: the marker GUID is only a
  // question put to the pin.
  return Ref<IRZDataStream>(AHandler);
}

} // namespace Korvane
