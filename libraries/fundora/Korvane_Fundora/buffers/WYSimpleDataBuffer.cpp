#include "WYSimpleDataBuffer.h"

#include "Korvane.ClassManagement.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "WYBasicDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Korvane {

std::atomic<int32_t> _WYCountPasBuffers{0};

TWYAccessKind WYAccessKindOf(TBufferAccessModes AMode) {
  if (AMode == TBufferAccessModes{TBufferAccessMode::Read, TBufferAccessMode::Write}) return TWYAccessKind::Modify;
  if (AMode == TBufferAccessModes{TBufferAccessMode::Write}) return TWYAccessKind::Write;
  return TWYAccessKind::Read;
}

// ---------------------------------------------------------------------------
// TWYSequenceStamp

KV_CLASS_IMPL(TWYSequenceStamp)

bool TWYSequenceStamp::GetAvailable() {
  return FIntBuffer && FIntBuffer->FDataContainer->GetBufferNumberAvailable();
}

void TWYSequenceStamp::SetAvailable(bool AValue) {
  if (FIntBuffer) FIntBuffer->FDataContainer->SetBufferNumberAvailable(AValue);
}

int64_t TWYSequenceStamp::GetBufferNumber() {
  return FIntBuffer ? FIntBuffer->FDataContainer->GetBufferNumber() : 0;
}

void TWYSequenceStamp::SetBufferNumber(int64_t AValue) {
  if (FIntBuffer) FIntBuffer->FDataContainer->SetBufferNumber(AValue);
}

void TWYSequenceStamp::SerializationWrite(IWriter* AWriter, TSerializeOptions, IObjectArrayList*) {
  // The flag as it stands: a stamp without a number must not read back as having one.
  AWriter->WriteBoolean("Available", GetAvailable());
  AWriter->WriteInteger("BufferNumber", GetBufferNumber());
}

void TWYSequenceStamp::SerializationRead(IReader* AReader) {
  bool available = false;
  if (AReader->ReadBoolean("Available", available)) SetAvailable(available);
  int64_t number = 0;
  if (AReader->ReadInteger("BufferNumber", number)) SetBufferNumber(number);
}

// ---------------------------------------------------------------------------
// Access objects

KV_CLASS_IMPL(TWYDataBufferAccess)

uint32_t TWYDataBufferAccess::GetByteSize() { return FOwner->GetByteSize(); }

uint32_t TWYDataBufferAccess::GetSize() { return FOwner->GetSize(); }

// ---------------------------------------------------------------------------
// TWYGenericBuffer

KV_CLASS_IMPL(TWYGenericBuffer)

TWYGenericBuffer::TWYGenericBuffer(IWYData* AOther, TWYSmartBuffer* ADataContainer, uint32_t AByteSize)
    : TWYData(AOther), FByteSize(AByteSize), FDataContainer(ADataContainer) {
  Assert(ADataContainer != nullptr, "WYSimpleDataBuffer", 0);
  FDataContainer->AddReff(true);
  _WYCountPasBuffers.fetch_add(1, std::memory_order_relaxed);
}

TWYGenericBuffer::TWYGenericBuffer(TWYGenericBuffer* AOther)
    : TWYGenericBuffer(static_cast<IWYData*>(static_cast<TWYData*>(AOther)), AOther->FDataContainer, AOther->FByteSize) {
  FDataPtr = AOther->FDataPtr;
}

TWYGenericBuffer::~TWYGenericBuffer() {
  // Nobody else can ask for the stamp now: a plain load will do.
  if (TWYSequenceStamp* stamp = FSequenceStamp.load(std::memory_order_acquire)) {
    stamp->FIntBuffer = nullptr;
    static_cast<IWYSequenceStamp*>(stamp)->_Release();
  }
  if (FDataContainer) {
    FDataContainer->RemoveReff(FOwnsData);
    FDataContainer = nullptr;
  }
  _WYCountPasBuffers.fetch_sub(1, std::memory_order_relaxed);
}

Ref<IWYSequenceStamp> TWYGenericBuffer::GetSequenceStamp() {
  TWYSequenceStamp* stamp = FSequenceStamp.load(std::memory_order_acquire);
  if (!stamp) {
    TWYSequenceStamp* created = TWYSequenceStamp::Create(this);
    Ref<IWYSequenceStamp> made(static_cast<IWYSequenceStamp*>(created));
    if (FSequenceStamp.compare_exchange_strong(stamp, created, std::memory_order_acq_rel, std::memory_order_acquire)) {
      made.Detach(); // now the buffer's count
      stamp = created;
    } // else another thread's stamp won; ours goes with `made`
  }
  return Ref<IWYSequenceStamp>(static_cast<IWYSequenceStamp*>(stamp));
}

void TWYGenericBuffer::AfterConstruction() {
  inherited::AfterConstruction();
  SetDataContainer(FDataContainer);
}

TWYGenericBuffer* TWYGenericBuffer::BufferOf(const Ref<IWYData>& AData) {
  auto* buffer = AData ? dynamic_cast<TWYGenericBuffer*>(AData->GetInstance()) : nullptr;
  if (!buffer) throw EIntfCastError();
  return buffer;
}

void TWYGenericBuffer::InternalSerializationRead(IReader*) {}

void TWYGenericBuffer::SizeForStoredBytes(size_t) {}

void TWYLinearMemoryBuffer::SizeForStoredBytes(size_t AByteCount) {
  const uint64_t items = AByteCount / ItemSize();
  if (items > 0 && items <= UINT32_MAX) Resize(uint32_t(items), false);
}

void TWYGenericBuffer::InternalSerializationWrite(IWriter*) {}

void TWYGenericBuffer::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions,
                                          IObjectArrayList* ASelectedObjects) {
  inherited::SerializationWrite(AWriter, AOptions, ASelectedObjects);
  InternalSerializationWrite(AWriter);
  AWriter->WriteObject("SequenceStamp", [&](IWriter* AStamp) {
    if (ISerializable* stamp = GetSerializable(InterfaceToObject(GetSequenceStamp().Get())))
      stamp->SerializationWrite(AStamp, AOptions, ASelectedObjects);
  });
  Ref<IWYDataBufferAccess> access = ByteData(TBufferAccessModes{TBufferAccessMode::Read});
  const uint8_t* bytes = access->ByteData();
  const uint32_t size = access->GetByteSize();
  AWriter->WriteBinary("Data", bytes ? TBytes(bytes, bytes + size) : TBytes());
}

void TWYGenericBuffer::SerializationRead(IReader* AReader) {
  InternalSerializationRead(AReader);
  TBytes data;
  const bool hasData = AReader->ReadBinary("Data", data);
  // An empty buffer (one the reader has just made, e.g. stored custom data)
  // takes the stored item count, so its bytes are not lost; a sized buffer
  // keeps its size.
  if (hasData && !data.empty() && GetByteSize() == 0) SizeForStoredBytes(data.size());
  Ref<IWYDataBufferAccess> access = ByteData(TBufferAccessModes{TBufferAccessMode::Write});
  if (hasData) {
    const uint32_t size = GetByteSize();
    const size_t n = std::min<size_t>(data.size(), size);
    // A shorter member fills the first bytes; the rest keep their values.
    uint8_t* target = n < size ? ByteModify() : access->ByteData();
    if (n > 0) std::memcpy(target, data.data(), n);
  }
  AReader->ReadObject("SequenceStamp", [&](IReader* AStamp) {
    if (ISerializable* stamp = GetSerializable(InterfaceToObject(GetSequenceStamp().Get())))
      stamp->SerializationRead(AStamp);
  });
  inherited::SerializationRead(AReader);
}

void TWYGenericBuffer::CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
                              uint32_t ACount) {
  if (uint64_t(ASourceOffset) + ACount > GetByteSize() || uint64_t(ATargetOffset) + ACount > ATarget->GetByteSize())
    throw ERangeError();
  if (ACount == 0) return;
  const uint8_t* source = ByteRead() + ASourceOffset;
  uint8_t* target = ATarget->ByteModify() + ATargetOffset;
  std::memmove(target, source, ACount);
}

void TWYGenericBuffer::Assign(const Ref<IWYDataBuffer>& AOther) {
  AssignData(AOther);
  TWYGenericBuffer* other = BufferOf(AOther);
  const bool newBlock = other != this && other->FDataContainer != FDataContainer;
  if (newBlock) {
    TWYSmartBuffer* old = FDataContainer;
    other->FDataContainer->AddReff(FOwnsData);
    SetDataContainer(other->FDataContainer);
    if (old) old->RemoveReff(FOwnsData);
  }
  FByteSize = other->FByteSize;
  FDataPtr = other->FDataPtr;
  if (newBlock) PopulateCahces();
}

bool TWYGenericBuffer::IsEqual(const Ref<IWYDataBuffer>& AOther) {
  if (!AOther || AOther->GetByteSize() != GetByteSize()) return false;
  const uint32_t size = GetByteSize();
  return size == 0 || std::memcmp(ByteRead(), AOther->ByteRead(), size) == 0;
}

bool TWYGenericBuffer::MakeUnique(bool APreserveData) {
  if (FDataContainer->SingleOwner()) return false;
  TWYSmartBuffer* old = FDataContainer;
  TWYSmartBuffer* clone = old->Clone(APreserveData);
  clone->AddReff(FOwnsData);
  SetDataContainer(clone);
  old->RemoveReff(FOwnsData);
  PopulateCahces();
  return true;
}

uint8_t* TWYGenericBuffer::ByteWrite() {
  Unique(false);
  return static_cast<uint8_t*>(FDataPtr);
}

uint8_t* TWYGenericBuffer::ByteModify() {
  Unique(true);
  return static_cast<uint8_t*>(FDataPtr);
}

void TWYGenericBuffer::RemoveOwnerShip() {
  if (!FOwnsData) return;
  FDataContainer->RemoveOwnerShip();
  FOwnsData = false;
}

