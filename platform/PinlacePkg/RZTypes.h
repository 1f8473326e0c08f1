// The vocabulary of the pin-and-wire runtime: notify results and states, pump
// types, the operations that travel along wires, stream types (marker
// interfaces identified by GUID) with their registry, default handlers,
// extensions and pin images, and the attributes pin classes and converters
// carry.
//
// Rules kept here:
// - An operation is a counted object shared by every receiver; IsType is an
//   inheritance test, so a derived operation matches its bases.
// - A stream type is the GUID of a marker interface; matching is by exact GUID.
//   A pin answers a query for a marker GUID it accepts with its IRZDataStream;
//   use RZSupportsStream / RZQueryStream to ask (never Query<IRZxxxStream>).
// - Registering a stream twice is harmless: the first name stays.
#pragma once

#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

#include "System.Published.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.h"

namespace Korvane {

class TRZBasicPin;

// Boolean: false = not handled.
using TRZNotifyResult = bool;

// The two flags of a notify state. nsQuery: answer the query only, deliver
// nothing. nsConnect (ours): the delivery replays a value to a newly joined pin.
enum TRZNotifyStateFlag : uint8_t { nsQuery, nsConnect };
using TRZNotifyState = TSet<TRZNotifyStateFlag, 2>;

enum TRZPumpType : uint8_t { ptNone, ptSlave, ptMaster, ptHardware };
enum TRZPinType : uint8_t { ptSource, ptSink, ptMultiSink, ptState, ptDispatcher };

inline constexpr TGUID RZNULLID{"{00000000-0000-0000-0000-000000000000}"};

// ---------------------------------------------------------------------------
// Operations

struct IRZNotifyOperation : IInterface {
  KV_GUID(IRZNotifyOperation, "{0C3A7E51-6B1D-4E57-9D1E-52A1B7F0C101}")
  // True for the operation's class and every class it derives from.
  virtual bool IsType(TClass AClass) = 0;
  virtual TObject* GetInstance() = 0;
};

// Live operation objects (the tests count what a delivery makes).
extern std::atomic<int32_t> _RZCountOperations;

class TRZNotifyOperation : public TInterfacedObject, public IRZNotifyOperation {
  KV_CLASS(TRZNotifyOperation, TInterfacedObject, IRZNotifyOperation)
public:
  TRZNotifyOperation() { _RZCountOperations.fetch_add(1, std::memory_order_relaxed); }
  ~TRZNotifyOperation() override { _RZCountOperations.fetch_sub(1, std::memory_order_relaxed); }
  bool IsType(TClass AClass) override { return InheritsFrom(AClass); }
  TObject* GetInstance() override { return this; }
};

// The operation as a T when it is one, else nullptr.
template <class T> T* RZOperationAs(IRZNotifyOperation* AOperation) {
  if (!AOperation || !AOperation->IsType(ClassOf<T>())) return nullptr;
  return static_cast<T*>(AOperation->GetInstance());
}
template <class T> T* RZOperationAs(const Ref<IRZNotifyOperation>& AOperation) {
  return RZOperationAs<T>(AOperation.Get());
}
template <class T> bool RZIsOperation(const Ref<IRZNotifyOperation>& AOperation) {
  return AOperation && AOperation->IsType(ClassOf<T>());
}

class TRZClockOperation : public TRZNotifyOperation {
  KV_CLASS(TRZClockOperation, TRZNotifyOperation)
public:
  explicit TRZClockOperation(int32_t ACount = 1) : Count(ACount) {}
  int32_t Count;
};

class TRZSuppliedOperation : public TRZClockOperation {
  KV_CLASS(TRZSuppliedOperation, TRZClockOperation)
public:
  using TRZClockOperation::TRZClockOperation;
};

template <class T> class TRZTypedSuppliedOperation : public TRZSuppliedOperation {
  KV_CLASS_INLINE(TRZTypedSuppliedOperation, TRZSuppliedOperation)
public:
  explicit TRZTypedSuppliedOperation(const T& AValue) : TRZSuppliedOperation(1), Value(AValue) {}
  TRZTypedSuppliedOperation(const T& AValue, int32_t ACount) : TRZSuppliedOperation(ACount), Value(AValue) {}
  T Value;
};

template <class T> class TRZTypedSuppliedRangeOperation : public TRZTypedSuppliedOperation<T> {
  KV_CLASS_INLINE(TRZTypedSuppliedRangeOperation, TRZTypedSuppliedOperation<T>)
public:
  TRZTypedSuppliedRangeOperation(const T& AValue, const T& AMin, const T& AMax)
      : TRZTypedSuppliedOperation<T>(AValue), Min(AMin), Max(AMax) {}
  T Min;
  T Max;
};

class TRZStartOperation : public TRZNotifyOperation {
  KV_CLASS(TRZStartOperation, TRZNotifyOperation)
};

class TRZStartRateOperation : public TRZStartOperation {
  KV_CLASS(TRZStartRateOperation, TRZStartOperation)
public:
  explicit TRZStartRateOperation(double ARate = 0) : Rate(ARate) {}
  double Rate;
};

class TRZStopOperation : public TRZNotifyOperation {
  KV_CLASS(TRZStopOperation, TRZNotifyOperation)
};
class TRZEndStopOperation : public TRZNotifyOperation {
  KV_CLASS(TRZEndStopOperation, TRZNotifyOperation)
};
class TRZFileEndNoStopOperation : public TRZNotifyOperation {
  KV_CLASS(TRZFileEndNoStopOperation, TRZNotifyOperation)
};
class TRZFlushStreamOperation : public TRZNotifyOperation {
  KV_CLASS(TRZFlushStreamOperation, TRZNotifyOperation)
};
class TRZActivateStreamOperation : public TRZNotifyOperation {
  KV_CLASS(TRZActivateStreamOperation, TRZNotifyOperation)
};

class TRZClockNeededOperation : public TRZNotifyOperation {
  KV_CLASS(TRZClockNeededOperation, TRZNotifyOperation)
public:
  explicit TRZClockNeededOperation(bool ANeeded = true) : Needed(ANeeded) {}
  bool Needed;
};
// Asks upstream whether a clock will come; a clock source answers true.
class TRZClockQueryOperation : public TRZNotifyOperation {
  KV_CLASS(TRZClockQueryOperation, TRZNotifyOperation)
};

class TRZQueryStreamOperation : public TRZNotifyOperation {
  KV_CLASS(TRZQueryStreamOperation, TRZNotifyOperation)
};
class TRZIgnoreStreamOperation : public TRZNotifyOperation {
  KV_CLASS(TRZIgnoreStreamOperation, TRZNotifyOperation)
};

// Pump negotiation. The request starts naming its sender as master with the
// sender's type and priority; receivers claim it with Claim; after Notify
// returns the sender is the pump exactly when IsMaster(sender).
class TRZPumpRequestOperation : public TRZNotifyOperation {
  KV_CLASS(TRZPumpRequestOperation, TRZNotifyOperation)
public:
  TRZPumpRequestOperation() = default;
  TRZPumpRequestOperation(TObject* ASender, TRZPumpType APumpType, int32_t APriority, double ARate)
      : Sender(ASender), MasterPump(ASender), PumpType(APumpType), Priority(APriority), Rate(ARate) {}

