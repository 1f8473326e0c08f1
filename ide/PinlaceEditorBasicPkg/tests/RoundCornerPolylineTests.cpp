#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RZERoundCornerPolyline.h"

using namespace Korvane;

namespace {

struct TCorner {
  TPointF From, To;  // where the arc meets the straight pieces
  TPointF Centre;
  float Radius;
};

CXGraphicsPath RoundPath(std::vector<TPoint> APoints, double ARadius) {
  CXGraphicsPath path(TCXGraphicsPath::Create());
  GPAddRoundCornerPolyline(path, APoints, ARadius);
  return path;
}

float Distance(TPointF A, TPointF B) { return std::hypot(A.X - B.X, A.Y - B.Y); }

int IndexOf(const std::vector<TPointF>& APoints, TPointF APoint, int AFrom = 0) {
  for (int i = AFrom; i < int(APoints.size()); ++i)
    if (Distance(APoints[i], APoint) < 1e-3f) return i;
  return -1;
}

} // namespace

// The path is checked through its flattened points: it runs through every
// tangent point in order, between the two of a corner on that corner's
// circle, elsewhere on straight pieces; it is one figure without repeated
// points.
TEST(RoundCornerPolyline, CornersBecomeTangentArcs) {
  struct TCase {
    const char* Name;
    std::vector<TPoint> Points;
    std::vector<TCorner> Corners;
  } cases[] = {
      {"right then down", {{0, 0}, {100, 0}, {100, 100}}, {{{88, 0}, {100, 12}, {88, 12}, 12}}},
      {"right then up", {{0, 100}, {100, 100}, {100, 0}}, {{{88, 100}, {100, 88}, {88, 88}, 12}}},
      {"left then down", {{100, 0}, {0, 0}, {0, 100}}, {{{12, 0}, {0, 12}, {12, 12}, 12}}},
      {"up then right", {{0, 100}, {0, 0}, {100, 0}}, {{{0, 12}, {12, 0}, {12, 12}, 12}}},
      {"step down and on",
       {{0, 0}, {50, 0}, {50, 50}, {100, 50}},
       {{{38, 0}, {50, 12}, {38, 12}, 12}, {{50, 38}, {62, 50}, {62, 38}, 12}}},
      // The inner segment of 10 pixels allows radius 5 on both its corners and
      // vanishes between them.
      {"short inner segment",
       {{0, 0}, {50, 0}, {50, 10}, {100, 10}},
       {{{45, 0}, {50, 5}, {45, 5}, 5}, {{50, 5}, {55, 10}, {55, 5}, 5}}},
      // A first segment of 16 pixels does not limit its corner (it would give 8).
      {"short first segment",
       {{0, 0}, {16, 0}, {16, 100}, {100, 100}},
       {{{4, 0}, {16, 12}, {4, 12}, 12}, {{16, 88}, {28, 100}, {28, 88}, 12}}},
      {"short last segment",
       {{0, 0}, {0, 100}, {100, 100}, {100, 84}},
       {{{0, 88}, {12, 100}, {12, 88}, 12}, {{88, 100}, {100, 88}, {88, 88}, 12}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CXGraphicsPath path = RoundPath(c.Points, 12.0);
    path->Flatten(nullptr, 0.05f);
    const std::vector<TPointF>& p = path->Points();
    ASSERT_FALSE(p.empty());
    int starts = 0;
    for (uint8_t t : path->Types()) starts += (t & PathPointTypePathTypeMask) == PathPointTypeStart;
    EXPECT_EQ(starts, 1);
    for (size_t i = 1; i < p.size(); ++i) EXPECT_GT(Distance(p[i], p[i - 1]), 1e-3f) << "point " << i;
    EXPECT_LT(Distance(p.front(), TPointF{float(c.Points.front().X), float(c.Points.front().Y)}), 1e-3f);
    EXPECT_LT(Distance(p.back(), TPointF{float(c.Points.back().X), float(c.Points.back().Y)}), 1e-3f);

    int at = 0;
    for (const TCorner& k : c.Corners) {
      const int from = IndexOf(p, k.From, at), to = IndexOf(p, k.To, std::max(from, 0));
      ASSERT_GE(from, 0) << "arc start (" << k.From.X << ", " << k.From.Y << ")";
      ASSERT_GT(to, from) << "arc end (" << k.To.X << ", " << k.To.Y << ")";
      EXPECT_GT(to - from, 2);  // a curve, not a sharp corner
      // The short way round: a quarter circle stays between its two ends.
      for (int i = from; i <= to; ++i) {
        EXPECT_NEAR(Distance(p[i], k.Centre), k.Radius, 0.02f) << "point " << i;
        EXPECT_TRUE(p[i].X >= std::min(k.From.X, k.To.X) - 1e-3f && p[i].X <= std::max(k.From.X, k.To.X) + 1e-3f &&
                    p[i].Y >= std::min(k.From.Y, k.To.Y) - 1e-3f && p[i].Y <= std::max(k.From.Y, k.To.Y) + 1e-3f)
            << "point " << i;
      }
      // Between corners the path runs straight: no point leaves the segment's line.
      for (int i = at + 1; i < from; ++i)
        EXPECT_TRUE(std::abs(p[i].X - p[at].X) < 1e-3f || std::abs(p[i].Y - p[at].Y) < 1e-3f) << "point " << i;
      at = to;
    }
    const TCXRectF bounds = path->GetBounds();
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (TPoint q : c.Points) {
      minX = std::min(minX, q.X), maxX = std::max(maxX, q.X), minY = std::min(minY, q.Y), maxY = std::max(maxY, q.Y);
    }
    EXPECT_NEAR(bounds.X, minX, 0.01);
    EXPECT_NEAR(bounds.Y, minY, 0.01);
    EXPECT_NEAR(bounds.Width, maxX - minX, 0.01);
    EXPECT_NEAR(bounds.Height, maxY - minY, 0.01);
  }
}

// Straight lines only: two points, points running straight on or turning
// back, and corners left without a radius (Canvexa refuses an arc of no size).
TEST(RoundCornerPolyline, SharpAndStraightShapes) {
  struct TCase {
    const char* Name;
    std::vector<TPoint> Points;
    double Radius;
    std::vector<TPointF> Path;
  } cases[] = {
      {"no points", {}, 12, {}},
      {"one point", {{5, 5}}, 12, {}},
      {"two points", {{0, 0}, {40, 30}}, 12, {{0, 0}, {40, 30}}},
      {"collinear", {{0, 0}, {10, 0}, {30, 0}}, 12, {{0, 0}, {10, 0}, {30, 0}}},
      {"turning back", {{0, 0}, {30, 0}, {10, 0}}, 12, {{0, 0}, {30, 0}, {10, 0}}},
      {"zero radius", {{0, 0}, {30, 0}, {30, 30}}, 0, {{0, 0}, {30, 0}, {30, 30}}},
      {"repeated inner point", {{0, 0}, {30, 0}, {30, 0}, {30, 30}}, 12, {{0, 0}, {30, 0}, {30, 30}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CXGraphicsPath path(TCXGraphicsPath::Create());
    ASSERT_NO_THROW(GPAddRoundCornerPolyline(path, c.Points, c.Radius));
    EXPECT_EQ(path->Points(), c.Path);
  }
}

// A trimmed piece of 0.01 pixels or less is left out; a longer one stays.
TEST(RoundCornerPolyline, TinyTrimmedPieces) {
  TCXCornersLine line(0, 0, 10, 0);
  line.newX1 = 5;
  line.newX2 = 5.009;
  CXGraphicsPath path(TCXGraphicsPath::Create());
  line.addToPath(path);
  EXPECT_EQ(path->GetPointCount(), 0);
  line.newX2 = 5.02;
  line.addToPath(path);
  EXPECT_EQ(path->GetPointCount(), 2);
  line.FVisible = false;
  line.newX2 = 9;
  line.addToPath(path);
  EXPECT_EQ(path->GetPointCount(), 2);
}

// The path joins what is already in it, as a wire's path is built on.
TEST(RoundCornerPolyline, AppendsToTheCurrentFigure) {
  CXGraphicsPath path(TCXGraphicsPath::Create());
  path->AddLine(-20, 0, 0, 0);
  GPAddRoundCornerPolyline(path, std::vector<TPoint>{{0, 0}, {50, 0}, {50, 50}}, 12);
  int starts = 0;
  for (uint8_t t : path->Types()) starts += (t & PathPointTypePathTypeMask) == PathPointTypeStart;
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(path->Points().front(), (TPointF{-20, 0}));
  EXPECT_EQ(path->Points().back(), (TPointF{50, 50}));
}
