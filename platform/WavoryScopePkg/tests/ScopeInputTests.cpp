// The scope under real clicks and drags (xdotool) in a virtual X server of
// its own: a marker or cursor taken by the mouse that goes while it is
// dragged (its group cleared, the cursor deleted, as a program refreshing
// its marks does) ends the drag; the pointer moved on and released reports
// nothing and zooms nothing; one dragged past the plot's edges stops at the
// edge; a drag that loses the mouse to another window ends there.
// Positions come from the live scope; every wait is on a condition.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include <gtest/gtest.h>

#include "QtWaitTestSupport.h"
#include "RealInputTestMain.h"
#include "Vcl.Forms.h"
#include "WYScope.h"

namespace Korvane {
namespace {

template <class F> bool Pump(F&& ADone) { return KVPumpUntil(static_cast<F&&>(ADone)); }

bool Shell(const std::string& ACommand) { return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0; }

struct TFreeIt {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

struct TRecorder : TObject {
  int32_t Reports = 0;
  void CursorUp(TObject*) { ++Reports; }
  void MarkerDrag(TObject*, int32_t, double, double) { ++Reports; }
};

// A scope of 0..1000 by -1..1 on a form, with a marker at (400, 0.5) and a
// vertical cursor at 700, their releases counted.
struct TScopeOnForm {
  std::unique_ptr<TForm, TFreeIt> Form{TForm::Create(nullptr)};
  TWYScope* Scope = TWYScope::Create(Form.get());
  TRecorder Recorder;
  TWYScopeMarkerGroup* Group = nullptr;
  TWYDisplayCursor* Cursor = nullptr;
  TScopeOnForm() {
    Form->SetBounds(80, 80, 320, 220);
    Scope->SetParent(Form.get());
    Scope->SetBounds(0, 0, 300, 200);
    Scope->XAxis()->SetRange(0, 1000);
    Scope->YAxis()->SetRange(-1, 1);
    Group = Scope->AddMarkerGroup("Peaks");
    Group->OnMarkerDrag = TWYScopeMarkerDragEvent(&Recorder, &TRecorder::MarkerDrag);
    Group->Add(400, 0.5);
    Cursor = Scope->AddCursor("Trigger");
    Cursor->SetKind(ckVertical);
    Cursor->SetX(700);
    Cursor->OnMouseUp = TNotifyEvent(&Recorder, &TRecorder::CursorUp);
  }
};

TEST(ScopeMouseInput, ADraggedMarkerOrCursorThatGoesEndsTheDrag) {
  for (const char* what : {"marker group cleared", "marker deleted", "marker group deleted", "cursor deleted"}) {
    SCOPED_TRACE(what);
    const std::string kind = what;
    TScopeOnForm on;
    auto& [form, scope, recorder, group, cursor] = on;
    form->Show();
    ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
    const bool onCursor = kind == "cursor deleted";
    TPoint from = onCursor ? scope->GetPositionOf(700, 0) : scope->GetPositionOf(400, 0.5);
    if (!onCursor) from.Y -= 3;  // inside the down triangle above its point
    const auto screen = [&](int32_t X, int32_t Y) {
      const TPoint p = scope->ClientToScreen({X, Y});
      return std::to_string(p.X) + " " + std::to_string(p.Y);
    };
    ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(from.X, from.Y) + " mousedown 1 mousemove --sync " +
                      screen(from.X + 20, from.Y + 10)));
    // The drag has its target: it moves.
    if (onCursor)
      ASSERT_TRUE(Pump([&] { return cursor->X() > 700; }));
    else
      ASSERT_TRUE(Pump([&] { return group->Marker(0).X > 400; }));
    if (kind == "marker group cleared") group->Clear();
    if (kind == "marker deleted") group->Delete(0);
    if (kind == "marker group deleted") scope->MarkerGroups()->Delete(0);
    if (kind == "cursor deleted") scope->Cursors()->Delete(0);
    ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(from.X + 60, from.Y + 30) + " mousemove --sync " +
                      screen(from.X + 80, from.Y + 40) + " mouseup 1"));
    ASSERT_TRUE(Pump([&] { return !(QApplication::mouseButtons() & Qt::LeftButton); }));
    // A later click and drag away from everything zooms as before.
    const TRect plot = scope->PlotRect();
    ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(plot.Left + 10, plot.Top + 10) + " mousedown 1 mousemove --sync " +
                      screen(plot.Left + 40, plot.Top + 40) + " mouseup 1"));
    ASSERT_TRUE(Pump([&] { return scope->Zoomed(); }));
    EXPECT_EQ(recorder.Reports, 0);
    form->Hide();
  }
}

