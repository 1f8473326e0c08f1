// Drag and drop within the process, with Qt's mouse and key events sent as
// the window system delivers them during a press (every event to the widget
// that was pressed, with the pointer's screen position).
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.Controls.h"
#include "Vcl.Forms.h"
#include "Vcl.Widget.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Checks the order of drag events exactly, by sending Qt mouse and key events straight to the
// source's widget and comparing a text log with the expected one. The fixture puts a source box in
// one form, and a target box with a graphic control on it in another. Press starts a drag through
// the source's MouseDown, Move and Release carry it on, and the controls and drag objects report
// through Note. Events are sent synchronously, so the log is complete when a call returns. This
// pointer leads to the running test's log and is null between tests.
std::vector<std::string>* GLog = nullptr;
void Note(const std::string& S) {
  if (GLog) GLog->push_back(S);
}

// Tells the two kinds of drag source apart: a dragged control appears under its component name,
// such as Source, while a supplied drag object, which is no component, appears under its class
// name.
std::string NameOf(TObject* O) {
  if (!O) return "nil";
  if (auto* c = dynamic_cast<TComponent*>(O)) return c->Name();
  return O->ClassName();
}

const char* StateName(TDragState S) { return S == dsDragEnter ? "enter" : S == dsDragLeave ? "leave" : "move"; }

// Shared by both drag object classes and set to 0 in SetUp, so a leak in one test does not upset
// the next.
int GLiveObjects = 0;

// A drag object the layer frees, counting its instances.
class TCountedDragObject : public TDragControlObjectEx {
  KV_CLASS_INLINE(TCountedDragObject, TDragControlObjectEx)
public:
  explicit TCountedDragObject(TControl* AControl) : TDragControlObjectEx(AControl) { ++GLiveObjects; }
  ~TCountedDragObject() override { --GLiveObjects; }
};

// A plain drag object: the caller frees it; not a control's, so no end-drag.
class TPlainDragObject : public TDragObject {
  KV_CLASS_INLINE(TPlainDragObject, TDragObject)
public:
  TPlainDragObject() { ++GLiveObjects; }
  ~TPlainDragObject() override { --GLiveObjects; }
  // Takes the place of the "end Source" entry: with a plain object the log closes with this line
  // and the control's DoEndDrag is not expected.
  void Finished(TObject* ATarget, int32_t X, int32_t Y, bool AAccepted) override {
    Note("finished " + NameOf(ATarget) + " " + std::to_string(X) + "," + std::to_string(Y) + (AAccepted ? " accepted" : ""));
  }
};

// What DoStartDrag hands over: nothing, so that the control itself is the source, an object the
// layer frees, or one the test must free.
enum TSupply { supplyNone, supplyCounted, supplyPlain };

class TDragBox : public TCustomControl {
  KV_CLASS_INLINE(TDragBox, TCustomControl)
public:
  explicit TDragBox(TComponent* AOwner) : TCustomControl(AOwner) {}
  bool Accept = true;
  // Off by default, so a press on the target is an ordinary click; SetUp turns it on for the
  // source alone.
  bool StartOnPress = false;
  bool Immediate = true;
  // Goes to BeginDrag as it is; in the VCL a negative value stands for the mouse's own drag
  // threshold.
  int32_t Threshold = -1;
  TSupply Supply = supplyNone;
  TDragImageList* Images = nullptr;
  // Kept so that the test can free a plain object after the drag. A counted one is already gone by
  // then, so this pointer must not be followed for it.
  TDragObject* Made = nullptr;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
  }
  void MouseDown(TMouseButton B, TShiftState S, int32_t X, int32_t Y) override {
    TCustomControl::MouseDown(B, S, X, Y);
    if (StartOnPress) BeginDrag(Immediate, Threshold);
  }
  // Shows whether moves still reach the control: they do while a drag waits for its threshold, and
  // no longer once it is active.
  void MouseMove(TShiftState, int32_t X, int32_t Y) override {
    Note("mousemove " + Name() + " " + std::to_string(X) + "," + std::to_string(Y));
  }
  void Click() override { Note("click " + Name()); }
  void DoStartDrag(TDragObject*& AObject) override {
    Note("start " + Name());
    if (Supply == supplyCounted) AObject = TCountedDragObject::Create(this);
    if (Supply == supplyPlain) AObject = TPlainDragObject::Create();
    Made = AObject;
  }
  void DragOver(TObject* ASource, int32_t X, int32_t Y, TDragState AState, bool& AAccept) override {
    AAccept = Accept;
    Note(std::string(StateName(AState)) + " " + Name() + " " + std::to_string(X) + "," + std::to_string(Y) +
         " src=" + NameOf(ASource));
  }
  void DoEndDrag(TObject* ATarget, int32_t X, int32_t Y) override {
    Note("end " + Name() + " " + NameOf(ATarget) + " " + std::to_string(X) + "," + std::to_string(Y));
  }
  // The image test supplies no drag object, so the picture has to come from the control through
  // here.
  TDragImageList* GetDragImages() override { return Images; }

