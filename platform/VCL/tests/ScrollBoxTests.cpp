// The scroll box: ranges from the children, positions moving them, the
// scroll messages of the bars' actions, tracking, and scrolling into view.
#include <QScrollBar>
#include <QWidget>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Records its scroll messages after the default handling, as a view that
// follows the scroll position does.
class TLoggingScrollBox : public TScrollBox {
  KV_CLASS_INLINE(TLoggingScrollBox, TScrollBox)
public:
  using TScrollBox::TScrollBox;
  // One entry for each message: h or v, the scroll code, then the bar's position once the message
  // has been handled.
  std::vector<std::string> Log;
  // Set to false, it stops the box from scrolling on a focus change; the tests switch it while
  // running.
  bool KeepFocusedInView = true;
  void AutoScrollInView(TControl* AControl) override {
    if (KeepFocusedInView) TScrollBox::AutoScrollInView(AControl);
  }

protected:
  void WMHScroll(TMessage& M) override {
    // The base call comes first because it moves the position; logged before it, the entry would
    // show the old one.
    TScrollBox::WMHScroll(M);
    Log.push_back("h " + std::to_string(LOWORD(M.WParam)) + " " + std::to_string(HorzScrollBar()->Position()));
  }
  void WMVScroll(TMessage& M) override {
    TScrollBox::WMVScroll(M);
    Log.push_back("v " + std::to_string(LOWORD(M.WParam)) + " " + std::to_string(VertScrollBar()->Position()));
  }
};

// A minimal windowed control that can take the focus, for tests that need a focus target without a
// hosted Qt widget.
class TFocusBox : public TCustomControl {
  KV_CLASS_INLINE(TFocusBox, TCustomControl)
public:
  explicit TFocusBox(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
};

// Looks only at direct children of the box's widget, so bars belonging to nested controls aren't
// found. Gives nullptr when there is no bar of that orientation.
QScrollBar* Bar(TWinControl* ABox, Qt::Orientation AOrientation) {
  for (QScrollBar* s : ABox->Widget()->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
    if (s->orientation() == AOrientation) return s;
  return nullptr;
}

class ScrollBoxTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    Box = TLoggingScrollBox::Create(Form);
    Box->SetBounds(10, 10, 200, 150);
    Box->SetParent(Form);
    // A step of 16 for the bars' arrows; the expected positions in the message test are built on
    // it.
    Box->HorzScrollBar()->SetIncrement(16);
    Box->VertScrollBar()->SetIncrement(16);
    Canvas = TPanel::Create(Form);
    Canvas->SetBounds(0, 0, 10, 10);
    Canvas->SetParent(Box);
    // The panel grows only after it has its parent, so the ranges must follow a resize and not
    // just the insertion of a child.
    Canvas->SetBounds(0, 0, 500, 400);
    // Queued messages are worked off first, so each test starts from a settled layout.
    Application->DrainMessages();
  }
  TLoggingScrollBox* Box = nullptr;
  TPanel* Canvas = nullptr;
};

