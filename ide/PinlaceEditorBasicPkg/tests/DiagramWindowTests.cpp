// The diagram's windows on Qt's offscreen platform: the view with its
// scroll box, rulers and status bar, the canvas's sizing, menu, keys and
// drops, the overview pane and the resize overlay; goldens of the view over
// Demos/SignalChain.rzx (KV_UPDATE_GOLDENS=1 rewrites them) and the places
// that demo is saved with once a view has shifted its boxes.
#include <atomic>
#include <cstdio>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "CommandTestSupport.h"
#include "DiagramDrawSupport.h"
#include "Korvane.Pinlace.Clipboard.h"
#include "RZEDragComponent.h"
#include "RZEPathFinder.h"
#include "RZEResizeOverlayWindow.h"
#include "RZEditorNavigationForm.h"
#include "RZEditorPersistence.h"
#include "Vcl.LayeredWindows.h"
#include "WaitTestSupport.h"

namespace Korvane {
namespace diagramtest {
void RegisterSignalClasses(bool ARegister);
namespace {

// Runs the messages until ADone answers true; false after five seconds.
template <class F> bool WaitFor(F&& ADone) {
  QElapsedTimer t;
  t.start();
  while (!ADone()) {
    if (t.elapsed() > 5000) return false;
    Application->ProcessMessages();
  }
  return true;
}

// A component editor command that counts its runs.
class TCountedCommand : public TInterfacedObject, public IComponentEditorMenuItem, public IComponentEditorOptionalMenuItem {
  KV_CLASS_INLINE(TCountedCommand, TInterfacedObject, IComponentEditorMenuItem, IComponentEditorOptionalMenuItem)
public:
  TCountedCommand(const String& AText, bool AEnabled, int32_t* ARuns) : FText(AText), FEnabled(AEnabled), FRuns(ARuns) {}
  String GetText() override { return FText; }
  void Execute() override { ++*FRuns; }
  bool GetEnabled() override { return FEnabled; }

private:
  String FText;
  bool FEnabled;
  int32_t* FRuns;
};

// A designer whose component editor offers "Edit A" and a disabled "Edit B" and counts what it runs.
class TEditorDesigner : public TMenuDesigner {
  KV_CLASS_INLINE(TEditorDesigner, TMenuDesigner)
public:
  using TMenuDesigner::TMenuDesigner;
  Ref<IComponentEditorMenuItems> ComponentEditorGetMenuItems(TComponent*) override {
    Ref<IComponentEditorMenuItems> items(TComponentEditorMenuItems::Create());
    items->Add(Ref<IComponentEditorMenuItem>(TCountedCommand::Create("Edit A", true, &CommandRuns)));
    items->Add(Ref<IComponentEditorMenuItem>(TCountedCommand::Create("Edit B", false, &CommandRuns)));
    return items;
  }
  // The names of the selected components.
  Ref<IStringArrayList> GetSelectionStrings() override {
    Ref<IStringArrayList> list(TStringArrayList::Create());
    Ref<IObjectArrayList> s = GetSelectedComponents();
    for (int32_t i = 0; s && i < s->GetCount(); ++i)
      if (auto* c = dynamic_cast<TComponent*>(s->GetItem(i))) list->Add(c->Name());
    return list;
  }
  bool ComponentEditorExecute(TComponent*) override {
    ++EditorRuns;
    return true;
  }
  void DeleteSelection() override {
    if (RaiseOnDelete) throw Exception("cannot delete");
  }
  int32_t CommandRuns = 0, EditorRuns = 0;
  bool RaiseOnDelete = false;
};

// A graph whose pointer moves and drawing passes raise while Raise is set.
class TRaisingGraph : public TViewTestGraph {
  KV_CLASS_INLINE(TRaisingGraph, TViewTestGraph)
public:
  using TViewTestGraph::TViewTestGraph;
  String MouseMove(int32_t X, int32_t Y) override {
    if (Raise) throw Exception("move");
    return TViewTestGraph::MouseMove(X, Y);
  }
  bool Draw(const CXGraphics& AGraphics, const TRect& ADrawRect, bool AApplyZoom, bool AShowGrid, bool AFromSnapshot,
            bool AMainView, bool AShowSelection) override {
    ++Passes;
    if (Raise) throw Exception("draw");
    return TViewTestGraph::Draw(AGraphics, ADrawRect, AApplyZoom, AShowGrid, AFromSnapshot, AMainView, AShowSelection);
  }
  bool Raise = false;
  int32_t Passes = 0;
};

// A pin list the box shows as a side of its own (a published pin list).
class TShownListComp : public TListComp {
  KV_CLASS_INLINE(TShownListComp, TListComp)
public:
  explicit TShownListComp(TComponent* AOwner) : TListComp(AOwner) {}
  TRZPinListOwner* ShownInputs() const { return Inputs(); }
};
KV_PUBLISHED(TShownListComp) { Published.Property("Inputs", &TShownListComp::ShownInputs); }

// Counts the notify events it is given.
class TEventCounter : public TObject {
  KV_CLASS_INLINE(TEventCounter, TObject)
public:
  void Hit(TObject*) { ++Count; }
  int32_t Count = 0;
};

struct DiagramWindow : DiagramLayout {
  void SetUp() override {
    StartCount = RZEObjectCount;
    Root = TDataModule::Create(nullptr);
    Root->SetName("UnitA");
    Editor = Ref<TEditorDesigner>(TEditorDesigner::Create(Root));
    Menu = Ref<TMenuDesigner>(Editor.Get());
    Designer = Ref<TTestDesigner>(Editor.Get());
    MakeGraph();
    View = TRZEditorToolForm::Create(nullptr);
    View->SetBounds(0, 0, 400, 300);
    View->Show();
    View->SetGraphInfo(TRZEGraphViewInfo(Ref<IRZEGraph>(Graph.Get()), nullptr));
    Application->DrainMessages();
  }
  void TearDown() override {
    FreeAndNil(Pane);
    FreeAndNil(View);
    Application->DrainMessages();
    Editor = nullptr;
    DiagramLayout::TearDown();
  }
  TRZDrawForm* Canvas() const { return View->DrawForm; }
  template <class T> T* Place(const String& ABase, const TPoint& APos) {
    T* c = Add<T>(ABase);
    TRZEComponent* box = Box(c);
    box->TestCalculateSize();
    box->SetPosition(APos);
    return c;
  }
  // A box's middle on the canvas.
  TPoint MiddleOf(TComponent* C) {
    TRZEComponent* box = Box(C);
    const float z = Graph->GetZoom();
    return {int32_t((box->GetPosition().X + box->GetSize().cx / 2) * z),
            int32_t((box->GetPosition().Y + box->GetSize().cy / 2) * z)};
  }
  int32_t Steps() { return Graph->GetUndoList()->GetCount(); }
  String NewestCaption() {
    Ref<IRZEUndoItemsList> undo = Graph->GetUndoList();
    return undo->GetCount() ? undo->GetItem(undo->GetCount() - 1)->GetCaption() : String();
  }
  std::vector<String> VisibleCaptions() {
    std::vector<String> out;
    TMenuItem* root = Canvas()->PopupMenu1->Items();
    for (int32_t i = 0; i < root->Count(); ++i)
      if (root->Items(i)->Visible()) out.push_back(root->Items(i)->Caption());
    return out;
  }
  void Press(TControl* C, UINT AMsg, TPoint P, WPARAM AKeys = 0) { C->Perform(AMsg, AKeys, PointToLParam(P.X, P.Y)); }

