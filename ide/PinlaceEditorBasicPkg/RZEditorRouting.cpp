// The routing worker and the graph's routing operations.
#include "RZEditorRouting.h"

#include "RZEPathFinder.h"
#include "RZEPathRouter.h"
#include "RZEditorComponent.h"

namespace Korvane {

// Splits each routing run between two threads. ArrangeLinks cancels the old run, copies the
// geometry into wrappers, sets up the router and publishes its grid; TRZERoutingThread then wakes
// and ThreadArrangeLinks takes the wires one by one until the list is empty or the grid is
// cancelled. FRoutingGrid tells whether a run exists: it is written with both FRoutingGridSection
// and FRoutingGridPointerSection held, taken in that order, so holding either is enough to read
// it. Whichever side ends a run calls RoutingEnded, which releases the callers of WaitForRouting.
KV_CLASS_IMPL(TRZERoutingThread)

namespace {

// The signed stub length of APoint: one plus the smaller number of connected
// points before or after it on its side of its box.
int32_t StubIndent(TRZEPinProxyPoint* APoint) {
  const bool left = APoint->IsLeftSide();
  const int32_t step = left ? -1 : 1;
  // Both counts start at one step, so a lone pin gets a stub of length 1. With three connected
  // pins before APoint and one after it on the right side, up is 4 and down is 2, giving 2; on the
  // left the same pins give -4 and -2, and max picks -2, again the shorter.
  int32_t up = step, down = step;
  if (TRZEBasicProxi* box = APoint->GetOwner())
    for (TRZEPinProxyPoint* p : box->GetAllPins()->Items()) {
      if (!p || p->IsLeftSide() != left) continue;
      if (p == APoint) {
        // What was counted so far lies before APoint; the count starts afresh for the pins after
        // it.
        up = down;
        down = step;
      } else if (p->IsConnected()) {
        down += step;
      }
    }
  return left ? std::max(up, down) : std::min(up, down);
}

// In absolute coordinates, like the pin positions it is used with; a point without a box gives an
// empty rectangle.
TRect PinBoxRect(TRZEPinProxyPoint* APoint) {
  TRZEBasicProxi* box = APoint->GetOwner();
  if (!box) return {};
  TPoint p = box->GetAbsolutePosition();
  TSize s = box->GetSize();
  return {p.X, p.Y, p.X + s.cx, p.Y + s.cy};
}

// The callback of one wire: the path with the positions and zones of the run.
struct TPathReceiver {
  TRZELinkRoutWrapper* Wrapper;
  TPoint Zones;
  void PathFound(const TGPoints& APoints) {
    std::vector<TPoint> points;
    points.reserve(size_t(APoints.Count()));
    for (const TPFPoint& p : APoints) points.push_back({p.X(), p.Y()});
    // The end points are the copies made for the run, so the path fits them even if the pins have
    // moved since.
    Wrapper->Link->DoPathFound(points, Wrapper->StartPoint, Wrapper->EndPoint, Zones);
  }
};

} // namespace

// Reads live pins and boxes, so it must run on the user-interface thread. An end without a pin
// point keeps the defaults: position (0, 0), indent 0, right side, empty rectangle.
TRZELinkRoutWrapper::TRZELinkRoutWrapper(TRZELink* ALink) : Link(ALink) {
  TRZEPinProxyPoint* begin = ALink->GetBeginPoint();
  TRZEPinProxyPoint* end = ALink->GetEndPoint();
  StartPin = begin;
  EndPin = end;
  if (begin) {
    StartPinIndent = StubIndent(begin);
    StartPoint = {begin->GetAbsoluteX(), begin->GetAbsoluteY()};
    StartPointIsLeftSide = begin->IsLeftSide();
    StartFilterRect = PinBoxRect(begin);
  }
  if (end) {
    EndPinIndent = StubIndent(end);
    EndPoint = {end->GetAbsoluteX(), end->GetAbsoluteY()};
    EndPointIsLeftSide = end->IsLeftSide();
    EndFilterRect = PinBoxRect(end);
    EndIsDispatcher = end->GetPinType() == ptDispatcher;
  }
}

// ---------------------------------------------------------------------------
// The worker

TRZERoutingThread::TRZERoutingThread(TRZEGraph* AOwner)
    : TBasicThread(AOwner, "Auto Routing"), FGraph(AOwner),
      FWakeEvent(TEvent::Create(rmAutoReset, false)) {
  SetPriority(tpHighest);
}

void TRZERoutingThread::Terminate() {
  TBasicThread::Terminate();
  // Signalled after the flag is set: the other way round, the worker could wake, see no
  // termination and wait again for good.
  FWakeEvent->Signal();
}

void TRZERoutingThread::IntExecute() {
  while (!IsTerminated()) {
    // A signal that comes during a run stays set and gives one more pass; several of them merge
    // into one.
    FWakeEvent->WaitFor(-1);
    if (IsTerminated()) break;
    try {
      FGraph->ThreadArrangeLinks();
    } catch (...) {
    }
  }
}

// ---------------------------------------------------------------------------
// The graph's routing

void TRZEGraph::SetAutoRoute(bool AValue) {
  if (FAutoRoute == AValue) return;
  FAutoRoute = AValue;
  // With automatic routing off, ArrangeLinks still prepares the run but wakes nobody; switching it
  // on starts that waiting run.
  if (AValue && FNeedsRouting && FRoutingThread) {
    {
      std::lock_guard<std::mutex> lock(FRoutingIdleSection);
      // Set before the wake: a quick worker could otherwise clear the flag first, and it would
      // then stay set with no run behind it.
      FInRouting = true;
    }
    FRoutingThread->Wake();
  }
  Invalidate();
}

void TRZEGraph::ArrangeLinks() {
  if (FLinksArranged) return;
  CancelRouting();
  const int32_t count = FLinksList->GetCount();
  if (count == 0) return;
  const TSize size = GetDrawingSize();
  const int32_t expansion = count / 2 + 5;
  const bool route = TPFGrid::CellCount(size.cx - 16, size.cy - 16, GRID_SIZE, expansion) <= RZEMaxRoutingCells;
  {
    std::lock_guard<std::mutex> lock(FLinkRectSection);
    // Inside out, left beyond right and top beyond bottom, so it covers nothing until paths are
    // found.
    FLinksBoundingRect = {10000, 10000, -100000, -100000};
  }
  if (!route) {
    // Too large to route: every link keeps (or takes) its temporary curve.
    for (int32_t i = 0; i < count; ++i) FLinksList->GetItem(i)->ResetPath(true);
    {
      std::lock_guard<std::mutex> lock(FLinkRectSection);
      FLinksBoundingRect = {};
    }
    FNeedsRouting = false;
    FLinksArranged = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(FRoutingGridSection);
    for (int32_t i = 0; i < count; ++i) FLinksList->GetItem(i)->ResetPath(!FAutoRoute);
    std::vector<TRect> boxes;
    for (TRZEBasicProxi* box : FProxiesList) {
      if (box->GetIsContained()) continue;
      TPoint p = box->GetPosition();
      TSize s = box->GetSize();
      boxes.push_back(TRect{p.X, p.Y, p.X + s.cx, p.Y + s.cy});
    }
    FRoutingLinks.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) FRoutingLinks.push_back(new TRZELinkRoutWrapper(FLinksList->GetItem(i)));
    std::vector<TPFWire> wires;
    std::vector<const void*> keys;
    wires.reserve(FRoutingLinks.size());
    keys.reserve(FRoutingLinks.size());
    for (TRZELinkRoutWrapper* w : FRoutingLinks) {
      // The pins' distance along both axes in grid cells, less one, limits the stubs. For pins 10
      // cells apart it is 9: indents 4 and -6 add up to 10, so the start drops to 0, and twice 6
      // is over 9 too, so the end becomes -1, keeping its side.
      const int32_t distance =
          (std::abs(w->StartPoint.X - w->EndPoint.X) + std::abs(w->StartPoint.Y - w->EndPoint.Y)) / GRID_SIZE - 1;
      if (std::abs(w->StartPinIndent) + std::abs(w->EndPinIndent) > distance) w->StartPinIndent = 0;
      if (w->EndIsDispatcher) w->EndPinIndent = 2;
      else if (2 * std::abs(w->EndPinIndent) > distance) w->EndPinIndent = w->EndPinIndent > 0 ? 1 : -1;
      const TPFLinkPins pins = MakeLinkPins(w->StartPin, w->EndPin);
      // Taken before the push, so it is the index of this wire; wires and keys must grow together
      // to stay matched.
      w->RunIndex = wires.size();
      // Directions are those of travel: a path leaves a left-side start going left, but enters a
      // left-side end going right.
      wires.push_back(TPFWire{w->StartPoint, w->EndPoint, w->StartPointIsLeftSide ? dLeft : dRight,
                              w->EndPointIsLeftSide ? dRight : dLeft, w->StartPinIndent, w->EndPinIndent, pins,
                              w->StartPointIsLeftSide, w->EndPointIsLeftSide, pins, pins, w->StartFilterRect,
                              w->EndFilterRect});
      keys.push_back(w->Link);
    }
    if (!FRouter) FRouter = std::make_shared<TPFRouter>();
    TPFGrid& grid = FRouter->BeginRun(
        TPFGridShape{size.cx - 16, size.cy - 16, GRID_SIZE, expansion, TPoint{FLeftZone, FTopZone}}, boxes,
        std::move(wires), std::move(keys));
    {
      // Published only once BeginRun has built the grid, as CancelRouting may look at it without
      // the outer section.
      std::lock_guard<std::mutex> pointer(FRoutingGridPointerSection);
      FRoutingGrid = &grid;
    }
    FRoutingZones = {FLeftZone, FTopZone};
    FNeedsRouting = true;
    if (FAutoRoute) {
      std::lock_guard<std::mutex> idle(FRoutingIdleSection);
      FInRouting = true;
    }
  }
  if (FAutoRoute && FRoutingThread) FRoutingThread->Wake();
  FLinksArranged = true;
}