Ref<IWYSmartBufferProxy> TWYGenericBuffer::GetProxy(TWYSmartBufferProxyClass AProxyClass,
                                                    const TWYProxyParameters& AParameters) {
  return FDataContainer->GetProxy(AProxyClass, AParameters);
}

Ref<IWYDataBufferAccess> TWYGenericBuffer::ByteData(TBufferAccessModes AMode) {
  TWYDataBufferAccess::TByteDataLambda bytes;
  switch (WYAccessKindOf(AMode)) {
  case TWYAccessKind::Modify: bytes = [this] { return ByteModify(); }; break;
  case TWYAccessKind::Write: bytes = [this] { return ByteWrite(); }; break;
  case TWYAccessKind::Read: bytes = [this] { return ByteRead(); }; break;
  }
  return Ref<IWYDataBufferAccess>(static_cast<IWYBasicBufferAccess*>(TWYDataBufferAccess::Create(this, bytes)));
}

TBytes TWYGenericBuffer::AsBytes() {
  const uint8_t* bytes = ByteRead();
  return bytes ? TBytes(bytes, bytes + GetByteSize()) : TBytes();
}

void TWYGenericBuffer::SaveToStream(TStream* AStream) { AStream->WriteBuffer(ByteRead(), GetByteSize()); }

void TWYGenericBuffer::LoadFromStream(TStream* AStream) { AStream->ReadBuffer(ByteWrite(), GetByteSize()); }

namespace {
// Runs AProc on a file stream that is closed in every case.
template <class F> void WithFile(const String& AFileName, uint16_t AMode, F&& AProc) {
  std::unique_ptr<TFileStream, void (*)(TFileStream*)> stream(TFileStream::Create(AFileName, AMode),
                                                              [](TFileStream* s) { s->Free(); });
  AProc(stream.get());
}
} // namespace

void TWYGenericBuffer::SaveToFile(const String& AFileName) {
  WithFile(AFileName, fmCreate, [this](TFileStream* AStream) { SaveToStream(AStream); });
}

void TWYGenericBuffer::LoadFromFile(const String& AFileName) {
  WithFile(AFileName, fmOpenRead, [this](TFileStream* AStream) { LoadFromStream(AStream); });
}

void TWYGenericBuffer::PopulateCahces() {
  IntPopulateCahces();
  FChangeNotify.Notify();
}

// ---------------------------------------------------------------------------
// TWYMemoryBuffer

KV_CLASS_IMPL(TWYMemoryBuffer)

TWYMemoryBuffer::TWYMemoryBuffer(uint32_t ASize) : TWYMemoryBuffer(TWYUninitialised{}, ASize) {
  if (ASize > 0) std::memset(FDataPtr, 0, ASize);
}

TWYMemoryBuffer::TWYMemoryBuffer(TWYUninitialised, uint32_t ASize)
    : TWYMemoryBuffer(nullptr, TWYSmartMemoryBuffer::Create(ASize), ASize) {}

TWYMemoryBuffer::TWYMemoryBuffer(IWYData* AOther, TWYSmartMemoryBuffer* ADataContainer, uint32_t ASize)
    : TWYGenericBuffer(AOther, ADataContainer, ASize) {
  FDataPtr = ADataContainer->GetRawData();
}

TWYMemoryBuffer::TWYMemoryBuffer(TWYGenericBuffer* AOther) : TWYGenericBuffer(AOther) {
  if (!dynamic_cast<TWYSmartMemoryBuffer*>(FDataContainer)) throw EIntfCastError();
}

TWYSmartMemoryBuffer* TWYMemoryBuffer::MakeCopySize(uint32_t ACount) {
  return TWYSmartMemoryBuffer::Create(ByteCount(ACount, ItemSize()));
}

uint32_t TWYMemoryBuffer::ByteCount(uint64_t ACount, uint32_t AItemSize) {
  const uint64_t bytes = ACount * AItemSize;
  if (bytes > UINT32_MAX) throw ERangeError();
  return static_cast<uint32_t>(bytes);
}

void TWYMemoryBuffer::IntPopulateCahces() { FDataPtr = GetCharBuffer()->GetRawData(); }

// ---------------------------------------------------------------------------
// TWYLinearMemoryBuffer

KV_CLASS_IMPL(TWYLinearMemoryBuffer)

bool TWYLinearMemoryBuffer::Resize(uint32_t ASize, bool APreserveData) {
  if (ASize == 0) {
    FByteSize = 0;
    PopulateCahces();
    return true;
  }
  if (ASize == GetSize()) return false;
  ResizeItems(ASize, APreserveData);
  return true;
}

void TWYMemoryBuffer::ResizeItems(uint32_t ASize, bool APreserveData) {
  const uint32_t itemSize = ItemSize();
  const uint32_t bytes = ByteCount(ASize, itemSize);
  if (APreserveData && (ASize < GetSize() ||
                        (FDataContainer->SingleOwner() && GetCharBuffer()->AllocatedSize() / itemSize >= ASize))) {
    FByteSize = bytes;
    PopulateCahces();
    return;
  }
  TWYSmartMemoryBuffer* old = GetCharBuffer();
  TWYSmartMemoryBuffer* block = MakeCopySize(ASize);
  block->AddReff(FOwnsData);
  SetCharBuffer(block);
  if (APreserveData) block->CopyFrom(old);
  old->RemoveReff(FOwnsData);
  FByteSize = bytes;
  PopulateCahces();
}

// ---------------------------------------------------------------------------
// TWYRealBuffer

KV_CLASS_IMPL(TWYRealBuffer)

namespace {
constexpr double MissingValue = 1.7976931348623157e308; // the largest finite double
constexpr int32_t Len(uint32_t ACount) { return static_cast<int32_t>(ACount); }
} // namespace

TWYRealBuffer::TWYRealBuffer(uint32_t ASize) : TWYLinearMemoryBuffer(ByteCount(ASize, sizeof(double))) {}

TWYRealBuffer::TWYRealBuffer(TWYUninitialised ATag, uint32_t ASize)
    : TWYLinearMemoryBuffer(ATag, ByteCount(ASize, sizeof(double))) {}

TWYRealBuffer* TWYRealBuffer::CreateValue(double AValue, uint32_t ASize) {
  return Create(TWYFill{}, ASize, [AValue](TWYRealBuffer* B) { B->SetValue(AValue); });
}

TWYRealBuffer* TWYRealBuffer::CreateData(const double* AData, uint32_t ASize) {
  return Create(TWYFill{}, ASize, [AData, ASize](TWYRealBuffer* B) {
    if (AData && ASize) std::memcpy(B->Write(), AData, size_t(ASize) * sizeof(double));
    else B->Zero();
  });
}

TWYRealBuffer* TWYRealBuffer::CreateSingleData(const float* AData, uint32_t ASize) {
  return Create(TWYFill{}, ASize, [AData](TWYRealBuffer* B) {
    if (AData) ippsConvert_32f64f(AData, B->Write(), Len(B->GetSize()));
    else B->Zero();
  });
}

template <class T> TWYRealBuffer* TWYRealBuffer::FromValues(const T* AData, uint32_t ASize, double ADivider) {
  return Create(TWYFill{}, ASize, [AData, ADivider](TWYRealBuffer* B) {
    if (!AData) return B->Zero();
    double* out = B->Write();
    const int32_t n = Len(B->GetSize());
    if (ADivider == 1.0) {
      if constexpr (std::is_same_v<T, int16_t>) ippsConvert_16s64f_Sfs(AData, out, n, 0);
      else if constexpr (std::is_same_v<T, int32_t>) ippsConvert_32s64f(AData, out, n);
      else if constexpr (std::is_same_v<T, int64_t>) ippsConvert_64s64f(AData, out, n);
      else if constexpr (std::is_same_v<T, uint64_t>) ippsConvert_64u64f(AData, out, n);
      else for (int32_t i = 0; i < n; ++i) out[i] = static_cast<double>(AData[i]);
    } else {
      // A divider of 0 gives infinities (or NaN for 0 / 0), as IEEE division does.
      for (int32_t i = 0; i < n; ++i) out[i] = static_cast<double>(AData[i]) / ADivider;
    }
  });
}

