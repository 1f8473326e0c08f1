// The block, integer and complex buffers, the real matrix buffer, the real
// matrix and the real buffer list (the contract is in WYSimpleDataBuffer.h).
#include "WYSimpleDataBuffer.h"

#include "System.SysUtils.h"
#include "WYBasicDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Korvane {

// ===========================================================================
// Block, integer and complex buffers, the real matrix buffer, the real matrix
// and the real buffer list.

void WYRaiseRangeError(const char* AFormat, int64_t AIndex) {
  // The index goes through uint32_t to match the %u in the formats used here, so a negative index
  // is reported wrapped: -1 reads as 4294967295 in the message.
  throw ERangeError(Format(AFormat, {static_cast<uint32_t>(AIndex)}));
}

namespace {

// The smaller of two sizes as a primitive's length.
int CommonLength(uint32_t ASize1, uint32_t ASize2) { return static_cast<int>(std::min(ASize1, ASize2)); }

// Whether every one of ACount items at AData equals AValue (true for none).
template <class T> bool AllEqual(const T* AData, uint32_t ACount, const T& AValue) {
  for (uint32_t i = 0; i < ACount; ++i)
    if (!(AData[i] == AValue)) return false;
  // An empty range ends here too, so IsEqualToValue on an empty buffer is true for whatever value
  // is asked.
  return true;
}

} // namespace

// ---------------------------------------------------------------------------
// TWYBlockBuffer

KV_CLASS_IMPL(TWYBlockBuffer)
WY_TYPED_BUFFER_DATA(TWYBlockBuffer, IWYBlockBuffer, IWYBlockBufferAccess)
Ref<IEnumerator<uint8_t>> TWYBlockBuffer::GetEnumerator() {
  return TBufferEnumerator<uint8_t>::Create(Read(), static_cast<int32_t>(GetSize()));
}

// The uninitialised path is taken only when AData is given, because then the copy below overwrites
// every byte. Without AData nothing would fill the block, so Create(ASize) is used instead.
TWYBlockBuffer* TWYBlockBuffer::CreateData(const void* AData, uint32_t ASize) {
  TWYBlockBuffer* result = AData ? CreateUninitialised(ASize) : Create(ASize);
  if (AData && ASize > 0) std::memcpy(result->FDataPtr, AData, ASize);
  return result;
}

// The size comes first here, while TWYIntegerBuffer::CreateValue takes the value first. Both
// orders compile with plain integers: CreateValue(5, 3) gives five bytes of 3 here and three items
// of 5 there.
TWYBlockBuffer* TWYBlockBuffer::CreateValue(uint32_t ASize, uint8_t AValue) {
  TWYBlockBuffer* result = CreateUninitialised(ASize);
  result->SetValue(AValue);
  return result;
}

// ToArray fills a local vector that lives until CreateData has copied out of it. For an empty list
// it does not matter whether data() is null, since both paths of CreateData then make a buffer of
// size 0.
TWYBlockBuffer* TWYBlockBuffer::CreateArrayList(const Ref<IArrayList<uint8_t>>& AOther) {
  const std::vector<uint8_t> values = AOther->ToArray();
  return CreateData(values.data(), static_cast<uint32_t>(values.size()));
}

// Another block buffer goes to the copying constructor. Any other source must be an IWYDataBuffer,
// and its bytes are copied into a new storage block whatever their item type, so a buffer of 3
// doubles becomes 24 items here.
TWYBlockBuffer* TWYBlockBuffer::CreateUniversal(const Ref<IWYData>& AOther) {
  if (auto* block = AOther ? dynamic_cast<TWYBlockBuffer*>(AOther->GetInstance()) : nullptr) return Create(block);
  Ref<IWYDataBuffer> other = AOther.As<IWYDataBuffer>();
  if (!other) throw EIntfCastError();
  const uint32_t size = other->GetByteSize();
  auto* block = TWYSmartMemoryBuffer::CreateData(other->ByteRead(), size);
  return Create(AOther.Get(), block, size);
}

// Saturates instead of wrapping: 200 + 100 gives 255. Only the common length is combined, and
// items past the end of a shorter Right keep their values. The operand's pointer is taken before
// Modify(), which may move this buffer to a block of its own.
void TWYBlockBuffer::Add(const Ref<IWYBlockBuffer>& Right) {
  const uint8_t* right = Right->Read();
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n > 0) ippsAdd_8u_ISfs(right, Modify(), n, 0);
}

// The primitive takes its first argument from its second, so this is own value minus Right, held
// at 0 from below: 5 - 10 gives 0.
void TWYBlockBuffer::Subtract(const Ref<IWYBlockBuffer>& Right) {
  const uint8_t* right = Right->Read();
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n > 0) ippsSub_8u_ISfs(right, Modify(), n, 0);
}

// Products above 255 are held at 255, so 20 * 20 gives 255 and not the low byte of 400.
void TWYBlockBuffer::Multiply(const Ref<IWYBlockBuffer>& Right) {
  const uint8_t* right = Right->Read();
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n > 0) ippsMul_8u_ISfs(right, Modify(), n, 0);
}

// Works item by item through the Div helper, which therefore decides rounding and the zero
// divisor. The empty case returns before Modify(), so no private copy of a shared block is made
// for nothing.
void TWYBlockBuffer::Divide(const Ref<IWYBlockBuffer>& Right) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n == 0) return;
  const uint8_t* divisor = Right->Read();
  uint8_t* data = Modify();
  for (int i = 0; i < n; ++i) data[i] = Div<uint8_t>(data[i], divisor[i]);
}

