/*
 * Evaluates one spline segment for the period template, per component, and publishes the
 * double-valued time line classes.
 */
#include "NRRealAnimationChannel.h"

#include "Korvane.Categories.Kinemo.h"
#include "RZPinList.h"

namespace Korvane {

long double CalcCubicSpline(double A, double B, double C, double D, float E, float s) {
  const float s2 = s * s;
  const float s3 = s2 * s;
  const long double e = E, q2 = s2, q3 = s3, q = s;
  // The four weights sum to 1, so equal knots give a flat curve; knots 0, 0, 1, 1 at s = 0.5 give
  // 0.5.
  return A * e * (-q3 + 2 * q2 - q) + B * (e * (q2 - q3) + 2 * q3 - 3 * q2 + 1) +
         C * (e * (q3 - 2 * q2 + q) + 3 * q2 - 2 * q3) + D * e * (q3 - q2);
}

KV_NR_INTERPOLATED_TYPE_IMPL(Real, "NRRealAnimationChannel", "Real", , , )

} // namespace Korvane
