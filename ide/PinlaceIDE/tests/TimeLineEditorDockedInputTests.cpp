// The time-line editor docked in the IDE's main window, over the IDE's load
// list, under xdotool in a virtual X server, every position taken from the
// live editor: a double-click on a time line's box opens it docked at the
// bottom, and closed it comes back on the next one; the palettes add by
// button and by drags onto the rows; a period's right edge dragged is one
// undo step, moved only up or down none (nor a period dropped where it
// lies), the diagram left unmodified; the arrows, Esc and Del walk and delete; a second selected
// object, a deletion on the canvas, an undo and a run empty the window. A
// message box fails the test at once (nobody would answer it); the runner
// of the xdotool commands kills one that outlives its bound (and what it
// started) and fails the test.
//
// The design package comes and goes with each IDE window (the window's
// loader maps and unmaps it), so the test never links it: it finds the
// window by its caption, its controls by their classes, the items through
// their published properties, and the geometry through the live package's
// exported GetSizes.
#include <gtest/gtest-spi.h>

#include <QWidget>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ComponentToolbarUnit.h"
#include "Korvane.PersistentCollectionEditorSourceFrameUnit.h"
#include "MainFormUnit.h"
#include "PLPackages.h"
#include "RZEditorComponent.h"
#include "RZEditorDesigner.h"
#include "RZEditorDrawForm.h"
#include "RZEditorGraph.h"
#include "RZEditorToolForm.h"
#include "RZEditorUndo.h"
#include "ShellInputSupport.h"
#include "ShellTestSupport.h"
#include "System.Modules.h"
#include "System.Published.h"

namespace Korvane {
namespace {

// The editor's geometry record (TNRTimeLineEditorSizes of the package).
struct TEditorSizes {
  int32_t StepHeight = 0;
  int32_t TickHeight = 0;
  int32_t ChannelHight = 0;
  float TimeUnitSize = 0;
};

TObject* ObjectProperty(TObject* AObject, const char* AName) {
  const TPublishedProperty* p = AObject ? FindPublishedProperty(AObject->ClassType(), AName) : nullptr;
  return p ? p->GetValue(AObject).AsObject() : nullptr;
}
TPersistentCollection* Periods(TObject* AChannel) {
  return dynamic_cast<TPersistentCollection*>(ObjectProperty(AChannel, "Periods"));
}
TCollection* Points(TObject* APeriod) { return dynamic_cast<TCollection*>(ObjectProperty(APeriod, "Points")); }
double Interval(TObject* APeriod) {
  return FindPublishedProperty(APeriod->ClassType(), "Interval")->GetValue(APeriod).AsExtended();
}
TClass ClassNamed(const String& AName) {
  for (TClass c : GetPublishedClasses())
    if (c->ClassName() == AName) return c;
  ADD_FAILURE() << "no class " << AName;
  return nullptr;
}

TControl* FindControl(TWinControl* AIn, const std::function<bool(TControl*)>& AIs) {
  for (int32_t i = 0; i < AIn->ControlCount(); ++i) {
    TControl* c = AIn->Controls(i);
    if (AIs(c)) return c;
    if (auto* w = dynamic_cast<TWinControl*>(c))
      if (TControl* found = FindControl(w, AIs)) return found;
  }
  return nullptr;
}
TControl* ControlOfClass(TWinControl* AIn, const char* AClassName) {
  return FindControl(AIn, [&](TControl* c) { return c->ClassName() == AClassName; });
}

// Press at AFrom, move past the drag threshold, then (once the drag runs) to
// ATo and release once the target under the pointer is ATarget.
bool Drag(const TPoint& AFrom, const TPoint& ATo, TControl* ATarget) {
  Xdotool(MoveTo(AFrom) + " mousedown 1");
  Xdotool(MoveTo(TPoint{AFrom.X + 12, AFrom.Y}));
  bool reached = PumpUntil([] { return DragObjectInProgress() != nullptr; });
  if (reached) {
    Xdotool(MoveTo(TPoint{ATo.X, ATo.Y + 2}));
    Xdotool(MoveTo(ATo));
    reached = PumpUntil([&] { return !DragObjectInProgress() || DragObjectInProgress()->DragTarget() == ATarget; });
    if (!reached && DragObjectInProgress())
      ADD_FAILURE() << "target: "
                    << (DragObjectInProgress()->DragTarget() ? DragObjectInProgress()->DragTarget()->ClassName()
                                                             : String("none"));
  } else {
    ADD_FAILURE() << "no drag";
  }
  Xdotool("xdotool mouseup 1");
  return PumpUntil([] { return DragObjectInProgress() == nullptr; }) && reached;
}

struct TimeLineEditorDocked : ::testing::Test {
  TSettingsHome Home;
  // A message box fails the test (answered unseen) instead of waiting for a user.
  TWatchedDialogs Dialogs;
  TMainForm* Form = nullptr;
  TComponent* Root = nullptr;
  TComponent* Line = nullptr;
  int32_t Before = 0;
  TCustomForm* Editor = nullptr;
  TControl* PaintBox = nullptr;
  TPageControl* Pages = nullptr;

