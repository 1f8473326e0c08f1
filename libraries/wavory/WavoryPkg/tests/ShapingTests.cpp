// Stream shaping on real wires, on each of the four stream kinds: the delay
// line's schedule, its changes while running and when disabled; the repack's
// cuts, its pump schedule behind a generator, and the samples it holds
// across a change of size, a disable and the worker; the switch's hold-back and
// ResetOnEnable; the snapshot's 300 + 300 + 300 + 124, its kinds, its start
// and stop passed on, and its bounds.
#include "ArithmeticTestSupport.h"

#include "WYAdd.h"
#include "WYApplyWindow.h"
#include "WYDelayLine.h"
#include "WYRepack.h"
#include "WYSignalGen.h"
#include "WYSnapshot.h"
#include "WYSwitch.h"

#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "System.Published.h"
#include "HangGuardTestSupport.h"
#include "WaitTestSupport.h"
#include "WritePathTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

namespace Korvane::WavoryTest {
namespace {

// One stream kind: a source pin and a sink pin of it, its sample size, and
// ACount samples of it that tell their positions from AFirst on.
struct TKind {
  const char* Name;
  uint32_t Size;
  Ref<TRZBasicPin> (*Source)(TCollector&);
  Ref<TRZBasicPin> (*Sink)(TCollector&);
  Ref<IWYData> (*Make)(const std::vector<uint8_t>&);
};
template <class P> Ref<TRZBasicPin> SourceOf(TCollector& C) { return Ref<TRZBasicPin>(C.Source<P>().Get()); }
template <class P> Ref<TRZBasicPin> SinkOf(TCollector& C) { return Ref<TRZBasicPin>(C.Sink<P>().Get()); }
template <class B> Ref<IWYData> Made(const std::vector<uint8_t>& ABytes) {
  const uint32_t item = Ref<B>(B::CreateSize(1))->GetByteSize();
  Ref<B> b(B::CreateSize(uint32_t(ABytes.size() / item)));
  if (!ABytes.empty()) std::memcpy(b->ByteWrite(), ABytes.data(), ABytes.size());
  return b->GetDataIntf();
}
const TKind Kinds[] = {
    {"real", 8, &SourceOf<TWYRZRealSourcePin>, &SinkOf<TWYRZRealSinkPin>, &Made<TWYRealBuffer>},
    {"complex", 16, &SourceOf<TWYRZComplexSourcePin>, &SinkOf<TWYRZComplexSinkPin>, &Made<TWYComplexBuffer>},
    {"integer", 4, &SourceOf<TWYRZIntegerSourcePin>, &SinkOf<TWYRZIntegerSinkPin>, &Made<TWYIntegerBuffer>},
    {"binary", 1, &SourceOf<TWYRZBinarySourcePin>, &SinkOf<TWYRZBinarySinkPin>, &Made<TWYBlockBuffer>}};

// ACount samples whose bytes are all non-zero and tell the sample apart.
std::vector<uint8_t> Samples(const TKind& AKind, size_t AFirst, size_t ACount) {
  std::vector<uint8_t> bytes(ACount * AKind.Size);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(1 + (AFirst * AKind.Size + i) % 251);
  return bytes;
}

// A source and a sink of one kind around a component C (its InputPin and OutputPin).
template <class C> struct TKindRig {
  const TKind& Kind;
  TOwned<C> Comp{C::Create(nullptr)};
  TCollector Ends;
  Ref<TRZBasicPin> Out, In;
  explicit TKindRig(const TKind& AKind) : Kind(AKind), Out(AKind.Source(Ends)), In(AKind.Sink(Ends)) {
    EXPECT_TRUE(Out->Connect(Comp->InputPin()));
    EXPECT_TRUE(Comp->OutputPin()->Connect(In.Get()));
  }
  void Start(double ARate = 1000) { Out->Notify(TRZStartSampleRateOperation::Create(ARate)); }
  void Feed(size_t AFirst, size_t ACount) {
    static_cast<TWYRZSourcePin*>(Out.Get())->SubmitBuffer(Kind.Make(Samples(Kind, AFirst, ACount)));
  }
  std::vector<uint8_t> Received() { return Ends.All<uint8_t>(); }
  std::vector<size_t> Sizes() {
    std::vector<size_t> sizes;
    for (const auto& b : Ends.Blocks) sizes.push_back(b.As<IWYDataBuffer>()->GetByteSize() / Kind.Size);
    return sizes;
  }
};

TEST(DelayLine, DelaysEveryKindBy100MillisecondsAt1000SamplesPerSecond) {
  for (const TKind& kind : Kinds) {
    SCOPED_TRACE(kind.Name);
    TKindRig<TWYDelayLine> rig(kind);
    rig.Start(1000);
    EXPECT_EQ(rig.Comp->DelaySamples(), 100);
    for (size_t i = 0; i < 300; i += 30) rig.Feed(i, 30);
    std::vector<uint8_t> expected(100 * kind.Size, 0);
    const std::vector<uint8_t> input = Samples(kind, 0, 200);
    expected.insert(expected.end(), input.begin(), input.end());
    EXPECT_EQ(rig.Received(), expected);
    EXPECT_EQ(rig.Sizes(), std::vector<size_t>(10, 30));
  }
}

TEST(DelayLine, ChangesWhileRunningAndDisabling) {
  struct Case {
    int64_t NewDelay;
    std::vector<double> Next; // the next output block after the change
  };
  std::vector<double> grown;
  for (int i = 101; i <= 200; ++i) grown.push_back(i);
  grown.insert(grown.end(), 50, 200.0);
  std::vector<double> shrunk(grown.begin(), grown.begin() + 50);
  for (const Case& c : {Case{150, grown}, Case{50, shrunk}, Case{100, std::vector<double>(grown.begin(), grown.begin() + 100)}}) {
    SCOPED_TRACE(c.NewDelay);
    TKindRig<TWYDelayLine> rig(Kinds[0]);
    rig.Comp->DelayValue()->SetMode(dmSamples);
    rig.Start(1000);
    std::vector<double> ramp;
    for (int i = 1; i <= 200; ++i) ramp.push_back(i);
    for (size_t i = 0; i < 200; i += 50)
      static_cast<TWYRZSourcePin*>(rig.Out.Get())
          ->SubmitBuffer(RealData(std::vector<double>(ramp.begin() + long(i), ramp.begin() + long(i) + 50)));
    rig.Comp->DelayValue()->SetValue(c.NewDelay);
    static_cast<TWYRZSourcePin*>(rig.Out.Get())->SubmitBuffer(RealData(std::vector<double>(c.Next.size(), -1)));
    EXPECT_EQ(rig.Ends.Last<double>(), c.Next);
    EXPECT_EQ(rig.Comp->DelaySamples(), c.NewDelay);
  }
  // Disabled: blocks pass unchanged and the line is cleared; delay 0: the input.
  TKindRig<TWYDelayLine> rig(Kinds[0]);
  rig.Comp->DelayValue()->SetMode(dmSamples);
  rig.Comp->DelayValue()->SetValue(2);
  rig.Start(1000);
  auto send = [&](std::vector<double> AValues) {
    static_cast<TWYRZSourcePin*>(rig.Out.Get())->SubmitBuffer(RealData(AValues));
    return rig.Ends.Last<double>();
  };
  EXPECT_EQ(send({1, 2, 3}), (std::vector<double>{0, 0, 1}));
  rig.Comp->SetEnabled(false);
  EXPECT_EQ(send({4, 5, 6}), (std::vector<double>{4, 5, 6}));
  rig.Comp->SetEnabled(true);
  EXPECT_EQ(send({7, 8, 9}), (std::vector<double>{0, 0, 7}));
  rig.Comp->DelayValue()->SetValue(-3); // counts as 0
  EXPECT_EQ(send({10, 11}), (std::vector<double>{10, 11}));
}

// The delay is kept within 0 .. MaxDelay samples whatever the value, its unit
// and the rate, at the start and while the stream runs: a Value of
// 2147483647 asked for a line of 1.7 TB (milliseconds at 100 kHz) or 16 GiB
// (samples). A value read from a diagram loads as it was stored and gives
// the cap too, and the capped line delays the stream by MaxDelay zeros.
TEST(DelayLine, TheDelayIsKeptWithinMaxDelaySamplesAtEveryRate) {
  constexpr int64_t max = TWYDelayLine::MaxDelay;
  const struct {
    TWYDelayMode Mode;
    int64_t Value;
    double Rate;
    int64_t Samples;
  } cases[] = {{dmSamples, 5, 1000, 5},
               {dmSamples, max, 1000, max},
               {dmSamples, max + 1, 1000, max},
               {dmSamples, 2147483647, 1000, max},
               {dmSamples, INT64_MAX, 1000, max},
               {dmMilliseconds, 100, 1000, 100},
               {dmMilliseconds, 16777, 1e6, 16777000},
               {dmMilliseconds, 16778, 1e6, max},
               {dmMilliseconds, 2147483647, 100000, max},
               {dmMilliseconds, INT64_MAX, 1e12, max},
               {dmMilliseconds, 100, 1e9, max}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Value << (c.Mode == dmSamples ? " samples at " : " ms at ") << c.Rate);
    TKindRig<TWYDelayLine> rig(Kinds[0]);
    TWYDelayValue* delay = rig.Comp->DelayValue();
    delay->SetMode(c.Mode);
    delay->SetValue(c.Value);
    rig.Start(c.Rate);
    EXPECT_EQ(rig.Comp->DelaySamples(), c.Samples) << "at the start";
    // Set while the stream runs (from no delay): taken at the next block.
    delay->SetValue(0);
    rig.Start(c.Rate);
    ASSERT_EQ(rig.Comp->DelaySamples(), 0);
    delay->SetValue(c.Value);
    rig.Feed(0, 3);
    EXPECT_EQ(rig.Comp->DelaySamples(), c.Samples) << "while running";
  }

