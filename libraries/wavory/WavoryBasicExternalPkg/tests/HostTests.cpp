// A host on real wires: external real input -> generic real filter (doubling
// handler) -> external real output. What the host pushes reaches its callback
// in push order (start at once on the pushing thread, data on the input's
// thread, a stop behind the data pushed before it), as copies; a wrong buffer
// kind or no buffer fails in the pusher and queues nothing; a host may close
// the channel from the callback that got its data.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "ExternalTestSupport.h"
#include "WYExternalComponents.h"
#include "WYGenericReal.h"

namespace Korvane::ExternalTest {
namespace {

struct TDoubler {
  void Process(TObject*, const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>& AOut, bool&) {
    const double* in = AIn->Read();
    double* out = AOut->Write();
    for (uint32_t i = 0; i < AOut->GetSize(); ++i) out[i] = 2 * in[i];
  }
};

struct THost {
  THost() {
    EXPECT_TRUE(Input->OutputPin()->Connect(Filter->InputPin()));
    EXPECT_TRUE(Filter->OutputPin()->Connect(Output->InputPin()));
    Filter->SetOnProcessData(TWYProcessRealNotify(&Doubler, &TDoubler::Process));
    Output->AddExternalCallback(Seen);
  }
  TDoubler Doubler;
  Ref<TCallback> Seen = MakeCallback();
  // Freed in reverse: the input (and its thread) first.
  TOwned<TWYExternalRealOutput> Output{MakeByClass<TWYExternalRealOutput>()};
  TOwned<TWYGenericReal> Filter{TWYGenericReal::Create(nullptr)};
  TOwned<TWYExternalRealInput> Input{MakeByClass<TWYExternalRealInput>()};
};

TEST(Host, StartBufferAndStopArriveInOrderTheBufferDoubledAsACopyOnTheChannelThread) {
  THost host;
  std::vector<double> samples(512);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = double(i) - 100;
  Ref<IWYData> pushed = RealData(samples);
  Push(host.Input.get(), TRZStartSampleRateOperation::Create(48000));
  Push(host.Input.get(), TRZSuppliedBufferOperation::Create(pushed));
  Push(host.Input.get(), TRZStopOperation::Create());
  ASSERT_TRUE(host.Seen->WaitForStop());
  const std::vector<TCallback::TSeen> all = host.Seen->Seen();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Text, "start 48000");
  EXPECT_EQ(all[0].ThreadID, std::this_thread::get_id()) << "a start with nothing queued goes at once";
  EXPECT_EQ(all[2].Text, "stop");
  EXPECT_EQ(all[1].Thread, "ExternalChannel");
  Ref<IWYRealBuffer> got = RZOperationAs<TRZSuppliedBufferOperation>(all[1].Operation)->Value.As<IWYRealBuffer>();
  ASSERT_EQ(got->GetSize(), 512u);
  for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(got->GetItem(int32_t(i)), 2 * samples[i]) << i;
  Ref<IWYRealBuffer> sent = pushed.As<IWYRealBuffer>();
  for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(sent->GetItem(int32_t(i)), samples[i]) << "pushed buffer changed at " << i;
}

// A stop pushed behind data waits for it: all 100 buffers, in order, then the stop.
TEST(Host, ABurstDeliversEveryBufferBeforeTheStop) {
  THost host;
  Push(host.Input.get(), TRZStartSampleRateOperation::Create(1000));
  for (int i = 0; i < 100; ++i) Push(host.Input.get(), TRZSuppliedBufferOperation::Create(RealData({double(i), 0})));
  Push(host.Input.get(), TRZStopOperation::Create());
  ASSERT_TRUE(host.Seen->WaitForStop());
  std::vector<String> expected{"start 1000"};
  for (int i = 0; i < 100; ++i) expected.push_back("buffer 2 first " + FloatToStr(2.0 * i));
  expected.push_back("stop");
  EXPECT_EQ(host.Seen->Texts(), expected);
}

// An integer buffer, and a supplied operation carrying no buffer at all.
TEST(Host, ABufferThatIsNotRealPushedIntoTheRealInputFailsInTheCallerAndQueuesNothing) {
  const struct {
    const char* Name;
    Ref<IWYData> Pushed;
  } cases[] = {{"integer", Ref<IWYData>(Ref<IWYIntegerBuffer>(TWYIntegerBuffer::CreateValue(1, 4)))},
               {"empty reference", Ref<IWYData>()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THost host;
    EXPECT_THROW(Push(host.Input.get(), TRZSuppliedBufferOperation::Create(c.Pushed)), EIntfCastError);
    // Nothing queued: a stop goes at once, on this thread.
    Push(host.Input.get(), TRZStopOperation::Create());
    const std::vector<TCallback::TSeen> all = host.Seen->Seen();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Text, "stop");
    EXPECT_EQ(all[0].ThreadID, std::this_thread::get_id());
  }
}

// Threads of this process the OS shows named AName.
int ThreadsNamed(const String& AName) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == AName) ++count;
  }
  return count;
}