TWYRealBuffer* TWYRealBuffer::CreateByteData(const uint8_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
TWYRealBuffer* TWYRealBuffer::CreateWordData(const uint16_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
TWYRealBuffer* TWYRealBuffer::CreateSmallIntData(const int16_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
TWYRealBuffer* TWYRealBuffer::CreateCardinalData(const uint32_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
TWYRealBuffer* TWYRealBuffer::CreateIntegerData(const int32_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
TWYRealBuffer* TWYRealBuffer::CreateInt64Data(const int64_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}
TWYRealBuffer* TWYRealBuffer::CreateUInt64Data(const uint64_t* AData, uint32_t ASize, double ADivider) {
  return FromValues(AData, ASize, ADivider);
}

TWYRealBuffer* TWYRealBuffer::CreateArrayList(const Ref<IArrayList<double>>& AOther) {
  return Create(TWYFill{}, uint32_t(AOther->GetCount()), [&AOther](TWYRealBuffer* B) {
    double* out = B->Write();
    int32_t i = 0;
    AOther->Query()->ForEach(TItemProc<double>([&](const double& AValue) { out[i++] = AValue; }));
  });
}

void TWYRealBuffer::CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
                           uint32_t ACount) {
  TWYRealBuffer* target = ObjectAs<TWYRealBuffer>(ATarget);
  if (!target) {
    inherited::CopyTo(ASourceOffset, ATarget, ATargetOffset, ACount);
    return;
  }
  if (uint64_t(ASourceOffset) + ACount > GetSize() || uint64_t(ATargetOffset) + ACount > target->GetSize())
    throw ERangeError();
  if (ACount == 0) return;
  const double* source = Read() + ASourceOffset;
  std::memmove(target->Modify() + ATargetOffset, source, size_t(ACount) * sizeof(double));
}

double TWYRealBuffer::GetItem(int32_t Index) { return WYCheckedItem(Read(), Index, GetSize()); }

void TWYRealBuffer::SetItem(int32_t Index, double Value) {
  Unique(true);
  WYCheckedItem(Read(), Index, GetSize()) = Value;
}

TWYRealBuffer::TSource TWYRealBuffer::SourceOf(const TSelf& ASource) { return {ASource->Read(), ASource->GetSize()}; }

TWYRealBuffer::TSelf TWYRealBuffer::KeepIfSource(const TSelf& ASource) {
  if (!ASource || BufferOf(ASource)->DataContainer() != FDataContainer) return nullptr;
  return TSelf(static_cast<IWYRealBuffer*>(CreateEx(this)));
}

template <class FPrimitive> void TWYRealBuffer::InPlace(const TSelf& ARight, FPrimitive APrimitive) {
  const TSource right = SourceOf(ARight);
  const uint32_t n = std::min(GetSize(), right.Size);
  APrimitive(right.Data, Modify(), Len(n));
}

template <class FPrimitive> void TWYRealBuffer::From(const TSelf& ASource, FPrimitive APrimitive) {
  const TSource source = SourceOf(ASource);
  const uint32_t n = std::min(GetSize(), source.Size);
  // The primitives refuse a length of 0 and write nothing: take no access
  // either, so a shared block is not replaced by one of undefined values.
  if (n > 0) APrimitive(source.Data, Write(), Len(n));
}

void TWYRealBuffer::VectorJaehne(double AMagnitude) {
  // The primitive refuses a negative magnitude and writes nothing (see From).
  if (AMagnitude < 0.0) return;
  ippsVectorJaehne_64f(Write(), Len(GetSize()), AMagnitude);
}

void TWYRealBuffer::Add(const TSelf& Right) { InPlace(Right, ippsAdd_64f_I); }
void TWYRealBuffer::Subtract(const TSelf& Right) { InPlace(Right, ippsSub_64f_I); }
void TWYRealBuffer::Multiply(const TSelf& Right) { InPlace(Right, ippsMul_64f_I); }

void WYDivideReal(const double* ADivisors, double* AData, uint32_t ACount) {
  if (ippsDiv_64f_I(ADivisors, AData, Len(ACount)) != ippStsDivByZero) return;
  for (uint32_t i = 0; i < ACount; ++i) {
    if (ADivisors[i] != 0.0) continue;
    const double q = AData[i];
    AData[i] = q > 0.0 ? 1e15 : q <= 0.0 ? -1e14 : 0.0;
  }
}

void TWYRealBuffer::Divide(const TSelf& Right) {
  const TSource right = SourceOf(Right);
  WYDivideReal(right.Data, Modify(), std::min(GetSize(), right.Size));
}

void TWYRealBuffer::SetValue(double AValue) { ippsSet_64f(AValue, Write(), Len(GetSize())); }

void TWYRealBuffer::AddValue(double AValue) {
  if (AValue != 0.0) ippsAddC_64f_I(AValue, Modify(), Len(GetSize()));
}

void TWYRealBuffer::SubtractValue(double AValue) {
  if (AValue != 0.0) ippsSubC_64f_I(AValue, Modify(), Len(GetSize()));
}

void TWYRealBuffer::MultiplyValue(double AValue) {
  if (AValue != 1.0) ippsMulC_64f_I(AValue, Modify(), Len(GetSize()));
}

void TWYRealBuffer::DivideValue(double AValue) {
  if (AValue != 0.0 && AValue != 1.0) ippsDivC_64f_I(AValue, Modify(), Len(GetSize()));
}

void TWYRealBuffer::Zero() { ippsZero_64f(Write(), Len(GetSize())); }

void TWYRealBuffer::ToInt(int32_t* OutBuffer, bool ARound) {
  ippsConvert_64f32s_Sfs(Read(), OutBuffer, Len(GetSize()), ARound ? ippRndNear : ippRndZero, 0);
}

void TWYRealBuffer::ToShort(int16_t* OutBuffer, bool ARound) {
  const double* data = Read();
  const uint32_t n = GetSize();
  for (uint32_t i = 0; i < n; ++i) {
    const double r = ARound ? std::nearbyint(data[i]) : std::trunc(data[i]);
    // The low 16 bits of the integer (no value for NaN or infinities: 0).
    double low = std::isfinite(r) ? std::fmod(r, 65536.0) : 0.0;
    if (low < 0) low += 65536.0;
    OutBuffer[i] = static_cast<int16_t>(static_cast<uint16_t>(low));
  }
}

void TWYRealBuffer::ToSingle(float* OutBuffer) { ippsConvert_64f32f(Read(), OutBuffer, Len(GetSize())); }

// A nil source is refused by the primitives: these change nothing then.
void TWYRealBuffer::FromInt(const int32_t* InBuffer) {
  if (InBuffer) ippsConvert_32s64f(InBuffer, Write(), Len(GetSize()));
}

void TWYRealBuffer::FromShort(const int16_t* InBuffer) {
  if (InBuffer) ippsConvert_16s64f_Sfs(InBuffer, Write(), Len(GetSize()), 0);
}

void TWYRealBuffer::FromSingle(const float* InBuffer) {
  if (InBuffer) ippsConvert_32f64f(InBuffer, Write(), Len(GetSize()));
}

void TWYRealBuffer::NormalizeFrom(const TSelf& Src, double Offset, double Factor) {
  // The primitive refuses a zero divisor and writes nothing (see From).
  if (Factor == 0.0) return;
  From(Src, [=](const double* s, double* d, int32_t n) { ippsNormalize_64f(s, d, n, Offset, Factor); });
}

void TWYRealBuffer::Normalize(double Offset, double Factor) {
  // The copy shares the block, so write access gives this buffer a fresh one
  // and the primitive reads the old.
  TSelf copy(static_cast<IWYRealBuffer*>(CreateEx(this)));
  NormalizeFrom(copy, Offset, Factor);
}

double TWYRealBuffer::Dot(const TSelf& Right) {
  const TSource right = SourceOf(Right);
  double result = 0.0;
  ippsDotProd_64f(Read(), right.Data, Len(std::min(GetSize(), right.Size)), &result);
  return result;
}

namespace {
IppCmpOp CmpOf(TWYThresholdType AType) { return AType == ttGreaterThan ? ippCmpGreater : ippCmpLess; }
} // namespace

void TWYRealBuffer::Threshold(double AThreshold, TWYThresholdType AType) {
  ippsThreshold_64f_I(Modify(), Len(GetSize()), AThreshold, CmpOf(AType));
}

void TWYRealBuffer::ThresholdFrom(const TSelf& Src, double AThreshold, TWYThresholdType AType) {
  From(Src, [=](const double* s, double* d, int32_t n) { ippsThreshold_64f(s, d, n, AThreshold, CmpOf(AType)); });
}

void TWYRealBuffer::Sqr() { ippsSqr_64f_I(Modify(), Len(GetSize())); }
void TWYRealBuffer::SqrFrom(const TSelf& Src) { From(Src, ippsSqr_64f); }
void TWYRealBuffer::Sqrt() { ippsSqrt_64f_I(Modify(), Len(GetSize())); }
void TWYRealBuffer::SqrtFrom(const TSelf& Src) { From(Src, ippsSqrt_64f); }
void TWYRealBuffer::Abs() { ippsAbs_64f_I(Modify(), Len(GetSize())); }
void TWYRealBuffer::AbsFrom(const TSelf& Src) { From(Src, ippsAbs_64f); }
void TWYRealBuffer::Exp() { ippsExp_64f_I(Modify(), Len(GetSize())); }
void TWYRealBuffer::ExpFrom(const TSelf& Src) { From(Src, ippsExp_64f); }
void TWYRealBuffer::Ln() { ippsLn_64f_I(Modify(), Len(GetSize())); }
void TWYRealBuffer::LnFrom(const TSelf& Src) { From(Src, ippsLn_64f); }

void TWYRealBuffer::AutoCorr(const TSelf& Src, TWYAutoCorrType AType) {
  TSelf keep = KeepIfSource(Src);
  const TSource source = SourceOf(Src);
  // Lags and terms stop at the shorter of the two buffers.
  const int32_t n = Len(std::min(GetSize(), source.Size));
  // No lags: the primitives would refuse the length (see From).
  if (n == 0) return;
  double* out = Write();
  switch (AType) {
  case actNormal: ippsAutoCorr_64f(source.Data, n, out, n); break;
  case actBiased: ippsAutoCorr_NormA_64f(source.Data, n, out, n); break;
  case actUnbiased: ippsAutoCorr_NormB_64f(source.Data, n, out, n); break;
  }
}

void TWYRealBuffer::CrossCorr(const TSelf& Src1, const TSelf& Src2, int32_t LoLag) {
  TSelf keep1 = KeepIfSource(Src1);
  TSelf keep2 = KeepIfSource(Src2);
  const TSource a = SourceOf(Src1);
  const TSource b = SourceOf(Src2);
  double* out = Write();
  // An empty source leaves nothing to sum: every lag is 0.
  if (a.Size == 0 || b.Size == 0) ippsZero_64f(out, Len(GetSize()));
  else ippsCrossCorr_64f(a.Data, Len(a.Size), b.Data, Len(b.Size), out, Len(GetSize()), LoLag);
}

double TWYRealBuffer::Mean() {
  double result = 0.0;
  ippsMean_64f(Read(), Len(GetSize()), &result);
  return result;
}

double TWYRealBuffer::StdDev() {
  double result = 0.0;
  ippsStdDev_64f(Read(), Len(GetSize()), &result);
  return result;
}

void TWYRealBuffer::Convolve(const TSelf& Src, const TSelf& H) {
  // The operands keep their storage while this buffer gets its new block.
  TSelf keepSrc = KeepIfSource(Src);
  TSelf keepH = KeepIfSource(H);
  const TSource src = SourceOf(Src);
  const TSource h = SourceOf(H);
  if (src.Size == 0 || h.Size == 0) {
    Resize(0, false);
    return;
  }
  Resize(src.Size + h.Size - 1, false);
  ippsConv_64f(src.Data, Len(src.Size), h.Data, Len(h.Size), Write());
}

double TWYRealBuffer::Norm(const TSelf& Src, TWYNormType AType) {
  const TSource source = SourceOf(Src);
  const int32_t n = Len(std::min(GetSize(), source.Size));
  double result = 0.0;
  switch (AType) {
  case ntL1Norm: ippsNormDiff_L1_64f(source.Data, Read(), n, &result); break;
  case ntL2Norm: ippsNormDiff_L2_64f(source.Data, Read(), n, &result); break;
  case ntCNorm: ippsNormDiff_Inf_64f(source.Data, Read(), n, &result); break;
  }
  return result;
}

double TWYRealBuffer::GetMinValue() {
  double result = 0.0;
  ippsMin_64f(Read(), Len(GetSize()), &result);
  return result;
}

double TWYRealBuffer::GetMaxValue() {
  double result = 0.0;
  ippsMax_64f(Read(), Len(GetSize()), &result);
  return result;
}

double TWYRealBuffer::GetMinIndex(int32_t& AIndex) {
  AIndex = 0;
  double result = 0.0;
  ippsMinIndx_64f(Read(), Len(GetSize()), &result, &AIndex);
  return result;
}

double TWYRealBuffer::GetMaxIndex(int32_t& AIndex) {
  AIndex = 0;
  double result = 0.0;
  ippsMaxIndx_64f(Read(), Len(GetSize()), &result, &AIndex);
  return result;
}

double TWYRealBuffer::Extreme(int32_t IndexBegin, int32_t IndexEnd, bool AMax) {
  const int32_t size = Len(GetSize());
  IndexBegin = std::max(IndexBegin, 0);
  IndexEnd = std::clamp(IndexEnd, 0, size);
  if (IndexBegin >= size) IndexBegin = size - 1;
  // An empty buffer or range has no extreme.
  if (size == 0 || IndexBegin >= IndexEnd) return 0.0;
  double result = 0.0;
  if (AMax) ippsMax_64f(Read() + IndexBegin, IndexEnd - IndexBegin, &result);
  else ippsMin_64f(Read() + IndexBegin, IndexEnd - IndexBegin, &result);
  return result;
}

double TWYRealBuffer::GetMin(int32_t IndexBegin, int32_t IndexEnd) { return Extreme(IndexBegin, IndexEnd, false); }
double TWYRealBuffer::GetMax(int32_t IndexBegin, int32_t IndexEnd) { return Extreme(IndexBegin, IndexEnd, true); }

double TWYRealBuffer::ExtremeRestricted(int32_t IndexBegin, int32_t IndexEnd, bool AMax) {
  const int32_t size = Len(GetSize());
  IndexBegin = std::max(IndexBegin, 0);
  IndexEnd = std::max(IndexEnd, 0);
  if (IndexEnd >= size) IndexEnd = size - 1;
  if (IndexBegin >= size) IndexBegin = size - 1;
  if (size == 0 || IndexBegin > IndexEnd) return 0.0;
  const double* data = Read();
  const auto missing = [](double x) { return x == MissingValue || x == -MissingValue; };
  // The first sample that is not missing starts the search; 0.0 when all are.
  bool found = false;
  double result = 0.0;
  for (int32_t i = IndexBegin; i <= IndexEnd; ++i) {
    const double x = data[i];
    if (missing(x)) continue;
    if (!found || (AMax ? x > result : x < result)) result = x;
    found = true;
  }
  return result;
}

double TWYRealBuffer::GetMinRestricted(int32_t IndexBegin, int32_t IndexEnd) {
  return ExtremeRestricted(IndexBegin, IndexEnd, false);
}
double TWYRealBuffer::GetMaxRestricted(int32_t IndexBegin, int32_t IndexEnd) {
  return ExtremeRestricted(IndexBegin, IndexEnd, true);
}

bool TWYRealBuffer::IsEqualToValue(double AValue) {
  const double* data = Read();
  const uint32_t n = GetSize();
  for (uint32_t i = 0; i < n; ++i)
    if (data[i] != AValue) return false;
  return true;
}

Ref<IEnumerator<double>> TWYRealBuffer::GetEnumerator() {
  return Ref<IEnumerator<double>>(
      static_cast<IEnumerator<double>*>(TBufferEnumerator<double>::Create(Read(), Len(GetSize()))));
}

// ---------------------------------------------------------------------------
// Change subscription

TProc<> KVSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, void* AInstance, TCallback ACallback) {
  TProc<> proc([AInstance, ACallback] { ACallback(AInstance); });
  return TWYGenericBuffer::BufferOf(ABuffer)->ChangeNotify().Add(proc);
}

void KVUnSubscribeBufferNodify(const Ref<IWYGenericBuffer>& ABuffer, const TProc<>& AProc) {
  TWYGenericBuffer::BufferOf(ABuffer)->ChangeNotify().Remove(AProc);
}

// ---------------------------------------------------------------------------
// Unit initialisation: the buffer classes the serialisation framework
// recreates by name.

namespace {
const bool Registered =
    (TClassManagement::RegisterClasses({ClassOf<TWYBlockBuffer>(), ClassOf<TWYRealBuffer>(), ClassOf<TWYComplexBuffer>(),
                                        ClassOf<TWYIntegerBuffer>(), ClassOf<TWYRealMatrixBuffer>(),
                                        ClassOf<TWYRealBufferList>()}),
     true);
} // namespace

} // namespace Korvane

namespace Korvane {

// ===========================================================================
// Block, integer and complex buffers, the real matrix buffer, the real matrix
// and the real buffer list.

void WYRaiseRangeError(const char* AFormat, int64_t AIndex) {
  throw ERangeError(Format(AFormat, {static_cast<uint32_t>(AIndex)}));
}

namespace {

// The smaller of two sizes as a primitive's length.
int CommonLength(uint32_t ASize1, uint32_t ASize2) { return static_cast<int>(std::min(ASize1, ASize2)); }

// Whether every one of ACount items at AData equals AValue (true for none).
template <class T> bool AllEqual(const T* AData, uint32_t ACount, const T& AValue) {
  for (uint32_t i = 0; i < ACount; ++i)
    if (!(AData[i] == AValue)) return false;
  return true;
}

} // namespace

// ---------------------------------------------------------------------------
// TWYBlockBuffer

KV_CLASS_IMPL(TWYBlockBuffer)

TWYBlockBuffer* TWYBlockBuffer::CreateData(const void* AData, uint32_t ASize) {
  TWYBlockBuffer* result = AData ? CreateUninitialised(ASize) : Create(ASize);
  if (AData && ASize > 0) std::memcpy(result->FDataPtr, AData, ASize);
  return result;
}

TWYBlockBuffer* TWYBlockBuffer::CreateValue(uint32_t ASize, uint8_t AValue) {
  TWYBlockBuffer* result = CreateUninitialised(ASize);
  result->SetValue(AValue);
  return result;
}

TWYBlockBuffer* TWYBlockBuffer::CreateArrayList(const Ref<IArrayList<uint8_t>>& AOther) {
  const std::vector<uint8_t> values = AOther->ToArray();
  return CreateData(values.data(), static_cast<uint32_t>(values.size()));
}

TWYBlockBuffer* TWYBlockBuffer::CreateUniversal(const Ref<IWYData>& AOther) {
  if (auto* block = AOther ? dynamic_cast<TWYBlockBuffer*>(AOther->GetInstance()) : nullptr) return Create(block);
  Ref<IWYDataBuffer> other = AOther.As<IWYDataBuffer>();
  if (!other) throw EIntfCastError();
  const uint32_t size = other->GetByteSize();
  auto* block = TWYSmartMemoryBuffer::CreateData(other->ByteRead(), size);
  return Create(AOther.Get(), block, size);
}

void TWYBlockBuffer::Add(const Ref<IWYBlockBuffer>& Right) {
  const uint8_t* right = Right->Read();
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n > 0) ippsAdd_8u_ISfs(right, Modify(), n, 0);
}

void TWYBlockBuffer::Subtract(const Ref<IWYBlockBuffer>& Right) {
  const uint8_t* right = Right->Read();
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n > 0) ippsSub_8u_ISfs(right, Modify(), n, 0);
}

void TWYBlockBuffer::Multiply(const Ref<IWYBlockBuffer>& Right) {
  const uint8_t* right = Right->Read();
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n > 0) ippsMul_8u_ISfs(right, Modify(), n, 0);
}

