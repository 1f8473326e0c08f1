// The threaded filter bases between a test generator and a test sink: start,
// buffers and stop along the wire with and without a worker, the bounded
// queue in both full modes, a filter stopping itself from its worker, and the
// Threading settings.
#include <gtest/gtest.h>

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
  chain.Sink->Gate = TEvent::Create(rmManualReset);
  Ref<IEvent> gate = chain.Sink->Gate;
  chain.Gen->Out->Notify(TRZStartSampleRateOperation::Create(44100));
  chain.Gen->Out->SubmitBuffer(RealBlock(1));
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

TEST(ThreadedFilter, DestroyingARunningFilterEndsItsWorker) {
  TChain chain(true);
  chain.Sink->Gate = TEvent::Create(rmManualReset);
  Ref<IEvent> gate = chain.Sink->Gate;
  chain.Gen->Out->Notify(TRZStartSampleRateOperation::Create(44100));
  chain.Gen->Out->SubmitBuffer(RealBlock(1));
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
