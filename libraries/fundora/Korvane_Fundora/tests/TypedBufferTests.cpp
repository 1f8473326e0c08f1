// The block and integer buffers: operations against numpy results
// (fixtures/typed_buffers.txt), copy on write, element checks, stored form.
#include "BufferTestSupport.h"
#include "TypedBufferTestSupport.h"

namespace Korvane::FundoraTest {
namespace {

// ---------------------------------------------------------------------------
// Block buffer

Ref<IWYBlockBuffer> BlockBytes(const std::vector<uint8_t>& AValues) {
  // The tests mostly pass a temporary vector that is gone once this returns, so they rely on the
  // buffer holding its own bytes rather than a pointer into AValues.
  return Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateData(AValues.data(), uint32_t(AValues.size())));
}

// An empty buffer gives a null Read(), which Items never dereferences: a count of 0 yields an
// empty vector.
std::vector<uint8_t> BytesOf(const Ref<IWYBlockBuffer>& ABuffer) { return Items(ABuffer->Read(), ABuffer->GetSize()); }

class BlockBufferTest : public BufferTest {};

TEST_F(BlockBufferTest, ArithmeticAgainstNumpy) {
  struct Case {
    const char* Name;
    // The result is left in the object the method is called on, and the argument is only the
    // second operand. That is why both operands are compared after each call.
    void (IWYBlockBuffer::*Op)(const Ref<IWYBlockBuffer>&);
  };
  for (const Case& c : {Case{"byte_add", &IWYBlockBuffer::Add}, Case{"byte_sub", &IWYBlockBuffer::Subtract},
                        Case{"byte_mul", &IWYBlockBuffer::Multiply}, Case{"byte_div", &IWYBlockBuffer::Divide}}) {
    // Built anew for each operation, since the previous one has overwritten its left operand with
    // the result.
    Ref<IWYBlockBuffer> a = BlockBytes(TypedFixture<uint8_t>("byte_a"));
    Ref<IWYBlockBuffer> b = BlockBytes(TypedFixture<uint8_t>("byte_b"));
    ((*a).*c.Op)(b);
    EXPECT_EQ(BytesOf(a), TypedFixture<uint8_t>(c.Name)) << c.Name;
    EXPECT_EQ(BytesOf(b), TypedFixture<uint8_t>("byte_b")) << c.Name;
  }
}

TEST_F(BlockBufferTest, SaturationAndDivision) {
  Ref<IWYBlockBuffer> a = BlockBytes({200, 10, 5});
  // 200 + 100 is 300 and stops at 255 instead of wrapping to 44. The operand has only two bytes,
  // so the third byte of the target, 5, has no partner and stays as it is.
  a->Add(BlockBytes({100, 10}));
  EXPECT_EQ(BytesOf(a), (std::vector<uint8_t>{255, 20, 5}));
  a = BlockBytes({50, 20, 5});
  // 50 - 100 would be negative and stops at 0, while 20 - 10 gives 10.
  a->Subtract(BlockBytes({100, 10}));
  EXPECT_EQ(BytesOf(a), (std::vector<uint8_t>{0, 10, 5}));
  a = BlockBytes({7, 9});
  // The quotients are cut, not rounded: 7 / 2 gives 3 and 9 / 4 gives 2.
  a->Divide(BlockBytes({2, 4}));
  EXPECT_EQ(BytesOf(a), (std::vector<uint8_t>{3, 2}));
  // A zero divisor raises at that byte; the bytes before it are divided.
  a = BlockBytes({8, 9, 10});
  EXPECT_THROW(a->Divide(BlockBytes({2, 0, 1})), EDivByZero);
  EXPECT_EQ(BytesOf(a), (std::vector<uint8_t>{4, 9, 10}));
}

TEST_F(BlockBufferTest, ConstructorsFillAndShare) {
  Ref<IWYBlockBuffer> empty = Intf<IWYBlockBuffer>(TWYBlockBuffer::Create());
  EXPECT_EQ(empty->GetSize(), 0u);
  EXPECT_EQ(empty->Read(), nullptr);
  // With no bytes to differ, an empty buffer counts as equal to whatever value is asked for.
  EXPECT_TRUE(empty->IsEqualToValue(17));
  EXPECT_EQ(Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateSize(0))->Read(), nullptr);

