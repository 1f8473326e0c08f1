// The common typed filters between a test source and a test sink on real
// wires: processing with and without a worker (queue of one, both full
// modes), pass-through when disabled, single values, the answers of an
// unconnected input, the sample rate of the stream, sharing of the input's
// memory, each buffer family, and the frequency response of taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "FundoraTestSupport.h"
#include "ReportTestSupport.h"
#include "WYCommonFilter.h"
#include "WYCommonGen.h"
#include "WaitTestSupport.h"

namespace Korvane {
namespace commonfiltertest {

using namespace FundoraTest;
using TOp = Ref<IRZNotifyOperation>;

// Multiplies by Factor (1: passes through without writing); records whether
// the output still shared the input's memory when the hook began; clears
// Send on demand.
class TMulFilter : public TWYCommonRealFilter {
  KV_CLASS_INLINE(TMulFilter, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>& AOut, bool& ASend) override {
    ++Calls;
    SharedOnEntry = AOut->Read() == AIn->Read();
    if (ClearSend) ASend = false;
    if (Factor == 1.0) return;
    const double* in = AIn->Read();
    double* out = AOut->Write(); // storage of its own, nothing copied
    for (uint32_t i = 0; i < AOut->GetSize(); ++i) out[i] = in[i] * Factor;
  }
  double Factor = 1.0;
  bool ClearSend = false;
  int Calls = 0;
  bool SharedOnEntry = false;
};

using TOwnedFilter = TOwned<TMulFilter>;

// Source -> filters in order -> sink.
struct TRealChain {
  TOwned<TTestComponent> Gen = MakeComponent();
  TOwned<TTestComponent> Sink = MakeComponent();
  Ref<TWYRZComboRealSourcePin> Out = MakeSource<TWYRZComboRealSourcePin>(Gen.get());
  Ref<TWYRZRealSinkPin> In = MakeSink<TWYRZRealSinkPin>(Sink.get());
  std::vector<TOwnedFilter> Filters;
  TRealChain(std::initializer_list<double> AFactors, bool AThreaded = false, TWYQueueFullMode AMode = fmBlock) {
    TRZBasicPin* last = Out.Get();
    for (double f : AFactors) {
      Filters.emplace_back(TMulFilter::Create(nullptr));
      TMulFilter* filter = Filters.back().get();
      filter->Factor = f;
      filter->Threading()->SetEnabled(AThreaded);
      filter->Threading()->Queue()->SetSize(1);
      filter->Threading()->Queue()->SetFullMode(AMode);
      EXPECT_TRUE(last->Connect(filter->InputPin()));
      last = filter->OutputPin();
    }
    EXPECT_TRUE(last->Connect(In.Get()));
  }
  // Every worker has processed what it was given (upstream first).
  void Drain() {
    for (auto& f : Filters)
      if (Ref<IWYFilterThread> thread = f->FilterThread()) thread->GetQueueEvent()->WaitFor();
  }
};

Ref<IWYData> Block(double AValue, uint32_t ASize = 1024) {
  return Ref<IWYData>(TWYRealBuffer::CreateValue(AValue, ASize)->GetDataIntf());
}

struct TModeCase {
  const char* Name;
  bool Threaded;
  TWYQueueFullMode Mode;
};
const TModeCase Modes[] = {{"on the delivering thread", false, fmBlock},
                           {"worker, queue of one, blocking", true, fmBlock},
                           {"worker, queue of one, dropping", true, fmDropData}};

TEST(CommonRealFilter, ProcessesEveryBufferInOrderWithAndWithoutWorker) {
  for (const TModeCase& m : Modes) {
    SCOPED_TRACE(m.Name);
    TRealChain chain({2.0, 1.0, 3.0}, m.Threaded, m.Mode);
    for (auto& f : chain.Filters) EXPECT_EQ(f->SampleRate(), 100000.0); // the default before a stream
    chain.Out->Notify(TRZStartSampleRateOperation::Create(44100));
    for (auto& f : chain.Filters) {
      EXPECT_EQ(f->SampleRate(), 44100.0);
      EXPECT_EQ(bool(f->FilterThread()), m.Threaded);
    }
    std::vector<String> expected{"start 44100"};
    for (int i = 1; i <= 30; ++i) {
      chain.Out->SubmitBuffer(Block(i));
      // Dropping never loses a buffer that finds the queue empty.
      if (m.Mode == fmDropData) chain.Drain();
      expected.push_back("buffer 1024 first " + IntToStr(6 * i));
    }
    chain.Drain();
    chain.Out->Stop();
    expected.push_back("stop");
    EXPECT_EQ(chain.Sink->Log, expected);
    for (auto& f : chain.Filters) {
      EXPECT_EQ(f->SampleRate(), 0.0) << "0 after a stop";
      EXPECT_FALSE(f->FilterThread());
    }
  }
}

TEST(CommonRealFilter, FullQueueOfOneBlocksOrDropsTheNewest) {
  for (TWYQueueFullMode mode : {fmBlock, fmDropData}) {
    SCOPED_TRACE(mode == fmBlock ? "blocking" : "dropping");
    Ref<IEvent> entered = TEvent::Create(), gate = TEvent::Create(rmManualReset);
    TRealChain chain({2.0}, true, mode);
    chain.Sink->OnOperation = [&](const TOp& AOperation) {
      if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation) && chain.Sink->Log.size() == 2) {
        entered->Signal();
        gate->WaitFor();
      }
    };
    chain.Out->Notify(TRZStartSampleRateOperation::Create(8000));
    chain.Out->SubmitBuffer(Block(1));
    entered->WaitFor(); // the worker holds buffer 1 at the sink
    chain.Out->SubmitBuffer(Block(2)); // queued
    if (mode == fmDropData) {
      chain.Out->SubmitBuffer(Block(3)); // the queue is full: dropped
      gate->Signal();
    } else {
      std::thread release([&] { gate->Signal(); });
      chain.Out->SubmitBuffer(Block(3)); // returns once the worker took buffer 2
      release.join();
    }
    chain.Drain();
    chain.Out->Stop();
    std::vector<String> expected{"start 8000", "buffer 1024 first 2", "buffer 1024 first 4"};
    if (mode == fmBlock) expected.push_back("buffer 1024 first 6");
    expected.push_back("stop");
    EXPECT_EQ(chain.Sink->Log, expected);
  }
}

TEST(CommonRealFilter, OutputSharesTheInputsMemoryUntilTheHookWrites) {
  TRealChain chain({1.0, 5.0});
  TMulFilter* pass = chain.Filters[0].get();
  TMulFilter* mul = chain.Filters[1].get();
  Ref<IWYData> data = Block(2.0, 16);
  Ref<IWYRealBuffer> sent = data.Query<IWYRealBuffer>();
  chain.Out->Notify(TRZStartSampleRateOperation::Create(1000));
  chain.Out->SubmitBuffer(data);
  EXPECT_TRUE(pass->SharedOnEntry);
  EXPECT_TRUE(mul->SharedOnEntry) << "the pass-through sent the sender's memory on";
  Ref<IWYRealBuffer> got = chain.Sink->Last.Query<IWYRealBuffer>();
  EXPECT_NE(got->Read(), sent->Read());
  EXPECT_EQ(got->GetItem(15), 10.0);
  EXPECT_EQ(sent->GetItem(15), 2.0) << "the sender's buffer is unchanged";

  mul->Factor = 1.0; // both pass through: the sink sees the sender's memory
  chain.Out->SubmitBuffer(data);
  EXPECT_EQ(chain.Sink->Last.Query<IWYRealBuffer>()->Read(), sent->Read());
}

TEST(CommonRealFilter, DisabledPassesBuffersAndSingleValuesUnchanged) {
  TRealChain chain({2.0});
  TMulFilter* filter = chain.Filters[0].get();
  chain.Out->Notify(TRZStartSampleRateOperation::Create(1000));
  Ref<IWYData> data = Block(1.5, 8);
  filter->SetEnabled(false);
  chain.Out->SubmitBuffer(data);
  chain.Out->SubmitReal(0.1);
  filter->SetEnabled(true);
  chain.Out->SubmitReal(0.25);
  chain.Out->SubmitFloat(2.5f);
  filter->Factor = 1.0; // a hook that writes nothing: the value itself, never undefined memory
  chain.Out->SubmitReal(0.75);
  EXPECT_EQ(filter->Calls, 3) << "only the enabled values reached the hook";
  EXPECT_EQ(chain.Sink->Log, (std::vector<String>{"start 1000", "buffer 8 first 1.5",
                                                  "float " + FloatToStr(static_cast<float>(0.1)), "float 0.5",
                                                  "float 5", "float 0.75"}));
  // The disabled filter sent the sender's own memory on.
  chain.Sink->Log.clear();
  filter->SetEnabled(false);
  chain.Out->SubmitBuffer(data);
  EXPECT_EQ(chain.Sink->Last.Query<IWYRealBuffer>()->Read(), data.Query<IWYRealBuffer>()->Read());
}

