/*
 * Draws the shared parts of instrument-like controls (bevelled borders, fonts, backgrounds,
 * captions, colour lists) and gives those controls a base that paints them to a window, a canvas
 * or a pixel buffer. The property objects share their control's lock and report a change through a
 * closure, by default the control's InvalidateRange, which clears its cache and repaints. Captions
 * are drawn in two passes: Draw puts plain text down at once and queues outlined text, and
 * DrawPaths draws that queue later, while its fonts still exist. Paint, PaintToCanvas and
 * IntRender all end in IntDraw, under a read section. IntRender draws on a surface kept per
 * thread, then composites it row by row with JQBlendRowOver.
 */
#include "JQBasicControls.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KVGDIPlus3D.h"
#include "Korvane.Serialization.h"

#include <cairo.h>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Korvane {

namespace {

// The change closure of a property object: the given one, else the control's InvalidateRange.
TProc<> ChangeOf(IJQBasicControl* AControl, const TProc<>& AOnChange) {
  // With neither a closure nor a control the result is an empty TProc, so whoever runs it has to
  // test it first, as TJQCaptionItems::Changed does.
  if (AOnChange || !AControl) return AOnChange;
  // The closure holds the bare pointer, so the control has to outlive the property object that
  // keeps it.
  return [AControl] { AControl->InvalidateRange(); };
}

// The two edge colours of a bevel: DrawBevel puts the light one on top for a raised band and at
// the bottom for a lowered one.
constexpr TAlphaColor KLight = 0xFFF0F0F0, KDark = 0xFF505050;
} // namespace

KV_PUBLISHED_TYPE(TJQBevelStyle) { Published.Names({"bvsNone", "bvsRaised", "bvsLowered"}); }
KV_PUBLISHED_TYPE(TJQBorderShape) {
  Published.Names({"bshEllipse", "bshRectangle", "bshRoundRectangle", "bshDiamond", "bshRoundDiamond"});
}

// ---------------------------------------------------------------------------
// Property objects

KV_CLASS_IMPL(TJQBasicControlProperty)
TJQBasicControlProperty::TJQBasicControlProperty(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                                 const TProc<>& AOnChange)
    : TLockPersistent(AOwnerProperty, AControl ? AControl->GetLock() : nullptr, ChangeOf(AControl, AOnChange)),
      FControl(AControl) {}

KV_CLASS_IMPL(TJQOptionalInstrumentProperty)
KV_PUBLISHED(TJQOptionalInstrumentProperty) {
  Published.Unit("JQBasicControls")
      .Property("Visible", &TJQOptionalInstrumentProperty::Visible, &TJQOptionalInstrumentProperty::SetVisible)
      .Stored(&TJQOptionalInstrumentProperty::IsVisibleStored);
}
// Sets the value and its default together, so the two agree afterwards. No change closure runs
// here, which suits constructors that set up their parts.
void TJQOptionalInstrumentProperty::SetVisibleDefault(bool AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FVisible = FVisibleDefault = AValue;
}

KV_CLASS_IMPL(TJQElementSize)
KV_PUBLISHED(TJQElementSize) {
  Published.Property("Value", &TJQElementSize::Value, &TJQElementSize::SetValue).Stored(&TJQElementSize::IsValueStored);
}
// Value and default move together under one write section, without a change report. The bevel and
// border constructors use it to give their widths a starting value.
void TJQElementSize::SetValueDefault(float AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FValue = FValueDefault = AValue;
}

KV_CLASS_IMPL(TJQElementOffsets)
KV_PUBLISHED(TJQElementOffsets) {
  Published.Property("X", &TJQElementOffsets::X, &TJQElementOffsets::SetX).Stored(&TJQElementOffsets::IsXStored)
      .Property("Y", &TJQElementOffsets::Y, &TJQElementOffsets::SetY).Stored(&TJQElementOffsets::IsYStored);
}
// Both coordinates and both defaults are written in one write section, so a reader under the lock
// does not meet a new X with an old Y.
void TJQElementOffsets::SetDefault(float AX, float AY) {
  Ref<ILockSection> section = FLock->WriteLock();
  FX = FXDefault = AX;
  FY = FYDefault = AY;
}

KV_CLASS_IMPL(TJQElement2DSize)
KV_PUBLISHED(TJQElement2DSize) {
  Published.Property("Width", &TJQElement2DSize::Width, &TJQElement2DSize::SetWidth).Default(1.0f)
      .Property("Height", &TJQElement2DSize::Height, &TJQElement2DSize::SetHeight).Default(1.0f);
}

