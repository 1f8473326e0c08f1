// RZERoundCornerPolyline: a polyline (the corner points of a routed wire) as a
// GDI+ path whose corners are circular arcs.
//
// GPAddRoundCornerPolyline appends to APath, in order, line, arc, line, ...,
// line: every corner becomes an arc of ARadius, the straight pieces trimmed so
// that they meet the arcs tangentially; the path joins the pieces into one
// figure. A corner between two inner segments takes at most half the
// Manhattan length of each as its radius (so two corners never overlap on a
// short segment); the first and the last segment never limit a radius. Where
// the polyline runs straight on or turns back, the corner stays sharp, and so
// does a corner left without a radius (a zero radius or a segment of no
// length). A trimmed piece of 0.01 pixels or less is left out. Fewer than two
// points add nothing.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "Canvexa.h"
#include "System.Types.h"

namespace Korvane {

class TCXCornersItem {
public:
  virtual ~TCXCornersItem() = default;
  virtual void addToPath(const CXGraphicsPath& APath) = 0;
  bool FVisible = true;
};

class TCXCornersLine : public TCXCornersItem {
public:
  TCXCornersLine(double ax1, double ay1, double ax2, double ay2)
      : x1(ax1), y1(ay1), x2(ax2), y2(ay2), newX1(ax1), newY1(ay1), newX2(ax2), newY2(ay2) {}
  // The trimmed segment, when visible and longer than 0.01.
  void addToPath(const CXGraphicsPath& APath) override;
  double x1, y1, x2, y2;              // the segment's end points
  double newX1, newY1, newX2, newY2;  // after trimming
};

class TCXCornersArc : public TCXCornersItem {
public:
  void addToPath(const CXGraphicsPath& APath) override;
  double x = 0, y = 0, width = 0, height = 0;  // the bounding square of the arc's circle
  double startAngle = 0, sweepAngle = 0;       // degrees
};

void GPAddRoundCornerPolyline(const CXGraphicsPath& APath, std::span<const TPoint> APoints, double ARadius);

} // namespace Korvane