TEST(CommonRealFilter, ClearedSendSendsNoBufferAndPassesTheIncomingValueOn) {
  TRealChain chain({2.0});
  chain.Filters[0]->ClearSend = true;
  chain.Out->Notify(TRZStartSampleRateOperation::Create(1000));
  chain.Out->SubmitBuffer(Block(1, 4));
  chain.Out->SubmitReal(3.0);
  EXPECT_EQ(chain.Sink->Log, (std::vector<String>{"start 1000", "real 3"}));
}

TEST(CommonRealFilter, UnconnectedOutputSkipsTheHookAndPlainStartStartsTheStream) {
  TOwnedFilter filter(TMulFilter::Create(nullptr));
  TOwned<TTestComponent> gen = MakeComponent();
  Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
  ASSERT_TRUE(out->Connect(filter->InputPin()));
  filter->Factor = 2.0;
  out->Notify(TRZStartOperation::Create());
  EXPECT_TRUE(filter->Running());
  EXPECT_EQ(filter->SampleRate(), 100000.0) << "a plain start carries no rate";
  out->SubmitBuffer(Block(1, 4));
  out->SubmitReal(1.0);
  EXPECT_EQ(filter->Calls, 0);
}

// A start or stop whose handling raises in a filter (its rate's handling, its
// own start or stop, in a typed and an untyped filter, with and without a
// worker) still goes on to the filters after it, which start and stop with the
// stream; the sender gets the failure once, nothing more reaches the hook.
// Both the filter's step and a receiver of its output raising: the first
// reaches the sender, the second the hook.
enum TRaiseAt : uint8_t { raNone, raRate, raStart, raStop };

template <class TBase> class TRaisingFilter : public TBase {
  KV_CLASS_INLINE(TRaisingFilter, TBase)
public:
  using TBase::TBase;
  void StreamStart() override {
    TBase::StreamStart();
    if (At == raStart) throw Exception("start failed");
  }
  void StreamStop() override {
    TBase::StreamStop();
    if (At == raStop) throw Exception("stop failed");
  }
  TRaiseAt At = raNone;
};

class TRateRaisingFilter : public TRaisingFilter<TMulFilter> {
  KV_CLASS_INLINE(TRateRaisingFilter, TRaisingFilter<TMulFilter>)
public:
  using TRaisingFilter<TMulFilter>::TRaisingFilter;
  void SetSampleRate(double AValue) override {
    TMulFilter::SetSampleRate(AValue);
    if (At == raRate) throw Exception("rate failed");
  }
};
using TRaisingUntypedFilter = TRaisingFilter<TTestFilter>;

TEST(CommonFilter, AStartOrStopThatRaisesInAFilterStillReachesTheFiltersAfterIt) {
  const struct {
    const char* Name;
    bool Typed;
    TRaiseAt At;
    bool PlainStart;
    bool Threaded;
    bool ReceiverRaises;
    const char* Failure; // what the sender gets at the start or the stop
  } cases[] = {
      {"typed, the rate's handling", true, raRate, false, false, false, "rate failed"},
      {"typed, its start", true, raStart, false, false, false, "start failed"},
      {"typed, its start, worker", true, raStart, false, true, false, "start failed"},
      {"typed, its start from a plain start", true, raStart, true, false, false, "start failed"},
      {"typed, its stop", true, raStop, false, false, false, "stop failed"},
      {"typed, its stop, worker", true, raStop, false, true, false, "stop failed"},
      {"typed, its start and a receiver", true, raStart, false, false, true, "start failed"},
      {"untyped, its start", false, raStart, false, false, false, "start failed"},
      {"untyped, its stop, worker", false, raStop, false, true, false, "stop failed"},
      {"untyped, its stop and a receiver", false, raStop, false, false, true, "stop failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TReportScope reports;
    TOwned<TTestComponent> gen = MakeComponent();
    TOwned<TTestComponent> side = MakeComponent();
    TOwned<TTestComponent> sink = MakeComponent();
    Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
    Ref<TWYRZRealSinkPin> sideIn = MakeSink<TWYRZRealSinkPin>(side.get());
    Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
    TOwned<TRateRaisingFilter> typed(c.Typed ? TRateRaisingFilter::Create(nullptr) : nullptr);
    TOwned<TRaisingUntypedFilter> untyped(c.Typed ? nullptr : TRaisingUntypedFilter::Create(nullptr));
    TOwnedFilter after(TMulFilter::Create(nullptr));
    using TRaiser = TWYBasicTypedThreadedEnableFilter<IWYFilterThread>;
    TRaiser* raiser = c.Typed ? static_cast<TRaiser*>(typed.get()) : untyped.get();
    TRZBasicPin* raiserIn = c.Typed ? static_cast<TRZBasicPin*>(typed->InputPin()) : untyped->In.Get();
    TRZBasicPin* raiserOut = c.Typed ? static_cast<TRZBasicPin*>(typed->OutputPin()) : untyped->Out.Get();
    raiser->Threading()->SetEnabled(c.Threaded);
    ASSERT_TRUE(out->Connect(raiserIn));
    // The raising receiver is joined first: the filter after it is served after the failure.
    if (c.ReceiverRaises) {
      ASSERT_TRUE(raiserOut->Connect(sideIn.Get()));
    }
    ASSERT_TRUE(raiserOut->Connect(after->InputPin()));
    ASSERT_TRUE(after->OutputPin()->Connect(in.Get()));
    const bool atStop = c.At == raStop;
    side->Raise = c.ReceiverRaises && !atStop;
    if (typed) typed->At = c.At;
    else untyped->At = c.At;

    const auto expectFailure = [&](const std::function<void()>& ASend, bool AFails) {
      if (!AFails) {
        EXPECT_NO_THROW(ASend());
        return;
      }
      try {
        ASend();
        ADD_FAILURE() << "nothing raised to the sender";
      } catch (const Exception& e) {
        EXPECT_EQ(String(e.Message()), c.Failure);
      }
    };
    expectFailure([&] {
      if (c.PlainStart) out->Notify(TRZStartOperation::Create());
      else out->Notify(TRZStartSampleRateOperation::Create(44100));
    }, !atStop);
    EXPECT_TRUE(raiser->Running()) << "the failing filter runs with the stream";
    EXPECT_TRUE(after->Running()) << "the filter after it started";
    if (!c.PlainStart) {
      EXPECT_EQ(after->SampleRate(), 44100.0);
      if (c.Typed) {
        EXPECT_EQ(typed->SampleRate(), 44100.0);
      }
    }
    side->Raise = false;
    out->SubmitBuffer(Block(3, 4));
    side->Raise = c.ReceiverRaises && atStop;
    expectFailure([&] { out->Stop(); }, atStop);
    EXPECT_FALSE(after->Running()) << "the filter after it stopped";
    EXPECT_EQ(after->SampleRate(), 0.0);
    EXPECT_EQ(sink->Log, (std::vector<String>{c.PlainStart ? "TRZStartOperation" : "start 44100",
                                              "buffer 4 first 3", "stop"}));
    // The receiver's failure at the same operation is the second one: it goes to the hook.
    EXPECT_EQ(reports.Messages(),
              c.ReceiverRaises ? std::vector<std::string>{"receiver failed"} : std::vector<std::string>{});
    side->Raise = false;
  }
}

// A filter on the delivering thread may be freed during its own delivery: by
// its hook, or by a receiver downstream of its send (a handler freeing the
// component that feeds it). Nothing of the freed filter is touched afterwards
// (heap use after free under ASan); a filter its hook freed sends nothing, and
// the free's stop reaches the sink; the source goes on.
class TFreeingFilter : public TMulFilter {
  KV_CLASS_INLINE(TFreeingFilter, TMulFilter)
public:
  using TMulFilter::TMulFilter;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>& AOut, bool& ASend) override {
    TMulFilter::FilterInternalOperation(AIn, AOut, ASend);
    if (OnHook) OnHook();
  }
  std::function<void()> OnHook;
};