KV_CLASS_IMPL(TJQControlElement)
KV_PUBLISHED(TJQControlElement) { Published.Property("Size", &TJQControlElement::Size, &TJQControlElement::SetSize); }
TJQControlElement::TJQControlElement(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQOptionalInstrumentProperty(AOwnerProperty, AControl, AOnChange), FSize{this, AControl, ChildChange()} {}

KV_CLASS_IMPL(TJQControlBevel)
KV_PUBLISHED(TJQControlBevel) {
  Published.Property("Style", &TJQControlBevel::Style, &TJQControlBevel::SetStyle).Default(bvsRaised)
      .Property("Width", &TJQControlBevel::Width, &TJQControlBevel::SetWidth);
}
// The width gets this object's ChildChange as its closure, so a change to the nested width is
// reported through the bevel to its own owner.
TJQControlBevel::TJQControlBevel(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FWidth{this, AControl, ChildChange()} {
  FWidth->SetValueDefault(0.05f);
}

KV_CLASS_IMPL(TJQBasicControlBorder)
KV_PUBLISHED(TJQBasicControlBorder) {
  Published.Property("Width", &TJQBasicControlBorder::Width, &TJQBasicControlBorder::SetWidth)
      .Property("BevelOuter", &TJQBasicControlBorder::BevelOuter, &TJQBasicControlBorder::SetBevelOuter)
      .Attr<OldNameAttribute>("OuterBevel") // files saved before the border's base came read on
      .Property("BevelInner", &TJQBasicControlBorder::BevelInner, &TJQBasicControlBorder::SetBevelInner)
      .Attr<OldNameAttribute>("InnerBevel")
      .Property("Color", &TJQBasicControlBorder::Color, &TJQBasicControlBorder::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF808080));
}
TJQBasicControlBorder::TJQBasicControlBorder(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                             const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FWidth{this, AControl, ChildChange()},
      FBevelOuter{this, AControl, ChildChange()}, FBevelInner{this, AControl, ChildChange()} {
  FWidth->SetValueDefault(0.08f);
  // The outer bevel keeps the style it was built with, while the inner one starts lowered, so its
  // dark edge is on top.
  FBevelInner->SetStyle(bvsLowered);
}

// Adds up the ring and the enabled bevels, with each width read at the same extent. A disabled
// bevel adds nothing, just as Draw passes it over. With widths of 5, 8 and 5 the result is 18, or
// 13 with one bevel disabled.
float TJQBasicControlBorder::Thickness(float AExtent) const {
  float t = FWidth->Get(AExtent);
  if (FBevelOuter->Enabled()) t += FBevelOuter->Width()->Get(AExtent);
  if (FBevelInner->Enabled()) t += FBevelInner->Width()->Get(AExtent);
  return t;
}

KV_CLASS_IMPL(TJQRectControlBorder)
KV_PUBLISHED(TJQRectControlBorder) {
  Published.Property("Shape", &TJQRectControlBorder::Shape, &TJQRectControlBorder::SetShape).Default(bshRectangle)
      .Property("CornerSize", &TJQRectControlBorder::CornerSize, &TJQRectControlBorder::SetCornerSize);
}
TJQRectControlBorder::TJQRectControlBorder(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                           const TProc<>& AOnChange)
    : TJQBasicControlBorder(AOwnerProperty, AControl, AOnChange), FCornerSize{this, AControl, ChildChange()} {
  FCornerSize->SetValueDefault(0.2f);
}

namespace {
// A corner, bevel or border width read at the shorter side m: one that
// is no number or below 0 is 0, one past m is m, so no bevel runs on without
// end or past the numbers a surface takes (an endless ring drew none).
float Bounded(float AValue, float m) { return AValue > 0 ? std::min(AValue, std::max(m, 0.0f)) : 0.0f; }
} // namespace

// Makes a new path on each call, so a caller may add to the result freely; Draw appends the inner
// outline to the path it gets here.
CXGraphicsPath TJQRectControlBorder::ShapePath(const TCXRectF& R, float ACorner) const {
  // The comparison is false for NaN as well as for negative values, so both become a square
  // corner. Negative values do occur: Draw takes the band widths off the corner as it moves
  // inward.
  const float c = ACorner > 0 ? ACorner : 0.0f; // no number: none
  switch (Shape()) {
  case bshEllipse: {
    CXGraphicsPath p = New<TCXGraphicsPath>();
    p->AddEllipse(R.X, R.Y, R.Width, R.Height);
    return p;
  }
  case bshDiamond: return KVCreateRoundDiamondPathF(R, {0, 0});
  case bshRoundDiamond: return KVCreateRoundDiamondPathF(R, {c, c});
  case bshRoundRectangle:
    // A corner this small falls through to the plain rectangle, which avoids arcs of almost no
    // size.
    if (c > 0.001f) {
      // The arcs' diameter, held to both sides so that opposite arcs do not overlap. For a 100 by
      // 40 rectangle with a corner of 30, 2 * c is 60 and d becomes 40, which makes the short ends
      // half circles.
      const float d = std::min({2 * c, R.Width, R.Height});
      CXGraphicsPath p = New<TCXGraphicsPath>();
      // The arcs run clockwise from the top left. The path joins the end of one to the start of
      // the next with a straight edge, and CloseFigure adds the left edge, so the order of the
      // four matters.
      p->AddArc(R.X, R.Y, d, d, 180, 90);
      p->AddArc(R.X + R.Width - d, R.Y, d, d, 270, 90);
      p->AddArc(R.X + R.Width - d, R.Y + R.Height - d, d, d, 0, 90);
      p->AddArc(R.X, R.Y + R.Height - d, d, d, 90, 90);
      p->CloseFigure();
      return p;
    }
    [[fallthrough]];
  case bshRectangle:
  default: {
    CXGraphicsPath p = New<TCXGraphicsPath>();
    p->AddRectangle(R);
    return p;
  }
  }
}

namespace {
// Insets the rectangle by D on all four sides. A size stops at 0 while the origin still moves the
// full D: {0, 0, 10, 4} shrunk by 3 gives {3, 3, 4, 0}.
TCXRectF Shrink(const TCXRectF& R, float D) {
  return {R.X + D, R.Y + D, std::max(R.Width - 2 * D, 0.0f), std::max(R.Height - 2 * D, 0.0f)};
}

// A 3D band of width AWidth inside ARect, in the border's shape.
void DrawBevel(const CXGraphics& G, TJQBorderShape AShape, TJQBevelStyle AStyle, const TCXRectF& ARect, float AWidth,
               float ACorner) {
  if (AWidth <= 0) return;
  // Any style other than bvsRaised gets the lowered colours; callers test Enabled before they come
  // here.
  const TAlphaColor top = AStyle == bvsRaised ? KLight : KDark, bottom = AStyle == bvsRaised ? KDark : KLight;
  // The middle line of the band. A stroke of AWidth centred on it reaches the edge of ARect and no
  // farther: for a width of 10 the line is inset by 5 and the stroke covers 0 to 10.
  const TCXRectF mid = Shrink(ARect, AWidth / 2);
  // The corner belongs to the outer edge, so it loses the same half width that the middle line is
  // inset by, and stops at 0.
  const float c = std::max(ACorner - AWidth / 2, 0.0f);
  switch (AShape) {
  case bshEllipse: KVDrawEllipse3DF(G, top, bottom, mid, AWidth); break;
  case bshDiamond: KVDrawDiamondFrame3DF(G, top, bottom, mid, AWidth); break;
  case bshRoundDiamond: KVDrawRoundDiamondFrame3DF(G, top, bottom, mid, {c, c}, AWidth); break;
  case bshRoundRectangle: KVDrawRoundRectangle3DF(G, top, bottom, mid, {c, c}, AWidth); break;
  default: KVDrawFrame3DF(G, top, bottom, mid, AWidth); break;
  }
}
} // namespace

// Works from the outside in: outer bevel, coloured ring, inner bevel. ARect is both input and
// result, and ends as the face left inside the border. With bounded widths of 5, 8 and 5 a {0, 0,
// 200, 100} rectangle comes back as {18, 18, 164, 64}. AScales stays at 1.
void TJQRectControlBorder::Draw(const CXGraphics& AGraphics, TCXRectF& ARect, TPointF& AOffsets, TPointF& AScales) {
  AOffsets = {0, 0};
  AScales = {1, 1};
  // Taken once, before ARect shrinks, so the corner and the three widths are read and bounded at
  // the same extent. Reading it again after a band would make the later widths depend on the
  // earlier ones.
  const float m = std::min(ARect.Width, ARect.Height);
  const TJQBorderShape shape = Shape();
  float corner = Bounded(FCornerSize->Get(m), m);
  if (BevelOuter()->Enabled()) {
    const float a = Bounded(BevelOuter()->Width()->Get(m), m);
    DrawBevel(AGraphics, shape, BevelOuter()->Style(), ARect, a, corner);
    ARect = Shrink(ARect, a);
    // The corner shrinks with the rectangle to keep the bands concentric: 20 becomes 15 after a
    // bevel of 5. It may fall below 0, which ShapePath and DrawBevel both treat as no rounding.
    corner -= a;
    // The offsets cover the outer bevel alone; the ring and the inner bevel change ARect but leave
    // the offsets as they are.
    AOffsets = {a, a};
  }
  if (const float c = Bounded(Width()->Get(m), m); c > 0) {
    // The ring between the shape and the shape shrunk by the width.
    CXGraphicsPath ring = ShapePath(ARect, corner);
    // The false keeps the inner outline a separate figure; joined to the outer one, it would add a
    // connecting edge across the ring.
    ring->AddPath(*ShapePath(Shrink(ARect, c), corner - c), false);
    // With alternate filling, the area inside both outlines counts as outside, so the face stays
    // unpainted and just the band between them takes the colour.
    ring->SetFillMode(FillModeAlternate);
    Ref<TCXSolidBrush> brush = New<TCXSolidBrush>(Color());
    AGraphics->FillPath(*brush, *ring);
    ARect = Shrink(ARect, c);
    corner -= c;
  }
  if (BevelInner()->Enabled()) {
    const float b = Bounded(BevelInner()->Width()->Get(m), m);
    DrawBevel(AGraphics, shape, BevelInner()->Style(), ARect, b, corner);
    ARect = Shrink(ARect, b);
  }
}

KV_CLASS_IMPL(TJQProportionalControlBorder)
KV_PUBLISHED(TJQProportionalControlBorder) {
  Published.Property("KeepSquare", &TJQProportionalControlBorder::KeepSquare,
                     &TJQProportionalControlBorder::SetKeepSquare)
      .Default(false);
}

void TJQProportionalControlBorder::Draw(const CXGraphics& AGraphics, TCXRectF& ARect, TPointF& AOffsets,
                                        TPointF& AScales) {
  // Cuts the rectangle to a centred square before any band is drawn: {0, 0, 300, 100} becomes
  // {100, 0, 100, 100}. As ARect is passed by reference, the caller's face comes from the square
  // too.
  if (KeepSquare()) {
    const float m = std::min(ARect.Width, ARect.Height);
    ARect = {ARect.X + (ARect.Width - m) / 2, ARect.Y + (ARect.Height - m) / 2, m, m};
  }
  TJQRectControlBorder::Draw(AGraphics, ARect, AOffsets, AScales);
}

KV_CLASS_IMPL(TJQControlFont)
KV_PUBLISHED(TJQControlFont) {
  Published.Property("Size", &TJQControlFont::Size, &TJQControlFont::SetSize).Stored(&TJQControlFont::IsSizeStored);
}
// The lock is passed in separately from the control, so a caption item without a control can still
// share its item's lock.
TJQControlFont::TJQControlFont(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                               const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange, float AFactor1,
                               float AFactor2)
    : TKVGPSimpleFont(AOwnerProperty, ALock, ChangeOf(AControl, AOnChange), AFactor1, AFactor2) {
  SetName("Arial");
  Brush()->SetColorDefault(0xFF000000);
}
void TJQControlFont::SetSize(float AValue) {
  FLock->GetAccess()->Setter(FSize, AValue, [this] { NotifyProp(); });
}
// Sets size and default as one step and reports nothing; captions use it to start at 0.15.
void TJQControlFont::SetSizeDefault(float AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FSize = FSizeDefault = AValue;
}
namespace {
// The family a font draws in: its Name, else the instruments' default.
String FamilyOf(const String& AName) { return AName.empty() ? String("Arial") : AName; }
// A font's em size: at least ALeast (also for no number), at most the largest single.
float EmSize(float AValue, float ALeast) {
  // NaN fails the comparison and so takes ALeast, while infinity passes it and is cut down by min.
  return AValue >= ALeast ? std::min(AValue, std::numeric_limits<float>::max()) : ALeast;
}
} // namespace

// Size is a factor of the extent, and the result is an em in pixels: 0.15 at an extent of 200
// gives 30. The floor of 1 keeps a tiny or zero extent from asking for a font without height. A
// new font is made on each call.
CXFont TJQControlFont::GetGPFont(float AExtent) const {
  const float em = EmSize(Size() * AExtent, 1.0f);
  return New<TCXFont>(FamilyOf(Name()), em, GPStyle(), UnitPixel);
}

KV_CLASS_IMPL(TJQControlBackground)
KV_PUBLISHED(TJQControlBackground) {
  Published.Property("Brush", &TJQControlBackground::Brush, &TJQControlBackground::SetBrush);
}
TJQControlBackground::TJQControlBackground(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                           const TProc<>& AOnChange)
    : TJQOptionalInstrumentProperty(AOwnerProperty, AControl, AOnChange), FBrush{this, FLock, ChildChange()} {
  FBrush->SetColorDefault(0xFFE0E0E0);
}
// The brush is made for ABounds, not for the path's own box, so the caller decides what area a
// brush that depends on its bounds is laid over. A hidden background leaves the surface untouched.
void TJQControlBackground::Fill(const CXGraphics& AGraphics, const TCXGraphicsPath& APath, const TCXRectF& ABounds) {
  if (!Visible()) return;
  CXBrush brush = FBrush->GetGPBrush(ABounds);
  AGraphics->FillPath(*brush, APath);
}

// ---------------------------------------------------------------------------
// Captions

namespace {
// Gives null for a null collection or one of another kind. Caption items can pass that on, since
// they hand their font and position a closure of their own and ChangeOf then needs no control.
IJQBasicControl* ControlOf(TCollection* ACollection) {
  auto* items = dynamic_cast<TJQCaptionItems*>(ACollection);
  return items ? items->Control() : nullptr;
}

// One caption: text at once, or an outlined path kept for later.
void DrawOneCaption(const CXGraphics& G, const TJQCaptionGeometry& AGeometry, const String& AText,
                    TJQControlFont* AFont, TJQElementOffsets* APosition, float AAngle,
                    std::vector<TJQCaptionPath>& APaths) {
  if (AText.empty()) return;
  CXStringFormat format = New<TCXStringFormat>(int32_t(StringFormatFlagsNoClip));
  // Both alignments are centred, so the text's middle, not its corner, lies on the origin that the
  // transform below moves into place.
  format->SetAlignment(StringAlignmentCenter);
  format->SetLineAlignment(StringAlignmentCenter);
  // Positions are in half extents from the centre: X of 0.5 with a HalfWidth of 100 and CX of 120
  // gives 170, while 0 is the centre itself.
  const float x = APosition->X() * AGeometry.HalfWidth + AGeometry.CX;
  const float y = APosition->Y() * AGeometry.HalfHeight + AGeometry.CY;
  // A place past the float range lies beyond the face (the surface refuses
  // the shift, and the text would show at the corner).
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // An unfilled em in the font's own scale; each branch below applies its own factor and its floor
  // of 0.5.
  const float em = AFont->Size() * AGeometry.FontExtent;
  // An enabled pen means outlined text, so nothing is drawn here. The queued entry holds the bare
  // font pointer, and the font has to stay alive until DrawPaths has run.
  if (AFont->Pen()->Enabled()) {
    // Outlined by DrawPaths, where the clip it is drawn through is known.
    APaths.push_back({nullptr, AFont, x, y, AAngle, AText, EmSize(em * 2 * 1.33f, 0.5f)});
    return;
  }
  // Moving first and rotating second turns the text about its own place rather than about the
  // control's origin. The saved transform goes back afterwards, or the next caption would start
  // from this one's place and angle.
  const TCXMatrix saved = G->GetTransform();
  G->TranslateTransform(x, y);
  G->RotateTransform(AAngle);
  CXFont font = New<TCXFont>(FamilyOf(AFont->Name()), EmSize(em, 0.5f), AFont->GPStyle(), UnitPoint);
  G->DrawString(AText, *font, TPointF{0, 0}, format.Get(), *AFont->Brush()->GetGPBrush(AGeometry.BrushBox));
  G->SetTransform(saved);
}
} // namespace

KV_CLASS_IMPL(TJQCaptionItems)
TJQCaptionItems::TJQCaptionItems(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TTypedCollection<TJQCaptionItem>(AOwnerProperty, AControl ? AControl->GetLock() : nullptr), FControl(AControl),
      FOnChange(ChangeOf(AControl, AOnChange)) {}
// The one exit for changes to the list: Update, Notify and the items' own setters all lead here.
void TJQCaptionItems::Changed() {
  if (FOnChange) FOnChange();
}
void TJQCaptionItems::Update(TCollectionItem* Item) {
  TTypedCollection<TJQCaptionItem>::Update(Item);
  Changed();
}
// The base handles the notification first, so the closure runs after the collection has done its
// own part.
void TJQCaptionItems::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  TTypedCollection<TJQCaptionItem>::Notify(Item, Action);
  Changed();
}

KV_CLASS_IMPL(TJQCaptionItem)
KV_PUBLISHED(TJQCaptionItem) {
  Published.Unit("JQBasicControls")
      .Property("Text", &TJQCaptionItem::Text, &TJQCaptionItem::SetText)
      .Property("Font", &TJQCaptionItem::Font, &TJQCaptionItem::SetFont)
      .Property("Position", &TJQCaptionItem::Position, &TJQCaptionItem::SetPosition)
      .Property("Angle", &TJQCaptionItem::Angle, &TJQCaptionItem::SetAngle).Default(0.0f);
}
// The font and position report through the item's Changed, which looks up the collection when it
// is called, not when the item is built. An item that changes lists thus reports to the one it is
// in.
TJQCaptionItem::TJQCaptionItem(TCollection* ACollection)
    : TLockCollectionItem(ACollection), FFont{this, ControlOf(ACollection), FLock, [this] { Changed(); }, 1.0f, 1.0f},
      FPosition{this, ControlOf(ACollection), [this] { Changed(); }} {
  FFont->SetSizeDefault(0.15f);
  // Without a pen a caption takes the direct text branch of DrawOneCaption; enabling the pen moves
  // it to the outlined queue.
  FFont->Pen()->SetEnabledDefault(false);
}
void TJQCaptionItem::Changed() {
  // An item outside a TJQCaptionItems list, or in no list, changes silently.
  if (auto* items = dynamic_cast<TJQCaptionItems*>(Collection())) items->Changed();
}
void TJQCaptionItem::SetText(const String& AValue) {
  if (FLock->GetAccess()->Setter(FText, AValue)) Changed();
}
void TJQCaptionItem::SetAngle(float AValue) {
  if (FLock->GetAccess()->Setter(FAngle, AValue)) Changed();
}
// Copies part by part through the setters and the parts' own Assign, so one call may report
// several changes. Sources of another class go to the inherited version, and assigning an item to
// itself does nothing.
void TJQCaptionItem::Assign(TPersistent* ASource) {
  auto* item = dynamic_cast<TJQCaptionItem*>(ASource);
  if (!item) return inherited::Assign(ASource);
  if (item == this) return;
  SetText(item->Text());
  FFont->Assign(item->Font());
  FPosition->Assign(item->Position());
  SetAngle(item->Angle());
}

KV_CLASS_IMPL(TJQCaption)
KV_PUBLISHED(TJQCaption) {
  Published.Unit("JQBasicControls")
      .Property("Text", &TJQCaption::Text, &TJQCaption::SetText)
      .Property("Font", &TJQCaption::Font, &TJQCaption::SetFont)
      .Property("Position", &TJQCaption::Position, &TJQCaption::SetPosition)
      .Property("Angle", &TJQCaption::Angle, &TJQCaption::SetAngle).Default(0.0f)
      .Property("Captions", &TJQCaption::Captions, &TJQCaption::SetCaptions);
}
TJQCaption::TJQCaption(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange),
      FFont{this, AControl, FLock, ChildChange(), 1.0f, 1.0f}, FPosition{this, AControl, ChildChange()},
      FCaptions{this, AControl, ChildChange()} {
  FFont->SetSizeDefault(0.15f);
  FFont->Pen()->SetEnabledDefault(false);
}

KV_CLASS_IMPL(TJQVerticalCaption)

String TJQCaption::GetText() const {
  // The caption's own text wins. When it is empty, the control's text stands in, provided the
  // instance behind the interface is a TControl; otherwise the result is empty and nothing is
  // drawn.
  String text = Text();
  if (text.empty() && FControl)
    if (auto* control = dynamic_cast<TControl*>(FControl->GetInstance())) text = control->Text();
  return text;
}

// Appends to APaths without clearing it, so several captions can share one queue. The main caption
// goes first and the items follow in list order, so a later text covers an earlier one where they
// overlap.
void TJQCaption::Draw(const CXGraphics& AGraphics, const TJQCaptionGeometry& AGeometry,
                      std::vector<TJQCaptionPath>& APaths) {
  // Held for the whole loop: it keeps the list and the texts steady, and it is what allows the
  // items to be fetched with GetNoLockItem.
  Ref<ILockSection> section = FLock->ReadLock();
  DrawOneCaption(AGraphics, AGeometry, GetText(), FFont, FPosition, FAngle, APaths);
  for (int32_t i = 0; i < FCaptions->Count(); ++i) {
    TJQCaptionItem* item = FCaptions->GetNoLockItem(i);
    DrawOneCaption(AGraphics, AGeometry, item->Text(), item->Font(), item->Position(), item->Angle(), APaths);
  }
}

void TJQCaption::DrawPaths(const CXGraphics& AGraphics, const TJQCaptionGeometry& AGeometry,
                           std::vector<TJQCaptionPath>& APaths) {
  const TCXMatrix saved = AGraphics->GetTransform();
  AGraphics->SetCompositingQuality(CompositingQualityHighQuality);
  AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
  CXStringFormat format = New<TCXStringFormat>(int32_t(StringFormatFlagsNoClip));
  format->SetAlignment(StringAlignmentCenter);
  format->SetLineAlignment(StringAlignmentCenter);
  for (TJQCaptionPath& p : APaths) {
    // Back to the caller's transform for each entry, since the move, turn and scale below would
    // otherwise pile up from one caption to the next.
    AGraphics->SetTransform(saved);
    AGraphics->TranslateTransform(p.X, p.Y);
    AGraphics->RotateTransform(p.Angle);
    // Undoes the enlargement made when the entry was queued, slightly more across than down. A
    // base em of 30 was stored as 79.8, and comes out as about 36.9 across and 40.3 down.
    AGraphics->ScaleTransform(0.4625f, 0.505f);
    // The outline is built after the transforms are set, because the clip bounds are then given in
    // the caption's own coordinates, the same ones the glyphs are laid out in.
    if (!p.Path) {
      p.Path = New<TCXGraphicsPath>();
      p.Path->StartFigure();
      // Centred on the origin: a box around it (a bare origin point would be
      // the text's corner). Only the glyphs the clip shows are outlined: a
      // long caption costs what of it shows.
      p.Path->AddStringShown(p.Text, FamilyOf(p.Font->Name()), p.Font->GPStyle(), p.EmSize,
                             TCXRectF{-1e5f, -1e5f, 2e5f, 2e5f}, format.Get(), AGraphics->GetClipBounds());
    }
    p.Path->CloseFigure();
    p.Font->DrawOnGraphics(*AGraphics, *p.Path, AGeometry.OutlineWidth);
  }
  AGraphics->SetTransform(saved);
  AGraphics->SetCompositingQuality(CompositingQualityDefault);
  // Emptied so that the entries, with their bare font pointers, are not kept past this call or
  // drawn again.
  APaths.clear();
}

KV_CLASS_IMPL(TJQColorItem)
KV_PUBLISHED(TJQColorItem) {
  Published.Unit("JQBasicControls")
      .Property("Discrete", &TJQColorItem::Discrete, &TJQColorItem::SetDiscrete)
      .Default(false)
      .Property("Range", &TJQColorItem::Range, &TJQColorItem::SetRange)
      .Default(1.0f);
}
void TJQColorItem::SetDiscrete(bool AValue) {
  if (FLock->GetAccess()->Setter(FDiscrete, AValue)) ListChanged();
}
void TJQColorItem::SetRange(float AValue) {
  // No number is stored as 0, as a value below 0 is.
  if (FLock->GetAccess()->SetterMin(FRange, std::isnan(AValue) ? 0.0f : AValue, 0.0f)) ListChanged();
}
// Any TKVGPColorItem will do as a source. A plain one passes on its colour alone, and this item
// keeps its Discrete and Range; those two are copied from another TJQColorItem.
void TJQColorItem::Assign(TPersistent* ASource) {
  auto* color = dynamic_cast<TKVGPColorItem*>(ASource);
  if (!color) return inherited::Assign(ASource);
  if (color == this) return;
  SetColor(color->Color());
  if (auto* item = dynamic_cast<TJQColorItem*>(ASource)) {
    SetDiscrete(item->Discrete());
    SetRange(item->Range());
  }
}

// Runs the handler of the list the item is in. An item in no list, or in a list without a handler,
// tells no one.
void TJQColorItem::ListChanged() {
  if (auto* items = dynamic_cast<TKVGPColorItemsBase*>(Collection()))
    if (items->OnChange()) items->OnChange()();
}
KV_CLASS_IMPL(TJQColorItems)

namespace {
// Stored colour and caption lists name their item class: it is found by name.
const struct TRegisterColorItem {
  // Runs during static initialisation, so no one has to call it.
  TRegisterColorItem() { RegisterClasses({TJQColorItem::ClassInfo(), TJQCaptionItem::ClassInfo()}); }
} GRegisterColorItem;
} // namespace

// ---------------------------------------------------------------------------
// TJQBasicControl

KV_CLASS_IMPL(TJQBasicControl)
KV_PUBLISHED(TJQBasicControl) {
  Published.Unit("JQBasicControls")
      .Property("AntiAlias", &TJQBasicControl::AntiAlias, &TJQBasicControl::SetAntiAlias).Default(true);
}

TJQBasicControl::TJQBasicControl(TComponent* AOwner) : TWYCustomControlItem(AOwner) {}

// A caption without text of its own shows the control's text, so a new text means a full redraw
// with the cache cleared.
void TJQBasicControl::CMTextChanged(TMessage& M) {
  inherited::CMTextChanged(M);
  InvalidateRange();
}

void TJQBasicControl::InvalidateRange() {
  {
    // The section sits in a block of its own so that it is released before Invalidate. Without a
    // section the cache is left alone, but the repaint is still asked for.
    Ref<ILockSection> section = FLock->WriteLock();
    if (section) ClearCache();
  }
  Invalidate();
}

// For changes that leave the cached parts valid: it repaints without clearing the cache, unlike
// InvalidateRange.
void TJQBasicControl::InvalidateValue() { Invalidate(); }

void TJQBasicControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // Compared before the inherited call, after which the old size is gone. A mere move keeps the
  // cache.
  const bool resized = AWidth != Width() || AHeight != Height();
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (resized) InvalidateRange();
}

// Draws nothing itself: it just sets the smoothing that later drawing on the same graphics uses.
void TJQBasicControl::IntDraw(const CXGraphics& AGraphics, float, float, float, float, float, float, bool, bool) {
  AGraphics->SetSmoothingMode(FAntiAlias ? SmoothingModeAntiAlias : SmoothingModeNone);
}

void TJQBasicControl::Paint() {
  // PaintWindow holds the read section.
  CXGraphics graphics(Canvas()->Graphics());
  // The state is restored on both ways out, so a drawing that throws does not leave its transform
  // or clip on the canvas.
  const TCXGraphicsState state = graphics->Save();
  try {
    IntDraw(graphics, 1, 1, float(Width()), float(Height()), float(Width()), float(Height()), false, false);
  } catch (...) {
    graphics->Restore(state);
    throw;
  }
  graphics->Restore(state);
}

// Takes its own read section, which Paint does not need to, and draws nothing if it gets none.
void TJQBasicControl::PaintToCanvas(TKVCanvas* ACanvas, float AXCoef, float AYCoef, bool AInPlace,
                                    bool AContoursOnly) {
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  CXGraphics graphics = ACanvas->GetGraphics();
  const TCXGraphicsState state = graphics->Save();
  try {
    // The scale is in the transform while IntDraw still gets the unscaled size: a control 100 wide
    // with AXCoef 2 is told 100 and covers 200. The coefficients are passed along as well, for
    // drawing that depends on the real resolution.
    graphics->ScaleTransform(AXCoef, AYCoef);
    IntDraw(graphics, AXCoef, AYCoef, float(Width()), float(Height()), float(Width()), float(Height()), AInPlace,
            AContoursOnly);
  } catch (...) {
    graphics->Restore(state);
    throw;
  }
  graphics->Restore(state);
}

namespace {
// ceil(2^48 / o): for n < 2^26 and o <= 65025, n * m >> 48 is n / o rounded
// down (the error n (m - 2^48 / o) / 2^48 stays below 1 / o).
constexpr uint64_t OverReciprocal(uint32_t o) { return ((uint64_t(1) << 48) + o - 1) / o; }
struct TOverReciprocals {
  uint64_t Clear[256] = {}; // o = 255 a, over a clear backdrop
  constexpr TOverReciprocals() {
    // Starts at 1, as alpha 0 would divide by zero. Entry 0 stays 0 and is not read, since clear
    // source pixels are skipped before the lookup.
    for (uint32_t a = 1; a < 256; ++a) Clear[a] = OverReciprocal(255 * a);
  }
};
const TOverReciprocals& OverReciprocals() {
  static constexpr TOverReciprocals table;
  return table;
}
} // namespace

// Blends ACount pixels with alpha in the top byte. The source is premultiplied and the destination
// is not, so the two rows cannot be swapped. A count of 0 or less does nothing.
void JQBlendRowOver(const uint32_t* ASource, uint32_t* ADest, int32_t ACount) {
  // Source over: a premultiplied source s of alpha a over d of alpha b gives
  // alpha o = a + b (1 - a), colour (s + d b (1 - a)) / o, in integers rounded
  // to the nearest. Over an opaque d this is s + d (1 - a), divided by 255
  // rounded: ((t + 128) + ((t + 128) >> 8)) >> 8 equals (t + 127) / 255 for
  // every t up to 255 x 255.
  for (int32_t x = 0; x < ACount;) {
#if defined(__SSE2__)
    // Sixteen clear pixels are skipped, sixteen opaque ones copied, at once.
    if (x + 16 <= ACount) {
      // The loads and stores are the unaligned kind, because a clipped row can begin at any pixel.
      const __m128i* s16 = reinterpret_cast<const __m128i*>(ASource + x);
      const __m128i a = _mm_loadu_si128(s16), b = _mm_loadu_si128(s16 + 1), c = _mm_loadu_si128(s16 + 2),
                    e = _mm_loadu_si128(s16 + 3);
      // The OR has a zero alpha just when all sixteen alphas are zero, and the AND below has 255
      // just when all sixteen are 255, so one compare settles each case. The mask 0xFFFF means
      // that all four lanes matched.
      const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e));
      const __m128i all = _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, e));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 24), _mm_setzero_si128())) == 0xFFFF) {
        x += 16;
        continue;
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(all, 24), _mm_set1_epi32(255))) == 0xFFFF) {
        __m128i* d16 = reinterpret_cast<__m128i*>(ADest + x);
        _mm_storeu_si128(d16, a);
        _mm_storeu_si128(d16 + 1, b);
        _mm_storeu_si128(d16 + 2, c);
        _mm_storeu_si128(d16 + 3, e);
        x += 16;
        continue;
      }
    }
