// The registered user-event components: the generators on the master clock
// driven by a hand-set time source (zeros without a handler, Populated false,
// Finished, a handler that raises), the real-matrix filter, the published
// event of the real filter, and the package as the toolbox sees it.
#include <gtest/gtest.h>

#include <mutex>

#include "FundoraTestSupport.h"
#include "IconTestSupport.h"
#include "Korvane.Categories.WavoryBasic.h"
#include "MainThreadTestSupport.h"
#include "ReportTestSupport.h"
#include "WaitTestSupport.h"
#include "WYGenericFilter.h"
#include "WYGenericGen.h"
#include "WYGenericReal.h"
#include "WYGenericRealGen.h"
#include "WYGenericRealMatrix.h"
#include "PinTestSupport.h"

namespace Korvane::WavoryGenericTest {
namespace {

using namespace FundoraTest;

// Counts the buffers arriving on any thread (sizes and whether all were 0)
// and the stop; never claims the pump, so a generator runs its own clock.
template <class TPin> class TClockSink : public TLockComponent {
  KV_CLASS_INLINE(TClockSink, TLockComponent)
public:
  explicit TClockSink(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    In = TPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                      TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                            const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
                        std::lock_guard guard(FMutex);
                        if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
                          if (++FArrivals == RaiseAt) throw EWYException("The sink failed");
                          Ref<IWYDataBuffer> data = b->Value.As<IWYDataBuffer>();
                          const uint8_t* bytes = data->ByteRead();
                          bool zero = true;
                          for (uint32_t i = 0; i < data->GetByteSize(); ++i) zero = zero && bytes[i] == 0;
                          FLog.push_back("bytes " + IntToStr(int32_t(data->GetByteSize())) + (zero ? " zero" : ""));
                          Count.fetch_add(1);
                        } else if (RZIsOperation<TRZStopOperation>(AOperation)) {
                          FLog.push_back("stop");
                          Stopped = true;
                        }
                        return true;
                      }));
  }
  // The pin goes first: parting its wire may still deliver a stop into it.
  ~TClockSink() override { In = nullptr; }
  std::vector<String> Log() {
    std::lock_guard guard(FMutex);
    return FLog;
  }
  std::atomic<int> Count{0};
  std::atomic<bool> Stopped{false};
  // The arrival (1 the first) whose delivery raises, not counted; 0: none.
  int RaiseAt = 0;
  Ref<TPin> In;

private:
  std::mutex FMutex;
  std::vector<String> FLog;
  int FArrivals = 0;
};

// The generator's handler: counts its calls and sets the two flags.
struct TGenHandler {
  std::atomic<int> Calls{0};
  bool Populated = true, Finished = false;
  void Real(TObject*, Ref<IWYRealBuffer>& ABuffer, bool& APopulated, bool& AFinished) {
    Calls.fetch_add(1);
    EXPECT_EQ(ABuffer->GetSize(), 1024u);
    APopulated = Populated;
    AFinished = Finished;
  }
};