void TWYBlockBuffer::Divide(const Ref<IWYBlockBuffer>& Right) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n == 0) return;
  const uint8_t* divisor = Right->Read();
  uint8_t* data = Modify();
  for (int i = 0; i < n; ++i) data[i] = Div<uint8_t>(data[i], divisor[i]);
}

void TWYBlockBuffer::SetValue(uint8_t AValue) {
  if (GetSize() > 0) ippsSet_8u(AValue, Write(), static_cast<int>(GetSize()));
}

void TWYBlockBuffer::Append(const Ref<IWYDataBuffer>& AValue) {
  // All bytes of the other buffer, whatever its item size.
  const uint32_t count = AValue->GetByteSize();
  if (count == 0) return;
  const uint32_t size = GetSize();
  Resize(ByteCount(uint64_t(size) + count, 1), true);
  std::memmove(ByteModify() + size, AValue->ByteRead(), count);
}

void TWYBlockBuffer::Remove(int32_t AIndex, int32_t ALength) {
  const int64_t size = GetSize();
  Assert(AIndex >= 0, "WYSimpleDataBuffer", 4910);
  Assert(ALength >= 0 && AIndex + int64_t(ALength) <= size, "WYSimpleDataBuffer", 4911);
  Ref<TWYBlockBuffer> old = CreateEx(this);
  Resize(static_cast<uint32_t>(size - ALength), false);
  const uint8_t* source = old->Read();
  uint8_t* target = Write();
  if (AIndex > 0) std::memcpy(target, source, AIndex);
  const int64_t rest = size - AIndex - ALength;
  if (rest > 0) std::memcpy(target + AIndex, source + AIndex + ALength, rest);
}

