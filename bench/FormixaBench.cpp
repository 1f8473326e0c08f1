// The label: a 125 x 25 label with its text stretched to the width rendered
// into pixels each round, beside QPainter drawing the same text with the same
// font and horizontal scale into a QImage of the same size, on the offscreen
// platform.
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <vector>

#include "JQLabel.h"
#include "Korvane.MainThread.h"
#include "Vcl.Forms.h"

namespace {

using namespace Korvane;

constexpr int W = 125, H = 25;
const char* const KText = "Pinlace 42";

void BM_LabelStretched(benchmark::State& state) {
  TJQLabel* label = TJQLabel::Create(nullptr);
  label->SetBounds(0, 0, W, H);
  label->SetCaption(KText);
  label->SetStretchMode(smStretch);
  label->Font()->Pen()->SetEnabled(false);
  std::vector<uint32_t> pixels(size_t(W) * H);
  for (auto _ : state) {
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    label->IntRender(0, 0, W, H, pixels.data(), W, H);
    benchmark::DoNotOptimize(pixels.data());
  }
  label->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_LabelStretched)->Unit(benchmark::kMicrosecond);

// The label's font: Arial at half the shorter side in points, the text
// scaled across to the width about the centre.
void BM_LabelQPainter(benchmark::State& state) {
  QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
  QFont font("Arial");
  font.setPointSizeF(H / 2.0);
  const double measured = QFontMetricsF(font, &image).horizontalAdvance(KText);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(0, 0, W, H);
    p.translate(W / 2.0, H / 2.0);
    p.scale(W / measured, 1);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(-measured / 2 - W, -H / 2.0, measured + 2 * W, H), Qt::AlignCenter, KText);
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_LabelQPainter)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  Korvane::Application->Initialize();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Korvane::Application->Finalize();
  return 0;
}