class GenericGenerators : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_FALSE(TSMediaMasterClock::Running()) << "a clock generator of another test is still alive";
    TSMediaMasterClock::SetTimeSource(FTime);
  }
  void TearDown() override {
    ProcessMainThreadExecuteQueueAll(); // own clocks are released on the main thread
    EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0);
    TSMediaMasterClock::SetTimeSource(nullptr);
  }
  // One block per master tick: 1024 samples at 1024000 per second.
  template <class G> void Prepare(G* AGen) {
    AGen->SetSampleRate(1024000);
    AGen->SetBufferSize(1024);
  }
  // Ticks the master clock until APred holds (bounded), a short pause after
  // each tick so the generator's thread keeps pace with the hand-driven time.
  template <class P> bool TickUntil(P APred) {
    return KVWaitUntil(APred, [this] {
      FTime->AdvanceMs(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
  }
  Ref<TManualTimeSource> FTime{TManualTimeSource::Create()};
};

TEST_F(GenericGenerators, WithoutHandlerEachPumpSendsZeros) {
  {
    TOwned<TClockSink<TWYRZRealSinkPin>> sink(TClockSink<TWYRZRealSinkPin>::Create(nullptr));
    TOwned<TWYGenericRealGen> gen(TWYGenericRealGen::Create(nullptr));
    Prepare(gen.get());
    ASSERT_TRUE(gen->OutputPin()->Connect(sink->In.Get()));
    gen->Start();
    ASSERT_TRUE(gen->IsPump());
    ASSERT_TRUE(TickUntil([&] { return sink->Count.load() >= 3; }));
    gen->Stop();
    for (const String& line : sink->Log())
      if (line != "stop") {
        EXPECT_EQ(line, "bytes 8192 zero");
      }
  }
  {
    TOwned<TClockSink<TWYRZBinarySinkPin>> sink(TClockSink<TWYRZBinarySinkPin>::Create(nullptr));
    TOwned<TWYGenericGen> gen(TWYGenericGen::Create(nullptr));
    Prepare(gen.get());
    ASSERT_TRUE(gen->OutputPin()->Connect(sink->In.Get()));
    gen->Start();
    ASSERT_TRUE(TickUntil([&] { return sink->Count.load() >= 2; }));
    gen->Stop();
    for (const String& line : sink->Log())
      if (line != "stop") {
        EXPECT_EQ(line, "bytes 1024 zero");
      }
  }
}

TEST_F(GenericGenerators, NotPopulatedSendsNothingAndFinishedSendsThenStops) {
  TGenHandler handler;
  TOwned<TClockSink<TWYRZRealSinkPin>> sink(TClockSink<TWYRZRealSinkPin>::Create(nullptr));
  TOwned<TWYGenericRealGen> gen(TWYGenericRealGen::Create(nullptr));
  Prepare(gen.get());
  gen->SetOnGenerate(TWYRealBufferGenEvent(&handler, &TGenHandler::Real));
  ASSERT_TRUE(gen->OutputPin()->Connect(sink->In.Get()));
  handler.Populated = false;
  gen->Start();
  ASSERT_TRUE(TickUntil([&] { return handler.Calls.load() >= 3; }));
  EXPECT_EQ(sink->Count.load(), 0) << "Populated false: nothing sent";
  gen->Stop();
  ProcessMainThreadExecuteQueueAll();

  // Finished on the first call: that buffer, then the stop.
  TGenHandler last;
  last.Finished = true;
  gen->SetOnGenerate(TWYRealBufferGenEvent(&last, &TGenHandler::Real));
  sink->Stopped = false;
  const int before = sink->Count.load();
  gen->Start();
  ASSERT_TRUE(TickUntil([&] { return sink->Stopped.load(); }));
  EXPECT_EQ(sink->Count.load(), before + 1);
  EXPECT_EQ(last.Calls.load(), 1);
  EXPECT_FALSE(gen->Enabled()) << "a finished generator is stopped";
  const std::vector<String> log = sink->Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "bytes 8192 zero");
  EXPECT_EQ(log.back(), "stop");
}

// The user's handler raises on its second call (a division by zero in it):
// that block is lost and the exception reported, and the generator, on its
// own clock, goes on with the third and fourth.
struct TRaisingHandler {
  std::atomic<int> Calls{0};
  template <class B> void Generate(TObject*, Ref<B>&, bool&, bool&) {
    if (Calls.fetch_add(1) + 1 == 2) throw EZeroDivide();
  }
};
template <class G, class E, class B, class P>
void ExpectGoesOnAfterARaise(GenericGenerators* ATest, const char* AName) {
  SCOPED_TRACE(AName);
  TReportScope reports;
  TRaisingHandler handler;
  TOwned<TClockSink<P>> sink(TClockSink<P>::Create(nullptr));
  TOwned<G> gen(G::Create(nullptr));
  ATest->Prepare(gen.get());
  gen->SetOnGenerate(E(&handler, &TRaisingHandler::Generate<B>));
  ASSERT_TRUE(gen->OutputPin()->Connect(sink->In.Get()));
  gen->Start();
  ASSERT_TRUE(ATest->TickUntil([&] { return sink->Count.load() >= 3; })) << "blocks after the raise";
  gen->Stop();
  EXPECT_EQ(sink->Count.load(), handler.Calls.load() - 1) << "only the raising call's block is lost";
  EXPECT_EQ(reports.Messages(), std::vector<std::string>{EZeroDivide().what()});
}

TEST_F(GenericGenerators, AHandlerThatRaisesLosesItsBlockAndTheGeneratorGoesOn) {
  ExpectGoesOnAfterARaise<TWYGenericRealGen, TWYRealBufferGenEvent, IWYRealBuffer, TWYRZRealSinkPin>(this, "real");
  ExpectGoesOnAfterARaise<TWYGenericGen, TWYBlockBufferGenEvent, IWYBlockBuffer, TWYRZBinarySinkPin>(this, "block");
}

// A receiver that raises on the generator's second block, on the own
// clock's thread: the send does not end the generator, and the failure is
// reported (it was dropped without a word), once; the blocks after it go out.
// (The block generator's send let it through, which ended the clock's
// thread: the generator went on running and sent nothing more.)
template <class G, class P> void ExpectGoesOnAfterAReceiverRaises(GenericGenerators* ATest, const char* AName) {
  SCOPED_TRACE(AName);
  TReportScope reports;
  TOwned<TClockSink<P>> sink(TClockSink<P>::Create(nullptr));
  TOwned<G> gen(G::Create(nullptr));
  ATest->Prepare(gen.get());
  sink->RaiseAt = 2;
  ASSERT_TRUE(gen->OutputPin()->Connect(sink->In.Get()));
  gen->Start();
  ASSERT_TRUE(ATest->TickUntil([&] { return sink->Count.load() >= 3; })) << "blocks after the raise";
  gen->Stop();
  EXPECT_EQ(reports.Messages(), std::vector<std::string>{"The sink failed"});
}

TEST_F(GenericGenerators, AReceiverThatRaisesOnTheClocksThreadIsReportedAndTheGeneratorGoesOn) {
  ExpectGoesOnAfterAReceiverRaises<TWYGenericRealGen, TWYRZRealSinkPin>(this, "real");
  ExpectGoesOnAfterAReceiverRaises<TWYGenericGen, TWYRZBinarySinkPin>(this, "block");
}

// The main thread stops a generator whose send waits for a slot of the
// user-event filter's full main-thread queue: the stop waits for that send,
// so the send may not wait for the main thread. The stop then discards what
// waits in the filter's queue, as every stop does.
TEST_F(GenericGenerators, StopFromTheMainThreadIntoAFullUserEventQueueEnds) {
  struct TCount {
    std::atomic<int> Calls{0};
    int Stops = 0;
    void Count(TObject*, const Ref<IWYRealBuffer>&, Ref<IWYRealBuffer>&, bool&) { Calls.fetch_add(1); }
    void Stop(TObject*) { ++Stops; }
  } filtered;
  TGenHandler handler;
  TOwned<TWYGenericRealGen> gen(TWYGenericRealGen::Create(nullptr));
  TOwned<TWYGenericReal> filter(TWYGenericReal::Create(nullptr));
  Prepare(gen.get());
  gen->SetOnGenerate(TWYRealBufferGenEvent(&handler, &TGenHandler::Real));
  filter->SetSynchronizeType(stQueue);
  filter->SetOnProcessData(TWYProcessRealNotify(&filtered, &TCount::Count));
  filter->SetOnStop(TNotifyEvent(&filtered, &TCount::Stop));
  ASSERT_TRUE(gen->OutputPin()->Connect(filter->InputPin()));
  gen->Start();
  ASSERT_TRUE(TickUntil([&] { return handler.Calls.load() >= 601; })) << "the 601st block is made";
  EXPECT_TRUE(KVMainThreadStepEnds([&] { gen->Stop(); })) << "the stop waits for a send that waits for it";
  EXPECT_FALSE(gen->Enabled());
  EXPECT_EQ(filtered.Stops, 1);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(filtered.Calls.load(), 0);
}

// ---------------------------------------------------------------------------
// Filters

struct TMatrixEvents {
  int Starts = 0;
  void Start(TObject*) { ++Starts; }
  // Doubles every element.
  void Double(TObject*, const Ref<IWYRealBufferArray>& AIn, Ref<IWYRealBufferArray>& AOut, bool&) {
    Ref<IWYRealMatrixBuffer> in = AIn.As<IWYRealMatrixBuffer>();
    Ref<IWYRealMatrixBuffer> out(TWYRealMatrixBuffer::CreateSize(uint32_t(in->GetRows()), uint32_t(in->GetCols())));
    for (int32_t r = 0; r < in->GetRows(); ++r)
      for (int32_t c = 0; c < in->GetCols(); ++c) out->SetItem(r, c, 2 * in->GetItem(r, c));
    AOut = out.As<IWYRealBufferArray>();
  }
};

TEST(GenericRealMatrix, HandlerShapesEachMatrixAndEveryStartFiresOnStart) {
  TMatrixEvents events;
  TOwned<TTestSource<TWYRZRealMatrixSourcePin>> source(TTestSource<TWYRZRealMatrixSourcePin>::Create(nullptr));
  TOwned<TWYGenericRealMatrix> filter(TWYGenericRealMatrix::Create(nullptr));
  TOwned<TTestComponent> sink(TTestComponent::Create(nullptr));
  Ref<TWYRZRealMatrixSinkPin> in = MakeSink<TWYRZRealMatrixSinkPin>(sink.get());
  ASSERT_TRUE(source->Out->Connect(filter->InputPin()));
  ASSERT_TRUE(filter->OutputPin()->Connect(in.Get()));
  filter->SetOnStart(TNotifyEvent(&events, &TMatrixEvents::Start));
  source->Out->Notify(TRZStartSampleRateOperation::Create(10));
  source->Out->Notify(TRZStartSampleRateOperation::Create(10));
  EXPECT_EQ(events.Starts, 2) << "every start-sample-rate";
  source->Out->Notify(TRZStartOperation::Create());
  EXPECT_EQ(events.Starts, 2) << "a plain start is only passed on";

  const double values[] = {1, 2, 3, 4, 5, 6};
  source->Out->SubmitBuffer(Ref<IWYData>(Ref<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateData(values, 2, 3))));
  Ref<IWYRealMatrixBuffer> last = sink->Last.As<IWYRealMatrixBuffer>();
  EXPECT_EQ(last->GetItem(1, 2), 6) << "no handler: unchanged";

  filter->SetOnProcessData(TWYProcessRealMatrixNotify(&events, &TMatrixEvents::Double));
  source->Out->SubmitBuffer(Ref<IWYData>(Ref<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateData(values, 2, 3))));
  last = sink->Last.As<IWYRealMatrixBuffer>();
  EXPECT_EQ(last->GetRows(), 2);
  EXPECT_EQ(last->GetCols(), 3);
  EXPECT_EQ(last->GetItem(1, 2), 12);
  EXPECT_EQ(last->GetItem(0, 0), 2);
}