#endif
    // Mixed blocks come down here. If the four pixels are neither uniform nor over an opaque
    // backdrop, a single pixel is blended below and the block tests start again from the next one.
    if (x + 4 <= ACount) {
#if defined(__SSE2__)
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ASource + x));
      const __m128i alpha = _mm_srli_epi32(v, 24);
      // Four opaque pixels are copied as they stand, four clear ones skipped.
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF) {
        x += 4;
        continue;
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ADest + x), v);
        x += 4;
        continue;
      }
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ADest + x));
      // Over four opaque pixels no division by the result's alpha is needed, so they can be
      // blended together. Their alpha comes out as 255 by the same sum as the colours: a source
      // alpha of 128 gives 128 + 127.
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(d, 24), _mm_set1_epi32(255))) == 0xFFFF) {
        const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
        // Handles two pixels, widened to 16 bits per channel. The shuffles copy each pixel's alpha
        // into all four of its lanes.
        auto half = [&](__m128i AS, __m128i AD) {
          const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(AS, 0xFF), 0xFF);
          // Fits in 16 unsigned bits: at most 255 * 255 + 128 = 65153, and the shifted part added
          // next brings it to 65407 at most.
          __m128i t = _mm_add_epi16(_mm_mullo_epi16(AD, _mm_sub_epi16(c255, a)), c128);
          t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
          return _mm_add_epi16(AS, t);
        };
        const __m128i lo = half(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = half(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(d, zero));
        // Packing saturates at 255, which matches the min in the single pixel code, so both give
        // the same result.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ADest + x), _mm_packus_epi16(lo, hi));
        x += 4;
        continue;
      }
