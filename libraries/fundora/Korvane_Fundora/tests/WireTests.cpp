// The wire vocabulary: operations, the stream-type registry, the default
// channel handler, data pins between small lock components, and converters
// placed on a wire between two stream types.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "FundoraTestSupport.h"
#include "Korvane.Attributes.h"
#include "Korvane.Types.h"
#include "RZValuePins.h"
#include "ReportTestSupport.h"
#include "WYMultiInput.h"
#include "WYStreamTypes.h"

namespace Korvane {
namespace wiretest {

using TOp = Ref<IRZNotifyOperation>;

using namespace FundoraTest;
using TOwned = FundoraTest::TOwned<TTestComponent>;

// ---------------------------------------------------------------------------
// Operations

TEST(WireOperations, SampleCountsAreThoseOfTheBufferCarried) {
  // A bare data object holds no typed items and a null one holds nothing, yet both count as 1.
  // Only a real buffer that is empty counts as 0, so 0 and "no buffer" stay apart.
  Ref<IWYData> plain(TWYData::Create());
  // These three complex items fill 48 bytes and the five integers below fill 20, so a count taken
  // from byte sizes would miss the expected 3 and 5. For the block buffer, items and bytes are the
  // same thing, hence 6 for 6.
  std::vector<TComplex> complex(3, TComplex{1, -1});
  std::vector<int32_t> ints(5, 7);
  std::vector<uint8_t> bytes(6, 0x5A);
  // Counted in items of each typed buffer, not in bytes.
  struct {
    Ref<IWYData> Data;
    int32_t Count;
  } cases[] = {{RealData(std::vector<double>(256, 1.0)), 256},
               {plain, 1},
               {nullptr, 1},
               {RealData({}), 0},
               {TWYComplexBuffer::CreateData(complex.data(), 3)->GetDataIntf(), 3},
               {TWYIntegerBuffer::CreateData(ints.data(), 5)->GetDataIntf(), 5},
               {TWYBlockBuffer::CreateData(bytes.data(), 6)->GetDataIntf(), 6}};
  for (auto& c : cases) {
    Ref<TRZSuppliedBufferOperation> op(TRZSuppliedBufferOperation::Create(c.Data));
    EXPECT_EQ(op->Count, c.Count);
    EXPECT_EQ(op->Value.Get(), c.Data.Get()); // carried, not copied
  }
  // The internal operation adds a flag but must still answer as a supplied-buffer operation.
  // Receivers pick buffers out of the stream with RZIsOperation, so without that kinship they
  // would pass it by.
  Ref<TRZInternalBufferOperation> internal(TRZInternalBufferOperation::Create(true, RealData({1, 2})));
  EXPECT_TRUE(internal->Enabled);
  EXPECT_EQ(internal->Count, 2);
  EXPECT_TRUE(RZIsOperation<TRZSuppliedBufferOperation>(TOp(internal.Get())));
}

// An empty pair counts as 1, like an operation with no typed buffer. Once filled, the first buffer
// alone decides: with 100 and 50 samples the count is 100, not the sum 150 or the smaller 50.
TEST(WireOperations, BufferPairsCountTheirFirstBuffer) {
  Ref<TKVBufferPair> pair(TKVBufferPair::Create());
  EXPECT_EQ(Ref<TRZSuppliedBufferPairOperation>(TRZSuppliedBufferPairOperation::Create(pair))->Count, 1);
  pair->AddBuffer(RealData(std::vector<double>(100)).As<IWYDataBuffer>());
  pair->AddBuffer(RealData(std::vector<double>(50)).As<IWYDataBuffer>());
  EXPECT_EQ(Ref<TRZSuppliedBufferPairOperation>(TRZSuppliedBufferPairOperation::Create(pair))->Count, 100);
  // SetBuffer replaces the entry at an existing index and does not insert, so the first buffer
  // shrinks from 100 samples to 1.
  pair->SetBuffer(0, RealData({1}).As<IWYDataBuffer>());
  EXPECT_EQ(pair->GetBuffer(0)->GetSize(), 1u);
  // The pair holds two buffers, so 0 and 1 are the valid indexes and 2 is the first one past the
  // end. A bad index raises an exception instead of answering null.
  EXPECT_THROW(pair->GetBuffer(2), Exception);
  EXPECT_THROW(pair->SetBuffer(-1, nullptr), Exception);
}

TEST(WireOperations, StartAndMouseOperationsKeepTheirFields) {
  // The single constructor argument is readable both as SampleRate and as the Rate of the start
  // operation. A receiver that knows plain start operations therefore handles this one as well.
  Ref<TRZStartSpectrumOperation> spectrum(TRZStartSpectrumOperation::Create(500.0));
  EXPECT_EQ(spectrum->SampleRate, 500.0);
  EXPECT_EQ(spectrum->Rate, 500.0);
  EXPECT_TRUE(RZIsOperation<TRZStartOperation>(TOp(spectrum.Get())));
  // The coordinates are signed, so the -4 must come back unchanged. A mouse operation carries no
  // sample buffer and therefore counts as 1.
  Ref<TRZWYSuppliedMouseButtonDownOperation> down(
      TRZWYSuppliedMouseButtonDownOperation::Create(mbRight, TShiftState{ssCtrl}, 10, -4));
  EXPECT_EQ(down->Button, mbRight);
  EXPECT_TRUE(down->Shift.Contains(ssCtrl));
  EXPECT_EQ(down->X, 10);
  EXPECT_EQ(down->Y, -4);
  EXPECT_EQ(down->Count, 1);
  EXPECT_TRUE(RZIsOperation<TRZWYSuppliedBasicMouseOperation>(TOp(down.Get())));
  Ref<TRZWYTimeSuppliedStringOperation> text(TRZWYTimeSuppliedStringOperation::Create("x", 5, 9));
  EXPECT_EQ(text->Value, "x");
  EXPECT_EQ(text->EndTime, 9);
}

// ---------------------------------------------------------------------------
// Registry

TEST(WireRegistry, SampleSizesFactoriesAndReregistration) {
  // The size is per sample in bytes: a real sample is a double, hence 8.
  EXPECT_EQ(WYRZGetSampleSize(IRZWYRealStream::IID), 8);
  // These types answer the fallback size 1 without raising, and so does an identifier made up on
  // the spot. A caller can't tell from a size of 1 whether the type is registered.
  for (const TGUID& g : {IRZWYRealRangedStream::IID, IRZWYPairedStream::IID, IRZWYRealMatrixStream::IID,
                         IRZWYUniversalStream::IID, TGUID{"{11111111-2222-4333-8444-555555555555}"}})
    EXPECT_EQ(WYRZGetSampleSize(g), 1);
  // The length passed to the factory is in samples, so asking for 10 gives a size of 10 whatever
  // the sample size is.
  Ref<IWYDataBuffer> real = WYRZCreateBuffer(IRZWYRealStream::IID, 10);
  ASSERT_TRUE(real);
  EXPECT_TRUE(real.Query<IWYRealBuffer>());
  EXPECT_EQ(real->GetSize(), 10u);
  // A type without a buffer of its own gives a null reference here, not an exception, so callers
  // have to test the result before using it.
  EXPECT_FALSE(WYRZCreateBuffer(IRZWYPairedStream::IID, 10));
  // Indexes run from 0 to the count minus one. The count itself is the first invalid index and
  // raises ERangeError.
  EXPECT_THROW(WYRZGetStreamType(WYRZGetStreamTypesCount()), ERangeError);

  // A second registration keeps the first sample size and takes the new factory.
  const TGUID mine{"{11111111-2222-4333-8444-000000000001}"};
  // New types are appended, so the count before the registration is also the index at which the
  // new type will be found.
  const int32_t before = WYRZGetStreamTypesCount();
  WYRZRegisterStreamType(mine, 2, &WYRZCreateRealContainer);
  // This factory ignores the length asked for and makes 3 samples. That is how the check below
  // sees which factory ran: a request for 50 that comes back with 3 went through this one.
  WYRZRegisterStreamType(mine, 16, [](int32_t) -> TWYGenericBuffer* { return TWYRealBuffer::Create(3u); });
  EXPECT_EQ(WYRZGetStreamTypesCount(), before + 1);
  EXPECT_EQ(WYRZGetStreamType(before), mine);
  EXPECT_EQ(WYRZGetSampleSize(mine), 2);
  EXPECT_EQ(WYRZCreateBuffer(mine, 50)->GetSize(), 3u);

  // A module going away takes the entries whose functions lie in it (here the
  // test program's own factory), and leaves the others in order.
  std::vector<TGUID> kept;
  // The list stops short of index `before`, where the type registered above sits. That type now
  // has a factory from this program and is expected to go together with the next one.
  for (int32_t i = 0; i < before; ++i) kept.push_back(WYRZGetStreamType(i));
  TWYRZCreateBufferFunction local = [](int32_t) -> TWYGenericBuffer* { return nullptr; };
  WYRZRegisterStreamType(TGUID{"{11111111-2222-4333-8444-000000000002}"}, 4, local);
  // Entries are matched by the module their function lies in. Two go here: the one just added, and
  // the earlier one, whose replacement factory is also a lambda of this program. The check that
  // the others remain relies on the standard factories lying in a different module from the tests.
  GModuleUnloadProc(FindHInstance(reinterpret_cast<const void*>(local)));
  ASSERT_EQ(WYRZGetStreamTypesCount(), before);
  for (int32_t i = 0; i < before; ++i) EXPECT_EQ(WYRZGetStreamType(i), kept[i]);
  // With its entry gone the type is unknown again, so its size falls from the registered 2 back to
  // the fallback 1.
  EXPECT_EQ(WYRZGetSampleSize(mine), 1);
}

// ---------------------------------------------------------------------------
// Pins

TEST(WirePins, SourceDeliversStartBuffersInOrderAndStop) {
  // The sink component writes what reaches it into Log as text: a start with its rate, a buffer
  // with its sample count and first sample, and a stop. Comparing the whole log checks content,
  // order and the absence of extra operations at once.
  TOwned gen = MakeComponent(), sink = MakeComponent();
  auto out = MakeSource<TWYRZRealSourcePin>(gen.get());
  auto in = MakeSink<TWYRZRealSinkPin>(sink.get());
  ASSERT_TRUE(out->Connect(in.Get()));
  EXPECT_EQ(out->GetConnectionID(in.Get()), IRZWYRealStream::IID);
  out->Notify(TRZStartSampleRateOperation::Create(44100));
  // Each buffer is filled with its own value, so the first sample in the log identifies the buffer
  // and a swapped or repeated delivery would show.
  for (double first : {1.0, 2.0, 3.0}) EXPECT_TRUE(out->SubmitBuffer(RealData(std::vector<double>(1024, first))));
  out->Stop();
  EXPECT_EQ(sink->Log, (std::vector<String>{"start 44100", "buffer 1024 first 1", "buffer 1024 first 2",
                                            "buffer 1024 first 3", "stop"}));
  // Parting sends the sink a stop of its own.
  sink->Log.clear();
  out->DisconnectFrom(in.Get());
  EXPECT_EQ(sink->Log, (std::vector<String>{"stop"}));
}

// A source that offers value streams before its buffer stream (the real
// sources list float and real first, for value sinks) joins a buffer sink
// that also takes those values by the buffer stream: the wire is a buffer
// wire (its colour, its name, its debug window) and carries whole buffers. A
// value sink still joins by its value stream.
TEST(WirePins, BufferSinksJoinValueOfferingSourcesByTheBufferStream) {
  TOwned gen = MakeComponent(), sink = MakeComponent();
  // Each case names a source, a sink and the stream type the wire is expected to settle on when
  // the caller leaves the choice to Connect.
  struct TCase {
    const char* Name;
    Ref<TRZBasicPin> Source, Sink;
    TGUID Type;
    bool Direct = true; // delivered to the owner at once (not queued)
  } cases[] = {
      {"combo real into combo real", MakeSource<TWYRZComboRealSourcePin>(gen.get()),
       MakeSink<TWYRZComboRealSinkPin>(sink.get()), IRZWYRealStream::IID},
      {"real into combo real-int", MakeSource<TWYRZRealSourcePin>(gen.get()),
       MakeSink<TWYRZComboRealIntSinkPin>(sink.get()), IRZWYRealStream::IID},
      {"combo real into real", MakeSource<TWYRZComboRealSourcePin>(gen.get()), MakeSink<TWYRZRealSinkPin>(sink.get()),
       IRZWYRealStream::IID},
      // A multi-input's queued input makes its buffers by the wire's stream (none for a value stream).
      {"combo real into a queued real-int", MakeSource<TWYRZComboRealSourcePin>(gen.get()),
       MakeSink<TWYRZQueuedIntegerRealSinkPin>(sink.get()), IRZWYRealStream::IID, false},
      {"combo real into a float value", MakeSource<TWYRZComboRealSourcePin>(gen.get()),
       Ref<TRZBasicPin>(TRZFloatSinkPin::Create(sink.get(), sink->BasicLock())),
       IRZFloatStream::IID},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(c.Source->Connect(c.Sink.Get()));
    EXPECT_EQ(c.Source->GetConnectionID(c.Sink.Get()), c.Type);
    // Both ends have to report the same type. Either pin may be asked what the wire carries, and a
    // disagreement would make the answer depend on the side.
    EXPECT_EQ(c.Sink->GetConnectionID(c.Source.Get()), c.Type);
    // The components are shared by all cases, so the log may still hold lines from the case before
    // or from joining. It is emptied just before the sends that are compared.
    sink->Log.clear();
    // The cast holds only while every source in the table is a TWYRZRealSourcePin or descends from
    // it. A case with another kind of source would need a different way to send.
    auto* out = static_cast<TWYRZRealSourcePin*>(c.Source.Get());
    out->Notify(TRZStartSampleRateOperation::Create(8000));
    std::vector<double> data(256, 1.0);
    // The last sample differs from the rest. The value sink must therefore show 3, while the
    // buffer sinks log a first sample of 1 from the same send.
    data.back() = 3.0;
    out->SubmitBuffer(RealData(data));
    if (c.Type == IRZFloatStream::IID) {
      EXPECT_EQ(static_cast<TRZFloatSinkPin*>(c.Sink.Get())->GetValue(), 3.0f) << "a value sink takes the last sample";
    } else if (c.Direct) {
      EXPECT_EQ(sink->Log, (std::vector<String>{"start 8000", "buffer 256 first 1"}));
    }
    // Stopping and parting leaves nothing joined to the shared components, so a later case can't
    // receive or log through this wire.
    out->Stop();
    c.Source->DisconnectFrom(c.Sink.Get());
  }
  // A type named by the caller is kept.
  auto out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
  auto in = MakeSink<TWYRZComboRealSinkPin>(sink.get());
  // Connect joins this same pair of pin classes by the buffer stream, as the first case shows.
  // Asking for the value stream by name must override that preference.
  ASSERT_TRUE(out->ConnectByType(in.Get(), IRZRealStream::IID));
  EXPECT_EQ(out->GetConnectionID(in.Get()), IRZRealStream::IID);
}

// SubmitBuffer answers a receiver's failure as a refusal and hands it to the
// exception hook, once (it was dropped without a word); an EAbort is not
// reported.
TEST(WirePins, SubmitBufferSwallowsAReceiversFailureOtherSendsDoNot) {
  TReportScope reports;
  TOwned gen = MakeComponent(), sink = MakeComponent();
  auto out = MakeSource<TWYRZRealSourcePin>(gen.get());
  auto in = MakeSink<TWYRZRealSinkPin>(sink.get());
  ASSERT_TRUE(out->Connect(in.Get()));
  // The component logs an operation before it raises. That is why the log below holds two lines
  // although both deliveries failed.
  sink->Raise = true;
  EXPECT_FALSE(out->SubmitBuffer(RealData({1, 2})));
  // Sends other than SubmitBuffer let the receiver's exception through to the caller. This failure
  // therefore does not go to the hook as well, and the hook ends up with one message for two
  // failures.
  EXPECT_THROW(out->EndStop(), Exception);
  EXPECT_EQ(sink->Log.size(), 2u);
  sink->Raise = false;
  EXPECT_EQ(reports.Messages(), std::vector<std::string>{"receiver failed"});
  sink->OnOperation = [](const TOp& AOperation) {
    // Only buffers are aborted. Other operations, such as the stop sent when the wire is parted,
    // still pass without an exception.
    if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation)) throw EAbort();
  };
  EXPECT_FALSE(out->SubmitBuffer(RealData({3})));
  sink->OnOperation = nullptr;
  // The count is still the 1 from the first failure: the aborted send answered false but added no
  // message.
  EXPECT_EQ(reports.Messages().size(), 1u) << "an EAbort is silent";
}