bool TWYBlockBuffer::IsEqualToValue(uint8_t AValue) { return AllEqual(Read(), GetSize(), AValue); }

uint8_t TWYBlockBuffer::GetItem(int32_t Index) { return WYCheckedItem(Read(), Index, GetSize()); }

void TWYBlockBuffer::SetItem(int32_t Index, uint8_t Value) {
  Unique(true);
  WYCheckedItem(Read(), Index, GetSize()) = Value;
}

// ---------------------------------------------------------------------------
// TWYIntegerBuffer

KV_CLASS_IMPL(TWYIntegerBuffer)

TWYIntegerBuffer* TWYIntegerBuffer::CreateValue(int32_t AValue, uint32_t ASize) {
  TWYIntegerBuffer* result = CreateUninitialised(ASize);
  result->SetValue(AValue);
  return result;
}

TWYIntegerBuffer* TWYIntegerBuffer::CreateData(const int32_t* AData, uint32_t ASize) {
  TWYIntegerBuffer* result = AData ? CreateUninitialised(ASize) : Create(ASize);
  if (AData && ASize > 0) std::memcpy(result->FDataPtr, AData, result->FByteSize);
  return result;
}

TWYIntegerBuffer* TWYIntegerBuffer::CreateArrayList(const Ref<IArrayList<int32_t>>& AOther) {
  const std::vector<int32_t> values = AOther->ToArray();
  return CreateData(values.data(), static_cast<uint32_t>(values.size()));
}

void TWYIntegerBuffer::CopyTo(uint32_t ASourceOffset, const Ref<IWYDataBuffer>& ATarget, uint32_t ATargetOffset,
                              uint32_t ACount) {
  if (!ObjectAs<TWYIntegerBuffer>(ATarget)) return inherited::CopyTo(ASourceOffset, ATarget, ATargetOffset, ACount);
  inherited::CopyTo(ByteCount(ASourceOffset, 4), ATarget, ByteCount(ATargetOffset, 4), ByteCount(ACount, 4));
}

int32_t TWYIntegerBuffer::GetItem(int32_t Index) { return WYCheckedItem(Read(), Index, GetSize()); }

void TWYIntegerBuffer::SetItem(int32_t Index, int32_t Value) {
  Unique(true);
  WYCheckedItem(Read(), Index, GetSize()) = Value;
}

template <class F> void TWYIntegerBuffer::Combine(const Ref<IWYIntegerBuffer>& Right, F AOp) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n == 0) return;
  const int32_t* right = Right->Read();
  int32_t* data = Modify();
  AOp(right, data, n);
}

void TWYIntegerBuffer::Add(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsAdd_32s_ISfs(r, d, n, 0); });
}

void TWYIntegerBuffer::Subtract(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsSub_32s_ISfs(r, d, n, 0); });
}

void TWYIntegerBuffer::Multiply(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsMul_32s_ISfs(r, d, n, 0); });
}

void TWYIntegerBuffer::Divide(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsDiv_32s_ISfs(r, d, n, 0); });
}

void TWYIntegerBuffer::ModBuffer(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = Mod(d[i], r[i]);
  });
}

void TWYIntegerBuffer::AndBuffer(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    ippsAnd_32u_I(reinterpret_cast<const Ipp32u*>(r), reinterpret_cast<Ipp32u*>(d), n);
  });
}

void TWYIntegerBuffer::OrBuffer(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    ippsOr_32u_I(reinterpret_cast<const Ipp32u*>(r), reinterpret_cast<Ipp32u*>(d), n);
  });
}

void TWYIntegerBuffer::XorBuffer(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    ippsXor_32u_I(reinterpret_cast<const Ipp32u*>(r), reinterpret_cast<Ipp32u*>(d), n);
  });
}

void TWYIntegerBuffer::LShift(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) << (r[i] & 31));
  });
}

void TWYIntegerBuffer::RShift(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) >> (r[i] & 31));
  });
}

void TWYIntegerBuffer::SetValue(int32_t AValue) {
  if (GetSize() > 0) ippsSet_32s(AValue, Write(), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::AddValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0) ippsAddC_32s_ISfs(AValue, Modify(), static_cast<int>(GetSize()), 0);
}

void TWYIntegerBuffer::SubtractValue(int32_t AValue) {
  if (GetSize() > 0) ippsSubC_32s_ISfs(AValue, Modify(), static_cast<int>(GetSize()), 0);
}

void TWYIntegerBuffer::MultiplyValue(int32_t AValue) {
  if (AValue != 1 && GetSize() > 0) ippsMulC_32s_ISfs(AValue, Modify(), static_cast<int>(GetSize()), 0);
}

void TWYIntegerBuffer::DivideValue(int32_t AValue) {
  if (AValue == 0 || AValue == 1 || GetSize() == 0) return;
  const uint32_t n = GetSize();
  if (FDataContainer->SingleOwner()) {
    int32_t* data = Read();
    for (uint32_t i = 0; i < n; ++i) data[i] = Div(data[i], AValue);
    return;
  }
  // Shared: the quotients go into a fresh block, read from the old one.
  Ref<TWYIntegerBuffer> old = CreateEx(this);
  const int32_t* source = old->Read();
  int32_t* target = Write();
  for (uint32_t i = 0; i < n; ++i) target[i] = Div(source[i], AValue);
}

void TWYIntegerBuffer::ModValue(int32_t AValue) {
  const uint32_t n = GetSize();
  if (n == 0) return;
  int32_t* data = Modify();
  for (uint32_t i = 0; i < n; ++i) data[i] = Mod(data[i], AValue);
}

void TWYIntegerBuffer::AndValue(int32_t AValue) {
  if (AValue != -1 && GetSize() > 0)
    ippsAndC_32u_I(static_cast<Ipp32u>(AValue), reinterpret_cast<Ipp32u*>(Modify()), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::OrValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0)
    ippsOrC_32u_I(static_cast<Ipp32u>(AValue), reinterpret_cast<Ipp32u*>(Modify()), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::XorValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0)
    ippsXorC_32u_I(static_cast<Ipp32u>(AValue), reinterpret_cast<Ipp32u*>(Modify()), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::LShiftValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0) ippsLShiftC_32s_I(AValue, Modify(), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::RShiftValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0) ippsRShiftC_32s_I(AValue, Modify(), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::Zero() {
  if (GetSize() > 0) ippsZero_32s(Write(), static_cast<int>(GetSize()));
}

int32_t TWYIntegerBuffer::Dot(const Ref<IWYIntegerBuffer>& Right) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  int32_t result = 0;
  if (n > 0) ippsDotProd_32s_Sfs(Read(), Right->Read(), n, &result, 0);
  return result;
}

bool TWYIntegerBuffer::IsEqualToValue(int32_t AValue) { return AllEqual(Read(), GetSize(), AValue); }

int32_t TWYIntegerBuffer::GetMinValue() {
  const uint32_t n = GetSize();
  if (n == 0) return 0;
  const int32_t* data = Read();
  return *std::min_element(data, data + n);
}

int32_t TWYIntegerBuffer::GetMaxValue() {
  const uint32_t n = GetSize();
  if (n == 0) return 0;
  const int32_t* data = Read();
  return *std::max_element(data, data + n);
}


// ---------------------------------------------------------------------------
// TWYComplexBuffer

KV_CLASS_IMPL(TWYComplexBuffer)

namespace {
Ipp64fc ToIpp(const TComplex& AValue) { return Ipp64fc{AValue.Re, AValue.Im}; }
IppCmpOp CmpOpOf(TWYThresholdType AType) { return AType == ttGreaterThan ? ippCmpGreater : ippCmpLess; }
} // namespace

TWYComplexBuffer* TWYComplexBuffer::CreateData(const TComplex* AData, uint32_t ASize) {
  TWYComplexBuffer* result = AData ? CreateUninitialised(ASize) : Create(ASize);
  if (AData && ASize > 0) std::memcpy(result->FDataPtr, AData, result->FByteSize);
  return result;
}

TWYComplexBuffer* TWYComplexBuffer::CreateValue(const TComplex& AValue, uint32_t ASize) {
  TWYComplexBuffer* result = CreateUninitialised(ASize);
  result->SetValue(AValue);
  return result;
}

TWYComplexBuffer* TWYComplexBuffer::CreateArrayList(const Ref<IArrayList<TComplex>>& AOther) {
  const std::vector<TComplex> values = AOther->ToArray();
  return CreateData(values.data(), static_cast<uint32_t>(values.size()));
}

TWYComplexBuffer* TWYComplexBuffer::CreateBuffers(const Ref<IWYRealBuffer>& AReal, const Ref<IWYRealBuffer>& AImaginary) {
  const uint32_t realSize = AReal->GetSize(), imagSize = AImaginary->GetSize();
  const uint32_t n = std::min(realSize, imagSize);
  TWYComplexBuffer* result = CreateUninitialised(std::max(realSize, imagSize));  // every value set below
  Ipp64fc* data = result->Read();
  const double* re = AReal->Read();
  const double* im = AImaginary->Read();
  if (n > 0) ippsRealToCplx_64f(re, im, data, static_cast<int>(n));
  for (uint32_t i = n; i < realSize; ++i) data[i] = {re[i], 0.0};
  for (uint32_t i = n; i < imagSize; ++i) data[i] = {0.0, im[i]};
  return result;
}

TWYComplexBuffer* TWYComplexBuffer::CreateBufferObjects(TWYRealBuffer* AReal, TWYRealBuffer* AImaginary) {
  return CreateBuffers(Ref<IWYRealBuffer>(static_cast<IWYRealBuffer*>(AReal)),
                       Ref<IWYRealBuffer>(static_cast<IWYRealBuffer*>(AImaginary)));
}

TComplex TWYComplexBuffer::GetItem(int32_t Index) {
  const Ipp64fc& value = WYCheckedItem(Read(), Index, GetSize());
  return TComplex{value.re, value.im};
}

void TWYComplexBuffer::SetItem(int32_t Index, const TComplex& Value) {
  Unique(true);
  WYCheckedItem(Read(), Index, GetSize()) = ToIpp(Value);
}

template <class F> void TWYComplexBuffer::InPlace(const Ref<IWYComplexBuffer>& Right, F APrimitive) {
  const Ipp64fc* right = Right->Read();
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n > 0) APrimitive(right, Modify(), n);
}

