// The threaded filter bases between a test generator and a test sink: start,
// buffers and stop along the wire with and without a worker, the bounded
// queue in both full modes, a filter stopping itself from its worker, and the
// Threading settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "FundoraTestSupport.h"
#include "Korvane.Json.h"
#include "WYCommonFilter.h"
#include "WaitTestSupport.h"

namespace Korvane {
namespace filtertest {

using TOp = Ref<IRZNotifyOperation>;

using FundoraTest::NoHandler;

Ref<IWYData> RealBlock(double AFirst, uint32_t ASize = 1024) {
  TWYRealBuffer* b = TWYRealBuffer::Create(ASize);
  Ref<IWYData> data = b->GetDataIntf();
  Ref<IWYRealBuffer> real = data.Query<IWYRealBuffer>();
  for (uint32_t i = 0; i < ASize; ++i) real->SetItem(i, AFirst);
  return data;
}

using FundoraTest::TTestGenerator;
using FundoraTest::TTestSink;

using FundoraTest::TOwned;
using FundoraTest::TTestFilter;

struct TChain {
  TOwned<TTestGenerator> Gen{TTestGenerator::Create(nullptr)};
  TOwned<TTestFilter> Filter{TTestFilter::Create(nullptr)};
  TOwned<TTestSink> Sink{TTestSink::Create(nullptr)};
  TChain(bool AThreaded, uint32_t AQueueSize = 15, TWYQueueFullMode AMode = fmBlock) {
    Filter->Threading()->SetEnabled(AThreaded);
    Filter->Threading()->Queue()->SetSize(AQueueSize);
    Filter->Threading()->Queue()->SetFullMode(AMode);
    EXPECT_TRUE(Gen->Out->Connect(Filter->In.Get()));
    EXPECT_TRUE(Filter->Out->Connect(Sink->In.Get()));
  }
  // Starts a stream at 44100 and sends buffer 1, which holds the worker in the
  // sink until the returned gate is signalled.
  Ref<IEvent> StartWithGatedFirstBuffer() {
    Sink->Gate = TEvent::Create(rmManualReset);
    Gen->Out->Notify(TRZStartSampleRateOperation::Create(44100));
    Gen->Out->SubmitBuffer(RealBlock(1));
    return Sink->Gate;
  }
  // Waits until the worker has processed everything queued.
  void Drain() {
    if (Ref<IWYFilterThread> thread = Filter->FilterThread()) {
      EXPECT_TRUE(thread->GetQueueEvent()->WaitFor(kKVWaitMs)) << "the worker never emptied its queue";
    }
  }
};

std::vector<String> Expected(std::initializer_list<int> AValues, int ASize = 1024) {
  std::vector<String> log{"start 44100"};
  for (int v : AValues) log.push_back(IntToStr(v) + "/" + IntToStr(ASize));
  log.push_back("stop");
  return log;
}

TEST(ThreadedFilter, PassesStartBuffersInOrderAndStopWithAndWithoutWorker) {
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "on the delivering thread");
    TChain chain(threaded);
    chain.Filter->Factor = 2.0;
    chain.Gen->Out->Notify(TRZStartSampleRateOperation::Create(44100));
    EXPECT_TRUE(chain.Filter->Running());
    EXPECT_EQ(bool(chain.Filter->FilterThread()), threaded);
    for (int i = 1; i <= 20; ++i) chain.Gen->Out->SubmitBuffer(RealBlock(i));
    chain.Drain();
    chain.Gen->Out->Stop();
    EXPECT_FALSE(chain.Filter->Running());
    EXPECT_FALSE(chain.Filter->FilterThread());
    std::vector<String> expected{"start 44100"};
    for (int i = 1; i <= 20; ++i) expected.push_back(IntToStr(2 * i) + "/1024");
    expected.push_back("stop");
    EXPECT_EQ(chain.Sink->Log, expected);
  }
}