  Ref<TEditorDesigner> Editor;
  TRZEditorToolForm* View = nullptr;
  TRZEditorNavigationForm* Pane = nullptr;
};

TEST(DiagramRuler, TicksCountGridStepsFromTheCanvasOffset) {
  struct TCase {
    const char* Name;
    int32_t Offset;
    float Zoom;
    std::vector<TRZERulerTick> First;
  };
  const TCase cases[] = {
      {"zoom 1", 0, 1.0f, {{25, 0, 7}, {41, 1, 3}, {57, 2, 3}, {73, 3, 3}, {89, 4, 3}, {105, 5, 5}}},
      // Scrolled right by 40: -40 mod 16 = -8, so tick 2 lies 8 px before the strip, under the corner.
      {"scrolled 40", -40, 1.0f, {{17, 2, 3}, {33, 3, 3}, {49, 4, 3}, {65, 5, 5}}},
      {"no graph", 0, 0.0f, {{25, 0, 7}, {41, 1, 3}}},
      {"zoom 0.5", 0, 0.5f, {{25, 0, 7}, {33, 1, 3}, {41, 2, 3}}},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    const std::vector<TRZERulerTick> ticks = RZERulerTicks(k.Offset, k.Zoom, 25, 425);
    ASSERT_GE(ticks.size(), k.First.size());
    EXPECT_EQ(std::vector<TRZERulerTick>(ticks.begin(), ticks.begin() + k.First.size()), k.First);
  }
  // At zoom 1 a number every 160 pixels: 0, 10, 20.
  std::vector<int32_t> numbered;
  for (const TRZERulerTick& t : RZERulerTicks(0, 1.0f, 25, 425))
    if (t.Length == 7) numbered.push_back(t.Pos);
  EXPECT_EQ(numbered, (std::vector<int32_t>{25, 185, 345}));
  // An object with its top at 32 and bottom at 70: blue on the grid, red off it.
  EXPECT_EQ(RZERulerEdgeColor(32), clBlue);
  EXPECT_EQ(RZERulerEdgeColor(70), clRed);
}

TEST_F(DiagramWindow, TheCanvasIsThePrimarySurfaceWithTheOverlayAndTheOverviewIsNot) {
  EXPECT_EQ(Graph->GetPrimarySurface(), Canvas());
  IRZEResizeOverlayWindow* overlay = Graph->GetResizeOverlayWindow();
  ASSERT_NE(overlay, nullptr);
  Pane = TRZEditorNavigationForm::Create(nullptr);
  Pane->LinkToGraph(Ref<IRZEGraph>(Graph.Get()));
  EXPECT_EQ(Graph->GetViewCount(), 2);
  EXPECT_EQ(Graph->GetResizeOverlayWindow(), overlay);
  Pane->UnlinkFromGraph();
  EXPECT_EQ(Graph->GetResizeOverlayWindow(), overlay);
  Canvas()->UnlinkFromGraph();
  EXPECT_EQ(Graph->GetResizeOverlayWindow(), nullptr);
  EXPECT_EQ(Graph->GetViewCount(), 0);
  Canvas()->LinkToGraph(Ref<IRZEGraph>(Graph.Get()));
  EXPECT_NE(Graph->GetResizeOverlayWindow(), nullptr);
}

TEST_F(DiagramWindow, TheOverlayShowsATranslucentRedRectangleWithAnOpaqueOutline) {
  auto* overlay = static_cast<TRZEResizeOverlayWindow*>(Graph->GetResizeOverlayWindow());
  ASSERT_NE(overlay, nullptr);
  EXPECT_FALSE(overlay->GetWindow()->Visible());
  overlay->Show(30, 40, 20, 10);
  EXPECT_TRUE(overlay->GetWindow()->Visible());
  EXPECT_EQ(overlay->GetWindow()->Position(), (TPoint{30, 40}));
  TBitmap* b = overlay->GetBitmap();
  ASSERT_EQ(b->Width(), 20);
  ASSERT_EQ(b->Height(), 10);
  auto argb = [&](int32_t X, int32_t Y) {
    const uint8_t* px = b->ScanLine(Y) + X * 4;
    return (uint32_t(px[3]) << 24) | (uint32_t(px[2]) << 16) | (uint32_t(px[1]) << 8) | px[0];
  };
  EXPECT_EQ(argb(10, 5), 0x64FF0000u);
  EXPECT_EQ(argb(0, 5), 0xFFFF0000u);
  EXPECT_EQ(argb(10, 0), 0xFFFF0000u);
  overlay->Hide();
  EXPECT_FALSE(overlay->GetWindow()->Visible());
}

TEST_F(DiagramWindow, TheCanvasGrowsAtOnceAndShrinksOnTheTimer) {
  const int32_t cw = View->ScrollBox()->ClientWidth(), ch = View->ScrollBox()->ClientHeight();
  Graph->SetZoom(2.0f);
  Canvas()->DrawingResize();
  EXPECT_EQ(Canvas()->Width(), 642);
  EXPECT_EQ(Canvas()->Height(), 642);
  Graph->SetZoom(0.5f);
  Canvas()->DrawingResize();
  EXPECT_EQ(Canvas()->Width(), 642); // not yet
  // Then down to the scroll box's client area (which loses its scroll bars).
  auto fits = [&] {
    return !Canvas()->RefreshSizeTimer->Enabled() && Canvas()->Width() == View->ScrollBox()->ClientWidth() &&
           Canvas()->Height() == View->ScrollBox()->ClientHeight();
  };
  ASSERT_TRUE(WaitFor(fits)) << Canvas()->Width() << " x " << Canvas()->Height() << " for " << cw << " x " << ch;
  EXPECT_GE(Canvas()->Width(), cw);
}

TEST_F(DiagramWindow, TheWheelZoomsWithCtrlScrollsOtherwiseAndIgnoresAHeldButton) {
  Graph->SetZoom(2.0f);
  Canvas()->DrawingResize();
  Application->DrainMessages();
  TControlScrollBar* h = View->ScrollBox()->HorzScrollBar();
  TControlScrollBar* v = View->ScrollBox()->VertScrollBar();
  struct TCase {
    const char* Name;
    TShiftState Shift;
    int32_t Delta;
    bool Handled;
    float Zoom;
    int32_t H, V;
  };
  const TCase cases[] = {
      {"plain down", {}, -120, true, 2.0f, 0, 16},
      {"plain up", {}, 120, true, 2.0f, 0, 0},
      {"shift up", {ssShift}, 120, true, 2.0f, 16, 0},
      {"shift down", {ssShift}, -120, true, 2.0f, 0, 0},
      {"left button held", {ssLeft}, -120, false, 2.0f, 0, 0},
      {"alt", {ssAlt}, -120, false, 2.0f, 0, 0},
      {"ctrl down", {ssCtrl}, -120, true, 1.9f, 0, 0},
      {"ctrl shift up", {ssCtrl, ssShift}, 120, true, 2.0f, 0, 0},
  };
  TEventCounter zoomChanges;
  View->OnZoomChange = TNotifyEvent(&zoomChanges, &TEventCounter::Hit);
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    EXPECT_EQ(View->HandleWheel(k.Shift, k.Delta), k.Handled);
    EXPECT_NEAR(Graph->GetZoom(), k.Zoom, 1e-4);
    EXPECT_EQ(h->Position(), k.H);
    EXPECT_EQ(v->Position(), k.V);
  }
  EXPECT_EQ(zoomChanges.Count, 2);
  View->OnZoomChange = nullptr;
  Graph->SetZoom(0.1f);
  View->HandleWheel({ssCtrl}, -120);
  EXPECT_NEAR(Graph->GetZoom(), 0.1f, 1e-4);
}

TEST_F(DiagramWindow, MovesShowThePositionAndTheObjectTextInTheStatusBar) {
  auto* c = Place<TPinComp>("Gen", {256, 256});
  Graph->SetZoom(1.0f);
  Application->DrainMessages();
  const TPoint m = MiddleOf(c);
  Press(Canvas(), WM_MOUSEMOVE, m);
  EXPECT_EQ(View->StatusBar->Panels()->Items(0)->Text(), IntToStr(m.X) + ":" + IntToStr(m.Y));
  EXPECT_EQ(View->StatusBar->Panels()->Items(1)->Text(), Box(c)->GetPanelText());
  View->DrawMouseLeave(Canvas());
  EXPECT_EQ(View->StatusBar->Panels()->Items(0)->Text(), "");
}

TEST_F(DiagramWindow, TheOverviewScalesToFitAndItsMarkScrollsTheView) {
  auto* c = Add<TPlainComp>("Plain");
  Measure.Widths[TPlainComp::ClassInfo()->ClassName()] = 100;
  Measure.Height = 25;
  TRZEComponent* box = Laid(c);
  ASSERT_EQ(box->GetOutsideWidth(), 100);
  ASSERT_EQ(box->GetOutsideHeight(), 60);
  box->SetCalcPosition({1000, 1000});
  Graph->DoCalculateDrawingRect();
  ASSERT_EQ(Graph->GetDrawingSize(), (TSize{608, 560}));
  Graph->SetZoom(2.0f);
  Canvas()->DrawingResize();
  Application->DrainMessages();
  Pane = TRZEditorNavigationForm::Create(nullptr);
  Pane->SetBounds(500, 0, 153, 141);
  Pane->Show();
  Pane->LinkToGraph(Ref<IRZEGraph>(Graph.Get()));
  EXPECT_FLOAT_EQ(Pane->Scale(), 0.25f);
  // Without a main view a press does nothing.
  Press(Pane, WM_LBUTTONDOWN, {10, 10}, MK_LBUTTON);
  EXPECT_FALSE(Pane->MouseIsDown());
  Press(Pane, WM_LBUTTONUP, {10, 10});
  Pane->SetMainViewForm(Ref<IRZEditorDesignForm>(static_cast<IRZEditorDesignForm*>(View)));
  // A press on the mark's left edge starts no drag.
  Press(Pane, WM_LBUTTONDOWN, {0, 10}, MK_LBUTTON);
  EXPECT_FALSE(Pane->MouseIsDown());
  Press(Pane, WM_LBUTTONUP, {0, 10});
  // 10 pane pixels at s = 0.25 and zoom 2: 80 canvas pixels.
  Press(Pane, WM_LBUTTONDOWN, {10, 10}, MK_LBUTTON);
  ASSERT_TRUE(Pane->MouseIsDown());
  Press(Pane, WM_MOUSEMOVE, {20, 10}, MK_LBUTTON);
  Press(Pane, WM_LBUTTONUP, {20, 10});
  EXPECT_FALSE(Pane->MouseIsDown());
  EXPECT_EQ(View->GetRect().X, 80.0f);
  EXPECT_EQ(Canvas()->Left(), -80);
  EXPECT_EQ(View->ScrollBox()->HorzScrollBar()->Position(), 80);
}

TEST_F(DiagramWindow, TheMenuPutsTheEditorsCommandsFirstOverABoxAndNoneOverEmptyCanvas) {
  auto* c = Place<TPinComp>("Gen", {256, 256});
  Application->DrainMessages();
  const TPoint m = MiddleOf(c);
  Canvas()->PrepareMenu(m.X, m.Y);
  TMenuItem* root = Canvas()->PopupMenu1->Items();
  ASSERT_GE(root->Count(), 4);
  EXPECT_EQ(root->Items(0)->Caption(), "Edit A");
  EXPECT_TRUE(root->Items(0)->Enabled());
  EXPECT_EQ(root->Items(1)->Caption(), "Edit B");
  EXPECT_FALSE(root->Items(1)->Enabled());
  EXPECT_EQ(root->Items(1)->Tag(), 1);
  EXPECT_TRUE(root->Items(2)->IsLine());
  EXPECT_EQ(root->Items(3), Canvas()->ComponentEditorSeparatorItem);
  EXPECT_TRUE(Canvas()->ComponentEditorSeparatorItem->Visible());
  root->Items(0)->Click();
  EXPECT_EQ(Editor->CommandRuns, 1);
  // Over empty canvas: the commands are gone.
  Canvas()->PrepareMenu(5, 5);
  EXPECT_EQ(root->Items(0), Canvas()->ComponentEditorSeparatorItem);
  EXPECT_FALSE(Canvas()->ComponentEditorSeparatorItem->Visible());
  EXPECT_EQ(VisibleCaptions(), (std::vector<String>{"-", "&Grid", "Select &All", "Arrange Filters", "Cut", "Copy",
                                                    "Paste", "Delete Selected"}));
}

TEST_F(DiagramWindow, DisconnectLinkRecordsOneStepAndDisconnectAllPinsFreesOnlyTheClickedSide) {
  auto* a = Place<TPinComp>("Src", {256, 256});
  auto* list = Place<TShownListComp>("Mixer", {512, 256});
  a->Out()->Connect(list->Inputs()->GetPin(0));
  Graph->GetJsonStorage();
  Application->DrainMessages();
  // The paint started the worker's routing; a wire under way has no path to hit yet.
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  Application->DrainMessages();
  TRZELink* link = Graph->FLinksList->GetLink(Point(a->Out()), Point(list->Inputs()->GetPin(0)));
  ASSERT_NE(link, nullptr);
  // A point of the wire: searched along the line between its pins.
  TPoint on{-1, -1};
  const TPoint from{Point(a->Out())->GetAbsoluteX(), Point(a->Out())->GetAbsoluteY()};
  const TPoint to{Point(list->Inputs()->GetPin(0))->GetAbsoluteX(), Point(list->Inputs()->GetPin(0))->GetAbsoluteY()};
  for (int32_t i = 1; i < 40 && on.X < 0; ++i) {
    const TPoint p{from.X + (to.X - from.X) * i / 40, from.Y + (to.Y - from.Y) * i / 40};
    if (Graph->LinkHitTest(p) == link && !Graph->PinHitTest(p) && !Graph->ProxiHitTest(p)) on = p;
  }
  ASSERT_GE(on.X, 0);

  const int32_t steps = Steps();
  Canvas()->PrepareMenu(on.X, on.Y);
  ASSERT_TRUE(Canvas()->DisconnectLinkItem->Visible());
  Canvas()->DisconnectLinkItem->Click();
  Application->DrainMessages();
  EXPECT_FALSE(a->Out()->IsConnectedTo(list->Inputs()->GetPin(0)));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(NewestCaption(), "Disconnect");

  // "Disconnect All Pins", from a right-click on the pin list's side (beside its pins), in the menu that pops up:
  // disabled while none of the side's pins is connected, then it frees the pins of that side only.
  TRZEPinListProxySide* side = Point(list->Inputs()->GetPin(1))->GetPinListSide();
  ASSERT_NE(side, nullptr);
  const float z = Graph->GetZoom();
  // A point of the list's box where the hit tests find that side and no pin or wire.
  TPoint onSide{-1, -1};
  const TPoint at = Box(list)->GetPosition();
  const TSize size = Box(list)->GetSize();
  for (int32_t y = at.Y; y < at.Y + size.cy && onSide.X < 0; ++y)
    for (int32_t x = at.X; x < at.X + size.cx && onSide.X < 0; ++x) {
      const TPoint canvas{int32_t(x * z), int32_t(y * z)};
      const TPoint p = Graph->RecalculateZoomPoint(canvas);
      TRZEBasicProxi* box = nullptr;
      TRZEHitTestObject* sub = nullptr;
      if (!Graph->PinHitTest(p) && !Graph->LinkHitTest(p) && Graph->ProxiHitTest(p, box, sub) && sub == side)
        onSide = canvas;
    }
  ASSERT_GE(onSide.X, 0);
  auto rightClick = [&]() -> QAction* {
    Press(Canvas(), WM_RBUTTONDOWN, onSide, MK_RBUTTON);
    Press(Canvas(), WM_RBUTTONUP, onSide);
    QWidget* popup = nullptr;
    if (!WaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; })) return nullptr;
    for (QAction* action : popup->actions())
      if (action->isVisible() && action->text() == "Disconnect All Pins") return action;
    return nullptr;
  };
  auto closeMenu = [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    Application->DrainMessages();
  };
  auto* other = Place<TPinComp>("Other", {256, 512});
  a->Out()->Connect(other->In());
  QAction* action = rightClick();
  ASSERT_NE(action, nullptr);
  EXPECT_FALSE(action->isEnabled());
  closeMenu();

