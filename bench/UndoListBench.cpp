// Opening the undo list over 500 steps (runs grouped by kind, an icon per
// step appended to the list's images, the tree built), beside building a
// plain tree of the same 500 captions and icons in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchOffscreenMain.h"
#include "Korvane.Json.h"
#include "RZEditorUndo.h"
#include "UndoListFormUnit.h"
#include "Vcl.Graphics.h"
#include "Vcl.ImgList.h"

using namespace Korvane;

namespace {

constexpr int32_t Steps = 500;

// 500 steps: runs of one to four steps of a kind, the kinds in turn.
Ref<IRZEUndoItemsList> MakeSteps() {
  Ref<IRZEUndoItemsList> list(TRZEUndoItemsList::Create());
  int32_t kind = 0, left = 1;
  for (int32_t i = 0; i < Steps; ++i) {
    if (--left == 0) {
      kind = (kind + 1) % 12;
      left = 1 + i % 4;
    }
    CXBitmap icon(TCXBitmap::Create(16, 16));
    icon->SetPixel(i % 16, 3, 0xFF000000u | uint32_t(i));
    list->Add(Ref<IRZEUndoStorageItem>(TRZEUndoStorageItem::Create(
        TRZEUndoKind(kind), icon, "Step " + IntToStr(i), TJson::Parse("{\"Step\": " + IntToStr(i) + "}"),
        CXBitmap(TCXBitmap::Create(150, 100)))));
  }
  return list;
}

void BM_UndoListOpen(benchmark::State& AState) {
  Ref<IRZEUndoItemsList> list = MakeSteps();
  int32_t nodes = 0;
  for (auto _ : AState) {
    TUndoListForm* form = TUndoListForm::CreateEx(nullptr, list, nullptr, nullptr);
    nodes = form->TreeView->Items()->Count();
    AState.PauseTiming();
    FreeObject(form);
    AState.ResumeTiming();
  }
  AState.counters["nodes"] = nodes;
}
BENCHMARK(BM_UndoListOpen)->Unit(benchmark::kMillisecond);

// The reference: a tree view with an image list, the same captions and icons, no grouping.
void BM_PlainTreeOfTheSameSteps(benchmark::State& AState) {
  Ref<IRZEUndoItemsList> list = MakeSteps();
  int32_t nodes = 0;
  for (auto _ : AState) {
    TForm* form = TForm::Create(nullptr);
    TCustomImageList* images = TCustomImageList::Create(form);
    TTreeView* tree = TTreeView::Create(form);
    tree->SetParent(form);
    tree->SetImages(images);
    tree->Items()->BeginUpdate();
    for (int32_t i = list->GetCount() - 1; i >= 0; --i) {
      Ref<IRZEUndoStorageItem> step = list->GetItem(i);
      TBitmap* b = TBitmap::Create();
      b->AssignCXImage(*step->GetIconBitmap());
      const int32_t image = images->Add(b, nullptr);
      b->Free();
      TTreeNode* node = tree->Items()->AddObject(nullptr, step->GetCaption(), step.Get());
      node->SetImageIndex(image);
      node->SetSelectedIndex(image);
    }
    tree->Items()->EndUpdate();
    nodes = tree->Items()->Count();
    AState.PauseTiming();
    FreeObject(form);
    AState.ResumeTiming();
  }
  AState.counters["nodes"] = nodes;
}
BENCHMARK(BM_PlainTreeOfTheSameSteps)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
