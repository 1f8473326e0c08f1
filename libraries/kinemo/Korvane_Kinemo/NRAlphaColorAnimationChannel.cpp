/*
 * Implements the alpha-colour channel with one macro call, whose three ParentImageAttribute
 * arguments point to the real channel's value, linear and cubic-spline period classes, in that
 * order.
 */
#include "NRAlphaColorAnimationChannel.h"

#include "Korvane.Categories.Kinemo.h"
#include "RZPinList.h"

namespace Korvane {

KV_NR_INTERPOLATED_TYPE_IMPL(AlphaColor, "NRAlphaColorAnimationChannel", "AlphaColor",
                             .Attr<ParentImageAttribute>(TNRTimeLineRealValuePeriod::ClassInfo()),
                             .Attr<ParentImageAttribute>(TNRTimeLineRealLinearPeriod::ClassInfo()),
                             .Attr<ParentImageAttribute>(TNRTimeLineRealCubicSplinePeriod::ClassInfo()))

} // namespace Korvane
