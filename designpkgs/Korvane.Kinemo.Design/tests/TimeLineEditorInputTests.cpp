// The time-line editor under a real pointer and keys (xdotool) in a virtual X
// server of its own, positions taken from the live editor: the Channels
// palette adds by button and by a drag onto the rows; a period's right edge
// dragged resizes it in one modification bracket, a zero-length period's
// edge as its neighbour's (each from its side), an edge moved only up or
// down keeping its length, an item dropped where it lies reporting no
// change; a palette period dropped
// on a period's right half goes after it and is refused on another channel's
// row; a period dragged onto its palette is deleted; the arrows, Esc and Del.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ios>
#include <vector>

#include <gtest/gtest.h>

#include "Korvane.MainThread.h"
#include "Korvane.PersistentCollectionEditorSourceFrameUnit.h"
#include "NRTimeLineEditorFormUnit.h"
#include "RealInputTestMain.h"

namespace Korvane {
namespace {

template <class F> bool Pump(F&& ADone) {
  QElapsedTimer t;
  t.start();
  while (!ADone()) {
    if (t.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    ProcessMainThreadExecuteQueueAll();
  }
  return true;
}

bool Shell(const std::string& ACommand) { return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0; }
std::string At(const TPoint& P) { return std::to_string(P.X) + " " + std::to_string(P.Y); }

// Press at AFrom, move past the drag threshold, then (once the drag runs) to
// ATo and release once the target under the pointer is ATarget.
bool Drag(const TPoint& AFrom, const TPoint& ATo, TControl* ATarget) {
  if (!Shell("xdotool mousemove " + At(AFrom) + " mousedown 1")) return false;
  Shell("xdotool mousemove " + At(TPoint{AFrom.X + 12, AFrom.Y}));
  bool started = Pump([] { return DragObjectInProgress() != nullptr; });
  if (started) {
    Shell("xdotool mousemove " + At(TPoint{ATo.X, ATo.Y + 2}));
    Shell("xdotool mousemove " + At(ATo));
    started = Pump([&] { return !DragObjectInProgress() || DragObjectInProgress()->DragTarget() == ATarget; });
    if (!started && DragObjectInProgress())
      ADD_FAILURE() << "target: "
                    << (DragObjectInProgress()->DragTarget() ? DragObjectInProgress()->DragTarget()->ClassName() : "none");
  } else {
    ADD_FAILURE() << "no drag";
  }
  Shell("xdotool mouseup 1");
  return Pump([] { return DragObjectInProgress() == nullptr; }) && started;
}

// Counts the modification brackets the designer reports.
class TBracketCounter : public TInterfacedObject, public ISelectionChange {
  KV_CLASS_INLINE(TBracketCounter, TInterfacedObject, ISelectionChange)
public:
  void SelectionChanged() override {}
  void BeginModify() override { ++Begin; }
  void EndModify() override { ++End; }
  void ItemModified() override { ++Modified; }
  void ItemAdded(TPersistent*) override {}
  void ItemDeleted(TPersistent*) override {}
  void RefreshView() override {}
  void ResetObjectInspector() override {}
  void BindingAdded(TObject*) override {}
  void BindingRemoved(TObject*) override {}
  void DesignerClosing() override {}
  int32_t Begin = 0, End = 0, Modified = 0;
};

class TTimeLineEditorInput : public ::testing::Test {
protected:
  void SetUp() override {
    NRTimeLine::RegisterPkg();
    FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
    FLine = TNRTimeLine::Create(FRoot);
    FLine->SetName("NRTimeLine1");
    FDesigner = Ref<TDesigner>(TDesigner::Create());
    FCounter = Ref<TBracketCounter>(TBracketCounter::Create());
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(FCounter.Get())));
    FDesigner->SetSelection({FLine});
    TNRTimeLineEditorForm::CreateDockForm(FDesigner, true);
    FForm = TNRTimeLineEditorForm::Instance();
    ASSERT_TRUE(FForm);
    FForm->SetBounds(40, 40, 900, 500);
    ASSERT_TRUE(Pump([&] {
      QWidget* w = static_cast<QWidget*>(FForm->Widget());
      return w && w->windowHandle() && w->windowHandle()->isExposed() && FForm->ChannelsSource()->EnableDrag();
    }));
    ASSERT_EQ(FForm->Caption(), "TimeLine - NRTimeLine1");
  }
  void TearDown() override {
    TNRTimeLineEditorForm::RemoveDockForm();
    Application->DrainMessages();
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(FCounter.Get())));
    FreeObject(FRoot);
  }
  TObject* Selected() { return FDesigner->GetSelection().empty() ? nullptr : FDesigner->GetSelection().front(); }
  // Screen point of a palette node.
  TPoint NodePoint(TKVPersistentCollectionEditorSourceFrame* AFrame, const String& AText) {
    TTreeView* tree = AFrame->ClassesTreeView;
    for (int32_t i = 0; i < tree->Items()->Count(); ++i)
      if (TTreeNode* n = tree->Items()->Item(i); n->Text() == AText) {
        n->MakeVisible();
        const TRect r = n->DisplayRect(true);
        return tree->ClientToScreen(TPoint{r.Left + 4, (r.Top + r.Bottom) / 2});
      }
    ADD_FAILURE() << "no node " << AText;
    return TPoint{0, 0};
  }
  TKVPersistentCollectionEditorSourceFrame* PageFrame(int32_t APage) {
    if (APage >= FForm->PageControl->PageCount()) return nullptr;
    TTabSheet* page = FForm->PageControl->Pages(APage);
    for (int32_t i = 0; i < page->ControlCount(); ++i)
      if (auto* frame = dynamic_cast<TKVPersistentCollectionEditorSourceFrame*>(page->Controls(i))) return frame;
    return nullptr;
  }
  // Screen point of time ATime in the row of channel AChannel, at AFraction of the row's height.
  TPoint RowPoint(int32_t AChannel, double ATime, double AFraction = 0.5) {
    const TNRTimeLineEditorSizes s = FForm->GetSizes();
    return FForm->PaintBox->ClientToScreen(
        TPoint{int32_t(std::lround(FForm->MaxTextLen() + ATime * s.TimeUnitSize)),
               s.StepHeight + AChannel * s.ChannelHight + int32_t(s.ChannelHight * AFraction)});
  }
  void Key(const std::string& AKey, TObject* AExpected) {
    Shell("xdotool key " + AKey);
    EXPECT_TRUE(Pump([&] { return Selected() == AExpected; })) << AKey;
  }

  TComponent* FRoot = nullptr;
  TNRTimeLine* FLine = nullptr;
  Ref<TDesigner> FDesigner;
  Ref<TBracketCounter> FCounter;
  TNRTimeLineEditorForm* FForm = nullptr;
};

