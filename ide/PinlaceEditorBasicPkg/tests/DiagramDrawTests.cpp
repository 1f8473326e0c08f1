// The graph's drawing size and drawing pass: the zones and the normalising
// shift, the passes that end early, and golden images of a sample diagram
// compared with ImageMagick's compare (KV_UPDATE_GOLDENS=1 rewrites them).
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "DiagramDrawSupport.h"

namespace Korvane {
namespace diagramtest {
namespace {

class TPlainDrawComp : public TComponent {
  KV_CLASS_INLINE(TPlainDrawComp, TComponent)
public:
  using TComponent::TComponent;
};

// A view that counts what the graph tells it.
class TCountingView : public TInterfacedObject, public IDefignerForm {
  KV_CLASS_INLINE(TCountingView, TInterfacedObject, IDefignerForm)
public:
  void CalculateDrawingSize() override { ++SizeChanges; }
  void ComponentEditor(TRZEComponent* A) override { Edited = A; }
  void ComponentMenu(TRZEComponent* A, const TPoint& P) override {
    Menued = A;
    MenuAt = P;
  }
  void Invalidate() override {}
  void RequestInvalidate() override { ++Invalidates; }
  TObject* GetSurface() override { return nullptr; }
  void UnlinkFromGraph() override {}
  int32_t SizeChanges = 0, Invalidates = 0;
  TRZEComponent* Edited = nullptr;
  TRZEComponent* Menued = nullptr;
  TPoint MenuAt;
};

using DiagramDraw = DiagramLayout;

TEST_F(DiagramDraw, DrawingSizeKeepsZonesAroundTheBoxesAndShiftsThemToTheZones) {
  // Empty: 320 x 320.
  Graph->DoCalculateDrawingRect();
  EXPECT_EQ(Graph->GetDrawingSize(), (TSize{320, 320}));

  // One box of outer size 100 x 60 at (1000, 1000): class name 100 wide and 25 high
  // under a 32-high empty box.
  auto* c = Add<TPlainDrawComp>("Plain");
  Measure.Widths[TPlainDrawComp::ClassInfo()->ClassName()] = 100;
  Measure.Height = 25;
  TRZEComponent* box = Laid(c);
  ASSERT_EQ(box->GetOutsideWidth(), 100);
  ASSERT_EQ(box->GetOutsideHeight(), 60);
  Ref<TCountingView> view(TCountingView::Create());
  Graph->Link(Ref<IDefignerForm>(view.Get()));
  box->SetCalcPosition({1000, 1000});
  EXPECT_TRUE(Graph->DoCalculateDrawingRect());
  EXPECT_EQ(Graph->GetDrawingSize(), (TSize{608, 560}));
  EXPECT_EQ(box->GetPosition(), (TPoint{248, 248}));
  EXPECT_EQ(view->SizeChanges, 1);
  // Again: nothing changes, the views are not told.
  EXPECT_FALSE(Graph->DoCalculateDrawingRect());
  EXPECT_EQ(box->GetPosition(), (TPoint{248, 248}));
  EXPECT_EQ(view->SizeChanges, 1);
  Graph->Unlink(Ref<IDefignerForm>(view.Get()));

  // Not during an update.
  Graph->BeginUpdate();
  box->SetCalcPosition({0, 0});
  EXPECT_FALSE(Graph->DoCalculateDrawingRect());
  EXPECT_EQ(box->GetPosition(), (TPoint{0, 0}));
  Graph->EndUpdate();
}

// Boxes anywhere within the files' limits, negative and beyond 100,000: the
// drawing spans them with its zones and the top-left one moves to the zones.
TEST_F(DiagramDraw, TheDrawingSpansBoxesAnywhereWithinTheFilesLimits) {
  struct TCase {
    std::vector<TPoint> At;
    TSize Size;
    std::vector<TPoint> After;
  };
  // Boxes of outer size 100 x 60; the drawing is the grid-snapped span plus 256 on every side.
  const std::vector<TCase> cases = {
      {{}, {320, 320}, {}},
      {{{0, 0}}, {608, 576}, {{256, 256}}},
      {{{150000, 150000}}, {608, 576}, {{256, 256}}},
      {{{-150000, -150000}}, {608, 576}, {{256, 256}}},
      {{{1000000, -1000000}}, {608, 576}, {{256, 256}}},
      {{{200000, 300000}, {250000, 120000}}, {50608, 180576}, {{256, 180256}, {50256, 256}}},
      {{{-300000, -200000}, {-120000, -250000}}, {180608, 50576}, {{256, 50256}, {180256, 256}}},
      {{{-1000000, 0}, {1000000, 96}}, {2000608, 672}, {{256, 256}, {2000256, 352}}},
  };
  Measure.Widths[TPlainDrawComp::ClassInfo()->ClassName()] = 100;
  Measure.Height = 25;
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    const TCase& c = cases[k];
    std::vector<TComponent*> made;
    std::vector<TRZEComponent*> boxes;
    for (size_t i = 0; i < c.At.size(); ++i) {
      made.push_back(Add<TPlainDrawComp>("Box"));
      boxes.push_back(Laid(made.back()));
      ASSERT_EQ(boxes.back()->GetOutsideWidth(), 100);
      ASSERT_EQ(boxes.back()->GetOutsideHeight(), 60);
      boxes.back()->SetCalcPosition(c.At[i]);
    }
    Graph->DoCalculateDrawingRect();
    EXPECT_EQ(Graph->GetDrawingSize(), c.Size);
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i]->GetPosition(), c.After[i]) << i;
    for (TComponent* m : made) Designer->Delete(m);
  }
}