  a->Out()->Connect(list->Inputs()->GetPin(1));
  a->Out()->Connect(list->Inputs()->GetPin(2));
  Application->DrainMessages();
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  action = rightClick();
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->isEnabled());
  EXPECT_EQ(Canvas()->HitProxiSubItem, side);
  const int32_t before = Steps();
  action->trigger();
  closeMenu();
  for (int32_t i = 0; i < list->Inputs()->GetCount(); ++i) EXPECT_FALSE(list->Inputs()->GetPin(i)->IsConnected()) << i;
  EXPECT_TRUE(a->Out()->IsConnectedTo(other->In()));
  EXPECT_EQ(Steps(), before + 1);
}

TEST_F(DiagramWindow, WhileRunningDeletePasteAndCutAreOffAndADoubleClickOpensNothing) {
  auto* c = Place<TPinComp>("Gen", {256, 256});
  Designer->SelectComponent(c);
  Application->DrainMessages();
  const TPoint m = MiddleOf(c);
  auto doubleClick = [&] {
    Press(Canvas(), WM_LBUTTONDOWN, m, MK_LBUTTON);
    Press(Canvas(), WM_LBUTTONUP, m);
    Press(Canvas(), WM_LBUTTONDBLCLK, m, MK_LBUTTON);
    Press(Canvas(), WM_LBUTTONUP, m);
  };
  Canvas()->PrepareMenu(m.X, m.Y);
  EXPECT_TRUE(Canvas()->DeleteObjectItem->Enabled());
  EXPECT_TRUE(Canvas()->CutItem->Enabled());
  EXPECT_TRUE(Canvas()->CopyItem->Enabled());
  doubleClick();
  EXPECT_EQ(Editor->EditorRuns, 1);

  ShowMode(dmExecute);
  Canvas()->PrepareMenu(m.X, m.Y);
  EXPECT_FALSE(Canvas()->DeleteObjectItem->Enabled());
  EXPECT_FALSE(Canvas()->PasteItem->Enabled());
  EXPECT_FALSE(Canvas()->CutItem->Enabled());
  EXPECT_TRUE(Canvas()->CopyItem->Enabled());
  EXPECT_FALSE(Canvas()->CommonActionsSeparatorItem->Enabled());
  doubleClick();
  EXPECT_EQ(Editor->EditorRuns, 1);
  ShowMode(dmDesign);
}