  // The IDE with a time line from the toolbox (its tile's double-click),
  // whose box is then double-clicked on the canvas.
  void SetUp() override {
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 1000, 700);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->ComponentToolbarForm()->Host()->ClientToScreen(TPoint{0, 0}).Y > 0; }));
    Xdotool("xdotool windowfocus --sync " + std::to_string(uint64_t(Form->Widget()->winId())));

    TComponentToolbarHost* host = Form->ComponentToolbarForm()->Host();
    TComponentItem* tile = nullptr;
    for (const Ref<IBasicComponentItem>& item : host->Items().GetFilteredItems())
      if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get())) {
        c->Expand();
        for (const Ref<IBasicComponentItem>& t : c->GetItems().GetFilteredItems())
          if (t->GetName() == "TimeLine") tile = dynamic_cast<TComponentItem*>(t.Get());
      }
    ASSERT_NE(tile, nullptr);
    Root = Form->RootComponent();
    Before = Root->ComponentCount();
    tile->SelectSelf();
    host->DoubleClick();
    ASSERT_TRUE(PumpUntil([&] { return Root->ComponentCount() == Before + 1; }));
    Line = Root->Components(Before);
    ASSERT_EQ(Line->ClassName(), "TNRTimeLine");
    // The IDE names it after the tile.
    ASSERT_EQ(Line->Name(), "TimeLine1");
    TRZEComponent* box = Box();
    ASSERT_NE(box, nullptr);
    Form->ComponentToolbarForm()->ClearSelection();
    Application->DrainMessages();

    ASSERT_NO_FATAL_FAILURE(DoubleClickBox());
    ASSERT_TRUE(PumpUntil([&] { return (Editor = WindowCaptioned("TimeLine - TimeLine1")) != nullptr; }))
        << "no editor window";
    ASSERT_TRUE(PumpUntil([&] { return Form->DockPanel->Visible() && Editor->Showing(); }));
    PaintBox = ControlOfClass(Editor, "TPaintBox");
    Pages = dynamic_cast<TPageControl*>(ControlOfClass(Editor, "TPageControl"));
    ASSERT_TRUE(PaintBox && Pages);
    // The geometry routine takes the editor as it is (the form starts the object).
    ASSERT_EQ(dynamic_cast<void*>(Editor), static_cast<void*>(Editor));
  }
  void TearDown() override {
    if (Form) {
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
  }

  // A double-click in the middle of the view's points that fall on the box.
  void DoubleClickBox() {
    TRZEComponent* box = Box();
    ASSERT_NE(box, nullptr);
    auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
    TRZDrawForm* view = Form->DesignForm()->DrawForm;
    const TPoint at = box->GetPosition();
    const TSize size = box->GetSize();
    int64_t sx = 0, sy = 0, n = 0;
    for (int32_t y = 0; y < view->ClientHeight(); y += 2)
      for (int32_t x = 0; x < view->ClientWidth(); x += 2) {
        const TPoint d = graph->RecalculateZoomPoint({x, y});
        if (d.X > at.X + 4 && d.X < at.X + size.cx - 4 && d.Y > at.Y + 4 && d.Y < at.Y + size.cy - 4) {
          sx += x;
          sy += y;
          ++n;
        }
      }
    ASSERT_GT(n, 0) << "the box is not in view";
    Xdotool(MoveTo(view->ClientToScreen(TPoint{int32_t(sx / n), int32_t(sy / n)})) + " click --repeat 2 --delay 80 1");
  }
  TRZEComponent* Box() {
    auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
    TRZEComponent* box = nullptr;
    PumpUntil([&] { return (box = graph->GetProxiesList()->GetComponentProxy(Line, false)) != nullptr; });
    return box;
  }
  // The open window of that caption (nil when none).
  TCustomForm* WindowCaptioned(const String& ACaption) {
    for (int32_t i = 0; i < Screen->FormCount(); ++i)
      if (Screen->Forms(i)->Caption() == ACaption) return Screen->Forms(i);
    return nullptr;
  }
  TObject* Selected() {
    const TObjectList s = Form->EditorDesigner()->GetSelection();
    return s.size() == 1 ? s.front() : nullptr;
  }
  void Select(TObject* AObject) {
    Form->EditorDesigner()->SetSelection({AObject});
    EXPECT_TRUE(PumpUntil([&] { return Selected() == AObject && Editor->Caption() == "TimeLine - TimeLine1"; }));
  }
  TPersistentCollection* Channels() { return dynamic_cast<TPersistentCollection*>(ObjectProperty(Line, "Channels")); }

  TEditorSizes Sizes() {
    using TGetSizes = TEditorSizes (*)(const void*);
    const HMODULE package = FindHInstance(reinterpret_cast<const void*>(Editor->ClassType()));
    auto get = reinterpret_cast<TGetSizes>(
        GetProcAddress(package, "_ZNK7Korvane21TNRTimeLineEditorForm8GetSizesEv"));
    EXPECT_NE(get, nullptr);
    return get ? get(Editor) : TEditorSizes{};
  }
  // The longest channel (2 s without periods), as the editor scales.
  double MaxTime() {
    double longest = 0;
    for (int32_t i = 0; i < Channels()->GetCount(); ++i) {
      double total = 0;
      TPersistentCollection* periods = Periods(Channels()->GetItem(i));
      for (int32_t k = 0; periods && k < periods->GetCount(); ++k) total += Interval(periods->GetItem(k));
      longest = std::max(longest, total);
    }
    return longest == 0 ? 2.0 : longest;
  }
  // Screen point of time ATime in the row of channel AChannel, at AFraction
  // of the row's height: the name column is what the paint box holds beyond
  // the time scale.
  TPoint RowPoint(int32_t AChannel, double ATime, double AFraction = 0.5) {
    const TEditorSizes s = Sizes();
    const double names = PaintBox->Width() - 1 - std::round(s.TimeUnitSize * MaxTime());
    return PaintBox->ClientToScreen(TPoint{int32_t(std::lround(names + ATime * s.TimeUnitSize)),
                                           s.StepHeight + AChannel * s.ChannelHight +
                                               int32_t(s.ChannelHight * AFraction)});
  }
  TKVPersistentCollectionEditorSourceFrame* PageFrame(int32_t APage) {
    if (APage >= Pages->PageCount()) return nullptr;
    TTabSheet* page = Pages->Pages(APage);
    for (int32_t i = 0; i < page->ControlCount(); ++i)
      if (auto* frame = dynamic_cast<TKVPersistentCollectionEditorSourceFrame*>(page->Controls(i))) return frame;
    return nullptr;
  }
  // A palette ready for a press (rebuilt with every selection), its tab
  // clicked when another page shows.
  TKVPersistentCollectionEditorSourceFrame* Palette(int32_t APage) {
    if (APage < Pages->PageCount() && Pages->ActivePageIndex() != APage) {
      const TRect tab = Pages->TabRect(APage);
      Xdotool(MoveTo(Pages->ClientToScreen(TPoint{(tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2})) +
              " click 1");
      EXPECT_TRUE(PumpUntil([&] { return Pages->ActivePageIndex() == APage; })) << "tab " << APage;
    }
    TKVPersistentCollectionEditorSourceFrame* frame = nullptr;
    PumpUntil([&] { return (frame = PageFrame(APage)) != nullptr && frame->EnableDrag() && frame->Showing(); });
    EXPECT_NE(frame, nullptr) << "no palette on page " << APage;
    return frame;
  }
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
  // A click on a palette's node, then on its Add button.
  void AddByButton(TKVPersistentCollectionEditorSourceFrame* AFrame, const String& ANode) {
    Xdotool(MoveTo(NodePoint(AFrame, ANode)) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return AFrame->SelectedClass() != nullptr; })) << ANode;
    ASSERT_TRUE(PumpUntil([&] { return AFrame->AddButton->Enabled() && AFrame->AddCmd->Enabled(); }))
        << "Add stays disabled";
    Xdotool(MoveTo(AFrame->AddButton->ClientToScreen(TPoint{8, 8})) + " click 1");
  }
  TAction* EditorAction(const String& ACaption) {
    for (int32_t i = 0; i < Editor->ComponentCount(); ++i)
      if (auto* a = dynamic_cast<TAction*>(Editor->Components(i)); a && a->Caption() == ACaption) return a;
    ADD_FAILURE() << "no command " << ACaption;
    return nullptr;
  }
  void Key(const std::string& AKey, TObject* AExpected) {
    Xdotool("xdotool key " + AKey);
    EXPECT_TRUE(PumpUntil([&] { return Selected() == AExpected; })) << AKey;
  }
  bool FocusCanvas() {
    Xdotool("xdotool windowfocus --sync " + std::to_string(uint64_t(Form->Widget()->winId())));
    Form->DesignForm()->DrawForm->SetFocus();
    const bool focused = PumpUntil([&] { return Form->CanvasHasFocus(); });
    // The idle pass that sets the commands' short-cuts.
    Form->ActionList->UpdateActions();
    return focused;
  }
};