// SubmitBuffer sends its own operation again only while nobody kept the last
// one: an operation a receiver keeps goes on carrying its own buffer and count.
TEST(WirePins, SubmitBufferSendsItsOperationAgainOnlyWhenNobodyKeptIt) {
  TOwned gen = MakeComponent(), sink = MakeComponent();
  auto out = MakeSource<TWYRZRealSourcePin>(gen.get());
  auto in = MakeSink<TWYRZRealSinkPin>(sink.get());
  ASSERT_TRUE(out->Connect(in.Get()));
  // These raw pointers are only compared as addresses; they keep nothing alive. The references in
  // `kept` below are what counts as a receiver holding on to an operation.
  std::vector<TRZSuppliedBufferOperation*> seen;
  std::vector<int32_t> counts;
  std::vector<Ref<TRZSuppliedBufferOperation>> kept;
  bool keep = false;
  sink->OnOperation = [&](const TOp& AOperation) {
    if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
      seen.push_back(b);
      counts.push_back(b->Count);
      if (keep) kept.emplace_back(b);
    }
  };
  // The buffers have the distinct lengths 3, 1, 2 and 4, so each count noted by the handler
  // identifies its send. The vector also keeps them alive, which makes the later comparisons by
  // address meaningful.
  const std::vector<Ref<IWYData>> sent = {RealData({1, 2, 3}), RealData({4}), RealData({5, 6}), RealData({7, 8, 9, 10})};
  out->SubmitBuffer(sent[0]);
  out->SubmitBuffer(sent[1]);
  // Only the third send happens with the flag set, so exactly one operation, the one carrying the
  // two-sample buffer, is held beyond its delivery.
  keep = true;
  out->SubmitBuffer(sent[2]);
  keep = false;
  out->SubmitBuffer(sent[3]);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1], seen[0]) << "nobody kept the first: its operation went again";
  // The third operation is still alive in `kept`, so its address can't be taken by a new object. A
  // different address here really means a different operation.
  EXPECT_NE(seen[3], seen[2]) << "a kept operation is not sent again";
  EXPECT_EQ(counts, (std::vector<int32_t>{3, 1, 2, 4}));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]->Value.Get(), sent[2].Get());
  // The count is still 2 after a four-sample buffer has gone out. Had the kept operation been sent
  // again, it would now carry that buffer and read 4.
  EXPECT_EQ(kept[0]->Count, 2);
  EXPECT_EQ(sink->Last.Get(), sent[3].Get());
}

