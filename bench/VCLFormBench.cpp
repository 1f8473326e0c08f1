// A form of 200 controls (buttons, labels, edits and check boxes) created,
// shown, painted and freed through the control layer, against the same
// widgets made with plain Qt in the same run, on the offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchOffscreenMain.h"
#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"

namespace {

using namespace Korvane;

// Each iteration builds a whole form, shows it, forces a paint, destroys it and drains the
// messages left over, so the timing covers the full life of the controls and not just their
// creation. Both benchmarks take their layout from these two constants and use the same bounds and
// captions. A change to one side's controls, order or geometry has to be made on the other too, or
// the two times no longer compare.
constexpr int Rows = 50; // four kinds of control on each row
constexpr int RowHeight = 24;

void BM_LayerFormOf200Controls(benchmark::State& state) {
  for (auto _ : state) {
    TForm* form = TForm::Create(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 640, Rows * RowHeight);
    for (int i = 0; i < Rows; ++i) {
      // The 22 pixel controls sit 2 pixels down in a 24 pixel row: row 49 starts at 1178 and ends
      // at 1200, exactly the form's height.
      const int y = i * RowHeight + 2;
      const std::string n = std::to_string(i);
      TButton* button = TButton::Create(form);
      button->SetBounds(4, y, 100, 22);
      button->SetCaption("Button " + n);
      button->SetParent(form);
      TLabel* label = TLabel::Create(form);
      // 4 pixels down and 14 high centres the label beside its 22 pixel neighbours.
      label->SetBounds(110, y + 4, 100, 14);
      label->SetCaption("Label " + n);
      label->SetParent(form);
      TEdit* edit = TEdit::Create(form);
      edit->SetBounds(220, y, 200, 22);
      edit->SetText("Edit " + n);
      edit->SetParent(form);
      TCheckBox* check = TCheckBox::Create(form);
      check->SetBounds(430, y, 150, 22);
      check->SetCaption("Check " + n);
      check->SetParent(form);
    }
    form->Show();
    form->Repaint();
    // Freed inside the loop, so that teardown is timed and forms don't pile up across iterations.
    form->Free();
    Application->DrainMessages();
  }
  state.counters["controls"] = 4 * Rows;
}
BENCHMARK(BM_LayerFormOf200Controls)->Unit(benchmark::kMillisecond);

void BM_QtFormOf200Widgets(benchmark::State& state) {
  for (auto _ : state) {
    // Frameless to match bsNone on the other side.
    auto* form = new QWidget(nullptr, Qt::FramelessWindowHint);
    form->setGeometry(0, 0, 640, Rows * RowHeight);
    for (int i = 0; i < Rows; ++i) {
      const int y = i * RowHeight + 2;
      const QString n = QString::number(i);
      auto* button = new QPushButton("Button " + n, form);
      button->setGeometry(4, y, 100, 22);
      auto* label = new QLabel("Label " + n, form);
      label->setGeometry(110, y + 4, 100, 14);
      auto* edit = new QLineEdit("Edit " + n, form);
      edit->setGeometry(220, y, 200, 22);
      auto* check = new QCheckBox("Check " + n, form);
      check->setGeometry(430, y, 150, 22);
    }
    form->show();
    form->repaint();
    // Deleting the parent widget deletes its children, so the buttons, labels, edits and check
    // boxes need no delete of their own.
    delete form;
    Application->DrainMessages();
  }
  // 4 * 50 gives 200, the same count the other benchmark reports.
  state.counters["controls"] = 4 * Rows;
}
BENCHMARK(BM_QtFormOf200Widgets)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
