// Graphics paths: GDI+'s point and type lists, replayed on Cairo to fill,
// stroke, flatten and hit-test.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "Canvexa.Cairo.h"

namespace Korvane {

KV_CLASS_IMPL(TCXGraphicsPath)

using namespace CXDetail;

namespace {

constexpr double Rad = std::numbers::pi / 180.0;

// A scratch Cairo context for geometry queries.
struct TScratch {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* Cr = cairo_create(Surface);
  ~TScratch() {
    cairo_destroy(Cr);
    cairo_surface_destroy(Surface);
  }
};

// The parametric angle of the point that the ray at geometric angle A (radians)
// from the centre meets on an ellipse of radii RX, RY.
double Unstretch(double A, double RX, double RY) {
  return std::atan2(RX * std::sin(A), RY * std::cos(A));
}

// Cardinal spline control points for the segment from P[i] to P[i+1].
void CardinalControls(std::span<const TPointF> P, size_t I, bool AClosed, float T, TPointF& C1, TPointF& C2) {
  const size_t n = P.size();
  auto at = [&](ptrdiff_t k) -> TPointF {
    if (AClosed) return P[size_t((k % ptrdiff_t(n) + ptrdiff_t(n)) % ptrdiff_t(n))];
    return P[size_t(std::clamp<ptrdiff_t>(k, 0, ptrdiff_t(n) - 1))];
  };
  const ptrdiff_t i = ptrdiff_t(I);
  const TPointF p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
  const float k = T / 3.0f;
  C1 = {p1.X + k * (p2.X - p0.X), p1.Y + k * (p2.Y - p0.Y)};
  C2 = {p2.X - k * (p3.X - p1.X), p2.Y - k * (p3.Y - p1.Y)};
}

} // namespace

void TCXGraphicsPath::Reset() {
  FPoints.clear();
  FTypes.clear();
  FNewFigure = true;
}

void TCXGraphicsPath::CloseFigure() {
  if (!FTypes.empty()) FTypes.back() |= PathPointTypeCloseSubpath;
  FNewFigure = true;
}

void TCXGraphicsPath::CloseAllFigures() {
  for (size_t i = 0; i < FTypes.size(); ++i)
    if (i + 1 == FTypes.size() || (FTypes[i + 1] & PathPointTypePathTypeMask) == PathPointTypeStart)
      FTypes[i] |= PathPointTypeCloseSubpath;
  FNewFigure = true;
}

void TCXGraphicsPath::AddPoint(TPointF P, uint8_t AType) {
  FPoints.push_back(P);
  FTypes.push_back(AType);
}

void TCXGraphicsPath::BeginOpen(TPointF AFirst) {
  if (FNewFigure || FPoints.empty()) {
    AddPoint(AFirst, PathPointTypeStart);
    FNewFigure = false;
  } else if (FPoints.back() != AFirst) {
    AddPoint(AFirst, PathPointTypeLine);
  }
}

void TCXGraphicsPath::AddLine(float X1, float Y1, float X2, float Y2) {
  BeginOpen({X1, Y1});
  AddPoint({X2, Y2}, PathPointTypeLine);
}

void TCXGraphicsPath::AddLines(std::span<const TPointF> P) {
  if (P.empty()) throw ECXException();
  BeginOpen(P[0]);
  for (size_t i = 1; i < P.size(); ++i) AddPoint(P[i], PathPointTypeLine);
}

void TCXGraphicsPath::AppendArcBeziers(float X, float Y, float W, float H, float AStart, float ASweep, bool AJoin) {
  const double rx = W / 2.0, ry = H / 2.0, cx = X + rx, cy = Y + ry;
  double sweep = std::clamp<double>(ASweep, -360.0, 360.0);
  const double a0 = Unstretch(AStart * Rad, rx, ry);
  double a1;
  if (std::fabs(sweep) >= 360.0) {
    a1 = a0 + (sweep > 0 ? 2 : -2) * std::numbers::pi;
  } else {
    // The end point's parametric angle, reached by turning the sweep's way.
    const double e = Unstretch((double(AStart) + sweep) * Rad, rx, ry);
    const double full = 2 * std::numbers::pi;
    a1 = sweep >= 0 ? a0 + std::fmod(e - a0 + 2 * full, full) : a0 - std::fmod(a0 - e + 2 * full, full);
  }
  // At most a quarter turn a segment; one when the angles or sizes are not finite.
  const double turn = std::fabs(a1 - a0);
  const int segments = std::isfinite(turn) ? std::max(1, int(std::ceil(turn / (std::numbers::pi / 2) - 1e-9))) : 1;
  const double step = (a1 - a0) / segments;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto pt = [&](double a) { return TPointF{float(cx + rx * std::cos(a)), float(cy + ry * std::sin(a))}; };
  const TPointF first = pt(a0);
  if (AJoin) BeginOpen(first);
  else {
    AddPoint(first, PathPointTypeLine);
  }
  for (int s = 0; s < segments; ++s) {
    const double t0 = a0 + s * step, t1 = t0 + step;
    const TPointF c1{float(cx + rx * (std::cos(t0) - k * std::sin(t0))),
                     float(cy + ry * (std::sin(t0) + k * std::cos(t0)))};
    const TPointF c2{float(cx + rx * (std::cos(t1) + k * std::sin(t1))),
                     float(cy + ry * (std::sin(t1) - k * std::cos(t1)))};
    AddPoint(c1, PathPointTypeBezier);
    AddPoint(c2, PathPointTypeBezier);
    AddPoint(pt(t1), PathPointTypeBezier);
  }
}

void TCXGraphicsPath::AddArc(float X, float Y, float W, float H, float AStart, float ASweep) {
  if (W <= 0 || H <= 0) throw ECXException();
  AppendArcBeziers(X, Y, W, H, AStart, ASweep, true);
}

void TCXGraphicsPath::AddBezier(TPointF P1, TPointF P2, TPointF P3, TPointF P4) {
  BeginOpen(P1);
  AddPoint(P2, PathPointTypeBezier);
  AddPoint(P3, PathPointTypeBezier);
  AddPoint(P4, PathPointTypeBezier);
}

void TCXGraphicsPath::AddBeziers(std::span<const TPointF> P) {
  if (P.size() < 4 || (P.size() - 1) % 3 != 0) throw ECXException();
  BeginOpen(P[0]);
  for (size_t i = 1; i < P.size(); ++i) AddPoint(P[i], PathPointTypeBezier);
}

void TCXGraphicsPath::AddCurve(std::span<const TPointF> P, float T) {
  if (P.size() < 2) throw ECXException();
  BeginOpen(P[0]);
  for (size_t i = 0; i + 1 < P.size(); ++i) {
    TPointF c1, c2;
    CardinalControls(P, i, false, T, c1, c2);
    AddPoint(c1, PathPointTypeBezier);
    AddPoint(c2, PathPointTypeBezier);
    AddPoint(P[i + 1], PathPointTypeBezier);
  }
}

void TCXGraphicsPath::AddClosedCurve(std::span<const TPointF> P, float T) {
  if (P.size() < 3) throw ECXException();
  StartFigure();
  BeginOpen(P[0]);
  for (size_t i = 0; i < P.size(); ++i) {
    TPointF c1, c2;
    CardinalControls(P, i, true, T, c1, c2);
    AddPoint(c1, PathPointTypeBezier);
    AddPoint(c2, PathPointTypeBezier);
    AddPoint(P[(i + 1) % P.size()], PathPointTypeBezier);
  }
  CloseFigure();
}

void TCXGraphicsPath::AddRectangle(const TCXRectF& R) {
  if (R.Width == 0 || R.Height == 0) return; // GDI+ adds nothing for an empty rectangle
  const TPointF p[4] = {{R.X, R.Y}, {R.X + R.Width, R.Y}, {R.X + R.Width, R.Y + R.Height}, {R.X, R.Y + R.Height}};
  AddPolygon(p);
}

void TCXGraphicsPath::AddEllipse(float X, float Y, float W, float H) {
  StartFigure();
  AppendArcBeziers(X, Y, W, H, 0, 360, true);
  CloseFigure();
}

void TCXGraphicsPath::AddPolygon(std::span<const TPointF> P) {
  if (P.size() < 3) throw ECXException();
  StartFigure();
  BeginOpen(P[0]);
  for (size_t i = 1; i < P.size(); ++i) AddPoint(P[i], PathPointTypeLine);
  CloseFigure();
}

void TCXGraphicsPath::AddPie(float X, float Y, float W, float H, float AStart, float ASweep) {
  if (W <= 0 || H <= 0) throw ECXException();
  StartFigure();
  BeginOpen({X + W / 2, Y + H / 2});
  AppendArcBeziers(X, Y, W, H, AStart, ASweep, false);
  CloseFigure();
}

void TCXGraphicsPath::AddPath(const TCXGraphicsPath& APath, bool AConnect) {
  if (APath.FPoints.empty()) return;
  const bool join = AConnect && !FNewFigure && !FPoints.empty();
  const size_t first = FPoints.size();
  FPoints.insert(FPoints.end(), APath.FPoints.begin(), APath.FPoints.end());
  FTypes.insert(FTypes.end(), APath.FTypes.begin(), APath.FTypes.end());
  if (join) FTypes[first] = PathPointTypeLine;
  FNewFigure = APath.FNewFigure;
}

void TCXGraphicsPath::Transform(const TCXMatrix& M) { M.TransformPoints(FPoints.data(), FPoints.size()); }

namespace {

struct TDevicePoint {
  double X, Y;
};

// A cubic in device space, and how many halvings made it.
struct TCubic {
  TDevicePoint P, C1, C2, Q;
  int Depth;
};

// The two halves of ACubic (de Casteljau at one half).
void Halve(const TCubic& ACubic, TCubic& AFirst, TCubic& ASecond) {
  const auto mid = [](TDevicePoint A, TDevicePoint B) { return TDevicePoint{(A.X + B.X) / 2, (A.Y + B.Y) / 2}; };
  const TCubic& c = ACubic;
  const TDevicePoint a = mid(c.P, c.C1), m = mid(c.C1, c.C2), e = mid(c.C2, c.Q);
  const TDevicePoint f = mid(a, m), g = mid(m, e), h = mid(f, g);
  AFirst = {c.P, a, f, h, c.Depth + 1};
  ASecond = {h, g, e, c.Q, c.Depth + 1};
}

double Distance(TDevicePoint A, TDevicePoint B) { return std::hypot(B.X - A.X, B.Y - A.Y); }

// The length of ACubic to within about AEps: halved until the mean of chord
// and control polygon of each piece agrees with its halves' to AEps, or to
// 10^-12 of the piece's length (a curve 10^30 pixels long costs no more
// halvings than one of 10^9; its points as floats are far coarser).
double CubicLength(const TCubic& ACubic, double AEps) {
  const auto estimate = [](const TCubic& C) {
    return (Distance(C.P, C.Q) + Distance(C.P, C.C1) + Distance(C.C1, C.C2) + Distance(C.C2, C.Q)) / 2;
  };
  double length = 0;
  std::vector<TCubic> stack{ACubic};
  while (!stack.empty()) {
    const TCubic c = stack.back();
    stack.pop_back();
    TCubic a, b;
    Halve(c, a, b);
    const double whole = estimate(c), halves = estimate(a) + estimate(b);
    if (c.Depth >= 30 || !(std::fabs(halves - whole) > std::max(AEps, 1e-12 * whole))) length += halves;
    else stack.push_back(b), stack.push_back(a);
  }
  return length;
}

// What FlattenNearBox hands on: a piece to be drawn as its chord (near the
// box, or beyond it), or one wholly inside the box to be drawn as it is.
enum TPieceKind { PieceFlat, PieceBeyond, PieceInside };

// Hands AOnPiece the pieces of the cubic from AP to AQ (device space), in
// order, flattened to ATolerance where they may reach the box |x|, |y| <=
// ABox: a piece whose control points all lie beyond one side of the box is
// its chord, which lies there too, and the area between the two in the
// piece's hull, outside the box. With AKeepInside a piece whose control
// points lie inside the box is handed on whole.
template <class F>
void FlattenNearBox(TDevicePoint AP, TDevicePoint AC1, TDevicePoint AC2, TDevicePoint AQ, double ABox,
                    double ATolerance, bool AKeepInside, F AOnPiece) {
  std::vector<TCubic> stack{{AP, AC1, AC2, AQ, 0}};
  while (!stack.empty()) {
    const TCubic c = stack.back();
    stack.pop_back();
    const double l = std::min({c.P.X, c.C1.X, c.C2.X, c.Q.X}), r = std::max({c.P.X, c.C1.X, c.C2.X, c.Q.X});
    const double t = std::min({c.P.Y, c.C1.Y, c.C2.Y, c.Q.Y}), b = std::max({c.P.Y, c.C1.Y, c.C2.Y, c.Q.Y});
    if (r < -ABox || l > ABox || b < -ABox || t > ABox) {
      AOnPiece(c, PieceBeyond);
      continue;
    }
    if (AKeepInside && l >= -ABox && r <= ABox && t >= -ABox && b <= ABox) {
      AOnPiece(c, PieceInside);
      continue;
    }
    // The curve lies within 3/4 of its largest second difference of the chord.
    const double d = std::max(std::hypot(c.P.X - 2 * c.C1.X + c.C2.X, c.P.Y - 2 * c.C1.Y + c.C2.Y),
                              std::hypot(c.C1.X - 2 * c.C2.X + c.Q.X, c.C1.Y - 2 * c.C2.Y + c.Q.Y));
    if (c.Depth >= 40 || 0.75 * d <= ATolerance) {
      AOnPiece(c, PieceFlat);
      continue;
    }
    TCubic first, second;
    Halve(c, first, second);
    // The second half below the first, so the first comes off next.
    stack.push_back(second);
    stack.push_back(first);
  }
}

// The closed polygon APolygon cut to the box |x|, |y| <= ABox (one side at a
// time): inside the box every point winds round it as often as before.
std::vector<TDevicePoint> CutToBox(std::vector<TDevicePoint> APolygon, double ABox) {
  for (int side = 0; side < 4; ++side) {
    const auto inside = [&](const TDevicePoint& P) {
      switch (side) {
      case 0: return P.X >= -ABox;
      case 1: return P.X <= ABox;
      case 2: return P.Y >= -ABox;
      default: return P.Y <= ABox;
      }
    };
    const auto cross = [&](const TDevicePoint& A, const TDevicePoint& B) {
      const double edge = side == 0 || side == 2 ? -ABox : ABox;
      if (side < 2) {
        const double t = (edge - A.X) / (B.X - A.X);
        return TDevicePoint{edge, A.Y + (B.Y - A.Y) * t};
      }
      const double t = (edge - A.Y) / (B.Y - A.Y);
      return TDevicePoint{A.X + (B.X - A.X) * t, edge};
    };
    std::vector<TDevicePoint> out;
    for (size_t i = 0; i < APolygon.size(); ++i) {
      const TDevicePoint& a = APolygon[(i + APolygon.size() - 1) % APolygon.size()];
      const TDevicePoint& b = APolygon[i];
      if (inside(b)) {
        if (!inside(a)) out.push_back(cross(a, b));
        out.push_back(b);
      } else if (inside(a)) {
        out.push_back(cross(a, b));
      }
    }
    APolygon = std::move(out);
    if (APolygon.empty()) break;
  }
  return APolygon;
}

// Hands AOnFigure each figure of the path of APoints and ATypes, and whether
// it is closed: its points mapped by ADevice, its curves flattened by
// FlattenNearBox (beyond the box their chords), to ATolerance or to
// ARelative of a curve's largest coordinate where that is coarser (points
// kept as floats hold no finer places: a curve 10^19 across is not cut
// into 10^9 pieces). AOnFigure may take the points.
template <class FDevice, class FFigure>
void FlatFigures(const std::vector<TPointF>& APoints, const std::vector<uint8_t>& ATypes, FDevice ADevice,
                 double ABox, double ATolerance, double ARelative, FFigure AOnFigure) {
  const size_t n = APoints.size();
  std::vector<TDevicePoint> figure;
  const auto end = [&](bool AClosed) {
    AOnFigure(figure, AClosed);
    figure.clear();
  };
  for (size_t i = 0; i < n; ++i) {
    const uint8_t t = ATypes[i];
    const TDevicePoint p = ADevice(APoints[i]);
    if ((t & PathPointTypePathTypeMask) == PathPointTypeStart) {
      end(false);
      figure.push_back(p);
    } else if ((t & PathPointTypePathTypeMask) == PathPointTypeBezier && i + 2 < n && !figure.empty()) {
      const TDevicePoint a = figure.back(), c1 = p, c2 = ADevice(APoints[i + 1]), q = ADevice(APoints[i + 2]);
      double largest = 0;
      for (const TDevicePoint& v : {a, c1, c2, q}) largest = std::max({largest, std::fabs(v.X), std::fabs(v.Y)});
      FlattenNearBox(a, c1, c2, q, ABox, std::max(ATolerance, ARelative * largest), false,
                     [&](const TCubic& C, TPieceKind) { figure.push_back(C.Q); });
      i += 2;
    } else {
      figure.push_back(p);
    }
    if (ATypes[i] & PathPointTypeCloseSubpath) end(true);
  }
  end(false);
}

// The coordinates along one axis of the cubic A0..A3 where it turns: its
// derivative, a quadratic, is 0 between its ends. Widens ALo..AHi to them.
void AddCubicTurns(double A0, double A1, double A2, double A3, double& ALo, double& AHi) {
  const double a = A1 - A0, b = A2 - A1, c = A3 - A2;
  const double qa = a - 2 * b + c, qb = 2 * (b - a);
  std::array<double, 2> roots{};
  size_t count = 0;
  if (qa == 0) {
    if (qb != 0) roots[count++] = -a / qb;
  } else {
    const double disc = qb * qb - 4 * qa * a;
    if (disc >= 0) {
      const double r = std::sqrt(disc);
      roots[count++] = (-qb + r) / (2 * qa);
      roots[count++] = (-qb - r) / (2 * qa);
    }
  }
  for (size_t k = 0; k < count; ++k) {
    const double t = roots[k];
    if (!(t > 0 && t < 1)) continue;
    const double u = 1 - t;
    const double v = u * u * u * A0 + 3 * u * u * t * A1 + 3 * u * t * t * A2 + t * t * t * A3;
    ALo = std::min(ALo, v), AHi = std::max(AHi, v);
  }
}

// The box of the path's figures that have more than their start, curves by
// where they turn, as Cairo takes a path's extents; false when there is none.
bool FigureBounds(const std::vector<TPointF>& APoints, const std::vector<uint8_t>& ATypes, double& X1, double& Y1,
                  double& X2, double& Y2) {
  bool any = false;
  const auto add = [&](TPointF P) {
    if (!any) {
      X1 = X2 = P.X, Y1 = Y2 = P.Y, any = true;
      return;
    }
    X1 = std::min(X1, double(P.X)), X2 = std::max(X2, double(P.X));
    Y1 = std::min(Y1, double(P.Y)), Y2 = std::max(Y2, double(P.Y));
  };
  const size_t n = APoints.size();
  TPointF at{};
  bool pending = false; // a figure's start, counted once a segment follows it
  for (size_t i = 0; i < n; ++i) {
    const TPointF& p = APoints[i];
    switch (ATypes[i] & PathPointTypePathTypeMask) {
    case PathPointTypeStart:
      at = p;
      pending = true;
      break;
    case PathPointTypeBezier:
      if (i + 2 < n) {
        if (pending) add(at), pending = false;
        const TPointF& c = APoints[i + 1];
        const TPointF& q = APoints[i + 2];
        add(q);
        AddCubicTurns(at.X, p.X, c.X, q.X, X1, X2);
        AddCubicTurns(at.Y, p.Y, c.Y, q.Y, Y1, Y2);
        at = q;
        i += 2;
      }
      break;
    default:
      if (pending) add(at), pending = false;
      add(p);
      at = p;
      break;
    }
  }
  return any;
}

} // namespace

void TCXGraphicsPath::EmitCut(cairo_t* Cr) const {
  // Half of Cairo's range: the cut figures' edges along the box lie far
  // beyond any surface, and what Cairo makes of them stays in range.
  constexpr double Box = 4194304.0;
  const double tolerance = cairo_get_tolerance(Cr);
  cairo_matrix_t user;
  cairo_get_matrix(Cr, &user);
  const auto device = [&](const TPointF& P) {
    double x = P.X, y = P.Y;
    cairo_matrix_transform_point(&user, &x, &y);
    return TDevicePoint{x, y};
  };
  cairo_identity_matrix(Cr);
  FlatFigures(FPoints, FTypes, device, Box, tolerance, 0, [&](std::vector<TDevicePoint>& AFigure, bool) {
    const std::vector<TDevicePoint> cut = CutToBox(std::move(AFigure), Box);
    if (cut.size() < 3) return;
    cairo_move_to(Cr, cut[0].X, cut[0].Y);
    for (size_t k = 1; k < cut.size(); ++k) cairo_line_to(Cr, cut[k].X, cut[k].Y);
    cairo_close_path(Cr);
  });
  cairo_set_matrix(Cr, &user);
}

void TCXGraphicsPath::EmitStrokeCut(cairo_t* Cr) const {
  cairo_matrix_t user, toUser;
  cairo_get_matrix(Cr, &user);
  toUser = user;
  if (cairo_matrix_invert(&toUser) != CAIRO_STATUS_SUCCESS) return;
  // The pen: how far it reaches from the path (butt caps; a join no further
  // than the miter limit allows), and how often its dashes repeat.
  const double scale = std::hypot(user.xx, user.yx) + std::hypot(user.xy, user.yy);
  const double reach = cairo_get_line_width(Cr) / 2 * std::max(cairo_get_miter_limit(Cr), 1.0) * scale;
  double period = 0;
  if (const int count = cairo_get_dash_count(Cr); count > 0) {
    std::vector<double> dashes(size_t(count), 0.0);
    cairo_get_dash(Cr, dashes.data(), nullptr);
    for (double d : dashes) period += d;
    if (count % 2 != 0) period *= 2; // on and off swap each time round
  }
  const bool dashed = period > 0 && std::isfinite(period);
  const double tolerance = cairo_get_tolerance(Cr);
  cairo_identity_matrix(Cr);
  // The box: about the clip, past it by the pen's reach and some pixels of
  // smoothing, and within half of Cairo's range.
  double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  cairo_clip_extents(Cr, &cx1, &cy1, &cx2, &cy2);
  const double grown = std::max({std::fabs(cx1), std::fabs(cx2), std::fabs(cy1), std::fabs(cy2)}) + reach + 16;
  const double box = std::isfinite(grown) ? std::min(std::ceil(grown), 4194304.0) : 4194304.0;
  // Points as Cairo keeps them (24.8 fixed point), so that the lengths
  // worked out here are those its dashes run along.
  const auto fixed = [](TDevicePoint P) {
    return TDevicePoint{std::nearbyint(P.X * 256) / 256, std::nearbyint(P.Y * 256) / 256};
  };
  const auto clampToBox = [&](TDevicePoint P) {
    return fixed({std::clamp(P.X, -box, box), std::clamp(P.Y, -box, box)});
  };
  const auto userLength = [&](TDevicePoint A, TDevicePoint B) {
    double dx = B.X - A.X, dy = B.Y - A.Y;
    cairo_matrix_transform_distance(&toUser, &dx, &dy);
    return std::hypot(dx, dy);
  };
  // A figure's points, each with the user length of the path from the one
  // before it (below 0: that of the chord), or the control points of the
  // curve from there, wholly inside the box.
  struct TStrokePoint {
    TDevicePoint P;
    double Length;
    bool Curve = false;
    TDevicePoint C1{}, C2{};
  };
  std::vector<TStrokePoint> figure;
  const auto emit = [&](bool AClosed) {
    if (figure.empty()) return;
    double l = figure[0].P.X, r = l, t = figure[0].P.Y, b = t;
    for (const TStrokePoint& p : figure)
      l = std::min(l, p.P.X), r = std::max(r, p.P.X), t = std::min(t, p.P.Y), b = std::max(b, p.P.Y);
    // Wholly beyond one side of the box: it shows nowhere in it, and the
    // next figure's dashes start afresh.
    if (r < -box || l > box || b < -box || t > box) {
      figure.clear();
      return;
    }
    if (AClosed) figure.push_back({figure[0].P, -1});
    TDevicePoint at = clampToBox(figure[0].P);
    cairo_move_to(Cr, at.X, at.Y);
    const auto lineTo = [&](TDevicePoint P) {
      if (P.X == at.X && P.Y == at.Y) return;
      cairo_line_to(Cr, P.X, P.Y);
      at = P;
    };
    bool outside = std::fabs(figure[0].P.X) > box || std::fabs(figure[0].P.Y) > box;
    // Along an outside run: its user length less that of its course along the box's edge.
    double lost = 0;
    // Back in the box after a run outside it: out from its edge and back
    // again, as far as brings the dashes to the phase the run left them in.
    const auto reenter = [&] {
      if (outside && dashed) {
        double rest = std::fmod(lost, period);
        if (rest < 0) rest += period;
        const bool alongX = std::fabs(at.X) >= std::fabs(at.Y);
        double ux = alongX ? (at.X < 0 ? -1 : 1) : 0, uy = alongX ? 0 : (at.Y < 0 ? -1 : 1);
        const TDevicePoint u{ux, uy};
        cairo_matrix_transform_distance(&toUser, &ux, &uy);
        const double out = rest / 2 / std::hypot(ux, uy);
        if (out > 0 && out < 1048576) {
          const TDevicePoint from = at;
          lineTo(fixed({at.X + u.X * out, at.Y + u.Y * out}));
          lineTo(from);
        }
      }
      lost = 0;
      outside = false;
    };
    for (size_t i = 1; i < figure.size(); ++i) {
      const TDevicePoint a = figure[i - 1].P, b = figure[i].P;
      if (figure[i].Curve) {
        // Inside, as is the point it starts from: Cairo flattens it as it would the whole path.
        reenter();
        const TDevicePoint c1 = fixed(figure[i].C1), c2 = fixed(figure[i].C2);
        at = fixed(b);
        cairo_curve_to(Cr, c1.X, c1.Y, c2.X, c2.Y, at.X, at.Y);
        continue;
      }
      const double length = !dashed ? 0 : figure[i].Length >= 0 ? figure[i].Length : userLength(a, b);
      // The segment in pieces between the lines of the box's sides: each
      // wholly inside the box or wholly beyond it.
      std::array<double, 6> cuts{0, 1};
      size_t n = 2;
      for (const double edge : {-box, box}) {
        if ((a.X - edge) * (b.X - edge) < 0) cuts[n++] = (edge - a.X) / (b.X - a.X);
        if ((a.Y - edge) * (b.Y - edge) < 0) cuts[n++] = (edge - a.Y) / (b.Y - a.Y);
      }
      for (size_t j = 1; j < n; ++j)
        for (size_t k = j; k > 0 && cuts[k] < cuts[k - 1]; --k) std::swap(cuts[k], cuts[k - 1]);
      const auto point = [&](double T) {
        return T >= 1 ? b : TDevicePoint{a.X + (b.X - a.X) * T, a.Y + (b.Y - a.Y) * T};
      };
      for (size_t k = 0; k + 1 < n; ++k) {
        const double t0 = cuts[k], t1 = cuts[k + 1];
        if (!(t1 > t0)) continue;
        const TDevicePoint m = point((t0 + t1) / 2), end = clampToBox(point(t1));
        if (std::fabs(m.X) > box || std::fabs(m.Y) > box) {
          // Beyond the box: along its edge, out of sight and reach.
          if (dashed) lost += length * (t1 - t0) - userLength(at, end);
          outside = true;
          lineTo(end);
          continue;
        }
        reenter();
        lineTo(end);
      }
    }
    if (AClosed) cairo_close_path(Cr);
    figure.clear();
  };
  const double eps = 1e-3 / std::max(scale, 1e-300); // a thousandth of a pixel, in user units
  const auto device = [&](const TPointF& P) {
    double x = P.X, y = P.Y;
    cairo_matrix_transform_point(&user, &x, &y);
    return TDevicePoint{x, y};
  };
  const size_t n = FPoints.size();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t t = FTypes[i];
    const TDevicePoint p = device(FPoints[i]);
    if ((t & PathPointTypePathTypeMask) == PathPointTypeStart) {
      emit(false);
      figure.push_back({p, -1});
    } else if ((t & PathPointTypePathTypeMask) == PathPointTypeBezier && i + 2 < n && !figure.empty()) {
      FlattenNearBox(figure.back().P, p, device(FPoints[i + 1]), device(FPoints[i + 2]), box, tolerance, true,
                     [&](const TCubic& C, TPieceKind AKind) {
                       TStrokePoint q{C.Q, -1, AKind == PieceInside, C.C1, C.C2};
                       if (AKind == PieceBeyond && dashed) {
                         // The curve's own length, in user space (where the dashes are measured).
                         TCubic u = C;
                         for (TDevicePoint* v : {&u.P, &u.C1, &u.C2, &u.Q})
                           cairo_matrix_transform_point(&toUser, &v->X, &v->Y);
                         u.Depth = 0;
                         q.Length = CubicLength(u, eps);
                       }
                       figure.push_back(q);
                     });
      i += 2;
    } else {
      figure.push_back({p, -1});
    }
    if (FTypes[i] & PathPointTypeCloseSubpath) emit(true);
  }
  emit(false);
  cairo_set_matrix(Cr, &user);
}