TEST_F(DiagramWindow, ADroppedToolboxItemIsCreatedWhereItFallsAndOtherDragsAreRefused) {
  Graph->SetZoom(0.5f);
  Ref<IClassTypeInfo> info = GetClassTypeInfo(TPlainComp::ClassInfo());
  TRZEDragComponent* drag = TRZEDragComponent::Create(nullptr, info, nullptr);
  EXPECT_TRUE(Canvas()->AcceptsDrag(drag));
  TObject other;
  EXPECT_FALSE(Canvas()->AcceptsDrag(&other));
  const int32_t before = Root->ComponentCount();
  Canvas()->DragDrop(drag, 200, 100);
  FreeObject(drag);
  ASSERT_EQ(Root->ComponentCount(), before + 1);
  TComponent* made = Root->Components(before);
  ASSERT_NE(Box(made), nullptr);
  EXPECT_EQ(Box(made)->GetPosition(), (TPoint{400, 208}));
}

TEST_F(DiagramWindow, KeysMoveTheSelectionAndEscEndsAWireAndIsConsumed) {
  auto* a = Place<TPinComp>("Src", {256, 256});
  Graph->FSelectedObjects->Add(Box(a));
  uint16_t key = 39;
  Canvas()->DoKeyDown(key);
  EXPECT_EQ(Box(a)->GetPosition(), (TPoint{272, 256}));
  key = 40;
  Canvas()->DoKeyDown(key);
  EXPECT_EQ(Box(a)->GetPosition(), (TPoint{272, 272}));
  // A click on the pin starts a wire; Esc ends it.
  TRZEPinProxyPoint* out = Point(a->Out());
  const TPoint at{out->GetAbsoluteX(), out->GetAbsoluteY()};
  Press(Canvas(), WM_MOUSEMOVE, at);
  Press(Canvas(), WM_LBUTTONDOWN, at, MK_LBUTTON);
  Press(Canvas(), WM_LBUTTONUP, at);
  ASSERT_TRUE(Graph->InConnecting());
  char16_t esc = 27;
  Canvas()->DoKeyPress(esc);
  EXPECT_FALSE(Graph->InConnecting());
  EXPECT_EQ(esc, 0);
}

