// One element-wise kernel (y = a * x + y) over 16 million floats through the
// processing engines: the OpenCL context the GPU engine "Default" hands out
// (PoCL here), the thread pool the parallel engine hands out (4 threads,
// strides of MemoryStrideSize floats), beside a single-threaded loop.
#include "Korvane.Processing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Korvane;

namespace {

// 16,777,216 elements, so one float array takes 64 MiB; Count * 4 is 67,108,864 and still fits the
// 32-bit type.
constexpr uint32_t Count = 16u << 20;
constexpr float Alpha = 1.0001f;

struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

// The engine's answer for a settings group holding just that engine.
struct TEngines {
  Ref<IExecutor> Executor;
  int32_t StrideSize = 0;
  Ref<IOCLContext> Context;
  Ref<IOCLPlatform> Platform;
  // Takes the engine's answer into the members and frees the settings group on return; the members
  // hold references of their own, which the benchmarks use afterwards. AStride matters to the
  // parallel engine and is ignored for another.
  explicit TEngines(TClass AEngine, uint32_t AStride = 0) {
    std::unique_ptr<TKVProcessing, TFree> processing(TKVProcessing::Create());
    TKVProcessingEngine* e = processing->Engines()->Add(AEngine);
    if (auto* p = dynamic_cast<TKVParallelProcessingEngine*>(e)) p->SetMemoryStrideSize(AStride);
    processing->GetEngines(nullptr, Executor, StrideSize, Context, Platform);
  }
};

void BM_ProcessingSaxpyGPUEngine(benchmark::State& state) {
  TEngines engines(TKVGPUProcessingEngine::ClassInfo());
  if (!engines.Context) return state.SkipWithError("No OpenCL platform");
  std::vector<float> x(Count, 1.5f), y(Count, 0.25f);
  Ref<IOCLKernel> kernel = engines.Context
                               ->CreateProgram("__kernel void saxpy(float alpha, __global const float* x,"
                                               " __global float* y) { size_t i = get_global_id(0);"
                                               " y[i] = alpha * x[i] + y[i]; }")
                               ->CreateKernel("saxpy");
  // Filled from the vectors at creation; the kernel then works on the buffers, so y grows there by
  // about 1.5 an iteration and is not read back into the host vector.
  Ref<IOCLBuffer> bx = engines.Context->CreateBuffer({omfReadOnly, omfCopyHostPtr}, Count * 4, x.data());
  Ref<IOCLBuffer> by = engines.Context->CreateBuffer({omfReadWrite, omfCopyHostPtr}, Count * 4, y.data());
  kernel->SetValue("alpha", Alpha);
  kernel->SetArg("x", bx);
  kernel->SetArg("y", by);
  Ref<IOCLCommandQueue> queue = engines.Context->CreateCommandQueue();
  state.SetLabel(engines.Platform->GetName());
  for (auto _ : state) {
    queue->EnqueueKernel(kernel, {Count});
    // Enqueuing does not wait for the kernel; without Finish the iteration would time little more
    // than the queueing.
    queue->Finish();
  }
  // Twelve bytes an element: x read, y read and y written, four each. The cast comes first so that
  // the product, 201,326,592 for one iteration, is taken in 64 bits.
  state.SetBytesProcessed(int64_t(state.iterations()) * Count * 12);
}
BENCHMARK(BM_ProcessingSaxpyGPUEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessingSaxpyParallelEngine(benchmark::State& state) {
  TEngines engines(TKVParallelProcessingEngine::ClassInfo(), static_cast<uint32_t>(state.range(0)));
  std::vector<float> x(Count, 1.5f), y(Count, 0.25f);
  // The split follows the stride the engine answered, which must be above zero for the loop to
  // advance.
  const size_t stride = static_cast<size_t>(engines.StrideSize);
  for (auto _ : state) {
    TExecutionTask task;
    for (size_t from = 0; from < Count; from += stride) {
      const size_t to = std::min<size_t>(Count, from + stride);
      // from and to are captured by value because they change or go before the task may run; the
      // vectors by reference, as they outlive WaitFor. The ranges do not overlap, so the tasks
      // need no lock. With a stride of 10240 there are 1,639 tasks, the last covering the
      // remaining 4,096 floats.
      task.Add(engines.Executor->Execute([&x, &y, from, to] {
        float* py = y.data();
        const float* px = x.data();
        for (size_t i = from; i < to; ++i) py[i] = Alpha * px[i] + py[i];
      }));
    }
    task.WaitFor();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Count * 12);
}
// The default stride (10240 floats) and a coarse one of 1 Mi floats.
BENCHMARK(BM_ProcessingSaxpyParallelEngine)->Arg(10240)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessingSaxpyLoop(benchmark::State& state) {
  std::vector<float> x(Count, 1.5f), y(Count, 0.25f);
  for (auto _ : state) {
    float* py = y.data();
    const float* px = x.data();
    for (uint32_t i = 0; i < Count; ++i) py[i] = Alpha * px[i] + py[i];
    // Keeps the compiler from dropping a loop whose results nothing else reads.
    benchmark::DoNotOptimize(py);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Count * 12);
}
BENCHMARK(BM_ProcessingSaxpyLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
