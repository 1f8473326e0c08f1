// The packet and unpacket components: typed values framed into binary
// packets on a byte stream and found again in one (format: MZPacketFormat.h).
// Both are configured with the same element list, head marker and checksum.
//
// TMZPacket:
// - Each element of Elements has a typed InputPin. A value is converted to
//   the element's stored type (16- and 8-bit elements keep the low bits, a
//   date-time becomes a time stamp: milliseconds since midnight, day number
//   from 0001-01-01; a value that is no date-time, NaN or outside 0001-01-01
//   to 9999-12-31, is ignored, never raised to the sender); an equal value
//   on a started element is ignored. The first value starts the element
//   with rate 1.0; a start-rate operation on its pin starts it with that
//   rate.
// - Without a clock connection the packet starts (Start: size rule, work
//   buffers, a start-rate operation with the highest element rate downstream)
//   as soon as every data element has started, and tries a packet after each
//   accepted value; with ClockInputPin connected it starts from the clock's
//   start-rate operation and sends on ticks only. Pump tries at once.
// - A packet goes out when every element holds a value, or with OnlyModified
//   when every element has a new one; each send clears the new marks.
// - Start and TrySend run under the component's write lock. A send whose
//   layout (the element items, the head marker, the checksum switch) is no
//   longer the one Start sized restarts first, so a packet never outgrows the
//   work buffers and the stream's start goes out again.
// - The marker element writes its Bytes at an aligned place (and counts
//   them), so the unpacket's marker element finds them.
//
// TMZUnpacket:
// - A start operation on InputPin arms it (the element list and the size
//   rule's length are fixed then, and the start reaches every element output
//   pin); a stop disarms it and forgets partial input; other operations go
//   to every element output; buffers (and the blocks of a server socket's
//   transactions) are taken while armed only.
// - Packets are found as MZRestorePacket says: bytes before the doubled head
//   marker are skipped; without one in the input only the last 2L - 1 bytes
//   are kept; a packet whose checksum or marker element does not fit costs
//   2L + 1 bytes and the search resumes; a packet is delivered as soon as its
//   bytes are there, and exactly its stuffed bytes are consumed. A packet
//   that came in several buffers and shortened by folds, read where the
//   bytes end for now, waits for the next head marker or more bytes while
//   another reading of it still may go on.
// - Each element delivers in packet order: OnValueReceived (element, value),
//   then the value on its OutputPin (16- and 8-bit values widened to 32 bits,
//   a time stamp as a date-time; a time stamp that is no valid date-time is
//   not delivered).
// - Changing the element list, the head marker or the checksum switch while
//   armed takes effect at once (they are checked before each buffer, stop
//   and other operation, and at destruction; the bytes not read yet are
//   kept), never leaving the component with a list of freed elements or a
//   packet size of other settings than those it reads with.
//
// Everything runs on the thread that delivers the value, tick or buffer,
// inside the component's lock.
#pragma once

#include "KVComponent.h"
#include "Korvane.NamedItems.h"
#include "Korvane.Types.h"
#include "MZPacketFormat.h"
#include "RZValuePins.h"
#include "System.DateUtils.h"
#include "System.SameTextHash.h"
#include "WYDataPins.h"
#include "WYStreamOperations.h"
#include "WYValueNotify.h"