TEST(CommonFilter, AFilterFreedDuringItsOwnDeliveryIsNotTouchedAfterwards) {
  const struct {
    const char* Name;
    bool ByHook; // else by the sink on the buffer's (or the stop's) arrival
    double Factor; // 1: the incoming operation passes on; else the filter's own output goes
    bool OnStop = false;
  } cases[] = {
      {"hook, passing on", true, 1.0}, {"hook, own output", true, 2.0},
      {"receiver, passed on", false, 1.0}, {"receiver, own output", false, 2.0},
      {"receiver of the stop", false, 2.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TTestComponent> gen = MakeComponent(), sink = MakeComponent();
    Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
    Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
    TFreeingFilter* filter = TFreeingFilter::Create(nullptr);
    filter->Factor = c.Factor;
    ASSERT_TRUE(out->Connect(filter->InputPin()));
    ASSERT_TRUE(filter->OutputPin()->Connect(in.Get()));
    out->Notify(TRZStartSampleRateOperation::Create(8000));
    out->SubmitBuffer(Block(1, 4)); // the filter's own objects are in use
    if (c.ByHook)
      filter->OnHook = [&filter] { FreeAndNil(filter); };
    else
      sink->OnOperation = [&filter, &c](const TOp& AOperation) {
        if (RZIsOperation<TRZStopOperation>(AOperation) == c.OnStop) FreeAndNil(filter);
      };
    if (c.OnStop) out->Stop();
    else out->SubmitBuffer(Block(3, 4));
    sink->OnOperation = nullptr;
    ASSERT_FALSE(filter) << "freed";
    const String first = "buffer 4 first " + FloatToStr(c.Factor);
    std::vector<String> expected{"start 8000", first};
    if (!c.ByHook && !c.OnStop) expected.push_back("buffer 4 first " + FloatToStr(3 * c.Factor));
    expected.push_back("stop");
    EXPECT_EQ(sink->Log, expected);
    // The source goes on with its wire parted.
    EXPECT_FALSE(out->IsConnected());
    EXPECT_FALSE(out->SubmitBuffer(Block(5, 4)));
  }
}

TEST(CommonFilter, UnconnectedInputAnswersAQueryWithIgnoreStream) {
  TOwnedFilter filter(TMulFilter::Create(nullptr));
  TOwned<TTestComponent> sink = MakeComponent(), gen = MakeComponent();
  Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
  ASSERT_TRUE(filter->OutputPin()->Connect(in.Get()));
  in->Notify(TRZQueryStreamOperation::Create());
  EXPECT_EQ(sink->Log, std::vector<String>{"TRZIgnoreStreamOperation"});

  // Joined, the query goes up through the input to the source, once (the
  // input ignores upstream, so only the filter's own handler passes it on);
  // nothing comes back down.
  Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
  ASSERT_TRUE(out->Connect(filter->InputPin()));
  sink->Log.clear();
  in->Notify(TRZQueryStreamOperation::Create());
  EXPECT_TRUE(sink->Log.empty());
  EXPECT_EQ(gen->Log, std::vector<String>{"TRZQueryStreamOperation"});
}

// A filter ending its own data on its worker: it stops itself (the worker is
// let go, SampleRate 0) and sends a stop on.
class TEndingFilter : public TWYCommonRealFilter {
  KV_CLASS_INLINE(TEndingFilter, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>&, bool& ASend) override {
    if (AIn->GetItem(0) >= 0) return;
    ASend = false;
    StreamStop();
    OutputPinsNotify(TRZStopOperation::Create());
  }
};

// A threaded ending filter between a source and a sink that signals Stopped
// when it hears a stop.
struct TEndingChain {
  Ref<IEvent> Stopped = TEvent::Create(rmManualReset); // outlives the sink, which hears a stop when parted
  TOwned<TEndingFilter> Filter{TEndingFilter::Create(nullptr)};
  TOwned<TTestComponent> Gen = MakeComponent(), Sink = MakeComponent();
  Ref<TWYRZComboRealSourcePin> Out = MakeSource<TWYRZComboRealSourcePin>(Gen.get());
  Ref<TWYRZRealSinkPin> In = MakeSink<TWYRZRealSinkPin>(Sink.get());
  TEndingChain() {
    Sink->OnOperation = [this](const TOp& AOperation) {
      if (RZIsOperation<TRZStopOperation>(AOperation)) Stopped->Signal();
    };
    EXPECT_TRUE(Out->Connect(Filter->InputPin()));
    EXPECT_TRUE(Filter->OutputPin()->Connect(In.Get()));
    Filter->Threading()->SetEnabled(true);
  }
};

TEST(CommonFilter, StopsItselfFromItsWorker) {
  TEndingChain chain;
  Ref<IEvent>& stopped = chain.Stopped;
  TEndingFilter* filter = chain.Filter.get();
  TTestComponent* sink = chain.Sink.get();
  Ref<TWYRZComboRealSourcePin>& out = chain.Out;
  out->Notify(TRZStartSampleRateOperation::Create(500));
  out->SubmitBuffer(Block(1, 4));
  out->SubmitBuffer(Block(-1, 4));
  stopped->WaitFor();
  EXPECT_EQ(filter->SampleRate(), 0.0);
  EXPECT_FALSE(filter->FilterThread());
  EXPECT_EQ(sink->Log, (std::vector<String>{"start 500", "buffer 4 first 1", "stop"}));
}

// A sender that keeps delivering while the filter stops itself from its
// worker: what came before the end arrives in order, then the stop, then only
// buffers processed on the delivering thread (in order; those queued behind
// the end are dropped), and the worker the deliveries were queuing into is
// never freed under them (the sanitizer trees see to that). A new stream gets
// a new worker, and a stop from outside lets go of it.
TEST(CommonFilter, DeliveriesRacingAStopFromTheWorkerKeepTheirOrderAndTheWorker) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    TEndingChain chain;
    Ref<IEvent>& stopped = chain.Stopped;
    TEndingFilter* filter = chain.Filter.get();
    TTestComponent* sink = chain.Sink.get();
    Ref<TWYRZComboRealSourcePin>& out = chain.Out;
    out->Notify(TRZStartSampleRateOperation::Create(500));
    for (int i = 1; i <= 20; ++i) out->SubmitBuffer(Block(i, 4));
    out->SubmitBuffer(Block(-1, 4));
    for (int i = 21; i <= 120; ++i) out->SubmitBuffer(Block(i, 4)); // while the worker ends the stream
    ASSERT_TRUE(stopped->WaitFor(kKVWaitMs));
    EXPECT_FALSE(filter->FilterThread());
    std::vector<String> expected{"start 500"};
    for (int i = 1; i <= 20; ++i) expected.push_back("buffer 4 first " + IntToStr(i));
    expected.push_back("stop");
    ASSERT_GE(sink->Log.size(), expected.size());
    EXPECT_EQ(std::vector<String>(sink->Log.begin(), sink->Log.begin() + expected.size()), expected);
    int last = 20;
    for (size_t k = expected.size(); k < sink->Log.size(); ++k) {
      const String& entry = sink->Log[k];
      ASSERT_EQ(entry.rfind("buffer 4 first ", 0), 0u) << entry;
      const int value = std::stoi(entry.substr(15));
      EXPECT_GT(value, last) << "out of order";
      last = value;
    }
    sink->Log.clear();
    out->Notify(TRZStartSampleRateOperation::Create(500));
    ASSERT_TRUE(filter->FilterThread());
    out->SubmitBuffer(Block(7, 4));
    ASSERT_TRUE(filter->FilterThread()->GetQueueEvent()->WaitFor(kKVWaitMs));
    out->Stop();
    EXPECT_FALSE(filter->FilterThread());
    EXPECT_EQ(sink->Log, (std::vector<String>{"start 500", "buffer 4 first 7", "stop"}));
  }
}

// ---------------------------------------------------------------------------
// The output-side hold: skipped by a filter that says its output side guards
// only its processing, when no other thread can be in that processing.

// Records for each buffer whether its processing held the output side, and
// whether another processing of the filter overlapped it (its count is a plain
// member, which the thread sanitizer watches too). A buffer of -1 makes it
// end its own data from its worker, as TEndingFilter.
class TSideProbe : public TWYCommonRealFilter {
  KV_CLASS_INLINE(TSideProbe, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>&, bool& ASend) override {
    if (Inside.fetch_add(1) != 0) Overlapped = true;
    ++Calls;
    (FOutputLock->GetAccess()->HeldByCurrentThread() ? Held : Skipped).fetch_add(1);
    if (AIn->GetItem(0) < 0) {
      ASend = false;
      StreamStop();
      OutputPinsNotify(TRZStopOperation::Create());
    }
    Inside.fetch_sub(1);
  }
  bool ProcessingUnderInputSide() override { return UnderInputSide; }
  bool UnderInputSide = true;
  int Calls = 0;
  std::atomic<int> Inside{0}, Held{0}, Skipped{0};
  std::atomic<bool> Overlapped{false};
};

struct TSideCase {
  const char* Name;
  bool UnderInputSide;
  bool Threaded;
  int Senders;
  bool Skipped; // every buffer processed without the output-side hold
};