// Queue size 1, fmBlock: nothing is lost or reordered, and a sender never
// gets more than one buffer ahead of the queue: while the worker delivers
// buffer k, buffer k+1 may wait in the queue and the sender of k+2 has not
// returned yet.
TEST(ThreadedFilter, BlockingQueueOfOneHoldsTheSenderBack) {
  TChain chain(true, 1, fmBlock);
  std::atomic<int> returned{0};
  std::atomic<int> ahead{0};
  chain.Sink->OnBuffer = [&](double AValue) {
    const int k = static_cast<int>(AValue);
    if (returned.load() > k + 1) ahead.fetch_add(1);
  };
  chain.Gen->Out->Notify(TRZStartSampleRateOperation::Create(44100));
  for (int i = 1; i <= 300; ++i) {
    chain.Gen->Out->SubmitBuffer(RealBlock(i, 64));
    returned.store(i);
  }
  chain.Drain();
  chain.Gen->Out->Stop();
  EXPECT_EQ(ahead.load(), 0);
  ASSERT_EQ(chain.Sink->Log.size(), 302u);
  for (int i = 1; i <= 300; ++i) EXPECT_EQ(chain.Sink->Log[i], IntToStr(i) + "/64");
  EXPECT_EQ(chain.Sink->Log.back(), "stop");
}

// Queue size 1, fmDropData under a slow sink: buffer 1 is at the sink, buffer 2
// waits in the queue, later ones are dropped (reported on the main thread),
// and what arrives keeps its order.
class TQueueFullCounter : public TObject {
  KV_CLASS_INLINE(TQueueFullCounter, TObject)
public:
  void Full(TObject* ASender) {
    ++Count;
    SameThread = SameThread && std::this_thread::get_id() == Main;
    Sender = ASender;
  }
  int Count = 0;
  bool SameThread = true;
  TObject* Sender = nullptr;
  std::thread::id Main = std::this_thread::get_id();
};

TEST(ThreadedFilter, DroppingQueueOfOneLosesNewestAndKeepsOrder) {
  TChain chain(true, 1, fmDropData);
  TQueueFullCounter counter;
  chain.Filter->Threading()->SetOnQueueFull(TNotifyEvent(&counter, &TQueueFullCounter::Full));
  Ref<IEvent> gate = chain.StartWithGatedFirstBuffer();
  ASSERT_TRUE(chain.Sink->Entered->WaitFor(kKVWaitMs)); // the worker is busy with buffer 1
  for (int i = 2; i <= 5; ++i) chain.Gen->Out->SubmitBuffer(RealBlock(i));
  EXPECT_EQ(counter.Count, 3); // 3, 4 and 5 found the queue full
  EXPECT_TRUE(counter.SameThread);
  EXPECT_EQ(counter.Sender, chain.Filter->FilterThread()->GetInstance());
  gate->Signal();
  chain.Drain();
  for (int i = 6; i <= 7; ++i) {
    chain.Gen->Out->SubmitBuffer(RealBlock(i));
    chain.Drain();
  }
  chain.Gen->Out->Stop();
  EXPECT_EQ(chain.Sink->Log, Expected({1, 2, 6, 7}));
}

TEST(ThreadedFilter, StopsItsOwnWorkerWithoutWaitingForItself) {
  TChain chain(true, 4);
  chain.Gen->Out->Notify(TRZStartSampleRateOperation::Create(44100));
  chain.Gen->Out->SubmitBuffer(RealBlock(1));
  chain.Gen->Out->SubmitBuffer(RealBlock(-1)); // end of data: the filter stops itself on its worker
  ASSERT_TRUE(chain.Sink->Stopped->WaitFor(kKVWaitMs));
  EXPECT_TRUE(chain.Filter->WorkerStopped);
  EXPECT_FALSE(chain.Filter->FilterThread());
  EXPECT_FALSE(chain.Filter->Running());
  // Later buffers are processed on the delivering thread; a new start makes a new worker.
  chain.Gen->Out->SubmitBuffer(RealBlock(2));
  chain.Gen->Out->Notify(TRZStartSampleRateOperation::Create(8000));
  EXPECT_TRUE(chain.Filter->FilterThread());
  chain.Gen->Out->SubmitBuffer(RealBlock(3));
  chain.Drain();
  chain.Gen->Out->Stop();
  EXPECT_EQ(chain.Sink->Log, (std::vector<String>{"start 44100", "1/1024", "stop", "2/1024", "start 8000", "3/1024",
                                                  "stop"}));
}

