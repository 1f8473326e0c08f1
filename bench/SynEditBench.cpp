// A key typed into the code editor: one line of range(0) characters (the
// text is that line and a short one after it), the caret in its middle, a
// character typed and the editor painted, with the C++ highlighter on or off
// (range(1)). Aim: a key in a 2,000,000-character line costs what a key in
// an 80-character one costs, within a small factor.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchOffscreenMain.h"
#include "SynEdit.h"
#include "SynHighlighterCpp.h"
#include "System.SysUtils.h"
#include "Vcl.Forms.h"

namespace {

using namespace Korvane;

void BM_SynEditKeyInALine(benchmark::State& state) {
  const auto length = size_t(state.range(0));
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 640, 400);
  TSynEdit* edit = TSynEdit::Create(form);
  edit->SetAlign(alClient);
  edit->SetParent(form);
  TSynCppSyn* cpp = state.range(1) ? TSynCppSyn::Create(form) : nullptr;
  if (cpp) edit->SetHighlighter(cpp);
  form->Show();
  Application->DrainMessages();
  String line;
  line.reserve(length);
  while (line.size() < length) line += "int x = 42; ";
  line.resize(length);
  edit->SetText(line + "\nend");
  edit->SetCaretXY(TPoint{int32_t(length / 2) + 1, 1});
  QPlainTextEdit* editor = edit->Editor();
  editor->setFocus();
  Application->DrainMessages();
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(editor, &release);
    editor->viewport()->repaint();
  }
  benchmark::DoNotOptimize(editor->document()->firstBlock().length());
  form->Free();
  Application->DrainMessages();
}
BENCHMARK(BM_SynEditKeyInALine)
    ->ArgsProduct({{80, 2000000}, {0, 1}})
    ->ArgNames({"chars", "cpp"})
    ->Unit(benchmark::kMillisecond);

// A program adding range(0) lines one by one to the code editor, outside
// Lines' BeginUpdate (each line reaches the document at once), the editor
// shown, with the C++ highlighter on; the time per line is per_line. Aim:
// linear, the time per line at 4,000 within 1.5x of that at 500.
void BM_SynEditLinesAddedOneByOne(benchmark::State& state) {
  const auto lines = int32_t(state.range(0));
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 640, 400);
  TSynEdit* edit = TSynEdit::Create(form);
  edit->SetAlign(alClient);
  edit->SetParent(form);
  edit->SetHighlighter(TSynCppSyn::Create(form));
  form->Show();
  Application->DrainMessages();
  for (auto _ : state) {
    edit->SetText("// start");
    for (int32_t i = 0; i < lines; ++i) edit->Lines()->Add("int value" + IntToStr(i) + " = " + IntToStr(i) + "; // a line");
    Application->DrainMessages();
    if (edit->Editor()->document()->blockCount() != lines + 1) state.SkipWithError("lines missing");
  }
  form->Free();
  Application->DrainMessages();
  state.counters["per_line"] = benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_SynEditLinesAddedOneByOne)->ArgName("lines")->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
