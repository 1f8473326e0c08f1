// The data buffers that travel along wires. A buffer is a data object whose
// bytes live in a shared storage block (WYInternalStore.h); passing a buffer,
// or building one from another (CreateEx, CreateCopy, CreateUniversal), copies
// no bytes. Access discipline:
//   Read / ByteRead     the pointer as it is; the caller only reads.
//   Write / ByteWrite   gives the buffer a block of its own first when the
//                       block has other owners, without copying (the caller
//                       overwrites what it needs).
//   Modify / ByteModify the same, copying the contents into the new block.
// GetSize counts items, GetByteSize bytes.
//
// The interfaces repeat IWYDataBuffer along several paths (IWYGenericBuffer,
// IWYLinearDataBuffer, the typed buffer interfaces), so each buffer class
// that adds an interface path forwards the inherited methods with
// WY_DATA_BUFFER_FORWARD (and WY_LINEAR_BUFFER_FORWARD) below.
//
// Serialised form (through ISerializable): "Custom" (the attached data), the
// members of InternalSerializationWrite, "SequenceStamp" {"Available",
// "BufferNumber"} and "Data" (the bytes, base64). Reading never resizes: the
// buffer's size comes from its constructor or InternalSerializationRead.
#pragma once

#include "Korvane.BasicDataTypes.h"
#include "Korvane.Elements.h"
#include "IPPPTypes.h"
#include "WYInternalStore.h"

namespace Korvane {

class TStream;
class TWYGenericBuffer;

// Live buffer objects.
extern std::atomic<int32_t> _WYCountPasBuffers;

enum TWYThresholdType : uint8_t { ttGreaterThan, ttLessThan };
enum TWYAutoCorrType : uint8_t { actNormal, actBiased, actUnbiased };
enum TWYNormType : uint8_t { ntL1Norm, ntL2Norm, ntCNorm };

// ---------------------------------------------------------------------------
// Interfaces

struct IWYSequenceStamp : IInterface {
  KV_GUID(IWYSequenceStamp, "{8A08EDCF-198E-4D37-897A-4D60E3B90AAD}")
  virtual bool GetAvailable() = 0;
  virtual void SetAvailable(bool AValue) = 0;
  virtual int64_t GetBufferNumber() = 0;
  virtual void SetBufferNumber(int64_t AValue) = 0;
};

struct IWYDataBufferAccess : IInterface {
  KV_GUID(IWYDataBufferAccess, "{DC851CE1-5AFE-40ED-9CCD-B5D71510D957}")
  virtual uint8_t* ByteData() = 0;
  virtual uint32_t GetByteSize() = 0;
};

struct IWYBasicBufferAccess : IWYDataBufferAccess {
  KV_GUID(IWYBasicBufferAccess, "{3330AA2A-35C5-489E-B153-FAE66B83BDE0}")
  virtual uint32_t GetSize() = 0;
};

// A typed access interface: Data returns the first item.
template <class T> struct IWYTypedBufferAccess : IWYBasicBufferAccess {
  using TItem = T;
  virtual T* Data() = 0;
};

struct IWYBlockBufferAccess : IWYTypedBufferAccess<uint8_t> {
  KV_GUID(IWYBlockBufferAccess, "{38E9F9FD-8FB2-4EBB-A5A6-99499855C1DB}")
};
struct IWYRealBufferAccess : IWYTypedBufferAccess<double> {
  KV_GUID(IWYRealBufferAccess, "{81775261-B522-42E6-BD50-C070397D9B19}")
};
struct IWYIntegerBufferAccess : IWYTypedBufferAccess<int32_t> {
  KV_GUID(IWYIntegerBufferAccess, "{67C655BF-8E27-45A7-AADA-96AC94977FF1}")
};
struct IWYComplexBufferAccess : IWYTypedBufferAccess<Ipp64fc> {
  KV_GUID(IWYComplexBufferAccess, "{FB2CC3C6-197F-4931-AD70-84D11AA7A045}")
};
struct IWYRealMatrixBufferAccess : IWYTypedBufferAccess<double> {
  KV_GUID(IWYRealMatrixBufferAccess, "{E57A024B-C450-465C-BB97-0ADC23BC2519}")
  virtual int32_t GetCols() = 0;
  virtual int32_t GetRows() = 0;
};

struct IWYDataBuffer : IWYData {
  KV_GUID(IWYDataBuffer, "{CA519E69-AECD-43D8-89CF-3B55E15541ED}")
  virtual void Assign(const Ref<IWYDataBuffer>& AOther) = 0;
  virtual bool IsEqual(const Ref<IWYDataBuffer>& AOther) = 0;
  virtual Ref<IWYSmartBufferProxy> GetProxy(TWYSmartBufferProxyClass AProxyClass,
                                            const TWYProxyParameters& AParameters) = 0;
  virtual Ref<IWYDataBufferAccess> ByteData(TBufferAccessModes AMode) = 0;
  virtual uint8_t* ByteRead() = 0;
  virtual uint8_t* ByteWrite() = 0;
  virtual uint8_t* ByteModify() = 0;
  virtual TBytes AsBytes() = 0;
  virtual uint32_t GetByteSize() = 0;
  virtual uint32_t GetSize() = 0;
  virtual Ref<IWYSequenceStamp> GetSequenceStamp() = 0;
  virtual void CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
                      uint32_t ACount) = 0;
  virtual void Unique(bool APreserveData) = 0;
  virtual bool MakeUnique(bool APreserveData) = 0;
  virtual void SaveToFile(const String& AFileName) = 0;
  virtual void LoadFromFile(const String& AFileName) = 0;
  virtual void SaveToStream(TStream* AStream) = 0;
  virtual void LoadFromStream(TStream* AStream) = 0;
};