TEST(ThreadedFilter, DisabledFilterDropsBuffersAndThreadingTakesEffectAtNextStart) {
  TChain chain(false);
  chain.Gen->Out->Notify(TRZStartSampleRateOperation::Create(44100));
  chain.Filter->SetEnabled(false);
  chain.Gen->Out->SubmitBuffer(RealBlock(1));
  chain.Filter->SetEnabled(true);
  chain.Filter->Threading()->SetEnabled(true);
  EXPECT_FALSE(chain.Filter->FilterThread()); // read at the next start only
  chain.Gen->Out->SubmitBuffer(RealBlock(2));
  chain.Gen->Out->Stop();
  chain.Gen->Out->Notify(TRZStartSampleRateOperation::Create(44100));
  ASSERT_TRUE(chain.Filter->FilterThread());
  chain.Filter->Threading()->SetPriority(tpLower); // a running worker follows at once
  EXPECT_EQ(chain.Filter->FilterThread()->GetPriority(), tpLower);
  chain.Gen->Out->Stop();
  EXPECT_EQ(chain.Sink->Log, (std::vector<String>{"start 44100", "2/1024", "stop", "start 44100", "stop"}));
}

// A sender asleep for room (its locks given up) while a stop comes from
// another thread: the stop waits, its locks given up too, for the worker to
// process what is queued, so the sleeping sender wakes into a live worker and
// returns, and the stop goes through after the buffers queued before it (the
// sanitizer trees check the worker's life). The sender's own buffer goes in
// once there is room, before or after the stop's last look at the queue.
TEST(ThreadedFilter, AStopWhileASenderSleepsForRoomLeavesTheSenderALiveWorker) {
  TChain chain(true, 1, fmBlock);
  TQueueFullCounter counter; // reported from the sender's thread, run here through the main-thread queue
  chain.Filter->Threading()->SetOnQueueFull(TNotifyEvent(&counter, &TQueueFullCounter::Full));
  Ref<IEvent> gate = chain.StartWithGatedFirstBuffer();
  ASSERT_TRUE(chain.Sink->Entered->WaitFor(kKVWaitMs)); // the worker is busy with buffer 1
  chain.Gen->Out->SubmitBuffer(RealBlock(2));           // queued: the queue is full
  std::atomic<bool> senderBack{false}, stopBack{false};
  std::thread sender([&] {
    chain.Gen->Out->SubmitBuffer(RealBlock(3));
    senderBack.store(true);
  });
  // The report comes before the wait; with the worker held, the wait ends asleep with the locks given up.
  ASSERT_TRUE(KVWaitUntil([&] { return counter.Count > 0; }, [] { ProcessMainThreadExecuteQueueAll(); }));
  std::thread stopper([&] {
    chain.Gen->Out->Stop();
    stopBack.store(true);
  });
  gate->Signal();
  stopper.join();
  sender.join();
  EXPECT_TRUE(senderBack.load());
  EXPECT_TRUE(stopBack.load());
  EXPECT_TRUE(counter.SameThread);
  EXPECT_FALSE(chain.Filter->FilterThread());
  ASSERT_GE(chain.Sink->Log.size(), 4u);
  EXPECT_EQ(std::vector<String>(chain.Sink->Log.begin(), chain.Sink->Log.begin() + 3),
            (std::vector<String>{"start 44100", "1/1024", "2/1024"}));
  EXPECT_NE(std::find(chain.Sink->Log.begin() + 3, chain.Sink->Log.end(), String("stop")), chain.Sink->Log.end());
}