TEST_F(ScrollBoxTest, RangesFollowTheChildrenAndPositionsMoveThem) {
  TControlScrollBar* h = Box->HorzScrollBar();
  TControlScrollBar* v = Box->VertScrollBar();
  EXPECT_EQ(h->Range(), 500);
  EXPECT_EQ(v->Range(), 400);
  ASSERT_TRUE(h->IsScrollBarVisible());
  ASSERT_TRUE(v->IsScrollBarVisible());
  // Read while both bars show, as each takes room from the client area. The largest position is
  // the range less this size: a client width of 183 would give 500 - 183 = 317.
  const TRect c = Box->ClientRect();
  EXPECT_LT(c.Width(), 200) << "the bars leave the client area";
  EXPECT_LT(c.Height(), 150);
  EXPECT_EQ(h->MaxPosition(), 500 - c.Width());
  QScrollBar* qh = Bar(Box, Qt::Horizontal);
  ASSERT_TRUE(qh);
  EXPECT_TRUE(qh->isVisible());
  EXPECT_EQ(qh->maximum(), 500 - c.Width());
  EXPECT_EQ(qh->pageStep(), c.Width());

  h->SetPosition(120);
  v->SetPosition(30);
  // A position is the child's offset with the sign turned: 120 puts its left edge at -120.
  EXPECT_EQ(Canvas->Left(), -120);
  EXPECT_EQ(Canvas->Top(), -30);
  EXPECT_EQ(qh->value(), 120);
  // Positions beyond either end are clamped, here to MaxPosition and further down to 0.
  h->SetPosition(100000);
  EXPECT_EQ(h->Position(), h->MaxPosition());
  EXPECT_EQ(Canvas->Left(), -h->MaxPosition());
  h->SetPosition(-5);
  EXPECT_EQ(Canvas->Left(), 0);
  EXPECT_TRUE(Box->Log.empty()) << "setting a position sends no scroll message";

  // The child grows and shrinks (a zoom): ranges and positions follow.
  v->SetPosition(200);
  // Top is -200 at this point, so a child 100 high would end above the view if the box did not
  // scroll back. At 150 x 100 it fits into 200 x 150, so both bars go.
  Canvas->SetBounds(Canvas->Left(), Canvas->Top(), 150, 100);
  EXPECT_EQ(v->Range(), 0 + 100 + 0) << "moved back: the child fits";
  EXPECT_EQ(v->Position(), 0);
  EXPECT_EQ(Canvas->Top(), 0);
  EXPECT_FALSE(h->IsScrollBarVisible());
  EXPECT_FALSE(v->IsScrollBarVisible());
  EXPECT_EQ(Box->ClientRect(), (TRect{0, 0, 200, 150}));
  EXPECT_FALSE(qh->isVisible());
}

TEST_F(ScrollBoxTest, TheBarsActionsArriveAsScrollMessagesWithTheirCodes) {
  QScrollBar* qh = Bar(Box, Qt::Horizontal);
  QScrollBar* qv = Bar(Box, Qt::Vertical);
  ASSERT_TRUE(qh && qv);
  // A page is one client width, taken before the scrolling starts.
  const int page = Box->ClientRect().Width();
  // The horizontal position runs 16, 32, 32 + page and then 16 back. Each action gives two
  // messages, its own code and then 8 for the end of the scroll.
  qh->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  qh->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  qh->triggerAction(QAbstractSlider::SliderPageStepAdd);
  qh->triggerAction(QAbstractSlider::SliderSingleStepSub);
  qv->triggerAction(QAbstractSlider::SliderToMaximum);
  qv->triggerAction(QAbstractSlider::SliderToMinimum);
  const std::string p = std::to_string(32 + page), q = std::to_string(32 + page - 16);
  const std::string vmax = std::to_string(Box->VertScrollBar()->MaxPosition());
  // The codes are the Windows ones: 0 and 1 a line back and on, 3 a page on, 6 and 7 the two ends.
  EXPECT_EQ(Box->Log, (std::vector<std::string>{"h 1 16", "h 8 16", "h 1 32", "h 8 32", "h 3 " + p, "h 8 " + p,
                                                "h 0 " + q, "h 8 " + q, "v 7 " + vmax, "v 8 " + vmax, "v 6 0",
                                                "v 8 0"}));
  EXPECT_EQ(qh->value(), 32 + page - 16) << "the bar shows the handled position";
  EXPECT_EQ(Canvas->Left(), -(32 + page - 16));

  // Dragging the thumb: with tracking the view follows, without it only at the release.
  for (bool tracking : {true, false}) {
    SCOPED_TRACE(tracking ? "tracking" : "not tracking");
    // Each pass starts at 0 with an empty log, which is cleared after the position is set.
    Box->HorzScrollBar()->SetPosition(0);
    Box->HorzScrollBar()->SetTracking(tracking);
    Box->Log.clear();
    qh->setSliderDown(true);
    qh->setSliderPosition(70);
    EXPECT_EQ(Canvas->Left(), tracking ? -70 : 0);
    qh->setSliderPosition(90);
    qh->setSliderDown(false);
    EXPECT_EQ(Canvas->Left(), -90);
    // Code 5 comes for each move of the thumb even without tracking, but the position then stays
    // 0. Code 4 at the release applies the last place, 90, and 8 ends the scroll.
    EXPECT_EQ(Box->Log, (std::vector<std::string>{tracking ? "h 5 70" : "h 5 0", tracking ? "h 5 90" : "h 5 0",
                                                  "h 4 90", "h 8 90"}));
  }
}

