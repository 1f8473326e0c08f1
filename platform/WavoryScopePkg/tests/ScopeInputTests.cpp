// The scope under real clicks and drags (xdotool) in a virtual X server of
// its own: a marker or cursor taken by the mouse that goes while it is
// dragged (its group cleared, the cursor deleted, as a program refreshing
// its marks does) ends the drag; the pointer moved on and released reports
// nothing and zooms nothing. Positions come from the live scope; every wait
// is on a condition.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include <gtest/gtest.h>

#include "RealInputTestMain.h"
#include "Vcl.Forms.h"
#include "WYScope.h"

namespace Korvane {
namespace {

template <class F> bool Pump(F&& ADone) {
  QElapsedTimer t;
  t.start();
  while (!ADone()) {
    if (t.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

bool Shell(const std::string& ACommand) { return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0; }

struct TFreeIt {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

struct TRecorder : TObject {
  int32_t Reports = 0;
  void CursorUp(TObject*) { ++Reports; }
  void MarkerDrag(TObject*, int32_t, double, double) { ++Reports; }
};

TEST(ScopeMouseInput, ADraggedMarkerOrCursorThatGoesEndsTheDrag) {
  for (const char* what : {"marker group cleared", "marker deleted", "marker group deleted", "cursor deleted"}) {
    SCOPED_TRACE(what);
    const std::string kind = what;
    std::unique_ptr<TForm, TFreeIt> form(TForm::Create(nullptr));
    form->SetBounds(80, 80, 320, 220);
    TWYScope* scope = TWYScope::Create(form.get());
    scope->SetParent(form.get());
    scope->SetBounds(0, 0, 300, 200);
    scope->XAxis()->SetRange(0, 1000);
    scope->YAxis()->SetRange(-1, 1);
    TRecorder recorder;
    TWYScopeMarkerGroup* group = scope->AddMarkerGroup("Peaks");
    group->OnMarkerDrag = TWYScopeMarkerDragEvent(&recorder, &TRecorder::MarkerDrag);
    group->Add(400, 0.5);
    TWYDisplayCursor* cursor = scope->AddCursor("Trigger");
    cursor->SetKind(ckVertical);
    cursor->SetX(700);
    cursor->OnMouseUp = TNotifyEvent(&recorder, &TRecorder::CursorUp);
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

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
