/*
 * Packs rows of bits into bytes and carries them between components over typed wires. A source pin
 * keeps a copy of what is sent and then notifies its receivers, and its handlers answer each one
 * in the form that receiver supports, the whole bit set or bit 0 as a level. A sink pin stores an
 * arrival under its data mutex, releases that, and only then runs the owner's callback under the
 * owner's lock. Values already handed out are replaced and not altered, so readers on other
 * threads can go on using them. Two converters join integer wires to bit-set wires, and a static
 * object registers the stream type and both converters at load.
 */
#include "QBStreamTypes.h"

#include <algorithm>
#include <cstring>

#include "Korvane.ReentryMark.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TKVBits)
KV_CLASS_IMPL(TQBRZBinarySourcePin)
KV_CLASS_IMPL(TQBRZBinarySinkPin)
KV_CLASS_IMPL(TQBRZBinaryClockSinkPin)
KV_CLASS_IMPL(TQBRZIntToBinaryFormatConverter)
KV_CLASS_IMPL(TQBRZBinaryToIntFormatConverter)

KV_PUBLISHED(TQBRZIntToBinaryFormatConverter) {
  // The pair reads from, then to, and has to match the pins the constructor builds: an integer
  // sink and a binary source.
  Published.Attr<RZConvertDataTypeAttribute>(IRZIntegerStream::IID, IRZQBBinaryStream::IID);
}
KV_PUBLISHED(TQBRZBinaryToIntFormatConverter) {
  Published.Attr<RZConvertDataTypeAttribute>(IRZQBBinaryStream::IID, IRZIntegerStream::IID);
}

// ---------------------------------------------------------------------------
// TKVBits

TKVBits::TKVBits(int32_t ACount) : FBits(ByteCount(ACount), 0), FCount(std::max(0, ACount)) {}

// A short array is padded with zeros, while a longer one is kept whole: bytes past the count stay
// in FBits, and GetBit cannot reach them.
TKVBits::TKVBits(const std::vector<uint8_t>& ABytes, int32_t ACount) : FBits(ABytes), FCount(std::max(0, ACount)) {
  if (FBits.size() < ByteCount(FCount)) FBits.resize(ByteCount(FCount), 0);
}

// A null AData gives an empty range whatever ALength says, so the value becomes ACount zero bits.
// A negative ALength is taken as 0.
TKVBits::TKVBits(const uint8_t* AData, int32_t ALength, int32_t ACount)
    : FBits(AData ? AData : nullptr, AData ? AData + std::max(0, ALength) : nullptr), FCount(std::max(0, ACount)) {
  if (FBits.size() < ByteCount(FCount)) FBits.resize(ByteCount(FCount), 0);
}

TKVBits* TKVBits::CreateBit(bool AValue) {
  TKVBits* res = Create(1);
  res->FBits[0] = AValue ? 1 : 0;
  return res;
}

// The new array is sized from the count alone, so surplus bytes of AOther are dropped here, while
// GetCopy and MakeCopy keep them. The smaller of the two sizes bounds the memcpy. Spare bits in
// the last byte are copied along.
TKVBits* TKVBits::CreateCopy(const Ref<IKVBits>& AOther) {
  TKVBits* res = Create(AOther->GetCount());
  const std::vector<uint8_t>& other = AOther->GetArray();
  std::memcpy(res->FBits.data(), other.data(), std::min(res->FBits.size(), other.size()));
  return res;
}

TWYData* TKVBits::MakeCopy() { return Create(FBits, FCount); }

Ref<IKVBits> TKVBits::GetCopy() { return Create(FBits, FCount)->Intf(); }

void TKVBits::Assign(const Ref<IWYData>& AOther) {
  Ref<IKVBits> other = AOther.As<IKVBits>();
  FBits = other->GetArray();
  FCount = other->GetCount();
}

// Valid indexes are 0 to FCount - 1, so a value 0 bits wide throws for every index. Callers that
// may meet one have to look at the count first, as the pin's Notification does.
void TKVBits::CheckIndex(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= FCount) throw ERangeError("Index out of range = " + IntToStr(AIndex));
}