namespace Korvane {

class TMZPacket;
class TMZUnpacket;

namespace detail {
struct MZNameAccess;
// The names the elements of one collection hold (ASCII case apart) and, per
// kind, a number below which every "<Kind><n>" is taken: a rename's check and
// a new element's name cost no walk of the collection.
class MZNameIndex {
public:
  // An element's place in an index: the index and the name it is listed under.
  struct Entry {
    MZNameIndex* In = nullptr;
    String Name;
  };
  void List(Entry& AEntry, const String& AName);
  void Unlist(Entry& AEntry);
  // Whether an entry other than AExcept holds AName.
  bool Holds(const Entry* AExcept, const String& AName) const;
  // The first "<AKind><n>" (n from 1) no entry holds.
  String FreeName(const String& AKind);
  // The entries listed.
  int32_t Count() const noexcept { return FCount; }

private:
  std::unordered_map<String, int32_t, TSameTextHash, TSameTextEqual> FNames;
  std::unordered_map<String, int32_t, TSameTextHash, TSameTextEqual> FNext;
  int32_t FCount = 0;
};
} // namespace detail

// The writer's view of one packet part.
struct IMZPacketElement : IInterface {
  KV_GUID(IMZPacketElement, "{C8ED339B-35ED-4F39-9159-62CB0BEBA55B}")
  virtual bool GetIsPopulated() = 0;
  virtual bool GetIsModified() = 0;
  virtual void ClearModified() = 0;
  virtual uint32_t GetSize(bool& AAligned) = 0;
  virtual void GetData(MZBitWriter& AWriter) = 0;
  // True when the element rewrote the packet (AIn, ACount bytes) into AOut.
  virtual bool Expand(const uint8_t* AIn, uint8_t* AOut, int32_t& ACount) = 0;
};

// The reader's view of one packet part.
struct IMZUnpacketElement : IInterface {
  KV_GUID(IMZUnpacketElement, "{AEE74A65-9FEE-48D9-B8B4-C2C08B4C2A08}")
  virtual uint32_t Start(const Ref<IRZNotifyOperation>& AOperation, bool& AAligned) = 0;
  virtual void Stop(const Ref<IRZNotifyOperation>& AOperation) = 0;
  // Reads the element's field from the restored packet and delivers it.
  virtual bool Process(MZBitReader& AReader) = 0;
  // Passes over the element's field of a candidate packet; ACorrupted when
  // its bytes do not fit (marker and checksum).
  virtual void CheckPacket(MZBitReader& AReader, bool& ACorrupted) = 0;
  virtual void NotifyOutputs(const Ref<IRZNotifyOperation>& AOperation) = 0;
};

// ---------------------------------------------------------------------------
// Head marker and checksum

class TMZBasicUnpacketPersistent : public TLockPersistent, public IMZUnpacketElement {
  KV_CLASS(TMZBasicUnpacketPersistent, TLockPersistent, IMZUnpacketElement)
public:
  using TLockPersistent::TLockPersistent;
  uint32_t Start(const Ref<IRZNotifyOperation>&, bool& AAligned) override {
    AAligned = true;
    return 0;
  }
  void Stop(const Ref<IRZNotifyOperation>&) override {}
  bool Process(MZBitReader&) override { return true; }
  void CheckPacket(MZBitReader&, bool&) override {}
  void NotifyOutputs(const Ref<IRZNotifyOperation>&) override {}
};

class TMZBasicPacketUnpacketPersistent : public TMZBasicUnpacketPersistent, public IMZPacketElement {
  KV_CLASS(TMZBasicPacketUnpacketPersistent, TMZBasicUnpacketPersistent, IMZPacketElement)
public:
  using TMZBasicUnpacketPersistent::TMZBasicUnpacketPersistent;
  bool GetIsPopulated() override { return true; }
  bool GetIsModified() override { return true; }
  void ClearModified() override {}
  uint32_t GetSize(bool& AAligned) override {
    AAligned = true;
    return 0;
  }
  void GetData(MZBitWriter&) override {}
  bool Expand(const uint8_t*, uint8_t*, int32_t&) override { return false; }
};

class TMZHeadMarkerBinaryPacketUnpacketElement : public TMZBasicPacketUnpacketPersistent {
  KV_CLASS(TMZHeadMarkerBinaryPacketUnpacketElement, TMZBasicPacketUnpacketPersistent)
public:
  using TMZBasicPacketUnpacketPersistent::TMZBasicPacketUnpacketPersistent;
  TKVBinaryPersistent* Bytes() const { return FBytes.Get(); }
  void SetBytes(TKVBinaryPersistent* AValue);
  // The marker bytes, read under the lock.
  TBytes Marker() const;
  void SetMarker(const TBytes& AValue);
  void Assign(TPersistent* Source) override;

