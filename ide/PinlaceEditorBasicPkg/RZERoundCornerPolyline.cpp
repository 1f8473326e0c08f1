/*
 * Turns a list of corner points into line and arc items and appends them to a path. One line is
 * made per segment and one arc per inner corner; a pass over the corners then shortens the two
 * lines that meet there and fills in the arc between them. Drawing comes last, since both ends of
 * a line are final only after its two corners are worked out.
 */
#include "RZERoundCornerPolyline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Korvane {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Degrees = 180.0 / Pi;

// f1 and f2 point away from the corner along the two lines, alfa is the angle from f1 to f2. At a
// right angle tan(alfa / 2) is 1, so each line loses exactly R. A negative s means alfa is
// negative or above Pi; sign then turns the centre back to the inner side.
void addWithArc(TCXCornersLine& ALine1, TCXCornersLine& ALine2, TCXCornersArc& AArc, double f1, double f2,
                double alfa, double R) {
  const double s = R / std::tan(alfa / 2);
  const double trim = std::abs(s);
  ALine1.newX2 = ALine1.x2 + std::cos(f1) * trim;
  ALine1.newY2 = ALine1.y2 + std::sin(f1) * trim;
  ALine2.newX1 = ALine2.x1 + std::cos(f2) * trim;
  ALine2.newY1 = ALine2.y1 + std::sin(f2) * trim;

  // The centre lies on the bisector, R / sin(alfa / 2) from the corner.
  const double bisector = f1 + alfa / 2, distance = R / std::sin(alfa / 2);
  const double sign = s > 0 ? 1.0 : -1.0;
  const double cx = float(ALine1.x2 + sign * std::cos(bisector) * distance);
  const double cy = float(ALine1.y2 + sign * std::sin(bisector) * distance);

  const double firstAngle = std::atan2(ALine1.newY2 - cy, ALine1.newX2 - cx);
  const double secondAngle = std::atan2(ALine2.newY1 - cy, ALine2.newX1 - cx);
  double sweep = secondAngle - firstAngle;
  // Takes the short way round: from 170 to -170 degrees the difference is -340, which becomes a
  // sweep of 20.
  if (sweep > Pi)
    sweep -= 2 * Pi;
  else if (sweep < -Pi)
    sweep += 2 * Pi;

  AArc.x = cx - R;
  AArc.y = cy - R;
  AArc.width = AArc.height = 2 * R;
  AArc.startAngle = firstAngle * Degrees;
  AArc.sweepAngle = sweep * Degrees;
}

void CalculateRoundLines(TCXCornersLine& ALine1, TCXCornersLine& ALine2, TCXCornersArc& AArc, double ARadius,
                         bool ATrimRadius1, bool ATrimRadius2) {
  const double f1 = std::atan2(ALine1.y1 - ALine1.y2, ALine1.x1 - ALine1.x2);  // back along line 1
  const double f2 = std::atan2(ALine2.y2 - ALine2.y1, ALine2.x2 - ALine2.x1);  // on along line 2
  double radius = ARadius;
  if (ATrimRadius1)
    radius = std::min(radius, (std::abs(ALine1.y2 - ALine1.y1) + std::abs(ALine1.x2 - ALine1.x1)) / 2);
  if (ATrimRadius2)
    radius = std::min(radius, (std::abs(ALine2.y2 - ALine2.y1) + std::abs(ALine2.x2 - ALine2.x1)) / 2);
  const double alfa = f2 - f1;
  // Straight on, turning back, or no radius left: a sharp corner (Canvexa
  // takes no arc of zero size).
  if (alfa == 0 || (std::abs(alfa) > Pi - 0.001 && std::abs(alfa) < Pi + 0.001) || !(radius > 0)) {
    // The lines keep their untrimmed ends here, so they still meet in the corner point.
    AArc.FVisible = false;
    return;
  }
  addWithArc(ALine1, ALine2, AArc, f1, f2, alfa, radius);
}

} // namespace

void TCXCornersLine::addToPath(const CXGraphicsPath& APath) {
  if (FVisible && std::hypot(newX1 - newX2, newY1 - newY2) > 0.01)
    APath->AddLine(float(newX1), float(newY1), float(newX2), float(newY2));
}

void TCXCornersArc::addToPath(const CXGraphicsPath& APath) {
  if (FVisible)
    APath->AddArc(float(x), float(y), float(width), float(height), float(startAngle), float(sweepAngle));
}

void GPAddRoundCornerPolyline(const CXGraphicsPath& APath, std::span<const TPoint> APoints, double ARadius) {
  std::vector<std::unique_ptr<TCXCornersItem>> items;
  std::vector<TCXCornersLine*> lines;
  std::vector<TCXCornersArc*> arcs;
  const size_t count = APoints.size();
  // Written as i + 1 < count because count is unsigned: count - 1 would wrap round for an empty
  // list.
  for (size_t i = 0; i + 1 < count; ++i) {
    auto line = std::make_unique<TCXCornersLine>(APoints[i].X, APoints[i].Y, APoints[i + 1].X, APoints[i + 1].Y);
    lines.push_back(line.get());
    items.push_back(std::move(line));
    if (i + 2 < count) {
      auto arc = std::make_unique<TCXCornersArc>();
      arcs.push_back(arc.get());
      items.push_back(std::move(arc));
    }
  }
  // With four points there are three lines and two arcs: k = 0 is limited by the middle line alone
  // (as its second), k = 1 by the same line (as its first).
  for (size_t k = 0; k < arcs.size(); ++k)
    CalculateRoundLines(*lines[k], *lines[k + 1], *arcs[k], ARadius, k != 0, k + 2 != lines.size());
  for (const auto& item : items) item->addToPath(APath);
}

} // namespace Korvane