TEST_F(TimeLineEditorDocked, ADoubleClickOpensItDockedAtTheBottomAndDeleteUndoAndRunEmptyIt) {
  // Docked: inside the main window's bottom dock area, which shows.
  EXPECT_EQ(Form->DockPanel->Align(), alBottom);
  bool inside = false;
  for (TWinControl* p = Editor->Parent(); p; p = p->Parent()) inside = inside || p == Form->DockPanel;
  EXPECT_TRUE(inside);
  // It fills the dock area but for the area's splitter, its drawing area below its command bar.
  EXPECT_GE(Editor->Height(), Form->DockPanel->ClientHeight() - 3);
  EXPECT_GT(PaintBox->Height(), Editor->Height() / 2);

  // Delete on the canvas, Undo, then Run and Stop: each empties the window
  // (what it showed is freed) and nothing reads the old objects.
  Form->EditorDesigner()->SetSelection({Line});
  ASSERT_TRUE(FocusCanvas());
  Xdotool("xdotool key Delete");
  ASSERT_TRUE(PumpUntil([&] { return Root->ComponentCount() == Before; })) << "not deleted";
  EXPECT_TRUE(PumpUntil([&] { return Editor->Caption() == "TimeLine - (No selection)"; }));
  Form->ActionList->UpdateActions();
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return Root->ComponentCount() == Before + 1; })) << "not undone";
  Line = Root->Components(Before);
  ASSERT_NE(Box(), nullptr);
  Form->EditorDesigner()->SetSelection({Line});
  ASSERT_TRUE(PumpUntil([&] { return Editor->Caption() == "TimeLine - TimeLine1"; }));
  ASSERT_TRUE(FocusCanvas());
  Xdotool("xdotool key F9");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmExecute; })) << "F9 did not run";
  Form->ActionList->UpdateActions();
  Xdotool("xdotool key ctrl+F2");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() != dmExecute; })) << "not stopped";
  Application->DrainMessages();
  // The stop brings the design back as new objects: the window is empty, or
  // it follows the selection to the time line there now (the old one may
  // have had the same address only by the allocator's reuse).
  EXPECT_TRUE(PumpUntil([&] {
    TComponent* now = Root->FindComponent("TimeLine1");
    const TObjectList selection = Form->EditorDesigner()->GetSelection();
    return Editor->Caption() == "TimeLine - (No selection)" ||
           (now && selection.size() == 1 && selection.front() == now && Editor->Caption() == "TimeLine - TimeLine1");
  }));
}

