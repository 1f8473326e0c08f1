// The toolbox categories of the machine-learning package: "Mindrel" with the
// sub-categories "Classifiers" and "Training", each shown also under the
// runtime-wide category of that name and drawn with its image.
#pragma once

#include "Korvane.Categories.WavoryBasic.h"

namespace Korvane {

class TMindrelToolbarCategory : public TClassCategory {
  KV_CLASS(TMindrelToolbarCategory, TClassCategory)
};
class TMindrelClassifiersToolbarCategory : public TMindrelToolbarCategory {
  KV_CLASS(TMindrelClassifiersToolbarCategory, TMindrelToolbarCategory)
};
class TMindrelTrainingToolbarCategory : public TMindrelToolbarCategory {
  KV_CLASS(TMindrelTrainingToolbarCategory, TMindrelToolbarCategory)
};

} // namespace Korvane
