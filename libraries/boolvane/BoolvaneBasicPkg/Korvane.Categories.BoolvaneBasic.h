// The toolbox categories of the Boolvane logic library: "Boolvane" and its
// sub-categories (classes derived from it), each named by its NameAttribute,
// shown also under the generic category it stands for (AlternateCategory) and
// drawn with that category's icon where it says so (ParentImage).
#pragma once

#include "Korvane.Categories.WavoryBasic.h"

namespace Korvane {

class TBoolvaneToolbarCategory : public TClassCategory {
  KV_CLASS(TBoolvaneToolbarCategory, TClassCategory)
};

#define KV_BOOLVANE_CATEGORIES(X) \
  X(TBoolvaneMemoryToolbarCategory) \
  X(TBoolvaneEncodersToolbarCategory) \
  X(TBoolvaneSplittersToolbarCategory) \
  X(TBoolvaneMergersToolbarCategory) \
  X(TBoolvaneFlipFlopsToolbarCategory) \
  X(TBoolvaneShiftersToolbarCategory) \
  X(TBoolvaneGatesToolbarCategory) \
  X(TBoolvaneDataSourcesToolbarCategory) \
  X(TBoolvaneDataSinksToolbarCategory) \
  X(TBoolvaneGeneratorsToolbarCategory) \
  X(TBoolvaneMeasurementToolbarCategory) \
  X(TBoolvaneMathToolbarCategory)

#define KV_DECLARE_BOOLVANE_CATEGORY(Name) \
  class Name : public TBoolvaneToolbarCategory { \
    KV_CLASS(Name, TBoolvaneToolbarCategory) \
  };
KV_BOOLVANE_CATEGORIES(KV_DECLARE_BOOLVANE_CATEGORY)
#undef KV_DECLARE_BOOLVANE_CATEGORY

} // namespace Korvane