// A stop on the main thread while the worker waits for work only the main
// thread does (as a sender into a full main-thread queue waits for a slot):
// the stop's wait for the queue is published as a wait for the worker, so the
// worker goes on and the stop passes every block. The two waited for each
// other: the stop for the worker's queue, the worker for the main thread.
TEST(ThreadedFilter, AStopOnTheMainThreadLetsAWorkerThatWaitsForTheMainThreadGoOn) {
  ASSERT_TRUE(IsMainThread());
  TChain chain(true, 4);
  std::atomic<bool> wentOn{false};
  chain.Sink->OnBuffer = [&wentOn](double AFirst) {
    if (AFirst == 1) wentOn = KVWaitUntil([] { return MainThreadWaitsForCallingThread(); });
  };
  chain.Gen->Out->Notify(TRZStartSampleRateOperation::Create(44100));
  for (int i = 1; i <= 3; ++i) chain.Gen->Out->SubmitBuffer(RealBlock(i, 256));
  chain.Gen->Out->Stop();
  EXPECT_TRUE(wentOn.load()) << "the worker was left waiting for the stop's thread";
  EXPECT_FALSE(MainThreadWaitsForCallingThread());
  EXPECT_EQ(chain.Sink->Log, (std::vector<String>{"start 44100", "1/256", "2/256", "3/256", "stop"}));
}

TEST(ThreadedFilter, DestroyingARunningFilterEndsItsWorker) {
  TChain chain(true);
  Ref<IEvent> gate = chain.StartWithGatedFirstBuffer();
  chain.Gen->Out->SubmitBuffer(RealBlock(2));
  ASSERT_TRUE(chain.Sink->Entered->WaitFor(kKVWaitMs));
  Ref<IWYFilterThread> worker = chain.Filter->FilterThread();
  gate->Signal();
  chain.Filter.reset(); // terminates the worker and waits for it
  EXPECT_TRUE(worker->IsTerminated());
  EXPECT_TRUE(static_cast<TBasicThread*>(worker->GetInstance())->IsFinished());
}

TEST(ThreadedFilter, ThreadingSettingsAndStoredForm) {
  TOwned<TTestFilter> filter(TTestFilter::Create(nullptr));
  TWYThreadingQueue* queue = filter->Threading()->Queue();
  queue->SetSize(0);
  EXPECT_EQ(queue->Size(), 1u); // at least 1
  queue->SetSize(15);
  filter->Threading()->SetEnabled(true);
  filter->Threading()->Queue()->SetFullMode(fmDropData);
  const String text = TJsonSerialize::ToJson(filter.get())->ToJson(false);
  EXPECT_NE(text.find("\"Threading\":{\"Enabled\":true,\"Queue\":{\"FullMode\":\"fmDropData\"}}"), String::npos)
      << text;

  TOwned<TTestFilter> copy(TTestFilter::Create(nullptr));
  copy->SetThreading(filter->Threading());
  EXPECT_TRUE(copy->Threading()->Enabled());
  EXPECT_EQ(copy->Threading()->Queue()->FullMode(), fmDropData);
}

// A stop right after 30 buffers through a queue of 4 lets the worker process
// what is still queued, then ends it: every buffer reaches the sink, in
// order, then the stop; the next start gets a new worker. Ten rounds.
TEST(ThreadedFilter, StopWithAFullQueueDeliversEveryBufferInOrderThenStop) {
  TChain chain(true, 4);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    chain.Sink->Log.clear();
    chain.Gen->Out->Notify(TRZStartSampleRateOperation::Create(44100));
    ASSERT_TRUE(chain.Filter->FilterThread());
    for (int i = 1; i <= 30; ++i) chain.Gen->Out->SubmitBuffer(RealBlock(i, 256));
    chain.Gen->Out->Stop();
    EXPECT_FALSE(chain.Filter->FilterThread());
    ASSERT_EQ(chain.Sink->Log.size(), 2u + 30u);
    EXPECT_EQ(chain.Sink->Log.front(), "start 44100");
    EXPECT_EQ(chain.Sink->Log.back(), "stop");
    for (size_t i = 1; i + 1 < chain.Sink->Log.size(); ++i) EXPECT_EQ(chain.Sink->Log[i], IntToStr(int(i)) + "/256");
  }
}

// The worker's queue on its own: a worker over a test filter's settings whose
// handler is given here; operations carry (sender, number).
using TTagged = TRZTypedSuppliedOperation<int64_t>;
constexpr int64_t SenderStep = 1'000'000;