TEST_F(TTimeLineEditorInput, TheChannelsPaletteAddsTheClassOfItsNodeByButton) {
  TKVPersistentCollectionEditorSourceFrame* channels = FForm->ChannelsSource();
  Shell("xdotool mousemove --sync " + At(NodePoint(channels, "Real")) + " click 1");
  ASSERT_TRUE(Pump([&] { return channels->SelectedClass() == TNRTimeLineRealChannel::ClassInfo(); }));
  Shell("xdotool mousemove --sync " + At(channels->AddButton->ClientToScreen(TPoint{8, 8})) + " click 1");
  ASSERT_TRUE(Pump([&] { return FLine->Channels()->GetCount() == 1 && FForm->Channels().size() == 1; }));
  EXPECT_EQ(Selected(), FLine->Channels()->GetItem(0));
}

// (Each palette below is pressed once: its frame is rebuilt with every selection.)
TEST_F(TTimeLineEditorInput, PaletteDragsGoBeforeOrAfterTheItemUnderThePointerAndNowhereElse) {
  TKVPersistentCollectionEditorSourceFrame* channels = FForm->ChannelsSource();
  FLine->Channels()->Add(TNRTimeLineRealChannel::ClassInfo());
  FDesigner->Modified();
  ASSERT_TRUE(Pump([&] { return FForm->Channels().size() == 1; }));
  // A Boolean channel dragged onto the lower half of the row goes after it.
  ASSERT_TRUE(Drag(NodePoint(channels, "Boolean"), RowPoint(0, 0.5, 0.75), FForm->PaintBox));
  ASSERT_TRUE(Pump([&] { return FLine->Channels()->GetCount() == 2; }));
  EXPECT_EQ(FLine->Channels()->GetItem(1)->ClassType(), TNRTimeLineBooleanChannel::ClassInfo());
  EXPECT_EQ(Selected(), FLine->Channels()->GetItem(1));

  // The real channel's periods page: Linear by button, then Value dropped on its right half.
  auto* real = FLine->Channels()->GetItem(0);
  FDesigner->SetSelection({real});
  ASSERT_TRUE(Pump([&] { return PageFrame(1) != nullptr && PageFrame(1)->EnableDrag(); }));
  TKVPersistentCollectionEditorSourceFrame* periods = PageFrame(1);
  Shell("xdotool mousemove --sync " + At(NodePoint(periods, "Linear")) + " click 1");
  ASSERT_TRUE(Pump([&] { return periods->SelectedClass() != nullptr; }));
  Shell("xdotool mousemove --sync " + At(periods->AddButton->ClientToScreen(TPoint{8, 8})) + " click 1");
  ASSERT_TRUE(Pump([&] { return real->GetAllPeriods()->GetCount() == 1; }));
  ASSERT_TRUE(Pump([&] { return PageFrame(1) != nullptr && PageFrame(1)->EnableDrag(); }));
  auto* linear = real->GetAllPeriods()->GetItem(0);
  ASSERT_TRUE(Drag(NodePoint(PageFrame(1), "Value"), RowPoint(0, 0.8), FForm->PaintBox));
  ASSERT_TRUE(Pump([&] { return real->GetAllPeriods()->GetCount() == 2; }));
  EXPECT_EQ(real->GetAllPeriods()->GetItem(0), linear);
  EXPECT_EQ(Selected(), real->GetAllPeriods()->GetItem(1));
  // Over the boolean channel's row the real periods are refused.
  ASSERT_TRUE(Pump([&] { return PageFrame(1) != nullptr && PageFrame(1)->EnableDrag(); }));
  Drag(NodePoint(PageFrame(1), "Linear"), RowPoint(1, 0.5), FForm->PaintBox);
  EXPECT_TRUE(Pump([] { return DragObjectInProgress() == nullptr; }));
  EXPECT_EQ(real->GetAllPeriods()->GetCount(), 2);
}