  // The block buffer takes the count first and the fill value second.
  // TWYIntegerBuffer::CreateValue takes them the other way round, and both orders compile, so
  // check which class is meant before copying such a call.
  Ref<IWYBlockBuffer> filled = Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateValue(5, 0xAB));
  EXPECT_TRUE(filled->IsEqualToValue(0xAB));
  EXPECT_FALSE(filled->IsEqualToValue(0xAC));
  EXPECT_EQ(BytesOf(Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateArray({1, 2, 3}))), (std::vector<uint8_t>{1, 2, 3}));
  Ref<IArrayList<uint8_t>> list = TArrayList<uint8_t>::CreateArray({4, 5});
  EXPECT_EQ(BytesOf(Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateArrayList(list))), (std::vector<uint8_t>{4, 5}));

  // From a block buffer: the same storage; from another kind: a copy of its bytes.
  filled->AddCustom(Tag(3));
  // Equal Read() pointers prove that the storage is shared. The tag added to filled just before
  // must also be reachable through the new buffer, so custom data comes along with the bytes.
  Ref<IWYBlockBuffer> shared = Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateUniversal(filled));
  EXPECT_EQ(shared->Read(), filled->Read());
  EXPECT_EQ(TagValue(shared->GetCustom(0)), 3);
  const int32_t ints[2] = {1, -1};
  Ref<IWYIntegerBuffer> integers = Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateData(ints, 2));
  Ref<IWYBlockBuffer> copied = Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateUniversal(integers));
  // Two 32-bit integers are 8 bytes. This is an ASSERT because the memcmp below reads 8 bytes and
  // must not run on a shorter buffer.
  ASSERT_EQ(copied->GetSize(), 8u);
  EXPECT_NE(copied->Read(), reinterpret_cast<uint8_t*>(integers->Read()));
  EXPECT_EQ(std::memcmp(copied->Read(), ints, 8), 0);
  // A data object that is no buffer cannot be taken.
  EXPECT_THROW(TWYBlockBuffer::CreateUniversal(Tag(1)), EIntfCastError);
  EXPECT_THROW(TWYIntegerBuffer::CreateUniversal(Tag(1)), EIntfCastError);
}

TEST_F(BlockBufferTest, AppendKeepsTheOldBytesAndTakesEveryByte) {
  Ref<IWYBlockBuffer> a = BlockBytes({0, 1, 2, 3, 4, 5});
  a->Append(BlockBytes({6, 7, 8, 9}));
  EXPECT_EQ(BytesOf(a), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // Nothing to append: a shared block stays shared and unchanged.
  Ref<IWYBlockBuffer> other = Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateCopy(a));
  a->Append(Intf<IWYBlockBuffer>(TWYBlockBuffer::Create()));
  // Comparing addresses, not contents, is what shows that no private copy was made: a detached
  // block would hold equal bytes at another address.
  EXPECT_EQ(a->Read(), other->Read());
  EXPECT_EQ(a->GetSize(), 10u);

  // A buffer of wider items appends all its bytes (3 integers: 12 bytes).
  const int32_t ints[3] = {0x01020304, 5, -1};
  Ref<IWYBlockBuffer> b = BlockBytes({9});
  b->Append(Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateData(ints, 3)));
  ASSERT_EQ(b->GetSize(), 13u);
  // The old byte 9 sits at offset 0, so the 12 appended bytes start at offset 1, which gives the
  // size of 13.
  EXPECT_EQ(std::memcmp(b->Read() + 1, ints, 12), 0);

  // Appending to itself doubles the bytes; the other holder keeps its 10.
  a->Append(a);
  // Source and target are one object here, so the length to append has to be the one before
  // growing: 10 + 10 = 20. Item 19 is then the copy of old item 9. The block was still shared with
  // other, so the append also has to detach it.
  EXPECT_EQ(a->GetSize(), 20u);
  EXPECT_EQ(a->GetItem(19), 9);
  EXPECT_EQ(BytesOf(other).size(), 10u);
}