// Its GetInstance is the TWYGenericBuffer behind any buffer interface.
struct IWYGenericBuffer : IWYDataBuffer {
  KV_GUID(IWYGenericBuffer, "{D4612012-7681-404F-ACCB-1086DA16207B}")
};

struct IWYLinearDataBuffer : IWYDataBuffer {
  KV_GUID(IWYLinearDataBuffer, "{4C550C77-77FF-4AF4-A959-C1085B1DE2F4}")
  // Size in items; true when the size changed.
  virtual bool Resize(uint32_t ASize, bool APreserveData) = 0;
};

// ---------------------------------------------------------------------------
// Sequence stamp: the available flag and the number live in the storage
// block, so every buffer on one block sees one stamp value.

class TWYSequenceStamp : public TInterfacedObject, public ISerializable, public IWYSequenceStamp {
  KV_CLASS(TWYSequenceStamp, TInterfacedObject, ISerializable, IWYSequenceStamp)
public:
  explicit TWYSequenceStamp(TWYGenericBuffer* AIntBuffer) : FIntBuffer(AIntBuffer) {}

  bool GetAvailable() override;
  void SetAvailable(bool AValue) override;
  int64_t GetBufferNumber() override;
  void SetBufferNumber(int64_t AValue) override;

  // "Available" (the flag as it stands) and "BufferNumber".
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;

private:
  friend class TWYGenericBuffer;
  TWYGenericBuffer* FIntBuffer; // not counted; cleared when the buffer goes
};

// ---------------------------------------------------------------------------
// Access objects. They call their closures on every use (so write access
// re-checks ownership each time) and do not keep their buffer alive.

class TWYDataBufferAccess : public TInterfacedObject, public IWYBasicBufferAccess {
  KV_CLASS(TWYDataBufferAccess, TInterfacedObject, IWYDataBufferAccess, IWYBasicBufferAccess)
public:
  using TByteDataLambda = TFunc<uint8_t*>;
  TWYDataBufferAccess(TWYGenericBuffer* AOwner, TByteDataLambda AByteDataLambda)
      : FOwner(AOwner), FByteDataLambda(std::move(AByteDataLambda)) {}

  uint8_t* ByteData() override { return FByteDataLambda(); }
  uint32_t GetByteSize() override;
  uint32_t GetSize() override;

protected:
  TWYGenericBuffer* FOwner;
  TByteDataLambda FByteDataLambda;
};

// A typed access class over interface TIntf (one of the typed access interfaces).
template <class TIntf> class TWYTypedBufferAccess : public TWYDataBufferAccess, public TIntf {
  KV_CLASS_INLINE(TWYTypedBufferAccess, TWYDataBufferAccess, TIntf)
public:
  using TItem = typename TIntf::TItem;
  using TDataLambda = TFunc<TItem*>;
  TWYTypedBufferAccess(TWYGenericBuffer* AOwner, TByteDataLambda AByteDataLambda, TDataLambda ADataLambda)
      : TWYDataBufferAccess(AOwner, std::move(AByteDataLambda)), FDataLambda(std::move(ADataLambda)) {}

  uint8_t* ByteData() override { return TWYDataBufferAccess::ByteData(); }
  uint32_t GetByteSize() override { return TWYDataBufferAccess::GetByteSize(); }
  uint32_t GetSize() override { return TWYDataBufferAccess::GetSize(); }
  TItem* Data() override { return FDataLambda(); }

protected:
  TDataLambda FDataLambda;
};

