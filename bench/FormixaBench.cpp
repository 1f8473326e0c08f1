// The label: a 125 x 25 label with its text stretched to the width rendered
// into pixels each round, beside QPainter drawing the same text with the same
// font and horizontal scale into a QImage of the same size, on the offscreen
// platform. The HSV wheel: 200 x 200 repainted from its cached pictures,
// beside QPainter drawing the same two pictures at half scale (smooth), the
// pointer and the marker into a QImage of the same size. MZHSLToRGB over a
// million triples beside QColor::fromHslF. A label of a long caption (1000
// and 8000 characters, outlined by its pen): only the glyphs inside the label
// are filled and stroked, so the round grows with the text's length only as
// the text's outline is made. An ordinary small path's fill: the culling's
// test of the whole path's box adds nothing a paint notices. The HSV wheel's
// hue changed each round, its triangle far larger than what shows of it (a
// PointerSize of 100 to 10,000, a wheel of 120,000 pixels seen at its
// centre), against the same at its ordinary size. The outlined squeezed
// caption beside QPainter filling and outlining the same glyph outlines, and
// beside Cairo and Pango drawing them as one path and in parts.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchOffscreenMain.h"
#include "Canvexa.h"
#include "JQLabel.h"
#include "MZHSVWheel.h"
#include "Korvane.MainThread.h"
#include "Vcl.Forms.h"