  // Writes AMaster, APriority, ptHardware (and ARate when not 0) when the
  // request is not of type ptHardware yet or names a lower priority; a tie
  // keeps the first claimer. True when the claim was taken.
  bool Claim(TObject* AMaster, int32_t APriority, double ARate = 0);
  bool IsMaster(const TObject* AObject) const { return MasterPump == AObject; }

  TObject* Sender = nullptr;
  TObject* MasterPump = nullptr;
  TRZPumpType PumpType = ptNone;
  int32_t Priority = 0;
  double Rate = 0;
};

class TRZStartPumpOperation : public TRZNotifyOperation {
  KV_CLASS(TRZStartPumpOperation, TRZNotifyOperation)
public:
  explicit TRZStartPumpOperation(TObject* AMaster = nullptr) : Master(AMaster) {}
  TObject* Master;
};

// A receiver asks its master for the next block. Every new operation takes the
// next number of one process-wide counter; a source answers each number once.
class TRZMasterPumpOperation : public TRZNotifyOperation {
  KV_CLASS(TRZMasterPumpOperation, TRZNotifyOperation)
public:
  explicit TRZMasterPumpOperation(TObject* APump = nullptr);
  TRZMasterPumpOperation(TObject* APump, uint64_t AOperationID) : Pump(APump), OperationID(AOperationID) {}
  TObject* Pump;
  uint64_t OperationID;
};

// Carries a stream: the caller's (not owned), or, made without one, a memory
// stream of its own that the sender writes into and that goes with the operation.
class TRZSuppliedStreamPersistOperation : public TRZSuppliedOperation {
  KV_CLASS(TRZSuppliedStreamPersistOperation, TRZSuppliedOperation)
public:
  TRZSuppliedStreamPersistOperation();
  explicit TRZSuppliedStreamPersistOperation(TStream* AStream) : TRZSuppliedOperation(1), Stream(AStream) {}
  ~TRZSuppliedStreamPersistOperation() override;
  TStream* Stream;

private:
  TStream* FOwnStream = nullptr;
};

class TRZGetPinNameOperation : public TRZNotifyOperation {
  KV_CLASS(TRZGetPinNameOperation, TRZNotifyOperation)
public:
  String Name;
};
class TRZGetNamedPortOperation : public TRZNotifyOperation {
  KV_CLASS(TRZGetNamedPortOperation, TRZNotifyOperation)
public:
  explicit TRZGetNamedPortOperation(const Ref<IInterface>& ACodeManager = nullptr) : CodeManager(ACodeManager) {}
  Ref<IInterface> CodeManager;
  String ObjectName;
};
class TRZGetTypeNamedPortOperation : public TRZGetNamedPortOperation {
  KV_CLASS(TRZGetTypeNamedPortOperation, TRZGetNamedPortOperation)
public:
  using TRZGetNamedPortOperation::TRZGetNamedPortOperation;
  String TypeName;
};

// ---------------------------------------------------------------------------
// Streams

// Delivers an operation to the pin that implements it; every stream marker
// interface derives from it.
struct IRZDataStream : IInterface {
  KV_GUID(IRZDataStream, "{0C3A7E51-6B1D-4E57-9D1E-52A1B7F0C102}")
  virtual TRZNotifyResult DispatchData(TRZBasicPin* AOtherPin, const TGUID& ADataType,
                                       const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) = 0;
  virtual TRZBasicPin* GetPin() = 0;
};

// A pin answering this accepts any stream (multi-sink and universal pins).
struct IRZAnyStream : IRZDataStream {
  KV_GUID(IRZAnyStream, "{CFDF94D7-5134-49D9-AC65-902BBC1CD140}")
};

// A stream marker; StreamTypeName is its type name (pin images are registered by it).
#define KV_RZ_STREAM(Name, Text)                                                                                   \
  struct Name : IRZDataStream {                                                                                    \
    KV_GUID(Name, Text)                                                                                            \
    static constexpr const char* StreamTypeName = #Name;                                                           \
  };
KV_RZ_STREAM(IRZClockStream, "{48CDAF9F-00C7-4B45-999D-4EE25353A952}")
KV_RZ_STREAM(IRZBoolStream, "{7AA677AE-F983-4714-8E64-EC6F3D17695B}")
KV_RZ_STREAM(IRZIntegerStream, "{92F6B47E-B46E-49BB-9A8E-676D3C2F2E66}")
KV_RZ_STREAM(IRZCardinalStream, "{B9867263-626B-47A4-AC8D-F3B6C68392B9}")
KV_RZ_STREAM(IRZInt64Stream, "{6D054E38-F733-4212-8D5A-0E866802F866}")
KV_RZ_STREAM(IRZUInt64Stream, "{EE313232-48B9-40E6-A7CE-3682B3ADE39B}")
KV_RZ_STREAM(IRZFloatStream, "{67F6997B-7EB4-4E2F-8320-4A512B5F2BC7}")
KV_RZ_STREAM(IRZRealStream, "{208F9564-3C20-4C97-BB77-2FC5AE6E4194}")
KV_RZ_STREAM(IRZRealComplexStream, "{4CC4ADE6-E5AE-4E27-A9E7-42C14E062F41}")
KV_RZ_STREAM(IRZByteStream, "{6869A0AD-852B-454F-B664-F54040F7019D}")
KV_RZ_STREAM(IRZCharStream, "{3241B885-95E1-495F-ACEC-4A1C98872B63}")
KV_RZ_STREAM(IRZStringStream, "{25C048B4-89D4-4277-AA98-A835EB29F5C1}")
KV_RZ_STREAM(IRZColorStream, "{44421113-BE8B-4C12-86C3-5721B6EFD882}")
KV_RZ_STREAM(IRZAlphaColorStream, "{C9C4E86B-29A1-41B3-B749-0D69035B140E}")
KV_RZ_STREAM(IRZDateTimeStream, "{475D7D8B-4796-42A5-8F8E-B512B8FD2704}")
KV_RZ_STREAM(IRZDateStream, "{FE356F3A-7552-4CA2-B542-A39061A61617}")
KV_RZ_STREAM(IRZTimeStream, "{B8EA13BE-233C-4309-AF37-6441A57973BC}")
KV_RZ_STREAM(IRZRealListStream, "{727FDD83-ADDB-4755-9A6D-1C4CFC72604C}")
KV_RZ_STREAM(IRZIntegerListStream, "{FB1752DB-AA81-4237-8FC1-26721AE56974}")
// A stream written into a stream object (a picture file image, for instance).
KV_RZ_STREAM(IRZStreamPersistStream, "{846DC44A-1EB7-4BDD-BB93-04E9BC5E4BBD}")
// Value streams the editor draws without a name of the system's own; the type
// names are ours. String lists travel as a list of texts.
KV_RZ_STREAM(IRZStringListStream, "{6A8D79B4-6799-4FB7-A0AB-43C327B7382A}")
KV_RZ_STREAM(IRZSmallIntStream, "{836EE1EA-B8BD-4E04-8225-6AB547D1A3C4}")
KV_RZ_STREAM(IRZShortIntStream, "{B201C2F8-CA4D-4CF3-8E6D-E620D2B9D7EF}")
KV_RZ_STREAM(IRZExtendedStream, "{648AC95D-2772-427C-AD9D-2B7F1EDDE1A7}")
KV_RZ_STREAM(IRZTimeSpanStream, "{92419B6E-F281-455A-852F-8253D761E30B}")
KV_RZ_STREAM(IRZInt64ListStream, "{FB0AD5A2-9033-48B3-87F5-E8FCF69EF47B}")
KV_RZ_STREAM(IRZFloatListStream, "{0B59821C-2927-41DD-BC4B-1AB541FF9B28}")
// The universal data stream every data pin of the processing runtime also
// carries; a connection takes it only as the last choice.
KV_RZ_STREAM(IRZWYUniversalStream, "{949B7FD0-421F-4F1B-B8D2-87969D3E66E0}")

// Whether AHandler (a pin's data stream) accepts stream AStream.
bool RZSupportsStream(IRZDataStream* AHandler, const TGUID& AStream);
// AHandler's data stream when it accepts AStream, else empty. The answer holds
// a reference: not for a peer being delivered to (see SupportsType).
Ref<IRZDataStream> RZQueryStream(IRZDataStream* AHandler, const TGUID& AStream);

// (pin, other pin, other end's stream, data type, operation, state) -> result.
using TRZNotifyEvent = TFunc<TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                             const Ref<IRZNotifyOperation>&, TRZNotifyState, TRZNotifyResult>;

struct TRZStreamDecl {
  TRZStreamDecl(const TGUID& AID, const String& AName, const String& ATypeName = String())
      : ID(AID), Name(AName), TypeName(ATypeName) {}
  TGUID ID;
  String Name;     // display name
  String TypeName; // the marker's type name ("IRZBoolStream"); may be empty
};
// Registers stream types (once per process; again is harmless, the first names stay).
void RZRegisterStream(const TGUID& AID, const String& AName, const String& ATypeName = String());
void RZRegisterStreams(std::initializer_list<TRZStreamDecl> AStreams);
// Forgets a stream type (a package that registered it withdraws it when it is unloaded).
void RZUnregisterStream(const TGUID& AID);
template <class I> void RZRegisterStream(const String& AName) { RZRegisterStream(I::IID, AName, I::StreamTypeName); }
// The display name of a registered stream type, or "" when unknown.
String RZGetStreamTypeFromID(const TGUID& AID);
// The type name of a registered stream type (its display name when it was
// registered without one), or "" when unknown.
String RZGetStreamTypeNameFromID(const TGUID& AID);
// Whether AID is a registered stream type.
bool RZGetStreamIsCoreInterface(const TGUID& AID);
// The handler used for a connection of type AID when the source has none of its own.
void RZRegisterDefaultHandler(const TGUID& AID, const TRZNotifyEvent& AHandler);
TRZNotifyEvent RZGetDefaultHandler(const TGUID& AID);

// One extension object per stream type (the design framework keeps colour and
// thickness there).
class TRZStreamInfoExtention : public TObject {
  KV_CLASS(TRZStreamInfoExtention, TObject)
};
// Takes ownership; a later registration for the same GUID replaces (and frees) the earlier.
void RZRegisterStreamExtention(const TGUID& AID, TRZStreamInfoExtention* AExtention);
TRZStreamInfoExtention* RZGetStreamExtentionFromID(const TGUID& AID);

// Pin images: an opaque image made by a callback registered per stream type name.
struct IRZPinImage : IInterface {
  KV_GUID(IRZPinImage, "{0C3A7E51-6B1D-4E57-9D1E-52A1B7F0C104}")
};
using TRZPinImageGetter = TFunc<const String&, Ref<IRZPinImage>>;
void RZRegisterPinImageGetter(const String& AStreamTypeName, const TRZPinImageGetter& AGetter);
// The image of a stream type (by its display name), or empty.
Ref<IRZPinImage> RZGetPinImage(const String& AStreamTypeName);

// A component that lives in a list of its owner's (a published persistent).
struct IRZOwnedComponent : IInterface {
  KV_GUID(IRZOwnedComponent, "{26204375-2E95-4CDE-9D24-95E73E0390A1}")
  // The owning list, or nullptr.
  virtual TPersistent* GetOwnerProperty() = 0;
  // The position in that list, -1 outside one.
  virtual int32_t GetIndex() = 0;
};

// ---------------------------------------------------------------------------
// Attributes

// A stream type a pin class declares (repeatable; PopulateTypes reads them).
class RZDataTypeAttribute : public TCustomAttribute {
  KV_CLASS(RZDataTypeAttribute, TCustomAttribute)
public:
  explicit RZDataTypeAttribute(const TGUID& AID) : FID(AID) {}
  const TGUID& DataType() const { return FID; }

private:
  TGUID FID;
};
class KVRZDataTypeAttribute : public RZDataTypeAttribute {
  KV_CLASS(KVRZDataTypeAttribute, RZDataTypeAttribute)
public:
  using RZDataTypeAttribute::RZDataTypeAttribute;
};
// A stream type a pin class refuses even when an ancestor declares it.
class RZExcludeStreamType : public RZDataTypeAttribute {
  KV_CLASS(RZExcludeStreamType, RZDataTypeAttribute)
public:
  using RZDataTypeAttribute::RZDataTypeAttribute;
};
// The (from, to) stream types a converter class joins.
class RZConvertDataTypeAttribute : public TCustomAttribute {
  KV_CLASS(RZConvertDataTypeAttribute, TCustomAttribute)
public:
  RZConvertDataTypeAttribute(const TGUID& AFrom, const TGUID& ATo) : From(AFrom), To(ATo) {}
  TGUID From;
  TGUID To;
};
class RZPrimaryPinAttribute : public TCustomAttribute {
  KV_CLASS(RZPrimaryPinAttribute, TCustomAttribute)
};
class RZSecondaryPinAttribute : public TCustomAttribute {
  KV_CLASS(RZSecondaryPinAttribute, TCustomAttribute)
};
class RZRequiredPinAttribute : public TCustomAttribute {
  KV_CLASS(RZRequiredPinAttribute, TCustomAttribute)
};

} // namespace Korvane