// Every item is overwritten, so Write() is enough: the old bytes need not be carried into a fresh
// block as Modify() would do.
void TWYBlockBuffer::SetValue(uint8_t AValue) {
  if (GetSize() > 0) ippsSet_8u(AValue, Write(), static_cast<int>(GetSize()));
}

void TWYBlockBuffer::Append(const Ref<IWYDataBuffer>& AValue) {
  // All bytes of the other buffer, whatever its item size.
  const uint32_t count = AValue->GetByteSize();
  if (count == 0) return;
  // The old size is where the new bytes start, and it must be read before Resize changes it. With
  // count also taken beforehand, appending a buffer to itself copies just its former contents:
  // "ab" becomes "abab".
  const uint32_t size = GetSize();
  // The sum is formed in 64 bits so that ByteCount sees the true total. In 32 bits, 4000000000 +
  // 500000000 would wrap to 205032704 and the copy below would run far past the block.
  Resize(ByteCount(uint64_t(size) + count, 1), true);
  std::memmove(ByteModify() + size, AValue->ByteRead(), count);
}

// Cuts ALength bytes out at AIndex by rebuilding the buffer from its old contents. With 10 bytes,
// AIndex 3 and ALength 4, the new size is 6: bytes 0 to 2 are copied to the front, then the 3
// bytes from offset 7 go to offset 3.
void TWYBlockBuffer::Remove(int32_t AIndex, int32_t ALength) {
  const int64_t size = GetSize();
  Assert(AIndex >= 0, "WYSimpleDataBuffer", 4910);
  // The end is computed in 64 bits, since AIndex + ALength could overflow as int32_t and slip past
  // the comparison.
  Assert(ALength >= 0 && AIndex + int64_t(ALength) <= size, "WYSimpleDataBuffer", 4911);
  // This second buffer on the same block keeps the old bytes alive and the block shared, so
  // Write() below must take a fresh block. That is why memcpy will do and why Resize need not
  // preserve anything.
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

// Unique(true) has to come first: Read() hands out the block as it stands, and a store into a
// shared block would show in every other buffer on it.
void TWYBlockBuffer::SetItem(int32_t Index, uint8_t Value) {
  Unique(true);
  WYCheckedItem(Read(), Index, GetSize()) = Value;
}

// ---------------------------------------------------------------------------
// TWYIntegerBuffer

KV_CLASS_IMPL(TWYIntegerBuffer)
WY_TYPED_BUFFER_DATA(TWYIntegerBuffer, IWYIntegerBuffer, IWYIntegerBufferAccess)
TWYIntegerBuffer* TWYIntegerBuffer::CreateUniversal(const Ref<IWYData>& AOther) { return Create(BufferOf(AOther)); }
Ref<IEnumerator<int32_t>> TWYIntegerBuffer::GetEnumerator() {
  return TBufferEnumerator<int32_t>::Create(Read(), static_cast<int32_t>(GetSize()));
}

TWYIntegerBuffer* TWYIntegerBuffer::CreateValue(int32_t AValue, uint32_t ASize) {
  TWYIntegerBuffer* result = CreateUninitialised(ASize);
  result->SetValue(AValue);
  return result;
}

// ASize counts items, while the copy uses FByteSize, which is four times that: 3 items copy 12
// bytes.
TWYIntegerBuffer* TWYIntegerBuffer::CreateData(const int32_t* AData, uint32_t ASize) {
  TWYIntegerBuffer* result = AData ? CreateUninitialised(ASize) : Create(ASize);
  if (AData && ASize > 0) std::memcpy(result->FDataPtr, AData, result->FByteSize);
  return result;
}

TWYIntegerBuffer* TWYIntegerBuffer::CreateArrayList(const Ref<IArrayList<int32_t>>& AOther) {
  const std::vector<int32_t> values = AOther->ToArray();
  return CreateData(values.data(), static_cast<uint32_t>(values.size()));
}

// Offsets and count are in items when the target is an integer buffer as well, and are turned into
// bytes for the inherited copy: (2, target, 5, 3) becomes byte offsets 8 and 20 and 12 bytes. For
// any other target the three numbers are passed on unscaled.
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

// The shared frame of the two-buffer operations: it settles the common length, leaves before any
// access when that is 0, and gives AOp the operand first and the own data second. Right is read
// before Modify(), so if both use one shared block the operand pointer stays on the old one.
template <class F> void TWYIntegerBuffer::Combine(const Ref<IWYIntegerBuffer>& Right, F AOp) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n == 0) return;
  const int32_t* right = Right->Read();
  int32_t* data = Modify();
  AOp(right, data, n);
}

// Scale factor 0 leaves the sum undivided, and the primitive saturates: 2147483647 + 1 stays
// 2147483647.
void TWYIntegerBuffer::Add(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsAdd_32s_ISfs(r, d, n, 0); });
}

// The result is d - r, the own item minus the operand's, saturated at both ends of the int32_t
// range.
void TWYIntegerBuffer::Subtract(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsSub_32s_ISfs(r, d, n, 0); });
}

void TWYIntegerBuffer::Multiply(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsMul_32s_ISfs(r, d, n, 0); });
}

