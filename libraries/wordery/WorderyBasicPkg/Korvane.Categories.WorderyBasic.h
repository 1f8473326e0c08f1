// The toolbox categories of the Wordery text library: "Wordery" and its
// sub-category "Filters" (a class derived from it), shown also under, and
// drawn with the icon of, the generic filters category.
#pragma once

#include "Korvane.Categories.WavoryBasic.h"

namespace Korvane {

class TWorderyToolbarCategory : public TClassCategory {
  KV_CLASS(TWorderyToolbarCategory, TClassCategory)
};
class TWorderyFiltersToolbarCategory : public TWorderyToolbarCategory {
  KV_CLASS(TWorderyFiltersToolbarCategory, TWorderyToolbarCategory)
};

} // namespace Korvane