  uint32_t GetSize(bool& AAligned) override;
  void GetData(MZBitWriter& AWriter) override;
  bool Expand(const uint8_t* AIn, uint8_t* AOut, int32_t& ACount) override;
  uint32_t Start(const Ref<IRZNotifyOperation>& AOperation, bool& AAligned) override;
  bool Process(MZBitReader& AReader) override;
  void CheckPacket(MZBitReader& AReader, bool& ACorrupted) override;

private:
  TOwnedMember<TKVBinaryPersistent> FBytes{this, FLock, [this] { NotifyProp(); }};
};

class TMZChecksumPacketUnpacketElement : public TMZBasicPacketUnpacketPersistent {
  KV_CLASS(TMZChecksumPacketUnpacketElement, TMZBasicPacketUnpacketPersistent)
public:
  using TMZBasicPacketUnpacketPersistent::TMZBasicPacketUnpacketPersistent;
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue) { FLock->GetAccess()->Setter(FEnabled, AValue); }

  uint32_t GetSize(bool& AAligned) override;
  void GetData(MZBitWriter& AWriter) override;
  uint32_t Start(const Ref<IRZNotifyOperation>& AOperation, bool& AAligned) override;
  bool Process(MZBitReader& AReader) override;
  void CheckPacket(MZBitReader& AReader, bool& ACorrupted) override;

private:
  bool FEnabled = true;
};

class TMZBasicPpacketUnpacket : public TLockComponent {
  KV_CLASS(TMZBasicPpacketUnpacket, TLockComponent)
public:
  using TLockComponent::TLockComponent;
  TMZHeadMarkerBinaryPacketUnpacketElement* HeadMarker() const { return FHeadMarker.Get(); }
  void SetHeadMarker(TMZHeadMarkerBinaryPacketUnpacketElement* AValue) { FHeadMarker->Assign(AValue); }
  TMZChecksumPacketUnpacketElement* Checksum() const { return FChecksum.Get(); }
  void SetChecksum(TMZChecksumPacketUnpacketElement* AValue) { FChecksum->Assign(AValue); }

protected:
  TOwnedMember<TMZHeadMarkerBinaryPacketUnpacketElement> FHeadMarker{this, FLock, [this] { NotifyProp(); }};
  TOwnedMember<TMZChecksumPacketUnpacketElement> FChecksum{this, FLock, [this] { NotifyProp(); }};
};

// ---------------------------------------------------------------------------
// Packet elements

class TMZBasicPacketElement : public TNamedPersistentItem, public IMZPacketElement {
  KV_CLASS(TMZBasicPacketElement, TNamedPersistentItem, IMZPacketElement)
public:
  using TNamedPersistentItem::TNamedPersistentItem;
  bool GetIsPopulated() override { return true; }
  bool GetIsModified() override { return true; }
  void ClearModified() override {}
  uint32_t GetSize(bool& AAligned) override {
    AAligned = true;
    return 0;
  }
  void GetData(MZBitWriter&) override {}
  bool Expand(const uint8_t*, uint8_t*, int32_t&) override { return false; }
  // Raises AMax to the element's rate; answers whether the element has started.
  virtual bool HasRate(double& AMax) {
    (void)AMax;
    return true;
  }
  // The element's pin (named after the element), or nullptr.
  virtual TRZBasicPin* GetPin() { return nullptr; }

  ~TMZBasicPacketElement() override;

protected:
  TMZPacket* Packet();
  void NameChanged() override;
  bool NameTakenInCollection(const String& AName) const override;

private:
  friend struct detail::MZNameAccess;
  detail::MZNameIndex::Entry FListed;
};

// An element joining without a name gets the first free "<Kind><n>" (its
// class name less "TMZ" and "BinaryPacketElement"), which names its pin.
class TMZPacketElements : public TTypedPersistentCollection<TMZBasicPacketElement> {
  KV_CLASS(TMZPacketElements, TTypedPersistentCollection<TMZBasicPacketElement>)
public:
  using TTypedPersistentCollection<TMZBasicPacketElement>::TTypedPersistentCollection;
  ~TMZPacketElements() override;
  void Assign(TPersistent* Source) override;

protected:
  void DoNotify(TItem AItem1, TItem AItem2, TPeristentOperation AAction) override;

private:
  friend struct detail::MZNameAccess;
  // Every element joined is listed; while the count matches the items the
  // index answers for the collection.
  detail::MZNameIndex FNames;
};

