// Float text and Format beside the C library's snprintf.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "System.SysUtils.h"

using namespace Korvane;

namespace {

// Both general loops index this with i++ % 6, so a run cycles through short, 15-digit, negative
// and exponent texts rather than repeating one value.
const double kValues[] = {0.1, 1.0 / 3, 123456.789, -2.5e-7, 1e300, 42};

void FloatToStrGeneral(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FloatToStr(kValues[i++ % std::size(kValues)]));
}
BENCHMARK(FloatToStrGeneral);

void SnprintfGeneral(benchmark::State& state) {
  size_t i = 0;
  char buf[40];
  for (auto _ : state) {
    // At most 22 characters come out (sign, 15 digits, point and an exponent such as e+300), so
    // the 40-byte buffer never cuts the text.
    std::snprintf(buf, sizeof buf, "%.15g", kValues[i++ % std::size(kValues)]);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(SnprintfGeneral);

void FormatMixed(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Format("%s = %d (%.2f)", {"value", 42, 3.14159}));
}
BENCHMARK(FormatMixed);

void SnprintfMixed(benchmark::State& state) {
  char buf[64];
  for (auto _ : state) {
    std::snprintf(buf, sizeof buf, "%s = %d (%.2f)", "value", 42, 3.14159);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(SnprintfMixed);

} // namespace
