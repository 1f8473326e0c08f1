// The machine's own limit for a chain with a thread per filter, beside which
// the threaded chain benchmarks are read: a source, five stages and a sink,
// each its own thread, passing bare pointers to blocks of 1024 doubles
// through single-sender rings of 16 that spin (yielding after a while), each
// stage multiplying by a constant; no objects, locks, wires or counts. The
// stage writes into a block of its own, taken back from the stage after it
// once that is done with it, as our filters write into fresh storage (AInPlace
// false), or into the block it received (true), which no stage of ours does.
// The source writes one sample per block. Items are samples.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sched.h>
#include <thread>
#include <vector>

namespace Korvane::Bench {

class TIdealChain {
public:
  static constexpr int Samples = 1024;
  static constexpr int Stages = 5;
  static constexpr uint64_t RingSize = 16;
  static constexpr uint64_t PoolSize = 24; // blocks each producer makes (more than its rings hold)

  explicit TIdealChain(bool AInPlace) : FInPlace(AInPlace) {
    for (int s = 0; s <= Stages; ++s)
      for (uint64_t i = 0; i < PoolSize; ++i) {
        FBlocks.emplace_back(new TBlock);
        FBlocks.back()->Owner = AInPlace ? 0 : s;
        for (double& d : FBlocks.back()->Data) d = 1.0;
        if (s == 0 || !AInPlace) FPools[s].push_back(FBlocks.back().get());
      }
    for (int s = 0; s < Stages; ++s) FThreads.emplace_back([this, s] { Stage(s); });
    FThreads.emplace_back([this] { Sink(); });
  }
  ~TIdealChain() {
    Send(nullptr); // each stage passes the end on
    for (auto& t : FThreads) t.join();
  }
  // ABlocks through the chain, back when the sink has had them all.
  void Run(int ABlocks) {
    const uint64_t target = FSunk.load(std::memory_order_acquire) + uint64_t(ABlocks);
    for (int i = 0; i < ABlocks; ++i) {
      TBlock* block = Get(0);
      block->Data[0] = 1.0;
      Send(block);
    }
    for (int spins = 0; FSunk.load(std::memory_order_acquire) < target;) Relax(spins);
  }

private:
  struct alignas(64) TBlock {
    double Data[Samples];
    int Owner = 0;
  };
  template <uint64_t ASize> struct TRing {
    alignas(64) std::atomic<uint64_t> Head{0};
    alignas(64) std::atomic<uint64_t> Tail{0};
    alignas(64) TBlock* Slots[ASize] = {};
    void Push(TBlock* ABlock) {
      const uint64_t tail = Tail.load(std::memory_order_relaxed);
      for (int spins = 0; tail - Head.load(std::memory_order_acquire) >= ASize;) Relax(spins);
      Slots[tail % ASize] = ABlock;
      Tail.store(tail + 1, std::memory_order_release);
    }
    TBlock* Pop() {
      const uint64_t head = Head.load(std::memory_order_relaxed);
      for (int spins = 0; Tail.load(std::memory_order_acquire) == head;) Relax(spins);
      TBlock* block = Slots[head % ASize];
      Head.store(head + 1, std::memory_order_release);
      return block;
    }
  };
  static void Relax(int& ASpins) {
    if (++ASpins < 4000) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else sched_yield();
  }
  void Send(TBlock* ABlock) { FRings[0].Push(ABlock); }
  // A block of producer AStage's own (0: the source): one it has not used
  // yet, else one given back.
  TBlock* Get(int AStage) {
    if (FUsed[AStage] < FPools[AStage].size()) return FPools[AStage][FUsed[AStage]++];
    return FBack[AStage].Pop();
  }
  void GiveBack(TBlock* ABlock) { FBack[ABlock->Owner].Push(ABlock); }
  void Stage(int AStage) {
    for (;;) {
      TBlock* in = FRings[AStage].Pop();
      if (!in) {
        FRings[AStage + 1].Push(nullptr);
        return;
      }
      TBlock* out = in;
      if (FInPlace)
        for (double& d : in->Data) d *= 1.0000001;
      else {
        out = Get(AStage + 1);
        for (int k = 0; k < Samples; ++k) out->Data[k] = in->Data[k] * 1.0000001;
        GiveBack(in);
      }
      FRings[AStage + 1].Push(out);
    }
  }
  void Sink() {
    double sum = 0;
    while (TBlock* block = FRings[Stages].Pop()) {
      sum += block->Data[0];
      GiveBack(block);
      FSunk.fetch_add(1, std::memory_order_release);
    }
    benchmark::DoNotOptimize(sum);
  }

  const bool FInPlace;
  std::vector<std::unique_ptr<TBlock>> FBlocks;
  std::vector<TBlock*> FPools[Stages + 1];
  size_t FUsed[Stages + 1] = {};
  TRing<RingSize> FRings[Stages + 1]; // FRings[s]: into stage s (Stages: into the sink)
  // FBack[s]: blocks of producer s given back; room for all of them, so a
  // stage never waits for a producer that has stopped taking blocks.
  TRing<2 * PoolSize> FBack[Stages + 1];
  alignas(64) std::atomic<uint64_t> FSunk{0};
  std::vector<std::thread> FThreads;
};

inline void IdealChain(benchmark::State& state, bool AInPlace, int ABatch) {
  TIdealChain chain(AInPlace);
  chain.Run(ABatch); // every thread running and every pool in use
  for (auto _ : state) chain.Run(ABatch);
  state.SetItemsProcessed(int64_t(state.iterations()) * ABatch * TIdealChain::Samples);
}

} // namespace Korvane::Bench