using TWYBlockBufferAccess = TWYTypedBufferAccess<IWYBlockBufferAccess>;
using TWYRealBufferAccess = TWYTypedBufferAccess<IWYRealBufferAccess>;
using TWYIntegerBufferAccess = TWYTypedBufferAccess<IWYIntegerBufferAccess>;
using TWYComplexBufferAccess = TWYTypedBufferAccess<IWYComplexBufferAccess>;

// Which pointer an access object hands out for a mode set: modify for exactly
// {Read, Write}, write for exactly {Write}, read otherwise (the empty set too).
enum class TWYAccessKind : uint8_t { Read, Write, Modify };
TWYAccessKind WYAccessKindOf(TBufferAccessModes AMode);

// ---------------------------------------------------------------------------
// Enumerator over the items of a buffer's storage (valid while the buffer and
// its storage do not change).

template <class T> class TBufferEnumerator : public TBasicEnumerator<T> {
  KV_CLASS_INLINE(TBufferEnumerator, TBasicEnumerator<T>)
public:
  TBufferEnumerator(T* AStartPtr, int32_t ASize) : FStartPtr(AStartPtr), FCount(ASize) {}
  void Reset() override { FIndex = -1; }
  bool MoveNext() override {
    if (FIndex >= FCount - 1) return false;
    ++FIndex;
    return true;
  }
  T GenericGetCurrent() override { return FStartPtr[FIndex]; }

private:
  T* FStartPtr;
  int32_t FCount;
  int32_t FIndex = -1; // the current item; -1 before the first
};

// ---------------------------------------------------------------------------
// TWYGenericBuffer

class TWYGenericBuffer : public TWYData, public IWYGenericBuffer {
  KV_CLASS(TWYGenericBuffer, TWYData, IWYDataBuffer, IWYGenericBuffer)
public:
  // Create: on ADataContainer with AByteSize bytes, custom data copied from
  // AOther (may be nil). The data pointer is left nil (the memory buffer sets it).
  // AOther is not counted (an object no reference holds yet may be passed).
  TWYGenericBuffer(IWYData* AOther, TWYSmartBuffer* ADataContainer, uint32_t AByteSize);
  // CreateEx: shares AOther's block, byte size and data pointer; custom data copied.
  explicit TWYGenericBuffer(TWYGenericBuffer* AOther);
  ~TWYGenericBuffer() override;
  void AfterConstruction() override;

  static TWYGenericBuffer* CreateEx(TWYGenericBuffer* AOther) { return Create(AOther); }
  static TWYGenericBuffer* CreateCopy(const Ref<IWYGenericBuffer>& AOther) { return Create(BufferOf(AOther)); }
  static TWYGenericBuffer* CreateUniversal(const Ref<IWYData>& AOther) { return Create(BufferOf(AOther)); }

  // The buffer object behind AData; EIntfCastError when AData is no buffer (or nil).
  static TWYGenericBuffer* BufferOf(const Ref<IWYData>& AData);
  template <class I> static TWYGenericBuffer* BufferOf(const Ref<I>& AData) {
    return BufferOf(Ref<IWYData>(static_cast<IWYData*>(AData.Get())));
  }

  // The data object part: the "Custom" array, then the buffer's own members.
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;
  TWYData* MakeCopy() override { return inherited::MakeCopy(); }
  // Hooks for buffers of other libraries to write and read their own fields.
  virtual void InternalSerializationRead(IReader* AReader);
  virtual void InternalSerializationWrite(IWriter* AWriter);

