// A designer for the previews' and editors' tests: it counts the design's
// Modified calls (the edits a user would have to save) and otherwise does
// what the framework's designer does.
#pragma once

#include "Korvane.Design.Base.h"

namespace Korvane {

class TCountingDesigner : public TDesigner {
  KV_CLASS_INLINE(TCountingDesigner, TDesigner)
public:
  void Modified() override {
    ++Count;
    TDesigner::Modified();
  }
  int Count = 0;
};

} // namespace Korvane
