// Storage blocks, the allocator, proxies, the data base type and the generic
// and memory buffers (copy on write, access objects, resize, raw files).
#include "BufferTestSupport.h"

#include "Korvane.ClassManagement.h"
#include "Korvane.Json.h"
#include "System.Classes.h"
#include "System.IOUtils.h"

#include "../../platform/runtime/tests/JsonTestSupport.h"

#include <cstring>
#include <filesystem>
#include <numeric>

namespace Korvane::FundoraTest {
namespace {

class StoreTest : public BufferTest {};

TEST_F(StoreTest, AllocationIsAlignedAndZeroIsNil) {
  EXPECT_EQ(WYBufferAllocate(0), nullptr);
  EXPECT_EQ(WYBufferAllocate(0x80000000u), nullptr); // beyond the allocator's signed size
  // Sizes just below, at and above 32 show that the 32-byte alignment of the address does not
  // depend on the size requested.
  for (uint32_t size : {1u, 3u, 31u, 32u, 33u, 1000u, 65537u}) {
    void* p = WYBufferAllocate(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << size;
    std::memset(p, 0xAB, size); // the whole size is usable (ASan checks)
    WYBufferDeallocate(p, size);
  }
  WYBufferDeallocate(nullptr, 0);
}

TEST_F(StoreTest, EmptyMemoryBlockHasNoData) {
  auto* block = TWYSmartMemoryBuffer::Create(0u);
  EXPECT_EQ(block->GetData(), nullptr);
  EXPECT_EQ(block->GetSize(), 0u);
  // A new block has no holders yet, so a reference is taken first; giving it back is what destroys
  // the block.
  block->AddReff(true);
  block->RemoveReff(true); // destroys it
}

// Copies in both directions between 100 and 60 bytes. Into the big block, bytes 0 to 59 become 101
// to 160 and bytes 60 to 99 keep their old values 61 to 100. Into the small block, its bytes
// become 1 to 60.
TEST_F(StoreTest, CopyFromCopiesTheSmallerSize) {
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
      const uint8_t expected = i < 60 ? (intoBig ? small[i] : big[i]) : big[i];
      ASSERT_EQ(bytes[i], expected) << i;
    }
    // No reference was ever added to either block, so they are freed directly instead of through
    // RemoveReff.
    a->Free();
    b->Free();
  }
}

// Holders and owners are counted apart. Two owning holders make SingleOwner false; RemoveOwnerShip
// takes away one owner but no holder, so SingleOwner turns true while two releases are still due.
// The first release leaves the block alive and the second destroys it, which the global store
// count shows.
TEST_F(StoreTest, CountingProtocol) {
  const int32_t before = _WYCountStores.load();
  auto* block = TWYSmartMemoryBuffer::Create(16u);
  EXPECT_EQ(_WYCountStores.load(), before + 1);
  block->AddReff(true);
  block->AddReff(true);
  EXPECT_FALSE(block->SingleOwner());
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

// Both kinds of clone have the same size and storage of their own. The contents are compared only
// for a preserving clone, so callers must not rely on the bytes of the other kind.
TEST_F(StoreTest, CloneKeepsBytesOnlyWhenAsked) {
  const uint8_t bytes[4] = {1, 2, 3, 4};
  auto* block = TWYSmartMemoryBuffer::CreateData(bytes, 4);
  for (bool preserve : {true, false}) {
    auto* clone = static_cast<TWYSmartMemoryBuffer*>(block->Clone(preserve));
    EXPECT_EQ(clone->GetSize(), 4u);
    EXPECT_NE(clone->GetData(), block->GetData());
    // A clone does not inherit the holders of its source, which is why it can be freed directly
    // below.
    EXPECT_EQ(clone->CountTransports(), 0);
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
    // Reached only if Clone returns. It records the failure without throwing, so the block is
    // still freed below.
    ADD_FAILURE() << "no error";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Cloning is not implemented for "), String::npos) << e.Message();
    // The message has to name the actual class of the block, not the base class that raises the
    // error.
    EXPECT_NE(e.Message().find(block->ClassName()), String::npos) << e.Message();
  }
  block->Free();
}

// A proxy that accepts only parameters whose first value equals its own.
class TKeyedProxy : public TWYSmartBufferProxy {
  KV_CLASS_INLINE(TKeyedProxy, TWYSmartBufferProxy)
public:
  TKeyedProxy(TWYSmartBuffer* AOwner, TWYProxyParameters AParameters)
      : TWYSmartBufferProxy(AOwner, AParameters), Key(AParameters.empty() ? 0 : AParameters[0].AsType<int32_t>()) {}
  bool MatchesParameters(const TWYProxyParameters& AParameters) override {
    return !AParameters.empty() && AParameters[0].AsType<int32_t>() == Key;
  }
  void Syncronize(TBufferAccessModes AModes) override {
    ++Syncs;
    LastModes = AModes;
  }
  int32_t Key;
  int32_t Syncs = 0;
  TBufferAccessModes LastModes;
};

// While its references are held, a proxy is shared by requests with the same class and matching
// parameters: key 1 twice gives one proxy, key 2 a second, and the base class a third. Leaving the
// inner scope drops the references and the count falls to 0, so the block itself does not keep its
// proxies alive.
TEST_F(StoreTest, ProxiesAreFoundAgainAndLeaveWhenTheyGo) {
  auto* block = TWYSmartMemoryBuffer::Create(8u);
  block->AddReff(true);
  {
    Ref<IWYSmartBufferProxy> a = block->GetProxy(ClassOf<TKeyedProxy>(), {TValue::From<int32_t>(1)});
    Ref<IWYSmartBufferProxy> again = block->GetProxy(ClassOf<TKeyedProxy>(), {TValue::From<int32_t>(1)});
    EXPECT_EQ(a.Get(), again.Get());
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
  // Borrowed from intf, so it is valid only until intf is cleared at the end of the test.
  auto* proxy = static_cast<TKeyedProxy*>(intf->GetInstance());
  // The holders serve only as identities for the lock entries; nothing is called on them here.
  TObject holderA, holderB;
  proxy->Lock(&holderA, {TBufferAccessMode::Read});
  proxy->Lock(&holderB, {TBufferAccessMode::Write});
  proxy->Lock(&holderA, {TBufferAccessMode::Read}); // replaces A's entry
  // One unlock is enough for A although it locked twice, because its second lock replaced the
  // first. B still holds the proxy, so nothing is synchronised yet.
  proxy->Unlock(&holderA);
  EXPECT_EQ(proxy->Syncs, 0);
  proxy->Unlock(&holderB);
  EXPECT_EQ(proxy->Syncs, 1);
  // The modes are gathered over the whole locked period: A's Read is still reported although A
  // left before B.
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
  // Stored custom data carries class names, so the tag class is registered before a test reads
  // any.
  static void SetUpTestSuite() { TClassManagement::RegisterClasses({ClassOf<TTestTag>()}); }
};

// The copy has the values 10, 20 and 30 in the same order but in other objects. A null source
// gives a data object with an empty custom list, and MakeCopy on the plain base type raises
// because it is abstract there.
TEST_F(DataTest, CopiesOfCustomDataAreDistinctAndInOrder) {
  Ref<IWYData> source = Tag(0);
  for (int64_t v : {10, 20, 30}) source->AddCustom(Tag(v));
  Ref<IWYData> copy(static_cast<IWYData*>(TWYData::CreateEx(source)));
  ASSERT_EQ(copy->GetCustomCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(TagValue(copy->GetCustom(i)), 10 * (i + 1));
    EXPECT_NE(copy->GetCustom(i).Get(), source->GetCustom(i).Get());
  }
  Ref<IWYData> empty(static_cast<IWYData*>(TWYData::CreateEx(nullptr)));
  EXPECT_EQ(empty->GetCustomCount(), 0);
  EXPECT_THROW(empty->GetCustom(0), Exception);
  EXPECT_THROW(empty->MakeCopy(), EAbstractError);
}

TEST_F(DataTest, AssigningItselfKeepsTheCustomData) {
  Ref<IWYData> data = Tag(1);
  data->AddCustom(Tag(2));
  // Source and target are the same object, so clearing the target before copying would lose the
  // entry.
  data->GetInstance()->AssignData(data);
  ASSERT_EQ(data->GetCustomCount(), 1);
  EXPECT_EQ(TagValue(data->GetCustom(0)), 2);
}

TEST_F(DataTest, CustomArrayRoundTrip) {
  Ref<IWYData> data = Tag(5);
  String text = TJsonSerialize::ToJson(data->GetInstance())->ToJson();
  ExpectJqAccepts(text);
  // An empty custom list is written as an empty array, not left out.
  EXPECT_NE(text.find("\"Custom\": []"), String::npos) << text;

  data->AddCustom(Tag(6));
  // Nests a second level, 5 holding 6 holding 7, so that the reader has to recurse.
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
  // TStringList is an ordinary runtime class, but it does not descend from the data type, so the
  // entry must raise instead of being added.
  const String text = R"({"Tag": 1, "Custom": [{"TStringList": {}}]})";
  Ref<IWYData> read = Tag(0);
  EXPECT_THROW(TJsonSerialize::FromJson(TJson::Parse(text).Get(), read->GetInstance()), Exception);
}

} // namespace
} // namespace Korvane::FundoraTest