bool IsData(const Ref<IRZNotifyOperation>& AOperation) {
  return RZOperationAs<TRZSuppliedBufferOperation>(AOperation) ||
         RZOperationAs<TRZTypedSuppliedOperation<String>>(AOperation);
}

// The host closes the channel on the first data it gets: the output's
// callback frees the input on the input's own thread, in the middle of the
// step sending that data. The step ends without touching the freed input
// (ASan), what was queued behind it goes nowhere, and the thread ends.
template <class TIn, class TOut>
void FreeTheInputOnItsFirstData(const std::function<Ref<IRZNotifyOperation>(int)>& AData,
                                const Ref<IRZNotifyOperation>& AStart) {
  ASSERT_TRUE(KVWaitUntil([] { return ThreadsNamed("ExternalChannel") == 0; })) << "no channel of another test";
  TOwned<TOut> output(MakeByClass<TOut>());
  TIn* input = MakeByClass<TIn>();
  ASSERT_TRUE(input->OutputPin()->Connect(output->InputPin()));
  Ref<TCallback> seen = MakeCallback();
  std::atomic<bool> freed{false};
  seen->OnCall = [&] {
    if (IsData(seen->Seen().back().Operation) && !freed.exchange(true)) input->Free();
  };
  output->AddExternalCallback(seen);
  Push(input, AStart);
  // Everything is pushed before the channel thread sends the first data: a
  // callback ahead of the host's holds it until then.
  Ref<IEvent> gate = TEvent::Create(rmManualReset);
  Ref<TCallback> hold = MakeCallback();
  hold->OnCall = [gate] { gate->WaitFor(); };
  output->RemoveExternalCallback(seen);
  output->AddExternalCallback(hold);
  output->AddExternalCallback(seen);
  for (int i = 0; i < 3; ++i) Push(input, AData(i));
  gate->Signal();
  ASSERT_TRUE(KVWaitUntil([&] { return freed.load(); }));
  ASSERT_TRUE(KVWaitUntil([] { return ThreadsNamed("ExternalChannel") == 0; })) << "the channel thread ends";
  size_t data = 0;
  for (const TCallback::TSeen& s : seen->Seen()) data += IsData(s.Operation);
  EXPECT_EQ(data, 1u) << "the first data only: nothing queued behind it went out";
}

TEST(Host, ACallbackFreeingTheInputOnItsChannelThreadEndsTheStepWithoutTouchingIt) {
  {
    SCOPED_TRACE("buffers");
    FreeTheInputOnItsFirstData<TWYExternalRealInput, TWYExternalRealOutput>(
        [](int i) -> Ref<IRZNotifyOperation> { return TRZSuppliedBufferOperation::Create(RealData({double(i)})); },
        TRZStartSampleRateOperation::Create(10));
  }
  {
    SCOPED_TRACE("values");
    FreeTheInputOnItsFirstData<TWYExternalStringValueInput, TWYExternalStringValueOutput>(
        [](int i) -> Ref<IRZNotifyOperation> { return TRZTypedSuppliedOperation<String>::Create("v" + IntToStr(i)); },
        TRZStartRateOperation::Create(10));
  }
}

} // namespace
} // namespace Korvane::ExternalTest
