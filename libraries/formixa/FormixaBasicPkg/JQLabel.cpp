#include "JQLabel.h"

#include <algorithm>

#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "KVDrawLayers.h"
#include "RZTypes.h"
#include "System.PackageInfo.h"
#include "WYStreamOperations.h"

namespace Korvane {

namespace {
template <class T, class... A> Ref<T> New(A&&... AArgs) { return Ref<T>(T::Create(std::forward<A>(AArgs)...)); }

CXStringFormat CentredNoClip() {
  CXStringFormat format = New<TCXStringFormat>(0x4000);
  format->SetAlignment(StringAlignmentCenter);
  format->SetLineAlignment(StringAlignmentCenter);
  return format;
}
} // namespace

KV_PUBLISHED_TYPE(TJQTextStretchMode) { Published.Names({"smNone", "smSqueeze", "smStretch"}); }

KV_CLASS_IMPL(TJQBasicCaptionLabel)
KV_PUBLISHED(TJQBasicCaptionLabel) {
  Published.Unit("JQLabel")
      .Property("Font", &TJQBasicCaptionLabel::Font, &TJQBasicCaptionLabel::SetFont)
      .Property("Angle", &TJQBasicCaptionLabel::Angle, &TJQBasicCaptionLabel::SetAngle)
      .Default(0.0)
      .Property("StretchMode", &TJQBasicCaptionLabel::StretchMode, &TJQBasicCaptionLabel::SetStretchMode)
      .Default(smNone)
      .Property("OnTextChanged", &TJQBasicCaptionLabel::OnTextChanged, &TJQBasicCaptionLabel::SetOnTextChanged)
      .Default(nullptr);
}

TJQBasicCaptionLabel::TJQBasicCaptionLabel(TComponent* AOwner)
    : TJQBasicControl(AOwner), FFont{this, this, FLock, [this] { InvalidateRange(); }, 2.162162f, 1.980198f} {
  SetBounds(Left(), Top(), 125, 25);
}

void TJQBasicCaptionLabel::SetAngle(double AValue) {
  FLock->GetAccess()->Setter(FAngle, AValue, [this] { InvalidateRange(); });
}

void TJQBasicCaptionLabel::SetStretchMode(TJQTextStretchMode AValue) {
  FLock->GetAccess()->Setter(FStretchMode, AValue, [this] { InvalidateRange(); });
}

void TJQBasicCaptionLabel::SetOnTextChanged(const TNotifyEvent& AValue) {
  FLock->GetAccess()->Setter(FOnTextChanged, AValue);
}

void TJQBasicCaptionLabel::CMTextChanged(TMessage& M) {
  inherited::CMTextChanged(M); // drops the cached drawing data and repaints
}

// Em size: Size read at half the shorter side, in points.
CXFont TJQBasicCaptionLabel::MakeFont(float AWidth, float AHeight) const {
  const float r = std::min(AHeight, AWidth) / 2;
  return New<TCXFont>(FFont->Name(), std::max(FFont->Size() * r, 0.01f), FFont->GPStyle(), UnitPoint);
}

float TJQBasicCaptionLabel::TextScale(const CXGraphics& AGraphics, float AWidth, float AHeight) {
  if (FStretchMode == smNone) return 1;
  (void)AGraphics;
  // The text's own width, without the padding a layout box adds.
  const float measured = CXMeasureText(*MakeFont(AWidth, AHeight), DrawnText()).Width;
  if (!(measured > 0)) return 1;
  return AWidth < measured || FStretchMode == smStretch ? AWidth / measured : 1;
}

void TJQBasicCaptionLabel::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
                                   float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  const TCXGraphicsState state = AGraphics->Save();
  try {
    if (AntiAlias()) {
      AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
      AGraphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    } else {
      AGraphics->SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
    }
    AGraphics->SetClip(TCXRectF{0, 0, AWidth, AHeight}, CombineModeIntersect);
    const float r = std::min(AHeight, AWidth) / 2;
    const CXFont font = MakeFont(AWidth, AHeight);
    const CXStringFormat format = CentredNoClip();
    const String text = DrawnText();
    AGraphics->TranslateTransform(AWidth / 2, AHeight / 2);
    if (FStretchMode != smNone) AGraphics->ScaleTransform(TextScale(AGraphics, AWidth, AHeight), 1);
    AGraphics->RotateTransform(float(FAngle), MatrixOrderPrepend);
    if (FFont->Pen()->Enabled()) {
      CXGraphicsPath path = New<TCXGraphicsPath>();
      path->StartFigure();
      // Centred on the origin: in a box about it too wide to wrap.
      constexpr float Wide = 1e5f;
      path->AddString(text, FFont->Name(), FFont->GPStyle(), std::max(FFont->Size() * r, 0.01f) * 2 * 1.33f,
                      TCXRectF{-Wide / 2, -Wide / 2, Wide, Wide}, format.Get());
      path->CloseFigure();
      AGraphics->ScaleTransform(0.4625f, 0.505f);
      AGraphics->SetCompositingQuality(CompositingQualityHighQuality);
      AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
      FFont->DrawOnGraphics(*AGraphics, *path, r * 0.001f);
    } else {
      CXBrush brush = FFont->Brush()->GetGPBrush(TCXRectF{-AWidth / 2, -AHeight / 2, AWidth, AHeight});
      AGraphics->DrawString(text, *font, TPointF{0, 0}, format.Get(), *brush);
    }
  } catch (...) {
    // A failure while drawing draws nothing more.
  }
  AGraphics->Restore(state);
}