  // Stored: the value loads as it was, a start at another rate keeps the cap,
  // and the capped line sends MaxDelay zeros before the first input sample.
  TKindRig<TWYDelayLine> rig(Kinds[0]);
  TSerialize::DeserializeProperties(
      rig.Comp.get(),
      TJson::CreateReader(TJson::Parse(R"({"DelayValue":{"Value":2147483647,"Mode":"dmMilliseconds"}})").Get()).Get());
  EXPECT_EQ(rig.Comp->DelayValue()->Value(), 2147483647);
  for (double rate : {1000.0, 48000.0, 1e7}) {
    rig.Start(rate);
    ASSERT_EQ(rig.Comp->DelaySamples(), max) << rate;
  }
  const std::vector<double> block(size_t(1) << 21, 1.5);
  size_t zeros = 0;
  for (size_t sent = 0; sent <= size_t(max); sent += block.size()) {
    static_cast<TWYRZSourcePin*>(rig.Out.Get())->SubmitBuffer(RealData(block));
    const std::vector<double> got = rig.Ends.Last<double>();
    ASSERT_EQ(got.size(), block.size());
    const size_t z = size_t(std::count(got.begin(), got.end(), 0.0));
    zeros += z;
    if (z < got.size()) {
      EXPECT_EQ(std::count(got.begin() + long(z), got.end(), 1.5), long(got.size() - z));
      break;
    }
  }
  EXPECT_EQ(zeros, size_t(max));
}

TEST(Repack, CutsEveryKindIntoBlocksOfBufferSize) {
  struct Case {
    int32_t BufferSize;
    size_t In;
    size_t Blocks;
    std::vector<size_t> SentAfter; // output blocks after each input block
  };
  for (const TKind& kind : Kinds) {
    for (const Case& c : {Case{1024, 300, 6, {0, 0, 0, 1, 1, 1}}, Case{1024, 2048, 2, {2, 4}}, Case{7, 5, 5, {0, 1, 2, 2, 3}}}) {
      SCOPED_TRACE(std::string(kind.Name) + " " + std::to_string(c.In));
      TKindRig<TWYRepack> rig(kind);
      rig.Comp->SetBufferSize(c.BufferSize);
      rig.Start();
      for (size_t i = 0; i < c.Blocks; ++i) {
        rig.Feed(i * c.In, c.In);
        EXPECT_EQ(rig.Ends.Blocks.size(), c.SentAfter[i]) << "after input block " << i;
      }
      const size_t sent = rig.Ends.Blocks.size();
      EXPECT_EQ(rig.Sizes(), std::vector<size_t>(sent, size_t(c.BufferSize)));
      EXPECT_EQ(rig.Received(), Samples(kind, 0, sent * size_t(c.BufferSize)));
      rig.Out->Notify(TRZStopOperation::Create());
      EXPECT_EQ(rig.Ends.Blocks.size(), sent) << "a partly filled block is not sent at a stop";
    }
  }
  TOwned<TWYRepack> repack(TWYRepack::Create(nullptr));
  repack->SetBufferSize(0);
  EXPECT_EQ(repack->BufferSize(), 1);
}

// BufferSize set in code or read from a diagram is kept within the published
// limits 1 .. MaxBufferSize: the block being filled is made as the size is
// set, so a stored 2147483647 allocated 2 GiB while the diagram loaded (and
// every block of a real stream then failed). The capped size cuts blocks of
// MaxBufferSize.
TEST(Repack, BufferSizeIsKeptWithinItsPublishedLimitsOnEveryWritePath) {
  constexpr int32_t max = TWYRepack::MaxBufferSize;
  const std::pair<int32_t, int32_t> cases[] = {{-3, 1}, {5, 5}, {max, max}, {max + 1, max}, {2147483647, max}};
  TKindRig<TWYRepack> rig(Kinds[0]);
  ExpectKeptOnEveryWritePath(
      cases, rig.Comp.get(), "BufferSize", [&](int32_t v) { rig.Comp->SetBufferSize(v); },
      [&] { return rig.Comp->BufferSize(); }, 7);
  rig.Start();
  rig.Feed(0, size_t(max) + 3);
  EXPECT_EQ(rig.Sizes(), std::vector<size_t>{size_t(max)});
}

TEST(Repack, EachPumpBehindAGeneratorGivesOneBlock) {
  TOwned<TWYSignalGen> gen(TWYSignalGen::Create(nullptr));
  TOwned<TWYRepack> repack(TWYRepack::Create(nullptr));
  TOwned<TPumpSink> sink(TPumpSink::Create(nullptr));
  gen->SetBufferSize(300);
  gen->SetSignalType(stDc);
  gen->SetOffset(1);
  EXPECT_TRUE(gen->OutputPin()->Connect(repack->InputPin()));
  EXPECT_TRUE(repack->OutputPin()->Connect(sink->In.Get()));
  gen->Start();
  for (size_t pumps = 1; pumps <= 5; ++pumps) {
    sink->Pump();
    EXPECT_EQ(sink->Buffers.size(), pumps);
  }
  for (const auto& b : sink->Buffers) EXPECT_EQ(b, std::vector<double>(1024, sink->Buffers[0][0]));
  gen->Stop();
}

// Each master pump from downstream asks for one block, whatever the size of
// the source's blocks: no pump is left without its block, and the blocks run
// ahead of the pumps by less than one source block completes. With source
// blocks longer than BufferSize every pump went on to the generator, so the
// output ran faster than the receiver asked (two blocks a pump from blocks of
// 2048, nearly five from 5000). A source of single samples filling a block of
// 10,000 asked for each further sample one call deeper, until the stack ran
// out (the program ended).
TEST(Repack, EveryPumpGetsOneBlockWhateverTheSourcesBlockSize) {
  const struct {
    int32_t Source, Repack;
  } cases[] = {{1, 10000}, {1, 1024},    {7, 1024},    {300, 1024},  {1023, 1024},
               {1024, 1024}, {1025, 1024}, {2048, 1024}, {5000, 1024}, {3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blocks of " << c.Source << " into " << c.Repack);
    TOwned<TWYSignalGen> gen(TWYSignalGen::Create(nullptr));
    TOwned<TWYRepack> repack(TWYRepack::Create(nullptr));
    TOwned<TPumpSink> sink(TPumpSink::Create(nullptr));
    gen->SetBufferSize(c.Source);
    gen->SetSignalType(stDc);
    gen->SetOffset(1);
    repack->SetBufferSize(c.Repack);
    ASSERT_TRUE(gen->OutputPin()->Connect(repack->InputPin()));
    ASSERT_TRUE(repack->OutputPin()->Connect(sink->In.Get()));
    gen->Start();
    const size_t completes = size_t((c.Source + c.Repack - 1) / c.Repack); // blocks one source block can complete
    for (size_t pumps = 1; pumps <= 12; ++pumps) {
      sink->Pump();
      ASSERT_GE(sink->Buffers.size(), pumps) << "a pump without its block";
      ASSERT_LT(sink->Buffers.size(), pumps + completes) << "blocks ran ahead of the pumps";
    }
    for (const auto& b : sink->Buffers) ASSERT_EQ(b, std::vector<double>(size_t(c.Repack), sink->Buffers[0][0]));
    gen->Stop();
  }
}

// A BufferSize changed while data flows, the component disabled while it
// holds part of a block, and a size set by the receiver of a block as it goes
// out: every sample comes out once, in order, on every kind. The samples held
// were dropped at a change of size and, after a disable, came out behind the
// blocks passed meanwhile; a size made smaller by a receiver had the rest of
// the incoming block copied past the end of the new block.
TEST(Repack, HeldSamplesSurviveASizeChangeAndADisable) {
  for (const TKind& kind : Kinds) {
    SCOPED_TRACE(kind.Name);
    TKindRig<TWYRepack> rig(kind);
    size_t next = 0;
    const auto feed = [&](size_t ACount) {
      rig.Feed(next, ACount);
      next += ACount;
    };
    rig.Comp->SetBufferSize(10);
    rig.Start();
    feed(7);                    // 7 held
    rig.Comp->SetBufferSize(3); // they start blocks of 3
    feed(0);                    // 3, 3; 1 held
    feed(4);                    // 3; 2 held
    rig.Comp->SetBufferSize(20);
    feed(1); // 3 held
    rig.Comp->SetEnabled(false);
    feed(5); // the 3 held as a block of their own, then the 5 unchanged
    rig.Comp->SetEnabled(true);
    feed(45); // 20, 20; 5 held
    feed(15); // 20
    EXPECT_EQ(rig.Sizes(), (std::vector<size_t>{3, 3, 3, 3, 5, 20, 20, 20}));
    EXPECT_EQ(rig.Received(), Samples(kind, 0, next));

    // The receiver of the first block of 8 sets the size to 2.
    TKindRig<TWYRepack> told(kind);
    told.Comp->SetBufferSize(8);
    told.Ends.C->OnOperation = [&](const Ref<IRZNotifyOperation>& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
        told.Ends.Blocks.push_back(b->Value);
        if (told.Ends.Blocks.size() == 1) told.Comp->SetBufferSize(2);
      }
    };
    told.Start();
    told.Feed(0, 21);
    EXPECT_EQ(told.Sizes(), (std::vector<size_t>{8, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(told.Received(), Samples(kind, 0, 20));
  }
}

// The inspector sets BufferSize on the main thread while the worker cuts the
// blocks a source sends from its own thread (of 0, 1, odd and far more than
// the largest size): every sample comes out once, in order, but for those
// still held at the end.
TEST(Repack, ASizeSetWhileTheWorkerCutsKeepsEverySampleInOrder) {
  TKindRig<TWYRepack> rig(Kinds[0]);
  rig.Comp->Threading()->SetEnabled(true);
  rig.Comp->SetBufferSize(64);
  rig.Start(); // starts the worker
  const std::vector<size_t> cut = {1, 0, 3, 7, 1, 513, 0, 2, 1500, 1, 1, 64, 0, 11, 12000};
  constexpr int rounds = 20;
  size_t total = 0;
  for (size_t n : cut) total += n * rounds;
  std::atomic<bool> done{false};
  std::future<void> sending = std::async(std::launch::async, [&] {
    size_t next = 0;
    for (int round = 0; round < rounds; ++round)
      for (size_t n : cut) {
        rig.Feed(next, n);
        next += n;
      }
    done = true;
  });
  const int32_t sizes[] = {64, 1, 1000, 7, TWYRepack::MaxBufferSize, 3};
  for (size_t i = 0; !done && i < 1000000; ++i) rig.Comp->SetBufferSize(sizes[i % std::size(sizes)]);
  ASSERT_EQ(sending.wait_for(kKVWaitBound), std::future_status::ready);
  ASSERT_TRUE(rig.Comp->FilterThread()->GetQueueEvent()->WaitFor(kKVWaitMs));
  const std::vector<uint8_t> got = rig.Received();
  EXPECT_EQ(got, Samples(Kinds[0], 0, got.size() / 8));
  EXPECT_GT(got.size() / 8 + size_t(TWYRepack::MaxBufferSize), total) << "more than a block's worth went missing";
  rig.Out->Notify(TRZStopOperation::Create());
}

// The first word of each log line.
std::vector<String> Words(const std::vector<String>& ALog) {
  std::vector<String> words;
  for (const String& line : ALog) words.push_back(line.substr(0, line.find(' ')));
  return words;
}

TEST(Switch, HoldsDataBackWithoutStoppingTheStream) {
  for (const TKind& kind : Kinds) {
    SCOPED_TRACE(kind.Name);
    TKindRig<TWYSwitch> rig(kind);
    rig.Start(1000);
    rig.Feed(0, 4);
    rig.Comp->SetEnabled(false);
    rig.Feed(4, 4);
    rig.Comp->SetEnabled(true);
    rig.Feed(8, 4);
    EXPECT_EQ(Words(rig.Ends.Log()), (std::vector<String>{"start", kind.Size == 1 ? "bytes" : "buffer",
                                                          kind.Size == 1 ? "bytes" : "buffer"}));
    std::vector<uint8_t> expected = Samples(kind, 0, 4), last = Samples(kind, 8, 4);
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(rig.Received(), expected);
    EXPECT_EQ(Items<uint8_t>(rig.Ends.Blocks[0]).size(), 4 * kind.Size) << "sent as its own kind";
  }
}

TEST(Switch, AStartHeldBackAndResetOnEnable) {
  TKindRig<TWYSwitch> rig(Kinds[0]);
  rig.Comp->SetEnabled(false);
  rig.Start(2000);
  rig.Feed(0, 2);
  EXPECT_TRUE(rig.Ends.Log().empty());
  rig.Comp->SetEnabled(true);
  rig.Feed(2, 2);
  EXPECT_EQ(Words(rig.Ends.Log()), (std::vector<String>{"start", "buffer"}));
  EXPECT_EQ(rig.Ends.Log()[0], "start 2000");
  rig.Comp->SetEnabled(false);
  rig.Comp->SetEnabled(true);
  EXPECT_EQ(rig.Ends.Log().size(), 2u) << "no start without ResetOnEnable";
  rig.Comp->SetResetOnEnable(true);
  rig.Comp->SetEnabled(false);
  rig.Comp->SetEnabled(true);
  rig.Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(Words(rig.Ends.Log()), (std::vector<String>{"start", "buffer", "start", "stop"}));
  EXPECT_EQ(rig.Ends.Log()[2], "start 2000");
}

// A turn-on after the stream has stopped: the start held back while the
// switch was off, or the start of ResetOnEnable, went down for a stream that
// no longer ran, and started what follows with no data and no stop to come
// (a logger there truncated the file it had just written). A turn-on now
// sends a start only while the incoming stream runs; the next stream's
// start goes through as ever.
TEST(Switch, ATurnOnAfterTheStreamStoppedSendsNoStart) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "ResetOnEnable" : "held back");
    TKindRig<TWYSwitch> rig(Kinds[0]);
    rig.Comp->SetResetOnEnable(reset);
    rig.Comp->SetEnabled(reset); // held back: off at the start; ResetOnEnable: on
    rig.Start(2000);
    rig.Feed(0, 2);
    rig.Out->Notify(TRZStopOperation::Create());
    const std::vector<String> before = Words(rig.Ends.Log());
    EXPECT_EQ(before, reset ? (std::vector<String>{"start", "buffer", "stop"}) : (std::vector<String>{"stop"}));
    rig.Comp->SetEnabled(false);
    rig.Comp->SetEnabled(true);
    EXPECT_EQ(Words(rig.Ends.Log()), before) << "nothing after the stop";
    rig.Comp->SetEnabled(false);
    rig.Start(3000); // the next stream
    rig.Comp->SetEnabled(true);
    rig.Feed(2, 2);
    std::vector<String> after = before;
    after.insert(after.end(), {"start", "buffer"});
    EXPECT_EQ(Words(rig.Ends.Log()), after);
    EXPECT_EQ(rig.Ends.Log()[before.size()], "start 3000");
  }
  TOwned<TWYSwitch> idle(TWYSwitch::Create(nullptr));
  TCollector ends;
  Ref<TRZBasicPin> in = Kinds[0].Sink(ends);
  ASSERT_TRUE(idle->OutputPin()->Connect(in.Get()));
  idle->SetResetOnEnable(true);
  idle->SetEnabled(false);
  idle->SetEnabled(true);
  EXPECT_TRUE(ends.Log().empty()) << "no stream has started";
}

// A loop of wires through the switch (a protocol's answers switched on their
// way back into the link that feeds the protocol): the start held back, sent
// at the turn-on, reaches a receiver that waits for data coming into the
// switch on another thread (the link's), as the receiver's lock would. The
// data gets in while the start goes down, held back as while disabled, and
// the data after the start follows it. (The setter held the switch's lock
// over the start, so the two threads waited for each other for ever.)
TEST(Switch, DataOnAnotherThreadWhileTheStartHeldBackGoesDownIsTaken) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "ResetOnEnable" : "held back");
    TOwned<TWYSwitch> sw{TWYSwitch::Create(nullptr)};
    sw->SetResetOnEnable(reset);
    Ref<TWYRZRealSourcePin> in(TWYRZRealSourcePin::Create(nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(in->Connect(sw->InputPin()));
    std::mutex mutex;
    std::vector<String> seen;
    std::atomic<bool> armed{false}, sent{false};
    std::future<void> sending;
    Ref<TWYRZRealSinkPin> out(TWYRZRealSinkPin::Create(
        nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
          (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
          if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
            {
              std::lock_guard guard(mutex);
              seen.push_back("start " + FloatToStr(start->SampleRate));
            }
            if (armed.exchange(false)) {
              sending = std::async(std::launch::async, [&] {
                in->SubmitBuffer(RealData({1, 2}));
                sent = true;
              });
              sending.wait_for(std::chrono::seconds(5));
            }
          } else if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation)) {
            std::lock_guard guard(mutex);
            seen.push_back("buffer");
          }
          return TRZNotifyResult(false);
        })));
    ASSERT_TRUE(sw->OutputPin()->Connect(out.Get()));
    if (reset) in->Notify(TRZStartSampleRateOperation::Create(500)); // passed on at once
    sw->SetEnabled(false);
    if (!reset) in->Notify(TRZStartSampleRateOperation::Create(500)); // held back
    {
      std::lock_guard guard(mutex);
      seen.clear();
    }
    armed = true;
    sw->SetEnabled(true);
    EXPECT_TRUE(sent) << "the data got in while the start went down";
    if (sending.valid()) sending.wait();
    in->SubmitBuffer(RealData({3}));
    std::lock_guard guard(mutex);
    EXPECT_EQ(seen, (std::vector<String>{"start 500", "buffer"})) << "no buffer before its start";
  }
}