TEST_F(DiagramDraw, RoutedWiresReachingOutWidenTheZones) {
  auto* a = Add<TPinComp>("A");
  auto* b = Add<TPinComp>("B");
  a->Out()->Connect(b->In());
  ASSERT_EQ(Graph->FLinksList->GetCount(), 1);
  struct Case {
    TRect Links;
    int32_t Left, Top;
  };
  auto leftTop = [&] {
    TPoint m{100000, 100000};
    for (TRZEBasicProxi* box : Graph->FProxiesList.Items())
      m = {std::min(m.X, box->GetPosition().X), std::min(m.Y, box->GetPosition().Y)};
    return m;
  };
  for (const Case& k : {Case{{-300, 0, 100, 100}, 300, 256}, Case{{-200, -100, 100, 100}, 256, 256},
                        Case{{0, -400, 100, 100}, 256, 400}}) {
    Graph->FLinksBoundingRect = k.Links;
    TPoint before = leftTop();
    Graph->DoCalculateDrawingRect();
    EXPECT_EQ(Graph->GetLeftZone(), k.Left);
    EXPECT_EQ(Graph->GetTopZone(), k.Top);
    // The snapped bounds move to the zones (an off-grid box keeps its offset from the grid).
    TPoint after = leftTop();
    EXPECT_EQ(after.X, k.Left + before.X - GetAlign(before.X));
    EXPECT_EQ(after.Y, k.Top + before.Y - GetAlign(before.Y));
  }
  // Without links the wires' bounds are forgotten.
  a->Out()->DisconnectFrom(b->In());
  ASSERT_EQ(Graph->FLinksList->GetCount(), 0);
  Graph->FLinksBoundingRect = {-300, -300, 0, 0};
  Graph->DoCalculateDrawingRect();
  EXPECT_EQ(Graph->GetLeftZone(), 256);
}

TEST_F(DiagramDraw, APassThatHadToChangeSomethingDrawsNothingAndAnswersFalse) {
  Add<TPinComp>("A");
  CXBitmap bitmap(TCXBitmap::Create(64, 64));
  CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
  // A due modification first, then the pending size: each pass answers False.
  Graph->FNeedsModify = true;
  Graph->RequestCalculateDrawingRect();
  EXPECT_FALSE(Graph->Draw(g, {0, 0, 64, 64}, true, true, true, true, true));
  EXPECT_FALSE(Graph->FNeedsModify);
  EXPECT_TRUE(Graph->FWeNeedCalculateDrawingRect);
  EXPECT_FALSE(Graph->Draw(g, {0, 0, 64, 64}, true, true, true, true, true));
  EXPECT_EQ(bitmap->GetPixel(10, 10), 0u);
  EXPECT_FALSE(Graph->FWeNeedCalculateDrawingRect);
  EXPECT_TRUE(Graph->Draw(g, {0, 0, 64, 64}, true, true, true, true, true));
  g->Flush();
  EXPECT_NE(bitmap->GetPixel(10, 10), 0u);
  Graph->FNeedsModify = true;
  EXPECT_FALSE(Graph->Draw(g, {0, 0, 64, 64}, true, true, true, true, true));
  EXPECT_FALSE(Graph->FNeedsModify);
}

