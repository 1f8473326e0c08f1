// The toolbox categories of the Gaugery instrument library: "Gaugery" and its
// sub-categories "Displays", "Gauges" and "Clocks" (classes derived from it),
// each shown also under the generic displays category; "Displays" is drawn
// with that category's icon.
#pragma once

#include "Korvane.Categories.WavoryBasic.h"

namespace Korvane {

class TGaugeryToolbarCategory : public TClassCategory {
  KV_CLASS(TGaugeryToolbarCategory, TClassCategory)
};
class TGaugeryDisplaysToolbarCategory : public TGaugeryToolbarCategory {
  KV_CLASS(TGaugeryDisplaysToolbarCategory, TGaugeryToolbarCategory)
};
class TGaugeryGaugesToolbarCategory : public TGaugeryToolbarCategory {
  KV_CLASS(TGaugeryGaugesToolbarCategory, TGaugeryToolbarCategory)
};
class TGaugeryClocksToolbarCategory : public TGaugeryToolbarCategory {
  KV_CLASS(TGaugeryClocksToolbarCategory, TGaugeryToolbarCategory)
};

} // namespace Korvane