// A start or a stop coming into the switch on another thread while the start
// of a turn-on is on its way (outside the switch's lock) goes after it: a
// receiver further along never sees the stream start after its stop, nor an
// old rate after the new one. The first receiver sends it, from another
// thread, while the turn-on's start is with it.
TEST(Switch, AStartOrStopArrivingWhileATurnOnsStartGoesFollowsIt) {
  struct TCase {
    const char* Name;
    bool Stop;
    std::vector<String> Seen;
  };
  for (const TCase& c : {TCase{"stop", true, {"start 500", "stop"}}, TCase{"start", false, {"start 500", "start 800"}}}) {
    SCOPED_TRACE(c.Name);
    TOwned<TWYSwitch> sw{TWYSwitch::Create(nullptr)};
    Ref<TWYRZRealSourcePin> in(TWYRZRealSourcePin::Create(nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(in->Connect(sw->InputPin()));
    std::atomic<bool> armed{false};
    std::future<void> sending;
    Ref<TWYRZRealSinkPin> first(TWYRZRealSinkPin::Create(
        nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
          (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
          if (RZIsOperation<TRZStartSampleRateOperation>(AOperation) && armed.exchange(false)) {
            sending = std::async(std::launch::async, [&] {
              if (c.Stop) in->Notify(TRZStopOperation::Create());
              else in->Notify(TRZStartSampleRateOperation::Create(800));
            });
            sending.wait_for(std::chrono::seconds(5));
          }
          return TRZNotifyResult(false);
        })));
    std::mutex mutex;
    std::vector<String> seen;
    Ref<TWYRZRealSinkPin> next(TWYRZRealSinkPin::Create(
        nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
          (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
          std::lock_guard guard(mutex);
          if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation))
            seen.push_back("start " + FloatToStr(start->SampleRate));
          else if (RZIsOperation<TRZStopOperation>(AOperation)) seen.push_back("stop");
          return TRZNotifyResult(false);
        })));
    ASSERT_TRUE(sw->OutputPin()->Connect(first.Get()));
    ASSERT_TRUE(sw->OutputPin()->Connect(next.Get()));
    sw->SetEnabled(false);
    in->Notify(TRZStartSampleRateOperation::Create(500)); // held back
    armed = true;
    sw->SetEnabled(true);
    if (sending.valid()) sending.wait();
    std::lock_guard guard(mutex);
    EXPECT_EQ(seen, c.Seen);
    const std::vector<TRZBasicPin*> none, once{sw->InputPin()};
    EXPECT_EQ(sw->OutputPin()->DataTypeSources(), c.Stop ? none : once);
  }
}