bool TKVBits::GetBit(int32_t AIndex) {
  CheckIndex(AIndex);
  // Bit 0 is the lowest bit of byte 0. Index 10 is bit 2 of byte 1, since 10 / 8 is 1 and 10 % 8
  // is 2.
  return (FBits[size_t(AIndex) / 8] >> (AIndex % 8)) & 1;
}

IKVBits* TKVBits::SetBit(int32_t AIndex, bool AValue) {
  CheckIndex(AIndex);
  const uint8_t mask = uint8_t(1u << (AIndex % 8));
  if (AValue) FBits[size_t(AIndex) / 8] |= mask;
  else FBits[size_t(AIndex) / 8] &= uint8_t(~mask);
  return this;
}

IKVBits* TKVBits::InvertBit(int32_t AIndex) { return SetBit(AIndex, !GetBit(AIndex)); }

Ref<IKVBits> TKVBits::GetBits(int32_t AIndex, int32_t ACount) {
  if (ACount <= 0) throw ERangeError("Count must be bigger than zero");
  // The sum is made in 64 bits because it can pass the 32-bit range: index 2147483647 with count 1
  // gives 2147483648, which is refused, where a 32-bit sum would overflow.
  if (AIndex < 0 || int64_t(FCount) < int64_t(AIndex) + ACount)
    throw ERangeError("Index out of range = " + IntToStr(AIndex));
  TKVBits* res = Create(ACount);
  for (int32_t i = 0; i < ACount; ++i) res->SetBit(i, GetBit(AIndex + i));
  return res->Intf();
}

// Unlike GetBits, a width of 0 is accepted: nothing is written, and AIndex may then equal FCount.
// The range is checked before the first bit is set, so a refused call leaves the value as it was.
IKVBits* TKVBits::SetBits(int32_t AIndex, const Ref<IKVBits>& AValue) {
  const int32_t count = AValue->GetCount();
  if (AIndex < 0 || int64_t(FCount) < int64_t(AIndex) + count)
    throw ERangeError("Index out of range = " + IntToStr(AIndex));
  for (int32_t i = 0; i < count; ++i) SetBit(AIndex + i, AValue->GetBit(i));
  return this;
}

// Whole bytes are filled, spare bits above the count included: a 1-bit value ends up with byte 255
// and count 1. Code that reads bytes directly has to mask them, as ToInteger does, or call
// ClearSpareBits first.
IKVBits* TKVBits::OrBy(bool AValue) {
  if (AValue) std::fill(FBits.begin(), FBits.end(), uint8_t(255));
  return this;
}

IKVBits* TKVBits::AndBy(bool AValue) {
  if (!AValue) std::fill(FBits.begin(), FBits.end(), uint8_t(0));
  return this;
}

// The spare bits flip too. A 1-bit True held as byte 1 becomes 254: GetBit(0) now gives false, but
// seven ones stand above the count.
IKVBits* TKVBits::XorBy(bool AValue) {
  if (AValue)
    for (uint8_t& b : FBits) b = uint8_t(~b);
  return this;
}

// Zeros everything at and above FCount. With 12 bits in 3 bytes, full is 1 and rest is 4, so byte
// 1 is masked with 15 and byte 2 is cleared. With 16 bits in 2 bytes, full is 2 and there is
// nothing to clear.
void TKVBits::ClearSpareBits() {
  const size_t full = size_t(FCount) / 8;
  if (full >= FBits.size()) return;
  const uint32_t rest = uint32_t(FCount) % 8;
  size_t from = full;
  if (rest != 0) FBits[from++] &= uint8_t((1u << rest) - 1u);
  std::fill(FBits.begin() + ptrdiff_t(from), FBits.end(), uint8_t(0));
}