TEST(CommonFilterOutputSide, HeldUnlessNoOtherThreadCanBeInTheProcessing) {
  const TSideCase cases[] = {
      {"said, on the delivering thread", true, false, 1, true},
      {"said, two senders at once (the input side keeps them apart)", true, false, 2, true},
      {"not said, on the delivering thread", false, false, 1, false},
      {"not said, two senders at once", false, false, 2, false},
      {"said, on a worker", true, true, 1, false},
      {"said, on a worker, two senders at once", true, true, 2, false},
  };
  for (const TSideCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TTestComponent> gen = MakeComponent(), sink = MakeComponent();
    Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
    Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
    TOwned<TSideProbe> filter(TSideProbe::Create(nullptr));
    filter->UnderInputSide = c.UnderInputSide;
    filter->Threading()->SetEnabled(c.Threaded);
    ASSERT_TRUE(out->Connect(filter->InputPin()));
    ASSERT_TRUE(filter->OutputPin()->Connect(in.Get()));
    out->Notify(TRZStartSampleRateOperation::Create(500));
    constexpr int perSender = 200;
    std::vector<std::thread> senders;
    for (int t = 0; t < c.Senders; ++t)
      senders.emplace_back([&out] {
        for (int i = 0; i < perSender; ++i) out->SubmitBuffer(Block(i, 4));
      });
    for (std::thread& t : senders) t.join();
    if (c.Threaded) {
      ASSERT_TRUE(filter->FilterThread()->GetQueueEvent()->WaitFor(kKVWaitMs));
    }
    out->Stop();
    const int total = c.Senders * perSender;
    EXPECT_EQ(filter->Calls, total);
    EXPECT_FALSE(filter->Overlapped.load());
    EXPECT_EQ(filter->Skipped.load(), c.Skipped ? total : 0);
    EXPECT_EQ(filter->Held.load(), c.Skipped ? 0 : total);
    EXPECT_EQ(sink->Log.size(), size_t(total) + 2) << "start, every buffer, stop";
  }
}

// A worker that ended its own data may still be finishing its last buffer
// while the next delivery is processed on the delivering thread: until a stop
// from outside has let go of that worker, the delivering thread holds the
// output side (the thread sanitizer would see the two processings meet
// otherwise). After it, a stream without a worker skips the hold again.
TEST(CommonFilterOutputSide, HeldWhileAWorkerThatStoppedItselfMayStillBeEnding) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    Ref<IEvent> stopped = TEvent::Create(rmManualReset);
    TOwned<TSideProbe> filter(TSideProbe::Create(nullptr));
    TOwned<TTestComponent> gen = MakeComponent(), sink = MakeComponent();
    Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
    Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
    sink->OnOperation = [&stopped](const TOp& AOperation) {
      if (RZIsOperation<TRZStopOperation>(AOperation)) stopped->Signal();
    };
    ASSERT_TRUE(out->Connect(filter->InputPin()));
    ASSERT_TRUE(filter->OutputPin()->Connect(in.Get()));
    filter->Threading()->SetEnabled(true);
    out->Notify(TRZStartSampleRateOperation::Create(500));
    for (int i = 1; i <= 20; ++i) out->SubmitBuffer(Block(i, 4));
    out->SubmitBuffer(Block(-1, 4));
    for (int i = 21; i <= 120; ++i) out->SubmitBuffer(Block(i, 4)); // while the worker ends the stream
    ASSERT_TRUE(stopped->WaitFor(kKVWaitMs));
    for (int i = 121; i <= 130; ++i) out->SubmitBuffer(Block(i, 4)); // the worker let go of, not yet ended
    EXPECT_FALSE(filter->Overlapped.load());
    EXPECT_EQ(filter->Skipped.load(), 0);
    EXPECT_EQ(filter->Held.load(), filter->Calls);

    out->Stop(); // lets go of the worker
    filter->Threading()->SetEnabled(false);
    out->Notify(TRZStartSampleRateOperation::Create(500));
    const int before = filter->Calls;
    for (int i = 1; i <= 10; ++i) out->SubmitBuffer(Block(i, 4));
    out->Stop();
    EXPECT_EQ(filter->Calls - before, 10);
    EXPECT_EQ(filter->Skipped.load(), 10);
  }
}

// ---------------------------------------------------------------------------
// The other families: each turns one buffer into one.

class TComplexConj : public TWYCommonComplexFilter {
  KV_CLASS_INLINE(TComplexConj, TWYCommonComplexFilter)
public:
  using TWYCommonComplexFilter::TWYCommonComplexFilter;
  void FilterInternalOperation(const Ref<IWYComplexBuffer>& AIn, Ref<IWYComplexBuffer>& AOut, bool&) override {
    const Ipp64fc* in = AIn->Read();
    Ipp64fc* out = AOut->Write();
    for (uint32_t i = 0; i < AOut->GetSize(); ++i) out[i] = {in[i].re, -in[i].im};
  }
};
class TIntegerInc : public TWYCommonIntegerFilter {
  KV_CLASS_INLINE(TIntegerInc, TWYCommonIntegerFilter)
public:
  using TWYCommonIntegerFilter::TWYCommonIntegerFilter;
  void FilterInternalOperation(const Ref<IWYIntegerBuffer>& AIn, Ref<IWYIntegerBuffer>& AOut, bool&) override {
    const int32_t* in = AIn->Read();
    int32_t* out = AOut->Write();
    for (uint32_t i = 0; i < AOut->GetSize(); ++i) out[i] = in[i] + 1;
  }
};
class TBinaryNot : public TWYCommonBinaryFilter {
  KV_CLASS_INLINE(TBinaryNot, TWYCommonBinaryFilter)
public:
  using TWYCommonBinaryFilter::TWYCommonBinaryFilter;
  void FilterInternalOperation(const Ref<IWYBlockBuffer>& AIn, Ref<IWYBlockBuffer>& AOut, bool&) override {
    const uint8_t* in = AIn->Read();
    uint8_t* out = AOut->Write();
    for (uint32_t i = 0; i < AOut->GetSize(); ++i) out[i] = static_cast<uint8_t>(~in[i]);
  }
};

// AData through filter F (with and without a worker); the bytes the sink got,
// and the sender's bytes afterwards.
template <class F, class TSource, class TSink>
void ThroughFamily(const Ref<IWYData>& AData, const std::vector<uint8_t>& AExpected) {
  Ref<IWYDataBuffer> sent = AData.Query<IWYDataBuffer>();
  const std::vector<uint8_t> before(sent->ByteRead(), sent->ByteRead() + sent->GetByteSize());
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "worker" : "delivering thread");
    TOwned<F> filter(F::Create(nullptr));
    TOwned<TTestComponent> gen = MakeComponent(), sink = MakeComponent();
    Ref<TSource> out = MakeSource<TSource>(gen.get());
    Ref<TSink> in = MakeSink<TSink>(sink.get());
    ASSERT_TRUE(out->Connect(filter->InputPin()));
    ASSERT_TRUE(filter->OutputPin()->Connect(in.Get()));
    filter->Threading()->SetEnabled(threaded);
    out->Notify(TRZStartSampleRateOperation::Create(100));
    out->SubmitBuffer(AData);
    if (Ref<IWYFilterThread> thread = filter->FilterThread()) thread->GetQueueEvent()->WaitFor();
    out->Stop();
    ASSERT_EQ(sink->Log.size(), 3u);
    EXPECT_EQ(sink->LastBytes(), AExpected);
    EXPECT_EQ(std::vector<uint8_t>(sent->ByteRead(), sent->ByteRead() + sent->GetByteSize()), before);
  }
}

template <class T> std::vector<uint8_t> RawBytes(const std::vector<T>& AValues) {
  std::vector<uint8_t> r(AValues.size() * sizeof(T));
  std::memcpy(r.data(), AValues.data(), r.size());
  return r;
}

TEST(CommonFilter, EachFamilyProcessesABuffer) {
  const std::vector<TComplex> complex{{1, 2}, {-3, 0.5}};
  ThroughFamily<TComplexConj, TWYRZComplexSourcePin, TWYRZComplexSinkPin>(
      TWYComplexBuffer::CreateData(complex.data(), 2)->GetDataIntf(), RawBytes<Ipp64fc>({{1, -2}, {-3, -0.5}}));
  const std::vector<int32_t> ints{1, -1, 41};
  ThroughFamily<TIntegerInc, TWYRZIntegerSourcePin, TWYRZIntegerSinkPin>(
      TWYIntegerBuffer::CreateData(ints.data(), 3)->GetDataIntf(), RawBytes<int32_t>({2, 0, 42}));
  const std::vector<uint8_t> bytes{0x00, 0x0F, 0xA5};
  ThroughFamily<TBinaryNot, TWYRZBinarySourcePin, TWYRZBinarySinkPin>(
      TWYBlockBuffer::CreateData(bytes.data(), 3)->GetDataIntf(), {0xFF, 0xF0, 0x5A});
}

// ---------------------------------------------------------------------------
// What a hop costs (objects made per block) and who can see a written buffer.

// A filter of any family that leaves its output alone, or (Write) sets every
// byte of it to the complement of the input's (byte by byte, so with Over it
// may write over its input); with Keep it holds on to the last input and
// output objects it was given, as a filter with memory would.
template <class Base, class TBuf> class THopFilter : public Base {
  KV_CLASS_INLINE(THopFilter, Base)
public:
  using Base::Base;
  void FilterInternalOperation(const Ref<TBuf>& AIn, Ref<TBuf>& AOut, bool&) override {
    if (Keep) {
      KeptIn.push_back(AIn);
      KeptOut.push_back(AOut);
    }
    LastOut = AOut.Get();
    if (!Write) return;
    const uint8_t* in = AIn->ByteRead();
    uint8_t* out = AOut->ByteWrite();
    for (uint32_t i = 0; i < AOut->GetByteSize(); ++i) out[i] = static_cast<uint8_t>(~in[i]);
  }
  bool CanWriteOverInput() override { return Over; }
  bool Write = false;
  bool Keep = false;
  bool Over = false;
  TBuf* LastOut = nullptr; // the output object the hook got last
  std::vector<Ref<TBuf>> KeptIn, KeptOut;
};