template <class F> void TWYComplexBuffer::From(const Ref<IWYComplexBuffer>& Src, F APrimitive) {
  const Ipp64fc* source = Src->Read();
  const int n = CommonLength(GetSize(), Src->GetSize());
  if (n > 0) APrimitive(source, Write(), n);
}

Ref<IWYComplexBuffer> TWYComplexBuffer::KeepIfSource(const Ref<IWYComplexBuffer>& ASource) {
  if (!ASource || ASource->GetInstance() != this) return nullptr;
  return Ref<IWYComplexBuffer>(static_cast<IWYComplexBuffer*>(CreateEx(this)));
}

template <class F> Ref<IWYRealBuffer> TWYComplexBuffer::ToReal(F AFill) {
  const uint32_t n = GetSize();
  Ref<TWYRealBuffer> result = TWYRealBuffer::CreateUninitialised(n);  // AFill writes all n
  if (n > 0) AFill(Read(), result->Read(), static_cast<int>(n));
  return Ref<IWYRealBuffer>(static_cast<IWYRealBuffer*>(result.Get()));
}

Ref<IWYRealBuffer> TWYComplexBuffer::GetReal() {
  return ToReal([](const Ipp64fc* s, double* d, int n) { ippsReal_64fc(s, d, n); });
}

Ref<IWYRealBuffer> TWYComplexBuffer::GetImaginary() {
  return ToReal([](const Ipp64fc* s, double* d, int n) { ippsImag_64fc(s, d, n); });
}

Ref<IWYRealBuffer> TWYComplexBuffer::Phase() {
  return ToReal([](const Ipp64fc* s, double* d, int n) { ippsPhase_64fc(s, d, n); });
}

Ref<IWYRealBuffer> TWYComplexBuffer::Magnitude() {
  return ToReal([](const Ipp64fc* s, double* d, int n) { ippsMagnitude_64fc(s, d, n); });
}

Ref<IWYRealBuffer> TWYComplexBuffer::PowerSpectrum() {
  return ToReal([](const Ipp64fc* s, double* d, int n) { ippsPowerSpectr_64fc(s, d, n); });
}

void TWYComplexBuffer::Add(const Ref<IWYComplexBuffer>& Right) { InPlace(Right, ippsAdd_64fc_I); }

void TWYComplexBuffer::Subtract(const Ref<IWYComplexBuffer>& Right) { InPlace(Right, ippsSub_64fc_I); }

void TWYComplexBuffer::Multiply(const Ref<IWYComplexBuffer>& Right) { InPlace(Right, ippsMul_64fc_I); }

void TWYComplexBuffer::Divide(const Ref<IWYComplexBuffer>& Right) { InPlace(Right, ippsDiv_64fc_I); }

void TWYComplexBuffer::AddValue(double AReal, double AImag) {
  if (GetSize() > 0) ippsAddC_64fc_I(Ipp64fc{AReal, AImag}, Modify(), static_cast<int>(GetSize()));
}

void TWYComplexBuffer::SubtractValue(double AReal, double AImag) {
  if (GetSize() > 0) ippsSubC_64fc_I(Ipp64fc{AReal, AImag}, Modify(), static_cast<int>(GetSize()));
}

void TWYComplexBuffer::MultiplyValue(double AReal, double AImag) {
  if (GetSize() > 0) ippsMulC_64fc_I(Ipp64fc{AReal, AImag}, Modify(), static_cast<int>(GetSize()));
}

void TWYComplexBuffer::DivideValue(double AReal, double AImag) {
  if (GetSize() > 0) ippsDivC_64fc_I(Ipp64fc{AReal, AImag}, Modify(), static_cast<int>(GetSize()));
}

void TWYComplexBuffer::SetBuffer(const Ref<IWYRealBuffer>& AReal, const Ref<IWYRealBuffer>& AImag) {
  const int n = CommonLength(AReal->GetSize(), AImag->GetSize());
  Resize(static_cast<uint32_t>(n), false);
  if (n > 0) ippsRealToCplx_64f(AReal->Read(), AImag->Read(), Write(), n);
}

void TWYComplexBuffer::SetValue(const TComplex& AValue) {
  if (GetSize() > 0) ippsSet_64fc(ToIpp(AValue), Write(), static_cast<int>(GetSize()));
}

void TWYComplexBuffer::Zero() {
  if (GetSize() > 0) ippsZero_64fc(Write(), static_cast<int>(GetSize()));
}

void TWYComplexBuffer::NormalizeFrom(const Ref<IWYComplexBuffer>& Src, const TComplex& Offset, double Factor) {
  // The primitive refuses a zero divisor and writes nothing: take no access
  // either, so the values are kept instead of a fresh block's undefined ones.
  if (Factor == 0.0) return;
  From(Src, [&](const Ipp64fc* s, Ipp64fc* d, int n) { ippsNormalize_64fc(s, d, n, ToIpp(Offset), Factor); });
}

void TWYComplexBuffer::Normalize(const TComplex& Offset, double Factor) {
  // The temporary shares the block, so the write access below takes a fresh
  // one and the primitive reads the old.
  Ref<IWYComplexBuffer> old(static_cast<IWYComplexBuffer*>(CreateEx(this)));
  NormalizeFrom(old, Offset, Factor);
}

TComplex TWYComplexBuffer::Dot(const Ref<IWYComplexBuffer>& Src) {
  const int n = CommonLength(GetSize(), Src->GetSize());
  Ipp64fc result{0.0, 0.0};
  if (n > 0) ippsDotProd_64fc(Src->Read(), Read(), n, &result);
  return TComplex{result.re, result.im};
}

void TWYComplexBuffer::Threshold(double AThreshold, TWYThresholdType AType) {
  if (GetSize() > 0) ippsThreshold_64fc_I(Modify(), static_cast<int>(GetSize()), AThreshold, CmpOpOf(AType));
}

void TWYComplexBuffer::ThresholdFrom(const Ref<IWYComplexBuffer>& Src, double AThreshold, TWYThresholdType AType) {
  // The primitive refuses a negative level and writes nothing (see NormalizeFrom).
  if (AThreshold < 0.0) return;
  From(Src, [&](const Ipp64fc* s, Ipp64fc* d, int n) { ippsThreshold_64fc(s, d, n, AThreshold, CmpOpOf(AType)); });
}

void TWYComplexBuffer::Sqr() {
  if (GetSize() > 0) ippsSqr_64fc_I(Modify(), static_cast<int>(GetSize()));
}

void TWYComplexBuffer::SqrFrom(const Ref<IWYComplexBuffer>& Src) { From(Src, ippsSqr_64fc); }

void TWYComplexBuffer::Sqrt() {
  if (GetSize() > 0) ippsSqrt_64fc_I(Modify(), static_cast<int>(GetSize()));
}

TComplex TWYComplexBuffer::Mean() {
  const uint32_t n = GetSize();
  if (n == 0) return TComplex{};
  const Ipp64fc* data = Read();
  double re = 0.0, im = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    re += data[i].re;
    im += data[i].im;
  }
  return TComplex{re / n, im / n};
}

void TWYComplexBuffer::SqrtFrom(const Ref<IWYComplexBuffer>& Src) { From(Src, ippsSqrt_64fc); }

void TWYComplexBuffer::AutoCorr(const Ref<IWYComplexBuffer>& Src, TWYAutoCorrType AType) {
  const int size = static_cast<int>(GetSize());
  if (size == 0) return;
  Ref<IWYComplexBuffer> keep = KeepIfSource(Src);
  const Ipp64fc* source = Src->Read();
  const int n = CommonLength(GetSize(), Src->GetSize());
  if (n == 0) return Zero();
  Ipp64fc* target = Write();
  switch (AType) {
  case actNormal: ippsAutoCorr_64fc(source, n, target, size); break;
  case actBiased: ippsAutoCorr_NormA_64fc(source, n, target, size); break;
  case actUnbiased: ippsAutoCorr_NormB_64fc(source, n, target, size); break;
  }
}

void TWYComplexBuffer::CrossCorr(const Ref<IWYComplexBuffer>& Src1, const Ref<IWYComplexBuffer>& Src2, int32_t LoLag) {
  const int size = static_cast<int>(GetSize());
  if (size == 0) return;
  if (Src1->GetSize() == 0 || Src2->GetSize() == 0) return Zero();
  Ref<IWYComplexBuffer> keep1 = KeepIfSource(Src1);
  Ref<IWYComplexBuffer> keep2 = KeepIfSource(Src2);
  const Ipp64fc* a = Src1->Read();
  const Ipp64fc* b = Src2->Read();
  ippsCrossCorr_64fc(a, static_cast<int>(Src1->GetSize()), b, static_cast<int>(Src2->GetSize()), Write(), size, LoLag);
}