// A receiver may free the source pin sending to it (a handler freeing its
// owner): every send of the pin delivers, returns its result, and touches the
// freed pin no more (heap use after free otherwise).
TEST(WirePins, ASourcePinFreedByItsReceiverDuringASendIsNotTouchedAfterwards) {
  // Make builds the source on a given component and Send performs one send through a raw pointer.
  // The split lets the same loop free the pin in the middle of each kind of send.
  struct TCase {
    const char* Name;
    std::function<Ref<TWYRZSourcePin>(TTestComponent*)> Make;
    std::function<TRZNotifyResult(TWYRZSourcePin*)> Send;
    bool Paired = false;
    // Two lines are the delivered operation and the stop that follows from parting the wire. A
    // stop being sent already serves as that stop, so the stop cases expect one line.
    size_t Lines = 2; // logged by the sink from the send on
  } cases[] = {
      {"buffer", [](TTestComponent* A) { return Ref<TWYRZSourcePin>(MakeSource<TWYRZRealSourcePin>(A)); },
       [](TWYRZSourcePin* P) { return P->SubmitBuffer(RealData({1, 2})); }},
      {"stop", [](TTestComponent* A) { return Ref<TWYRZSourcePin>(MakeSource<TWYRZRealSourcePin>(A)); },
       [](TWYRZSourcePin* P) { return P->Stop(); }, false, 1},
      {"paired buffers", [](TTestComponent* A) { return Ref<TWYRZSourcePin>(MakeSource<TWYRZPairedSourcePin>(A)); },
       [](TWYRZSourcePin* P) {
         // The table holds pins by their common base class. This cast is valid because the Make
         // function of the same case creates a paired source.
         return static_cast<TWYRZPairedSourcePin*>(P)->SubmitPair(Ref<IKVBufferPair>(TKVBufferPair::Create()));
       },
       true},
      {"range", [](TTestComponent* A) { return Ref<TWYRZSourcePin>(MakeSource<TWYRZRealRangedSourcePin>(A)); },
       [](TWYRZSourcePin* P) { return P->Notify(TRZTypedSuppliedRangeOperation<double>::Create(0.5, -1.0, 1.0)); }},
      {"ranged stop", [](TTestComponent* A) { return Ref<TWYRZSourcePin>(MakeSource<TWYRZRealRangedSourcePin>(A)); },
       [](TWYRZSourcePin* P) { return P->Stop(); }, false, 1},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned gen = MakeComponent(), sink = MakeComponent();
    Ref<TWYRZSourcePin> out = c.Make(gen.get());
    Ref<TRZBasicPin> in = c.Paired ? Ref<TRZBasicPin>(MakeSink<TWYRZPairedSinkPin>(sink.get()))
                                   : Ref<TRZBasicPin>(MakeSink<TWYRZRealSinkPin>(sink.get()));
    ASSERT_TRUE(c.Paired ? out->ConnectByType(in.Get(), IRZWYPairedStream::IID) : out->Connect(in.Get()));
    // Buffers sent before: the pin has operations of its own to let go of.
    if (!c.Paired) out->SubmitBuffer(RealData({3}));
    // Taken after the warm-up buffer, so only lines from the send under test are counted. In the
    // "buffer" case the log holds 1 line here and 3 at the end; in the "stop" case it goes from 1
    // to 2.
    const size_t before = sink->Log.size();
    // Send needs a raw pointer because the handler clears `out`, the reference that owns the pin.
    // After the send this pointer dangles and must not be used again.
    TWYRZSourcePin* pin = out.Get();
    // The first delivery of the send frees the pin.
    sink->OnOperation = [&](const TOp&) { out = nullptr; };
    EXPECT_TRUE(c.Send(pin));
    sink->OnOperation = nullptr;
    // The reference is empty only if the handler ran, so this confirms that the pin was let go
    // during the send and not afterwards.
    EXPECT_FALSE(out);
    // What was sent, then the parted wire's stop (a stop sent is the one stop).
    EXPECT_EQ(sink->Log.size(), before + c.Lines);
    EXPECT_EQ(sink->Log.back(), "stop");
  }
}

TEST(WirePins, SendersOnSeveralThreadsReachTheSinkUnderItsLock) {
  TOwned gen = MakeComponent(), sink = MakeComponent();
  auto out = MakeSource<TWYRZRealSourcePin>(gen.get());
  auto in = MakeSink<TWYRZRealSinkPin>(sink.get());
  ASSERT_TRUE(out->Connect(in.Get()));
  constexpr int32_t PerThread = 200;
  // The first sample carries the sender's identity, 1 or 2, and the second a running number. The
  // log line shows the first sample, which is enough to attribute each buffer to its thread.
  auto send = [&](double AFirst) {
    for (int32_t i = 0; i < PerThread; ++i) out->SubmitBuffer(RealData({AFirst, double(i)}));
  };
  std::thread a(send, 1.0), b(send, 2.0);
  // Both threads have to be finished before the log is read, because the test reads it without
  // taking the sink's lock.
  a.join();
  b.join();
  // Every one of the 400 sends must have left a line. Appending to the log from two threads at
  // once would be a data race, so the exact total depends on deliveries being serialised by the
  // sink's lock.
  ASSERT_EQ(sink->Log.size(), size_t(2 * PerThread));
  int32_t ones = 0;
  for (const String& l : sink->Log) ones += l == "buffer 2 first 1";
  // With 400 lines in all and 200 from the first thread, the remaining 200 belong to the second,
  // so neither sender lost a buffer to the other.
  EXPECT_EQ(ones, PerThread);
}

TEST(WirePins, QueryStateIsNeverPassedOn) {
  TOwned gen = MakeComponent(), sink = MakeComponent();
  auto out = MakeSource<TWYRZRealSourcePin>(gen.get());
  auto in = MakeSink<TWYRZRealSinkPin>(sink.get());
  ASSERT_TRUE(out->Connect(in.Get()));
  // With the query flag set, neither end hands the operation to an owner. Both answer false, and
  // both logs stay empty, although the pins are joined.
  EXPECT_FALSE(out->NotifyState(TRZStopOperation::Create(), TRZNotifyState{nsQuery}));
  EXPECT_FALSE(in->NotifyState(TRZStopOperation::Create(), TRZNotifyState{nsQuery}));
  EXPECT_TRUE(sink->Log.empty());
  EXPECT_TRUE(gen->Log.empty());
  // Upstream without the flag reaches the source's owner.
  in->MasterPump(sink.get());
  // The pump request travels against the data direction, from the sink pin to the component that
  // owns the source. The log shows it under its class name.
  EXPECT_EQ(gen->Log, (std::vector<String>{"TRZMasterPumpOperation"}));
}

