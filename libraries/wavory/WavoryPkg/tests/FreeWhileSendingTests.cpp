// Filters freed on the main thread while another thread keeps sending into
// them through a real wire (a diagram edited while it runs): the free waits
// for a delivery under way and refuses later ones, so nothing runs in a filter
// whose state is going, and nothing arrives downstream once the free returned.
#include "WavoryTestSupport.h"

#include "WYLowPass.h"
#include "WYMedian.h"
#include "WaitTestSupport.h"

#include <atomic>
#include <functional>
#include <thread>

namespace Korvane::WavoryTest {
namespace {

// Counts the buffers that arrive.
class TCountingSink : public TLockComponent {
  KV_CLASS_INLINE(TCountingSink, TLockComponent)
public:
  explicit TCountingSink(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    In = TWYRZRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                  TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                        const Ref<IRZNotifyOperation>& AOp, TRZNotifyState) {
                                    if (RZIsOperation<TRZSuppliedBufferOperation>(AOp))
                                      Received.fetch_add(1, std::memory_order_acq_rel);
                                    return true;
                                  }));
  }
  std::atomic<int64_t> Received{0};
  Ref<TWYRZRealSinkPin> In;
};

struct TFreeCase {
  const char* Name;
  std::function<TWYCommonRealFilter*()> Make;
};

TWYCommonRealFilter* Median(bool AThreaded) {
  TWYMedian* f = TWYMedian::Create(nullptr);
  f->SetMask(31);
  f->Threading()->SetEnabled(AThreaded);
  return f;
}

TWYCommonRealFilter* LowPass(TWYFilterType AType, bool AThreaded) {
  TWYLowPass* f = TWYLowPass::Create(nullptr);
  f->SetFilterType(AType);
  f->SetOrder(8);
  f->Threading()->SetEnabled(AThreaded);
  return f;
}

TEST(FreeWhileSending, AFilterFreedWhileAnotherThreadSendsIntoItTakesNoDeliveryAfterwards) {
  const TFreeCase cases[] = {
      {"median", [] { return Median(false); }},
      {"median on its worker", [] { return Median(true); }},
      {"IIR low pass", [] { return LowPass(ftIIR, false); }},
      {"biquad low pass on its worker", [] { return LowPass(ftBiquadIIR, true); }},
  };
  const Ref<IWYData> block = RealData(std::vector<double>(4096, 0.5));
  for (const TFreeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int round = 0; round < 40; ++round) {
      TOwned<TComboSource> source(TComboSource::Create(nullptr));
      TOwned<TCountingSink> sink(TCountingSink::Create(nullptr));
      TOwned<TWYCommonRealFilter> filter(c.Make());
      ASSERT_TRUE(source->Out->Connect(filter->InputPin()));
      ASSERT_TRUE(filter->OutputPin()->Connect(sink->In.Get()));
      std::atomic<bool> done{false};
      std::atomic<int64_t> sent{0};
      std::thread sender([&] {
        source->Out->Notify(TRZStartSampleRateOperation::Create(100000));
        while (!done.load(std::memory_order_acquire)) {
          source->Out->SubmitBuffer(block);
          sent.fetch_add(1, std::memory_order_acq_rel);
        }
      });
      ASSERT_TRUE(KVWaitUntil([&] { return sink->Received.load() >= 3; })) << "the stream flows";
      filter.reset(); // freed while the sender is inside it, or about to be
      const int64_t arrived = sink->Received.load();
      const int64_t sentAtFree = sent.load();
      ASSERT_TRUE(KVWaitUntil([&] { return sent.load() >= sentAtFree + 20; })) << "the sender goes on";
      done = true;
      sender.join();
      EXPECT_EQ(sink->Received.load(), arrived) << "nothing arrives through a freed filter";
      EXPECT_FALSE(source->Out->IsConnected());
    }
  }
}

} // namespace
} // namespace Korvane::WavoryTest
