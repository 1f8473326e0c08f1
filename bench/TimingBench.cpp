// Timing and logic: the cost of one clock tick reaching a counter, beside a
// supplied-value wire hop of the same run; bitwise operations on 4096-bit
// values beside a plain byte loop; the rate a precise 1 kHz clock achieves on
// the system clock over 2 s; one value reaching an Or gate of 100 and of
// 10,000 inputs, at one input and at every input.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "BenchPassThrough.h"
#include "PXClockGen.h"
#include "PXMeasurement.h"
#include "QBMultiInputLogic.h"
#include "QBStreamTypes.h"

using namespace Korvane;

namespace {

using Bench::TPassThrough;

void BM_SuppliedValueHop(benchmark::State& state) {
  TOwnedObject<TPassThrough> pass(TPassThrough::Create());
  Ref<TRZRealSourcePin> head = TRZRealSourcePin::Create(nullptr);
  Ref<TRZRealSinkPin> tail = TRZRealSinkPin::Create(nullptr);
  head->Connect(pass->Input.Get());
  pass->Output->Connect(tail.Get());
  double v = 0;
  for (auto _ : state) head->Send(v += 1); // two hops: into the component, out of it
  benchmark::DoNotOptimize(tail->GetValue());
  state.counters["per_hop"] =
      benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SuppliedValueHop);

// One tick of a clock generator into a counter (and the counter's output
// value): the generator's tick step, as its full-speed thread runs it.
void BM_ClockTickToCounter(benchmark::State& state) {
  TOwnedObject<TPXClockGen> clock(TPXClockGen::Create(nullptr));
  TOwnedObject<TPXCounter> counter(TPXCounter::Create(nullptr));
  Ref<TRZInt64SinkPin> sink = TRZInt64SinkPin::Create(nullptr);
  clock->OutputPin()->Connect(counter->ClockInputPin());
  counter->OutputPin()->Connect(sink.Get());
  clock->SetMode(tcmExternal);
  clock->Start();
  for (auto _ : state) clock->Pump();
  benchmark::DoNotOptimize(sink->GetValue());
  clock->Stop();
}
BENCHMARK(BM_ClockTickToCounter);

// 4096-bit operations against a plain loop over two byte vectors.
template <int Op> void BM_Bits(benchmark::State& state) {
  Ref<IKVBits> a = TKVBits::CreateSize(4096)->Intf();
  Ref<IKVBits> b = TKVBits::CreateSize(4096)->Intf();
  for (int32_t i = 0; i < 4096; i += 3) b->SetBit(i, true);
  for (auto _ : state) {
    if constexpr (Op == 0) a->OrBy(b);
    else if constexpr (Op == 1) a->AndBy(b);
    else a->XorBy(b);
    benchmark::DoNotOptimize(a->GetArray().data());
  }
}
BENCHMARK(BM_Bits<0>)->Name("BM_OrBy4096");
BENCHMARK(BM_Bits<1>)->Name("BM_AndBy4096");
BENCHMARK(BM_Bits<2>)->Name("BM_XorBy4096");

void BM_PlainByteLoop4096(benchmark::State& state) {
  std::vector<uint8_t> a(512), b(512);
  for (size_t i = 0; i < b.size(); i += 3) b[i] = 0x49;
  for (auto _ : state) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(a[i] ^ b[i]);
    benchmark::DoNotOptimize(a.data());
  }
}
BENCHMARK(BM_PlainByteLoop4096);

// One value sent to an Or gate of range(0) inputs, wired to one of them
// (range(1) 0) or to all of them (1): the cost per input change, which should
// not grow with the number of inputs.
void BM_GateValueSent(benchmark::State& state) {
  const int32_t inputs = int32_t(state.range(0));
  const bool everyInput = state.range(1) != 0;
  TOwnedObject<TQBOr> gate(TQBOr::Create(nullptr));
  gate->SetInputCount(inputs);
  Ref<TQBRZBinarySourcePin> source = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  for (int32_t i = 0; i < (everyInput ? inputs : 1); ++i) source->Connect(gate->Input(i));
  Ref<TQBRZBinarySinkPin> tail = TQBRZBinarySinkPin::Create(nullptr, nullptr);
  gate->OutputPin()->Connect(tail.Get());
  const Ref<IKVBits> values[] = {KVBit(true), KVBit(false)};
  size_t n = 0;
  for (auto _ : state) source->SendValue(values[n++ & 1]);
  benchmark::DoNotOptimize(tail->Value());
  state.counters["per_input_change"] = benchmark::Counter(
      double(everyInput ? inputs : 1), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GateValueSent)->ArgsProduct({{100, 10000}, {0, 1}})->ArgNames({"inputs", "every_input"});

// A precise clock at 1 kHz on the system clock for 2 s: the achieved rate.
void BM_PreciseClock1kHz(benchmark::State& state) {
  for (auto _ : state) {
    TOwnedObject<TPXClockGen> clock(TPXClockGen::Create(nullptr));
    TOwnedObject<TPXCounter> counter(TPXCounter::Create(nullptr));
    clock->OutputPin()->Connect(counter->ClockInputPin());
    clock->SetRate(1000);
    const auto start = std::chrono::steady_clock::now();
    clock->Start();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    clock->Stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["achieved_hz"] = double(counter->Count()) / seconds;
    state.counters["error_pct"] = (double(counter->Count()) / seconds - 1000.0) / 10.0;
  }
}
BENCHMARK(BM_PreciseClock1kHz)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
