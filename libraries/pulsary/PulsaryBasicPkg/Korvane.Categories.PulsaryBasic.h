// The toolbox categories of the Pulsary timing library: "Pulsary" with its
// sub-categories "Generators", "Synchronization" and "Measurement" (classes
// derived from it), each shown also under, and drawn with the icon of, the
// generic category it stands for.
#pragma once

#include "Korvane.Categories.WavoryBasic.h"

namespace Korvane {

class TPulsaryToolbarCategory : public TClassCategory {
  KV_CLASS(TPulsaryToolbarCategory, TClassCategory)
};
class TPulsaryGeneratorsToolbarCategory : public TPulsaryToolbarCategory {
  KV_CLASS(TPulsaryGeneratorsToolbarCategory, TPulsaryToolbarCategory)
};
class TPulsarySynchronizationToolbarCategory : public TPulsaryToolbarCategory {
  KV_CLASS(TPulsarySynchronizationToolbarCategory, TPulsaryToolbarCategory)
};
class TPulsaryMeasurementToolbarCategory : public TPulsaryToolbarCategory {
  KV_CLASS(TPulsaryMeasurementToolbarCategory, TPulsaryToolbarCategory)
};

} // namespace Korvane