#else
      // The same folding in plain integers: the top byte of any is 0 for four clear pixels, and
      // that of all is 255 for four opaque ones.
      uint32_t all = 0xFFFFFFFF, any = 0;
      for (int32_t k = 0; k < 4; ++k) all &= ASource[x + k], any |= ASource[x + k];
      if ((any >> 24) == 0) {
        x += 4;
        continue;
      }
      if ((all >> 24) == 255) {
        std::memcpy(ADest + x, ASource + x, 4 * sizeof(uint32_t));
        x += 4;
        continue;
      }
#endif
    }
    const uint32_t s = ASource[x];
    const uint32_t sa = s >> 24;
    if (sa == 255) ADest[x] = s;
    else if (sa != 0) {
      const uint32_t d = ADest[x];
      uint32_t out;
      if ((d >> 24) == 255) {
        out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          // For a source of 64 at alpha 128 over an opaque 200: t is 200 * 127 + 128 = 25528, the
          // rounded quotient is 100, and the channel becomes 164.
          const uint32_t t = ((d >> shift) & 0xFF) * (255 - sa) + 128;
          // The limit keeps a colour larger than its alpha allows from carrying into the next
          // channel.
          out |= std::min<uint32_t>(((s >> shift) & 0xFF) + ((t + (t >> 8)) >> 8), 255) << shift;
        }
      } else {
        // In 1/65025: o = 255 a + b (255 - a); colour (s 65025 + d b (255 - a)) / o.
        const uint32_t db = (d >> 24) * (255 - sa);
        // Lies between 255 and 65025 here, as sa is at least 1. With both alphas at 128, db is
        // 16256 and o is 48896, which rounds to an alpha of 192.
        const uint32_t o = sa * 255 + db;
        // Division by o as a multiplication by its reciprocal, exact for
        // dividends below 2^26: from a table over a clear backdrop.
        const uint64_t m = db == 0 ? OverReciprocals().Clear[sa] : OverReciprocal(o);
        out = ((o + 127) / 255) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t cs = (s >> shift) & 0xFF, cd = (d >> shift) & 0xFF;
          // Adding o / 2 rounds to the nearest. With s = 64, d = 200 and o = 48896, the dividend
          // is 7437248 and the result 152. The product needs 128 bits: the reciprocal can be near
          // 2^40 and the dividend near 2^26.
          const uint32_t c = uint32_t((unsigned __int128)(cs * 65025 + cd * db + o / 2) * m >> 48);
          out |= std::min<uint32_t>(c, 255) << shift;
        }
      }
      ADest[x] = out;
    }
    ++x;
  }
}

