// The project's Demos as a routing corpus: each Demo is opened headless, its
// links arranged as the graph's worker arranges them, and the run routed twice
// on fresh routers, once with every search taking every cell cheaper than its
// goal (the reference) and once with the bounded searches: every wire costs
// the same in both. Each run is also routed on a grid with a wide border,
// where the bounded searches and their windows come into play (on the
// worker's grid of a small Demo every search takes every cell anyway). A Demo
// whose components this program cannot make (the gauges', displays' and
// network packages are not linked here; some classes the Demos name, such as
// TWYExternalRealInput, no package of the tree has) or that has no wire is
// listed with the reason and skipped.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "DiagramStorageSupport.h"
#include "RZEPathRouter.h"
#include "RZEditorRouting.h"
#include "WYLogger.h"
#include "WYLowPass.h"
#include "WYSignalGen.h"

namespace Korvane {
namespace diagramtest {
namespace {

// Each wire's cost, by wire, over one run in the worker's order.
std::vector<std::string> RouteCosts(const TPFGridShape& AShape, const std::vector<TRect>& ABoxes,
                                    const std::vector<TPFWire>& AWires, bool AExhaustive) {
  struct TSink : public TObject {
    void PathFound(const TGPoints&) {}
  } sink;
  std::vector<const void*> keys;
  for (const TPFWire& w : AWires) keys.push_back(&w);
  TPFRouter router;
  TPFGrid& grid = router.BeginRun(AShape, ABoxes, AWires, keys);
  grid.SetExhaustive(AExhaustive);
  std::vector<std::string> costs(AWires.size());
  for (size_t next; (next = router.Next()) != SIZE_MAX;)
    costs[next] = router.Route(next, TPFPathFoundEvent(&sink, &TSink::PathFound))
                      ? std::to_string(grid.LastPathCost().BadSteps) + '/' + std::to_string(grid.LastPathCost().Cost)
                      : "none";
  router.EndRun();
  return costs;
}

struct DiagramDemoRouting : ::testing::Test {
  static void SetUpTestSuite() {
    static bool once = [] {
      RegisterClasses({ClassOf<TWYSignalGen>(), ClassOf<TWYLowPass>(), ClassOf<TWYLogger>()});
      RegisterFormFactory();
      return true;
    }();
    static_cast<void>(once);
  }
};

} // namespace

TEST_F(DiagramDemoRouting, EveryWireOfEachDemoCostsWhatTheSearchTakingEveryCellFinds) {
  std::map<std::string, std::string> skipped;
  std::vector<std::string> routed;
  for (const String& name : FilesIn(KV_DEMOS)) {
    if (!name.ends_with(".rzx")) continue;
    SCOPED_TRACE(name);
    TUnit unit;
    unit.Graph->SetAutoRoute(false);
    if (!unit.Load(String(KV_DEMOS) + "/" + name) || !unit.Errors.empty()) {
      const String errors = unit.AllErrors();
      skipped[name] = "not loaded here: " + (errors.empty() ? String("the load failed") : errors.substr(0, errors.find('\n')));
      continue;
    }
    TRZEGraph& graph = *unit.Graph;
    graph.FNeedsModify = false;
    graph.DoCalculateDrawingRect();
    graph.InvalidateLinks();
    graph.ArrangeLinks();
    TPFGridShape shape;
    std::vector<TRect> boxes;
    std::vector<TPFWire> wires;
    {
      std::lock_guard<std::mutex> lock(graph.FRoutingGridSection);
      if (graph.FRouter && graph.FRoutingGrid) {
        shape = graph.FRouter->RunShape();
        boxes = graph.FRouter->RunBoxes();
        wires = graph.FRouter->RunWires();
      }
    }
    graph.CancelRouting();
    if (wires.empty()) {
      skipped[name] = "no wire to route";
      continue;
    }
    routed.push_back(name);
    TPFGridShape wide = shape;
    wide.Expantion = 150;
    for (const TPFGridShape& s : {shape, wide}) {
      SCOPED_TRACE("border " + std::to_string(s.Expantion));
      const std::vector<std::string> reference = RouteCosts(s, boxes, wires, true);
      EXPECT_EQ(RouteCosts(s, boxes, wires, false), reference);
      for (const std::string& c : reference) EXPECT_NE(c, "none");
    }
  }
  std::string list;
  for (const auto& [name, reason] : skipped) list += "  " + name + ": " + reason + "\n";
  std::cout << "Demos routed: " << routed.size() << ", skipped " << skipped.size() << ":\n" << list;
  // The Demos this program can open, routed; a Demo that stops loading fails here, not silently.
  EXPECT_EQ(routed, (std::vector<std::string>{"SignalChain.rzx"})) << list;
}

} // namespace diagramtest
} // namespace Korvane