// The quotient d / r comes from the primitive, not from the Div helper used by DivideValue. A
// change to Div's rounding or zero handling therefore does not reach this method.
void TWYIntegerBuffer::Divide(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) { ippsDiv_32s_ISfs(r, d, n, 0); });
}

void TWYIntegerBuffer::ModBuffer(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = Mod(d[i], r[i]);
  });
}

// The bitwise primitives exist for unsigned items only. The casts change the type and not the
// bits, so negative items combine in two's complement as expected: -1 AND 6 gives 6.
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

// The count is reduced to 0..31, since a shift by 32 or more is undefined in C++: 33 shifts by 1,
// and -1 shifts by 31. Shifting as uint32_t lets bits move through the sign position without
// signed overflow.
void TWYIntegerBuffer::LShift(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) << (r[i] & 31));
  });
}

// A logical shift: zeros come in at the top because the item is shifted as unsigned, so -8 by 1
// gives 2147483644. RShiftValue shifts arithmetically and gives -4 for the same numbers, so the
// two are not interchangeable for negative items.
void TWYIntegerBuffer::RShift(const Ref<IWYIntegerBuffer>& Right) {
  Combine(Right, [](const int32_t* r, int32_t* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) >> (r[i] & 31));
  });
}

void TWYIntegerBuffer::SetValue(int32_t AValue) {
  if (GetSize() > 0) ippsSet_32s(AValue, Write(), static_cast<int>(GetSize()));
}

// Adding 0 returns before Modify(), which saves copying a shared block only to leave its values as
// they were. The tests for neutral values in the methods below serve the same end.
void TWYIntegerBuffer::AddValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0) ippsAddC_32s_ISfs(AValue, Modify(), static_cast<int>(GetSize()), 0);
}

void TWYIntegerBuffer::SubtractValue(int32_t AValue) {
  if (GetSize() > 0) ippsSubC_32s_ISfs(AValue, Modify(), static_cast<int>(GetSize()), 0);
}

void TWYIntegerBuffer::MultiplyValue(int32_t AValue) {
  if (AValue != 1 && GetSize() > 0) ippsMulC_32s_ISfs(AValue, Modify(), static_cast<int>(GetSize()), 0);
}

// A divisor of 0 leaves the buffer unchanged, just as 1 does; nothing is raised.
void TWYIntegerBuffer::DivideValue(int32_t AValue) {
  if (AValue == 0 || AValue == 1 || GetSize() == 0) return;
  const uint32_t n = GetSize();
  // With no other owner the quotients can overwrite their sources, so the plain Read() pointer is
  // written through. On a shared block that would change the other buffers as well.
  if (SoleOwner()) {
    int32_t* data = Read();
    for (uint32_t i = 0; i < n; ++i) data[i] = Div(data[i], AValue);
    return;
  }
  // Shared: the quotients go into a fresh block, read from the old one.
  Ref<TWYIntegerBuffer> old = CreateEx(this);
  // old must exist before Write() is called: it keeps the source block alive and readable while
  // this buffer moves to a new one. Compared with Modify(), this saves copying values that are
  // replaced at once.
  const int32_t* source = old->Read();
  int32_t* target = Write();
  for (uint32_t i = 0; i < n; ++i) target[i] = Div(source[i], AValue);
}

// Unlike DivideValue there is no shortcut for 0 here; the divisor reaches the Mod helper for each
// item, and Mod settles what happens.
void TWYIntegerBuffer::ModValue(int32_t AValue) {
  const uint32_t n = GetSize();
  if (n == 0) return;
  int32_t* data = Modify();
  for (uint32_t i = 0; i < n; ++i) data[i] = Mod(data[i], AValue);
}

// -1 has all 32 bits set and so is the neutral value for AND, as 0 is for OR and XOR below.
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

// The count goes to the primitive as given, without the reduction to 0..31 that LShift applies to
// its counts.
void TWYIntegerBuffer::LShiftValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0) ippsLShiftC_32s_I(AValue, Modify(), static_cast<int>(GetSize()));
}

// The signed primitive copies the sign bit in from the top, so negative items stay negative: -8 by
// 2 gives -2.
void TWYIntegerBuffer::RShiftValue(int32_t AValue) {
  if (AValue != 0 && GetSize() > 0) ippsRShiftC_32s_I(AValue, Modify(), static_cast<int>(GetSize()));
}

void TWYIntegerBuffer::Zero() {
  if (GetSize() > 0) ippsZero_32s(Write(), static_cast<int>(GetSize()));
}

// Sums the products over the common length and saturates the result to int32_t: {100000} with
// {100000} gives 2147483647, not 10000000000. Without common items the result is 0.
int32_t TWYIntegerBuffer::Dot(const Ref<IWYIntegerBuffer>& Right) {
  const int n = CommonLength(GetSize(), Right->GetSize());
  int32_t result = 0;
  if (n > 0) ippsDotProd_32s_Sfs(Read(), Right->Read(), n, &result, 0);
  return result;
}

bool TWYIntegerBuffer::IsEqualToValue(int32_t AValue) { return AllEqual(Read(), GetSize(), AValue); }

