// The body of main of a benchmark program over the visual layer: Qt's
// offscreen platform (unless the caller's environment names another) at a
// scale of 1, the application made before the runs and finished after them.
// AFirst, when given, runs once the application is made, before the runs.
// Answers main's status: 1 for an argument Google Benchmark does not know.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Vcl.Forms.h"

namespace Korvane {

inline int RunOffscreenBenchmarks(int argc, char** argv, void (*AFirst)() = nullptr) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  Application->Initialize();
  if (AFirst) AFirst();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Application->Finalize();
  return 0;
}

} // namespace Korvane
