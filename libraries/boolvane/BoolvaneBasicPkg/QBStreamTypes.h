// Logic values on wires: the bit set TKVBits, the logic binary stream, the
// binary output and input pins, and the converters between integer values and
// bit sets.
//
// TKVBits holds Count bits, 8 to a byte, least significant bit first; the
// byte array always has (Count - 1) div 8 + 1 bytes (one byte for 0 bits).
// Bits of the last byte above Count ("spare bits") are not part of the value:
// the Boolean OrBy/XorBy/Invert change whole bytes, spare bits included, and
// every reading (GetBit, EqualsBits, ToInteger) ignores them. Widening never
// lets them in: Resize to more bits and OrBy/AndBy/XorBy with a bit set take
// the spare bits of both sides as zeros.
// - Indexed operations (GetBit, SetBit, InvertBit, GetBits, SetBits) raise
//   ERangeError "Index out of range = N" for an index outside the value
//   (negative ones included); GetBits of 0 bits raises "Count must be bigger
//   than zero".
// - Create/CreateData copy the bytes given and pad with zeros up to the
//   value's size; CreateSize of a negative count makes 0 bits.
// - OrBy/AndBy/XorBy with a bit set widen this value to the other's count
//   and byte length (missing bits count as zeros).
// - ToInteger reads the first 4 bytes little-endian, bits at and above Count
//   cleared; FromInteger (resizing to 32 bits when asked and narrower) sets
//   bit I from bit I of the integer.
// - GetCopySize of a 1-bit value spreads that bit over every new bit;
//   otherwise it copies and resizes.
// The modifying operations answer the object itself, for chaining.
//
// Pins:
// - TQBRZBinarySourcePin offers, in this order, the logic binary stream, the
//   Boolean stream and the clock stream: a wire to a binary input carries the
//   whole bit set, one to a Boolean (or Boolean-clock) input bit 0 as a level.
//   Whatever a supplied operation carries, each receiver gets the pin's
//   current value at delivery. SetValue/SendValue store a copy and send it
//   (an absent value is ignored); a value that comes round a loop of wires
//   into the pin's own send on the same thread (an inverter wired to itself)
//   is stored but not sent again, so the loop ends where it comes round.
// - TQBRZBinarySinkPin takes bit sets (stored as a copy) and Booleans
//   (stored as a new 1-bit value) and calls its data-change callback, inside
//   the owner's lock, for every operation that arrives, with the value it
//   holds then: of arrivals on several threads the last callback has the
//   newest value. A stored value is never changed afterwards: what Value()
//   answered stays as it was while later values arrive (on any thread).
// - TQBRZBinaryClockSinkPin also takes ticks: each shows as a pulse, the
//   callback first with an inverted copy stored, then with the value
//   restored. Pulses that overlap (ticks on several threads) all invert and
//   restore the value the input holds outside pulses, and a value arriving
//   during a pulse is the one restored.
// Registration (once per process, when the package loads): the logic binary
// stream, then the integer-to-binary and binary-to-integer converters.
#pragma once

#include <vector>

#include "Korvane.BasicDataTypes.h"
#include "Korvane.Types.h"
#include "QBBinaryStreamID.h"
#include "RZValuePins.h"
#include "WYStreamTypes.h"

