// The bounds of a set of points, without measuring a path through cairo.
#pragma once

#include <vector>

#include "Canvexa.Types.h"

namespace Korvane {

// The smallest rectangle holding every point; empty when there is none.
TCXRectF CXBoundsOf(const std::vector<TPointF>& APoints);

} // namespace Korvane