struct TLiveCounts {
  int32_t Buffers, Operations, Stores;
  static TLiveCounts Now() { return {_WYCountPasBuffers.load(), _RZCountOperations.load(), _WYCountStores.load()}; }
};

// ABlock through three hops of family Base, into a sink that keeps nothing:
// what is alive when the block reaches the sink beyond what was alive before
// it was sent, once the first blocks have gone through; hooks that write over
// their input pass the first hop's output object along.
template <class Base, class TBuf, class TSource, class TSink> void CountPerBlock(const Ref<IWYData>& ABlock) {
  using F = THopFilter<Base, TBuf>;
  for (int mode : {0, 1, 2}) {
    const bool write = mode > 0, over = mode == 2;
    SCOPED_TRACE(mode == 0 ? "pass-through" : mode == 1 ? "every hook writes" : "every hook writes over its input");
    TOwned<TTestComponent> gen = MakeComponent(), sink = MakeComponent();
    Ref<TSource> out = MakeSource<TSource>(gen.get());
    TLiveCounts atSink{};
    Ref<TSink> in(TSink::Create(sink.get(), sink->BasicLock(),
                                TRZNotifyEvent([&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                   const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
                                  if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation))
                                    atSink = TLiveCounts::Now();
                                  return true;
                                })));
    std::vector<TOwned<F>> filters;
    TRZBasicPin* last = out.Get();
    for (int i = 0; i < 3; ++i) {
      filters.emplace_back(F::Create(nullptr));
      filters.back()->Write = write;
      filters.back()->Over = over;
      ASSERT_TRUE(last->Connect(filters.back()->InputPin()));
      last = filters.back()->OutputPin();
    }
    ASSERT_TRUE(last->Connect(in.Get()));
    out->Notify(TRZStartSampleRateOperation::Create(100));
    for (int block = 0; block < 4; ++block) {
      const TLiveCounts before = TLiveCounts::Now();
      out->SubmitBuffer(ABlock);
      if (block < 2) continue; // the first blocks make what the filters then use again
      EXPECT_EQ(atSink.Buffers - before.Buffers, 0) << "buffer objects made for block " << block;
      // The source pin sends its own operation again, as the filters do.
      EXPECT_EQ(atSink.Operations - before.Operations, 0) << "operations made for block " << block;
      // A writing hop takes the block it wrote the buffer before into (its own again by then).
      EXPECT_EQ(atSink.Stores - before.Stores, 0) << "storage blocks made for block " << block;
      if (over) {
        EXPECT_EQ(filters[1]->LastOut, filters[0]->LastOut) << "the second hop writes in the first one's object";
        EXPECT_EQ(filters[2]->LastOut, filters[0]->LastOut) << "and so does the third";
      }
    }
    out->Stop();
  }
}

TEST(CommonFilterHop, MakesNoBufferObjectOrOperationPerBlockInAnyFamily) {
  std::vector<double> reals(64, 1.5);
  CountPerBlock<TWYCommonRealFilter, IWYRealBuffer, TWYRZComboRealSourcePin, TWYRZRealSinkPin>(
      TWYRealBuffer::CreateData(reals.data(), 64)->GetDataIntf());
  std::vector<TComplex> complex(64, TComplex{1, -1});
  CountPerBlock<TWYCommonComplexFilter, IWYComplexBuffer, TWYRZComplexSourcePin, TWYRZComplexSinkPin>(
      TWYComplexBuffer::CreateData(complex.data(), 64)->GetDataIntf());
  std::vector<int32_t> ints(64, 7);
  CountPerBlock<TWYCommonIntegerFilter, IWYIntegerBuffer, TWYRZIntegerSourcePin, TWYRZIntegerSinkPin>(
      TWYIntegerBuffer::CreateData(ints.data(), 64)->GetDataIntf());
  std::vector<uint8_t> bytes(64, 0x5A);
  CountPerBlock<TWYCommonBinaryFilter, IWYBlockBuffer, TWYRZBinarySourcePin, TWYRZBinarySinkPin>(
      TWYBlockBuffer::CreateData(bytes.data(), 64)->GetDataIntf());
}

// Buffers held anywhere keep their values while later blocks pass: the
// sender's, those a filter keeps (its input and output), those a sink keeps
// on a shared output (beside a sibling filter that writes), and those a
// worker downstream still has queued; also when every filter has a worker
// (outputs and operations then wait in queues while later blocks come).
TEST(CommonFilterHop, HeldBuffersNeverChangeWhileLaterBlocksPass) {
  using TKeep = THopFilter<TWYCommonRealFilter, IWYRealBuffer>;
  enum { OneThread, ThreadedTail, AllThreaded };
  for (int mode : {OneThread, ThreadedTail, AllThreaded}) {
    const bool threadedTail = mode != OneThread;
    SCOPED_TRACE(mode == OneThread ? "one thread" : mode == ThreadedTail ? "last filter on a worker" : "a worker each");
    TOwned<TTestComponent> gen = MakeComponent(), sinkA = MakeComponent(), sinkB = MakeComponent();
    Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
    Ref<TWYRZRealSinkPin> inA = MakeSink<TWYRZRealSinkPin>(sinkA.get());
    Ref<TWYRZRealSinkPin> inB = MakeSink<TWYRZRealSinkPin>(sinkB.get());
    std::vector<Ref<IWYData>> keptA, keptB;
    sinkA->OnOperation = [&](const TOp& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) keptA.push_back(b->Value);
    };
    sinkB->OnOperation = [&](const TOp& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) keptB.push_back(b->Value);
    };
    // source -> x2 -> keeping pass-through -> { x3 -> sink A, sink B }
    TOwnedFilter twice(TMulFilter::Create(nullptr)), thrice(TMulFilter::Create(nullptr));
    TOwned<TKeep> keep(TKeep::Create(nullptr));
    twice->Factor = 2;
    thrice->Factor = 3;
    keep->Keep = true;
    thrice->Threading()->SetEnabled(threadedTail);
    twice->Threading()->SetEnabled(mode == AllThreaded);
    keep->Threading()->SetEnabled(mode == AllThreaded);
    ASSERT_TRUE(out->Connect(twice->InputPin()));
    ASSERT_TRUE(twice->OutputPin()->Connect(keep->InputPin()));
    ASSERT_TRUE(keep->OutputPin()->Connect(thrice->InputPin()));
    ASSERT_TRUE(keep->OutputPin()->Connect(inB.Get()));
    ASSERT_TRUE(thrice->OutputPin()->Connect(inA.Get()));
    out->Notify(TRZStartSampleRateOperation::Create(100));
    std::vector<Ref<IWYData>> sent;
    constexpr int Blocks = 40; // more than the queues and the filters' spare objects hold
    for (int i = 1; i <= Blocks; ++i) {
      sent.push_back(Block(i, 16));
      out->SubmitBuffer(sent.back());
    }
    for (TWYCommonRealFilter* f : {static_cast<TWYCommonRealFilter*>(twice.get()),
                                   static_cast<TWYCommonRealFilter*>(keep.get()),
                                   static_cast<TWYCommonRealFilter*>(thrice.get())})
      if (Ref<IWYFilterThread> thread = f->FilterThread()) thread->GetQueueEvent()->WaitFor();
    out->Stop();
    ASSERT_EQ(keptA.size(), size_t(Blocks));
    ASSERT_EQ(keptB.size(), size_t(Blocks));
    ASSERT_EQ(keep->KeptIn.size(), size_t(Blocks));
    auto all = [](const Ref<IWYData>& AData, double AValue) {
      Ref<IWYRealBuffer> real = AData.Query<IWYRealBuffer>();
      for (uint32_t k = 0; k < real->GetSize(); ++k)
        if (real->GetItem(int32_t(k)) != AValue) return false;
      return real->GetSize() == 16;
    };
    for (int i = 1; i <= Blocks; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(all(sent[i - 1], i)) << "the sender's buffer";
      EXPECT_TRUE(all(Ref<IWYData>(keep->KeptIn[i - 1]), 2 * i)) << "the input a filter kept";
      EXPECT_TRUE(all(Ref<IWYData>(keep->KeptOut[i - 1]), 2 * i)) << "the output a filter kept";
      EXPECT_TRUE(all(keptB[i - 1], 2 * i)) << "a sink beside a writing filter";
      EXPECT_TRUE(all(keptA[i - 1], 6 * i)) << "a sink after the writing filter";
    }
  }
}