// Both sides' bits at and above their counts take part as zeros: a 1-bit
// True whose byte an Invert filled stays 1 when a wider value meets it.
template <class Op> IKVBits* TKVBits::Combine(const Ref<IKVBits>& AValue, Op AOp) {
  const int32_t otherCount = std::max(0, AValue->GetCount());
  // This has to come before FCount grows below: afterwards the old width is lost, and stale spare
  // bits would count as part of the value.
  ClearSpareBits();
  const std::vector<uint8_t>& other = AValue->GetArray();
  if (other.size() > FBits.size()) FBits.resize(other.size(), 0);
  FCount = std::max(FCount, otherCount);
  const size_t full = std::min(other.size(), size_t(otherCount) / 8);
  const uint32_t rest = uint32_t(otherCount) % 8;
  // Taken after the resize, which may move the array.
  uint8_t* mine = FBits.data();
  const uint8_t* theirs = other.data();
  size_t i = 0;
  for (; i < full; ++i) mine[i] = AOp(mine[i], theirs[i]);
  // The other side's last, partly used byte is masked to its count. Take 12 ones (bytes 255 and
  // 15) AndBy 4 ones (byte 15): full is 0 and rest is 4, so byte 0 becomes 255 & 15 = 15, the loop
  // below makes byte 1 zero, and the width stays 12.
  if (rest != 0 && i < other.size()) {
    mine[i] = AOp(mine[i], uint8_t(theirs[i] & ((1u << rest) - 1u)));
    ++i;
  }
  // Only And needs this tail, where the missing bits must clear ours; for Or and Xor a zero
  // changes nothing.
  for (; i < FBits.size(); ++i) mine[i] = AOp(mine[i], uint8_t(0));
  return this;
}

IKVBits* TKVBits::OrBy(const Ref<IKVBits>& AValue) {
  return Combine(AValue, [](uint8_t A, uint8_t B) { return uint8_t(A | B); });
}
IKVBits* TKVBits::AndBy(const Ref<IKVBits>& AValue) {
  return Combine(AValue, [](uint8_t A, uint8_t B) { return uint8_t(A & B); });
}
IKVBits* TKVBits::XorBy(const Ref<IKVBits>& AValue) {
  return Combine(AValue, [](uint8_t A, uint8_t B) { return uint8_t(A ^ B); });
}

// Compared bit by bit and not by bytes, so spare bits do not matter: bytes 1 and 255 are equal at
// count 1. Different widths are never equal, even if the extra bits are zeros.
bool TKVBits::EqualsBits(const Ref<IKVBits>& AValue) {
  if (!AValue || AValue->GetCount() != FCount) return false;
  for (int32_t i = 0; i < FCount; ++i)
    if (GetBit(i) != AValue->GetBit(i)) return false;
  return true;
}

IKVBits* TKVBits::Resize(int32_t ACount) {
  // Growing: the bits that join the value are zeros, whatever the byte held.
  if (ACount > FCount) ClearSpareBits();
  // Shrinking leaves the cut bits in the last byte. Byte 255 resized from 8 bits to 4 still holds
  // 255, and growing back to 8 clears it to 15 first.
  FCount = std::max(0, ACount);
  FBits.resize(ByteCount(FCount), 0);
  return this;
}

// Byte 0 is the lowest, so the loop runs from the highest of up to four bytes down. Bytes 0x34,
// 0x12 at count 12 give 0x1234, masked to 0x234 = 564. The mask is skipped from 32 bits on, where
// the shift would be undefined; wider values lose their upper bits.
int32_t TKVBits::ToInteger() {
  uint32_t res = 0;
  const size_t n = std::min<size_t>(FBits.size(), 4);
  for (size_t i = n; i-- > 0;) res = (res << 8) | FBits[i];
  if (FCount < 32) res &= (uint32_t(1) << FCount) - 1;
  return int32_t(res);
}

// AResize only widens: a narrower value grows to 32 bits, a wider one keeps its width with zeros
// above bit 31. Without it the number is cut to fit: 300 in 8 bits leaves 44.
IKVBits* TKVBits::FromInteger(int32_t AValue, bool AResize) {
  if (AResize && FCount < 32) Resize(32);
  std::fill(FBits.begin(), FBits.end(), uint8_t(0));
  const int32_t n = std::min(32, FCount);
  for (int32_t i = 0; i < n; ++i)
    if ((uint32_t(AValue) >> i) & 1) SetBit(i, true);
  return this;
}

// A one-bit value is not padded with zeros as wider ones are: its bit is passed to SetValue on a
// new value ACount wide.
Ref<IKVBits> TKVBits::GetCopySize(int32_t ACount) {
  if (FCount == 1) {
    TKVBits* res = Create(ACount);
    res->SetValue(GetBit(0));
    return res->Intf();
  }
  Ref<IKVBits> res = GetCopy();
  res->Resize(ACount);
  return res;
}