// The output takes its stream type from the input while a start stands: a
// stop takes the input out of its data-type sources, a start passed on (also
// one held back and sent at the turn-on) puts it back once.
TEST(Switch, TheInputIsTheOutputsDataTypeSourceWhileAStartStands) {
  TKindRig<TWYSwitch> rig(Kinds[0]);
  TRZBasicPin* input = rig.Comp->InputPin();
  const auto sources = [&] { return rig.Comp->OutputPin()->DataTypeSources(); };
  const std::vector<TRZBasicPin*> none, once{input};
  EXPECT_EQ(sources(), once) << "from the switch's creation";
  rig.Start(1000);
  EXPECT_EQ(sources(), once);
  rig.Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(sources(), none) << "a stop takes it out";
  rig.Start(1000);
  EXPECT_EQ(sources(), once) << "a start passed on puts it back";
  rig.Out->Notify(TRZStopOperation::Create());
  rig.Comp->SetEnabled(false);
  rig.Start(1000);
  EXPECT_EQ(sources(), none) << "a start held back does not";
  rig.Comp->SetEnabled(true);
  EXPECT_EQ(sources(), once) << "until the turn-on sends it";
  rig.Comp->SetResetOnEnable(true);
  rig.Comp->SetEnabled(false);
  rig.Comp->SetEnabled(true);
  EXPECT_EQ(sources(), once) << "listed once";
}

