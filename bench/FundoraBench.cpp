// The portable vector primitives on the sizes of the comparison script
// (bench/fundora_compare.py runs the same operations in numpy and FFTW).
#include <benchmark/benchmark.h>

#include "WYBasicDispatcher.h"

#include <memory>
#include <random>
#include <vector>

using namespace Korvane;

namespace {

constexpr int Million = 1000000;

// A fixed seed repeats the same values on each run; callers pass different seeds where two
// operands must differ. Values lie in [-1, 1).
std::vector<double> RandomVector(size_t n, unsigned Seed) {
  std::mt19937_64 Gen(Seed);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = U(Gen);
  return v;
}

// Element-wise operations write into a new buffer each time, as numpy's a + b does.
void BM_Add(benchmark::State& State) {
  const auto a = RandomVector(Million, 1), b = RandomVector(Million, 2);
  for (auto _ : State) {
    // Plain new[] leaves the doubles uninitialised, so the timing holds the allocation, the
    // operation and the release, but no zero fill as std::make_unique would add.
    std::unique_ptr<double[]> d(new double[Million]);
    ippsAdd_64f(a.data(), b.data(), d.get(), Million);
    benchmark::DoNotOptimize(d.get());
  }
}
BENCHMARK(BM_Add);

void BM_Multiply(benchmark::State& State) {
  const auto a = RandomVector(Million, 1), b = RandomVector(Million, 2);
  for (auto _ : State) {
    std::unique_ptr<double[]> d(new double[Million]);
    ippsMul_64f(a.data(), b.data(), d.get(), Million);
    benchmark::DoNotOptimize(d.get());
  }
}
BENCHMARK(BM_Multiply);

void BM_DotProd(benchmark::State& State) {
  const auto a = RandomVector(Million, 1), b = RandomVector(Million, 2);
  double r = 0;
  for (auto _ : State) {
    ippsDotProd_64f(a.data(), b.data(), Million, &r);
    // Marks the result as used; otherwise the compiler could drop a computation nobody reads.
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DotProd);

void BM_Mean(benchmark::State& State) {
  const auto a = RandomVector(Million, 1);
  double r = 0;
  for (auto _ : State) {
    ippsMean_64f(a.data(), Million, &r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Mean);

void BM_StdDev(benchmark::State& State) {
  const auto a = RandomVector(Million, 1);
  double r = 0;
  for (auto _ : State) {
    ippsStdDev_64f(a.data(), Million, &r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_StdDev);

void BM_Conv(benchmark::State& State) {
  const auto x = RandomVector(100000, 1), h = RandomVector(64, 2);
  // A full convolution has 100000 + 64 - 1 = 100063 values, so the size must follow both lengths
  // passed below. The buffer is reused across iterations, which keeps its allocation out of the
  // timing.
  std::vector<double> d(100000 + 64 - 1);
  for (auto _ : State) {
    ippsConv_64f(x.data(), 100000, h.data(), 64, d.data());
    benchmark::DoNotOptimize(d.data());
  }
}
BENCHMARK(BM_Conv);

void BM_FFTComplex(benchmark::State& State) {
  const int Order = static_cast<int>(State.range(0));
  const size_t N = size_t(1) << Order;
  const auto r = RandomVector(2 * N, 3);
  std::vector<Ipp64fc> x(N), X(N);
  // Consecutive random values become real and imaginary parts, x[1] = {r[2], r[3]}, which is why r
  // holds 2 * N doubles.
  for (size_t i = 0; i < N; ++i) x[i] = {r[2 * i], r[2 * i + 1]};
  IppsFFTSpec_C_64fc* Spec = nullptr;
  // The spec is built once before the loop and freed after it, so the loop times the transform
  // alone. It depends on Order and has to be made anew for each size.
  ippsFFTInitAlloc_C_64fc(&Spec, Order, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone);
  for (auto _ : State) {
    ippsFFTFwd_CToC_64fc(x.data(), X.data(), Spec, nullptr);
    benchmark::DoNotOptimize(X.data());
  }
  ippsFFTFree_C_64fc(Spec);
}
// Both ends are included: orders 10 to 16 give seven sizes, from 1024 to 65536 points.
BENCHMARK(BM_FFTComplex)->DenseRange(10, 16);

void BM_FFTReal(benchmark::State& State) {
  const int Order = static_cast<int>(State.range(0));
  const size_t N = size_t(1) << Order;
  const auto x = RandomVector(N, 4);
  // The packed half spectrum has N / 2 + 1 complex values, two doubles more than the input: for N
  // = 1024 that is 513 pairs, or 1026 doubles.
  std::vector<double> X(N + 2);
  IppsFFTSpec_R_64f* Spec = nullptr;
  ippsFFTInitAlloc_R_64f(&Spec, Order, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone);
  for (auto _ : State) {
    ippsFFTFwd_RToCCS_64f(x.data(), X.data(), Spec, nullptr);
    benchmark::DoNotOptimize(X.data());
  }
  ippsFFTFree_R_64f(Spec);
}
// Same orders as the complex transform, so the two can be compared size by size.
BENCHMARK(BM_FFTReal)->DenseRange(10, 16);

} // namespace