TEST_F(DiagramDraw, TheDueThumbnailIsRenewedAfterAnOverlayPassAndOnlyThroughItsHook) {
  Add<TPinComp>("A");
  Graph->FNeedsModify = false;
  Graph->DoCalculateDrawingRect();
  CXBitmap bitmap(TCXBitmap::Create(64, 64));
  CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
  // Due, but nobody renews it yet: the pass draws and nothing else happens.
  Graph->FOnSnapshotDue = nullptr; // (the graph's own hook draws the undo thumbnail)
  Graph->FNeedsSnapshot = true;
  EXPECT_TRUE(Graph->Draw(g, {0, 0, 64, 64}, true, true, true, true, true));
  EXPECT_TRUE(Graph->FNeedsSnapshot);
  int32_t renewed = 0;
  CXBitmap thumbnail(TCXBitmap::Create(32, 32));
  Graph->FOnSnapshotDue = [&] {
    ++renewed;
    // As the thumbnail is drawn: a pass without overlays, which asks for nothing.
    CXGraphics t(TCXGraphics::Create(CXImage(thumbnail.Get())));
    t->ScaleTransform(0.1f, 0.1f);
    Graph->BeginDraw(false, true);
    EXPECT_TRUE(Graph->Draw(t, {0, 0, 320, 320}, false, false, false, false, true));
    Graph->FNeedsSnapshot = false;
  };
  struct Step {
    bool Due, Overlays;
    int32_t Renewed;
  };
  for (const Step& k : {Step{true, false, 0}, Step{false, true, 0}, Step{true, true, 1}, Step{false, true, 1}}) {
    Graph->FNeedsSnapshot = k.Due;
    EXPECT_TRUE(Graph->Draw(g, {0, 0, 64, 64}, true, true, k.Overlays, true, true));
    EXPECT_EQ(renewed, k.Renewed) << k.Due << k.Overlays;
  }
  EXPECT_FALSE(Graph->FNeedsSnapshot);
  EXPECT_NE(thumbnail->GetPixel(0, 0), 0u);
  Graph->FOnSnapshotDue = nullptr;
}

