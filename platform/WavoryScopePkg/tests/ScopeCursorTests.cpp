// The scope's cursors and marker groups: dragging each (and what is not
// draggable zooms instead), the groups' hit test, the axis conversions and
// the Y range shown, and their picture.
#include <gtest/gtest.h>

#include <cmath>

#include "CanvexaTestSupport.h"
#include "Korvane.MainThread.h"
#include "WYScope.h"

namespace Korvane::ScopeCursorTests {
namespace {

// The using lines make the scope's mouse handlers callable from the tests, so a drag is a run of
// direct calls, with no window, event loop or real pointer.
class TDragScope : public TWYScope {
  KV_CLASS(TDragScope, TWYScope)
public:
  using TWYScope::TWYScope;
  using TWYScope::MouseDown;
  using TWYScope::MouseMove;
  using TWYScope::MouseUp;
  // The order is that of a real pointer: a bare move onto the start, the press, two moves with the
  // button down, then the release at the spot of the last move. From (10, 10) to (50, 30) the
  // halfway move lands on (30, 20).
  void Drag(TPoint AFrom, TPoint ATo) {
    MouseMove({}, AFrom.X, AFrom.Y);
    MouseDown(mbLeft, {}, AFrom.X, AFrom.Y);
    MouseMove({ssLeft}, (AFrom.X + ATo.X) / 2, (AFrom.Y + ATo.Y) / 2);
    MouseMove({ssLeft}, ATo.X, ATo.Y);
    MouseUp(mbLeft, {}, ATo.X, ATo.Y);
  }
};
KV_CLASS_IMPL(TDragScope)

struct TFreeObject {
  // The scope is created without an owner, so this deleter is what ends its life; it goes through
  // Free, not a plain delete.
  void operator()(TObject* AObject) const { AObject->Free(); }
};
using TScope = std::unique_ptr<TDragScope, TFreeObject>;

// X 0 .. 1000 and Y -1 .. 1 fixed, one sample a unit.
TScope FixedScope() {
  TScope scope(TDragScope::Create(nullptr));
  scope->SetBounds(0, 0, 300, 200);
  // With both ranges fixed, pixel positions do not depend on samples, so a test can turn an axis
  // value into a press position before any data exists.
  scope->XAxis()->SetRange(0, 1000);
  scope->YAxis()->SetRange(-1, 1);
  return scope;
}

// Counts the events and keeps their last arguments.
struct TRecorder : TObject {
  // Index starts at -1, so a missing report cannot pass for one about marker 0.
  int32_t CursorUps = 0, Drags = 0, Index = -1;
  TObject* Sender = nullptr;
  double X = 0, Y = 0;
  void CursorUp(TObject* ASender) { ++CursorUps, Sender = ASender; }
  void MarkerDrag(TObject* ASender, int32_t AIndex, double AX, double AY) {
    ++Drags, Sender = ASender, Index = AIndex, X = AX, Y = AY;
  }
};

TEST(ScopeAxisValues, PositionsAndValuesConvertBothWaysAndTheYRangeFollowsTheZoom) {
  TScope scope = FixedScope();
  const TRect plot = scope->PlotRect();
  double x, y;
  scope->GetAxisValueAt(plot.Left, plot.Bottom, x, y);
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_DOUBLE_EQ(y, -1);
  scope->GetAxisValueAt(plot.Left + plot.Width() / 2, plot.Bottom - plot.Height() / 2, x, y);
  // The halving truncates on an odd width, so the tolerance is one pixel's worth of the axis: a
  // plot 241 pixels wide would give pixel 120 and x of about 497.9, within 1000 / 241, or about
  // 4.1, of 500.
  EXPECT_NEAR(x, 500, 1000.0 / plot.Width());
  EXPECT_NEAR(y, 0, 2.0 / plot.Height());
  // Outside the plot too.
  scope->GetAxisValueAt(0, 0, x, y);
  // The client corner lies left of and above the plot, and the conversion carries on along the
  // axis there instead of stopping at 0 and 1.
  EXPECT_LT(x, 0);
  EXPECT_GT(y, 1);
  EXPECT_EQ(scope->GetPositionOf(0, -1), (TPoint{plot.Left, plot.Bottom}));
  double low, high;
  scope->GetYZoomRange(low, high);
  EXPECT_EQ(low, -1);
  EXPECT_EQ(high, 1);
  // The arguments are the X pair, then the Y pair. From here on the conversions and GetYZoomRange
  // answer for the zoomed part, so the plot's top left corner reads (100, 0.25) where it read (0,
  // 1).
  scope->ZoomTo(100, 200, -0.5, 0.25);
  scope->GetYZoomRange(low, high);
  EXPECT_EQ(low, -0.5);
  EXPECT_EQ(high, 0.25);
  scope->GetAxisValueAt(plot.Left, plot.Top, x, y);
  EXPECT_DOUBLE_EQ(x, 100);
  EXPECT_DOUBLE_EQ(y, 0.25);
}

TEST(ScopeCursors, ADraggedCursorFollowsThePointerByItsKindAndReportsItsRelease) {
  struct TCase {
    TWYScopeCursorKind Kind;
    bool MovesX, MovesY;
  };
  for (const TCase& c : {TCase{ckBoth, true, true}, TCase{ckVertical, true, false}, TCase{ckHorizontal, false, true}}) {
    SCOPED_TRACE(int(c.Kind));
    TScope scope = FixedScope();
    TRecorder recorder;
    TWYDisplayCursor* cursor = scope->AddCursor("Trigger");
    cursor->SetKind(c.Kind);
    cursor->SetX(512);
    cursor->SetY(0);
    cursor->OnMouseUp = TNotifyEvent(&recorder, &TRecorder::CursorUp);
    // A position is a whole pixel, so 300.6 need not survive the way there and back; the expected
    // value is therefore read from the target pixel below.
    const TPoint from = scope->GetPositionOf(512, 0), to = scope->GetPositionOf(300.6, 0.25);
    scope->Drag(from, to);
    double x, y;
    scope->GetAxisValueAt(to.X, to.Y, x, y);
    // Equality is exact: along an axis its kind follows, the cursor takes the very value of the
    // release pixel, and along the other it keeps the number it was set to.
    EXPECT_EQ(cursor->X(), c.MovesX ? x : 512);
    EXPECT_EQ(cursor->Y(), c.MovesY ? y : 0);
    EXPECT_EQ(recorder.CursorUps, 1);
    EXPECT_EQ(recorder.Sender, cursor);
    // The press belonged to the cursor alone; it must not have started a zoom band as well.
    EXPECT_FALSE(scope->Zoomed());
  }
}

TEST(ScopeCursors, AFixedCursorOrPressAwayFromItZoomsInstead) {
  for (bool draggable : {false, true}) {
    TScope scope = FixedScope();
    TRecorder recorder;
    TWYDisplayCursor* cursor = scope->AddCursor("Trigger");
    cursor->SetKind(ckVertical);
    cursor->SetX(500);
    cursor->SetDraggable(draggable);
    cursor->OnMouseUp = TNotifyEvent(&recorder, &TRecorder::CursorUp);
    const TPoint at = scope->GetPositionOf(500, 0);
    // A fixed cursor is not taken; a draggable one is not taken from 20 pixels away.
    const TPoint from{at.X + (draggable ? 20 : 0), at.Y - 30};
    // The fixed cursor is pressed right on its line, so only SetDraggable(false) can explain the
    // zoom; the draggable one is missed by distance. Y plays no part in hitting a vertical cursor.
    scope->Drag(from, {from.X + 40, from.Y + 40});
    EXPECT_EQ(cursor->X(), 500);
    EXPECT_EQ(recorder.CursorUps, 0);
    EXPECT_TRUE(scope->Zoomed());
  }
}

TEST(ScopeMarkers, GroupsAddDeleteClearAndHitTheirShapes) {
  TScope scope = FixedScope();
  TWYScopeMarkerGroup* max = scope->AddMarkerGroup("Max");
  TWYScopeMarkerGroup* min = scope->AddMarkerGroup("Min");
  max->SetShape(msTriangleDown);
  min->SetShape(msTriangleUp);
  EXPECT_EQ(scope->MarkerGroup("Min"), min);
  EXPECT_EQ(scope->MarkerGroup("Mid"), nullptr);
  // Add answers the new marker's index, counted within its own group, so the first one in "Min" is
  // 0 again.
  EXPECT_EQ(max->Add(200, 0.5), 0);
  EXPECT_EQ(max->Add(600, 0.5), 1);
  EXPECT_EQ(min->Add(200, 0.3), 0);
  const TPoint p = scope->GetPositionOf(200, 0.5);
  // A down triangle lies above its point, an up one below.
  EXPECT_EQ(max->HitTest(p.X, p.Y - 3), 0);
  EXPECT_EQ(max->HitTest(p.X, p.Y + 3), -1);
  const TPoint q = scope->GetPositionOf(200, 0.3);
  EXPECT_EQ(min->HitTest(q.X, q.Y + 3), 0);
  EXPECT_EQ(min->HitTest(q.X, q.Y - 3), -1);
  EXPECT_EQ(max->HitTest(p.X + 40, p.Y - 3), -1);
  // Of two markers on one spot the newest is hit.
  max->Add(200, 0.5);
  // Markers 0 and 2 now share the spot (200, 0.5), and the higher index wins.
  EXPECT_EQ(max->HitTest(p.X, p.Y - 3), 2);
  max->Delete(0);
  EXPECT_EQ(max->Count(), 2);
  // Deleting moves the later markers down by one: the marker at 600 goes from index 1 to 0 and the
  // duplicate from 2 to 1. Index 2 is then the first one past the end, which raises.
  EXPECT_EQ(max->Marker(0).X, 600);
  EXPECT_THROW(max->Delete(2), EListError);
  max->Clear();
  EXPECT_EQ(max->Count(), 0);
  EXPECT_EQ(max->HitTest(p.X, p.Y - 3), -1);
}

TEST(ScopeMarkers, ADraggedMarkerMovesAndItsGroupReportsOnceOnRelease) {
  for (bool draggable : {true, false}) {
    TScope scope = FixedScope();
    TRecorder recorder;
    TWYScopeMarkerGroup* group = scope->AddMarkerGroup("Max");
    group->SetDraggable(draggable);
    group->OnMarkerDrag = TWYScopeMarkerDragEvent(&recorder, &TRecorder::MarkerDrag);
    group->Add(100, 0);
    group->Add(400, 0.5);
    const TPoint from = scope->GetPositionOf(400, 0.5), to = scope->GetPositionOf(700, -0.25);
    // Both ends are 3 pixels above the marker's point, inside its triangle. With equal shifts the
    // point itself should travel from `from` to `to`, although the pointer never touches either.
    scope->Drag({from.X, from.Y - 3}, {to.X, to.Y - 3});
    // A press on a fixed marker falls through to the zoom, so the checks for a finished drag below
    // do not apply.
    if (!draggable) {
      EXPECT_EQ(recorder.Drags, 0);
      EXPECT_EQ(group->Marker(1).X, 400);
      EXPECT_TRUE(scope->Zoomed());
      continue;
    }
    // The marker keeps the place it was taken by: its point lands on the target.
    double x, y;
    scope->GetAxisValueAt(to.X, to.Y, x, y);
    // Drag sends two moves with the button down, yet one report is expected, with the final
    // values. Marker 0 is there to show that the index is the taken marker's and that its
    // neighbour stays put.
    EXPECT_EQ(recorder.Drags, 1);
    EXPECT_EQ(recorder.Sender, group);
    EXPECT_EQ(recorder.Index, 1);
    EXPECT_EQ(recorder.X, x);
    EXPECT_EQ(recorder.Y, y);
    EXPECT_EQ(group->Marker(1).X, x);
    EXPECT_EQ(group->Marker(0).X, 100);
    EXPECT_FALSE(scope->Zoomed());
  }
}

// A cursor or marker group deleted while the mouse drags it, or a marker its
// group no longer has, ends the drag: the pointer moved on and released
// touches nothing and reports nothing (the drag kept the freed cursor or
// group, or an index past the markers, and wrote through it).
TEST(ScopeMarkers, ADraggedItemThatGoesEndsTheDrag) {
  for (const char* what : {"cursor deleted", "group deleted", "markers cleared"}) {
    SCOPED_TRACE(what);
    // As a std::string the comparisons below look at the text; comparing the const char* values
    // would compare addresses.
    const std::string kind = what;
    TScope scope = FixedScope();
    TRecorder recorder;
    TWYScopeMarkerGroup* group = scope->AddMarkerGroup("Peaks");
    group->OnMarkerDrag = TWYScopeMarkerDragEvent(&recorder, &TRecorder::MarkerDrag);
    group->Add(400, 0.5);
    TWYDisplayCursor* cursor = scope->AddCursor("Trigger");
    cursor->OnMouseUp = TNotifyEvent(&recorder, &TRecorder::CursorUp);
    // The cursor stands at 700, well away from the marker at 400, so each press can take only the
    // item its case is about.
    cursor->SetX(700);
    TPoint from = kind == "cursor deleted" ? scope->GetPositionOf(700, 0) : scope->GetPositionOf(400, 0.5);
    if (kind != "cursor deleted") from.Y -= 3;
    // The steps are spelled out instead of calling Drag because the item has to go between two
    // moves of one drag.
    scope->MouseMove({}, from.X, from.Y);
    scope->MouseDown(mbLeft, {}, from.X, from.Y);
    scope->MouseMove({ssLeft}, from.X + 10, from.Y + 5);
    // After a delete the local cursor or group pointer dangles, so the checks that follow use only
    // the recorder and the scope.
    if (kind == "cursor deleted") scope->Cursors()->Delete(0);
    if (kind == "group deleted") scope->MarkerGroups()->Delete(0);
    if (kind == "markers cleared") group->Clear();
    EXPECT_NO_THROW(scope->MouseMove({ssLeft}, from.X + 40, from.Y + 20));
    EXPECT_NO_THROW(scope->MouseUp(mbLeft, {}, from.X + 40, from.Y + 20));
    // The sum covers both events, so a release handed to the wrong kind of item would show too.
    EXPECT_EQ(recorder.CursorUps + recorder.Drags, 0);
    EXPECT_FALSE(scope->Zoomed());
  }
}

TEST(ScopeMarkers, CursorAndMarkersGolden) {
  TScope scope = FixedScope();
  std::vector<double> ramp(1000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = std::sin(double(i) / 80);
  scope->Channels()->Add()->SetYData(ramp.data(), uint32_t(ramp.size()));
  // Takes the new samples into the picture now, without waiting for the refresh queued for the
  // main thread.
  scope->RefreshView();
  TWYDisplayCursor* cursor = scope->AddCursor("Trigger");
  cursor->SetKind(ckBoth);
  cursor->SetColor(0xFFFFFF00);
  cursor->SetX(512);
  cursor->SetY(0.25);
  TWYScopeMarkerGroup* max = scope->AddMarkerGroup("Max");
  max->SetShape(msTriangleDown);
  TWYScopeMarkerGroup* min = scope->AddMarkerGroup("Min");
  min->SetShape(msTriangleUp);
  min->SetBrushColor(0xFF00C0FF);
  min->SetPenColor(0xFFFFFFFF);
  max->Add(250, 0.6);
  min->Add(250, 0.2);
  std::vector<uint32_t> pixels(300 * 200);
  scope->IntRender(0, 0, 300, 200, pixels.data(), 300, 200);
  // Pixels lie row by row, 300 to a row. Setting the top byte leaves alpha out of the comparison:
  // 0x00FFFF00 and 0xFFFFFF00 count as the same colour.
  auto at = [&](TPoint p) { return pixels[size_t(p.Y) * 300 + size_t(p.X)] | 0xFF000000u; };
  const TPoint c = scope->GetPositionOf(512, 0.25);
  // One probe sits on the vertical line and the next on the horizontal one, both off the crossing,
  // so each line of a ckBoth cursor is checked by itself.
  EXPECT_EQ(at({c.X, c.Y - 20}), 0xFFFFFF00u);
  EXPECT_EQ(at({c.X + 30, c.Y}), 0xFFFFFF00u);
  const TPoint m = scope->GetPositionOf(250, 0.6);
  // No brush was set for "Max", so this red is the group's default fill; "Min" below must show its
  // own brush colour and not its white pen.
  EXPECT_EQ(at({m.X, m.Y - 5}), 0xFFFF0000u);
  const TPoint n = scope->GetPositionOf(250, 0.2);
  EXPECT_EQ(at({n.X, n.Y + 5}), 0xFF00C0FFu);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(300, 200, pixels), "scope_cursor_markers"));
  // Runs the refresh that the channel's data queued while the scope still exists; it is freed when
  // the test returns.
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane::ScopeCursorTests