bool TCXGraphicsPath::Emit(cairo_t* Cr, double AReach, TReplay AAs) const {
  constexpr double Limit = 8388608.0; // Cairo's 24.8 fixed-point coordinates
  const size_t n = FPoints.size();
  // The whole path's device box, taken while the points are checked.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool beyond = false;
  for (size_t i = 0; i < n; ++i) {
    double x = FPoints[i].X, y = FPoints[i].Y;
    cairo_user_to_device(Cr, &x, &y);
    if (!(std::isfinite(x) && std::isfinite(y))) return false;
    if (!(std::fabs(x) <= Limit && std::fabs(y) <= Limit)) beyond = true;
    if (i == 0) x1 = x2 = x, y1 = y2 = y;
    else x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
  }
  if (beyond) {
    if (AAs == ReplayArea) EmitCut(Cr);
    else if (AAs == ReplayStroke) EmitStrokeCut(Cr);
    return true;
  }
  // With a reach: the boxes, grown by the reach and two pixels of
  // smoothing, against the clip's device box. A path wholly inside the clip
  // (the common case) is replayed whole; one wholly outside draws nothing;
  // only a path across the clip's edge is looked at figure by figure.
  std::vector<bool> shown;
  if (AReach >= 0 && n > 0) {
    cairo_matrix_t m;
    cairo_get_matrix(Cr, &m);
    const double grow = AReach * (std::hypot(m.xx, m.yx) + std::hypot(m.xy, m.yy)) + 2;
    // First the device box round the clip's user box: no more than the
    // clip's own box when the transform keeps the axes, and taken without
    // setting the transform aside.
    double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
    cairo_clip_extents(Cr, &cx1, &cy1, &cx2, &cy2);
    double ux[4] = {cx1, cx2, cx1, cx2}, uy[4] = {cy1, cy1, cy2, cy2};
    for (int k = 0; k < 4; ++k) cairo_user_to_device(Cr, &ux[k], &uy[k]);
    cx1 = std::min({ux[0], ux[1], ux[2], ux[3]}), cx2 = std::max({ux[0], ux[1], ux[2], ux[3]});
    cy1 = std::min({uy[0], uy[1], uy[2], uy[3]}), cy2 = std::max({uy[0], uy[1], uy[2], uy[3]});
    auto meets = [&](double AX1, double AY1, double AX2, double AY2) {
      return AX2 + grow >= cx1 && AX1 - grow <= cx2 && AY2 + grow >= cy1 && AY1 - grow <= cy2;
    };
    if (!meets(x1, y1, x2, y2)) return false;
    const bool within = x1 - grow >= cx1 && x2 + grow <= cx2 && y1 - grow >= cy1 && y2 + grow <= cy2;
    if (!within) {
      // Across the edge: the clip's own device box, then figure by figure.
      cairo_save(Cr);
      cairo_identity_matrix(Cr);
      cairo_clip_extents(Cr, &cx1, &cy1, &cx2, &cy2);
      cairo_restore(Cr);
      shown.assign(n, true);
      size_t first = 0;
      auto close = [&](size_t AEnd) {
        if (first < AEnd && !meets(x1, y1, x2, y2)) std::fill(shown.begin() + first, shown.begin() + AEnd, false);
      };
      for (size_t i = 0; i < n; ++i) {
        double x = FPoints[i].X, y = FPoints[i].Y;
        cairo_user_to_device(Cr, &x, &y);
        if (i > 0 && (FTypes[i] & PathPointTypePathTypeMask) == PathPointTypeStart) {
          close(i);
          first = i;
        }
        if (i == first) x1 = x2 = x, y1 = y2 = y;
        else x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
      }
      close(n);
    }
  }
  const bool cull = !shown.empty();
  for (size_t i = 0; i < n; ++i) {
    if (cull && !shown[i]) continue;
    const uint8_t t = FTypes[i];
    const TPointF& p = FPoints[i];
    switch (t & PathPointTypePathTypeMask) {
    case PathPointTypeStart: cairo_move_to(Cr, p.X, p.Y); break;
    case PathPointTypeBezier:
      if (i + 2 < n) {
        const TPointF& b = FPoints[i + 1];
        const TPointF& c = FPoints[i + 2];
        cairo_curve_to(Cr, p.X, p.Y, b.X, b.Y, c.X, c.Y);
        i += 2;
      }
      break;
    default: cairo_line_to(Cr, p.X, p.Y); break;
    }
    if (FTypes[i] & PathPointTypeCloseSubpath) cairo_close_path(Cr);
  }
  return false;
}

