// The filter preview's redraw while designing (a 255-tap FIR low-pass
// designed anew, its response at 257 points, the three scopes filled and
// refreshed), beside scipy.signal.firwin and freqz for the same design and
// points, timed by the Python side in the same run. Aim: at most 2x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchOffscreenMain.h"
#include "Korvane.Inplace.Wavory.FilterPreview.h"
#include "Korvane.MainThread.h"
#include "Vcl.Forms.h"
#include "WYLowPass.h"

namespace {

using namespace Korvane;

void BM_FilterPreviewUpdateView(benchmark::State& AState) {
  TWYLowPass* filter = TWYLowPass::Create(nullptr);
  filter->SetOrder(255);
  filter->SetFrequency(1000);
  TWYFilterHostedPreviewForm* form = TWYFilterHostedPreviewForm::Create(filter, nullptr, nullptr, dmDesign);
  if (filter->TapsCount() != 255) AState.SkipWithError("the design has not 255 taps");
  // With the scopes' refreshes the main thread serves.
  for (auto _ : AState) {
    form->UpdateView();
    ProcessMainThreadExecuteQueueAll();
  }
  form->Free();
  filter->Free();
}
BENCHMARK(BM_FilterPreviewUpdateView)->Unit(benchmark::kMicrosecond);

void BM_ScipyFirwinFreqz(benchmark::State& AState) {
  const std::string command = "/usr/bin/python3 " KV_BENCH_DIR "/filter_preview_reference.py 2000";
  for (auto _ : AState) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return AState.SkipWithError("python3 did not start");
    char line[64] = {};
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    if (!read) return AState.SkipWithError("the reference printed nothing (scipy missing?)");
    AState.SetIterationTime(std::strtod(line, nullptr));
  }
}
BENCHMARK(BM_ScipyFirwinFreqz)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