void TRZEGraph::CancelRouting() {
  // Drops a signal not yet taken; a worker already awake finds no grid and leaves.
  if (FRoutingThread) FRoutingThread->ResetWake();
  {
    // The worker frees the grid of a run it finished: look under the pointer's section.
    std::lock_guard<std::mutex> pointer(FRoutingGridPointerSection);
    // Cancelled before the grid section is taken: the worker holds that one for the whole run, so
    // waiting first would mean waiting for every wire.
    if (FRoutingGrid) FRoutingGrid->Cancel();
  }
  // A run the worker is finishing has let its grid go before it says it
  // ended: waiting for its section here means no run is under way on return,
  // so a drawing-size calculation right after is not skipped as "routing".
  std::lock_guard<std::mutex> lock(FRoutingGridSection);
  {
    std::lock_guard<std::mutex> pointer(FRoutingGridPointerSection);
    // The worker ended the run itself, its records freed, or there was none.
    if (!FRoutingGrid) return;
  }
  try {
    for (TRZELinkRoutWrapper* w : FRoutingLinks) delete w;
    FRoutingLinks.clear();
    // The router keeps the grid; the run is dropped.
    std::lock_guard<std::mutex> pointer(FRoutingGridPointerSection);
    FRoutingGrid = nullptr;
  } catch (...) {
  }
  RoutingEnded();
}