// Receives real matrices and row lists on any thread: each as "rows: [a,b] [c]".
class TMatrixSink : public TLockComponent {
  KV_CLASS_INLINE(TMatrixSink, TLockComponent)
public:
  explicit TMatrixSink(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    In = TWYRZRealMatrixSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                        TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                              const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
                                          if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
                                            std::lock_guard guard(FMutex);
                                            FLog.push_back(Text(b->Value.Query<IWYRealBufferArray>()));
                                          }
                                          return true;
                                        }));
  }
  ~TMatrixSink() override { In = nullptr; }
  static std::string Text(const Ref<IWYRealBufferArray>& A) {
    if (!A) return "not a row array";
    std::string s = std::to_string(A->GetCount()) + ":";
    for (int32_t r = 0; r < A->GetCount(); ++r) {
      s += " [";
      for (int32_t c = 0; c < A->GetColCount(r); ++c) s += (c ? "," : "") + FloatToStr(A->GetCell(r, c));
      s += "]";
    }
    return s;
  }
  std::vector<std::string> Log() {
    std::lock_guard guard(FMutex);
    return FLog;
  }
  Ref<TWYRZRealMatrixSinkPin> In;

private:
  std::mutex FMutex;
  std::vector<std::string> FLog;
};

// Matrices of every shape (no rows, empty rows, one column, one row, NaN and
// infinities) and a list of rows of differing lengths, with and without a
// doubling handler, at once, through the main thread and on the worker. The
// list, which the filter dropped without a word, arrives as the matrix of its
// rows padded with 0 to the widest.
TEST(GenericRealMatrix, EveryShapeAndARaggedRowListReachTheHandlerAndGoOn) {
  struct TDouble {
    std::atomic<int> Calls{0};
    std::mutex Mutex;
    std::vector<std::string> Seen;
    void Process(TObject*, const Ref<IWYRealBufferArray>& AIn, Ref<IWYRealBufferArray>& AOut, bool&) {
      Calls.fetch_add(1);
      {
        std::lock_guard guard(Mutex);
        Seen.push_back(TMatrixSink::Text(AIn));
      }
      AOut->MultiplyValue(2);
    }
  };
  const double v[] = {1, 2, 3, 4, 5, 6};
  const double odd[] = {NAN, INFINITY, -INFINITY, 1};
  auto Matrix = [](const double* AData, uint32_t ARows, uint32_t ACols) {
    return Ref<IWYData>(Ref<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateData(AData, ARows, ACols)));
  };
  const std::vector<std::string> In = {"0:", "3: [] [] []", "6: [1] [2] [3] [4] [5] [6]", "1: [1,2,3,4,5,6]",
                                       "2: [NAN,INF] [-INF,1]", "3: [1,2,3] [0,0,0] [4,0,0]"};
  const std::vector<std::string> Doubled = {"0:", "3: [] [] []", "6: [2] [4] [6] [8] [10] [12]",
                                            "1: [2,4,6,8,10,12]", "2: [NAN,INF] [-INF,2]",
                                            "3: [2,4,6] [0,0,0] [8,0,0]"};
  for (const auto& [Mode, Threaded] : std::vector<std::pair<TWYSynchronizeType, bool>>{
           {stNone, false}, {stQueue, false}, {stNone, true}, {stQueue, true}})
    for (bool Handler : {false, true}) {
      SCOPED_TRACE(std::to_string(int(Mode)) + (Threaded ? " worker" : "") + (Handler ? " handler" : ""));
      TDouble events;
      TOwned<TTestSource<TWYRZRealMatrixSourcePin>> source(TTestSource<TWYRZRealMatrixSourcePin>::Create(nullptr));
      TOwned<TWYGenericRealMatrix> filter(TWYGenericRealMatrix::Create(nullptr));
      TOwned<TMatrixSink> sink(TMatrixSink::Create(nullptr));
      ASSERT_TRUE(source->Out->Connect(filter->InputPin()));
      ASSERT_TRUE(filter->OutputPin()->Connect(sink->In.Get()));
      filter->SetSynchronizeType(Mode);
      filter->Threading()->SetEnabled(Threaded);
      if (Handler) filter->SetOnProcessData(TWYProcessRealMatrixNotify(&events, &TDouble::Process));
      source->Out->Notify(TRZStartSampleRateOperation::Create(10));
      source->Out->SubmitBuffer(Matrix(v, 0, 3));
      source->Out->SubmitBuffer(Matrix(v, 3, 0));
      source->Out->SubmitBuffer(Matrix(v, 6, 1));
      source->Out->SubmitBuffer(Matrix(v, 1, 6));
      source->Out->SubmitBuffer(Matrix(odd, 2, 2));
      std::vector<Ref<IWYRealBuffer>> rows = {Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(v, 3)),
                                              Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(v, 0)),
                                              Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(v + 3, 1))};
      source->Out->SubmitBuffer(Ref<IWYData>(Ref<IWYRealBufferArray>(TWYRealBufferList::CreateData(rows))));
      EXPECT_TRUE(KVWaitUntil([&] {
        ProcessMainThreadExecuteQueueAll();
        return sink->Log().size() >= In.size();
      })) << sink->Log().size();
      source->Out->Notify(TRZStopOperation::Create());
      ProcessMainThreadExecuteQueueAll();
      EXPECT_EQ(sink->Log(), Handler ? Doubled : In);
      if (Handler) {
        std::lock_guard guard(events.Mutex);
        EXPECT_EQ(events.Seen, In);
      }
    }
}