  // Bytes here; the real and integer buffers count items. Raises ERangeError
  // when a range reaches outside its buffer.
  void CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
              uint32_t ACount) override;
  // Shares AOther's storage (custom data copied).
  void Assign(const Ref<IWYDataBuffer>& AOther) override;
  bool IsEqual(const Ref<IWYDataBuffer>& AOther) override;
  void Unique(bool APreserveData) override { MakeUnique(APreserveData); }
  // The copy-on-write step: true when the buffer got a block of its own.
  bool MakeUnique(bool APreserveData) override;
  uint32_t GetByteSize() override { return FByteSize; }
  uint32_t GetSize() override { return FByteSize; }
  uint8_t* ByteRead() override { return static_cast<uint8_t*>(FDataPtr); }
  uint8_t* ByteWrite() override;
  uint8_t* ByteModify() override;
  // The hook that tells derived classes of a new block.
  virtual void SetDataContainer(TWYSmartBuffer* ADataContainer) { FDataContainer = ADataContainer; }
  // The buffer stops counting as an owner (it still keeps the block alive).
  virtual void RemoveOwnerShip();

  Ref<IWYSmartBufferProxy> GetProxy(TWYSmartBufferProxyClass AProxyClass,
                                    const TWYProxyParameters& AParameters) override;
  Ref<IWYDataBufferAccess> ByteData(TBufferAccessModes AMode) override;
  TBytes AsBytes() override;
  Ref<IWYSequenceStamp> GetSequenceStamp() override { return FSequenceStamp; }
  // Raw bytes, no header; loading reads exactly GetByteSize bytes (EReadError when fewer).
  void SaveToFile(const String& AFileName) override;
  void LoadFromFile(const String& AFileName) override;
  void SaveToStream(TStream* AStream) override;
  void LoadFromStream(TStream* AStream) override;

  bool OwnsData() const { return FOwnsData; }
  TWYSmartBuffer* DataContainer() const { return FDataContainer; }
  Ref<IWYDataBuffer> GetDataBufferIntf() { return Ref<IWYDataBuffer>(static_cast<IWYGenericBuffer*>(this)); }
  // Refreshes the cached pointer (IntPopulateCahces), then calls every change
  // subscriber; run after every change of block or byte size.
  void PopulateCahces();
  // The subscribers PopulateCahces calls.
  TMultiProc<>& ChangeNotify() { return FChangeNotify; }

  // Forwarders for the IWYData path through IWYGenericBuffer.
  TWYData* GetInstance() override { return this; }
  void AddCustom(const Ref<IWYData>& AData) override { inherited::AddCustom(AData); }
  int32_t GetCustomCount() override { return inherited::GetCustomCount(); }
  Ref<IWYData> GetCustom(int32_t AIndex) override { return inherited::GetCustom(AIndex); }

protected:
  virtual void IntPopulateCahces() {}
  // Whether AOther's object is a T (or a descendant).
  template <class T> static T* ObjectAs(const Ref<IWYDataBuffer>& AOther) {
    return AOther ? dynamic_cast<T*>(AOther->GetInstance()) : nullptr;
  }

  Ref<IWYSequenceStamp> FSequenceStamp;
  void* FDataPtr = nullptr;
  uint32_t FByteSize = 0;
  TMultiProc<> FChangeNotify;
  TWYSmartBuffer* FDataContainer = nullptr;
  bool FOwnsData = true;

private:
  friend class TWYSequenceStamp;
};

// Re-declares, in a buffer class that adds an interface path to IWYDataBuffer,
// the inherited methods the class does not override itself (every one except
// MakeCopy, CopyTo, IsEqual and GetSize, which each typed buffer defines).
#define WY_DATA_BUFFER_FORWARD()                                                                       \
  ::Korvane::TWYData* GetInstance() override { return inherited::GetInstance(); }                      \
  void AddCustom(const ::Korvane::Ref<::Korvane::IWYData>& AData) override { inherited::AddCustom(AData); } \
  int32_t GetCustomCount() override { return inherited::GetCustomCount(); }                            \
  ::Korvane::Ref<::Korvane::IWYData> GetCustom(int32_t AIndex) override { return inherited::GetCustom(AIndex); } \
  void Assign(const ::Korvane::Ref<::Korvane::IWYDataBuffer>& AOther) override { inherited::Assign(AOther); } \
  ::Korvane::Ref<::Korvane::IWYSmartBufferProxy> GetProxy(::Korvane::TWYSmartBufferProxyClass AClass,  \
                                                          const ::Korvane::TWYProxyParameters& AParams) override { \
    return inherited::GetProxy(AClass, AParams);                                                       \
  }                                                                                                    \
  ::Korvane::Ref<::Korvane::IWYDataBufferAccess> ByteData(::Korvane::TBufferAccessModes AMode) override { \
    return inherited::ByteData(AMode);                                                                 \
  }                                                                                                    \
  uint8_t* ByteRead() override { return inherited::ByteRead(); }                                       \
  uint8_t* ByteWrite() override { return inherited::ByteWrite(); }                                     \
  uint8_t* ByteModify() override { return inherited::ByteModify(); }                                   \
  ::Korvane::TBytes AsBytes() override { return inherited::AsBytes(); }                               \
  uint32_t GetByteSize() override { return inherited::GetByteSize(); }                                 \
  ::Korvane::Ref<::Korvane::IWYSequenceStamp> GetSequenceStamp() override { return inherited::GetSequenceStamp(); } \
  void Unique(bool APreserveData) override { inherited::Unique(APreserveData); }                       \
  bool MakeUnique(bool APreserveData) override { return inherited::MakeUnique(APreserveData); }        \
  void SaveToFile(const ::Korvane::String& AFileName) override { inherited::SaveToFile(AFileName); }   \
  void LoadFromFile(const ::Korvane::String& AFileName) override { inherited::LoadFromFile(AFileName); } \
  void SaveToStream(::Korvane::TStream* AStream) override { inherited::SaveToStream(AStream); }        \
  void LoadFromStream(::Korvane::TStream* AStream) override { inherited::LoadFromStream(AStream); }

