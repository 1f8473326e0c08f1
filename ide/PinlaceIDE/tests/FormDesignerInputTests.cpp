// The form designer under xdotool's pointer and keys in a virtual X server,
// beside a real toolbox over the basic controls package: creating a picked
// control by click and by drag, rubber bands, Shift-clicks, moves and the
// eight handles, what reaches the designer (selection, Modified), frames,
// hooks and double clicks, and gestures that lose the mouse to another
// window before their release. Positions come from the live form.
#include <QApplication>
#include <QWidget>
#include <QWindow>

#include "ComponentToolbarItems.h"
#include "ComponentToolbarUnit.h"
#include "KVGlowWindow.h"
#include "PLPackages.h"
#include "RZEFormDesignerFormUnit.h"
#include "RZEFormDesignerHostFormUnit.h"
#include "System.SysUtils.h"
#include "RZEditorDesigner.h"
#include "RealInputTestMain.h"
#include "ShellInputSupport.h"
#include "ShellTestSupport.h"
#include "Vcl.Graphics.h"

namespace Korvane {
namespace {

// Counts what the designer reports as modifications.
class TModifiedCounter : public TInterfacedObject, public ISelectionChange {
  KV_CLASS_INLINE(TModifiedCounter, TInterfacedObject, ISelectionChange)
public:
  explicit TModifiedCounter(int* ACount) : FCount(ACount) {}
  void SelectionChanged() override {}
  void BeginModify() override {}
  void EndModify() override {}
  void ItemModified() override { ++*FCount; }
  void ItemAdded(TPersistent*) override {}
  void ItemDeleted(TPersistent*) override {}
  void RefreshView() override {}
  void ResetObjectInspector() override {}
  void BindingAdded(TObject*) override {}
  void BindingRemoved(TObject*) override {}
  void DesignerClosing() override {}

private:
  int* FCount;
};

// Counts the releases the form handled.
class TReleaseCounter : public TObject {
  KV_CLASS_INLINE(TReleaseCounter, TObject)
public:
  void MouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++Count; }
  int Count = 0;
};

struct FormDesignerInput : ::testing::Test {
  TSettingsHome Home;
  Ref<IPLPackages> Packages;
  Ref<TEditorDesigner> EditorDesigner;
  Ref<IDesigner> Designer;
  Ref<TModifiedCounter> Listener;
  TForm* Window = nullptr;
  TComponentToolbarForm* Toolbox = nullptr;
  TFormDesignerForm* Form = nullptr;
  TComponentItem* LabelTile = nullptr;
  int Modified = 0;
  TReleaseCounter* Releases = TReleaseCounter::Create();