struct TRealEvents {
  double Factor = 3;
  void Scale(TObject*, const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>& AOut, bool&) {
    double* out = AOut->Write();
    const double* in = AIn->Read();
    for (uint32_t i = 0; i < AOut->GetSize(); ++i) out[i] = in[i] * Factor;
  }
};

// A filter whose receiver raises on the second block: the filter's send
// answers the failure as a refusal and goes on, and the failure is reported
// once (it was dropped without a word).
TEST(GenericReal, AReceiverThatRaisesIsReportedOnceAndTheFilterGoesOn) {
  TReportScope reports;
  TRealEvents events;
  TOwned<TTestSource<TWYRZComboRealSourcePin>> source(TTestSource<TWYRZComboRealSourcePin>::Create(nullptr));
  TOwned<TWYGenericReal> filter(TWYGenericReal::Create(nullptr));
  TOwned<TClockSink<TWYRZRealSinkPin>> sink(TClockSink<TWYRZRealSinkPin>::Create(nullptr));
  sink->RaiseAt = 2;
  ASSERT_TRUE(source->Out->Connect(filter->InputPin()));
  ASSERT_TRUE(filter->OutputPin()->Connect(sink->In.Get()));
  filter->SetOnProcessData(TWYProcessRealNotify(&events, &TRealEvents::Scale));
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  for (int i = 0; i < 4; ++i) source->Out->SubmitBuffer(RealData({1, 2, 3}));
  source->Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(sink->Count.load(), 3);
  EXPECT_EQ(reports.Messages(), std::vector<std::string>{"The sink failed"});
}