// ---------------------------------------------------------------------------
// Pins

TQBRZBinarySourcePin::TQBRZBinarySourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                           const Ref<IBasicLock>& AInputOwnerLock,
                                           const TRZNotifyEvent& AOperationEvent, const TRZPinEvent& AOnConnect,
                                           const TRZPinEvent& AOnDisconnect)
    : TWYRZClockableSourcePin(AOwner, AOwnerLock, AInputOwnerLock, AOperationEvent, AOnConnect, AOnDisconnect),
      FValue(KVBit(false)) {
  // The order decides the wire type: bit sets, then levels, then ticks.
  ClearTypes();
  AddType(IRZQBBinaryStream::IID, Handler(&TQBRZBinarySourcePin::BitNotification));
  AddType(IRZBoolStream::IID, Handler(&TQBRZBinarySourcePin::Notification));
  AddType(IRZClockStream::IID, Handler(&TWYRZSourcePin::ClockNotification));
}

Ref<IKVBits> TQBRZBinarySourcePin::Value() const {
  std::lock_guard guard(DataMutex());
  return FValue;
}

// Keeps the given object itself, without copying it or notifying anyone, so the caller must not
// change it afterwards. SendValue does copy.
void TQBRZBinarySourcePin::StoreValue(const Ref<IKVBits>& AValue) {
  if (!AValue) return;
  std::lock_guard guard(DataMutex());
  FValue = AValue;
}

namespace {
// The binary outputs sending on the calling thread.
struct TSendingTag;
using TSendingMark = TKVReentryMark<TSendingTag>;
} // namespace

// The copy cuts the sent value off from the caller's object. The data mutex is released before
// Notify because the handlers call Value(), which takes it again.
void TQBRZBinarySourcePin::SendValue(const Ref<IKVBits>& AValue) {
  if (!AValue) return;
  Ref<IKVBits> copy = AValue->GetCopy();
  {
    std::lock_guard guard(DataMutex());
    FValue = copy;
  }
  // A value come round a loop of wires into this pin's own send is kept, not
  // sent again: the loop ends where it comes round.
  if (TSendingMark::Active(this)) return;
  const TSendingMark sending(this);
  Notify(TRZTypedSuppliedOperation<Ref<IKVBits>>::Create(copy));
}

TRZNotifyResult TQBRZBinarySourcePin::Notification(WY_RZ_HANDLER_ARGS) {
  (void)AOtherPin;
  if (!RZSupportsStream(AHandler, IRZBoolStream::IID)) return false;
  // A plain TRZNotifyOperation, of exactly that class, is also answered with the current level.
  // Other operations that supply nothing go on unchanged.
  const bool supplied = RZIsOperation<TRZSuppliedOperation>(AOperation) ||
                        AOperation->GetInstance()->ClassType() == ClassOf<TRZNotifyOperation>();
  if (!supplied) {
    AHandler->DispatchData(APin, ADataType, AOperation, AState);
    return false;
  }
  // One reading: a value sent meanwhile on another thread may be 0 bits wide.
  const Ref<IKVBits> value = Value();
  const bool bit = value->GetCount() > 0 && value->GetBit(0);
  AHandler->DispatchData(APin, ADataType, TRZTypedSuppliedOperation<bool>::Create(bit), AState);
  return false;
}

TRZNotifyResult TQBRZBinarySourcePin::BitNotification(WY_RZ_HANDLER_ARGS) {
  (void)AOtherPin;
  if (!RZSupportsStream(AHandler, IRZQBBinaryStream::IID)) return false;
  // The receiver gets what the pin holds now, not what the operation carried, so with two sends on
  // different threads both deliveries may show the newer value.
  if (RZIsOperation<TRZSuppliedOperation>(AOperation))
    AHandler->DispatchData(APin, ADataType, TRZTypedSuppliedOperation<Ref<IKVBits>>::Create(Value()), AState);
  else
    AHandler->DispatchData(APin, ADataType, AOperation, AState);
  return false;
}