class TMZMarkerBinaryPacketElement : public TMZBasicPacketElement {
  KV_CLASS(TMZMarkerBinaryPacketElement, TMZBasicPacketElement)
public:
  using TMZBasicPacketElement::TMZBasicPacketElement;
  TKVBinaryPersistent* Bytes() const { return FBytes.Get(); }
  void SetBytes(TKVBinaryPersistent* AValue);
  TBytes Marker() const;
  void SetMarker(const TBytes& AValue);
  uint32_t GetSize(bool& AAligned) override;
  void GetData(MZBitWriter& AWriter) override;

private:
  TOwnedMember<TKVBinaryPersistent> FBytes{this, FLock, [this] { NotifyProp(); }};
};

class TMZBasicDataPacketElement : public TMZBasicPacketElement {
  KV_CLASS(TMZBasicDataPacketElement, TMZBasicPacketElement)
public:
  using TMZBasicPacketElement::TMZBasicPacketElement;
  bool GetIsPopulated() override { return FPopulated; }
  bool GetIsModified() override { return FModified; }
  void ClearModified() override { FModified = false; }

protected:
  bool FModified = false;
  bool FPopulated = false;
};

namespace detail {
// The packet's trigger hooks, called by the elements.
void MZPacketTryStartFromInputs(TMZPacket* APacket);
void MZPacketDataReceived(TMZPacket* APacket);
} // namespace detail

template <class TPin, class TStored, class TSet>
class TMZTypedBinaryPacketElement : public TMZBasicDataPacketElement {
  KV_CLASS_INLINE(TMZTypedBinaryPacketElement, TMZBasicDataPacketElement)
public:
  explicit TMZTypedBinaryPacketElement(TPersistent* AOwnerProperty = nullptr,
                                       const Ref<IChangeNotifyLock>& ALock = nullptr, const TProc<>& AOnChange = nullptr)
      : TMZBasicDataPacketElement(AOwnerProperty, ALock, AOnChange) {
    FInputPin = TPin::Create(
        GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()),
        [this](TRZBasicPin*, const TSet& AValue, bool) { SetValue(AValue); },
        TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                              const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
          return DoDispatch(AOperation);
        }));
  }
  TPin* InputPin() const { return FInputPin.Get(); }
  void SetInputPin(TPin*) {}
  TRZBasicPin* GetPin() override { return FInputPin.Get(); }

  // As a value arriving on InputPin.
  virtual void SetValue(const TSet& AValue) {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    if constexpr (std::is_same_v<TStored, TTimeStamp>) {
      TTimeStamp stamp{};
      try {
        stamp = Convert(AValue);
      } catch (const Exception&) {
        return; // not a date-time: the value is not taken
      }
      SetValueConverted(stamp);
    } else {
      SetValueConverted(Convert(AValue));
    }
  }
  uint32_t GetSize(bool& AAligned) override {
    AAligned = true;
    return uint32_t(sizeof(TStored) * 8);
  }
  void GetData(MZBitWriter& AWriter) override { AWriter.WriteBytes(&FValue, sizeof(TStored)); }
  bool HasRate(double& AMax) override {
    if (FRate > AMax) AMax = FRate;
    return FStarted;
  }
  TStored StoredValue() const { return FLock->GetAccess()->Getter(FValue); }

protected:
  static TStored Convert(const TSet& AValue) {
    if constexpr (std::is_same_v<TStored, TTimeStamp>) return DateTimeToTimeStamp(AValue);
    else return static_cast<TStored>(AValue);
  }
  void SetValueConverted(const TStored& AValue) {
    if (FStarted && AValue == FValue) return;
    FValue = AValue;
    FModified = true;
    FPopulated = true;
    if (TMZPacket* packet = Packet()) {
      if (!FStarted) {
        FStarted = true;
        FRate = 1.0;
        detail::MZPacketTryStartFromInputs(packet);
      }
      detail::MZPacketDataReceived(packet);
    } else if (!FStarted) {
      FStarted = true;
      FRate = 1.0;
    }
  }
  TRZNotifyResult DoDispatch(const Ref<IRZNotifyOperation>& AOperation) {
    if (auto* start = RZOperationAs<TRZStartRateOperation>(AOperation)) {
      FStarted = true;
      FRate = start->Rate;
      if (TMZPacket* packet = Packet()) detail::MZPacketTryStartFromInputs(packet);
    }
    return false;
  }

  double FRate = 0;
  bool FStarted = false;
  TStored FValue{};
  Ref<TPin> FInputPin;
};

