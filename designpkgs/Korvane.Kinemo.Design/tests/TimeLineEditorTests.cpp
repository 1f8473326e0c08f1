// The time-line editor on Qt's offscreen platform with a fixed text measurer
// (7 px per character, 15 px lines): the scale and name column, the value
// mapping, the hit tests of handles, edges, points and rows, the keys and
// commands through a real designer, the window emptied when what it shows
// goes, an Interval of 1e308, and golden pictures of the eleven kinds.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cmath>
#include <type_traits>

#include "GoldenImageTestSupport.h"
#include "Korvane.PersistentCollectionEditorSourceFrameUnit.h"
#include "NRTimeLineEditorFormUnit.h"
#include "VCL.Korvane.CollectionEditorSourceFrameUnit.h"

namespace Korvane {

// A channel class nobody registered an editor for.
class TNRTestStrayChannel : public TNRTimeLineRealChannel {
  // Derives from a registered channel class but is left out of the editor tables, so showing it
  // must raise the assertion and not fall back to the real channel's editor.
  KV_CLASS(TNRTestStrayChannel, TNRTimeLineRealChannel)
public:
  using TNRTimeLineRealChannel::TNRTimeLineRealChannel;
};
KV_CLASS_IMPL(TNRTestStrayChannel)

namespace {

// Sizes of the fake text measurer. With them a text's width depends on its length alone, whatever
// fonts the machine has: 10 characters give 70 px.
constexpr float KCharWidth = 7, KLineHeight = 15;

// Holds a time line, a real designer and an editor window that is created directly and not docked.
// Tests fill the line through AddChannel and AddPeriod, call Show, then drive the window's
// handlers by hand and read the result from the window or from the designer's selection.
class TTimeLineEditorTest : public ::testing::Test {
protected:
  // The measurer is replaced before the window exists, so no text is measured with real fonts. The
  // old one is kept for TearDown, as it is shared by the whole process.
  void SetUp() override {
    FOldMeasurer = SetCXTextMeasurer([](const TCXFont&, const String& AText) {
      return TCXSizeF{KCharWidth * float(AText.size()), KLineHeight};
    });
    // The window looks up an editor for each channel's class and asserts when there is none, so
    // the package has to be registered before anything is shown.
    NRTimeLine::RegisterPkg();
    FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
    FLine = TNRTimeLine::Create(FRoot);
    FLine->SetName("NRTimeLine1");
    FDesigner = Ref<TDesigner>(TDesigner::Create());
    FForm = TNRTimeLineEditorForm::Create(static_cast<TComponent*>(nullptr));
    // A fixed height, since row heights are computed from the height of the paint box.
    FForm->SetClientHeight(337);
  }
  // The window goes first, while the time line and designer it refers to still exist. Freeing the
  // root frees the time line it owns; a test that has freed the line itself sets its pointer to
  // null and leaves the root to this method.
  void TearDown() override {
    FreeObject(FForm);
    FDesigner = nullptr;
    FreeObject(FRoot);
    // Put back last, so that the window is gone before real measuring returns.
    SetCXTextMeasurer(FOldMeasurer);
  }

  // The cast holds because Add is given C's own class info and creates an item of that class. An
  // empty name leaves the channel's name as it was created.
  template <class C> C* AddChannel(const String& AName = "") {
    auto* channel = static_cast<C*>(FLine->Channels()->Add(C::ClassInfo()));
    if (!AName.empty()) channel->SetName(AName);
    return channel;
  }
  // Periods lie one after another in the order they are added: intervals of 0.5 and 1 occupy 0 to
  // 0.5 s and 0.5 to 1.5 s.
  template <class P> P* AddPeriod(TNRTimeLineChannel* AChannel, double AInterval) {
    auto* period = static_cast<P*>(AChannel->GetAllPeriods()->Add(P::ClassInfo()));
    period->SetInterval(AInterval);
    return period;
  }
  // Sets the designer's selection and hands the same object to the window; with no argument the
  // time line itself is selected. Once the window has been given the designer it follows later
  // selection changes by itself, so some tests then call the designer alone. Channels or periods
  // added afterwards need another Show before positions are read.
  void Show(TObject* ASelected = nullptr) {
    FDesigner->SetSelection({ASelected ? ASelected : FLine});
    FForm->SetSelection(FLine, ASelected ? ASelected : FLine, FDesigner);
  }
  // Gives the first selected object, or null when nothing is selected; it does not tell one
  // selected object from several.
  TObject* Selected() { return FDesigner->GetSelection().empty() ? nullptr : FDesigner->GetSelection().front(); }
  // Read anew at each call, because the scale and the row height change with the channels shown.
  TNRTimeLineEditorSizes Sizes() { return FForm->GetSizes(); }
  // The x at which time 0 is drawn, right of the name column: time t lies at L() + t *
  // TimeUnitSize.
  int32_t L() { return FForm->MaxTextLen(); }
  // The row top of channel i.
  int32_t Row(int32_t i) { return Sizes().StepHeight + i * Sizes().ChannelHight; }

