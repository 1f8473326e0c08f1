// Storage blocks, the allocator, proxies, the data base type and the generic
// and memory buffers (copy on write, access objects, resize, raw files).
#include "BufferTestSupport.h"

#include "Korvane.ClassManagement.h"
#include "Korvane.Json.h"
#include "System.Classes.h"
#include "System.IOUtils.h"

#include "FileSizeLimitTestSupport.h"
#include "JsonTestSupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <thread>

namespace Korvane::FundoraTest {
namespace {

// Checks the storage layer from the bottom up: raw allocation, then counted blocks and the proxies
// hung on them, then data objects with nested custom data, then the buffers that share a block
// until one of them writes. The buffer cases build their objects with StoreBytes and Share, and
// look at them through Contents and BlockOf, none of which splits a shared block. Sharing is
// checked by comparing addresses, isolation by comparing bytes after one side has written. Several
// cases depend on who still holds a block, so the order in which references are taken and dropped
// is part of what they test.
class StoreTest : public BufferTest {};

TEST_F(StoreTest, AllocationIsAlignedAndZeroIsNil) {
  EXPECT_EQ(WYBufferAllocate(0), nullptr);
  EXPECT_EQ(WYBufferAllocate(0x80000000u), nullptr); // beyond the allocator's signed size
  // The sizes sit on both sides of the 32-byte alignment step (31, 32, 33), with 1 and 3 far below
  // it and 65537 just past 64 KiB, so rounding of the size in either direction would show.
  for (uint32_t size : {1u, 3u, 31u, 32u, 33u, 1000u, 65537u}) {
    void* p = WYBufferAllocate(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << size;
    std::memset(p, 0xAB, size); // the whole size is usable (ASan checks)
    WYBufferDeallocate(p, size);
  }
  // The counterpart of the nil returned for size 0: a caller may hand back what it got without
  // testing for it.
  WYBufferDeallocate(nullptr, 0);
}

TEST_F(StoreTest, EmptyMemoryBlockHasNoData) {
  auto* block = TWYSmartMemoryBuffer::Create(0u);
  EXPECT_EQ(block->GetData(), nullptr);
  EXPECT_EQ(block->GetSize(), 0u);
  block->AddReff(true);
  block->RemoveReff(true); // destroys it
}

TEST_F(StoreTest, CopyFromCopiesTheSmallerSize) {
  // big holds 1 to 100 and small 101 to 160. The two ranges do not overlap, so each byte tells
  // which block it came from.
  std::vector<uint8_t> big(100), small(60);
  std::iota(big.begin(), big.end(), 1);
  std::iota(small.begin(), small.end(), 101);
  for (bool intoBig : {true, false}) {
    auto* a = TWYSmartMemoryBuffer::CreateData(big.data(), 100);
    auto* b = TWYSmartMemoryBuffer::CreateData(small.data(), 60);
    auto* target = intoBig ? a : b;
    target->CopyFrom(intoBig ? b : a);
    const auto* bytes = static_cast<const uint8_t*>(target->GetData());
    for (uint32_t i = 0; i < target->GetSize(); ++i) {
      // Into the big block, bytes 0 to 59 become 101 to 160 and the last 40 stay 61 to 100. Into
      // the small one the loop ends at 60, so the branch for the tail is never reached there.
      const uint8_t expected = i < 60 ? (intoBig ? small[i] : big[i]) : big[i];
      ASSERT_EQ(bytes[i], expected) << i;
    }
    // No holder was ever counted on these blocks, so they are destroyed directly instead of
    // through RemoveReff.
    a->Free();
    b->Free();
  }
}

// Blocks made and freed on two threads, as a chain of workers does (each block
// freed on another thread than the one that made it, memory taken again for
// the next block of its size): live blocks never share memory, and what each
// holds stays as written until it is freed, whatever was freed meanwhile.
TEST_F(StoreTest, LiveBlocksNeverShareMemoryWhenFreedMemoryIsTakenAgain) {
  constexpr uint32_t Size = 8192;
  auto fill = [](TWYSmartMemoryBuffer* ABlock, uint8_t AValue) { std::memset(ABlock->GetData(), AValue, Size); };
  auto holds = [](TWYSmartMemoryBuffer* ABlock, uint8_t AValue) {
    const auto* bytes = static_cast<const uint8_t*>(ABlock->GetData());
    return std::all_of(bytes, bytes + Size, [AValue](uint8_t b) { return b == AValue; });
  };
  // live and values run in parallel, oldest first: values[i] is the byte that fills live[i]. Both
  // must be pushed and erased together, or the checks compare a block with another block's value.
  std::vector<TWYSmartMemoryBuffer*> live;
  std::vector<uint8_t> values;
  // Each round adds three blocks, frees two and adds one, so the number of live blocks grows by
  // two a round and reaches 80 after the last one.
  for (int round = 0; round < 40; ++round) {
    // This thread makes three, the other frees the oldest two and makes one.
    for (int i = 0; i < 3; ++i) {
      live.push_back(TWYSmartMemoryBuffer::Create(Size));
      // The value depends on position and round so that neighbours differ: round 0 gives 7, 14 and
      // 21. The other thread then frees the first two, leaving 21 and its own 100. The cast wraps
      // larger sums into a byte.
      values.push_back(uint8_t(live.size() * 7 + round));
      fill(live.back(), values.back());
    }
    // The thread works on the two vectors without a lock. That holds because this thread does
    // nothing but wait in join until the other has ended.
    std::thread other([&] {
      for (int i = 0; i < 2; ++i) {
        // A failed ASSERT returns from the lambda alone, not from the test; the round then goes on
        // with the blocks that are left.
        ASSERT_TRUE(holds(live.front(), values.front())) << "round " << round;
        live.front()->Free();
        live.erase(live.begin());
        values.erase(values.begin());
      }
      // Odd rounds ask for 8224 bytes instead of 8192, so freed memory is also requested in a size
      // it was not made for. The fill and the checks cover the first 8192 bytes in both cases.
      live.push_back(TWYSmartMemoryBuffer::Create(Size + (round % 2) * 32));
      values.push_back(uint8_t(round + 100));
      std::memset(live.back()->GetData(), values.back(), Size);
    });
    other.join();
    std::vector<void*> data;
    for (size_t i = 0; i < live.size(); ++i) {
      ASSERT_TRUE(holds(live[i], values[i])) << "round " << round << ", block " << i;
      data.push_back(live[i]->GetData());
    }
    // Sorting brings equal addresses next to each other, so one pass over the neighbours finds any
    // start address used twice.
    std::sort(data.begin(), data.end());
    EXPECT_EQ(std::adjacent_find(data.begin(), data.end()), data.end()) << "two live blocks share memory";
  }
  for (TWYSmartMemoryBuffer* block : live) block->Free();
}

TEST_F(StoreTest, CountingProtocol) {
  // The counter is shared by all blocks of the process, so the case compares against its value at
  // the start and not against zero.
  const int32_t before = _WYCountStores.load();
  auto* block = TWYSmartMemoryBuffer::Create(16u);
  EXPECT_EQ(_WYCountStores.load(), before + 1);
  block->AddReff(true);
  block->AddReff(true);
  EXPECT_FALSE(block->SingleOwner());
  // Gives up one of the two ownerships but keeps the holder: one owner and two holders remain.
  // That is why the first RemoveReff(false) below leaves the block alive and the second destroys
  // it, though the remaining ownership was never given back. Holders decide the lifetime, owners
  // decide who may write in place.
  block->RemoveOwnerShip();
  EXPECT_TRUE(block->SingleOwner());
  block->RemoveReff(false);
  EXPECT_EQ(_WYCountStores.load(), before + 1);
  block->RemoveReff(false);
  EXPECT_EQ(_WYCountStores.load(), before);

  // A holder that is no owner: single owner, alive until its release.
  block = TWYSmartMemoryBuffer::Create(8u);
  block->AddReff(false);
  EXPECT_TRUE(block->SingleOwner());
  EXPECT_EQ(block->CountTransports(), 1);
  block->RemoveReff(false);
  EXPECT_EQ(_WYCountStores.load(), before);
}

TEST_F(StoreTest, CloneKeepsBytesOnlyWhenAsked) {
  const uint8_t bytes[4] = {1, 2, 3, 4};
  auto* block = TWYSmartMemoryBuffer::CreateData(bytes, 4);
  for (bool preserve : {true, false}) {
    auto* clone = static_cast<TWYSmartMemoryBuffer*>(block->Clone(preserve));
    EXPECT_EQ(clone->GetSize(), 4u);
    EXPECT_NE(clone->GetData(), block->GetData());
    // A clone starts without holders, whatever the source had, so it can be freed directly below.
    EXPECT_EQ(clone->CountTransports(), 0);
    // Without preserve the contents of the clone are not promised, so they are not looked at; size
    // and separate storage hold in both cases.
    if (preserve) {
      EXPECT_EQ(std::memcmp(clone->GetData(), bytes, 4), 0);
    }
    clone->Free();
  }
  block->Free();
}

// A block kind without a clone of its own.
class TBareBlock : public TWYSmartBuffer {
  KV_CLASS_INLINE(TBareBlock, TWYSmartBuffer)
public:
  uint32_t GetSize() override { return 0; }
  void* GetData() override { return nullptr; }
};

TEST_F(StoreTest, BaseCloneRaisesWithTheClassName) {
  auto* block = TBareBlock::Create();
  try {
    block->Clone(true);
    // Reached when Clone returns normally. Without this line a Clone that raised nothing would
    // pass the test.
    ADD_FAILURE() << "no error";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Cloning is not implemented for "), String::npos) << e.Message();
    // The name is asked from the object at run time, so the message has to name the derived class
    // and not the base class that holds the failing method.
    EXPECT_NE(e.Message().find(block->ClassName()), String::npos) << e.Message();
  }
  block->Free();
}

// A proxy that accepts only parameters whose first value equals its own.
class TKeyedProxy : public TWYSmartBufferProxy {
  KV_CLASS_INLINE(TKeyedProxy, TWYSmartBufferProxy)
public:
  // The key is taken from the first parameter, or 0 for an empty list. A proxy made without
  // parameters is still not found again by an empty list, because MatchesParameters refuses one.
  TKeyedProxy(TWYSmartBuffer* AOwner, TWYProxyParameters AParameters)
      : TWYSmartBufferProxy(AOwner, AParameters), Key(AParameters.empty() ? 0 : AParameters[0].AsType<int32_t>()) {}
  bool MatchesParameters(const TWYProxyParameters& AParameters) override {
    return !AParameters.empty() && AParameters[0].AsType<int32_t>() == Key;
  }
  // Does no synchronising; it records how often it was called and with which modes, which the lock
  // test reads back.
  void Syncronize(TBufferAccessModes AModes) override {
    ++Syncs;
    LastModes = AModes;
  }
  int32_t Key;
  int32_t Syncs = 0;
  TBufferAccessModes LastModes;
};

TEST_F(StoreTest, ProxiesAreFoundAgainAndLeaveWhenTheyGo) {
  auto* block = TWYSmartMemoryBuffer::Create(8u);
  block->AddReff(true);
  {
    // The references in this scope keep the proxies alive. The block lists its proxies but does
    // not hold them, so the count falls from 3 to 0 at the closing brace while the block itself
    // lives on.
    Ref<IWYSmartBufferProxy> a = block->GetProxy(ClassOf<TKeyedProxy>(), {TValue::From<int32_t>(1)});
    Ref<IWYSmartBufferProxy> again = block->GetProxy(ClassOf<TKeyedProxy>(), {TValue::From<int32_t>(1)});
    EXPECT_EQ(a.Get(), again.Get());
    // Same class but key 2: MatchesParameters of the first proxy answers false, so a second one is
    // made.
    Ref<IWYSmartBufferProxy> other = block->GetProxy(ClassOf<TKeyedProxy>(), {TValue::From<int32_t>(2)});
    EXPECT_NE(a.Get(), other.Get());
    EXPECT_EQ(block->CountProxies(), 2);
    // Exact class only: the base class is a different proxy.
    Ref<IWYSmartBufferProxy> base = block->GetProxy(ClassOf<TWYSmartBufferProxy>(), {});
    EXPECT_EQ(base->GetInstance()->ClassType(), ClassOf<TWYSmartBufferProxy>());
    EXPECT_EQ(block->CountProxies(), 3);
  }
  // Gone proxies are never reached again: a new one is made.
  EXPECT_EQ(block->CountProxies(), 0);
  Ref<IWYSmartBufferProxy> fresh = block->GetProxy(ClassOf<TKeyedProxy>(), {TValue::From<int32_t>(1)});
  EXPECT_EQ(block->CountProxies(), 1);
  // A proxy that outlives its block is cut loose.
  block->RemoveReff(true);
  EXPECT_EQ(fresh->GetInstance()->Owner(), nullptr);
}

TEST_F(StoreTest, UnlockOfTheLastHolderSynchronisesWithAllModes) {
  auto* block = TWYSmartMemoryBuffer::Create(8u);
  block->AddReff(true);
  Ref<IWYSmartBufferProxy> intf = block->GetProxy(ClassOf<TKeyedProxy>(), {TValue::From<int32_t>(7)});
  // A plain pointer into the object that intf keeps alive; it must not be used once intf is
  // cleared at the end.
  auto* proxy = static_cast<TKeyedProxy*>(intf->GetInstance());
  TObject holderA, holderB;
  proxy->Lock(&holderA, {TBufferAccessMode::Read});
  proxy->Lock(&holderB, {TBufferAccessMode::Write});
  // If this added a second entry for A instead, the single Unlock of A would leave one behind, and
  // unlocking B would not yet count as the last holder.
  proxy->Lock(&holderA, {TBufferAccessMode::Read}); // replaces A's entry
  proxy->Unlock(&holderA);
  EXPECT_EQ(proxy->Syncs, 0);
  proxy->Unlock(&holderB);
  EXPECT_EQ(proxy->Syncs, 1);
  // Read came from A, which had already left when the call was made. The modes are therefore
  // gathered over all holders since the first lock, not taken from the last one.
  EXPECT_EQ(proxy->LastModes, (TBufferAccessModes{TBufferAccessMode::Read, TBufferAccessMode::Write}));
  proxy->Unlock(&holderB); // absent: nothing
  EXPECT_EQ(proxy->Syncs, 1);
  intf = nullptr;
  block->RemoveReff(true);
}

// ---------------------------------------------------------------------------
// Data base type

class DataTest : public BufferTest {
protected:
  // Stored custom data names its class, as the JSON text in the last case of this group shows, so
  // the tag class is registered before any case reads one back.
  static void SetUpTestSuite() { TClassManagement::RegisterClasses({ClassOf<TTestTag>()}); }
};

TEST_F(DataTest, CopiesOfCustomDataAreDistinctAndInOrder) {
  Ref<IWYData> source = Tag(0);
  for (int64_t v : {10, 20, 30}) source->AddCustom(Tag(v));
  Ref<IWYData> copy(static_cast<IWYData*>(TWYData::CreateEx(source)));
  ASSERT_EQ(copy->GetCustomCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(TagValue(copy->GetCustom(i)), 10 * (i + 1));
    // Equal values in different objects: the copy has its own children, so a later change to one
    // side cannot reach the other.
    EXPECT_NE(copy->GetCustom(i).Get(), source->GetCustom(i).Get());
  }
  // A null source is accepted and gives an object with no custom data. Index 0 is then already out
  // of range and raises, and MakeCopy has no implementation at this level.
  Ref<IWYData> empty(static_cast<IWYData*>(TWYData::CreateEx(nullptr)));
  EXPECT_EQ(empty->GetCustomCount(), 0);
  EXPECT_THROW(empty->GetCustom(0), Exception);
  EXPECT_THROW(empty->MakeCopy(), EAbstractError);
}

TEST_F(DataTest, AssigningItselfKeepsTheCustomData) {
  Ref<IWYData> data = Tag(1);
  data->AddCustom(Tag(2));
  // Source and target are one object here. An assignment that cleared the target's list before
  // reading the source would lose the child with value 2.
  data->GetInstance()->AssignData(data);
  ASSERT_EQ(data->GetCustomCount(), 1);
  EXPECT_EQ(TagValue(data->GetCustom(0)), 2);
}

TEST_F(DataTest, CustomArrayRoundTrip) {
  Ref<IWYData> data = Tag(5);
  String text = TJsonSerialize::ToJson(data->GetInstance())->ToJson();
  ExpectJqAccepts(text);
  // An empty list is written as an empty array and not left out.
  EXPECT_NE(text.find("\"Custom\": []"), String::npos) << text;

  data->AddCustom(Tag(6));
  // Makes a chain of three levels, 5 holding 6 holding 7, so that reading has to recurse and not
  // just restore the direct children.
  data->GetCustom(0)->AddCustom(Tag(7));
  text = TJsonSerialize::ToJson(data->GetInstance())->ToJson();
  ExpectJqAccepts(text);

  Ref<IWYData> read = Tag(0);
  read->AddCustom(Tag(99)); // replaced by what is read
  TJsonSerialize::FromJson(TJson::Parse(text).Get(), read->GetInstance());
  EXPECT_EQ(TagValue(read), 5);
  ASSERT_EQ(read->GetCustomCount(), 1);
  EXPECT_EQ(TagValue(read->GetCustom(0)), 6);
  ASSERT_EQ(read->GetCustom(0)->GetCustomCount(), 1);
  EXPECT_EQ(TagValue(read->GetCustom(0)->GetCustom(0)), 7);
}

TEST_F(DataTest, StoredCustomDataOfAClassThatIsNoDataObjectIsRefused) {
  // Each entry of Custom is an object whose key is the class name and whose value holds that
  // object's fields. Here the key names a class that is not derived from the data type.
  const String text = R"({"Tag": 1, "Custom": [{"TStringList": {}}]})";
  Ref<IWYData> read = Tag(0);
  EXPECT_THROW(TJsonSerialize::FromJson(TJson::Parse(text).Get(), read->GetInstance()), Exception);
}

} // namespace
} // namespace Korvane::FundoraTest

namespace Korvane::FundoraTest {
namespace {

// ---------------------------------------------------------------------------
// Generic and memory buffers

Ref<IWYLinearDataBuffer> StoreBytes(std::initializer_list<uint8_t> AValues) {
  Ref<IWYLinearDataBuffer> b(static_cast<IWYLinearDataBuffer*>(TWYLinearMemoryBuffer::Create(uint32_t(AValues.size()))));
  // Skipped for an empty list, since a buffer of size 0 has no storage and there is nothing to
  // copy.
  if (AValues.size()) std::memcpy(b->ByteWrite(), AValues.begin(), AValues.size());
  return b;
}

// Makes a second buffer object on the block of AOther without copying a byte. The new buffer
// counts as an owner as well, so the next write through either of them has to copy first.
Ref<IWYLinearDataBuffer> Share(const Ref<IWYLinearDataBuffer>& AOther) {
  return Ref<IWYLinearDataBuffer>(static_cast<IWYLinearDataBuffer*>(
      TWYLinearMemoryBuffer::Create(TWYGenericBuffer::BufferOf(AOther))));
}

std::vector<uint8_t> Contents(const Ref<IWYLinearDataBuffer>& ABuffer) {
  // Goes through ByteRead, so looking at the contents never separates a buffer from its sharers.
  // An empty buffer returns null here and yields an empty vector.
  const uint8_t* p = ABuffer->ByteRead();
  return p ? std::vector<uint8_t>(p, p + ABuffer->GetByteSize()) : std::vector<uint8_t>();
}

TWYSmartBuffer* BlockOf(const Ref<IWYLinearDataBuffer>& ABuffer) {
  // Returns the block itself so that cases can tell by address whether two buffers share storage.
  // It takes no reference, so the pointer is good only while some buffer holds the block.
  return TWYGenericBuffer::BufferOf(ABuffer)->DataContainer();
}

class MemoryBufferTest : public BufferTest {
protected:
  static void SetUpTestSuite() { TClassManagement::RegisterClasses({ClassOf<TTestTag>()}); }
};

TEST_F(MemoryBufferTest, SizesAndTheVirtualConstructor) {
  Ref<IWYLinearDataBuffer> empty = StoreBytes({});
  EXPECT_EQ(empty->GetByteSize(), 0u);
  EXPECT_EQ(empty->ByteRead(), nullptr);
  // Creates the buffer through its class reference, with the size passed as uint32_t. For this
  // byte buffer the item count and the byte size are the same 5; for the typed buffers in the next
  // case they differ.
  Ref<IWYDataBuffer> made(static_cast<IWYGenericBuffer*>(
      static_cast<TWYMemoryBuffer*>(ClassOf<TWYMemoryBuffer>()->CreateInstance<uint32_t>(5u))));
  EXPECT_EQ(made->GetByteSize(), 5u);
  EXPECT_EQ(made->GetSize(), 5u);
}

// A new buffer starts at zero whatever the heap held before: each case first
// frees blocks of the same size full of 0xA5, then makes its buffer.
TEST_F(MemoryBufferTest, NewBuffersAreZeroFilledWhateverTheHeapHeld) {
  constexpr uint32_t N = 4096;
  const auto Made = [](TWYGenericBuffer* AObject) { return Ref<IWYDataBuffer>(static_cast<IWYGenericBuffer*>(AObject)); };
  const auto ByClass = [](TClass AClass) {
    return static_cast<TWYGenericBuffer*>(AClass->CreateInstance<uint32_t>(N));
  };
  struct {
    const char* Name;
    // Expected size in bytes for N items. With N at 4096 the real buffer takes 32768 bytes and the
    // complex one 65536; the matrix of 64 by 64 reals comes to 32768 again.
    uint32_t Bytes;
    std::function<TWYGenericBuffer*()> Make;
  } const Cases[] = {
      {"memory", N, [] { return TWYMemoryBuffer::CreateSize(N); }},
      {"real", 8 * N, [] { return TWYRealBuffer::CreateSize(N); }},
      {"block", N, [] { return TWYBlockBuffer::CreateSize(N); }},
      {"integer", 4 * N, [] { return TWYIntegerBuffer::CreateSize(N); }},
      {"complex", 16 * N, [] { return TWYComplexBuffer::CreateSize(N); }},
      {"matrix", 8 * N, [] { return TWYRealMatrixBuffer::CreateSize(64, N / 64); }},
      {"real by class", 8 * N, [&] { return ByClass(ClassOf<TWYRealBuffer>()); }},
      {"block by class", N, [&] { return ByClass(ClassOf<TWYBlockBuffer>()); }},
      {"integer by class", 4 * N, [&] { return ByClass(ClassOf<TWYIntegerBuffer>()); }},
      {"complex by class", 16 * N, [&] { return ByClass(ClassOf<TWYComplexBuffer>()); }},
      {"matrix by class", 8 * N, [&] { return ByClass(ClassOf<TWYRealMatrixBuffer>()); }},
      {"real, no data", 8 * N, [] { return TWYRealBuffer::CreateData(nullptr, N); }},
      {"real from no singles", 8 * N, [] { return TWYRealBuffer::CreateSingleData(nullptr, N); }},
      {"real from no integers", 8 * N, [] { return TWYRealBuffer::CreateIntegerData(nullptr, N, 2.0); }},
      {"block, no data", N, [] { return TWYBlockBuffer::CreateData(nullptr, N); }},
      {"integer, no data", 4 * N, [] { return TWYIntegerBuffer::CreateData(nullptr, N); }},
      {"complex, no data", 16 * N, [] { return TWYComplexBuffer::CreateData(nullptr, N); }},
      {"matrix, no data", 8 * N, [] { return TWYRealMatrixBuffer::CreateData(nullptr, 64, N / 64); }},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    for (int i = 0; i < 4; ++i) {
      Ref<IWYDataBuffer> dirty = Made(TWYMemoryBuffer::CreateSize(c.Bytes));
      std::memset(dirty->ByteWrite(), 0xA5, c.Bytes);
    }
    Ref<IWYDataBuffer> made = Made(c.Make());
    ASSERT_EQ(made->GetByteSize(), c.Bytes);
    const uint8_t* p = made->ByteRead();
    EXPECT_EQ(std::count(p, p + c.Bytes, uint8_t(0)), std::ptrdiff_t(c.Bytes));
  }
}

TEST_F(MemoryBufferTest, CopyOnWriteGivesTheWriterItsOwnStorage) {
  for (bool modify : {true, false}) {
    Ref<IWYLinearDataBuffer> a = StoreBytes({1, 2, 3, 4});
    Ref<IWYLinearDataBuffer> b = Share(a);
    uint8_t* shared = a->ByteRead();
    EXPECT_EQ(b->ByteRead(), shared); // passing and sharing copies nothing
    EXPECT_EQ(BlockOf(a)->CountOwners(), 2);

    // ByteModify keeps the old contents for a change in place, while ByteWrite only promises
    // storage of its own. So the bytes are compared in the first case alone.
    uint8_t* own = modify ? b->ByteModify() : b->ByteWrite();
    EXPECT_NE(own, shared);
    if (modify) {
      EXPECT_EQ(Contents(b), (std::vector<uint8_t>{1, 2, 3, 4}));
    }
    own[0] = 9;
    EXPECT_EQ(a->ByteRead(), shared);
    EXPECT_EQ(Contents(a), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(b->MakeUnique(true)); // already its own
    EXPECT_FALSE(a->MakeUnique(true)); // the other owner left
    EXPECT_EQ(a->ByteModify(), shared);
  }
}

TEST_F(MemoryBufferTest, AHolderWithoutOwnershipDoesNotForceACopy) {
  Ref<IWYLinearDataBuffer> a = StoreBytes({1, 2});
  Ref<IWYLinearDataBuffer> b = Share(a);
  // b keeps the block but no longer counts as an owner. That leaves a as the single owner, so a
  // may write in place, and b sees those writes because it still points at the same bytes.
  TWYGenericBuffer::BufferOf(b)->RemoveOwnerShip();
  EXPECT_FALSE(TWYGenericBuffer::BufferOf(b)->OwnsData());
  uint8_t* shared = a->ByteRead();
  EXPECT_EQ(a->ByteModify(), shared);
  EXPECT_EQ(b->ByteRead(), shared);
}

TEST_F(MemoryBufferTest, AccessObjectsChooseTheirPointerOnEveryCall) {
  using M = TBufferAccessMode;
  struct Case {
    TBufferAccessModes Mode;
    bool Copies;
  };
  for (const Case& c : {Case{{}, false}, Case{{M::Read}, false}, Case{{M::Write}, true}, Case{{M::Read, M::Write}, true}}) {
    Ref<IWYLinearDataBuffer> a = StoreBytes({1, 2, 3});
    Ref<IWYDataBufferAccess> access = a->ByteData(c.Mode);
    EXPECT_EQ(access->GetByteSize(), 3u);
    EXPECT_EQ(access->ByteData(), a->ByteRead()); // single owner: no copy either way
    // Sharing starts after the access object was made and used. An access object that kept its
    // first pointer would go on returning the shared bytes in the write modes, and the check below
    // would fail.
    Ref<IWYLinearDataBuffer> b = Share(a);
    uint8_t* shared = a->ByteRead();
    // The access object belongs to a, so in the write modes it is a that moves to a new block,
    // while b stays on the old one. An empty mode set counts as reading.
    EXPECT_EQ(access->ByteData() != shared, c.Copies);
    EXPECT_EQ(b->ByteRead(), shared);
  }
}

TEST_F(MemoryBufferTest, ResizeRules) {
  // Counts the notifications: none for the resize to the same size, then one each for 10, 100, 50,
  // 0 and 0 again, which makes 5. After unsubscribing, the resize to 7 leaves it at 5.
  int calls = 0;
  Ref<IWYLinearDataBuffer> a(static_cast<IWYLinearDataBuffer*>(TWYLinearMemoryBuffer::Create(100u)));
  TProc<> handle = KVSubscribeBufferNodify(a.As<IWYGenericBuffer>(), &calls, [](void* p) { ++*static_cast<int*>(p); });
  for (int i = 0; i < 100; ++i) a->ByteWrite()[i] = uint8_t(i);
  TWYSmartBuffer* block = BlockOf(a);

  EXPECT_FALSE(a->Resize(100, true));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(a->Resize(10, true)); // shrink in place
  EXPECT_TRUE(a->Resize(100, true)); // grow back in place: the old values show again
  EXPECT_EQ(BlockOf(a), block);
  EXPECT_EQ(a->ByteRead()[99], 99);
  EXPECT_EQ(calls, 2);

  EXPECT_TRUE(a->Resize(50, false)); // without preserving: always a new block
  EXPECT_NE(BlockOf(a), block);
  EXPECT_EQ(a->GetByteSize(), 50u);

  EXPECT_TRUE(a->Resize(0, true));
  EXPECT_TRUE(a->Resize(0, true)); // even when already empty
  EXPECT_EQ(calls, 5);
  KVUnSubscribeBufferNodify(a.As<IWYGenericBuffer>(), handle);
  a->Resize(7, false);
  EXPECT_EQ(calls, 5);
}

TEST_F(MemoryBufferTest, ResizeOfASharedBlock) {
  Ref<IWYLinearDataBuffer> a = StoreBytes({1, 2, 3, 4, 5});
  Ref<IWYLinearDataBuffer> b = Share(a);
  // The length belongs to the buffer and not to the block: a now shows 2 bytes while b still shows
  // all 5 of the same storage.
  EXPECT_TRUE(a->Resize(2, true)); // shrinking keeps sharing
  EXPECT_EQ(BlockOf(a), BlockOf(b));
  EXPECT_EQ(Contents(b), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(a->Resize(4, true)); // growing a shared block copies
  EXPECT_NE(BlockOf(a), BlockOf(b));
  // Preserving covers the 2 bytes a had before growing. Bytes 2 and 3 are new to a, and the case
  // fixes no value for them.
  EXPECT_EQ(Contents(a)[0], 1);
  EXPECT_EQ(Contents(a)[1], 2);
  EXPECT_EQ(Contents(b), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(MemoryBufferTest, CopyOnWriteCallsTheSubscriberOnceWithItsInstance) {
  Ref<IWYLinearDataBuffer> a = StoreBytes({1});
  Ref<IWYLinearDataBuffer> b = Share(a);
  // The callback captures nothing, so it can leave its results only in variables with static
  // storage.
  static void* seen;
  static int calls;
  seen = nullptr; // each run of the test counts its own calls
  calls = 0;
  int marker = 0;
  KVSubscribeBufferNodify(a.As<IWYGenericBuffer>(), &marker, [](void* p) {
    seen = p;
    ++calls;
  });
  // This first call copies the shared block and notifies. The second finds a as the single owner,
  // copies nothing and stays silent.
  a->ByteModify();
  a->ByteModify();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, &marker);
}

TEST_F(MemoryBufferTest, SequenceStampLivesInTheBlock) {
  Ref<IWYLinearDataBuffer> a = StoreBytes({1, 2});
  Ref<IWYLinearDataBuffer> b = Share(a);
  // Written through a and read through b: both stamps reach the block the two buffers share. After
  // b has moved to its own block, a's number must still be 42.
  a->GetSequenceStamp()->SetBufferNumber(42);
  a->GetSequenceStamp()->SetAvailable(true);
  EXPECT_EQ(b->GetSequenceStamp()->GetBufferNumber(), 42);
  EXPECT_TRUE(b->GetSequenceStamp()->GetAvailable());
  b->ByteModify(); // a new block starts with a new stamp
  EXPECT_EQ(b->GetSequenceStamp()->GetBufferNumber(), 0);
  EXPECT_FALSE(b->GetSequenceStamp()->GetAvailable());
  EXPECT_EQ(a->GetSequenceStamp()->GetBufferNumber(), 42);
}

// The stamp object is made when first asked for: threads asking at once get
// one object, and a stamp kept after its buffer goes reads and writes nothing.
TEST_F(MemoryBufferTest, SequenceStampIsOneObjectThatOutlivesItsBuffer) {
  Ref<IWYLinearDataBuffer> a = StoreBytes({1, 2});
  Ref<IWYLinearDataBuffer> b = Share(a);
  std::vector<Ref<IWYSequenceStamp>> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector that already has its full size, so the threads
  // need no lock among themselves. The index is captured by value because the loop goes on while
  // they run.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = a->GetSequenceStamp(); });
  for (std::thread& t : threads) t.join();
  for (const Ref<IWYSequenceStamp>& s : seen) EXPECT_EQ(s.Get(), seen[0].Get());
  Ref<IWYSequenceStamp> kept = seen[0];
  kept->SetBufferNumber(7);
  kept->SetAvailable(true);
  seen.clear();
  // Ends the buffer but not the block, which b still holds. That is why b can show afterwards that
  // 7 arrived and that the later 9 did not.
  a = nullptr;
  EXPECT_EQ(kept->GetBufferNumber(), 0);
  EXPECT_FALSE(kept->GetAvailable());
  kept->SetBufferNumber(9); // no buffer to write to
  EXPECT_EQ(b->GetSequenceStamp()->GetBufferNumber(), 7);
  EXPECT_TRUE(b->GetSequenceStamp()->GetAvailable());
}

TEST_F(MemoryBufferTest, AssignSharesTheOtherStorageAndCopiesCustomData) {
  Ref<IWYLinearDataBuffer> a = StoreBytes({1, 2, 3});
  a->AddCustom(Tag(4));
  Ref<IWYLinearDataBuffer> b = StoreBytes({9});
  // b gives up its one byte and takes over a's block and length. The custom data is treated
  // differently: it is copied into new objects, so the addresses must differ.
  b->Assign(a);
  EXPECT_EQ(b->ByteRead(), a->ByteRead());
  EXPECT_EQ(b->GetByteSize(), 3u);
  ASSERT_EQ(b->GetCustomCount(), 1);
  EXPECT_NE(b->GetCustom(0).Get(), a->GetCustom(0).Get());
  b->Assign(b); // itself: nothing changes
  EXPECT_EQ(b->GetCustomCount(), 1);
  EXPECT_EQ(b->ByteRead(), a->ByteRead());
  EXPECT_TRUE(b->IsEqual(a));
  b->ByteModify()[0] = 7;
  EXPECT_FALSE(b->IsEqual(a));
  EXPECT_EQ(Contents(a), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(MemoryBufferTest, CopyToCopiesBytesAndRefusesRangesOutside) {
  Ref<IWYLinearDataBuffer> source = StoreBytes({1, 2, 3, 4, 5});
  Ref<IWYLinearDataBuffer> target = StoreBytes({0, 0, 0, 0, 0, 0});
  Ref<IWYLinearDataBuffer> other = Share(target);
  // Arguments are the source offset, the target, the target offset and the count: bytes 2, 3 and 4
  // land at positions 2 to 4 of the target.
  source->CopyTo(1, target, 2, 3);
  EXPECT_EQ(Contents(target), (std::vector<uint8_t>{0, 0, 2, 3, 4, 0}));
  EXPECT_EQ(Contents(other), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0})); // the target copied its block first
  struct Range {
    uint32_t From, To, Count;
  };
  // The first range ends at 6 in a source of 5, the second at 7 in a target of 6. In the third,
  // 0xFFFFFFFF plus 2 wraps to 1 in 32 bits, so a check on the plain sum would let it through; the
  // fourth has a count far beyond both buffers.
  for (const Range& r : {Range{3, 0, 3}, Range{0, 4, 3}, Range{0xFFFFFFFFu, 0, 2}, Range{0, 0, 0xFFFFFFFFu}})
    EXPECT_THROW(source->CopyTo(r.From, target, r.To, r.Count), ERangeError) << r.From << " " << r.To;
  EXPECT_EQ(Contents(target), (std::vector<uint8_t>{0, 0, 2, 3, 4, 0}));
}

TEST_F(MemoryBufferTest, RawFilesAndStreamsHoldExactlyTheBytes) {
  // The process id in the name keeps test processes that run at the same time from using one
  // another's file.
  const auto file = std::filesystem::temp_directory_path() / ("kv-buf1-" + std::to_string(::getpid()) + ".bin");
  Ref<IWYLinearDataBuffer> a = StoreBytes({1, 2, 3, 250, 0, 7});
  a->SaveToFile(file.string());
  EXPECT_EQ(std::filesystem::file_size(file), 6u);

  Ref<IWYLinearDataBuffer> b = StoreBytes({0, 0, 0, 0, 0, 0});
  b->LoadFromFile(file.string());
  EXPECT_EQ(Contents(b), Contents(a));

  // Loading reads exactly the buffer's size; a short source fails and the
  // size stays, with the bytes read kept.
  Ref<IWYLinearDataBuffer> small = StoreBytes({9, 9});
  small->LoadFromFile(file.string());
  EXPECT_EQ(Contents(small), (std::vector<uint8_t>{1, 2}));
  Ref<IWYLinearDataBuffer> big = StoreBytes({9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_THROW(big->LoadFromFile(file.string()), EReadError);
  EXPECT_EQ(big->GetByteSize(), 8u);
  // The sixth and last byte of the file has arrived, so the read took all there was before it
  // failed.
  EXPECT_EQ(Contents(big)[5], 7);
  std::filesystem::remove(file);
  EXPECT_THROW(big->LoadFromFile(file.string()), EFOpenError);

  auto* stream = TMemoryStream::Create();
  a->SaveToStream(stream);
  EXPECT_EQ(stream->Size(), 6);
  // Saving leaves the position at the end of the stream; without going back, the load would find
  // nothing to read.
  stream->SetPosition(0);
  Ref<IWYLinearDataBuffer> c = StoreBytes({0, 0, 0, 0, 0, 0});
  c->LoadFromStream(stream);
  EXPECT_EQ(Contents(c), Contents(a));
  stream->Free();
}

// A save that fails part way (past the file-size limit, a full disk's
// stand-in) raises and leaves the file that was there whole: the file was
// cut first and kept only the bytes written before the failure.
TEST_F(MemoryBufferTest, ASaveThatFailsPartWayLeavesTheOldFileWhole) {
  const auto file = std::filesystem::temp_directory_path() / ("kv-buf-full-" + std::to_string(::getpid()) + ".bin");
  const std::string old(300, 'Z');
  { std::ofstream(file, std::ios::binary) << old; }
  Ref<IWYLinearDataBuffer> a(static_cast<IWYLinearDataBuffer*>(TWYLinearMemoryBuffer::Create(4096)));
  std::memset(a->ByteWrite(), 0xA5, 4096);
  {
    // The 4096 bytes do not fit under a limit of 1024, so the save breaks off after it has begun.
    // The limit object lives in this block only, so the file is read back and removed without it.
    const TFileSizeLimit limit(1024);
    EXPECT_THROW(a->SaveToFile(file.string()), Exception);
  }
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), old);
  std::filesystem::remove(file);
}

TEST_F(MemoryBufferTest, JsonRoundTripWithCustomDataAndStamp) {
  struct Case {
    bool Available;
    int64_t Number;
  };
  // The numbers cover both ends of the 64-bit range. 2^53 + 1 is the first whole number a double
  // cannot hold, so a reader that went through floating point would return 9007199254740992
  // instead of 9007199254740993.
  for (const Case& c : {Case{false, 0}, Case{true, 1234567890123LL}, Case{false, 17}, Case{true, INT64_MAX},
                        Case{true, INT64_MIN}, Case{true, -1}, Case{true, (int64_t{1} << 53) + 1}}) {
    Ref<IWYLinearDataBuffer> a = StoreBytes({1, 2, 3, 0, 255});
    a->AddCustom(Tag(11));
    a->AddCustom(Tag(12));
    a->GetSequenceStamp()->SetAvailable(c.Available);
    a->GetSequenceStamp()->SetBufferNumber(c.Number);
    const String text = TJsonSerialize::ToJson(a->GetInstance())->ToJson();
    ExpectJqAccepts(text);
    EXPECT_NE(text.find("\"SequenceStamp\""), String::npos) << text;
    EXPECT_NE(text.find("\"Data\""), String::npos) << text;

    Ref<IWYLinearDataBuffer> b = StoreBytes({0, 0, 0, 0, 0});
    Ref<IWYLinearDataBuffer> holder = Share(b); // reading writes into storage of b's own
    TJsonSerialize::FromJson(TJson::Parse(text).Get(), b->GetInstance());
    EXPECT_EQ(Contents(b), Contents(a));
    EXPECT_EQ(Contents(holder), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(b->GetSequenceStamp()->GetAvailable(), c.Available);
    EXPECT_EQ(b->GetSequenceStamp()->GetBufferNumber(), c.Number);
    ASSERT_EQ(b->GetCustomCount(), 2);
    EXPECT_EQ(TagValue(b->GetCustom(0)), 11);
    EXPECT_EQ(TagValue(b->GetCustom(1)), 12);
  }
}

TEST_F(MemoryBufferTest, StoredDataOfAnotherLengthNeverResizes) {
  Ref<IWYLinearDataBuffer> a = StoreBytes({1, 2, 3, 4});
  const String text = TJsonSerialize::ToJson(a->GetInstance())->ToJson();
  Ref<IWYLinearDataBuffer> small = StoreBytes({0, 0});
  TJsonSerialize::FromJson(TJson::Parse(text).Get(), small->GetInstance());
  // The smaller length decides how much is taken: 2 of the 4 stored bytes here, and all 4 for the
  // larger buffer, whose last two bytes keep their 9.
  EXPECT_EQ(Contents(small), (std::vector<uint8_t>{1, 2}));
  Ref<IWYLinearDataBuffer> big = StoreBytes({9, 9, 9, 9, 9, 9});
  TJsonSerialize::FromJson(TJson::Parse(text).Get(), big->GetInstance());
  EXPECT_EQ(Contents(big), (std::vector<uint8_t>{1, 2, 3, 4, 9, 9}));
}

TEST_F(MemoryBufferTest, OwnersOnSeveralThreadsEachGetTheirOwnCopy) {
  Ref<IWYLinearDataBuffer> a(static_cast<IWYLinearDataBuffer*>(TWYLinearMemoryBuffer::Create(4096u)));
  std::memset(a->ByteWrite(), 0x5A, 4096);
  std::vector<Ref<IWYLinearDataBuffer>> shares;
  for (int i = 0; i < 4; ++i) shares.push_back(Share(a));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      // Moves the share out of the vector, so this thread alone is responsible for it and the
      // vector is left with empty references.
      Ref<IWYLinearDataBuffer> mine = std::move(shares[size_t(i)]);
      for (int round = 0; round < 50; ++round) {
        Ref<IWYLinearDataBuffer> passed = Share(mine); // handed on, then written by its new holder
        // mine still holds the same block, so this has to copy in every round, while other threads
        // may be copying the same first block.
        uint8_t* own = passed->ByteModify();
        // In round 0 the copy still holds the 0x5A of the common block; from round 1 on it holds
        // the i this thread wrote the round before. Looking at the last byte also shows that the
        // copy ran to its end.
        if (own[4095] != (round == 0 ? 0x5A : uint8_t(i))) ++wrong;
        std::memset(own, i, 4096);
        mine = passed;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Contents(a), std::vector<uint8_t>(4096, 0x5A));
  // The threads' references ended with them and the vector's were moved out, so a is the last
  // owner. A higher count would mean that a release was lost between threads.
  EXPECT_EQ(BlockOf(a)->CountOwners(), 1);
}

TEST_F(MemoryBufferTest, EnumeratorWalksTheItems) {
  uint8_t values[3] = {5, 6, 7};
  Ref<IEnumerator<uint8_t>> e(static_cast<IEnumerator<uint8_t>*>(TBufferEnumerator<uint8_t>::Create(values, 3)));
  std::vector<uint8_t> seen;
  while (e->MoveNext()) seen.push_back(e->Current());
  EXPECT_EQ(seen, (std::vector<uint8_t>{5, 6, 7}));
  EXPECT_FALSE(e->MoveNext());
  // Goes back to before the first item, not onto it, so MoveNext has to be called before Current
  // is read again.
  e->Reset();
  ASSERT_TRUE(e->MoveNext());
  EXPECT_EQ(e->Current(), 5);
  // No items at all: a null pointer is fine with a count of 0, and the first MoveNext already
  // reports the end.
  Ref<IEnumerator<uint8_t>> none(static_cast<IEnumerator<uint8_t>*>(TBufferEnumerator<uint8_t>::Create(nullptr, 0)));
  EXPECT_FALSE(none->MoveNext());
}

} // namespace
} // namespace Korvane::FundoraTest
