// The hand-over containers: the operation queue, the list of data copies and
// the sample FIFO that cuts fixed-size blocks out of a chain of buffers.
#include "BufferTestSupport.h"

#include "WYVariantStorages.h"
#include "WaitTestSupport.h"

#include <numeric>
#include <thread>

namespace Korvane::FundoraTest {
namespace {

// ---------------------------------------------------------------------------
// Operation list

using OpRef = Ref<IRZNotifyOperation>;

OpRef Op() { return OpRef(static_cast<IRZNotifyOperation*>(TRZNotifyOperation::Create())); }

std::vector<OpRef> Drain(const Ref<IWYOperationList>& AList) {
  std::vector<OpRef> items;
  OpRef op;
  while (AList->Pop(op)) items.push_back(op);
  return items;
}

TEST(OperationList, PushesKeepOrderAndReportTheCount) {
  Ref<IWYOperationList> list(TWYOperationList::Create());
  OpRef a = Op(), b = Op(), x = Op(), y = Op();
  EXPECT_EQ(list->Push(a, false), 1);
  EXPECT_EQ(list->Push(b, false), 2);
  EXPECT_EQ(list->PushBack(x), 3);
  OpRef peeked;
  ASSERT_TRUE(list->Peek(peeked));
  EXPECT_EQ(peeked, x);
  EXPECT_EQ(list->ItemsCount(), 3) << "Peek leaves the operation queued";
  EXPECT_EQ(Drain(list), (std::vector<OpRef>{x, a, b}));

  // A single item replaces what is queued.
  list->Push(a, false);
  list->Push(b, false);
  list->Push(x, false);
  EXPECT_EQ(list->Push(y, true), 1);
  EXPECT_EQ(Drain(list), (std::vector<OpRef>{y}));
}

TEST(OperationList, PushLimitDropsWhenFull) {
  struct Case {
    int32_t Queued, Limit, Result, CountAfter;
  };
  for (const Case& c : {Case{0, 2, 1, 1}, Case{1, 2, 2, 2}, Case{2, 2, 2, 2}, Case{3, 2, 3, 3}, Case{0, 0, 0, 0}}) {
    Ref<IWYOperationList> list(TWYOperationList::Create());
    std::vector<OpRef> queued;
    for (int32_t i = 0; i < c.Queued; ++i) queued.push_back(Op()), list->Push(queued.back(), false);
    OpRef extra = Op();
    EXPECT_EQ(list->PushLimit(extra, c.Limit), c.Result) << c.Queued << " queued, limit " << c.Limit;
    std::vector<OpRef> expected = queued;
    if (c.CountAfter > c.Queued) expected.push_back(extra);
    EXPECT_EQ(Drain(list), expected) << c.Queued << " queued, limit " << c.Limit;
  }
}

TEST(OperationList, EmptyListAnswersFalseAndNil) {
  Ref<IWYOperationList> list(TWYOperationList::Create());
  OpRef op = Op();
  EXPECT_FALSE(list->Pop(op));
  EXPECT_FALSE(op);
  op = Op();
  EXPECT_FALSE(list->Peek(op));
  EXPECT_FALSE(op);
  list->Push(Op(), false);
  list->Clear();
  EXPECT_EQ(list->ItemsCount(), 0);
}

TEST(OperationList, ProducersAndAConsumerLoseNothing) {
  Ref<IWYOperationList> list(TWYOperationList::Create());
  constexpr int kPerThread = 2000;
  std::vector<std::thread> producers;
  for (int t = 0; t < 3; ++t)
    producers.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) list->Push(Op(), false);
    });
  int taken = 0;
  OpRef op;
  // Each poll takes all there is: one a poll, the yields between polls of a
  // loaded machine outlast the bound.
  const bool all = KVWaitUntil([&] {
    while (list->Pop(op)) ++taken;
    return taken >= 3 * kPerThread;
  });
  for (auto& p : producers) p.join();
  ASSERT_TRUE(all) << "taken " << taken << " of " << 3 * kPerThread;
  EXPECT_EQ(list->ItemsCount(), 0);
}

// ---------------------------------------------------------------------------
// Buffer list