// A stream source sends its stop as the wire parts: freeing the switch parts
// its input's wire after its output went, and the stop raised inside the
// destructor (ending the program) when it reached the switch.
TEST(Switch, FreedWithASourceOnItsInputItPartsTheWire) {
  TOwned<TWYSignalGen> gen{TWYSignalGen::Create(nullptr)};
  TOwned<TWYSwitch> sw{TWYSwitch::Create(nullptr)};
  ASSERT_TRUE(gen->OutputPin()->Connect(sw->InputPin()));
  sw.reset();
  EXPECT_FALSE(gen->OutputPin()->IsConnected());
}

// A generator clocked through a filter by its own output: the generator's ask
// for its clock goes up the loop and comes round to it again; it must end
// there, not recurse until the stack runs out.
TEST(Switch, AGeneratorClockedByItsOwnOutputThroughAFilterEndsTheLoopsAsk) {
  TOwned<TWYSignalGen> gen{TWYSignalGen::Create(nullptr)};
  TOwned<TWYSwitch> sw{TWYSwitch::Create(nullptr)};
  ASSERT_TRUE(gen->OutputPin()->Connect(sw->InputPin()));
  ASSERT_TRUE(sw->OutputPin()->Connect(gen->ClockPin()));
  gen->SetEnabled(false);
  gen->SetEnabled(true);
  EXPECT_TRUE(gen->ClockPin()->IsConnected());
}

