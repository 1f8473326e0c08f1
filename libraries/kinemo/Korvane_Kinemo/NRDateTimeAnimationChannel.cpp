/*
 * Implements the date-time, date and time channels with one macro call each, all published under
 * the same unit name. They differ in caption and alias, and share the real channel's linear and
 * cubic-spline classes for ParentImageAttribute.
 */
#include "NRDateTimeAnimationChannel.h"

#include "Korvane.Categories.Kinemo.h"
#include "RZPinList.h"
#include "System.DateUtils.h"

namespace Korvane {

// The empty fourth argument stands where other channels pass the value period's attribute; without
// its comma the linear and cubic-spline attributes would each move one place forward.
KV_NR_INTERPOLATED_TYPE_IMPL(DateTime, "NRDateTimeAnimationChannel", "Date/Time", ,
                             .Attr<ParentImageAttribute>(TNRTimeLineRealLinearPeriod::ClassInfo()),
                             .Attr<ParentImageAttribute>(TNRTimeLineRealCubicSplinePeriod::ClassInfo()),
                             .Alias<TDateTimeAlias>())
KV_NR_INTERPOLATED_TYPE_IMPL(Date, "NRDateTimeAnimationChannel", "Date", ,
                             .Attr<ParentImageAttribute>(TNRTimeLineRealLinearPeriod::ClassInfo()),
                             .Attr<ParentImageAttribute>(TNRTimeLineRealCubicSplinePeriod::ClassInfo()),
                             .Alias<TDateAlias>())
KV_NR_INTERPOLATED_TYPE_IMPL(Time, "NRDateTimeAnimationChannel", "Time", ,
                             .Attr<ParentImageAttribute>(TNRTimeLineRealLinearPeriod::ClassInfo()),
                             .Attr<ParentImageAttribute>(TNRTimeLineRealCubicSplinePeriod::ClassInfo()),
                             .Alias<TTimeAlias>())

} // namespace Korvane