TEST_F(TTimeLineEditorInput, AnEdgeDragIsOneModificationAndKeysWalkAndDelete) {
  auto* a = static_cast<TNRTimeLineRealChannel*>(FLine->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
  auto* a1 = static_cast<TNRBasicTimeLinePeriod*>(a->GetAllPeriods()->Add(TNRTimeLineRealLinearPeriod::ClassInfo()));
  auto* a2 =
      static_cast<TNRTimeLineRealCubicSplinePeriod*>(a->GetAllPeriods()->Add(TNRTimeLineRealCubicSplinePeriod::ClassInfo()));
  a2->Points()->Add();
  auto* b = static_cast<TNRTimeLineRealChannel*>(FLine->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
  auto* b1 = static_cast<TNRBasicTimeLinePeriod*>(b->GetAllPeriods()->Add(TNRTimeLineRealValuePeriod::ClassInfo()));
  b1->SetInterval(0.5);
  FDesigner->Modified();
  ASSERT_TRUE(Pump([&] { return FForm->Channels().size() == 2; }));

  // The right edge of a1 (at 1 s, off its end handle) dragged 40 px to the right.
  const TNRTimeLineEditorSizes s = FForm->GetSizes();
  const TPoint edge = RowPoint(0, 1.0, 0.5);
  const int32_t begins = FCounter->Begin, ends = FCounter->End;
  Shell("xdotool mousemove --sync " + At(edge) + " mousedown 1");
  ASSERT_TRUE(Pump([&] { return FForm->TimeDragPeriod() == a1; }));
  for (int32_t dx = 10; dx <= 40; dx += 10) Shell("xdotool mousemove --sync " + At(TPoint{edge.X + dx, edge.Y}));
  ASSERT_TRUE(Pump([&] { return std::fabs(a1->Interval() - (1.0 + 40.0 / s.TimeUnitSize)) < 1.5 / s.TimeUnitSize; }))
      << a1->Interval();
  Shell("xdotool mouseup 1");
  ASSERT_TRUE(Pump([&] { return FForm->TimeDragPeriod() == nullptr; }));
  EXPECT_EQ(FCounter->Begin - begins, 1);
  EXPECT_EQ(FCounter->End - ends, 1);
  EXPECT_EQ(Selected(), a1);

  // Keys into the focused drawing area.
  Key("Right", a2);
  Key("Return", a2->Points()->Items(0));
  Key("Left", a2);
  Key("Down", b1);
  Key("Escape", b);
  Key("Up", a);
  FForm->ActionList1->UpdateActions();
  EXPECT_FALSE(FForm->MoveUpAction->Enabled());
  FDesigner->SetSelection({b1});
  ASSERT_TRUE(Pump([&] { return FForm->SelectedObject() == b1; }));
  Key("Delete", b);
  EXPECT_EQ(b->GetAllPeriods()->GetCount(), 0);

  // A period dragged from the drawing area onto its palette is deleted.
  FDesigner->SetSelection({a1});
  ASSERT_TRUE(Pump([&] { return PageFrame(1) != nullptr; }));
  TTreeView* tree = PageFrame(1)->ClassesTreeView;
  ASSERT_TRUE(Drag(RowPoint(0, 0.3), tree->ClientToScreen(TPoint{tree->Width() / 2, tree->Height() / 2}), tree));
  ASSERT_TRUE(Pump([&] { return a->GetAllPeriods()->GetCount() == 1; }));
  EXPECT_EQ(a->GetAllPeriods()->GetItem(0), a2);

  // Two objects selected empty the window.
  FDesigner->SetSelection({a, b});
  ASSERT_TRUE(Pump([&] { return FForm->TimeLine() == nullptr; }));
  EXPECT_EQ(FForm->Caption(), "TimeLine - (No selection)");
}

// A zero-length period ends where the period before it does: a press on or
// right of that edge grabs the zero-length one (selected, widened by the
// drag), a press left of it still grabs the one before.
TEST_F(TTimeLineEditorInput, AZeroLengthPeriodAndItsNeighbourEachHaveTheirSideOfTheSharedEdge) {
  struct TCase {
    int32_t Side;    // the press: this many pixels from the edge's pixel
    int32_t Grabbed; // the period the press grabs (0, 1: the zero-length one)
  };
  const TCase cases[] = {{-2, 0}, {-1, 0}, {0, 1}, {1, 1}, {2, 1}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "press at edge " << std::showpos << k.Side);
    FLine->Channels()->Clear();
    auto* a = static_cast<TNRTimeLineRealChannel*>(FLine->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
    TNRBasicTimeLinePeriod* periods[3];
    for (auto*& period : periods)
      period = static_cast<TNRBasicTimeLinePeriod*>(a->GetAllPeriods()->Add(TNRTimeLineRealValuePeriod::ClassInfo()));
    periods[1]->SetInterval(0);
    FDesigner->SetSelection({FLine});
    FDesigner->Modified();
    ASSERT_TRUE(Pump([&] { return FForm->Channels().size() == 1 && FForm->Channels()[0]->Periods().size() == 3; }));

    const TNRTimeLineEditorSizes s = FForm->GetSizes();
    const TCXRectF zero = FForm->Channels()[0]->PeriodRect(1, s, s.StepHeight);
    ASSERT_EQ(zero.Width, 0);
    // The first whole pixel on or right of the shared edge.
    const int32_t edgeX = int32_t(std::ceil(zero.X));
    const TPoint press = FForm->PaintBox->ClientToScreen(TPoint{edgeX + k.Side, s.StepHeight + s.ChannelHight / 4});
    const int32_t begins = FCounter->Begin, ends = FCounter->End;
    Shell("xdotool mousemove --sync " + At(press) + " mousedown 1");
    ASSERT_TRUE(Pump([&] { return FForm->TimeDragPeriod() != nullptr; }));
    EXPECT_EQ(FForm->TimeDragPeriod(), periods[k.Grabbed]);
    for (int32_t dx = 10; dx <= 40; dx += 10) Shell("xdotool mousemove --sync " + At(TPoint{press.X + dx, press.Y}));
    // The grabbed period's right edge follows the pointer: its start lies at
    // the shared edge (the zero-length one) or a second before it.
    const double start = k.Grabbed == 1 ? 1.0 : 0.0;
    const double expected = (edgeX + k.Side + 40 - FForm->MaxTextLen()) / double(s.TimeUnitSize) - start;
    TNRBasicTimeLinePeriod* grabbed = periods[k.Grabbed];
    ASSERT_TRUE(Pump([&] { return std::fabs(grabbed->Interval() - expected) < 1.5 / s.TimeUnitSize; }))
        << grabbed->Interval() << " for " << expected;
    Shell("xdotool mouseup 1");
    ASSERT_TRUE(Pump([&] { return FForm->TimeDragPeriod() == nullptr; }));
    EXPECT_EQ(Selected(), grabbed);
    EXPECT_EQ(FCounter->Begin - begins, 1);
    EXPECT_EQ(FCounter->End - ends, 1);
    // The other one keeps its length.
    EXPECT_EQ(periods[1 - k.Grabbed]->Interval(), k.Grabbed == 1 ? 1.0 : 0.0);
    EXPECT_EQ(periods[2]->Interval(), 1.0);
  }
}

// A press on nothing (the ruler above the rows) moved onto a palette drags
// nothing: the selected channel or period stays (the palette's drop deletes
// what is dragged onto it).
TEST_F(TTimeLineEditorInput, APressOnTheRulerDraggedOntoAPaletteDeletesNothing) {
  auto* a = static_cast<TNRTimeLineRealChannel*>(FLine->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
  auto* a1 = static_cast<TNRBasicTimeLinePeriod*>(a->GetAllPeriods()->Add(TNRTimeLineRealLinearPeriod::ClassInfo()));
  auto* a2 = static_cast<TNRBasicTimeLinePeriod*>(a->GetAllPeriods()->Add(TNRTimeLineRealValuePeriod::ClassInfo()));
  FDesigner->Modified();
  ASSERT_TRUE(Pump([&] { return FForm->Channels().size() == 1; }));
  for (TObject* selected : {static_cast<TObject*>(a1), static_cast<TObject*>(a)}) {
    SCOPED_TRACE(selected->ClassName());
    FDesigner->SetSelection({selected});
    ASSERT_TRUE(Pump([&] {
      TKVPersistentCollectionEditorSourceFrame* frame = PageFrame(FForm->PageControl->ActivePageIndex());
      return FForm->SelectedObject() == selected && frame && frame->Showing();
    }));
    TTreeView* tree = PageFrame(FForm->PageControl->ActivePageIndex())->ClassesTreeView;
    const TNRTimeLineEditorSizes s = FForm->GetSizes();
    const TPoint ruler = FForm->PaintBox->ClientToScreen(
        TPoint{int32_t(std::lround(FForm->MaxTextLen() + 0.5 * s.TimeUnitSize)), s.StepHeight / 2});
    const TPoint palette = tree->ClientToScreen(TPoint{tree->Width() / 2, tree->Height() / 2});
    Shell("xdotool mousemove --sync " + At(ruler) + " mousedown 1");
    Shell("xdotool mousemove --sync " + At(TPoint{ruler.X + 12, ruler.Y}));
    Shell("xdotool mousemove --sync " + At(TPoint{palette.X, palette.Y + 2}));
    Shell("xdotool mousemove --sync " + At(palette) + " mouseup 1");
    // A click on a2 once the gesture is over: all of it has been handled.
    Shell("xdotool mousemove --sync " + At(RowPoint(0, 1.5)) + " click 1");
    ASSERT_TRUE(Pump([&] { return Selected() == a2 && DragObjectInProgress() == nullptr; }));
    ASSERT_EQ(FLine->Channels()->GetCount(), 1);
    EXPECT_EQ(FLine->Channels()->GetItem(0), a);
    ASSERT_EQ(a->GetAllPeriods()->GetCount(), 2);
    EXPECT_EQ(a->GetAllPeriods()->GetItem(0), a1);
    EXPECT_EQ(a->GetAllPeriods()->GetItem(1), a2);
  }
}

// A period dragged along its row goes before the period under the pointer
// (its left half) or after it (its right half), forward as backward.
TEST_F(TTimeLineEditorInput, APeriodDraggedAlongItsRowGoesBeforeOrAfterThePeriodItIsDroppedOn) {
  struct TCase {
    int32_t Dragged;
    double From, To;
    std::vector<int32_t> After; // the periods' first places, in their new order
    bool Changes;               // whether the drop is reported as a change
  };
  // Three periods of 1 s: 0 at [0, 1], 1 at [1, 2], 2 at [2, 3].
  const TCase cases[] = {
      {0, 0.4, 1.8, {1, 0, 2}, true},  // onto the next one's right half
      {0, 0.4, 2.8, {1, 2, 0}, true},  // onto the last one's right half
      {0, 0.4, 2.2, {1, 0, 2}, true},  // onto the last one's left half
      {2, 2.4, 0.2, {2, 0, 1}, true},  // backward onto the first one's left half
      {0, 0.4, 1.2, {0, 1, 2}, false}, // onto the next one's left half: where it was
      {1, 1.2, 1.8, {0, 1, 2}, false}, // onto its own right half: where it was
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.Dragged << " from " << k.From << " to " << k.To);
    FLine->Channels()->Clear();
    auto* a = static_cast<TNRTimeLineRealChannel*>(FLine->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
    std::vector<TObject*> periods;
    for (int32_t i = 0; i < 3; ++i)
      periods.push_back(a->GetAllPeriods()->Add(TNRTimeLineRealValuePeriod::ClassInfo()));
    FDesigner->SetSelection({FLine});
    FDesigner->Modified();
    ASSERT_TRUE(Pump([&] { return FForm->Channels().size() == 1 && FForm->Channels()[0]->Channel() == a; }));
    const int32_t reported = FCounter->Modified;
    ASSERT_TRUE(Drag(RowPoint(0, k.From), RowPoint(0, k.To), FForm->PaintBox));
    ASSERT_TRUE(Pump([&] { return Selected() == periods[k.Dragged]; }));
    ASSERT_EQ(a->GetAllPeriods()->GetCount(), 3);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 3; ++i)
      order.push_back(int32_t(std::find(periods.begin(), periods.end(), a->GetAllPeriods()->GetItem(i)) - periods.begin()));
    EXPECT_EQ(order, k.After);
    EXPECT_EQ(FCounter->Modified > reported, k.Changes) << "modifications reported: " << FCounter->Modified - reported;
  }
}

// A press on a period's edge that moves only up or down keeps the length it
// had (not rounded to the pressed pixel) and reports no change; moved
// sideways, the edge then follows the pointer.
TEST_F(TTimeLineEditorInput, AnEdgeDragChangesTheLengthOnlyOnceThePointerMovesSideways) {
  auto* a = static_cast<TNRTimeLineRealChannel*>(FLine->Channels()->Add(TNRTimeLineRealChannel::ClassInfo()));
  auto* a1 = static_cast<TNRBasicTimeLinePeriod*>(a->GetAllPeriods()->Add(TNRTimeLineRealLinearPeriod::ClassInfo()));
  a->GetAllPeriods()->Add(TNRTimeLineRealValuePeriod::ClassInfo());
  // Between two pixels: 0.2 px right of the edge's pixel.
  const TNRTimeLineEditorSizes s0 = FForm->GetSizes();
  a1->SetInterval(1.0 + 0.2 / s0.TimeUnitSize);
  const double length = a1->Interval();
  FDesigner->Modified();
  ASSERT_TRUE(Pump([&] { return FForm->Channels().size() == 1 && FForm->Channels()[0]->Periods().size() == 2; }));
  const TNRTimeLineEditorSizes s = FForm->GetSizes();

  const TPoint edge = RowPoint(0, 1.0, 0.5);
  const int32_t reported = FCounter->Modified;
  Shell("xdotool mousemove --sync " + At(edge) + " mousedown 1");
  ASSERT_TRUE(Pump([&] { return FForm->TimeDragPeriod() == a1; }));
  for (int32_t dy : {3, 6, -3})
    Shell("xdotool mousemove --sync " + At(TPoint{edge.X, edge.Y + dy}));
  Shell("xdotool mouseup 1");
  ASSERT_TRUE(Pump([&] { return FForm->TimeDragPeriod() == nullptr; }));
  EXPECT_EQ(a1->Interval(), length);
  EXPECT_EQ(FCounter->Modified, reported);

  // Pressed again and moved 20 px to the right and back: the edge lies at the pointer.
  Shell("xdotool mousemove --sync " + At(edge) + " mousedown 1");
  ASSERT_TRUE(Pump([&] { return FForm->TimeDragPeriod() == a1; }));
  Shell("xdotool mousemove --sync " + At(TPoint{edge.X + 20, edge.Y}));
  ASSERT_TRUE(Pump([&] { return std::fabs(a1->Interval() - (1.0 + 20.0 / s.TimeUnitSize)) < 0.5 / s.TimeUnitSize; }))
      << a1->Interval();
  Shell("xdotool mousemove --sync " + At(edge));
  ASSERT_TRUE(Pump([&] { return std::fabs(a1->Interval() - 1.0) < 0.5 / s.TimeUnitSize; })) << a1->Interval();
  Shell("xdotool mouseup 1");
  ASSERT_TRUE(Pump([&] { return FForm->TimeDragPeriod() == nullptr; }));
  EXPECT_GT(FCounter->Modified, reported);
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