TEST_F(ScrollBoxTest, AFocusedChildIsScrolledIntoViewUnlessTheBoxSaysOtherwise) {
  auto* edit = TFocusBox::Create(Form);
  edit->SetBounds(300, 250, 60, 21);
  edit->SetParent(Canvas);
  auto* near = TFocusBox::Create(Form);
  near->SetBounds(5, 5, 60, 21);
  near->SetParent(Canvas);
  Application->DrainMessages();
  const TRect c = Box->ClientRect();
  Box->ScrollInView(edit);
  // The control ends at 300 + 60 = 360 across and 250 + 21 = 271 down; the box scrolls just far
  // enough for those edges to meet the far edges of the view.
  EXPECT_EQ(Box->HorzScrollBar()->Position(), 360 - c.Width());
  EXPECT_EQ(Box->VertScrollBar()->Position(), 271 - c.Height());
  Box->ScrollInView(near);
  // Scrolling back stops once the near edges are reached, so the position equals the control's own
  // 5, not 0.
  EXPECT_EQ(Box->HorzScrollBar()->Position(), 5);
  EXPECT_EQ(Box->VertScrollBar()->Position(), 5);

  Box->HorzScrollBar()->SetPosition(0);
  Box->VertScrollBar()->SetPosition(0);
  edit->SetFocus();
  // Focus may arrive only after messages have run, so the test pumps until it is there, or fails.
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  EXPECT_EQ(Box->HorzScrollBar()->Position(), 360 - c.Width()) << "focus brings it into view";
  Box->KeepFocusedInView = false;
  near->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return near->Focused(); }));
  // The view starts more than 160 pixels in, while this control ends at 65. It has the focus out
  // of sight because the override held the scrolling back.
  EXPECT_EQ(Box->HorzScrollBar()->Position(), 360 - c.Width()) << "the override keeps the position";
}

// Here the focus lands in a control that wraps a Qt widget, so the box must hear of it through the
// edit, and the edit's own OnEnter and OnExit must fire.
TEST_F(ScrollBoxTest, AHostedEditTellsItsFocusAndIsScrolledIntoViewByIt) {
  auto* edit = TEdit::Create(Form);
  edit->SetBounds(320, 260, 60, 21);
  edit->SetParent(Canvas);
  auto* other = TFocusBox::Create(Form);
  other->SetBounds(5, 5, 30, 30);
  other->SetParent(Canvas);
  struct TFocusLog {
    std::vector<std::string> Log;
    void Enter(TObject*) { Log.push_back("enter"); }
    void Exit(TObject*) { Log.push_back("exit"); }
  } log;
  edit->OnEnter = TNotifyEvent(&log, &TFocusLog::Enter);
  edit->OnExit = TNotifyEvent(&log, &TFocusLog::Exit);
  Application->DrainMessages();
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  Application->DrainMessages();
  // 320 + 60 = 380 is the edit's right edge, brought to the right edge of the view.
  EXPECT_EQ(Box->HorzScrollBar()->Position(), 380 - Box->ClientRect().Width()) << "focus brings it into view";
  other->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return other->Focused(); }));
  Application->DrainMessages();
  // Each event comes exactly once: leaving for the other control must not repeat either of them.
  EXPECT_EQ(log.Log, (std::vector<std::string>{"enter", "exit"}));
}

} // namespace
} // namespace Korvane