struct TQueueRig {
  TOwned<TTestFilter> Owner{TTestFilter::Create(nullptr)};
  Ref<IWYFilterThread> Thread;
  TQueueRig(uint32_t ASize, TWYQueueFullMode AMode, const TWYFilterOperationProc& AHandle) {
    Owner->Threading()->Queue()->SetSize(ASize);
    Owner->Threading()->Queue()->SetFullMode(AMode);
    Thread = Ref<IWYFilterThread>(TWYFilterThread::CreateEx(Owner.get(), Owner->Lock(), Owner->Threading(), AHandle));
  }
  ~TQueueRig() {
    if (Thread) Thread->Terminate();
  }
  void Push(int64_t AValue) { Thread->PushOperation(TOp(TTagged::Create(AValue))); }
  bool Drain() { return Thread->GetQueueEvent()->WaitFor(kKVWaitMs); }
};

int64_t ValueOf(const TOp& AOperation) { return RZOperationAs<TTagged>(AOperation)->Value; }

// Senders pushing at once through queues of several sizes (fmBlock): each
// sender's operations arrive exactly once and in its order, and whenever the
// worker takes one, the operations that senders have finished queuing and
// the worker has not taken yet are never more than the queue's size. A worker
// that now and then dawdles lets the queue run full; one that keeps up lets it
// run empty, so both the sleeping senders and the sleeping worker are woken.
TEST(FilterThreadQueue, EverySendersOperationsArriveOnceInOrderWithinTheBound) {
  struct TCase {
    uint32_t Size;
    int Senders;
  };
  for (const TCase c : {TCase{1, 1}, TCase{2, 1}, TCase{15, 1}, TCase{1, 3}, TCase{4, 3}, TCase{15, 3}}) {
    SCOPED_TRACE(testing::Message() << "size " << c.Size << ", senders " << c.Senders);
    constexpr int PerSender = 3000;
    std::vector<std::atomic<int64_t>> returned(c.Senders);
    std::vector<int64_t> next(c.Senders, 0);
    std::atomic<int> taken{0}, disorder{0}, beyondBound{0};
    TQueueRig rig(c.Size, fmBlock, [&](const TOp& AOperation) {
      const int64_t value = ValueOf(AOperation);
      const int sender = int(value / SenderStep);
      if (value % SenderStep != next[sender]++) disorder.fetch_add(1);
      const int64_t took = taken.fetch_add(1) + 1;
      int64_t queued = 0;
      for (auto& r : returned) queued += r.load();
      if (queued - took > int64_t(c.Size)) beyondBound.fetch_add(1);
      if (took % 97 == 0)
        for (int i = 0; i < 200; ++i) std::this_thread::yield();
    });
    std::vector<std::thread> senders;
    for (int s = 0; s < c.Senders; ++s)
      senders.emplace_back([&, s] {
        for (int k = 0; k < PerSender; ++k) {
          rig.Push(s * SenderStep + k);
          returned[s].store(k + 1);
          if (k % 61 == 0)
            for (int i = 0; i < 100; ++i) std::this_thread::yield();
        }
      });
    for (auto& t : senders) t.join();
    ASSERT_TRUE(rig.Drain());
    EXPECT_EQ(taken.load(), c.Senders * PerSender);
    EXPECT_EQ(disorder.load(), 0);
    EXPECT_EQ(beyondBound.load(), 0);
    for (int s = 0; s < c.Senders; ++s) EXPECT_EQ(next[s], PerSender);
  }
}