namespace Korvane {

struct IKVBits : IWYData {
  KV_GUID(IKVBits, "{45B7C27A-3FB4-46F0-81D5-6AA800A6C767}")
  // Takes AOther's bytes and count; AOther must be a bit set (EIntfCastError otherwise).
  virtual void Assign(const Ref<IWYData>& AOther) = 0;
  virtual IKVBits* OrBy(bool AValue) = 0;
  virtual IKVBits* OrBy(const Ref<IKVBits>& AValue) = 0;
  virtual IKVBits* AndBy(bool AValue) = 0;
  virtual IKVBits* AndBy(const Ref<IKVBits>& AValue) = 0;
  virtual IKVBits* XorBy(bool AValue) = 0;
  virtual IKVBits* XorBy(const Ref<IKVBits>& AValue) = 0;
  virtual IKVBits* Invert() = 0;
  virtual IKVBits* InvertBit(int32_t AIndex) = 0;
  virtual bool EqualsBits(const Ref<IKVBits>& AValue) = 0;
  virtual IKVBits* Resize(int32_t ACount) = 0;
  virtual int32_t ToInteger() = 0;
  virtual IKVBits* FromInteger(int32_t AValue, bool AResize) = 0;
  virtual Ref<IKVBits> GetCopy() = 0;
  virtual Ref<IKVBits> GetCopySize(int32_t ACount) = 0;
  virtual int32_t GetCount() = 0;
  virtual bool GetBit(int32_t AIndex) = 0;
  virtual IKVBits* SetBit(int32_t AIndex, bool AValue) = 0;
  virtual Ref<IKVBits> GetBits(int32_t AIndex, int32_t ACount) = 0;
  virtual IKVBits* SetBits(int32_t AIndex, const Ref<IKVBits>& AValue) = 0;
  virtual IKVBits* SetValue(bool AValue) = 0;
  // The bytes themselves (shared, not copied).
  virtual std::vector<uint8_t>& GetArray() = 0;
};

class TKVBits : public TWYData, public IKVBits {
  KV_CLASS(TKVBits, TWYData, IKVBits)
public:
  // CreateSize: ACount zero bits.
  explicit TKVBits(int32_t ACount = 0);
  // Create: a copy of ABytes (padded with zeros up to ACount bits).
  TKVBits(const std::vector<uint8_t>& ABytes, int32_t ACount);
  // CreateData: ALength bytes at AData (padded with zeros up to ACount bits).
  TKVBits(const uint8_t* AData, int32_t ALength, int32_t ACount);
  static TKVBits* CreateSize(int32_t ACount) { return Create(ACount); }
  static TKVBits* CreateData(const uint8_t* AData, int32_t ALength, int32_t ACount) {
    return Create(AData, ALength, ACount);
  }
  static TKVBits* CreateBit(bool AValue);
  static TKVBits* CreateCopy(const Ref<IKVBits>& AOther);
  Ref<IKVBits> Intf() { return Ref<IKVBits>(static_cast<IKVBits*>(this)); }

  TWYData* GetInstance() override { return inherited::GetInstance(); }
  TWYData* MakeCopy() override;
  void AddCustom(const Ref<IWYData>& AData) override { inherited::AddCustom(AData); }
  int32_t GetCustomCount() override { return inherited::GetCustomCount(); }
  Ref<IWYData> GetCustom(int32_t AIndex) override { return inherited::GetCustom(AIndex); }

  void Assign(const Ref<IWYData>& AOther) override;
  IKVBits* OrBy(bool AValue) override;
  IKVBits* OrBy(const Ref<IKVBits>& AValue) override;
  IKVBits* AndBy(bool AValue) override;
  IKVBits* AndBy(const Ref<IKVBits>& AValue) override;
  IKVBits* XorBy(bool AValue) override;
  IKVBits* XorBy(const Ref<IKVBits>& AValue) override;
  IKVBits* Invert() override { return XorBy(true); }
  IKVBits* InvertBit(int32_t AIndex) override;
  bool EqualsBits(const Ref<IKVBits>& AValue) override;
  IKVBits* Resize(int32_t ACount) override;
  int32_t ToInteger() override;
  IKVBits* FromInteger(int32_t AValue, bool AResize) override;
  Ref<IKVBits> GetCopy() override;
  Ref<IKVBits> GetCopySize(int32_t ACount) override;
  int32_t GetCount() override { return FCount; }
  bool GetBit(int32_t AIndex) override;
  IKVBits* SetBit(int32_t AIndex, bool AValue) override;
  Ref<IKVBits> GetBits(int32_t AIndex, int32_t ACount) override;
  IKVBits* SetBits(int32_t AIndex, const Ref<IKVBits>& AValue) override;
  IKVBits* SetValue(bool AValue) override { return AValue ? OrBy(true) : AndBy(false); }
  std::vector<uint8_t>& GetArray() override { return FBits; }

private:
  static size_t ByteCount(int32_t ACount) { return ACount <= 0 ? 1 : size_t(ACount - 1) / 8 + 1; }
  void CheckIndex(int32_t AIndex) const;
  // Zeros every bit at and above FCount (the rest of the last byte and any byte after).
  void ClearSpareBits();
  template <class Op> IKVBits* Combine(const Ref<IKVBits>& AValue, Op AOp);

