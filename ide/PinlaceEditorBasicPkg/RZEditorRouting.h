// Automatic wire routing of a graph: one worker thread per graph ("Auto
// Routing") routes every link around the boxes with the path finder.
//
// - ArrangeLinks (user-interface thread, from the drawing pass) cancels a run
//   in progress, marks every path not routed (a link without a path takes the
//   temporary curve), and, unless the grid would exceed RZEMaxRoutingCells,
//   sets the graph's router (TPFRouter) up for a run with every top-level box
//   and one TRZELinkRoutWrapper per link, then wakes the worker. The router
//   keeps its grid between runs (only moved boxes entered again) and replays
//   the path of every wire whose search would find what it found in the last
//   completed run: the paths are those of a run on a fresh grid. A drawing
//   whose grid would be larger is not routed: its links keep their curves.
// - The worker reads no box, pin point or graph geometry: the wrappers copy on
//   the user-interface thread every position, side, box rectangle and pin
//   kind the run needs, the zones included. The worker touches only those
//   copies, its grid and record list (under the graph's FRoutingGridSection,
//   held for the whole run), the links' paths (under each link's section) and
//   the links bounding rectangle (under FLinkRectSection). Pins are passed to
//   the path finder as identities only.
// - Links are routed one by one, the longest pin stubs first (the nearest
//   pins among equals); each path found is stored in its link and the views
//   are asked to repaint (RequestInvalidate, which never waits). A run that
//   ends clears FInRouting and FNeedsRouting, asks for a new drawing size and
//   a snapshot, and lets its grid go (the router keeps it).
// - CancelRouting (user-interface thread; also from a link's destructor and
//   the graph's) resets the wake event, cancels the grid (a flag the search
//   reads at every step), waits for the worker to leave the run (also a run
//   it is just ending: on return none is under way, and a drawing size is no
//   longer held back), then frees the records. No callback comes for the wire
//   being searched; the next run compares with the last completed one.
// - The worker's wake event resets itself: one run per signal. The thread
//   asks for the highest priority; a refusal is ignored.
// - A view answers RequestInvalidate through a TRZERepaintRequest: the view
//   notes on the user-interface thread the window that repaints (none while
//   it has no parent); a request from any thread posts that window
//   WMU_RequestInvalidate unless one already waits, and never waits. The
//   window invalidates itself when it handles the message. A window that is
//   gone drops the request (handles are never reused).
#pragma once

#include <atomic>

#include "Korvane.Threads.h"
#include "RZEditorGraph.h"
#include "Winapi.Messages.h"
#include "Winapi.Windows.h"

namespace Korvane {

// The largest routing grid a run builds (cells; a cell and a search's data of
// it hold 56 bytes, the router's kept copy of the boxes' cells 20 more).
constexpr int64_t RZEMaxRoutingCells = 4000000;

// The window message of a view's repaint request ($8064).
constexpr UINT WMU_RequestInvalidate = WM_APP + 100;

class TRZERepaintRequest {
public:
  // User-interface thread: the window to ask (0: none).
  void SetWindow(HWND AWnd) { FWnd.store(AWnd, std::memory_order_release); }
  HWND GetWindow() const { return FWnd.load(std::memory_order_acquire); }
  // Any thread: true when a message was posted.
  bool Request() const {
    const HWND wnd = GetWindow();
    return wnd != 0 && PostMessageUnlessWaiting(wnd, WMU_RequestInvalidate, 0, 0);
  }

private:
  std::atomic<HWND> FWnd{0};
};

// One link of a run, with the geometry copied on the user-interface thread.
class TRZELinkRoutWrapper {
public:
  // Copies the link's pin positions, sides, box rectangles and pin kinds and
  // computes the stub indents: for each end, one plus the smaller number of
  // connected pin points before or after it on the same side of its box,
  // signed by the side (negative on the left).
  explicit TRZELinkRoutWrapper(TRZELink* ALink);

  TRZELink* Link;
  int32_t StartPinIndent = 0;
  int32_t EndPinIndent = 0;
  TPoint StartPoint;
  TPoint EndPoint;
  bool StartPointIsLeftSide = false;
  bool EndPointIsLeftSide = false;
  TRect StartFilterRect;
  TRect EndFilterRect;
  // The end pin point is a dispatcher's (no runtime pin).
  bool EndIsDispatcher = false;
  // The two pin points, as identities for the path finder.
  TObject* StartPin = nullptr;
  TObject* EndPin = nullptr;
  // The link's wire in the run's router.
  size_t RunIndex = 0;
};

// The graph's routing worker: waits for its wake event, then runs the
// graph's ThreadArrangeLinks, a failure swallowed.
class TRZERoutingThread : public TBasicThread {
  KV_CLASS(TRZERoutingThread, TBasicThread)
public:
  explicit TRZERoutingThread(TRZEGraph* AOwner);
  // Terminates, then signals the wake event so that the loop sees it.
  void Terminate() override;
  void Wake() { FWakeEvent->Signal(); }
  void ResetWake() { FWakeEvent->Reset(); }

protected:
  void IntExecute() override;

private:
  TRZEGraph* FGraph;
  Ref<TEvent> FWakeEvent;
};

} // namespace Korvane