TEST(WirePins, RealSourceGivesValueSinksTheLastSample) {
  TOwned gen = MakeComponent(), host = MakeComponent();
  auto out = MakeSource<TWYRZRealSourcePin>(gen.get());
  std::vector<double> reals;
  std::vector<float> floats;
  // Value sinks take single numbers through a typed callback instead of whole operations. One real
  // and one float sink on the same source show that each gets the sample in its own type.
  Ref<TRZRealSinkPin> real(TRZRealSinkPin::Create(
      host.get(), host->BasicLock(), [&](TRZBasicPin*, const double& v, bool) { reals.push_back(v); }));
  Ref<TRZFloatSinkPin> single(TRZFloatSinkPin::Create(
      host.get(), host->BasicLock(), [&](TRZBasicPin*, const float& v, bool) { floats.push_back(v); }));
  ASSERT_TRUE(out->Connect(real.Get()));
  ASSERT_TRUE(out->Connect(single.Get()));
  out->SubmitBuffer(RealData({1.0, 2.0, 3.0}));
  // An empty buffer has no last sample, so it must produce no value at all, not a zero. That is
  // why three sends leave two entries in each list.
  out->SubmitBuffer(RealData({}));
  out->SubmitBuffer(RealData({0.25}));
  EXPECT_EQ(reals, (std::vector<double>{3.0, 0.25}));
  // 3 and 0.25 are exact in both float and double, so the narrowing to float can be compared
  // without a tolerance.
  EXPECT_EQ(floats, (std::vector<float>{3.0f, 0.25f}));

  // Made without float use, value sinks can be joined but receive nothing.
  auto quiet = Ref<TWYRZRealSourcePin>(
      TWYRZRealSourcePin::Create(gen.get(), gen->BasicLock(), nullptr, gen->Event(), false));
  // The sink stays joined to the first source. Clearing the list means that any entry found below
  // would have to come from the quiet one.
  reals.clear();
  ASSERT_TRUE(quiet->Connect(real.Get()));
  quiet->SubmitBuffer(RealData({7.0}));
  EXPECT_TRUE(reals.empty());
}

TEST(WirePins, RangedSourceReplaysItsRangeUntilAStop) {
  TOwned gen = MakeComponent(), first = MakeComponent(), second = MakeComponent(), third = MakeComponent();
  auto out = MakeSource<TWYRZRealRangedSourcePin>(gen.get());
  auto a = MakeSink<TWYRZRealSinkPin>(first.get());
  ASSERT_TRUE(out->Connect(a.Get()));
  out->Notify(TRZStartSampleRateOperation::Create(100));
  // The last two arguments are the bounds that show in the log as "range -1..1". The source keeps
  // this operation, so it can hand it to pins that join later.
  out->Notify(TRZTypedSuppliedRangeOperation<double>::Create(0.5, -1.0, 1.0));
  auto b = MakeSink<TWYRZRealSinkPin>(second.get());
  ASSERT_TRUE(out->Connect(b.Get()));
  // The newcomer alone gets the range, then the start kept for the stream.
  EXPECT_EQ(first->Log, (std::vector<String>{"start 100", "range -1..1"}));
  // The order is part of the expectation: for a pin that joins late the range comes before the
  // start, the reverse of how they were originally sent.
  EXPECT_EQ(second->Log, (std::vector<String>{"range -1..1", "start 100"}));
  // The stop ends the stream, so both the kept range and the kept start are dropped. A pin joined
  // afterwards gets nothing until something new is sent.
  out->Stop();
  auto c = MakeSink<TWYRZRealSinkPin>(third.get());
  ASSERT_TRUE(out->Connect(c.Get()));
  EXPECT_TRUE(third->Log.empty());
}