  std::vector<uint8_t> FBits;
  int32_t FCount = 0;
};

// A new 1-bit value.
inline Ref<IKVBits> KVBit(bool AValue) { return TKVBits::CreateBit(AValue)->Intf(); }

KV_RZ_STREAM(IRZQBBinaryStream, QBBinaryStreamID)

class TQBRZBinarySourcePin : public TWYRZClockableSourcePin {
  KV_CLASS(TQBRZBinarySourcePin, TWYRZClockableSourcePin)
public:
  // CreateLock: owner, owner lock, input-owner lock, handler of operations
  // from downstream, connect and disconnect callbacks.
  TQBRZBinarySourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const Ref<IBasicLock>& AInputOwnerLock,
                       const TRZNotifyEvent& AOperationEvent, const TRZPinEvent& AOnConnect = nullptr,
                       const TRZPinEvent& AOnDisconnect = nullptr);
  // CreateLockEx: owner and owner lock.
  TQBRZBinarySourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock)
      : TQBRZBinarySourcePin(AOwner, AOwnerLock, nullptr, nullptr) {}

  // The last value sent (a 1-bit zero at first).
  Ref<IKVBits> Value() const;
  // Changes the stored value without sending it.
  void StoreValue(const Ref<IKVBits>& AValue);
  void SetValue(const Ref<IKVBits>& AValue) { SendValue(AValue); }
  void SendValue(const Ref<IKVBits>& AValue);

  TRZNotifyResult Notification(WY_RZ_HANDLER_ARGS);
  TRZNotifyResult BitNotification(WY_RZ_HANDLER_ARGS);

private:
  Ref<IKVBits> FValue;
};

class TQBRZBinarySinkPin : public TWYRZSinkPin {
  KV_CLASS(TQBRZBinarySinkPin, TWYRZSinkPin)
public:
  using TDataChangeEvent = TProc<TRZBasicPin*, const Ref<IKVBits>&>;
  // CreateLock: owner, owner lock, data-change callback (may be absent);
  // AOperationEvent, when given, also gets every operation but the values.
  TQBRZBinarySinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                     const TDataChangeEvent& AOnDataChange = nullptr, const TRZNotifyEvent& AOperationEvent = nullptr);
  Ref<IKVBits> Value() const;

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;
  // The callback with AValue, inside the owner lock.
  void Changed(const Ref<IKVBits>& AValue);
  // The callback with the value held when the owner lock is taken.
  void ChangedToHeld();
  // Stores an arrived value; called with the data mutex held.
  virtual void StoreLocked(const Ref<IKVBits>& AValue) { FValue = AValue; }

  TDataChangeEvent FOnDataChange;
  Ref<IKVBits> FValue;
};

class TQBRZBinaryClockSinkPin : public TQBRZBinarySinkPin {
  KV_CLASS(TQBRZBinaryClockSinkPin, TQBRZBinarySinkPin)
public:
  TQBRZBinaryClockSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                          const TDataChangeEvent& AOnDataChange = nullptr);

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;
  void StoreLocked(const Ref<IKVBits>& AValue) override;

private:
  // Under the data mutex: the value outside pulses while FPulses > 0.
  Ref<IKVBits> FRest;
  int32_t FPulses = 0;
};

// Integer value in, bit set out (at least 32 bits, bit I = bit I of the integer).
class TQBRZIntToBinaryFormatConverter : public TRZFormatConverter {
  KV_CLASS(TQBRZIntToBinaryFormatConverter, TRZFormatConverter)
public:
  TQBRZIntToBinaryFormatConverter();
};

// Bit set in, integer value out (ToInteger of the bits).
class TQBRZBinaryToIntFormatConverter : public TRZFormatConverter {
  KV_CLASS(TQBRZBinaryToIntFormatConverter, TRZFormatConverter)
public:
  TQBRZBinaryToIntFormatConverter();
};

} // namespace Korvane