  void SetUp() override {
    Packages = Ref<IPLPackages>(TPLPackages::Create([](const String& AText) { ADD_FAILURE() << AText; }, true));
    PLLoadIDEPackages(Packages.Get(), nullptr, {"FormixaBasicPkg.bpl"}, std::nullopt);
    EditorDesigner = Ref<TEditorDesigner>(TEditorDesigner::Create());
    Designer = Ref<IDesigner>(static_cast<IDesigner*>(EditorDesigner.Get()));
    Listener = Ref<TModifiedCounter>(TModifiedCounter::Create(&Modified));
    Designer->AddSelectionChangeNotify(Ref<ISelectionChange>(Listener.Get()));
    Window = TForm::Create(nullptr);
    Window->SetBounds(0, 0, 900, 600);
    Toolbox = TComponentToolbarForm::Create(Window, nullptr, nullptr, Designer, true, [] {});
    Toolbox->SetParent(Window);
    Toolbox->SetAlign(alRight);
    Toolbox->SetWidth(260);
    Form = TFormDesignerForm::Create(Window, Designer, EditorDesigner.Get(), nullptr, nullptr, Toolbox, nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetParent(Window);
    Form->SetLeft(20);
    Form->SetTop(20);
    Window->Show();
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->ClientToScreen({0, 0}).Y > 0 && Form->SelectOverlayWindow(); }))
        << "the form is not shown";
    // The form takes the pointer before any gesture starts.
    int moves = 0;
    Form->OnUpdateMouse = TProc<>([&moves] { ++moves; });
    for (int x = 0; x < 3 && moves == 0; ++x) {
      Xdotool(MoveTo(Screen_({400 + x, 300})));
      PumpUntil([&] { return moves > 0; }, 2);
    }
    Form->OnUpdateMouse = nullptr;
    ASSERT_GT(moves, 0) << "the form sees no pointer";
    Form->OnMouseUp = TMouseEvent(Releases, &TReleaseCounter::MouseUp);
    TComponentToolbarHost* host = Toolbox->Host();
    for (const Ref<IBasicComponentItem>& item : host->Items().GetFilteredItems())
      if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get()); c && c->GetCaption() == "Formixa") {
        c->Expand();
        for (const Ref<IBasicComponentItem>& t : c->GetItems().GetFilteredItems())
          if (t->GetName() == "Label") LabelTile = dynamic_cast<TComponentItem*>(t.Get());
      }
    std::string seen;
    for (const Ref<IBasicComponentItem>& item : host->Items().GetAllItems()) {
      seen += item->GetName() + "(";
      if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get())) {
        seen += c->GetCaption() + ":";
        for (const Ref<IBasicComponentItem>& t : c->GetItems().GetAllItems()) seen += t->GetName() + ",";
      }
      seen += ");";
    }
    seen += " categories " + std::to_string(GetRegisteredComponentCategories().size());
    ASSERT_NE(LabelTile, nullptr) << seen << " packages " << Packages->GetCount();
  }
  void TearDown() override {
    Screen->SetCursor(crDefault);
    if (Designer && Listener) Designer->RemoveSelectionChangeNotify(Ref<ISelectionChange>(Listener.Get()));
    if (Window) Window->Free();
    Application->DrainMessages();
    Releases->Free();
    EditorDesigner->SetRootComponent(nullptr);
    Designer = nullptr;
    EditorDesigner = nullptr;
    Packages = nullptr;
  }
  TPoint Screen_(TPoint AClient) { return Form->ClientToScreen(AClient); }
  void Pick() {
    LabelTile->SelectSelf();
    ASSERT_TRUE(Toolbox->IsComponentSelected());
  }
  // A press is never the second of a double click: the platform's interval
  // has passed since the last one.
  QElapsedTimer LastPress;
  void PressApart() {
    if (LastPress.isValid()) {
      ASSERT_TRUE(PumpUntil([&] { return LastPress.elapsed() > Mouse->DoubleClickTime() + 50; }));
    }
    LastPress.start();
  }
  // A drag with the left button from A to B (form client points); AKeys held (e.g. "shift").
  void Drag(TPoint A, TPoint B, const std::string& AKeys = "") {
    PressApart();
    std::string cmd;
    if (!AKeys.empty()) cmd += "xdotool keydown " + AKeys + " && ";
    cmd += MoveTo(Screen_(A)) + " mousedown 1 && xdotool mousemove --sync " + std::to_string(Screen_(B).X) + " " +
           std::to_string(Screen_(B).Y) + " mouseup 1";
    if (!AKeys.empty()) cmd += " && xdotool keyup " + AKeys;
    const int before = Releases->Count;
    Xdotool(cmd);
    ASSERT_TRUE(PumpUntil([&] { return Releases->Count > before; })) << "the release did not reach the form";
    Application->DrainMessages();
  }
  void Click(TPoint A, const std::string& AKeys = "") {
    PressApart();
    std::string cmd;
    if (!AKeys.empty()) cmd += "xdotool keydown " + AKeys + " && ";
    cmd += MoveTo(Screen_(A)) + " click 1";
    if (!AKeys.empty()) cmd += " && xdotool keyup " + AKeys;
    const int before = Releases->Count;
    Xdotool(cmd);
    ASSERT_TRUE(PumpUntil([&] { return Releases->Count > before; })) << "the release did not reach the form";
    Application->DrainMessages();
  }
  // A control of the package put on the form as the graph puts one read from a file.
  TControl* Put(const TRect& R) {
    Ref<IClassTypeInfo> type;
    LabelTile->SelectSelf();
    EXPECT_TRUE(Toolbox->GetComponentClass(type));
    Toolbox->ClearSelection();
    auto* c = dynamic_cast<TControl*>(EditorDesigner->CreateComponent(type, false));
    c->SetParent(Form);
    c->SetBoundsRect(R);
    Form->AddComponentHook(c);
    Application->DrainMessages();
    return c;
  }
  // Two controls side by side, a then b selected by a click and a Shift-click.
  void PutTwoSelected(TControl*& A, TControl*& B) {
    A = Put({100, 100, 160, 140});
    B = Put({200, 100, 260, 140});
    Click({120, 120});
    Click({220, 120}, "shift");
    ASSERT_EQ(Selected(), (std::vector<TObject*>{A, B}));
  }

  std::vector<TObject*> Selected() { return Designer->GetSelection(); }
};