TEST_F(BlockBufferTest, RemoveCases) {
  struct Case {
    int32_t Index, Length;
    std::vector<uint8_t> Expected;
    // The line number carried by the EAssertionFailed exception. It tells the refused arguments
    // apart, since message and unit name are the same for each of them.
    int32_t AssertLine; // 0: no failure
  };
  // The range must lie within the ten bytes: 7 + 3 = 10 is accepted, 8 + 3 = 11 is refused. A
  // negative index is reported as 4910, a negative or overlong length as 4911. Removing nothing
  // and removing everything are both valid.
  const Case cases[] = {
      {2, 3, {0, 1, 5, 6, 7, 8, 9}, 0},
      {0, 10, {}, 0},
      {0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
      {7, 3, {0, 1, 2, 3, 4, 5, 6}, 0},
      {8, 3, {}, 4911},
      {-1, 1, {}, 4910},
      {2, -1, {}, 4911},
  };
  for (const Case& c : cases) {
    Ref<IWYBlockBuffer> a = BlockBytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // This copy shares the block with a, so a Remove that shifted the bytes in place would show up
    // here.
    Ref<IWYBlockBuffer> other = Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateCopy(a));
    if (c.AssertLine != 0) {
      try {
        a->Remove(c.Index, c.Length);
        // Reached only if Remove returns normally. Without it, a missing assertion would go
        // unnoticed, because the size check below could still hold.
        ADD_FAILURE() << "no assertion for " << c.Index << ", " << c.Length;
      } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Assertion failure");
        EXPECT_EQ(e.UnitName(), "WYSimpleDataBuffer");
        EXPECT_EQ(e.Line(), c.AssertLine);
      }
      EXPECT_EQ(a->GetSize(), 10u);
      // Expected is just a filler in the refused rows and must not be compared.
      continue;
    }
    a->Remove(c.Index, c.Length);
    EXPECT_EQ(BytesOf(a), c.Expected) << c.Index << ", " << c.Length;
    EXPECT_EQ(BytesOf(other), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  }
}

TEST_F(BlockBufferTest, ItemsAreChecked) {
  Ref<IWYBlockBuffer> a = BlockBytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(a->GetItem(9), 9);
  ExpectRangeError([&] { a->GetItem(10); }, "Index out of range = 10");
  // The message prints the index as an unsigned 32-bit number, so -1 appears as 2^32 - 1 =
  // 4294967295.
  ExpectRangeError([&] { a->SetItem(-1, 0); }, "Index out of range = 4294967295");
  Ref<IWYBlockBuffer> other = Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateCopy(a));
  // Writing one item is enough to detach a from the shared block; other keeps its 0.
  a->SetItem(0, 77);
  EXPECT_EQ(a->GetItem(0), 77);
  EXPECT_EQ(other->GetItem(0), 0);
  std::vector<uint8_t> walked;
  // MoveNext comes before the first read, so the enumerator starts ahead of item 0 and an empty
  // buffer would give no round at all.
  for (Ref<IEnumerator<uint8_t>> e = a->GetEnumerator(); e->MoveNext();) walked.push_back(e->GenericGetCurrent());
  EXPECT_EQ(walked, BytesOf(a));
}

// ---------------------------------------------------------------------------
// Integer buffer

Ref<IWYIntegerBuffer> Ints(const std::vector<int32_t>& AValues) {
  return Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateData(AValues.data(), uint32_t(AValues.size())));
}

std::vector<int32_t> IntsOf(const Ref<IWYIntegerBuffer>& ABuffer) { return Items(ABuffer->Read(), ABuffer->GetSize()); }

class IntegerBufferTest : public BufferTest {};

