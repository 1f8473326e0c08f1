// The time-line editor's paint of 11 channels (one of each kind) of 200
// periods each (linear, value and spline in turn), beside drawing the same
// blocks, lines, markers and texts straight through Canvexa from geometry
// taken beforehand, in the same run. Aim: the editor within 1.5 times the
// reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "BenchOffscreenMain.h"
#include "NRTimeLineEditorFormUnit.h"
#include "Vcl.Forms.h"

namespace Korvane {
namespace {

// 200 periods of 0.05 make each channel 10 time units long. Geometry() uses the same two
// constants, so a change here moves the editor's picture and the reference together.
constexpr int32_t KPeriods = 200;
constexpr double KInterval = 0.05;

// The cast relies on Add making an object of the class whose ClassInfo it is given, so C must be
// the channel class itself.
template <class C> C* Channel(TNRTimeLine* ALine, const String& AName) {
  auto* channel = static_cast<C*>(ALine->Channels()->Add(C::ClassInfo()));
  channel->SetName(AName);
  return channel;
}

// The kind goes by k % 3 and the value by k % 2, so the pattern repeats every six periods: linear
// B, value B, spline A to B, linear A, value A, spline A to B. T is deduced from both A and B, so
// the two arguments must have exactly the same type.
template <class L, class V, class S, class T> void Fill(TNRTimeLineChannel* AChannel, T A, T B) {
  for (int32_t k = 0; k < KPeriods; ++k) {
    TLockPersistent* item = nullptr;
    switch (k % 3) {
    case 0: item = AChannel->GetAllPeriods()->Add(L::ClassInfo()); static_cast<L*>(item)->SetValue(k % 2 ? A : B); break;
    case 1: item = AChannel->GetAllPeriods()->Add(V::ClassInfo()); static_cast<V*>(item)->SetValue(k % 2 ? B : A); break;
    default: {
      auto* spline = static_cast<S*>(AChannel->GetAllPeriods()->Add(S::ClassInfo()));
      spline->SetValue(A);
      spline->Points()->Add()->SetValue(B);
      item = spline;
    }
    }
    static_cast<TNRBasicTimeLinePeriod*>(item)->SetInterval(KInterval);
  }
}

// X is pasted into the four class names and also becomes the channel's name: KV_FILL(Real, 1.0,
// 5.0) fills a TNRTimeLineRealChannel called "Real". The macro needs a variable named line in
// scope.
#define KV_FILL(X, A, B)                                                                                           \
  Fill<TNRTimeLine##X##LinearPeriod, TNRTimeLine##X##ValuePeriod, TNRTimeLine##X##CubicSplinePeriod>(             \
      Channel<TNRTimeLine##X##Channel>(line, #X), A, B)

// Root owns the time line, while the form has no owner, so the destructor frees both. The form
// goes first because its selection refers to the line.
struct TFixture {
  TComponent* Root;
  TNRTimeLine* Line;
  TNRTimeLineEditorForm* Form;
  CXImage Image;
  TFixture() {
    NRTimeLine::RegisterPkg();
    Root = TComponent::Create(static_cast<TComponent*>(nullptr));
    TNRTimeLine* line = Line = TNRTimeLine::Create(Root);
    line->SetName("NRTimeLine1");
    KV_FILL(Real, 1.0, 5.0);
    KV_FILL(Single, 1.0f, 5.0f);
    KV_FILL(DateTime, 1.0, 2.0);
    KV_FILL(Time, 0.2, 0.7);
    KV_FILL(Date, 10.0, 20.0);
    KV_FILL(Integer, 1, 9);
    auto* flags = Channel<TNRTimeLineBooleanChannel>(line, "Boolean");
    auto* text = Channel<TNRTimeLineStringChannel>(line, "String");
    auto* events = Channel<TNRTimeLineEventChannel>(line, "Event");
    for (int32_t k = 0; k < KPeriods; ++k) {
      auto* b = static_cast<TNRTimeLineBooleanValuePeriod*>(flags->GetAllPeriods()->Add(TNRTimeLineBooleanValuePeriod::ClassInfo()));
      b->SetValue(k % 2 == 0);
      b->SetInterval(KInterval);
      auto* s = static_cast<TNRTimeLineStringValuePeriod*>(text->GetAllPeriods()->Add(TNRTimeLineStringValuePeriod::ClassInfo()));
      s->SetValue(k % 2 ? "on" : "off");
      s->SetInterval(KInterval);
      events->GetAllPeriods()->Add(TNRTimeLineEventPeriod::ClassInfo());
      // The event channel started empty and gains one period per pass, so item k is the one just
      // added.
      static_cast<TNRBasicTimeLinePeriod*>(events->GetAllPeriods()->GetItem(k))->SetInterval(KInterval);
    }
    // The two colour channels come last, after Boolean, String and Event. Geometry() depends on
    // this order: its names list and its tests on c (6 Boolean, 7 String, 8 Event, 9 and 10
    // colours) follow the order of creation here.
    KV_FILL(Color, TColor(0x0000FF), TColor(0x00FF00));
    KV_FILL(AlphaColor, TAlphaColor(0x80FF0000), TAlphaColor(0xFF0000FF));
    Form = TNRTimeLineEditorForm::Create(static_cast<TComponent*>(nullptr));
    Form->SetClientHeight(11 * 40 + 60);
    Form->SetSelection(Line, Line, nullptr);
    // Taken after the client height is set, so the image has the paint box's final size. Both
    // benchmarks draw into this one image.
    Image = CXImage(TCXImage::Create(Form->PaintBox->Width(), Form->PaintBox->Height()));
  }
  ~TFixture() {
    FreeObject(Form);
    FreeObject(Root);
  }
};

// Built on the first call, hence inside a running benchmark and not during static initialisation,
// before main has run. Later calls share the same form and image.
TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

void BM_TimeLineEditorPaint(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    TCXGraphics g(f.Image);
    g.Clear(0xFFFFFFFF);
    f.Form->PaintTimeLine(g);
  }
  state.counters["periods"] = 11 * KPeriods;
}
BENCHMARK(BM_TimeLineEditorPaint)->Unit(benchmark::kMillisecond);

// The same primitives from geometry recorded beforehand.
struct TShape {
  // Kind decides how the other fields are read. Marker takes Rect.X and Rect.Y as its centre,
  // Lines uses only Points, Text with a zero width is placed at a point instead of in a rectangle,
  // and Column takes x from Points but its vertical extent from Rect.
  enum TKind : uint8_t { Fill, Frame, Lines, Text, Marker, Gradient, Hatch, Column } Kind;
  TCXRectF Rect{};
  std::vector<TPointF> Points{};
  String Caption{};
  TAlphaColor Color = 0, Color2 = 0;
  // The quality the editor's renderers set for it: 0 default, 1 high, 2 none.
  uint8_t Quality = 0;
};

// Builds the list in painting order: the time scale, then the channel rows from top to bottom,
// then the overlay. Positions come from the form's own sizes, but curve heights are made up from
// k, not read from the periods' values.
std::vector<TShape> Geometry() {
  TFixture& f = Fixture();
  std::vector<TShape> shapes;
  const TNRTimeLineEditorSizes s = f.Form->GetSizes();
  const float L = float(f.Form->MaxTextLen()), right = float(f.Form->PaintBox->Width() - 1);
  shapes.push_back({TShape::Text, {0, 0, 0, 0}, {}, "Time Sec"});
  shapes.push_back({TShape::Frame, {0, 0, right, float(s.StepHeight)}});
  for (int32_t i = 0; i <= int32_t(f.Form->MaxTime()); ++i) {
    const float x = L + i * s.TimeUnitSize;
    shapes.push_back({TShape::Text, {x, 0, 0, 0}, {}, IntToStr(i)});
    shapes.push_back({TShape::Lines, {}, {{x, float(s.StepHeight - s.TickHeight)}, {x, float(s.StepHeight)}}});
    for (int32_t k = 1; k <= 9; ++k) {
      const float m = x + k * s.TimeUnitSize / 10;
      shapes.push_back({TShape::Lines, {}, {{m, float(s.StepHeight - s.TickHeight / 2.0f)}, {m, float(s.StepHeight)}}});
    }
  }
  const std::vector<String> names = {"Real", "Single", "DateTime", "Time", "Date", "Integer",
                                     "Boolean", "String", "Event", "Color", "AlphaColor"};
  const float w = float(KInterval * s.TimeUnitSize), h = float(s.ChannelHight);
  // Markers and period captions are gathered apart and appended at the end, so that no later
  // period's fill covers them.
  std::vector<TShape> overlay;
  for (int32_t c = 0; c < 11; ++c) {
    const float y = float(s.StepHeight + c * s.ChannelHight);
    shapes.push_back({TShape::Fill, {0, y, right, h}, {}, "", 0xFFD3D3D3});
    shapes.push_back({TShape::Frame, {0, y, right, h}});
    shapes.push_back({TShape::Frame, {0, y, L, h}});
    shapes.push_back({TShape::Text, {0, y, 0, 0}, {}, names[c]});
    const bool color = c >= 9, event = c == 8, text = c == 7;
    for (int32_t k = 0; k < KPeriods; ++k) {
      const TCXRectF r{L + k * w, y, w, h};
      // Start and end heights are spread over tenths of the row: k = 2 gives 14 % 10 = 4 and 7 %
      // 10 = 7, so the curve runs from 0.4h to 0.7h.
      const float y0 = y + h * float((k * 7) % 10) / 10, y1 = y + h * float((k * 3 + 1) % 10) / 10;
      shapes.push_back({TShape::Fill, r, {}, "", 0xFF808080});
      if (!color && !event) shapes.push_back({TShape::Frame, r});
      // Noted after the grey fill and its frame are pushed, so those two keep the default quality
      // and only what follows is changed by the loops below.
      const size_t first = shapes.size(), firstOverlay = overlay.size();
      if (color) {
        // The band starts a sixth of the row down and is two thirds high, rounded, plus one: with
        // h = 40 the height is 27 + 1 = 28.
        const TCXRectF band{r.X, std::nearbyint(r.Y + h / 6), r.Width, std::nearbyint(h * 2 / 3) + 1};
        if (c == 10) shapes.push_back({TShape::Hatch, band});
        if (k % 3 == 2) {
          TShape column{TShape::Column, band};
          // One vertical line per whole pixel inside the period: w = 12.5 gives px 1 to 11. The Y
          // of these points is not used in drawing.
          for (int32_t px = 1; px < int32_t(w); ++px) column.Points.push_back({r.X + px, 0});
          column.Color = 0xFF00FF00;
          shapes.push_back(column);
          overlay.push_back({TShape::Marker, {r.X, y + h / 2, 0, 0}});
          overlay.push_back({TShape::Marker, {r.X + w / 2, y + h / 2, 0, 0}});
          overlay.push_back({TShape::Marker, {r.X + w, y + h / 2, 0, 0}});
        } else {
          shapes.push_back({TShape::Gradient, band, {}, "", 0xFF0000FF, 0xFF00FF00});
        }
        // Colour rows get their frame only here, because the band spans the full width and would
        // paint over the side edges of an earlier one.
        shapes.push_back({TShape::Frame, r});
      } else if (event) {
        shapes.push_back({TShape::Lines, {}, {{r.X, y}, {r.X + w, y}, {r.X + w, y + h}}});
        overlay.push_back({TShape::Marker, {r.X, y, 0, 0}});
        overlay.push_back({TShape::Marker, {r.X + w, y + h, 0, 0}});
      } else if (text) {
        shapes.push_back({TShape::Text, {r.X, r.Y + 18, r.Width, r.Height - 18}, {}, "off"});
      } else if (k % 3 == 2 && c != 6) {
        TShape curve{TShape::Lines};
        curve.Points.push_back({r.X, y0});
        // A straight slope cut into one-pixel pieces, so it costs as many line calls as a curve of
        // that width. It needs w of at least 3 to reach three points; with just two it would be
        // drawn with the thin black pen.
        for (int32_t px = 1; px < int32_t(w); ++px) curve.Points.push_back({r.X + px, y0 + (y1 - y0) * px / w});
        shapes.push_back(curve);
        overlay.push_back({TShape::Marker, {r.X, y0, 0, 0}});
        overlay.push_back({TShape::Marker, {r.X + w / 2, y1, 0, 0}});
        overlay.push_back({TShape::Marker, {r.X + w, y1, 0, 0}});
      } else {
        shapes.push_back({TShape::Lines, {}, {{r.X, y0}, {r.X + w, y0}, {r.X + w, y1}}});
        overlay.push_back({TShape::Marker, {r.X + w, y1, 0, 0}});
      }
      // Quality is set once for the whole period: none for colour bands, high for the other
      // content. The overlay gets high even on colour rows.
      for (size_t i = first; i < shapes.size(); ++i) shapes[i].Quality = color ? 2 : 1;
      for (size_t i = firstOverlay; i < overlay.size(); ++i) overlay[i].Quality = 1;
      overlay.push_back({TShape::Text, r, {}, k % 3 == 0 ? "Linear" : k % 3 == 1 ? "Value" : "Cubic Spline"});
      overlay.back().Quality = 1;
    }
    if (!color && !event && !text) overlay.push_back({TShape::Marker, {L, y + h, 0, 0}});
  }
  shapes.insert(shapes.end(), overlay.begin(), overlay.end());
  return shapes;
}

void BM_CanvexaSameShapes(benchmark::State& state) {
  TFixture& f = Fixture();
  // The geometry is computed before the timed loop, so the loop measures drawing and the making of
  // its brushes and pens.
  const std::vector<TShape> shapes = Geometry();
  CXFont font(TCXFont::Create("Microsoft Sans Serif", 10, FontStyleBold, UnitPoint));
  TCXSolidBrush black(0xFF000000), blue(0xFFADD8E6);
  TCXPen frame(0xFF000000, 1), lines(0xFF0000FF, 2);
  TCXHatchBrush hatch(HatchStyleLargeCheckerBoard, 0xFFA9A9A9, 0xFFFFFFFF);
  for (auto _ : state) {
    TCXGraphics g(f.Image);
    g.Clear(0xFFFFFFFF);
    // Starts at 0 again in each pass because the new graphics object has the default modes. The
    // modes are then set only where two neighbouring shapes differ, which keeps state changes out
    // of runs of equal quality.
    uint8_t quality = 0;
    for (const TShape& s : shapes) {
      if (s.Quality != quality) {
        quality = s.Quality;
        g.SetSmoothingMode(quality == 1 ? SmoothingModeHighQuality : quality == 2 ? SmoothingModeNone : SmoothingModeDefault);
        g.SetPixelOffsetMode(quality == 1 ? PixelOffsetModeHighQuality
                             : quality == 2 ? PixelOffsetModeNone
                                            : PixelOffsetModeDefault);
      }
      switch (s.Kind) {
      case TShape::Fill: g.FillRectangle(TCXSolidBrush(s.Color), s.Rect); break;
      case TShape::Frame: g.DrawRectangle(frame, s.Rect.X, s.Rect.Y, s.Rect.Width, s.Rect.Height); break;
      case TShape::Lines:
        // The point count picks the pen: two points are a scale tick in thin black, more are a
        // value curve in blue, two wide, drawn segment by segment.
        if (s.Points.size() == 2) g.DrawLine(frame, s.Points[0].X, s.Points[0].Y, s.Points[1].X, s.Points[1].Y);
        else
          for (size_t i = 1; i < s.Points.size(); ++i)
            g.DrawLine(lines, s.Points[i - 1].X, s.Points[i - 1].Y, s.Points[i].X, s.Points[i].Y);
        break;
      case TShape::Text:
        if (s.Rect.Width > 0) g.DrawString(s.Caption, *font, s.Rect, nullptr, black);
        else g.DrawString(s.Caption, *font, TPointF{s.Rect.X, s.Rect.Y}, nullptr, black);
        break;
      case TShape::Marker:
        g.FillEllipse(blue, s.Rect.X - 3, s.Rect.Y - 3, 6, 6);
        g.DrawEllipse(lines, s.Rect.X - 3, s.Rect.Y - 3, 6, 6);
        break;
      case TShape::Gradient: {
        // The colours run left to right only: both end points share the same y, and they lie on
        // the band's edges, so one ramp fills it exactly.
        TCXLinearGradientBrush gradient(TPointF{s.Rect.X, s.Rect.Y}, TPointF{s.Rect.X + s.Rect.Width, s.Rect.Y}, s.Color,
                                        s.Color2);
        g.FillRectangle(gradient, s.Rect);
        break;
      }
      case TShape::Hatch: g.FillRectangle(hatch, s.Rect); break;
      case TShape::Column:
        for (const TPointF& p : s.Points) {
          // Made anew for every column, so a period's cost includes a pen per pixel as well as the
          // line.
          TCXPen pen(s.Color, 1);
          g.DrawLine(pen, p.X, s.Rect.Y, p.X, s.Rect.Y + s.Rect.Height);
        }
        break;
      }
    }
  }
  state.counters["shapes"] = double(shapes.size());
}
BENCHMARK(BM_CanvexaSameShapes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