KV_CLASS_IMPL(TJQLabel)
KV_PUBLISHED(TJQLabel) {
  Published.Unit("JQLabel")
      .Attr<CategoryAttribute>(TFormixaToolbarCategory::ClassInfo())
      .Property("InputPin", &TJQLabel::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Caption", &TJQLabel::Caption, &TJQLabel::SetCaption)
      .Default(String())
      .Property("ParentColor", &TJQLabel::ParentColor, &TJQLabel::SetParentColor)
      .Default(true);
}

TJQLabel::TJQLabel(TComponent* AOwner) : TJQBasicCaptionLabel(AOwner) {
  SetParentColor(true);
  FInputPin = TWYRZStringSinkPin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState) { return PinNotification(AOperation); });
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
}

TJQLabel::~TJQLabel() { RemoveMainThreadExecute(this); }

void TJQLabel::BeforeDestruction() {
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

// The text is set on the main thread; OnTextChanged follows in a step of its own.
TRZNotifyResult TJQLabel::PinNotification(const Ref<IRZNotifyOperation>& AOperation) {
  auto* text = RZOperationAs<TRZTypedSuppliedOperation<String>>(AOperation);
  if (!text) return false;
  MainThreadExecute(this, true, [this, value = text->Value] {
    SetCaption(value);
    if (OnTextChanged())
      MainThreadExecute(this, true, [this] {
        if (TNotifyEvent event = OnTextChanged()) event(this);
      });
  });
  return false;
}

KV_CLASS_IMPL(TJQLabelLayer)
KV_PUBLISHED(TJQLabelLayer) { Published.Unit("JQLabel"); }

KV_REGISTER_PKG(JQLabel::RegisterPkg)
void JQLabel::RegisterPkg() {
  StartClassGroup(TControl::ClassInfo());
  const TClass previous = ActivateClassGroup(TControl::ClassInfo());
  try {
    RegisterComponents({TJQLabel::ClassInfo()});
  } catch (...) {
    ActivateClassGroup(previous);
    throw;
  }
  ActivateClassGroup(previous);
  KVRegisterLayerComponent(TJQLabelLayer::ClassInfo(), "Labels");
}

} // namespace Korvane