using TMZBooleanBinaryPacketElementTyped = TMZTypedBinaryPacketElement<TRZBoolSinkPin, bool, bool>;
class TMZBooleanBinaryPacketElementBase : public TMZBooleanBinaryPacketElementTyped {
  KV_CLASS(TMZBooleanBinaryPacketElementBase, TMZBooleanBinaryPacketElementTyped)
public:
  using TMZBooleanBinaryPacketElementTyped::TMZBooleanBinaryPacketElementTyped;
  uint32_t GetSize(bool& AAligned) override {
    AAligned = false;
    return 1;
  }
  void GetData(MZBitWriter& AWriter) override { AWriter.WriteBit(FValue); }
};

// (class stem, writer base, reader wire type, reader pin, pin value, notify, notify value)
#define KV_MZ_ALL_ELEMENTS(X)                                                                                      \
  X(Integer, TRZIntegerSinkPin, int32_t, int32_t, TRZIntegerSourcePin, int32_t, TWYIntegerValueNotify, int32_t)    \
  X(Integer16, TRZIntegerSinkPin, int16_t, int32_t, TRZIntegerSourcePin, int32_t, TWYInt16ValueNotify, int16_t)    \
  X(Integer8, TRZIntegerSinkPin, int8_t, int32_t, TRZIntegerSourcePin, int32_t, TWYInt8ValueNotify, int8_t)        \
  X(Int64, TRZInt64SinkPin, int64_t, int64_t, TRZInt64SourcePin, int64_t, TWYInt64ValueNotify, int64_t)            \
  X(Unsigned, TRZCardinalSinkPin, uint32_t, uint32_t, TRZCardinalSourcePin, uint32_t, TWYUnsignedValueNotify,       \
    uint32_t)                                                                                                      \
  X(Unsigned16, TRZCardinalSinkPin, uint16_t, uint32_t, TRZCardinalSourcePin, uint32_t, TWYUnsignedValueNotify,     \
    uint32_t)                                                                                                      \
  X(Unsigned8, TRZCardinalSinkPin, uint8_t, uint32_t, TRZCardinalSourcePin, uint32_t, TWYUnsignedValueNotify,       \
    uint32_t)                                                                                                      \
  X(UInt64, TRZUInt64SinkPin, uint64_t, uint64_t, TRZUInt64SourcePin, uint64_t, TWYUInt64ValueNotify, uint64_t)    \
  X(Float, TRZFloatSinkPin, float, float, TRZFloatSourcePin, float, TWYFloatValueNotify, float)                    \
  X(Real, TRZRealSinkPin, double, double, TRZRealSourcePin, double, TWYRealValueNotify, double)                    \
  X(Color, TRZColorSinkPin, TRZColor, TRZColor, TRZColorSourcePin, TRZColor, TWYColorValueNotify, TColor)          \
  X(AlphaColor, TRZAlphaColorSinkPin, TRZAlphaColor, TRZAlphaColor, TRZAlphaColorSourcePin, TRZAlphaColor,         \
    TWYAlphaColorValueNotify, uint32_t)                                                                            \
  X(DateTime, TRZDateTimeSinkPin, TTimeStamp, double, TRZDateTimeSourcePin, double, TWYDateTimeValueNotify,        \
    TDateTime)

// (class stem, shown name, pin group) of every typed element, the Boolean ones included
#define KV_MZ_ELEMENT_NAMES(X)                                                                                       \
  X(Integer, "Binary Integer", Integer)                                                                              \
  X(Integer16, "Binary Integer 16bit", Integer)                                                                      \
  X(Integer8, "Binary Integer 8bit", Integer)                                                                        \
  X(Int64, "Binary Int64", Int64)                                                                                    \
  X(Unsigned, "Binary Unsigned", Unsigned)                                                                           \
  X(Unsigned16, "Binary Unsigned 16bit", Unsigned)                                                                   \
  X(Unsigned8, "Binary Unsigned 8bit", Unsigned)                                                                     \
  X(UInt64, "Binary UInt64", UInt64)                                                                                 \
  X(Float, "Binary Float", Float)                                                                                    \
  X(Real, "Binary Real", Real)                                                                                       \
  X(Color, "Binary Color", Color)                                                                                    \
  X(AlphaColor, "Binary Alpha Color", AlphaColor)                                                                    \
  X(DateTime, "Binary Date/Time", DateTime)                                                                          \
  X(Boolean, "Binary Boolean", Boolean)