// With Threading on, the handler raises on the worker for the second block:
// that block is lost and the exception reported once, and the worker goes on
// with the blocks after it (it ended there, and the filter went on taking
// blocks that nobody processed, without a word). A stop and a new start run
// the filter again.
TEST(GenericReal, AHandlerThatRaisesOnTheWorkerLosesItsBlockAndTheWorkerGoesOn) {
  struct TRaising {
    std::atomic<int> Calls{0};
    void Process(TObject*, const Ref<IWYRealBuffer>&, Ref<IWYRealBuffer>&, bool&) {
      if (Calls.fetch_add(1) + 1 == 2) throw EZeroDivide();
    }
  } handler;
  TReportScope reports;
  TOwned<TTestSource<TWYRZComboRealSourcePin>> source(TTestSource<TWYRZComboRealSourcePin>::Create(nullptr));
  TOwned<TWYGenericReal> filter(TWYGenericReal::Create(nullptr));
  TOwned<TClockSink<TWYRZRealSinkPin>> sink(TClockSink<TWYRZRealSinkPin>::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(filter->InputPin()));
  ASSERT_TRUE(filter->OutputPin()->Connect(sink->In.Get()));
  filter->SetOnProcessData(TWYProcessRealNotify(&handler, &TRaising::Process));
  filter->Threading()->SetEnabled(true);
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  for (int i = 0; i < 5; ++i) source->Out->SubmitBuffer(RealData({1, 2, 3}));
  ASSERT_TRUE(KVWaitUntil([&] { return sink->Count.load() >= 4; })) << "the blocks after the raise";
  EXPECT_EQ(handler.Calls.load(), 5);
  EXPECT_EQ(reports.Messages(), std::vector<std::string>{EZeroDivide().what()});
  source->Out->Notify(TRZStopOperation::Create());
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  source->Out->SubmitBuffer(RealData({4}));
  ASSERT_TRUE(KVWaitUntil([&] { return sink->Count.load() >= 5; })) << "the run after a new start";
  source->Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(reports.Messages().size(), 1u);
}