// A generator clocked by a filter it feeds: freeing either parts the loop.
// Freeing the filter parted its output's wire after its inputs had gone; the
// generator's ask for its clock then reached the filter, which raised on the
// missing input inside the destructor (ending the program) or read the freed
// one.
TEST(Switch, AFilterClockingTheGeneratorThatFeedsItFreesEitherWay) {
  struct TMade {
    TComponent* Filter;
    TRZBasicPin *In, *Out;
  };
  struct Case {
    const char* Name;
    TMade (*Make)();
  } cases[] = {
      {"a typed filter",
       [] {
         TWYApplyWindow* f = TWYApplyWindow::Create(nullptr);
         return TMade{f, f->InputPin(), f->OutputPin()};
       }},
      {"a multi-input filter",
       [] {
         TWYAdd* f = TWYAdd::Create(nullptr);
         return TMade{f, f->Input(0), f->OutputPin()};
       }},
  };
  for (const Case& c : cases)
    for (const bool filterFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (filterFirst ? ", the filter freed" : ", the generator freed"));
      TOwned<TWYSignalGen> gen{TWYSignalGen::Create(nullptr)};
      const TMade made = c.Make();
      TOwned<TComponent> filter{made.Filter};
      ASSERT_TRUE(gen->OutputPin()->Connect(made.In));
      ASSERT_TRUE(made.Out->Connect(gen->ClockPin()));
      if (filterFirst) {
        filter.reset();
        EXPECT_FALSE(gen->ClockPin()->IsConnected());
        EXPECT_FALSE(gen->OutputPin()->IsConnected());
      } else {
        gen.reset();
        EXPECT_FALSE(made.In->IsConnected());
        EXPECT_FALSE(made.Out->IsConnected());
      }
    }
}