TEST_F(TimeLineEditorDocked, ClosedItComesBackDockedOnTheNextDoubleClick) {
  // Closed (hidden, the package keeps its one window), then the box's
  // double-click again: the same window shows in its place at the bottom,
  // on the time line.
  Editor->Close();
  ASSERT_TRUE(PumpUntil([&] { return !Editor->Showing(); })) << "not closed";
  ASSERT_NO_FATAL_FAILURE(DoubleClickBox());
  EXPECT_TRUE(PumpUntil([&] { return Editor->Showing() && Form->DockPanel->Visible(); })) << "not shown again";
  EXPECT_EQ(WindowCaptioned("TimeLine - TimeLine1"), Editor);
  bool inside = false;
  for (TWinControl* p = Editor->Parent(); p; p = p->Parent()) inside = inside || p == Form->DockPanel;
  EXPECT_TRUE(inside);
}

TEST_F(TimeLineEditorDocked, ThePalettesAddByButtonAndByDragsAndTakeBackWhatIsDraggedOntoThem) {
  // A Real channel by the Channels palette's button.
  ASSERT_EQ(Pages->Pages(0)->Caption(), "Channels");
  AddByButton(Palette(0), "Real");
  ASSERT_TRUE(PumpUntil([&] { return Channels()->GetCount() == 1; }));
  TObject* real = Channels()->GetItem(0);
  EXPECT_EQ(real->ClassName(), "TNRTimeLineRealChannel");
  EXPECT_TRUE(PumpUntil([&] { return Selected() == real; }));

  // A Boolean channel dragged onto the lower half of that row goes after it.
  ASSERT_TRUE(Drag(NodePoint(Palette(0), "Boolean"), RowPoint(0, 0.5, 0.75), PaintBox));
  ASSERT_TRUE(PumpUntil([&] { return Channels()->GetCount() == 2; }));
  EXPECT_EQ(Channels()->GetItem(0), real);
  EXPECT_EQ(Channels()->GetItem(1)->ClassName(), "TNRTimeLineBooleanChannel");
  EXPECT_TRUE(PumpUntil([&] { return Selected() == Channels()->GetItem(1); }));

  // The real channel's periods: Linear by button, Value dropped on its right half.
  Select(real);
  AddByButton(Palette(1), "Linear");
  ASSERT_TRUE(PumpUntil([&] { return Periods(real)->GetCount() == 1; }));
  TObject* linear = Periods(real)->GetItem(0);
  ASSERT_TRUE(Drag(NodePoint(Palette(1), "Value"), RowPoint(0, 0.8), PaintBox));
  ASSERT_TRUE(PumpUntil([&] { return Periods(real)->GetCount() == 2; }));
  EXPECT_EQ(Periods(real)->GetItem(0), linear);
  EXPECT_TRUE(PumpUntil([&] { return Selected() == Periods(real)->GetItem(1); }));
  // Over the boolean channel's row the real periods are refused.
  Drag(NodePoint(Palette(1), "Linear"), RowPoint(1, 0.5), PaintBox);
  EXPECT_EQ(Periods(real)->GetCount(), 2);
  EXPECT_EQ(Periods(Channels()->GetItem(1))->GetCount(), 0);

  // The linear period dragged from its row onto its palette is deleted.
  Select(linear);
  TTreeView* tree = Palette(1)->ClassesTreeView;
  ASSERT_TRUE(Drag(RowPoint(0, 0.3), tree->ClientToScreen(TPoint{tree->Width() / 2, tree->Height() / 2}), tree));
  ASSERT_TRUE(PumpUntil([&] { return Periods(real)->GetCount() == 1; }));
  EXPECT_EQ(Periods(real)->GetItem(0)->ClassName(), "TNRTimeLineRealValuePeriod");
}