TEST_F(IntegerBufferTest, BufferOperationsAgainstNumpy) {
  using TOp = void (IWYIntegerBuffer::*)(const Ref<IWYIntegerBuffer>&);
  const std::pair<const char*, TOp> cases[] = {
      {"int_add", &IWYIntegerBuffer::Add},         {"int_sub", &IWYIntegerBuffer::Subtract},
      {"int_mul", &IWYIntegerBuffer::Multiply},    {"int_div", &IWYIntegerBuffer::Divide},
      {"int_mod", &IWYIntegerBuffer::ModBuffer},   {"int_and", &IWYIntegerBuffer::AndBuffer},
      {"int_or", &IWYIntegerBuffer::OrBuffer},     {"int_xor", &IWYIntegerBuffer::XorBuffer},
      {"int_lshift", &IWYIntegerBuffer::LShift},   {"int_rshift", &IWYIntegerBuffer::RShift},
  };
  for (const auto& [name, op] : cases) {
    Ref<IWYIntegerBuffer> a = Ints(TypedFixture<int32_t>("int_a"));
    // A second holder of the same block. Each operation has to give a its own storage before
    // writing, or the comparison with int_a below fails.
    Ref<IWYIntegerBuffer> shared = Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateCopy(a));
    ((*a).*op)(Ints(TypedFixture<int32_t>("int_b")));
    EXPECT_EQ(IntsOf(a), TypedFixture<int32_t>(name)) << name;
    EXPECT_EQ(IntsOf(shared), TypedFixture<int32_t>("int_a")) << name;
  }
  // Scalar results are stored as short lists in the fixture file: int_dot has its value at index
  // 0, int_minmax the minimum at 0 and the maximum at 1.
  EXPECT_EQ(Ints(TypedFixture<int32_t>("int_a"))->Dot(Ints(TypedFixture<int32_t>("int_b"))),
            TypedFixture<int32_t>("int_dot")[0]);
  EXPECT_EQ(Ints(TypedFixture<int32_t>("int_a"))->GetMinValue(), TypedFixture<int32_t>("int_minmax")[0]);
  EXPECT_EQ(Ints(TypedFixture<int32_t>("int_a"))->GetMaxValue(), TypedFixture<int32_t>("int_minmax")[1]);
}

TEST_F(IntegerBufferTest, ValueOperationsAgainstNumpy) {
  using TOp = void (IWYIntegerBuffer::*)(int32_t);
  struct Case {
    const char* Name;
    TOp Op;
    int32_t Value;
  };
  // These operands are part of the expected results: changing one here also needs new values under
  // that name in the fixture file.
  const Case cases[] = {
      {"int_addvalue", &IWYIntegerBuffer::AddValue, 6},         {"int_subvalue", &IWYIntegerBuffer::SubtractValue, 6},
      {"int_mulvalue", &IWYIntegerBuffer::MultiplyValue, 6},    {"int_divvalue", &IWYIntegerBuffer::DivideValue, -6},
      {"int_modvalue", &IWYIntegerBuffer::ModValue, 6},         {"int_andvalue", &IWYIntegerBuffer::AndValue, 0x0F0F},
      {"int_orvalue", &IWYIntegerBuffer::OrValue, 0x0F0F},      {"int_xorvalue", &IWYIntegerBuffer::XorValue, 0x0F0F},
      {"int_lshiftvalue", &IWYIntegerBuffer::LShiftValue, 3},   {"int_rshiftvalue", &IWYIntegerBuffer::RShiftValue, 3},
  };
  // The first pass has a single holder, the second a shared block. Both must give the same
  // numbers, so a fault in either way of writing is caught.
  for (bool sharedBlock : {false, true}) {
    for (const Case& c : cases) {
      Ref<IWYIntegerBuffer> a = Ints(TypedFixture<int32_t>("int_a"));
      Ref<IWYIntegerBuffer> other = sharedBlock ? Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateCopy(a)) : nullptr;
      ((*a).*c.Op)(c.Value);
      EXPECT_EQ(IntsOf(a), TypedFixture<int32_t>(c.Name)) << c.Name << (sharedBlock ? " (shared)" : "");
      if (other) {
        EXPECT_NE(a->Read(), other->Read()) << c.Name;
        EXPECT_EQ(IntsOf(other), TypedFixture<int32_t>("int_a")) << c.Name;
      }
    }
  }
}

