// A host on real wires: external real input -> generic real filter (doubling
// handler) -> external real output. What the host pushes reaches its callback
// in push order (start at once on the pushing thread, data on the input's
// thread, a stop behind the data pushed before it), as copies; a wrong buffer
// kind or no buffer fails in the pusher and queues nothing.
#include <gtest/gtest.h>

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

} // namespace
} // namespace Korvane::ExternalTest