TEST_F(DiagramWindow, AGraphThatRaisesLeavesTheWindowWorkingButDeleteLetsTheFailureThrough) {
  View->SetGraphInfo(TRZEGraphViewInfo());
  Graph = Ref<TRZEGraph>(TRaisingGraph::Create("UnitA.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()), nullptr,
                                               nullptr, true, true));
  auto* raising = static_cast<TRaisingGraph*>(Graph.Get());
  View->SetGraphInfo(TRZEGraphViewInfo(Ref<IRZEGraph>(Graph.Get()), nullptr));
  auto* c = Place<TPinComp>("Gen", {256, 256});
  Application->DrainMessages();
  raising->Raise = true;
  const int32_t passes = raising->Passes;
  Press(Canvas(), WM_MOUSEMOVE, MiddleOf(c));
  EXPECT_EQ(View->StatusBar->Panels()->Items(1)->Text(), "");
  Canvas()->Repaint();
  EXPECT_GT(raising->Passes, passes);
  raising->Raise = false;
  Press(Canvas(), WM_MOUSEMOVE, MiddleOf(c));
  EXPECT_EQ(View->StatusBar->Panels()->Items(1)->Text(), Box(c)->GetPanelText());
  // Delete lets the designer's failure through, with the graph's update ended.
  Designer->SelectComponent(c);
  Editor->RaiseOnDelete = true;
  EXPECT_THROW(Canvas()->DeleteObjectItem->Click(), Exception);
  EXPECT_EQ(Graph->FInUpdateLevel, 0);
  Editor->RaiseOnDelete = false;
  View->SetGraphInfo(TRZEGraphViewInfo());
}