TEST_F(TimeLineEditorDocked, AnEdgeDragIsOneUndoStepAndTheKeysWalkChannelsPeriodsAndPoints) {
  // Channel a: linear 1 s, spline with one point; channel b: value 0.5 s.
  {
    TObject* a = Channels()->Add(ClassNamed("TNRTimeLineRealChannel"));
    Periods(a)->Add(ClassNamed("TNRTimeLineRealLinearPeriod"));
    TObject* spline = Periods(a)->Add(ClassNamed("TNRTimeLineRealCubicSplinePeriod"));
    ASSERT_TRUE(Points(spline));
    Points(spline)->Add();
    TObject* b = Channels()->Add(ClassNamed("TNRTimeLineRealChannel"));
    TObject* value = Periods(b)->Add(ClassNamed("TNRTimeLineRealValuePeriod"));
    FindPublishedProperty(value->ClassType(), "Interval")->SetValue(value, TValue::From(0.5));
    Form->EditorDesigner()->Modified();
  }
  TObject *a, *a1, *a2, *point, *b, *b1;
  auto items = [&] {
    a = Channels()->GetItem(0);
    a1 = Periods(a)->GetItem(0);
    a2 = Periods(a)->GetItem(1);
    point = Points(a2)->Items(0);
    b = Channels()->GetItem(1);
    b1 = Periods(b)->GetItem(0);
  };
  items();
  ASSERT_DOUBLE_EQ(Interval(a1), 1.0);
  Select(a);

  // The right edge of a1 (at 1 s) dragged 40 px to the right: one undo step.
  const TEditorSizes s = Sizes();
  ASSERT_GT(s.ChannelHight, 8);
  const TPoint edge = RowPoint(0, 1.0, 0.5);
  const int32_t steps = Form->Graph()->GetUndoList()->GetCount();
  Xdotool(MoveTo(edge) + " mousedown 1");
  ASSERT_TRUE(PumpUntil([&] { return Selected() == a1; }));
  for (int32_t dx = 10; dx <= 40; dx += 10)
    Xdotool(MoveTo(TPoint{edge.X + dx, edge.Y}));
  EXPECT_TRUE(PumpUntil([&] { return std::fabs(Interval(a1) - (1.0 + 40.0 / s.TimeUnitSize)) < 1.5 / s.TimeUnitSize; }))
      << Interval(a1);
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), steps) << "a step before the release";
  Xdotool("xdotool mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetUndoList()->GetCount() > steps; }));
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), steps + 1);
  EXPECT_EQ(Selected(), a1);
  // Undone in one step: the old length (the undo reloads the diagram).
  ASSERT_TRUE(FocusCanvas());
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetUndoList()->GetCount() == steps; })) << "not undone";
  ASSERT_TRUE(PumpUntil([&] { return (Line = Root->FindComponent("TimeLine1")) != nullptr; }));
  ASSERT_EQ(Channels()->GetCount(), 2);
  items();
  EXPECT_DOUBLE_EQ(Interval(a1), 1.0);

  // Keys into the drawing area, focused by a press on a1.
  Select(a);
  Xdotool(MoveTo(RowPoint(0, 0.5)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Selected() == a1; }));
  Key("Right", a2);
  Key("Return", point);
  Key("Left", a2);
  Key("Down", b1);
  Key("Escape", b);
  Key("Up", a);
  TAction* up = EditorAction("Move &Up");
  ASSERT_NE(up, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !up->Enabled(); })) << "Move Up on the first channel";
  Select(b);
  EXPECT_TRUE(PumpUntil([&] { return up->Enabled(); }));
  // Deleting the only period selects its channel.
  Xdotool(MoveTo(RowPoint(1, 0.25)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Selected() == b1; }));
  Key("Delete", b);
  EXPECT_EQ(Periods(b)->GetCount(), 0);
  EXPECT_EQ(Root->FindComponent("TimeLine1"), Line) << "Delete reached the canvas";

  // Two objects selected empty the window.
  Form->EditorDesigner()->SetSelection({a, b});
  EXPECT_TRUE(PumpUntil([&] { return Editor->Caption() == "TimeLine - (No selection)"; }));
}