#define KV_MZ_DECLARE_PACKET_ELEMENT(Stem, SinkPin, Stored, SetType, ...)                                          \
  KV_MZ_PACKET_ELEMENT(TMZ##Stem##BinaryPacketElement, (TMZTypedBinaryPacketElement<SinkPin, Stored, SetType>))
#define KV_MZ_PACKET_ELEMENT(Name, ...)                                                                            \
  using Name##Base = KV_MZ_STRIP __VA_ARGS__;                                                                      \
  class Name : public Name##Base {                                                                                 \
    KV_CLASS(Name, Name##Base)                                                                                     \
  public:                                                                                                          \
    using Name##Base::Name##Base;                                                                                  \
  };
#define KV_MZ_STRIP(...) __VA_ARGS__
KV_MZ_ALL_ELEMENTS(KV_MZ_DECLARE_PACKET_ELEMENT)
class TMZBooleanBinaryPacketElement : public TMZBooleanBinaryPacketElementBase {
  KV_CLASS(TMZBooleanBinaryPacketElement, TMZBooleanBinaryPacketElementBase)
public:
  using TMZBooleanBinaryPacketElementBase::TMZBooleanBinaryPacketElementBase;
};

// ---------------------------------------------------------------------------
// The packet component

class TMZPacket : public TMZBasicPpacketUnpacket {
  KV_CLASS(TMZPacket, TMZBasicPpacketUnpacket)
public:
  explicit TMZPacket(TComponent* AOwner = nullptr);
  ~TMZPacket() override;

  TWYRZBinarySourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZClockMultiSinkPin* ClockInputPin() const { return FClockInputPin.Get(); }
  TMZPacketElements* Elements() const { return FElements.Get(); }
  void SetElements(TMZPacketElements* AValue) { FElements->Assign(AValue); }
  bool OnlyModified() const { return FLock->GetAccess()->Getter(FOnlyModified); }
  void SetOnlyModified(bool AValue) { FLock->GetAccess()->Setter(FOnlyModified, AValue); }

  void Pump() { TrySend(); }
  // Bytes of a packet by the last Start (0 before).
  int32_t PacketSize() const { return FLock->GetAccess()->Getter(FPacketSize); }

  void TryStartFromInputs();
  void DataReceived();

private:
  void Start(double ARate);
  void TrySend();
  // The items in packet order as they are now.
  std::vector<TPersistent*> CurrentLayout(int32_t& ASize);

  Ref<TWYRZBinarySourcePin> FOutputPin;
  Ref<TRZClockMultiSinkPin> FClockInputPin;
  TOwnedMember<TMZPacketElements> FElements{this, FLock, [this] { NotifyProp(); }};
  bool FOnlyModified = false;
  bool FStarted = false;
  double FRate = 1.0;
  int32_t FPacketSize = 0;
  std::vector<uint8_t> FBuffers[2];
  std::vector<TPersistent*> FLayout;
  std::vector<IMZPacketElement*> FList;
};

// ---------------------------------------------------------------------------
// Unpacket elements

class TMZBasicUnpacketElement : public TNamedPersistentItem, public IMZUnpacketElement {
  KV_CLASS(TMZBasicUnpacketElement, TNamedPersistentItem, IMZUnpacketElement)
public:
  using TNamedPersistentItem::TNamedPersistentItem;
  uint32_t Start(const Ref<IRZNotifyOperation>&, bool& AAligned) override {
    AAligned = false;
    return 0;
  }
  void Stop(const Ref<IRZNotifyOperation>&) override {}
  bool Process(MZBitReader&) override { return true; }
  void CheckPacket(MZBitReader&, bool&) override {}
  void NotifyOutputs(const Ref<IRZNotifyOperation>&) override {}
  virtual TRZBasicPin* GetPin() { return nullptr; }
  ~TMZBasicUnpacketElement() override;

protected:
  void NameChanged() override;
  bool NameTakenInCollection(const String& AName) const override;

private:
  friend struct detail::MZNameAccess;
  detail::MZNameIndex::Entry FListed;
};

// As TMZPacketElements, names from "TMZ<Kind>BinaryUnpacketElement".
class TMZUnpacketElements : public TTypedPersistentCollection<TMZBasicUnpacketElement> {
  KV_CLASS(TMZUnpacketElements, TTypedPersistentCollection<TMZBasicUnpacketElement>)
public:
  using TTypedPersistentCollection<TMZBasicUnpacketElement>::TTypedPersistentCollection;
  ~TMZUnpacketElements() override;
  void Assign(TPersistent* Source) override;

protected:
  void DoNotify(TItem AItem1, TItem AItem2, TPeristentOperation AAction) override;

private:
  friend struct detail::MZNameAccess;
  detail::MZNameIndex FNames;
};

class TMZMarkerBinaryUnpacketElement : public TMZBasicUnpacketElement {
  KV_CLASS(TMZMarkerBinaryUnpacketElement, TMZBasicUnpacketElement)
public:
  using TMZBasicUnpacketElement::TMZBasicUnpacketElement;
  TKVBinaryPersistent* Bytes() const { return FBytes.Get(); }
  void SetBytes(TKVBinaryPersistent* AValue);
  TBytes Marker() const;
  void SetMarker(const TBytes& AValue);
  uint32_t Start(const Ref<IRZNotifyOperation>& AOperation, bool& AAligned) override;
  bool Process(MZBitReader& AReader) override;
  void CheckPacket(MZBitReader& AReader, bool& ACorrupted) override;

private:
  TOwnedMember<TKVBinaryPersistent> FBytes{this, FLock, [this] { NotifyProp(); }};
  TBytes FStarted;
};

template <class TWire, class TPin, class TPinValue, class TNotify, class TNotifyValue>
class TMZTypedBinaryUnpacketElement : public TMZBasicUnpacketElement {
  KV_CLASS_INLINE(TMZTypedBinaryUnpacketElement, TMZBasicUnpacketElement)
public:
  explicit TMZTypedBinaryUnpacketElement(TPersistent* AOwnerProperty = nullptr,
                                         const Ref<IChangeNotifyLock>& ALock = nullptr,
                                         const TProc<>& AOnChange = nullptr)
      : TMZBasicUnpacketElement(AOwnerProperty, ALock, AOnChange),
        FOutputPin(TPin::Create(GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()))) {}
  TPin* OutputPin() const { return FOutputPin.Get(); }
  void SetOutputPin(TPin*) {}
  TRZBasicPin* GetPin() override { return FOutputPin.Get(); }
  TNotify OnValueReceived() const { return FLock->GetAccess()->Getter(FOnValueReceived); }
  void SetOnValueReceived(const TNotify& AValue) { FLock->GetAccess()->Setter(FOnValueReceived, AValue); }

  uint32_t Start(const Ref<IRZNotifyOperation>&, bool& AAligned) override {
    AAligned = true;
    return uint32_t(sizeof(TWire) * 8);
  }
  void CheckPacket(MZBitReader& AReader, bool& ACorrupted) override {
    AReader.Align();
    if (!AReader.Skip(sizeof(TWire))) ACorrupted = true;
  }
  bool Process(MZBitReader& AReader) override {
    TWire value{};
    if (!AReader.ReadBytes(&value, sizeof(TWire))) return false;
    SendToOutput(value);
    return true;
  }
  void NotifyOutputs(const Ref<IRZNotifyOperation>& AOperation) override { FOutputPin->Notify(AOperation); }
  virtual void SendToOutput(const TWire& AValue) {
    TNotifyValue notified{};
    TPinValue sent{};
    if constexpr (std::is_same_v<TWire, TTimeStamp>) {
      try {
        notified = sent = TimeStampToDateTime(AValue);
      } catch (const Exception&) {
        return; // not a date-time: nothing to deliver
      }
    } else {
      notified = static_cast<TNotifyValue>(AValue);
      sent = static_cast<TPinValue>(AValue);
    }
    if (TNotify event = FOnValueReceived) event(this, notified);
    FOutputPin->Send(sent);
  }

protected:
  TNotify FOnValueReceived;
  Ref<TPin> FOutputPin;
};

