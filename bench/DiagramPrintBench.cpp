// Printing a diagram three pages wide and three high into a PDF through the
// printer (BM_PrintNinePages: the tile walk, nine drawing passes, nine page
// bitmaps stretched onto the pages), beside the reference in the same run:
// the same nine page pictures, made beforehand, drawn with QPainter into a
// QPdfWriter of the same page size and resolution (BM_QPdfWriterNinePages).
// Aim: within 1.5 times the reference.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <filesystem>

#include "BenchOffscreenMain.h"
#include "RZEditorComponent.h"
#include "RZEditorPrint.h"
#include "RZEditorRuntimeDesigner.h"
#include "Vcl.Forms.h"
#include "Vcl.Graphics.h"
#include "Vcl.Printers.h"

using namespace Korvane;

// The benchmark's stream type, at file scope: its type name then has
// linkage and is not an unused constant of an anonymous namespace.
KV_RZ_STREAM(IBenchStream, "{B3C00000-0000-4000-8000-0000000000E1}")

namespace {

#include "DiagramBenchSupport.h"

const std::string Pdf = (std::filesystem::temp_directory_path() / "diagram-print-bench.pdf").string();

// Boxes every 160 x 120 across a drawing of three pages by three.
struct TPrintDiagram {
  TPrintDiagram() {
    Root = TDataModule::Create(nullptr);
    Root->SetName("Bench");
    Designer = Ref<TBenchDesigner>(TBenchDesigner::Create(Root));
    Graph = Ref<TRZEGraph>(TRZEGraph::Create("Bench", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()), nullptr,
                                             nullptr, true, true));
    const int32_t w = Printer()->PageWidth() * 96 / Printer()->Resolution();
    const int32_t h = Printer()->PageHeight() * 96 / Printer()->Resolution();
    const int32_t spanX = 3 * w - 80 - 700, spanY = 3 * h - 80 - 700;
    int32_t n = 0;
    for (int32_t y = 0; y <= spanY; y += 120)
      for (int32_t x = 0; x <= spanX; x += 160) {
        TBenchComp* c = TBenchComp::Create(Root);
        c->SetName("C" + IntToStr(++n));
        Designer->Added(c);
        Graph->FProxiesList.GetComponentProxy(c, false)->SetCalcPosition({x, y});
      }
    Graph->FNeedsModify = false;
    Graph->DoCalculateDrawingRect();
    Graph->FLinksArranged = true;
  }
  ~TPrintDiagram() {
    Graph = nullptr;
    Designer = nullptr;
    Root->Free();
  }
  TDataModule* Root;
  Ref<TBenchDesigner> Designer;
  Ref<TRZEGraph> Graph;
};

void BM_PrintNinePages(benchmark::State& state) {
  TPrintDiagram d;
  if (d.Graph->GetPrinterPagesCount() != 9) state.SkipWithError("not three pages by three");
  Printer()->SetOutputFileName(Pdf);
  for (auto _ : state) d.Graph->Print(false, 0, 0);
  Printer()->SetOutputFileName("");
  state.counters["pages"] = d.Graph->GetPrinterPagesCount();
}
BENCHMARK(BM_PrintNinePages)->Unit(benchmark::kMillisecond);

void BM_QPdfWriterNinePages(benchmark::State& state) {
  TPrintDiagram d;
  const TSize drawing = d.Graph->GetDrawingSize();
  const std::vector<TRZEPrintTile> tiles =
      RZEPrintTiles(drawing, {Printer()->PageWidth(), Printer()->PageHeight()}, Printer()->Resolution(),
                    Printer()->Resolution());
  // The nine page pictures, drawn once by the graph.
  std::vector<QImage> pictures;
  TBitmap* bmp = TBitmap::Create();
  bmp->SetPixelFormat(pf24bit);
  for (const TRZEPrintTile& t : tiles) {
    bmp->SetSize(t.Drawing.Width(), t.Drawing.Height());
    CXGraphics g(bmp->Canvas()->Graphics());
    g->ResetTransform();
    g->TranslateTransform(float(-t.Drawing.Left), float(-t.Drawing.Top));
    d.Graph->Draw(g, t.Drawing, false, true, true, false, true);
    g->Flush();
    const CXImage image = bmp->AsCXImage();
    QImage q(image->GetWidth(), image->GetHeight(), QImage::Format_RGB32);
    for (int32_t y = 0; y < q.height(); ++y)
      for (int32_t x = 0; x < q.width(); ++x) q.setPixel(x, y, image->GetPixel(x, y));
    pictures.push_back(q);
  }
  bmp->Free();
  for (auto _ : state) {
    QPdfWriter writer(QString::fromStdString(Pdf));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(Printer()->Resolution());
    QPainter p(&writer);
    for (size_t i = 0; i < tiles.size(); ++i) {
      if (i > 0) writer.newPage();
      const TRect& r = tiles[i].Printer;
      p.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), pictures[i]);
    }
  }
  state.counters["pages"] = double(tiles.size());
}
BENCHMARK(BM_QPdfWriterNinePages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  const int status = Korvane::RunOffscreenBenchmarks(argc, argv);
  std::filesystem::remove(Pdf);
  return status;
}