TEST_F(IntegerBufferTest, NeutralValuesTouchNothing) {
  using TOp = void (IWYIntegerBuffer::*)(int32_t);
  // Each pair leaves every integer as it is: -1 has all bits set for the and, and a division by 0
  // is ignored instead of raising. ModValue(0) differs, as EdgeCases shows.
  const std::pair<TOp, int32_t> neutral[] = {
      {&IWYIntegerBuffer::AddValue, 0},    {&IWYIntegerBuffer::MultiplyValue, 1}, {&IWYIntegerBuffer::DivideValue, 0},
      {&IWYIntegerBuffer::DivideValue, 1}, {&IWYIntegerBuffer::AndValue, -1},     {&IWYIntegerBuffer::OrValue, 0},
      {&IWYIntegerBuffer::XorValue, 0},    {&IWYIntegerBuffer::LShiftValue, 0},   {&IWYIntegerBuffer::RShiftValue, 0},
  };
  for (const auto& [op, value] : neutral) {
    Ref<IWYIntegerBuffer> a = Ints({7, -7});
    Ref<IWYIntegerBuffer> other = Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateCopy(a));
    ((*a).*op)(value);
    // The blocks are still the same one, so the call returned before asking for write access.
    EXPECT_EQ(a->Read(), other->Read()) << value;
    EXPECT_EQ(IntsOf(a), (std::vector<int32_t>{7, -7}));
  }
  // Subtracting 0 still takes modify access.
  Ref<IWYIntegerBuffer> a = Ints({7, -7});
  Ref<IWYIntegerBuffer> other = Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateCopy(a));
  a->SubtractValue(0);
  EXPECT_NE(a->Read(), other->Read());
  EXPECT_EQ(IntsOf(a), (std::vector<int32_t>{7, -7}));
}

TEST_F(IntegerBufferTest, EdgeCases) {
  Ref<IWYIntegerBuffer> a = Ints({2147483647, 1});
  // Addition saturates: 2147483647 + 1 stays at the largest value instead of wrapping to a
  // negative one.
  a->Add(Ints({1, 1}));
  EXPECT_EQ(IntsOf(a), (std::vector<int32_t>{2147483647, 2}));
  a = Ints({-8});
  // Shifting by a buffer fills with zero bits: -8 is 0xFFFFFFF8, and one step right gives
  // 0x7FFFFFFC = 2147483644. RShiftValue below keeps the sign and gives -4, so the two cannot
  // replace each other.
  a->RShift(Ints({1}));
  EXPECT_EQ(IntsOf(a), (std::vector<int32_t>{2147483644}));
  a = Ints({-8});
  a->RShiftValue(1);
  EXPECT_EQ(IntsOf(a), (std::vector<int32_t>{-4}));
  a = Ints({1});
  // Only the low five bits of the shift count matter: 33 acts as 1, so 1 becomes 2.
  a->LShift(Ints({33}));
  EXPECT_EQ(IntsOf(a), (std::vector<int32_t>{2}));
  a = Ints({7, -7});
  // Division cuts toward zero: -3.5 becomes -3 and 3.5 becomes 3.
  a->DivideValue(-2);
  EXPECT_EQ(IntsOf(a), (std::vector<int32_t>{-3, 3}));
  // A zero divisor in a remainder raises at that element; earlier ones changed.
  a = Ints({7, 8, 9});
  EXPECT_THROW(a->ModBuffer(Ints({4, 0, 2})), EDivByZero);
  EXPECT_EQ(IntsOf(a), (std::vector<int32_t>{3, 8, 9}));
  EXPECT_THROW(a->ModValue(0), EDivByZero);
  a = Ints({std::numeric_limits<int32_t>::min()});
  // The quotient would be 2147483648, one more than a 32-bit signed integer can hold.
  EXPECT_THROW(a->DivideValue(-1), EIntOverflow);

  Ref<IWYIntegerBuffer> empty = Intf<IWYIntegerBuffer>(TWYIntegerBuffer::Create());
  EXPECT_EQ(empty->GetMinValue(), 0);
  EXPECT_EQ(empty->GetMaxValue(), 0);
  // Operands of unequal length are allowed; with no pairs to multiply the sum is 0.
  EXPECT_EQ(empty->Dot(Ints({1, 2})), 0);
  EXPECT_TRUE(empty->IsEqualToValue(3));
  EXPECT_EQ(Ints({5, -3, 9})->GetMinValue(), -3);

  a = Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateValue(4, 3));
  EXPECT_TRUE(a->IsEqualToValue(4));
  a->Zero();
  EXPECT_EQ(IntsOf(a), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(IntsOf(Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateArrayList(TArrayList<int32_t>::CreateArray({3, -4})))),
            (std::vector<int32_t>{3, -4}));
}

