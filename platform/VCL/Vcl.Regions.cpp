/*
 * Carries out region and clipping calls on top of QRegion. Regions and device contexts sit in two
 * process-wide tables under one mutex, and callers hold only numbers for them. A call such as
 * CombineRgn copies its sources out of the table, computes without the lock and then stores the
 * result; the clipping calls pass theirs to the canvas as a list of rectangles. The window calls
 * near the end work in global coordinates: they take a shape and subtract what is stacked above
 * it, first sibling widgets, then top-level windows reported by the X server.
 */
#include "Vcl.Regions.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "Vcl.Controls.h"
#include "Vcl.Graphics.h"
#include "Vcl.Widget.h"

namespace Korvane {

namespace {

// One lock guards both maps. Regions are held by value, while the canvases are plain pointers that
// the table never deletes.
struct TGdiTables {
  std::mutex Lock;
  std::unordered_map<HRGN, QRegion> Regions;
  std::unordered_map<HDC, TCanvas*> DCs;
};

// Built on first use, so a region made during another source's static initialization still finds
// the tables ready.
TGdiTables& Tables() {
  static TGdiTables tables;
  return tables;
}

// One numbering for every GDI object, never reused.
std::atomic<uintptr_t> GNextHandle{0x10000};

// Corners may come in either order, and the right and bottom edges are exclusive: (10, 5, 2, 9)
// gives x 2, y 5, width 8, height 4, so columns 2 to 9. Equal coordinates give an empty rectangle.
QRect NormalRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  return QRect(QPoint(std::min(X1, X2), std::min(Y1, Y2)), QSize(std::abs(X2 - X1), std::abs(Y2 - Y1)));
}

// The ellipse inscribed in R, row by row: a row holds the pixels whose
// centres' span lies within the ellipse at the row's centre, so the shape is
// symmetric and touches all four sides of R.
// Only the rows and columns within AClip are made, when given.
QRegion EllipseRegion(const QRect& R, const QRect* AClip = nullptr) {
  // Also keeps the division by ry below from meeting a zero height.
  if (R.isEmpty()) return QRegion();
  const double cx = R.x() + R.width() / 2.0, cy = R.y() + R.height() / 2.0;
  const double rx = R.width() / 2.0, ry = R.height() / 2.0;
  std::vector<QRect> rows;
  // The limits are 64-bit so that an origin plus a size near the 32-bit ends does not wrap. With a
  // clip, the loop's cost follows the clip's height and not the ellipse's.
  const int64_t top = AClip ? std::max<int64_t>(R.y(), AClip->y()) : R.y();
  const int64_t bottom = AClip ? std::min<int64_t>(int64_t(R.y()) + R.height(), int64_t(AClip->y()) + AClip->height())
                               : int64_t(R.y()) + R.height();
  const int64_t left = AClip ? AClip->x() : INT64_MIN, right = AClip ? int64_t(AClip->x()) + AClip->width() : INT64_MAX;
  for (int64_t y = top; y < bottom; ++y) {
    // For a 4 by 4 box at the origin, row 0 has dy = -0.75 and hw of about 1.32, so the span 0.68
    // to 3.32 rounds to columns 1 and 2. Row 1 has dy = -0.25 and fills all four columns.
    const double dy = (double(y) + 0.5 - cy) / ry;
    if (dy * dy >= 1) continue;
    const double hw = rx * std::sqrt(1 - dy * dy);
    const int64_t x0 = std::max<int64_t>(std::llround(cx - hw), left);
    const int64_t x1 = std::min<int64_t>(std::llround(cx + hw), right);
    if (x1 > x0) rows.emplace_back(int32_t(x0), int32_t(y), int32_t(x1 - x0), 1);
  }
  QRegion res;
  // setRects demands rectangles sorted by row that do not overlap; one rectangle per row, made top
  // to bottom, meets that.
  if (!rows.empty()) res.setRects(rows.data(), int(rows.size()));
  return res;
}

// The union of a full-height band, a full-width band and an ellipse in each corner. A 20 by 10 box
// with 4 by 4 corners gets columns 2 to 17, rows 2 to 7, and ellipses whose left edges are at 0
// and 16 and top edges at 0 and 6.
QRegion RoundRectRegion(const QRect& R, int32_t AW, int32_t AH, const QRect* AClip = nullptr) {
  auto cut = [&](const QRect& A) { return AClip ? A & *AClip : A; };
  const int32_t w = std::min(std::abs(AW), R.width()), h = std::min(std::abs(AH), R.height());
  // A corner less than two pixels wide or high has nothing to round, so the plain rectangle is the
  // answer.
  if (w < 2 || h < 2) return QRegion(cut(R));
  const int32_t rx = w / 2, ry = h / 2;
  QRegion res(cut(R.adjusted(rx, 0, -rx, 0)));
  res += QRegion(cut(R.adjusted(0, ry, 0, -ry)));
  const int32_t right = R.x() + R.width() - w, bottom = R.y() + R.height() - h;
  for (const QPoint& corner : {QPoint(R.x(), R.y()), QPoint(right, R.y()), QPoint(R.x(), bottom), QPoint(right, bottom)})
    res += EllipseRegion(QRect(corner, QSize(w, h)), AClip);
  return res;
}

QRect ClipRect(const TRect& AClip) { return NormalRect(AClip.Left, AClip.Top, AClip.Right, AClip.Bottom); }

// The polygon cut to AClip (Sutherland-Hodgman, the clip being convex), so
// Qt's scan conversion works only on the rows near it.
QPolygon ClipPolygon(const TPoint* APoints, int32_t ACount, const QRect& AClip) {
  // Doubles keep the crossing points exact enough between the four passes; rounding happens once,
  // at the end.
  std::vector<std::pair<double, double>> poly;
  for (int32_t i = 0; i < ACount; ++i) poly.emplace_back(APoints[i].X, APoints[i].Y);
  // QRect's right() and bottom() name the last pixel, so one is added to get the outer edge.
  const double bounds[4] = {double(AClip.left()), double(AClip.top()), double(AClip.right()) + 1,
                            double(AClip.bottom()) + 1};
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    // A point on the edge counts as inside. The two ends given to cross therefore lie at different
    // distances from the edge, and its divisor is never zero.
    auto inside = [&](const std::pair<double, double>& P) {
      switch (side) {
      case 0: return P.first >= bounds[0];
      case 1: return P.second >= bounds[1];
      case 2: return P.first <= bounds[2];
      default: return P.second <= bounds[3];
      }
    };
    auto cross = [&](const std::pair<double, double>& A, const std::pair<double, double>& B) {
      const bool vertical = side == 0 || side == 2;
      const double edge = bounds[side];
      // t is how far along A to B the edge is met. For an edge at x = 10 and a line from (0, 0) to
      // (20, 40), t is 0.5 and the crossing is (10, 20).
      const double t = vertical ? (edge - A.first) / (B.first - A.first) : (edge - A.second) / (B.second - A.second);
      return vertical ? std::pair{edge, A.second + t * (B.second - A.second)}
                      : std::pair{A.first + t * (B.first - A.first), edge};
    };
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      // The modulo pairs the last point with the first, since the polygon is closed without
      // repeating its start.
      const auto& b = poly[(i + 1) % poly.size()];
      if (inside(a)) {
        out.push_back(a);
        if (!inside(b)) out.push_back(cross(a, b));
      } else if (inside(b)) {
        out.push_back(cross(a, b));
      }
    }
    // Each side cuts what the previous side left, so the order of the passes matters only for the
    // work done.
    poly = std::move(out);
  }
  QPolygon res;
  for (const auto& p : poly) res << QPoint(int32_t(std::lround(p.first)), int32_t(std::lround(p.second)));
  return res;
}

