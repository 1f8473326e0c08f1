// The wire's geometry and drawing: the temporary curve, the routed path with
// rounded corners, colours and widths by stream type and interaction state,
// and the hit test on the stroked path.
#include <algorithm>
#include <vector>

#include "Canvexa.Bounds.h"
#include "RZEditorComponent.h"
#include "RZERoundCornerPolyline.h"
#include "RZEditorUtils.h"
#include "Vcl.Graphics.h"

namespace Korvane {

namespace {

// Passed to GPAddRoundCornerPolyline as the rounding for each routed path.
constexpr double TURN_RADIUS = 12.0;

TPoint AbsoluteOf(TRZEPinProxyPoint* APoint) { return {APoint->GetAbsoluteX(), APoint->GetAbsoluteY()}; }

// Gives "owner.pin". A null pin gives an empty string, and a pin without an owner keeps the dot,
// as in ".Out".
String BoxPinName(TRZEPinProxyPoint* APoint) {
  if (!APoint) return String();
  TRZEBasicProxi* owner = APoint->GetOwner();
  return (owner ? owner->GetName() : String()) + "." + APoint->GetShortName();
}

} // namespace

String TRZELink::GetFromPanelText() { return BoxPinName(GetBeginPoint()); }

// With both pins and their owners present this reads like "Link: L1(Type) from A.Out to B.In".
String TRZELink::GetPanelText() {
  return "Link: " + GetName() + "(" + GetDataType() + ") from " + BoxPinName(GetBeginPoint()) + " to " +
         BoxPinName(GetEndPoint());
}

// The ID belongs to a pair of pins, so a half-attached link answers RZNULLID. This one is asked
// from the begin pin; GetEndConnectionID asks the end pin about the same pair.
TGUID TRZELink::GetBeginConnectionID() {
  if (!GetBeginPoint() || !GetEndPoint()) return RZNULLID;
  return GetBeginPoint()->GetConnectionID(GetEndPoint());
}

TGUID TRZELink::GetEndConnectionID() {
  if (!GetBeginPoint() || !GetEndPoint()) return RZNULLID;
  return GetEndPoint()->GetConnectionID(GetBeginPoint());
}

// The type follows the begin side's connection ID, so a link missing an end is looked up with
// RZNULLID.
String TRZELink::GetDataType() { return RZGetStreamTypeFromID(GetBeginConnectionID()); }

bool TRZELink::IsTemporaryRemote() {
  return (GetBeginPoint() && GetBeginPoint()->IsTemporaryRemote()) ||
         (GetEndPoint() && GetEndPoint()->IsTemporaryRemote());
}

void TRZELink::Disconnect() {
  if (GetBeginPoint() && GetEndPoint()) GetBeginPoint()->DisconnectFrom(GetEndPoint());
}

// Hands out the reference under the lock. DoPathFound swaps in a newly built path instead of
// editing the current one, so a caller can go on using what it got here.
CXGraphicsPath TRZELink::GetPath() {
  std::lock_guard<std::mutex> lock(FPathCriticalSection);
  return FPath;
}

// FBoundingRect belongs to the last routed path, so it is used only while FPathUpdated is set; a
// temporary or outdated path is measured on each call.
TCXRectF TRZELink::GetPathBounds() {
  std::lock_guard<std::mutex> lock(FPathCriticalSection);
  if (!FPath) return {};
  return FPathUpdated ? FBoundingRect : FPath->GetBounds();
}

// For an unrouted path this takes the box of the path's points instead of measuring the curve. A
// Bezier curve stays within its control points, so the box may be too large but not too small.
TCXRectF TRZELink::GetPathHull() {
  std::lock_guard<std::mutex> lock(FPathCriticalSection);
  if (!FPath) return {};
  return FPathUpdated ? FBoundingRect : CXBoundsOf(FPath->Points());
}

bool TRZELink::GetPathUpdated() {
  std::lock_guard<std::mutex> lock(FPathCriticalSection);
  return FPathUpdated;
}

// Marks the path as outdated until the next DoPathFound. A forced reset drops the old path only if
// an end has moved since it was routed; otherwise the old shape stays and is merely drawn pale.
// The temporary curve is made only when no path is left and both ends exist.
void TRZELink::ResetPath(bool AForceNew) {
  TRZEPinProxyPoint* begin = GetBeginPoint();
  TRZEPinProxyPoint* end = GetEndPoint();
  std::lock_guard<std::mutex> lock(FPathCriticalSection);
  if (AForceNew && begin && end && (AbsoluteOf(begin) != FLastBeginPoint || AbsoluteOf(end) != FLastEndPoint))
    FPath = nullptr;
  if (!FPath && begin && end)
    FPath = GetBezierPath(begin->GetAbsoluteX(), begin->GetAbsoluteY(), end->GetAbsoluteX(), end->GetAbsoluteY(),
                          begin->IsLeftSide());
  FPathUpdated = false;
}

void TRZELink::DoPathFound(std::span<const TPoint> APoints, const TPoint& ABeginPos, const TPoint& AEndPos) {
  DoPathFound(APoints, ABeginPos, AEndPos, {FGraph->GetLeftZone(), FGraph->GetTopZone()});
}

// Takes over a routed polyline. The graph's rectangle and this link's path have separate locks,
// taken one after the other and not nested.
void TRZELink::DoPathFound(std::span<const TPoint> APoints, const TPoint& ABeginPos, const TPoint& AEndPos,
                           const TPoint& AZones) {
  std::vector<TPoint> points;
  points.reserve(APoints.size());
  {
    std::lock_guard<std::mutex> lock(FGraph->FLinkRectSection);
    TRect& r = FGraph->FLinksBoundingRect;
    const int32_t lz = AZones.X, tz = AZones.Y;
    for (const TPoint& p : APoints) {
      // The rectangle only grows here, with a margin of 16 around each point after the zone offset
      // is removed. With a left zone of 40, a point at X 100 counts as 60 and stretches the
      // rectangle to at least 44..76. The path itself keeps the unshifted points.
      r.Left = std::min(r.Left, p.X - lz - 16);
      r.Top = std::min(r.Top, p.Y - tz - 16);
      r.Right = std::max(r.Right, p.X - lz + 16);
      r.Bottom = std::max(r.Bottom, p.Y - tz + 16);
      points.push_back(p);
    }
  }
  // The path is built before its lock is taken, so drawing does not wait while the corners are
  // rounded.
  CXGraphicsPath path(TCXGraphicsPath::Create());
  GPAddRoundCornerPolyline(path, points, TURN_RADIUS);
  std::lock_guard<std::mutex> lock(FPathCriticalSection);
  FPathUpdated = true;
  FPath = path;
  FBoundingRect = path->GetBounds();
  // ResetPath compares these with the current pin positions to tell whether the path still fits.
  FLastBeginPoint = ABeginPos;
  FLastEndPoint = AEndPos;
}

// Opaque blue if the pin is one of this link's two ends, otherwise opaque black with Colored
// false; a null pin counts as not matching.
TAlphaColor TRZELink::ColorFromPin(TRZEPinProxyPoint* AOtherPin, bool& Colored) {
  Colored = AOtherPin && (AOtherPin == GetBeginPoint() || AOtherPin == GetEndPoint());
  return Colored ? 0xFF0000FF : 0xFF000000;
}

// Draws a wide outline with a narrower inner line over it. Marking by the connecting pin comes
// first; the highlighted component is considered only if that did not mark the link.
void TRZELink::Draw(const CXGraphics& AGraphics, TRZEDrawStarte) {
  if (!GetBeginPoint() || !GetEndPoint()) return;
  TAlphaColor inner = 0xFF808080;
  float innerWidth = 2.0f;
  TColor color = 0;
  float thickness = 0;
  if (FGraph->GetStreamThicknessColorFromID(GetBeginConnectionID(), color, thickness)) {
    inner = ColorToAlphaColor(color) | 0xFF000000;
    // A thickness of 1.5 gives an inner width of 3 and an outer width of 4, so the outline shows
    // 0.5 on each side; a marked or highlighted link gets 5, or 1 on each side.
    innerWidth = thickness * 2;
  }
  float outerWidth = innerWidth + 1;
  TAlphaColor outline = 0xFF000000;
  bool marked = false;
  Ref<IRZConnectingPoints> cp = FGraph->GetConnectingPoints();
  if (cp && cp->GetCount() > 0) {
    outline = ColorFromPin(cp->GetMainPoint(), marked);
    if (marked) outerWidth = innerWidth + 2;
  }
  CXGraphicsPath path;
  bool opaque;
  bool tiny = false;
  {
    // Path and state are copied together under the lock so they match; the strokes then run
    // without it.
    std::lock_guard<std::mutex> lock(FPathCriticalSection);
    opaque = FPathUpdated;
    path = FPath;
    if (path && FGraph->IsTinyInThumbnail(1, 1)) {
      // Within a tiny hull the path is tiny; otherwise it is measured.
      TCXRectF b = opaque ? FBoundingRect : CXBoundsOf(path->Points());
      if (!opaque && !FGraph->IsTinyInThumbnail(b.Width, b.Height)) b = path->GetBounds();
      tiny = FGraph->IsTinyInThumbnail(b.Width, b.Height);
    }
  }
  if (!marked) {
    if (FGraph->FHighlightedComponent == this) {
      outline = 0xFFFF0000;
      outerWidth = innerWidth + 2;
      // Without automatic routing a highlighted link is drawn solid even though its path is not
      // marked as routed.
      if (!FGraph->GetAutoRoute()) opaque = true;
    } else if (auto* pin = dynamic_cast<TRZEPinProxyPoint*>(FGraph->FHighlightedComponent)) {
      bool colored = false;
      outline = ColorFromPin(pin, colored);
      if (colored) outerWidth = innerWidth + 2;
    }
  }
  // Stored even when there is no path to draw, because HitTest derives its pen width from it.
  FWidth = outerWidth;
  if (!path) return;
  try {
    auto stroke = [&](TAlphaColor AColor, float AWidth) {
      if (tiny) return FGraph->AddTinyLinkStroke(AColor, AWidth, path);
      CXPen pen(TCXPen::Create(AColor, AWidth));
      AGraphics->DrawPath(*pen, *path);
    };
    // The outline shows beside the inner line on each side; the thumbnail
    // leaves it out where that band would be smaller than a pixel.
    const bool outlined = FGraph->DrawsDetail((outerWidth - innerWidth) / 2);
    if (opaque) {
      if (outlined) stroke(outline, outerWidth);
      stroke(inner, innerWidth);
    } else {
      // An outdated path keeps its colours but gets a low alpha: 30 of 255 for the outline and 80
      // for the inner line, so 0xFF808080 becomes 0x50808080.
      if (outlined) stroke((outline & 0x00FFFFFF) | (30u << 24), outerWidth);
      stroke((inner & 0x00FFFFFF) | (80u << 24), innerWidth);
    }
  } catch (...) {
  }
}

bool TRZELink::HitTest(const TPoint& APoint) {
  CXGraphicsPath path;
  TCXRectF bounds;
  bool updated;
  {
    std::lock_guard<std::mutex> lock(FPathCriticalSection);
    path = FPath;
    bounds = FBoundingRect;
    updated = FPathUpdated;
  }
  if (!path) return false;
  if (!updated) {
    // With automatic routing on, a link waiting for its route cannot be hit.
    if (FGraph->GetAutoRoute()) return false;
    bounds = path->GetBounds();
  }
  const float x = float(APoint.X), y = float(APoint.Y);
  // A cheap box test that spares most points the costlier outline test.
  if (x < bounds.X - 3 || x > bounds.X + bounds.Width + 3 || y < bounds.Y - 3 || y > bounds.Y + bounds.Height + 3)
    return false;
  TCXPen pen(0xFF000000, FWidth + 2);
  return path->IsOutlineVisible(x, y, pen);
}

TRZELink* TRZEGraph::LinkHitTest(const TPoint& APoint) {
  // Runs from the end of the list, so where links overlap the later one wins.
  for (int32_t i = FLinksList->GetCount() - 1; i >= 0; --i)
    if (FLinksList->GetItem(i)->HitTest(APoint)) return FLinksList->GetItem(i);
  return nullptr;
}

// Without a designer the answer is false and both outputs stay untouched, so Draw keeps its
// default colour and width.
bool TRZEGraph::GetStreamThicknessColorFromID(const TGUID& AStreamTypeID, TColor& AColor, float& AThickness) {
  return FDesigner && FDesigner->GetStreamThicknessColorFromID(AStreamTypeID, AColor, AThickness);
}

} // namespace Korvane