// An empty buffer answers 0, which cannot be told from a real minimum of 0; a caller that cares
// has to ask GetSize first. GetMaxValue does the same.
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
WY_TYPED_BUFFER_DATA(TWYComplexBuffer, IWYComplexBuffer, IWYComplexBufferAccess)
TWYComplexBuffer* TWYComplexBuffer::CreateUniversal(const Ref<IWYData>& AOther) { return Create(BufferOf(AOther)); }
Ref<IEnumerator<TComplex>> TWYComplexBuffer::GetEnumerator() {
  // The cast relies on TComplex and Ipp64fc having one layout, two doubles with the real part
  // first. The memcpy in CreateData and the casts in WYComplexNormalizeFrom rest on it too, so a
  // field added to TComplex would break all three.
  return TBufferEnumerator<TComplex>::Create(reinterpret_cast<TComplex*>(FDataPtr), static_cast<int32_t>(GetSize()));
}

namespace {
Ipp64fc ToIpp(const TComplex& AValue) { return Ipp64fc{AValue.Re, AValue.Im}; }
// Every type other than ttGreaterThan is treated as less-than, so a new threshold type would need
// its own case here.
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

// The result is as long as the longer input, and the missing part counts as 0: real {1, 2, 3} with
// imaginary {4} gives 1+4i, 2+0i, 3+0i. SetBuffer differs and cuts to the shorter input.
TWYComplexBuffer* TWYComplexBuffer::CreateBuffers(const Ref<IWYRealBuffer>& AReal, const Ref<IWYRealBuffer>& AImaginary) {
  const uint32_t realSize = AReal->GetSize(), imagSize = AImaginary->GetSize();
  const uint32_t n = std::min(realSize, imagSize);
  TWYComplexBuffer* result = CreateUninitialised(std::max(realSize, imagSize));  // every value set below
  // The block was just made and belongs to result alone, so it can be filled through Read().
  Ipp64fc* data = result->Read();
  const double* re = AReal->Read();
  const double* im = AImaginary->Read();
  if (n > 0) ippsRealToCplx_64f(re, im, data, static_cast<int>(n));
  // At most one of the two tail loops runs, because n equals the smaller size. Together with the
  // primitive above they set every item, which the uninitialised block requires.
  for (uint32_t i = n; i < realSize; ++i) data[i] = {re[i], 0.0};
  for (uint32_t i = n; i < imagSize; ++i) data[i] = {0.0, im[i]};
  return result;
}

// Wraps the two objects in references for CreateBuffers. Both must be given, since CreateBuffers
// asks each for its size.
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

// For primitives that combine the own values with Right: Modify() carries the old values over when
// the block was shared. Items past the common length are not touched by the primitive.
template <class F> void TWYComplexBuffer::InPlace(const Ref<IWYComplexBuffer>& Right, F APrimitive) {
  const Ipp64fc* right = Right->Read();
  const int n = CommonLength(GetSize(), Right->GetSize());
  if (n > 0) APrimitive(right, Modify(), n);
}

// For primitives that replace the own values by ones computed from Src. Write() may bring a fresh
// block without the old contents, so a primitive that refuses its arguments would leave undefined
// items; NormalizeFrom and ThresholdFrom test for that before they call this.
template <class F> void TWYComplexBuffer::From(const Ref<IWYComplexBuffer>& Src, F APrimitive) {
  const Ipp64fc* source = Src->Read();
  const int n = CommonLength(GetSize(), Src->GetSize());
  if (n > 0) APrimitive(source, Write(), n);
}

// When ASource is this very object, a second buffer is put on the block. The block then counts as
// shared, so the caller's Write() moves to a fresh one and the source pointer stays valid. The
// caller must hold the result until its primitive is done; null means no such care is needed.
Ref<IWYComplexBuffer> TWYComplexBuffer::KeepIfSource(const Ref<IWYComplexBuffer>& ASource) {
  if (!ASource || ASource->GetInstance() != this) return nullptr;
  return Ref<IWYComplexBuffer>(static_cast<IWYComplexBuffer*>(CreateEx(this)));
}

// Makes a real buffer of the same length and lets AFill compute it from the complex items. AFill
// must write all n values because the new block is uninitialised; an empty buffer gives an empty
// result.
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

// Angles are in radians, from -pi to pi.
Ref<IWYRealBuffer> TWYComplexBuffer::Phase() {
  return ToReal([](const Ipp64fc* s, double* d, int n) { ippsPhase_64fc(s, d, n); });
}

Ref<IWYRealBuffer> TWYComplexBuffer::Magnitude() {
  return ToReal([](const Ipp64fc* s, double* d, int n) { ippsMagnitude_64fc(s, d, n); });
}

// The squared magnitude, re * re + im * im: 3+4i gives 25 here and 5 from Magnitude.
Ref<IWYRealBuffer> TWYComplexBuffer::PowerSpectrum() {
  return ToReal([](const Ipp64fc* s, double* d, int n) { ippsPowerSpectr_64fc(s, d, n); });
}

void TWYComplexBuffer::Add(const Ref<IWYComplexBuffer>& Right) { InPlace(Right, ippsAdd_64fc_I); }

// Own value minus Right: the primitive subtracts its first argument from its second. Divide
// follows the same order, own value over Right.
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

// The primitive refuses a zero divisor. Since Modify() has carried the old values over, they
// simply remain, so no test is needed here as it is in NormalizeFrom.
void TWYComplexBuffer::DivideValue(double AReal, double AImag) {
  if (GetSize() > 0) ippsDivC_64fc_I(Ipp64fc{AReal, AImag}, Modify(), static_cast<int>(GetSize()));
}

// The buffer takes the length of the shorter input: 3 real and 1 imaginary values leave one item.
// The size is set before Write(), and nothing is preserved because every item is replaced.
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
  // Each item becomes (s - Offset) / Factor: 5+3i with offset 1+1i and factor 2 gives 2+1i.
  From(Src, [&](const Ipp64fc* s, Ipp64fc* d, int n) { ippsNormalize_64fc(s, d, n, ToIpp(Offset), Factor); });
}