void TRZEGraph::RoutingEnded() {
  {
    std::lock_guard<std::mutex> lock(FRoutingIdleSection);
    // Changed under the section although atomic: otherwise a waiter could test the flag, miss the
    // notification and sleep on.
    FInRouting = false;
  }
  FRoutingIdle.notify_all();
}

bool TRZEGraph::WaitForRouting(int32_t AMilliseconds) {
  std::unique_lock<std::mutex> lock(FRoutingIdleSection);
  return detail::WaitMs(FRoutingIdle, lock, AMilliseconds, [this] { return !FInRouting.load(); });
}

void TRZEGraph::ThreadArrangeLinks() {
  std::lock_guard<std::mutex> lock(FRoutingGridSection);
  TPFGrid* grid = FRoutingGrid;
  // Woken for a run that was freed meanwhile: nothing waits any more.
  if (!grid) {
    // A cancelled run leaves FNeedsRouting set, so SetAutoRoute may mark routing as begun with no
    // grid behind it; without this the waiters would never be released.
    RoutingEnded();
    return;
  }
  // Being cancelled: CancelRouting tears it down.
  if (grid->GetCanceled()) return;
  ++FRoutingRuns;
  const TPoint zones = FRoutingZones;
  int32_t routed = 0;
  while (!FRoutingLinks.empty()) {
    // The longest stubs first; among equals the nearest pins.
    const size_t next = FRouter->Next();
    // RunIndex is fixed while the list shrinks, so the record has to be searched for: once wire 1
    // of 0, 1, 2 is gone, wire 2 stands at position 1. The last record is taken without a
    // comparison.
    size_t best = 0;
    while (best + 1 < FRoutingLinks.size() && FRoutingLinks[best]->RunIndex != next) ++best;
    TRZELinkRoutWrapper* w = FRoutingLinks[best];
    try {
      if (FOnBeforeRoute) FOnBeforeRoute(routed);
      TPathReceiver receiver{w, zones};
      FRouter->Route(w->RunIndex, TPFPathFoundEvent(&receiver, &TPathReceiver::PathFound));
    } catch (...) {
      FRouter->Skip(w->RunIndex);  // the wire is dropped, as if routed
    }
    // Left before the erase, so the record stays in the list and CancelRouting frees it.
    if (grid->GetCanceled()) break;
    FRoutingLinks.erase(FRoutingLinks.begin() + ptrdiff_t(best));
    delete w;
    ++routed;
    RequestViewsInvalidate();
  }
  // A cancelled run is torn down by CancelRouting.
  if (grid->GetCanceled()) return;
  FRouter->EndRun();
  {
    std::lock_guard<std::mutex> pointer(FRoutingGridPointerSection);
    FRoutingGrid = nullptr;
  }
  FWeNeedCalculateDrawingRect = true;
  FNeedsSnapshot = true;
  FNeedsRouting = false;
  ++FRoutingRunsEnded;
  // Comes after the flags and the counter, so a caller released by WaitForRouting sees them
  // settled.
  RoutingEnded();
  RequestViewsInvalidate();
}

