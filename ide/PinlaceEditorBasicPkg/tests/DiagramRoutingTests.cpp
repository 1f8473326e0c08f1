// The routing worker: arranging (records, stub indents, the grid budget),
// routing on the worker, auto-routing off and on, cancelling a run in the
// middle of a search, FillLinks and RemoveRelatedPins, and a stress run that
// moves boxes, adds and removes links, links views and destroys the graph
// while the worker routes (run under TSan).
#include <pthread.h>

#include <atomic>
#include <random>

#include "DiagramDrawSupport.h"
#include "RZEPathFinder.h"
#include "RZEPathRouter.h"
#include "RZEditorRouting.h"
#include "WaitTestSupport.h"

namespace Korvane {
namespace diagramtest {
namespace {

// A view that counts repaint requests and notes whether one came from the worker.
class TRoutingView : public TInterfacedObject, public IDefignerForm {
  KV_CLASS_INLINE(TRoutingView, TInterfacedObject, IDefignerForm)
public:
  void CalculateDrawingSize() override {}
  void ComponentEditor(TRZEComponent*) override {}
  void ComponentMenu(TRZEComponent*, const TPoint&) override {}
  void Invalidate() override {}
  void RequestInvalidate() override {
    ++Requests;
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (String(name) == "Auto Routing") ++FromWorker;
  }
  TObject* GetSurface() override { return nullptr; }
  void UnlinkFromGraph() override {}
  std::atomic<int32_t> Requests = 0, FromWorker = 0;
};

struct DiagramRouting : DiagramLayout {
  // Sizes and drawing rectangle as a drawing pass finds them.
  void Prepare() {
    Graph->FNeedsModify = false;
    Graph->DoCalculateDrawingRect();
  }
  TRZELinkRoutWrapper* Record(TRZELink* ALink) {
    for (TRZELinkRoutWrapper* w : Graph->FRoutingLinks)
      if (w->Link == ALink) return w;
    return nullptr;
  }
  TRZELink* LinkOf(TRZBasicPin* A, TRZBasicPin* B) { return Graph->FLinksList->GetLink(Point(A), Point(B)); }
  TPoint At(TRZBasicPin* APin) { return {Point(APin)->GetAbsoluteX(), Point(APin)->GetAbsoluteY()}; }
  // Moves C's box so that APin stands at AWhere.
  void PutPin(TComponent* C, TRZBasicPin* APin, const TPoint& AWhere) {
    TPoint box = Box(C)->GetPosition(), pin = At(APin);
    Box(C)->SetCalcPosition({AWhere.X - (pin.X - box.X), AWhere.Y - (pin.Y - box.Y)});
  }
  bool AllRouted() {
    for (int32_t i = 0; i < Graph->FLinksList->GetCount(); ++i)
      if (!Graph->FLinksList->GetItem(i)->GetPathUpdated()) return false;
    return true;
  }
  // Three sources into the first three of a list's four inputs, the middle one from A.
  void BuildListFan() {
    A = Add<TPinComp>("A");
    X = Add<TPinComp>("X");
    Y = Add<TPinComp>("Y");
    L = Add<TListComp>("Mixer");
    for (auto* c : {A, X, Y}) Laid(c);
    Laid(L);
    L->Inputs()->GetPin(0)->Connect(X->Out());
    L->Inputs()->GetPin(1)->Connect(A->Out());
    L->Inputs()->GetPin(2)->Connect(Y->Out());
    Box(A)->SetCalcPosition({0, 0});
    Box(X)->SetCalcPosition({0, 400});
    Box(Y)->SetCalcPosition({0, 800});
    Box(L)->SetCalcPosition({640, 0});
  }
  TPinComp *A = nullptr, *X = nullptr, *Y = nullptr;
  TListComp* L = nullptr;
};

TEST_F(DiagramRouting, ADiagramWithoutLinksBuildsNoGridAndWakesNoRun) {
  Add<TPinComp>("A");
  Prepare();
  Graph->ArrangeLinks();
  EXPECT_EQ(Graph->FRoutingGrid, nullptr);
  EXPECT_TRUE(Graph->FRoutingLinks.empty());
  EXPECT_FALSE(Graph->FInRouting);
  EXPECT_FALSE(Graph->FNeedsRouting);
  // Not arranged: every drawing checks again.
  EXPECT_FALSE(Graph->FLinksArranged);
  EXPECT_TRUE(Graph->WaitForRouting(0));
  EXPECT_EQ(Graph->FRoutingRuns, 0);
}

TEST_F(DiagramRouting, StubsGrowInwardsOnASideAndSignTheSide) {
  BuildListFan();
  // Of three connected inputs on the left the outer two turn one cell out, the middle one two.
  struct Case {
    TRZBasicPin* Source;
    int32_t Input;
    int32_t Start, End;
  };
  for (const Case& k : {Case{X->Out(), 0, 1, -1}, Case{A->Out(), 1, 1, -2}, Case{Y->Out(), 2, 1, -1}}) {
    TRZELink* link = LinkOf(k.Source, L->Inputs()->GetPin(k.Input));
    ASSERT_NE(link, nullptr) << k.Input;
    TRZELinkRoutWrapper w(link);
    EXPECT_EQ(w.StartPinIndent, k.Start) << k.Input;
    EXPECT_EQ(w.EndPinIndent, k.End) << k.Input;
    EXPECT_FALSE(w.StartPointIsLeftSide);
    EXPECT_TRUE(w.EndPointIsLeftSide);
    EXPECT_EQ(w.StartPoint, At(k.Source));
    EXPECT_EQ(w.EndPoint, At(L->Inputs()->GetPin(k.Input)));
    TPoint box = Box(L)->GetPosition();
    EXPECT_EQ(w.EndFilterRect, (TRect{box.X, box.Y, box.X + Box(L)->GetSize().cx, box.Y + Box(L)->GetSize().cy}));
  }
}

TEST_F(DiagramRouting, NearPinsDropTheBeginStubAndShortenTheEndStub) {
  BuildListFan();
  Graph->SetAutoRoute(false);
  // A's wire ends on the middle input (stub -2): distance in cells less one against the stubs.
  struct Case {
    int32_t Cells;  // from A's Out to the input, straight right
    int32_t Start, End;
  };
  for (const Case& k : {Case{21, 1, -2}, Case{5, 1, -2}, Case{4, 1, -1}, Case{3, 0, -1}, Case{2, 0, -1}}) {
    Prepare();
    PutPin(L, L->Inputs()->GetPin(1), {At(A->Out()).X + 16 * k.Cells, At(A->Out()).Y});
    Graph->ArrangeLinks();
    TRZELinkRoutWrapper* w = Record(LinkOf(A->Out(), L->Inputs()->GetPin(1)));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->StartPinIndent, k.Start) << k.Cells;
    EXPECT_EQ(w->EndPinIndent, k.End) << k.Cells;
  }
}

TEST_F(DiagramRouting, AWireEndingOnADispatcherGetsAnEndStubOfTwo) {
  auto* host = Add<TPinComp>("Host");
  Ref<TRZBasicStateDispatcher> hub(TRZBasicStateDispatcher::Create("Hub"));
  host->State()->ConnectToState(hub.Get());
  ASSERT_EQ(Graph->FProxiesList.GetCountDispatchers(), 1);
  Graph->FProxiesList.GetDispatcher(0)->SetCalcPosition({400, 0});
  Box(host)->SetCalcPosition({0, 0});
  Graph->SetAutoRoute(false);
  Prepare();
  Graph->ArrangeLinks();
  ASSERT_EQ(Graph->FRoutingLinks.size(), 1u);
  TRZELinkRoutWrapper* w = Graph->FRoutingLinks[0];
  ASSERT_TRUE(w->EndIsDispatcher);
  EXPECT_EQ(w->EndPin, Graph->FProxiesList.GetDispatcher(0)->GetDispatcherPin());
  EXPECT_EQ(w->EndPinIndent, 2);
  Graph = nullptr;
  hub = nullptr;
}

TEST_F(DiagramRouting, TheWorkerRoutesEveryLinkAndAsksTheViewsToRepaint) {
  BuildListFan();
  Ref<TRoutingView> view(TRoutingView::Create());
  Graph->Link(Ref<IDefignerForm>(view.Get()));
  Prepare();
  Graph->ArrangeLinks();
  EXPECT_TRUE(Graph->FLinksArranged);
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  EXPECT_TRUE(AllRouted());
  EXPECT_EQ(Graph->FRoutingRunsEnded, 1);
  // The run is gone; the next drawing recalculates the size and renews the snapshot.
  EXPECT_EQ(Graph->FRoutingGrid, nullptr);
  EXPECT_TRUE(Graph->FRoutingLinks.empty());
  EXPECT_FALSE(Graph->FNeedsRouting);
  EXPECT_TRUE(Graph->FNeedsSnapshot);
  EXPECT_TRUE(Graph->FWeNeedCalculateDrawingRect);
  // One request per wire from the worker, and one when the run ends (after it is marked ended).
  EXPECT_TRUE(KVWaitUntil([&] { return view->FromWorker.load() == 4; })) << view->FromWorker;
  // Each path runs between its pins and keeps the bounds of the wires.
  for (int32_t i = 0; i < Graph->FLinksList->GetCount(); ++i) {
    TRZELink* link = Graph->FLinksList->GetItem(i);
    TCXRectF b = link->GetPath()->GetBounds();
    for (TRZEPinProxyPoint* p : {link->GetBeginPoint(), link->GetEndPoint()}) {
      EXPECT_GE(float(p->GetAbsoluteX()), b.X - 0.5f);
      EXPECT_LE(float(p->GetAbsoluteX()), b.X + b.Width + 0.5f);
    }
  }
  // Arranged already: nothing happens until the geometry changes.
  Graph->ArrangeLinks();
  EXPECT_TRUE(Graph->WaitForRouting(0));
  EXPECT_EQ(Graph->FRoutingRuns, 1);
  Graph->Unlink(Ref<IDefignerForm>(view.Get()));
}

// A run that ends while the thumbnail is drawn asks for a drawing-size
// calculation: the thumbnail leaves it to the views (it would move every
// box), and the request stays, whether one was pending before or not.
TEST_F(DiagramRouting, ARunEndingWhileTheThumbnailIsDrawnMovesNoBoxAndItsRequestStays) {
  BuildListFan();
  Prepare();
  std::atomic<bool> release = false, armed = false;
  // The worker waits before its first wire until the thumbnail measures a pin's text.
  Graph->FOnBeforeRoute = [&](int32_t) { KVWaitUntil([&] { return release.load(); }); };
  struct TRestore {
    DiagramRouting* Test;
    std::atomic<bool>& Release;
    TCXTextMeasurer Old;
    ~TRestore() {
      Release = true;
      EXPECT_TRUE(Test->Graph->WaitForRouting(kKVWaitMs));
      Test->Graph->FOnBeforeRoute = nullptr;
      SetCXTextMeasurer(Old);
    }
  } restore{this, release, SetCXTextMeasurer([&](const TCXFont&, const String& AText) {
              if (armed.exchange(false)) {
                release = true;
                EXPECT_TRUE(Graph->WaitForRouting(kKVWaitMs));
              }
              return TCXSizeF{6.0f * float(AText.size()), 13.0f};
            })};
  const std::vector<TComponent*> boxes{A, X, Y, L};
  for (bool pending : {true, false}) {
    SCOPED_TRACE(pending ? "a calculation pending" : "none pending");
    release = false;
    const int32_t ended = Graph->FRoutingRunsEnded;
    Graph->InvalidateLinks();
    Graph->ArrangeLinks();
    ASSERT_TRUE(Graph->FInRouting);
    if (pending) Box(A)->SetPosition({0, 0});
    ASSERT_EQ(Graph->FWeNeedCalculateDrawingRect, pending);
    std::vector<TPoint> placed;
    for (TComponent* c : boxes) placed.push_back(Box(c)->GetPosition());
    armed = true;
    Graph->GetSnapshotBitmap();
    ASSERT_FALSE(armed) << "no text was measured while drawing";
    EXPECT_GT(Graph->FRoutingRunsEnded, ended);
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(Box(boxes[i])->GetPosition(), placed[i]) << boxes[i]->Name();
    EXPECT_TRUE(Graph->FWeNeedCalculateDrawingRect) << "the calculation waits for the views";
    // A drawing pass of a view takes it up once routing is idle.
    ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
    Prepare();
  }
}

TEST_F(DiagramRouting, WithAutoRoutingOffLinksKeepTheirPathsOrCurvesUntilItIsTurnedOn) {
  BuildListFan();
  Prepare();
  Graph->ArrangeLinks();
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  TRZELink* moved = LinkOf(A->Out(), L->Inputs()->GetPin(1));
  TRZELink* kept = LinkOf(X->Out(), L->Inputs()->GetPin(0));
  CXGraphicsPath movedPath = moved->GetPath(), keptPath = kept->GetPath();

  Graph->SetAutoRoute(false);
  // Down by 160: the mixer stays the top-most box, so nothing else shifts.
  const TPoint a = Box(A)->GetPosition();
  Box(A)->SetCalcPosition({a.X, a.Y + 160});
  Prepare();
  Graph->ArrangeLinks();
  // Built, not woken: the records wait; a link whose pins moved has the curve, the other its old path.
  EXPECT_NE(Graph->FRoutingGrid, nullptr);
  EXPECT_EQ(Graph->FRoutingLinks.size(), 3u);
  EXPECT_TRUE(Graph->FNeedsRouting);
  EXPECT_FALSE(Graph->FInRouting);
  EXPECT_EQ(Graph->FRoutingRuns, 1);
  EXPECT_NE(moved->GetPath().Get(), movedPath.Get());
  EXPECT_EQ(kept->GetPath().Get(), keptPath.Get());
  EXPECT_FALSE(moved->GetPathUpdated());
  EXPECT_FALSE(kept->GetPathUpdated());

  Graph->SetAutoRoute(true);
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  EXPECT_EQ(Graph->FRoutingRunsEnded, 2);
  EXPECT_TRUE(AllRouted());
  EXPECT_FALSE(Graph->FNeedsRouting);

  // Records built with auto-routing off, then freed (a link went): turning it on waits for nothing.
  Graph->SetAutoRoute(false);
  Graph->InvalidateLinks();
  Graph->ArrangeLinks();
  Graph->CancelRouting();
  ASSERT_TRUE(Graph->FNeedsRouting);
  Graph->SetAutoRoute(true);
  EXPECT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  EXPECT_FALSE(Graph->FInRouting);
}

TEST_F(DiagramRouting, CancellingInTheMiddleOfASearchRoutesNoMoreWiresAndFreesTheRun) {
  BuildListFan();
  std::atomic<int32_t> reached = -1;
  Graph->FOnBeforeRoute = [&](int32_t AIndex) {
    reached = AIndex;
    // The second wire waits until the user-interface thread has cancelled.
    if (AIndex == 1) KVWaitUntil([&] { return Graph->FRoutingGrid->GetCanceled(); });
  };
  Prepare();
  Graph->ArrangeLinks();
  ASSERT_TRUE(KVWaitUntil([&] { return reached.load() == 1; }));
  Graph->CancelRouting();
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(Graph->FRoutingGrid, nullptr);
  EXPECT_TRUE(Graph->FRoutingLinks.empty());
  EXPECT_FALSE(Graph->FInRouting);
  EXPECT_TRUE(Graph->WaitForRouting(0));
  // Only the first wire was delivered.
  int32_t routed = 0;
  for (int32_t i = 0; i < Graph->FLinksList->GetCount(); ++i) routed += Graph->FLinksList->GetItem(i)->GetPathUpdated();
  EXPECT_EQ(routed, 1);
  EXPECT_EQ(Graph->FRoutingRunsEnded, 0);
  Graph->FOnBeforeRoute = nullptr;

  // The next arrangement routes them all.
  Graph->InvalidateLinks();
  Graph->ArrangeLinks();
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  EXPECT_TRUE(AllRouted());
}

TEST_F(DiagramRouting, ADrawingBeyondTheCellBudgetIsNotRoutedAndKeepsItsCurves) {
  A = Add<TPinComp>("A");
  auto* b = Add<TPinComp>("B");
  b->In()->Connect(A->Out());
  Box(A)->SetCalcPosition({0, 0});
  Box(b)->SetCalcPosition({40000, 40000});
  Prepare();
  const TSize size = Graph->GetDrawingSize();
  ASSERT_GT(TPFGrid::CellCount(size.cx - 16, size.cy - 16, 16, 5), RZEMaxRoutingCells);
  Graph->ArrangeLinks();
  EXPECT_TRUE(Graph->FLinksArranged);
  EXPECT_EQ(Graph->FRoutingGrid, nullptr);
  EXPECT_FALSE(Graph->FInRouting);
  EXPECT_FALSE(Graph->FNeedsRouting);
  TRZELink* link = Graph->FLinksList->GetItem(0);
  EXPECT_TRUE(link->GetPath());
  EXPECT_FALSE(link->GetPathUpdated());
  EXPECT_EQ(Graph->FRoutingRuns, 0);
}

TEST_F(DiagramRouting, FillLinksMakesOneLinkPerExistingConnection) {
  A = Add<TPinComp>("A");
  auto* b = Add<TPinComp>("B");
  b->In()->Connect(A->Out());
  Ref<TRZBasicStateDispatcher> hub(TRZBasicStateDispatcher::Create("Hub"));
  b->State()->ConnectToState(hub.Get());
  ASSERT_EQ(Graph->FLinksList->GetCount(), 2);
  // The links go, the runtime keeps its connections.
  while (Graph->FLinksList->GetCount() > 0) Graph->FLinksList->GetItem(0)->Free();
  Graph->FillLinks();
  EXPECT_EQ(Graph->FLinksList->GetCount(), 2);
  EXPECT_NE(LinkOf(A->Out(), b->In()), nullptr);
  EXPECT_NE(Graph->FLinksList->GetLink(Point(b->State()), Graph->FProxiesList.GetDispatcher(0)->GetDispatcherPin()),
            nullptr);
  // Again: nothing more.
  Graph->FillLinks();
  EXPECT_EQ(Graph->FLinksList->GetCount(), 2);
  Graph = nullptr;
  hub = nullptr;
}

TEST_F(DiagramRouting, RemoveRelatedPinsTakesTheBoxsPointsOutOfEveryList) {
  A = Add<TPinComp>("A");
  auto* b = Add<TPinComp>("B");
  b->In()->Connect(A->Out());
  std::vector<TRZEPinProxyPoint*> points = Box(b)->GetAllPins()->CopyItems();
  ASSERT_EQ(points.size(), 3u);
  Graph->RemoveRelatedPins(Box(b));
  for (TRZEPinProxyPoint* p : points) {
    EXPECT_LT(Graph->FMainAllPins.IndexOf(p), 0);
    EXPECT_LT(Graph->FMainSinkPins.IndexOf(p), 0);
    EXPECT_LT(Graph->FMainStatePins.IndexOf(p), 0);
  }
  EXPECT_GE(Graph->FMainAllPins.IndexOf(Point(A->Out())), 0);
  EXPECT_EQ(Graph->FLinksList->GetCount(), 0);
}

// Moves boxes, connects and disconnects pins, links and unlinks views, and
// now and then destroys the graph and makes a new one, all while the worker
// routes; ends with one full run that routes every link.
TEST_F(DiagramRouting, StressMovingConnectingAndDestroyingWhileRouting) {
  std::vector<TPinComp*> comps;
  for (int32_t i = 0; i < 10; ++i) {
    comps.push_back(Add<TPinComp>("C"));
    Laid(comps.back());
    Box(comps.back())->SetCalcPosition({(i % 4) * 192, (i / 4) * 128});
  }
  std::mt19937 rng(27);
  auto pick = [&] { return comps[rng() % comps.size()]; };
  Ref<TRoutingView> view(TRoutingView::Create());
  for (int32_t step = 0; step < 300; ++step) {
    switch (rng() % 6) {
    case 0:
    case 1: {
      TPinComp* c = pick();
      Box(c)->SetCalcPosition({int32_t(rng() % 50) * 16, int32_t(rng() % 30) * 16});
      break;
    }
    case 2: pick()->In()->Connect(pick()->Out()); break;
    case 3: pick()->In()->Disconnect(); break;
    case 4:
      if (rng() % 2) Graph->Link(Ref<IDefignerForm>(view.Get()));
      else Graph->Unlink(Ref<IDefignerForm>(view.Get()));
      break;
    case 5:
      if (rng() % 8 == 0) {
        Graph = nullptr;
        MakeGraph();
      }
      break;
    }
    Graph->FNeedsModify = false;
    if (Graph->FWeNeedCalculateDrawingRect) Graph->DoCalculateDrawingRect();
    Graph->ArrangeLinks();
  }
  // Back on a tidy layout, every wire has a way.
  for (size_t i = 0; i < comps.size(); ++i)
    Box(comps[i])->SetCalcPosition({int32_t(i % 4) * 192, int32_t(i / 4) * 128});
  Graph->Link(Ref<IDefignerForm>(view.Get()));
  Graph->FNeedsModify = false;
  Graph->CancelRouting();
  Graph->DoCalculateDrawingRect();
  Graph->InvalidateLinks();
  Graph->ArrangeLinks();
  ASSERT_TRUE(Graph->WaitForRouting(60000));
  EXPECT_GT(Graph->FLinksList->GetCount(), 0);
  EXPECT_TRUE(AllRouted());
  EXPECT_GT(view->FromWorker, 0);
  Graph->Unlink(Ref<IDefignerForm>(view.Get()));
}

// The worker on the graph's kept router: a move cancels the run waiting at its
// second wire and the next run routes the moved drawing; every path is then
// the path of a run from scratch (the router dropped), and arranging again
// with nothing moved replays every wire.
TEST_F(DiagramRouting, AfterAMoveDuringARunThePathsAreThoseOfARunFromScratch) {
  BuildListFan();
  Prepare();
  Graph->ArrangeLinks();
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  auto paths = [&] {
    std::vector<std::vector<TPointF>> all;
    for (int32_t i = 0; i < Graph->FLinksList->GetCount(); ++i)
      all.push_back(Graph->FLinksList->GetItem(i)->GetPath()->Points());
    return all;
  };
  std::atomic<int32_t> reached = -1;
  std::atomic<bool> release = false;
  Graph->FOnBeforeRoute = [&](int32_t AIndex) {
    reached = AIndex;
    if (AIndex == 1) KVWaitUntil([&] { return release.load() || Graph->FRoutingGrid->GetCanceled(); });
  };
  struct TRestore {
    TRZEGraph* Graph;
    std::atomic<bool>& Release;
    ~TRestore() {
      Release = true;
      EXPECT_TRUE(Graph->WaitForRouting(kKVWaitMs));
      Graph->FOnBeforeRoute = nullptr;
    }
  } restore{Graph.Get(), release};
  // Down by 160, then 80 more: the mixer stays the top-most box, so the drawing keeps its size.
  const TPoint a = Box(A)->GetPosition();
  Box(A)->SetCalcPosition({a.X, a.Y + 160});
  Prepare();
  Graph->ArrangeLinks();
  ASSERT_TRUE(KVWaitUntil([&] { return reached.load() == 1; }));
  reached = -1;
  Box(A)->SetCalcPosition({a.X, a.Y + 240});
  Prepare();
  Graph->ArrangeLinks();
  release = true;
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  ASSERT_TRUE(AllRouted());
  EXPECT_EQ(Graph->FRouter->Searched() + Graph->FRouter->Replayed(), 3);
  const std::vector<std::vector<TPointF>> kept = paths();

  Graph->InvalidateLinks();
  Prepare();
  Graph->ArrangeLinks();
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  EXPECT_EQ(Graph->FRouter->Replayed(), 3);
  EXPECT_EQ(paths(), kept);

  {
    std::lock_guard<std::mutex> lock(Graph->FRoutingGridSection);
    Graph->FRouter.reset();
  }
  Graph->InvalidateLinks();
  Prepare();
  Graph->ArrangeLinks();
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  EXPECT_EQ(Graph->FRouter->Searched(), 3);
  EXPECT_EQ(paths(), kept);
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