void TWYComplexBuffer::Normalize(const TComplex& Offset, double Factor) {
  // The temporary shares the block, so the write access below takes a fresh
  // one and the primitive reads the old.
  Ref<IWYComplexBuffer> old(static_cast<IWYComplexBuffer*>(CreateEx(this)));
  NormalizeFrom(old, Offset, Factor);
}

// Neither side is conjugated, so the product of {i} with itself is -1 and not 1. Callers who want
// an energy need the conjugate or PowerSpectrum.
TComplex TWYComplexBuffer::Dot(const Ref<IWYComplexBuffer>& Src) {
  const int n = CommonLength(GetSize(), Src->GetSize());
  Ipp64fc result{0.0, 0.0};
  if (n > 0) ippsDotProd_64fc(Src->Read(), Read(), n, &result);
  return TComplex{result.re, result.im};
}

// The comparison is on the magnitude, and a replaced item keeps its phase. With less-than and
// level 10, 3+4i (magnitude 5) becomes 6+8i; with greater-than and level 2.5 it becomes 1.5+2i.
void TWYComplexBuffer::Threshold(double AThreshold, TWYThresholdType AType) {
  if (GetSize() > 0) ippsThreshold_64fc_I(Modify(), static_cast<int>(GetSize()), AThreshold, CmpOpOf(AType));
}

void TWYComplexBuffer::ThresholdFrom(const Ref<IWYComplexBuffer>& Src, double AThreshold, TWYThresholdType AType) {
  // The primitive refuses a negative level and writes nothing (see NormalizeFrom).
  if (AThreshold < 0.0) return;
  From(Src, [&](const Ipp64fc* s, Ipp64fc* d, int n) { ippsThreshold_64fc(s, d, n, AThreshold, CmpOpOf(AType)); });
}

// The complex square, not the squared magnitude: 1+2i becomes -3+4i.
void TWYComplexBuffer::Sqr() {
  if (GetSize() > 0) ippsSqr_64fc_I(Modify(), static_cast<int>(GetSize()));
}

void TWYComplexBuffer::SqrFrom(const Ref<IWYComplexBuffer>& Src) { From(Src, ippsSqr_64fc); }

void TWYComplexBuffer::Sqrt() {
  if (GetSize() > 0) ippsSqrt_64fc_I(Modify(), static_cast<int>(GetSize()));
}