class BufferList : public BufferTest {};

TEST_F(BufferList, HoldsCopiesAndDropsNewerDataUnlessQueued) {
  Ref<TWYBufferList<IWYData>> list(TWYBufferList<IWYData>::Create());
  Ref<IWYData> first = Tag(1);
  list->Add(first, false);
  list->Add(Tag(2), false);
  EXPECT_EQ(list->Count(), 1) << "without queueing the newer data is dropped";
  list->Add(Tag(3), true);
  list->Add(Tag(4), true);

  Ref<IWYData> got;
  ASSERT_TRUE(list->PopFirst(got));
  EXPECT_EQ(TagValue(got), 1);
  EXPECT_NE(got.Get(), first.Get()) << "the list keeps a copy, never the caller's object";
  ASSERT_TRUE(list->PopLast(got));
  EXPECT_EQ(TagValue(got), 4);
  list->Delete(0);
  EXPECT_FALSE(list->PopFirst(got));
  EXPECT_EQ(TagValue(got), 4) << "an empty list leaves the out value alone";
  EXPECT_FALSE(list->PopLast(got));
  EXPECT_THROW(list->Delete(0), EArgumentOutOfRangeException);
  list->Add(Tag(5), true);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
}

// ---------------------------------------------------------------------------
// Buffer queue

using RealRef = Ref<IWYRealBuffer>;

// A buffer of ACount samples numbered from AFirst.
RealRef Numbered(uint32_t ACount, double AFirst) {
  RealRef b(static_cast<IWYRealBuffer*>(TWYRealBuffer::Create(ACount)));
  double* p = b->Write();
  for (uint32_t i = 0; i < ACount; ++i) p[i] = AFirst + i;
  return b;
}

RealRef Sized(uint32_t ACount) { return RealRef(static_cast<IWYRealBuffer*>(TWYRealBuffer::Create(ACount))); }

std::vector<double> Range(double AFirst, uint32_t ACount) {
  std::vector<double> v(ACount);
  std::iota(v.begin(), v.end(), AFirst);
  return v;
}

class BufferQueue : public BufferTest {
protected:
  void TearDown() override {
    FQueue->Clear();
    BufferTest::TearDown();
  }
  std::unique_ptr<TWYBufferQueue<IWYRealBuffer>, void (*)(TObject*)> FQueue{TWYBufferQueue<IWYRealBuffer>::Create(),
                                                                          [](TObject* AObject) { AObject->Free(); }};
};

TEST_F(BufferQueue, PopCutsBlocksAcrossBuffersInOrder) {
  auto& q = *FQueue;
  q.Push(Numbered(100, 0));
  q.Push(Numbered(50, 100));
  RealRef block = Sized(120);
  ASSERT_TRUE(q.Pop(block));
  EXPECT_EQ(Values(block), Range(0, 120));
  EXPECT_EQ(q.CollectedSamples(), 30u);
  EXPECT_EQ(q.Count(), 1);
  RealRef big = Sized(40);
  EXPECT_FALSE(q.Pop(big)) << "fewer samples queued than asked for";
  EXPECT_EQ(q.CollectedSamples(), 30u);

  // A request that ends exactly at a buffer's end consumes it; the next pop
  // starts at the following buffer's beginning.
  q.Push(Numbered(10, 150));
  RealRef exact = Sized(30);
  ASSERT_TRUE(q.Pop(exact));
  EXPECT_EQ(Values(exact), Range(120, 30));
  EXPECT_EQ(q.Count(), 1);
  EXPECT_EQ(q.ExtractOffset(), 0u);
  RealRef rest = Sized(10);
  ASSERT_TRUE(q.Pop(rest));
  EXPECT_EQ(Values(rest), Range(150, 10));
  EXPECT_EQ(q.CollectedSamples(), 0u);
  EXPECT_EQ(q.Count(), 0);
}