struct TShots {
  std::vector<std::vector<uint8_t>> Bytes;
  TWYSnapshot* Owner = nullptr;
  void Taken(TObject*, const Ref<IWYGenericBuffer>& ABuffer) {
    Bytes.emplace_back(ABuffer->ByteRead(), ABuffer->ByteRead() + ABuffer->GetByteSize());
    if (Owner) Owner->SetSnapShotSize(Owner->SnapShotSize()); // a setter of its own component
  }
};

TEST(Snapshot, CollectsTheNextSnapShotSizeSamplesOfEveryKind) {
  for (const TKind& kind : Kinds) {
    SCOPED_TRACE(kind.Name);
    TKindRig<TWYSnapshot> rig(kind);
    TShots shots;
    shots.Owner = rig.Comp.get();
    rig.Comp->SetOnSnapshot(TWYSnapshotEvent(&shots, &TShots::Taken));
    rig.Feed(0, 300); // before the first start: dropped
    rig.Comp->TakeSnapshot();
    rig.Start(1000);
    EXPECT_EQ(rig.Ends.Log(), std::vector<String>{"start 1000"}) << "the start goes on";
    EXPECT_FALSE(rig.Comp->Collecting()) << "a start sets the snapshot up afresh";
    rig.Feed(0, 300);
    rig.Comp->TakeSnapshot();
    for (size_t i = 1; i <= 4; ++i) {
      rig.Feed(i * 300, 300);
      if (i == 2) rig.Comp->TakeSnapshot(); // changes nothing while collecting
    }
    ASSERT_EQ(rig.Ends.Blocks.size(), 1u);
    EXPECT_EQ(rig.Received(), Samples(kind, 300, 1024)); // 300 + 300 + 300 + 124
    ASSERT_EQ(shots.Bytes.size(), 1u);
    EXPECT_EQ(shots.Bytes[0], Samples(kind, 300, 1024));
    // The sent snapshot never changes: the next one is written elsewhere.
    rig.Comp->TakeSnapshot();
    rig.Feed(5 * 300, 1024);
    ASSERT_EQ(rig.Ends.Blocks.size(), 2u);
    EXPECT_EQ(Items<uint8_t>(rig.Ends.Blocks[0]), Samples(kind, 300, 1024));
    EXPECT_EQ(Items<uint8_t>(rig.Ends.Blocks[1]), Samples(kind, 1500, 1024));
    rig.Out->Notify(TRZStopOperation::Create());
    EXPECT_EQ(rig.Ends.Log().back(), "stop");
  }
}

