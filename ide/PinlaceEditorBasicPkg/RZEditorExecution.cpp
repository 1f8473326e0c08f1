// Run and debug of the graph (rules in RZEditorGraph.h's opening comment).
#include "RZEditorGraph.h"

namespace Korvane {

namespace {

const char* ModeName(TDesignMode AMode) {
  switch (AMode) {
  case dmDebug: return "debugging";
  case dmExecute: return "running";
  default: return "design";
  }
}

} // namespace

bool TRZEGraph::ReloadForExecution(const Ref<IJsonElement>& AStorage, TDesignMode AMode, String& AFailure) {
  int32_t errors = FErrorCount;
  AFailure.clear();
  // A drag in progress belongs to the diagram being replaced (and Run and
  // Stop move the canvas under the pointer): the release moves nothing.
  EndPress();
  try {
    LoadFromJsonStorage(AStorage, AMode);
  } catch (const Exception& e) {
    AFailure = e.Message();
  } catch (const std::exception& e) {
    AFailure = e.what();
  }
  if (AFailure.empty() && FErrorCount != errors)
    AFailure = Format("%d item(s) could not be made", {static_cast<int32_t>(FErrorCount - errors)});
  return AFailure.empty();
}

void TRZEGraph::StartExecution(bool AInDebug) {
  TDesignMode mode = AInDebug ? dmDebug : dmExecute;
  if (mode == FMode || FDestroying) return;
  Invalidate();
  bool modified = FModified, needsModify = FNeedsModify;
  // A document that cannot be written raises here, before anything changed.
  Ref<IJsonElement> design = GetJsonStorage();
  // The stop from a run loads this snapshot again and gives back its flag:
  // taken from the design or from the debugged state (whose edits stay),
  // the flag is theirs; from a run, the run's start already noted it.
  if (FMode != dmExecute) FDesignModified = modified;
  FDesignStorage = design;
  String failure;
  if (!ReloadForExecution(design, mode, failure)) {
    ReportError(Format("The diagram could not start %s and is back in design mode: %s", {ModeName(mode), failure}));
    String again;
    if (!ReloadForExecution(FDesignStorage, dmDesign, again))
      ReportError("The design of the diagram could not be loaded again: " + again);
  }
  FModified = modified;
  FNeedsModify = needsModify;
  Invalidate();
}

Ref<IJsonElement> TRZEGraph::GetDesignJsonStorage() {
  if (FMode == dmExecute && FDesignStorage) return FDesignStorage;
  return GetJsonStorage();
}

void TRZEGraph::StopExecution() {
  if (FMode == dmDesign || FDestroying) return;
  bool modified = FMode == dmDebug ? FModified : FDesignModified;
  bool needsModify = FMode == dmDebug && FNeedsModify;
  if (FMode == dmDebug) FDesignStorage = GetJsonStorage();
  Invalidate();
  String failure;
  if (!ReloadForExecution(FDesignStorage, dmDesign, failure))
    ReportError("The design of the diagram could not be loaded again: " + failure);
  FModified = modified;
  FNeedsModify = needsModify;
  Invalidate();
}

} // namespace Korvane