TEST_F(FormDesignerInput, APickedControlIsMadeByAClickAtItsDefaultSizeAndByADragFromTheSmallerCorner) {
  TComponentItem* tile = LabelTile;
  // A click (one pixel of movement): the default size, the top-left at the smaller point.
  Pick();
  Drag({201, 181}, {200, 180});
  ASSERT_EQ(Form->ComponentCount() > 0, true);
  auto controls = [&] {
    std::vector<TControl*> out;
    for (int32_t i = 0; i < Form->ControlCount(); ++i) out.push_back(Form->Controls(i));
    return out;
  };
  ASSERT_EQ(controls().size(), 1u);
  TControl* first = controls()[0];
  EXPECT_EQ(first->ClassName(), "TJQLabel");
  TControl* probe = dynamic_cast<TControl*>(GetClass("TJQLabel")->CreateInstance<TComponent*>(nullptr));
  EXPECT_EQ(first->BoundsRect(), (TRect{200, 180, 200 + probe->Width(), 180 + probe->Height()}));
  probe->Free();
  EXPECT_EQ(first->DesignInfo(), int32_t(200 | (180 << 16))) << "the release point";
  EXPECT_EQ(Selected(), std::vector<TObject*>{first});
  EXPECT_FALSE(Toolbox->IsComponentSelected()) << "the pick is cleared";
  ASSERT_EQ(Form->ComponentHooks().size(), 1u);

  // A drag up and to the left: the release point, the distance plus one.
  Pick();
  Drag({100, 80}, {40, 30});
  ASSERT_EQ(controls().size(), 2u) << first->Left() << "," << first->Top() << " " << Toolbox->IsComponentSelected();
  EXPECT_EQ(controls()[1]->BoundsRect(), (TRect{40, 30, 40 + 61, 30 + 51}));
  EXPECT_FALSE(Toolbox->IsComponentSelected());

  // With Ctrl the pick stays for the next one.
  Pick();
  Drag({300, 200}, {340, 220}, "ctrl");
  ASSERT_EQ(controls().size(), 3u);
  EXPECT_TRUE(Toolbox->IsComponentSelected());
  EXPECT_EQ(Toolbox->SelectedItem(), static_cast<IBasicComponentItem*>(tile));
  Toolbox->ClearSelection();
}

TEST_F(FormDesignerInput, APickedControlDraggedPastTheFormsEdgesIsTheBandStoppedThere) {
  // The band stops at the client area; the control made is that rectangle,
  // its design position the point where the band stopped.
  const int32_t w = Form->ClientWidth(), h = Form->ClientHeight();
  struct TCase {
    TPoint From, To;
    TRect After;
    TPoint Design;
  };
  const TCase cases[] = {
      {{w - 40, h - 40}, {w + 60, h + 50}, {w - 40, h - 40, w, h}, {w - 1, h - 1}}, // past the right and bottom
      {{40, 30}, {-12, -10}, {0, 0, 41, 31}, {0, 0}},                               // past the left and top
      {{w - 30, 50}, {w + 25, 90}, {w - 30, 50, w, 91}, {w - 1, 90}},               // past the right only
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.From.X << "," << k.From.Y << " to " << k.To.X << "," << k.To.Y);
    const int32_t before = Form->ControlCount();
    Pick();
    Drag(k.From, k.To);
    ASSERT_EQ(Form->ControlCount(), before + 1);
    TControl* c = Form->Controls(before);
    EXPECT_EQ(c->BoundsRect(), k.After);
    EXPECT_EQ(c->DesignInfo(), int32_t(k.Design.X | (k.Design.Y << 16)));
  }
}

TEST_F(FormDesignerInput, BandsSelectWhatTheyEncloseStrictlyAndShiftClicksToggle) {
  TControl* a = Put({50, 50, 100, 80});
  TControl* b = Put({150, 50, 200, 80});
  TControl* c = Put({300, 50, 350, 80});
  // Down-right and up-left alike: a and b, not c which the band only touches.
  for (const auto& [from, to] : {std::pair<TPoint, TPoint>{{40, 40}, {300, 90}}, {{300, 90}, {40, 40}}}) {
    Drag(from, to);
    EXPECT_EQ(Selected(), (std::vector<TObject*>{a, b}));
    ASSERT_EQ(Form->ControlFrames().size(), 2u);
    EXPECT_NE(dynamic_cast<TFormDesignerControlMultiFrame*>(Form->ControlFrames()[0].Get()), nullptr);
  }
  // A band round nothing: the form, without a frame.
  Drag({40, 150}, {200, 250});
  EXPECT_EQ(Selected(), std::vector<TObject*>{Form});
  EXPECT_TRUE(Form->ControlFrames().empty());
  // Shift-clicks add and remove.
  Click({60, 60});
  EXPECT_EQ(Selected(), std::vector<TObject*>{a});
  ASSERT_EQ(Form->ControlFrames().size(), 1u);
  EXPECT_NE(dynamic_cast<TFormDesignerControlSingleFrame*>(Form->ControlFrames()[0].Get()), nullptr);
  Click({310, 60}, "shift");
  EXPECT_EQ(Selected(), (std::vector<TObject*>{a, c}));
  Click({60, 60}, "shift");
  EXPECT_EQ(Selected(), std::vector<TObject*>{c});
  EXPECT_EQ(Modified, 0) << "selecting modifies nothing";
}

