/*
 * Publishes the float-valued time line classes through the shared macro.
 */
#include "NRSingleAnimationChannel.h"

#include "Korvane.Categories.Kinemo.h"
#include "RZPinList.h"

namespace Korvane {

// The attributes go by position to the value, linear and spline periods; swapped, a period would
// show another kind's image.
KV_NR_INTERPOLATED_TYPE_IMPL(Single, "NRSingleAnimationChannel", "Single",
                             .Attr<ParentImageAttribute>(TNRTimeLineRealValuePeriod::ClassInfo()),
                             .Attr<ParentImageAttribute>(TNRTimeLineRealLinearPeriod::ClassInfo()),
                             .Attr<ParentImageAttribute>(TNRTimeLineRealCubicSplinePeriod::ClassInfo()))

} // namespace Korvane