// The routing worker stores paths and asks for repaints while the view scrolls, zooms and paints (a test for the
// thread sanitizer above all): the worker is let through one wire per step of the view, so every step overlaps a run.
TEST_F(DiagramWindow, TheViewScrollsAndZoomsWhileTheWorkerRoutes) {
  constexpr int32_t count = 12;
  std::vector<TPinComp*> comps;
  for (int32_t i = 0; i < count; ++i)
    comps.push_back(Place<TPinComp>("Gen", {64 + (i % 4) * 192, 64 + (i / 4) * 160}));
  for (int32_t i = 0; i < count; ++i) comps[size_t(i)]->Out()->Connect(comps[size_t((i + 5) % count)]->In());
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  std::atomic<int32_t> released = 0, reached = -1;
  Graph->FOnBeforeRoute = [&](int32_t AIndex) {
    reached = AIndex;
    KVWaitUntil([&] { return released.load() > AIndex || Graph->FRoutingGrid->GetCanceled(); });
  };
  const int32_t runs = Graph->FRoutingRunsEnded;
  Graph->InvalidateLinks();
  // The drawing pass starts the run (once the passes before it have taken the changes in).
  ASSERT_TRUE(KVWaitUntil([&] { return reached.load() == 0; }, [&] {
    Canvas()->Repaint();
    Application->ProcessMessages();
  }));
  struct TStep {
    TShiftState Shift;
    int32_t Delta;
  };
  const TStep steps[] = {{{}, -120}, {{ssCtrl}, 120}, {{ssShift}, 120}, {{ssCtrl}, -120}, {{}, 120}, {{ssShift}, -120}};
  int32_t underWay = 0;
  for (int32_t i = 0; i < count; ++i) {
    const TStep& step = steps[i % std::size(steps)];
    EXPECT_TRUE(View->HandleWheel(step.Shift, step.Delta)) << i;
    Canvas()->Repaint();
    Application->ProcessMessages();
    underWay += Graph->FInRouting ? 1 : 0;
    ++released; // the worker routes the next wire while the view goes on
  }
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  Graph->FOnBeforeRoute = nullptr;
  Application->DrainMessages();
  EXPECT_EQ(underWay, count);
  EXPECT_EQ(Graph->FRoutingRunsEnded, runs + 1);
  for (int32_t i = 0; i < Graph->FLinksList->GetCount(); ++i) EXPECT_TRUE(Graph->FLinksList->GetItem(i)->GetPathUpdated()) << i;
  // Zoomed in and out as often: back at the zoom it began with.
  EXPECT_NEAR(Graph->GetZoom(), 1.0f, 1e-4);
}