TEST_F(FormDesignerInput, AShiftPressThatDeselectsAControlMovesNothing) {
  TControl *a = nullptr, *b = nullptr;
  ASSERT_NO_FATAL_FAILURE(PutTwoSelected(a, b));
  const int before = Modified;
  // Shift held on b and dragged by (30, 20): b leaves the selection, a (never pressed) stays put.
  Drag({220, 120}, {250, 140}, "shift");
  EXPECT_EQ(Selected(), std::vector<TObject*>{a});
  EXPECT_EQ(a->BoundsRect(), (TRect{100, 100, 160, 140}));
  EXPECT_EQ(b->BoundsRect(), (TRect{200, 100, 260, 140}));
  EXPECT_EQ(Modified, before);
  EXPECT_FALSE(Form->InComponentMove());
}

TEST_F(FormDesignerInput, HandlesResizeToThePointerNeverBelowOnePixelAndOnlyAChangeIsAModification) {
  TControl* a = Put({100, 100, 160, 140}); // L 100, T 100, W 60, H 40
  Click({120, 120});
  ASSERT_EQ(Selected(), std::vector<TObject*>{a});
  EXPECT_EQ(Modified, 0) << "a plain click modifies nothing";
  EXPECT_EQ(a->BoundsRect(), (TRect{100, 100, 160, 140}));
  struct TCase {
    TPoint Grab, To;
    TRect After;
  };
  // Each from L 100, T 100, W 60, H 40; a grab inside each handle's 7 x 7 box.
  const TCase cases[] = {
      {{161, 119}, {200, 119}, {100, 100, 200, 140}}, // right
      {{131, 141}, {131, 180}, {100, 100, 160, 180}}, // bottom
      {{161, 141}, {180, 160}, {100, 100, 180, 160}}, // bottom-right (outside the control)
      {{101, 121}, {80, 121}, {80, 100, 160, 140}},   // left
      {{131, 101}, {131, 90}, {100, 90, 160, 140}},   // top
      {{101, 101}, {90, 95}, {90, 95, 160, 140}},     // top-left
      {{161, 101}, {170, 90}, {100, 90, 170, 140}},   // top-right
      {{101, 141}, {90, 150}, {90, 100, 160, 150}},   // bottom-left
      {{101, 121}, {250, 121}, {159, 100, 160, 140}}, // left past the right edge: width 1 there
      {{131, 141}, {131, 20}, {100, 100, 160, 101}},  // bottom above the top: height 1
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.Grab.X << "," << k.Grab.Y << " to " << k.To.X << "," << k.To.Y);
    // The frame follows without a new glow window (a window just mapped may
    // not let the press through yet).
    a->SetBounds(100, 100, 60, 40);
    for (const Ref<IFormDesignerControlFrame>& f : Form->ControlFrames()) f->UpdateGlow();
    const int before = Modified;
    Drag(k.Grab, k.To);
    EXPECT_EQ(a->BoundsRect(), k.After);
    EXPECT_EQ(Modified, before + 1) << "a resize is a modification";
    EXPECT_EQ(Selected(), std::vector<TObject*>{a});
  }
}

TEST_F(FormDesignerInput, ARubberBandHoldsThePointerAndEndsWhenTheCaptureIsLost) {
  Put({50, 50, 100, 80});
  Click({300, 300});
  ASSERT_EQ(Selected(), std::vector<TObject*>{Form});
  PressApart();
  Xdotool(MoveTo(Screen_({200, 200})) + " mousedown 1");
  Xdotool(MoveTo(Screen_({20, 20})));
  ASSERT_TRUE(PumpUntil([&] { return Form->MouseCapture(); })) << "the band does not hold the pointer";
  // The capture taken away (another window takes the mouse): the band ends unselected.
  SetCaptureControl(nullptr);
  Application->DrainMessages();
  Xdotool("xdotool mouseup 1");
  Application->DrainMessages();
  EXPECT_FALSE(Form->MouseCapture());
  // The band round the control would have selected it.
  EXPECT_EQ(Selected(), std::vector<TObject*>{Form}) << "a band ended by a capture loss selects nothing";
}