// A queue made for 2 whose size is raised to 64 while the worker is busy takes
// 40 operations without a sender waiting (the ring grows, keeping the order);
// lowered to 3 again, a sender waits for room as before.
TEST(FilterThreadQueue, RaisingTheSizeGrowsTheRingInOrderAndLoweringItBoundsAgain) {
  Ref<IEvent> gate = TEvent::Create(rmManualReset);
  Ref<IEvent> entered = TEvent::Create(rmManualReset);
  std::vector<int64_t> seen;
  std::atomic<int64_t> returned{0};
  std::atomic<int> beyondBound{0};
  std::atomic<uint32_t> bound{64};
  TQueueRig rig(2, fmBlock, [&](const TOp& AOperation) {
    seen.push_back(ValueOf(AOperation));
    if (returned.load() - int64_t(seen.size()) > int64_t(bound.load())) beyondBound.fetch_add(1);
    if (seen.size() == 1 || seen.size() == 42) {
      entered->Signal();
      gate->WaitFor();
    }
  });
  TWYThreadingQueue* queue = rig.Owner->Threading()->Queue();
  queue->SetSize(64);
  rig.Push(0);
  returned.store(1);
  ASSERT_TRUE(entered->WaitFor(kKVWaitMs)); // the worker holds 0
  for (int k = 1; k <= 40; ++k) {
    rig.Push(k); // never waits: 40 fit
    returned.store(k + 1);
  }
  EXPECT_FALSE(rig.Thread->GetQueueEvent()->WaitFor(0));
  entered->Reset();
  gate->Signal();
  ASSERT_TRUE(rig.Drain());
  gate->Reset();
  queue->SetSize(3);
  bound.store(3);
  std::thread sender([&] {
    for (int k = 41; k <= 80; ++k) {
      rig.Push(k);
      returned.store(k + 1);
    }
  });
  ASSERT_TRUE(entered->WaitFor(kKVWaitMs)); // the worker holds 41; the sender fills the queue and waits
  gate->Signal();
  sender.join();
  ASSERT_TRUE(rig.Drain());
  std::vector<int64_t> expected(81);
  for (int k = 0; k <= 80; ++k) expected[k] = k;
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(beyondBound.load(), 0);
}

// A size beyond what the ring holds acts as the ring's 1024: with the worker
// busy, a dropping queue takes 1024 operations and drops the rest, and the
// worker then gets exactly those, in order (a bound above the ring would put
// new operations over queued ones).
TEST(FilterThreadQueue, ASizeBeyondTheRingHoldsWhatTheRingHolds) {
  Ref<IEvent> gate = TEvent::Create(rmManualReset);
  Ref<IEvent> entered = TEvent::Create(rmManualReset);
  std::vector<int64_t> seen;
  TQueueRig rig(5000, fmDropData, [&](const TOp& AOperation) {
    seen.push_back(ValueOf(AOperation));
    if (seen.size() == 1) {
      entered->Signal();
      gate->WaitFor();
    }
  });
  rig.Push(0);
  ASSERT_TRUE(entered->WaitFor(kKVWaitMs)); // the worker holds 0
  for (int k = 1; k <= 1100; ++k) rig.Push(k);
  gate->Signal();
  ASSERT_TRUE(rig.Drain());
  std::vector<int64_t> expected(1025);
  for (int k = 0; k <= 1024; ++k) expected[k] = k;
  EXPECT_EQ(seen, expected);
}

// Flushes from another thread while senders push and the worker takes: each
// operation is either taken by the worker or dropped by a flush, never both
// and never neither (the empty event's counts then meet, and the worker sees
// each sender's operations once, in order).
TEST(FilterThreadQueue, FlushesRacingTheWorkerTakeEachOperationOnce) {
  for (const uint32_t size : {1u, 15u}) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    constexpr int Senders = 2, PerSender = 4000;
    std::vector<int64_t> last(Senders, -1);
    std::atomic<int> disorder{0};
    std::atomic<int64_t> taken{0};
    TQueueRig rig(size, fmBlock, [&](const TOp& AOperation) {
      const int64_t value = ValueOf(AOperation);
      const int sender = int(value / SenderStep);
      if (value % SenderStep <= last[sender]) disorder.fetch_add(1);
      last[sender] = value % SenderStep;
      taken.fetch_add(1);
    });
    std::atomic<int> running{Senders};
    std::vector<std::thread> senders;
    for (int s = 0; s < Senders; ++s)
      senders.emplace_back([&, s] {
        for (int k = 0; k < PerSender; ++k) rig.Push(s * SenderStep + k);
        running.fetch_sub(1);
      });
    int flushes = 0;
    while (running.load() > 0) {
      rig.Thread->FlushQueue();
      ++flushes;
    }
    for (auto& t : senders) t.join();
    ASSERT_TRUE(rig.Drain()) << "the counts of queued and done operations never met";
    EXPECT_EQ(disorder.load(), 0);
    EXPECT_LE(taken.load(), int64_t(Senders) * PerSender);
    EXPECT_GT(flushes, 0);
  }
}