// ---------------------------------------------------------------------------
// Goldens of the view over the signal chain

// The view painted into an image.
CXImage Shot(TWinControl* AControl) {
  TBitmap* b = TBitmap::Create();
  b->SetPixelFormat(pf24bit);
  b->SetSize(AControl->Width(), AControl->Height());
  b->EndCanvas();
  AControl->PaintTo(b->Canvas(), 0, 0);
  CXImage image(TCXImage::Create(b->Width(), b->Height()));
  for (int32_t y = 0; y < b->Height(); ++y) {
    const uint8_t* row = b->ScanLine(y);
    for (int32_t x = 0; x < b->Width(); ++x)
      image->SetPixel(x, y, 0xFF000000u | (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3]);
  }
  b->Free();
  return image;
}

// The signal package's classes registered and a demo opened at design time
// (an edit root of the IDE's name, its designer, root graph and files, the
// errors they report), not yet shown in AView; when it goes the view is
// emptied and all of it let go, the classes too.
struct TOpenedDemo {
  TOpenedDemo(TRZEditorToolForm* AView, const String& AFile) : View(AView) {
    View->SetGraphInfo(TRZEGraphViewInfo());
    Graph->SetOnError([this](String A) { Errors += A + "\n"; });
    Loaded = Files->Load(AFile, dmDesign, nullptr);
  }
  ~TOpenedDemo() {
    View->SetGraphInfo(TRZEGraphViewInfo());
    Graph->ClearDiagram();
    Files = nullptr;
    Graph = nullptr;
    Designer = nullptr;
    FreeObject(Root);
    RegisterSignalClasses(false);
  }
  // The box of the component named AName; nullptr where there is none.
  TRZEBasicProxi* Box(const String& AName) const {
    for (TRZEBasicProxi* b : Graph->FProxiesList)
      if (b->GetName() == AName) return b;
    return nullptr;
  }
  TRZEditorToolForm* View;
  const bool Registered = [] {
    RegisterSignalClasses(true);
    return true;
  }();
  TDataModule* Root = [] {
    TDataModule* root = TDataModule::Create(nullptr);
    root->SetName("__PinlaceRootUnit__");
    root->SetDesigning(true, false);
    return root;
  }();
  Ref<TTestDesigner> Designer{TTestDesigner::Create(Root)};
  Ref<TRZERootGraph> Graph{TRZERootGraph::Create("RootUnit", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                 nullptr, nullptr, true, true)};
  Ref<IRZEGraphPersistance> Files{TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(Graph.Get()))};
  String Errors;
  bool Loaded = false;
};