// A move, a control's resize or the form's own that loses the mouse before
// the release (another window takes the focus with the button held) ends as
// if never made: the places and sizes it started from, no modification, the
// frames back on their controls. Afterwards the pointer moved over the form
// with no button sizes nothing, and the next move starts from its own press.
TEST_F(FormDesignerInput, AMoveOrResizeThatLosesTheMouseEndsAndTheNextGestureIsItsOwn) {
  TControl* a = Put({100, 100, 160, 140});
  Click({120, 120});
  ASSERT_EQ(Selected(), std::vector<TObject*>{a});
  TForm* other = TForm::Create(Window);
  other->SetBounds(905, 610, 110, 120); // beside the window
  other->Show();
  ASSERT_TRUE(PumpUntil([&] { return other->Widget()->windowHandle() && other->Widget()->windowHandle()->isExposed(); }));
  const std::string otherId = std::to_string(other->Widget()->winId());
  const std::string windowId = std::to_string(Window->Widget()->winId());
  const int32_t w = Form->ClientWidth(), h = Form->ClientHeight();
  struct TCase {
    const char* Name;
    TPoint Grab, To;
    std::function<bool()> UnderWay;
  };
  const TCase cases[] = {
      {"move", {120, 120}, {170, 150}, [&] { return Form->InComponentMove() && Form->LastMoveOffset() == TPoint{50, 30}; }},
      {"resize by the right handle", {161, 119}, {220, 119}, [&] { return a->Width() == 120; }},
      {"the form's right edge", {w - 2, 200}, {w + 40, 200}, [&] { return Form->ClientWidth() == w + 41; }},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    Xdotool("xdotool windowfocus --sync " + windowId);
    ASSERT_TRUE(PumpUntil([&] { return Window->Active(); }));
    a->SetBounds(100, 100, 60, 40);
    for (const Ref<IFormDesignerControlFrame>& f : Form->ControlFrames()) f->UpdateGlow();
    Application->DrainMessages();
    const int before = Modified;
    PressApart();
    Xdotool(MoveTo(Screen_(k.Grab)) + " mousedown 1");
    Xdotool(MoveTo(Screen_(k.To)));
    ASSERT_TRUE(PumpUntil(k.UnderWay)) << "the gesture is not under way";
    // Another window takes the focus with the button held; the release is there.
    Xdotool("xdotool windowfocus --sync " + otherId);
    ASSERT_TRUE(PumpUntil([&] { return !Form->MouseCapture(); })) << "the form keeps the mouse";
    Xdotool(MoveTo(other->ClientToScreen({50, 50})) + " mouseup 1");
    Application->DrainMessages();
    EXPECT_FALSE(Form->InComponentMove());
    EXPECT_EQ(a->BoundsRect(), (TRect{100, 100, 160, 140}));
    EXPECT_EQ(Form->ClientWidth(), w);
    EXPECT_EQ(Form->ClientHeight(), h);
    EXPECT_EQ(Modified, before) << "a gesture ended unreleased modifies nothing";
    // The pointer back over the form without a button: nothing follows it.
    Xdotool(MoveTo(Screen_({300, 250})));
    Xdotool(MoveTo(Screen_({320, 260})));
    Application->DrainMessages();
    EXPECT_EQ(a->BoundsRect(), (TRect{100, 100, 160, 140})) << "the control follows a button not held";
    EXPECT_EQ(Form->ClientWidth(), w);
    ASSERT_EQ(Form->ControlFrames().size(), 1u);
    auto* glow = dynamic_cast<TKVGlowWindow*>(
        dynamic_cast<TFormDesignerControlFrame*>(Form->ControlFrames()[0].Get())->GlowWindow());
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->ScreenRect().Left, Screen_({100 - 3, 0}).X) << "the frame is off its control";
  }
  // The next move is the drag it is: by its own distance from its own press.
  Xdotool("xdotool windowfocus --sync " + windowId);
  ASSERT_TRUE(PumpUntil([&] { return Window->Active(); }));
  const int before = Modified;
  Drag({130, 110}, {140, 115});
  EXPECT_EQ(a->BoundsRect(), (TRect{110, 105, 170, 145}));
  EXPECT_EQ(Modified, before + 1);
}

TEST_F(FormDesignerInput, OnlyTheRightAndBottomEdgesSizeTheForm) {
  const int32_t w = Form->ClientWidth(), h = Form->ClientHeight();
  int before = Modified;
  Drag({w - 2, 200}, {w + 40, 200});
  EXPECT_EQ(Form->ClientWidth(), w + 41);
  EXPECT_EQ(Form->ClientHeight(), h);
  EXPECT_EQ(Modified, before + 1);
  Drag({w + 41 - 2, h - 2}, {w + 20, h + 30});
  EXPECT_EQ(Form->ClientWidth(), w + 21);
  EXPECT_EQ(Form->ClientHeight(), h + 31);
  Drag({300, h + 31 - 1}, {300, h - 10});
  EXPECT_EQ(Form->ClientHeight(), h - 9);
  // The left and top edges are no border: a band there, the form selected, nothing sized.
  before = Modified;
  Drag({1, 200}, {-15, 180});
  Drag({200, 1}, {220, -15});
  EXPECT_EQ(Form->ClientWidth(), w + 21);
  EXPECT_EQ(Form->ClientHeight(), h - 9);
  EXPECT_EQ(Form->Left(), 20);
  EXPECT_EQ(Form->Top(), 20);
  EXPECT_EQ(Selected(), std::vector<TObject*>{Form});
  EXPECT_EQ(Modified, before);
  // The pointer line of the rulers is off on a sizing edge.
  Xdotool(MoveTo(Screen_({w + 21 - 1, 100})));
  EXPECT_FALSE(Form->GetShowMousePos());
  Xdotool(MoveTo(Screen_({100, 100})));
  EXPECT_TRUE(Form->GetShowMousePos());
}