namespace {
// A pass-through filter whose hook, on its worker, waits while the test keeps
// its gate shut; Entered counts the buffers that reached the hook.
class TGatedFilter : public TWYCommonRealFilter {
  KV_CLASS_INLINE(TGatedFilter, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  void FilterInternalOperation(const Ref<IWYRealBuffer>&, Ref<IWYRealBuffer>&, bool&) override {
    std::unique_lock lock(FMutex);
    ++FEntered;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FOpen; });
  }
  void SetOpen(bool AOpen) {
    std::lock_guard lock(FMutex);
    FOpen = AOpen;
    FChanged.notify_all();
  }
  int Entered() {
    std::lock_guard lock(FMutex);
    return FEntered;
  }
  void WaitEntered(int ACount) {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [&] { return FEntered >= ACount; });
  }

private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FOpen = true;
  int FEntered = 0;
};

// Blocks (the n-th sent by Send(n)) through a chain whose gated filter works
// on a worker: Fill leaves one buffer in the gated hook and a full queue
// behind it, Drain lets everything through and waits for it.
struct TGatedQueue {
  std::function<void(int)> Send;
  TGatedFilter* Gated;
  uint32_t Queue;
  int Sent = 0;
  void Fill() {
    Gated->SetOpen(false);
    const int entered = Gated->Entered();
    Send(++Sent);
    Gated->WaitEntered(entered + 1);
    for (uint32_t i = 0; i < Queue; ++i) Send(++Sent);
  }
  void Drain() {
    Gated->SetOpen(true);
    Gated->FilterThread()->GetQueueEvent()->WaitFor();
  }
};
// Block n: 16 samples, all n, submitted through AOut.
std::function<void(int)> SubmitsOf(TWYRZComboRealSourcePin* AOut) {
  return [AOut](int AN) { AOut->SubmitBuffer(Block(AN, 16)); };
}

// What a sink behind a gated queue saw (on the worker; read once it is
// drained), and every third buffer it kept while KeepSome was set (set while
// the worker is drained).
struct TKeepingSink {
  std::vector<std::vector<double>> Seen;
  bool KeepSome = false;
  std::vector<std::pair<int, Ref<IWYData>>> Kept;
  explicit TKeepingSink(TTestComponent* ASink) {
    ASink->OnOperation = [this, ASink](const TOp& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
        Ref<IWYRealBuffer> real = b->Value.Query<IWYRealBuffer>();
        Seen.emplace_back(real->Read(), real->Read() + real->GetSize());
        if (KeepSome && Seen.size() % 3 == 0) Kept.emplace_back(int(Seen.size()), b->Value);
      }
      ASink->Last = nullptr; // the test sink's own hold on the last buffer
    };
  }
  // A full queue drained with every third buffer kept, then the next full
  // queue passed while the sink still holds those (AQueue filled before).
  void KeepSomeWhileTheNextQueuePasses(TGatedQueue& AQueue) {
    KeepSome = true; // the sink only runs once the gate opens
    AQueue.Drain();
    KeepSome = false;
    AQueue.Fill();
    AQueue.Drain();
  }
  // Buffer n (from 1) seen, and kept, as 16 samples of n times AFactor.
  void Check(int ASent, double AFactor) {
    ASSERT_FALSE(Kept.empty());
    for (const auto& [i, data] : Kept) {
      Ref<IWYRealBuffer> real = data.Query<IWYRealBuffer>();
      EXPECT_EQ(std::vector<double>(real->Read(), real->Read() + real->GetSize()), std::vector<double>(16, AFactor * i))
          << "buffer " << i << " the sink kept";
    }
    Kept.clear();
    ASSERT_EQ(Seen.size(), size_t(ASent));
    for (int i = 1; i <= ASent; ++i)
      EXPECT_EQ(Seen[size_t(i - 1)], std::vector<double>(16, AFactor * i)) << "buffer " << i;
  }
};
} // namespace

// A writing filter whose outputs wait in a whole downstream queue (the worker
// busy with one more): it keeps as many outputs and operations as are held
// downstream, so once a full queue has passed, the next full queue makes no
// buffer object and no operation; every buffer arrives in order with its own
// values; a sink that keeps some of them keeps their values while later full
// queues pass (the spares it holds are passed over, younger free ones taken);
// after a stop the kept objects carry no sample memory.
TEST(CommonFilterHop, SparesCoverAWholeDownstreamQueueOnceItHasPassed) {
  TOwned<TTestComponent> gen = MakeComponent(), sink = MakeComponent();
  Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
  Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
  TKeepingSink record(sink.get());
  TOwnedFilter twice(TMulFilter::Create(nullptr));
  twice->Factor = 2;
  TOwned<TGatedFilter> gated(TGatedFilter::Create(nullptr));
  gated->Threading()->SetEnabled(true);
  const uint32_t queue = gated->Threading()->Queue()->Size(); // the default
  ASSERT_GT(queue, 8u) << "more than a filter kept before";
  ASSERT_TRUE(out->Connect(twice->InputPin()));
  ASSERT_TRUE(twice->OutputPin()->Connect(gated->InputPin()));
  ASSERT_TRUE(gated->OutputPin()->Connect(in.Get()));
  const int32_t storesBefore = _WYCountStores.load();
  out->Notify(TRZStartSampleRateOperation::Create(100));
  TGatedQueue q{SubmitsOf(out.Get()), gated.get(), queue};
  q.Fill(); // the first pass makes what the next one uses again
  q.Drain();
  const TLiveCounts before = TLiveCounts::Now();
  q.Fill();
  const TLiveCounts held = TLiveCounts::Now();
  EXPECT_EQ(held.Buffers - before.Buffers, 0) << "buffer objects made for a second full queue";
  EXPECT_EQ(held.Operations - before.Operations, 0) << "operations made for a second full queue";
  record.KeepSomeWhileTheNextQueuePasses(q);
  record.Check(q.Sent, 2);
  out->Stop();
  EXPECT_EQ(_WYCountStores.load(), storesBefore) << "storage blocks kept alive after the stop";
}

// A source pin sending straight into a worker: its operations wait in the
// worker's queue, and once a full queue has passed the next full queue makes
// no operation (each goes out again once the worker has let go of it); every
// buffer arrives in order; a stop lets go of the sample memory the free ones carry.
TEST(CommonFilterHop, ASourceIntoAWorkerSendsItsOperationsAgainOnceTheQueueHasPassed) {
  TOwned<TTestComponent> gen = MakeComponent(), sink = MakeComponent();
  Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
  Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
  std::vector<double> seen; // on the worker; read once it is drained
  sink->OnOperation = [&](const TOp& AOperation) {
    if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation))
      seen.push_back(b->Value.Query<IWYRealBuffer>()->Read()[0]);
    sink->Last = nullptr;
  };
  TOwned<TGatedFilter> gated(TGatedFilter::Create(nullptr));
  gated->Threading()->SetEnabled(true);
  const uint32_t queue = gated->Threading()->Queue()->Size();
  ASSERT_TRUE(out->Connect(gated->InputPin()));
  ASSERT_TRUE(gated->OutputPin()->Connect(in.Get()));
  const int32_t storesBefore = _WYCountStores.load();
  out->Notify(TRZStartSampleRateOperation::Create(100));
  TGatedQueue q{SubmitsOf(out.Get()), gated.get(), queue};
  q.Fill(); // the first pass makes what the next ones use again
  q.Drain();
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t before = _RZCountOperations.load();
    q.Fill();
    EXPECT_EQ(_RZCountOperations.load() - before, 0) << "operations made for full queue " << pass + 2;
    q.Drain();
  }
  ASSERT_EQ(seen.size(), size_t(q.Sent));
  for (int i = 1; i <= q.Sent; ++i) EXPECT_EQ(seen[size_t(i - 1)], double(i)) << "buffer " << i;
  out->Stop();
  EXPECT_EQ(_WYCountStores.load(), storesBefore) << "storage blocks kept alive after the stop";
}

namespace {
// Block n: 16 samples, all n (externally clocked: one block a Pump).
class TNumberGen : public TWYCommonRealGen {
  KV_CLASS_INLINE(TNumberGen, TWYCommonRealGen)
public:
  using TWYCommonRealGen::TWYCommonRealGen;
  void ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool&, bool&) override {
    const double n = ++Produced;
    double* out = ABuffer->Write();
    std::fill(out, out + ABuffer->GetSize(), n);
  }
  int Produced = 0;
};
} // namespace