TEST_F(DiagramWindow, TheViewOverTheSignalChainMatchesItsGoldensAtBothZooms) {
  TOpenedDemo opened(View, String(KV_DEMOS) + "/SignalChain.rzx");
  ASSERT_TRUE(opened.Loaded) << opened.Errors;
  Ref<TRZERootGraph>& graph = opened.Graph;
  View->SetBounds(0, 0, 640, 360);
  View->SetGraphInfo(TRZEGraphViewInfo(Ref<IRZEGraph>(graph.Get()), nullptr));
  for (float zoom : {1.0f, 0.5f}) {
    graph->SetZoom(zoom);
    Canvas()->DrawingResize();
    // The pointer over the canvas: rulers mark it, the status bar shows it.
    View->DrawMouseMove(Canvas(), 120, 72, "SignalGen1");
    ASSERT_TRUE(WaitFor([&] { return !Canvas()->RefreshSizeTimer->Enabled(); }));
    Application->DrainMessages();
    // The wires as routed, whenever the worker got to them.
    ASSERT_TRUE(graph->WaitForRouting(kKVWaitMs));
    Application->DrainMessages();
    EXPECT_TRUE(MatchesDiagramGolden(*Shot(View), zoom == 1.0f ? "view-signalchain-z1" : "view-signalchain-z05"));
  }
}

// A diagram opened in a view keeps its file's places: the view stands its top-left box at the drawing's zones,
// but a save writes the places as they were read, and a box the user moves is written moved by just that much.
TEST_F(DiagramWindow, ADiagramOpenedInAViewSavesItsBoxesWhereItsFileHasThem) {
  const std::string demo = std::string(KV_DEMOS) + "/SignalChain.rzx";
  const std::string saved = ::testing::TempDir() + "kv_opened_" + std::to_string(::getpid()) + ".rzx";
  // Name, X and Y of each top-level item of a file, as jq reads them.
  auto places = [](const std::string& AFile) {
    return KVShell("jq -c '[.Units[0][\"*\"][] | [.Name, .X, .Y]]' '" + AFile + "'");
  };
  {
    TOpenedDemo opened(View, demo);
    ASSERT_TRUE(opened.Loaded) << opened.Errors;
    Ref<TRZERootGraph>& graph = opened.Graph;
    Ref<IRZEGraphPersistance>& files = opened.Files;
    const String& errors = opened.Errors;
    View->SetGraphInfo(TRZEGraphViewInfo(Ref<IRZEGraph>(graph.Get()), nullptr));
    // The wires routed anew (their bounds widen the drawing's zones), then the drawing's size taken anew: the
    // view's shift of the boxes follows on its timer.
    auto settle = [&] {
      if (!graph->WaitForRouting(kKVWaitMs)) return false;
      Application->DrainMessages();
      Canvas()->DrawingResize();
      return WaitFor([&] { return !Canvas()->RefreshSizeTimer->Enabled(); });
    };
    ASSERT_TRUE(settle());
    Application->DrainMessages();
    TRZEBasicProxi* first = opened.Box("SignalGen1");
    ASSERT_NE(first, nullptr);
    // The view stood the file's top-left box (48, 48) at the zones.
    ASSERT_EQ(first->GetPosition(), (TPoint{256, 256}));
    const std::string read = places(demo);
    ASSERT_NE(read.find("[\"SignalGen1\",48,48]"), std::string::npos) << read;

    EXPECT_FALSE(graph->IsModified());
    ASSERT_TRUE(files->Save("Pinlace Studio", saved)) << errors;
    EXPECT_EQ(KVShell("cmp '" + demo + "' '" + saved + "' && echo same"), "same\n");
    // Opened again and saved: still the same bytes.
    ASSERT_TRUE(files->Load(saved, dmDesign, nullptr)) << errors;
    ASSERT_TRUE(settle());
    Application->DrainMessages();
    ASSERT_TRUE(files->Save("Pinlace Studio", saved)) << errors;
    EXPECT_EQ(KVShell("cmp '" + demo + "' '" + saved + "' && echo same"), "same\n");

    // The top-left box moved two steps right: the view shifts every box back, the file has that one moved only.
    first = opened.Box("SignalGen1");
    ASSERT_NE(first, nullptr);
    graph->FSelectedObjects->Clear();
    graph->FSelectedObjects->Add(first);
    graph->MoveSelected({32, 0}, {0, 0});
    ASSERT_TRUE(settle());
    Application->DrainMessages();
    ASSERT_EQ(first->GetPosition(), (TPoint{256, 256}));
    ASSERT_TRUE(files->Save("Pinlace Studio", saved)) << errors;
    std::string moved = read;
    moved.replace(moved.find("[\"SignalGen1\",48,48]"), 20, "[\"SignalGen1\",80,48]");
    EXPECT_EQ(places(saved), moved);
    // Undone: the file's places again.
    graph->Undo();
    ASSERT_TRUE(settle());
    Application->DrainMessages();
    ASSERT_TRUE(files->Save("Pinlace Studio", saved)) << errors;
    EXPECT_EQ(KVShell("cmp '" + demo + "' '" + saved + "' && echo same"), "same\n");
  }
  std::remove(saved.c_str());
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