TEST_F(BufferQueue, HoldsTheProducersBuffersAndTakesThemWhole) {
  auto& q = *FQueue;
  RealRef a = Numbered(8, 0);
  q.Push(a);
  q.Push(Numbered(4, 8));
  EXPECT_EQ(q.GetFirstBufferSize(), 8u);
  RealRef first = q.GetFirstBuffer();
  EXPECT_EQ(first.Get(), a.Get()) << "no copy on Push";
  EXPECT_EQ(q.CollectedSamples(), 4u);
  q.Clear();
  EXPECT_EQ(q.GetFirstBufferSize(), 0u);
  EXPECT_FALSE(q.GetFirstBuffer());
}

TEST_F(BufferQueue, BoundDropsTheOldestBuffers) {
  auto& q = *FQueue;
  q.Push(Numbered(WYBufferQueueBound, 0));
  EXPECT_EQ(q.CollectedSamples(), WYBufferQueueBound) << "exactly the bound is kept";
  q.Push(Numbered(10, 5));
  EXPECT_EQ(q.CollectedSamples(), 10u);
  EXPECT_EQ(q.Count(), 1);
}

// Dropping a partly read buffer takes off only what remained of it and starts
// the next buffer at its beginning; several buffers go when one is not enough.
TEST_F(BufferQueue, BoundAfterAPartialReadKeepsCountAndOffsetTrue) {
  auto& q = *FQueue;
  const uint32_t half = WYBufferQueueBound / 2;
  q.Push(Numbered(half, 0));
  q.Push(Numbered(half, 1));
  RealRef some = Sized(1000);
  ASSERT_TRUE(q.Pop(some));
  EXPECT_EQ(q.CollectedSamples(), WYBufferQueueBound - 1000);
  // 999,000 + 30,000 is above the bound: the first buffer (499,000 left) goes.
  q.Push(Numbered(30000, 7));
  EXPECT_EQ(q.CollectedSamples(), half + 30000);
  EXPECT_EQ(q.ExtractOffset(), 0u);
  RealRef next = Sized(3);
  ASSERT_TRUE(q.Pop(next));
  EXPECT_EQ(Values(next), Range(1, 3)) << "the next block starts at the new first buffer's beginning";

  // One push that needs two drops to get back under the bound.
  q.Clear();
  q.Push(Numbered(600000, 0));
  q.Push(Numbered(400000, 0));
  q.Push(Numbered(900000, 42));
  EXPECT_EQ(q.CollectedSamples(), 900000u);
  EXPECT_EQ(q.Count(), 1);
  EXPECT_LE(q.CollectedSamples(), WYBufferQueueBound);
}

// An empty buffer from a wire holds no sample: blocks are cut across it.
TEST_F(BufferQueue, EmptyBuffersArePassedOver) {
  auto& q = *FQueue;
  q.Push(Numbered(3, 0));
  q.Push(Numbered(0, 0));
  q.Push(Numbered(2, 3));
  RealRef first = Sized(3);
  ASSERT_TRUE(q.Pop(first));
  EXPECT_EQ(Values(first), Range(0, 3));
  RealRef second = Sized(2);
  ASSERT_TRUE(q.Pop(second));
  EXPECT_EQ(Values(second), Range(3, 2));
  q.Push(Numbered(0, 0));
  q.Push(Numbered(4, 5));
  RealRef across = Sized(4);
  ASSERT_TRUE(q.Pop(across));
  EXPECT_EQ(Values(across), Range(5, 4));
  EXPECT_EQ(q.CollectedSamples(), 0u);
}