void TRZEGraph::RequestViewsInvalidate() {
  std::vector<Ref<IDefignerForm>> views;
  {
    std::lock_guard<std::mutex> lock(FViewsSection);
    // The references keep the views alive while they are called outside the section, so no view
    // runs with the list locked.
    for (int32_t i = 0; i < FDefignerForms->GetCount(); ++i) views.push_back(FDefignerForms->GetItem(i));
  }
  for (const Ref<IDefignerForm>& v : views) v->RequestInvalidate();
}

void TRZEGraph::FillLinks() {
  // Tests one pair and reports it through Connected; a side without an object is passed over.
  auto connect = [this](TRZEPinProxyPoint* A, TObject* AObjectA, TRZEPinProxyPoint* B) {
    TObject* b = B->GetPin();
    if (!AObjectA || !b) return;
    bool converter = false;
    if (A->IsConnectedTo(B, converter)) Connected(AObjectA, b);
  };
  // Copies, so the loops hold even if Connected alters the graph's lists.
  std::vector<TRZEPinProxyPoint*> sources(FMainSourcePins.Items().begin(), FMainSourcePins.Items().end());
  std::vector<TRZEPinProxyPoint*> sinks(FMainSinkPins.Items().begin(), FMainSinkPins.Items().end());
  std::vector<TRZEPinProxyPoint*> multiSinks(FMainMultiSinkPins.Items().begin(), FMainMultiSinkPins.Items().end());
  std::vector<TRZEPinProxyPoint*> states(FMainStatePins.Items().begin(), FMainStatePins.Items().end());
  std::vector<TRZEPinProxyPoint*> dispatchers(FMainDispatcherPins.Items().begin(), FMainDispatcherPins.Items().end());
  for (TRZEPinProxyPoint* s : sources) {
    for (TRZEPinProxyPoint* k : sinks) connect(s, s->GetPin(), k);
    for (TRZEPinProxyPoint* k : multiSinks) connect(s, s->GetPin(), k);
  }
  for (TRZEPinProxyPoint* d : dispatchers) {
    // A dispatcher's point stands for the state dispatcher itself, so that object, not a pin, is
    // reported as connected.
    TObject* dispatcher = static_cast<TRZEDispatcherPinPoint*>(d)->GetStateDispatcher();
    for (auto* list : {&states, &sinks, &multiSinks, &sources})
      for (TRZEPinProxyPoint* p : *list) connect(d, dispatcher, p);
  }
}

} // namespace Korvane