void TJQBasicControl::IntRender(int32_t X, int32_t Y, int32_t AWidth, int32_t AHeight, uint32_t* ABuffer,
                                uint32_t ABufferWidth, uint32_t ABufferHeight) {
  // Empty layers and a null buffer end here, before any lock is taken.
  if (AWidth <= 0 || AHeight <= 0 || !ABuffer) return;
  // Only the part of the layer that lands in the buffer is drawn: a layer
  // larger than the buffer (or than a surface can be) costs no more than
  // the buffer.
  const int64_t x0 = std::max(X, 0), y0 = std::max(Y, 0);
  // Added in 64 bits, as X + AWidth can pass the 32-bit range. With X at -20, a width of 100 and a
  // buffer 50 wide, the visible span is 0 to 50, so the surface is 50 wide.
  const int64_t x1 = std::min<int64_t>(int64_t(X) + AWidth, ABufferWidth);
  const int64_t y1 = std::min<int64_t>(int64_t(Y) + AHeight, ABufferHeight);
  if (x1 <= x0 || y1 <= y0) return;
  const int32_t w = int32_t(x1 - x0), h = int32_t(y1 - y0);
  Ref<ILockSection> section = FLock->ReadLock();
  // Without a read section the buffer stays as it was.
  if (!section) return;
  // Drawn on a premultiplied surface made transparent (the thread's own,
  // kept while the size stays), then composited: no conversion of the whole
  // layer to straight alpha.
  struct TLayer {
    cairo_surface_t* Surface = nullptr;
    // Runs when the thread ends, so the last kept surface is freed with it.
    ~TLayer() {
      if (Surface) cairo_surface_destroy(Surface);
    }
  };
  thread_local TLayer kept;
  // A control whose first drawing covers the layer draws it in source copy:
  // the kept layer is not cleared for it.
  const bool covered = IntDrawCoversLayer(float(AWidth), float(AHeight));
  if (!kept.Surface || cairo_image_surface_get_width(kept.Surface) != w ||
      cairo_image_surface_get_height(kept.Surface) != h) {
    // Cleared to null after the destroy, so the thread's holder does not point at a freed surface
    // while a new one is made. A new image surface starts out transparent, which is why just a
    // reused one is cleared below.
    if (kept.Surface) cairo_surface_destroy(kept.Surface);
    kept.Surface = nullptr;
    kept.Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  } else if (!covered) {
    // Cairo wants a flush before its pixels are written directly and a dirty mark afterwards;
    // without them it may work from stale contents.
    cairo_surface_flush(kept.Surface);
    std::memset(cairo_image_surface_get_data(kept.Surface), 0,
                size_t(cairo_image_surface_get_stride(kept.Surface)) * size_t(h));
    cairo_surface_mark_dirty(kept.Surface);
  }
  // Taken while drawing: a control drawn inside this one's drawing renders on a surface of its own.
  cairo_surface_t* layer = kept.Surface;
  kept.Surface = nullptr;
  try {
    CXGraphics graphics = New<TCXGraphics>(layer);
    // Source copy replaces what the last drawing left behind. This relies on IntDrawCoversLayer
    // being true just when the first drawing reaches every pixel of the layer.
    if (covered) graphics->SetCompositingMode(CompositingModeSourceCopy);
    // The surface's (0, 0) is the layer's (x0 - X, y0 - Y).
    if (x0 != X || y0 != Y) graphics->TranslateTransform(float(X - x0), float(Y - y0));
    // Gets the full layer size, not the clipped one, so the control keeps its proportions when
    // part of it lies outside the buffer.
    IntDraw(graphics, 1, 1, float(AWidth), float(AHeight), float(AWidth), float(AHeight), true, false);
  } catch (...) {
    // The layer is out of the thread's holder at this point, so it has to be freed here. Nothing
    // has been composited yet, and the buffer is unchanged.
    cairo_surface_destroy(layer);
    throw;
  }
  // Finishes pending drawing before the pixels are read directly.
  cairo_surface_flush(layer);
  const uint8_t* data = cairo_image_surface_get_data(layer);
  const int32_t stride = cairo_image_surface_get_stride(layer);
  // The surface's rows are stepped in bytes by its stride, which may be wider than w pixels, while
  // the buffer's rows are stepped in pixels.
  for (int32_t y = 0; y < h; ++y)
    JQBlendRowOver(reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride)),
                   ABuffer + size_t(y0 + y) * ABufferWidth + size_t(x0), w);
  // A control drawn inside this one may have left its own surface here; it is freed so that the
  // thread keeps just one.
  if (kept.Surface) cairo_surface_destroy(kept.Surface);
  kept.Surface = layer;
}

