// The terminal's receive step with its history full: a stream without line
// breaks and one of 40-character lines, in chunks of 1, 16 and 4096 bytes,
// with a history of 10 lines (the reference) and of 1000 (the default).
// Each chunk's cost follows its own length, not the history's: the rows of
// 1000 lines run within about 1x of those of 10.
// The refresh of a shown terminal with its default history full, with and
// without line breaks: a long line is shown in lines of 256 characters, so
// the row without breaks costs about what the one with them does (shown as
// one line of 256000 characters, it took one to four seconds).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchOffscreenMain.h"
#include "Korvane.MainThread.h"
#include "MZTerminal.h"
#include "Vcl.Forms.h"
#include "Vcl.Controls.h"
#include "WYStreamOperations.h"

namespace {

using namespace Korvane;

void BM_TerminalReceive(benchmark::State& state) {
  const size_t chunk = size_t(state.range(0));
  const bool lines = state.range(1) != 0;
  const int32_t history = int32_t(state.range(2));
  TMZTerminal* terminal = TMZTerminal::Create(nullptr);
  terminal->SetMaxLines(history);
  Ref<TWYRZBinarySourcePin> source = TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr);
  source->Connect(terminal->InputPin());
  TBytes bytes(chunk);
  for (size_t i = 0; i < chunk; ++i) bytes[i] = lines && i % 40 == 39 ? '\n' : uint8_t('a' + i % 26);
  const auto buffer = TWYBlockBuffer::CreateArray(bytes)->GetDataIntf();
  // The history filled first (MaxLines lines of 256 characters at most).
  for (size_t fed = 0; fed < size_t(history) * 300; fed += chunk) source->SubmitBuffer(buffer);
  ProcessMainThreadExecuteQueueAll();
  size_t n = 0;
  for (auto _ : state) {
    source->SubmitBuffer(buffer);
    if (++n % 1024 == 0) ProcessMainThreadExecuteQueueAll();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk));
  source->Disconnect();
  ProcessMainThreadExecuteQueueAll();
  terminal->Free();
}
BENCHMARK(BM_TerminalReceive)->ArgsProduct({{1, 16, 4096}, {0, 1}, {10, 1000}})->ArgNames({"chunk", "lines", "history"});

void BM_TerminalRefresh(benchmark::State& state) {
  const bool lines = state.range(0) != 0;
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 600, 400);
  TMZTerminal* terminal = TMZTerminal::Create(nullptr);
  terminal->SetBounds(0, 0, 580, 380);
  terminal->SetParent(form);
  form->Show();
  Ref<TWYRZBinarySourcePin> source = TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr);
  source->Connect(terminal->InputPin());
  TBytes bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = lines && i % 40 == 39 ? '\n' : uint8_t('a' + i % 26);
  const auto buffer = TWYBlockBuffer::CreateArray(bytes)->GetDataIntf();
  for (int i = 0; i < 3000; ++i) source->SubmitBuffer(buffer);
  for (auto _ : state) {
    source->SubmitBuffer(buffer);
    terminal->Refresh();
    Application->DrainMessages();
  }
  source->Disconnect();
  ProcessMainThreadExecuteQueueAll();
  terminal->SetParent(nullptr);
  terminal->Free();
  form->Free();
  Application->DrainMessages();
}
BENCHMARK(BM_TerminalRefresh)->Arg(0)->Arg(1)->ArgName("lines")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
