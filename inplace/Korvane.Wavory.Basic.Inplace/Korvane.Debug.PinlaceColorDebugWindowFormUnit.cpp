/*
 * Shows the newest colour of a stream as text and as a picture. The sink pin hands each value as a
 * 32-bit number to the main thread, where ShowValue sets the caption, stores the colour and
 * invalidates the paint box. The paint event then draws from the stored colour, which needs no
 * lock because it is written and painted on the main thread.
 */
#include "Korvane.Debug.PinlaceColorDebugWindowFormUnit.h"

#include "Korvane.MainThread.h"
#include "System.SysUtils.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TColorDebugWindowForm)

String AlphaColorToString(TAlphaColor AColor) { return "#" + IntToHex(uint64_t(AColor), 8); }

TColorDebugWindowForm::TColorDebugWindowForm(TComponent* AOwner, bool AAlpha)
    : TBasicDebugWindowForm(AOwner), FAlpha(AAlpha) {
  SetClientSize(107, 44);
  ColorLabel = TLabel::Create(this);
  ColorLabel->SetName("ColorLabel");
  ColorLabel->SetParent(this);
  ColorLabel->SetAutoSize(false);
  ColorLabel->SetAlign(alBottom);
  ColorLabel->SetHeight(13);
  ColorLabel->SetCaption("");
  ColorPaintBox = TPaintBox::Create(this);
  ColorPaintBox->SetName("ColorPaintBox");
  ColorPaintBox->SetParent(this);
  ColorPaintBox->SetAlign(alClient);
  ColorPaintBox->OnPaint = TNotifyEvent(this, &TColorDebugWindowForm::PaintBoxPaint);
  // Each value goes to the main thread; only the newest queued one runs.
  auto hand = [this](TRZBasicPin*, uint32_t AValue) {
    MainThreadExecute(this, true, [this, AValue] { ShowValue(AValue); }, true);
  };
  // Both pin types are reduced to one uint32_t, so the path after them is shared and FAlpha alone
  // tells how to read the number.
  if (AAlpha)
    FInputPin = TRZAlphaColorSinkPin::Create(
        this, nullptr, [hand](TRZBasicPin* APin, const TRZAlphaColor& AValue, bool) { hand(APin, AValue); });
  else
    FInputPin = TRZColorSinkPin::Create(
        this, nullptr, [hand](TRZBasicPin* APin, const TRZColor& AValue, bool) { hand(APin, uint32_t(AValue)); });
}

void TColorDebugWindowForm::BeforeDestruction() {
  // Off the stream before the base tears the controls down.
  if (FInputPin) DebugDisconnect(FInputPin.Get());
  inherited::BeforeDestruction();
}

TColorDebugWindowForm::~TColorDebugWindowForm() {
  // The pin first, then what it handed to the main thread.
  if (FInputPin) DebugDisconnect(FInputPin.Get());
  // From here ShowValue returns at its first check, so an update that still runs changes nothing.
  FInputPin = nullptr;
  RemoveMainThreadExecute(this);
}

void TColorDebugWindowForm::ShowValue(uint32_t AValue) {
  if (!FInputPin) return;
  if (FAlpha) {
    FColor = AValue;
    ColorLabel->SetCaption(AlphaColorToString(FColor));
  } else {
    ColorLabel->SetCaption(ColorToString(TColor(AValue)));
    // A window colour has no alpha of its own; forcing the top byte to FF makes both halves of the
    // picture opaque.
    FColor = ColorToAlphaColor(TColor(AValue)) | 0xFF000000u;
  }
  ColorPaintBox->Invalidate();
}

void TColorDebugWindowForm::PaintColor(const CXGraphics& AGraphics, int32_t AWidth, int32_t AHeight) const {
  // An outline one pixel wide also covers its end coordinate, so a box 107 wide needs w = 106 to
  // keep the right edge inside.
  const float w = float(AWidth - 1), h = float(AHeight - 1);
  AGraphics->FillRectangle(*New<TCXHatchBrush>(HatchStyleSolidDiamond, 0xFFFFFFFF, 0xFF000000), 0, 0, w, h);
  AGraphics->FillRectangle(*New<TCXSolidBrush>(FColor), 0, 0, w, h);
  // Drawn over the translucent layer, which stays visible only on the left. With w = 106 the
  // opaque part starts at 53 and is 53 wide.
  AGraphics->FillRectangle(*New<TCXSolidBrush>(FColor | 0xFF000000u), float(int32_t(w) / 2), 0, float(int32_t(w) / 2), h);
  // One channel above 192 is enough: yellow gets a black outline, while a grey of exactly 192 in
  // each channel still gets a white one.
  const bool bright = ((FColor >> 16) & 0xFF) > 192 || ((FColor >> 8) & 0xFF) > 192 || (FColor & 0xFF) > 192;
  AGraphics->DrawRectangle(*New<TCXPen>(bright ? 0xFF000000u : 0xFFFFFFFFu, 1.0f), 0, 0, w, h);
}

void TColorDebugWindowForm::PaintBoxPaint(TObject*) {
  if (TCXGraphics* g = ColorPaintBox->Canvas()->Graphics())
    PaintColor(CXGraphics(g), ColorPaintBox->Width(), ColorPaintBox->Height());
}

} // namespace Korvane
