// Every wire of a diagram as one text, for comparing the wires before and
// after an edit, an undo or a reload: "Box.Pin>Box.Pin" per wire, sorted,
// each followed by its routed path's bounds when asked.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "RZEditorComponent.h"
#include "RZEditorGraph.h"

namespace Korvane {

inline String WiresOf(TRZEGraph* AGraph, bool ARoute = false) {
  auto end = [](TRZEPinProxyPoint* P) -> String {
    if (!P || !P->GetOwner()) return "?";
    auto* box = dynamic_cast<TRZEComponent*>(P->GetOwner());
    return (box ? box->GetComponent()->Name() : P->GetOwner()->GetSaveName()) + "." + P->GetShortName();
  };
  std::vector<String> all;
  for (int32_t i = 0; i < AGraph->FLinksList->GetCount(); ++i) {
    TRZELink* l = AGraph->FLinksList->GetItem(i);
    String w = end(l->GetBeginPoint()) + ">" + end(l->GetEndPoint());
    if (ARoute) {
      const TCXRectF r = l->GetPathBounds();
      w += "@" + std::to_string(std::lround(r.X)) + "," + std::to_string(std::lround(r.Y)) + "," +
           std::to_string(std::lround(r.Width)) + "," + std::to_string(std::lround(r.Height));
    }
    all.push_back(w);
  }
  std::sort(all.begin(), all.end());
  String text;
  for (const String& w : all) text += w + " ";
  return text;
}

} // namespace Korvane