TEST_F(IntegerBufferTest, ItemsAreChecked) {
  Ref<IWYIntegerBuffer> a = Ints({1, 2, 3});
  EXPECT_EQ(a->GetItem(2), 3);
  ExpectRangeError([&] { a->GetItem(3); }, "Index out of range = 3");
  ExpectRangeError([&] { a->SetItem(3, 0); }, "Index out of range = 3");
  ExpectRangeError([&] { a->GetItem(-1); }, "Index out of range = 4294967295");
  Ref<IWYIntegerBuffer> other = Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateCopy(a));
  a->SetItem(1, -20);
  EXPECT_EQ(IntsOf(a), (std::vector<int32_t>{1, -20, 3}));
  EXPECT_EQ(IntsOf(other), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(IntegerBufferTest, CopyToCountsIntegersOnlyBetweenIntegerBuffers) {
  Ref<IWYIntegerBuffer> source = Ints({10, 11, 12, 13, 14});
  Ref<IWYIntegerBuffer> target = Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateValue(0, 6));
  // Between integer buffers the offsets and the count are items: three integers from index 1 land
  // at index 2.
  source->CopyTo(1, target, 2, 3);
  EXPECT_EQ(IntsOf(target), (std::vector<int32_t>{0, 0, 11, 12, 13, 0}));
  Ref<IWYBlockBuffer> bytes = Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateValue(6, 0));
  // With a byte buffer as target the same arguments are bytes. Offset 4 is the start of the second
  // integer, 11, whose four bytes 11, 0, 0, 0 go to offsets 1 to 4.
  source->CopyTo(4, bytes, 1, 4);
  EXPECT_EQ(BytesOf(bytes), (std::vector<uint8_t>{0, 11, 0, 0, 0, 0}));
  // Items 3 to 5 are asked for, but the source ends at item 4.
  EXPECT_THROW(source->CopyTo(3, target, 0, 3), ERangeError);

  // CreateUniversal reads any memory buffer's bytes as integers, sharing them.
  Ref<IWYIntegerBuffer> view = Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateUniversal(BlockBytes({1, 0, 0, 0, 2, 0, 0, 0})));
  EXPECT_EQ(IntsOf(view), (std::vector<int32_t>{1, 2}));
}

// ---------------------------------------------------------------------------
// Stored form of the typed buffers