// A generator feeding a worker directly, with a full queue behind the hook,
// and again with a sink that keeps every third buffer: once a full queue has
// passed, the next makes no buffer object, block or operation (the held ones
// wait aside and go out again once the worker lets go); every buffer arrives
// in order with its values, the kept ones keep theirs; a stop lets go of the
// sample memory.
TEST(CommonFilterHop, AGeneratorIntoAWorkerUsesItsBuffersAgainOnceTheQueueHasPassed) {
  TOwned<TTestComponent> sink = MakeComponent();
  Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
  TKeepingSink record(sink.get());
  TOwned<TNumberGen> gen(TNumberGen::Create(nullptr));
  gen->SetBufferSize(16);
  gen->SetClockSource(csExternal);
  TOwned<TGatedFilter> gated(TGatedFilter::Create(nullptr));
  gated->Threading()->SetEnabled(true);
  const uint32_t queue = gated->Threading()->Queue()->Size();
  ASSERT_TRUE(gen->OutputPin()->Connect(gated->InputPin()));
  ASSERT_TRUE(gated->OutputPin()->Connect(in.Get()));
  const int32_t storesBefore = _WYCountStores.load();
  gen->Start();
  TGatedQueue q{[&](int) { gen->Pump(); }, gated.get(), queue};
  // The first pass makes what the next ones use again, the second the block
  // of zeros an object used again starts on.
  for (int pass = 0; pass < 2; ++pass) {
    q.Fill();
    q.Drain();
  }
  for (int pass = 0; pass < 2; ++pass) {
    const TLiveCounts before = TLiveCounts::Now();
    q.Fill();
    const TLiveCounts held = TLiveCounts::Now();
    EXPECT_EQ(held.Buffers - before.Buffers, 0) << "buffer objects made for full queue " << pass + 3;
    EXPECT_EQ(held.Stores - before.Stores, 0) << "blocks made for full queue " << pass + 3;
    EXPECT_EQ(held.Operations - before.Operations, 0) << "operations made for full queue " << pass + 3;
    q.Drain();
  }
  q.Fill();
  record.KeepSomeWhileTheNextQueuePasses(q);
  record.Check(q.Sent, 1);
  gen->Stop();
  EXPECT_EQ(_WYCountStores.load(), storesBefore) << "storage blocks kept alive after the stop";
}

namespace {
// The storage block under a data object.
TWYSmartBuffer* StoreOf(const Ref<IWYData>& AData) { return TWYGenericBuffer::BufferOf(AData)->DataContainer(); }

// What a sink keeps of every buffer it receives.
enum TKeepKind { kkNothing, kkObject, kkCopy, kkProxy };
} // namespace

// A filter keeps its buffer objects and the block it wrote between buffers,
// and uses them again only when nothing else holds or sees them: a sink that
// keeps the object, a copy sharing its storage or a proxy of its storage
// keeps what it saw; between buffers the filters hold nothing of the
// sender's storage (one owner left), whatever the hook did.
TEST(CommonFilterHop, ObjectsAndBlocksAreUsedAgainOnlyWhenNobodyElseHoldsOrSeesThem) {
  const struct {
    const char* Name;
    TKeepKind Keep;
  } cases[] = {{"sink keeps nothing", kkNothing},
               {"sink keeps the object", kkObject},
               {"sink keeps a copy sharing the storage", kkCopy},
               {"sink keeps a proxy of the storage", kkProxy}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRealChain chain({1.0, 2.0, 1.0, 3.0});
    std::vector<Ref<IWYData>> kept;
    std::vector<Ref<IWYSmartBufferProxy>> proxies;
    std::vector<double> firstSeen;
    chain.Sink->OnOperation = [&](const TOp& AOperation) {
      auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
      if (!b) return;
      firstSeen.push_back(b->Value.Query<IWYRealBuffer>()->GetItem(0));
      switch (c.Keep) {
      case kkNothing: break;
      case kkObject: kept.push_back(b->Value); break;
      case kkCopy: kept.push_back(Ref<IWYData>(static_cast<IWYData*>(b->Value->MakeCopy()))); break;
      case kkProxy:
        proxies.push_back(b->Value.Query<IWYDataBuffer>()->GetProxy(ClassOf<TWYSmartBufferProxy>(), {}));
        break;
      }
      chain.Sink->Last = nullptr; // the test sink's own hold on the last buffer
    };
    chain.Out->Notify(TRZStartSampleRateOperation::Create(100));
    constexpr int Blocks = 12;
    for (int i = 1; i <= Blocks; ++i) {
      Ref<IWYData> sent = Block(i, 32);
      chain.Out->SubmitBuffer(sent);
      EXPECT_EQ(StoreOf(sent)->CountOwners(), 1) << "block " << i << ": the sender's storage is its own again";
      EXPECT_EQ(StoreOf(sent)->CountTransports(), 1) << "block " << i;
      EXPECT_TRUE(Ref<IWYRealBuffer>(sent.Query<IWYRealBuffer>())->GetItem(31) == i) << "the sender's buffer";
    }
    chain.Out->Stop();
    ASSERT_EQ(firstSeen.size(), size_t(Blocks));
    for (int i = 1; i <= Blocks; ++i) EXPECT_EQ(firstSeen[i - 1], 6.0 * i);
    for (size_t i = 0; i < kept.size(); ++i) {
      Ref<IWYRealBuffer> real = kept[i].Query<IWYRealBuffer>();
      ASSERT_EQ(real->GetSize(), 32u);
      for (uint32_t k = 0; k < 32; ++k) ASSERT_EQ(real->GetItem(int32_t(k)), 6.0 * double(i + 1)) << "kept " << i;
    }
    // A block a proxy mirrored is never written again: it is gone, or still holds what the proxy saw.
    int gone = 0;
    for (size_t i = 0; i < proxies.size(); ++i) {
      TWYSmartBuffer* block = proxies[i]->GetInstance()->Owner();
      if (!block) {
        ++gone;
        continue;
      }
      const auto* samples = static_cast<const double*>(block->GetData());
      ASSERT_EQ(block->GetSize(), 32 * sizeof(double));
      for (uint32_t k = 0; k < 32; ++k) ASSERT_EQ(samples[k], 6.0 * double(i + 1)) << "proxied block " << i;
    }
    if (c.Keep == kkProxy) {
      EXPECT_GT(gone, 0) << "blocks nobody holds any more go";
    }
  }
}

namespace {
enum THook { InputAsScratch, OwnOutput, NoOutput };
class THookFilter : public TWYCommonRealFilter {
  KV_CLASS_INLINE(THookFilter, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>& AOut, bool&) override {
    ++Calls;
    switch (Hook) {
    case InputAsScratch: {
      double* in = AIn->Modify();
      for (uint32_t i = 0; i < AIn->GetSize(); ++i) in[i] += 1;
      double* out = AOut->Write();
      for (uint32_t i = 0; i < AOut->GetSize(); ++i) out[i] = in[i];
      break;
    }
    case OwnOutput:
      // Every other buffer: one of the hook's own, twice as long.
      if (Calls % 2 == 0) AOut = Ref<IWYRealBuffer>(TWYRealBuffer::CreateValue(AIn->GetItem(0) * 10, 2 * AIn->GetSize()));
      break;
    case NoOutput: AOut = nullptr; break;
    }
  }
  THook Hook = InputAsScratch;
  int Calls = 0;
};
} // namespace

// Hooks that take their input as scratch (Modify on the input object), put a
// buffer of their own in the output's place, or clear the output: nothing
// that another holder sees changes, and each hook's result arrives.
TEST(CommonFilterHop, AHookWritingItsInputOrReplacingItsOutputChangesNothingAnotherHolderSees) {
  for (THook hook : {InputAsScratch, OwnOutput, NoOutput}) {
    SCOPED_TRACE(hook == InputAsScratch ? "input as scratch" : hook == OwnOutput ? "own output" : "no output");
    TOwned<TTestComponent> gen = MakeComponent(), sinkA = MakeComponent(), sinkB = MakeComponent();
    Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
    Ref<TWYRZRealSinkPin> inA = MakeSink<TWYRZRealSinkPin>(sinkA.get());
    Ref<TWYRZRealSinkPin> inB = MakeSink<TWYRZRealSinkPin>(sinkB.get());
    TOwned<THookFilter> filter(THookFilter::Create(nullptr));
    filter->Hook = hook;
    std::vector<Ref<IWYData>> keptA, keptB;
    sinkA->OnOperation = [&](const TOp& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) keptA.push_back(b->Value);
    };
    sinkB->OnOperation = [&](const TOp& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) keptB.push_back(b->Value);
    };
    // source -> { filter -> sink A, sink B }
    ASSERT_TRUE(out->Connect(filter->InputPin()));
    ASSERT_TRUE(out->Connect(inB.Get()));
    ASSERT_TRUE(filter->OutputPin()->Connect(inA.Get()));
    out->Notify(TRZStartSampleRateOperation::Create(100));
    std::vector<Ref<IWYData>> sent;
    constexpr int Blocks = 6;
    for (int i = 1; i <= Blocks; ++i) {
      sent.push_back(Block(i, 8));
      out->SubmitBuffer(sent.back());
    }
    out->Stop();
    ASSERT_EQ(keptB.size(), size_t(Blocks));
    auto values = [](const Ref<IWYData>& AData) {
      Ref<IWYRealBuffer> real = AData.Query<IWYRealBuffer>();
      std::vector<double> v(real->GetSize());
      for (uint32_t k = 0; k < real->GetSize(); ++k) v[k] = real->GetItem(int32_t(k));
      return v;
    };
    for (int i = 1; i <= Blocks; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(values(sent[i - 1]), std::vector<double>(8, i)) << "the sender's buffer";
      EXPECT_EQ(values(keptB[i - 1]), std::vector<double>(8, i)) << "a sink beside the filter";
      EXPECT_EQ(StoreOf(sent[i - 1]), StoreOf(keptB[i - 1])) << "the sibling got the sender's storage";
    }
    switch (hook) {
    case InputAsScratch:
      ASSERT_EQ(keptA.size(), size_t(Blocks));
      for (int i = 1; i <= Blocks; ++i) EXPECT_EQ(values(keptA[i - 1]), std::vector<double>(8, i + 1)) << i;
      break;
    case OwnOutput:
      ASSERT_EQ(keptA.size(), size_t(Blocks));
      for (int i = 1; i <= Blocks; ++i)
        EXPECT_EQ(values(keptA[i - 1]), i % 2 == 0 ? std::vector<double>(16, 10.0 * i) : std::vector<double>(8, i)) << i;
      break;
    case NoOutput:
      // The empty buffer each time, as before: nothing of ours reaches the sink.
      EXPECT_TRUE(std::all_of(keptA.begin(), keptA.end(), [](const Ref<IWYData>& AData) { return !AData; }));
      break;
    }
  }
}