TEST_F(DiagramDraw, TheThumbnailLeavesOutTextAndPinPointsSmallerThanAPixelAndKeepsEveryBox) {
  // Two boxes, the second further out each time, so the 150-pixel thumbnail
  // shows the drawing ever smaller. A caption's text (em 10.7) shows from
  // 1/10.7 of a pixel per unit; a pin point from one pixel across (6 units,
  // 10 while it could join the one under the pointer). Probes: a renamed box
  // (the fixed measurer gives the new name the old one's width, so nothing
  // moves) changes the picture only while text is drawn; a state pin under
  // the pointer (the pins that could join it grow to 10) only while pin
  // points of 10 show; a wire drawn from A's Out (the wire A to B gets a blue
  // outline, one unit beside its inner line, and the pins grow) only while
  // pin points show: the outline is left out at every one of these scales.
  auto* a = Add<TPinComp>("A");
  auto* b = Add<TPinComp>("B");
  a->Out()->Connect(b->In());
  ASSERT_EQ(Graph->FLinksList->GetCount(), 1);
  TRZELink* wire = Graph->FLinksList->GetItem(0);
  Graph->SetAutoRoute(false); // the wire is drawn as a curve between its pins: no routing run
  struct TCase {
    int32_t FarX;
    bool Text, Pins;
  };
  auto bytes = [](const CXBitmap& A) {
    return std::vector<uint8_t>(A->Scan0(), A->Scan0() + A->Stride() * A->GetHeight());
  };
  for (TCase k : {TCase{160, true, true}, TCase{700, true, true}, TCase{900, true, false},
                  TCase{1500, false, false}, TCase{3500, false, false}}) {
    Box(a)->SetCalcPosition({0, 0});
    Box(b)->SetCalcPosition({k.FarX, 0});
    Graph->FNeedsModify = false;
    Graph->DoCalculateDrawingRect();
    wire->ResetPath(true);
    ASSERT_TRUE(wire->GetPath());
    const TSize drawing = Graph->GetDrawingSize();
    const float scale = 150.0f / float(drawing.cx);
    ASSERT_EQ(k.Text, Graph->FFilterCaptionFont->GetEmPixels() * scale >= 1) << drawing.cx;
    ASSERT_EQ(k.Pins, 10 * scale >= 1) << drawing.cx;
    const CXBitmap plain = Graph->GetSnapshotBitmap();
    Graph->FHighlightedComponent = Point(a->State());
    const CXBitmap highlighted = Graph->GetSnapshotBitmap();
    Graph->FHighlightedComponent = nullptr;
    Graph->FConnectingPoints->Add(Point(a->Out()));
    const CXBitmap connecting = Graph->GetSnapshotBitmap();
    Graph->FConnectingPoints->Clear();
    const String name = b->Name();
    b->SetName("Q" + name.substr(1));
    const CXBitmap renamed = Graph->GetSnapshotBitmap();
    b->SetName(name);
    EXPECT_EQ(bytes(plain) != bytes(renamed), k.Text) << "box " << k.FarX << " out, scale " << scale;
    EXPECT_EQ(bytes(plain) != bytes(highlighted), k.Pins) << "box " << k.FarX << " out, scale " << scale;
    EXPECT_EQ(bytes(plain) != bytes(connecting), k.Pins) << "box " << k.FarX << " out, scale " << scale;
    // Both boxes show, each where it stands.
    for (TRZEComponent* box : {Box(a), Box(b)}) {
      const TPoint p = box->GetPosition();
      const TSize s = box->GetSize();
      int32_t inked = 0;
      for (int32_t y = int32_t(float(p.Y) * scale); y <= int32_t(float(p.Y + s.cy) * scale); ++y)
        for (int32_t x = int32_t(float(p.X) * scale); x <= int32_t(float(p.X + s.cx) * scale); ++x)
          if ((plain->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++inked;
      EXPECT_GT(inked, 0) << box->GetName() << " with the box " << k.FarX << " out";
    }
    if (const char* dir = std::getenv("KV_THUMBNAIL_DIR"))
      plain->Save(String(dir) + "/thumbnail-" + IntToStr(k.FarX) + ".png", "png");
  }
}

TEST_F(DiagramDraw, BoxesBelowTwoPixelsInTheThumbnailLookAsWhenDrawnOneByOne) {
  // 60 boxes in pairs 1,200 units apart, the two of a pair 300 apart, wired in
  // a chain: at 150 pixels for about 36,000 units every box and every wire
  // within a pair is below two pixels, so the thumbnail draws them together
  // (the wires between pairs, four pixels long, one by one). Drawn so and all
  // one by one, the pictures differ by little in any pixel and the boxes and
  // wires cover the same pixels; a selected box keeps its own colour.
  std::vector<TPinComp*> comps;
  for (int32_t i = 0; i < 60; ++i) comps.push_back(Add<TPinComp>("C" + IntToStr(i)));
  for (size_t i = 0; i + 1 < comps.size(); ++i) comps[i]->Out()->Connect(comps[i + 1]->In());
  Graph->SetAutoRoute(false);
  for (size_t i = 0; i < comps.size(); ++i)
    Box(comps[i])->SetCalcPosition({int32_t(i / 2) * 1200 + int32_t(i % 2) * 300, int32_t(i % 4 / 2) * 600});
  Graph->FNeedsModify = false;
  Graph->DoCalculateDrawingRect();
  for (int32_t i = 0; i < Graph->FLinksList->GetCount(); ++i) Graph->FLinksList->GetItem(i)->ResetPath(true);
  const float scale = 150.0f / float(Graph->GetDrawingSize().cx);
  for (TPinComp* c : comps) {
    ASSERT_LT(float(Box(c)->GetSize().cx) * scale, 2.0f);
    ASSERT_LT(float(Box(c)->GetSize().cy) * scale, 2.0f);
  }
  int32_t tinyWires = 0;
  for (int32_t i = 0; i < Graph->FLinksList->GetCount(); ++i) {
    const TCXRectF b = Graph->FLinksList->GetItem(i)->GetPathBounds();
    tinyWires += b.Width * scale < 2.0f && b.Height * scale < 2.0f;
  }
  ASSERT_EQ(tinyWires, 30);
  auto shot = [&](bool ABatched) {
    Graph->FBatchTinyBoxes = ABatched;
    CXBitmap b = Graph->GetSnapshotBitmap();
    Graph->FBatchTinyBoxes = true;
    return b;
  };
  const CXBitmap batched = shot(true), single = shot(false);
  ASSERT_EQ(batched->GetWidth(), single->GetWidth());
  ASSERT_EQ(batched->GetHeight(), single->GetHeight());
  auto channels = [](uint32_t A) {
    return std::array<int32_t, 4>{int32_t(A >> 24), int32_t((A >> 16) & 255), int32_t((A >> 8) & 255),
                                  int32_t(A & 255)};
  };
  // Ink: how far each colour channel is from white, summed over the picture.
  int32_t worst = 0, inkedBatched = 0, inkedSingle = 0;
  int64_t inkBatched = 0, inkSingle = 0;
  for (int32_t y = 0; y < batched->GetHeight(); ++y)
    for (int32_t x = 0; x < batched->GetWidth(); ++x) {
      const uint32_t a = batched->GetPixel(x, y), b = single->GetPixel(x, y);
      inkedBatched += (a & 0xFFFFFF) != 0xFFFFFF;
      inkedSingle += (b & 0xFFFFFF) != 0xFFFFFF;
      const auto ca = channels(a), cb = channels(b);
      for (size_t k = 0; k < 4; ++k) worst = std::max(worst, std::abs(ca[k] - cb[k]));
      for (size_t k = 1; k < 4; ++k) {
        inkBatched += 255 - ca[k];
        inkSingle += 255 - cb[k];
      }
    }
  EXPECT_LE(worst, 80); // under a third of a channel, in any pixel
  EXPECT_NEAR(double(inkBatched) / double(inkSingle), 1.0, 0.15);
  EXPECT_EQ(inkedBatched, inkedSingle);
  Graph->FSelectedObjects->Add(Box(comps[7]));
  const CXBitmap selected = shot(true);
  Graph->FSelectedObjects->Clear();
  EXPECT_NE(std::vector<uint8_t>(selected->Scan0(), selected->Scan0() + selected->Stride() * selected->GetHeight()),
            std::vector<uint8_t>(batched->Scan0(), batched->Scan0() + batched->Stride() * batched->GetHeight()));
  if (const char* dir = std::getenv("KV_THUMBNAIL_DIR")) {
    batched->Save(String(dir) + "/thumbnail-batched.png", "png");
    single->Save(String(dir) + "/thumbnail-single.png", "png");
  }
}

TEST_F(DiagramDraw, AThumbnailOfTinyBoxesShowsEveryBoxAndWireAsItsGoldenDoes) {
  // 600 boxes 400 units apart on a 30 x 20 grid, each wired to the next and
  // every seventh far across: at 150 pixels each box is about a pixel and each
  // wire to the next below two, drawn on the thumbnail's own picture; the long
  // wires are drawn as ever. Every box inks its pixels, and the picture is its
  // golden's (looked at when made), as is the one of every part drawn whole.
  std::vector<TPinComp*> comps;
  Graph->BeginUpdate(); // no undo step (and its picture) per box made
  for (int32_t i = 0; i < 600; ++i) comps.push_back(Add<TPinComp>("C" + IntToStr(i)));
  Graph->EndUpdate();
  for (size_t i = 0; i + 1 < comps.size(); ++i) comps[i]->Out()->Connect(comps[i + 1]->In());
  for (size_t i = 0; i < comps.size(); i += 7) comps[i]->Out()->Connect(comps[(i * 13 + 5) % comps.size()]->In());
  Graph->SetAutoRoute(false);
  for (size_t i = 0; i < comps.size(); ++i)
    Box(comps[i])->SetCalcPosition({int32_t(i % 30) * 400, int32_t(i / 30) * 300});
  Graph->FNeedsModify = false;
  Graph->DoCalculateDrawingRect();
  for (int32_t i = 0; i < Graph->FLinksList->GetCount(); ++i) Graph->FLinksList->GetItem(i)->ResetPath(true);
  Graph->FBatchTinyBoxes = false;
  const CXBitmap single = Graph->GetSnapshotBitmap(); // every box and wire drawn whole, one by one
  Graph->FBatchTinyBoxes = true;
  const CXBitmap thumbnail = Graph->GetSnapshotBitmap();
  const float scale = 150.0f / float(Graph->GetDrawingSize().cx);
  for (TPinComp* c : comps) {
    const TPoint p = Box(c)->GetPosition();
    const TSize size = Box(c)->GetSize();
    ASSERT_LT(float(size.cx) * scale, 2.0f);
    int32_t inked = 0;
    for (int32_t y = int32_t(float(p.Y) * scale); y <= int32_t(float(p.Y + size.cy) * scale); ++y)
      for (int32_t x = int32_t(float(p.X) * scale); x <= int32_t(float(p.X + size.cx) * scale); ++x)
        if ((thumbnail->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++inked;
    EXPECT_GT(inked, 0) << c->Name();
  }
  // The golden is the thumbnail; the boxes and wires drawn whole look the same.
  EXPECT_TRUE(MatchesDiagramGolden(*single, "thumbnail-tiny-boxes"));
  EXPECT_TRUE(MatchesDiagramGolden(*thumbnail, "thumbnail-tiny-boxes"));
}

TEST_F(DiagramDraw, APassWithoutOverlaysShowsNoShadowNoWireBeingDrawnAndNoRubberBand) {
  auto* a = Add<TPinComp>("A");
  auto* b = Add<TPinComp>("B");
  Box(a)->SetCalcPosition({0, 0});
  Box(b)->SetCalcPosition({160, 0});
  Graph->FNeedsModify = false;
  Graph->DoCalculateDrawingRect();
  Graph->FSelectedObjects->Add(Box(a));
  auto shot = [&](bool AOverlays) {
    TSize s = Graph->GetDrawingSize();
    CXBitmap bitmap(TCXBitmap::Create(s.cx, s.cy));
    CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
    Graph->BeginDraw(false, true);
    EXPECT_TRUE(Graph->Draw(g, {0, 0, s.cx, s.cy}, false, false, AOverlays, false, true));
    g->Flush();
    return std::vector<uint8_t>(bitmap->Scan0(), bitmap->Scan0() + bitmap->Stride() * bitmap->GetHeight());
  };
  // A wire drawn from A's Out colours the pins it may join in any pass; its
  // curve shows only while the pointer is in the view.
  Graph->FConnectingPoints->Add(Point(a->Out()));
  const std::vector<uint8_t> plain = shot(true);
  // Every overlay at once: a drag offset, the wire's curve, a rubber band.
  Graph->FOffset = {48, 32};
  Graph->SetMouseInForm(true);
  Graph->FRealMousePos = {Point(b->In())->GetAbsoluteX(), Point(b->In())->GetAbsoluteY()};
  Graph->FInRectSelection = true;
  Graph->SetMouseDownPoint({300, 300});
  Graph->FMouseOffsetNoGrid = {-100, -80};
  EXPECT_EQ(shot(false), plain);
  EXPECT_NE(shot(true), plain);
  Graph->FConnectingPoints->Clear();
  Graph->SetMouseInForm(false);
  Graph->FInRectSelection = false;
  Graph->FOffset = {};
}

TEST_F(DiagramDraw, APassDrawsOnlyTheLinksThatReachIntoItsRectangle) {
  auto* a = Add<TPinComp>("A");
  auto* b = Add<TPinComp>("B");
  a->Out()->Connect(b->In());
  Graph->FNeedsModify = false;
  Graph->DoCalculateDrawingRect();
  TRZELink* link = Graph->FLinksList->GetItem(0);
  // A routed wire far right of both boxes, down a column of its own.
  const TPoint pts[] = {{700, 100}, {700, 500}};
  link->DoPathFound(pts, {700, 100}, {700, 500});
  // The wire stands as routed here: no routing run.
  Graph->FLinksArranged = true;
  Graph->FHighlightedComponent = nullptr;
  TSize s = Graph->GetDrawingSize();
  ASSERT_GT(s.cx, 720);
  struct TCase {
    TRect Rect;
    bool Drawn;
  };
  for (const TCase& k : {TCase{{0, 0, 680, s.cy}, false}, TCase{{0, 0, 695, s.cy}, true},
                         TCase{{705, 0, s.cx, s.cy}, true}, TCase{{0, 520, s.cx, s.cy}, false}}) {
    CXBitmap bitmap(TCXBitmap::Create(s.cx + 2, s.cy + 2));
    CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
    g->Clear(0xFFFFFFFF);
    Graph->SetShowGrid(false);
    EXPECT_TRUE(Graph->Draw(g, k.Rect, false, false, false, false, true));
    g->Flush();
    EXPECT_EQ(bitmap->GetPixel(700, 300) != Graph->GetBackgroundColor(), k.Drawn) << k.Rect.Left << "," << k.Rect.Top;
  }
}

TEST_F(DiagramDraw, CaptionButtonsAskTheViews) {
  Menu->MenuItems = 2;
  auto* c = Add<TPinComp>("A");
  TRZEComponent* box = Laid(c);
  box->SetCalcPosition({96, 64});
  Ref<TCountingView> view(TCountingView::Create());
  Graph->Link(Ref<IDefignerForm>(view.Get()));
  Graph->SetZoom(0.5f);
  auto* setup = static_cast<TRZEButton*>(box->GetInnerObjects()->FButtonList->GetItem(0));
  auto* drop = static_cast<TRZEButton*>(box->GetInnerObjects()->FButtonList->GetItem(1));
  setup->Click();
  EXPECT_EQ(view->Edited, box);
  drop->Click();
  EXPECT_EQ(view->Menued, box);
  TPoint p = drop->GetAbsolutePosition();
  EXPECT_EQ(view->MenuAt, (TPoint{int32_t(std::lrint(p.X * 0.5)), int32_t(std::lrint(p.Y * 0.5)) + 12}));
  Graph->Unlink(Ref<IDefignerForm>(view.Get()));
}

TEST_F(DiagramDraw, OverlappingTopLevelBoxesGetAHaloAndTouchingOnesDoNot) {
  auto* a = Add<TPinComp>("A");
  auto* b = Add<TPinComp>("B");
  TRZEComponent* ba = Laid(a);
  TRZEComponent* bb = Laid(b);
  int32_t h = ba->GetSize().cy;
  ba->SetCalcPosition({0, 0});
  struct Case {
    TPoint B;
    bool Overlaps;
  };
  for (const Case& k : {Case{{0, h}, false}, Case{{0, -bb->GetSize().cy}, false}, Case{{0, h - 2}, true},
                        Case{{ba->GetSize().cx, 0}, false}, Case{{ba->GetSize().cx - 1, 0}, true}}) {
    bb->SetCalcPosition(k.B);
    EXPECT_EQ(ba->ComponentOverlaps(), k.Overlaps) << k.B.X << "," << k.B.Y;
  }
}

TEST_F(DiagramDraw, APassFindsTheSameHalosAsEachBoxAskingForItself) {
  // A crowd of boxes on a small grid, so that many touch and overlap; a
  // dispatcher among them counts as a box the others may overlap.
  std::vector<TRZEComponent*> boxes;
  for (int32_t i = 0; i < 40; ++i) boxes.push_back(Laid(Add<TPinComp>("P")));
  Ref<TRZBasicStateDispatcher> hub(TRZBasicStateDispatcher::Create("Hub"));
  static_cast<TPinComp*>(boxes[0]->GetComponent())->State()->ConnectToState(hub.Get());
  for (uint32_t seed : {1u, 2u, 3u}) {
    uint32_t r = seed;
    auto next = [&r](int32_t AUpTo) {
      r = r * 1103515245u + 12345u;
      return int32_t((r >> 8) % uint32_t(AUpTo));
    };
    for (TRZEComponent* b : boxes) b->SetCalcPosition({next(40) * 16, next(40) * 16});
    Graph->FProxiesList.GetDispatcher(0)->SetCalcPosition({next(40) * 16, next(40) * 16});
    Graph->FindOverlappingBoxes();
    int32_t haloed = 0;
    for (TRZEComponent* b : boxes) {
      EXPECT_EQ(Graph->FOverlappingBoxes.count(b) > 0, b->ComponentOverlaps()) << "seed " << seed;
      haloed += b->ComponentOverlaps() ? 1 : 0;
    }
    EXPECT_GT(haloed, 0);
    EXPECT_LT(haloed, 40);
  }
  static_cast<TPinComp*>(boxes[0]->GetComponent())->State()->DisconnectFromState(hub.Get());
  hub = nullptr;
}

// Nested box, pin list, property box, dispatcher, label, a routed and hovered
// wire, an unrouted one, a selection, a drag shadow and a rubber band.
struct DiagramGolden : DiagramLayout {
  void BuildSample() {
    Menu->MenuItems = 2;
    host = Add<TPinComp>("Host");
    sub = static_cast<TSubComp*>(
        Designer->Add([&](TComponent* R) { return TSubComp::Create(R, host, nullptr, 0); }, "Sub"));
    list = Add<TListComp>("Mixer");
    nest = Add<TNestComp>("Levels");
    hub = Ref<TRZBasicStateDispatcher>(TRZBasicStateDispatcher::Create("Hub"));
    host->State()->ConnectToState(hub.Get());
    other = TDataModule::Create(nullptr);
    other->SetName("UnitB");
    remote = TPinComp::Create(other);
    remote->SetName("R");
    list->Out()->Connect(remote->In());
    Box(host)->SetCalcPosition({0, 0});
    Box(list)->SetCalcPosition({224, 0});
    Box(nest)->SetCalcPosition({0, 160});
    Graph->FProxiesList.GetDispatcher(0)->SetCalcPosition({224, 160});
    Graph->FProxiesList.GetLabel(0)->SetCalcPosition({352, 16});
    host->Out()->Connect(sub->In());
    Graph->FSelectedObjects->Add(Box(list));
    Graph->FNeedsModify = false;
    Graph->DoCalculateDrawingRect();
    // The wire from Host's Out to Sub's In routed around the right of the box, and under the pointer.
    TRZELink* routed = Graph->FLinksList->GetLink(Point(host->Out()), Point(sub->In()));
    ASSERT_NE(routed, nullptr);
    TPoint from{Point(host->Out())->GetAbsoluteX(), Point(host->Out())->GetAbsoluteY()};
    TPoint to{Point(sub->In())->GetAbsoluteX(), Point(sub->In())->GetAbsoluteY()};
    const TPoint pts[] = {from, {from.X + 32, from.Y}, {from.X + 32, to.Y + 48}, {to.X - 32, to.Y + 48},
                          {to.X - 32, to.Y}, to};
    routed->DoPathFound(pts, from, to);
    Graph->FHighlightedComponent = routed;
  }
  void TearDown() override {
    Graph = nullptr;
    FreeObject(other);
    hub = nullptr;
    DiagramLayout::TearDown();
  }
  // AOverlays: a drag offset and a rubber band; AFromSnapshot draws whatever overlays are due.
  CXBitmap Shot(float AZoom, bool AGrid, bool AOverlays, bool AFromSnapshot = false) {
    Graph->SetZoom(AZoom);
    TSize s = Graph->GetDrawingSize();
    int32_t w = int32_t(std::lrint(s.cx * AZoom)) + 2, h = int32_t(std::lrint(s.cy * AZoom)) + 2;
    CXBitmap bitmap(TCXBitmap::Create(w, h));
    CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
    g->Clear(0xFFFFFFFF);
    Graph->SetShowGrid(AGrid);
    if (AOverlays) {
      Graph->FOffset = {32, 16};
      Graph->FInRectSelection = true;
      Graph->SetMouseDownPoint({200, 300});
      Graph->FMouseOffsetNoGrid = {120, 60};
    }
    Graph->FNeedsModify = false;
    Graph->DoCalculateDrawingRect();
    // The sample's wires stand as set (one routed by hand, one unrouted): no routing run.
    Graph->FLinksArranged = true;
    Graph->BeginDraw(true, true);
    EXPECT_TRUE(Graph->Draw(g, {0, 0, w, h}, true, true, AOverlays || AFromSnapshot, true, true));
    g->Flush();
    Graph->FOffset = {};
    Graph->FInRectSelection = false;
    return bitmap;
  }
  TPinComp* host = nullptr;
  TSubComp* sub = nullptr;
  TListComp* list = nullptr;
  TNestComp* nest = nullptr;
  Ref<TRZBasicStateDispatcher> hub;
  TDataModule* other = nullptr;
  TPinComp* remote = nullptr;
};

TEST_F(DiagramGolden, TheSampleDiagramMatchesItsGoldensAtBothZoomsModesAndGrids) {
  BuildSample();
  ASSERT_EQ(Graph->FProxiesList.GetCountLabels(), 1);
  ASSERT_EQ(Graph->FProxiesList.GetCountDispatchers(), 1);
  ASSERT_TRUE(Box(sub)->GetIsContained());
  struct Case {
    const char* Name;
    float Zoom;
    bool Execute, Grid, Overlays;
  };
  for (const Case& k : {Case{"design-z1-grid", 1.0f, false, true, true}, Case{"design-z1-nogrid", 1.0f, false, false, false},
                        Case{"design-z05-grid", 0.5f, false, true, false}, Case{"design-z05-nogrid", 0.5f, false, false, false},
                        Case{"execute-z1-grid", 1.0f, true, true, false}, Case{"execute-z1-nogrid", 1.0f, true, false, false},
                        Case{"execute-z05-grid", 0.5f, true, true, false}, Case{"execute-z05-nogrid", 0.5f, true, false, false}}) {
    ShowMode(k.Execute ? dmExecute : dmDesign);
    CXBitmap shot = Shot(k.Zoom, k.Grid, k.Overlays);
    EXPECT_TRUE(MatchesDiagramGolden(*shot, k.Name));
  }
  // Wires being drawn: from Mixer's Out, which may join the pin under the
  // pointer (Levels' Settings.Level: three bands), and from Host's In, which
  // may not (two bands).
  Graph->StopExecution();
  Graph->SetZoom(1.0f);
  TRZEPinProxyPoint* target = Point(nest->SettingsLevel());
  Graph->FConnectingPoints->Add(Point(list->Out()));
  Graph->FConnectingPoints->Add(Point(host->In()));
  Graph->SetMouseInForm(true);
  Graph->FRealMousePos = {target->GetAbsoluteX(), target->GetAbsoluteY()};
  ASSERT_EQ(Graph->PinHitTest(Graph->RecalculateZoomPoint(Graph->FRealMousePos)), target);
  EXPECT_TRUE(MatchesDiagramGolden(*Shot(1.0f, true, false, true), "design-z1-connecting"));
  Graph->FConnectingPoints->Clear();
  Graph->SetMouseInForm(false);
  Graph->FRealMousePos = {-100, -100};

  // The grid is never drawn while executing: grid on and off give the same picture.
  ShowMode(dmExecute);
  CXBitmap on = Shot(1.0f, true, false), off = Shot(1.0f, false, false);
  EXPECT_EQ(std::vector<uint8_t>(on->Scan0(), on->Scan0() + on->Stride() * on->GetHeight()),
            std::vector<uint8_t>(off->Scan0(), off->Scan0() + off->Stride() * off->GetHeight()));
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
