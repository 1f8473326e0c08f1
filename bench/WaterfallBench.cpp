// The multi-channel waterfall plot: three channels take one 1024-value row
// each per round, the plot moves and paints them (scroll, three channels
// level-mapped and added) and, every 8th round (a 30 Hz frame at 240 rows a
// second per channel), renders its 320 x 200 picture; rows per second are
// counted. Beside it the same picture made with plain Qt: the same rows
// colour-mapped into a scrolling QImage (history x 1024) drawn scaled with
// QPainter into a 320 x 200 QImage at the same rate. The history (100 rows)
// bounds the memory of both. A frame at channels' different rates, and a
// full repaint beside a channel of empty rows.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "HKMultiWaterfall.h"
#include "Korvane.MainThread.h"

namespace {

using namespace Korvane;

constexpr int32_t KSamples = 1024, KHistory = 100, KChannels = 3, KFrameEvery = 8, W = 320, H = 200;

std::vector<std::vector<double>> Rows() {
  std::vector<std::vector<double>> rows(16, std::vector<double>(KSamples));
  for (size_t r = 0; r < rows.size(); ++r)
    for (int32_t s = 0; s < KSamples; ++s) rows[r][size_t(s)] = 0.5 + 0.5 * std::sin(0.01 * s * double(r + 1));
  return rows;
}

void BM_WaterfallRows(benchmark::State& state) {
  THKMultiWaterfall* plot = THKMultiWaterfall::Create(nullptr);
  plot->SetBounds(0, 0, W, H);
  plot->XAxis()->SetRowLimit(KHistory);
  for (int32_t c = 0; c < KChannels; ++c) plot->Channels()->Add();
  const auto rows = Rows();
  std::vector<Ref<IWYRealBuffer>> buffers;
  for (const auto& row : rows) buffers.emplace_back(TWYRealBuffer::CreateData(row.data(), KSamples));
  std::vector<uint32_t> pixels(size_t(W) * H);
  int64_t round = 0;
  for (auto _ : state) {
    for (int32_t c = 0; c < KChannels; ++c)
      plot->Channels()->GetItem(c)->AddBuffer(buffers[size_t(round + c) % buffers.size()]);
    plot->RefreshView();
    if (round % KFrameEvery == 0) plot->IntRender(0, 0, W, H, pixels.data(), W, H);
    ++round;
  }
  state.SetItemsProcessed(state.iterations() * KChannels);
  plot->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_WaterfallRows)->Unit(benchmark::kMicrosecond);

// A frame of a plot holding a history of range(0) rows of 1024 samples on
// three channels, where the channels get their rows at different rates:
// per frame the first takes two rows, the others one (range(1) = 1), or all
// one each (range(1) = 0). Aim: the different rates cost no more than a
// small factor over the same rates (the picture scrolled, not painted anew).
void BM_WaterfallFrameAtRates(benchmark::State& state) {
  const auto history = uint32_t(state.range(0));
  const bool differ = state.range(1) != 0;
  THKMultiWaterfall* plot = THKMultiWaterfall::Create(nullptr);
  plot->SetBounds(0, 0, W, H);
  plot->XAxis()->SetRowLimit(history);
  for (int32_t c = 0; c < KChannels; ++c) plot->Channels()->Add();
  const auto rows = Rows();
  std::vector<Ref<IWYRealBuffer>> buffers;
  for (const auto& row : rows) buffers.emplace_back(TWYRealBuffer::CreateData(row.data(), KSamples));
  int64_t round = 0;
  const auto frame = [&] {
    for (int32_t c = 0; c < KChannels; ++c)
      for (int r = 0; r < (differ && c == 0 ? 2 : 1); ++r)
        plot->Channels()->GetItem(c)->AddBuffer(buffers[size_t(round + c + r) % buffers.size()]);
    plot->RefreshView();
    ++round;
  };
  for (uint32_t i = 0; i < history; ++i) frame();  // the history full
  for (auto _ : state) frame();
  state.SetItemsProcessed(state.iterations());
  plot->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_WaterfallFrameAtRates)->ArgsProduct({{1000}, {0, 1}})->ArgNames({"history", "differ"})->Unit(benchmark::kMillisecond);

// A full repaint (as a new level range or scale mode asks) of a plot whose
// history of range(0) rows is full on two channels: one of 64-sample rows,
// one of empty rows (a source delivering empty blocks). Aim: about the cost
// of the plot without the empty channel, linear in the history.
void BM_WaterfallRepaintBesideEmptyRows(benchmark::State& state) {
  const auto history = uint32_t(state.range(0));
  THKMultiWaterfall* plot = THKMultiWaterfall::Create(nullptr);
  plot->SetBounds(0, 0, W, H);
  plot->XAxis()->SetRowLimit(history);
  for (int32_t c = 0; c < 2; ++c) plot->Channels()->Add();
  std::vector<double> samples(64, 1.0);
  const Ref<IWYRealBuffer> row(TWYRealBuffer::CreateData(samples.data(), uint32_t(samples.size())));
  const Ref<IWYRealBuffer> empty(TWYRealBuffer::Create());
  for (uint32_t i = 0; i < history; ++i) {
    plot->Channels()->GetItem(0)->AddBuffer(row);
    plot->Channels()->GetItem(1)->AddBuffer(empty);
  }
  plot->RefreshView();
  for (auto _ : state) {
    plot->FullRedraw = true;
    plot->RefreshView();
  }
  state.SetItemsProcessed(state.iterations() * history);
  plot->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_WaterfallRepaintBesideEmptyRows)->Arg(1000)->Arg(8000)->ArgName("history")->Unit(benchmark::kMillisecond);

void BM_WaterfallRowsQt(benchmark::State& state) {
  QImage picture(KHistory, KSamples, QImage::Format_RGB32);
  picture.fill(Qt::black);
  QImage frame(W, H, QImage::Format_ARGB32_Premultiplied);
  const auto rows = Rows();
  const uint32_t colors[KChannels] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
  int64_t round = 0;
  for (auto _ : state) {
    // Scroll one column left, then the new column: the channels added, saturating.
    for (int32_t y = 0; y < KSamples; ++y) {
      auto* line = reinterpret_cast<uint32_t*>(picture.scanLine(y));
      std::memmove(line, line + 1, sizeof(uint32_t) * (KHistory - 1));
      line[KHistory - 1] = 0xFF000000u;
    }
    for (int32_t c = 0; c < KChannels; ++c) {
      const std::vector<double>& row = rows[size_t(round + c) % rows.size()];
      double low = row[0], high = row[0];
      for (double v : row) low = std::min(low, v), high = std::max(high, v);
      const double range = high - low;
      for (int32_t s = 0; s < KSamples; ++s) {
        const double r = range > 0 ? (row[size_t(s)] - low) / range : 0;
        auto* pixel = reinterpret_cast<uint32_t*>(picture.scanLine(KSamples - 1 - s)) + (KHistory - 1);
        uint32_t sum = 0xFF000000u;
        for (int shift : {0, 8, 16}) {
          const uint32_t add = uint32_t(std::lround(((colors[c] >> shift) & 0xFF) * r));
          sum |= std::min<uint32_t>(((*pixel >> shift) & 0xFF) + add, 255) << shift;
        }
        *pixel = sum;
      }
    }
    if (round % KFrameEvery == 0) {
      frame.fill(Qt::white);
      QPainter p(&frame);
      p.drawImage(QRectF(44, 6, W - 98, H - 24), picture);
    }
    ++round;
    benchmark::DoNotOptimize(frame.bits());
  }
  state.SetItemsProcessed(state.iterations() * KChannels);
}
BENCHMARK(BM_WaterfallRowsQt)->Unit(benchmark::kMicrosecond);

} // namespace
