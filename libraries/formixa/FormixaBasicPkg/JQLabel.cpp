#include "JQLabel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "KVDrawLayers.h"
#include "RZTypes.h"
#include "System.DateUtils.h"
#include "System.PackageInfo.h"
#include "WYStreamOperations.h"

namespace Korvane {

namespace {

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
    : TJQBasicControl(AOwner), FFont{this, this, FLock, [this] { InvalidateRange(); }, 2.162162f, 1.980198f},
      FPendingText(std::make_shared<TPendingText>()) {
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

// The newest string not yet shown, whether a step to show it waits for the
// main thread, and whether OnTextChanged follows it.
struct TJQBasicCaptionLabel::TPendingText {
  std::mutex Mutex;
  String Text;
  bool Queued = false;
  bool TextChanged = false;
};

// One text step waits at a time and shows the newest string when it runs, so
// a fast stream does not queue a step (and a copy) for every string.
void TJQBasicCaptionLabel::QueueText(const String& AText, bool ATextChanged) {
  {
    std::lock_guard guard(FPendingText->Mutex);
    FPendingText->Text = AText;
    FPendingText->TextChanged = ATextChanged;
    if (FPendingText->Queued) return;
    FPendingText->Queued = true;
  }
  // Under the label's own owner: the OnTextChanged step queued by a shown
  // string stays ahead of the next string's step and is never dropped by it.
  MainThreadExecute(this, true, [this, pending = FPendingText] {
    String value;
    bool changed;
    {
      std::lock_guard guard(pending->Mutex);
      value = std::move(pending->Text);
      pending->Text = String();
      pending->Queued = false;
      changed = pending->TextChanged;
    }
    SetText(value);
    if (changed && OnTextChanged())
      MainThreadExecute(this, true, [this] {
        if (TNotifyEvent event = OnTextChanged()) event(this);
      });
  });
}

void TJQBasicCaptionLabel::ShowText(const String& AText) {
  if (!IsMainThread()) return QueueText(AText, false);
  {
    // A step still waiting shows this text too, not an older one.
    std::lock_guard guard(FPendingText->Mutex);
    if (FPendingText->Queued) FPendingText->Text = AText, FPendingText->TextChanged = false;
  }
  SetText(AText);
}

// A string from the pin, from any thread, always in a main-thread step.
// Other operations are ignored.
Ref<TWYRZStringSinkPin> TJQBasicCaptionLabel::MakeTextPin() {
  Ref<TWYRZStringSinkPin> pin = TWYRZStringSinkPin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState) -> TRZNotifyResult {
        if (auto* text = RZOperationAs<TRZTypedSuppliedOperation<String>>(AOperation)) QueueText(text->Value, true);
        return false;
      });
  pin->SetName("InputPin");
  pin->SetIgnoreUpstream(true);
  return pin;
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
    // Within a turn, and none for an angle that is not a number or infinite:
    // a rotation by one would end the drawing of everything after the label
    // on the host's graphics too.
    const double turn = std::isfinite(FAngle) ? std::fmod(FAngle, 360.0) : 0.0;
    AGraphics->RotateTransform(float(turn), MatrixOrderPrepend);
    if (FFont->Pen()->Enabled()) {
      CXGraphicsPath path = New<TCXGraphicsPath>();
      path->StartFigure();
      // Centred on the origin: in a box about it too wide to wrap.
      constexpr float Wide = 1e5f;
      // Only the glyphs the clip shows are outlined: a long caption costs
      // what of it shows.
      AGraphics->ScaleTransform(0.4625f, 0.505f);
      path->AddStringShown(text, FFont->Name(), FFont->GPStyle(), std::max(FFont->Size() * r, 0.01f) * 2 * 1.33f,
                           TCXRectF{-Wide / 2, -Wide / 2, Wide, Wide}, format.Get(), AGraphics->GetClipBounds());
      path->CloseFigure();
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
  FInputPin = MakeTextPin();
}

KV_CLASS_IMPL(TJQLabelLayer)
KV_PUBLISHED(TJQLabelLayer) { Published.Unit("JQLabel"); }

// ---------------------------------------------------------------------------
// The element forms

KV_CLASS_IMPL(TJQBasicCaptionLabelElement)
KV_PUBLISHED(TJQBasicCaptionLabelElement) {
  Published.Unit("JQLabel")
      .Property("Position", &TJQBasicCaptionLabelElement::Position, &TJQBasicCaptionLabelElement::SetPosition)
      .Property("Size", &TJQBasicCaptionLabelElement::Size, &TJQBasicCaptionLabelElement::SetSize);
}
TJQBasicCaptionLabelElement::TJQBasicCaptionLabelElement(TComponent* AOwner, float AWidth, float AHeight, float AX,
                                                         float AY)
    : TJQBasicCaptionLabel(AOwner), FPlacement(this, AWidth, AHeight, AX, AY) {}

void TJQBasicCaptionLabelElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                       float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                       float AYCoef) {
  if (!Visible()) return;
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float w, float h) {
                  IntDraw(AGraphics, AXCoef, AYCoef, w, h, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}

KV_CLASS_IMPL(TJQAnalogLabelElement)
KV_PUBLISHED(TJQAnalogLabelElement) { Published.Unit("JQLabel"); }
void TJQAnalogLabelElement::SetMinMaxValue(double, double, double AValue) { ShowText(FloatToStr(AValue)); }
void TJQAnalogLabelElement::AnalogDraw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                       float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                       float AYCoef) {
  Draw(AGraphics, AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef, AYCoef);
}

KV_CLASS_IMPL(TJQTimeLabelElement)
KV_PUBLISHED(TJQTimeLabelElement) { Published.Unit("JQLabel"); }
void TJQTimeLabelElement::SetTime(TDateTime ATime) { ShowText(DateTimeToStr(ATime)); }
void TJQTimeLabelElement::TimeDraw(const CXGraphics& AGraphics, bool AContoursOnly, float, float, float AHalfWidth,
                                   float AHalfHeight, float AHostWidth, float AHostHeight, float, float, float AXCoef,
                                   float AYCoef) {
  Draw(AGraphics, AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef, AYCoef);
}

KV_CLASS_IMPL(TJQExternalLabelElement)
KV_PUBLISHED(TJQExternalLabelElement) {
  Published.Unit("JQLabel")
      .Property("InputPin", &TJQExternalLabelElement::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Caption", &TJQExternalLabelElement::Caption, &TJQExternalLabelElement::SetCaption)
      .Default(String());
}
TJQExternalLabelElement::TJQExternalLabelElement(TComponent* AOwner, float AWidth, float AHeight, float AX, float AY)
    : TJQBasicCaptionLabelElement(AOwner, AWidth, AHeight, AX, AY) {
  FInputPin = MakeTextPin();
}
void TJQExternalLabelElement::SetListOwner(TComponent* AOwner) {
  if (!AOwner && FInputPin) FInputPin->Disconnect();
  TJQBasicCaptionLabelElement::SetListOwner(AOwner);
}

KV_CLASS_IMPL(TJQExternalLabelMatrixLayer)
KV_PUBLISHED(TJQExternalLabelMatrixLayer) { Published.Unit("JQLabel"); }
TJQExternalLabelMatrixLayer::TJQExternalLabelMatrixLayer(TComponent* AOwner)
    : TJQExternalLabelElement(AOwner, 1, 0.3f, 0, 0) {
  Font()->Brush()->SetColorDefault(0xFFFFFF00);
}
void TJQExternalLabelMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  if (!Visible()) return;
  const int32_t x = KRMatrixPixels(std::nearbyint(Position()->X() * float(ABufferWidth)));
  const int32_t y = KRMatrixPixels(std::nearbyint(Position()->Y() * float(ABufferHeight)));
  const int32_t w = KRMatrixPixels(Size()->Width() * float(ABufferWidth));
  const int32_t h = KRMatrixPixels(Size()->Height() * float(ABufferHeight));
  if (w > 0 && h > 0) IntRender(x, y, w, h, ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TJQExternalLabelMatrixElement)
KV_PUBLISHED(TJQExternalLabelMatrixElement) { Published.Unit("JQLabel"); }

KV_REGISTER_PKG(JQLabel::RegisterPkg)
void JQLabel::RegisterPkg() {
  KRRegisterControl(TJQLabel::ClassInfo(), TJQLabelLayer::ClassInfo(), "Labels");
  KVRegisterComponentElement(TJQExternalLabelElement::ClassInfo(), "Labels");
  KVRegisterGaugeComponentElement(TJQAnalogLabelElement::ClassInfo(), "Labels");
  KVRegisterClockComponentElement(TJQTimeLabelElement::ClassInfo(), "Labels");
  KVRegisterMatrixComponentElement(TJQExternalLabelMatrixLayer::ClassInfo(), "Labels");
  TClassManagement::RegisterClasses({TJQExternalLabelMatrixElement::ClassInfo()});
}

} // namespace Korvane
