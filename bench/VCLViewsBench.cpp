// The list view and the string grid against the bare Qt widgets doing the
// same work: 100,000 report rows filled inside an update and sorted by a
// compare callback, against a QTreeWidget filled with updates off and
// sorted through its items' comparison; a 1,000 x 50 string grid filled and
// repainted, against a QTableWidget filled and repainted; and every other
// row of a shown multi-select list view selected one by one (5,000 of
// 10,000 scattered rows), then cleared.
#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchOffscreenMain.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Grids.h"
#include "Vcl.StdCtrls.h"

namespace {

using namespace Korvane;

constexpr int KRows = 100000;
constexpr int KGridRows = 1000, KGridCols = 50;

// The value a row sorts by: a scrambled number.
int Key(int I) { return int((uint32_t(I) * 2654435761u) % 1000003u); }

int32_t CompareByKey(TListItem* A, TListItem* B, intptr_t) {
  const int a = std::atoi(A->SubItems()->Strings(0).c_str()), b = std::atoi(B->SubItems()->Strings(0).c_str());
  return a < b ? -1 : a > b ? 1 : 0;
}

TForm* ShownForm() {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 640, 480);
  form->Show();
  Application->DrainMessages();
  return form;
}

void BM_ListViewFillAndSort(benchmark::State& state) {
  TForm* form = ShownForm();
  auto* lv = TListView::Create(form);
  lv->SetViewStyle(vsReport);
  lv->SetAlign(alClient);
  lv->SetParent(form);
  lv->Columns()->Add()->SetCaption("Name");
  lv->Columns()->Add()->SetCaption("Key");
  Application->DrainMessages();
  for (auto _ : state) {
    lv->Items()->BeginUpdate();
    lv->Items()->Clear();
    for (int i = 0; i < KRows; ++i) {
      TListItem* it = lv->Items()->Add();
      it->SetCaption("Item " + std::to_string(i));
      it->SubItems()->Add(std::to_string(Key(i)));
    }
    lv->Items()->EndUpdate();
    lv->CustomSort(&CompareByKey, 0);
    lv->Repaint();
    Application->DrainMessages();
  }
  form->Free();
  Application->DrainMessages();
}
BENCHMARK(BM_ListViewFillAndSort)->Unit(benchmark::kMillisecond);

void BM_ListViewSelectScatteredRows(benchmark::State& state) {
  constexpr int KSelectRows = 10000;
  TForm* form = ShownForm();
  auto* lv = TListView::Create(form);
  lv->SetViewStyle(vsReport);
  lv->SetMultiSelect(true);
  lv->SetAlign(alClient);
  lv->SetParent(form);
  lv->Columns()->Add()->SetCaption("Name");
  lv->Items()->BeginUpdate();
  for (int i = 0; i < KSelectRows; ++i) lv->Items()->Add()->SetCaption("Item " + std::to_string(i));
  lv->Items()->EndUpdate();
  Application->DrainMessages();
  for (auto _ : state) {
    for (int i = 0; i < KSelectRows; i += 2) lv->Items()->Item(i)->SetSelected(true);
    Application->DrainMessages();
    if (lv->SelCount() != KSelectRows / 2) state.SkipWithError("selection lost");
    lv->ClearSelection();
    Application->DrainMessages();
  }
  form->Free();
  Application->DrainMessages();
}
BENCHMARK(BM_ListViewSelectScatteredRows)->Unit(benchmark::kMillisecond);