// A SnapShotSize typed while the worker completes a snapshot: the setter
// holds the input side and then takes the output side, while the worker
// takes the main lock to report and send the snapshot. The worker asked for
// the input side with the output side held, so the setter and the worker
// waited for each other for ever (the inspector hung); it now gives up the
// output side first, and the snapshot it completed goes out whole.
TEST(Snapshot, ASizeTypedWhileTheWorkerCompletesASnapshotWaitsForNothing) {
  TKindRig<TWYSnapshot> rig(Kinds[0]);
  rig.Comp->Threading()->SetEnabled(true);
  rig.Start(1000); // starts the worker
  rig.Comp->TakeSnapshot();
  {
    const THangGuard guard("a SnapShotSize set while the worker completes a snapshot");
    // The setter half way: the input side held, the output side not yet.
    const Ref<ILockSection> input = rig.Comp->InputLock()->WriteLock();
    rig.Feed(0, 1024); // queued to the worker; completes the snapshot
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!rig.Comp->InputLock()->GetAccess()->HasWaiters() && !rig.Comp->FilterThread()->GetQueueEvent()->WaitFor(0) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    FindPublishedProperty(TWYSnapshot::ClassInfo(), "SnapShotSize")->SetFromString(rig.Comp.get(), "512");
  }
  ASSERT_TRUE(rig.Comp->FilterThread()->GetQueueEvent()->WaitFor(10000));
  EXPECT_EQ(rig.Comp->SnapShotSize(), 512);
  EXPECT_EQ(rig.Received(), Samples(Kinds[0], 0, 1024)) << "the snapshot completed before the change";
  rig.Comp->TakeSnapshot();
  rig.Feed(1024, 600);
  ASSERT_TRUE(rig.Comp->FilterThread()->GetQueueEvent()->WaitFor(10000));
  EXPECT_EQ(rig.Sizes(), (std::vector<size_t>{1024, 512}));
  rig.Out->Notify(TRZStopOperation::Create());
}

// A size typed into the inspector or read from a file is kept within 1 ..
// MaxSnapShotSize: 2147483647 asked for a 2 GiB buffer at once (16 GiB for a
// real stream).
TEST(Snapshot, TheSizeIsKeptWithinItsRangeOnEveryWritePath) {
  TOwned<TWYSnapshot> snap(TWYSnapshot::Create(nullptr));
  const int32_t max = TWYSnapshot::MaxSnapShotSize;
  const std::pair<int32_t, int32_t> cases[] = {{-5, 1}, {0, 1}, {3, 3}, {max + 1, max}, {2147483647, max}};
  ExpectKeptOnEveryWritePath(
      cases, snap.get(), "SnapShotSize", [&](int32_t v) { snap->SetSnapShotSize(v); },
      [&] { return snap->SnapShotSize(); }, 7);
}

TEST(Snapshot, DisabledCollectsNothingAndTheSizeIsAtLeastOne) {
  TKindRig<TWYSnapshot> rig(Kinds[0]);
  rig.Start(1000);
  rig.Comp->SetEnabled(false);
  rig.Comp->TakeSnapshot();
  rig.Feed(0, 2000);
  EXPECT_TRUE(rig.Ends.Blocks.empty());
  rig.Comp->SetEnabled(true);
  for (int32_t size : {0, -5}) {
    rig.Comp->SetSnapShotSize(size);
    EXPECT_EQ(rig.Comp->SnapShotSize(), 1);
  }
  rig.Comp->Snapshot();
  rig.Feed(0, 3);
  EXPECT_EQ(rig.Sizes(), std::vector<size_t>{1});
  // A later stream of another kind is set up for that kind.
  TCollector ends;
  Ref<TWYRZIntegerSourcePin> out = ends.Source<TWYRZIntegerSourcePin>();
  Ref<TWYRZIntegerSinkPin> in = ends.Sink<TWYRZIntegerSinkPin>();
  rig.Out->DisconnectFrom(rig.Comp->InputPin());
  rig.Comp->OutputPin()->DisconnectFrom(rig.In.Get());
  EXPECT_TRUE(out->Connect(rig.Comp->InputPin()));
  EXPECT_TRUE(rig.Comp->OutputPin()->Connect(in.Get()));
  rig.Comp->SetSnapShotSize(3);
  out->Notify(TRZStartSampleRateOperation::Create(10));
  rig.Comp->Snapshot();
  out->SubmitBuffer(IntData({4, 5, 6, 7}));
  EXPECT_EQ(ends.Last<int32_t>(), (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(rig.Comp->StreamKind(), TWYStreamKind::Integer);
}

} // namespace
} // namespace Korvane::WavoryTest