TEST_F(FormDesignerInput, FramesFollowAMoveTheMoveIsOneModificationAndDoubleClicksDoNothing) {
  TControl *a = nullptr, *b = nullptr;
  ASSERT_NO_FATAL_FAILURE(PutTwoSelected(a, b));
  const int before = Modified;
  // Pressed on a, moved by (30, 20): while dragging, the frames follow and the controls stay.
  PressApart();
  Xdotool(MoveTo(Screen_({120, 120})) + " mousedown 1");
  Xdotool(MoveTo(Screen_({150, 140})));
  ASSERT_TRUE(PumpUntil([&] { return Form->InComponentMove() && Form->LastMoveOffset() == TPoint{30, 20}; }))
      << "no move seen";
  EXPECT_EQ(a->BoundsRect(), (TRect{100, 100, 160, 140}));
  auto* frame = dynamic_cast<TFormDesignerControlFrame*>(Form->ControlFrames()[0].Get());
  ASSERT_NE(frame, nullptr);
  auto* glow = dynamic_cast<TKVGlowWindow*>(frame->GlowWindow());
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->ScreenRect().Left, Screen_({100 + 30 - 3, 0}).X);
  EXPECT_EQ(glow->ScreenRect().Top, Screen_({0, 100 + 20 - 3}).Y);
  Xdotool("xdotool mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return !Form->InComponentMove(); }));
  EXPECT_EQ(a->BoundsRect(), (TRect{130, 120, 190, 160}));
  EXPECT_EQ(b->BoundsRect(), (TRect{230, 120, 290, 160}));
  EXPECT_EQ(Modified, before + 1);
  // The frame's picture: the blue fill and the dotted red outline; a single frame has red discs.
  Click({400, 300});
  EXPECT_EQ(Selected(), std::vector<TObject*>{Form});
  Click({150, 140});
  ASSERT_EQ(Form->ControlFrames().size(), 1u);
  frame = dynamic_cast<TFormDesignerControlFrame*>(Form->ControlFrames()[0].Get());
  TBitmap* pic = frame->GlowBitmap();
  ASSERT_EQ(pic->Width(), 67);
  ASSERT_EQ(pic->Height(), 47);
  const TAlphaColor fill = pic->AsCXImage()->GetPixel(30, 20);
  EXPECT_EQ(fill >> 24, 0x64u);
  EXPECT_EQ(fill & 0xFFu, 0xFFu);
  EXPECT_EQ(pic->AsCXImage()->GetPixel(3, 3), 0xFFFF0000u) << "the disc on the top-left corner";
  EXPECT_EQ(pic->AsCXImage()->GetPixel(33, 3) >> 16, 0xFFFFu) << "the disc on the top edge";
  // A double click on a control: its first press selects it, the second
  // press is swallowed; nothing moves, nothing is modified, no focus.
  const int clicks = Modified;
  PressApart();
  Xdotool(MoveTo(Screen_({240, 130})) + " click --repeat 2 --delay 80 1");
  Application->DrainMessages();
  EXPECT_EQ(Selected(), std::vector<TObject*>{b});
  EXPECT_EQ(b->BoundsRect(), (TRect{230, 120, 290, 160}));
  EXPECT_EQ(Modified, clicks);
  EXPECT_EQ(Form->ActiveControl(), nullptr);
  // A control that goes drops its hook and frame.
  ASSERT_EQ(Form->ComponentHooks().size(), 2u);
  b->Free();
  Application->DrainMessages();
  EXPECT_EQ(Form->ComponentHooks().size(), 1u);
  EXPECT_TRUE(Form->ControlFrames().empty());
}