// A press on a period's edge moved only up or down, and a period dragged and
// dropped where it lies, leave the diagram unmodified, with no undo step.
TEST_F(TimeLineEditorDocked, AnEdgeMovedOnlyUpOrDownAndAPeriodDroppedWhereItLiesLeaveTheDiagramUnmodified) {
  {
    TObject* a = Channels()->Add(ClassNamed("TNRTimeLineRealChannel"));
    Periods(a)->Add(ClassNamed("TNRTimeLineRealLinearPeriod"));
    Periods(a)->Add(ClassNamed("TNRTimeLineRealValuePeriod"));
    Form->EditorDesigner()->Modified();
  }
  TObject* a = Channels()->GetItem(0);
  TObject* a1 = Periods(a)->GetItem(0);
  Select(a);
  Form->Graph()->ClearModified();
  ASSERT_FALSE(Form->Graph()->IsModified());
  const int32_t steps = Form->Graph()->GetUndoList()->GetCount();

  const TPoint edge = RowPoint(0, 1.0, 0.5);
  Xdotool(MoveTo(edge) + " mousedown 1");
  ASSERT_TRUE(PumpUntil([&] { return Selected() == a1; }));
  for (int32_t dy : {3, 6, -3})
    Xdotool(MoveTo(TPoint{edge.X, edge.Y + dy}));
  Xdotool("xdotool mouseup 1");
  // Esc in the focused drawing area (handled after the release) selects the channel.
  Key("Escape", a);
  EXPECT_DOUBLE_EQ(Interval(a1), 1.0);
  EXPECT_FALSE(Form->Graph()->IsModified()) << "after the edge";

  // The first period dragged onto its own right half stays where it is.
  ASSERT_TRUE(Drag(RowPoint(0, 0.3), RowPoint(0, 0.8), PaintBox));
  ASSERT_TRUE(PumpUntil([&] { return Selected() == a1; }));
  EXPECT_EQ(Periods(a)->GetItem(0), a1);
  EXPECT_FALSE(Form->Graph()->IsModified()) << "after the drop";
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetCount(), steps);
}