TQBRZBinarySinkPin::TQBRZBinarySinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                       const TDataChangeEvent& AOnDataChange, const TRZNotifyEvent& AOperationEvent)
    : TWYRZSinkPin(AOwner, AOwnerLock, AOperationEvent), FOnDataChange(AOnDataChange), FValue(KVBit(false)) {
  ClearTypes();
  AddType(IRZQBBinaryStream::IID);
  AddType(IRZBoolStream::IID);
  SetIgnoreUpstream(true);
}

Ref<IKVBits> TQBRZBinarySinkPin::Value() const {
  std::lock_guard guard(DataMutex());
  return FValue;
}

// Reports exactly the value given, where ChangedToHeld reports the one held when the lock is
// gained. A clock pulse needs this form, since both of its phases must be seen.
void TQBRZBinarySinkPin::Changed(const Ref<IKVBits>& AValue) {
  if (!FOnDataChange) return;
  TDataChangeEvent proc = FOnDataChange;
  UnderArrivalLock([&] { proc(this, AValue); });
}

// The value is read once the owner's lock is held: every arrival stores
// before it takes the lock, so the last callback to run reads the newest
// value (with the value each arrival stored, two arrivals on different
// threads could report the older one last, and an inverter rest at its
// input's value).
void TQBRZBinarySinkPin::ChangedToHeld() {
  if (!FOnDataChange) return;
  TDataChangeEvent proc = FOnDataChange;
  UnderArrivalLock([&] { proc(this, Value()); });
}

// A query returns before anything is stored or reported. Each value branch releases the data mutex
// at its end, before ChangedToHeld, which takes it again through Value(). An operation without a
// value, or with a null one, stores nothing, but the owner's callback still runs with the held
// value; only the former then goes on to the base.
TRZNotifyResult TQBRZBinarySinkPin::IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType,
                                                const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  if (AState.Contains(nsQuery)) return false;
  bool isValue = true;
  if (auto* level = RZOperationAs<TRZTypedSuppliedOperation<bool>>(AOperation)) {
    // A new object: a value read before (a gate combining its inputs on
    // another thread) is never changed under its reader.
    Ref<IKVBits> value = KVBit(level->Value);
    std::lock_guard guard(DataMutex());
    StoreLocked(value);
  } else if (auto* bits = RZOperationAs<TRZTypedSuppliedOperation<Ref<IKVBits>>>(AOperation)) {
    std::lock_guard guard(DataMutex());
    if (bits->Value) StoreLocked(bits->Value->GetCopy());
  } else {
    isValue = false;
  }
  ChangedToHeld();
  if (!isValue) TWYRZSinkPin::IntDispatch(AFrom, ADataType, AOperation, AState);
  return false;
}

TQBRZBinaryClockSinkPin::TQBRZBinaryClockSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                                 const TDataChangeEvent& AOnDataChange)
    : TQBRZBinarySinkPin(AOwner, AOwnerLock, AOnDataChange) {
  AddType(IRZClockStream::IID);
}

TRZNotifyResult TQBRZBinaryClockSinkPin::IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType,
                                                     const Ref<IRZNotifyOperation>& AOperation,
                                                     TRZNotifyState AState) {
  // Only a clock operation that supplies no value is a pulse; anything else is handled as in the
  // base pin.
  if (ADataType == IRZClockStream::IID && RZIsOperation<TRZClockOperation>(AOperation) &&
      !RZIsOperation<TRZSuppliedOperation>(AOperation)) {
    if (AState.Contains(nsQuery)) return false;
    // The pulse stores an inverted copy, then the value itself again: a value
    // read before is never inverted under its reader. A pulse that starts
    // while another runs inverts the value held outside pulses, not the other
    // pulse's inverted copy, and the last one to end restores that value.
    Ref<IKVBits> inverted;
    {
      std::lock_guard guard(DataMutex());
      // With 1 at rest, a first pulse sets FRest to 1 and FValue to 0. A second one starting now
      // leaves FRest alone and again inverts 1 to 0; inverting FValue would have given 1.
      if (FPulses++ == 0) FRest = FValue;
      inverted = FRest->GetCopy();
      inverted->Invert();
      FValue = inverted;
    }
    Ref<IKVBits> value;
    {
      // Ending in a destructor restores the value and lowers FPulses even if the callback throws.
      // Each ending pulse puts FRest back, and the one that brings the count to 0 drops it. The
      // result goes into value, declared outside this block so that it can be reported after the
      // restore.
      struct TEnd {
        TQBRZBinaryClockSinkPin* Pin;
        Ref<IKVBits>& Value;
        ~TEnd() {
          std::lock_guard guard(Pin->DataMutex());
          Value = Pin->FRest;
          Pin->FValue = Value;
          if (--Pin->FPulses == 0) Pin->FRest = nullptr;
        }
      } end{this, value};
      Changed(inverted);
    }
    Changed(value);
    return false;
  }
  return TQBRZBinarySinkPin::IntDispatch(AFrom, ADataType, AOperation, AState);
}