void TCXGraphicsPath::AppendFromCairo(cairo_t* Cr) {
  cairo_path_t* path = cairo_copy_path(Cr);
  bool pending = false;
  TPointF start;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    auto pt = [&](int k) { return TPointF{float(d[k].point.x), float(d[k].point.y)}; };
    switch (d->header.type) {
    case CAIRO_PATH_MOVE_TO:
      pending = true;
      start = pt(1);
      break;
    case CAIRO_PATH_LINE_TO:
    case CAIRO_PATH_CURVE_TO:
      if (pending) {
        AddPoint(start, PathPointTypeStart);
        pending = false;
      }
      if (d->header.type == CAIRO_PATH_LINE_TO) AddPoint(pt(1), PathPointTypeLine);
      else
        for (int k = 1; k <= 3; ++k) AddPoint(pt(k), PathPointTypeBezier);
      break;
    case CAIRO_PATH_CLOSE_PATH:
      if (!FTypes.empty() && !pending) FTypes.back() |= PathPointTypeCloseSubpath;
      break;
    }
  }
  cairo_path_destroy(path);
  FNewFigure = true;
}

void TCXGraphicsPath::Flatten(const TCXMatrix* M, float AFlatness) {
  if (M) Transform(*M);
  TScratch s;
  const double tolerance = std::max(0.01f, AFlatness);
  cairo_set_tolerance(s.Cr, tolerance);
  if (Emit(s.Cr)) {
    // Past Cairo's range: flattened here, in the path's own coordinates,
    // each figure as Cairo keeps one (no point twice in a row but a lone
    // segment's, a closed figure's way back to its start left to the
    // closing; a figure of one point dropped).
    std::vector<TPointF> points;
    std::vector<uint8_t> types;
    const auto keep = [&](std::vector<TDevicePoint>& AFigure, bool AClosed) {
      std::vector<TPointF> f;
      for (const TDevicePoint& d : AFigure) {
        const TPointF p{float(d.X), float(d.Y)};
        if (f.size() >= 2 && f.back() == p) continue;
        if (f.size() == 2 && f[0] == f[1]) f.pop_back();
        f.push_back(p);
      }
      if (AClosed && f.size() > 1 && f.back() == f.front()) f.pop_back();
      if (f.size() < 2) return;
      for (size_t k = 0; k < f.size(); ++k) {
        points.push_back(f[k]);
        types.push_back(k == 0 ? PathPointTypeStart : PathPointTypeLine);
      }
      if (AClosed) types.back() |= PathPointTypeCloseSubpath;
    };
    const auto same = [](const TPointF& P) { return TDevicePoint{P.X, P.Y}; };
    FlatFigures(FPoints, FTypes, same, std::numeric_limits<double>::infinity(), tolerance,
                std::numeric_limits<float>::epsilon(), keep);
    FPoints = std::move(points);
    FTypes = std::move(types);
    FNewFigure = true;
    return;
  }
  cairo_path_t* flat = cairo_copy_path_flat(s.Cr);
  cairo_new_path(s.Cr);
  cairo_append_path(s.Cr, flat);
  cairo_path_destroy(flat);
  Reset();
  AppendFromCairo(s.Cr);
}