namespace {

using namespace Korvane;

constexpr int W = 125, H = 25;
const char* const KText = "Pinlace 42";

// The label rendered into white pixels of its size each round, then freed.
void RenderEachRound(benchmark::State& state, TJQLabel* label) {
  std::vector<uint32_t> pixels(size_t(W) * H);
  for (auto _ : state) {
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    label->IntRender(0, 0, W, H, pixels.data(), W, H);
    benchmark::DoNotOptimize(pixels.data());
  }
  label->Free();
  ProcessMainThreadExecuteQueueAll();
}

void BM_LabelStretched(benchmark::State& state) {
  TJQLabel* label = TJQLabel::Create(nullptr);
  label->SetBounds(0, 0, W, H);
  label->SetCaption(KText);
  label->SetStretchMode(smStretch);
  label->Font()->Pen()->SetEnabled(false);
  RenderEachRound(state, label);
}
BENCHMARK(BM_LabelStretched)->Unit(benchmark::kMicrosecond);

void BM_LabelLongCaption(benchmark::State& state) {
  TJQLabel* label = TJQLabel::Create(nullptr);
  label->SetBounds(0, 0, W, H);
  label->SetCaption(String(size_t(state.range(0)), '8'));
  RenderEachRound(state, label);
}
BENCHMARK(BM_LabelLongCaption)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A label of a long caption squeezed to its width (plain, or outlined by its
// pen): every glyph shows, narrowed, so the round follows the text's length;
// the reference is the same label of a caption of 100 characters. The
// outline's pen is a pixel across the squeeze; the fill of the overlapping
// outlines is what grows faster than the text.
void BM_LabelSqueezedLongCaption(benchmark::State& state) {
  TJQLabel* label = TJQLabel::Create(nullptr);
  label->SetBounds(0, 0, W, H);
  label->SetCaption(String(size_t(state.range(0)), '8'));
  label->SetStretchMode(smSqueeze);
  label->Font()->Pen()->SetEnabled(state.range(1) != 0);
  RenderEachRound(state, label);
}
BENCHMARK(BM_LabelSqueezedLongCaption)
    ->ArgsProduct({{100, 1000, 3000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The peer of the outlined rows above: QPainter filling and outlining (a
// cosmetic pen of one pixel) the same caption's glyph outlines squeezed to
// the label's width, into a QImage of the same size, in the same invocation.
// Both rasterizers walk every edge of the overlapping outlines through every
// row of the label: the cost follows the outlines' edges times the rows.
void BM_LabelSqueezedLongCaptionQPainter(benchmark::State& state) {
  QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
  QFont font("Arial");
  font.setPointSizeF(H / 2.0);
  const QString text(int(state.range(0)), QChar('8'));
  QPainterPath path;
  path.addText(0, 0, font, text);
  const QRectF box = path.boundingRect();
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(0, 0, W, H);
    p.translate(W / 2.0, H / 2.0);
    p.scale(W / box.width(), 1);
    p.translate(-box.center());
    p.fillPath(path, Qt::black);
    QPen pen(Qt::black, 1);
    pen.setCosmetic(true);
    p.strokePath(path, pen);
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_LabelSqueezedLongCaptionQPainter)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same squeezed outline straight through Cairo and Pango: filled and
// stroked a pixel wide as one path (range(1) 0, as the label does), or in
// parts of 64 figures one after another. The one path grows faster than the
// text and the parts do not: Cairo's scan conversion of a single path whose
// figures pile up in the same columns is what grows.
void BM_LabelSqueezedOutlineCairo(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Arial 12.5");
  pango_layout_set_font_description(layout, font);
  const std::string text(size_t(state.range(0)), '8');
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  cairo_scale(cr, double(W) / logical.width, 1);
  pango_cairo_layout_path(cr, layout);
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_new_path(cr);
  std::vector<int> starts;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length)
    if (path->data[i].header.type == CAIRO_PATH_MOVE_TO) starts.push_back(i);
  starts.push_back(path->num_data);
  const size_t part = state.range(1) == 0 ? starts.size() : size_t(state.range(1));
  cairo_matrix_t user;
  cairo_get_matrix(cr, &user);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  for (auto _ : state) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_restore(cr);
    for (size_t f = 0; f + 1 < starts.size(); f += part) {
      const size_t e = std::min(starts.size() - 1, f + part);
      cairo_path_t piece{CAIRO_STATUS_SUCCESS, path->data + starts[f], starts[e] - starts[f]};
      cairo_new_path(cr);
      cairo_append_path(cr, &piece);
      cairo_fill_preserve(cr);
      cairo_identity_matrix(cr); // a pen of a pixel on the device
      cairo_stroke(cr);
      cairo_set_matrix(cr, &user);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_path_destroy(path);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_LabelSqueezedOutlineCairo)
    ->ArgsProduct({{100, 1000, 3000, 10000}, {0, 64}})
    ->Unit(benchmark::kMillisecond);

// An ordinary small path filled inside its target (a ring and a box, two
// figures, smoothed): what every fill costs beside the culling above.
void BM_SmallPathFill(benchmark::State& state) {
  CXBitmap bitmap = New<TCXBitmap>(64, 64);
  CXGraphics g = New<TCXGraphics>(CXImage(bitmap));
  g->SetSmoothingMode(SmoothingModeAntiAlias);
  TCXGraphicsPath path;
  path.AddEllipse(8, 8, 40, 30);
  path.AddRectangle({20, 30, 30, 20});
  const TCXSolidBrush brush(0xFF2060C0);
  for (auto _ : state) {
    g->FillPath(brush, path);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SmallPathFill)->Unit(benchmark::kMicrosecond);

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

constexpr int WheelSide = 200;


void BM_HSVWheelRepaint(benchmark::State& state) {
  TMZHSVWheel* wheel = TMZHSVWheel::Create(nullptr);
  wheel->SetBounds(0, 0, WheelSide, WheelSide);
  wheel->SetHue(0.1f);
  wheel->SetSaturation(0.6f);
  wheel->SetValue(0.3f);
  CXBitmap surface = New<TCXBitmap>(WheelSide, WheelSide);
  CXGraphics graphics = New<TCXGraphics>(CXImage(surface.Get()));
  for (auto _ : state) {
    graphics->Clear(0xFFFFFFFF);
    wheel->Draw(graphics);
    benchmark::DoNotOptimize(graphics.Get());
  }
  wheel->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_HSVWheelRepaint)->Unit(benchmark::kMicrosecond);

// The HSV wheel's hue changed and repainted each round (its triangle made
// anew): 200 x 200 at PointerSize 0.02 (the reference), 100, 1,000 and
// 10,000 (the triangle 199 to 19,999 times the wheel, seen in part); and a
// wheel of 120,000 pixels seen through a 200 x 200 window at its centre.
void BM_HSVWheelHueChange(benchmark::State& state) {
  const int32_t side = int32_t(state.range(1));
  TMZHSVWheel* wheel = TMZHSVWheel::Create(nullptr);
  wheel->SetBounds(0, 0, side, side);
  wheel->SetPointerSize(state.range(0) == 0 ? 0.02f : float(state.range(0)));
  wheel->SetSaturation(0.6f);
  wheel->SetValue(0.3f);
  CXBitmap surface = New<TCXBitmap>(WheelSide, WheelSide);
  CXGraphics graphics = New<TCXGraphics>(CXImage(surface.Get()));
  graphics->TranslateTransform(-float(side - WheelSide) / 2, -float(side - WheelSide) / 2);
  int i = 0;
  for (auto _ : state) {
    wheel->SetHue(float(++i % 97) / 97);
    graphics->Clear(0xFFFFFFFF);
    wheel->Draw(graphics);
    benchmark::DoNotOptimize(graphics.Get());
  }
  wheel->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_HSVWheelHueChange)
    ->Args({0, WheelSide})
    ->Args({100, WheelSide})
    ->Args({1000, WheelSide})
    ->Args({10000, WheelSide})
    ->Args({0, 120000})
    ->Unit(benchmark::kMillisecond);

// The wheel's two cached pictures (its own, taken once) drawn by QPainter.
void BM_HSVWheelQPainter(benchmark::State& state) {
  TMZHSVWheel* wheel = TMZHSVWheel::Create(nullptr);
  wheel->SetBounds(0, 0, WheelSide, WheelSide);
  wheel->SetHue(0.1f);
  // The ring and the triangle at double size, as the wheel caches them.
  QImage ring(2 * WheelSide, 2 * WheelSide, QImage::Format_ARGB32_Premultiplied);
  QImage triangle(2 * WheelSide, 2 * WheelSide, QImage::Format_ARGB32_Premultiplied);
  ring.fill(Qt::transparent);
  triangle.fill(Qt::transparent);
  {
    QPainter p(&ring);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addEllipse(8, 8, 2 * WheelSide - 16, 2 * WheelSide - 16);
    path.addEllipse(48, 48, 2 * WheelSide - 96, 2 * WheelSide - 96);
    QConicalGradient gradient(WheelSide, WheelSide, 0);
    for (int i = 0; i <= 12; ++i) gradient.setColorAt(i / 12.0, QColor::fromRgba(MZHSLToRGB(i * 30, 1, 0.5)));
    p.fillPath(path, gradient);
    QPainter t(&triangle);
    t.setRenderHint(QPainter::Antialiasing);
    t.setBrush(QColor(255, 153, 0));
    t.drawPolygon(QPolygonF({QPointF(330, 200), QPointF(135, 87), QPointF(135, 313)}));
  }
  wheel->Free();
  ProcessMainThreadExecuteQueueAll();
  QImage image(WheelSide, WheelSide, QImage::Format_ARGB32_Premultiplied);
  const QPolygonF pointer({QPointF(-99.5, -4), QPointF(-99.5, 4), QPointF(-95.5, 0)});
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.save();
    p.scale(0.5, 0.5);
    p.drawImage(0, 0, ring);
    p.restore();
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    p.translate(99.5, 99.5);
    p.rotate(180 - 36);
    p.setBrush(QColor(128, 128, 128));
    p.setPen(Qt::black);
    p.drawPolygon(pointer);
    p.restore();
    p.save();
    p.scale(0.5, 0.5);
    p.drawImage(0, 0, triangle);
    p.restore();
    p.translate(99.5, 99.5);
    p.rotate(300 - 36);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::white);
    p.drawEllipse(QRectF(-20, 10, 8, 8));
    p.setPen(Qt::black);
    p.drawEllipse(QRectF(-21, 9, 10, 10));
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_HSVWheelQPainter)->Unit(benchmark::kMicrosecond);

// A million (hue, saturation, lightness) triples over the whole range.
const std::vector<float>& Triples() {
  static const std::vector<float> triples = [] {
    std::vector<float> t(3 * 1000000);
    uint32_t x = 12345;
    for (float& v : t) {
      x = x * 1664525u + 1013904223u;
      v = float(x >> 8) / float(1u << 24);
    }
    return t;
  }();
  return triples;
}

void BM_HSLToRGB(benchmark::State& state) {
  const std::vector<float>& t = Triples();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < t.size(); i += 3) sum += MZHSLToRGB(t[i] * 360.0, t[i + 1], t[i + 2]);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_HSLToRGB)->Unit(benchmark::kMillisecond);

void BM_HSLToRGBQColor(benchmark::State& state) {
  const std::vector<float>& t = Triples();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < t.size(); i += 3) sum += QColor::fromHslF(t[i], t[i + 1], t[i + 2]).rgba();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_HSLToRGBQColor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
