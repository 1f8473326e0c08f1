// The external components as outside code sees them: the callback list
// (order, duplicates, removal, a callback removing itself), operations pushed
// upstream through an output, one table over the four buffer kinds (a buffer
// the host writes again after its push crosses as pushed) and one over the
// thirteen value types (input -> output on a wire), a value output
// and the value met at connection, and the package as the toolbox sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ExternalTestSupport.h"
#include "IconTestSupport.h"
#include "Korvane.Categories.WavoryBasic.h"
#include "WYExternalComponents.h"
#include "PinTestSupport.h"

namespace Korvane::ExternalTest {
namespace {

// An output joined to a test source upstream.
struct TOutputRig {
  // Runs once both members are built, as Source and Output are set by their default initialisers.
  // They are freed in reverse order, Output before Source.
  TOutputRig() { EXPECT_TRUE(Source->Out->Connect(Output->InputPin())); }
  void Send(double AValue) { Source->Out->SubmitBuffer(RealData({AValue})); }
  TOwned<TTestGenerator> Source{TTestGenerator::Create(nullptr)};
  TOwned<TWYExternalRealOutput> Output{MakeByClass<TWYExternalRealOutput>()};
};

// The list grows from empty to a, b and then to a, b, a. As a answers false and b true, the result
// of each send shows whose answer came last.
TEST(ExternalCallbacks, EachCallbackSeesEachOperationInTheOrderAddedAndTheLastAnswers) {
  std::vector<String> order; // outlives the rig, whose parting still reaches the callbacks
  TOutputRig rig;
  EXPECT_FALSE(rig.Source->Out->SubmitBuffer(RealData({1}))) << "no callbacks: the empty result";
  Ref<TCallback> a = MakeCallback("a:", false), b = MakeCallback("b:", true);
  a->OnCall = [&] { order.push_back("a"); };
  b->OnCall = [&] { order.push_back("b"); };
  rig.Output->AddExternalCallback(a);
  rig.Output->AddExternalCallback(b);
  EXPECT_TRUE(rig.Source->Out->SubmitBuffer(RealData({2}))) << "the second callback's result";
  EXPECT_EQ(order, (std::vector<String>{"a", "b"}));
  // The text gives the buffer's size and then its first sample, so RealData({2}) reads as "buffer
  // 1 first 2". The buffer sent before b was added is missing from its log.
  EXPECT_EQ(b->Texts(), (std::vector<String>{"b:buffer 1 first 2"}));

  rig.Output->AddExternalCallback(a);
  // The list is now a, b, a. The answer is false although b, in the middle, answered true, so a
  // true result is not kept once a later callback answers.
  EXPECT_FALSE(rig.Source->Out->SubmitBuffer(RealData({3}))) << "a again, last: its result";
  EXPECT_EQ(order, (std::vector<String>{"a", "b", "a", "b", "a"})) << "added twice: called twice";

  rig.Output->RemoveExternalCallback(a);
  rig.Output->RemoveExternalCallback(MakeCallback()); // not there: ignored
  EXPECT_EQ(rig.Output->CallbackCount(), 2);
  rig.Send(4);
  // For a: one call for buffer 2, two for buffer 3 while it was listed twice, and one for buffer 4
  // make 4. For b: one call for each of those three buffers makes 3. Buffer 1 went out before
  // either was added.
  EXPECT_EQ(a->Count(), 4u) << "one removal takes one occurrence";
  EXPECT_EQ(b->Count(), 3u);
}

TEST(ExternalCallbacks, ACallbackMayRemoveItselfWhileItRuns) {
  TOutputRig rig;
  Ref<TCallback> self = MakeCallback("self:"), other = MakeCallback("other:");
  IRZSExternalFilter* output = rig.Output.get();
  // Captures the bare pointer because OnCall is a member of the same object: a Ref held in it
  // would be a cycle that keeps the callback alive for good. The local self keeps the object alive
  // while its own removal runs.
  self->OnCall = [output, raw = self.Get()] { output->RemoveExternalCallback(Ref<IRZLExternalCallback>(raw)); };
  rig.Output->AddExternalCallback(self);
  rig.Output->AddExternalCallback(other);
  // The first send is the one in which self leaves the list. A walk over the live list could skip
  // other here, as it would move up into the freed place; the second send then shows that the
  // removal took effect.
  rig.Send(1);
  rig.Send(2);
  EXPECT_EQ(self->Texts(), (std::vector<String>{"self:buffer 1 first 1"}));
  EXPECT_EQ(other->Texts(), (std::vector<String>{"other:buffer 1 first 1", "other:buffer 1 first 2"}))
      << "the walk goes on over the list it started with";
}

TEST(ExternalCallbacks, OutputsPushUpstreamAndInputsAnswerDownstreamWithTheEmptyResult) {
  TOutputRig rig;
  // No callback is attached to the output. The operation goes out through its input pin, against
  // the direction of the data, and the source logs it by class name.
  Push(rig.Output.get(), TRZStartSampleRateOperation::Create(5));
  EXPECT_EQ(rig.Source->Upstream, std::vector<String>{"TRZStartSampleRateOperation"});

  TOwned<TWYExternalRealInput> input(MakeByClass<TWYExternalRealInput>());
  TOwned<TTestComponent> sink = MakeComponent();
  Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
  ASSERT_TRUE(input->OutputPin()->Connect(in.Get()));
  EXPECT_FALSE(in->Notify(TRZStopOperation::Create()));
  // Answers true so that its result can be told from the empty result, which reads as false. The
  // same stop operation gives false before this callback is added and true after.
  Ref<TCallback> seen = MakeCallback("", true);
  input->AddExternalCallback(seen);
  EXPECT_TRUE(in->Notify(TRZStopOperation::Create())) << "shown to the input's callbacks";
  EXPECT_EQ(seen->Texts(), std::vector<String>{"stop"});
}

// ---------------------------------------------------------------------------
// Buffer kinds: start, one buffer, stop pushed into an input cross to the output.

template <class In, class Out, class Buf> struct TBufferRow {
  using Input = In;
  using Output = Out;
  // Declared only. Each row below defines it by an explicit specialisation, so a new row needs its
  // own Make or the tests that use it will not link.
  static Ref<IWYData> Make();
};
using TRealKind = TBufferRow<TWYExternalRealInput, TWYExternalRealOutput, IWYRealBuffer>;
using TIntegerKind = TBufferRow<TWYExternalIntegerInput, TWYExternalIntegerOutput, IWYIntegerBuffer>;
using TComplexKind = TBufferRow<TWYExternalComplexInput, TWYExternalComplexOutput, IWYComplexBuffer>;
using TRawKind = TBufferRow<TWYExternalRawInput, TWYExternalRawOutput, IWYBlockBuffer>;
template <> Ref<IWYData> TRealKind::Make() {
  return Ref<IWYData>(Ref<IWYRealBuffer>(TWYRealBuffer::CreateValue(1.25, 8)));
}
template <> Ref<IWYData> TIntegerKind::Make() {
  return Ref<IWYData>(Ref<IWYIntegerBuffer>(TWYIntegerBuffer::CreateValue(-9, 8)));
}
template <> Ref<IWYData> TComplexKind::Make() {
  return Ref<IWYData>(Ref<IWYComplexBuffer>(TWYComplexBuffer::CreateValue(1, -2, 8)));
}
template <> Ref<IWYData> TRawKind::Make() {
  // Eight different values, so that bytes lost or moved on the way show up in the comparison with
  // what was pushed.
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  return Ref<IWYData>(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(bytes, 8)));
}

template <class R> class BufferKinds : public ::testing::Test {};
using Kinds = ::testing::Types<TRealKind, TIntegerKind, TComplexKind, TRawKind>;
TYPED_TEST_SUITE(BufferKinds, Kinds);

// Pushes on the test's thread and reads what the callback logged on the channel thread, so the log
// is read only after the stop has been seen. The stop is pushed last and is therefore the last
// entry, which makes the log complete by then.
TYPED_TEST(BufferKinds, PushedStartBufferAndStopReachTheOutputInOrderAsACopy) {
  // The output outlives the input, whose thread may still be sending to it.
  TOwned<typename TypeParam::Output> output(MakeByClass<typename TypeParam::Output>());
  TOwned<typename TypeParam::Input> input(MakeByClass<typename TypeParam::Input>());
  ASSERT_TRUE(input->OutputPin()->Connect(output->InputPin()));
  Ref<TCallback> seen = MakeCallback();
  output->AddExternalCallback(seen);
  Ref<IWYData> pushed = TypeParam::Make();
  Push(input.get(), TRZStartSampleRateOperation::Create(100));
  Push(input.get(), TRZSuppliedBufferOperation::Create(pushed));
  Push(input.get(), TRZStopOperation::Create());
  ASSERT_TRUE(seen->WaitForStop());
  const std::vector<TCallback::TSeen> all = seen->Seen();
  // An ASSERT, as the lines below index entries 0 to 2 and would read past the end of a shorter
  // log.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Text, "start 100");
  EXPECT_EQ(all[2].Text, "stop");
  auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(all[1].Operation);
  ASSERT_NE(supplied, nullptr);
  Ref<IWYDataBuffer> got = supplied->Value.As<IWYDataBuffer>(), sent = pushed.As<IWYDataBuffer>();
  EXPECT_NE(got.Get(), sent.Get()) << "a copy owned by the diagram";
  // The sizes must match before memcmp runs, since it reads the sent size from both buffers.
  ASSERT_EQ(got->GetByteSize(), sent->GetByteSize());
  EXPECT_EQ(std::memcmp(got->ByteRead(), sent->ByteRead(), sent->GetByteSize()), 0);
  // The copy must keep the concrete class of the pushed object too, not just its bytes.
  EXPECT_EQ(supplied->Value->GetInstance()->ClassType(), pushed->GetInstance()->ClassType());
  EXPECT_EQ(all[1].Thread, "ExternalChannel") << "the OS shows 15 characters of the thread's name";
}

// The host fills its buffer again as soon as the push returns, while the
// channel thread is still busy with the buffer before: what crosses is what
// was pushed.
TYPED_TEST(BufferKinds, ABufferWrittenAgainAfterItsPushCrossesAsPushed) {
  // The gate outlives the components, whose parting still reaches the callback.
  Ref<IEvent> gate = TEvent::Create(rmManualReset);
  Ref<TCallback> seen = MakeCallback();
  // The lambda holds its own reference to the event, so a late call still finds it. The event is
  // manual-reset: after the one Signal it stays open, and the second buffer and the stop pass
  // without waiting.
  seen->OnCall = [gate] { gate->WaitFor(); }; // holds the channel thread until opened
  TOwned<typename TypeParam::Output> output(MakeByClass<typename TypeParam::Output>());
  TOwned<typename TypeParam::Input> input(MakeByClass<typename TypeParam::Input>());
  ASSERT_TRUE(input->OutputPin()->Connect(output->InputPin()));
  output->AddExternalCallback(seen);
  // No start is pushed first. A start with nothing queued is delivered on the pushing thread,
  // where OnCall would wait for a gate that only this same thread opens, and the test would hang.
  Push(input.get(), TRZSuppliedBufferOperation::Create(TypeParam::Make()));
  // The callback logs an entry before it calls OnCall, so a count of 1 means the channel thread is
  // at the gate or about to reach it, and cannot go on to the next buffer.
  ASSERT_TRUE(KVWaitUntil([&] { return seen->Count() == 1; })) << "the channel thread holds the first buffer";
  Ref<IWYData> pushed = TypeParam::Make();
  Ref<IWYDataBuffer> bytes = pushed.As<IWYDataBuffer>();
  // Taken before the push, as the buffer itself is overwritten below and can no longer serve as
  // the expected value.
  const std::vector<uint8_t> asPushed(bytes->ByteRead(), bytes->ByteRead() + bytes->GetByteSize());
  Push(input.get(), TRZSuppliedBufferOperation::Create(pushed));
  // The gate is still closed, so the second buffer cannot have reached the callback yet. Had the
  // input queued a reference instead of a copy, the output would show 0xAB in every byte.
  std::memset(bytes->ByteWrite(), 0xAB, bytes->GetByteSize());
  gate->Signal();
  Push(input.get(), TRZStopOperation::Create());
  ASSERT_TRUE(seen->WaitForStop());
  const std::vector<TCallback::TSeen> all = seen->Seen();
  ASSERT_EQ(all.size(), 3u);
  Ref<IWYDataBuffer> got = RZOperationAs<TRZSuppliedBufferOperation>(all[1].Operation)->Value.As<IWYDataBuffer>();
  EXPECT_EQ(std::vector<uint8_t>(got->ByteRead(), got->ByteRead() + got->GetByteSize()), asPushed);
}

// ---------------------------------------------------------------------------
// Value types: a value pushed into an input crosses to the output as one
// supplied operation carrying it.

template <class In, class Out, class T> struct TValueRow {
  using Input = In;
  using Output = Out;
  using Type = T;
  static T Sample();
};
// WY_VALUE_ROW(Real, double, 2.5) makes TRealRow from TWYExternalRealValueInput,
// TWYExternalRealValueOutput and double, with a Sample that returns 2.5. Rows that share a value
// type, such as Real, Date and Time with double, stay distinct types through their component
// classes, so each can have its own Sample.
#define WY_VALUE_ROW(Kind, Type, Value)                                                                              \
  using T##Kind##Row = TValueRow<TWYExternal##Kind##ValueInput, TWYExternal##Kind##ValueOutput, Type>;               \
  template <> Type T##Kind##Row::Sample() { return Value; }
// Several samples would not survive a narrower or signed type on the way: 4000000000 is above the
// int32_t maximum of 2147483647, 1 << 40 needs more than 32 bits, and 1 << 63 is above the int64_t
// maximum.
WY_VALUE_ROW(Real, double, 2.5)
WY_VALUE_ROW(Integer, int32_t, -7)
WY_VALUE_ROW(Complex, TRZComplex, TRZComplex(1, -2))
WY_VALUE_ROW(Color, TRZColor, 0x00112233)
WY_VALUE_ROW(AlphaColor, TRZAlphaColor, 0xFF112233u)
WY_VALUE_ROW(DateTime, double, 45000.5)
WY_VALUE_ROW(Date, double, 45000)
WY_VALUE_ROW(Time, double, 0.25)
WY_VALUE_ROW(String, String, String("hello"))
WY_VALUE_ROW(Unsigned, uint32_t, 4000000000u)
WY_VALUE_ROW(Float, float, 1.5f)
WY_VALUE_ROW(Int64, int64_t, int64_t(1) << 40)
WY_VALUE_ROW(UInt64, uint64_t, uint64_t(1) << 63)
#undef WY_VALUE_ROW

template <class R> class ValueTypes : public ::testing::Test {};
using Values =
    ::testing::Types<TRealRow, TIntegerRow, TComplexRow, TColorRow, TAlphaColorRow, TDateTimeRow, TDateRow, TTimeRow,
                     TStringRow, TUnsignedRow, TFloatRow, TInt64Row, TUInt64Row>;
TYPED_TEST_SUITE(ValueTypes, Values);

TYPED_TEST(ValueTypes, APushedValueCrossesAsOneSuppliedOperationCarryingIt) {
  using T = typename TypeParam::Type;
  // The output outlives the input, whose thread may still be sending to it.
  TOwned<typename TypeParam::Output> output(MakeByClass<typename TypeParam::Output>());
  TOwned<typename TypeParam::Input> input(MakeByClass<typename TypeParam::Input>());
  ASSERT_TRUE(input->OutputPin()->Connect(output->InputPin()));
  Ref<TCallback> seen = MakeCallback();
  output->AddExternalCallback(seen);
  Push(input.get(), TRZStartRateOperation::Create(10));
  Push(input.get(), TRZTypedSuppliedOperation<T>::Create(TypeParam::Sample()));
  // A type that none of the rows carries. It is pushed behind the sample, and a report of it would
  // make the log longer than one entry.
  Push(input.get(), TRZTypedSuppliedOperation<std::vector<String>>::Create(std::vector<String>{"x"})); // ignored
  ASSERT_TRUE(KVWaitUntil([&] { return seen->Count() >= 1; }));
  Push(input.get(), TRZStopOperation::Create());
  // Runs what was posted to the main thread before the log is read, so that an extra report
  // arriving by that way would be counted.
  ProcessMainThreadExecuteQueueAll();
  const std::vector<TCallback::TSeen> all = seen->Seen();
  // Four operations were pushed: start, sample, foreign type and stop. Only the sample is
  // reported, so unlike the buffer outputs a value output shows its callbacks neither the start
  // nor the stop.
  ASSERT_EQ(all.size(), 1u) << "the value only";
  auto* value = RZOperationAs<TRZTypedSuppliedOperation<T>>(all[0].Operation);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Value, TypeParam::Sample());
  EXPECT_EQ(value->Count, 1);
}