TCXRectF TCXGraphicsPath::GetBounds(const TCXMatrix* M) const {
  if (FPoints.empty()) return {};
  TScratch s;
  Ref<TCXGraphicsPath> c;
  const TCXGraphicsPath* path = this;
  if (M) {
    c = Clone();
    c->Transform(*M);
    path = c.Get();
  }
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Past Cairo's range: the figures' box worked out here.
  if (!path->Emit(s.Cr)) cairo_path_extents(s.Cr, &x1, &y1, &x2, &y2);
  else if (!FigureBounds(path->FPoints, path->FTypes, x1, y1, x2, y2)) x1 = y1 = x2 = y2 = 0;
  if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) {
    // Degenerate paths (a single point): the point itself.
    const TPointF p = path->FPoints[0];
    return {p.X, p.Y, 0, 0};
  }
  return {float(x1), float(y1), float(x2 - x1), float(y2 - y1)};
}

void TCXGraphicsPath::EmitQuery(cairo_t* Cr, float X, float Y, TReplay AAs) const {
  constexpr float Limit = 8388608.0f;
  if (!(std::fabs(X) > Limit || std::fabs(Y) > Limit) && !Emit(Cr)) return;
  // The path or the point past Cairo's range: the origin moved to the
  // point, and the path replayed as AAs shows it about there.
  cairo_new_path(Cr);
  cairo_translate(Cr, -double(X), -double(Y));
  Emit(Cr, -1, AAs);
}

bool TCXGraphicsPath::IsVisible(float X, float Y) const {
  TScratch s;
  cairo_set_fill_rule(s.Cr, FFillMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  EmitQuery(s.Cr, X, Y, ReplayArea);
  return cairo_in_fill(s.Cr, X, Y);
}

bool TCXGraphicsPath::IsOutlineVisible(float X, float Y, const TCXPen& APen) const {
  TScratch s;
  APen.ApplyStroke(s.Cr, std::max(APen.GetWidth(), 1.0f));
  EmitQuery(s.Cr, X, Y, ReplayStroke);
  return cairo_in_stroke(s.Cr, X, Y);
}

Ref<TCXGraphicsPath> TCXGraphicsPath::Clone() const {
  Ref<TCXGraphicsPath> r = TCXGraphicsPath::Create(FFillMode);
  r->FPoints = FPoints;
  r->FTypes = FTypes;
  r->FNewFigure = FNewFigure;
  return r;
}


} // namespace Korvane