// The same, with Resize, for buffers below TWYLinearMemoryBuffer.
#define WY_LINEAR_BUFFER_FORWARD()                                                                     \
  WY_DATA_BUFFER_FORWARD()                                                                             \
  bool Resize(uint32_t ASize, bool APreserveData) override { return inherited::Resize(ASize, APreserveData); }

// ---------------------------------------------------------------------------
// Memory buffers: the block is a TWYSmartMemoryBuffer.

class TWYMemoryBuffer : public TWYGenericBuffer {
  KV_CLASS(TWYMemoryBuffer, TWYGenericBuffer)
public:
  // The virtual constructor CreateSize (the class's own item count).
  using KV_Constructors = TConstructors<TArgs<>, TArgs<uint32_t>>;

  TWYMemoryBuffer() : TWYMemoryBuffer(0u) {}
  // CreateSize: a new block of ASize bytes (not cleared), no custom data.
  explicit TWYMemoryBuffer(uint32_t ASize);
  // Create: on ADataContainer with ASize bytes, custom data copied from AOther.
  TWYMemoryBuffer(IWYData* AOther, TWYSmartMemoryBuffer* ADataContainer, uint32_t ASize);
  // CreateEx: shares AOther's block and byte size; custom data copied.
  // EIntfCastError when AOther's storage is no memory block.
  explicit TWYMemoryBuffer(TWYGenericBuffer* AOther);

  static TWYMemoryBuffer* CreateSize(uint32_t ASize) { return Create(ASize); }
  static TWYMemoryBuffer* CreateEx(TWYMemoryBuffer* AOther) { return Create(static_cast<TWYGenericBuffer*>(AOther)); }

  // A new block for ACount items of this class (contents not cleared).
  virtual TWYSmartMemoryBuffer* MakeCopySize(uint32_t ACount);
  virtual uint32_t ItemSize() { return 1; }
  virtual uint32_t GetCharSize() { return FByteSize; }
  TWYSmartMemoryBuffer* GetCharBuffer() const { return static_cast<TWYSmartMemoryBuffer*>(FDataContainer); }
  void SetCharBuffer(TWYSmartMemoryBuffer* AValue) { SetDataContainer(AValue); }

  // ACount items of AItemSize bytes in bytes; ERangeError beyond 32 bits.
  static uint32_t ByteCount(uint64_t ACount, uint32_t AItemSize);

protected:
  void IntPopulateCahces() override;
};

// A memory buffer of equally sized items that can change its item count.
class TWYLinearMemoryBuffer : public TWYMemoryBuffer, public IWYLinearDataBuffer {
  KV_CLASS(TWYLinearMemoryBuffer, TWYMemoryBuffer, IWYLinearDataBuffer)
public:
  using TWYMemoryBuffer::TWYMemoryBuffer;

  // Size in items. Shrinking with APreserveData keeps the block; growing with
  // it stays in place while the block has one owner and room; every other
  // change takes a new block (the old items copied when APreserveData).
  bool Resize(uint32_t ASize, bool APreserveData) override;

  WY_DATA_BUFFER_FORWARD()
  TWYData* MakeCopy() override { return inherited::MakeCopy(); }
  void CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
              uint32_t ACount) override {
    inherited::CopyTo(ASourceOffset, ATarget, ATargetOffset, ACount);
  }
  bool IsEqual(const Ref<IWYDataBuffer>& AOther) override { return inherited::IsEqual(AOther); }
  uint32_t GetSize() override { return inherited::GetSize(); }
};