// Sizes at the limits, for every linear kind: a count whose bytes overflow
// 32 bits is refused as a range error, one whose bytes fit 32 bits but not
// the largest block (2 GiB) as out of memory; neither a new buffer nor a
// resize ever gives a short buffer, and a refused resize leaves the buffer
// as it was.
TEST_F(BlockBufferTest, SizesAtTheLimitsAreRefusedAndChangeNothing) {
  struct Case {
    const char* Name;
    uint32_t ItemSize;
    std::function<TWYLinearMemoryBuffer*(uint32_t)> Make;
  } const Cases[] = {
      {"block", 1, [](uint32_t n) { return TWYBlockBuffer::CreateSize(n); }},
      {"integer", 4, [](uint32_t n) { return TWYIntegerBuffer::CreateSize(n); }},
      {"real", 8, [](uint32_t n) { return TWYRealBuffer::CreateSize(n); }},
      {"complex", 16, [](uint32_t n) { return TWYComplexBuffer::CreateSize(n); }},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    // The smallest count whose byte size reaches 2^32, for example 1073741824 integers of 4 bytes.
    // With one-byte items no 32-bit count can overflow, and 0 marks that there is no such case.
    const uint32_t overflowing = c.ItemSize == 1 ? 0 : uint32_t((uint64_t{1} << 32) / c.ItemSize);
    // One item past 2 GiB: for integers 536870913, which is 2147483652 bytes and still fits 32
    // bits.
    const uint32_t tooLarge = uint32_t((uint64_t{1} << 31) / c.ItemSize + 1);
    if (overflowing) {
      EXPECT_THROW(c.Make(overflowing), ERangeError);
    }
    EXPECT_THROW(c.Make(tooLarge), EOutOfMemory);
    for (uint32_t size : {0u, 1u}) {
      Ref<IWYLinearDataBuffer> b = Intf<IWYLinearDataBuffer>(c.Make(size));
      ASSERT_EQ(b->GetByteSize(), size * c.ItemSize);
      if (size) std::memset(b->ByteWrite(), 0x5A, c.ItemSize);
      // Taken after the fill, so that a block change caused by write access itself is not mistaken
      // for one made by a refused resize.
      const uint8_t* before = b->ByteRead();
      for (uint32_t to : {overflowing, tooLarge, UINT32_MAX}) {
        // Skips the marker for one-byte items, as a resize to 0 is no oversized request.
        if (!to) continue;
        // The list mixes range errors and out of memory, so only the common base class is expected
        // here.
        for (bool preserve : {true, false}) EXPECT_THROW(b->Resize(to, preserve), Exception) << to;
      }
      EXPECT_EQ(b->GetSize(), size);
      EXPECT_EQ(b->ByteRead(), before);
      if (size) {
        EXPECT_EQ(b->ByteRead()[c.ItemSize - 1], 0x5A);
      }
    }
  }
}

TEST_F(BlockBufferTest, StoredFormRoundTrip) {
  // Comes before the first round trip because the targets start without custom data, so reading
  // has to make the tag objects itself.
  RegisterTypedTestClasses();
  Ref<IWYBlockBuffer> a = BlockBytes({1, 2, 250});
  a->AddCustom(Tag(41));
  a->GetSequenceStamp()->SetBufferNumber(12);
  Ref<IWYBlockBuffer> b = Intf<IWYBlockBuffer>(TWYBlockBuffer::CreateSize(3));
  RoundTrip(a, b);
  // The bytes, the custom data and the stamp's buffer number are checked one by one, so a failure
  // tells which part was lost.
  EXPECT_TRUE(b->IsEqual(a));
  EXPECT_EQ(TagValue(b->GetCustom(0)), 41);
  EXPECT_EQ(b->GetSequenceStamp()->GetBufferNumber(), 12);

  // A negative number and the largest positive one show that sign and full range survive the JSON
  // text.
  Ref<IWYIntegerBuffer> i = Ints({-1, 2147483647});
  i->AddCustom(Tag(42));
  Ref<IWYIntegerBuffer> j = Intf<IWYIntegerBuffer>(TWYIntegerBuffer::CreateSize(2));
  RoundTrip(i, j);
  EXPECT_EQ(IntsOf(j), (std::vector<int32_t>{-1, 2147483647}));
  EXPECT_EQ(TagValue(j->GetCustom(0)), 42);
}

} // namespace
} // namespace Korvane::FundoraTest
