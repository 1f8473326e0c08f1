/*
 * Implements the colour channel with one macro call, pointing its ParentImageAttribute entries to
 * the real channel's three period classes and passing TColorAlias as a last argument.
 */
#include "NRColorAnimationChannel.h"

#include "Korvane.Categories.Kinemo.h"
#include "RZPinList.h"

namespace Korvane {

KV_NR_INTERPOLATED_TYPE_IMPL(Color, "NRColorAnimationChannel", "Color",
                             .Attr<ParentImageAttribute>(TNRTimeLineRealValuePeriod::ClassInfo()),
                             .Attr<ParentImageAttribute>(TNRTimeLineRealLinearPeriod::ClassInfo()),
                             .Attr<ParentImageAttribute>(TNRTimeLineRealCubicSplinePeriod::ClassInfo()), .Alias<TColorAlias>())

} // namespace Korvane
