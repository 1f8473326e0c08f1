#include "JQBasicControls.h"

#include <algorithm>
#include <cmath>

#include "KVGDIPlus3D.h"

namespace Korvane {

namespace {
template <class T, class... A> Ref<T> New(A&&... AArgs) { return Ref<T>(T::Create(std::forward<A>(AArgs)...)); }

// The change closure of a property object: the given one, else the control's InvalidateRange.
TProc<> ChangeOf(IJQBasicControl* AControl, const TProc<>& AOnChange) {
  if (AOnChange || !AControl) return AOnChange;
  return [AControl] { AControl->InvalidateRange(); };
}

constexpr TAlphaColor KLight = 0xFFF0F0F0, KDark = 0xFF505050;
} // namespace

KV_PUBLISHED_TYPE(TJQBevelStyle) { Published.Names({"bvsNone", "bvsRaised", "bvsLowered"}); }
KV_PUBLISHED_TYPE(TJQBorderShape) {
  Published.Names({"bshEllipse", "bshRectangle", "bshRoundRectangle", "bshDiamond", "bshRoundDiamond"});
}
KV_PUBLISHED_TYPE(TJQCaptionPosition) { Published.Names({"cpTop", "cpBottom"}); }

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
void TJQOptionalInstrumentProperty::SetVisibleDefault(bool AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FVisible = FVisibleDefault = AValue;
}

KV_CLASS_IMPL(TJQElementSize)
KV_PUBLISHED(TJQElementSize) {
  Published.Property("Value", &TJQElementSize::Value, &TJQElementSize::SetValue).Stored(&TJQElementSize::IsValueStored);
}
void TJQElementSize::SetValueDefault(float AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FValue = FValueDefault = AValue;
}

KV_CLASS_IMPL(TJQElementOffsets)
KV_PUBLISHED(TJQElementOffsets) {
  Published.Property("X", &TJQElementOffsets::X, &TJQElementOffsets::SetX).Default(0.0f)
      .Property("Y", &TJQElementOffsets::Y, &TJQElementOffsets::SetY).Default(0.0f);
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
TJQControlBevel::TJQControlBevel(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FWidth{this, AControl, ChildChange()} {
  FWidth->SetValueDefault(0.05f);
}

KV_CLASS_IMPL(TJQRectControlBorder)
KV_PUBLISHED(TJQRectControlBorder) {
  Published.Property("Width", &TJQRectControlBorder::Width, &TJQRectControlBorder::SetWidth)
      .Property("OuterBevel", &TJQRectControlBorder::OuterBevel, &TJQRectControlBorder::SetOuterBevel)
      .Property("InnerBevel", &TJQRectControlBorder::InnerBevel, &TJQRectControlBorder::SetInnerBevel)
      .Property("Shape", &TJQRectControlBorder::Shape, &TJQRectControlBorder::SetShape).Default(bshRectangle)
      .Property("CornerSize", &TJQRectControlBorder::CornerSize, &TJQRectControlBorder::SetCornerSize)
      .Property("Color", &TJQRectControlBorder::Color, &TJQRectControlBorder::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF808080));
}
TJQRectControlBorder::TJQRectControlBorder(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                           const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FWidth{this, AControl, ChildChange()},
      FOuterBevel{this, AControl, ChildChange()}, FInnerBevel{this, AControl, ChildChange()},
      FCornerSize{this, AControl, ChildChange()} {
  FWidth->SetValueDefault(0.08f);
  FCornerSize->SetValueDefault(0.2f);
  FInnerBevel->SetStyle(bvsLowered);
}

float TJQRectControlBorder::Thickness(float AExtent) const {
  float t = FWidth->Get(AExtent);
  if (FOuterBevel->Enabled()) t += FOuterBevel->Width()->Get(AExtent);
  if (FInnerBevel->Enabled()) t += FInnerBevel->Width()->Get(AExtent);
  return t;
}

CXGraphicsPath TJQRectControlBorder::ShapePath(const TCXRectF& R, float ACorner) const {
  const float c = std::max(ACorner, 0.0f);
  switch (Shape()) {
  case bshEllipse: {
    CXGraphicsPath p = New<TCXGraphicsPath>();
    p->AddEllipse(R.X, R.Y, R.Width, R.Height);
    return p;
  }
  case bshDiamond: return KVCreateRoundDiamondPathF(R, {0, 0});
  case bshRoundDiamond: return KVCreateRoundDiamondPathF(R, {c, c});
  case bshRoundRectangle:
    if (c > 0.001f) {
      const float d = std::min({2 * c, R.Width, R.Height});
      CXGraphicsPath p = New<TCXGraphicsPath>();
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
TCXRectF Shrink(const TCXRectF& R, float D) {
  return {R.X + D, R.Y + D, std::max(R.Width - 2 * D, 0.0f), std::max(R.Height - 2 * D, 0.0f)};
}

// A 3D band of width AWidth inside ARect, in the border's shape.
void DrawBevel(const CXGraphics& G, TJQBorderShape AShape, TJQBevelStyle AStyle, const TCXRectF& ARect, float AWidth,
               float ACorner) {
  if (AWidth <= 0) return;
  const TAlphaColor top = AStyle == bvsRaised ? KLight : KDark, bottom = AStyle == bvsRaised ? KDark : KLight;
  const TCXRectF mid = Shrink(ARect, AWidth / 2);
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

void TJQRectControlBorder::Draw(const CXGraphics& AGraphics, TCXRectF& ARect, TPointF& AOffsets, TPointF& AScales) {
  AOffsets = {0, 0};
  AScales = {1, 1};
  const float m = std::min(ARect.Width, ARect.Height);
  const TJQBorderShape shape = Shape();
  float corner = FCornerSize->Get(m);
  if (FOuterBevel->Enabled()) {
    const float a = FOuterBevel->Width()->Get(m);
    DrawBevel(AGraphics, shape, FOuterBevel->Style(), ARect, a, corner);
    ARect = Shrink(ARect, a);
    corner -= a;
    AOffsets = {a, a};
  }
  if (const float c = FWidth->Get(m); c > 0) {
    // The ring between the shape and the shape shrunk by the width.
    CXGraphicsPath ring = ShapePath(ARect, corner);
    ring->AddPath(*ShapePath(Shrink(ARect, c), corner - c), false);
    ring->SetFillMode(FillModeAlternate);
    Ref<TCXSolidBrush> brush = New<TCXSolidBrush>(Color());
    AGraphics->FillPath(*brush, *ring);
    ARect = Shrink(ARect, c);
    corner -= c;
  }
  if (FInnerBevel->Enabled()) {
    const float b = FInnerBevel->Width()->Get(m);
    DrawBevel(AGraphics, shape, FInnerBevel->Style(), ARect, b, corner);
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
  if (KeepSquare()) {
    const float m = std::min(ARect.Width, ARect.Height);
    ARect = {ARect.X + (ARect.Width - m) / 2, ARect.Y + (ARect.Height - m) / 2, m, m};
  }
  TJQRectControlBorder::Draw(AGraphics, ARect, AOffsets, AScales);
}

KV_CLASS_IMPL(TJQControlFont)
KV_PUBLISHED(TJQControlFont) { Published.Property("Size", &TJQControlFont::Size, &TJQControlFont::SetSize).Default(1.0f); }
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
CXFont TJQControlFont::GetGPFont(float AExtent) const {
  const float em = std::max(Size() * AExtent, 1.0f);
  return New<TCXFont>(Name(), em, GPStyle(), UnitPixel);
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
void TJQControlBackground::Fill(const CXGraphics& AGraphics, const TCXGraphicsPath& APath, const TCXRectF& ABounds) {
  if (!Visible()) return;
  CXBrush brush = FBrush->GetGPBrush(ABounds);
  AGraphics->FillPath(*brush, APath);
}

KV_CLASS_IMPL(TJQVerticalCaption)
KV_PUBLISHED(TJQVerticalCaption) {
  Published.Property("Text", &TJQVerticalCaption::Text, &TJQVerticalCaption::SetText)
      .Property("Position", &TJQVerticalCaption::Position, &TJQVerticalCaption::SetPosition).Default(cpBottom)
      .Property("Font", &TJQVerticalCaption::Font, &TJQVerticalCaption::SetFont);
}
TJQVerticalCaption::TJQVerticalCaption(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                       const TProc<>& AOnChange)
    : TJQOptionalInstrumentProperty(AOwnerProperty, AControl, AOnChange),
      FFont{this, AControl, FLock, ChildChange(), 1.0f, 1.0f} {
  FFont->SetSize(0.12f);
}

float TJQVerticalCaption::Height(float AExtent) const {
  if (!Visible() || Text().empty()) return 0;
  return CXMeasureText(*FFont->GetGPFont(AExtent), Text()).Height;
}

void TJQVerticalCaption::Draw(const CXGraphics& AGraphics, TCXRectF& ARect, float AExtent) {
  const float h = Height(AExtent);
  if (h <= 0) return;
  TCXRectF band{ARect.X, Position() == cpTop ? ARect.Y : ARect.Y + ARect.Height - h, ARect.Width, h};
  Ref<TCXStringFormat> format = New<TCXStringFormat>(StringFormatFlagsNoWrap);
  format->SetAlignment(StringAlignmentCenter);
  format->SetLineAlignment(StringAlignmentCenter);
  CXBrush brush = FFont->Brush()->GetGPBrush(band);
  AGraphics->DrawString(Text(), *FFont->GetGPFont(AExtent), band, format.Get(), *brush);
  ARect.Height = std::max(ARect.Height - h, 0.0f);
  if (Position() == cpTop) ARect.Y += h;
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
  if (FLock->GetAccess()->SetterMin(FRange, AValue, 0.0f)) ListChanged();
}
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

void TJQColorItem::ListChanged() {
  if (auto* items = dynamic_cast<TKVGPColorItemsBase*>(Collection()))
    if (items->OnChange()) items->OnChange()();
}
KV_CLASS_IMPL(TJQColorItems)

namespace {
// Stored colour lists name their item class: it is found by name.
const struct TRegisterColorItem {
  TRegisterColorItem() { RegisterClasses({TJQColorItem::ClassInfo()}); }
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

void TJQBasicControl::InvalidateRange() {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (section) ClearCache();
  }
  Invalidate();
}

void TJQBasicControl::InvalidateValue() { Invalidate(); }

void TJQBasicControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  const bool resized = AWidth != Width() || AHeight != Height();
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (resized) InvalidateRange();
}

void TJQBasicControl::IntDraw(const CXGraphics& AGraphics, float, float, float, float, float, float, bool, bool) {
  AGraphics->SetSmoothingMode(FAntiAlias ? SmoothingModeAntiAlias : SmoothingModeNone);
}

void TJQBasicControl::Paint() {
  // PaintWindow holds the read section.
  CXGraphics graphics(Canvas()->Graphics());
  const TCXGraphicsState state = graphics->Save();
  try {
    IntDraw(graphics, 1, 1, float(Width()), float(Height()), float(Width()), float(Height()), false, false);
  } catch (...) {
    graphics->Restore(state);
    throw;
  }
  graphics->Restore(state);
}

void TJQBasicControl::PaintToCanvas(TKVCanvas* ACanvas, float AXCoef, float AYCoef, bool AInPlace,
                                    bool AContoursOnly) {
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  CXGraphics graphics = ACanvas->GetGraphics();
  const TCXGraphicsState state = graphics->Save();
  try {
    graphics->ScaleTransform(AXCoef, AYCoef);
    IntDraw(graphics, AXCoef, AYCoef, float(Width()), float(Height()), float(Width()), float(Height()), AInPlace,
            AContoursOnly);
  } catch (...) {
    graphics->Restore(state);
    throw;
  }
  graphics->Restore(state);
}

void TJQBasicControl::IntRender(int32_t X, int32_t Y, int32_t AWidth, int32_t AHeight, uint32_t* ABuffer,
                                uint32_t ABufferWidth, uint32_t ABufferHeight) {
  if (AWidth <= 0 || AHeight <= 0 || !ABuffer) return;
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  CXBitmap layer = New<TCXBitmap>(AWidth, AHeight);
  {
    CXGraphics graphics = New<TCXGraphics>(CXImage(layer));
    graphics->Clear(0);
    IntDraw(graphics, 1, 1, float(AWidth), float(AHeight), float(AWidth), float(AHeight), true, false);
  }
  // Source over, straight alpha, clipped to the buffer.
  const int32_t x0 = std::max(X, 0), y0 = std::max(Y, 0);
  const int32_t x1 = std::min<int64_t>(int64_t(X) + AWidth, ABufferWidth), y1 = std::min<int64_t>(int64_t(Y) + AHeight, ABufferHeight);
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(layer->Scan0() + size_t(y - Y) * layer->Stride());
    uint32_t* dst = ABuffer + size_t(y) * ABufferWidth;
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t s = src[x - X];
      const uint32_t sa = s >> 24;
      if (sa == 0) continue;
      if (sa == 255) {
        dst[x] = s;
        continue;
      }
      const uint32_t d = dst[x];
      const double as = sa / 255.0, ad = (d >> 24) / 255.0, ao = as + ad * (1 - as);
      uint32_t out = uint32_t(std::lround(ao * 255)) << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        const double cs = (s >> shift) & 0xFF, cd = (d >> shift) & 0xFF;
        out |= uint32_t(std::clamp(std::lround((cs * as + cd * ad * (1 - as)) / ao), 0L, 255L)) << shift;
      }
      dst[x] = out;
    }
  }
}

KV_CLASS_IMPL(TJQBasicColorControl)
KV_PUBLISHED(TJQBasicColorControl) {
  Published.Property("Color", &TJQBasicColorControl::Color, &TJQBasicColorControl::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFF0F0F0)).Stored(&TJQBasicColorControl::IsColorStored);
}
void TJQBasicColorControl::SetColor(TAlphaColor AValue) {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section || (FAlphaColor == AValue && !ParentColor())) return;
    FAlphaColor = AValue;
    // The window's erase colour: the same RGB as a platform colour.
    TControl::SetColor(RGB(uint8_t(AValue >> 16), uint8_t(AValue >> 8), uint8_t(AValue)));
  }
  InvalidateRange();
}

void TJQBasicColorControl::WMEraseBkgnd(TMessage& M) { TWinControl::WMEraseBkgnd(M); }

void TJQBasicColorControl::CMParentColorChanged(TMessage& M) {
  TJQBasicControl::CMParentColorChanged(M);
  if (!ParentColor() || !Parent()) return;
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section) return;
    FAlphaColor = ColorToAlphaColor(TControl::Color());
  }
  InvalidateRange();
}

KV_CLASS_IMPL(TKVControlProperty)
TKVControlProperty::TKVControlProperty(TKVCustomControl* AControl, const TProc<>& AOnChange)
    : TLockPersistent(AControl, AControl ? AControl->Lock() : nullptr,
                      AOnChange ? AOnChange : TProc<>([AControl] { if (AControl) AControl->Invalidate(); })),
      FControl(AControl) {}

} // namespace Korvane