TEST(GenericReal, PublishedEventWritesTheOutputAndLeavesTheSendersBufferAlone) {
  TRealEvents events;
  TOwned<TTestSource<TWYRZComboRealSourcePin>> source(TTestSource<TWYRZComboRealSourcePin>::Create(nullptr));
  TOwned<TWYGenericReal> filter(TWYGenericReal::Create(nullptr));
  TOwned<TTestSink> sink(TTestSink::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(filter->InputPin()));
  ASSERT_TRUE(filter->OutputPin()->Connect(sink->In.Get()));
  filter->SetOnProcessData(TWYProcessRealNotify(&events, &TRealEvents::Scale));
  Ref<IWYData> pushed = RealData({1, 2, 3});
  source->Out->SubmitBuffer(pushed);
  ASSERT_EQ(sink->Buffers.size(), 1u);
  EXPECT_EQ(sink->Buffers[0], (std::vector<double>{3, 6, 9}));
  EXPECT_EQ(pushed.As<IWYRealBuffer>()->GetItem(2), 3) << "the sender's buffer is not written";
}

TEST(Package, EachUnitRegistersItsCodeComponentUnderItsCategoryWithItsIcons) {
  struct TUnit {
    void (*Register)();
    TClass Class;
    TClassCategoryClass Category;
  };
  const TUnit units[] = {
      {&WYGenericReal::Register, TWYGenericReal::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYGenericFilter::Register, TWYGenericFilter::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYGenericRealMatrix::Register, TWYGenericRealMatrix::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYGenericGen::Register, TWYGenericGen::ClassInfo(), TWavoryGeneratorsToolbarCategory::ClassInfo()},
      {&WYGenericRealGen::Register, TWYGenericRealGen::ClassInfo(), TWavoryGeneratorsToolbarCategory::ClassInfo()}};
  for (const TUnit& u : units) u.Register();
  for (const TUnit& u : units) {
    SCOPED_TRACE(u.Class->ClassName());
    EXPECT_EQ(GetComponentCategory(u.Class), u.Category);
    EXPECT_TRUE(HasClassAttribute<CodeComponent>(u.Class, false)) << "placed from code, not offered in the toolbox";
    const std::vector<TClass> offered = GetRegisteredComponents();
    EXPECT_EQ(std::find(offered.begin(), offered.end(), u.Class), offered.end());
    // Its icons are embedded all the same (code components are not in the toolbox list the icon check walks).
    const String name = UpperCase(u.Class->ClassName());
    for (int size : {24, 16, 32}) {
      CXBitmap icon;
      ASSERT_TRUE(GetBMPResImageByName(u.Class->Module(), name + (size == 24 ? "" : std::to_string(size)), icon))
          << name << " " << size;
      EXPECT_EQ(icon->GetWidth(), size);
      EXPECT_EQ(icon->GetHeight(), size);
    }
  }
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{}) << "a stored wire names a pin by its name";
}

} // namespace
} // namespace Korvane::WavoryGenericTest
