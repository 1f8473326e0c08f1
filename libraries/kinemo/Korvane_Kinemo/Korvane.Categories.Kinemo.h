// The categories of the animation library: "Kinemo" in the toolbox (the time
// line and the followers), and the two item categories its editors offer:
// "Interpolations" (the linear and cubic-spline periods) and "Values" (the
// time line's channels).
#pragma once

#include "Korvane.Attributes.h"

namespace Korvane {

class TKinemoToolbarCategory : public TClassCategory {
  KV_CLASS(TKinemoToolbarCategory, TClassCategory)
};
class TInterpolationCollectionsItemCategory : public TClassCategory {
  KV_CLASS(TInterpolationCollectionsItemCategory, TClassCategory)
};
class TValuesCollectionsItemCategory : public TClassCategory {
  KV_CLASS(TValuesCollectionsItemCategory, TClassCategory)
};

} // namespace Korvane
