// The filter-chain rig shared by the chain benchmarks: blocks of 1024 real
// samples from a source pumped directly (no clock) through a chain of filters
// into a sink that counts what arrives; on the delivering thread, or each
// filter on its own worker. Items are samples.
#pragma once

#include "WYBasicDispatcher.h"
#include "WYCommonGen.h"
#include "WYCommonTypedFilter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Korvane::Bench {

constexpr uint32_t BlockSize = 1024;
constexpr int Filters = 5;
// Blocks sent per iteration by the threaded runs, which then wait for every
// worker: bursts of 64, or a stream of 4096 (4 Mi samples) whose start and
// end weigh little, as a long run of a diagram (or GNU Radio's chain of 100 M
// samples in the comparison) has them.
constexpr int Batch = 64;
constexpr int StreamBatch = 4096;

struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

class TBenchEnds : public TLockComponent {
  KV_CLASS_INLINE(TBenchEnds, TLockComponent)
public:
  TBenchEnds() {
    auto accept = [](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>&,
                     TRZNotifyState) { return true; };
    Out = TWYRZComboRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr, TRZNotifyEvent(accept));
    In = TWYRZRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                  TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                        const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
                                    if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation))
                                      Received.fetch_add(1, std::memory_order_release);
                                    return true;
                                  }));
  }
  std::atomic<int64_t> Received{0};
  Ref<TWYRZComboRealSourcePin> Out;
  Ref<TWYRZRealSinkPin> In;
};

class TBenchFilter : public TWYCommonRealFilter {
  KV_CLASS_INLINE(TBenchFilter, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>& AOut, bool&) override {
    if (Factor == 1.0) return;
    const double* in = AIn->Read();
    ippsMulC_64f(in, Factor, AOut->Write(), static_cast<int>(AOut->GetSize()));
  }
  // Element-wise: writes over its input when the sender hands the block over.
  bool CanWriteOverInput() override { return WriteOver; }
  // Factor is set before the stream starts: the output side guards nothing
  // else, so a delivery without a worker skips its hold (unless Locked).
  bool ProcessingUnderInputSide() override { return !Locked; }
  double Factor = 1.0;
  bool WriteOver = true;
  bool Locked = false;
};

// A generator of blocks of zeros, as GNU Radio's null source: each block is
// written afresh (the hook leaves the zeros every fresh buffer starts on) and
// handed over to the first filter; pumped directly (externally clocked).
class TBenchGen : public TWYCommonRealGen {
  KV_CLASS_INLINE(TBenchGen, TWYCommonRealGen)
public:
  TBenchGen() {
    SetBufferSize(int32_t(BlockSize));
    SetClockSource(csExternal);
  }
  void ProduceBuffer(Ref<IWYRealBuffer>&, bool&, bool&) override {}
};

// Five filters made by AMake, on workers of their own when AThreaded, wired
// from AHead (AEnds.Out when nil) into AEnds.In; started from AEnds.Out
// (a generator head starts itself).
template <class F>
std::vector<std::unique_ptr<F, TFree>> WireChain(TBenchEnds& AEnds, const std::function<F*()>& AMake, bool AThreaded,
                                                 TRZBasicPin* AHead = nullptr) {
  std::vector<std::unique_ptr<F, TFree>> filters;
  TRZBasicPin* last = AHead ? AHead : AEnds.Out.Get();
  for (int i = 0; i < Filters; ++i) {
    filters.emplace_back(AMake());
    filters.back()->Threading()->SetEnabled(AThreaded);
    last->Connect(filters.back()->InputPin());
    last = filters.back()->OutputPin();
  }
  last->Connect(AEnds.In.Get());
  if (!AHead) AEnds.Out->Notify(TRZStartSampleRateOperation::Create(44100));
  return filters;
}

// AGenerated: from a TBenchGen (else the ends' source pin submits one block
// it keeps, so the first filter cannot write over it).
template <class F>
void RunChain(benchmark::State& state, const std::function<F*()>& AMake, bool AThreaded, int ABatch = Batch,
              bool AGenerated = false) {
  std::unique_ptr<TBenchEnds, TFree> ends(TBenchEnds::Create());
  std::unique_ptr<TBenchGen, TFree> gen(AGenerated ? TBenchGen::Create() : nullptr);
  Ref<IWYData> block(TWYRealBuffer::CreateValue(1.0, BlockSize)->GetDataIntf());
  const auto filters = WireChain(*ends, AMake, AThreaded, gen ? gen->OutputPin() : nullptr);
  if (gen) gen->Start();
  const int perIteration = AThreaded ? ABatch : 1;
  for (auto _ : state) {
    for (int i = 0; i < perIteration; ++i)
      if (gen) gen->Pump();
      else ends->Out->SubmitBuffer(block);
    if (AThreaded)
      for (auto& f : filters) f->FilterThread()->GetQueueEvent()->WaitFor();
  }
  if (gen) gen->Stop();
  else ends->Out->Stop();
  state.SetItemsProcessed(int64_t(state.iterations()) * perIteration * BlockSize);
}

// One block through five multiplying filters on workers of their own after a
// pause of state.range(0) microseconds (by then the workers spin or
// sleep): the time from its sending until the sink has it (manual time).
inline void ChainLatency(benchmark::State& state) {
  std::unique_ptr<TBenchEnds, TFree> ends(TBenchEnds::Create());
  Ref<IWYData> block(TWYRealBuffer::CreateValue(1.0, BlockSize)->GetDataIntf());
  const auto filters = WireChain<TBenchFilter>(
      *ends,
      [] {
        TBenchFilter* f = TBenchFilter::Create(nullptr);
        f->Factor = 1.5;
        return f;
      },
      true);
  const auto pause = std::chrono::microseconds(state.range(0));
  for (auto _ : state) {
    std::this_thread::sleep_for(pause);
    const int64_t received = ends->Received.load(std::memory_order_acquire);
    const auto start = std::chrono::steady_clock::now();
    ends->Out->SubmitBuffer(block);
    while (ends->Received.load(std::memory_order_acquire) == received) {
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ends->Out->Stop();
}

// AWriteOver: the filters write over their input when it is handed over
// (else each writes a block of its own, as a hook that does not opt in).
// ALocked: the filters take their output side for every buffer on the
// delivering thread, as a filter whose output side guards more must.
inline void Chain(benchmark::State& state, double AFactor, bool AThreaded, int ABatch = Batch, bool AWriteOver = true,
                  bool ALocked = false, bool AGenerated = false) {
  RunChain<TBenchFilter>(
      state,
      [AFactor, AWriteOver, ALocked] {
        TBenchFilter* f = TBenchFilter::Create(nullptr);
        f->Factor = AFactor;
        f->WriteOver = AWriteOver;
        f->Locked = ALocked;
        return f;
      },
      AThreaded, ABatch, AGenerated);
}

} // namespace Korvane::Bench