TEST_F(BufferQueue, ByteBuffersCountBytesAsSamples) {
  std::unique_ptr<TWYBufferQueue<IWYDataBuffer>, void (*)(TObject*)> q{TWYBufferQueue<IWYDataBuffer>::Create(),
                                                                       [](TObject* AObject) { AObject->Free(); }};
  auto bytes = [](std::initializer_list<uint8_t> AValues) {
    Ref<IWYDataBuffer> b(static_cast<IWYDataBuffer*>(TWYMemoryBuffer::Create(uint32_t(AValues.size()))));
    std::memcpy(b->ByteWrite(), AValues.begin(), AValues.size());
    return b;
  };
  q->Push(bytes({1, 2, 3}));
  q->Push(bytes({4, 5}));
  Ref<IWYDataBuffer> out(static_cast<IWYDataBuffer*>(TWYMemoryBuffer::Create(4)));
  ASSERT_TRUE(q->Pop(out));
  EXPECT_EQ(std::vector<uint8_t>(out->ByteRead(), out->ByteRead() + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(q->CollectedSamples(), 1u);
  q->Clear();
}

// One queue carries one item type, as Pop cuts blocks across buffers. A
// buffer of another item size while samples of the first are queued is
// refused at the push, the queue unchanged: queued, it made a later Pop
// raise half way, after taking the buffers before it, with the samples
// still counted, and the next Pop then read a queue emptier than its count.
// Once nothing is queued a buffer of any item size starts the queue afresh;
// a block of another item type than the queue's is refused before anything
// is taken.
TEST_F(BufferQueue, ABufferOfAnotherItemTypeIsRefusedWithTheQueueUnchanged) {
  std::unique_ptr<TWYBufferQueue<IWYDataBuffer>, void (*)(TObject*)> q{TWYBufferQueue<IWYDataBuffer>::Create(),
                                                                       [](TObject* AObject) { AObject->Free(); }};
  const auto AsData = [](TWYGenericBuffer* ABuffer) { return Ref<IWYDataBuffer>(static_cast<IWYGenericBuffer*>(ABuffer)); };
  const std::vector<double> reals = {0.5, 1.5};
  const std::vector<int32_t> ints = {7, 8, 9};
  const auto Reals = [&] { return AsData(TWYRealBuffer::CreateData(reals.data(), 2)); };
  const auto Ints = [&] { return AsData(TWYIntegerBuffer::CreateData(ints.data(), 3)); };
  q->Push(Reals());
  EXPECT_THROW(q->Push(Ints()), EInvalidCast);
  EXPECT_EQ(q->CollectedSamples(), 2u);
  EXPECT_EQ(q->Count(), 1);
  Ref<IWYDataBuffer> four = AsData(TWYRealBuffer::Create(4u));
  EXPECT_FALSE(q->Pop(four));
  Ref<IWYDataBuffer> intsOut = AsData(TWYIntegerBuffer::Create(2u));
  EXPECT_THROW(q->Pop(intsOut), EInvalidCast);
  EXPECT_EQ(q->CollectedSamples(), 2u);
  EXPECT_EQ(q->ExtractOffset(), 0u);
  Ref<IWYDataBuffer> two = AsData(TWYRealBuffer::Create(2u));
  ASSERT_TRUE(q->Pop(two));
  EXPECT_EQ(std::vector<double>(two.As<IWYRealBuffer>()->Read(), two.As<IWYRealBuffer>()->Read() + 2), reals);
  EXPECT_EQ(q->CollectedSamples(), 0u);

  // Empty again: integers start it afresh.
  q->Push(Ints());
  q->Push(Ints());
  Ref<IWYDataBuffer> five = AsData(TWYIntegerBuffer::Create(5u));
  ASSERT_TRUE(q->Pop(five));
  EXPECT_EQ(std::vector<int32_t>(five.As<IWYIntegerBuffer>()->Read(), five.As<IWYIntegerBuffer>()->Read() + 5),
            (std::vector<int32_t>{7, 8, 9, 7, 8}));
  EXPECT_EQ(q->CollectedSamples(), 1u);
  q->Clear();
}

TEST_F(BufferQueue, ConcurrentPushAndPopKeepTheSampleOrder) {
  auto& q = *FQueue;
  constexpr uint32_t kBlocks = 400, kIn = 37, kOut = 64;
  std::thread producer([&] {
    for (uint32_t i = 0; i < kBlocks; ++i) q.Push(Numbered(kIn, double(i * kIn)));
  });
  std::vector<double> received;
  while (received.size() + kOut <= kBlocks * kIn) {
    RealRef block = Sized(kOut);
    if (!q.Pop(block)) continue;
    auto v = Values(block);
    received.insert(received.end(), v.begin(), v.end());
  }
  producer.join();
  EXPECT_EQ(received, Range(0, uint32_t(received.size())));
  EXPECT_EQ(q.CollectedSamples(), kBlocks * kIn - received.size());
}

} // namespace
} // namespace Korvane::FundoraTest