// Called with the data mutex held. A value arriving during a pulse also replaces FRest, or the end
// of the pulse would bring back the old one: with 0 at rest and 1 arriving, the pin ends at 1.
void TQBRZBinaryClockSinkPin::StoreLocked(const Ref<IKVBits>& AValue) {
  FValue = AValue;
  if (FPulses > 0) FRest = AValue;
}

// ---------------------------------------------------------------------------
// Converters

TQBRZIntToBinaryFormatConverter::TQBRZIntToBinaryFormatConverter() {
  // The output is made first because the input's handlers capture it. Its own handler asks for
  // GetInputPin() only when called, by which time SetPins has run.
  Ref<TQBRZBinarySourcePin> out(TQBRZBinarySourcePin::Create(
      nullptr, Ref<IBasicLock>(FLock), nullptr,
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return GetInputPin()->NotifyState(AOperation, AState); }));
  TQBRZBinarySourcePin* output = out.Get();
  Ref<TRZBasicPin> in(TRZIntegerSinkPin::Create(
      nullptr, Ref<IBasicLock>(FLock),
      [output](TRZBasicPin*, const int32_t& AValue, bool) {
        // Starting from the output's own value keeps its width: the initial single bit grows to 32
        // with the first integer and stays there. FromInteger works on a copy because receivers
        // may still be reading the held object.
        Ref<IKVBits> bits = output->Value()->GetCopy();
        bits->FromInteger(AValue, true);
        output->SendValue(bits);
      },
      [output](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
               TRZNotifyState AState) { return output->NotifyState(AOperation, AState); }));
  SetPins(in.Get(), out.Get());
}

TQBRZBinaryToIntFormatConverter::TQBRZBinaryToIntFormatConverter() {
  Ref<TRZIntegerSourcePin> out(TRZIntegerSourcePin::Create(
      nullptr, Ref<IBasicLock>(FLock),
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return GetInputPin()->NotifyState(AOperation, AState); }));
  TRZIntegerSourcePin* output = out.Get();
  // Each arrival sends the lowest 32 bits as a signed number, so 32 ones come out as -1.
  // Operations that carry no value are passed on to the output's NotifyState.
  Ref<TRZBasicPin> in(TQBRZBinarySinkPin::Create(
      nullptr, Ref<IBasicLock>(FLock),
      [output](TRZBasicPin*, const Ref<IKVBits>& AValue) { output->Send(AValue->ToInteger()); },
      [output](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
               TRZNotifyState AState) { return output->NotifyState(AOperation, AState); }));
  SetPins(in.Get(), out.Get());
}

// ---------------------------------------------------------------------------
// Loading the unit

namespace {
// The constructor does the work, run by the global below during static initialisation. C++ sets no
// order between globals of different source files, so other static constructors must not count on
// these types being registered yet.
struct TQBStreamTypesRegistration {
  TQBStreamTypesRegistration() {
    RZRegisterStream(IRZQBBinaryStream::IID, "Logic Binary", IRZQBBinaryStream::StreamTypeName);
    RZRegisterTypeConverters(
        {ClassOf<TQBRZIntToBinaryFormatConverter>(), ClassOf<TQBRZBinaryToIntFormatConverter>()});
  }
};
const TQBStreamTypesRegistration GQBStreamTypesRegistration;
} // namespace

} // namespace Korvane