public:
  void DragDrop(TObject* ASource, int32_t X, int32_t Y) override {
    Note("drop " + Name() + " " + std::to_string(X) + "," + std::to_string(Y) + " src=" + NameOf(ASource));
  }
};

// A graphic control as a drop target (a paint box, say).
class TSpot : public TGraphicControl {
  KV_CLASS_INLINE(TSpot, TGraphicControl)
public:
  explicit TSpot(TComponent* AOwner) : TGraphicControl(AOwner) {}

protected:
  void DragOver(TObject* ASource, int32_t X, int32_t Y, TDragState AState, bool& AAccept) override {
    // Accepts whatever the box below it says, so a refusal by Target has to be tested with the
    // pointer on Target itself.
    AAccept = true;
    Note(std::string(StateName(AState)) + " " + Name() + " " + std::to_string(X) + "," + std::to_string(Y) +
         " src=" + NameOf(ASource));
  }

public:
  void DragDrop(TObject*, int32_t X, int32_t Y) override {
    Note("drop " + Name() + " " + std::to_string(X) + "," + std::to_string(Y));
  }
};

// Two forms side by side: the source box in the left one, a target box and a
// spot in the right one.
class DragTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before any control exists, so that nothing they report is lost.
    GLog = &Log;
    GLiveObjects = 0;
    // The positions fix the numbers in the expected logs. The source's corner is at 10 + 10, 10 +
    // 10 = 20,20 on the screen and the target's at 310,20, so a point in the target reads 290
    // higher in x for the source.
    Left = MakeForm(10, 10);
    Right = MakeForm(300, 10);
    Source = TDragBox::Create(Left);
    Source->SetName("Source");
    Source->SetBounds(10, 10, 100, 100);
    Source->SetParent(Left);
    Target = TDragBox::Create(Right);
    Target->SetName("Target");
    Target->SetBounds(10, 10, 180, 120);
    Target->SetParent(Right);
    Spot = TSpot::Create(Right);
    Spot->SetName("Spot");
    Spot->SetBounds(120, 60, 40, 40);
    // The parent is the target and not the form, so 120,60 counts from the target's corner.
    Spot->SetParent(Target);
    for (TForm* f : {Left, Right}) f->Show();
    // Both windows must be on the screen before the tests turn client points into screen points.
    ASSERT_TRUE(PumpUntil([this] {
      return Left->Widget()->windowHandle()->isExposed() && Right->Widget()->windowHandle()->isExposed();
    }));
    Application->DrainMessages();
    Source->StartOnPress = true;
  }
  void TearDown() override {
    // A test that stopped half way may leave a drag running; it must end while its controls still
    // exist. The log pointer is cleared last, because freeing the forms can still write entries.
    CancelDrag();
    FreeAndNil(Left);
    FreeAndNil(Right);
    Application->DrainMessages();
    GLog = nullptr;
  }
  static TForm* MakeForm(int X, int Y) {
    TForm* f = TForm::Create(nullptr);
    // Without a border the client area begins at the form's position, which the fixed coordinates
    // count on.
    f->SetBorderStyle(bsNone);
    f->SetBounds(X, Y, 250, 200);
    return f;
  }
  // A mouse event at a point of AAt's client area, to the widget of AReceiver.
  void Mouse(TWinControl* AReceiver, QEvent::Type AType, TControl* AAt, int X, int Y,
             Qt::MouseButtons AButtons = Qt::LeftButton) {
    // The point is given in AAt but delivered to AReceiver, so it goes through the screen: 30,40
    // in Target is 340,60 there and 320,40 in Source.
    const TPoint g = AAt->ClientToScreen({X, Y});
    QWidget* w = AReceiver->Widget();
    const QPointF global(g.X, g.Y);
    // In Qt a move names no changed button, while the buttons held down travel separately in
    // AButtons; that is why Release passes NoButton there.
    const Qt::MouseButton button = AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(AType, w->mapFromGlobal(global), global, button, AButtons, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
  }
  void Press(int X, int Y) { Mouse(Source, QEvent::MouseButtonPress, Source, X, Y); }
  // The source's widget receives the event wherever the pointer is, so finding the control under
  // it is left to the drag code.
  void Move(TControl* AAt, int X, int Y) { Mouse(Source, QEvent::MouseMove, AAt, X, Y); }
  void Release(TControl* AAt, int X, int Y) { Mouse(Source, QEvent::MouseButtonRelease, AAt, X, Y, Qt::NoButton); }

  std::vector<std::string> Log;
  TForm* Left = nullptr;
  TForm* Right = nullptr;
  TDragBox* Source = nullptr;
  TDragBox* Target = nullptr;
  TSpot* Spot = nullptr;
};

