/*
 * Publishes the pen, brush, font, label and optional pen settings for streaming, copies them onto
 * canvas objects and draws markers. A setter in the header goes through the shared lock and ends
 * in NotifyProp; a nested font or pen gets a closure on its owner's NotifyProp, so its change
 * travels upward as the owner's. The SetColorDefault and SetStyleDefault methods bypass that path
 * and write the fields directly under a write lock. The marker routine works apart from these
 * objects, from the canvas's current pen and brush.
 */
#include "WYDisplayProperties.h"

#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TWYDisplayPen)
KV_PUBLISHED(TWYDisplayPen) {
  // The fixed defaults repeat the field initialisers in the header. A value equal to its default
  // is not written, so a reader keeps what the constructor set; change both together.
  Published.Unit("WYDisplayProperties")
      .Property("Color", &TWYDisplayPen::Color, &TWYDisplayPen::SetColor)
      .Alias<TColorAlias>()
      .Stored(&TWYDisplayPen::IsColorStored)
      .Property("Style", &TWYDisplayPen::Style, &TWYDisplayPen::SetStyle)
      .Default(psSolid)
      .Property("Width", &TWYDisplayPen::Width, &TWYDisplayPen::SetWidth)
      .Default(1);
}

void TWYDisplayPen::SetColorDefault(TColor AValue) {
  // The write lock covers both fields. Once they are equal IsColorStored answers false, so the
  // colour stays out of the stream until SetColor gives it another value.
  Ref<ILockSection> section = FLock->WriteLock();
  FColor = FColorDefault = AValue;
}

void TWYDisplayPen::AssignToPen(TPen* APen) const {
  APen->SetColor(Color());
  APen->SetWidth(Width());
  APen->SetStyle(Style());
}

KV_CLASS_IMPL(TWYDisplayBrush)
KV_PUBLISHED(TWYDisplayBrush) {
  Published.Unit("WYDisplayProperties")
      .Property("Color", &TWYDisplayBrush::Color, &TWYDisplayBrush::SetColor)
      .Alias<TColorAlias>()
      .Stored(&TWYDisplayBrush::IsColorStored)
      .Property("Style", &TWYDisplayBrush::Style, &TWYDisplayBrush::SetStyle)
      .Stored(&TWYDisplayBrush::IsStyleStored);
}

void TWYDisplayBrush::SetColorDefault(TColor AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FColor = FColorDefault = AValue;
}

void TWYDisplayBrush::SetStyleDefault(TBrushStyle AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FStyle = FStyleDefault = AValue;
}

void TWYDisplayBrush::AssignToBrush(TBrush* ABrush) const {
  ABrush->SetColor(Color());
  ABrush->SetStyle(Style());
}

KV_CLASS_IMPL(TWYDisplayFont)
KV_PUBLISHED(TWYDisplayFont) {
  Published.Unit("WYDisplayProperties")
      .Property("Name", &TWYDisplayFont::Name, &TWYDisplayFont::SetName)
      .Alias<TFontNameAlias>()
      .Default(TFontName("Tahoma"))
      .Property("Size", &TWYDisplayFont::Size, &TWYDisplayFont::SetSize)
      .Default(8)
      .Property("Color", &TWYDisplayFont::Color, &TWYDisplayFont::SetColor)
      .Alias<TColorAlias>()
      .Stored(&TWYDisplayFont::IsColorStored)
      .Property("Style", &TWYDisplayFont::Style, &TWYDisplayFont::SetStyle)
      .Default(TFontStyles{});
}

void TWYDisplayFont::SetColorDefault(TColor AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FColor = FColorDefault = AValue;
}

void TWYDisplayFont::AssignToFont(TFont* AFont) const {
  // A cleared name: the display font's default, which a canvas can draw in.
  const TFontName name = Name();
  AFont->SetName(name.empty() ? TFontName("Tahoma") : name);
  AFont->SetSize(Size());
  AFont->SetColor(Color());
  AFont->SetStyle(Style());
}

KV_CLASS_IMPL(TWYBasicOptionalLabel)
KV_PUBLISHED(TWYBasicOptionalLabel) {
  Published.Unit("WYDisplayProperties")
      .Property("Visible", &TWYBasicOptionalLabel::Visible, &TWYBasicOptionalLabel::SetVisible)
      .Default(false)
      .Property("Font", &TWYBasicOptionalLabel::Font, &TWYBasicOptionalLabel::SetFont);
}

// The base is built first, so the font can share FLock; ALock itself may be null, as its default
// is.
TWYBasicOptionalLabel::TWYBasicOptionalLabel(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                             const TProc<>& AOnChange)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange), FFont{this, FLock, [this] { NotifyProp(); }} {}

KV_CLASS_IMPL(TWYOptionalLabel)
KV_PUBLISHED(TWYOptionalLabel) {
  Published.Unit("WYDisplayProperties")
      .Property("Text", &TWYOptionalLabel::Text, &TWYOptionalLabel::SetText)
      .Default(String());
}

KV_CLASS_IMPL(TKVOptionalPenProperty)
KV_PUBLISHED(TKVOptionalPenProperty) {
  Published.Unit("WYDisplayProperties").Property("Pen", &TKVOptionalPenProperty::Pen, &TKVOptionalPenProperty::SetPen);
}

TKVOptionalPenProperty::TKVOptionalPenProperty(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                               const TProc<>& AOnChange)
    : TKVOptionalVisibilityProperty(AOwnerProperty, ALock, AOnChange), FPen{this, FLock, [this] { NotifyProp(); }} {}