KV_CLASS_IMPL(TJQBasicColorControl)
KV_PUBLISHED(TJQBasicColorControl) {
  Published.Property("Color", &TJQBasicColorControl::Color, &TJQBasicColorControl::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFF0F0F0)).Stored(&TJQBasicColorControl::IsColorStored);
}
void TJQBasicColorControl::SetColor(TAlphaColor AValue) {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    // An equal colour still goes on while ParentColor is set, so that an explicit choice reaches
    // TControl::SetColor. Without a section nothing changes.
    if (!section || (FAlphaColor == AValue && !ParentColor())) return;
    FAlphaColor = AValue;
    // The window's erase colour: the same RGB as a platform colour.
    TControl::SetColor(RGB(uint8_t(AValue >> 16), uint8_t(AValue >> 8), uint8_t(AValue)));
  }
  // Called once the section above has been released, as InvalidateRange takes a write section of
  // its own.
  InvalidateRange();
}

void TJQBasicColorControl::WMEraseBkgnd(TMessage& M) {
  // The erase colour is set under the write section, from any thread (SetColor).
  Ref<ILockSection> section = FLock->ReadLock();
  // Named as TWinControl's, so any handler in the classes between is passed over.
  TWinControl::WMEraseBkgnd(M);
}

void TJQBasicColorControl::CMParentColorChanged(TMessage& M) {
  // Runs first, so that the colour read below is the one left by the base handler.
  TJQBasicControl::CMParentColorChanged(M);
  // Without ParentColor or a parent the control keeps its own colour, and its cache stays valid.
  if (!ParentColor() || !Parent()) return;
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section) return;
    FAlphaColor = ColorToAlphaColor(TControl::Color());
  }
  InvalidateRange();
}

// Its default closure calls the control's Invalidate. Unlike ChangeOf, it is set even without a
// control, and then does nothing when run. The control is held by a bare pointer and has to
// outlive the property.
KV_CLASS_IMPL(TKVControlProperty)
TKVControlProperty::TKVControlProperty(TKVCustomControl* AControl, const TProc<>& AOnChange)
    : TLockPersistent(AControl, AControl ? AControl->Lock() : nullptr,
                      AOnChange ? AOnChange : TProc<>([AControl] { if (AControl) AControl->Invalidate(); })),
      FControl(AControl) {}

} // namespace Korvane