TEST(ExternalValues, AnOutputReportsChangesButNotTheValueMetAtConnection) {
  TOwned<TTestComponent> owner = MakeComponent();
  Ref<TRZIntegerStatePin> state(TRZIntegerStatePin::Create(owner.get(), owner->BasicLock()));
  state->SetValue(5);
  TOwned<TWYExternalIntegerValueOutput> output(MakeByClass<TWYExternalIntegerValueOutput>());
  Ref<TCallback> seen = MakeCallback();
  // Added before Connect on purpose: a report of the value 5 made while connecting would then be
  // in the log.
  output->AddExternalCallback(seen);
  ASSERT_TRUE(state->Connect(output->InputPin()));
  EXPECT_EQ(output->InputPin()->GetValue(), 5) << "the value did arrive";
  EXPECT_EQ(seen->Count(), 0u) << "not reported at connection";
  state->SetValue(6);
  // Checked without waiting: the change must have been reported by the time SetValue returns.
  ASSERT_EQ(seen->Count(), 1u);
  auto* value = RZOperationAs<TRZTypedSuppliedOperation<int32_t>>(seen->Seen()[0].Operation);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Value, 6);
}

TEST(ExternalValues, ValuesPushedInQuickSuccessionArriveInOrderEachOnItsOwn) {
  TOwned<TWYExternalStringValueOutput> output(MakeByClass<TWYExternalStringValueOutput>());
  TOwned<TWYExternalStringValueInput> input(MakeByClass<TWYExternalStringValueInput>());
  ASSERT_TRUE(input->OutputPin()->Connect(output->InputPin()));
  Ref<TCallback> seen = MakeCallback();
  output->AddExternalCallback(seen);
  // Pushed without waiting between values and with no start before them. A later value must not
  // replace one still queued, so the log has to reach 50 entries, v0 to v49.
  for (int i = 0; i < 50; ++i) Push(input.get(), TRZTypedSuppliedOperation<String>::Create("v" + IntToStr(i)));
  ASSERT_TRUE(KVWaitUntil([&] { return seen->Count() == 50; }));
  const std::vector<TCallback::TSeen> all = seen->Seen();
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(RZOperationAs<TRZTypedSuppliedOperation<String>>(all[i].Operation)->Value, "v" + IntToStr(i));
}