// Buffer operations whose sender hands the block over go through the queue as
// their parts: the worker gets each block with its count and pin, in order, in
// an operation of its own, and whatever a flush drops or the ended worker
// leaves in the queue lets go of its block.
TEST(FilterThreadQueue, HandedOverBlocksArriveWholeAndAreLetGoWhenFlushedOrLeftAtTheEnd) {
  Ref<IEvent> gate = TEvent::Create(rmManualReset);
  Ref<IEvent> entered = TEvent::Create(rmManualReset);
  TOwned<FundoraTest::TTestComponent> receiver = FundoraTest::MakeComponent();
  Ref<TWYRZRealSinkPin> pin = FundoraTest::MakeSink<TWYRZRealSinkPin>(receiver.get());
  struct TSeen {
    double First;
    int32_t Count;
    TRZBasicPin* HandedTo;
  };
  std::vector<TSeen> seen;
  IWYFilterThread* worker = nullptr;
  bool endAfterFirst = false;
  Ref<IEvent> ended = TEvent::Create(rmManualReset);
  auto rig = std::make_unique<TQueueRig>(15, fmBlock, [&](const TOp& AOperation) {
    auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
    seen.push_back({supplied->Value.Query<IWYRealBuffer>()->Read()[0], supplied->Count, supplied->HandedTo});
    if (seen.size() == 1) {
      entered->Signal();
      gate->WaitFor();
      if (endAfterFirst) {
        worker->Terminate(); // the loop takes nothing more
        ended->Signal();
      }
    }
  });
  worker = rig->Thread.Get();
  std::vector<Ref<IWYData>> blocks;
  auto push = [&](double AFirst) {
    blocks.push_back(RealBlock(AFirst, 8));
    Ref<TRZSuppliedBufferOperation> operation(TRZSuppliedBufferOperation::Create(blocks.back()));
    operation->Count = 8;
    operation->HandedTo = pin.Get();
    rig->Thread->PushOperation(TOp(operation.Get()));
    // The sender's operation is free again at once.
    EXPECT_EQ(operation->RefCount(), 1);
  };
  auto onlyOurs = [&](size_t AIndex) { return blocks[AIndex]->GetInstance()->RefCount() == 1; };
  push(1);
  ASSERT_TRUE(entered->WaitFor(kKVWaitMs)); // the worker holds the first
  push(2);
  push(3);
  EXPECT_FALSE(onlyOurs(1));
  rig->Thread->FlushQueue();
  EXPECT_TRUE(onlyOurs(1));
  EXPECT_TRUE(onlyOurs(2));
  push(4);
  gate->Signal();
  ASSERT_TRUE(rig->Drain());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].First, 1);
  EXPECT_EQ(seen[1].First, 4);
  for (const TSeen& s : seen) {
    EXPECT_EQ(s.Count, 8);
    EXPECT_EQ(s.HandedTo, pin.Get());
  }
  EXPECT_TRUE(onlyOurs(0));
  EXPECT_TRUE(onlyOurs(3));
  // Left in the queue of a worker that has ended: let go with the thread.
  gate->Reset();
  entered->Reset();
  seen.clear();
  endAfterFirst = true;
  push(5);
  ASSERT_TRUE(entered->WaitFor(kKVWaitMs));
  push(6);
  gate->Signal();
  ASSERT_TRUE(ended->WaitFor(kKVWaitMs));
  EXPECT_FALSE(onlyOurs(5)); // still queued
  rig.reset();
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(onlyOurs(4));
  EXPECT_TRUE(onlyOurs(5));
}