// A control far larger than the form, or partly or wholly off it (its bounds
// read so from a diagram file): its frame's window and picture cover only the
// part of the frame on the form, drawn from the frame's own corner. Each
// frame's picture was the whole control plus 7: one of 30,000 x 30,000
// pixels froze the designer for minutes on selecting it.
TEST_F(FormDesignerInput, AFrameCoversOnlyThePartOfItsControlOnTheForm) {
  TControl* a = Put({100, 100, 160, 140});
  const int32_t fw = Form->ClientWidth(), fh = Form->ClientHeight();
  struct TCase {
    TRect Bounds;
    TPoint ClickAt; // a point of the control on the form ({-1, -1}: none, selected as from the diagram)
    TRect Shown;    // the frame's window in the form's client coordinates (empty: none)
    TPoint Disc;    // a point of the picture on a handle's disc
  };
  const TCase cases[] = {
      {{100, 100, 4100, 3100}, {300, 300}, {97, 97, fw, fh}, {3, 3}},     // past the right and bottom: top-left disc
      {{-500, -400, 200, 200}, {100, 100}, {0, 0, 204, 204}, {199, 199}}, // past the left and top: bottom-right disc
      {{-5000, -5000, -4900, -4900}, {-1, -1}, {}, {}},                   // wholly off the form: nothing shown
      {{0, 0, 1000000, 1000000}, {300, 300}, {0, 0, fw, fh}, {1, 1}},     // a million pixels square
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.Bounds.Left << "," << k.Bounds.Top << " to " << k.Bounds.Right << ","
                                    << k.Bounds.Bottom);
    Designer->SetSelection({Form});
    // As reading a file writes the bounds.
    for (const auto& [name, value] : {std::pair{"Left", k.Bounds.Left}, {"Top", k.Bounds.Top},
                                      {"Width", k.Bounds.Width()}, {"Height", k.Bounds.Height()}})
      FindPublishedProperty(a->ClassType(), name)->SetValue(a, TValue::From<int32_t>(value));
    Designer->Modified();
    ASSERT_EQ(a->BoundsRect(), k.Bounds);
    if (k.ClickAt.X >= 0) Click(k.ClickAt);
    else Designer->SetSelection({a});
    ASSERT_EQ(Selected(), std::vector<TObject*>{a});
    ASSERT_EQ(Form->ControlFrames().size(), 1u);
    auto* frame = dynamic_cast<TFormDesignerControlFrame*>(Form->ControlFrames()[0].Get());
    auto* glow = dynamic_cast<TKVGlowWindow*>(frame->GlowWindow());
    ASSERT_NE(glow, nullptr);
    if (k.Shown == TRect{}) {
      EXPECT_EQ(glow->ScreenRect().Width() * glow->ScreenRect().Height(), 0);
      EXPECT_FALSE(glow->Layer()->Visible());
      continue;
    }
    ASSERT_EQ(frame->GlowBitmap()->Width(), k.Shown.Width());
    ASSERT_EQ(frame->GlowBitmap()->Height(), k.Shown.Height());
    const TPoint at = Screen_({k.Shown.Left, k.Shown.Top});
    EXPECT_EQ(glow->ScreenRect(), (TRect{at.X, at.Y, at.X + k.Shown.Width(), at.Y + k.Shown.Height()}));
    EXPECT_TRUE(glow->Layer()->Visible());
    const CXImage pic = frame->GlowBitmap()->AsCXImage();
    EXPECT_EQ(pic->GetPixel(k.Disc.X, k.Disc.Y), 0xFFFF0000u) << "a handle's disc";
    const TAlphaColor fill = pic->GetPixel(k.Shown.Width() / 2 + 1, k.Shown.Height() / 2 + 7);
    EXPECT_EQ(fill >> 24, 0x64u) << std::hex << fill;
    EXPECT_EQ(fill & 0xFFu, 0xFFu) << std::hex << fill;
  }
}