TEST(WirePins, ChannelSourceScalesStartRatesForTypedReceivers) {
  // The default channel handler: real receivers get rate / 8, integer ones rate / 4, others as sent.
  struct {
    const char* Name;
    // The sinks are given as class references, so one loop can build all of them. The expected
    // starts follow from the rate 8000: 8000 / 8 = 1000 for real, 8000 / 4 = 2000 for integer. A
    // sink taking both real and complex gets the real figure.
    TClass SinkClass;
    const char* Expected;
  } cases[] = {{"real", ClassOf<TWYRZRealSinkPin>(), "start 1000"},
               {"integer", ClassOf<TWYRZIntegerSinkPin>(), "start 2000"},
               {"binary", ClassOf<TWYRZBinarySinkPin>(), "start 8000"},
               {"complex", ClassOf<TWYRZComplexSinkPin>(), "start 8000"},
               {"real and complex", ClassOf<TWYRZRealComplexSinkPin>(), "start 1000"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned gen = MakeComponent(), sink = MakeComponent();
    auto out = MakeSource<TWYRZChannelSourcePin>(gen.get());
    // Creation through a class reference can't deduce the constructor's parameters, so they are
    // spelled out and have to match it. The two null events are the connect and disconnect
    // callbacks.
    Ref<TRZBasicPin> in(static_cast<TRZBasicPin*>(
        c.SinkClass->CreateInstance<TComponent*, Ref<IBasicLock>, TRZNotifyEvent, TRZPinEvent, TRZPinEvent>(
            sink.get(), sink->BasicLock(), sink->Event(), nullptr, nullptr)));
    ASSERT_TRUE(out->Connect(in.Get()));
    out->Notify(TRZStartSampleRateOperation::Create(8000));
    // Only the start is scaled. The buffer itself arrives as sent at every kind of sink, the
    // integer one included, so the channel source does no conversion of samples.
    out->SubmitBuffer(RealData({4.0}));
    EXPECT_EQ(sink->Log, (std::vector<String>{c.Expected, "buffer 1 first 4"}));
  }
}

TEST(WirePins, ChannelSourceMaxSampleSizeAndDispatchEvent) {
  TOwned gen = MakeComponent(), sink = MakeComponent();
  // The event notes the stream type of each call. Returning true claims the operation as handled,
  // so nothing should go on to the sinks.
  std::vector<TGUID> asked;
  Ref<TWYRZChannelSourcePin> out(TWYRZChannelSourcePin::Create(
      gen.get(), gen->BasicLock(), nullptr, gen->Event(),
      TWYDispatchEvent([&](IRZDataStream*, const TGUID& AType, TRZNotifyState, const TOp&) {
        asked.push_back(AType);
        return true;
      })));
  // With nothing joined the answer is 1, the same as for a binary sink. It is a maximum over the
  // joined pins: binary at 1 and real at 8 together give 8.
  EXPECT_EQ(out->GetMaxSampleSize(), 1);
  auto binary = MakeSink<TWYRZBinarySinkPin>(sink.get());
  auto real = MakeSink<TWYRZRealSinkPin>(sink.get());
  ASSERT_TRUE(out->Connect(binary.Get()));
  EXPECT_EQ(out->GetMaxSampleSize(), 1);
  ASSERT_TRUE(out->Connect(real.Get()));
  EXPECT_EQ(out->GetMaxSampleSize(), 8);
  EXPECT_TRUE(out->Notify(TRZStopOperation::Create()));
  // The event is asked once per joined pin, with that pin's stream type and in the order of
  // joining. One stop for two sinks therefore leaves two entries.
  EXPECT_EQ(asked, (std::vector<TGUID>{IRZWYBinaryStream::IID, IRZWYRealStream::IID}));
  EXPECT_TRUE(sink->Log.empty());
}

TEST(WirePins, UniversalSinkTakesTheSourcesTypeThenOnlyItsOwn) {
  TOwned gen = MakeComponent(), sink = MakeComponent();
  auto out = MakeSource<TWYRZIntegerSourcePin>(gen.get());
  auto in = MakeSink<TWYRZUniversalSinkPin>(sink.get());
  // Unjoined, the universal sink accepts a stream that this integer source does not use. Once
  // joined, the same question is answered no, because the wire has fixed its type.
  EXPECT_TRUE(in->SupportsType(IRZWYComplexStream::IID));
  ASSERT_TRUE(out->Connect(in.Get()));
  EXPECT_EQ(in->GetConnectionID(out.Get()), IRZWYIntegerStream::IID);
  EXPECT_FALSE(in->SupportsType(IRZWYComplexStream::IID));
  // Real data travels here over an integer wire and arrives unchanged. The type of the wire
  // selects who may be joined; it does not convert or check the buffer.
  out->SubmitBuffer(RealData({1.0}));
  EXPECT_EQ(sink->Log, (std::vector<String>{"buffer 1 first 1"}));
}

// Every delivery asks the receiving pin whether it takes a stream; data pins
// answer the streams their class implements without a query. The answer is
// the query's for every pin kind and stream, joined or not.
TEST(WirePins, EveryDataPinAnswersStreamsAsItsQueryDoes) {
  const TGUID streams[] = {IRZWYGenericStream::IID, IRZAnyStream::IID,         IRZRealStream::IID,
                           IRZFloatStream::IID,     IRZWYRealStream::IID,      IRZWYComplexStream::IID,
                           IRZWYIntegerStream::IID, IRZWYBinaryStream::IID,    IRZClockStream::IID,
                           IRZWYUniversalStream::IID, IRZWYChannelStream::IID, IRZStringStream::IID};
  TOwned gen = MakeComponent(), sink = MakeComponent();
  // The order matters: the join further down picks the binary source by index 2 and the universal
  // sink by index 7. New pins belong at the end, or those indexes must change too.
  std::vector<Ref<TRZBasicPin>> pins = {
      MakeSource<TWYRZComboRealSourcePin>(gen.get()), MakeSource<TWYRZComplexSourcePin>(gen.get()),
      MakeSource<TWYRZBinarySourcePin>(gen.get()),    MakeSource<TWYRZUniversalSourcePin>(gen.get()),
      MakeSink<TWYRZRealSinkPin>(sink.get()),         MakeSink<TWYRZComboRealIntSinkPin>(sink.get()),
      MakeSink<TWYRZStringSinkPin>(sink.get()),       MakeSink<TWYRZUniversalSinkPin>(sink.get()),
      Ref<TRZBasicPin>(TWYRZMultiSinkPin::Create(sink.get(), sink->BasicLock(), sink->Event())),
      Ref<TRZBasicPin>(TWYRZBinaryMultiSinkPin::Create(sink.get(), sink->BasicLock(), sink->Event()))};
  auto check = [&](const char* AWhen) {
    for (const Ref<TRZBasicPin>& pin : pins)
      for (const TGUID& stream : streams) {
        void* p = nullptr;
        const bool queried = pin->QueryInterface(stream, &p) == S_OK;
        // A successful query hands out a counted reference. It has to be released here, or each
        // match would keep its pin alive beyond the test.
        if (queried) static_cast<IInterface*>(p)->_Release();
        EXPECT_EQ(pin->SupportsType(stream), queried) << AWhen << ": " << pin->ClassName() << " " << stream.ToString();
      }
  };
  check("unjoined");
  ASSERT_TRUE(pins[2]->Connect(pins[7].Get())); // the universal sink takes the binary stream
  // Joining narrows what the universal sink accepts, so the second pass covers the case where an
  // answer depends on the state of the pin and not only on its class.
  check("joined");
}

TEST(WirePins, ClockableSourcesTakeClockSinksAndComeFromAClassReference) {
  TOwned gen = MakeComponent(), host = MakeComponent();
  TClass cls = ClassOf<TWYRZRealSourcePin>();
  // Held as the clockable base class, the object must still report the real source's class, as the
  // next check confirms. The argument types are listed in the order of the source constructor,
  // which takes one more lock than a sink's.
  Ref<TWYRZClockableSourcePin> out(static_cast<TWYRZClockableSourcePin*>(
      cls->CreateInstance<TComponent*, Ref<IBasicLock>, Ref<IBasicLock>, TRZNotifyEvent, TRZPinEvent, TRZPinEvent>(
          gen.get(), gen->BasicLock(), nullptr, gen->Event(), nullptr, nullptr)));
  EXPECT_EQ(out->ClassType(), cls);
  std::vector<TGUID> types;
  for (int32_t i = 0; i < out->GetDataTypesCount(); ++i) types.push_back(out->GetDataType(i));
  // The order in which a source offers its types is part of its behaviour. Clock comes first and
  // the real buffer stream last, behind the float and real value streams.
  EXPECT_EQ(types, (std::vector<TGUID>{IRZClockStream::IID, IRZWYUniversalStream::IID, IRZFloatStream::IID,
                                       IRZRealStream::IID, IRZWYRealStream::IID}));
  int32_t ticks = 0;
  Ref<TRZClockSinkPin> clock(TRZClockSinkPin::Create(host.get(), host->BasicLock(), [&](TRZBasicPin*) { ++ticks; }));
  ASSERT_TRUE(out->Connect(clock.Get()));
  EXPECT_EQ(out->GetConnectionID(clock.Get()), IRZClockStream::IID);
  // The clock callback returns nothing, so the send answers false even though the tick arrived. A
  // false answer here does not mean that delivery failed.
  EXPECT_FALSE(out->Notify(TRZClockOperation::Create(1)));
  EXPECT_EQ(ticks, 1);
  // The universal source carries no clock.
  Ref<TWYRZUniversalSourcePin> universal(
      TWYRZUniversalSourcePin::Create(gen.get(), gen->BasicLock(), nullptr, gen->Event()));
  EXPECT_FALSE(universal->HasType(IRZClockStream::IID));
}

TEST(WirePins, ConnectCallbacksSeeThePin) {
  TOwned gen = MakeComponent(), sink = MakeComponent();
  std::vector<String> calls;
  // The last two arguments are the connect and disconnect callbacks. All four callbacks of the two
  // pins write to one list, so their relative order can be compared.
  Ref<TWYRZRealSourcePin> out(TWYRZRealSourcePin::Create(
      gen.get(), gen->BasicLock(), nullptr, gen->Event(), [&](TRZBasicPin*) { calls.push_back("source connect"); },
      [&](TRZBasicPin*) { calls.push_back("source disconnect"); }));
  Ref<TWYRZRealSinkPin> in(TWYRZRealSinkPin::Create(
      sink.get(), sink->BasicLock(), sink->Event(), [&](TRZBasicPin*) { calls.push_back("sink connect"); },
      [&](TRZBasicPin*) { calls.push_back("sink disconnect"); }));
  ASSERT_TRUE(out->Connect(in.Get()));
  out->DisconnectFrom(in.Get());
  // The source keeps its disconnect callback but does not call it.
  EXPECT_EQ(calls, (std::vector<String>{"source connect", "sink connect", "sink disconnect"}));
}

TEST(WirePins, PumpQueryFindsThePinThatReachesTheMaster) {
  TOwned gen = MakeComponent(), sink = MakeComponent();
  auto out = MakeSource<TWYRZRealSourcePin>(gen.get());
  // The sink's handler claims each pump request for its own component. Being the master is thus
  // decided by whoever answers the request, not by the pin.
  Ref<TWYRZRealSinkPin> in(TWYRZRealSinkPin::Create(
      sink.get(), sink->BasicLock(),
      [&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const TOp& AOp, TRZNotifyState) {
        if (auto* pump = RZOperationAs<TRZPumpRequestOperation>(AOp)) pump->Claim(sink.get(), 5);
        return true;
      }));
  TRZBasicPin* pumpPin = nullptr;
  // The sender starts out as its own master. The query takes both variables by reference and
  // changes them only when someone else claims the pump.
  TObject* master = gen.get();
  GKVPinQueryPumpOperation(out.Get(), pumpPin, TRZPumpRequestOperation::Create(gen.get(), ptMaster, 0, 0), master);
  EXPECT_EQ(pumpPin, nullptr); // nobody joined: the request still names the sender
  ASSERT_TRUE(out->Connect(in.Get()));
  GKVPinQueryPumpOperation(out.Get(), pumpPin, TRZPumpRequestOperation::Create(gen.get(), ptMaster, 0, 0), master);
  // The pin reported is the sender's own source pin, the way by which the new master was reached,
  // while the master is the component behind the sink.
  EXPECT_EQ(pumpPin, out.Get());
  EXPECT_EQ(master, sink.get());
}

// ---------------------------------------------------------------------------
// Converters

TEST(WireConverters, RealListBecomesARealBufferWithAStartOnConnection) {
  TOwned gen = MakeComponent(), sink = MakeComponent();
  Ref<TRZRealListStatePin> list(TRZRealListStatePin::Create(gen.get(), gen->BasicLock()));
  // The value is set before anything is joined, so the start and buffer seen after Connect come
  // from joining itself. The state pin passes its current list to the newcomer.
  list->SetValue({1.5, -2.0, 3.0});
  auto in = MakeSink<TWYRZRealSinkPin>(sink.get());
  ASSERT_TRUE(list->Connect(in.Get()));
  // A list pin and a real buffer sink share no stream type, so the wire exists only because a
  // converter was placed on it.
  EXPECT_TRUE(list->IsConnectedByConverterTo(in.Get()));
  EXPECT_EQ(sink->Log, (std::vector<String>{"start 1", "buffer 3 first 1.5"}));
  sink->Log.clear();
  list->SetValue({});
  // A later change sends a buffer without a new start. An empty list still sends one, of zero
  // samples, and its log line has no first sample to show.
  EXPECT_EQ(sink->Log, (std::vector<String>{"buffer 0"}));
}

template <class T> std::vector<uint8_t> BytesOf(const std::vector<T>& AValues) {
  // Copies the values as they lie in memory, which is meaningful only for plain types without
  // pointers or padding. The tests use it for int32_t and double.
  std::vector<uint8_t> r(AValues.size() * sizeof(T));
  std::memcpy(r.data(), AValues.data(), r.size());
  return r;
}

TEST(WireConverters, BufferConvertersSitOnTheWireAndConvert) {
  // The byte counts expected below follow from these lengths: 3 integers of 4 bytes make 12, 10
  // doubles of 8 make 80, and the 2 complex values of 16 make 32.
  std::vector<int32_t> ints{1, -2, 3};
  std::vector<double> reals{0.5, -1.25, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0};
  auto intData = [&] { return TWYIntegerBuffer::CreateData(ints.data(), 3)->GetDataIntf(); };
  auto realData = [&] { return RealData(reals); };
  auto complexData = [] {
    TWYComplexBuffer* c = TWYComplexBuffer::Create(2u);
    c->Write()[0] = {1.0, 2.0};
    c->Write()[1] = {-3.0, 4.5};
    return c->GetDataIntf();
  };
  // Each case joins two pins that have no stream in common and names the converter class expected
  // on the wire. Arrived is the log line of the converted buffer, between the start and the stop.
  struct {
    const char* Converter;
    TClass SourceClass;
    TClass SinkClass;
    std::function<Ref<IWYData>()> Data;
    String Arrived;
  } cases[] = {
      {"TWYRZIntToBinaryFormatConverter", ClassOf<TWYRZIntegerSourcePin>(), ClassOf<TWYRZBinarySinkPin>(), intData,
       "bytes 12"},
      {"TWYRZRealToBinaryFormatConverter", ClassOf<TWYRZRealSourcePin>(), ClassOf<TWYRZBinarySinkPin>(), realData,
       "bytes 80"},
      {"TWYRZComplexToBinaryFormatConverter", ClassOf<TWYRZComplexSourcePin>(), ClassOf<TWYRZBinarySinkPin>(),
       complexData, "bytes 32"},
      {"TWYRZIntToRealFormatConverter", ClassOf<TWYRZIntegerSourcePin>(), ClassOf<TWYRZRealSinkPin>(), intData,
       "buffer 3 first 1"},
      {"TWYRZRealToRealMatrixFormatConverter", ClassOf<TWYRZRealSourcePin>(), ClassOf<TWYRZRealMatrixSinkPin>(),
       realData, "buffer 10"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Converter);
    TOwned gen = MakeComponent(), sink = MakeComponent();
    Ref<TWYRZSourcePin> out(static_cast<TWYRZSourcePin*>(
        c.SourceClass
            ->CreateInstance<TComponent*, Ref<IBasicLock>, Ref<IBasicLock>, TRZNotifyEvent, TRZPinEvent, TRZPinEvent>(
                gen.get(), gen->BasicLock(), nullptr, gen->Event(), nullptr, nullptr)));
    Ref<TRZBasicPin> in(static_cast<TRZBasicPin*>(
        c.SinkClass->CreateInstance<TComponent*, Ref<IBasicLock>, TRZNotifyEvent, TRZPinEvent, TRZPinEvent>(
            sink.get(), sink->BasicLock(), sink->Event(), nullptr, nullptr)));
    ASSERT_TRUE(out->Connect(in.Get()));
    // The next line uses the converter, so its absence has to end the test here instead of merely
    // being noted.
    ASSERT_TRUE(out->GetConverter(in.Get()));
    EXPECT_EQ(out->GetConverter(in.Get())->ClassName(), c.Converter);
    out->Notify(TRZStartSampleRateOperation::Create(8000)); // rates pass unscaled
    EXPECT_TRUE(out->SubmitBuffer(c.Data()));
    out->Stop();
    EXPECT_EQ(sink->Log, (std::vector<String>{"start 8000", c.Arrived, "stop"}));
  }
  // The exact values: bytes as they lie in memory, integers as doubles, rows of the matrix.
  TOwned gen = MakeComponent(), sink = MakeComponent(), sink2 = MakeComponent();
  // One source feeds two sinks through two different converters, so a single send has to reach
  // each of them in its own form: 12 bytes for the binary sink and 24 bytes of doubles for the
  // real one.
  auto intOut = MakeSource<TWYRZIntegerSourcePin>(gen.get());
  auto binary = MakeSink<TWYRZBinarySinkPin>(sink.get());
  auto real = MakeSink<TWYRZRealSinkPin>(sink2.get());
  ASSERT_TRUE(intOut->Connect(binary.Get()));
  ASSERT_TRUE(intOut->Connect(real.Get()));
  intOut->SubmitBuffer(intData());
  EXPECT_EQ(sink->LastBytes(), BytesOf(ints));
  EXPECT_EQ(BytesOf(std::vector<double>{1.0, -2.0, 3.0}), sink2->LastBytes());
  // A buffer of another kind than integer raises the cast error to the sender.
  EXPECT_THROW(intOut->Notify(TRZSuppliedBufferOperation::Create(realData())), EIntfCastError);

  auto realOut = MakeSource<TWYRZRealSourcePin>(gen.get());
  // The second pair of sinks sits on the same two components. Their last buffer is simply
  // overwritten by the next delivery, so the comparisons below see the real data.
  auto binary2 = MakeSink<TWYRZBinarySinkPin>(sink.get());
  auto matrix = MakeSink<TWYRZRealMatrixSinkPin>(sink2.get());
  ASSERT_TRUE(realOut->Connect(binary2.Get()));
  ASSERT_TRUE(realOut->Connect(matrix.Get()));
  realOut->SubmitBuffer(realData());
  EXPECT_EQ(sink->LastBytes(), BytesOf(reals));
  Ref<IWYRealMatrixBuffer> m = sink2->Last.As<IWYRealMatrixBuffer>();
  // The product of rows and columns must equal the ten samples sent. How they are split between
  // the two is not fixed by this check.
  EXPECT_EQ(m->GetRows() * m->GetCols(), 10);
  // Reading the matrix straight through memory gives the samples in the order sent, so the
  // conversion must not transpose or pad them.
  EXPECT_EQ(sink2->LastBytes(), BytesOf(reals));
}

TEST(WireConverters, IntegerListBecomesAnIntegerBuffer) {
  TOwned gen = MakeComponent(), sink = MakeComponent();
  Ref<TRZIntegerListStatePin> list(TRZIntegerListStatePin::Create(gen.get(), gen->BasicLock()));
  list->SetValue({7, -8});
  auto in = MakeSink<TWYRZIntegerSinkPin>(sink.get());
  ASSERT_TRUE(list->Connect(in.Get()));
  EXPECT_EQ(sink->Log, (std::vector<String>{"start 1", "buffer 2"}));
  // The log line for integers shows only the count, so the values themselves, including the sign
  // of -8, are compared as bytes.
  EXPECT_EQ(sink->LastBytes(), BytesOf(std::vector<int32_t>{7, -8}));
}

template <class TPin, class T> std::vector<uint8_t> ThroughValueConverter(const T& AValue, String& AConverter) {
  // Sends one value from a fresh source through the converter to a binary sink and returns the
  // bytes that arrived. On failure it returns an empty vector, which can't match because no caller
  // expects zero bytes.
  TOwned gen = MakeComponent(), sink = MakeComponent();
  Ref<TPin> out(TPin::Create(gen.get(), gen->BasicLock()));
  auto in = MakeSink<TWYRZBinarySinkPin>(sink.get());
  if (!out->Connect(in.Get()) || !out->GetConverter(in.Get())) return {};
  // The name is written only once a converter is found. If joining failed, the caller's string
  // stays empty and its comparison of names fails too.
  AConverter = out->GetConverter(in.Get())->ClassName();
  out->Notify(TRZStartSampleRateOperation::Create(5));
  out->Send(AValue);
  out->Notify(TRZStopOperation::Create());
  // No start of its own: the start and stop pass through, the value becomes one block buffer.
  const std::vector<String> expected{"start 5", "bytes " + IntToStr(int32_t(sizeof(T))), "stop"};
  EXPECT_EQ(sink->Log, expected);
  // EXPECT_EQ only records a mismatch and goes on, so this return keeps the bytes of an unexpected
  // exchange from being compared as if they were valid.
  if (sink->Log != expected) return {};
  return sink->LastBytes();
}

TEST(WireConverters, ValuesBecomeTheirLittleEndianBytes) {
  using B = std::vector<uint8_t>;
  // The lowest byte comes first. For example, 1.5f is 0x3FC00000 and becomes 00 00 C0 3F, and
  // 0x01020304 becomes 4, 3, 2, 1. A complex value sends its real part and then its imaginary
  // part, 8 bytes each.
  struct {
    const char* Converter;
    // Wrapping each call in a function hides the differing pin and value types, so one table can
    // hold them all. The string parameter brings back the converter's class name.
    std::function<B(String&)> Send;
    B Expected;
  } cases[] = {
      {"TRZFloatToBinaryFormatConverter", [](String& c) { return ThroughValueConverter<TRZFloatSourcePin>(1.5f, c); },
       {0x00, 0x00, 0xC0, 0x3F}},
      {"TRZRealToBinaryFormatConverter", [](String& c) { return ThroughValueConverter<TRZRealSourcePin>(1.5, c); },
       {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"TRZIntegerToBinaryFormatConverter",
       [](String& c) { return ThroughValueConverter<TRZIntegerSourcePin>(int32_t{-2}, c); },
       {0xFE, 0xFF, 0xFF, 0xFF}},
      {"TRZInt64ToBinaryFormatConverter",
       [](String& c) { return ThroughValueConverter<TRZInt64SourcePin>(int64_t{-2}, c); },
       {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"TRZUnsignedToBinaryFormatConverter",
       [](String& c) { return ThroughValueConverter<TRZCardinalSourcePin>(uint32_t{0x01020304}, c); },
       {4, 3, 2, 1}},
      {"TRZUInt64ToBinaryFormatConverter",
       [](String& c) { return ThroughValueConverter<TRZUInt64SourcePin>(uint64_t{0x0102030405060708}, c); },
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"TRZRealComplexToBinaryFormatConverter",
       [](String& c) { return ThroughValueConverter<TRZComplexSourcePin>(TRZComplex(1.5, -2.0), c); },
       {0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
      {"TRZByteToBinaryFormatConverter",
       [](String& c) { return ThroughValueConverter<TRZByteSourcePin>(uint8_t{0xAB}, c); },
       {0xAB}},
      {"TRZCharToBinaryFormatConverter", [](String& c) { return ThroughValueConverter<TRZCharSourcePin>(u'\u20AC', c); },
       {0xAC, 0x20}},
      {"TRZColorToBinaryFormatConverter",
       [](String& c) { return ThroughValueConverter<TRZColorSourcePin>(TRZColor{0x00FF8040}, c); },
       {0x40, 0x80, 0xFF, 0x00}},
      {"TRZAlphaColorToBinaryFormatConverter",
       [](String& c) { return ThroughValueConverter<TRZAlphaColorSourcePin>(TRZAlphaColor{0x80112233}, c); },
       {0x33, 0x22, 0x11, 0x80}},
      {"TRZDateTimeToBinaryFormatConverter",
       [](String& c) { return ThroughValueConverter<TRZDateTimeSourcePin>(1.5, c); },
       {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"TRZDateToBinaryFormatConverter", [](String& c) { return ThroughValueConverter<TRZDateSourcePin>(2.0, c); },
       {0, 0, 0, 0, 0, 0, 0, 0x40}},
      {"TRZTimeToBinaryFormatConverter", [](String& c) { return ThroughValueConverter<TRZTimeSourcePin>(0.5, c); },
       {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Converter);
    String converter;
    EXPECT_EQ(c.Send(converter), c.Expected);
    EXPECT_EQ(converter, c.Converter);
  }
}

TEST(WireRegistry, LoadingRegisteredTheBufferTypesInOrder) {
  // At least five, not exactly five, because further types may be registered behind these. The
  // loop below then relies on the first five indexes existing.
  ASSERT_GE(WYRZGetStreamTypesCount(), 5);
  const TGUID expected[] = {IRZWYChannelStream::IID, IRZWYBinaryStream::IID, IRZWYRealStream::IID,
                            IRZWYIntegerStream::IID, IRZWYComplexStream::IID};
  // Sizes are bytes per sample: channel and binary data are single bytes, a real is one double, an
  // integer 4 bytes, and a complex value two doubles, hence 16.
  const int32_t sizes[] = {1, 1, 8, 4, 16};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(WYRZGetStreamType(i), expected[i]);
    EXPECT_EQ(WYRZGetSampleSize(expected[i]), sizes[i]);
  }
  // Channel data has no sample type of its own, so it is held in a block buffer, where 10 samples
  // are 10 bytes. Compare the complex buffer below: 3 samples at 16 bytes make 48.
  Ref<IWYDataBuffer> channel = WYRZCreateBuffer(IRZWYChannelStream::IID, 10);
  EXPECT_TRUE(channel.Query<IWYBlockBuffer>());
  EXPECT_EQ(channel->GetByteSize(), 10u);
  EXPECT_EQ(WYRZCreateBuffer(IRZWYComplexStream::IID, 3)->GetByteSize(), 48u);
  EXPECT_TRUE(WYRZCreateBuffer(IRZWYIntegerStream::IID, 3).Query<IWYIntegerBuffer>());
}

// ---------------------------------------------------------------------------
// GDI+ image pins

CXImage SmallImage(uint32_t AColor) {
  // A 2 by 2 bitmap needs four pixels, all of one colour here.
  const uint32_t colors[] = {AColor, AColor, AColor, AColor};
  return CXImage(TCXBitmap::FromARGB(2, 2, colors));
}

// What one receiving pin saw: the images in arrival order.
struct TImageLog {
  std::vector<CXImage> Images;
  // The pin passed to the callback is the receiving pin, not the source that sent the image; the
  // delivery test compares it with each sink.
  std::vector<TRZBasicPin*> Senders;
  // When set, the callback raises after it has recorded the image, so a failing delivery still
  // shows in both lists.
  bool Raise = false;
  TRZGDIPlusImageChangeEvent Event() {
    // The callback captures this log by address. The log therefore has to outlive the pins that
    // hold the callback, which is why the tests declare it before them.
    return [this](TRZBasicPin* APin, const CXImage& AImage) {
      Senders.push_back(APin);
      Images.push_back(AImage);
      if (Raise) throw Exception("viewer failed");
    };
  }
};

// Every receiving kind gets the image sent (and nil for nil); other operations
// and a receiver without a callback are ignored; the answer is always empty.
TEST(ImagePins, SourceDeliversImagesToEveryReceivingKind) {
  TOwned gen = MakeComponent(), host = MakeComponent();
  Ref<TRZGDIPlusImageSourcePin> out(TRZGDIPlusImageSourcePin::Create(gen.get()));
  TImageLog sinkLog, multiLog;
  Ref<TRZGDIPlusImageSinkPin> sink(TRZGDIPlusImageSinkPin::Create(host.get(), host->BasicLock(), sinkLog.Event()));
  Ref<TRZGDIPlusImageMultiSinkPin> multi(TRZGDIPlusImageMultiSinkPin::Create(host.get(), multiLog.Event()));
  // A receiver made without a callback. It is joined like the others, so the sends below also have
  // to get past a pin that has nothing to call.
  Ref<TRZGDIPlusImageSinkPin> deaf(TRZGDIPlusImageSinkPin::Create(host.get()));
  ASSERT_TRUE(out->Connect(sink.Get()));
  ASSERT_TRUE(out->Connect(multi.Get()));
  ASSERT_TRUE(out->Connect(deaf.Get()));
  const CXImage red = SmallImage(0xFFFF0000), blue = SmallImage(0xFF0000FF);
  const std::vector<CXImage> sent = {red, nullptr, blue};
  // The answer is empty even though the images arrive, so it can't be used to tell whether anyone
  // received them. The null image in the middle must be delivered as well, not skipped.
  for (const CXImage& image : sent) EXPECT_FALSE(out->Send(image));
  // Neither the stop nor the clock carries an image. The lists compared below must still hold
  // exactly the three images sent.
  EXPECT_FALSE(out->Stop());
  EXPECT_FALSE(out->Clock());
  for (TImageLog* log : {&sinkLog, &multiLog}) {
    EXPECT_EQ(log->Images, sent);
    EXPECT_EQ(log->Senders.size(), sent.size());
  }
  EXPECT_EQ(sinkLog.Senders[0], sink.Get());
  EXPECT_EQ(multiLog.Senders[0], multi.Get());
  EXPECT_EQ(out->GetValue(), blue);

  // A callback's exception reaches the sender.
  sinkLog.Raise = true;
  // Unlike SubmitBuffer on the data pins, an image source does not turn a receiver's exception
  // into a result, so the caller has to be ready for it.
  EXPECT_THROW(out->Send(red), Exception);
}

// The source offers its last image, the state pin its current one, to a pin
// joined later when asked with nsQuery; without the flag the operation itself
// passes. The state pin also takes the images that pass through it.
TEST(ImagePins, LateJoinedPinsReceiveTheCurrentImageOnQuery) {
  TOwned gen = MakeComponent(), host = MakeComponent();
  const CXImage red = SmallImage(0xFFFF0000), green = SmallImage(0xFF00FF00);

  Ref<TRZGDIPlusImageSourcePin> out(TRZGDIPlusImageSourcePin::Create(gen.get()));
  // Nothing is joined yet, so this image reaches nobody. The source keeps it as its value, and
  // that is what the query later hands out.
  out->Send(red);
  TImageLog late;
  Ref<TRZGDIPlusImageSinkPin> sink(TRZGDIPlusImageSinkPin::Create(host.get(), late.Event()));
  ASSERT_TRUE(out->Connect(sink.Get()));
  // The stop is only a carrier for the query flag. The sink receives the kept image in its place,
  // and exactly one entry shows that joining alone sent none.
  EXPECT_FALSE(out->NotifyPin(TRZStopOperation::Create(), sink.Get(), TRZNotifyState{nsQuery}));
  EXPECT_EQ(late.Images, std::vector<CXImage>{red});

  Ref<TRZGDIPlusImageStatePin> state(TRZGDIPlusImageStatePin::Create(gen.get()));
  // The answer is empty although the value is taken, the same as for Send on a source.
  EXPECT_FALSE(state->SetValue(green));
  TImageLog viewer;
  Ref<TRZGDIPlusImageSinkPin> view(TRZGDIPlusImageSinkPin::Create(host.get(), viewer.Event()));
  ASSERT_TRUE(state->Connect(view.Get()));
  // Unlike the list state pins, which send their value on joining, the image state pin sends
  // nothing until it is asked.
  EXPECT_TRUE(viewer.Images.empty());
  state->NotifyState(TRZStopOperation::Create(), TRZNotifyState{nsQuery});
  EXPECT_EQ(viewer.Images, std::vector<CXImage>{green});
  // An image sent on through the state pin becomes its value.
  state->Notify(TRZGDIPlusSuppliedImageOperation::Create(red));
  EXPECT_EQ(state->GetValue(), red);
  EXPECT_EQ(viewer.Images, (std::vector<CXImage>{green, red}));
}

// A source's notification event replaces the default delivery.
TEST(ImagePins, NotificationEventTakesOverDelivery) {
  TOwned gen = MakeComponent(), host = MakeComponent();
  std::vector<TGUID> types;
  Ref<TRZGDIPlusImageSourcePin> out(TRZGDIPlusImageSourcePin::Create(
      gen.get(), gen->BasicLock(), nullptr,
      [&](IRZDataStream* AStream, const TGUID& AType, const Ref<IRZNotifyOperation>&, TRZNotifyState) {
        EXPECT_NE(AStream, nullptr);
        types.push_back(AType);
        return true;
      }));
  TImageLog log;
  Ref<TRZGDIPlusImageSinkPin> sink(TRZGDIPlusImageSinkPin::Create(host.get(), log.Event()));
  ASSERT_TRUE(out->Connect(sink.Get()));
  // The true comes from the event's own return value. Default delivery answers empty, so the
  // result also shows which of the two handled the image.
  EXPECT_TRUE(out->Send(SmallImage(0xFF000000)));
  EXPECT_EQ(types, std::vector<TGUID>{IRZGDIPlusImageStream::IID});
  // The sink is joined and has a callback, yet gets nothing. An event installed here must forward
  // images itself if they are to arrive.
  EXPECT_TRUE(log.Images.empty());
}

// ---------------------------------------------------------------------------
// Short names

class TNamedRealSourcePin : public TWYRZRealSourcePin {
  KV_CLASS(TNamedRealSourcePin, TWYRZRealSourcePin)
public:
  using TWYRZRealSourcePin::TWYRZRealSourcePin;
};
KV_CLASS_IMPL(TNamedRealSourcePin)
KV_PUBLISHED(TNamedRealSourcePin) { Published.Attr<NameAttribute>("Real"); }

// Inherits its parent's name.
class TNamedRealSourcePinChild : public TNamedRealSourcePin {
  KV_CLASS(TNamedRealSourcePinChild, TNamedRealSourcePin)
public:
  using TNamedRealSourcePin::TNamedRealSourcePin;
};
// No published block follows, so this class has no name attribute of its own. The table expects
// "RawReal" for it, found through its parent.
KV_CLASS_IMPL(TNamedRealSourcePinChild)

class TNamedRealSinkPin : public TWYRZRealSinkPin {
  KV_CLASS(TNamedRealSinkPin, TWYRZRealSinkPin)
public:
  using TWYRZRealSinkPin::TWYRZRealSinkPin;
};
KV_CLASS_IMPL(TNamedRealSinkPin)
KV_PUBLISHED(TNamedRealSinkPin) { Published.Attr<NameAttribute>("Samples"); }

// A multi-input sink with a name, to show that the naming rule also covers pins outside the
// ordinary single sinks.
class TNamedMultiSinkPin : public TWYRZBinaryMultiSinkPin {
  KV_CLASS(TNamedMultiSinkPin, TWYRZBinaryMultiSinkPin)
public:
  using TWYRZBinaryMultiSinkPin::TWYRZBinaryMultiSinkPin;
};
KV_CLASS_IMPL(TNamedMultiSinkPin)
KV_PUBLISHED(TNamedMultiSinkPin) { Published.Attr<NameAttribute>("Bytes"); }

TEST(WirePins, ShortNamesOfDataPinsComeFromTheirClassNameForTheStandardNames) {
  TOwned owner = MakeComponent();
  auto lock = owner->BasicLock();
  // Classes are compared exactly, so the child needs a branch of its own. Any class without a
  // branch ends up as the plain real source, so a new case in the table also needs a new branch
  // here.
  auto source = [&](TClass AClass) -> Ref<TRZBasicPin> {
    if (AClass == TNamedRealSourcePin::ClassInfo()) return Ref<TRZBasicPin>(TNamedRealSourcePin::Create(owner.get(), lock, nullptr, owner->Event()));
    if (AClass == TNamedRealSourcePinChild::ClassInfo())
      return Ref<TRZBasicPin>(TNamedRealSourcePinChild::Create(owner.get(), lock, nullptr, owner->Event()));
    return Ref<TRZBasicPin>(TWYRZRealSourcePin::Create(owner.get(), lock, nullptr, owner->Event()));
  };
  auto sink = [&](TClass AClass) -> Ref<TRZBasicPin> {
    if (AClass == TNamedRealSinkPin::ClassInfo()) return Ref<TRZBasicPin>(TNamedRealSinkPin::Create(owner.get(), lock, owner->Event()));
    if (AClass == TNamedMultiSinkPin::ClassInfo()) return Ref<TRZBasicPin>(TNamedMultiSinkPin::Create(owner.get(), lock, owner->Event()));
    if (AClass == TWYRZBinaryMultiSinkPin::ClassInfo())
      return Ref<TRZBasicPin>(TWYRZBinaryMultiSinkPin::Create(owner.get(), lock, owner->Event()));
    return Ref<TRZBasicPin>(TWYRZRealSinkPin::Create(owner.get(), lock, owner->Event()));
  };
  // Source selects the factory and thus the direction of the pin. Name is what the pin is given,
  // and Short is what it must derive from that name and its class.
  struct TCase {
    bool Source;
    TClass Class;
    const char* Name;
    const char* Short;
  } cases[] = {
      // Named classes: the standard names take the class's name, "Raw" in front for the raw ones.
      {true, TNamedRealSourcePin::ClassInfo(), "OutputPin", "Real"},
      {true, TNamedRealSourcePin::ClassInfo(), "RawOutputPin", "RawReal"},
      {true, TNamedRealSourcePinChild::ClassInfo(), "RawOutputPin", "RawReal"},
      {false, TNamedRealSinkPin::ClassInfo(), "InputPin", "Samples"},
      {false, TNamedRealSinkPin::ClassInfo(), "RawInputPin", "RawSamples"},
      {false, TNamedMultiSinkPin::ClassInfo(), "InputPin", "Bytes"},
      {false, TNamedMultiSinkPin::ClassInfo(), "RawInputPin", "RawBytes"},
      // Any other name, or the other direction's names, keep the runtime's rule.
      {true, TNamedRealSourcePin::ClassInfo(), "SpectrumOutputPin", "SpectrumOutput"},
      {true, TNamedRealSourcePin::ClassInfo(), "InputPin", "Input"},
      {true, TNamedRealSourcePin::ClassInfo(), "outputpin", "outputpin"},
      {false, TNamedRealSinkPin::ClassInfo(), "OutputPin", "Output"},
      {false, TNamedMultiSinkPin::ClassInfo(), "ClockPin", "Clock"},
      // Classes without a name: the runtime's rule.
      {true, TWYRZRealSourcePin::ClassInfo(), "RawOutputPin", "RawOutput"},
      {false, TWYRZRealSinkPin::ClassInfo(), "InputPin", "Input"},
      {false, TWYRZBinaryMultiSinkPin::ClassInfo(), "RawInputPin", "RawInput"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(String(c.Class->ClassName()) + " " + c.Name);
    Ref<TRZBasicPin> pin = c.Source ? source(c.Class) : sink(c.Class);
    // Both factories fall back to a plain pin for classes they don't know. Checking the class
    // first stops the test before it judges the short name of the wrong pin.
    ASSERT_EQ(pin->ClassType(), c.Class);
    pin->SetName(c.Name);
    // With the class name "Real", "RawOutputPin" becomes "RawReal", while "SpectrumOutputPin" just
    // loses its "Pin" ending. The match is case-sensitive: "outputpin" is neither a standard name
    // nor shortened.
    EXPECT_EQ(pin->GetShortName(), c.Short);
  }
}

} // namespace wiretest
} // namespace Korvane
