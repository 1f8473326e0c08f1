// A key typed into a hosted edit through the control's message path (the
// form's KeyPreview, OnKeyDown and OnKeyPress assigned, then the widget),
// against the same key sent to a bare QLineEdit in the same run.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchOffscreenMain.h"
#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"

namespace {

using namespace Korvane;

class TKeys {
public:
  int64_t Downs = 0, Presses = 0;
  void KeyDown(TObject*, uint16_t&, TShiftState) { ++Downs; }
  void KeyPress(TObject*, char16_t&) { ++Presses; }
};

// One key, pressed and released, as Qt hands it to the focused widget.
void Type(QWidget* AWidget) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(AWidget, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(AWidget, &release);
}

void BM_KeyIntoHostedEdit(benchmark::State& state) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 300, 100);
  form->SetKeyPreview(true);
  TKeys keys;
  form->OnKeyDown = TKeyEvent(&keys, &TKeys::KeyDown);
  auto* edit = TEdit::Create(form);
  edit->SetParent(form);
  edit->OnKeyDown = TKeyEvent(&keys, &TKeys::KeyDown);
  edit->OnKeyPress = TKeyPressEvent(&keys, &TKeys::KeyPress);
  form->Show();
  Application->DrainMessages();
  auto* line = static_cast<QLineEdit*>(edit->Inner());
  int n = 0;
  for (auto _ : state) {
    Type(line);
    if (++n % 256 == 0) line->clear();
  }
  if (keys.Presses != int64_t(state.iterations())) state.SkipWithError("a key missed the message path");
  form->Free();
  Application->DrainMessages();
}
BENCHMARK(BM_KeyIntoHostedEdit)->Unit(benchmark::kMicrosecond);

void BM_KeyIntoBareQLineEdit(benchmark::State& state) {
  QLineEdit line;
  line.setGeometry(0, 0, 121, 21);
  line.show();
  Application->DrainMessages();
  int n = 0;
  for (auto _ : state) {
    Type(&line);
    if (++n % 256 == 0) line.clear();
  }
}
BENCHMARK(BM_KeyIntoBareQLineEdit)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
