// The persistent collection editor window rebuilding its rows for a
// 10,000-item collection (UpdateView after the rows were cleared), against a
// QTreeWidget filled with the same 10,000 two-column rows, both shown on the
// offscreen platform and painted once per pass; the window moving 9,999
// selected rows down and back up; and the user selecting every row at once.
#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchOffscreenMain.h"
#include "Korvane.PersistentCollectionEditorFormUnit.h"
#include "Vcl.Forms.h"

namespace {

using namespace Korvane;

constexpr int KItems = 10000;

// The editor window shown over a collection of KItems items, closed and freed
// with its collection at the end of the scope.
struct TShownEditor {
  TComponent* Owner = TComponent::Create(static_cast<TComponent*>(nullptr));
  TPersistentCollection* Collection = TPersistentCollection::Create();
  Ref<IDesigner> Designer;
  TKVPersistentCollectionEditorForm* Form = nullptr;
  TShownEditor() {
    for (int i = 0; i < KItems; ++i) Collection->Add(TEnabledPersistent::ClassInfo());
    Designer = Ref<IDesigner>(TDesigner::Create());
    ShowPersistentCollectionEditor(Designer, nullptr, Owner, Collection, "Items");
    Form = OpenPersistentCollectionEditors().back();
  }
  ~TShownEditor() {
    ClosePersistentCollectionEditors();
    Application->DrainMessages();
    FreeObject(Collection);
    FreeObject(Owner);
  }
  TShownEditor(const TShownEditor&) = delete;
  TShownEditor& operator=(const TShownEditor&) = delete;
};

void BM_PersistentCollectionEditorUpdateView(benchmark::State& state) {
  TShownEditor shown;
  TKVPersistentCollectionEditorForm* form = shown.Form;
  Application->DrainMessages();
  for (auto _ : state) {
    form->ListView->Items()->Clear();
    form->UpdateView(false);
    form->ListView->Repaint();
    Application->DrainMessages();
  }
  if (form->ListView->Items()->Count() != KItems) state.SkipWithError("rows missing");
}
BENCHMARK(BM_PersistentCollectionEditorUpdateView)->Unit(benchmark::kMillisecond);

// Every row but the last selected (Select All, then one row left out), moved
// down and back up: one pass is two moves of 9,999 rows.
void BM_PersistentCollectionEditorMoveAllButOne(benchmark::State& state) {
  TShownEditor shown;
  TKVPersistentCollectionEditorForm* form = shown.Form;
  form->SelectAllCmdExecute(nullptr);
  form->ListView->Items()->Item(KItems - 1)->SetSelected(false);
  Application->DrainMessages();
  for (auto _ : state) {
    form->MoveDownCmdExecute(nullptr);
    form->MoveUpCmdExecute(nullptr);
    Application->DrainMessages();
  }
  if (form->ListView->SelCount() != KItems - 1) state.SkipWithError("selection lost");
}
BENCHMARK(BM_PersistentCollectionEditorMoveAllButOne)->Unit(benchmark::kMillisecond);

// The user selects every row at once (a Shift+click on the last row after
// the first: one range the view hands over), then the first row alone again.
void BM_PersistentCollectionEditorUserSelectsEveryRow(benchmark::State& state) {
  TShownEditor shown;
  TKVPersistentCollectionEditorForm* form = shown.Form;
  Application->DrainMessages();
  auto* view = static_cast<QAbstractItemView*>(form->ListView->Inner());
  QAbstractItemModel* model = view->model();
  for (auto _ : state) {
    view->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(KItems - 1, model->columnCount() - 1)),
                                   QItemSelectionModel::ClearAndSelect);
    Application->DrainMessages();
    if (form->ListView->SelCount() != KItems) state.SkipWithError("rows not selected");
    view->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(0, model->columnCount() - 1)),
                                   QItemSelectionModel::ClearAndSelect);
    Application->DrainMessages();
  }
}
BENCHMARK(BM_PersistentCollectionEditorUserSelectsEveryRow)->Unit(benchmark::kMillisecond);

void BM_BareQTreeWidgetFill(benchmark::State& state) {
  QTreeWidget w;
  w.setColumnCount(2);
  w.setHeaderLabels({"Name", "Type"});
  w.setRootIsDecorated(false);
  w.setUniformRowHeights(true);
  w.setGeometry(0, 0, 456, 306);
  w.show();
  Application->DrainMessages();
  for (auto _ : state) {
    w.setUpdatesEnabled(false);
    w.clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(KItems);
    for (int i = 0; i < KItems; ++i) {
      auto* it = new QTreeWidgetItem;
      it->setText(0, QStringLiteral("TEnabledPersistent"));
      it->setText(1, QStringLiteral("TEnabledPersistent"));
      items.push_back(it);
    }
    w.addTopLevelItems(items);
    w.setUpdatesEnabled(true);
    w.repaint();
    Application->DrainMessages();
  }
}
BENCHMARK(BM_BareQTreeWidgetFill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