// The access object of a typed buffer: closures over its Modify/Write/Read
// pointers and ByteModify/ByteWrite/ByteRead, chosen by AMode.
template <class TIntf, class TBuffer> Ref<TIntf> WYMakeTypedAccess(TBuffer* ABuffer, TBufferAccessModes AMode) {
  using TAccess = TWYTypedBufferAccess<TIntf>;
  using TData = typename TAccess::TDataLambda;
  using TBytesFn = typename TAccess::TByteDataLambda;
  TAccess* access = nullptr;
  switch (WYAccessKindOf(AMode)) {
  case TWYAccessKind::Modify:
    access = TAccess::Create(ABuffer, TBytesFn([ABuffer] { return ABuffer->ByteModify(); }),
                             TData([ABuffer] { return ABuffer->Modify(); }));
    break;
  case TWYAccessKind::Write:
    access = TAccess::Create(ABuffer, TBytesFn([ABuffer] { return ABuffer->ByteWrite(); }),
                             TData([ABuffer] { return ABuffer->Write(); }));
    break;
  case TWYAccessKind::Read:
    access = TAccess::Create(ABuffer, TBytesFn([ABuffer] { return ABuffer->ByteRead(); }),
                             TData([ABuffer] { return ABuffer->Read(); }));
    break;
  }
  return Ref<TIntf>(static_cast<TIntf*>(access));
}

// ---------------------------------------------------------------------------
// Real buffer: doubles, sample i at byte 8·i.
//
// Unless said otherwise n is the smaller of this buffer's size and the
// argument buffer's size. In-place operations take this buffer with Modify
// and change all its samples; "From" operations take it with Write and set
// samples 0 .. n - 1 only. Sources are read before this buffer's storage is
// taken, so a buffer may be its own source.

struct IWYRealBuffer : IWYLinearDataBuffer {
  KV_GUID(IWYRealBuffer, "{032C61EC-364E-4739-A2FE-E7DA0BA64939}")
  using TSelf = Ref<IWYRealBuffer>;
  virtual Ref<IWYRealBufferAccess> Data(TBufferAccessModes AMode) = 0;
  virtual double* Read() = 0;
  virtual double* Write() = 0;
  virtual double* Modify() = 0;
  virtual double GetItem(int32_t Index) = 0;
  virtual void SetItem(int32_t Index, double Value) = 0;
  virtual void VectorJaehne(double AMagnitude) = 0;
  virtual void Add(const TSelf& Right) = 0;
  virtual void Subtract(const TSelf& Right) = 0;
  virtual void Multiply(const TSelf& Right) = 0;
  virtual void Divide(const TSelf& Right) = 0;
  virtual void SetValue(double AValue) = 0;
  virtual void AddValue(double AValue) = 0;
  virtual void SubtractValue(double AValue) = 0;
  virtual void MultiplyValue(double AValue) = 0;
  virtual void DivideValue(double AValue) = 0;
  virtual void Zero() = 0;
  virtual void ToInt(int32_t* OutBuffer, bool ARound) = 0;
  virtual void ToShort(int16_t* OutBuffer, bool ARound) = 0;
  virtual void ToSingle(float* OutBuffer) = 0;
  virtual void FromInt(const int32_t* InBuffer) = 0;
  virtual void FromShort(const int16_t* InBuffer) = 0;
  virtual void FromSingle(const float* InBuffer) = 0;
  virtual void NormalizeFrom(const TSelf& Src, double Offset, double Factor) = 0;
  virtual void Normalize(double Offset, double Factor) = 0;
  virtual double Dot(const TSelf& Right) = 0;
  virtual void Threshold(double AThreshold, TWYThresholdType AType) = 0;
  virtual void ThresholdFrom(const TSelf& Src, double AThreshold, TWYThresholdType AType) = 0;
  virtual void Sqr() = 0;
  virtual void SqrFrom(const TSelf& Src) = 0;
  virtual void Sqrt() = 0;
  virtual void SqrtFrom(const TSelf& Src) = 0;
  virtual void AutoCorr(const TSelf& Src, TWYAutoCorrType AType) = 0;
  virtual void CrossCorr(const TSelf& Src1, const TSelf& Src2, int32_t LoLag) = 0;
  virtual void Abs() = 0;
  virtual void AbsFrom(const TSelf& Src) = 0;
  virtual void Exp() = 0;
  virtual void ExpFrom(const TSelf& Src) = 0;
  virtual void Ln() = 0;
  virtual void LnFrom(const TSelf& Src) = 0;
  virtual double Mean() = 0;
  virtual double StdDev() = 0;
  virtual void Convolve(const TSelf& Src, const TSelf& H) = 0;
  virtual double Norm(const TSelf& Src, TWYNormType AType) = 0;
  virtual double GetMinValue() = 0;
  virtual double GetMaxValue() = 0;
  virtual double GetMinIndex(int32_t& AIndex) = 0;
  virtual double GetMaxIndex(int32_t& AIndex) = 0;
  virtual double GetMin(int32_t IndexBegin, int32_t IndexEnd) = 0;
  virtual double GetMax(int32_t IndexBegin, int32_t IndexEnd) = 0;
  virtual double GetMinRestricted(int32_t IndexBegin, int32_t IndexEnd) = 0;
  virtual double GetMaxRestricted(int32_t IndexBegin, int32_t IndexEnd) = 0;
  virtual bool IsEqualToValue(double AValue) = 0;
  virtual Ref<IEnumerator<double>> GetEnumerator() = 0;
};