using TMZBooleanBinaryUnpacketElementTyped =
    TMZTypedBinaryUnpacketElement<bool, TRZBoolSourcePin, bool, TWYBooleanValueNotify, bool>;
class TMZBooleanBinaryUnpacketElementBase : public TMZBooleanBinaryUnpacketElementTyped {
  KV_CLASS(TMZBooleanBinaryUnpacketElementBase, TMZBooleanBinaryUnpacketElementTyped)
public:
  using TMZBooleanBinaryUnpacketElementTyped::TMZBooleanBinaryUnpacketElementTyped;
  uint32_t Start(const Ref<IRZNotifyOperation>&, bool& AAligned) override {
    AAligned = false;
    return 1;
  }
  void CheckPacket(MZBitReader& AReader, bool& ACorrupted) override {
    bool bit;
    if (!AReader.ReadBit(bit)) ACorrupted = true;
  }
  bool Process(MZBitReader& AReader) override {
    bool bit;
    if (!AReader.ReadBit(bit)) return false;
    SendToOutput(bit);
    return true;
  }
};

#define KV_MZ_DECLARE_UNPACKET_ELEMENT(Stem, SinkPin, Stored, SetType, SourcePin, PinValue, Notify, NotifyValue)   \
  KV_MZ_PACKET_ELEMENT(TMZ##Stem##BinaryUnpacketElement,                                                           \
                       (TMZTypedBinaryUnpacketElement<Stored, SourcePin, PinValue, Notify, NotifyValue>))