TEST_F(DragTest, DragOverFollowsThePointerAcrossFormsAndItsAcceptDecidesTheDrop) {
  struct Case {
    const char* Name;
    TSupply Supply;
    bool Accept;
    std::string Src;
    // Differs by row: an accepted drag ends in a drop, a refused one in a leave and a nil target.
    std::vector<std::string> Tail; // after the moves
  } cases[] = {
      {"control drag, accepted", supplyNone, true, "Source", {"drop Target 50,60 src=Source", "end Source Target 50,60"}},
      {"control drag, refused", supplyNone, false, "Source", {"leave Target 50,60 src=Source", "end Source nil 0,0"}},
      {"supplied object, accepted", supplyCounted, true, "TCountedDragObject",
       {"drop Target 50,60 src=TCountedDragObject", "end Source Target 50,60"}},
      {"plain object, refused", supplyPlain, false, "TPlainDragObject",
       {"leave Target 50,60 src=TPlainDragObject", "finished nil 0,0"}},
      {"plain object, accepted", supplyPlain, true, "TPlainDragObject",
       {"drop Target 50,60 src=TPlainDragObject", "finished Target 50,60 accepted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Log.clear();
    Source->Supply = c.Supply;
    Target->Accept = c.Accept;
    Press(20, 20);
    ASSERT_TRUE(Source->Dragging());
    Move(Target, 30, 40);
    Move(Target, 35, 45);
    Move(Spot, 5, 6);
    Move(Target, 50, 60);
    Release(Target, 50, 60);
    EXPECT_FALSE(Source->Dragging());
    const std::string src = " src=" + c.Src;
    // A leave gives the new pointer position in the old control's coordinates, even outside it.
    // Spot lies at 120,60 in Target, so 5,6 in Spot is 125,66 in Target, and 50,60 in Target is
    // -70,0 in Spot.
    std::vector<std::string> expected{"start Source",
                                      "enter Source 20,20" + src,
                                      "leave Source 320,40" + src, // the pointer's point in the control it leaves
                                      "enter Target 30,40" + src,
                                      "move Target 35,45" + src,
                                      "leave Target 125,66" + src,
                                      "enter Spot 5,6" + src,
                                      "leave Spot -70,0" + src,
                                      "enter Target 50,60" + src};
    expected.insert(expected.end(), c.Tail.begin(), c.Tail.end());
    EXPECT_EQ(Log, expected);
    // The plain object outlives the drag, so one is still counted until the test frees it; a
    // counted object must be gone already.
    if (c.Supply == supplyPlain) {
      EXPECT_EQ(GLiveObjects, 1) << "the caller frees a plain drag object";
      Source->Made->Free();
    }
    EXPECT_EQ(GLiveObjects, 0);
    EXPECT_FALSE(DragObjectInProgress());
  }
  // Input reaches the controls again.
  Log.clear();
  // With the drag start off, a lone click in the log shows that the finished drag no longer holds
  // the mouse.
  Source->StartOnPress = false;
  Press(5, 5);
  Release(Source, 5, 5);
  EXPECT_EQ(Log, std::vector<std::string>{"click Source"});
}

TEST_F(DragTest, AThresholdDragStartsOnlyFurtherOutAndAClickBeforeItStillClicks) {
  // The source now calls BeginDrag(false, 5): the drag is pending from the press on and active
  // only beyond 5 pixels.
  Source->Immediate = false;
  Source->Threshold = 5;
  Press(20, 20);
  // Dragging is already true while the drag is pending, before the pointer has moved.
  EXPECT_TRUE(Source->Dragging());
  Move(Source, 25, 15); // 5 on both axes: not beyond
  Release(Source, 25, 15);
  // The pending drag logs a start and an end but no enter, and the move and the click go to the
  // control as usual.
  EXPECT_EQ(Log, (std::vector<std::string>{"start Source", "mousemove Source 25,15", "end Source nil 0,0",
                                           "click Source"}));
  EXPECT_FALSE(Source->Dragging());

  Log.clear();
  Press(20, 20);
  // 6 pixels down and none across: one axis beyond 5 is enough. The first enter is at this point
  // and not at the press, and the move no longer arrives as a mousemove.
  Move(Source, 20, 26);
  Move(Source, 22, 28);
  Release(Source, 22, 28);
  EXPECT_EQ(Log, (std::vector<std::string>{"start Source", "enter Source 20,26 src=Source",
                                           "move Source 22,28 src=Source", "drop Source 22,28 src=Source",
                                           "end Source Source 22,28"}));

  // Automatic drag mode: the press waits for the platform's threshold.
  Log.clear();
  // Turned off so that the start can come only from the automatic drag mode and not from
  // MouseDown.
  Source->StartOnPress = false;
  Source->SetDragMode(dmAutomatic);
  Press(20, 20);
  ASSERT_TRUE(Source->Dragging());
  // One pixel beyond the threshold. The expected 26,20 holds for a threshold of 5: 20 + 5 + 1. The
  // namespace is spelled out because the fixture's own Mouse method hides the global.
  Move(Source, 20 + Korvane::Mouse->DragThreshold() + 1, 20);
  Release(Source, 40, 20);
  // The release at 40 is away from the last move at 26, so a move to the new point comes before
  // the drop; in the part above both were at 22,28 and no such entry appears.
  EXPECT_EQ(Log, (std::vector<std::string>{"start Source", "enter Source 26,20 src=Source",
                                           "move Source 40,20 src=Source", "drop Source 40,20 src=Source",
                                           "end Source Source 40,20"}));
}

TEST_F(DragTest, EscCancelDragALostCaptureAndAHiddenOrFreedSourceCancelWithoutADrop) {
  // One list for every way of cancelling: the target gets a leave and no drop, and the source's
  // end has no target and 0,0.
  const std::vector<std::string> cancelled{"leave Source 320,40 src=Source", "enter Target 30,40 src=Source",
                                           "leave Target 30,40 src=Source", "end Source nil 0,0"};
  struct Case {
    const char* Name;
    std::function<void()> Cancel;
  } cases[] = {
      {"Esc",
       [&] {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(Source->Widget(), &esc);
       }},
      {"CancelDrag", [] { CancelDrag(); }},
      {"EndDrag(false)", [&] { Source->EndDrag(false); }},
      {"capture taken", [&] { SetCaptureControl(Target); }},
      {"capture lost with the window", [&] { SetCaptureControl(nullptr); }},
      {"source hidden", [&] { Source->Hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Log.clear();
    Source->Show();
    Press(20, 20);
    // Drops the start and enter entries of the press, so that the list begins with the leave from
    // Source.
    Log.clear();
    Move(Target, 30, 40);
    c.Cancel();
    EXPECT_FALSE(Source->Dragging());
    Release(Target, 30, 40);
    // The release after the cancel drops nothing and clicks nothing.
    EXPECT_EQ(Log, cancelled);
    // The row that gave the capture to Target could still hold it, and the next press must begin
    // without one.
    SetCaptureControl(nullptr);
  }

  // EndDrag(true) drops where the pointer is.
  Source->Show();
  Log.clear();
  Press(20, 20);
  Move(Target, 30, 40);
  // Ends the drag without a mouse release; the drop lands at the point of the last move.
  Source->EndDrag(true);
  EXPECT_EQ(Log, (std::vector<std::string>{"start Source", "enter Source 20,20 src=Source",
                                           "leave Source 320,40 src=Source", "enter Target 30,40 src=Source",
                                           "drop Target 30,40 src=Source", "end Source Target 30,40"}));

  // The target freed under the pointer, then the source freed mid-drag.
  Log.clear();
  Press(20, 20);
  Move(Spot, 5, 5);
  // The drag was over Spot, so the layer has to forget it; the release must find Target instead of
  // a freed control.
  FreeAndNil(Spot);
  Release(Target, 160, 100);
  EXPECT_FALSE(Source->Dragging());
  EXPECT_EQ(Log.back(), "end Source Target 160,100");
  Log.clear();
  // A supplied object this time, so that the count shows whether it is freed when its source
  // disappears.
  Source->Supply = supplyCounted;
  Press(20, 20);
  Move(Target, 30, 40);
  // The end entry is still expected under the source's name, so the drag must be cancelled while
  // the control can still answer.
  FreeAndNil(Source);
  EXPECT_FALSE(DragObjectInProgress());
  EXPECT_EQ(GLiveObjects, 0);
  EXPECT_EQ(Log.back(), "end Source nil 0,0");
  Log.clear();
  // Press and Release go through Source, which is null by now, so the events are sent to Target
  // directly.
  Mouse(Target, QEvent::MouseButtonPress, Target, 5, 5);
  Mouse(Target, QEvent::MouseButtonRelease, Target, 5, 5, Qt::NoButton);
  EXPECT_EQ(Log, std::vector<std::string>{"click Target"});
}

TEST_F(DragTest, TheDragImageFollowsThePointerWithItsHotSpotOnIt) {
  TImageList* images = TImageList::Create();
  TBitmap* b = TBitmap::Create();
  b->SetPixelFormat(pf24bit);
  // The pixels are left unpainted, as the test looks only at the window's place and size.
  b->SetSize(16, 16);
  images->Add(b, nullptr);
  ASSERT_TRUE(images->SetDragImage(0, 3, 4));
  Source->Images = images;
  Press(20, 20);
  QWidget* w = VCLDetail::DragImageWindow();
  ASSERT_TRUE(w);
  const TPoint start = Source->ClientToScreen({20, 20});
  // The window stands at the pointer minus the hot spot: 20,20 in Source is 40,40 on the screen,
  // which puts it at 37,36. It is there from the press on, because this drag is immediate.
  EXPECT_EQ(w->pos(), QPoint(start.X - 3, start.Y - 4));
  EXPECT_EQ(w->size(), QSize(16, 16));
  Move(Target, 30, 40);
  const TPoint g = Target->ClientToScreen({30, 40});
  EXPECT_EQ(w->pos(), QPoint(g.X - 3, g.Y - 4));
  Release(Target, 30, 40);
  EXPECT_FALSE(VCLDetail::DragImageWindow());

  // A list without a chosen drag image shows nothing.
  TImageList* none = TImageList::Create();
  // The list has a picture but SetDragImage is not called on it, so the drag must run without an
  // image window.
  none->Add(b, nullptr);
  Source->Images = none;
  Press(20, 20);
  EXPECT_FALSE(VCLDetail::DragImageWindow());
  Release(Source, 20, 20);
  // The source lives on until TearDown, so it must not keep a pointer to a list that is freed
  // next.
  Source->Images = nullptr;
  none->Free();
  b->Free();
  images->Free();
}

} // namespace
} // namespace Korvane
