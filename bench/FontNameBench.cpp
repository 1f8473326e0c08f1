// The font-name drop-down of the inspector: every family of Screen.Fonts
// measured (ListGetSize) and drawn (ListDrawValue, the name and "(ABC)" in the
// font itself) into a 200-pixel-wide entry, on a new editor (the first
// opening) and again on the same editor (a later opening, heights cached);
// beside it Qt's QFontComboBox made (it fills itself with the families) and
// its popup's every entry painted by its own delegate into an image of the
// same width, in the same run.
#include <QAbstractItemView>
#include <QApplication>
#include <QFontComboBox>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchOffscreenMain.h"
#include "Korvane.Design.ValueEditors.h"
#include "Vcl.Forms.h"

class TBenchFontHolder : public Korvane::TComponent {
  KV_CLASS(TBenchFontHolder, Korvane::TComponent)
public:
  using TComponent::TComponent;
  Korvane::TFontName FName = "DejaVu Sans";
};
KV_CLASS_IMPL(TBenchFontHolder)
KV_PUBLISHED(TBenchFontHolder) { Published.Property("FontName", &TBenchFontHolder::FName).Alias<Korvane::TFontNameAlias>(); }

namespace {

using namespace Korvane;

class TBenchSet : public TInterfacedObject, public IPaintObjectSet {
  KV_CLASS_INLINE(TBenchSet, TInterfacedObject, IPaintObjectSet)
public:
  Ref<TCXBrush> GetDimmedFontBrush() override { return FFont; }
  Ref<TCXBrush> GetFontBrush() override { return FFont; }
  Ref<TCXBrush> GetBackgroundBrush() override { return FBack; }
  TColor GetFontColor() override { return clWindowText; }
  TColor GetBackgroundColor() override { return clWindow; }

private:
  Ref<TCXBrush> FFont{TCXSolidBrush::Create(0xFF000000)};
  Ref<TCXBrush> FBack{TCXSolidBrush::Create(0xFFFFFFFF)};
};

struct TFontList {
  TComponent* Owner = TComponent::Create(static_cast<TComponent*>(nullptr));
  TBenchFontHolder* Holder = TBenchFontHolder::Create(Owner);
  Ref<IDesigner> Designer{TDesigner::Create()};
  Ref<IPaintObjectSet> Set{TBenchSet::Create()};
  CXBitmap Image = TCXBitmap::Create(200, 40);
  ~TFontList() { FreeObject(Owner); }
  Ref<IPropertyEditorListDraw> NewEditor() {
    return CreateMemberEditor(TFontNamePropertyEditor::ClassInfo(), Holder, nullptr, Designer, nullptr, "FontName")
        .Query<IPropertyEditorListDraw>();
  }
  // One opening: every entry measured and drawn; answers the summed heights.
  int64_t Open(const Ref<IPropertyEditorListDraw>& AEditor, const std::vector<String>& ANames) {
    TCXGraphics g(Image);
    int64_t total = 0;
    for (const String& name : ANames) {
      TCXSize size{10, 16};
      AEditor->ListGetSize(TValue::From(name), g, nullptr, Set, size);
      AEditor->ListDrawValue(TValue::From(name), g, nullptr, Set, TCXRect{0, 0, 200, std::min(size.Height, 40)},
                             false);
      total += size.Height;
    }
    return total;
  }
};

void BM_FontNameDropDownFirstOpening(benchmark::State& state) {
  TFontList list;
  const std::vector<String> names = Screen->Fonts();
  for (auto _ : state) benchmark::DoNotOptimize(list.Open(list.NewEditor(), names));
  state.counters["fonts"] = double(names.size());
}
BENCHMARK(BM_FontNameDropDownFirstOpening)->Unit(benchmark::kMillisecond);

void BM_FontNameDropDownLaterOpening(benchmark::State& state) {
  TFontList list;
  const std::vector<String> names = Screen->Fonts();
  Ref<IPropertyEditorListDraw> editor = list.NewEditor();
  list.Open(editor, names); // the heights are cached from here on
  for (auto _ : state) benchmark::DoNotOptimize(list.Open(editor, names));
  state.counters["fonts"] = double(names.size());
}
BENCHMARK(BM_FontNameDropDownLaterOpening)->Unit(benchmark::kMillisecond);

void BM_QFontComboBoxFillAndPaint(benchmark::State& state) {
  QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
  int count = 0;
  for (auto _ : state) {
    QFontComboBox box;
    QAbstractItemView* view = box.view();
    QPainter painter(&image);
    count = box.count();
    for (int i = 0; i < count; ++i) {
      QStyleOptionViewItem option;
      option.initFrom(view);
      const QModelIndex index = box.model()->index(i, 0);
      const QSize hint = view->itemDelegate()->sizeHint(option, index);
      option.rect = QRect(0, 0, 200, std::min(hint.height(), 40));
      view->itemDelegate()->paint(&painter, option, index);
    }
  }
  state.counters["fonts"] = double(count);
}
BENCHMARK(BM_QFontComboBoxFillAndPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