namespace {
enum TInPlace { DivideInput, DivideOutput, SetOutputItem, ResizeOutput, KeepBoth };
class TInPlaceFilter : public TWYCommonIntegerFilter {
  KV_CLASS_INLINE(TInPlaceFilter, TWYCommonIntegerFilter)
public:
  using TWYCommonIntegerFilter::TWYCommonIntegerFilter;
  void FilterInternalOperation(const Ref<IWYIntegerBuffer>& AIn, Ref<IWYIntegerBuffer>& AOut, bool&) override {
    switch (Hook) {
    case DivideInput: AIn->DivideValue(2); break;
    case DivideOutput: AOut->DivideValue(2); break;
    case SetOutputItem: AOut->SetItem(0, 99); break;
    case ResizeOutput: {
      const int32_t n = static_cast<int32_t>(AOut->GetSize());
      AOut->Resize(uint32_t(n) + 2, true);
      AOut->SetItem(n, 1);
      AOut->SetItem(n + 1, 2);
      break;
    }
    case KeepBoth:
      KeptIn.push_back(AIn);
      KeptOut.push_back(AOut);
      break;
    }
  }
  TInPlace Hook = DivideInput;
  std::vector<Ref<IWYIntegerBuffer>> KeptIn, KeptOut;
};
} // namespace

// The filter's objects share the sender's block during a delivery without
// counting a hold on it: hooks that change their input or output in place by
// any path leave the sender's block alone even when the sender is its only
// owner, and objects a hook keeps hold the block past the delivery, so the
// sender may then write its block in place without changing what they show.
TEST(CommonFilterHop, ABlockSharedForADeliveryIsNeverChangedInPlaceAndKeptObjectsHoldIt) {
  const struct {
    const char* Name;
    TInPlace Hook;
    std::vector<int32_t> Arrives; // from a sender's 8, 6, 4
  } cases[] = {{"input divided", DivideInput, {8, 6, 4}},
               {"output divided", DivideOutput, {4, 3, 2}},
               {"an output item set", SetOutputItem, {99, 6, 4}},
               {"output resized", ResizeOutput, {8, 6, 4, 1, 2}},
               {"both kept", KeepBoth, {8, 6, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TTestComponent> gen = MakeComponent(), sink = MakeComponent();
    Ref<TWYRZIntegerSourcePin> out = MakeSource<TWYRZIntegerSourcePin>(gen.get());
    Ref<TWYRZIntegerSinkPin> in = MakeSink<TWYRZIntegerSinkPin>(sink.get());
    TOwned<TInPlaceFilter> filter(TInPlaceFilter::Create(nullptr));
    filter->Hook = c.Hook;
    std::vector<std::vector<int32_t>> arrived;
    sink->OnOperation = [&](const TOp& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
        Ref<IWYIntegerBuffer> ints = b->Value.Query<IWYIntegerBuffer>();
        arrived.emplace_back(ints->Read(), ints->Read() + ints->GetSize());
      }
      sink->Last = nullptr; // the test sink keeps nothing
    };
    ASSERT_TRUE(out->Connect(filter->InputPin()));
    ASSERT_TRUE(filter->OutputPin()->Connect(in.Get()));
    out->Notify(TRZStartSampleRateOperation::Create(100));
    constexpr int Blocks = 4;
    for (int i = 0; i < Blocks; ++i) {
      SCOPED_TRACE(i);
      const int32_t values[] = {8, 6, 4};
      Ref<IWYIntegerBuffer> sent(TWYIntegerBuffer::CreateData(values, 3));
      out->SubmitBuffer(Ref<IWYData>(sent));
      ASSERT_EQ(StoreOf(Ref<IWYData>(sent))->CountOwners(), c.Hook == KeepBoth ? 3 : 1);
      EXPECT_EQ(std::vector<int32_t>(sent->Read(), sent->Read() + 3), (std::vector<int32_t>{8, 6, 4}))
          << "the sender's block";
      ASSERT_EQ(arrived.size(), size_t(i + 1));
      EXPECT_EQ(arrived.back(), c.Arrives);
      // The sender writes its own block in place once it is the only owner (Modify takes it in place then).
      int32_t* own = sent->Modify();
      if (c.Hook != KeepBoth) {
        EXPECT_EQ(own, StoreOf(Ref<IWYData>(sent))->GetData()) << "written in place";
      }
      own[0] = -1;
    }
    out->Stop();
    if (c.Hook == KeepBoth) {
      ASSERT_EQ(filter->KeptIn.size(), size_t(Blocks));
      for (int i = 0; i < Blocks; ++i)
        for (const auto& kept : {filter->KeptIn[i], filter->KeptOut[i]})
          EXPECT_EQ(std::vector<int32_t>(kept->Read(), kept->Read() + kept->GetSize()), (std::vector<int32_t>{8, 6, 4}))
              << "block " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// Frequency response

TEST(FilterFrequencyResponse, MatchesTheFormulaForSeveralTapSets) {
  TOwned<TWYFilterFrequencyResponse> r(TWYFilterFrequencyResponse::Create());
  for (const char* name : {"half", "smooth", "skew", "long"}) {
    r->SetTaps(Fixture(std::string(name) + "_taps", "freqresp.txt"));
    for (int n : {8, 33}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(n));
      const std::string key = std::string(name) + "_" + std::to_string(n);
      std::vector<double> mag(n), phase(n);
      r->GetMagnitudes(mag);
      r->GetPhases(phase);
      EXPECT_TRUE(Near(mag, Fixture(key + "_mag", "freqresp.txt"), 1e-12));
      EXPECT_TRUE(Near(phase, Fixture(key + "_phase", "freqresp.txt"), 1e-9));
    }
  }
}

TEST(FilterFrequencyResponse, OneTapOfOneAndTwoHalves) {
  TOwned<TWYFilterFrequencyResponse> r(TWYFilterFrequencyResponse::Create());
  r->SetTaps({1.0});
  std::vector<double> mag(16), phase(16);
  r->GetMagnitudes(mag);
  r->GetPhases(phase);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(mag[i], 1.0);
    EXPECT_EQ(phase[i], 0.0) << "1 - sac and sas both 0";
  }
  r->SetTaps({0.5, 0.5});
  r->GetMagnitudes(mag);
  for (int i = 0; i < 16; ++i) {
    const double theta = i == 0 ? M_PI / 10000 : i * M_PI / 16;
    EXPECT_NEAR(mag[i], std::pow(std::cos(theta / 2), 2), 1e-15);
  }
  r->Clear();
  r->GetMagnitudes(mag);
  EXPECT_EQ(mag[5], 0.0);
}

// Taps from the sample rate: the stream's start recomputes them always, the
// property only when it changes.
class TRateTaps : public TWYCommonTapsFilter {
  KV_CLASS_INLINE(TRateTaps, TWYCommonTapsFilter)
public:
  using TWYCommonTapsFilter::TWYCommonTapsFilter;
  void Init() override {
    ++Inits;
    std::vector<double> taps{1000.0 / FSampleRate, 0.5};
    IntInit(taps);
  }
  int Inits = 0;
};

TEST(CommonTapsFilter, InitRunsOnEveryStartAndOnAChangedRate) {
  TOwned<TRateTaps> filter(TRateTaps::Create(nullptr));
  TOwned<TTestComponent> gen = MakeComponent();
  Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
  ASSERT_TRUE(out->Connect(filter->InputPin()));
  out->Notify(TRZStartSampleRateOperation::Create(2000));
  out->Notify(TRZStartSampleRateOperation::Create(2000));
  EXPECT_EQ(filter->Inits, 2);
  EXPECT_EQ(filter->FrequencyResponse()->Taps(), (std::vector<double>{0.5, 0.5}));
  filter->SetSampleRateProp(2000);
  EXPECT_EQ(filter->Inits, 2) << "unchanged";
  filter->SetSampleRateProp(4000);
  EXPECT_EQ(filter->Inits, 3);
  EXPECT_EQ(filter->FrequencyResponse()->Taps(), (std::vector<double>{0.25, 0.5}));
}

} // namespace commonfiltertest
} // namespace Korvane
