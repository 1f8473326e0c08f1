// One element-wise kernel (y = a * x + y) over 16 million floats: on PoCL
// (the OpenCL CPU device), with and without moving the data in and out, and
// as a plain single-threaded loop.
#include "Korvane.OpenCL.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Korvane;

namespace {

// Times the same saxpy over 16 * 1,048,576 = 16,777,216 floats per array in three ways. Both
// OpenCL cases share one TSetup, built on first use and kept until exit, so device setup stays
// outside their timed loops and the y values carry over between passes. The plain loop works on
// its own arrays and needs no OpenCL platform.
constexpr uint32_t Count = 16u << 20;

const char* Source = R"CL(
__kernel void saxpy(float alpha, __global const float* x, __global float* y) {
  size_t i = get_global_id(0);
  y[i] = alpha * x[i] + y[i];
}
)CL";

struct TSetup {
  std::vector<float> X = std::vector<float>(Count, 1.5f), Y = std::vector<float>(Count, 0.25f);
  Ref<IOCLContext> Context;
  Ref<IOCLCommandQueue> Queue;
  Ref<IOCLKernel> Kernel;
  Ref<IOCLBuffer> BX, BY;

  TSetup() {
    const std::vector<Ref<IOCLPlatform>> Platforms = TOpenCL::GetPlatforms();
    for (const Ref<IOCLPlatform>& p : Platforms)
      if (p->GetName().find("Portable Computing Language") != String::npos) Context = p->CreateContext();
    // With no PoCL platform the members below stay null, so each OpenCL case checks Context before
    // touching them.
    if (!Context) return;
    Queue = Context->CreateCommandQueue();
    Kernel = Context->CreateProgram(Source)->CreateKernel("saxpy");
    BX = Context->CreateBuffer({omfReadOnly, omfCopyHostPtr}, Count * 4, X.data());
    BY = Context->CreateBuffer({omfReadWrite, omfCopyHostPtr}, Count * 4, Y.data());
    Kernel->SetValue("alpha", 1.0001f);
    Kernel->SetArg("x", BX);
    Kernel->SetArg("y", BY);
  }
};

TSetup& Setup() {
  static TSetup s;
  return s;
}

void BM_SaxpyPoCL(benchmark::State& state) {
  TSetup& s = Setup();
  if (!s.Context) return state.SkipWithError("PoCL is not installed");
  for (auto _ : state) {
    s.Queue->EnqueueKernel(s.Kernel, {Count});
    // Enqueueing only queues the work; without this wait the loop would time the submission.
    s.Queue->Finish();
  }
  // Each element counts 12 bytes: x read, y read and y written, 4 each, or 201,326,592 bytes a
  // pass.
  state.SetBytesProcessed(int64_t(state.iterations()) * Count * 12);
}
// Wall-clock time, since PoCL may run the kernel on threads whose CPU time the calling thread does
// not show.
BENCHMARK(BM_SaxpyPoCL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaxpyPoCLWithTransfers(benchmark::State& state) {
  TSetup& s = Setup();
  if (!s.Context) return state.SkipWithError("PoCL is not installed");
  for (auto _ : state) {
    s.Queue->WriteBuffer(s.BX, false, 0, Count * 4, s.X.data());
    s.Queue->WriteBuffer(s.BY, false, 0, Count * 4, s.Y.data());
    s.Queue->EnqueueKernel(s.Kernel, {Count});
    // The blocking read ends the pass with the result in s.Y, which the next pass uploads again:
    // 0.25 becomes about 1.75015, then 3.2503.
    s.Queue->ReadBuffer(s.BY, true, 0, Count * 4, s.Y.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Count * 12);
}
BENCHMARK(BM_SaxpyPoCLWithTransfers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaxpyLoop(benchmark::State& state) {
  std::vector<float> x(Count, 1.5f), y(Count, 0.25f);
  const float a = 1.0001f;
  for (auto _ : state) {
    float* py = y.data();
    const float* px = x.data();
    for (uint32_t i = 0; i < Count; ++i) py[i] = a * px[i] + py[i];
    benchmark::DoNotOptimize(py);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Count * 12);
}
BENCHMARK(BM_SaxpyLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