bool TWYComplexBuffer::IsEqualToValue(const TComplex& AValue) {
  const uint32_t n = GetSize();
  const Ipp64fc* data = Read();
  for (uint32_t i = 0; i < n; ++i)
    if (data[i].re != AValue.Re || data[i].im != AValue.Im) return false;
  return true;
}

void WYComplexNormalizeFrom(const TComplex* ASource, TComplex* ADestination, int32_t ACount, const TComplex* AOffset,
                            double ADivisor) {
  ippsNormalize_64fc(reinterpret_cast<const Ipp64fc*>(ASource), reinterpret_cast<Ipp64fc*>(ADestination), ACount,
                     ToIpp(*AOffset), ADivisor);
}

// ---------------------------------------------------------------------------
// Row arrays

bool WYIsEqualArray(IWYRealBufferArray* ALeft, const Ref<IWYRealBufferArray>& ARight) {
  const int32_t count = ALeft->GetCount();
  if (!ARight || ARight->GetCount() != count) return false;
  for (int32_t r = 0; r < count; ++r) {
    Ref<IWYRealBuffer> right = ARight->GetItem(r);
    if (!ALeft->GetItem(r)->IsEqual(Ref<IWYDataBuffer>(static_cast<IWYDataBuffer*>(right.Get())))) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TWYRealMatrixBufferAccess, TWYRealMatrixBuffer

KV_CLASS_IMPL(TWYRealMatrixBufferAccess)

int32_t TWYRealMatrixBufferAccess::GetCols() { return static_cast<TWYRealMatrixBuffer*>(FOwner)->GetCols(); }

int32_t TWYRealMatrixBufferAccess::GetRows() { return static_cast<TWYRealMatrixBuffer*>(FOwner)->GetRows(); }

KV_CLASS_IMPL(TWYRealMatrixBuffer)

TWYRealMatrixBuffer::TWYRealMatrixBuffer(uint32_t ARows, uint32_t ACols)
    : TWYMemoryBuffer(ByteCount(uint64_t(ARows) * ACols, 8)), FCols(static_cast<int32_t>(ACols)),
      FRows(static_cast<int32_t>(ARows)) {}

TWYRealMatrixBuffer::TWYRealMatrixBuffer(TWYUninitialised ATag, uint32_t ARows, uint32_t ACols)
    : TWYMemoryBuffer(ATag, ByteCount(uint64_t(ARows) * ACols, 8)), FCols(static_cast<int32_t>(ACols)),
      FRows(static_cast<int32_t>(ARows)) {}

TWYRealMatrixBuffer::TWYRealMatrixBuffer(TWYRealMatrixBuffer* AOther)
    : TWYMemoryBuffer(static_cast<TWYGenericBuffer*>(AOther)), FCols(AOther->FCols), FRows(AOther->FRows) {}

TWYRealMatrixBuffer* TWYRealMatrixBuffer::CreateData(const double* AData, uint32_t ARows, uint32_t ACols) {
  TWYRealMatrixBuffer* result = AData ? CreateUninitialised(ARows, ACols) : Create(ARows, ACols);
  if (AData && result->FByteSize > 0) std::memcpy(result->FDataPtr, AData, result->FByteSize);
  return result;
}

TWYRealMatrixBuffer* TWYRealMatrixBuffer::CreateValue(double AValue, uint32_t ARows, uint32_t ACols) {
  TWYRealMatrixBuffer* result = CreateUninitialised(ARows, ACols);
  result->SetValue(AValue);
  return result;
}

TWYRealMatrixBuffer* TWYRealMatrixBuffer::CreateCopy(const Ref<IWYRealMatrixBuffer>& AOther) {
  auto* other = AOther ? dynamic_cast<TWYRealMatrixBuffer*>(AOther->GetInstance()) : nullptr;
  if (!other) throw EIntfCastError();
  return Create(other);
}

TWYRealMatrixBuffer* TWYRealMatrixBuffer::CreateUniversal(const Ref<IWYData>& AOther) {
  if (!AOther) throw EIntfCastError();
  if (auto* matrix = dynamic_cast<TWYRealMatrixBuffer*>(AOther->GetInstance())) return Create(matrix);
  if (Ref<IWYRealBufferArray> rows = AOther.Query<IWYRealBufferArray>()) {
    const int32_t count = rows->GetCount();
    TWYRealMatrixBuffer* result = Create(uint32_t(count), uint32_t(rows->GetMaxSize()));
    for (int32_t r = 0; r < count; ++r) result->SetRow(r, rows->GetItem(r));
    return result;
  }
  TWYGenericBuffer* buffer = BufferOf(AOther);
  const uint32_t cols = buffer->GetByteSize() / 8;
  return Create(buffer, 1u, cols);
}

namespace {
// AOther's storage block, which must be a memory block (EIntfCastError otherwise).
TWYSmartMemoryBuffer* MemoryBlockOf(TWYGenericBuffer* AOther) {
  auto* block = dynamic_cast<TWYSmartMemoryBuffer*>(AOther->DataContainer());
  if (!block) throw EIntfCastError();
  return block;
}
} // namespace

TWYRealMatrixBuffer::TWYRealMatrixBuffer(TWYGenericBuffer* AOther, uint32_t ARows, uint32_t ACols)
    : TWYMemoryBuffer(static_cast<IWYData*>(static_cast<TWYData*>(AOther)), MemoryBlockOf(AOther),
                      ByteCount(uint64_t(ARows) * ACols, 8)),
      FCols(static_cast<int32_t>(ACols)), FRows(static_cast<int32_t>(ARows)) {}

Ref<IWYRealMatrixBufferAccess> TWYRealMatrixBuffer::Data(TBufferAccessModes AMode) {
  return WYMakeTypedAccess<IWYRealMatrixBufferAccess, TWYRealMatrixBuffer, TWYRealMatrixBufferAccess>(this, AMode);
}

bool TWYRealMatrixBuffer::IsEqual(const Ref<IWYDataBuffer>& AOther) {
  return ObjectAs<TWYRealMatrixBuffer>(AOther) && inherited::IsEqual(AOther);
}

void TWYRealMatrixBuffer::Assign(const Ref<IWYDataBuffer>& AOther) {
  inherited::Assign(AOther);
  if (auto* matrix = ObjectAs<TWYRealMatrixBuffer>(AOther)) {
    FRows = matrix->FRows;
    FCols = matrix->FCols;
  } else {
    FRows = 1;
    FCols = static_cast<int32_t>(FByteSize / 8);
  }
}

void TWYRealMatrixBuffer::CheckRow(int32_t ARow) {
  if (ARow < 0 || ARow >= FRows) WYRaiseRangeError("Row out of range = %u", ARow);
}

double TWYRealMatrixBuffer::GetItem(int32_t ARow, int32_t ACol) {
  if (ACol < 0 || ACol >= FCols) WYRaiseRangeError("Column out of range = %u", ACol);
  CheckRow(ARow);
  return Read()[int64_t(ARow) * FCols + ACol];
}

void TWYRealMatrixBuffer::SetItem(int32_t ARow, int32_t ACol, double AValue) {
  Unique(true);
  if (ACol < 0 || ACol >= FCols) WYRaiseRangeError("Column out of range = %u", ACol);
  CheckRow(ARow);
  Read()[int64_t(ARow) * FCols + ACol] = AValue;
}

Ref<IWYRealBuffer> TWYRealMatrixBuffer::GetRow(int32_t ARow) {
  CheckRow(ARow);
  return Ref<IWYRealBuffer>(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateData(Read() + int64_t(ARow) * FCols, FCols)));
}

void TWYRealMatrixBuffer::SetRow(int32_t ARow, const Ref<IWYRealBuffer>& AValue) {
  CheckRow(ARow);
  const uint32_t n = std::min<uint32_t>(AValue->GetSize(), uint32_t(FCols));
  double* row = Modify() + int64_t(ARow) * FCols;
  if (n > 0) std::memmove(row, AValue->Read(), n * sizeof(double));
}

void TWYRealMatrixBuffer::Assign(const Ref<IWYRealBufferArray>& AOther) {
  AssignData(Ref<IWYData>(static_cast<IWYData*>(AOther.Get())));
  const int32_t count = AOther->GetCount();
  Resize(count, AOther->GetMaxSize(), false);
  for (int32_t r = 0; r < count; ++r) SetRow(r, AOther->GetItem(r));
}

bool TWYRealMatrixBuffer::IsEqualArray(const Ref<IWYRealBufferArray>& AOther) { return WYIsEqualArray(this, AOther); }

template <class F> void TWYRealMatrixBuffer::CombineRows(const Ref<IWYRealBufferArray>& Right, F AOp) {
  const int32_t rows = std::min(FRows, Right->GetCount());
  if (rows <= 0 || FCols == 0) return;
  double* data = Modify();
  for (int32_t r = 0; r < rows; ++r) {
    Ref<IWYRealBuffer> row = Right->GetItem(r);
    const int n = CommonLength(row->GetSize(), uint32_t(FCols));
    if (n > 0) AOp(row->Read(), data + int64_t(r) * FCols, n);
  }
}

void TWYRealMatrixBuffer::Add(const Ref<IWYRealBufferArray>& Right) {
  CombineRows(Right, [](const double* r, double* d, int n) { ippsAdd_64f_I(r, d, n); });
}

void TWYRealMatrixBuffer::Subtract(const Ref<IWYRealBufferArray>& Right) {
  CombineRows(Right, [](const double* r, double* d, int n) { ippsSub_64f_I(r, d, n); });
}

void TWYRealMatrixBuffer::Multiply(const Ref<IWYRealBufferArray>& Right) {
  CombineRows(Right, [](const double* r, double* d, int n) { ippsMul_64f_I(r, d, n); });
}

void TWYRealMatrixBuffer::Divide(const Ref<IWYRealBufferArray>& Right) {
  CombineRows(Right, [](const double* r, double* d, int n) { WYDivideReal(r, d, uint32_t(n)); });
}

void TWYRealMatrixBuffer::SetValue(double AValue) {
  if (GetSize() > 0) ippsSet_64f(AValue, Write(), static_cast<int>(GetSize()));
}

void TWYRealMatrixBuffer::AddValue(double AValue) {
  if (AValue != 0.0 && GetSize() > 0) ippsAddC_64f_I(AValue, Modify(), static_cast<int>(GetSize()));
}

void TWYRealMatrixBuffer::SubtractValue(double AValue) {
  if (AValue != 0.0 && GetSize() > 0) ippsSubC_64f_I(AValue, Modify(), static_cast<int>(GetSize()));
}

void TWYRealMatrixBuffer::MultiplyValue(double AValue) {
  if (AValue != 1.0 && GetSize() > 0) ippsMulC_64f_I(AValue, Modify(), static_cast<int>(GetSize()));
}

void TWYRealMatrixBuffer::DivideValue(double AValue) {
  if (AValue != 0.0 && AValue != 1.0 && GetSize() > 0) ippsDivC_64f_I(AValue, Modify(), static_cast<int>(GetSize()));
}

void TWYRealMatrixBuffer::Zero() {
  if (GetSize() > 0) ippsZero_64f(Write(), static_cast<int>(GetSize()));
}

bool TWYRealMatrixBuffer::Resize(int32_t ARows, int32_t ACols, bool PreserveData) {
  if (ARows < 0) WYRaiseRangeError("Row out of range = %u", ARows);
  if (ACols < 0) WYRaiseRangeError("Column out of range = %u", ACols);
  if (ARows == 0 || ACols == 0) {
    FByteSize = 0;
    FRows = ARows;
    FCols = ACols;
    PopulateCahces();
    return true;
  }
  if (ARows == FRows && ACols == FCols) return false;
  const uint64_t count = uint64_t(ARows) * uint64_t(ACols);
  ByteCount(count, 8);
  FRows = ARows;
  FCols = ACols;
  ResizeItems(static_cast<uint32_t>(count), PreserveData);
  return true;
}

Ref<IEnumerator<Ref<IWYRealBuffer>>> TWYRealMatrixBuffer::GetEnumerator() {
  return TBasicListEnumerator<Ref<IWYRealBuffer>>::Create(TCountFunc([this] { return GetCount(); }),
                                                         TGetItemFunc<Ref<IWYRealBuffer>>([this](int32_t AIndex) { return GetRow(AIndex); }));
}

// ---------------------------------------------------------------------------
// TWYRealBufferList

KV_CLASS_IMPL(TWYRealBufferList)

TWYRealBufferList::TWYRealBufferList() : FList(TArrayList<Ref<IWYRealBuffer>>::Create()) {}

TWYRealBufferList::TWYRealBufferList(const Ref<IWYRealBufferArray>& AOther)
    : TWYData(static_cast<IWYData*>(AOther.Get())), FList(TArrayList<Ref<IWYRealBuffer>>::Create()) {
  const int32_t count = AOther->GetCount();
  for (int32_t r = 0; r < count; ++r) FList->Add(AOther->GetItem(r));
}

TWYRealBufferList* TWYRealBufferList::CreateData(const std::vector<Ref<IWYRealBuffer>>& AData) {
  TWYRealBufferList* result = Create();
  for (const Ref<IWYRealBuffer>& row : AData)
    result->FList->Add(Ref<IWYRealBuffer>(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateCopy(row))));
  return result;
}