// The processes of group AGroup that still run (a killed one whose parent
// went stays a zombie until the system reaps it: not counted).
std::vector<int> RunningInGroup(int AGroup) {
  std::vector<int> running;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid pgrp ...: comm may hold blanks, the last ')' ends it.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0, group = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &parent, &group) == 3 && group == AGroup &&
        state != 'Z')
      running.push_back(std::atoi(line.c_str()));
  }
  return running;
}

TEST(TimeLineEditorDockedRunner, ACommandPastItsBoundIsKilledWithWhatItStartedAndFailsTheTestNamingIt) {
  // One that ends: its output, no failure.
  EXPECT_EQ(Xdotool("echo one; echo two", nullptr, 60.0), "one\ntwo\n");
  int status = 0;
  EXPECT_EQ(Xdotool("echo three; (exit 3)", &status, 60.0), "three\n");
  EXPECT_EQ(status, 3);

  // One that never ends (a shell waiting on its child): the wait gives up
  // once the shell has written its process id (its group's), the call comes
  // back at once with a failure that names the command, and nothing of the
  // group still runs.
  const std::string pidFile = (std::filesystem::temp_directory_path() /
                               ("pinlace-runner-" + std::to_string(::getpid()) + ".pid"))
                                  .string();
  std::filesystem::remove(pidFile);
  const std::string command = "echo $$ > " + pidFile + ".part && mv " + pidFile + ".part " + pidFile +
                              "; sleep 1000; echo never";
  std::string out = "unset";
  EXPECT_NONFATAL_FAILURE(out = KVRunServing(command,
                                             [&](const std::function<bool()>& ADone) {
                                               PumpUntil([&] { return ADone() || std::filesystem::exists(pidFile); },
                                                         60.0);
                                               return ADone();
                                             }),
                          "killed with its process group: " + command);
  EXPECT_EQ(out, "");
  int group = 0;
  std::ifstream(pidFile) >> group;
  std::filesystem::remove(pidFile);
  ASSERT_GT(group, 1);
  EXPECT_TRUE(PumpUntil([&] { return RunningInGroup(group).empty(); }, 60.0))
      << "still running: " << RunningInGroup(group).size();
}

} // namespace
} // namespace Korvane