TComplex TWYComplexBuffer::Mean() {
  const uint32_t n = GetSize();
  // Returns zero for an empty buffer, which also keeps the division by n below from being 0 / 0.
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

// This buffer's size sets how many lags are computed, starting at lag 0, and also caps how many
// source items take part. An empty source gives all zeros.
void TWYComplexBuffer::AutoCorr(const Ref<IWYComplexBuffer>& Src, TWYAutoCorrType AType) {
  const int size = static_cast<int>(GetSize());
  if (size == 0) return;
  // Must come before Write() and live to the end of the method: if Src is this buffer, it keeps
  // the input block from being overwritten by the results.
  Ref<IWYComplexBuffer> keep = KeepIfSource(Src);
  const Ipp64fc* source = Src->Read();
  const int n = CommonLength(GetSize(), Src->GetSize());
  if (n == 0) return Zero();
  Ipp64fc* target = Write();
  // The types differ in the divisor: none, the length n, or n minus the lag. For the source {1, 1,
  // 1} and three lags, normal gives 3, 2, 1, biased gives 1, 2/3, 1/3 and unbiased gives 1, 1, 1.
  switch (AType) {
  case actNormal: ippsAutoCorr_64fc(source, n, target, size); break;
  case actBiased: ippsAutoCorr_NormA_64fc(source, n, target, size); break;
  case actUnbiased: ippsAutoCorr_NormB_64fc(source, n, target, size); break;
  }
}

// Item i receives the correlation at lag LoLag + i, so a buffer of 5 with LoLag -2 covers lags -2
// to 2. Unlike AutoCorr, both sources are used at full length.
void TWYComplexBuffer::CrossCorr(const Ref<IWYComplexBuffer>& Src1, const Ref<IWYComplexBuffer>& Src2, int32_t LoLag) {
  const int size = static_cast<int>(GetSize());
  if (size == 0) return;
  if (Src1->GetSize() == 0 || Src2->GetSize() == 0) return Zero();
  // Either source, or both, may be this buffer. The kept references and the pointers read below
  // must be in place before Write() is evaluated for the output.
  Ref<IWYComplexBuffer> keep1 = KeepIfSource(Src1);
  Ref<IWYComplexBuffer> keep2 = KeepIfSource(Src2);
  const Ipp64fc* a = Src1->Read();
  const Ipp64fc* b = Src2->Read();
  ippsCrossCorr_64fc(a, static_cast<int>(Src1->GetSize()), b, static_cast<int>(Src2->GetSize()), Write(), size, LoLag);
}

bool TWYComplexBuffer::IsEqualToValue(const TComplex& AValue) {
  const uint32_t n = GetSize();
  const Ipp64fc* data = Read();
  // The parts are compared exactly, without tolerance: -0.0 equals 0.0, and a NaN equals nothing,
  // itself included.
  for (uint32_t i = 0; i < n; ++i)
    if (data[i].re != AValue.Re || data[i].im != AValue.Im) return false;
  return true;
}

// The raw-array form of NormalizeFrom. The caller answers for both arrays holding ACount items and
// for AOffset being given. A zero divisor is refused by the primitive, which leaves ADestination
// as it was.
void WYComplexNormalizeFrom(const TComplex* ASource, TComplex* ADestination, int32_t ACount, const TComplex* AOffset,
                            double ADivisor) {
  ippsNormalize_64fc(reinterpret_cast<const Ipp64fc*>(ASource), reinterpret_cast<Ipp64fc*>(ADestination), ACount,
                     ToIpp(*AOffset), ADivisor);
}

// ---------------------------------------------------------------------------
// Row arrays

bool WYIsEqualArray(IWYRealBufferArray* ALeft, const Ref<IWYRealBufferArray>& ARight) {
  const int32_t count = ALeft->GetCount();
  // A missing right side or another row count settles the answer before any row is fetched.
  if (!ARight || ARight->GetCount() != count) return false;
  for (int32_t r = 0; r < count; ++r) {
    // The reference keeps the row alive during the comparison, because an array such as the matrix
    // buffer may build a row only when asked for it.
    Ref<IWYRealBuffer> right = ARight->GetItem(r);
    if (!ALeft->GetItem(r)->IsEqual(Ref<IWYDataBuffer>(static_cast<IWYDataBuffer*>(right.Get())))) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TWYRealMatrixBufferAccess, TWYRealMatrixBuffer

KV_CLASS_IMPL(TWYRealMatrixBufferAccess)

int32_t TWYRealMatrixBufferAccess::GetCols() { return static_cast<TWYRealMatrixBuffer*>(FOwner)->GetCols(); }

// The cast is unchecked: an access object of this class must be made for a TWYRealMatrixBuffer, as
// TWYRealMatrixBuffer::Data does.
int32_t TWYRealMatrixBufferAccess::GetRows() { return static_cast<TWYRealMatrixBuffer*>(FOwner)->GetRows(); }

KV_CLASS_IMPL(TWYRealMatrixBuffer)

TWYRealMatrixBuffer* TWYRealMatrixBuffer::CreateSize(uint32_t ARows, uint32_t ACols) { return Create(ARows, ACols); }
TWYRealMatrixBuffer* TWYRealMatrixBuffer::CreateUninitialised(uint32_t ARows, uint32_t ACols) {
  return Create(TWYUninitialised{}, ARows, ACols);
}
TWYRealMatrixBuffer* TWYRealMatrixBuffer::CreateEx(TWYRealMatrixBuffer* AOther) { return Create(AOther); }

// The cell count is multiplied in 64 bits before ByteCount turns it into bytes. In 32 bits, 65536
// by 65536 would wrap to 0 and give an empty block with a large shape.
TWYRealMatrixBuffer::TWYRealMatrixBuffer(uint32_t ARows, uint32_t ACols)
    : TWYMemoryBuffer(ByteCount(uint64_t(ARows) * ACols, 8)), FCols(static_cast<int32_t>(ACols)),
      FRows(static_cast<int32_t>(ARows)) {}

TWYRealMatrixBuffer::TWYRealMatrixBuffer(TWYUninitialised ATag, uint32_t ARows, uint32_t ACols)
    : TWYMemoryBuffer(ATag, ByteCount(uint64_t(ARows) * ACols, 8)), FCols(static_cast<int32_t>(ACols)),
      FRows(static_cast<int32_t>(ARows)) {}

TWYRealMatrixBuffer::TWYRealMatrixBuffer(TWYRealMatrixBuffer* AOther)
    : TWYMemoryBuffer(static_cast<TWYGenericBuffer*>(AOther)), FCols(AOther->FCols), FRows(AOther->FRows) {}

// AData holds the rows one after another, ACols doubles each, which is the layout GetItem and
// SetRow index into.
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

// Accepts only a real matrix buffer; null or any other implementation of the interface raises
// EIntfCastError.
TWYRealMatrixBuffer* TWYRealMatrixBuffer::CreateCopy(const Ref<IWYRealMatrixBuffer>& AOther) {
  auto* other = AOther ? dynamic_cast<TWYRealMatrixBuffer*>(AOther->GetInstance()) : nullptr;
  if (!other) throw EIntfCastError();
  return Create(other);
}

// Tries the closest match first: a matrix buffer is copied with its shape, a row array is copied
// row by row, and any other buffer is viewed as a single row of doubles.
TWYRealMatrixBuffer* TWYRealMatrixBuffer::CreateUniversal(const Ref<IWYData>& AOther) {
  if (!AOther) throw EIntfCastError();
  if (auto* matrix = dynamic_cast<TWYRealMatrixBuffer*>(AOther->GetInstance())) return Create(matrix);
  if (Ref<IWYRealBufferArray> rows = AOther.Query<IWYRealBufferArray>()) {
    const int32_t count = rows->GetCount();
    // As wide as the longest row, so SetRow below never has to cut one.
    TWYRealMatrixBuffer* result = Create(uint32_t(count), uint32_t(rows->GetMaxSize()));
    for (int32_t r = 0; r < count; ++r) result->SetRow(r, rows->GetItem(r));
    return result;
  }
  TWYGenericBuffer* buffer = BufferOf(AOther);
  // Whole doubles only: 20 bytes give 2 columns. Rounding down also keeps the shape within the
  // storage block that the new matrix takes over from the buffer.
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

// Puts a matrix shape on AOther's own storage block without copying the values. Nothing here
// compares ARows * ACols with the block's size, so the caller must pass a shape that fits, as
// CreateUniversal does.
TWYRealMatrixBuffer::TWYRealMatrixBuffer(TWYGenericBuffer* AOther, uint32_t ARows, uint32_t ACols)
    : TWYMemoryBuffer(static_cast<IWYData*>(static_cast<TWYData*>(AOther)), MemoryBlockOf(AOther),
                      ByteCount(uint64_t(ARows) * ACols, 8)),
      FCols(static_cast<int32_t>(ACols)), FRows(static_cast<int32_t>(ARows)) {}

Ref<IWYRealMatrixBufferAccess> TWYRealMatrixBuffer::Data(TBufferAccessModes AMode) {
  return WYMakeTypedAccess<IWYRealMatrixBufferAccess, TWYRealMatrixBuffer, TWYRealMatrixBufferAccess>(this, AMode);
}

// The other buffer must be a matrix too: a plain real buffer with identical bytes does not compare
// equal.
bool TWYRealMatrixBuffer::IsEqual(const Ref<IWYDataBuffer>& AOther) {
  return ObjectAs<TWYRealMatrixBuffer>(AOther) && inherited::IsEqual(AOther);
}

// The inherited call goes first because the fallback shape is worked out from the new FByteSize:
// 48 bytes from a buffer that is no matrix become 1 row of 6 columns.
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

// The column is tested before the row, so when both are out of range the error names the column.
double TWYRealMatrixBuffer::GetItem(int32_t ARow, int32_t ACol) {
  if (ACol < 0 || ACol >= FCols) WYRaiseRangeError("Column out of range = %u", ACol);
  CheckRow(ARow);
  // Rows lie one after another: in a matrix of 4 columns, row 2, column 1 is item 2 * 4 + 1 = 9.
  // The 64-bit product keeps large matrices from overflowing int32_t.
  return Read()[int64_t(ARow) * FCols + ACol];
}

void TWYRealMatrixBuffer::SetItem(int32_t ARow, int32_t ACol, double AValue) {
  // Detaches from a shared block before the store through Read() below. It runs ahead of the range
  // checks, so a refused index changes no cell but may already have given the matrix its own
  // block.
  Unique(true);
  if (ACol < 0 || ACol >= FCols) WYRaiseRangeError("Column out of range = %u", ACol);
  CheckRow(ARow);
  Read()[int64_t(ARow) * FCols + ACol] = AValue;
}

// The row is a buffer of its own made from the matrix's values. Changing it does not change the
// matrix; SetRow writes it back.
Ref<IWYRealBuffer> TWYRealMatrixBuffer::GetRow(int32_t ARow) {
  CheckRow(ARow);
  return Ref<IWYRealBuffer>(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateData(Read() + int64_t(ARow) * FCols, FCols)));
}

// A longer row is cut at FCols, and a shorter one leaves the remaining cells of the row as they
// were.
void TWYRealMatrixBuffer::SetRow(int32_t ARow, const Ref<IWYRealBuffer>& AValue) {
  CheckRow(ARow);
  const uint32_t n = std::min<uint32_t>(AValue->GetSize(), uint32_t(FCols));
  double* row = Modify() + int64_t(ARow) * FCols;
  if (n > 0) std::memmove(row, AValue->Read(), n * sizeof(double));
}

void TWYRealMatrixBuffer::Assign(const Ref<IWYRealBufferArray>& AOther) {
  AssignData(Ref<IWYData>(static_cast<IWYData*>(AOther.Get())));
  const int32_t count = AOther->GetCount();
  // The shape must be set before the rows are stored, because SetRow checks the row number against
  // FRows and cuts at FCols.
  Resize(count, AOther->GetMaxSize(), false);
  for (int32_t r = 0; r < count; ++r) SetRow(r, AOther->GetItem(r));
}

bool TWYRealMatrixBuffer::IsEqualArray(const Ref<IWYRealBufferArray>& AOther) { return WYIsEqualArray(this, AOther); }

// Applies AOp to the part both sides have: rows beyond the shorter count and cells beyond a
// shorter row stay as they are. The block is detached once, before the loop, and only if there is
// something to combine.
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

// Division by 0 leaves the matrix unchanged, like division by 1.
void TWYRealMatrixBuffer::DivideValue(double AValue) {
  if (AValue != 0.0 && AValue != 1.0 && GetSize() > 0) ippsDivC_64f_I(AValue, Modify(), static_cast<int>(GetSize()));
}

void TWYRealMatrixBuffer::Zero() {
  if (GetSize() > 0) ippsZero_64f(Write(), static_cast<int>(GetSize()));
}

// Returns false only when the shape is already the requested one and not empty. Preserving follows
// the linear order of the items, not rows and columns: going from 3 by 4 to 2 by 6 keeps all 12
// values, but the one at row 1, column 0 is then at row 0, column 4.
bool TWYRealMatrixBuffer::Resize(int32_t ARows, int32_t ACols, bool PreserveData) {
  if (ARows < 0) WYRaiseRangeError("Row out of range = %u", ARows);
  if (ACols < 0) WYRaiseRangeError("Column out of range = %u", ACols);
  if (ARows == 0 || ACols == 0) {
    // An empty matrix still remembers both dimensions, so 0 by 5 reports 5 columns. This path
    // never reaches ResizeItems, so it sets the byte size and refreshes the cached values itself.
    FByteSize = 0;
    FRows = ARows;
    FCols = ACols;
    PopulateCahces();
    return true;
  }
  if (ARows == FRows && ACols == FCols) return false;
  const uint64_t count = uint64_t(ARows) * uint64_t(ACols);
  // The result is dropped; the call is there to refuse a size that cannot be expressed, before the
  // shape is changed and before count is narrowed to 32 bits below.
  ByteCount(count, 8);
  // The new shape is seen by the change subscribers; a block the heap
  // refuses puts the old one back, so the shape never claims more cells
  // than the storage has.
  const int32_t rows = std::exchange(FRows, ARows), cols = std::exchange(FCols, ACols);
  try {
    ResizeItems(static_cast<uint32_t>(count), PreserveData);
  } catch (...) {
    FRows = rows;
    FCols = cols;
    throw;
  }
  return true;
}

Ref<IEnumerator<Ref<IWYRealBuffer>>> TWYRealMatrixBuffer::GetEnumerator() {
  // Both functions hold a bare pointer to this matrix, so it must outlive the enumerator. The row
  // count is asked for when needed, not fixed at the start.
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
  // The rows are added just as AOther hands them out, without a copy; CreateData and MakeCopy make
  // new row buffers instead.
  for (int32_t r = 0; r < count; ++r) FList->Add(AOther->GetItem(r));
}

TWYRealBufferList* TWYRealBufferList::CreateData(const std::vector<Ref<IWYRealBuffer>>& AData) {
  TWYRealBufferList* result = Create();
  for (const Ref<IWYRealBuffer>& row : AData)
    result->FList->Add(Ref<IWYRealBuffer>(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateCopy(row))));
  return result;
}

TWYData* TWYRealBufferList::MakeCopy() {
  // Rows of its own over the same blocks, so a write through either list
  // copies the row first and never shows in the other.
  TWYRealBufferList* result = CreateData(FList->ToArray());
  // CreateData fills in the rows only; this brings over what the TWYData base carries.
  result->AssignData(static_cast<TWYData*>(this));
  return result;
}

// The length of the longest row, 0 for a list without rows. Rows may differ in length, so this is
// not the length of each.
int32_t TWYRealBufferList::GetMaxSize() {
  uint32_t result = 0;
  const int32_t count = FList->GetCount();
  for (int32_t r = 0; r < count; ++r) result = std::max(result, FList->GetItem(r)->GetSize());
  return static_cast<int32_t>(result);
}

void TWYRealBufferList::Assign(const Ref<IWYRealBufferArray>& AOther) {
  // Assigning a list to itself must stop here, as the Clear below would empty the source before
  // its rows are read.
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

// Pairs rows by index over this list's count. Right must have a row for every one of them, and
// further rows of Right are ignored; the matrix buffer's CombineRows stops at the shorter side
// instead.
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

// Surplus rows go first, from the end, then the remaining ones are resized, and missing rows are
// added last at the right width. So no row is resized only to be deleted, and no new row is
// resized again. The result tells whether anything changed.
bool TWYRealBufferList::Resize(int32_t ARows, int32_t ACols, bool PreserveData) {
  if (ARows < 0) WYRaiseRangeError("Row out of range = %u", ARows);
  if (ACols < 0) WYRaiseRangeError("Column out of range = %u", ACols);
  bool result = false;
  while (FList->GetCount() > ARows) {
    FList->Delete(FList->GetCount() - 1);
    result = true;
  }
  // The Resize call stands to the left of the || on purpose: with result first, short-circuiting
  // would skip every row after the first change.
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

// The new matrix wraps the copy instead of taking over its inner array, so calls pass through two
// layers. The cast requires that MakeCopy returns a TWYRealMatrix.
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

// The wrapped array is kept and takes the new contents itself, so anyone else holding that same
// array sees them as well.
void TWYRealMatrix::Assign(const Ref<IWYRealBufferArray>& AOther) {
  AssignData(Ref<IWYData>(static_cast<IWYData*>(AOther.Get())));
  FInstance->Assign(AOther);
}

bool TWYRealMatrix::IsEqualArray(const Ref<IWYRealBufferArray>& AOther) { return WYIsEqualArray(this, AOther); }

TWYRealBuffer* TWYRealBuffer::CreateBufferArray(const Ref<IWYRealBufferArray>& AOther) {
  // Sized as a full rectangle: 3 rows with a longest row of 4 give 12 items. Negative counts are
  // taken as 0, and the product is formed in 64 bits; ByteCount with item size 1 brings it back to
  // a 32-bit item count.
  const uint64_t count = uint64_t(std::max(AOther->GetMaxSize(), 0)) * uint64_t(std::max(AOther->GetCount(), 0));
  TWYRealBuffer* result = Create(ByteCount(count, 1));
  result->AssignData(Ref<IWYData>(static_cast<IWYData*>(AOther.Get())));
  return result;
}

} // namespace Korvane
