// The control layer against bare Qt: a full-HD control repainted through its
// canvas against a QWidget blitting a QImage it fills, and a posted message's
// round trip against QCoreApplication::postEvent.
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchOffscreenMain.h"
#include "Vcl.Forms.h"

namespace {

using namespace Korvane;

// Times two pairs of equal work, the control layer first in each and plain Qt second. The paint
// pair drains pending messages, then forces one repaint of a 1920 x 1080 surface per iteration,
// both sides alternating between two colours. The message pair posts one message per iteration and
// pumps the queue until the receiver's counter moves, so the counter is what ends each round.
class TFullHD : public TCustomControl {
  KV_CLASS_INLINE(TFullHD, TCustomControl)
public:
  using TCustomControl::TCustomControl;

protected:
  void Paint() override {
    // The count rises before the test, so the first paint (1) is navy and the second (2) teal.
    Canvas()->Brush()->SetColor(++FShade & 1 ? clNavy : clTeal);
    Canvas()->FillRect(ClientRect());
  }

private:
  int FShade = 0;
};

class BareWidget : public QWidget {
public:
  BareWidget() : FImage(1920, 1080, QImage::Format_ARGB32_Premultiplied) {
    // Qt then skips erasing the background, which holds only while the image covers the whole
    // widget; keep its size equal to the geometry set in the benchmark.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    FImage.fill(++FShade & 1 ? QColor(0, 0, 128) : QColor(0, 128, 128));
    QPainter p(this);
    // Source mode copies the pixels instead of blending them over the old ones; the fill colours
    // are opaque, so the picture is the same.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, FImage);
  }

private:
  QImage FImage;
  int FShade = 0;
};

void BM_ControlRepaintThroughCanvas(benchmark::State& state) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 1920, 1080);
  auto* c = TFullHD::Create(form);
  c->SetBounds(0, 0, 1920, 1080);
  c->SetParent(form);
  form->Show();
  Application->DrainMessages();
  for (auto _ : state) c->Repaint();
  form->Free();
  Application->DrainMessages();
}
BENCHMARK(BM_ControlRepaintThroughCanvas)->Unit(benchmark::kMillisecond);

void BM_BareQWidgetRepaint(benchmark::State& state) {
  BareWidget w;
  w.setGeometry(0, 0, 1920, 1080);
  w.show();
  Application->DrainMessages();
  // repaint() paints before it returns; update() would only queue a paint, and several requests
  // could merge into one.
  for (auto _ : state) w.repaint();
}
BENCHMARK(BM_BareQWidgetRepaint)->Unit(benchmark::kMillisecond);

class Counter : public TCustomControl {
  KV_CLASS_INLINE(Counter, TCustomControl)
public:
  using TCustomControl::TCustomControl;
  int64_t Count = 0;

protected:
  void DefaultHandler(TMessage& M) override {
    if (M.Msg == WM_APP + 1) ++Count;
  }
};

void BM_PostedMessageRoundTrip(benchmark::State& state) {
  TForm* form = TForm::Create(nullptr);
  auto* c = Counter::Create(form);
  c->SetParent(form);
  const HWND h = c->Handle();
  for (auto _ : state) {
    // Read before posting, so that the wait below ends on this round's message; a message that
    // never arrived would keep it spinning.
    const int64_t before = c->Count;
    PostMessage(h, WM_APP + 1, 0, 0);
    while (c->Count == before) Application->ProcessMessages();
  }
  form->Free();
}
BENCHMARK(BM_PostedMessageRoundTrip);

class EventCounter : public QObject {
public:
  int64_t Count = 0;
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    ++Count;
    return true;
  }
};

void BM_QtPostEventRoundTrip(benchmark::State& state) {
  EventCounter target;
  for (auto _ : state) {
    const int64_t before = target.Count;
    // The event must come from the heap, as postEvent takes ownership and the queue deletes it
    // after delivery.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    while (target.Count == before) QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_QtPostEventRoundTrip);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