// Runs AOp on the region AHandle names, under the lock; false without one.
template <class F> bool WithRegion(HRGN AHandle, F&& AOp) {
  // The mutex is not recursive: AOp must not call anything that takes it again, such as
  // LookupRegion or AddRegion.
  std::lock_guard lock(Tables().Lock);
  auto it = Tables().Regions.find(AHandle);
  if (it == Tables().Regions.end()) return false;
  AOp(it->second);
  return true;
}

// The lock covers the lookup only. The canvas has to outlive whatever the caller does with the
// pointer.
TCanvas* LookupDC(HDC ADC) {
  std::lock_guard lock(Tables().Lock);
  auto it = Tables().DCs.find(ADC);
  return it == Tables().DCs.end() ? nullptr : it->second;
}

// The device context's clip as a region (its surface's clip when none is
// selected), or false for a device context that names no canvas.
bool ClipOf(TCanvas* ACanvas, QRegion& AClip) {
  std::vector<TRect> rects;
  if (ACanvas->ClipRegion(rects)) {
    AClip = VCLDetail::RegionOfRects(rects);
    return true;
  }
  // Starting from the whole surface gives ExcludeClipRect and IntersectClipRect something to cut
  // when no clip was selected yet.
  const TRect r = ACanvas->SurfaceRect();
  AClip = QRegion(QRect(r.Left, r.Top, r.Width(), r.Height()));
  return true;
}

