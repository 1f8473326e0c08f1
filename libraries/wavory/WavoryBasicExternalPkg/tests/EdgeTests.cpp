// The external components at the edges a host meets: values at their type's
// limits (NaN, infinities, empty and very long text) and buffers of no and of
// a million samples crossing unchanged; pushes from several threads at once
// keeping each thread's order with the stop behind all of them; a start or
// stop pushed while idle going out on the pushing thread; an input not wired;
// a channel stopped and started again with the host's callback attached; and
// output callbacks that add a callback or free the output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <thread>
#include <vector>

#include "ExternalTestSupport.h"
#include "WYExternalComponents.h"

namespace Korvane::ExternalTest {
namespace {

// Equal, NaN equal to NaN, and a zero's sign kept.
template <class T> bool SameValue(const T& A, const T& B) {
  if constexpr (std::is_floating_point_v<T>)
    return (std::isnan(A) && std::isnan(B)) || (A == B && std::signbit(A) == std::signbit(B));
  else if constexpr (std::is_same_v<T, TRZComplex>)
    return SameValue(A.real(), B.real()) && SameValue(A.imag(), B.imag());
  else return A == B;
}

template <class In, class Out, class T> struct TEdgeRow {
  using Input = In;
  using Output = Out;
  using Type = T;
  static std::vector<T> Values();
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using DL = std::numeric_limits<double>;
using FL = std::numeric_limits<float>;

#define WY_EDGE_ROW(Kind, Type, ...)                                                                                 \
  using T##Kind##Edges = TEdgeRow<TWYExternal##Kind##ValueInput, TWYExternal##Kind##ValueOutput, Type>;              \
  template <> std::vector<Type> T##Kind##Edges::Values() { return {__VA_ARGS__}; }
#define WY_REAL_EDGES kNaN, kInf, -kInf, DL::max(), DL::lowest(), DL::denorm_min(), -0.0, 0.0, 0.0, DL::epsilon()
WY_EDGE_ROW(Real, double, WY_REAL_EDGES)
WY_EDGE_ROW(DateTime, double, WY_REAL_EDGES)
WY_EDGE_ROW(Date, double, WY_REAL_EDGES)
WY_EDGE_ROW(Time, double, WY_REAL_EDGES)
#undef WY_REAL_EDGES
WY_EDGE_ROW(Integer, int32_t, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, 0, -1)
WY_EDGE_ROW(Complex, TRZComplex, TRZComplex(kNaN, kInf), TRZComplex(-kInf, -0.0), TRZComplex(DL::max(), DL::lowest()),
            TRZComplex(0, 0), TRZComplex(0, 0))
WY_EDGE_ROW(Color, TRZColor, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -1, 0, 0)
WY_EDGE_ROW(AlphaColor, TRZAlphaColor, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x80000000u)
WY_EDGE_ROW(String, String, String(), String(), String(1 << 20, 'x'), String("a\0b", 3), String("\xC3\xA9\xE2\x82\xAC"),
            String())
WY_EDGE_ROW(Unsigned, uint32_t, 0u, std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max(), 1u)
WY_EDGE_ROW(Float, float, FL::quiet_NaN(), FL::infinity(), -FL::infinity(), FL::max(), FL::lowest(), FL::denorm_min(),
            -0.0f, 0.0f)
WY_EDGE_ROW(Int64, int64_t, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 0, 0, -1)
WY_EDGE_ROW(UInt64, uint64_t, 0u, std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max(), 1u)
#undef WY_EDGE_ROW

template <class R> class ValueEdges : public ::testing::Test {};
using EdgeRows = ::testing::Types<TRealEdges, TIntegerEdges, TComplexEdges, TColorEdges, TAlphaColorEdges,
                                  TDateTimeEdges, TDateEdges, TTimeEdges, TStringEdges, TUnsignedEdges, TFloatEdges,
                                  TInt64Edges, TUInt64Edges>;
TYPED_TEST_SUITE(ValueEdges, EdgeRows);

// Each pushed value crosses once, unchanged and in order: a value equal to the
// one before (or to the output's initial value) crosses too.
TYPED_TEST(ValueEdges, EveryValueAtItsTypesLimitsCrossesUnchangedInOrder) {
  using T = typename TypeParam::Type;
  TChannel<typename TypeParam::Input, typename TypeParam::Output> channel;
  auto& input = channel.Input;
  Ref<TCallback> seen = channel.Seen;
  const std::vector<T> values = TypeParam::Values();
  for (const T& v : values) Push(input.get(), TRZTypedSuppliedOperation<T>::Create(v));
  ASSERT_TRUE(KVWaitUntil([&] { return seen->Count() >= values.size(); }));
  input.reset(); // its thread ends: nothing more is coming
  const std::vector<TCallback::TSeen> all = seen->Seen();
  ASSERT_EQ(all.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    auto* got = RZOperationAs<TRZTypedSuppliedOperation<T>>(all[i].Operation);
    ASSERT_NE(got, nullptr) << i;
    EXPECT_TRUE(SameValue(got->Value, values[i])) << "value " << i;
  }
}

// ---------------------------------------------------------------------------
// Buffers of no samples and of a million.

template <class In, class Out, class Cls> struct TSizeRow {
  using Input = In;
  using Output = Out;
  // ASize items whose bytes count up.
  static Ref<IWYData> Make(uint32_t ASize) {
    Cls* buffer = Cls::CreateSize(ASize);
    Ref<IWYData> data = buffer->GetDataIntf();
    Ref<IWYDataBuffer> bytes = data.As<IWYDataBuffer>();
    uint8_t* at = bytes->ByteWrite();
    for (uint32_t i = 0; i < bytes->GetByteSize(); ++i) at[i] = uint8_t(i * 7 + 3);
    return data;
  }
};
using SizeRows = ::testing::Types<TSizeRow<TWYExternalRealInput, TWYExternalRealOutput, TWYRealBuffer>,
                                  TSizeRow<TWYExternalIntegerInput, TWYExternalIntegerOutput, TWYIntegerBuffer>,
                                  TSizeRow<TWYExternalComplexInput, TWYExternalComplexOutput, TWYComplexBuffer>,
                                  TSizeRow<TWYExternalRawInput, TWYExternalRawOutput, TWYBlockBuffer>>;
template <class R> class BufferSizes : public ::testing::Test {};
TYPED_TEST_SUITE(BufferSizes, SizeRows);

TYPED_TEST(BufferSizes, BuffersOfNoAndOfAMillionSamplesCrossWhole) {
  TChannel<typename TypeParam::Input, typename TypeParam::Output> channel;
  auto& input = channel.Input;
  Ref<TCallback> seen = channel.Seen;
  const std::vector<uint32_t> sizes{1000000, 0, 1};
  std::vector<Ref<IWYData>> pushed;
  for (uint32_t size : sizes) {
    pushed.push_back(TypeParam::Make(size));
    Push(input.get(), TRZSuppliedBufferOperation::Create(pushed.back()));
  }
  Push(input.get(), TRZStopOperation::Create());
  ASSERT_TRUE(seen->WaitForStop());
  const std::vector<TCallback::TSeen> all = seen->Seen();
  ASSERT_EQ(all.size(), sizes.size() + 1);
  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(all[i].Operation);
    ASSERT_NE(supplied, nullptr);
    Ref<IWYDataBuffer> got = supplied->Value.As<IWYDataBuffer>(), sent = pushed[i].As<IWYDataBuffer>();
    ASSERT_EQ(got->GetByteSize(), sent->GetByteSize());
    if (sent->GetByteSize() > 0) {
      EXPECT_EQ(std::memcmp(got->ByteRead(), sent->ByteRead(), sent->GetByteSize()), 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Order across threads, idle starts and stops, no wire, a restart.

TEST(ExternalOrder, PushesFromSeveralThreadsAtOnceKeepEachThreadsOrderAndTheStopComesLast) {
  TChannel<TWYExternalRealInput, TWYExternalRealOutput> channel;
  auto& input = channel.Input;
  Ref<TCallback> seen = channel.Seen;
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> pushers;
  for (int t = 0; t < kThreads; ++t)
    pushers.emplace_back([&input, t] {
      for (int i = 0; i < kEach; ++i)
        Push(input.get(), TRZSuppliedBufferOperation::Create(RealData({double(t), double(i)})));
    });
  for (std::thread& p : pushers) p.join(); // the pushers never wait for the main thread
  Push(input.get(), TRZStopOperation::Create());
  ASSERT_TRUE(seen->WaitForStop());
  const std::vector<TCallback::TSeen> all = seen->Seen();
  ASSERT_EQ(all.size(), size_t(kThreads * kEach + 1));
  std::map<int, int> next;
  for (size_t k = 0; k + 1 < all.size(); ++k) {
    Ref<IWYRealBuffer> got = RZOperationAs<TRZSuppliedBufferOperation>(all[k].Operation)->Value.As<IWYRealBuffer>();
    const int t = int(got->GetItem(0)), i = int(got->GetItem(1));
    ASSERT_EQ(i, next[t]) << "thread " << t << " out of order at " << k;
    ++next[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEach);
}

TEST(ExternalOrder, AStartOrStopPushedWhileIdleGoesOutAtOnceOnThePushingThread) {
  TChannel<TWYExternalRealInput, TWYExternalRealOutput> channel;
  auto& input = channel.Input;
  Ref<TCallback> seen = channel.Seen;
  std::thread::id pusher;
  std::thread([&] {
    pusher = std::this_thread::get_id();
    Push(input.get(), TRZStartSampleRateOperation::Create(8000));
    Push(input.get(), TRZStopOperation::Create());
  }).join();
  const std::vector<TCallback::TSeen> all = seen->Seen();
  ASSERT_EQ(all.size(), 2u) << "both out before the push returned";
  EXPECT_EQ(all[0].Text, "start 8000");
  EXPECT_EQ(all[1].Text, "stop");
  EXPECT_EQ(all[0].ThreadID, pusher);
  EXPECT_EQ(all[1].ThreadID, pusher);
}

TEST(ExternalOrder, PushesIntoAnInputNotWiredGoNowhereAndLeaveItIdle) {
  TOwned<TWYExternalRealInput> input(MakeByClass<TWYExternalRealInput>());
  TOwned<TWYExternalStringValueInput> value(MakeByClass<TWYExternalStringValueInput>());
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(Push(input.get(), TRZStartSampleRateOperation::Create(10)));
    EXPECT_FALSE(Push(input.get(), TRZSuppliedBufferOperation::Create(RealData({1, 2}))));
    EXPECT_FALSE(Push(input.get(), TRZStopOperation::Create()));
    EXPECT_FALSE(Push(value.get(), TRZTypedSuppliedOperation<String>::Create("x" + IntToStr(i))));
  }
  ASSERT_TRUE(KVWaitUntil([&] { return value->OutputPin()->GetValue() == "x2"; })) << "taken, sent to no one";
  // Wired afterwards, the input sends what is pushed then, and nothing from before.
  TOwned<TWYExternalStringValueOutput> output(MakeByClass<TWYExternalStringValueOutput>());
  Ref<TCallback> seen = MakeCallback();
  output->AddExternalCallback(seen);
  ASSERT_TRUE(value->OutputPin()->Connect(output->InputPin()));
  Push(value.get(), TRZTypedSuppliedOperation<String>::Create("y"));
  ASSERT_TRUE(KVWaitUntil([&] { return seen->Count() >= 1; }));
  value.reset(); // the output outlives the input, whose thread may still send to it
  ASSERT_EQ(seen->Count(), 1u);
  EXPECT_EQ(RZOperationAs<TRZTypedSuppliedOperation<String>>(seen->Seen()[0].Operation)->Value, "y");
}

TEST(ExternalOrder, AChannelStoppedAndStartedAgainKeepsTheHostsCallbackAndItsOrder) {
  TChannel<TWYExternalRealInput, TWYExternalRealOutput> channel;
  auto& input = channel.Input;
  Ref<TCallback> seen = channel.Seen;
  std::vector<String> expected;
  for (int run = 0; run < 3; ++run) {
    Push(input.get(), TRZStartSampleRateOperation::Create(100 + run));
    for (int i = 0; i < 20; ++i) Push(input.get(), TRZSuppliedBufferOperation::Create(RealData({double(run * 100 + i)})));
    Push(input.get(), TRZStopOperation::Create());
    expected.push_back("start " + IntToStr(100 + run));
    for (int i = 0; i < 20; ++i) expected.push_back("buffer 1 first " + IntToStr(run * 100 + i));
    expected.push_back("stop");
    ASSERT_TRUE(KVWaitUntil([&] { return seen->Count() == expected.size(); })) << "run " << run;
  }
  EXPECT_EQ(seen->Texts(), expected);
  EXPECT_EQ(channel.Output->CallbackCount(), 1);
}

// ---------------------------------------------------------------------------
// Output callbacks that change the list or free the output.

TEST(ExternalCallbackEdges, ACallbackAddedByACallbackSeesTheNextOperationNotThisOne) {
  TOwned<TWYExternalRealOutput> output(MakeByClass<TWYExternalRealOutput>());
  TOwned<TWYExternalRealInput> input(MakeByClass<TWYExternalRealInput>());
  ASSERT_TRUE(input->OutputPin()->Connect(output->InputPin()));
  Ref<TCallback> adder = MakeCallback("adder:"), added = MakeCallback("added:");
  IRZSExternalFilter* filter = output.get();
  bool once = false;
  adder->OnCall = [&] {
    if (!std::exchange(once, true)) filter->AddExternalCallback(added);
  };
  output->AddExternalCallback(adder);
  Push(input.get(), TRZStartSampleRateOperation::Create(1)); // idle: at once, on this thread
  Push(input.get(), TRZStopOperation::Create());
  EXPECT_EQ(adder->Texts(), (std::vector<String>{"adder:start 1", "adder:stop"}));
  EXPECT_EQ(added->Texts(), std::vector<String>{"added:stop"});
  EXPECT_EQ(output->CallbackCount(), 2);
  input.reset();
}

// The host closes the output on what it got, on the thread that delivered
// it: the delivery ends without touching the freed output, and nothing sent
// afterwards reaches a callback.
TEST(ExternalCallbackEdges, ACallbackMayFreeTheOutputThatShowsItTheOperation) {
  TOwned<TWYExternalRealOutput> output(MakeByClass<TWYExternalRealOutput>());
  TOwned<TWYExternalRealInput> input(MakeByClass<TWYExternalRealInput>());
  ASSERT_TRUE(input->OutputPin()->Connect(output->InputPin()));
  Ref<TCallback> closer = MakeCallback(), after = MakeCallback();
  closer->OnCall = [&] { output.reset(); };
  output->AddExternalCallback(closer);
  output->AddExternalCallback(after);
  Push(input.get(), TRZStartSampleRateOperation::Create(5)); // idle: at once, on this thread
  EXPECT_EQ(output.get(), nullptr);
  ASSERT_GE(closer->Count(), 1u);
  EXPECT_EQ(closer->Texts()[0], "start 5");
  EXPECT_GE(after->Count(), 1u) << "the walk finishes the list it started with";
  const size_t closerSaw = closer->Count(), afterSaw = after->Count();
  Push(input.get(), TRZSuppliedBufferOperation::Create(RealData({1})));
  Push(input.get(), TRZStopOperation::Create());
  input.reset(); // its thread ends; nothing it sent reached a callback
  EXPECT_EQ(closer->Count(), closerSaw);
  EXPECT_EQ(after->Count(), afterSaw);
}

// The host closes the channel on the stop it pushed while the input was idle:
// the stop goes out on the host's thread, where the callback frees the input;
// the push returns without touching it.
TEST(ExternalCallbackEdges, ACallbackMayFreeTheInputOnAStopPushedWhileIdle) {
  TOwned<TWYExternalRealOutput> output(MakeByClass<TWYExternalRealOutput>());
  TWYExternalRealInput* input = MakeByClass<TWYExternalRealInput>();
  ASSERT_TRUE(input->OutputPin()->Connect(output->InputPin()));
  Ref<TCallback> closer = MakeCallback();
  bool freed = false;
  closer->OnCall = [&] {
    if (RZIsOperation<TRZStopOperation>(closer->Seen().back().Operation) && !std::exchange(freed, true)) input->Free();
  };
  output->AddExternalCallback(closer);
  Push(input, TRZStartSampleRateOperation::Create(5));
  Push(input, TRZStopOperation::Create());
  EXPECT_TRUE(freed);
  EXPECT_EQ(closer->Texts(), (std::vector<String>{"start 5", "stop"})) << "the freed input's parting sends nothing more";
}

} // namespace
} // namespace Korvane::ExternalTest