// The queue's empty event: not signalled while the worker holds an operation,
// a flush drops what is queued (never handed to the worker), Signal lets waits
// through until the next operation is queued, and the event is signalled once
// the operation in hand is done.
TEST(FilterThreadQueue, TheEmptyEventWaitsForTheOperationInHandAndAFlushDropsTheQueued) {
  Ref<IEvent> gate = TEvent::Create(rmManualReset);
  Ref<IEvent> entered = TEvent::Create(rmManualReset);
  std::vector<int64_t> seen;
  TQueueRig rig(15, fmBlock, [&](const TOp& AOperation) {
    seen.push_back(ValueOf(AOperation));
    entered->Signal();
    gate->WaitFor();
  });
  Ref<IEvent> empty = rig.Thread->GetQueueEvent();
  EXPECT_TRUE(empty->WaitFor(0)); // nothing queued yet
  rig.Push(0);
  ASSERT_TRUE(entered->WaitFor(kKVWaitMs));
  rig.Push(1);
  rig.Push(2);
  EXPECT_FALSE(empty->WaitFor(0));
  rig.Thread->FlushQueue();
  EXPECT_FALSE(empty->WaitFor(0)); // 0 is still in hand
  empty->Signal();
  EXPECT_TRUE(empty->WaitFor(0));
  rig.Push(3); // takes the signal back
  EXPECT_FALSE(empty->WaitFor(0));
  empty->Signal();
  empty->Reset(); // so does Reset
  EXPECT_FALSE(empty->WaitFor(0));
  gate->Signal();
  ASSERT_TRUE(empty->WaitFor(kKVWaitMs));
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 3}));
  // The queue goes on after the flush: one at a time, and nothing else.
  std::vector<int64_t> expected{0, 3};
  for (int64_t k = 4; k < 24; ++k) {
    rig.Push(k);
    ASSERT_TRUE(empty->WaitFor(kKVWaitMs));
    expected.push_back(k);
    ASSERT_EQ(seen, expected);
  }
}

// Ending the worker while a sender waits for room and another thread waits on
// the empty event: the sender returns (its operation dropped), the worker ends
// after the operation in hand without taking the queued one, and the wait on
// the empty event ends.
TEST(FilterThreadQueue, TerminatingWakesAWaitingSenderAndEndsTheEmptyWait) {
  Ref<IEvent> gate = TEvent::Create(rmManualReset);
  Ref<IEvent> entered = TEvent::Create(rmManualReset);
  std::vector<int64_t> seen;
  auto rig = std::make_unique<TQueueRig>(1, fmBlock, [&](const TOp& AOperation) {
    seen.push_back(ValueOf(AOperation));
    entered->Signal();
    gate->WaitFor();
  });
  rig->Push(0);
  ASSERT_TRUE(entered->WaitFor(kKVWaitMs));
  Ref<IEvent> empty = rig->Thread->GetQueueEvent();
  std::atomic<bool> senderBack{false}, waitBack{false}, terminated{false};
  std::thread sender([&] {
    rig->Push(1); // queued
    rig->Push(2); // waits for room, then is dropped
    senderBack.store(true);
  });
  std::thread waiter([&] {
    empty->WaitFor();
    waitBack.store(true);
  });
  std::thread ender([&] {
    rig->Thread->Terminate(); // waits for the worker, which waits for the gate
    terminated.store(true);
  });
  EXPECT_TRUE(KVWaitUntil([&] { return senderBack.load(); })) << "the waiting sender was not woken";
  EXPECT_FALSE(terminated.load());
  gate->Signal();
  EXPECT_TRUE(KVWaitUntil([&] { return terminated.load() && waitBack.load(); }));
  sender.join();
  waiter.join();
  ender.join();
  EXPECT_EQ(seen, std::vector<int64_t>{0});
  rig.reset();
  EXPECT_TRUE(empty->WaitFor(0)); // the event outlives its worker
}

class TCountingEnableFilter : public TWYBasicEnableFilter {
  KV_CLASS_INLINE(TCountingEnableFilter, TWYBasicEnableFilter)
public:
  using TWYBasicEnableFilter::TWYBasicEnableFilter;
  void EnabledChanged() override { ++Changes; }
  int Changes = 0;
};

TEST(EnableFilter, EnabledChangedRunsOnEverySet) {
  TOwned<TCountingEnableFilter> filter(TCountingEnableFilter::Create(nullptr));
  filter->SetEnabled(true);
  filter->SetEnabled(false);
  filter->SetEnabled(false);
  EXPECT_EQ(filter->Changes, 3);
  EXPECT_FALSE(filter->Enabled());
}

} // namespace filtertest
} // namespace Korvane
