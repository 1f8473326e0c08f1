// Graphics paths: GDI+'s point and type lists, replayed on Cairo to fill,
// stroke, flatten and hit-test.
#include <algorithm>
#include <cmath>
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

// Appends to AOut the cubic from AP to AQ (device space) flattened to
// ATolerance, where it may reach the box |x|, |y| <= ABox; a piece whose
// control points all lie beyond one side of the box is its chord: the area
// between the two lies in the piece's hull, outside the box. AP is not appended.
void FlattenNearBox(TDevicePoint AP, TDevicePoint AC1, TDevicePoint AC2, TDevicePoint AQ, double ABox,
                    double ATolerance, std::vector<TDevicePoint>& AOut) {
  struct TPiece {
    TDevicePoint P, C1, C2, Q;
    int Depth;
  };
  std::vector<TPiece> stack{{AP, AC1, AC2, AQ, 0}};
  while (!stack.empty()) {
    const TPiece c = stack.back();
    stack.pop_back();
    const double l = std::min({c.P.X, c.C1.X, c.C2.X, c.Q.X}), r = std::max({c.P.X, c.C1.X, c.C2.X, c.Q.X});
    const double t = std::min({c.P.Y, c.C1.Y, c.C2.Y, c.Q.Y}), b = std::max({c.P.Y, c.C1.Y, c.C2.Y, c.Q.Y});
    const bool outside = r < -ABox || l > ABox || b < -ABox || t > ABox;
    // The curve lies within 3/4 of its largest second difference of the chord.
    const double d = std::max(std::hypot(c.P.X - 2 * c.C1.X + c.C2.X, c.P.Y - 2 * c.C1.Y + c.C2.Y),
                              std::hypot(c.C1.X - 2 * c.C2.X + c.Q.X, c.C1.Y - 2 * c.C2.Y + c.Q.Y));
    if (outside || c.Depth >= 40 || 0.75 * d <= ATolerance) {
      AOut.push_back(c.Q);
      continue;
    }
    const auto mid = [](TDevicePoint A, TDevicePoint B) { return TDevicePoint{(A.X + B.X) / 2, (A.Y + B.Y) / 2}; };
    const TDevicePoint a = mid(c.P, c.C1), m = mid(c.C1, c.C2), e = mid(c.C2, c.Q);
    const TDevicePoint f = mid(a, m), g = mid(m, e), h = mid(f, g);
    // The second half below the first, so the first comes off next.
    stack.push_back({h, g, e, c.Q, c.Depth + 1});
    stack.push_back({c.P, a, f, h, c.Depth + 1});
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
  const size_t n = FPoints.size();
  std::vector<TDevicePoint> figure;
  const auto close = [&] {
    const std::vector<TDevicePoint> cut = CutToBox(std::move(figure), Box);
    figure.clear();
    if (cut.size() < 3) return;
    cairo_move_to(Cr, cut[0].X, cut[0].Y);
    for (size_t k = 1; k < cut.size(); ++k) cairo_line_to(Cr, cut[k].X, cut[k].Y);
    cairo_close_path(Cr);
  };
  for (size_t i = 0; i < n; ++i) {
    const uint8_t t = FTypes[i];
    const TDevicePoint p = device(FPoints[i]);
    if ((t & PathPointTypePathTypeMask) == PathPointTypeStart) {
      close();
      figure.push_back(p);
    } else if ((t & PathPointTypePathTypeMask) == PathPointTypeBezier && i + 2 < n && !figure.empty()) {
      FlattenNearBox(figure.back(), p, device(FPoints[i + 1]), device(FPoints[i + 2]), Box, tolerance, figure);
      i += 2;
    } else {
      figure.push_back(p);
    }
    if (FTypes[i] & PathPointTypeCloseSubpath) close();
  }
  close();
  cairo_set_matrix(Cr, &user);
}

void TCXGraphicsPath::Emit(cairo_t* Cr, double AReach, bool AArea) const {
  constexpr double Limit = 8388608.0; // Cairo's 24.8 fixed-point coordinates
  const size_t n = FPoints.size();
  // The whole path's device box, taken while the points are checked.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool beyond = false;
  for (size_t i = 0; i < n; ++i) {
    double x = FPoints[i].X, y = FPoints[i].Y;
    cairo_user_to_device(Cr, &x, &y);
    if (!(std::isfinite(x) && std::isfinite(y))) return;
    if (!(std::fabs(x) <= Limit && std::fabs(y) <= Limit)) beyond = true;
    if (i == 0) x1 = x2 = x, y1 = y2 = y;
    else x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
  }
  if (beyond) {
    if (AArea) EmitCut(Cr);
    return;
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
    if (!meets(x1, y1, x2, y2)) return;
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
  cairo_set_tolerance(s.Cr, std::max(0.01f, AFlatness));
  Emit(s.Cr);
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
  if (M) {
    Ref<TCXGraphicsPath> c = Clone();
    c->Transform(*M);
    c->Emit(s.Cr);
  } else {
    Emit(s.Cr);
  }
  double x1, y1, x2, y2;
  cairo_path_extents(s.Cr, &x1, &y1, &x2, &y2);
  if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) {
    // Degenerate paths (a single point): the point itself.
    const TPointF p = M ? M->TransformPoint(FPoints[0]) : FPoints[0];
    return {p.X, p.Y, 0, 0};
  }
  return {float(x1), float(y1), float(x2 - x1), float(y2 - y1)};
}

bool TCXGraphicsPath::IsVisible(float X, float Y) const {
  TScratch s;
  cairo_set_fill_rule(s.Cr, FFillMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  Emit(s.Cr);
  return cairo_in_fill(s.Cr, X, Y);
}

bool TCXGraphicsPath::IsOutlineVisible(float X, float Y, const TCXPen& APen) const {
  TScratch s;
  APen.ApplyStroke(s.Cr, std::max(APen.GetWidth(), 1.0f));
  Emit(s.Cr);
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