// A shown report list view of N rows whose every row's caption the program
// sets again, one by one outside BeginUpdate (each row tells the window of
// its change), then the loop drained.
void BM_ListViewRowsChangedOneByOne(benchmark::State& state) {
  const int rows = int(state.range(0));
  TForm* form = ShownForm();
  auto* lv = TListView::Create(form);
  lv->SetViewStyle(vsReport);
  lv->SetAlign(alClient);
  lv->SetParent(form);
  lv->Columns()->Add()->SetCaption("Name");
  lv->Items()->BeginUpdate();
  for (int i = 0; i < rows; ++i) lv->Items()->Add()->SetCaption("Item " + std::to_string(i));
  lv->Items()->EndUpdate();
  Application->DrainMessages();
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (int i = 0; i < rows; ++i) lv->Items()->Item(i)->SetCaption("Row " + std::to_string(i + round));
    Application->DrainMessages();
  }
  form->Free();
  Application->DrainMessages();
}
BENCHMARK(BM_ListViewRowsChangedOneByOne)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A shown multi-select list box of N rows, every other row selected one by
// one by the program, then one row added (the list box shows its items
// again, the selection kept), then the selection cleared row by row.
void BM_ListBoxSelectScatteredRows(benchmark::State& state) {
  const int rows = int(state.range(0));
  TForm* form = ShownForm();
  auto* lb = TListBox::Create(form);
  lb->SetMultiSelect(true);
  lb->SetAlign(alClient);
  lb->SetParent(form);
  for (auto _ : state) {
    state.PauseTiming();
    lb->Items()->BeginUpdate();
    lb->Items()->Clear();
    for (int i = 0; i < rows; ++i) lb->Items()->Add("Item " + std::to_string(i));
    lb->Items()->EndUpdate();
    Application->DrainMessages();
    state.ResumeTiming();
    for (int i = 0; i < rows; i += 2) lb->SetSelected(i, true);
    lb->Items()->Add("One more");
    Application->DrainMessages();
    if (lb->SelCount() != rows / 2) state.SkipWithError("selection lost");
    for (int i = 0; i < rows; i += 2) lb->SetSelected(i, false);
    Application->DrainMessages();
  }
  form->Free();
  Application->DrainMessages();
}
BENCHMARK(BM_ListBoxSelectScatteredRows)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

class TKeyItem : public QTreeWidgetItem {
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& AOther) const override {
    return text(1).toInt() < AOther.text(1).toInt();
  }
};

void BM_BareQTreeWidgetFillAndSort(benchmark::State& state) {
  QTreeWidget w;
  w.setColumnCount(2);
  w.setHeaderLabels({"Name", "Key"});
  w.setRootIsDecorated(false);
  w.setUniformRowHeights(true);
  w.setGeometry(0, 0, 640, 480);
  w.show();
  Application->DrainMessages();
  for (auto _ : state) {
    w.setUpdatesEnabled(false);
    w.clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(KRows);
    for (int i = 0; i < KRows; ++i) {
      auto* it = new TKeyItem;
      it->setText(0, QString::fromStdString("Item " + std::to_string(i)));
      it->setText(1, QString::fromStdString(std::to_string(Key(i))));
      items.push_back(it);
    }
    w.addTopLevelItems(items);
    w.setUpdatesEnabled(true);
    w.sortItems(1, Qt::AscendingOrder);
    w.repaint();
    Application->DrainMessages();
  }
}
BENCHMARK(BM_BareQTreeWidgetFillAndSort)->Unit(benchmark::kMillisecond);

void BM_StringGridFillAndRepaint(benchmark::State& state) {
  TForm* form = ShownForm();
  auto* g = TStringGrid::Create(form);
  g->SetAlign(alClient);
  g->SetColCount(KGridCols);
  g->SetRowCount(KGridRows);
  g->SetParent(form);
  Application->DrainMessages();
  for (auto _ : state) {
    for (int r = 0; r < KGridRows; ++r)
      for (int c = 0; c < KGridCols; ++c) g->SetCells(c, r, std::to_string(r * KGridCols + c));
    g->Repaint();
    Application->DrainMessages();
  }
  form->Free();
  Application->DrainMessages();
}
BENCHMARK(BM_StringGridFillAndRepaint)->Unit(benchmark::kMillisecond);

void BM_BareQTableWidgetFillAndRepaint(benchmark::State& state) {
  QTableWidget w(KGridRows, KGridCols);
  w.setGeometry(0, 0, 640, 480);
  w.horizontalHeader()->setDefaultSectionSize(64);
  w.verticalHeader()->setDefaultSectionSize(24);
  w.show();
  Application->DrainMessages();
  for (auto _ : state) {
    for (int r = 0; r < KGridRows; ++r)
      for (int c = 0; c < KGridCols; ++c) {
        const QString text = QString::fromStdString(std::to_string(r * KGridCols + c));
        if (QTableWidgetItem* it = w.item(r, c)) it->setText(text);
        else w.setItem(r, c, new QTableWidgetItem(text));
      }
    w.repaint();
    Application->DrainMessages();
  }
}
BENCHMARK(BM_BareQTableWidgetFillAndRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