// ---------------------------------------------------------------------------

TEST(Package, EveryExternalComponentIsADataSourceOrSinkWithItsDefaultsAndIcons) {
  // Must come before the loop, which walks the registered classes and would otherwise count no
  // components of this package.
  RegisterExternalComponents();
  int inputs = 0, outputs = 0;
  for (TClass c : GetRegisteredComponents()) {
    // Other packages may have registered classes too; only those from the module of the external
    // components are counted.
    if (c->Module() != TWYExternalRealInput::ClassInfo()->Module()) continue;
    const String name = c->ClassName();
    SCOPED_TRACE(name);
    // The class name alone decides the side: a class that does not end in "Input" counts as an
    // output and must be in the sinks category.
    const bool input = name.ends_with("Input");
    (input ? inputs : outputs)++;
    EXPECT_EQ(GetComponentCategory(c), input ? TWavoryDataSourcesToolbarCategory::ClassInfo()
                                             : TWavoryDataSinksToolbarCategory::ClassInfo());
  }
  // Four buffer kinds and thirteen value types make 17 on each side. A new kind changes both
  // counts.
  EXPECT_EQ(inputs, 17);
  EXPECT_EQ(outputs, 17);
  // Compared with an empty list rather than by size, so that a failure prints the entries that
  // were found.
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{}) << "a stored wire names a pin by its name";
  ExpectPackageIcons(TWYExternalRealInput::ClassInfo()->Module());
}

} // namespace
} // namespace Korvane::ExternalTest