// Tag of the constructors that fill a new buffer inside its construction
// (while the creator still holds it).
struct TWYFill {};

class TWYRealBuffer : public TWYLinearMemoryBuffer, public IEnumerable<double>, public IWYRealBuffer {
  KV_CLASS(TWYRealBuffer, TWYLinearMemoryBuffer, IEnumerable<double>, IWYRealBuffer)
public:
  using TSelf = Ref<IWYRealBuffer>;

  TWYRealBuffer() : TWYRealBuffer(0u) {}
  // CreateSize: ASize samples, values undefined (the virtual constructor).
  explicit TWYRealBuffer(uint32_t ASize);
  // CreateEx / CreateCopy / CreateUniversal: shares AOther's block and byte size.
  explicit TWYRealBuffer(TWYGenericBuffer* AOther) : TWYLinearMemoryBuffer(AOther) {}
  // ASize samples, then AFill(this).
  template <class F> TWYRealBuffer(TWYFill, uint32_t ASize, F&& AFill) : TWYRealBuffer(ASize) { AFill(this); }

  static TWYRealBuffer* CreateSize(uint32_t ASize) { return Create(ASize); }
  static TWYRealBuffer* CreateValue(double AValue, uint32_t ASize);
  // A copy of ASize samples at AData (undefined values when AData is nil).
  static TWYRealBuffer* CreateData(const double* AData, uint32_t ASize);
  static TWYRealBuffer* CreateSingleData(const float* AData, uint32_t ASize);
  // Sample i = value i / ADivider (value i itself when ADivider is exactly 1).
  static TWYRealBuffer* CreateByteData(const uint8_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateWordData(const uint16_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateSmallIntData(const int16_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateCardinalData(const uint32_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateIntegerData(const int32_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateInt64Data(const int64_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateUInt64Data(const uint64_t* AData, uint32_t ASize, double ADivider);
  static TWYRealBuffer* CreateArrayList(const Ref<IArrayList<double>>& AOther);
  static TWYRealBuffer* CreateEx(TWYRealBuffer* AOther) { return Create(static_cast<TWYGenericBuffer*>(AOther)); }
  static TWYRealBuffer* CreateCopy(const TSelf& AOther) { return Create(BufferOf(AOther)); }
  // Shares the storage of any memory buffer (a 16-byte block becomes 2 samples).
  static TWYRealBuffer* CreateUniversal(const Ref<IWYData>& AOther) { return Create(BufferOf(AOther)); }

  uint32_t ItemSize() override { return sizeof(double); }
  uint32_t GetSize() override { return FByteSize / sizeof(double); }
  TWYData* MakeCopy() override { return CreateEx(this); }
  // Samples when the target is a real buffer, bytes otherwise; ERangeError
  // when a range reaches outside its buffer.
  void CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
              uint32_t ACount) override;
  // False unless AOther is a real buffer; then bit-wise equal bytes.
  bool IsEqual(const Ref<IWYDataBuffer>& AOther) override;
  WY_LINEAR_BUFFER_FORWARD()

  Ref<IWYRealBufferAccess> Data(TBufferAccessModes AMode) override;
  double* Read() override { return static_cast<double*>(FDataPtr); }
  double* Write() override;
  double* Modify() override;
  // ERangeError "Index out of range = %u" outside 0 .. size - 1.
  double GetItem(int32_t Index) override;
  void SetItem(int32_t Index, double Value) override;
  void VectorJaehne(double AMagnitude) override;
  void Add(const TSelf& Right) override;
  void Subtract(const TSelf& Right) override;
  void Multiply(const TSelf& Right) override;
  // A zero divisor gives 1e15 for a positive quotient, -1e14 for a zero or
  // negative one and 0.0 for 0 / 0 (the values stored results rely on).
  void Divide(const TSelf& Right) override;
  void SetValue(double AValue) override;
  void AddValue(double AValue) override;
  void SubtractValue(double AValue) override;
  void MultiplyValue(double AValue) override;
  void DivideValue(double AValue) override;
  void Zero() override;
  // The conversions read or write GetSize values at the caller's pointer.
  void ToInt(int32_t* OutBuffer, bool ARound) override;
  // Rounded (ties to even) or truncated, then the low 16 bits: wraps around.
  void ToShort(int16_t* OutBuffer, bool ARound) override;
  void ToSingle(float* OutBuffer) override;
  void FromInt(const int32_t* InBuffer) override;
  void FromShort(const int16_t* InBuffer) override;
  void FromSingle(const float* InBuffer) override;
  void NormalizeFrom(const TSelf& Src, double Offset, double Factor) override;
  void Normalize(double Offset, double Factor) override;
  double Dot(const TSelf& Right) override;
  void Threshold(double AThreshold, TWYThresholdType AType) override;
  void ThresholdFrom(const TSelf& Src, double AThreshold, TWYThresholdType AType) override;
  void Sqr() override;
  void SqrFrom(const TSelf& Src) override;
  void Sqrt() override;
  void SqrtFrom(const TSelf& Src) override;
  void AutoCorr(const TSelf& Src, TWYAutoCorrType AType) override;
  void CrossCorr(const TSelf& Src1, const TSelf& Src2, int32_t LoLag) override;
  void Abs() override;
  void AbsFrom(const TSelf& Src) override;
  void Exp() override;
  void ExpFrom(const TSelf& Src) override;
  void Ln() override;
  void LnFrom(const TSelf& Src) override;
  // 0.0 for an empty buffer; StdDev of one sample is 0.0.
  double Mean() override;
  double StdDev() override;
  // Full linear convolution; an empty operand gives an empty buffer.
  void Convolve(const TSelf& Src, const TSelf& H) override;
  double Norm(const TSelf& Src, TWYNormType AType) override;
  double GetMinValue() override;
  double GetMaxValue() override;
  double GetMinIndex(int32_t& AIndex) override;
  double GetMaxIndex(int32_t& AIndex) override;
  // Samples IndexBegin .. IndexEnd - 1 after clamping; 0.0 when none remain.
  double GetMin(int32_t IndexBegin, int32_t IndexEnd) override;
  double GetMax(int32_t IndexBegin, int32_t IndexEnd) override;
  // Samples IndexBegin .. IndexEnd (inclusive) after clamping, passing over
  // the two extreme finite doubles (missing values); 0.0 when none remain.
  double GetMinRestricted(int32_t IndexBegin, int32_t IndexEnd) override;
  double GetMaxRestricted(int32_t IndexBegin, int32_t IndexEnd) override;
  bool IsEqualToValue(double AValue) override;
  Ref<IEnumerator<double>> GetEnumerator() override;

private:
  // The size and pointer of a source buffer, read before this buffer's storage is taken.
  struct TSource {
    const double* Data;
    uint32_t Size;
  };
  static TSource SourceOf(const TSelf& ASource);
  // A holder of this buffer's block while it is the source of an operation
  // whose output may not overlap its input (so write access copies first).
  TSelf KeepIfSource(const TSelf& ASource);
  template <class T> static TWYRealBuffer* FromValues(const T* AData, uint32_t ASize, double ADivider);
  template <class FPrimitive> void InPlace(const TSelf& ARight, FPrimitive APrimitive);
  template <class FPrimitive> void From(const TSelf& ASource, FPrimitive APrimitive);
  double Extreme(int32_t IndexBegin, int32_t IndexEnd, bool AMax);
  double ExtremeRestricted(int32_t IndexBegin, int32_t IndexEnd, bool AMax);
};

// ---------------------------------------------------------------------------
// Change subscription

using TCallback = void (*)(void* AInstance);
// Calls ACallback(AInstance) after every change of ABuffer's storage; the
// result is the handle for KVUnSubscribeBufferNodify.
TProc<> KVSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, void* AInstance, TCallback ACallback);
void KVUnSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, const TProc<>& AProc);

} // namespace Korvane