TWYData* TWYRealBufferList::MakeCopy() {
  return CreateCopy(Ref<IWYRealBufferArray>(static_cast<IWYRealBufferDynamicArray*>(this)));
}

int32_t TWYRealBufferList::GetMaxSize() {
  uint32_t result = 0;
  const int32_t count = FList->GetCount();
  for (int32_t r = 0; r < count; ++r) result = std::max(result, FList->GetItem(r)->GetSize());
  return static_cast<int32_t>(result);
}

void TWYRealBufferList::Assign(const Ref<IWYRealBufferArray>& AOther) {
  if (AOther && AOther->GetInstance() == this) return;
  AssignData(Ref<IWYData>(static_cast<IWYData*>(AOther.Get())));
  FList->Clear();
  const int32_t count = AOther->GetCount();
  for (int32_t r = 0; r < count; ++r) FList->Add(AOther->GetItem(r));
}

bool TWYRealBufferList::IsEqualArray(const Ref<IWYRealBufferArray>& AOther) { return WYIsEqualArray(this, AOther); }

template <class F> void TWYRealBufferList::EachRow(F AOp) {
  const int32_t count = FList->GetCount();
  for (int32_t r = 0; r < count; ++r) AOp(FList->GetItem(r));
}

template <class F> void TWYRealBufferList::WithRows(const Ref<IWYRealBufferArray>& Right, F AOp) {
  const int32_t count = FList->GetCount();
  for (int32_t r = 0; r < count; ++r) AOp(FList->GetItem(r), Right->GetItem(r));
}

void TWYRealBufferList::Add(const Ref<IWYRealBufferArray>& Right) {
  WithRows(Right, [](const Ref<IWYRealBuffer>& a, const Ref<IWYRealBuffer>& b) { a->Add(b); });
}

void TWYRealBufferList::Subtract(const Ref<IWYRealBufferArray>& Right) {
  WithRows(Right, [](const Ref<IWYRealBuffer>& a, const Ref<IWYRealBuffer>& b) { a->Subtract(b); });
}

void TWYRealBufferList::Multiply(const Ref<IWYRealBufferArray>& Right) {
  WithRows(Right, [](const Ref<IWYRealBuffer>& a, const Ref<IWYRealBuffer>& b) { a->Multiply(b); });
}

void TWYRealBufferList::Divide(const Ref<IWYRealBufferArray>& Right) {
  WithRows(Right, [](const Ref<IWYRealBuffer>& a, const Ref<IWYRealBuffer>& b) { a->Divide(b); });
}

void TWYRealBufferList::SetValue(double AValue) {
  EachRow([&](const Ref<IWYRealBuffer>& a) { a->SetValue(AValue); });
}

void TWYRealBufferList::AddValue(double AValue) {
  EachRow([&](const Ref<IWYRealBuffer>& a) { a->AddValue(AValue); });
}

void TWYRealBufferList::SubtractValue(double AValue) {
  EachRow([&](const Ref<IWYRealBuffer>& a) { a->SubtractValue(AValue); });
}

void TWYRealBufferList::MultiplyValue(double AValue) {
  EachRow([&](const Ref<IWYRealBuffer>& a) { a->MultiplyValue(AValue); });
}

void TWYRealBufferList::DivideValue(double AValue) {
  EachRow([&](const Ref<IWYRealBuffer>& a) { a->DivideValue(AValue); });
}

void TWYRealBufferList::Zero() {
  EachRow([](const Ref<IWYRealBuffer>& a) { a->Zero(); });
}

bool TWYRealBufferList::Resize(int32_t ARows, int32_t ACols, bool PreserveData) {
  if (ARows < 0) WYRaiseRangeError("Row out of range = %u", ARows);
  if (ACols < 0) WYRaiseRangeError("Column out of range = %u", ACols);
  bool result = false;
  while (FList->GetCount() > ARows) {
    FList->Delete(FList->GetCount() - 1);
    result = true;
  }
  EachRow([&](const Ref<IWYRealBuffer>& a) { result = a->Resize(uint32_t(ACols), PreserveData) || result; });
  while (FList->GetCount() < ARows) {
    FList->Add(Ref<IWYRealBuffer>(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateSize(uint32_t(ACols)))));
    result = true;
  }
  return result;
}

// ---------------------------------------------------------------------------
// TWYRealMatrix

KV_CLASS_IMPL(TWYRealMatrix)

TWYRealMatrix::TWYRealMatrix(const Ref<IWYRealBufferArray>& AOther)
    : TWYData(static_cast<IWYData*>(AOther.Get())), FInstance(AOther) {}

TWYRealMatrix* TWYRealMatrix::CreateEx(TWYRealMatrix* AOther) {
  Ref<IWYRealBufferArray> inner(static_cast<IWYRealBufferArray*>(static_cast<TWYRealMatrix*>(AOther->MakeCopy())));
  return Create(inner);
}

TWYRealMatrix* TWYRealMatrix::CreateAsArraySize(uint32_t ARows, uint32_t ACols) {
  TWYRealMatrix* result = Create(Ref<IWYRealBufferArray>(static_cast<IWYRealMatrixBuffer*>(TWYRealMatrixBuffer::CreateSize(ARows, ACols))));
  return result;
}

TWYRealMatrix* TWYRealMatrix::CreateAsArrayData(const double* AData, uint32_t ARows, uint32_t ACols) {
  return Create(Ref<IWYRealBufferArray>(static_cast<IWYRealMatrixBuffer*>(TWYRealMatrixBuffer::CreateData(AData, ARows, ACols))));
}

void TWYRealMatrix::Assign(const Ref<IWYRealBufferArray>& AOther) {
  AssignData(Ref<IWYData>(static_cast<IWYData*>(AOther.Get())));
  FInstance->Assign(AOther);
}

bool TWYRealMatrix::IsEqualArray(const Ref<IWYRealBufferArray>& AOther) { return WYIsEqualArray(this, AOther); }

TWYRealBuffer* TWYRealBuffer::CreateBufferArray(const Ref<IWYRealBufferArray>& AOther) {
  const uint64_t count = uint64_t(std::max(AOther->GetMaxSize(), 0)) * uint64_t(std::max(AOther->GetCount(), 0));
  TWYRealBuffer* result = Create(ByteCount(count, 1));
  result->AssignData(Ref<IWYData>(static_cast<IWYData*>(AOther.Get())));
  return result;
}

} // namespace Korvane