// The form selected with a control (a band over nothing, then a
// Shift-click): the form's frame is around its client area, not at its
// position in its parent (here 20, 20, as whenever the Form page is
// scrolled), and it stays there while the control is dragged.
TEST_F(FormDesignerInput, TheFormsFrameIsAroundItsClientAreaAndStaysDuringAMove) {
  TControl* a = Put({100, 100, 160, 140});
  Click({400, 300});
  Click({120, 120}, "shift");
  ASSERT_EQ(Selected(), (std::vector<TObject*>{Form, a}));
  ASSERT_EQ(Form->ControlFrames().size(), 2u);
  ASSERT_EQ(Form->ControlFrames()[0]->GetControl(), Form);
  auto* frame = dynamic_cast<TFormDesignerControlFrame*>(Form->ControlFrames()[0].Get());
  auto* glow = dynamic_cast<TKVGlowWindow*>(frame->GlowWindow());
  const TPoint origin = Screen_({0, 0});
  const TRect whole{origin.X, origin.Y, origin.X + Form->ClientWidth(), origin.Y + Form->ClientHeight()};
  EXPECT_EQ(glow->ScreenRect(), whole);
  // The dotted outline on the form's first pixel.
  EXPECT_EQ(frame->GlowBitmap()->AsCXImage()->GetPixel(0, 0) >> 16, 0xFFFFu) << "the outline";
  PressApart();
  Xdotool(MoveTo(Screen_({120, 120})) + " mousedown 1");
  Xdotool(MoveTo(Screen_({150, 140})));
  ASSERT_TRUE(PumpUntil([&] { return Form->InComponentMove() && Form->LastMoveOffset() == TPoint{30, 20}; }));
  EXPECT_EQ(glow->ScreenRect(), whole) << "the form's frame follows the pointer";
  Xdotool("xdotool mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return !Form->InComponentMove(); }));
  EXPECT_EQ(a->BoundsRect(), (TRect{130, 120, 190, 160}));
  EXPECT_EQ(Form->BoundsRect().Left, 20);
  EXPECT_EQ(glow->ScreenRect(), whole);
}

// Handles and moves dragged past the form's edges: the bounds follow the
// pointer off the form (nothing is clamped to it) and the frame shows the
// part on the form, up to its edges.
TEST_F(FormDesignerInput, HandlesAndMovesDraggedPastTheFormsEdgesFollowThePointer) {
  TControl* a = Put({100, 100, 160, 140});
  Click({120, 120});
  ASSERT_EQ(Selected(), std::vector<TObject*>{a});
  const int32_t fw = Form->ClientWidth(), fh = Form->ClientHeight();
  struct TCase {
    TPoint Grab, To;
    TRect After, Frame; // the frame's window in the form's client coordinates
  };
  const TCase cases[] = {
      {{161, 141}, {fw + 60, fh + 40}, {100, 100, fw + 60, fh + 40}, {97, 97, fw, fh}}, // bottom-right handle
      {{101, 101}, {-10, -12}, {-10, -12, 160, 140}, {0, 0, 164, 144}},                 // top-left handle
      {{120, 120}, {fw + 100, 130}, {603, 110, 663, 150}, {}},                          // a move: off the form
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.Grab.X << "," << k.Grab.Y << " to " << k.To.X << "," << k.To.Y);
    a->SetBounds(100, 100, 60, 40);
    for (const Ref<IFormDesignerControlFrame>& f : Form->ControlFrames())
      f->UpdateGlow();
    Drag(k.Grab, k.To);
    EXPECT_EQ(a->BoundsRect(), k.After);
    ASSERT_EQ(Form->ControlFrames().size(), 1u);
    auto* frame = dynamic_cast<TFormDesignerControlFrame*>(Form->ControlFrames()[0].Get());
    const TRect r = dynamic_cast<TKVGlowWindow*>(frame->GlowWindow())->ScreenRect();
    const TPoint at = Form->ScreenToClient({r.Left, r.Top});
    if (k.Frame == TRect{})
      EXPECT_EQ(r.Width() * r.Height(), 0);
    else
      EXPECT_EQ((TRect{at.X, at.Y, at.X + r.Width(), at.Y + r.Height()}), k.Frame);
  }
}

// The host around the form: the pointer's position in the status bar, and
// the panel cleared by the timer once the pointer left without a mouse event
// reaching the host.
TEST(FormDesignerHostInput, TheStatusBarShowsThePointerAndIsClearedWhenItLeaves) {
  TSettingsHome home;
  Ref<TEditorDesigner> designer(TEditorDesigner::Create());
  TForm* window = TForm::Create(nullptr);
  window->SetBounds(0, 0, 700, 500);
  auto* host = TRZEFormDesignerHostForm::Create(window, Ref<IDesigner>(static_cast<IDesigner*>(designer.Get())),
                                                designer.Get(), nullptr, nullptr, nullptr, nullptr);
  host->SetParent(window);
  host->SetAlign(alClient);
  window->Show();
  host->Show();
  TWinControl* box = host->DesignScrollBox;
  ASSERT_TRUE(PumpUntil([&] { return box->ClientToScreen({0, 0}).Y > 0; }));
  auto panel = [&] { return host->StatusBar->Panels()->Items(0)->Text(); };
  // Over the form (its moves reach the host through the form) and over the box beside it.
  for (const TPoint p : {TPoint{50, 60}, TPoint{box->ClientWidth() - 30, box->ClientHeight() - 30}}) {
    Xdotool(MoveTo(box->ClientToScreen(p)));
    const String want = IntToStr(p.X) + ":" + IntToStr(p.Y);
    EXPECT_TRUE(PumpUntil([&] { return panel() == want; }, 5)) << panel() << " instead of " << want;
  }
  // Out of the program's windows: no event reaches the host, the timer clears the panels.
  Xdotool(MoveTo({1000, 740}));
  EXPECT_TRUE(PumpUntil([&] { return panel().empty() && host->StatusBar->Panels()->Items(1)->Text().empty(); }, 5))
      << panel();
  EXPECT_FALSE(host->MouseInTimer->Enabled());
  window->Free();
  Application->DrainMessages();
  designer->SetRootComponent(nullptr);
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