KV_MZ_ALL_ELEMENTS(KV_MZ_DECLARE_UNPACKET_ELEMENT)
class TMZBooleanBinaryUnpacketElement : public TMZBooleanBinaryUnpacketElementBase {
  KV_CLASS(TMZBooleanBinaryUnpacketElement, TMZBooleanBinaryUnpacketElementBase)
public:
  using TMZBooleanBinaryUnpacketElementBase::TMZBooleanBinaryUnpacketElementBase;
};

// ---------------------------------------------------------------------------
// The unpacket component

class TMZUnpacket : public TMZBasicPpacketUnpacket {
  KV_CLASS(TMZUnpacket, TMZBasicPpacketUnpacket)
public:
  explicit TMZUnpacket(TComponent* AOwner = nullptr);
  ~TMZUnpacket() override;

  TWYRZBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  TMZUnpacketElements* Elements() const { return FElements.Get(); }
  void SetElements(TMZUnpacketElements* AValue) { FElements->Assign(AValue); }
  // Bytes received and not consumed yet.
  size_t Pending() const { return FPending.size() - FFront; }

private:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS);
  void Arm(const Ref<IRZNotifyOperation>& AOperation);
  void Rearm(const Ref<IRZNotifyOperation>& AOperation);
  // Input bytes: a buffer's, or a server socket's transaction's.
  void Take(const Ref<IWYDataBuffer>& AData, const Ref<IRZNotifyOperation>& AOperation);
  void Disarm(const Ref<IRZNotifyOperation>& AOperation);
  void Drop(size_t ACount);
  void PacketLoop();
  bool Accept(const uint8_t* APacket);
  bool LayoutChanged() const;

  Ref<TWYRZBinarySinkPin> FInputPin;
  TOwnedMember<TMZUnpacketElements> FElements{this, FLock, [this] { NotifyProp(); }};
  std::vector<uint8_t> FPending;
  size_t FFront = 0;
  // Where in FPending the latest buffer's bytes begin.
  size_t FLatest = 0;
  // The head marker and checksum switch the packet size was armed with.
  TBytes FMarker;
  bool FChecksumArmed = false;
  int32_t FMinimumSize = 0;
  std::vector<TPersistent*> FLayout;
  std::vector<IMZUnpacketElement*> FList;
  std::vector<uint8_t> FPacket;
};

namespace MZPacket {
void RegisterPkg();
}

} // namespace Korvane
