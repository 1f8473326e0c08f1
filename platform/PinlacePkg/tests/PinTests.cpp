/*
 * Wires small sources, sinks and components together, sends operations through them and compares
 * what each handler logged with the exact sequence expected. A Notify on a source runs down to the
 * sinks joined to it, while a Notify on a sink runs up to its source's handler and on through the
 * function sources behind it; the bool that comes back is the receivers' answer. Stream names, the
 * A to B converter and the count of live converters are shared by the whole suite, so each test
 * has to part the wires it made. The later tests send on one thread while another joins, parts or
 * frees pins, and use atomic flags and counters to make the two overlap.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <thread>

#include "PinTestSupport.h"
#include "ReportTestSupport.h"

namespace Korvane {
namespace pintest {

// Two streams of our own, a converter between them and a pin class that
// declares its types by attributes.
KV_RZ_STREAM(ITestAStream, "{A0000000-0000-4000-8000-0000000000A1}")
KV_RZ_STREAM(ITestBStream, "{A0000000-0000-4000-8000-0000000000B2}")

std::atomic<int32_t> GLiveConverters{0};

// Turns a real into its text on the wire from stream A to stream B.
class TTestAToBConverter : public TRZBasicFormatConverter {
  KV_CLASS(TTestAToBConverter, TRZBasicFormatConverter)
public:
  // Constructor and destructor are the two writers of GLiveConverters, so a test can see whether
  // joining made a converter and parting freed it. A test that expects exactly 1 relies on earlier
  // tests having left none alive.
  TTestAToBConverter() { ++GLiveConverters; }
  ~TTestAToBConverter() override { --GLiveConverters; }

protected:
  // The text goes out as a new operation on the output pin, and the answer returned is the one
  // that second Notify got from beyond the converter. A supplied 1.5 ends up in the far sink's log
  // as "text 1.5".
  TRZNotifyResult DoDispatch(const TGUID& ADataType, const TOp& AOperation, TRZNotifyState AState) override {
    if (auto* v = RZOperationAs<TRZTypedSuppliedOperation<double>>(AOperation))
      return GetOutputPin()->Notify(TRZTypedSuppliedOperation<String>::Create(FloatToStr(v->Value)));
    // Operations that carry no real, such as a stop, go on through the base class, which is why a
    // sink behind the converter still logs "stop".
    return TRZBasicFormatConverter::DoDispatch(ADataType, AOperation, AState);
  }
};
// The attribute below has a direction: first the type taken, then the type given. Nothing is
// declared for B to A, and the case "no converter backwards" depends on that.
KV_CLASS_IMPL(TTestAToBConverter)
KV_PUBLISHED(TTestAToBConverter) { Published.Attr<RZConvertDataTypeAttribute>(ITestAStream::IID, ITestBStream::IID); }

// Declares real and clock by attributes. TTestDerivedPin builds on this pair to show how a
// descendant adds to inherited types and takes one away.
class TTestBasePin : public TRZDispatchSinkPin {
  KV_CLASS(TTestBasePin, TRZDispatchSinkPin)
public:
  using TRZDispatchSinkPin::TRZDispatchSinkPin;
};
KV_CLASS_IMPL(TTestBasePin)
KV_PUBLISHED(TTestBasePin) {
  Published.Attr<KVRZDataTypeAttribute>(IRZRealStream::IID).Attr<KVRZDataTypeAttribute>(IRZClockStream::IID);
}
// Adds integer and excludes the inherited clock. Populated, the pin lists integer first and real
// second: the class's own type comes ahead of the inherited one.
class TTestDerivedPin : public TTestBasePin {
  KV_CLASS(TTestDerivedPin, TTestBasePin)
public:
  using TTestBasePin::TTestBasePin;
};
KV_CLASS_IMPL(TTestDerivedPin)
KV_PUBLISHED(TTestDerivedPin) {
  Published.Attr<KVRZDataTypeAttribute>(IRZIntegerStream::IID).Attr<RZExcludeStreamType>(IRZClockStream::IID);
}

// A small component: one input, one output; what arrives is logged and, when
// forwarding, passed on downstream. Pump requests are claimed with its priority.
class TTestComp : public TLockComponent {
  KV_CLASS(TTestComp, TLockComponent)
public:
  // Both pins share this component's lock, so arrivals from either side are guarded together. The
  // handlers capture this, so the pins must not deliver once the component is gone. A negative
  // APumpPriority means it never claims a pump, while 0 already does.
  explicit TTestComp(TComponent* AOwner = nullptr, bool AForward = true, int32_t APumpPriority = -1)
      : TLockComponent(AOwner), FForward(AForward), FPumpPriority(APumpPriority) {
    Input = TRZDispatchSinkPin::Create(this, Lock(), Handler([this](TRZBasicPin*, const TOp& AOp, TRZNotifyState) {
                                         return Arrived(AOp);
                                       }));
    Input->AddType(IRZRealStream::IID);
    Input->SetName("InputPin");
    // The output's handler sees what comes back from downstream. It writes to Upstream rather than
    // Log, so a test can check the two directions apart.
    Output = TRZDispatchSourcePin::Create(this, Lock(), Handler([this](TRZBasicPin*, const TOp& AOp, TRZNotifyState) {
                                            Upstream.push_back(Describe(AOp));
                                            return true;
                                          }));
    Output->AddType(IRZRealStream::IID);
    Output->SetName("OutputPin");
    // Tells the output that it is derived from the input, so a request coming up through the
    // output goes on to whatever feeds the input. Without this link an upstream request would end
    // at this component.
    Output->AddFunctionSource(Input.Get());
  }
  // Logs first and forwards afterwards, so in a chain the upstream component has its entry before
  // the downstream one. An ordinary operation is answered with true whatever the output answered.
  bool Arrived(const TOp& AOp) {
    Log.push_back(Describe(AOp));
    // A pump request is passed on even when FForward is false, and here the answer from downstream
    // is returned, unlike for other operations.
    if (auto* pump = RZOperationAs<TRZPumpRequestOperation>(AOp)) {
      // Claiming before passing on lets a component nearer the head put its priority in first, so
      // one further down with an equal priority comes too late.
      if (FPumpPriority >= 0) pump->Claim(this, FPumpPriority);
      bool r = Output->Notify(AOp);
      // Read after Notify has returned, when everything downstream has had its chance to claim.
      // Read before the call, it would show a component upstream of the winner the wrong master.
      SeenMaster = pump->MasterPump;
      return r;
    }
    if (FForward) Output->Notify(AOp);
    return true;
  }
  Ref<TRZBasicPin> Input;
  Ref<TRZDispatchSourcePin> Output;
  std::vector<String> Log;
  std::vector<String> Upstream;
  // Null until a pump request has come back from downstream. It is a plain pointer that owns
  // nothing and is used for comparison.
  TObject* SeenMaster = nullptr;

private:
  bool FForward;
  int32_t FPumpPriority;
};
KV_CLASS_IMPL(TTestComp)

using TOwnedComp = std::unique_ptr<TTestComp, TFree>;
// The component gets no owner, so the unique_ptr is what frees it, through TFree. The default
// priority of -1 keeps it out of pump claims.
TOwnedComp MakeComp(bool AForward = true, int32_t APumpPriority = -1) {
  return TOwnedComp(TTestComp::Create(nullptr, AForward, APumpPriority));
}

// Supplies pins without owner or lock, so a test that uses them sees the wiring rules without any
// locking of its own. The registrations are made once for the suite and are not undone between
// tests.
struct PinTest : ::testing::Test {
  static void SetUpTestSuite() {
    // The names given here are looked up again by the test on attributes and handlers, and the
    // converter registered next is what allows an A source to join a B sink.
    RZRegisterStreams({{ITestAStream::IID, "Test A"}, {ITestBStream::IID, "Test B"}});
    RZRegisterTypeConverter(TTestAToBConverter::ClassInfo());
  }
  // The source has no handler. A test that wants to see requests from downstream has to set one
  // with SetHandler or create the pin itself.
  Ref<TRZDispatchSourcePin> MakeSource(const TGUID& AType) {
    Ref<TRZDispatchSourcePin> p = TRZDispatchSourcePin::Create(nullptr, nullptr);
    p->AddType(AType);
    return p;
  }
  // The handler keeps the ALog pointer, not a copy of the vector, so the vector has to live as
  // long as the sink can be delivered to. With a null ALog the sink still answers true and simply
  // notes nothing.
  Ref<TRZBasicPin> MakeSink(std::initializer_list<TGUID> ATypes, std::vector<String>* ALog = nullptr) {
    Ref<TRZBasicPin> p = TRZDispatchSinkPin::Create(nullptr, nullptr, Handler([ALog](TRZBasicPin*, const TOp& AOp,
                                                                                      TRZNotifyState) {
                                                      if (ALog) ALog->push_back(Describe(AOp));
                                                      return true;
                                                    }));
    for (const TGUID& g : ATypes) p->AddType(g);
    return p;
  }
};

// An operation counts as its own class and as any class it descends from, but not as a sibling or
// a descendant. The relation has one direction: a supplied value is also a clock operation,
// whereas a clock operation is no supplied value, and an end-stop does not pass for a stop.
TEST_F(PinTest, OperationsMatchTheirClassAndItsBases) {
  struct Case {
    TOp Op;
    TClass Asked;
    bool Expected;
  };
  const Case cases[] = {
      {TRZTypedSuppliedOperation<double>::Create(1.0), TRZSuppliedOperation::ClassInfo(), true},
      {TRZTypedSuppliedOperation<double>::Create(1.0), TRZClockOperation::ClassInfo(), true},
      {TRZTypedSuppliedOperation<double>::Create(1.0), TRZTypedSuppliedOperation<int32_t>::ClassInfo(), false},
      {TRZTypedSuppliedRangeOperation<double>::Create(1.0, 0.0, 2.0), TRZTypedSuppliedOperation<double>::ClassInfo(),
       true},
      {TRZStartRateOperation::Create(8000.0), TRZStartOperation::ClassInfo(), true},
      {TRZStartOperation::Create(), TRZStartRateOperation::ClassInfo(), false},
      {TRZEndStopOperation::Create(), TRZStopOperation::ClassInfo(), false},
      {TRZGetTypeNamedPortOperation::Create(), TRZGetNamedPortOperation::ClassInfo(), true},
      {TRZClockOperation::Create(3), TRZSuppliedOperation::ClassInfo(), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Op->IsType(c.Asked), c.Expected) << c.Op->GetInstance()->ClassName() << " as "
                                                 << c.Asked->ClassName();
  // The second argument is the count of values carried. Left out it is 1, as the next check but
  // one shows.
  Ref<TRZTypedSuppliedOperation<double>> held = TRZTypedSuppliedOperation<double>::Create(2.5, 4);
  EXPECT_EQ(held->Count, 4);
  EXPECT_EQ(Ref<TRZTypedSuppliedOperation<double>>(TRZTypedSuppliedOperation<double>::Create(2.5))->Count, 1);
  // Declarators in one declaration are initialised from left to right, so a exists before b and
  // must have the lower ID. IDs therefore grow with each operation made.
  Ref<TRZMasterPumpOperation> a = TRZMasterPumpOperation::Create(nullptr), b = TRZMasterPumpOperation::Create(nullptr);
  EXPECT_LT(a->OperationID, b->OperationID);
}

// Follows one wire through its whole life: refused while nobody is joined, then start, values and
// stop in sending order, and finally parted from the sink's end.
TEST_F(PinTest, SourceToSinkExchangesStartValuesAndStopInOrder) {
  std::vector<String> log;
  auto src = MakeSource(IRZRealStream::IID);
  auto snk = MakeSink({IRZRealStream::IID}, &log);
  EXPECT_FALSE(src->Notify(TRZStartOperation::Create())) << "nobody joined answers false";
  ASSERT_TRUE(src->Connect(snk.Get()));
  EXPECT_TRUE(src->IsConnectedTo(snk.Get()));
  EXPECT_TRUE(snk->IsConnectedTo(src.Get()));
  // The connection's ID is the type both ends agreed on, here the one stream they share. After
  // parting it is RZNULLID, as the last check shows.
  EXPECT_EQ(src->GetConnectionID(snk.Get()), IRZRealStream::IID);
  // A start with a rate is logged as a plain "start", so the 100 does not show in the expected
  // log.
  EXPECT_TRUE(src->Notify(TRZStartRateOperation::Create(100.0)));
  for (double v : {1.0, 2.0, 3.0}) src->Notify(TRZTypedSuppliedOperation<double>::Create(v));
  // The source keeps the start operation while the stream runs, and the stop has to clear it
  // again.
  EXPECT_NE(src->GetStartOperation(), nullptr);
  src->Stop();
  EXPECT_EQ(src->GetStartOperation(), nullptr) << "a stop ends the kept start";
  EXPECT_EQ(log, (std::vector<String>{"start", "value 1", "value 2", "value 3", "stop"}));
  // Parting is asked of the sink, yet the source must know of it too: both ends are updated by one
  // call.
  EXPECT_TRUE(snk->DisconnectFrom(src.Get()));
  EXPECT_FALSE(src->IsConnected());
  EXPECT_EQ(src->GetConnectionID(snk.Get()), RZNULLID);
}

// A source with three sinks whose second raises: the third still gets the
// value and the stop (a raise ended the walk, so the sinks after it lost the
// block and never stopped), and the failure still reaches the sender, once;
// a second sink that raises too goes to the exception hook.
TEST_F(PinTest, AReceiverThatRaisesKeepsTheOperationFromNoReceiverAfterIt) {
  // Collects what is handed to the exception hook, so the test can tell a failure that was
  // reported there from one that was thrown to the sender.
  TReportScope reports;
  std::vector<String> first, third;
  int raising = 0;
  auto src = MakeSource(IRZRealStream::IID);
  auto a = MakeSink({IRZRealStream::IID}, &first);
  Ref<TRZBasicPin> b = TRZDispatchSinkPin::Create(nullptr, nullptr, Handler([&](TRZBasicPin*, const TOp&, TRZNotifyState) -> bool {
                                        // Counted before the throw, so each arrival shows up
                                        // although none is handled to its end. One value and one
                                        // stop make the 2 expected below; the later send of 2.0 is
                                        // not yet in that number.
                                        ++raising;
                                        throw Exception("The second failed");
                                      }));
  b->AddType(IRZRealStream::IID);
  auto c = MakeSink({IRZRealStream::IID}, &third);
  ASSERT_TRUE(src->Connect(a.Get()));
  ASSERT_TRUE(src->Connect(b.Get()));
  ASSERT_TRUE(src->Connect(c.Get()));
  try {
    src->Notify(TRZTypedSuppliedOperation<double>::Create(1.0));
    FAIL() << "the failure reaches the sender";
  } catch (const Exception& e) {
    EXPECT_EQ(String(e.Message()), "The second failed");
  }
  // A stop is walked over the sinks in the same way as a value, so it raises to the caller as
  // well, after the third sink has had it.
  EXPECT_THROW(src->Stop(), Exception);
  EXPECT_EQ(first, (std::vector<String>{"value 1", "stop"}));
  EXPECT_EQ(third, (std::vector<String>{"value 1", "stop"})) << "the sink after the raising one";
  EXPECT_EQ(raising, 2);
  // With a single failing receiver the exception goes to the sender alone, so the hook must have
  // stayed empty up to here.
  EXPECT_TRUE(reports.Messages().empty());
  Ref<TRZBasicPin> d = TRZDispatchSinkPin::Create(nullptr, nullptr, Handler([](TRZBasicPin*, const TOp&, TRZNotifyState) -> bool {
                                        throw Exception("The fourth failed");
                                      }));
  d->AddType(IRZRealStream::IID);
  ASSERT_TRUE(src->Connect(d.Get()));
  // Two sinks now raise in one walk, but a call can throw just one exception. The later failure,
  // "The fourth failed", goes to the hook instead of being lost.
  EXPECT_THROW(src->Notify(TRZTypedSuppliedOperation<double>::Create(2.0)), Exception);
  EXPECT_EQ(reports.Messages(), std::vector<std::string>{"The fourth failed"});
  EXPECT_EQ(third.back(), "value 2");
}

// Components that pass start and stop on, wired back to themselves (one whose
// output feeds its own input, two feeding each other): each pin passes a
// start or stop once, so the walk ends where it comes round.
TEST_F(PinTest, StartAndStopPassEachPinOncePerWalkRoundALoop) {
  for (int ring : {1, 2}) {
    SCOPED_TRACE(ring);
    TOwnedComp a = MakeComp(), b = MakeComp();
    // With ring 1 the output of a feeds its own input, and b is made but stays unwired. With ring
    // 2 the path is a, b and back to a.
    TTestComp* next = ring == 1 ? a.get() : b.get();
    ASSERT_TRUE(a->Output->Connect(next->Input.Get()));
    if (ring == 2) {
      ASSERT_TRUE(b->Output->Connect(a->Input.Get()));
    }
    // In the ring of two the start leaves a's output, is logged by b, comes back to a's input, is
    // logged there and is forwarded once more to a's output. That pin has already passed it, so
    // the walk ends there instead of recursing without limit.
    EXPECT_TRUE(a->Output->Notify(TRZStartOperation::Create()));
    a->Output->Stop();
    EXPECT_EQ(a->Log, (std::vector<String>{"start", "stop"}));
    if (ring == 2) {
      EXPECT_EQ(b->Log, (std::vector<String>{"start", "stop"}));
    }
    // The next walk passes every pin again.
    a->Output->Stop();
    // The log holds start, stop and now a second stop, which makes 3. The mark that ends a walk
    // must be cleared when the walk is over, or this stop would not have got through.
    EXPECT_EQ(a->Log.size(), 3u);
  }
}

TEST_F(PinTest, ConnectionsKeepOrderAndSinksTakeOneSource) {
  // The last argument limits the source to two connections. Create's result is used here as a
  // plain pointer, and hold takes the reference that keeps the pin alive for the test.
  auto src = TRZDispatchSourcePin::Create(nullptr, nullptr, nullptr, 2);
  Ref<TRZDispatchSourcePin> hold(src);
  src->AddType(IRZRealStream::IID);
  auto a = MakeSink({IRZRealStream::IID}), b = MakeSink({IRZRealStream::IID}), c = MakeSink({IRZRealStream::IID});
  // b joins before a, so b has index 0 and a index 1. The order is that of joining, and it makes
  // no difference that a's join is asked from the sink's end.
  ASSERT_TRUE(src->Connect(b.Get()));
  ASSERT_TRUE(a->Connect(src));
  EXPECT_FALSE(src->Connect(a.Get())) << "already joined";
  EXPECT_FALSE(src->CanConnectTo(c.Get())) << "the source takes two";
  EXPECT_FALSE(src->Connect(c.Get()));
  ASSERT_EQ(src->GetConnectedCount(), 2);
  EXPECT_EQ(src->GetConnectedPin(0), b.Get());
  EXPECT_EQ(src->GetConnectedPin(1), a.Get());
  EXPECT_EQ(src->GetConnectedType(1), IRZRealStream::IID);
  // Two wires have the indices 0 and 1, so 2 is the first one out of range.
  EXPECT_THROW(src->GetConnectedPin(2), EArgumentOutOfRangeException);

  auto other = MakeSource(IRZRealStream::IID);
  // A sink holds one source at a time. Joining a new one is no error but parts the old wire first,
  // so src is left with b alone.
  ASSERT_TRUE(other->Connect(a.Get())) << "a sink leaves its source for the new one";
  EXPECT_FALSE(src->IsConnectedTo(a.Get()));
  EXPECT_EQ(a->GetConnectedCount(), 1);
  EXPECT_EQ(a->GetConnectedPin(0), other.Get());
  EXPECT_FALSE(a->Connect(b.Get())) << "two sinks do not join";
  // Called without a pin, Disconnect parts whatever is still joined, and b must see it from its
  // own end.
  src->Disconnect();
  EXPECT_FALSE(b->IsConnected());
}

// Each case builds a fresh pair of pins, so no wire or type carries over. Type is what the source
// reports for the wire, and RZNULLID goes with a join that is refused.
TEST_F(PinTest, ConnectionTypeFollowsTheRules) {
  const TGUID U = IRZWYUniversalStream::IID;
  struct Case {
    const char* Name;
    std::vector<TGUID> Source, Sink;
    bool Joins;
    TGUID Type;
  };
  // In the first case the source lists integer, real and the sink real, integer; the wire becomes
  // integer because the source's order decides. In the second both ends have the universal type,
  // but that does not count as shared, so the pair is refused. In the third the sink has nothing
  // but universal, and the wire takes that type although the source also offers real.
  const Case cases[] = {
      {"first shared type in source order", {IRZIntegerStream::IID, IRZRealStream::IID},
       {IRZRealStream::IID, IRZIntegerStream::IID}, true, IRZIntegerStream::IID},
      {"universal is not a shared type", {IRZRealStream::IID, U}, {IRZRealComplexStream::IID, U}, false, RZNULLID},
      {"universal sink takes a typed source", {IRZRealStream::IID, U}, {U}, true, U},
      {"unrelated types", {IRZIntegerStream::IID}, {IRZStringStream::IID}, false, RZNULLID},
      {"a converter bridges registered types", {ITestAStream::IID}, {ITestBStream::IID}, true, ITestAStream::IID},
      {"no converter backwards", {ITestBStream::IID}, {ITestAStream::IID}, false, RZNULLID},
  };
  for (const Case& c : cases) {
    Ref<TRZDispatchSourcePin> src = TRZDispatchSourcePin::Create(nullptr, nullptr);
    for (const TGUID& g : c.Source) src->AddType(g);
    Ref<TRZBasicPin> snk = TRZDispatchSinkPin::Create(nullptr, nullptr);
    for (const TGUID& g : c.Sink) snk->AddType(g);
    EXPECT_EQ(src->CanConnectTo(snk.Get()), c.Joins) << c.Name;
    // The join is asked from the sink, while the question before it was put to the source. Both
    // must agree, and a converter is still looked up in the direction from source to sink.
    EXPECT_EQ(snk->Connect(src.Get()), c.Joins) << c.Name;
    EXPECT_EQ(src->IsConnectedTo(snk.Get()), c.Joins) << c.Name;
    // Where a converter is used, the source's end reports its own type, stream A, not the type
    // that reaches the sink.
    EXPECT_EQ(src->GetConnectionID(snk.Get()), c.Type) << c.Name;
  }
}

TEST_F(PinTest, ConverterSitsOnTheWireAndGoesWithIt) {
  std::vector<String> log;
  auto src = MakeSource(ITestAStream::IID);
  auto snk = MakeSink({ITestBStream::IID}, &log);
  // The second argument rules converters out. The two pins share no type, so nothing else could
  // join them.
  EXPECT_FALSE(src->CanConnectTo(snk.Get(), false)) << "not without converters";
  ASSERT_TRUE(src->Connect(snk.Get()));
  EXPECT_EQ(GLiveConverters.load(), 1);
  EXPECT_TRUE(src->IsConnectedByConverterTo(snk.Get()));
  EXPECT_TRUE(snk->IsConnectedTo(src.Get()));
  EXPECT_EQ(src->GetConnectedPin(0), snk.Get()) << "the far end, not the converter's pin";
  // Each end reports the type on its own side of the converter: the source said A in the table of
  // rules, and the sink says B here.
  EXPECT_EQ(snk->GetConnectionID(src.Get()), ITestBStream::IID);
  TRZFormatConverter* conv = src->GetConverter(snk.Get());
  ASSERT_NE(conv, nullptr);
  EXPECT_EQ(conv->GetInputType(), ITestAStream::IID);
  EXPECT_EQ(conv->GetOutputType(), ITestBStream::IID);
  EXPECT_EQ(RZGetConverter(ITestAStream::IID, ITestBStream::IID), TTestAToBConverter::ClassInfo());

  // The real enters as stream A and leaves as text on B, and the true answer has come back through
  // the converter. The stop after it crosses unchanged.
  EXPECT_TRUE(src->Notify(TRZTypedSuppliedOperation<double>::Create(1.5)));
  src->Stop();
  EXPECT_EQ(log, (std::vector<String>{"text 1.5", "stop"}));

  ASSERT_TRUE(snk->DisconnectFrom(src.Get()));
  EXPECT_EQ(GLiveConverters.load(), 0);
  EXPECT_FALSE(src->IsConnected());
  EXPECT_FALSE(snk->IsConnected());

  // Joining again makes a new converter, so the count goes from 0 back to 1 and the free below has
  // a wire to part.
  ASSERT_TRUE(src->Connect(snk.Get()));
  EXPECT_EQ(GLiveConverters.load(), 1);
  src = nullptr; // freeing a pin parts its wires and frees their converters
  EXPECT_EQ(GLiveConverters.load(), 0);
  EXPECT_FALSE(snk->IsConnected());
}

// SetValue compares with the value held and answers false when it is the same, while Send passes
// the value on regardless. The calls 1, 1, 2 and a sent 2 therefore arrive as 1, 2, 2.
TEST_F(PinTest, TypedSourceSendsOnlyChangesWithSetValueAndAlwaysWithSend) {
  std::vector<double> seen;
  Ref<TRZRealSourcePin> src = TRZRealSourcePin::Create(nullptr);
  Ref<TRZRealSinkPin> snk =
      TRZRealSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const double& v, bool) { seen.push_back(v); });
  ASSERT_TRUE(src->Connect(snk.Get()));
  EXPECT_TRUE(src->SetValue(1.0));
  EXPECT_FALSE(src->SetValue(1.0)) << "no change, nothing sent";
  EXPECT_TRUE(src->SetValue(2.0));
  EXPECT_TRUE(src->Send(2.0));
  EXPECT_EQ(seen, (std::vector<double>{1.0, 2.0, 2.0}));
  EXPECT_EQ(src->GetValue(), 2.0);
  EXPECT_EQ(snk->GetValue(), 2.0);

  Ref<TRZStringStatePin> state = TRZStringStatePin::Create(nullptr);
  int32_t sends = 0;
  Ref<TRZStringSinkPin> text = TRZStringSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const String&, bool) {
    ++sends;
  });
  ASSERT_TRUE(state->Connect(text.Get()));
  state->SetValue("a");
  state->SetValue("a");
  state->Send("a");
  // Three calls give two sends: the first SetValue and the Send. The repeated SetValue of "a" is
  // dropped, so state pins follow the same rule as source pins.
  EXPECT_EQ(sends, 2);
}

TEST_F(PinTest, StatePinReplaysItsValueToANewlyJoinedSink) {
  std::vector<std::pair<int32_t, bool>> seen;
  // The last argument is true when the value is a replay caused by joining and false for an
  // ordinary send, so a receiver can tell the two apart.
  auto record = [&](TRZBasicPin*, const int32_t& v, bool onConnect) { seen.emplace_back(v, onConnect); };
  Ref<TRZIntegerStatePin> state = TRZIntegerStatePin::Create(nullptr);
  Ref<TRZIntegerSinkPin> early = TRZIntegerSinkPin::Create(nullptr, nullptr, record);
  ASSERT_TRUE(state->Connect(early.Get()));
  EXPECT_TRUE(seen.empty()) << "no value yet, nothing replayed";
  state->SetValue(7);
  // The join is asked from the sink's end and still causes the replay. The value goes to the new
  // sink alone: early has its 7 from the send, late has its 7 from joining, and the list holds two
  // entries.
  Ref<TRZIntegerSinkPin> late = TRZIntegerSinkPin::Create(nullptr, nullptr, record);
  ASSERT_TRUE(late->Connect(state.Get()));
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, bool>>{{7, false}, {7, true}}));
  EXPECT_EQ(late->GetValue(), 7);

  // Between two state pins the value moves both ways: joining gives peer the 7, and setting 9 on
  // peer changes state.
  Ref<TRZIntegerStatePin> peer = TRZIntegerStatePin::Create(nullptr);
  ASSERT_TRUE(state->Connect(peer.Get()));
  EXPECT_EQ(peer->GetValue(), 7) << "state pins share their value";
  peer->SetValue(9);
  EXPECT_EQ(state->GetValue(), 9);
}

TEST_F(PinTest, RangedAndClockPins) {
  std::vector<String> log;
  Ref<TRZRealRangedSourcePin> ranged = TRZRealRangedSourcePin::Create(nullptr);
  Ref<TRZRealAndRangedSinkPin> rsink = TRZRealAndRangedSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, double v, double lo, double hi, bool valid, bool) {
        log.push_back(Format("%g %g %g %s", {v, lo, hi, String(valid ? "ranged" : "plain")}));
      });
  ASSERT_TRUE(ranged->Connect(rsink.Get()));
  ranged->SubmitValueRange(5, 0, 10);
  ranged->SetValue(6);
  // A value sent without a range still arrives with the limits 0 and 10 seen last, but with the
  // flag false. A handler must look at that flag before it relies on the limits.
  EXPECT_EQ(log, (std::vector<String>{"5 0 10 ranged", "6 0 10 plain"}));
  EXPECT_FALSE(rsink->GetRangePopulated());

  int64_t position = 0;
  double stop = 0;
  Ref<TRZInt64TimeRangedStatePin> a = TRZInt64TimeRangedStatePin::Create(nullptr);
  Ref<TRZInt64TimeRangedStatePin> b = TRZInt64TimeRangedStatePin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, int64_t v, int64_t, int64_t hi, double, double tmax, bool, bool) {
        // Adding value and upper limit lets one number check both: 40 + 100 gives 140.
        position = v + hi;
        stop = tmax;
      });
  ASSERT_TRUE(a->Connect(b.Get()));
  a->SubmitValueRange(40, 0, 100, 0, 2.5);
  EXPECT_EQ(position, 140);
  EXPECT_EQ(stop, 2.5);
  EXPECT_EQ(b->GetMax(), 100);

  int32_t ticks = 0;
  std::vector<String> other;
  Ref<TRZClockSourcePin> c1 = TRZClockSourcePin::Create(nullptr), c2 = TRZClockSourcePin::Create(nullptr);
  // This sink takes two sources at once, unlike the ordinary sink, which leaves one source for the
  // next. Clocks go to the first callback and what is not a clock to the second.
  Ref<TRZClockMultiSinkPin> clockIn = TRZClockMultiSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*) { ++ticks; },
      Handler([&](TRZBasicPin*, const TOp& op, TRZNotifyState) {
        other.push_back(Describe(op));
        return true;
      }));
  ASSERT_TRUE(c1->Connect(clockIn.Get()));
  ASSERT_TRUE(c2->Connect(clockIn.Get()));
  EXPECT_EQ(clockIn->GetSourceCount(), 2);
  c1->Clock();
  // The 4 is carried inside a single operation and causes one callback, so ticks ends at 2 and not
  // at 5.
  c2->Clock(4);
  c1->Stop();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(other, std::vector<String>{"stop"});
}

TEST_F(PinTest, TypesComeFromAttributesAndHandlersChooseTheDelivery) {
  // The handler and image getter below capture this test's locals: gone when it ends.
  struct TUndo {
    // Being in a destructor, this also runs when a failed ASSERT leaves the test body early.
    // Otherwise later tests could call handlers whose captured locals no longer exist.
    ~TUndo() {
      RZRegisterDefaultHandler(ITestBStream::IID, nullptr);
      RZRegisterPinImageGetter("Test A", nullptr);
    }
  } undo;
  Ref<TTestDerivedPin> pin = TTestDerivedPin::Create(nullptr, nullptr);
  pin->PopulateTypes();
  // Three types are declared along the two classes, integer, real and clock, and the exclusion of
  // clock leaves two.
  ASSERT_EQ(pin->GetDataTypesCount(), 2);
  EXPECT_EQ(pin->GetDataType(0), IRZIntegerStream::IID);
  EXPECT_EQ(pin->GetDataType(1), IRZRealStream::IID);
  EXPECT_TRUE(RZSupportsStream(pin.Get(), IRZRealStream::IID));
  EXPECT_FALSE(RZSupportsStream(pin.Get(), IRZClockStream::IID)) << "excluded by the derived class";
  EXPECT_TRUE(pin->CanConnectByType(IRZIntegerStream::IID));
  EXPECT_FALSE(pin->CanConnectByType(IRZStringStream::IID));

  EXPECT_EQ(RZGetStreamTypeFromID(ITestAStream::IID), "Test A");
  // The first name registered for an ID stays, so code that registers a stream twice cannot rename
  // it for others.
  RZRegisterStream(ITestAStream::IID, "Other");
  EXPECT_EQ(RZGetStreamTypeFromID(ITestAStream::IID), "Test A") << "registering again is harmless";
  EXPECT_TRUE(RZGetStreamIsCoreInterface(ITestBStream::IID));
  const TGUID unknown{"{A0000000-0000-4000-8000-0000000000C3}"};
  EXPECT_FALSE(RZGetStreamIsCoreInterface(unknown));
  EXPECT_EQ(RZGetStreamTypeFromID(unknown), "");
  EXPECT_EQ(RZGetStreamTypeFromID(IRZRealStream::IID), "Real") << "the runtime's own value streams";
  EXPECT_TRUE(RZGetStreamIsCoreInterface(IRZClockStream::IID));

  // One extension per stream (a later one replaces it); images by stream name through the getter.
  // Extensions cannot be withdrawn: a stream of its own per run starts without one.
  const TGUID extended = CreateGUID();
  EXPECT_EQ(RZGetStreamExtentionFromID(extended), nullptr);
  auto* ext = TRZStreamInfoExtention::Create();
  RZRegisterStreamExtention(extended, ext);
  EXPECT_EQ(RZGetStreamExtentionFromID(extended), ext);
  // The replacement is made before the call can let go of the first one, so both have existed at
  // once and a different address shows that the change took place.
  RZRegisterStreamExtention(extended, TRZStreamInfoExtention::Create());
  EXPECT_NE(RZGetStreamExtentionFromID(extended), ext);
  String asked;
  RZRegisterPinImageGetter("Test A", [&](const String& AName) -> Ref<IRZPinImage> {
    asked = AName;
    return nullptr;
  });
  // The getter was registered as "Test A" and is found as "test a", so the lookup ignores case.
  // The getter receives the name as it was asked for, not as registered.
  EXPECT_EQ(RZGetPinImage("test a"), nullptr);
  EXPECT_EQ(asked, "test a");

  // The default handler of a stream serves sources without one; the source's own wins.
  std::vector<String> log;
  RZRegisterDefaultHandler(ITestBStream::IID, [&](TRZBasicPin*, TRZBasicPin*, IRZDataStream* AHandler,
                                                  const TGUID& AType, const TOp& AOp, TRZNotifyState AState) {
    log.push_back("default");
    // A handler of this kind stands in for the delivery itself, so it has to pass the operation to
    // AHandler. Without this call the sink would receive nothing.
    return AHandler->DispatchData(nullptr, AType, AOp, AState);
  });
  std::vector<String> got;
  auto plain = MakeSource(ITestBStream::IID);
  auto sink1 = MakeSink({ITestBStream::IID}, &got);
  ASSERT_TRUE(plain->Connect(sink1.Get()));
  Ref<TRZDispatchSourcePin> own = TRZDispatchSourcePin::Create(nullptr, nullptr);
  // This handler returns false and does not dispatch. That is why own's Notify answers false and
  // why got ends up with one "start", the one sent through plain.
  own->AddType(ITestBStream::IID, [&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const TOp&,
                                      TRZNotifyState) {
    log.push_back("own");
    return false;
  });
  auto sink2 = MakeSink({ITestBStream::IID}, &got);
  ASSERT_TRUE(own->Connect(sink2.Get()));
  EXPECT_TRUE(plain->Notify(TRZStartOperation::Create()));
  EXPECT_FALSE(own->Notify(TRZStartOperation::Create())) << "the source's own handler answers";
  EXPECT_EQ(log, (std::vector<String>{"default", "own"}));
  EXPECT_EQ(got, std::vector<String>{"start"});
}

TEST_F(PinTest, UpstreamReachesTheSourceOwnerAndItsFunctionSources) {
  TOwnedComp first = MakeComp(), second = MakeComp();
  auto head = MakeSource(IRZRealStream::IID);
  std::vector<String> headLog;
  head->SetHandler(Handler([&](TRZBasicPin*, const TOp& op, TRZNotifyState) {
    headLog.push_back(Describe(op));
    return true;
  }));
  ASSERT_TRUE(head->Connect(first->Input.Get()));
  ASSERT_TRUE(first->Output->Connect(second->Input.Get()));
  // The query starts at second's input and reaches first's output, whose handler logs it. From
  // there the function source leads to first's input and so to head.
  EXPECT_TRUE(second->Input->Notify(TRZQueryStreamOperation::Create()));
  EXPECT_EQ(first->Upstream, std::vector<String>{"TRZQueryStreamOperation"});
  EXPECT_EQ(headLog, std::vector<String>{"TRZQueryStreamOperation"}) << "passed on through the function source";
  // From here on a walk that arrives through first's output stops after first itself. Its own
  // Upstream therefore grows to 2 while head's log stays at 1.
  first->Input->SetIgnoreUpstream(true);
  second->Input->Notify(TRZQueryStreamOperation::Create());
  EXPECT_EQ(first->Upstream.size(), 2u);
  EXPECT_EQ(headLog.size(), 1u) << "the walk passes an input that ignores upstream by";
  EXPECT_TRUE(first->Input->Notify(TRZQueryStreamOperation::Create()));
  EXPECT_EQ(headLog.size(), 2u) << "the owner's own send through that input goes up all the same";
  // The lock is closed on this thread and the send made on another, which is the one that must be
  // refused. The answer is false and no exception reaches the sender.
  first->Lock()->GetAccess()->Close();
  std::thread([&] {
    EXPECT_FALSE(head->Notify(TRZStartOperation::Create())) << "a closed owner lock refuses the delivery";
  }).join();
}

// An output derived from many inputs (more than are copied on the stack for
// the walk) asks each upstream once, in order, passing by those that ignore it.
TEST_F(PinTest, UpstreamReachesEveryFunctionSourceHoweverMany) {
  // Together with the component's own input the walk meets 3, 8, 9 and 12 function sources, so it
  // is tried with both few and many.
  for (const int extra : {2, 7, 8, 11}) {
    SCOPED_TRACE(extra);
    TOwnedComp mixer = MakeComp();
    std::vector<Ref<TRZDispatchSourcePin>> heads;
    std::vector<Ref<TRZBasicPin>> inputs;
    std::vector<int> asked;
    // Each head is kept in heads as well as returned, so it outlives the statement that joins it.
    // AIndex is captured by value because the parameter is gone when the handler runs.
    auto head = [&](int AIndex) {
      Ref<TRZDispatchSourcePin> h = MakeSource(IRZRealStream::IID);
      h->SetHandler(Handler([&asked, AIndex](TRZBasicPin*, const TOp&, TRZNotifyState) {
        asked.push_back(AIndex);
        return true;
      }));
      heads.push_back(h);
      return h;
    };
    ASSERT_TRUE(head(0)->Connect(mixer->Input.Get()));
    for (int i = 1; i <= extra; ++i) {
      inputs.push_back(MakeSink({IRZRealStream::IID}));
      ASSERT_TRUE(head(i)->Connect(inputs.back().Get()));
      // The component's constructor has already added its own input, so that one is asked first,
      // as 0, and these follow in the order they are added.
      mixer->Output->AddFunctionSource(inputs.back().Get());
    }
    auto sink = MakeSink({IRZRealStream::IID});
    ASSERT_TRUE(mixer->Output->Connect(sink.Get()));
    EXPECT_TRUE(sink->Notify(TRZQueryStreamOperation::Create()));
    std::vector<int> all(size_t(extra) + 1);
    // For extra 2 the list is 0, 1, 2. Comparing whole lists catches a source that is skipped,
    // asked twice or asked out of turn.
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(asked, all);
    EXPECT_EQ(mixer->Upstream.size(), 1u) << "the owner first, once";
    asked.clear();
    // The last input is the one told to ignore, so the expected order is the same list without its
    // last number.
    inputs.back()->SetIgnoreUpstream(true);
    sink->Notify(TRZQueryStreamOperation::Create());
    all.pop_back();
    EXPECT_EQ(asked, all) << "an input that ignores upstream is passed by";
  }
}

TEST_F(PinTest, ArrivalsRunUnderTheLockThatGuardsThem) {
  Ref<IChangeNotifyLock> sinkLock(TChangeNotifyLock::Create()), ownerLock(TChangeNotifyLock::Create()),
      inputLock(TChangeNotifyLock::Create());
  std::vector<String> log;
  // Each arrival notes which of the three locks its thread holds meanwhile.
  auto note = [&](const char* AWho) {
    // The locks are captured by reference and asked at the moment of arrival, so each entry names
    // every one of the three that the delivering thread holds then, and a lock held needlessly
    // would show as an extra word.
    return Handler([&log, &sinkLock, &ownerLock, &inputLock, AWho](TRZBasicPin*, const TOp&, TRZNotifyState) {
      String entry = AWho;
      if (sinkLock->GetAccess()->HeldByCurrentThread()) entry += " sink";
      if (ownerLock->GetAccess()->HeldByCurrentThread()) entry += " owner";
      if (inputLock->GetAccess()->HeldByCurrentThread()) entry += " input";
      log.push_back(entry);
      return true;
    });
  };
  Ref<TRZDispatchSourcePin> src =
      TRZDispatchSourcePin::Create(nullptr, Ref<IBasicLock>(ownerLock.Get()), note("source"));
  src->AddType(IRZRealStream::IID);
  Ref<TRZBasicPin> sink = TRZDispatchSinkPin::Create(nullptr, Ref<IBasicLock>(sinkLock.Get()), note("sink"));
  sink->AddType(IRZRealStream::IID);
  ASSERT_TRUE(src->Connect(sink.Get()));
  EXPECT_TRUE(src->Notify(TRZTypedSuppliedOperation<double>::Create(1.0)));
  EXPECT_TRUE(sink->Notify(TRZQueryStreamOperation::Create()));
  // From now on requests from downstream are taken under this lock instead of the owner lock. What
  // the source sends to its sinks is not affected.
  src->SetInputOwnerLock(Ref<IBasicLock>(inputLock.Get()));
  EXPECT_TRUE(sink->Notify(TRZQueryStreamOperation::Create()));
  EXPECT_TRUE(src->Notify(TRZTypedSuppliedOperation<double>::Create(2.0)));
  // The entries pair who received with the lock held. The value reaches the sink under the sink's
  // lock alone, not the source's. The first query comes in under the owner lock, the second under
  // the input lock without the owner lock.
  EXPECT_EQ(log, (std::vector<String>{"sink sink", "source owner", "source input", "sink sink"}))
      << "a sink's arrivals under its owner lock, a source's from downstream under its input owner lock if any";

  // A state pin takes what comes from downstream under its input owner lock too.
  log.clear();
  Ref<TRZStatePin> state = TRZStatePin::Create(nullptr, Ref<IBasicLock>(ownerLock.Get()), note("state"));
  state->AddType(IRZRealStream::IID);
  Ref<TRZBasicPin> stateSink = TRZDispatchSinkPin::Create(nullptr, Ref<IBasicLock>(sinkLock.Get()), note("sink"));
  stateSink->AddType(IRZRealStream::IID);
  ASSERT_TRUE(state->Connect(stateSink.Get()));
  EXPECT_TRUE(stateSink->Notify(TRZQueryStreamOperation::Create()));
  state->SetInputOwnerLock(Ref<IBasicLock>(inputLock.Get()));
  EXPECT_TRUE(stateSink->Notify(TRZQueryStreamOperation::Create()));
  EXPECT_EQ(log, (std::vector<String>{"state owner", "state input"}));

  // A sink whose owner lock refuses the thread gets nothing, and the send answers false.
  log.clear();
  // Closes the sink's own lock. This blocks what is delivered into the sink but not what the sink
  // sends up, since that is received under the source's lock.
  sinkLock->GetAccess()->Close();
  std::thread([&] {
    EXPECT_FALSE(src->Notify(TRZTypedSuppliedOperation<double>::Create(3.0)));
    EXPECT_TRUE(sink->Notify(TRZQueryStreamOperation::Create())) << "upstream goes under the source's lock";
  }).join();
  // The refused value has left no entry, so the one line is from the query.
  EXPECT_EQ(log, std::vector<String>{"source input"});
  src->Disconnect();
  state->Disconnect();
}

TEST_F(PinTest, PumpNegotiationGivesEverySourceTheSameMaster) {
  // head -> c0 -> c1 -> c2 -> c3 -> c4: c2 claims first, c3 has a lower priority, c4 ties.
  const int32_t priorities[] = {-1, -1, 5, 2, 5};
  std::vector<TOwnedComp> chain;
  for (int32_t p : priorities) chain.push_back(MakeComp(true, p));
  // Joins each output to the next input. The bound i + 1 makes four wires for five components and
  // keeps the last index in range.
  for (size_t i = 0; i + 1 < chain.size(); ++i) ASSERT_TRUE(chain[i]->Output->Connect(chain[i + 1]->Input.Get()));
  TOwnedComp head = MakeComp();
  ASSERT_TRUE(head->Output->Connect(chain[0]->Input.Get()));
  // The request starts out with head as master at priority 1. It is sent from head's output, so
  // head's own Arrived does not see it and head makes no claim.
  Ref<TRZPumpRequestOperation> request = TRZPumpRequestOperation::Create(head.get(), ptSlave, 1, 0.0);
  EXPECT_TRUE(request->IsMaster(head.get()));
  head->Output->Notify(request);
  // The priority goes from 1 to 5 when c2 claims. The 2 of c3 is too low, and the 5 of c4 is a
  // tie, which does not win: a claim needs a strictly higher priority.
  EXPECT_EQ(request->MasterPump, chain[2].get());
  // The request was made as ptSlave, so the winning claim has changed the type along with the
  // master.
  EXPECT_EQ(request->PumpType, ptHardware);
  EXPECT_EQ(request->Priority, 5);
  // c0 and c1 passed the request on before c2 claimed it and still see c2, because each reads the
  // master when its own Notify has returned.
  for (auto& c : chain) EXPECT_EQ(c->SeenMaster, chain[2].get());
  EXPECT_FALSE(request->IsMaster(head.get()));
  EXPECT_TRUE(request->Claim(head.get(), 6)) << "a higher priority takes it";
}

TEST_F(PinTest, AHandlerMayPartOrFreePinsDuringAWalk) {
  auto src = MakeSource(IRZRealStream::IID);
  std::vector<String> log;
  Ref<TRZBasicPin> second, third;
  auto first = MakeSink({IRZRealStream::IID});
  first->SetHandler(Handler([&](TRZBasicPin*, const TOp&, TRZNotifyState) {
    log.push_back("first");
    // A wire does not keep its pin alive, so dropping this reference frees the sink that is next
    // in the running walk. The walk must skip it and still reach the third.
    second = nullptr; // freed: disconnects itself before it goes
    return true;
  }));
  second = MakeSink({IRZRealStream::IID}, &log);
  third = MakeSink({IRZRealStream::IID});
  third->SetHandler(Handler([&](TRZBasicPin* APin, const TOp&, TRZNotifyState) {
    // Logged before the reference is dropped, and nothing captured is read afterwards. The pin
    // being delivered to has to last until its handler has returned.
    log.push_back("third");
    third = nullptr; // frees the pin being delivered to
    (void)APin;
    return true;
  }));
  for (auto* p : {first.Get(), second.Get(), third.Get()}) ASSERT_TRUE(src->Connect(p));
  EXPECT_TRUE(src->Notify(TRZStartOperation::Create()));
  EXPECT_EQ(log, (std::vector<String>{"first", "third"}));
  // Of three wires the one to first remains: second and third parted themselves when they were
  // freed.
  EXPECT_EQ(src->GetConnectedCount(), 1);
}

TEST_F(PinTest, ConcurrentNotifyIntoOneComponentIsServedOneAtATime) {
  Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
  // These are plain integers on purpose of the check: two handlers running at once could lose an
  // addition or see inside above 1. What keeps the result right is the lock given to the pin.
  int64_t total = 0; // guarded by the owner lock, not by the test
  int32_t inside = 0, overlap = 0;
  Ref<TRZBasicPin> input = TRZDispatchMultiSinkPin::Create(
      nullptr, lock, Handler([&](TRZBasicPin*, const TOp& op, TRZNotifyState) {
        if (++inside > 1) ++overlap;
        if (auto* v = RZOperationAs<TRZTypedSuppliedOperation<int32_t>>(op)) total += v->Value;
        --inside;
        return true;
      }));
  input->AddType(IRZIntegerStream::IID);
  constexpr int32_t Threads = 4, Sends = 2000;
  std::vector<Ref<TRZIntegerSourcePin>> sources;
  for (int32_t i = 0; i < Threads; ++i) {
    sources.push_back(TRZIntegerSourcePin::Create(nullptr));
    ASSERT_TRUE(sources.back()->Connect(input.Get()));
  }
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < Threads; ++i)
    threads.emplace_back([&, i] {
      // Send is needed here because the value is 1 every time; SetValue would pass on the first
      // and drop the rest as unchanged.
      for (int32_t n = 0; n < Sends; ++n) sources[i]->Send(1);
    });
  for (auto& t : threads) t.join();
  // Four threads with 2000 sends of 1 each must give 8000. The joins before this make the
  // handlers' last writes visible to this thread.
  EXPECT_EQ(total, int64_t{Threads} * Sends);
  EXPECT_EQ(overlap, 0);
}

TEST_F(PinTest, APinFreedOnAnotherThreadWaitsForTheSendThroughItAtAnyDepth) {
  // A thread sends through a chain of pins (each sink's handler sends on from
  // the next source); meanwhile the main thread frees the head source or the
  // last sink. The free returns only after the last handler has ended, also
  // when the chain nests deeper than the first block of in-flight marks.
  struct Case {
    // Each hop is one source joined to one sink, so the number is also the depth to which Notify
    // calls nest before the last handler runs.
    int32_t Hops;
    bool FreeHead;
  };
  const Case cases[] = {{1, false}, {1, true}, {40, false}, {40, true}, {130, false}, {130, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Hops << " hops, freeing the " << (c.FreeHead ? "head source" : "last sink"));
    // The three flags set the order: entered says the last handler is running, freeing lets it go
    // on once the main thread is about to drop the pin, and handlerDone is its last act.
    std::atomic<bool> entered{false}, freeing{false}, handlerDone{false};
    std::vector<Ref<TRZDispatchSourcePin>> sources;
    std::vector<Ref<TRZBasicPin>> sinks;
    for (int32_t i = 0; i < c.Hops; ++i) sources.push_back(MakeSource(IRZIntegerStream::IID));
    for (int32_t i = 0; i < c.Hops; ++i) {
      const bool last = i + 1 == c.Hops;
      // The handler holds the next source as a plain pointer, captured by value because the
      // variable ends with each turn of the loop. The references stay in sources.
      TRZDispatchSourcePin* next = last ? nullptr : sources[i + 1].Get();
      sinks.push_back(TRZDispatchSinkPin::Create(
          nullptr, nullptr, Handler([&, next](TRZBasicPin*, const TOp& AOp, TRZNotifyState) {
            if (next) return next->Notify(AOp);
            entered.store(true, std::memory_order_release);
            while (!freeing.load(std::memory_order_acquire)) std::this_thread::yield();
            // The free has begun: it must not end before this handler does.
            for (int32_t k = 0; k < 200; ++k) std::this_thread::yield();
            handlerDone.store(true, std::memory_order_release);
            return true;
          })));
      sinks.back()->AddType(IRZIntegerStream::IID);
      ASSERT_TRUE(sources[i]->Connect(sinks[i].Get()));
    }
    // A plain pointer, so the sending thread holds no reference. A counted one would keep the head
    // alive, and the drop below would not be the last.
    TRZDispatchSourcePin* head = sources.front().Get();
    std::thread sender([head] { head->Notify(TRZTypedSuppliedOperation<int32_t>::Create(7)); });
    while (!entered.load(std::memory_order_acquire)) std::this_thread::yield();
    Ref<TRZBasicPin> freed = c.FreeHead ? Ref<TRZBasicPin>(sources.front().Get()) : sinks.back();
    // freed already holds the pin, so clearing the list entry does not free it yet. This leaves
    // freed with the last reference, and its reset below is what destroys the pin.
    if (c.FreeHead) sources.front() = nullptr;
    else sinks.back() = nullptr;
    freeing.store(true, std::memory_order_release);
    freed = nullptr; // the last reference: parts the pin and waits for the send
    // Checked before the join. After it the handler would have ended in any case, and the check
    // would say nothing about whether the free had waited.
    EXPECT_TRUE(handlerDone.load(std::memory_order_acquire)) << "the pin went while a send was still in it";
    sender.join();
  }
}

} // namespace pintest
} // namespace Korvane

namespace Korvane {
namespace pintest {

TEST_F(PinTest, WiresComeAndGoWhileAnotherThreadSends) {
  // One thread sends; another joins and parts sinks on the same source (one
  // through a converter), and frees newly made sinks while the sends run.
  // The steady sink gets every send; a freed sink gets nothing after it went.
  Ref<TRZDispatchSourcePin> src = MakeSource(IRZIntegerStream::IID);
  // The second type lets the same source join a B sink through the converter, while the integer
  // sinks join it directly.
  src->AddType(ITestAStream::IID);
  std::atomic<int64_t> steadyCount{0}, sends{0}, lateDeliveries{0};
  auto counting = [](std::atomic<int64_t>* ACount, std::atomic<bool>* AGone, std::atomic<int64_t>* ALate) {
    return Handler([=](TRZBasicPin*, const TOp&, TRZNotifyState) {
      // AGone and ALate are null for the sinks that live through the whole test, and the test of
      // AGone first keeps ALate from being used then.
      if (AGone && AGone->load(std::memory_order_relaxed)) ALate->fetch_add(1, std::memory_order_relaxed);
      ACount->fetch_add(1, std::memory_order_relaxed);
      return true;
    });
  };
  Ref<TRZBasicPin> steady = TRZDispatchSinkPin::Create(nullptr, nullptr, counting(&steadyCount, nullptr, nullptr));
  steady->AddType(IRZIntegerStream::IID);
  std::atomic<int64_t> flipCount{0}, convertedCount{0};
  Ref<TRZBasicPin> flip = TRZDispatchSinkPin::Create(nullptr, nullptr, counting(&flipCount, nullptr, nullptr));
  flip->AddType(IRZIntegerStream::IID);
  Ref<TRZBasicPin> converted = TRZDispatchSinkPin::Create(nullptr, nullptr, counting(&convertedCount, nullptr, nullptr));
  converted->AddType(ITestBStream::IID);
  ASSERT_TRUE(src->Connect(steady.Get()));

  constexpr int32_t Rounds = 400;
  struct TFresh {
    std::atomic<int64_t> Count{0};
    std::atomic<bool> Gone{false};
  };
  // Sized once and not grown, because the handlers keep pointers to the elements and the atomics
  // inside cannot be moved.
  std::vector<TFresh> fresh(Rounds);
  std::atomic<bool> done{false};
  std::thread sender([&] {
    Ref<IRZNotifyOperation> op(TRZTypedSuppliedOperation<int32_t>::Create(1));
    while (!done.load(std::memory_order_acquire)) {
      src->Notify(op);
      // Counted after Notify has returned, so once the sender has ended the number is that of
      // finished walks, and steadyCount must equal it.
      sends.fetch_add(1, std::memory_order_release);
    }
  });
  for (int32_t round = 0; round < Rounds; ++round) {
    // Each round overlaps at least one send.
    const int64_t seen = sends.load(std::memory_order_acquire);
    while (sends.load(std::memory_order_acquire) == seen) std::this_thread::yield();
    Ref<TRZBasicPin> pin =
        TRZDispatchSinkPin::Create(nullptr, nullptr, counting(&fresh[round].Count, &fresh[round].Gone, &lateDeliveries));
    pin->AddType(IRZIntegerStream::IID);
    ASSERT_TRUE(src->Connect(pin.Get()));
    // Even rounds join these two sinks and odd rounds part them. With 400 rounds the last one,
    // 399, parts them, which leaves the steady sink alone for the final count of 1.
    if (round % 2 == 0) {
      ASSERT_TRUE(src->Connect(flip.Get()));
      ASSERT_TRUE(src->Connect(converted.Get()));
    } else {
      ASSERT_TRUE(src->DisconnectFrom(flip.Get()));
      ASSERT_TRUE(src->DisconnectFrom(converted.Get()));
    }
    pin = nullptr; // parts itself and waits for a delivery into it to end
    // Set after the free has returned. A delivery that ended while the free waited does not count,
    // and one that comes later does.
    fresh[round].Gone.store(true, std::memory_order_relaxed);
  }
  done.store(true, std::memory_order_release);
  sender.join();
  EXPECT_EQ(steadyCount.load(), sends.load()) << "the steady sink missed or doubled a send";
  EXPECT_EQ(lateDeliveries.load(), 0) << "a delivery reached a freed sink";
  EXPECT_GT(flipCount.load() + convertedCount.load(), 0);
  EXPECT_EQ(src->GetConnectedCount(), 1);
}

TEST_F(PinTest, AConverterFreedWhileOperationsCrossItBothWaysWaitsForThem) {
  // One thread sends downstream through a converter, another upstream from
  // the sink; the wire is made and parted again and again meanwhile, so the
  // converter goes while an operation crosses it in either direction. Each
  // crossing finds both of the converter's pins there until it ends.
  Ref<TRZDispatchSourcePin> src = TRZDispatchSourcePin::Create(nullptr, nullptr, Handler([](TRZBasicPin*, const TOp&,
                                                                                           TRZNotifyState) {
                                                                  // The flushes sent up from the sink need someone to
                                                                  // receive them at the source, so it is created here
                                                                  // with a handler that answers true.
                                                                  return true;
                                                                }));
  src->AddType(ITestAStream::IID);
  auto snk = MakeSink({ITestBStream::IID});
  constexpr int32_t Rounds = 300;
  std::atomic<int64_t> down{0}, up{0};
  std::atomic<bool> done{false};
  std::thread downstream([&] {
    TOp op(TRZTypedSuppliedOperation<double>::Create(1.0));
    while (!done.load(std::memory_order_acquire)) {
      src->Notify(op);
      down.fetch_add(1, std::memory_order_release);
    }
  });
  std::thread upstream([&] {
    TOp op(TRZFlushStreamOperation::Create());
    while (!done.load(std::memory_order_acquire)) {
      // Between two wires there is nobody to receive the send, so its answer varies with the
      // moment and is not checked. The same holds for the thread that sends down.
      snk->Notify(op);
      up.fetch_add(1, std::memory_order_release);
    }
  });
  for (int32_t round = 0; round < Rounds; ++round) {
    ASSERT_TRUE(src->Connect(snk.Get()));
    ASSERT_TRUE(src->IsConnectedByConverterTo(snk.Get()));
    // Each wire overlaps at least one send each way.
    const int64_t d = down.load(std::memory_order_acquire), u = up.load(std::memory_order_acquire);
    while (down.load(std::memory_order_acquire) == d || up.load(std::memory_order_acquire) == u)
      std::this_thread::yield();
    // Parts the wire with both threads still sending, which makes the converter go while an
    // operation may be inside it.
    ASSERT_TRUE(snk->DisconnectFrom(src.Get()));
  }
  done.store(true, std::memory_order_release);
  downstream.join();
  upstream.join();
  // Read after both threads have ended. Every round made a converter, so 0 means that each of the
  // 300 was freed again.
  EXPECT_EQ(GLiveConverters.load(), 0);
  EXPECT_FALSE(src->IsConnected());
}

} // namespace pintest
} // namespace Korvane