  TCXTextMeasurer FOldMeasurer;
  // Owns the time line, and any other component a test creates with it as owner.
  TComponent* FRoot = nullptr;
  TNRTimeLine* FLine = nullptr;
  Ref<TDesigner> FDesigner;
  TNRTimeLineEditorForm* FForm = nullptr;
};

TEST_F(TTimeLineEditorTest, TheScaleTheNameColumnAndTheRowsFollowTheChannels) {
  // 10 characters of 7 px and 1 px more: 71.
  const int32_t columnOfTimeSec = int32_t(KCharWidth * 10 + 1); // "Time Sec00"
  // Totals holds one channel's whole length per entry. No channels, or channels of length 0, must
  // give a scale of 2 s, and otherwise the longest channel sets it. The name column is as wide as
  // the longer of the ruler's caption and the longest name: 20 characters give 141 px.
  struct TCase {
    std::vector<double> Totals;
    String LongName;
    double MaxTime;
    int32_t Column;
  } cases[] = {
      {{}, "", 2.0, columnOfTimeSec},
      {{0, 0}, "", 2.0, columnOfTimeSec},
      {{1.5, 3.25}, "", 3.25, columnOfTimeSec},
      {{1.0}, "A", 1.0, columnOfTimeSec},
      {{1.0}, "AVeryLongChannelName", 1.0, int32_t(KCharWidth * 20 + 1)},
  };
  for (const TCase& c : cases) {
    // The cases share one time line, so the channels of the case before have to go first.
    FLine->Channels()->Clear();
    for (double total : c.Totals) {
      const int32_t n = FLine->Channels()->GetCount();
      auto* channel = AddChannel<TNRTimeLineRealChannel>(c.LongName.empty() ? "c" + IntToStr(n) : c.LongName);
      // Two halves make up the total. 1.5, 3.25 and 1.0 are halved and added again without
      // rounding, so MaxTime can be compared exactly.
      AddPeriod<TNRTimeLineRealLinearPeriod>(channel, total / 2);
      AddPeriod<TNRTimeLineRealValuePeriod>(channel, total / 2);
    }
    Show();
    SCOPED_TRACE(c.MaxTime);
    EXPECT_EQ(FForm->MaxTime(), c.MaxTime);
    EXPECT_EQ(L(), c.Column);
    // 200 px per second and one closing pixel: for 3.25 s, 71 + 650 + 1 = 722.
    EXPECT_EQ(FForm->PaintBox->Width(), int32_t(std::nearbyint(c.Column + 200 * c.MaxTime)) + 1);
    const TNRTimeLineEditorSizes s = Sizes();
    EXPECT_EQ(s.StepHeight, 30);
    EXPECT_EQ(s.TickHeight, 12);
    // What the rows share: the height without the closing pixel and the 30 px ruler.
    const int32_t free = FForm->PaintBox->Height() - 1 - 30;
    // The division drops the remainder, so a few pixels may stay unused below the last row.
    // Without channels the whole height counts as one row.
    EXPECT_EQ(s.ChannelHight, c.Totals.empty() ? free : free / int32_t(c.Totals.size()));
    // The width turned back into a scale: (722 - 1 - 71) / 3.25 = 200.
    EXPECT_FLOAT_EQ(s.TimeUnitSize, float((FForm->PaintBox->Width() - 1 - L()) / c.MaxTime));
  }
}

TEST_F(TTimeLineEditorTest, AnUnregisteredSubclassAssertsLeavingItsTimeLineWatchedAndTheTablesHoldTheKindsInOrder) {
  // SetUp registers the package before each test, yet the tables must hold each kind once. The two
  // ends and two places in the middle are checked to pin the order.
  EXPECT_EQ(RegisteredTimeLineChannelClasses().size(), 11u);
  EXPECT_EQ(RegisteredTimeLineChannelClasses().front(), TNRTimeLineRealChannel::ClassInfo());
  EXPECT_EQ(RegisteredTimeLineChannelClasses().back(), TNRTimeLineEventChannel::ClassInfo());
  ASSERT_EQ(RegisteredTimeLinePeriodClasses().size(), 27u);
  EXPECT_EQ(RegisteredTimeLinePeriodClasses()[1], TNRTimeLineRealCubicSplinePeriod::ClassInfo());
  EXPECT_EQ(RegisteredTimeLinePeriodClasses()[7], TNRTimeLineDateTimeValuePeriod::ClassInfo());
  RegisterClass(TNRTestStrayChannel::ClassInfo());
  // An ordinary channel comes first, so the assertion strikes when part of the window's content
  // has already been built.
  AddPeriod<TNRTimeLineRealLinearPeriod>(AddChannel<TNRTimeLineRealChannel>(), 1);
  FLine->Channels()->Add(TNRTestStrayChannel::ClassInfo());
  try {
    Show();
    // Reached when nothing was thrown. FAIL returns from the test; another type of exception would
    // pass the handler below and fail the test as well.
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "Register editor for TNRTestStrayChannel");
  }
  // The time line stays shown, and watched: freed, the window lets it go.
  EXPECT_EQ(FForm->TimeLine(), FLine);
  FreeObject(FLine);
  // The root must not be asked for it again, and the fixture's pointer would otherwise dangle.
  FLine = nullptr;
  EXPECT_EQ(FForm->TimeLine(), nullptr);
  EXPECT_TRUE(FForm->Channels().empty());
  // Nothing is compared here: painting a window without a time line just has to get through.
  FForm->PaintTimeLine(FForm->MeasureGraphics());
}

TEST_F(TTimeLineEditorTest, ValuesMapIntoTheRowAndStartHandlesSitOnTheirEdges) {
  // Four rows: a channel whose value stays at 5, one that climbs from -2 to 6, and two boolean
  // channels, the last of them left at its default value.
  auto* flat = AddChannel<TNRTimeLineRealChannel>();
  flat->SetValue(5);
  AddPeriod<TNRTimeLineRealLinearPeriod>(flat, 1)->SetValue(5);
  auto* ramp = AddChannel<TNRTimeLineRealChannel>();
  ramp->SetValue(-2);
  AddPeriod<TNRTimeLineRealLinearPeriod>(ramp, 1)->SetValue(6);
  auto* on = AddChannel<TNRTimeLineBooleanChannel>();
  on->SetValue(true);
  auto* off = AddChannel<TNRTimeLineBooleanChannel>();
  Show();
  const TNRTimeLineEditorSizes s = Sizes();
  const int32_t h = s.ChannelHight;
  double offset, coefficient;
  // A span of 0 is taken as 1, which avoids a division by zero: the offset is -5 and the
  // coefficient the full row height, so the value 5 lands on the row's bottom edge.
  FForm->Channels()[0]->GetOffsetCoefficient(s, offset, coefficient);
  EXPECT_EQ(offset, -5);
  EXPECT_EQ(coefficient, h);
  EXPECT_EQ(NRValueY({0, float(Row(0)), 10, float(h)}, 5, offset, coefficient), Row(0) + h);
  // Here the span is 6 - (-2) = 8 and fills the row: the lowest value lies on the bottom edge and
  // the highest on the top edge.
  FForm->Channels()[1]->GetOffsetCoefficient(s, offset, coefficient);
  EXPECT_FLOAT_EQ(NRValueY({0, float(Row(1)), 10, float(h)}, -2, offset, coefficient), Row(1) + h);
  EXPECT_FLOAT_EQ(NRValueY({0, float(Row(1)), 10, float(h)}, 6, offset, coefficient), Row(1));
  TObject* hit = nullptr;
  bool overValue = false;
  // The false channel's start handle sits at the row's bottom left corner, the true one's at the
  // top left. The hit object is the channel, as the start value belongs to it and not to a period.
  EXPECT_TRUE(FForm->HitTest(false, {L(), Row(3) + h}, hit, overValue));
  EXPECT_EQ(hit, off);
  EXPECT_TRUE(overValue);
  // 3 px away in both directions still counts as the handle.
  EXPECT_TRUE(FForm->HitTest(false, {L() + 3, Row(2) + 3}, hit, overValue));
  EXPECT_EQ(hit, on);
  EXPECT_TRUE(overValue);
  // 4 px to the right does not, though the test still reports a hit: the point lies in the row,
  // just not on a value.
  EXPECT_TRUE(FForm->HitTest(false, {L() + 4, Row(2) + 1}, hit, overValue));
  EXPECT_FALSE(overValue);
}

// Three rows, one for each thing to hit: a boolean period's end handle, the points of a spline,
// and two period edges lying close together. The presses are placed a few pixels inside and
// outside each margin.
TEST_F(TTimeLineEditorTest, EndHandlesSplinePointsRowsAndEdgesAreHitWithinTheirMargins) {
  auto* flags = AddChannel<TNRTimeLineBooleanChannel>();
  AddPeriod<TNRTimeLineBooleanValuePeriod>(flags, 0.5)->SetValue(true);
  auto* curve = AddChannel<TNRTimeLineRealChannel>();
  auto* spline = AddPeriod<TNRTimeLineRealCubicSplinePeriod>(curve, 1);
  for (int32_t i = 0; i < 3; ++i) spline->Points()->Add();
  auto* edges = AddChannel<TNRTimeLineRealChannel>();
  auto* first = AddPeriod<TNRTimeLineRealValuePeriod>(edges, 0.5);
  Show();
  // The scale must be known before the next period can be made 2 px long. The spline's 1 s remains
  // the longest channel afterwards, so the scale stays at 200 px per second and these sizes remain
  // valid: 2 px are 0.01 s.
  const TNRTimeLineEditorSizes s = Sizes();
  // The second edge lies 2 px after the first.
  AddPeriod<TNRTimeLineRealValuePeriod>(edges, 2.0 / s.TimeUnitSize);
  Show();
  // Where the first period of 0.5 s ends, 100 px right of time 0. It serves the first row and the
  // third, whose first periods have the same length.
  const double end = L() + 0.5 * s.TimeUnitSize;
  TObject* hit = nullptr;
  bool overValue = false;
  // The boolean end handle (True) sits on the row's top edge.
  EXPECT_TRUE(FForm->HitTest(false, {int32_t(std::lround(end)) + 2, Row(0) + 2}, hit, overValue));
  EXPECT_TRUE(overValue);
  // One pixel further right: 2 px past the edge is within the handle's reach, 3 px is not.
  FForm->HitTest(false, {int32_t(std::lround(end)) + 3, Row(0) + 2}, hit, overValue);
  EXPECT_FALSE(overValue);
  // Spline points at 0.5, 0.75, 0.875 (value 0 at the row's bottom: the range is 0 taken as 1).
  EXPECT_EQ(NRSplinePositions({0.5, 0.5, 0.5}), (std::vector<double>{0.5, 0.75, 0.875}));
  // Each point takes its share of the time that is left: 0.5, then half of the remaining 0.5 gives
  // 0.75, then half of 0.25 gives 0.875.
  const int32_t bottom = Row(1) + s.ChannelHight;
  for (double position : {0.5, 0.75, 0.875}) {
    const int32_t x = int32_t(std::lround(L() + position * s.TimeUnitSize));
    // The corner of the marker, 4 px off in both directions. At 200 px per second the closest two
    // points are 25 px apart, so their markers do not overlap.
    EXPECT_TRUE(FForm->HitTest(false, {x + 4, bottom - 4}, hit, overValue));
    // A point is a collection item, which tells it from the period and the channel around it.
    EXPECT_TRUE(dynamic_cast<TCollectionItem*>(hit)) << position;
  }
  // A row takes points up to 4 px outside: the first point's marker on its bottom edge.
  const int32_t x = int32_t(std::lround(L() + 0.5 * s.TimeUnitSize));
  // Cleared so that the point found in the loop above cannot pass for the result of this call.
  hit = nullptr;
  // Asked of the row's own editor, with the row's top given: 4 px below the bottom edge already
  // lies in the next row, so this margin is tested without the window choosing a row.
  EXPECT_TRUE(FForm->Channels()[1]->HitTest(nullptr, false, {x, bottom + 4}, s, Row(1), hit, overValue));
  EXPECT_EQ(hit, spline->Points()->Items(0));
  // 5 px outside the row is too far, even straight below the marker.
  EXPECT_FALSE(FForm->Channels()[1]->HitTest(nullptr, false, {x, bottom + 5}, s, Row(1), hit, overValue));
  // Of two edges within 3 px the earlier wins.
  TNRBasicTimeLinePeriod* period = nullptr;
  // The press is 1 px right of the first edge and 1 px left of the second, so distance does not
  // decide and the order does.
  EXPECT_TRUE(FForm->EndPeriodTimeHitTest({int32_t(std::lround(end)) + 1, Row(2) + s.ChannelHight / 2}, period));
  EXPECT_EQ(period, first);
  // The resize cursor shows where an edge can be grabbed; 20 px further on the window asks for no
  // special cursor.
  EXPECT_EQ(FForm->GetCursorAtPos({int32_t(std::lround(end)), Row(2) + s.ChannelHight / 2}), crSizeWE);
  EXPECT_EQ(FForm->GetCursorAtPos({int32_t(std::lround(end)) + 20, Row(2) + s.ChannelHight / 2}), 0);
}

// The selection is followed through the designer, as the keys are meant to change it there. The
// codes are the usual virtual keys: 37 to 40 for Left, Up, Right and Down, 13 for Return.
TEST_F(TTimeLineEditorTest, KeysWalkChannelsPeriodsAndPointsAndTiesKeepTheEarlierPeriod) {
  auto* a = AddChannel<TNRTimeLineRealChannel>();
  auto* a1 = AddPeriod<TNRTimeLineRealLinearPeriod>(a, 1);
  auto* a2 = AddPeriod<TNRTimeLineRealCubicSplinePeriod>(a, 1);
  a2->Points()->Add();
  a2->Points()->Add();
  auto* b = AddChannel<TNRTimeLineRealChannel>();
  auto* b1 = AddPeriod<TNRTimeLineRealLinearPeriod>(b, 1);
  AddPeriod<TNRTimeLineRealLinearPeriod>(b, 1);
  auto* c = AddChannel<TNRTimeLineIntegerChannel>();
  Show(a);
  // Goes straight to the window's key handler, so the test needs neither focus nor a visible
  // window.
  auto key = [&](uint16_t AKey) { FForm->FormKeyPanelDown(nullptr, AKey, {}); };
  key(39);
  EXPECT_EQ(Selected(), a1);
  key(39);
  EXPECT_EQ(Selected(), a2);
  // Return goes down a level, from the spline to its first point; Right then steps along the
  // points.
  key(13);
  EXPECT_EQ(Selected(), a2->Points()->Items(0));
  key(39);
  EXPECT_EQ(Selected(), a2->Points()->Items(1));
  // Two steps back: from the second point to the first, and from there out to the spline that
  // holds them.
  key(37);
  key(37);
  EXPECT_EQ(Selected(), a2);
  key(40);
  // Accepts either of b's two periods, as what matters here is that Down reaches the next
  // channel's periods. Which one wins a tie is checked at the end.
  EXPECT_EQ(Selected(), b1 == Selected() ? static_cast<TObject*>(b1) : b->Periods()->GetItem(1));
  key(40);
  EXPECT_EQ(Selected(), c); // no periods: the channel
  // From a channel, Up walks by channels: after two steps a itself is selected and not one of its
  // periods.
  key(38);
  key(38);
  EXPECT_EQ(Selected(), a);
  key(38); // the first channel keeps the selection
  EXPECT_EQ(Selected(), a);
  // Halfway between the centres of b's periods: the earlier.
  FForm->MoveToPeriodAt(1, L() + Sizes().TimeUnitSize * 1.0);
  // The centres lie at 0.5 s and 1.5 s, each half a second from the 1.0 s asked for.
  EXPECT_EQ(Selected(), b1);
}

// Move Left (Ctrl+Left) while the pressed edge is dragged: the edge follows
// the pointer from the period's new start.
TEST_F(TTimeLineEditorTest, AnEdgeDraggedWhileItsPeriodMovesLeftFollowsThePointer) {
  // Two periods of 1 s: the dragged one runs from 1 s to 2 s, so its right edge is pressed at 2 s.
  auto* a = AddChannel<TNRTimeLineRealChannel>();
  auto* first = AddPeriod<TNRTimeLineRealLinearPeriod>(a, 1);
  auto* dragged = AddPeriod<TNRTimeLineRealLinearPeriod>(a, 1);
  Show(a);
  const TNRTimeLineEditorSizes s = Sizes();
  const int32_t y = Row(0) + s.ChannelHight / 2;
  // The mouse handlers are called directly with paint box coordinates, so no window has to be on
  // screen.
  FForm->PaintBoxMouseDown(nullptr, mbLeft, {}, int32_t(std::lround(L() + 2 * s.TimeUnitSize)), y);
  ASSERT_EQ(FForm->TimeDragPeriod(), dragged);
  // The two periods change places in the middle of the drag: the dragged one now starts at 0.
  FForm->MoveLeftActionExecute(nullptr);
  ASSERT_EQ(a->GetAllPeriods()->GetItem(0), dragged);
  // The pointer at 0.5 s gives a length of 0.5 - 0. Measured from the start it had when pressed, 1
  // s, the length would come out negative.
  FForm->PaintBoxMouseMove(nullptr, {}, int32_t(std::lround(L() + 0.5 * s.TimeUnitSize)), y);
  // One pixel of tolerance, 0.005 s at 200 px per second, because the pointer's position is a
  // whole number of pixels.
  EXPECT_NEAR(dragged->Interval(), 0.5, 1.0 / s.TimeUnitSize);
  EXPECT_EQ(first->Interval(), 1);
  // The release ends the drag although its x of 0 is nowhere near the edge.
  FForm->PaintBoxMouseUp(nullptr, mbLeft, {}, 0, y);
  EXPECT_EQ(FForm->TimeDragPeriod(), nullptr);
}

// Runs the commands through their action handlers and checks that each leaves a sensible object
// selected: the parent after Esc, and the channel after its last period is deleted.
TEST_F(TTimeLineEditorTest, CommandsMoveTheSelectionFirstAndTwoObjectsEmptyTheWindow) {
  auto* a = AddChannel<TNRTimeLineRealChannel>();
  auto* only = AddPeriod<TNRTimeLineRealLinearPeriod>(a, 1);
  auto* b = AddChannel<TNRTimeLineRealChannel>();
  // Gives the window the designer first; from here on the designer's selection alone drives it.
  FForm->SetSelection(FLine, FLine, FDesigner);
  FDesigner->SetSelection({only});
  EXPECT_EQ(FForm->Caption(), "TimeLine - NRTimeLine1");
  FForm->UnselectActionExecute(nullptr); // Esc on a period: its channel
  EXPECT_EQ(Selected(), a);
  // The update handlers are called by hand, since no idle loop runs to refresh the actions.
  // Channel a is the first of two, so it can go down but not up.
  FForm->MoveUpActionUpdate(FForm->MoveUpAction);
  EXPECT_FALSE(FForm->MoveUpAction->Enabled());
  FForm->MoveDownActionUpdate(FForm->MoveDownAction);
  EXPECT_TRUE(FForm->MoveDownAction->Enabled());
  // Left and Right are for places within a row, so a selected channel leaves Move Left disabled.
  FForm->MoveLeftActionUpdate(FForm->MoveLeftAction);
  EXPECT_FALSE(FForm->MoveLeftAction->Enabled());
  FDesigner->SetSelection({only});
  FForm->DeleteActionExecute(nullptr); // the only period: its channel
  EXPECT_EQ(Selected(), a);
  EXPECT_EQ(a->GetAllPeriods()->GetCount(), 0);
  // Both sides must agree: the designer has moved its selection, and the window no longer refers
  // to the deleted period.
  EXPECT_EQ(FForm->SelectedObject(), a);
  // Esc climbs one level at a time. At the time line there is nothing above, so the command is
  // disabled.
  FForm->UnselectActionExecute(nullptr);
  EXPECT_EQ(Selected(), FLine);
  FForm->UnselectActionUpdate(FForm->UnselectAction);
  EXPECT_FALSE(FForm->UnselectAction->Enabled());
  // Two objects have no single time line to edit together, even though both belong to the same
  // one.
  FDesigner->SetSelection({a, b});
  EXPECT_EQ(FForm->Caption(), "TimeLine - (No selection)");
  EXPECT_EQ(FForm->TimeLine(), nullptr);
  EXPECT_FALSE(FForm->SourcePanel->Visible());
}

// The toolbar's flat buttons show their actions' pictures while the pointer
// is elsewhere, enabled or not: inside each button some pixels stand out of
// the bar's colour (without a picture a flat button draws nothing).
TEST_F(TTimeLineEditorTest, TheToolbarsFlatButtonsShowTheirPicturesWithoutThePointerOverThem) {
  AddChannel<TNRTimeLineRealChannel>();
  Show();
  // The picture is taken from the real widget, so the window has to be shown and its messages
  // handled before the grab.
  FForm->Show();
  Application->ProcessMessages();
  const QImage shot = FForm->Panel1->Widget()->grab().toImage();
  // The top right corner of the bar stands for its background colour, as the buttons do not reach
  // it.
  const QColor back(shot.pixel(shot.width() - 1, 0));
  for (TSpeedButton* b : {FForm->UnselectButton, FForm->DeleteButton, FForm->UpButton, FForm->DownButton,
                          FForm->SpeedButton1, FForm->SpeedButton2}) {
    // Names the button by its hint when a check fails.
    SCOPED_TRACE(b->Hint());
    EXPECT_FALSE(b->Glyph()->Empty());
    // 3 px are left out on each side, so that a button's frame cannot be counted as its picture.
    EXPECT_GE(KVTest::InkedPixels(shot, b->Left() + 3, b->Top() + 3, b->Left() + b->Width() - 3,
                                  b->Top() + b->Height() - 3, back),
              10);
  }
  FForm->Hide();
}

TEST_F(TTimeLineEditorTest, DeletingWhatTheWindowShowsEmptiesItBeforeItIsRead) {
  auto* a = AddChannel<TNRTimeLineRealChannel>();
  auto* period = AddPeriod<TNRTimeLineRealLinearPeriod>(a, 1);
  // The reports below are made without deleting the objects, so the same period can be shown again
  // after each one.
  FForm->SetSelection(FLine, period, FDesigner);
  // The designer reports the shown channel deleted (also after a reload).
  FForm->ItemDeleted(a);
  EXPECT_EQ(FForm->TimeLine(), nullptr);
  EXPECT_EQ(FForm->SelectedObject(), nullptr);
  EXPECT_TRUE(FForm->Channels().empty());
  // Shown again to try the next report, this time for the time line itself.
  FForm->SetSelection(FLine, period, FDesigner);
  FForm->ItemDeleted(FLine);
  EXPECT_EQ(FForm->TimeLine(), nullptr);
  FForm->SetSelection(FLine, FLine, FDesigner);
  FForm->DesignerClosing();
  // The window must let go of its reference as well, so that it does not keep a closed designer
  // alive.
  EXPECT_EQ(FForm->Designer().Get(), nullptr);
  EXPECT_EQ(FForm->Caption(), "TimeLine - (No selection)");
  // Something unrelated going leaves the window alone.
  FForm->SetSelection(FLine, FLine, FDesigner);
  // Belongs to the same root but not to the time line, so neither its report nor its freeing
  // concerns the window.
  TComponent* other = TComponent::Create(FRoot);
  FForm->ItemDeleted(other);
  FreeObject(other);
  EXPECT_EQ(FForm->TimeLine(), FLine);
  // A drawn channel freed elsewhere (another editor, an undo): the editors go at once.
  auto* b = AddChannel<TNRTimeLineRealChannel>();
  AddPeriod<TNRTimeLineRealLinearPeriod>(b, 1);
  FForm->SetSelection(FLine, a, FDesigner);
  // Makes sure both rows have an editor before one channel is taken away.
  ASSERT_EQ(FForm->Channels().size(), 2u);
  // No ItemDeleted is sent here: the window has to notice the removal by itself.
  FLine->Channels()->Remove(b);
  // The editor of a goes too, although a still exists, so that no row is drawn from a stale list.
  // The selection stays, as its object is alive.
  EXPECT_TRUE(FForm->Channels().empty());
  EXPECT_EQ(FForm->SelectedObject(), a);
  // Painting may come before the window is filled again, so it must cope with having no editors.
  FForm->PaintTimeLine(FForm->MeasureGraphics());
  // The shown time line freed (a run, a stop or an undo reloads the diagram) without a report.
  FForm->SetSelection(FLine, period, FDesigner);
  // Takes the selected period along with it, so both the time line and the selected object must be
  // forgotten.
  FreeObject(FLine);
  FLine = nullptr;
  EXPECT_EQ(FForm->TimeLine(), nullptr);
  EXPECT_EQ(FForm->SelectedObject(), nullptr);
  FForm->PaintTimeLine(FForm->MeasureGraphics());
}

// Follows the palette from the time line down to a spline's points. The deeper the selection, the
// more pages there are: channels, then periods, then points.
TEST_F(TTimeLineEditorTest, PalettePagesFollowTheSelectionAndThePointsPageAddsInsertsAndDeletes) {
  auto* a = AddChannel<TNRTimeLineRealChannel>();
  auto* linear = AddPeriod<TNRTimeLineRealLinearPeriod>(a, 1);
  auto* spline = AddPeriod<TNRTimeLineRealCubicSplinePeriod>(a, 1);
  spline->Points()->Add();
  spline->Points()->Add();
  Show();
  // Joins the captions with commas, so the number and order of the pages are checked in one
  // comparison.
  auto pages = [&] {
    String text;
    for (int32_t i = 0; i < FForm->PageControl->PageCount(); ++i)
      text += (i ? "," : "") + FForm->PageControl->Pages(i)->Caption();
    return text;
  };
  // Finds the points palette on a page, or null. It is called again after the selection has
  // changed, because a frame kept from before may belong to a page that has been replaced.
  auto frameOf = [&](int32_t APage) {
    TTabSheet* page = FForm->PageControl->Pages(APage);
    for (int32_t i = 0; i < page->ControlCount(); ++i)
      if (auto* frame = dynamic_cast<TKVCollectionEditorSourceFrame*>(page->Controls(i))) return frame;
    return static_cast<TKVCollectionEditorSourceFrame*>(nullptr);
  };
  FDesigner->SetSelection({FLine});
  EXPECT_EQ(pages(), "Channels");
  FDesigner->SetSelection({a});
  EXPECT_EQ(pages(), "Channels,Periods");
  FDesigner->SetSelection({linear});
  EXPECT_EQ(pages(), "Channels,Periods");
  FDesigner->SetSelection({spline});
  EXPECT_EQ(pages(), "Channels,Periods,Points");
  TKVCollectionEditorSourceFrame* points = frameOf(2);
  ASSERT_TRUE(points);
  // The spline is selected and not one of its points, so there is no index to insert at.
  points->InsertCmdUpdate(points->InsertCmd);
  EXPECT_FALSE(points->InsertCmd->Enabled());
  points->AddButtonClick(nullptr);
  // Two points were there, so the added one has index 2. It gets selected, which is still a
  // selection within the spline, and the pages stay the same.
  EXPECT_EQ(spline->Points()->Count(), 3);
  EXPECT_EQ(Selected(), spline->Points()->Items(2));
  EXPECT_EQ(pages(), "Channels,Periods,Points");
  // On a point: Insert and Delete work at its index; Delete selects the previous point.
  points = frameOf(2);
  // Handed the Delete action: the handler acts on its sender, so one method serves both commands.
  points->InsertCmdUpdate(points->DeleteCmd);
  EXPECT_TRUE(points->DeleteCmd->Enabled());
  // Removes index 2 of 3 and selects the point before it, index 1.
  points->DeleteCmdExecute(nullptr);
  EXPECT_EQ(spline->Points()->Count(), 2);
  EXPECT_EQ(Selected(), spline->Points()->Items(1));
  EXPECT_EQ(FForm->TimeLine(), FLine);
  Application->DrainMessages();
  FDesigner->SetSelection({spline->Points()->Items(0)});
  // The first of two points has none before it, so the one that takes index 0 is selected. When
  // that goes as well, the selection falls back to the spline.
  frameOf(2)->DeleteCmdExecute(nullptr);
  EXPECT_EQ(Selected(), spline->Points()->Items(0));
  frameOf(2)->DeleteCmdExecute(nullptr);
  EXPECT_EQ(Selected(), spline);
  Application->DrainMessages();
}

// The selected item moved by Ctrl+Left or Ctrl+Right (its pages stay): the
// palettes work at its new place, the points' Delete on it, the periods'
// Insert before it.
TEST_F(TTimeLineEditorTest, PalettesFollowTheSelectedItemMovedLeftOrRight) {
  // AKind is a null pointer used for its type alone: it tells the lambda which kind of frame to
  // look for, so one lambda finds both the points and the periods palette.
  auto frameIn = [&](int32_t APage, auto* AKind) {
    using F = std::remove_pointer_t<decltype(AKind)>;
    TTabSheet* page = FForm->PageControl->Pages(APage);
    for (int32_t i = 0; i < page->ControlCount(); ++i)
      if (auto* frame = dynamic_cast<F*>(page->Controls(i))) return frame;
    return static_cast<F*>(nullptr);
  };
  auto* a = AddChannel<TNRTimeLineRealChannel>();
  auto* spline = AddPeriod<TNRTimeLineRealCubicSplinePeriod>(a, 1);
  // Different intervals, so that the points can be told apart after one has been deleted.
  for (double interval : {0.1, 0.2, 0.3}) spline->Points()->Add()->SetInterval(interval);
  auto* p1 = spline->Points()->Items(1);
  auto* b = AddChannel<TNRTimeLineRealChannel>();
  auto* b0 = AddPeriod<TNRTimeLineRealLinearPeriod>(b, 1);
  auto* b1 = AddPeriod<TNRTimeLineRealLinearPeriod>(b, 2);
  auto* b2 = AddPeriod<TNRTimeLineRealLinearPeriod>(b, 3);
  Show(p1);
  // Puts the selected 0.2 first: the order is now 0.2, 0.1, 0.3.
  FForm->MoveLeftActionExecute(nullptr);
  ASSERT_EQ(p1->Index(), 0);
  // The pages have not been rebuilt, so the palette must ask for the index now and not use the one
  // from when it was filled.
  ASSERT_EQ(FForm->PageControl->PageCount(), 3);
  auto* points = frameIn(2, static_cast<TKVCollectionEditorSourceFrame*>(nullptr));
  ASSERT_TRUE(points);
  // Deletes at index 0 and leaves 0.1 and 0.3. Had the old index 1 been used, 0.1 would be gone
  // and 0.2 still there.
  points->DeleteCmdExecute(nullptr);
  ASSERT_EQ(spline->Points()->Count(), 2);
  EXPECT_DOUBLE_EQ(spline->Points()->GetItem(0)->Interval(), 0.1) << "the selected point goes, not the one now at its old place";
  EXPECT_DOUBLE_EQ(spline->Points()->GetItem(1)->Interval(), 0.3);
  Application->DrainMessages();

  Show(b1);
  // b1 changes places with b2: the order is now b0, b2, b1.
  FForm->MoveRightActionExecute(nullptr);
  ASSERT_EQ(b->GetAllPeriods()->IndexOf(b1), 2);
  ASSERT_EQ(FForm->PageControl->PageCount(), 2);
  auto* periods = frameIn(1, static_cast<TKVPersistentCollectionEditorSourceFrame*>(nullptr));
  ASSERT_TRUE(periods);
  TTreeView* tree = periods->ClassesTreeView;
  // Insert creates an item of the class chosen in the tree, so a node has to be selected first.
  for (int32_t i = 0; i < tree->Items()->Count(); ++i)
    if (tree->Items()->Item(i)->Text() == "Linear") tree->SetSelected(tree->Items()->Item(i));
  ASSERT_EQ(periods->SelectedClass(), TNRTimeLineRealLinearPeriod::ClassInfo());
  // Goes to index 2, in front of b1: b0, b2, the new period, b1. With the old index 1 it would
  // have come before b2.
  periods->Insert();
  ASSERT_EQ(b->GetAllPeriods()->GetCount(), 4);
  EXPECT_EQ(b->GetAllPeriods()->GetItem(0), b0);
  EXPECT_EQ(b->GetAllPeriods()->GetItem(1), b2);
  EXPECT_EQ(b->GetAllPeriods()->GetItem(3), b1) << "inserted before the selected period";
  Application->DrainMessages();
}

TEST_F(TTimeLineEditorTest, APaletteDragDropsOnlyWhileItsCollectionLivesAndOnlyWhatItCarries) {
  auto* a = AddChannel<TNRTimeLineRealChannel>();
  AddPeriod<TNRTimeLineRealLinearPeriod>(a, 1);
  Show(a);
  // The tree node's rectangle is needed below, so the window has to be shown and laid out first.
  FForm->Show();
  Application->DrainMessages();
  // The Periods palette's Linear node pressed and dragged beyond the threshold.
  ASSERT_GE(FForm->PageControl->PageCount(), 2);
  TTabSheet* page = FForm->PageControl->Pages(1);
  TKVPersistentCollectionEditorSourceFrame* palette = nullptr;
  for (int32_t i = 0; i < page->ControlCount() && !palette; ++i)
    palette = dynamic_cast<TKVPersistentCollectionEditorSourceFrame*>(page->Controls(i));
  // Checks that this is the periods palette of channel a, and that it allows dragging, before any
  // mouse event is sent.
  ASSERT_TRUE(palette && palette->Collection() == a->GetAllPeriods() && palette->EnableDrag());
  TTreeView* tree = palette->ClassesTreeView;
  TTreeNode* linear = nullptr;
  for (int32_t i = 0; i < tree->Items()->Count(); ++i)
    if (tree->Items()->Item(i)->Text() == "Linear") linear = tree->Items()->Item(i);
  ASSERT_TRUE(linear);
  // Scrolled into view first, since the rectangle read next gives the place to press.
  linear->MakeVisible();
  tree->SetSelected(linear);
  const TRect r = linear->DisplayRect(true);
  const int32_t y = (r.Top + r.Bottom) / 2;
  // Presses on the node and moves 10 px beyond the threshold, which turns the press into a drag.
  // The result is null if no drag began or if it carries something else.
  auto startDrag = [&] {
    tree->OnMouseDown(tree, mbLeft, TShiftState(), r.Left + 4, y);
    tree->OnMouseMove(tree, TShiftState(), r.Left + 4 + Mouse->DragThreshold() + 10, y);
    return dynamic_cast<TKVDragPersistentCollectionType*>(DragObjectInProgress());
  };
  TKVDragPersistentCollectionType* drag = startDrag();
  ASSERT_TRUE(drag);
  ASSERT_EQ(drag->Collection(), a->GetAllPeriods());
  // 10 px after time 0 and halfway down the first row, well inside the only period.
  const TPoint over{L() + 10, Row(0) + Sizes().ChannelHight / 2};
  bool accept = false;
  FForm->PaintBoxDragOver(FForm->PaintBox, drag, over.X, over.Y, dsDragMove, accept);
  EXPECT_TRUE(accept) << "over its own channel's period";

  // Another window's palette dragging another class into the same periods:
  // not this window's drag, refused.
  TKVDragPersistentCollectionType* other = TKVDragPersistentCollectionType::Create(
      FForm->PaintBox, a->GetAllPeriods(), TNRTimeLineRealValuePeriod::ClassInfo(), nullptr);
  // It carries the same collection as the running drag, so comparing collections would not be
  // enough to refuse it.
  FForm->PaintBoxDragOver(FForm->PaintBox, other, over.X, over.Y, dsDragMove, accept);
  EXPECT_FALSE(accept) << "another palette's drag";
  // The drop is sent in spite of the refusal, because the drop handler has to check for itself
  // what it is given.
  FForm->PaintBoxDragDrop(FForm->PaintBox, other, over.X, over.Y);
  EXPECT_EQ(a->GetAllPeriods()->GetCount(), 1);
  // Created by hand and never started as a drag, so the test has to free it.
  FreeObject(other);

  // The channel goes while the drag runs (another editor, an undo), and one
  // of its class takes its place (its periods, as likely as not, where the
  // old ones were): the drag drops nothing, there or anywhere.
  FLine->Channels()->Remove(a);
  auto* b = AddChannel<TNRTimeLineRealChannel>();
  AddPeriod<TNRTimeLineRealLinearPeriod>(b, 1);
  // Builds the editor of the new channel, so the same point now lies over a period of b.
  Show();
  ASSERT_EQ(FForm->Channels().size(), 1u);
  FForm->PaintBoxDragOver(FForm->PaintBox, drag, over.X, over.Y, dsDragMove, accept);
  EXPECT_FALSE(accept);
  // Again dropped although refused: b must keep its single period.
  FForm->PaintBoxDragDrop(FForm->PaintBox, drag, over.X, over.Y);
  EXPECT_EQ(b->GetAllPeriods()->GetCount(), 1);
  // Ends the drag that is still running before TearDown frees the window and its palette.
  CancelDrag();
  Application->DrainMessages();
}

// A program that links the package and ends with the window open (no
// unload: the unit's finalisation runs after main, in the static
// destruction) ends cleanly.
TEST(TTimeLineEditorLife, AProgramEndingWithTheWindowOpenEndsCleanly) {
  // Kept so that the death tests of the rest of the program run in the style they had.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // This style starts the test program afresh for the child, so the child does not inherit the
  // state that earlier tests left behind.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 7 if the window is open and with 1 if it is not. std::exit then runs the
  // static destructors, and a crash there ends the child by a signal and not with 7, so this one
  // code shows both that the window was open and that the end was clean.
  EXPECT_EXIT(
      {
        NRTimeLine::RegisterPkg();
        TComponent* root = TComponent::Create(static_cast<TComponent*>(nullptr));
        TNRTimeLine* line = TNRTimeLine::Create(root);
        line->SetName("NRTimeLine1");
        Ref<TDesigner> designer(TDesigner::Create());
        designer->SetSelection({line});
        TNRTimeLineEditorForm::CreateDockForm(designer, true);
        Application->DrainMessages();
        std::fflush(nullptr);
        std::exit(TNRTimeLineEditorForm::Instance() ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// Paints the window's drawing area into a picture.
QImage PaintShot(TNRTimeLineEditorForm* AForm, int32_t AWidth, int32_t AHeight) {
  CXImage image(TCXImage::Create(AWidth, AHeight));
  {
    // The graphics object lives in a block of its own, so that drawing is finished before pixels
    // are read.
    TCXGraphics g(image);
    // White, so that whatever the window does not paint has a known colour.
    g.Clear(0xFFFFFFFF);
    AForm->PaintTimeLine(g);
    g.Flush();
  }
  QImage shot(AWidth, AHeight, QImage::Format_ARGB32);
  // Copies pixel by pixel into a QImage, the type the checks and the golden comparison work with.
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) shot.setPixel(x, y, image->GetPixel(x, y));
  return shot;
}

// Each length fits a double, but their sum is beyond its largest value, about 1.8e308, so the
// total overflows to infinity. Widths and positions computed from it must still be usable.
TEST_F(TTimeLineEditorTest, AnIntervalOf1e308PaintsAndScrolls) {
  auto* a = AddChannel<TNRTimeLineRealChannel>();
  AddPeriod<TNRTimeLineRealLinearPeriod>(a, 1e308);
  AddPeriod<TNRTimeLineRealCubicSplinePeriod>(a, 1e308)->Points()->Add();
  Show();
  // The width stops at the limit and is still large enough to scroll.
  EXPECT_LE(FForm->PaintBox->Width(), NRMaxPaintBoxWidth);
  EXPECT_GT(FForm->PaintBox->Width(), 900000);
  const QImage shot = PaintShot(FForm, 400, 200);
  // The mask drops the alpha byte and leaves the colour alone.
  EXPECT_EQ(shot.pixel(L() + 50, Row(0) + 10) & 0xFFFFFF, 0x808080u); // the block's fill
  TObject* hit = nullptr;
  bool overValue;
  // A point near the start still finds something to hit, but the period's edge must not be
  // reported there: it lies far to the right.
  EXPECT_TRUE(FForm->HitTest(false, {L() + 100, Row(0) + 10}, hit, overValue));
  TNRBasicTimeLinePeriod* period;
  EXPECT_FALSE(FForm->EndPeriodTimeHitTest({L() + 100, Row(0) + 10}, period));
}

TEST_F(TTimeLineEditorTest, ARulerOf2Point5SecondsShowsThreeLabelsAndMinorTicksTo2Point9) {
  auto* a = AddChannel<TNRTimeLineEventChannel>();
  AddPeriod<TNRTimeLineEventPeriod>(a, 2.5);
  Show();
  const TNRTimeLineEditorSizes s = Sizes();
  // Wider than the paint box: the minor ticks after 2.5 s lie beyond its edge.
  const QImage shot = PaintShot(FForm, FForm->PaintBox->Width() + 200, 120);
  // Looks 3 px above the lower end of the ruler for a dark pixel, and accepts one column to either
  // side because the tick's position is rounded.
  auto tickAt = [&](double ATime) {
    const int32_t x = int32_t(std::lround(L() + ATime * s.TimeUnitSize));
    for (int32_t dx = -1; dx <= 1; ++dx)
      if (qGray(shot.pixel(x + dx, s.StepHeight - 3)) < 128) return true;
    return false;
  };
  // The ruler goes on in tenths past the end of the period, up to 2.9 s.
  for (double t : {0.1, 1.0, 2.0, 2.5, 2.9}) EXPECT_TRUE(tickAt(t)) << t;
  // 0.05 s lies 10 px from the ticks on both sides, far outside the 1 px tolerance. 2.95 s and 3.0
  // s come after the last tick but still inside the picture.
  for (double t : {0.05, 2.95, 3.0}) EXPECT_FALSE(tickAt(t)) << t;
}

// One channel of each kind with linear, value and spline periods: plain,
// with the second channel's period selected, and hovered.
TEST_F(TTimeLineEditorTest, EveryKindPaintsItsBlocksCurvesAndHandles) {
  // Adds two points and returns the period, so that a value can be set in the same statement.
  auto spline3 = [](auto* APeriod) {
    APeriod->Points()->Add();
    APeriod->Points()->Add();
    return APeriod;
  };
  auto* real = AddChannel<TNRTimeLineRealChannel>("Real");
  AddPeriod<TNRTimeLineRealLinearPeriod>(real, 0.5)->SetValue(4);
  AddPeriod<TNRTimeLineRealValuePeriod>(real, 0.5)->SetValue(1);
  spline3(AddPeriod<TNRTimeLineRealCubicSplinePeriod>(real, 1))->SetValue(3);
  auto* single = AddChannel<TNRTimeLineSingleChannel>("Single");
  // Kept for the second picture, in which this period is selected.
  auto* selected = AddPeriod<TNRTimeLineSingleLinearPeriod>(single, 1);
  selected->SetValue(2);
  AddPeriod<TNRTimeLineSingleValuePeriod>(single, 0.5)->SetValue(-1);
  auto* dateTime = AddChannel<TNRTimeLineDateTimeChannel>("DateTime");
  AddPeriod<TNRTimeLineDateTimeLinearPeriod>(dateTime, 0.7)->SetValue(2);
  spline3(AddPeriod<TNRTimeLineDateTimeCubicSplinePeriod>(dateTime, 1))->SetValue(1);
  auto* time = AddChannel<TNRTimeLineTimeChannel>("Time");
  AddPeriod<TNRTimeLineTimeValuePeriod>(time, 1)->SetValue(0.5);
  auto* date = AddChannel<TNRTimeLineDateChannel>("Date");
  AddPeriod<TNRTimeLineDateLinearPeriod>(date, 1.2)->SetValue(10);
  auto* integer = AddChannel<TNRTimeLineIntegerChannel>("Integer");
  AddPeriod<TNRTimeLineIntegerValuePeriod>(integer, 0.6)->SetValue(3);
  spline3(AddPeriod<TNRTimeLineIntegerCubicSplinePeriod>(integer, 0.8))->SetValue(-2);
  auto* boolean = AddChannel<TNRTimeLineBooleanChannel>("Boolean");
  AddPeriod<TNRTimeLineBooleanValuePeriod>(boolean, 0.8)->SetValue(true);
  AddPeriod<TNRTimeLineBooleanValuePeriod>(boolean, 0.8);
  auto* text = AddChannel<TNRTimeLineStringChannel>("String");
  // Start and end texts differ, so the picture shows whether each is drawn at its own place.
  text->SetValue("start");
  AddPeriod<TNRTimeLineStringValuePeriod>(text, 1)->SetValue("next");
  auto* color = AddChannel<TNRTimeLineColorChannel>("Color");
  color->SetValue(0x0000FF);
  AddPeriod<TNRTimeLineColorLinearPeriod>(color, 0.6)->SetValue(0xFF0000);
  AddPeriod<TNRTimeLineColorValuePeriod>(color, 0.4)->SetValue(0x00FF00);
  spline3(AddPeriod<TNRTimeLineColorCubicSplinePeriod>(color, 0.8))->SetValue(0x00FFFF);
  auto* alpha = AddChannel<TNRTimeLineAlphaColorChannel>("AlphaColor");
  // The three values differ in their alpha byte as well (80, 40 and FF), so transparency shows up
  // in the picture too.
  AddPeriod<TNRTimeLineAlphaColorLinearPeriod>(alpha, 0.8)->SetValue(0x80FF0000);
  AddPeriod<TNRTimeLineAlphaColorValuePeriod>(alpha, 0.4)->SetValue(0x400000FF);
  spline3(AddPeriod<TNRTimeLineAlphaColorCubicSplinePeriod>(alpha, 0.6))->SetValue(0xFF00FF00);
  auto* events = AddChannel<TNRTimeLineEventChannel>("Event");
  AddPeriod<TNRTimeLineEventPeriod>(events, 0.5);
  AddPeriod<TNRTimeLineEventPeriod>(events, 1);
  // Room for 11 rows of about 40 px and the ruler: 500 px.
  FForm->SetClientHeight(11 * 40 + 60);
  Show();
  // Just the ruler, the 11 rows and the closing line. Pixels left over from dividing the height
  // into rows are not part of the picture.
  const int32_t w = FForm->PaintBox->Width(), h = Sizes().StepHeight + 11 * Sizes().ChannelHight + 1;
  EXPECT_TRUE(KVTest::MatchesGoldenPng(PaintShot(FForm, w, h), KV_FIXTURES, "timeline-kinds.png", 400));
  FForm->SetSelection(FLine, selected, FDesigner);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(PaintShot(FForm, w, h), KV_FIXTURES, "timeline-kinds-selected.png", 400));
  // The selection from the step before is not taken back, so this picture shows the highlight and
  // the selected period together.
  FForm->SetHighlight(real, false);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(PaintShot(FForm, w, h), KV_FIXTURES, "timeline-kinds-highlighted.png", 400));
}

} // namespace
} // namespace Korvane