// The white pixels of the zoom band inside the plot, as the scope paints itself now.
int32_t BandPixels(TWYScope* AScope) {
  const int32_t w = AScope->Width(), h = AScope->Height();
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  AScope->IntRender(0, 0, w, h, pixels.data(), uint32_t(w), uint32_t(h));
  const TRect plot = AScope->PlotRect();
  int32_t count = 0;
  for (int32_t y = plot.Top; y < plot.Bottom; ++y)
    for (int32_t x = plot.Left; x < plot.Right; ++x) count += pixels[size_t(y) * size_t(w) + size_t(x)] == 0xFFFFFFFFu;
  return count;
}

// A drag that loses the mouse (another window takes the focus while the
// button is down: a message a component shows, the user switching windows)
// ends there: a dragged cursor or marker stays where it was taken, reported
// once, and the bare pointer over the scope later moves nothing; a zoom band
// goes and zooms nothing. The drag went on: the cursor or marker followed the
// pointer with no button down and the next click anywhere took it there
// (reported again), and the band followed the pointer until the next press.
TEST(ScopeMouseInput, ADragThatLosesTheMouseEndsWhereItGot) {
  for (const char* what : {"cursor", "marker", "zoom band"}) {
    SCOPED_TRACE(what);
    const std::string kind = what;
    TScopeOnForm on;
    auto& [form, scope, recorder, group, cursor] = on;
    std::unique_ptr<TForm, TFreeIt> other(TForm::Create(nullptr));
    other->SetBounds(480, 80, 200, 150);
    form->Show();
    other->Show();
    ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
    ASSERT_TRUE(Pump([&] { return other->Widget()->windowHandle() && other->Widget()->windowHandle()->isExposed(); }));
    const auto focus = [](TForm* AForm) {
      return Shell("xdotool windowfocus --sync " + std::to_string(AForm->Widget()->winId()));
    };
    ASSERT_TRUE(focus(form.get()));
    ASSERT_TRUE(Pump([&] { return form->Active(); }));
    const auto screen = [&](TControl* AControl, int32_t X, int32_t Y) {
      const TPoint p = AControl->ClientToScreen({X, Y});
      return std::to_string(p.X) + " " + std::to_string(p.Y);
    };
    const TRect plot = scope->PlotRect();
    const auto point = [&] { return kind == "marker" ? group->Marker(0).X : cursor->X(); };
    TPoint from = kind == "cursor" ? scope->GetPositionOf(700, 0)
                  : kind == "marker" ? scope->GetPositionOf(400, 0.5)
                                     : TPoint{plot.Left + 20, plot.Top + 20};
    if (kind == "marker") from.Y -= 3;  // inside the down triangle above its point
    ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(scope, from.X, from.Y) + " mousedown 1 mousemove --sync " +
                      screen(scope, from.X + 20, from.Y + 10) + " mousemove --sync " +
                      screen(scope, from.X + 40, from.Y + 20)));
    if (kind == "zoom band") {
      ASSERT_TRUE(Pump([&] { return BandPixels(scope) > 0; }));
    } else {
      ASSERT_TRUE(Pump([&] { return point() > (kind == "marker" ? 400 : 700); }));
    }
    const double taken = point();
    // The other window takes the focus with the button still down.
    ASSERT_TRUE(focus(other.get()));
    ASSERT_TRUE(Pump([&] { return !form->Active(); }));
    if (kind != "zoom band") {
      ASSERT_TRUE(Pump([&] { return recorder.Reports == 1; }));
    }
    ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(other.get(), 50, 50) + " mouseup 1"));
    ASSERT_TRUE(Pump([&] { return !(QApplication::mouseButtons() & Qt::LeftButton); }));
    ASSERT_TRUE(focus(form.get()));
    ASSERT_TRUE(Pump([&] { return form->Active(); }));
    // The bare pointer over the plot, far from where the drag went: nothing follows it.
    const TPoint away{plot.Left + 5, plot.Bottom - 5};
    ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen(scope, away.X + 1, away.Y) + " mousemove --sync " +
                      screen(scope, away.X, away.Y)));
    ASSERT_TRUE(Pump([&] { return scope->ToolbarShown(); }));
    KVPumpUntil([&] { return point() != taken || BandPixels(scope) > 0; }, std::chrono::milliseconds(300));
    EXPECT_EQ(point(), taken);
    EXPECT_EQ(BandPixels(scope), 0);
    // A click there moves nothing, reports nothing and zooms nothing.
    ASSERT_TRUE(Shell("xdotool click 1"));
    KVPumpUntil([&] { return point() != taken || scope->Zoomed() || recorder.Reports > (kind == "zoom band" ? 0 : 1); },
                std::chrono::milliseconds(300));
    EXPECT_EQ(point(), taken);
    EXPECT_FALSE(scope->Zoomed());
    EXPECT_EQ(recorder.Reports, kind == "zoom band" ? 0 : 1);
    EXPECT_EQ(BandPixels(scope), 0);
    other->Hide();
    form->Hide();
  }
}