TKVOptionalPenProperty::TKVOptionalPenProperty(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                               const TProc<>& AOnChange, TColor AColor)
    : TKVOptionalPenProperty(AOwnerProperty, ALock, AOnChange) {
  // The delegated constructor has already built FPen. Using SetColorDefault here keeps the owner's
  // initial colour from being reported as a change or stored.
  FPen->SetColorDefault(AColor);
}

// ---------------------------------------------------------------------------
// Markers

void WYDisplayMarkerDrawSize(TKVCanvas* ACanvas, int32_t X, int32_t Y, TWYDisplayMarkerShape AShape, uint32_t ASize,
                             int32_t AHighlight, bool AContoursOnly) {
  if (!ACanvas) return;
  // A negative highlight counts as 0. Both parts are capped at 1048576, the size before its cast
  // to signed, so r is at most 2097152. Size 4 with highlight 2 gives r = 6, and at X = 10 the
  // marker spans 4 to 16.
  const int32_t highlight = std::clamp(AHighlight, 0, 1 << 20);
  const int32_t r = int32_t(std::min<uint32_t>(ASize, 1u << 20)) + highlight;
  auto line = [&](int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    // LineTo leaves its end point out: one step further, so both ends are drawn.
    ACanvas->MoveTo(X1, Y1);
    // The comparisons yield 1, 0 or -1 on each axis. With X = 10 and r = 3 a horizontal stroke
    // runs from 7 to 14, which colours 7 to 13 and leaves Y alone.
    ACanvas->LineTo(X2 + (X2 > X1) - (X2 < X1), Y2 + (Y2 > Y1) - (Y2 < Y1));
  };
  // Diagonal strokes through the GDI+ surface, so both ends are covered alike
  // whichever way the line runs.
  auto diagonals = [&] {
    TKVCanvasPen* pen = ACanvas->GetPen();
    // The GDI+ stroke below takes only colour and width from the canvas pen, so a clear pen has to
    // be caught here or the diagonals would show.
    if (pen->GetStyle() == kpsClear) return;
    Ref<TCXPen> stroke(TCXPen::Create(ColorToAlphaColor(pen->GetColor()), float(std::max(pen->GetWidth(), 1))));
    CXGraphics g = ACanvas->GetGraphics();
    // The surface's pixel centres are whole numbers; each end reaches a little past its pixel's centre.
    const float x1 = X - r - 0.4f, y1 = Y - r - 0.4f, x2 = X + r + 0.4f, y2 = Y + r + 0.4f;
    g->DrawLine(*stroke, x1, y1, x2, y2);
    g->DrawLine(*stroke, x1, y2, x2, y1);
  };
  // Filled shapes: outlined only in a highlight pass or with contours only.
  TKVCanvasBrush* brush = ACanvas->GetBrush();
  // The brush is cleared so that the shape's inside stays untouched. No case of the switch returns
  // early, so the restore after it is reached.
  const bool outline = highlight > 0 || AContoursOnly;
  const TKVBrushStyle brushStyle = brush->GetStyle();
  if (outline) brush->SetStyle(kbsClear);
  auto polygon = [&](std::initializer_list<TPoint> APoints) {
    ACanvas->Polygon(std::span<const TPoint>(APoints.begin(), APoints.size()));
  };
  switch (AShape) {
  case msPoint:
    // A point ignores ASize. Highlight 1 passes X - 2 and X + 3, and as the right and bottom edges
    // are exclusive the ring spans X - 2 to X + 2, leaving the pixel at the centre free.
    if (highlight > 0) ACanvas->Ellipse(X - highlight - 1, Y - highlight - 1, X + highlight + 2, Y + highlight + 2);
    else ACanvas->SetPixel(X, Y, ACanvas->GetPen()->GetColor());
    break;
  // The extra 1 makes up for the exclusive right and bottom edges: X = 10 with r = 3 passes 7 and
  // 14 and covers 7 to 13.
  case msCircle: ACanvas->Ellipse(X - r, Y - r, X + r + 1, Y + r + 1); break;
  case msSquare: ACanvas->Rectangle(X - r, Y - r, X + r + 1, Y + r + 1); break;
  // Polygon corners are points on the outline itself, so these shapes need no extra 1.
  case msDiamond: polygon({{X, Y - r}, {X + r, Y}, {X, Y + r}, {X - r, Y}}); break;
  case msPlus:
    line(X - r, Y, X + r, Y);
    line(X, Y - r, X, Y + r);
    break;
  case msCross: diagonals(); break;
  case msStar:
    line(X - r, Y, X + r, Y);
    line(X, Y - r, X, Y + r);
    diagonals();
    break;
  // Y grows downward, so the apex at Y - r is the top. The triangles fill the same square of side
  // 2r as the other shapes.
  case msTriangleUp: polygon({{X, Y - r}, {X + r, Y + r}, {X - r, Y + r}}); break;
  case msTriangleDown: polygon({{X - r, Y - r}, {X + r, Y - r}, {X, Y + r}}); break;
  case msTriangleLeft: polygon({{X - r, Y}, {X + r, Y - r}, {X + r, Y + r}}); break;
  case msTriangleRight: polygon({{X - r, Y - r}, {X + r, Y}, {X - r, Y + r}}); break;
  case msHLine: line(X - r, Y, X + r, Y); break;
  case msVLine: line(X, Y - r, X, Y + r); break;
  }
  if (outline) brush->SetStyle(brushStyle);
}

} // namespace Korvane