int32_t SelectClip(TCanvas* ACanvas, const QRegion& AClip) {
  ACanvas->SetClipRegion(VCLDetail::RectsOfRegion(AClip));
  return VCLDetail::RegionType(AClip);
}

} // namespace

namespace VCLDetail {

// Hands out a copy, so the caller can compute at length without holding the lock. ARegion is left
// as it was when the handle is unknown.
bool LookupRegion(HRGN AHandle, QRegion& ARegion) {
  return WithRegion(AHandle, [&](const QRegion& R) { ARegion = R; });
}

// Numbers start at 0x10000 and are shared with device contexts, so a region never has the same
// number as a device context, and 0 stays free to mean failure or no region.
HRGN AddRegion(const QRegion& ARegion) {
  const HRGN h = GNextHandle.fetch_add(1);
  std::lock_guard lock(Tables().Lock);
  Tables().Regions.emplace(h, ARegion);
  return h;
}

int32_t RegionType(const QRegion& ARegion) {
  if (ARegion.isEmpty()) return NULLREGION;
  return ARegion.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

QRegion RegionOfRects(const std::vector<TRect>& ARects) {
  QRegion res;
  for (const TRect& r : ARects) res += QRect(r.Left, r.Top, r.Width(), r.Height());
  return res;
}

// Converts to exclusive edges from the width, because QRect's right() is one less: x 3 with width
// 4 gives Left 3 and Right 7.
std::vector<TRect> RectsOfRegion(const QRegion& ARegion) {
  std::vector<TRect> res;
  for (const QRect& r : ARegion) res.push_back({r.x(), r.y(), r.x() + r.width(), r.y() + r.height()});
  return res;
}

// Call UnregisterDC before the canvas goes away, or later lookups would return a dangling pointer.
HDC RegisterDC(TCanvas* ACanvas) {
  const HDC h = GNextHandle.fetch_add(1);
  std::lock_guard lock(Tables().Lock);
  Tables().DCs.emplace(h, ACanvas);
  return h;
}

void UnregisterDC(HDC ADC) {
  std::lock_guard lock(Tables().Lock);
  Tables().DCs.erase(ADC);
}

} // namespace VCLDetail

using namespace VCLDetail;

// An empty rectangle still yields a valid handle to an empty region. The caller releases each
// handle with DeleteObject.
HRGN CreateRectRgn(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  return AddRegion(QRegion(NormalRect(X1, Y1, X2, Y2)));
}

HRGN CreateRectRgnIndirect(const TRect& ARect) {
  return CreateRectRgn(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom);
}

HRGN CreateEllipticRgn(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  return AddRegion(EllipseRegion(NormalRect(X1, Y1, X2, Y2)));
}

HRGN CreateRoundRectRgn(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t AW, int32_t AH) {
  return AddRegion(RoundRectRegion(NormalRect(X1, Y1, X2, Y2), AW, AH));
}

// Gives the same pixels as the full ellipse cut to AClip, but an ellipse 100000 rows high with a
// 500-row clip costs at most 500 rows. The curve is still computed from the full box.
HRGN KVCreateEllipticRgnIn(const TRect& AClip, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  const QRect clip = ClipRect(AClip);
  return AddRegion(EllipseRegion(NormalRect(X1, Y1, X2, Y2), &clip));
}

HRGN KVCreateRoundRectRgnIn(const TRect& AClip, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t AW,
                            int32_t AH) {
  const QRect clip = ClipRect(AClip);
  return AddRegion(RoundRectRegion(NormalRect(X1, Y1, X2, Y2), AW, AH, &clip));
}

HRGN KVCreatePolygonRgnIn(const TRect& AClip, const TPoint* APoints, int32_t ACount, int32_t AFillMode) {
  // Bad arguments give 0, whereas fewer than three points are a valid request for an empty region.
  if (!APoints || ACount < 0 || (AFillMode != ALTERNATE && AFillMode != WINDING)) return 0;
  if (ACount < 3) return AddRegion(QRegion());
  const QRect clip = ClipRect(AClip);
  // Cut well outside the clip: the new corners are whole pixels, and so far
  // away that the rounding moves no edge within the clip.
  const int32_t margin = 1 << 16;
  // The sums are made in 64 bits and held within half the 32-bit range, which leaves room for
  // later arithmetic. A clip covering columns 100 to 299 becomes -65436 to 65835.
  const QRect wide(QPoint(int32_t(std::max<int64_t>(int64_t(clip.x()) - margin, INT32_MIN / 2)),
                          int32_t(std::max<int64_t>(int64_t(clip.y()) - margin, INT32_MIN / 2))),
                   QPoint(int32_t(std::min<int64_t>(int64_t(clip.right()) + margin, INT32_MAX / 2)),
                          int32_t(std::min<int64_t>(int64_t(clip.bottom()) + margin, INT32_MAX / 2))));
  const QPolygon polygon = ClipPolygon(APoints, ACount, wide);
  // A polygon lying wholly beyond the widened clip loses its points in the cutting.
  if (polygon.size() < 3) return AddRegion(QRegion());
  // The cut above was generous, so the exact clip is applied here.
  return AddRegion(QRegion(polygon, AFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill) & clip);
}

HRGN CreatePolygonRgn(const TPoint* APoints, int32_t ACount, int32_t AFillMode) {
  if (!APoints || ACount < 0 || (AFillMode != ALTERNATE && AFillMode != WINDING)) return 0;
  QPolygon polygon;
  for (int32_t i = 0; i < ACount; ++i) polygon << QPoint(APoints[i].X, APoints[i].Y);
  // The fill mode matters where outlines cross: a five-pointed star drawn in one stroke has a
  // filled centre with WINDING and a hole with ALTERNATE.
  return AddRegion(ACount < 3 ? QRegion() : QRegion(polygon, AFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

// Both sources are copied before ADest is written, so ADest may be one of them. ADest must already
// name a region. With RGN_COPY the second source is not looked at and may be 0.
int32_t CombineRgn(HRGN ADest, HRGN ASrc1, HRGN ASrc2, int32_t AMode) {
  QRegion a, b;
  if (!LookupRegion(ASrc1, a)) return RGN_ERROR;
  if (AMode != RGN_COPY && !LookupRegion(ASrc2, b)) return RGN_ERROR;
  QRegion res;
  switch (AMode) {
  case RGN_AND: res = a & b; break;
  case RGN_OR: res = a | b; break;
  case RGN_XOR: res = a ^ b; break;
  case RGN_DIFF: res = a - b; break;
  case RGN_COPY: res = a; break;
  default: return RGN_ERROR;
  }
  if (!WithRegion(ADest, [&](QRegion& D) { D = res; })) return RGN_ERROR;
  return RegionType(res);
}

int32_t OffsetRgn(HRGN ARegion, int32_t DX, int32_t DY) {
  int32_t type = RGN_ERROR;
  // The type is read under the same lock as the move, so it describes the region just moved. With
  // an unknown handle it stays RGN_ERROR.
  WithRegion(ARegion, [&](QRegion& R) {
    R.translate(DX, DY);
    type = RegionType(R);
  });
  return type;
}

bool PtInRegion(HRGN ARegion, int32_t X, int32_t Y) {
  bool in = false;
  WithRegion(ARegion, [&](const QRegion& R) { in = R.contains(QPoint(X, Y)); });
  return in;
}

// Compares shapes and not handles: two separate empty regions are equal, while an unknown handle
// equals nothing, itself included.
bool EqualRgn(HRGN ARegion1, HRGN ARegion2) {
  QRegion a, b;
  return LookupRegion(ARegion1, a) && LookupRegion(ARegion2, b) && a == b;
}

int32_t GetRgnBox(HRGN ARegion, TRect* ARect) {
  QRegion r;
  if (!LookupRegion(ARegion, r)) return RGN_ERROR;
  // The box is optional; a caller that wants only the type passes null. On an error ARect is not
  // written.
  if (ARect) {
    const QRect b = r.boundingRect();
    *ARect = r.isEmpty() ? TRect{0, 0, 0, 0} : TRect{b.x(), b.y(), b.x() + b.width(), b.y() + b.height()};
  }
  return RegionType(r);
}

bool DeleteObject(HGDIOBJ AObject) {
  // Only regions are searched, so a device context's number gives false. As numbers are not
  // reused, deleting twice cannot hit a newer region.
  std::lock_guard lock(Tables().Lock);
  return Tables().Regions.erase(AObject) > 0;
}

TCanvas* VCLDetail::CanvasOfDC(HDC ADC) { return LookupDC(ADC); }

int32_t SelectClipRgn(HDC ADC, HRGN ARegion) {
  TCanvas* canvas = LookupDC(ADC);
  if (!canvas) return RGN_ERROR;
  // Region 0 removes the selected clip. What remains is the surface's rectangle, hence the simple
  // type.
  if (ARegion == 0) {
    canvas->ResetClipRegion();
    return SIMPLEREGION;
  }
  QRegion r;
  if (!LookupRegion(ARegion, r)) return RGN_ERROR;
  // The canvas gets rectangles computed from a copy, so the caller may change or delete the region
  // afterwards without affecting the clip.
  return SelectClip(canvas, r);
}

int32_t ExcludeClipRect(HDC ADC, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  TCanvas* canvas = LookupDC(ADC);
  QRegion clip;
  if (!canvas || !ClipOf(canvas, clip)) return RGN_ERROR;
  // The remainder becomes the selected clip. Cutting (40, 40, 60, 60) out of a 100 by 100 surface
  // leaves a frame of several rectangles, a COMPLEXREGION.
  return SelectClip(canvas, clip - QRegion(NormalRect(X1, Y1, X2, Y2)));
}

int32_t IntersectClipRect(HDC ADC, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  TCanvas* canvas = LookupDC(ADC);
  QRegion clip;
  if (!canvas || !ClipOf(canvas, clip)) return RGN_ERROR;
  // Repeated calls can only narrow the clip; SelectClipRgn with 0 opens it again.
  return SelectClip(canvas, clip & QRegion(NormalRect(X1, Y1, X2, Y2)));
}

int32_t GetClipBox(HDC ADC, TRect* ARect) {
  TCanvas* canvas = LookupDC(ADC);
  if (!canvas) return RGN_ERROR;
  QRegion clip;
  ClipOf(canvas, clip);
  const TRect s = canvas->SurfaceRect();
  // A selected clip may reach past the surface, so it is cut here for the answer only; the canvas
  // keeps its own clip.
  clip &= QRegion(QRect(s.Left, s.Top, s.Width(), s.Height()));
  if (ARect) {
    const QRect b = clip.boundingRect();
    *ARect = clip.isEmpty() ? TRect{0, 0, 0, 0} : TRect{b.x(), b.y(), b.x() + b.width(), b.y() + b.height()};
  }
  return RegionType(clip);
}

TCanvas* FindCanvas(HDC ADC) { return LookupDC(ADC); }

namespace {

// A child widget's shape in global coordinates (its mask when it has one).
QRegion GlobalShape(const QWidget* AWidget) {
  QRegion r = AWidget->mask().isEmpty() ? QRegion(AWidget->rect()) : AWidget->mask();
  return r.translated(AWidget->mapToGlobal(QPoint(0, 0)));
}

// The visible siblings stacked above AWidget and above each of its parents.
QRegion SiblingsAbove(QWidget* AWidget) {
  // Climbs from AWidget to its window and, on each level, collects the siblings after the current
  // one. With children A, B, C and AWidget B, only C counts. A null AWidget gives an empty region.
  QRegion covered;
  for (QWidget* child = AWidget; child && !child->isWindow(); child = child->parentWidget()) {
    QWidget* parent = child->parentWidget();
    if (!parent) break;
    bool above = false;
    for (QObject* o : parent->children()) {
      if (o == child) {
        above = true;
        continue;
      }
      // Siblings later in the parent's list are stacked above.
      auto* s = qobject_cast<QWidget*>(o);
      if (above && s && !s->isWindow() && s->isVisible()) covered += GlobalShape(s);
    }
  }
  return covered;
}

} // namespace

int32_t GetVisibleRgn(HWND AWnd, HRGN ARegion, bool AClipSiblings) {
  VCLDetail::CheckGUIThread("GetVisibleRgn");
  TWinControl* control = FindControl(AWnd);
  QRegion unused;
  // The lookup only tests that the handle names a region, before any work is done.
  if (!control || !VCLDetail::LookupRegion(ARegion, unused)) return RGN_ERROR;
  QRegion visible;
  QWidget* w = control->Widget();
  // A missing or hidden widget leaves the region empty, which is reported as NULLREGION and not as
  // an error.
  if (w && w->isVisible()) {
    visible = GlobalShape(w);
    // A widget shows only within each of its ancestors, so their shapes are intersected up to and
    // including the window.
    for (QWidget* child = w; !child->isWindow() && child->parentWidget(); child = child->parentWidget())
      visible &= GlobalShape(child->parentWidget());
    // Without AClipSiblings the search starts one level up: the control's own siblings are
    // ignored, but widgets covering its parents still count.
    visible -= SiblingsAbove(AClipSiblings ? w : w->parentWidget());
    if (QScreen* screen = w->screen()) visible &= QRegion(screen->geometry());
  }
  // Passing through a temporary handle lets CombineRgn store the shape and report its type; the
  // handle must be deleted or its entry stays in the table.
  const HRGN result = VCLDetail::AddRegion(visible);
  const int32_t type = CombineRgn(ARegion, result, 0, RGN_COPY);
  DeleteObject(result);
  return type;
}

namespace {

// The X server's window that holds AWindow as a child of the root (the
// window itself, or the frame a window manager put round it); 0 when unknown.
xcb_window_t RootChild(xcb_connection_t* AConnection, xcb_window_t AWindow, xcb_window_t& ARoot) {
  // Climbs one parent per round trip to the server. For a window inside a manager's frame, the
  // first reply names the frame and the second the root, so the frame is returned. Replies are
  // allocated by xcb and freed here.
  for (xcb_window_t w = AWindow; w;) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(AConnection, xcb_query_tree(AConnection, w), nullptr);
    if (!tree) return 0;
    ARoot = tree->root;
    const xcb_window_t parent = tree->parent;
    free(tree);
    if (parent == ARoot || parent == 0) return w;
    w = parent;
  }
  return 0;
}

// The mapped top-level windows the X server stacks above AWindow's, in
// screen coordinates, less the application's layered windows (they are
// translucent and let what lies below show).
QRegion WindowsAbove(QWidget* AWindow) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  // internalWinId does not create a native window as winId would. Without an X11 connection or a
  // native window nothing is reported as covering.
  if (!connection || !AWindow->internalWinId()) return {};
  xcb_window_t root = 0;
  const xcb_window_t own = RootChild(connection, xcb_window_t(AWindow->internalWinId()), root);
  if (!own) return {};
  std::vector<xcb_window_t> layered;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->internalWinId() && top->testAttribute(Qt::WA_TranslucentBackground) &&
        top->testAttribute(Qt::WA_TransparentForMouseEvents)) {
      xcb_window_t unused = 0;
      // Stored as children of the root, since that is the list they are compared with below.
      layered.push_back(RootChild(connection, xcb_window_t(top->internalWinId()), unused));
    }
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  // Children come bottom to top.
  std::vector<xcb_window_t> above;
  // Windows listed before our own are below it and are skipped.
  bool found = false;
  for (int i = 0; i < count; ++i) {
    if (children[i] == own) found = true;
    else if (found && std::find(layered.begin(), layered.end(), children[i]) == layered.end())
      above.push_back(children[i]);
  }
  free(tree);
  QRegion covered;
  const qreal scale = AWindow->devicePixelRatioF();
  for (xcb_window_t w : above) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, w), nullptr);
    // Unmapped windows and input-only windows show nothing, so they hide nothing. The reply is
    // null when the window has gone meanwhile.
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                          attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    free(attributes);
    if (!viewable) continue;
    if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, w), nullptr)) {
      // The server's width and height leave out the border, which is added for both sides.
      // Dividing by the scale turns device pixels into Qt's units.
      const int border = 2 * g->border_width;
      covered += QRect(QPoint(int(g->x / scale), int(g->y / scale)),
                       QSize(int(std::ceil((g->width + border) / scale)), int(std::ceil((g->height + border) / scale))));
      free(g);
    }
  }
  return covered;
}

} // namespace

int32_t ExcludeCoveringRgn(HWND AWnd, HRGN ARegion) {
  VCLDetail::CheckGUIThread("ExcludeCoveringRgn");
  TWinControl* control = FindControl(AWnd);
  QRegion region;
  if (!control || !VCLDetail::LookupRegion(ARegion, region)) return RGN_ERROR;
  if (QWidget* w = control->Widget()) {
    // The given region must be in global coordinates, as both subtracted shapes are. A control
    // without a widget leaves it unchanged.
    region -= SiblingsAbove(w);
    region -= WindowsAbove(w->window());
  }
  const HRGN result = VCLDetail::AddRegion(region);
  const int32_t type = CombineRgn(ARegion, result, 0, RGN_COPY);
  DeleteObject(result);
  return type;
}

} // namespace Korvane