// A cursor or marker dragged past the plot's edges (and the scope's) stops
// at the edge, drawn there, and is taken again from there; it went to the
// value under the pointer, outside the range shown, where it was neither
// drawn nor could be taken again.
TEST(ScopeMouseInput, ACursorOrMarkerDraggedPastAnEdgeStaysOnThePlot) {
  struct TCase {
    const char* Name;
    bool Marker;
    int32_t DX, DY;  // where the pointer goes, from the plot's centre
  };
  std::unique_ptr<TForm, TFreeIt> form(TForm::Create(nullptr));
  form->SetBounds(440, 320, 320, 220);  // room on the screen past every edge
  TWYScope* scope = TWYScope::Create(form.get());
  scope->SetParent(form.get());
  scope->SetBounds(0, 0, 300, 200);
  scope->XAxis()->SetRange(0, 1000);
  scope->YAxis()->SetRange(-1, 1);
  TWYScopeMarkerGroup* group = scope->AddMarkerGroup("Peaks");
  group->Add(500, 0);
  TWYDisplayCursor* cursor = scope->AddCursor("Trigger");
  cursor->SetKind(ckVertical);
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  for (const TCase& c : {TCase{"cursor past the left edge", false, -400, 0},
                         TCase{"cursor past the right edge", false, 400, 0},
                         TCase{"marker past the bottom left", true, -400, 300}}) {
    SCOPED_TRACE(c.Name);
    group->SetMarker(0, 500, 0);
    cursor->SetX(250);
    const TRect plot = scope->PlotRect();
    const auto screen = [&](int32_t X, int32_t Y) {
      const TPoint p = scope->ClientToScreen({X, Y});
      return std::to_string(p.X) + " " + std::to_string(p.Y);
    };
    const auto point = [&] {
      return c.Marker ? scope->GetPositionOf(group->Marker(0).X, group->Marker(0).Y)
                      : scope->GetPositionOf(cursor->X(), 0);
    };
    const TPoint centre{(plot.Left + plot.Right) / 2, (plot.Top + plot.Bottom) / 2};
    QElapsedTimer released;
    released.start();
    TPoint from = point();
    if (c.Marker) from.Y -= 3;  // inside the down triangle above its point
    // Taken (the point follows a first small move), then past the edge and released there.
    // A press is no double click: the last release is older than the double-click interval.
    const auto drag = [&](TPoint AFrom, TPoint ATo) {
      const TPoint before = point();
      ASSERT_TRUE(Shell("xdotool mousemove --sync 5 5 mousemove --sync " + screen(AFrom.X - 1, AFrom.Y) +
                        " mousemove --sync " + screen(AFrom.X, AFrom.Y)));
      ASSERT_TRUE(Pump([&] { return scope->ToolbarShown() && released.elapsed() > QGuiApplication::styleHints()->mouseDoubleClickInterval(); }));
      // The first move towards the target (one past an edge would be held there).
      const auto toward = [](int32_t AFromV, int32_t AToV) { return AFromV + (AToV > AFromV ? 10 : AToV < AFromV ? -10 : 0); };
      ASSERT_TRUE(Shell("xdotool mousedown 1 mousemove --sync " +
                        screen(toward(AFrom.X, ATo.X), toward(AFrom.Y, ATo.Y) + (ATo.Y == AFrom.Y ? 5 : 0))));
      const bool taken = Pump([&] { return point().X != before.X || point().Y != before.Y; });
      if (!taken) Shell("xdotool mouseup 1");
      ASSERT_TRUE(taken);
      ASSERT_TRUE(Shell("xdotool mousemove --sync " + screen((AFrom.X + ATo.X) / 2, (AFrom.Y + ATo.Y) / 2) +
                        " mousemove --sync " + screen(ATo.X, ATo.Y) + " mouseup 1"));
      ASSERT_TRUE(Pump([&] { return !(QApplication::mouseButtons() & Qt::LeftButton); }));
      released.restart();
    };
    drag(from, {centre.X + c.DX, centre.Y + c.DY});
    const TPoint at = point();
    EXPECT_GE(at.X, plot.Left);
    EXPECT_LT(at.X, plot.Right);
    EXPECT_GE(at.Y, plot.Top);
    EXPECT_LT(at.Y, plot.Bottom);
    EXPECT_TRUE(c.DX == 0 || at.X == (c.DX < 0 ? plot.Left : plot.Right - 1));
    EXPECT_TRUE(c.DY == 0 || at.Y == (c.DY < 0 ? plot.Top : plot.Bottom - 1));
    // Taken again from the edge and brought back to the middle.
    TPoint again = at;
    if (c.Marker) again.Y -= 3;
    drag(again, {centre.X, centre.Y - (c.Marker ? 3 : 0)});
    EXPECT_LE(std::abs(point().X - centre.X), 1);
    if (c.Marker) {
      EXPECT_LE(std::abs(point().Y - centre.Y), 1);
    }
    EXPECT_FALSE(scope->Zoomed());
  }
  form->Hide();
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
